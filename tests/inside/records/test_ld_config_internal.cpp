// Encoding rules of LOGICAL_DRIVE_CONFIG: geometry and checksum, fault
// tolerance by RAID code, drive bitmaps and their validation, format version,
// signature and the bytes a write may send.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "korvane.h"
#include "korvn_ld_config.h"

namespace {

// A copy of a packed field, which a reference must not bind to.
template <class T>
T val(T v) {
    return v;
}

// Starts each buffer as all zero bytes, so a nonzero byte seen later was put there by the test or
// by the call under test.
LOGICAL_DRIVE_CONFIG blank() {
    LOGICAL_DRIVE_CONFIG c;
    std::memset(&c, 0, sizeof c);
    return c;
}

// Gives a byte view from the start of the structure, so the tests can check exact offsets and not
// just field names.
const uint8_t* raw(const LOGICAL_DRIVE_CONFIG& c) { return reinterpret_cast<const uint8_t*>(&c); }

TEST(LdConfig, Cylinders) {
    struct Case {
        const char* name;
        uint64_t blocks;
        uint16_t cylinders;
    };
    // A cylinder is 8160 blocks, which is 255 * 32, and partial cylinders are dropped. 65535 *
    // 8160 = 534765600, the last exact fit. One block more still divides to 65535, so only the 1
    // << 40 case depends on the cap that keeps the result within 16 bits.
    const Case kCases[] = {
        {"empty", 0, 0},
        {"one cylinder short", 8159, 0},
        {"one cylinder", 8160, 1},
        {"exactly the maximum", 534765600, 65535},
        {"one block more", 534765601, 65535},
        {"far beyond", 1ull << 40, 65535},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kv::ld_config_cylinders(c.blocks), c.cylinders);
    }
}

TEST(LdConfig, GeometryTableAddsUpToZero) {
    LOGICAL_DRIVE_CONFIG c = blank();
    c.driveParamTable.bTranslationSignature = 0x5A;  // the controller's own bytes stay
    // 1000000 / 8160 is 122.5, so 122 cylinders are expected, both in the named field and at bytes
    // 42 and 43, low byte first.
    kv::ld_config_set_geometry(c, 1000000, 32);
    EXPECT_EQ(c.driveParamTable.wMaxCylinders, 122u);
    EXPECT_EQ(raw(c)[32], 255u);
    EXPECT_EQ(raw(c)[33], 0x5Au);
    EXPECT_EQ(raw(c)[35] | raw(c)[36] << 8, 0xFFFF);
    EXPECT_EQ(raw(c)[38], 8u);
    EXPECT_EQ(raw(c)[42] | raw(c)[43] << 8, 122);
    EXPECT_EQ(raw(c)[44], 32u);
    uint8_t sum = 0;
    // The table is the 16 bytes from 30 to 45, checksum included. The cast keeps the sum modulo
    // 256, and the planted 0x5A counts towards it, so the checksum has to be computed over bytes
    // the call did not write itself.
    for (int i = 30; i <= 45; ++i) sum = static_cast<uint8_t>(sum + raw(c)[i]);
    EXPECT_EQ(sum, 0u);
}

TEST(LdConfig, ChecksumOfATableThatAlreadyAddsUpToZero) {
    LOGICAL_DRIVE_CONFIG c = blank();
    // 0x80 + 0x80 is 0x100, which wraps to 0 in a byte, so the checksum that completes the sum
    // must be 0 as well.
    c.driveParamTable.bMaxHeads = 0x80;
    c.driveParamTable.bSectorsPerTrack = 0x80;
    EXPECT_EQ(kv::ld_config_table_checksum(c), 0u);
}

TEST(LdConfig, FaultToleranceByRaidCode) {
    struct Case {
        uint32_t code;
        uint16_t mode;
        uint8_t distribution;
        uint16_t consumed;
        uint8_t groups;
    };
    // n = 8 data drives, u = 6 carrying data, g = 2 groups.
    const Case kCases[] = {
        {1, 0, 2, 0, 0}, {2, 2, 2, 0, 0}, {3, 2, 2, 0, 0}, {4, 3, 2, 0, 0}, {5, 3, 7, 2, 2},
        {6, 5, 2, 2, 0}, {7, 5, 7, 2, 2}, {8, 6, 2, 2, 0}, {9, 6, 2, 2, 0},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.code);
        LOGICAL_DRIVE_CONFIG c = blank();
        ASSERT_TRUE(kv::ld_config_set_fault_tolerance(c, k.code, 8, 6, 2));
        EXPECT_EQ(val(c.wFaultToleranceMode), k.mode);
        EXPECT_EQ(val(c.bDataDistributionMode), k.distribution);
        EXPECT_EQ(val(c.wDrivesConsumedForFaultTolerance), k.consumed);
        EXPECT_EQ(val(c.bNumberOfParityGroups), k.groups);
    }
    for (uint32_t code : {0u, 10u, 255u}) {
        SCOPED_TRACE(code);
        LOGICAL_DRIVE_CONFIG c = blank();
        // A marker value: an unknown code must return false and leave the mode as it was.
        c.wFaultToleranceMode = 77;
        EXPECT_FALSE(kv::ld_config_set_fault_tolerance(c, code, 8, 6, 2));
        EXPECT_EQ(val(c.wFaultToleranceMode), 77u);
    }
}

TEST(LdConfig, BigBitmapsHoldDrives0To127) {
    LOGICAL_DRIVE_CONFIG c = blank();
    // Both 32-bit maps start full, so the zeros expected below prove that the call clears them.
    c.dwDriveAssignmentMap = 0xFFFFFFFF;
    c.dwSpareAssignmentMap = 0xFFFFFFFF;
    c.wOffsetToExtendedDriveAssignmentMap = 400;
    // Drive n sets bit n % 8 of byte 98 + n / 8, so drive 9 is bit 1 of byte 99. Drive 128 would
    // land on byte 114, the first byte of the spare map. Numbers out of range are skipped and the
    // call still succeeds.
    const uint16_t data[] = {0, 9, 127, 128, 300};
    const uint16_t spares[] = {5};
    ASSERT_TRUE(kv::ld_config_set_drive_maps(c, false, data, 5, spares, 1));
    EXPECT_EQ(val(c.dwDriveAssignmentMap), 0u);
    EXPECT_EQ(val(c.dwSpareAssignmentMap), 0u);
    EXPECT_EQ(raw(c)[98], 0x01u);
    EXPECT_EQ(raw(c)[99], 0x02u);
    EXPECT_EQ(raw(c)[113], 0x80u) << "drive 127 is bit 7 of byte 113";
    EXPECT_EQ(raw(c)[114], 0x20u) << "spare 5; drive 128 is left out";
    EXPECT_EQ(val(c.wOffsetToExtendedDriveAssignmentMap), 0u);
}

TEST(LdConfig, ExtendedBitmapsAtTheControllersOffsets) {
    LOGICAL_DRIVE_CONFIG c = blank();
    // 384 devices need 48 bytes per map, so the data map fills bytes 300 to 347 and the spare map
    // follows directly at 348.
    c.wMaximumPhysicalDevicesSupported = 384;
    c.wOffsetToExtendedDriveAssignmentMap = 300;
    c.wOffsetToExtendedSpareAssignmentMap = 348;
    // Presets all 96 bytes of both maps, so bits left from an earlier configuration would show up
    // in the checks.
    std::memset(reinterpret_cast<uint8_t*>(&c) + 300, 0xFF, 96);
    c.pbBigDriveAssignmentMap[0] = 0xFF;
    // Drive 300 is 37 * 8 + 4, hence bit 4 of byte 37 in the map. Drive 384 is the first number
    // beyond the supported count.
    const uint16_t data[] = {0, 300, 383, 384};
    const uint16_t spares[] = {200};
    ASSERT_TRUE(kv::ld_config_set_drive_maps(c, true, data, 4, spares, 1));
    EXPECT_EQ(raw(c)[98], 0u) << "the big maps are cleared";
    EXPECT_EQ(raw(c)[300], 0x01u);
    EXPECT_EQ(raw(c)[300 + 37], 0x10u);
    EXPECT_EQ(raw(c)[300 + 47], 0x80u);
    EXPECT_EQ(raw(c)[348 + 25], 0x01u);
    EXPECT_EQ(raw(c)[348 + 47], 0u);
    EXPECT_EQ(val(c.wOffsetToExtendedDriveAssignmentMap), 300u);
}

TEST(LdConfig, ExtendedMapLayoutsTheLibraryRefuses) {
    struct Case {
        const char* name;
        uint16_t devices, data, spare;
        bool accepted;
        uint32_t drives;
    };
    // Each map must lie wholly between the fixed fields and the end of the 652-byte buffer. With
    // 48-byte maps, a spare offset of 604 ends exactly at 652 and 605 is refused. 1024 devices
    // take 128 bytes per map, which fits, but the usable drive count is capped at 384.
    const Case kCases[] = {
        {"no offsets", 384, 0, 0, false, 0},
        {"offset inside the fixed fields", 384, 256, 400, false, 0},
        {"map ends at the last byte", 384, 300, 652 - 48, true, 384},
        {"map one byte past the end", 384, 300, 652 - 47, false, 0},
        {"offset at the maximum", 384, 300, 0xFFFF, false, 0},
        {"no devices", 0, 300, 400, false, 0},
        {"more devices than records", 1024, 300, 428, true, 384},
        {"device count too big for the buffer", 0xFFFF, 300, 400, false, 0},
        {"128 devices", 128, 300, 316, true, 128},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        LOGICAL_DRIVE_CONFIG c = blank();
        c.wMaximumPhysicalDevicesSupported = k.devices;
        c.wOffsetToExtendedDriveAssignmentMap = k.data;
        c.wOffsetToExtendedSpareAssignmentMap = k.spare;
        kv::DriveMapLayout layout;
        EXPECT_EQ(kv::ld_config_drive_map_layout(c, true, layout), k.accepted);
        if (k.accepted) {
            EXPECT_EQ(layout.drives, k.drives);
        }
        const uint16_t drives[] = {0, 383, 1023};
        // A marker that survives only if the layout is checked before anything is cleared.
        c.dwDriveAssignmentMap = 0x1234;
        EXPECT_EQ(kv::ld_config_set_drive_maps(c, true, drives, 3, drives, 3), k.accepted);
        if (!k.accepted) {
            EXPECT_EQ(val(c.dwDriveAssignmentMap), 0x1234u) << "a refused layout leaves the buffer";
        }
    }
}

TEST(LdConfig, FormatVersionFirstThatApplies) {
    struct Case {
        kv::LDConfigVersionSupport support;
        uint8_t version;
    };
    // The flags are tried in order and the first one set decides, whatever follows it. With
    // neither set the number decides: 2 or more gives 18, 1 gives 17 and 0 gives 16.
    const Case kCases[] = {
        {{true, true, 3}, 20},   {{false, true, 3}, 19},  {{false, false, 3}, 18},
        {{false, false, 2}, 18}, {{false, false, 1}, 17}, {{false, false, 0}, 16},
    };
    for (const Case& k : kCases) EXPECT_EQ(kv::ld_config_version(k.support), k.version);
}

TEST(LdConfig, SignatureFromLocalTime) {
    struct tm when {};
    when.tm_sec = 27;
    when.tm_min = 3;
    when.tm_hour = 14;
    when.tm_mday = 9;
    when.tm_mon = 2;  // March
    // The time fields take 6, 6, 5, 5 and 4 bits from the bottom up, 26 in total, which leaves the
    // top 6 bits for the second argument. The month is stored as tm_mon counts it, from 0, so
    // March stays 2.
    const uint32_t sig = kv::ld_config_signature(&when, 5);
    EXPECT_EQ(sig & 0x3F, 27u);
    EXPECT_EQ((sig >> 6) & 0x3F, 3u);
    EXPECT_EQ((sig >> 12) & 0x1F, 14u);
    EXPECT_EQ((sig >> 17) & 0x1F, 9u);
    EXPECT_EQ((sig >> 22) & 0xF, 2u);
    EXPECT_EQ(sig >> 26, 5u);
    // localtime can return null on failure; the signature is then 0 and the second argument is
    // ignored.
    EXPECT_EQ(kv::ld_config_signature(nullptr, 5), 0u);
}

TEST(LdConfig, WritesNeverSendMoreThanTheBuffer) {
    struct Case {
        uint32_t total, sent;
    };
    // The stated length is used up to 652 and capped there. A length of 0 stays 0 and is not
    // replaced by the full size.
    const Case kCases[] = {{0, 0}, {300, 300}, {652, 652}, {653, 652}, {0xFFFFFFFF, 652}};
    for (const Case& k : kCases) {
        LOGICAL_DRIVE_CONFIG c = blank();
        c.dwTotalStructureLength = k.total;
        EXPECT_EQ(kv::ld_config_transfer_length(c), k.sent) << k.total;
    }
}

}  // namespace
