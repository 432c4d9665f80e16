// The logical-drive store of the simulated controller.
#include "ld_store.h"

#include <algorithm>

#include "config_fixture.h"
#include "fixture.h"

namespace sim::ld_store {

namespace {

using namespace fixture::cmd;
namespace ldc = config::ldc;
namespace lds = config::lds;

constexpr uint16_t kMaxLogicalDrives = 64;
constexpr size_t kMaxPhysicalDevicesAt = 260, kFixedStructureLengthAt = 264;
constexpr size_t kDistributionAt = 50, kDataDistributionModeAt = 6, kDrivesConsumedAt = 14;
constexpr size_t kIdentifySize = 118, kIdentifyLabel = 30, kIdentifyLabelSize = 64, kIdentifyUniqueId = 102;
constexpr size_t kLabelRequestAt = 4;
// Fills a 32-bit block field when the value does not fit; the 64-bit fields hold the real one.
constexpr uint32_t kWide = 0xFFFFFFFF;

Buffer& config_reply(Controller& c, uint16_t ld) { return config::ld_config(c, ld); }

Buffer empty_config() {
    Buffer b(ldc::kSize);
    b.put_u16(ldc::kOffsetToDriveMap, kDriveMapAt)
        .put_u16(ldc::kOffsetToSpareMap, kSpareMapAt)
        .put_u32(ldc::kTotalStructureLength, ldc::kSize)
        .put_u16(kMaxPhysicalDevicesAt, kMaxDevices)
        .put_u32(kFixedStructureLengthAt, kFixedLength);
    return b;
}

uint64_t u64(const Buffer& b, size_t off) { return b.u32(off) | uint64_t{b.u32(off + 4)} << 32; }

// The size is checked first so that fields are not read from a short or empty reply. Zero assigned
// drives is how the store marks a free number.
bool is_configured(const Buffer& config) { return config.size() >= ldc::kSize && config.u16(ldc::kAssignedDrives); }

// Data-carrying drives of n by the fault-tolerance fields the host wrote.
uint64_t data_drives(const Buffer& config) {
    const uint64_t n = config.u16(ldc::kAssignedDrives);
    const uint64_t consumed = config.u16(kDrivesConsumedAt);
    const uint16_t mode = config.u16(ldc::kFaultToleranceMode);
    // The distribution byte is tested along with the mode, so a 7 there overrides the switch
    // below. Eight drives with 2 consumed leave 6. Results stay at 1 or more because fill_sizes
    // divides by them; the default case relies on apply sizing only drives with a nonzero count.
    if (config.u8(kDataDistributionModeAt) == 7 || mode == 6) return n > consumed ? n - consumed : 1;
    switch (mode) {
    case 2:
        return std::max<uint64_t>(n / 2, 1);
    case 3:
        return n > 1 ? n - 1 : 1;
    case 5:
        return n > 2 ? n - 2 : 1;
    default:
        return n;
    }
}

// What the controller computes itself: whole stripes take a strip on every
// data drive, the last partial stripe at most one strip more.
void fill_sizes(Buffer& config) {
    const uint64_t size = u64(config, ldc::kBigBlocks);
    const uint64_t strip = config.u16(kDistributionAt);
    const uint64_t usable = data_drives(config);
    uint64_t per_drive = (size + usable - 1) / usable;
    if (strip) {
        const uint64_t stripe = strip * usable;
        // For 1000 blocks, a strip of 128 and 3 data drives, two whole stripes of 384 give 256 and
        // the remaining 232 is capped at 128, so each drive takes 384. Without a strip, the line
        // above rounds up to 334.
        per_drive = size / stripe * strip + std::min(size % stripe, strip);
    }
    config.put_u32(ldc::kBlocksOnVolume, size > 0xFFFFFFFEu ? kWide : static_cast<uint32_t>(size))
        .put_u32(ldc::kBlocksPerDrive, per_drive > 0xFFFFFFFEu ? kWide : static_cast<uint32_t>(per_drive))
        .put_u64(ldc::kExtendedBlocksPerDrive, per_drive);
}

bool is_logical_drive_entry(const Device& d) { return d.entry.raw[4] == 0x40; }

void add_lun(Controller& c, uint16_t ld) {
    if (c.find_volume(ld)) return;
    c.add_logical(logical_drive(ld));
    // Logical drives stay ahead of remote volumes, in number order.
    auto& list = c.logical();
    // Two entries that are not logical drives compare as equal, so the stable sort keeps their
    // order: remote, 3, 1 becomes 1, 3, remote.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (is_logical_drive_entry(*a) != is_logical_drive_entry(*b)) return is_logical_drive_entry(*a);
        return is_logical_drive_entry(*a) && a->number() < b->number();
    });
}

void remove_lun(Controller& c, uint16_t ld) {
    auto& list = c.logical();
    // The entry test spares a remote volume that bears the same number.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& d) { return is_logical_drive_entry(*d) && d->number() == ld; }),
               list.end());
}

void count_drives(Controller& c) {
    // Counted anew from the stored configurations, not stepped up or down, so rewriting an
    // existing drive cannot count it twice.
    fixture::ControllerFixture(c).identify().put_u16(fixture::identify::kExtendedLogicalUnitCount,
                                                     static_cast<uint16_t>(configured(c).size()));
}

void create(Controller& c, uint16_t ld, const Buffer& config) {
    using namespace config::arrays;
    fixture::ControllerFixture(c)
        .logical_drive_status(ld)
        .resize(lds::kSize)
        .put_u8(lds::kUnitStatus, 0)
        .put_u32(lds::kTotalStructureLength, lds::kSize)
        .put_u16(lds::kMaximumPhysicalDevicesSupported, kMaxDevices)
        .put_u16(lds::kOffsetToFailureMap, kFailureMapAt)
        .put_u16(lds::kOffsetToReplacementMap, kReplacementMapAt)
        .put_u16(lds::kOffsetToActiveSpareMap, kActiveSpareMapAt);
    Buffer& id = config::ld_identify(c, ld);
    id.resize(kIdentifySize).put_u16(0, config.u16(ldc::kBlockSize)).put_bytes(kIdentifyUniqueId, unique_id(ld));
    add_lun(c, ld);
}

void remove(Controller& c, uint16_t ld) {
    // The configuration goes back to its blank form and is not erased, so the number keeps a reply
    // as it has after install. The status and identify replies do go. Recounting is left to the
    // callers.
    config_reply(c, ld) = empty_config();
    c.bmic.erase({kSenseLogicalDriveStatus, 0, ld});
    c.bmic.erase({kIdentifyLogicalDrive, 0, ld});
    remove_lun(c, ld);
}

void apply(Controller& c, uint16_t ld, const Bytes& data) {
    Buffer& config = config_reply(c, ld);
    // Must be taken before the write, which can change the assigned-drive count it depends on.
    const bool existed = is_configured(config);
    config.put_bytes(0, data.data(), std::min<size_t>(data.size(), ldc::kSize));
    if (!is_configured(config)) {
        remove(c, ld);
    } else {
        fill_sizes(config);
        // A drive that was already configured skips this, so its status, label and unique
        // identifier survive a rewrite.
        if (!existed) create(c, ld, config);
    }
    count_drives(c);
}

void label(Controller& c, uint16_t ld, const Bytes& data) {
    if (!is_configured(config_reply(c, ld))) return;
    Buffer& id = config::ld_identify(c, ld);
    id.resize(kIdentifySize);
    // All 64 bytes are written: a 9-byte request sets 5 characters and clears the other 59, so
    // nothing of a longer label remains.
    for (size_t i = 0; i < kIdentifyLabelSize; ++i)
        id.put_u8(kIdentifyLabel + i, kLabelRequestAt + i < data.size() ? data[kLabelRequestAt + i] : 0);
}

void clear(Controller& c) {
    // configured() returns a list of its own, so remove can change the stored replies while the
    // loop runs.
    for (uint16_t ld : configured(c)) remove(c, ld);
    count_drives(c);
}

}  // namespace

// Drive 1 gets the bytes 0xA1 to 0xB0. For numbers below 64 the sum peaks at 238, so no byte wraps
// and the first byte alone tells drives apart.
Bytes unique_id(uint16_t ld) {
    Bytes id(16);
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(0xA0 + ld + i);
    return id;
}

std::vector<uint16_t> configured(const Controller& controller) {
    std::vector<uint16_t> lds;
    for (uint16_t ld = 0; ld < kMaxLogicalDrives; ++ld) {
        auto it = controller.bmic.find({kSenseConfiguration, 0, ld});
        if (it != controller.bmic.end() && is_configured(it->second)) lds.push_back(ld);
    }
    return lds;
}

void install(Controller& controller) {
    for (uint16_t ld = 0; ld < kMaxLogicalDrives; ++ld) {
        Buffer& config = config_reply(controller, ld);
        // Configurations loaded earlier are kept: an empty reply becomes the blank form, and one
        // with no device maximum is grown if short and given it.
        if (config.size() == 0)
            config = empty_config();
        else if (config.u16(kMaxPhysicalDevicesAt) == 0)
            config.resize(std::max<size_t>(config.size(), ldc::kSize)).put_u16(kMaxPhysicalDevicesAt, kMaxDevices);
    }
    Handler previous = controller.handler;
    // The handler keeps this address, so the controller must stay in place for as long as the
    // handler can be called.
    Controller* c = &controller;
    controller.handler = [c, previous](const Command& cmd) -> std::optional<Reply> {
        // A handler that answers first, or an error stored for the key, means
        // the write did not land.
        if (previous)
            if (auto r = previous(cmd)) return r;
        if (!cmd.is_bmic() || cmd.bmic_read() || cmd.lun_addressed()) return std::nullopt;
        if (c->bmic_errors.count({cmd.bmic_command(), cmd.bmic_address(), cmd.bmic_index()})) return std::nullopt;
        const uint16_t ld = cmd.bmic_index();
        switch (cmd.bmic_command()) {
        case kSetConfiguration:
        case kChangeConfiguration:
        case kJoinSplitMirror:
            // Numbers from 64 up are ignored, as configured() does not look that far.
            if (cmd.bmic_address() == 0 && ld < kMaxLogicalDrives) apply(*c, ld, cmd.write_data);
            break;
        case kLabelLogicalDrive:
            if (ld < kMaxLogicalDrives) label(*c, ld, cmd.write_data);
            break;
        case kClearConfiguration:
            clear(*c);
            break;
        default:
            break;
        }
        // The store only updates its state here and gives no reply of its own.
        return std::nullopt;
    };
}

}  // namespace sim::ld_store
