// Rules of editable arrays that judge drives: SED types of drives and arrays
// and the SED admission check, drive compatibility codes, the smallest drives,
// block alignment and the drive-count arithmetic of a changing array.
#include "korvn_array.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using kv::kWalkEnd;
using namespace kv::drive_encryption;
using namespace kv::sed_type;
using namespace kv::drive_compat;

// The range test comes first because the number indexes the record list directly; a number beyond
// the list counts as a drive without the boot connector.
bool boot_connector(PCDA cda, uint16_t pd) {
    return pd < kMaxPhysicalDrivesSupported && (cda->pd_record_list[pd].flags & kPDRecordBootConnector);
}

// Usable blocks of a drive the area has a record for.
bool usable_blocks(PCDA cda, uint16_t pd, uint64_t& out) {
    // True means only that the number lies within the record list. The identify request comes
    // before the read so that the record is asked for before its size is taken.
    if (pd >= kMaxPhysicalDrivesSupported) return false;
    OV_RequestIdentifyPhysicalDriveBuffer(cda, pd);
    out = cda->pd_record_list[pd].usable_blocks;
    return true;
}

// A running minimum. While `drive` is kWalkEnd nothing has been accepted, so the first drive wins
// whatever its size. The comparison is strict, so of two equally small drives the one offered
// first stays.
struct Smallest {
    uint16_t drive = kWalkEnd;
    uint64_t size = 0;
    void offer(PCDA cda, uint16_t pd) {
        uint64_t blocks = 0;
        if (!usable_blocks(cda, pd, blocks)) return;
        if (drive == kWalkEnd || blocks < size) {
            drive = pd;
            size = blocks;
        }
    }
    uint16_t result(uint64_t* out) const {
        // With nothing accepted the size is 0 and the drive kWalkEnd, so callers should test the
        // drive number and not take a size of 0 for a real one.
        if (out) *out = drive == kWalkEnd ? 0 : size;
        return drive;
    }
};

bool listed(const uint16_t* list, uint32_t count, uint16_t value) {
    for (uint32_t i = 0; list && i < count; ++i)
        if (list[i] == value) return true;
    return false;
}

// The parity groups an LD keeps when its array goes from `drives` to
// `drives + delta` data drives (delta < 0 when drives are removed).
uint8_t layout_groups(PCDA cda, uint16_t ld, uint16_t drives, uint16_t changed, bool grow, uint8_t mode) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    // Removing more drives than there are would wrap the unsigned subtraction below, so it is
    // refused here. 0 means that no layout fits, as a valid group count is at least 1.
    if (!l || l->num_parity_groups == 0 || (!grow && changed > drives)) return 0;
    const uint32_t g = l->num_parity_groups, k = changed;
    const uint32_t total = grow ? uint32_t{drives} + k : uint32_t{drives} - k;
    if (total > 0xFFFF) return 0;
    auto valid = [&](uint32_t groups) {
        return groups >= 1 && groups <= 0xFF &&
               __OV_IsValidRAIDForArray(cda, static_cast<uint16_t>(total), l->RAID_level, static_cast<uint8_t>(groups));
    };
    // Modes 1 and 3 keep the number of groups and change their width. With 8 drives in 2 groups,
    // adding 2 gives 2 % 2 == 0, so the answer stays 2 and each group goes from 4 drives to 5.
    if ((mode == 1 || mode == 3) && k % g == 0 && valid(g)) return static_cast<uint8_t>(g);
    if (mode == 2 || mode == 3) {
        // Modes 2 and 3 keep the width and change the number of groups. With 8 drives in 2 groups,
        // adding 4 gives per_group 4 and step 1, so 3 groups. When shrinking, step must stay below
        // g so that one group is left.
        const uint32_t per_group = drives / g;
        if (per_group != 0 && k % per_group == 0) {
            const uint32_t step = k / per_group;
            if ((grow || step < g) && valid(grow ? g + step : g - step))
                return static_cast<uint8_t>(grow ? g + step : g - step);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

KV_API uint8_t _OV_GetPhysicalDriveArraySEDType(uint32_t info) {
    if (!(info & kDriveSED) || (info & kDriveIncompatibleSED)) return kSEDTypeNone;
    if (info & kDriveEnterprise) return kSEDTypeEnterprise;
    if (info & kDriveOpal) return kSEDTypeOpal;
    return kSEDTypeNone;
}

KV_API uint8_t _OV_GetEditableArrayCommonSEDType(PCDA cda, uint16_t array) {
    uint8_t type = 0;
    // The type codes of data drives and spares are ORed together, so drives of different types
    // give a combined value. An array without drives gives 0.
    for (auto next : {OV_EnumerateEditableArrayDataDrives, OV_EnumerateEditableArraySpareDrives})
        for (uint16_t pd = next(cda, array, kWalkEnd); pd != kWalkEnd; pd = next(cda, array, pd))
            type |= _OV_GetPhysicalDriveArraySEDType(static_cast<uint32_t>(OV_GetPhysicalDriveEncryptionInfo(cda, pd)));
    return type;
}

KV_API uint8_t _OV_GetArrayCommonSEDType(PCDA cda, uint16_t array) {
    uint8_t type = 0;
    for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(cda, array, kWalkEnd); pd != kWalkEnd;
         pd = OV_EnumerateArrayPhysicalDrives(cda, array, pd))
        type |= _OV_GetPhysicalDriveArraySEDType(static_cast<uint32_t>(OV_GetPhysicalDriveEncryptionInfo(cda, pd)));
    return type;
}

}  // extern "C"

uint32_t __OV_CheckPhysicalDriveSEDType(PCDA cda, uint8_t sed_type, uint64_t sed_status, uint16_t pd) {
    if (!(sed_status & kv::msed::kEnabled)) return kv::kSEDCheckFits;
    const uint64_t w = OV_GetPhysicalDriveEncryptionInfo(cda, pd);
    // The incompatible bit needs its own test: such a drive is classed as kSEDTypeNone, which
    // would otherwise match a wanted type of none.
    if (_OV_GetPhysicalDriveArraySEDType(static_cast<uint32_t>(w)) != sed_type || (w & kDriveIncompatibleSED))
        return kv::kSEDCheckTypeDiffers;
    // The foreign state holds only when every bit of its mask is set, hence the comparison with
    // the whole mask; one bit of the second group is enough.
    if ((w & kDriveForeignSED) == kDriveForeignSED || (w & (kDriveOwnedByOther | kDriveLockedOut | kDriveLocked)))
        return kv::kSEDCheckUnusable;
    return kv::kSEDCheckFits;
}

uint8_t __OV_PhysicalDriveCompat(PCDA cda, uint16_t pd, uint32_t wanted_basic_info, uint64_t wanted_block_size,
                                 bool wanted_boot_connector) {
    // XOR leaves 0 in the bits where drive and wanted value agree, so each masked test that finds
    // 0 adds the bit of a matching property. The result is a set of matches, not a yes or no.
    const uint32_t d = OV_GetPhysicalDriveBasicInfo(cda, pd) ^ wanted_basic_info;
    uint8_t code = kCompatAlways;
    if (!(d & kv::kPDBasicShingledMask)) code |= kCompatShingled;
    if (!(d & kv::kPDBasicMediaMask)) code |= kCompatMedia;
    if (!(d & kv::kPDBasicInterfaceMask)) code |= kCompatInterface;
    if (OV_GetPhysicalDriveSize(cda, pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE) == wanted_block_size) code |= kCompatBlockSize;
    if (boot_connector(cda, pd) == wanted_boot_connector) code |= kCompatBootConnector;
    return code;
}

uint8_t __OV_IsDriveCompatibleWithEditableArray(PCDA cda, uint16_t array, uint16_t pd) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return 0;
    // An array without data drives has no common type or block size to match yet, so its first
    // drive is accepted whatever it is.
    if (a->data_drive_count == 0) return kCompatible;
    return __OV_PhysicalDriveCompat(cda, pd, a->common_drive_type, a->common_block_size,
                                    (a->flags & kEditableArrayBootConnector) != 0);
}

uint8_t __OV_IsDriveCompatibleWithArray(PCDA cda, uint16_t reference_pd, uint16_t candidate_pd) {
    // The candidate supplies the wanted values and the reference drive is tested against them. The
    // roles can be swapped because each property is a test for equality.
    return __OV_PhysicalDriveCompat(cda, reference_pd, OV_GetPhysicalDriveBasicInfo(cda, candidate_pd),
                                    OV_GetPhysicalDriveSize(cda, candidate_pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE),
                                    boot_connector(cda, candidate_pd));
}

uint16_t __OV_FindSmallestDrive(PCDA cda, uint16_t array, const uint16_t* excluded, uint16_t excluded_count,
                                const uint16_t* added, uint16_t added_count, uint64_t* size) {
    Smallest best;
    if (const editable_array* a = kv::editable_array_at(cda, array)) {
        const uint32_t count = kv::min_of<uint32_t>(a->data_drive_count, kMaxEditableArrayDrives);
        for (uint32_t i = 0; i < count; ++i)
            if (!listed(excluded, excluded_count, a->data_drives[i])) best.offer(cda, a->data_drives[i]);
        // Added drives are offered without a look at the exclusion list, so a drive on both lists
        // still counts. This gives the smallest drive of the array as it would be after the
        // change.
        for (uint32_t i = 0; added && i < added_count; ++i) best.offer(cda, added[i]);
    }
    return best.result(size);
}

uint16_t __OV_FindSmallestArrayDrive(PCDA cda, uint16_t array, uint64_t* size,
                                     uint16_t (*enumerator)(PCDA, uint16_t, uint16_t)) {
    Smallest best;
    // A walk over a list never visits more drives than the area has.
    uint32_t steps = 0;
    for (uint16_t pd = enumerator ? enumerator(cda, array, kWalkEnd) : kWalkEnd;
         pd != kWalkEnd && steps++ < kMaxPhysicalDrivesSupported; pd = enumerator(cda, array, pd))
        best.offer(cda, pd);
    return best.result(size);
}

uint32_t __OV_GetPhysicalDriveBlockAlignment(PCDA cda, uint16_t pd) {
    const PhysicalDriveRecord* r = pd < kMaxPhysicalDrivesSupported ? &cda->pd_record_list[pd] : nullptr;
    if (!r || r->logical_block_size == 0 || r->physical_block_size == 0) {
        SC_DebugLog(1, 0, "Unknown logical/physical blocksize for PD %u\n", unsigned{pd});
        return 1;
    }
    // The result is in logical blocks. For 512-byte logical and 4096-byte physical blocks the lcm
    // is 4096, so 4096 / 512 = 8; equal sizes give 1.
    return static_cast<uint32_t>(OV_lcm(r->logical_block_size, r->physical_block_size) / r->logical_block_size);
}

int __OV_CompareUInt16(const void* a, const void* b) {
    // Widening to int before subtracting keeps the sign: 0 against 65535 gives -65535 and not a
    // wrapped positive number.
    return int{*static_cast<const uint16_t*>(a)} - int{*static_cast<const uint16_t*>(b)};
}

uint8_t __OV_CheckShrinkLayout(PCDA cda, uint16_t ld, uint16_t drives, uint16_t removed, uint8_t mode) {
    // For example, 12 drives in 3 groups with 4 removed in mode 2 give 4 per group and one group
    // less, so 2 if that RAID level is valid on 8 drives.
    return layout_groups(cda, ld, drives, removed, false, mode);
}

uint8_t __OV_CheckExpandLayout(PCDA cda, uint16_t ld, uint16_t drives, uint16_t added, uint8_t mode) {
    return layout_groups(cda, ld, drives, added, true, mode);
}

uint8_t __OV_GetTransformRAIDLevel(PCDA cda, uint8_t raid, uint16_t added) {
    // The level taken when the new drive count no longer fits mirroring. A RAID 1 pair that gains
    // 2 drives becomes RAID 10, one that gains 1 becomes RAID 5, and one that gains 3 takes this
    // level.
    const uint8_t parity = OV_ControllerSupportsRAIDLevel(cda, OV_RAID_6) ? uint8_t{OV_RAID_6} : uint8_t{OV_RAID_5};
    switch (raid) {
    case OV_RAID_1:
        if (added % 2 == 0) return OV_RAID_10;
        return added == 1 ? uint8_t{OV_RAID_5} : parity;
    case OV_RAID_10:
        return added % 2 == 0 ? uint8_t{OV_RAID_10} : parity;
    case OV_RAID_1_NWAY:
    case OV_RAID_10_NWAY:
        return added % 3 == 0 ? uint8_t{OV_RAID_10_NWAY} : parity;
    default:
        return raid;
    }
}
