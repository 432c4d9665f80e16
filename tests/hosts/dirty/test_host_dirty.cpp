// Every byte of a request on the wire is one the transport wrote: the library's
// allocations come back filled with 0xA5 here, so a header, LUN or CDB byte
// that is neither set nor cleared shows up as 0xA5.
#include <string>

#include "host_allocator.h"
#include "transport_harness.h"

namespace {

using namespace kvtest;

constexpr size_t kLun = 13, kCdb = 21, kHeader = 37;
constexpr uint8_t kContinuation = 0x80;  // the os flag

class DirtyMemory : public HarnessTest {
protected:
    void SetUp() override {
        kvalloc::host.fill = 0xA5;
        HarnessTest::SetUp();
    }
    void TearDown() override {
        HarnessTest::TearDown();
        kvalloc::host.fill = -1;
    }
};

TEST_F(DirtyMemory, RequestsCarryOnlyWhatTheTransportWrote) {
    sim::Device& drive = ctrl->add_physical(sim::physical_drive(5));
    drive.set_bmic(0x11, 0, 0, pattern(700, 9));
    struct Case {
        const char* name;
        Call call;
        uint8_t mode = SC_ADDRESS_MODE_CONTROLLER;
        bool to_drive = false;
    };
    Call short_cdb = read_of(64);
    short_cdb.cdb_length = 10;
    const Case kCases[] = {
        {.name = "no data", .call = no_data()},
        {.name = "read answered in fragments", .call = read_of(1024)},
        {.name = "write sent in fragments", .call = write_of(pattern(2000, 5))},
        {.name = "CDB shorter than its field", .call = short_cdb},
        {.name = "read from a drive by its LUN",
         .call = read_of(700),
         .mode = SC_ADDRESS_MODE_PHYSICAL,
         .to_drive = true},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        sim::model().clear_journal();
        Call c = k.call;
        const sim::Lun lun = k.to_drive ? drive.entry.lun() : sim::Lun{};
        ASSERT_EQ(run(c, k.mode, lun), 0u) << c.rq.result;
        ASSERT_FALSE(messages().empty());
        const uint32_t cdb_length = c.rq.cdb_length;
        for (size_t i = 0; i < messages().size(); ++i) {
            SCOPED_TRACE("message " + std::to_string(i));
            const sim::Bytes& m = messages()[i].request;
            ASSERT_GE(m.size(), kHeader);
            EXPECT_EQ(m[2], 0) << "reserved";
            EXPECT_EQ(m[7], 0) << "command status";
            if (flags(m) & kContinuation) {
                EXPECT_EQ(slice(m, kLun, kHeader - kLun), sim::Bytes(kHeader - kLun, 0)) << "continuation";
                continue;
            }
            EXPECT_EQ(slice(m, kLun, 8), sim::Bytes(lun.begin(), lun.end()));
            EXPECT_EQ(slice(m, kCdb, cdb_length), slice(c.cdb, 0, cdb_length));
            EXPECT_EQ(slice(m, kCdb + cdb_length, 16 - cdb_length), sim::Bytes(16 - cdb_length, 0)) << "CDB tail";
        }
        ASSERT_EQ(sim::model().journal.commands.size(), 1u);
        if (c.direction == SC_DIRECTION_WRITE) {
            EXPECT_EQ(sim::model().journal.commands[0].write_data, c.data);
        }
    }
}

}  // namespace
