// A logical drive designed in the working copy and committed: created, then
// grown and given a new strip, each read back from the controller, whose
// logical-drive store applies the configuration writes it receives.
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"
#include "ld_store.h"
#include "volume_fixture.h"

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;

using fx::cmd::kChangeConfiguration;
using fx::cmd::kSetConfiguration;
constexpr uint32_t kDriveBlocks = 2000000;
constexpr uint32_t kUsedPerDrive = 8160 * 12;

class LDCommit : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::without_server_devices(ctrl());
        // Extended drive maps: the array rebuild reads a drive's members from them alone, so without them a
        // committed drive would come back with no data drives.
        auto pages = fx::default_feature_pages();
        pages.page(0x2, 0x1, fx::page_data(9, {{1, 0x08}, {4, 0x1B}}));
        fx().feature_pages(pages);
        fx().identify()
            .put_u16(fx::identify::kMaximumLogicalDevicesSupported, 64)
            .put_u16(fx::identify::kExtendedLogicalUnitCount, 1)
            .put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 384)
            .put_u32(fx::identify::kMaximumSafeFullStripeSizeMB, 4)
            .put_u16(fx::identify::kMaximumRAID01StripeSize, 1024)
            .put_u16(fx::identify::kMaximumRAID45StripeSize, 512)
            .put_u16(fx::identify::kMaximumRAID6StripeSize, 512);
        for (uint16_t pd : {0, 1, 2, 3}) {
            cfg::lay_out_present_drive(ctrl(), pd);
            cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kTotalBlocks, kDriveBlocks).put_u8(cfg::pd::kDeviceFlags, 1);
        }
        cfg::lay_out_logical_drive(ctrl(), 0, {0, 1, 2, 3}, 0, kUsedPerDrive);
        cfg::ld_config(ctrl(), 0).put_u16(sim::volumes::config::kDistribution, 256);  // the strip
        // Size, strip and level changes, also while busy; 1 GiB of transformation memory.
        fx().expansion_ability().resize(118).put_u32(0, 0x2E).put_u32(4, 1u << 20).put_u32(44, 118).put_u32(48, 118);
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        sim::ld_store::install(ctrl());
    }
    void edit() {
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        sim::model().clear_journal();
    }
    // The configuration writes of logical drive `ld` with command `command` sent since the copy was made.
    size_t writes(uint8_t command, uint16_t ld) { return journal().count_bmic(command, std::nullopt, ld, false); }
    // The data drives of the array that holds `ld`, as the controller's configuration rebuilds it.
    std::vector<uint16_t> members(uint16_t ld) {
        std::vector<uint16_t> out;
        const uint16_t array = OV_GetLogicalDriveArray(cda(), ld);
        for (uint16_t pd = OV_EnumerateArrayDataDrives(cda(), array, 0xFFFF); pd != 0xFFFF && out.size() < 8;
             pd = OV_EnumerateArrayDataDrives(cda(), array, pd))
            out.push_back(pd);
        return out;
    }
};

TEST_F(LDCommit, ARAID5DriveIsCreatedGrownRestripedAndReadBack) {
    ASSERT_EQ(init(), OV_CDA_READY);
    edit();
    const uint16_t ld = OV_CreateEditableLogicalDrive(cda());
    ASSERT_EQ(ld, 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, 0), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_5, 0, 0), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), ld, 256), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), ld, 0, 8160 * 30), 1u);
    ASSERT_EQ(OV_LockEditableLogicalDrive(cda(), ld), 1u);
    ASSERT_EQ(OV_CommitEditableConfiguration(cda()), 1u) << kvtest::all_log();
    EXPECT_EQ(writes(kSetConfiguration, ld), 1u);
    EXPECT_EQ(writes(kSetConfiguration, 0), 0u) << "the drive before it is left alone";
    EXPECT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), ld) & 0xFF, uint32_t{OV_RAID_5});
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), ld, 0), 8160u * 30);
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), ld, 2), 256u);
    EXPECT_EQ(OV_GetLogicalDriveArray(cda(), ld), 0u) << "it joins the array of the drive before it";
    EXPECT_EQ(members(ld), (std::vector<uint16_t>{0, 1, 2, 3}));

    edit();
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), ld, 0, 8160 * 60), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), ld, 512), 1u);
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld) & 0x10, 0x10u) << "transformations queued";
    ASSERT_EQ(OV_CommitEditableConfiguration(cda()), 1u) << kvtest::all_log();
    EXPECT_GE(writes(kChangeConfiguration, ld), 1u);
    EXPECT_EQ(writes(kSetConfiguration, 0) + writes(kChangeConfiguration, 0), 0u);
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), ld, 0), 8160u * 60);
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), ld, 2), 512u);
    EXPECT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), ld) & 0xFF, uint32_t{OV_RAID_5});
    EXPECT_EQ(members(ld), (std::vector<uint16_t>{0, 1, 2, 3}));
}

}  // namespace
