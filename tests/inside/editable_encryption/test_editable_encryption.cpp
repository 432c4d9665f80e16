// Each check of the wanted encryption set-up: its codes in their order, over
// controllers whose encryption state differs in one point per case.
#include <functional>

#include "editable_encryption.h"

namespace {

using namespace enc;
using EC = EDITABLE_CONFIGURATION;

using StateFn = void (*)(State&);
using CopyFn = void (*)(EC&);

// States, one point each.
void mode_none(State& s) { s.status = 0; }
// Express looks like local mode in the status word. What sets it apart is the recovery bit and the
// library's own question, both of which lay_out() writes when this flag is set.
void express(State& s) {
    s.status = kLocal;
    s.express = true;
}
// Replaces the whole status word, so a case that combines it with a change of single bits, such as
// off(), has to call it first.
void remote(State& s) { s.status = kRemote; }
// Sets the locked bit alone, without the bit that says a boot password is set.
void locked(State& s) { s.boot = kBootLocked; }
// Clears just the on bit. The configured and local key bits stay, so the controller keeps its mode
// while encryption is off, which the checks tell apart from mode 0.
void off(State& s) { s.status &= ~kOn; }
// Status 20 is how the controller reports a drive whose key is missing. It is set on one drive;
// the other two keep status 0.
void key_missing(State& s) { s.ld_status[arrays::kSingleLD] = 20; }
// Bit 0 of the drive's encryption flags, as the controller reports it. This differs from
// kEditableLDEncrypted in the copy, which is what the configuration wants.
void encrypted(State& s) { s.ld_encryption[arrays::kSingleLD] = 0x1; }
void remote_encrypted(State& s) {
    remote(s);
    encrypted(s);
}
void remote_password(State& s) {
    remote(s);
    s.boot = kBootSet;
}
// The bit is a template argument so that each instance is a plain function and fits StateFn, which
// a lambda capturing the bit would not.
template <uint32_t Bit>
void without_feature(State& s) {
    s.features &= ~(1u << Bit);
}
// Copies, one point each.
void new_drive(EC& e) { e.editable_ld_list[arrays::kSingleLD]->flags |= kEditableLDNewDrive; }
// Marks a key as pending without storing one; the checks for withdrawal look for the mark.
void pending_key(EC& e) { e.flags |= kConfigNewMasterKey; }

// Runs tables of cases, each on a controller and a copy of its own. A case gives a change to the
// controller's state, a change to the copy, or neither, and the code expected from the check.
class Checks : public EditableEncryptionTest {
protected:
    // Lays out each case's controller, makes its copy and asks the check.
    template <class Case, size_t N, class Ask>
    void each(const Case (&cases)[N], Ask ask) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Starts from the defaults again: local mode, on, all features, no boot password,
            // plain drives. Nothing carries over from the case before.
            State s;
            if (c.state) c.state(s);
            // The state must be complete before this call, as start() lays it out, initializes the
            // CDA again and makes the copy from it.
            EC& copy = start(s);
            // Changes to the copy come after it is made. They stand for edits the user has not
            // committed, so the controller does not know of them.
            if (c.copy) c.copy(copy);
            EXPECT_EQ(ask(c), c.code);
        }
    }
};

// The CDA is initialized but OV_CreateEditableConfiguration() is not called, so there is no copy
// to check against.
TEST_F(Checks, WithoutACopyEveryCheckRefuses) {
    State s;
    lay_out(s);
    ASSERT_EQ(init(), 1u);
    // The checks differ in their parameters, so each is wrapped with arguments that suit it. The
    // arguments hardly matter here, as the missing copy decides.
    const std::pair<const char*, std::function<uint32_t()>> checks[] = {
        {"key", [&] { return OV_CanSetEditableControllerEncryptionKeySafe(cda(), "LocalMasterKey1", 16); }},
        {"password", [&] { return OV_CanSetEditableControllerEncryptionPasswordSafe(cda(), 0, "Abcdef1!", 9); }},
        {"mode", [&] { return OV_CanChangeEditableControllerEncryption(cda(), 2); }},
        {"plaintext", [&] { return OV_CanAllowEditableEncryptionPlaintextVolumes(cda(), 1); }},
        {"firmware lock", [&] { return OV_CanSetEditableControllerFirmwareLock(cda(), 1); }},
        {"toggle", [&] { return OV_CanToggleEditableControllerEncryption(cda(), 0); }},
        {"recovery", [&] { return OV_CanSetEditableEncryptionQuestionAndAnswer(cda(), nullptr, nullptr); }},
        {"key cache", [&] { return OV_CanSetEditableEncryptionKeyCache(cda(), 0); }},
        {"volatile key", [&] { return OV_CanSetEditableLogicalDriveVolatileKey(cda(), 0, 1, 0); }},
    };
    // These nine share code 2 for a missing copy. The two boot password checks below use 3 and 7
    // for the same condition, so a caller cannot compare with one common value.
    for (const auto& [name, check] : checks) {
        SCOPED_TRACE(name);
        EXPECT_EQ(check(), 2u);
    }
    EXPECT_EQ(OV_CanSetEditableEncryptionBootPassword(cda(), "Boot1234"), 3u);
    EXPECT_EQ(OV_CanSetEditableEncryptionBootPasswordState(cda(), 1), 7u);
    // And every setter changes nothing.
    EXPECT_EQ(OV_SetEditableControllerEncryptionKey(cda(), "LocalMasterKey1"), 0u);
    EXPECT_EQ(OV_ChangeEditableControllerEncryption(cda(), 2), 0u);
    EXPECT_EQ(OV_SetEditableEncryptionKeyCache(cda(), 0), 0u);
}

TEST_F(Checks, MasterKey) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        const char* key;
        uint32_t size, code;
    };
    // The size counts the terminating zero: LocalKey9 with size 10 has 9 characters and is too
    // short for local mode, LocalKey10 with size 11 has 10 and passes, and the same text with size
    // 9 is cut to 9 and fails. Remote mode takes a single character. A null key with size 0 is
    // accepted, while size 0 with a text gives 9. An empty key means withdrawal and needs both a
    // pending key in the copy and a configured controller.
    const Case cases[] = {
        {"mode 0", mode_none, nullptr, "LocalMasterKey1", 16, 3},
        {"locked", locked, nullptr, "LocalMasterKey1", 16, 10},
        {"express: its key is generated", express, nullptr, "LocalMasterKey1", 16, 4},
        {"a key exists and cannot be reset", without_feature<13>, nullptr, "LocalMasterKey1", 16, 7},
        {"an old drive without its key", key_missing, nullptr, "LocalMasterKey1", 16, 6},
        {"a new drive without its key does not count", key_missing, new_drive, "LocalMasterKey1", 16, 1},
        {"reset in progress", [](State& s) { s.status |= kMasterKeyReset; }, nullptr, "LocalMasterKey1", 16, 8},
        {"size 0", nullptr, nullptr, "LocalMasterKey1", 0, 9},
        {"no key", nullptr, nullptr, nullptr, 0, 1},
        {"empty key withdraws the pending one", nullptr, pending_key, "", 1, 1},
        {"empty key with nothing pending", nullptr, nullptr, "", 1, 5},
        {"empty key while nothing is configured", [](State& s) { s.status = kOn | kLocalKeys; }, pending_key, "", 1, 5},
        {"local key of 9 characters", nullptr, nullptr, "LocalKey9", 10, 5},
        {"local key of 10 characters", nullptr, nullptr, "LocalKey10", 11, 1},
        {"the size cuts the key to 9", nullptr, nullptr, "LocalKey10", 9, 5},
        {"remote key of one character", remote, nullptr, "k", 2, 1},
    };
    each(cases, [&](const Case& c) { return OV_CanSetEditableControllerEncryptionKeySafe(cda(), c.key, c.size); });
}

TEST_F(Checks, PasswordOfARole) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        uint32_t role;
        const char* password;
        uint32_t size, code;
    };
    // Role 0 is the officer and role 1 the user; role 2 gives 6. Feature 2 is needed for the user
    // alone, so the officer still passes without it. An empty password withdraws a pending one:
    // for the officer the mark in the copy is enough, for the user the controller must also report
    // a user password, otherwise the answer is 5.
    const Case cases[] = {
        {"mode 0", mode_none, nullptr, 0, "Abcdef1!", 9, 3},
        {"express", express, nullptr, 0, "Abcdef1!", 9, 4},
        {"role 2", nullptr, nullptr, 2, "Abcdef1!", 9, 6},
        {"user role not enabled", without_feature<2>, nullptr, 1, "Abcdef1!", 9, 7},
        {"officer without the user role feature", without_feature<2>, nullptr, 0, "Abcdef1!", 9, 1},
        {"size 0", nullptr, nullptr, 0, "Abcdef1!", 0, 8},
        {"no digit", nullptr, nullptr, 0, "Abcdefg!", 9, 5},
        {"no password", nullptr, nullptr, 1, nullptr, 0, 1},
        {"empty, officer's pending", nullptr, [](EC& e) { e.flags |= kConfigNewCryptoOfficerPassword; }, 0, "", 1, 1},
        {"empty, nothing pending", nullptr, nullptr, 0, "", 1, 5},
        {"empty, user's pending but the controller has none", nullptr, [](EC& e) { e.flags |= kConfigNewUserPassword; },
         1, "", 1, 5},
        {"empty, user's pending and set", [](State& s) { s.status |= kUserPassword; },
         [](EC& e) { e.flags |= kConfigNewUserPassword; }, 1, "", 1, 1},
    };
    each(cases, [&](const Case& c) {
        return OV_CanSetEditableControllerEncryptionPasswordSafe(cda(), c.role, c.password, c.size);
    });
}

// The rules see the text's own length, in both forms: 8 to 16 characters.
TEST_F(Checks, PasswordLengthIsTheTextsNotItsSize) {
    struct Case {
        const char* password;
        uint32_t code, boot_code;  // passwords 8-16 characters, boot passwords 8-32
    };
    // The texts have 7, 8, 16 and 17 characters. Seven are too few for both kinds; 17 are too many
    // for a role but within the 32 of a boot password, so the last row gives 5 and 1.
    const Case cases[] = {
        {"Abcde1!", 5, 4}, {"Abcdef1!", 1, 1}, {"Abcdefghijklm1!x", 1, 1}, {"Abcdefghijklm1!xy", 5, 1}};
    State s;
    // One copy serves all rows, because the checks ask without changing it.
    start(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(OV_CanSetEditableControllerEncryptionPassword(cda(), 0, c.password), c.code);
        // The size of 64 is larger than the text. The code must equal that of the form without a
        // size, which shows that the text's end counts and not the size.
        EXPECT_EQ(OV_CanSetEditableControllerEncryptionPasswordSafe(cda(), 0, c.password, 64), c.code);
        EXPECT_EQ(OV_CanSetEditableEncryptionBootPassword(cda(), c.password), c.boot_code);
        EXPECT_EQ(OV_CanSetEditableEncryptionBootPasswordSafe(cda(), c.password, 64), c.boot_code);
    }
}

TEST_F(Checks, KeyManagerMode) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        uint32_t mode, code;
    };
    // Modes are 0 none, 1 express, 2 local and 3 remote; 4 gives 8. Each target has its feature:
    // 22, 8, 7 and 6, and local to remote also needs 21. An encrypted drive blocks the way to none
    // and from express to local with 5, but not from local to remote. A drive that exists only in
    // the copy blocks a change with 6.
    const Case cases[] = {
        {"locked", locked, nullptr, 3, 13},
        {"an old drive without its key", key_missing, nullptr, 3, 10},
        {"to none while none is wanted", mode_none, nullptr, 0, 7},
        {"to none without the feature", without_feature<22>, nullptr, 0, 12},
        {"express without encryption support",
         [](State& s) {
             // Support comes from the feature page, so clearing the flags takes it away while the
             // feature bits stay set. The code is therefore 3 and not the 11 of a missing feature.
             s.page_flags = 0;
             s.status = 0;
         },
         nullptr, 1, 3},
        {"express without the feature", without_feature<8>, nullptr, 1, 11},
        {"express while express is wanted", express, nullptr, 1, 7},
        {"mode 4", nullptr, nullptr, 4, 8},
        {"local without the feature", without_feature<7>, nullptr, 2, 11},
        {"remote without the feature", without_feature<6>, nullptr, 3, 11},
        {"local while local is wanted", nullptr, nullptr, 2, 7},
        {"local to remote without conversion", without_feature<21>, nullptr, 3, 3},
        {"a new drive", nullptr, new_drive, 3, 6},
        {"managed SEDs", [](State& s) { s.managed_sed = true; }, nullptr, 3, 14},
        {"managed SEDs: an old drive without its key is not looked for",
         [](State& s) {
             // Both conditions hold at once. The answer is 14 and not 10, so managed SEDs are
             // looked at before the drives' keys.
             s.managed_sed = true;
             key_missing(s);
         },
         nullptr, 3, 14},
        {"local to remote", nullptr, nullptr, 3, 1},
        {"local from express with an encrypted drive",
         [](State& s) {
             // express() rewrites the status word and encrypted() touches only a drive, so the two
             // combine without disturbing each other.
             express(s);
             encrypted(s);
         },
         nullptr, 2, 5},
        {"local from express, no drive encrypted", express, nullptr, 2, 1},
        {"none with an encrypted drive", encrypted, nullptr, 0, 5},
        {"remote from local with an encrypted drive", encrypted, nullptr, 3, 1},
        {"express from none", mode_none, nullptr, 1, 1},
    };
    each(cases, [&](const Case& c) { return OV_CanChangeEditableControllerEncryption(cda(), c.mode); });
}

TEST_F(Checks, PlaintextFirmwareLockAndToggle) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        // The three checks take the same arguments, so each row carries the function it asks and
        // one table serves them.
        uint32_t (*check)(PCDA, uint32_t);
        uint32_t value, code;
    };
    constexpr auto plaintext = OV_CanAllowEditableEncryptionPlaintextVolumes;
    constexpr auto lock = OV_CanSetEditableControllerFirmwareLock;
    constexpr auto toggle = OV_CanToggleEditableControllerEncryption;
    // The value is the wanted setting, 1 for on and 0 for off. Asking for what is already so has
    // its own code: 6 for plaintext, 3 for the lock, 5 for the toggle. A mode of 255 is written to
    // the copy, as the status words do not produce it. Turning encryption off looks at the drives
    // as well: encrypted ones give 8 or 10, and a plaintext one with an unsettled status or a
    // pending change gives 6.
    const Case cases[] = {
        {"plaintext: locked", locked, nullptr, plaintext, 1, 9},
        {"plaintext: no feature", without_feature<5>, nullptr, plaintext, 1, 8},
        {"plaintext: already so", [](State& s) { s.status |= kPlaintext; }, nullptr, plaintext, 1, 6},
        {"plaintext: mode 0", mode_none, nullptr, plaintext, 1, 3},
        {"plaintext: express", express, nullptr, plaintext, 1, 5},
        {"plaintext: unusable mode", nullptr, [](EC& e) { e.encryption = 255; }, plaintext, 1, 4},
        {"plaintext: a new drive", nullptr, new_drive, plaintext, 1, 7},
        {"plaintext: allowed", nullptr, nullptr, plaintext, 1, 1},
        {"lock: no feature", without_feature<3>, nullptr, lock, 1, 7},
        {"lock: already so", [](State& s) { s.status |= kFirmwareLocked; }, nullptr, lock, 1, 3},
        {"lock: mode 0", mode_none, nullptr, lock, 1, 4},
        {"lock: local and on", nullptr, nullptr, lock, 1, 1},
        {"lock: local and off", off, nullptr, lock, 1, 6},
        {"lock: express", express, nullptr, lock, 1, 5},
        {"toggle: already on", nullptr, nullptr, toggle, 1, 5},
        {"toggle: off without the feature", without_feature<4>, nullptr, toggle, 0, 9},
        {"toggle: mode 0", mode_none, nullptr, toggle, 1, 3},
        {"toggle: unusable mode", off, [](EC& e) { e.encryption = 255; }, toggle, 1, 3},
        {"toggle: locked",
         [](State& s) {
             // Encryption has to be off first. If it were on, asking for on would end with 5 for
             // no change before the lock could show.
             off(s);
             locked(s);
         },
         nullptr, toggle, 1, 12},
        {"toggle: express", express, nullptr, toggle, 0, 4},
        {"toggle: a new drive", nullptr, new_drive, toggle, 0, 7},
        {"toggle: on in remote mode, a reboot pending for it",
         [](State& s) {
             // Only the configured bit is left: without the local key bit this is remote mode, and
             // without the on bit it is off. The pending reboot then stops the toggle with 13.
             s.status = kConfigured;
             s.reboot_for_encryption = true;
         },
         nullptr, toggle, 1, 13},
        {"toggle: on in local mode, a reboot pending",
         [](State& s) {
             // The same pending reboot in local mode does not stop it, so 13 belongs to remote
             // mode.
             off(s);
             s.reboot_for_encryption = true;
         },
         nullptr, toggle, 1, 1},
        {"toggle: off, an encrypted drive rebuilding",
         [](State& s) {
             // Status 5 on an encrypted drive gives 8, where status 0 in the next row gives 10: a
             // drive that is busy is told apart from one that is merely encrypted.
             encrypted(s);
             s.ld_status[arrays::kSingleLD] = 5;
         },
         nullptr, toggle, 0, 8},
        {"toggle: off, an encrypted drive in status 0", encrypted, nullptr, toggle, 0, 10},
        {"toggle: off, an encrypted drive in status 21",
         [](State& s) {
             encrypted(s);
             s.ld_status[3] = 21;
         },
         nullptr, toggle, 0, 10},
        {"toggle: off, a plaintext drive in status 22", [](State& s) { s.ld_status[arrays::kSingleLD] = 22; }, nullptr,
         toggle, 0, 6},
        {"toggle: off, a pending change on a plaintext drive", nullptr,
         [](EC& e) { e.editable_ld_list[arrays::kFirstLD]->flags |= 1ull << 32; }, toggle, 0, 6},
        {"toggle: off, an encrypted drive queued for a change", encrypted,
         [](EC& e) { e.editable_ld_list[arrays::kSingleLD]->flags |= 1ull << 24; }, toggle, 0, 8},
        {"toggle: off with the boot password active", [](State& s) { s.boot = kBootSet; }, nullptr, toggle, 0, 11},
        {"toggle: off", nullptr, nullptr, toggle, 0, 1},
        {"toggle: on", off, nullptr, toggle, 1, 1},
    };
    // The function comes from the row; the rest works as for the other tables.
    each(cases, [&](const Case& c) { return c.check(cda(), c.value); });
}

TEST_F(Checks, RecoveryQuestionAndAnswer) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        const char* question;
        uint32_t question_size;
        const char* answer;
        uint32_t answer_size, code;
    };
    const char* q = "Where was the first array built?";
    const char* a = "In the basement lab";
    // Question and answer have separate codes: 8 and 9 for a size of 0, 5 and 6 for a text that is
    // too short. The question has 32 characters, and a size of 15 cuts it below the minimum. A
    // null question with size 0 passes beside a good answer, but an empty one with size 1 is
    // judged as a text and gives 5. Both must be empty to withdraw a pending pair.
    const Case cases[] = {
        {"mode 0", mode_none, nullptr, q, 64, a, 64, 3},
        {"express", express, nullptr, q, 64, a, 64, 4},
        {"question size 0", nullptr, nullptr, q, 0, a, 64, 8},
        {"answer size 0", nullptr, nullptr, q, 64, a, 0, 9},
        {"both empty withdraw the pending pair", nullptr, [](EC& e) { e.flags |= kConfigNewRecoveryQuestion; }, "", 1,
         "", 1, 1},
        {"both empty, nothing pending", nullptr, nullptr, "", 1, "", 1, 7},
        {"question too short", nullptr, nullptr, "Why?", 5, a, 64, 5},
        {"question cut short by its size", nullptr, nullptr, q, 15, a, 64, 5},
        {"answer too short", nullptr, nullptr, q, 64, "Here", 5, 6},
        {"an empty question with an answer", nullptr, nullptr, "", 1, a, 64, 5},
        {"no question, a good answer", nullptr, nullptr, nullptr, 0, a, 64, 1},
        {"both good", nullptr, nullptr, q, 64, a, 64, 1},
    };
    each(cases, [&](const Case& c) {
        return OV_CanSetEditableEncryptionQuestionAndAnswerSafe(cda(), c.question, c.question_size, c.answer,
                                                                c.answer_size);
    });
}

TEST_F(Checks, BootPasswordAndItsState) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        const char* password;
        uint32_t size, code;
    };
    // Boot1234 has 8 characters, the least allowed, and size 9 with its terminating zero; Boot123
    // has 7 and gives 4. A locked controller, a suspended password and encryption that is off each
    // have their own code.
    const Case cases[] = {
        {"mode 0", mode_none, nullptr, "Boot1234", 9, 2},
        {"locked", locked, nullptr, "Boot1234", 9, 10},
        {"no feature", without_feature<16>, nullptr, "Boot1234", 9, 8},
        {"size 0", nullptr, nullptr, "Boot1234", 0, 9},
        {"too short", nullptr, nullptr, "Boot123", 8, 4},
        {"empty withdraws the pending one", nullptr, [](EC& e) { e.flags |= kConfigNewBootPassword; }, "", 1, 1},
        {"empty, nothing pending", nullptr, nullptr, "", 1, 4},
        {"encryption off", off, nullptr, "Boot1234", 9, 5},
        {"express", express, nullptr, "Boot1234", 9, 6},
        {"suspended", [](State& s) { s.boot = kBootSet | kBootSuspended; }, nullptr, "Boot1234", 9, 7},
        {"to remote with the UEFI key service", [](State& s) { s.page_flags |= kUEFIKMS; },
         [](EC& e) {
             // A change to remote mode that is still pending: the wanted mode and the mark that it
             // was changed belong together. With the UEFI key service on the feature page this
             // refuses a boot password with 11.
             e.encryption = 3;
             e.flags |= kConfigKeyManagerModeChanged;
         },
         "Boot1234", 9, 11},
        {"to remote without it", nullptr,
         [](EC& e) {
             // The same pending change without the service flag passes, so it is the service and
             // not remote mode that stands in the way.
             e.encryption = 3;
             e.flags |= kConfigKeyManagerModeChanged;
         },
         "Boot1234", 9, 1},
        {"good", nullptr, nullptr, "Boot1234", 9, 1},
    };
    each(cases, [&](const Case& c) { return OV_CanSetEditableEncryptionBootPasswordSafe(cda(), c.password, c.size); });

    // The state check takes a number in place of a text, so it needs a table type of its own.
    // each() takes both, as it uses just the name, state, copy and code.
    struct StateCase {
        const char* name;
        StateFn state;
        CopyFn copy;
        uint8_t value;
        uint32_t code;
    };
    // The value 0 removes the password, 1 suspends it and 2 is the state of a password that is
    // set. Asking for 2 while it is set is therefore no change and gives 8, and asking for 2
    // without a password gives 3. A suspended password cannot be removed, which gives 9.
    const StateCase states[] = {
        {"mode 0", mode_none, nullptr, 1, 5},
        {"encryption off", off, nullptr, 1, 6},
        {"express", express, nullptr, 1, 2},
        {"the same", [](State& s) { s.boot = kBootSet; }, nullptr, 2, 8},
        {"none while suspended", [](State& s) { s.boot = kBootSet | kBootSuspended; }, nullptr, 0, 9},
        {"suspend without the feature",
         [](State& s) {
             // The password has to be set, so that the missing feature 20 decides and not the
             // missing password.
             s.boot = kBootSet;
             without_feature<20>(s);
         },
         nullptr, 1, 10},
        {"a state without a password", nullptr, nullptr, 2, 3},
        {"suspend while locked", [](State& s) { s.boot = kBootSet | kBootLocked; }, nullptr, 1, 4},
        {"suspend", [](State& s) { s.boot = kBootSet; }, nullptr, 1, 1},
        {"none", [](State& s) { s.boot = kBootSet; }, nullptr, 0, 1},
    };
    each(states, [&](const StateCase& c) { return OV_CanSetEditableEncryptionBootPasswordState(cda(), c.value); });
}

// The two top bits of the cache value; the counts lie in the low 32 bits.
constexpr uint64_t kEnabled = 1ull << 63, kOption = 1ull << 62;
// The first count takes bits 0-15 and the second bits 16-31: counts(8, 5) is 0x50008. The second
// is widened before the shift, since a 16-bit operand would be promoted to int and 0x8000 or more
// would not fit.
constexpr uint64_t counts(uint16_t first, uint16_t second) { return first | uint64_t{second} << 16; }

TEST_F(Checks, KeyCache) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        uint64_t value;
        uint32_t code;
    };
    // Most rows start from remote mode, because local mode already gives 10. By default the first
    // count may be 1 to 8 and the second 1 to 4, so 9 gives 6 and 5 gives 7, while 8 and 4 pass.
    // The option needs its feature, a boot password, the enabled bit and a first count, with codes
    // 12 to 15 in that order. A disabled cache must come with both counts at zero.
    const Case cases[] = {
        {"no feature",
         [](State& s) {
             remote(s);
             without_feature<15>(s);
         },
         nullptr, kEnabled | counts(2, 0), 3},
        {"mode 0", mode_none, nullptr, kEnabled | counts(2, 0), 8},
        {"local", nullptr, nullptr, kEnabled | counts(2, 0), 10},
        {"remote and off", [](State& s) { s.status = kConfigured; }, nullptr, kEnabled | counts(2, 0), 9},
        {"locked",
         [](State& s) {
             remote(s);
             locked(s);
         },
         nullptr, kEnabled | counts(2, 0), 11},
        {"option without its feature",
         [](State& s) {
             remote(s);
             without_feature<17>(s);
         },
         nullptr, kEnabled | kOption | counts(2, 0), 12},
        {"option without a boot password", remote, nullptr, kEnabled | kOption | counts(2, 0), 13},
        {"option, not enabled", remote_password, nullptr, kOption | counts(2, 0), 14},
        {"option without a first count", remote_password, nullptr, kEnabled | kOption | counts(0, 2), 15},
        {"disabled with a first count", remote, nullptr, counts(2, 0), 6},
        {"disabled with a second count", remote, nullptr, counts(0, 3), 7},
        {"disabled", remote, nullptr, 0, 1},
        {"first range missing",
         [](State& s) {
             // 0x5 leaves out bit 1, which says that the first range is present; the range values
             // themselves are still in the page.
             remote(s);
             s.kek_flags = 0x5;
         },
         nullptr, kEnabled | counts(2, 0), 4},
        {"second range missing",
         [](State& s) {
             // 0x3 leaves out bit 2, the mark of the second range. The value asks for a second
             // count, so that this range is needed.
             remote(s);
             s.kek_flags = 0x3;
         },
         nullptr, kEnabled | counts(2, 2), 5},
        {"first above its range", remote, nullptr, kEnabled | counts(9, 0), 6},
        {"first below its range",
         [](State& s) {
             // Raises the minimum of the first count to 3, so the 2 asked for is now too small
             // though it is below the maximum.
             remote(s);
             s.first[0] = 3;
         },
         nullptr, kEnabled | counts(2, 0), 6},
        {"second without a first",
         [](State& s) {
             // With a minimum of 0 the first count of 0 is within its range. The 7 thus comes from
             // a second count that has no first beside it.
             remote(s);
             s.first[0] = 0;
         },
         nullptr, kEnabled | counts(0, 3), 7},
        {"enabled without counts",
         [](State& s) {
             // Again the minimum of the first count is 0. The second count's minimum stays 1, yet
             // its 0 is accepted: zero there means that none is wanted.
             remote(s);
             s.first[0] = 0;
         },
         nullptr, kEnabled, 1},
        {"second above its range", remote, nullptr, kEnabled | counts(8, 5), 7},
        {"both in range", remote, nullptr, kEnabled | counts(8, 4), 1},
        {"option in range", remote_password, nullptr, kEnabled | kOption | counts(1, 1), 1},
    };
    each(cases, [&](const Case& c) { return OV_CanSetEditableEncryptionKeyCache(cda(), c.value); });
}

TEST_F(Checks, VolatileKeysOfALogicalDrive) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        uint32_t ld, enable, backup, code;
    };
    // A constexpr local can be used in the lambdas below without a capture, and a lambda without
    // captures still converts to StateFn or CopyFn.
    constexpr uint16_t ld = arrays::kSingleLD;
    // Enable and backup are the wanted settings. Backup without keys gives 4, and backup in local
    // mode gives 8. Drive 64 is one past the last index of the 64 drives and kFreeLD has no entry
    // in the copy; both give 3. Asking for the setting the drive already has gives 14.
    const Case cases[] = {
        {"logical drive 64", remote_encrypted, nullptr, 64, 1, 0, 3},
        {"no editable drive", remote_encrypted, nullptr, arrays::kFreeLD, 1, 0, 3},
        {"no feature",
         [](State& s) {
             remote_encrypted(s);
             without_feature<14>(s);
         },
         nullptr, ld, 1, 0, 15},
        {"backup without keys", remote_encrypted, nullptr, ld, 0, 1, 4},
        {"mode 0", mode_none, nullptr, ld, 1, 0, 5},
        {"encryption off",
         [](State& s) {
             // The on bit is cleared last, because remote_encrypted() writes the whole status word
             // and would set it again.
             remote_encrypted(s);
             off(s);
         },
         nullptr, ld, 1, 0, 6},
        {"locked",
         [](State& s) {
             remote_encrypted(s);
             locked(s);
         },
         nullptr, ld, 1, 0, 16},
        {"express",
         [](State& s) {
             express(s);
             encrypted(s);
         },
         nullptr, ld, 1, 0, 7},
        {"local with backup", encrypted, nullptr, ld, 1, 1, 8},
        {"volatile key state not 1",
         [](State& s) {
             // A value other than 1 in the drive's additional flags means that its volatile key
             // state does not allow the change. In the row for keys already on, the flags are
             // exactly 1.
             remote_encrypted(s);
             s.ld_additional[ld] = 1u << 2;
         },
         nullptr, ld, 1, 0, 11},
        {"status 3",
         [](State& s) {
             // Status 3 refuses with 12, while status 20, the missing key, is let through in the
             // row after it.
             remote_encrypted(s);
             s.ld_status[ld] = 3;
         },
         nullptr, ld, 1, 0, 12},
        {"status 20 passes",
         [](State& s) {
             remote_encrypted(s);
             s.ld_status[ld] = 20;
         },
         nullptr, ld, 1, 0, 1},
        {"a pending change", remote_encrypted, [](EC& e) { e.editable_ld_list[ld]->flags |= 1ull << 32; }, ld, 1, 0,
         13},
        {"not encrypted", remote, nullptr, ld, 1, 0, 9},
        {"an LU cache array", remote_encrypted,
         [](EC& e) {
             // The mark belongs to the array, so the drive's array number is looked up first.
             const uint16_t a = e.editable_ld_list[ld]->editable_array_number;
             e.editable_array_list[a]->flags |= kEditableArrayLUCache;
         },
         ld, 1, 0, 10},
        {"the same", remote_encrypted, nullptr, ld, 0, 0, 14},
        {"the same, on",
         [](State& s) {
             remote_encrypted(s);
             s.ld_additional[ld] = 0x1;
         },
         nullptr, ld, 1, 0, 14},
        {"keys on", remote_encrypted, nullptr, ld, 1, 0, 1},
        {"keys and backup on", remote_encrypted, nullptr, ld, 1, 1, 1},
        {"a new drive skips the controller's state",
         [](State& s) {
             // The controller reports status 3, which gives 12 for an old drive. Marked as new in
             // the copy, the drive passes, as the reported status does not apply to it.
             remote_encrypted(s);
             s.ld_status[ld] = 3;
         },
         [](EC& e) { e.editable_ld_list[ld]->flags |= kEditableLDNewDrive; }, ld, 1, 0, 1},
    };
    each(cases,
         [&](const Case& c) { return OV_CanSetEditableLogicalDriveVolatileKey(cda(), c.ld, c.enable, c.backup); });
}

// The controller's transformation state: transformations without backup
// power, memory in KiB and the controller's own queue of transformations.
void transformations(EditableEncryptionTest& t, uint32_t support, uint32_t memory_kib, uint8_t queued) {
    // Has to run before start(), which makes the CDA and the copy from these buffers. lay_out()
    // does not write this one, so the values stay.
    t.expansion().resize(118).put_u32(0, support).put_u32(4, memory_kib).put_u32(48, 60).put_u8(53, queued);
}

TEST_F(Checks, EncryptionOfALogicalDrive) {
    struct Case {
        const char* name;
        StateFn state;
        CopyFn copy;
        uint32_t ld, plaintext, preserve, code;
        // Rows that leave out the last two members get an empty queue and support 0x20, so only
        // the rows about transformations name them.
        uint8_t queued = 0;
        uint32_t support = 0x20;
    };
    constexpr uint16_t ld = arrays::kSingleLD;
    // Marks the drive as wanted encrypted in the copy while the controller still has it in
    // plaintext.
    const CopyFn wanted_encrypted = [](EC& e) { e.editable_ld_list[arrays::kSingleLD]->flags |= kEditableLDEncrypted; };
    const CopyFn new_encrypted = [](EC& e) {
        e.editable_ld_list[arrays::kSingleLD]->flags |= kEditableLDNewDrive | kEditableLDEncrypted;
    };
    // Plaintext 0 asks for encryption and 1 for plaintext; 2 gives 11. Preserve chooses between
    // keeping the data, which needs feature 10, and dropping it, which needs feature 9. A drive
    // that the controller has encrypted cannot go back, with 8, but one that is only wanted
    // encrypted can, provided preserve is set. The controller's queue is full at 64: 63 queued
    // transformations leave room for one more, 64 give 14.
    const Case cases[] = {
        {"mode 0", mode_none, nullptr, ld, 0, 1, 4},
        {"locked", locked, nullptr, ld, 0, 1, 17},
        {"plaintext 2", nullptr, nullptr, ld, 2, 1, 11},
        {"unusable mode", nullptr, [](EC& e) { e.encryption = 255; }, ld, 0, 1, 3},
        {"no editable drive", nullptr, nullptr, arrays::kFreeLD, 0, 1, 13},
        {"logical drive 64", nullptr, nullptr, 64, 0, 1, 13},
        {"a split-mirror array", nullptr,
         [](EC& e) { e.editable_array_list[e.editable_ld_list[ld]->editable_array_number]->flags |= 0x8; }, ld, 0, 1,
         12},
        {"plaintext wanted already", nullptr, nullptr, ld, 1, 1, 6},
        {"encrypted wanted already", encrypted, nullptr, ld, 0, 1, 6},
        {"an encrypted drive cannot become plaintext", encrypted, nullptr, ld, 1, 1, 8},
        {"back to what it is, without preserve", nullptr, wanted_encrypted, ld, 1, 0, 9},
        {"back to what it is, with preserve", nullptr, wanted_encrypted, ld, 1, 1, 1},
        {"express", express, nullptr, ld, 0, 1, 5},
        {"configured but off", off, nullptr, ld, 0, 1, 10},
        {"a new plaintext drive while plaintext is not allowed", nullptr, new_encrypted, ld, 1, 0, 7},
        {"a new plaintext drive while plaintext is allowed", [](State& s) { s.status |= kPlaintext; }, new_encrypted,
         ld, 1, 0, 1},
        {"a drive in status 3", [](State& s) { s.ld_status[ld] = 3; }, nullptr, ld, 0, 1, 15},
        {"without data, not supported", without_feature<9>, nullptr, ld, 0, 0, 21},
        {"its LU cache drive in status 3", [](State& s) { s.ld_status[arrays::kFirstLD] = 3; },
         [](EC& e) { e.editable_ld_list[ld]->lu_cache_ld_number = arrays::kFirstLD; }, ld, 0, 1, 23},
        {"a new LU cache drive is not asked", [](State& s) { s.ld_status[arrays::kFirstLD] = 3; },
         [](EC& e) {
             // The LU cache drive has status 3 as in the row above, where it gives 23. Being new
             // in the copy, it is not asked for its status and the drive passes.
             e.editable_ld_list[ld]->lu_cache_ld_number = arrays::kFirstLD;
             e.editable_ld_list[arrays::kFirstLD]->flags |= kEditableLDNewDrive;
         },
         ld, 0, 0, 1},
        {"without data", nullptr, nullptr, ld, 0, 0, 1},
        {"keeping data, not supported", without_feature<10>, nullptr, ld, 0, 1, 21},
        {"64 transformations queued", nullptr, nullptr, ld, 0, 1, 14, 64},
        {"63 transformations queued", nullptr, nullptr, ld, 0, 1, 1, 63},
        {"its array not final", nullptr, [](EC& e) { e.editable_ld_list[ld]->flags &= ~kEditableLDLocked; }, ld, 0, 1,
         16},
        {"a volatile-key change pending", nullptr,
         [](EC& e) { e.editable_ld_list[ld]->flags |= kEditableLDVolatileKeysChanged; }, ld, 0, 1, 20},
        {"not transformable without charged backup power", nullptr, nullptr, ld, 0, 1, 16, 0, 0},
        {"keeping data", nullptr, nullptr, ld, 0, 1, 1},
    };
    // A loop of its own in place of each(), because the transformation state differs per row and
    // must be laid out before the copy is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transformations(*this, c.support, 0x100000, c.queued);
        State s;
        if (c.state) c.state(s);
        EC& copy = start(s);
        if (c.copy) c.copy(copy);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveEncryption(cda(), c.ld, c.plaintext, c.preserve), c.code);
    }
}

// Follows the setter from encryption with data kept and back again, looking at the marks on the
// drive and on the copy after each step.
TEST_F(Checks, EncryptingALogicalDriveMarksItAndTheCopy) {
    transformations(*this, 0x20, 0x100000, 0);
    State s;
    EC& copy = start(s);
    constexpr uint16_t ld = arrays::kSingleLD;
    // The drive is in plaintext on the controller, and the one-gibibyte memory, empty queue and
    // support 0x20 allow a transformation.
    ASSERT_EQ(OV_SetEditableLogicalDriveEncryption(cda(), ld, 0, 1), 1u);
    // Both marks are expected together: the drive is to be encrypted, and its data is to survive.
    EXPECT_EQ(copy.editable_ld_list[ld]->flags & (kEditableLDEncrypted | kEditableLDKeepDataWhenEncrypting),
              kEditableLDEncrypted | kEditableLDKeepDataWhenEncrypting);
    EXPECT_TRUE(copy.flags & kConfigLogicalDriveEncryptionChanged);
    // Asked back to plaintext with preserve: the drive is as the controller has it again.
    ASSERT_EQ(OV_SetEditableLogicalDriveEncryption(cda(), ld, 1, 0), 0u) << "9 without preserve";
    // With preserve the way back is open. The drive then matches the controller, so the mark on
    // the copy must go too, or the copy would still claim a change.
    ASSERT_EQ(OV_SetEditableLogicalDriveEncryption(cda(), ld, 1, 1), 1u);
    EXPECT_EQ(copy.editable_ld_list[ld]->flags & kEditableLDEncrypted, 0u);
    EXPECT_FALSE(copy.flags & kConfigLogicalDriveEncryptionChanged);
}

}  // namespace
