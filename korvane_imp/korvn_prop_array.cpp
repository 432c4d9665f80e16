// Array enumerators, array members and drive counts, and the usage code of a
// physical drive: all read from the records the array configuration builder
// fills.
#include "korvn_array.h"
#include "kv_base.h"

namespace {

// Mask bit of each type index of an array's flag byte; 0, 6 and 7 have none.
constexpr uint8_t kTypeBit[8] = {0, 0x01, 0x02, 0x10, 0x20, 0x40, 0, 0};
constexpr uint8_t kEveryArray = 0xFF;

uint32_t array_count(const CONTROLLER_DATA_AREA* cda) {
    return kv::min_of<uint32_t>(cda->array_summary_counters[kv::kCounterArrays], kMaxArraysSupported);
}

// The record of an array the builder made, or null: an index at or above the
// array count names nothing, and nothing past the record list is read.
const ArrayRecord* built_array(PCDA cda, uint16_t array) {
    if (!OV_RequestArrayConfigurationInformation(cda) || array >= array_count(cda)) return nullptr;
    return &cda->array_record_list[array];
}

// Next drive number after `previous` that `member` finds in the array.
template <class Member>
uint16_t next_member(PCDA cda, uint16_t array, uint16_t previous, Member member) {
    const ArrayRecord* a = built_array(cda, array);
    if (!a || !OV_RequestIdentifyControllerBuffer(cda)) return kv::kWalkEnd;
    return kv::next_number(previous, kv::drive_limit(cda), [&](uint32_t d) { return member(*a, d); });
}

}  // namespace

extern "C" {

KV_API uint16_t OV_EnumerateArrays(PCDA cda, uint8_t type_mask, uint16_t previous) {
    if (!kv::cda_ok(cda)) return 0xFFFF;
    if (!OV_RequestArrayConfigurationInformation(cda)) return kv::kWalkEnd;
    return kv::next_number(previous, array_count(cda), [&](uint32_t a) {
        return type_mask == kEveryArray || (kTypeBit[cda->array_record_list[a].flags & kv::kArrayTypeMask] & type_mask);
    });
}

KV_API uint16_t OV_EnumerateAllArrays(PCDA cda, uint16_t previous) {
    return OV_EnumerateArrays(cda, kEveryArray, previous);
}

KV_API uint16_t OV_EnumerateArrayPhysicalDrives(PCDA cda, uint16_t array, uint16_t previous) {
    return next_member(cda, array, previous, [](const ArrayRecord& a, uint32_t d) {
        return kv::drive_bit(a.data_drive_bitmap, d) || kv::drive_bit(a.spare_drive_bitmap, d) ||
               kv::drive_bit(a.replaced_drive_bitmap, d);
    });
}

KV_API uint16_t OV_EnumerateArrayLogicalDrives(PCDA cda, uint16_t array, uint16_t previous) {
    const ArrayRecord* a = built_array(cda, array);
    if (!a) return kv::kWalkEnd;
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxLogicalDrivesSupported);
    if (previous == kv::kWalkEnd) return count ? a->logical_drives[0] : kv::kWalkEnd;
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (a->logical_drives[i] == previous) return a->logical_drives[i + 1];
    return kv::kWalkEnd;
}

KV_API uint32_t OV_GetArrayPhysicalDriveCounts(PCDA cda, uint16_t array) {
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    const ArrayRecord* a = built_array(cda, array);
    if (!a) return 0;
    uint32_t data = a->missing_drive_count, spare = 0, replaced = 0, failed = a->missing_drive_count;
    const uint32_t drives = kv::drive_limit(cda);
    for (uint32_t d = 0; d < drives; ++d) {
        data += kv::drive_bit(a->data_drive_bitmap, d);
        spare += kv::drive_bit(a->spare_drive_bitmap, d);
        replaced += kv::drive_bit(a->replaced_drive_bitmap, d);
        failed += kv::drive_bit(a->failed_drive_bitmap, d);
    }
    return (data & 0xFF) | (spare & 0xFF) << 8 | (replaced & 0xFF) << 16 | (failed & 0xFF) << 24;
}

KV_API uint32_t OV_GetPhysicalDriveUsageInfo(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (pd >= kMaxPhysicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda)) return 0;
    return cda->pd_record_list[pd].usage;
}

}  // extern "C"
