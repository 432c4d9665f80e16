// Clearing, setting up and changing controller encryption from the working
// copy, against the simulated controller's encryption model: the commands in
// their order, the passwords they authenticate with, and the roll-back.
#include <string>
#include <vector>

#include "config_fixture.h"
#include "encryption.h"
#include "korvn_config.h"
#include "korvn_encryption_status.h"
#include "kv_test.h"

namespace {

namespace fx = sim::fixture;
namespace model = sim::encryption;
using sim::Bytes;

// Runs the encryption part of a configuration commit against a simulated controller and checks the
// commands sent, their payloads and the state they leave. Each test first puts the model into a
// starting state, then calls copy(), which starts the area, makes the working copy and empties the
// journal. It next edits fields of the copy, sets the flags that mark them as changed, and calls
// commit(). The results are read from three places: the journal for the order of commands, the
// recorded payloads for passwords and roles, and the model for what the controller ended up with.
constexpr const char* kOfficer = "Officer1!Pass";
constexpr const char* kNewOfficer = "Officer2@Next";
constexpr const char* kUser = "User3#Pass";

class EncryptionCommit : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        // Kept apart from SetUp() because a test that calls restart() between its cases has to run
        // this again to get a new model.
        prepare();
    }
    // A configuration the copy can be made of, and the encryption model.
    void prepare() {
        sim::config::without_server_devices(ctrl());
        sim::config::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        auto p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));  // encryption, no UEFI key service
        fx().feature_pages(p);
        m_ = &model::install(ctrl());
    }
    model::Model& m() { return *m_; }
    // A local configuration on the controller, its crypto officer password known.
    void local_configuration() {
        m().passwords[0] = kOfficer;
        m().key_management = 3;
        m().local_key = "LocalMasterKey1";
    }
    void express_configuration() {
        m().passwords[0] = "Xpress4$Word";
        m().key_management = 3;
        m().local_key = "ExpressKeyName";
        const auto& q = kv::kExpressModeRecoveryQuestion;
        // The explicit length of 255 copies the bytes without looking for a terminator.
        m().question.assign(reinterpret_cast<const char*>(q.bytes), 255);
        m().answer = "ExpressAnswer";
    }
    // Starts the area and the copy; the journal then holds the commit alone.
    EDITABLE_CONFIGURATION& copy() {
        init();
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        sim::model().clear_journal();
        kvtest::captured().clear();
        return *cda()->editable_configuration;
    }
    // The text goes through "%s" because some passwords contain a percent sign, as "Wrong5%Pass"
    // does, which would be read as a conversion if it were the format. Text longer than the field
    // is cut and still terminated.
    static void put(char* field, size_t room, const char* text) { std::snprintf(field, room, "%s", text); }
    // The tests see 0 on success, 0x10 when clearing fails and 0x20 when a set-up or change step
    // fails.
    uint64_t commit() { return __OV_CommitEditableEncryptionConfiguration(cda()); }

    // The encryption writes of the commit, by sub-command, in order.
    std::vector<uint32_t> writes() const {
        std::vector<uint32_t> subs;
        // Status reads use the same command family and are filtered out. A write that the
        // controller answers with an error still counts, so a failed step shows up in the
        // sequence.
        for (const auto& c : sim::model().journal.commands)
            if (c.is_bmic() && !c.bmic_read() && c.bmic_command() == fx::cmd::kEncryption)
                subs.push_back(c.bmic_address());
        return subs;
    }
    // Returns only the last payload. A sub-command sent more than once, such as kSetPassword, has
    // to be checked through the list of writes itself.
    Bytes sent(uint8_t sub) {
        const auto& w = ctrl().writes[{fx::cmd::kEncryption, sub, 0}];
        return w.empty() ? Bytes{} : w.back();
    }
    // Ends at the first zero byte, at the field width or at the end of the payload, so a command
    // that was not sent reads as an empty string.
    static std::string text(const Bytes& b, size_t off, size_t width) {
        std::string s;
        for (size_t i = off; i < off + width && i < b.size() && b[i]; ++i) s.push_back(static_cast<char>(b[i]));
        return s;
    }

    model::Model* m_ = nullptr;
};

TEST_F(EncryptionCommit, KeyCacheAloneSendsOneCommandWithTheCommitPassword) {
    local_configuration();
    EDITABLE_CONFIGURATION& e = copy();
    ASSERT_EQ(e.encryption, 2u);
    e.commit_role = 0;
    put(e.commit_password, sizeof e.commit_password, kOfficer);
    // Bit 63 switches the cache on, 7 sits from bit 16 up and 5 in the low bits. In the payload
    // they come out as 1 in the low two bits at offset 20, 5 at offset 24 and 7 at offset 26.
    e.encryption_key_cache = (1ull << 63) | (7u << 16) | 5u;
    e.flags |= kConfigKeyCacheChanged;
    EXPECT_EQ(commit(), 0u);
    EXPECT_EQ(writes(), (std::vector<uint32_t>{model::kSetKeyCache}));
    const Bytes p = sent(model::kSetKeyCache);
    EXPECT_EQ(text(p, 0, 16), kOfficer);
    // Offset 16 names the role whose password stands at offset 0, here the crypto officer.
    EXPECT_EQ(sim::le32(p, 16), 0u);
    EXPECT_EQ(sim::le32(p, 20) & 3, 1u);
    EXPECT_EQ(sim::le16(p, 24), 5u);
    EXPECT_EQ(sim::le16(p, 26), 7u);
    EXPECT_EQ(m().key_cache & 1, 1u);
    EXPECT_EQ(m().refused, 0u);
}

TEST_F(EncryptionCommit, LocalOverExpressClearsFirstThenSetsUpUnauthenticated) {
    express_configuration();
    EDITABLE_CONFIGURATION& e = copy();
    ASSERT_EQ(e.encryption, 1u);
    e.encryption = 2;
    put(e.encryption_crypto_officer_password, sizeof e.encryption_crypto_officer_password, kOfficer);
    put(e.encryption_master_key, sizeof e.encryption_master_key, "LocalMasterKey2");
    put(e.encryption_user_password, sizeof e.encryption_user_password, kUser);
    put(e.encryption_recovery_question, sizeof e.encryption_recovery_question, "Which way is the answer?");
    put(e.encryption_recovery_answer, sizeof e.encryption_recovery_answer, "Always to the left");
    e.flags |= kConfigKeyManagerModeChanged | kConfigNewCryptoOfficerPassword | kConfigNewMasterKey |
               kConfigNewUserPassword | kConfigNewRecoveryQuestion | kConfigEncryptionEnabled;
    EXPECT_EQ(commit(), 0u);
    // The crypto officer password goes first after the clear, because the later commands
    // authenticate with it. The old express password is not needed at any point: the copy's commit
    // password is left unset.
    EXPECT_EQ(writes(), (std::vector<uint32_t>{model::kClear, model::kSetPassword, model::kSetKey,
                                               model::kSetKeyManagement, model::kSetPassword, model::kSetRecovery}));
    EXPECT_TRUE(kvtest::logged("Clearing existing local/express encryption\n"));
    // The first password command carries the new password unauthenticated.
    const auto& pw = ctrl().writes[{fx::cmd::kEncryption, model::kSetPassword, 0}];
    ASSERT_EQ(pw.size(), 2u);
    // Offset 24 holds the crypto officer password in both password payloads. Offset 4 is empty in
    // this one and holds the user password in the second.
    EXPECT_EQ(text(pw[0], 24, 16), kOfficer);
    EXPECT_EQ(text(pw[0], 4, 16), "");
    EXPECT_EQ(sim::le32(pw[0], 0), 0u);
    // The user password: role 1 at offset 0, authenticated by the crypto officer.
    EXPECT_EQ(sim::le32(pw[1], 0), 1u);
    EXPECT_EQ(text(pw[1], 4, 16), kUser);
    EXPECT_EQ(text(pw[1], 24, 16), kOfficer);
    EXPECT_EQ(sim::le32(sent(model::kSetKeyManagement), 20), 3u);  // on, local
    EXPECT_EQ(m().refused, 0u);
    EXPECT_EQ(m().passwords[0], kOfficer);
    EXPECT_EQ(m().passwords[1], kUser);
    EXPECT_EQ(m().local_key, "LocalMasterKey2");
    EXPECT_EQ(m().question, "Which way is the answer?");
    // The cached status was dropped: the next read sees the new state.
    EXPECT_EQ(_OV_GetControllerEncryptionMode(cda()), 2u);
}

// The password and key cache flags are ignored while the copy stays in mode 0: there is no
// encryption they could apply to.
TEST_F(EncryptionCommit, ModeZeroWithoutTheModeChangeDoesNothing) {
    EDITABLE_CONFIGURATION& e = copy();
    ASSERT_EQ(e.encryption, 0u);
    e.flags |= kConfigNewCryptoOfficerPassword | kConfigKeyCacheChanged;
    EXPECT_EQ(commit(), 0u);
    EXPECT_TRUE(writes().empty());
}

TEST_F(EncryptionCommit, ModeZeroWithTheModeChangeClears) {
    local_configuration();
    EDITABLE_CONFIGURATION& e = copy();
    e.encryption = 0;
    e.flags |= kConfigKeyManagerModeChanged;
    EXPECT_EQ(commit(), 0u);
    EXPECT_EQ(writes(), (std::vector<uint32_t>{model::kClear}));
    EXPECT_TRUE(kvtest::logged("Clearing encryption configuration\n"));
    EXPECT_FALSE(m().configured());

    // The second half puts the model back by hand and commits the same copy again, this time with
    // the clear command failing.
    local_configuration();
    EDITABLE_CONFIGURATION& again = *cda()->editable_configuration;
    again.encryption = 0;
    again.flags |= kConfigKeyManagerModeChanged;
    ctrl().set_bmic_error(fx::cmd::kEncryption, model::kClear, 0, sim::Reply::check_condition(0x05, 0x24, 0));
    EXPECT_EQ(commit(), 0x10u);
    EXPECT_TRUE(kvtest::logged("Failed to clear encryption"));
}

// Express set-up on a controller without encryption: generated credentials of
// 12, 14 and 32 characters, the library's 256-character question, nothing of
// them in the log.
TEST_F(EncryptionCommit, ExpressSetUpGeneratesItsCredentials) {
    EDITABLE_CONFIGURATION& e = copy();
    e.encryption = 1;
    // The flags for a new password and a new master key are not set, yet both are written: express
    // mode generates them itself.
    e.flags |= kConfigKeyManagerModeChanged | kConfigNewRecoveryQuestion | kConfigEncryptionEnabled;
    EXPECT_EQ(commit(), 0u);
    EXPECT_EQ(writes(), (std::vector<uint32_t>{model::kSetPassword, model::kSetKey, model::kSetKeyManagement,
                                               model::kSetRecovery}));
    EXPECT_EQ(m().passwords[0].size(), 12u);
    EXPECT_EQ(OV_CheckEncryptionPassword(cda(), m().passwords[0].c_str(), 12), 0u);
    EXPECT_EQ(m().local_key.size(), 14u);
    EXPECT_EQ(m().answer.size(), 32u);
    const Bytes q = sent(model::kSetRecovery);
    const auto& express = kv::kExpressModeRecoveryQuestion;
    // The question fills 256 bytes from offset 20, compared as raw bytes rather than as text.
    EXPECT_EQ(Bytes(q.begin() + 20, q.begin() + 276), Bytes(express.bytes, express.bytes + 256));
    EXPECT_EQ(m().refused, 0u);
    EXPECT_EQ(_OV_GetControllerEncryptionMode(cda()), 1u);
    const std::string log = kvtest::all_log();
    // An empty secret would be found at position 0 and fail, so this also needs the credentials to
    // exist.
    for (const std::string& secret : {m().passwords[0], m().local_key, m().answer})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // The commit goes on authenticated by the generated password.
    EXPECT_EQ(std::string(e.commit_password), m().passwords[0]);
}

TEST_F(EncryptionCommit, ExpressWithoutQuestionFlagAsserts) {
    EDITABLE_CONFIGURATION& e = copy();
    e.encryption = 1;
    e.flags |= kConfigKeyManagerModeChanged;
    // The result is left unchecked; only the logged assertion matters here.
    commit();
    EXPECT_TRUE(
        kvtest::logged("Assertion 'queue_change_q_and_a' failed: Failed the QA bit is not set for Local Express\n"));
}

// A changed crypto officer password authenticates every later command of
// the commit; a user-role commit goes on with the user's new password.
TEST_F(EncryptionCommit, RoleAndPasswordSwitchWithTheNewPassword) {
    struct Case {
        const char* what;
        uint8_t role;
        uint32_t flag;
        const char* next;  // the commit password after the commit
    };
    const Case cases[] = {
        {"crypto officer changes its password", 0, kConfigNewCryptoOfficerPassword, kNewOfficer},
        {"user changes its password", 1, kConfigNewUserPassword, "User4$Next"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves changed passwords and locked firmware behind, so each case starts
        // from a new controller.
        restart();
        prepare();
        local_configuration();
        m().passwords[1] = kUser;
        EDITABLE_CONFIGURATION& e = copy();
        e.commit_role = c.role;
        put(e.commit_password, sizeof e.commit_password, c.role ? kUser : kOfficer);
        // Both new passwords are filled in for both cases, and the flag alone decides which is
        // sent. For the user case the change is authenticated with kUser, and the lock command
        // that follows carries "User4$Next" with role 1.
        put(e.encryption_crypto_officer_password, sizeof e.encryption_crypto_officer_password, kNewOfficer);
        put(e.encryption_user_password, sizeof e.encryption_user_password, "User4$Next");
        e.encryption_key_cache = 1ull << 63;
        e.flags |= c.flag | kConfigFirmwareLockChanged | kConfigFirmwareLocked | kConfigKeyCacheChanged;
        EXPECT_EQ(commit(), 0u);
        EXPECT_EQ(m().refused, 0u);
        EXPECT_TRUE(m().firmware_locked);
        EXPECT_EQ(text(sent(model::kUnlockFirmware), 0, 16), c.next);
        EXPECT_EQ(sim::le32(sent(model::kUnlockFirmware), 16), c.role);
        EXPECT_EQ(sim::le32(sent(model::kUnlockFirmware), 20), 0u);  // locks
        EXPECT_EQ(std::string(e.commit_password), c.next);
    }
}

// A set-up that fails on a controller without a configuration is cleared again.
TEST_F(EncryptionCommit, FailedSetUpRollsBack) {
    EDITABLE_CONFIGURATION& e = copy();
    e.encryption = 2;
    put(e.encryption_crypto_officer_password, sizeof e.encryption_crypto_officer_password, kOfficer);
    put(e.encryption_master_key, sizeof e.encryption_master_key, "LocalMasterKey1");
    e.flags |= kConfigKeyManagerModeChanged | kConfigEncryptionEnabled;
    // The password command before this one succeeds, so the controller is half set up when the key
    // is refused.
    ctrl().set_bmic_error(fx::cmd::kEncryption, model::kSetKey, 0, sim::Reply::check_condition(0x05, 0x24, 0));
    EXPECT_EQ(commit(), 0x20u);
    // No clear comes first, as there was nothing to clear; the one at the end is the roll-back.
    EXPECT_EQ(writes(), (std::vector<uint32_t>{model::kSetPassword, model::kSetKey, model::kClear}));
    EXPECT_TRUE(kvtest::logged("Assertion 'success' failed: Failed to set encryption key\n"));
    EXPECT_FALSE(m().configured());
}

// A failed change of an existing configuration keeps it.
TEST_F(EncryptionCommit, FailedChangeKeepsTheConfiguration) {
    local_configuration();
    EDITABLE_CONFIGURATION& e = copy();
    e.commit_role = 0;
    put(e.commit_password, sizeof e.commit_password, "Wrong5%Pass");
    // Without kConfigFirmwareLocked this asks for an unlock. The key cache change is queued behind
    // it to show that the commit stops at the first refusal.
    e.flags |= kConfigFirmwareLockChanged | kConfigKeyCacheChanged;
    EXPECT_EQ(commit(), 0x20u);
    // Neither the key cache command nor a clear follows, so a wrong password cannot cost the
    // controller its existing configuration.
    EXPECT_EQ(writes(), (std::vector<uint32_t>{model::kUnlockFirmware}));
    EXPECT_TRUE(kvtest::logged("Assertion 'success' failed: Failed to set encryption FW lock\n"));
    EXPECT_TRUE(m().configured());
}

TEST_F(EncryptionCommit, NothingPendingChangesNothing) {
    local_configuration();
    copy();
    EXPECT_EQ(commit(), 0u);
    // Stricter than an empty writes(): the commit may not even read from the controller.
    EXPECT_TRUE(sim::model().journal.commands.empty());
}

}  // namespace
