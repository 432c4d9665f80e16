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

// Nor does an answer: bytes the controller did not send read as zeros, never
// as what the allocator or an earlier answer left, in the data and in the
// fields the message log shows.
TEST_F(DirtyMemory, AnswersCarryOnlyWhatTheControllerSent) {
    auto answer = [](uint8_t iu, uint8_t flag_byte, uint16_t message_size, size_t size, uint8_t tag_byte,
                     uint8_t fill) {
        sim::Bytes b(size, fill);
        b[0] = 0x53;
        b[1] = 0x12;
        b[2] = 0;
        b[3] = static_cast<uint8_t>(message_size >> 8);
        b[4] = static_cast<uint8_t>(message_size);
        b[5] = flag_byte;
        b[6] = tag_byte;
        b[7] = 0;
        b[8] = iu;
        return b;
    };
    Call probe = no_data();
    ASSERT_EQ(run(probe), 0u);
    uint8_t next = static_cast<uint8_t>(tag(messages().back().request) + 1);

    // 13 bytes that claim far more, reported beyond the buffer: the rest of the
    // buffer is no data of the controller's.
    sim::model().script({answer(0x92, 0x60, 0xFFFF, 13, next, 0), 0, 0xFFFFFFFFu});
    Call claimed = read_of(1024);
    run(claimed);
    ASSERT_EQ(claimed.data.size(), 1024u);
    EXPECT_EQ(slice(claimed.data, 0, 944), sim::Bytes(944, 0));
    EXPECT_EQ(slice(claimed.data, 944, 80), sim::Bytes(80, 0xEE)) << "past what the command read";
    next = static_cast<uint8_t>(next + 1);

    // A full first fragment, then a bare error header: its fields past the 13
    // bytes that came are logged as zeros, not as the first fragment's data.
    sim::model().script({answer(0x92, 0x40, 16 + 944, 957, next, 0x5C), 0, std::nullopt});
    sim::model().script({answer(0x93, 0x40 | 0x20 | 0x04, 16, 13, next, 0), 0, std::nullopt});
    captured().clear();
    Call fragments = read_of(1024);
    run(fragments);
    EXPECT_EQ(fragments.rq.result, 3) << "the further fragment carries the start flag";
    EXPECT_EQ(slice(fragments.data, 0, 944), sim::Bytes(944, 0x5C));
    EXPECT_TRUE(logged(" < 00: Error(sq=0000,len=0,ss=00,slen=0,cs=0,cnt=0,data(0))\n")) << all_log();
    fresh_model();  // the model saw answers no command of its own made
}

}  // namespace
