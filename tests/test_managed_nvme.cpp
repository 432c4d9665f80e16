// Controller-managed NVMe drives: the update record, the queue rules, slot
// labels and the batch the controller receives.
#include <functional>

#include "config_fixture.h"
#include "facts_fixture.h"
#include "kv_test.h"
#include "managed_nvme.h"

namespace {

namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace facts = sim::facts;
namespace mn = sim::managed_nvme;
using sim::Bytes;

// The two bits are independent: 0x02 allows adding and 0x04 removing.
constexpr uint8_t kReadAndWrite = 0x06;  // page E/10 byte 1: add and remove

// Lets a record end with its scope, through the library's own destroy function.
struct RecordFree {
    void operator()(ManagedNVMeDrivesConfigForUpdate* r) const {
        OV_DestroyControllerManagedNVMeDrivesConfigForUpdate(r);
    }
};
using RecordPtr = std::unique_ptr<ManagedNVMeDrivesConfigForUpdate, RecordFree>;

// The bus comes first because it is often all that differs. at(0x20, 1, 2, 1) is therefore
// 0001:20:02.1, not the order in which the address is written.
NVMeDriveLocation at(uint8_t bus, uint16_t segment = 0, uint8_t device = 0, uint8_t function = 0) {
    return {.segment = segment, .bus = bus, .device = device, .function = function};
}

// A test lays out the controller, calls start() so that the library reads it, takes a record(),
// queues changes in it and sends them. batches() then shows what the controller received.
class ManagedNVMeTest : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        prepare();
    }
    // Managed drives 0000:10:00.0 and 0001:20:02.1, adding and removing supported.
    void prepare() {
        pages(kReadAndWrite);
        // The bit is or-ed into the flags already there, so the other identify flags survive.
        fx().identify().put_u32(id::kYetMoreControllerFlags,
                                fx().identify().u32(id::kYetMoreControllerFlags) | id::kFixedFieldsLengthBit);
        fx().fixed_structure_length(700);
        facts::put_managed_nvme(ctrl(), {{.segment = 0, .bus = 0x10, .device = 0, .function = 0, .label = "Bay 1"},
                                         {.segment = 1, .bus = 0x20, .device = 2, .function = 1, .label = "Bay 2"}});
        mn::install(ctrl());
    }
    // Replaces the feature pages with a set that differs in the write bits. Tests that change them
    // call start() afterwards to have the new bits take effect.
    void pages(uint8_t write_bits) {
        auto p = facts::facts_pages();
        p.page(0xE, 0x10, fx::page_data(4, {{0, 0x02}, {1, write_bits}}));
        fx().feature_pages(p);
    }
    // The library is shut down first, so that init() reads the changed controller afresh.
    void start() {
        uninit();
        ASSERT_EQ(init(), 1u);
    }
    // The caller owns the record. EXPECT does not stop the test, so a refusal still returns here
    // with a null pointer, and most callers assert on it before use.
    RecordPtr record() {
        ManagedNVMeDrivesConfigForUpdate* r = nullptr;
        EXPECT_EQ(OV_GetControllerManagedNVMeDrivesConfigForUpdate(cda(), &r), 0u);
        return RecordPtr(r);
    }
    // The writes are kept per address: mn::kAdd and mn::kRemove each have their own list.
    const std::vector<Bytes>& batches(uint32_t address) {
        return ctrl().bmic_writes(fx::cmd::kNVMeDriveManagement, address);
    }
};

// Each case changes one thing on an otherwise good controller. The change goes in after prepare(),
// which would overwrite it, and before start(), which reads it.
TEST_F(ManagedNVMeTest, RecordRefusals) {
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        uint32_t code;
    };
    const Case cases[] = {
        {"not reported",
         [&] { fx().feature_pages(fx::default_feature_pages()); }, 1},
        {"reboot pending for an earlier change",
         [&] { fx().identify().put_u32(mn::kRebootReason, mn::kRebootBit); }, 5},
        {"list unreadable",
         [&] {
             // The list of managed drives is read at the same address that takes additions, so the
             // error is laid there.
             ctrl().set_bmic_error(fx::cmd::kNVMeDriveManagement, mn::kAdd, 0, sim::Reply::illegal_request());
         },
         4},
        {"made", [] {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        prepare();
        c.lay_out();
        start();
        // The pointer starts as a non-null dummy, so a refusal that left it alone would be
        // noticed: any code but 0 must set it to null.
        ManagedNVMeDrivesConfigForUpdate* r = reinterpret_cast<ManagedNVMeDrivesConfigForUpdate*>(1);
        EXPECT_EQ(OV_GetControllerManagedNVMeDrivesConfigForUpdate(cda(), &r), c.code);
        EXPECT_EQ(r == nullptr, c.code != 0);
        OV_DestroyControllerManagedNVMeDrivesConfigForUpdate(c.code == 0 ? r : nullptr);
    }
    EXPECT_EQ(OV_GetControllerManagedNVMeDrivesConfigForUpdate(nullptr, nullptr), 3u);
    OV_DestroyControllerManagedNVMeDrivesConfigForUpdate(nullptr);
}

// A record holds one direction at a time. The Can functions name the reason, here 3 for the
// opposite direction, while the Do functions answer only 0 for done or 1 for refused.
TEST_F(ManagedNVMeTest, AdditionsAndRemovalsNeverShareABatch) {
    start();
    RecordPtr r = record();
    ASSERT_TRUE(r);
    const NVMeDriveLocation fresh = at(0x30), managed = at(0x20, 1, 2, 1);
    EXPECT_EQ(OV_DoAddControllerManagedNVMeDrive(r.get(), &fresh), 0u);
    EXPECT_EQ(OV_CanRemoveControllerManagedNVMeDrive(r.get(), &managed), 3u);
    EXPECT_EQ(OV_DoRemoveControllerManagedNVMeDrive(r.get(), &managed), 1u);
    // Clearing the only addition empties the queue: a removal may follow.
    EXPECT_EQ(OV_DoClearPendingControllerManagedNVMeDrive(r.get(), &fresh), 0u);
    // The entry has gone, so clearing it a second time finds nothing and gives 2.
    EXPECT_EQ(OV_CanClearPendingControllerManagedNVMeDrive(r.get(), &fresh), 2u);
    EXPECT_EQ(OV_DoRemoveControllerManagedNVMeDrive(r.get(), &managed), 0u);
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(r.get(), &fresh), 3u);
}

TEST_F(ManagedNVMeTest, QueueChecks) {
    // Drive 7 of the server sits at 0000:41:00.0; in an array it may not leave.
    const NVMeDriveLocation in_array = at(sim::config::server::kNVMeBus);
    facts::put_managed_nvme(ctrl(), {{.segment = 0, .bus = 0x10, .device = 0, .function = 0, .label = "Bay 1"},
                                     {.segment = 0, .bus = sim::config::server::kNVMeBus, .label = "Bay 8"}});
    // The NVMe drive becomes the only member of one more logical drive, and the unit count is
    // raised by one to include it.
    sim::config::lay_out_arrays(ctrl());
    sim::config::lay_out_logical_drive(ctrl(), 2, {sim::config::server::kNVMeDrive}, 0, 1000);
    fx().identify().put_u16(id::kExtendedLogicalUnitCount, sim::config::arrays::kLogicalDrives + 1);
    start();
    RecordPtr r = record();
    ASSERT_TRUE(r);
    // `fresh` differs from the managed drive only in its function and `other` only in its segment,
    // so a lookup that compared less than the whole address would fail here.
    const NVMeDriveLocation managed = at(0x10), fresh = at(0x10, 0, 0, 1), other = at(0x10, 1);
    // The codes belong to each function. For adding, 4 is a drive already managed and 5 one
    // already queued; for removing, 4 is a drive not managed, 5 one in an array and 6 one already
    // queued.
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(r.get(), &managed), 4u);
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(r.get(), nullptr), 1u);
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(nullptr, &fresh), 1u);
    EXPECT_EQ(OV_CanRemoveControllerManagedNVMeDrive(r.get(), &fresh), 4u);
    EXPECT_EQ(OV_CanRemoveControllerManagedNVMeDrive(r.get(), &in_array), 5u);
    EXPECT_EQ(OV_CanRemoveControllerManagedNVMeDrive(r.get(), &managed), 0u);
    EXPECT_EQ(OV_DoRemoveControllerManagedNVMeDrive(r.get(), &managed), 0u);
    EXPECT_EQ(OV_CanRemoveControllerManagedNVMeDrive(r.get(), &managed), 6u);
    EXPECT_EQ(OV_CanClearPendingControllerManagedNVMeDrive(r.get(), &other), 2u);
    // The removal has to leave the queue before the addition below can enter it.
    EXPECT_EQ(OV_DoClearPendingControllerManagedNVMeDrive(r.get(), &managed), 0u);
    EXPECT_EQ(OV_DoAddControllerManagedNVMeDrive(r.get(), &fresh), 0u);
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(r.get(), &fresh), 5u);

    // The support bits gate each direction on its own.
    pages(0x02);
    start();
    RecordPtr add_only = record();
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(add_only.get(), &fresh), 0u);
    EXPECT_EQ(OV_CanRemoveControllerManagedNVMeDrive(add_only.get(), &managed), 2u);
    pages(0x04);
    start();
    RecordPtr remove_only = record();
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(remove_only.get(), &fresh), 2u);
    EXPECT_EQ(OV_CanRemoveControllerManagedNVMeDrive(remove_only.get(), &managed), 0u);
}

// The queue stays without gaps, but its order is not kept. After 0x31, 0x32, 0x33, clearing the
// first moves 0x33 into its place, and the batch carries 0x33, 0x32.
TEST_F(ManagedNVMeTest, ClearingMovesTheLastEntryIntoThePlace) {
    start();
    RecordPtr r = record();
    for (uint8_t bus : {0x31, 0x32, 0x33}) {
        const NVMeDriveLocation l = at(bus);
        ASSERT_EQ(OV_DoAddControllerManagedNVMeDrive(r.get(), &l), 0u);
    }
    const NVMeDriveLocation first = at(0x31);
    ASSERT_EQ(OV_DoClearPendingControllerManagedNVMeDrive(r.get(), &first), 0u);
    ASSERT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(r.get()), 0u);
    ASSERT_EQ(batches(mn::kAdd).size(), 1u);
    const Bytes& b = batches(mn::kAdd)[0];
    // An eight-byte header, with the count in its last byte, is followed by 20 bytes for each
    // drive. The second entry thus starts at 28.
    ASSERT_EQ(b.size(), 8u + 2 * 20);
    EXPECT_EQ(b[7], 2);
    EXPECT_EQ(b[8 + mn::kBus], 0x33);
    EXPECT_EQ(b[28 + mn::kBus], 0x32);
}

// The count travels in one byte: the queue holds what one batch can carry.
TEST_F(ManagedNVMeTest, QueueStopsAtWhatTheBatchCanCarry) {
    start();
    RecordPtr r = record();
    uint32_t queued = 0;
    for (uint32_t i = 0; i < 300; ++i) {
        // Gives 300 different locations: buses 0x40 to 0xBF, then the next segment, so i = 128 is
        // segment 3, bus 0x40. Segments start at 2 to stay clear of the drives already managed in
        // 0 and 1.
        const NVMeDriveLocation l = at(static_cast<uint8_t>(0x40 + i % 128), static_cast<uint16_t>(2 + i / 128));
        if (OV_CanAddControllerManagedNVMeDrive(r.get(), &l) != 0) {
            // The 256th drive is refused with 6 for a full queue. Accepting it would need a count
            // of 256, which one byte cannot hold.
            EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(r.get(), &l), 6u);
            EXPECT_EQ(OV_DoAddControllerManagedNVMeDrive(r.get(), &l), 1u);
            break;
        }
        ASSERT_EQ(OV_DoAddControllerManagedNVMeDrive(r.get(), &l), 0u);
        ++queued;
    }
    EXPECT_EQ(queued, 255u);
    ASSERT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(r.get()), 0u);
    ASSERT_EQ(batches(mn::kAdd).size(), 1u);
    const Bytes& b = batches(mn::kAdd)[0];
    EXPECT_EQ(b.size(), 8u + 255 * 20);
    // The leading length leaves out its own four bytes: 5108 bytes in all, 5104 in the field.
    EXPECT_EQ(sim::le32(b, 0), 4u + 255 * 20);
    EXPECT_EQ(b[7], 255);
}

// A label belongs to a queued addition and is one to eight printable characters with a zero, all
// within the given size. Here 1 means accepted, unlike the other checks, where 0 does.
TEST_F(ManagedNVMeTest, Labels) {
    start();
    RecordPtr r = record();
    const NVMeDriveLocation added = at(0x31), removed = at(0x10), unqueued = at(0x32);
    ASSERT_EQ(OV_DoAddControllerManagedNVMeDrive(r.get(), &added), 0u);
    // `size` is passed separately from the bytes, so a case can claim less than it holds. {'A',
    // 'B', 0} with size 2 is refused because its zero lies outside.
    struct Case {
        const char* name;
        Bytes label;
        uint32_t size;
        uint32_t code;
    };
    // In the check's order; the label's queue (6) and a null record (2) below.
    const Case cases[] = {
        {"size 0", {'A', 0}, 0, 3},
        {"above 9 bytes", {'A', 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 5},
        {"9 characters", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, 9, 4},
        {"a character after the zero", {'A', 'B', 0, 'X'}, 4, 4},
        {"empty", {0, 0}, 2, 4},
        {"no zero within the size", {'A', 'B', 0}, 2, 4},
        {"unprintable", {'A', 0x7F, 0}, 3, 4},
        {"8 characters and a zero in 9 bytes", {'S', 'L', 'O', 'T', '-', '0', '0', '8', 0}, 9, 1},
        {"one character and a zero", {'A', 0}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSetControllerManagedNVMeDriveLabel(r.get(), &added, c.label.data(), c.size), c.code);
    }
    const uint8_t ok[] = {'B', 'a', 'y', 0};
    // The drive is neither queued nor managed, so there is no entry to carry the label.
    EXPECT_EQ(OV_CanSetControllerManagedNVMeDriveLabel(r.get(), &unqueued, ok, 4), 6u);
    EXPECT_EQ(OV_CanSetControllerManagedNVMeDriveLabel(r.get(), &added, nullptr, 4), 3u);
    EXPECT_EQ(OV_CanSetControllerManagedNVMeDriveLabel(nullptr, &added, ok, 4), 2u);
    // Size 2 cuts the good label to "Ba" without its zero; the setter runs the same check and
    // answers 2.
    EXPECT_EQ(OV_DoSetControllerManagedNVMeDriveLabel(r.get(), &added, ok, 2), 2u);
    // The longer label is set first on purpose. If the second only overwrote its own four bytes,
    // "-008" would remain behind the zero.
    const uint8_t longer[] = {'S', 'L', 'O', 'T', '-', '0', '0', '8', 0};
    EXPECT_EQ(OV_DoSetControllerManagedNVMeDriveLabel(r.get(), &added, longer, 9), 1u);
    EXPECT_EQ(OV_DoSetControllerManagedNVMeDriveLabel(r.get(), &added, ok, 4), 1u);
    ASSERT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(r.get()), 0u);
    const Bytes& b = batches(mn::kAdd).at(0);
    // The shorter label replaced the longer one whole.
    EXPECT_EQ(Bytes(b.begin() + 8 + mn::kSlotLabel, b.begin() + 8 + mn::kSlotLabel + 8),
              (Bytes{'B', 'a', 'y', 0, 0, 0, 0, 0}));

    // A record of its own is needed, since the first one still holds the addition. A removal has
    // no label, so the check answers 6 even though the drive is queued.
    RecordPtr removal = record();
    ASSERT_EQ(OV_DoRemoveControllerManagedNVMeDrive(removal.get(), &removed), 0u);
    EXPECT_EQ(OV_CanSetControllerManagedNVMeDriveLabel(removal.get(), &removed, ok, 4), 6u);
}

TEST_F(ManagedNVMeTest, BatchOnTheWire) {
    start();
    RecordPtr r = record();
    // An empty queue is refused with 2 and nothing is written. Only writes are counted, because
    // reading the list for the record used the same command.
    EXPECT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(r.get()), 2u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kNVMeDriveManagement, std::nullopt, std::nullopt, false), 0u);
    EXPECT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(nullptr), 1u);

    // The fields differ from drive to drive, so a swapped one would show. Segment 0x0102 reveals
    // the byte order, and 0x1F and 7 are the highest device and function numbers PCI has.
    const NVMeDriveLocation drives[] = {at(0x31, 0x0102, 3, 4), at(0x32), at(0x33, 7, 0x1F, 7)};
    for (const auto& d : drives) ASSERT_EQ(OV_DoAddControllerManagedNVMeDrive(r.get(), &d), 0u);
    // Leaves only the messages of the update to be searched.
    kvtest::captured().clear();
    ASSERT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(r.get()), 0u);
    EXPECT_TRUE(kvtest::logged(
        "NVMe drive management config for update: flags=0x00000001, num_nvme_drives_pending=3\n"));
    std::vector<const sim::Command*> writes;
    for (const sim::Command* c : journal().bmic(fx::cmd::kNVMeDriveManagement))
        if (!c->bmic_read()) writes.push_back(c);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]->bmic_address(), mn::kAdd);
    EXPECT_EQ(writes[0]->bmic_index(), 0);
    const Bytes& b = writes[0]->write_data;
    ASSERT_EQ(b.size(), 68u);
    // 8 + 3 * 20 = 68 bytes in all, less the four of the length field itself.
    EXPECT_EQ(sim::le32(b, 0), 64u);
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{0, 0, 0, 3}));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const size_t e = 8 + 20 * i;
        EXPECT_EQ(sim::le16(b, e + mn::kSegment), drives[i].segment);
        EXPECT_EQ(b[e + mn::kBus], drives[i].bus);
        EXPECT_EQ(b[e + mn::kDevice], drives[i].device);
        EXPECT_EQ(b[e + mn::kFunction], drives[i].function);
        // The rest of an entry after the function byte, the label included, is zero when no label
        // was set.
        EXPECT_EQ(Bytes(b.begin() + e + 5, b.begin() + e + 20), Bytes(15, 0));
    }
    // The record stays as it was; the controller took the drives and wants a reboot.
    EXPECT_EQ(OV_CanAddControllerManagedNVMeDrive(r.get(), &drives[0]), 5u);
    // The pending reboot is found when the library starts again, and a new record is then refused
    // with 5.
    start();
    ManagedNVMeDrivesConfigForUpdate* again = nullptr;
    EXPECT_EQ(OV_GetControllerManagedNVMeDrivesConfigForUpdate(cda(), &again), 5u);
    // Two drives were managed at the start and three were added.
    EXPECT_EQ(ctrl().bmic_buffer(fx::cmd::kNVMeDriveManagement, mn::kAdd).u8(mn::kCount), 5);
}

// A failed update returns 4 and leaves the queue as it was, so the same record can be sent again.
TEST_F(ManagedNVMeTest, RemovalBatchAndFailedCommand) {
    start();
    RecordPtr r = record();
    const NVMeDriveLocation managed = at(0x20, 1, 2, 1);
    ASSERT_EQ(OV_DoRemoveControllerManagedNVMeDrive(r.get(), &managed), 0u);
    ctrl().set_bmic_error(fx::cmd::kNVMeDriveManagement, mn::kRemove, 0, sim::Reply::illegal_request());
    kvtest::captured().clear();
    EXPECT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(r.get()), 4u);
    EXPECT_TRUE(kvtest::logged("Updating NVMe drive management config info failed\n"));
    // Takes the refusal away, so the second update goes through without queueing the drive anew.
    ctrl().bmic_errors.clear();
    ASSERT_EQ(OV_UpdateControllerManagedNVMeDrivesConfig(r.get()), 0u);
    // The latest write is the one that succeeded, whether or not the failed attempt was recorded
    // before it.
    const Bytes& b = batches(mn::kRemove).back();
    EXPECT_EQ(b.size(), 28u);
    EXPECT_EQ(sim::le16(b, 8 + mn::kSegment), 1);
    EXPECT_EQ(b[8 + mn::kBus], 0x20);
    // One of the two managed drives is gone from the controller's list.
    EXPECT_EQ(ctrl().bmic_buffer(fx::cmd::kNVMeDriveManagement, mn::kAdd).u8(mn::kCount), 1);
}

}  // namespace
