// Running out of memory: the host's own allocator wrapper (which the library's
// calls reach in place of its own) refuses while `g_refuse` is set.
#include <cstdlib>

#include "transport_harness.h"

namespace {
// Only _OV_malloc reads this flag, so the test's own containers and strings still allocate while
// it is set.
bool g_refuse = false;
}

extern "C" void* _OV_malloc(size_t size, const char*, uint32_t) {
    // malloc(0) may return null, which would pass for a refusal, so a size of 0 asks for one byte.
    return g_refuse ? nullptr : std::malloc(size ? size : 1);
}

namespace {

using namespace kvtest;

class NoMemory : public HarnessTest {
protected:
    // The flag outlives each test, so it is cleared first, before the base class cleans up.
    void TearDown() override {
        g_refuse = false;
        HarnessTest::TearDown();
    }
};

TEST_F(NoMemory, CommandWithoutItsBufferSendsNothingAndKeepsTheTag) {
    Call c = no_data();
    ASSERT_EQ(run(c), 0u);
    const uint8_t before = tag(messages().back().request);

    g_refuse = true;
    EXPECT_EQ(run(c), 1u);
    g_refuse = false;
    EXPECT_EQ(c.rq.result, 10);
    EXPECT_EQ(c.rq.command_status, 1u);
    EXPECT_TRUE(logged("Failed to allocate MCTP command\n"));
    // Still the one message of the first run: the failed command never reached the transport.
    EXPECT_EQ(messages().size(), 1u);

    ASSERT_EQ(run(c), 0u);
    // The failed run used up no tag, or this would be before + 2. The cast wraps 255 + 1 to 0, as
    // the sum is an int.
    EXPECT_EQ(tag(messages().back().request), static_cast<uint8_t>(before + 1));
}

TEST_F(NoMemory, DescriptorsListsAndIteratorsReportNull) {
    // Taken from calloc directly and zeroed: an empty list with null head and tail.
    SC_DEVICE_LIST* list = static_cast<SC_DEVICE_LIST*>(std::calloc(1, sizeof(SC_DEVICE_LIST)));
    SC_DEVICE_DESCRIPTOR* copy_source = descriptor.get();

    g_refuse = true;
    EXPECT_EQ(SC_CopyDeviceDescriptor(copy_source), nullptr);
    EXPECT_EQ(_SC_AddDescriptorToList(list, copy_source), nullptr);  // the descriptor stays the caller's
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(SC_CreateDeviceListIterator(list), nullptr);
    EXPECT_EQ(SC_CreateHostBusAdapterDescriptorList(), nullptr);
    g_refuse = false;

    SC_DestroyDeviceDescriptorList(list);
}

}  // namespace
