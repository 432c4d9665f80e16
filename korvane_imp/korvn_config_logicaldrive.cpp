// Encoding rules of LOGICAL_DRIVE_CONFIG shared by every writer of the buffer,
// and the walk over the editable logical drives.
#include <cstring>

#include "korvane.h"
#include "korvn_array.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "korvn_config_steps.h"
#include "korvn_ld_config.h"
#include "korvn_logicaldrive.h"
#include "korvn_records.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Encodes logical drives into LOGICAL_DRIVE_CONFIG buffers, deletes them and spoils the partition
// signatures on their blocks. The kv:: helpers hold the field encodings and work on a bare buffer,
// while the __OV_ builders look up an editable drive and its array and pass their values to those
// helpers. The create builder runs the RAID, data drive, geometry and accelerator steps in a fixed
// order, because some steps overwrite or extend what earlier ones wrote. Builders return without
// touching the buffer when the drive, its array or the buffer is absent. In extended mode the map
// offsets and the supported device count must already be in the buffer, since they decide where
// drive bits go.
constexpr uint32_t kBigMapDrives = 8 * sizeof(LOGICAL_DRIVE_CONFIG::pbBigDriveAssignmentMap);
// Bitmaps never cover more drives than the library keeps records for.
constexpr uint32_t kMaxMapDrives = 384;

// One row per RAID code, giving the values ld_config_set_fault_tolerance copies into the buffer.
// In the field notes, n is the number of data drives, u the usable ones and g the number of parity
// groups.
struct FaultTolerance {
    uint32_t raid_code;
    uint16_t mode;
    uint8_t distribution;
    bool consumed_from_counts;  // n - u, else `consumed`
    uint16_t consumed;
    bool parity_groups;  // g, else 0
};
// The n-way and parity-group levels derive their consumed drives from the counts, while the other
// rows store a fixed number. A code without a row makes the lookup fail instead of falling back to
// a default.
constexpr FaultTolerance kFaultTolerance[] = {
    {OV_RAID_0, 0, 2, false, 0, false}, {OV_RAID_1, 2, 2, false, 0, false},     {OV_RAID_10, 2, 2, false, 0, false},
    {OV_RAID_5, 3, 2, false, 0, false}, {OV_RAID_50, 3, 7, true, 0, true},      {OV_RAID_6, 5, 2, false, 2, false},
    {OV_RAID_60, 5, 7, true, 0, true},  {OV_RAID_1_NWAY, 6, 2, true, 0, false}, {OV_RAID_10_NWAY, 6, 2, true, 0, false},
};

// The size is in bytes, and a drive beyond it is dropped without a report. Drive 13 lands in byte
// 1 as bit 5, that is 0x20.
void set_bit(uint8_t* map, uint32_t size, uint16_t drive) {
    if (drive / 8u < size) map[drive / 8u] |= static_cast<uint8_t>(1u << (drive % 8u));
}

// A null list leaves the map as it is, whatever the count. Entries at or above the drive limit are
// skipped, and a duplicate merely sets the same bit again.
void fill_map(uint8_t* map, uint32_t size, uint32_t drives, const uint16_t* list, uint32_t count) {
    for (uint32_t i = 0; list && i < count; ++i)
        if (list[i] < drives) set_bit(map, size, list[i]);
}

}  // namespace

namespace kv {

// A partial cylinder is dropped by the division. The cap is applied before narrowing, because a
// large drive's count would otherwise wrap in 16 bits and look small.
uint16_t ld_config_cylinders(uint64_t blocks) {
    const uint64_t cylinders = blocks / kLegacyBlocksPerCylinder;
    return cylinders > kLegacyMaxCylinders ? kLegacyMaxCylinders : static_cast<uint16_t>(cylinders);
}

// Returns the two's complement of the byte sum in front of bChecksum, so those bytes plus the
// checksum add up to zero modulo 256. A sum of 0x1F0 wraps to 0xF0 and gives 0x10.
uint8_t ld_config_table_checksum(const LOGICAL_DRIVE_CONFIG& config) {
    const auto* table = reinterpret_cast<const uint8_t*>(&config.driveParamTable);
    uint8_t sum = 0;
    for (size_t i = 0; i < offsetof(DRIVE_PARAM_TABLE, bChecksum); ++i) sum = static_cast<uint8_t>(sum + table[i]);
    return static_cast<uint8_t>(0u - sum);
}

// Fills the legacy drive parameter table, whose cylinder count saturates for large drives. The
// full block count is not stored here; __OV_FillLogicalDriveGeometry writes it separately.
void ld_config_set_geometry(LOGICAL_DRIVE_CONFIG& config, uint64_t blocks, uint8_t sectors_per_track) {
    DRIVE_PARAM_TABLE& t = config.driveParamTable;
    const uint16_t cylinders = ld_config_cylinders(blocks);
    t.wMaxCylinders = cylinders;
    t.bMaxHeads = 255;
    t.wPreCompCylinder = 0xFFFF;
    t.bDriveControl = 8;
    t.wLandingZone = cylinders;
    t.bSectorsPerTrack = sectors_per_track;
    // Has to stay last: it sums table bytes already in the buffer, so a later change to one of
    // them would leave the checksum stale.
    t.bChecksum = ld_config_table_checksum(config);
}

// Looks the code up in kFaultTolerance and writes four fields from its row. An unknown code
// returns false with the buffer unchanged. RAID 50 with n = 8, u = 6 and g = 2 stores 2 consumed
// drives and 2 parity groups; RAID 5 stores 0 for both.
bool ld_config_set_fault_tolerance(LOGICAL_DRIVE_CONFIG& config, uint32_t raid_code, uint16_t n, uint16_t u,
                                   uint8_t g) {
    for (const FaultTolerance& f : kFaultTolerance) {
        if (f.raid_code != raid_code) continue;
        config.wFaultToleranceMode = f.mode;
        config.bDataDistributionMode = f.distribution;
        // The comparison keeps n - u from wrapping to a huge 16-bit value when more drives are
        // usable than present.
        config.wDrivesConsumedForFaultTolerance =
            f.consumed_from_counts ? static_cast<uint16_t>(n >= u ? n - u : 0) : f.consumed;
        config.bNumberOfParityGroups = f.parity_groups ? g : 0;
        return true;
    }
    return false;
}

// Decides which maps are in use and how many drives they can hold. The layout is reset first, so
// after a false return it carries no offsets or size, only the extended flag.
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
    // The end is exclusive, so a map may finish exactly at the last byte of the structure but may
    // not start before the extended area.
    auto inside = [&](uint32_t offset) {
        return offset >= kLogicalDriveConfigExtendedArea && uint64_t{offset} + size <= kLogicalDriveConfigSize;
    };
    const uint32_t data = config.wOffsetToExtendedDriveAssignmentMap;
    const uint32_t spare = config.wOffsetToExtendedSpareAssignmentMap;
    // Fewer than 8 supported devices round down to a size of 0 and are refused. Both maps must
    // fit, even if the caller has no spares to record.
    if (size == 0 || !inside(data) || !inside(spare)) return false;
    layout.data_offset = data;
    layout.spare_offset = spare;
    layout.size = size;
    // Whole bytes set the limit: 100 supported devices give 12 bytes and therefore 96 drives. A
    // larger map is still cleared in full, but takes bits only up to kMaxMapDrives.
    layout.drives = min_of<uint32_t>(size * 8u, kMaxMapDrives);
    return true;
}

bool ld_config_set_drive_maps(LOGICAL_DRIVE_CONFIG& config, bool extended, const uint16_t* data_drives,
                              uint32_t data_count, const uint16_t* spare_drives, uint32_t spare_count) {
    DriveMapLayout layout;
    // The layout is checked before the first write, so a refusal leaves the old maps intact.
    if (!ld_config_drive_map_layout(config, extended, layout)) return false;
    config.dwDriveAssignmentMap = 0;
    config.dwSpareAssignmentMap = 0;
    // The big maps are cleared in extended mode too, so that no stale assignment remains beside
    // the extended ones.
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
        // Zero offsets mark the extended maps as unused; extended_map reads an offset of 0 the
        // same way.
        config.wOffsetToExtendedDriveAssignmentMap = 0;
        config.wOffsetToExtendedSpareAssignmentMap = 0;
    }
    fill_map(data_map, layout.size, layout.drives, data_drives, data_count);
    fill_map(spare_map, layout.size, layout.drives, spare_drives, spare_count);
    return true;
}

// The tests run from the highest version down and the first match wins. If both low bits of
// additional_raid_info are set, the result is 18, not 17.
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

// Packs the time and drive number into 32 bits without gaps. The month is the zero-based tm_mon,
// and drive numbers repeat after 64 because 6 bits are kept. For 12:30:45 on 5 March and drive 3
// the result is 0x0C8AC7AD. A null time gives 0.
uint32_t ld_config_signature(const struct tm* when, uint16_t ld) {
    if (!when) return 0;
    auto field = [](int value, uint32_t bits, uint32_t shift) {
        return (static_cast<uint32_t>(value) & ((1u << bits) - 1)) << shift;
    };
    return field(when->tm_sec, 6, 0) | field(when->tm_min, 6, 6) | field(when->tm_hour, 5, 12) |
           field(when->tm_mday, 5, 17) | field(when->tm_mon, 4, 22) | field(ld, 6, 26);
}

// The length comes from the buffer itself, so it is capped at the structure size to keep a
// transfer from running past the end.
uint32_t ld_config_transfer_length(const LOGICAL_DRIVE_CONFIG& config) {
    return min_of(config.dwTotalStructureLength, kLogicalDriveConfigSize);
}

}  // namespace kv

// ---- Builders: editable logical drives into configuration buffers, the
// deletes and the partition-signature wipe.

namespace {

constexpr uint8_t kUsageData = 2, kUsageDataOfTransformation = 7, kUsageAutoReplaceSpare = 3;
constexpr uint8_t kMoreUnitFlagsAutoReplaceSpares = 0x01;
constexpr uint8_t kMoreUnitFlagsIOBypass = 0x08, kMoreUnitFlagsIOBypassAdvancedWrites = 0x20;
constexpr uint8_t kAcceleratorIOBypass = 3;
constexpr uint8_t kDistributionPlainStriping = 2;
constexpr uint8_t kBIOSDisableLUCache = 0x02;
constexpr uint8_t kLDPropertyLUCacheKind = 0x04;
constexpr uint8_t kConfigurationFlagsSEDEncrypted = 0x10;
constexpr uint8_t kGUIVersion = 0;
constexpr uint8_t kFastParityMethodBits = 0x03;
constexpr uint8_t kKindLUCacheCode = 2;

// One drive map of the buffer: where the extended map's offset lives and the
// 16-byte big map.
enum class MapKind { kData, kSpare };
// Pointers to members let one filling routine serve the data and the spare map, which differ only
// in the fields they name.
struct DriveMap {
    uint16_t LOGICAL_DRIVE_CONFIG::*extended_offset;
    uint8_t (LOGICAL_DRIVE_CONFIG::*big)[16];
};
constexpr DriveMap kDataMap{
    .extended_offset = &LOGICAL_DRIVE_CONFIG::wOffsetToExtendedDriveAssignmentMap,
    .big = &LOGICAL_DRIVE_CONFIG::pbBigDriveAssignmentMap,
};
constexpr DriveMap kSpareMap{
    .extended_offset = &LOGICAL_DRIVE_CONFIG::wOffsetToExtendedSpareAssignmentMap,
    .big = &LOGICAL_DRIVE_CONFIG::pbBigSpareAssignmentMap,
};

const DriveMap& map_of(MapKind kind) { return kind == MapKind::kData ? kDataMap : kSpareMap; }

// Only reports; the caller has already left the drive out. The function and line are handed down
// from the public builder, so the log points there and not at the shared helper.
void log_refused_drive(MapKind kind, bool extended, uint16_t pd, uint16_t ld, const char* function, int line) {
    if (kind == MapKind::kData && extended)
        KV_ASSERT_LINE(function, line, "data_drive_number < ld_buffer->wMaximumPhysicalDevicesSupported",
                       "Invalid pd number %u for extended data assignment map for ld %u", pd, ld);
    else if (kind == MapKind::kData)
        KV_ASSERT_LINE(function, line, "data_drive_number < 8 * sizeof(ld_buffer->pbBigDriveAssignmentMap)",
                       "Invalid pd number %u for big data assignment map for ld %u", pd, ld);
    else if (extended)
        KV_ASSERT_LINE(function, line, "spare_drive_number < ld_buffer->wMaximumPhysicalDevicesSupported",
                       "Invalid pd number %u for extended spare assignment map for ld %u", pd, ld);
    else
        KV_ASSERT_LINE(function, line, "spare_drive_number < 8 * sizeof(ld_buffer->pbBigSpareAssignmentMap)",
                       "Invalid pd number for big spare assignment map for ld %u", ld);
}

// The extended map the controller placed, or null when it named none or one
// that would not lie inside the extended area of the 652 bytes.
uint8_t* extended_map(LOGICAL_DRIVE_CONFIG& c, const DriveMap& m, uint32_t& size) {
    const uint32_t offset = c.*m.extended_offset;
    // Set before the checks, so a caller must look at the returned pointer first and use the size
    // only when that is not null.
    size = c.wMaximumPhysicalDevicesSupported / 8u;
    if (offset == 0 || c.wMaximumPhysicalDevicesSupported == 0) return nullptr;
    if (offset < kLogicalDriveConfigExtendedArea || uint64_t{offset} + size > kLogicalDriveConfigSize) return nullptr;
    return reinterpret_cast<uint8_t*>(&c) + offset;
}

// Sets the drives' bits in the map in use; drives the map cannot hold are
// logged and left out.
void fill_drive_map(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG& c, MapKind kind, const uint16_t* drives,
                    uint32_t count, const char* function, int line) {
    const DriveMap& m = map_of(kind);
    // Bounds the walk over the drive list by the array capacity, whatever count the array record
    // carries.
    count = kv::min_of(count, kMaxEditableArrayDrives);
    // Exactly one kind of map is filled. If the controller supports extended maps but placed none
    // that fits, the drives are not put into the big map instead; the problem is logged and the
    // function returns.
    if (_OV_ControllerSupportsExtendedDriveMap(cda)) {
        uint32_t size = 0;
        uint8_t* map = extended_map(c, m, size);
        if (!map) {
            if (kind == MapKind::kData)
                SC_DebugLog(1, 0, "Ctrl missing extended data assignment map (off:%u) for ld %u supporting %u drives\n",
                            c.*m.extended_offset, ld, c.wMaximumPhysicalDevicesSupported);
            else
                SC_DebugLog(1, 0,
                            "Ctrl missing extended spare assignment map (off:%u) for ld %u supporting %u drives\n",
                            c.*m.extended_offset, ld, c.wMaximumPhysicalDevicesSupported);
            return;
        }
        // The extended map is cleared here, while the big map relies on the calling builder having
        // zeroed it beforehand.
        std::memset(map, 0, size);
        for (uint32_t i = 0; i < count; ++i) {
            if (drives[i] < c.wMaximumPhysicalDevicesSupported)
                set_bit(map, size, drives[i]);
            else
                log_refused_drive(kind, true, drives[i], ld, function, line);
        }
        return;
    }
    c.*m.extended_offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (drives[i] < kBigMapDrives)
            set_bit(c.*m.big, sizeof(c.*m.big), drives[i]);
        else
            log_refused_drive(kind, false, drives[i], ld, function, line);
    }
}

// An editable drive and its array, both present.
struct EditableDrive {
    const EDITABLE_CONFIGURATION* e = nullptr;
    const editable_ld* l = nullptr;
    const editable_array* a = nullptr;
    explicit operator bool() const { return l && a; }
};
EditableDrive editable_drive(PCDA cda, uint16_t ld) {
    EditableDrive d;
    d.e = kv::editable(cda);
    d.l = kv::editable_ld_at(cda, ld);
    // The array number comes from the drive record, so the array can be looked up only once the
    // drive is found. A missing one of either makes the result test false.
    if (d.l) d.a = kv::editable_array_at(cda, d.l->editable_array_number);
    return d;
}

// The data drives of every array, as the copy counts them.
uint16_t data_drive_total(PCDA cda, const EDITABLE_CONFIGURATION& e) {
    uint16_t total = 0;
    // kWalkEnd both starts and ends the walk: passed as the previous number it asks for the first
    // drive, and returned it means there are no more. The upper bound protects the index into
    // editable_pd_list.
    for (uint16_t pd = OV_EnumerateEditablePhysicalDrives(cda, kv::kWalkEnd);
         pd != kv::kWalkEnd && pd < kMaxEditablePhysicalDrives; pd = OV_EnumerateEditablePhysicalDrives(cda, pd)) {
        const uint8_t usage = e.editable_pd_list[pd].usage;
        if (usage == kUsageData || usage == kUsageDataOfTransformation) ++total;
    }
    return total;
}

// The local time, converted and released here; false when it cannot be read.
bool local_time(struct tm& out) {
    const time_t now = time(nullptr);
    struct tm* dtPtr = OV_localtime_s(&now);
    if (!dtPtr) return false;
    out = *dtPtr;
    KV_FREE(dtPtr);
    return true;
}

// The drive's committed kind (bits 0-3 of its basic information).
uint32_t ld_kind(PCDA cda, uint16_t ld) { return kv::ld_basic_kind(OV_GetLogicalDriveBasicInfo(cda, ld)); }

}  // namespace

// Usable drives are computed from the array's data drives, the level and the parity groups, and
// their difference from n may become the consumed count. With a level missing from the table, only
// wDistribution changes and the fault tolerance fields keep their earlier values.
void __OV_FillLogicalDriveRAIDSettings(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer) {
    const EditableDrive d = editable_drive(cda, ld);
    if (!d || !buffer) return;
    buffer->wDistribution = static_cast<uint16_t>(d.l->strip_size_blocks);
    const uint16_t n = d.a->data_drive_count;
    const uint16_t u = __OV_GetUsableDriveCount(n, d.l->RAID_level, d.l->num_parity_groups);
    kv::ld_config_set_fault_tolerance(*buffer, d.l->RAID_level, n, u, d.l->num_parity_groups);
}

void __OV_ManageEditableLogicalDriveDataDrives(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer) {
    const EditableDrive d = editable_drive(cda, ld);
    if (!d || !buffer) return;
    buffer->dwDriveAssignmentMap = 0;
    std::memset(buffer->pbBigDriveAssignmentMap, 0, sizeof buffer->pbBigDriveAssignmentMap);
    fill_drive_map(cda, ld, *buffer, MapKind::kData, d.a->data_drives, d.a->data_drive_count, __func__, __LINE__);
    // This is the array's own count, not the number of bits set, so drives refused by the map are
    // still included. wPhysicalDrives below counts data drives across all arrays.
    buffer->wAssignedDrives = d.a->data_drive_count;
    buffer->wOffsetToExtendedPhysicalDriveOrderList = 0;
    buffer->wPhysicalDrives = data_drive_total(cda, *d.e);
}

void __OV_ManageEditableLogicalDriveSpareDrives(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer) {
    const EditableDrive d = editable_drive(cda, ld);
    if (!d || !buffer) return;
    // A RAID 0 drive takes spares only when spares activate on predictive failure.
    if (OV_GetEditableLogicalDriveRAIDInfo(cda, ld) == OV_RAID_0 && d.e->controller_spare_activation_mode == 0) {
        std::memset(buffer->pbBigSpareAssignmentMap, 0, sizeof buffer->pbBigSpareAssignmentMap);
        uint32_t size = 0;
        // The extended spare map is wiped wherever the buffer places a valid one, without asking
        // the controller about extended map support.
        if (uint8_t* map = extended_map(*buffer, kSpareMap, size)) std::memset(map, 0, size);
        return;
    }
    const uint32_t s = kv::min_of<uint32_t>(d.a->spare_drive_count, kMaxEditableArrayDrives);
    buffer->dwSpareAssignmentMap = 0;
    std::memset(buffer->pbBigSpareAssignmentMap, 0, sizeof buffer->pbBigSpareAssignmentMap);
    fill_drive_map(cda, ld, *buffer, MapKind::kSpare, d.a->spare_drives, s, __func__, __LINE__);
    // Without spares the auto-replace flag keeps whatever value the buffer had.
    if (s == 0) return;
    // The usage of the last spare in the list decides the flag for the whole drive. The range test
    // on its number comes first because it indexes editable_pd_list.
    const uint16_t last = d.a->spare_drives[s - 1];
    const bool auto_replace =
        last < kMaxEditablePhysicalDrives && d.e->editable_pd_list[last].usage == kUsageAutoReplaceSpare;
    buffer->bMoreUnitFlags =
        static_cast<uint8_t>(auto_replace ? buffer->bMoreUnitFlags | kMoreUnitFlagsAutoReplaceSpares
                                          : buffer->bMoreUnitFlags & ~kMoreUnitFlagsAutoReplaceSpares);
}

void __OV_FillLogicalDriveGeometry(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l || !buffer) return;
    const uint64_t offset = l->physical_drive_offset_block;
    // 0xFFFFFFFE is the last offset stored directly in the 32-bit field; from 0xFFFFFFFF on, it
    // holds the marker that points to the wide field. The wide field is filled in both cases.
    buffer->data_offset = offset > 0xFFFFFFFEu ? kLDConfigUseWideField : static_cast<uint32_t>(offset);
    buffer->qwExtendedOffsetToData = offset;
    buffer->qwBigBlocksInLogicalDrive = l->drive_size_blocks;
    buffer->wBlockSize = l->block_size_bytes;
    kv::ld_config_set_geometry(*buffer, l->drive_size_blocks, l->sectors_per_track);
}

void __OV_ApplyLogicalDriveAcceleratorBits(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l || !buffer) return;
    // With advanced write support both bits are set or cleared together, as mask 0x28. Without it
    // only 0x08 is touched and bit 0x20 keeps its value.
    const uint8_t mask = OV_ControllerSupportsIOAccelAdvancedWrites(cda)
                             ? kMoreUnitFlagsIOBypass | kMoreUnitFlagsIOBypassAdvancedWrites
                             : kMoreUnitFlagsIOBypass;
    buffer->bMoreUnitFlags =
        static_cast<uint8_t>(l->logical_drive_accelerator == kAcceleratorIOBypass ? buffer->bMoreUnitFlags | mask
                                                                                  : buffer->bMoreUnitFlags & ~mask);
}

// Expects a buffer that already carries the controller's own fields, as several steps merge bits
// into existing values. It does not assign spares; that is the job of
// __OV_ManageEditableLogicalDriveSpareDrives.
void __OV_FillCreateLogicalDriveConfiguration(PCDA cda, uint16_t ld, LOGICAL_DRIVE_CONFIG* buffer) {
    const EditableDrive d = editable_drive(cda, ld);
    if (!d || !buffer) return;
    LOGICAL_DRIVE_CONFIG& c = *buffer;
    c.wCPCPort = kLDConfigCPCPort;
    // A starting value that the RAID settings step below replaces for each level in the table, for
    // example with 7 for RAID 50. It must therefore come before that call.
    c.bDataDistributionMode = kDistributionPlainStriping;
    c.bParityShiftFactor = kLDConfigParityShiftFactor;
    c.bParityDistributionMode = 0;
    c.bDriveTypeMixFlag = 0;
    __OV_FillLogicalDriveRAIDSettings(cda, ld, buffer);
    // Replaces the two method bits and preserves the other six: 0xF1 with method 2 becomes 0xF2.
    c.bFastParityInitialization =
        static_cast<uint8_t>((c.bFastParityInitialization & ~kFastParityMethodBits) |
                             (d.l->logical_drive_initialization_method & kFastParityMethodBits));
    __OV_ManageEditableLogicalDriveDataDrives(cda, ld, buffer);
    __OV_FillLogicalDriveGeometry(cda, ld, buffer);
    if (d.l->flags & kEditableLDLUCache) {
        c.bBIOSDisableFlag |= kBIOSDisableLUCache;
        // A plain assignment that discards earlier property bits, so the created bit has to be
        // added after this branch or it would be lost.
        c.bLogicalDriveProperty = kLDPropertyLUCacheKind;
    } else {
        c.bBIOSDisableFlag = static_cast<uint8_t>(c.bBIOSDisableFlag & ~kBIOSDisableLUCache);
    }
    c.wOS = kLDConfigOS;
    c.bLogicalDriveProperty |= kLDPropertyCreated;
    __OV_ApplyLogicalDriveAcceleratorBits(cda, ld, buffer);
    c.signature = __OV_GenerateLogicalDriveSignature(ld);
    c.bGUIMajorVer = kGUIVersion;
    c.bGUIMinorVer = kGUIVersion;
    c.bGUIOptions = kLDConfigGUIOptions;
    c.bConfigModMajorVer = kv::ld_config_version(cda);
    // Both the drive's request and the array's encrypted state are needed. The bit is only ever
    // added here, never cleared.
    if ((d.l->flags & kEditableLDSEDEncrypt) && (d.a->flags & kEditableArraySEDEncrypted))
        c.bConfigurationFlags |= kConfigurationFlagsSEDEncrypted;
}

// If the local time cannot be read, the failure is reported and the signature is 0, so the drive
// can still be created.
uint32_t __OV_GenerateLogicalDriveSignature(uint16_t ld) {
    struct tm now {};
    const bool known = local_time(now);
    KV_ASSERT_TEXT(known, "dtPtr != ((void *)0)", "Failed to get local time for ld signature");
    return known ? kv::ld_config_signature(&now, ld) : 0;
}

// Places larger units in higher bits, so a later local time compares greater, at a resolution of
// one minute. Unlike the drive signature it uses calendar months and full years: 14:05 on 9 March
// 2021 gives 0x7E534B85. An unreadable clock gives 0.
uint32_t __OV_GenerateTimestamp(void) {
    struct tm now {};
    if (!local_time(now)) return 0;
    auto field = [](int value, uint32_t bits, uint32_t shift) {
        return (static_cast<uint32_t>(value) & ((1u << bits) - 1)) << shift;
    };
    return field(now.tm_min, 6, 0) | field(now.tm_hour, 5, 6) | field(now.tm_mday, 5, 11) |
           field(now.tm_mon + 1, 4, 16) | field(now.tm_year + 1900, 12, 20);
}

uint32_t __OV_DeleteLogicalDrive(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda)) return 0;
    // Both boot roles are read before the delete, while the drive is still configured, and are
    // acted on only after it succeeds.
    const bool primary = OV_GetControllerBootVolumeNumber(cda, kBootPrimary, 0) == ld;
    const bool secondary = OV_GetControllerBootVolumeNumber(cda, kBootSecondary, 0) == ld;
    auto* new_ld_buffer = static_cast<LOGICAL_DRIVE_CONFIG*>(OV_GetLogicalDriveConfigurationBufferForUpdate(cda, ld));
    SC_DebugLog(2, 0, "Deleting ld %u\n", ld);
    KV_ASSERT_TEXT(new_ld_buffer != nullptr, "new_ld_buffer != 0", "Failed to get buffer to delete ld");
    if (!new_ld_buffer) return 0;
    // A configuration with zero assigned drives is how the delete is expressed; the rest of the
    // buffer is sent as it was fetched.
    new_ld_buffer->wAssignedDrives = 0;
    if (!OV_SetConfiguration(cda, ld, new_ld_buffer)) {
        SC_DebugLog(1, 0, "Failed to delete ld %u\n", ld);
        return 0;
    }
    if (primary || secondary) {
        const uint8_t none[kBootVolumeIdSize] = {};
        // An all-zero identifier clears the boot role, with a single call when the drive held
        // both. The result is not checked, so the delete still reports success.
        __OV_SetBootableVolume(cda, primary && secondary ? kBootBoth : primary ? kBootPrimary : kBootSecondary, none);
    }
    return 1;
}

uint32_t __OV_DeleteAllLogicalDrives(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // The walk reads the configuration as it was before the first delete.
    uint16_t lds[kMaxLogicalDrivesSupported];
    uint32_t count = 0;
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, kv::kWalkEnd);
         ld != kv::kWalkEnd && count < kMaxLogicalDrivesSupported; ld = OV_EnumerateControllerLogicalDrives(cda, ld))
        lds[count++] = ld;
    // Cache drives are destroyed in a pass of their own before any ordinary delete. A failure is
    // logged and does not affect the result.
    for (uint32_t i = 0; i < count; ++i) {
        if (ld_kind(cda, lds[i]) != kKindLUCacheCode) continue;
        if (!__OV_DestroyLUCacheLogicalDrive(cda, lds[i]))
            SC_DebugLog(1, 0, "Failed to destroy lu cache ld %u\n", lds[i]);
    }
    uint32_t result = 1;
    // One failed delete does not stop the rest, but it turns the result to 0. A controller without
    // logical drives returns 1.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t succeeded = __OV_DeleteLogicalDrive(cda, lds[i]);
        KV_ASSERT(succeeded, "Failed to delete ld %u\n", lds[i]);
        if (!succeeded) result = 0;
    }
    return result;
}

namespace {

// Status codes of drives whose blocks are not to be touched: bits of 0x4C8C6.
constexpr uint32_t kUntouchableStatusCodes =
    kv::ld_status_set(kv::kLDStatusFailed, kv::kLDStatusNotConfigured, kv::kLDStatusWrongDriveReplaced,
                      kv::kLDStatusDriveImproperlyConnected, kv::kLDStatusNotYetAvailable, kv::kLDStatusEjected,
                      kv::kLDStatusEraseInProgress, kv::kLDStatusRapidParityInitialization);
static_assert(kUntouchableStatusCodes == 0x4C8C6);
constexpr uint16_t kDefaultBlockSize = 512;
constexpr uint32_t kBootRecordSignatureAt = 510;
constexpr uint8_t kBootRecordSignature[] = {0x55, 0xAA};
constexpr uint8_t kSpoiledBootRecordSignature[] = {0xDE, 0xAD};
constexpr char kGPTSignature[] = "EFI PART";
constexpr char kSpoiledGPTSignature[] = "DEADDEAD";
// Comparisons and copies use this length of 8, so the terminating zero of the string constants
// stays out of the block.
constexpr uint32_t kGPTSignatureSize = 8;
constexpr uint32_t kGPTAlternateLBA = 32;

// Borrows the descriptor and a single block buffer, which reads and writes share. Each read
// replaces what the previous one left, so a write sends back the block last read plus any edits
// made since.
struct BlockIO {
    const SC_DEVICE_DESCRIPTOR* descriptor;
    uint8_t* block;
    uint16_t size;
    bool transfer(uint32_t direction, uint64_t lba) const {
        io_request r{};
        r.direction = direction;
        r.lba = lba;
        r.data = block;
        r.data_size = size;
        r.block_size = size;
        return SC_ExecuteIORequest(descriptor, &r) == 0;
    }
    bool read(uint64_t lba) const { return transfer(0, lba); }
    bool write(uint64_t lba) const { return transfer(1, lba); }
    bool starts_with_gpt() const { return std::memcmp(block, kGPTSignature, kGPTSignatureSize) == 0; }
    // Changes only the first 8 bytes, so the header must have been read into the buffer just
    // before; otherwise unrelated contents would be written to this address.
    bool spoil_gpt(uint64_t lba) const {
        std::memcpy(block, kSpoiledGPTSignature, kGPTSignatureSize);
        return write(lba);
    }
};

bool untouchable(PCDA cda, uint16_t ld) {
    const uint32_t code = kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
    // The range test comes first to keep the shift within the width of the mask. Code 6 finds its
    // bit set in 0x4C8C6 and is refused, while code 0 finds it clear and goes on to the next
    // tests.
    if (code <= kv::kLDStatusRapidParityInitialization && ((kUntouchableStatusCodes >> code) & 1)) return true;
    if (ld_kind(cda, ld) == kKindLUCacheCode) return true;
    if (OV_GetLogicalDriveEncryptionInfo(cda, ld) & (kv::kLDEncrypted | kv::kLDSEDSecured)) return true;
    // Requested last, so drives already ruled out cost no descriptor request. Without descriptors
    // no I/O can be issued, which counts as untouchable too.
    return !OV_RequestLogicalDriveDescriptors(cda);
}

}  // namespace

// Spoils the boot record signature in block 0, then the GPT header in block 1 and its backup. Each
// block is written only if its signature was found, so other contents stay as they are. There is
// no return value; failures end the work silently.
void __OV_InvalidateLogicalDrivePartitionSignatures(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || ld >= kMaxLogicalDrivesSupported || untouchable(cda, ld)) return;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    // A record without a block size falls back to 512, which also sizes the buffer and every
    // transfer.
    const uint16_t size = r.block_size ? r.block_size : kDefaultBlockSize;
    // A block smaller than the boot record holds no signature to spoil.
    if (size < kBootRecordSignatureAt + sizeof kBootRecordSignature || !r.descriptor) return;
    kv::OvPtr<uint8_t> block(static_cast<uint8_t*>(kv::alloc_zeroed(size)));
    if (!block) return;
    const BlockIO io{r.descriptor, block.get(), size};

    // A failed read or a missing signature here does not end the function, since the GPT header is
    // checked independently.
    if (io.read(0) &&
        std::memcmp(block.get() + kBootRecordSignatureAt, kBootRecordSignature, sizeof kBootRecordSignature) == 0) {
        std::memcpy(block.get() + kBootRecordSignatureAt, kSpoiledBootRecordSignature,
                    sizeof kSpoiledBootRecordSignature);
        io.write(0);
    }
    // The backup is located through the primary header, so without a valid primary it is not
    // searched for.
    if (!io.read(1) || !io.starts_with_gpt()) return;
    const uint8_t* at = block.get() + kGPTAlternateLBA;
    // Joins two little-endian halves: a low word of 0x10 and a high word of 1 give block
    // 0x100000010. This must happen before the backup is read, because that read overwrites the
    // buffer.
    const uint64_t alternate = kv::get_le32(at) | uint64_t{kv::get_le32(at + 4)} << 32;
    // The backup is left alone if the primary could not be rewritten, and an alternate address of
    // 0 means there is none to visit.
    if (!io.spoil_gpt(1) || alternate == 0) return;
    // The signature is checked again at the alternate address, so a stale pointer does not cause
    // ordinary data to be overwritten.
    if (io.read(alternate) && io.starts_with_gpt()) io.spoil_gpt(alternate);
}

// ---- The committed layout of a logical drive, as a transformation compares it.

extern "C" KV_API void _OV_GetLogicalDriveLayout(PCDA cda, uint16_t ld, LOGICAL_DRIVE_TRANSFORMATION_SETTINGS* settings) {
    if (!settings) return;
    *settings = LOGICAL_DRIVE_TRANSFORMATION_SETTINGS{};
    // The settings were reset just above, so an invalid controller or an unconfigured drive leaves
    // the caller with default values, not old ones.
    if (!kv::cda_ok(cda)) return;
    const LogicalDriveRecord* r = kv::configured_ld(cda, ld);
    if (!r) return;
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s = *settings;
    s.array_number = r->array_number;
    s.data_drive_count = static_cast<uint8_t>(OV_GetArrayPhysicalDriveCounts(cda, r->array_number));
    s.block_size_bytes = r->block_size;
    // One value carries two fields: the low byte is the level and the next byte the parity groups,
    // so 0x0205 means level 5 with 2 groups.
    const uint32_t raid = OV_GetLogicalDriveRAIDInfo(cda, ld);
    s.RAID_level = static_cast<uint8_t>(raid);
    s.num_parity_groups = static_cast<uint8_t>(raid >> 8);
    s.strip_size_blocks = static_cast<uint32_t>(OV_GetLogicalDriveSize(cda, ld, 2));
    s.drive_size_blocks = OV_GetLogicalDriveSize(cda, ld, 0);
    s.physical_drive_offset_block = r->data_offset;
    // Depends on the drive count, level and parity groups stored above, so it must follow them.
    s.usable_drive_count = __OV_GetUsableDriveCount(s.data_drive_count, s.RAID_level, s.num_parity_groups);
    s.physical_drive_blocks_per_drive = r->blocks_per_drive;
}

// ---- The editable logical drives, in number order.

extern "C" KV_API uint16_t OV_EnumerateEditableLogicalDrives(PCDA cda, uint16_t previous) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kv::kWalkEnd;
    // Drive numbers are slots of a pointer table, and null slots are skipped. Pass kWalkEnd to
    // start and then each returned number to continue; kWalkEnd also comes back when there is no
    // editable configuration.
    return kv::next_number(previous, kMaxEditableLogicalDrives,
                           [&](uint32_t ld) { return e->editable_ld_list[ld] != nullptr; });
}
