// Managed self-encrypting drives: the credential rules, the settings record
// and its commit, the drive selections, PSID revert, unlock and SED arrays,
// against the simulated controller's managed-SED model.
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "facts_fixture.h"
#include "kv_test.h"
#include "managed_sed.h"

namespace {

namespace fx = sim::fixture;
namespace facts = sim::facts;
namespace msed = sim::managed_sed;
using sim::Bytes;

constexpr uint8_t kManagedSED = fx::cmd::kManagedSED;
// Page 0x11/1 flags: managed SED, local, remote; 0x10 alone is no managed SED.
constexpr uint8_t kAllModes = 0x07, kNoManagedSED = 0x10;
// Twelve characters, so the exact size with the terminator is 13. Tests that pass 33 or 64 with it
// show that a size may exceed the text, because the text ends at its zero byte.
constexpr const char* kKey = "Aa1!Aa1!Aa1!";  // passes the local key rule
// A second twelve-character key that also passes the local rule. It has to differ from kKey so
// that a key change is a real change, and so that a wrong current key gets past the rules and is
// refused by the controller itself.
constexpr const char* kOtherKey = "Bb2@Bb2@Bb2@";
// Nine characters with upper case, lower case, a digit and a punctuation mark, so the password
// rule answers 0. The matching size with the terminator is 10.
constexpr const char* kPassword = "Pass-w0rd";

// Reads a fixed-width field of a command buffer up to its first zero byte, its width or the end of
// the buffer, whichever comes first. A field filled to the last byte needs no terminator. An
// offset past the end also gives "", so tests that expect an empty field assert the buffer's size
// or count first. Keys that may hold a zero byte need a bytewise comparison instead.
std::string text_at(const Bytes& b, size_t off, size_t width) {
    std::string s;
    for (size_t i = off; i < off + width && i < b.size() && b[i]; ++i) s.push_back(static_cast<char>(b[i]));
    return s;
}

// Base fixture: a test shapes the simulated controller and its managed-SED model, calls start() so
// that the library reads them, then calls the OV_ functions and inspects what reached the wire.
// Changes to the model or the pages made after start() are generally followed by another start(),
// because the library works from what it has read. Modes are 1 for disabled, 2 for local and 3 for
// remote throughout.
class ManagedSED : public kvtest::CdaTest {
protected:
    // The base class runs first because lay_out writes to the controller it provides.
    void SetUp() override {
        CdaTest::SetUp();
        lay_out(kAllModes);
    }
    // Gives the controller its feature pages, room for 384 physical drives and a model. With 384
    // supported, the valid drive numbers are 0 to 383, which is why tests use 384 as the first
    // number out of range.
    void lay_out(uint8_t sed_flags) {
        fx().feature_pages(facts::facts_pages(0, sed_flags));
        fx().identify().put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 384);
        m_ = &msed::install(ctrl());
    }
    // The next case of a table: the default controller with a new model.
    void fresh(uint8_t sed_flags) {
        // The restart has to come before lay_out, which would otherwise prepare the controller
        // being replaced. Whatever a test set on the model or the drives earlier is gone, so a row
        // calls fresh() first and sets its own values afterwards.
        restart();
        lay_out(sed_flags);
    }
    msed::Model& model() { return *m_; }
    // Shuts the library down and initializes it again, so that it reads the controller as it now
    // stands. The assertion sits in a void helper: when it fails it leaves start() but not the
    // calling test.
    void start() {
        uninit();
        ASSERT_EQ(init(), 1u);
    }
    // Swaps the feature pages but keeps the model and the drives, unlike fresh(). A start() must
    // follow before the library acts on the new flags.
    void flags(uint8_t sed_flags) { fx().feature_pages(facts::facts_pages(0, sed_flags)); }
    // A present drive the model keeps.
    msed::Drive& drive(uint16_t n, msed::Drive d = {}) {
        // The present drive is laid out first and then adjusted: device flags 0x01 and a single
        // LUN. Rows that want a failed drive set the flags byte back to 0x00, and rows that want a
        // multi-LUN drive raise the count to 2, so both must do so after this call. Calling it
        // again for the same number replaces the model's entry. The default Drive is an SED in
        // factory state.
        sim::config::lay_out_present_drive(ctrl(), n);
        namespace pd = sim::config::pd;
        sim::config::pd_identify(ctrl(), n).put_u8(pd::kDeviceFlags, 0x01).put_u8(pd::kMultiLUNCount, 1);
        return model().drives[n] = d;
    }
    // The writes of one managed-SED sub-command that went over the wire.
    std::vector<Bytes> writes(uint32_t sub) {
        // Copies the data of the matching writes, so the result outlives a later clearing of the
        // journal. Commands the controller refused are in it too: a wrong key followed by the
        // right one gives two entries, and the tests look at the second.
        std::vector<Bytes> out;
        for (const sim::Command* c : journal().bmic(kManagedSED))
            if (!c->bmic_read() && c->bmic_address() == sub) out.push_back(c->write_data);
        return out;
    }
    // Counts writes of the managed-SED command whatever their sub-command, so a result of 0 proves
    // that a refusal came from the library before anything was sent.
    size_t sed_writes() {
        size_t n = 0;
        for (const sim::Command* c : journal().bmic(kManagedSED)) n += c->bmic_read() ? 0 : 1;
        return n;
    }
    // Uses EXPECT because a function that returns a value cannot hold a fatal assertion. On
    // failure the caller may get null. The record belongs to the caller, and the tests hand it to
    // a Held.
    SEDEncryptionInfoForUpdate* record() {
        SEDEncryptionInfoForUpdate* r = nullptr;
        EXPECT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), &r), 0u);
        return r;
    }
    // Local mode with a key, an identifier and optionally an adapter password.
    void local(const std::string& password = "") {
        // Sets the model alone, so it belongs after fresh() and before start(). It also sets the
        // mode: a row that wants another one must assign it after this call. An empty password
        // means that the adapter password state reads as off.
        model().mode = 2;
        model().master_key = kKey;
        model().identifier = "LOCAL-ID";
        model().adapter_password = password;
    }
    // The low four bits carry the mode and 0x10 tells that an adapter password is set. Local mode
    // without a password reads 0x22 in the low six bits, and with one 0x32.
    uint64_t status() { return OV_GetControllerSEDEncryptionStatus(cda()); }
    // Logical drive 0 on drive 1, secured by its self-encrypting drives.
    void secured_logical_drive() {
        // The identify data must announce room for logical drives and a count of one for logical
        // drive 0 to exist. The helper lays out drive 1 anew with the default Drive, so it would
        // overwrite a drive 1 prepared earlier. Volume flag 0x01 is what makes the volume count as
        // secured. Call it before start().
        fx().identify()
            .put_u16(fx::identify::kMaximumLogicalDevicesSupported, 64)
            .put_u16(fx::identify::kExtendedLogicalUnitCount, 1);
        drive(1);
        sim::config::lay_out_logical_drive(ctrl(), 0, {1}, 0, 1000);
        namespace lds = sim::config::lds;
        fx().logical_drive_status(0)
            .put_u32(lds::kFixedStructureLength, 1100)
            .put_u8(lds::kManagedSEDVolumeFlags, 0x01);
    }

    // Set by lay_out and replaced by each fresh(), so a reference taken from model() or drive()
    // must not be kept across a fresh().
    msed::Model* m_ = nullptr;
};

// A record that the host destroys however the test ends.
struct Held {
    // The destructor also runs when an ASSERT leaves the test early. Destroying null is allowed,
    // as RecordMaker checks, so rows without a record can hold nullptr. A copy would destroy the
    // same record twice, so a Held stays a plain local.
    SEDEncryptionInfoForUpdate* r;
    ~Held() { OV_DestroyControllerSEDEncryptionInfoForUpdate(r); }
};

// Checks the three text rules directly, without a record. The answers are sets of bits, one for
// each fault found, so one text can report several faults in a single number. The same fault has a
// different bit in different rules: too short is 16 for a key and 1 for a password.
TEST_F(ManagedSED, CredentialRules) {
    start();
    struct Case {
        const char* name;
        int rule;  // 0 master key, 1 identifier, 2 adapter password
        uint32_t mode;
        std::string text;
        uint32_t expected;
    };
    const std::string lower32(32, 'a');
    // Faults add up: 32 lower-case letters as a local key lack upper case, digits and punctuation,
    // giving 2 + 4 + 8 = 14. A bad length is reported alone: 33 letters 'a' as a password also
    // lack three classes, yet the answer is just 2. A remote key has no class rule at all, only a
    // length of exactly 32, so 31 gives 16 and 33 gives 32.
    const Case cases[] = {
        {"remote key of 31 characters", 0, 3, std::string(31, 'x'), 16},
        {"remote key of any 32 characters", 0, 3, std::string(31, '\x01') + "~", 0},
        {"remote key of 33 characters", 0, 3, std::string(33, 'x'), 32},
        {"local key of lower case only", 0, 2, lower32, 2 + 4 + 8},
        {"local key of 7 characters", 0, 2, "Aa1!Aa1", 16},
        {"local key with a space", 0, 2, "Aa1!Aa1 ", 64},
        {"key in an unknown mode", 0, 1, kKey, 256},
        {"local identifier of 33 characters", 1, 2, std::string(33, 'I'), 2},
        {"remote identifier of 255 characters", 1, 3, std::string(255, 'I'), 0},
        {"remote identifier of 256 characters", 1, 3, std::string(256, 'I'), 2},
        {"identifier with a control character", 1, 2, "ID\tX", 4},
        {"identifier in mode 1", 1, 1, "ID", 8},
        {"password with a space, lower case only", 2, 0, "abcd efgh", 4 + 32 + 64 + 128},
        {"password of 7 characters", 2, 0, "Aa1!Aa1", 1},
        {"password of 33 characters", 2, 0, std::string(33, 'a'), 2},
        {"password of every class", 2, 0, kPassword, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These rule functions take the length without a terminator, unlike the Can and Do
        // functions on a record, whose sizes in this file normally count it.
        const auto n = static_cast<uint32_t>(c.text.size());
        // The password rule takes no mode, so its rows carry 0 there, which the call does not use.
        const uint32_t got = c.rule == 0   ? OV_CheckSEDEncryptionMasterKey(cda(), c.mode, c.text.c_str(), n)
                             : c.rule == 1 ? OV_CheckSEDEncryptionMasterKeyIdentifier(cda(), c.mode, c.text.c_str(), n)
                                           : OV_CheckSEDEncryptionAdapterPassword(cda(), c.text.c_str(), n);
        EXPECT_EQ(got, c.expected);
    }
    // A null text with a length, or a text with length 0, is answered by a code of its own before
    // characters are looked at.
    EXPECT_EQ(OV_CheckSEDEncryptionMasterKey(cda(), 2, nullptr, 8), 128u);
    EXPECT_EQ(OV_CheckSEDEncryptionMasterKeyIdentifier(cda(), 2, "ID", 0), 1u);
    EXPECT_EQ(OV_CheckSEDEncryptionAdapterPassword(cda(), nullptr, 9), 8u);
}

// The PSID answer is a set of bits: 1 for no text, 2 for a character that is neither letter nor
// digit, 4 for a length outside the accepted range.
TEST_F(ManagedSED, PSIDRule) {
    struct Case {
        const char* name;
        std::string psid;
        uint32_t expected;
    };
    // The character scan stops after 34 characters, while the length check sees the full size.
    // With 40 characters and a hyphen at index 20 both faults count, 2 + 4 = 6. With 36 characters
    // and the hyphen at index 35 the scan never reaches it, so 4 remains. Ten characters are long
    // enough, so the hyphen there gives 2 alone.
    const Case cases[] = {
        {"32 letters and digits", "ABCDEFGHIJKLMNOPqrstuvwxyz012345", 0},
        {"7 of them", "ABC1234", 4},
        {"10 characters with a hyphen", "ABCDE-1234", 2},
        {"40 characters, a hyphen among the first 34", std::string(20, 'A') + "-" + std::string(19, 'B'), 6},
        {"40 letters: only the first 34 are looked at", std::string(40, 'A'), 4},
        {"a hyphen beyond the first 34", std::string(35, 'A') + "-", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CheckSEDEncryptionPhysicalDrivePSID(c.psid.c_str(), static_cast<uint32_t>(c.psid.size())),
                  c.expected);
    }
    EXPECT_EQ(OV_CheckSEDEncryptionPhysicalDrivePSID(nullptr, 10), 1u);
}

TEST_F(ManagedSED, RecordMaker) {
    // Starts as a non-null dummy, so the null check after the refusal proves that the maker clears
    // the caller's pointer and does not merely leave it alone.
    SEDEncryptionInfoForUpdate* r = reinterpret_cast<SEDEncryptionInfoForUpdate*>(1);
    flags(kNoManagedSED);
    start();
    EXPECT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), &r), 1u);
    EXPECT_EQ(r, nullptr);
    flags(kAllModes);
    start();
    EXPECT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), nullptr), 3u);
    // Controller-based encryption configured (crypto officer password set).
    fx().feature_pages(facts::facts_pages(0, kAllModes).page(0x7, 0x1, fx::page_data(4, {{0, 0x01}})));
    // The configured state takes both the feature page and this status bit. Further down the bit
    // alone is cleared while the page stays, and the maker then succeeds, so the page by itself
    // does not block managed SED.
    fx().identify().put_u32(fx::identify::kEncryptionStatus, 1u << 11);
    start();
    EXPECT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), &r), 4u);
    fx().identify().put_u32(fx::identify::kEncryptionStatus, 0);
    start();
    Held h{record()};
    ASSERT_NE(h.r, nullptr);
    // Destroying null must do nothing, because Held does it for rows that have no record.
    OV_DestroyControllerSEDEncryptionInfoForUpdate(nullptr);
    // Making and destroying a record changes nothing on the controller: the host collects its
    // changes in the record, and they are sent by the commit.
    EXPECT_EQ(sed_writes(), 0u);
}

// Runs the mode check and its act on a new controller for each row. Many rows set up two reasons
// for refusal at once, and the expected code then shows which one is tested first.
TEST_F(ManagedSED, ModeRules) {
    // What a row adds to the controller before the record is made.
    enum Extra : uint32_t {
        // One bit per condition, so a row can combine several, as in kOwnedDrive |
        // kWaitingOnPassword.
        kOwnedDrive = 1 << 0,
        kSecuredLD = 1 << 1,
        kWaitingOnPassword = 1 << 2,
        kKMSInactive = 1 << 3,
        kFirmwareIncompatible = 1 << 4,
        kNoRemoteSupport = 1 << 5,
        kDisableFirst = 1 << 6,  // the record's act disables before the check
    };
    struct Case {
        const char* name;
        uint8_t mode;      // the controller's
        uint32_t wanted;
        uint32_t other_status;  // page 2 dwStatus bits
        uint32_t expected;
        uint32_t extra = 0;
    };
    // Every code in the order the check tests them.
    const Case cases[] = {
        {"mode 0", 2, 0, 0, 1},
        {"mode 4", 2, 4, 0, 1},
        {"disable with an owned drive while waiting on the adapter password", 2, 1, 0, 3,
         kOwnedDrive | kWaitingOnPassword},
        {"waiting on the adapter password before a secured volume", 2, 1, 0, 3,
         kOwnedDrive | kWaitingOnPassword | kSecuredLD},
        {"disable with a volume secured by its drives", 2, 1, 0, 4, kSecuredLD},
        {"disable remote with the key service down and an owned drive", 3, 1, 0, 9, kOwnedDrive | kKMSInactive},
        {"already local", 2, 2, 0, 2},
        {"already disabled", 1, 1, 0, 2},
        {"a disable already pending", 2, 1, 0, 2, kDisableFirst},
        {"disabled is always allowed", 2, 1, 0x10, 0},
        {"disable remote with the key service down, no drive owned", 3, 1, 0, 0, kKMSInactive},
        {"an operation in progress", 2, 3, 1u << 5, 5},
        {"waiting on master key", 2, 3, 1u << 7, 5},
        {"local to remote", 2, 3, 0, 6},
        {"remote to local", 3, 2, 0, 6},
        {"remote without the controller's support", 1, 3, 0, 7, kNoRemoteSupport},
        {"pending firmware incompatible", 1, 3, 0, 8, kFirmwareIncompatible},
        {"pending firmware incompatible, disabling", 2, 1, 0, 0, kFirmwareIncompatible},
        {"disabled to remote", 1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x03 is kAllModes without the remote flag 0x04, so managed SED and local mode stay
        // available and only the step to remote is refused.
        fresh((c.extra & kNoRemoteSupport) ? 0x03 : kAllModes);
        model().mode = c.mode;
        model().other_status = c.other_status;
        model().waiting_on_adapter_password = (c.extra & kWaitingOnPassword) != 0;
        model().kms_inactive = (c.extra & kKMSInactive) != 0;
        model().pending_firmware_incompatible = (c.extra & kFirmwareIncompatible) != 0;
        // The owned drive is number 0 and the secured volume sits on drive 1, so a row with both
        // conditions keeps them apart: laying out the volume does not overwrite the owned drive.
        if (c.extra & kOwnedDrive) drive(0, {.factory = false, .owned = true});
        if (c.extra & kSecuredLD) secured_logical_drive();
        start();
        Held h{record()};
        // The first change leaves the record with mode 1 pending. Asking for mode 1 again must
        // then answer 2, although the controller itself is still in mode 2, so the check compares
        // with the pending mode.
        if (c.extra & kDisableFirst) ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 1), 1u);
        // The check has to run before the act, because a successful act records the new mode and
        // the same question would then be answered with 2.
        EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMode(h.r, c.wanted), c.expected);
        // For the mode, 1 means recorded and 2 means refused. Other acts in this file use other
        // values, so the number must not be carried over from one act to the next.
        EXPECT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, c.wanted), c.expected == 0 ? 1u : 2u);
    }
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMode(nullptr, 2), 1u);
    // Remote mode needs the controller's remote support.
    fresh(0x03);
    model().mode = 1;
    model().other_status = 0;
    start();
    Held h{record()};
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMode(h.r, 3), 7u);
}

// The remote enable of the commit: 8 for an adapter password state asked
// without a password, 3 when the controller refuses, else 0.
TEST_F(ManagedSED, RemoteEnableCodes) {
    // Rows reuse one controller and model, so each sets both the mode and the password state and
    // starts the library again.
    struct Case {
        const char* name;
        uint8_t mode;
        bool adapter_password_state;  // shown enabled, none stored
        uint32_t expected;
        size_t written;
    };
    const Case cases[] = {
        {"the adapter password state without a password", 0, true, 8, 0},
        {"the controller refuses", 0, false, 3, 1},
        {"enabled from disabled", 1, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().mode = c.mode;
        model().adapter_password_state = c.adapter_password_state;
        start();
        // Clears what earlier rows sent, so that the counted writes belong to this row's commit.
        sim::model().clear_journal();
        Held h{record()};
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 3), 1u);
        EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), c.expected);
        // Counted before the direct call below, which may send another enable command of its own.
        EXPECT_EQ(writes(msed::kEnableRemote).size(), c.written);
        // The direct call repeats the commit's step and is compared on code 8 alone. After a row
        // that succeeded the controller is no longer in its first state, so the other codes need
        // not repeat.
        EXPECT_EQ(_OV_EnableRemoteSEDEncryption(h.r) == 8, c.expected == 8);
    }
    EXPECT_EQ(_OV_EnableRemoteSEDEncryption(nullptr), 3u);
}

TEST_F(ManagedSED, LocalModeEnabledWithTheDefaultIdentifier) {
    start();
    char fallback[40];
    OV_GetSEDEncryptionDefaultMasterKeyIdentifier(cda(), fallback, sizeof fallback);
    char wwn[40], product[40];
    OV_GetControllerWWN(cda(), wwn, sizeof wwn);
    OV_GetControllerProductID(cda(), product, sizeof product);
    ASSERT_GT(std::strlen(wwn), 0u);
    // The default identifier is the controller's WWN followed directly by its product ID. The
    // length check above guards against two empty strings comparing equal.
    EXPECT_EQ(std::string(fallback), std::string(wwn) + product);

    Held h{record()};
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 2), 1u);
    // Local mode needs a master key, so the commit stops with 5. The record keeps its pending
    // mode, and the same record succeeds once the key is added.
    EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), 5u);  // no master key yet
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKey(h.r, kKey, 33), 1u);
    ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), 0u);
    const std::vector<Bytes> sent = writes(msed::kEnableLocal);
    ASSERT_EQ(sent.size(), 1u);
    // The command has three 32-byte fields at offsets 0, 32 and 64 for the adapter password, the
    // master key and the identifier, which makes 96 bytes, and 4 more bytes follow. The password
    // field is empty here because none was asked for.
    ASSERT_EQ(sent[0].size(), 100u);
    EXPECT_EQ(text_at(sent[0], 0, 32), "");
    EXPECT_EQ(text_at(sent[0], 32, 32), kKey);
    // The identifier field holds 32 bytes, so a longer default is cut there. The identifier read
    // back below is compared with the same cut text.
    EXPECT_EQ(text_at(sent[0], 64, 32), std::string(fallback).substr(0, 32));
    // The area was refreshed: the status word shows local mode.
    EXPECT_EQ(status() & 0x2F, 0x22u);
    char id[64];
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), id, sizeof id),
                 std::string(fallback).substr(0, 32).c_str());
    // The default identifier needs 33 bytes.
    kvtest::captured().clear();
    // Fills the buffer with a visible character, so the empty result below must have been written
    // by the call and cannot be left over. A size of 32 is one byte below the required 33.
    std::memset(fallback, 'x', sizeof fallback);
    EXPECT_STREQ(OV_GetSEDEncryptionDefaultMasterKeyIdentifier(cda(), fallback, 32), "");
    EXPECT_TRUE(kvtest::logged("Assertion 'size >= kMinDefaultMasterKeyIdentifierBufferSize' failed"));
}

TEST_F(ManagedSED, LocalModeWithAdapterPasswordAndIdentifier) {
    start();
    Held h{record()};
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 2), 1u);
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKey(h.r, kKey, 64), 1u);
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKeyIdentifier(h.r, "MY-ID", 6), 1u);
    // Turning the password state on answers 0 for success, while the mode, key and identifier acts
    // just above answer 1.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, 1), 0u);
    // State 1 asks for a password.
    EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), 8u);
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 33), 0u);
    // The second request names the password already recorded in this record, not one the
    // controller holds, and is refused with 4.
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 33), 4u);  // the same again
    // Drops the earlier log lines, so the expected text and the search for secrets below apply to
    // what the commit writes.
    kvtest::captured().clear();
    ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), 0u);
    const std::vector<Bytes> sent = writes(msed::kEnableLocal);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text_at(sent[0], 0, 32), kPassword);
    EXPECT_EQ(text_at(sent[0], 64, 32), "MY-ID");
    EXPECT_EQ(model().adapter_password, kPassword);
    // The log tells only that the secrets are there.
    EXPECT_TRUE(kvtest::logged("SED config for update: Flags=0x0000001F, NewMasterKey=Not Empty, "
                               "NewAdapterPassword=Not Empty\n   Current SED config: Mode=1, MasterKeyId=\n"
                               "   Pending SED config: Mode=2, MasterKeyId=MY-ID\n"));
    // Both secrets were in this commit's command, so finding neither in the log shows that the
    // text "Not Empty" is printed in their place.
    EXPECT_EQ(kvtest::all_log().find(kKey), std::string::npos);
    EXPECT_EQ(kvtest::all_log().find(kPassword), std::string::npos);
    EXPECT_EQ(status() & 0x3F, 0x32u);
}

TEST_F(ManagedSED, MasterKeyAndIdentifierChecks) {
    local();
    start();
    Held h{record()};
    struct Case {
        const char* name;
        const char* key;
        uint32_t size;
        uint32_t expected;
    };
    // The text ends at its zero byte or at the size, whichever comes first. Twelve valid
    // characters with size 7 become seven, one below the minimum, and give 5. Seven characters in
    // a 33-byte buffer fail in the same way, while eight pass, so the bytes after the terminator
    // do not count towards the length.
    const Case cases[] = {
        {"no key but a size", nullptr, 8, 3},
        {"a key with size 0", kKey, 0, 4},
        {"an empty key withdraws", "", 1, 0},
        {"7 characters in a 33-byte buffer", "Aa1!Aa1", 33, 5},
        {"8 characters in a 33-byte buffer", "Aa1!Aa1!", 33, 0},
        {"16 characters", "Aa1!Aa1!Aa1!Aa1!", 17, 0},
        {"17 characters", "Aa1!Aa1!Aa1!Aa1!A", 18, 0},
        {"32 characters in a 33-byte buffer", "Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!", 33, 0},
        {"the size cuts the text", "Aa1!Aa1!Aa1!", 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKey(h.r, c.key, c.size), c.expected);
    }
    // The identifier is compared with the one the controller already has, which local() set to
    // LOCAL-ID. The size of 33 does not matter to the comparison.
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(h.r, "LOCAL-ID", 33), 6u);  // already the one
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(h.r, "NEW-ID", 33), 0u);
    // A new adapter password without a mode change blocks the key and the identifier.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, 1), 0u);
    // From here the record carries a new password and no mode change. The same situation is 6 for
    // the key check and 7 for the identifier check, as the two number their codes differently.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 10), 0u);
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKey(h.r, kOtherKey, 13), 6u);
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(h.r, "NEW-ID", 7), 7u);
    // Disabled mode pending: nothing to set.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 1), 1u);
    // The pending disable is tested before the pending password: the key check changes from 6 to
    // 2, and the password check answers 2 although this very password is already recorded.
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKey(h.r, kKey, 13), 2u);
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 10), 2u);
}

// The master key and identifier checks, every code in their order (the
// master key's 8 needs current mode 3 with another pending mode, which no act
// allows: disabling makes it 2 first).
TEST_F(ManagedSED, MasterKeyAndIdentifierCodesInTheirOrder) {
    // How a row brings the controller or the record into the state it needs. kRemote and
    // kWaitingOnPassword change the model before the start, while kDisablePending and
    // kPasswordPending change the record after it.
    enum Setup { kNoRecord, kDisablePending, kRemote, kLocal, kPasswordPending, kWaitingOnPassword };
    struct Case {
        const char* name;
        Setup setup;
        const char* text;
        uint32_t size;
        uint32_t key, identifier;
    };
    // One text goes through both checks, so a row holds two expected codes. LOCAL-ID is a refused
    // key because it has no lower-case letter or digit (5), but as an identifier it is well formed
    // and merely the present one (6). From there on the identifier's codes are one higher than the
    // key's for the same reason.
    const Case cases[] = {
        {"no record", kNoRecord, kKey, 13, 1, 1},
        {"a disable pending", kDisablePending, kKey, 13, 2, 2},
        {"remote mode", kRemote, kKey, 13, 9, 9},
        {"a size without a text", kLocal, nullptr, 8, 3, 3},
        {"a text with size 0", kLocal, kKey, 0, 4, 4},
        {"an empty text withdraws", kLocal, "", 1, 0, 0},
        {"a text the rules refuse", kLocal, "ab\tc", 5, 5, 5},
        {"the pending identifier again", kLocal, "LOCAL-ID", 9, 5, 6},
        {"a new adapter password without a mode change", kPasswordPending, kOtherKey, 13, 6, 7},
        {"waiting on the adapter password", kWaitingOnPassword, kOtherKey, 13, 7, 8},
        {"a new key and identifier", kLocal, kOtherKey, 13, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(kAllModes);
        local();
        // Assigned after local(), which sets mode 2.
        if (c.setup == kRemote) model().mode = 3;
        model().waiting_on_adapter_password = c.setup == kWaitingOnPassword;
        start();
        Held h{c.setup == kNoRecord ? nullptr : record()};
        if (c.setup == kDisablePending) ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 1), 1u);
        if (c.setup == kPasswordPending) {
            ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, 1), 0u);
            ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 10), 0u);
        }
        // Both calls are checks and record nothing, so the second sees the same record as the
        // first.
        EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKey(h.r, c.text, c.size), c.key);
        EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(h.r, c.text, c.size), c.identifier);
    }
}

TEST_F(ManagedSED, AdapterPasswordChecksTakeTheTextWithinTheSize) {
    local();
    start();
    Held h{record()};
    // The password state has to be on first. With it off, well-formed passwords would be refused
    // with 6 and the length cases could not be told apart.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, 1), 0u);
    struct Case {
        const char* name;
        std::string password;
        uint32_t size;
        uint32_t expected;
    };
    // The size of 33 is the same for the first four rows, so the answers depend on the text alone:
    // seven characters give 5, eight or more give 0. An empty text with size 1 is accepted as a
    // withdrawal, while a text with size 0 is an argument fault and gives 1.
    const Case cases[] = {
        {"7 characters", "Pa-w0rd", 33, 5},
        {"8 characters", "Pa-sw0rd", 33, 0},
        {"16 characters", "Pa-sw0rdPa-sw0rd", 33, 0},
        {"17 characters", "Pa-sw0rdPa-sw0rdX", 33, 0},
        {"a password without its size", kPassword, 0, 1},
        {"an empty password", "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanChangeControllerSEDEncryptionAdapterPassword(h.r, c.password.c_str(), c.size), c.expected);
    }
    // A key change pending without a mode change.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKey(h.r, kOtherKey, 13), 1u);
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 10), 3u);
}

TEST_F(ManagedSED, AdapterPasswordStateRules) {
    struct Case {
        const char* name;
        uint8_t sed_flags, mode;
        bool key_obtained, kms_inactive;
        uint8_t state;
        uint32_t expected;
    };
    // Flag 0x10 beside the three mode flags, 0x17 together, takes away the adapter password in
    // remote mode and gives 5. With support, remote mode also needs the key obtained and the key
    // service active, and the lack of either gives the same 4. Asking for the state already in
    // force gives 3.
    const Case cases[] = {
        {"disabled", kAllModes, 1, true, false, 1, 2},
        {"local, enabling", kAllModes, 2, true, false, 1, 0},
        {"local, already off", kAllModes, 2, true, false, 0, 3},
        {"remote without adapter password support", kAllModes | 0x10, 3, true, false, 1, 5},
        {"remote without the key from the server", kAllModes, 3, false, false, 1, 4},
        {"remote with the key service inactive", kAllModes, 3, true, true, 1, 4},
        {"remote with the key", kAllModes, 3, true, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses flags() rather than fresh(), so the model carries over between rows. That works
        // because a row assigns the three model fields it depends on, and no row commits.
        flags(c.sed_flags);
        model().mode = c.mode;
        model().remote_key_obtained = c.key_obtained;
        model().kms_inactive = c.kms_inactive;
        start();
        Held h{record()};
        EXPECT_EQ(OV_CanChangeControllerSEDEncryptionAdapterPasswordState(h.r, c.state), c.expected);
        // This act answers 0 for success and 1 for a refusal, whatever the check's code was.
        EXPECT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, c.state), c.expected == 0 ? 0u : 1u);
    }
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionAdapterPasswordState(nullptr, 1), 1u);
}

TEST_F(ManagedSED, AdapterPasswordCommit) {
    local();
    start();
    {
        // The inner scope destroys the first record before a new one is made from the changed
        // controller.
        Held h{record()};
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, 1), 0u);
        // A valid current key does not help here: the check for a password under state 1 comes
        // before it.
        EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, kKey, 13), 8u);  // state 1 without a password
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 10), 0u);
        // A password change in local mode must prove knowledge of the current key. Without it the
        // answer is 6, and a key that breaks the rules gives 7. Both are decided in the library,
        // as the count of writes below shows.
        EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), 6u);
        EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, "weak", 5), 7u);
        EXPECT_EQ(sed_writes(), 0u);
        // The wrong current key: the controller refuses.
        EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, kOtherKey, 13), 3u);
        ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, kKey, 13), 0u);
        const std::vector<Bytes> sent = writes(msed::kAdapterPassword);
        // Two writes, because the refused attempt was sent as well. The second is the one the
        // controller took.
        ASSERT_EQ(sent.size(), 2u);
        // 64 bytes are two 32-byte fields: the new password at 0 and the current master key at 32.
        ASSERT_EQ(sent[1].size(), 64u);
        EXPECT_EQ(text_at(sent[1], 0, 32), kPassword);
        EXPECT_EQ(text_at(sent[1], 32, 32), kKey);
    }
    EXPECT_EQ(status() & 0x10, 0x10u);
    // Disabling the adapter password sends an empty one.
    Held h{record()};
    // Turning the state off needs no call that sets a password. The commit still needs the current
    // key, which is passed below.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, 0), 0u);
    ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, kKey, 13), 0u);
    EXPECT_EQ(model().adapter_password, "");
    // Nothing to commit.
    Held none{record()};
    EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(none.r, kKey, 13), 2u);
    EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(nullptr, kKey, 13), 1u);
}

TEST_F(ManagedSED, LocalKeyChangeAndDisable) {
    local();
    start();
    {
        Held h{record()};
        // A key change and an identifier change go out together as a single command when the
        // record is committed.
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKey(h.r, kOtherKey, 13), 1u);
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKeyIdentifier(h.r, "SECOND", 7), 1u);
        ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, kKey, 13), 0u);
        const std::vector<Bytes> sent = writes(msed::kChangeLocalMasterKey);
        ASSERT_EQ(sent.size(), 1u);
        // 96 bytes are three 32-byte fields: the current key, the new key and the identifier. The
        // current key comes from the commit's arguments and not from the record.
        ASSERT_EQ(sent[0].size(), 96u);
        EXPECT_EQ(text_at(sent[0], 0, 32), kKey);
        EXPECT_EQ(text_at(sent[0], 32, 32), kOtherKey);
        EXPECT_EQ(text_at(sent[0], 64, 32), "SECOND");
    }
    EXPECT_EQ(model().master_key, kOtherKey);
    Held h{record()};
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 1), 1u);
    // Disabling takes no current key, so the commit is given null and size 0.
    ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), 0u);
    EXPECT_EQ(journal().count_bmic(kManagedSED, msed::kDisable, 0, false), 1u);
    EXPECT_EQ(status() & 0xF, 1u);
}

TEST_F(ManagedSED, RemoteModeEnable) {
    start();
    {
        Held h{record()};
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 3), 1u);
        ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, nullptr, 0), 0u);
        const std::vector<Bytes> sent = writes(msed::kEnableRemote);
        ASSERT_EQ(sent.size(), 1u);
        // Remote mode without an adapter password has nothing to fill in, so the command is 322
        // zero bytes.
        EXPECT_EQ(sent[0], Bytes(322, 0));
    }
    EXPECT_EQ(status() & 0xF, 3u);
    // Remote keys come from the key server.
    Held h{record()};
    // The controller is now in mode 3 and a new record has read that, so both checks refuse with 9
    // although the texts are valid for local mode.
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKey(h.r, kKey, 13), 9u);
    EXPECT_EQ(OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(h.r, "ID", 3), 9u);
    // The direct call bypasses the checks above and tests just its own argument: no key gives 6,
    // and a key of 12 characters fails the remote length of 32 with 7.
    EXPECT_EQ(_OV_UpdateRemoteSEDMasterKey(h.r, nullptr, 0), 6u);
    EXPECT_EQ(_OV_UpdateRemoteSEDMasterKey(h.r, kKey, 13), 7u);
}

// Remote keys are bytes: a zero among them goes to the controller as it is,
// at most 32 of them, never read past the size the caller gives.
TEST_F(ManagedSED, RemoteKeysGoAsTheirBytes) {
    // Three letters, a zero and 28 letters make 32 bytes. Code that treated the key as a C string
    // would send three of them.
    const std::string zero_at_3 = std::string("ABC") + '\0' + std::string(28, 'k');
    std::string forty(40, 'r');
    forty[5] = 0;
    struct Case {
        const char* name;
        std::string buffer;  // the caller's buffer, exactly this long
        uint32_t size;
        std::string sent;    // the field's bytes before its zero padding
        uint32_t remote;     // the remote key change's answer
    };
    // The same buffer is used for two commands that judge its length differently. The adapter
    // password commit accepts 40 bytes and sends the first 32, and accepts 20 and pads them. The
    // remote key change wants 32 and answers 7 to both. Size 33 with a final zero counts as 32
    // bytes and a terminator, so it passes.
    const Case cases[] = {
        {"32 bytes with a zero at 3", zero_at_3, 32, zero_at_3, 0},
        {"32 bytes and their terminator", std::string(32, 'q') + '\0', 33, std::string(32, 'q'), 0},
        {"40 bytes: the first 32 go", forty, 40, forty.substr(0, 32), 7},
        {"20 bytes", std::string(20, 's'), 20, std::string(20, 's'), 7},
    };
    // Takes 32 raw bytes and does not stop at a zero, unlike text_at, because the zero inside the
    // key is the point of the test.
    const auto field = [](const Bytes& b, size_t off) { return Bytes(b.begin() + off, b.begin() + off + 32); };
    const auto padded = [](const std::string& s) {
        Bytes b(s.begin(), s.end());
        b.resize(32, 0);
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(kAllModes);
        model().mode = 3;
        start();
        // The key lives in a heap block of exactly the stated size. In two rows no zero byte ends
        // it, so a read past the size leaves the allocation, where a memory checker can report it.
        const std::unique_ptr<char[]> key(new char[c.buffer.size()]);
        std::memcpy(key.get(), c.buffer.data(), c.buffer.size());
        Held h{record()};
        // In remote mode the adapter password commit carries the current key as well, which makes
        // it a way to see how the key's bytes are copied.
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(h.r, 1), 0u);
        ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 10), 0u);
        ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(h.r, key.get(), c.size), 0u);
        const std::vector<Bytes> password = writes(msed::kAdapterPassword);
        ASSERT_EQ(password.size(), 1u);
        EXPECT_EQ(field(password[0], 32), padded(c.sent));
        // Separates the two commands, so the count below covers the remote key change alone.
        sim::model().clear_journal();
        EXPECT_EQ(_OV_UpdateRemoteSEDMasterKey(h.r, key.get(), c.size), c.remote);
        const std::vector<Bytes> remote = writes(msed::kChangeRemoteMasterKey);
        // A refused key must not be sent, so the number of writes is 0 for answer 7 and 1 for
        // answer 0.
        ASSERT_EQ(remote.size(), c.remote == 0 ? 1u : 0u);
        if (c.remote == 0) EXPECT_EQ(field(remote[0], 0), padded(c.sent));
    }
}

// A foreign key and its identifier are bytes too.
TEST_F(ManagedSED, ForeignKeysGoAsTheirBytes) {
    // "FK", a zero and 29 letters make 32 bytes, and the identifier is four bytes with a zero at
    // index 2. Their sizes are passed explicitly, since the length cannot be found from the text.
    const std::string key = std::string("FK") + '\0' + std::string(29, 'f');
    const std::string identifier = std::string("ID") + '\0' + "X";
    local();
    model().foreign_key = key;
    drive(10, {.factory = false, .owned = true, .foreign = true});
    start();
    const std::unique_ptr<char[]> k(new char[key.size()]), id(new char[identifier.size()]);
    std::memcpy(k.get(), key.data(), key.size());
    std::memcpy(id.get(), identifier.data(), identifier.size());
    ASSERT_EQ(OV_DoImportControllerForeignSED(cda(), k.get(), 32, id.get(), 4), 1u);
    const std::vector<Bytes> sent = writes(msed::kImport);
    ASSERT_EQ(sent.size(), 1u);
    // In the import command 128 bytes for the drives come first, then 32 for the key at 128 and 32
    // for the identifier at 160. The four identifier bytes are followed by zero padding.
    EXPECT_EQ(Bytes(sent[0].begin() + 128, sent[0].begin() + 160), Bytes(key.begin(), key.end()));
    Bytes expected_id(identifier.begin(), identifier.end());
    expected_id.resize(32, 0);
    EXPECT_EQ(Bytes(sent[0].begin() + 160, sent[0].begin() + 192), expected_id);
    EXPECT_FALSE(model().drives[10].foreign) << "the controller took the key it holds";
}

TEST_F(ManagedSED, HelpersOverDrivesAndLogicalDrives) {
    local();
    drive(0, {.factory = false, .owned = true});
    drive(1);
    start();
    EXPECT_EQ(_OV_ControllerHasOwnedSED(cda()), 1u);
    EXPECT_EQ(_OV_DisableControllerSEDEncryption(cda()), 1u);
    EXPECT_EQ(journal().count_bmic(kManagedSED, msed::kDisable, 0, false), 1u);
    // The model changes behind the library's back, so a start() is needed before the helper can
    // report that no owned drive is left.
    model().drives[0].owned = false;
    start();
    EXPECT_EQ(_OV_ControllerHasOwnedSED(cda()), 0u);
    EXPECT_EQ(_OV_ControllerHasSEDEnabledLD(cda()), 0u);
    // A null controller reads as "no owned drive", not as an error code.
    EXPECT_EQ(_OV_ControllerHasOwnedSED(nullptr), 0u);
}

// ---- Drive operations

TEST_F(ManagedSED, TakeOwnershipThenShownOwned) {
    local();
    drive(4);
    // Neither in factory state nor owned, which makes it a drive that the ownership check refuses
    // with 5.
    drive(5, {.factory = false});
    start();
    SEDDriveSelectionForUpdate* r = nullptr;
    ASSERT_EQ(OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(cda(), &r), 0u);
    EXPECT_EQ(OV_UpdatePhysicalDriveSEDEncryptionTakeOwnershipInfo(r), 2u);  // nothing selected
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionTakeOwnership(r, 5), 5u);       // not in factory state
    // Taking ownership answers 1 when the drive was added to the selection and 2 when it was not.
    // The second call for drive 4 is refused because the selection already holds it, so it leaves
    // the selection unchanged.
    EXPECT_EQ(OV_DoPhysicalDriveSEDEncryptionTakeOwnership(r, 4), 1u);
    EXPECT_EQ(OV_DoPhysicalDriveSEDEncryptionTakeOwnership(r, 4), 2u);
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionTakeOwnership(r, 4), 6u);
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionTakeOwnership(r, 384), 7u);
    // 0x10004 has 4 in its low 16 bits. If the number were shortened, drive 4 would be found
    // already selected and the answer would be 6 instead of 7.
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionTakeOwnership(r, 0x10004), 7u);  // not drive 4 cut to 16 bits
    ASSERT_EQ(OV_UpdatePhysicalDriveSEDEncryptionTakeOwnershipInfo(r), 0u);
    OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(r);
    const std::vector<Bytes> sent = writes(msed::kTakeOwnership);
    ASSERT_EQ(sent.size(), 1u);
    // The command is a bitmap of 128 bytes with one bit for a drive: drive n is bit n % 8 of byte
    // n / 8. Drive 4 is bit 4 of byte 0, hence 0x10, and the full comparison shows that no other
    // drive is named.
    Bytes expected(128, 0);
    expected[0] = 0x10;
    EXPECT_EQ(sent[0], expected);
    EXPECT_TRUE(model().drives[4].owned);
    // The area was refreshed: the drive now reads as owned, not in factory state.
    const uint64_t info = OV_GetPhysicalDriveEncryptionInfo(cda(), 4);
    // Bit 23 shows the drive as owned and bit 5 shows factory state. One command sets the first
    // and clears the second.
    EXPECT_EQ(info & (1u << 23), 1u << 23);
    EXPECT_EQ(info & (1u << 5), 0u);
    EXPECT_EQ(_OV_ControllerHasOwnedSED(cda()), 1u);
}

TEST_F(ManagedSED, TakeOwnershipRefusals) {
    local();
    struct Case {
        const char* name;
        msed::Drive d;
        uint32_t extra_features;  // more dwDriveFeatureFlags bits
        uint32_t expected;
    };
    const Case cases[] = {
        {"not an SED", {.sed = false}, 0, 2},
        {"factory state while a qualification runs", {}, 1u << 8, 4},
        {"an SED operation in progress", {}, 1u << 16, 4},
        {"owned already, not in factory state", {.factory = false, .owned = true}, 0, 5},
        {"in factory state", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive(6, c.d);
        start();
        sim::Buffer& id = sim::config::pd_identify(ctrl(), 6);
        // Adds the row's bits to those already in the word, since replacing it would lose what
        // marks the drive as an SED in this state. The start() that follows makes the library read
        // the changed word.
        id.put_u32(sim::config::pd::kDriveFeatureFlags, id.u32(sim::config::pd::kDriveFeatureFlags) | c.extra_features);
        start();
        SEDDriveSelectionForUpdate* r = nullptr;
        ASSERT_EQ(OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(cda(), &r), 0u);
        EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionTakeOwnership(r, 6), c.expected);
        OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(r);
        // The loop keeps one controller, so bits added for one row are cleared before the next.
        sim::config::pd_identify(ctrl(), 6).put_u32(sim::config::pd::kDriveFeatureFlags, 0);
    }
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionTakeOwnership(nullptr, 6), 1u);
}

TEST_F(ManagedSED, SelectionMakersCodes) {
    SEDDriveSelectionForUpdate* r = nullptr;
    SEDImportForUpdate* i = nullptr;
    struct Case {
        const char* name;
        uint8_t sed_flags, mode;
        uint32_t other_status;
        uint32_t ownership, revert, import;
    };
    // The three makers test similar conditions but number them differently, so one row holds three
    // codes: no managed SED is 1, 2 and 1, and a busy controller is 4, 4 and 5. A foreign SED is
    // required for an import selection alone.
    const Case cases[] = {
        {"no managed SED", kNoManagedSED, 2, 0, 1, 2, 1},
        {"disabled", kAllModes, 1, 0, 3, 3, 3},
        {"busy", kAllModes, 2, 1u << 6, 4, 4, 5},
        {"no foreign SED", kAllModes, 2, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flags(c.sed_flags);
        model().mode = c.mode;
        model().other_status = c.other_status;
        start();
        EXPECT_EQ(OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(cda(), &r), c.ownership);
        // Destroy gets the pointer by value, so r still holds the old address afterwards. A maker
        // that refuses must set it to null, or a row placed after a successful one would destroy
        // the same record twice.
        OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(r);
        EXPECT_EQ(OV_GetPhysicalDriveSEDEncryptionRevertForUpdate(cda(), &r), c.revert);
        OV_DestroyPhysicalDriveSEDEncryptionRevertForUpdate(r);
        EXPECT_EQ(OV_GetPhysicalDriveSEDEncryptionImportForUpdate(cda(), &i), c.import);
        OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(i);
    }
    EXPECT_EQ(OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(cda(), nullptr), 5u);
    EXPECT_EQ(OV_GetPhysicalDriveSEDEncryptionRevertForUpdate(cda(), nullptr), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveSEDEncryptionImportForUpdate(cda(), nullptr), 6u);
}

TEST_F(ManagedSED, RevertSelectedTwice) {
    local();
    drive(7, {.factory = false, .owned = true});
    drive(8);
    start();
    SEDDriveSelectionForUpdate* r = nullptr;
    ASSERT_EQ(OV_GetPhysicalDriveSEDEncryptionRevertForUpdate(cda(), &r), 0u);
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionRevert(r, 8), 3u);  // in factory state already
    // Revert answers 0 for a drive it selected and 1 for a refusal, the reverse of what the
    // ownership act suggests. The second call for drive 7 is refused and the selection keeps the
    // drive once.
    EXPECT_EQ(OV_DoPhysicalDriveSEDEncryptionRevert(r, 7), 0u);
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionRevert(r, 7), 5u);
    EXPECT_EQ(OV_DoPhysicalDriveSEDEncryptionRevert(r, 7), 1u);
    ASSERT_EQ(OV_UpdatePhysicalDriveSEDEncryptionRevertInfo(r), 0u);
    OV_DestroyPhysicalDriveSEDEncryptionRevertForUpdate(r);
    ASSERT_EQ(writes(msed::kRevert).size(), 1u);
    // The same kind of bitmap as for taking ownership: drive 7 is bit 7 of byte 0, hence 0x80.
    EXPECT_EQ(writes(msed::kRevert)[0][0], 0x80);
    EXPECT_TRUE(model().drives[7].factory);
    // Bit 5 is factory state, read back through the library to show that the commit refreshed its
    // data and not just the simulated drive.
    EXPECT_EQ(OV_GetPhysicalDriveEncryptionInfo(cda(), 7) & (1u << 5), 1u << 5);
}

TEST_F(ManagedSED, ImportDrivesWithTheForeignKey) {
    local();
    model().foreign_key = "FOREIGN-KEY";
    drive(9, {.factory = false, .owned = true, .foreign = true, .locked = true});
    start();
    sim::config::pd_identify(ctrl(), 9).put_u8(sim::config::pd::kEvenMoreDeviceFlags, 0);
    SEDImportForUpdate* r = nullptr;
    ASSERT_EQ(OV_GetPhysicalDriveSEDEncryptionImportForUpdate(cda(), &r), 0u);
    const uint32_t basic = OV_GetPhysicalDriveBasicInfo(cda(), 9);
    const uint32_t first = OV_CanPhysicalDriveSEDEncryptionImport(r, 9);
    // Bit 0x80 of the drive's basic information tells whether it supports import. Without it the
    // check must answer 2, and the rest cannot be tested.
    if (!(basic & 0x80)) {
        EXPECT_EQ(first, 2u);  // the drive does not support import
        // The skip below returns from the test, and this record is not in a Held, so it has to be
        // destroyed first.
        OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(r);
        GTEST_SKIP() << "the fixture's drives do not report import support";
    }
    EXPECT_EQ(OV_DoPhysicalDriveSEDEncryptionImport(r, 9), 1u);
    EXPECT_EQ(OV_CanPhysicalDriveSEDEncryptionImport(r, 9), 6u);
    // The largest size is 33, that is 32 bytes and a terminator, so 34 is refused whatever the
    // text is. The key's fault is 3 and the identifier's is 4, which also covers an identifier
    // given with size 0. The selection survives these refusals and is committed below.
    EXPECT_EQ(OV_UpdatePhysicalDriveSEDEncryptionImportInfo(r, "FOREIGN-KEY", 34, nullptr, 0), 3u);
    EXPECT_EQ(OV_UpdatePhysicalDriveSEDEncryptionImportInfo(r, "FOREIGN-KEY", 12, "ID", 34), 4u);
    EXPECT_EQ(OV_UpdatePhysicalDriveSEDEncryptionImportInfo(r, "FOREIGN-KEY", 12, "ID", 0), 4u);
    EXPECT_EQ(sed_writes(), 0u);
    ASSERT_EQ(OV_UpdatePhysicalDriveSEDEncryptionImportInfo(r, "FOREIGN-KEY", 12, "FOREIGN-ID", 11), 0u);
    OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(r);
    const std::vector<Bytes> sent = writes(msed::kImport);
    ASSERT_EQ(sent.size(), 1u);
    // 128 bytes of drive bitmap, 32 of key and 32 of identifier make 192, and 2 more bytes follow.
    // Drive 9 is bit 1 of byte 1, hence 0x02.
    ASSERT_EQ(sent[0].size(), 194u);
    EXPECT_EQ(sent[0][1], 0x02);
    EXPECT_EQ(text_at(sent[0], 128, 32), "FOREIGN-KEY");
    EXPECT_EQ(text_at(sent[0], 160, 32), "FOREIGN-ID");
    EXPECT_FALSE(model().drives[9].foreign);
}

TEST_F(ManagedSED, ImportEveryForeignSED) {
    local();
    model().foreign_key = "FOREIGN-KEY";
    drive(10, {.factory = false, .owned = true, .foreign = true});
    drive(11, {.factory = false, .owned = true, .foreign = true});
    drive(12);
    start();
    struct Case {
        const char* name;
        const char* key;
        uint32_t key_size;
        const char* id;
        uint32_t id_size;
        uint32_t expected;
    };
    // The check accepts a call without key and identifier, so a host can ask whether an import is
    // possible before it has them. A size of 34, or a text and size that do not go together, is
    // still refused.
    const Case cases[] = {
        {"no arguments", nullptr, 0, nullptr, 0, 0},
        {"a key of size 34", "K", 34, nullptr, 0, 5},
        {"a size without a key", nullptr, 4, nullptr, 0, 5},
        {"an identifier without a size", "K", 2, "ID", 0, 6},
        {"an identifier of size 34", "K", 2, "ID", 34, 6},
        {"key and identifier", "K", 2, "ID", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanImportControllerForeignSED(cda(), c.key, c.key_size, c.id, c.id_size), c.expected);
    }
    // The same empty arguments that the check allows are refused by the act, which cannot import
    // without a key.
    EXPECT_EQ(OV_DoImportControllerForeignSED(cda(), nullptr, 0, nullptr, 0), 2u);  // the act needs the key
    EXPECT_EQ(OV_DoImportControllerForeignSED(cda(), "FOREIGN-KEY", 12, nullptr, 0), 1u);
    const std::vector<Bytes> sent = writes(msed::kImport);
    ASSERT_EQ(sent.size(), 1u);
    // Drives 10 and 11 are bits 2 and 3 of byte 1: 0x04 + 0x08 = 0x0C. Drive 12 is present but not
    // foreign, so its bit stays clear.
    EXPECT_EQ(sent[0][1], 0x0C);  // drives 10 and 11
    EXPECT_EQ(text_at(sent[0], 160, 32), "");
    // The act also refreshed the library's view, so the check finds no foreign SED without another
    // start().
    EXPECT_EQ(OV_CanImportControllerForeignSED(cda(), nullptr, 0, nullptr, 0), 3u);  // none left
}

TEST_F(ManagedSED, PSIDRevert) {
    local();
    drive(13, {.factory = false, .owned = true, .psid = "ABCDEFGH12345678"});
    drive(14, {.sed = false});
    start();
    // The PSID has 16 characters, so its size with the terminator is 17. For this check 0 means
    // allowed.
    EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda(), 13, "ABCDEFGH12345678", 17), 0u);
    EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda(), 13, "ABCD-FGH12345678", 17), 6u);
    EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda(), 13, nullptr, 17), 6u);
    EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda(), 14, "ABCDEFGH12345678", 17), 4u);
    EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda(), 400, "ABCDEFGH12345678", 17), 2u);
    // The wrong PSID has the right form, so the rule lets it through and the controller refuses
    // it. That is why two commands are counted below.
    EXPECT_EQ(OV_DoRevertPhysicalDriveSEDEncryptionPSID(cda(), 13, "WRONGPSID1234567", 17), 1u);  // refused
    EXPECT_EQ(OV_DoRevertPhysicalDriveSEDEncryptionPSID(cda(), 13, "ABCDEFGH12345678", 17), 0u);
    const std::vector<Bytes> sent = writes(msed::kPSIDRevert);
    ASSERT_EQ(sent.size(), 2u);
    // 36 bytes are a four-byte little-endian drive number followed by a 32-byte PSID field. The
    // number is a plain value here and not a bit in a map.
    ASSERT_EQ(sent[1].size(), 36u);
    EXPECT_EQ(sim::le32(sent[1], 0), 13u);
    EXPECT_EQ(text_at(sent[1], 4, 32), "ABCDEFGH12345678");
    EXPECT_TRUE(model().drives[13].factory);
    // Without managed SED support: failed or non-SED drives first, then 1.
    flags(kNoManagedSED);
    start();
    // The drive's own state is tested before the controller's support: drive 14, which is no SED,
    // still gives 4, while the proper SED gets as far as 1.
    EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda(), 14, "ABCDEFGH12345678", 17), 4u);
    EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(cda(), 13, "ABCDEFGH12345678", 17), 1u);
}

TEST_F(ManagedSED, UnlockWithTheAdapterPassword) {
    local(kPassword);
    model().waiting_on_adapter_password = true;
    model().attempts_left = 3;
    start();
    const std::string long33(33, 'a');
    // The text is 33 characters long, one more than a password may have, so it is refused even
    // though it ends within the stated size of 40. For this check 1 means allowed and the other
    // numbers are reasons.
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), long33.c_str(), 40), 6u);
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), "", 1), 6u);
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), kPassword, 10), 1u);
    // A well-formed wrong password goes to the controller and costs an attempt, so the model's
    // count falls from 3 to 2.
    EXPECT_EQ(OV_DoUnlockControllerWithSEDEncryption(cda(), "Wrong-pa55", 11), 0u);
    EXPECT_EQ(model().attempts_left, 2u);
    EXPECT_EQ(OV_DoUnlockControllerWithSEDEncryption(cda(), kPassword, 10), 1u);
    const std::vector<Bytes> sent = writes(msed::kUnlock);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1].size(), 32u);
    EXPECT_EQ(text_at(sent[1], 0, 32), kPassword);
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), kPassword, 10), 7u);  // not waiting any more
    // Builds up reasons for refusal in turn without removing the earlier ones. No attempts left
    // gives 5, then an empty stored password gives 4, then disabled mode gives 3, so a more basic
    // reason is tested before the others.
    model().waiting_on_adapter_password = true;
    model().attempts_left = 0;
    start();
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), kPassword, 10), 5u);
    model().adapter_password = "";
    start();
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), kPassword, 10), 4u);
    model().mode = 1;
    start();
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), kPassword, 10), 3u);
}

// Every code of the adapter password check, in the order it tests them.
TEST_F(ManagedSED, AdapterPasswordCodesInTheirOrder) {
    // States of the controller and the record for a row. The two password-off states leave the
    // stored adapter password empty, and the others store one.
    enum Setup {
        kNoRecord,
        kDisablePending,
        kKeyPending,
        kPasswordOn,
        kPasswordRecorded,
        kPasswordOff,
        kRemoteKMSDown,
        kRemoteKMSDownPasswordOff,
    };
    struct Case {
        const char* name;
        Setup setup;
        const char* password;
        uint32_t size;
        uint32_t expected;
    };
    // Code 1 stands for three things here: no record, a password without a size, and a size
    // without a password. With the state off, code 6 comes before the key service test, so remote
    // mode with the service inactive gives 6 when off and 7 when on. "Pa-w0rd" with size 8 is
    // seven characters and a terminator, too short by one.
    const Case cases[] = {
        {"no record", kNoRecord, kPassword, 10, 1},
        {"a disable pending", kDisablePending, kPassword, 10, 2},
        {"a key change pending without a mode change", kKeyPending, kPassword, 10, 3},
        {"a password without its size", kPasswordOn, kPassword, 0, 1},
        {"a size without a password", kPasswordOn, nullptr, 10, 1},
        {"an empty password withdraws", kPasswordOn, "", 1, 0},
        {"the password already recorded", kPasswordRecorded, kPassword, 10, 4},
        {"a password the rules refuse", kPasswordOn, "Pa-w0rd", 8, 5},
        {"the adapter password state off", kPasswordOff, kPassword, 10, 6},
        {"neither password nor size, state off", kPasswordOff, nullptr, 0, 6},
        {"the state off, remote with the key service inactive", kRemoteKMSDownPasswordOff, kPassword, 10, 6},
        {"remote with the key service inactive", kRemoteKMSDown, kPassword, 10, 7},
        {"a new password", kPasswordOn, kPassword, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(kAllModes);
        // A stored password makes the state read as on. kOtherKey serves as that password because
        // it differs from kPassword, so a request for kPassword is a real change.
        local(c.setup == kPasswordOff || c.setup == kRemoteKMSDownPasswordOff ? "" : kOtherKey);
        if (c.setup == kRemoteKMSDown || c.setup == kRemoteKMSDownPasswordOff) {
            model().mode = 3;
            model().kms_inactive = true;
        }
        start();
        Held h{c.setup == kNoRecord ? nullptr : record()};
        if (c.setup == kDisablePending) ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMode(h.r, 1), 1u);
        if (c.setup == kKeyPending) ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKey(h.r, kOtherKey, 13), 1u);
        if (c.setup == kPasswordRecorded) ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(h.r, kPassword, 10), 0u);
        EXPECT_EQ(OV_CanChangeControllerSEDEncryptionAdapterPassword(h.r, c.password, c.size), c.expected);
        // The act answers 0 when it recorded the password. The condition also asks for a password
        // and a size, so a row without them expects a refusal even if the check were to allow it.
        EXPECT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(h.r, c.password, c.size),
                  c.expected == 0 && c.password && c.size ? 0u : 1u);
    }
}

// What a drive row adds to the drive or the controller.
enum DriveTweak : uint32_t {
    kAskAbsent = 1 << 0,       // ask about a drive number with no drive
    kAskBeyond = 1 << 1,       // ask about the first number the controller does not support
    kFailed = 1 << 2,          // failed with no named reason
    kErasing = 1 << 3,         // an erase in progress
    kInLogicalDrive = 1 << 4,  // a data drive of logical drive 0
    kQualifying = 1 << 5,      // an SED qualification running
    kShingled = 1 << 6,        // host-managed shingled recording
    kMultiLUN = 1 << 7,        // a drive of two LUNs
    kSelectedFirst = 1 << 8,   // selected once before the check
    kDisabledAfter = 1 << 9,   // managed SED disabled after the record was made
    // The maker is not called, so the check, the act and the destroy function get a null record.
    kNoRecordMade = 1 << 10,
    kNoManagedSEDSupport = 1 << 11,
    kBusy = 1 << 12,            // an SED operation in progress on the controller
    kForeignElsewhere = 1 << 13,  // another drive a foreign controller owns
    kNoController = 1 << 14,      // the check is handed no controller
};
// d is the drive's state in the model, tweaks are DriveTweak bits on top of it, and expected is
// the check's code, with 0 for allowed.
struct DriveCase {
    const char* name;
    msed::Drive d;
    uint32_t tweaks;
    uint32_t expected;
};
// Both numbers are below 384. An absent drive thus tests a supported number with nothing there,
// which is a different path from a number out of range even where the code is the same.
constexpr uint16_t kTableDrive = 6, kAbsentDrive = 250;

class ManagedSEDDrives : public ManagedSED {
protected:
    // Lays the row's drive out and starts the controller in local mode;
    // returns the drive number to ask about.
    uint32_t lay_out_row(const DriveCase& c) {
        // Starting from a new controller keeps one row's damage, such as a failed drive or an
        // extra volume, away from the next.
        fresh((c.tweaks & kNoManagedSEDSupport) ? kNoManagedSED : kAllModes);
        local();
        if (c.tweaks & kBusy) model().other_status = 1u << 5;
        drive(kTableDrive, c.d);
        // The import maker refuses when no foreign SED is present. Rows whose own drive is not
        // foreign need this second one to get a record at all.
        if (c.tweaks & kForeignElsewhere) drive(9, {.factory = false, .owned = true, .foreign = true});
        namespace pd = sim::config::pd;
        sim::Buffer& id = sim::config::pd_identify(ctrl(), kTableDrive);
        // Must follow drive(), which sets the flags byte to 0x01. The reason byte is cleared too,
        // so the drive is failed without a named reason.
        if (c.tweaks & kFailed) id.put_u8(pd::kDeviceFlags, 0x00).put_u8(pd::kLastFailureReason, 0);
        if (c.tweaks & kErasing) id.put_u16(pd::kExtraDeviceFlags, id.u16(pd::kExtraDeviceFlags) | 0x10);
        if (c.tweaks & kQualifying) id.put_u32(pd::kDriveFeatureFlags, id.u32(pd::kDriveFeatureFlags) | 1u << 8);
        if (c.tweaks & kShingled) id.put_u32(pd::kMiscDriveFlags, id.u32(pd::kMiscDriveFlags) | 1u << 11);
        if (c.tweaks & kMultiLUN) id.put_u8(pd::kMultiLUNCount, 2);
        if (c.tweaks & kInLogicalDrive) {
            fx().identify()
                .put_u16(fx::identify::kMaximumLogicalDevicesSupported, 64)
                .put_u16(fx::identify::kExtendedLogicalUnitCount, 1);
            // The volume uses the row's own drive and has no secured flag set, so a refusal comes
            // from its being a data drive and not from SED protection.
            sim::config::lay_out_logical_drive(ctrl(), 0, {kTableDrive}, 0, 1000);
            fx().logical_drive_status(0).put_u32(sim::config::lds::kFixedStructureLength, 1100);
        }
        // Nothing present at the number: neither in the present map nor directly attached.
        if (c.tweaks & kAskAbsent) sim::config::pd_identify(ctrl(), kAbsentDrive).put_u8(pd::kPhysicalBox, 1);
        start();
        // The absent number wins over the one out of range if a row has both bits. 384 is the
        // first number beyond the limit set by lay_out.
        return (c.tweaks & kAskAbsent) ? kAbsentDrive : (c.tweaks & kAskBeyond) ? 384u : kTableDrive;
    }
    // Runs a selection check's table: the check, then its act on a fresh record.
    template <class Record, class Make, class Can, class Do, class Destroy>
    void run(const DriveCase* cases, size_t n, Make make, Can can, Do act, Destroy destroy, uint32_t selected) {
        for (size_t i = 0; i < n; ++i) {
            const DriveCase& c = cases[i];
            SCOPED_TRACE(c.name);
            const uint32_t pd = lay_out_row(c);
            Record* r = nullptr;
            if (!(c.tweaks & kNoRecordMade)) ASSERT_EQ(make(cda(), &r), 0u);
            if (c.tweaks & kSelectedFirst) ASSERT_EQ(act(r, pd), selected);
            // The makers refuse a disabled controller, so the mode can change only after the
            // record exists. Re-initializing the controller handle lets the check see the new mode
            // while the record stays in use.
            if (c.tweaks & kDisabledAfter) {
                model().mode = 1;
                OV_ReInitializeCDA(cda());
            }
            EXPECT_EQ(can(r, pd), c.expected);
            // Compares just success or refusal with the check's verdict. The act has to run after
            // the check, since a selected drive would be reported as selected already.
            EXPECT_EQ(act(r, pd) == selected, c.expected == 0);
            destroy(r);
        }
    }
};

TEST_F(ManagedSEDDrives, TakeOwnershipCodesInTheirOrder) {
    // The tests run in the order 7, 8, 12, 9, 2, 3, 4, 5, 6, 10, 11 once there is a record. Rows
    // with two faults prove it: a failed drive that is no SED gives 8 and not 2, an erase on a
    // data drive gives 12 and not 9, and a shingled drive of two LUNs gives 10 and not 11.
    const DriveCase cases[] = {
        {"no record", {}, kNoRecordMade, 1},
        {"no drive at the number", {}, kAskAbsent, 7},
        {"a number the controller does not support", {}, kAskBeyond, 7},
        {"a failed drive", {}, kFailed, 8},
        {"a failed drive that is no SED", {.sed = false}, kFailed, 8},
        {"an erase in progress", {}, kErasing, 12},
        {"an erase in progress on a drive of a logical drive", {}, kErasing | kInLogicalDrive, 12},
        {"a data drive of a logical drive", {}, kInLogicalDrive, 9},
        {"a data drive that is no SED", {.sed = false}, kInLogicalDrive, 9},
        {"not an SED", {.sed = false}, 0, 2},
        {"not an SED, managed SED disabled", {.sed = false}, kDisabledAfter, 2},
        {"managed SED disabled", {}, kDisabledAfter, 3},
        {"disabled while a qualification runs", {}, kDisabledAfter | kQualifying, 3},
        {"a qualification running", {}, kQualifying, 4},
        {"a qualification running on a drive not in factory state", {.factory = false}, kQualifying, 4},
        {"not in factory state", {.factory = false, .owned = true}, 0, 5},
        {"not in factory state, shingled", {.factory = false}, kShingled, 5},
        {"selected already", {}, kSelectedFirst, 6},
        {"shingled recording", {}, kShingled, 10},
        {"shingled recording of two LUNs", {}, kShingled | kMultiLUN, 10},
        {"two LUNs", {}, kMultiLUN, 11},
        {"in factory state", {}, 0, 0},
    };
    run<SEDDriveSelectionForUpdate>(cases, std::size(cases), OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate,
        OV_CanPhysicalDriveSEDEncryptionTakeOwnership, OV_DoPhysicalDriveSEDEncryptionTakeOwnership,
        OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate, 1u);
}

TEST_F(ManagedSEDDrives, RevertCodesInTheirOrder) {
    const msed::Drive kOwned{.factory = false, .owned = true};
    // After the record the order is 7, 8, 2, 3, 9, 4, 5, 6. A foreign drive in factory state gives
    // 3, so factory state comes before foreign, and a foreign drive that is not owned gives 9, so
    // foreign comes before ownership.
    const DriveCase cases[] = {
        {"no record", kOwned, kNoRecordMade, 1},
        {"no drive at the number", kOwned, kAskAbsent, 7},
        {"a number the controller does not support", kOwned, kAskBeyond, 7},
        {"a failed drive", kOwned, kFailed, 8},
        {"a failed drive that is no SED", {.sed = false}, kFailed, 8},
        {"not an SED", {.sed = false}, 0, 2},
        {"in factory state", {}, 0, 3},
        {"in factory state and foreign", {.foreign = true}, 0, 3},
        {"foreign", {.factory = false, .owned = true, .foreign = true}, 0, 9},
        {"foreign, not owned", {.factory = false, .foreign = true}, 0, 9},
        {"not owned", {.factory = false}, 0, 4},
        {"selected already", kOwned, kSelectedFirst, 5},
        {"a data drive of a logical drive", kOwned, kInLogicalDrive, 6},
        {"owned", kOwned, 0, 0},
    };
    // The final 0 is the revert act's success value. With 1 here, each row would compare against
    // the refusal instead.
    run<SEDDriveSelectionForUpdate>(cases, std::size(cases), OV_GetPhysicalDriveSEDEncryptionRevertForUpdate,
        OV_CanPhysicalDriveSEDEncryptionRevert, OV_DoPhysicalDriveSEDEncryptionRevert,
        OV_DestroyPhysicalDriveSEDEncryptionRevertForUpdate, 0u);
}

TEST_F(ManagedSEDDrives, ImportCodesInTheirOrder) {
    const msed::Drive kForeign{.factory = false, .owned = true, .foreign = true};
    // Put into each row so that the maker finds a foreign SED on drive 9 even when drive 6 is
    // none. Otherwise it would answer 4 and the row could not start.
    constexpr uint32_t k = kForeignElsewhere;
    // Here the controller's mode is tested before the drive's kind: a drive that is no SED on a
    // disabled controller gives 4, while the ownership check gives its "not an SED" code in that
    // case. A drive that is not foreign gives 5, whether it is owned or in factory state.
    const DriveCase cases[] = {
        {"no record", kForeign, k | kNoRecordMade, 1},
        {"no drive at the number", kForeign, k | kAskAbsent, 2},
        {"a number the controller does not support", kForeign, k | kAskBeyond, 2},
        {"managed SED disabled", kForeign, k | kDisabledAfter, 4},
        {"managed SED disabled, a drive that is no SED", {.sed = false}, k | kDisabledAfter, 4},
        {"not an SED", {.sed = false}, k, 3},
        {"not an SED, a data drive of a logical drive", {.sed = false}, k | kInLogicalDrive, 3},
        {"owned by this controller", {.factory = false, .owned = true}, k, 5},
        {"in factory state", {}, k, 5},
        {"selected already", kForeign, k | kSelectedFirst, 6},
        {"a data drive of a logical drive", kForeign, k | kInLogicalDrive, 7},
        {"a foreign SED", kForeign, k, 0},
    };
    run<SEDImportForUpdate>(cases, std::size(cases), OV_GetPhysicalDriveSEDEncryptionImportForUpdate,
                            OV_CanPhysicalDriveSEDEncryptionImport, OV_DoPhysicalDriveSEDEncryptionImport,
                            OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate, 1u);
}

TEST_F(ManagedSEDDrives, PSIDRevertCodesInTheirOrder) {
    constexpr const char* kPSID = "ABCDEFGH12345678";
    // The model's drive holds the same PSID that the rows pass, so the last row can succeed at the
    // controller as well as in the check.
    const msed::Drive owned{.factory = false, .owned = true, .psid = kPSID};
    const msed::Drive not_sed{.sed = false, .psid = kPSID};
    struct Case {
        DriveCase row;
        const char* psid;
    };
    // Code 1 appears at two points: first for no controller, and later for no managed SED support,
    // after the tests for an absent, a failed and a non-SED drive. A busy controller comes next
    // with 7, then the volume with 5, the PSID with 6, shingled recording with 8 and two LUNs with
    // 9.
    const Case cases[] = {
        {{"no controller", owned, kNoController, 1}, kPSID},
        {{"no drive at the number", owned, kAskAbsent, 2}, kPSID},
        {{"a number the controller does not support", owned, kAskBeyond, 2}, kPSID},
        {{"a failed drive", owned, kFailed, 3}, kPSID},
        {{"a failed drive, no managed SED support", owned, kFailed | kNoManagedSEDSupport, 3}, kPSID},
        {{"not an SED", not_sed, 0, 4}, kPSID},
        {{"not an SED, no managed SED support", not_sed, kNoManagedSEDSupport, 4}, kPSID},
        {{"no managed SED support", owned, kNoManagedSEDSupport, 1}, kPSID},
        {{"no managed SED support, busy", owned, kNoManagedSEDSupport | kBusy, 1}, kPSID},
        {{"an SED operation in progress", owned, kBusy, 7}, kPSID},
        {{"an SED operation in progress on a drive of a logical drive", owned, kBusy | kInLogicalDrive, 7}, kPSID},
        {{"a data drive of a logical drive", owned, kInLogicalDrive, 5}, kPSID},
        {{"a data drive of a logical drive, no PSID", owned, kInLogicalDrive, 5}, nullptr},
        {{"no PSID", owned, 0, 6}, nullptr},
        {{"a PSID the rule refuses", owned, 0, 6}, "ABCD-FGH12345678"},
        {{"a PSID the rule refuses, shingled", owned, kShingled, 6}, "ABCD-FGH12345678"},
        {{"shingled recording", owned, kShingled, 8}, kPSID},
        {{"shingled recording of two LUNs", owned, kShingled | kMultiLUN, 8}, kPSID},
        {{"two LUNs", owned, kMultiLUN, 9}, kPSID},
        {{"an owned SED with its PSID", owned, 0, 0}, kPSID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.name);
        const uint32_t pd = lay_out_row(c.row);
        PCDA controller = (c.row.tweaks & kNoController) ? nullptr : cda();
        // Both PSID texts in the table have 16 characters, so 17 covers them with the terminator.
        // A row without a PSID passes size 0 along with null.
        const uint32_t size = c.psid ? 17 : 0;
        EXPECT_EQ(OV_CanRevertPhysicalDriveSEDEncryptionPSID(controller, pd, c.psid, size), c.row.expected);
        EXPECT_EQ(OV_DoRevertPhysicalDriveSEDEncryptionPSID(controller, pd, c.psid, size), c.row.expected == 0 ? 0u : 1u);
        // The act repeats the check itself, so a refused row must leave no revert command on the
        // wire.
        EXPECT_EQ(writes(msed::kPSIDRevert).size(), c.row.expected == 0 ? 1u : 0u);
    }
}

// Every code of the import of every foreign SED, in the order it tests them.
TEST_F(ManagedSED, ImportEveryForeignSEDCodesInTheirOrder) {
    struct Case {
        const char* name;
        uint8_t sed_flags, mode;
        bool waiting;  // on the adapter password
        uint32_t other_status;
        bool foreign;  // a foreign SED present
        const char* key;
        uint32_t key_size;
        const char* id;
        uint32_t id_size;
        uint32_t expected;
    };
    const char* kForeignKey = "FOREIGN-KEY";
    // The rows keep the faults of later tests in place while removing the earlier ones. The first
    // row has no support, waits, is busy, has no foreign drive and a bad key size, yet gives 1.
    // The sequence that results is 1, 2, 7, 4, 3, 5, 6.
    const Case cases[] = {
        {"no managed SED support", kNoManagedSED, 2, true, 1u << 5, false, "K", 34, nullptr, 0, 1},
        {"managed SED disabled", kAllModes, 1, false, 1u << 5, false, "K", 34, nullptr, 0, 2},
        {"waiting on the adapter password", kAllModes, 2, true, 1u << 5, false, "K", 34, nullptr, 0, 7},
        {"an SED operation in progress", kAllModes, 2, false, 1u << 5, false, "K", 34, nullptr, 0, 4},
        {"no foreign SED", kAllModes, 2, false, 0, false, "K", 34, nullptr, 0, 3},
        {"a key of size 34", kAllModes, 2, false, 0, true, "K", 34, "ID", 0, 5},
        {"an identifier without a size", kAllModes, 2, false, 0, true, "K", 2, "ID", 0, 6},
        {"the foreign key", kAllModes, 2, false, 0, true, kForeignKey, 12, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.sed_flags);
        local();
        // Set after local(), which would put the mode back to 2.
        model().mode = c.mode;
        model().waiting_on_adapter_password = c.waiting;
        model().other_status = c.other_status;
        model().foreign_key = kForeignKey;
        if (c.foreign) drive(10, {.factory = false, .owned = true, .foreign = true});
        start();
        EXPECT_EQ(OV_CanImportControllerForeignSED(cda(), c.key, c.key_size, c.id, c.id_size), c.expected);
        // This act answers 1 for an import and 2 for a refusal, while the import of one array
        // answers 0 and 1.
        EXPECT_EQ(OV_DoImportControllerForeignSED(cda(), c.key, c.key_size, c.id, c.id_size),
                  c.expected == 0 ? 1u : 2u);
        EXPECT_EQ(writes(msed::kImport).size(), c.expected == 0 ? 1u : 0u);
    }
}

// Every code of the unlock check, in the order it tests them; 1 allows.
TEST_F(ManagedSED, UnlockCodesInTheirOrder) {
    struct Case {
        const char* name;
        uint8_t sed_flags, mode;
        const char* stored;  // the adapter password the controller holds
        uint8_t attempts_left;
        bool waiting;
        const char* password;
        uint32_t size;
        uint32_t expected;
    };
    // The first row has every fault at once, and each following row mends one: support, mode,
    // stored password, attempts, waiting, and last the password itself. The code a row gives is
    // therefore the next test in line, which shows that 7 comes before 6.
    const Case cases[] = {
        {"no managed SED support", kNoManagedSED, 1, "", 0, false, "", 1, 2},
        {"managed SED disabled", kAllModes, 1, "", 0, false, "", 1, 3},
        {"no adapter password", kAllModes, 2, "", 0, false, "", 1, 4},
        {"no attempts left", kAllModes, 2, kPassword, 0, false, "", 1, 5},
        {"not waiting on the adapter password", kAllModes, 2, kPassword, 3, false, "", 1, 7},
        {"an empty password", kAllModes, 2, kPassword, 3, true, "", 1, 6},
        {"the adapter password", kAllModes, 2, kPassword, 3, true, kPassword, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.sed_flags);
        local(c.stored);
        model().mode = c.mode;
        model().attempts_left = c.attempts_left;
        model().waiting_on_adapter_password = c.waiting;
        start();
        EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(cda(), c.password, c.size), c.expected);
        // The act answers 1 when the controller took the password and 0 otherwise, so it agrees
        // with the check on 1 but does not pass on the check's reasons.
        EXPECT_EQ(OV_DoUnlockControllerWithSEDEncryption(cda(), c.password, c.size), c.expected == 1 ? 1u : 0u);
        EXPECT_EQ(writes(msed::kUnlock).size(), c.expected == 1 ? 1u : 0u);
    }
    // A null controller is answered like one without managed SED support.
    EXPECT_EQ(OV_CanUnlockControllerWithSEDEncryption(nullptr, kPassword, 10), 2u);
}

// Every code of the import of a foreign SED array (array 0: logical drive 0 on
// drive 6), in the order it tests them.
TEST_F(ManagedSED, ImportForeignSEDArrayCodesInTheirOrder) {
    const msed::Drive foreign{.factory = false, .owned = true, .foreign = true};
    const msed::Drive owned{.factory = false, .owned = true};
    struct Case {
        const char* name;
        bool no_controller;
        uint8_t sed_flags, mode;
        bool waiting;  // on the adapter password
        msed::Drive d;
        bool secured;  // the logical drive secured by its drives
        bool failed;   // drive 6 failed
        uint32_t key_size;
        const char* id;
        uint32_t id_size;
        uint32_t expected;
    };
    // Later faults stay in place here too. A disabled controller that also waits, with an
    // unsecured volume, a failed drive and bad sizes, gives 6. A failed foreign drive is noticed
    // last: with a key size of 34 the answer is 4, with a bad identifier 5, and only with good
    // arguments 9.
    const Case cases[] = {
        {"no controller", true, kAllModes, 2, false, foreign, true, false, 12, nullptr, 0, 1},
        {"no managed SED support", false, kNoManagedSED, 1, true, owned, false, true, 34, "ID", 0, 1},
        {"managed SED disabled", false, kAllModes, 1, true, owned, false, true, 34, "ID", 0, 6},
        {"waiting on the adapter password", false, kAllModes, 2, true, owned, false, true, 34, "ID", 0, 8},
        {"a volume not secured by its drives", false, kAllModes, 2, false, owned, false, true, 34, "ID", 0, 2},
        {"no foreign SED in the array", false, kAllModes, 2, false, owned, true, false, 34, "ID", 0, 3},
        {"a key of size 34", false, kAllModes, 2, false, foreign, true, true, 34, "ID", 0, 4},
        {"an identifier without a size", false, kAllModes, 2, false, foreign, true, true, 12, "ID", 0, 5},
        {"the foreign SED failed", false, kAllModes, 2, false, foreign, true, true, 12, nullptr, 0, 9},
        {"the foreign key", false, kAllModes, 2, false, foreign, true, false, 12, nullptr, 0, 0},
    };
    const char* kForeignKey = "FOREIGN-KEY";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.sed_flags);
        local();
        model().mode = c.mode;
        model().waiting_on_adapter_password = c.waiting;
        model().foreign_key = kForeignKey;
        fx().identify()
            .put_u16(fx::identify::kMaximumLogicalDevicesSupported, 64)
            .put_u16(fx::identify::kExtendedLogicalUnitCount, 1);
        drive(6, c.d);
        // Follows drive(), which would set the flags byte back to 0x01.
        if (c.failed) sim::config::pd_identify(ctrl(), 6).put_u8(sim::config::pd::kDeviceFlags, 0x00);
        sim::config::lay_out_logical_drive(ctrl(), 0, {6}, 0, 1000);
        namespace lds = sim::config::lds;
        fx().logical_drive_status(0)
            .put_u32(lds::kFixedStructureLength, 1100)
            .put_u8(lds::kManagedSEDVolumeFlags, c.secured ? 0x01 : 0x00);
        start();
        PCDA controller = c.no_controller ? nullptr : cda();
        // The key text stays the same in all rows and only its size varies: 12 is its 11
        // characters and the terminator, and 34 is beyond the limit of 33.
        EXPECT_EQ(OV_CanImportForeignSEDArray(controller, 0, kForeignKey, c.key_size, c.id, c.id_size), c.expected);
        EXPECT_EQ(OV_DoImportForeignSEDArray(controller, 0, kForeignKey, c.key_size, c.id, c.id_size),
                  c.expected == 0 ? 0u : 1u);
        const std::vector<Bytes> sent = writes(msed::kImport);
        ASSERT_EQ(sent.size(), c.expected == 0 ? 1u : 0u);
        // The array's single member is drive 6, which is bit 6 of byte 0, hence 0x40. The import
        // names the members of the array by the same drive bitmap as the other import commands.
        if (c.expected == 0) EXPECT_EQ(sent[0][0], 0x40);  // drive 6
    }
}

}  // namespace
