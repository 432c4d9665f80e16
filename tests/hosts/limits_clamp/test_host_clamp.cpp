// A host whose limits are too small for a request header (Tx 20) and for an
// error answer (Rx 100): the library works with 41 and 292 instead, so that no
// buffer is overrun and every write still makes progress.
#include "transport_harness.h"

extern "C" const uint16_t _SC_MCTPMaxTxBufferSize = 20;
extern "C" const uint16_t _SC_MCTPMaxRxBufferSize = 100;

namespace {

using namespace kvtest;

class HostClamp : public HarnessTest {};

TEST_F(HostClamp, HostValuesAreSeen) {
    EXPECT_EQ(_SC_MCTPMaxTxBufferSize, 20u);
    EXPECT_EQ(_SC_MCTPMaxRxBufferSize, 100u);
}

TEST_F(HostClamp, BareRequestStillFits) {
    Call c = no_data();
    ASSERT_EQ(run(c), 0u);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].request.size(), 37u);
    EXPECT_EQ(rx(messages()[0].request), 292u);
    EXPECT_EQ(messages()[0].capacity, 289u);
}

TEST_F(HostClamp, WriteGoesOneByteAFragment) {
    const std::vector<uint8_t> data = pattern(10, 0x30);
    Call c = write_of(data);
    ASSERT_EQ(run(c), 0u);
    ASSERT_EQ(messages().size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const sim::Bytes& r = messages()[i].request;
        ASSERT_EQ(r.size(), 38u);
        EXPECT_EQ(ms(r), 41u);
        const uint8_t want = static_cast<uint8_t>((i == 0 ? 0x40 : 0) | (i == 9 ? 0x20 : 0) | (i % 8) << 2);
        EXPECT_EQ(flags(r), want);
        EXPECT_EQ(r[37], data[i]);
    }
    EXPECT_EQ(ctrl->bmic_writes(0x98), std::vector<sim::Bytes>{data});
}

TEST_F(HostClamp, ReadAndErrorAnswersUseRx292) {
    Call c = read_of(600);
    std::vector<uint8_t> want = stored;
    want.resize(600);
    ASSERT_EQ(run(c), 0u);
    EXPECT_EQ(c.data, want);
    // 276 data bytes per answer: 276 + 276 + 48.
    ASSERT_EQ(messages().size(), 3u);
    for (const auto& m : messages()) EXPECT_EQ(rx(m.request), 292u);
    EXPECT_EQ(messages()[2].answer.size(), 13u + 48u);

    // An error answer with its sense data needs the full 289 bytes.
    sim::model().clear_journal();
    sim::model().inject(error_reply(sim::Reply::check_condition(5, 0x24, 0)));
    Call e = read_of(100);
    e.sense.assign(32, 0);
    ASSERT_EQ(run(e), 0u);
    EXPECT_EQ(e.rq.scsi_status, 2u);
    EXPECT_EQ(e.rq.sense_length, 18u);
    EXPECT_EQ(e.sense[12], 0x24);
}

}  // namespace
