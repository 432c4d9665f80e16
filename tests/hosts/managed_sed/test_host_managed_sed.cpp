// Managed SED from inside: what a destroyed record leaves in its memory (read
// in the host's _OV_free, which the library's frees reach), and SED arrays of
// the working copy, whose new arrays and drives the test lays out itself.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "facts_fixture.h"
#include "host_allocator.h"
#include "korvn_config.h"
#include "kv_test.h"
#include "managed_sed.h"

namespace {

namespace cfg = sim::config;
namespace msed = sim::managed_sed;

// Twelve characters, passed with a length of 13 because the calls count the terminator. The model
// holds the same text as its master key, so a commit that hands it over as the current key is
// accepted.
constexpr const char* kKey = "Aa1!Aa1!Aa1!";
constexpr const char* kPassword = "Pass-w0rd";

// Each test first shapes the simulated controller, then calls start() or new_array(), which
// restart the library on it. The tests then read and change the library's own structures directly.
class ManagedSEDInside : public kvtest::CdaTest {
protected:
    // The simulation is only laid out here. Tests that need another mode, key or status change the
    // model before they call start().
    void SetUp() override {
        CdaTest::SetUp();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        fx().feature_pages(sim::facts::facts_pages(0, 0x07));
        // Drive number 300 is given a SED below, so the reported maximum has to lie above it.
        fx().identify().put_u16(sim::fixture::identify::kMaximumPhysicalDevicesSupported, 384);
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        m_ = &msed::install(ctrl());
        m_->mode = 2;
        m_->master_key = kKey;
        for (uint16_t pd : {0, 1, 2, 3, 300}) m_->drives[pd] = msed::Drive{};
    }
    // The watch is global to the host's allocator and points at memory already freed. Left in
    // place, it could match a later allocation at the same address in another test.
    void TearDown() override {
        kvalloc::host.watched = nullptr;
        kvalloc::host.freed.clear();
        CdaTest::TearDown();
    }
    msed::Model& model() { return *m_; }
    // Fetched from the area at each call, because the tests destroy the working copy and create
    // another.
    EDITABLE_CONFIGURATION* copy() { return cda()->editable_configuration; }
    // Restarts the library so that it reads the controller as the test has set it up by now.
    void start() {
        uninit();
        ASSERT_EQ(init(), OV_CDA_READY);
    }
    // A copy whose array 0 and its logical drives are new, as a builder leaves them.
    editable_array& new_array() {
        // The restart comes first, so each call works on a fresh copy and sees what the caller
        // changed in the simulation. The returned reference points into that copy and is dead once
        // the copy is destroyed.
        start();
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        editable_array& a = *copy()->editable_array_list[0];
        a.flags |= kEditableArrayNew;
        // The array lists its logical drives by number, and these numbers index the copy's own
        // list.
        for (uint32_t i = 0; i < a.logical_drive_count; ++i)
            copy()->editable_ld_list[a.logical_drives[i]]->flags |= kEditableLDNewDrive;
        // Zero raises neither refusal 8 nor 9; the rows that want one of them set the type
        // themselves.
        a.common_sed_type = 0;
        return a;
    }
    // Searches raw bytes, so zero bytes ahead of the text do not end the search as they would with
    // string functions.
    static bool holds(const std::vector<uint8_t>& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }

private:
    // Set by SetUp to the model installed on the controller; model() dereferences it unchecked.
    msed::Model* m_ = nullptr;
};

TEST_F(ManagedSEDInside, DestroyedRecordHoldsNoSecret) {
    start();
    SEDEncryptionInfoForUpdate* r = nullptr;
    ASSERT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), &r), 0u);
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(r, 1), 0u);
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(r, kPassword, 10), 0u);
    // Shows that the password really lies in the record in plain form. Without this the zero check
    // at the end would also pass for a record that never held it.
    ASSERT_TRUE(
        holds(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(r), reinterpret_cast<uint8_t*>(r + 1)), kPassword));
    // Set just before the destruction, so that the bytes are taken as the record is handed back.
    // From then on r must not be used.
    kvalloc::host.watched = r;
    kvalloc::host.watched_size = sizeof *r;
    OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
    // The size is checked first because all_of is true for an empty range, which would hide a free
    // that was never seen.
    ASSERT_EQ(kvalloc::host.freed.size(), sizeof(SEDEncryptionInfoForUpdate));
    EXPECT_TRUE(std::all_of(kvalloc::host.freed.begin(), kvalloc::host.freed.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ManagedSEDInside, IdentifiersStayTerminatedInTheRecord) {
    start();
    SEDEncryptionInfoForUpdate* r = nullptr;
    ASSERT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), &r), 0u);
    // The act's own copy is bounded whatever the rules say: fill the pending
    // identifier as a 256-byte text could and read the commit's log line.
    std::memset(r->pending_master_key_identifier, 'Z', sizeof r->pending_master_key_identifier);
    // Different letters tell the pending identifier from the current one in the log. Neither field
    // has a terminator left, so only a bounded copy ends the text at 256.
    std::memset(r->current_master_key_identifier, 'Y', sizeof r->current_master_key_identifier);
    // With no change flagged the commit ends with 2, but it has written its log lines by then.
    r->change_flags = 0;
    kvtest::captured().clear();
    EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(r, kKey, 13), 2u);
    const std::string log = kvtest::all_log();
    // The label in front and the line end behind fix the length: neither 255 nor 257 letters would
    // match.
    EXPECT_NE(log.find("MasterKeyId=" + std::string(256, 'Z') + "\n"), std::string::npos);
    EXPECT_NE(log.find("MasterKeyId=" + std::string(256, 'Y') + "\n"), std::string::npos);
    // An identifier as long as the field is cut to leave its terminator.
    std::memset(r->pending_master_key_identifier, 0, sizeof r->pending_master_key_identifier);
    const std::string id32(32, 'I');
    // The length is 32 characters and the terminator. This call answers 1 when it takes the
    // identifier, unlike the password calls above, which answer 0.
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKeyIdentifier(r, id32.c_str(), 33), 1u);
    EXPECT_EQ(std::string(r->pending_master_key_identifier), id32);
    OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
}

TEST_F(ManagedSEDInside, RemoteKeyChangeCarriesTheIdentifierWithItsLength) {
    // Mode and key are set before start(), so that the library comes up with remote keys already
    // in use.
    model().mode = 3;
    model().master_key.clear();
    start();
    SEDEncryptionInfoForUpdate* r = nullptr;
    ASSERT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), &r), 0u);
    // The acts refuse remote keys (they come from the key server); the commit's
    // remote path still carries what the record holds.
    const std::string current(32, 'R');
    const std::string id(200, 'Q');
    std::memcpy(r->pending_master_key_identifier, id.data(), id.size());
    // Set by hand since no act has run on this record; the test above shows a commit without
    // flagged changes ending with 2.
    r->change_flags = 0x4;
    EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(r, current.c_str(), 31), 7u);  // a remote key is 32 characters
    // 33 counts the 32 characters and the terminator. The refused commit before it has left the
    // record usable.
    ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(r, current.c_str(), 33), 0u);
    OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
    const auto sent = journal().bmic(sim::fixture::cmd::kManagedSED);
    const sim::Command* write = nullptr;
    // Reads and other addresses of the same command are passed over, and the last matching write
    // is kept. The pointer leads into the journal's commands.
    for (const sim::Command* c : sent)
        if (!c->bmic_read() && c->bmic_address() == msed::kChangeRemoteMasterKey) write = c;
    ASSERT_NE(write, nullptr);
    // The parts add up: the current key at 0, room for a new key at 32, the identifier's length at
    // 64 and the identifier from 68 on, 68 + 256 = 324. The size stays the same for an identifier
    // of 200 bytes.
    ASSERT_EQ(write->write_data.size(), 324u);
    EXPECT_EQ(std::string(write->write_data.begin(), write->write_data.begin() + 32), current);
    EXPECT_EQ(write->write_data[32], 0);  // no new key
    EXPECT_EQ(sim::le32(write->write_data, 64), 200u);
    EXPECT_EQ(std::string(write->write_data.begin() + 68, write->write_data.begin() + 268), id);
    // The simulated controller has read the identifier back by the length sent, without the unused
    // rest of the field.
    EXPECT_EQ(model().remote_identifier, id);
}

TEST_F(ManagedSEDInside, CommitRefusedWhileTheControllerIsBusy) {
    // Set before start(), so the busy state is what the library reads first.
    model().other_status = 1u << 8;  // waiting on rekey
    start();
    SEDEncryptionInfoForUpdate* r = nullptr;
    ASSERT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(cda(), &r), 0u);
    ASSERT_EQ(OV_DoChangeControllerSEDEncryptionMasterKeyIdentifier(r, "NEXT", 5), 1u);
    EXPECT_EQ(OV_UpdateControllerSEDEncryptionInfo(r, kKey, 13), 4u);
    // The status word comes through the area's cache: refreshed, the commit goes through.
    model().other_status = 0;
    OV_ReInitializeCDA(cda());
    // The record outlives both the refusal and the refresh of the area, so the identifier change
    // need not be entered again.
    ASSERT_EQ(OV_UpdateControllerSEDEncryptionInfo(r, kKey, 13), 0u);
    // One write for two commits: the refused one sent no key change.
    EXPECT_EQ(journal().count_bmic(sim::fixture::cmd::kManagedSED, msed::kChangeLocalMasterKey, 0, false), 1u);
    OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
}

TEST_F(ManagedSEDInside, NewArrayMarkedForSEDEncryption) {
    editable_array& a = new_array();
    // Without logical drives the loop below would check nothing and still pass.
    ASSERT_GT(a.logical_drive_count, 0u);
    EXPECT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), 0), 0u);
    EXPECT_EQ(OV_DoEnableEditableArraySEDEncryption(cda(), 0), 0u);
    EXPECT_NE(a.flags & kEditableArraySEDEncrypted, 0u);
    for (uint32_t i = 0; i < a.logical_drive_count; ++i)
        EXPECT_NE(copy()->editable_ld_list[a.logical_drives[i]]->flags & kEditableLDSEDEncrypt, 0u);
    // Marking is not repeatable: the check now answers 7 for an array already marked, and the act
    // turns that refusal into its plain 1.
    EXPECT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), 0), 7u);
    EXPECT_EQ(OV_DoEnableEditableArraySEDEncryption(cda(), 0), 1u);
    // The marks live in the working copy alone; nothing has been sent to the controller.
    EXPECT_EQ(journal().count_bmic(sim::fixture::cmd::kManagedSED, std::nullopt, std::nullopt, false), 0u);
}

TEST_F(ManagedSEDInside, SEDArrayRefusals) {
    struct Case {
        const char* name;
        void (*edit)(EDITABLE_CONFIGURATION&, editable_array&);
        uint32_t expected;
    };
    // Each row breaks one condition of an otherwise acceptable new array. The 0x40 is added to the
    // status, which keeps the enabled state below it, whereas 1 and 0x20 | 3 replace the whole
    // word.
    const Case cases[] = {
        {"controller encryption wanted",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.flags |= kConfigEncryptionEnabled; }, 3},
        {"management not enabled when the copy was made",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.controller_sed_encryption_status = 1; }, 5},
        {"waiting on the adapter password",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.controller_sed_encryption_status |= 0x40; }, 6},
        {"remote without adapter password or key",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.controller_sed_encryption_status = 0x20 | 3; }, 14},
        {"an existing logical drive",
         [](EDITABLE_CONFIGURATION& e, editable_array& a) {
             // Takes back the mark new_array() set, on the first logical drive only: one existing
             // drive is enough for the refusal.
             e.editable_ld_list[a.logical_drives[0]]->flags &= ~kEditableLDNewDrive;
         },
         15},
        {"an LU cache logical drive",
         [](EDITABLE_CONFIGURATION& e, editable_array& a) {
             e.editable_ld_list[a.logical_drives[0]]->lu_cache_ld_number = 5;
         },
         12},
        {"a spare shared with another array",
         [](EDITABLE_CONFIGURATION&, editable_array& a) {
             // Appends at the old count and raises it, so the spare list and its count stay in
             // step.
             a.spare_drives[a.spare_drive_count++] = cfg::arrays::kSpare;
         },
         11},
        {"drives not usable as SEDs", [](EDITABLE_CONFIGURATION&, editable_array& a) { a.common_sed_type = 1; }, 8},
        {"Opal and Enterprise drives", [](EDITABLE_CONFIGURATION&, editable_array& a) { a.common_sed_type = 6; }, 9},
    };
    // A new copy for every row keeps the edits from adding up. The array reference ends with the
    // copy at the foot of the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editable_array& a = new_array();
        c.edit(*copy(), a);
        EXPECT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), 0), c.expected);
        OV_DestroyEditableConfiguration(cda());
    }
    // A drive owned by another controller.
    model().drives[1] = msed::Drive{.factory = false, .owned = true, .foreign = true};
    // Called after the drive was changed, since the library learns of the new owner only through
    // the restart in here.
    new_array();
    EXPECT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), 0), 10u);
    // The copy holds no array 63, which gives 2; once the copy itself is gone the answer is 1,
    // even for array 0.
    EXPECT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), 63), 2u);
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), 0), 1u);
}

// Every code of the SED array check, in the order it tests them: each row
// also holds the condition of the next code, so a swap of two rows shows.
TEST_F(ManagedSEDInside, SEDArrayCodesInTheirOrder) {
    using Edit = void (*)(EDITABLE_CONFIGURATION&, editable_array&);
    // The rows fill these fields by position. In 13, 0, false, false, true the code is 13 for
    // array 0, with a copy and managed SED support present and the drive erasing. A field added in
    // the middle would shift the values of the rows after it.
    struct Case {
        const char* name;
        Edit edit;
        uint32_t expected;
        uint32_t array = 0;
        // The copy is destroyed after the edit has run, because the edit needs one to work on.
        bool no_copy = false;
        bool no_managed_sed = false;
        bool erasing = false;  // drive 0 of array 0 erasing
        bool foreign = false;  // drive 1 owned by another controller
    };
    // 0x23; together with 0x40 it meets the conditions of both 6 and 14, and 6 has to win.
    constexpr uint32_t kRemoteNoKey = 0x20 | 3;
    // The codes are not tested in numerical order. The rows give 1, 2, 3, 4, 5, 6, 14, 7, 11, 13,
    // 12, 15, 8, 9, 10 and last 0, so a new row belongs where its check stands, not where its
    // number would.
    const Case cases[] = {
        {"no working copy", [](EDITABLE_CONFIGURATION&, editable_array&) {}, 1, 0, true},
        {"an array the copy does not hold, controller encryption wanted",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.flags |= kConfigEncryptionEnabled; }, 2, 63},
        {"controller encryption wanted without managed SED support",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.flags |= kConfigEncryptionEnabled; }, 3, 0, false, true},
        {"no managed SED support", [](EDITABLE_CONFIGURATION&, editable_array&) {}, 4, 0, false, true},
        {"management not enabled, waiting on the adapter password",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.controller_sed_encryption_status = 1 | 0x40; }, 5},
        {"waiting on the adapter password, remote without adapter password or key",
         [](EDITABLE_CONFIGURATION& e, editable_array&) { e.controller_sed_encryption_status = kRemoteNoKey | 0x40; },
         6},
        {"remote without adapter password or key, marked already",
         [](EDITABLE_CONFIGURATION& e, editable_array& a) {
             // Replaces the status without the 0x40, so that 6 no longer applies and 14 is reached
             // ahead of 7.
             e.controller_sed_encryption_status = kRemoteNoKey;
             a.flags |= kEditableArraySEDEncrypted;
         },
         14},
        {"marked already, a spare shared with another array",
         [](EDITABLE_CONFIGURATION&, editable_array& a) {
             a.flags |= kEditableArraySEDEncrypted;
             a.spare_drives[a.spare_drive_count++] = cfg::arrays::kSpare;
         },
         7},
        {"a spare shared with another array, an existing array with a drive erasing",
         [](EDITABLE_CONFIGURATION&, editable_array& a) {
             a.spare_drives[a.spare_drive_count++] = cfg::arrays::kSpare;
             // 13 takes an array that is not new and an erasing drive together; the row's last
             // value supplies the drive.
             a.flags &= ~kEditableArrayNew;
         },
         11, 0, false, false, true},
        {"an existing array with a drive erasing, an LU cache logical drive",
         [](EDITABLE_CONFIGURATION& e, editable_array& a) {
             a.flags &= ~kEditableArrayNew;
             e.editable_ld_list[a.logical_drives[0]]->lu_cache_ld_number = 5;
         },
         13, 0, false, false, true},
        {"an LU cache logical drive, an existing logical drive",
         [](EDITABLE_CONFIGURATION& e, editable_array& a) {
             e.editable_ld_list[a.logical_drives[0]]->lu_cache_ld_number = 5;
             e.editable_ld_list[a.logical_drives[0]]->flags &= ~kEditableLDNewDrive;
         },
         12},
        {"an existing logical drive, drives not usable as SEDs",
         [](EDITABLE_CONFIGURATION& e, editable_array& a) {
             e.editable_ld_list[a.logical_drives[0]]->flags &= ~kEditableLDNewDrive;
             // Type 1 alone would give 8, so getting 15 shows that the logical drives are looked
             // at before the drive types.
             a.common_sed_type = 1;
         },
         15},
        {"drives not usable as SEDs, Opal and Enterprise",
         [](EDITABLE_CONFIGURATION&, editable_array& a) { a.common_sed_type = 1 | 6; }, 8},
        {"Opal and Enterprise drives, one owned by another controller",
         [](EDITABLE_CONFIGURATION&, editable_array& a) { a.common_sed_type = 6; }, 9, 0, false, false, false, true},
        {"a drive owned by another controller", [](EDITABLE_CONFIGURATION&, editable_array&) {}, 10, 0, false, false,
         false, true},
        {"a new array of SEDs in factory state", [](EDITABLE_CONFIGURATION&, editable_array&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one simulation, so support, owner and erasing state are written in both
        // directions on each pass. All three must be in place before new_array() restarts the
        // library.
        fx().feature_pages(sim::facts::facts_pages(0, c.no_managed_sed ? 0x10 : 0x07));
        model().drives[1] = c.foreign ? msed::Drive{.factory = false, .owned = true, .foreign = true} : msed::Drive{};
        sim::Buffer& id = cfg::pd_identify(ctrl(), 0);
        const uint16_t extra = id.u16(cfg::pd::kExtraDeviceFlags);
        // Only bit 0x10 changes; the other flags of the drive keep their value.
        id.put_u16(cfg::pd::kExtraDeviceFlags, static_cast<uint16_t>(c.erasing ? extra | 0x10 : extra & ~0x10));
        editable_array& a = new_array();
        c.edit(*copy(), a);
        if (c.no_copy) OV_DestroyEditableConfiguration(cda());
        // The check has to come before the act: in the last row the act marks the array, and a
        // check after it would answer 7 instead of 0.
        EXPECT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), c.array), c.expected);
        EXPECT_EQ(OV_DoEnableEditableArraySEDEncryption(cda(), c.array), c.expected == 0 ? 0u : 1u);
        OV_DestroyEditableConfiguration(cda());
    }
}

// The result packs two numbers: how many logical drives the array has in the upper 32 bits, and
// the place of the given one in the lower 32.
TEST_F(ManagedSEDInside, LogicalDrivePlaceAndCount) {
    start();
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    const editable_array& a = *copy()->editable_array_list[0];
    ASSERT_EQ(a.logical_drive_count, 2u);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Two drives give
    // 0x200000000.
    const uint64_t count = uint64_t{2} << 32;
    // The argument is the logical drive's number, not its place, so the second entry of the list
    // must come back as place 1.
    EXPECT_EQ(_OV_EditableArrayLogicalDriveAt(cda(), 0, a.logical_drives[1]), count | 1);
    EXPECT_EQ(_OV_EditableArrayLogicalDriveAt(cda(), 0, a.logical_drives[0]), count | 0);
    // Logical drive 3 is not in this array: the place becomes all ones while the count of 2 stays,
    // 0x2FFFFFFFF. For array 40, which the copy lacks, the count is 0 as well.
    EXPECT_EQ(_OV_EditableArrayLogicalDriveAt(cda(), 0, 3), count | 0xFFFFFFFFu);
    EXPECT_EQ(_OV_EditableArrayLogicalDriveAt(cda(), 40, 0), 0xFFFFFFFFu);
}

}  // namespace
