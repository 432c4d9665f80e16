// The editable configuration as a host sees it: when it may be made, what it
// holds of the simulated controller (read back through its print and its
// enumerators), its fingerprint over an unchanged and a changed controller,
// and its destruction.
#include <cstdio>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
namespace arr = sim::config::arrays;
namespace fxid = sim::fixture::identify;
constexpr uint16_t kEnd = 0xFFFF;
constexpr size_t kRebuildPriority = 14;  // in CONTROLLER_PARAMETERS

using Walk = std::vector<uint16_t>;

class EditableConfiguration : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        idle_activation();
    }
    void idle_activation() { fx().online_firmware_activation_status().resize(16).put_u8(0, 255); }
    void start() { ASSERT_EQ(init(), OV_CDA_READY); }

    // The printed copy, from a fresh print at level 3.
    std::string printed() {
        kvtest::captured().clear();
        OV_DebugLogEditableConfiguration(cda(), 3);
        return kvtest::all_log();
    }
    // The fingerprint a fresh copy gets.
    std::string fingerprint() {
        OV_DestroyEditableConfiguration(cda());
        if (OV_CreateEditableConfiguration(cda()) != 1) return "not created";
        const std::string text = printed();
        const size_t at = text.find("  crc: ");
        return at == std::string::npos ? "no crc" : text.substr(at, text.find('\n', at) - at);
    }
    template <class Next>
    static Walk walk(Next next) {
        Walk out;
        for (uint16_t n = next(kEnd); n != kEnd && out.size() < 400; n = next(n)) out.push_back(n);
        return out;
    }
};

TEST_F(EditableConfiguration, CreationCopiesArraysDrivesAndLogicalDrives) {
    start();
    ASSERT_EQ(OV_CanCreateEditableConfiguration(cda()), 1u);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    char call[64];
    std::snprintf(call, sizeof call, "OV_CreateEditableConfiguration(%p):1\n", static_cast<void*>(cda()));
    EXPECT_TRUE(kvtest::logged(call));
    EXPECT_TRUE(kvtest::logged("EDITABLE_CONFIGURATION:\n")) << "creation prints the copy at level 3";
    EXPECT_EQ(OV_GetEditableConfigurationCommitErrors(cda()), 0u);

    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrays(cda(), p); }), (Walk{0, 1}));
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayDataDrives(cda(), 0, p); }), (Walk{0, 1}));
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArraySpareDrives(cda(), 1, p); }), (Walk{arr::kSpare}));
    // In the array's offset order: logical drive 1 starts at block 0.
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayLogicalDrives(cda(), 0, p); }),
              (Walk{arr::kFirstLD, arr::kSharedLD}));

    const std::string text = printed();
    for (const char* line : {
             "  editable_array_count: 2\n",
             "  editable_ld_count: 3\n",
             "  deleted_ld_count: 0\n",
             "  deleted_logical_drives: [ ]\n",
             "  editable_array_list: [\n    0:\n      flags: 0x0000\n      editable_array_number: 0\n",
             "      data_drives: [ 0 1 ]\n      spare_drives: [ ]\n      logical_drives: [ 1 0 ]\n",
             "    1:\n      flags: 0x0000\n      editable_array_number: 1\n",
             "      data_drives: [ 2 ]\n      spare_drives: [ 3 ]\n      logical_drives: [ 3 ]\n",
             "  editable_ld_list: [\n    0:\n      flags: 0x00000000000003f9\n      ld_number: 0\n",
             "      physical_drive_offset_block: 500000\n      physical_drive_blocks_per_drive: 400000\n",
             "    3:\n      flags: 0x00000000000003f9\n      ld_number: 3\n      editable_array_number: 1\n",
             "  controller_primary_boot_volume:\n    controller_primary_boot_volume.type: ",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The free space starts after the last logical drive of array 0.
    EXPECT_NE(text.find("      offset_to_creatable_space: 900000\n"), std::string::npos);
    // Never a credential, the key cache or the commit password.
    for (const char* name : {"officer_password", "user_password", "boot_password:", "master_key", "answer", "key_cache",
                             "recovery_question", "commit"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
}

TEST_F(EditableConfiguration, AControllerWithoutArraysGivesEmptyLists) {
    restart();
    cfg::without_server_devices(ctrl());
    idle_activation();
    start();
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    const std::string text = printed();
    EXPECT_NE(text.find("  editable_array_count: 0\n  editable_ld_count: 0\n"), std::string::npos);
    EXPECT_NE(text.find("  editable_array_list: [\n  ]\n  editable_ld_list: [\n  ]\n"), std::string::npos);
    EXPECT_EQ(OV_EnumerateEditableArrays(cda(), kEnd), kEnd);
    EXPECT_EQ(OV_EnumerateEditableLogicalDrives(cda(), kEnd), kEnd);
}

TEST_F(EditableConfiguration, ASecondCreationKeepsTheFirstCopy) {
    start();
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    const std::string first = printed();
    EXPECT_EQ(OV_CanCreateEditableConfiguration(cda()), 2u);
    EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 0u);
    EXPECT_EQ(printed(), first);
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(printed(), "No editable configuration\n");
    OV_DestroyEditableConfiguration(cda());  // nothing to destroy
    EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
}

TEST_F(EditableConfiguration, PrintFollowsTheLogLevel) {
    start();
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    SC_SetDebugLogLevel(2);
    kvtest::captured().clear();
    OV_DebugLogEditableConfiguration(cda(), 3);
    EXPECT_TRUE(kvtest::captured().empty());
    OV_DebugLogEditableConfiguration(cda(), 2);
    ASSERT_FALSE(kvtest::captured().empty());
    EXPECT_EQ(kvtest::captured().front().text, "EDITABLE_CONFIGURATION:\n");
    for (const auto& l : kvtest::captured()) EXPECT_EQ(l.level, 2u);
}

TEST_F(EditableConfiguration, FingerprintFollowsTheController) {
    start();
    const std::string unchanged = fingerprint();
    ASSERT_EQ(unchanged.rfind("  crc: 0x", 0), 0u) << unchanged;
    EXPECT_EQ(fingerprint(), unchanged) << "an unchanged controller gives the same fingerprint";

    struct Change {
        const char* name;
        void (*apply)(sim::Controller&);
    };
    const Change kChanges[] = {
        {"a controller setting",
         [](sim::Controller& c) {
             sim::Buffer& p = sim::fixture::ControllerFixture(c).controller_parameters();
             p.put_u8(kRebuildPriority, static_cast<uint8_t>(p.u8(kRebuildPriority) + 1));
         }},
        {"a logical drive grows",
         [](sim::Controller& c) { cfg::lay_out_logical_drive(c, arr::kSingleLD, {2}, 0, arr::kBlocksPerDrive + 64); }},
        {"a new logical drive",
         [](sim::Controller& c) { cfg::lay_out_logical_drive(c, arr::kFreeLD, {300}, 0, 1000); }},
    };
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        change.apply(ctrl());
        const std::string changed = fingerprint();
        EXPECT_NE(changed, unchanged);
        EXPECT_EQ(fingerprint(), changed) << "and stays while the controller does";
        restart();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        idle_activation();
        start();
        ASSERT_EQ(fingerprint(), unchanged);
    }
}

TEST_F(EditableConfiguration, RefusalsComeInTheirOrder) {
    struct Case {
        const char* name;
        void (*apply)(sim::fixture::ControllerFixture&);
        uint32_t code;
    };
    const Case kCases[] = {
        {"activation running",
         [](sim::fixture::ControllerFixture& f) { f.online_firmware_activation_status().put_u8(0, 3); }, 5},
        {"controller state 3",
         [](sim::fixture::ControllerFixture& f) {
             f.identify().put_u32(fxid::kEvenMoreControllerFlags,
                                  f.identify().u32(fxid::kEvenMoreControllerFlags) | 1u << 8);
         },
         4},
        {"state before activation",
         [](sim::fixture::ControllerFixture& f) {
             f.identify().put_u32(fxid::kEvenMoreControllerFlags,
                                  f.identify().u32(fxid::kEvenMoreControllerFlags) | 1u << 8);
             f.online_firmware_activation_status().put_u8(0, 3);
         },
         4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        idle_activation();
        sim::fixture::ControllerFixture f = fx();
        c.apply(f);
        start();
        EXPECT_EQ(OV_CanCreateEditableConfiguration(cda()), c.code);
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 0u);
        EXPECT_EQ(printed(), "No editable configuration\n");
    }
}

TEST_F(EditableConfiguration, UnInitializingTheAreaDestroysTheCopy) {
    start();
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    uninit();  // the sanitizer reports the copy if it were left behind
    start();
    EXPECT_EQ(printed(), "No editable configuration\n");
}

}  // namespace
