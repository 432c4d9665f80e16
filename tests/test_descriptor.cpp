// Device descriptors, their properties, descriptor lists and iterators, and the
// storage-extent and NVMe-list calls that answer with nothing in this port.
#include <cstring>
#include <vector>

#include "kv_test.h"

using kvtest::DescriptorBytes;
using kvtest::DescriptorPtr;

namespace {

// Copies the descriptor's raw bytes, as many as its own size field states, so tests can compare it
// before and after a call. The braces pick the vector's iterator-range constructor, because
// pointers do not convert to uint8_t.
std::vector<uint8_t> bytes_of(const SC_DEVICE_DESCRIPTOR* d) {
    const auto* p = reinterpret_cast<const uint8_t*>(d);
    return {p, p + SC_GetDeviceDescriptorSize(d)};
}

// Sixteen distinct bytes, so a shifted or shortened copy shows up in a comparison.
const std::vector<uint8_t> kUuid{0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};

// Google Test builds a new fixture for each test, so a test may change the controller in place
// without affecting the next one. DescriptorPtr owns the block.
class Descriptor : public ::testing::Test {
protected:
    DescriptorPtr controller{kvtest::controller_descriptor(0x0A, 0x1A, kUuid).heap()};
};

TEST_F(Descriptor, ControllerLayoutSizesAndProtocol) {
    EXPECT_EQ(SC_GetDeviceDescriptorSize(controller.get()), 71u);
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(controller.get(), 0x00), 2u);
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(controller.get(), 0x01), 16u);
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(controller.get(), 0x03), 16u);
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(controller.get(), 0x41), 8u);
    // An absent id reports size 0, which is also the size of a present entry with an empty value.
    // SC_GetDeviceSystemProperty tells the two apart by its result.
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(controller.get(), 0x04), 0u);
    EXPECT_EQ(_SC_GetDeviceProtocol(controller.get()), 2u);

    // No protocol entry, or one that does not fit two bytes, reads as none.
    DescriptorPtr none{DescriptorBytes().entry(0x00, {1, 2}).heap()};
    EXPECT_EQ(_SC_GetDeviceProtocol(none.get()), 0xFFFFu);
    DescriptorPtr wide{DescriptorBytes().entry(0x02, {2, 0, 0}).heap()};
    EXPECT_EQ(_SC_GetDeviceProtocol(wide.get()), 0xFFFFu);
    DescriptorPtr narrow{DescriptorBytes().entry(0x02, {5}).heap()};
    // A one-byte value is accepted and widened, so {5} reads as 5.
    EXPECT_EQ(_SC_GetDeviceProtocol(narrow.get()), 5u);
}

// The results are 0 for a copied value, 1 for an absent id and 2 for a buffer that is too small.
// The buffer is zeroed in all three cases, so a caller never sees stale bytes or part of a value:
// the UUID into 15 bytes leaves 15 zeros.
TEST_F(Descriptor, GetPropertyClearsTheWholeBufferFirst) {
    struct Case {
        const char* name;
        uint8_t id;
        uint32_t size;
        uint32_t expected;
        std::vector<uint8_t> value;  // what the buffer holds afterwards (rest zero)
    };
    const std::vector<uint8_t> ids{0x0A, 0x1A};
    const Case cases[] = {
        {"exact size", 0x00, 2, 0, ids},         {"larger buffer", 0x00, 6, 0, ids}, {"one byte short", 0x00, 1, 2, {}},
        {"uuid into 15 bytes", 0x01, 15, 2, {}}, {"uuid exact", 0x01, 16, 0, kUuid}, {"absent id", 0x07, 8, 1, {}},
        {"zero size, absent", 0x07, 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 0xAA rather than zero, so that both a skipped clear and a write past the
        // stated size become visible.
        std::vector<uint8_t> buffer(c.size + 4, 0xAA);  // 4 guard bytes past the size
        EXPECT_EQ(SC_GetDeviceSystemProperty(controller.get(), c.id, buffer.data(), c.size), c.expected);
        std::vector<uint8_t> want(c.size, 0);
        // Rows that fail have an empty value and expect plain zeros. In the others the value must
        // not be longer than the row's size, or this copy would overrun.
        std::copy(c.value.begin(), c.value.end(), want.begin());
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.size), want);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + c.size, buffer.end()), std::vector<uint8_t>(4, 0xAA));
    }
}

// A change never resizes an entry: a length other than the stored one gives 2, an absent id gives
// 1, and neither writes a byte. Unlike reading, where a larger buffer is fine, a longer source is
// refused.
TEST_F(Descriptor, ChangePropertyOnlyWithTheExactLength) {
    const std::vector<uint8_t> before = bytes_of(controller.get());
    const uint8_t three[3] = {1, 2, 3};
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(controller.get(), 0x00, three, 1), 2u);  // one short
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(controller.get(), 0x00, three, 3), 2u);  // one long
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(controller.get(), 0x07, three, 2), 1u);
    std::vector<uint8_t> uuid(15, 0x77);
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(controller.get(), 0x01, uuid.data(), 15), 2u);
    // One comparison covers all four refused calls above.
    EXPECT_EQ(bytes_of(controller.get()), before);

    const uint8_t eids[2] = {0x33, 0x44};
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(controller.get(), 0x00, eids, 2), 0u);
    std::vector<uint8_t> after = before;
    // The value of the first entry starts at offset 5, after the two-byte total size, the id byte
    // and the two-byte length.
    after[5] = 0x33;
    after[6] = 0x44;
    EXPECT_EQ(bytes_of(controller.get()), after);
    EXPECT_EQ(SC_GetDeviceDescriptorSize(controller.get()), 71u);
}

// Reading, measuring and changing all stop at the first match, so a later entry with the same id
// stays hidden.
TEST_F(Descriptor, FirstEntryOfAnIdWins) {
    DescriptorPtr d{DescriptorBytes().entry(0x06, {1, 0}).entry(0x06, {2, 0, 0}).heap()};
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(d.get(), 0x06), 2u);
    uint8_t value[3] = {};
    EXPECT_EQ(SC_GetDeviceSystemProperty(d.get(), 0x06, value, 3), 0u);
    EXPECT_EQ(value[0], 1u);
    const uint8_t nine[2] = {9, 0};
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(d.get(), 0x06, nine, 2), 0u);
    // The total is 13: 2 for the size field, 3 + 2 for the first entry and 3 + 3 for the second.
    // Only the byte at offset 5 went from 1 to 9.
    EXPECT_EQ(bytes_of(d.get()), (std::vector<uint8_t>{13, 0, 6, 2, 0, 9, 0, 6, 3, 0, 2, 0, 0}));
}

// Every block below is exactly as long as its bytes, so a read past the total
// size (or past the block) is caught.
TEST_F(Descriptor, WalksStopAtTheTotalSize) {
    // Where an entry is not present, the expected size is 0.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t id;
        bool present;
        uint16_t size;
    };
    // An entry counts only if its header and value both end within the total size. In the first
    // row the second entry starts at 7, its value at 10, and 4 bytes would end at 14, past 13.
    // With length 0xFFFF the end is 10 + 65535; kept in 16 bits it would wrap to 9 and seem to fit
    // into 10.
    const Case cases[] = {
        {"last entry runs past the total size", {13, 0, 5, 2, 0, 1, 0, 6, 4, 0, 1, 2, 3}, 6, false, 0},
        {"entry before a truncated one", {13, 0, 5, 2, 0, 1, 0, 6, 4, 0, 1, 2, 3}, 5, true, 2},
        {"entry header cut by the total size", {9, 0, 5, 2, 0, 1, 0, 6, 2}, 6, false, 0},
        {"length field 0xFFFF", {10, 0, 5, 2, 0, 1, 0, 6, 0xFF, 0xFF}, 6, false, 0},
        {"entries behind a total size of 2", {2, 0, 5, 2, 0, 1, 0}, 5, false, 0},
        {"total size 1", {1, 0, 5, 2, 0, 1, 0}, 5, false, 0},
        {"total size 0", {0, 0, 5, 2, 0, 1, 0}, 5, false, 0},
        {"empty value", {5, 0, 9, 0, 0}, 9, true, 0},
        {"id not there", {7, 0, 5, 2, 0, 1, 0}, 6, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorPtr d{DescriptorBytes{c.bytes}.heap()};
        EXPECT_EQ(SC_GetDeviceSystemPropertySize(d.get(), c.id), c.size);
        uint8_t value[8] = {};
        // Separates an empty value, which is found and returns 0, from a missing id, though both
        // have size 0.
        EXPECT_EQ(SC_GetDeviceSystemProperty(d.get(), c.id, value, sizeof value), c.present ? 0u : 1u);
        const uint8_t zeros[4] = {};
        // Passing the expected size as the length makes the change valid for a present entry, so a
        // result of 1 can only mean that the walk did not find the id.
        EXPECT_EQ(SC_ChangeDeviceSystemProperty(d.get(), c.id, zeros, c.size), c.present ? 0u : 1u);
    }
}

// Writing to the copy must leave the source as it was, which a copy sharing the same block would
// not do.
TEST_F(Descriptor, CopyIsIndependentAndDestroyIgnoresNull) {
    DescriptorPtr copy{SC_CopyDeviceDescriptor(controller.get())};
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), controller.get());
    EXPECT_EQ(bytes_of(copy.get()), bytes_of(controller.get()));
    // Differs from the controller's 0x0A and 0x1A, so the two blocks are no longer equal after the
    // change.
    const uint8_t eids[2] = {0, 0};
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(copy.get(), 0x00, eids, 2), 0u);
    EXPECT_NE(bytes_of(copy.get()), bytes_of(controller.get()));

    // A size field below 2 still yields a block that can be measured.
    DescriptorPtr tiny{DescriptorBytes().total(1).heap()};
    DescriptorPtr tiny_copy{SC_CopyDeviceDescriptor(tiny.get())};
    ASSERT_NE(tiny_copy, nullptr);
    EXPECT_EQ(SC_GetDeviceDescriptorSize(tiny_copy.get()), 1u);
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(tiny_copy.get(), 0x00), 0u);

    EXPECT_EQ(SC_CopyDeviceDescriptor(nullptr), nullptr);
    SC_DestroyDeviceDescriptor(nullptr);
    EXPECT_EQ(SC_GetDeviceDescriptorSize(nullptr), 0u);
    EXPECT_EQ(SC_GetDeviceSystemPropertySize(nullptr, 0), 0u);
    // Nonzero at first, to show that the buffer is cleared even when there is no descriptor to
    // read.
    uint8_t value[2] = {0xAA, 0xAA};
    EXPECT_EQ(SC_GetDeviceSystemProperty(nullptr, 0, value, 2), 1u);
    EXPECT_EQ(value[0], 0u);
}

// ---- lists and iterators

SC_DEVICE_LIST* new_list() {
    // All-zero bytes give null head and tail pointers, which is the empty list. The block comes
    // from _OV_malloc because SC_DestroyDeviceDescriptorList later releases it.
    return static_cast<SC_DEVICE_LIST*>(
        std::memset(_OV_malloc(sizeof(SC_DEVICE_LIST), __FILE__, __LINE__), 0, sizeof(SC_DEVICE_LIST)));
}

// Stores n low byte first as property 0x06, so a descriptor can be recognised again by number_of.
// The caller owns the result until it is added to a list.
SC_DEVICE_DESCRIPTOR* numbered(uint16_t n) {
    return DescriptorBytes().entry(0x06, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}).heap();
}

// Reverses numbered. The buffer starts zeroed, so a descriptor without the property reads as 0.
uint16_t number_of(const SC_DEVICE_DESCRIPTOR* d) {
    uint8_t v[2] = {};
    SC_GetDeviceSystemProperty(d, 0x06, v, 2);
    return static_cast<uint16_t>(v[0] | v[1] << 8);
}

// Adding hands the descriptor over to the list, which is why the test frees none of them itself.
// New nodes go behind the tail, so iteration gives 7, 8, 9.
TEST(DeviceList, AppendsInOrderAndIteratorWalksToTheEnd) {
    SC_DEVICE_LIST* list = new_list();
    SC_DEVICE_LIST_NODE* first = _SC_AddDescriptorToList(list, numbered(7));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list->head, first);
    // With a single node, head and tail are the same; later additions move the tail alone.
    EXPECT_EQ(list->tail, first);
    SC_DEVICE_LIST_NODE* second = _SC_AddDescriptorToList(list, numbered(8));
    SC_DEVICE_LIST_NODE* third = _SC_AddDescriptorToList(list, numbered(9));
    EXPECT_EQ(list->head, first);
    EXPECT_EQ(list->tail, third);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(third->next, nullptr);

    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    ASSERT_NE(it, nullptr);
    std::vector<uint16_t> seen;
    for (; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it))
        seen.push_back(number_of(SC_GetDeviceListItemAt(it)));
    EXPECT_EQ(seen, (std::vector<uint16_t>{7, 8, 9}));
    // Destroying an iterator leaves the list intact, as the second walk over the same list shows.
    SC_DestroyDeviceListIterator(it);

    // Moving off the last node succeeds once; after that the iterator stays at its end.
    it = SC_CreateDeviceListIterator(list);
    EXPECT_EQ(SC_MoveDeviceListIteratorNext(it), 0u);
    EXPECT_EQ(SC_MoveDeviceListIteratorNext(it), 0u);
    // Two moves from 7 lead to 9, which is still an item. The end is a separate position behind
    // it, reached by the third move.
    EXPECT_EQ(SC_IsDeviceListIteratorEnd(it), 0u);
    EXPECT_EQ(number_of(SC_GetDeviceListItemAt(it)), 9u);
    EXPECT_EQ(SC_MoveDeviceListIteratorNext(it), 0u);
    EXPECT_EQ(SC_IsDeviceListIteratorEnd(it), 1u);
    EXPECT_EQ(SC_GetDeviceListItemAt(it), nullptr);
    EXPECT_EQ(SC_MoveDeviceListIteratorNext(it), 1u);
    EXPECT_EQ(SC_MoveDeviceListIteratorNext(it), 1u);
    EXPECT_EQ(SC_GetDeviceListItemAt(it), nullptr);
    SC_DestroyDeviceListIterator(it);

    // A node without a descriptor is freed with the rest (the leak check sees it).
    ASSERT_NE(_SC_AddDescriptorToList(list, nullptr), nullptr);
    // Frees the nodes and their descriptors along with the list, so no node pointer may be used
    // afterwards.
    SC_DestroyDeviceDescriptorList(list);
}

// An empty list still gets a real iterator, one that starts at its end, whereas a null list gets
// none. The calls on a null iterator answer as if it were at the end, so a loop over one runs zero
// times.
TEST(DeviceList, EmptyAndNullListsAndIterators) {
    SC_DEVICE_LIST* list = new_list();
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(SC_IsDeviceListIteratorEnd(it), 1u);
    // There is no node to move off, so the first move already fails with 1, unlike the move off
    // the last node of a filled list.
    EXPECT_EQ(SC_MoveDeviceListIteratorNext(it), 1u);
    EXPECT_EQ(SC_GetDeviceListItemAt(it), nullptr);
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);

    EXPECT_EQ(SC_CreateDeviceListIterator(nullptr), nullptr);
    EXPECT_EQ(SC_IsDeviceListIteratorEnd(nullptr), 1u);
    EXPECT_EQ(SC_MoveDeviceListIteratorNext(nullptr), 1u);
    EXPECT_EQ(SC_GetDeviceListItemAt(nullptr), nullptr);
    SC_DestroyDeviceListIterator(nullptr);
    SC_DestroyDeviceDescriptorList(nullptr);
    EXPECT_EQ(_SC_AddDescriptorToList(nullptr, nullptr), nullptr);
}

// ---- what this port answers with nothing

TEST(PortLists, HostBusAdapterAndStorageVolumeListsAreEmpty) {
    // Both calls return an allocated list without nodes, not null, so the caller can iterate
    // without a special case but still has to destroy it.
    SC_DEVICE_LIST* lists[] = {SC_CreateHostBusAdapterDescriptorList(), SC_CreateStorageVolumeDeviceDescriptorList()};
    for (SC_DEVICE_LIST* list : lists) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->head, nullptr);
        EXPECT_EQ(list->tail, nullptr);
        SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
        EXPECT_EQ(SC_IsDeviceListIteratorEnd(it), 1u);
        SC_DestroyDeviceListIterator(it);
        SC_DestroyDeviceDescriptorList(list);
    }
}

TEST(PortLists, StorageExtentsVolumeInformationAndNVMeDrives) {
    DescriptorPtr d{kvtest::controller_descriptor(1, 2, kUuid).heap()};
    // A non-null start value that is never dereferenced; it shows that the call itself stores the
    // null.
    SC_STORAGE_EXTENT** extents = reinterpret_cast<SC_STORAGE_EXTENT**>(uintptr_t{1});
    EXPECT_EQ(SC_CreateStorageExtentArray(d.get(), &extents), 0u);
    EXPECT_EQ(extents, nullptr);
    // Destroying accepts a null array as well as a null address, so cleanup after an empty answer
    // needs no check.
    SC_DestroyStorageExtentArray(&extents);
    SC_DestroyStorageExtentArray(nullptr);

    uint8_t info[64] = {};
    EXPECT_EQ(SC_GetStorageVolumeInformation(d.get(), info), 0u);
    SC_NVME_DRIVE_LIST* drives = nullptr;
    EXPECT_EQ(SC_GetSystemNVMeDriveList(&drives), 0u);
    EXPECT_EQ(drives, nullptr);
    SC_DestroySystemNVMeDrives(nullptr);
}

// The destroy calls free what a list holds; the leak check proves every block goes.
TEST(PortLists, DestroyCallsFreeEveryPart) {
    // Returns zeroed memory, so pointers a test does not set are null and the destroy calls can
    // tell that there is nothing to free behind them.
    auto alloc = [](size_t n) { return std::memset(_OV_malloc(n, __FILE__, __LINE__), 0, n); };
    // The destroy call gets no count. The third slot stays null and ends the array after two
    // extents.
    auto** extents = static_cast<SC_STORAGE_EXTENT**>(alloc(3 * sizeof(SC_STORAGE_EXTENT*)));
    extents[0] = static_cast<SC_STORAGE_EXTENT*>(alloc(sizeof(SC_STORAGE_EXTENT)));
    extents[0]->mount_point = static_cast<char*>(alloc(16));
    extents[1] = static_cast<SC_STORAGE_EXTENT*>(alloc(sizeof(SC_STORAGE_EXTENT)));  // no mount point
    SC_DestroyStorageExtentArray(&extents);
    // The caller's variable is reset through its address, which leaves no dangling pointer behind.
    EXPECT_EQ(extents, nullptr);

    auto* drives = static_cast<SC_NVME_DRIVE_LIST*>(alloc(sizeof(SC_NVME_DRIVE_LIST)));
    drives->count = 2;
    // The entries are one block, freed as a whole whatever the count says.
    drives->entries = alloc(64);
    SC_DestroySystemNVMeDrives(drives);
    // A list whose entries pointer is null must be accepted too, and only the list block itself is
    // freed.
    SC_DestroySystemNVMeDrives(static_cast<SC_NVME_DRIVE_LIST*>(alloc(sizeof(SC_NVME_DRIVE_LIST))));
}

}  // namespace
