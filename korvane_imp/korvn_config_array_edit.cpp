// Array changes of the working copy: creation and deletion, spares, the
// drives an array may take, a logical drive leaving an array's list, IO bypass
// and data-drive changes. Each change is a check and an act; the act runs the
// check again and changes nothing unless it allows.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_config.h"
#include "korvn_config_commit.h"
#include "korvn_config_geometry.h"
#include "korvn_records_internal.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using EC = EDITABLE_CONFIGURATION;
using kv::kWalkEnd;

// Checks answer with a code, and 1 is the answer that allows. Refusals such as 3 or 17 are nonzero
// too, so a caller must compare with kAllowed and not test for truth.
constexpr uint32_t kAllowed = 1;
// Both marks share the value 0xFFFF but live in different fields. kNoArray is what a refused or
// failed creation returns, and what a new array holds as its controller number. kNoPartner stands
// in lu_cache_ld_number for a logical drive without a partner, so it must be tested before that
// field is used as an index.
constexpr uint16_t kNoArray = 0xFFFF, kNoPartner = 0xFFFF;

using kv::kPDBasicSolidState, kv::kPDBasicBootConnector;
using kv::kPDStatusUnusable, kv::kPDStatusPredictiveFailure;
using kv::kSEDTypeNone, kv::kSEDTypeOpal, kv::kSEDTypeEnterprise;

// How a drive that does not fit an array reads in one check family's codes:
// the compatibility bits, then the SED type check (1 differs, 2 unusable).
struct FitCodes {
    // Each check family has its own numbering, so one mapping serves the spare, add and swap
    // checks through three tables of this type. For example, a block size mismatch is 7 for a
    // spare, 11 for an added data drive and 8 for a swapped one.
    uint32_t block_size, drive_type, boot_connector, sed_type_differs, sed_unusable;
};
constexpr uint32_t compat_code(uint8_t compat, const FitCodes& c) {
    return kv::compat_refusal(compat, c.block_size, c.drive_type, c.boot_connector);
}
// Any answer other than the two refusals gives 0, which a `.gives` row uses to say that it has no
// objection, so that the rows after it are still asked.
constexpr uint32_t sed_type_code(uint32_t answer, const FitCodes& c) {
    return answer == kv::kSEDCheckTypeDiffers ? c.sed_type_differs
           : answer == kv::kSEDCheckUnusable  ? c.sed_unusable
                                              : 0;
}
using namespace kv::array_status;

// The stored count is limited to the size of the list before it bounds a loop. The spare and
// logical drive counts below get the same treatment, so a count larger than its list cannot lead a
// walk past the end.
uint32_t data_count(const editable_array& a) {
    return kv::min_of<uint32_t>(a.data_drive_count, kMaxEditableArrayDrives);
}
uint32_t spare_count(const editable_array& a) {
    return kv::min_of<uint32_t>(a.spare_drive_count, kMaxEditableArrayDrives);
}
uint32_t ld_count(const editable_array& a) {
    return kv::min_of<uint32_t>(a.logical_drive_count, kMaxEditableArrayLogicalDrives);
}
// A plain search over the first `count` entries. With a count of 0 the list is not read at all, so
// a null list with 0 means that nothing is listed; remove_data relies on this when it calls
// remaining_alignment.
bool listed(const uint16_t* list, uint32_t count, uint16_t pd) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == pd) return true;
    return false;
}

// The drive's usage in the copy; 0 for a number beyond the entries.
uint8_t usage_of(const EC& e, uint16_t pd) {
    return pd < kMaxEditablePhysicalDrives ? e.editable_pd_list[pd].usage : 0;
}
// The usage is kept per drive and not per array. A number beyond the entries is ignored, which
// matches usage_of and spares the callers a range test of their own.
void set_usage(EC& e, uint16_t pd, uint8_t usage) {
    if (pd < kMaxEditablePhysicalDrives) e.editable_pd_list[pd].usage = usage;
}

// The identify data is requested on each call, and null tells that the request failed. The two
// limits below turn that null into 0, and a limit of 0 refuses: no_room finds every count at or
// above it, and the drives-per-unit rows find the array full.
const IDENTIFY_CONTROLLER* identify(PCDA cda) {
    return OV_RequestIdentifyControllerBuffer(cda) ? &cda->identify_controller_buffer : nullptr;
}
uint32_t max_logical_drives(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = identify(cda);
    return id ? id->wMaximumLogicalDevicesSupported : 0;
}
uint32_t max_drives_per_unit(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = identify(cda);
    return id ? id->wMaximumPhysicalDrivesPerLogicalUnit : 0;
}

// Calls f(ld, record) for each logical drive of the array that has a record,
// in list order, until f returns true.
template <class F>
bool any_ld(PCDA cda, const editable_array& a, F f) {
    // List entries without a record are passed over, so the callback gets a record it may use
    // without a null test. The result tells whether a callback stopped the walk. Callers that must
    // visit all records return false throughout, and checks return true to stop at the first
    // refusal.
    for (uint32_t i = 0; i < ld_count(a); ++i)
        if (editable_ld* l = kv::editable_ld_at(cda, a.logical_drives[i]); l && f(a.logical_drives[i], *l)) return true;
    return false;
}

// The type is not stored in the array but read back from the usage of its spares. The first spare
// with a known spare usage decides, and an active spare counts as dedicated. For this reason the
// usage and the spare list must be changed together, and a drive's usage must be set before the
// type is asked for again.
uint8_t spare_type(const EC& e, const editable_array& a) {
    for (uint32_t i = 0; i < spare_count(a); ++i) {
        const uint8_t usage = usage_of(e, a.spare_drives[i]);
        if (usage == kv::kUsageAutoReplaceSpare) return OV_SPARE_AUTO_REPLACE;
        if (usage == kv::kUsageDedicatedSpare || usage == kv::kUsageActiveSpare) return OV_SPARE_DEDICATED;
    }
    return OV_SPARE_NONE;
}

// A drive leaving an array becomes unassigned, unless another array still
// holds it as a spare (a dedicated spare may serve several arrays).
void release_drive(EC& e, const editable_array& from, uint16_t pd) {
    const uint32_t count = kv::min_of<uint32_t>(e.editable_array_count, kMaxEditableArrays);
    // The leaving array is left out by its address, so it does not matter whether its own list
    // still names the drive. If drive 8 is a spare of arrays 0 and 2, deleting array 0 finds it in
    // array 2 and keeps its usage; deleting array 2 afterwards finds no other holder and makes it
    // unassigned.
    for (uint32_t i = 0; i < count; ++i)
        if (const editable_array* other = e.editable_array_list[i];
            other && other != &from && listed(other->spare_drives, spare_count(*other), pd))
            return;
    set_usage(e, pd, kv::kUsageAvailable);
}

// The array is const here but its logical drives are not: their records are reached through cda,
// and each gets the flag. The callback returns false so that the walk runs through the whole list.
void mark_lds(PCDA cda, const editable_array& a, uint64_t flag) {
    any_ld(cda, a, [&](uint16_t, editable_ld& l) {
        l.flags |= flag;
        return false;
    });
}

// ---- Creation.

bool free_drive(PCDA cda, bool (*fits)(PCDA, uint16_t)) {
    for (uint16_t pd = OV_EnumerateEditablePhysicalDrives(cda, kWalkEnd); pd != kWalkEnd;
         pd = OV_EnumerateEditablePhysicalDrives(cda, pd))
        if (OV_GetEditablePhysicalDriveUsageInfo(cda, pd) == kv::kUsageAvailable && fits(cda, pd)) return true;
    return false;
}
bool any_drive(PCDA, uint16_t) { return true; }
// A drive for the LU cache array must be solid state, must not be on a boot connector and must
// have 512-byte logical blocks. The add-data rows ask the same of each drive put into such an
// array, so the two places must be kept in step.
bool cache_drive(PCDA cda, uint16_t pd) {
    const uint32_t basic = OV_GetPhysicalDriveBasicInfo(cda, pd);
    return (basic & kPDBasicSolidState) && !(basic & kPDBasicBootConnector) &&
           OV_GetPhysicalDriveSize(cda, pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE) == 512;
}

// The slot after the last array is the new array's; refused when the LD limit
// is reached or every slot is taken.
bool no_room(PCDA cda, const EC& e) {
    // The new array's number is the array count, so the array list must stay without gaps;
    // delete_array closes the gap it makes. Both conditions share one answer. When the controller
    // cannot be identified the limit is 0, and the test `count >= 0` refuses the creation.
    return e.editable_ld_count >= max_logical_drives(cda) || e.editable_array_count >= kMaxEditableArrays;
}

// The copy is tested first because no_room reads it. An unassigned drive is demanded although
// create takes none: the array starts empty and gets its drives through the add-data change.
uint32_t can_create(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return OV_CHECK_NO_COPY;
    if (kv::controller_locked(cda)) return OV_CREATE_ARRAY_LOCKED;
    if (no_room(cda, *e)) return OV_CREATE_ARRAY_LD_LIMIT;
    if (!free_drive(cda, any_drive)) return OV_CREATE_ARRAY_NO_AVAILABLE_DRIVE;
    return kAllowed;
}

// The limits come packed in one word, and the low byte is the lowest share. Both the LU cache
// check and its act take the value from here, so the share that was tested is the share that is
// set.
uint32_t read_cache_minimum(PCDA cda) { return OV_GetEditableControllerReadCachePercentLimits(cda) & 0xFF; }

// Refusals of the LU cache array creation.
enum LUCacheArrayCode : uint32_t {
    kLUCacheNoCopy = OV_CHECK_NO_COPY,
    kLUCacheLDLimit = OV_CREATE_ARRAY_LD_LIMIT,  // also every slot taken
    kLUCacheNoDrive = OV_CREATE_ARRAY_NO_AVAILABLE_DRIVE,
    kLUCacheArrayExists = 5,
    kLUCacheCacheSettings = 7,  // the read cache share, the cache or its backup power
    kLUCacheArrayTransforming = 8,
    kLUCacheLocked = 9,
    kLUCacheNoBackupPower = 10,
};

uint32_t can_create_lu_cache(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return kLUCacheNoCopy;
    if (kv::controller_locked(cda)) return kLUCacheLocked;
    if (no_room(cda, *e)) return kLUCacheLDLimit;
    // One LU cache array per working copy: any array with the flag refuses a second.
    // editable_array_at is used without a null test because the number comes straight from the
    // enumeration.
    for (uint16_t a = OV_EnumerateEditableArrays(cda, kWalkEnd); a != kWalkEnd; a = OV_EnumerateEditableArrays(cda, a))
        if (kv::editable_array_at(cda, a)->flags & kEditableArrayLUCache) return kLUCacheArrayExists;
    if (!free_drive(cda, cache_drive)) return kLUCacheNoDrive;
    const uint32_t backup = OV_GetControllerBackupPowerSourceStatus(cda);
    const bool cache_bad = kv::cache_unusable(cda);
    // A missing power source has its own answer only while the cache is otherwise usable. With no
    // source and an unusable cache this line lets the check go on, and the later test answers 7
    // instead of 10, unless the share test has answered 7 before it.
    if (backup == kv::kBackupPowerNone && !cache_bad) return kLUCacheNoBackupPower;
    const uint32_t minimum = read_cache_minimum(cda);
    // The read cache share must be at its minimum, or able to go there, because the creation sets
    // it to that value. A share that already equals the minimum passes without asking whether it
    // can change.
    if (OV_GetEditableControllerReadCachePercent(cda) != minimum &&
        OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(cda, minimum) != kAllowed)
        return kLUCacheCacheSettings;
    // Being present is not enough for the power source: any state other than charged refuses here,
    // with the same code as an unusable cache.
    if (cache_bad || backup != kv::kBackupPowerCharged) return kLUCacheCacheSettings;
    // The whole controller must be quiet. An expansion, an encryption transformation or a queued
    // transformation on any array refuses, not just one on the array to be made.
    for (uint16_t a = OV_EnumerateEditableArrays(cda, kWalkEnd); a != kWalkEnd; a = OV_EnumerateEditableArrays(cda, a))
        if (OV_GetEditableArrayStatusInfo(cda, a) &
            (kArrayExpansion | kArrayEncryptionTransformation | kArrayTransformationQueued))
            return kLUCacheArrayTransforming;
    return kAllowed;
}

uint16_t create(PCDA cda, uint16_t flags) {
    EC& e = *kv::editable(cda);
    // The count is both the new array's number and its slot. With three arrays in slots 0 to 2 the
    // new one goes to slot 3 and the count becomes 4. An occupied slot gives kNoArray and leaves
    // the copy untouched, so a record already there is not overwritten and lost.
    const uint16_t number = e.editable_array_count;
    if (e.editable_array_list[number]) return kNoArray;
    // The record is released from its owning pointer because the copy's list holds it from here
    // on; delete_array frees it with KV_FREE. Zeroed memory gives empty lists and counts of 0, so
    // just the flags and the two numbers need values.
    editable_array* a = kv::make_zeroed<editable_array>().release();
    if (!a) return kNoArray;
    a->flags = flags;
    a->editable_array_number = number;
    // The array has no counterpart on the controller yet, which the mark records; its number in
    // the copy is a separate field and can change when a lower array is deleted.
    a->controller_array_number = kNoArray;
    e.editable_array_list[number] = a;
    ++e.editable_array_count;
    return number;
}

// ---- Deletion.

uint32_t lu_cache_walk(PCDA cda, const editable_array& a) {
    // The first logical drive that objects decides, in list order. Each refusal sets the code and
    // returns true through the comma expression, which ends any_ld. An array without logical
    // drives keeps kAllowed.
    uint32_t code = kAllowed;
    any_ld(cda, a, [&](uint16_t n, const editable_ld& l) {
        if (l.flags & kEditableLDNewDrive) return (code = OV_DELETE_ARRAY_NEW_LD), true;
        // Just a cache logical drive whose data partner still has a record needs its state
        // examined. Without a living partner there is nothing to flush to, so the walk goes on
        // with the next one.
        if (!(l.flags & kEditableLDLUCache) || !kv::editable_ld_at(cda, l.lu_cache_ld_number)) return false;
        const uint32_t state = OV_GetLogicalDriveLUCacheStatusInfo(cda, n) & 0xFF;
        // The info is read only for a cache that may hold lines, as it always was.
        if (!(state & kv::kLUCacheStateFlushed) && kv::lu_cache_unflushed(state, OV_GetLogicalDriveLUCacheInfo(cda, n)))
            return (code = OV_DELETE_ARRAY_LU_CACHE_NOT_FLUSHED), true;
        // A cache that passed the flush test can still be busy, and this answer comes second: for
        // a cache that is both unflushed and busy the caller hears about the unflushed lines.
        if (kv::lu_cache_busy(state)) return (code = OV_DELETE_ARRAY_LU_CACHE_BUSY), true;
        return false;
    });
    return code;
}

uint32_t can_delete(PCDA cda, uint16_t array) {
    const EC* e = kv::editable(cda);
    if (!e) return OV_CHECK_NO_COPY;
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return OV_DELETE_ARRAY_NO_SUCH_ARRAY;
    // The walk's answer is computed first but is not always the one given. For an array that is
    // neither new nor an LU cache array, a locked drive or a missing master key replaces it, even
    // when the walk refused too.
    const uint32_t walk = lu_cache_walk(cda, *a);
    if (a->flags & (kEditableArrayNew | kEditableArrayLUCache)) return walk;
    // An array without SED encryption is tested for locked drives, an encrypted one for a
    // controller that waits on its master key. If neither applies the walk decides.
    if (!(a->flags & kEditableArraySEDEncrypted))
        return _OV_EditableArrayHasLockedSEDPhysicalDrive(cda, array) ? uint32_t{OV_DELETE_ARRAY_LOCKED_SED} : walk;
    return (e->controller_sed_encryption_status & kv::msed::kWaitingOnMasterKey) ? uint32_t{OV_DELETE_ARRAY_SED_STATE}
                                                                                 : walk;
}

// The LU cache partner of a logical drive about to go lets go of it.
void release_partner(PCDA cda, uint16_t n, const editable_ld& l) {
    // Called before the record is freed, since both directions of the link are read from it.
    // Clearing the partner's link also covers a pair within one array: when the second of the two
    // is deleted its link is already kNoPartner, and nothing looks for the freed record.
    const uint16_t p = l.lu_cache_ld_number;
    if (p == kNoPartner) return;
    editable_ld* partner = kv::editable_ld_at(cda, p);
    // The two directions differ. When the cache goes, the data drive also loses its cache policy;
    // when the data drive goes, the cache drive stays and is flagged as changed. A partner without
    // a record is logged, and the deletion goes on.
    if (l.flags & kEditableLDLUCache) {
        if (!partner) return SC_DebugLog(1, 0, "Failed to find data ld %u of lu cache ld %u\n", p, n);
        partner->lu_cache_ld_number = kNoPartner;
        partner->lu_cache_policy = 0;
    } else {
        if (!partner) return SC_DebugLog(1, 0, "Failed to find cache ld %u of lu data ld %u\n", p, n);
        partner->lu_cache_ld_number = kNoPartner;
        partner->flags |= kEditableLDLUCacheChanged;
    }
}

void delete_array(PCDA cda, EC& e, uint16_t array) {
    editable_array* a = e.editable_array_list[array];
    // The walk goes backward and shortens the list at each step, so the list does not name a drive
    // whose record is already freed. With three entries the count becomes 2, 1 and then 0.
    for (uint32_t i = ld_count(*a); i-- > 0;) {
        const uint16_t n = a->logical_drives[i];
        if (editable_ld* l = kv::editable_ld_at(cda, n)) {
            // Just logical drives that are not new are noted as deleted, since a new one exists in
            // the copy alone. The note is dropped when the list is full, but the record is freed
            // in either case.
            if (!(l->flags & kEditableLDNewDrive) && e.deleted_ld_count < kMaxDeletedLogicalDrives)
                e.deleted_logical_drives[e.deleted_ld_count++] = n;
            release_partner(cda, n, *l);
            KV_FREE(l);
            e.editable_ld_list[n] = nullptr;
            if (e.editable_ld_count) --e.editable_ld_count;
        }
        a->logical_drive_count = static_cast<uint16_t>(i);
    }
    // Data drives are freed outright, because a data drive belongs to one array. Spares go through
    // release_drive, because another array may still hold them.
    for (uint32_t i = 0; i < data_count(*a); ++i) set_usage(e, a->data_drives[i], kv::kUsageAvailable);
    for (uint32_t i = 0; i < spare_count(*a); ++i) release_drive(e, *a, a->spare_drives[i]);
    // Arrays above the deleted one move down by one, and the logical drives must follow. If array
    // 1 of 0 to 3 goes, a logical drive of array 3 now says 2. Records without the placed flag are
    // left alone. This walk covers the whole list, as the drives concerned belong to other arrays.
    for (editable_ld* l : e.editable_ld_list)
        if (l && (l->flags & kEditableLDPlaced) && l->editable_array_number > array) --l->editable_array_number;
    KV_FREE(a);
    e.editable_array_list[array] = nullptr;
    const uint32_t count = kv::min_of<uint32_t>(e.editable_array_count, kMaxEditableArrays);
    if (array >= count) return;
    // The later arrays close the gap: with four arrays and number 1 deleted, slot 2 goes to 1 and
    // slot 3 to 2, each with its new number. The last slot must then be cleared, or it would still
    // point to an array that slot 2 holds too, and create would find its slot taken.
    for (uint32_t i = array; i + 1 < count; ++i) {
        e.editable_array_list[i] = e.editable_array_list[i + 1];
        if (e.editable_array_list[i]) e.editable_array_list[i]->editable_array_number = static_cast<uint16_t>(i);
    }
    e.editable_array_list[count - 1] = nullptr;
    e.editable_array_count = static_cast<uint16_t>(count - 1);
}

// ---- Spares.

bool raid0(PCDA cda, uint16_t ld) { return OV_GetEditableLogicalDriveRAIDInfo(cda, ld) == OV_RAID_0; }

// Refusals of the add-spare check.
enum AddSpareCode : uint32_t {
    kSpareNoCopy = OV_CHECK_NO_COPY,
    kSpareNotAvailable = 3,  // an auto-replace spare takes an unassigned drive only
    kSpareUnusable = 4,
    kSpareNoDataDrive = 5,
    kSpareDriveType = 6,
    kSpareBlockSize = 7,
    kSpareTooSmall = 8,
    kSpareTooMany = 9,
    kSpareNoType = 10,
    kSpareTypeUnknown = 11,
    kSpareOnlyRAID0 = 12,
    kSpareAutoReplaceBesideRAID0 = 13,
    kSpareOtherType = 14,
    kSpareArrayBusy = 15,
    kSpareFailedSpare = 16,
    kSpareInUse = 17,  // a dedicated spare may be another array's dedicated spare too
    kSpareAlreadyASpare = 18,
    kSpareNoAutoReplace = 20,
    kSpareSplitMirrorOrLUCache = 21,
    kSpareBootConnector = 22,
    kSparePredictiveFailure = 23,
    kSpareLocked = 24,
    kSpareSEDTypeDiffers = 25,
    kSpareSEDUnusable = 26,
    kSpareAdapterPassword = 27,
    kSpareMasterKey = 28,
    kSpareSharedEncryption = 29,
    kSpareKeysPending = 30,
    kSpareNoArray = 31,
};

// What the add-spare check's rows look at; the check fills in each group's
// facts, in the order it reads them, before that group's rows.
struct SpareAsk {
    // The first five members are set when the check starts and the rest group by group. A row must
    // therefore not read a fact that is filled in after its own group: in kSpareArrayRules, for
    // example, `t` is still 0.
    PCDA cda;
    uint16_t array;
    uint16_t pd;
    const EC* e;
    const editable_array* a;
    uint32_t status = 0;
    uint8_t current = 0;  // the array's spare type
    uint32_t t = 0;       // the type asked for, or the array's
    bool sam = false;
    uint32_t w = 0;  // the drive's status word
    uint8_t usage = 0;
    uint64_t sed() const { return e->controller_sed_encryption_status; }
    // The key-related rows apply just when the controller manages SEDs and the array holds Opal or
    // Enterprise drives. For any other array the key states do not matter to a new spare.
    bool managed_sed_array() const {
        return (sed() & kv::msed::kEnabled) && (a->common_sed_type & (kSEDTypeOpal | kSEDTypeEnterprise));
    }
};
// The rows are asked from top to bottom and the first that holds gives the code, so their order is
// part of the result. These two must come before all others, because the later groups read through
// `e` and `a` without a test.
const kv::Rule<SpareAsk> kSpareSlotRules[] = {
    {.holds = [](const SpareAsk& q) { return !q.e; }, .code = kSpareNoCopy},
    {.holds = [](const SpareAsk& q) { return !q.a; }, .code = kSpareNoArray},
};
// These rows concern the array alone and do not look at the drive offered. Their answer is held
// back until the spares were looked at, because a failed spare goes before them.
const kv::Rule<SpareAsk> kSpareArrayRules[] = {
    {.holds = [](const SpareAsk& q) { return kv::controller_locked(q.cda); }, .code = kSpareLocked},
    {.holds = [](const SpareAsk& q) { return q.a->data_drive_count == 0; }, .code = kSpareNoDataDrive},
    {.holds =
         [](const SpareAsk& q) {
             // A failed or too small spare does not count as busy, even together with other status
             // bits, because changing the spares is how it is dealt with. can_remove_spare makes
             // the same exception.
             return q.status != kArrayNothing && !(q.status & (kArraySpareFailed | kArraySpareTooSmall));
         },
     .code = kSpareArrayBusy},
    {.holds =
         [](const SpareAsk& q) {
             // The limit is the smaller of the controller's drives per unit and the room in the
             // list. The act appends without a test of its own, so this row is what keeps that
             // write inside spare_drives.
             return q.a->spare_drive_count >= kv::min_of<uint32_t>(max_drives_per_unit(q.cda), kMaxEditableArrayDrives);
         },
     .code = kSpareTooMany},
    {.holds = [](const SpareAsk& q) { return (q.a->flags & (kEditableArraySplitMirror | kEditableArrayLUCache)) != 0; },
     .code = kSpareSplitMirrorOrLUCache},
};
// All spares of an array share one type. If it has dedicated spares, asking for auto-replace gives
// 14. If it has none and none is asked for, the answer is 10, since there is nothing to take the
// type from.
const kv::Rule<SpareAsk> kSpareTypeRules[] = {
    {.holds = [](const SpareAsk& q) { return q.t > OV_SPARE_DEDICATED; }, .code = kSpareTypeUnknown},
    {.holds = [](const SpareAsk& q) { return q.current == OV_SPARE_NONE && q.t == OV_SPARE_NONE; },
     .code = kSpareNoType},
    {.holds = [](const SpareAsk& q) { return q.current != OV_SPARE_NONE && q.t != q.current; },
     .code = kSpareOtherType},
    {.holds =
         [](const SpareAsk& q) {
             return q.t == OV_SPARE_AUTO_REPLACE && !OV_ControllerSupportsAutoReplaceSpares(q.cda);
         },
     .code = kSpareNoAutoReplace},
};
// Predictive failure is asked before the general unusable state, but just when the spare
// activation mode is the predictive one. In another mode such a drive is not refused for that
// reason.
const kv::Rule<SpareAsk> kSpareDriveRules[] = {
    {.holds = [](const SpareAsk& q) { return q.sam && (q.w & kPDStatusPredictiveFailure); },
     .code = kSparePredictiveFailure},
    {.holds = [](const SpareAsk& q) { return (q.w & kPDStatusUnusable) != 0; }, .code = kSpareUnusable},
    {.holds = [](const SpareAsk& q) { return q.t == OV_SPARE_AUTO_REPLACE && q.usage != kv::kUsageAvailable; },
     .code = kSpareNotAvailable},
    {.holds =
         [](const SpareAsk& q) {
             // A dedicated spare may come from the unassigned drives or be a dedicated spare
             // already. Whether it already serves this same array is a later question, answered by
             // kSpareAlreadyASpare.
             return q.t == OV_SPARE_DEDICATED && q.usage != kv::kUsageAvailable && q.usage != kv::kUsageDedicatedSpare;
         },
     .code = kSpareInUse},
};
constexpr FitCodes kSpareFit{.block_size = kSpareBlockSize,
                             .drive_type = kSpareDriveType,
                             .boot_connector = kSpareBootConnector,
                             .sed_type_differs = kSpareSEDTypeDiffers,
                             .sed_unusable = kSpareSEDUnusable};
uint32_t spare_compat_code(const SpareAsk& q) {
    return compat_code(__OV_IsDriveCompatibleWithEditableArray(q.cda, q.array, q.pd), kSpareFit);
}
uint32_t spare_sed_code(const SpareAsk& q) {
    return sed_type_code(__OV_CheckPhysicalDriveSEDType(q.cda, q.a->common_sed_type, q.sed(), q.pd), kSpareFit);
}
// The costlier comparisons with the array come last. Rows with `.gives` compute their code
// themselves, and 0 from them means that the next row is asked.
const kv::Rule<SpareAsk> kSpareFitRules[] = {
    {.gives = spare_compat_code},
    {.gives = spare_sed_code},
    {.holds =
         [](const SpareAsk& q) {
             // The spare must hold what each data drive contributes, which is the size of the
             // smallest data drive. If the array uses 1000 blocks per drive, a spare of 1000
             // passes and one of 999 gives 8, however much of the array is free.
             return OV_GetPhysicalDriveSize(q.cda, q.pd, OV_PD_SIZE_USABLE_BLOCKS) < q.a->common_drive_size_blocks;
         },
     .code = kSpareTooSmall},
    {.holds =
         [](const SpareAsk& q) {
             // The adapter password matters for any managed SED array. The two key states after it
             // matter just when the array is encrypted as well, because an unencrypted array needs
             // no key for its new spare.
             return q.managed_sed_array() && kv::has(q.sed(), kv::msed::kWaitingOnAdapterPassword);
         },
     .code = kSpareAdapterPassword},
    {.holds =
         [](const SpareAsk& q) {
             return q.managed_sed_array() && (q.a->flags & kEditableArraySEDEncrypted) &&
                    kv::has(q.sed(), kv::msed::kWaitingOnMasterKey);
         },
     .code = kSpareMasterKey},
    {.holds =
         [](const SpareAsk& q) {
             return q.managed_sed_array() && (q.a->flags & kEditableArraySEDEncrypted) &&
                    kv::has(q.sed(), kv::msed::kWaitingOnKeyCreation);
         },
     .code = kSpareKeysPending},
    {.holds = [](const SpareAsk& q) { return listed(q.a->spare_drives, spare_count(*q.a), q.pd); },
     .code = kSpareAlreadyASpare},
};

// The groups of rows run in a fixed order, and the facts for each are read just before it. Facts
// read through the array must wait for kSpareSlotRules, which refuses a missing copy or array.
uint32_t can_add_spare(PCDA cda, uint16_t array, uint32_t wanted, uint16_t pd) {
    const EC* e = kv::editable(cda);
    SpareAsk ask{.cda = cda, .array = array, .pd = pd, .e = e, .a = e ? kv::editable_array_at(cda, array) : nullptr};
    if (const uint32_t refused = kv::first_code(kSpareSlotRules, ask, kAllowed); refused != kAllowed) return refused;
    const editable_array* a = ask.a;
    ask.status = OV_GetEditableArrayStatusInfo(cda, array);
    uint32_t code = kv::first_code(kSpareArrayRules, ask, kAllowed);
    // A failed spare answers before any of those.
    for (uint32_t i = 0; i < spare_count(*a); ++i) {
        // This loop replaces whatever code the rows gave. If the array is full and one of its
        // spares has failed, the answer is 16 and not 9, which points to the spare that needs to
        // go. A refusal stays a refusal, so the limit on the list still holds.
        const uint32_t w = OV_GetPhysicalDriveStatusInfo(cda, a->spare_drives[i]);
        if (kv::pd_severity(w) == kv::kPDSeverityFailed) code = kSpareFailedSpare;
    }
    if (code != kAllowed) return code;

    ask.current = spare_type(*e, *a);
    // Zero asks for the type the array already has. For an array with dedicated spares, 0
    // therefore becomes dedicated, and for one without spares it stays at no type and is refused
    // by the rows below.
    ask.t = wanted ? wanted : ask.current;
    if (const uint32_t refused = kv::first_code(kSpareTypeRules, ask, kAllowed); refused != kAllowed) return refused;

    ask.sam = OV_GetEditableControllerSAM(cda) == kv::kSAMPredictive;
    ask.w = OV_GetPhysicalDriveStatusInfo(cda, pd);
    ask.usage = usage_of(*e, pd);
    if (const uint32_t refused = kv::first_code(kSpareDriveRules, ask, kAllowed); refused != kAllowed) return refused;

    // Outside the predictive mode a spare takes over after a failure, and RAID 0 has no redundancy
    // to rebuild from. In the predictive mode these tests are left out.
    if (!ask.sam) {
        // Two questions about the same list. With one RAID 0 and one RAID 5 logical drive,
        // some_raid0 is true and all_raid0 false: a dedicated spare passes, an auto-replace spare
        // gives 13. An array without logical drives makes both false, which is why all_raid0 asks
        // for a count first.
        const bool some_raid0 = any_ld(cda, *a, [&](uint16_t n, const editable_ld&) { return raid0(cda, n); });
        const bool all_raid0 =
            ld_count(*a) && !any_ld(cda, *a, [&](uint16_t n, const editable_ld&) { return !raid0(cda, n); });
        if (all_raid0) return kSpareOnlyRAID0;
        if (ask.t == OV_SPARE_AUTO_REPLACE && some_raid0) return kSpareAutoReplaceBesideRAID0;
    }

    if (const uint32_t refused = kv::first_code(kSpareFitRules, ask, kAllowed); refused != kAllowed) return refused;

    // A dedicated spare may be shared, but just among arrays that agree on SED encryption. The
    // exclusive or leaves the bit set when exactly one of the two arrays is encrypted, and that
    // gives 29. Two encrypted or two plain arrays leave it clear.
    if (ask.t == OV_SPARE_DEDICATED) {
        const uint32_t count = kv::min_of<uint32_t>(e->editable_array_count, kMaxEditableArrays);
        for (uint32_t i = 0; i < count; ++i) {
            const editable_array* other = e->editable_array_list[i];
            if (other && other != a && listed(other->spare_drives, spare_count(*other), pd) &&
                spare_type(*e, *other) == OV_SPARE_DEDICATED &&
                ((other->flags ^ a->flags) & kEditableArraySEDEncrypted))
                return kSpareSharedEncryption;
        }
    }
    return kAllowed;
}

// Refusals of the spare removal.
enum RemoveSpareCode : uint32_t {
    kRemoveSpareNoCopy = OV_CHECK_NO_COPY,
    kRemoveSpareNotASpare = 3,  // also no such array
    kRemoveSpareArrayBusy = 4,
    kRemoveSpareSplitMirrorOrLUCache = 6,
    kRemoveSpareLocked = 7,
};

uint32_t can_remove_spare(PCDA cda, uint16_t array, uint16_t pd) {
    if (!kv::editable(cda)) return kRemoveSpareNoCopy;
    if (kv::controller_locked(cda)) return kRemoveSpareLocked;
    const editable_array* a = kv::editable_array_at(cda, array);
    const uint32_t status = OV_GetEditableArrayStatusInfo(cda, array);
    // The status is read before the array is known to exist, so each use of it also asks for `a`.
    // A missing array falls through to the last test and is reported as not holding the spare.
    if (a && status != kArrayNothing && !(status & (kArraySpareFailed | kArraySpareTooSmall)))
        return kRemoveSpareArrayBusy;
    if (a && (a->flags & (kEditableArraySplitMirror | kEditableArrayLUCache))) return kRemoveSpareSplitMirrorOrLUCache;
    if (!a || !listed(a->spare_drives, spare_count(*a), pd)) return kRemoveSpareNotASpare;
    return kAllowed;
}

// ---- IO bypass.

// Refusals of the IO bypass switch.
enum IOBypassCode : uint32_t {
    kBypassNoCopy = OV_CHECK_NO_COPY,
    kBypassNoArray = 3,
    kBypassAlreadySo = 4,
    kBypassUnsupported = 5,
    kBypassNotSolidState = 6,
    kBypassNoDataDrive = 7,
    kBypassTransforming = 8,
    kBypassRebuilding = 9,
    kBypassParityInitialization = 10,
    kBypassLUCacheArray = 11,
    kBypassLUCachePartner = 12,
    kBypassLogicalDriveFailed = 13,
    kBypassSplitMirror = 14,
    kBypassLocked = 15,
    kBypassSEDMasterKey = 16,
    kBypassForeignSED = 17,
};

uint32_t can_set_io_bypass(PCDA cda, uint16_t array, bool enable) {
    const EC* e = kv::editable(cda);
    if (!e) return kBypassNoCopy;
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return kBypassNoArray;
    if (kv::controller_locked(cda)) return kBypassLocked;
    // Asking for the present state is refused, so a repeated call does not mark the logical drives
    // as changed again. The flag is reduced to true or false first, as its bit value could not be
    // compared with `enable`.
    if (((a->flags & kEditableArrayIOBypass) != 0) == enable) return kBypassAlreadySo;
    if (a->flags & kEditableArrayLUCache) return kBypassLUCacheArray;
    if (!OV_ControllerSupportsIOBypass(cda)) return kBypassUnsupported;
    if (a->data_drive_count == 0) return kBypassNoDataDrive;
    // Switching off is allowed on an array that is not all solid state; just switching on needs
    // the drives to fit.
    if (enable && !_OV_IsSSDArray(cda, a)) return kBypassNotSolidState;
    if (a->flags & kEditableArraySplitMirror) return kBypassSplitMirror;
    // Any value below 0xFFFF is a partner's number, whichever side of the pair the logical drive
    // is on, so data and cache drives both refuse.
    if (any_ld(cda, *a, [](uint16_t, const editable_ld& l) { return l.lu_cache_ld_number < kNoPartner; }))
        return kBypassLUCachePartner;
    // A new array does not exist on the controller, so there is no running work to look for. For
    // an existing one the status bits are asked in a fixed order: with a failed logical drive and
    // a rebuild both reported, the answer is 13.
    if (!(a->flags & kEditableArrayNew)) {
        const uint32_t w = OV_GetEditableArrayStatusInfo(cda, a->editable_array_number);
        if (w & kArrayLogicalDriveFailed) return kBypassLogicalDriveFailed;
        if (w & (kArrayExpansion | kArrayEncryptionTransformation)) return kBypassTransforming;
        if (w & kArrayRebuild) return kBypassRebuilding;
        if (w & kArrayParityInitialization) return kBypassParityInitialization;
        if (w & kArrayForeignSED) return kBypassForeignSED;
    }
    if ((a->flags & kEditableArraySEDEncrypted) &&
        (e->controller_sed_encryption_status & kv::msed::kWaitingOnMasterKey))
        return kBypassSEDMasterKey;
    return kAllowed;
}

}  // namespace

extern "C" {

// Finding the array implies that there is a copy, so the copy is used without a second test. An
// unknown array reads as one without spares.
KV_API uint8_t OV_GetEditableArraySpareType(PCDA cda, uint16_t array) {
    const editable_array* a = kv::editable_array_at(cda, array);
    return a ? spare_type(*kv::editable(cda), *a) : uint8_t{OV_SPARE_NONE};
}

KV_API uint32_t OV_CanCreateEditableArray(PCDA cda) { return can_create(cda); }
// The bodies given to KV_ACT use the copy and the array without null tests. They depend on the
// check in the same call having refused those cases, so a check must not lose its first rows.
KV_API uint16_t OV_CreateEditableArray(PCDA cda) {
    KV_ACT("", can_create(cda), kNoArray, [&] { return create(cda, kEditableArrayNew); });
}

KV_API uint32_t OV_CanCreateEditableLUCacheArray(PCDA cda) { return can_create_lu_cache(cda); }
KV_API uint16_t OV_CreateEditableLUCacheArray(PCDA cda) {
    KV_ACT("", can_create_lu_cache(cda), kNoArray, [&] {
        // The read cache share goes down to its minimum with the creation, as the check made sure
        // it can. If the creation failed nothing else is touched, and if the share is already at
        // the minimum the cache is not marked as changed.
        const uint16_t number = create(cda, kEditableArrayNew | kEditableArrayLUCache);
        EC& e = *kv::editable(cda);
        const auto minimum = static_cast<uint8_t>(read_cache_minimum(cda));
        if (number != kNoArray && e.controller_read_cache_percent != minimum) {
            e.controller_read_cache_percent = minimum;
            e.flags |= kConfigCacheChanged;
        }
        return number;
    });
}

KV_API uint64_t OV_GetEditableArraySize(PCDA cda, uint16_t array, uint32_t kind) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return 0;
    // Used space is where the next logical drive would start, in blocks on each drive, so free
    // space is worked out per drive and multiplied by the drive count afterwards.
    const uint64_t used = OV_GetEditableArrayNextLogicalDriveOffset(cda, array);
    // Free space never goes below zero, whatever the layout says.
    const uint64_t free = a->common_drive_size_blocks > used ? a->common_drive_size_blocks - used : 0;
    // Take 4 drives of 1000 blocks, 512 bytes each, with 600 used. Kind 1 gives 4000 blocks, kind
    // 2 gives 2048000 bytes, kind 3 gives 400 * 4 = 1600 free blocks, kind 4 gives 819200 free
    // bytes and kind 5 gives 512. Any other kind gives 0, as does an unknown array.
    switch (kind) {
    case 1:
        return a->common_drive_size_blocks * a->data_drive_count;
    case 2:
        return a->common_drive_size_blocks * a->data_drive_count * a->common_block_size;
    case 3:
        return free * a->data_drive_count;
    case 4:
        return free * a->data_drive_count * a->common_block_size;
    case 5:
        return a->common_block_size;
    default:
        return 0;
    }
}

KV_API uint32_t OV_CanDeleteEditableArray(PCDA cda, uint16_t array) { return can_delete(cda, array); }
KV_API uint32_t OV_DeleteEditableArray(PCDA cda, uint16_t array) {
    KV_ACT(
        ", %u", can_delete(cda, array), 0u,
        [&] {
            delete_array(cda, *kv::editable(cda), array);
            return 1u;
        },
        unsigned{array});
}

KV_API uint32_t OV_CanAddEditableArraySpareDrive(PCDA cda, uint16_t array, uint32_t spare_type, uint16_t pd) {
    return can_add_spare(cda, array, spare_type, pd);
}
KV_API uint32_t OV_AddEditableArraySpareDrive(PCDA cda, uint16_t array, uint32_t type, uint16_t pd) {
    KV_ACT(
        ", %u, %u, %u", can_add_spare(cda, array, type, pd), 0u,
        [&] {
            EC& e = *kv::editable(cda);
            editable_array& a = *kv::editable_array_at(cda, array);
            // The type is settled before the usage is set and before the drive is listed, so that
            // it comes from the spares that were there. The check resolved a type of 0 in the same
            // way.
            const uint32_t t = type ? type : spare_type(e, a);
            set_usage(e, pd, t == OV_SPARE_AUTO_REPLACE ? kv::kUsageAutoReplaceSpare : kv::kUsageDedicatedSpare);
            a.spare_drives[a.spare_drive_count++] = pd;
            // Adding a drive can just add SED types, so its bits are merged in. Removal cannot
            // clear bits this way, since another drive may have the same type, and computes the
            // value anew from the drives left.
            a.common_sed_type |=
                _OV_GetPhysicalDriveArraySEDType(static_cast<uint32_t>(OV_GetPhysicalDriveEncryptionInfo(cda, pd)));
            mark_lds(cda, a, kEditableLDSparesChanged);
            _OV_RefreshEditableControllerBootVolumes(cda);
            return 1u;
        },
        unsigned{array}, type, unsigned{pd});
}

KV_API uint32_t OV_CanRemoveEditableArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd) {
    return can_remove_spare(cda, array, pd);
}
KV_API uint32_t OV_RemoveEditableArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd) {
    KV_ACT(
        ", %u, %u", can_remove_spare(cda, array, pd), 0u,
        [&] {
            EC& e = *kv::editable(cda);
            editable_array& a = *kv::editable_array_at(cda, array);
            const uint32_t count = spare_count(a);
            // The search has no bound because the check found the drive in the same list. The
            // entries after it move down by one: with 4 spares and the drive at place 1, 4 - 1 - 1
            // = 2 entries move. This keeps the order, on which spare_type depends.
            uint32_t at = 0;
            while (a.spare_drives[at] != pd) ++at;
            std::memmove(&a.spare_drives[at], &a.spare_drives[at + 1], (count - at - 1) * sizeof a.spare_drives[0]);
            a.spare_drive_count = static_cast<uint16_t>(count - 1);
            // This must follow the shortening of the list, otherwise the SED type of the leaving
            // drive would still count.
            a.common_sed_type = _OV_GetEditableArrayCommonSEDType(cda, array);
            release_drive(e, a, pd);
            mark_lds(cda, a, kEditableLDSparesChanged);
            return 1u;
        },
        unsigned{array}, unsigned{pd});
}

// The walk goes on from `previous` in the controller's drive order and returns the next drive that
// fits. The answer is about each drive by itself: the room in the array and the state of the
// controller are left to OV_CanAddEditableArrayDataDrives.
KV_API uint16_t OV_EnumerateEditableArrayAddablePhysicalDrives(PCDA cda, uint16_t array, uint16_t previous) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return kWalkEnd;
    const EC& e = *kv::editable(cda);
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, previous); pd != kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd)) {
        // An empty array has no drive size, block size or type yet, so just an array with data
        // drives sets these conditions. The SED type, the drive's status and its usage are asked
        // in both cases.
        if (a->data_drive_count &&
            (OV_GetPhysicalDriveSize(cda, pd, OV_PD_SIZE_USABLE_BLOCKS) < a->common_drive_size_blocks ||
             __OV_IsDriveCompatibleWithEditableArray(cda, array, pd) != kv::kCompatible))
            continue;
        if (__OV_CheckPhysicalDriveSEDType(cda, a->common_sed_type, e.controller_sed_encryption_status, pd) ==
                kv::kSEDCheckFits &&
            !(OV_GetPhysicalDriveStatusInfo(cda, pd) & kPDStatusUnusable) && usage_of(e, pd) == kv::kUsageAvailable)
            return pd;
    }
    return kWalkEnd;
}

KV_API void _OV_EditableArrayRemoveEditableLogicalDrive(PCDA cda, uint16_t array, uint16_t ld) {
    editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return;
    // The count is limited to the list before the list is changed, so the removal works within the
    // array's room even if the stored count was larger.
    a->logical_drive_count = kv::min_of<uint16_t>(a->logical_drive_count, kMaxEditableArrayLogicalDrives);
    kv::remove_list_ld(a->logical_drives, a->logical_drive_count, ld, KV_SITE);
    // The flag cannot simply be cleared when a new logical drive leaves, because another new one
    // may remain. It is worked out again from the logical drives left after the removal. The
    // add-data check reads it to refuse an expansion.
    bool holds_new = false;
    for (uint16_t n = OV_EnumerateEditableArrayLogicalDrives(cda, array, kv::kWalkEnd); n != kv::kWalkEnd;
         n = OV_EnumerateEditableArrayLogicalDrives(cda, array, n))
        if (const editable_ld* l = kv::editable_ld_at(cda, n)) holds_new |= (l->flags & kEditableLDNewDrive) != 0;
    a->flags = holds_new ? static_cast<uint16_t>(a->flags | kEditableArrayHasNewLD)
                         : static_cast<uint16_t>(a->flags & ~kEditableArrayHasNewLD);
}

KV_API uint32_t OV_CanSetEditableArrayIOBypass(PCDA cda, uint16_t array, bool enable) {
    return can_set_io_bypass(cda, array, enable);
}
KV_API uint32_t OV_SetEditableArrayIOBypass(PCDA cda, uint16_t array, bool enable) {
    KV_ACT(
        ", %u, %d", can_set_io_bypass(cda, array, enable), 0u,
        [&] {
            editable_array& a = *kv::editable_array_at(cda, array);
            // The logical drives and the array must change together: each logical drive is given
            // its accelerator value and a changed mark, and the array's own flag is what the check
            // compares with the next request.
            any_ld(cda, a, [&](uint16_t, editable_ld& l) {
                l.logical_drive_accelerator = enable ? 3 : 1;
                l.flags |= kEditableLDIOBypassChanged;
                return false;
            });
            // The flag arithmetic is done in int, so the result is narrowed back to the 16-bit
            // field explicitly.
            a.flags =
                static_cast<uint16_t>(enable ? a.flags | kEditableArrayIOBypass : a.flags & ~kEditableArrayIOBypass);
            kv::editable(cda)->flags |= kConfigCacheChanged;
            return 1u;
        },
        unsigned{array}, enable ? 1 : 0);
}

}  // extern "C"

// ---- Data-drive changes.

namespace {

// Refusals of the add-data check; some codes stand for several conditions.
enum AddDataCode : uint32_t {
    kAddNoCopy = OV_CHECK_NO_COPY,
    kAddNoArray = 3,
    kAddModeUnknown = 4,
    kAddNoList = 5,
    kAddDuplicate = 6,
    kAddDriveNumber = 7,
    kAddNotAvailable = 8,
    kAddTooSmall = 9,
    kAddDriveType = 10,
    kAddBlockSize = 11,  // also an LU cache drive of other than 512-byte blocks
    kAddTooManyDrives = 12,
    kAddUnusable = 13,
    kAddLayoutNotFinal = 14,
    kAddLevelUnsupported = 16,  // also a controller without transformations or layout changes
    kAddSplitMirrorOrLUCache = 17,
    kAddControllerNotReady = 18,  // also a locked controller
    kAddCacheUnusable = 19,
    kAddArrayBusy = 20,
    kAddTransformationMemory = 21,
    kAddQueueFull = 22,
    kAddLayoutInvalid = 23,
    kAddLUCacheEnabled = 25,
    kAddHoldsNewLD = 26,
    kAddNotSolidState = 27,
    kAddBackupPower = 28,
    kAddBootConnector = 29,
    kAddPredictiveFailure = 30,
    kAddFullStripe = 31,
    kAddSEDTypeDiffers = 32,
    kAddSEDUnusable = 33,
    kAddSEDKeysPending = 36,
    kAddPlainToSEDArray = 37,
};

using kv::TransformCodes;
constexpr TransformCodes kAddCodes{.memory = kAddTransformationMemory,
                                   .backup_power = kAddBackupPower,
                                   .full_stripe = kAddFullStripe,
                                   .other = kAddArrayBusy};

bool sam_on(PCDA cda) { return OV_GetEditableControllerSAM(cda) == kv::kSAMPredictive; }
// The difference is held at 0, because an unsigned subtraction with more entries queued than the
// depth would give a huge number and let any change pass. Logical drives that are queued already
// hold their place, so the checks compare just the others with this room.
uint32_t queue_room(PCDA cda) {
    const uint32_t queued = _OV_GetEditableLogicalDriveTransformationQueueCount(cda);
    return queued < kv::kTransformationQueueDepth ? kv::kTransformationQueueDepth - queued : 0;
}
bool queued(const editable_ld& l) { return (l.flags & kEditableLDTransformation) != 0; }
// The encryption word is reduced to the bits that common_sed_type uses, so the results for several
// drives can be merged with a bitwise or.
uint8_t sed_type_of(PCDA cda, uint16_t pd) {
    return _OV_GetPhysicalDriveArraySEDType(static_cast<uint32_t>(OV_GetPhysicalDriveEncryptionInfo(cda, pd)));
}
// The value is a merged set of bits. Plain with Opal, plain with Enterprise, and Opal with
// Enterprise are mixed; any one type alone is not, and neither is an empty set.
bool mixed_sed_types(uint8_t t) {
    return ((t & kSEDTypeNone) && (t & (kSEDTypeOpal | kSEDTypeEnterprise))) ||
           (t & (kSEDTypeOpal | kSEDTypeEnterprise)) == (kSEDTypeOpal | kSEDTypeEnterprise);
}
// A status other than OK refuses, unless it is a transformation alone with
// nothing queued that keeps changes out.
bool status_refuses(PCDA cda, uint16_t array) {
    // The comparison is with the exact values and not with single bits. A queued transformation
    // together with another status bit therefore refuses, and so does one whose queued work
    // includes a move or an encoding.
    const uint32_t status = OV_GetEditableArrayStatusInfo(cda, array);
    return status != kArrayNothing &&
           !(status == kArrayTransformationQueued &&
             !(_OV_GetEditableArrayQueuedTransformations(cda, array) & kEditableLDMoveOrEncode));
}
// A split mirror refuses in any case. An LU cache array refuses just when it is already on the
// controller; while it is new its drives can still be changed.
bool split_or_committed_lu_cache(const editable_array& a) {
    return (a.flags & kEditableArraySplitMirror) ||
           ((a.flags & kEditableArrayLUCache) && !(a.flags & kEditableArrayNew));
}

// The transformation test of an existing LD with a proposed layout.
struct Proposal {
    // The layout an existing logical drive would get: the array's total of data drives, not the
    // number added or removed, and the level, the parity groups and the start on each drive that
    // go with it.
    uint16_t drives;
    uint8_t raid, groups;
    uint64_t offset;
};
uint32_t transform_test(PCDA cda, uint16_t ld, const Proposal* change, LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
    // The settings start from the logical drive as it is, and just the four proposed values
    // replace them. Without a proposal the present layout is tested, which is what a swap needs.
    // The caller keeps `s`, because can_add_data reads the offset and the blocks per drive from it
    // after the test.
    _OV_InitializeLogicalDriveTransformationSettings(cda, ld, &s);
    if (change) {
        s.data_drive_count = change->drives;
        s.RAID_level = change->raid;
        s.num_parity_groups = change->groups;
        s.physical_drive_offset_block = change->offset;
    }
    return _OV_CanTransformLogicalDrive(cda, ld, &s);
}

constexpr size_t kDriveNumbers = 0x10000;  // a list of uint16_t drive numbers
// Whether the list names a drive twice; a copy is sorted, never the caller's list.
bool names_a_drive_twice(const uint16_t* drives, uint32_t count) {
    // The copy is needed because the search for duplicates rearranges the list it works on, and
    // the owning pointer frees it on each way out. For the drives 5, 9, 5 the count `left` goes
    // from 3 to 2, and 2 < 3 reports the duplicate.
    kv::OvPtr<uint16_t> copy(static_cast<uint16_t*>(KV_MALLOC(count * sizeof(uint16_t))));
    uint16_t* uniq_pd_list = copy.get();
    KV_ASSERT_TEXT(uniq_pd_list, "uniq_pd_list != ((void *)0)", "Failed to allocate temp/uniq list of pds");
    if (!uniq_pd_list) return false;
    std::memcpy(uniq_pd_list, drives, count * sizeof(uint16_t));
    uint32_t left = count;
    OV_uniq(uniq_pd_list, &left, sizeof(uint16_t), __OV_CompareUInt16);
    return left < count;
}

// What an added drive is compared with. All listed drives are held against one profile, so drives
// that differ among themselves are found even when the array is still empty.
struct Profile {
    uint32_t basic;
    uint64_t block_size;
    bool boot_connector;
    uint8_t sed;
    uint64_t size;
};
Profile profile_of(PCDA cda, const editable_array& a, uint16_t first) {
    // An array with drives gives its own values. An empty one takes those of the first listed
    // drive, and the others must match it. The size is 0 then, which turns off the size row, as
    // there is no size yet to fall below.
    if (a.data_drive_count)
        return {.basic = a.common_drive_type,
                .block_size = a.common_block_size,
                .boot_connector = (a.flags & kEditableArrayBootConnector) != 0,
                .sed = a.common_sed_type,
                .size = a.common_drive_size_blocks};
    return {.basic = OV_GetPhysicalDriveBasicInfo(cda, first),
            .block_size = OV_GetPhysicalDriveSize(cda, first, OV_PD_SIZE_LOGICAL_BLOCK_SIZE),
            .boot_connector = (OV_GetPhysicalDriveBasicInfo(cda, first) & kPDBasicBootConnector) != 0,
            .sed = sed_type_of(cda, first),
            .size = 0};
}

// What the add-data check's rows look at; the walk fills in `status`,
// `support`, `counted` and `running_sed` as it reaches the rows that read them.
struct AddAsk {
    // The support word and the count of logical drives are copied in just before
    // kAddTransformRules, and running_sed grows while the drives are walked. The drive rows see
    // each new value because they hold a reference to this record.
    PCDA cda;
    uint16_t array;
    const uint16_t* drives;
    size_t count;
    const EC* e;
    const editable_array* a;
    uint32_t status = 0, support = 0, counted = 0;
    uint8_t running_sed = 0;
    uint64_t sed() const { return e->controller_sed_encryption_status; }
};
// The order protects the later rows. The room test comes before the duplicate test, so the count
// is known to be small when it is narrowed to 32 bits. The subtraction cannot go below zero,
// because data_count is limited to the same maximum.
const kv::Rule<AddAsk> kAddDataRules[] = {
    {.holds = [](const AddAsk& q) { return !q.e; }, .code = kAddNoCopy},
    {.holds = [](const AddAsk& q) { return !q.a; }, .code = kAddNoArray},
    {.holds = [](const AddAsk& q) { return q.count == 0 || !q.drives; }, .code = kAddNoList},
    // The list must fit in the room the array has left.
    {.holds = [](const AddAsk& q) { return q.count > kMaxEditableArrayDrives - data_count(*q.a); },
     .code = kAddTooManyDrives},
    {.holds = [](const AddAsk& q) { return names_a_drive_twice(q.drives, static_cast<uint32_t>(q.count)); },
     .code = kAddDuplicate},
};

// One listed drive against the array's profile, its facts read once in this order.
struct AddDriveAsk {
    // The references point to objects in can_add_data that outlive this record, which is made anew
    // for each drive. The first group of rows must have passed, since the rows here read the array
    // through `q` without a test.
    const AddAsk& q;
    const Profile& profile;
    uint16_t pd;
    bool sam;
    uint8_t compat;
    uint32_t basic, w;
};
constexpr FitCodes kAddFit{.block_size = kAddBlockSize,
                           .drive_type = kAddDriveType,
                           .boot_connector = kAddBootConnector,
                           .sed_type_differs = kAddSEDTypeDiffers,
                           .sed_unusable = kAddSEDUnusable};
uint32_t add_compat_code(const AddDriveAsk& d) { return compat_code(d.compat, kAddFit); }
uint32_t add_sed_code(const AddDriveAsk& d) {
    return sed_type_code(__OV_CheckPhysicalDriveSEDType(d.q.cda, d.q.running_sed, d.q.sed(), d.pd), kAddFit);
}
// The rows run for each listed drive, and the first that holds gives the code for the whole call.
// The drive limit, which concerns the list as a whole, stands here too, after the compatibility
// row: an incompatible first drive is therefore reported before too many drives.
const kv::Rule<AddDriveAsk> kAddDriveRules[] = {
    {.gives = add_compat_code},
    {.holds =
         [](const AddDriveAsk& d) {
             // The sum is made in 64 bits so that it cannot wrap. With 10 drives in the array, 3
             // listed and a limit of 12, the answer is 13 > 12, which refuses with code 12.
             return uint64_t{d.q.a->data_drive_count} + d.q.count > max_drives_per_unit(d.q.cda);
         },
     .code = kAddTooManyDrives},
    {.holds =
         [](const AddDriveAsk& d) {
             return (d.q.a->flags & kEditableArrayLUCache) &&
                    (!(d.basic & kPDBasicSolidState) || (d.basic & kPDBasicBootConnector));
         },
     .code = kAddNotSolidState},
    {.holds =
         [](const AddDriveAsk& d) {
             return (d.q.a->flags & kEditableArrayLUCache) &&
                    OV_GetPhysicalDriveSize(d.q.cda, d.pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE) != 512;
         },
     .code = kAddBlockSize},
    {.holds = [](const AddDriveAsk& d) { return (d.w & kPDStatusUnusable) != 0; }, .code = kAddUnusable},
    {.holds = [](const AddDriveAsk& d) { return d.sam && (d.w & kPDStatusPredictiveFailure); },
     .code = kAddPredictiveFailure},
    {.holds = [](const AddDriveAsk& d) { return usage_of(*d.q.e, d.pd) != kv::kUsageAvailable; },
     .code = kAddNotAvailable},
    {.gives = add_sed_code},
    {.holds =
         [](const AddDriveAsk& d) {
             // running_sed does not hold this drive's type yet. For an empty array it starts as
             // the type of the first listed drive, so a plain first drive for an array flagged as
             // encrypted is refused here.
             return d.q.running_sed == kSEDTypeNone && (d.q.a->flags & kEditableArraySEDEncrypted);
         },
     .code = kAddPlainToSEDArray},
    {.holds =
         [](const AddDriveAsk& d) {
             // The size matters just when logical drives are laid out. In an array without them a
             // smaller drive is accepted, and add_data lowers the common drive size to match it.
             return d.profile.size && d.q.a->logical_drive_count &&
                    OV_GetPhysicalDriveSize(d.q.cda, d.pd, OV_PD_SIZE_USABLE_BLOCKS) < d.profile.size;
         },
     .code = kAddTooSmall},
};

const kv::Rule<AddAsk> kAddStateRules[] = {
    {.holds = [](const AddAsk& q) { return (q.status & kArrayLayoutNotFinal) != 0; }, .code = kAddLayoutNotFinal},
    {.holds =
         [](const AddAsk& q) {
             // Unlike status_refuses, this row tests single bits: a status with the queued bit
             // passes even when other bits are set, as long as nothing queued is a move or an
             // encoding.
             return !(q.status & kArrayNothing) &&
                    (!(q.status & kArrayTransformationQueued) ||
                     (_OV_GetEditableArrayQueuedTransformations(q.cda, q.array) & kEditableLDMoveOrEncode));
         },
     .code = kAddArrayBusy},
    {.holds = [](const AddAsk& q) { return split_or_committed_lu_cache(*q.a); }, .code = kAddSplitMirrorOrLUCache},
};

// Once an existing logical drive was tested: whether the controller can take the transformations.
const kv::Rule<AddAsk> kAddTransformRules[] = {
    {.holds = [](const AddAsk& q) { return OV_IsEditableControllerLUCacheEnabled(q.cda) != 0; },
     .code = kAddLUCacheEnabled},
    {.holds = [](const AddAsk& q) { return !(q.support & kv::kTransformsSupported); }, .code = kAddLevelUnsupported},
    {.holds = [](const AddAsk& q) { return q.counted > queue_room(q.cda); }, .code = kAddQueueFull},
    {.holds = [](const AddAsk& q) { return !kv::controller_ok(q.cda) || kv::controller_locked(q.cda); },
     .code = kAddControllerNotReady},
    {.holds =
         [](const AddAsk& q) { return !(q.support & kv::kTransformsWithoutBackupPower) && kv::cache_unusable(q.cda); },
     .code = kAddCacheUnusable},
    {.holds = [](const AddAsk& q) { return (q.a->flags & kEditableArrayHasNewLD) != 0; }, .code = kAddHoldsNewLD},
};

uint32_t can_add_data(PCDA cda, uint16_t array, const uint16_t* drives, size_t count, uint8_t mode) {
    const EC* e = kv::editable(cda);
    AddAsk ask{.cda = cda,
               .array = array,
               .drives = drives,
               .count = count,
               .e = e,
               .a = e ? kv::editable_array_at(cda, array) : nullptr};
    if (const uint32_t refused = kv::first_code(kAddDataRules, ask, kAllowed); refused != kAllowed) return refused;
    const editable_array* a = ask.a;
    const auto n = static_cast<uint32_t>(count);

    const Profile profile = profile_of(cda, *a, drives[0]);
    // The limit is 0 when the controller cannot be identified, and then each drive number is
    // reported as out of range.
    const uint32_t max_devices = identify(cda) ? cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported : 0;
    const bool sam = sam_on(cda);
    ask.running_sed = profile.sed;
    // The code is kept across the loop instead of returned at once. If the first drive is in use
    // and the second number is out of range, 8 is replaced by 7. After a refusal the remaining
    // drives are just tested for their number.
    uint32_t code = kAllowed;
    // A drive number out of range answers even after another drive was refused.
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t pd = drives[i];
        if (pd >= kMaxEditablePhysicalDrives || pd >= max_devices) {
            code = kAddDriveNumber;
            continue;
        }
        if (code != kAllowed) continue;
        const uint8_t compat =
            __OV_PhysicalDriveCompat(cda, pd, profile.basic, profile.block_size, profile.boot_connector);
        const uint32_t basic = OV_GetPhysicalDriveBasicInfo(cda, pd);
        const uint32_t w = OV_GetPhysicalDriveStatusInfo(cda, pd);
        const AddDriveAsk drive{
            .q = ask, .profile = profile, .pd = pd, .sam = sam, .compat = compat, .basic = basic, .w = w};
        code = kv::first_code(kAddDriveRules, drive, kAllowed);
        // The type is merged after the drive passed, so the next drive is compared with all
        // accepted so far. An Opal drive followed by an Enterprise drive is thus judged by the set
        // built up to that point, and not by the array's set alone.
        if (code == kAllowed) ask.running_sed |= sed_type_of(cda, pd);
    }
    if (code != kAllowed) return code;

    ask.status = OV_GetEditableArrayStatusInfo(cda, array);
    if (const uint32_t refused = kv::first_code(kAddStateRules, ask, kAllowed); refused != kAllowed) return refused;

    const uint32_t support = OV_ControllerSupportsTransformations(cda);
    // The total is the drive count the layouts are checked against. It fits in 16 bits because the
    // rows above limited the list to the room in the array.
    const auto total = static_cast<uint16_t>(a->data_drive_count + n);
    uint64_t running = 0;
    uint32_t counted = 0;
    bool tested = false;
    code = kAllowed;
    // Works out what add_data would do to each logical drive but writes nothing into it. The first
    // objection ends the walk. Level and groups are settled before the layout is tested, since the
    // layout test needs both.
    any_ld(cda, *a, [&](uint16_t ld, const editable_ld& l) {
        const uint8_t raid = __OV_GetTransformRAIDLevel(cda, l.RAID_level, static_cast<uint16_t>(n));
        uint8_t groups = l.num_parity_groups;
        if (l.num_parity_groups > 1) {
            // The mode is asked for just by logical drives with more than one parity group. An
            // array without any accepts any mode, so a caller cannot take an allowed answer as
            // proof that its mode is valid.
            if (mode < 1 || mode > 3) return (code = kAddModeUnknown), true;
            groups = __OV_CheckExpandLayout(cda, ld, a->data_drive_count, static_cast<uint16_t>(n), mode);
            if (groups == 0) return (code = kAddLayoutInvalid), true;
        }
        // More drives may turn the level into another one, and the controller must support that. A
        // level that stays as it is does not have to be asked about.
        if (raid != l.RAID_level && !OV_ControllerSupportsRAIDLevel(cda, raid))
            return (code = kAddLevelUnsupported), true;
        if (!__OV_IsValidRAIDForArray(cda, total, raid, groups)) return (code = kAddLayoutInvalid), true;
        // A new logical drive needs just a valid layout, as there is nothing on the controller to
        // transform. It is left out of `tested` and `counted`, so an array of new logical drives
        // alone skips the controller's transformation rows.
        if (l.flags & kEditableLDNewDrive) return false;
        tested = true;
        if (!queued(l)) ++counted;
        if (!(support & kv::kTransformsLayout) && (raid != l.RAID_level || groups != l.num_parity_groups))
            return (code = kAddLevelUnsupported), true;
        LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s{};
        const Proposal change{.drives = total, .raid = raid, .groups = groups, .offset = running};
        code = kv::transform_code(transform_test(cda, ld, &change, s), kAddCodes);
        // The next logical drive is proposed right after this one, at an aligned start. The end is
        // taken from the settings after the test, so it is the new size per drive that counts: on
        // more drives a logical drive takes fewer blocks of each, and those after it move down.
        running = OV_GetNextEditableLogicalDriveAlignedOffset(
            cda, array, s.physical_drive_offset_block + s.physical_drive_blocks_per_drive);
        return code != kAllowed;
    });
    if (code != kAllowed) return code;

    ask.support = support;
    ask.counted = counted;
    if (tested)
        if (const uint32_t refused = kv::first_code(kAddTransformRules, ask, kAllowed); refused != kAllowed)
            return refused;
    const uint64_t sed = ask.sed();
    // Even an array without logical drives must wait when the keys are still to be created, so
    // this stands outside the tested part. It applies when the array is encrypted and the drives
    // it would have include an Opal or Enterprise one.
    if ((sed & kv::msed::kEnabled) && (sed & kv::msed::kWaitingOnKeyCreation) &&
        (ask.running_sed & (kSEDTypeOpal | kSEDTypeEnterprise)) && (a->flags & kEditableArraySEDEncrypted))
        return kAddSEDKeysPending;
    return kAllowed;
}

// The LDs of an array in ascending offset order, taken before any of them
// moves; `out` holds 64 entries.
uint32_t lds_by_offset(PCDA cda, uint16_t array, uint16_t* out) {
    // The callers change offsets as they go, and an enumeration by offset would then skip or
    // repeat logical drives. The order is therefore written down first, and the walk stops when
    // the list is full.
    uint32_t n = 0;
    for (uint16_t ld = OV_EnumerateEditableArrayLogicalDrivesByOffset(cda, array, kWalkEnd);
         ld != kWalkEnd && n < kMaxEditableArrayLogicalDrives;
         ld = OV_EnumerateEditableArrayLogicalDrivesByOffset(cda, array, ld))
        out[n++] = ld;
    return n;
}

// The blocks per drive of an LD over `drives` data drives.
uint64_t blocks_per_drive(const editable_ld& l, uint16_t drives) {
    // The level and the parity groups decide how many of the drives hold data, so both must have
    // their new values in the record before this is called. Otherwise the size would belong to the
    // old layout.
    return __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks,
                                           __OV_GetUsableDriveCount(drives, l.RAID_level, l.num_parity_groups));
}

void add_data(PCDA cda, uint16_t array, const uint16_t* drives, uint32_t n, uint8_t mode) {
    EC& e = *kv::editable(cda);
    editable_array& a = *kv::editable_array_at(cda, array);
    // The former drive count is kept because the layout change is worked out from it, while
    // a.data_drive_count already holds the new total by then.
    const uint16_t former = a.data_drive_count;
    // The first drive of an empty array sets its type, block size and boot connector flag; the
    // same drive was the profile in the check. An array with drives keeps its values, as the new
    // drives were checked against them.
    if (former == 0) {
        const uint16_t first = drives[0];
        a.common_drive_type = OV_GetPhysicalDriveBasicInfo(cda, first);
        a.alignment_size_blocks = __OV_GetPhysicalDriveBlockAlignment(cda, first);
        uint64_t block = OV_GetPhysicalDriveSize(cda, first, OV_PD_SIZE_LOGICAL_BLOCK_SIZE);
        // A block size of 0 would make each size in bytes 0, so an unknown one is taken as 512 and
        // logged.
        if (block == 0) {
            SC_DebugLog(1, 0, "Unknown logical blocksize for PD %u\n", unsigned{first});
            block = 512;
        }
        a.common_block_size = static_cast<uint16_t>(block);
        const bool boot = (a.common_drive_type & kPDBasicBootConnector) != 0;
        a.flags = static_cast<uint16_t>(boot ? a.flags | kEditableArrayBootConnector
                                             : a.flags & ~kEditableArrayBootConnector);
    }
    for (uint32_t i = 0; i < n; ++i) {
        // The alignment must suit all drives, so it is the least common multiple. Drives with 256
        // and 384 blocks give 768. It must be complete before the logical drives are laid out
        // below.
        a.alignment_size_blocks =
            static_cast<uint32_t>(OV_lcm(a.alignment_size_blocks, __OV_GetPhysicalDriveBlockAlignment(cda, drives[i])));
        set_usage(e, drives[i], kv::kUsageData);
        a.data_drives[a.data_drive_count++] = drives[i];
    }
    // The common size and the SED types are computed from the drives now listed, so both calls
    // must follow the loop above. The smallest drive sets the size: adding one of 900 blocks to an
    // array of 1000 makes it 900.
    uint64_t smallest = 0;
    __OV_FindSmallestDrive(cda, array, nullptr, 0, nullptr, 0, &smallest);
    a.common_drive_size_blocks = smallest;
    a.common_sed_type = _OV_GetEditableArrayCommonSEDType(cda, array);

    uint16_t order[kMaxEditableArrayLogicalDrives];
    const uint32_t count = lds_by_offset(cda, array, order);
    uint64_t running = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The logical drives are packed from offset 0 in their former order. Each start comes from
        // the end of the one before, so a drive's new size must be stored before the next offset
        // is asked for.
        editable_ld& l = *kv::editable_ld_at(cda, order[i]);
        l.RAID_level = __OV_GetTransformRAIDLevel(cda, l.RAID_level, static_cast<uint16_t>(n));
        if (l.num_parity_groups > 1)
            l.num_parity_groups = __OV_CheckExpandLayout(cda, order[i], former, static_cast<uint16_t>(n), mode);
        l.physical_drive_offset_block = running;
        l.physical_drive_blocks_per_drive = blocks_per_drive(l, a.data_drive_count);
        running = OV_GetNextEditableLogicalDriveAlignedOffset(cda, array, running + l.physical_drive_blocks_per_drive);
    }
    _OV_RefreshEditableControllerBootVolumes(cda);
    _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
}

// The level an LD takes on fewer drives: RAID 1+0 on two drives is RAID 1,
// the three-way mirror of groups on three drives the three-way mirror.
uint8_t shrunk_raid(uint8_t raid, uint32_t drives) {
    // The level has to follow the drive count both in the check and in the act. RAID 1+0 on four
    // drives stays what it is when it shrinks to six or four, and becomes RAID 1 at two; all other
    // levels are kept, and the layout test decides whether they still fit.
    if (raid == OV_RAID_10 && drives == 2) return OV_RAID_1;
    if (raid == OV_RAID_10_NWAY && drives == 3) return OV_RAID_1_NWAY;
    return raid;
}

uint32_t remaining_alignment(PCDA cda, const editable_array& a, const uint16_t* drives, uint32_t n) {
    // The start of 1 is neutral for the least common multiple and is the answer when no drive
    // remains. With drives of 256, 256 and 384 blocks the array needs 768; without the last one it
    // needs 256. An empty list counts all drives.
    uint64_t alignment = 1;
    for (uint32_t i = 0; i < data_count(a); ++i)
        if (!listed(drives, n, a.data_drives[i]))
            alignment = OV_lcm(alignment, __OV_GetPhysicalDriveBlockAlignment(cda, a.data_drives[i]));
    return static_cast<uint32_t>(alignment);
}

// Refusals of the remove-data check; some codes stand for several conditions.
enum RemoveDataCode : uint32_t {
    kRemoveNoCopy = OV_CHECK_NO_COPY,
    kRemoveNoArray = 3,
    kRemoveModeUnknown = 4,
    kRemoveNoList = 5,
    kRemoveDuplicate = 6,
    kRemoveNotADataDrive = 7,
    kRemoveLayoutNotFinal = 8,
    kRemoveFullStripe = 9,
    kRemoveNoTransformations = 10,
    kRemoveSplitMirrorOrLUCache = 11,
    kRemoveNoRoom = 12,
    kRemoveControllerNotReady = 13,  // also a locked controller
    kRemoveCacheUnusable = 14,
    kRemoveArrayBusy = 15,
    kRemoveTransformationMemory = 16,
    kRemoveQueueFull = 17,
    kRemoveLayoutInvalid = 18,
    kRemoveLUCacheEnabled = 19,
    kRemoveSpares = 20,
    kRemoveBackupPower = 21,
    kRemoveMixedSED = 22,
    kRemoveSEDKeysPending = 23,
};
constexpr TransformCodes kRemoveCodes{.memory = kRemoveTransformationMemory,
                                      .backup_power = kRemoveBackupPower,
                                      .full_stripe = kRemoveFullStripe,
                                      .other = kRemoveArrayBusy};

// What the remove-data check's rows look at.
struct RemoveAsk {
    // All members are set at the start and stay as they are. The methods compute the rest when a
    // row asks for it, so they must not be used before the rows for a missing copy, array and list
    // have passed.
    PCDA cda;
    uint16_t array;
    const uint16_t* drives;
    size_t count;
    const EC* e;
    const editable_array* a;
    uint32_t n() const { return static_cast<uint32_t>(count); }
    // Comparing the counts is enough because the rows that use this come after those for
    // duplicates and foreign drives: as many different data drives as the array has can just be
    // all of them.
    bool all() const { return count == data_count(*a); }
    uint64_t sed() const { return e->controller_sed_encryption_status; }
    // The SED types of the data drives that stay.
    uint8_t remaining_sed_types() const {
        uint8_t t = 0;
        for (uint32_t i = 0; i < data_count(*a); ++i)
            if (!listed(drives, n(), a->data_drives[i])) t |= sed_type_of(cda, a->data_drives[i]);
        return t;
    }
};
bool names_other_drives(const RemoveAsk& q) {
    // A list longer than the array's drives names one that is not a data drive.
    if (q.count > data_count(*q.a)) return true;
    // The entries are compared with the array's list, one by one. The longer-list test above comes
    // first and bounds this loop.
    for (uint32_t i = 0; i < q.n(); ++i)
        if (q.drives[i] >= kMaxEditablePhysicalDrives || !listed(q.a->data_drives, data_count(*q.a), q.drives[i]))
            return true;
    return false;
}
// Taking away a small drive can raise the size the spares must have. With data drives of 500, 1000
// and 1000 blocks and a spare of 500, removing the first leaves 1000 as the smallest, and 500 <
// 1000 refuses. Removing all drives is a matter for the row before it.
bool spare_smaller_than_remaining(const RemoveAsk& q) {
    if (!q.a->spare_drive_count || q.all()) return false;
    uint64_t spare = 0, data = 0;
    __OV_FindSmallestArrayDrive(q.cda, q.array, &spare, OV_EnumerateEditableArraySpareDrives);
    __OV_FindSmallestDrive(q.cda, q.array, q.drives, static_cast<uint16_t>(q.n()), nullptr, 0, &data);
    return spare < data;
}
// The rows on the list come first, because the later ones rely on it being a set of this array's
// data drives. Removing all drives is refused twice over: while there are spares with 20, and
// while there are logical drives with 18. Without either, the array may become empty.
const kv::Rule<RemoveAsk> kRemoveDataRules[] = {
    {.holds = [](const RemoveAsk& q) { return !q.e; }, .code = kRemoveNoCopy},
    {.holds = [](const RemoveAsk& q) { return !q.a; }, .code = kRemoveNoArray},
    {.holds = [](const RemoveAsk& q) { return q.count == 0 || !q.drives; }, .code = kRemoveNoList},
    {.holds = [](const RemoveAsk& q) { return kv::controller_locked(q.cda); }, .code = kRemoveControllerNotReady},
    // More entries than there are drive numbers always name one twice.
    {.holds = [](const RemoveAsk& q) { return q.count > kDriveNumbers || names_a_drive_twice(q.drives, q.n()); },
     .code = kRemoveDuplicate},
    {.holds = names_other_drives, .code = kRemoveNotADataDrive},
    {.holds = [](const RemoveAsk& q) { return q.all() && q.a->spare_drive_count; }, .code = kRemoveSpares},
    {.holds = spare_smaller_than_remaining, .code = kRemoveSpares},
    {.holds =
         [](const RemoveAsk& q) {
             // Drives of mixed types can be in the array already. What counts is the set that
             // would remain, so a removal that takes out the odd ones passes.
             return kv::has(q.sed(), kv::msed::kEnabled) && mixed_sed_types(q.remaining_sed_types());
         },
     .code = kRemoveMixedSED},
    {.holds =
         [](const RemoveAsk& q) {
             return kv::has(q.sed(), kv::msed::kEnabled) && (q.a->flags & kEditableArraySEDEncrypted) &&
                    kv::has(q.sed(), kv::msed::kWaitingOnKeyCreation);
         },
     .code = kRemoveSEDKeysPending},
    {.holds =
         [](const RemoveAsk& q) { return (OV_GetEditableArrayStatusInfo(q.cda, q.array) & kArrayLayoutNotFinal) != 0; },
     .code = kRemoveLayoutNotFinal},
    {.holds = [](const RemoveAsk& q) { return status_refuses(q.cda, q.array); }, .code = kRemoveArrayBusy},
    {.holds = [](const RemoveAsk& q) { return split_or_committed_lu_cache(*q.a); },
     .code = kRemoveSplitMirrorOrLUCache},
    {.holds = [](const RemoveAsk& q) { return q.all() && q.a->logical_drive_count; }, .code = kRemoveLayoutInvalid},
};

uint32_t can_remove_data(PCDA cda, uint16_t array, const uint16_t* drives, size_t count, uint8_t mode) {
    const EC* e = kv::editable(cda);
    const RemoveAsk ask{.cda = cda,
                        .array = array,
                        .drives = drives,
                        .count = count,
                        .e = e,
                        .a = e ? kv::editable_array_at(cda, array) : nullptr};
    if (const uint32_t refused = kv::first_code(kRemoveDataRules, ask, kAllowed); refused != kAllowed) return refused;
    const editable_array* a = ask.a;
    const uint32_t n = ask.n();

    // The alignment is that of the drives that would stay, because the removal packs the logical
    // drives with it. The array's stored value still includes the leaving drives.
    const uint32_t alignment = remaining_alignment(cda, *a, drives, n);
    const auto left = static_cast<uint16_t>(a->data_drive_count - n);
    uint64_t running = 0;
    uint32_t counted = 0;
    bool tested = false;
    uint32_t code = kAllowed;
    // Computed on the side: a check leaves the LDs as they are.
    any_ld(cda, *a, [&](uint16_t ld, const editable_ld& l) {
        uint8_t groups = l.num_parity_groups;
        if (l.num_parity_groups > 1) {
            if (mode < 1 || mode > 3) return (code = kRemoveModeUnknown), true;
            // The layout is worked out from the present drive count and the number leaving, and 0
            // means that there is none for this mode. As with adding, the mode is looked at just
            // for logical drives with more than one parity group.
            groups = __OV_CheckShrinkLayout(cda, ld, a->data_drive_count, static_cast<uint16_t>(n), mode);
            if (groups == 0) return (code = kRemoveLayoutInvalid), true;
        }
        const uint8_t raid = shrunk_raid(l.RAID_level, left);
        if (!__OV_IsValidRAIDForArray(cda, left, raid, groups)) return (code = kRemoveLayoutInvalid), true;
        uint32_t answer = kv::kTransformAllowed;
        const bool existing = !(l.flags & kEditableLDNewDrive);
        // A new logical drive has nothing to transform but still takes room, so it skips the test
        // and is counted in `running` all the same.
        if (existing) {
            LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s{};
            const Proposal change{.drives = left, .raid = raid, .groups = groups, .offset = running};
            answer = transform_test(cda, ld, &change, s);
        }
        running += __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks,
                                                   __OV_GetUsableDriveCount(left, raid, groups));
        running = _OV_GetNextLogicalDriveAlignedOffset(alignment, running);
        // Fewer drives mean more blocks on each. RAID 0 data of 12000 blocks takes about 3000 per
        // drive on four drives and 4000 on three; if the drives have 3500, the removal is refused.
        // This goes before the transformation answer, so a lack of room is what the caller hears
        // first.
        if (a->common_drive_size_blocks < running) return (code = kRemoveNoRoom), true;
        if (!existing) return false;
        tested = true;
        if (!queued(l)) ++counted;
        code = kv::transform_code(answer, kRemoveCodes);
        return code != kAllowed;
    });
    if (code != kAllowed) return code;

    // The controller is asked just when something on it would be transformed. An array that is
    // empty or holds new logical drives alone can lose drives without transformation support or a
    // working cache.
    if (tested) {
        const uint32_t support = OV_ControllerSupportsTransformations(cda);
        if (!(support & kv::kTransformsSupported)) return kRemoveNoTransformations;
        if (OV_IsEditableControllerLUCacheEnabled(cda)) return kRemoveLUCacheEnabled;
        if (counted > queue_room(cda)) return kRemoveQueueFull;
        if (!kv::controller_ok(cda)) return kRemoveControllerNotReady;
        if (!(support & kv::kTransformsWithoutBackupPower) && kv::cache_unusable(cda)) return kRemoveCacheUnusable;
    }
    return kAllowed;
}

// The controller's own record, and not the copy, tells the two cases apart. A drive that is
// unassigned there becomes unassigned again at once; one that the controller still uses is marked
// as replaced and so is not offered as available.
uint8_t removed_usage(PCDA cda, uint16_t pd) {
    // A drive added since the copy was made was never the controller's data drive.
    return pd < kMaxPhysicalDrivesSupported && cda->pd_record_list[pd].usage == kv::kUsageAvailable
               ? kv::kUsageAvailable
               : kv::kUsageReplaced;
}

uint32_t remove_data(PCDA cda, uint16_t array, const uint16_t* drives, uint32_t n, uint8_t mode) {
    EC& e = *kv::editable(cda);
    editable_array& a = *kv::editable_array_at(cda, array);
    // Taken first, so that a failure leaves the array as it was.
    kv::OvPtr<uint16_t> list(static_cast<uint16_t*>(KV_MALLOC(kMaxEditableArrayLogicalDrives * sizeof(uint16_t))));
    uint16_t* impacted_ld_list = list.get();
    KV_ASSERT_TEXT(impacted_ld_list, "impacted_ld_list != ((void *)0)", "Failed to allocate ld list for shrink");
    if (!impacted_ld_list) return 0;

    const uint16_t former = a.data_drive_count;
    for (uint32_t i = 0; i < n; ++i) {
        // The last drive takes the place of the removed one, so the order of the list changes.
        // From 4, 7, 9, 12 the removal of 7 leaves 4, 12, 9. A drive that is not found is skipped
        // without shortening the list.
        uint32_t array_count = 0;
        while (array_count < data_count(a) && a.data_drives[array_count] != drives[i]) ++array_count;
        KV_ASSERT_TEXT(array_count < data_count(a), "array_count < editable_array->data_drive_count",
                       "INTERNAL ERROR: Failed to find drive to remove");
        if (array_count >= data_count(a)) continue;
        a.data_drives[array_count] = a.data_drives[data_count(a) - 1];
        --a.data_drive_count;
        set_usage(e, drives[i], removed_usage(cda, drives[i]));
    }
    // Both values are worked out from the shortened list, so they must come after the loop. The
    // alignment is needed for the offsets that follow.
    a.common_sed_type = _OV_GetEditableArrayCommonSEDType(cda, array);
    a.alignment_size_blocks = remaining_alignment(cda, a, nullptr, 0);

    const uint32_t count = lds_by_offset(cda, array, impacted_ld_list);
    // The same packing as in add_data, with the shrunk groups and level. These must be in the
    // record before its blocks per drive are computed, and the former drive count goes into the
    // layout because the list is already shorter.
    uint64_t running = 0;
    bool existing = false;
    for (uint32_t i = 0; i < count; ++i) {
        editable_ld& l = *kv::editable_ld_at(cda, impacted_ld_list[i]);
        if (l.num_parity_groups > 1)
            l.num_parity_groups =
                __OV_CheckShrinkLayout(cda, impacted_ld_list[i], former, static_cast<uint16_t>(n), mode);
        l.RAID_level = shrunk_raid(l.RAID_level, a.data_drive_count);
        l.physical_drive_offset_block = running;
        l.physical_drive_blocks_per_drive = blocks_per_drive(l, a.data_drive_count);
        running = OV_GetNextEditableLogicalDriveAlignedOffset(cda, array, running + l.physical_drive_blocks_per_drive);
        existing = existing || !(l.flags & kEditableLDNewDrive);
    }
    // The transformation flags concern logical drives that exist on the controller, so an array
    // with new ones alone does not need them refreshed.
    if (existing) _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    return 1;
}

// The walk gives up as soon as it is past the number asked for, which depends on the enumeration
// going upward. A drive the enumeration leaves out is not editable, even if its number is in
// range.
bool editable_drive(PCDA cda, uint16_t pd) {
    for (uint16_t d = OV_EnumerateEditablePhysicalDrives(cda, kWalkEnd); d != kWalkEnd && d <= pd;
         d = OV_EnumerateEditablePhysicalDrives(cda, d))
        if (d == pd) return true;
    return false;
}

// The end of the array's furthest LD on the controller: its existing LDs as
// the controller lays them out.
uint64_t committed_end(PCDA cda, const editable_array& a) {
    // The controller's records are used because the copy may hold a layout that is not carried out
    // yet. Logical drives at 0 with 300 blocks and at 300 with 500 give 800. With no existing
    // logical drive the end is 0, and a new drive of any size reaches it.
    uint64_t end = 0;
    if (!OV_RequestArrayConfigurationInformation(cda)) return 0;
    any_ld(cda, a, [&](uint16_t ld, const editable_ld& l) {
        if (!(l.flags & kEditableLDNewDrive) && ld < kMaxLogicalDrivesSupported &&
            (cda->ld_record_list[ld].flags & kLDRecordConfigured)) {
            const LogicalDriveRecord& r = cda->ld_record_list[ld];
            if (r.data_offset + r.blocks_per_drive > end) end = r.data_offset + r.blocks_per_drive;
        }
        return false;
    });
    return end;
}

// Refusals of the swap check; some codes stand for several conditions.
enum SwapDataCode : uint32_t {
    kSwapNoCopy = OV_CHECK_NO_COPY,
    kSwapNoArray = 3,
    kSwapSplitMirrorOrLUCache = 4,
    kSwapNotADataDrive = 5,
    kSwapNotAnEditableDrive = 6,
    kSwapDriveType = 7,
    kSwapBlockSize = 8,
    kSwapTooSmall = 9,
    kSwapUnusable = 10,
    kSwapNotAvailable = 11,
    kSwapControllerNotReady = 12,  // also a locked controller
    kSwapCacheUnusable = 13,
    kSwapArrayBusy = 14,  // also a transformation refused for another reason
    kSwapTransformationMemory = 15,
    kSwapFullStripe = 16,
    kSwapNoSwapSupport = 17,
    kSwapQueueFull = 18,
    kSwapLUCacheEnabled = 19,
    kSwapSpareTooSmall = 20,
    kSwapBackupPower = 21,
    kSwapBootConnector = 22,
    kSwapPredictiveFailure = 23,
    kSwapSEDTypeDiffers = 24,  // also a plain drive for the one drive of an array of SEDs
    kSwapSEDUnusable = 25,
};
constexpr TransformCodes kSwapCodes{.memory = kSwapTransformationMemory,
                                    .backup_power = kSwapBackupPower,
                                    .full_stripe = kSwapFullStripe,
                                    .other = kSwapArrayBusy};
constexpr FitCodes kSwapFit{.block_size = kSwapBlockSize,
                            .drive_type = kSwapDriveType,
                            .boot_connector = kSwapBootConnector,
                            .sed_type_differs = kSwapSEDTypeDiffers,
                            .sed_unusable = kSwapSEDUnusable};

// What the swap check's rows look at; the check reads each group's facts, in
// the order it always has, before that group's rows: `t` the SED types of the
// drives the array keeps (the new drive's for an array of one drive), `s` the
// new drive's SED type check, `w` its status, `counted` the existing logical
// drives with nothing queued.
struct SwapAsk {
    // Facts are read in the same stages as the rows are asked, so a row may use just those of its
    // own or an earlier stage. `counted` is filled in last, by the walk over the logical drives.
    PCDA cda;
    uint16_t array, old_pd, new_pd;
    const EC* e;
    const editable_array* a;
    uint8_t t = 0;
    uint32_t s = 0, w = 0, support = 0, counted = 0;
    // A single drive makes the array's type by itself. There is no remaining drive to compare the
    // new one with, so it is compared with itself and the array's encryption flag has to catch a
    // plain drive.
    bool one_drive() const { return data_count(*a) == 1; }
};
// A larger drive in place of the smallest raises the size the spares need. With data drives of 500
// and 1000 blocks and a spare of 500, swapping the 500 for a 1000 leaves 1000 as the smallest and
// is refused with 20.
bool spare_smaller_after_swap(const SwapAsk& q) {
    if (!q.a->spare_drive_count) return false;
    uint64_t spare = 0, data = 0;
    __OV_FindSmallestArrayDrive(q.cda, q.array, &spare, OV_EnumerateEditableArraySpareDrives);
    __OV_FindSmallestDrive(q.cda, q.array, &q.old_pd, 1, &q.new_pd, 1, &data);
    return spare < data;
}
const kv::Rule<SwapAsk> kSwapArrayRules[] = {
    {.holds = [](const SwapAsk& q) { return !q.e; }, .code = kSwapNoCopy},
    {.holds = [](const SwapAsk& q) { return !q.a; }, .code = kSwapNoArray},
    {.holds = [](const SwapAsk& q) { return !listed(q.a->data_drives, data_count(*q.a), q.old_pd); },
     .code = kSwapNotADataDrive},
    {.holds = spare_smaller_after_swap, .code = kSwapSpareTooSmall},
};
const kv::Rule<SwapAsk> kSwapPlaceRules[] = {
    {.holds = [](const SwapAsk& q) { return !editable_drive(q.cda, q.new_pd); }, .code = kSwapNotAnEditableDrive},
    {.holds = [](const SwapAsk& q) { return split_or_committed_lu_cache(*q.a); }, .code = kSwapSplitMirrorOrLUCache},
};
const kv::Rule<SwapAsk> kSwapDriveRules[] = {
    {.holds = [](const SwapAsk& q) { return usage_of(*q.e, q.new_pd) != kv::kUsageAvailable; },
     .code = kSwapNotAvailable},
    {.holds = [](const SwapAsk& q) { return (q.w & kPDStatusUnusable) != 0; }, .code = kSwapUnusable},
    {.holds = [](const SwapAsk& q) { return sam_on(q.cda) && (q.w & kPDStatusPredictiveFailure); },
     .code = kSwapPredictiveFailure},
};
uint32_t swap_compat_code(const SwapAsk& q) {
    return compat_code(__OV_IsDriveCompatibleWithEditableArray(q.cda, q.array, q.new_pd), kSwapFit);
}
uint32_t swap_sed_code(const SwapAsk& q) { return sed_type_code(q.s, kSwapFit); }
const kv::Rule<SwapAsk> kSwapStateRules[] = {
    {.holds = [](const SwapAsk& q) { return status_refuses(q.cda, q.array); }, .code = kSwapArrayBusy},
    {.holds = [](const SwapAsk& q) { return !kv::controller_ok(q.cda) || kv::controller_locked(q.cda); },
     .code = kSwapControllerNotReady},
    {.holds =
         [](const SwapAsk& q) { return !(q.support & kv::kTransformsWithoutBackupPower) && kv::cache_unusable(q.cda); },
     .code = kSwapCacheUnusable},
    {.gives = swap_compat_code},
    {.holds =
         [](const SwapAsk& q) {
             // The new drive has to reach the end of what is laid out, not the common drive size.
             // If the drives have 1000 blocks and the logical drives end at 800, a drive of 900
             // passes, and swap then lowers the common size to 900.
             return OV_GetPhysicalDriveSize(q.cda, q.new_pd, OV_PD_SIZE_USABLE_BLOCKS) < committed_end(q.cda, *q.a);
         },
     .code = kSwapTooSmall},
    {.gives = swap_sed_code},
    {.holds =
         [](const SwapAsk& q) {
             return q.one_drive() && q.t == kSEDTypeNone && (q.a->flags & kEditableArraySEDEncrypted);
         },
     .code = kSwapSEDTypeDiffers},
};
// Once an existing logical drive was tested.
const kv::Rule<SwapAsk> kSwapTransformRules[] = {
    {.holds = [](const SwapAsk& q) { return !(q.support & kControllerSupportsArrayDriveSwap); },
     .code = kSwapNoSwapSupport},
    {.holds = [](const SwapAsk& q) { return OV_IsEditableControllerLUCacheEnabled(q.cda) != 0; },
     .code = kSwapLUCacheEnabled},
    {.holds = [](const SwapAsk& q) { return q.counted > queue_room(q.cda); }, .code = kSwapQueueFull},
};

uint32_t can_swap(PCDA cda, uint16_t array, uint16_t old_pd, uint16_t new_pd) {
    const EC* e = kv::editable(cda);
    SwapAsk ask{.cda = cda,
                .array = array,
                .old_pd = old_pd,
                .new_pd = new_pd,
                .e = e,
                .a = e ? kv::editable_array_at(cda, array) : nullptr};
    if (const uint32_t refused = kv::first_code(kSwapArrayRules, ask, kAllowed); refused != kAllowed) return refused;
    const editable_array* a = ask.a;
    // The drive that leaves is not counted, so it cannot keep out a new drive by its type. For an
    // array of one drive the loop gives 0, and the line after it puts in the new drive's own type.
    for (uint32_t i = 0; i < data_count(*a); ++i)
        if (a->data_drives[i] != old_pd) ask.t |= sed_type_of(cda, a->data_drives[i]);
    if (ask.one_drive()) ask.t = sed_type_of(cda, new_pd);
    ask.s = __OV_CheckPhysicalDriveSEDType(cda, ask.t, e->controller_sed_encryption_status, new_pd);
    if (const uint32_t refused = kv::first_code(kSwapPlaceRules, ask, kAllowed); refused != kAllowed) return refused;
    ask.w = OV_GetPhysicalDriveStatusInfo(cda, new_pd);
    if (const uint32_t refused = kv::first_code(kSwapDriveRules, ask, kAllowed); refused != kAllowed) return refused;
    ask.support = OV_ControllerSupportsTransformations(cda);
    if (const uint32_t refused = kv::first_code(kSwapStateRules, ask, kAllowed); refused != kAllowed) return refused;

    bool tested = false;
    uint32_t code = kAllowed;
    // A swap keeps level, groups and offsets, so each existing logical drive is tested without a
    // proposal. New ones are passed over. Those not yet queued are counted in `ask`, where the row
    // on the queue's room reads the number.
    any_ld(cda, *a, [&](uint16_t ld, const editable_ld& l) {
        if (l.flags & kEditableLDNewDrive) return false;
        tested = true;
        LOGICAL_DRIVE_TRANSFORMATION_SETTINGS settings{};
        code = kv::transform_code(transform_test(cda, ld, nullptr, settings), kSwapCodes);
        if (!queued(l)) ++ask.counted;
        return code != kAllowed;
    });
    if (code != kAllowed) return code;
    return tested ? kv::first_code(kSwapTransformRules, ask, kAllowed) : kAllowed;
}

void swap(PCDA cda, uint16_t array, uint16_t old_pd, uint16_t new_pd) {
    EC& e = *kv::editable(cda);
    editable_array& a = *kv::editable_array_at(cda, array);
    // The new drive takes exactly the place of the old one, so the order of the data drives is
    // kept. The values below are computed from the list and must follow this loop.
    for (uint32_t i = 0; i < data_count(a); ++i)
        if (a.data_drives[i] == old_pd) a.data_drives[i] = new_pd;
    a.common_sed_type = _OV_GetEditableArrayCommonSEDType(cda, array);
    // In an array of several drives the new one was checked against the common type and block
    // size, so these stay. A single drive is the whole array, and its own values become the common
    // ones.
    if (data_count(a) == 1) {
        a.common_drive_type = OV_GetPhysicalDriveBasicInfo(cda, new_pd);
        a.common_block_size =
            static_cast<uint16_t>(OV_GetPhysicalDriveSize(cda, new_pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE));
    }
    uint64_t smallest = 0;
    __OV_FindSmallestDrive(cda, array, nullptr, 0, nullptr, 0, &smallest);
    a.common_drive_size_blocks = smallest;
    set_usage(e, new_pd, kv::kUsageData);
    // The old drive is unassigned or replaced depending on the controller's record, as with a
    // removal. Both usages are set before the two refreshes, which then see the finished change.
    set_usage(e, old_pd, removed_usage(cda, old_pd));
    _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    _OV_RefreshEditableControllerBootVolumes(cda);
}

}  // namespace

extern "C" {

// The mode picks among the ways to lay out parity groups and may be 1 to 3 where an array has such
// logical drives. The list stays as the caller gave it, and the check takes it as const.
KV_API uint32_t OV_CanAddEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t* drives, size_t count,
                                                 uint8_t mode) {
    return can_add_data(cda, array, drives, count, mode);
}
KV_API uint32_t OV_AddEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t* drives, size_t count, uint8_t mode) {
    KV_ACT(
        ", %u, %p, %zu, %u", can_add_data(cda, array, drives, count, mode), 0u,
        [&] {
            // The count is narrowed after the check, which limited it to the free places in the
            // array, so no part of it is lost.
            add_data(cda, array, drives, static_cast<uint32_t>(count), mode);
            return 1u;
        },
        unsigned{array}, static_cast<const void*>(drives), count, unsigned{mode});
}

KV_API uint32_t OV_CanRemoveEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t* drives, size_t count,
                                                    uint8_t mode) {
    return can_remove_data(cda, array, drives, count, mode);
}
// The result comes from remove_data itself, so 0 can mean more than a refusal: it is also returned
// when there was no memory for the work list, and the array is unchanged then.
KV_API uint32_t OV_RemoveEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t* drives, size_t count,
                                                 uint8_t mode) {
    KV_ACT(
        ", %u, %p, %zu, %u", can_remove_data(cda, array, drives, count, mode), 0u,
        [&] { return remove_data(cda, array, drives, static_cast<uint32_t>(count), mode); }, unsigned{array},
        static_cast<const void*>(drives), count, unsigned{mode});
}

KV_API uint32_t OV_CanSwapEditableArrayDataDrive(PCDA cda, uint16_t array, uint16_t old_pd, uint16_t new_pd) {
    return can_swap(cda, array, old_pd, new_pd);
}
// Asking for the same drive as old and new is refused by the check, because a data drive of the
// array is not available, so swap can treat the two numbers as different drives.
KV_API uint32_t OV_SwapEditableArrayDataDrive(PCDA cda, uint16_t array, uint16_t old_pd, uint16_t new_pd) {
    KV_ACT(
        ", %u, %u, %u", can_swap(cda, array, old_pd, new_pd), 0u,
        [&] {
            swap(cda, array, old_pd, new_pd);
            return 1u;
        },
        unsigned{array}, unsigned{old_pd}, unsigned{new_pd});
}

}  // extern "C"
