// The platform's NVMe drives matched to the controller's drives: the host's
// platform list call hands out what a test builds, in blocks the library's
// destroy call frees (the leak check sees every one go).
#include <cstring>
#include <string>

#include "own_devices.h"

namespace {
// What the next platform list call reports: absent, or `count` entries.
bool g_present = false;
// At most 3, because the list call copies this many elements out of g_entry.
uint16_t g_count = 0;
// When false, a list with a nonzero count is handed out with a null entries pointer.
bool g_entries = true;
SC_NVME_DRIVE_ENTRY g_entry[3];
}  // namespace

// Stands in for the platform's list call. It returns 0 with a null list when g_present is false,
// and otherwise 1 with a header block and, if there are entries to give, a second block for them.
// Both come from _OV_malloc.
extern "C" uint32_t _SC_GetSystemNVMeDriveList(SC_NVME_DRIVE_LIST** list) {
    *list = nullptr;
    if (!g_present) return 0;
    auto* l = static_cast<SC_NVME_DRIVE_LIST*>(_OV_malloc(sizeof(SC_NVME_DRIVE_LIST), __FILE__, __LINE__));
    l->count = g_count;
    l->entries = nullptr;
    if (g_entries && g_count) {
        l->entries = _OV_malloc(g_count * sizeof(SC_NVME_DRIVE_ENTRY), __FILE__, __LINE__);
        std::memcpy(l->entries, g_entry, g_count * sizeof(SC_NVME_DRIVE_ENTRY));
    }
    *list = l;
    return 1;
}

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace pdr = sim::config::pd;

// Copies the whole identification field by size, not up to a terminator, so the name must supply
// at least that many bytes. The names used here end in two bytes that are not text, such as 0x01
// and 0xFF, to show that the bytes pass through unchanged.
SC_NVME_DRIVE_ENTRY entry(const char* name, uint16_t seg, uint8_t bus, uint8_t dev, uint8_t fn) {
    SC_NVME_DRIVE_ENTRY e{};
    std::memcpy(e.identification, name, sizeof e.identification);
    e.wPCIeSegment = seg;
    e.bPCIeBus = bus;
    e.bPCIeDevice = dev;
    e.bPCIeFunction = fn;
    return e;
}

// Gives the controller one PCIe drive, number 4 at segment 1, bus 0x41, device 0, function 0, for
// the platform's entries to be matched against. Feature pages, identify data and the drive are
// laid out before start(). The platform list begins present but empty, and each test fills it in
// before asking.
class SystemNvme : public kvtest::OwnDevicesTest {
protected:
    void SetUp() override {
        OwnDevicesTest::SetUp();
        g_present = true;
        g_entries = true;
        g_count = 0;
        fresh();
        fx::FeaturePages p = fx::default_feature_pages();
        p.page(0xE, 0xF, {0x02});  // PCIe information
        fx().feature_pages(p);
        identify().put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        constexpr size_t kAt = cfg::arrays::kPresentMapAt;
        // Identify data holds only the offset of the extended present map, and the map itself is
        // written at that offset. Byte 0 of the map with 0x10 has bit 4 set, hence drive 4.
        identify().put_u16(id::kOffsetToExtendedDrivePresentMap, kAt);
        identify().put_u8(kAt, 0x10);  // drive 4
        cfg::lay_out_drive(ctrl(), 4, 9, "SN4", 1000, 0)
            .put_u8(pdr::kDeviceFlags, 0x01)
            .put_u16(pdr::kPCIeSegment, 1)
            .put_u8(pdr::kPCIeBus, 0x41)
            .put_u8(pdr::kPCIeDevice, 0)
            .put_u8(pdr::kPCIeFunction, 0);
        start();
    }
    void TearDown() override {
        // The globals outlive the fixture, so the list is made absent again before the base
        // teardown.
        g_present = false;
        OwnDevicesTest::TearDown();
    }
};

TEST_F(SystemNvme, EntriesAreCopiedAndMatchedToTheControllersDrive) {
    g_entry[0] = entry("platform-0\x01\xFF", 1, 0x41, 0, 0);
    g_entry[1] = entry("platform-1\x02\xFE", 1, 0x41, 0, 1);
    g_entry[2] = entry("platform-2\x03\xFD", 0, 0x41, 0, 0);
    g_count = 3;
    SYSTEM_NVME_DRIVE_LIST* list = nullptr;
    ASSERT_EQ(OV_GetSystemNVMeDrives(cda(), &list), 0u);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3u);
    ASSERT_NE(list->entries, nullptr);
    // Only entry 0 agrees in the whole PCIe address. Entry 1 differs in the function alone and
    // entry 2 in the segment alone, and 0xFFFF marks an entry with no matching drive.
    const uint16_t expected[] = {4, 0xFFFF, 0xFFFF};
    for (uint16_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SYSTEM_NVME_DRIVE_ENTRY& e = list->entries[i];
        EXPECT_EQ(std::memcmp(e.identification, g_entry[i].identification, 12), 0);
        EXPECT_EQ(e.wPCIeSegment, g_entry[i].wPCIeSegment);
        EXPECT_EQ(e.bPCIeBus, g_entry[i].bPCIeBus);
        EXPECT_EQ(e.bPCIeFunction, g_entry[i].bPCIeFunction);
        EXPECT_EQ(e.drive_number, expected[i]);
    }
    // One block: the entries follow the header.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(list->entries), reinterpret_cast<uint8_t*>(list) + sizeof *list);
    OV_DestroySystemNVMeDrives(list);
}

TEST_F(SystemNvme, EmptyAndMissingLists) {
    struct Case {
        const char* name;
        bool present, entries;
        uint16_t count;
        uint32_t result;
    };
    // An empty list is a success with a count of 0, while a missing list and a count without
    // entries both give 2 and no list.
    const Case kCases[] = {
        {"no list", false, true, 0, 2},
        {"an empty list", true, true, 0, 0},
        {"a count without entries", true, false, 2, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_present = c.present;
        g_entries = c.entries;
        g_count = c.count;
        // Starts as a non-null pointer that is no list, so the null expected in the failing cases
        // must have been written by the call.
        SYSTEM_NVME_DRIVE_LIST* list = reinterpret_cast<SYSTEM_NVME_DRIVE_LIST*>(&g_count);
        EXPECT_EQ(OV_GetSystemNVMeDrives(cda(), &list), c.result);
        if (c.result == 0) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count, 0u);
            EXPECT_EQ(list->entries, nullptr);
        } else {
            EXPECT_EQ(list, nullptr);
        }
        // In the failing cases this passes null, which the destroy call has to accept.
        OV_DestroySystemNVMeDrives(list);
    }
}

}  // namespace
