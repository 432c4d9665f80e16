// The wanted encryption set-up in the working copy: its getters, a check and a
// setter per setting, and the refresh that records which changes are pending
// and whether they need the crypto officer. Each check is one ordered table of
// {condition, code}: the first condition that holds gives its code, none
// gives 1 (allowed). The commit applies the result later.
#include <cinttypes>
#include <cstring>

#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_config.h"
#include "korvn_secret.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using EC = EDITABLE_CONFIGURATION;

// The code that lets a setter go on. Every other value stops act, including the 0 it uses for
// unusable arguments; in a rule that computes its code, 0 means that the rule has no objection and
// the next one is tried.
constexpr uint32_t kAllowed = 1;
// Most tables answer a missing copy with this code, but not all: the boot password check uses 3
// and its state check 7, where 2 has another meaning. A code can be read only together with the
// function that returned it.
constexpr uint32_t kNoCopy = 2;
// A mode byte of 255 in the copy is refused by the on/off and drive encryption checks. The mode
// getter gives the same number when there is no copy.
constexpr uint8_t kModeUnusable = 255;
// State 0 stands for no boot password, so these two start at 1. The refresh compares the copy's
// state with one of them, chosen from the controller's status bits.
constexpr uint8_t kBootPasswordSuspended = 1, kBootPasswordActive = 2;
// The highest usable index of editable_ld_list. Numbers from callers are compared with it by <=
// before a lookup.
constexpr uint32_t kLastLogicalDrive = kMaxEditableLogicalDrives - 1;

using namespace kv::enc_feature;
using namespace kv::role_capability;
// Bit 32 lies above the low word, so the drive flags and the masks tested against them must stay
// 64 bits wide; a uint32_t mask would cut this one to 0 and the test would never hold.
constexpr uint64_t kLDPendingChange = 1ull << 32;  // set by the copy itself
// Bits 24 to 31 of the drive flags. One set bit among them is enough to make an encrypted drive
// count as busy when encryption is turned off.
constexpr uint64_t kLDQueuedChanges = 0xFF000000ull;
// Controller status info: bits 0-3 its state, bits 4-7 the cache state.
using namespace kv::array_status;

// Needs n below 64, since a larger shift of a 64-bit word is undefined.
bool bit(uint64_t word, uint32_t n) { return (word >> n) & 1; }
// Several rules treat these two modes as one group: they take keys and passwords from the user,
// unlike Express, and a change between them is a conversion, not a fresh set-up.
bool remote_or_local(uint32_t mode) { return mode == kv::kKeyManagerLocal || mode == kv::kKeyManagerRemote; }
// The number is cut to 16 bits for the call, so callers pass list indexes or numbers already
// checked against kLastLogicalDrive. They also leave out new drives, which the controller does not
// have yet.
uint32_t status_code(PCDA cda, uint32_t ld) {
    return kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, static_cast<uint16_t>(ld)));
}
// A new drive exists only in the copy. Code that compares the copy with the controller tests this
// first and skips the drive or judges it by its own flags.
bool is_new(const editable_ld& d) { return (d.flags & kEditableLDNewDrive) != 0; }

using kv::plain;
using kv::Text;

// Zero-fills a field and copies the text into it, terminated.
template <size_t N>
void put(char (&field)[N], const Text& t) {
    // Clearing the whole field first removes the tail of an earlier, longer text and supplies the
    // terminator for the copy below. It also makes an empty text the way to erase a stored key or
    // password.
    kv::wipe(field);
    // At most N - 1 bytes are taken, so the last byte stays zero. With a field of 33 bytes a text
    // of 40 is cut to 32 without notice; length errors have to be caught by the rules beforehand.
    // A null pointer leaves the field empty.
    if (t.p) std::memcpy(field, t.p, kv::min_of<uint32_t>(t.length(), N - 1));
}

// What a check looks at, read once before its rows.
struct Ask {
    // The controller handle is kept because some rules still ask the controller themselves, for
    // drive status or support, in addition to the values read in advance.
    PCDA cda = nullptr;
    // Null without a working copy. The accessors below use it unchecked, so each table has to
    // begin with the no_copy rule.
    EC* e = nullptr;
    // Both stay 0 without a copy. They are read once, so all rules of one check judge the same
    // controller status and the same features.
    uint64_t status = 0, features = 0;
    uint32_t value = 0;   // the wanted mode, setting, state, role or plaintext argument
    uint32_t second = 0;  // preserve data, backup
    // The packed word of the key cache setting: first count in bits 0-15, second in 16-31, the
    // option in bit 62 and the enabled mark in bit 63.
    uint64_t key_cache = 0;
    // For the recovery pair text is the question; the other text settings leave answer unused.
    Text text, answer;
    uint32_t ld = 0;
    // Null when the number is too high or has no editable drive. The rules that use it come after
    // the one that refuses a null drive.
    editable_ld* drive = nullptr;
    // Of the editable logical drives, for the key manager mode.
    bool any_new = false, any_encrypted = false, any_key_missing = false;

    // True if at least one bit of the mask is set, not necessarily all. The same holds for flag,
    // drive_flag and array_flag.
    bool st(uint64_t mask) const { return (status & mask) != 0; }
    bool feature(uint32_t f) const { return enabled(features, f); }
    bool flag(uint32_t mask) const { return (e->flags & mask) != 0; }
    // The mode wanted in the copy, which may differ from controller_mode until the commit. Rules
    // choose between the two on purpose: whether a setting makes sense depends on the wanted mode,
    // whether existing drives can follow depends on the controller's.
    uint8_t mode() const { return e->encryption; }
    uint8_t controller_mode() const { return kv::encryption_mode(status); }
    bool drive_new() const { return is_new(*drive); }
    bool drive_flag(uint64_t mask) const { return (drive->flags & mask) != 0; }
    // A new drive gives 0 without a call, as the controller has no status for it. Rules that treat
    // 0 or another code as meaningful therefore test drive_new as well.
    uint32_t drive_code() const { return drive_new() ? 0 : status_code(cda, ld); }
    // For existing drives only; the rules test drive_new first and rely on && to skip this call
    // for a new drive.
    uint32_t drive_info() const { return OV_GetLogicalDriveEncryptionInfo(cda, ld); }
    // May be null, which array_flag turns into false, so a drive without an editable array passes
    // the rules on the kind of array.
    const editable_array* array() const { return kv::editable_array_at(cda, drive->editable_array_number); }
    bool array_flag(uint16_t mask) const {
        const editable_array* a = array();
        return a && (a->flags & mask) != 0;
    }
};

// Starting point of all the ask functions. Without a copy the controller is not asked at all, and
// the no_copy rule then ends the check before the empty values are used.
Ask make_ask(PCDA cda) {
    Ask a{.cda = cda, .e = kv::editable(cda)};
    if (a.e) {
        a.status = OV_GetControllerEncryptionStatus(cda);
        a.features = OV_GetControllerEncryptionEnabledFeatures(cda);
    }
    return a;
}

// Calls f(number, drive) for each editable logical drive until it returns true.
template <class F>
bool any_drive(const EC& e, F f) {
    // Goes up from drive 0 and skips empty slots. The order matters to drives_against_off, which
    // reports the lowest-numbered obstacle, and a callback that returns false throughout, as in
    // mode_ask, sees all drives.
    for (uint32_t ld = 0; ld < kMaxEditableLogicalDrives; ++ld)
        if (const editable_ld* d = e.editable_ld_list[ld]; d && f(ld, *d)) return true;
    // Also the answer for a copy with no drives.
    return false;
}
bool has_new_drive(const EC& e) {
    return any_drive(e, [](uint32_t, const editable_ld& d) { return is_new(d); });
}
// New drives are ruled out before the status call, so the controller is asked only about drives it
// knows.
bool old_drive_key_missing(const Ask& a) {
    return any_drive(*a.e, [&](uint32_t ld, const editable_ld& d) {
        return !is_new(d) && status_code(a.cda, ld) == kv::kLDStatusEncryptedKeyMissing;
    });
}

using Rule = kv::Rule<Ask>;
// Fixes kAllowed as the answer when no rule holds. A rule may also give kAllowed itself, which
// ends the check early and keeps the rules below it from refusing.
template <size_t N>
uint32_t first_code(const Rule (&rules)[N], const Ask& a) {
    return kv::first_code(rules, a, kAllowed);
}
// Has to be the first rule of every table, because those after it read through a.e.
bool no_copy(const Ask& a) { return a.e == nullptr; }

// ---- Master key
// Refusals of the master key check.
enum KeyCode : uint32_t {
    // The numbers are what the exported check returns and say nothing about order. Locked is 10,
    // yet its rule comes second after the copy test, so a locked controller in Express mode gives
    // 10 and not 4.
    kKeyNoMode = 3,
    kKeyExpress = 4,
    kKeyInvalid = 5,
    kKeyDriveKeyMissing = 6,
    kKeyKnown = 7,
    kKeyResetPending = 8,
    kKeyEmptyBuffer = 9,
    kKeyLocked = 10,
};
// The upper rules judge the state of copy and controller, the lower ones the text. Between them a
// call without any text is allowed, so a caller can ask whether a key may be set at all before
// having one. Moving a text rule above that point would break this use, and the key's content is
// checked last because it needs a real text.
const Rule kKeyRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kKeyNoMode},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kKeyLocked},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kKeyExpress},
    {.holds =
         [](const Ask& a) {
             // A configured controller whose key is already marked as known takes another key only
             // if it has the master key reset feature.
             return a.st(kv::kEncStatusConfigured) && a.flag(kConfigMasterKeyKnown) && !a.feature(kMasterKeyReset);
         },
     .code = kKeyKnown},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusConfigured) && old_drive_key_missing(a); },
     .code = kKeyDriveKeyMissing},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusMasterKeyReset); }, .code = kKeyResetPending},
    {.holds = [](const Ask& a) { return a.text.given_empty(); }, .code = kKeyEmptyBuffer},
    {.holds = [](const Ask& a) { return !a.text.given(); }, .code = kAllowed},
    // An empty key withdraws a pending new one.
    {.holds =
         [](const Ask& a) { return a.text.empty() && a.st(kv::kEncStatusConfigured) && a.flag(kConfigNewMasterKey); },
     .code = kAllowed},
    {.holds = [](const Ask& a) { return a.text.empty(); }, .code = kKeyInvalid},
    {.holds = [](const Ask& a) { return OV_CheckEncryptionMasterKey(a.cda, a.mode(), a.text.p, a.text.length()) != 0; },
     .code = kKeyInvalid},
};
// Runs after the rules have allowed the text, so it checks nothing again.
void apply_key(Ask& a) {
    // Done for both cases: a filled text is stored, an empty one wipes the key that was pending.
    put(a.e->encryption_master_key, a.text);
    // A new key is both pending and known. Withdrawing it clears only the pending mark and leaves
    // the known mark as it was.
    if (a.text.filled())
        a.e->flags |= kConfigNewMasterKey | kConfigMasterKeyKnown;
    else
        a.e->flags &= ~kConfigNewMasterKey;
}

// ---- Password of a role
uint64_t role_password_set(uint32_t role) { return role == 0 ? kv::kEncStatusConfigured : kv::kEncStatusUserPassword; }
// Role 0 is the crypto officer and any other number is taken as the user. The rules refuse roles
// above 1 before this mapping is used.
uint32_t role_new_password(uint32_t role) {
    return role == 0 ? kConfigNewCryptoOfficerPassword : kConfigNewUserPassword;
}
// Refusals of the role password check.
enum PasswordCode : uint32_t {
    // One code can stand for two causes: 5 comes from a password that fails the controller's
    // password check and from an empty one that has nothing to withdraw.
    kPasswordNoMode = 3,
    kPasswordExpress = 4,
    kPasswordInvalid = 5,  // also an empty password with none to withdraw
    kPasswordBadRole = 6,
    kPasswordUserRoleOff = 7,
    kPasswordEmptyBuffer = 8,
};
// The role is tested before the rules that depend on it. Role 2 gives kPasswordBadRole even with a
// bad password, and role 1 needs the user role feature before its text is looked at.
const Rule kPasswordRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kPasswordNoMode},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kPasswordExpress},
    {.holds = [](const Ask& a) { return a.value > 1; }, .code = kPasswordBadRole},
    {.holds = [](const Ask& a) { return a.value == 1 && !a.feature(kUserRoleEnablement); },
     .code = kPasswordUserRoleOff},
    {.holds = [](const Ask& a) { return a.text.given_empty(); }, .code = kPasswordEmptyBuffer},
    {.holds =
         [](const Ask& a) { return a.text.filled() && OV_CheckEncryptionPassword(a.cda, a.text.p, a.text.length()); },
     .code = kPasswordInvalid},
    // An empty password withdraws a pending new one of a role the controller has.
    {.holds =
         [](const Ask& a) {
             // Both parts must be true for a withdrawal. For role 1 the controller must report a
             // user password and the copy must hold a new one; then the bracket is true, the rule
             // does not hold and, being the last, the check ends in 1. If either is missing the
             // empty password gives 5.
             return a.text.empty() && !(a.st(role_password_set(a.value)) && a.flag(role_new_password(a.value)));
         },
     .code = kPasswordInvalid},
};
// Stores or withdraws the password of one role and leaves the other role's field and flags alone.
void apply_password(Ask& a) {
    // The user's field follows the crypto officer's.
    char(&field)[kEditablePasswordRoom] =
        a.value == 0 ? a.e->encryption_crypto_officer_password : a.e->encryption_user_password;
    // An empty password wipes the field here, so the flag cleared below does not leave the old
    // text behind.
    put(field, a.text);
    // The crypto officer's password is also marked as known, for which the user's has no
    // counterpart. A withdrawal takes back just the pending flag.
    if (!a.text.filled())
        a.e->flags &= ~role_new_password(a.value);
    else if (a.value == 0)
        a.e->flags |= kConfigNewCryptoOfficerPassword | kConfigCryptoOfficerPasswordKnown;
    else
        a.e->flags |= kConfigNewUserPassword;
}

// ---- Key manager mode
bool to(const Ask& a, uint32_t mode) { return a.value == mode; }
bool to_local_or_remote(const Ask& a) { return remote_or_local(a.value); }
// Refusals of the key manager mode check.
enum KeyModeCode : uint32_t {
    // Unsupported covers two cases, a controller without encryption and one that cannot convert
    // between local and remote.
    kKeyModeUnsupported = 3,  // also no conversion between local and remote
    kKeyModeHBAPending = 4,
    kKeyModeEncryptedDrives = 5,
    kKeyModeNewDrives = 6,
    kKeyModeSame = 7,
    kKeyModeInvalid = 8,
    // The numbering skips 9, so the codes cannot be used as indexes into a dense table.
    kKeyModeKeyMissing = 10,
    kKeyModeNotEnabled = 11,
    kKeyModeNoneRefused = 12,
    kKeyModeLocked = 13,
    kKeyModeSEDManagement = 14,
};
// After the locked and missing-key rules come groups for the wanted mode: none, Express, the range
// test, then local and remote. The last rules are shared by all modes. Within a group the order
// decides the code: for Express a pending HBA mode is tested before the same mode, so asking for
// Express again gives 4 while HBA is pending. For none, the same mode is tested first.
const Rule kModeRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kKeyModeLocked},
    {.holds = [](const Ask& a) { return a.any_key_missing && a.controller_mode() != kv::kKeyManagerNone; },
     .code = kKeyModeKeyMissing},
    {.holds = [](const Ask& a) { return to(a, kv::kKeyManagerNone) && a.mode() == kv::kKeyManagerNone; },
     .code = kKeyModeSame},
    {.holds = [](const Ask& a) { return to(a, kv::kKeyManagerNone) && !a.feature(kModeNoneAllowed); },
     .code = kKeyModeNoneRefused},
    {.holds = [](const Ask& a) { return to(a, kv::kKeyManagerExpress) && !OV_ControllerSupportsEncryption(a.cda); },
     .code = kKeyModeUnsupported},
    {.holds = [](const Ask& a) { return to(a, kv::kKeyManagerExpress) && !a.feature(kExpressMode); },
     .code = kKeyModeNotEnabled},
    {.holds = [](const Ask& a) { return to(a, kv::kKeyManagerExpress) && OV_ControllerPendingModeIsHBA(a.cda); },
     .code = kKeyModeHBAPending},
    {.holds = [](const Ask& a) { return to(a, kv::kKeyManagerExpress) && a.mode() == kv::kKeyManagerExpress; },
     .code = kKeyModeSame},
    {.holds = [](const Ask& a) { return a.value > kv::kKeyManagerRemote; }, .code = kKeyModeInvalid},
    {.holds = [](const Ask& a) { return to_local_or_remote(a) && !OV_ControllerSupportsEncryption(a.cda); },
     .code = kKeyModeUnsupported},
    {.holds =
         [](const Ask& a) {
             // Local and remote have a feature bit each, so a controller may offer one without the
             // other.
             return (to(a, kv::kKeyManagerLocal) && !a.feature(kLocalMode)) ||
                    (to(a, kv::kKeyManagerRemote) && !a.feature(kRemoteMode));
         },
     .code = kKeyModeNotEnabled},
    {.holds = [](const Ask& a) { return to_local_or_remote(a) && OV_ControllerPendingModeIsHBA(a.cda); },
     .code = kKeyModeHBAPending},
    {.holds = [](const Ask& a) { return to_local_or_remote(a) && a.mode() == a.value; }, .code = kKeyModeSame},
    {.holds =
         [](const Ask& a) {
             // Looks at the controller's mode, as the conversion happens there. With the
             // controller in local and remote wanted, the change needs the conversion feature;
             // with the controller in none or Express this rule does not apply.
             return to_local_or_remote(a) && remote_or_local(a.controller_mode()) && !a.feature(kModeConversion);
         },
     .code = kKeyModeUnsupported},
    {.holds = [](const Ask& a) { return a.any_new; }, .code = kKeyModeNewDrives},
    {.holds = [](const Ask& a) { return kv::sed_management_enabled(a.cda); }, .code = kKeyModeSEDManagement},
    {.holds = [](const Ask& a) { return !a.any_encrypted; }, .code = kAllowed},
    // Encrypted drives cannot follow these changes.
    {.holds =
         [](const Ask& a) {
             // Reached only with at least one encrypted drive, no new ones and no SED management.
             // From Express on the controller to local gives 5, as does local to Express or any
             // change to none. Local to remote matches no line, so the table ends and the
             // conversion is allowed.
             return to(a, kv::kKeyManagerNone) ||
                    (to(a, kv::kKeyManagerExpress) && a.controller_mode() != kv::kKeyManagerNone) ||
                    (to_local_or_remote(a) && a.controller_mode() == kv::kKeyManagerExpress);
         },
     .code = kKeyModeEncryptedDrives},
};
// Unlike value_ask this also looks through the drives once, because several rules of the table
// need to know about them and would otherwise each repeat the walk.
Ask mode_ask(PCDA cda, uint32_t mode) {
    Ask a = make_ask(cda);
    a.value = mode;
    // With SED management on, the walk is skipped and the three marks stay false. The rules on
    // missing keys and new drives then cannot hold, and a request that gets that far is refused by
    // the SED management rule.
    if (a.e && !kv::sed_management_enabled(cda)) {
        any_drive(*a.e, [&](uint32_t ld, const editable_ld& d) {
            // |= gathers over all drives, so one hit is kept whatever the later drives say.
            a.any_new |= is_new(d);
            a.any_encrypted |= (d.flags & kEditableLDEncrypted) != 0;
            // The test for a new drive comes first so that && saves the status call for it.
            a.any_key_missing |= !is_new(d) && status_code(cda, ld) == kv::kLDStatusEncryptedKeyMissing;
            // False keeps the walk going; returning true at the first hit would leave the other
            // marks incomplete.
            return false;
        });
    }
    return a;
}
// Besides the mode this resets the settings that depend on it: firmware lock, key cache and the
// marks for a known key and password. Without that the copy could keep, say, a key cache in a mode
// whose own check would refuse one.
void apply_mode(Ask& a) {
    EC& e = *a.e;
    // The controller's mode, from the status read in make_ask. It stays fixed here while
    // e.encryption still holds the previous wanted mode.
    const uint8_t controller = a.controller_mode();
    if (a.value == kv::kKeyManagerExpress) {
        // The setters for key, password and recovery question all refuse Express, so their marks
        // are set here as part of the mode change.
        e.flags |= kConfigEncryptionEnabled | kConfigMasterKeyKnown | kConfigCryptoOfficerPasswordKnown |
                   kConfigNewRecoveryQuestion;
        // The firmware lock belongs to local and remote mode; its check refuses Express, so it
        // could not be removed afterwards.
        e.flags &= ~kConfigFirmwareLocked;
        // The key cache is a setting of remote mode alone, as its check shows, so it returns to 0.
        e.encryption_key_cache = 0;
    } else if (a.value == kv::kKeyManagerNone) {
        // Without a key manager nothing remains enabled, locked or known.
        e.flags &= ~(kConfigFirmwareLocked | kConfigMasterKeyKnown | kConfigCryptoOfficerPasswordKnown |
                     kConfigEncryptionEnabled);
        // Zero is the key cache word with the enabled bit clear and no counts.
        e.encryption_key_cache = 0;
    } else {
        // Neither the controller nor the copy has been in local or remote, so this is a first
        // set-up: key and crypto officer password must both be given. The test needs the previous
        // wanted mode, which is why e.encryption is replaced only at the end.
        if (!remote_or_local(controller) && !remote_or_local(e.encryption)) {
            e.flags &= ~(kConfigCryptoOfficerPasswordKnown | kConfigMasterKeyKnown);
            e.encryption_key_cache = 0;
        } else {
            // A move between local and remote, or back to one of them, keeps the crypto officer's
            // password known and asks for the master key again.
            e.flags &= ~kConfigMasterKeyKnown;
            // Going back to remote on a controller that is in remote takes over its present cache
            // word, so the refresh finds no difference. For instance, remote to local and back
            // restores the controller's counts; a controller in local gives 0 instead.
            e.encryption_key_cache = a.value == kv::kKeyManagerRemote && controller == kv::kKeyManagerRemote
                                         ? OV_GetControllerEncryptionKeyCacheStatus(a.cda)
                                         : 0;
        }
        // A pending on/off change is the user's own choice and outlives the mode change. Otherwise
        // the setting is derived anew below.
        if (!(e.flags & kConfigEncryptionSwitched)) {
            // Follows the controller if it is already in local or remote but switched off, so the
            // mode change does not turn encryption on by the way. In the other cases, such as a
            // first set-up, encryption goes on.
            if (remote_or_local(controller) && !a.st(kv::kEncStatusEnabled))
                e.flags &= ~kConfigEncryptionEnabled;
            else
                e.flags |= kConfigEncryptionEnabled;
        }
    }
    // Last, because the branches above compare with the old value. The cast loses nothing, since
    // the rules refuse values above kKeyManagerRemote.
    e.encryption = static_cast<uint8_t>(a.value);
}

// ---- Plaintext volumes
bool same_flag(const Ask& a, uint32_t mask) { return a.flag(mask) == (a.value != 0); }
// Refusals of the plaintext volumes check.
enum PlaintextCode : uint32_t {
    // Same (6) is tested before the mode, so asking for the present setting gives 6 even when no
    // key manager is chosen.
    kPlaintextNoMode = 3,
    kPlaintextUnusableMode = 4,
    kPlaintextExpress = 5,
    kPlaintextSame = 6,
    kPlaintextNewDrive = 7,
    kPlaintextUnsupported = 8,
    kPlaintextLocked = 9,
};
// The last rule refuses while the copy holds a new drive: the setting has to be chosen before
// drives are created.
const Rule kPlaintextRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kPlaintextLocked},
    {.holds = [](const Ask& a) { return !a.feature(kPlaintextVolumes); }, .code = kPlaintextUnsupported},
    {.holds = [](const Ask& a) { return same_flag(a, kConfigPlaintextAllowed); }, .code = kPlaintextSame},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kPlaintextNoMode},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kPlaintextExpress},
    {.holds = [](const Ask& a) { return a.mode() > kv::kKeyManagerRemote; }, .code = kPlaintextUnusableMode},
    {.holds = [](const Ask& a) { return has_new_drive(*a.e); }, .code = kPlaintextNewDrive},
};
// Any value other than 0 counts as on, in line with same_flag: 5 sets the flag just as 1 does.
void set_flag(Ask& a, uint32_t mask) {
    if (a.value)
        a.e->flags |= mask;
    else
        a.e->flags &= ~mask;
}
void apply_plaintext(Ask& a) { set_flag(a, kConfigPlaintextAllowed); }

// ---- Firmware lock
// Refusals of the firmware lock check.
enum FirmwareLockCode : uint32_t {
    // As with plaintext volumes, asking for the present setting is answered before the mode is
    // considered.
    kFWLockSame = 3,
    kFWLockNoMode = 4,
    kFWLockOtherMode = 5,  // neither local nor remote
    kFWLockEncryptionOff = 6,
    kFWLockUnsupported = 7,
};
// Ends in a rule that holds for everything, so a case is allowed only through the explicit
// kAllowed rule before it. A new refusal has to go above that rule; a rule added at the end would
// never be reached.
const Rule kFirmwareLockRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return !a.feature(kFirmwareLock); }, .code = kFWLockUnsupported},
    {.holds = [](const Ask& a) { return same_flag(a, kConfigFirmwareLocked); }, .code = kFWLockSame},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kFWLockNoMode},
    {.holds = [](const Ask& a) { return remote_or_local(a.mode()) && a.flag(kConfigEncryptionEnabled); },
     .code = kAllowed},
    {.holds = [](const Ask& a) { return remote_or_local(a.mode()); }, .code = kFWLockEncryptionOff},
    {.holds = [](const Ask&) { return true; }, .code = kFWLockOtherMode},
};
void apply_firmware_lock(Ask& a) { set_flag(a, kConfigFirmwareLocked); }

// ---- Encryption on/off
// Refusals of the encryption on/off check.
enum ToggleCode : uint32_t {
    // No mode and an unusable mode share this code, unlike in the drive encryption check, which
    // tells them apart.
    kToggleNoMode = 3,  // also an unusable mode
    kToggleExpress = 4,
    kToggleSame = 5,
    kToggleDriveChanging = 6,  // encrypting, rekeying or with a pending change
    kToggleNewDrive = 7,
    // Busy is meant for encrypted drives that might get out of the way by themselves once their
    // operation ends.
    kToggleDriveBusy = 8,  // queued or in a long operation
    kToggleDisableUnsupported = 9,
    kToggleDriveEncrypted = 10,  // encrypted in any other state
    kToggleBootPasswordActive = 11,
    kToggleLocked = 12,
    kToggleRebootRequired = 13,
};
// Turning off: the first existing drive that stands in the way gives its code.
uint32_t drives_against_off(const Ask& a) {
    // Stays 0 when no drive is in the way, which the rule table takes as no objection.
    uint32_t code = 0;
    any_drive(*a.e, [&](uint32_t ld, const editable_ld& d) {
        // New drives have been refused by an earlier rule of the table; the test still keeps the
        // status call to drives the controller has.
        if (is_new(d)) return false;
        // Read once, so all comparisons below concern the same status.
        const uint32_t s = status_code(a.cda, ld);
        // Comes before the test of the encrypted flag, because a drive in the middle of an
        // encryption or rekeying counts whatever that flag says. After it only encrypted drives
        // matter, and each of them yields some code; the remaining tests just tell busy from
        // encrypted.
        if (s == kv::kLDStatusEncrypting || s == kv::kLDStatusRekeying || s == kv::kLDStatusEncodeRequested ||
            s == kv::kLDStatusRekeyRequested || (d.flags & kLDPendingChange))
            code = kToggleDriveChanging;
        else if (!(d.flags & kEditableLDEncrypted))
            return false;
        else if (d.flags & kLDQueuedChanges)
            code = kToggleDriveBusy;
        else if (s > kv::kLDStatusParityInitializationQueued)
            code = kToggleDriveEncrypted;
        else if (s == kv::kLDStatusRebuilding || s == kv::kLDStatusExpanding || s == kv::kLDStatusExpansionQueued ||
                 s == kv::kLDStatusEraseInProgress || s == kv::kLDStatusRapidParityInitialization ||
                 s == kv::kLDStatusParityInitializationQueued)
            code = kToggleDriveBusy;
        else
            code = kToggleDriveEncrypted;
        // Stops at the first obstacle. If drive 2 is idle and encrypted and drive 5 is encrypting,
        // the answer is 10 for drive 2, not 6.
        return true;
    });
    return code;
}
// The drive walk sits near the end, since it may ask the controller about many drives. It is
// skipped when turning on, where existing encrypted drives do not matter, and its rule computes
// the code instead of carrying a fixed one.
const Rule kToggleRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return same_flag(a, kConfigEncryptionEnabled); }, .code = kToggleSame},
    {.holds = [](const Ask& a) { return !a.value && !a.feature(kDisableEncryption); },
     .code = kToggleDisableUnsupported},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone || a.mode() == kModeUnusable; },
     .code = kToggleNoMode},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kToggleLocked},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kToggleExpress},
    {.holds = [](const Ask& a) { return has_new_drive(*a.e); }, .code = kToggleNewDrive},
    {.holds =
         [](const Ask& a) {
             // Applies to turning on in remote mode only: the encryption bit among the
             // controller's reasons for a reboot has to be gone first.
             return a.value && a.mode() == kv::kKeyManagerRemote &&
                    (OV_ControllerRebootRequired(a.cda) & kv::kRebootEncryption);
         },
     .code = kToggleRebootRequired},
    {.gives = [](const Ask& a) { return a.value ? 0 : drives_against_off(a); }},
    {.holds = [](const Ask& a) { return !a.value && a.e->encryption_boot_password_state == kBootPasswordActive; },
     .code = kToggleBootPasswordActive},
};
// Turning off takes the firmware lock with it, as the lock's own check demands that encryption is
// on.
void apply_toggle(Ask& a) {
    EC& e = *a.e;
    // Both are cleared first so that the case of turning off needs nothing more.
    e.flags &= ~(kConfigEncryptionEnabled | kConfigFirmwareLocked);
    if (a.value) {
        e.flags |= kConfigEncryptionEnabled;
        // Turning on again takes the lock from the controller, so off followed by on leaves no
        // firmware lock change for the refresh to report.
        if (a.st(kv::kEncStatusFirmwareLocked)) e.flags |= kConfigFirmwareLocked;
    }
}

// ---- Recovery question and answer (text: the question)
// Refusals of the recovery question and answer check.
enum RecoveryCode : uint32_t {
    // The two empty-buffer codes tell which of the texts was at fault, 8 for the question and 9
    // for the answer.
    kRecoveryNoMode = 3,
    kRecoveryExpress = 4,
    kRecoveryBadQuestion = 5,
    kRecoveryBadAnswer = 6,
    kRecoveryBothEmpty = 7,
    kRecoveryQuestionEmptyBuffer = 8,
    kRecoveryAnswerEmptyBuffer = 9,
};
// The rule that allows two empty texts must stay above the one that refuses them. With a new pair
// pending the first gives 1; without one the second gives 7.
const Rule kRecoveryRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kRecoveryNoMode},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kRecoveryExpress},
    {.holds = [](const Ask& a) { return a.text.given_empty(); }, .code = kRecoveryQuestionEmptyBuffer},
    {.holds = [](const Ask& a) { return a.answer.given_empty(); }, .code = kRecoveryAnswerEmptyBuffer},
    // Two empty texts withdraw a pending new pair.
    {.holds = [](const Ask& a) { return a.text.empty() && a.answer.empty() && a.flag(kConfigNewRecoveryQuestion); },
     .code = kAllowed},
    {.holds = [](const Ask& a) { return a.text.empty() && a.answer.empty(); }, .code = kRecoveryBothEmpty},
    {.holds =
         [](const Ask& a) {
             // A question that was not given is passed over, so a caller may check the answer
             // alone, or the question alone. The setter demands both texts before it uses this
             // table.
             return a.text.given() && OV_CheckEncryptionRecoveryQuestion(a.cda, a.text.p, a.text.length()) != 0;
         },
     .code = kRecoveryBadQuestion},
    {.holds =
         [](const Ask& a) {
             // Nonzero from the controller's check means a refusal, as with the question.
             return a.answer.given() && OV_CheckEncryptionRecoveryAnswer(a.cda, a.answer.p, a.answer.length()) != 0;
         },
     .code = kRecoveryBadAnswer},
};
// The pair shares one flag, so question and answer are set or withdrawn together.
void apply_recovery(Ask& a) {
    EC& e = *a.e;
    // Both empty means a withdrawal. The answer is wiped, while the question field is left as it
    // stands.
    if (!a.text.filled() && !a.answer.filled()) {
        e.flags &= ~kConfigNewRecoveryQuestion;
        kv::wipe(e.encryption_recovery_answer);
        return;
    }
    // Writing both fields replaces an earlier pending pair completely, including any longer text
    // in either field.
    put(e.encryption_recovery_question, a.text);
    put(e.encryption_recovery_answer, a.answer);
    e.flags |= kConfigNewRecoveryQuestion;
}

// ---- Controller (boot) password
// Refusals of the controller (boot) password check.
enum BootPasswordCode : uint32_t {
    // Here 2 is a missing key manager and 3 a missing copy, the reverse of most other checks.
    kBootPwNoMode = 2,
    kBootPwNoCopy = 3,
    kBootPwInvalid = 4,  // also an empty password with none to withdraw
    kBootPwEncryptionOff = 5,
    kBootPwExpress = 6,
    kBootPwSuspended = 7,
    kBootPwUnsupported = 8,
    kBootPwEmptyBuffer = 9,
    kBootPwLocked = 10,
    kBootPwRemoteBootKMS = 11,
};
// The empty text that withdraws is allowed before encryption off, Express and suspension are
// tested. A pending password can thus be taken back even after encryption was switched off in the
// copy, while a new one is refused with 5.
const Rule kBootPasswordRules[] = {
    {.holds = no_copy, .code = kBootPwNoCopy},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kBootPwNoMode},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kBootPwLocked},
    {.holds = [](const Ask& a) { return !a.feature(kBootPassword); }, .code = kBootPwUnsupported},
    {.holds = [](const Ask& a) { return a.text.given_empty(); }, .code = kBootPwEmptyBuffer},
    {.holds =
         [](const Ask& a) {
             // Only a filled text goes to the controller's check; an empty one is decided by the
             // next two rules.
             return a.text.filled() && OV_CheckEncryptionBootPassword(a.cda, a.text.p, a.text.length());
         },
     .code = kBootPwInvalid},
    // An empty password withdraws a pending new one.
    {.holds =
         [](const Ask& a) {
             // There must be something to withdraw, and the controller must be configured.
             // Otherwise the next rule refuses the empty text with 4.
             return a.text.empty() && a.st(kv::kEncStatusConfigured) && a.flag(kConfigNewBootPassword);
         },
     .code = kAllowed},
    {.holds = [](const Ask& a) { return a.text.empty(); }, .code = kBootPwInvalid},
    {.holds = [](const Ask& a) { return !a.flag(kConfigEncryptionEnabled); }, .code = kBootPwEncryptionOff},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kBootPwExpress},
    {.holds = [](const Ask& a) { return a.e->encryption_boot_password_state == kBootPasswordSuspended; },
     .code = kBootPwSuspended},
    {.holds =
         [](const Ask& a) {
             // The mode-changed flag comes from the refresh, so this rule relies on the refresh
             // having run after the last mode change, which act sees to.
             return a.flag(kConfigKeyManagerModeChanged) && a.mode() == kv::kKeyManagerRemote &&
                    OV_ControllerSupportsUEFIKMS(a.cda);
         },
     .code = kBootPwRemoteBootKMS},
};
// Touches both the password and its state, because a new password makes the boot password active
// at once.
void apply_boot_password(Ask& a) {
    EC& e = *a.e;
    put(e.encryption_boot_password, a.text);
    // Storing a password sets the state to 2. A withdrawal drops the pending flag and leaves the
    // state field alone.
    if (a.text.filled()) {
        e.encryption_boot_password_state = kBootPasswordActive;
        e.flags |= kConfigNewBootPassword;
    } else {
        e.flags &= ~kConfigNewBootPassword;
    }
}

// ---- Controller password state (value: the new state)
// Refusals of the controller password state check.
enum BootPasswordStateCode : uint32_t {
    // This check has its own numbering: 2 is Express and a missing copy is 7.
    kBootStateExpress = 2,
    kBootStateNoPassword = 3,
    kBootStateLocked = 4,
    kBootStateNoMode = 5,
    kBootStateEncryptionOff = 6,
    kBootStateNoCopy = 7,
    kBootStateSame = 8,
    kBootStateSuspended = 9,
    kBootStatePauseUnsupported = 10,
};
// The same state is tested before the rules on each transition, so those may assume that the value
// really changes something.
const Rule kBootPasswordStateRules[] = {
    {.holds = no_copy, .code = kBootStateNoCopy},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kBootStateNoMode},
    {.holds = [](const Ask& a) { return !a.flag(kConfigEncryptionEnabled); }, .code = kBootStateEncryptionOff},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kBootStateExpress},
    {.holds = [](const Ask& a) { return a.value == a.e->encryption_boot_password_state; }, .code = kBootStateSame},
    {.holds = [](const Ask& a) { return a.value == 0 && a.st(kv::kEncStatusBootPasswordSuspended); },
     .code = kBootStateSuspended},
    {.holds =
         [](const Ask& a) {
             // Suspending and resuming both need the pause feature. Going to state 0, a removal,
             // does not.
             return (a.value == kBootPasswordSuspended || a.value == kBootPasswordActive) &&
                    !a.feature(kPauseBootPassword);
         },
     .code = kBootStatePauseUnsupported},
    {.holds =
         [](const Ask& a) {
             // Leaving state 0 needs a password that the controller already has. With state 0,
             // value 2 and no password set there, the answer is 3: a new password must come
             // through the password setter, which sets the state itself.
             return a.e->encryption_boot_password_state == 0 && a.value != 0 && !a.st(kv::kEncStatusBootPasswordSet);
         },
     .code = kBootStateNoPassword},
    {.holds = [](const Ask& a) { return a.value != 0 && a.st(kv::kEncStatusLocked); }, .code = kBootStateLocked},
};
// The exported setter takes a uint8_t, so the cast cannot lose bits.
void apply_boot_password_state(Ask& a) { a.e->encryption_boot_password_state = static_cast<uint8_t>(a.value); }

// ---- Key cache
uint32_t first_count(uint64_t v) { return v & 0xFFFF; }
// In 0xC000000000050003 the first count is 3, the second 5, and the top hex digit C sets both bits
// 63 and 62.
uint32_t second_count(uint64_t v) { return (v >> 16) & 0xFFFF; }
bool cache_enabled(uint64_t v) { return bit(v, 63); }
bool cache_option(uint64_t v) { return bit(v, 62); }
// A range of OV_ControllerEncryptionKeyCacheSupport: minimum in bits 0-15, maximum in 16-31.
uint32_t range_min(uint32_t range) { return range & 0xFFFF; }
// Needs no mask, as the upper half is all that is left of 32 bits after the shift.
uint32_t range_max(uint32_t range) { return range >> 16; }
// Both ends belong to the range. With 0x000A0001 the minimum is 1 and the maximum 10, so 0 and 11
// are outside while 1 and 10 pass.
bool outside(uint32_t count, uint32_t range) { return count < range_min(range) || count > range_max(range); }
// The support word holds two ranges. The cast keeps the low 32 bits, which describe the first
// count.
uint32_t first_range(const Ask& a) { return static_cast<uint32_t>(OV_ControllerEncryptionKeyCacheSupport(a.cda)); }
// The shift must come before the cast, otherwise the high half with the second range would be
// lost.
uint32_t second_range(const Ask& a) {
    return static_cast<uint32_t>(OV_ControllerEncryptionKeyCacheSupport(a.cda) >> 32);
}
// Refusals of the key cache check.
enum KeyCacheCode : uint32_t {
    // Unsupported counts (4 and 5) differ from counts out of range (6 and 7): the former means
    // that the controller's maximum is 0.
    kCacheUnsupported = 3,
    kCacheFirstUnsupported = 4,
    kCacheSecondUnsupported = 5,
    kCacheFirstCount = 6,
    kCacheSecondCount = 7,
    kCacheNoMode = 8,
    kCacheEncryptionOff = 9,
    kCacheNotRemote = 10,
    kCacheLocked = 11,
    kCacheBootPasswordOption = 12,
    kCacheNoBootPassword = 13,
    kCacheOptionDisabled = 14,
    kCacheOptionWithoutCount = 15,
};
// Runs from mode to option to counts. A disabled cache must have both counts 0 and is then
// allowed, so what follows may assume it is enabled. There a first count of 0 passes only if the
// range starts at 0, and the second must then be 0 too. With ranges 1-10 and 0-4, counts 3 and 5
// pass the first range and fail the second with 7.
const Rule kKeyCacheRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return !a.feature(kKeyCache); }, .code = kCacheUnsupported},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kCacheNoMode},
    {.holds = [](const Ask& a) { return a.mode() != kv::kKeyManagerRemote; }, .code = kCacheNotRemote},
    {.holds = [](const Ask& a) { return !a.flag(kConfigEncryptionEnabled); }, .code = kCacheEncryptionOff},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kCacheLocked},
    {.holds = [](const Ask& a) { return cache_option(a.key_cache) && !a.feature(kBootPasswordRemote); },
     .code = kCacheBootPasswordOption},
    {.holds = [](const Ask& a) { return cache_option(a.key_cache) && a.e->encryption_boot_password_state == 0; },
     .code = kCacheNoBootPassword},
    {.holds = [](const Ask& a) { return cache_option(a.key_cache) && !cache_enabled(a.key_cache); },
     .code = kCacheOptionDisabled},
    {.holds = [](const Ask& a) { return cache_option(a.key_cache) && first_count(a.key_cache) == 0; },
     .code = kCacheOptionWithoutCount},
    // Disabled: no counts.
    {.holds = [](const Ask& a) { return !cache_enabled(a.key_cache) && first_count(a.key_cache) != 0; },
     .code = kCacheFirstCount},
    {.holds = [](const Ask& a) { return !cache_enabled(a.key_cache) && second_count(a.key_cache) != 0; },
     .code = kCacheSecondCount},
    {.holds = [](const Ask& a) { return !cache_enabled(a.key_cache); }, .code = kAllowed},
    {.holds = [](const Ask& a) { return first_count(a.key_cache) != 0 && range_max(first_range(a)) == 0; },
     .code = kCacheFirstUnsupported},
    {.holds = [](const Ask& a) { return second_count(a.key_cache) != 0 && range_max(second_range(a)) == 0; },
     .code = kCacheSecondUnsupported},
    {.holds = [](const Ask& a) { return outside(first_count(a.key_cache), first_range(a)); }, .code = kCacheFirstCount},
    {.holds = [](const Ask& a) { return first_count(a.key_cache) == 0 && second_count(a.key_cache) != 0; },
     .code = kCacheSecondCount},
    {.holds = [](const Ask& a) { return first_count(a.key_cache) == 0; }, .code = kAllowed},
    {.holds = [](const Ask& a) { return outside(second_count(a.key_cache), second_range(a)); },
     .code = kCacheSecondCount},
};
// Stores the word unchanged, because the refresh compares it as a whole with the controller's.
void apply_key_cache(Ask& a) { a.e->encryption_key_cache = a.key_cache; }

// ---- Encryption of a logical drive (value: plaintext 1 or encrypted 0, second: preserve data)
bool to_plaintext(const Ask& a) { return a.value == 1; }
// Any nonzero value asks to keep the data, whereas the plaintext argument is limited to 0 and 1.
bool keep_data(const Ask& a) { return a.second != 0; }
// What the copy asks for now, before this call; now_encrypted gives the controller's view. The two
// differ while a change is pending.
bool wanted_encrypted(const Ask& a) { return a.drive_flag(kEditableLDEncrypted); }
// An existing drive as the controller has it.
bool now_encrypted(const Ask& a) { return (a.drive_info() & kv::kLDEncrypted) != 0; }
// Finds the LU cache drive attached to this one and reports it only if the controller has it in a
// state other than OK.
bool lu_cache_not_ok(const Ask& a) {
    // A number above the last logical drive stands for no cache drive and must not be looked up.
    const uint16_t cache = a.drive->lu_cache_ld_number;
    const editable_ld* c = cache <= kLastLogicalDrive ? kv::editable_ld_at(a.cda, cache) : nullptr;
    // A missing or new cache drive is no obstacle; the latter has no controller status to judge.
    return c && !is_new(*c) && status_code(a.cda, cache) != kv::kLDStatusOK;
}
// Tells whether the drive's array has work that stands in the way of another transformation.
bool array_busy(const Ask& a) {
    const uint16_t array = a.drive->editable_array_number;
    const uint32_t status = OV_GetEditableArrayStatusInfo(a.cda, array);
    // An idle array is settled without asking for its queue.
    if (status == kArrayNothing) return false;
    const uint64_t queued = _OV_GetEditableArrayQueuedTransformations(a.cda, array);
    // The queue word has two halves. In the queued state 0x100000000 has low half 0 and high half
    // 1, the one combination that does not count as busy. 0x200000000, 0x100000001 or any other
    // array status does.
    return !(status == kArrayTransformationQueued && static_cast<uint32_t>(queued) == 0 && (queued >> 32) == 1);
}
// Refusals of the logical drive encryption check.
enum DriveEncryptionCode : uint32_t {
    // An unusable mode (3) and a missing key manager (4) have separate codes here.
    kDriveEncUnusableMode = 3,
    kDriveEncNoMode = 4,
    kDriveEncExpress = 5,
    kDriveEncSame = 6,
    kDriveEncPlaintextRefused = 7,
    kDriveEncDecrypt = 8,
    kDriveEncOtherNow = 9,  // asking an existing drive for what it is now, without keeping data
    kDriveEncEncryptionOff = 10,
    kDriveEncInvalid = 11,
    kDriveEncArrayKind = 12,  // a split mirror or LU cache array
    kDriveEncNoDrive = 13,    // a number with no editable logical drive
    kDriveEncQueueFull = 14,
    kDriveEncDriveStatus = 15,
    kDriveEncNotTransformable = 16,    // also its array busy
    kDriveEncControllerNotReady = 17,  // also a locked controller
    kDriveEncCacheUnusable = 18,
    kDriveEncTransformationMemory = 19,
    kDriveEncVolatileKeysChanged = 20,
    kDriveEncConversionUnsupported = 21,
    // Value 22 is not used by this check.
    kDriveEncLUCacheNotOK = 23,
};
// Goes from general refusals to ever narrower cases. First come mode, arguments, drive and array;
// then requests that change nothing or return an existing drive to what the controller has; then
// the refusal to decrypt; last the tests for a conversion that keeps data. Later rules depend on
// earlier ones having removed cases, so a rule cannot be moved without checking what it takes for
// granted.
const Rule kDriveEncryptionRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kDriveEncNoMode},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kDriveEncControllerNotReady},
    {.holds = [](const Ask& a) { return a.value > 1; }, .code = kDriveEncInvalid},
    {.holds = [](const Ask& a) { return a.mode() == kModeUnusable; }, .code = kDriveEncUnusableMode},
    {.holds = [](const Ask& a) { return a.drive == nullptr; }, .code = kDriveEncNoDrive},
    {.holds = [](const Ask& a) { return a.array_flag(kEditableArraySplitMirror | kEditableArrayLUCache); },
     .code = kDriveEncArrayKind},
    // Already wanted so: plaintext without the encrypted flag, encrypted with it.
    {.holds = [](const Ask& a) { return to_plaintext(a) != wanted_encrypted(a); }, .code = kDriveEncSame},
    // Asking an existing drive for what it is now.
    {.holds = [](const Ask& a) { return !a.drive_new() && to_plaintext(a) != now_encrypted(a) && keep_data(a); },
     .code = kAllowed},
    {.holds = [](const Ask& a) { return !a.drive_new() && to_plaintext(a) != now_encrypted(a); },
     .code = kDriveEncOtherNow},
    {.holds = [](const Ask& a) { return !a.drive_new() && now_encrypted(a) && to_plaintext(a); },
     .code = kDriveEncDecrypt},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusExpress) && a.mode() == kv::kKeyManagerExpress; },
     .code = kDriveEncExpress},
    {.holds =
         [](const Ask& a) {
             // From here on an existing drive is plaintext on the controller and wanted encrypted,
             // since the rules above settled its other combinations. The request fails if
             // encryption is configured but off both on the controller and in the copy; a pending
             // switch to on is enough to pass.
             return !to_plaintext(a) && a.st(kv::kEncStatusConfigured) && !a.st(kv::kEncStatusEnabled) &&
                    !a.flag(kConfigEncryptionEnabled);
         },
     .code = kDriveEncEncryptionOff},
    {.holds =
         [](const Ask& a) {
             // A new plaintext drive is refused only while encryption is on in both places and
             // neither the copy nor the controller allows plaintext volumes. Allowing them in the
             // copy is enough, even before the commit.
             return to_plaintext(a) && a.drive_new() && a.st(kv::kEncStatusEnabled) &&
                    a.flag(kConfigEncryptionEnabled) && !a.flag(kConfigPlaintextAllowed) &&
                    !a.st(kv::kEncStatusPlaintextAllowed);
         },
     .code = kDriveEncPlaintextRefused},
    {.holds = [](const Ask& a) { return !a.drive_new() && a.drive_code() != 0; }, .code = kDriveEncDriveStatus},
    {.holds =
         [](const Ask& a) {
             // Encrypting an existing drive without keeping its data is a feature of its own,
             // apart from the conversion that keeps it.
             return !a.drive_new() && !to_plaintext(a) && !keep_data(a) && !a.feature(kConvertWithoutData);
         },
     .code = kDriveEncConversionUnsupported},
    {.holds = [](const Ask& a) { return !a.drive_new() && lu_cache_not_ok(a); }, .code = kDriveEncLUCacheNotOK},
    // What is left converts an existing drive keeping its data.
    {.holds = [](const Ask& a) { return to_plaintext(a) || a.drive_new() || !keep_data(a); }, .code = kAllowed},
    {.holds = [](const Ask& a) { return !a.feature(kConvertKeepingData); }, .code = kDriveEncConversionUnsupported},
    {.holds =
         [](const Ask& a) {
             // Uses >= because the request would add one more entry: a count equal to the depth
             // leaves no room.
             return _OV_GetEditableLogicalDriveTransformationQueueCount(a.cda) >= kv::kTransformationQueueDepth;
         },
     .code = kDriveEncQueueFull},
    {.holds = array_busy, .code = kDriveEncNotTransformable},
    {.holds = [](const Ask& a) { return kv::cache_unusable(a.cda); }, .code = kDriveEncCacheUnusable},
    {.holds = [](const Ask& a) { return !kv::controller_ok(a.cda); }, .code = kDriveEncControllerNotReady},
    {.holds = [](const Ask& a) { return a.drive_flag(kEditableLDVolatileKeysChanged); },
     .code = kDriveEncVolatileKeysChanged},
    {.holds =
         [](const Ask& a) {
             // Must come before the next rule, which holds for every answer except allowed and
             // would otherwise report a memory shortage as the general code 16.
             return _OV_IsLogicalDriveTransformable(a.cda, static_cast<uint16_t>(a.ld)) == kv::kTransformMemory;
         },
     .code = kDriveEncTransformationMemory},
    {.holds =
         [](const Ask& a) {
             // All remaining reasons why the drive cannot be transformed end up here.
             return _OV_IsLogicalDriveTransformable(a.cda, static_cast<uint16_t>(a.ld)) != kv::kTransformAllowed;
         },
     .code = kDriveEncNotTransformable},
};
// Changes only the drive's flags in the copy; the controller-wide change flag follows in the
// refresh.
void apply_drive_encryption(Ask& a) {
    uint64_t& f = a.drive->flags;
    // Both bits are cleared first, so a keep-data choice from an earlier call does not survive a
    // later one without it. Plaintext 0 with preserve 1 sets both, plaintext 0 with preserve 0
    // only the encrypted flag.
    f &= ~(kEditableLDKeepDataWhenEncrypting | kEditableLDEncrypted);
    if (keep_data(a)) f |= kEditableLDKeepDataWhenEncrypting;
    if (!to_plaintext(a)) f |= kEditableLDEncrypted;
}

// ---- Volatile keys of a logical drive (value: enable, second: backup)
bool wants_keys(const Ask& a) { return a.value != 0; }
// A backup makes sense only with volatile keys enabled; the rules refuse the other combination
// with 4, so later code need not expect it.
bool wants_backup(const Ask& a) { return a.second != 0; }
// Refusals of the volatile keys check.
enum VolatileKeyCode : uint32_t {
    // The drive is tested right after the copy, so a bad number gives 3 whatever the mode or the
    // features are.
    kVolatileNoDrive = 3,
    kVolatileBackupWithoutKeys = 4,
    kVolatileNoMode = 5,
    kVolatileEncryptionOff = 6,
    kVolatileExpress = 7,
    kVolatileLocalBackup = 8,
    kVolatileNotEncrypted = 9,
    kVolatileLUCacheArray = 10,
    kVolatileKeyState = 11,
    kVolatileDriveStatus = 12,
    kVolatilePendingChange = 13,
    kVolatileSame = 14,
    kVolatileUnsupported = 15,
    kVolatileLocked = 16,
};
// Mode and features come before the drive's state, and the same setting is tested last. A request
// that changes nothing can therefore still be refused for another reason, such as a locked
// controller. Backup is refused in local mode.
const Rule kVolatileKeyRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = [](const Ask& a) { return a.drive == nullptr; }, .code = kVolatileNoDrive},
    {.holds = [](const Ask& a) { return !a.feature(kVolatileDataKey); }, .code = kVolatileUnsupported},
    {.holds = [](const Ask& a) { return wants_backup(a) && !wants_keys(a); }, .code = kVolatileBackupWithoutKeys},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerNone; }, .code = kVolatileNoMode},
    {.holds = [](const Ask& a) { return !a.flag(kConfigEncryptionEnabled); }, .code = kVolatileEncryptionOff},
    {.holds = [](const Ask& a) { return a.st(kv::kEncStatusLocked); }, .code = kVolatileLocked},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerExpress; }, .code = kVolatileExpress},
    {.holds = [](const Ask& a) { return a.mode() == kv::kKeyManagerLocal && wants_backup(a); },
     .code = kVolatileLocalBackup},
    {.holds =
         [](const Ask& a) {
             // An existing drive must have no volatile key state on the controller; a new one is
             // exempt because it has no such information.
             return !a.drive_new() && kv::ld_volatile_key_state(a.drive_info()) != kv::kLDVolatileKeyStateNone;
         },
     .code = kVolatileKeyState},
    {.holds =
         [](const Ask& a) {
             // Besides OK, a missing key is accepted here, so a drive whose key is missing does
             // not fail on its status. A new drive gets 0 from drive_code, and the test below
             // exempts it explicitly.
             const uint32_t code = a.drive_code();
             return !a.drive_new() && code != kv::kLDStatusOK && code != kv::kLDStatusEncryptedKeyMissing;
         },
     .code = kVolatileDriveStatus},
    {.holds = [](const Ask& a) { return a.drive_flag(kLDPendingChange); }, .code = kVolatilePendingChange},
    {.holds = [](const Ask& a) { return !a.drive_flag(kEditableLDEncrypted); }, .code = kVolatileNotEncrypted},
    {.holds = [](const Ask& a) { return a.array_flag(kEditableArrayLUCache); }, .code = kVolatileLUCacheArray},
    {.holds =
         [](const Ask& a) {
             // Same means that both choices agree. Keys already on without backup, asked for with
             // backup, differ in the second line and are allowed as a change.
             return wants_keys(a) == a.drive_flag(kEditableLDVolatileKey) &&
                    wants_backup(a) == a.drive_flag(kEditableLDVolatileKeyBackup);
         },
     .code = kVolatileSame},
};
// Replaces both choices together, so asking for keys without backup also removes a backup wanted
// earlier.
void apply_volatile_key(Ask& a) {
    uint64_t& f = a.drive->flags;
    f &= ~(kEditableLDVolatileKey | kEditableLDVolatileKeyBackup);
    if (wants_keys(a)) f |= kEditableLDVolatileKey;
    if (wants_backup(a)) f |= kEditableLDVolatileKeyBackup;
}
// Shared by the two settings of a logical drive, which give value and second different meanings.
Ask drive_ask(PCDA cda, uint32_t ld, uint32_t value, uint32_t second) {
    Ask a = make_ask(cda);
    a.ld = ld;
    // The bound is tested before the lookup. A number that is too high yields a null drive, which
    // each of the two tables refuses with its own code.
    a.drive = ld <= kLastLogicalDrive ? kv::editable_ld_at(cda, ld) : nullptr;
    a.value = value;
    a.second = second;
    return a;
}

// ---- Getters: what the copy holds, or the getter's answer without one.
template <class T, class Read>
T from_copy(PCDA cda, T missing, Read read) {
    // The copy is looked up on each call, so a getter shows the effect of the last setter at once.
    const EC* e = kv::editable(cda);
    return e ? static_cast<T>(read(*e)) : missing;
}
// Gives 0 or 1 from the copy, or the caller's answer without one. Where that is 255 a missing copy
// can be told from a cleared flag; the on/off getter passes 0, so there it cannot.
uint32_t flag_of_copy(PCDA cda, uint32_t flag, uint32_t missing) {
    return from_copy<uint32_t>(cda, missing, [&](const EC& e) { return (e.flags & flag) != 0; });
}

// ---- Setters: the check again, the call logged, the copy changed only when
// allowed, then the refresh.
void refresh(Ask& a) { _OV_RefreshEditableEncryptionFlags(a.cda); }

// Common path of the setters: check, log, apply, refresh. It returns 1 or 0 without the reason for
// a refusal, which a caller gets from the matching check.
template <size_t N, class Log>
uint32_t act(Ask& a, const Rule (&rules)[N], void (*apply)(Ask&), bool arguments_usable, Log log) {
    // Unusable arguments skip the rules and give 0, a code no refusal in the tables has, so the
    // log tells the two apart.
    const uint32_t code = arguments_usable ? first_code(rules, a) : 0;
    // Logged before the decision, so refused calls leave a line as well.
    log(code);
    if (code != kAllowed) return 0;
    // The apply function may rely on what the rules have established, for example a drive that is
    // not null or a role of 0 or 1.
    apply(a);
    // Must follow the change, since the refresh derives the pending flags from the copy. Later
    // checks read some of those flags, so leaving it out would make them judge an outdated state.
    refresh(a);
    return 1;
}
void log_value(const char* name, PCDA cda, uint32_t value, uint32_t code) {
    KV_ACT_LINE_OF(name, cda, ", %u", value, code);
}
// Passes true for the arguments, as a plain number has no unusable form; bad values are left to
// the rules.
uint32_t set_value(const char* name, Ask a, const auto& rules, void (*apply)(Ask&)) {
    return act(a, rules, apply, true, [&](uint32_t code) { log_value(name, a.cda, a.value, code); });
}
// A setter of one text: refused at once without a text or a size.
uint32_t set_text(const char* name, Ask a, const auto& rules, void (*apply)(Ask&)) {
    // Differs from the check, where a call without a text may be allowed as a question: a setter
    // needs something to store. The log line takes the text through shown(); keep to that here, as
    // these texts are keys and passwords.
    return act(a, rules, apply, a.text.usable(),
               [&](uint32_t code) { KV_ACT_LINE_OF(name, a.cda, ", %s, %u", a.text.shown(), a.text.size, code); });
}

// ---- Refresh
struct Refresh {
    PCDA cda;
    // A reference into the working copy, so the flags are changed in place and no copy back is
    // needed.
    EC& e;
    // Read anew for this run; the comparisons below all use this one value.
    uint64_t status;
    uint32_t caps;

    bool st(uint64_t mask) const { return (status & mask) != 0; }
    // Clears before it sets, so a pending mark disappears once the copy is back at the
    // controller's value. Setting alone would leave a withdrawn change marked.
    void mark(uint32_t mask, bool differs) {
        e.flags &= ~mask;
        if (differs) e.flags |= mask;
    }
    // A pending change the user role may not make needs the crypto officer.
    void needs(uint32_t mask, uint32_t capability) {
        // Adds to one common flag: a single pending change beyond the user's capabilities is
        // enough. It has to come after the mark of the same change, or it would test the result of
        // the previous run.
        if ((e.flags & mask) && !(caps & capability)) e.flags |= kConfigNotForUserRole;
    }

    void run() {
        // Cleared once at the start, because needs only sets it. Otherwise the demand for the
        // crypto officer would stay after the change behind it was withdrawn.
        e.flags &= ~kConfigNotForUserRole;
        const uint8_t wanted = e.encryption, controller = kv::encryption_mode(status);
        const bool on = (e.flags & kConfigEncryptionEnabled) != 0;
        // Compares the wanted mode with the controller's, so going to another mode and back leaves
        // nothing pending.
        mark(kConfigKeyManagerModeChanged, wanted != controller);
        // No switch is reported if no key manager is wanted. Otherwise it is pending when on
        // differs from the controller's state, and also for a first set-up on a controller that
        // has neither a mode nor encryption on, even if the copy leaves encryption off.
        mark(kConfigEncryptionSwitched,
             wanted != kv::kKeyManagerNone && (st(kv::kEncStatusEnabled) != on ||
                                               (controller == kv::kKeyManagerNone && !st(kv::kEncStatusEnabled))));
        // The capability matters only for changes within local and remote; a change from or to
        // none or Express is not put to this test.
        if (remote_or_local(wanted) && remote_or_local(controller))
            needs(kConfigKeyManagerModeChanged | kConfigEncryptionSwitched, kCapKeyManager);

        // A setting that allows plaintext volumes is turned into a yes or no on both sides before
        // the comparison, as the two flags sit at different bits.
        mark(kConfigPlaintextAllowedChanged,
             st(kv::kEncStatusPlaintextAllowed) != ((e.flags & kConfigPlaintextAllowed) != 0));
        needs(kConfigPlaintextAllowedChanged, kCapKeyManager);

        // Has to run before the two lines below, which look at the flags it sets.
        drives();
        needs(kConfigLogicalDriveEncryptionChanged, kCapLogicalDriveEncryption);
        needs(kConfigVolatileKeysChanged, kCapVolatileKeys);

        mark(kConfigFirmwareLockChanged, st(kv::kEncStatusFirmwareLocked) != ((e.flags & kConfigFirmwareLocked) != 0));
        needs(kConfigFirmwareLockChanged, kCapFirmwareLock);

        // Also drops a pending password in one case, so it must come before the last line, which
        // tests that flag.
        boot_password();
        needs(kConfigBootPasswordStateChanged, kCapBootPassword);

        // The whole word is compared, so a change of a count, the option or the enabled bit is
        // enough.
        mark(kConfigKeyCacheChanged, OV_GetControllerEncryptionKeyCacheStatus(cda) != e.encryption_key_cache);
        needs(kConfigKeyCacheChanged, kCapKeyCache);

        // The flags for new passwords and keys are set by the setters, not derived here. There is
        // no controller value to compare a secret with, so only the capability is looked at.
        needs(kConfigNewCryptoOfficerPassword, kCapOfficerPassword);
        needs(kConfigNewUserPassword, kCapUserPassword);
        needs(kConfigNewMasterKey, kCapMasterKey);
        needs(kConfigNewBootPassword, kCapBootPassword);
    }

    void drives() {
        // Both are gathered over the drives, so they start cleared and one differing drive sets
        // them.
        e.flags &= ~(kConfigVolatileKeysChanged | kConfigLogicalDriveEncryptionChanged);
        for (uint32_t ld = 0; ld < kMaxEditableLogicalDrives; ++ld) {
            editable_ld* d = e.editable_ld_list[ld];
            // Slots in the list may be empty at any position, so the walk goes on instead of
            // ending.
            if (!d) continue;
            const bool fresh = is_new(*d), encrypted = (d->flags & kEditableLDEncrypted) != 0;
            const bool keys = (d->flags & kEditableLDVolatileKey) != 0;
            const bool backup = (d->flags & kEditableLDVolatileKeyBackup) != 0;
            // For a new drive 0 stands in, as the controller has no information on it; the
            // comparisons below do not use it in that case.
            const uint32_t info = fresh ? 0 : OV_GetLogicalDriveEncryptionInfo(cda, ld);
            // For an existing drive the copy's flag is compared with the controller's. Encrypted
            // wanted and plaintext present is a change; asking for plaintext again removes it. A
            // new drive has nothing to compare with and is judged by its own flag.
            if (fresh ? !encrypted : encrypted != ((info & kv::kLDEncrypted) != 0))
                e.flags |= kConfigLogicalDriveEncryptionChanged;
            // Kept per drive as well, because the drive encryption check refuses a conversion
            // while this drive's keys are to change.
            d->flags &= ~kEditableLDVolatileKeysChanged;
            const bool keys_differ = fresh ? keys
                                           : keys != (kv::ld_volatile_keys(info) == kv::kLDVolatileOn) ||
                                                 backup != (kv::ld_volatile_backup(info) == kv::kLDVolatileOn);
            // For a new drive wanting keys is enough, since a backup cannot be set without them.
            // For an existing one a change of the backup alone counts too.
            if (keys_differ) {
                d->flags |= kEditableLDVolatileKeysChanged;
                e.flags |= kConfigVolatileKeysChanged;
            }
        }
    }

    // Compares the state only; a new password with the same state is covered by its own pending
    // flag.
    void boot_password() {
        e.flags &= ~kConfigBootPasswordStateChanged;
        const uint8_t wanted = e.encryption_boot_password_state;
        // Without a password on the controller any state other than 0 is a change. With one, the
        // wanted state is compared with suspended or active.
        if (!st(kv::kEncStatusBootPasswordSet)) {
            // Reached, for example, when a new password was entered and its state then set back to
            // 0 before the commit.
            if (wanted == 0) {
                // No password to set any more: none is kept either.
                e.flags &= ~kConfigNewBootPassword;
                // Clearing the flag alone would leave the password in the copy's memory.
                kv::wipe(e.encryption_boot_password);
            } else {
                // A password is wanted where the controller has none.
                e.flags |= kConfigBootPasswordStateChanged;
            }
        } else if (wanted != (st(kv::kEncStatusBootPasswordSuspended) ? kBootPasswordSuspended : kBootPasswordActive)) {
            // With a suspended password on the controller and state 2 wanted, 1 differs from 2 and
            // the change is pending. State 0 matches neither value, so removing a password is a
            // change as well.
            e.flags |= kConfigBootPasswordStateChanged;
        }
    }
};

Ask text_ask(PCDA cda, Text text) {
    Ask a = make_ask(cda);
    a.text = text;
    return a;
}

// Separate from set_text because the role belongs in the log line and has to reach both the rules
// and apply_password.
uint32_t set_password(const char* name, PCDA cda, uint32_t role, Text password) {
    Ask a = make_ask(cda);
    a.value = role;
    a.text = password;
    return act(a, kPasswordRules, apply_password, password.usable(), [&](uint32_t code) {
        KV_ACT_LINE_OF(name, cda, ", %u, %s, %u", role, password.shown(), password.size, code);
    });
}

Ask value_ask(PCDA cda, uint32_t value) {
    Ask a = make_ask(cda);
    a.value = value;
    return a;
}

// Has its own field because the word needs 64 bits; Ask::value would lose the option and the
// enabled bit.
Ask key_cache_ask(PCDA cda, uint64_t key_cache) {
    Ask a = make_ask(cda);
    a.key_cache = key_cache;
    return a;
}

Ask recovery_ask(PCDA cda, Text question, Text answer) {
    Ask a = make_ask(cda);
    a.text = question;
    a.answer = answer;
    return a;
}

uint32_t set_recovery(const char* name, PCDA cda, Text question, Text answer) {
    Ask a = recovery_ask(cda, question, answer);
    // Both texts must be usable, though either may be empty: the rules treat two empty ones as a
    // withdrawal.
    return act(a, kRecoveryRules, apply_recovery, question.usable() && answer.usable(), [&](uint32_t code) {
        KV_ACT_LINE_OF(name, cda, ", %s, %u, %s, %u", question.shown(), question.size, answer.shown(), answer.size,
                       code);
    });
}

}  // namespace

extern "C" {

// ---- Getters

KV_API uint32_t OV_GetEditableControllerEncryption(PCDA cda) {
    // Without a copy the answer is 255.
    return from_copy<uint32_t>(cda, kModeUnusable, [](const EC& e) { return e.encryption; });
}
KV_API uint32_t OV_GetEditableControllerEncryptionPlaintextAllowed(PCDA cda) {
    return flag_of_copy(cda, kConfigPlaintextAllowed, 255);
}
KV_API uint32_t OV_GetEditableControllerEncryptionToggle(PCDA cda) {
    // A missing copy reads as off here, unlike in the getters for plaintext volumes and the
    // firmware lock.
    return flag_of_copy(cda, kConfigEncryptionEnabled, 0);
}
KV_API uint32_t OV_GetEditableControllerFirmwareLock(PCDA cda) { return flag_of_copy(cda, kConfigFirmwareLocked, 255); }
KV_API uint32_t OV_GetEditableEncryptionRecoveryQuestion(PCDA cda, char* buffer, uint32_t size) {
    enum : uint32_t { kCopied = 1, kNoQuestionCopy = 2, kNoBuffer = 3, kTooSmall = 4 };
    // Done before the tests, so a caller who ignores the result finds an empty string after a
    // failure, provided there is a buffer with a size.
    if (buffer && size) std::memset(buffer, 0, size);
    const EC* e = kv::editable(cda);
    // A missing copy is reported before a missing buffer, so a call with neither gives 2.
    if (!e) return kNoQuestionCopy;
    if (!buffer) return kNoBuffer;
    // Limited to the field, so the length stays inside it even without a terminator.
    const size_t length = strnlen(e->encryption_recovery_question, sizeof e->encryption_recovery_question);
    // Equal is too small as well, because the terminator needs a byte: a question of 8 characters
    // needs a size of 9. A size of 0 always ends here.
    if (length >= size) return kTooSmall;
    // Copies no terminator; the buffer was zeroed above and at least one byte after the text is
    // left.
    std::memcpy(buffer, e->encryption_recovery_question, length);
    return kCopied;
}
KV_API uint32_t OV_GetEditableEncryptionBootPasswordState(PCDA cda) {
    // Gives 0 both for no password and for no copy.
    return from_copy<uint32_t>(cda, 0, [](const EC& e) { return e.encryption_boot_password_state; });
}
KV_API uint64_t OV_GetEditableEncryptionKeyCache(PCDA cda) {
    return from_copy<uint64_t>(cda, 0, [](const EC& e) { return e.encryption_key_cache; });
}
// Answers 0 for no such drive, 1 for keys off, 2 for keys without backup and 3 for keys with
// backup.
KV_API uint32_t OV_GetEditableLogicalDriveVolatileKey(PCDA cda, uint32_t ld) {
    // Tests the number before the lookup, as drive_ask does for the checks.
    const editable_ld* d = ld <= kLastLogicalDrive ? kv::editable_ld_at(cda, ld) : nullptr;
    if (!d) return 0;
    if (!(d->flags & kEditableLDVolatileKey)) return 1;
    return (d->flags & kEditableLDVolatileKeyBackup) ? 3 : 2;
}

// Gives 0 without a copy as well as without a new drive.
KV_API uint32_t __OV_EditableConfigurationHasNewLogicalDrive(PCDA cda) {
    const EC* e = kv::editable(cda);
    return e && has_new_drive(*e) ? 1 : 0;
}

// ---- Settings of one text: the master key and the controller (boot) password.
// A check and its setter in the Safe form (text and size) and the plain one.
#define KV_TEXT_SETTING(Name, rules, apply)                                                                            \
    KV_API uint32_t OV_Can##Name##Safe(PCDA cda, const char* text, uint32_t size) {                                    \
        return first_code(rules, text_ask(cda, {text, size}));                                                         \
    }                                                                                                                  \
    KV_API uint32_t OV_##Name##Safe(PCDA cda, const char* text, uint32_t size) {                                       \
        return set_text("OV_" #Name "Safe", text_ask(cda, {text, size}), rules, apply);                                \
    }                                                                                                                  \
    KV_API uint32_t OV_Can##Name(PCDA cda, const char* text) { return first_code(rules, text_ask(cda, plain(text))); } \
    KV_API uint32_t OV_##Name(PCDA cda, const char* text) {                                                            \
        return set_text("OV_" #Name, text_ask(cda, plain(text)), rules, apply);                                        \
    }

// Each use defines four exported functions. The two forms differ in how the size is found and in
// the name they log; rules and apply function are the same, so a check and its setter cannot drift
// apart.
KV_TEXT_SETTING(SetEditableControllerEncryptionKey, kKeyRules, apply_key)
KV_TEXT_SETTING(SetEditableEncryptionBootPassword, kBootPasswordRules, apply_boot_password)
#undef KV_TEXT_SETTING

// ---- Password of a role

KV_API uint32_t OV_CanSetEditableControllerEncryptionPasswordSafe(PCDA cda, uint32_t role, const char* password,
                                                                  uint32_t size) {
    Ask a = make_ask(cda);
    a.value = role;
    a.text = {password, size};
    return first_code(kPasswordRules, a);
}
KV_API uint32_t OV_SetEditableControllerEncryptionPasswordSafe(PCDA cda, uint32_t role, const char* password,
                                                               uint32_t size) {
    // __func__ is the exported name here, so the log shows which form was called. It must be taken
    // in this function and not inside set_password.
    return set_password(__func__, cda, role, {password, size});
}
KV_API uint32_t OV_CanSetEditableControllerEncryptionPassword(PCDA cda, uint32_t role, const char* password) {
    const Text t = plain(password);
    // The size found by plain is handed on, so both forms end in the same check.
    return OV_CanSetEditableControllerEncryptionPasswordSafe(cda, role, t.p, t.size);
}
KV_API uint32_t OV_SetEditableControllerEncryptionPassword(PCDA cda, uint32_t role, const char* password) {
    // Goes straight to set_password instead of through the Safe setter, which would log the call
    // under the other name.
    return set_password(__func__, cda, role, plain(password));
}

// ---- Settings of one value

// A check and its setter over one value.
#define KV_VALUE_SETTING(Can, Set, Type, ask, rules, apply)                                  \
    KV_API uint32_t Can(PCDA cda, Type value) { return first_code(rules, ask(cda, value)); } \
    KV_API uint32_t Set(PCDA cda, Type value) { return set_value(#Set, ask(cda, value), rules, apply); }

// The mode uses mode_ask, as its rules need the marks gathered from the drives; with value_ask
// those would stay false and encrypted or new drives would go unnoticed. The other settings here
// need just the value.
KV_VALUE_SETTING(OV_CanChangeEditableControllerEncryption, OV_ChangeEditableControllerEncryption, uint32_t, mode_ask,
                 kModeRules, apply_mode)
KV_VALUE_SETTING(OV_CanAllowEditableEncryptionPlaintextVolumes, OV_AllowEditableEncryptionPlaintextVolumes, uint32_t,
                 value_ask, kPlaintextRules, apply_plaintext)
KV_VALUE_SETTING(OV_CanSetEditableControllerFirmwareLock, OV_SetEditableControllerFirmwareLock, uint32_t, value_ask,
                 kFirmwareLockRules, apply_firmware_lock)
KV_VALUE_SETTING(OV_CanToggleEditableControllerEncryption, OV_ToggleEditableControllerEncryption, uint32_t, value_ask,
                 kToggleRules, apply_toggle)
KV_VALUE_SETTING(OV_CanSetEditableEncryptionBootPasswordState, OV_SetEditableEncryptionBootPasswordState, uint8_t,
                 value_ask, kBootPasswordStateRules, apply_boot_password_state)
#undef KV_VALUE_SETTING

KV_API uint32_t OV_CanSetEditableEncryptionKeyCache(PCDA cda, uint64_t key_cache) {
    // The check does not log or change anything and can be called freely before the setter.
    return first_code(kKeyCacheRules, key_cache_ask(cda, key_cache));
}
KV_API uint32_t OV_SetEditableEncryptionKeyCache(PCDA cda, uint64_t key_cache) {
    Ask a = key_cache_ask(cda, key_cache);
    // Logs the word in hexadecimal, where the counts and the top bits can be read off directly.
    return act(a, kKeyCacheRules, apply_key_cache, true,
               [&](uint32_t code) { KV_ACT_LINE(", 0x%" PRIx64, key_cache, code); });
}

// ---- Recovery question and answer

KV_API uint32_t OV_CanSetEditableEncryptionQuestionAndAnswerSafe(PCDA cda, const char* question, uint32_t question_size,
                                                                 const char* answer, uint32_t answer_size) {
    return first_code(kRecoveryRules, recovery_ask(cda, {question, question_size}, {answer, answer_size}));
}
KV_API uint32_t OV_SetEditableEncryptionQuestionAndAnswerSafe(PCDA cda, const char* question, uint32_t question_size,
                                                              const char* answer, uint32_t answer_size) {
    // Each text keeps its own size, so an unusable one is found whichever of the two it is.
    return set_recovery(__func__, cda, {question, question_size}, {answer, answer_size});
}
KV_API uint32_t OV_CanSetEditableEncryptionQuestionAndAnswer(PCDA cda, const char* question, const char* answer) {
    const Text q = plain(question), s = plain(answer);
    // The texts go on as pointer and size pairs, question before answer, the order in which
    // recovery_ask stores them.
    return OV_CanSetEditableEncryptionQuestionAndAnswerSafe(cda, q.p, q.size, s.p, s.size);
}
KV_API uint32_t OV_SetEditableEncryptionQuestionAndAnswer(PCDA cda, const char* question, const char* answer) {
    return set_recovery(__func__, cda, plain(question), plain(answer));
}

// ---- Encryption of a logical drive

KV_API uint32_t OV_CanSetEditableLogicalDriveEncryption(PCDA cda, uint32_t ld, uint32_t plaintext, uint32_t preserve) {
    // The plaintext argument is inverted compared with the drive's flag: 1 asks for plaintext, 0
    // for encryption.
    return first_code(kDriveEncryptionRules, drive_ask(cda, ld, plaintext, preserve));
}
KV_API uint32_t OV_SetEditableLogicalDriveEncryption(PCDA cda, uint32_t ld, uint32_t plaintext, uint32_t preserve) {
    Ask a = drive_ask(cda, ld, plaintext, preserve);
    // The result is kept instead of returned at once, because a second refresh has to follow.
    const uint32_t done = act(a, kDriveEncryptionRules, apply_drive_encryption, true,
                              [&](uint32_t code) { KV_ACT_LINE(", %u, %u, %u", ld, plaintext, preserve, code); });
    // Only after an accepted change. It comes after the encryption refresh that act has already
    // run.
    if (done) _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    return done;
}

// ---- Volatile keys of a logical drive

KV_API uint32_t OV_CanSetEditableLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t enable, uint32_t backup) {
    return first_code(kVolatileKeyRules, drive_ask(cda, ld, enable, backup));
}
KV_API uint32_t OV_SetEditableLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t enable, uint32_t backup) {
    // Takes the same path as the drive encryption setter, but without the second refresh at the
    // end.
    Ask a = drive_ask(cda, ld, enable, backup);
    return act(a, kVolatileKeyRules, apply_volatile_key, true,
               [&](uint32_t code) { KV_ACT_LINE(", %u, %u, %u", ld, enable, backup, code); });
}

// ---- Refresh

KV_API void _OV_RefreshEditableEncryptionFlags(PCDA cda) {
    // Exported as well as called by the setters, so it looks up the copy itself and does nothing
    // without one.
    EC* e = kv::editable(cda);
    if (!e) return;
    // Status and capabilities are read now and not taken from the setter's Ask, so a run does not
    // depend on who started it.
    Refresh{.cda = cda,
            .e = *e,
            .status = OV_GetControllerEncryptionStatus(cda),
            .caps = OV_GetEncryptionUserCapabilities(cda, 1)}
        .run();
}

}  // extern "C"
