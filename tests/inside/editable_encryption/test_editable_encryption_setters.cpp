// What the getters read and the setters and the refresh leave in the copy,
// what they log, and a local set-up made through the setters, committed and
// read back from the controller.
#include <string>
#include <vector>

#include "editable_encryption.h"
#include "encryption.h"

namespace {

using namespace enc;
using EC = EDITABLE_CONFIGURATION;
namespace model = sim::encryption;

// True as soon as one bit of the mask is set. A mask of several bits that must all be there needs
// the form (flags & mask) == mask, which the key manager test uses.
bool has(const EC& e, uint32_t flag) { return (e.flags & flag) != 0; }
// Stops at the first zero or at the room given, so a field without a terminator is still read
// within its bounds.
std::string text(const char* field, size_t room) { return std::string(field, strnlen(field, room)); }
// Looks at the whole field and not just the first byte. A setter that only put a zero in front
// would leave the rest of a password or key in the copy, and this check would fail.
bool zeroed(const char* field, size_t room) {
    for (size_t i = 0; i < room; ++i)
        if (field[i]) return false;
    return true;
}

using Setters = EditableEncryptionTest;

// The getters run twice against the same controller state: first with no copy, where the state
// getters give 255 or 0 depending on the function, then with a copy that holds the controller's
// values.
TEST_F(Setters, GettersWithAndWithoutACopy) {
    State s;
    s.status |= kPlaintext | kFirmwareLocked;
    s.boot = kBootSet;
    s.kek_flags = 0x7;
    // These two bytes come back as one key cache value: 5 in the low bits and 2 from bit 16 up, so
    // 5 | (2 << 16) = 0x20005.
    s.first[2] = 5;
    s.second[2] = 2;
    s.ld_encryption[arrays::kSingleLD] = 1;
    s.ld_additional[arrays::kSingleLD] = 0x3;  // keys and backup on
    s.ld_additional[arrays::kFirstLD] = 0x1;   // keys on
    lay_out(s);
    ASSERT_EQ(init(), 1u);
    char buffer[300];
    // The filler makes each written byte visible: after a call with size 10, bytes 0 to 9 must be
    // zero and byte 10 must still be 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(OV_GetEditableControllerEncryption(cda()), 255u);
    EXPECT_EQ(OV_GetEditableControllerEncryptionPlaintextAllowed(cda()), 255u);
    // The toggle reads 0 without a copy, the same as switched off, while the mode, plaintext and
    // lock getters use 255 to set the missing copy apart.
    EXPECT_EQ(OV_GetEditableControllerEncryptionToggle(cda()), 0u);
    EXPECT_EQ(OV_GetEditableControllerFirmwareLock(cda()), 255u);
    // The result tells the outcomes apart: 1 copied, 2 no copy, 3 null buffer, 4 buffer too small.
    EXPECT_EQ(OV_GetEditableEncryptionRecoveryQuestion(cda(), buffer, 10), 2u);
    EXPECT_TRUE(zeroed(buffer, 10)) << "zero-filled even without a copy";
    EXPECT_EQ(buffer[10], 'x');
    EXPECT_EQ(OV_GetEditableEncryptionBootPasswordState(cda()), 0u);
    EXPECT_EQ(OV_GetEditableEncryptionKeyCache(cda()), 0u);
    EXPECT_EQ(OV_GetEditableLogicalDriveVolatileKey(cda(), arrays::kSingleLD), 0u);

    // From here on a copy exists, so the same getters must answer with the values laid out above.
    start(s);
    EXPECT_EQ(OV_GetEditableControllerEncryption(cda()), 2u);
    EXPECT_EQ(OV_GetEditableControllerEncryptionPlaintextAllowed(cda()), 1u);
    EXPECT_EQ(OV_GetEditableControllerEncryptionToggle(cda()), 1u);
    EXPECT_EQ(OV_GetEditableControllerFirmwareLock(cda()), 1u);
    EXPECT_EQ(OV_GetEditableEncryptionBootPasswordState(cda()), 2u);
    EXPECT_EQ(OV_GetEditableEncryptionKeyCache(cda()), OV_GetControllerEncryptionKeyCacheStatus(cda()));
    EXPECT_EQ(OV_GetEditableEncryptionKeyCache(cda()), 5u | (2u << 16));
    const std::string question = "Which shelf holds the spare drives?";
    EXPECT_EQ(OV_GetEditableEncryptionRecoveryQuestion(cda(), buffer, sizeof buffer), 1u);
    EXPECT_EQ(std::string(buffer), question);
    // The question has 35 characters, so size 35 fails with 4 and size 36 is the smallest that
    // works. On failure the buffer is zeroed and no cut question is handed out.
    EXPECT_EQ(OV_GetEditableEncryptionRecoveryQuestion(cda(), buffer, question.size()), 4u) << "no room for the zero";
    EXPECT_TRUE(zeroed(buffer, question.size()));
    EXPECT_EQ(OV_GetEditableEncryptionRecoveryQuestion(cda(), buffer, question.size() + 1), 1u);
    EXPECT_EQ(OV_GetEditableEncryptionRecoveryQuestion(cda(), nullptr, 64), 3u);
    // The value combines two settings of an existing drive: 1 is neither, 2 is keys on without
    // backup, 3 is keys and backup on. 0 is left for a drive that is not there or a missing copy.
    EXPECT_EQ(OV_GetEditableLogicalDriveVolatileKey(cda(), arrays::kSharedLD), 1u);
    EXPECT_EQ(OV_GetEditableLogicalDriveVolatileKey(cda(), arrays::kFirstLD), 2u);
    EXPECT_EQ(OV_GetEditableLogicalDriveVolatileKey(cda(), arrays::kSingleLD), 3u);
    EXPECT_EQ(OV_GetEditableLogicalDriveVolatileKey(cda(), arrays::kFreeLD), 0u);
    EXPECT_EQ(OV_GetEditableLogicalDriveVolatileKey(cda(), 64), 0u);
    EXPECT_EQ(__OV_EditableConfigurationHasNewLogicalDrive(cda()), 0u);
    // The result depends on the drives in the copy: marking one of them new is enough to turn it
    // from 0 to 1.
    mark_new(arrays::kFirstLD);
    EXPECT_EQ(__OV_EditableConfigurationHasNewLogicalDrive(cda()), 1u);
}

// Setting fills the field and raises its flags, and an empty text takes both back. For the master
// key the empty text is accepted only when the controller is already configured, so the test runs
// on both kinds of controller.
TEST_F(Setters, MasterKeyAndPasswordsFillTheirFieldsAndWithdrawWithAnEmptyText) {
    State s;
    s.status = kOn | kLocalKeys;  // local keys, nothing configured yet
    EC& copy = start(s);
    EXPECT_EQ(OV_SetEditableControllerEncryptionKey(cda(), "LocalMasterKey1"), 1u);
    EXPECT_EQ(text(copy.encryption_master_key, sizeof copy.encryption_master_key), "LocalMasterKey1");
    EXPECT_TRUE(has(copy, kConfigNewMasterKey) && has(copy, kConfigMasterKeyKnown));
    // The size cuts the key; what is kept is terminated.
    EXPECT_EQ(OV_SetEditableControllerEncryptionKeySafe(cda(), "LocalMasterKey2AndMore", 15), 1u);
    // 15 of the 22 characters are kept. The result differs from the key set before only in its
    // last character, so the 2 shows that the field was written again.
    EXPECT_EQ(text(copy.encryption_master_key, sizeof copy.encryption_master_key), "LocalMasterKey2");

    // The second argument picks the role, 0 for the crypto officer and 1 for the user, and each
    // role has its own field and flags.
    EXPECT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, "Officer1!Pass"), 1u);
    EXPECT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 1, "User3#Pass"), 1u);
    EXPECT_EQ(text(copy.encryption_crypto_officer_password, kEditablePasswordRoom), "Officer1!Pass");
    EXPECT_EQ(text(copy.encryption_user_password, kEditablePasswordRoom), "User3#Pass");
    EXPECT_TRUE(has(copy, kConfigNewCryptoOfficerPassword) && has(copy, kConfigCryptoOfficerPasswordKnown));
    EXPECT_TRUE(has(copy, kConfigNewUserPassword));
    // A 16-character password fills its field, the terminator after it.
    EXPECT_EQ(OV_SetEditableControllerEncryptionPasswordSafe(cda(), 1, "Abcdefghijklm1!x", 64), 1u);
    EXPECT_EQ(text(copy.encryption_user_password, kEditablePasswordRoom), "Abcdefghijklm1!x");
    // Writing the user's password at full length must leave the officer's field as it was.
    EXPECT_EQ(text(copy.encryption_crypto_officer_password, kEditablePasswordRoom), "Officer1!Pass");

    // Withdrawing the key is refused here: nothing configured on the controller.
    EXPECT_EQ(OV_SetEditableControllerEncryptionKey(cda(), ""), 0u);
    EXPECT_TRUE(has(copy, kConfigNewMasterKey));
    // Null texts and zero sizes change nothing.
    const uint32_t before = copy.flags;
    EXPECT_EQ(OV_SetEditableControllerEncryptionKey(cda(), nullptr), 0u);
    EXPECT_EQ(OV_SetEditableControllerEncryptionKeySafe(cda(), "LocalMasterKey3", 0), 0u);
    EXPECT_EQ(OV_SetEditableControllerEncryptionPasswordSafe(cda(), 0, nullptr, 17), 0u);
    EXPECT_EQ(copy.flags, before);
    EXPECT_EQ(text(copy.encryption_master_key, sizeof copy.encryption_master_key), "LocalMasterKey2");

    // On a configured controller a pending key is withdrawn with an empty one.
    s.status = kLocal;
    // A second start with another status. The checks below use the reference it returns and no
    // longer the earlier one.
    EC& configured = start(s);
    ASSERT_EQ(OV_SetEditableControllerEncryptionKey(cda(), "LocalMasterKey1"), 1u);
    EXPECT_EQ(OV_SetEditableControllerEncryptionKey(cda(), ""), 1u);
    EXPECT_FALSE(has(configured, kConfigNewMasterKey));
    // Clearing the flag alone is not enough: the withdrawn key must be gone from the copy's memory
    // as well.
    EXPECT_TRUE(zeroed(configured.encryption_master_key, sizeof configured.encryption_master_key));
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, "Officer1!Pass"), 1u);
    EXPECT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, ""), 1u);
    EXPECT_FALSE(has(configured, kConfigNewCryptoOfficerPassword));
    EXPECT_TRUE(zeroed(configured.encryption_crypto_officer_password, kEditablePasswordRoom));
}

// Each row starts from a fresh copy, changes the mode once and checks the flags against two masks.
// As the row names show, mode 0 is none, 1 express, 2 local and 3 remote.
TEST_F(Setters, KeyManagerModeSetsTheFlagsOfItsMode) {
    struct Case {
        const char* name;
        uint32_t status;
        uint32_t mode;
        // Bits that must all be on and bits that must all be off after the change. A bit in
        // neither mask is not checked, so a new flag has to be added to one of them to be covered.
        uint32_t set, clear;
        bool key_cache_kept;
    };
    // Express mode raises both of these and none clears both. Remote splits them: the officer's
    // password stays known while the master key does not.
    constexpr uint32_t kKnown = kConfigCryptoOfficerPasswordKnown | kConfigMasterKeyKnown;
    const Case cases[] = {
        {"express from local", kLocal, 1, kConfigEncryptionEnabled | kKnown | kConfigNewRecoveryQuestion,
         kConfigFirmwareLocked, false},
        {"none from local", kLocal, 0, 0, kConfigEncryptionEnabled | kKnown | kConfigFirmwareLocked, false},
        {"local from none: on, nothing known", 0, 2, kConfigEncryptionEnabled, kKnown, false},
        {"remote from local: the officer stays known", kLocal, 3,
         kConfigEncryptionEnabled | kConfigCryptoOfficerPasswordKnown, kConfigMasterKeyKnown, false},
        {"remote from local while off: off", kLocal & ~kOn, 3, kConfigCryptoOfficerPasswordKnown,
         kConfigMasterKeyKnown | kConfigEncryptionEnabled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State s;
        // The lock is on at the controller in every row. Otherwise the rows that expect it cleared
        // would pass with nothing to clear.
        s.status = c.status | kFirmwareLocked;
        // A key cache other than zero on the controller gives the expected 0 below a meaning: the
        // mode change has to reset it.
        s.first[2] = 3;
        EC& copy = start(s);
        ASSERT_EQ(OV_ChangeEditableControllerEncryption(cda(), c.mode), 1u);
        EXPECT_EQ(copy.encryption, c.mode);
        // Comparing with the mask itself demands every bit of it. The row for none has an empty
        // set mask, so only its clear mask tests anything.
        EXPECT_EQ(copy.flags & c.set, c.set);
        EXPECT_EQ(copy.flags & c.clear, 0u);
        EXPECT_EQ(copy.encryption_key_cache, 0u);
        // Holds in every row because each one moves to a mode other than the controller's own.
        EXPECT_TRUE(has(copy, kConfigKeyManagerModeChanged));
    }
    // Back to remote on a remote controller: its key cache comes back with it.
    State s;
    s.status = kRemote;
    s.first[2] = 3;
    EC& copy = start(s);
    // Leaving remote drops the cache to 0. Returning restores the controller's 3, and because mode
    // and cache then equal the controller's again, neither counts as changed.
    ASSERT_EQ(OV_ChangeEditableControllerEncryption(cda(), 2), 1u);
    EXPECT_EQ(copy.encryption_key_cache, 0u);
    ASSERT_EQ(OV_ChangeEditableControllerEncryption(cda(), 3), 1u);
    EXPECT_EQ(copy.encryption_key_cache, 3u);
    EXPECT_FALSE(has(copy, kConfigKeyManagerModeChanged));
    EXPECT_FALSE(has(copy, kConfigKeyCacheChanged));
}

// The changed flags are not a record of calls made. They say whether the copy differs from the
// controller, so setting a value and setting it back leaves nothing pending.
TEST_F(Setters, SettingsOfOneValue) {
    State s;
    s.status |= kFirmwareLocked;
    EC& copy = start(s);
    EXPECT_EQ(OV_AllowEditableEncryptionPlaintextVolumes(cda(), 1), 1u);
    EXPECT_TRUE(has(copy, kConfigPlaintextAllowed) && has(copy, kConfigPlaintextAllowedChanged));
    EXPECT_EQ(OV_AllowEditableEncryptionPlaintextVolumes(cda(), 0), 1u);
    EXPECT_FALSE(has(copy, kConfigPlaintextAllowed) || has(copy, kConfigPlaintextAllowedChanged));

    // The controller has the lock on, so wanting 0 is a difference and raises the changed flag.
    EXPECT_EQ(OV_SetEditableControllerFirmwareLock(cda(), 0), 1u);
    EXPECT_FALSE(has(copy, kConfigFirmwareLocked));
    EXPECT_TRUE(has(copy, kConfigFirmwareLockChanged));

    // Off clears the lock too; on takes the controller's lock again.
    EXPECT_EQ(OV_ToggleEditableControllerEncryption(cda(), 0), 1u);
    EXPECT_FALSE(has(copy, kConfigEncryptionEnabled) || has(copy, kConfigFirmwareLocked));
    EXPECT_TRUE(has(copy, kConfigEncryptionSwitched));
    EXPECT_EQ(OV_ToggleEditableControllerEncryption(cda(), 1), 1u);
    EXPECT_TRUE(has(copy, kConfigEncryptionEnabled) && has(copy, kConfigFirmwareLocked));
    // The lock value 0 wanted earlier is lost on the way through off and on: the lock is the
    // controller's 1 again, so neither the switch nor the lock is pending.
    EXPECT_FALSE(has(copy, kConfigEncryptionSwitched) || has(copy, kConfigFirmwareLockChanged));

    // A refused setter leaves the copy as it was.
    const uint32_t flags = copy.flags;
    // Switching on what is already on is refused with 0 and is not treated as a success without
    // effect.
    EXPECT_EQ(OV_ToggleEditableControllerEncryption(cda(), 1), 0u);
    EXPECT_EQ(OV_SetEditableEncryptionBootPasswordState(cda(), 1), 0u);  // no controller password
    EXPECT_EQ(copy.flags, flags);

    EXPECT_EQ(OV_SetEditableControllerEncryptionKey(cda(), nullptr), 0u);
    EXPECT_EQ(OV_SetEditableEncryptionQuestionAndAnswer(cda(), "Where was the first array built?", "In the lab"), 0u)
        << "an answer of 10 characters";
    EXPECT_EQ(
        OV_SetEditableEncryptionQuestionAndAnswer(cda(), "Where was the first array built?", "In the basement lab"),
        1u);
    EXPECT_EQ(text(copy.encryption_recovery_question, kEditableRecoveryQuestionRoom),
              "Where was the first array built?");
    EXPECT_EQ(text(copy.encryption_recovery_answer, kEditableRecoveryAnswerRoom), "In the basement lab");
    EXPECT_TRUE(has(copy, kConfigNewRecoveryQuestion));
    // Two empty texts withdraw the pending question and answer and return 1, whereas a null
    // question below is refused with 0.
    EXPECT_EQ(OV_SetEditableEncryptionQuestionAndAnswer(cda(), "", ""), 1u);
    EXPECT_FALSE(has(copy, kConfigNewRecoveryQuestion));
    EXPECT_TRUE(zeroed(copy.encryption_recovery_answer, kEditableRecoveryAnswerRoom)) << "no answer is kept";
    EXPECT_EQ(OV_SetEditableEncryptionQuestionAndAnswer(cda(), nullptr, "In the basement lab"), 0u);

    // The key cache on a remote controller.
    s.status = kRemote;
    EC& remote = start(s);
    // Bit 63 together with 4 in the low bits and 2 from bit 16 up gives 0x8000000000020004. A
    // setter, field or getter that cut the value to 32 bits would lose the top bit and fail here.
    constexpr uint64_t value = (1ull << 63) | 4 | (2u << 16);
    EXPECT_EQ(OV_SetEditableEncryptionKeyCache(cda(), value), 1u);
    EXPECT_EQ(remote.encryption_key_cache, value);
    EXPECT_TRUE(has(remote, kConfigKeyCacheChanged));
    EXPECT_EQ(OV_GetEditableEncryptionKeyCache(cda()), value);
}

// A changed drive is marked twice, on the drive and on the copy as a whole, and both marks must go
// when the drive is back to what the controller has.
TEST_F(Setters, VolatileKeysMarkTheDriveAndTheCopy) {
    State s;
    s.status = kRemote;
    s.ld_encryption[arrays::kSingleLD] = 1;
    EC& copy = start(s);
    // The last two arguments are the keys and their backup. With both at 1 the getter gives 3.
    ASSERT_EQ(OV_SetEditableLogicalDriveVolatileKey(cda(), arrays::kSingleLD, 1, 1), 1u);
    EXPECT_EQ(ld(arrays::kSingleLD).flags & (kEditableLDVolatileKey | kEditableLDVolatileKeyBackup),
              kEditableLDVolatileKey | kEditableLDVolatileKeyBackup);
    EXPECT_TRUE(ld(arrays::kSingleLD).flags & kEditableLDVolatileKeysChanged);
    EXPECT_TRUE(has(copy, kConfigVolatileKeysChanged));
    EXPECT_EQ(OV_GetEditableLogicalDriveVolatileKey(cda(), arrays::kSingleLD), 3u);
    ASSERT_EQ(OV_SetEditableLogicalDriveVolatileKey(cda(), arrays::kSingleLD, 0, 0), 1u);
    EXPECT_FALSE(ld(arrays::kSingleLD).flags & kEditableLDVolatileKeysChanged);
    // The copy's mark can go because this was the only drive with a volatile key change.
    EXPECT_FALSE(has(copy, kConfigVolatileKeysChanged));
}

// The user role lacks one capability per case; a pending change needing it
// marks the copy as the crypto officer's.
TEST_F(Setters, ChangesTheUserCannotMakeNeedTheCryptoOfficer) {
    struct Case {
        const char* name;
        uint32_t capability;
        // A plain function pointer. The lambdas in the table convert to it only as long as they
        // capture nothing.
        uint32_t (*change)(PCDA);
    };
    const Case cases[] = {
        {"officer password", 0x80000,
         [](PCDA c) { return OV_SetEditableControllerEncryptionPassword(c, 0, "Officer1!Pass"); }},
        {"user password", 0x100000,
         [](PCDA c) { return OV_SetEditableControllerEncryptionPassword(c, 1, "User3#Pass"); }},
        {"master key", 0x2, [](PCDA c) { return OV_SetEditableControllerEncryptionKey(c, "LocalMasterKey1"); }},
        {"plaintext", 0x10, [](PCDA c) { return OV_AllowEditableEncryptionPlaintextVolumes(c, 1); }},
        {"firmware lock", 0x80, [](PCDA c) { return OV_SetEditableControllerFirmwareLock(c, 1); }},
        {"mode between local and remote", 0x10, [](PCDA c) { return OV_ChangeEditableControllerEncryption(c, 3); }},
        {"encryption off", 0x10, [](PCDA c) { return OV_ToggleEditableControllerEncryption(c, 0); }},
        {"boot password", 0x2000, [](PCDA c) { return OV_SetEditableEncryptionBootPassword(c, "Boot1234"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State s;
        // Everything except the bit under test is granted: for 0x10 the user has 0xFFFFFFEF.
        s.user_caps = ~c.capability;
        EC& copy = start(s);
        ASSERT_EQ(c.change(cda()), 1u);
        EXPECT_TRUE(has(copy, kConfigNotForUserRole));
        s.user_caps = 0xFFFFFFFF;
        EC& allowed = start(s);
        ASSERT_EQ(c.change(cda()), 1u);
        EXPECT_FALSE(has(allowed, kConfigNotForUserRole));
    }
    // Withdrawing the officer's password clears the mark unless another change still needs it.
    State s;
    // Two capabilities are missing, which gives two separate reasons for the mark: the officer's
    // password (0x80000) and the master key (0x2).
    s.user_caps = ~(0x80000u | 0x2u);
    EC& again = start(s);
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, "Officer1!Pass"), 1u);
    ASSERT_TRUE(has(again, kConfigNotForUserRole));
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, ""), 1u);
    // Nothing that needs the officer is pending any more, so the mark is worked out again from the
    // remaining changes and does not stick once set.
    EXPECT_FALSE(has(again, kConfigNotForUserRole));
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, "Officer1!Pass"), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionKey(cda(), "LocalMasterKey1"), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, ""), 1u);
    EXPECT_TRUE(has(again, kConfigNotForUserRole)) << "the new master key still needs the officer";
}

// The test writes the drive flags directly instead of using setters, so the copy's changed flags
// follow only when the refresh is called. Code that edits drives this way has to call it too.
TEST_F(Setters, RefreshComparesTheWantedStateWithTheController) {
    State s;
    // One drive is already encrypted on the controller, so the first check also shows that
    // existing encryption is not taken for a change.
    s.ld_encryption[arrays::kSingleLD] = 1;
    EC& copy = start(s);
    _OV_RefreshEditableEncryptionFlags(cda());
    EXPECT_EQ(copy.flags & kConfigPendingEncryptionChanges, 0u) << "a fresh copy has nothing pending";
    // A plaintext drive marked encrypted, then a new drive left plaintext.
    ld(arrays::kFirstLD).flags |= kEditableLDEncrypted;
    _OV_RefreshEditableEncryptionFlags(cda());
    EXPECT_TRUE(has(copy, kConfigLogicalDriveEncryptionChanged));
    ld(arrays::kFirstLD).flags &= ~kEditableLDEncrypted;
    _OV_RefreshEditableEncryptionFlags(cda());
    EXPECT_FALSE(has(copy, kConfigLogicalDriveEncryptionChanged));
    // The drive's encryption flag is back to the controller's value at this point. Being new is
    // enough to count as an encryption change, even for a plaintext drive.
    mark_new(arrays::kFirstLD);
    _OV_RefreshEditableEncryptionFlags(cda());
    EXPECT_TRUE(has(copy, kConfigLogicalDriveEncryptionChanged));
    // A new drive with volatile keys is a volatile-key change.
    ld(arrays::kFirstLD).flags |= kEditableLDVolatileKey;
    _OV_RefreshEditableEncryptionFlags(cda());
    EXPECT_TRUE(has(copy, kConfigVolatileKeysChanged));
    // The refresh marks the drive itself as well as the copy, as the volatile key setter does.
    EXPECT_TRUE(ld(arrays::kFirstLD).flags & kEditableLDVolatileKeysChanged);
}

// A new boot password withdrawn by wanting no password state leaves no password in the copy.
TEST_F(Setters, NoBootPasswordIsKeptOnceItIsNoLongerWanted) {
    State s;
    EC& copy = start(s);
    ASSERT_EQ(OV_SetEditableEncryptionBootPassword(cda(), "Boot5678Secret"), 1u);
    // Setting a password also moves the state to 2, so one call raises two changes: the new
    // password and the changed state.
    EXPECT_EQ(copy.encryption_boot_password_state, 2u);
    EXPECT_TRUE(has(copy, kConfigNewBootPassword) && has(copy, kConfigBootPasswordStateChanged));
    EXPECT_EQ(text(copy.encryption_boot_password, kEditableBootPasswordRoom), "Boot5678Secret");
    // State 0 is what the controller has, so the state is no longer a change, and the password
    // that went with it must be dropped and wiped.
    ASSERT_EQ(OV_SetEditableEncryptionBootPasswordState(cda(), 0), 1u);
    EXPECT_FALSE(has(copy, kConfigNewBootPassword) || has(copy, kConfigBootPasswordStateChanged));
    EXPECT_TRUE(zeroed(copy.encryption_boot_password, kEditableBootPasswordRoom));
    // An empty password withdraws a pending one.
    ASSERT_EQ(OV_SetEditableEncryptionBootPassword(cda(), "Boot5678Secret"), 1u);
    ASSERT_EQ(OV_SetEditableEncryptionBootPassword(cda(), ""), 1u);
    EXPECT_FALSE(has(copy, kConfigNewBootPassword));
    EXPECT_TRUE(zeroed(copy.encryption_boot_password, kEditableBootPasswordRoom));
}

// Texts are logged only as Empty or Not Empty with a size, and the recovery question is treated as
// a secret like the passwords and the answer.
TEST_F(Setters, CallsAreLoggedWithoutTheirTexts) {
    State s;
    start(s);
    SC_SetDebugLogLevel(3);
    const std::vector<std::string> secrets = {"LocalMasterKey1", "Officer1!Pass", "Boot5678Secret",
                                              "Where was the first array built?", "In the basement lab"};
    ASSERT_EQ(OV_SetEditableControllerEncryptionKeySafe(cda(), secrets[0].c_str(), 64), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, secrets[1].c_str()), 1u);
    ASSERT_EQ(OV_SetEditableEncryptionBootPassword(cda(), secrets[2].c_str()), 1u);
    ASSERT_EQ(OV_SetEditableEncryptionQuestionAndAnswer(cda(), secrets[3].c_str(), secrets[4].c_str()), 1u);
    EXPECT_EQ(OV_SetEditableControllerEncryptionKey(cda(), nullptr), 0u);
    // A text is passed, but with size 0 nothing of it counts, so the log shows Empty as it does
    // for a null pointer.
    EXPECT_EQ(OV_SetEditableControllerEncryptionPasswordSafe(cda(), 1, secrets[1].c_str(), 0), 0u);  // nothing read
    EXPECT_EQ(OV_ChangeEditableControllerEncryption(cda(), 9), 0u);
    char area[32];
    // The log prints the area's address, which differs from run to run, so the expected lines are
    // built with the same pointer text.
    std::snprintf(area, sizeof area, "%p", static_cast<void*>(cda()));
    const std::string a = area;
    // The Safe form logs the size the caller gave, here 64, and not the length of the key.
    EXPECT_EQ(line_of("OV_SetEditableControllerEncryptionKeySafe"),
              "OV_SetEditableControllerEncryptionKeySafe(" + a + ", Not Empty, 64):1\n");
    // The form without a size logs the length with its terminator: 13 characters give 14. In the
    // same way the boot password gives 15, the question 33 and the answer 20.
    EXPECT_EQ(line_of("OV_SetEditableControllerEncryptionPassword"),
              "OV_SetEditableControllerEncryptionPassword(" + a + ", 0, Not Empty, 14):1\n");
    EXPECT_EQ(line_of("OV_SetEditableEncryptionBootPassword"),
              "OV_SetEditableEncryptionBootPassword(" + a + ", Not Empty, 15):1\n");
    EXPECT_EQ(line_of("OV_SetEditableEncryptionQuestionAndAnswer"),
              "OV_SetEditableEncryptionQuestionAndAnswer(" + a + ", Not Empty, 33, Not Empty, 20):1\n");
    EXPECT_EQ(line_of("OV_SetEditableControllerEncryptionKey"),
              "OV_SetEditableControllerEncryptionKey(" + a + ", Empty, 0):0\n");
    EXPECT_EQ(line_of("OV_SetEditableControllerEncryptionPasswordSafe"),
              "OV_SetEditableControllerEncryptionPasswordSafe(" + a + ", 1, Empty, 0):0\n");
    // The logged result need not be the returned one: the unknown mode 9 returns 0 to the caller,
    // but the line ends in 8.
    EXPECT_EQ(line_of("OV_ChangeEditableControllerEncryption"),
              "OV_ChangeEditableControllerEncryption(" + a + ", 9):8\n");
    // The whole log is searched, so a text that slipped into a line other than those compared
    // above is found as well.
    const std::string log = kvtest::all_log();
    for (const std::string& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Local encryption set up through the setters on a controller without any,
// committed, and read back from the controller.
TEST_F(Setters, LocalSetUpCommittedAndReadBack) {
    fx::FeaturePages p = fx::default_feature_pages();
    // The feature page and the model are put in place before init(), so the controller already
    // reports encryption support when it is first read.
    p.page(0x7, 0x1, fx::page_data(4, {{0, kEncryptionSupport}}));
    fx().feature_pages(p);
    model::Model& m = model::install(ctrl());
    ASSERT_EQ(init(), 1u);
    // Bit 0x8 is off before the set-up and is expected on after the commit, which shows that the
    // status comes from the set-up.
    ASSERT_EQ(OV_GetControllerEncryptionStatus(cda()) & 0x8, 0u);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    ASSERT_EQ(OV_GetEditableControllerEncryption(cda()), 0u);

    // The mode comes first: going from none to local leaves the officer's password and the master
    // key unknown, and the two setters after it then mark them as known.
    ASSERT_EQ(OV_ChangeEditableControllerEncryption(cda(), 2), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, "Officer1!Pass"), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionKey(cda(), "LocalMasterKey1"), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 1, "User3#Pass"), 1u);
    ASSERT_EQ(
        OV_SetEditableEncryptionQuestionAndAnswer(cda(), "Where was the first array built?", "In the basement lab"),
        1u);
    EXPECT_EQ(OV_GetEditableControllerEncryptionToggle(cda()), 1u);
    // Empties the journal so that only commands sent by the commit are counted below.
    sim::model().clear_journal();
    // The commit reports success with 0, unlike the setters, which return 1.
    EXPECT_EQ(__OV_CommitEditableEncryptionConfiguration(cda()), 0u);

    std::vector<uint32_t> writes;
    // Keeps only the encryption writes; the address of each tells which setting it carries. Reads
    // and other commands may come in between without breaking the test.
    for (const auto& c : sim::model().journal.commands)
        if (c.is_bmic() && !c.bmic_read() && c.bmic_command() == fx::cmd::kEncryption)
            writes.push_back(c.bmic_address());
    // The order is checked too, and it is the commit's own and not that of the setter calls: the
    // mode was set first but goes out third, after a password and the key.
    EXPECT_EQ(writes, (std::vector<uint32_t>{model::kSetPassword, model::kSetKey, model::kSetKeyManagement,
                                             model::kSetPassword, model::kSetRecovery}));
    EXPECT_EQ(m.passwords[0], "Officer1!Pass");
    EXPECT_EQ(m.passwords[1], "User3#Pass");
    EXPECT_EQ(m.local_key, "LocalMasterKey1");
    EXPECT_EQ(m.answer, "In the basement lab");
    EXPECT_EQ(m.refused, 0u);

    // Has the controller read again, so that the checks below see what it now holds.
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    const uint64_t status = OV_GetControllerEncryptionStatus(cda());
    // The mask 0x9F covers bits 0 to 4 and bit 7. The expected value is 0x8F, so bit 4 must be
    // off, while bits 5 and 6 are ignored.
    EXPECT_EQ(status & 0x9F, 0x1u | 0x2u | 0x4u | 0x8u | 0x80u) << std::hex << status;
    char question[300] = {};
    EXPECT_STREQ(OV_GetEncryptionRecoveryQuestion(cda(), question, sizeof question),
                 "Where was the first array built?");
    // A new copy shows the set-up as the controller's own, nothing pending.
    OV_DestroyEditableConfiguration(cda());
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    EXPECT_EQ(OV_GetEditableControllerEncryption(cda()), 2u);
    EXPECT_EQ(OV_GetEditableControllerEncryptionToggle(cda()), 1u);
    // The refresh compares the new copy with the controller once more, so the zero below is a
    // computed result and not just the copy's starting value.
    _OV_RefreshEditableEncryptionFlags(cda());
    EXPECT_EQ(e().flags & kConfigPendingEncryptionChanges, 0u);
}

}  // namespace
