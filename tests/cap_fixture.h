// Capability and connector fixtures: the identify flag words and gates, the
// port records of SUBSYSTEM_PARAMETERS, the connector modes of
// CONTROLLER_PARAMETERS, the discovery configurations and the drives' identify
// replies, laid out from their documented offsets.
#pragma once

#include <cstdint>
#include <string>

#include "config_fixture.h"
#include "fixture.h"
#include "kv_test.h"
#include "sim.h"

namespace captest {

namespace fx = sim::fixture;

namespace id {
constexpr size_t kShortRAMFirmwareRev = 5;
constexpr size_t kRAID6Support = 117;
constexpr size_t kFeatures = 118;
constexpr size_t kMoreControllerFlags = 145;
constexpr size_t kMaxLogicalDevices = 152;
constexpr size_t kMaxPhysicalDevices = 156;
constexpr size_t kMaxDrivesPerLogicalUnit = 158;
constexpr size_t kYetMore = 184;
constexpr size_t kSafeFullStripeMB = 192;
constexpr size_t kMaxRAID01Stripe = 228, kMaxRAID45Stripe = 230, kMaxRAID6Stripe = 232;
constexpr size_t kFixedLength = 240;
constexpr size_t kEvenMore = 268;
constexpr size_t kExtra = 286;
constexpr size_t kCurrentControllerMode = 292;
constexpr size_t kFWTag = 325;
constexpr size_t kMinRAID01Strip = 385, kMinParityStrip = 387;
constexpr size_t kDrivePresentMapOffset = 162;  // u16 offset of the extended drive-present map
constexpr size_t kDrivePresentMap = 960;        // where the fixture puts that map
constexpr uint32_t kGateBit = 1u << 20;  // dwYetMoreControllerFlags
constexpr uint32_t kFeaturePagesBit = 1u << 31;  // dwEvenMoreControllerFlags
}  // namespace id

namespace ss {  // SUBSYSTEM_PARAMETERS
constexpr size_t kInternalCount = 492, kExternalCount = 493;
constexpr size_t kInternalPorts = 496, kExternalPorts = 592, kPortSize = 12;
constexpr size_t kInternalMore = 708, kExternalMore = 964, kMoreSize = 32;
constexpr size_t kLongNamesInternal = 1584, kLongNamesExternal = 1648;
}  // namespace ss
namespace pdr {  // PHYSICAL_DRIVE_STATUS, the BMIC 0x15 reply (3,072 bytes)
constexpr size_t kSize = 3072;
constexpr size_t kBlockSize = 2, kDeviceFlags = 103, kEvenMoreDeviceFlags = 107, kPhysicalPort = 112;
constexpr size_t kPhysicalBox = 114, kRPM = 116, kDeviceType = 120, kPHYCount = 194, kConnectedDeviceType = 196;
constexpr size_t kBoxIndex = 1220, kTRQSupport = 1221, kExtraDeviceFlags = 1222, kLogicalLinkRate = 1224;
constexpr size_t kPhyToPhyMap = 1480, kActivePathNumber = 1738, kMultiLUNCount = 1763;
constexpr size_t kSanitizeEraseSupport = 1866, kMiscDriveFlags = 1932, kConnectorInfo = 1947;
constexpr size_t kLongConnectorName = 1951, kMaxLinkRate = 2031, kPhysicalLinkRate = 2287;
constexpr size_t kLongBoxConnectorName = 2543, kSanitizePolicy = 2552, kOEMID = 2608;
constexpr uint8_t kPhyToPhySupported = 0x10;  // bEvenMoreDeviceFlags bit 4
}  // namespace pdr
namespace cp {  // CONTROLLER_PARAMETERS
constexpr size_t kNVRAMFlags = 123;
constexpr size_t kConnectorMode = 207;
}  // namespace cp

// One connector's fields in SUBSYSTEM_PARAMETERS.
struct Port {
    uint64_t phy_map = 0;
    std::string port = "";       // 2 characters
    std::string long_name = "";  // 8 characters
    uint8_t sas[8] = {};
    uint8_t number = 0, mode = 0, mode_support = 0, phy_rate = 0, flags = 0;
    uint64_t active_phy_map = 0;
    uint8_t pcie_rate = 0, pending_pcie_rate = 0;
};

inline void put_port(sim::Buffer& s, bool external, uint8_t i, const Port& p) {
    const size_t port = (external ? ss::kExternalPorts : ss::kInternalPorts) + ss::kPortSize * i;
    const size_t more = (external ? ss::kExternalMore : ss::kInternalMore) + ss::kMoreSize * i;
    const size_t name = (external ? ss::kLongNamesExternal : ss::kLongNamesInternal) + 8 * i;
    s.put_u64(port, p.phy_map).put_text(port + 8, p.port, 2, 0);
    s.put_bytes(more, p.sas, 8)
        .put_u8(more + 8, p.number)
        .put_u8(more + 9, p.mode)
        .put_u8(more + 10, p.mode_support)
        .put_u8(more + 11, p.phy_rate)
        .put_u8(more + 12, p.flags)
        .put_u64(more + 13, p.active_phy_map)
        .put_u8(more + 21, p.pcie_rate)
        .put_u8(more + 22, p.pending_pcie_rate);
    s.put_text(name, p.long_name, 8, 0);
}

inline void put_counts(sim::Buffer& s, uint8_t internal, uint8_t external) {
    s.put_u8(ss::kInternalCount, internal).put_u8(ss::kExternalCount, external);
}

// A discovery configuration buffer: count, entry size, 16 entries of 6 bytes.
inline sim::Bytes discovery_buffer(uint8_t count, std::initializer_list<std::tuple<uint8_t, uint8_t, uint8_t>> entries) {
    sim::Buffer b(98);
    b.put_u8(0, count).put_u8(1, 6);
    for (const auto& [number, protocol, width] : entries) b.put_u8(2 + 6 * number, protocol).put_u8(2 + 6 * number + 2, width);
    return b.bytes;
}

// A controller data area over the default simulated controller, re-made per case.
class CapTest : public kvtest::CdaTest {
protected:
    // Drops the current area and the controller's buffers back to defaults.
    // One internal connector in RAID mode, nothing pending, so that the
    // default controller (whose modes are per connector) is in RAID mode.
    void fresh() {
        if (initialized_) OV_UnInitializeCDA(cda());
        initialized_ = false;
        sim::load_default();
        put_counts(fx().subsystem_parameters(), 1, 0);
        put_port(fx().subsystem_parameters(), false, 0, Port{});
    }
    sim::Buffer& identify() { return fx().identify(); }
    // A controller without feature pages, gates 268 and 286 open.
    void without_pages() {
        fx().feature_pages_supported(false);
        identify().put_u32(id::kYetMore, identify().u32(id::kYetMore) | id::kGateBit);
    }
    void pages(const fx::FeaturePages& p) { fx().feature_pages(p); }
    // A drive's identify reply: a 512-byte-block disk of the given type in
    // box 1 with no connector on any path; the controller lists 16 drive numbers.
    sim::Buffer& drive(uint16_t pd, uint8_t type) {
        identify().put_u16(id::kMaxPhysicalDevices, 16);
        return sim::config::pd_identify(ctrl(), pd)
            .resize(pdr::kSize)
            .put_u8(pdr::kDeviceType, type)
            .put_u16(pdr::kBlockSize, 512)
            .put_u8(pdr::kPhysicalBox, 1)
            .put_u32(pdr::kConnectorInfo, 0xFFFFFFFF);
    }
    // The drive is listed in the controller's drive-present map.
    void present(uint16_t pd) {
        identify().put_u16(id::kDrivePresentMapOffset, id::kDrivePresentMap);
        const size_t at = id::kDrivePresentMap + pd / 8;
        identify().put_u8(at, static_cast<uint8_t>(identify().u8(at) | (1u << (pd % 8))));
    }
    // The drive's identify command fails.
    void unreadable(uint16_t pd) {
        ctrl().set_bmic_error(sim::config::cmd::kIdentifyPhysicalDrive, static_cast<uint32_t>(pd & 0xFF) << 24,
                              static_cast<uint16_t>(pd & 0xFF00), sim::Reply::illegal_request());
    }
    void set_bits32(size_t off, uint32_t bits) { identify().put_u32(off, identify().u32(off) | bits); }
};

}  // namespace captest
