// Editable physical drives: their usage and presence in the working copy, and
// clearing the configuration data one drive carries (its check codes and the
// clear-configuration request that goes over the wire).
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
namespace arr = sim::config::arrays;
namespace fx = sim::fixture;
namespace fxid = sim::fixture::identify;
// Passed as the previous number it starts a walk, and returned by the enumerator it ends one, so
// 0xFFFF can't stand for a drive.
constexpr uint16_t kEnd = 0xFFFF;
using Walk = std::vector<uint16_t>;

// Drive status bit 0x40000 comes from bit 7 of dwMiscDriveFlags.
constexpr uint32_t kMiscCarriesConfiguration = 1u << 7;
// This bit of the drive's feature flags counts only while the controller pages announce
// self-encrypting drives: with that support the check gives code 7, without it code 1.
constexpr uint32_t kFeatureSEDBlocksClear = 1u << 10;

// SetUp prepares the simulated device but doesn't initialize the library. Each test can therefore
// still change identify data or feature pages before it calls start() or init(), which read them.
class EditableDrives : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        // A rotating disk: the copy takes unassigned drives of solid-state or rotating media.
        cfg::pd_identify(ctrl(), arr::kUnassigned).put_u16(cfg::pd::kRPM, 7200).put_u8(cfg::pd::kDeviceFlags, 0x01);
        idle_activation();
    }
    // A value of 255 in byte 0 means that no firmware activation is running. The code table below
    // writes 0 there instead and gets code 6, which outranks every other refusal.
    void idle_activation() { fx().online_firmware_activation_status().resize(16).put_u8(0, 255); }
    // Pages of the default controller, with the clear-configuration command
    // (RAID page byte 0 bit 1) and optionally self-encrypting drives.
    static fx::FeaturePages pages(bool clear_command, bool sed) {
        fx::FeaturePages p;
        p.page(0x2, 0x1, fx::page_data(9, {{0, clear_command ? 0x02 : 0x00}, {4, 0x1B}}));
        // The page is present either way and only byte 1 changes, so cases with and without SED
        // support differ in one bit, not in the set of pages.
        p.page(0x6, 0x1, fx::page_data(3, {{1, sed ? 0x10 : 0x00}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
        return p;
    }
    // A failed ASSERT leaves only this helper. The calling test goes on with the failure recorded.
    void start() { ASSERT_EQ(init(), OV_CDA_READY); }
    // The journal holds a clear-configuration write followed by a fresh identify read.
    bool identify_read_after_clear() {
        // The journal is scanned in order and a read counts only once a clear has been seen.
        // Identify, clear, identify gives true; identify, clear gives false. Reads made by
        // initialization before the clear therefore can't satisfy the check.
        bool cleared = false, read = false;
        for (const sim::Command& c : journal().commands) {
            if (c.is_bmic() && c.bmic_command() == fx::cmd::kClearConfiguration) cleared = true;
            if (cleared && c.is_bmic() && c.bmic_read() && c.bmic_command() == fx::cmd::kIdentifyController) read = true;
        }
        return read;
    }
    // Each call hands back the number returned last. The cap of 400 lies above the 384 possible
    // drive numbers, so it stops only an enumerator that never reports the end.
    Walk walk() {
        Walk out;
        for (uint16_t n = OV_EnumerateEditablePhysicalDrives(cda(), kEnd); n != kEnd && out.size() < 400;
             n = OV_EnumerateEditablePhysicalDrives(cda(), n))
            out.push_back(n);
        return out;
    }
};

TEST_F(EditableDrives, WalkAndUsageFollowTheCopyAndTheDriveLimit) {
    start();
    EXPECT_EQ(OV_EnumerateEditablePhysicalDrives(cda(), kEnd), kEnd) << "no copy yet";
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), 0), 0u);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);

    EXPECT_EQ(walk(), (Walk{0, 1, 2, 3, arr::kUnassigned}));
    EXPECT_EQ(OV_EnumerateEditablePhysicalDrives(cda(), 3), arr::kUnassigned) << "numbers between hold no drive";
    EXPECT_EQ(OV_EnumerateEditablePhysicalDrives(cda(), arr::kUnassigned), kEnd);
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), 0), 2u) << "data drive";
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), arr::kUnassigned), 1u) << "unassigned";
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), 200), 0u) << "no such drive";
    // 384 is the first number past the range and 0xFFFF the walk marker. Both answer 0, just as
    // the absent drive 200 does.
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), 384), 0u);
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), 0xFFFF), 0u);

    // A controller that lists fewer drive numbers hides the drives beyond them.
    OV_DestroyEditableConfiguration(cda());
    // The field is a count, so this value makes arr::kUnassigned - 1 the highest number allowed.
    // The new limit takes effect with the re-initialization, and the copy has to be created after
    // that.
    fx().identify().put_u16(fxid::kMaximumPhysicalDevicesSupported, arr::kUnassigned);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    EXPECT_EQ(walk(), (Walk{0, 1, 2, 3}));
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), arr::kUnassigned), 0u);
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), arr::kUnassigned - 1), 0u);
    // Nothing has been edited, so the copy must report the same usage as the live configuration.
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), 3), OV_GetPhysicalDriveUsageInfo(cda(), 3));

    // Without identify data nothing can be bounded.
    ctrl().set_bmic_error(fx::cmd::kIdentifyController, 0, 0, sim::Reply::illegal_request());
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_EnumerateEditablePhysicalDrives(cda(), kEnd), kEnd);
    EXPECT_EQ(OV_GetEditablePhysicalDriveUsageInfo(cda(), 0), 0u);
    OV_DestroyEditableConfiguration(cda());
}

// Most refusal cases also meet the condition of a later check, which pins the order of precedence
// 6, 2, 3, 4, 7, 5 and then 1. The "locked" case, for example, also has the SED block set, yet
// must give 4 and not 7.
TEST_F(EditableDrives, ClearDriveConfigurationCodes) {
    // The defaults describe a drive that may be cleared, so a case names just what differs.
    // Designated initializers must keep the order in which the members are declared.
    struct Case {
        const char* name;
        bool running = false, clear_command = true, sed = false, unreadable = false, locked = false;
        uint32_t feature_flags = 0, misc_flags = kMiscCarriesConfiguration;
        uint16_t pd = 2;
        uint32_t code;
    };
    EXPECT_EQ(OV_CanClearPhysicalDriveCCM(nullptr, 2), 0u) << "no controller";
    // In the check's order.
    const Case kCases[] = {
        {.name = "firmware activation first", .running = true, .clear_command = false, .unreadable = true, .code = 6},
        {.name = "drive unreadable", .clear_command = false, .unreadable = true, .code = 2},
        {.name = "drive number 384", .pd = 384, .code = 2},
        {.name = "no clear command", .clear_command = false, .locked = true, .code = 3},
        {.name = "locked", .sed = true, .locked = true, .feature_flags = kFeatureSEDBlocksClear, .code = 4},
        {.name = "SED drive blocks it", .sed = true, .feature_flags = kFeatureSEDBlocksClear, .misc_flags = 0, .code = 7},
        {.name = "no configuration data", .misc_flags = 0, .code = 5},
        {.name = "allowed", .code = 1},
        {.name = "feature bit without SED support", .feature_flags = kFeatureSEDBlocksClear, .code = 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The steps of SetUp are repeated for each case. An identify error left over from an
        // unreadable drive would turn the later cases on drive 2 into code 2.
        restart();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, c.running ? 0 : 255);
        fx().feature_pages(pages(c.clear_command, c.sed));
        cfg::pd_identify(ctrl(), 2)
            .put_u32(cfg::pd::kDriveFeatureFlags, c.feature_flags)
            .put_u32(cfg::pd::kMiscDriveFlags, c.misc_flags);
        // Initialization must still succeed with this error in place, since one unreadable drive
        // doesn't keep the controller from becoming ready.
        if (c.unreadable)
            ctrl().set_bmic_error(fx::cmd::kIdentifyPhysicalDrive, 2u << 24, 0, sim::Reply::illegal_request());
        if (c.locked) {
            // Encryption supported, a boot password status with bit 1 (locked).
            fx::FeaturePages p = pages(c.clear_command, c.sed);
            // The set is built again from the same choices before page 0x7 is added, so the case
            // keeps its clear-command and SED bits when the pages are handed over a second time.
            p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
            fx().feature_pages(p);
            cfg::encryption_page(ctrl(), 6).resize(4).put_u8(0, 0x2);
        }
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_CanClearPhysicalDriveCCM(cda(), c.pd), c.code);
        // The clear call has to repeat the check itself. Emptying the journal first limits the
        // count to what this call sends.
        if (c.code != 1) {
            sim::model().clear_journal();
            EXPECT_EQ(OV_ClearPhysicalDriveCCM(cda(), c.pd), 0u);
            EXPECT_EQ(journal().count_bmic(fx::cmd::kClearConfiguration), 0u) << "a refusal sends nothing";
        }
    }
}

TEST_F(EditableDrives, ClearDriveConfigurationSendsTypeTwoAndRefreshesTheArea) {
    fx().feature_pages(pages(true, false));
    cfg::pd_identify(ctrl(), arr::kUnassigned).put_u32(cfg::pd::kMiscDriveFlags, kMiscCarriesConfiguration);
    start();
    EXPECT_EQ(OV_ClearPhysicalDriveCCM(cda(), arr::kUnassigned), 1u);
    // The request is one 512-byte block with two little-endian words at its start: the type at
    // offset 0 and the drive number at offset 4.
    const auto sent = ctrl().bmic_writes(fx::cmd::kClearConfiguration);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 512u);
    EXPECT_EQ(sim::le32(sent[0], 0), 2u) << "drive configuration";
    EXPECT_EQ(sim::le32(sent[0], 4), arr::kUnassigned);
    EXPECT_TRUE(identify_read_after_clear()) << "the area is re-initialized";

    // A failed clear still refreshes the area and reports the failure.
    ctrl().set_bmic_error(fx::cmd::kClearConfiguration, 0, 0, sim::Reply::illegal_request());
    // Without this the first clear and its identify read would satisfy the check below. Since the
    // helper needs a clear in the journal, it also proves that the second request was sent and not
    // refused beforehand.
    sim::model().clear_journal();
    EXPECT_EQ(OV_ClearPhysicalDriveCCM(cda(), arr::kUnassigned), 0u);
    EXPECT_TRUE(identify_read_after_clear());
}

}  // namespace
