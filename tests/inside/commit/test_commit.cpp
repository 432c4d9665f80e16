// The commit of the working copy against the simulated controller: whether it
// may start, the fingerprint check, the writes of the steps the driver runs
// itself (their bytes, their order, their failure bits) and how every commit
// ends. The copy is edited directly, as the editing operations would.
#include <cstring>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "encryption.h"
#include "ld_store.h"
#include "managed_sed.h"
#include "volume_fixture.h"
#include "writeback.h"

namespace {

namespace cfg = sim::config;
namespace arr = sim::config::arrays;
namespace fx = sim::fixture;
using sim::Buffer;
using sim::Bytes;

// Stands for no number: new_drive and new_mirror store it as the lu_cache_ld_number of a drive
// without an LU cache partner, and the self-encrypting array test takes it as the sign that no
// array or drive number was handed out.
constexpr uint16_t kEnd = 0xFFFF;
// Commands the steps write, with their key (address, drive index).
namespace cmd = fx::cmd;
namespace params = fx::controller_parameters;
namespace ldc = sim::volumes::config;

// One BMIC write taken out of the journal. It holds its own copy of the payload, so a list of
// these stays usable after copy_again() has cleared the journal.
struct Write {
    uint8_t command;
    uint32_t address;
    uint16_t index;
    Bytes data;
};

// Base of the fixtures below. A test calls copy(), edits the structures it returns, commits, and
// then compares the journal with the bytes it expects. Because copy() clears the journal after
// creating the copy, what writes() returns belongs to the commit and not to the setup.
class Commit : public commit_test::CopyTest {
public:
    // SetUp reaches this through the virtual call. The tests that call restart() inside a loop
    // call it again by hand, because the layout has to be put on the restarted controller before
    // copy() reads it.
    void prepare() override {
        // The arrays must be laid out first, since the write below changes one byte of the
        // configuration they leave. kSpare / 8 picks the byte of the drive map, and the whole byte
        // becomes 0, so the bits of the seven neighbouring drive numbers are cleared with it.
        CopyTest::prepare();
        // Without the single RAID 0 drive's spare, which a controller that activates
        // spares on failure alone would refuse to commit; the rows that want a spare add one.
        cfg::ld_config(ctrl(), arr::kSingleLD).put_u8(arr::kSpareMapAt + arr::kSpare / 8, 0);
    }
    // The BMIC writes the controller received, in order.
    static std::vector<Write> writes() {
        // Reads are left out, so an empty result means that the controller was not changed, not
        // that it was not asked. A refused commit may well have read from it.
        std::vector<Write> out;
        for (const auto& c : sim::model().journal.commands)
            if (c.is_bmic() && !c.bmic_read())
                out.push_back({c.bmic_command(), c.bmic_address(), c.bmic_index(), c.write_data});
        return out;
    }
    // Filters writes() without reordering, so the result can be checked for the number of writes
    // and for their order alike.
    static std::vector<Write> writes_of(uint8_t command) {
        std::vector<Write> out;
        for (const Write& w : writes())
            if (w.command == command) out.push_back(w);
        return out;
    }
    // The drive numbers the controller received writes of `command` for, in order.
    static std::vector<uint16_t> drives_written_by(uint8_t command) {
        std::vector<uint16_t> out;
        for (const Write& w : writes_of(command)) out.push_back(w.index);
        return out;
    }
    // A fresh copy on the area a commit left; the journal and the log then hold what follows.
    EDITABLE_CONFIGURATION& copy_again() {
        // Unlike copy() this does not call init(): the area is still there and the commit has read
        // it afresh. The reference that copy() returned must not be used any more, because a
        // commit that ran has removed that copy.
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        sim::model().clear_journal();
        kvtest::captured().clear();
        return *cda()->editable_configuration;
    }
    // The error is keyed by command, address and index together. A step that writes for one
    // logical drive therefore needs that drive's number as the index, and a sub-command needs its
    // address; with the defaults it meets the writes that use 0 for both.
    void fail(uint8_t command, uint32_t address = 0, uint16_t index = 0) {
        ctrl().set_bmic_error(command, address, index, sim::Reply::fail(2, 0));
    }
    // How every commit that ran ends: no copy, and the area read afresh (the
    // controller's identify data read after the last write).
    void expect_ended() {
        // Call this before uninit(), restart() or copy_again(), since it needs both the area and
        // the journal of the commit. It holds for commits that return 3 as well as for those that
        // return 1: a failed step does not change how the commit ends.
        EXPECT_EQ(cda()->editable_configuration, nullptr);
        const auto& cmds = sim::model().journal.commands;
        // Positions count from 1, so 0 means none seen. With writes at entries 0 and 3 and the
        // identify read at entry 5, 6 > 4 passes. Without an identify read the check fails even if
        // nothing was written, because 0 is not greater than 0.
        size_t last_write = 0, last_identify = 0;
        for (size_t i = 0; i < cmds.size(); ++i) {
            if (!cmds[i].is_bmic()) continue;
            if (!cmds[i].bmic_read()) last_write = i + 1;
            if (cmds[i].bmic_read() && cmds[i].bmic_command() == fx::cmd::kIdentifyController) last_identify = i + 1;
        }
        EXPECT_GT(last_identify, last_write) << "the area is read afresh after the last write";
    }
};

// ---- Whether a commit may start

TEST_F(Commit, PrecheckCodesInTheirOrder) {
    // The edit is a plain function pointer, so the lambdas in the rows capture nothing and reach
    // the copy through their parameter alone.
    struct Case {
        const char* name;
        void (*edit)(EDITABLE_CONFIGURATION&);
        uint32_t code;
    };
    // The answers in these rows: 1 the commit may start, 3 nothing to commit, 4 a new drive is not
    // final, 6 no officer password, 7 no master key, 9 spares that cannot be used, 10 a broken LU
    // cache pair. The next test covers 2 (no copy) and 11 (firmware activation running).
    static const Case kCases[] = {
        {"nothing changed", [](EDITABLE_CONFIGURATION&) {}, 3},
        {"a controller setting", [](EDITABLE_CONFIGURATION& e) { e.flags |= kConfigSurfaceScanChanged; }, 1},
        {"the key cache (bit 17)", [](EDITABLE_CONFIGURATION& e) { e.flags |= kConfigKeyCacheChanged; }, 1},
        {"a known password alone is no change", [](EDITABLE_CONFIGURATION& e) { e.flags |= kConfigNotForUserRole; },
         3},
        {"a deleted drive", [](EDITABLE_CONFIGURATION& e) { e.deleted_ld_count = 1; }, 1},
        {"a new label", [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->flags &= ~kEditableLDLabelUnchanged; },
         1},
        {"a queued transformation", [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->flags |= 1ull << 31; }, 1},
        {"a new drive not final",
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->flags = kEditableLDNewDrive | 0x200; }, 4},
        {"a new drive, final",
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->flags = kEditableLDNewDrive | 0x201; }, 1},
        {"an LU cache drive naming nothing",
         [](EDITABLE_CONFIGURATION& e) {
             // kFreeLD is a slot without a logical drive in this layout, so the cache drive names
             // a data drive that does not exist.
             e.editable_ld_list[3]->flags |= kEditableLDLUCache | kEditableLDLUCacheChanged;
             e.editable_ld_list[3]->lu_cache_ld_number = arr::kFreeLD;
         },
         10},
        {"an LU cache drive beyond the slots",
         [](EDITABLE_CONFIGURATION& e) {
             // This number has to be refused by its value, before it could serve as an index into
             // editable_ld_list.
             e.editable_ld_list[3]->flags |= kEditableLDLUCache | kEditableLDLUCacheChanged;
             e.editable_ld_list[3]->lu_cache_ld_number = 64;
         },
         10},
        {"an LU cache drive whose data drive names another",
         [](EDITABLE_CONFIGURATION& e) {
             // The link must agree in both directions. Here drive 3 names drive 0 as its data
             // drive while drive 0 names drive 1, so the pair is broken although both numbers are
             // in range.
             e.editable_ld_list[3]->flags |= kEditableLDLUCache | kEditableLDLUCacheChanged;
             e.editable_ld_list[3]->lu_cache_ld_number = 0;
             e.editable_ld_list[0]->lu_cache_ld_number = 1;
         },
         10},
        {"an LU cache pair",
         [](EDITABLE_CONFIGURATION& e) {
             // The accepted form of the pair: drive 3 names drive 0 and drive 0 names drive 3. A
             // test or an act that sets one side must set the other too.
             e.editable_ld_list[3]->flags |= kEditableLDLUCache | kEditableLDLUCacheChanged;
             e.editable_ld_list[3]->lu_cache_ld_number = 0;
             e.editable_ld_list[0]->lu_cache_ld_number = 3;
         },
         1},
        {"an incomplete new drive beats a broken LU cache",
         [](EDITABLE_CONFIGURATION& e) {
             // Two faults at once. The cache drive alone would give 10, as in the row with 64
             // above, but the new drive's flags are replaced by the bare new-drive bit, which is
             // not final, and the answer is 4.
             e.editable_ld_list[3]->flags |= kEditableLDLUCache | kEditableLDLUCacheChanged;
             e.editable_ld_list[3]->lu_cache_ld_number = 64;
             e.editable_ld_list[0]->flags = kEditableLDNewDrive;
         },
         4},
        {"encryption without an officer password",
         [](EDITABLE_CONFIGURATION& e) {
             // The flags are assigned, not added to, so the officer password bit is certainly
             // absent. The surface scan bit is kept in so that the copy holds a counted change and
             // the answer cannot be 3.
             e.encryption = 2;
             e.flags = kConfigSurfaceScanChanged | kConfigMasterKeyKnown;
         },
         6},
        {"encryption without a master key",
         [](EDITABLE_CONFIGURATION& e) {
             // The counterpart of the row above: now the officer password is known and the master
             // key bit is the one left out, which moves the answer from 6 to 7.
             e.encryption = 2;
             e.flags = kConfigSurfaceScanChanged | kConfigCryptoOfficerPasswordKnown;
         },
         7},
        {"spares on an array of RAID 0 drives only",
         [](EDITABLE_CONFIGURATION& e) {
             // Array 1 holds just the single RAID 0 drive. The same spare is refused with
             // activation mode 0 here and accepted with mode 1 in the next row, so the mode
             // decides and not the spare itself.
             e.controller_spare_activation_mode = 0;
             e.flags |= kConfigSurfaceScanChanged;
             editable_array& a1 = *e.editable_array_list[1];
             a1.spare_drives[a1.spare_drive_count++] = arr::kSpare;
         },
         9},
        {"spares on RAID 0 with activation on failure (1)",
         [](EDITABLE_CONFIGURATION& e) {
             e.controller_spare_activation_mode = 1;
             e.flags |= kConfigSurfaceScanChanged;
             editable_array& a1 = *e.editable_array_list[1];
             a1.spare_drives[a1.spare_drive_count++] = arr::kSpare;
         },
         1},
        {"an auto-replace spare with one RAID 0 drive among others",
         [](EDITABLE_CONFIGURATION& e) {
             // Array 0 has two logical drives, and one of them becoming RAID 0 is enough to refuse
             // an auto-replace spare in mode 0. The next row differs from this one in the spare's
             // usage alone.
             e.controller_spare_activation_mode = 0;
             e.flags |= kConfigSurfaceScanChanged;
             // Array 0 gets a spare and logical drive 1 becomes RAID 0.
             editable_array& a0 = *e.editable_array_list[0];
             a0.spare_drives[a0.spare_drive_count++] = arr::kSpare;
             // Usage 3 is the auto-replace spare and usage 4, in the next row, the dedicated one.
             // With the same drives and the same mode the first gives 9 and the second 1.
             e.editable_pd_list[arr::kSpare].usage = 3;
             // The value 1 in this field is RAID 0, not RAID 1.
             e.editable_ld_list[1]->RAID_level = 1;
         },
         9},
        {"a dedicated spare with one RAID 0 drive among others",
         [](EDITABLE_CONFIGURATION& e) {
             e.controller_spare_activation_mode = 0;
             e.flags |= kConfigSurfaceScanChanged;
             editable_array& a0 = *e.editable_array_list[0];
             a0.spare_drives[a0.spare_drive_count++] = arr::kSpare;
             e.editable_pd_list[arr::kSpare].usage = 4;
             e.editable_ld_list[1]->RAID_level = 1;
         },
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        c.edit(e);
        EXPECT_EQ(_OV_CanCommitEditableConfiguration(cda()), c.code);
        // The precheck leaves the copy in place, so the row has to destroy it before the area
        // goes. Tests whose commit ran skip this call, because the commit has already removed the
        // copy.
        OV_DestroyEditableConfiguration(cda());
        uninit();
    }
}

// The number 2 has two meanings here. From the functions that only check it says that there is no
// copy; from the functions that commit it says that the commit was refused before anything was
// written, whatever the check answered.
TEST_F(Commit, PrecheckWithoutACopyAndDuringFirmwareActivation) {
    init();
    EXPECT_EQ(_OV_CanCommitEditableConfiguration(cda()), 2u);
    EXPECT_EQ(OV_CanCommitEditableConfiguration(cda()), 2u);
    EXPECT_EQ(OV_CanCommitEncryptedEditableConfiguration(cda(), 0, "Officer1!Pass"), 2u);
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 2u);
    EXPECT_EQ(OV_CommitEncryptedEditableConfigurationSafe(cda(), 0, "x", 2), 2u);
    uninit();
    EDITABLE_CONFIGURATION& e = copy();
    e.flags |= kConfigSurfaceScanChanged;
    // prepare() leaves 255 in this byte for idle. It is changed after the copy was made, so the
    // answer 11 shows that the precheck goes by the state at the time of the call and not by the
    // one at creation.
    fx().online_firmware_activation_status().put_u8(0, 0);  // running
    EXPECT_EQ(_OV_CanCommitEditableConfiguration(cda()), 11u);
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 2u);
    EXPECT_TRUE(writes().empty());
    EXPECT_NE(cda()->editable_configuration, nullptr) << "a refused commit keeps the copy";
}

TEST_F(Commit, WithoutAChangeNothingIsSent) {
    copy();
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 2u);
    EXPECT_EQ(OV_CommitEncryptedEditableConfiguration(cda(), 0, nullptr), 2u);
    EXPECT_TRUE(writes().empty());
    EXPECT_NE(cda()->editable_configuration, nullptr);
    char line[80];
    // The return value and the log differ on purpose in this check: the call returns 2 for a
    // refused commit, while its log line ends with the precheck's own code, here 3 for nothing to
    // commit.
    std::snprintf(line, sizeof line, "OV_CommitEditableConfiguration(%p):3\n", static_cast<void*>(cda()));
    EXPECT_TRUE(kvtest::logged(line));
}

TEST_F(Commit, TooManyQueuedTransformationsIsNothingToCommit) {
    // The controller's own queue (byte 53 of SENSE_EXPANSION_ABILITY) plus one of the copy.
    fx().expansion_ability().resize(118).put_u32(44, 118).put_u32(48, 118).put_u8(53, 64);
    // The copy is left unedited here. With 64 in the controller's queue the answer is still 1, so
    // a queue up to the limit counts as something to commit by itself; with 65 further down it
    // falls to 3.
    copy();
    // A queued bit that the change test does not count (bit 32 alone is counted by both).
    EXPECT_EQ(_OV_CanCommitEditableConfiguration(cda()), 1u) << "64 queued by the controller";
    // Adds a queued transformation in the copy on top of the controller's 64. The bit is itself a
    // change of the drive, so the answer stays 1; it is taken out again so that the last part
    // rests on the controller's queue alone.
    ld(0).flags |= 1ull << 32;
    EXPECT_EQ(_OV_CanCommitEditableConfiguration(cda()), 1u) << "a drive change commits whatever the queue";
    ld(0).flags &= ~(1ull << 32);
    fx().expansion_ability().put_u8(53, 65);
    // The area must be read again to hold the new 65. The copy survives this, or the check below
    // would answer 2 for a missing copy instead of 3.
    OV_ReInitializeCDA(cda());
    kvtest::captured().clear();
    EXPECT_EQ(_OV_CanCommitEditableConfiguration(cda()), 3u);
    EXPECT_TRUE(kvtest::logged("_OV_CanCommitEditableConfiguration:"));
    EXPECT_TRUE(kvtest::logged(": Assertion 'transformation_queue_size <= 64' failed: Number of queued "
                               "transformations exceeds max supported\n"));
}

TEST_F(Commit, EncryptedChecks) {
    // The model, its password and key, and the feature page have to be in place before copy()
    // initialises the area. The encryption value 2 asserted in the loop depends on all this setup.
    auto& m = sim::encryption::install(ctrl());
    m.passwords[0] = "Officer1!Pass";
    m.key_management = 3;
    m.local_key = "LocalMasterKey1";
    auto p = fx::default_feature_pages();
    p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
    fx().feature_pages(p);
    // Holds two expected answers for the same copy: plain is that of the check without a password,
    // encrypted that of the check given the role and the password. Role 0 is the crypto officer
    // and role 1 the user.
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t role;
        const char* password;
        uint32_t plain, encrypted;
    };
    // 8 says that the change needs the call with a password, 18 that the password is wrong or
    // missing, 17 that the user role may not make the change. In the first row even a wrong
    // password passes, because a surface scan change does not touch encryption.
    const Case kCases[] = {
        {"no encryption change", kConfigSurfaceScanChanged, 1, "wrong", 1, 1},
        {"an encryption change needs the password", kConfigKeyCacheChanged, 0, "Officer1!Pass", 8, 1},
        {"a wrong password", kConfigKeyCacheChanged, 0, "Wrong1!Pass", 8, 18},
        {"no password", kConfigKeyCacheChanged, 0, nullptr, 8, 18},
        {"the user may not", kConfigKeyCacheChanged | kConfigNotForUserRole, 1, "Officer1!Pass", 8, 17},
        {"the officer may", kConfigKeyCacheChanged | kConfigNotForUserRole, 0, "Officer1!Pass", 8, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        ASSERT_EQ(e.encryption, 2);
        e.flags |= c.flags;
        EXPECT_EQ(OV_CanCommitEditableConfiguration(cda()), c.plain);
        EXPECT_EQ(OV_CanCommitEncryptedEditableConfiguration(cda(), c.role, c.password), c.encrypted);
        OV_DestroyEditableConfiguration(cda());
        uninit();
    }
    // Refused by the encrypted check: nothing written, the call logged with its arguments.
    EDITABLE_CONFIGURATION& e = copy();
    e.flags |= kConfigKeyCacheChanged | kConfigNotForUserRole;
    const char* password = "Officer1!Pass";
    // The size 14 is the password's 13 characters and its terminator. Role 1 together with
    // kConfigNotForUserRole makes the check answer 17, which the commit turns into its own 2.
    EXPECT_EQ(OV_CommitEncryptedEditableConfigurationSafe(cda(), 1, password, 14), 2u);
    char line[160];
    // The log shows the address of the password and its size, not its text. The role and the size
    // are printed as given, and the number after the colon is the code of the check.
    std::snprintf(line, sizeof line, "OV_CommitEncryptedEditableConfigurationSafe(%p, 1, %p, 14):17\n",
                  static_cast<void*>(cda()), static_cast<const void*>(password));
    EXPECT_TRUE(kvtest::logged(line));
    EXPECT_TRUE(writes_of(cmd::kEncryption).empty());
    EXPECT_NE(cda()->editable_configuration, nullptr);
}

// ---- The fingerprint check

TEST_F(Commit, AChangedControllerIsNotWrittenTo) {
    EDITABLE_CONFIGURATION& e = copy();
    e.flags |= kConfigSurfaceScanChanged;
    // The controller's rebuild priority changes after the copy was made, so the fingerprint taken
    // at creation no longer matches. The requested change is a different setting, which shows that
    // the check compares the controller with its earlier state and not with what is to be written.
    fx().controller_parameters().put_u8(params::kRebuildPriority, 76);
    // This 4 is distinct from the 2 of a refused precheck: the precheck has passed, and the
    // mismatch was found after it. The log line carries 5 for the same event, and the copy is
    // kept.
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 4u);
    EXPECT_TRUE(kvtest::logged("Editable config crc check failed\n"));
    char line[80];
    std::snprintf(line, sizeof line, "OV_CommitEditableConfiguration(%p):5\n", static_cast<void*>(cda()));
    EXPECT_TRUE(kvtest::logged(line));
    EXPECT_TRUE(writes().empty());
    EXPECT_NE(cda()->editable_configuration, nullptr);
}

TEST_F(Commit, AnUnchangedControllerIsWrittenToAndTheCallsAreLogged) {
    EDITABLE_CONFIGURATION& e = copy();
    e.flags |= kConfigSurfaceScanChanged;
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    char line[80];
    std::snprintf(line, sizeof line, "OV_CommitEditableConfiguration(%p):1\n", static_cast<void*>(cda()));
    EXPECT_TRUE(kvtest::logged(line));
    // A commit that ran logs two lines with the same beginning. The newline in the first pattern
    // keeps it from being met by this longer one, so both have to be present.
    std::snprintf(line, sizeof line, "OV_CommitEditableConfiguration(%p):1/0\n", static_cast<void*>(cda()));
    EXPECT_TRUE(kvtest::logged(line));
    EXPECT_EQ(writes_of(cmd::kSetSurfaceDelay).size(), 1u);
    expect_ended();
}

// ---- The driver's own writes

TEST_F(Commit, ControllerSettingsAsSent) {
    // The flag says which step runs and the edit supplies its value. The payload is longer than
    // what a row knows about, so first_bytes is compared with its beginning alone.
    struct Case {
        const char* name;
        uint32_t flag;
        void (*edit)(EDITABLE_CONFIGURATION&);
        uint8_t command;
        uint32_t address;
        Bytes first_bytes;
    };
    static const Case kCases[] = {
        {"surface scan 301 goes as 30", kConfigSurfaceScanChanged,
         [](EDITABLE_CONFIGURATION& e) {
             // 301 lies just past the range and is replaced by 30, sent low byte first as 30, 0.
             // The third byte is the parallel scan count, here 4 as set.
             e.controller_surface_scan_priority = 301;
             e.controller_parallel_surface_scan_count = 4;
         },
         cmd::kSetSurfaceDelay, 0, {30, 0, 4}},
        {"surface scan 300 stays", kConfigSurfaceScanChanged,
         [](EDITABLE_CONFIGURATION& e) {
             // 300 is still sent as it stands: 0x012C, low byte first, gives 2C 01. The parallel
             // count of 0 goes out as 1.
             e.controller_surface_scan_priority = 300;
             e.controller_parallel_surface_scan_count = 0;
         },
         cmd::kSetSurfaceDelay, 0, {0x2C, 0x01, 1}},
        {"MNP delay unknown goes as 60", kConfigMNPDelayChanged,
         [](EDITABLE_CONFIGURATION& e) { e.controller_mnp_analysis_delay = 0xFFFF; }, cmd::kSetMNPDelay, 0, {60, 0}},
        {"MNP delay 0x1234", kConfigMNPDelayChanged,
         [](EDITABLE_CONFIGURATION& e) { e.controller_mnp_analysis_delay = 0x1234; }, cmd::kSetMNPDelay, 0, {0x34, 0x12}},
        {"survival mode on", kConfigSurvivalModeChanged,
         [](EDITABLE_CONFIGURATION& e) { e.controller_survival_mode = 3; }, cmd::kPowerMode, fx::kSetSurvivalModeAddress, {1}},
        {"survival mode off", kConfigSurvivalModeChanged,
         [](EDITABLE_CONFIGURATION& e) { e.controller_survival_mode = 0; }, cmd::kPowerMode, fx::kSetSurvivalModeAddress, {0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        e.flags |= c.flag;
        c.edit(e);
        EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
        const auto sent = writes_of(c.command);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].address, c.address);
        // The size is asserted before the comparison because the iterators below would otherwise
        // run past the end of a payload shorter than first_bytes.
        ASSERT_GE(sent[0].data.size(), c.first_bytes.size());
        EXPECT_EQ(Bytes(sent[0].data.begin(), sent[0].data.begin() + c.first_bytes.size()), c.first_bytes);
        // The four commands belong to steps with flags of their own. One flag set in the copy must
        // lead to one write and leave the other three steps silent.
        for (uint8_t other : {cmd::kSetSurfaceDelay, cmd::kSetMNPDelay, cmd::kPowerMode, cmd::kLabelLogicalDrive})
            if (other != c.command) {
                EXPECT_TRUE(writes_of(other).empty()) << int{other};
            }
        expect_ended();
        uninit();
    }
}

TEST_F(Commit, LabelsOfTheDrivesWhoseLabelChanged) {
    copy();
    // Fills the whole 64-byte field and leaves no room for a terminator, so the step must stop at
    // the width of the field. A search for the end of the string would read on into the next
    // member.
    std::memset(ld(3).logical_drive_label, 'L', sizeof ld(3).logical_drive_label);  // 64, unterminated
    ld(3).flags &= ~kEditableLDLabelUnchanged;
    // Drive 3 was edited before drive 1, yet drive 1 must be written first: the step walks the
    // drives by number and not by the order of the edits.
    std::strcpy(ld(1).logical_drive_label, "Boot volume");
    ld(1).flags &= ~kEditableLDLabelUnchanged;
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    const auto sent = writes_of(cmd::kLabelLogicalDrive);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].index, 1) << "in drive order";
    EXPECT_EQ(sent[1].index, 3);
    // The payload starts with four bytes of FF and the label follows at offset 4, which makes 4 +
    // 64 = 68 bytes for the full label. The shorter label of drive 1 is read from the same offset
    // up to its terminator.
    Bytes expected(4, 0xFF);
    expected.insert(expected.end(), 64, 'L');
    ASSERT_GE(sent[1].data.size(), 68u);
    EXPECT_EQ(Bytes(sent[1].data.begin(), sent[1].data.begin() + 68), expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data.data()) + 4), "Boot volume");
    EXPECT_TRUE(kvtest::logged("Label ld 1\n"));
    EXPECT_TRUE(kvtest::logged("Setting ld 3 label\n"));
}

TEST_F(Commit, EachOwnStepThatFailsSetsExactlyItsBitAndTheCommitGoesOn) {
    struct Case {
        const char* name;
        uint8_t command;
        uint32_t address;
        uint16_t index;
        uint64_t bit;
        const char* line;
    };
    // The MNP delay shares bit 0x2 with the controller parameters, which the CommitSteps table
    // below shows with the same value. The mask alone cannot tell these two apart, so the log line
    // is checked as well.
    const Case kCases[] = {
        {"survival mode", cmd::kPowerMode, fx::kSetSurvivalModeAddress, 0, 0x2000, "Set power mode config failed\n"},
        {"surface scan", cmd::kSetSurfaceDelay, 0, 0, 0x4000, "Set surface scan failed\n"},
        {"MNP delay (the controller-parameters bit)", cmd::kSetMNPDelay, 0, 0, 0x2, "Set MNP failed\n"},
        {"label", cmd::kLabelLogicalDrive, 0, 3, 0x1000, "Failed to label ld 3\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new controller drops the failure set by the row before. Without the restart a second
        // step would fail too, and the comparison with exactly one bit would not hold.
        restart();
        prepare();
        fail(c.command, c.address, c.index);
        EDITABLE_CONFIGURATION& e = copy();
        // Gives the three controller steps something to do, and the next line adds the label step.
        // In each row one of the four fails, and the other three must still write once.
        e.flags |= kConfigSurvivalModeChanged | kConfigSurfaceScanChanged | kConfigMNPDelayChanged;
        ld(3).flags &= ~kEditableLDLabelUnchanged;
        // 3 means that the commit ran but at least one step failed; the mask then says which. It
        // differs from 2 and 4, where nothing was written and the copy stayed.
        EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 3u);
        EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), c.bit);
        EXPECT_TRUE(kvtest::logged(c.line));
        // Every other step still wrote.
        for (uint8_t command : {cmd::kPowerMode, cmd::kSetSurfaceDelay, cmd::kSetMNPDelay, cmd::kLabelLogicalDrive})
            if (command != c.command) {
                EXPECT_EQ(writes_of(command).size(), 1u) << int{command};
            }
        expect_ended();
    }
}

TEST_F(Commit, DeletingEveryDriveOnALaterFamilyClearsTheConfiguration) {
    EDITABLE_CONFIGURATION& e = copy();
    ASSERT_GE(family(), 4);
    for (uint16_t ld : {arr::kSharedLD, arr::kFirstLD, arr::kSingleLD}) {
        // The drive is recorded by number in the list of deletions and also taken out of the copy.
        // The commit needs the number because the structure that described the drive is freed in
        // the next step.
        e.deleted_logical_drives[e.deleted_ld_count++] = ld;
        // As the delete act leaves it: the drive gone from the copy.
        _OV_free(e.editable_ld_list[ld], __FILE__, __LINE__);
        // The slot must be empty after the free, or the copy would keep a pointer to released
        // memory and the drive would still look present.
        e.editable_ld_list[ld] = nullptr;
        --e.editable_ld_count;
    }
    // The arrays stay in the copy but hold no logical drives. No change flag is set anywhere in
    // this test, so the deletions alone are what makes the commit start.
    for (uint16_t a = 0; a < e.editable_array_count; ++a) e.editable_array_list[a]->logical_drive_count = 0;
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    EXPECT_TRUE(kvtest::logged("Deleting all lds\n"));
    const auto all = writes();
    ASSERT_FALSE(all.empty());
    // One clear command stands for the three deletions, and it does so because no logical drive
    // remains. The end-to-end tests below show the other path, where a single deletion goes out as
    // a set-configuration write for that drive.
    EXPECT_EQ(writes_of(cmd::kClearConfiguration).size(), 1u);
    // The MNP delay is written again after the drives are gone; the surface scan
    // only when the same commit makes drives.
    EXPECT_EQ(writes_of(cmd::kSetMNPDelay).size(), 1u);
    EXPECT_TRUE(writes_of(cmd::kSetSurfaceDelay).empty());
    // Positions count from 1 here too. If the delay had not been written, mnp_at would stay 0 and
    // the order check would fail.
    size_t clear_at = 0, mnp_at = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].command == cmd::kClearConfiguration) clear_at = i + 1;
        if (all[i].command == cmd::kSetMNPDelay) mnp_at = i + 1;
    }
    EXPECT_LT(clear_at, mnp_at);
    expect_ended();
}

TEST_F(Commit, TheMaskSurvivesTheCopyUntilTheNextCreation) {
    fail(cmd::kSetSurfaceDelay);
    EDITABLE_CONFIGURATION& e = copy();
    e.flags |= kConfigSurfaceScanChanged;
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 3u);
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0x4000u);
    // The copy is already gone at the first reading, and here the area is read afresh as well, yet
    // the mask stays. A caller can therefore ask for the errors after the commit, as long as no
    // new copy was made, since that resets them to 0.
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0x4000u);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0u);
}

}  // namespace

namespace {


// Adds edits that take several fields at once. The helpers keep the copy consistent by hand,
// because the commit reads these fields directly: a drive's slot, the counts, its array's list and
// its own array number have to agree.
class CommitSteps : public Commit {
public:
    // The drive numbers the controller received writes of `command` for, in order.
    static std::vector<uint16_t> drives_written(uint8_t command) {
        // Repeats are kept, so comparing with an exact list also proves that no drive was written
        // twice.
        std::vector<uint16_t> out;
        for (const Write& w : writes_of(command)) out.push_back(w.index);
        return out;
    }
    // A new RAID 0 logical drive 2 behind logical drive 3 in array 1, complete and final.
    editable_ld& new_drive(EDITABLE_CONFIGURATION& e) {
        // What the controller answers for a free drive number: an empty buffer of its full length.
        cfg::ld_config(ctrl(), arr::kFreeLD).resize(652).put_u32(256, 652);
        // Taken from the library's own allocator because the copy takes the structure over and it
        // is released with _OV_free. It is zeroed next, so the fields that are not named below
        // count as 0.
        auto* l = static_cast<editable_ld*>(_OV_malloc(sizeof(editable_ld), __FILE__, __LINE__));
        std::memset(l, 0, sizeof *l);
        // The bits together describe a drive that is complete and final; a new drive without the
        // final part would stop the precheck with 4. kEditableLDLabelUnchanged keeps the label
        // step from writing for it.
        l->flags = kEditableLDNewDrive | kEditableLDLocked | kEditableLDLabelUnchanged | kEditableLDRAIDChosen |
                   kEditableLDStripChosen | kEditableLDSizeChosen | kEditableLDPlacedNew | kEditableLDPlaced;
        l->ld_number = arr::kFreeLD;
        l->editable_array_number = 1;
        l->lu_cache_ld_number = kEnd;
        l->RAID_level = OV_RAID_0;
        l->strip_size_blocks = 128;
        l->block_size_bytes = 512;
        // Array 1 has one data drive, on which logical drive 3 takes the first 2 * kBlocksPerDrive
        // blocks, so the new drive starts right after it. With RAID 0 on one drive, its size and
        // its blocks per drive are the same 100000.
        l->physical_drive_offset_block = 2 * arr::kBlocksPerDrive;
        l->physical_drive_blocks_per_drive = 100000;
        l->drive_size_blocks = 100000;
        l->sectors_per_track = 32;
        e.editable_ld_list[arr::kFreeLD] = l;
        ++e.editable_ld_count;
        editable_array& a = *e.editable_array_list[1];
        // The array has to list the drive and carry the has-new-drive flag, besides the slot and
        // the count set above.
        a.logical_drives[a.logical_drive_count++] = arr::kFreeLD;
        a.flags |= kEditableArrayHasNewLD;
        return *l;
    }
    // Moves a logical drive to another array's end, as the move act would.
    void move(EDITABLE_CONFIGURATION& e, uint16_t n, uint16_t to, uint64_t offset) {
        // The source array is found through the drive's own array number, so this has to happen
        // before that number is changed further down.
        editable_array& from = *e.editable_array_list[ld(n).editable_array_number];
        // The last entry takes the place of the removed one, so the list closes without a gap but
        // may change its order: 0, 1 without 0 becomes 1. A lone entry is copied onto itself and
        // the count falls to 0.
        for (uint16_t i = 0; i < from.logical_drive_count; ++i)
            if (from.logical_drives[i] == n) from.logical_drives[i] = from.logical_drives[--from.logical_drive_count];
        editable_array& target = *e.editable_array_list[to];
        target.logical_drives[target.logical_drive_count++] = n;
        ld(n).editable_array_number = to;
        ld(n).physical_drive_offset_block = offset;
    }
};

TEST_F(CommitSteps, TransformationsInTheirPhases) {
    struct Case {
        const char* name;
        void (*edit)(CommitSteps&, EDITABLE_CONFIGURATION&);
        std::vector<uint16_t> order;
    };
    const Case kCases[] = {
        {"ends moving up: from the highest offset down",
         [](CommitSteps& t, EDITABLE_CONFIGURATION&) {
             // Both drives move up by 1024 blocks, and the shared one lies higher on the disks. It
             // has to go first: were the lower one moved up first, it could reach into blocks that
             // the upper one still holds.
             t.ld(arr::kSharedLD).physical_drive_offset_block += 1024;
             t.ld(arr::kFirstLD).physical_drive_offset_block += 1024;
         },
         {arr::kSharedLD, arr::kFirstLD}},
        {"shrinking ends: from the lowest offset up",
         [](CommitSteps& t, EDITABLE_CONFIGURATION&) {
             // The offsets stay and the ends come down, so the order turns round and the lower
             // drive goes first. The size and the blocks per drive are cut together.
             for (uint16_t n : {arr::kSharedLD, arr::kFirstLD}) {
                 t.ld(n).drive_size_blocks -= 1024;
                 t.ld(n).physical_drive_blocks_per_drive -= 1024;
             }
         },
         {arr::kFirstLD, arr::kSharedLD}},
        {"a drive leaving its array goes first",
         [](CommitSteps& t, EDITABLE_CONFIGURATION& e) {
             // The shared drive also moves up within its array, which alone would be an ordinary
             // transformation. It still has to wait until the drive arriving from array 1 has been
             // written.
             t.ld(arr::kSharedLD).physical_drive_offset_block += 1024;
             t.move(e, arr::kSingleLD, 0, 2 * uint64_t{arr::kSharedOffset});
         },
         {arr::kSingleLD, arr::kSharedLD}},
        {"arrays gaining drives go last",
         [](CommitSteps& t, EDITABLE_CONFIGURATION& e) {
             editable_array& a0 = *e.editable_array_list[0];
             // Another data drive in the array changes how both of its logical drives are spread,
             // though neither is edited itself. They follow the shrinking drive of array 1 and
             // then go in ascending offset.
             a0.data_drives[a0.data_drive_count++] = arr::kUnassigned;
             t.ld(arr::kSingleLD).drive_size_blocks -= 1024;
         },
         {arr::kSingleLD, arr::kFirstLD, arr::kSharedLD}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        prepare();
        EDITABLE_CONFIGURATION& e = copy();
        c.edit(*this, e);
        // The rows edit the structures directly, so the flags that mark a drive for transformation
        // are not yet set. They have to be refreshed before the commit, which goes by them and
        // would otherwise send no transformation.
        _OV_RefreshEditableLogicalDriveTransformationFlags(cda());
        EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
        EXPECT_EQ(drives_written(cmd::kChangeConfiguration), c.order);
        EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0u);
        expect_ended();
    }
}

TEST_F(CommitSteps, ANewDriveIsCreatedWithItsFieldsAtTheirOffsets) {
    EDITABLE_CONFIGURATION& e = copy();
    new_drive(e);
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    const auto created = writes_of(cmd::kSetConfiguration);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].index, arr::kFreeLD);
    const Bytes& b = created[0].data;
    // The highest field read below is the eight bytes at 234, which end at 241, so this size
    // covers every access to the payload.
    ASSERT_GE(b.size(), 252u);
    // Puts eight bytes together from the last to the first, low byte first in the buffer. The
    // bytes A0 86 01 followed by zeros give 0x186A0, which is 100000. Reading byte by byte also
    // serves the field at 234, which is not aligned.
    auto u64 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
        return v;
    };
    EXPECT_EQ(u64(16), 100000u) << "qwBigBlocksInLogicalDrive";
    EXPECT_EQ(u64(234), 2u * arr::kBlocksPerDrive) << "qwExtendedOffsetToData";
    EXPECT_EQ(b[24] | b[25] << 8, 512) << "wBlockSize";
    EXPECT_EQ(b[50] | b[51] << 8, 128) << "wDistribution";
    EXPECT_EQ(b[10] | b[11] << 8, 1) << "wAssignedDrives: the array's one data drive";
    EXPECT_TRUE(kvtest::logged("Creating ld 2\n"));
    expect_ended();
}

TEST_F(CommitSteps, EachStepThatFailsSetsExactlyItsBit) {
    struct Case {
        const char* name;
        void (*edit)(CommitSteps&, EDITABLE_CONFIGURATION&);
        uint8_t command;
        uint16_t index;
        uint64_t bit;
    };
    // Four rows fail the same command, kSetConfiguration, and three of them for the same drive
    // kSingleLD, yet each expects a bit of its own. The bit therefore comes from the step that
    // wrote and not from the command that failed.
    const Case kCases[] = {
        {"deleting a drive",
         [](CommitSteps&, EDITABLE_CONFIGURATION& e) { e.deleted_logical_drives[e.deleted_ld_count++] = arr::kSingleLD; },
         cmd::kSetConfiguration, arr::kSingleLD, 0x1},
        {"controller parameters",
         [](CommitSteps&, EDITABLE_CONFIGURATION& e) {
             // The remainder keeps the new priority within 0 to 3 and makes it differ from the
             // present one: 3 becomes 0, and 1 becomes 2.
             e.controller_rebuild_priority = static_cast<uint8_t>((e.controller_rebuild_priority + 1) % 4);
             e.flags |= kConfigControllerParametersChanged;
         },
         cmd::kSetControllerParameters, 0, 0x2},
        {"spares of a drive",
         [](CommitSteps& t, EDITABLE_CONFIGURATION& e) {
             // The array holds a RAID 0 drive alone. With activation mode 0 the precheck would
             // answer 9 and no step would run, which is why the row also sets mode 1.
             editable_array& a1 = *e.editable_array_list[1];
             a1.spare_drives[a1.spare_drive_count++] = arr::kSpare;
             e.editable_pd_list[arr::kSpare].usage = 4;
             e.controller_spare_activation_mode = 1;
             t.ld(arr::kSingleLD).flags |= kEditableLDSparesChanged;
         },
         cmd::kSetConfiguration, arr::kSingleLD, 0x4},
        {"creating a drive", [](CommitSteps& t, EDITABLE_CONFIGURATION& e) { t.new_drive(e); }, cmd::kSetConfiguration,
         arr::kFreeLD, 0x40},
        {"IO bypass of a drive",
         [](CommitSteps& t, EDITABLE_CONFIGURATION&) {
             t.ld(arr::kSingleLD).flags |= kEditableLDIOBypassChanged;
             t.ld(arr::kSingleLD).logical_drive_accelerator = 3;
         },
         cmd::kSetConfiguration, arr::kSingleLD, 0x8},
        {"a transformation",
         [](CommitSteps& t, EDITABLE_CONFIGURATION&) {
             t.ld(arr::kSharedLD).physical_drive_offset_block += 1024;
             _OV_RefreshEditableLogicalDriveTransformationFlags(t.cda());
         },
         cmd::kChangeConfiguration, arr::kSharedLD, 0x10000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        prepare();
        EDITABLE_CONFIGURATION& e = copy();
        // Something else to write, which the failure must not stop.
        e.flags |= kConfigSurfaceScanChanged;
        // The failure is set after the edit and after the copy was made, so it can meet nothing
        // but the commit. The edits add their flags to the surface scan bit and do not replace it.
        c.edit(*this, e);
        fail(c.command, 0, c.index);
        EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 3u);
        EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), c.bit);
        EXPECT_EQ(writes_of(cmd::kSetSurfaceDelay).size(), 1u) << "the commit went on";
        expect_ended();
    }
}

}  // namespace

namespace {

// The 13 characters fit into the 16-byte password field of the commands with zero bytes to spare,
// so text() gives back exactly this string.
constexpr const char* kOfficer = "Officer1!Pass";

// The commit's encryption steps against the simulated controller's encryption
// model, with a local key manager whose crypto officer password is known.
class CommitEncryption : public Commit {
public:
    // The encryption model goes on the controller that the base has just set up, and before a test
    // calls copy(), so the area is initialised with encryption present. m_ refers to the model
    // that install() returned; the fixture does not release it.
    void SetUp() override {
        Commit::SetUp();
        m_ = &sim::encryption::install(ctrl());
        m_->passwords[0] = kOfficer;
        m_->key_management = 3;
        m_->local_key = "LocalMasterKey1";
        auto p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
        fx().feature_pages(p);
    }
    sim::encryption::Model& m() { return *m_; }
    // Encryption sub-commands received, in order.
    static std::vector<uint32_t> subcommands() {
        // For the encryption command the address field carries the sub-command, so the addresses
        // in order are the sequence of encryption operations.
        std::vector<uint32_t> out;
        for (const Write& w : writes_of(cmd::kEncryption)) out.push_back(w.address);
        return out;
    }
    // Reads a text field of fixed width. It ends at the first zero byte, at the width or at the
    // end of the buffer, whichever comes first, so a password that fills all 16 bytes needs no
    // terminator.
    static std::string text(const Bytes& b, size_t off, size_t width) {
        std::string s;
        for (size_t i = off; i < off + width && i < b.size() && b[i]; ++i) s.push_back(static_cast<char>(b[i]));
        return s;
    }
    // By default commits as the crypto officer, role 0. A test for the user passes role 1 and that
    // role's password.
    uint32_t commit(const char* password = kOfficer, uint32_t role = 0) {
        return OV_CommitEncryptedEditableConfiguration(cda(), role, password);
    }

private:
    sim::encryption::Model* m_ = nullptr;
};

TEST_F(CommitEncryption, VolumeActionsCarryTheCommitPassword) {
    struct Case {
        const char* name;
        uint64_t flags;
        uint32_t action;  // 8 encrypt, 4 encode
        const char* line;
    };
    // Encrypting and rekeying send the same action 8, so the payload does not tell them apart and
    // the log line has to. The pairing goes by the flag: kEditableLDEncryptWithoutData is the one
    // that rekeys.
    const Case kCases[] = {
        {"encrypting without keeping the data", kEditableLDEncrypted, 8, "Encode (w/o preserving data) ld 0\n"},
        {"encoding keeping the data", kEditableLDEncodeKeepingData, 4, "Encoding ld 0\n"},
        {"rekeying", kEditableLDEncryptWithoutData, 8, "Rekeying ld 0\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        ASSERT_EQ(e.encryption, 2);
        e.flags |= kConfigSurfaceScanChanged;
        ld(0).flags |= c.flags;
        EXPECT_EQ(commit(), 1u);
        EXPECT_TRUE(kvtest::logged(c.line));
        const auto sent = writes_of(cmd::kEncryption);
        // The whole list is compared, so a commit that sent any other encryption sub-command
        // beside the volume action would fail here.
        ASSERT_EQ(subcommands(), (std::vector<uint32_t>{sim::encryption::kVolumeAction}));
        // The payload is read as the password in bytes 0 to 15, the role at 16, the action at 20
        // and the logical drive at 24, the last three as 32-bit numbers with the low byte first.
        EXPECT_EQ(text(sent[0].data, 0, 16), kOfficer);
        EXPECT_EQ(sim::le32(sent[0].data, 16), 0u) << "the crypto officer's role flag";
        EXPECT_EQ(sim::le32(sent[0].data, 20), c.action);
        EXPECT_EQ(sim::le32(sent[0].data, 24), 0u) << "logical drive 0";
        expect_ended();
        uninit();
    }
}

TEST_F(CommitEncryption, AFailedVolumeActionSetsItsBit) {
    struct Case {
        const char* name;
        uint64_t flags;
        uint64_t bit;
        const char* line;
    };
    // The first two rows log the same line for different steps, so the mask is what separates
    // them: 0x200 when the data is not kept and 0x40000 when it is.
    const Case kCases[] = {
        {"encrypting without keeping the data", kEditableLDEncrypted, 0x200, "Failed to encode ld 0\n"},
        {"encoding keeping the data", kEditableLDEncodeKeepingData, 0x40000, "Failed to encode ld 0\n"},
        {"rekeying", kEditableLDEncryptWithoutData, 0x80000, "Failed to rekey ld 0\n"},
        {"volatile keys", kEditableLDVolatileKeysChanged | kEditableLDVolatileKey, 0x400,
         "Failed to set volatile keys for ld 0\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        e.flags |= kConfigSurfaceScanChanged;
        ld(0).flags |= c.flags;
        // Both sub-commands are made to fail, so one loop serves the volume actions and the
        // volatile keys. The exact mask then shows that the row ran one of the two steps and not
        // both.
        fail(cmd::kEncryption, sim::encryption::kVolumeAction, 0);
        fail(cmd::kEncryption, sim::encryption::kVolatileKeyState, 0);
        EXPECT_EQ(commit(), 3u);
        EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), c.bit);
        EXPECT_TRUE(kvtest::logged(c.line));
        EXPECT_EQ(writes_of(cmd::kSetSurfaceDelay).size(), 1u);
        expect_ended();
        uninit();
        // The failures belong to the controller and outlast uninit(). This loop does not restart
        // the controller, so they are removed by hand.
        ctrl().bmic_errors.clear();
    }
}

TEST_F(CommitEncryption, AFailedDisableSetsItsBit) {
    EDITABLE_CONFIGURATION& e = copy();
    // Encryption is to be switched off when the switched bit is set and the enabled bit is clear.
    // Both are needed, as the table in DisablingEncryption shows.
    e.flags = (e.flags & ~kConfigEncryptionEnabled) | kConfigEncryptionSwitched;
    fail(cmd::kEncryption, sim::encryption::kSetKeyManagement, 0);
    commit();
    // Tests the one bit and leaves the return value and the rest of the mask open, because the
    // encryption configuration in the same commit may send commands of its own.
    EXPECT_TRUE(OV_GetEditableConfigurationCommitErrors(cda()) & 0x800);
    EXPECT_TRUE(kvtest::logged("Failed to disable encryption\n"));
    expect_ended();
}

TEST_F(CommitEncryption, TheUserRoleAndAPasswordOfMoreThanSixteenCharacters) {
    EDITABLE_CONFIGURATION& e = copy();
    e.flags |= kConfigSurfaceScanChanged;
    ld(0).flags |= kEditableLDEncryptWithoutData;
    // The user's password is the first 16 characters of what the commit is given.
    m().passwords[1] = "Officer1!PassAnd";
    // The 20 characters given are cut to the first 16, which match the stored password of the
    // user. They fill the field completely, so it carries no terminator.
    EXPECT_EQ(commit("Officer1!PassAndMore", 1), 1u);
    const auto sent = writes_of(cmd::kEncryption);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(sent[0].data, 0, 16), "Officer1!PassAnd");
    EXPECT_EQ(sim::le32(sent[0].data, 16), 1u) << "the user's role flag";
}

TEST_F(CommitEncryption, DisablingEncryption) {
    struct Case {
        const char* name;
        uint8_t encryption;
        uint32_t flags;
        bool disables;
        uint32_t value;
    };
    // The value sent is 2 for a local key manager, plus 4 if plaintext volumes are allowed, which
    // makes 6; for a remote one it is 0. With the enabled bit still set nothing is disabled, and
    // the express row logs an assertion in place of a command.
    const Case kCases[] = {
        {"local", 2, kConfigEncryptionSwitched, true, 2},
        {"local, plaintext allowed", 2, kConfigEncryptionSwitched | kConfigPlaintextAllowed, true, 6},
        {"remote", 3, kConfigEncryptionSwitched, true, 0},
        {"still wanted on", 2, kConfigEncryptionSwitched | kConfigEncryptionEnabled, false, 0},
        {"express: refused", 1, kConfigEncryptionSwitched, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        // Both bits are taken out first, so a row decides them alone whatever the fresh copy
        // started with. The encryption value is then overwritten too, and the step goes by the
        // copy.
        e.flags = (e.flags & ~(kConfigEncryptionEnabled | kConfigPlaintextAllowed)) | c.flags;
        e.encryption = c.encryption;
        commit();
        EXPECT_EQ(kvtest::logged("Disabling encryption\n"), c.disables);
        if (c.disables) {
            // The last key-manager command, after whatever the encryption configuration sent.
            const auto sent = writes_of(cmd::kEncryption);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().address, sim::encryption::kSetKeyManagement);
            EXPECT_EQ(text(sent.back().data, 0, 16), kOfficer);
            EXPECT_EQ(sim::le32(sent.back().data, 20), c.value);
        }
        if (c.encryption == 1) {
            EXPECT_TRUE(kvtest::logged("Assertion 'cda->editable_configuration->encryption == 0x02 || "
                                       "cda->editable_configuration->encryption == 0x03' failed: Invalid call to "
                                       "disable invalid key manager\n"));
        }
        uninit();
    }
}

}  // namespace

namespace {

// End to end against the simulated controller's logical-drive store: what a
// commit writes is what the controller then holds, and a fresh copy finds it.
class CommitEndToEnd : public Commit {
public:
    static constexpr uint16_t kSecondDrive = 5;
    // The work is in configure() and not here, for two reasons: a test that restarts the
    // controller can run it again after prepare(), and a derived fixture can add drives before it
    // runs.
    void SetUp() override {
        Commit::SetUp();
        configure();
    }
    // The second free drive, the pages and the store, over the commit fixture.
    void configure() {
        ctrl().add_physical(sim::physical_drive(kSecondDrive));
        cfg::lay_out_present_drive(ctrl(), kSecondDrive);
        for (uint16_t pd : {arr::kUnassigned, kSecondDrive})
            cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kRPM, 10000).put_u8(cfg::pd::kDeviceFlags, 1);
        pages(false);
        // Settings as the commit sends them back (automatic queue depth, a bypass limit of 65), so that
        // only what a scenario changes is written.
        fx().controller_parameters().put_u16(params::kQueueDepth, 0xFFFF).put_u32(params::kBypassLimit, 65);
        sim::writeback::install(ctrl());
        sim::ld_store::install(ctrl());
    }
    // Extended drive maps (drive 300 needs them), cache operations, RAID 0/1/1+0/5/6, and LU caches and
    // managed SED when asked.
    void pages(bool lu_cache, bool managed_sed = false) {
        // Starts from an empty set, so a later call such as pages(true) after configure() puts a
        // new set in place of the old one. It has to come before copy(), which reads what the
        // controller supports.
        fx::FeaturePages p;
        p.page(0x1, 0x1, fx::page_data(4, {{0, 0x04}}));
        if (lu_cache) p.page(0x1, 0x2, fx::page_data(20, {{0, 0x20}, {2, 2}, {19, 0x07}}));
        p.page(0x2, 0x1, fx::page_data(9, {{1, 0x08}, {4, 0x1B}}));
        p.page(0x4, 0x1, fx::page_data(4, {{0, 0x01}, {2, 0x01}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
        // Managed SED, and self-encrypting drives (page 6/1 byte 1 bit 4).
        if (managed_sed) {
            p.page(0x11, 0x1, fx::page_data(4, {{0, 0x07}}));
            p.page(0x6, 0x1, fx::page_data(4, {{1, 0x10}}));
        }
        fx().feature_pages(p);
    }
    // A new array of the two free drives in the next slot, as the array acts leave it.
    editable_array& new_array(EDITABLE_CONFIGURATION& e) {
        // Like new_drive, this allocates with the library's allocator, because the copy takes the
        // array over.
        auto* a = static_cast<editable_array*>(_OV_malloc(sizeof(editable_array), __FILE__, __LINE__));
        std::memset(a, 0, sizeof *a);
        // The count before the increment is both the slot and the number of the new array: with
        // two arrays present it becomes number 2. The count goes up last, when the pointer is
        // stored.
        a->editable_array_number = e.editable_array_count;
        a->controller_array_number = 0xFFFF;  // made in the copy
        a->flags = kEditableArrayNew | kEditableArrayHasNewLD;
        // The drives are entered in the order in which a fresh copy lists them after the commit,
        // so that the test can compare the lists directly. Their usage changes along with it,
        // since the drives are no longer free.
        for (uint16_t pd : {kSecondDrive, arr::kUnassigned}) {
            a->data_drives[a->data_drive_count++] = pd;
            e.editable_pd_list[pd].usage = 2;
        }
        a->common_block_size = 512;
        a->alignment_size_blocks = 1;
        e.editable_array_list[e.editable_array_count++] = a;
        return *a;
    }
    // A mirrored logical drive of `blocks` in the array, final, as the logical-drive acts leave it. (On two
    // drives RAID 1 and RAID 1+0 go over the wire alike, and the controller reports them as RAID 1+0.)
    void new_mirror(EDITABLE_CONFIGURATION& e, editable_array& a, uint16_t n, uint64_t blocks) {
        // The offset stays 0 from the clearing, so this suits the first drive of an empty array.
        // The array's has-new-drive flag is not set here; new_array has done that already.
        auto* l = static_cast<editable_ld*>(_OV_malloc(sizeof(editable_ld), __FILE__, __LINE__));
        std::memset(l, 0, sizeof *l);
        l->flags = kEditableLDNewDrive | kEditableLDLocked | kEditableLDRAIDChosen | kEditableLDStripChosen |
                   kEditableLDSizeChosen | kEditableLDPlaced | kEditableLDPlacedNew | kEditableLDLabelUnchanged;
        l->ld_number = n;
        l->editable_array_number = a.editable_array_number;
        l->lu_cache_ld_number = kEnd;
        l->RAID_level = OV_RAID_10;
        l->strip_size_blocks = 256;
        l->block_size_bytes = 512;
        // A mirror on two drives keeps the full contents on both, so the blocks per drive equal
        // the size of the logical drive.
        l->drive_size_blocks = blocks;
        l->physical_drive_blocks_per_drive = blocks;
        l->sectors_per_track = 32;
        e.editable_ld_list[n] = l;
        ++e.editable_ld_count;
        a.logical_drives[a.logical_drive_count++] = n;
    }
    // Every write of the commit: command and drive index.
    static std::vector<std::pair<uint8_t, uint16_t>> sequence() {
        std::vector<std::pair<uint8_t, uint16_t>> out;
        for (const Write& w : writes()) out.emplace_back(w.command, w.index);
        return out;
    }
};

TEST_F(CommitEndToEnd, CreateThenDeleteAnArrayWithOneMirror) {
    // 204800 blocks of 512 bytes are 100 MiB. The value is compared twice after the commit, as the
    // size and as the blocks per drive.
    constexpr uint64_t kBlocks = 204800;
    EDITABLE_CONFIGURATION& e = copy();
    new_mirror(e, new_array(e), arr::kFreeLD, kBlocks);
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0u);
    // The drive, then the cache configuration that now covers it.
    EXPECT_EQ(sequence(), (std::vector<std::pair<uint8_t, uint16_t>>{{cmd::kSetConfiguration, arr::kFreeLD}, {cmd::kSetCacheConfiguration, 0}}));
    EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{0, 1, 2, 3}));

    // A fresh copy finds the array and the drive with the geometry asked for.
    EDITABLE_CONFIGURATION& after = copy_again();
    ASSERT_EQ(after.editable_array_count, 3);
    ASSERT_NE(after.editable_ld_list[arr::kFreeLD], nullptr);
    const editable_ld& l = *after.editable_ld_list[arr::kFreeLD];
    // Guards the index used below. The controller's order decides the number of the array in a
    // fresh copy, so the test looks it up through the drive and does not expect the slot that
    // new_array used.
    ASSERT_LT(l.editable_array_number, 3);
    // Copied out because l refers to a structure that is freed further down, while the number is
    // still needed to remove the array.
    const uint16_t new_array_number = l.editable_array_number;
    const editable_array& a = *after.editable_array_list[new_array_number];
    EXPECT_EQ(std::vector<uint16_t>(a.data_drives, a.data_drives + a.data_drive_count),
              (std::vector<uint16_t>{kSecondDrive, arr::kUnassigned}));
    EXPECT_EQ(l.RAID_level, OV_RAID_10);
    EXPECT_EQ(l.strip_size_blocks, 256u);
    EXPECT_EQ(l.drive_size_blocks, kBlocks);
    EXPECT_EQ(l.physical_drive_blocks_per_drive, kBlocks);

    // Deleting it again leaves the controller as it was.
    after.deleted_logical_drives[after.deleted_ld_count++] = arr::kFreeLD;
    _OV_free(after.editable_ld_list[arr::kFreeLD], __FILE__, __LINE__);
    after.editable_ld_list[arr::kFreeLD] = nullptr;
    --after.editable_ld_count;
    // The array goes with its last drive; the later arrays move down a slot.
    _OV_free(after.editable_array_list[new_array_number], __FILE__, __LINE__);
    // With three arrays and the removed one in slot 1, the array in slot 2 moves to slot 1 and
    // takes that number. If the removed one was last, the loop does nothing. The old last slot is
    // then emptied, so no array is listed twice.
    for (uint16_t s = new_array_number; s + 1 < after.editable_array_count; ++s) {
        after.editable_array_list[s] = after.editable_array_list[s + 1];
        after.editable_array_list[s]->editable_array_number = s;
    }
    after.editable_array_list[--after.editable_array_count] = nullptr;
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    // The deletion is a single write for the drive. Unlike the creation above, it is not followed
    // by a cache configuration.
    EXPECT_EQ(sequence(), (std::vector<std::pair<uint8_t, uint16_t>>{{cmd::kSetConfiguration, arr::kFreeLD}}));
    EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{0, 1, 3}));
    EDITABLE_CONFIGURATION& back = copy_again();
    EXPECT_EQ(back.editable_array_count, 2);
    EXPECT_EQ(back.editable_ld_count, 3);
    EXPECT_EQ(back.editable_ld_list[arr::kFreeLD], nullptr);
}

}  // namespace

namespace {

TEST_F(CommitEndToEnd, AFailedCacheConfigurationSetsItsBit) {
    EDITABLE_CONFIGURATION& e = copy();
    new_mirror(e, new_array(e), arr::kFreeLD, 8192);
    // With the default address and index this meets the general cache configuration, which follows
    // the creation of the drive. Its failure does not undo the drive, as the store shows below.
    fail(cmd::kSetCacheConfiguration);
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 3u);
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0x8000u);
    EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{0, 1, 2, 3})) << "the drive was made";
    expect_ended();
}

TEST_F(CommitEndToEnd, ANewLUCacheDriveIsAssociatedWithItsDataDrive) {
    struct Case {
        const char* name;
        bool create_fails;
        uint64_t mask;
    };
    const Case kCases[] = {{"associated", false, 0}, {"refused: the cache drive goes again", true, 0x20000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        prepare();
        configure();
        // Replaces the pages that configure() has just installed, so this has to come after it and
        // before copy().
        pages(true);
        EDITABLE_CONFIGURATION& e = copy();
        editable_array& a = new_array(e);
        new_mirror(e, a, arr::kFreeLD, 8192);
        editable_ld& cache = ld(arr::kFreeLD);
        cache.flags |= kEditableLDLUCache;
        // The cache drive names its data drive here, and the data drive names it back a few lines
        // below. With one side missing the precheck would answer 10.
        cache.lu_cache_ld_number = arr::kSharedLD;
        cache.lu_cache_algorithm = 2;
        cache.lu_cache_policy = 1;
        // Four different bytes make the position and the byte order visible: in the payload they
        // must appear from offset 7 as 04 03 02 01.
        cache.lu_cache_line_size_blocks = 0x01020304;
        ld(arr::kSharedLD).lu_cache_ld_number = arr::kFreeLD;
        // The address holds 1 in its upper half and the cache drive's number in the lower: for
        // drive 2 that is 0x10002. Together with index 1 it separates this request from the
        // general cache configuration, which uses the same command.
        constexpr uint32_t kCreateLUCache = (1u << 16) | arr::kFreeLD;
        if (c.create_fails) fail(cmd::kSetCacheConfiguration, kCreateLUCache, 1);
        EXPECT_EQ(OV_CommitEditableConfiguration(cda()), c.mask ? 3u : 1u);
        EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), c.mask);
        std::vector<Bytes> created;
        for (const Write& w : writes_of(cmd::kSetCacheConfiguration))
            if (w.address == kCreateLUCache && w.index == 1) created.push_back(w.data);
        ASSERT_EQ(created.size(), 1u);
        const Bytes& b = created[0];
        ASSERT_EQ(b.size(), 512u);
        EXPECT_EQ(b[3], 2) << "algorithm";
        EXPECT_EQ(b[4], 1) << "policy";
        EXPECT_EQ(sim::le16(b, 5), arr::kSharedLD) << "the data drive";
        EXPECT_EQ(sim::le32(b, 7), 0x01020304u) << "line size";
        EXPECT_EQ(b[75], 3);
        EXPECT_TRUE(kvtest::logged("Creating lu cache ld 2 (data ld:0)\n"));
        EXPECT_TRUE(kvtest::logged("Setting ld lu cache 0 -> 2\n"));
        // When the association is refused, the cache drive made a moment before is deleted again
        // and the store is back to the three drives it began with. The mask holds 0x20000 alone,
        // so the clean-up adds no bit of its own.
        if (c.create_fails) {
            EXPECT_TRUE(kvtest::logged("Failed to associate data ld 0 and cache ld 2, deleting ld 2...\n"));
            EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{0, 1, 3}));
        }
    }
}

}  // namespace

namespace {

TEST_F(Commit, SelfEncryptingDrivesTakeOverTheVolumesOfCommittedDrives) {
    struct Case {
        const char* name;
        bool fails;
        uint64_t mask;
    };
    const Case kCases[] = {{"written", false, 0}, {"refused", true, 0x200000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        prepare();
        fx().feature_pages(cfg::configuration_feature_pages());
        fx().identify().put_u32(fx::identify::kManagedSEDModeStatus, 0x01);
        if (c.fails) fail(cmd::kManagedSED, sim::managed_sed::kSecureLogicalDrives, 0);
        EDITABLE_CONFIGURATION& e = copy();
        // Checks the ground for the test: without this status bit the step under test could not be
        // told from one that had no reason to run.
        ASSERT_TRUE(OV_GetControllerSEDEncryptionStatus(cda()) & 0x20);
        ld(arr::kSharedLD).flags |= kEditableLDSEDEncrypt;
        ld(arr::kSingleLD).flags |= kEditableLDSEDEncrypt;
        ld(arr::kFirstLD).flags |= kEditableLDSEDEncrypt | kEditableLDMoveArray;  // goes with its array: not here
        e.flags |= kConfigSurfaceScanChanged;
        EXPECT_EQ(OV_CommitEditableConfiguration(cda()), c.mask ? 3u : 1u);
        // Looks at this step's bit alone, while the return value above still requires the whole
        // commit to have gone through in the row without a failure.
        EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()) & 0x200000, c.mask);
        const auto sent = writes_of(cmd::kManagedSED);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].address, sim::managed_sed::kSecureLogicalDrives);
        // The payload is a map of eight bytes with one bit for each logical drive: bit 0 gives 1
        // and bit 3 gives 8, together 9. Had drive 1 been included, the first byte would be 0x0B.
        EXPECT_EQ(sent[0].data, (Bytes{0x09, 0, 0, 0, 0, 0, 0, 0})) << "logical drives 0 and 3";
        if (c.fails) EXPECT_TRUE(kvtest::logged("Enabling SED encryption on existing logical drives failed\n"));
    }
}

}  // namespace

namespace {

// Three arrays in the store: a third array on drive 4 holding logical drive 4,
// so that deleting the first array renumbers the slots after it.
class ThreeArraysCommit : public CommitEndToEnd {
public:
    static constexpr uint16_t kLastLD = 4, kLastDrive = 4;
    // Calls Commit::SetUp and passes over the direct parent's, because the third array has to be
    // laid out before configure() installs the store.
    void SetUp() override {
        Commit::SetUp();
        ctrl().add_physical(sim::physical_drive(kLastDrive));
        cfg::lay_out_present_drive(ctrl(), kLastDrive);
        cfg::pd_identify(ctrl(), kLastDrive).put_u32(cfg::pd::kRPM, 10000).put_u8(cfg::pd::kDeviceFlags, 1);
        // The logical drive starts at block 0 of its one data drive and is 2 * kBlocksPerDrive
        // blocks long, the size that the test expects again after the drive swap.
        cfg::lay_out_logical_drive(ctrl(), kLastLD, {kLastDrive}, 0, 2 * arr::kBlocksPerDrive);
        cfg::ld_config(ctrl(), kLastLD).put_u16(ldc::kDistribution, 128);
        ctrl().add_logical(sim::logical_drive(kLastLD));
        // The controller has to report one logical drive more than the base layout, to match the
        // drive added above.
        fx().identify().put_u16(fx::identify::kExtendedLogicalUnitCount, arr::kLogicalDrives + 1);
        configure();
        // Transformations (and drive swaps) without backup power, with 1 MiB of transformation
        // memory and a safe full stripe of 1 MB (SENSE_EXPANSION_ABILITY; IDENTIFY_CONTROLLER 192).
        fx().expansion_ability().resize(118).put_u32(0, 0x40000020).put_u32(4, 1024).put_u32(44, 118).put_u32(48, 118);
        fx().identify().put_u32(192, 1);
    }
};

TEST_F(ThreeArraysCommit, DeletingTheFirstArrayAndChangingTheLastSendsOnlyThose) {
    EDITABLE_CONFIGURATION& e = copy();
    ASSERT_EQ(e.editable_array_count, 3u);
    ASSERT_EQ(OV_DeleteEditableArray(cda(), 0), 1u);
    // After the deletion the last array has moved from slot 2 to slot 1, so it is addressed as 1.
    // The commit must still reach the right drive on the controller, where nothing has been
    // renumbered yet.
    ASSERT_EQ(OV_CanSwapEditableArrayDataDrive(cda(), 1, kLastDrive, arr::kUnassigned), 1u);
    ASSERT_EQ(OV_SwapEditableArrayDataDrive(cda(), 1, kLastDrive, arr::kUnassigned), 1u);
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0u);
    // The first array's drives go, then the last one's transformation; the middle array is not touched.
    EXPECT_EQ(sequence(), (std::vector<std::pair<uint8_t, uint16_t>>{
                              {cmd::kSetConfiguration, arr::kSharedLD},
                              {cmd::kSetConfiguration, arr::kFirstLD},
                              {cmd::kChangeConfiguration, kLastLD},
                          }));
    expect_ended();
    EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{arr::kSingleLD, kLastLD}));

    // A fresh copy finds the last drive on its new data drive and the middle one as it was.
    EDITABLE_CONFIGURATION& after = copy_again();
    ASSERT_EQ(after.editable_array_count, 2);
    // Goes through the drive to its array, because slot numbers differ between the two copies. The
    // drive must exist, which is why the two assertions below come before the first call.
    auto drives_of = [&](uint16_t n) {
        const editable_array& a = *after.editable_array_list[after.editable_ld_list[n]->editable_array_number];
        return std::vector<uint16_t>(a.data_drives, a.data_drives + a.data_drive_count);
    };
    ASSERT_NE(after.editable_ld_list[kLastLD], nullptr);
    ASSERT_NE(after.editable_ld_list[arr::kSingleLD], nullptr);
    EXPECT_EQ(drives_of(kLastLD), (std::vector<uint16_t>{arr::kUnassigned}));
    EXPECT_EQ(drives_of(arr::kSingleLD), (std::vector<uint16_t>{2}));
    EXPECT_EQ(after.editable_ld_list[kLastLD]->drive_size_blocks, 2u * arr::kBlocksPerDrive);
}

}  // namespace

namespace {

// A new array of two self-encrypting drives under local managed SED, built
// through the library's own acts.
class SEDArrayCommit : public CommitEndToEnd {
public:
    void SetUp() override {
        CommitEndToEnd::SetUp();
        // Puts the pages with managed SED in place of those the base installed, before the test
        // makes its copy.
        pages(false, true);
        auto& m = sim::managed_sed::install(ctrl());
        m.mode = 2;
        m.master_key = "Aa1!Aa1!Aa1!";
        for (uint16_t pd : {uint16_t{0}, uint16_t{1}, arr::kSpare, kSecondDrive, arr::kUnassigned})
            m.drives[pd] = sim::managed_sed::Drive{};
        // The two free drives are Opal drives (dwDriveFeatureFlags bit 13).
        for (uint16_t pd : {kSecondDrive, arr::kUnassigned}) {
            sim::Buffer& id = cfg::pd_identify(ctrl(), pd);
            // Sets bit 13, 0x2000, and keeps the other feature flags by reading the value first.
            id.put_u32(cfg::pd::kDriveFeatureFlags, id.u32(cfg::pd::kDriveFeatureFlags) | 1u << 13);
        }
        fx().identify()
            .put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 384)
            .put_u16(fx::identify::kMaximumPhysicalDrivesPerLogicalUnit, 128);
    }
};

TEST_F(SEDArrayCommit, TheNewDriveIsCreatedSelfEncryptingWithoutALaterEnable) {
    copy();
    ASSERT_TRUE(OV_GetControllerSEDEncryptionStatus(cda()) & 0x20);
    const uint16_t a = OV_CreateEditableArray(cda());
    ASSERT_NE(a, kEnd);
    uint16_t drives[] = {kSecondDrive, arr::kUnassigned};
    ASSERT_EQ(OV_CanAddEditableArrayDataDrives(cda(), a, drives, 2, 1), 1u);
    ASSERT_EQ(OV_AddEditableArrayDataDrives(cda(), a, drives, 2, 1), 1u);
    // The drive goes through the same stages as a caller's would: it is made, given its array,
    // then its RAID level, and locked last. Locking makes it final; unlocked, the commit would be
    // stopped by the precheck with 4.
    const uint16_t n = OV_CreateEditableLogicalDrive(cda());
    ASSERT_NE(n, kEnd);
    ASSERT_EQ(OV_SetEditableLogicalDriveArray(cda(), n, a), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), n, OV_RAID_1, 0, 1), 1u);
    ASSERT_EQ(OV_LockEditableLogicalDrive(cda(), n), 1u);
    // These two answer 0 when all is well, unlike the acts above, which answer 1.
    ASSERT_EQ(OV_CanEnableEditableArraySEDEncryption(cda(), a), 0u);
    ASSERT_EQ(OV_DoEnableEditableArraySEDEncryption(cda(), a), 0u);
    EXPECT_EQ(OV_CommitEditableConfiguration(cda()), 1u);
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0u);
    const auto created = writes_of(cmd::kSetConfiguration);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].index, n);
    ASSERT_GT(created[0].data.size(), ldc::kConfigurationFlags);
    // The drive is created with bit 0x10 of its configuration flags set, so it is self-encrypting
    // from the start.
    EXPECT_EQ(created[0].data[ldc::kConfigurationFlags] & 0x10, 0x10);
    // Other managed SED writes are allowed. Ruled out is the request that secures existing logical
    // drives, which the test with committed drives above expects and which a new drive does not
    // need.
    for (const Write& w : writes_of(cmd::kManagedSED)) EXPECT_NE(w.address, sim::managed_sed::kSecureLogicalDrives);
    EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{0, 1, n, 3}));
    expect_ended();
}

}  // namespace

namespace {

// Local encryption set up from nothing through the editable encryption
// setters, committed, and found again on the controller and in a fresh copy.
class LocalEncryptionCommit : public Commit {
public:
    static constexpr const char* kOfficer = "Officer1!Pass";
    static constexpr const char* kKey = "LocalMasterKey1";
    // Installs the model without a password, key or key manager, in contrast to CommitEncryption,
    // so that whatever the test finds in it afterwards came from the commit.
    void SetUp() override {
        Commit::SetUp();
        m_ = &sim::encryption::install(ctrl());
        auto p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
        fx().feature_pages(p);
    }
    sim::encryption::Model& m() { return *m_; }

private:
    sim::encryption::Model* m_ = nullptr;
};

TEST_F(LocalEncryptionCommit, SetUpThenReadBack) {
    copy();
    // The copy must start without encryption, or the change to 2, the local key manager, would
    // prove nothing.
    ASSERT_EQ(OV_GetEditableControllerEncryption(cda()), 0u);
    ASSERT_EQ(OV_CanChangeEditableControllerEncryption(cda(), 2), 1u);
    ASSERT_EQ(OV_ChangeEditableControllerEncryption(cda(), 2), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionPassword(cda(), 0, kOfficer), 1u);
    ASSERT_EQ(OV_SetEditableControllerEncryptionKey(cda(), kKey), 1u);
    // Both answers are accepted: 1 allows the plain commit, 8 asks for the one with a password.
    // The test follows the answer, using the officer password that it has just set in the copy.
    const uint32_t plain = OV_CanCommitEditableConfiguration(cda());
    ASSERT_TRUE(plain == 1 || plain == 8) << plain;
    const uint32_t done = plain == 1 ? OV_CommitEditableConfiguration(cda())
                                     : OV_CommitEncryptedEditableConfiguration(cda(), 0, kOfficer);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0u);
    // Asks the model as well as the error mask, so a command that the controller turned down would
    // show even if the commit had gone on without a failure bit.
    EXPECT_EQ(m().refused, 0u);
    EXPECT_EQ(m().passwords[0], kOfficer);
    EXPECT_EQ(m().local_key, kKey);
    EXPECT_NE(m().status() & sim::encryption::kEnabled, 0u);
    EXPECT_NE(m().status() & sim::encryption::kLocalKeyMode, 0u);
    expect_ended();
    copy_again();
    // Reads the setting in two ways: first from the fresh copy, which the setters would work on,
    // then from the area that the commit has read again.
    EXPECT_EQ(OV_GetEditableControllerEncryption(cda()), 2u);
    EXPECT_EQ(_OV_GetControllerEncryptionMode(cda()), 2u);
}

}  // namespace
