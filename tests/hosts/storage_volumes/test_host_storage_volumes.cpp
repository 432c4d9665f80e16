// Storage-volume records filled from descriptors built by hand: the host's
// port answers the volume information and extents, and its descriptor
// requests hand out copies the library frees (the leak check sees them go).
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {
using kvtest::DescriptorBytes;

// What the host's port answers.
std::vector<DescriptorBytes> g_volumes;  // of the drive asked about
std::vector<bool> g_null;                // a null descriptor in the block at that place
// Returned as it is by the information call; 0 makes the library see a failure.
uint32_t g_information_result = 1;
// Has to stay at 64 bytes, because the information call below copies exactly that many.
std::vector<uint8_t> g_information(64, 0);
struct Extent {
    uint8_t kind;
    uint32_t number;
    uint64_t first, second;
    std::string mount_point;  // empty: none
};
// Extents handed out for whichever volume is asked about; the descriptor passed in is ignored.
std::vector<Extent> g_extents;
}  // namespace

// A logical drive has at most one volume here: a fresh heap copy of the first in g_volumes, or
// null when there is none. The drive number is ignored.
extern "C" SC_DEVICE_DESCRIPTOR* OV_RequestStorageVolumeDescriptorForLogicalDrive(PCDA, SC_DEVICE_LIST*, uint16_t) {
    return g_volumes.empty() ? nullptr : g_volumes[0].heap();
}

// Hands out a block of pointers, each to its own heap copy, and sets the count even when it
// returns null for no volumes. A place marked in g_null still counts, so the caller can receive a
// count of 3 with a null in the middle.
extern "C" SC_DEVICE_DESCRIPTOR** OV_RequestStorageVolumeDescriptorForPhysicalDrive(PCDA, SC_DEVICE_LIST*, uint16_t,
                                                                                    uint32_t* count) {
    *count = static_cast<uint32_t>(g_volumes.size());
    if (g_volumes.empty()) return nullptr;
    auto** block = static_cast<SC_DEVICE_DESCRIPTOR**>(
        _OV_malloc(g_volumes.size() * sizeof(SC_DEVICE_DESCRIPTOR*), __FILE__, __LINE__));
    // g_null may be shorter than g_volumes; places beyond its end are ordinary descriptors.
    for (size_t i = 0; i < g_volumes.size(); ++i)
        block[i] = i < g_null.size() && g_null[i] ? nullptr : g_volumes[i].heap();
    return block;
}

// Writes the 64 bytes whatever the result, so a failing call also leaves data in the caller's
// buffer.
extern "C" uint32_t _SC_GetStorageVolumeInformation(const SC_DEVICE_DESCRIPTOR*, void* information) {
    std::memcpy(information, g_information.data(), 64);
    return g_information_result;
}

// Builds a null-terminated array of separately allocated extents and returns their number without
// the terminator. With no extents it still gives an array, holding just the null.
extern "C" uint32_t _SC_CreateStorageExtentArray(const SC_DEVICE_DESCRIPTOR*, SC_STORAGE_EXTENT*** array) {
    auto** a = static_cast<SC_STORAGE_EXTENT**>(
        _OV_malloc((g_extents.size() + 1) * sizeof(SC_STORAGE_EXTENT*), __FILE__, __LINE__));
    for (size_t i = 0; i < g_extents.size(); ++i) {
        auto* e = static_cast<SC_STORAGE_EXTENT*>(_OV_malloc(sizeof(SC_STORAGE_EXTENT), __FILE__, __LINE__));
        // Fills the block with a nonzero pattern first, so that no byte is zero merely by luck;
        // the named fields are then set one by one.
        std::memset(e, 0x5A, sizeof *e);
        e->kind = g_extents[i].kind;
        e->number = g_extents[i].number;
        e->first = g_extents[i].first;
        e->second = g_extents[i].second;
        e->mount_point = nullptr;
        e->mount_point_size = 0;
        if (!g_extents[i].mount_point.empty()) {
            // Not terminated: the record's copy must be.
            e->mount_point_size = static_cast<uint32_t>(g_extents[i].mount_point.size());
            e->mount_point = static_cast<char*>(_OV_malloc(e->mount_point_size, __FILE__, __LINE__));
            std::memcpy(e->mount_point, g_extents[i].mount_point.data(), e->mount_point_size);
        }
        a[i] = e;
    }
    // The extra slot allocated above holds the terminator.
    a[g_extents.size()] = nullptr;
    *array = a;
    return static_cast<uint32_t>(g_extents.size());
}

namespace {

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }
// The first vector is taken by value, so it can be extended without touching the caller's.
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A volume descriptor with every property the record reads.
DescriptorBytes volume(uint16_t number, const std::vector<uint8_t>& id21, const std::vector<uint8_t>& id26) {
    // Two-byte values are given low byte first, so volume 5 is {5, 0} and property 0x22 reads back
    // as 0x1234. Properties 0x23 and 0x24 are deliberately longer and shorter than the 41 bytes
    // compared in the record. The two identifiers are left to the caller, since their first byte
    // selects how the rest is read.
    return DescriptorBytes()
        .entry(0x06, {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)})
        .entry(0x20, text("\\\\.\\Volume{12}"))
        .entry(0x21, id21)
        .entry(0x22, {0x34, 0x12})
        .entry(0x23, std::vector<uint8_t>(50, 0x23))
        .entry(0x24, {1, 2, 3})
        .entry(0x26, id26);
}

// Readies a controller with arrays and then resets what the port answers, since those globals are
// shared by all the tests here. A test fills g_volumes, and g_extents or g_null where it needs
// them, and then calls the library, which comes back through the port functions above.
class HostVolumes : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        sim::config::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);  // no activation
        ASSERT_EQ(init(), OV_CDA_READY);
        g_volumes.clear();
        g_null.clear();
        g_extents.clear();
        g_information_result = 1;
        // Bytes run from 0x40 to 0x7F, all different and none zero. The first must not be zero
        // here, because information that starts with zeros is answered as empty.
        for (size_t i = 0; i < 64; ++i) g_information[i] = static_cast<uint8_t>(0x40 + i);
    }
    void TearDown() override {
        g_volumes.clear();
        CdaTest::TearDown();
    }
};

TEST_F(HostVolumes, ALogicalDrivesVolumeRecordHoldsEveryPartItsPortGave) {
    g_volumes = {volume(5, {'B', 0x01, 0xAB, 0x00, 0xFF}, text("SDisk label"))};
    g_extents = {{1, 0x11223344, 0x0102030405060708ull, 0x1112131415161718ull, "C:\\"}, {2, 7, 0, 99, ""}};
    STORAGE_VOLUME_INFO* info = nullptr;
    ASSERT_EQ(OV_GetLogicalDriveStorageVolumeInfo(cda(), 0, &info), 0u);
    ASSERT_NE(info, nullptr);
    // The port supplies 64 bytes, but only the first 60 are compared.
    EXPECT_EQ(std::memcmp(info->information, g_information.data(), 60), 0);
    EXPECT_EQ(info->property_22, 0x1234u);
    EXPECT_EQ(info->device_number, 5u);
    // Three bytes were given, so the other 38 of the 41 must be zero.
    EXPECT_EQ(std::vector<uint8_t>(info->property_24, info->property_24 + 41),
              cat({1, 2, 3}, std::vector<uint8_t>(38, 0)));
    // Fifty bytes were given and the first 41 are kept.
    EXPECT_EQ(std::vector<uint8_t>(info->property_23, info->property_23 + 41), std::vector<uint8_t>(41, 0x23));
    // The leading 'B' marks binary and is not part of the value. The four bytes after it become
    // upper-case hex, two digits each, and the zero byte does not end the text.
    EXPECT_STREQ(info->identifier_21, "01AB00FF");
    // The leading 'S' marks text, which is copied without it.
    EXPECT_STREQ(info->identifier_26, "Disk label");
    ASSERT_NE(info->access_name, nullptr);
    EXPECT_STREQ(info->access_name, "\\\\.\\Volume{12}");
    ASSERT_EQ(OV_GetStorageVolumeDiskExtentCount(info), 2u);
    const DISK_EXTENT_INFO* e = OV_GetStorageVolumeDiskExtentInfo(info, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, 1u);
    EXPECT_EQ(e->number, 0x11223344u);
    EXPECT_EQ(e->first, 0x0102030405060708ull);
    EXPECT_EQ(e->second, 0x1112131415161718ull);
    ASSERT_NE(e->mount_point, nullptr);
    // The port gave three characters with no terminator, so this string compare relies on the
    // record adding one.
    EXPECT_STREQ(e->mount_point, "C:\\");
    // An extent without a mount point keeps a null pointer, not an empty string.
    EXPECT_EQ(OV_GetStorageVolumeDiskExtentInfo(info, 1)->mount_point, nullptr);
    // Valid indexes are 0 and 1; one past the end gives null.
    EXPECT_EQ(OV_GetStorageVolumeDiskExtentInfo(info, 2), nullptr);
    OV_DestroyStorageVolumeInfo(info);
}

TEST_F(HostVolumes, IdentifierForms) {
    struct Case {
        const char* name;
        std::vector<uint8_t> value;
        std::string text;
    };
    const std::string long_text(45, 'x');
    // Sizes in the names include the form byte. 'B' with 19 bytes gives 38 hex digits, while 'B'
    // with 20 bytes would need 40 and gives an empty text instead of a cut one. Text is treated
    // differently: 45 characters are cut to 39.
    const Case kCases[] = {
        {"binary of 20 bytes", cat({'B'}, std::vector<uint8_t>(19, 0xC3)), repeat("C3", 19)},
        {"binary of 21 bytes is no text", cat({'B'}, std::vector<uint8_t>(20, 0xC3)), ""},
        {"text held at 39 characters", text("S" + long_text), long_text.substr(0, 39)},
        {"text up to its zero", text(std::string("Sab\0cd", 6)), "ab"},
        {"unknown form", text("Xabc"), ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_volumes = {volume(1, c.value, text("S"))};
        STORAGE_VOLUME_INFO* info = nullptr;
        ASSERT_EQ(OV_GetLogicalDriveStorageVolumeInfo(cda(), 0, &info), 0u);
        EXPECT_EQ(std::string(info->identifier_21), c.text);
        // The last of the 41 bytes stays zero even for the longest forms.
        EXPECT_EQ(info->identifier_21[40], '\0');
        OV_DestroyStorageVolumeInfo(info);
    }
}

TEST_F(HostVolumes, FailuresLeaveNothingBehind) {
    struct Case {
        const char* name;
        uint32_t information_result;
        uint8_t first_byte;
        uint32_t result;
        const char* line;
    };
    // The two failures have their own results: 3 with a log line when the port's call fails, and 4
    // when it succeeds with information that begins with zeros, for which no line is checked.
    const Case kCases[] = {
        {"no information", 0, 0x40, 3, "Failed to get storage volume information for logical drive\n"},
        {"empty information", 1, 0x00, 4, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Drops earlier lines, so a match below can only come from this case.
        kvtest::captured().clear();
        g_volumes = {volume(1, text("S1"), text("S2"))};
        g_extents = {{1, 1, 1, 1, "/mnt"}};
        g_information_result = c.information_result;
        g_information[0] = c.first_byte;
        g_information[1] = 0;
        // Any non-null value will do: the call must replace it with null on failure.
        STORAGE_VOLUME_INFO* info = reinterpret_cast<STORAGE_VOLUME_INFO*>(this);
        EXPECT_EQ(OV_GetLogicalDriveStorageVolumeInfo(cda(), 0, &info), c.result);
        EXPECT_EQ(info, nullptr);
        if (c.line) {
            EXPECT_TRUE(kvtest::logged(c.line));
        }
    }
}

TEST_F(HostVolumes, APhysicalDrivesVolumes) {
    g_volumes = {volume(1, text("Sfirst"), text("S")), volume(2, text("Ssecond"), text("S")),
                 volume(3, text("Sthird"), text("S"))};
    STORAGE_VOLUME_INFO* info = nullptr;
    // The single-record call gives the first of the three volumes.
    ASSERT_EQ(OV_GetPhysicalDriveStorageVolumeInfo(cda(), 0, &info), 0u);
    EXPECT_STREQ(info->identifier_21, "first");
    OV_DestroyStorageVolumeInfo(info);

    STORAGE_VOLUME_INFO_LIST* list = nullptr;
    ASSERT_EQ(OV_GetPhysicalDriveStorageVolumeInfoList(cda(), 0, &list), 0u);
    ASSERT_EQ(OV_GetStorageVolumeCount(list), 3u);
    // Records keep the order in which the port listed the descriptors.
    EXPECT_EQ(OV_GetStorageVolumeInfo(list, 1)->device_number, 2u);
    EXPECT_STREQ(OV_GetStorageVolumeInfo(list, 2)->identifier_21, "third");
    EXPECT_EQ(OV_GetStorageVolumeInfo(list, 3), nullptr);
    OV_DestroyStorageVolumeInfoList(list);

    // The all-controller buffer answers the same.
    STORAGE_VOLUME_ALL_INFO_BUFFER* all = nullptr;
    // The buffer is fetched once and then serves both a physical and a logical drive. Lists and
    // records taken from it are destroyed separately, and before the buffer itself.
    ASSERT_EQ(OV_GetControllerAllStorageVolumeInfoBuffer(cda(), &all), 0u);
    ASSERT_EQ(OV_GetPhysicalDriveStorageVolumeInfoListFast(all, 0, &list), 0u);
    EXPECT_EQ(OV_GetStorageVolumeCount(list), 3u);
    OV_DestroyStorageVolumeInfoList(list);
    ASSERT_EQ(OV_GetLogicalDriveStorageVolumeInfoFast(all, 0, &info), 0u);
    EXPECT_STREQ(info->identifier_21, "first");
    OV_DestroyStorageVolumeInfo(info);
    OV_DestroyControllerAllStorageVolumeInfoBuffer(all);

    // A null descriptor in the middle ends the list with "no volume".
    kvtest::captured().clear();
    g_null = {false, true, false};
    // Set to a pointer that is no list, to show that the failing call clears it. The first volume
    // is valid, yet no partial list comes back.
    list = reinterpret_cast<STORAGE_VOLUME_INFO_LIST*>(this);
    EXPECT_EQ(OV_GetPhysicalDriveStorageVolumeInfoList(cda(), 0, &list), 3u);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(kvtest::logged("Could not find storage volume descriptor for physical drive\n"));
    // A null first descriptor: no first volume.
    g_null = {true, false, false};
    // The pointer still holds the address of the record destroyed above, so null afterwards shows
    // that the call overwrote it.
    EXPECT_EQ(OV_GetPhysicalDriveStorageVolumeInfo(cda(), 0, &info), 3u);
    EXPECT_EQ(info, nullptr);
}

}  // namespace
