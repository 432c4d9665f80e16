// Array enumerators, array members, the walks of an array's logical drives by
// data offset, drive counts, type, sizes, the next aligned offset, media and
// spares, and the usage code of a physical drive: all read from the records
// the array configuration builder fills.
#include "korvn_array.h"
#include "korvn_config.h"
#include "korvn_logicaldrive.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Mask bit of each type code of an array's flag byte; 0, 6 and 7 have none.
constexpr uint8_t kTypeBit[8] = {OV_ARRAY_TYPE_NONE,
                                 OV_ARRAY_TYPE_DATA,
                                 OV_ARRAY_TYPE_LU_CACHE,
                                 OV_ARRAY_TYPE_SPLIT_MIRROR_PRIMARY,
                                 OV_ARRAY_TYPE_SPLIT_MIRROR_BACKUP,
                                 OV_ARRAY_TYPE_ORPHAN_BACKUP,
                                 OV_ARRAY_TYPE_NONE,
                                 OV_ARRAY_TYPE_NONE};
// The table is indexed by the type code, so its order has to follow the codes. These two checks
// stop the build if the data or orphan-backup code moves to another slot.
static_assert(kTypeBit[kv::kArrayRecordData] == OV_ARRAY_TYPE_DATA &&
              kTypeBit[kv::kArrayRecordOrphanBackup] == OV_ARRAY_TYPE_ORPHAN_BACKUP);
using kv::kEveryArrayType;

uint32_t array_count(const CONTROLLER_DATA_AREA* cda) {
    // The counter comes from the controller's records, so it is capped at the length of
    // array_record_list. The loops and index checks built on it then stay inside the list. The
    // configuration has to be requested before this is read.
    return kv::min_of<uint32_t>(cda->array_summary_counters[kv::kCounterArrays], kMaxArraysSupported);
}

// The record of an array the builder made, or null: an index at or above the
// array count names nothing, and nothing past the record list is read.
const ArrayRecord* built_array(PCDA cda, uint16_t array) {
    // The order matters: the area is checked before it is used, and the builder runs before its
    // counter is read. A failed build gives null just as an unknown index does.
    if (!kv::cda_ok(cda) || !OV_RequestArrayConfigurationInformation(cda) || array >= array_count(cda)) return nullptr;
    return &cda->array_record_list[array];
}

// Next drive number after `previous` that `member` finds in the array.
template <class Member>
uint16_t next_member(PCDA cda, uint16_t array, uint16_t previous, Member member) {
    // Passing kWalkEnd as `previous` starts a walk, and getting kWalkEnd back ends it. A bad area,
    // an unknown array or a failed load therefore looks like an empty walk to the caller.
    if (!kv::cda_ok(cda)) return kv::kWalkEnd;
    const ArrayRecord* a = built_array(cda, array);
    if (!a || !OV_RequestIdentifyControllerBuffer(cda)) return kv::kWalkEnd;
    return kv::next_number(previous, kv::drive_limit(cda), [&](uint32_t d) { return member(*a, d); });
}

// The drives of an array: its data drives, its spares and those replaced.
bool holds_drive(const ArrayRecord& a, uint32_t d) {
    // The failed and active-spare bitmaps are not consulted, so a drive set only in one of those
    // is not a member of the array.
    return kv::drive_bit(a.data_drive_bitmap, d) || kv::drive_bit(a.spare_drive_bitmap, d) ||
           kv::drive_bit(a.replaced_drive_bitmap, d);
}

// `read(record)` for an array the builder made, else `fail`: the one shape of
// the getters that answer from an array's record.
template <class T, class Read>
T from_array(PCDA cda, uint16_t array, T fail, Read read) {
    // The caller picks `fail` to suit its result: 0 for counts and sizes, kWalkEnd for drive
    // numbers. `read` runs only with a record the builder has filled.
    if (!kv::cda_ok(cda)) return fail;
    const ArrayRecord* a = built_array(cda, array);
    return a ? read(*a) : fail;
}

// Each drive of one of the array's bitmaps, in number order.
template <class Visit>
void each_drive(PCDA cda, uint16_t array, uint16_t (*next)(PCDA, uint16_t, uint16_t), Visit visit) {
    // The visitor returns true to go on and false to stop. Each step calls `next` with the drive
    // just visited, so the enumerator's own checks run again every time and a load that fails
    // midway ends the walk.
    for (uint16_t pd = next(cda, array, kv::kWalkEnd); pd != kv::kWalkEnd; pd = next(cda, array, pd))
        if (!visit(pd)) return;
}

// A drive the identify data shows present as a disk.
bool present_disk(PCDA cda, uint16_t pd) {
    constexpr uint8_t kDevicePresent = 0x1;  // bDeviceFlags bit 0
    // The request comes first because it loads the buffer whose flags are tested next. A drive
    // whose identify data cannot be loaded counts as not present.
    return OV_RequestIdentifyPhysicalDriveBuffer(cda, pd) &&
           (cda->pd_record_list[pd].identify_physical_drive_buffer.bDeviceFlags & kDevicePresent);
}

using kv::kWalkEnd;

// Steps through an array's logical drives by data offset. It first turns `previous` into a
// position in the array's list, then lets walk_by_offset choose the neighbour in the wanted
// direction.
uint16_t committed_walk(PCDA cda, uint16_t array, uint16_t previous, bool ascending) {
    if (!kv::cda_ok(cda) || array >= kMaxArraysSupported || !OV_RequestArrayConfigurationInformation(cda) ||
        array >= kv::min_of<uint32_t>(cda->array_summary_counters[kv::kCounterArrays], kMaxArraysSupported))
        return kWalkEnd;
    const ArrayRecord& a = cda->array_record_list[array];
    const uint32_t count = kv::min_of<uint32_t>(a.logical_drive_count, kMaxLogicalDrivesSupported);
    // UINT32_MAX stands for "no position yet". It is passed on unchanged when the walk starts,
    // because the search loop does not run for a `previous` of kWalkEnd.
    uint32_t at = UINT32_MAX;
    for (uint32_t i = 0; previous != kWalkEnd && i < count && at == UINT32_MAX; ++i)
        if (a.logical_drives[i] == previous) at = i;
    // A `previous` that is not in this array ends the walk. Without this test it would look like a
    // fresh start, and a caller's loop could begin again from the first drive.
    if (previous != kWalkEnd && at == UINT32_MAX) return kWalkEnd;
    return kv::walk_by_offset(a.logical_drives, count, at, ascending, [&](uint32_t i, uint64_t& out) {
        const uint16_t ld = a.logical_drives[i];
        // The number is checked before it indexes ld_record_list. For one beyond the records the
        // callback returns false and leaves `out` untouched.
        if (ld < kMaxLogicalDrivesSupported) out = cda->ld_record_list[ld].data_offset;
        return ld < kMaxLogicalDrivesSupported;
    });
}

}  // namespace

bool kv::array_has_drive(PCDA cda, uint16_t array, uint16_t pd) {
    if (!cda_ok(cda)) return false;
    const ArrayRecord* a = built_array(cda, array);
    if (!a || !OV_RequestIdentifyControllerBuffer(cda)) return false;
    // The drive number is held against the limit before any bitmap is read, so a large `pd` gives
    // false and does not index past the bitmaps.
    return pd < drive_limit(cda) && holds_drive(*a, pd);
}

extern "C" {

KV_API uint16_t OV_EnumerateArrays(PCDA cda, uint8_t type_mask, uint16_t previous) {
    if (!kv::cda_ok(cda) || !OV_RequestArrayConfigurationInformation(cda)) return kv::kWalkEnd;
    return kv::next_number(previous, array_count(cda), [&](uint32_t a) {
        // kEveryArrayType accepts an array without looking at its flags. That is the only way to
        // reach arrays with type code 0, 6 or 7, since their table entry has no bit for a mask to
        // match.
        return type_mask == kEveryArrayType ||
               (kTypeBit[cda->array_record_list[a].flags & kv::kArrayTypeMask] & type_mask);
    });
}

KV_API uint16_t OV_EnumerateAllArrays(PCDA cda, uint16_t previous) {
    return OV_EnumerateArrays(cda, kEveryArrayType, previous);
}

KV_API uint16_t OV_EnumerateArrayPhysicalDrives(PCDA cda, uint16_t array, uint16_t previous) {
    return next_member(cda, array, previous, holds_drive);
}

// Follows the order of the record's list, not the order of the drive numbers. The position is
// found again from `previous` on each call, so no state is kept between calls.
KV_API uint16_t OV_EnumerateArrayLogicalDrives(PCDA cda, uint16_t array, uint16_t previous) {
    const ArrayRecord* a = built_array(cda, array);
    if (!a) return kv::kWalkEnd;
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxLogicalDrivesSupported);
    if (previous == kv::kWalkEnd) return count ? a->logical_drives[0] : kv::kWalkEnd;
    // Stopping one short of the end keeps the read of entry i + 1 inside the list. The last drive
    // and a number not in the list both fall through to kWalkEnd.
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (a->logical_drives[i] == previous) return a->logical_drives[i + 1];
    return kv::kWalkEnd;
}

KV_API uint16_t OV_EnumerateArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous) {
    return committed_walk(cda, array, previous, true);
}
KV_API uint16_t OV_rEnumerateArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous) {
    return committed_walk(cda, array, previous, false);
}

// Packs four counts into one word, a byte each from the low end: data, spare, replaced, failed.
// With 6 data bits, 1 missing drive, 1 spare and 2 failed bits, data is 7 and failed is 3, giving
// 0x03000107.
KV_API uint32_t OV_GetArrayPhysicalDriveCounts(PCDA cda, uint16_t array) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda)) return 0;
    const ArrayRecord* a = built_array(cda, array);
    if (!a) return 0;
    // Missing drives start both the data and the failed count, as they belong to the array but are
    // counted apart from the bitmaps.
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

// Uses the same byte layout as OV_GetArrayPhysicalDriveCounts, but bits 16-23 stay 0 because no
// replaced count is made here.
KV_API uint32_t OV_GetEditableArrayPhysicalDriveCounts(PCDA cda, uint16_t array) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return 0;
    const uint32_t data_drive_count = a->data_drive_count;
    KV_ASSERT_TEXT(data_drive_count <= kMaxEditableArrayDrives,
                   "(data_drive_count <= kMaxPhysicalDrivesPerLogicalDriveSupported)",
                   "The data drive count is greater than max pds per array.");
    uint32_t failed = 0;
    // The cap keeps the loop inside data_drives whatever count the array carries. Failure is asked
    // of each drive's status, since no failed bitmap is used here.
    for (uint32_t i = 0; i < kv::min_of<uint32_t>(data_drive_count, kMaxEditableArrayDrives); ++i)
        if (OV_GetPhysicalDriveStatusInfo(cda, a->data_drives[i]) & kv::kPDStatusFailedNoDevice) ++failed;
    return (data_drive_count & 0xFF) | (a->spare_drive_count & 0xFFu) << 8 | (failed & 0xFF) << 24;
}

KV_API uint32_t OV_GetPhysicalDriveUsageInfo(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda))
        return 0;
    // The usage code is filled in by the configuration builder, which is why that request precedes
    // the read.
    return cda->pd_record_list[pd].usage;
}

KV_API uint32_t OV_GetArrayType(PCDA cda, uint16_t array) {
    // Returns the mask bit, the same form OV_EnumerateArrays takes as its filter, and not the raw
    // type code.
    return from_array(cda, array, 0u,
                      [](const ArrayRecord& a) -> uint32_t { return kTypeBit[a.flags & kv::kArrayTypeMask]; });
}

KV_API uint32_t OV_GetArrayAccelerationMode(PCDA cda, uint16_t array) {
    return from_array(cda, array, 0u, [](const ArrayRecord& a) -> uint32_t {
        // If both flags are set, the all-I/O bypass wins and the result is 1. A result of 0 means
        // neither flag is set or the array could not be read.
        if (a.flags & kv::kArrayAllIOBypass) return 1;
        return (a.flags & kv::kArrayNotAllIOBypass) ? 2 : 0;
    });
}

KV_API uint32_t OV_GetArrayLogicalDriveCount(PCDA cda, uint16_t array) {
    return from_array(cda, array, 0u, [](const ArrayRecord& a) {
        return kv::min_of<uint32_t>(a.logical_drive_count, kMaxLogicalDrivesSupported);
    });
}

// `index` is a position in the record's list, as in OV_EnumerateArrayLogicalDrives. Positions run
// from 0 to one below OV_GetArrayLogicalDriveCount.
KV_API uint16_t OV_GetArrayLogicalDriveNumberFromIndex(PCDA cda, uint16_t array, uint16_t index) {
    return from_array(cda, array, kv::kWalkEnd, [&](const ArrayRecord& a) {
        return index < kv::min_of<uint32_t>(a.logical_drive_count, kMaxLogicalDrivesSupported) ? a.logical_drives[index]
                                                                                               : kv::kWalkEnd;
    });
}

KV_API uint16_t OV_EnumerateArrayDataDrives(PCDA cda, uint16_t array, uint16_t previous) {
    return next_member(cda, array, previous,
                       [](const ArrayRecord& a, uint32_t d) { return kv::drive_bit(a.data_drive_bitmap, d); });
}

KV_API uint16_t OV_EnumerateArraySpareDrives(PCDA cda, uint16_t array, uint16_t previous) {
    return next_member(cda, array, previous,
                       [](const ArrayRecord& a, uint32_t d) { return kv::drive_bit(a.spare_drive_bitmap, d); });
}

KV_API uint16_t OV_EnumerateArraySharedActiveSpareDrives(PCDA cda, uint16_t array, uint16_t previous) {
    return next_member(cda, array, previous,
                       [](const ArrayRecord& a, uint32_t d) { return kv::drive_bit(a.active_spare_bitmap, d); });
}

// The array is sized by its smallest data drive times the number of data drives. Four drives with
// 1000, 1000, 900 and 1000 usable blocks give 3600. If the last logical drive's aligned end is
// 640, the free part is (900 - 640) * 4 = 1040 blocks.
KV_API uint64_t OV_GetArraySize(PCDA cda, uint16_t array, uint32_t kind) {
    return from_array(cda, array, uint64_t{0}, [&](const ArrayRecord& a) -> uint64_t {
        if (kind == OV_ARRAY_SIZE_BLOCK_SIZE) return a.block_size;
        uint64_t drives = 0, smallest = 0;
        each_drive(cda, array, OV_EnumerateArrayDataDrives, [&](uint16_t pd) {
            ++drives;
            const uint64_t usable = cda->pd_record_list[pd].usable_blocks;
            // A usable size of 0 is passed over, so it cannot pull the minimum down to nothing,
            // though the drive still counts in `drives`.
            if (usable != 0 && (smallest == 0 || usable < smallest)) smallest = usable;
            return true;
        });
        uint64_t used = 0;
        const bool free_space = kind == OV_ARRAY_SIZE_FREE_BLOCKS || kind == OV_ARRAY_SIZE_FREE_BYTES;
        const uint32_t count = kv::min_of<uint32_t>(a.logical_drive_count, kMaxLogicalDrivesSupported);
        if (free_space && count != 0) {
            // The last logical drive in offset order ends the used part.
            const LogicalDriveRecord& last = cda->ld_record_list[a.logical_drives[count - 1]];
            const uint64_t end =
                OV_GetNextLogicalDriveAlignedOffset(cda, array, last.data_offset + last.blocks_per_drive);
            // Alignment can push the end beyond the smallest drive. Capping it there gives a free
            // size of 0 and keeps the unsigned subtraction below from wrapping around.
            used = end < smallest ? end : smallest;
        }
        const uint64_t blocks = (smallest - used) * drives;
        // A kind that is none of the named ones is answered as the total in blocks.
        return kind == OV_ARRAY_SIZE_BYTES || kind == OV_ARRAY_SIZE_FREE_BYTES ? blocks * a.block_size : blocks;
    });
}

// This does not request the configuration; it uses the alignment the record holds at the time. The
// builder has to have run first, as it has when OV_GetArraySize calls this. A bad area or array
// number returns the offset unchanged.
KV_API uint64_t OV_GetNextLogicalDriveAlignedOffset(PCDA cda, uint16_t array, uint64_t offset) {
    if (!kv::cda_ok(cda) || array >= kMaxArraysSupported) return offset;
    return _OV_GetNextLogicalDriveAlignedOffset(cda->array_record_list[array].alignment, offset);
}

// The first data drive present as a disk answers for the whole array. The medium (1 solid state, 2
// rotating) is combined with the interface (4 SAS, 8 SATA, 16 NVMe), so a rotating SAS drive gives
// 6 and a solid-state NVMe drive 17.
KV_API uint32_t OV_GetArrayMediaInterfaceType(PCDA cda, uint16_t array) {
    uint32_t type = 0;
    each_drive(cda, array, OV_EnumerateArrayDataDrives, [&](uint16_t pd) {
        if (!present_disk(cda, pd)) return true;
        const uint32_t basic = OV_GetPhysicalDriveBasicInfo(cda, pd);
        type = (basic & kv::kPDBasicSolidState) ? 1 : (basic & kv::kPDBasicRotating) ? 2 : 0;
        type |= (basic & kv::kPDBasicSAS) ? 4 : (basic & kv::kPDBasicSATA) ? 8 : (basic & kv::kPDBasicNVMe) ? 16 : 0;
        return false;
    });
    return type;
}

KV_API uint64_t OV_GetArrayPhysicalDriveBlockSize(PCDA cda, uint16_t array) {
    uint64_t size = 0;
    each_drive(cda, array, OV_EnumerateArrayDataDrives, [&](uint16_t pd) {
        // Absent drives, and drives whose total_blocks is all ones, are passed over so that a
        // later drive can supply the block size.
        if (!present_disk(cda, pd) || cda->pd_record_list[pd].total_blocks == UINT64_MAX) return true;
        size = OV_GetPhysicalDriveSize(cda, pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE);
        return false;
    });
    return size;
}

KV_API uint32_t OV_GetArraySpareType(PCDA cda, uint16_t array) {
    uint32_t type = 0;
    each_drive(cda, array, OV_EnumerateArraySpareDrives, [&](uint16_t pd) {
        if (!present_disk(cda, pd)) return true;
        const uint32_t usage = OV_GetPhysicalDriveUsageInfo(cda, pd);
        if (usage == kv::kUsageAutoReplaceSpare) type = 1;
        if (usage == kv::kUsageDedicatedSpare || usage == kv::kUsageActiveSpare) type = 2;
        // The walk goes on until a spare with one of the known usages has set the type, so the
        // first such spare decides. With no such spare the result stays 0.
        return type == 0;
    });
    return type;
}

// Finds the array holding the other half of a split mirror by asking each logical drive for its
// partner. A drive without a partner, or a partner without an array, does not end the search; the
// next logical drive is tried.
KV_API uint16_t OV_GetArraySplitMirrorNumber(PCDA cda, uint16_t array) {
    if (!kv::cda_ok(cda) || array >= kMaxArraysSupported) return kv::kWalkEnd;
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, array, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateArrayLogicalDrives(cda, array, ld)) {
        const uint16_t partner = OV_GetLogicalDriveSplitMirrorNumber(cda, ld);
        if (partner == kv::kWalkEnd) continue;
        const uint16_t holder = OV_GetLogicalDriveArray(cda, partner);
        if (holder != kv::kWalkEnd) return holder;
    }
    return kv::kWalkEnd;
}

}  // extern "C"
