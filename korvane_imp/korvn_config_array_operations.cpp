// Immediate array operations: spare drives added, removed and retyped, arrays
// healed with replacement drives and their gaps closed, each written at once
// as one configuration buffer per logical drive.
#include <cstring>

#include "korvn_checks.h"
#include "korvn_config.h"
#include "korvn_config_array_ops.h"

namespace kv::arrayops {

// The checks ask this straight after kv::cda_ok, before any fact about the array is read.
// OV_CanHealArrayWithPhysicalDrive does not ask it itself; on the way to a heal, OV_CanHealArray
// has already done so.
bool firmware_activation_running(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }
bool sed_busy(PCDA cda) {
    return (OV_GetControllerSEDEncryptionStatus(cda) & kv::msed::kWaitingOnAdapterPassword) != 0;
}
bool reboot_pending(PCDA cda) { return (OV_ControllerRebootRequired(cda) & kv::kRebootNVMeManagement) != 0; }
bool lu_cache_on(PCDA cda) { return OV_IsControllerLUCacheEnabled(cda) != 0; }
// The partial flag is looked at only after the load has succeeded, because the load is what brings
// the array records up to date. The acts call this after their own check has allowed them, so an
// act can still refuse where the matching OV_Can call allowed.
bool arrays_whole(PCDA cda) {
    return OV_RequestArrayConfigurationInformation(cda) &&
           !kv::cda_valid(cda, kCDAWordRecords, kArrayConfigurationPartial);
}
uint32_t raid_code(PCDA cda, uint16_t ld) { return OV_GetLogicalDriveRAIDInfo(cda, ld) & 0xFF; }
uint32_t drive_severity(PCDA cda, uint16_t pd) { return kv::pd_severity(OV_GetPhysicalDriveStatusInfo(cda, pd)); }
uint32_t ld_status_code(PCDA cda, uint16_t ld) { return kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld)); }

// Takes the array's logical drives as a list once, so that the later passes (reading buffers,
// writing, reporting) share the same indexes. An array without logical drives gives a count of 0.
ArrayDrives logical_drives_of(PCDA cda, uint16_t array) {
    ArrayDrives a;
    // kWalkEnd is both the cursor that starts a walk and the answer that ends it. The count test
    // keeps the list inside its fixed array should the walk give more drives than it holds.
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, array, kWalkEnd);
         ld != kWalkEnd && a.count < kMaxLogicalDrivesSupported; ld = OV_EnumerateArrayLogicalDrives(cda, array, ld))
        a.ld[a.count++] = ld;
    return a;
}

// Finds a map inside the configuration buffer from the offset the buffer itself carries. The
// result points into `c`, so it must not be used once that buffer has been handed to a write. An
// empty map (null `p`) means the buffer has no usable map at that offset.
DriveMap extended_map(LOGICAL_DRIVE_CONFIG& c, uint16_t offset) {
    const uint32_t drives = c.wMaximumPhysicalDevicesSupported;
    // Rounds up to whole bytes: 100 drives need (100 + 7) / 8 = 13 bytes, 96 drives need 12.
    const uint32_t bytes = (drives + 7) / 8;
    // The map must start in the extended area and end within the buffer. The sum is made in 64
    // bits so that it cannot wrap and pass the size test.
    if (offset == 0 || drives == 0 || offset < kLogicalDriveConfigExtendedArea ||
        uint64_t{offset} + bytes > kLogicalDriveConfigSize)
        return {};
    return {reinterpret_cast<uint8_t*>(&c) + offset, bytes, drives};
}

// For callers that cannot go on without the map: it logs which one is absent, and they fail the
// logical drive on a null `p`. heal_maps calls extended_map directly for the spare map, since a
// heal can do without one.
DriveMap required_extended_map(LOGICAL_DRIVE_CONFIG& c, uint16_t ld, MapKind kind) {
    const bool spare = kind == MapKind::kSpare;
    const uint16_t offset = spare ? c.wOffsetToExtendedSpareAssignmentMap : c.wOffsetToExtendedDriveAssignmentMap;
    const DriveMap map = extended_map(c, offset);
    if (!map.p)
        SC_DebugLog(1, 0, "Ctrl missing extended %s assignment map (off:%u) for ld %u supporting %u drives\n",
                    spare ? "spare" : "data", offset, ld, c.wMaximumPhysicalDevicesSupported);
    return map;
}

bool uses_extended_maps(PCDA cda) { return _OV_ControllerSupportsExtendedDriveMap(cda) != 0; }

// The drive counts come packed in one value, data drives in the low byte and spares in the next:
// 0x0203 means 3 data drives and 2 spares. array_spare_count reads the other half.
uint32_t array_data_count(PCDA cda, uint16_t array) { return OV_GetArrayPhysicalDriveCounts(cda, array) & 0xFF; }

// The returned ConfigBuffer holds the buffer until release() passes it on to a write call. The
// caller has to test it before use, as OV_CloseArrayGaps does.
ConfigBuffer read_config(PCDA cda, uint16_t ld) {
    return ConfigBuffer(static_cast<LOGICAL_DRIVE_CONFIG*>(OV_GetLogicalDriveConfigurationBufferForUpdate(cda, ld)));
}

}  // namespace kv::arrayops

using namespace kv::arrayops;

extern "C" {

// Edits the map in place. When the map is null or the identify data do not load, it returns
// without a word and leaves the map as it was, so callers cannot tell that nothing was cleared.
void __OV_ClearFailedDrivesFromMap(PCDA cda, uint8_t* map, uint32_t bytes) {
    if (!map || !OV_RequestIdentifyControllerBuffer(cda)) return;
    const uint32_t limit = kv::drive_limit(cda);
    // Stops at whichever ends first, the drive limit or the map: with a limit of 200 and a 16-byte
    // map the last drive looked at is 127, since 128 / 8 is already 16.
    for (uint32_t d = 0; d < limit && d / 8 < bytes; ++d) {
        // Drive 13 lies in byte 1 under mask 0x20. The bit is tested before the severity, so the
        // status is asked for only when the drive is in the map.
        const uint8_t mask = static_cast<uint8_t>(1u << (d % 8));
        if ((map[d / 8] & mask) && drive_severity(cda, static_cast<uint16_t>(d)) == kFailed)
            map[d / 8] = static_cast<uint8_t>(map[d / 8] & ~mask);
    }
}

// The array's first logical drive answers for all of them, and an array with none counts as not
// encrypted. The answer is exactly 0 or 1, which matters because OV_CanAddArraySpareDrive compares
// the answers of two arrays with each other.
uint32_t __OV_ArrayHasSEDEncryptedLogicalDrive(PCDA cda, uint16_t array) {
    const uint16_t first = OV_EnumerateArrayLogicalDrives(cda, array, kv::kWalkEnd);
    if (first == kv::kWalkEnd) return 0;
    return (OV_GetLogicalDriveEncryptionInfo(cda, first) & kv::kLDSEDSecured) ? 1 : 0;
}

}  // extern "C"

namespace {

using namespace kv::array_status;
// Array conditions of a change under way.
constexpr uint32_t kArrayChanging = kArrayParityInitialization | kArrayRebuild | kArrayExpansion |
                                    kArrayEncryptionTransformation | kArrayTransformationQueued;
// An array whose only conditions concern its spares.
constexpr uint32_t kArraySpareConditions = kArrayNothing | kArraySpareFailed | kArraySpareTooSmall;
// Drives that the fixed maps of the buffer can name, used when the controller has no extended
// maps. It has to stay at 8 times the size of pbBigSpareAssignmentMap, or the range tests would
// let a bit be set outside the map.
constexpr uint16_t kBigMapDrives = 128;
constexpr uint8_t kAutoReplaceFlag = 0x1;  // bMoreUnitFlags
using kv::kPDStatusUnusable, kv::kPDStatusPredictiveFailure;
using kv::kRoleUser;
using kv::kUsageAvailable, kv::kUsageDedicatedSpare, kv::kUsageActiveSpare;

// Answers of the spare acts.
enum SpareActResult : uint32_t { kSpareActDone = 1, kSpareActRefused = 2, kSpareActPartly = 3 };
// Answers of the heal and the gap closing; the heal's login refusals above them.
enum ArrayActResult : uint32_t {
    kActRefused = 0,  // also a first logical drive that failed
    kActPartly = 1,   // a later one failed
    kActDone = 2,
    kHealActRoleUnknown = 3,
    kHealActRoleMayNot = 4,
    kHealActPasswordRefused = 5,
};

// Encrypted, with none of the controller's encryption flags beside it.
bool encrypted_only(uint32_t info) { return (info & kv::kLDEncryptionLowByte) == kv::kLDEncrypted; }

// How a walk over the array's logical drives ended.
struct Outcome {
    // The acts drop or reload what the area holds on the strength of this flag, also when a later
    // drive failed.
    bool any_written = false;
    // Also set when failed_first is, so code that tells the two apart must test failed_first
    // before this.
    bool failed = false;
    bool failed_first = false;  // failed before anything was written
};

// Each place of the list through `write(i)` (true when written). A failure
// before any write ends the walk; later ones are noted and it goes on.
template <class Write>
Outcome each_drive(const ArrayDrives& lds, Write write) {
    Outcome o;
    for (uint32_t i = 0; i < lds.count; ++i) {
        if (write(i)) {
            o.any_written = true;
            continue;
        }
        o.failed = true;
        // With results written, failed, written the walk reaches the end and reports a partly done
        // act. With a failure in place 0 it stops there, and places 1 and 2 are never tried.
        if (!o.any_written) {
            o.failed_first = true;
            break;
        }
    }
    return o;
}

// Every drive's configuration read before anything is written (one that
// cannot be read asserts `missing` at `site`, when given, and refuses the act),
// then each written through `write(i, buffer)`. False when a read refused.
template <class Write>
bool write_each(PCDA cda, const ArrayDrives& lds, kv::Site site, const char* missing, Outcome& o, Write write) {
    // Place `i` here belongs to place `i` of `lds`. Buffers that a write does not release stay
    // held here until the function returns.
    ConfigBuffers buffers;
    // Reading everything first means that an unreadable configuration refuses the act while the
    // array is still unchanged, rather than halfway through. On that path `o` keeps the values the
    // caller gave it.
    if (!read_configs(cda, lds, buffers, [&](uint16_t) {
            if (missing) KV_ASSERT_SITE(site, false, "ld_buffer != ((void *)0)", "%s", missing);
        }))
        return false;
    o = each_drive(lds, [&](uint32_t i) { return write(i, buffers.c[i]); });
    return true;
}

// Asks by walking the spares, so a drive that serves several arrays is found for each of them.
bool is_spare_of(PCDA cda, uint16_t array, uint16_t pd) {
    for (uint16_t s = OV_EnumerateArraySpareDrives(cda, array, kv::kWalkEnd); s != kv::kWalkEnd;
         s = OV_EnumerateArraySpareDrives(cda, array, s))
        if (s == pd) return true;
    return false;
}

// The spare map of one buffer with pd set or cleared; false fails the drive.
bool edit_spare_map(PCDA cda, LOGICAL_DRIVE_CONFIG& c, uint16_t ld, uint16_t pd, bool add, kv::Site site) {
    // The small map is emptied because the spares are named in one of the larger maps below. When
    // this function returns false the buffer may be half edited, but the callers then return
    // before writing it.
    c.dwSpareAssignmentMap = 0;
    if (uses_extended_maps(cda)) {
        const DriveMap spare = required_extended_map(c, ld, MapKind::kSpare);
        if (!spare.p) return false;
        // Failed drives go out before the bit of `pd` is touched, so a drive being added cannot
        // lose its new bit to this step.
        __OV_ClearFailedDrivesFromMap(cda, spare.p, spare.bytes);
        // With extended maps in use the fixed 128-drive maps are emptied, so that they hold no
        // older list of drives beside the extended one.
        std::memset(c.pbBigDriveAssignmentMap, 0, sizeof c.pbBigDriveAssignmentMap);
        std::memset(c.pbBigSpareAssignmentMap, 0, sizeof c.pbBigSpareAssignmentMap);
        // The extended map has one bit for each drive the controller supports, so with 100 drives
        // the last valid number is 99.
        if (pd >= spare.drives) {
            SC_DebugLog(1, 0, "Invalid pd number %u for extended spare assignment map for ld %u\n", pd, ld);
            return false;
        }
        add ? set_bit(spare, pd) : clear_bit(spare, pd);
        return true;
    }
    // Drive 127 is the last bit of the fixed map; 128 would fall in the byte after it.
    if (pd >= kBigMapDrives) {
        KV_ASSERT_LINE(site.function, site.line, "pd_number < 8 * sizeof(ld_buffer->pbBigSpareAssignmentMap)",
                       "Invalid pd number for big spare assignment map");
        return false;
    }
    const DriveMap spare = big_map(c.pbBigSpareAssignmentMap);
    __OV_ClearFailedDrivesFromMap(cda, spare.p, spare.bytes);
    // Zero offsets mark the buffer as having no extended maps, which is also how extended_map
    // reads them.
    c.wOffsetToExtendedDriveAssignmentMap = 0;
    c.wOffsetToExtendedSpareAssignmentMap = 0;
    add ? set_bit(spare, pd) : clear_bit(spare, pd);
    return true;
}

// A spare act's answer: refused also when the first drive failed.
uint32_t spare_result(const Outcome& o) {
    // Tested before `failed`, which is set in this case too; the other order would turn a refusal
    // into a partly done act.
    if (o.failed_first) return kSpareActRefused;
    return o.failed ? kSpareActPartly : kSpareActDone;
}

// True for an empty list. Outside predictive mode, OV_CanAddArraySpareDrive therefore refuses an
// array without logical drives with kAddSpareOnlyRAID0.
bool every_ld_raid0(PCDA cda, const ArrayDrives& lds) {
    for (uint32_t i = 0; i < lds.count; ++i)
        if (raid_code(cda, lds.ld[i]) != OV_RAID_0) return false;
    return true;
}
bool any_ld_raid0(PCDA cda, const ArrayDrives& lds) {
    for (uint32_t i = 0; i < lds.count; ++i)
        if (raid_code(cda, lds.ld[i]) == OV_RAID_0) return true;
    return false;
}

// Takes the second byte of the packed counts: 0x0203 gives 2.
uint32_t array_spare_count(PCDA cda, uint16_t array) {
    return (OV_GetArrayPhysicalDriveCounts(cda, array) >> 8) & 0xFF;
}

// The spare type an addition gives: the requested one, or the array's.
uint32_t wanted_spare_type(PCDA cda, uint16_t array, uint32_t spare_type) {
    // The check and the act both resolve the type through here, so a caller that names no type is
    // judged by the same type that is later written.
    return spare_type != OV_SPARE_NONE ? spare_type : OV_GetArraySpareType(cda, array);
}

uint64_t usable_blocks(PCDA cda, uint16_t pd) { return OV_GetPhysicalDriveSize(cda, pd, OV_PD_SIZE_USABLE_BLOCKS); }

// The record lies inside the area and is not a copy. Null stands for an array number out of range
// as well as for array data that do not load, and callers do not tell these apart.
const ArrayRecord* array_record(PCDA cda, uint16_t array) {
    if (array >= kMaxArraysSupported || !OV_RequestArrayConfigurationInformation(cda)) return nullptr;
    // The counter is compared only after the load above, since before it the count may be out of
    // date.
    if (array >= cda->array_summary_counters[kv::kCounterArrays]) return nullptr;
    return &cda->array_record_list[array];
}

// Refusals of the spare removal from an array on the controller.
enum RemoveSpareCode : uint32_t {
    kRemoveSpareNoArea = 0,
    // Shared by the removal and the addition, whose own codes leave 1 free for it. The spare-type
    // change allows with 0 instead, so answers of the two kinds of check must not be mixed.
    kSpareAllowed = 1,
    kRemoveSpareNotASpare = 2,
    kRemoveSpareArrayBusy = 3,
    kRemoveSpareNotADataArray = 4,
    kRemoveSpareActivation = 5,
    kRemoveSpareSEDBusy = 6,
    kRemoveSpareRebootPending = 7,
};

struct SpareAsk {
    PCDA cda;
    uint16_t array;
    uint16_t pd;
};
// The first row that holds gives the answer, so the order is part of what callers see. The cda_ok
// row has to stay on top because every row below it uses the area. The array row refuses when the
// status has none of the spare conditions, and the last row asks for membership once the array
// itself is found fit.
const kv::Rule<SpareAsk> kRemoveSpareRules[] = {
    {.holds = [](const SpareAsk& q) { return !kv::cda_ok(q.cda); }, .code = kRemoveSpareNoArea},
    {.holds = [](const SpareAsk& q) { return firmware_activation_running(q.cda); }, .code = kRemoveSpareActivation},
    {.holds = [](const SpareAsk& q) { return sed_busy(q.cda); }, .code = kRemoveSpareSEDBusy},
    {.holds = [](const SpareAsk& q) { return reboot_pending(q.cda); }, .code = kRemoveSpareRebootPending},
    {.holds = [](const SpareAsk& q) { return !(OV_GetArrayStatusInfo(q.cda, q.array) & kArraySpareConditions); },
     .code = kRemoveSpareArrayBusy},
    {.holds = [](const SpareAsk& q) { return OV_GetArrayType(q.cda, q.array) != OV_ARRAY_TYPE_DATA; },
     .code = kRemoveSpareNotADataArray},
    {.holds = [](const SpareAsk& q) { return !is_spare_of(q.cda, q.array, q.pd); }, .code = kRemoveSpareNotASpare},
};

// Refusals of the spare addition to an array on the controller.
enum AddSpareCode : uint32_t {
    kAddSpareNoArray = 2,  // also an area that is not ready or identify data that do not load
    kAddSpareNotAvailable = 3,
    kAddSpareDriveType = 4,
    kAddSpareBlockSize = 5,
    kAddSpareTooSmall = 6,
    kAddSpareTooMany = 8,
    kAddSpareNoType = 9,
    kAddSpareTypeUnknown = 10,
    kAddSpareOnlyRAID0 = 11,
    kAddSpareAutoReplaceBesideRAID0 = 12,
    kAddSpareOtherType = 13,
    kAddSpareArrayBusy = 14,
    kAddSpareInUse = 15,
    kAddSpareAlreadyASpare = 16,
    kAddSpareNoAutoReplace = 17,
    kAddSpareNotADataArray = 18,
    kAddSpareBootConnector = 19,
    kAddSparePredictiveFailure = 20,
    kAddSpareUnusable = 21,
    kAddSpareActivation = 22,
    kAddSpareSEDTypeDiffers = 23,
    kAddSpareSEDUnusable = 24,
    kAddSpareSharedEncryption = 25,
    kAddSpareSEDBusy = 26,
    kAddSpareSEDKeysPending = 27,
    kAddSpareRebootPending = 28,
};

// What the spare addition's rows look at; the check reads each group's facts,
// in the order it always has, before that group's rows.
struct AddSpareAsk {
    PCDA cda;
    uint16_t array;
    uint32_t spare_type;
    uint16_t pd;
    // Filled after the area rows have passed. A row that needs it cannot move up into that table,
    // where it would still be 0.
    uint64_t sed = 0;
    // Filled just before kAddSpareTypeRules; `present` is the type of the spares the array already
    // has, 0 when it has none.
    uint32_t status = 0, present = 0;
    // Filled just before kAddSpareDriveRules; `t` is the type that will really be given, while
    // `spare_type` stays as the caller asked.
    uint32_t t = 0, usage = 0, drive_status = 0;
};
// These rows need nothing but the area, so they run before any status is read through it.
const kv::Rule<AddSpareAsk> kAddSpareAreaRules[] = {
    {.holds = [](const AddSpareAsk& q) { return !kv::cda_ok(q.cda); }, .code = kAddSpareNoArray},
    {.holds = [](const AddSpareAsk& q) { return firmware_activation_running(q.cda); }, .code = kAddSpareActivation},
    {.holds = [](const AddSpareAsk& q) { return sed_busy(q.cda); }, .code = kAddSpareSEDBusy},
};
const kv::Rule<AddSpareAsk> kAddSpareStateRules[] = {
    {.holds =
         [](const AddSpareAsk& q) {
             // Pending keys matter only for an array that is itself secured; other arrays go on to
             // the next row.
             return __OV_ArrayHasSEDEncryptedLogicalDrive(q.cda, q.array) &&
                    (q.sed & (kv::msed::kWaitingOnKeyCreation | kv::msed::kWaitingOnAdapterPassword));
         },
     .code = kAddSpareSEDKeysPending},
    {.holds =
         [](const AddSpareAsk& q) {
             // The identify data are loaded before the array number is compared, and a failed load
             // gives the same answer as a number out of range.
             return !OV_RequestIdentifyControllerBuffer(q.cda) ||
                    q.array >= OV_GetControllerArrayCount(q.cda, kv::kEveryArrayType);
         },
     .code = kAddSpareNoArray},
};
// These rows judge the array and the requested type before anything is read about the drive. A
// type of 0 passes where the array already has spares, because the new one then takes their type;
// a named type must match theirs.
const kv::Rule<AddSpareAsk> kAddSpareTypeRules[] = {
    {.holds =
         [](const AddSpareAsk& q) {
             // An array passes when nothing is going on or when a spare has failed or is too
             // small, since in those cases an added spare is just what it may need.
             return q.status != kArrayNothing && !(q.status & (kArraySpareFailed | kArraySpareTooSmall));
         },
     .code = kAddSpareArrayBusy},
    {.holds = [](const AddSpareAsk& q) { return OV_GetArrayType(q.cda, q.array) != OV_ARRAY_TYPE_DATA; },
     .code = kAddSpareNotADataArray},
    {.holds =
         [](const AddSpareAsk& q) {
             // Tested with >= because one more is about to come: with room for 8 and 8 present,
             // the ninth is refused.
             return array_spare_count(q.cda, q.array) >= OV_ControllerSupportsMaxSpareDriveCount(q.cda);
         },
     .code = kAddSpareTooMany},
    {.holds = [](const AddSpareAsk& q) { return q.spare_type > OV_SPARE_DEDICATED; }, .code = kAddSpareTypeUnknown},
    {.holds = [](const AddSpareAsk& q) { return q.present == 0 && q.spare_type == 0; }, .code = kAddSpareNoType},
    {.holds =
         [](const AddSpareAsk& q) {
             return q.spare_type == OV_SPARE_AUTO_REPLACE && !OV_ControllerSupportsAutoReplaceSpares(q.cda);
         },
     .code = kAddSpareNoAutoReplace},
    {.holds = [](const AddSpareAsk& q) { return q.spare_type != 0 && q.present != 0 && q.spare_type != q.present; },
     .code = kAddSpareOtherType},
};
const kv::Rule<AddSpareAsk> kAddSpareDriveRules[] = {
    {.holds = [](const AddSpareAsk& q) { return q.t == OV_SPARE_AUTO_REPLACE && q.usage != kUsageAvailable; },
     .code = kAddSpareNotAvailable},
    {.holds =
         [](const AddSpareAsk& q) {
             // A dedicated spare may serve several arrays, so a drive that is already one is let
             // through here. Whether it already serves this very array is asked later, through
             // is_spare_of.
             return q.t == OV_SPARE_DEDICATED && q.usage != kUsageAvailable && q.usage != kUsageDedicatedSpare &&
                    q.usage != kUsageActiveSpare;
         },
     .code = kAddSpareInUse},
    {.holds = [](const AddSpareAsk& q) { return (q.drive_status & kPDStatusUnusable) != 0; },
     .code = kAddSpareUnusable},
};

// Answers of the spare-type change, which allows with 0.
enum SpareTypeCode : uint32_t {
    kSpareTypeAllowed = 0,
    kSpareTypeNoSpares = 1,  // also an area that is not ready
    kSpareTypeSame = 2,
    kSpareTypeUnknown = 3,
    kSpareTypeNoAutoReplace = 4,
    kSpareTypeShared = 5,  // a spare of another array too
    kSpareTypeRAID0 = 6,
    kSpareTypeActivation = 7,
    kSpareTypeArrayBusy = 8,
};
struct SpareTypeAsk {
    PCDA cda;
    uint16_t array;
    uint32_t spare_type;
    // Read between the two tables, once the area is known to be usable.
    uint32_t present = 0;
};
const kv::Rule<SpareTypeAsk> kSpareTypeAreaRules[] = {
    {.holds = [](const SpareTypeAsk& q) { return !kv::cda_ok(q.cda); }, .code = kSpareTypeNoSpares},
    {.holds = [](const SpareTypeAsk& q) { return firmware_activation_running(q.cda); }, .code = kSpareTypeActivation},
};
// The no-spares row comes before the comparison of types, so that a request of 0 on an array
// without spares is answered with kSpareTypeNoSpares and not with kSpareTypeSame.
const kv::Rule<SpareTypeAsk> kSpareTypeRules[] = {
    {.holds = [](const SpareTypeAsk& q) { return q.present == 0; }, .code = kSpareTypeNoSpares},
    {.holds = [](const SpareTypeAsk& q) { return q.spare_type == q.present; }, .code = kSpareTypeSame},
    {.holds =
         [](const SpareTypeAsk& q) {
             // Once this row has passed, only two types remain. OV_CanChangeArraySpareType depends
             // on it: what is not dedicated is handled there as auto-replace.
             return q.spare_type != OV_SPARE_AUTO_REPLACE && q.spare_type != OV_SPARE_DEDICATED;
         },
     .code = kSpareTypeUnknown},
};

}  // namespace

extern "C" {

// ---- Spares

KV_API uint32_t OV_CanRemoveArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd) {
    // No fact is read ahead of the table; each row fetches its own, so the area is not used before
    // the first row has tested it.
    return kv::first_code(kRemoveSpareRules, SpareAsk{.cda = cda, .array = array, .pd = pd}, kSpareAllowed);
}

KV_API uint32_t OV_RemoveArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd) {
    if (OV_CanRemoveArraySpareDrive(cda, array, pd) != kSpareAllowed || !arrays_whole(cda)) return kSpareActRefused;
    const kv::Site site = KV_SITE;
    const ArrayDrives lds = logical_drives_of(cda, array);
    Outcome o;
    if (!write_each(cda, lds, site, "Failed to get ld config buffer", o, [&](uint32_t i, ConfigBuffer& c) {
            const uint16_t ld = lds.ld[i];
            // Returning here leaves the buffer unwritten and counts the drive as failed in the
            // outcome.
            if (!edit_spare_map(cda, *c, ld, pd, false, site)) return false;
            // release() empties the wrapper as the buffer is handed to the write, so `c` must not
            // be used after this line.
            return OV_SetConfiguration(cda, ld, c.release()) != 0;
        }))
        return kSpareActRefused;
    // Also done after a partial success, because the records in the area no longer match the
    // drives that were written. When nothing was written they are left alone.
    if (o.any_written) OV_ReInitializeCDA(cda);
    return spare_result(o);
}

// Works in stages, each reading its facts and then running the rows that need them, so that a
// refusal found early costs no further requests. The tests after the tables need walks over drives
// or arrays and follow in the same manner.
KV_API uint32_t OV_CanAddArraySpareDrive(PCDA cda, uint16_t array, uint32_t spare_type, uint16_t pd) {
    AddSpareAsk ask{.cda = cda, .array = array, .spare_type = spare_type, .pd = pd};
    if (const uint32_t refused = kv::first_code(kAddSpareAreaRules, ask, kSpareAllowed); refused != kSpareAllowed)
        return refused;
    ask.sed = OV_GetControllerSEDEncryptionStatus(cda);
    if (const uint32_t refused = kv::first_code(kAddSpareStateRules, ask, kSpareAllowed); refused != kSpareAllowed)
        return refused;
    ask.status = OV_GetArrayStatusInfo(cda, array);
    ask.present = OV_GetArraySpareType(cda, array);
    if (const uint32_t refused = kv::first_code(kAddSpareTypeRules, ask, kSpareAllowed); refused != kSpareAllowed)
        return refused;

    ask.t = wanted_spare_type(cda, array, spare_type);
    ask.usage = OV_GetPhysicalDriveUsageInfo(cda, pd);
    ask.drive_status = OV_GetPhysicalDriveStatusInfo(cda, pd);
    if (const uint32_t refused = kv::first_code(kAddSpareDriveRules, ask, kSpareAllowed); refused != kSpareAllowed)
        return refused;
    const uint32_t t = ask.t;

    const ArrayDrives lds = logical_drives_of(cda, array);
    // Outside predictive mode RAID 0 drives carry no spares. An array of RAID 0 alone is refused;
    // one that mixes RAID 0 with another level still takes a dedicated spare, which
    // OV_AddArraySpareDrive gives to the other drives only, but no auto-replace spare.
    if (OV_GetControllerSAM(cda) != kv::kSAMPredictive) {
        if (every_ld_raid0(cda, lds)) return kAddSpareOnlyRAID0;
        if (t == OV_SPARE_AUTO_REPLACE && any_ld_raid0(cda, lds)) return kAddSpareAutoReplaceBesideRAID0;
    } else if (ask.drive_status & kPDStatusPredictiveFailure) {
        return kAddSparePredictiveFailure;
    }

    uint64_t smallest_size = 0;
    // The array's smallest drive is the measure for the new spare in the tests of compatibility
    // and size below.
    const uint16_t r = __OV_FindSmallestArrayDrive(cda, array, &smallest_size, OV_EnumerateArrayPhysicalDrives);
    KV_ASSERT_TEXT(r != kv::kWalkEnd, "smallest_array_pd_number != 0xFFFF", "Array with no drives?");
    if (r != kv::kWalkEnd) {
        // compat_refusal turns the comparison into this check's own codes and gives 0 when there
        // is nothing to refuse, which is why the result can serve as the condition.
        if (const uint32_t c = kv::compat_refusal(__OV_IsDriveCompatibleWithArray(cda, r, pd), kAddSpareBlockSize,
                                                  kAddSpareDriveType, kAddSpareBootConnector))
            return c;
        // Equal size is enough: against a smallest drive of 1000 usable blocks, a spare of 1000
        // passes and one of 999 is refused.
        if (usable_blocks(cda, pd) < usable_blocks(cda, r)) return kAddSpareTooSmall;
        // Compares the drive with the encryption type common to the array's drives, using the
        // controller status read earlier into `ask.sed`.
        const uint32_t sed_type =
            __OV_CheckPhysicalDriveSEDType(cda, _OV_GetArrayCommonSEDType(cda, array), ask.sed, pd);
        if (sed_type == kv::kSEDCheckTypeDiffers) return kAddSpareSEDTypeDiffers;
        if (sed_type == kv::kSEDCheckUnusable) return kAddSpareSEDUnusable;
    }
    if (is_spare_of(cda, array, pd)) return kAddSpareAlreadyASpare;
    if (t == OV_SPARE_DEDICATED) {
        // Arrays that share a dedicated spare must agree on whether they are secured. If this
        // array is secured and the drive already serves an array that is not, the addition is
        // refused; the same holds the other way round.
        const uint32_t encrypted = __OV_ArrayHasSEDEncryptedLogicalDrive(cda, array);
        for (uint16_t other = OV_EnumerateAllArrays(cda, kv::kWalkEnd); other != kv::kWalkEnd;
             other = OV_EnumerateAllArrays(cda, other)) {
            if (other == array || OV_GetArraySpareType(cda, other) != OV_SPARE_DEDICATED) continue;
            if (is_spare_of(cda, other, pd) && __OV_ArrayHasSEDEncryptedLogicalDrive(cda, other) != encrypted)
                return kAddSpareSharedEncryption;
        }
    }
    // Asked last, so callers hear of a pending reboot only when nothing else stands against the
    // addition.
    if (reboot_pending(cda)) return kAddSpareRebootPending;
    return kSpareAllowed;
}

KV_API uint32_t OV_AddArraySpareDrive(PCDA cda, uint16_t array, uint32_t spare_type, uint16_t pd) {
    if (OV_CanAddArraySpareDrive(cda, array, spare_type, pd) != kSpareAllowed || !arrays_whole(cda))
        return kSpareActRefused;
    // Resolved before any write, because from the first write on the array's own spare type may be
    // a different one.
    const uint32_t t = wanted_spare_type(cda, array, spare_type);
    // Without the mode that lets RAID 0 carry spares, its drives keep none.
    const bool skip_raid0 = OV_GetControllerSAM(cda) != kv::kSAMPredictive;
    const kv::Site site = KV_SITE;
    ArrayDrives lds = logical_drives_of(cda, array);
    if (skip_raid0) {
        uint32_t kept = 0;
        // Moves the kept drives to the front of the same list. `kept` never passes `i`, so no
        // entry is overwritten before it has been looked at: drives 0, 1, 2 with 1 as RAID 0
        // become 0, 2 with a count of 2.
        for (uint32_t i = 0; i < lds.count; ++i)
            if (raid_code(cda, lds.ld[i]) != OV_RAID_0) lds.ld[kept++] = lds.ld[i];
        lds.count = kept;
    }
    Outcome o;
    if (!write_each(cda, lds, site, "Failed to get set config buffer to add spare", o,
                    [&](uint32_t i, ConfigBuffer& c) {
                        const uint16_t ld = lds.ld[i];
                        if (!edit_spare_map(cda, *c, ld, pd, true, site)) return false;
                        // Changes only the auto-replace bit and keeps the rest of the flags: for a
                        // dedicated spare 0x05 becomes 0x04, for an auto-replace one 0x04 becomes
                        // 0x05.
                        c->bMoreUnitFlags =
                            static_cast<uint8_t>(t == OV_SPARE_AUTO_REPLACE ? (c->bMoreUnitFlags | kAutoReplaceFlag)
                                                                            : (c->bMoreUnitFlags & ~kAutoReplaceFlag));
                        return OV_SetConfiguration(cda, ld, c.release()) != 0;
                    }))
        return kSpareActRefused;
    if (o.any_written) {
        // Runs once for the new spare, after at least one logical drive has taken it and before
        // the area is set up again.
        _OV_ClearBootVolume(cda, 1, pd);
        OV_ReInitializeCDA(cda);
    }
    return spare_result(o);
}

KV_API uint32_t OV_CanChangeArraySpareType(PCDA cda, uint16_t array, uint32_t spare_type) {
    SpareTypeAsk ask{.cda = cda, .array = array, .spare_type = spare_type};
    if (const uint32_t refused = kv::first_code(kSpareTypeAreaRules, ask, kSpareTypeAllowed);
        refused != kSpareTypeAllowed)
        return refused;
    ask.present = OV_GetArraySpareType(cda, array);
    if (const uint32_t refused = kv::first_code(kSpareTypeRules, ask, kSpareTypeAllowed); refused != kSpareTypeAllowed)
        return refused;
    // Read here but, for a change to auto-replace, judged last. Lasting reasons such as shared
    // spares or RAID 0 are then reported ahead of a busy state that may pass.
    const uint32_t status = OV_GetArrayStatusInfo(cda, array);
    if (spare_type == OV_SPARE_DEDICATED) return status != kArrayNothing ? kSpareTypeArrayBusy : kSpareTypeAllowed;
    if (!OV_ControllerSupportsAutoReplaceSpares(cda)) return kSpareTypeNoAutoReplace;
    // An auto-replace spare belongs to one array only, so each spare of this array is looked up in
    // the spare bitmaps of all the others. Without a record this test is passed over.
    if (const ArrayRecord* mine = array_record(cda, array)) {
        for (uint16_t s = OV_EnumerateArraySpareDrives(cda, array, kv::kWalkEnd); s != kv::kWalkEnd;
             s = OV_EnumerateArraySpareDrives(cda, array, s)) {
            // Keeps the lookup inside the bitmap: a spare whose byte lies beyond it is asserted
            // and skipped.
            if (s / 8 >= sizeof mine->spare_drive_bitmap) {
                KV_ASSERT_LINE(__func__, __LINE__, "pd_number / 8 < sizeof(((ArrayRecord*)0)->spare_drive_bitmap)",
                               "Array spare drive bitmap too small for pd %u", s);
                continue;
            }
            const uint32_t arrays = cda->array_summary_counters[kv::kCounterArrays];
            // Bounded twice, by the number of arrays reported and by the size of the record list.
            for (uint32_t other = 0; other < arrays && other < kMaxArraysSupported; ++other)
                if (other != array && kv::drive_bit(cda->array_record_list[other].spare_drive_bitmap, s))
                    return kSpareTypeShared;
        }
    }
    if (OV_GetControllerSAM(cda) != kv::kSAMPredictive && any_ld_raid0(cda, logical_drives_of(cda, array)))
        return kSpareTypeRAID0;
    if (status != kArrayNothing) return kSpareTypeArrayBusy;
    return kSpareTypeAllowed;
}

KV_API uint32_t OV_ChangeArraySpareType(PCDA cda, uint16_t array, uint32_t spare_type) {
    if (OV_CanChangeArraySpareType(cda, array, spare_type) != kSpareTypeAllowed || !arrays_whole(cda))
        return kSpareActRefused;
    // Listed before the writes, because the records of exactly these drives have to be marked for
    // a new read afterwards.
    uint16_t spares[kMaxPhysicalDrivesSupported];
    uint32_t spare_count = 0;
    for (uint16_t s = OV_EnumerateArraySpareDrives(cda, array, kv::kWalkEnd);
         s != kv::kWalkEnd && spare_count < kMaxPhysicalDrivesSupported;
         s = OV_EnumerateArraySpareDrives(cda, array, s))
        spares[spare_count++] = s;
    const ArrayDrives lds = logical_drives_of(cda, array);
    Outcome o;
    // The null text means that an unreadable configuration refuses the act without an assertion,
    // unlike in the other acts that use write_each.
    if (!write_each(cda, lds, KV_SITE, nullptr, o, [&](uint32_t i, ConfigBuffer& c) {
            const uint16_t ld = lds.ld[i];
            // Clears the bit first and then sets it if asked, so the result does not depend on its
            // earlier value.
            c->bMoreUnitFlags = static_cast<uint8_t>((c->bMoreUnitFlags & ~kAutoReplaceFlag) |
                                                     (spare_type == OV_SPARE_AUTO_REPLACE ? kAutoReplaceFlag : 0));
            const bool written = OV_SetConfiguration(cda, ld, c.release()) != 0;
            // The cached configuration of this logical drive is dropped whether or not the write
            // succeeded, since after a failed write its state is not known either.
            cda->ld_record_list[ld].flags &= ~kLDRecordSenseConfigurationValid;
            return written;
        }))
        return kSpareActRefused;
    // The change shows in the drives' records and the array configuration,
    // which are read again on their next use.
    if (o.any_written || o.failed) {
        kv::cda_clear_valid(cda, kCDAWordRecords, kValidArrayConfiguration);
        for (uint32_t i = 0; i < spare_count; ++i)
            cda->pd_record_list[spares[i]].flags &=
                static_cast<uint16_t>(~(kPDRecordIdentifyValid | kPDRecordUsageAssigned));
    }
    return spare_result(o);
}

}  // extern "C"

namespace {

// Refusals of the heal with one drive.
enum HealDriveCode : uint32_t {
    // OV_CanHealArray returns the codes below unchanged as its own answer, so their numbers must
    // stay clear of those in HealCode. Only the allowing value 1 is common to both.
    kHealAllowed = 1,
    kHealDriveNotAvailable = 7,
    kHealDriveUnusable = 8,
    kHealDriveTooSmall = 9,
    kHealDriveBlockSize = 10,
    kHealDriveType = 11,
    kHealDriveOutOfRange = 12,  // also an area whose arrays or identify data do not load
    kHealDriveBootConnector = 20,
    kHealDriveNoLogicalDrive = 26,
    kHealDriveSEDBusy = 27,
    kHealDriveSEDType = 28,
    kHealDriveRebootPending = 32,
};

// What the rows of the heal with one drive look at: `end` the end of the
// array's last logical drive and `r` the drive that stands for the array.
struct HealDriveAsk {
    PCDA cda;
    uint16_t array;
    uint16_t pd;
    uint64_t end = 0;
    uint16_t r = kv::kWalkEnd;
    // Valid only after the row that loads the identify data has passed; the range rows below it
    // rely on that order.
    const IDENTIFY_CONTROLLER& id() const { return cda->identify_controller_buffer; }
};
const kv::Rule<HealDriveAsk> kHealDriveArgumentRules[] = {
    {.holds = [](const HealDriveAsk& q) { return !kv::cda_ok(q.cda); }, .code = kHealDriveOutOfRange},
    {.holds =
         [](const HealDriveAsk& q) {
             return !OV_RequestArrayConfigurationInformation(q.cda) || !OV_RequestIdentifyControllerBuffer(q.cda);
         },
     .code = kHealDriveOutOfRange},
    {.holds =
         [](const HealDriveAsk& q) {
             // The number has to fit both the fixed tables of the area and what the controller
             // reports, since it is used as an index as well as sent in requests.
             return q.array >= kMaxArraysSupported || q.array >= q.id().wMaximumLogicalDevicesSupported;
         },
     .code = kHealDriveOutOfRange},
    {.holds =
         [](const HealDriveAsk& q) {
             return q.pd >= kMaxPhysicalDrivesSupported || q.pd >= q.id().wMaximumPhysicalDevicesSupported;
         },
     .code = kHealDriveOutOfRange},
};
// Used in a row that gives its own code, where 0 means that the row does not refuse. An array
// without a drive to compare with therefore passes.
uint32_t heal_compat_code(const HealDriveAsk& q) {
    if (q.r == kv::kWalkEnd) return 0;
    return kv::compat_refusal(__OV_IsDriveCompatibleWithArray(q.cda, q.r, q.pd), kHealDriveBlockSize, kHealDriveType,
                              kHealDriveBootConnector);
}
const kv::Rule<HealDriveAsk> kHealDriveRules[] = {
    {.holds = [](const HealDriveAsk& q) { return sed_busy(q.cda); }, .code = kHealDriveSEDBusy},
    {.holds = [](const HealDriveAsk& q) { return OV_GetPhysicalDriveUsageInfo(q.cda, q.pd) != kUsageAvailable; },
     .code = kHealDriveNotAvailable},
    {.holds =
         [](const HealDriveAsk& q) { return (OV_GetPhysicalDriveStatusInfo(q.cda, q.pd) & kPDStatusUnusable) != 0; },
     .code = kHealDriveUnusable},
    {.holds = [](const HealDriveAsk& q) { return usable_blocks(q.cda, q.pd) < q.end; }, .code = kHealDriveTooSmall},
    {.gives = heal_compat_code},
    {.holds =
         [](const HealDriveAsk& q) {
             // Compared only when the feature is enabled and there is a drive to stand for the
             // array; otherwise the row does not hold.
             const uint64_t sed = OV_GetControllerSEDEncryptionStatus(q.cda);
             if (!(sed & kv::msed::kEnabled) || q.r == kv::kWalkEnd) return false;
             // The type is taken from the one drive that stands for the array, while the spare
             // addition asks for the type common to all its drives.
             const uint8_t type =
                 _OV_GetPhysicalDriveArraySEDType(static_cast<uint32_t>(OV_GetPhysicalDriveEncryptionInfo(q.cda, q.r)));
             // Any misfit gives the same code here; the spare addition tells a different type from
             // an unusable drive.
             return __OV_CheckPhysicalDriveSEDType(q.cda, type, sed, q.pd) != kv::kSEDCheckFits;
         },
     .code = kHealDriveSEDType},
    {.holds = [](const HealDriveAsk& q) { return reboot_pending(q.cda); }, .code = kHealDriveRebootPending},
};

}  // namespace

extern "C" {

// ---- Heal

KV_API uint32_t OV_CanHealArrayWithPhysicalDrive(PCDA cda, uint16_t array, uint16_t pd) {
    HealDriveAsk ask{.cda = cda, .array = array, .pd = pd};
    if (const uint32_t refused = kv::first_code(kHealDriveArgumentRules, ask, kHealAllowed); refused != kHealAllowed)
        return refused;
    // Walks backwards by offset, so the first answer is the logical drive that lies furthest out
    // on the drives.
    const uint16_t last = OV_rEnumerateArrayLogicalDrivesByOffset(cda, array, kv::kWalkEnd);
    if (last == kv::kWalkEnd) return kHealDriveNoLogicalDrive;
    const LogicalDriveRecord& l = cda->ld_record_list[last];
    // The replacement must reach as far as the last logical drive does, not match the old drive's
    // full size. With a data offset of 1000 and 5000 blocks per drive the end is 6000: a drive of
    // 6000 usable blocks passes, one of 5999 is too small.
    ask.end = l.data_offset + l.blocks_per_drive;
    // The first working drive of the array stands for it, else its first drive.
    ask.r = OV_EnumerateArrayPhysicalDrives(cda, array, kv::kWalkEnd);
    // The walk starts again from the first drive, so `ask.r` keeps that drive when no working one
    // is found, and kWalkEnd when the array has no drives.
    for (uint16_t d = ask.r; d != kv::kWalkEnd; d = OV_EnumerateArrayPhysicalDrives(cda, array, d)) {
        if (drive_severity(cda, d) < kFailed) {
            ask.r = d;
            break;
        }
    }
    return kv::first_code(kHealDriveRules, ask, kHealAllowed);
}

}  // extern "C"

namespace {

// Drives the heal must replace: failed data drives and missing ones.
uint32_t drives_to_replace(PCDA cda, const ArrayRecord& a) {
    // Gives 0 when the identify data do not load, which OV_CanHealArray then answers with
    // kHealNothingToReplace.
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    // Missing drives are counted apart from the bitmaps, and failed spares are left out because a
    // drive must be in both bitmaps: 1 missing drive, 2 failed data drives and 1 failed spare make
    // 3.
    uint32_t n = a.missing_drive_count;
    const uint32_t limit = kv::drive_limit(cda);
    for (uint32_t d = 0; d < limit; ++d)
        if (kv::drive_bit(a.data_drive_bitmap, d) && kv::drive_bit(a.failed_drive_bitmap, d)) ++n;
    return n;
}

// Works on a copy because the list belongs to the caller and OV_uniq rearranges what it is given.
bool has_duplicates(const uint16_t* drives, uint32_t count, kv::Site site) {
    if (count < 2) return false;
    // No list of drives is longer than one command's worth of numbers.
    constexpr uint32_t kMaxListed = kMaxBMICTransferLength;
    kv::OvPtr<uint16_t> copy(count <= kMaxListed ? static_cast<uint16_t*>(KV_MALLOC(sizeof(uint16_t) * count))
                                                 : nullptr);
    KV_ASSERT_SITE(site, copy, "uniq_pd_list != ((void *)0)", "Failed to allocate temp/uniq list of pds");
    if (!copy) return false;
    std::memcpy(copy.get(), drives, sizeof(uint16_t) * count);
    uint32_t unique = count;
    // Leaves the number of different entries in `unique`: for drives 4, 7, 4 it becomes 2 against
    // a count of 3, which means a duplicate.
    OV_uniq(copy.get(), &unique, sizeof(uint16_t), __OV_CompareUInt16);
    return unique != count;
}

// Offsets and sizes of the array's logical drives in ascending data offset.
struct ByOffset {
    // The three arrays run in step: the same index gives the number, offset and size of one
    // logical drive.
    uint16_t ld[kMaxLogicalDrivesSupported];
    uint64_t offset[kMaxLogicalDrivesSupported];
    uint64_t blocks[kMaxLogicalDrivesSupported];
    uint32_t count = 0;
};
// Copies the figures out of the records, so that OV_CloseArrayGaps goes on comparing with the
// offsets from before its own writes.
ByOffset by_offset(PCDA cda, uint16_t array) {
    ByOffset o;
    for (uint16_t ld = OV_EnumerateArrayLogicalDrivesByOffset(cda, array, kv::kWalkEnd);
         ld != kv::kWalkEnd && o.count < kMaxLogicalDrivesSupported;
         ld = OV_EnumerateArrayLogicalDrivesByOffset(cda, array, ld)) {
        o.ld[o.count] = ld;
        o.offset[o.count] = cda->ld_record_list[ld].data_offset;
        o.blocks[o.count] = cda->ld_record_list[ld].blocks_per_drive;
        ++o.count;
    }
    return o;
}

// Refusals of the gap closing.
enum GapCode : uint32_t {
    // The check compares the answer of kv::transform_code with this value as well, so it has to
    // stay equal to what that function gives for an allowed drive. The same goes for
    // kHealArrayAllowed.
    kGapAllowed = 1,
    kGapNoArray = 2,  // also an area that is not ready
    kGapNone = 3,
    kGapNotADataArray = 4,
    kGapArrayChanging = 5,
    kGapArrayBusy = 6,  // also a drive that cannot move for another reason
    kGapControllerNotReady = 7,
    kGapCacheUnusable = 8,
    kGapMoveRefused = 9,  // too little transformation memory or too large a full stripe
    kGapNoMoveSupport = 10,
    kGapLUCacheOn = 11,
    kGapBackupPower = 12,
    kGapActivation = 13,
    kGapSEDBusy = 14,
};
// Translates the shared reasons why a logical drive cannot be transformed into this check's codes.
// Memory and full stripe end in the same answer here, but in two different ones for the heal.
constexpr kv::TransformCodes kGapTransformCodes{
    .memory = kGapMoveRefused, .backup_power = kGapBackupPower, .full_stripe = kGapMoveRefused, .other = kGapArrayBusy};

struct GapAsk {
    PCDA cda;
    uint16_t array;
    // Filled after the area rows; the first row of kGapRules tests it, and later ones read through
    // it.
    const ArrayRecord* a = nullptr;
};
// A status other than a gap alone refuses: a change under way, no gap, or another condition.
uint32_t gap_status_code(const GapAsk& q) {
    const uint32_t status = OV_GetArrayStatusInfo(q.cda, q.array);
    // Compared as a whole and not as a bit: a gap together with a rebuild is answered as a change
    // under way, and a gap with some other condition as busy. The 0 lets the check go on to the
    // next row.
    if (status == kArrayFreeSpaceFragment) return 0;
    if (status & kArrayChanging) return kGapArrayChanging;
    return status == kArrayNothing ? kGapNone : kGapArrayBusy;
}
const kv::Rule<GapAsk> kGapAreaRules[] = {
    {.holds = [](const GapAsk& q) { return !kv::cda_ok(q.cda); }, .code = kGapNoArray},
    {.holds = [](const GapAsk& q) { return firmware_activation_running(q.cda); }, .code = kGapActivation},
};
// The record row has to stay first, since the array-type row reads the record's flags without a
// test of its own.
const kv::Rule<GapAsk> kGapRules[] = {
    {.holds = [](const GapAsk& q) { return !q.a; }, .code = kGapNoArray},
    {.holds = [](const GapAsk& q) { return sed_busy(q.cda); }, .code = kGapSEDBusy},
    {.holds =
         [](const GapAsk& q) {
             return !(OV_ControllerSupportsTransformations(q.cda) & kControllerSupportsLogicalDriveMove);
         },
     .code = kGapNoMoveSupport},
    {.holds = [](const GapAsk& q) { return lu_cache_on(q.cda); }, .code = kGapLUCacheOn},
    {.holds = [](const GapAsk& q) { return (q.a->flags & kv::kArrayTypeMask) != kv::kArrayRecordData; },
     .code = kGapNotADataArray},
    {.gives = gap_status_code},
    {.holds = [](const GapAsk& q) { return !kv::controller_ok(q.cda); }, .code = kGapControllerNotReady},
    {.holds = [](const GapAsk& q) { return kv::cache_unusable(q.cda); }, .code = kGapCacheUnusable},
};

// Refusals of the heal; a listed drive's refusal is the heal's own answer.
enum HealCode : uint32_t {
    kHealArrayAllowed = 1,
    kHealNothingToReplace = 2,
    kHealTransformationMemory = 3,
    kHealNoSupport = 4,
    kHealArrayChanging = 5,
    kHealNotAMirror = 6,
    kHealTooFewDrives = 13,
    kHealTooManyDrives = 14,
    kHealNoArray = 15,  // also an area that is not ready
    kHealControllerNotReady = 16,
    kHealCacheUnusable = 17,
    kHealDuplicate = 18,
    kHealLUCacheOn = 19,
    kHealNotTransformable = 21,
    kHealBackupPower = 22,
    // Not a plain refusal: OV_HealArrayWithLoginSafe takes it as the sign to verify the login and
    // then carry on.
    kHealRekeyNeeded = 23,  // the heal act asks for a login to go on
    kHealActivation = 24,
    kHealBackupArray = 25,
    kHealSEDKeysPending = 29,
    kHealForeignSED = 30,
    kHealSEDMasterKey = 31,
};
constexpr kv::TransformCodes kHealTransformCodes{.memory = kHealTransformationMemory,
                                                 .backup_power = kHealBackupPower,
                                                 .full_stripe = kHealNotTransformable,
                                                 .other = kHealNotTransformable};

// What the heal's rows look at; the check reads each group's facts, in the
// order it always has, before that group's rows.
struct HealAsk {
    PCDA cda;
    uint16_t array;
    const uint16_t* drives;
    // Already 0 when the caller gave no list, so the rows need not test `drives` for null.
    uint32_t count;
    // Carried along so that an assertion made while looking for duplicates names OV_CanHealArray
    // as its place.
    kv::Site site;
    uint32_t n = 0;  // drives to replace
    uint32_t status = 0, type = 0;
};
const kv::Rule<HealAsk> kHealAreaRules[] = {
    {.holds = [](const HealAsk& q) { return !kv::cda_ok(q.cda); }, .code = kHealNoArray},
    {.holds = [](const HealAsk& q) { return firmware_activation_running(q.cda); }, .code = kHealActivation},
};
const kv::Rule<HealAsk> kHealControllerRules[] = {
    {.holds = [](const HealAsk& q) { return !OV_ControllerSupportsHealArray(q.cda); }, .code = kHealNoSupport},
    {.holds = [](const HealAsk& q) { return lu_cache_on(q.cda); }, .code = kHealLUCacheOn},
};
// Duplicates are looked for before the counts, because 5, 5 would pass as a list of two. The row
// for nothing to replace comes before the one for too many, so a whole array is reported as whole
// whatever the length of the list.
const kv::Rule<HealAsk> kHealListRules[] = {
    {.holds = [](const HealAsk& q) { return (q.status & kArrayChanging) != 0; }, .code = kHealArrayChanging},
    {.holds = [](const HealAsk& q) { return !kv::controller_ok(q.cda); }, .code = kHealControllerNotReady},
    {.holds =
         [](const HealAsk& q) {
             // The cache matters only on controllers that cannot transform without its backup
             // power; the others pass this row even with an unusable cache.
             return !(OV_ControllerSupportsTransformations(q.cda) & kv::kTransformsWithoutBackupPower) &&
                    kv::cache_unusable(q.cda);
         },
     .code = kHealCacheUnusable},
    {.holds = [](const HealAsk& q) { return has_duplicates(q.drives, q.count, q.site); }, .code = kHealDuplicate},
    {.holds = [](const HealAsk& q) { return q.n == 0; }, .code = kHealNothingToReplace},
    {.holds = [](const HealAsk& q) { return q.count < q.n; }, .code = kHealTooFewDrives},
    {.holds = [](const HealAsk& q) { return q.count > q.n; }, .code = kHealTooManyDrives},
};
const kv::Rule<HealAsk> kHealArrayRules[] = {
    {.holds =
         [](const HealAsk& q) {
             return q.type == OV_ARRAY_TYPE_SPLIT_MIRROR_BACKUP || q.type == OV_ARRAY_TYPE_ORPHAN_BACKUP;
         },
     .code = kHealBackupArray},
    {.holds = [](const HealAsk& q) { return (q.status & kArrayForeignSED) != 0; }, .code = kHealForeignSED},
};

}  // namespace

extern "C" {

KV_API uint32_t OV_CanHealArray(PCDA cda, uint16_t array, uint16_t* drives, uint32_t count) {
    // A null list is treated as an empty one, which ends in kHealTooFewDrives if anything needs
    // replacing.
    HealAsk ask{.cda = cda, .array = array, .drives = drives, .count = drives ? count : 0, .site = KV_SITE};
    if (const uint32_t refused = kv::first_code(kHealAreaRules, ask, kHealArrayAllowed); refused != kHealArrayAllowed)
        return refused;
    const ArrayRecord* a = array_record(cda, array);
    if (!a) return kHealNoArray;
    count = ask.count;
    ask.n = drives_to_replace(cda, *a);
    if (const uint32_t refused = kv::first_code(kHealControllerRules, ask, kHealArrayAllowed);
        refused != kHealArrayAllowed)
        return refused;
    ask.status = OV_GetArrayStatusInfo(cda, array);
    if (const uint32_t refused = kv::first_code(kHealListRules, ask, kHealArrayAllowed); refused != kHealArrayAllowed)
        return refused;
    ask.type = OV_GetArrayType(cda, array);
    if (const uint32_t refused = kv::first_code(kHealArrayRules, ask, kHealArrayAllowed); refused != kHealArrayAllowed)
        return refused;
    const uint32_t type = ask.type;
    const ArrayDrives lds = logical_drives_of(cda, array);
    for (uint32_t i = 0; i < lds.count; ++i) {
        const uint16_t ld = lds.ld[i];
        // In a split-mirror primary every logical drive must be a two-way mirror, the failed ones
        // included, so this comes before failed drives are skipped.
        if (type == OV_ARRAY_TYPE_SPLIT_MIRROR_PRIMARY && !two_way_mirror(raid_code(cda, ld))) return kHealNotAMirror;
        // A failed logical drive gets a fresh configuration in heal_failed and is not transformed,
        // so whether it could be transformed does not matter.
        if (ld_status_code(cda, ld) == kv::kLDStatusFailed) continue;
        const uint32_t c = kv::transform_code(_OV_IsLogicalDriveTransformable(cda, ld), kHealTransformCodes);
        if (c != kHealArrayAllowed) return c;
    }
    // Each listed drive is judged alone; that their number is right and that none is listed twice
    // has been settled by the rows above.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = OV_CanHealArrayWithPhysicalDrive(cda, array, drives[i]);
        if (c != kHealArrayAllowed) return c;
    }
    // With controller encryption enabled, a failed logical drive that is not purely encrypted has
    // to be set to plain text again after it is configured, and that takes a login.
    if (OV_GetControllerEncryptionStatus(cda) & kv::kEncStatusEnabled)
        for (uint32_t i = 0; i < lds.count; ++i)
            if (ld_status_code(cda, lds.ld[i]) == kv::kLDStatusFailed &&
                !encrypted_only(OV_GetLogicalDriveEncryptionInfo(cda, lds.ld[i])))
                return kHealRekeyNeeded;
    const uint64_t sed = OV_GetControllerSEDEncryptionStatus(cda);
    // Pending keys hold up the heal only when the array is secured and the feature is enabled on
    // the controller.
    if (__OV_ArrayHasSEDEncryptedLogicalDrive(cda, array) && (sed & kv::msed::kEnabled)) {
        if (sed & kv::msed::kWaitingOnKeyCreation) return kHealSEDKeysPending;
        if (sed & kv::msed::kWaitingOnMasterKey) return kHealSEDMasterKey;
    }
    return kHealArrayAllowed;
}

// ---- Gaps

KV_API uint32_t OV_CanCloseArrayGaps(PCDA cda, uint16_t array) {
    GapAsk ask{.cda = cda, .array = array};
    if (const uint32_t refused = kv::first_code(kGapAreaRules, ask, kGapAllowed); refused != kGapAllowed)
        return refused;
    ask.a = array_record(cda, array);
    if (const uint32_t refused = kv::first_code(kGapRules, ask, kGapAllowed); refused != kGapAllowed) return refused;
    const ByOffset o = by_offset(cda, array);
    uint64_t expected = 0;
    uint32_t first = o.count;
    // Lays the logical drives end to end and stops at the first that is not where it should be.
    // With offsets 0 and 5000, a first size of 3000 blocks and no alignment added, 3000 is
    // expected, so the second drive is the first to move.
    for (uint32_t i = 0; i < o.count && first == o.count; ++i) {
        if (o.offset[i] != expected) first = i;
        expected = OV_GetNextLogicalDriveAlignedOffset(cda, array, expected + o.blocks[i]);
    }
    // The status reported a gap but the offsets show none, so the two disagree; this is asserted
    // and answered as no gap.
    if (first == o.count) {
        KV_ASSERT_LINE(__func__, __LINE__, "first_impacted_ld_number != 0xFFFF",
                       "Failed to determine which ld is the start of a gap");
        return kGapNone;
    }
    // Closing a gap shifts the drives behind it too, so each one from there on must be able to
    // move. Drives before the gap stay put and are not asked.
    for (uint32_t i = first; i < o.count; ++i) {
        const uint32_t c = kv::transform_code(_OV_IsLogicalDriveTransformable(cda, o.ld[i]), kGapTransformCodes);
        if (c != kGapAllowed) return c;
    }
    return kGapAllowed;
}

KV_API uint32_t OV_CloseArrayGaps(PCDA cda, uint16_t array) {
    if (OV_CanCloseArrayGaps(cda, array) != kGapAllowed || !arrays_whole(cda)) return kActRefused;
    const ArrayRecord* a = array_record(cda, array);
    if (!a) return kActRefused;
    // Written below as both the physical and the assigned drive count of every logical drive that
    // moves.
    const uint16_t n = static_cast<uint16_t>(array_data_count(cda, array));
    // The array's data drives as the record holds them: the one map each
    // moved drive is given, never more than the record's bytes.
    uint8_t data_drives[kDriveBitmapSize];
    std::memcpy(data_drives, a->data_drive_bitmap, sizeof data_drives);
    const uint32_t controller_bytes =
        (uint32_t{cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported} + 7) / 8;
    const bool extended = uses_extended_maps(cda);
    const ByOffset o = by_offset(cda, array);
    const kv::Site site = KV_SITE;
    // Where each drive belongs, and the buffer of each that moves, read before anything is written.
    uint64_t place[kMaxLogicalDrivesSupported];
    ConfigBuffers buffers;
    uint64_t expected = 0;
    for (uint32_t i = 0; i < o.count; ++i) {
        // With offsets 0, 5000, 9000, sizes 3000, 2000, 1000 and no alignment added, the places
        // become 0, 3000 and 5000. The third drive's new place is the second one's old one, so the
        // moves have to be made in ascending order.
        place[i] = expected;
        // Only drives that move have their buffer read; the others keep an empty one that is not
        // used. A failed read ends the act before the first write.
        if (o.offset[i] != expected && !(buffers.c[i] = read_config(cda, o.ld[i]))) {
            SC_DebugLog(1, 0, "Set config for ld %u failed\n", o.ld[i]);
            return kActRefused;
        }
        expected = OV_GetNextLogicalDriveAlignedOffset(cda, array, expected + o.blocks[i]);
    }
    bool written = false;
    for (uint32_t i = 0; i < o.count; ++i) {
        const uint16_t ld = o.ld[i];
        const uint64_t to = place[i];
        bool success = true;
        // A drive already in its place counts as a success but not as written, so a failure after
        // it can still be a plain refusal.
        if (o.offset[i] != to) {
            ConfigBuffer& c = buffers.c[i];
            const DriveMap map =
                extended ? required_extended_map(*c, ld, MapKind::kData) : big_map(c->pbBigDriveAssignmentMap);
            if (!map.p) {
                success = false;
            } else {
                // The narrow field holds offsets up to 0xFFFFFFFF. From 0x100000000 on it carries
                // the marker instead, and the real offset is read from the wide field, which is
                // filled in both cases.
                c->data_offset = to > 0xFFFFFFFFull ? kLDConfigUseWideField : static_cast<uint32_t>(to);
                c->qwExtendedOffsetToData = to;
                c->wPhysicalDrives = n;
                c->wAssignedDrives = n;
                const uint32_t wanted = extended ? controller_bytes : map.bytes;
                // The length is the smallest of what is wanted, what the record holds and what the
                // map has room for, so neither side is overrun: for 100 supported drives 13 bytes
                // are wanted.
                std::memcpy(map.p, data_drives,
                            kv::min_of(kv::min_of<uint32_t>(wanted, sizeof data_drives), map.bytes));
                success = OV_ChangeConfiguration(cda, ld, c.release()) != 0;
                KV_ASSERT_AT(site, success, "Failed to reposition ld %u of array %u", ld, array);
                written = written || success;
            }
        }
        // Unlike each_drive this stops at the first failure, because the places of the later
        // drives assume that the ones before them have moved.
        if (!success) {
            if (!written) return kActRefused;
            OV_ReInitializeCDA(cda);
            return kActPartly;
        }
    }
    if (o.count) OV_ReInitializeCDA(cda);
    return kActDone;
}

}  // extern "C"

namespace {

// The listed drives into one buffer's data map, failed drives out of its maps;
// false (logged) when the drive cannot be described.
bool heal_maps(PCDA cda, LOGICAL_DRIVE_CONFIG& c, uint16_t ld, const uint16_t* drives, uint32_t count) {
    // Brings one buffer to the state after the heal: failed drives out, listed drives in, and the
    // assigned count made to match. The buffer is edited in place and written by the caller only
    // when this returns true.
    c.dwDriveAssignmentMap = 0;
    // An invalid number does not end the loop, so each one in the list is logged before the drive
    // is given up.
    bool error = false;
    DriveMap data;
    if (uses_extended_maps(cda)) {
        std::memset(c.pbBigDriveAssignmentMap, 0, sizeof c.pbBigDriveAssignmentMap);
        const DriveMap spare = extended_map(c, c.wOffsetToExtendedSpareAssignmentMap);
        // The spare map is optional here: without one there are no failed spares to take out, and
        // the heal goes on.
        if (spare.p) __OV_ClearFailedDrivesFromMap(cda, spare.p, spare.bytes);
        data = required_extended_map(c, ld, MapKind::kData);
        if (!data.p) return false;
        // Done before the listed drives are set, so the replacements are not affected by the
        // clearing.
        __OV_ClearFailedDrivesFromMap(cda, data.p, data.bytes);
        for (uint32_t i = 0; i < count; ++i) {
            if (drives[i] >= data.drives) {
                SC_DebugLog(1, 0, "Invalid pd number %u for extended data assignment map for ld %u\n", drives[i], ld);
                error = true;
                continue;
            }
            set_bit(data, drives[i]);
        }
    } else {
        c.wOffsetToExtendedDriveAssignmentMap = 0;
        c.wOffsetToExtendedSpareAssignmentMap = 0;
        data = big_map(c.pbBigDriveAssignmentMap);
        __OV_ClearFailedDrivesFromMap(cda, c.pbBigDriveAssignmentMap, sizeof c.pbBigDriveAssignmentMap);
        __OV_ClearFailedDrivesFromMap(cda, c.pbBigSpareAssignmentMap, sizeof c.pbBigSpareAssignmentMap);
        for (uint32_t i = 0; i < count; ++i) {
            if (drives[i] >= kBigMapDrives) {
                SC_DebugLog(1, 0, "Invalid pd number %u for big data assignment map for ld %u\n", drives[i], ld);
                error = true;
                continue;
            }
            set_bit(data, drives[i]);
        }
    }
    const uint32_t limit = kv::drive_limit(cda);
    uint16_t assigned = 0;
    // Counts the working drives now in the data map. In an array of four with one failed, the
    // failed one is out and its replacement in, so the count is 4 again.
    for (uint32_t d = 0; d < limit; ++d)
        if (bit(data, d) && drive_severity(cda, static_cast<uint16_t>(d)) < kFailed) ++assigned;
    c.wAssignedDrives = assigned;
    return !error;
}

// Goes over every drive of the controller, not just the array's. The heal takes the figure once,
// before it writes, and gives it to each logical drive.
uint16_t working_drive_count(PCDA cda) {
    uint16_t n = 0;
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd))
        if (drive_severity(cda, pd) < kFailed) ++n;
    return n;
}

// A failed drive comes back with its configuration set afresh and its label kept.
bool heal_failed(PCDA cda, uint16_t array, uint16_t ld, ConfigBuffer c, kv::Site site) {
    // The label getter answers with its buffer either way: whether there was a
    // label to read is whether the drive's identify data loads. A drive whose
    // label is unknown keeps its configuration rather than lose the label.
    const bool readable = OV_RequestIdentifyLogicalDriveBuffer(cda, ld) != 0;
    KV_ASSERT_AT(site, readable, "Failed to read ld label %u of array %u", ld, array);
    if (!readable) return false;
    // One byte more than the 64 that are copied back, all zero at first, so the text stays
    // terminated. The label must be fetched before the configuration is set, as setting it is what
    // would lose it.
    char saved[65] = {};
    OV_GetLogicalDriveVolumeLabel(cda, ld, saved, sizeof saved);
    bool success = OV_SetConfiguration(cda, ld, c.release()) != 0;
    KV_ASSERT_AT(site, success, "Failed to heal ld %u of array %u", ld, array);
    if (!success) return false;
    auto* ld_label_buffer = static_cast<uint8_t*>(OV_GetLabelLogicalDriveBufferForUpdate());
    KV_ASSERT_SITE(site, ld_label_buffer, "ld_label_buffer != ((void *)0)", "Failed to get set ld label buffer");
    if (!ld_label_buffer) return false;
    // The label does not start at the beginning of the buffer: the first kLabelLead bytes are
    // filled with 0xFF and the 64 label bytes follow them.
    std::memset(ld_label_buffer, 0xFF, kLabelLead);
    std::memcpy(ld_label_buffer + kLabelLead, saved, 64);
    success = OV_LabelLogicalDrive(cda, ld, ld_label_buffer) != 0;
    KV_ASSERT_AT(site, success, "Failed to set ld label %u of array %u", ld, array);
    return success;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_HealArrayWithLoginSafe(PCDA cda, uint16_t array, uint16_t* drives, uint32_t count, uint8_t role,
                                          const char* password, uint32_t password_size) {
    // The check answers in three ways for this act: allowed, allowed if the login holds, or
    // refused. Every refusal other than the login ones is reported as kActRefused, so a caller
    // wanting the reason has to call OV_CanHealArray.
    const uint32_t c = OV_CanHealArray(cda, array, drives, count);
    const bool rekey = c == kHealRekeyNeeded;
    if (rekey) {
        // The role is tested for range before it is used, then for its right to encrypt logical
        // drives, and only then is the password looked at. All of this comes before the first
        // write.
        if (role > kRoleUser) return kHealActRoleUnknown;
        if (!(OV_GetEncryptionUserCapabilities(cda, role) & kv::kCapLogicalDriveEncryption)) return kHealActRoleMayNot;
        if (!password || password_size == 0) return kHealActPasswordRefused;
        if (!OV_VerifyEncryptionPasswordSafe(cda, role, password, password_size)) return kHealActPasswordRefused;
    } else if (c != kHealArrayAllowed) {
        return kActRefused;
    }
    if (!arrays_whole(cda)) return kActRefused;
    if (!drives) count = 0;
    const kv::Site site = KV_SITE;
    const uint16_t working = working_drive_count(cda);
    const ArrayDrives lds = logical_drives_of(cda, array);
    // Status codes and encryption before anything is written.
    uint32_t status[kMaxLogicalDrivesSupported], encryption[kMaxLogicalDrivesSupported];
    // Taken now because the loop below changes what would be read: a failed drive that has just
    // been configured afresh need no longer report itself as failed.
    for (uint32_t i = 0; i < lds.count; ++i) {
        status[i] = ld_status_code(cda, lds.ld[i]);
        encryption[i] = OV_GetLogicalDriveEncryptionInfo(cda, lds.ld[i]);
    }
    Outcome o;
    if (!write_each(
            cda, lds, site, "Failed to get set config buffer for ld", o, [&](uint32_t i, ConfigBuffer& ld_buffer) {
                const uint16_t ld = lds.ld[i];
                if (!heal_maps(cda, *ld_buffer, ld, drives, count)) return false;
                ld_buffer->wPhysicalDrives = working;
                ld_buffer->bDriveTypeMixFlag = 0;
                // A logical drive that has not failed keeps its data and is only changed onto the
                // new drives. A failed one is configured anew, with its label carried over.
                if (status[i] != kv::kLDStatusFailed) {
                    const bool success = OV_ChangeConfiguration(cda, ld, ld_buffer.release()) != 0;
                    KV_ASSERT_AT(site, success, "Failed to heal degraded ld %u of array %u", ld, array);
                    return success;
                }
                if (!heal_failed(cda, array, ld, std::move(ld_buffer), site)) return false;
                // Follows the fresh configuration, and only for the drives that made the login
                // necessary; those that are purely encrypted are left as they are.
                if (rekey && !encrypted_only(encryption[i])) {
                    const bool success = _OV_SetLogicalVolumeToPlainText(cda, role == kRoleUser, ld, password) != 0;
                    KV_ASSERT_AT(site, success, "Failed to rekey-heal ld %u of array %u", ld, array);
                    return success;
                }
                return true;
            }))
        return kActRefused;
    if (o.any_written) {
        // The replacements are treated like a newly added spare, once each and only if some
        // logical drive was written.
        for (uint32_t i = 0; i < count; ++i) _OV_ClearBootVolume(cda, 1, drives[i]);
        OV_ReInitializeCDA(cda);
    }
    // Asked first because `failed` is set as well when the very first drive failed.
    if (o.failed_first) return kActRefused;
    return o.failed ? kActPartly : kActDone;
}

KV_API uint32_t OV_HealArray(PCDA cda, uint16_t array, uint16_t* drives, uint32_t count) {
    // Without a login the plain heals work as usual, while an array that needs the login is turned
    // away with one of the login refusals, since no password is given.
    return OV_HealArrayWithLoginSafe(cda, array, drives, count, 0, nullptr, 0);
}

KV_API uint32_t OV_HealArrayWithLogin(PCDA cda, uint16_t array, uint16_t* drives, uint32_t count, uint8_t role,
                                      const char* password) {
    // The size includes the terminating zero, so "abc" gives 4. A null password gives 0, which
    // matters only if the heal turns out to need the login.
    const uint32_t size = password ? static_cast<uint32_t>(strlen(password) + 1) : 0;
    return OV_HealArrayWithLoginSafe(cda, array, drives, count, role, password, size);
}

}  // extern "C"
