// Split-mirror backups: a mirrored array split into a primary and a frozen
// backup, the backup activated as an ordinary array, or the halves joined.
#include <cstring>

#include "korvn_checks.h"
#include "korvn_config.h"
#include "korvn_config_array_ops.h"
#include "korvn_config_steps.h"
#include "korvn_logicaldrive.h"
#include "korvn_utils.h"

using namespace kv::arrayops;

namespace {

// It seeds the enumerations, ends them, and is also the answer for "none": no free number, no
// partner array, no new backup array.
constexpr uint16_t kEnd = kv::kWalkEnd;
constexpr uint8_t kBIOSHidden = 0x2;      // bBIOSDisableFlag
constexpr uint8_t kBackupProperty = 0x2;  // bLogicalDriveProperty
constexpr uint8_t kSplitBreakUp = 1;
// The two modes merge accepts; with another value it returns 0 before it reads or writes a drive.
constexpr uint32_t kJoinKeepBackup = 240, kJoinKeepPrimary = 241;
// Written to bBreakUpFlags by a join: mode 240 gives 14, mode 241 gives 2. A split writes
// kSplitBreakUp to the same field.
constexpr uint8_t kBreakUpKeepBackup = 14, kBreakUpKeepPrimary = 2;
// A split takes a three-way mirror (6) down to a mirror (2), and another mode down to none (0). A
// join goes back up, to 6 when one half is itself a two-way mirror and to 2 otherwise.
constexpr uint16_t kFaultToleranceNone = 0, kFaultToleranceMirror = 2, kFaultToleranceThreeWay = 6;
constexpr uint32_t kDefaultLabelSize = 20;

// The marks the library leaves on a backup's halves, cleared again when they
// become ordinary drives.
void clear_backup_marks(LOGICAL_DRIVE_CONFIG& c) {
    // Only the one bit is cleared and the other flags of the byte survive: 0x3 becomes 0x1. The
    // complement is computed as int, hence the cast back to a byte.
    c.bBIOSDisableFlag = static_cast<uint8_t>(c.bBIOSDisableFlag & ~kBIOSHidden);
    c.dwOtherVolumeSignature = 0;
    c.dwBackupTimestamp = 0;
    c.bLogicalDriveProperty = static_cast<uint8_t>(c.bLogicalDriveProperty & ~kBackupProperty);
}
// Stamps a configuration before it is written. Activation, join and the second write of a split,
// the one to the backup drive, use it; the buffer that starts the split keeps the values that were
// read.
void mark_written_by_library(LOGICAL_DRIVE_CONFIG& c) {
    c.bGUIMajorVer = 0;
    c.bGUIMinorVer = 0;
    c.bGUIOptions = kLDConfigGUIOptions;
    c.bConfigModMajorVer = kLDConfigVersionNewest;
}

// Reduced to a bool so that the join rules can compare two arrays with !=; two different nonzero
// answers must count as equal.
bool sed_encrypted_first(PCDA cda, uint16_t array) { return __OV_ArrayHasSEDEncryptedLogicalDrive(cda, array) != 0; }

// ---- Mirror pairs

// The partner list of MIRROR_DRIVE_PAIR_INFO: one u16 per drive number,
// every read inside the bytes delivered.
struct PairInfo {
    kv::OvPtr<uint8_t> data;
    kv::Bytes bytes;
    uint32_t count = 0;    // drive numbers the record covers
    uint32_t list_at = 0;  // where the list lies
    uint32_t list_entries = 0;

    // The entry of drive d, or 0xFFFF when it lies outside.
    uint16_t entry(uint32_t d) const {
        // Starting from kEnd gives a drive beyond the list and a read beyond the delivered bytes
        // the same answer, which mark_primary_half relies on for drives without a usable partner.
        uint16_t v = kEnd;
        if (d < list_entries) bytes.u16_at(list_at + 2 * d, v);
        return v;
    }
};

// Takes ownership of the record and picks which of its two tables entry() reads. On failure data
// stays null and the counts stay 0, so callers must test data before they use the rest.
PairInfo pair_info(PCDA cda, uint16_t ld, bool extended) {
    PairInfo p;
    p.data.reset(static_cast<uint8_t*>(OV_GetMirrorPairInfo(cda, ld)));
    if (!p.data) return p;
    // The reader holds at least the fixed part, and the whole the length counts when longer.
    const uint32_t total = kv::get_le32(p.data.get() + offsetof(MIRROR_DRIVE_PAIR_INFO, dwTotalStructureLength));
    p.bytes = {p.data.get(), total > kMirrorPairInfoFixedSize ? total : kMirrorPairInfoFixedSize};
    p.count = p.bytes.u16(offsetof(MIRROR_DRIVE_PAIR_INFO, wMaximumPhysicalDevicesSupported));
    if (extended) {
        // A table offset of 0 means the record has no extended table; list_entries is then 0 and
        // every entry reads as kEnd.
        p.list_at = p.bytes.u16(offsetof(MIRROR_DRIVE_PAIR_INFO, wOffsetToExtendedTable));
        p.list_entries = p.list_at ? p.count : 0;
    } else {
        // list_at keeps its 0 here, so entry d is read at byte 2 * d of the record. The drive
        // count is capped at the size of that first table.
        p.list_entries = kv::min_of(p.count, kMirrorPairFirstTableEntries);
    }
    return p;
}

// ---- Split

// Answers of the split check, which allows with 0.
enum SplitCode : uint32_t {
    kSplitAllowed = 0,
    kSplitArrayBusy = 1,
    kSplitNoSupport = 2,      // also an area that is not ready
    kSplitNotAllMirrors = 4,  // also two-way and three-way mirrors mixed
    kSplitNoFreeNumbers = 5,
    kSplitVolatileKeys = 6,
    kSplitNoNWay = 7,
    kSplitNotADataArray = 8,
    kSplitLocked = 9,
    kSplitActivation = 10,
    kSplitLUCachePartner = 11,
    kSplitLUCacheOn = 12,
    kSplitSEDBusy = 13,
};

// Looks at each drive for reasons against a split, then at the array as a whole. Volatile keys and
// a cache partner are reported at once, while wrong or mixed RAID levels are only noted and
// reported after the count of free drive numbers.
uint32_t split_check_drives(PCDA cda, uint16_t array) {
    const ArrayDrives lds = logical_drives_of(cda, array);
    bool two = false, three = false, other = false;
    for (uint32_t i = 0; i < lds.count; ++i) {
        const uint16_t ld = lds.ld[i];
        const uint32_t raid = raid_code(cda, ld);
        const bool mirror = two_way_mirror(raid) || three_way_mirror(raid);
        two = two || two_way_mirror(raid);
        three = three || three_way_mirror(raid);
        other = other || !mirror;
        const uint32_t encryption = OV_GetLogicalDriveEncryptionInfo(cda, ld);
        if (kv::ld_volatile_keys(encryption) == kv::kLDVolatileOn ||
            kv::ld_volatile_key_state(encryption) > kv::kLDVolatileKeyStateNone)
            return kSplitVolatileKeys;
        if (OV_GetLogicalDriveLUCacheNumber(cda, ld) != kEnd) return kSplitLUCachePartner;
        // The first drive that is no mirror ends the loop, but its refusal waits: if free numbers
        // are short as well, the caller gets kSplitNoFreeNumbers, not kSplitNotAllMirrors.
        if (!mirror) break;
    }
    if (!OV_RequestIdentifyControllerBuffer(cda)) return kSplitNoFreeNumbers;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    // Signed 64-bit, so a count above the maximum gives a negative result instead of wrapping to a
    // huge one. With a maximum of 64 and 62 in use, 2 numbers are free, and an array of 3 drives
    // is refused because each of them needs a new backup number.
    const int64_t free_numbers = int64_t{id.wMaximumLogicalDevicesSupported} - id.wExtendedLogicalUnitCount;
    if (free_numbers < int64_t{lds.count}) return kSplitNoFreeNumbers;
    if (other || (two && three)) return kSplitNotAllMirrors;
    if (three && !OV_ControllerSupportsNWayRAID(cda)) return kSplitNoNWay;
    return kSplitAllowed;
}

// What the split-mirror checks look at: the array, its type (the activation
// reads it first) and the partner of a join, read before the rows that need them.
struct MirrorAsk {
    PCDA cda;
    uint16_t array;
    uint32_t type = 0;
    uint16_t partner = kEnd;
};
// Row order decides which code is reported when several reasons hold. The row that checks the area
// must stay first, since the later rows read through the same pointer. The row with `gives`
// supplies its own code, and its 0 lets the LU cache row still be asked.
const kv::Rule<MirrorAsk> kSplitRules[] = {
    {.holds = [](const MirrorAsk& q) { return !kv::cda_ok(q.cda) || !OV_ControllerSupportsSplitMirrorBackup(q.cda); },
     .code = kSplitNoSupport},
    {.holds = [](const MirrorAsk& q) { return firmware_activation_running(q.cda); }, .code = kSplitActivation},
    {.holds = [](const MirrorAsk& q) { return sed_busy(q.cda); }, .code = kSplitSEDBusy},
    {.holds = [](const MirrorAsk& q) { return OV_GetArrayStatusInfo(q.cda, q.array) != kv::kArrayNothing; },
     .code = kSplitArrayBusy},
    {.holds = [](const MirrorAsk& q) { return kv::controller_locked(q.cda); }, .code = kSplitLocked},
    {.holds = [](const MirrorAsk& q) { return OV_GetArrayType(q.cda, q.array) != OV_ARRAY_TYPE_DATA; },
     .code = kSplitNotADataArray},
    {.gives = [](const MirrorAsk& q) { return split_check_drives(q.cda, q.array); }},
    {.holds = [](const MirrorAsk& q) { return lu_cache_on(q.cda); }, .code = kSplitLUCacheOn},
};

// Answers of the activation check, which allows with 0; an LU cache that is
// on answers over every other.
enum ActivateCode : uint32_t {
    kActivateAllowed = 0,
    kActivateControllerNotReady = 1,
    kActivateNoRollback = 2,
    kActivateArrayBusy = 3,
    kActivateNotABackup = 4,  // also an area that is not ready
    kActivateActivation = 5,
    kActivateLUCacheOn = 6,
};
// Has no row for an area that is not ready: the array type is read while the question is built, so
// OV_CanActivateArraySplitMirrorBackup must test the area before it gets here.
const kv::Rule<MirrorAsk> kActivateRules[] = {
    {.holds = [](const MirrorAsk& q) { return firmware_activation_running(q.cda); }, .code = kActivateActivation},
    {.holds =
         [](const MirrorAsk& q) {
             return q.type != OV_ARRAY_TYPE_SPLIT_MIRROR_BACKUP && q.type != OV_ARRAY_TYPE_ORPHAN_BACKUP;
         },
     .code = kActivateNotABackup},
    {.holds = [](const MirrorAsk& q) { return !kv::controller_ok(q.cda); }, .code = kActivateControllerNotReady},
    {.holds = [](const MirrorAsk& q) { return !OV_ControllerSupportsResyncAndRollback(q.cda); },
     .code = kActivateNoRollback},
    {.holds = [](const MirrorAsk& q) { return OV_GetArrayStatusInfo(q.cda, q.array) != kv::kArrayNothing; },
     .code = kActivateArrayBusy},
};

// Answers of the join check, which allows with 0.
enum JoinCode : uint32_t {
    kJoinAllowed = 0,
    kJoinArrayBusy = 1,  // also its partner's
    kJoinNoSupport = 2,  // also an area that is not ready
    kJoinLUCacheArray = 4,
    kJoinNotAPrimary = 5,
    kJoinNoPartner = 7,
    kJoinControllerNotReady = 9,
    kJoinActivation = 10,
    kJoinLUCacheOn = 11,
    kJoinSEDBusy = 12,
    kJoinSEDDiffers = 13,  // one half secured by its SEDs, the other not
};
// The join rules are three tables because the array type and the partner are read between them.
// The partner search sends requests for many drives, so it runs only after these rows and the type
// rows have passed.
const kv::Rule<MirrorAsk> kJoinRules[] = {
    {.holds = [](const MirrorAsk& q) { return !kv::cda_ok(q.cda); }, .code = kJoinNoSupport},
    {.holds = [](const MirrorAsk& q) { return firmware_activation_running(q.cda); }, .code = kJoinActivation},
    {.holds = [](const MirrorAsk& q) { return sed_busy(q.cda); }, .code = kJoinSEDBusy},
    {.holds = [](const MirrorAsk& q) { return !kv::controller_ok(q.cda); }, .code = kJoinControllerNotReady},
    {.holds = [](const MirrorAsk& q) { return !OV_ControllerSupportsSplitMirrorBackup(q.cda); },
     .code = kJoinNoSupport},
    {.holds = [](const MirrorAsk& q) { return OV_GetArrayStatusInfo(q.cda, q.array) != kv::kArrayNothing; },
     .code = kJoinArrayBusy},
};
const kv::Rule<MirrorAsk> kJoinTypeRules[] = {
    {.holds = [](const MirrorAsk& q) { return q.type == OV_ARRAY_TYPE_LU_CACHE; }, .code = kJoinLUCacheArray},
    {.holds = [](const MirrorAsk& q) { return q.type != OV_ARRAY_TYPE_SPLIT_MIRROR_PRIMARY; },
     .code = kJoinNotAPrimary},
};
const kv::Rule<MirrorAsk> kJoinPartnerRules[] = {
    {.holds = [](const MirrorAsk& q) { return q.partner == kEnd; }, .code = kJoinNoPartner},
    {.holds = [](const MirrorAsk& q) { return OV_GetArrayStatusInfo(q.cda, q.partner) != kv::kArrayNothing; },
     .code = kJoinArrayBusy},
    {.holds =
         [](const MirrorAsk& q) {
             return sed_encrypted_first(q.cda, q.array) != sed_encrypted_first(q.cda, q.partner);
         },
     .code = kJoinSEDDiffers},
    {.holds = [](const MirrorAsk& q) { return lu_cache_on(q.cda); }, .code = kJoinLUCacheOn},
};

// The next logical-drive number from `from` on that holds no drive; a number
// whose configuration cannot be read is never taken.
uint16_t next_free_number(PCDA cda, uint32_t from) {
    // The search reads the configuration of each number it tries, so the record flags it tests are
    // fresh. It only finds a number and reserves nothing; a caller that needs several must move
    // `from` on itself.
    const uint32_t limit = kv::ld_limit(cda);
    for (uint32_t n = from; n < limit; ++n) {
        const uint16_t ld = static_cast<uint16_t>(n);
        if (OV_RequestSenseConfigurationBuffer(cda, ld) && !(cda->ld_record_list[ld].flags & kLDRecordConfigured))
            return ld;
    }
    return kEnd;
}

// The drives that stay with the primary: one of each pair, two of each group of three.
void mark_primary_half(PCDA cda, uint16_t array, const PairInfo& pairs, bool two_way, DriveMap map) {
    // Counts how many drives of each three-way group are already marked. If drives 0, 4 and 8
    // share group 0, then 0 and 4 are marked for the primary, and 8 finds the count at 2 and is
    // left to the backup.
    uint8_t in_group[kMaxPhysicalDrivesSupported / 3] = {};
    const uint32_t groups = kv::min_of<uint32_t>(pairs.count / 3, sizeof in_group);
    for (uint16_t d = OV_EnumerateArrayDataDrives(cda, array, kEnd); d != kEnd;
         d = OV_EnumerateArrayDataDrives(cda, array, d)) {
        // The entry is the partner's drive number for a two-way mirror but the group number for a
        // three-way one. For the pair 2 and 6, drive 2 is marked because bit 6 is clear, and drive
        // 6 is then skipped because bit 2 is set.
        const uint16_t e = pairs.entry(d);
        if (two_way) {
            // A partner the map cannot hold is never marked.
            if (!bit(map, e)) set_bit(map, d);
        } else if (e < groups && in_group[e] < 2) {
            ++in_group[e];
            set_bit(map, d);
        }
    }
}

// Runs after the backup drive has been written. Each failure is only logged, because a missing
// label must not turn a finished split into a failed one.
void label_backup(PCDA cda, uint16_t ld) {
    char text[kDefaultLabelSize] = {};
    if (_OV_GetLogicalDriveDefaultLabel(ld, text, sizeof text) != 1) {
        SC_DebugLog(1, 0, "Failed to get default ld label for backup ld %u\n", ld);
        return;
    }
    auto* label = static_cast<uint8_t*>(OV_GetLabelLogicalDriveBufferForUpdate());
    if (!label) {
        SC_DebugLog(1, 0, "Failed to get set default ld label buffer on backup ld %u\n", ld);
        return;
    }
    // The text starts after kLabelLead bytes of 0xFF and is copied without a terminator. strnlen
    // keeps the copy inside the local array even when the text fills all of it.
    std::memset(label, 0xFF, kLabelLead);
    std::memcpy(label + kLabelLead, text, strnlen(text, sizeof text));
    SC_DebugLog(2, 0, "Setting default backup ld %u label\n", ld);
    if (!OV_LabelLogicalDrive(cda, ld, label)) SC_DebugLog(1, 0, "Set default backup ld %u label failed\n", ld);
}

// The half into a data map: drives of the other half must not stay behind the
// copied bytes.
void place_half(DriveMap data, DriveMap half) {
    // The whole map is cleared first because it may be longer than the half. With 32 bytes in the
    // map and 16 in the half, bytes 16 to 31 would otherwise still name drives of the old mirror.
    std::memset(data.p, 0, data.bytes);
    std::memcpy(data.p, half.p, kv::min_of(data.bytes, half.bytes));
}

// The primary half into one drive's buffer, in the map the controller uses.
bool put_primary_map(PCDA cda, LOGICAL_DRIVE_CONFIG& c, uint16_t ld, DriveMap half, const PairInfo& pairs,
                     kv::Site site) {
    // One bit per drive number: a record that covers 256 drives needs 32 bytes.
    const uint32_t half_bytes = pairs.count / 8;
    if (uses_extended_maps(cda)) {
        const DriveMap data = required_extended_map(c, ld, MapKind::kData);
        if (!data.p) return false;
        KV_ASSERT_SITE(site, data.bytes >= half_bytes,
                       "(BUFFER_MAX_PD_SUPPORTED(ld_buffer) / kBitsPerByte) >= "
                       "(OV_BYTE)(BUFFER_MAX_PD_SUPPORTED(drive_pair_info) / kBitsPerByte)",
                       "extended_drive_map size is smaller than new_drive_map size.");
        place_half(data, half);
        // A missing extended spare map is no failure, unlike a missing data map. When there is one
        // it is emptied, as the fixed spare map is below, so the split drive is written without
        // spares.
        const DriveMap spare = extended_map(c, c.wOffsetToExtendedSpareAssignmentMap);
        if (spare.p) std::memset(spare.p, 0, spare.bytes);
        return true;
    }
    const DriveMap data = big_map(c.pbBigDriveAssignmentMap);
    KV_ASSERT_SITE(site, data.bytes >= half_bytes,
                   "sizeof(ld_buffer->pbBigDriveAssignmentMap) >= "
                   "(OV_BYTE)(BUFFER_MAX_PD_SUPPORTED(drive_pair_info) / kBitsPerByte)",
                   "BigDriveAssignmentMap size is smaller than new_drive_map size.");
    place_half(data, half);
    std::memset(c.pbBigSpareAssignmentMap, 0, sizeof c.pbBigSpareAssignmentMap);
    return true;
}

// ---- Join

bool pairs_with(PCDA cda, uint16_t a, uint16_t b) {
    // Tells whether two logical drives are the halves of one split mirror. A drive never pairs
    // with itself, and the four requests must succeed first because the comparisons below read the
    // records they fill.
    if (a == b || !OV_RequestIdentifyLogicalDriveBuffer(cda, a) || !OV_RequestIdentifyLogicalDriveBuffer(cda, b) ||
        !OV_RequestSenseConfigurationBuffer(cda, a) || !OV_RequestSenseConfigurationBuffer(cda, b))
        return false;
    const auto& ca = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(cda->ld_record_list[a].sense_configuration);
    const auto& cb = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(cda->ld_record_list[b].sense_configuration);
    // The link must hold in both directions: each half has to name the other's signature. A match
    // on one side only is not enough.
    if (cb.dwOtherVolumeSignature != ca.signature || ca.dwOtherVolumeSignature != cb.signature) return false;
    const uint32_t ra = raid_code(cda, a), rb = raid_code(cda, b);
    const bool nway = OV_ControllerSupportsNWayRAID(cda) != 0;
    // A split two-way mirror leaves RAID 0 on both sides. A split three-way mirror leaves a
    // two-way mirror on one side and RAID 0 on the other, which counts only if the controller
    // supports N-way RAID; either drive may be the mirrored one.
    if (!((ra == OV_RAID_0 && rb == OV_RAID_0) ||
          (nway && ((ra == OV_RAID_0 && two_way_mirror(rb)) || (rb == OV_RAID_0 && two_way_mirror(ra))))))
        return false;
    // Matching signatures are not enough: size, accelerator bits, data offset and the low
    // encryption byte must agree too. The equal offset also matters later, because merge pairs the
    // drives of the two arrays by it.
    return OV_GetLogicalDriveSize(cda, a, 0) == OV_GetLogicalDriveSize(cda, b, 0) &&
           OV_GetLogicalDriveSize(cda, a, 2) == OV_GetLogicalDriveSize(cda, b, 2) &&
           (OV_GetLogicalDriveBasicInfo(cda, a) & kv::kLDAcceleratorMask) ==
               (OV_GetLogicalDriveBasicInfo(cda, b) & kv::kLDAcceleratorMask) &&
           cda->ld_record_list[a].data_offset == cda->ld_record_list[b].data_offset &&
           (OV_GetLogicalDriveEncryptionInfo(cda, a) & kv::kLDEncryptionLowByte) ==
               (OV_GetLogicalDriveEncryptionInfo(cda, b) & kv::kLDEncryptionLowByte);
}

// The source's data drives ORed into the target's buffer.
bool merge_maps(PCDA cda, LOGICAL_DRIVE_CONFIG& target, LOGICAL_DRIVE_CONFIG& source) {
    // Both maps are views into the buffers, so the loop below changes the target's configuration
    // in place. Callers read both buffers under the same map layout.
    DriveMap to = big_map(target.pbBigDriveAssignmentMap), from = big_map(source.pbBigDriveAssignmentMap);
    if (uses_extended_maps(cda)) {
        to = extended_map(target, target.wOffsetToExtendedDriveAssignmentMap);
        from = extended_map(source, source.wOffsetToExtendedDriveAssignmentMap);
        if (!to.p || !from.p) return false;
    }
    const uint32_t bytes = kv::min_of(to.bytes, from.bytes);
    // OR keeps the target's own drives while it adds the source's: 0x05 and 0x0A give 0x0F.
    for (uint32_t i = 0; i < bytes; ++i) to.p[i] = static_cast<uint8_t>(to.p[i] | from.p[i]);
    return true;
}

}  // namespace

extern "C" {

// Finds the backup that belongs to a primary. Only arrays of the backup type are considered, so
// the search works from the primary's side; kEnd means that no backup matches.
uint16_t __OV_FindSplitMirrorPartnerArray(PCDA cda, uint16_t array) {
    const ArrayDrives mine = logical_drives_of(cda, array);
    for (uint16_t other = OV_EnumerateAllArrays(cda, kEnd); other != kEnd; other = OV_EnumerateAllArrays(cda, other)) {
        if (other == array || OV_GetArrayType(cda, other) != OV_ARRAY_TYPE_SPLIT_MIRROR_BACKUP) continue;
        const ArrayDrives theirs = logical_drives_of(cda, other);
        // A backup has one logical drive for each drive of its primary, so unequal counts rule an
        // array out without further requests. After that, a single matching pair identifies the
        // partner.
        if (theirs.count != mine.count) continue;
        for (uint32_t i = 0; i < mine.count; ++i)
            for (uint32_t j = 0; j < theirs.count; ++j)
                if (pairs_with(cda, mine.ld[i], theirs.ld[j])) return other;
    }
    return kEnd;
}

// The partial outcome of a join is reported through `joined` (some drives written).
static uint32_t merge(PCDA cda, uint16_t target, uint16_t source, uint32_t mode, bool& joined) {
    joined = false;
    if (mode != kJoinKeepBackup && mode != kJoinKeepPrimary) return 0;
    const ArrayDrives xs = logical_drives_of(cda, target), ys = logical_drives_of(cda, source);
    if (xs.count == 0 || ys.count == 0) return 0;
    // Counted before the writes, while both arrays still hold their own drives. The sum is the
    // drive count of the joined array, and each target drive gets it as wAssignedDrives.
    const uint32_t d = array_data_count(cda, target) + array_data_count(cda, source);
    // Offsets and levels before anything is written.
    uint16_t partner[kMaxLogicalDrivesSupported];
    bool three_way[kMaxLogicalDrivesSupported];
    for (uint32_t i = 0; i < xs.count; ++i) {
        partner[i] = kEnd;
        for (uint32_t j = 0; j < ys.count && partner[i] == kEnd; ++j)
            if (cda->ld_record_list[ys.ld[j]].data_offset == cda->ld_record_list[xs.ld[i]].data_offset)
                partner[i] = ys.ld[j];
        // One half being a two-way mirror means that three copies come together, so the joined
        // level is three-way. Two RAID 0 halves give an ordinary mirror.
        three_way[i] = partner[i] != kEnd && (two_way_mirror(raid_code(cda, xs.ld[i])) ||
                                              two_way_mirror(raid_code(cda, partner[i])));
    }
    // Every target merged before anything is written.
    ConfigBuffers merged;
    for (uint32_t i = 0; i < xs.count; ++i) {
        // A single target drive without a counterpart at its offset stops the join while nothing
        // has been written.
        if (partner[i] == kEnd) return 0;
        merged.c[i] = read_config(cda, xs.ld[i]);
        const ConfigBuffer cy = read_config(cda, partner[i]);
        if (!merged.c[i] || !cy || !merge_maps(cda, *merged.c[i], *cy)) return 0;
    }
    for (uint32_t i = 0; i < xs.count; ++i) {
        const uint16_t x = xs.ld[i], y = partner[i];
        ConfigBuffer& cx = merged.c[i];
        LOGICAL_DRIVE_CONFIG& c = *cx;
        if (three_way[i]) {
            c.wFaultToleranceMode = kFaultToleranceThreeWay;
            // Two of three copies are redundancy: with 6 data drives in total, 4 are consumed for
            // fault tolerance.
            c.wDrivesConsumedForFaultTolerance = static_cast<uint16_t>(d * 2 / 3);
        } else {
            c.wFaultToleranceMode = kFaultToleranceMirror;
        }
        c.wOtherVolumeDriveNumber = y;
        c.wAssignedDrives = static_cast<uint16_t>(d);
        c.bBreakUpFlags = mode == kJoinKeepPrimary ? kBreakUpKeepPrimary : kBreakUpKeepBackup;
        // Needed above all when the backup is the target, since the kept half becomes an ordinary
        // drive. It also drops the signature link, so the partner must have been looked up before
        // the first write.
        clear_backup_marks(c);
        mark_written_by_library(c);
        // release() gives up the buffer, so neither cx nor the reference c may be used afterwards.
        // A failure here ends the join, and `joined` then tells the caller whether earlier drives
        // were already written.
        if (!OV_JoinSplitMirror(cda, x, cx.release())) return 0;
        joined = true;
    }
    return 1;
}

// The bare join step: it makes none of the checks of OV_JoinArraySplitMirror and does not read the
// area again afterwards. Its 0 covers both an untouched and a partly joined array.
uint32_t __OV_MergeSplitMirrorDriveMaps(PCDA cda, uint16_t target, uint16_t source, uint32_t mode) {
    bool joined = false;
    return merge(cda, target, source, mode, joined);
}

KV_API uint32_t OV_CanCreateArraySplitMirrorBackup(PCDA cda, uint16_t array) {
    return kv::first_code(kSplitRules, MirrorAsk{.cda = cda, .array = array}, kSplitAllowed);
}

// Splits the array drive by drive and returns the number of the new backup array, or kEnd. Maps,
// new numbers and configurations are gathered first, so a failure there leaves the array as it
// was.
KV_API uint16_t OV_CreateArraySplitMirrorBackup(PCDA cda, uint16_t array) {
    if (OV_CanCreateArraySplitMirrorBackup(cda, array) != kSplitAllowed || !arrays_whole(cda)) return kEnd;
    const kv::Site site = KV_SITE;
    const ArrayDrives lds = logical_drives_of(cda, array);
    KV_ASSERT_SITE(site, lds.count != 0, "ld_number != 0xFFFF", "Failed to get first ld number of array");
    if (lds.count == 0) return kEnd;
    // The pairing is read from the first logical drive and used for all of them, since the drives
    // of an array lie on the same physical drives.
    const PairInfo pairs = pair_info(cda, lds.ld[0], uses_extended_maps(cda));
    if (!pairs.data) return kEnd;
    uint8_t half_bytes[kDriveBitmapSize] = {};
    // A view over half_bytes, sized from the record and capped at the buffer: 1024 drive numbers
    // give 128 bytes and 1024 bits, if the buffer holds that many.
    const DriveMap half{half_bytes, kv::min_of<uint32_t>(pairs.count / 8, sizeof half_bytes),
                        8 * kv::min_of<uint32_t>(pairs.count / 8, sizeof half_bytes)};
    // Taken once, so that all backup drives of this split carry the same time.
    const uint32_t timestamp = __OV_GenerateTimestamp();
    mark_primary_half(cda, array, pairs, two_way_mirror(raid_code(cda, lds.ld[0])), half);
    // The number of data drives the primary keeps: 2 of 4 in a two-way mirror, 4 of 6 in a
    // three-way one.
    const uint16_t marked = static_cast<uint16_t>(__OV_MemoryPopCount(half.p, half.bytes));

    // The backups' numbers and the drives' buffers before anything is written.
    uint16_t numbers[kMaxLogicalDrivesSupported];
    ConfigBuffers buffers;
    uint32_t from = 0;
    for (uint32_t i = 0; i < lds.count; ++i) {
        numbers[i] = next_free_number(cda, from);
        if (numbers[i] == kEnd) {
            SC_DebugLog(1, 0, "Fail to split ld %u\n", lds.ld[i]);
            return kEnd;
        }
        // The number just picked still looks free, because nothing has been created under it yet.
        // Starting one past it keeps the numbers distinct: after 3, the search goes on from 4.
        from = uint32_t{numbers[i]} + 1;
    }
    if (!read_configs(cda, lds, buffers, [](uint16_t ld) {
            SC_DebugLog(1, 0, "Failed to get configuration information for ld %u\n", ld);
        }))
        return kEnd;

    bool stopped = false;
    uint16_t last_new = kEnd;
    for (uint32_t i = 0; i < lds.count && !stopped; ++i) {
        const uint16_t ld = lds.ld[i];
        const uint16_t number = numbers[i];
        ConfigBuffer& c = buffers.c[i];
        // From here to the break-up flags the buffer is turned into the primary as it will be
        // after the split, with the backup's drive number beside it. The same call serves splits
        // and joins, and bBreakUpFlags tells them apart.
        c->wOtherVolumeDriveNumber = number;
        c->bBIOSDisableFlag = static_cast<uint8_t>(c->bBIOSDisableFlag | kBIOSHidden);
        c->wFaultToleranceMode = c->wFaultToleranceMode == kFaultToleranceThreeWay ? kFaultToleranceMirror
                                                                                   : kFaultToleranceNone;
        c->wAssignedDrives = marked;
        c->dwSpareAssignmentMap = 0;
        if (!put_primary_map(cda, *c, ld, half, pairs, site)) {
            stopped = true;
            break;
        }
        c->bBreakUpFlags = kSplitBreakUp;
        c->dwOtherVolumeSignature = __OV_GenerateLogicalDriveSignature(number);
        if (!OV_JoinSplitMirror(cda, ld, c.release())) {
            SC_DebugLog(1, 0, "Fail to split ld %u\n", ld);
            stopped = true;
            break;
        }
        // The backup's configuration can be read only now: until the split went through, its
        // number held no drive. This second write adds the property bit and the timestamp.
        ConfigBuffer backup = read_config(cda, number);
        if (!backup) {
            SC_DebugLog(1, 0, "Failed to get configuration information for new ld %u\n", number);
            stopped = true;
            break;
        }
        backup->bLogicalDriveProperty = static_cast<uint8_t>(backup->bLogicalDriveProperty | kBackupProperty);
        backup->dwBackupTimestamp = timestamp;
        mark_written_by_library(*backup);
        if (!OV_SetConfiguration(cda, number, backup.release())) {
            SC_DebugLog(1, 0, "Failed to update information on backup ld %u\n", number);
            stopped = true;
            break;
        }
        label_backup(cda, number);
        last_new = number;
    }
    // Also done after a stop, because drives handled before it are already split and the area
    // still describes the old array.
    OV_ReInitializeCDA(cda);
    if (stopped || last_new == kEnd) return kEnd;
    // Looked up after the area was read again, since the backup's array did not exist in the
    // earlier picture.
    return OV_GetLogicalDriveArray(cda, last_new);
}

KV_API uint32_t OV_CanActivateArraySplitMirrorBackup(PCDA cda, uint16_t array) {
    // Must come before the rules, because the array type is read through cda while the question is
    // being built.
    if (!kv::cda_ok(cda)) return kActivateNotABackup;
    const uint32_t code = kv::first_code(
        kActivateRules, MirrorAsk{.cda = cda, .array = array, .type = OV_GetArrayType(cda, array)}, kActivateAllowed);
    return lu_cache_on(cda) ? kActivateLUCacheOn : code;
}

KV_API uint32_t OV_ActivateArraySplitMirrorBackup(PCDA cda, uint16_t array) {
    if (OV_CanActivateArraySplitMirrorBackup(cda, array) != kActivateAllowed || !arrays_whole(cda)) return 0;
    const kv::Site site = KV_SITE;
    const ArrayDrives lds = logical_drives_of(cda, array);
    ConfigBuffers buffers;
    if (!read_configs(cda, lds, buffers, [&](uint16_t) {
            KV_ASSERT_SITE(site, false, "ld_buffer != ((void *)0)",
                           "Failed to allocate buffer to activate split mirror of array");
        }))
        return 0;
    // A failed write does not end the loop, so the remaining drives are still tried. `any` decides
    // whether the area is read again, `all` decides the result; an array without drives leaves
    // `any` false and gives 0.
    bool any = false, all = true;
    for (uint32_t i = 0; i < lds.count; ++i) {
        ConfigBuffer& ld_buffer = buffers.c[i];
        clear_backup_marks(*ld_buffer);
        mark_written_by_library(*ld_buffer);
        const bool written = OV_SetConfiguration(cda, lds.ld[i], ld_buffer.release()) != 0;
        any = any || written;
        all = all && written;
    }
    if (!any) return 0;
    SC_ExecuteRegNewDiskMessage(kv::controller_of(cda));
    OV_ReInitializeCDA(cda);
    // A backup only partly activated is not an ordinary array.
    return all ? 1 : 0;
}

KV_API uint32_t OV_CanJoinArraySplitMirror(PCDA cda, uint16_t array) {
    MirrorAsk ask{.cda = cda, .array = array};
    if (const uint32_t refused = kv::first_code(kJoinRules, ask, kJoinAllowed); refused != kJoinAllowed) return refused;
    ask.type = OV_GetArrayType(cda, array);
    if (const uint32_t refused = kv::first_code(kJoinTypeRules, ask, kJoinAllowed); refused != kJoinAllowed)
        return refused;
    // The search compares drives by signature, level and size, so it runs only for an array
    // already known to be a split-mirror primary.
    ask.partner = __OV_FindSplitMirrorPartnerArray(cda, array);
    return kv::first_code(kJoinPartnerRules, ask, kJoinAllowed);
}

KV_API uint32_t OV_JoinArraySplitMirror(PCDA cda, uint16_t array, uint32_t mode) {
    if (OV_CanJoinArraySplitMirror(cda, array) != kJoinAllowed || !arrays_whole(cda)) return 0;
    const uint16_t partner = __OV_FindSplitMirrorPartnerArray(cda, array);
    // The kept half becomes the target. Mode 240 passes the backup as target and the primary as
    // source; another mode passes them the other way round, and merge then refuses it unless it is
    // 241.
    const bool backup_kept = mode == kJoinKeepBackup;
    bool joined = false;
    const uint32_t result = merge(cda, backup_kept ? partner : array, backup_kept ? array : partner, mode, joined);
    // Drives joined before a failure stay joined: the area must show them.
    if (joined) OV_ReInitializeCDA(cda);
    return result;
}

}  // extern "C"
