// What the controller does with the settings written at once.
#include "controller_settings.h"

#include <cstring>
#include <memory>

#include "config_fixture.h"
#include "fixture.h"
#include "sim_internal.h"

namespace sim::settings {

namespace {

namespace ssp = fixture::subsystem_parameters;
constexpr uint32_t kMiscCarriesConfiguration = 1u << 7;  // dwMiscDriveFlags
// These are BMIC addresses, one for the write and one for the reply it changes: data sent to
// address 2 is stored where a read of address 1 finds it.
constexpr uint32_t kDiscoverySetPending = 2, kDiscoveryPending = 1;
// The mode a write asks for is the one the controller reports as pending (u32 at 0).
constexpr uint32_t kPowerModeSet = 0, kPowerModeGet = 1, kPowerModePending = 0;
constexpr uint32_t kOOBMessageInterfaceWrite = 0x50000, kOOBMessageInterfaceRead = 0x60000, kI2CRead = 0x10000;
// The top byte of the address picks the page and bits 16 to 23 the slot, so the chain of slot 2 is
// kept under 0x2020000.
constexpr uint32_t kSPDMSlot = 0x1000000, kSPDMChain = 0x2000000;
constexpr uint8_t kSlotSealed = 0, kSlotAvailable = 1;

// One packed decimal byte, tens in the high nibble: 0x59 gives 5 * 10 + 9 = 59.
uint32_t from_bcd(uint8_t v) { return (v >> 4) * 10u + (v & 0xF); }

// The additional port record of the connector with this number, or npos.
size_t port_of_number(const Buffer& s, uint8_t number) {
    // Internal records are searched before external ones, so the first match wins if a number
    // occurs in both tables.
    for (int external = 0; external < 2; ++external) {
        const uint8_t count = s.u8(external ? ssp::kExternalPortCount : ssp::kInternalPortCount);
        const size_t base = external ? ssp::kExternalAdditionalPorts : ssp::kInternalAdditionalPorts;
        // At most eight records are read from each table, even if the reply's count byte is
        // larger.
        for (uint8_t i = 0; i < count && i < 8; ++i) {
            const size_t at = base + ssp::kAdditionalPortSize * i;
            if (s.u8(at + ssp::kConnectionNumber) == number) return at;
        }
    }
    return static_cast<size_t>(-1);
}

// New rate limits take effect on the connectors they name: the PHY rate at
// once, the PCIe rate as the pending one.
void apply_parameters(Controller& c, const Bytes& written) {
    // The written bytes also become the start of the sense reply, so a later read returns them.
    c.bmic_buffer(cmd::kSenseControllerParameters).put_bytes(0, written);
    Buffer& s = c.bmic_buffer(fixture::cmd::kSenseSubsystemParameters);
    for (uint8_t number = 0; number < 16; ++number) {
        const size_t port = port_of_number(s, number);
        if (port == static_cast<size_t>(-1)) continue;
        // Each limit is checked against the length written, so a short write leaves the remaining
        // connectors' limits as they were.
        if (parameters::kConnectorMaxPhyRate + number < written.size())
            s.put_u8(port + ssp::kConnPhyRateLimit, written[parameters::kConnectorMaxPhyRate + number]);
        if (parameters::kConnectorMaxPCIeRate + number < written.size())
            s.put_u8(port + ssp::kPendingPCIeRateLimit, written[parameters::kConnectorMaxPCIeRate + number]);
    }
}

std::optional<Reply> apply_clear(Controller& c, Model& m, const Bytes& w) {
    if (w.size() != 512) return Reply::illegal_request();
    const uint32_t type = le32(w, 0), second = le32(w, 4);
    // Recorded before the type is looked at, so types that change nothing here still appear in the
    // list.
    m.clears.emplace_back(type, second);
    switch (type) {
    case kClearDrive: {
        Buffer& id = config::pd_identify(c, static_cast<uint16_t>(second));
        // Only bit 7 is cleared; the drive's other flags keep their values. The second word of the
        // request is the drive number.
        id.put_u32(config::pd::kMiscDriveFlags, id.u32(config::pd::kMiscDriveFlags) & ~kMiscCarriesConfiguration);
        break;
    }
    case kClearNVRAM:
        // The whole reply is replaced by the copy taken in install, which drops every parameter
        // written since.
        c.bmic_buffer(cmd::kSenseControllerParameters) = Buffer(m.factory_parameters);
        break;
    case kClearLogs:
        ++m.logs_erased;
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<Reply> apply_clock(Controller& c, Model& m, const Bytes& w) {
    using namespace clock;
    // The size is tested first, because the comparisons and indexed reads after it rely on a
    // full-length buffer.
    if (w.size() != kSize || std::memcmp(w.data(), kOpening, 6) != 0 ||
        std::memcmp(w.data() + kClosingAt, kClosing, 4) != 0 || le16(w, kLength) != 8)
        return Reply::illegal_request();
    const std::vector<uint32_t> t = {from_bcd(w[kCentury]), from_bcd(w[kYear]),   from_bcd(w[kMonth]),
                                     from_bcd(w[kDay]),     from_bcd(w[kHour]),   from_bcd(w[kMinute]),
                                     from_bcd(w[kSecond])};
    m.clock_writes.push_back(t);
    Buffer& p = c.bmic_buffer(cmd::kSenseControllerParameters);
    // The offsets stand in the same order as the values in t, since the loop pairs them by index.
    const size_t at[] = {parameters::kRTCCentury, parameters::kRTCYear,   parameters::kRTCMonth, parameters::kRTCDay,
                         parameters::kRTCHour,    parameters::kRTCMinute, parameters::kRTCSecond};
    for (size_t i = 0; i < t.size(); ++i) p.put_u32(at[i], t[i]);
    return std::nullopt;
}

std::optional<Reply> apply_spdm(Controller& c, const Command& cmd) {
    const uint32_t address = cmd.bmic_address();
    const uint32_t slot = (address >> 16) & 0xFF;
    // An empty write to the slot page frees the slot: it is marked available and its chain is
    // replaced by a four-byte buffer.
    if (cmd.write_data.empty() && (address & 0xFF000000) == kSPDMSlot) {
        c.bmic_buffer(cmd::kSPDM, kSPDMSlot | slot << 16).resize(4).put_u8(0, kSlotAvailable);
        c.bmic_buffer(cmd::kSPDM, kSPDMChain | slot << 16) = Buffer(4);
        return std::nullopt;
    }
    if ((address & 0xFF000000) != 0 || cmd.write_data.size() < 4) return std::nullopt;
    const Bytes& w = cmd.write_data;
    // The leading length does not count its own four bytes: 100 needs a write of 104. The 64-bit
    // sum keeps a length near 2^32 from wrapping round to a small one.
    if (le32(w, 0) + 4ull != w.size()) return Reply::illegal_request();
    // The chain is stored with its length prefix, and the slot is sealed only after the length
    // check has passed.
    c.bmic_buffer(cmd::kSPDM, kSPDMChain | slot << 16) = Buffer(w);
    c.bmic_buffer(cmd::kSPDM, kSPDMSlot | slot << 16).resize(4).put_u8(0, kSlotSealed);
    return std::nullopt;
}

std::optional<Reply> apply_oob(Controller& c, const Command& cmd) {
    const uint32_t address = cmd.bmic_address();
    if (address == kOOBMessageInterfaceWrite && !cmd.write_data.empty()) {
        c.bmic_buffer(cmd::kOOBConfiguration, kOOBMessageInterfaceRead).put_bytes(0, cmd.write_data);
    } else if (cmd.write_data.empty() && (address & 0xFFFFFF) == 0) {
        // The I2C address and configuration travel in the command block.
        c.bmic_buffer(cmd::kOOBConfiguration, kI2CRead)
            .resize(4)
            .put_u8(0, static_cast<uint8_t>(address >> 24))
            .put_u8(1, static_cast<uint8_t>(cmd.bmic_index()));
    }
    return std::nullopt;
}

}  // namespace

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    // This copy must be taken before any write is handled, as clearing the NVRAM restores it.
    model->factory_parameters = controller.bmic_buffer(cmd::kSenseControllerParameters).bytes;
    Controller* c = &controller;
    // The handler shares ownership of the model, which keeps the returned reference valid after
    // this function ends. It holds the controller by plain pointer, so the controller must stay at
    // its address while the handler is in use.
    chain(controller, [c, model](const Command& cmd) -> std::optional<Reply> {
        // Reads are passed over here; the handler acts on writes by changing the buffers kept for
        // the matching reads.
        if (cmd.bmic_read()) return std::nullopt;
        const Bytes& w = cmd.write_data;
        switch (cmd.bmic_command()) {
        case cmd::kSetControllerParameters:
            if (cmd.bmic_address() == 0 && cmd.bmic_index() == 0) apply_parameters(*c, w);
            return std::nullopt;
        case cmd::kDiscoveryConfiguration:
            if (cmd.bmic_address() == kDiscoverySetPending)
                c->bmic_buffer(cmd::kDiscoveryConfiguration, kDiscoveryPending).put_bytes(0, w);
            return std::nullopt;
        case cmd::kClearConfiguration:
            return apply_clear(*c, *model, w);
        case cmd::kPowerMode:
            // A write of any length but four bytes leaves the pending mode unchanged and is not
            // refused here.
            if (cmd.bmic_address() == kPowerModeSet && w.size() == 4)
                c->bmic_buffer(cmd::kPowerMode, kPowerModeGet).put_u32(kPowerModePending, le32(w, 0));
            return std::nullopt;
        case cmd::kSetControllerTime:
            return apply_clock(*c, *model, w);
        case cmd::kOOBConfiguration:
            return apply_oob(*c, cmd);
        case cmd::kSPDM:
            return apply_spdm(*c, cmd);
        default:
            return std::nullopt;
        }
    });
    return *model;
}

}  // namespace sim::settings
