// Arrays, logical drives and drive usage as a host sees them: the array
// configuration built from logical drives laid out by offset, walked through
// the public enumerators, with the drive usage codes and counts, the
// logical-drive status word, the storage-enclosure walk and controllers whose
// counts point past the records.
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
namespace arr = sim::config::arrays;
namespace id = sim::fixture::identify;
// Plays two parts in the enumerators: passed as the previous entry it asks for the first one, and
// returned it means there are no more.
constexpr uint16_t kEnd = 0xFFFF;

using Walk = std::vector<uint16_t>;

// Holds a controller with the standard array layout in place but not yet initialized. Tests edit
// its simulated buffers first and then call start(), so that initialization reads the edited data.
class ArrayConfiguration : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
    }
    // Kept out of SetUp() because an edit made after it needs a re-initialization before the walks
    // are compared, as BoundsOfTheWalks does.
    void start() { ASSERT_EQ(init(), OV_CDA_READY); }
    sim::Buffer& identify() { return fx().identify(); }

    // Feeds each result back in as the previous entry until kEnd comes back; an enumerator that
    // returns kEnd at once gives an empty list. The limit of 400 lies above the 384 drive records,
    // so a full drive walk fits, while an enumerator that keeps returning the same entry produces
    // a wrong list and a failed comparison instead of a hang.
    template <class Next>
    static Walk walk(Next next) {
        Walk out;
        for (uint16_t n = next(kEnd); n != kEnd && out.size() < 400; n = next(n)) out.push_back(n);
        return out;
    }
    Walk arrays(uint8_t mask = 0xFF) {
        return walk([&](uint16_t p) { return OV_EnumerateArrays(cda(), mask, p); });
    }
    Walk logical_drives(uint16_t array) {
        return walk([&](uint16_t p) { return OV_EnumerateArrayLogicalDrives(cda(), array, p); });
    }
    Walk physical_drives(uint16_t array) {
        return walk([&](uint16_t p) { return OV_EnumerateArrayPhysicalDrives(cda(), array, p); });
    }
    Walk controller_logical_drives() {
        return walk([&](uint16_t p) { return OV_EnumerateControllerLogicalDrives(cda(), p); });
    }
    uint32_t usage(uint16_t pd) { return OV_GetPhysicalDriveUsageInfo(cda(), pd); }
};

TEST_F(ArrayConfiguration, TheDefaultConfiguration) {
    start();
    EXPECT_EQ(arrays(), (Walk{0, 1}));
    // Stepped by hand: kEnd yields array 0, and array 1 as the previous entry yields the end,
    // which matches the walk with mask 0xFF above.
    EXPECT_EQ(OV_EnumerateAllArrays(cda(), kEnd), 0u);
    EXPECT_EQ(OV_EnumerateAllArrays(cda(), 1), kEnd);

    // Two logical drives on the same drives form one array, listed by data offset.
    EXPECT_EQ(logical_drives(0), (Walk{arr::kFirstLD, arr::kSharedLD}));
    EXPECT_EQ(physical_drives(0), (Walk{0, 1}));
    EXPECT_EQ(logical_drives(1), (Walk{arr::kSingleLD}));
    // The spare belongs to the array's drive list and follows the data drive.
    EXPECT_EQ(physical_drives(1), (Walk{2, arr::kSpare}));
    // This walk goes by logical drive number and passes over the unused number 2, whereas the walk
    // within an array follows data offset.
    EXPECT_EQ(controller_logical_drives(), (Walk{0, 1, 3}));

    struct Drive {
        uint16_t pd;
        uint32_t usage;
    };
    // The usage codes here are 2 for a data drive, 4 for a spare, 1 for an unassigned drive and 0
    // where there is no drive. 383 is the last drive record and 384 the first number past the
    // records; both must give 0.
    const Drive kDrives[] = {{0, 2}, {1, 2},   {2, 2},  {arr::kSpare, 4}, {arr::kUnassigned, 1},
                             {4, 0}, {383, 0}, {384, 0}};
    for (const auto& d : kDrives) {
        SCOPED_TRACE(d.pd);
        EXPECT_EQ(usage(d.pd), d.usage);
    }
    // The low byte counts data drives and the next byte spares, so 2 means two data drives and no
    // spare.
    EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(cda(), 0), 2u);
    EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(cda(), 1), 0x0101u);  // one data drive, one spare
    for (uint16_t ld : {0, 1, 3}) EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), ld), 0u) << ld;
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

TEST_F(ArrayConfiguration, WalksEndWhereTheirListsEnd) {
    start();
    // A logical drive of another array, or one the array does not list, ends the walk.
    EXPECT_EQ(OV_EnumerateArrayLogicalDrives(cda(), 0, arr::kSingleLD), kEnd);
    // This is the ordinary end of a list, since array 1 holds this one logical drive. The call
    // below passes 63, the last logical-drive record, which array 0 does not list.
    EXPECT_EQ(OV_EnumerateArrayLogicalDrives(cda(), 1, arr::kSingleLD), kEnd);
    EXPECT_EQ(OV_EnumerateArrayLogicalDrives(cda(), 0, 63), kEnd);
    // Indexes past the array count name no array, whatever the records hold.
    for (uint16_t array : {2, 63, 64, 0xFFFE, 0xFFFF}) {
        SCOPED_TRACE(array);
        EXPECT_EQ(OV_EnumerateArrayLogicalDrives(cda(), array, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateArrayPhysicalDrives(cda(), array, kEnd), kEnd);
        EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(cda(), array), 0u);
    }
    // 0xFFFE is the largest previous index that is not the sentinel. It must end the walk, not
    // wrap round and start again at array 0.
    EXPECT_EQ(OV_EnumerateArrays(cda(), 0xFF, 0xFFFE), kEnd);
    EXPECT_EQ(OV_EnumerateArrayPhysicalDrives(cda(), 1, 383), kEnd);
    EXPECT_EQ(OV_EnumerateArrayPhysicalDrives(cda(), 1, 0xFFFE), kEnd);
    EXPECT_EQ(OV_EnumerateControllerLogicalDrives(cda(), 63), kEnd);
    EXPECT_EQ(OV_EnumerateControllerLogicalDrives(cda(), 0xFFFE), kEnd);
    // The type masks: both arrays are data arrays.
    EXPECT_EQ(arrays(0x01), (Walk{0, 1}));
    // A mask that matches no array gives an empty walk.
    EXPECT_EQ(arrays(0x10), Walk{});
    EXPECT_EQ(arrays(0x02 | 0x20 | 0x40), Walk{});
}

TEST_F(ArrayConfiguration, AControllerWithoutLogicalDrivesHasNoArrays) {
    // The logical-drive records laid out in SetUp() stay in place and just the count is zeroed, so
    // the count alone must remove the arrays. The former data drives and the spare then report
    // usage 1, like any unassigned drive.
    identify().put_u16(id::kExtendedLogicalUnitCount, 0);
    start();
    EXPECT_EQ(arrays(), Walk{});
    EXPECT_EQ(controller_logical_drives(), Walk{});
    for (uint16_t pd : {0, 1, 2, 3, 300}) EXPECT_EQ(usage(pd), 1u) << pd;
}

TEST_F(ArrayConfiguration, UnassignedDrivesByControllerMode) {
    struct Case {
        const char* name;
        uint8_t current_mode;  // bCurrentControllerMode
        bool connectors;       // false: no connector reports a pending RAID mode, so HBA is pending
        Walk arrays;
        uint32_t data_usage, free_usage;
    };
    // A pending HBA mode changes the free drive from 1 to 9 but leaves data drives at 2. Once HBA
    // is the current mode, the arrays disappear and data and free drives alike report 8.
    const Case kCases[] = {
        {"RAID, RAID pending", 0, true, {0, 1}, 2, 1},
        {"RAID, HBA pending", 0, false, {0, 1}, 2, 9},
        {"HBA: no arrays, every drive an HBA drive", 1, true, {}, 8, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        cfg::lay_out_arrays(ctrl());
        identify().put_u8(id::kCurrentControllerMode, c.current_mode);
        if (!c.connectors) sim::fixture::put_counts(fx().subsystem_parameters(), 0, 0);
        start();
        EXPECT_EQ(arrays(), c.arrays);
        for (uint16_t pd : {0, 1, 2}) EXPECT_EQ(usage(pd), c.data_usage) << pd;
        EXPECT_EQ(usage(arr::kUnassigned), c.free_usage);
    }
}

TEST_F(ArrayConfiguration, ADriveNotSupportedForConfigurationIsUsage10UnlessAlreadyInUse) {
    // The data drive and the free drive get the same value, so the different results below come
    // from their use in an array. The uint16_t{0} is needed because a braced list in a range-for
    // must have a single element type.
    for (uint16_t pd : {uint16_t{0}, arr::kUnassigned}) cfg::pd_identify(ctrl(), pd).put_u8(cfg::pd::kTRQSupport, 1);
    start();
    EXPECT_EQ(usage(arr::kUnassigned), 10u);
    EXPECT_EQ(usage(0), 2u);  // a data drive keeps its usage
    EXPECT_EQ(usage(1), 2u);
}

TEST_F(ArrayConfiguration, EnclosedDrivesOfValidEnclosuresOnly) {
    // Enclosures 0 and 2 are valid, 1 is not; drive 20 sits only in enclosure
    // 2's map, drive 21 only in the invalid record, drive 22 in none.
    identify().put_u8(id::kEnclosureCount, 2);
    // Writes one enclosure record whose installed map, at byte 1400, has a single bit set. Drive
    // 20, for example, goes to byte 1402 as 0x10. The whole map byte is written, so each call can
    // list one drive. A bay count of 0 is what makes enclosure 1 invalid.
    auto enclosure = [&](uint32_t n, uint8_t bays, uint16_t drive) {
        cfg::bus_parameters(ctrl(), n)
            .resize(cfg::bus::kSize)
            .put_u8(cfg::bus::kBayCount, bays)
            .put_u16(cfg::bus::kOffsetToExtendedInstalledMap, 1400)
            .put_u16(cfg::bus::kMaximumPhysicalDevicesSupported, 384)
            .put_u8(1400 + drive / 8, static_cast<uint8_t>(1u << (drive % 8)));
    };
    enclosure(0, 4, 0);
    enclosure(1, 0, 21);
    enclosure(2, 8, 20);
    // All three drives get drive data, so a usage of 0 for 21 and 22 comes from the enclosure maps
    // and not from a drive that fails to answer.
    for (uint16_t pd : {20, 21, 22}) cfg::lay_out_drive(ctrl(), pd, 2, "E" + std::to_string(pd), 1000, 0);
    start();
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateControllerStorageEnclosures(cda(), p); }), (Walk{0, 2}));
    EXPECT_EQ(OV_EnumerateControllerStorageEnclosures(cda(), 15), kEnd);
    EXPECT_EQ(OV_EnumerateControllerStorageEnclosures(cda(), 0xFFFE), kEnd);
    EXPECT_EQ(usage(20), 1u);
    EXPECT_EQ(usage(21), 0u);
    EXPECT_EQ(usage(22), 0u);
    EXPECT_EQ(journal().count_bmic(0x15, 22u << 24, 0), 0u);  // a drive nothing lists is never identified
}

TEST_F(ArrayConfiguration, DriveCountsAddTheMissingDrivesWhenTheControllerKeepsThem) {
    struct Case {
        const char* name;
        bool supports_missing;
        uint32_t counts;
    };
    // Array 1: data drive 2, which its logical drive reports failed, spare 3, two drives missing.
    const Case kCases[] = {
        {"missing drives supported", true, 0x03000103},
        {"not supported: the count is not kept", false, 0x01000101},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        cfg::lay_out_arrays(ctrl());
        auto pages = sim::fixture::default_feature_pages();
        // Both cases report the same missing count of 2, so this feature page is the one
        // difference between them.
        if (c.supports_missing) pages.page(0xC, 0x1, sim::fixture::page_data(4, {{3, 0x04}}));
        fx().feature_pages(pages);
        fx().logical_drive_status(arr::kSingleLD)
            .put_u16(cfg::lds::kMissingDriveCount, 2)
            .put_u8(arr::kFailureMapAt, 1u << 2);
        start();
        EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(cda(), 1), c.counts);
        // Array 0 keeps its plain count because the status edits touch the logical drive of array
        // 1.
        EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(cda(), 0), 2u);
    }
}

TEST_F(ArrayConfiguration, LogicalDriveStatusWord) {
    struct Case {
        const char* name;
        uint8_t unit_status, unit_flags, media_exchanged, expand_failure;
        uint32_t word;
    };
    // bUnitStatus 0, bMediaExchanged 535, bExpandFailure 537, bUnitFlags 538.
    const Case kCases[] = {
        {"OK", 0, 0, 0, 0, 0},
        {"erase in progress", 0, 0x80, 0, 0, 15},
        {"a status code wins over the erase flag", 3, 0x80, 0, 0, 3},
        {"rebuilding with an expansion failure", 5, 0, 0, 3, 0x105},
        {"media exchanged", 0, 0, 1, 0, 0x200},
        {"encrypted, key missing", 20, 0, 0, 0, 20},
        {"code passed through", 0xC8, 0x7F, 0, 0, 0xC8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        cfg::lay_out_arrays(ctrl());
        fx().logical_drive_status(arr::kSingleLD)
            .put_u8(0, c.unit_status)
            .put_u8(535, c.media_exchanged)
            .put_u8(537, c.expand_failure)
            .put_u8(538, c.unit_flags);
        start();
        EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), arr::kSingleLD), c.word);
    }
    // Not configured, or beyond the records: no status word and no status read.
    const size_t status_reads = journal().count_bmic(0x12);
    EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), arr::kFreeLD), 0u);
    EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), 64), 0u);
    EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), 0xFFFF), 0u);
    EXPECT_EQ(journal().count_bmic(0x12), status_reads);
}

// Controllers whose counts reach past the records: every walk stays inside
// the 64 logical-drive and 384 physical-drive records.
TEST_F(ArrayConfiguration, HostileCountsStayInsideTheRecords) {
    // The counts are raised before start(), so building the configuration has to cope with them as
    // well as the walks.
    identify()
        .put_u16(id::kMaximumLogicalDevicesSupported, 0xFFFF)
        .put_u16(id::kExtendedLogicalUnitCount, 0xFFFF)
        .put_u16(id::kMaximumPhysicalDevicesSupported, 0xFFFF);
    start();
    EXPECT_EQ(arrays(), (Walk{0, 1}));
    EXPECT_EQ(controller_logical_drives(), (Walk{0, 1, 3}));
    EXPECT_EQ(physical_drives(1), (Walk{2, arr::kSpare}));
    EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(cda(), 1), 0x0101u);
    // With the maximum at 0xFFFF, the count no longer stops a step from 383 to 384; the record
    // limit has to.
    EXPECT_EQ(OV_EnumerateArrayPhysicalDrives(cda(), 0, 383), kEnd);
}

}  // namespace

namespace {

// Adds devices that are not disks to the array layout, to compare the walk over those devices with
// the walk over all physical devices.
class DeviceWalks : public ArrayConfiguration {
protected:
    static constexpr size_t kNonDiskMapAt = 760;
    // Points the identify data at a bitmap and sets one bit per device number. 380 is bit 4 of
    // byte at + 47 and 381 is bit 5 of the same byte, so the old value is ORed in to keep bits
    // already set.
    void non_disk(std::initializer_list<uint16_t> numbers, uint16_t at = kNonDiskMapAt) {
        identify().put_u16(id::kOffsetToExtendedNonDiskMap, at);
        for (uint16_t n : numbers)
            identify().put_u8(at + n / 8, static_cast<uint8_t>(identify().u8(at + n / 8) | 1u << (n % 8)));
    }
    Walk non_disk_devices() {
        return walk([&](uint16_t p) { return OV_EnumerateControllerPhysicalDevices(cda(), p); });
    }
    Walk all_devices() {
        return walk([&](uint16_t p) { return OV_EnumerateControllerAllPhysicalDevices(cda(), p); });
    }
};

TEST_F(DeviceWalks, DiskDrivesAndNonDiskDevices) {
    non_disk({380, 381});
    start();
    EXPECT_EQ(non_disk_devices(), (Walk{380, 381}));
    EXPECT_EQ(all_devices(), (Walk{0, 1, 2, 3, 300, 380, 381}));
    EXPECT_EQ(OV_EnumerateControllerAllPhysicalDevices(cda(), 381), kEnd);
}

TEST_F(DeviceWalks, BoundsOfTheWalks) {
    struct Case {
        const char* name;
        uint16_t map_at;
        uint16_t max_devices;
        Walk non_disk, all;
    };
    // Device 390 appears in the non-disk walk but not in the combined one, which ends at record
    // 383. A maximum of 301 keeps drive 300 and cuts off 380. With the map at 1000, the bit for
    // 380 would be in byte 1047, past the last byte, 1023.
    const Case cases[] = {
        // Non-disk numbers follow the controller's maximum; every walk over
        // drive records stops at the 384 records.
        {"numbers past the records", kNonDiskMapAt, 512, {380, 390}, {0, 1, 2, 3, 300, 380}},
        {"the maximum ends both walks", kNonDiskMapAt, 301, {}, {0, 1, 2, 3, 300}},
        {"no non-disk map", 0, 512, {}, {0, 1, 2, 3, 300}},
        // Bits that would lie past the 1,024-byte buffer count as clear.
        {"map running off the buffer", 1000, 512, {}, {0, 1, 2, 3, 300}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one controller, so bits set by an earlier case must be wiped. The range
        // covers both map positions, 760 and 1000.
        for (size_t at = kNonDiskMapAt; at < 1024; ++at) identify().put_u8(at, 0);
        identify().put_u16(156, c.max_devices);
        // Offset 0 stands for no map and remains in force unless non_disk() replaces it on the
        // next line.
        identify().put_u16(id::kOffsetToExtendedNonDiskMap, 0);
        if (c.map_at != 0) non_disk({380, 390}, c.map_at);
        // The library was initialized before the loop, so it has to read the edited identify data
        // again.
        ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
        EXPECT_EQ(non_disk_devices(), c.non_disk);
        EXPECT_EQ(all_devices(), c.all);
    }
}

TEST_F(DeviceWalks, NothingWithoutIdentifyData) {
    start();
    // The first initialization succeeds and the identify command fails on the second. Empty walks
    // therefore show that device data from the earlier success is not reused.
    ctrl().set_bmic_error(0x11, 0, 0, sim::Reply::illegal_request());
    EXPECT_NE(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    EXPECT_EQ(OV_EnumerateControllerPhysicalDevices(cda(), kEnd), kEnd);
    EXPECT_EQ(OV_EnumerateControllerAllPhysicalDevices(cda(), kEnd), kEnd);
}

}  // namespace
