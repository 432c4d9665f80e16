// What the array configuration builder leaves in the controller data area and
// the getters read back: summary counter slots, array flag bits, drive usage
// codes, the drive walks over an array's bitmaps and over the controller's
// drives, and the walk of an array's logical drives by data offset.
#pragma once

#include <cstdint>

#include "korvn_cda.h"
#include "kv_base.h"

namespace kv {

// Slots of array_summary_counters.
enum ArrayCounter : uint32_t {
    kCounterDataLogicalDrives = 0,
    kCounterLUCacheLogicalDrives = 1,
    kCounterArrays = 2,
    kCounterDataArrays = 3,
    kCounterLUCacheArrays = 4,
    kCounterBackupArrays = 5,
};

// ArrayRecord::flags: the array's type code in bits 0-2.
constexpr uint8_t kArrayTypeMask = 0x07;
enum : uint8_t {
    kArrayRecordData = 1,
    kArrayRecordLUCache = 2,
    kArrayRecordPrimary = 3,  // of a split-mirror set
    kArrayRecordBackup = 4,
    kArrayRecordOrphanBackup = 5,  // a backup whose primary is missing
};
constexpr uint8_t kArrayAllIOBypass = 1u << 3;
constexpr uint8_t kArrayNotAllIOBypass = 1u << 4;
constexpr uint8_t kArrayBootConnector = 1u << 5;

// Accelerators (bits 17-19) of LogicalDriveRecord::flags; the kinds are
// beside the record's other flags.
enum : uint32_t {
    kAccelNone = 0x20000,
    kAccelControllerCache = 0x40000,
    kAccelLUCache = 0x60000,
    kAccelIOBypass = 0x80000,
};

// Usage byte of a PhysicalDriveRecord: the usages the public header names.
enum : uint8_t {
    kUsageAvailable = OV_PD_USAGE_AVAILABLE,
    kUsageData = OV_PD_USAGE_DATA,
    kUsageAutoReplaceSpare = OV_PD_USAGE_AUTO_REPLACE_SPARE,
    kUsageDedicatedSpare = OV_PD_USAGE_DEDICATED_SPARE,
    kUsageActiveSpare = OV_PD_USAGE_ACTIVE_SPARE,
    kUsageReplaced = OV_PD_USAGE_REMOVED_DATA,
    kUsageLUCacheData = OV_PD_USAGE_LU_CACHE_DATA,
    kUsageHBA = OV_PD_USAGE_HBA,
    kUsageWillBeHBA = OV_PD_USAGE_PENDING_HBA,
    kUsageNotSupported = OV_PD_USAGE_NOT_CONFIGURABLE,
};

constexpr uint16_t kWalkEnd = 0xFFFF;

// Whether `holds(number)` for some number of a walk; the walk stops there.
template <class Holds>
bool any_in_walk(PCDA cda, uint16_t (*next)(PCDA, uint16_t), Holds holds) {
    for (uint16_t n = next(cda, kWalkEnd); n != kWalkEnd; n = next(cda, n))
        if (holds(n)) return true;
    return false;
}
template <class Holds>
bool any_logical_drive(PCDA cda, Holds holds) {
    return any_in_walk(cda, OV_EnumerateControllerLogicalDrives, holds);
}
template <class Holds>
bool any_physical_drive(PCDA cda, Holds holds) {
    return any_in_walk(cda, OV_EnumerateControllerPhysicalDrives, holds);
}

// A bit of a map that lies at a controller-given offset in a buffer: clear when
// the offset is 0 or the bit falls outside the buffer.
inline bool map_bit(Bytes buffer, uint16_t offset, uint32_t n) {
    uint8_t byte = 0;
    if (offset == 0 || !buffer.u8_at(offset + n / 8, byte)) return false;
    return (byte >> (n % 8)) & 1;
}

// Bit n of a drive map; clear beyond the map.
template <size_t N>
bool drive_bit(const uint8_t (&map)[N], uint32_t n) {
    return n < 8 * N && ((map[n / 8] >> (n % 8)) & 1);
}

// Drive numbers a walk may visit: wMaximumPhysicalDevicesSupported, held to
// the records the area has. The caller has loaded IDENTIFY_CONTROLLER.
inline uint32_t drive_limit(const CONTROLLER_DATA_AREA* cda) {
    const uint32_t n = cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported;
    return n < kMaxPhysicalDrivesSupported ? n : kMaxPhysicalDrivesSupported;
}

// The first number after `previous` (from 0 for the walk's start) below
// `limit` that `accept` takes, or the end of the walk.
template <class Accept>
uint16_t next_number(uint16_t previous, uint32_t limit, Accept accept) {
    const uint32_t start = previous == kWalkEnd ? 0 : uint32_t{previous} + 1;
    for (uint32_t n = start; n < limit; ++n)
        if (accept(n)) return static_cast<uint16_t>(n);
    return kWalkEnd;
}

// The walk of an array's LDs by data offset: the first (or, after `at`, the
// nearest beyond it) in the walk's direction; ties keep the earlier entry.
// `offset(i, out)` is false for an entry that has no offset to compare.
template <class Offset>
uint16_t walk_by_offset(const uint16_t* list, uint32_t count, uint32_t at, bool ascending, Offset offset) {
    auto beyond = [&](uint64_t a, uint64_t b) { return ascending ? a > b : a < b; };
    uint64_t from = 0;
    if (at != UINT32_MAX && !offset(at, from)) return kWalkEnd;
    uint32_t best = UINT32_MAX;
    uint64_t best_offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t o = 0;
        if (i == at || !offset(i, o)) continue;
        if (at != UINT32_MAX && !beyond(o, from)) continue;
        if (best == UINT32_MAX || beyond(best_offset, o)) {
            best = i;
            best_offset = o;
        }
    }
    return best == UINT32_MAX ? kWalkEnd : list[best];
}

// Whether OV_EnumerateArrayPhysicalDrives meets drive `pd` in the array,
// without walking every drive number before it.
bool array_has_drive(PCDA cda, uint16_t array, uint16_t pd);

}  // namespace kv

// Array status helpers (korvn_status_array.cpp), internal to the library: the
// array bits of a logical-drive status code, and the smallest usable block
// count of an array's data drives and failed non-spare drives (0 when none).
uint32_t __OV_ConvertLogicalDriveStatusToArrayStatus(uint32_t code);
uint64_t __OV_GetArrayCommonDriveSizeBlocks(PCDA cda, uint16_t array);
