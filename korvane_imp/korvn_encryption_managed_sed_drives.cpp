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
constexpr uint32_t kStatusFailedDrive = 0xC00300;
constexpr uint32_t kStatusRefused = 0x4000;
// Basic information: shingled recording kinds, another refusal, import support.
constexpr uint32_t kBasicShingled = 0x100 | 0x200 | 0x400;
constexpr uint32_t kBasicRefused = 0x2000;
constexpr uint32_t kBasicImportable = 0x80;
// Usage values of drives these operations may work on.
constexpr uint32_t kUsageUnassigned = 1, kUsageOutside = 8, kUsageOutsideOther = 10;
using namespace kv::array_status;
constexpr uint32_t kMaxSEDIdentifierSize = 33;

bool busy(uint64_t status) {
    return ms::has(status, ms::kOperationInProgress | ms::kWaitingOnAdapterPassword | ms::kWaitingOnMasterKey |
                               ms::kWaitingOnRekey | ms::kWaitingOnKeyCreation);
}

// A drive number the library keeps and the controller supports.
bool drive_in_range(PCDA cda, uint32_t pd) {
    return pd < kMaxPhysicalDrivesSupported && OV_RequestIdentifyControllerBuffer(cda) &&
           pd < cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported;
}
// Numbers beyond the drives never reach a 16-bit getter cut to another drive.
uint16_t drive16(uint32_t pd) { return pd < kMaxPhysicalDrivesSupported ? static_cast<uint16_t>(pd) : kv::kWalkEnd; }

bool selected(const uint8_t* bitmap, uint32_t pd) { return (bitmap[pd / 8] >> (pd % 8)) & 1; }
void select(uint8_t* bitmap, uint32_t pd) { bitmap[pd / 8] = static_cast<uint8_t>(bitmap[pd / 8] | (1u << (pd % 8))); }
bool none_selected(const uint8_t* bitmap) {
    for (uint32_t i = 0; i < kSEDDriveBitmapSize; ++i)
        if (bitmap[i]) return false;
    return true;
}

// One drive asked about, with the selection it would join (if any).
struct DriveAsk {
    PCDA cda;
    uint32_t pd;
    const uint8_t* bitmap = nullptr;
    const char* text = nullptr;  // the PSID
    uint32_t size = 0;

    uint16_t d() const { return drive16(pd); }
    bool out_of_range() const { return !drive_in_range(cda, pd); }
    bool absent() const { return out_of_range() || !OV_IsPhysicalDrivePresent(cda, d()); }
    uint64_t info() const { return OV_GetPhysicalDriveEncryptionInfo(cda, d()); }
    bool info_has(uint64_t bits) const { return ms::has(info(), bits); }
    uint32_t status_info() const { return OV_GetPhysicalDriveStatusInfo(cda, d()); }
    uint32_t usage() const { return OV_GetPhysicalDriveUsageInfo(cda, d()); }
    uint32_t basic() const { return OV_GetPhysicalDriveBasicInfo(cda, d()); }
    bool usage_not(std::initializer_list<uint32_t> allowed) const {
        const uint32_t u = usage();
        for (uint32_t a : allowed)
            if (u == a) return false;
        return true;
    }
    uint32_t mode() const { return ms::mode_of(OV_GetControllerSEDEncryptionStatus(cda)); }
    bool already() const { return selected(bitmap, pd); }
};
using DriveRule = ms::Rule<DriveAsk>;

const DriveRule kTakeOwnershipRules[] = {
    {.holds = [](const DriveAsk& a) { return !a.bitmap; }, .code = 1},
    {.holds = [](const DriveAsk& a) { return a.absent(); }, .code = 7},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusFailed) != 0; }, .code = 8},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusRefused) != 0; }, .code = 12},
    {.holds = [](const DriveAsk& a) { return a.usage_not({kUsageUnassigned, kUsageOutside}); }, .code = 9},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = 2},
    {.holds = [](const DriveAsk& a) { return a.mode() == ms::kModeDisabled; }, .code = 3},
    {.holds = [](const DriveAsk& a) { return a.info_has(ms::kDriveQualifying | ms::kDriveSEDOperation); }, .code = 4},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveFactoryState); }, .code = 5},
    {.holds = [](const DriveAsk& a) { return a.already(); }, .code = 6},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicShingled) != 0; }, .code = 10},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicRefused) != 0; }, .code = 11},
};

const DriveRule kImportRules[] = {
    {.holds = [](const DriveAsk& a) { return !a.bitmap; }, .code = 1},
    {.holds = [](const DriveAsk& a) { return a.out_of_range() || !(a.basic() & kBasicImportable); }, .code = 2},
    {.holds = [](const DriveAsk& a) { return a.mode() == ms::kModeDisabled; }, .code = 4},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = 3},
    {.holds =
         [](const DriveAsk& a) {
             return (a.info() & (ms::kDriveForeign | ms::kDriveOwned)) != (ms::kDriveForeign | ms::kDriveOwned);
         },
     .code = 5},
    {.holds = [](const DriveAsk& a) { return a.already(); }, .code = 6},
    {.holds = [](const DriveAsk& a) { return a.usage_not({kUsageUnassigned, kUsageOutside, kUsageOutsideOther}); },
     .code = 7},
};

const DriveRule kRevertRules[] = {
    {.holds = [](const DriveAsk& a) { return !a.bitmap; }, .code = 1},
    {.holds = [](const DriveAsk& a) { return a.absent(); }, .code = 7},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusFailed) != 0; }, .code = 8},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = 2},
    {.holds = [](const DriveAsk& a) { return a.info_has(ms::kDriveFactoryState); }, .code = 3},
    {.holds = [](const DriveAsk& a) { return a.info_has(ms::kDriveForeign); }, .code = 9},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveOwned); }, .code = 4},
    {.holds = [](const DriveAsk& a) { return a.already(); }, .code = 5},
    {.holds = [](const DriveAsk& a) { return a.usage_not({kUsageUnassigned, kUsageOutside, kUsageOutsideOther}); },
     .code = 6},
};

const DriveRule kPSIDRevertRules[] = {
    {.holds = [](const DriveAsk& a) { return ms::supported(a.cda) && a.absent(); }, .code = 2},
    {.holds = [](const DriveAsk& a) { return (a.status_info() & kStatusFailedDrive) != 0; }, .code = 3},
    {.holds = [](const DriveAsk& a) { return !a.info_has(ms::kDriveSED); }, .code = 4},
    {.holds = [](const DriveAsk& a) { return !ms::supported(a.cda); }, .code = 1},
    {.holds =
         [](const DriveAsk& a) {
             return ms::has(OV_GetControllerSEDEncryptionStatus(a.cda), ms::kOperationInProgress);
         },
     .code = 7},
    {.holds = [](const DriveAsk& a) { return a.usage_not({kUsageUnassigned, kUsageOutside, kUsageOutsideOther}); },
     .code = 5},
    {.holds =
         [](const DriveAsk& a) {
             return !a.text || !a.size ||
                    OV_CheckSEDEncryptionPhysicalDrivePSID(a.text, ms::text_length(a.text, a.size)) != 0;
         },
     .code = 6},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicShingled) != 0; }, .code = 8},
    {.holds = [](const DriveAsk& a) { return (a.basic() & kBasicRefused) != 0; }, .code = 9},
};

// The makers of the selection records: each lists its refusals in its own
// order and with its own codes.
struct MakerAsk {
    PCDA cda;
    bool out_missing;
    uint64_t status() const { return OV_GetControllerSEDEncryptionStatus(cda); }
};
using MakerRule = ms::Rule<MakerAsk>;
bool maker_unsupported(const MakerAsk& a) { return !ms::supported(a.cda); }
bool maker_busy(const MakerAsk& a) { return busy(a.status()); }
bool maker_disabled(const MakerAsk& a) { return ms::mode_of(a.status()) == ms::kModeDisabled; }
bool maker_out_missing(const MakerAsk& a) { return a.out_missing; }

const MakerRule kTakeOwnershipMaker[] = {
    {.holds = maker_out_missing, .code = 5},
    {.holds = maker_unsupported, .code = 1},
    {.holds = maker_busy, .code = 4},
    {.holds = maker_disabled, .code = 3},
};
const MakerRule kRevertMaker[] = {
    {.holds = maker_out_missing, .code = 1},
    {.holds = maker_unsupported, .code = 2},
    {.holds = maker_disabled, .code = 3},
    {.holds = maker_busy, .code = 4},
};
const MakerRule kImportMaker[] = {
    {.holds = maker_out_missing, .code = 6},
    {.holds = maker_unsupported, .code = 1},
    {.holds = maker_disabled, .code = 3},
    {.holds = maker_busy, .code = 5},
    {.holds = [](const MakerAsk& a) { return OV_EnumerateControllerForeignSED(a.cda, kv::kWalkEnd) == kv::kWalkEnd; },
     .code = 4},
};

template <class Record, size_t N>
uint32_t make(PCDA cda, Record** out, const MakerRule (&rules)[N], uint32_t no_memory) {
    if (out) *out = nullptr;
    if (const uint32_t refused = ms::first_code(rules, MakerAsk{.cda = cda, .out_missing = out == nullptr}))
        return refused;
    auto* r = static_cast<Record*>(kv::alloc_zeroed(sizeof(Record)));
    if (!r) return no_memory;
    r->controller = cda;
    *out = r;
    return 0;
}

// Sends a drive bitmap (sub 6 or 8) and refreshes the area whatever the answer.
uint32_t commit_selection(Selection* r, uint32_t sub) {
    if (!r) return 1;
    if (none_selected(r->selection.pbDriveBitmap)) return 2;
    MANAGED_SED_DRIVE_BITMAP p = r->selection;
    const bool ok = ms::send(r->controller, sub, p);
    OV_ReInitializeCDA(r->controller);
    return ok ? 0 : 3;
}

// The key and identifier arguments of the imports.
struct KeyArgs {
    const char* key;
    uint32_t key_size;
    const char* identifier;
    uint32_t identifier_size;

    bool any() const { return key || key_size || identifier || identifier_size; }
    bool bad_key() const { return any() && (!key || key_size < 1 || key_size > kMaxSEDIdentifierSize); }
    bool bad_identifier() const {
        return (identifier == nullptr) != (identifier_size == 0) || identifier_size > kMaxSEDIdentifierSize;
    }
};

// Key and identifier (at most 32 bytes each, as they are) into an import payload.
void put_foreign_key(MANAGED_SED_IMPORT& p, const KeyArgs& k) {
    ms::put_bytes(p.sForeignMasterKey, kSEDTextField, k.key, k.key_size);
    if (k.identifier) ms::put_bytes(p.sForeignMasterKeyIdentifier, kSEDTextField, k.identifier, k.identifier_size);
}

// Sends an import payload and refreshes the area whatever the answer.
bool send_import(PCDA cda, MANAGED_SED_IMPORT& p) {
    const bool ok = ms::send(cda, kSEDSubImport, p);
    OV_ReInitializeCDA(cda);
    return ok;
}

struct ForeignAsk {
    PCDA cda;
    uint32_t array = 0;
    KeyArgs k;
    uint64_t status() const { return OV_GetControllerSEDEncryptionStatus(cda); }
};
using ForeignRule = ms::Rule<ForeignAsk>;

const ForeignRule kImportAllRules[] = {
    {.holds = [](const ForeignAsk& a) { return !ms::supported(a.cda); }, .code = 1},
    {.holds = [](const ForeignAsk& a) { return ms::mode_of(a.status()) == ms::kModeDisabled; }, .code = 2},
    {.holds = [](const ForeignAsk& a) { return ms::has(a.status(), ms::kWaitingOnAdapterPassword); }, .code = 7},
    {.holds = [](const ForeignAsk& a) { return ms::has(a.status(), ms::kOperationInProgress); }, .code = 4},
    {.holds =
         [](const ForeignAsk& a) { return OV_EnumerateControllerForeignSED(a.cda, kv::kWalkEnd) == kv::kWalkEnd; },
     .code = 3},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_key(); }, .code = 5},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_identifier(); }, .code = 6},
};

// The array's drives that are importable foreign SEDs, into `bitmap` when given.
bool array_foreign_drives(PCDA cda, uint16_t array, uint8_t* bitmap) {
    bool any = false;
    for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(cda, array, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateArrayPhysicalDrives(cda, array, pd)) {
        if (pd >= kMaxPhysicalDrivesSupported || !_OV_PhysicalDriveIsImportableForeignSED(cda, pd)) continue;
        any = true;
        if (bitmap) select(bitmap, pd);
    }
    return any;
}
uint16_t array16(uint32_t array) { return array < kMaxArraysSupported ? static_cast<uint16_t>(array) : kv::kWalkEnd; }

const ForeignRule kImportArrayRules[] = {
    {.holds = [](const ForeignAsk& a) { return !ms::supported(a.cda); }, .code = 1},
    {.holds = [](const ForeignAsk& a) { return !ms::has(a.status(), ms::kEnabled); }, .code = 6},
    {.holds = [](const ForeignAsk& a) { return ms::has(a.status(), ms::kWaitingOnAdapterPassword); }, .code = 8},
    {.holds =
         [](const ForeignAsk& a) {
             const uint16_t first = OV_EnumerateArrayLogicalDrives(a.cda, array16(a.array), kv::kWalkEnd);
             return first != kv::kWalkEnd && !(OV_GetLogicalDriveEncryptionInfo(a.cda, first) & ms::kLDSEDSecured);
         },
     .code = 2},
    {.holds = [](const ForeignAsk& a) { return !(OV_GetArrayStatusInfo(a.cda, array16(a.array)) & kArrayForeignSED); },
     .code = 3},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_key(); }, .code = 4},
    {.holds = [](const ForeignAsk& a) { return a.k.bad_identifier(); }, .code = 5},
    {.holds = [](const ForeignAsk& a) { return !array_foreign_drives(a.cda, array16(a.array), nullptr); }, .code = 9},
};

struct UnlockAsk {
    PCDA cda;
    const char* password;
    uint32_t size;
    uint64_t status() const { return OV_GetControllerSEDEncryptionStatus(cda); }
};
using UnlockRule = ms::Rule<UnlockAsk>;
constexpr uint32_t kAllowedUnlock = 1;
const UnlockRule kUnlockRules[] = {
    {.holds = [](const UnlockAsk& a) { return !ms::supported(a.cda); }, .code = 2},
    {.holds = [](const UnlockAsk& a) { return !ms::has(a.status(), ms::kEnabled); }, .code = 3},
    {.holds = [](const UnlockAsk& a) { return !ms::has(a.status(), ms::kAdapterPasswordEnabled); }, .code = 4},
    {.holds = [](const UnlockAsk& a) { return (OV_GetSEDEncryptionAdapterPasswordStatus(a.cda) >> 32) == 0; },
     .code = 5},
    {.holds = [](const UnlockAsk& a) { return !ms::has(a.status(), ms::kWaitingOnAdapterPassword); }, .code = 7},
    {.holds =
         [](const UnlockAsk& a) {
             const uint32_t n = ms::text_length(a.password, a.size);
             return !a.password || a.size == 0 || n == 0 || n > kSEDTextField;
         },
     .code = 6},
};

// ---- SED arrays of the editable configuration
struct ArrayAsk {
    PCDA cda;
    uint32_t array;
    const EDITABLE_CONFIGURATION* e() const { return kv::editable(cda); }
    const editable_array* a() const { return kv::editable_array_at(cda, array); }
    uint64_t s() const { return e()->controller_sed_encryption_status; }
    // Each logical drive of the array that has its editable record.
    template <class Match>
    bool any_ld(Match match) const {
        const editable_array& arr = *a();
        const uint32_t count = kv::min_of<uint32_t>(arr.logical_drive_count, kMaxEditableArrayLogicalDrives);
        for (uint32_t i = 0; i < count; ++i)
            if (const editable_ld* ld = kv::editable_ld_at(cda, arr.logical_drives[i]); ld && match(*ld)) return true;
        return false;
    }
    // Each data and spare drive of the array.
    template <class Match>
    bool any_drive(Match match) const {
        const editable_array& arr = *a();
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
bool lists(const uint16_t* list, uint32_t count, uint16_t pd) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == pd) return true;
    return false;
}
// One of the array's spares is also a spare of another array whose spares are shared.
bool spare_shared_elsewhere(const ArrayAsk& q) {
    if (OV_GetEditableArraySpareType(q.cda, static_cast<uint16_t>(q.array)) != kSharedSpares) return false;
    const EDITABLE_CONFIGURATION& e = *q.e();
    const editable_array& mine = *q.a();
    const uint32_t arrays = kv::min_of<uint32_t>(e.editable_array_count, kMaxEditableArrays);
    const uint32_t my_count = kv::min_of<uint32_t>(mine.spare_drive_count, kMaxEditableArrayDrives);
    for (uint32_t other = 0; other < arrays; ++other) {
        const editable_array* o = e.editable_array_list[other];
        if (!o || o == &mine || OV_GetEditableArraySpareType(q.cda, static_cast<uint16_t>(other)) != kSharedSpares)
            continue;
        const uint32_t count = kv::min_of<uint32_t>(o->spare_drive_count, kMaxEditableArrayDrives);
        for (uint32_t i = 0; i < my_count; ++i)
            if (lists(o->spare_drives, count, mine.spare_drives[i])) return true;
    }
    return false;
}
// Neither in factory state nor owned, foreign and owned, or locked.
bool unusable_sed(PCDA cda, uint16_t pd) {
    const uint64_t info = OV_GetPhysicalDriveEncryptionInfo(cda, pd);
    return !ms::has(info, ms::kDriveFactoryState | ms::kDriveOwned) ||
           (info & kv::kDriveForeignSED) == kv::kDriveForeignSED || ms::has(info, ms::kDriveLocked);
}

const ArrayRule kEnableArrayRules[] = {
    {.holds = [](const ArrayAsk& q) { return q.e() == nullptr; }, .code = 1},
    {.holds = [](const ArrayAsk& q) { return q.a() == nullptr; }, .code = 2},
    {.holds = [](const ArrayAsk& q) { return (q.e()->flags & kConfigEncryptionEnabled) != 0; }, .code = 3},
    {.holds = [](const ArrayAsk& q) { return !ms::supported(q.cda); }, .code = 4},
    {.holds = [](const ArrayAsk& q) { return !ms::has(q.s(), ms::kEnabled); }, .code = 5},
    {.holds = [](const ArrayAsk& q) { return ms::has(q.s(), ms::kWaitingOnAdapterPassword); }, .code = 6},
    {.holds =
         [](const ArrayAsk& q) {
             return ms::mode_of(q.s()) == ms::kModeRemote &&
                    !ms::has(q.s(), ms::kAdapterPasswordEnabled | ms::kRemoteKeyObtained);
         },
     .code = 14},
    {.holds = [](const ArrayAsk& q) { return (q.a()->flags & kEditableArraySEDEncrypted) != 0; }, .code = 7},
    {.holds = spare_shared_elsewhere, .code = 11},
    {.holds =
         [](const ArrayAsk& q) {
             if (q.a()->flags & kEditableArrayNew) return false;
             const uint32_t s = OV_GetEditableArrayStatusInfo(q.cda, static_cast<uint16_t>(q.array));
             return s != kArrayNothing && s != kArrayLayoutNotFinal;
         },
     .code = 13},
    {.holds =
         [](const ArrayAsk& q) {
             return q.any_ld([](const editable_ld& ld) { return ld.lu_cache_ld_number != kv::kWalkEnd; });
         },
     .code = 12},
    {.holds =
         [](const ArrayAsk& q) {
             return q.any_ld([](const editable_ld& ld) { return !(ld.flags & kEditableLDNewDrive); });
         },
     .code = 15},
    {.holds = [](const ArrayAsk& q) { return (q.a()->common_sed_type & kv::kSEDTypeNone) != 0; }, .code = 8},
    {.holds =
         [](const ArrayAsk& q) {
             constexpr uint8_t kBothKinds = kv::kSEDTypeOpal | kv::kSEDTypeEnterprise;
             return (q.a()->common_sed_type & kBothKinds) == kBothKinds;
         },
     .code = 9},
    {.holds = [](const ArrayAsk& q) { return q.any_drive([&](uint16_t pd) { return unusable_sed(q.cda, pd); }); },
     .code = 10},
};

// The selection records' check and act, over their own rows and codes.
uint8_t* bitmap_of(Selection& r) { return r.selection.pbDriveBitmap; }
uint8_t* bitmap_of(Import& r) { return r.payload.pbDriveBitmap; }
template <class Record, size_t N>
uint32_t can_select(Record* r, uint32_t pd, const DriveRule (&rules)[N]) {
    if (!r) return 1;
    return ms::first_code(rules, DriveAsk{.cda = r->controller, .pd = pd, .bitmap = bitmap_of(*r)});
}
template <class Record, size_t N>
uint32_t do_select(Record* r, uint32_t pd, const DriveRule (&rules)[N], uint32_t selected, uint32_t refused) {
    if (can_select(r, pd, rules) != 0) return refused;
    select(bitmap_of(*r), pd);
    return selected;
}

}  // namespace

extern "C" {

// ---- Take ownership
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(PCDA cda, SEDDriveSelectionForUpdate** record) {
    return make(cda, record, kTakeOwnershipMaker, 2);
}
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionTakeOwnership(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    return can_select(record, pd, kTakeOwnershipRules);
}
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionTakeOwnership(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    return do_select(record, pd, kTakeOwnershipRules, 1, 2);
}
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionTakeOwnershipInfo(SEDDriveSelectionForUpdate* record) {
    return commit_selection(record, kSEDSubTakeOwnership);
}
KV_API void OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(SEDDriveSelectionForUpdate* record) {
    ms::destroy(record);
}

// ---- Revert
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionRevertForUpdate(PCDA cda, SEDDriveSelectionForUpdate** record) {
    return make(cda, record, kRevertMaker, 5);
}
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionRevert(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    return can_select(record, pd, kRevertRules);
}
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionRevert(SEDDriveSelectionForUpdate* record, uint32_t pd) {
    return do_select(record, pd, kRevertRules, 0, 1);
}
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionRevertInfo(SEDDriveSelectionForUpdate* record) {
    return commit_selection(record, kSEDSubRevert);
}
KV_API void OV_DestroyPhysicalDriveSEDEncryptionRevertForUpdate(SEDDriveSelectionForUpdate* record) {
    ms::destroy(record);
}

// ---- Import drive by drive
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionImportForUpdate(PCDA cda, SEDImportForUpdate** record) {
    return make(cda, record, kImportMaker, 2);
}
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionImport(SEDImportForUpdate* record, uint32_t pd) {
    return can_select(record, pd, kImportRules);
}
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionImport(SEDImportForUpdate* record, uint32_t pd) {
    return do_select(record, pd, kImportRules, 1, 2);
}
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionImportInfo(SEDImportForUpdate* record, const char* key,
                                                             uint32_t key_size, const char* identifier,
                                                             uint32_t identifier_size) {
    if (!record) return 1;
    const KeyArgs k{key, key_size, identifier, identifier_size};
    if (!key || key_size == 0) return 3;
    if ((identifier == nullptr) != (identifier_size == 0)) return 4;
    if (none_selected(record->payload.pbDriveBitmap)) return 2;
    if (key_size > kMaxSEDIdentifierSize) return 3;
    if (identifier_size > kMaxSEDIdentifierSize) return 4;
    MANAGED_SED_IMPORT& p = record->payload;
    kv::wipe(p.sForeignMasterKey);
    kv::wipe(p.sForeignMasterKeyIdentifier);
    put_foreign_key(p, k);
    return send_import(record->controller, p) ? 0 : 5;
}
KV_API void OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(SEDImportForUpdate* record) { ms::destroy(record); }

// ---- Import every foreign SED
KV_API uint32_t OV_CanImportControllerForeignSED(PCDA cda, const char* key, uint32_t key_size, const char* identifier,
                                                 uint32_t identifier_size) {
    return ms::first_code(kImportAllRules, ForeignAsk{.cda = cda, .k = {key, key_size, identifier, identifier_size}});
}
KV_API uint32_t OV_DoImportControllerForeignSED(PCDA cda, const char* key, uint32_t key_size, const char* identifier,
                                                uint32_t identifier_size) {
    if (!key || !key_size || OV_CanImportControllerForeignSED(cda, key, key_size, identifier, identifier_size) != 0)
        return 2;
    MANAGED_SED_IMPORT p{};
    for (uint16_t pd = OV_EnumerateControllerForeignSED(cda, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateControllerForeignSED(cda, pd))
        if (pd < kMaxPhysicalDrivesSupported) select(p.pbDriveBitmap, pd);
    put_foreign_key(p, KeyArgs{key, key_size, identifier, identifier_size});
    return send_import(cda, p) ? 1 : 2;
}

// ---- PSID revert
KV_API uint32_t OV_CheckSEDEncryptionPhysicalDrivePSID(const char* psid, uint32_t length) {
    if (!psid) return 1;
    const bool bad_length = length < 8 || length > kSEDTextField;
    // At most 34 characters are looked at; a zero byte within the length is not a letter.
    const uint32_t scanned = kv::min_of<uint32_t>(length, 34);
    for (uint32_t i = 0; i < scanned; ++i) {
        const uint8_t c = static_cast<uint8_t>(psid[i]);
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return bad_length ? 6 : 2;
    }
    return bad_length ? 4 : 0;
}
KV_API uint32_t OV_CanRevertPhysicalDriveSEDEncryptionPSID(PCDA cda, uint32_t pd, const char* psid, uint32_t size) {
    if (!kv::cda_ok(cda)) return 1;
    return ms::first_code(kPSIDRevertRules, DriveAsk{.cda = cda, .pd = pd, .text = psid, .size = size});
}
KV_API uint32_t OV_DoRevertPhysicalDriveSEDEncryptionPSID(PCDA cda, uint32_t pd, const char* psid, uint32_t size) {
    if (!psid || !size || OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda, pd, psid, size) != 0) return 1;
    MANAGED_SED_PSID_REVERT p{};
    p.dwDriveNumber = pd;
    ms::put_text(p.sPSID, kSEDTextField, psid, size);
    if (!ms::send(cda, kSEDSubPSIDRevert, p)) return 1;
    OV_ReInitializeCDA(cda);
    return 0;
}

// ---- Unlock with the adapter password
KV_API uint32_t OV_CanUnlockControllerWithSEDEncryption(PCDA cda, const char* password, uint32_t size) {
    if (!kv::cda_ok(cda)) return 2;
    return ms::first_code(kUnlockRules, UnlockAsk{.cda = cda, .password = password, .size = size}, kAllowedUnlock);
}
KV_API uint32_t OV_DoUnlockControllerWithSEDEncryption(PCDA cda, const char* password, uint32_t size) {
    if (OV_CanUnlockControllerWithSEDEncryption(cda, password, size) != kAllowedUnlock) return 0;
    MANAGED_SED_UNLOCK p{};
    ms::put_text(p.sAdapterPassword, kSEDTextField, password, size);
    if (!ms::send(cda, kSEDSubUnlock, p)) return 0;
    OV_ReInitializeCDA(cda);
    return 1;
}

// ---- SED arrays
KV_API uint32_t OV_CanEnableEditableArraySEDEncryption(PCDA cda, uint32_t array) {
    return ms::first_code(kEnableArrayRules, ArrayAsk{.cda = cda, .array = array});
}
KV_API uint32_t OV_DoEnableEditableArraySEDEncryption(PCDA cda, uint32_t array) {
    if (OV_CanEnableEditableArraySEDEncryption(cda, array) != 0) return 1;
    editable_array* a = kv::editable_array_at(cda, array);
    a->flags |= kEditableArraySEDEncrypted;
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxEditableArrayLogicalDrives);
    for (uint32_t i = 0; i < count; ++i)
        if (editable_ld* ld = kv::editable_ld_at(cda, a->logical_drives[i])) ld->flags |= kEditableLDSEDEncrypt;
    return 0;
}

KV_API uint32_t OV_CanImportForeignSEDArray(PCDA cda, uint32_t array, const char* key, uint32_t key_size,
                                            const char* identifier, uint32_t identifier_size) {
    if (!kv::cda_ok(cda)) return 1;
    return ms::first_code(kImportArrayRules, ForeignAsk{.cda = cda,
                                                        .array = array,
                                                        .k = {key, key_size, identifier, identifier_size}});
}
KV_API uint32_t OV_DoImportForeignSEDArray(PCDA cda, uint32_t array, const char* key, uint32_t key_size,
                                           const char* identifier, uint32_t identifier_size) {
    if (!key || !key_size ||
        OV_CanImportForeignSEDArray(cda, array, key, key_size, identifier, identifier_size) != 0)
        return 1;
    MANAGED_SED_IMPORT p{};
    array_foreign_drives(cda, array16(array), p.pbDriveBitmap);
    put_foreign_key(p, KeyArgs{key, key_size, identifier, identifier_size});
    return send_import(cda, p) ? 0 : 1;
}

KV_API uint32_t _OV_PhysicalDriveIsImportableForeignSED(PCDA cda, uint32_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return 0;
    return (OV_GetPhysicalDriveEncryptionInfo(cda, pd) & kv::kDriveForeignSED) == kv::kDriveForeignSED &&
                   !(OV_GetPhysicalDriveStatusInfo(cda, static_cast<uint16_t>(pd)) & kStatusFailedDrive)
               ? 1
               : 0;
}

KV_API uint64_t _OV_EditableArrayLogicalDriveAt(PCDA cda, uint32_t array, uint32_t ld) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return UINT32_MAX;
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxEditableArrayLogicalDrives);
    uint32_t place = UINT32_MAX;
    for (uint32_t i = 0; i < count && place == UINT32_MAX; ++i)
        if (a->logical_drives[i] == ld) place = i;
    return static_cast<uint64_t>(a->logical_drive_count) << 32 | place;
}

}  // extern "C"
