// A host whose own definitions of the transport limits (500 and 400) replace
// the library's, read afresh by every command: changing them between two
// commands changes the fragmenting.
#include "transport_harness.h"

// Both values are globals of the process, so a change outlives the test that made it.
extern "C" void host_set_limits(uint16_t tx, uint16_t rx);

namespace {

using namespace kvtest;

class HostLimits : public HarnessTest {
protected:
    // The limits are put back before the harness starts, because the last test of this class
    // leaves 1200 and 700 behind.
    void SetUp() override {
        host_set_limits(500, 400);
        HarnessTest::SetUp();
    }
    std::vector<size_t> request_sizes() const {
        std::vector<size_t> sizes;
        for (const auto& m : messages()) sizes.push_back(m.request.size());
        return sizes;
    }
};

// 500 less 3 gives the 497 bytes, and 2000 data bytes split into four times 460 and a rest of 160,
// which with the header makes 197.
TEST_F(HostLimits, WriteFragmentsFollowTheHostTx) {
    const std::vector<uint8_t> data = pattern(2000, 5);
    Call c = write_of(data);
    ASSERT_EQ(run(c), 0u);
    // Tx 500: at most 460 data bytes beside the 37-byte header, 497 bytes handed over.
    EXPECT_EQ(request_sizes(), (std::vector<size_t>{497, 497, 497, 497, 197}));
    // 0x40 marks the first fragment, 0x20 the last, and the fragment's number sits two bits up:
    // the fifth is 0x20 | 4 << 2 = 0x30.
    const uint8_t byte5[] = {0x40, 0x04, 0x08, 0x0C, 0x30};
    for (size_t i = 0; i < messages().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flags(messages()[i].request), byte5[i]);
        EXPECT_EQ(ms(messages()[i].request), messages()[i].request.size() + 3);
        EXPECT_EQ(messages()[i].capacity, 289u);
    }
    EXPECT_EQ(ctrl->bmic_writes(0x98), std::vector<sim::Bytes>{data});
}

TEST_F(HostLimits, ReadAnswersFollowTheHostRx) {
    Call c = read_of(1024);
    ASSERT_EQ(run(c), 0u);
    EXPECT_EQ(c.data, stored);
    // Rx 400: 384 data bytes per answer, so two continuations (640 and 256 bytes still expected).
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(rx(messages()[0].request), 400u);
    EXPECT_EQ(messages()[0].capacity, 397u);
    EXPECT_EQ(messages()[0].answer.size(), 397u);
    // The message number sits in the same bits as in a write, 1 << 2 and 2 << 2, on top of a
    // constant 0xE0.
    EXPECT_EQ(flags(messages()[1].request), 0xE4);
    EXPECT_EQ(flags(messages()[2].request), 0xE8);
    EXPECT_EQ(rx(messages()[1].request), 400u);
    EXPECT_EQ(rx(messages()[2].request), 400u);
    EXPECT_EQ(messages()[2].answer.size(), 13u + 256u);
}

TEST_F(HostLimits, EveryCommandReadsTheLimitsAgain) {
    Call write = write_of(pattern(2000));
    ASSERT_EQ(run(write), 0u);
    EXPECT_EQ(messages().size(), 5u);

    host_set_limits(960, 960);
    // The journal is emptied before each further command, so that the sizes below belong to that
    // command alone.
    sim::model().clear_journal();
    ASSERT_EQ(run(write), 0u);
    EXPECT_EQ(request_sizes(), (std::vector<size_t>{957, 957, 197}));
    sim::model().clear_journal();
    Call read = read_of(1024);
    ASSERT_EQ(run(read), 0u);
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(rx(messages()[0].request), 960u);

    host_set_limits(1200, 700);
    sim::model().clear_journal();
    ASSERT_EQ(run(write), 0u);
    // 1197 less the header carries 1160 bytes, leaving 840 for the second fragment: 877 with its
    // header.
    EXPECT_EQ(request_sizes(), (std::vector<size_t>{1197, 877}));
    sim::model().clear_journal();
    ASSERT_EQ(run(read), 0u);
    EXPECT_EQ(read.data, stored);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(rx(messages()[0].request), 700u);
    // The first answer brought 700 - 16 = 684 bytes, so 340 are left. The request asks for those
    // plus 292, which is 632 and below the limit; at Rx 400 the same sum was cut to 400.
    EXPECT_EQ(rx(messages()[1].request), 340u + 292u);
}

}  // namespace
