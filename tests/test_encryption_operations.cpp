// The immediate encryption operations: their checks over encryption states laid
// out by documented offsets, and what their acts send.
#include <string>
#include <vector>

#include <memory>

#include "config_fixture.h"
#include "encryption_operations.h"
#include "kv_test.h"
#include "operations.h"

namespace {

namespace fx = sim::fixture;
namespace lds = sim::config::lds;
using fx::cmd::kEncryption;
using sim::Bytes;

// Pages that the encryption command returns on reading. `lay_out` fills them before start-up, so
// the checks under test see a chosen state.
constexpr uint32_t kPageRoles = 2, kPageRecovery = 3, kPageBootPassword = 6, kPagePasswordStatus = 9,
                   kPageFeatures = 13;
constexpr size_t kExpansionMemorySize = 4;  // SENSE_EXPANSION_ABILITY
// Subcommands used on writing; the tests count them in the journal to prove what was sent and what
// was not.
constexpr uint8_t kVerify = 0x14, kUnlock = 0x1A, kVolumeAction = 0x10;
// dwEncryptionStatus bits.
constexpr uint32_t kEnabled = 1u << 0, kLocalKey = 1u << 2, kSelfTestsFailed = 1u << 3, kConfigured = 1u << 11,
                   kRecoverySet = 1u << 16, kDrivesLocked = 1u << 18;
// Encryption flags of a logical drive's status: bit 0 encrypted, 1 foreign data, 2-5 conversions.
constexpr uint8_t kEncrypted = 0x01, kForeignData = 0x02, kConverting = 0x04;
// bAdditionalEncryptionFlags: bit 0 volatile keys, bit 1 key backup, bits 2-4 the key state.
constexpr uint8_t kVolatileOn = 0x01, kBackupOn = 0x02;
// wStatus of the boot password page.
constexpr uint16_t kBootPasswordSet = 0x1, kLocked = 0x2;

using sim::config::express_question;

// One encryption state of the controller and its logical drives.
struct State {
    uint8_t encryption_page = 0x41;  // 7/1 byte 0: encryption, feature breakout
    uint32_t identify = kEnabled | kLocalKey | kConfigured;
    uint64_t features = ~0ull;
    // Capability bits of roles 0 and 1. Clearing bit 6 for role 0 makes the controller rekey check
    // answer 3.
    uint32_t caps[2] = {~0u, ~0u};
    uint16_t boot = 0;
    uint32_t attempts = 3;  // role 0's first password status word
    bool express = false;
    uint32_t expansion_memory = 1024;  // KiB of cache behind the controller
    // Logical drives 0, 1 (array A) and 3 (array B): encryption flags,
    // additional flags and unit status code.
    struct Volume {
        uint8_t flags = 0, additional = 0, status = 0;
    };
    // Indexed by logical drive number. Entry 2 is a gap: `lay_out` does not write it, and the
    // tests use drive 2 as one that is not configured.
    Volume ld[4];
};

namespace ops = sim::encryption::operations;

class EncryptionOps : public kvtest::CdaTest {
protected:
    // With `modelled`, the controller's encryption model answers the commands;
    // `arrange` sets it up before the area reads anything.
    void lay_out(const State& s, void (*arrange)(ops::Installed&) = nullptr) {
        restart();
        sim::config::lay_out_arrays(ctrl());
        sim::firmware::install(ctrl());  // no online activation running
        auto p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, s.encryption_page}}));
        fx().feature_pages(p);
        // Express mode is laid out in two places that must agree: the recovery bit here and the
        // express question on the recovery page below. The bit alone means an ordinary recovery
        // question.
        fx().identify().put_u32(fx::identify::kEncryptionStatus, s.identify | (s.express ? kRecoverySet : 0));
        sim::Buffer& features = page(kPageFeatures).resize(512).put_u8(0, 8);
        features.put_u64(4, s.features);
        // The page starts with the number of roles, followed by entries of 20 bytes whose
        // capability word is at offset 16. Role 0's word is therefore at 4 + 16 = 20 and role 1's
        // at 4 + 20 + 16 = 40.
        page(kPageRoles).resize(204).put_u32(0, 2).put_u32(4 + 16, s.caps[0]).put_u32(4 + 20 + 16, s.caps[1]);
        page(kPageBootPassword).resize(4).put_u16(0, s.boot);
        page(kPagePasswordStatus).resize(20).put_u32(4, s.attempts).put_u32(8, 0);
        fx().expansion_ability()
            .resize(fx::expansion_ability::kSize)
            .put_u32(fx::expansion_ability::kTotalStructureLength, fx::expansion_ability::kSize)
            .put_u32(kExpansionMemorySize, s.expansion_memory);
        page(kPageRecovery).resize(256).put_bytes(0, s.express ? express_question() : Bytes(256, 0));
        for (uint16_t ld : {0, 1, 3})
            fx().logical_drive_status(ld)
                .put_u8(lds::kUnitStatus, s.ld[ld].status)
                .put_u8(lds::kEncryptionFlags, s.ld[ld].flags)
                .put_u32(lds::kFixedStructureLength, lds::kSize)
                .put_u8(lds::kAdditionalEncryptionFlags, s.ld[ld].additional);
        // Without `arrange` no model exists, and `state()` and `operations()` would dereference
        // null. They may be used only after a layout that passed one.
        model_.reset();
        if (arrange) {
            // Installed after the pages are laid out and before init(), so start-up already reads
            // the arranged state. Key mode, recovery and boot lock then come from the model, while
            // the drive flags still come from `State`.
            model_ = std::make_unique<ops::Installed>(ops::install(ctrl()));
            arrange(*model_);
        }
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on
        // with an area that is not ready.
        ASSERT_EQ(init(), OV_CDA_READY);
    }
    sim::encryption::Model& state() { return model_->state; }
    ops::Model& operations() { return model_->operations; }
    std::unique_ptr<ops::Installed> model_;
    sim::Buffer& page(uint32_t n) { return ctrl().bmic_buffer(kEncryption, n, 0); }
    size_t writes(uint8_t sub) { return journal().count_bmic(kEncryption, sub, 0, false); }
};

// Every drive of the configuration encrypted with its keys at hand.
State encrypted() {
    State s;
    for (auto& v : s.ld) v.flags = kEncrypted;
    return s;
}

TEST_F(EncryptionOps, ClearNeedsTheMasterKeyExactlyWhenDataIsEncrypted) {
    struct Case {
        const char* name;
        State state;
        const char* key;
        uint32_t size;
        uint32_t expected;
    };
    State locked = encrypted();
    locked.boot = kBootPasswordSet | kLocked;
    State converting = encrypted();
    converting.ld[3].flags = kEncrypted | kConverting;
    State unconfigured;
    unconfigured.identify = kEnabled;
    State unsupported;
    unsupported.encryption_page = 0;
    State express = encrypted();
    express.express = true;
    // Code 4 is encrypted data without a key and 6 a key that is not wanted or not valid. A null
    // key and a key of size 0 differ: 4 against 8. The converting row has encrypted drives and no
    // key as well, yet gives 5, so the conversion is checked before the missing key. Size 14 is 13
    // characters and the terminator.
    const Case kCases[] = {
        {"no key, nothing encrypted", State{}, nullptr, 0, 1},
        {"encrypted drives and no key", encrypted(), nullptr, 0, 4},
        {"a key and nothing encrypted", State{}, "Master-Key-01", 14, 6},
        {"a valid key over encrypted drives", encrypted(), "Master-Key-01", 14, 1},
        {"a key the rules refuse", encrypted(), "short", 6, 6},
        {"express mode refuses any key", express, "Master-Key-01", 14, 6},
        {"a key of size 0", encrypted(), "Master-Key-01", 0, 8},
        {"locked", locked, "Master-Key-01", 14, 9},
        {"a drive converting", converting, nullptr, 0, 5},
        {"not configured", unconfigured, nullptr, 0, 3},
        {"no encryption support", unsupported, nullptr, 0, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.state);
        EXPECT_EQ(OV_CanClearEncryptionConfigurationSafe(cda(), c.key, c.size), c.expected);
    }
    // The plain form passes the text's length and one; null passes 0.
    lay_out(encrypted());
    EXPECT_EQ(OV_CanClearEncryptionConfiguration(cda(), "Master-Key-01"), 1u);
    EXPECT_EQ(OV_CanClearEncryptionConfiguration(cda(), nullptr), 4u);
    EXPECT_EQ(OV_CanClearEncryptionConfigurationSafe(nullptr, nullptr, 0), 0u);
}

// The size, not a terminator, ends the key: 11 characters land at offsets 4 to 14 and byte 15 must
// be zero, which shows that the X characters behind them were not copied.
TEST_F(EncryptionOps, ClearSendsTheKeyCutToTheCallersSize) {
    lay_out(encrypted());
    // Eleven characters of a longer, unterminated buffer.
    const char key[] = {'M', 'a', 's', 't', 'e', 'r', '-', 'K', 'e', 'y', '1', 'X', 'X', 'X'};
    ASSERT_EQ(OV_ClearEncryptionConfigurationSafe(cda(), key, 11), 1u);
    const auto sent = journal().bmic(kEncryption);
    Bytes payload;
    // Keeps the last write to subcommand 0x12, skipping reads and other subcommands sent on the
    // way. If there was none, the payload stays empty and the size check stops the test before it
    // is indexed.
    for (const sim::Command* c : sent)
        if (!c->bmic_read() && c->bmic_address() == 0x12) payload = c->write_data;
    ASSERT_EQ(payload.size(), 88u);
    EXPECT_EQ(sim::le32(payload, 0), 1u);
    EXPECT_EQ(std::string(payload.begin() + 4, payload.begin() + 15), "Master-Key1");
    EXPECT_EQ(payload[15], 0);
}

TEST_F(EncryptionOps, RekeyControllerWalksTheEncryptedDrives) {
    struct Case {
        const char* name;
        State state;
        const char* password;
        uint32_t size;
        uint32_t expected;
        // Tells on which side of the password check a refusal lies. Codes 3, 5, 7 and 16 come with
        // 0 verifications, so they are decided before the password is sent; 6, 8 and 12 come with
        // 1, so the drives are examined after it.
        size_t verifications;
    };
    State plain_remote;
    plain_remote.identify = kEnabled | kConfigured;
    State remote = encrypted();
    remote.identify = kEnabled | kConfigured;
    State failed = remote;
    failed.ld[1].status = 1;
    State volatile_keys = remote;
    volatile_keys.ld[3].additional = kVolatileOn;
    State local = encrypted();
    State no_caps = remote;
    // Takes just bit 6 from role 0, leaving its other capabilities in place.
    no_caps.caps[0] = ~0u & ~(1u << 6);
    State drives_locked = remote;
    drives_locked.identify |= kDrivesLocked;
    const Case kCases[] = {
        {"remote mode, encrypted drives", remote, "Passw0rd!", 10, 1, 1},
        {"no encrypted drive after every other check", plain_remote, "Passw0rd!", 10, 6, 1},
        {"local key mode", local, "Passw0rd!", 10, 5, 0},
        {"a failed encrypted drive", failed, "Passw0rd!", 10, 8, 1},
        {"volatile keys on", volatile_keys, "Passw0rd!", 10, 12, 1},
        {"role without rekey", no_caps, "Passw0rd!", 10, 3, 0},
        {"drives locked", drives_locked, "Passw0rd!", 10, 7, 0},
        {"password of size 0", remote, "Passw0rd!", 0, 16, 0},
        {"no password: nothing verified", remote, nullptr, 0, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.state);
        // A null password skips verification and the check can still answer 1, so 1 does not mean
        // that a password was accepted.
        EXPECT_EQ(OV_CanRekeyControllerSafe(cda(), 0, c.password, c.size), c.expected);
        EXPECT_EQ(writes(kVerify), c.verifications);
    }
}

TEST_F(EncryptionOps, ArrayRekeyVerifiesThePasswordOnce) {
    State s = encrypted();
    s.identify = kEnabled | kConfigured;
    lay_out(s);
    // Array A holds logical drives 1 and 0, both encrypted.
    EXPECT_EQ(OV_CanRekeyArrayEncryptionVolumeKeySafe(cda(), 0, 1, 0, "Passw0rd!", 10), 1u);
    EXPECT_EQ(writes(kVerify), 1u);
    // Separates the act from the check before it. The act runs its own check, so without clearing,
    // the count below would be 2 verifications instead of 1.
    sim::model().clear_journal();
    ASSERT_EQ(OV_RekeyArrayEncryptionVolumeKeySafe(cda(), 0, 1, 0, "Passw0rd!", 10), 1u);
    EXPECT_EQ(writes(kVerify), 1u);
    // One action for each of the two drives, though the password was verified once for the whole
    // array.
    EXPECT_EQ(writes(kVolumeAction), 2u);

    State volatile_only = State{};
    volatile_only.identify = kEnabled | kConfigured;
    // Drive 3 sits in array B, so array 1 answers 7 for its volatile keys while array 0, with
    // nothing encrypted, answers 6. The controller check reports the same volatile keys as 12:
    // code numbers belong to one function and cannot be carried over to another.
    volatile_only.ld[3] = {.flags = kEncrypted, .additional = kVolatileOn};
    lay_out(volatile_only);
    EXPECT_EQ(OV_CanRekeyArrayEncryptionVolumeKeySafe(cda(), 1, 1, 0, nullptr, 0), 7u);
    EXPECT_EQ(OV_CanRekeyArrayEncryptionVolumeKeySafe(cda(), 0, 1, 0, nullptr, 0), 6u);  // nothing encrypted
    EXPECT_EQ(OV_CanRekeyArrayEncryptionVolumeKeySafe(cda(), 2, 1, 0, nullptr, 0), 2u);  // no such array
}

TEST_F(EncryptionOps, ImportNeedsLocalModeAndForeignData) {
    struct Case {
        const char* name;
        State state;
        const char* key;
        uint32_t key_size;
        uint32_t role;
        uint32_t expected;
    };
    State foreign;
    foreign.ld[3].flags = kEncrypted | kForeignData;
    State none;
    State self_tests = foreign;
    self_tests.identify |= kSelfTestsFailed;
    State remote = foreign;
    remote.identify = kEnabled | kConfigured;
    // A key that breaks the rules gives 2, a key of size 0 gives 14. No password is passed in
    // these rows, and the first still answers 1: the check lets a missing password through, the
    // act further down does not.
    const Case kCases[] = {
        {"foreign data in local mode", foreign, "Foreign-Key-1", 14, 0, 1},
        {"no foreign data", none, "Foreign-Key-1", 14, 0, 6},
        {"a key the rules refuse", foreign, "short", 6, 0, 2},
        {"a key of size 0", foreign, "Foreign-Key-1", 0, 0, 14},
        {"remote mode", remote, "Foreign-Key-1", 14, 0, 5},
        {"self tests failed", self_tests, "Foreign-Key-1", 14, 0, 8},
        {"role 2", foreign, "Foreign-Key-1", 14, 2, 9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.state);
        EXPECT_EQ(OV_CanImportForeignEncryptionKeySafe(cda(), c.key, c.key_size, c.role, nullptr, 0), c.expected);
    }
    // Without a password the act refuses with 2 and sends nothing.
    lay_out(foreign);
    EXPECT_EQ(OV_ImportForeignEncryptionKeySafe(cda(), "Foreign-Key-1", 14, 0, nullptr, 0), 2u);
    EXPECT_EQ(OV_ImportForeignEncryptionKey(cda(), "Foreign-Key-1", 0, nullptr), 2u);
    // The two nullopt arguments leave subcommand and index open, so this covers writes of the
    // encryption command to whatever subcommand, not just the import.
    EXPECT_EQ(journal().count_bmic(kEncryption, std::nullopt, std::nullopt, false), 0u);
}

TEST_F(EncryptionOps, RecoveryQuestionNeedsABufferAbove256) {
    State s;
    s.identify |= kRecoverySet;
    lay_out(s);
    // Written after start-up, so the getter has to read the page when it is called for the text to
    // show up below.
    page(kPageRecovery).put_text(0, "What was the name of the first ship?", 256, 0);
    std::vector<char> small(256, 'x'), large(300, 'x');
    // A size of exactly 256 is not enough: the buffer is zero-filled and returned without text.
    // With 300 the text is copied and the rest zeroed, down to byte 299. The returned pointer
    // alone does not tell the two apart; a caller has to look at the text.
    EXPECT_EQ(OV_GetEncryptionRecoveryQuestion(cda(), small.data(), 256), small.data());
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(256, '\0'));
    EXPECT_EQ(OV_GetEncryptionRecoveryQuestion(cda(), large.data(), 300), large.data());
    EXPECT_STREQ(large.data(), "What was the name of the first ship?");
    EXPECT_EQ(large[299], '\0');
    EXPECT_EQ(OV_GetEncryptionRecoveryQuestion(cda(), nullptr, 300), nullptr);
}

TEST_F(EncryptionOps, ResetWithTheRecoveryAnswer) {
    struct Case {
        const char* name;
        State state;
        const char* answer;
        uint32_t answer_size;
        const char* password;
        uint32_t expected;
    };
    State recovery;
    recovery.identify |= kRecoverySet;
    State express = recovery;
    express.express = true;
    // The express state has the recovery bit set as well and still gives 5, so the question
    // decides between the modes. Size 22 is the 21 characters of the answer and a terminator. Null
    // texts skip their checks and give 1, whereas a given answer of size 0 is refused with 10.
    const Case kCases[] = {
        {"answer and password", recovery, "the answer is sixteen", 22, "Passw0rd!", 1},
        {"no recovery set", State{}, "the answer is sixteen", 22, "Passw0rd!", 4},
        {"express mode", express, "the answer is sixteen", 22, "Passw0rd!", 5},
        {"answer of size 0", recovery, "the answer is sixteen", 0, "Passw0rd!", 10},
        {"short answer", recovery, "too short", 10, "Passw0rd!", 6},
        {"weak password", recovery, "the answer is sixteen", 22, "password", 7},
        {"texts not given", recovery, nullptr, 0, nullptr, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.state);
        // A null password goes with size 0, and strlen must not see it; a given one is counted
        // with its terminator.
        const uint32_t password_size = c.password ? static_cast<uint32_t>(std::strlen(c.password) + 1) : 0;
        EXPECT_EQ(OV_CanResetEncryptionPasswordSafe(cda(), c.answer, c.answer_size, c.password, password_size),
                  c.expected);
    }
}

TEST_F(EncryptionOps, VolumeRekeyAndRestoreChecks) {
    State remote = encrypted();
    remote.identify = kEnabled | kConfigured;
    State volatile_keys = remote;
    volatile_keys.ld[3].additional = kVolatileOn;
    lay_out(remote);
    // Null password with size 0 means that none was given, which the check accepts. The same size
    // with a text is an error of its own, 21, as seen in the last call on this layout.
    EXPECT_EQ(OV_CanRekeyEncryptionVolumeKeySafe(cda(), 3, 0, 0, nullptr, 0), 1u);
    EXPECT_EQ(OV_CanRekeyEncryptionVolumeKeySafe(cda(), 2, 0, 0, nullptr, 0), 2u);   // not configured
    EXPECT_EQ(OV_CanRekeyEncryptionVolumeKeySafe(cda(), 64, 0, 0, nullptr, 0), 2u);  // no such drive
    EXPECT_EQ(OV_CanRekeyEncryptionVolumeKeySafe(cda(), 3, 0, 2, nullptr, 0), 14u);
    EXPECT_EQ(OV_CanRekeyEncryptionVolumeKeySafe(cda(), 3, 0, 0, "Passw0rd!", 0), 21u);
    lay_out(volatile_keys);
    EXPECT_EQ(OV_CanRekeyEncryptionVolumeKeySafe(cda(), 3, 0, 0, nullptr, 0), 7u);
    State no_cache = remote;
    // No cache memory behind the controller: the rekey that passed above is now refused with 20,
    // although drive, mode and role are unchanged.
    no_cache.expansion_memory = 0;
    lay_out(no_cache);
    EXPECT_EQ(OV_CanRekeyEncryptionVolumeKeySafe(cda(), 3, 0, 0, nullptr, 0), 20u);

    struct Case {
        const char* name;
        uint8_t additional, status;
        uint32_t expected;
    };
    const uint8_t kKeyState3 = 2 << 2;  // bits 2-4 = 2: info bits 12-15 = 3
    // Restoring needs volatile keys on, a backup, unit status 20 and a key state other than 3; one
    // row passes and the others break it. The last row lacks the backup too but gives 11 and not
    // 12, so volatile keys are checked before the backup.
    const Case kCases[] = {
        {"missing key with keys and backup on", kVolatileOn | kBackupOn, 20, 1},
        {"key state 3", kVolatileOn | kBackupOn | kKeyState3, 20, 14},
        {"key not missing", kVolatileOn | kBackupOn, 0, 13},
        {"no backup", kVolatileOn, 20, 12},
        {"volatile keys off", 0, 20, 11},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        State s = remote;
        s.ld[3] = {.flags = kEncrypted, .additional = c.additional, .status = c.status};
        lay_out(s);
        EXPECT_EQ(OV_CanRestoreLogicalDriveVolatileKeySafe(cda(), 3, 0, nullptr, 0), c.expected);
    }
    // The three calls share one local mode state. Role 2 gives 3 and a password of size 0 gives 5
    // instead of 9, so both arguments are judged before the key mode.
    lay_out(encrypted());  // local mode cannot restore
    EXPECT_EQ(OV_CanRestoreLogicalDriveVolatileKeySafe(cda(), 3, 0, nullptr, 0), 9u);
    EXPECT_EQ(OV_CanRestoreLogicalDriveVolatileKeySafe(cda(), 3, 2, nullptr, 0), 3u);
    EXPECT_EQ(OV_CanRestoreLogicalDriveVolatileKeySafe(cda(), 3, 0, "Passw0rd!", 0), 5u);
}

TEST_F(EncryptionOps, RescanNeedsRemoteModeWithoutTheFirmwareService) {
    State remote;
    remote.identify = kEnabled | kConfigured;
    State uefi = remote;
    // Bit 7 adds the key service of the firmware to the default page byte; with it the remote keys
    // are not rescanned and the check answers 8.
    uefi.encryption_page = 0x41 | 0x80;
    lay_out(remote);
    EXPECT_EQ(OV_CanRescanEncryptionRemoteKeys(cda()), 1u);
    EXPECT_EQ(OV_RescanEncryptionRemoteKeys(cda()), 1u);
    const auto rescans = journal().bmic(kEncryption);
    Bytes payload;
    for (const sim::Command* c : rescans)
        if (!c->bmic_read() && c->bmic_address() == 0x18) payload = c->write_data;
    // The command carries no data of its own, but its 512 bytes must be sent as zeros.
    EXPECT_EQ(payload, Bytes(512, 0));
    lay_out(uefi);
    EXPECT_EQ(OV_CanRescanEncryptionRemoteKeys(cda()), 8u);
    lay_out(State{});
    EXPECT_EQ(OV_CanRescanEncryptionRemoteKeys(cda()), 3u);
    EXPECT_EQ(OV_RescanEncryptionRemoteKeys(cda()), 0u);
}

TEST_F(EncryptionOps, RescanCodesInTheirOrder) {
    struct Case {
        const char* name;
        State state;
        uint32_t expected;
    };
    State remote;
    remote.identify = kEnabled | kConfigured;
    State unconfigured = remote;
    unconfigured.identify = kEnabled;
    State unconfigured_local = unconfigured;
    unconfigured_local.identify |= kLocalKey;
    State local;
    State off = remote;
    off.identify = kConfigured;
    State locked = remote;
    locked.boot = kBootPasswordSet | kLocked;
    State locked_off = locked;
    locked_off.identify = kConfigured;
    State self_tests = remote;
    self_tests.identify |= kSelfTestsFailed;
    State self_tests_locked = self_tests;
    self_tests_locked.boot = kBootPasswordSet | kLocked;
    State uefi = remote;
    uefi.encryption_page = 0x41 | 0x80;
    State uefi_self_tests = self_tests;
    uefi_self_tests.encryption_page = 0x41 | 0x80;
    // Rows with two conditions fix the order, since the code reported is that of the earlier
    // check: 2 before 3, then 4 before 5, 5 before 6 and 6 before 8. Moving a check changes which
    // code callers see for a state with several problems.
    const Case kCases[] = {
        {"remote mode", remote, 1},
        {"not configured", unconfigured, 2},
        {"not configured, before local keys", unconfigured_local, 2},
        {"local keys", local, 3},
        {"encryption off", off, 4},
        {"locked", locked, 5},
        {"encryption off, before locked", locked_off, 4},
        {"self tests failed", self_tests, 6},
        {"locked, before self tests failed", self_tests_locked, 5},
        {"the firmware key service", uefi, 8},
        {"self tests failed, before the firmware key service", uefi_self_tests, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.state);
        EXPECT_EQ(OV_CanRescanEncryptionRemoteKeys(cda()), c.expected);
    }
}

TEST_F(EncryptionOps, UnlockCodesInTheirOrder) {
    struct Case {
        const char* name;
        State state;
        uint32_t expected;
    };
    State locked;
    locked.boot = kBootPasswordSet | kLocked;
    State unsupported = locked;
    unsupported.encryption_page = 0;
    State no_feature = locked;
    // Bit 16 of the feature word stands for the controller password; the other features stay on.
    no_feature.features = ~0ull & ~(1ull << 16);
    State unsupported_no_feature = no_feature;
    unsupported_no_feature.encryption_page = 0;
    State unconfigured = locked;
    unconfigured.identify = kEnabled | kLocalKey;
    State unconfigured_no_feature = unconfigured;
    unconfigured_no_feature.features = no_feature.features;
    State off = locked;
    off.identify = kLocalKey | kConfigured;
    State off_unconfigured = off;
    off_unconfigured.identify = kLocalKey;
    State no_boot_password = locked;
    // Leaves the locked bit set without a boot password, so the row gives 8 for the missing
    // password and cannot be confused with 9, not locked.
    no_boot_password.boot = kLocked;
    State off_no_boot_password = no_boot_password;
    off_no_boot_password.identify = kLocalKey | kConfigured;
    State not_locked = locked;
    not_locked.boot = kBootPasswordSet;
    State not_locked_no_attempt = not_locked;
    not_locked_no_attempt.attempts = 0;
    State no_attempt = locked;
    no_attempt.attempts = 0;
    // The order does not follow the numbers: 2, 3, 7, 4, 8, 9, 10. For example, a controller that
    // is both off and not configured gives 7, and one that is not locked and has no attempts left
    // gives 9.
    const Case kCases[] = {
        {"locked with its boot password", locked, 1},
        {"no encryption support", unsupported, 2},
        {"no encryption support, before the feature", unsupported_no_feature, 2},
        {"no controller password feature", no_feature, 3},
        {"no feature, before configured", unconfigured_no_feature, 3},
        {"encryption off", off, 4},
        {"not configured, before encryption off", off_unconfigured, 7},
        {"not configured", unconfigured, 7},
        {"no boot password", no_boot_password, 8},
        {"encryption off, before the boot password", off_no_boot_password, 4},
        {"not locked", not_locked, 9},
        {"not locked, before the attempts", not_locked_no_attempt, 9},
        {"no attempt left", no_attempt, 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.state);
        EXPECT_EQ(OV_CanUnlockController(cda(), "Boot-Passw0rd", 13), c.expected);
    }
}

TEST_F(EncryptionOps, UnlockChecksThePasswordTextAfterTheAttemptsLeft) {
    struct Case {
        const char* name;
        uint32_t attempts;
        std::string password;
        uint32_t length;
        uint32_t expected;
    };
    const std::string p32(32, 'a'), p33(33, 'a'), p40(40, 'a');
    // The length matters only in being zero or not. The text itself is measured up to its
    // terminator and may have 32 characters: 33 are refused even with a length of 1, while 32 pass
    // with a length of 4000. With no attempts left the result is 10, before the text is looked at.
    const Case kCases[] = {
        {"a password of 32", 3, p32, 32, 1},
        {"a password of 33", 3, p33, 33, 11},
        {"a password of 40 with a length of 20", 3, p40, 20, 11},
        {"a password of 33 with a length of 1", 3, p33, 1, 11},
        {"a password of 32 with a length beyond it", 3, p32, 4000, 1},
        {"a password of 8 with a length of 4", 3, "Passw0rd", 4, 1},
        {"empty text", 3, "", 1, 11},
        {"length 0", 3, "Boot-Passw0rd", 0, 11},
        {"no attempt left, before the text", 0, p33, 33, 10},
    };
    State s;
    s.boot = kBootPasswordSet | kLocked;
    s.identify |= kEnabled;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        s.attempts = c.attempts;
        lay_out(s);
        EXPECT_EQ(OV_CanUnlockController(cda(), c.password.c_str(), c.length), c.expected);
    }
    s.boot = kBootPasswordSet;  // not locked
    lay_out(s);
    EXPECT_EQ(OV_CanUnlockController(cda(), "Boot-Passw0rd", 13), 9u);
    // With neither bit set both 8 and 9 would apply; 8 shows that the boot password is checked
    // before the lock.
    s.boot = 0;
    lay_out(s);
    EXPECT_EQ(OV_CanUnlockController(cda(), "Boot-Passw0rd", 13), 8u);
    EXPECT_EQ(OV_CanUnlockController(nullptr, "Boot-Passw0rd", 13), 0u);
    // The text is looked at up to its 33rd character only: a buffer of 40
    // characters without a terminator is not read to its end.
    s.boot = kBootPasswordSet | kLocked;
    s.attempts = 3;
    lay_out(s);
    const std::unique_ptr<char[]> unterminated(new char[40]);
    std::memset(unterminated.get(), 'a', 40);
    EXPECT_EQ(OV_CanUnlockController(cda(), unterminated.get(), 40), 11u);
    EXPECT_EQ(OV_DoUnlockController(cda(), unterminated.get(), 40), 0u);
    EXPECT_EQ(writes(kUnlock), 0u);
}

TEST_F(EncryptionOps, UnlockSendsTheWholeTextNeverPastItsTerminator) {
    struct Case {
        const char* name;
        std::string buffer;
        uint32_t length;
        std::string sent;
    };
    const Case kCases[] = {
        {"the whole text", "Boot-Passw0rd", 13, "Boot-Passw0rd"},
        {"a length beyond the text", "Boot-Passw0rd", 200, "Boot-Passw0rd"},
        {"a length shorter than the text sends the whole text", "Boot-Passw0rd", 4, "Boot-Passw0rd"},
    };
    State s;
    s.boot = kBootPasswordSet | kLocked;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(s);
        ASSERT_EQ(OV_DoUnlockController(cda(), c.buffer.c_str(), c.length), 1u);
        Bytes payload;
        for (const sim::Command* cmd : journal().bmic(kEncryption))
            if (!cmd->bmic_read() && cmd->bmic_address() == kUnlock) payload = cmd->write_data;
        // 1 byte and a text field of 3968 make 3969. With the 13 characters of "Boot-Passw0rd" the
        // remaining 3955 bytes must be zero, so nothing from behind the caller's text is sent. A
        // length of 4 still sends all 13.
        ASSERT_EQ(payload.size(), 3969u);
        EXPECT_EQ(payload[0], 1);
        EXPECT_EQ(std::string(payload.begin() + 1, payload.begin() + 1 + c.sent.size()), c.sent);
        EXPECT_EQ(Bytes(payload.begin() + 1 + c.sent.size(), payload.end()), Bytes(3968 - c.sent.size(), 0));
    }
    // A refused unlock sends nothing.
    s.attempts = 0;
    lay_out(s);
    EXPECT_EQ(OV_DoUnlockController(cda(), "Boot-Passw0rd", 13), 0u);
    EXPECT_EQ(writes(kUnlock), 0u);
}

TEST_F(EncryptionOps, VerifyRefusesWithoutACommand) {
    struct Case {
        const char* name;
        uint32_t role;
        const char* password;
        uint32_t size;
    };
    // These are refused before anything is sent, so they cannot cost the role one of its attempts.
    // The last row has 17 characters, one more than the password field holds.
    const Case kCases[] = {
        {"role 2", 2, "Passw0rd!", 10},
        {"null password", 0, nullptr, 10},
        {"size 0", 0, "Passw0rd!", 0},
        {"17 characters", 0, "Passw0rd!Passw0rd", 18},
    };
    lay_out(State{});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_VerifyEncryptionPasswordSafe(cda(), c.role, c.password, c.size), 0u);
    }
    EXPECT_EQ(writes(kVerify), 0u);
    // Sixteen characters of a longer buffer are enough when the size says so.
    EXPECT_EQ(OV_VerifyEncryptionPasswordSafe(cda(), 0, "Passw0rd!Passw0rdXYZ", 16), 1u);
    ASSERT_EQ(writes(kVerify), 1u);
    // Refers to the data held in the journal, not to a copy, so it is read here before the next
    // command is sent. The role follows the 16 password bytes at offset 16.
    const Bytes& sent = journal().bmic(kEncryption).back()->write_data;
    EXPECT_EQ(std::string(sent.begin(), sent.begin() + 16), "Passw0rd!Passw0r");
    EXPECT_EQ(sim::le32(sent, 16), 0u);
    // A wrong password answers CHECK CONDITION.
    ctrl().set_bmic_error(kEncryption, kVerify, 0, sim::Reply::check_condition(5, 0x26, 0));
    EXPECT_EQ(OV_VerifyEncryptionPasswordSafe(cda(), 0, "Passw0rd!", 10), 0u);
}

TEST_F(EncryptionOps, CryptoEraseChecks) {
    struct Case {
        const char* name;
        uint8_t flags, status;
        uint32_t ld, role;
        uint32_t expected;
    };
    // Code 8 covers a drive in conversion as well as one that is not encrypted; foreign data has
    // its own code, 7, though the encrypted bit is set there too.
    const Case kCases[] = {
        {"an encrypted ordinary drive", kEncrypted, 0, 3, 0, 1},
        {"foreign data", kEncrypted | kForeignData, 0, 3, 0, 7},
        {"converting", kEncrypted | kConverting, 0, 3, 0, 8},
        {"plaintext", 0, 0, 3, 0, 8},
        {"failed", kEncrypted, 1, 3, 0, 10},
        {"role 2", kEncrypted, 0, 3, 2, 3},
        {"not configured", kEncrypted, 0, 2, 0, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        State s;
        s.ld[3] = {.flags = c.flags, .status = c.status};
        lay_out(s);
        EXPECT_EQ(OV_CanCryptoEraseLogicalDriveSafe(cda(), c.ld, c.role, nullptr, 0), c.expected);
    }
    // The array's status is a bit set: an offline erase beside another
    // condition still refuses (array A: logical drives 1 and 0).
    State s;
    s.ld[1].flags = kEncrypted;
    s.ld[0].status = 15;  // erasing, offline
    lay_out(s);
    const uint32_t array_status = OV_GetArrayStatusInfo(cda(), OV_GetLogicalDriveArray(cda(), 1));
    EXPECT_TRUE(array_status & 0x20);
    // Guards the setup: with 0x20 as the sole bit the array would show a plain offline erase, and
    // the refusal below would say nothing about a second condition.
    EXPECT_NE(array_status, 0x20u);
    EXPECT_EQ(OV_CanCryptoEraseLogicalDriveSafe(cda(), 1, 0, nullptr, 0), 11u);
}

// A configured controller in local key mode whose officer password is known.
void local_mode(ops::Installed& m) {
    m.state.passwords[0] = "Passw0rd!";
    m.state.key_management = 0x3;  // on, local keys
    m.state.local_key = "Master-Key-01";
}
// Starts from the local setup to keep the officer password, then clears bit 1 of key management
// (0x3 to 0x1) and swaps the local key for a remote one.
void remote_mode(ops::Installed& m) {
    local_mode(m);
    m.state.key_management = 0x1;
    m.state.local_key.clear();
    m.state.remote_key = "remote-key";
}

TEST_F(EncryptionOps, WrongPasswordsSpendTheControllersAttempts) {
    lay_out(encrypted(), remote_mode);
    EXPECT_EQ(OV_VerifyEncryptionPassword(cda(), 0, "Wr0ng-pass!"), 0u);
    EXPECT_EQ(static_cast<uint32_t>(OV_GetEncryptionPasswordStatus(cda(), 0)), 2u);
    // The array act checks every encrypted drive but verifies once.
    ASSERT_EQ(OV_RekeyArrayEncryptionVolumeKey(cda(), 0, 1, 0, "Passw0rd!"), 1u);
    EXPECT_EQ(operations().verifications, 2u);
    // The pairs are kind and target: 2 is a single logical drive, here 1 and then 0. The
    // controller rekey below sends {1, 0} instead.
    EXPECT_EQ(state().volume_actions, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}, {2, 0}}));
    // A wrong password in the act's check sends nothing more.
    sim::model().clear_journal();
    EXPECT_EQ(OV_RekeyArrayEncryptionVolumeKey(cda(), 0, 1, 0, "Wr0ng-pass!"), 0u);
    // The counter in the model runs on when the journal is cleared: one wrong attempt, one for the
    // array act and this one make 3.
    EXPECT_EQ(operations().verifications, 3u);
    EXPECT_EQ(writes(kVolumeAction), 0u);
    // With no attempts left even the right password is refused.
    operations().attempts[0] = 0;
    EXPECT_EQ(OV_VerifyEncryptionPassword(cda(), 0, "Passw0rd!"), 0u);
}

TEST_F(EncryptionOps, ControllerRekeySendsTheControllerAction) {
    lay_out(encrypted(), remote_mode);
    ASSERT_EQ(OV_RekeyController(cda(), 0, "Passw0rd!"), 1u);
    // One action for the whole controller, although three logical drives are encrypted. The drives
    // are walked in the check, not in the sending.
    EXPECT_EQ(state().volume_actions, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    EXPECT_EQ(operations().verifications, 1u);
    EXPECT_EQ(OV_RekeyController(cda(), 0, nullptr), 0u);  // the act needs the password
}

TEST_F(EncryptionOps, ResetTakesTheNewPasswordOnTheRightAnswer) {
    State s;
    lay_out(s, [](ops::Installed& m) {
        local_mode(m);
        m.state.question = "What was the name of the first ship?";
        m.state.answer = "the answer is sixteen";
    });
    // Has the same 21 characters in length as the right answer and passes the text rules, so the
    // controller's comparison is what refuses it. The old password must still be in place
    // afterwards.
    EXPECT_EQ(OV_ResetEncryptionPassword(cda(), "the wrong answer here", "N3w-Passw0rd"), 0u);
    EXPECT_TRUE(kvtest::logged("Password recovery failed.\n"));
    EXPECT_EQ(state().passwords[0], "Passw0rd!");
    EXPECT_EQ(OV_ResetEncryptionPassword(cda(), "the answer is sixteen", "N3w-Passw0rd"), 1u);
    EXPECT_EQ(state().passwords[0], "N3w-Passw0rd");
    // Neither the new password nor the answer may reach the log, even when the reset succeeds.
    EXPECT_FALSE(kvtest::logged("N3w-Passw0rd"));
    EXPECT_FALSE(kvtest::logged("the answer is sixteen"));
}

TEST_F(EncryptionOps, ImportTakesTheForeignKeyWithTheRolePassword) {
    State foreign;
    foreign.ld[3].flags = kEncrypted | kForeignData;
    lay_out(foreign, local_mode);
    EXPECT_EQ(OV_ImportForeignEncryptionKey(cda(), "Foreign-Key-1", 0, "Wr0ng-pass!"), 0u);
    EXPECT_TRUE(operations().imported.empty());
    EXPECT_EQ(OV_ImportForeignEncryptionKey(cda(), "Foreign-Key-1", 0, "Passw0rd!"), 1u);
    EXPECT_EQ(operations().imported, std::vector<std::string>{"Foreign-Key-1"});
    // The refused import counts as a verification too: the password is sent first, and the key
    // follows only when it was accepted.
    EXPECT_EQ(operations().verifications, 2u);
}

TEST_F(EncryptionOps, UnlockOnTheRightBootPassword) {
    // The laid-out state has no boot password and would give 8; the model supplies both the
    // password and the lock.
    lay_out(State{}, [](ops::Installed& m) {
        local_mode(m);
        m.state.boot_password = "Boot-Passw0rd";
        m.state.boot_state = 2;
        m.operations.locked = true;
    });
    EXPECT_EQ(OV_CanUnlockController(cda(), "Boot-Passw0rd", 13), 1u);
    EXPECT_EQ(OV_DoUnlockController(cda(), "Wrong-Passw0rd", 14), 0u);
    EXPECT_TRUE(operations().locked);
    EXPECT_EQ(OV_DoUnlockController(cda(), "Boot-Passw0rd", 13), 1u);
    EXPECT_FALSE(operations().locked);
    EXPECT_EQ(OV_CanUnlockController(cda(), "Boot-Passw0rd", 13), 9u);  // read afresh: no longer locked
}

TEST_F(EncryptionOps, RescanAndRestoreReachTheController) {
    State s = encrypted();
    // Status 20 is the missing key that the restore requires. The volatile key and backup bits are
    // left at 0 here, because the model provides them below.
    s.ld[3] = {.flags = kEncrypted, .status = 20};
    lay_out(s, [](ops::Installed& m) {
        remote_mode(m);
        m.state.volatile_keys[3] = 0x3;  // keys and their backup on
    });
    EXPECT_EQ(OV_RescanEncryptionRemoteKeys(cda()), 1u);
    EXPECT_EQ(operations().rescans, 1u);
    EXPECT_EQ(OV_RestoreLogicalDriveVolatileKey(cda(), 3, 0, "Passw0rd!"), 1u);
    const auto sent = journal().bmic(kEncryption);
    Bytes restore;
    for (const sim::Command* c : sent)
        if (!c->bmic_read() && c->bmic_address() == 0x22) restore = c->write_data;
    ASSERT_EQ(restore.size(), 32u);
    EXPECT_EQ(sim::le16(restore, 20), 1u);  // family: the backup
    EXPECT_EQ(sim::le16(restore, 22), 1u);  // code: restore
    EXPECT_EQ(sim::le32(restore, 24), 3u);
}

TEST_F(EncryptionOps, CryptoEraseHidesErasesAndAlwaysUnhides) {
    constexpr uint8_t kSetConfiguration = fx::cmd::kSetConfiguration;
    struct Case {
        const char* name;
        bool hide_fails, erase_fails;
        uint32_t result;
        std::vector<uint8_t> sequence;  // 0x51 the configuration writes, 0x10 the erase
        const char* logged;
    };
    const Case kCases[] = {
        {"all three steps", false, false, 1, {kSetConfiguration, kVolumeAction, kSetConfiguration}, nullptr},
        {"a failed erase still unhides", false, true, 0, {kSetConfiguration, kVolumeAction, kSetConfiguration},
         "Assertion 'success' failed: Failed to crypto-erase ld 3\n"},
        {"a failed hide stops", true, false, 0, {kSetConfiguration},
         "Assertion 'success' failed: Failed to hide ld 3 before crypto erase\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        State s;
        s.ld[3].flags = kEncrypted;
        lay_out(s, local_mode);
        // The error applies to configuration writes for drive 3, which serve for hiding and
        // unhiding alike. The hide fails first, so the sequence ends after one write.
        if (c.hide_fails) ctrl().set_bmic_error(kSetConfiguration, 0, 3, sim::Reply::illegal_request());
        if (c.erase_fails) ctrl().set_bmic_error(kEncryption, kVolumeAction, 0, sim::Reply::illegal_request());
        EXPECT_EQ(OV_CryptoEraseLogicalDrive(cda(), 3, 0, "Passw0rd!"), c.result);
        std::vector<uint8_t> sequence;
        for (const sim::Command& cmd : journal().commands) {
            // Reads are skipped, and of the writes just the configuration of drive 3 and the
            // volume action are recorded. The password verification is an encryption write as well
            // and would otherwise appear in the sequence.
            if (!cmd.is_bmic() || cmd.bmic_read()) continue;
            if (cmd.bmic_command() == kSetConfiguration && cmd.bmic_index() == 3) sequence.push_back(kSetConfiguration);
            if (cmd.bmic_command() == kEncryption && cmd.bmic_address() == kVolumeAction) {
                sequence.push_back(kVolumeAction);
                EXPECT_EQ(sim::le32(cmd.write_data, 20), 8u);  // encrypt with a new key
                EXPECT_EQ(sim::le32(cmd.write_data, 24), 3u);
            }
        }
        EXPECT_EQ(sequence, c.sequence);
        if (c.logged) EXPECT_TRUE(kvtest::logged(c.logged)) << kvtest::all_log();
        // Holds even where the hide fails, so the password is verified before the drive is
        // touched, and it is not verified again for the erase.
        EXPECT_EQ(operations().verifications, 1u);
    }
}

}  // namespace
