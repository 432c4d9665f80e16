// Editable logical-drive settings: creating, placing, levelling, striping,
// sizing and deleting the logical drives of the working copy, and their
// options (initialization method, accelerator, label, lock, LU cache
// association). Nothing here talks to the controller; the commit writes the
// result. Every act runs its check again and changes nothing when refused.
#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using EC = EDITABLE_CONFIGURATION;
using Settings = LOGICAL_DRIVE_TRANSFORMATION_SETTINGS;
using kv::kWalkEnd;

// The checks answer 1 to let an act go on and start their refusals at 2, so a caller must compare
// with this value. Testing a check's result for non-zero would take every refusal as consent.
constexpr uint32_t kAllowed = 1;
constexpr uint32_t kNoCopy = 2;
// Marks both "in no array" and "no partner". A new record must get it written in explicitly,
// because a zeroed field would name array 0 or drive 0, which are usable numbers.
constexpr uint16_t kNone = 0xFFFF;

// The two policies an LU cache association accepts. A stored policy of 0 means none was given yet,
// and the lock check and the flags word treat a cache drive in that state as incomplete.
enum : uint8_t { kWriteThrough = 2, kWriteBack = 3 };
// Bits rather than choices: one method byte may carry both, and the check judges each bit by
// itself.
enum : uint8_t { kInitRapidParity = 0x1, kInitOPO = 0x2 };

using namespace kv::array_status;
// Array conditions a new logical drive may be placed beside.
constexpr uint32_t kArrayNewLDStates = kArrayTransformationQueued | kArrayEncryptionTransformation | kArrayExpansion |
                                       kArrayParityInitialization | kArrayLogicalDriveFailed;
using namespace kv::ld_status;
// At 512 bytes per block this is 16 MiB. The create, place and level checks share it, so a drive
// that may be created is measured against the same least room when it is placed and levelled.
constexpr uint64_t kFewestBlocks = 32768;            // of a new LD, before rounding
// Kept in bytes because the number of blocks depends on the array: 33,554,432 blocks of 512 bytes,
// but 4,194,304 blocks of 4,096 bytes.
constexpr uint64_t kLUCacheLeastBytes = 1ull << 34;  // 16 GiB
// With 512-byte blocks this is a 64 KiB line. A new drive placed on an LU cache array starts with
// it, and the room test made before that placement assumes the same line, so the two must stay
// equal.
constexpr uint32_t kLUCacheDefaultLineBlocks = 128;
constexpr uint32_t kMiB = 1048576;
constexpr uint16_t kDefaultBlockSize = 512;

template <class T>
constexpr T max_of(T a, T b) {
    return a < b ? b : a;
}

// ---- The record and its array.

bool has(const editable_ld& l, uint64_t f) { return (l.flags & f) != 0; }
// Separates the two paths in nearly every act here. A new drive can be edited field by field in
// the copy, while an existing one changes by a transformation and has to pass the controller,
// array and queue tests too.
bool is_new(const editable_ld& l) { return has(l, kEditableLDNewDrive); }
bool is_lu_cache(const editable_ld& l) { return has(l, kEditableLDLUCache); }
// Such a drive already has its place in the transformation queue, so a further change to it must
// not be counted as one more entry.
bool queued(const editable_ld& l) { return has(l, kEditableLDTransformation); }
// Looks at the number only. The partner's slot may still be empty, so code that needs the record
// has to test partner_of for null as well.
bool has_partner(const editable_ld& l) { return l.lu_cache_ld_number != kNone; }
// A data LD served by an LU cache.
bool has_lu_cache(const editable_ld& l) { return !is_lu_cache(l) && has_partner(l); }

// The array the LD's number names (its current array), or null.
editable_array* array_of(PCDA cda, const editable_ld& l) { return kv::editable_array_at(cda, l.editable_array_number); }
// The array of a placed LD; null while it is not placed.
editable_array* placed_array(PCDA cda, const editable_ld& l) {
    // An existing drive's array is reached through array_of even without the placed flag, whereas
    // a new drive has no usable array until that flag is set. Rows that ask for a placed drive
    // rely on this null.
    return has(l, kEditableLDPlaced) ? array_of(cda, l) : nullptr;
}
// The partner's record; null for none, a number beyond the slots or an empty slot.
editable_ld* partner_of(PCDA cda, const editable_ld& l) { return kv::editable_ld_at(cda, l.lu_cache_ld_number); }
// The drive an act changes: null where its check refused or the number names no drive.
editable_ld* allowed_ld(PCDA cda, uint16_t ld, uint32_t code) {
    // Joins the verdict and the lookup, so a setter needs one null test to cover a refusal and a
    // missing record alike.
    return code == kAllowed ? kv::editable_ld_at(cda, ld) : nullptr;
}

uint16_t number(const editable_array& a) { return a.editable_array_number; }
uint16_t usable(const editable_array& a, uint8_t raid, uint8_t groups) {
    // The level and group count are arguments because the level check has to try values the drive
    // does not have yet. The overload below uses those already stored in the drive.
    return __OV_GetUsableDriveCount(a.data_drive_count, raid, groups);
}
uint16_t usable(const editable_array& a, const editable_ld& l) { return usable(a, l.RAID_level, l.num_parity_groups); }
uint64_t next_offset(PCDA cda, const editable_array& a) {
    return OV_GetEditableArrayNextLogicalDriveOffset(cda, number(a));
}
uint64_t aligned(PCDA cda, const editable_array& a, uint64_t offset) {
    return OV_GetNextEditableLogicalDriveAlignedOffset(cda, number(a), offset);
}
// Per-drive blocks left behind the array's last LD.
uint64_t free_per_drive(PCDA cda, const editable_array& a) {
    // The comparison comes first because the subtraction is unsigned: a next offset beyond the
    // drive size would otherwise wrap into an enormous free space and let room tests pass.
    const uint64_t next = next_offset(cda, a);
    return a.common_drive_size_blocks > next ? a.common_drive_size_blocks - next : 0;
}
// Arrays whose existing drives may not be moved, levelled, restriped or resized. A new drive may
// still be placed on an LU cache array, which is why the place check tests the two flags
// separately for it.
bool frozen(const editable_array& a) { return (a.flags & (kEditableArraySplitMirror | kEditableArrayLUCache)) != 0; }
bool holds_new(const editable_array& a) { return (a.flags & kEditableArrayHasNewLD) != 0; }
bool sed_array(const editable_array& a) { return (a.flags & kEditableArraySEDEncrypted) != 0; }
// Blocks of 16 GiB in a block size (512 when unknown).
uint64_t lu_cache_least_blocks(uint16_t block_size) {
    // A block size of 0 falls back to 512, which also keeps the division defined. For 512 the
    // result is 33,554,432 blocks.
    return kLUCacheLeastBytes / (block_size ? block_size : kDefaultBlockSize);
}

// The last LD of an array by offset.
bool last_in_array(PCDA cda, const editable_array& a, uint16_t ld) {
    // The reverse walk started from the end marker yields the drive with the highest offset.
    // Nothing lies behind that drive, so removing it moves no other one.
    return OV_rEnumerateEditableArrayLogicalDrivesByOffset(cda, number(a), kWalkEnd) == ld;
}

// ---- The controller.

bool supports(PCDA cda, uint32_t kind) { return (OV_ControllerSupportsTransformations(cda) & kind) != 0; }
bool lu_cache_enabled(PCDA cda) { return OV_IsEditableControllerLUCacheEnabled(cda) != 0; }
uint32_t array_status(PCDA cda, const editable_array& a) { return OV_GetEditableArrayStatusInfo(cda, number(a)); }
// Idle is not busy, and a status of exactly one queued transformation is busy only when the queued
// work includes a move or an encoding. The status is compared whole, so a queued transformation
// together with a second condition counts as busy.
bool array_busy(PCDA cda, const editable_array& a) {
    const uint32_t status = array_status(cda, a);
    if (status == kArrayNothing) return false;
    if (status != kArrayTransformationQueued) return true;
    return (_OV_GetEditableArrayQueuedTransformations(cda, number(a)) & kEditableLDMoveOrEncode) != 0;
}
// Keeps the low byte of the status word, which is the part compared with the state constants here.
// The association check reads the whole word instead because it also judges the upper bits.
uint8_t ld_status(PCDA cda, uint16_t ld) { return static_cast<uint8_t>(OV_GetLogicalDriveStatusInfo(cda, ld)); }
// Without a working copy there are no SED bits, so the tests on single bits below simply find
// nothing set.
uint64_t sed_status(PCDA cda) {
    const EC* e = kv::editable(cda);
    return e ? e->controller_sed_encryption_status : 0;
}
uint8_t lu_cache_algorithm(PCDA cda) {
    return (OV_ControllerSupportsLUCache(cda) & kv::kLUCacheSupportsVersion2) ? 2 : 1;
}

// RAID 0 on an array whose spares replace failed drives for good needs the
// spare activation mode that allows it.
bool raid0_refused_by_spares(PCDA cda, const editable_array& a, uint8_t raid) {
    // All four conditions must meet: RAID 0, at least one spare, spares of the auto-replace type,
    // and a controller spare mode other than the predictive one. An array without spares therefore
    // never triggers it.
    return raid == OV_RAID_0 && a.spare_drive_count > 0 &&
           OV_GetEditableArraySpareType(cda, number(a)) == OV_SPARE_AUTO_REPLACE &&
           OV_GetEditableControllerSAM(cda) != kv::kSAMPredictive;
}

// Refusals of the place-or-move check; some codes stand for several conditions.
enum PlaceCode : uint32_t {
    // These values are what OV_CanSetEditableLogicalDriveArray returns, so renumbering one changes
    // the meaning seen by callers. 1 stays free for the allowed answer.
    kPlaceNoCopy = kNoCopy,
    kPlaceNoDrive = 3,  // also an existing drive without its array
    kPlaceNoTarget = 4,
    kPlaceTargetEmpty = 5,
    kPlaceNoRoom = 6,
    kPlaceBeforeCreatableSpace = 7,
    kPlaceElsewhere = 8,
    kPlaceLocked = 9,
    kPlaceLayoutNotFinal = 10,
    kPlaceBesideNewDrive = 11,
    kPlaceArrayBusy = 12,  // also a transformation refused
    kPlaceNoMoves = 14,
    kPlaceFrozenArray = 15,
    kPlaceOtherDriveCount = 16,
    kPlaceControllerNotReady = 17,  // also a locked controller
    kPlaceControllerBusy = 18,
    kPlaceTransformationMemory = 19,
    kPlaceAlreadyThere = 20,
    kPlaceQueueFull = 21,
    kPlaceLUCacheEnabled = 22,
    kPlaceLUCacheShort = 23,
    kPlaceTooSmall = 24,
    kPlaceOtherBlockSize = 25,
    kPlaceBackupPower = 26,
    kPlaceFullStripe = 27,
    kPlaceRAID0Spares = 28,
    kPlaceSEDAdapterPassword = 29,
    kPlaceSEDMasterKey = 30,
    kPlaceNVMeStrip = 31,
};

// Refusals of the RAID level check; some codes stand for several conditions.
enum LevelCode : uint32_t {
    // The answers of OV_CanSetEditableLogicalDriveRAIDLevel. A missing copy and a missing drive
    // share one code, so a caller can't tell them apart from the number alone.
    kLevelNoCopy = kNoCopy,  // also no such drive
    kLevelLocked = 3,
    kLevelNotPlaced = 4,
    kLevelUnsupported = 6,
    kLevelInvalid = 7,
    kLevelSame = 8,
    kLevelFullStripe = 9,  // also no strip range, or transformation memory
    kLevelNoRoom = 10,
    kLevelNoMigration = 12,
    kLevelControllerNotReady = 13,  // also locked with a drive to encrypt
    kLevelControllerBusy = 14,
    kLevelFrozenArray = 15,
    kLevelArrayBusy = 16,  // also a transformation refused
    kLevelQueueFull = 17,
    kLevelLUCacheEnabled = 18,
    kLevelBesideNewDrive = 19,
    kLevelBackupPower = 20,
    kLevelRAID0Spares = 21,
};

// Refusals of the create check.
enum CreateCode : uint32_t {
    kCreateNoCopy = kNoCopy,
    kCreateNoRoom = 4,  // no free drive and no array with room
    kCreateTooMany = 5,
    kCreateLocked = 7,
};

// Refusals of the delete check; some codes stand for several conditions.
enum DeleteCode : uint32_t {
    // The answers of OV_CanDeleteEditableLogicalDrive. The delete itself answers only 0 or 1, so
    // the reason for a refusal has to be fetched from the check.
    kDeleteNoCopy = kNoCopy,
    kDeleteNoDrive = 3,  // also its partner or an existing drive's array missing
    kDeleteBesideNewDrive = 6,
    kDeleteNoMoves = 7,
    kDeleteControllerNotReady = 8,
    kDeleteControllerBusy = 9,
    kDeleteArrayBusy = 10,             // also a transformation refused
    kDeleteTransformationMemory = 11,  // also a full stripe beyond the safe size
    kDeleteQueueFull = 12,
    kDeleteLUCacheEnabled = 13,
    kDeleteLUCacheNotLast = 15,
    kDeleteLUCacheUnflushed = 16,
    kDeleteLUCacheBusy = 17,
    kDeleteBackupPower = 18,
    kDeleteSEDLocked = 19,
    kDeleteSEDMasterKey = 20,
};

// Refusals of the strip-size check; some codes stand for several conditions.
enum StripSizeCode : uint32_t {
    // The answers of OV_CanSetEditableLogicalDriveStripSize. The same number means something else
    // in another check's list, so a code must be read together with the check that gave it.
    kStripSizeNoCopy = kNoCopy,  // also no such drive
    kStripSizeLocked = 3,
    kStripSizeNotPlaced = 4,
    kStripSizeNoLevel = 5,
    kStripSizeSame = 6,  // also an LU cache drive, whose strip follows its line
    kStripSizeOutOfRange = 7,
    kStripSizeNotAPower = 8,
    kStripSizeNoMigration = 10,
    kStripSizeControllerNotReady = 11,  // also locked with a drive to encrypt
    kStripSizeControllerBusy = 12,
    kStripSizeFrozenArray = 13,
    kStripSizeArrayBusy = 14,  // also a transformation refused
    kStripSizeNoRoom = 15,
    kStripSizeTransformationMemory = 16,  // also a full stripe beyond the safe size
    kStripSizeQueueFull = 17,
    kStripSizeLUCacheEnabled = 18,
    kStripSizeBesideNewDrive = 19,
    kStripSizeBackupPower = 20,
};

// Refusals of the size check; some codes stand for several conditions.
enum SizeCode : uint32_t {
    // The answers of OV_CanSetEditableLogicalDriveSize. A new drive can only get the codes from 2
    // to 9, since the remaining ones come from rows and follow-on tests run for existing drives.
    kSizeNoCopy = kNoCopy,  // also no such drive
    kSizeLocked = 3,
    kSizeNotPlaced = 4,
    kSizeNoLevel = 5,
    kSizeNoStrip = 6,
    kSizeBadUnit = 7,
    kSizeBelowLeast = 8,
    kSizeAboveMost = 9,
    kSizeFullStripe = 10,
    kSizeShrinksTooFar = 11,
    kSizeSame = 12,
    kSizeControllerNotReady = 13,  // also a locked controller
    kSizeControllerBusy = 14,
    kSizeArrayBusy = 15,  // also a transformation refused
    kSizeFrozenArray = 16,
    kSizeNoMigration = 17,
    kSizeTransformationMemory = 18,
    kSizeQueueFull = 19,
    kSizeLUCacheEnabled = 20,
    kSizeBackupPower = 21,
};

// Refusals of the initialization-method check. The rapid-initialization
// refusal is ORed into the offline one: both methods asked may give 6 | 8,
// 6 | 9, 6 | 10 or 6 | 14.
enum MethodCode : uint32_t {
    // Every single refusal is above 1, and a result of no refusal bits is turned into 1 at the end
    // of the check, so the working value 0 is not returned.
    kMethodNoCopy = kNoCopy,  // also no such drive
    kMethodLocked = 3,
    kMethodNotPlaced = 4,
    kMethodNoLevel = 5,
    kMethodNoRapid = 6,
    kMethodNoOPO = 8,
    kMethodOPONotSSD = 9,
    kMethodOPOShared = 10,  // beside other drives on an array not all NVMe
    kMethodLUCacheDrive = 12,
    kMethodHasLUCache = 13,
    kMethodOPOAllNVMe = 14,
    kMethodControllerLocked = 15,
};

// Refusals of the accelerator check; some codes stand for several conditions.
enum AcceleratorCode : uint32_t {
    kAcceleratorNoDrive = 2,
    kAcceleratorNoCopy = 3,
    kAcceleratorNotPlaced = 4,
    kAcceleratorNotBypassArray = 5,
    kAcceleratorUnsupported = 6,  // also an unknown accelerator, or no cache
    kAcceleratorBypassBound = 7,
    kAcceleratorNotSSD = 8,
    kAcceleratorSame = 9,
    kAcceleratorArrayTransforming = 11,
    kAcceleratorRebuilding = 12,
    kAcceleratorLUCache = 13,
    kAcceleratorInitializing = 14,
    kAcceleratorSplitMirror = 16,
    kAcceleratorDriveFailed = 17,
    kAcceleratorControllerLocked = 18,
    kAcceleratorSEDMasterKey = 19,
    kAcceleratorForeignSED = 20,
};

// Refusals of the label check; some codes stand for several conditions.
enum LabelCode : uint32_t {
    kLabelNoCopy = kNoCopy,
    kLabelNoDrive = 3,
    kLabelNotPlaced = 5,
    kLabelUnprintable = 6,
    kLabelEmpty = 7,  // also no label or a length of 0
    kLabelTooLong = 8,
    kLabelLUCacheDrive = 9,
    kLabelInitializing = 10,
    kLabelNotData = 11,
};

// Refusals of the lock check.
enum LockCode : uint32_t {
    // Here 2 means the drive is already locked and a missing copy is 3, unlike the lists that
    // begin with the missing copy.
    kLockAlready = 2,
    kLockNoCopy = 3,  // also no such drive
    kLockNotPlaced = 4,
    kLockNoLevel = 5,
    kLockNoStrip = 6,
    kLockNoSize = 7,
    kLockLUCacheIncomplete = 8,  // an LU cache drive without partner or policy
};

// Refusals of the LU cache association check; some codes stand for several conditions.
enum AssociationCode : uint32_t {
    kAssociationNoCopy = kNoCopy,
    kAssociationNoDataDrive = 3,   // also a data drive on a frozen array
    kAssociationNoCacheDrive = 4,  // also not an LU cache drive
    kAssociationCacheNotPlaced = 5,
    kAssociationCacheNoLevel = 6,
    kAssociationDataNotPlaced = 7,
    kAssociationBypassArray = 8,
    kAssociationSame = 9,
    kAssociationCacheTaken = 10,
    kAssociationPolicyUnsupported = 11,
    kAssociationBadPolicy = 12,
    kAssociationDataTooLarge = 13,
    kAssociationDataTooSmall = 14,
    kAssociationCacheStatus = 16,
    kAssociationDataTaken = 17,
    kAssociationBlockSize = 18,
    kAssociationBootConnector = 19,
    kAssociationDataBelowCache = 20,
    kAssociationCacheState = 21,
    kAssociationControllerLocked = 22,
    kAssociationSEDDiffers = 23,
};

// Refusals of the LU cache line-size check.
enum LineSizeCode : uint32_t {
    kLineSizeNoCopy = kNoCopy,
    kLineSizeNoDrive = 3,  // also no cache drive, or one of no block size
    kLineSizeLocked = 4,
    kLineSizeNoLevel = 5,
    kLineSizeBelowBlock = 6,
    kLineSizeUnsupported = 7,
    kLineSizeSame = 8,
    kLineSizeTooLarge = 9,
    kLineSizeNoStrip = 10,
    kLineSizeControllerLocked = 11,
};

// A SED target array while the SED state forbids new volumes on it; 0 otherwise.
uint32_t sed_target_refusal(PCDA cda, const editable_array& t) {
    // Gives 0 to let the place rules continue. Only arrays flagged as SED encrypted are judged,
    // and when both waiting bits are set the adapter password is the one reported.
    if (!sed_array(t)) return 0;
    if (sed_status(cda) & kv::msed::kWaitingOnAdapterPassword) return kPlaceSEDAdapterPassword;
    if (sed_status(cda) & kv::msed::kWaitingOnMasterKey) return kPlaceSEDMasterKey;
    return 0;
}

// ---- Follow-on transformation check: an LD that changes (or is deleted)
// moves the LDs behind it, so each of them must be transformable.

// What a check answers for a refusal of a drive's transformation, and for
// more transformations than the queue takes.
struct FollowOnCodes {
    // The follow-on judgement is the same for five checks, but each has its own numbering. The
    // caller passes its table, and the shared code returns numbers that fit the caller's list.
    kv::TransformCodes transform;
    uint32_t queue_full;
};
// A shortage of transformation memory and an unsafe full stripe share one code here. Any refusal
// without its own entry becomes the array-busy code.
constexpr FollowOnCodes kDeleteCodes{.transform = {.memory = kDeleteTransformationMemory,
                                                   .backup_power = kDeleteBackupPower,
                                                   .full_stripe = kDeleteTransformationMemory,
                                                   .other = kDeleteArrayBusy},
                                     .queue_full = kDeleteQueueFull};
// Used for both halves of a move: the moved drive on its target array and the drives it leaves
// behind in its old one.
constexpr FollowOnCodes kArrayCodes{.transform = {.memory = kPlaceTransformationMemory,
                                                  .backup_power = kPlaceBackupPower,
                                                  .full_stripe = kPlaceFullStripe,
                                                  .other = kPlaceArrayBusy},
                                    .queue_full = kPlaceQueueFull};
// The strip-range refusal, the memory refusal and the full-stripe refusal of a level change all
// come out as the same code 9.
constexpr FollowOnCodes kRAIDCodes{.transform = {.memory = kLevelFullStripe,
                                                 .backup_power = kLevelBackupPower,
                                                 .full_stripe = kLevelFullStripe,
                                                 .other = kLevelArrayBusy},
                                   .queue_full = kLevelQueueFull};
constexpr FollowOnCodes kStripCodes{.transform = {.memory = kStripSizeTransformationMemory,
                                                  .backup_power = kStripSizeBackupPower,
                                                  .full_stripe = kStripSizeTransformationMemory,
                                                  .other = kStripSizeArrayBusy},
                                    .queue_full = kStripSizeQueueFull};
// Size changes keep memory and full-stripe refusals apart, with codes 18 and 10.
constexpr FollowOnCodes kSizeCodes{.transform = {.memory = kSizeTransformationMemory,
                                                 .backup_power = kSizeBackupPower,
                                                 .full_stripe = kSizeFullStripe,
                                                 .other = kSizeArrayBusy},
                                   .queue_full = kSizeQueueFull};

// Takes results other than 1 from judge. The callers test for the allowed value first, so a pass
// is not sent through the table.
uint32_t mapped(const FollowOnCodes& c, uint32_t result) { return kv::transform_code(result, c.transform); }

// An LD's settings with a change written in, judged; 1 when it can be transformed.
template <class Change>
uint32_t judge(PCDA cda, uint16_t ld, Settings& s, Change change) {
    // Starts from the drive's present settings and lets the caller overwrite just the fields that
    // change, so the rest are judged as they stand. The filled settings stay in `s` because
    // callers read the resulting offset and blocks per drive from it.
    s = {};
    // This call answers 0 for success, while the judgement below answers 1. A failure here returns
    // before the change is applied, so `s` then does not describe the wanted state.
    const uint32_t initialized = _OV_InitializeLogicalDriveTransformationSettings(cda, ld, &s);
    if (initialized != 0) return initialized;
    change(s);
    return _OV_CanTransformLogicalDrive(cda, ld, &s);
}

// The LDs behind `from` in offset order, at most the slots.
struct Behind {
    // A snapshot of drive numbers, taken before any offset is written. Walking by offset while
    // place rewrites those offsets could skip or repeat drives.
    uint16_t lds[kMaxEditableArrayLogicalDrives];
    uint32_t count = 0;
};
Behind behind(PCDA cda, const editable_array& a, uint16_t from) {
    // The walk starts after `from`, so that drive must still be in the array's list when this is
    // called. The count limit ends the loop at the size of the fixed array even if the enumeration
    // gives no end marker.
    Behind b;
    for (uint16_t n = OV_EnumerateEditableArrayLogicalDrivesByOffset(cda, number(a), from);
         n != kWalkEnd && b.count < kMaxEditableArrayLogicalDrives;
         n = OV_EnumerateEditableArrayLogicalDrivesByOffset(cda, number(a), n))
        b.lds[b.count++] = n;
    return b;
}

// Judges the LDs behind `from` at a running offset and counts the new
// transformations (`counted` so far); 1, a mapped refusal or the queue code.
uint32_t judge_behind(PCDA cda, const editable_array& a, uint16_t from, uint64_t running, const FollowOnCodes& codes,
                      uint32_t counted, bool walk) {
    // Without the walk the drives behind keep their places, and only the queue room is tested. The
    // strip check uses this when the blocks per drive do not change.
    if (walk) {
        const Behind b = behind(cda, a, from);
        for (uint32_t i = 0; i < b.count; ++i) {
            // An empty slot takes no space and needs no transformation, so the running offset
            // passes over it unchanged.
            const editable_ld* l = kv::editable_ld_at(cda, b.lds[i]);
            if (!l) continue;
            // A new drive does not exist on the controller, so moving it is no transformation. It
            // is not judged or counted, but its blocks still push the running offset on.
            if (!is_new(*l)) {
                Settings s;
                // Only the offset differs for a drive that is moved because of another one. Level,
                // strip and size are judged as they are.
                const uint32_t r =
                    judge(cda, b.lds[i], s, [running](Settings& t) { t.physical_drive_offset_block = running; });
                if (r != kAllowed) return mapped(codes, r);
                // A drive with a queued transformation keeps its single queue entry when it also
                // moves. With three existing drives behind, one of them queued already, two are
                // added.
                if (!queued(*l)) ++counted;
            }
            // Each drive keeps its own size, so the next one begins at the aligned offset behind
            // it. A drive of 1,000 blocks at running offset 5,000 puts its follower at the aligned
            // offset from 6,000.
            running = aligned(cda, a, running + l->physical_drive_blocks_per_drive);
        }
    }
    // Read after the walk and compared in two steps. If the queue already holds more than its
    // depth, the subtraction in the second test would wrap, so the first test has to answer before
    // it.
    const uint32_t in_queue = _OV_GetEditableLogicalDriveTransformationQueueCount(cda);
    if (in_queue > kv::kTransformationQueueDepth || counted > kv::kTransformationQueueDepth - in_queue)
        return codes.queue_full;
    return kAllowed;
}

// The changed LD judged with its change, then the LDs behind it from the
// aligned offset after its new end.
template <class Change>
uint32_t follow_on(PCDA cda, const editable_ld& l, const editable_array& a, const FollowOnCodes& codes, Change change) {
    // Used by the level and size checks of existing drives. The changed drive is judged first,
    // because its resulting end decides where everything behind it would start.
    Settings s;
    const uint32_t r = judge(cda, l.ld_number, s, change);
    if (r != kAllowed) return mapped(codes, r);
    // Offset and size come from the judged settings and not from the record, since the record
    // still holds the old extent while a check runs.
    const uint64_t running = aligned(cda, a, s.physical_drive_offset_block + s.physical_drive_blocks_per_drive);
    // The changed drive itself takes one queue entry unless it already has one.
    return judge_behind(cda, a, l.ld_number, running, codes, queued(l) ? 0 : 1, true);
}

// Places the LDs of a list one after the other from `offset`; true when one
// that exists on the controller was among them.
bool place(PCDA cda, const editable_array& a, const Behind& b, uint64_t offset, bool log) {
    // Reports whether an existing drive was moved, because only then do the transformation flags
    // have to be refreshed by the caller that uses the answer.
    bool existing = false;
    for (uint32_t i = 0; i < b.count; ++i) {
        editable_ld* l = kv::editable_ld_at(cda, b.lds[i]);
        if (!l) continue;
        // Only the offset is written; the sizes stay. The list must have been made before, in the
        // old offset order, and that order is kept.
        l->physical_drive_offset_block = offset;
        existing |= !is_new(*l);
        if (log)
            SC_DebugLog(2, 0, "Setting ld %u sizing: { off:%llu, pd-size:%llu, ld-size:%llu }\n",
                        unsigned{l->ld_number}, static_cast<unsigned long long>(l->physical_drive_offset_block),
                        static_cast<unsigned long long>(l->physical_drive_blocks_per_drive),
                        static_cast<unsigned long long>(l->drive_size_blocks));
        // The start of the next drive follows from the one just placed, using the same alignment
        // rule as judge_behind, so the layout written matches the layout that was judged.
        offset = aligned(cda, a, offset + l->physical_drive_blocks_per_drive);
    }
    return existing;
}

// ---- Size limits of an editable LD.

uint64_t strip_blocks_of(uint32_t bytes, uint16_t block_size) { return block_size ? bytes / block_size : 0; }

// The LU cache caps of a limit.
uint64_t lu_cache_capped(PCDA cda, const editable_ld& l, uint64_t value) {
    // A cache drive is limited by the remaining LU cache memory and by the size of its data drive.
    // A served data drive is limited by the largest volume its algorithm and line can cover. A
    // drive with neither role passes unchanged.
    if (is_lu_cache(l)) {
        value = kv::min_of(
            value, _OV_GetAvailableEditableLUCacheLines(cda, l.lu_cache_algorithm, l.lu_cache_line_size_blocks));
        // The partner's size limits a cache drive only when it can be read. If the data drive is
        // unplaced or has no chosen size, the call gives something other than 1 and that limit is
        // left out.
        uint64_t data_size = 0;
        if (has_partner(l) && OV_GetEditableLogicalDriveSize(cda, l.lu_cache_ld_number, 0, &data_size) == 1)
            value = kv::min_of(value, data_size);
    } else if (has_lu_cache(l)) {
        value =
            kv::min_of(value, __OV_GetLUCacheRAMLimitBlocks(cda, l.lu_cache_algorithm, l.lu_cache_line_size_blocks));
    }
    return value;
}

uint64_t max_size(PCDA cda, const editable_ld& l, const editable_array& a) {
    // The space runs from the drive's own offset to the end of the common drive size, so it is
    // meant for a drive with nothing of importance behind it. Growth of a drive with followers is
    // worked out by max_grown_size.
    const uint16_t b = a.common_block_size;
    // A drive offset at or beyond the common drive size leaves no space instead of a wrapped
    // unsigned difference.
    const uint64_t space = a.common_drive_size_blocks > l.physical_drive_offset_block
                               ? a.common_drive_size_blocks - l.physical_drive_offset_block
                               : 0;
    // The limit is reckoned with the controller's largest strip and not the drive's own, so it
    // does not depend on the strip chosen so far.
    uint64_t strip_bytes = OV_GetControllerStripSizeSupport(cda, kv::kStripLargest);
    // Cache drives have their own strip limit. Where 256 KiB lines are supported, the strip
    // belonging to such lines is used if it is larger.
    if (is_lu_cache(l)) {
        strip_bytes = OV_GetControllerStripSizeSupport(cda, kv::kStripLUCacheLargestStrip);
        if (OV_ControllerSupportsLUCache(cda) & kv::kLUCacheSupportsLines256K)
            strip_bytes = max_of<uint64_t>(strip_bytes, kv::kLUCacheStripOf256KLines);
    }
    // Converts bytes to blocks, for instance 1,048,576 bytes at 512 per block to 2,048 blocks. An
    // array without a block size gives strip 0 and not a division by zero.
    const auto strip = static_cast<uint32_t>(b ? strip_bytes / b : 0);
    // The order matters: usable space first, cylinder rounding next, and the LU cache limits last,
    // so that a limit is compared with a size the drive could really take.
    const uint64_t most = __OV_GetLogicalDriveAdjustedSize(
        __OV_GetLogicalDriveMaxUsableSize(usable(a, l), space, strip), l.sectors_per_track);
    return lu_cache_capped(cda, l, most);
}

uint64_t least_new_size(const editable_ld& l, const editable_array& a) {
    // The smallest plain drive is 32,768 blocks after cylinder rounding with the drive's own
    // sectors per track.
    const uint64_t plain = __OV_GetLogicalDriveAdjustedSize(kFewestBlocks, l.sectors_per_track);
    if (is_lu_cache(l)) return lu_cache_least_blocks(a.common_block_size);
    // A data drive with an LU cache must satisfy both lower limits, the rounded plain one and 16
    // GiB, so the larger counts.
    if (has_lu_cache(l)) return max_of(plain, lu_cache_least_blocks(a.common_block_size));
    return plain;
}

uint64_t max_grown_size(PCDA cda, const editable_ld& l, const editable_array& a) {
    // Starts with the space behind the last drive of the array. Everything behind the growing
    // drive can be shifted towards the end, so free space there is as good as space directly next
    // to it.
    uint64_t space = free_per_drive(cda, a);
    // The alignment gaps behind the LD come back when it grows.
    const editable_ld* cur = &l;
    // `cur` begins at the growing drive and steps through its followers, so each gap is measured
    // once, between neighbours.
    const Behind b = behind(cda, a, l.ld_number);
    for (uint32_t i = 0; i < b.count; ++i) {
        const editable_ld* next = kv::editable_ld_at(cda, b.lds[i]);
        if (!next) continue;
        const uint64_t end = cur->physical_drive_offset_block + cur->physical_drive_blocks_per_drive;
        // A drive ending at 1,000 with its neighbour at 1,024 adds 24 blocks per drive. The
        // comparison keeps touching drives from adding anything and avoids an unsigned wrap.
        if (next->physical_drive_offset_block > end) space += next->physical_drive_offset_block - end;
        cur = next;
    }
    const auto strip = static_cast<uint32_t>(
        strip_blocks_of(OV_GetControllerStripSizeSupport(cda, kv::kStripLargest), a.common_block_size));
    const uint64_t more = __OV_GetLogicalDriveAdjustedSize(
        __OV_GetLogicalDriveMaxUsableSize(usable(a, l), space, strip), l.sectors_per_track);
    // `more` is what the extra space alone can hold, so the present size is added before the LU
    // cache limits are applied. Applying them to `more` by itself would compare them with only the
    // growth.
    return lu_cache_capped(cda, l, more + l.drive_size_blocks);
}

uint64_t least_size(PCDA cda, const editable_ld& l, const editable_array& a) {
    if (is_new(l)) return least_new_size(l, a);
    // The lower limit of an existing drive comes from OV_GetLogicalDriveSize and not from the
    // record in the copy. A drive that was enlarged here can therefore be set back, but not below
    // that size.
    const uint64_t present = OV_GetLogicalDriveSize(cda, l.ld_number, OV_LD_SIZE_BLOCKS);
    if (is_lu_cache(l) || has_lu_cache(l)) return max_of(present, lu_cache_least_blocks(a.common_block_size));
    return present;
}

// ---- Options.

// Rapid parity initialization also for levels without parity.
bool rapid_init_any_level(PCDA cda) {
    // When the feature pages can't be read the answer is no, without trying the older source. The
    // identify data is used only if the controller has no such pages.
    switch (kv::feature_pages(cda)) {
    case kv::Pages::kUnreadable:
        return false;
    case kv::Pages::kLoaded:
        return (kv::page_byte(cda, kPageBackground, 3) & kv::kBackgroundRapidInitializationAnyLevel) != 0;
    case kv::Pages::kNone:
        break;
    }
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    return id && kv::identify_gate(*id, 286) && (id->dwExtraControllerFlags & kv::kExtraRapidInitializationAnyLevel);
}

}  // namespace

extern "C" {

// ---- Type, flags, array and sizes.

KV_API uint32_t OV_GetEditableLogicalDriveType(PCDA cda, uint16_t ld) {
    // Gives 0 when there is no such drive, and 1 for a drive with none of the kind flags, which
    // the rest of the file takes as a plain data drive.
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 0;
    // The rows are tried in order and the first flag set decides, so the LU cache flag wins if a
    // record has several.
    static constexpr struct {
        uint64_t flag;
        uint32_t type;
    } kTypes[] = {{kEditableLDLUCache, 2}, {kEditableLDKind3, 3}, {kEditableLDKind4, 4}, {kEditableLDKind5, 5}};
    for (const auto& t : kTypes)
        if (has(*l, t.flag)) return t.type;
    return 1;
}

KV_API uint32_t OV_GetEditableLogicalDriveFlags(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 0;
    // Says for which drives a row counts. The missing-choice rows are for new drives only, so an
    // existing drive is not reported as unfinished, and the queued rows are for existing drives
    // only.
    enum class Who : uint8_t { kAny, kNew, kExisting };
    static constexpr struct {
        uint32_t bit;
        Who who;
        uint64_t flag;
        bool when_set;
    } kRows[] = {
        {.bit = OV_EDITABLE_LD_NEW, .who = Who::kAny, .flag = kEditableLDNewDrive, .when_set = true},
        {.bit = OV_EDITABLE_LD_LOCKED, .who = Who::kAny, .flag = kEditableLDLocked, .when_set = true},
        {.bit = OV_EDITABLE_LD_TRANSFORMATION_QUEUED,
         .who = Who::kExisting,
         .flag = kEditableLDTransformation,
         .when_set = true},
        {.bit = OV_EDITABLE_LD_ENCODING_QUEUED,
         .who = Who::kExisting,
         .flag = kEditableLDEncodeKeepingData,
         .when_set = true},
        {.bit = OV_EDITABLE_LD_NO_RAID_LEVEL, .who = Who::kNew, .flag = kEditableLDRAIDChosen, .when_set = false},
        {.bit = OV_EDITABLE_LD_NO_STRIP, .who = Who::kNew, .flag = kEditableLDStripChosen, .when_set = false},
        {.bit = OV_EDITABLE_LD_NO_SIZE, .who = Who::kNew, .flag = kEditableLDSizeChosen, .when_set = false},
        {.bit = OV_EDITABLE_LD_NO_ARRAY, .who = Who::kNew, .flag = kEditableLDPlaced, .when_set = false},
        {.bit = OV_EDITABLE_LD_ENCRYPTED, .who = Who::kAny, .flag = kEditableLDEncrypted, .when_set = true},
        {.bit = OV_EDITABLE_LD_VOLATILE_KEY, .who = Who::kAny, .flag = kEditableLDVolatileKey, .when_set = true},
        {.bit = OV_EDITABLE_LD_VOLATILE_KEY_BACKUP,
         .who = Who::kAny,
         .flag = kEditableLDVolatileKeyBackup,
         .when_set = true},
    };
    const bool fresh = is_new(*l);
    uint32_t word = 0;
    // A row with `when_set` false reports a missing flag. A drive fresh from creation thus shows
    // the new bit together with no level, no strip, no size and no array.
    for (const auto& row : kRows) {
        if ((row.who == Who::kNew && !fresh) || (row.who == Who::kExisting && fresh)) continue;
        if (has(*l, row.flag) == row.when_set) word |= row.bit;
    }
    // The initialization method is reported only for new drives, since these bits describe a
    // choice made before the drive exists.
    if (fresh) {
        if (l->logical_drive_initialization_method & kInitRapidParity) word |= OV_EDITABLE_LD_RAPID_PARITY_INIT;
        if (l->logical_drive_initialization_method & kInitOPO) word |= OV_EDITABLE_LD_OFFLINE_PARITY_INIT;
    }
    // Matches the last row of the lock rules: a cache drive without a partner or without a policy
    // is incomplete and can't be locked.
    if (is_lu_cache(*l) && (!has_partner(*l) || l->lu_cache_policy == 0)) word |= OV_EDITABLE_LD_LU_CACHE_INCOMPLETE;
    return word;
}

KV_API uint16_t OV_GetEditableLogicalDriveArray(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    // The stored number is given only with the placed flag. Without it the answer is 0xFFFF, even
    // if the number field holds something.
    return l && has(*l, kEditableLDPlaced) ? l->editable_array_number : kNone;
}

KV_API uint32_t OV_GetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t kind, uint64_t* value) {
    // Cleared before any test, so every refusal leaves 0 behind. size_limits depends on this,
    // because it does not look at the returned code.
    if (value) *value = 0;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l || !value) return 2;
    // The block size can be read at any time after creation, so this kind is answered before the
    // tests for array, level and strip.
    if (kind == OV_EDITABLE_LD_SIZE_BLOCK_SIZE) {
        *value = l->block_size_bytes;
        return 1;
    }
    // Two separate runs of kinds are known, and any number outside them is refused with 2. A new
    // kind has to fall within these bounds and get its own case below.
    const bool known = kind <= OV_EDITABLE_LD_SIZE_STRIP_BYTES ||
                       (kind >= OV_EDITABLE_LD_SIZE_MAX_BYTES && kind <= OV_EDITABLE_LD_SIZE_MIN_BLOCKS);
    if (!known) return 2;
    const editable_array* a = placed_array(cda, *l);
    // From here the refusals follow the order in which a drive is set up: 3 for no array, 4 for no
    // level, 5 for no strip and 6 for no size.
    if (!a) return 3;
    if (!has(*l, kEditableLDRAIDChosen)) return 4;
    if (!has(*l, kEditableLDStripChosen)) return 5;
    // Only the drive's own size needs a chosen size. Strip and limits can be asked earlier, which
    // lets the level setter take the largest size as its default.
    if (kind <= OV_EDITABLE_LD_SIZE_BYTES && !has(*l, kEditableLDSizeChosen)) return 6;
    // The limits are turned into bytes with the array's block size, while the drive's own size and
    // strip use the block size in its record.
    const uint64_t b = a->common_block_size;
    switch (kind) {
    case OV_EDITABLE_LD_SIZE_BLOCKS:
        *value = l->drive_size_blocks;
        break;
    case OV_EDITABLE_LD_SIZE_BYTES:
        *value = l->drive_size_blocks * l->block_size_bytes;
        break;
    case OV_EDITABLE_LD_SIZE_STRIP_BLOCKS:
        *value = l->strip_size_blocks;
        break;
    case OV_EDITABLE_LD_SIZE_STRIP_BYTES:
        *value = static_cast<uint64_t>(l->strip_size_blocks) * l->block_size_bytes;
        break;
    case OV_EDITABLE_LD_SIZE_MAX_BYTES:
        *value = max_size(cda, *l, *a) * b;
        break;
    case OV_EDITABLE_LD_SIZE_MAX_BLOCKS:
        *value = max_size(cda, *l, *a);
        break;
    case OV_EDITABLE_LD_SIZE_MAX_BLOCKS_PER_DRIVE:
        *value = __OV_GetLogicalDriveUsageBlocks(max_size(cda, *l, *a), l->strip_size_blocks, usable(*a, *l));
        break;
    case OV_EDITABLE_LD_SIZE_MIN_NEW_BLOCKS:
        *value = least_new_size(*l, *a);
        break;
    case OV_EDITABLE_LD_SIZE_MIN_NEW_BYTES:
        *value = least_new_size(*l, *a) * b;
        break;
    case OV_EDITABLE_LD_SIZE_MAX_IN_PLACE_BYTES:
        *value = max_grown_size(cda, *l, *a) * b;
        break;
    case OV_EDITABLE_LD_SIZE_MAX_IN_PLACE_BLOCKS:
        *value = max_grown_size(cda, *l, *a);
        break;
    case OV_EDITABLE_LD_SIZE_MIN_BYTES:
        *value = least_size(cda, *l, *a) * b;
        break;
    case OV_EDITABLE_LD_SIZE_MIN_BLOCKS:
        *value = least_size(cda, *l, *a);
        break;
    }
    return 1;
}

// ---- Create.

// What the create check's rows look at.
struct CreateAsk {
    PCDA cda;
    // May be null. The first row of the rules refuses that case before another row reads through
    // it.
    const EC* e;
};

// No free drive, and no array with room for the smallest drive; the arrays
// are walked only when no drive is free.
bool no_room_to_create(const CreateAsk& q) {
    // One available physical drive is enough, since an array can be built on it. The step counters
    // bound both walks in case an enumeration does not come to its end marker.
    PCDA cda = q.cda;
    bool room = false;
    uint32_t steps = 0;
    for (uint16_t pd = OV_EnumerateEditablePhysicalDrives(cda, kWalkEnd);
         pd != kWalkEnd && !room && steps++ < kMaxEditablePhysicalDrives;
         pd = OV_EnumerateEditablePhysicalDrives(cda, pd))
        room = OV_GetEditablePhysicalDriveUsageInfo(cda, pd) == kv::kUsageAvailable;
    steps = 0;
    // With a free drive found the walk starts at the end marker, so no array is looked at.
    for (uint16_t n = room ? kWalkEnd : OV_EnumerateEditableArrays(cda, kWalkEnd);
         n != kWalkEnd && !room && steps++ < kMaxEditableArrays; n = OV_EnumerateEditableArrays(cda, n)) {
        const editable_array* a = kv::editable_array_at(cda, n);
        // The free space has to be greater than the smallest drive, not equal. For 512-byte blocks
        // that means more than 16,777,216 bytes.
        room = a && OV_GetEditableArraySize(cda, n, OV_ARRAY_SIZE_FREE_BYTES) > kFewestBlocks * a->common_block_size;
    }
    return !room;
}

// The rows are tried from the top and the first that holds supplies the code. The test for a
// missing copy must stay first because the count row reads through that pointer.
const kv::Rule<CreateAsk> kCreateRules[] = {
    {.holds = [](const CreateAsk& q) { return !q.e; }, .code = kCreateNoCopy},
    {.holds =
         [](const CreateAsk& q) { return q.e->editable_ld_count >= OV_ControllerSupportsMaxLogicalDriveCount(q.cda); },
     .code = kCreateTooMany},
    {.holds = no_room_to_create, .code = kCreateNoRoom},
    {.holds = [](const CreateAsk& q) { return kv::controller_locked(q.cda); }, .code = kCreateLocked},
};

KV_API uint32_t OV_CanCreateEditableLogicalDrive(PCDA cda) {
    return kv::first_code(kCreateRules, CreateAsk{.cda = cda, .e = kv::editable(cda)}, kAllowed);
}

KV_API uint16_t OV_CreateEditableLogicalDrive(PCDA cda) {
    // The check runs again inside the act, so calling the setter without asking first is refused
    // in the same way as the check would.
    const uint32_t code = OV_CanCreateEditableLogicalDrive(cda);
    KV_ACT_LINE("", code);
    if (code != kAllowed) return kNone;
    EC* e = kv::editable(cda);
    // The controller may support more drives than the copy has slots, so the smaller number bounds
    // the search of the slot list.
    const uint32_t limit =
        kv::min_of<uint32_t>(OV_ControllerSupportsMaxLogicalDriveCount(cda), kMaxEditableLogicalDrives);
    // The lowest empty slot becomes the drive's number, so the number of a drive deleted from the
    // copy can be used again.
    uint32_t n = 0;
    while (n < limit && e->editable_ld_list[n]) ++n;
    if (n >= limit) return kNone;
    // The record starts as zeros, so fields not written here, such as level, strip, sizes, policy
    // and initialization method, are 0. The smart pointer owns it until the slot takes it over.
    kv::OvPtr<editable_ld> owned = kv::make_zeroed<editable_ld>();
    if (!owned) return kNone;
    editable_ld& l = *owned;
    // The label counts as unchanged until a default label is found or one is set.
    l.flags = kEditableLDNewDrive | kEditableLDLabelUnchanged;
    if (e->flags & kConfigEncryptionEnabled) l.flags |= kEditableLDEncrypted;
    l.ld_number = static_cast<uint16_t>(n);
    // Both numbers need the explicit marker, since the zeroed record would otherwise appear to be
    // in array 0 and paired with drive 0.
    l.editable_array_number = kNone;
    l.lu_cache_ld_number = kNone;
    // A provisional value. Placing the drive replaces it with the common block size of the array.
    l.block_size_bytes = kDefaultBlockSize;
    l.sectors_per_track = kv::kCylinderSectorsPerTrack;
    char label[20];
    if (_OV_GetLogicalDriveDefaultLabel(l.ld_number, label, sizeof label) == 1) {
        // The length is bounded by the local buffer, so a label that fills it completely is not
        // read past its end. No terminator is copied, and the zeroed record supplies the zeros
        // behind it.
        std::memcpy(l.logical_drive_label, label, strnlen(label, sizeof label));
        l.flags &= ~kEditableLDLabelUnchanged;
    }
    // The slot becomes the owner here, and OV_DeleteEditableLogicalDrive frees the record from it.
    // Nothing after this line can fail, so the list and the count stay in step.
    e->editable_ld_list[n] = owned.release();
    ++e->editable_ld_count;
    return static_cast<uint16_t>(n);
}

// ---- Delete.

KV_API uint32_t OV_CanDeleteEditableLogicalDrive(PCDA cda, uint16_t ld) {
    // Runs from the records through the SED and cache states to the tests for moving other drives.
    // A new drive skips what concerns the controller, as it exists only in the copy.
    if (!kv::editable(cda)) return kDeleteNoCopy;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return kDeleteNoDrive;
    const editable_array* a = array_of(cda, *l);
    KV_ASSERT_TEXT(a != nullptr, "editable_array != NULL", "Error: Failed to get array of ld %u", unsigned{ld});
    const editable_ld* partner = partner_of(cda, *l);
    // A partner number that leads to no record is refused, because the delete must clear the link
    // on the other side too.
    if (has_partner(*l) && !partner) return kDeleteNoDrive;
    const bool existing = !is_new(*l);
    // A new drive may have no array yet, so only an existing drive is refused for it. The reads of
    // `*a` below are all guarded by `existing`.
    if (existing && !a) return kDeleteNoDrive;
    const bool data = OV_GetEditableLogicalDriveType(cda, ld) == 1;
    // On an array without SED encryption, a locked drive or, for data drives, a locked physical
    // drive stops the delete. On a SED array only the outstanding master key does.
    if (existing) {
        if (!sed_array(*a)) {
            if (ld_status(cda, ld) == kLDStatusSEDLocked ||
                (data && _OV_EditableArrayHasLockedSEDPhysicalDrive(cda, number(*a))))
                return kDeleteSEDLocked;
        } else if (sed_status(cda) & kv::msed::kWaitingOnMasterKey) {
            return kDeleteSEDMasterKey;
        }
        // An LU cache drive can be deleted only from the end of its array, so its removal does not
        // shift other drives.
        if (is_lu_cache(*l) && !last_in_array(cda, *a, ld)) return kDeleteLUCacheNotLast;
    }
    // Deleting a data drive also depends on where its cache drive lies: that one has to be the
    // last of its own array, if it is placed.
    if (data && partner) {
        const editable_array* pa = placed_array(cda, *partner);
        if (pa && !last_in_array(cda, *pa, partner->ld_number)) return kDeleteLUCacheNotLast;
    }
    // Data still in the cache blocks the delete when a data drive is attached, except where the
    // cache drive failed SED qualification. The busy test after it applies with or without a
    // partner.
    if (existing && is_lu_cache(*l)) {
        const uint32_t cache_status = OV_GetLogicalDriveLUCacheStatusInfo(cda, ld);
        if (has_partner(*l) && ld_status(cda, ld) != kLDStatusSEDQualificationFailed &&
            kv::lu_cache_unflushed(cache_status, OV_GetLogicalDriveLUCacheInfo(cda, ld)))
            return kDeleteLUCacheUnflushed;
        if (kv::lu_cache_busy(cache_status)) return kDeleteLUCacheBusy;
    }
    // Removing a drive from the middle closes the gap, which moves every drive behind it. These
    // tests are skipped for the last drive because nothing has to move then.
    if (existing && !last_in_array(cda, *a, ld)) {
        if (!supports(cda, kControllerSupportsLogicalDriveMove)) return kDeleteNoMoves;
        if (holds_new(*a)) return kDeleteBesideNewDrive;
        // An idle array asks for a ready controller and a usable cache. An array that already has
        // something queued is judged by its status instead, so further changes can join a queued
        // one.
        if (array_status(cda, *a) == kArrayNothing) {
            if (!kv::controller_ok(cda)) return kDeleteControllerNotReady;
            if (kv::cache_unusable(cda)) return kDeleteControllerBusy;
        } else if (array_busy(cda, *a)) {
            return kDeleteArrayBusy;
        }
        if (lu_cache_enabled(cda)) return kDeleteLUCacheEnabled;
    }
    const editable_array* placed = placed_array(cda, *l);
    // A new drive that was not placed takes up no space, so nothing behind it needs judging.
    if (!placed) return kAllowed;
    // The drives behind start from the deleted drive's own offset. The count begins at 0 because
    // the delete is not a transformation itself, only the moves it causes are.
    return judge_behind(cda, *placed, ld, l->physical_drive_offset_block, kDeleteCodes, 0, true);
}

KV_API uint32_t OV_DeleteEditableLogicalDrive(PCDA cda, uint16_t ld) {
    const uint32_t code = OV_CanDeleteEditableLogicalDrive(cda, ld);
    KV_ACT_LINE(", %u", unsigned{ld}, code);
    if (code != kAllowed) return 0;
    EC* e = kv::editable(cda);
    // The slot can be read directly, as the check has just found the record under this number.
    editable_ld* l = e->editable_ld_list[ld];
    bool moved = false;
    if (editable_array* a = placed_array(cda, *l)) {
        // Taking the last existing drive away lowers the start of the creatable space by its
        // blocks per drive, held at 0. For a drive further in, the space appears at the end once
        // the others have moved up.
        if (last_in_array(cda, *a, ld)) {
            if (!is_new(*l))
                a->offset_to_creatable_space -=
                    kv::min_of(a->offset_to_creatable_space, l->physical_drive_blocks_per_drive);
        } else {
            // Done while the drive is still in the array's list, because the walk for the drives
            // behind it starts from this drive. The offset it gives up is where the first of them
            // goes.
            moved = place(cda, *a, behind(cda, *a, ld), l->physical_drive_offset_block, false);
        }
    }
    // Only existing drives are noted, since a new one has nothing on the controller to delete.
    if (!is_new(*l) && e->deleted_ld_count < kMaxDeletedLogicalDrives)
        e->deleted_logical_drives[e->deleted_ld_count++] = ld;
    // Comes after the followers were placed and before the flags are refreshed, so the refresh
    // sees the array without the deleted drive.
    if (const editable_array* a = array_of(cda, *l)) _OV_EditableArrayRemoveEditableLogicalDrive(cda, number(*a), ld);
    if (moved) _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    // Deleting a data drive releases its cache drive, which keeps its policy and is marked as
    // changed so that it can be paired again.
    if (!is_lu_cache(*l)) {
        if (editable_ld* p = partner_of(cda, *l)) {
            p->lu_cache_ld_number = kNone;
            p->flags |= kEditableLDLUCacheChanged;
        }
    } else if (has_partner(*l)) {
        // Deleting a cache drive releases its data drive and clears that drive's policy as well,
        // since without a cache the policy has no meaning there.
        editable_ld* data_ld = partner_of(cda, *l);
        KV_ASSERT_TEXT(data_ld != nullptr, "data_ld != NULL", "Failed to find data ld %u of lu cache ld %u",
                       unsigned{l->lu_cache_ld_number}, unsigned{ld});
        if (data_ld) {
            data_ld->lu_cache_ld_number = kNone;
            data_ld->lu_cache_policy = 0;
        }
    }
    // The record is freed only after the last read through `l` and `ld`'s partner. The slot is
    // cleared at once so that later lookups find an empty slot and not freed memory.
    KV_FREE(l);
    e->editable_ld_list[ld] = nullptr;
    --e->editable_ld_count;
    // Runs last, when the slot is already empty, so the deleted drive can't be taken up again as a
    // boot volume.
    _OV_RefreshEditableControllerBootVolumes(cda);
    return 1;
}

// ---- Place or move.

// What the place-or-move check's rows look at. The target's status and next
// free offset are read once the records are found.
struct PlaceAsk {
    // Passed through three groups of rules, with more of it filled in between them. A row may only
    // use fields that are set before its group runs.
    PCDA cda;
    uint16_t array;
    const EC* e;
    const editable_ld* l;
    const editable_array* cur;  // an existing drive's current array
    const editable_array* t;    // the target
    // The drive is new in the copy. Most place rows are written for one kind only and begin with
    // this test, so a new row should state which kind it means.
    bool fresh;
    uint32_t status = 0;
    uint64_t next = 0;
    // An existing drive's size in the target's blocks, and the largest that fits there.
    uint64_t converted = 0, fits = 0;
    // A target with no condition, or only a parity initialization under way.
    bool quiet() const { return status == kArrayNothing || status == kArrayParityInitialization; }
    // True when the array's next free offset lies before the point where drives can be created
    // now, as after a delete that has not been committed.
    bool before_creatable() const { return next < t->offset_to_creatable_space; }
};
using PlaceRule = kv::Rule<PlaceAsk>;

// The order protects the later rows: the copy, the drive, its present array and the target are
// each tested before a row reads through them.
const PlaceRule kPlaceRecordRules[] = {
    {.holds = [](const PlaceAsk& q) { return !q.e; }, .code = kPlaceNoCopy},
    {.holds = [](const PlaceAsk& q) { return !q.l; }, .code = kPlaceNoDrive},
    {.holds = [](const PlaceAsk& q) { return !q.fresh && !q.cur; }, .code = kPlaceNoDrive},
    {.holds = [](const PlaceAsk& q) { return !q.t; }, .code = kPlaceNoTarget},
    {.holds = [](const PlaceAsk& q) { return q.t->data_drive_count == 0; }, .code = kPlaceTargetEmpty},
    {.holds = [](const PlaceAsk& q) { return !q.fresh && q.cur->data_drive_count != q.t->data_drive_count; },
     .code = kPlaceOtherDriveCount},
    {.holds = [](const PlaceAsk& q) { return q.fresh && has(*q.l, kEditableLDLocked); }, .code = kPlaceLocked},
    {.holds =
         [](const PlaceAsk& q) {
             // Must come before the row for a drive placed elsewhere, as that one would match here
             // too and give the less exact code. A placed new drive can't be moved; it has to be
             // deleted and made again.
             return q.fresh && has(*q.l, kEditableLDPlaced) && q.l->editable_array_number == q.array;
         },
     .code = kPlaceAlreadyThere},
    {.holds = [](const PlaceAsk& q) { return q.fresh && has(*q.l, kEditableLDPlaced); }, .code = kPlaceElsewhere},
    {.holds =
         [](const PlaceAsk& q) {
             // A new drive on an LU cache array becomes a cache drive, so memory for at least 16
             // GiB must remain with the default line of 128 blocks.
             return q.fresh && (q.t->flags & kEditableArrayLUCache) &&
                    _OV_GetAvailableEditableLUCacheLines(q.cda, lu_cache_algorithm(q.cda), kLUCacheDefaultLineBlocks) <
                        lu_cache_least_blocks(q.t->common_block_size);
         },
     .code = kPlaceLUCacheShort},
    {.holds = [](const PlaceAsk& q) { return q.l->editable_array_number == q.array; }, .code = kPlaceAlreadyThere},
};

// Run once the target's status and next offset are known. A quiet target is judged by the early
// rows, and any other condition goes to the three array-busy rows in the middle.
const PlaceRule kPlaceRules[] = {
    {.holds = [](const PlaceAsk& q) { return (q.status & kArrayLayoutNotFinal) != 0; }, .code = kPlaceLayoutNotFinal},
    {.holds = [](const PlaceAsk& q) { return q.quiet() && q.fresh && q.before_creatable(); },
     .code = kPlaceBeforeCreatableSpace},
    {.gives = [](const PlaceAsk& q) { return q.quiet() ? sed_target_refusal(q.cda, *q.t) : 0; }},
    // Beside other conditions an existing drive moves only behind queued moves.
    {.holds =
         [](const PlaceAsk& q) {
             // Only moves may be queued on the target: the status has to be the queued
             // transformation alone, and the queued work has to be exactly array moves.
             return !q.quiet() && !q.fresh &&
                    (q.status != kArrayTransformationQueued ||
                     _OV_GetEditableArrayQueuedTransformations(q.cda, q.array) != kEditableLDMoveArray);
         },
     .code = kPlaceArrayBusy},
    {.holds =
         [](const PlaceAsk& q) {
             // A new drive may be placed beside the conditions in kArrayNewLDStates, alone or
             // together. One bit outside that set is enough to refuse it.
             return !q.quiet() && q.fresh && (q.before_creatable() || (q.status & ~kArrayNewLDStates));
         },
     .code = kPlaceArrayBusy},
    {.holds =
         [](const PlaceAsk& q) {
             // A failed logical drive on the target is accepted in general, but not when it is a
             // failed SED drive.
             return !q.quiet() && q.fresh && (q.status & kArrayLogicalDriveFailed) &&
                    _OV_EditableArrayHasFailedSEDLogicalDrive(q.cda, q.array) == 1;
         },
     .code = kPlaceArrayBusy},
    {.holds = [](const PlaceAsk& q) { return !q.fresh && lu_cache_enabled(q.cda); }, .code = kPlaceLUCacheEnabled},
    {.holds = [](const PlaceAsk& q) { return !q.fresh && !supports(q.cda, kControllerSupportsLogicalDriveMove); },
     .code = kPlaceNoMoves},
    {.holds = [](const PlaceAsk& q) { return !q.fresh && (array_status(q.cda, *q.cur) & kArrayLayoutNotFinal); },
     .code = kPlaceLayoutNotFinal},
    {.holds = [](const PlaceAsk& q) { return !q.fresh && array_busy(q.cda, *q.cur); }, .code = kPlaceArrayBusy},
    {.holds = [](const PlaceAsk& q) { return !q.fresh && (!kv::controller_ok(q.cda) || kv::controller_locked(q.cda)); },
     .code = kPlaceControllerNotReady},
    {.holds =
         [](const PlaceAsk& q) {
             // An unusable cache stops a move unless the controller can transform without backup
             // power.
             return !q.fresh && kv::cache_unusable(q.cda) && !supports(q.cda, kv::kTransformsWithoutBackupPower);
         },
     .code = kPlaceControllerBusy},
    {.gives = [](const PlaceAsk& q) { return q.fresh ? 0 : sed_target_refusal(q.cda, *q.t); }},
    {.holds =
         [](const PlaceAsk& q) {
             // A split mirror refuses both kinds of drive. An existing drive is also refused when
             // it would leave a frozen array or enter an LU cache array, whereas a new drive may
             // go onto the latter.
             return (q.t->flags & kEditableArraySplitMirror) ||
                    (!q.fresh && (frozen(*q.cur) || (q.t->flags & kEditableArrayLUCache)));
         },
     .code = kPlaceFrozenArray},
    {.holds = [](const PlaceAsk& q) { return q.fresh && q.before_creatable(); }, .code = kPlaceBeforeCreatableSpace},
    {.holds = [](const PlaceAsk& q) { return q.fresh && q.t->common_drive_size_blocks < q.next + kFewestBlocks; },
     .code = kPlaceNoRoom},
};

// An existing drive moves with its size: the largest drive that fits behind
// the target's last one, and its own size in the target's blocks.
void measure_move(PlaceAsk& q) {
    // Both figures need the target's records and offset, so this runs after the place rules and
    // before the move rules that compare them.
    const editable_array& t = *q.t;
    const editable_ld& l = *q.l;
    const uint64_t space = t.common_drive_size_blocks > q.next ? t.common_drive_size_blocks - q.next : 0;
    // Uses the drive's own strip, level and group count over the target's drives, because a move
    // keeps all three.
    q.fits = __OV_GetLogicalDriveAdjustedSize(
        __OV_GetLogicalDriveMaxUsableSize(usable(t, l), space, l.strip_size_blocks), kv::kCylinderSectorsPerTrack);
    const uint64_t b = t.common_block_size;
    KV_ASSERT_TEXT(b > 0, "target_block_size > 0", "Invalid target blocksize");
    // Rounds up so that no data is cut off: 1,001 blocks of 512 bytes are 512,512 bytes, which
    // need 126 blocks of 4,096. A block size of 0 gives 0, which the size row then refuses.
    q.converted = b ? (l.drive_size_blocks * l.block_size_bytes + b - 1) / b : 0;
}

// Run for existing drives only. The first row asks for equal block sizes, so in the later rows the
// converted size is the same as the drive's own.
const PlaceRule kMoveRules[] = {
    {.holds = [](const PlaceAsk& q) { return q.l->block_size_bytes != q.t->common_block_size; },
     .code = kPlaceOtherBlockSize},
    {.holds =
         [](const PlaceAsk& q) {
             // The lower limit is rounded in the same way as a real size, so a drive made at
             // exactly the smallest size can still be moved.
             return q.converted < __OV_GetLogicalDriveAdjustedSize(kFewestBlocks, q.l->sectors_per_track);
         },
     .code = kPlaceTooSmall},
    {.holds = [](const PlaceAsk& q) { return q.converted > q.fits; }, .code = kPlaceNoRoom},
    {.holds =
         [](const PlaceAsk& q) {
             // The limit is in bytes, so the strip is multiplied by 512 first, in 64 bits so that
             // the product can't overflow.
             return (q.t->common_drive_type & kv::kDriveTypeNVMe) &&
                    OV_GetControllerStripSizeSupport(q.cda, kv::kStripLargestNVMe) <
                        static_cast<uint64_t>(q.l->strip_size_blocks) * 512;
         },
     .code = kPlaceNVMeStrip},
    {.holds = [](const PlaceAsk& q) { return holds_new(*q.cur); }, .code = kPlaceBesideNewDrive},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveArray(PCDA cda, uint16_t ld, uint16_t array) {
    // The checks go in stages: records, then the target's state, then the measures of a move, and
    // last the transformations. Each stage reads only what the one before has shown to exist.
    const EC* e = kv::editable(cda);
    const editable_ld* found = e ? kv::editable_ld_at(cda, ld) : nullptr;
    PlaceAsk q{.cda = cda,
               .array = array,
               .e = e,
               .l = found,
               .cur = found ? array_of(cda, *found) : nullptr,
               .t = found ? kv::editable_array_at(cda, array) : nullptr,
               .fresh = found && is_new(*found)};
    // After this line the drive, the target and, for an existing drive, its present array are
    // known to be there, so the references below are valid.
    if (const uint32_t refused = kv::first_code(kPlaceRecordRules, q, kAllowed); refused != kAllowed) return refused;
    q.status = array_status(cda, *q.t);
    q.next = next_offset(cda, *q.t);
    if (const uint32_t refused = kv::first_code(kPlaceRules, q, kAllowed); refused != kAllowed) return refused;
    if (!q.fresh) {
        measure_move(q);
        if (const uint32_t refused = kv::first_code(kMoveRules, q, kAllowed); refused != kAllowed) return refused;
        const editable_ld& l = *q.l;
        const editable_array& t = *q.t;
        Settings s;
        // The moved drive is judged with the target's number, drive count and block size. Level,
        // strip and size come from its present settings.
        const uint32_t r = judge(cda, ld, s, [&t](Settings& p) {
            p.array_number = number(t);
            p.data_drive_count = t.data_drive_count;
            p.block_size_bytes = t.common_block_size;
        });
        if (r != kAllowed) return mapped(kArrayCodes, r);
        // The drives left in the old array close up from the offset the moved drive gives up. The
        // moved drive counts as one transformation unless it is queued already.
        const uint32_t follow =
            judge_behind(cda, *q.cur, ld, l.physical_drive_offset_block, kArrayCodes, queued(l) ? 0 : 1, true);
        if (follow != kAllowed) return follow;
    }
    // A new drive without a level passes here, and the same rule is applied again when its level
    // is set.
    if (has(*q.l, kEditableLDRAIDChosen) && raid0_refused_by_spares(cda, *q.t, q.l->RAID_level))
        return kPlaceRAID0Spares;
    return kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveArray(PCDA cda, uint16_t ld, uint16_t array) {
    const uint32_t code = OV_CanSetEditableLogicalDriveArray(cda, ld, array);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, unsigned{array}, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    editable_array* target = kv::editable_array_at(cda, array);
    if (!found || !target) return 0;
    editable_ld& l = *found;
    editable_array& t = *target;
    // The array's list has a fixed length, so a full one is refused before anything is changed.
    if (t.logical_drive_count >= kMaxEditableArrayLogicalDrives) return 0;
    // Taken before the drive joins the list, so the array's next offset is the end of the drives
    // already there.
    const uint64_t offset = next_offset(cda, t);
    if (is_new(l)) {
        // Marks the array as holding a new drive. While it is set, existing drives of this array
        // can't be moved, levelled or restriped, and only its last one can be deleted.
        t.flags |= kEditableArrayHasNewLD;
        t.logical_drives[t.logical_drive_count++] = ld;
        l.editable_array_number = array;
        l.flags |= kEditableLDPlacedNew | kEditableLDPlaced;
        // Replaces the provisional 512 from creation. Strip and size are stored in blocks of this
        // size later, so it has to be set before them.
        l.block_size_bytes = t.common_block_size;
        l.physical_drive_offset_block = offset;
        // The kind of array decides the kind of drive. A cache drive gets no accelerator, the
        // controller's algorithm and the default line, and selecting its level afterwards may
        // replace that line.
        if (t.flags & kEditableArrayLUCache) {
            l.flags |= kEditableLDLUCache;
            l.logical_drive_accelerator = kv::kLDAccelNone;
            l.lu_cache_algorithm = lu_cache_algorithm(cda);
            l.lu_cache_line_size_blocks = kLUCacheDefaultLineBlocks;
        } else if (t.flags & kEditableArrayIOBypass) {
            l.logical_drive_accelerator = kv::kLDAccelIOBypass;
        }
        if (t.flags & kEditableArraySEDEncrypted) l.flags |= kEditableLDSEDEncrypt;
        return 1;
    }
    editable_array* current = array_of(cda, l);
    if (!current) return 0;
    editable_array& from = *current;
    // Needs the drive to be in the old array's list still, so it comes before the removal.
    const Behind left = behind(cda, from, ld);
    // Kept aside because the drive's offset is overwritten with the one on the target before the
    // old array is laid out again.
    const uint64_t former = l.physical_drive_offset_block;
    _OV_EditableArrayRemoveEditableLogicalDrive(cda, number(from), ld);
    l.physical_drive_offset_block = offset;
    t.logical_drives[t.logical_drive_count++] = ld;
    l.editable_array_number = array;
    // The size keeps its number of bytes and is rounded up to whole blocks. The blocks per drive
    // are computed from the new size, so the order of these two steps matters.
    if (l.block_size_bytes != t.common_block_size && t.common_block_size) {
        const uint64_t b = t.common_block_size;
        l.drive_size_blocks = (l.drive_size_blocks * l.block_size_bytes + b - 1) / b;
        l.physical_drive_blocks_per_drive =
            __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks, usable(t, l));
        l.block_size_bytes = t.common_block_size;
    }
    // The accelerator follows the array: a bypass array imposes IO bypass, and a drive that leaves
    // one loses it. Other accelerators are kept.
    if (t.flags & kEditableArrayIOBypass)
        l.logical_drive_accelerator = kv::kLDAccelIOBypass;
    else if (l.logical_drive_accelerator == kv::kLDAccelIOBypass)
        l.logical_drive_accelerator = kv::kLDAccelNone;
    for (uint32_t i = 0; i < left.count; ++i) {
        const editable_ld* impacted_ld = kv::editable_ld_at(cda, left.lds[i]);
        KV_ASSERT_TEXT(!impacted_ld || !is_new(*impacted_ld), "!(impacted_ld->flags & kEditableLDNewDrive)",
                       "Moving ld from array with new ld which should not be allowed");
    }
    // Closes the gap in the old array, starting where the moved drive used to be. The order and
    // sizes of the drives there stay the same.
    place(cda, from, left, former, false);
    l.flags |= kEditableLDSparesChanged;
    // Last, because the flags are worked out from offsets and array numbers that have all to be
    // final, for both arrays.
    _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    return 1;
}

// ---- RAID level.

// What the RAID level check's rows look at.
struct LevelAsk {
    PCDA cda;
    uint16_t ld;
    // The level asked for, which is not yet in the record. The rows compare it with the stored one
    // or use it to try the array's drive count.
    uint8_t raid, groups;
    const EC* e;
    const editable_ld* l;
    const editable_array* a;  // the array it is placed in
    bool fresh;
    // The group count matters only for parity levels. For a level without parity, another group
    // count alone is still the same level. A drive without a chosen level is never the same, even
    // though its zeroed field may match.
    bool same() const {
        return has(*l, kEditableLDRAIDChosen) && l->RAID_level == raid &&
               (!__OV_IsParityRAIDLevel(raid) || l->num_parity_groups == groups);
    }
    bool valid() const { return __OV_IsValidRAIDForArray(cda, a->data_drive_count, raid, groups); }
    bool supported() const { return OV_ControllerSupportsRAIDLevel(cda, raid) != 0; }
};
using LevelRule = kv::Rule<LevelAsk>;

// Shared by new and existing drives. The last row makes sure of the array, which every row in the
// two lists below may then read.
const LevelRule kLevelRecordRules[] = {
    {.holds = [](const LevelAsk& q) { return !q.e; }, .code = kLevelNoCopy},
    {.holds = [](const LevelAsk& q) { return !q.l; }, .code = kLevelNoCopy},
    {.holds = [](const LevelAsk& q) { return q.fresh && has(*q.l, kEditableLDLocked); }, .code = kLevelLocked},
    {.holds = [](const LevelAsk& q) { return !q.a; }, .code = kLevelNotPlaced},
};

// An LU cache drive's level needs the policy it has, or one of both without.
bool lu_cache_policy_refused(const LevelAsk& q) {
    // With a policy already set, just that one has to be supported for the level. Without one the
    // level is accepted if either policy would work, since it can be chosen later.
    if (!is_lu_cache(*q.l)) return false;
    if (q.l->lu_cache_policy) return !OV_ControllerSupportsLUCacheRAIDPolicy(q.cda, q.raid, q.l->lu_cache_policy);
    return !OV_ControllerSupportsLUCacheRAIDPolicy(q.cda, q.raid, kWriteBack) &&
           !OV_ControllerSupportsLUCacheRAIDPolicy(q.cda, q.raid, kWriteThrough);
}
// The smallest strip a new drive may have, and its full stripe.
uint32_t new_strip_refusal(const LevelAsk& q) {
    const editable_array& a = *q.a;
    if (!is_lu_cache(*q.l)) {
        // The smallest strip is tried. If even its full stripe is beyond the safe size, or there
        // is no range at all, no strip could make the level usable.
        uint8_t least = 0, most = 0, preset = 0;
        if (__OV_GetEditableLogicalDriveMaxStripSize(q.cda, q.raid, q.groups, a.common_drive_type, a.data_drive_count,
                                                     &least, &most, &preset) != 1 ||
            !__OV_IsFullStripeSizeSafe(q.cda, a.data_drive_count, q.raid, q.groups, 1u << least))
            return kLevelFullStripe;
        return 0;
    }
    // For a cache drive the strip follows from a line size, so this asks for the first line that
    // gives one. A strip of 0 means that none does.
    uint32_t line = 0;
    const uint32_t strip = __OV_SelectEditableLUCacheLineSize(q.cda, q.ld, q.raid, q.groups, &line);
    if (strip == 0) return kLevelInvalid;
    if (!__OV_IsFullStripeSizeSafe(q.cda, a.data_drive_count, q.raid, q.groups, strip)) return kLevelFullStripe;
    return 0;
}
// Room for the smallest drive: 32,768 blocks over the data drives, in whole MiB per drive.
bool no_room_for_new(const LevelAsk& q) {
    const editable_array& a = *q.a;
    // Group counts are passed on only for parity levels, and the result is at least 1 so that the
    // division below is defined.
    const uint16_t u = max_of<uint16_t>(usable(a, q.raid, __OV_IsParityRAIDLevel(q.raid) ? q.groups : 0), 1);
    // A MiB is 2,048 blocks of 512 bytes, or 256 blocks of 4,096.
    const uint64_t mib = kMiB / (a.common_block_size ? a.common_block_size : kDefaultBlockSize);
    // Both steps round up. Over 3 usable drives, 32,768 blocks make 10,923 per drive, and in whole
    // MiB of 2,048 blocks that is 12,288.
    const uint64_t per_drive = (kFewestBlocks + u - 1) / u;
    const uint64_t least = (per_drive + mib - 1) / mib * mib;
    // The blocks per drive the new drive already has are added to the available side, so its own
    // earlier size does not count against a change of level.
    return a.common_drive_size_blocks + q.l->physical_drive_blocks_per_drive < next_offset(q.cda, a) + least;
}
// The blocks per drive the new level needs beyond its present ones exceed the free space.
bool no_room_for_existing(const LevelAsk& q) {
    const editable_array& a = *q.a;
    const editable_ld& l = *q.l;
    // The size and strip are kept and spread over the usable drives of the new level, which gives
    // the space the drive would take after the change.
    const uint64_t needed =
        __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks, usable(a, q.raid, q.groups));
    // Only the growth needs free space: going from 8,000 to 12,000 blocks per drive needs 4,000. A
    // level that takes less always fits, and testing that first keeps the subtraction from
    // wrapping.
    return needed > l.physical_drive_blocks_per_drive &&
           needed - l.physical_drive_blocks_per_drive > free_per_drive(q.cda, a);
}

// The level and its support are tested before the strip row, which tries the array with it, and
// before the room row, which divides by its usable drives.
const LevelRule kNewLevelRules[] = {
    {.holds = [](const LevelAsk& q) { return q.same(); }, .code = kLevelSame},
    {.holds = [](const LevelAsk& q) { return !q.supported(); }, .code = kLevelUnsupported},
    {.holds = lu_cache_policy_refused, .code = kLevelUnsupported},
    {.holds = [](const LevelAsk& q) { return !q.valid(); }, .code = kLevelInvalid},
    {.gives = new_strip_refusal},
    {.holds = no_room_for_new, .code = kLevelNoRoom},
};

// Changing an existing drive is a migration, so support for it is the first question. The room row
// comes last and uses a level that the rows above have already found valid.
const LevelRule kExistingLevelRules[] = {
    {.holds = [](const LevelAsk& q) { return !supports(q.cda, kv::kTransformsLayout); }, .code = kLevelNoMigration},
    {.holds = [](const LevelAsk& q) { return lu_cache_enabled(q.cda); }, .code = kLevelLUCacheEnabled},
    {.holds = [](const LevelAsk& q) { return kv::controller_locked(q.cda) && has(*q.l, kEditableLDEncrypted); },
     .code = kLevelControllerNotReady},
    {.holds = [](const LevelAsk& q) { return !q.supported(); }, .code = kLevelUnsupported},
    {.holds = [](const LevelAsk& q) { return !q.valid(); }, .code = kLevelInvalid},
    {.holds = [](const LevelAsk& q) { return q.same(); }, .code = kLevelSame},
    {.holds = [](const LevelAsk& q) { return frozen(*q.a); }, .code = kLevelFrozenArray},
    {.holds = [](const LevelAsk& q) { return holds_new(*q.a); }, .code = kLevelBesideNewDrive},
    {.holds = [](const LevelAsk& q) { return array_busy(q.cda, *q.a); }, .code = kLevelArrayBusy},
    {.holds = [](const LevelAsk& q) { return !kv::controller_ok(q.cda); }, .code = kLevelControllerNotReady},
    {.holds = [](const LevelAsk& q) { return kv::cache_unusable(q.cda); }, .code = kLevelControllerBusy},
    {.holds = no_room_for_existing, .code = kLevelNoRoom},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveRAIDLevel(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups) {
    const EC* e = kv::editable(cda);
    const editable_ld* l = e ? kv::editable_ld_at(cda, ld) : nullptr;
    const LevelAsk q{.cda = cda,
                     .ld = ld,
                     .raid = raid,
                     .groups = groups,
                     .e = e,
                     .l = l,
                     .a = l ? placed_array(cda, *l) : nullptr,
                     .fresh = l && is_new(*l)};
    if (const uint32_t refused = kv::first_code(kLevelRecordRules, q, kAllowed); refused != kAllowed) return refused;
    // New and existing drives part here. A new drive takes the level in the copy directly, while
    // an existing one must also pass the follow-on check below.
    const uint32_t refused =
        q.fresh ? kv::first_code(kNewLevelRules, q, kAllowed) : kv::first_code(kExistingLevelRules, q, kAllowed);
    if (refused != kAllowed) return refused;
    if (!q.fresh) {
        // A level that changes the blocks per drive moves the drives behind, so they are judged
        // with it.
        const uint32_t follow = follow_on(cda, *l, *q.a, kRAIDCodes, [raid, groups](Settings& s) {
            s.RAID_level = raid;
            s.num_parity_groups = groups;
        });
        if (follow != kAllowed) return follow;
    }
    // Asked last for both kinds, so a refusal for another reason is reported before the one about
    // spares.
    if (raid0_refused_by_spares(cda, *q.a, raid)) return kLevelRAID0Spares;
    return kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveRAIDLevel(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups,
                                                    int32_t set_defaults) {
    const uint32_t code = OV_CanSetEditableLogicalDriveRAIDLevel(cda, ld, raid, groups);
    KV_ACT_LINE(", %u, %u, %u, %d", unsigned{ld}, unsigned{raid}, unsigned{groups}, set_defaults, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 0;
    editable_ld& l = *found;
    // For an existing drive the layout function writes the level and places the drives behind it
    // again. The strip and size stay, and `set_defaults` has no effect on this path.
    if (!is_new(l)) {
        __OV_UpdateEditableArrayLogicalDriveOffsets(cda, ld, raid, groups, l.strip_size_blocks);
        return 1;
    }
    // The strip range and the size limits both depend on the level, so earlier choices are void
    // and have to be made again, by the caller or by the defaults below.
    l.flags &= ~(kEditableLDStripChosen | kEditableLDSizeChosen);
    l.flags |= kEditableLDRAIDChosen;
    l.RAID_level = raid;
    l.num_parity_groups = groups;
    // The method was allowed for the former level, and rapid parity initialization may not be
    // allowed for this one, so the choice starts over.
    l.logical_drive_initialization_method = 0;
    // Done with or without defaults, since a cache drive's strip can't be set by hand: the strip
    // check refuses such drives.
    if (is_lu_cache(l)) {
        uint32_t line = 0;
        const uint32_t strip = __OV_SelectEditableLUCacheLineSize(cda, ld, raid, groups, &line);
        KV_ASSERT_TEXT(l.block_size_bytes > 0, "editable_ld->block_size_bytes > 0",
                       "Failed to get logical drive block size");
        // The selection works in bytes, the record in blocks. A 64 KiB line becomes 128 blocks of
        // 512 bytes.
        l.strip_size_blocks = l.block_size_bytes ? strip / l.block_size_bytes : 0;
        l.lu_cache_line_size_blocks = l.block_size_bytes ? line / l.block_size_bytes : 0;
        l.flags |= kEditableLDStripChosen;
    } else if (set_defaults) {
        uint8_t least = 0, most = 0, default_strip_size_exp = 0;
        OV_GetEditableLogicalDriveStripSizeRange(cda, ld, &least, &most, &default_strip_size_exp);
        // An exponent of 9 is 512 bytes, and 32 would shift beyond the width of the type. If the
        // range can't be read the exponent stays 0, which this test catches.
        const bool known = default_strip_size_exp >= 9 && default_strip_size_exp < 32 && l.block_size_bytes > 0;
        KV_ASSERT_TEXT(known, "(default_strip_size_exp >= 9) && (editable_ld->block_size_bytes > 0)",
                       "Failed to get default strip size or logical drive block size");
        // For example, an exponent of 18 is 262,144 bytes, or 512 blocks of 512 bytes.
        l.strip_size_blocks = known ? (1u << default_strip_size_exp) / l.block_size_bytes : 0;
        l.flags |= kEditableLDStripChosen;
    }
    // Without defaults the drive keeps its size flag cleared, so it can't be locked until a size
    // has been set.
    if (!set_defaults) return 1;
    l.drive_size_blocks = 0;
    l.physical_drive_blocks_per_drive = 0;
    uint64_t size = 0, per_drive = 0;
    // These reads are answered only when the level and strip flags are set, so both were set
    // above. The maximum then reflects the level just chosen.
    OV_GetEditableLogicalDriveSize(cda, ld, OV_EDITABLE_LD_SIZE_MAX_BLOCKS, &size);
    OV_GetEditableLogicalDriveSize(cda, ld, OV_EDITABLE_LD_SIZE_MAX_BLOCKS_PER_DRIVE, &per_drive);
    l.drive_size_blocks = size;
    l.physical_drive_blocks_per_drive = per_drive;
    // Set after both figures are stored, so that the flag and the sizes belong together.
    l.flags |= kEditableLDSizeChosen;
    return 1;
}

// ---- Strip size.

// What the strip-size check's rows look at. The drive's strip-size range
// (exponents) is read once the drive's own state passes.
struct StripSizeAsk {
    PCDA cda;
    uint16_t ld;
    // In the drive's blocks, while the range below is held as powers of two in bytes. The rows
    // convert the range and leave this value as it is.
    uint32_t strip;  // blocks
    const EC* e;
    const editable_ld* l;
    const editable_array* a;  // the array it is placed in
    bool fresh;
    // Stay 0 until the range has been read, so the first group of rows must not use them.
    uint8_t least = 0, most = 0;
    uint32_t b() const { return l->block_size_bytes; }
};
using StripSizeRule = kv::Rule<StripSizeAsk>;

// Every row after the first either concerns new drives or reads only the record. An existing drive
// without an array is refused later, by its own list.
const StripSizeRule kStripSizeRecordRules[] = {
    {.holds = [](const StripSizeAsk& q) { return !q.e || !q.l; }, .code = kStripSizeNoCopy},
    {.holds = [](const StripSizeAsk& q) { return q.fresh && has(*q.l, kEditableLDLocked); }, .code = kStripSizeLocked},
    {.holds = [](const StripSizeAsk& q) { return q.fresh && !q.a; }, .code = kStripSizeNotPlaced},
    {.holds = [](const StripSizeAsk& q) { return q.fresh && !has(*q.l, kEditableLDRAIDChosen); },
     .code = kStripSizeNoLevel},
    {.holds =
         [](const StripSizeAsk& q) {
             // The flag is tested too, because a strip field without a chosen strip may hold an
             // old value or 0.
             return q.fresh && has(*q.l, kEditableLDStripChosen) && q.l->strip_size_blocks == q.strip;
         },
     .code = kStripSizeSame},
    {.holds = [](const StripSizeAsk& q) { return is_lu_cache(*q.l); }, .code = kStripSizeSame},
    {.holds = [](const StripSizeAsk& q) { return kv::controller_locked(q.cda) && has(*q.l, kEditableLDEncrypted); },
     .code = kStripSizeControllerNotReady},
};

// A power of two in bytes within the range, in the drive's blocks.
bool not_a_power(const StripSizeAsk& q) {
    // Tries every exponent of the range. With 512-byte blocks and exponents 13 to 20 the strips
    // 16, 32, 64 and so on up to 2,048 pass, and 24 is refused.
    bool power = false;
    for (uint32_t exp = q.least; exp <= q.most && !power; ++exp) power = q.strip == (1u << exp) / q.b();
    return !power;
}

// The first row has to stay first: it keeps the divisions by the block size and the shifts in the
// next rows defined.
const StripSizeRule kStripSizeRangeRules[] = {
    // A strip of no blocks is never a strip, whatever the range.
    {.holds = [](const StripSizeAsk& q) { return q.b() == 0 || q.strip == 0 || q.least >= 32 || q.most >= 32; },
     .code = kStripSizeOutOfRange},
    {.holds =
         [](const StripSizeAsk& q) { return q.strip < (1u << q.least) / q.b() || q.strip > (1u << q.most) / q.b(); },
     .code = kStripSizeOutOfRange},
    {.holds = not_a_power, .code = kStripSizeNotAPower},
};

// Run only for existing drives, after the range rows. The array is tested first because the rows
// for frozen, new and busy arrays read through it.
const StripSizeRule kExistingStripSizeRules[] = {
    {.holds = [](const StripSizeAsk& q) { return !q.a; }, .code = kStripSizeNotPlaced},
    {.holds = [](const StripSizeAsk& q) { return !supports(q.cda, kv::kTransformsStripSize); },
     .code = kStripSizeNoMigration},
    {.holds = [](const StripSizeAsk& q) { return lu_cache_enabled(q.cda); }, .code = kStripSizeLUCacheEnabled},
    {.holds = [](const StripSizeAsk& q) { return q.l->strip_size_blocks == q.strip; }, .code = kStripSizeSame},
    {.holds = [](const StripSizeAsk& q) { return frozen(*q.a); }, .code = kStripSizeFrozenArray},
    {.holds = [](const StripSizeAsk& q) { return holds_new(*q.a); }, .code = kStripSizeBesideNewDrive},
    {.holds = [](const StripSizeAsk& q) { return array_busy(q.cda, *q.a); }, .code = kStripSizeArrayBusy},
    {.holds = [](const StripSizeAsk& q) { return !kv::controller_ok(q.cda); }, .code = kStripSizeControllerNotReady},
    {.holds = [](const StripSizeAsk& q) { return kv::cache_unusable(q.cda); }, .code = kStripSizeControllerBusy},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveStripSize(PCDA cda, uint16_t ld, uint32_t strip_blocks) {
    const EC* e = kv::editable(cda);
    const editable_ld* l = e ? kv::editable_ld_at(cda, ld) : nullptr;
    StripSizeAsk q{.cda = cda,
                   .ld = ld,
                   .strip = strip_blocks,
                   .e = e,
                   .l = l,
                   .a = l ? placed_array(cda, *l) : nullptr,
                   .fresh = l && is_new(*l)};
    if (const uint32_t refused = kv::first_code(kStripSizeRecordRules, q, kAllowed); refused != kAllowed)
        return refused;
    uint8_t preset = 0;
    // A range that can't be read becomes 0 to 0, which stands for a largest strip of one byte. In
    // blocks of 512 that is 0, so the range rows refuse any strip.
    if (OV_GetEditableLogicalDriveStripSizeRange(cda, ld, &q.least, &q.most, &preset) != 1) q.least = q.most = 0;
    if (const uint32_t refused = kv::first_code(kStripSizeRangeRules, q, kAllowed); refused != kAllowed) return refused;
    // A new drive has nothing on the controller to transform, so the range is all that limits it.
    if (q.fresh) return kAllowed;
    if (const uint32_t refused = kv::first_code(kExistingStripSizeRules, q, kAllowed); refused != kAllowed)
        return refused;
    const editable_array& a = *q.a;
    Settings s;
    const uint32_t r = judge(cda, ld, s, [strip_blocks](Settings& t) { t.strip_size_blocks = strip_blocks; });
    // The blocks per drive before and after the change. Another strip can round a drive's extent
    // differently even though its size in blocks stays.
    const uint64_t now = l->physical_drive_blocks_per_drive, then = s.physical_drive_blocks_per_drive;
    // Tested before the judgement's own result, so that lack of room is reported as such and not
    // as a general refusal.
    if (then > now && then - now > free_per_drive(cda, a)) return kStripSizeNoRoom;
    if (r != kAllowed) return mapped(kStripCodes, r);
    const uint64_t running = aligned(cda, a, s.physical_drive_offset_block + then);
    // The drives behind are walked only if the extent changes. Otherwise they stay where they are
    // and just the queue room for this drive is tested.
    return judge_behind(cda, a, ld, running, kStripCodes, queued(*l) ? 0 : 1, then != now);
}

KV_API uint32_t OV_SetEditableLogicalDriveStripSize(PCDA cda, uint16_t ld, uint32_t strip_blocks) {
    const uint32_t code = OV_CanSetEditableLogicalDriveStripSize(cda, ld, strip_blocks);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, strip_blocks, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 0;
    editable_ld& l = *found;
    if (!is_new(l)) {
        // Level and groups are passed unchanged, so the strip is the one thing that differs when
        // the array is laid out again.
        __OV_UpdateEditableArrayLogicalDriveOffsets(cda, ld, l.RAID_level, l.num_parity_groups, strip_blocks);
        return 1;
    }
    l.strip_size_blocks = strip_blocks;
    l.flags |= kEditableLDStripChosen;
    // The blocks per drive are computed from size and strip together, so a new drive loses its
    // size here and has to be given one again.
    l.flags &= ~kEditableLDSizeChosen;
    l.drive_size_blocks = 0;
    l.physical_drive_blocks_per_drive = 0;
    return 1;
}

// ---- Size.

// What the size check's rows look at. The limits of the drive's size are read
// once its own state passes, the array's status once the size is in them.
struct SizeAsk {
    PCDA cda;
    const editable_ld* l;
    const editable_array* a;  // the array it is placed in
    bool bad_unit;
    // A byte size is cut down to whole blocks. New drives are compared with the limits in this
    // form, before rounding.
    uint64_t blocks;   // the size asked, in blocks
    // Existing drives are compared with the rounded value, because that is the size the
    // transformation is judged with.
    uint64_t rounded;  // and cylinder-rounded, as an existing drive takes it
    uint64_t least = 0, most = 0;
    uint32_t status = 0;
};
using SizeRule = kv::Rule<SizeAsk>;

// Follows the order in which a drive is set up. Each step makes the size limits readable, so these
// rows must pass before the limits are read.
const SizeRule kNewSizeRules[] = {
    {.holds = [](const SizeAsk& q) { return has(*q.l, kEditableLDLocked); }, .code = kSizeLocked},
    {.holds = [](const SizeAsk& q) { return !q.a; }, .code = kSizeNotPlaced},
    {.holds = [](const SizeAsk& q) { return !has(*q.l, kEditableLDRAIDChosen); }, .code = kSizeNoLevel},
    {.holds = [](const SizeAsk& q) { return !has(*q.l, kEditableLDStripChosen); }, .code = kSizeNoStrip},
    {.holds = [](const SizeAsk& q) { return q.bad_unit; }, .code = kSizeBadUnit},
};
// Both ends of the range are allowed. A limit that could not be read is 0, so an unreadable upper
// limit refuses every size above 0.
const SizeRule kNewSizeLimitRules[] = {
    {.holds = [](const SizeAsk& q) { return q.blocks < q.least; }, .code = kSizeBelowLeast},
    {.holds = [](const SizeAsk& q) { return q.blocks > q.most; }, .code = kSizeAboveMost},
};

// The last row compares the rounded size, so a request that differs from the present size only
// within the rounding counts as the same.
const SizeRule kExistingSizeRules[] = {
    {.holds = [](const SizeAsk& q) { return !q.a; }, .code = kSizeNotPlaced},
    {.holds = [](const SizeAsk& q) { return !supports(q.cda, kv::kTransformsSize); }, .code = kSizeNoMigration},
    {.holds = [](const SizeAsk& q) { return lu_cache_enabled(q.cda); }, .code = kSizeLUCacheEnabled},
    {.holds = [](const SizeAsk& q) { return q.bad_unit; }, .code = kSizeBadUnit},
    {.holds = [](const SizeAsk& q) { return q.rounded == q.l->drive_size_blocks; }, .code = kSizeSame},
};
// Too small has another code here than for a new drive, because the lower limit is the size the
// drive already has on the controller.
const SizeRule kExistingSizeLimitRules[] = {
    {.holds = [](const SizeAsk& q) { return q.rounded < q.least; }, .code = kSizeShrinksTooFar},
    {.holds = [](const SizeAsk& q) { return q.rounded > q.most; }, .code = kSizeAboveMost},
};
// The first two rows apply to an idle array and the third to any other status, so a change can be
// added to an array where one is queued already.
const SizeRule kExistingSizeArrayRules[] = {
    {.holds =
         [](const SizeAsk& q) {
             return q.status == kArrayNothing && (!kv::controller_ok(q.cda) || kv::controller_locked(q.cda));
         },
     .code = kSizeControllerNotReady},
    {.holds =
         [](const SizeAsk& q) {
             // As in the place check, an unusable cache is accepted if the controller can
             // transform without backup power.
             return q.status == kArrayNothing && kv::cache_unusable(q.cda) &&
                    !supports(q.cda, kv::kTransformsWithoutBackupPower);
         },
     .code = kSizeControllerBusy},
    {.holds = [](const SizeAsk& q) { return q.status != kArrayNothing && array_busy(q.cda, *q.a); },
     .code = kSizeArrayBusy},
    {.holds = [](const SizeAsk& q) { return frozen(*q.a); }, .code = kSizeFrozenArray},
};

// The limits of a size, of the kinds given, read into the ask.
void size_limits(PCDA cda, uint16_t ld, SizeAsk& q, uint32_t least_kind, uint32_t most_kind) {
    // The returned codes are not looked at. The getter clears the value first, so a refused read
    // leaves a limit of 0.
    OV_GetEditableLogicalDriveSize(cda, ld, least_kind, &q.least);
    OV_GetEditableLogicalDriveSize(cda, ld, most_kind, &q.most);
}

KV_API uint32_t OV_CanSetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t unit, uint64_t size) {
    const EC* e = kv::editable(cda);
    const editable_ld* l = e ? kv::editable_ld_at(cda, ld) : nullptr;
    if (!l) return kSizeNoCopy;
    // A byte size with a block size of 0 counts as a bad unit, which keeps the division on the
    // next line from being reached.
    const bool bad_unit = unit > OV_SIZE_UNIT_BYTES || (unit == OV_SIZE_UNIT_BYTES && l->block_size_bytes == 0);
    // Partial blocks are dropped: 1,000,000 bytes at 512 per block are 1,953 blocks.
    const uint64_t blocks = bad_unit ? 0 : unit == OV_SIZE_UNIT_BYTES ? size / l->block_size_bytes : size;
    SizeAsk q{.cda = cda,
              .l = l,
              .a = placed_array(cda, *l),
              .bad_unit = bad_unit,
              .blocks = blocks,
              .rounded = __OV_GetLogicalDriveAdjustedSize(blocks, kv::kCylinderSectorsPerTrack)};
    if (is_new(*l)) {
        if (const uint32_t refused = kv::first_code(kNewSizeRules, q, kAllowed); refused != kAllowed) return refused;
        // A new drive is limited by the space from its offset to the end of the array's drives,
        // and its least size by the rules for creation.
        size_limits(cda, ld, q, OV_EDITABLE_LD_SIZE_MIN_NEW_BLOCKS, OV_EDITABLE_LD_SIZE_MAX_BLOCKS);
        return kv::first_code(kNewSizeLimitRules, q, kAllowed);
    }
    if (const uint32_t refused = kv::first_code(kExistingSizeRules, q, kAllowed); refused != kAllowed) return refused;
    // An existing drive can grow into the free space at the end and the gaps between the drives
    // behind it, so it has a different upper limit from a new one.
    size_limits(cda, ld, q, OV_EDITABLE_LD_SIZE_MIN_BLOCKS, OV_EDITABLE_LD_SIZE_MAX_IN_PLACE_BLOCKS);
    if (const uint32_t refused = kv::first_code(kExistingSizeLimitRules, q, kAllowed); refused != kAllowed)
        return refused;
    q.status = array_status(cda, *q.a);
    if (const uint32_t refused = kv::first_code(kExistingSizeArrayRules, q, kAllowed); refused != kAllowed)
        return refused;
    // The new size is captured by value and written into the settings. The resulting extent then
    // decides where the drives behind would start.
    return follow_on(cda, *l, *q.a, kSizeCodes, [rounded = q.rounded](Settings& s) { s.drive_size_blocks = rounded; });
}

KV_API uint32_t OV_SetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t unit, uint64_t size) {
    const uint32_t code = OV_CanSetEditableLogicalDriveSize(cda, ld, unit, size);
    KV_ACT_LINE(", %u, %u, %llu", unsigned{ld}, unit, static_cast<unsigned long long>(size), code);
    editable_ld* found = allowed_ld(cda, ld, code);
    editable_array* placed = found ? placed_array(cda, *found) : nullptr;
    if (!placed) return 0;
    editable_ld& l = *found;
    editable_array& a = *placed;
    const uint64_t blocks = unit == 1 ? size / l.block_size_bytes : size;
    // Rounded in the same way as in the check, so the stored size is the one that was compared and
    // judged.
    l.drive_size_blocks = __OV_GetLogicalDriveAdjustedSize(blocks, kv::kCylinderSectorsPerTrack);
    // Follows from the rounded size, the strip and the usable drives, so it has to come after the
    // size is stored.
    l.physical_drive_blocks_per_drive =
        __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks, usable(a, l));
    l.flags |= kEditableLDSizeChosen;
    SC_DebugLog(2, 0, "Setting ld %u sizing: { off:%llu, pd-size:%llu, ld-size:%llu }\n", unsigned{ld},
                static_cast<unsigned long long>(l.physical_drive_offset_block),
                static_cast<unsigned long long>(l.physical_drive_blocks_per_drive),
                static_cast<unsigned long long>(l.drive_size_blocks));
    // A drive that changes its extent pushes or pulls the ones behind it. Alone in its array it
    // has none, and the list is not built.
    if (a.logical_drive_count > 1)
        place(cda, a, behind(cda, a, ld),
              aligned(cda, a, l.physical_drive_offset_block + l.physical_drive_blocks_per_drive), true);
    // Needed only when an existing drive changed, and done after the followers have their final
    // offsets.
    if (!is_new(l)) _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    SC_DebugLog(2, 0, "Next ld offset will be at %llu\n", static_cast<unsigned long long>(next_offset(cda, a)));
    return 1;
}

// ---- Initialization method.

KV_API uint32_t OV_CanSetEditableLogicalDriveInitializationMethod(PCDA cda, uint16_t ld, uint8_t method) {
    // A method is chosen for a drive that has an array and a level but isn't locked. Cache drives
    // and data drives served by a cache are refused whatever method is asked.
    if (!kv::editable(cda)) return kMethodNoCopy;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return kMethodNoCopy;
    if (kv::controller_locked(cda)) return kMethodControllerLocked;
    if (has(*l, kEditableLDLocked)) return kMethodLocked;
    const editable_array* a = placed_array(cda, *l);
    if (!a) return kMethodNotPlaced;
    if (!has(*l, kEditableLDRAIDChosen)) return kMethodNoLevel;
    if (is_lu_cache(*l)) return kMethodLUCacheDrive;
    if (has_lu_cache(*l)) return kMethodHasLUCache;
    // Collects refusals while 0 means none so far, and is turned into the allowed answer at the
    // end. A method without either bit therefore passes.
    uint32_t code = 0;
    if (method & kInitOPO) {
        if (!OV_ControllerSupportsOPO(cda)) {
            code = kMethodNoOPO;
        } else if (!_OV_IsSSDArray(cda, a)) {
            code = kMethodOPONotSSD;
        } else {
            // Begins by assuming that all data drives are NVMe. The first one that is not replaces
            // this code, so the refusal remains only for an array made up entirely of NVMe drives.
            code = kMethodOPOAllNVMe;
            for (uint16_t i = 0; i < a->data_drive_count && i < kMaxEditableArrayDrives; ++i)
                if (!(OV_GetPhysicalDriveBasicInfo(cda, a->data_drives[i]) & kv::kPDBasicNVMe)) {
                    // On an SSD array that is not all NVMe the method is allowed if the drive is
                    // the only one there; otherwise the shared code is given.
                    code = a->logical_drive_count == 1 ? 0u : uint32_t{kMethodOPOShared};
                    break;
                }
        }
    }
    if (method & kInitRapidParity) {
        // Levels without parity need the controller's extra ability, which is looked up only if
        // the level itself does not qualify.
        const bool allowed = OV_ControllerSupportsRapidInitialization(cda) &&
                             (__OV_IsParityRAIDLevel(l->RAID_level) || rapid_init_any_level(cda));
        if (!allowed) code |= kMethodNoRapid;
    }
    return code ? code : kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveInitializationMethod(PCDA cda, uint16_t ld, uint8_t method) {
    const uint32_t code = OV_CanSetEditableLogicalDriveInitializationMethod(cda, ld, method);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, unsigned{method}, code);
    if (code != kAllowed) return 0;
    // The whole byte replaces the former choice, so a caller that wants both methods must pass
    // both bits at once.
    if (editable_ld* l = kv::editable_ld_at(cda, ld)) l->logical_drive_initialization_method = method;
    return 1;
}

// ---- Accelerator.

KV_API uint32_t OV_GetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    // A missing drive gives the same answer as one without a choice, so the value does not show
    // whether the drive exists.
    return l ? l->logical_drive_accelerator : uint32_t{kv::kLDAccelNotChosen};
}

// What the accelerator check's rows look at. An existing drive's array status
// and state are read once the rows of the accelerator asked pass.
struct AcceleratorAsk {
    PCDA cda;
    uint16_t ld;
    uint8_t accelerator;
    const EC* e;
    const editable_ld* l;
    const editable_array* a;  // the array it is placed in
    // Filled only for existing drives, after the general rows have passed. For a new drive both
    // fields stay 0 and are not read.
    uint32_t status = 0;
    uint8_t state = 0;
    bool asks(uint8_t kind) const { return accelerator == kind; }
    bool bypass_array() const { return (a->flags & kEditableArrayIOBypass) != 0; }
    // More than one drive on an IO bypass array.
    bool bypass_bound() const { return a->logical_drive_count > 1 && bypass_array(); }
    // IO bypass asked or in place.
    bool bypass() const { return asks(kv::kLDAccelIOBypass) || l->logical_drive_accelerator == kv::kLDAccelIOBypass; }
};
using AcceleratorRule = kv::Rule<AcceleratorAsk>;

bool no_controller_cache(const AcceleratorAsk& q) {
    // The request fills the status buffer, so it has to come first; the short circuit keeps the
    // buffer from being read if the request fails. A missing board or a memory size of 0 counts as
    // no cache.
    return !OV_RequestSenseCacheConfigStatusBuffer(q.cda) || q.cda->cache_config_status_buffer.bBoardPresent == 0 ||
           q.cda->cache_config_status_buffer.wTotalMemorySize == 0;
}

// The rows cover one accelerator after another, and the row for unknown values follows them. The
// test for an unchanged accelerator comes after these, so an unsupported value is reported as
// unsupported even if it is already stored.
const AcceleratorRule kAcceleratorRules[] = {
    {.holds = [](const AcceleratorAsk& q) { return !q.e; }, .code = kAcceleratorNoCopy},
    {.holds = [](const AcceleratorAsk& q) { return !q.l; }, .code = kAcceleratorNoDrive},
    {.holds = [](const AcceleratorAsk& q) { return kv::controller_locked(q.cda); },
     .code = kAcceleratorControllerLocked},
    {.holds = [](const AcceleratorAsk& q) { return !q.a; }, .code = kAcceleratorNotPlaced},
    {.holds = [](const AcceleratorAsk& q) { return is_lu_cache(*q.l) || has_lu_cache(*q.l); },
     .code = kAcceleratorLUCache},
    {.holds = [](const AcceleratorAsk& q) { return q.asks(kv::kLDAccelControllerCache) && q.bypass_bound(); },
     .code = kAcceleratorBypassBound},
    {.holds = [](const AcceleratorAsk& q) { return q.asks(kv::kLDAccelControllerCache) && no_controller_cache(q); },
     .code = kAcceleratorUnsupported},
    {.holds =
         [](const AcceleratorAsk& q) { return q.asks(kv::kLDAccelIOBypass) && !OV_ControllerSupportsIOBypass(q.cda); },
     .code = kAcceleratorUnsupported},
    {.holds =
         [](const AcceleratorAsk& q) {
             // Several drives share one array, so IO bypass can't be introduced for one of them.
             // It is accepted for a sole drive or on an array that has bypass already.
             return q.asks(kv::kLDAccelIOBypass) && q.a->logical_drive_count > 1 && !q.bypass_array();
         },
     .code = kAcceleratorNotBypassArray},
    {.holds = [](const AcceleratorAsk& q) { return q.asks(kv::kLDAccelIOBypass) && !_OV_IsSSDArray(q.cda, q.a); },
     .code = kAcceleratorNotSSD},
    {.holds = [](const AcceleratorAsk& q) { return q.asks(kv::kLDAccelNone) && q.bypass_bound(); },
     .code = kAcceleratorBypassBound},
    {.holds =
         [](const AcceleratorAsk& q) {
             // Refuses every value other than the three that can be asked for, including the mark
             // for no choice made.
             return !q.asks(kv::kLDAccelControllerCache) && !q.asks(kv::kLDAccelIOBypass) && !q.asks(kv::kLDAccelNone);
         },
     .code = kAcceleratorUnsupported},
    {.holds = [](const AcceleratorAsk& q) { return q.l->logical_drive_accelerator == q.accelerator; },
     .code = kAcceleratorSame},
    {.holds = [](const AcceleratorAsk& q) { return (q.a->flags & kEditableArraySplitMirror) != 0; },
     .code = kAcceleratorSplitMirror},
};

const AcceleratorRule kExistingAcceleratorRules[] = {
    {.holds =
         [](const AcceleratorAsk& q) {
             // Expansion and encryption disturb the change only where IO bypass is involved,
             // either as the wanted accelerator or as the present one.
             return q.bypass() && (q.status & (kArrayExpansion | kArrayEncryptionTransformation));
         },
     .code = kAcceleratorArrayTransforming},
    {.holds = [](const AcceleratorAsk& q) { return (q.status & kArrayRebuild) != 0; }, .code = kAcceleratorRebuilding},
    {.holds = [](const AcceleratorAsk& q) { return (q.status & kArrayForeignSED) != 0; },
     .code = kAcceleratorForeignSED},
    {.holds =
         [](const AcceleratorAsk& q) {
             return q.state == kLDStatusFailed || q.state == kLDStatusSEDQualificationFailed;
         },
     .code = kAcceleratorDriveFailed},
    {.holds =
         [](const AcceleratorAsk& q) {
             // The same holds for parity initialization: switching between the other accelerators
             // is allowed while it runs or waits.
             return (q.state == kLDStatusRapidParityInitialization || q.state == kLDStatusParityInitializationQueued) &&
                    q.bypass();
         },
     .code = kAcceleratorInitializing},
    {.holds =
         [](const AcceleratorAsk& q) { return sed_array(*q.a) && (sed_status(q.cda) & kv::msed::kWaitingOnMasterKey); },
     .code = kAcceleratorSEDMasterKey},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld, uint8_t accelerator) {
    const EC* e = kv::editable(cda);
    const editable_ld* l = e ? kv::editable_ld_at(cda, ld) : nullptr;
    AcceleratorAsk q{
        .cda = cda, .ld = ld, .accelerator = accelerator, .e = e, .l = l, .a = l ? placed_array(cda, *l) : nullptr};
    if (const uint32_t refused = kv::first_code(kAcceleratorRules, q, kAllowed); refused != kAllowed) return refused;
    // A new drive has no state on the controller, so the second group of rows is not for it.
    if (is_new(*l)) return kAllowed;
    q.status = array_status(cda, *q.a);
    q.state = ld_status(cda, ld);
    return kv::first_code(kExistingAcceleratorRules, q, kAllowed);
}

KV_API uint32_t OV_SetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld, uint8_t accelerator) {
    const uint32_t code = OV_CanSetEditableLogicalDriveAccelerator(cda, ld, accelerator);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, unsigned{accelerator}, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 0;
    editable_ld& l = *found;
    l.logical_drive_accelerator = accelerator;
    // For an existing drive the controller's own record is asked as well as the new value, so both
    // switching bypass on and switching it off are marked. A change between other accelerators
    // isn't.
    if (!is_new(l) && (accelerator == kv::kLDAccelIOBypass ||
                       kv::ld_basic_accelerator(OV_GetLogicalDriveBasicInfo(cda, ld)) == kv::kLDAccelIOBypass))
        l.flags |= kEditableLDIOBypassChanged;
    // Marks the cache settings of the whole copy as changed, for new and existing drives alike.
    if (EC* e = kv::editable(cda)) e->flags |= kConfigCacheChanged;
    return 1;
}

// ---- Label.

KV_API uint32_t OV_GetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, char* buffer, size_t size) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 2;
    if (!buffer) {
        KV_ASSERT_TEXT(false, "drive_label_buffer != NULL", "Destination for ld volume label NULL");
        return 3;
    }
    // The buffer has to be larger than the label and not just equal, so that at least one zero
    // stays behind a label that uses its full length.
    if (size <= kEditableLabelSize) {
        KV_ASSERT_TEXT(false,
                       "buffer_size > sizeof(((LogicalDriveRecord*)0)->identify_logical_drive_buffer.sVolumeLabel)",
                       "Destination for ld volume label not large enough");
        return 4;
    }
    // The clearing supplies the terminator, because the stored label may fill its field without
    // one.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, l->logical_drive_label, kEditableLabelSize);
    return 1;
}

// What the label check's rows look at.
struct LabelAsk {
    PCDA cda;
    uint16_t ld;
    const char* label;
    size_t length;
    const EC* e;
    const editable_ld* l;
};

// A byte before the first zero outside 32-126, or one after it not zero.
bool label_unprintable(const LabelAsk& q) {
    // Zeros are allowed as padding at the end. "AB" followed by zeros passes, but a zero between
    // "A" and "B" is refused at the "B", since everything behind it would be lost to a reader of
    // the string.
    bool ended = false;
    for (size_t i = 0; i < q.length; ++i) {
        const auto c = static_cast<unsigned char>(q.label[i]);
        if (c == 0) {
            ended = true;
        } else if (ended || c < 32 || c > 126) {
            return true;
        }
    }
    return false;
}

// The pointer and the length are tested before the rows that read bytes of the label. The last row
// catches a label made only of zeros, which the printable test lets through.
const kv::Rule<LabelAsk> kLabelRules[] = {
    {.holds = [](const LabelAsk& q) { return !q.e; }, .code = kLabelNoCopy},
    {.holds = [](const LabelAsk& q) { return !q.l; }, .code = kLabelNoDrive},
    {.holds = [](const LabelAsk& q) { return !q.label || q.length == 0; }, .code = kLabelEmpty},
    {.holds = [](const LabelAsk& q) { return !placed_array(q.cda, *q.l); }, .code = kLabelNotPlaced},
    {.holds = [](const LabelAsk& q) { return is_lu_cache(*q.l); }, .code = kLabelLUCacheDrive},
    {.holds = [](const LabelAsk& q) { return q.length > kEditableLabelSize; }, .code = kLabelTooLong},
    {.holds =
         [](const LabelAsk& q) {
             // A new drive has no status on the controller, so it is left out of this row. An
             // existing one can't be relabelled while rapid parity initialization runs or any is
             // queued.
             if (is_new(*q.l)) return false;
             const uint8_t state = ld_status(q.cda, q.ld);
             return state == kLDStatusRapidParityInitialization || state == kLDStatusParityInitializationQueued;
         },
     .code = kLabelInitializing},
    {.holds = [](const LabelAsk& q) { return OV_GetEditableLogicalDriveType(q.cda, q.ld) != 1; },
     .code = kLabelNotData},
    {.holds = label_unprintable, .code = kLabelUnprintable},
    {.holds = [](const LabelAsk& q) { return q.label[0] == 0; }, .code = kLabelEmpty},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const char* label, size_t length) {
    const EC* e = kv::editable(cda);
    const LabelAsk q{
        .cda = cda, .ld = ld, .label = label, .length = length, .e = e, .l = e ? kv::editable_ld_at(cda, ld) : nullptr};
    return kv::first_code(kLabelRules, q, kAllowed);
}

KV_API uint32_t OV_SetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const char* label, size_t length) {
    const uint32_t code = OV_CanSetEditableLogicalDriveLabel(cda, ld, label, length);
    KV_ACT_LINE(", %u, %p, %zu", unsigned{ld}, static_cast<const void*>(label), length, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 0;
    editable_ld& l = *found;
    // The whole field is cleared first, so a shorter label leaves nothing of the longer one before
    // it.
    std::memset(l.logical_drive_label, 0, sizeof l.logical_drive_label);
    // The check has limited the length to the label size, which keeps this copy inside the field.
    std::memcpy(l.logical_drive_label, label, length);
    l.flags &= ~kEditableLDLabelUnchanged;
    return 1;
}

// ---- Lock.

// What the lock check's rows look at.
struct LockAsk {
    PCDA cda;
    const EC* e;
    const editable_ld* l;
};

// Asks for every choice a finished drive needs, in the order they are made: array, level, strip,
// size, and for a cache drive the association too. The first missing one is reported.
const kv::Rule<LockAsk> kLockRules[] = {
    {.holds = [](const LockAsk& q) { return !q.e || !q.l; }, .code = kLockNoCopy},
    {.holds = [](const LockAsk& q) { return has(*q.l, kEditableLDLocked); }, .code = kLockAlready},
    {.holds = [](const LockAsk& q) { return !placed_array(q.cda, *q.l); }, .code = kLockNotPlaced},
    {.holds = [](const LockAsk& q) { return !has(*q.l, kEditableLDRAIDChosen); }, .code = kLockNoLevel},
    {.holds = [](const LockAsk& q) { return !has(*q.l, kEditableLDStripChosen); }, .code = kLockNoStrip},
    {.holds = [](const LockAsk& q) { return !has(*q.l, kEditableLDSizeChosen); }, .code = kLockNoSize},
    {.holds = [](const LockAsk& q) { return is_lu_cache(*q.l) && (!has_partner(*q.l) || q.l->lu_cache_policy == 0); },
     .code = kLockLUCacheIncomplete},
};

KV_API uint32_t OV_CanLockEditableLogicalDrive(PCDA cda, uint16_t ld) {
    const EC* e = kv::editable(cda);
    return kv::first_code(kLockRules, LockAsk{.cda = cda, .e = e, .l = e ? kv::editable_ld_at(cda, ld) : nullptr},
                          kAllowed);
}

KV_API uint32_t OV_LockEditableLogicalDrive(PCDA cda, uint16_t ld) {
    const uint32_t code = OV_CanLockEditableLogicalDrive(cda, ld);
    KV_ACT_LINE(", %u", unsigned{ld}, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    editable_array* placed = found ? placed_array(cda, *found) : nullptr;
    if (!placed) return 0;
    editable_ld& l = *found;
    editable_array& a = *placed;
    // A drive without a chosen accelerator gets one now. IO bypass is tried first and the
    // controller cache second; if both are refused the field stays as it was.
    if (l.logical_drive_accelerator == kv::kLDAccelNotChosen) {
        if (OV_CanSetEditableLogicalDriveAccelerator(cda, ld, kv::kLDAccelIOBypass) == kAllowed)
            l.logical_drive_accelerator = kv::kLDAccelIOBypass;
        else if (OV_CanSetEditableLogicalDriveAccelerator(cda, ld, kv::kLDAccelControllerCache) == kAllowed)
            l.logical_drive_accelerator = kv::kLDAccelControllerCache;
    }
    // A single drive with IO bypass makes the array a bypass array, so drives placed there later
    // are given bypass as well.
    if (a.logical_drive_count == 1 && l.logical_drive_accelerator == kv::kLDAccelIOBypass)
        a.flags |= kEditableArrayIOBypass;
    // From here on a new drive refuses changes to its array, level, strip and size. Locking has no
    // counterpart in this file.
    l.flags |= kEditableLDLocked;
    return 1;
}

// ---- LU cache association.

KV_API uint16_t OV_GetEditableLogicalDriveLUCacheNumber(PCDA cda, uint16_t ld) {
    // The number is given only if the link goes both ways. A one-sided link, as a half-finished
    // change would leave, is reported as no partner.
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    const editable_ld* p = l ? partner_of(cda, *l) : nullptr;
    return p && p->lu_cache_ld_number == ld ? l->lu_cache_ld_number : kNone;
}

KV_API uint32_t OV_GetEditableLogicalDriveLUCacheWritePolicy(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    return l ? l->lu_cache_policy : 0;
}

// What the LU cache association check's rows look at. Whether the controller
// caches the cache drive's level with the policy is read once the records
// and the policy pass.
struct AssociationAsk {
    PCDA cda;
    uint16_t data_ld, cache_ld;
    uint8_t policy;
    const EC* e;
    const editable_ld* d;      // the data drive
    const editable_ld* c;      // the cache drive
    // Null when the drive isn't placed. The record rows test both before the later rows compare
    // the arrays.
    const editable_array* da;  // the arrays they are placed in
    const editable_array* ca;
    bool supported = false;
};
using AssociationRule = kv::Rule<AssociationAsk>;

// The cache drive is judged up to its level before the data drive's array is looked at. A pair
// that is already linked passes here if the policy differs, so a policy can be changed without
// taking the pair apart.
const AssociationRule kAssociationRecordRules[] = {
    {.holds = [](const AssociationAsk& q) { return !q.e; }, .code = kAssociationNoCopy},
    {.holds = [](const AssociationAsk& q) { return kv::controller_locked(q.cda); },
     .code = kAssociationControllerLocked},
    {.holds = [](const AssociationAsk& q) { return !q.d; }, .code = kAssociationNoDataDrive},
    {.holds = [](const AssociationAsk& q) { return !q.c; }, .code = kAssociationNoCacheDrive},
    {.holds = [](const AssociationAsk& q) { return !q.ca; }, .code = kAssociationCacheNotPlaced},
    {.holds = [](const AssociationAsk& q) { return !is_lu_cache(*q.c); }, .code = kAssociationNoCacheDrive},
    {.holds = [](const AssociationAsk& q) { return !has(*q.c, kEditableLDRAIDChosen); },
     .code = kAssociationCacheNoLevel},
    {.holds = [](const AssociationAsk& q) { return !q.da; }, .code = kAssociationDataNotPlaced},
    {.holds = [](const AssociationAsk& q) { return frozen(*q.da); }, .code = kAssociationNoDataDrive},
    {.holds = [](const AssociationAsk& q) { return q.da->common_block_size != kDefaultBlockSize; },
     .code = kAssociationBlockSize},
    {.holds = [](const AssociationAsk& q) { return (q.da->flags & kEditableArrayIOBypass) != 0; },
     .code = kAssociationBypassArray},
    {.holds = [](const AssociationAsk& q) { return has_partner(*q.c) && q.c->lu_cache_ld_number != q.data_ld; },
     .code = kAssociationCacheTaken},
    {.holds =
         [](const AssociationAsk& q) {
             // Both the partner and the policy have to match to count as the same association.
             return q.c->lu_cache_ld_number == q.data_ld && q.c->lu_cache_policy == q.policy;
         },
     .code = kAssociationSame},
    {.holds = [](const AssociationAsk& q) { return has_partner(*q.d) && q.d->lu_cache_ld_number != q.cache_ld; },
     .code = kAssociationDataTaken},
    {.holds = [](const AssociationAsk& q) { return q.policy != kWriteThrough && q.policy != kWriteBack; },
     .code = kAssociationBadPolicy},
};

// The cache drive's status: beyond the known states, or one a cache is not
// to be used in.
bool cache_drive_unusable(const AssociationAsk& q) {
    // A new cache drive has no status on the controller, so support for its level and policy is
    // enough.
    if (q.supported && is_new(*q.c)) return false;
    // The full word is used. A value above the last known state is refused even if the state taken
    // out of it is among the four accepted ones.
    const uint32_t status = OV_GetLogicalDriveStatusInfo(q.cda, q.cache_ld);
    const uint32_t state = ld_status_code(status);
    return status > kLDStatusRekeyRequested || (state != kLDStatusOK && state != kLDStatusRekeying &&
                                                state != kLDStatusEncryptionOff && state != kLDStatusRekeyRequested);
}

// The first row tolerates an unsupported combination for an existing cache drive with
// write-through. A new cache drive or write-back needs real support.
const AssociationRule kAssociationRules[] = {
    {.holds = [](const AssociationAsk& q) { return !q.supported && (q.policy == kWriteBack || is_new(*q.c)); },
     .code = kAssociationPolicyUnsupported},
    {.holds = cache_drive_unusable, .code = kAssociationCacheStatus},
    {.holds =
         [](const AssociationAsk& q) {
             // The limit depends on the cache drive's algorithm and line, which the data drive
             // will take over. A data drive without a chosen size passes and is limited by these
             // when its size is set.
             return has(*q.d, kEditableLDSizeChosen) &&
                    q.d->drive_size_blocks >
                        __OV_GetLUCacheRAMLimitBlocks(q.cda, q.c->lu_cache_algorithm, q.c->lu_cache_line_size_blocks);
         },
     .code = kAssociationDataTooLarge},
    {.holds =
         [](const AssociationAsk& q) {
             // The record rows have already required 512-byte blocks here, so the lower limit is
             // 33,554,432 blocks.
             return has(*q.d, kEditableLDSizeChosen) &&
                    q.d->drive_size_blocks < lu_cache_least_blocks(q.da->common_block_size);
         },
     .code = kAssociationDataTooSmall},
    {.holds = [](const AssociationAsk& q) { return (q.da->flags & kEditableArrayBootConnector) != 0; },
     .code = kAssociationBootConnector},
    {.holds =
         [](const AssociationAsk& q) {
             // The data drive must be at least as large as its cache drive, and equal sizes pass.
             // If one of the sizes is still open there is nothing to compare.
             return has(*q.d, kEditableLDSizeChosen) && has(*q.c, kEditableLDSizeChosen) &&
                    q.d->drive_size_blocks < q.c->drive_size_blocks;
         },
     .code = kAssociationDataBelowCache},
    {.holds =
         [](const AssociationAsk& q) {
             // An existing cache drive has to report that it can be attached. A new one has no
             // such state yet.
             return !is_new(*q.c) &&
                    !(OV_GetLogicalDriveLUCacheStatusInfo(q.cda, q.cache_ld) & kv::kLUCacheStateAttachable);
         },
     .code = kAssociationCacheState},
    {.holds = [](const AssociationAsk& q) { return ((q.da->flags ^ q.ca->flags) & kEditableArraySEDEncrypted) != 0; },
     .code = kAssociationSEDDiffers},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveLUCache(PCDA cda, uint16_t data_ld, uint16_t cache_ld, uint8_t policy) {
    const EC* e = kv::editable(cda);
    const editable_ld* d = e ? kv::editable_ld_at(cda, data_ld) : nullptr;
    const editable_ld* c = e ? kv::editable_ld_at(cda, cache_ld) : nullptr;
    AssociationAsk q{.cda = cda,
                     .data_ld = data_ld,
                     .cache_ld = cache_ld,
                     .policy = policy,
                     .e = e,
                     .d = d,
                     .c = c,
                     .da = d ? placed_array(cda, *d) : nullptr,
                     .ca = c ? placed_array(cda, *c) : nullptr};
    if (const uint32_t refused = kv::first_code(kAssociationRecordRules, q, kAllowed); refused != kAllowed)
        return refused;
    // Read only now because it needs the cache drive's record and a valid policy, which the first
    // group of rows has established.
    q.supported = OV_ControllerSupportsLUCacheRAIDPolicy(cda, c->RAID_level, policy) != 0;
    return kv::first_code(kAssociationRules, q, kAllowed);
}

KV_API uint32_t OV_SetEditableLogicalDriveLUCache(PCDA cda, uint16_t data_ld, uint16_t cache_ld, uint8_t policy) {
    const uint32_t code = OV_CanSetEditableLogicalDriveLUCache(cda, data_ld, cache_ld, policy);
    KV_ACT_LINE(", %u, %u, %u", unsigned{data_ld}, unsigned{cache_ld}, unsigned{policy}, code);
    editable_ld* data = allowed_ld(cda, data_ld, code);
    editable_ld* cache = kv::editable_ld_at(cda, cache_ld);
    // Here 1 means that nothing was changed and 2 that the pair is linked, so a caller must not
    // read 1 as success.
    if (!data || !cache) return 1;
    editable_ld& d = *data;
    editable_ld& c = *cache;
    // The link is stored on both sides, and both have to be written together: the getter above
    // reports no partner for a link that goes one way.
    d.lu_cache_ld_number = cache_ld;
    c.lu_cache_ld_number = data_ld;
    d.lu_cache_policy = c.lu_cache_policy = policy;
    // The data drive takes the algorithm and line of the cache drive. Its size limit is worked out
    // from its own copy of the two, so they must not differ between the pair.
    d.lu_cache_algorithm = c.lu_cache_algorithm;
    d.lu_cache_line_size_blocks = c.lu_cache_line_size_blocks;
    d.logical_drive_accelerator = kv::kLDAccelLUCache;
    d.flags |= kEditableLDLUCacheChanged;
    c.flags |= kEditableLDLUCacheChanged;
    return 2;
}

KV_API uint32_t OV_GetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 0;
    // Multiplied in 64 bits so that the byte size can't overflow. A 128-block line of 512-byte
    // blocks gives 65,536 bytes.
    const uint64_t cache_line_size = static_cast<uint64_t>(l->lu_cache_line_size_blocks) * l->block_size_bytes;
    const uint8_t code = kv::lu_cache_line_code(cache_line_size);
    // A drive other than a cache drive may have no line, so a code of 0 is expected there. For a
    // cache drive it means a line size without a code.
    KV_ASSERT_TEXT(!is_lu_cache(*l) || code != 0, "!(editable_ld->flags & kEditableLDLUCache) || cache_line_size != 0",
                   "Unknown cache line size");
    return code;
}

// What the line-size check's rows look at: the drive named is the cache drive
// or its data drive, and the rows judge the cache drive.
struct LineSizeAsk {
    PCDA cda;
    uint8_t line_code;
    const EC* e;
    const editable_ld* named;
    // The drive the rows judge: the named one if it is a cache drive, otherwise its partner, and
    // null if it has none.
    const editable_ld* c;
    uint32_t line;  // bytes
    // Divides by the cache drive's block size, so it may only be used after the no_block_size row
    // has passed.
    uint32_t line_blocks() const { return line / c->block_size_bytes; }
};

bool no_block_size(const LineSizeAsk& q) {
    // Writes to the debug log when it refuses, as its code is shared with the missing drive and
    // does not show the difference.
    if (q.c->block_size_bytes != 0) return false;
    SC_DebugLog(1, 0, "Unexpected 0 blocksize for ld %u\n", unsigned{q.c->ld_number});
    return true;
}

// The cache drive's size beyond the lines the memory keeps, or beyond the
// largest data volume the new line serves.
bool too_large_for_line(const LineSizeAsk& q) {
    const editable_ld& c = *q.c;
    // Without a chosen size there is nothing to compare. The size limits take the line into
    // account when the size is set later.
    if (!has(c, kEditableLDSizeChosen)) return false;
    // Stays 0 if the memory information can't be read. The power is then 0 too, so the volume
    // limit is 0 and a drive that has a size is refused.
    uint8_t bits = 0;
    if (kv::cda_ok(q.cda) && OV_RequestLUCacheRAMInfoBuffer(q.cda))
        bits = kv::lu_cache_algorithm(kv::view(q.cda->lu_cache_ram_info_buffer), c.lu_cache_algorithm)
                   .bMaxDataVolumeSizeBits;
    const uint64_t power = kv::lu_cache_power(bits);
    const uint32_t line_blocks = q.line_blocks();
    // Held at the largest 64-bit value where the product would overflow. With 20 bits and a line
    // of 128 blocks the limit is 134,217,728 blocks. The line is at least one block, since an
    // earlier row refuses lines smaller than a block.
    const uint64_t volume_limit = power > UINT64_MAX / line_blocks ? UINT64_MAX : power * line_blocks;
    return c.drive_size_blocks > _OV_GetAvailableEditableLUCacheLines(q.cda, c.lu_cache_algorithm, line_blocks) ||
           c.drive_size_blocks > volume_limit;
}

// The missing block size is tested before the rows that divide by it, and a line below one block
// before too_large_for_line, which divides by the number of line blocks.
const kv::Rule<LineSizeAsk> kLineSizeRules[] = {
    {.holds = [](const LineSizeAsk& q) { return !q.e; }, .code = kLineSizeNoCopy},
    {.holds = [](const LineSizeAsk& q) { return kv::controller_locked(q.cda); }, .code = kLineSizeControllerLocked},
    {.holds = [](const LineSizeAsk& q) { return !q.named || !q.c; }, .code = kLineSizeNoDrive},
    {.holds = no_block_size, .code = kLineSizeNoDrive},
    {.holds = [](const LineSizeAsk& q) { return has(*q.c, kEditableLDLocked); }, .code = kLineSizeLocked},
    {.holds = [](const LineSizeAsk& q) { return !has(*q.c, kEditableLDRAIDChosen); }, .code = kLineSizeNoLevel},
    {.holds = [](const LineSizeAsk& q) { return q.c->block_size_bytes > q.line; }, .code = kLineSizeBelowBlock},
    {.holds =
         [](const LineSizeAsk& q) {
             // The line codes are bits, and the supported ones are found in the upper part of the
             // capability word, so a shift and a mask are enough to test one.
             return !((OV_ControllerSupportsLUCache(q.cda) >> kv::kLUCacheSupportedLinesShift) & q.line_code);
         },
     .code = kLineSizeUnsupported},
    {.holds = [](const LineSizeAsk& q) { return q.line_blocks() == q.c->lu_cache_line_size_blocks; },
     .code = kLineSizeSame},
    {.holds = too_large_for_line, .code = kLineSizeTooLarge},
    {.holds =
         [](const LineSizeAsk& q) {
             // The line has to give a usable strip over the cache drive's own level and groups; 0
             // means that it gives none.
             return __OV_GetEditableLUCacheStripSizeFromStripe(q.cda, q.c->ld_number, q.line, q.c->RAID_level,
                                                               q.c->num_parity_groups) == 0;
         },
     .code = kLineSizeNoStrip},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t line_code) {
    const EC* e = kv::editable(cda);
    const editable_ld* named = e ? kv::editable_ld_at(cda, ld) : nullptr;
    // Either drive of the pair may be named. The rows judge the cache drive in both cases, so the
    // answer is the same.
    const LineSizeAsk q{.cda = cda,
                        .line_code = line_code,
                        .e = e,
                        .named = named,
                        .c = !named                ? nullptr
                             : is_lu_cache(*named) ? named
                                                   : partner_of(cda, *named),
                        .line = kv::lu_cache_line_bytes(line_code)};
    return kv::first_code(kLineSizeRules, q, kAllowed);
}

KV_API uint32_t OV_SetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t line_code) {
    const uint32_t code = OV_CanSetEditableLogicalDriveLUCacheLineSize(cda, ld, line_code);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, unsigned{line_code}, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    // As in the association setter, 1 stands for refused and 2 for handled.
    if (!found) return 1;
    editable_ld& l = *found;
    if (l.block_size_bytes == 0) {
        KV_ASSERT_TEXT(false, "editable_ld->block_size_bytes > 0", "Invalid 0 blocksize for LU cache LD");
        return 2;
    }
    // The line is converted with the named drive's block size, and the same number of blocks is
    // stored for both drives of the pair.
    const uint32_t line_blocks = kv::lu_cache_line_bytes(line_code) / l.block_size_bytes;
    editable_ld* partner = partner_of(cda, l);
    l.lu_cache_line_size_blocks = line_blocks;
    if (partner) partner->lu_cache_line_size_blocks = line_blocks;
    // Only the cache drive's strip follows the line. The data drive keeps its own strip, whichever
    // of the two was named.
    editable_ld* cache = is_lu_cache(l) ? &l : partner;
    if (cache && cache->block_size_bytes) {
        // The strip is computed again from the new line, so that a full stripe goes on matching
        // one line. The function takes and gives bytes, so both ends are converted with the cache
        // drive's block size.
        const uint32_t strip = __OV_GetEditableLUCacheStripSizeFromStripe(
            cda, cache->ld_number, line_blocks * cache->block_size_bytes, cache->RAID_level, cache->num_parity_groups);
        cache->strip_size_blocks = strip / cache->block_size_bytes;
    }
    return 2;
}

}  // extern "C"
