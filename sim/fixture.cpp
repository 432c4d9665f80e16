// Controller buffers laid out from their documented offsets.
#include "fixture.h"

namespace sim::fixture {

// Appends the two page numbers, the length with its low byte first, then the data. The length is
// not checked against the data, so entry(0xE, 0x8, 5, {1}) appends 0E 08 05 00 01, claiming four
// bytes more than follow.
FeaturePages& FeaturePages::entry(uint8_t page, uint8_t sub_page, uint16_t length, const Bytes& data) {
    entries.push_back(page);
    entries.push_back(sub_page);
    entries.push_back(static_cast<uint8_t>(length));
    entries.push_back(static_cast<uint8_t>(length >> 8));
    entries.insert(entries.end(), data.begin(), data.end());
    return *this;
}

FeaturePages& FeaturePages::page(uint8_t page, uint8_t sub_page, const Bytes& data) {
    return entry(page, sub_page, static_cast<uint16_t>(data.size()), data);
}

// Adds bytes with no header of their own. They still count in the length that reply() computes.
FeaturePages& FeaturePages::raw(const Bytes& bytes) {
    entries.insert(entries.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes FeaturePages::reply() const {
    Buffer b;
    // At most two lead bytes are copied, so a longer lead cannot run into the length field at 2.
    b.put_bytes(0, lead.data(), lead.size() < 2 ? lead.size() : 2);
    // Counts the entries alone, without the four bytes before them: the seven default pages hold
    // 60 data bytes and 28 bytes of headers, so the field says 88.
    b.put_u16(2, total.value_or(static_cast<uint16_t>(entries.size())));
    b.put_bytes(4, entries);
    return b.bytes;
}

// Offsets count from the start of the data, so data byte 4 lies 8 bytes into the entry. A pair
// past the size is dropped, and the later of two pairs for one offset wins.
Bytes page_data(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    Bytes d(size, 0);
    for (const auto& [at, value] : bytes)
        if (at < size) d[at] = value;
    return d;
}

FeaturePages default_feature_pages() {
    FeaturePages p;
    p.page(0x1, 0x2, page_data(20, {{0, 0x20}, {2, 2}, {19, 0x07}}));  // LU cache, version 2
    p.page(0x2, 0x1, page_data(9, {{4, 0x1B}}));                       // RAID 0, 1, 5 and 6
    p.page(0x4, 0x1, page_data(4, {{0, 0x01}, {2, 0x01}}));            // expansion ability, drive erase
    p.page(0x9, 0x1, page_data(3, {{0, 0x07}, {2, 0x08}}));            // power modes, default mode
    p.page(0xE, 0x6, page_data(4, {{1, 0x01}}));                       // online firmware activation
    p.page(0xE, 0x7, page_data(19, {{16, 0x0F}}));                     // every discovery sub-command
    p.page(0xE, 0x8, page_data(1, {{0, 0x01}}));                       // OEM identifier 1
    return p;
}

// Spreads one connector over three tables that share the index i. The connector counts are not
// touched here; put_counts sets them.
void put_port(Buffer& s, bool external, uint8_t i, const Port& p) {
    using namespace subsystem_parameters;
    // Index 7 is the last that fits: internal entry 8 would start at 496 + 96 = 592, on top of
    // external entry 0, and the other two pairs of tables adjoin in the same way.
    const size_t port = (external ? kExternalPorts : kInternalPorts) + kPortSize * i;
    const size_t more = (external ? kExternalAdditionalPorts : kInternalAdditionalPorts) + kAdditionalPortSize * i;
    const size_t name =
        (external ? kLongConnectorNameExternal : kLongConnectorNameInternal) + kLongConnectorNameSize * i;
    s.put_u64(port + kPhyMap, p.phy_map).put_text(port + kPhysicalPort, p.port, 2, 0);
    s.put_bytes(more + kSASAddress, p.sas, 8)
        .put_u8(more + kConnectionNumber, p.number)
        .put_u8(more + kConnectionMode, p.mode)
        .put_u8(more + kConnModeSupport, p.mode_support)
        .put_u8(more + kConnPhyRateLimit, p.phy_rate)
        .put_u8(more + kPortFlags, p.flags)
        .put_u64(more + kActivePhyMap, p.active_phy_map)
        .put_u8(more + kCurrentPCIeRateLimit, p.pcie_rate)
        .put_u8(more + kPendingPCIeRateLimit, p.pending_pcie_rate);
    s.put_text(name, p.long_name, kLongConnectorNameSize, 0);
}

void put_counts(Buffer& s, uint8_t internal, uint8_t external) {
    s.put_u8(subsystem_parameters::kInternalPortCount, internal)
        .put_u8(subsystem_parameters::kExternalPortCount, external);
}

// Returned by value, so a caller can change its copy without touching the shared table. The phy
// maps are disjoint: phys 0-7, 8-15 and 16-19.
Port default_port(uint8_t index) {
    // Mode 0 (RAID), modes supported 0x7 (RAID, HBA, mixed), rate code 11 (12 Gbps).
    static const Port kPorts[] = {
        {.phy_map = 0xFF,
         .port = "1I",
         .long_name = "Int 1",
         .sas = {0x50, 0x00, 0x5A, 0x1C, 0, 0, 0, 0x10},
         .number = 0,
         .mode = 0,
         .mode_support = 0x7,
         .phy_rate = 11,
         .active_phy_map = 0xFF},
        {.phy_map = 0xFF00,
         .port = "2I",
         .long_name = "Int 2",
         .sas = {0x50, 0x00, 0x5A, 0x1C, 0, 0, 0, 0x11},
         .number = 1,
         .mode = 0,
         .mode_support = 0x7,
         .phy_rate = 11,
         .active_phy_map = 0xFF00},
        {.phy_map = 0xF0000,
         .port = "1E",
         .long_name = "Ext 1",
         .sas = {0x50, 0x00, 0x5A, 0x1C, 0, 0, 0, 0x12},
         .number = 2,
         .mode = 0,
         .mode_support = 0x7,
         .phy_rate = 11,
         .active_phy_map = 0xF0000},
    };
    // Ties the table to the two counts that bound the index below; raising a count without adding
    // a row fails to compile instead of reading past the end.
    static_assert(sizeof kPorts / sizeof kPorts[0] == kDefaultInternalPorts + kDefaultExternalPorts);
    return index < kDefaultInternalPorts + kDefaultExternalPorts ? kPorts[index] : Port{};
}

ControllerFixture& ControllerFixture::pci_identity(uint16_t vendor, uint16_t device) {
    identify().put_u16(identify::kPCIVendorID, vendor).put_u16(identify::kPCIDeviceID, device);
    return *this;
}

ControllerFixture& ControllerFixture::fixed_structure_length(uint32_t length) {
    identify().put_u32(identify::kFixedStructureLength, length);
    return *this;
}

ControllerFixture& ControllerFixture::feature_pages_supported(bool supported) {
    // The flags are read first so that the other 31 bits keep their values.
    const uint32_t flags = identify().u32(identify::kEvenMoreControllerFlags);
    identify().put_u32(identify::kEvenMoreControllerFlags,
                       supported ? flags | identify::kFeaturePagesBit : flags & ~identify::kFeaturePagesBit);
    return *this;
}

ControllerFixture& ControllerFixture::feature_pages(const FeaturePages& pages) {
    // Stores a finished reply under the all-pages address, so later changes to the caller's pages
    // do not reach the controller.
    t_.set_bmic(cmd::kSenseFeaturePages, kAllFeaturePages, 0, pages.reply());
    return *this;
}

ControllerFixture& ControllerFixture::lay_out_supported() {
    // Here and below, a total length field is set to the size just given to its buffer; the two
    // must change together.
    identify().resize(identify::kSize).put_u32(identify::kTotalStructureLength, identify::kSize);
    fixed_structure_length(320).pci_identity(0x9005, 0x8260).feature_pages_supported(true);
    feature_pages(default_feature_pages());
    controller_parameters()
        .resize(controller_parameters::kSize)
        .put_u32(controller_parameters::kTotalStructureLength, controller_parameters::kSize);
    // The connectors' pending modes (bConnectorMode) stay 0: RAID, as they are now.
    subsystem_parameters().resize(subsystem_parameters::kSize);
    put_counts(subsystem_parameters(), kDefaultInternalPorts, kDefaultExternalPorts);
    for (uint8_t i = 0; i < kDefaultInternalPorts; ++i) put_port(subsystem_parameters(), false, i, default_port(i));
    // default_port numbers the external connectors after the internal ones, so external entry 0
    // takes index 2, "1E".
    for (uint8_t i = 0; i < kDefaultExternalPorts; ++i)
        put_port(subsystem_parameters(), true, i, default_port(static_cast<uint8_t>(kDefaultInternalPorts + i)));
    cache_config_status()
        .resize(cache_config_status::kSize)
        .put_u32(cache_config_status::kTotalStructureLength, cache_config_status::kSize)
        .put_u16(cache_config_status::kTotalMemorySize, 4096)
        .put_u8(cache_config_status::kBoardPresent, 1);
    surface_status()
        .resize(surface_status::kFixedSize)
        .put_u32(surface_status::kTotalStructureLength, surface_status::kFixedSize);
    mnp_status().resize(16);
    expansion_ability()
        .resize(expansion_ability::kSize)
        .put_u32(expansion_ability::kTotalStructureLength, expansion_ability::kSize);
    power_mode().resize(17).put_u32(0, 4).put_u32(4, 4);
    default_power_mode().resize(1).put_u8(0, 0x04);
    // The fixed part is followed by two bytes for each physical device: 664 + 768 = 1432. The 384
    // here must match the device maximum written below.
    constexpr uint32_t kEraseWhole = erase_state::kFixedSize + 2 * 384;
    erase_state()
        .resize(kEraseWhole)
        .put_u32(erase_state::kOffsetToPhysicalDriveEraseState, erase_state::kFixedSize)
        .put_u16(erase_state::kMaximumPhysicalDevicesSupported, 384)
        .put_u16(erase_state::kMaximumLogicalDevicesSupported, 64)
        .put_u32(erase_state::kTotalStructureLength, kEraseWhole);
    lu_cache_ram_info().resize(39);
    online_firmware_activation_status().resize(16);
    oob_message_interface().resize(8);
    // The drive index of this key is 1 << 8 = 0x100, for the same OEM identifier that default page
    // E/8 carries.
    manufacturing_data(1).resize(256).put_text(0, "KV-SIM", 16);
    for (uint32_t which : {kDiscoveryActive, kDiscoveryPending, kDiscoveryDefault})
        discovery_configuration(which).resize(discovery_configuration::kSize);
    return *this;
}

// The temporary holds just a reference, so the buffers it lays out stay in the controller.
void lay_out_default(Controller& controller) { ControllerFixture(controller).lay_out_supported(); }

}  // namespace sim::fixture
