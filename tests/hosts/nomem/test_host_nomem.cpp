// Running out of memory: the host's own allocator wrapper (which the library's
// calls reach in place of its own) refuses while `refuse_all` is set, or refuses
// the next `refuse_size_count` allocations of `refuse_size` bytes.
#include "config_fixture.h"
#include "host_allocator.h"
#include "korvn_cda.h"
#include "transport_harness.h"

namespace {

using namespace kvtest;

// Each test sets its objects up while the allocator still works, switches refusal on just around
// the calls under test, and switches it off again before checking or cleaning up. The flag lives
// in the shared kvalloc::host, so it outlasts a test that leaves early on a failed ASSERT.
// TearDown therefore clears it before the base class runs its own teardown.
class NoMemory : public HarnessTest {
protected:
    void TearDown() override {
        kvalloc::host.refuse_all = false;
        HarnessTest::TearDown();
    }
};

TEST_F(NoMemory, CommandWithoutItsBufferSendsNothingAndKeepsTheTag) {
    Call c = no_data();
    ASSERT_EQ(run(c), 0u);
    // The tag of the last command that did go out is the baseline for the check after the refusal.
    const uint8_t before = tag(messages().back().request);

    kvalloc::host.refuse_all = true;
    EXPECT_EQ(run(c), 1u);
    kvalloc::host.refuse_all = false;
    // The failure is reported in the caller's own request as well as in the return value.
    EXPECT_EQ(c.rq.result, 10);
    EXPECT_EQ(c.rq.command_status, 1u);
    EXPECT_TRUE(logged("Failed to allocate MCTP command\n"));
    // Still the single message of the first run: the refused command never reached the transport.
    EXPECT_EQ(messages().size(), 1u);

    ASSERT_EQ(run(c), 0u);
    // The refused command used up no tag, so the next one sent follows directly on the first. The
    // cast keeps the sum to 8 bits, so 0xFF is followed by 0.
    EXPECT_EQ(tag(messages().back().request), static_cast<uint8_t>(before + 1));
}

TEST_F(NoMemory, DescriptorsListsAndIteratorsReportNull) {
    // Allocated before refusal starts, and zeroed, so that head and tail are null and a failed add
    // can be seen to leave them so.
    SC_DEVICE_LIST* list = static_cast<SC_DEVICE_LIST*>(std::calloc(1, sizeof(SC_DEVICE_LIST)));
    SC_DEVICE_DESCRIPTOR* copy_source = descriptor.get();

    kvalloc::host.refuse_all = true;
    EXPECT_EQ(SC_CopyDeviceDescriptor(copy_source), nullptr);
    EXPECT_EQ(_SC_AddDescriptorToList(list, copy_source), nullptr);  // the descriptor stays the caller's
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(SC_CreateDeviceListIterator(list), nullptr);
    EXPECT_EQ(SC_CreateHostBusAdapterDescriptorList(), nullptr);
    kvalloc::host.refuse_all = false;

    SC_DestroyDeviceDescriptorList(list);
}

// ---- an enclosure whose first UBM SEP cannot get its block

namespace cfg = sim::config;
namespace w = sim::config::whole;

class EnclosureNoMemory : public CdaTest {
protected:
    void TearDown() override {
        // A count that was not used up would refuse a block of that size in a later test.
        kvalloc::host.refuse_size_count = 0;
        CdaTest::TearDown();
    }
};

// A second UBM SEP beside the configuration's own: the enclosure lists both.
constexpr uint16_t kSecondSep = 382;

TEST_F(EnclosureNoMemory, TheOtherSepsOfTheEnclosureAreStillRead) {
    cfg::lay_out_configuration(ctrl());
    cfg::lay_out_drive(ctrl(), kSecondSep, 6, "SEP382", 0, 0).put_u32(cfg::pd::kMiscDriveFlags, 1u << 20);
    // The count goes from the configuration's own SEP to two, and the second number goes into the
    // next 16-bit slot, 2 bytes on.
    cfg::bus_parameters(ctrl(), 0).put_u8(cfg::bus::kSEPCount, 2).put_u16(cfg::bus::kSEPDeviceNumbers + 2, kSecondSep);
    sim::fixture::ControllerFixture(ctrl()).sep_ubm_backplane_info(kSecondSep) =
        sim::fixture::ControllerFixture(ctrl()).sep_ubm_backplane_info(w::kUBMSep);
    ASSERT_EQ(init(), 1u);

    kvalloc::host.refuse_size = sizeof(CDA_STORAGE_ENCLOSURE_UBM_INFO);
    // One refusal only: the first SEP's block fails and the second SEP's request for the same size
    // succeeds.
    kvalloc::host.refuse_size_count = 1;
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    EXPECT_EQ(kvalloc::host.refuse_size_count, 0) << "the first SEP's block was refused";
    EXPECT_TRUE(logged("Failed allocate memory for CDA_STORAGE_ENCLOSURE_UBM_INFO\n"));

    EXPECT_EQ(journal().count_bmic(0x5C, w::kUBMSep), 2u);
    EXPECT_EQ(journal().count_bmic(0x5C, kSecondSep), 2u) << "the next SEP is read all the same";
    const StorageEnclosureRecord& r = cda()->se_record_list[0];
    ASSERT_NE(r.ubm_info, nullptr);
    // The count is that of one SEP, not of two, and the loop below shows that each entry came from
    // the second.
    ASSERT_EQ(r.ubm_info->entry_count, w::kUBMEntries);
    for (uint32_t i = 0; i < w::kUBMEntries; ++i) {
        const uint16_t sep = r.ubm_info->entries[i]->sep_device_number;
        EXPECT_EQ(sep, kSecondSep);
    }
}

}  // namespace
