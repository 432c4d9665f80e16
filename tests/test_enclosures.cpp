// Storage enclosures as a host reads them: the walks over bays, drives, SEPs
// and expanders, the paths and their names, identification texts, the
// enclosure's own UBM backplane and the UBM entries its SEPs report. Each
// enclosure is laid out as its SENSE_BUS_PARAMETERS reply describes it.
#include <functional>
#include <string>
#include <vector>

#include "own_devices.h"

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace pdr = sim::config::pd;
// Walks start and end with this value, and the lookup of a drive by bay returns it when it finds
// nothing.
constexpr uint16_t kEnd = 0xFFFF;
// Device types as written into a device's identify data. The SEP and expander walks compare them,
// so a device with its map bit set but another type is passed over.
constexpr uint8_t kTypeSATA = 1, kTypeExpander = 5, kTypeSEP = 6;
// Offset of the extended non-disk map inside the controller's identify data. devices() announces
// it and non_disk() sets bits relative to it, so both must use the same value.
constexpr size_t kNonDiskMapAt = cfg::server::kNonDiskMapAt;

// A test describes the hardware first, with enclosures(), non_disk() and the page helpers, then
// calls start() and queries the library. Loops over cases call next_case() to begin again with a
// fresh device.
class Enclosures : public kvtest::OwnDevicesTest {
protected:
    void SetUp() override {
        OwnDevicesTest::SetUp();
        devices();
    }
    // The limit of 384 drive numbers and the map offset belong to the identify data, so they have
    // to be written again whenever the device starts afresh.
    void devices() {
        identify()
            .put_u16(id::kMaximumPhysicalDevicesSupported, 384)
            .put_u16(id::kOffsetToExtendedNonDiskMap, kNonDiskMapAt);
    }
    // Clears what the previous case laid out and then restores the limit and the map offset, which
    // the devices added by non_disk() depend on.
    void next_case() {
        fresh();
        devices();
    }
    // Enclosures 0, 1, ... as described; the controller says how many it has.
    void enclosures(std::initializer_list<cfg::Enclosure> list) {
        // The position in the list becomes the enclosure number. The count is written last, when n
        // is known: two entries give enclosures 0 and 1 and a count of 2.
        uint32_t n = 0;
        for (const cfg::Enclosure& e : list) cfg::lay_out_enclosure(ctrl(), n++, e);
        identify().put_u8(id::kEnclosureCount, static_cast<uint8_t>(n));
    }
    // A SEP or expander of the controller's non-disk map, in a box.
    sim::Buffer& non_disk(uint16_t number, uint8_t type, uint8_t box = 1, uint8_t box_index = 0) {
        // One bit per device number, lowest bit first: number 380 is bit 4 of byte 47, and 383 is
        // bit 7 of the same byte.
        const size_t at = kNonDiskMapAt + number / 8;
        // The old byte is read and combined, so devices that share a byte, such as 380 and 382,
        // don't erase each other.
        identify().put_u8(at, static_cast<uint8_t>(identify().u8(at) | 1u << (number % 8)));
        // The device gets identify data as well as its map bit, because the walks need both. The
        // buffer is returned so that a caller can patch further fields.
        return cfg::lay_out_drive(ctrl(), number, type, "DEV" + std::to_string(number), 0, 0)
            .put_u8(pdr::kPhysicalBox, box)
            .put_u8(pdr::kBoxIndex, box_index);
    }
    // Every call starts from the default pages, not from those an earlier call installed. A test
    // that needs two extra pages has to pass both in one call.
    void pages(std::initializer_list<std::tuple<uint8_t, uint8_t, sim::Bytes>> extra) {
        fx::FeaturePages p = fx::default_feature_pages();
        for (const auto& [page, sub, data] : extra) p.page(page, sub, data);
        fx().feature_pages(p);
    }
    // With bit 3 of byte 0 set, path names use the long port name where a path has one, and the
    // short port name otherwise.
    void long_names() { pages({{0x5, 0x1, fx::page_data(8, {{0, 0x08}})}}); }
    void ubm_information() { pages({{0xE, 0xF, fx::page_data(4, {{0, 0x01}})}}); }

    using Walk = std::function<uint16_t(uint16_t)>;
    // Drives any enumerator of the form "next after previous". The cap of 400 exceeds the 384
    // device numbers and ends the loop if an enumerator keeps returning numbers without ever
    // reaching the end.
    static std::vector<uint16_t> walk(const Walk& next) {
        std::vector<uint16_t> out;
        for (uint16_t n = next(kEnd); n != kEnd && out.size() < 400; n = next(n)) out.push_back(n);
        return out;
    }
    // This helper and the three after it fix the enclosure number and leave only the previous
    // number to walk(). Capturing by reference is fine because the walk finishes before the helper
    // returns.
    std::vector<uint16_t> drives(uint32_t e) {
        return walk([&](uint16_t p) { return OV_EnumerateStorageEnclosurePhysicalDrives(cda(), e, p); });
    }
    std::vector<uint16_t> bays(uint32_t e) {
        return walk([&](uint16_t p) { return OV_EnumerateStorageEnclosureBayNumber(cda(), e, p); });
    }
    std::vector<uint16_t> seps(uint32_t e) {
        return walk([&](uint16_t p) { return OV_EnumerateStorageEnclosureSEPs(cda(), e, p); });
    }
    std::vector<uint16_t> expanders(uint32_t e) {
        return walk([&](uint16_t p) { return OV_EnumerateStorageEnclosureExpanders(cda(), e, p); });
    }
};

using Numbers = std::vector<uint16_t>;

// The installed numbers straddle the limits under test. The 128-bit map ends with 127, so 200, 300
// and 383 vanish without the extended map; a limit of 256 drops 300 and 383, and a limit of 100
// also drops 127.
TEST_F(Enclosures, DriveWalkReadsTheExtendedMapOrTheFirst128Drives) {
    // shape changes the description before it is laid out, while patch edits the finished reply
    // bytes. That lets a case build offsets the description itself has no field for; a null patch
    // leaves the reply alone.
    struct Case {
        const char* name;
        std::function<void(cfg::Enclosure&)> shape;
        std::function<void(sim::Buffer&)> patch;
        Numbers expected;
    };
    const Numbers kInstalled = {0, 5, 127, 200, 300, 383};
    const std::vector<Case> kCases = {
        {"extended map", [](cfg::Enclosure&) {}, nullptr, {0, 5, 127, 200, 300, 383}},
        {"extended map of 256 drives", [](cfg::Enclosure& e) { e.max_devices = 256; }, nullptr, {0, 5, 127, 200}},
        {"no extended map: the 128-bit map, although 384 drives",
         [](cfg::Enclosure& e) { e.extended_map = false; },
         nullptr,
         {0, 5, 127}},
        {"no extended map, 100 drives",
         [](cfg::Enclosure& e) {
             e.extended_map = false;
             e.max_devices = 100;
         },
         nullptr,
         {0, 5}},
        {"extended map running past the reply is absent",
         [](cfg::Enclosure&) {},
         [](sim::Buffer& b) { b.put_u16(cfg::bus::kOffsetToExtendedInstalledMap, cfg::bus::kSize - 47); },
         {0, 5, 127}},
        {"extended map ending with the reply",
         [](cfg::Enclosure&) {},
         [](sim::Buffer& b) {
             // 384 drives take 48 bytes, so a map at kSize - 48 just fits, while one at kSize - 47
             // runs a byte too far. The last byte is number 47 of the map, and its bit 7 is drive
             // 47 * 8 + 7 = 383.
             b.put_u16(cfg::bus::kOffsetToExtendedInstalledMap, cfg::bus::kSize - 48).put_u8(cfg::bus::kSize - 1, 0x80);
         },
         {383}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        cfg::Enclosure e{.bays = 8, .installed = kInstalled};
        c.shape(e);
        enclosures({e});
        if (c.patch) c.patch(cfg::bus_parameters(ctrl(), 0));
        start();
        EXPECT_EQ(drives(0), c.expected);
        // The last argument selects what is counted: 1 for bays, 2 for drives, 3 for SEPs and 4
        // for expanders.
        EXPECT_EQ(OV_GetStorageEnclosureDeviceCount(cda(), 0, 2), c.expected.size()) << "counted over the same map";
    }
}

// A fixed length of 1350 is the smallest at which the bitmap is used; at 1349 the walk is empty
// even though the bitmap is there. A bitmap at kSize - 47 has only 47 bytes left in the reply and
// counts as absent too.
TEST_F(Enclosures, BayWalkNeedsABayBitmapTheFixedLengthReaches) {
    struct Case {
        const char* name;
        uint32_t fixed_length;
        std::vector<uint8_t> bitmap;
        uint16_t bitmap_at;  // 0: where the fixture puts it
        Numbers expected;
    };
    const Case kCases[] = {
        {"fixed length 1350", 1350, {1, 2, 12, 200}, 0, {1, 2, 12, 200}},
        {"fixed length 1349: no bitmap", 1349, {1, 2, 12}, 0, {}},
        {"no bitmap", 1500, {}, 0, {}},
        {"bitmap running past the reply", 1500, {1}, static_cast<uint16_t>(cfg::bus::kSize - 47), {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        enclosures({{.bays = 12, .bay_bitmap = c.bitmap, .fixed_length = c.fixed_length}});
        if (c.bitmap_at) cfg::bus_parameters(ctrl(), 0).put_u16(cfg::bus::kOffsetToBayBitmap, c.bitmap_at);
        start();
        EXPECT_EQ(bays(0), c.expected);
        // The bay count comes from the enclosure's own number of bays, not from the bitmap. It
        // stays 12 both where the walk finds four bays and where it finds none.
        EXPECT_EQ(OV_GetStorageEnclosureDeviceCount(cda(), 0, 1), 12u);
    }
}

// The lookup goes through the enclosure's drives and compares the bay each one reports. Drives 4
// and 300 both claim bay 12, so the lower number is returned. An empty bay and an enclosure that
// doesn't exist give the same end value.
TEST_F(Enclosures, DriveInABay) {
    enclosures({{.bays = 12, .installed = {0, 4, 300}}});
    for (const auto& [pd, bay] : {std::pair<uint16_t, uint8_t>{0, 3}, {4, 12}, {300, 12}})
        cfg::lay_out_drive(ctrl(), pd, kTypeSATA, "D" + std::to_string(pd), 1000, 0).put_u8(pdr::kPhysicalBay, bay);
    start();
    EXPECT_EQ(OV_GetStorageEnclosurePDNumber(cda(), 0, 3), 0u);
    EXPECT_EQ(OV_GetStorageEnclosurePDNumber(cda(), 0, 12), 4u) << "the first in walk order";
    EXPECT_EQ(OV_GetStorageEnclosurePDNumber(cda(), 0, 5), kEnd);
    EXPECT_EQ(OV_GetStorageEnclosurePDNumber(cda(), 1, 3), kEnd);
}

// Two limits apply together: the count bounds how many entries are looked at, and an entry of 0
// ends the walk earlier. With count 3 and entries 381, 0, 382 the last one is never reached. A
// count of 255 yields no more than the 16 entries.
TEST_F(Enclosures, ExpanderWalkStopsAtTheCountOrAZeroEntry) {
    struct Case {
        const char* name;
        uint8_t count;
        Numbers entries;
        Numbers expected;
    };
    const Case kCases[] = {
        {"two", 2, {381, 382}, {381, 382}},
        {"count 1 of two entries", 1, {381, 382}, {381}},
        {"count 0", 0, {381}, {}},
        {"a zero entry ends it", 3, {381, 0, 382}, {381}},
        {"a zero first entry", 1, {0}, {}},
        {"count 255: 16 entries",
         255,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        enclosures({{.bays = 1, .expanders = c.entries, .expander_count = c.count}});
        start();
        EXPECT_EQ(expanders(0), c.expected);
        // The count is reported as the enclosure states it, not as the walk finds it: 3 for the
        // list that yields only 381, and 255 for the one that yields 16.
        EXPECT_EQ(OV_GetStorageEnclosureDeviceCount(cda(), 0, 4), c.count);
        // An unknown previous number ends the walk instead of starting it over, which would make a
        // caller loop.
        EXPECT_EQ(OV_EnumerateStorageEnclosureExpanders(cda(), 0, 999), kEnd) << "previous not among them";
    }
}

TEST_F(Enclosures, ControllerExpandersAreTheExpandersOfTheNonDiskMap) {
    non_disk(340, kTypeExpander);
    non_disk(341, kTypeSEP);
    non_disk(383, kTypeExpander);
    // This device has the expander type, but lay_out_drive() leaves the non-disk map alone, so its
    // bit is missing. Device 341 is the opposite, listed in the map with the wrong type. The walk
    // must leave out both.
    cfg::lay_out_drive(ctrl(), 350, kTypeExpander, "NOT-LISTED", 0, 0);
    start();
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateControllerExpanders(cda(), p); }), (Numbers{340, 383}));
}

TEST_F(Enclosures, SEPWalkTakesListedSEPsOnly) {
    non_disk(380, kTypeSEP);
    non_disk(382, kTypeSEP);
    non_disk(381, kTypeExpander);
    cfg::lay_out_drive(ctrl(), 5, kTypeSATA, "DRIVE", 1000, 0);
    // Only 380 and 382 are listed SEPs. 5 is a disk, 381 an expander, and 0, 384 and 0xFFFF name
    // no device. Unlike in the expander list, a zero entry is skipped and doesn't end the walk.
    const Numbers kEntries = {0, 380, 384, 5, 381, 382, 0xFFFF};
    struct Case {
        uint8_t count;
        Numbers expected;
    };
    // The count limits the SEPs found, not the entries read. With count 1 the leading 0 isn't
    // charged and 380 is still returned; with count 2 the walk reaches 382 in sixth place.
    for (const Case& c : {Case{7, {380, 382}}, Case{1, {380}}, Case{2, {380, 382}}}) {
        SCOPED_TRACE(static_cast<int>(c.count));
        // next_case() would start over with a fresh device and lose the SEPs and expanders set up
        // above. Here just the library is shut down and the enclosure laid out again.
        uninit();
        enclosures({{.bays = 1, .seps = kEntries, .sep_count = c.count}});
        start();
        EXPECT_EQ(seps(0), c.expected);
        // For SEPs the count follows the walk, so count 7 in the reply is reported as 2.
        // Expanders, by contrast, report the raw number.
        EXPECT_EQ(OV_GetStorageEnclosureDeviceCount(cda(), 0, 3), c.expected.size());
        EXPECT_EQ(OV_EnumerateStorageEnclosureSEPs(cda(), 0, 381), kEnd) << "previous not a candidate";
    }
    EXPECT_FALSE(kvtest::logged("Zero SEP count"));
}

// With a SEP count of 0 the enclosure's own list is ignored and SEPs are matched by box. Enclosure
// 0 lists 343, yet that SEP sits in box 2 and so belongs to enclosure 1. A box of 0 falls back to
// the box index, which puts 341 in box 1.
TEST_F(Enclosures, WithoutASEPCountTheSEPsOfTheEnclosuresBox) {
    non_disk(340, kTypeSEP, 1);
    non_disk(341, kTypeSEP, 0, 1);    // box by its index
    non_disk(342, kTypeSEP, 0, 255);  // in no box
    non_disk(343, kTypeSEP, 2);
    non_disk(344, kTypeSEP, 1);
    enclosures({{.box = 1, .bays = 1, .seps = {343}}, {.box = 2, .bays = 1}});
    start();
    EXPECT_EQ(seps(0), (Numbers{340, 341, 344}));
    EXPECT_EQ(seps(1), (Numbers{343}));
    // This walk resumes from the number alone, so 342 works as a starting point although it is in
    // no box. The walk over listed SEPs would end at such a number.
    EXPECT_EQ(OV_EnumerateStorageEnclosureSEPs(cda(), 0, 342), 344u) << "after previous, whatever it is";
    EXPECT_TRUE(kvtest::logged("Assertion 'sep_count > 0' failed: Zero SEP count for enclosure 1\n"));
    EXPECT_EQ(seps(2), Numbers{}) << "no third enclosure";
}

TEST_F(Enclosures, PathCountAndActiveAndFailedPaths) {
    enclosures({{.bays = 1,
                 .active_path = 1,
                 .paths = {{.bit = 0},
                           {.bit = 2, .present = false, .failed = true, .active = true},
                           {.bit = 5, .present = false, .connector = true}}},
                {.bays = 1, .active_path = 9, .paths = {{.bit = 3, .failed = true, .active = true}}}});
    start();
    // Paths are counted even when they aren't present: the one at bit 2 is failed and active, the
    // one at bit 5 has just a connector.
    EXPECT_EQ(OV_GetStorageEnclosurePathCount(cda(), 0), 3u);
    // The high byte holds the failed paths and the low byte the active ones. Path 2 is both,
    // giving 0x0404, and the active path number 1 adds bit 1, giving 0x0406. That bit is added
    // although no path is described there.
    EXPECT_EQ(OV_GetStorageEnclosurePathInfo(cda(), 0), 0x0406u);
    EXPECT_FALSE(kvtest::logged("Invalid active path index"));
    // Path 3 is failed and active, giving 0x0808. The active path number 9 doesn't fit the eight
    // bits, so it is logged and left out, while the rest of the value is still returned.
    EXPECT_EQ(OV_GetStorageEnclosurePathInfo(cda(), 1), 0x0808u) << "without the active path number";
    EXPECT_TRUE(
        kvtest::logged("Assertion 'active_path_index < 8' failed: Invalid active path index (9) for enclosure 1\n"));
    EXPECT_EQ(OV_GetStorageEnclosurePathCount(cda(), 2), 0u);
    EXPECT_EQ(OV_GetStorageEnclosurePathInfo(cda(), 16), 0u);
}

// Selector 1 gives port and box, 2 the port and 3 the box, needing at least 25, 9 and 8 bytes. Too
// small a buffer or another selector yields an empty text.
TEST_F(Enclosures, PathNames) {
    struct Case {
        const char* name;
        bool long_names;
        std::vector<cfg::Path> paths;
        uint32_t path, selector, size;
        const char* expected;
    };
    const std::vector<cfg::Path> kOne = {{.bit = 0, .port = "1I", .box = 2, .long_name = "Cage A"}};
    // The path argument is an index among the paths that exist, not a bit number. Here index 1
    // means the path at bit 2, and index 2 is already past the end.
    const std::vector<cfg::Path> kSparse = {{.bit = 0, .port = "1I", .box = 2},
                                            {.bit = 2, .port = "2E", .box = 3, .long_name = "Cable B"}};
    const Case kCases[] = {
        {"port and box", false, kOne, 0, 1, 25, "1I:2"},
        {"24 bytes are too few for selector 1", false, kOne, 0, 1, 24, ""},
        {"unknown port, unknown box", false, {{.bit = 0, .port = "??", .box = 255}}, 0, 1, 25, "Unknown:Unknown"},
        {"port", false, kOne, 0, 2, 9, "1I"},
        {"port in 8 bytes", false, kOne, 0, 2, 8, ""},
        {"box", false, kOne, 0, 3, 8, "2"},
        {"box in 7 bytes", false, kOne, 0, 3, 7, ""},
        {"selector 4", false, kOne, 0, 4, 64, ""},
        {"selector 0", false, kOne, 0, 0, 64, ""},
        {"long name", true, kOne, 0, 1, 25, "Cage A:2"},
        {"empty long name", true, {{.bit = 0, .port = "1I", .box = 2}}, 0, 1, 25, "1I:2"},
        {"second path of a sparse map", true, kSparse, 1, 1, 25, "Cable B:3"},
        {"path at the count", false, kSparse, 2, 1, 25, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        if (c.long_names) long_names();
        enclosures({{.bays = 1, .paths = c.paths}});
        start();
        // Filling the buffer with 'x' shows how far the getter writes. No 'x' may remain
        // afterwards, even when the request is refused and the text is empty.
        std::string buffer(c.size, 'x');
        EXPECT_EQ(OV_GetStorageEnclosurePathName(cda(), 0, c.path, c.selector, buffer.data(), c.size), buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.expected);
        EXPECT_EQ(buffer.find('x'), std::string::npos) << "cleared over its whole size";
    }
    EXPECT_EQ(OV_GetStorageEnclosurePathName(cda(), 0, 0, 1, nullptr, 25), nullptr);
    // A size of 0 returns the same pointer but must leave the byte alone, since there is no room
    // for even a terminator.
    char one[1] = {'x'};
    EXPECT_EQ(OV_GetStorageEnclosurePathName(cda(), 0, 0, 1, one, 0), one);
    EXPECT_EQ(one[0], 'x');
    EXPECT_TRUE(
        kvtest::logged("Assertion 'path_name_buffer && buffer_size > 0' failed: Invalid buffer for device "
                       "path\n"));
}

TEST_F(Enclosures, ActivePathPortName) {
    // The active path number is matched against the path's bit, so 2 selects port 3E. Read as an
    // index, as the path name getter does, it would lie past the two paths.
    enclosures({{.bays = 1, .active_path = 2, .paths = {{.bit = 0, .port = "1I"}, {.bit = 2, .port = "3E"}}},
                {.bays = 1, .active_path = 9, .paths = {{.bit = 0, .port = "1I"}}}});
    start();
    char buffer[16];
    // The buffer is filled before each call, and its last byte is set to 0 so that the result is a
    // valid string even when the getter writes nothing.
    auto name = [&](uint32_t e, uint32_t size) {
        std::memset(buffer, 'x', sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        return std::string(OV_GetStorageEnclosureActivePathPortName(cda(), e, buffer, size));
    };
    const std::string untouched(sizeof buffer - 1, 'x');
    EXPECT_EQ(name(0, 16), untouched) << "the records are not loaded by this getter";
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    EXPECT_EQ(name(0, 16), "3E");
    EXPECT_EQ(name(0, 9), "3E");
    // Nine bytes are enough and eight are not. A refusal leaves the buffer as it was, unlike the
    // path name getter, which clears it; a caller can't rely on finding an empty text here.
    EXPECT_EQ(name(0, 8), untouched);
    EXPECT_EQ(name(1, 16), untouched) << "path 9 names no path";
    EXPECT_EQ(name(2, 16), untouched) << "no such enclosure";
    EXPECT_EQ(name(16, 16), untouched);
    // A null buffer gives a pointer to an empty string, where the path name getter gives null.
    const char* empty = OV_GetStorageEnclosureActivePathPortName(cda(), 0, nullptr, 16);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
}

TEST_F(Enclosures, LocationByConnectionFlags) {
    struct Case {
        uint16_t flags;
        uint32_t expected;
    };
    // Only the two low bits matter. Bit 1 decides for 0 whatever bit 0 holds, bit 0 alone gives 1,
    // and neither gives 2. With 0xFFFC all the upper bits are set and the result is still 2. An
    // enclosure that doesn't exist gives 255.
    for (const Case& c : {Case{0x3, 0}, Case{0x2, 0}, Case{0x1, 1}, Case{0x0, 2}, Case{0xFFFC, 2}}) {
        SCOPED_TRACE(c.flags);
        next_case();
        enclosures({{.connection_flags = c.flags, .bays = 1}});
        start();
        EXPECT_EQ(OV_GetStorageEnclosureLocation(cda(), 0), c.expected);
        EXPECT_EQ(OV_GetStorageEnclosureLocation(cda(), 1), 255u);
    }
}

// The alarm structure reaches the status word from its documented offset.
TEST_F(Enclosures, StatusFromTheAlarmStructure) {
    // The two enclosures differ in nothing but their three alarm bytes, so any difference between
    // the status words has to come from there.
    enclosures({{.alarms = {0x02, 0x00, 0x0B}, .bays = 1}, {.alarms = {0x00, 0x00, 0x00}, .bays = 1}});
    start();
    EXPECT_EQ(OV_GetStorageEnclosureStatusInfo(cda(), 0), 0x23u) << "alarm bit 1, with its valid bits";
    EXPECT_EQ(OV_GetStorageEnclosureStatusInfo(cda(), 1), 0x7Cu) << "no valid bits";
}

TEST_F(Enclosures, IdentificationTexts) {
    // The blanks around these texts must be gone in the results, both the leading ones and the one
    // after the product. The exact buffer sizes 9, 17 and 41 are the smallest the getters accept.
    enclosures({{.vendor = " KVSIM", .product = "SHELF-24 ", .serial = "  SER-0001", .bays = 1},
                {.vendor = "OTHER", .product = "BOX", .inquiry_valid = false, .serial = "SER-2", .bays = 1}});
    start();
    char b[64];
    EXPECT_STREQ(OV_GetStorageEnclosureVendorID(cda(), 0, b, 9), "KVSIM");
    EXPECT_STREQ(OV_GetStorageEnclosureProductID(cda(), 0, b, 17), "SHELF-24");
    EXPECT_STREQ(OV_GetStorageEnclosureSerialNumber(cda(), 0, b, 41), "SER-0001");
    // This has to be checked before enclosure 1 is read, because that enclosure is the one that
    // produces such lines.
    EXPECT_FALSE(kvtest::logged("Inquiry data for"));
    // Inquiry data that is not valid is logged and converted all the same.
    EXPECT_STREQ(OV_GetStorageEnclosureVendorID(cda(), 1, b, sizeof b), "OTHER");
    EXPECT_STREQ(OV_GetStorageEnclosureProductID(cda(), 1, b, sizeof b), "BOX");
    EXPECT_TRUE(
        kvtest::logged("Assertion 'se_record_base->sense_bus_parameters_buffer.bInquiryValid' failed: "
                       "Inquiry data for enclosure 1 is not valid\n"));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'se_record_base->sense_bus_parameters_buffer.bInquiryValid' failed: "
                       "Inquiry data for se 1 is not valid\n"));
    EXPECT_STREQ(OV_GetStorageEnclosureSerialNumber(cda(), 2, b, sizeof b), "") << "no such enclosure";
}

// Every text getter: its two destination lines, and a small buffer returned cleared.
TEST_F(Enclosures, TextDestinations) {
    using Getter = std::function<char*(PCDA, char*, uint32_t)>;
    // min_size is the smallest size accepted. The two log lines are matched word for word,
    // including the expression inside the assertion, so renaming a parameter or field in the
    // library makes these cases fail.
    struct Case {
        const char* name;
        Getter get;
        uint32_t min_size;
        const char* null_line;
        const char* small_line;
    };
    const Case kCases[] = {
        {"vendor", [](PCDA c, char* b, uint32_t s) { return OV_GetStorageEnclosureVendorID(c, 0, b, s); }, 9,
         "Assertion 'vendor_id_buffer != NULL' failed: Destination for enclosure vendor ID NULL\n",
         "Assertion 'buffer_size > sizeof(((BOX_INQUIRY_DATA*)0)->sVendorID)' failed: Destination for enclosure "
         "vendor ID not large enough\n"},
        {"product", [](PCDA c, char* b, uint32_t s) { return OV_GetStorageEnclosureProductID(c, 0, b, s); }, 17,
         "Assertion 'product_id_buffer != NULL' failed: Destination for enclosure product ID NULL\n",
         "Assertion 'buffer_size > sizeof(((BOX_INQUIRY_DATA*)0)->sProductID)' failed: Destination for storage "
         "product ID not large enough\n"},
        {"serial", [](PCDA c, char* b, uint32_t s) { return OV_GetStorageEnclosureSerialNumber(c, 0, b, s); }, 41,
         "Assertion 'serial_num_id_buffer != NULL' failed: Destination for enclosure s/n NULL\n",
         "Assertion 'buffer_size > sizeof(((SENSE_BUS_PARAMETERS*)0)->sChassisSerialNumber)' failed: Destination "
         "for enclosure s/n not large enough\n"},
        {"backplane version", [](PCDA c, char* b, uint32_t s) { return OV_GetUBMBackplaneVersion(c, 0, b, s); }, 8,
         "Assertion 'ubm_version_buffer != NULL' failed: Destination for UBM backplane version NULL\n",
         "Assertion 'buffer_size >= kMinGetUBMBackplaneVersionBufferLength' failed: Destination for UBM backplane "
         "version not large enough\n"},
        {"backplane product", [](PCDA c, char* b, uint32_t s) { return OV_GetUBMBackplaneProductString(c, 0, b, s); },
         33, "Assertion 'product_string_buffer != NULL' failed: Destination for UBM backplane product string NULL\n",
         "Assertion 'buffer_size >= "
         "sizeof(cda->se_record_list[se_number].sense_bus_parameters_buffer.ubmBackplaneInfo.sProductString) + 1' "
         "failed: Destination for UBM backplane product string not large enough\n"},
        {"backplane part number", [](PCDA c, char* b, uint32_t s) { return OV_GetUBMBackplanePartNumber(c, 0, b, s); },
         33, "Assertion 'part_number_buffer != NULL' failed: Destination for UBM part number NULL\n",
         "Assertion 'buffer_size >= "
         "sizeof(cda->se_record_list[se_number].sense_bus_parameters_buffer.ubmBackplaneInfo.sPartNumber) + 1' "
         "failed: Destination for UBM part number not large enough\n"},
        {"entry version", [](PCDA c, char* b, uint32_t s) { return OV_GetStorageEnclosureUBMVersion(c, 0, 0, b, s); },
         8, "Assertion 'ubm_version_buffer != NULL' failed: Destination for Storage Enclosure UBM version NULL\n",
         "Assertion 'ubm_version_buffer_size >= kMinGetUBMBackplaneVersionBufferLength' failed: Destination for "
         "Storage Enclosure UBM version not large enough\n"},
        {"entry part number",
         [](PCDA c, char* b, uint32_t s) { return OV_GetStorageEnclosureUBMPartNumber(c, 0, 0, b, s); }, 33,
         "Assertion 'part_number_buffer != NULL' failed: Destination for storage enclosure UBM part number NULL\n",
         "Assertion 'part_number_buffer_size >= kMinGetUBMBackplanePartNumberBufferLength' failed: Destination for "
         "storage enclosureBM part number not large enough\n"},
        {"entry product",
         [](PCDA c, char* b, uint32_t s) { return OV_GetStorageEnclosureUBMProductString(c, 0, 0, b, s); }, 41,
         "Assertion 'product_string_buffer != NULL' failed: Destination for Storage Enclosure UBM backplane product "
         "string NULL\n",
         "Assertion 'product_string_buffer_size >= kMinGetStorageEnclosureUBMProductStringBufferLength' failed: "
         "Destination for Storage Enclosure UBM backplane product string not large enough\n"},
    };
    // The enclosure has no UBM backplane and no UBM entries. The getters for those must still
    // report a null or small destination, so that check can't depend on finding the data.
    enclosures({{.bays = 1}});
    start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every getter logs into the same capture, so it is emptied to keep the lines of an
        // earlier case from counting for this one.
        kvtest::captured().clear();
        EXPECT_EQ(c.get(cda(), nullptr, c.min_size), nullptr);
        EXPECT_TRUE(kvtest::logged(c.null_line));
        EXPECT_FALSE(kvtest::logged(c.small_line));
        std::string small(c.min_size - 1, 'x');
        EXPECT_EQ(c.get(cda(), small.data(), c.min_size - 1), small.data());
        EXPECT_TRUE(kvtest::logged(c.small_line));
        // The refused buffer is returned all zero over the size passed in, which is one byte less
        // than the minimum.
        EXPECT_EQ(small, std::string(c.min_size - 1, '\0'));
        // The second half tests the other side of the limit: at exactly min_size no assertion may
        // be logged, and the last byte must be a terminator. The text itself doesn't matter here.
        kvtest::captured().clear();
        std::string fits(c.min_size, 'x');
        c.get(cda(), fits.data(), c.min_size);
        EXPECT_FALSE(kvtest::logged("Assertion"));
        EXPECT_EQ(fits.back(), '\0');
    }
}

TEST_F(Enclosures, TheEnclosuresOwnUBMBackplane) {
    // All three enclosures carry this same data, so the values returned below depend only on the
    // SEP count and type. The third has type 7 but a count of 0, which shows that a matching type
    // alone isn't enough.
    const cfg::UBMBackplane kUBM{.major = 2,
                                 .minor = 0,
                                 .pci_vendor = 0x1D0F,
                                 .manager_device_code = 0xABCD1234,
                                 .part_number = "  PART 7",
                                 .product = " PRODUCT X"};
    // First SEP device types 6 and 7 are UBM backplanes; 8 and 0 are not.
    enclosures({{.box = 4, .bays = 1, .sep_count = 1, .sep_type = 6, .ubm = kUBM},
                {.box = 5, .bays = 1, .sep_count = 1, .sep_type = 8, .ubm = kUBM},
                {.box = 6, .bays = 1, .sep_count = 0, .sep_type = 7, .ubm = kUBM}});
    start();
    char b[64];
    EXPECT_EQ(OV_GetUBMBackplaneManagerDeviceCode(cda(), 0), 0xABCD1234u);
    EXPECT_EQ(OV_GetUBMBackplanePCIVendorID(cda(), 0), 0x1D0Fu);
    EXPECT_EQ(OV_GetUBMBackplaneNumber(cda(), 0), 4u);
    // The version number is the major part times 256 plus the minor part, so 2 and 0 give 0x200.
    EXPECT_EQ(OV_GetUBMBackplaneVersionNumber(cda(), 0), 0x200u);
    EXPECT_STREQ(OV_GetUBMBackplaneVersion(cda(), 0, b, 8), "2.00");
    EXPECT_STREQ(OV_GetUBMBackplaneProductString(cda(), 0, b, 33), "PRODUCT X");
    // The field is 32 bytes: 8 characters here and 24 blanks, plus a terminator in the 33-byte
    // buffer. The product string, in contrast, is trimmed.
    EXPECT_EQ(std::string(OV_GetUBMBackplanePartNumber(cda(), 0, b, 33)), "  PART 7" + std::string(24, ' '))
        << "the part number keeps its blanks";
    for (uint32_t e : {1u, 2u}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(OV_GetUBMBackplaneManagerDeviceCode(cda(), e), 0xFFFFFFFFu);
        EXPECT_EQ(OV_GetUBMBackplanePCIVendorID(cda(), e), 0u);
        // 254 says that the enclosure exists but has no UBM backplane, while 255 below means that
        // there is no such enclosure. The version number makes the same distinction with
        // 0xFFFFFFFE and 0xFFFFFFFF.
        EXPECT_EQ(OV_GetUBMBackplaneNumber(cda(), e), 254u);
        EXPECT_EQ(OV_GetUBMBackplaneVersionNumber(cda(), e), 0xFFFFFFFEu);
        EXPECT_STREQ(OV_GetUBMBackplaneVersion(cda(), e, b, 8), "");
        EXPECT_STREQ(OV_GetUBMBackplaneProductString(cda(), e, b, 33), "");
    }
    EXPECT_EQ(OV_GetUBMBackplaneNumber(cda(), 3), 255u);
    EXPECT_EQ(OV_GetUBMBackplaneVersionNumber(cda(), 16), 0xFFFFFFFFu);
}

TEST_F(Enclosures, VersionTexts) {
    struct Case {
        uint8_t major, minor;
        const char* expected;
    };
    // The minor part is padded to two digits, so 1 and 5 give 1.05 and can't be confused with
    // 1.50. The longest text, 255.255, fills the 8-byte buffer exactly, terminator included.
    for (const Case& c : {Case{1, 5, "1.05"}, Case{1, 12, "1.12"}, Case{2, 0, "2.00"}, Case{0, 9, "0.09"},
                          Case{1, 10, "1.10"}, Case{255, 255, "255.255"}}) {
        SCOPED_TRACE(c.expected);
        next_case();
        enclosures({{.bays = 1, .sep_count = 1, .sep_type = 6, .ubm = {.major = c.major, .minor = c.minor}}});
        start();
        char b[8];
        EXPECT_STREQ(OV_GetUBMBackplaneVersion(cda(), 0, b, sizeof b), c.expected);
    }
}

// Adds UBM entries that come from a SEP's own reply, not from the enclosure's record.
// sep_reports() prepares everything and then starts the library, so a test makes that one call and
// goes straight to the getters.
class EnclosureUBM : public Enclosures {
protected:
    // SEP 380 of enclosure 0 (box 3) reports the entries.
    void sep_reports(sim::Buffer reply) {
        // The page, the SEP's flag bit 20, its reply and the enclosure that lists it must all be
        // in place before start(). The SEP is put in the same box, 3, as the enclosure.
        ubm_information();
        non_disk(380, kTypeSEP, 3).put_u32(pdr::kMiscDriveFlags, 1u << 20);
        fx().sep_ubm_backplane_info(380) = std::move(reply);
        enclosures({{.box = 3, .bays = 1, .seps = {380}, .sep_count = 1}});
        start();
    }
};

TEST_F(EnclosureUBM, EntriesTheSEPsReport) {
    sep_reports(cfg::sep_ubm_reply({{.major = 1,
                                     .minor = 5,
                                     .pci_vendor = 0x1111,
                                     .manager_device_code = 0x01020304,
                                     .product = " FIRST PRODUCT",
                                     .part_number = " RAW PART",
                                     .flash_status = 3},
                                    {.major = 2,
                                     .minor = 0,
                                     .pci_vendor = 0x2222,
                                     .manager_device_code = 0x0A0B0C0D,
                                     .product = "SECOND",
                                     .part_number = "P2",
                                     .flash_status = 4}}));
    char b[64];
    EXPECT_EQ(OV_GetStorageEnclosureUBMCount(cda(), 0), 2u);
    // Both entries come from one reply, so they name the same SEP. The index selects the entry,
    // not the SEP.
    EXPECT_EQ(OV_GetStorageEnclosureUBMSEPNumber(cda(), 0, 0), 380u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMSEPNumber(cda(), 0, 1), 380u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMPCIVendorID(cda(), 0, 1), 0x2222u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMManagerDeviceCode(cda(), 0, 0), 0x01020304u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMVersionNumber(cda(), 0, 0), 0x105u);
    // The number returned is the box, 3, and not the index of the entry.
    EXPECT_EQ(OV_GetStorageEnclosureUBMNumber(cda(), 0, 1), 3u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMFlashStatus(cda(), 0, 0), 3u);
    // The value 3 is passed through, while 4 turns into 255, the same answer as for an index
    // without an entry.
    EXPECT_EQ(OV_GetStorageEnclosureUBMFlashStatus(cda(), 0, 1), 255u) << "status 4 is no status";
    EXPECT_STREQ(OV_GetStorageEnclosureUBMVersion(cda(), 0, 1, b, 8), "2.00");
    EXPECT_STREQ(OV_GetStorageEnclosureUBMProductString(cda(), 0, 0, b, 41), "FIRST PRODUCT");
    // The part number is 9 characters and 23 blanks, 32 bytes in all. Its leading blank stays,
    // whereas the product string above loses its own.
    EXPECT_EQ(std::string(OV_GetStorageEnclosureUBMPartNumber(cda(), 0, 0, b, 33)), " RAW PART" + std::string(23, ' '))
        << "the 32 bytes as they are";
    // An index at the count.
    EXPECT_EQ(OV_GetStorageEnclosureUBMNumber(cda(), 0, 2), 253u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMVersionNumber(cda(), 0, 2), 0xFFFFFFFDu);
    EXPECT_EQ(OV_GetStorageEnclosureUBMSEPNumber(cda(), 0, 2), 0xFFFFu);
    EXPECT_EQ(OV_GetStorageEnclosureUBMManagerDeviceCode(cda(), 0, 2), 0xFFFFFFFFu);
    EXPECT_EQ(OV_GetStorageEnclosureUBMPCIVendorID(cda(), 0, 2), 0u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMFlashStatus(cda(), 0, 2), 255u);
    EXPECT_STREQ(OV_GetStorageEnclosureUBMVersion(cda(), 0, 2, b, 8), "");
    // An enclosure without entries.
    EXPECT_EQ(OV_GetStorageEnclosureUBMCount(cda(), 1), 0u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMNumber(cda(), 1, 0), 255u);
    EXPECT_EQ(OV_GetStorageEnclosureUBMVersionNumber(cda(), 1, 0), 0xFFFFFFFFu);
}

// The entry length in the reply decides which fields exist. A field beyond it reads as empty or 0,
// although the description gives the first entry a part number and a flash status of 2.
TEST_F(EnclosureUBM, EntriesAreReadOnlyWithinTheirLength) {
    // 60-byte entries end inside the product string's successor: the part
    // number and the flash status lie beyond them.
    sep_reports(cfg::sep_ubm_reply({{.major = 3,
                                     .minor = 1,
                                     .pci_vendor = 0x3333,
                                     .manager_device_code = 7,
                                     .product = "SHORT",
                                     .part_number = "BEYOND",
                                     .flash_status = 2},
                                    {.major = 4, .minor = 2, .product = "NEXT", .flash_status = 1}},
                                   60));
    char b[64];
    ASSERT_EQ(OV_GetStorageEnclosureUBMCount(cda(), 0), 2u);
    EXPECT_STREQ(OV_GetStorageEnclosureUBMProductString(cda(), 0, 0, b, 41), "SHORT");
    EXPECT_STREQ(OV_GetStorageEnclosureUBMPartNumber(cda(), 0, 0, b, 33), "");
    EXPECT_EQ(OV_GetStorageEnclosureUBMFlashStatus(cda(), 0, 0), 0u) << "not the next entry's bytes";
    // The second entry begins 60 bytes after the first. Getting 0x402 and NEXT shows that the step
    // between entries follows the reported length and not a fixed size.
    EXPECT_EQ(OV_GetStorageEnclosureUBMVersionNumber(cda(), 0, 1), 0x402u);
    EXPECT_STREQ(OV_GetStorageEnclosureUBMProductString(cda(), 0, 1, b, 41), "NEXT");
}

TEST_F(Enclosures, EveryGetterReadsTheCachedRecords) {
    enclosures({{.bays = 12, .installed = {1}, .bay_bitmap = {1}, .paths = {{.bit = 0}}}, {.bays = 2}});
    start();
    char b[64];
    // The loop runs far past the two enclosures laid out, so numbers without an enclosure are
    // covered as well. The results are dropped because only the commands in the journal count
    // here.
    for (uint32_t e = 0; e < 17; ++e) {
        drives(e);
        bays(e);
        expanders(e);
        OV_GetStorageEnclosurePathInfo(cda(), e);
        OV_GetStorageEnclosurePathName(cda(), e, 0, 1, b, sizeof b);
        OV_GetStorageEnclosureSerialNumber(cda(), e, b, sizeof b);
        OV_GetUBMBackplaneVersionNumber(cda(), e);
        OV_GetStorageEnclosureUBMVersionNumber(cda(), e, 0);
    }
    // One read per enclosure is all that these rounds may cause. The getters load the records when
    // first needed and then share them, and asking for an enclosure that doesn't exist must not
    // send anything either.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseBusParameters), 2u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseBusParameters, 1), 1u);
}

}  // namespace
