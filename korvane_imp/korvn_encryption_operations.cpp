// Encryption operations that act on the controller at once: clear, password
// verification, rekeys, foreign key import, password reset with the recovery
// answer, volatile key restore, remote key rescan, crypto erase and unlock.
// Each check is one ordered table of {condition, code}; the first condition
// that holds gives its code, none gives 1 (allowed).
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_logicaldrive.h"
#include "korvn_secret.h"
#include "korvn_words.h"
#include "kv_base.h"
#include "korvn_checks.h"

namespace {

// Every operation comes as a pair: an OV_Can… check that returns a code, and an act that runs the
// same check first and does nothing unless it gives 1. A check gathers the controller's encryption
// status, features and role capabilities into one Ask, then walks a rule table over it. Rows that
// need the password go through a shared Verifier, which sends it at most once. An act copies
// credentials into short-lived Secret or payload storage, sends its command, wipes the payloads
// built here and, in most acts, re-initialises the controller area. The exported forms without a
// size turn a C string into pointer and size and go through the sized forms.
constexpr uint32_t kAllowed = 1;
constexpr uint32_t kRefusedArea = 0;  // a bad area: never allowed, names no reason
constexpr uint8_t kEncryptionCommand = BMIC_ENCRYPTION;
// Sub-command bytes under kEncryptionCommand. All but kUnlock travel through send_with_sense; the
// unlock is written without a sense record.
enum : uint8_t { kVerify = 0x14, kResetPassword = 0x16, kImportKey = 0x17, kRescan = 0x18, kUnlock = 0x1A };
// Actions for _OV_SetLogicalVolumeEncryptionAction: 1 goes with logical drive 0 and re-keys the
// controller, 8 goes with a single drive and is what the crypto erase sends.
constexpr uint32_t kActionControllerRekey = 1, kActionEncrypt = 8;
// The pair that the volatile key restore hands to _OV_SetLogicalDriveVolatileKeyState.
constexpr uint16_t kVolatileFamilyBackup = 1, kVolatileCodeRestore = 1;
// Role passwords stop at 16 characters. The unlock password has its own limit of 32 and its own
// way of counting, in unlock_text_length.
constexpr uint32_t kLongestPassword = 16, kLongestUnlockPassword = 32;
using kv::kLDStatusFailed, kv::kLDStatusRapidParityInitialization, kv::kLDStatusEncryptedKeyMissing;
using kv::kRoleUser;
namespace kf = kv::enc_feature;
// Key manager modes of kv::encryption_mode.
enum : uint8_t { kEncModeExpress = 1 };
// The import act's answer without a password: a refusal too, callers test for 1.
constexpr uint32_t kImportActNoPassword = 2;
// The answer of OV_GetLogicalDriveLUCacheNumber for a drive without an LU cache drive. It must be
// ruled out before the number is used to ask for a drive's status.
constexpr uint16_t kNoLUCache = 0xFFFF;

// Every role but kRoleUser gives 0, an out-of-range one included, so a bad role has to be refused
// before its flag is put into a command.
uint32_t role_flag(uint32_t role) { return role == kRoleUser ? 1 : 0; }

using kv::plain;
using kv::Text;

using kv::Secret;

// Copies a text into a zero-filled field, cut to the field and to the caller's size.
template <size_t N>
void put(char (&field)[N], const Text& t) {
    // A null text leaves the field all zero. A text that fills all N bytes leaves no terminator
    // after it, so the field must be read by its width.
    if (t.p) std::memcpy(field, t.p, t.length(N));
}

// Sends a payload with sense and wipes it: the command result, the sense record in `sense`.
template <class Payload>
bool send_with_sense(PCDA cda, uint8_t sub, Payload& payload, BMIC_SENSE_RESULT& sense) {
    // Cleared first, so that a command which fails before the controller answers leaves zeros here
    // and not old stack bytes that a caller could take for a status.
    sense = {};
    const bool sent = _OV_BMICHelperWriteBufferWithSense(kv::controller_of(cda), kEncryptionCommand, sub, 0, &payload,
                                                         sizeof payload, &sense) != 0;
    // The payload holds passwords or keys, so it is wiped whether or not the command went out. The
    // result is already kept in `sent`; a caller cannot send the same payload a second time.
    kv::wipe(payload);
    return sent;
}
// In SCSI the status 2 is CHECK CONDITION, so any failure the controller reports in that way reads
// as a refused credential.
constexpr uint16_t kWrongPassword = 2;  // SCSI status of a refused credential

// The verification of one act's password: sent once, however many rows and
// drives ask for it, so that an act spends one of the controller's attempts.
struct Verifier {
    PCDA cda;
    uint32_t role;
    Text password;
    // -1 means not asked yet, 0 refused, 1 accepted.
    int outcome = -1;
    // The first call sends the password and keeps the answer, a refusal as well as a success;
    // later calls just read it. With three encrypted drives in an array, the row of the first
    // drive sends the command and the rows of the other two reuse its outcome. Creating a Verifier
    // sends nothing, so a check refused by an earlier row costs no attempt.
    bool passes() {
        if (outcome < 0) outcome = OV_VerifyEncryptionPasswordSafe(cda, role, password.p, password.size) ? 1 : 0;
        return outcome == 1;
    }
};

// What a check looks at, read once before its rows.
struct Ask {
    // The fields are filled by make_ask, while the methods below query the controller area at the
    // moment a row calls them. Costly or rarely needed answers are thus fetched only if the rows
    // before them did not already decide.
    PCDA cda;
    uint32_t role = 0;
    // Kept in 32 bits as the caller passed it. The methods that ask about the drive narrow it to
    // 16 bits, which is why the drive tables test unconfigured() ahead of the rows that use them.
    uint32_t ld = 0;
    // Set by the callers after make_ask and looked at by the cache row of the drive rekey alone;
    // elsewhere it stays 0.
    uint32_t kind = 0;
    Text password;  // the role's password (the new one for a reset)
    Text key;       // master key, foreign key or recovery answer
    // Not owned. It points at the Verifier on the exported function's stack, so an Ask must not
    // outlive that call.
    Verifier* verifier = nullptr;
    uint64_t status = 0, features = 0;
    // `info` holds the encryption flags of `ld` and stays 0 when the check looks at no drive. Rows
    // of such a check must ask the drives themselves, as encrypted_drives does.
    uint32_t caps = 0, info = 0;
    // Filled by unlock_check alone. In any other check attempts_left() would read 0, so its row
    // belongs in the unlock table.
    uint64_t password_status = 0;

    bool ofa() const { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }
    // 1 express local, 2 local, 3 remote, 0 none.
    uint32_t mode() const { return kv::encryption_mode(status); }
    // May send a command to the controller, unlike a plain flag test. Rows put it behind
    // password.given() so that a check without a password does not trigger it.
    bool verified() const { return verifier->passes(); }
    bool unconfigured() const { return kv::configured_ld(cda, ld) == nullptr; }
    // The whole status word, code and flags together. Rows that care about the code alone pass it
    // through kv::ld_status_code.
    uint32_t ld_status() const { return OV_GetLogicalDriveStatusInfo(cda, static_cast<uint16_t>(ld)); }
    uint32_t basic_kind() const {
        return kv::ld_basic_kind(OV_GetLogicalDriveBasicInfo(cda, static_cast<uint16_t>(ld)));
    }
    // Tests the feature word read by make_ask, so all feature rows of one check see the same
    // value.
    bool feature(uint32_t f) const { return kf::enabled(features, f); }
    // Password attempts the controller still takes (role 0's first status word).
    uint32_t attempts_left() const { return static_cast<uint32_t>(password_status); }
    // An LU cache is itself a logical drive, so its health is found by asking for the status of
    // the drive with that number. A drive without a cache gives false, as there is nothing that
    // could have failed.
    bool lu_cache_failed() const {
        const uint16_t cache = OV_GetLogicalDriveLUCacheNumber(cda, static_cast<uint16_t>(ld));
        return cache != kNoLUCache && kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, cache)) == kLDStatusFailed;
    }
};

constexpr uint32_t kNoDrive = 0xFFFFFFFFu;

// `ld` kNoDrive for the checks that look at no logical drive.
Ask make_ask(PCDA cda, uint32_t role, uint32_t ld, Verifier& verifier) {
    // The password comes from the verifier and not from a separate argument, so the rows that test
    // for an empty password and the command that verifies it cannot see different texts.
    Ask a{.cda = cda, .role = role, .ld = ld, .password = verifier.password, .verifier = &verifier};
    // Reading from here on needs a usable controller area; the callers test it with kv::cda_ok
    // before they come here.
    a.status = OV_GetControllerEncryptionStatus(cda);
    a.features = OV_GetControllerEncryptionEnabledFeatures(cda);
    a.caps = OV_GetEncryptionUserCapabilities(cda, role);
    // Skipped for kNoDrive, which is no real drive number.
    if (ld != kNoDrive) a.info = OV_GetLogicalDriveEncryptionInfo(cda, ld);
    return a;
}

using Rule = kv::Rule<Ask>;
// Thin wrapper that fixes kAllowed as the answer when no row holds. The size N comes from the
// array itself, so a row added to a table needs no count to be changed.
template <size_t N>
uint32_t first_code(const Rule (&rules)[N], const Ask& a) {
    return kv::first_code(rules, a, kAllowed);
}

// Some configured logical drive's encryption information matches.
template <class Match>
bool any_encryption_info(PCDA cda, Match match) {
    // `match` gets the raw encryption information word of a drive and decides on it; with no
    // configured drive the answer is false.
    return kv::any_logical_drive(cda, [&](uint16_t ld) { return match(OV_GetLogicalDriveEncryptionInfo(cda, ld)); });
}
// The answer is not stored, so each row that uses it asks the drives again. It looks at the whole
// controller and ignores `a.ld`.
bool encrypted_drives(const Ask& a) {
    return any_encryption_info(a.cda, [](uint32_t info) { return (info & kv::kLDEncrypted) != 0; });
}

// ---- Clear encryption configuration
// Refusals of the clear.
enum ClearCode : uint32_t {
    kClearNoSupport = 2,
    kClearNotConfigured = 3,
    kClearKeyNeeded = 4,
    kClearConverting = 5,
    kClearKeyRefused = 6,  // also a key with nothing encrypted, and express mode
    kClearActivation = 7,
    kClearKeyEmpty = 8,
    kClearLocked = 9,
};
// The key is demanded exactly when it has something to protect. No key with an encrypted drive
// gives 4, a key with no encrypted drive gives 6. With neither, the rows fall through to the one
// that returns kAllowed, which ends the table early; the mode and key rows below it can therefore
// count on a given key. Moving that row down would send a missing key into the master key check.
const Rule kClearRules[] = {
    {.holds = [](const Ask& a) { return !OV_ControllerSupportsEncryption(a.cda); }, .code = kClearNoSupport},
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kClearActivation},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); }, .code = kClearNotConfigured},
    {.holds =
         [](const Ask& a) {
             // One converting drive is enough to refuse, whatever the state of the others.
             return any_encryption_info(a.cda, [](uint32_t i) { return (i & kv::kLDConverting) != 0; });
         },
     .code = kClearConverting},
    {.holds = [](const Ask& a) { return !a.key.given() && encrypted_drives(a); }, .code = kClearKeyNeeded},
    {.holds = [](const Ask& a) { return a.key.given() && !encrypted_drives(a); }, .code = kClearKeyRefused},
    {.holds = [](const Ask& a) { return encrypted_drives(a) && kv::has(a.status, kv::kEncStatusLocked); },
     .code = kClearLocked},
    {.holds = [](const Ask& a) { return a.key.given_empty(); }, .code = kClearKeyEmpty},
    // Without a key (the configuration's own clear) nothing more is asked.
    {.holds = [](const Ask& a) { return !a.key.given(); }, .code = kAllowed},
    {.holds = [](const Ask& a) { return a.mode() == kEncModeExpress; }, .code = kClearKeyRefused},
    {.holds =
         [](const Ask& a) {
             // The copy lives just for this row. OV_CheckEncryptionMasterKey answers 0 for a key
             // it accepts, so any other answer becomes kClearKeyRefused.
             Secret<64> key(a.key);
             return OV_CheckEncryptionMasterKey(a.cda, a.mode(), key.text, a.key.length()) != 0;
         },
     .code = kClearKeyRefused},
};

// ---- Rekey the controller
// Refusals of the controller rekey; the drive walk gives 6 and 8-12.
enum ControllerRekeyCode : uint32_t {
    kControllerRekeyNotConfigured = 2,
    kControllerRekeyRoleMayNot = 3,
    kControllerRekeyEncryptionOff = 4,
    kControllerRekeyLocalMode = 5,
    kControllerRekeyNothingEncrypted = 6,
    kControllerRekeyDrivesLocked = 7,
    kControllerRekeyDriveFailed = 8,
    kControllerRekeySplitMirror = 9,  // a split-mirror drive or backup
    kControllerRekeyLUCacheFailed = 10,
    kControllerRekeyParityInitialization = 11,
    kControllerRekeyVolatileKeys = 12,
    kControllerRekeyPasswordRefused = 13,
    kControllerRekeyNoFeature = 14,
    kControllerRekeyActivation = 15,
    kControllerRekeyPasswordEmpty = 16,
};
// What the walk asks of one encrypted logical drive: its status code and
// whether it has an LU cache drive, read before its rows.
struct RekeyDriveAsk {
    // A copy of the controller's ask with `ld` and `info` replaced by those of the drive at hand,
    // so that Ask's own methods can be used on it.
    Ask a;
    // The bare status code without its flags, unlike the drive rekey, which compares the whole
    // status word.
    uint32_t code = 0;
    bool has_cache = false;
};
// The last two rows split on has_cache: a drive with an LU cache is judged by the cache's status,
// a drive without one by its volatile keys. A drive that has a healthy cache and volatile keys
// switched on therefore passes both rows. Failed and parity states come first, so a failed
// split-mirror drive gives 8 and not 9.
const kv::Rule<RekeyDriveAsk> kControllerRekeyDriveRules[] = {
    {.holds = [](const RekeyDriveAsk& d) { return d.code == kLDStatusFailed; }, .code = kControllerRekeyDriveFailed},
    {.holds = [](const RekeyDriveAsk& d) { return d.code == kLDStatusRapidParityInitialization; },
     .code = kControllerRekeyParityInitialization},
    {.holds =
         [](const RekeyDriveAsk& d) {
             // Read once and compared as a range: every kind numbered from
             // kLDKindSplitMirrorPrimary to kLDKindOrphanBackup refuses. A new kind given a number
             // between those two would be refused here as well.
             const uint32_t kind = d.a.basic_kind();
             return kind >= kv::kLDKindSplitMirrorPrimary && kind <= kv::kLDKindOrphanBackup;
         },
     .code = kControllerRekeySplitMirror},
    {.holds = [](const RekeyDriveAsk& d) { return d.has_cache && d.a.lu_cache_failed(); },
     .code = kControllerRekeyLUCacheFailed},
    {.holds =
         [](const RekeyDriveAsk& d) { return !d.has_cache && kv::ld_volatile_keys(d.a.info) == kv::kLDVolatileOn; },
     .code = kControllerRekeyVolatileKeys},
};
// The encrypted logical drives, in order: the first that cannot be re-keyed gives its code.
uint32_t controller_rekey_walk(const Ask& base) {
    bool encrypted = false;
    // kWalkEnd serves as both ends of the walk: passed in, it asks for the first drive; returned,
    // it says there are no more.
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(base.cda, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateControllerLogicalDrives(base.cda, ld)) {
        // A fresh copy for each drive, so nothing read for the drive before can leak into this
        // one. The controller-wide words and the verifier stay shared.
        RekeyDriveAsk d{.a = base};
        d.a.ld = ld;
        // Has to be read here: the base ask was made with kNoDrive and carries 0, which would make
        // every drive look unencrypted.
        d.a.info = OV_GetLogicalDriveEncryptionInfo(d.a.cda, ld);
        // Drives without encryption have no key to change, so their state cannot block the rekey.
        // A failed plain drive is passed over, while a failed encrypted one gives 8.
        if (!(d.a.info & kv::kLDEncrypted)) continue;
        encrypted = true;
        d.code = kv::ld_status_code(d.a.ld_status());
        d.has_cache = OV_GetLogicalDriveLUCacheNumber(d.a.cda, ld) != kNoLUCache;
        if (const uint32_t code = kv::first_code(kControllerRekeyDriveRules, d, kAllowed); code != kAllowed)
            return code;
    }
    // Getting here means no encrypted drive was refused. If none was seen at all the answer is 6;
    // an empty controller ends here too.
    return encrypted ? kAllowed : kControllerRekeyNothingEncrypted;
}
// The password is verified in the last row, so a refusal for mode, feature, role or lock sends no
// password. The drive walk follows this table, so a drive that blocks the rekey is reported after
// the password was accepted.
const Rule kControllerRekeyRules[] = {
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kControllerRekeyActivation},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); },
     .code = kControllerRekeyNotConfigured},
    {.holds =
         [](const Ask& a) {
             // Either flag refuses, which leaves the rekey to controllers whose keys come from
             // neither local storage nor express mode.
             return kv::has(a.status, kv::kEncStatusLocalKeys) || kv::has(a.status, kv::kEncStatusExpress);
         },
     .code = kControllerRekeyLocalMode},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusEnabled); },
     .code = kControllerRekeyEncryptionOff},
    {.holds = [](const Ask& a) { return !a.feature(kf::kRekeyData); }, .code = kControllerRekeyNoFeature},
    {.holds = [](const Ask& a) { return !(a.caps & kv::kCapLogicalDriveEncryption); },
     .code = kControllerRekeyRoleMayNot},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusDrivesLocked); },
     .code = kControllerRekeyDrivesLocked},
    {.holds = [](const Ask& a) { return a.password.given_empty(); }, .code = kControllerRekeyPasswordEmpty},
    {.holds = [](const Ask& a) { return a.password.given() && !a.verified(); },
     .code = kControllerRekeyPasswordRefused},
};

// ---- Import a foreign local master key
// Refusals of the foreign key import.
enum ImportCode : uint32_t {
    kImportKeyRefused = 2,
    kImportNotConfigured = 3,
    kImportEncryptionOff = 4,
    kImportNotLocalMode = 5,
    kImportNoForeignData = 6,
    kImportLocked = 7,
    kImportSelfTestFailed = 8,
    kImportRoleUnknown = 9,
    kImportRoleMayNot = 10,
    kImportPasswordRefused = 11,
    kImportNoFeature = 12,
    kImportActivation = 13,
    kImportKeyEmpty = 14,
    kImportPasswordEmpty = 15,
};
// Role, feature and capability come before the password, the password before the key, and the
// controller's state last. The order shows in the answers: on a controller with no encryption
// configured, a non-empty password that gets past the first rows gives 11, as verification answers
// 0 there, while the same call with neither password nor key reaches the state rows and gives 3.
const Rule kImportRules[] = {
    {.holds = [](const Ask& a) { return a.role > kRoleUser; }, .code = kImportRoleUnknown},
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kImportActivation},
    {.holds = [](const Ask& a) { return !a.feature(kf::kForeignKeyImport); }, .code = kImportNoFeature},
    {.holds = [](const Ask& a) { return !(a.caps & kv::kCapForeignKeyImport); }, .code = kImportRoleMayNot},
    {.holds = [](const Ask& a) { return a.password.given_empty(); }, .code = kImportPasswordEmpty},
    {.holds = [](const Ask& a) { return a.password.given() && !a.verified(); }, .code = kImportPasswordRefused},
    {.holds = [](const Ask& a) { return a.key.given_empty(); }, .code = kImportKeyEmpty},
    {.holds =
         [](const Ask& a) {
             // A check without a key is allowed to go on, so a caller can learn whether an import
             // is possible before asking for the key. The act itself insists on one.
             if (!a.key.given()) return false;
             Secret<32> key(a.key);
             // Zero means the key is accepted for the current mode; every other answer refuses.
             return OV_CheckEncryptionMasterKey(a.cda, a.mode(), key.text, a.key.length()) != 0;
         },
     .code = kImportKeyRefused},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); }, .code = kImportNotConfigured},
    {.holds =
         [](const Ask& a) {
             // Two conditions in one row: express mode refuses even if the local-keys flag is set,
             // and without express mode that flag must be set.
             return kv::has(a.status, kv::kEncStatusExpress) || !kv::has(a.status, kv::kEncStatusLocalKeys);
         },
     .code = kImportNotLocalMode},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusEnabled); }, .code = kImportEncryptionOff},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusLocked); }, .code = kImportLocked},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusSelfTestFailed); },
     .code = kImportSelfTestFailed},
    {.holds =
         [](const Ask& a) {
             // Refuses when no configured drive carries the flag, since then there is nothing the
             // imported key would open. The crypto erase tests the same flag on its drive and
             // refuses as foreign data.
             return !any_encryption_info(a.cda, [](uint32_t i) { return (i & kv::kLDEncryptionBit1) != 0; });
         },
     .code = kImportNoForeignData},
};

// ---- Reset the crypto officer password with the recovery answer
// Refusals of the password reset with the recovery answer.
enum ResetCode : uint32_t {
    kResetNoSupport = 2,
    kResetNotConfigured = 3,
    kResetNoRecovery = 4,
    kResetExpress = 5,
    kResetAnswerRefused = 6,
    kResetPasswordRefused = 7,  // the new password fails the rules
    kResetNoFeature = 8,
    kResetActivation = 9,
    kResetAnswerEmpty = 10,
    kResetPasswordEmpty = 11,
};
// The recovery answer is the credential here. `password` is the new one, so it is checked against
// the password rules and no row calls verified(). Answer rows come before password rows: with both
// wrong the code is 6, not 7.
const Rule kResetRules[] = {
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kResetActivation},
    {.holds = [](const Ask& a) { return !OV_ControllerSupportsEncryption(a.cda); }, .code = kResetNoSupport},
    {.holds = [](const Ask& a) { return !a.feature(kf::kPasswordRecovery); }, .code = kResetNoFeature},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); }, .code = kResetNotConfigured},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusRecoverySet); }, .code = kResetNoRecovery},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusExpress); }, .code = kResetExpress},
    {.holds = [](const Ask& a) { return a.key.given_empty(); }, .code = kResetAnswerEmpty},
    {.holds =
         [](const Ask& a) {
             // Without an answer the check still tells whether a reset is possible at all; the act
             // demands both texts.
             if (!a.key.given()) return false;
             Secret<64> answer(a.key);
             // Nonzero means the answer does not pass; 0 lets the table go on to the new password.
             return OV_CheckEncryptionRecoveryAnswer(a.cda, answer.text, a.key.length()) != 0;
         },
     .code = kResetAnswerRefused},
    {.holds = [](const Ask& a) { return a.password.given_empty(); }, .code = kResetPasswordEmpty},
    {.holds =
         [](const Ask& a) {
             if (!a.password.given()) return false;
             Secret<kLongestPassword> fresh(a.password);
             // Nonzero means the new password breaks a rule of OV_CheckEncryptionPassword. The
             // copy of it lasts for this row.
             return OV_CheckEncryptionPassword(a.cda, fresh.text, a.password.length()) != 0;
         },
     .code = kResetPasswordRefused},
};

// ---- Rekey one logical drive
bool without_backup_power(const Ask& a) {
    // True blocks the rekey. Charged backup power settles it at once, without the request below.
    if (OV_GetControllerBackupPowerSourceStatus(a.cda) == kv::kBackupPowerCharged) return false;
    // If the controller's abilities cannot be read there is no proof that it can do without the
    // power source, so the rekey is refused. The request also fills the buffer read next, so it
    // must come first.
    if (!OV_RequestSenseExpansionAbilityBuffer(a.cda)) return true;
    const SENSE_EXPANSION_ABILITY& e = a.cda->sense_expansion_ability_buffer;
    // Either expansion memory or the support flag lifts the refusal. Size 0 with the flag clear
    // gives true and code 20; size 0 with the flag set, or any nonzero size, gives false.
    return e.dwExpansionMemorySize == 0 && !(e.dwSupportFlags & kv::kTransformsWithoutBackupPower);
}
// Refusals of the rekey of one logical drive, also those of an array: its
// number out of range is kVolumeRekeyUnconfigured, no encrypted drive in it
// kVolumeRekeyNotEncrypted.
enum VolumeRekeyCode : uint32_t {
    kVolumeRekeyUnconfigured = 2,   // the logical drive is not configured
    kVolumeRekeyNotConfigured = 3,  // no encryption configured
    kVolumeRekeyEncryptionOff = 4,
    kVolumeRekeyExpress = 5,
    kVolumeRekeyNotEncrypted = 6,
    kVolumeRekeyVolatileKeys = 7,
    kVolumeRekeyNotData = 8,
    kVolumeRekeyLUCacheFailed = 9,
    kVolumeRekeyDriveStatus = 10,  // any status code or flag
    kVolumeRekeyCacheState = 11,
    kVolumeRekeyControllerNotReady = 12,
    kVolumeRekeyLocked = 13,
    kVolumeRekeyRoleUnknown = 14,
    kVolumeRekeyRoleMayNot = 15,
    kVolumeRekeyPasswordRefused = 16,
    kVolumeRekeyNoFeature = 17,
    kVolumeRekeyActivation = 19,
    kVolumeRekeyBackupPower = 20,
    kVolumeRekeyPasswordEmpty = 21,
};
// Serves one drive directly and each encrypted drive of an array through array_rekey_walk, so a
// row added here changes both. Drive and controller state are tested before the role, and the
// password comes last, so none of the other refusals costs an attempt. The drive status row
// compares the whole word with kLDStatusOK, so a single flag beside a good code still gives 10.
const Rule kVolumeRekeyRules[] = {
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kVolumeRekeyActivation},
    {.holds = [](const Ask& a) { return a.unconfigured(); }, .code = kVolumeRekeyUnconfigured},
    {.holds = [](const Ask& a) { return !a.feature(kf::kRekeyDriveKeys); }, .code = kVolumeRekeyNoFeature},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); },
     .code = kVolumeRekeyNotConfigured},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusEnabled); },
     .code = kVolumeRekeyEncryptionOff},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusExpress); }, .code = kVolumeRekeyExpress},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusLocked); }, .code = kVolumeRekeyLocked},
    {.holds = [](const Ask& a) { return !(a.info & kv::kLDEncrypted); }, .code = kVolumeRekeyNotEncrypted},
    {.holds = [](const Ask& a) { return kv::ld_volatile_keys(a.info) == kv::kLDVolatileOn; },
     .code = kVolumeRekeyVolatileKeys},
    {.holds = [](const Ask& a) { return a.basic_kind() != kv::kLDKindData; }, .code = kVolumeRekeyNotData},
    {.holds = [](const Ask& a) { return a.lu_cache_failed(); }, .code = kVolumeRekeyLUCacheFailed},
    {.holds = [](const Ask& a) { return a.ld_status() != kv::kLDStatusOK; }, .code = kVolumeRekeyDriveStatus},
    {.holds =
         [](const Ask& a) {
             // For kind 0 the cache state does not matter and the row cannot hold. For any other
             // kind the cache must be enabled or absent; every state between gives 11.
             const uint32_t cache = kv::cache_state(OV_GetControllerStatusInfo(a.cda));
             return a.kind != 0 && cache != kv::kCacheStateEnabled && cache != kv::kCacheStateNone;
         },
     .code = kVolumeRekeyCacheState},
    {.holds = [](const Ask& a) { return !kv::controller_ok(a.cda); }, .code = kVolumeRekeyControllerNotReady},
    {.holds = without_backup_power, .code = kVolumeRekeyBackupPower},
    {.holds = [](const Ask& a) { return a.role > kRoleUser; }, .code = kVolumeRekeyRoleUnknown},
    {.holds = [](const Ask& a) { return !(a.caps & kv::kCapLogicalDriveEncryption); }, .code = kVolumeRekeyRoleMayNot},
    {.holds = [](const Ask& a) { return a.password.given_empty(); }, .code = kVolumeRekeyPasswordEmpty},
    {.holds = [](const Ask& a) { return a.password.given() && !a.verified(); }, .code = kVolumeRekeyPasswordRefused},
};

// The array's encrypted logical drives in order, each through the one-drive
// check, all with the one verifier; the first refusal gives its code.
uint32_t array_rekey_walk(PCDA cda, uint32_t array, uint32_t kind, Verifier& verifier) {
    bool encrypted = false;
    // Narrowing to 16 bits is sound because the range row of kArrayRekeyRules ran before. Without
    // it array 65536 would turn into 0 and the walk would cover the wrong array.
    const auto a16 = static_cast<uint16_t>(array);
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, a16, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateArrayLogicalDrives(cda, a16, ld)) {
        // Made anew for each drive, so the controller's status words are read again too; the
        // verifier's outcome is what carries over from drive to drive.
        Ask a = make_ask(cda, verifier.role, ld, verifier);
        a.kind = kind;
        // Filtered before the rules run, else one plain drive in a mixed array would end the walk
        // with kVolumeRekeyNotEncrypted.
        if (!(a.info & kv::kLDEncrypted)) continue;
        encrypted = true;
        // With three encrypted drives of which the second has a bad status, the first passes, the
        // second gives 10, and the third is not looked at.
        if (const uint32_t code = first_code(kVolumeRekeyRules, a); code != kAllowed) return code;
    }
    return encrypted ? kAllowed : kVolumeRekeyNotEncrypted;
}

// What the array rekey asks: the array, and the one verifier of its drives.
struct ArrayRekeyAsk {
    PCDA cda;
    uint32_t array, kind;
    // Borrowed from the exported function and passed to each drive's ask, so the array as a whole
    // verifies the password once.
    Verifier* verifier;
};
// The walk must stay last: it counts on the range row having passed and may send the password.
const kv::Rule<ArrayRekeyAsk> kArrayRekeyRules[] = {
    {.holds = [](const ArrayRekeyAsk& q) { return _OV_IsControllerOnlineFirmwareActivationRunning(q.cda, 0) != 0; },
     .code = kVolumeRekeyActivation},
    {.holds =
         [](const ArrayRekeyAsk& q) {
             // The request has to succeed before the counter can be trusted, hence the order of
             // the two tests. The limit is the smaller of the reported count and
             // kMaxArraysSupported: with 3 arrays, numbers 0 to 2 pass and 3 gives code 2.
             return !OV_RequestArrayConfigurationInformation(q.cda) ||
                    q.array >=
                        kv::min_of<uint32_t>(q.cda->array_summary_counters[kv::kCounterArrays], kMaxArraysSupported);
         },
     .code = kVolumeRekeyUnconfigured},
    {.gives =
         [](const ArrayRekeyAsk& q) {
             // A row with `gives` supplies its own code, and 0 stands for no verdict. The walk's
             // kAllowed is therefore turned into 0, which lets the table end with its default,
             // again kAllowed.
             const uint32_t code = array_rekey_walk(q.cda, q.array, q.kind, *q.verifier);
             return code != kAllowed ? code : 0;
         }},
};
// Does not test the controller area itself; both callers do so before they build the verifier.
uint32_t array_rekey_check(PCDA cda, uint32_t array, uint32_t kind, Verifier& verifier) {
    return kv::first_code(kArrayRekeyRules,
                          ArrayRekeyAsk{.cda = cda, .array = array, .kind = kind, .verifier = &verifier}, kAllowed);
}

// ---- Restore a volatile key
// Refusals of the volatile key restore.
enum RestoreCode : uint32_t {
    kRestoreUnconfigured = 2,  // the logical drive is not configured
    kRestoreRoleUnknown = 3,
    kRestoreRoleMayNot = 4,
    kRestorePasswordRefused = 5,  // also a password of size 0
    kRestoreNotData = 6,
    kRestoreNotConfigured = 7,  // no encryption configured
    kRestoreEncryptionOff = 8,
    kRestoreLocalMode = 9,
    kRestoreNotEncrypted = 10,
    kRestoreVolatileKeysOff = 11,
    kRestoreBackupOff = 12,
    kRestoreKeyNotMissing = 13,
    kRestoreKeyState = 14,
    kRestoreNoFeature = 15,
    kRestoreActivation = 16,
};
// The restore is meant for one exact state: an encrypted data drive with volatile keys and their
// backup on, whose status code says the key is missing and whose key state is none. A drive that
// still has its key gives 13. An empty password and a wrong one share code 5, unlike the other
// tables, and are tested before the drive's encryption state.
const Rule kRestoreRules[] = {
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kRestoreActivation},
    {.holds = [](const Ask& a) { return a.unconfigured(); }, .code = kRestoreUnconfigured},
    {.holds = [](const Ask& a) { return a.role > kRoleUser; }, .code = kRestoreRoleUnknown},
    {.holds = [](const Ask& a) { return !(a.caps & kv::kCapVolatileKeys); }, .code = kRestoreRoleMayNot},
    {.holds = [](const Ask& a) { return a.password.given_empty() || (a.password.given() && !a.verified()); },
     .code = kRestorePasswordRefused},
    {.holds = [](const Ask& a) { return a.basic_kind() != kv::kLDKindData; }, .code = kRestoreNotData},
    {.holds = [](const Ask& a) { return !a.feature(kf::kVolatileDataKey); }, .code = kRestoreNoFeature},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); }, .code = kRestoreNotConfigured},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusEnabled); }, .code = kRestoreEncryptionOff},
    {.holds =
         [](const Ask& a) {
             // The same pair of flags as in the controller rekey: either one means the keys do not
             // come from a remote manager.
             return kv::has(a.status, kv::kEncStatusLocalKeys) || kv::has(a.status, kv::kEncStatusExpress);
         },
     .code = kRestoreLocalMode},
    {.holds = [](const Ask& a) { return !(a.info & kv::kLDEncrypted); }, .code = kRestoreNotEncrypted},
    {.holds = [](const Ask& a) { return kv::ld_volatile_keys(a.info) != kv::kLDVolatileOn; },
     .code = kRestoreVolatileKeysOff},
    {.holds = [](const Ask& a) { return kv::ld_volatile_backup(a.info) != kv::kLDVolatileOn; },
     .code = kRestoreBackupOff},
    {.holds = [](const Ask& a) { return kv::ld_status_code(a.ld_status()) != kLDStatusEncryptedKeyMissing; },
     .code = kRestoreKeyNotMissing},
    {.holds = [](const Ask& a) { return kv::ld_volatile_key_state(a.info) != kv::kLDVolatileKeyStateNone; },
     .code = kRestoreKeyState},
};

// ---- Rescan the remote key manager
// Refusals of the remote key rescan.
enum RescanCode : uint32_t {
    kRescanNotConfigured = 2,
    kRescanLocalMode = 3,
    kRescanEncryptionOff = 4,
    kRescanLocked = 5,
    kRescanSelfTestFailed = 6,
    kRescanActivation = 7,
    kRescanFirmwareService = 8,  // the UEFI key management service runs instead
};
// No role, capability or password is asked, so the check always runs as role 0. The UEFI service
// row stands last, so a controller that supports the service still reports a more basic refusal
// first.
const Rule kRescanRules[] = {
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kRescanActivation},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); }, .code = kRescanNotConfigured},
    {.holds =
         [](const Ask& a) {
             return kv::has(a.status, kv::kEncStatusLocalKeys) || kv::has(a.status, kv::kEncStatusExpress);
         },
     .code = kRescanLocalMode},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusEnabled); }, .code = kRescanEncryptionOff},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusLocked); }, .code = kRescanLocked},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusSelfTestFailed); },
     .code = kRescanSelfTestFailed},
    {.holds = [](const Ask& a) { return OV_ControllerSupportsUEFIKMS(a.cda) != 0; }, .code = kRescanFirmwareService},
};

// ---- Crypto erase
constexpr uint32_t kArrayBlocksErase = kv::kArrayFailed | kv::kArrayEraseOffline | kv::kArrayParityInitialization;
// Refusals of the crypto erase.
enum CryptoEraseCode : uint32_t {
    kCryptoEraseUnconfigured = 2,  // the logical drive is not configured
    kCryptoEraseRoleUnknown = 3,
    kCryptoEraseNotConfigured = 4,  // no encryption configured
    kCryptoEraseEncryptionOff = 5,
    kCryptoEraseExpress = 6,
    kCryptoEraseForeignData = 7,
    kCryptoEraseNotOnlyEncrypted = 8,  // not encrypted, or encrypted beside another encryption flag
    kCryptoEraseLocked = 9,
    kCryptoEraseDriveStatus = 10,
    kCryptoEraseArrayStatus = 11,
    kCryptoEraseExpandFailure = 12,
    kCryptoEraseNotData = 13,
    kCryptoEraseRoleMayNot = 14,
    kCryptoErasePasswordRefused = 15,
    kCryptoEraseNoFeature = 16,
    kCryptoEraseActivation = 18,
    kCryptoErasePasswordEmpty = 19,
};
// The foreign-data row stands before the exact test of the low byte, so a drive with that flag
// gives 7 whatever its other flags are. The low byte must then equal kLDEncrypted, not just
// contain it, so any further flag in it gives 8. Unlike the drive rekey, the status row here
// compares the code alone; the expand-failure flag gets a row of its own. The password is verified
// last.
const Rule kCryptoEraseRules[] = {
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kCryptoEraseActivation},
    {.holds = [](const Ask& a) { return a.unconfigured(); }, .code = kCryptoEraseUnconfigured},
    {.holds = [](const Ask& a) { return a.role > kRoleUser; }, .code = kCryptoEraseRoleUnknown},
    {.holds = [](const Ask& a) { return !a.feature(kf::kCryptoErase); }, .code = kCryptoEraseNoFeature},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); },
     .code = kCryptoEraseNotConfigured},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusEnabled); },
     .code = kCryptoEraseEncryptionOff},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusExpress); }, .code = kCryptoEraseExpress},
    {.holds = [](const Ask& a) { return (a.info & kv::kLDEncryptionBit1) != 0; }, .code = kCryptoEraseForeignData},
    {.holds = [](const Ask& a) { return (a.info & kv::kLDEncryptionLowByte) != kv::kLDEncrypted; },
     .code = kCryptoEraseNotOnlyEncrypted},
    {.holds = [](const Ask& a) { return kv::has(a.status, kv::kEncStatusLocked); }, .code = kCryptoEraseLocked},
    {.holds = [](const Ask& a) { return kv::ld_status_code(a.ld_status()) != kv::kLDStatusOK; },
     .code = kCryptoEraseDriveStatus},
    // The array status is a bit set: any of the three conditions refuses.
    {.holds =
         [](const Ask& a) {
             // The array is looked up from the drive, so this row relies on the unconfigured() row
             // above having passed.
             const uint16_t array = OV_GetLogicalDriveArray(a.cda, static_cast<uint16_t>(a.ld));
             return (OV_GetArrayStatusInfo(a.cda, array) & kArrayBlocksErase) != 0;
         },
     .code = kCryptoEraseArrayStatus},
    {.holds =
         [](const Ask& a) {
             // Masks both flags and asks for the first alone. Expand failure by itself refuses
             // with 12; expand failure together with media exchanged does not equal the right-hand
             // side and passes.
             return (a.ld_status() & (kv::kLDStatusExpandFailure | kv::kLDStatusMediaExchanged)) ==
                    kv::kLDStatusExpandFailure;
         },
     .code = kCryptoEraseExpandFailure},
    {.holds = [](const Ask& a) { return a.basic_kind() != kv::kLDKindData; }, .code = kCryptoEraseNotData},
    {.holds = [](const Ask& a) { return !(a.caps & kv::kCapLogicalDriveEncryption); }, .code = kCryptoEraseRoleMayNot},
    {.holds = [](const Ask& a) { return a.password.given_empty(); }, .code = kCryptoErasePasswordEmpty},
    {.holds = [](const Ask& a) { return a.password.given() && !a.verified(); }, .code = kCryptoErasePasswordRefused},
};

// ---- Unlock the controller
// The unlock password's own length, whatever length the caller passes: read up
// to its terminator, never more than one character past the longest.
uint32_t unlock_text_length(const char* password) {
    // Counting one past the limit is what makes an overlong text visible: 32 characters give 32
    // and are accepted, 40 give 33 and are refused. Null gives 0, the same as an empty text. Both
    // the check and the act count with this function, so they agree on the length.
    return password ? static_cast<uint32_t>(strnlen(password, kLongestUnlockPassword + 1)) : 0;
}
// Refusals of the unlock.
enum UnlockCode : uint32_t {
    kUnlockNoSupport = 2,
    kUnlockNoFeature = 3,
    kUnlockEncryptionOff = 4,
    kUnlockActivation = 5,
    kUnlockControllerNotReady = 6,
    kUnlockNotConfigured = 7,
    kUnlockNoBootPassword = 8,
    kUnlockNotLocked = 9,
    kUnlockNoAttemptLeft = 10,
    kUnlockPasswordText = 11,  // none, empty or longer than 32 characters
};
// No row verifies the password, so checking costs no unlock attempt; the controller judges it when
// the act sends it. The attempts row comes before the text row, so with none left the answer is 10
// even for a malformed password.
const Rule kUnlockRules[] = {
    {.holds = [](const Ask& a) { return !OV_ControllerSupportsEncryption(a.cda); }, .code = kUnlockNoSupport},
    {.holds = [](const Ask& a) { return !a.feature(kf::kBootPassword); }, .code = kUnlockNoFeature},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusConfigured); }, .code = kUnlockNotConfigured},
    {.holds = [](const Ask& a) { return a.ofa(); }, .code = kUnlockActivation},
    {.holds = [](const Ask& a) { return !kv::controller_ok(a.cda); }, .code = kUnlockControllerNotReady},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusEnabled); }, .code = kUnlockEncryptionOff},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusBootPasswordSet); },
     .code = kUnlockNoBootPassword},
    {.holds = [](const Ask& a) { return !kv::has(a.status, kv::kEncStatusLocked); }, .code = kUnlockNotLocked},
    {.holds = [](const Ask& a) { return a.attempts_left() == 0; }, .code = kUnlockNoAttemptLeft},
    {.holds =
         [](const Ask& a) {
             const uint32_t n = unlock_text_length(a.password.p);
             // The caller's size counts only as zero or not zero; the length comes from the text
             // itself.
             return a.password.size == 0 || n == 0 || n > kLongestUnlockPassword;
         },
     .code = kUnlockPasswordText},
};

// One check over a fresh ask.
template <size_t N>
uint32_t check(const Rule (&rules)[N], PCDA cda, uint32_t role, uint32_t ld, Verifier& verifier, Text key = {},
               uint32_t kind = 0) {
    // Must precede make_ask, which already queries the controller. The 0 it gives differs from
    // every code in the tables, so callers can tell a bad area from a refusal with a reason.
    if (!kv::cda_ok(cda)) return kRefusedArea;
    Ask a = make_ask(cda, role, ld, verifier);
    // Key and kind are no part of make_ask, so they have to be set before the rules are walked.
    a.key = key;
    a.kind = kind;
    return first_code(rules, a);
}

uint32_t rekey_controller_check(PCDA cda, uint32_t role, Verifier& v) {
    if (!kv::cda_ok(cda)) return kRefusedArea;
    const Ask a = make_ask(cda, role, kNoDrive, v);
    const uint32_t code = first_code(kControllerRekeyRules, a);
    // The walk gets its turn only when the table found nothing, so a controller-wide refusal hides
    // any refusal that comes from a drive.
    return code != kAllowed ? code : controller_rekey_walk(a);
}

uint32_t unlock_check(PCDA cda, Verifier& v) {
    if (!kv::cda_ok(cda)) return kRefusedArea;
    const uint64_t password_status = OV_GetEncryptionPasswordStatus(cda, 0);
    Ask a = make_ask(cda, 0, kNoDrive, v);
    // Needed before the rules run: left at its default of 0, the attempts row would refuse every
    // unlock.
    a.password_status = password_status;
    return first_code(kUnlockRules, a);
}

}  // namespace

extern "C" {

// ---- Clear
KV_API uint32_t OV_CanClearEncryptionConfigurationSafe(PCDA cda, const char* master_key, uint32_t size) {
    // Carries no password, since the clear is protected by the master key; an Ask still needs a
    // verifier to point to.
    Verifier v{.cda = cda, .role = 0};
    return check(kClearRules, cda, 0, kNoDrive, v, Text{master_key, size});
}
KV_API uint32_t OV_ClearEncryptionConfigurationSafe(PCDA cda, const char* master_key, uint32_t size) {
    if (OV_CanClearEncryptionConfigurationSafe(cda, master_key, size) != kAllowed) return 0;
    Secret<64> key(Text{master_key, size});
    // A missing key is passed on as null, not as an empty buffer, so the call can tell the two
    // apart. Its result goes back to the caller unchanged, not reduced to 1 or 0.
    return _OV_ClearEncryptionConfiguration(cda, master_key ? key.text : nullptr, size);
}
KV_API uint32_t OV_CanClearEncryptionConfiguration(PCDA cda, const char* master_key) {
    const Text t = plain(master_key);
    return OV_CanClearEncryptionConfigurationSafe(cda, t.p, t.size);
}
KV_API uint32_t OV_ClearEncryptionConfiguration(PCDA cda, const char* master_key) {
    const Text t = plain(master_key);
    return OV_ClearEncryptionConfigurationSafe(cda, t.p, t.size);
}

// ---- Verify a password
KV_API uint32_t OV_VerifyEncryptionPasswordSafe(PCDA cda, uint32_t role, const char* password, uint32_t size) {
    if (!kv::cda_ok(cda) || role > kRoleUser) return 0;
    // The user role exists only where its feature is enabled; role 0 needs no such test.
    if (role == kRoleUser && !kf::enabled(OV_GetControllerEncryptionEnabledFeatures(cda), kf::kUserRoleEnablement))
        return 0;
    const Text t{password, size};
    // Measured up to 17 so that a longer text is refused. Measured up to 16, a 20-character
    // password would be cut by put() and its first 16 characters sent as if they were the whole.
    if (!t.usable() || t.length(kLongestPassword + 1) > kLongestPassword) return 0;
    const uint64_t status = OV_GetControllerEncryptionStatus(cda);
    // Without a configuration, or in express mode, there is no password to compare with, so the
    // answer is 0. Checks that verify before they test these states report a refused password for
    // that reason.
    if (!kv::has(status, kv::kEncStatusConfigured) || kv::has(status, kv::kEncStatusExpress)) return 0;
    // Zero-filled because put() writes just the text's own bytes.
    ENCRYPTION_VERIFY_PASSWORD payload{};
    put(payload.auth.password, t);
    payload.auth.dwRoleFlag = role_flag(role);
    BMIC_SENSE_RESULT sense;
    const bool sent = send_with_sense(cda, kVerify, payload, sense);
    // It takes both a sent command and a status other than 2 to count as verified.
    return sent && sense.scsi_status != kWrongPassword ? 1 : 0;
}
KV_API uint32_t OV_VerifyEncryptionPassword(PCDA cda, uint32_t role, const char* password) {
    const Text t = plain(password);
    return OV_VerifyEncryptionPasswordSafe(cda, role, t.p, t.size);
}

// ---- Rekey the controller
KV_API uint32_t OV_CanRekeyControllerSafe(PCDA cda, uint32_t role, const char* password, uint32_t size) {
    // The verifier lives for this one call, so calling the check and then the act verifies the
    // password twice, once in each.
    Verifier v{.cda = cda, .role = role, .password = {password, size}};
    return rekey_controller_check(cda, role, v);
}
KV_API uint32_t OV_RekeyControllerSafe(PCDA cda, uint32_t role, const char* password, uint32_t size) {
    const Text t{password, size};
    // The check lets a missing password through, the act does not: without a usable one it returns
    // 0 before anything is sent.
    if (!t.usable() || OV_CanRekeyControllerSafe(cda, role, password, size) != kAllowed) return 0;
    Secret<kLongestPassword> pw(t);
    // Logical drive 0 goes with the controller-wide action and does not single out that drive.
    const uint32_t done = _OV_SetLogicalVolumeEncryptionAction(cda, role_flag(role), 0, pw.text, kActionControllerRekey);
    // Done after a failure too, since a failed action may have changed something; the action's
    // result is kept from before the call.
    OV_ReInitializeCDA(cda);
    return done ? 1 : 0;
}
KV_API uint32_t OV_CanRekeyController(PCDA cda, uint32_t role, const char* password) {
    const Text t = plain(password);
    return OV_CanRekeyControllerSafe(cda, role, t.p, t.size);
}
KV_API uint32_t OV_RekeyController(PCDA cda, uint32_t role, const char* password) {
    const Text t = plain(password);
    return OV_RekeyControllerSafe(cda, role, t.p, t.size);
}

// ---- Import a foreign key
KV_API uint32_t OV_CanImportForeignEncryptionKeySafe(PCDA cda, const char* key, uint32_t key_size, uint32_t role,
                                                     const char* password, uint32_t password_size) {
    // The check takes the key as Ask's `key` and the password through the verifier, so the two
    // credentials have separate rows and codes.
    Verifier v{.cda = cda, .role = role, .password = {password, password_size}};
    return check(kImportRules, cda, role, kNoDrive, v, Text{key, key_size});
}
KV_API uint32_t OV_ImportForeignEncryptionKeySafe(PCDA cda, const char* key, uint32_t key_size, uint32_t role,
                                                  const char* password, uint32_t password_size) {
    // Tested before everything else, even the controller area, so a null password gives 2 in all
    // cases.
    if (password == nullptr) return kImportActNoPassword;
    const Text k{key, key_size}, pw{password, password_size};
    // The key is optional for the check but required here; testing it first avoids spending an
    // attempt on an act that cannot go ahead.
    if (!k.usable() || OV_CanImportForeignEncryptionKeySafe(cda, key, key_size, role, password, password_size) != kAllowed)
        return 0;
    ENCRYPTION_IMPORT_FOREIGN_KEY payload{};
    put(payload.auth.password, pw);
    payload.auth.dwRoleFlag = role_flag(role);
    // Key and password share one payload, which send_with_sense wipes as a whole.
    put(payload.foreignMasterKey, k);
    BMIC_SENSE_RESULT sense;
    const bool sent = send_with_sense(cda, kImportKey, payload, sense);
    OV_ReInitializeCDA(cda);
    // The key was already checked locally, so status 2 at this point is the controller's own
    // refusal.
    return sent && sense.scsi_status != kWrongPassword ? 1 : 0;
}
KV_API uint32_t OV_CanImportForeignEncryptionKey(PCDA cda, const char* key, uint32_t role, const char* password) {
    const Text k = plain(key), pw = plain(password);
    return OV_CanImportForeignEncryptionKeySafe(cda, k.p, k.size, role, pw.p, pw.size);
}
KV_API uint32_t OV_ImportForeignEncryptionKey(PCDA cda, const char* key, uint32_t role, const char* password) {
    const Text k = plain(key), pw = plain(password);
    return OV_ImportForeignEncryptionKeySafe(cda, k.p, k.size, role, pw.p, pw.size);
}

// ---- Recovery question and password reset
KV_API char* OV_GetEncryptionRecoveryQuestion(PCDA cda, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    // Zeroed before any test can fail, so each failure below leaves an empty text and the caller
    // needs no error code.
    std::memset(buffer, 0, size);
    if (!kv::cda_ok(cda)) return buffer;
    constexpr uint32_t kQuestion = sizeof(ENCRYPTION_PASSWORD_RECOVERY::bQuestion);
    // The buffer must be larger than the question field, not equal: the copy takes all kQuestion
    // bytes, and the zero after them is what ends a question that fills the field. A buffer of
    // exactly kQuestion bytes stays empty. The request runs last because it fills the area that is
    // copied.
    if (size > kQuestion && kf::enabled(OV_GetControllerEncryptionEnabledFeatures(cda), kf::kPasswordRecovery) &&
        OV_RequestEncryptionPasswordRecoveryQuestion(cda))
        std::memcpy(buffer, cda->encryption_password_recovery_buffer.bQuestion, kQuestion);
    return buffer;
}

KV_API uint32_t OV_CanResetEncryptionPasswordSafe(PCDA cda, const char* answer, uint32_t answer_size,
                                                  const char* password, uint32_t password_size) {
    // The password is the new one and is carried here for the rule rows. As no row of the reset
    // table verifies it, it is not sent to the controller by the check.
    Verifier v{.cda = cda, .role = 0, .password = {password, password_size}};
    return check(kResetRules, cda, 0, kNoDrive, v, Text{answer, answer_size});
}
KV_API uint32_t OV_ResetEncryptionPasswordSafe(PCDA cda, const char* answer, uint32_t answer_size,
                                               const char* password, uint32_t password_size) {
    const Text a{answer, answer_size}, pw{password, password_size};
    // Both texts are required here, though the check accepts either one missing.
    if (!a.usable() || !pw.usable() ||
        OV_CanResetEncryptionPasswordSafe(cda, answer, answer_size, password, password_size) != kAllowed)
        return 0;
    ENCRYPTION_RESET_PASSWORD payload{};
    put(payload.recoveryAnswer, a);
    put(payload.newPassword, pw);
    BMIC_SENSE_RESULT sense;
    // A command that was not sent leaves a zeroed sense record, whose status differs from 2, so
    // the send result has to be tested as well.
    const bool done = send_with_sense(cda, kResetPassword, payload, sense) && sense.scsi_status != kWrongPassword;
    if (!done) SC_DebugLog(1, 0, "Password recovery failed.\n");
    OV_ReInitializeCDA(cda);
    return done ? 1 : 0;
}
KV_API uint32_t OV_CanResetEncryptionPassword(PCDA cda, const char* answer, const char* password) {
    const Text a = plain(answer), pw = plain(password);
    return OV_CanResetEncryptionPasswordSafe(cda, a.p, a.size, pw.p, pw.size);
}
KV_API uint32_t OV_ResetEncryptionPassword(PCDA cda, const char* answer, const char* password) {
    const Text a = plain(answer), pw = plain(password);
    return OV_ResetEncryptionPasswordSafe(cda, a.p, a.size, pw.p, pw.size);
}

// ---- Rekey a logical drive or an array
KV_API uint32_t OV_CanRekeyEncryptionVolumeKeySafe(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                                   const char* password, uint32_t size) {
    // The kind reaches the cache row through check()'s last argument; the empty key marks that
    // this operation has none.
    Verifier v{.cda = cda, .role = role, .password = {password, size}};
    return check(kVolumeRekeyRules, cda, role, ld, v, {}, kind);
}
KV_API uint32_t OV_RekeyEncryptionVolumeKeySafe(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                                const char* password, uint32_t size) {
    const Text t{password, size};
    if (!t.usable() || OV_CanRekeyEncryptionVolumeKeySafe(cda, ld, kind, role, password, size) != kAllowed) return 0;
    Secret<kLongestPassword> pw(t);
    // Takes the role itself and the caller's size, where the other acts of this kind pass
    // role_flag(role) and no size.
    const uint32_t done = _OV_RekeyLogicalVolume(cda, ld, kind, role, pw.text, size);
    OV_ReInitializeCDA(cda);
    return done ? 1 : 0;
}
KV_API uint32_t OV_CanRekeyEncryptionVolumeKey(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                               const char* password) {
    const Text t = plain(password);
    return OV_CanRekeyEncryptionVolumeKeySafe(cda, ld, kind, role, t.p, t.size);
}
KV_API uint32_t OV_RekeyEncryptionVolumeKey(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                            const char* password) {
    const Text t = plain(password);
    return OV_RekeyEncryptionVolumeKeySafe(cda, ld, kind, role, t.p, t.size);
}

KV_API uint32_t OV_CanRekeyArrayEncryptionVolumeKeySafe(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                        const char* password, uint32_t size) {
    // Tested here because this path does not go through check(), which does it for the other
    // operations.
    if (!kv::cda_ok(cda)) return kRefusedArea;
    Verifier v{.cda = cda, .role = role, .password = {password, size}};
    return array_rekey_check(cda, array, kind, v);
}
KV_API uint32_t OV_RekeyArrayEncryptionVolumeKeySafe(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                     const char* password, uint32_t size) {
    const Text t{password, size};
    if (!t.usable() || !kv::cda_ok(cda)) return 0;
    // One verifier for the whole check, so the password is verified once however many drives the
    // array holds.
    Verifier v{.cda = cda, .role = role, .password = t};
    // All encrypted drives must pass before the first one is changed, so a drive that would be
    // refused does not leave the array half done.
    if (array_rekey_check(cda, array, kind, v) != kAllowed) return 0;
    Secret<kLongestPassword> pw(t);
    // The drives were checked above: each is re-keyed in turn, stopping at the first failure.
    uint32_t result = 0;
    const auto a16 = static_cast<uint16_t>(array);
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, a16, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateArrayLogicalDrives(cda, a16, ld)) {
        // The same filter as in array_rekey_walk, so exactly the encrypted drives that were
        // checked are re-keyed.
        if (!(OV_GetLogicalDriveEncryptionInfo(cda, ld) & kv::kLDEncrypted)) continue;
        result = _OV_RekeyLogicalVolume(cda, ld, kind, role, pw.text, size) ? 1 : 0;
        // Drives re-keyed before the failure keep their new keys; nothing is rolled back. With
        // three drives and a failure at the second, the first is changed, the third is untouched
        // and the result is 0.
        if (!result) break;
    }
    // Once, after the loop and not inside it, because the walk reads its drives from the same
    // area.
    OV_ReInitializeCDA(cda);
    return result;
}
KV_API uint32_t OV_CanRekeyArrayEncryptionVolumeKey(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                    const char* password) {
    const Text t = plain(password);
    return OV_CanRekeyArrayEncryptionVolumeKeySafe(cda, array, kind, role, t.p, t.size);
}
KV_API uint32_t OV_RekeyArrayEncryptionVolumeKey(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                 const char* password) {
    const Text t = plain(password);
    return OV_RekeyArrayEncryptionVolumeKeySafe(cda, array, kind, role, t.p, t.size);
}

// ---- Restore a volatile key
KV_API uint32_t OV_CanRestoreLogicalDriveVolatileKeySafe(PCDA cda, uint32_t ld, uint32_t role, const char* password,
                                                         uint32_t size) {
    // The restore rows use the drive's information word, so the real drive number goes into the
    // ask.
    Verifier v{.cda = cda, .role = role, .password = {password, size}};
    return check(kRestoreRules, cda, role, ld, v);
}
KV_API uint32_t OV_RestoreLogicalDriveVolatileKeySafe(PCDA cda, uint32_t ld, uint32_t role, const char* password,
                                                      uint32_t size) {
    const Text t{password, size};
    // Like the other password acts, demands a usable text before the check may send it.
    if (!t.usable() || OV_CanRestoreLogicalDriveVolatileKeySafe(cda, ld, role, password, size) != kAllowed) return 0;
    Secret<kLongestPassword> pw(t);
    // Asks for the restore from backup; the backup row of the check made sure that a backup is
    // kept for this drive.
    const uint32_t done = _OV_SetLogicalDriveVolatileKeyState(cda, ld, kVolatileFamilyBackup, kVolatileCodeRestore,
                                                              role_flag(role), pw.text);
    OV_ReInitializeCDA(cda);
    return done ? 1 : 0;
}
KV_API uint32_t OV_CanRestoreLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t role, const char* password) {
    const Text t = plain(password);
    return OV_CanRestoreLogicalDriveVolatileKeySafe(cda, ld, role, t.p, t.size);
}
KV_API uint32_t OV_RestoreLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t role, const char* password) {
    const Text t = plain(password);
    return OV_RestoreLogicalDriveVolatileKeySafe(cda, ld, role, t.p, t.size);
}

// ---- Rescan remote keys
KV_API uint32_t OV_CanRescanEncryptionRemoteKeys(PCDA cda) {
    Verifier v{.cda = cda, .role = 0};
    return check(kRescanRules, cda, 0, kNoDrive, v);
}
KV_API uint32_t OV_RescanEncryptionRemoteKeys(PCDA cda) {
    if (OV_CanRescanEncryptionRemoteKeys(cda) != kAllowed) return 0;
    // Carries no credential and goes out as zeros; the sub-command alone tells the controller what
    // to do.
    ENCRYPTION_RESCAN_REMOTE_KEYS payload{};
    BMIC_SENSE_RESULT sense;
    const bool sent = send_with_sense(cda, kRescan, payload, sense);
    OV_ReInitializeCDA(cda);
    // Stricter than the acts that send a credential: there status 2 alone counts as a refusal,
    // here both the SCSI and the command status must be 0.
    return sent && sense.scsi_status == 0 && sense.command_status == 0 ? 1 : 0;
}

// ---- Crypto erase
KV_API uint32_t OV_CanCryptoEraseLogicalDriveSafe(PCDA cda, uint32_t ld, uint32_t role, const char* password,
                                                  uint32_t size) {
    Verifier v{.cda = cda, .role = role, .password = {password, size}};
    return check(kCryptoEraseRules, cda, role, ld, v);
}
KV_API uint32_t OV_CryptoEraseLogicalDriveSafe(PCDA cda, uint32_t ld, uint32_t role, const char* password,
                                               uint32_t size) {
    const Text t{password, size};
    if (!t.usable() || OV_CanCryptoEraseLogicalDriveSafe(cda, ld, role, password, size) != kAllowed) return 0;
    // The drive is hidden first, so that it is out of use while its key changes. If that fails
    // nothing has been erased and there is nothing to undo.
    const bool hidden = _OV_HideLogicalDrive(cda, ld) != 0;
    KV_ASSERT_TEXT(hidden, "success", "Failed to hide ld %u before crypto erase", ld);
    if (!hidden) return 0;
    Secret<kLongestPassword> pw(t);
    // The result is kept, not returned at once, because the drive must be unhidden after a failed
    // erase as well.
    const bool erased = _OV_SetLogicalVolumeEncryptionAction(cda, role_flag(role), ld, pw.text, kActionEncrypt) != 0;
    KV_ASSERT_TEXT(erased, "success", "Failed to crypto-erase ld %u", ld);
    // The drive never stays hidden, whatever the erase gave.
    if (!_OV_UnhideLogicalDrive(cda, ld)) {
        SC_DebugLog(1, 0, "Failed to unhide ld %u after crypto erase\n", ld);
        // Gives 0 even when the erase itself worked, so a 0 from this act does not prove that the
        // data is still readable.
        return 0;
    }
    return erased ? 1 : 0;
}
KV_API uint32_t OV_CanCryptoEraseLogicalDrive(PCDA cda, uint32_t ld, uint32_t role, const char* password) {
    const Text t = plain(password);
    return OV_CanCryptoEraseLogicalDriveSafe(cda, ld, role, t.p, t.size);
}
KV_API uint32_t OV_CryptoEraseLogicalDrive(PCDA cda, uint32_t ld, uint32_t role, const char* password) {
    const Text t = plain(password);
    return OV_CryptoEraseLogicalDriveSafe(cda, ld, role, t.p, t.size);
}

// ---- Unlock
KV_API uint32_t OV_CanUnlockController(PCDA cda, const char* password, uint32_t length) {
    // The verifier merely carries the text and its size; the unlock table does not call it.
    Verifier v{.cda = cda, .role = 0, .password = {password, length}};
    return unlock_check(cda, v);
}
KV_API uint32_t OV_DoUnlockController(PCDA cda, const char* password, uint32_t length) {
    // The check also proves what the copy below needs: a non-null text of 1 to 32 characters.
    if (OV_CanUnlockController(cda, password, length) != kAllowed) return 0;
    // The whole text the check admitted (at most 32 characters), never cut by a
    // shorter length nor read past its terminator.
    kv::OvPtr<ENCRYPTION_UNLOCK_CONTROLLER> payload = kv::make_zeroed<ENCRYPTION_UNLOCK_CONTROLLER>();
    // Allocation failed; nothing was sent and no attempt was used.
    if (!payload) return 0;
    payload->bOne = 1;
    // Measured again by the function the check used, so the length is at most 32. The zeroed rest
    // of the field pads a shorter password.
    std::memcpy(payload->password, password, unlock_text_length(password));
    const uint32_t sent = _OV_BMICHelperWriteBuffer(kv::controller_of(cda), kEncryptionCommand, kUnlock, 0,
                                                    payload.get(), sizeof *payload);
    // Wiped before the early return below and before the owner releases the memory, so the
    // password does not stay on the heap.
    kv::wipe(*payload);
    // There is no sense record here: 1 means the write command succeeded. The area is
    // re-initialised on that path alone.
    if (!sent) return 0;
    OV_ReInitializeCDA(cda);
    return 1;
}

}  // extern "C"
