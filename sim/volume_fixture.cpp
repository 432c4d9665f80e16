// Logical drives and arrays of one test, laid out from documented offsets.
#include "volume_fixture.h"

namespace sim::volumes {

namespace cmd = fixture::cmd;
namespace identify = fixture::identify;

namespace {

constexpr size_t kPresentMapAt = 700;  // in IDENTIFY_CONTROLLER
// One bit for each of the 384 drives that lay_out names: 384 / 8 = 48.
constexpr size_t kMapBytes = 48;
constexpr uint16_t kLUCacheIndex = 1;
constexpr uint16_t kMaxLogicalDrives = 64;

void lay_out_drive(Target& t, const Drive& d) {
    drive_of(t, d.number)
        .resize(drive::kSize)
        .put_u8(drive::kDeviceType, d.type)
        .put_u16(drive::kBlockSize, d.block_size)
        .put_u32(drive::kTotalBlocks, d.blocks)
        .put_u32(drive::kReservedBlocks, d.reserved)
        .put_u8(drive::kDeviceFlags, d.device_flags)
        .put_u32(drive::kRPM, d.solid_state ? 1 : 7200)
        .put_u16(drive::kExtraDeviceFlags, d.solid_state ? 0x20 : 0)
        .put_u8(drive::kLogicalBlocksPerPhysicalBlock, d.physical_block_exponent);
}

void lay_out_logical_drive(Target& t, const LogicalDrive& l) {
    const uint32_t drives = static_cast<uint32_t>(l.drives.size());
    // The default counts the blocks of every drive, redundancy included: four mirrored drives of
    // 1000 blocks give 4000, so a layout that wants the usable 2000 must set blocks_on_volume.
    const uint32_t volume = l.blocks_on_volume ? l.blocks_on_volume : l.blocks_per_drive * drives;
    Buffer& c = config_of(t, l.number);
    c = Buffer(config::kSize);
    // A logical drive given no signature gets one from its number, 0x7E570003 for number 3, so the
    // defaults differ from each other.
    c.put_u32(config::kSignature, l.signature ? l.signature : 0x7E570000u + l.number)
        .put_u8(config::kDataDistributionMode, l.distribution_mode)
        .put_u16(config::kAssignedDrives, static_cast<uint16_t>(drives))
        .put_u16(config::kFaultToleranceMode, l.fault_tolerance)
        .put_u16(config::kDrivesConsumed, l.consumed)
        .put_u16(config::kBlockSize, l.block_size)
        .put_u8(config::kNumberOfParityGroups, l.parity_groups)
        .put_u16(config::kDistribution, l.strip)
        .put_u32(config::kOtherVolumeSignature, l.other_signature)
        .put_u32(config::kDataOffset, l.offset)
        .put_u32(config::kBlocksOnVolume, volume)
        .put_u32(config::kBlocksPerDrive, l.blocks_per_drive)
        .put_u16(config::kOffsetToDriveMap, config::kDriveMapAt)
        .put_u16(config::kOffsetToSpareMap, config::kSpareMapAt)
        .put_u32(config::kTotalStructureLength, config::kSize);
    // The drive map has the 48 bytes from 300 up to the spare map at 348, so drive numbers must
    // stay below 384; 384 itself would mark drive 0 as a spare.
    set_bits(c, config::kDriveMapAt, l.drives);
    set_bits(c, config::kSpareMapAt, l.spares);

    Buffer& s = status_of(t, l.number);
    s = Buffer(status::kSize);
    // Only the places of the three maps are written, 48 bytes apart to hold 384 drives. No bit is
    // set in them here, so a test that wants a failed drive or an active spare adds it through
    // status_of and set_bits.
    s.put_u8(status::kUnitStatus, l.unit_status)
        .put_u32(status::kTotalStructureLength, status::kSize)
        .put_u16(status::kMaximumPhysicalDevicesSupported, 384)
        .put_u16(status::kOffsetToFailureMap, status::kFailureMapAt)
        .put_u16(status::kOffsetToReplacementMap, status::kReplacementMapAt)
        .put_u16(status::kOffsetToActiveSpareMap, status::kActiveSpareMapAt);

    Buffer& id = identify_of(t, l.number);
    id = Buffer(ld_identify::kSize);
    id.put_u16(ld_identify::kBlockSize, l.block_size);
    if (!l.label.empty()) id.put_text(ld_identify::kVolumeLabel, l.label, 64, 0);
}

}  // namespace

Buffer& config_of(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kSenseConfiguration, 0, ld); }
Buffer& status_of(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kSenseLogicalDriveStatus, 0, ld); }
Buffer& identify_of(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kIdentifyLogicalDrive, 0, ld); }
Buffer& drive_of(Target& t, uint16_t pd) {
    // The drive number is split over the key: its low byte becomes the top byte of the address,
    // and its high byte stays where it is in the index. Drive 0x0102 gets address 0x02000000 and
    // index 0x0100.
    const uint32_t address = static_cast<uint32_t>(pd & 0xFF) << 24;
    return t.bmic_buffer(cmd::kIdentifyPhysicalDrive, address, static_cast<uint16_t>(pd & 0xFF00));
}
Buffer& mirror_pairs_of(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kSenseMirrorDrivePairInfo, 0, ld); }
Buffer& lu_stats_of(Target& t, uint16_t ld) {
    // Statistics and sense data share the command and the index, and bit 16 of the address keeps
    // them apart: logical drive 5 uses 0x10005 here and 5 in lu_sense_of.
    return t.bmic_buffer(cmd::kSenseCacheConfiguration, (1u << 16) | ld, kLUCacheIndex);
}
Buffer& lu_sense_of(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kSenseCacheConfiguration, ld, kLUCacheIndex); }

void set_bits(Buffer& b, size_t at, const std::vector<uint16_t>& numbers) {
    // Bits already set stay set and a repeated number changes nothing, so a caller that wants
    // exactly these numbers starts from a cleared map. Number 10 sets 0x04 in byte at + 1.
    for (uint16_t n : numbers) b.put_u8(at + n / 8, static_cast<uint8_t>(b.u8(at + n / 8) | (1u << (n % 8))));
}

void lay_out(Controller& c, const Layout& layout) {
    Buffer& id = fixture::ControllerFixture(c).identify();
    // Clearing the present map drops drives left by an earlier layout, which set_bits would
    // otherwise keep.
    id.put_u16(identify::kMaximumLogicalDevicesSupported, kMaxLogicalDrives)
        .put_u16(identify::kExtendedLogicalUnitCount, static_cast<uint16_t>(layout.logical_drives.size()))
        .put_u16(identify::kMaximumPhysicalDevicesSupported, 384)
        .put_u8(identify::kEnclosureCount, 0)
        .put_u16(identify::kOffsetToExtendedNonDiskMap, 0)
        .put_u16(identify::kOffsetToExtendedDrivePresentMap, kPresentMapAt)
        .put_bytes(kPresentMapAt, Bytes(kMapBytes, 0));
    // Only the layout's logical drives are configured.
    for (uint16_t ld = 0; ld < kMaxLogicalDrives; ++ld) config_of(c, ld) = Buffer(config::kSize);
    std::vector<uint16_t> present;
    for (const Drive& d : layout.drives) {
        lay_out_drive(c, d);
        present.push_back(d.number);
    }
    // The reference was taken before the drive and configuration buffers were fetched, so it has
    // to stay valid while those are made.
    set_bits(id, kPresentMapAt, present);
    // This comes after the loop that blanks all 64 configurations, which would otherwise wipe
    // these. If a number is listed twice, the later entry replaces the earlier one.
    for (const LogicalDrive& l : layout.logical_drives) lay_out_logical_drive(c, l);
}

}  // namespace sim::volumes
