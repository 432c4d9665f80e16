// Encryption write commands against the simulated controller's encryption
// model: authentication, the effect of each command on the status word, the
// key cache settings, the key-exchange wait and the volatile-key sequence.
#include <string>
#include <utility>
#include <vector>

#include "config_fixture.h"
#include "encryption.h"
#include "kv_test.h"

namespace {

namespace fx = sim::fixture;
namespace model = sim::encryption;
using sim::Bytes;

// The tests store this as password 0 of the model and authenticate with it; "Wrong1!Password"
// serves as the refused counterpart.
constexpr const char* kOfficer = "Officer1!Pass";
constexpr const char* kUser = "User2@Pass";

// Runs the write commands against a model installed on the simulated controller. A test first sets
// the model's fields and feature pages, then calls init(), sends commands, and judges them by the
// return value, the model's fields, the status word, the recorded payloads and the log.
class EncryptionModel : public kvtest::CdaTest {
protected:
    void SetUp() override {
        kvtest::CdaTest::SetUp();
        pages(0x01);
        m_ = &model::install(ctrl());
    }
    // Feature page 7/1 byte 0: bit 0 encryption, bit 7 the UEFI key management service.
    void pages(uint8_t encryption_byte) {
        // Starts from the default pages each time and replaces only page 7/1, so a second call
        // with another byte does not add to the first.
        auto p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, encryption_byte}}));
        fx().feature_pages(p);
    }
    model::Model& m() { return *m_; }
    // A configured controller: a crypto officer password, local keys, encryption on.
    void configured() {
        // The fields are written straight into the model without sending a command, so the journal
        // and the recorded writes stay untouched.
        m().passwords[0] = kOfficer;
        m().key_management = 3;
        m().local_key = "LocalMasterKey1";
    }
    // The next case of a table: a fresh controller with the model configured.
    void fresh() {
        // After a restart m_ still points at the model of the former controller. The model has to
        // be installed again before configured(), which writes through m_.
        restart();
        m_ = &model::install(ctrl());
        pages(0x01);
        configured();
    }
    // The pages behind the status word are cached, so the area is re-initialized first; otherwise
    // the word could still show the state before the last command.
    uint64_t status() {
        OV_ReInitializeCDA(cda());
        return OV_GetControllerEncryptionStatus(cda());
    }
    // Gives the payload of the latest write of this subcommand, or an empty one if there was none.
    // Tests that read at fixed offsets therefore first make sure that the command was sent.
    Bytes sent(uint8_t sub) {
        const auto& w = ctrl().writes[{fx::cmd::kEncryption, sub, 0}];
        return w.empty() ? Bytes{} : w.back();
    }
    size_t sends(uint8_t sub) { return journal().count_bmic(fx::cmd::kEncryption, sub, 0, false); }
    // Reads of the key-exchange state after the key was sent.
    size_t ikek_reads() {
        size_t reads = 0;
        bool sent_key = false;
        for (const auto& c : journal().commands) {
            if (!c.is_bmic() || c.bmic_command() != fx::cmd::kEncryption) continue;
            // The flag stays set once the key goes out. Reads of the same page made before that,
            // such as a check for an existing key, are not part of the wait and are not counted.
            if (!c.bmic_read() && c.bmic_address() == model::kSetIkek) sent_key = true;
            if (sent_key && c.bmic_read() && c.bmic_address() == model::kPageIkek) ++reads;
        }
        return reads;
    }

    // Not owned here; it has to be set again whenever the controller is replaced.
    model::Model* m_ = nullptr;
};

// Each command, accepted, shows in the status word; the same command with a
// wrong password is refused and changes nothing.
TEST_F(EncryptionModel, EachCommandShowsInTheStatusWord) {
    struct Case {
        const char* what;
        uint32_t (*send)(PCDA, const char* password);
        uint64_t bits;  // of OV_GetControllerEncryptionStatus
        const char* failure;
    };
    // Each row names status bits that configured() leaves clear. The firmware row passes 0 to the
    // unlock command, so it is locking that raises 0x100.
    const Case cases[] = {
        {"user password", [](PCDA c, const char* p) { return _OV_SetEncryptionPassword(c, 0, p, 17, 1, kUser); }, 0x80,
         "  Set random password failed.\n"},
        {"recovery question and answer",
         [](PCDA c, const char* p) {
             // The lengths include the terminating zero: the question has 17 characters and is
             // passed as 18, the answer has 18 and is passed as 19.
             return _OV_SetEncryptionRecoveryQuestionAndAnswer(c, 0, p, 17, "What is my quest?", 18,
                                                               "To seek the answer", 19);
         },
         0x4, "  Set recovery params failed.\n"},
        {"firmware locked", [](PCDA c, const char* p) { return _OV_SetEncryptionUnlockFirmware(c, 0, 0, p, 17); },
         0x100, "  Unlock fw failed.\n"},
        {"plaintext volumes allowed",
         [](PCDA c, const char* p) { return _OV_SetEncryptionKeyManagementMode(c, 0, 7, p, 17); }, 0x800,
         "  Set key mgmt mode failed.\n"},
        {"boot password",
         [](PCDA c, const char* p) { return _OV_SetEncryptionBootPassword(c, 0, p, 17, "Boot1234", 9); }, 0x1000,
         "  Set boot password failed.\n"},
        {"key cache", [](PCDA c, const char* p) { return _OV_SetEncryptionKeyCache(c, 0, p, 17, 1, 0, 2, 3); }, 0x40,
         "  Set key cache failed on set.\n"},
        {"remote key name",
         [](PCDA c, const char* p) { return _OV_SetIkekEncryptionKey(c, 0, p, 17, "RemoteExchangeKey"); }, 0x4000,
         "  Set remote master key failed.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new controller for each row keeps the bits raised by one command from being there
        // before the next.
        fresh();
        init();
        const uint64_t before = status();
        // If the bits were already set, the check after the accepted command would prove nothing.
        ASSERT_EQ(before & c.bits, 0u);
        EXPECT_EQ(c.send(cda(), "Wrong1!Password"), 0u);
        EXPECT_TRUE(kvtest::logged(c.failure));
        // Exactly one refusal means that the command did reach the controller and was not tried
        // again.
        EXPECT_EQ(m().refused, 1u);
        EXPECT_EQ(status(), before);
        EXPECT_EQ(c.send(cda(), kOfficer), 1u);
        // Only the row's own bits are compared, so the command may change others as well.
        EXPECT_EQ(status() & c.bits, c.bits);
    }
}

// Setting up from nothing: the crypto officer password goes unauthenticated,
// everything after it authenticates with it; clearing takes it all away.
TEST_F(EncryptionModel, SetUpAuthenticatesWithTheNewPasswordAndClearingEndsIt) {
    init();
    EXPECT_EQ(_OV_SetEncryptionKey(cda(), 0, kOfficer, 17, "LocalMasterKey1"), 0u);  // nothing to authenticate against
    // With a null last argument, the password given in the authenticating position becomes the
    // crypto officer's own, as the check of passwords[0] below confirms.
    ASSERT_EQ(_OV_SetEncryptionPassword(cda(), 0, kOfficer, 17, 0, nullptr), 1u);
    ASSERT_EQ(_OV_SetEncryptionKey(cda(), 0, kOfficer, 17, "LocalMasterKey1"), 1u);
    ASSERT_EQ(_OV_SetEncryptionKeyManagementMode(cda(), 0, 3, kOfficer, 17), 1u);
    // 0x20B is made of the four bits 0x200, 8, 2 and 1, and all of them must be set at once.
    EXPECT_EQ(status() & 0x20B, 0x20Bu);  // enabled, local, configured, local key name
    EXPECT_EQ(m().passwords[0], kOfficer);
    // A user cannot replace the crypto officer password.
    ASSERT_EQ(_OV_SetEncryptionPassword(cda(), 0, kOfficer, 17, 1, kUser), 1u);
    // The user authenticates with its correct password, so the refusal comes from its role and not
    // from a mismatch.
    EXPECT_EQ(_OV_SetEncryptionPassword(cda(), 1, kUser, 17, 0, "Taken3#Over"), 0u);
    EXPECT_EQ(m().passwords[0], kOfficer);

    // No password is supplied, so clearing works without authentication.
    ASSERT_EQ(_OV_ClearEncryptionConfiguration(cda(), nullptr, 0), 1u);
    // The status is read directly rather than through status(), which would re-initialize the area
    // itself and hide whether the clear command did so.
    EXPECT_EQ(OV_GetControllerEncryptionStatus(cda()) & 0xFFFFF, 0u);  // the area was re-initialized
    // The same password that worked before is refused again, because clearing removed it from the
    // controller.
    EXPECT_EQ(_OV_SetEncryptionKey(cda(), 0, kOfficer, 17, "LocalMasterKey1"), 0u);
}

TEST_F(EncryptionModel, KeyCacheKeepsTheControllerBitsOnlyWhenEnabling) {
    struct Case {
        uint32_t enable, option, expected;
    };
    // The current settings: enabled with the option, and bits of the controller's own.
    constexpr uint32_t kCurrent = 0xA0 | 0x3;
    // Current settings are 0xA3. Enabling keeps 0xA0, sets bit 0 and takes bit 1 from the option,
    // giving 0xA3 or 0xA1. Disabling drops the 0xA0 and bit 0 and leaves only the option, giving 2
    // or 0.
    const Case cases[] = {
        {1, 1, kCurrent},
        {1, 0, 0xA0 | 0x1},
        {0, 1, 0x2},
        {0, 0, 0x0},
    };
    configured();
    init();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enable " << c.enable << ", option " << c.option);
        // Set again for each row, so that each starts from 0xA3 whatever the row before it wrote.
        m().key_cache = kCurrent;
        ASSERT_EQ(_OV_SetEncryptionKeyCache(cda(), 0, kOfficer, 17, c.enable, c.option, 0x1234, 0x5678), 1u);
        const Bytes p = sent(model::kSetKeyCache);
        EXPECT_EQ(sim::le32(p, 20), c.expected);
        // The two 16-bit values differ, so swapping the fields at offsets 24 and 26 would be
        // noticed.
        EXPECT_EQ(sim::le16(p, 24), 0x1234);
        EXPECT_EQ(sim::le16(p, 26), 0x5678);
    }
}

TEST_F(EncryptionModel, KeyCacheSenseFailureSendsNothing) {
    configured();
    init();
    // Only the read of the current settings fails. The command needs that read to know which
    // controller bits to keep, so it has to stop before writing.
    ctrl().set_bmic_error(fx::cmd::kEncryption, model::kPageKekCache, 0, sim::Reply::check_condition(0x05, 0x24, 0));
    EXPECT_EQ(_OV_SetEncryptionKeyCache(cda(), 0, kOfficer, 17, 1, 1, 1, 1), 0u);
    EXPECT_TRUE(kvtest::logged("  Set key cache failed on sense.\n"));
    EXPECT_EQ(sends(model::kSetKeyCache), 0u);
}

// The key-exchange wait: which status reads count as success, which stop the
// wait, and what the failure line reports.
TEST_F(EncryptionModel, KeyExchangeWaitFollowsItsTwoSuccessRules) {
    struct Case {
        const char* what;
        bool key_before;
        model::IkekState outcome;  // bIkek, bIkekReset, bControllerKey once the pending reads are over
        uint32_t result;
        size_t reads;
        const char* line;  // the failure line, or null
    };
    // A new key succeeds when both bIkek and bControllerKey are 3. With a key already set, success
    // is bIkekReset 3, or bIkekReset 0 with bIkek 3. So the outcome {3, 0, 0} fails in the first
    // situation and succeeds in the second. A 4 in bIkek or bIkekReset respectively ends the wait
    // at once, and any other state is polled until 480 reads are used up.
    const Case cases[] = {
        {"new key: key and controller key established", false, {3, 0, 3}, 1, 4, nullptr},
        {"new key: bIkek 3 alone is not enough",
         false,
         {3, 0, 0},
         0,
         480,
         "  Set remote encryption key failed; ikek_status.bIkek:3, is_remote_kek_set:0, ikek_status.bIkekReset:0\n"},
        {"new key: key manager not found stops",
         false,
         {4, 0, 3},
         0,
         4,
         "  Set remote encryption key failed; ikek_status.bIkek:4, is_remote_kek_set:0, ikek_status.bIkekReset:0\n"},
        {"key before: reset done, whatever bIkek", true, {5, 3, 0}, 1, 4, nullptr},
        {"key before: no reset and bIkek 3", true, {3, 0, 0}, 1, 4, nullptr},
        {"key before: reset 4 stops",
         true,
         {3, 4, 3},
         0,
         4,
         "  Set remote encryption key failed; ikek_status.bIkek:3, is_remote_kek_set:1, ikek_status.bIkekReset:4\n"},
        {"key before: the controller key alone is not enough",
         true,
         {1, 1, 3},
         0,
         480,
         "  Set remote encryption key failed; ikek_status.bIkek:1, is_remote_kek_set:1, ikek_status.bIkekReset:1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // An existing remote key is what makes the wait apply its second rule, logged as
        // is_remote_kek_set:1.
        if (c.key_before) m().remote_key = "OldExchangeKey";
        // Three reads report a pending state and the fourth shows the outcome, which is why a wait
        // that ends on it counts 4.
        m().ikek_pending_reads = 3;
        m().ikek_outcome = c.outcome;
        init();
        EXPECT_EQ(_OV_SetIkekEncryptionKey(cda(), 0, kOfficer, 17, "RemoteExchangeKey"), c.result);
        EXPECT_EQ(ikek_reads(), c.reads);
        if (c.line)
            EXPECT_TRUE(kvtest::logged(c.line)) << kvtest::all_log();
        else
            EXPECT_FALSE(kvtest::logged("Set remote encryption key failed"));
        // The key starts at offset 20 of the payload and ends with a zero. The temporary returned
        // by sent() lives until the end of the full expression, long enough for the string to be
        // copied from it. The check applies to failing rows too, since there the key was sent and
        // only the wait failed.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent(model::kSetIkek)[20])), "RemoteExchangeKey");
    }
}

TEST_F(EncryptionModel, KeyExchangeNeedsNoWaitWithTheUEFIKeyService) {
    // 0x81 sets bit 0 for encryption and bit 7 for the key service, so the wait is skipped while
    // the command itself is still supported.
    pages(0x81);
    configured();
    // With a wait, this outcome would end in failure, as the bIkek 4 row above shows. A result of
    // 1 therefore means that the state was never consulted.
    m().ikek_outcome = model::IkekState{4, 0, 0};
    init();
    EXPECT_EQ(_OV_SetIkekEncryptionKey(cda(), 0, kOfficer, 17, "RemoteExchangeKey"), 1u);
    EXPECT_EQ(ikek_reads(), 0u);
}

TEST_F(EncryptionModel, KeyExchangeRefusedKeyIsNotWaitedFor) {
    configured();
    init();
    EXPECT_EQ(_OV_SetIkekEncryptionKey(cda(), 0, "Wrong1!Password", 17, "RemoteExchangeKey"), 0u);
    EXPECT_TRUE(kvtest::logged("  Set remote master key failed.\n"));
    // The refusal happens at the write of the key, so there is nothing to wait for.
    EXPECT_EQ(ikek_reads(), 0u);
}

// The volatile-key sequence sends only the changes needed, in order.
TEST_F(EncryptionModel, VolatileKeysSendOnlyWhatChanges) {
    using Step = std::pair<uint16_t, uint16_t>;  // family, code
    struct Case {
        const char* what;
        uint8_t flags;  // bit 0 keys on, bit 1 backup on
        uint32_t enable, backup;
        std::vector<Step> steps;
        uint8_t after;
    };
    // The current flags decide the step. From 0 with both wanted, one combined step {1, 3} sets
    // both bits; from 1 only the backup step {1, 0} is needed; from 3 nothing is sent and the call
    // still succeeds. Switching the keys off takes the backup with them, so flags 3 go to 0 in the
    // single step {0, 0}.
    const Case cases[] = {
        {"both wanted, keys off: one step", 0, 1, 1, {{1, 3}}, 3},
        {"both wanted, keys on, backup off: backup only", 1, 1, 1, {{1, 0}}, 3},
        {"both wanted and set: nothing", 3, 1, 1, {}, 3},
        {"keys wanted", 0, 1, 0, {{0, 1}}, 1},
        {"keys wanted, backup to go", 3, 1, 0, {{1, 2}}, 1},
        {"keys to go", 3, 0, 0, {{0, 0}}, 0},
        {"keys to go, backup asked for: no backup step", 1, 0, 1, {{0, 0}}, 0},
        {"nothing wanted, nothing set", 0, 0, 0, {}, 0},
    };
    constexpr uint16_t kLd = 2;
    configured();
    init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m().volatile_keys[kLd] = c.flags;
        // Recorded writes pile up over the session, and the loop below collects all of them, so
        // earlier rows have to be removed.
        ctrl().writes.clear();
        EXPECT_EQ(_OV_SetLogicalDriveVolatileKeys(cda(), 0, kLd, kOfficer, 17, c.enable, c.backup), 1u);
        const auto& w = ctrl().writes[{fx::cmd::kEncryption, model::kVolatileKeyState, 0}];
        std::vector<Step> steps;
        for (const Bytes& p : w) {
            // The payload is 32 bytes: the password from offset 0, the family at 20, the code at
            // 22 and the logical drive at 24.
            steps.emplace_back(sim::le16(p, 20), sim::le16(p, 22));
            EXPECT_EQ(p.size(), 32u);
            EXPECT_EQ(sim::le32(p, 24), kLd);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data())), kOfficer);
        }
        // Comparing the whole list catches a superfluous step as well as a missing or wrong one.
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(m().volatile_keys[kLd], c.after);
    }
}

TEST_F(EncryptionModel, VolatileKeyFailuresNameTheirStep) {
    struct Case {
        const char* what;
        uint8_t flags;
        uint32_t enable, backup;
        const char* message;
    };
    // The flags of each row are chosen so that just one step is due, and its message is the one
    // expected. Keys wanted with flags 3, for example, leaves only the backup to switch off.
    const Case cases[] = {
        {"keys and backup", 0, 1, 1, "Failed to set & backup volatile keys for ld 2"},
        {"keys on", 0, 1, 0, "Failed to enable volatile keys for ld 2"},
        {"keys off", 1, 0, 0, "Failed to disable volatile keys for ld 2"},
        {"backup on", 1, 1, 1, "Failed to enable volatile key backup for ld 2"},
        {"backup off", 3, 1, 0, "Failed to disable volatile key backup for ld 2"},
    };
    configured();
    init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::captured().clear();
        m().volatile_keys[2] = c.flags;
        // The wrong password has the controller refuse the step, whichever it is.
        EXPECT_EQ(_OV_SetLogicalDriveVolatileKeys(cda(), 0, 2, "Wrong1!Password", 17, c.enable, c.backup), 0u);
        EXPECT_TRUE(kvtest::logged(std::string("' failed: ") + c.message + "\n")) << kvtest::all_log();
        EXPECT_TRUE(kvtest::logged("_OV_SetLogicalDriveVolatileKeys:")) << kvtest::all_log();
        EXPECT_TRUE(kvtest::logged("Assertion 'success' failed: "));
        // A refused step must leave the flags as they were.
        EXPECT_EQ(m().volatile_keys[2], c.flags);
    }
}

TEST_F(EncryptionModel, VolatileKeysNeedTheCurrentState) {
    configured();
    init();
    // The current flags come from the status of logical drive 2. Without them the needed steps
    // cannot be worked out, so no state change may be sent.
    ctrl().set_bmic_error(fx::cmd::kSenseLogicalDriveStatus, 0, 2, sim::Reply::check_condition(0x05, 0x24, 0));
    EXPECT_EQ(_OV_SetLogicalDriveVolatileKeys(cda(), 0, 2, kOfficer, 17, 1, 1), 0u);
    EXPECT_TRUE(kvtest::logged("' failed: Failed to get current volatile key settings for ld 2\n"));
    EXPECT_EQ(sends(model::kVolatileKeyState), 0u);
    // A logical drive the controller cannot have is not asked about.
    sim::model().clear_journal();
    // Number 64 is turned down before the status read, so the cleared journal must stay completely
    // empty.
    EXPECT_EQ(_OV_SetLogicalDriveVolatileKeys(cda(), 0, 64, kOfficer, 17, 1, 1), 0u);
    EXPECT_EQ(journal().commands.size(), 0u);
}

TEST_F(EncryptionModel, VolatileKeyStateNeedsAGoodStatus) {
    configured();
    init();
    m().volatile_keys[1] = 0;
    // Family 1 with code 0 switches the backup on, which the controller refuses while the keys are
    // off. After family 0, code 1 has switched them on, the same call is accepted and the flags go
    // from 1 to 3.
    EXPECT_EQ(_OV_SetLogicalDriveVolatileKeyState(cda(), 1, 1, 0, 0, kOfficer), 0u);  // backup without keys
    EXPECT_EQ(_OV_SetLogicalDriveVolatileKeyState(cda(), 1, 0, 1, 0, kOfficer), 1u);
    EXPECT_EQ(_OV_SetLogicalDriveVolatileKeyState(cda(), 1, 1, 0, 0, kOfficer), 1u);
    EXPECT_EQ(m().volatile_keys[1], 3u);
}

// Every path that handles a credential, accepted and refused, at the highest
// level with every category mask open: no password, key, question or answer
// text reaches the debug callback.
TEST_F(EncryptionModel, NoCredentialReachesTheLog) {
    // The masks are opened for levels 1 to 10 before init(), so messages logged during
    // initialization are captured as well.
    for (uint8_t level = 1; level <= 10; ++level) SC_SetDebugLogLevelMask(level, 0xFFFFFFFFu);
    SC_SetDebugLogLevel(3);
    configured();
    m().passwords[0] = "Officer7$Secret";
    m().ikek_outcome = model::IkekState{4, 0, 0};  // the wait fails and logs its states
    m().volatile_keys[2] = 0;
    init();
    std::vector<std::string> secrets = {"Officer7$Secret",    "Wrong8%Secret",    "NewUser9^Secret",
                                        "QuestionSecretText", "AnswerSecretText", "BootSecret77",
                                        "LocalKeySecret",     "RemoteKeySecret",  "ClearKeySecret"};
    // The first pass authenticates correctly and the second is refused, so both the success and
    // the failure messages of each call end up in the log.
    for (const char* password : {"Officer7$Secret", "Wrong8%Secret"}) {
        PCDA c = cda();
        OV_CheckEncryptionPassword(c, password, 15);
        OV_CheckEncryptionMasterKey(c, 2, "LocalKeySecret", 14);
        OV_CheckEncryptionRecoveryQuestion(c, "QuestionSecretText", 18);
        OV_CheckEncryptionRecoveryAnswer(c, "AnswerSecretText", 16);
        OV_CheckEncryptionBootPassword(c, "BootSecret77", 12);
        _OV_SetEncryptionPassword(c, 0, password, 17, 1, "NewUser9^Secret");
        _OV_SetEncryptionRecoveryQuestionAndAnswer(c, 0, password, 17, "QuestionSecretText", 19, "AnswerSecretText",
                                                   17);
        _OV_SetEncryptionBootPassword(c, 0, password, 17, "BootSecret77", 13);
        _OV_SetEncryptionBootPasswordState(c, 0, password, 17, 1);
        _OV_SetEncryptionKey(c, 0, password, 17, "LocalKeySecret");
        _OV_SetEncryptionKeyManagementMode(c, 0, 3, password, 17);
        _OV_SetEncryptionUnlockFirmware(c, 0, 1, password, 17);
        _OV_SetEncryptionKeyCache(c, 0, password, 17, 1, 1, 4, 8);
        _OV_SetIkekEncryptionKey(c, 0, password, 17, "RemoteKeySecret");
        _OV_RekeyLogicalVolume(c, 2, 0, 0, password, 17);
        _OV_RekeyLogicalVolume(c, 2, 1, 0, password, 17);
        _OV_EncodeLogicalVolume(c, 0, 2, password);
        _OV_SetLogicalDriveVolatileKeyState(c, 2, 0, 1, 0, password);
        // The step before may have switched the keys on, and the first pass ends with both flags
        // set. Without the reset, the second pass would find nothing to change, send nothing, and
        // never log the combined failure checked below.
        m().volatile_keys[2] = 0;
        _OV_SetLogicalDriveVolatileKeys(c, 0, 2, password, 17, 1, 1);
    }
    char generated[3][40] = {};
    ASSERT_NE(__OV_GenerateRandomPassword(cda(), generated[0], 13), nullptr);
    ASSERT_NE(__OV_GenerateRandomKeyname(generated[1], 15), nullptr);
    ASSERT_NE(__OV_GenerateRandomAnswer(generated[2], 33), nullptr);
    // Generated values are secrets as well and are searched for along with the fixed ones.
    for (const char* g : generated) secrets.emplace_back(g);
    // Clearing comes last because it removes the password that the calls above authenticate with.
    _OV_ClearEncryptionConfiguration(cda(), "ClearKeySecret", 15);

    // The refused and failed paths did log.
    EXPECT_TRUE(kvtest::logged("  Set recovery params failed.\n"));
    // An empty log would also contain no secret, so these lines first prove that the logging paths
    // were taken.
    EXPECT_TRUE(kvtest::logged("  Set remote encryption key failed;"));
    EXPECT_TRUE(kvtest::logged("Failed to set & backup volatile keys for ld 2"));
    const std::string log = kvtest::all_log();
    for (const std::string& secret : secrets) {
        // Only the first eight characters are searched for, so a credential that was logged cut
        // short is caught too; "Officer7$Secret" is looked up as "Officer7".
        EXPECT_EQ(log.find(secret.substr(0, 8)), std::string::npos) << secret;
    }
}

}  // namespace
