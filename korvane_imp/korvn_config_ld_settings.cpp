// Editable logical-drive settings: creating, placing, levelling, striping,
// sizing and deleting the logical drives of the working copy, and their
// options (initialization method, accelerator, label, lock, LU cache
// association). Nothing here talks to the controller; the commit writes the
// result. Every act runs its check again and changes nothing when refused.
#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "korvn_words.h"
#include "kv_base.h"
#include "korvn_checks.h"

namespace {

using EC = EDITABLE_CONFIGURATION;
using Settings = LOGICAL_DRIVE_TRANSFORMATION_SETTINGS;
using kv::kWalkEnd;

constexpr uint32_t kAllowed = 1;
constexpr uint32_t kNoCopy = 2;
constexpr uint16_t kNone = 0xFFFF;

enum : uint8_t { kWriteThrough = 2, kWriteBack = 3 };
enum : uint8_t { kInitRapidParity = 0x1, kInitOPO = 0x2 };

constexpr uint64_t kQueuedMoveOrEncode = (1ull << 27) | (1ull << 32);
using namespace kv::array_status;
// Array conditions a new logical drive may be placed beside.
constexpr uint32_t kArrayNewLDStates = kArrayTransformationQueued | kArrayEncryptionTransformation | kArrayExpansion |
                                       kArrayParityInitialization | kArrayLogicalDriveFailed;
using namespace kv::ld_status;
constexpr uint64_t kFewestBlocks = 32768;          // of a new LD, before rounding
constexpr uint64_t kLUCacheLeastBytes = 1ull << 34;  // 16 GiB
constexpr uint32_t kLUCacheDefaultLineBlocks = 128;
constexpr uint32_t kMiB = 1048576;
constexpr uint16_t kDefaultBlockSize = 512;

template <class T>
constexpr T max_of(T a, T b) {
    return a < b ? b : a;
}

// ---- The record and its array.

bool has(const editable_ld& l, uint64_t f) { return (l.flags & f) != 0; }
bool is_new(const editable_ld& l) { return has(l, kEditableLDNewDrive); }
bool is_lu_cache(const editable_ld& l) { return has(l, kEditableLDLUCache); }
bool queued(const editable_ld& l) { return has(l, kEditableLDTransformation); }
bool has_partner(const editable_ld& l) { return l.lu_cache_ld_number != kNone; }
// A data LD served by an LU cache.
bool has_lu_cache(const editable_ld& l) { return !is_lu_cache(l) && has_partner(l); }

// The array the LD's number names (its current array), or null.
editable_array* array_of(PCDA cda, const editable_ld& l) { return kv::editable_array_at(cda, l.editable_array_number); }
// The array of a placed LD; null while it is not placed.
editable_array* placed_array(PCDA cda, const editable_ld& l) {
    return has(l, kEditableLDPlaced) ? array_of(cda, l) : nullptr;
}
// The partner's record; null for none, a number beyond the slots or an empty slot.
editable_ld* partner_of(PCDA cda, const editable_ld& l) { return kv::editable_ld_at(cda, l.lu_cache_ld_number); }
// The drive an act changes: null where its check refused or the number names no drive.
editable_ld* allowed_ld(PCDA cda, uint16_t ld, uint32_t code) {
    return code == kAllowed ? kv::editable_ld_at(cda, ld) : nullptr;
}

uint16_t number(const editable_array& a) { return a.editable_array_number; }
uint16_t usable(const editable_array& a, uint8_t raid, uint8_t groups) {
    return __OV_GetUsableDriveCount(a.data_drive_count, raid, groups);
}
uint16_t usable(const editable_array& a, const editable_ld& l) { return usable(a, l.RAID_level, l.num_parity_groups); }
uint64_t next_offset(PCDA cda, const editable_array& a) { return OV_GetEditableArrayNextLogicalDriveOffset(cda, number(a)); }
uint64_t aligned(PCDA cda, const editable_array& a, uint64_t offset) {
    return OV_GetNextEditableLogicalDriveAlignedOffset(cda, number(a), offset);
}
// Per-drive blocks left behind the array's last LD.
uint64_t free_per_drive(PCDA cda, const editable_array& a) {
    const uint64_t next = next_offset(cda, a);
    return a.common_drive_size_blocks > next ? a.common_drive_size_blocks - next : 0;
}
bool frozen(const editable_array& a) { return (a.flags & (kEditableArraySplitMirror | kEditableArrayLUCache)) != 0; }
bool holds_new(const editable_array& a) { return (a.flags & kEditableArrayHasNewLD) != 0; }
bool sed_array(const editable_array& a) { return (a.flags & kEditableArraySEDEncrypted) != 0; }
// Blocks of 16 GiB in a block size (512 when unknown).
uint64_t lu_cache_least_blocks(uint16_t block_size) {
    return kLUCacheLeastBytes / (block_size ? block_size : kDefaultBlockSize);
}

// The last LD of an array by offset.
bool last_in_array(PCDA cda, const editable_array& a, uint16_t ld) {
    return OV_rEnumerateEditableArrayLogicalDrivesByOffset(cda, number(a), kWalkEnd) == ld;
}

// ---- The controller.

bool supports(PCDA cda, uint32_t kind) { return (OV_ControllerSupportsTransformations(cda) & kind) != 0; }
bool lu_cache_enabled(PCDA cda) { return OV_IsEditableControllerLUCacheEnabled(cda) != 0; }
uint32_t array_status(PCDA cda, const editable_array& a) { return OV_GetEditableArrayStatusInfo(cda, number(a)); }
bool array_busy(PCDA cda, const editable_array& a) {
    const uint32_t status = array_status(cda, a);
    if (status == kArrayNothing) return false;
    if (status != kArrayTransformationQueued) return true;
    return (_OV_GetEditableArrayQueuedTransformations(cda, number(a)) & kQueuedMoveOrEncode) != 0;
}
uint8_t ld_status(PCDA cda, uint16_t ld) { return static_cast<uint8_t>(OV_GetLogicalDriveStatusInfo(cda, ld)); }
uint64_t sed_status(PCDA cda) {
    const EC* e = kv::editable(cda);
    return e ? e->controller_sed_encryption_status : 0;
}
uint8_t lu_cache_algorithm(PCDA cda) { return (OV_ControllerSupportsLUCache(cda) & 0x8) ? 2 : 1; }

// RAID 0 on an array whose spares replace failed drives for good needs the
// spare activation mode that allows it.
bool raid0_refused_by_spares(PCDA cda, const editable_array& a, uint8_t raid) {
    return raid == OV_RAID_0 && a.spare_drive_count > 0 &&
           OV_GetEditableArraySpareType(cda, number(a)) == OV_SPARE_AUTO_REPLACE &&
           OV_GetEditableControllerSAM(cda) != kv::kSAMPredictive;
}

// Refusals of the place-or-move check; some codes stand for several conditions.
enum PlaceCode : uint32_t {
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

// A SED target array while the SED state forbids new volumes on it; 0 otherwise.
uint32_t sed_target_refusal(PCDA cda, const editable_array& t) {
    if (!sed_array(t)) return 0;
    if (sed_status(cda) & kv::msed::kWaitingOnAdapterPassword) return kPlaceSEDAdapterPassword;
    if (sed_status(cda) & kv::msed::kWaitingOnMasterKey) return kPlaceSEDMasterKey;
    return 0;
}

// ---- Follow-on transformation check: an LD that changes (or is deleted)
// moves the LDs behind it, so each of them must be transformable.

struct FollowOnCodes {
    uint32_t settings_2, settings_4, settings_5, refused, queue_full;
};
constexpr FollowOnCodes kDeleteCodes{.settings_2 = 11, .settings_4 = 18, .settings_5 = 11, .refused = 10, .queue_full = 12};
constexpr FollowOnCodes kArrayCodes{.settings_2 = kPlaceTransformationMemory,
                                    .settings_4 = kPlaceBackupPower,
                                    .settings_5 = kPlaceFullStripe,
                                    .refused = kPlaceArrayBusy,
                                    .queue_full = kPlaceQueueFull};
constexpr FollowOnCodes kRAIDCodes{.settings_2 = kLevelFullStripe,
                                   .settings_4 = kLevelBackupPower,
                                   .settings_5 = kLevelFullStripe,
                                   .refused = kLevelArrayBusy,
                                   .queue_full = kLevelQueueFull};
constexpr FollowOnCodes kStripCodes{.settings_2 = 16, .settings_4 = 20, .settings_5 = 16, .refused = 14, .queue_full = 17};
constexpr FollowOnCodes kSizeCodes{.settings_2 = 18, .settings_4 = 21, .settings_5 = 10, .refused = 15, .queue_full = 19};

uint32_t mapped(const FollowOnCodes& c, uint32_t result) {
    switch (result) {
    case kv::kTransformMemory:
        return c.settings_2;
    case kv::kTransformBackupPower:
        return c.settings_4;
    case kv::kTransformFullStripe:
        return c.settings_5;
    default:
        return c.refused;
    }
}

// An LD's settings with a change written in, judged; 1 when it can be transformed.
template <class Change>
uint32_t judge(PCDA cda, uint16_t ld, Settings& s, Change change) {
    s = {};
    const uint32_t initialized = _OV_InitializeLogicalDriveTransformationSettings(cda, ld, &s);
    if (initialized != 0) return initialized;
    change(s);
    return _OV_CanTransformLogicalDrive(cda, ld, &s);
}

// The LDs behind `from` in offset order, at most the slots.
struct Behind {
    uint16_t lds[kMaxEditableArrayLogicalDrives];
    uint32_t count = 0;
};
Behind behind(PCDA cda, const editable_array& a, uint16_t from) {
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
    if (walk) {
        const Behind b = behind(cda, a, from);
        for (uint32_t i = 0; i < b.count; ++i) {
            const editable_ld* l = kv::editable_ld_at(cda, b.lds[i]);
            if (!l) continue;
            if (!is_new(*l)) {
                Settings s;
                const uint32_t r =
                    judge(cda, b.lds[i], s, [running](Settings& t) { t.physical_drive_offset_block = running; });
                if (r != kAllowed) return mapped(codes, r);
                if (!queued(*l)) ++counted;
            }
            running = aligned(cda, a, running + l->physical_drive_blocks_per_drive);
        }
    }
    const uint32_t in_queue = _OV_GetEditableLogicalDriveTransformationQueueCount(cda);
    if (in_queue > kv::kTransformationQueueDepth || counted > kv::kTransformationQueueDepth - in_queue)
        return codes.queue_full;
    return kAllowed;
}

// The changed LD judged with its change, then the LDs behind it from the
// aligned offset after its new end.
template <class Change>
uint32_t follow_on(PCDA cda, const editable_ld& l, const editable_array& a, const FollowOnCodes& codes, Change change) {
    Settings s;
    const uint32_t r = judge(cda, l.ld_number, s, change);
    if (r != kAllowed) return mapped(codes, r);
    const uint64_t running = aligned(cda, a, s.physical_drive_offset_block + s.physical_drive_blocks_per_drive);
    return judge_behind(cda, a, l.ld_number, running, codes, queued(l) ? 0 : 1, true);
}

// Places the LDs of a list one after the other from `offset`; true when one
// that exists on the controller was among them.
bool place(PCDA cda, const editable_array& a, const Behind& b, uint64_t offset, bool log) {
    bool existing = false;
    for (uint32_t i = 0; i < b.count; ++i) {
        editable_ld* l = kv::editable_ld_at(cda, b.lds[i]);
        if (!l) continue;
        l->physical_drive_offset_block = offset;
        existing |= !is_new(*l);
        if (log)
            SC_DebugLog(2, 0, "Setting ld %u sizing: { off:%llu, pd-size:%llu, ld-size:%llu }\n", unsigned{l->ld_number},
                        static_cast<unsigned long long>(l->physical_drive_offset_block),
                        static_cast<unsigned long long>(l->physical_drive_blocks_per_drive),
                        static_cast<unsigned long long>(l->drive_size_blocks));
        offset = aligned(cda, a, offset + l->physical_drive_blocks_per_drive);
    }
    return existing;
}

// ---- Size limits of an editable LD.

uint64_t strip_blocks_of(uint32_t bytes, uint16_t block_size) { return block_size ? bytes / block_size : 0; }

// The LU cache caps of a limit.
uint64_t lu_cache_capped(PCDA cda, const editable_ld& l, uint64_t value) {
    if (is_lu_cache(l)) {
        value = kv::min_of(value, _OV_GetAvailableEditableLUCacheLines(cda, l.lu_cache_algorithm,
                                                                       l.lu_cache_line_size_blocks));
        uint64_t data_size = 0;
        if (has_partner(l) && OV_GetEditableLogicalDriveSize(cda, l.lu_cache_ld_number, 0, &data_size) == 1)
            value = kv::min_of(value, data_size);
    } else if (has_lu_cache(l)) {
        value = kv::min_of(value, __OV_GetLUCacheRAMLimitBlocks(cda, l.lu_cache_algorithm, l.lu_cache_line_size_blocks));
    }
    return value;
}

uint64_t max_size(PCDA cda, const editable_ld& l, const editable_array& a) {
    const uint16_t b = a.common_block_size;
    const uint64_t space = a.common_drive_size_blocks > l.physical_drive_offset_block
                               ? a.common_drive_size_blocks - l.physical_drive_offset_block
                               : 0;
    uint64_t strip_bytes = OV_GetControllerStripSizeSupport(cda, kv::kStripLargest);
    if (is_lu_cache(l)) {
        strip_bytes = OV_GetControllerStripSizeSupport(cda, kv::kStripLUCacheLargestStrip);
        if (OV_ControllerSupportsLUCache(cda) & 0x400) strip_bytes = max_of<uint64_t>(strip_bytes, 0x40000);
    }
    const auto strip = static_cast<uint32_t>(b ? strip_bytes / b : 0);
    const uint64_t most = __OV_GetLogicalDriveAdjustedSize(
        __OV_GetLogicalDriveMaxUsableSize(usable(a, l), space, strip), l.sectors_per_track);
    return lu_cache_capped(cda, l, most);
}

uint64_t least_new_size(const editable_ld& l, const editable_array& a) {
    const uint64_t plain = __OV_GetLogicalDriveAdjustedSize(kFewestBlocks, l.sectors_per_track);
    if (is_lu_cache(l)) return lu_cache_least_blocks(a.common_block_size);
    if (has_lu_cache(l)) return max_of(plain, lu_cache_least_blocks(a.common_block_size));
    return plain;
}

uint64_t max_grown_size(PCDA cda, const editable_ld& l, const editable_array& a) {
    uint64_t space = free_per_drive(cda, a);
    // The alignment gaps behind the LD come back when it grows.
    const editable_ld* cur = &l;
    const Behind b = behind(cda, a, l.ld_number);
    for (uint32_t i = 0; i < b.count; ++i) {
        const editable_ld* next = kv::editable_ld_at(cda, b.lds[i]);
        if (!next) continue;
        const uint64_t end = cur->physical_drive_offset_block + cur->physical_drive_blocks_per_drive;
        if (next->physical_drive_offset_block > end) space += next->physical_drive_offset_block - end;
        cur = next;
    }
    const auto strip = static_cast<uint32_t>(
        strip_blocks_of(OV_GetControllerStripSizeSupport(cda, kv::kStripLargest), a.common_block_size));
    const uint64_t more = __OV_GetLogicalDriveAdjustedSize(
        __OV_GetLogicalDriveMaxUsableSize(usable(a, l), space, strip), l.sectors_per_track);
    return lu_cache_capped(cda, l, more + l.drive_size_blocks);
}

uint64_t least_size(PCDA cda, const editable_ld& l, const editable_array& a) {
    if (is_new(l)) return least_new_size(l, a);
    const uint64_t present = OV_GetLogicalDriveSize(cda, l.ld_number, OV_LD_SIZE_BLOCKS);
    if (is_lu_cache(l) || has_lu_cache(l)) return max_of(present, lu_cache_least_blocks(a.common_block_size));
    return present;
}

// ---- Options.

// Rapid parity initialization also for levels without parity.
bool rapid_init_any_level(PCDA cda) {
    switch (kv::feature_pages(cda)) {
    case kv::Pages::kUnreadable:
        return false;
    case kv::Pages::kLoaded:
        return (kv::page_byte(cda, kPageBackground, 3) & 0x1) != 0;
    case kv::Pages::kNone:
        break;
    }
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    return id && kv::identify_gate(*id, 286) && ((id->dwExtraControllerFlags >> 18) & 1);
}

}  // namespace


extern "C" {

// ---- Type, flags, array and sizes.

KV_API uint32_t OV_GetEditableLogicalDriveType(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 0;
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
    enum class Who : uint8_t { kAny, kNew, kExisting };
    static constexpr struct {
        uint32_t bit;
        Who who;
        uint64_t flag;
        bool when_set;
    } kRows[] = {
        {.bit = 0x1, .who = Who::kAny, .flag = kEditableLDNewDrive, .when_set = true},
        {.bit = 0x2, .who = Who::kAny, .flag = kEditableLDLocked, .when_set = true},
        {.bit = 0x10, .who = Who::kExisting, .flag = kEditableLDTransformation, .when_set = true},
        {.bit = 0x20, .who = Who::kExisting, .flag = 1ull << 32, .when_set = true},
        {.bit = 0x40, .who = Who::kNew, .flag = kEditableLDRAIDChosen, .when_set = false},
        {.bit = 0x80, .who = Who::kNew, .flag = kEditableLDStripChosen, .when_set = false},
        {.bit = 0x100, .who = Who::kNew, .flag = kEditableLDSizeChosen, .when_set = false},
        {.bit = 0x200, .who = Who::kNew, .flag = kEditableLDPlaced, .when_set = false},
        {.bit = 0x400, .who = Who::kAny, .flag = kEditableLDEncrypted, .when_set = true},
        {.bit = 0x800, .who = Who::kAny, .flag = kEditableLDVolatileKey, .when_set = true},
        {.bit = 0x1000, .who = Who::kAny, .flag = kEditableLDVolatileKeyBackup, .when_set = true},
    };
    const bool fresh = is_new(*l);
    uint32_t word = 0;
    for (const auto& row : kRows) {
        if ((row.who == Who::kNew && !fresh) || (row.who == Who::kExisting && fresh)) continue;
        if (has(*l, row.flag) == row.when_set) word |= row.bit;
    }
    if (fresh) {
        if (l->logical_drive_initialization_method & kInitRapidParity) word |= 0x4;
        if (l->logical_drive_initialization_method & kInitOPO) word |= 0x8;
    }
    if (is_lu_cache(*l) && (!has_partner(*l) || l->lu_cache_policy == 0)) word |= 0x2000;
    return word;
}

KV_API uint16_t OV_GetEditableLogicalDriveArray(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    return l && has(*l, kEditableLDPlaced) ? l->editable_array_number : kNone;
}

KV_API uint32_t OV_GetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t kind, uint64_t* value) {
    if (value) *value = 0;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l || !value) return 2;
    if (kind == 16) {
        *value = l->block_size_bytes;
        return 1;
    }
    const bool known = kind <= 3 || (kind >= 32 && kind <= 40);
    if (!known) return 2;
    const editable_array* a = placed_array(cda, *l);
    if (!a) return 3;
    if (!has(*l, kEditableLDRAIDChosen)) return 4;
    if (!has(*l, kEditableLDStripChosen)) return 5;
    if (kind <= 1 && !has(*l, kEditableLDSizeChosen)) return 6;
    const uint64_t b = a->common_block_size;
    switch (kind) {
    case 0:
        *value = l->drive_size_blocks;
        break;
    case 1:
        *value = l->drive_size_blocks * l->block_size_bytes;
        break;
    case 2:
        *value = l->strip_size_blocks;
        break;
    case 3:
        *value = static_cast<uint64_t>(l->strip_size_blocks) * l->block_size_bytes;
        break;
    case 32:
        *value = max_size(cda, *l, *a) * b;
        break;
    case 33:
        *value = max_size(cda, *l, *a);
        break;
    case 34:
        *value = __OV_GetLogicalDriveUsageBlocks(max_size(cda, *l, *a), l->strip_size_blocks, usable(*a, *l));
        break;
    case 35:
        *value = least_new_size(*l, *a);
        break;
    case 36:
        *value = least_new_size(*l, *a) * b;
        break;
    case 37:
        *value = max_grown_size(cda, *l, *a) * b;
        break;
    case 38:
        *value = max_grown_size(cda, *l, *a);
        break;
    case 39:
        *value = least_size(cda, *l, *a) * b;
        break;
    case 40:
        *value = least_size(cda, *l, *a);
        break;
    }
    return 1;
}

// ---- Create.

KV_API uint32_t OV_CanCreateEditableLogicalDrive(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return kNoCopy;
    if (e->editable_ld_count >= OV_ControllerSupportsMaxLogicalDriveCount(cda)) return 5;
    bool room = false;
    uint32_t steps = 0;
    for (uint16_t pd = OV_EnumerateEditablePhysicalDrives(cda, kWalkEnd);
         pd != kWalkEnd && !room && steps++ < kMaxEditablePhysicalDrives; pd = OV_EnumerateEditablePhysicalDrives(cda, pd))
        room = OV_GetEditablePhysicalDriveUsageInfo(cda, pd) == kv::kUsageAvailable;
    steps = 0;
    for (uint16_t n = room ? kWalkEnd : OV_EnumerateEditableArrays(cda, kWalkEnd);
         n != kWalkEnd && !room && steps++ < kMaxEditableArrays; n = OV_EnumerateEditableArrays(cda, n)) {
        const editable_array* a = kv::editable_array_at(cda, n);
        room = a && OV_GetEditableArraySize(cda, n, OV_ARRAY_SIZE_FREE_BYTES) > kFewestBlocks * a->common_block_size;
    }
    if (!room) return 4;
    if (kv::controller_locked(cda)) return 7;
    return kAllowed;
}

KV_API uint16_t OV_CreateEditableLogicalDrive(PCDA cda) {
    const uint32_t code = OV_CanCreateEditableLogicalDrive(cda);
    KV_ACT_LINE("", code);
    if (code != kAllowed) return kNone;
    EC* e = kv::editable(cda);
    const uint32_t limit = kv::min_of<uint32_t>(OV_ControllerSupportsMaxLogicalDriveCount(cda), kMaxEditableLogicalDrives);
    uint32_t n = 0;
    while (n < limit && e->editable_ld_list[n]) ++n;
    if (n >= limit) return kNone;
    kv::OvPtr<editable_ld> owned = kv::make_zeroed<editable_ld>();
    if (!owned) return kNone;
    editable_ld& l = *owned;
    l.flags = kEditableLDNewDrive | kEditableLDLabelUnchanged;
    if (e->flags & kConfigEncryptionEnabled) l.flags |= kEditableLDEncrypted;
    l.ld_number = static_cast<uint16_t>(n);
    l.editable_array_number = kNone;
    l.lu_cache_ld_number = kNone;
    l.block_size_bytes = kDefaultBlockSize;
    l.sectors_per_track = kv::kCylinderSectorsPerTrack;
    char label[20];
    if (_OV_GetLogicalDriveDefaultLabel(l.ld_number, label, sizeof label) == 1) {
        std::memcpy(l.logical_drive_label, label, strnlen(label, sizeof label));
        l.flags &= ~kEditableLDLabelUnchanged;
    }
    e->editable_ld_list[n] = owned.release();
    ++e->editable_ld_count;
    return static_cast<uint16_t>(n);
}

// ---- Delete.

KV_API uint32_t OV_CanDeleteEditableLogicalDrive(PCDA cda, uint16_t ld) {
    if (!kv::editable(cda)) return kNoCopy;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 3;
    const editable_array* a = array_of(cda, *l);
    KV_ASSERT_TEXT(a != nullptr, "editable_array != NULL", "Error: Failed to get array of ld %u", unsigned{ld});
    const editable_ld* partner = partner_of(cda, *l);
    if (has_partner(*l) && !partner) return 3;
    const bool existing = !is_new(*l);
    if (existing && !a) return 3;
    const bool data = OV_GetEditableLogicalDriveType(cda, ld) == 1;
    if (existing) {
        if (!sed_array(*a)) {
            if (ld_status(cda, ld) == kLDStatusSEDLocked ||
                (data && _OV_EditableArrayHasLockedSEDPhysicalDrive(cda, number(*a))))
                return 19;
        } else if (sed_status(cda) & kv::msed::kWaitingOnMasterKey) {
            return 20;
        }
        if (is_lu_cache(*l) && !last_in_array(cda, *a, ld)) return 15;
    }
    if (data && partner) {
        const editable_array* pa = placed_array(cda, *partner);
        if (pa && !last_in_array(cda, *pa, partner->ld_number)) return 15;
    }
    if (existing && is_lu_cache(*l)) {
        const uint32_t cache_status = OV_GetLogicalDriveLUCacheStatusInfo(cda, ld);
        if (has_partner(*l) && ld_status(cda, ld) != kLDStatusSEDQualificationFailed &&
            (OV_GetLogicalDriveLUCacheInfo(cda, ld) & 0x18) == 0x18 && (cache_status & 0x84) == 0)
            return 16;
        if ((cache_status & 0xA4) == 0x20) return 17;
    }
    if (existing && !last_in_array(cda, *a, ld)) {
        if (!supports(cda, kControllerSupportsLogicalDriveMove)) return 7;
        if (holds_new(*a)) return 6;
        if (array_status(cda, *a) == kArrayNothing) {
            if (!kv::controller_ok(cda)) return 8;
            if (kv::cache_unusable(cda)) return 9;
            if (lu_cache_enabled(cda)) return 13;
        } else {
            if (array_busy(cda, *a)) return 10;
            if (lu_cache_enabled(cda)) return 13;
        }
    }
    const editable_array* placed = placed_array(cda, *l);
    if (!placed) return kAllowed;
    return judge_behind(cda, *placed, ld, l->physical_drive_offset_block, kDeleteCodes, 0, true);
}

KV_API uint32_t OV_DeleteEditableLogicalDrive(PCDA cda, uint16_t ld) {
    const uint32_t code = OV_CanDeleteEditableLogicalDrive(cda, ld);
    KV_ACT_LINE(", %u", unsigned{ld}, code);
    if (code != kAllowed) return 0;
    EC* e = kv::editable(cda);
    editable_ld* l = e->editable_ld_list[ld];
    bool moved = false;
    if (editable_array* a = placed_array(cda, *l)) {
        if (last_in_array(cda, *a, ld)) {
            if (!is_new(*l))
                a->offset_to_creatable_space -=
                    kv::min_of(a->offset_to_creatable_space, l->physical_drive_blocks_per_drive);
        } else {
            moved = place(cda, *a, behind(cda, *a, ld), l->physical_drive_offset_block, false);
        }
    }
    if (!is_new(*l) && e->deleted_ld_count < kMaxDeletedLogicalDrives)
        e->deleted_logical_drives[e->deleted_ld_count++] = ld;
    if (const editable_array* a = array_of(cda, *l)) _OV_EditableArrayRemoveEditableLogicalDrive(cda, number(*a), ld);
    if (moved) _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    if (!is_lu_cache(*l)) {
        if (editable_ld* p = partner_of(cda, *l)) {
            p->lu_cache_ld_number = kNone;
            p->flags |= kEditableLDLUCacheChanged;
        }
    } else if (has_partner(*l)) {
        editable_ld* data_ld = partner_of(cda, *l);
        KV_ASSERT_TEXT(data_ld != nullptr, "data_ld != NULL", "Failed to find data ld %u of lu cache ld %u",
                       unsigned{l->lu_cache_ld_number}, unsigned{ld});
        if (data_ld) {
            data_ld->lu_cache_ld_number = kNone;
            data_ld->lu_cache_policy = 0;
        }
    }
    KV_FREE(l);
    e->editable_ld_list[ld] = nullptr;
    --e->editable_ld_count;
    _OV_RefreshEditableControllerBootVolumes(cda);
    return 1;
}

// ---- Place or move.

// What the place-or-move check's rows look at. The target's status and next
// free offset are read once the records are found.
struct PlaceAsk {
    PCDA cda;
    uint16_t array;
    const EC* e;
    const editable_ld* l;
    const editable_array* cur;  // an existing drive's current array
    const editable_array* t;    // the target
    bool fresh;
    uint32_t status = 0;
    uint64_t next = 0;
    // An existing drive's size in the target's blocks, and the largest that fits there.
    uint64_t converted = 0, fits = 0;
    // A target with no condition, or only a parity initialization under way.
    bool quiet() const { return status == kArrayNothing || status == kArrayParityInitialization; }
    bool before_creatable() const { return next < t->offset_to_creatable_space; }
};
using PlaceRule = kv::Rule<PlaceAsk>;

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
             return q.fresh && has(*q.l, kEditableLDPlaced) && q.l->editable_array_number == q.array;
         },
     .code = kPlaceAlreadyThere},
    {.holds = [](const PlaceAsk& q) { return q.fresh && has(*q.l, kEditableLDPlaced); }, .code = kPlaceElsewhere},
    {.holds =
         [](const PlaceAsk& q) {
             return q.fresh && (q.t->flags & kEditableArrayLUCache) &&
                    _OV_GetAvailableEditableLUCacheLines(q.cda, lu_cache_algorithm(q.cda), kLUCacheDefaultLineBlocks) <
                        lu_cache_least_blocks(q.t->common_block_size);
         },
     .code = kPlaceLUCacheShort},
    {.holds = [](const PlaceAsk& q) { return q.l->editable_array_number == q.array; }, .code = kPlaceAlreadyThere},
};

const PlaceRule kPlaceRules[] = {
    {.holds = [](const PlaceAsk& q) { return (q.status & kArrayLayoutNotFinal) != 0; }, .code = kPlaceLayoutNotFinal},
    {.holds = [](const PlaceAsk& q) { return q.quiet() && q.fresh && q.before_creatable(); },
     .code = kPlaceBeforeCreatableSpace},
    {.gives = [](const PlaceAsk& q) { return q.quiet() ? sed_target_refusal(q.cda, *q.t) : 0; }},
    // Beside other conditions an existing drive moves only behind queued moves.
    {.holds =
         [](const PlaceAsk& q) {
             return !q.quiet() && !q.fresh &&
                    (q.status != kArrayTransformationQueued ||
                     _OV_GetEditableArrayQueuedTransformations(q.cda, q.array) != (1ull << 27));
         },
     .code = kPlaceArrayBusy},
    {.holds =
         [](const PlaceAsk& q) {
             return !q.quiet() && q.fresh && (q.before_creatable() || (q.status & ~kArrayNewLDStates));
         },
     .code = kPlaceArrayBusy},
    {.holds =
         [](const PlaceAsk& q) {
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
             return !q.fresh && kv::cache_unusable(q.cda) && !supports(q.cda, kv::kTransformsWithoutBackupPower);
         },
     .code = kPlaceControllerBusy},
    {.gives = [](const PlaceAsk& q) { return q.fresh ? 0 : sed_target_refusal(q.cda, *q.t); }},
    {.holds =
         [](const PlaceAsk& q) {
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
    const editable_array& t = *q.t;
    const editable_ld& l = *q.l;
    const uint64_t space = t.common_drive_size_blocks > q.next ? t.common_drive_size_blocks - q.next : 0;
    q.fits = __OV_GetLogicalDriveAdjustedSize(
        __OV_GetLogicalDriveMaxUsableSize(usable(t, l), space, l.strip_size_blocks), kv::kCylinderSectorsPerTrack);
    const uint64_t b = t.common_block_size;
    KV_ASSERT_TEXT(b > 0, "target_block_size > 0", "Invalid target blocksize");
    q.converted = b ? (l.drive_size_blocks * l.block_size_bytes + b - 1) / b : 0;
}

const PlaceRule kMoveRules[] = {
    {.holds = [](const PlaceAsk& q) { return q.l->block_size_bytes != q.t->common_block_size; },
     .code = kPlaceOtherBlockSize},
    {.holds =
         [](const PlaceAsk& q) {
             return q.converted < __OV_GetLogicalDriveAdjustedSize(kFewestBlocks, q.l->sectors_per_track);
         },
     .code = kPlaceTooSmall},
    {.holds = [](const PlaceAsk& q) { return q.converted > q.fits; }, .code = kPlaceNoRoom},
    {.holds =
         [](const PlaceAsk& q) {
             return (q.t->common_drive_type & kv::kDriveTypeNVMe) &&
                    OV_GetControllerStripSizeSupport(q.cda, kv::kStripLargestNVMe) <
                        static_cast<uint64_t>(q.l->strip_size_blocks) * 512;
         },
     .code = kPlaceNVMeStrip},
    {.holds = [](const PlaceAsk& q) { return holds_new(*q.cur); }, .code = kPlaceBesideNewDrive},
};

KV_API uint32_t OV_CanSetEditableLogicalDriveArray(PCDA cda, uint16_t ld, uint16_t array) {
    const EC* e = kv::editable(cda);
    const editable_ld* found = e ? kv::editable_ld_at(cda, ld) : nullptr;
    PlaceAsk q{.cda = cda,
               .array = array,
               .e = e,
               .l = found,
               .cur = found ? array_of(cda, *found) : nullptr,
               .t = found ? kv::editable_array_at(cda, array) : nullptr,
               .fresh = found && is_new(*found)};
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
        const uint32_t r = judge(cda, ld, s, [&t](Settings& p) {
            p.array_number = number(t);
            p.data_drive_count = t.data_drive_count;
            p.block_size_bytes = t.common_block_size;
        });
        if (r != kAllowed) return mapped(kArrayCodes, r);
        const uint32_t follow =
            judge_behind(cda, *q.cur, ld, l.physical_drive_offset_block, kArrayCodes, queued(l) ? 0 : 1, true);
        if (follow != kAllowed) return follow;
    }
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
    if (t.logical_drive_count >= kMaxEditableArrayLogicalDrives) return 0;
    const uint64_t offset = next_offset(cda, t);
    if (is_new(l)) {
        t.flags |= kEditableArrayHasNewLD;
        t.logical_drives[t.logical_drive_count++] = ld;
        l.editable_array_number = array;
        l.flags |= kEditableLDPlacedNew | kEditableLDPlaced;
        l.block_size_bytes = t.common_block_size;
        l.physical_drive_offset_block = offset;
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
    const Behind left = behind(cda, from, ld);
    const uint64_t former = l.physical_drive_offset_block;
    _OV_EditableArrayRemoveEditableLogicalDrive(cda, number(from), ld);
    l.physical_drive_offset_block = offset;
    t.logical_drives[t.logical_drive_count++] = ld;
    l.editable_array_number = array;
    if (l.block_size_bytes != t.common_block_size && t.common_block_size) {
        const uint64_t b = t.common_block_size;
        l.drive_size_blocks = (l.drive_size_blocks * l.block_size_bytes + b - 1) / b;
        l.physical_drive_blocks_per_drive =
            __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks, usable(t, l));
        l.block_size_bytes = t.common_block_size;
    }
    if (t.flags & kEditableArrayIOBypass)
        l.logical_drive_accelerator = kv::kLDAccelIOBypass;
    else if (l.logical_drive_accelerator == kv::kLDAccelIOBypass)
        l.logical_drive_accelerator = kv::kLDAccelNone;
    for (uint32_t i = 0; i < left.count; ++i) {
        const editable_ld* impacted_ld = kv::editable_ld_at(cda, left.lds[i]);
        KV_ASSERT_TEXT(!impacted_ld || !is_new(*impacted_ld), "!(impacted_ld->flags & kEditableLDNewDrive)",
                       "Moving ld from array with new ld which should not be allowed");
    }
    place(cda, from, left, former, false);
    l.flags |= kEditableLDSparesChanged;
    _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    return 1;
}

// ---- RAID level.

// What the RAID level check's rows look at.
struct LevelAsk {
    PCDA cda;
    uint16_t ld;
    uint8_t raid, groups;
    const EC* e;
    const editable_ld* l;
    const editable_array* a;  // the array it is placed in
    bool fresh;
    bool same() const {
        return has(*l, kEditableLDRAIDChosen) && l->RAID_level == raid &&
               (!__OV_IsParityRAIDLevel(raid) || l->num_parity_groups == groups);
    }
    bool valid() const { return __OV_IsValidRAIDForArray(cda, a->data_drive_count, raid, groups); }
    bool supported() const { return OV_ControllerSupportsRAIDLevel(cda, raid) != 0; }
};
using LevelRule = kv::Rule<LevelAsk>;

const LevelRule kLevelRecordRules[] = {
    {.holds = [](const LevelAsk& q) { return !q.e; }, .code = kLevelNoCopy},
    {.holds = [](const LevelAsk& q) { return !q.l; }, .code = kLevelNoCopy},
    {.holds = [](const LevelAsk& q) { return q.fresh && has(*q.l, kEditableLDLocked); }, .code = kLevelLocked},
    {.holds = [](const LevelAsk& q) { return !q.a; }, .code = kLevelNotPlaced},
};

// An LU cache drive's level needs the policy it has, or one of both without.
bool lu_cache_policy_refused(const LevelAsk& q) {
    if (!is_lu_cache(*q.l)) return false;
    if (q.l->lu_cache_policy) return !OV_ControllerSupportsLUCacheRAIDPolicy(q.cda, q.raid, q.l->lu_cache_policy);
    return !OV_ControllerSupportsLUCacheRAIDPolicy(q.cda, q.raid, kWriteBack) &&
           !OV_ControllerSupportsLUCacheRAIDPolicy(q.cda, q.raid, kWriteThrough);
}
// The smallest strip a new drive may have, and its full stripe.
uint32_t new_strip_refusal(const LevelAsk& q) {
    const editable_array& a = *q.a;
    if (!is_lu_cache(*q.l)) {
        uint8_t least = 0, most = 0, preset = 0;
        if (__OV_GetEditableLogicalDriveMaxStripSize(q.cda, q.raid, q.groups, a.common_drive_type, a.data_drive_count,
                                                     &least, &most, &preset) != 1 ||
            !__OV_IsFullStripeSizeSafe(q.cda, a.data_drive_count, q.raid, q.groups, 1u << least))
            return kLevelFullStripe;
        return 0;
    }
    uint32_t line = 0;
    const uint32_t strip = __OV_SelectEditableLUCacheLineSize(q.cda, q.ld, q.raid, q.groups, &line);
    if (strip == 0) return kLevelInvalid;
    if (!__OV_IsFullStripeSizeSafe(q.cda, a.data_drive_count, q.raid, q.groups, strip)) return kLevelFullStripe;
    return 0;
}
// Room for the smallest drive: 32,768 blocks over the data drives, in whole MiB per drive.
bool no_room_for_new(const LevelAsk& q) {
    const editable_array& a = *q.a;
    const uint16_t u = max_of<uint16_t>(usable(a, q.raid, __OV_IsParityRAIDLevel(q.raid) ? q.groups : 0), 1);
    const uint64_t mib = kMiB / (a.common_block_size ? a.common_block_size : kDefaultBlockSize);
    const uint64_t per_drive = (kFewestBlocks + u - 1) / u;
    const uint64_t least = (per_drive + mib - 1) / mib * mib;
    return a.common_drive_size_blocks + q.l->physical_drive_blocks_per_drive < next_offset(q.cda, a) + least;
}
// The blocks per drive the new level needs beyond its present ones exceed the free space.
bool no_room_for_existing(const LevelAsk& q) {
    const editable_array& a = *q.a;
    const editable_ld& l = *q.l;
    const uint64_t needed =
        __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks, usable(a, q.raid, q.groups));
    return needed > l.physical_drive_blocks_per_drive &&
           needed - l.physical_drive_blocks_per_drive > free_per_drive(q.cda, a);
}

const LevelRule kNewLevelRules[] = {
    {.holds = [](const LevelAsk& q) { return q.same(); }, .code = kLevelSame},
    {.holds = [](const LevelAsk& q) { return !q.supported(); }, .code = kLevelUnsupported},
    {.holds = lu_cache_policy_refused, .code = kLevelUnsupported},
    {.holds = [](const LevelAsk& q) { return !q.valid(); }, .code = kLevelInvalid},
    {.gives = new_strip_refusal},
    {.holds = no_room_for_new, .code = kLevelNoRoom},
};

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
    const uint32_t refused =
        q.fresh ? kv::first_code(kNewLevelRules, q, kAllowed) : kv::first_code(kExistingLevelRules, q, kAllowed);
    if (refused != kAllowed) return refused;
    if (!q.fresh) {
        const uint32_t follow = follow_on(cda, *l, *q.a, kRAIDCodes, [raid, groups](Settings& s) {
            s.RAID_level = raid;
            s.num_parity_groups = groups;
        });
        if (follow != kAllowed) return follow;
    }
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
    if (!is_new(l)) {
        __OV_UpdateEditableArrayLogicalDriveOffsets(cda, ld, raid, groups, l.strip_size_blocks);
        return 1;
    }
    l.flags &= ~(kEditableLDStripChosen | kEditableLDSizeChosen);
    l.flags |= kEditableLDRAIDChosen;
    l.RAID_level = raid;
    l.num_parity_groups = groups;
    l.logical_drive_initialization_method = 0;
    if (is_lu_cache(l)) {
        uint32_t line = 0;
        const uint32_t strip = __OV_SelectEditableLUCacheLineSize(cda, ld, raid, groups, &line);
        KV_ASSERT_TEXT(l.block_size_bytes > 0, "editable_ld->block_size_bytes > 0",
                       "Failed to get logical drive block size");
        l.strip_size_blocks = l.block_size_bytes ? strip / l.block_size_bytes : 0;
        l.lu_cache_line_size_blocks = l.block_size_bytes ? line / l.block_size_bytes : 0;
        l.flags |= kEditableLDStripChosen;
    } else if (set_defaults) {
        uint8_t least = 0, most = 0, default_strip_size_exp = 0;
        OV_GetEditableLogicalDriveStripSizeRange(cda, ld, &least, &most, &default_strip_size_exp);
        const bool known = default_strip_size_exp >= 9 && default_strip_size_exp < 32 && l.block_size_bytes > 0;
        KV_ASSERT_TEXT(known, "(default_strip_size_exp >= 9) && (editable_ld->block_size_bytes > 0)",
                       "Failed to get default strip size or logical drive block size");
        l.strip_size_blocks = known ? (1u << default_strip_size_exp) / l.block_size_bytes : 0;
        l.flags |= kEditableLDStripChosen;
    }
    if (!set_defaults) return 1;
    l.drive_size_blocks = 0;
    l.physical_drive_blocks_per_drive = 0;
    uint64_t size = 0, per_drive = 0;
    OV_GetEditableLogicalDriveSize(cda, ld, 33, &size);
    OV_GetEditableLogicalDriveSize(cda, ld, 34, &per_drive);
    l.drive_size_blocks = size;
    l.physical_drive_blocks_per_drive = per_drive;
    l.flags |= kEditableLDSizeChosen;
    return 1;
}

// ---- Strip size.

KV_API uint32_t OV_CanSetEditableLogicalDriveStripSize(PCDA cda, uint16_t ld, uint32_t strip_blocks) {
    if (!kv::editable(cda)) return kNoCopy;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return kNoCopy;
    const bool fresh = is_new(*l);
    const editable_array* a = placed_array(cda, *l);
    if (fresh) {
        if (has(*l, kEditableLDLocked)) return 3;
        if (!a) return 4;
        if (!has(*l, kEditableLDRAIDChosen)) return 5;
        if (has(*l, kEditableLDStripChosen) && l->strip_size_blocks == strip_blocks) return 6;
    }
    if (is_lu_cache(*l)) return 6;
    if (kv::controller_locked(cda) && has(*l, kEditableLDEncrypted)) return 11;
    uint8_t least = 0, most = 0, preset = 0;
    if (OV_GetEditableLogicalDriveStripSizeRange(cda, ld, &least, &most, &preset) != 1) least = most = preset = 0;
    const uint32_t b = l->block_size_bytes;
    // A strip of no blocks is never a strip, whatever the range.
    if (b == 0 || strip_blocks == 0 || least >= 32 || most >= 32) return 7;
    if (strip_blocks < (1u << least) / b || strip_blocks > (1u << most) / b) return 7;
    bool power = false;
    for (uint32_t exp = least; exp <= most && !power; ++exp) power = strip_blocks == (1u << exp) / b;
    if (!power) return 8;
    if (fresh) return kAllowed;
    if (!a) return 4;
    if (!supports(cda, kv::kTransformsStripSize)) return 10;
    if (lu_cache_enabled(cda)) return 18;
    if (l->strip_size_blocks == strip_blocks) return 6;
    if (frozen(*a)) return 13;
    if (holds_new(*a)) return 19;
    if (array_busy(cda, *a)) return 14;
    if (!kv::controller_ok(cda)) return 11;
    if (kv::cache_unusable(cda)) return 12;
    Settings s;
    const uint32_t r = judge(cda, ld, s, [strip_blocks](Settings& t) { t.strip_size_blocks = strip_blocks; });
    const uint64_t now = l->physical_drive_blocks_per_drive, then = s.physical_drive_blocks_per_drive;
    if (then > now && then - now > free_per_drive(cda, *a)) return 15;
    if (r != kAllowed) return mapped(kStripCodes, r);
    const uint64_t running = aligned(cda, *a, s.physical_drive_offset_block + then);
    return judge_behind(cda, *a, ld, running, kStripCodes, queued(*l) ? 0 : 1, then != now);
}

KV_API uint32_t OV_SetEditableLogicalDriveStripSize(PCDA cda, uint16_t ld, uint32_t strip_blocks) {
    const uint32_t code = OV_CanSetEditableLogicalDriveStripSize(cda, ld, strip_blocks);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, strip_blocks, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 0;
    editable_ld& l = *found;
    if (!is_new(l)) {
        __OV_UpdateEditableArrayLogicalDriveOffsets(cda, ld, l.RAID_level, l.num_parity_groups, strip_blocks);
        return 1;
    }
    l.strip_size_blocks = strip_blocks;
    l.flags |= kEditableLDStripChosen;
    l.flags &= ~kEditableLDSizeChosen;
    l.drive_size_blocks = 0;
    l.physical_drive_blocks_per_drive = 0;
    return 1;
}

// ---- Size.

KV_API uint32_t OV_CanSetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t unit, uint64_t size) {
    if (!kv::editable(cda)) return kNoCopy;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return kNoCopy;
    const bool bad_unit = unit > 1 || (unit == 1 && l->block_size_bytes == 0);
    const uint64_t blocks = bad_unit ? 0 : unit == 1 ? size / l->block_size_bytes : size;
    const editable_array* a = placed_array(cda, *l);
    if (is_new(*l)) {
        if (has(*l, kEditableLDLocked)) return 3;
        if (!a) return 4;
        if (!has(*l, kEditableLDRAIDChosen)) return 5;
        if (!has(*l, kEditableLDStripChosen)) return 6;
        if (bad_unit) return 7;
        uint64_t least = 0, most = 0;
        OV_GetEditableLogicalDriveSize(cda, ld, 35, &least);
        OV_GetEditableLogicalDriveSize(cda, ld, 33, &most);
        if (blocks < least) return 8;
        if (blocks > most) return 9;
        return kAllowed;
    }
    if (!a) return 4;
    if (!supports(cda, kv::kTransformsSize)) return 17;
    if (lu_cache_enabled(cda)) return 20;
    if (bad_unit) return 7;
    const uint64_t rounded = __OV_GetLogicalDriveAdjustedSize(blocks, kv::kCylinderSectorsPerTrack);
    if (rounded == l->drive_size_blocks) return 12;
    uint64_t least = 0, most = 0;
    OV_GetEditableLogicalDriveSize(cda, ld, 40, &least);
    OV_GetEditableLogicalDriveSize(cda, ld, 38, &most);
    if (rounded < least) return 11;
    if (rounded > most) return 9;
    if (array_status(cda, *a) == kArrayNothing) {
        if (!kv::controller_ok(cda) || kv::controller_locked(cda)) return 13;
        if (kv::cache_unusable(cda) && !supports(cda, kv::kTransformsWithoutBackupPower)) return 14;
    } else if (array_busy(cda, *a)) {
        return 15;
    }
    if (frozen(*a)) return 16;
    return follow_on(cda, *l, *a, kSizeCodes, [rounded](Settings& s) { s.drive_size_blocks = rounded; });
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
    l.drive_size_blocks = __OV_GetLogicalDriveAdjustedSize(blocks, kv::kCylinderSectorsPerTrack);
    l.physical_drive_blocks_per_drive =
        __OV_GetLogicalDriveUsageBlocks(l.drive_size_blocks, l.strip_size_blocks, usable(a, l));
    l.flags |= kEditableLDSizeChosen;
    SC_DebugLog(2, 0, "Setting ld %u sizing: { off:%llu, pd-size:%llu, ld-size:%llu }\n", unsigned{ld},
                static_cast<unsigned long long>(l.physical_drive_offset_block),
                static_cast<unsigned long long>(l.physical_drive_blocks_per_drive),
                static_cast<unsigned long long>(l.drive_size_blocks));
    if (a.logical_drive_count > 1)
        place(cda, a, behind(cda, a, ld), aligned(cda, a, l.physical_drive_offset_block + l.physical_drive_blocks_per_drive),
              true);
    if (!is_new(l)) _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    SC_DebugLog(2, 0, "Next ld offset will be at %llu\n", static_cast<unsigned long long>(next_offset(cda, a)));
    return 1;
}

// ---- Initialization method.

KV_API uint32_t OV_CanSetEditableLogicalDriveInitializationMethod(PCDA cda, uint16_t ld, uint8_t method) {
    if (!kv::editable(cda)) return kNoCopy;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return kNoCopy;
    if (kv::controller_locked(cda)) return 15;
    if (has(*l, kEditableLDLocked)) return 3;
    const editable_array* a = placed_array(cda, *l);
    if (!a) return 4;
    if (!has(*l, kEditableLDRAIDChosen)) return 5;
    if (is_lu_cache(*l)) return 12;
    if (has_lu_cache(*l)) return 13;
    uint32_t code = 0;
    if (method & kInitOPO) {
        if (!OV_ControllerSupportsOPO(cda)) {
            code = 8;
        } else if (!_OV_IsSSDArray(cda, a)) {
            code = 9;
        } else {
            code = 14;  // every data drive NVMe
            for (uint16_t i = 0; i < a->data_drive_count && i < kMaxEditableArrayDrives; ++i)
                if (!(OV_GetPhysicalDriveBasicInfo(cda, a->data_drives[i]) & kv::kPDBasicNVMe)) {
                    code = a->logical_drive_count == 1 ? 0 : 10;
                    break;
                }
        }
    }
    if (method & kInitRapidParity) {
        const bool allowed = OV_ControllerSupportsRapidInitialization(cda) &&
                             (__OV_IsParityRAIDLevel(l->RAID_level) || rapid_init_any_level(cda));
        if (!allowed) code |= 6;
    }
    return code ? code : kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveInitializationMethod(PCDA cda, uint16_t ld, uint8_t method) {
    const uint32_t code = OV_CanSetEditableLogicalDriveInitializationMethod(cda, ld, method);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, unsigned{method}, code);
    if (code != kAllowed) return 0;
    if (editable_ld* l = kv::editable_ld_at(cda, ld)) l->logical_drive_initialization_method = method;
    return 1;
}

// ---- Accelerator.

KV_API uint32_t OV_GetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    return l ? l->logical_drive_accelerator : uint32_t{kv::kLDAccelNotChosen};
}

KV_API uint32_t OV_CanSetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld, uint8_t accelerator) {
    if (!kv::editable(cda)) return 3;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 2;
    if (kv::controller_locked(cda)) return 18;
    const editable_array* a = placed_array(cda, *l);
    if (!a) return 4;
    if (is_lu_cache(*l) || has_lu_cache(*l)) return 13;
    const bool bypass_array = (a->flags & kEditableArrayIOBypass) != 0;
    const bool bypass_bound = a->logical_drive_count > 1 && bypass_array;
    switch (accelerator) {
    case kv::kLDAccelControllerCache:
        if (bypass_bound) return 7;
        if (!OV_RequestSenseCacheConfigStatusBuffer(cda) || cda->cache_config_status_buffer.bBoardPresent == 0 ||
            cda->cache_config_status_buffer.wTotalMemorySize == 0)
            return 6;
        break;
    case kv::kLDAccelIOBypass:
        if (!OV_ControllerSupportsIOBypass(cda)) return 6;
        if (a->logical_drive_count > 1 && !bypass_array) return 5;
        if (!_OV_IsSSDArray(cda, a)) return 8;
        break;
    case kv::kLDAccelNone:
        if (bypass_bound) return 7;
        break;
    default:
        return 6;
    }
    if (l->logical_drive_accelerator == accelerator) return 9;
    if (a->flags & kEditableArraySplitMirror) return 16;
    if (!is_new(*l)) {
        const uint32_t status = array_status(cda, *a);
        const bool bypass = accelerator == kv::kLDAccelIOBypass || l->logical_drive_accelerator == kv::kLDAccelIOBypass;
        const uint8_t state = ld_status(cda, ld);
        if (bypass && (status & (kArrayExpansion | kArrayEncryptionTransformation))) return 11;
        if (status & kArrayRebuild) return 12;
        if (status & kArrayForeignSED) return 20;
        if (state == kLDStatusFailed || state == kLDStatusSEDQualificationFailed) return 17;
        if ((state == kLDStatusRapidParityInitialization || state == kLDStatusParityInitializationQueued) && bypass)
            return 14;
        if (sed_array(*a) && (sed_status(cda) & kv::msed::kWaitingOnMasterKey)) return 19;
    }
    return kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld, uint8_t accelerator) {
    const uint32_t code = OV_CanSetEditableLogicalDriveAccelerator(cda, ld, accelerator);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, unsigned{accelerator}, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 0;
    editable_ld& l = *found;
    l.logical_drive_accelerator = accelerator;
    if (!is_new(l) &&
        (accelerator == kv::kLDAccelIOBypass || kv::ld_basic_accelerator(OV_GetLogicalDriveBasicInfo(cda, ld)) == kv::kLDAccelIOBypass))
        l.flags |= kEditableLDIOBypassChanged;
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
    if (size <= kEditableLabelSize) {
        KV_ASSERT_TEXT(false, "buffer_size > sizeof(((LogicalDriveRecord*)0)->identify_logical_drive_buffer.sVolumeLabel)",
                       "Destination for ld volume label not large enough");
        return 4;
    }
    std::memset(buffer, 0, size);
    std::memcpy(buffer, l->logical_drive_label, kEditableLabelSize);
    return 1;
}

KV_API uint32_t OV_CanSetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const char* label, size_t length) {
    if (!kv::editable(cda)) return kNoCopy;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 3;
    if (!label || length == 0) return 7;
    if (!placed_array(cda, *l)) return 5;
    if (is_lu_cache(*l)) return 9;
    if (length > kEditableLabelSize) return 8;
    if (!is_new(*l)) {
        const uint8_t state = ld_status(cda, ld);
        if (state == kLDStatusRapidParityInitialization || state == kLDStatusParityInitializationQueued) return 10;
    }
    if (OV_GetEditableLogicalDriveType(cda, ld) != 1) return 11;
    bool ended = false;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(label[i]);
        if (c == 0) {
            ended = true;
        } else if (ended || c < 32 || c > 126) {
            return 6;
        }
    }
    if (label[0] == 0) return 7;
    return kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const char* label, size_t length) {
    const uint32_t code = OV_CanSetEditableLogicalDriveLabel(cda, ld, label, length);
    KV_ACT_LINE(", %u, %p, %zu", unsigned{ld}, static_cast<const void*>(label), length, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 0;
    editable_ld& l = *found;
    std::memset(l.logical_drive_label, 0, sizeof l.logical_drive_label);
    std::memcpy(l.logical_drive_label, label, length);
    l.flags &= ~kEditableLDLabelUnchanged;
    return 1;
}

// ---- Lock.

KV_API uint32_t OV_CanLockEditableLogicalDrive(PCDA cda, uint16_t ld) {
    if (!kv::editable(cda)) return 3;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 3;
    if (has(*l, kEditableLDLocked)) return 2;
    if (!placed_array(cda, *l)) return 4;
    if (!has(*l, kEditableLDRAIDChosen)) return 5;
    if (!has(*l, kEditableLDStripChosen)) return 6;
    if (!has(*l, kEditableLDSizeChosen)) return 7;
    if (is_lu_cache(*l) && (!has_partner(*l) || l->lu_cache_policy == 0)) return 8;
    return kAllowed;
}

KV_API uint32_t OV_LockEditableLogicalDrive(PCDA cda, uint16_t ld) {
    const uint32_t code = OV_CanLockEditableLogicalDrive(cda, ld);
    KV_ACT_LINE(", %u", unsigned{ld}, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    editable_array* placed = found ? placed_array(cda, *found) : nullptr;
    if (!placed) return 0;
    editable_ld& l = *found;
    editable_array& a = *placed;
    if (l.logical_drive_accelerator == kv::kLDAccelNotChosen) {
        if (OV_CanSetEditableLogicalDriveAccelerator(cda, ld, kv::kLDAccelIOBypass) == kAllowed)
            l.logical_drive_accelerator = kv::kLDAccelIOBypass;
        else if (OV_CanSetEditableLogicalDriveAccelerator(cda, ld, kv::kLDAccelControllerCache) == kAllowed)
            l.logical_drive_accelerator = kv::kLDAccelControllerCache;
    }
    if (a.logical_drive_count == 1 && l.logical_drive_accelerator == kv::kLDAccelIOBypass) a.flags |= kEditableArrayIOBypass;
    l.flags |= kEditableLDLocked;
    return 1;
}

// ---- LU cache association.

KV_API uint16_t OV_GetEditableLogicalDriveLUCacheNumber(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    const editable_ld* p = l ? partner_of(cda, *l) : nullptr;
    return p && p->lu_cache_ld_number == ld ? l->lu_cache_ld_number : kNone;
}

KV_API uint32_t OV_GetEditableLogicalDriveLUCacheWritePolicy(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    return l ? l->lu_cache_policy : 0;
}

KV_API uint32_t OV_CanSetEditableLogicalDriveLUCache(PCDA cda, uint16_t data_ld, uint16_t cache_ld, uint8_t policy) {
    if (!kv::editable(cda)) return kNoCopy;
    if (kv::controller_locked(cda)) return 22;
    const editable_ld* d = kv::editable_ld_at(cda, data_ld);
    if (!d) return 3;
    const editable_ld* c = kv::editable_ld_at(cda, cache_ld);
    if (!c) return 4;
    const editable_array* ca = placed_array(cda, *c);
    if (!ca) return 5;
    if (!is_lu_cache(*c)) return 4;
    if (!has(*c, kEditableLDRAIDChosen)) return 6;
    const editable_array* da = placed_array(cda, *d);
    if (!da) return 7;
    if (frozen(*da)) return 3;
    if (da->common_block_size != kDefaultBlockSize) return 18;
    if (da->flags & kEditableArrayIOBypass) return 8;
    if (has_partner(*c) && c->lu_cache_ld_number != data_ld) return 10;
    if (c->lu_cache_ld_number == data_ld && c->lu_cache_policy == policy) return 9;
    if (has_partner(*d) && d->lu_cache_ld_number != cache_ld) return 17;
    if (policy != kWriteThrough && policy != kWriteBack) return 12;
    const bool supported = OV_ControllerSupportsLUCacheRAIDPolicy(cda, c->RAID_level, policy) != 0;
    if (!supported && (policy == kWriteBack || is_new(*c))) return 11;
    if (!supported || !is_new(*c)) {
        const uint32_t status = OV_GetLogicalDriveStatusInfo(cda, cache_ld);
        const uint32_t state = ld_status_code(status);
        if (status > kLDStatusRekeyRequested || (state != kLDStatusOK && state != kLDStatusRekeying &&
                                                 state != kLDStatusEncryptionOff && state != kLDStatusRekeyRequested))
            return 16;
    }
    if (has(*d, kEditableLDSizeChosen)) {
        if (d->drive_size_blocks > __OV_GetLUCacheRAMLimitBlocks(cda, c->lu_cache_algorithm, c->lu_cache_line_size_blocks))
            return 13;
        if (d->drive_size_blocks < lu_cache_least_blocks(da->common_block_size)) return 14;
    }
    if (da->flags & kEditableArrayBootConnector) return 19;
    if (has(*d, kEditableLDSizeChosen) && has(*c, kEditableLDSizeChosen) && d->drive_size_blocks < c->drive_size_blocks)
        return 20;
    if (!is_new(*c) && !(OV_GetLogicalDriveLUCacheStatusInfo(cda, cache_ld) & (0x1 | 0x20))) return 21;
    if ((da->flags ^ ca->flags) & kEditableArraySEDEncrypted) return 23;
    return kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveLUCache(PCDA cda, uint16_t data_ld, uint16_t cache_ld, uint8_t policy) {
    const uint32_t code = OV_CanSetEditableLogicalDriveLUCache(cda, data_ld, cache_ld, policy);
    KV_ACT_LINE(", %u, %u, %u", unsigned{data_ld}, unsigned{cache_ld}, unsigned{policy}, code);
    editable_ld* data = allowed_ld(cda, data_ld, code);
    editable_ld* cache = kv::editable_ld_at(cda, cache_ld);
    if (!data || !cache) return 1;
    editable_ld& d = *data;
    editable_ld& c = *cache;
    d.lu_cache_ld_number = cache_ld;
    c.lu_cache_ld_number = data_ld;
    d.lu_cache_policy = c.lu_cache_policy = policy;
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
    const uint64_t cache_line_size = static_cast<uint64_t>(l->lu_cache_line_size_blocks) * l->block_size_bytes;
    const uint8_t code = kv::lu_cache_line_code(cache_line_size);
    KV_ASSERT_TEXT(!is_lu_cache(*l) || code != 0, "!(editable_ld->flags & kEditableLDLUCache) || cache_line_size != 0",
                   "Unknown cache line size");
    return code;
}

KV_API uint32_t OV_CanSetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t line_code) {
    if (!kv::editable(cda)) return kNoCopy;
    if (kv::controller_locked(cda)) return 11;
    editable_ld* named = kv::editable_ld_at(cda, ld);
    if (!named) return 3;
    const editable_ld* c = is_lu_cache(*named) ? named : partner_of(cda, *named);
    if (!c) return 3;
    if (c->block_size_bytes == 0) {
        SC_DebugLog(1, 0, "Unexpected 0 blocksize for ld %u\n", unsigned{c->ld_number});
        return 3;
    }
    if (has(*c, kEditableLDLocked)) return 4;
    if (!has(*c, kEditableLDRAIDChosen)) return 5;
    const uint32_t line = kv::lu_cache_line_bytes(line_code);
    if (c->block_size_bytes > line) return 6;
    if (!((OV_ControllerSupportsLUCache(cda) >> 8) & line_code)) return 7;
    const uint32_t line_blocks = line / c->block_size_bytes;
    if (line_blocks == c->lu_cache_line_size_blocks) return 8;
    if (has(*c, kEditableLDSizeChosen)) {
        uint8_t bits = 0;
        if (kv::cda_ok(cda) && OV_RequestLUCacheRAMInfoBuffer(cda))
            bits = kv::lu_cache_algorithm(kv::view(cda->lu_cache_ram_info_buffer), c->lu_cache_algorithm)
                       .bMaxDataVolumeSizeBits;
        const uint64_t power = kv::lu_cache_power(bits);
        const uint64_t volume_limit = power > UINT64_MAX / line_blocks ? UINT64_MAX : power * line_blocks;
        if (c->drive_size_blocks > _OV_GetAvailableEditableLUCacheLines(cda, c->lu_cache_algorithm, line_blocks) ||
            c->drive_size_blocks > volume_limit)
            return 9;
    }
    if (__OV_GetEditableLUCacheStripSizeFromStripe(cda, c->ld_number, line, c->RAID_level, c->num_parity_groups) == 0)
        return 10;
    return kAllowed;
}

KV_API uint32_t OV_SetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t line_code) {
    const uint32_t code = OV_CanSetEditableLogicalDriveLUCacheLineSize(cda, ld, line_code);
    KV_ACT_LINE(", %u, %u", unsigned{ld}, unsigned{line_code}, code);
    editable_ld* found = allowed_ld(cda, ld, code);
    if (!found) return 1;
    editable_ld& l = *found;
    if (l.block_size_bytes == 0) {
        KV_ASSERT_TEXT(false, "editable_ld->block_size_bytes > 0", "Invalid 0 blocksize for LU cache LD");
        return 2;
    }
    const uint32_t line_blocks = kv::lu_cache_line_bytes(line_code) / l.block_size_bytes;
    editable_ld* partner = partner_of(cda, l);
    l.lu_cache_line_size_blocks = line_blocks;
    if (partner) partner->lu_cache_line_size_blocks = line_blocks;
    editable_ld* cache = is_lu_cache(l) ? &l : partner;
    if (cache && cache->block_size_bytes) {
        const uint32_t strip = __OV_GetEditableLUCacheStripSizeFromStripe(
            cda, cache->ld_number, line_blocks * cache->block_size_bytes, cache->RAID_level, cache->num_parity_groups);
        cache->strip_size_blocks = strip / cache->block_size_bytes;
    }
    return 2;
}

}  // extern "C"
