// Managed self-encrypting drives, the settings side: the credential rules, the
// update record the host edits through its check/act pairs, and the commit
// that turns the recorded changes into one BMIC 0xE8 write.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_managed_sed.h"
#include "korvn_utils.h"
#include "korvn_secret.h"
#include "kv_base.h"

namespace {

namespace ms = kv::msed;
using Record = SEDEncryptionInfoForUpdate;

// Change flags of the record.
enum : uint32_t {
    // Outranks the other flags in the commit: with it set, the pending mode alone picks the
    // command.
    kChangeMode = 0x1,
    kChangeMasterKey = 0x2,
    kChangeIdentifier = 0x4,
    kChangeAdapterPassword = 0x8,
    kChangeAdapterPasswordState = 0x10,
    // Union of the five flags above, 0x1 + 0x2 + 0x4 + 0x8 + 0x10. A new flag must be added here
    // too, or a record holding it alone would count as unchanged.
    kChanges = 0x1F,
};
// Room for 32 characters and a terminator.
constexpr uint32_t kMinDefaultMasterKeyIdentifierBufferSize = 33;
constexpr uint32_t kMaxSEDText = 32;
// Either bit keeps an update record from being handed out: controller encryption and managed SED
// are not edited side by side.
constexpr uint64_t kControllerEncryptionInUse = kv::kEncStatusEnabled | kv::kEncStatusConfigured;
// OV_ControllerSupportsSEDEncryption: remote mode (bit 2), adapter password (bit 4).
constexpr uint32_t kSupportsRemote = 1u << 2, kSupportsAdapterPassword = 1u << 4;

// Answers of the commit (OV_UpdateControllerSEDEncryptionInfo) and its steps.
constexpr uint32_t kUpdateDone = 0;
constexpr uint32_t kUpdateNoRecord = 1;
constexpr uint32_t kUpdateNoChanges = 2;
constexpr uint32_t kUpdateFailed = 3;
constexpr uint32_t kUpdateBusy = 4;
constexpr uint32_t kUpdateNoMasterKey = 5;
constexpr uint32_t kUpdateCurrentKeyMissing = 6;
constexpr uint32_t kUpdateCurrentKeyRefused = 7;
constexpr uint32_t kUpdatePasswordMissing = 8;  // the adapter password asked on without a new one
// Answers of OV_GetControllerSEDEncryptionInfoForUpdate.
constexpr uint32_t kForUpdateDone = 0;
constexpr uint32_t kForUpdateNoSupport = 1;
constexpr uint32_t kForUpdateNoMemory = 2;
constexpr uint32_t kForUpdateNoPlace = 3;
constexpr uint32_t kForUpdateEncryptionInUse = 4;
// Answers of the mode, master key and identifier acts; the adapter password
// acts answer 0 done and 1 refused.
constexpr uint32_t kActDone = 1;
constexpr uint32_t kActRefused = 2;
// The two families of acts use 1 with opposite meanings: done for mode, key and identifier,
// refused for the adapter password. Compare with the named constants, not with zero.
constexpr uint32_t kPasswordActDone = 0;
constexpr uint32_t kPasswordActRefused = 1;
// The requested adapter password state: on.
constexpr uint8_t kAdapterPasswordOn = 1;

// Bits of the key rules (OV_CheckSEDEncryptionMasterKey): the classes a key
// misses from kKeyNoLower up, then its faults.
constexpr uint32_t kKeyNoLower = 1;
constexpr uint32_t kKeyTooShort = 16;
constexpr uint32_t kKeyTooLong = 32;
constexpr uint32_t kKeyBadCharacter = 64;
constexpr uint32_t kKeyNoText = 128;
constexpr uint32_t kKeyModeUnknown = 256;
// Bits of the identifier rules (OV_CheckSEDEncryptionMasterKeyIdentifier).
constexpr uint32_t kIdentifierNoText = 1;
constexpr uint32_t kIdentifierTooLong = 2;
constexpr uint32_t kIdentifierBadCharacter = 4;
constexpr uint32_t kIdentifierModeUnknown = 8;
// Bits of the adapter password rules (OV_CheckSEDEncryptionAdapterPassword):
// its faults, then the classes it misses from kPasswordNoLower up.
constexpr uint32_t kPasswordTooShort = 1;
constexpr uint32_t kPasswordTooLong = 2;
constexpr uint32_t kPasswordBadCharacter = 4;
constexpr uint32_t kPasswordNoText = 8;
constexpr uint32_t kPasswordNoLower = 16;
// The shortest remote key equals kMaxSEDText, so a remote key must have exactly 32 bytes, while a
// local one may have 8-32 characters.
constexpr uint32_t kShortestLocalKey = 8, kShortestRemoteKey = 32, kShortestPassword = 8;
constexpr uint32_t kLongestRemoteIdentifier = 255;
constexpr uint8_t kLowestSpecial = 33;  // the space is a bad character

// A null text is not "empty": empty is a request to withdraw a change, null is no text at all.
bool is_empty(const char* text) { return text && text[0] == 0; }

// Character classes of the key and password rules.
struct Classes {
    bool lower = false, upper = false, digit = false, special = false, bad = false;
};
// Ends at the length or at a terminator, whichever comes first. With a lowest special of 33, the
// space, control characters and bytes above 126 all set `bad`.
Classes classify(const char* text, uint32_t length, uint8_t lowest_special) {
    Classes c;
    for (uint32_t i = 0; i < length && text[i]; ++i) {
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        if (ch >= 'a' && ch <= 'z')
            c.lower = true;
        else if (ch >= 'A' && ch <= 'Z')
            c.upper = true;
        else if (ch >= '0' && ch <= '9')
            c.digit = true;
        else if (ch >= lowest_special && ch <= 126)
            c.special = true;
        else
            c.bad = true;
    }
    return c;
}
// Bits for the classes a text misses, from `first` up: lower, upper, digit, special.
uint32_t missing(const Classes& c, uint32_t first) {
    // Each class has a fixed place above `first`. A text without upper case and special gives 2 |
    // 8 = 10 when counted from 1, and 32 | 128 = 160 when counted from 16.
    return (c.lower ? 0 : first) | (c.upper ? 0 : first << 1) | (c.digit ? 0 : first << 2) |
           (c.special ? 0 : first << 3);
}

// The texts a check or act is asked about.
struct Ask {
    // May be null: the first row of each rule table tests it, because the helpers below and the
    // later rows read through it.
    Record* r;
    uint32_t mode = 0;
    const char* text = nullptr;
    // Room given for the text, not its length; length() finds where the text ends inside it.
    uint32_t size = 0;
    uint8_t state = 0;

    PCDA cda() const { return r->controller; }
    uint64_t status() const { return r->sed_status; }
    // Reads the snapshot taken when the record was made, not the controller's present status.
    bool status_has(uint64_t bits) const { return ms::has(r->sed_status, bits); }
    uint32_t length() const { return ms::text_length(text, size); }
    // True when exactly one of the pair is there. A text with size 0 compares false with true, and
    // neither or both give equal sides.
    bool only_one_given() const { return (text == nullptr) != (size == 0); }
    bool given_empty() const { return text && size && text[0] == 0; }
    // A new adapter password recorded without a mode change.
    bool password_without_mode_change() const {
        // Flags 0x8 and 0xC satisfy this, 0x9 does not, because the mode change there carries the
        // password along.
        return (r->change_flags & (kChangeMode | kChangeAdapterPassword)) == kChangeAdapterPassword;
    }
    bool pending_or_current_remote() const {
        return r->pending_mode == ms::kModeRemote || r->current_mode == ms::kModeRemote;
    }
};
using Rule = ms::Rule<Ask>;

// Answers of the mode change, which allows with 0.
enum SEDModeCode : uint32_t {
    kSEDModeAllowed = 0,
    kSEDModeRefused = 1,  // no record, or a mode other than 1-3
    kSEDModeSame = 2,
    kSEDModeOwnedDrivesWaiting = 3,  // disabling with owned drives while the adapter password is awaited
    kSEDModeSecuredVolumes = 4,      // disabling with SED-secured volumes
    kSEDModeBusy = 5,                // an operation in progress or the master key awaited
    kSEDModeLocalRemoteSwitch = 6,
    kSEDModeNoRemoteSupport = 7,
    kSEDModeFirmwareIncompatible = 8,
    kSEDModeRemoteOwnedDrives = 9,  // disabling remote mode whose key manager is down, with owned drives
};
// Order matters. The null test protects all later rows, the refusals to disable come next, and the
// plain "disabled is allowed" row then ends every remaining disable, so the rows after it concern
// enabling only.
const Rule kModeRules[] = {
    {.holds = [](const Ask& a) { return !a.r || a.mode < 1 || a.mode > 3; }, .code = kSEDModeRefused},
    {.holds =
         [](const Ask& a) {
             // Drives still owned by the controller would be left behind while it waits for its
             // adapter password, so both conditions have to hold for a refusal.
             return a.mode == ms::kModeDisabled && a.status_has(ms::kWaitingOnAdapterPassword) &&
                    _OV_ControllerHasOwnedSED(a.cda());
         },
     .code = kSEDModeOwnedDrivesWaiting},
    {.holds =
         [](const Ask& a) {
             return a.mode == ms::kModeDisabled && a.status_has(ms::kEnabled) && _OV_ControllerHasSEDEnabledLD(a.cda());
         },
     .code = kSEDModeSecuredVolumes},
    {.holds =
         [](const Ask& a) {
             // Uses the adapter password state the record started with, not the one requested
             // since.
             return a.mode == ms::kModeDisabled && a.r->current_mode == ms::kModeRemote &&
                    a.status_has(ms::kKMSNotActive) && !a.r->adapter_password_enabled &&
                    _OV_ControllerHasOwnedSED(a.cda());
         },
     .code = kSEDModeRemoteOwnedDrives},
    {.holds = [](const Ask& a) { return a.r->pending_mode == a.mode; }, .code = kSEDModeSame},
    {.holds = [](const Ask& a) { return a.mode == ms::kModeDisabled; }, .code = kSEDModeAllowed},
    {.holds = [](const Ask& a) { return a.status_has(ms::kOperationInProgress | ms::kWaitingOnMasterKey); },
     .code = kSEDModeBusy},
    {.holds =
         [](const Ask& a) {
             // Compares with the current mode, which acts on the record do not change. Switching
             // between local and remote therefore takes a committed disable first; a pending one
             // does not lift this.
             const uint32_t current = a.r->current_mode;
             return (a.mode == ms::kModeLocal && current == ms::kModeRemote) ||
                    (a.mode == ms::kModeRemote && current == ms::kModeLocal);
         },
     .code = kSEDModeLocalRemoteSwitch},
    {.holds =
         [](const Ask& a) {
             return a.mode == ms::kModeRemote && !(OV_ControllerSupportsSEDEncryption(a.cda()) & kSupportsRemote);
         },
     .code = kSEDModeNoRemoteSupport},
    {.holds = [](const Ask& a) { return a.status_has(ms::kPendingFirmwareIncompatible); },
     .code = kSEDModeFirmwareIncompatible},
};

// The cached MANAGED_SED_STATUS_BUFFER: waiting on master key, rekey or key creation.
constexpr uint32_t kStatusBufferWaiting = (1u << 7) | (1u << 8) | (1u << 9);

// The rows a new master key and a new identifier share, before each one's own.
// Answers the master key and identifier checks share, which allow with 0 (also an empty text).
enum KeyTextCode : uint32_t {
    kKeyTextAllowed = 0,
    kKeyTextNoRecord = 1,
    kKeyTextDisabled = 2,
    kKeyTextSizeWithoutText = 3,
    kKeyTextTextWithoutSize = 4,
    // Stands at 9 because codes 5-8 belong to the own rows of the master key and identifier
    // checks, which keeps shared and own answers apart.
    kKeyTextRemotePending = 9,
};
// The closing row allows an absent or empty text at once, so the own rows that follow can count on
// a non-empty text, a size, a record and a pending mode that is neither disabled nor remote.
const Rule kPendingKeyTextRules[] = {
    {.holds = [](const Ask& a) { return !a.r; }, .code = kKeyTextNoRecord},
    {.holds = [](const Ask& a) { return a.r->pending_mode == ms::kModeDisabled; }, .code = kKeyTextDisabled},
    {.holds = [](const Ask& a) { return a.r->pending_mode == ms::kModeRemote; }, .code = kKeyTextRemotePending},
    {.holds = [](const Ask& a) { return !a.text && a.size; }, .code = kKeyTextSizeWithoutText},
    {.holds = [](const Ask& a) { return a.text && !a.size; }, .code = kKeyTextTextWithoutSize},
    {.holds = [](const Ask& a) { return !a.text || a.text[0] == 0; }, .code = kKeyTextAllowed},
};
template <size_t N>
uint32_t pending_key_text_code(const Rule (&own)[N], const Ask& a) {
    // A value no row uses: it tells "no shared row decided" from the answer 0, which means allowed
    // and must end the check.
    constexpr uint32_t kOnToOwnRows = UINT32_MAX;
    const uint32_t shared = ms::first_code(kPendingKeyTextRules, a, kOnToOwnRows);
    return shared != kOnToOwnRows ? shared : ms::first_code(own, a);
}

// Refusals of the master key change after the shared rows.
enum MasterKeyCode : uint32_t {
    kMasterKeyRefused = 5,              // the key rules refuse it
    kMasterKeyPasswordWithoutMode = 6,  // a new adapter password recorded without a mode change
    kMasterKeyAdapterPasswordAwaited = 7,
    kMasterKeyRemoteWaiting = 8,  // remote mode waits on a master key, rekey or key creation
};
// These rows run after the shared ones. The key rules are applied for the pending mode, since that
// is the mode the key will serve.
const Rule kMasterKeyRules[] = {
    {.holds =
         [](const Ask& a) {
             return OV_CheckSEDEncryptionMasterKey(a.cda(), a.r->pending_mode, a.text, a.length()) != 0;
         },
     .code = kMasterKeyRefused},
    {.holds = [](const Ask& a) { return a.password_without_mode_change(); }, .code = kMasterKeyPasswordWithoutMode},
    {.holds = [](const Ask& a) { return a.status_has(ms::kWaitingOnAdapterPassword); },
     .code = kMasterKeyAdapterPasswordAwaited},
    {.holds =
         [](const Ask& a) {
             PCDA cda = a.cda();
             // The cached status is read only after its request succeeded; if the request fails,
             // this row does not refuse.
             return a.r->current_mode == ms::kModeRemote && OV_RequestManagedSEDStatus(cda) &&
                    (cda->managed_sed_status_buffer.dwStatus & kStatusBufferWaiting) != 0;
         },
     .code = kMasterKeyRemoteWaiting},
};

// The identifier as a terminated text within its record field.
uint32_t identifier_length(const char* text, uint32_t size) {
    // One byte of the field is held back, so the stored identifier keeps its terminator.
    return ms::text_length(text, kv::min_of(size, kSEDRecordIdentifierRoom - 1));
}

// Refusals of the identifier change after the shared rows.
enum IdentifierCode : uint32_t {
    kIdentifierRefused = 5,
    // Compared with the pending identifier, which starts as a copy of the current one, so giving
    // the current identifier again is refused as well.
    kIdentifierSame = 6,  // the pending identifier already
    kIdentifierPasswordWithoutMode = 7,
    kIdentifierAdapterPasswordAwaited = 8,
};
const Rule kIdentifierRules[] = {
    {.holds =
         [](const Ask& a) {
             return OV_CheckSEDEncryptionMasterKeyIdentifier(a.cda(), a.r->pending_mode, a.text, a.length()) != 0;
         },
     .code = kIdentifierRefused},
    {.holds =
         [](const Ask& a) {
             const char* pending = a.r->pending_master_key_identifier;
             const uint32_t n = ms::text_length(a.text, kv::min_of(a.size, kSEDRecordIdentifierRoom));
             // Equal lengths come first, so a prefix is no match: "rack-1" (6) against a pending
             // "rack-12" (7) counts as a new identifier.
             return n == strnlen(pending, kSEDRecordIdentifierRoom) && std::memcmp(a.text, pending, n) == 0;
         },
     .code = kIdentifierSame},
    {.holds = [](const Ask& a) { return a.password_without_mode_change(); }, .code = kIdentifierPasswordWithoutMode},
    {.holds = [](const Ask& a) { return a.status_has(ms::kWaitingOnAdapterPassword); },
     .code = kIdentifierAdapterPasswordAwaited},
};

// Answers of the adapter password change, which allows with 0 (also an empty password).
enum AdapterPasswordCode : uint32_t {
    kAdapterPasswordAllowed = 0,
    kAdapterPasswordRefused = 1,  // no record, or a password without its size or a size without it
    kAdapterPasswordDisabled = 2,
    kAdapterPasswordKeyChangePending = 3,  // a key or identifier change recorded without a mode change
    kAdapterPasswordSame = 4,
    kAdapterPasswordWeak = 5,  // the password rules refuse it
    kAdapterPasswordStateOff = 6,
    kAdapterPasswordKMSNotActive = 7,
};
// Allows an empty text early, because that withdraws a recorded password and needs no strength
// check. The rows after it see either a real password or neither text nor size.
const Rule kAdapterPasswordRules[] = {
    {.holds = [](const Ask& a) { return !a.r; }, .code = kAdapterPasswordRefused},
    {.holds = [](const Ask& a) { return a.r->pending_mode == ms::kModeDisabled; }, .code = kAdapterPasswordDisabled},
    {.holds =
         [](const Ask& a) {
             // Without a mode change the commit sends one command, either for the password or for
             // the key, so the two must not be recorded together. Flags 0x2 are refused here; 0x3
             // pass, since enabling a mode covers both.
             const uint32_t f = a.r->change_flags;
             return !(f & kChangeMode) && (f & (kChangeMasterKey | kChangeIdentifier));
         },
     .code = kAdapterPasswordKeyChangePending},
    {.holds = [](const Ask& a) { return a.only_one_given(); }, .code = kAdapterPasswordRefused},
    // Neither a password nor a size: on to the state rows.
    {.holds = [](const Ask& a) { return a.given_empty(); }, .code = kAdapterPasswordAllowed},
    {.holds =
         [](const Ask& a) {
             // The lengths are compared before the bytes, so memcmp stays within both texts and a
             // shared beginning is not taken for the same password.
             return a.text && strnlen(a.r->new_adapter_password, kSEDRecordTextRoom) == a.length() &&
                    std::memcmp(a.text, a.r->new_adapter_password, a.length()) == 0;
         },
     .code = kAdapterPasswordSame},
    {.holds = [](const Ask& a) { return a.text && OV_CheckSEDEncryptionAdapterPassword(a.cda(), a.text, a.length()); },
     .code = kAdapterPasswordWeak},
    {.holds = [](const Ask& a) { return a.r->requested_adapter_password_state == 0; },
     .code = kAdapterPasswordStateOff},
    {.holds =
         [](const Ask& a) {
             // Asks the controller's status anew instead of using the record's snapshot, so a key
             // manager that has gone down since the record was made is noticed.
             return a.r->current_mode == ms::kModeRemote &&
                    ms::has(OV_GetControllerSEDEncryptionStatus(a.cda()), ms::kKMSNotActive);
         },
     .code = kAdapterPasswordKMSNotActive},
};

// Answers of the adapter password state change, which allows with 0.
enum PasswordStateCode : uint32_t {
    kPasswordStateAllowed = 0,
    kPasswordStateNoRecord = 1,
    kPasswordStateDisabled = 2,
    kPasswordStateSame = 3,
    kPasswordStateRemoteKeyMissing = 4,  // remote mode without its key, or its key manager down
    kPasswordStateNoSupport = 5,
};
// The comparison with the requested state stands last, so a missing capability or remote key is
// reported even when the state would not change.
const Rule kAdapterPasswordStateRules[] = {
    {.holds = [](const Ask& a) { return !a.r; }, .code = kPasswordStateNoRecord},
    {.holds = [](const Ask& a) { return a.r->pending_mode == ms::kModeDisabled; }, .code = kPasswordStateDisabled},
    {.holds =
         [](const Ask& a) {
             // The capability bit is looked at for a pending remote mode only; a pending local
             // mode passes this row without it.
             return a.r->pending_mode == ms::kModeRemote &&
                    !(OV_ControllerSupportsSEDEncryption(a.cda()) & kSupportsAdapterPassword);
         },
     .code = kPasswordStateNoSupport},
    {.holds =
         [](const Ask& a) {
             // Remote on either side is enough: the key must have been obtained and its manager
             // must be up, according to the snapshot.
             return a.pending_or_current_remote() &&
                    (!a.status_has(ms::kRemoteKeyObtained) || a.status_has(ms::kKMSNotActive));
         },
     .code = kPasswordStateRemoteKeyMissing},
    {.holds = [](const Ask& a) { return a.r->requested_adapter_password_state == a.state; },
     .code = kPasswordStateSame},
};

// Copies a terminated text of at most `room - 1` characters into a zero-filled
// field; the change flag says whether the text is not empty.
void store_text(char* field, uint32_t room, const char* text, uint32_t size) {
    // The whole field is wiped, not just the part about to be overwritten, so no tail of a longer
    // earlier secret remains.
    kv::wipe_bytes(field, room);
    // Copying at most room - 1 bytes leaves the last zero in place as the terminator.
    std::memcpy(field, text, ms::text_length(text, kv::min_of(size, room - 1)));
}
void store_change(Record* r, char* field, uint32_t flag, const char* text, uint32_t size) {
    store_text(field, kSEDRecordTextRoom, text, size);
    // The field is already cleared at this point. An empty text thus withdraws the earlier change:
    // the commit sees neither the secret nor its flag.
    if (is_empty(text))
        r->change_flags &= ~flag;
    else
        r->change_flags |= flag;
}

bool current_key_missing(const char* key, uint32_t size) { return !key || size == 0; }

// A remote key is 32 bytes of any value: zeros within them count, and a
// terminator after them (a 32-byte key in a larger buffer) ends it.
uint32_t remote_key_length(const char* key, uint32_t size) {
    // Up to 32 bytes the size is the length, zeros included; a shorter key is then refused by the
    // 32-byte minimum.
    if (size <= kMaxSEDText) return size;
    // In a 33-byte buffer with a zero at the end this gives 32 + 0 = 32. In a 40-byte buffer with
    // no zero after byte 32 it gives 40, which the key rule refuses as too long.
    return kMaxSEDText + static_cast<uint32_t>(strnlen(key + kMaxSEDText, size - kMaxSEDText));
}

uint32_t reinitialize(PCDA cda) {
    // Called after a successful write, because the data area still describes the old settings. The
    // update record is not refreshed: its current values stay those from before the commit.
    OV_ReInitializeCDA(cda);
    return kUpdateDone;
}

// Sub 1: the new adapter password if any, the new master key, the pending
// identifier or, without one, the default identifier.
uint32_t enable_local(Record* r) {
    // The state "on" needs the password itself. The record holds only a newly entered one, so a
    // state without a recorded password is refused before anything is sent.
    if (r->requested_adapter_password_state == kAdapterPasswordOn && !(r->change_flags & kChangeAdapterPassword))
        return kUpdatePasswordMissing;
    // A local mode cannot be enabled without a key, and the mode change does not demand one when
    // it is recorded, so the commit checks it.
    if (r->new_master_key[0] == 0) return kUpdateNoMasterKey;
    MANAGED_SED_ENABLE_LOCAL p{};
    ms::put_text(p.sAdapterPassword, kSEDTextField, r->new_adapter_password, kSEDRecordTextRoom);
    ms::put_text(p.sMasterKey, kSEDTextField, r->new_master_key, kSEDRecordTextRoom);
    // Tests the text, not the identifier flag: an identifier the record took over from the
    // controller is used again as well.
    if (r->pending_master_key_identifier[0] != 0) {
        ms::put_text(p.sMasterKeyIdentifier, kSEDTextField, r->pending_master_key_identifier,
                     kSEDRecordIdentifierRoom);
    } else {
        // Exactly the smallest size the default getter accepts; a smaller buffer would come back
        // empty.
        char fallback[kMinDefaultMasterKeyIdentifierBufferSize];
        OV_GetSEDEncryptionDefaultMasterKeyIdentifier(r->controller, fallback, sizeof fallback);
        ms::put_text(p.sMasterKeyIdentifier, kSEDTextField, fallback, sizeof fallback);
    }
    return ms::send(r->controller, kSEDSubEnableLocal, p) ? reinitialize(r->controller) : kUpdateFailed;
}

// Sub 2: the adapter password or its state, authenticated by the current key.
uint32_t change_adapter_password(Record* r, const char* key, uint32_t size) {
    if (r->requested_adapter_password_state == kAdapterPasswordOn && !(r->change_flags & kChangeAdapterPassword))
        return kUpdatePasswordMissing;
    if (current_key_missing(key, size)) return kUpdateCurrentKeyMissing;
    MANAGED_SED_ADAPTER_PASSWORD p{};
    if (r->current_mode == ms::kModeLocal) {
        // This function runs only without a mode change, so the pending mode still equals the
        // current one and selects the right rule.
        if (OV_CheckSEDEncryptionMasterKey(r->controller, r->pending_mode, key, ms::text_length(key, size)))
            return kUpdateCurrentKeyRefused;
        ms::put_text(p.sCurrentMasterKey, kSEDTextField, key, size);
    } else if (r->current_mode == ms::kModeRemote) {
        // A remote key is binary and may contain zeros, so it is copied as bytes; a text copy
        // would end at the first zero.
        ms::put_bytes(p.sCurrentMasterKey, kSEDTextField, key, size);
    }
    // When the password is being switched off, this field goes out empty, because the state change
    // wiped the recorded password.
    ms::put_text(p.sNewAdapterPassword, kSEDTextField, r->new_adapter_password, kSEDRecordTextRoom);
    return ms::send(r->controller, kSEDSubAdapterPassword, p) ? reinitialize(r->controller) : kUpdateFailed;
}

// Sub 3: a new local master key or identifier.
uint32_t change_local_master_key(Record* r, const char* key, uint32_t size) {
    if (current_key_missing(key, size)) return kUpdateCurrentKeyMissing;
    // Checking the current key against the local rules stops an impossible key here, before a
    // command is sent. Whether it is the right key is for the controller to decide.
    if (OV_CheckSEDEncryptionMasterKey(r->controller, r->pending_mode, key, ms::text_length(key, size)))
        return kUpdateCurrentKeyRefused;
    MANAGED_SED_CHANGE_LOCAL_MASTER_KEY p{};
    ms::put_text(p.sCurrentMasterKey, kSEDTextField, key, size);
    // Only changed fields are filled; the other one stays zero in the payload.
    if (r->change_flags & kChangeMasterKey)
        ms::put_text(p.sNewMasterKey, kSEDTextField, r->new_master_key, kSEDRecordTextRoom);
    if (r->change_flags & kChangeIdentifier)
        ms::put_text(p.sNewMasterKeyIdentifier, kSEDTextField, r->pending_master_key_identifier,
                     kSEDRecordIdentifierRoom);
    return ms::send(r->controller, kSEDSubChangeLocalMasterKey, p) ? reinitialize(r->controller) : kUpdateFailed;
}

// Bounded copies of the record's identifiers for the commit's log line.
struct LoggedIdentifier {
    // One byte more than the record's field, so even an identifier that fills the field is
    // terminated for the log's %s.
    char text[kSEDRecordIdentifierRoom + 1] = {};
    explicit LoggedIdentifier(const char* field) { std::memcpy(text, field, strnlen(field, kSEDRecordIdentifierRoom)); }
};

// Lets the log show whether a secret is recorded without revealing any part of it.
const char* presence(const char* secret) { return secret[0] ? "Not Empty" : "Empty"; }

}  // namespace

extern "C" {

KV_API uint32_t OV_CheckSEDEncryptionMasterKey(PCDA cda, uint32_t mode, const char* key, uint32_t length) {
    if (!kv::cda_ok(cda) || !key) return kKeyNoText;
    // Any mode other than remote gets the local minimum; an unknown mode is still reported through
    // its own bit.
    const uint32_t minimum = mode == ms::kModeRemote ? kShortestRemoteKey : kShortestLocalKey;
    // For a remote key, length 31 gives 16, 32 gives 0 and 33 gives 32.
    uint32_t result = length < minimum ? kKeyTooShort : length > kMaxSEDText ? kKeyTooLong : 0;
    if (mode != ms::kModeLocal && mode != ms::kModeRemote) result |= kKeyModeUnknown;
    // Remote keys may hold any byte values, so character classes are not judged.
    if (mode == ms::kModeRemote) return result;
    const Classes c = classify(key, length, kLowestSpecial);
    // All faults are combined: "Password1" in local mode misses only a special character and gives
    // 8, and "pass" gives 16 | 2 | 4 | 8 = 30.
    return result | (c.bad ? kKeyBadCharacter : 0) | missing(c, kKeyNoLower);
}

KV_API uint32_t OV_CheckSEDEncryptionMasterKeyIdentifier(PCDA cda, uint32_t mode, const char* text, uint32_t length) {
    // An empty identifier is refused here, although the change check allows one; that check
    // settles an empty text before this rule is reached.
    if (!kv::cda_ok(cda) || !text || length == 0) return kIdentifierNoText;
    uint32_t result =
        length > (mode == ms::kModeRemote ? kLongestRemoteIdentifier : kMaxSEDText) ? kIdentifierTooLong : 0;
    if (mode != ms::kModeLocal && mode != ms::kModeRemote) result |= kIdentifierModeUnknown;
    for (uint32_t i = 0; i < length && text[i]; ++i) {
        const uint8_t ch = static_cast<uint8_t>(text[i]);
        // The first bad character ends the scan. The space is accepted, unlike in keys and
        // passwords.
        if (ch < ' ' || ch > '~') return result | kIdentifierBadCharacter;
    }
    return result;
}

KV_API uint32_t OV_CheckSEDEncryptionAdapterPassword(PCDA cda, const char* text, uint32_t length) {
    if (!kv::cda_ok(cda) || !text || length == 0) return kPasswordNoText;
    // Length faults are returned alone, without the missing classes, which differs from the master
    // key check.
    if (length > kMaxSEDText) return kPasswordTooLong;
    if (length < kShortestPassword) return kPasswordTooShort;
    const Classes c = classify(text, length, kLowestSpecial);
    // "password" misses upper, digit and special, which gives 32 | 64 | 128 = 224.
    return (c.bad ? kPasswordBadCharacter : 0) | missing(c, kPasswordNoLower);
}

KV_API uint32_t OV_GetControllerSEDEncryptionInfoForUpdate(PCDA cda, SEDEncryptionInfoForUpdate** record) {
    // Cleared before any test, so the caller finds null after every refusal and can destroy or
    // test the pointer without knowing the reason.
    if (record) *record = nullptr;
    if (!ms::supported(cda)) return kForUpdateNoSupport;
    if (!record) return kForUpdateNoPlace;
    if (OV_GetControllerEncryptionStatus(cda) & kControllerEncryptionInUse) return kForUpdateEncryptionInUse;
    // Zeroed memory is the meaningful start state: no change flags and no recorded key or
    // password.
    auto* r = static_cast<Record*>(kv::alloc_zeroed(sizeof(Record)));
    if (!r) return kForUpdateNoMemory;
    // The record keeps this pointer and uses it for checks and the commit, so the data area must
    // outlive the record.
    r->controller = cda;
    // A snapshot: most rules judge by it, while the commit asks the controller again before it
    // writes.
    r->sed_status = OV_GetControllerSEDEncryptionStatus(cda);
    r->current_mode = static_cast<uint8_t>(ms::mode_of(r->sed_status));
    r->adapter_password_enabled = ms::has(r->sed_status, ms::kAdapterPasswordEnabled) ? 1 : 0;
    // The getter's hexadecimal form of a long remote identifier may not fit:
    // the field then stays empty and stays terminated.
    OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda, r->current_master_key_identifier,
                                                     kSEDRecordIdentifierRoom);
    r->current_master_key_identifier[kSEDRecordIdentifierRoom - 1] = 0;
    // The pending side starts equal to the current side, so an unedited record describes no
    // change.
    r->pending_mode = r->current_mode;
    std::memcpy(r->pending_master_key_identifier, r->current_master_key_identifier, kSEDRecordIdentifierRoom);
    r->requested_adapter_password_state = r->adapter_password_enabled;
    *record = r;
    // From here the caller owns the record and has to give it back through
    // OV_DestroyControllerSEDEncryptionInfoForUpdate.
    return kForUpdateDone;
}

KV_API void OV_DestroyControllerSEDEncryptionInfoForUpdate(SEDEncryptionInfoForUpdate* record) {
    ms::destroy(record);
}

KV_API uint32_t OV_CanChangeControllerSEDEncryptionMode(SEDEncryptionInfoForUpdate* record, uint32_t mode) {
    return ms::first_code(kModeRules, Ask{.r = record, .mode = mode});
}

KV_API uint32_t OV_DoChangeControllerSEDEncryptionMode(SEDEncryptionInfoForUpdate* record, uint32_t mode) {
    // The check also refuses a null record, which is why the code below may use it without a test.
    if (OV_CanChangeControllerSEDEncryptionMode(record, mode) != kSEDModeAllowed) return kActRefused;
    // Disabling needs no key, password or identifier, so changes recorded earlier are dropped and
    // their secrets wiped.
    if (mode == ms::kModeDisabled) {
        record->change_flags = 0;
        kv::wipe(record->new_master_key);
        kv::wipe(record->new_adapter_password);
        std::memset(record->pending_master_key_identifier, 0, sizeof record->pending_master_key_identifier);
        record->requested_adapter_password_state = 0;
    }
    record->pending_mode = static_cast<uint8_t>(mode);
    // Must follow the reset above, which would otherwise erase this flag and leave the commit with
    // nothing to do.
    record->change_flags |= kChangeMode;
    return kActDone;
}

KV_API uint32_t OV_CanChangeControllerSEDEncryptionMasterKey(SEDEncryptionInfoForUpdate* record, const char* key,
                                                            uint32_t size) {
    return pending_key_text_code(kMasterKeyRules, Ask{.r = record, .text = key, .size = size});
}

KV_API uint32_t OV_DoChangeControllerSEDEncryptionMasterKey(SEDEncryptionInfoForUpdate* record, const char* key,
                                                           uint32_t size) {
    // The check allows a null text with size 0, so that a host can ask whether a change is
    // possible at all. The act needs a real buffer and refuses both here.
    if (!key || !size || OV_CanChangeControllerSEDEncryptionMasterKey(record, key, size) != kKeyTextAllowed)
        return kActRefused;
    store_change(record, record->new_master_key, kChangeMasterKey, key, size);
    return kActDone;
}

KV_API uint32_t OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(SEDEncryptionInfoForUpdate* record,
                                                                      const char* identifier, uint32_t size) {
    return pending_key_text_code(kIdentifierRules, Ask{.r = record, .text = identifier, .size = size});
}

KV_API uint32_t OV_DoChangeControllerSEDEncryptionMasterKeyIdentifier(SEDEncryptionInfoForUpdate* record,
                                                                     const char* identifier, uint32_t size) {
    if (!identifier || !size ||
        OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(record, identifier, size) != kKeyTextAllowed)
        return kActRefused;
    char* pending = record->pending_master_key_identifier;
    // An empty identifier takes the change back: the field returns to the controller's current
    // identifier, not to blank.
    if (is_empty(identifier)) {
        std::memcpy(pending, record->current_master_key_identifier, kSEDRecordIdentifierRoom);
        record->change_flags &= ~kChangeIdentifier;
        return kActDone;
    }
    // Clears the whole field first, so a shorter identifier leaves no end of the previous one and
    // stays terminated.
    std::memset(pending, 0, kSEDRecordIdentifierRoom);
    std::memcpy(pending, identifier, identifier_length(identifier, size));
    record->change_flags |= kChangeIdentifier;
    return kActDone;
}

KV_API uint32_t OV_CanChangeControllerSEDEncryptionAdapterPassword(SEDEncryptionInfoForUpdate* record,
                                                                  const char* password, uint32_t size) {
    return ms::first_code(kAdapterPasswordRules, Ask{.r = record, .text = password, .size = size});
}

KV_API uint32_t OV_DoChangeControllerSEDEncryptionAdapterPassword(SEDEncryptionInfoForUpdate* record,
                                                                 const char* password, uint32_t size) {
    // A null password with size 0 can pass the check as a mere question, so the act tests both
    // itself before storing.
    if (!password || !size ||
        OV_CanChangeControllerSEDEncryptionAdapterPassword(record, password, size) != kAdapterPasswordAllowed)
        return kPasswordActRefused;
    store_change(record, record->new_adapter_password, kChangeAdapterPassword, password, size);
    return kPasswordActDone;
}

KV_API uint32_t OV_CanChangeControllerSEDEncryptionAdapterPasswordState(SEDEncryptionInfoForUpdate* record,
                                                                       uint8_t state) {
    return ms::first_code(kAdapterPasswordStateRules, Ask{.r = record, .state = state});
}

KV_API uint32_t OV_DoChangeControllerSEDEncryptionAdapterPasswordState(SEDEncryptionInfoForUpdate* record,
                                                                      uint8_t state) {
    if (OV_CanChangeControllerSEDEncryptionAdapterPasswordState(record, state) != kPasswordStateAllowed)
        return kPasswordActRefused;
    record->change_flags |= kChangeAdapterPasswordState;
    record->requested_adapter_password_state = state;
    // Switching off drops a password entered earlier, so that it neither lingers in memory nor
    // goes out with the commit.
    if (state == 0) kv::wipe(record->new_adapter_password);
    return kPasswordActDone;
}

// Sends one command per commit, chosen in this order: mode, adapter password or its state, then
// key or identifier. In local mode, flags 0x3 enable the mode with its key, 0x10 changes the
// password state, and 0x6 changes key and identifier together.
KV_API uint32_t OV_UpdateControllerSEDEncryptionInfo(SEDEncryptionInfoForUpdate* record, const char* current_key,
                                                    uint32_t size) {
    if (!record) return kUpdateNoRecord;
    Record* r = record;
    {
        const LoggedIdentifier current(r->current_master_key_identifier);
        const LoggedIdentifier pending(r->pending_master_key_identifier);
        SC_DebugLog(2, 0,
                    "SED config for update: Flags=0x%08X, NewMasterKey=%s, NewAdapterPassword=%s\n"
                    "   Current SED config: Mode=%u, MasterKeyId=%s\n"
                    "   Pending SED config: Mode=%u, MasterKeyId=%s\n",
                    r->change_flags, presence(r->new_master_key), presence(r->new_adapter_password),
                    static_cast<unsigned>(r->current_mode), current.text, static_cast<unsigned>(r->pending_mode),
                    pending.text);
    }
    const uint32_t flags = r->change_flags;
    if (!(flags & kChanges)) return kUpdateNoChanges;
    // Disabling is allowed while an operation or a key is awaited. Every other change is turned
    // away then, by the status asked for now, not the record's snapshot.
    if (r->pending_mode != ms::kModeDisabled) {
        constexpr uint64_t kBusy =
            ms::kOperationInProgress | ms::kWaitingOnMasterKey | ms::kWaitingOnRekey | ms::kWaitingOnKeyCreation;
        if (OV_GetControllerSEDEncryptionStatus(r->controller) & kBusy) return kUpdateBusy;
    }
    // The current key is not used on this path; it is needed only for changes within a mode.
    if (flags & kChangeMode) {
        switch (r->pending_mode) {
        case ms::kModeDisabled:
            return _OV_DisableControllerSEDEncryption(r->controller) ? reinitialize(r->controller) : kUpdateFailed;
        case ms::kModeRemote: {
            // The remote helpers do not rebuild the data area themselves, so it is done here, and
            // only after success; other answers pass through unchanged.
            const uint32_t result = _OV_EnableRemoteSEDEncryption(r);
            return result == kUpdateDone ? reinitialize(r->controller) : result;
        }
        case ms::kModeLocal:
            return enable_local(r);
        default:
            return kUpdateFailed;
        }
    }
    // Comes before the key change, which would be skipped if both were recorded; the change rules
    // keep them from being recorded together.
    if (flags & (kChangeAdapterPassword | kChangeAdapterPasswordState))
        return change_adapter_password(r, current_key, size);
    if (r->pending_mode == ms::kModeRemote) {
        const uint32_t result = _OV_UpdateRemoteSEDMasterKey(r, current_key, size);
        return result == kUpdateDone ? reinitialize(r->controller) : result;
    }
    return change_local_master_key(r, current_key, size);
}

KV_API char* OV_GetSEDEncryptionDefaultMasterKeyIdentifier(PCDA cda, char* buffer, uint32_t size) {
    // A null buffer yields kv::empty_text() instead of null, so the result can be used as a text
    // either way.
    if (!buffer) return kv::empty_text();
    if (size) std::memset(buffer, 0, size);
    // Too small a buffer comes back zeroed, that is as an empty text, with no part of an
    // identifier in it.
    if (size < kMinDefaultMasterKeyIdentifierBufferSize) {
        KV_ASSERT_LINE(__func__, __LINE__, "size >= kMinDefaultMasterKeyIdentifierBufferSize",
                       "Buffer too small for the default master key identifier.");
        return buffer;
    }
    if (!kv::cda_ok(cda)) return buffer;
    OV_GetControllerWWN(cda, buffer, size);
    // The product ID is appended right behind the WWN. If that took 16 characters of a 33-byte
    // buffer, 17 bytes remain for the product ID.
    const uint32_t used = static_cast<uint32_t>(strnlen(buffer, size));
    OV_GetControllerProductID(cda, buffer + used, size - used);
    return buffer;
}

KV_API uint32_t _OV_ControllerHasOwnedSED(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Owned is one bit of the drive's encryption info; the other bits do not count here.
    const auto owned = [cda](uint16_t pd) {
        return (OV_GetPhysicalDriveEncryptionInfo(cda, pd) & ms::kDriveOwned) != 0;
    };
    return kv::any_physical_drive(cda, owned) ? 1 : 0;
}

KV_API uint32_t _OV_ControllerHasSEDEnabledLD(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Looks at the SED-secured bit alone, so a volume encrypted by other means does not block
    // disabling through this test.
    const auto secured = [cda](uint16_t ld) {
        return (OV_GetLogicalDriveEncryptionInfo(cda, ld) & ms::kLDSEDSecured) != 0;
    };
    return kv::any_logical_drive(cda, secured) ? 1 : 0;
}

KV_API uint32_t _OV_DisableControllerSEDEncryption(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Sends a command without a data buffer, since disabling carries no key or password.
    // Rebuilding the data area is left to the commit.
    return _OV_BMICHelperNoneBuffer(kv::controller_of(cda), BMIC_MANAGED_SED, kSEDSubDisable, 0, 0) ? 1 : 0;
}

KV_API uint32_t _OV_EnableRemoteSEDEncryption(SEDEncryptionInfoForUpdate* record) {
    // Exported, so it repeats the checks the commit has already made; callers must also rebuild
    // the data area themselves after success.
    if (!record || !kv::cda_ok(record->controller)) return kUpdateFailed;
    if (record->requested_adapter_password_state == kAdapterPasswordOn &&
        !(record->change_flags & kChangeAdapterPassword))
        return kUpdatePasswordMissing;
    MANAGED_SED_ENABLE_REMOTE p{};
    return ms::send(record->controller, kSEDSubEnableRemote, p) ? kUpdateDone : kUpdateFailed;
}

KV_API uint32_t _OV_UpdateRemoteSEDMasterKey(SEDEncryptionInfoForUpdate* record, const char* current_key,
                                             uint32_t size) {
    if (!record || !kv::cda_ok(record->controller)) return kUpdateFailed;
    if (current_key_missing(current_key, size)) return kUpdateCurrentKeyMissing;
    // remote_key_length is used because a plain text length would stop at a zero inside the binary
    // key and refuse it as too short.
    if (OV_CheckSEDEncryptionMasterKey(record->controller, record->pending_mode, current_key,
                                       remote_key_length(current_key, size)))
        return kUpdateCurrentKeyRefused;
    MANAGED_SED_CHANGE_REMOTE_MASTER_KEY p{};
    ms::put_bytes(p.sCurrentMasterKey, kSEDTextField, current_key, size);
    if (record->change_flags & kChangeMasterKey)
        ms::put_text(p.sNewMasterKey, kSEDTextField, record->new_master_key, kSEDRecordTextRoom);
    if (record->change_flags & kChangeIdentifier) {
        // Here the identifier travels with an explicit length, so it may fill its field without a
        // terminator; strnlen keeps both the length and the copy within that field.
        const uint32_t length =
            static_cast<uint32_t>(strnlen(record->pending_master_key_identifier, kSEDRemoteIdentifierField));
        p.dwMasterKeyIdentifierLength = length;
        std::memcpy(p.pbMasterKeyIdentifier, record->pending_master_key_identifier, length);
    }
    // Answers with the commit's codes, which lets the commit return a failure as it is.
    return ms::send(record->controller, kSEDSubChangeRemoteMasterKey, p) ? kUpdateDone : kUpdateFailed;
}

}  // extern "C"
