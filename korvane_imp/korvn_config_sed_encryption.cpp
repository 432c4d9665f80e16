// The encryption part of the commit: clears, sets up or changes the
// controller's encryption configuration from the working copy in a fixed
// order, and keeps the role and password that authenticate the commit's later
// encryption commands.
#include <cstring>

#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_encryption_status.h"
#include "korvn_secret.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using EC = EDITABLE_CONFIGURATION;

// Key management mode bits of the encryption settings command.
constexpr uint32_t kKeyManagementLocalKeys = 0x2;
// Commands are given the size of the whole password buffer, not the length of the text in it, so
// the bytes after the text count too; set_commit_password() fills them with zeros.
constexpr uint32_t kPasswordSize = kEditablePasswordRoom;

// What switching encryption on needs written with it.
constexpr uint32_t kWithEncryptionOn = kConfigNewCryptoOfficerPassword | kConfigNewUserPassword |
                                       kConfigPlaintextAllowedChanged | kConfigFirmwareLockChanged |
                                       kConfigNewRecoveryQuestion | kConfigNewBootPassword |
                                       kConfigBootPasswordStateChanged | kConfigKeyCacheChanged;

// The credentials of a set-up or change; the generated ones are wiped when it ends.
struct Credentials {
    // These arrays are filled in express mode only. The pointers below then aim into them, so a
    // copied Credentials would still point at the original's arrays.
    char password[kEditablePasswordRoom] = {};
    char key[kEditableMasterKeyRoom] = {};
    char answer[kEditableRecoveryAnswerRoom] = {};
    const char* officer_password = nullptr;
    const char* master_key = nullptr;
    const char* question = nullptr;
    uint32_t question_size = 0;
    const char* recovery_answer = nullptr;
    // Wipes only what this object owns. In local and remote mode the pointers lead into the
    // working copy, which is left as it is.
    ~Credentials() {
        kv::wipe(password);
        kv::wipe(key);
        kv::wipe(answer);
    }
};

// Express mode: generated credentials and the library's own question.
bool express_credentials(PCDA cda, Credentials& c) {
    // The first generator that fails ends the chain, and the pointers are set only once all three
    // have succeeded. After a failure they are still null, and run() then skips apply(), which
    // would read them.
    if (!__OV_GenerateRandomPassword(cda, c.password, kEncryptionRandomPasswordLength + 1) ||
        !__OV_GenerateRandomKeyname(c.key, kEncryptionRandomKeyLength + 1) ||
        !__OV_GenerateRandomAnswer(c.answer, kEncryptionRandomAnswerLength + 1))
        return false;
    c.officer_password = c.password;
    c.master_key = c.key;
    c.question = reinterpret_cast<const char*>(kv::kExpressModeRecoveryQuestion.bytes);
    c.question_size = kv::kExpressQuestionSize;
    c.recovery_answer = c.answer;
    return true;
}
// Only pointers are taken, so the working copy must outlive the Credentials. Replacing
// commit_password during the commit doesn't disturb them, as none of them points at it.
void copy_credentials(const EC& e, Credentials& c) {
    c.officer_password = e.encryption_crypto_officer_password;
    c.master_key = e.encryption_master_key;
    c.question = e.encryption_recovery_question;
    c.question_size = kEditableRecoveryQuestionRoom;
    c.recovery_answer = e.encryption_recovery_answer;
}

// Builds the password in a zeroed buffer and copies the full room, so a short password leaves no
// tail of a longer earlier one. Text that fills the room is cut by one character to keep the final
// zero.
void set_commit_password(EC& e, const char* password) {
    char next[kEditablePasswordRoom] = {};
    std::memcpy(next, password, strnlen(password, kEditablePasswordRoom - 1));
    std::memcpy(e.commit_password, next, sizeof next);
    kv::wipe(next);
}

// One commit run over one copy.
class EncryptionCommit {
public:
    EncryptionCommit(PCDA cda, EC& e) : cda_(cda), e_(e) {}

    uint64_t run() {
        const uint32_t f = e_.flags;
        // Read once, before anything is cleared. After clear_existing() this value still describes
        // the old configuration, which is why the later steps go by fresh as well.
        const uint64_t s = OV_GetControllerEncryptionStatus(cda_);
        if (e_.encryption == kv::kKeyManagerNone) return clear_only(f);
        existed_ = (s & kv::kEncStatusConfigured) != 0;
        // True when the mode changes, or when encryption is switched on together with at least one
        // of the settings in kWithEncryptionOn. It makes apply() send the master key even without
        // kConfigNewMasterKey. Switching encryption off doesn't count here.
        const bool set_km =
            (f & kConfigKeyManagerModeChanged) ||
            ((f & kConfigEncryptionSwitched) && (f & kConfigEncryptionEnabled) && (f & kWithEncryptionOn));
        Credentials c;
        bool fresh = false;
        if (e_.encryption == kv::kKeyManagerExpress) {
            // Generating comes before clearing: if it fails, clear_existing() returns at once and
            // the present configuration is kept.
            good_ = express_credentials(cda_, c);
            // A configured controller in another mode is cleared and set up anew, one already in
            // express mode is changed in place, and one without a configuration is simply fresh.
            if ((s & kv::kEncStatusConfigured) && !(s & kv::kEncStatusExpress)) {
                SC_DebugLog(2, 0, "Clearing existing local/remote encryption\n");
                clear_existing("Failed to clear existing local/remote encryption");
                fresh = true;
            } else {
                fresh = !(s & kv::kEncStatusConfigured);
            }
            KV_ASSERT_TEXT(f & kConfigNewRecoveryQuestion, "queue_change_q_and_a",
                           "Failed the QA bit is not set for Local Express");
        } else if (e_.encryption == kv::kKeyManagerLocal || e_.encryption == kv::kKeyManagerRemote) {
            copy_credentials(e_, c);
            // Only an express configuration has to go first. Moving between local and remote keeps
            // the configuration, and the mode change flag makes both the key and the key manager
            // steps run.
            if (s & kv::kEncStatusExpress) {
                SC_DebugLog(1, 0, "Clearing existing local/express encryption\n");
                clear_existing("Failed to clear existing local/express encryption");
                fresh = true;
            } else {
                fresh = !(s & kv::kEncStatusConfigured);
            }
        } else {
            good_ = false;  // no key manager mode to set up
        }
        if (good_) apply(f, s, set_km, fresh, c);
        uint64_t result = 0;
        // Tested again because a step inside apply() may have failed since the test above.
        if (!good_) {
            // A set-up that failed on a controller without a configuration leaves none behind.
            if (!existed_) _OV_ClearEncryptionConfiguration(cda_, nullptr, 0);
            result = kv::kCommitErrorEncryptionSetUp;
        }
        // Reached after a failure too, since earlier steps may already have changed the
        // controller.
        kv::cda_note_change(cda_, kv::CDAChange::kEncryptionConfigurationWritten);
        return result;
    }

private:
    // Worked out at each call, because apply() can reset the role. Any role other than user gives
    // 0.
    uint32_t role_flag() const { return e_.commit_role == kv::kRoleUser ? 1 : 0; }
    const char* commit_password() const { return e_.commit_password; }

    // With no key manager wanted, the configuration is cleared only if the mode was changed;
    // otherwise nothing is sent and the result is 0.
    uint64_t clear_only(uint32_t f) {
        uint64_t result = 0;
        if (f & kConfigKeyManagerModeChanged) {
            SC_DebugLog(2, 0, "Clearing encryption configuration\n");
            if (!_OV_ClearEncryptionConfiguration(cda_, nullptr, 0)) {
                SC_DebugLog(1, 0, "Failed to clear encryption");
                result = kv::kCommitErrorEncryptionClear;
            }
        }
        kv::cda_note_change(cda_, kv::CDAChange::kEncryptionConfigurationWritten);
        return result;
    }

    void clear_existing(const char* failure) {
        if (!good_) return;
        const uint32_t success = _OV_ClearEncryptionConfiguration(cda_, nullptr, 0);
        KV_ASSERT_TEXT(success, "success", "%s", failure);
        good_ = success != 0;
    }

    // A step runs only while everything before it succeeded.
    template <class Send>
    void step(const char* announce, const char* failure, Send send) {
        // The send callable builds its arguments only when it is run here, so each command picks
        // up the role and password left by the steps before it.
        if (!good_) return;
        SC_DebugLog(2, 0, "%s", announce);
        const uint32_t success = send();
        KV_ASSERT_TEXT(success, "success", "%s", failure);
        good_ = success != 0;
    }

    // Shared by the two places in apply() where the boot password may be due; only one of them
    // applies in a given commit.
    void boot_password() {
        step("Setting encryption boot password\n", "Failed to set encryption boot password", [&] {
            return _OV_SetEncryptionBootPassword(cda_, role_flag(), commit_password(), kPasswordSize,
                                                 e_.encryption_boot_password, kEditableBootPasswordRoom);
        });
    }

    // The order matters: each command authenticates with the current commit password, so a step
    // that changes that password must store the new one before the next step runs.
    void apply(uint32_t f, uint64_t s, bool set_km, bool fresh, const Credentials& c) {
        if (fresh) {
            // A new configuration is set up by its crypto officer.
            e_.commit_role = 0;
            set_commit_password(e_, c.officer_password);
        }
        const bool officer_due = fresh || (f & kConfigNewCryptoOfficerPassword);
        // A fresh configuration gets its key whatever the flags say; an existing one only for a
        // new key or when set_km asks for it.
        const bool key_due = fresh || (f & kConfigNewMasterKey) || set_km;
        const bool key_manager_due =
            fresh || (f & (kConfigPlaintextAllowedChanged | kConfigEncryptionSwitched | kConfigKeyManagerModeChanged));

        if (officer_due)
            step("Setting crypto officer password\n", "Failed to set crypto officer password", [&] {
                // A new configuration has no password to authenticate with yet.
                const uint32_t ok =
                    fresh ? _OV_SetEncryptionPassword(cda_, 0, c.officer_password, kPasswordSize, 0, nullptr)
                          : _OV_SetEncryptionPassword(cda_, role_flag(), commit_password(), kPasswordSize, 0,
                                                      c.officer_password);
                // When the officer is the one committing, the old password stops matching after
                // this command. A user's commit keeps its own password, which this step didn't
                // change.
                if (ok && e_.commit_role == 0) set_commit_password(e_, c.officer_password);
                return ok;
            });
        // On an existing configuration the boot password goes ahead of the key; on a fresh one it
        // waits until the password, key and key manager are in place.
        if (!fresh && (f & kConfigNewBootPassword)) boot_password();
        if (key_due)
            step("Setting encryption master key\n", "Failed to set encryption key", [&] {
                return e_.encryption == kv::kKeyManagerRemote
                           ? _OV_SetIkekEncryptionKey(cda_, role_flag(), commit_password(), kPasswordSize, c.master_key)
                           : _OV_SetEncryptionKey(cda_, role_flag(), commit_password(), kPasswordSize, c.master_key);
            });
        if (key_manager_due)
            step("Setting encryption key manager and settings\n", "Failed to set encryption key manager and settings",
                 [&] {
                     // For example, a fresh local set-up with plaintext allowed sends 2 + 4 + 1 =
                     // 7, while a remote one already enabled, without plaintext, sends 1.
                     uint32_t value = e_.encryption == kv::kKeyManagerRemote ? 0 : kKeyManagementLocalKeys;
                     if (f & kConfigPlaintextAllowed) value |= 4;
                     if (fresh || (s & kv::kEncStatusEnabled) || (f & kConfigEncryptionEnabled)) value |= 1;
                     return _OV_SetEncryptionKeyManagementMode(cda_, role_flag(), value, commit_password(),
                                                               kPasswordSize);
                 });

        // Express mode has no user password.
        if ((f & kConfigNewUserPassword) && e_.encryption != kv::kKeyManagerExpress)
            step("Setting user password\n", "Failed to set encryption user password", [&] {
                const uint32_t ok = _OV_SetEncryptionPassword(cda_, role_flag(), commit_password(), kPasswordSize, 1,
                                                              e_.encryption_user_password);
                // The counterpart of the officer step: the stored password follows only if the
                // user is committing.
                if (ok && e_.commit_role == kv::kRoleUser) set_commit_password(e_, e_.encryption_user_password);
                return ok;
            });
        if (fresh && (f & kConfigNewBootPassword)) boot_password();
        if (f & kConfigNewRecoveryQuestion)
            step("Setting encryption recovery q&a\n", "Failed to set encryption recovery q&a", [&] {
                return _OV_SetEncryptionRecoveryQuestionAndAnswer(cda_, role_flag(), commit_password(), kPasswordSize,
                                                                  c.question, c.question_size, c.recovery_answer,
                                                                  kEditableRecoveryAnswerRoom);
            });
        if (f & kConfigFirmwareLockChanged)
            step("Setting encryption FW lock\n", "Failed to set encryption FW lock", [&] {
                // The command takes an unlock value, so the locked flag is inverted: locked sends
                // 0, unlocked sends 1.
                return _OV_SetEncryptionUnlockFirmware(cda_, role_flag(), (f & kConfigFirmwareLocked) ? 0 : 1,
                                                       commit_password(), kPasswordSize);
            });
        constexpr uint8_t kBootPasswordActive = 2;
        // Left out when this commit also sets a new boot password and the wanted state is 2. A new
        // password with any other state still sends the state.
        if ((f & kConfigBootPasswordStateChanged) &&
            !((f & kConfigNewBootPassword) && e_.encryption_boot_password_state == kBootPasswordActive))
            step("Setting encryption boot password state\n", "Failed to set encryption boot password state", [&] {
                return _OV_SetEncryptionBootPasswordState(cda_, role_flag(), commit_password(), kPasswordSize,
                                                          e_.encryption_boot_password_state);
            });
        if (f & kConfigKeyCacheChanged)
            step("Setting encryption key cache\n", "Failed to set encryption key cache", [&] {
                // One word packs four values: bit 63, bit 62, the low 16 bits and the 16 above
                // them. For example, 0x8000000000050003 is sent as 1, 0, 3, 5.
                const uint64_t k = e_.encryption_key_cache;
                return _OV_SetEncryptionKeyCache(cda_, role_flag(), commit_password(), kPasswordSize, (k >> 63) & 1,
                                                 (k >> 62) & 1, static_cast<uint16_t>(k),
                                                 static_cast<uint16_t>(k >> 16));
            });
    }

    PCDA cda_;
    // A reference to the caller's working copy, so changes to the commit role and password remain
    // there after the run.
    EC& e_;
    // Once false it is never set back, so an object serves for a single run.
    bool good_ = true;
    bool existed_ = false;
};

}  // namespace

extern "C" {

KV_API uint8_t _OV_GetControllerEncryptionMode(PCDA cda) {
    return kv::encryption_mode(OV_GetControllerEncryptionStatus(cda));
}

KV_API uint64_t __OV_CommitEditableEncryptionConfiguration(PCDA cda) {
    EC* e = kv::editable(cda);
    // No working copy and no pending encryption change both return 0, the same value as a
    // successful commit.
    if (!e || !(e->flags & kConfigPendingEncryptionChanges)) return 0;
    return EncryptionCommit(cda, *e).run();
}

}  // extern "C"
