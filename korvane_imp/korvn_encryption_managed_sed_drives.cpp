// Managed self-encrypting drives, the drive side: selections for taking
// ownership, reverting and importing, the PSID revert, the unlock with the
// adapter password, SED arrays of the editable configuration and the import
// of a foreign SED array. None of these asks a credential of its own (the
// import's key is the foreign controller's): the host decides who may call them.
#include <cstring>
#include <initializer_list>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_managed_sed.h"
#include "korvn_secret.h"
#include "kv_base.h"

namespace {

namespace ms = kv::msed;
using Selection = SEDDriveSelectionForUpdate;
using Import = SEDImportForUpdate;

// Physical-drive status information: failure reasons, and a further refusal.
constexpr uint32_t kStatusFailed = 0x100;
// Wider than kStatusFailed: it holds that 0x100 bit and adds 0x200, 0x400000 and 0x800000. A drive
// with status 0x200 passes the failure rule of the take-ownership and revert checks but is refused
// by the PSID revert and by _OV_PhysicalDriveIsImportableForeignSED.
constexpr uint32_t kStatusFailedDrive = 0xC00300;
constexpr uint32_t kStatusRefused = 0x4000;
// Basic information: shingled recording kinds, another refusal, import support.
constexpr uint32_t kBasicShingled = 0x100 | 0x200 | 0x400;
// Same number range as the shingled bits but a separate rule, so that the host gets a code of its
// own for it.
constexpr uint32_t kBasicRefused = 0x2000;
constexpr uint32_t kBasicImportable = 0x80;
// Usage values of drives these operations may work on.
using kv::kUsageAvailable, kv::kUsageHBA, kv::kUsageNotSupported;
using namespace kv::array_status;
// Inclusive bound that KeyArgs applies to the key as well as to the identifier: a size of 33
// passes and 34 is refused.
constexpr uint32_t kMaxSEDIdentifierSize = 33;

// What the selection checks share: 0 allows, 1 without a record.
enum : uint32_t { kSelectAllowed = 0, kSelectNoRecord = 1 };
// Answers of the take-ownership and import selection acts, and of the revert's.
constexpr uint32_t kSelectDone = 1;
constexpr uint32_t kSelectRefused = 2;
// The revert's act answers the other way round from the other two: 1 means refused here, while
// kSelectDone is 1 for take-ownership and import. do_select therefore gets both answers as
// arguments instead of fixing them.
constexpr uint32_t kRevertSelectDone = 0;
constexpr uint32_t kRevertSelectRefused = 1;
// Every record maker makes its record with 0.
constexpr uint32_t kMade = 0;
// Answers of the selection commits; the import's own after them.
constexpr uint32_t kCommitDone = 0;
constexpr uint32_t kCommitNoRecord = 1;
constexpr uint32_t kCommitNothingSelected = 2;
constexpr uint32_t kCommitFailed = 3;
// Same value as kCommitFailed, with another meaning. The import commit shares 0, 1 and 2 with the
// bitmap commits and then continues with its own 3 to 5, so a 3 can be read only together with the
// call that gave it.
constexpr uint32_t kImportCommitBadKey = 3;
constexpr uint32_t kImportCommitBadIdentifier = 4;
constexpr uint32_t kImportCommitFailed = 5;
// Answers of the import acts, the PSID revert act and the SED array act.
constexpr uint32_t kImportAllActDone = 1;
constexpr uint32_t kImportAllActFailed = 2;
// Zero is success for this act and for the PSID and SED array acts below, whereas the import of
// every foreign SED answers 1 for success.
constexpr uint32_t kImportArrayActDone = 0;
constexpr uint32_t kImportArrayActFailed = 1;
constexpr uint32_t kPSIDActDone = 0;
constexpr uint32_t kPSIDActFailed = 1;
constexpr uint32_t kEnableArrayActDone = 0;
constexpr uint32_t kEnableArrayActRefused = 1;
// Bits of the PSID rules (OV_CheckSEDEncryptionPhysicalDrivePSID); 1 alone without a PSID.
constexpr uint32_t kPSIDFits = 0;
constexpr uint32_t kPSIDNoText = 1;
// This bit and kPSIDBadLength can be set together: a text that is too short and holds a dash
// answers 2 | 4 = 6. kPSIDNoText is never combined with them.
constexpr uint32_t kPSIDBadCharacter = 2;
constexpr uint32_t kPSIDBadLength = 4;
constexpr uint32_t kShortestPSID = 8;
constexpr uint32_t kPSIDScanned = 34;  // characters looked at, at most

// Any one of these states is enough to keep a new selection record from being made. The checks
// that need a narrower test ask for their single bits directly instead of calling this.
bool busy(uint64_t status) {
    return ms::has(status, ms::kOperationInProgress | ms::kWaitingOnAdapterPassword | ms::kWaitingOnMasterKey |
                               ms::kWaitingOnRekey | ms::kWaitingOnKeyCreation);
}

// A drive number the library keeps and the controller supports.
bool drive_in_range(PCDA cda, uint32_t pd) {
    // The order matters: the library's own limit comes first, and the identify buffer is read only
    // after the request for it succeeded, so the controller's limit never comes from a buffer that
    // was not obtained.
    return pd < kMaxPhysicalDrivesSupported && OV_RequestIdentifyControllerBuffer(cda) &&
           pd < cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported;
}
// Numbers beyond the drives never reach a 16-bit getter cut to another drive.
uint16_t drive16(uint32_t pd) { return pd < kMaxPhysicalDrivesSupported ? static_cast<uint16_t>(pd) : kv::kWalkEnd; }

// One bit per drive, lowest bit first: drive 19 is byte 19 / 8 = 2, bit 19 % 8 = 3, mask 0x08.
// There is no bounds test here or in select(), so the drive number must already be known to fit
// the bitmap.
bool selected(const uint8_t* bitmap, uint32_t pd) { return (bitmap[pd / 8] >> (pd % 8)) & 1; }
void select(uint8_t* bitmap, uint32_t pd) { bitmap[pd / 8] = static_cast<uint8_t>(bitmap[pd / 8] | (1u << (pd % 8))); }
// Looks at the whole bitmap, as the commits use it to refuse a request that names no drive at all.
bool none_selected(const uint8_t* bitmap) {
    for (uint32_t i = 0; i < kSEDDriveBitmapSize; ++i)
        if (bitmap[i]) return false;
    return true;
}

// One drive asked about, with the selection it would join (if any).
struct DriveAsk {
    // The getters below ask the library again at each call and keep nothing, so a rule sees the
    // state at the moment it runs, and a check made long after the record was created still uses
    // current drive information.
    PCDA cda;
    uint32_t pd;
    // Null for a question without a selection, as in the PSID revert, whose rules use text and
    // size instead.
    const uint8_t* bitmap = nullptr;
    const char* text = nullptr;  // the PSID
    uint32_t size = 0;

    // The number for the 16-bit getters. A plain cast would turn 65537 into drive 1; drive16 gives
    // the end-of-walk value instead.
    uint16_t d() const { return drive16(pd); }
    bool out_of_range() const { return !drive_in_range(cda, pd); }
    // The range test comes first, so presence is asked only for a number that the controller
    // supports.
    bool absent() const { return out_of_range() || !OV_IsPhysicalDrivePresent(cda, d()); }
    uint64_t info() const { return OV_GetPhysicalDriveEncryptionInfo(cda, d()); }
    // Meant for tests where one of the given bits is enough. Where two bits must both be set, the
    // rules mask info() and compare, as the foreign and owned test of the import does.
    bool info_has(uint64_t bits) const { return ms::has(info(), bits); }
    uint32_t status_info() const { return OV_GetPhysicalDriveStatusInfo(cda, d()); }
    uint32_t usage() const { return OV_GetPhysicalDriveUsageInfo(cda, d()); }
    uint32_t basic() const { return OV_GetPhysicalDriveBasicInfo(cda, d()); }
    // True when the drive's usage is none of the listed values. The usage is read once, so the
    // whole list is compared with the same answer.
    bool usage_not(std::initializer_list<uint32_t> allowed) const {
        const uint32_t u = usage();
        for (uint32_t a : allowed)
            if (u == a) return false;
        return true;
    }
    // Mode of the controller, not of the drive: the same answer for whichever drive is asked
    // about.
    uint32_t mode() const { return ms::mode_of(OV_GetControllerSEDEncryptionStatus(cda)); }
    // Reads the bitmap at pd without a test of its own. The rule tables must therefore keep their
    // range or absence rule, and the one for a missing bitmap, ahead of the row that calls this.
    bool already() const { return selected(bitmap, pd); }
};
using DriveRule = ms::Rule<DriveAsk>;

// Answers of the take-ownership check, which allows with 0.
enum TakeOwnershipCode : uint32_t {
    // Has to stay 0, because do_select compares the check's answer with kSelectAllowed whichever
    // table it ran. In the same way 1 has to stay the answer for a missing record, which
    // can_select gives before it looks at the table.
    kOwnAllowed = 0,
    kOwnNoRecord = 1,
    kOwnNotSED = 2,
    kOwnDisabled = 3,
    kOwnSEDBusy = 4,  // qualifying, or an SED operation in progress
    kOwnNotFactoryState = 5,
    kOwnSelected = 6,  // already selected
    kOwnAbsent = 7,    // also a drive number out of range
    kOwnFailed = 8,
    kOwnUsage = 9,
    kOwnShingled = 10,
    kOwnBasicRefused = 11,
    kOwnStatusRefused = 12,
};
// The first row that holds gives the answer, so the order of rows decides which reason the host
// sees, and it is not the order of the codes. A failed drive that is also no SED answers 8, not 2.
// The absence row guards the later ones: they ask about the drive by number, and already() indexes
// the bitmap with it.
const DriveRule kTakeOwnershipRules[] = {
    {.holds = [](const DriveAsk& a) { return !a.bitmap; }, .code = kOwnNoRecord},
    {.holds = [](const DriveAsk& a) { return a.absent(); }, .code = kOwnAbsent},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusFailed) != 0; }, .code = kOwnFailed},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusRefused) != 0; }, .code = kOwnStatusRefused},
    {.holds =
         [](const DriveAsk& a) {
             // Narrower than the lists of the import and revert checks, which also accept
             // kUsageNotSupported.
             return a.usage_not({kUsageAvailable, kUsageHBA});
         },
     .code = kOwnUsage},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = kOwnNotSED},
    {.holds = [](const DriveAsk& a) { return a.mode() == ms::kModeDisabled; }, .code = kOwnDisabled},
    {.holds = [](const DriveAsk& a) { return a.info_has(ms::kDriveQualifying | ms::kDriveSEDOperation); },
     .code = kOwnSEDBusy},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveFactoryState); }, .code = kOwnNotFactoryState},
    {.holds = [](const DriveAsk& a) { return a.already(); }, .code = kOwnSelected},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicShingled) != 0; }, .code = kOwnShingled},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicRefused) != 0; }, .code = kOwnBasicRefused},
};

// Answers of the drive import check, which allows with 0.
enum DriveImportCode : uint32_t {
    // Allowed and missing record keep the values 0 and 1 that can_select and do_select expect from
    // each of the selection checks.
    kDriveImportAllowed = 0,
    kDriveImportNoRecord = 1,
    kDriveImportNotImportable = 2,  // also a drive number out of range
    kDriveImportNotSED = 3,
    kDriveImportDisabled = 4,
    kDriveImportNotForeignOwned = 5,
    kDriveImportSelected = 6,
    kDriveImportUsage = 7,
};
// Presence is not asked here; the range test and the import bit of the basic information take its
// place. The controller's mode is judged before the drive's kind, so a drive that is no SED on a
// controller in disabled mode answers 4, not 3.
const DriveRule kImportRules[] = {
    {.holds = [](const DriveAsk& a) { return !a.bitmap; }, .code = kDriveImportNoRecord},
    {.holds = [](const DriveAsk& a) { return a.out_of_range() || !(a.basic() & kBasicImportable); },
     .code = kDriveImportNotImportable},
    {.holds = [](const DriveAsk& a) { return a.mode() == ms::kModeDisabled; }, .code = kDriveImportDisabled},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = kDriveImportNotSED},
    {.holds =
         [](const DriveAsk& a) {
             // Both bits are required, hence the comparison with the full mask: a drive that is
             // foreign but not owned, or owned but not foreign, is refused with 5.
             return (a.info() & (ms::kDriveForeign | ms::kDriveOwned)) != (ms::kDriveForeign | ms::kDriveOwned);
         },
     .code = kDriveImportNotForeignOwned},
    {.holds = [](const DriveAsk& a) { return a.already(); }, .code = kDriveImportSelected},
    {.holds =
         [](const DriveAsk& a) {
             // A foreign drive may be reported with kUsageNotSupported and still be imported, so
             // that value is accepted besides the two usual ones.
             return a.usage_not({kUsageAvailable, kUsageHBA, kUsageNotSupported});
         },
     .code = kDriveImportUsage},
};

// Answers of the revert check, which allows with 0.
enum RevertCode : uint32_t {
    // 0 means allowed here, as in the other selection checks. The act for the same drive has its
    // own pair of answers, in which 1 is the refusal.
    kRevertAllowed = 0,
    kRevertNoRecord = 1,
    kRevertNotSED = 2,
    kRevertFactoryState = 3,
    kRevertNotOwned = 4,
    kRevertSelected = 5,
    kRevertUsage = 6,
    kRevertAbsent = 7,
    kRevertFailed = 8,
    kRevertForeign = 9,
};
// Leaves drives that are owned and not foreign. The foreign row is needed besides the owned one
// because a foreign drive can carry the owned bit too, as the import rules show, and would
// otherwise pass. The controller's mode is not a row here; the record maker has already refused a
// controller in disabled mode.
const DriveRule kRevertRules[] = {
    {.holds = [](const DriveAsk& a) { return !a.bitmap; }, .code = kRevertNoRecord},
    {.holds = [](const DriveAsk& a) { return a.absent(); }, .code = kRevertAbsent},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusFailed) != 0; }, .code = kRevertFailed},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = kRevertNotSED},
    {.holds = [](const DriveAsk& a) { return a.info_has(ms::kDriveFactoryState); }, .code = kRevertFactoryState},
    {.holds = [](const DriveAsk& a) { return a.info_has(ms::kDriveForeign); }, .code = kRevertForeign},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveOwned); }, .code = kRevertNotOwned},
    {.holds = [](const DriveAsk& a) { return a.already(); }, .code = kRevertSelected},
    {.holds =
         [](const DriveAsk& a) {
             // The usages are judged last, so a drive already in the selection answers 5 whatever
             // its usage is.
             return a.usage_not({kUsageAvailable, kUsageHBA, kUsageNotSupported});
         },
     .code = kRevertUsage},
};

// Answers of the PSID revert check, which allows with 0.
enum PSIDRevertCode : uint32_t {
    // No value for a missing record in this set, since the PSID revert works on one drive without
    // a selection record; 1 means no support instead.
    kPSIDAllowed = 0,
    kPSIDNoSupport = 1,  // also an area that is not ready
    kPSIDAbsent = 2,
    kPSIDFailed = 3,
    kPSIDNotSED = 4,
    kPSIDUsage = 5,
    kPSIDRefused = 6,  // no PSID, or one the rules refuse
    kPSIDOperationInProgress = 7,
    kPSIDShingled = 8,
    kPSIDBasicRefused = 9,
};
// Absence is reported only on a controller with support. Without support the first row lets the
// drive through to the failure and SED rows, and the support row comes fourth, so a drive that is
// no SED answers 4 there and not 1. Neither ownership nor factory state is asked about: the PSID
// stands in for the ownership that the ordinary revert requires.
const DriveRule kPSIDRevertRules[] = {
    {.holds = [](const DriveAsk& a) { return ms::supported(a.cda) && a.absent(); }, .code = kPSIDAbsent},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusFailedDrive) != 0; }, .code = kPSIDFailed},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = kPSIDNotSED},
    {.holds = [](const DriveAsk& a) { return !ms::supported(a.cda); }, .code = kPSIDNoSupport},
    {.holds =
         [](const DriveAsk& a) {
             // Only a running operation blocks the PSID revert. The waiting states that busy()
             // adds for the record makers do not.
             return ms::has(OV_GetControllerSEDEncryptionStatus(a.cda), ms::kOperationInProgress);
         },
     .code = kPSIDOperationInProgress},
    {.holds =
         [](const DriveAsk& a) {
             return a.usage_not({kUsageAvailable, kUsageHBA, kUsageNotSupported});
         },
     .code = kPSIDUsage},
    {.holds =
         [](const DriveAsk& a) {
             // The null and zero tests come before the text is measured. The checker gets the
             // length of the text, not the size of the buffer, because it would count a zero byte
             // inside the length as a bad character. Any non-zero bit from it refuses the PSID.
             return !a.text || !a.size ||
                    OV_CheckSEDEncryptionPhysicalDrivePSID(a.text, ms::text_length(a.text, a.size)) != 0;
         },
     .code = kPSIDRefused},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicShingled) != 0; }, .code = kPSIDShingled},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicRefused) != 0; }, .code = kPSIDBasicRefused},
};

// The makers of the selection records: each lists its refusals in its own
// order and with its own codes.
struct MakerAsk {
    // What a maker is asked, without the record's type, so that one set of rules serves both
    // Selection and Import records.
    PCDA cda;
    // Carries only the fact that the caller gave no place for the record; the pointer itself stays
    // in make().
    bool out_missing;
    uint64_t status() const { return OV_GetControllerSEDEncryptionStatus(cda); }
};
using MakerRule = ms::Rule<MakerAsk>;
// These four are named functions rather than lambdas because the three maker tables share them and
// differ in order and codes.
bool maker_unsupported(const MakerAsk& a) { return !ms::supported(a.cda); }
bool maker_busy(const MakerAsk& a) { return busy(a.status()); }
bool maker_disabled(const MakerAsk& a) { return ms::mode_of(a.status()) == ms::kModeDisabled; }
bool maker_out_missing(const MakerAsk& a) { return a.out_missing; }

// Answers of the take-ownership record maker, which makes it with 0.
enum OwnMakerCode : uint32_t {
    // The maker codes are not interchangeable: out of memory is 2 here and for the import, but 5
    // for the revert, where 2 means no support.
    kOwnMade = 0,
    kOwnMakerNoSupport = 1,
    kOwnMakerNoMemory = 2,
    kOwnMakerDisabled = 3,
    kOwnMakerBusy = 4,
    kOwnMakerNoPlace = 5,
};
// Busy is judged before disabled here, and the other way round in the two tables below. On a
// controller that is both, this maker answers 4 and the revert's answers 3. Out of memory has no
// row, as make() reports it only after all of them passed.
const MakerRule kTakeOwnershipMaker[] = {
    {.holds = maker_out_missing, .code = kOwnMakerNoPlace},
    {.holds = maker_unsupported, .code = kOwnMakerNoSupport},
    {.holds = maker_busy, .code = kOwnMakerBusy},
    {.holds = maker_disabled, .code = kOwnMakerDisabled},
};
// Answers of the revert record maker, which makes it with 0.
enum RevertMakerCode : uint32_t {
    // Zero must remain the made answer: make() takes any non-zero code from the table as a refusal
    // and returns kMade at its end.
    kRevertMade = 0,
    kRevertMakerNoPlace = 1,
    kRevertMakerNoSupport = 2,
    kRevertMakerDisabled = 3,
    kRevertMakerBusy = 4,
    kRevertMakerNoMemory = 5,
};
// The missing place is tested first, before the controller is asked anything; make() relies on
// this row being there when it later writes through the pointer.
const MakerRule kRevertMaker[] = {
    {.holds = maker_out_missing, .code = kRevertMakerNoPlace},
    {.holds = maker_unsupported, .code = kRevertMakerNoSupport},
    {.holds = maker_disabled, .code = kRevertMakerDisabled},
    {.holds = maker_busy, .code = kRevertMakerBusy},
};
// Answers of the drive import record maker, which makes it with 0.
enum ImportMakerCode : uint32_t {
    // The same holds for this set: 0 is made, and the memory code is handed to make() by the
    // caller.
    kImportMade = 0,
    kImportMakerNoSupport = 1,
    kImportMakerNoMemory = 2,
    kImportMakerDisabled = 3,
    kImportMakerNoForeignSED = 4,
    kImportMakerBusy = 5,
    kImportMakerNoPlace = 6,
};
// Adds one row to the shared ones: a walk started with kWalkEnd gives the first foreign SED, so
// getting kWalkEnd back means there is none and a record would have nothing to select. It comes
// last, after support, mode and busy states have been settled.
const MakerRule kImportMaker[] = {
    {.holds = maker_out_missing, .code = kImportMakerNoPlace},
    {.holds = maker_unsupported, .code = kImportMakerNoSupport},
    {.holds = maker_disabled, .code = kImportMakerDisabled},
    {.holds = maker_busy, .code = kImportMakerBusy},
    {.holds = [](const MakerAsk& a) { return OV_EnumerateControllerForeignSED(a.cda, kv::kWalkEnd) == kv::kWalkEnd; },
     .code = kImportMakerNoForeignSED},
};

// Shared by the three makers. Record needs a controller member and must be valid when filled with
// zeros, as no constructor runs. On success the caller owns the record and hands it back to the
// matching destroy call.
template <class Record, size_t N>
uint32_t make(PCDA cda, Record** out, const MakerRule (&rules)[N], uint32_t no_memory) {
    // Cleared before any rule runs, so that after a refusal the caller holds null and not the
    // pointer of an earlier record.
    if (out) *out = nullptr;
    // Also catches a null out through the first row of each table, which is what allows the
    // unguarded write at the end.
    if (const uint32_t refused = ms::first_code(rules, MakerAsk{.cda = cda, .out_missing = out == nullptr}))
        return refused;
    // Zero filling is what makes the new selection empty: no bit of its drive bitmap is set.
    auto* r = static_cast<Record*>(kv::alloc_zeroed(sizeof(Record)));
    if (!r) return no_memory;
    // The record keeps the pointer it was given, and the checks and the commit use it later, so
    // the controller area has to live at least as long as the record.
    r->controller = cda;
    *out = r;
    // Reached only when the record exists and has been stored for the caller.
    return kMade;
}

// Sends a drive bitmap (sub 6 or 8) and refreshes the area whatever the answer.
uint32_t commit_selection(Selection* r, uint32_t sub) {
    // Tested before the bitmap is touched, so a null record answers 1 and is never read.
    if (!r) return kCommitNoRecord;
    // An empty selection is refused here and nothing is sent, nor is the area refreshed.
    if (none_selected(r->selection.pbDriveBitmap)) return kCommitNothingSelected;
    // A copy is sent, so the record's own selection does not depend on what sending does to its
    // payload. The drives go out as they were selected; the rules ran when each was added.
    MANAGED_SED_DRIVE_BITMAP p = r->selection;
    const bool ok = ms::send(r->controller, sub, p);
    // The result is kept in ok beforehand, because the refresh must not change the answer. It also
    // runs after a failed send, since the state held in the area may no longer match the drives.
    OV_ReInitializeCDA(r->controller);
    return ok ? kCommitDone : kCommitFailed;
}

// The key and identifier arguments of the imports.
struct KeyArgs {
    // Raw arguments with sizes, not zero-terminated texts: both are bytes whose length the caller
    // states.
    const char* key;
    uint32_t key_size;
    const char* identifier;
    uint32_t identifier_size;

    // False only when all four are empty, which is how a host asks whether an import would be
    // possible before it has a key.
    bool any() const { return key || key_size || identifier || identifier_size; }
    // With no argument at all the key is not bad, so the checks can be asked without one; the acts
    // demand it themselves. As soon as any argument is given, a key of 1 to 33 bytes is required:
    // an identifier on its own makes the key bad.
    bool bad_key() const { return any() && (!key || key_size < 1 || key_size > kMaxSEDIdentifierSize); }
    bool bad_identifier() const {
        // Pointer and size must agree: null with 0 is fine, as the identifier is optional, while
        // null with 4 or a pointer with 0 is refused.
        return (identifier == nullptr) != (identifier_size == 0) || identifier_size > kMaxSEDIdentifierSize;
    }
};

// Key and identifier (at most 32 bytes each, as they are) into an import payload.
void put_foreign_key(MANAGED_SED_IMPORT& p, const KeyArgs& k) {
    // Expects a key that is not null, which each caller has tested. The fields are expected to be
    // zero beforehand, from a fresh payload or a wipe, as a missing identifier writes nothing.
    ms::put_bytes(p.sForeignMasterKey, kSEDTextField, k.key, k.key_size);
    if (k.identifier) ms::put_bytes(p.sForeignMasterKeyIdentifier, kSEDTextField, k.identifier, k.identifier_size);
}

// Sends an import payload and refreshes the area whatever the answer.
bool send_import(PCDA cda, MANAGED_SED_IMPORT& p) {
    // Sends the caller's payload itself, not a copy, unlike commit_selection.
    const bool ok = ms::send(cda, kSEDSubImport, p);
    OV_ReInitializeCDA(cda);
    return ok;
}

// Serves both the import of every foreign SED and that of one array; the first leaves array at 0
// and has no row that reads it.
struct ForeignAsk {
    PCDA cda;
    uint32_t array = 0;
    KeyArgs k;
    uint64_t status() const { return OV_GetControllerSEDEncryptionStatus(cda); }
};
using ForeignRule = ms::Rule<ForeignAsk>;

// Answers of the import of every foreign SED, which allows with 0.
enum ImportAllCode : uint32_t {
    // The host can tell a missing key from a controller that cannot import: 5 and 6 concern the
    // arguments, the rest the controller.
    kImportAllAllowed = 0,
    kImportAllNoSupport = 1,
    kImportAllDisabled = 2,
    kImportAllNoForeignSED = 3,
    kImportAllOperationInProgress = 4,
    kImportAllBadKey = 5,
    kImportAllBadIdentifier = 6,
    kImportAllAdapterPasswordAwaited = 7,
};
// The controller is judged before the arguments, so a wrong key is reported only when the import
// could otherwise go ahead. The awaited adapter password comes before a running operation: with
// both states set the answer is 7.
const ForeignRule kImportAllRules[] = {
    {.holds = [](const ForeignAsk& a) { return !ms::supported(a.cda); }, .code = kImportAllNoSupport},
    {.holds = [](const ForeignAsk& a) { return ms::mode_of(a.status()) == ms::kModeDisabled; },
     .code = kImportAllDisabled},
    {.holds = [](const ForeignAsk& a) { return ms::has(a.status(), ms::kWaitingOnAdapterPassword); },
     .code = kImportAllAdapterPasswordAwaited},
    {.holds = [](const ForeignAsk& a) { return ms::has(a.status(), ms::kOperationInProgress); },
     .code = kImportAllOperationInProgress},
    {.holds = [](const ForeignAsk& a) { return OV_EnumerateControllerForeignSED(a.cda, kv::kWalkEnd) == kv::kWalkEnd; },
     .code = kImportAllNoForeignSED},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_key(); }, .code = kImportAllBadKey},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_identifier(); }, .code = kImportAllBadIdentifier},
};

// The array's drives that are importable foreign SEDs, into `bitmap` when given.
bool array_foreign_drives(PCDA cda, uint16_t array, uint8_t* bitmap) {
    // With a null bitmap the function only answers whether there is such a drive, as the rules
    // need; with one it also collects the drives for the act, so check and act agree on what
    // counts.
    bool any = false;
    for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(cda, array, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateArrayPhysicalDrives(cda, array, pd)) {
        // The limit is tested first because select() does not test it. Drives of the array that
        // are not foreign, or that have failed, are passed over and do not end the walk.
        if (pd >= kMaxPhysicalDrivesSupported || !_OV_PhysicalDriveIsImportableForeignSED(cda, pd)) continue;
        any = true;
        // The walk goes on after the first hit, since the bitmap has to hold all of them. Bits are
        // only added, so the caller supplies a cleared bitmap.
        if (bitmap) select(bitmap, pd);
    }
    return any;
}
// Same guard as drive16: 65537 would be cut to array 1 by a plain cast, and here becomes the
// end-of-walk value.
uint16_t array16(uint32_t array) { return array < kMaxArraysSupported ? static_cast<uint16_t>(array) : kv::kWalkEnd; }

// Answers of the foreign SED array import, which allows with 0.
enum ImportArrayCode : uint32_t {
    // The values are not contiguous: 7 is not an answer of this check.
    kImportArrayAllowed = 0,
    kImportArrayNoSupport = 1,  // also an area that is not ready
    kImportArrayNotSEDSecured = 2,
    kImportArrayNotForeign = 3,
    kImportArrayBadKey = 4,
    kImportArrayBadIdentifier = 5,
    kImportArrayNotEnabled = 6,
    kImportArrayAdapterPasswordAwaited = 8,
    kImportArrayNoForeignDrive = 9,
};
// Requires the enabled state, where the import of every foreign SED only refuses the disabled
// mode. The two argument rows pass when no key is given at all, and the search through the array's
// drives is left to the end.
const ForeignRule kImportArrayRules[] = {
    {.holds = [](const ForeignAsk& a) { return !ms::supported(a.cda); }, .code = kImportArrayNoSupport},
    {.holds = [](const ForeignAsk& a) { return !ms::has(a.status(), ms::kEnabled); }, .code = kImportArrayNotEnabled},
    {.holds = [](const ForeignAsk& a) { return ms::has(a.status(), ms::kWaitingOnAdapterPassword); },
     .code = kImportArrayAdapterPasswordAwaited},
    {.holds =
         [](const ForeignAsk& a) {
             // The array's first logical drive speaks for the whole array. An array without
             // logical drives is not refused by this row and is left to the foreign status row
             // that follows.
             const uint16_t first = OV_EnumerateArrayLogicalDrives(a.cda, array16(a.array), kv::kWalkEnd);
             return first != kv::kWalkEnd && !(OV_GetLogicalDriveEncryptionInfo(a.cda, first) & ms::kLDSEDSecured);
         },
     .code = kImportArrayNotSEDSecured},
    {.holds = [](const ForeignAsk& a) { return !(OV_GetArrayStatusInfo(a.cda, array16(a.array)) & kArrayForeignSED); },
     .code = kImportArrayNotForeign},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_key(); }, .code = kImportArrayBadKey},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_identifier(); }, .code = kImportArrayBadIdentifier},
    {.holds = [](const ForeignAsk& a) { return !array_foreign_drives(a.cda, array16(a.array), nullptr); },
     .code = kImportArrayNoForeignDrive},
};

// The password is carried with the size of its buffer; its real length is measured in the rule
// that judges it.
struct UnlockAsk {
    PCDA cda;
    const char* password;
    uint32_t size;
    uint64_t status() const { return OV_GetControllerSEDEncryptionStatus(cda); }
};
using UnlockRule = ms::Rule<UnlockAsk>;
// Allowed is 1 here, not 0 as in the other checks, so it has to be passed to first_code as the
// answer when no row holds.
constexpr uint32_t kAllowedUnlock = 1;
// Refusals of the unlock with the adapter password.
enum SEDUnlockCode : uint32_t {
    // Refusals begin at 2 because 1 already means allowed.
    kSEDUnlockNoSupport = 2,  // also an area that is not ready
    kSEDUnlockNotEnabled = 3,
    kSEDUnlockNoAdapterPassword = 4,
    kSEDUnlockNoAttemptLeft = 5,
    kSEDUnlockPasswordText = 6,  // none, empty or longer than its field
    kSEDUnlockNotAwaited = 7,
};
// The attempts left are the upper 32 bits of the adapter password status: 0x0000000300000001
// shifted by 32 gives 3 and passes, 0x0000000000000001 gives 0 and is refused with 5. That is
// judged before the awaited state, and the password text comes last.
const UnlockRule kUnlockRules[] = {
    {.holds = [](const UnlockAsk& a) { return !ms::supported(a.cda); }, .code = kSEDUnlockNoSupport},
    {.holds = [](const UnlockAsk& a) { return !ms::has(a.status(), ms::kEnabled); }, .code = kSEDUnlockNotEnabled},
    {.holds = [](const UnlockAsk& a) { return !ms::has(a.status(), ms::kAdapterPasswordEnabled); },
     .code = kSEDUnlockNoAdapterPassword},
    {.holds = [](const UnlockAsk& a) { return (OV_GetSEDEncryptionAdapterPasswordStatus(a.cda) >> 32) == 0; },
     .code = kSEDUnlockNoAttemptLeft},
    {.holds = [](const UnlockAsk& a) { return !ms::has(a.status(), ms::kWaitingOnAdapterPassword); },
     .code = kSEDUnlockNotAwaited},
    {.holds =
         [](const UnlockAsk& a) {
             const uint32_t n = ms::text_length(a.password, a.size);
             // It is the text that must fit the field, not the buffer: a large buffer with a short
             // text passes, while one that begins with a zero byte counts as empty.
             return !a.password || a.size == 0 || n == 0 || n > kSEDTextField;
         },
     .code = kSEDUnlockPasswordText},
};

// ---- SED arrays of the editable configuration
struct ArrayAsk {
    // Both e() and a() can be null. The first two rows of kEnableArrayRules test them, and
    // everything below, the helpers included, relies on that order.
    PCDA cda;
    uint32_t array;
    const EDITABLE_CONFIGURATION* e() const { return kv::editable(cda); }
    const editable_array* a() const { return kv::editable_array_at(cda, array); }
    // The status held in the editable configuration, not the controller's own from
    // OV_GetControllerSEDEncryptionStatus. Needs e() to be there.
    uint64_t s() const { return e()->controller_sed_encryption_status; }
    // Each logical drive of the array that has its editable record.
    template <class Match>
    bool any_ld(Match match) const {
        const editable_array& arr = *a();
        // The stored count is cut to the size of the list, so a larger value cannot lead the loop
        // past its end.
        const uint32_t count = kv::min_of<uint32_t>(arr.logical_drive_count, kMaxEditableArrayLogicalDrives);
        // A listed logical drive without an editable record is skipped: it neither matches nor
        // ends the search.
        for (uint32_t i = 0; i < count; ++i)
            if (const editable_ld* ld = kv::editable_ld_at(cda, arr.logical_drives[i]); ld && match(*ld)) return true;
        return false;
    }
    // Each data and spare drive of the array.
    template <class Match>
    bool any_drive(Match match) const {
        const editable_array& arr = *a();
        // Data and spare drives have separate counts and lists, and each count is cut to its
        // list's size before use.
        const uint32_t data = kv::min_of<uint32_t>(arr.data_drive_count, kMaxEditableArrayDrives);
        const uint32_t spares = kv::min_of<uint32_t>(arr.spare_drive_count, kMaxEditableArrayDrives);
        for (uint32_t i = 0; i < data; ++i)
            if (match(arr.data_drives[i])) return true;
        for (uint32_t i = 0; i < spares; ++i)
            if (match(arr.spare_drives[i])) return true;
        return false;
    }
};
using ArrayRule = ms::Rule<ArrayAsk>;

constexpr uint8_t kSharedSpares = 2;  // OV_GetEditableArraySpareType
// Expects a count already cut to the list's size; a count of 0 answers false.
bool lists(const uint16_t* list, uint32_t count, uint16_t pd) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == pd) return true;
    return false;
}
// One of the array's spares is also a spare of another array whose spares are shared.
bool spare_shared_elsewhere(const ArrayAsk& q) {
    // Sharing takes two: if this array's own spares are not of the shared kind, no other array
    // needs to be looked at.
    if (OV_GetEditableArraySpareType(q.cda, static_cast<uint16_t>(q.array)) != kSharedSpares) return false;
    const EDITABLE_CONFIGURATION& e = *q.e();
    const editable_array& mine = *q.a();
    const uint32_t arrays = kv::min_of<uint32_t>(e.editable_array_count, kMaxEditableArrays);
    const uint32_t my_count = kv::min_of<uint32_t>(mine.spare_drive_count, kMaxEditableArrayDrives);
    for (uint32_t other = 0; other < arrays; ++other) {
        // The array list may have empty slots. The array itself is skipped by comparing addresses,
        // as it would otherwise find its own spares and always answer true.
        const editable_array* o = e.editable_array_list[other];
        if (!o || o == &mine || OV_GetEditableArraySpareType(q.cda, static_cast<uint16_t>(other)) != kSharedSpares)
            continue;
        const uint32_t count = kv::min_of<uint32_t>(o->spare_drive_count, kMaxEditableArrayDrives);
        // One common drive is enough: with spares 5 and 9 here and 9 and 12 there, the search for
        // 9 succeeds.
        for (uint32_t i = 0; i < my_count; ++i)
            if (lists(o->spare_drives, count, mine.spare_drives[i])) return true;
    }
    return false;
}
// Neither in factory state nor owned, foreign and owned, or locked.
bool unusable_sed(PCDA cda, uint16_t pd) {
    // Read once, so the three conditions judge the same state of the drive.
    const uint64_t info = OV_GetPhysicalDriveEncryptionInfo(cda, pd);
    // A drive in factory state, or owned by this controller, is usable as long as it is not
    // locked. Foreign and owned together is refused although the owned bit alone would satisfy the
    // first condition.
    return !ms::has(info, ms::kDriveFactoryState | ms::kDriveOwned) ||
           (info & kv::kDriveForeignSED) == kv::kDriveForeignSED || ms::has(info, ms::kDriveLocked);
}

// Answers of the SED array check, which allows with 0.
enum EnableArrayCode : uint32_t {
    // The act compares with this 0 and gives the host just 0 or 1; the reason for a refusal comes
    // from the check.
    kEnableArrayAllowed = 0,
    kEnableArrayNoCopy = 1,
    kEnableArrayNoArray = 2,
    kEnableArrayControllerEncryption = 3,
    kEnableArrayNoSupport = 4,
    kEnableArrayNotEnabled = 5,
    kEnableArrayAdapterPasswordAwaited = 6,
    kEnableArrayAlready = 7,
    kEnableArrayPlainDrive = 8,  // a drive that is no SED
    kEnableArrayMixedKinds = 9,  // Opal and enterprise drives together
    kEnableArrayUnusableSED = 10,
    kEnableArraySharedSpare = 11,  // a spare shared with another array
    kEnableArrayLUCache = 12,
    kEnableArrayBusy = 13,
    kEnableArrayRemoteKeyMissing = 14,
    kEnableArrayExistingDrive = 15,  // a logical drive already on the controller
};
// The first two rows must stay in front, since those after them read the configuration and the
// array without testing for null. The controller's state is judged before the array's, and the
// walk over all drives, which asks for each drive's encryption information, comes last.
const ArrayRule kEnableArrayRules[] = {
    {.holds = [](const ArrayAsk& q) { return q.e() == nullptr; }, .code = kEnableArrayNoCopy},
    {.holds = [](const ArrayAsk& q) { return q.a() == nullptr; }, .code = kEnableArrayNoArray},
    {.holds = [](const ArrayAsk& q) { return (q.e()->flags & kConfigEncryptionEnabled) != 0; },
     .code = kEnableArrayControllerEncryption},
    {.holds = [](const ArrayAsk& q) { return !ms::supported(q.cda); }, .code = kEnableArrayNoSupport},
    {.holds = [](const ArrayAsk& q) { return !ms::has(q.s(), ms::kEnabled); }, .code = kEnableArrayNotEnabled},
    {.holds = [](const ArrayAsk& q) { return ms::has(q.s(), ms::kWaitingOnAdapterPassword); },
     .code = kEnableArrayAdapterPasswordAwaited},
    {.holds =
         [](const ArrayAsk& q) {
             // Concerns the remote mode alone, and either an enabled adapter password or an
             // obtained remote key satisfies it; the refusal needs both to be missing.
             return ms::mode_of(q.s()) == ms::kModeRemote &&
                    !ms::has(q.s(), ms::kAdapterPasswordEnabled | ms::kRemoteKeyObtained);
         },
     .code = kEnableArrayRemoteKeyMissing},
    {.holds = [](const ArrayAsk& q) { return (q.a()->flags & kEditableArraySEDEncrypted) != 0; },
     .code = kEnableArrayAlready},
    {.holds = spare_shared_elsewhere, .code = kEnableArraySharedSpare},
    {.holds =
         [](const ArrayAsk& q) {
             // An array marked new in this configuration skips the status test.
             if (q.a()->flags & kEditableArrayNew) return false;
             const uint32_t s = OV_GetEditableArrayStatusInfo(q.cda, static_cast<uint16_t>(q.array));
             // Whole values are compared, not bits, so any other status, even one of these two
             // with a further bit set, counts as busy.
             return s != kArrayNothing && s != kArrayLayoutNotFinal;
         },
     .code = kEnableArrayBusy},
    {.holds =
         [](const ArrayAsk& q) {
             // kWalkEnd in this field means that no logical drive is linked for the cache; one
             // linked logical drive refuses the whole array.
             return q.any_ld([](const editable_ld& ld) { return ld.lu_cache_ld_number != kv::kWalkEnd; });
         },
     .code = kEnableArrayLUCache},
    {.holds =
         [](const ArrayAsk& q) {
             // Encryption can be chosen only while all the array's logical drives are new in this
             // configuration. With two new ones and one that lacks the flag, the answer is 15.
             return q.any_ld([](const editable_ld& ld) { return !(ld.flags & kEditableLDNewDrive); });
         },
     .code = kEnableArrayExistingDrive},
    {.holds = [](const ArrayAsk& q) { return (q.a()->common_sed_type & kv::kSEDTypeNone) != 0; },
     .code = kEnableArrayPlainDrive},
    {.holds =
         [](const ArrayAsk& q) {
             // The field gathers the kinds of the array's drives as bits, so either kind alone
             // passes and the refusal needs both bits.
             constexpr uint8_t kBothKinds = kv::kSEDTypeOpal | kv::kSEDTypeEnterprise;
             return (q.a()->common_sed_type & kBothKinds) == kBothKinds;
         },
     .code = kEnableArrayMixedKinds},
    {.holds = [](const ArrayAsk& q) { return q.any_drive([&](uint16_t pd) { return unusable_sed(q.cda, pd); }); },
     .code = kEnableArrayUnusableSED},
};

// The selection records' check and act, over their own rows and codes.
uint8_t* bitmap_of(Selection& r) { return r.selection.pbDriveBitmap; }
// The two record types keep their bitmap in different members; the overloads let the templates
// below serve both.
uint8_t* bitmap_of(Import& r) { return r.payload.pbDriveBitmap; }
// Runs the table that belongs to the operation. The record type and the table are chosen by the
// caller and have to fit each other, as nothing here ties them together.
template <class Record, size_t N>
uint32_t can_select(Record* r, uint32_t pd, const DriveRule (&rules)[N]) {
    // Must come first, because the controller pointer and the bitmap are read from the record.
    if (!r) return kSelectNoRecord;
    return ms::first_code(rules, DriveAsk{.cda = r->controller, .pd = pd, .bitmap = bitmap_of(*r)});
}
// Runs the full check again rather than rely on the host having asked. The detailed code is
// dropped, so a host that wants the reason calls the matching check.
template <class Record, size_t N>
uint32_t do_select(Record* r, uint32_t pd, const DriveRule (&rules)[N], uint32_t selected, uint32_t refused) {
    if (can_select(r, pd, rules) != kSelectAllowed) return refused;
    // Changes the record only; nothing reaches the controller before the commit. A second call for
    // the same drive is refused by the already-selected row and leaves the bit set.
    select(bitmap_of(*r), pd);
    return selected;
}

}  // namespace

extern "C" {

// ---- Take ownership
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(PCDA cda, SEDDriveSelectionForUpdate** record) {
    // The calls belong in this order: make the record, add drives one by one with the act, commit
    // once with the update call, then destroy the record. Revert and import follow the same path
    // with their own tables.
    return make(cda, record, kTakeOwnershipMaker, kOwnMakerNoMemory);
}
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionTakeOwnership(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    return can_select(record, pd, kTakeOwnershipRules);
}
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionTakeOwnership(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    return do_select(record, pd, kTakeOwnershipRules, kSelectDone, kSelectRefused);
}
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionTakeOwnershipInfo(SEDDriveSelectionForUpdate* record) {
    // The record is not freed by the commit, whether it succeeds or fails; the destroy call is
    // still due.
    return commit_selection(record, kSEDSubTakeOwnership);
}
KV_API void OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(SEDDriveSelectionForUpdate* record) {
    ms::destroy(record);
}

// ---- Revert
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionRevertForUpdate(PCDA cda, SEDDriveSelectionForUpdate** record) {
    return make(cda, record, kRevertMaker, kRevertMakerNoMemory);
}
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionRevert(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    return can_select(record, pd, kRevertRules);
}
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionRevert(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    // The answers go in with 0 for added and 1 for refused, the opposite sense of 1 in the other
    // two acts.
    return do_select(record, pd, kRevertRules, kRevertSelectDone, kRevertSelectRefused);
}
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionRevertInfo(SEDDriveSelectionForUpdate* record) {
    // Same commit as take-ownership; the sub-command alone tells the controller what to do with
    // the bitmap.
    return commit_selection(record, kSEDSubRevert);
}
KV_API void OV_DestroyPhysicalDriveSEDEncryptionRevertForUpdate(SEDDriveSelectionForUpdate* record) {
    ms::destroy(record);
}

// ---- Import drive by drive
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionImportForUpdate(PCDA cda, SEDImportForUpdate** record) {
    return make(cda, record, kImportMaker, kImportMakerNoMemory);
}
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionImport(SEDImportForUpdate* record, uint32_t pd) {
    return can_select(record, pd, kImportRules);
}
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionImport(SEDImportForUpdate* record, uint32_t pd) {
    return do_select(record, pd, kImportRules, kSelectDone, kSelectRefused);
}
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionImportInfo(SEDImportForUpdate* record, const char* key,
                                                             uint32_t key_size, const char* identifier,
                                                             uint32_t identifier_size) {
    // The drives were gathered without a key; key and identifier are given only now, at the
    // commit.
    if (!record) return kCommitNoRecord;
    const KeyArgs k{key, key_size, identifier, identifier_size};
    // Missing arguments are judged before the selection and excessive sizes after it. A 40-byte
    // key with no drive selected therefore answers 2, and the same key with a drive selected
    // answers 3.
    if (!key || key_size == 0) return kImportCommitBadKey;
    if ((identifier == nullptr) != (identifier_size == 0)) return kImportCommitBadIdentifier;
    if (none_selected(record->payload.pbDriveBitmap)) return kCommitNothingSelected;
    if (key_size > kMaxSEDIdentifierSize) return kImportCommitBadKey;
    if (identifier_size > kMaxSEDIdentifierSize) return kImportCommitBadIdentifier;
    // A reference, so the key goes into the record's own payload beside the drive bitmap already
    // gathered there.
    MANAGED_SED_IMPORT& p = record->payload;
    // Both fields are cleared first, as a record may be committed more than once: a shorter key
    // would leave the end of the former one behind, and a missing identifier would leave the old
    // one in place.
    kv::wipe(p.sForeignMasterKey);
    kv::wipe(p.sForeignMasterKeyIdentifier);
    put_foreign_key(p, k);
    return send_import(record->controller, p) ? kCommitDone : kImportCommitFailed;
}
KV_API void OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(SEDImportForUpdate* record) { ms::destroy(record); }

// ---- Import every foreign SED
KV_API uint32_t OV_CanImportControllerForeignSED(PCDA cda, const char* key, uint32_t key_size, const char* identifier,
                                                 uint32_t identifier_size) {
    // May be asked with all four key arguments empty, which tests the controller alone.
    return ms::first_code(kImportAllRules, ForeignAsk{.cda = cda, .k = {key, key_size, identifier, identifier_size}});
}
KV_API uint32_t OV_DoImportControllerForeignSED(PCDA cda, const char* key, uint32_t key_size, const char* identifier,
                                                uint32_t identifier_size) {
    // The key is demanded here because the check accepts a call without one. No record is
    // involved, and every refusal comes back as the same 2.
    if (!key || !key_size ||
        OV_CanImportControllerForeignSED(cda, key, key_size, identifier, identifier_size) != kImportAllAllowed)
        return kImportAllActFailed;
    MANAGED_SED_IMPORT p{};
    // Selects all drives that the walk gives; numbers beyond the library's limit are dropped
    // before they can index the bitmap.
    for (uint16_t pd = OV_EnumerateControllerForeignSED(cda, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateControllerForeignSED(cda, pd))
        if (pd < kMaxPhysicalDrivesSupported) select(p.pbDriveBitmap, pd);
    put_foreign_key(p, KeyArgs{key, key_size, identifier, identifier_size});
    // Success is 1 and failure 2 here, so the answer must not be tested as zero or non-zero.
    return send_import(cda, p) ? kImportAllActDone : kImportAllActFailed;
}

// ---- PSID revert
KV_API uint32_t OV_CheckSEDEncryptionPhysicalDrivePSID(const char* psid, uint32_t length) {
    // Returned alone, since without a text neither its length nor its characters can be judged.
    if (!psid) return kPSIDNoText;
    // Remembered instead of returned at once, so that a bad character found below can be reported
    // together with it.
    const bool bad_length = length < kShortestPSID || length > kSEDTextField;
    // At most 34 characters are looked at; a zero byte within the length is not a letter.
    const uint32_t scanned = kv::min_of<uint32_t>(length, kPSIDScanned);
    for (uint32_t i = 0; i < scanned; ++i) {
        const uint8_t c = static_cast<uint8_t>(psid[i]);
        // Plain ranges instead of isalnum, whose answer depends on the locale.
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Stops at the first bad character. The six characters AB-123 stop at the dash and answer
        // 4 | 2 = 6; AB-12345 has a good length and answers 2.
        if (!alnum) return bad_length ? kPSIDBadLength | kPSIDBadCharacter : kPSIDBadCharacter;
    }
    return bad_length ? kPSIDBadLength : kPSIDFits;
}
KV_API uint32_t OV_CanRevertPhysicalDriveSEDEncryptionPSID(PCDA cda, uint32_t pd, const char* psid, uint32_t size) {
    // Tested ahead of the table, whose rows ask the controller and the drive at once.
    if (!kv::cda_ok(cda)) return kPSIDNoSupport;
    return ms::first_code(kPSIDRevertRules, DriveAsk{.cda = cda, .pd = pd, .text = psid, .size = size});
}
KV_API uint32_t OV_DoRevertPhysicalDriveSEDEncryptionPSID(PCDA cda, uint32_t pd, const char* psid, uint32_t size) {
    // Any refusal becomes 1, the same answer as a failed send; the reason has to be asked from the
    // check.
    if (!psid || !size || OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda, pd, psid, size) != kPSIDAllowed)
        return kPSIDActFailed;
    MANAGED_SED_PSID_REVERT p{};
    // The drive is named by number, as this request takes one drive and not a bitmap. The check
    // has already bounded the number.
    p.dwDriveNumber = pd;
    ms::put_text(p.sPSID, kSEDTextField, psid, size);
    // A failed send returns before the refresh, unlike the bitmap commits and the imports, which
    // refresh either way.
    if (!ms::send(cda, kSEDSubPSIDRevert, p)) return kPSIDActFailed;
    OV_ReInitializeCDA(cda);
    return kPSIDActDone;
}

// ---- Unlock with the adapter password
KV_API uint32_t OV_CanUnlockControllerWithSEDEncryption(PCDA cda, const char* password, uint32_t size) {
    if (!kv::cda_ok(cda)) return kSEDUnlockNoSupport;
    // The last argument replaces the usual 0 as the answer when nothing refuses.
    return ms::first_code(kUnlockRules, UnlockAsk{.cda = cda, .password = password, .size = size}, kAllowedUnlock);
}
KV_API uint32_t OV_DoUnlockControllerWithSEDEncryption(PCDA cda, const char* password, uint32_t size) {
    // The act's answers are 1 for unlocked and 0 for everything else, a failed send included.
    if (OV_CanUnlockControllerWithSEDEncryption(cda, password, size) != kAllowedUnlock) return 0;
    MANAGED_SED_UNLOCK p{};
    ms::put_text(p.sAdapterPassword, kSEDTextField, password, size);
    if (!ms::send(cda, kSEDSubUnlock, p)) return 0;
    // Needed after the unlock, as the area still holds the state from when the password was
    // awaited. A failed send leaves the area as it was.
    OV_ReInitializeCDA(cda);
    return 1;
}

// ---- SED arrays
KV_API uint32_t OV_CanEnableEditableArraySEDEncryption(PCDA cda, uint32_t array) {
    // Judges the editable copy, so it can be asked again after each change to the configuration.
    return ms::first_code(kEnableArrayRules, ArrayAsk{.cda = cda, .array = array});
}
KV_API uint32_t OV_DoEnableEditableArraySEDEncryption(PCDA cda, uint32_t array) {
    // Besides refusing, this guarantees that the array pointer fetched next is not null, since a
    // missing array has a code of its own.
    if (OV_CanEnableEditableArraySEDEncryption(cda, array) != kEnableArrayAllowed) return kEnableArrayActRefused;
    editable_array* a = kv::editable_array_at(cda, array);
    // Marks the editable configuration only; no request is sent from here. Once set, the flag
    // makes a second call answer refused through the already-encrypted row.
    a->flags |= kEditableArraySEDEncrypted;
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxEditableArrayLogicalDrives);
    // The logical drives are marked along with their array so that the two levels agree. Entries
    // without an editable record are passed over, as in any_ld.
    for (uint32_t i = 0; i < count; ++i)
        if (editable_ld* ld = kv::editable_ld_at(cda, a->logical_drives[i])) ld->flags |= kEditableLDSEDEncrypt;
    return kEnableArrayActDone;
}

KV_API uint32_t OV_CanImportForeignSEDArray(PCDA cda, uint32_t array, const char* key, uint32_t key_size,
                                            const char* identifier, uint32_t identifier_size) {
    // An area that is not ready answers the same 1 as a controller without support.
    if (!kv::cda_ok(cda)) return kImportArrayNoSupport;
    return ms::first_code(kImportArrayRules, ForeignAsk{.cda = cda,
                                                        .array = array,
                                                        .k = {key, key_size, identifier, identifier_size}});
}
KV_API uint32_t OV_DoImportForeignSEDArray(PCDA cda, uint32_t array, const char* key, uint32_t key_size,
                                           const char* identifier, uint32_t identifier_size) {
    // As in the import of every foreign SED, the check would pass without a key, so the act tests
    // for it first.
    if (!key || !key_size ||
        OV_CanImportForeignSEDArray(cda, array, key, key_size, identifier, identifier_size) != kImportArrayAllowed)
        return kImportArrayActFailed;
    MANAGED_SED_IMPORT p{};
    // The result can be ignored: the check's last row has just found at least one such drive with
    // the same function.
    array_foreign_drives(cda, array16(array), p.pbDriveBitmap);
    put_foreign_key(p, KeyArgs{key, key_size, identifier, identifier_size});
    return send_import(cda, p) ? kImportArrayActDone : kImportArrayActFailed;
}

KV_API uint32_t _OV_PhysicalDriveIsImportableForeignSED(PCDA cda, uint32_t pd) {
    // The limit also makes the later cast to 16 bits lossless.
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return 0;
    // Both bits of kDriveForeignSED must be set and no bit of the wider failure mask: status 0x200
    // answers 0, while 0x4000 lies outside the mask and does not matter here.
    return (OV_GetPhysicalDriveEncryptionInfo(cda, pd) & kv::kDriveForeignSED) == kv::kDriveForeignSED &&
                   !(OV_GetPhysicalDriveStatusInfo(cda, static_cast<uint16_t>(pd)) & kStatusFailedDrive)
               ? 1
               : 0;
}

// Packs two answers into 64 bits: the number of logical drives in the upper half and the place of
// ld in the lower. With three logical drives and ld second in the list the result is
// 0x0000000300000001.
KV_API uint64_t _OV_EditableArrayLogicalDriveAt(PCDA cda, uint32_t array, uint32_t ld) {
    const editable_array* a = kv::editable_array_at(cda, array);
    // The upper half is 0 here, so a missing array looks the same as an array without logical
    // drives.
    if (!a) return UINT32_MAX;
    // The cut count limits the search alone; the upper half of the result reports the stored count
    // as it is.
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxEditableArrayLogicalDrives);
    uint32_t place = UINT32_MAX;
    // Ends at the first match. If ld is not listed, the place keeps UINT32_MAX, which the caller
    // has to test before using it as an index.
    for (uint32_t i = 0; i < count && place == UINT32_MAX; ++i)
        if (a->logical_drives[i] == ld) place = i;
    return static_cast<uint64_t>(a->logical_drive_count) << 32 | place;
}

}  // extern "C"
