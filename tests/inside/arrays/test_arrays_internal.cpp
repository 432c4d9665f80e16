// The array configuration builder over logical drives laid out by offset:
// arrays in data-offset order, usage codes, kinds, alignment, array types and
// counters, and controllers whose offsets and counts point outside buffers.
#include <cstring>
#include <initializer_list>

#include "cap_fixture.h"
#include "config_fixture.h"
#include "korvn_cda.h"

namespace {

namespace cfg = sim::config;

// Returns its argument by value, so the gtest macros, which bind what they compare by reference,
// get a copy instead of a reference into the record itself.
template <class T>
T val(T v) {
    return v;
}

namespace id = sim::fixture::identify;
using namespace sim::config::arrays;  // where the maps go

// Describes one logical drive for ld(). The initializer lists do not own their numbers, so an Ld
// is built inside the ld() call and not stored. Tests that change only a few fields name them and
// leave the rest at these defaults.
struct Ld {
    uint16_t number;
    std::initializer_list<uint16_t> drives;
    uint32_t offset;
    uint8_t property = 0;
    std::initializer_list<uint16_t> spares = {};
    uint8_t more_unit_flags = 0;
    uint32_t other_signature = 0;
    uint16_t block_size = 512;
    std::initializer_list<uint16_t> active_spares = {};
};

// A test first calls controller(), present() and ld() to lay out the simulated controller, then
// build(), and only then reads results through the accessors below. Bytes that a test wants to
// differ from the helpers' values are patched between ld() and build().
class Arrays : public captest::CapTest {
protected:
    void SetUp() override {
        CapTest::SetUp();
        // Table-driven tests call fresh() again for each case, so that no case builds on the
        // layout of the one before.
        fresh();
    }
    // A RAID controller of 64 drive numbers; `lds` logical drives are configured.
    void controller(uint16_t lds, uint16_t max_pd = 64) {
        identify()
            .put_u16(id::kMaximumLogicalDevicesSupported, 64)
            .put_u16(id::kExtendedLogicalUnitCount, lds)
            .put_u16(id::kMaximumPhysicalDevicesSupported, max_pd)
            .put_u16(id::kOffsetToExtendedDrivePresentMap, kPresentMapAt);
    }
    // Sets the drive's bit in the present map and lays out its identify data. Drive 5 is bit 0x20
    // of byte 0. The old byte is read back and ORed, so drives added earlier stay present. The map
    // is written at kPresentMapAt, whatever offset the identify data announces.
    void present(uint16_t pd, uint8_t exponent = 0) {
        identify().put_u8(kPresentMapAt + pd / 8,
                          static_cast<uint8_t>(identify().u8(kPresentMapAt + pd / 8) | 1u << (pd % 8)));
        cfg::lay_out_drive(ctrl(), pd, 1, "S" + std::to_string(pd), 100000, 0)
            .put_u8(cfg::pd::kLogicalBlocksPerPhysicalBlock, exponent);
    }
    // Sets one bit per drive number, lowest bit first, in the map starting at byte `at`: drive 9
    // sets 0x02 in byte at + 1. An empty list writes nothing.
    static void bits(sim::Buffer& b, size_t at, std::initializer_list<uint16_t> drives) {
        for (uint16_t d : drives) b.put_u8(at + d / 8, static_cast<uint8_t>(b.u8(at + d / 8) | 1u << (d % 8)));
    }
    // Writes both the configuration and the status of a logical drive. It sets every field it
    // names, so a test that needs another value must patch the buffer after this call.
    void ld(const Ld& l) {
        sim::Buffer& c = cfg::ld_config(ctrl(), l.number);
        // The signature is 0x1000 plus the number, so logical drive 1 has 0x1001. Split-mirror
        // tests rely on this to point one drive at another. The assigned-drive count covers the
        // data drives only, not the spares.
        c.resize(cfg::ldc::kSize)
            .put_u32(cfg::ldc::kSignature, 0x1000u + l.number)
            .put_u16(cfg::ldc::kAssignedDrives, static_cast<uint16_t>(l.drives.size()))
            .put_u16(cfg::ldc::kBlockSize, l.block_size)
            .put_u8(cfg::ldc::kMoreUnitFlags, l.more_unit_flags)
            .put_u32(cfg::ldc::kOtherVolumeSignature, l.other_signature)
            .put_u32(cfg::ldc::kDataOffset, l.offset)
            .put_u32(cfg::ldc::kBlocksPerDrive, 1000)
            .put_u8(cfg::ldc::kLogicalDriveProperty, l.property)
            .put_u16(cfg::ldc::kOffsetToDriveMap, kDriveMapAt)
            .put_u16(cfg::ldc::kOffsetToSpareMap, kSpareMapAt)
            .put_u32(cfg::ldc::kTotalStructureLength, cfg::ldc::kSize);
        bits(c, kDriveMapAt, l.drives);
        bits(c, kSpareMapAt, l.spares);
        sim::Buffer& s = fx().logical_drive_status(l.number);
        s.resize(cfg::lds::kSize)
            .put_u16(cfg::lds::kOffsetToFailureMap, kFailureMapAt)
            .put_u16(cfg::lds::kOffsetToActiveSpareMap, kActiveSpareMapAt)
            .put_u16(cfg::lds::kMaximumPhysicalDevicesSupported, 64)
            .put_u32(cfg::lds::kTotalStructureLength, cfg::lds::kSize);
        // Active spares are reported in the status, while the assigned spares above are in the
        // configuration. A drive in use as a spare therefore has to appear in both lists.
        bits(s, kActiveSpareMapAt, l.active_spares);
    }
    // Arrays are requested only after initialization has reported ready. A failed ASSERT here
    // returns from build() alone, and the calling test carries on with its own expectations.
    void build() {
        ASSERT_EQ(init(), OV_CDA_READY);
        ASSERT_EQ(OV_RequestArrayConfigurationInformation(cda()), 1u);
    }
    // Views the caller's data area in place, so each accessor below reads what the latest library
    // call left there.
    CONTROLLER_DATA_AREA& area() { return *reinterpret_cast<CONTROLLER_DATA_AREA*>(cda()); }
    const ArrayRecord& array(uint32_t n) { return area().array_record_list[n]; }
    // Keeps only the kind bits of the flags. The kinds expected in these tests share 0x100 and
    // differ in one more bit: 0x300 is ordinary, 0x500 LU cache, 0x900 primary, 0x1100 backup and
    // 0x2100 orphan.
    uint32_t kind(uint16_t ld) { return area().ld_record_list[ld].flags & 0x3F00; }
    uint8_t usage(uint16_t pd) { return area().pd_record_list[pd].usage; }
    bool assigned(uint16_t pd) { return area().pd_record_list[pd].flags & 0x2; }
    // Copies only the first logical_drive_count entries, so a comparison checks the length and the
    // order together.
    std::vector<uint16_t> list(uint32_t n) {
        const ArrayRecord& a = array(n);
        return std::vector<uint16_t>(a.logical_drives, a.logical_drives + val(a.logical_drive_count));
    }
    // In order: logical drives other than LU cache, LU cache logical drives, all arrays, data
    // arrays, LU cache arrays, and split-mirror backup or orphan arrays. In the expected values
    // the third entry is the sum of the last three.
    std::vector<uint16_t> counters() {
        return std::vector<uint16_t>(area().array_summary_counters, area().array_summary_counters + 6);
    }
};

TEST_F(Arrays, LogicalDrivesSharingDrivesFormOneArrayInDataOffsetOrder) {
    controller(3);
    for (uint16_t d : {0, 1, 2, 3, 4}) present(d);
    // Logical drives 0 and 1 share drives 0 and 1, with the higher number at the lower offset, so
    // array 0 must list 1 before 0. Logical drive 2 has the lowest offset of all but still lands
    // in array 1: offsets sort the members of an array, not the arrays.
    ld({0, {0, 1}, 5000});
    ld({1, {0, 1}, 100});
    ld({2, {2, 3}, 0});
    build();
    EXPECT_EQ(counters(), (std::vector<uint16_t>{3, 0, 2, 2, 0, 0}));
    EXPECT_EQ(list(0), (std::vector<uint16_t>{1, 0}));
    EXPECT_EQ(val(array(0).data_offsets[0]), 100u);
    EXPECT_EQ(val(array(0).data_offsets[1]), 5000u);
    EXPECT_EQ(list(1), (std::vector<uint16_t>{2}));
    EXPECT_EQ(val(area().ld_record_list[2].array_number), 1u);
    EXPECT_EQ(array(0).flags & 0x7, 1);
    for (uint16_t d : {0, 1, 2, 3}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(usage(d), 2);
        EXPECT_TRUE(assigned(d));
    }
    EXPECT_EQ(usage(4), 1);  // present, unassigned, available
    // Numbers 0 to 2 are taken, so 3 is the first free one.
    EXPECT_EQ(val(area().first_free_logical_drive), 3u);
    for (uint16_t l : {0, 1, 2}) EXPECT_EQ(kind(l), 0x300u);
}

TEST_F(Arrays, ALogicalDriveOverlappingTwoArraysJoinsBoth) {
    controller(3);
    for (uint16_t d : {0, 1}) present(d);
    ld({0, {0}, 0});
    ld({1, {1}, 0});
    // Shares drive 0 with array 0 and drive 1 with array 1. It is added to both lists, after the
    // member at offset 0, and neither merges the two arrays nor starts a third.
    ld({2, {0, 1}, 2000});
    build();
    EXPECT_EQ(val(area().array_summary_counters[2]), 2u);
    EXPECT_EQ(list(0), (std::vector<uint16_t>{0, 2}));
    EXPECT_EQ(list(1), (std::vector<uint16_t>{1, 2}));
}

TEST_F(Arrays, HBAModeBuildsNoArraysAndItsDrivesAreHBADrives) {
    controller(1);
    // The logical drive below is still configured, so the empty counters come from the mode and
    // not from a lack of logical drives.
    identify().put_u8(id::kCurrentControllerMode, 1);
    for (uint16_t d : {0, 1}) present(d);
    ld({0, {0, 1}, 0});
    build();
    ASSERT_EQ(OV_ControllerCurrentModeIsHBA(cda()), 1u);
    EXPECT_EQ(counters(), (std::vector<uint16_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(usage(0), 8);
    EXPECT_EQ(usage(1), 8);
}

TEST_F(Arrays, AlignmentFollowsThePhysicalBlocks) {
    struct Case {
        const char* name;
        uint8_t exponent;
        uint16_t block_size;
        uint32_t alignment;
    };
    // The exponent is a power of two of logical blocks per physical block: 3 gives 2^3 = 8, as 8 *
    // 512 = 4096. With a logical block size of 0 the expected alignment is 1 even though the
    // exponent is still 3.
    const Case kCases[] = {
        {"512 logical on 4096 physical", 3, 512, 8},
        {"physical equals logical", 0, 512, 1},
        {"logical block size 0", 3, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        controller(1);
        present(0, c.exponent);
        present(1, c.exponent);
        ld({.number = 0, .drives = {0, 1}, .offset = 0, .block_size = c.block_size});
        build();
        EXPECT_EQ(val(array(0).alignment), c.alignment);
    }
}

TEST_F(Arrays, ASplitMirrorBackupWithoutItsPrimaryIsAnOrphan) {
    controller(2);
    for (uint16_t d : {0, 1, 2, 3}) present(d);
    // Property 0x02 marks the backup. Its other signature, 0xDEAD, matches neither 0x1000 nor
    // 0x1001, the signatures ld() gives the two drives here, so no primary is found.
    ld({.number = 0, .drives = {0, 1}, .offset = 0, .property = 0x02, .other_signature = 0xDEAD});
    ld({1, {2, 3}, 0});
    build();
    EXPECT_EQ(kind(0), 0x2100u);
    EXPECT_EQ(array(0).flags & 0x7, 5);
    EXPECT_EQ(array(1).flags & 0x7, 1);
    // The orphan's array counts in the total and in the last entry, but not among the data arrays:
    // 2 = 1 + 0 + 1.
    EXPECT_EQ(counters(), (std::vector<uint16_t>{2, 0, 2, 1, 0, 1}));
}

// A primary and its backup that match in size, strip and offset form a
// split-mirror set; a backup whose primary was booted as a normal drive is an
// orphan, and a primary without a backup's timestamp stays an ordinary drive.
TEST_F(Arrays, AMatchingSplitMirrorPairIsAPrimaryAndItsBackup) {
    constexpr size_t kBIOSDisableFlag = 73, kBackupTimestamp = 89;
    struct Case {
        const char* name;
        uint8_t backup_bios_flag;
        uint32_t backup_timestamp;
        uint32_t blocks_per_drive_of_backup;
        uint32_t primary_kind, backup_kind;
        uint8_t primary_type, backup_type;
        std::vector<uint16_t> counters;
    };
    // The first case pairs fully. Without a timestamp the backup is still a backup (0x1100), but
    // its primary stays ordinary (0x300). With 999 blocks against the 1000 set by ld(), the pair
    // fails and the backup becomes an orphan (0x2100). The counters are equal throughout, because
    // backups and orphans share the last entry.
    const Case kCases[] = {
        {"a valid set", 0x02, 0x12345, 1000, 0x900, 0x1100, 3, 4, {2, 0, 2, 1, 0, 1}},
        {"backup without a timestamp", 0x02, 0, 1000, 0x300, 0x1100, 1, 4, {2, 0, 2, 1, 0, 1}},
        {"sizes differ: no pair", 0x02, 0x12345, 999, 0x300, 0x2100, 1, 5, {2, 0, 2, 1, 0, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        controller(2);
        for (uint16_t d : {0, 1, 2, 3}) present(d);
        // The two drives name each other: 0x1001 is the signature of logical drive 1 and 0x1000
        // that of logical drive 0. Only the second has the backup property.
        ld({.number = 0, .drives = {0, 1}, .offset = 0, .other_signature = 0x1001});
        ld({.number = 1, .drives = {2, 3}, .offset = 0, .property = 0x02, .other_signature = 0x1000});
        // Has to follow ld(), which writes 1000 blocks per drive and would overwrite the case's
        // value.
        cfg::ld_config(ctrl(), 1)
            .put_u8(kBIOSDisableFlag, c.backup_bios_flag)
            .put_u32(kBackupTimestamp, c.backup_timestamp)
            .put_u32(cfg::ldc::kBlocksPerDrive, c.blocks_per_drive_of_backup);
        build();
        EXPECT_EQ(kind(0), c.primary_kind);
        EXPECT_EQ(kind(1), c.backup_kind);
        EXPECT_EQ(array(0).flags & 0x7, c.primary_type);
        EXPECT_EQ(array(1).flags & 0x7, c.backup_type);
        EXPECT_EQ(counters(), c.counters);
    }
}

// The accelerator of each logical drive and the array's IO-bypass flags.
TEST_F(Arrays, AcceleratorsFromTheCacheAndTheUnitFlags) {
    constexpr size_t kDisableFlag = 8, kExtendedDisabledMapOffset = 9, kLegacyDisabledMap = 0;
    constexpr uint16_t kExtendedDisabledMapAt = 300;
    struct Case {
        const char* name;
        uint8_t disable_flag;
        uint16_t extended_map_at;  // 0: the 32-bit map at offset 0 holds the bits
        bool ld_disabled;
        uint8_t more_unit_flags;
        uint32_t accelerator;
        uint8_t array_bypass_flags;  // 0x08 every drive IO bypass, else 0x10
    };
    // The cache is used (0x40000) when it is on for both the controller and the drive. Otherwise
    // the unit flag 0x08 selects IO bypass (0x80000), and without it there is no accelerator
    // (0x20000). So a drive with 0x08 set still counts as cached while the controller's cache is
    // on.
    const Case kCases[] = {
        {"controller cache", 0, 0, false, 0x00, 0x40000, 0x10},
        {"cache disabled for the controller", 1, 0, false, 0x00, 0x20000, 0x10},
        {"IO bypass", 1, 0, false, 0x08, 0x80000, 0x08},
        {"cache enabled wins over IO bypass", 0, 0, false, 0x08, 0x40000, 0x10},
        {"drive off in the extended map", 0, kExtendedDisabledMapAt, true, 0x00, 0x20000, 0x10},
        {"drive on in the extended map", 0, kExtendedDisabledMapAt, false, 0x00, 0x40000, 0x10},
        {"drive off in the 32-bit map", 0, 0, true, 0x00, 0x20000, 0x10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        controller(1);
        for (uint16_t d : {0, 1}) present(d);
        ld({.number = 0, .drives = {0, 1}, .offset = 0, .more_unit_flags = c.more_unit_flags});
        sim::Buffer& cache = fx().cache_config_status();
        cache.put_u8(kDisableFlag, c.disable_flag).put_u16(kExtendedDisabledMapOffset, c.extended_map_at);
        // Both maps are cleared before the case sets its bit. An extended offset of 0 means there
        // is no such map, so that byte is left alone; it would be part of the 32-bit map.
        cache.put_u32(kLegacyDisabledMap, 0);
        if (c.extended_map_at) cache.put_u8(c.extended_map_at, 0);
        // Logical drive 0 is the lowest bit in either map, hence 0x01 in both branches.
        if (c.ld_disabled) {
            if (c.extended_map_at)
                cache.put_u8(c.extended_map_at, 0x01);
            else
                cache.put_u32(kLegacyDisabledMap, 0x01);
        }
        build();
        // The mask covers the three accelerator bits together, so the check also fails if a second
        // one is set.
        EXPECT_EQ(area().ld_record_list[0].flags & 0xE0000u, c.accelerator);
        EXPECT_EQ(array(0).flags & 0x18, c.array_bypass_flags);
    }
}

TEST_F(Arrays, SpareUsageCodes) {
    struct Case {
        const char* name;
        uint8_t more_unit_flags;
        bool active;
        uint8_t usage;
    };
    // Drive 5 is in the configured spare map in each case. Unit flag 0x01 makes it an auto-replace
    // spare, and its bit in the status map makes it an active one; with neither it is a dedicated
    // spare.
    const Case kCases[] = {
        {"auto-replace spare", 0x01, false, 3},
        {"dedicated spare", 0x00, false, 4},
        {"active spare", 0x00, true, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        controller(1);
        for (uint16_t d : {0, 1, 5}) present(d);
        ld({.number = 0,
            .drives = {0, 1},
            .offset = 0,
            .spares = {5},
            .more_unit_flags = c.more_unit_flags,
            .active_spares = c.active ? std::initializer_list<uint16_t>{5} : std::initializer_list<uint16_t>{}});
        build();
        EXPECT_EQ(usage(5), c.usage);
        // A spare counts as assigned even while it is not active.
        EXPECT_TRUE(assigned(5));
    }
}

TEST_F(Arrays, AnLUCacheLogicalDriveCountsApart) {
    controller(2);
    for (uint16_t d : {0, 1, 2}) present(d);
    ld({0, {0, 1}, 0});
    // Property 0x04 makes this an LU cache drive, so it and its array move to the second and fifth
    // counters, and drive 2 gets usage 7 instead of the 2 of a data drive.
    ld({.number = 1, .drives = {2}, .offset = 0, .property = 0x04});
    build();
    EXPECT_EQ(kind(1), 0x500u);
    EXPECT_EQ(usage(2), 7);
    EXPECT_EQ(counters(), (std::vector<uint16_t>{1, 1, 2, 1, 1, 0}));
}

// Offsets and counts from the controller never take a read outside a buffer.
TEST_F(Arrays, HostileOffsetsAndCountsStayInsideTheBuffers) {
    // Announces 64 logical drives though only number 0 is laid out below, and 65535 drive numbers,
    // whose bitmap would take 8192 bytes.
    controller(64, 0xFFFF);
    // The present map at the end, the non-disk map beyond.
    identify().put_u16(id::kOffsetToExtendedDrivePresentMap, 1020).put_u16(id::kOffsetToExtendedNonDiskMap, 0xFFFF);
    for (uint16_t d : {0, 1}) present(d);
    ld({0, {0, 1}, 0});
    cfg::ld_config(ctrl(), 0)  // maps past the 652 bytes
        .put_u16(cfg::ldc::kOffsetToDriveMap, 640)
        .put_u16(cfg::ldc::kOffsetToSpareMap, 0xFFFF);
    // Patched after ld(), which sets this count to 64.
    fx().logical_drive_status(0).put_u16(cfg::lds::kMaximumPhysicalDevicesSupported, 0xFFFF);
    build();
    // The logical drive still forms an array although no data drive could be read for it.
    EXPECT_EQ(val(area().array_summary_counters[2]), 1u);
    EXPECT_EQ(val(array(0).data_drive_bitmap[0]), 0);  // the drive map did not fit: no drive
}

// The logical-drive descriptor copies follow the configured logical drives,
// in enumeration order, from one logical report.
TEST_F(Arrays, LogicalDriveDescriptorsOfTheConfiguredLogicalDrives) {
    cfg::lay_out_arrays(ctrl());
    build();
    ASSERT_EQ(OV_RequestLogicalDriveDescriptors(cda()), 1u);
    EXPECT_EQ(journal().count_opcode(0xC2), 1u);
    // Numbers 0, 1 and 3 are configured and 2 is a gap. The third descriptor must therefore land
    // in record 3: records are indexed by logical drive number, not by position in the report.
    for (uint16_t ld : {0, 1, 3}) {
        SCOPED_TRACE(ld);
        const SC_DEVICE_DESCRIPTOR* d = area().ld_record_list[ld].descriptor;
        ASSERT_NE(d, nullptr);
        uint8_t number[2] = {}, kind[2] = {};
        ASSERT_EQ(SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number, sizeof number), 0u);
        ASSERT_EQ(SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_KIND, kind, sizeof kind), 0u);
        // The device number is a two-byte property with the low byte first.
        EXPECT_EQ(number[0] | number[1] << 8, ld);
        EXPECT_EQ(kind[0], 9);  // a logical drive the report lists
    }
    EXPECT_EQ(area().ld_record_list[2].descriptor, nullptr);
    // Once made, the copies stay until the cache is dropped.
    EXPECT_EQ(OV_RequestLogicalDriveDescriptors(cda()), 1u);
    EXPECT_EQ(journal().count_opcode(0xC2), 1u);
}

TEST_F(Arrays, NoLogicalDriveDescriptorsWithoutLogicalDrives) {
    controller(0);
    build();
    // Having nothing to describe counts as success, and the request is answered without sending a
    // logical report.
    EXPECT_EQ(OV_RequestLogicalDriveDescriptors(cda()), 1u);
    EXPECT_EQ(journal().count_opcode(0xC2), 0u);
    for (const auto& r : area().ld_record_list) EXPECT_EQ(r.descriptor, nullptr);
}

}  // namespace
