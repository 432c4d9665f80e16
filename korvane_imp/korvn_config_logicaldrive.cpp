// Encoding rules of LOGICAL_DRIVE_CONFIG shared by every writer of the buffer.
#include <cstring>

#include "korvane.h"
#include "korvn_config_geometry.h"
#include "korvn_ld_config.h"
#include "korvn_logicaldrive.h"
#include "kv_base.h"

namespace {

constexpr uint32_t kBigMapDrives = 8 * sizeof(LOGICAL_DRIVE_CONFIG::pbBigDriveAssignmentMap);
// Bitmaps never cover more drives than the library keeps records for.
constexpr uint32_t kMaxMapDrives = 384;

struct FaultTolerance {
    uint32_t raid_code;
    uint16_t mode;
    uint8_t distribution;
    bool consumed_from_counts;  // n - u, else `consumed`
    uint16_t consumed;
    bool parity_groups;  // g, else 0
};
constexpr FaultTolerance kFaultTolerance[] = {
    {OV_RAID_0, 0, 2, false, 0, false}, {OV_RAID_1, 2, 2, false, 0, false},     {OV_RAID_10, 2, 2, false, 0, false},
    {OV_RAID_5, 3, 2, false, 0, false}, {OV_RAID_50, 3, 7, true, 0, true},      {OV_RAID_6, 5, 2, false, 2, false},
    {OV_RAID_60, 5, 7, true, 0, true},  {OV_RAID_1_NWAY, 6, 2, true, 0, false}, {OV_RAID_10_NWAY, 6, 2, true, 0, false},
};

void set_bit(uint8_t* map, uint32_t size, uint16_t drive) {
    if (drive / 8u < size) map[drive / 8u] |= static_cast<uint8_t>(1u << (drive % 8u));
}

void fill_map(uint8_t* map, uint32_t size, uint32_t drives, const uint16_t* list, uint32_t count) {
    for (uint32_t i = 0; list && i < count; ++i)
        if (list[i] < drives) set_bit(map, size, list[i]);
}

}  // namespace

namespace kv {

uint16_t ld_config_cylinders(uint64_t blocks) {
    const uint64_t cylinders = blocks / kLegacyBlocksPerCylinder;
    return cylinders > kLegacyMaxCylinders ? kLegacyMaxCylinders : static_cast<uint16_t>(cylinders);
}

uint8_t ld_config_table_checksum(const LOGICAL_DRIVE_CONFIG& config) {
    const auto* table = reinterpret_cast<const uint8_t*>(&config.driveParamTable);
    uint8_t sum = 0;
    for (size_t i = 0; i < offsetof(DRIVE_PARAM_TABLE, bChecksum); ++i) sum = static_cast<uint8_t>(sum + table[i]);
    return static_cast<uint8_t>(0u - sum);
}

void ld_config_set_geometry(LOGICAL_DRIVE_CONFIG& config, uint64_t blocks, uint8_t sectors_per_track) {
    DRIVE_PARAM_TABLE& t = config.driveParamTable;
    const uint16_t cylinders = ld_config_cylinders(blocks);
    t.wMaxCylinders = cylinders;
    t.bMaxHeads = 255;
    t.wPreCompCylinder = 0xFFFF;
    t.bDriveControl = 8;
    t.wLandingZone = cylinders;
    t.bSectorsPerTrack = sectors_per_track;
    t.bChecksum = ld_config_table_checksum(config);
}

bool ld_config_set_fault_tolerance(LOGICAL_DRIVE_CONFIG& config, uint32_t raid_code, uint16_t n, uint16_t u,
                                   uint8_t g) {
    for (const FaultTolerance& f : kFaultTolerance) {
        if (f.raid_code != raid_code) continue;
        config.wFaultToleranceMode = f.mode;
        config.bDataDistributionMode = f.distribution;
        config.wDrivesConsumedForFaultTolerance =
            f.consumed_from_counts ? static_cast<uint16_t>(n >= u ? n - u : 0) : f.consumed;
        config.bNumberOfParityGroups = f.parity_groups ? g : 0;
        return true;
    }
    return false;
}

bool ld_config_drive_map_layout(const LOGICAL_DRIVE_CONFIG& config, bool extended, DriveMapLayout& layout) {
    layout = DriveMapLayout{};
    layout.extended = extended;
    if (!extended) {
        layout.size = sizeof config.pbBigDriveAssignmentMap;
        layout.drives = kBigMapDrives;
        return true;
    }
    // The controller says where its maps are and how many drives they cover;
    // both must describe bytes of the extended area.
    const uint32_t size = config.wMaximumPhysicalDevicesSupported / 8u;
    auto inside = [&](uint32_t offset) {
        return offset >= kLogicalDriveConfigExtendedArea && uint64_t{offset} + size <= kLogicalDriveConfigSize;
    };
    const uint32_t data = config.wOffsetToExtendedDriveAssignmentMap;
    const uint32_t spare = config.wOffsetToExtendedSpareAssignmentMap;
    if (size == 0 || !inside(data) || !inside(spare)) return false;
    layout.data_offset = data;
    layout.spare_offset = spare;
    layout.size = size;
    layout.drives = min_of<uint32_t>(size * 8u, kMaxMapDrives);
    return true;
}

bool ld_config_set_drive_maps(LOGICAL_DRIVE_CONFIG& config, bool extended, const uint16_t* data_drives,
                              uint32_t data_count, const uint16_t* spare_drives, uint32_t spare_count) {
    DriveMapLayout layout;
    if (!ld_config_drive_map_layout(config, extended, layout)) return false;
    config.dwDriveAssignmentMap = 0;
    config.dwSpareAssignmentMap = 0;
    std::memset(config.pbBigDriveAssignmentMap, 0, sizeof config.pbBigDriveAssignmentMap);
    std::memset(config.pbBigSpareAssignmentMap, 0, sizeof config.pbBigSpareAssignmentMap);
    uint8_t* base = reinterpret_cast<uint8_t*>(&config);
    uint8_t* data_map = config.pbBigDriveAssignmentMap;
    uint8_t* spare_map = config.pbBigSpareAssignmentMap;
    if (extended) {
        data_map = base + layout.data_offset;
        spare_map = base + layout.spare_offset;
        std::memset(data_map, 0, layout.size);
        std::memset(spare_map, 0, layout.size);
    } else {
        config.wOffsetToExtendedDriveAssignmentMap = 0;
        config.wOffsetToExtendedSpareAssignmentMap = 0;
    }
    fill_map(data_map, layout.size, layout.drives, data_drives, data_count);
    fill_map(spare_map, layout.size, layout.drives, spare_drives, spare_count);
    return true;
}

uint8_t ld_config_version(const LDConfigVersionSupport& support) {
    if (support.drive_write_cache_for_all_drives) return 20;
    if (support.configurable_lu_cache_line_size) return 19;
    if (support.additional_raid_info & 0x2) return 18;
    if (support.additional_raid_info & 0x1) return 17;
    return 16;
}

uint8_t ld_config_version(CONTROLLER_DATA_AREA* cda) {
    return ld_config_version({OV_ControllerSupportsDriveWriteCacheForAllDrives(cda) != 0,
                              OV_ControllerSupportsConfigurableLUCacheLineSize(cda) != 0,
                              OV_ControllerSupportsAdditionalRAIDInfo(cda)});
}

uint32_t ld_config_signature(const struct tm* when, uint16_t ld) {
    if (!when) return 0;
    auto field = [](int value, uint32_t bits, uint32_t shift) {
        return (static_cast<uint32_t>(value) & ((1u << bits) - 1)) << shift;
    };
    return field(when->tm_sec, 6, 0) | field(when->tm_min, 6, 6) | field(when->tm_hour, 5, 12) |
           field(when->tm_mday, 5, 17) | field(when->tm_mon, 4, 22) | field(ld, 6, 26);
}

uint32_t ld_config_transfer_length(const LOGICAL_DRIVE_CONFIG& config) {
    return min_of(config.dwTotalStructureLength, kLogicalDriveConfigSize);
}

}  // namespace kv

// ---- The committed layout of a logical drive, as a transformation compares it.

extern "C" KV_API void _OV_GetLogicalDriveLayout(PCDA cda, uint16_t ld, LOGICAL_DRIVE_TRANSFORMATION_SETTINGS* settings) {
    if (!settings) return;
    *settings = LOGICAL_DRIVE_TRANSFORMATION_SETTINGS{};
    if (!kv::cda_ok(cda)) return;
    const LogicalDriveRecord* r = kv::configured_ld(cda, ld);
    if (!r) return;
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s = *settings;
    s.array_number = r->array_number;
    s.data_drive_count = static_cast<uint8_t>(OV_GetArrayPhysicalDriveCounts(cda, r->array_number));
    s.block_size_bytes = r->block_size;
    const uint32_t raid = OV_GetLogicalDriveRAIDInfo(cda, ld);
    s.RAID_level = static_cast<uint8_t>(raid);
    s.num_parity_groups = static_cast<uint8_t>(raid >> 8);
    s.strip_size_blocks = static_cast<uint32_t>(OV_GetLogicalDriveSize(cda, ld, 2));
    s.drive_size_blocks = OV_GetLogicalDriveSize(cda, ld, 0);
    s.physical_drive_offset_block = r->data_offset;
    s.usable_drive_count = __OV_GetUsableDriveCount(s.data_drive_count, s.RAID_level, s.num_parity_groups);
    s.physical_drive_blocks_per_drive = r->blocks_per_drive;
}
