// Storage volumes as this build answers them: its port has no volume
// descriptors, so every query of a usable device ends with "no volume".
#include "config_fixture.h"
#include "kv_test.h"

namespace {

// The fixture both tests start from: logical drive 0 and physical drive 0 get as far as the search
// for a volume, logical drive 63 is not configured, and physical drive 5 counts as failed.
class StorageVolumes : public kvtest::CdaTest {
protected:
    // The configuration is written before init(), so whatever init() reads from the controller is
    // already in its final state. The ASSERT at the end is fatal inside SetUp, so the test body
    // does not run on a controller that failed to become ready.
    void SetUp() override {
        CdaTest::SetUp();
        sim::config::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);  // no activation
        namespace pd = sim::config::pd;
        // Cleared device flags together with failure reason 1 make drive 5 the failed drive, which
        // the refusals test expects to be answered with 8.
        sim::config::pd_identify(ctrl(), 5).put_u8(pd::kDeviceFlags, 0).put_u8(pd::kLastFailureReason, 1);
        ASSERT_EQ(init(), OV_CDA_READY);
    }
};

TEST_F(StorageVolumes, ThisBuildFindsNoVolumeForUsableDevices) {
    // The fixture's own address serves as a non-null marker. Had info started as null, the check
    // after the call could not tell a cleared pointer from one left alone.
    STORAGE_VOLUME_INFO* info = reinterpret_cast<STORAGE_VOLUME_INFO*>(this);
    EXPECT_EQ(OV_GetLogicalDriveStorageVolumeInfo(cda(), 0, &info), 3u);
    EXPECT_EQ(info, nullptr);
    EXPECT_TRUE(kvtest::logged("Could not find storage volume descriptor for logical drive\n"));

    kvtest::captured().clear();
    info = reinterpret_cast<STORAGE_VOLUME_INFO*>(this);
    EXPECT_EQ(OV_GetPhysicalDriveStorageVolumeInfo(cda(), 0, &info), 3u);
    EXPECT_EQ(info, nullptr);
    EXPECT_TRUE(kvtest::logged("Could not find storage volume descriptor for physical drive\n"));

    kvtest::captured().clear();
    STORAGE_VOLUME_INFO_LIST* list = reinterpret_cast<STORAGE_VOLUME_INFO_LIST*>(this);
    EXPECT_EQ(OV_GetPhysicalDriveStorageVolumeInfoList(cda(), 0, &list), 3u);
    EXPECT_EQ(list, nullptr);
    // The list query gives the same result 3 but logs nothing about it. This check relies on the
    // log having been cleared just above, since the two earlier queries did log such a line.
    EXPECT_FALSE(kvtest::logged("storage volume"));

    // Unlike the single queries, fetching the buffer succeeds with no volumes at all; the lack of
    // one shows up when a drive is looked up in it. The buffer belongs to the caller until the
    // destroy call.
    STORAGE_VOLUME_ALL_INFO_BUFFER* all = nullptr;
    ASSERT_EQ(OV_GetControllerAllStorageVolumeInfoBuffer(cda(), &all), 0u);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(OV_GetLogicalDriveStorageVolumeInfoFast(all, 0, &info), 3u);
    EXPECT_EQ(OV_GetPhysicalDriveStorageVolumeInfoListFast(all, 0, &list), 3u);
    OV_DestroyControllerAllStorageVolumeInfoBuffer(all);
}

TEST_F(StorageVolumes, RefusalsBeforeAnyVolumeIsSought) {
    STORAGE_VOLUME_INFO* info = nullptr;
    STORAGE_VOLUME_INFO_LIST* list = nullptr;
    struct Case {
        const char* name;
        uint32_t result, expected;
    };
    // The calls run while this table is being built, in the order of its rows, so the checks after
    // the loop cover all of them together: no row may have logged a volume message or left a
    // non-null pointer in info or list.
    const Case kCases[] = {
        {"logical drive 64", OV_GetLogicalDriveStorageVolumeInfo(cda(), 64, &info), 2},
        {"logical drive not configured", OV_GetLogicalDriveStorageVolumeInfo(cda(), 63, &info), 2},
        {"null out, logical", OV_GetLogicalDriveStorageVolumeInfo(cda(), 0, nullptr), 1},
        {"null out, physical", OV_GetPhysicalDriveStorageVolumeInfo(cda(), 0, nullptr), 1},
        {"null out, list", OV_GetPhysicalDriveStorageVolumeInfoList(cda(), 0, nullptr), 1},
        {"physical drive 384", OV_GetPhysicalDriveStorageVolumeInfo(cda(), 384, &info), 7},
        {"list of physical drive 384", OV_GetPhysicalDriveStorageVolumeInfoList(cda(), 384, &list), 7},
        {"null buffer, logical", OV_GetLogicalDriveStorageVolumeInfoFast(nullptr, 0, &info), 1},
        {"null buffer, physical", OV_GetPhysicalDriveStorageVolumeInfoListFast(nullptr, 0, &list), 1},
        {"null out, buffer", OV_GetControllerAllStorageVolumeInfoBuffer(cda(), nullptr), 1},
        {"a failed physical drive", OV_GetPhysicalDriveStorageVolumeInfo(cda(), 5, &info), 8},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_FALSE(kvtest::logged("storage volume"));
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(list, nullptr);
    // The accessors refuse what is not there.
    EXPECT_EQ(OV_GetStorageVolumeCount(nullptr), 0u);
    EXPECT_EQ(OV_GetStorageVolumeInfo(nullptr, 0), nullptr);
    EXPECT_EQ(OV_GetStorageVolumeDiskExtentCount(nullptr), 0u);
    EXPECT_EQ(OV_GetStorageVolumeDiskExtentInfo(nullptr, 0), nullptr);
    OV_DestroyStorageVolumeInfo(nullptr);
    OV_DestroyStorageVolumeInfoList(nullptr);
    OV_DestroyControllerAllStorageVolumeInfoBuffer(nullptr);
}

}  // namespace
