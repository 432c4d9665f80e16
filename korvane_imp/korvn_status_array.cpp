// Array status: the conditions of a committed array as one bit set, its
// health and the health rolled up over its logical and physical drives.
#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using namespace kv::array_status;

// Logical-drive status codes and the array bits they give.
struct CodeBits {
    uint8_t code;
    uint32_t bits;
};
// Several codes fold into one array bit, and a code without a row gives no bit.
// kLDStatusEncryptionOff has no row; logical_drive_bits tests for it and sets the offline bit
// itself.
constexpr CodeBits kLogicalDriveCodeBits[] = {
    {.code = kv::kLDStatusFailed, .bits = kArrayLogicalDriveFailed},
    {.code = kv::kLDStatusSEDQualificationFailed, .bits = kArrayLogicalDriveFailed},
    {.code = kv::kLDStatusEraseInProgress, .bits = kArrayEraseOffline},
    {.code = kv::kLDStatusRapidParityInitialization, .bits = kArrayParityInitialization},
    {.code = kv::kLDStatusParityInitializationQueued, .bits = kArrayParityInitialization},
    {.code = kv::kLDStatusRebuildQueued, .bits = kArrayRebuild},
    {.code = kv::kLDStatusRebuilding, .bits = kArrayRebuild},
    {.code = kv::kLDStatusInterimRecovery, .bits = kArrayInterimRecovery},
    {.code = kv::kLDStatusExpanding, .bits = kArrayExpansion},
    {.code = kv::kLDStatusExpansionQueued, .bits = kArrayExpansion},
    {.code = kv::kLDStatusEncrypting, .bits = kArrayEncryptionTransformation},
    {.code = kv::kLDStatusRekeying, .bits = kArrayEncryptionTransformation},
    {.code = kv::kLDStatusEncodeRequested, .bits = kArrayEncryptionTransformation},
    {.code = kv::kLDStatusRekeyRequested, .bits = kArrayEncryptionTransformation},
    {.code = kv::kLDStatusNotYetAvailable, .bits = kArrayLogicalDriveOffline},
    {.code = kv::kLDStatusEncryptedKeyMissing, .bits = kArrayLogicalDriveOffline},
    {.code = kv::kLDStatusSEDDataLocked, .bits = kArrayLogicalDriveOffline},
    {.code = kv::kLDStatusSEDLocked, .bits = kArraySEDLocked},
    {.code = kv::kLDStatusSEDQualifying, .bits = kArraySEDLocked},
};

constexpr uint8_t kLUCacheState32 = 32;
constexpr uint16_t kExtraFlagEraseOperation = 1u << 4;

// Health: failed on any of these bits, degraded on any of the others.
constexpr uint32_t kArrayHealthFailed = kArrayLogicalDriveFailed | kArrayFailed | kArrayInterimRecovery;
// Bits named in neither mask, such as kArrayRebuild, kArrayExpansion and kArraySpareFailed, appear
// in the status word but do not change the array's own health.
constexpr uint32_t kArrayHealthDegraded = kArrayDriveErasing | kArrayEraseOffline | kArrayFreeSpaceFragment |
                                          kArraySpareTooSmall | kArrayParityInitialization | kArraySEDLocked;
// Pins both masks to their numbers, so a renumbered condition bit or a changed mix stops the build
// here instead of silently shifting the health results.
static_assert(kArrayHealthFailed == 0x80006 && kArrayHealthDegraded == 0x1002F0);

// The volatile-key condition: the key on (bits 8-9 are 1) while the key state
// of bits 12-15 is not 1.
bool volatile_key_condition(uint32_t encryption) {
    return kv::ld_volatile_keys(encryption) == kv::kLDVolatileOn &&
           kv::ld_volatile_key_state(encryption) != kv::kLDVolatileKeyStateNone;
}

// The result is compared with the whole mask, not with zero, so a drive that shows only part of
// the kDriveForeignSED bits does not count.
bool foreign_sed(PCDA cda, uint32_t pd) {
    return (OV_GetPhysicalDriveEncryptionInfo(cda, pd) & kv::kDriveForeignSED) == kv::kDriveForeignSED;
}

// The array record, when the array number, IDENTIFY_CONTROLLER and the array
// configuration are good.
const ArrayRecord* array_record(PCDA cda, uint16_t array) {
    // The order matters: the handle is checked before it is used, the number before it indexes the
    // list, and both requests must succeed before the record is read. The pointer returned leads
    // into the CDA, so the caller does not own it.
    if (!kv::cda_ok(cda) || array >= kMaxArraysSupported || !OV_RequestIdentifyControllerBuffer(cda) ||
        !OV_RequestArrayConfigurationInformation(cda))
        return nullptr;
    return &cda->array_record_list[array];
}

// The logical drives of the array in list order.
uint32_t logical_drive_bits(PCDA cda, const ArrayRecord& a) {
    uint32_t word = 0;
    uint64_t previous_end = 0;
    // The count comes from the controller's data, so it is capped before it indexes the record's
    // lists.
    const uint32_t count = kv::min_of<uint32_t>(a.logical_drive_count, kMaxLogicalDrivesSupported);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t ld = a.logical_drives[i];
        const uint64_t offset = a.data_offsets[i];
        // The first drive is measured from block 0, each later one from the end of the drive
        // before it. With an alignment of 256 and a previous end of 1000, an offset of 1024 leaves
        // a gap of 24 and sets nothing, while 2000 leaves 1000 and sets the bit. An offset below
        // the previous end also sets it, and is tested first so that the unsigned subtraction
        // cannot wrap. List order therefore has to follow the order on the drives.
        if (offset < previous_end || offset - previous_end > a.alignment) word |= kArrayFreeSpaceFragment;
        const uint32_t code = kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
        word |= __OV_ConvertLogicalDriveStatusToArrayStatus(code);
        const uint32_t encryption = OV_GetLogicalDriveEncryptionInfo(cda, ld);
        // Encryption being off takes precedence: such a drive makes the array show offline and its
        // volatile key is not looked at.
        if (code == kv::kLDStatusEncryptionOff)
            word |= kArrayLogicalDriveOffline;
        else if (volatile_key_condition(encryption))
            word |= kArrayVolatileKey;
        if (encryption & kv::kLDSEDRekeyOrUnlock) word |= kArrayEncryptionBit17;
        if ((OV_GetLogicalDriveLUCacheStatusInfo(cda, ld) & 0xFF) == kLUCacheState32) word |= kArrayLUCacheState32;
        previous_end = offset + a.blocks_per_drive[i];
    }
    return word;
}

}  // namespace

uint32_t __OV_ConvertLogicalDriveStatusToArrayStatus(uint32_t code) {
    for (const CodeBits& row : kLogicalDriveCodeBits)
        if (row.code == code) return row.bits;
    return 0;
}

// The smallest usable size among the data drives and the failed drives that are not spares. With
// data drives of 1000 and 900 blocks and a failed spare of 500, the result is 900. Drives that
// cannot be identified are left out, and 0 comes back when none could be read.
uint64_t __OV_GetArrayCommonDriveSizeBlocks(PCDA cda, uint16_t array) {
    const ArrayRecord* a = array_record(cda, array);
    if (!a) return 0;
    // A drive without usable blocks makes the size 0, whatever its number.
    bool any = false;
    uint64_t smallest = 0;
    const uint32_t limit = kv::drive_limit(cda);
    for (uint32_t pd = 0; pd < limit; ++pd) {
        const bool data = kv::drive_bit(a->data_drive_bitmap, pd);
        const bool failed = kv::drive_bit(a->failed_drive_bitmap, pd) && !kv::drive_bit(a->spare_drive_bitmap, pd);
        if (!(data || failed) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, static_cast<uint16_t>(pd))) continue;
        const uint64_t blocks = cda->pd_record_list[pd].usable_blocks;
        // `any` marks the first drive, because 0 is a real size here. Sizes 0 and then 1000 give
        // 0; if 0 meant "nothing yet", the 1000 would replace it.
        if (!any || blocks < smallest) smallest = blocks;
        any = true;
    }
    return smallest;
}

extern "C" {

KV_API uint32_t OV_GetArrayStatusInfo(PCDA cda, uint16_t array) {
    const ArrayRecord* a = array_record(cda, array);
    if (!a) return 0;
    uint32_t word = logical_drive_bits(cda, *a);

    // When the common size is 0, no spare can be smaller, so the too-small bit stays clear.
    const uint64_t common = __OV_GetArrayCommonDriveSizeBlocks(cda, array);
    const uint32_t limit = kv::drive_limit(cda);
    for (uint32_t pd = 0; pd < limit; ++pd) {
        const uint16_t n = static_cast<uint16_t>(pd);
        const bool data = kv::drive_bit(a->data_drive_bitmap, pd), spare = kv::drive_bit(a->spare_drive_bitmap, pd);
        // Erasing is tested before failure, so a data drive that is erasing and also in the failed
        // map sets only the erasing bit. A drive in the failed map counts against the spares if it
        // is a spare, otherwise against the array.
        if (data && OV_RequestIdentifyPhysicalDriveBuffer(cda, n) &&
            (cda->pd_record_list[pd].identify_physical_drive_buffer.wExtraDeviceFlags & kExtraFlagEraseOperation))
            word |= kArrayDriveErasing;
        else if (kv::drive_bit(a->failed_drive_bitmap, pd))
            word |= spare ? kArraySpareFailed : kArrayFailed;
        // The identify request has to succeed first, since it is what stands behind the
        // usable_blocks value compared here.
        if (spare && OV_RequestIdentifyPhysicalDriveBuffer(cda, n) && cda->pd_record_list[pd].usable_blocks < common)
            word |= kArraySpareTooSmall;
        if ((data || spare) && foreign_sed(cda, pd)) word |= kArrayForeignSED;
    }

    // Missing drives set the same bit as a failed data drive, so one missing drive is enough to
    // make the array's health 2.
    if (a->missing_drive_count != 0) word |= kArrayFailed;
    for (uint8_t byte : a->active_spare_bitmap)
        if (byte) word |= kArrayActiveSpareInUse;
    if (a->block_size != 512 && a->block_size != 4096) word |= kArrayOddBlockSize;
    // A readable array without any condition gives kArrayNothing, whereas one that could not be
    // read has already returned 0 above.
    return word == 0 ? kArrayNothing : word;
}

KV_API uint32_t OV_GetArrayHealth(PCDA cda, uint16_t array) {
    const uint32_t word = OV_GetArrayStatusInfo(cda, array);
    // The failed mask is tested first, so an array with both a failed and a degraded condition
    // gives 2. An orphan backup array is at least 1 even when its word shows nothing.
    if (word & kArrayHealthFailed) return 2;
    if ((word & kArrayHealthDegraded) || OV_GetArrayType(cda, array) == OV_ARRAY_TYPE_ORPHAN_BACKUP) return 1;
    return 0;
}

KV_API uint32_t OV_GetArrayHealthRollup(PCDA cda, uint16_t array) {
    if (!kv::cda_ok(cda)) return 0;
    // The highest value wins: an array at 0 with a logical drive at 1 and a spare at 2 gives 2.
    uint32_t worst = OV_GetArrayHealth(cda, array);
    auto take = [&](uint32_t health) {
        if (health > worst) worst = health;
    };
    // kWalkEnd serves twice: passed in, it asks for the first member, and returned, it says there
    // are no more. Each call takes the member returned before it, so the walk keeps no other
    // position.
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, array, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateArrayLogicalDrives(cda, array, ld))
        take(OV_GetLogicalDriveHealth(cda, ld));
    for (uint16_t pd = OV_EnumerateArrayDataDrives(cda, array, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateArrayDataDrives(cda, array, pd))
        take(OV_GetPhysicalDriveHealth(cda, pd));
    for (uint16_t pd = OV_EnumerateArraySpareDrives(cda, array, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateArraySpareDrives(cda, array, pd))
        take(OV_GetPhysicalDriveHealth(cda, pd));
    return worst;
}

}  // extern "C"

// ---- Arrays of the editable configuration: the same conditions over the
// copy's lists, with the committed array of the same number for what only
// the controller knows.

namespace {

bool in_list(const uint16_t* list, uint32_t count, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == value) return true;
    return false;
}

struct EditableLists {
    uint32_t data, spares, lds;
};
// Each count is capped at the size of its list, so loops over these counts stay inside the arrays
// even when a stored count is larger.
EditableLists counts_of(const editable_array& a) {
    return {kv::min_of<uint32_t>(a.data_drive_count, kMaxEditableArrayDrives),
            kv::min_of<uint32_t>(a.spare_drive_count, kMaxEditableArrayDrives),
            kv::min_of<uint32_t>(a.logical_drive_count, kMaxEditableArrayLogicalDrives)};
}

// What the array's logical drives show, for an array that existed before editing.
uint32_t editable_logical_drive_bits(PCDA cda, const EDITABLE_CONFIGURATION& e, const editable_array& a,
                                     const ArrayRecord& committed) {
    uint32_t word = 0;
    uint64_t previous_end = 0;
    for (uint32_t i = 0; i < counts_of(a).lds; ++i) {
        const uint16_t ld = a.logical_drives[i];
        const editable_ld* l = kv::editable_ld_at(cda, ld);
        // An entry without an editable record adds no bits, and previous_end stays at the end of
        // the drive before it.
        if (!l) continue;
        // A drive created during editing has no state on the controller yet. It gets an OK status
        // and zero encryption and cache words, so only its editable flags and its placement can
        // add bits.
        const bool existing = !(l->flags & kEditableLDNewDrive);
        const uint32_t code = existing ? kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld)) : kv::kLDStatusOK;
        const uint32_t encryption = existing ? OV_GetLogicalDriveEncryptionInfo(cda, ld) : 0;
        const uint32_t cache = existing ? OV_GetLogicalDriveLUCacheStatusInfo(cda, ld) & 0xFF : 0;
        word |= __OV_ConvertLogicalDriveStatusToArrayStatus(code);
        // Encryption counts as off when the edited configuration does not enable it or when the
        // drive's own word has kLDEncryptionBit1. This matters only for drives flagged as
        // encrypted.
        const bool encryption_off = !(e.flags & kConfigEncryptionEnabled) || (encryption & kv::kLDEncryptionBit1);
        if ((l->flags & kEditableLDEncrypted) && encryption_off)
            word |= kArrayLogicalDriveOffline;
        else if ((l->flags & kEditableLDVolatileKey) &&
                 ((l->flags & kEditableLDVolatileKeysChanged) || volatile_key_condition(encryption)))
            word |= kArrayVolatileKey;
        if (encryption & kv::kLDSEDRekeyOrUnlock) word |= kArrayEncryptionBit17;
        if (cache == kLUCacheState32) word |= kArrayLUCacheState32;
        const uint64_t offset = l->physical_drive_offset_block;
        // Offsets and lengths come from the edited copy, but the allowed gap is the alignment of
        // the committed array.
        if (offset < previous_end || offset - previous_end > committed.alignment) word |= kArrayFreeSpaceFragment;
        previous_end = offset + l->physical_drive_blocks_per_drive;
    }
    return word;
}

// What the array's drives show, against the committed array's maps.
uint32_t editable_drive_bits(PCDA cda, const editable_array& a, const ArrayRecord& committed) {
    uint32_t word = 0;
    const EditableLists n = counts_of(a);
    const uint32_t limit = kv::drive_limit(cda);
    for (uint32_t pd = 0; pd < limit; ++pd) {
        const uint16_t d = static_cast<uint16_t>(pd);
        // Roles come from the edited lists, while failure comes from the committed map. A failed
        // drive that editing has taken out of both lists therefore adds no failure bit.
        const bool data = in_list(a.data_drives, n.data, pd), spare = in_list(a.spare_drives, n.spares, pd);
        if (data && OV_RequestIdentifyPhysicalDriveBuffer(cda, d) &&
            (cda->pd_record_list[pd].identify_physical_drive_buffer.wExtraDeviceFlags & kExtraFlagEraseOperation))
            word |= kArrayDriveErasing;
        else if (kv::drive_bit(committed.failed_drive_bitmap, pd))
            word |= spare ? uint32_t{kArraySpareFailed} : data ? uint32_t{kArrayFailed} : 0u;
        if (spare && cda->pd_record_list[pd].usable_blocks < a.common_drive_size_blocks) word |= kArraySpareTooSmall;
        // Here the committed maps decide, not the edited lists: a foreign drive removed in the
        // copy still sets the bit, and one only just added does not.
        if ((kv::drive_bit(committed.data_drive_bitmap, pd) || kv::drive_bit(committed.spare_drive_bitmap, pd)) &&
            foreign_sed(cda, pd))
            word |= kArrayForeignSED;
    }
    if (committed.missing_drive_count != 0) word |= kArrayFailed;
    for (uint8_t byte : committed.active_spare_bitmap)
        if (byte) word |= kArrayActiveSpareInUse;
    return word;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetEditableArrayStatusInfo(PCDA cda, uint16_t array) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a || !OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda)) return 0;
    uint32_t word = 0;
    const uint16_t n = kv::committed_array(cda, array);
    // A new array has no committed record to compare with, and the bound keeps an array without a
    // valid committed number from indexing the list. Either way the checks below still run on the
    // edited copy alone.
    if (!(a->flags & kEditableArrayNew) && n < kMaxArraysSupported) {
        const ArrayRecord& committed = cda->array_record_list[n];
        word |= editable_logical_drive_bits(cda, *cda->editable_configuration, *a, committed);
        word |= editable_drive_bits(cda, *a, committed);
    }
    // This pass covers new arrays too. One logical drive without kEditableLDLocked is enough to
    // mark the layout as not final.
    for (uint32_t i = 0; i < counts_of(*a).lds; ++i) {
        const editable_ld* l = kv::editable_ld_at(cda, a->logical_drives[i]);
        if (!l) continue;
        if (l->flags & kEditableLDTransformation) word |= kArrayTransformationQueued;
        if (!(l->flags & kEditableLDLocked)) word |= kArrayLayoutNotFinal;
    }
    // The block size is judged only once the array has a data drive, so an empty array does not
    // report an odd one.
    if (a->data_drive_count != 0 && a->common_block_size != 512 && a->common_block_size != 4096)
        word |= kArrayOddBlockSize;
    return word == 0 ? kArrayNothing : word;
}

KV_API uint32_t _OV_EditableArrayHasFailedSEDLogicalDrive(PCDA cda, uint16_t array) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a || (a->flags & kEditableArrayNew)) return 0;
    for (uint32_t i = 0; i < counts_of(*a).lds; ++i) {
        const editable_ld* l = kv::editable_ld_at(cda, a->logical_drives[i]);
        // Drives created during editing are passed over, because the status asked for by this
        // number describes a drive on the controller.
        if (l && !(l->flags & kEditableLDNewDrive) &&
            kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, a->logical_drives[i])) ==
                kv::kLDStatusSEDQualificationFailed)
            return 1;
    }
    return 0;
}

KV_API uint32_t _OV_EditableArrayHasLockedSEDPhysicalDrive(PCDA cda, uint16_t array) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return 0;
    // Only data drives are looked at, so a locked spare does not count. New arrays are included,
    // since a physical drive's lock does not depend on the array being committed.
    for (uint32_t i = 0; i < counts_of(*a).data; ++i)
        if (OV_GetPhysicalDriveEncryptionInfo(cda, a->data_drives[i]) & kv::kDriveLocked) return 1;
    return 0;
}

}  // extern "C"
