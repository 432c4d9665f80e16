// The split-mirror model of the simulated controller.
#include "split_mirror.h"

#include <vector>

#include "config_fixture.h"
#include "fixture.h"

namespace sim::split_mirror {

namespace {

using namespace fixture::cmd;

// The data map of a configuration: the extended one when its offset is set.
struct Map {
    size_t at;
    size_t bytes;
};
Map data_map(const Buffer& config) {
    // A zero offset means the configuration carries no extended map. The device count is rounded
    // up to whole bytes: 384 devices give 391 / 8 = 48 bytes, 10 devices give 2.
    const uint16_t offset = config.u16(ldf::kOffsetToDriveMap);
    if (offset) return {offset, (config.u16(ldf::kMaxDevices) + 7u) / 8u};
    return {ldf::kBigDriveMap, 16};
}

// The result is in ascending drive order. pair_reply pairs and groups drives by their position in
// it, so that order must stay.
std::vector<uint16_t> drives_of(const Buffer& config) {
    std::vector<uint16_t> out;
    const Map m = data_map(config);
    for (size_t d = 0; d < 8 * m.bytes; ++d)
        if ((config.u8(m.at + d / 8) >> (d % 8)) & 1) out.push_back(static_cast<uint16_t>(d));
    return out;
}

Bytes pair_reply(const Buffer& config) {
    using namespace pairs;
    Buffer b(kFixedSize + 2 * kDrives);
    for (size_t d = 0; d < 256; ++d) b.put_u16(2 * d, kNone);
    for (size_t d = 0; d < kDrives; ++d) b.put_u16(kFixedSize + 2 * d, kNone);
    b.put_u16(kOffsetToExtended, kFixedSize).put_u16(kCount, kDrives).put_u32(kTotalLength, static_cast<uint32_t>(b.size()));
    const std::vector<uint16_t> drives = drives_of(config);
    const uint16_t mode = config.u16(config::ldc::kFaultToleranceMode);
    for (size_t i = 0; i < drives.size(); ++i) {
        uint16_t entry = kNone;
        // Pairing goes by position, not by drive number: drives 1, 2, 5 and 6 pair 1 with 5 and 2
        // with 6. The modulo wraps the second half back onto the first.
        if (mode == 2) entry = drives[(i + drives.size() / 2) % drives.size()];
        if (mode == 6) entry = static_cast<uint16_t>(i / 3);
        // The fixed table ends at byte 512, where drive 256 would land on the extended offset, so
        // drives from 256 up go only into the extended table.
        if (drives[i] < 256) b.put_u16(2 * drives[i], entry);
        b.put_u16(kFixedSize + 2 * drives[i], entry);
    }
    return b.bytes;
}

Command configuration_write(uint16_t ld, const Bytes& data) {
    Command w;
    w.cdb[0] = 0x27;
    w.cdb[1] = static_cast<uint8_t>(ld);
    w.cdb[6] = kSetConfiguration;
    w.cdb[9] = static_cast<uint8_t>(ld >> 8);
    w.write_data = data;
    return w;
}

void split(Controller& c, const Handler& store, uint16_t ld, const Buffer& before, const Bytes& written) {
    const uint16_t backup = le16(written, ldf::kOtherVolumeDrive);
    Buffer b(written);
    // The place and length of the map come from the written data and are used on the old
    // configuration too, so both must keep their map at the same offset.
    const Map m = data_map(b);
    uint16_t count = 0;
    for (size_t i = 0; i < m.bytes; ++i) {
        // Drives the original had and the write no longer names go to the backup: 0x0F before and
        // 0x03 written leave 0x0C, which counts two drives.
        const uint8_t rest = static_cast<uint8_t>(before.u8(m.at + i) & ~b.u8(m.at + i));
        b.put_u8(m.at + i, rest);
        count = static_cast<uint16_t>(count + __builtin_popcount(rest));
    }
    b.put_u32(ldf::kSignature, le32(written, ldf::kOtherVolumeSignature))
        .put_u32(ldf::kOtherVolumeSignature, before.u32(ldf::kSignature))
        .put_u16(ldf::kOtherVolumeDrive, ld)
        .put_u16(ldf::kAssignedDrives, count)
        .put_u8(ldf::kBreakUpFlags, 0);
    store(configuration_write(backup, b.bytes));
    // The hidden flag in the write is meant for the backup, so the original gets back the one it
    // had before.
    config::ld_config(c, ld).put_u8(ldf::kBIOSDisable, before.u8(ldf::kBIOSDisable)).put_u8(ldf::kBreakUpFlags, 0);
}

void join(const Handler& store, const Bytes& written) {
    Buffer gone(config::ldc::kSize);
    store(configuration_write(le16(written, ldf::kOtherVolumeDrive), gone.bytes));
}

}  // namespace

void install(Controller& controller) {
    Handler previous = controller.handler;
    Controller* c = &controller;
    controller.handler = [c, previous](const Command& cmd) -> std::optional<Reply> {
        const bool ours = cmd.is_bmic() && !cmd.lun_addressed() && cmd.bmic_address() == 0;
        const uint16_t ld = cmd.bmic_index();
        if (ours && cmd.bmic_read() && cmd.bmic_command() == kSenseMirrorDrivePairInfo) {
            // Worked out anew on each read from the stored configuration, so the pairs follow any
            // split or join made since the last one.
            c->set_bmic(kSenseMirrorDrivePairInfo, 0, ld, pair_reply(config::ld_config(*c, ld)));
        }
        const bool write = ours && !cmd.bmic_read() && cmd.bmic_command() == kJoinSplitMirror &&
                           !c->bmic_errors.count({kJoinSplitMirror, 0, ld}) && cmd.write_data.size() > ldf::kMaxDevices;
        // This copy is taken before the previous handler runs, since that may lay the write over
        // the stored configuration; split needs the old drive map, signature and hidden flag.
        const Buffer before = write ? config::ld_config(*c, ld) : Buffer();
        if (previous)
            if (auto r = previous(cmd)) return r;
        if (!write) return std::nullopt;
        const uint8_t flags = cmd.write_data[ldf::kBreakUpFlags];
        if (!previous) return std::nullopt;
        // The model's own write goes straight to the previous handler, so it does not come back
        // through this one.
        if (flags == ldf::kSplit) split(*c, previous, ld, before, cmd.write_data);
        if (flags == ldf::kJoinKeepPrimary || flags == ldf::kJoinKeepBackup) join(previous, cmd.write_data);
        return std::nullopt;
    };
}

}  // namespace sim::split_mirror
