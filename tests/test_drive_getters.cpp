// Physical-drive getters the capability queries and connectors build on: the
// basic information bits, whether a drive may join a configuration, and the
// per-phy connected device types and link rates, all read from identify
// replies laid out at their documented offsets.
#include <string>

#include "cap_fixture.h"
#include "korvane.h"

namespace {

using namespace captest;

class DriveGetters : public CapTest {};

TEST_F(DriveGetters, BasicInformationBits) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t rpm;
        uint16_t extra;
        uint32_t misc;
        uint8_t luns;
        bool present;
        uint32_t expected;
    };
    // The low four bits tell the kind by device type: 2 gives 0x1, 1 gives 0x2, 9 gives 0x4 and 10
    // gives 0x8. Then 0x10 is solid state, 0x20 rotating, 0x80 present and 0x2000 more than one
    // LUN. The SATA SSD row is thus 0x2 + 0x10 + 0x80 = 0x92. The shingled bits 0x100 to 0x400
    // exclude each other and apply to rotating drives, so the NVMe row with bit 11 set stays at
    // 0x14.
    const Case kCases[] = {
        {"SAS disk in the present map", 2, 7200, 0, 0, 0, true, 0x1 | 0x20 | 0x80},
        {"SATA disk outside the map", 1, 5400, 0, 0, 0, false, 0x2 | 0x20},
        {"SATA SSD: speed 1 and extra bit 5", 1, 1, 0x20, 0, 0, true, 0x2 | 0x10 | 0x80},
        {"speed 1 without extra bit 5 rotates", 1, 1, 0, 0, 0, false, 0x2 | 0x20},
        {"NVMe is solid state whatever its speed", 9, 0, 0, 0, 0, false, 0x4 | 0x10},
        {"the further drive kind", 10, 0, 0, 0, 0, false, 0x8},
        {"no speed, not present: neither kind", 2, 0, 0, 0, 0, false, 0x1},
        {"no speed but present: rotating", 2, 0, 0, 0, 0, true, 0x1 | 0x20 | 0x80},
        {"shingled: bit 11 wins", 2, 7200, 0, (1u << 11) | (1u << 12) | (1u << 13), 0, false, 0x1 | 0x20 | 0x100},
        {"shingled: bit 12 before 13", 2, 7200, 0, (1u << 12) | (1u << 13), 0, false, 0x1 | 0x20 | 0x200},
        {"shingled: bit 13", 2, 7200, 0, 1u << 13, 0, false, 0x1 | 0x20 | 0x400},
        {"shingled bits of a solid-state drive", 9, 0, 0, 1u << 11, 0, false, 0x4 | 0x10},
        {"two LUNs", 2, 7200, 0, 0, 2, false, 0x1 | 0x20 | 0x2000},
        {"one LUN", 2, 7200, 0, 0, 1, false, 0x1 | 0x20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Begins each case with a new layout, so that no field of the previous drive is left over.
        // The replies have to be in place before init() builds the area from them.
        fresh();
        drive(3, c.type)
            .put_u32(pdr::kRPM, c.rpm)
            .put_u16(pdr::kExtraDeviceFlags, c.extra)
            .put_u32(pdr::kMiscDriveFlags, c.misc)
            .put_u8(pdr::kMultiLUNCount, c.luns);
        if (c.present) present(3);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetPhysicalDriveBasicInfo(cda(), 3), c.expected);
    }
}

TEST_F(DriveGetters, BasicInformationFromTheRecordFlags) {
    // A drive behind a boot connector (the controller supports them and the
    // drive says so in dwMiscDriveFlags bit 15).
    fresh();
    // Starts from the default pages and replaces one, so the rest of the controller's features
    // stay as other tests have them.
    fx::FeaturePages p = fx::default_feature_pages();
    p.page(0x5, 0x1, fx::page_data(8, {{1, 0x10}}));
    pages(p);
    drive(1, 2).put_u32(pdr::kRPM, 10000).put_u32(pdr::kMiscDriveFlags, 1u << 15);
    // The same drive without bit 15. Controller support alone does not set 0x800, as its result
    // below shows.
    drive(2, 2).put_u32(pdr::kRPM, 10000);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveBasicInfo(cda(), 1), 0x1u | 0x20 | 0x800);
    EXPECT_EQ(OV_GetPhysicalDriveBasicInfo(cda(), 2), 0x1u | 0x20);

    // A present drive in box 0 is counted as enclosed by the configuration.
    fresh();
    drive(6, 1).put_u32(pdr::kRPM, 7200).put_u8(pdr::kPhysicalBox, 0);
    // Drive 7 differs from drive 6 only in that its box number is not set to 0, so the extra
    // 0x1000 can come from nothing else.
    drive(7, 1).put_u32(pdr::kRPM, 7200);
    present(6);
    present(7);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveBasicInfo(cda(), 6), 0x2u | 0x20 | 0x80 | 0x1000);
    EXPECT_EQ(OV_GetPhysicalDriveBasicInfo(cda(), 7), 0x2u | 0x20 | 0x80);
}

TEST_F(DriveGetters, NothingWithoutIdentifyData) {
    fresh();
    drive(4, 2).put_u32(pdr::kRPM, 7200);
    // The drive is fully described, but its identify reply cannot be read. The getters then return
    // their "nothing" value: 0, or 255 for the device type.
    unreadable(4);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveBasicInfo(cda(), 4), 0u);
    EXPECT_EQ(_OV_IsPhysicalDriveSupportedForConfig(cda(), 4), 0u);
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 4, 0), 255u);
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 4, 0), 0u);
    // 384 is the first number past the range and 0xFFFF the largest the parameter can hold.
    for (uint16_t pd : {384, 0xFFFF}) {
        SCOPED_TRACE(pd);
        EXPECT_EQ(OV_GetPhysicalDriveBasicInfo(cda(), pd), 0u);
        EXPECT_EQ(_OV_IsPhysicalDriveSupportedForConfig(cda(), pd), 0u);
        EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), pd, 0), 255u);
        // The any-phy number 0xFFFE does not get around the drive range. The word is 0 without
        // even an encoding, unlike the answer for a bad phy of a known drive.
        EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), pd, 0xFFFE), 0u);
    }
    EXPECT_TRUE(kvtest::logged("error: Request for pd out of range"));
}

// The byte works inverted and as a whole: 0 means the drive may join, and a nonzero value, be it 1
// or 0x80, means that it may not.
TEST_F(DriveGetters, SupportedForConfigurationFollowsTRQSupport) {
    fresh();
    drive(0, 1);
    drive(1, 1).put_u8(pdr::kTRQSupport, 1);
    drive(2, 1).put_u8(pdr::kTRQSupport, 0x80);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_IsPhysicalDriveSupportedForConfig(cda(), 0), 1u);
    EXPECT_EQ(_OV_IsPhysicalDriveSupportedForConfig(cda(), 1), 0u);
    EXPECT_EQ(_OV_IsPhysicalDriveSupportedForConfig(cda(), 2), 0u);
}

TEST_F(DriveGetters, ConnectedDeviceTypePerPhy) {
    fresh();
    // Phy 3 gets a valid type although the count is 3. The 255 it returns therefore comes from the
    // count check and not from an empty entry.
    drive(5, 2)
        .put_u16(pdr::kPHYCount, 3)
        .put_u8(pdr::kConnectedDeviceType + 0, 7)
        .put_u8(pdr::kConnectedDeviceType + 1, 10)
        .put_u8(pdr::kConnectedDeviceType + 2, 5)
        .put_u8(pdr::kConnectedDeviceType + 3, 7);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 5, 0), 7u);
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 5, 1), 255u) << "types stop at 9";
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 5, 2), 5u);
    // Cleared so that the assertion found below must come from the call for phy 3.
    kvtest::captured().clear();
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 5, 3), 255u) << "beyond wPHYCount";
    EXPECT_TRUE(kvtest::logged("Assertion 'phy_number < phy_count' failed: Invalid phy number parameter\n"));
}

TEST_F(DriveGetters, PhyCountBeyondThePerPhyEntries) {
    // 300 phys claimed, 256 entries held: phy 256 would read bBoxIndex.
    fresh();
    // The byte after the last entry holds 7, a valid type, so reading one entry too far would
    // return 7 where 255 is expected. Two limits apply: numbers from wPHYCount up raise an
    // assertion, while those between 256 and the count are turned down silently.
    drive(5, 2)
        .put_u16(pdr::kPHYCount, 300)
        .put_u8(pdr::kConnectedDeviceType + 255, 7)
        .put_u8(pdr::kBoxIndex, 7)
        .put_u8(pdr::kPhysicalLinkRate + 255, 11);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 5, 255), 7u);
    kvtest::captured().clear();
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 5, 256), 255u);
    EXPECT_EQ(_OV_GetPhysicalDevicePhyConnectedDeviceType(cda(), 5, 299), 255u);
    EXPECT_FALSE(kvtest::logged("Assertion")) << "below wPHYCount: no assertion";
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 5, 255), (1u << 28) | 11);
    // Past the entries the link rate keeps its encoding in bit 28 and has no rate codes.
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 5, 256), 1u << 28);
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 5, 0xFFFE), (1u << 28) | 11) << "the any-phy walk stops at 256";
}

TEST_F(DriveGetters, LinkRateWords) {
    // Lays out the same rates for a SAS and an NVMe drive, so the words for phy 2 differ only in
    // their encoding, 1 against 2 from bit 28 up. Below it come the highest rate from bit 16, the
    // logical from bit 8 and the physical from bit 0. Phy 2 of the SAS drive gives 0x10030C0A.
    auto lay_out = [this](uint16_t pd, uint8_t type) {
        drive(pd, type)
            .put_u16(pdr::kPHYCount, 3)
            // phy 0: physical 5, logical 8, highest 0; phy 1: 9, 11, 0; phy 2: 10, 12, 3
            .put_u8(pdr::kPhysicalLinkRate + 0, 5)
            .put_u8(pdr::kPhysicalLinkRate + 1, 9)
            .put_u8(pdr::kPhysicalLinkRate + 2, 10)
            .put_u8(pdr::kLogicalLinkRate + 0, 8)
            .put_u8(pdr::kLogicalLinkRate + 1, 11)
            .put_u8(pdr::kLogicalLinkRate + 2, 12)
            .put_u8(pdr::kMaxLinkRate + 2, 3);
    };
    fresh();
    lay_out(0, 2);
    lay_out(1, 9);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 0, 1), (1u << 28) | (0u << 16) | (11u << 8) | 9);
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 0, 2), (1u << 28) | (3u << 16) | (12u << 8) | 10);
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 1, 2), (2u << 28) | (3u << 16) | (12u << 8) | 10) << "NVMe";
    // Any phy: each field takes its first phy with a code of 8-12, else the last phy's code.
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 0, 0xFFFE), (1u << 28) | (3u << 16) | (8u << 8) | 9);

    kvtest::captured().clear();
    EXPECT_EQ(OV_GetPhysicalDevicePhyLinkRate(cda(), 1, 3), 2u << 28) << "only the encoding";
    // One bad call logs two assertions whose texts differ in their last word, "parameter" and
    // "param". Both are expected.
    EXPECT_TRUE(
        kvtest::logged("Assertion 'phy_number == kAnyPhyNumber || phy_number < phy_count' failed: Invalid phy "
                       "number parameter\n"));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'phy_number == kAnyPhyNumber || phy_number < phy_count' failed: Invalid phy "
                       "number param\n"));
}

}  // namespace
