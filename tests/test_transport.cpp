// The vendor MCTP transport end to end: requests framed and fragmented as the
// controller's journal sees them, answers judged, read data reassembled, every
// result code, the endpoint fall-back and the command tag.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "transport_harness.h"

namespace {

using namespace kvtest;

// Frame layout behind the numbers below: bytes 3-4 hold the message size, high byte first, byte 5
// the flags, byte 6 the tag, byte 8 the IU type, bytes 11-12 rx, low byte first. A request goes on
// with the LUN at 13 and the command block at 21, and its data starts at 37. Data of a normal
// answer starts at 13. The message size is three more than the bytes in the buffer, so 37 bytes
// are announced as 40.
class Transport : public HarnessTest {};

// The fragment sizes in these tests follow from this limit: a write fragment carries 960 - 40 =
// 920 data bytes and an answer 960 - 16 = 944.
TEST_F(Transport, LimitsAreExportedAt960) {
    EXPECT_EQ(_SC_MCTPMaxTxBufferSize, 960u);
    EXPECT_EQ(_SC_MCTPMaxRxBufferSize, 960u);
}

TEST_F(Transport, CommandWithoutDataIsOneBareRequest) {
    Call c = no_data();
    ASSERT_EQ(run(c), 0u);
    EXPECT_EQ(c.rq.result, 0);
    ASSERT_EQ(messages().size(), 1u);
    const sim::Message& m = messages()[0];
    EXPECT_EQ(m.medium, sim::kPCIe);
    EXPECT_EQ(m.eid, kPcie);
    // Capacity is rx less the three bytes that are counted but not stored: 292 - 3 = 289. Even a
    // command without data asks for this much, because the fixed part of an error answer alone
    // takes 289 bytes.
    EXPECT_EQ(m.capacity, 289u);
    EXPECT_EQ(std::make_tuple(m.arg6, m.arg7, m.timeout), std::make_tuple(0u, 1u, 59000u));
    ASSERT_EQ(m.request.size(), 37u);
    // The tag depends on how many commands ran before, so it is read back from the request and not
    // written as a constant.
    const uint8_t t = tag(m.request);
    sim::Bytes want{0x53, 0x12, 0x00, 0x00, 40, 0x60, t, 0x00, 0x12, 0x5C, 0x00, 0x24, 0x01};  // rx 292
    // Padding to 21 bytes leaves the eight LUN bytes at 13-20 zero and puts the command block at
    // its place.
    want.resize(21, 0);
    want.insert(want.end(), c.cdb.begin(), c.cdb.end());
    EXPECT_EQ(m.request, want);

    char request_line[128], answer_line[128];
    std::snprintf(request_line, sizeof request_line,
                  "MCTP:37(iu=12,pid=53,pv=12,ms=40,os=0,sm=1,em=1,s#=0,tag=%02x,sid=005c,rx=292)", t);
    std::snprintf(answer_line, sizeof answer_line,
                  "MCTP:13(iu=92,pid=53,pv=12,ms=16,os=0,sm=1,em=1,s#=0,tag=%02x,sid=005c,rx=0)", t);
    // The header and its data summary are two log entries that make up one printed line, which is
    // why the header strings end without a line break. The whole log is compared, so an additional
    // line, another order or another level fails the test.
    std::vector<std::pair<uint32_t, std::string>> want_log{
        {3, request_line}, {3, " > 00: Data(0)\n"}, {3, "Sending MCTP PCI Command\n"},
        {3, answer_line},  {3, " < 00: Data(0)\n"},
    };
    std::vector<std::pair<uint32_t, std::string>> got_log;
    for (const auto& line : captured()) got_log.emplace_back(line.level, line.text);
    EXPECT_EQ(got_log, want_log);
}

// 1024 bytes plus 292 of overhead exceed the limit, so rx is capped at 960 and the first answer
// brings 944 bytes. The other 80 need a second request.
TEST_F(Transport, Read1024TakesOneContinuation) {
    Call c = read_of(1024);
    ASSERT_EQ(run(c), 0u);
    EXPECT_EQ(c.rq.result, 0);
    EXPECT_EQ(c.data, stored);
    ASSERT_EQ(messages().size(), 2u);

    const sim::Message& first = messages()[0];
    EXPECT_EQ(first.request.size(), 37u);
    EXPECT_EQ(rx(first.request), 960u);
    EXPECT_EQ(first.capacity, 957u);
    EXPECT_EQ(first.answer.size(), 957u);
    EXPECT_EQ(ms(first.answer), 960u);  // 944 data bytes
    // Mask 0x60 picks the start bit 0x40 and the end bit 0x20. Start without end tells the library
    // that more data follows, and this is what leads to the continuation request.
    EXPECT_EQ(flags(first.answer) & 0x60, 0x40);

    const sim::Message& next = messages()[1];
    const uint8_t t = tag(first.request);
    // 0xE4 is 0x80 (os) + 0x40 (sm) + 0x20 (em) + 0x04 (sequence number 1). The tag stays that of
    // the first request, because both messages belong to one command.
    sim::Bytes want{0x53, 0x12, 0x00, 0x00, 40, 0xE4, t, 0x00, 0x12, 0x5C, 0x00};
    want.push_back(static_cast<uint8_t>(80 + 292));  // rx = remaining + 292
    want.push_back(static_cast<uint8_t>((80 + 292) >> 8));
    // A continuation request leaves the LUN and the command block zero, whereas a write fragment
    // repeats the command block.
    want.resize(37, 0);
    EXPECT_EQ(next.request, want);
    EXPECT_EQ(next.capacity, 957u);  // the length of the answer before it
    EXPECT_EQ(next.answer.size(), 13u + 80u);
    EXPECT_TRUE(logged(" < 00: Data(944)\n"));
    EXPECT_TRUE(logged("MCTP:37(iu=12,pid=53,pv=12,ms=40,os=1,sm=1,em=1,s#=1,"));
}

// 2000 bytes split into 920 + 920 + 160, each part behind a full 37-byte header. Tag and command
// block are the same in all three; the flags and the message size tell the fragments apart.
TEST_F(Transport, Write2000GoesInThreeFragments) {
    const std::vector<uint8_t> data = pattern(2000, 9);
    Call c = write_of(data);
    ASSERT_EQ(run(c), 0u);
    EXPECT_EQ(c.rq.result, 0);
    ASSERT_EQ(messages().size(), 3u);
    const size_t carried[] = {920, 920, 160};
    const uint8_t byte5[] = {0x40, 0x04, 0x28};  // sm + s#0; s#1; em + s#2
    sim::Bytes sent;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const sim::Message& m = messages()[i];
        ASSERT_EQ(m.request.size(), 37 + carried[i]);
        EXPECT_EQ(ms(m.request), 40 + carried[i]);
        EXPECT_EQ(flags(m.request), byte5[i]);
        EXPECT_EQ(tag(m.request), tag(messages()[0].request));
        EXPECT_EQ(rx(m.request), 292u);
        // Every fragment gets an answer of its own, so each has room for a complete error answer.
        // That lets a write stop at the first fragment that is refused.
        EXPECT_EQ(m.capacity, 289u);
        EXPECT_EQ(slice(m.request, 21, 16), c.cdb);
        sent.insert(sent.end(), m.request.begin() + 37, m.request.end());
    }
    EXPECT_EQ(sent, data);
    // Three messages must reach the controller as a single write of 2000 bytes, not as three
    // writes.
    EXPECT_EQ(ctrl->bmic_writes(0x98), std::vector<sim::Bytes>{data});
    EXPECT_TRUE(logged(" > 00: Data(920)\n"));
    EXPECT_TRUE(logged(" > 00: Data(160)\n"));
}

// With 100 bytes of data, sending adds 100 to the request (37 to 137) and receiving adds 100 to rx
// (292 to 392) and so to the capacity (289 to 389). A direction the library does not know does
// neither, though the call does supply a data buffer.
TEST_F(Transport, DirectionDecidesWhatIsSentAndAskedFor) {
    struct Case {
        const char* name;
        uint32_t direction;
        size_t request_size;
        uint16_t rx;
        uint32_t capacity;
        bool reads_back;
    };
    const Case cases[] = {
        {"read", SC_DIRECTION_READ, 37, 392, 389, true},
        {"write", SC_DIRECTION_WRITE, 137, 292, 289, false},
        {"write then read", SC_DIRECTION_WRITE_READ, 137, 392, 389, true},
        {"no data", SC_DIRECTION_NONE, 37, 292, 289, false},
        {"unknown direction 1", 1, 37, 292, 289, false},
    };
    const std::vector<uint8_t> answer = pattern(100, 0x50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_model();
        ctrl->set_bmic(0x42, 0, 0, answer);
        Call call;
        call.direction = c.direction;
        call.cdb = bmic_cdb(c.direction == SC_DIRECTION_READ, 0x42, 100);
        call.data = pattern(100, 0x20);
        ASSERT_EQ(run(call), 0u);
        ASSERT_EQ(messages().size(), 1u);
        const sim::Message& m = messages()[0];
        EXPECT_EQ(m.request.size(), c.request_size);
        EXPECT_EQ(rx(m.request), c.rx);
        EXPECT_EQ(m.capacity, c.capacity);
        // The buffer starts with a different pattern from the stored answer, so the comparison
        // shows whether it was filled or left as the caller had it.
        EXPECT_EQ(call.data, c.reads_back ? answer : pattern(100, 0x20));
        expect_clean();
    }
}

TEST_F(Transport, LunAddressAndCommandBlockPlacement) {
    const sim::Lun lun{1, 2, 3, 4, 5, 6, 7, 8};
    for (uint8_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(mode);
        fresh_model();
        Call c = no_data();
        run(c, mode, lun);
        ASSERT_EQ(messages().size(), 1u);
        // Modes 2 to 7 have bit 2 or bit 4 set and carry the address; modes 0 and 1 send eight
        // zeros in its place. The result of run() is not looked at, since the test is about what
        // was framed, not how the controller answers that address.
        const bool copied = (mode & 6) != 0;
        EXPECT_EQ(slice(messages()[0].request, 13, 8), copied ? sim::Bytes(lun.begin(), lun.end()) : sim::Bytes(8, 0));
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> cdb;
        std::optional<uint8_t> length;
        sim::Bytes sent;
    };
    const std::vector<uint8_t> twenty = pattern(20, 0x80);
    // The field on the wire is always 16 bytes: the stated length, cut to 16, decides how much of
    // the block is copied, and the rest is zero. With length 2, a six-byte block sends two bytes
    // and fourteen zeros. An empty block with a stated length of 16 sends zeros alone.
    const Case cases[] = {
        {"six bytes", {0x12, 1, 2, 3, 4, 5}, std::nullopt, {0x12, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"twenty bytes, sixteen sent", twenty, std::nullopt, slice(twenty, 0, 16)},
        {"length shorter than the block",
         {0x12, 1, 2, 3, 4, 5},
         2,
         {0x12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no block", {}, 16, sim::Bytes(16, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_model();
        Call call = no_data();
        call.cdb = c.cdb;
        call.cdb_length = c.length;
        run(call);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(slice(messages()[0].request, 21, 16), c.sent);
    }
}

TEST_F(Transport, EndpointsAndTheI2CFallBack) {
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> endpoints;  // nullopt: no id-0 entry
        std::vector<sim::Fault> faults;
        int32_t result;
        std::vector<uint32_t> media;  // of the messages, in order
        std::vector<const char*> log;
    };
    // A failed send is reported as 0x40000000 combined with the send result, so 0x21 becomes
    // 0x40000021. If neither medium has an endpoint nothing goes out, and the send result reads
    // 0xFF. Endpoint 0 means the medium is skipped without an attempt, whereas the unknown
    // endpoint 0x77 is tried, fails and leads to the fall-back. Without an id-0 entry the command
    // ends with 9.
    const Case cases[] = {
        {"both endpoint IDs 0",
         std::vector<uint8_t>{0, 0},
         {},
         0x400000FF,
         {},
         {"Failed to send MCTP request, send_result=0xFF\n", "Failed to send request\n",
          "Failed to send MCTP request, return code 0x400000FF\n"}},
        {"PCIe fails, no I2C endpoint",
         std::vector<uint8_t>{kPcie, 0},
         {fault(sim::FaultKind::kSendFail, 0x21, 0, 1, sim::kPCIe)},
         0x40000021,
         {sim::kPCIe},
         {"Sending MCTP PCI Command\n",
          "_SC_SendMCTPMessage:", "Assertion 'send_result == 0' failed: MCTP PCI Command Failed\n",
          "Failed to send MCTP request, send_result=0x21\n", "Failed to send MCTP request, return code 0x40000021\n"}},
        {"PCIe fails, I2C answers",
         std::vector<uint8_t>{kPcie, kI2c},
         {fault(sim::FaultKind::kSendFail, 0x21, 0, 1, sim::kPCIe)},
         0,
         {sim::kPCIe, sim::kI2C},
         {"MCTP PCI Command Failed\n", "Sending MCTP I2C Command\n"}},
        {"both fail",
         std::vector<uint8_t>{kPcie, kI2c},
         {fault(sim::FaultKind::kSendFail, 0x33, 0, 2)},
         0x40000033,
         {sim::kPCIe, sim::kI2C},
         {"Assertion 'send_result == 0' failed: MCTP I2C Command Failed\n",
          "Failed to send MCTP request, return code 0x40000033\n"}},
        {"I2C only", std::vector<uint8_t>{0, kI2c}, {}, 0, {sim::kI2C}, {"Sending MCTP I2C Command\n"}},
        {"unknown PCIe endpoint", std::vector<uint8_t>{0x77, kI2c}, {}, 0, {sim::kPCIe, sim::kI2C}, {}},
        {"one-byte entry: PCIe only", std::vector<uint8_t>{kPcie}, {}, 0, {sim::kPCIe}, {}},
        {"one-byte entry of 0", std::vector<uint8_t>{0}, {}, 0x400000FF, {}, {}},
        {"empty entry", std::vector<uint8_t>{}, {}, 0x400000FF, {}, {}},
        {"three-byte entry uses the first two", std::vector<uint8_t>{0, kI2c, kPcie}, {}, 0, {sim::kI2C}, {}},
        {"no endpoint entry", std::nullopt, {}, 9, {}, {"No available channel\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_model();
        for (const auto& f : c.faults) sim::model().inject(f);
        kvtest::DescriptorBytes d;
        if (c.endpoints) d.entry(0x00, *c.endpoints);
        // The 0x02 entry is the same in each case, so the id-0 entry is the one thing that varies
        // in the descriptor.
        d.entry(0x02, {2, 0});
        use_descriptor(d);
        // Cleared after the descriptor is set, so that a line matched below can come only from
        // this command.
        captured().clear();
        Call call = no_data();
        EXPECT_EQ(run(call), c.result != 0 ? 1u : 0u);
        EXPECT_EQ(call.rq.result, c.result);
        std::vector<uint32_t> media;
        for (const auto& m : messages()) media.push_back(m.medium);
        EXPECT_EQ(media, c.media);
        for (const char* line : c.log) EXPECT_TRUE(logged(line)) << line << kvtest::all_log();
        if (c.result == 9) {
            // No message was sent in this case, so the 1 in command_status comes from the library
            // itself and not from an answer.
            EXPECT_EQ(call.rq.command_status, 1u);
        }
        expect_clean();
    }
}

// The count of -1 makes the fault last for the whole test. The read takes two messages and the
// write three, and each is sent twice, which gives ten entries. A failure on PCIe is not
// remembered: the next fragment tries it again.
TEST_F(Transport, EveryMessageTriesPCIeFirst) {
    sim::model().inject(fault(sim::FaultKind::kSendFail, 0x21, 0, -1, sim::kPCIe));
    Call read = read_of(1024);
    ASSERT_EQ(run(read), 0u);
    EXPECT_EQ(read.data, stored);
    Call write = write_of(pattern(2000));
    ASSERT_EQ(run(write), 0u);

    std::vector<uint32_t> media;
    for (const auto& m : messages()) media.push_back(m.medium);
    const std::vector<uint32_t> alternating{sim::kPCIe, sim::kI2C,  sim::kPCIe, sim::kI2C,  sim::kPCIe,
                                            sim::kI2C,  sim::kPCIe, sim::kI2C,  sim::kPCIe, sim::kI2C};
    EXPECT_EQ(media, alternating);
    // Entries come in pairs, a failed PCIe send and its I2C repeat. The repeat has the same bytes
    // and the same capacity, and only the medium and the endpoint change.
    for (size_t i = 0; i + 1 < messages().size(); i += 2) {
        EXPECT_EQ(messages()[i].request, messages()[i + 1].request);
        EXPECT_EQ(messages()[i + 1].eid, kI2c);
        EXPECT_EQ(messages()[i + 1].capacity, messages()[i].capacity);
    }
    // Repeating the fragments must not make the controller see a second write.
    EXPECT_EQ(ctrl->bmic_writes(0x98).size(), 1u);
}

// A PCIe send that fills the answer buffer and then fails: the I2C fall-back
// still carries the request exactly as it was built, and the controller sees a
// well-formed command (a first message, a continuation request, a write
// fragment).
TEST_F(Transport, FallBackSendsTheRequestAsBuiltAfterAFailedSendWroteItsAnswer) {
    struct Case {
        const char* name;
        Call call;
        int failing;  // messages sent before the one whose PCIe send fails
    };
    Case cases[] = {
        {"bare request", no_data(), 0},
        {"read, first message", read_of(1024), 0},
        {"read, continuation request", read_of(1024), 1},
        {"write, second fragment", write_of(pattern(2000)), 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_model();
        sim::Fault f = fault(sim::FaultKind::kSendFailAfterWriting, 0x21, c.failing, 1, sim::kPCIe);
        sim::model().inject(f);
        EXPECT_EQ(run(c.call), 0u);
        EXPECT_EQ(c.call.rq.result, 0);
        const auto& m = messages();
        // Makes sure that both the failing message and the one after it exist before they are
        // indexed.
        ASSERT_GT(m.size(), static_cast<size_t>(c.failing + 1));
        const sim::Message& failed = m[static_cast<size_t>(c.failing)];
        const sim::Message& retried = m[static_cast<size_t>(c.failing) + 1];
        EXPECT_EQ(failed.medium, sim::kPCIe);
        EXPECT_NE(failed.rc, 0);
        EXPECT_EQ(retried.medium, sim::kI2C);
        // This would differ if the bytes the failed send wrote as its answer had reached the
        // request before it was sent again.
        EXPECT_EQ(retried.request, failed.request);
        if (c.call.direction == SC_DIRECTION_READ) EXPECT_EQ(c.call.data, stored);
        expect_clean();
    }
    // The write is the last case and each case begins with a fresh model, so the controller looked
    // at here is the one that received it.
    EXPECT_EQ(ctrl->bmic_writes(0x98).back(), pattern(2000));
}

// Every result code, each landing in the request's result field.
TEST_F(Transport, ResultCodes) {
    // A shape selects the command and, for the last two, the descriptor as well. kPcieOnly takes
    // the I2C endpoint away, so that a single failed send is final and not made good by the
    // fall-back.
    enum class Shape { kNoData, kRead1024, kWrite2000, kReadNullBuffer, kReadSizeZero, kNoEndpointEntry, kPcieOnly };
    using sim::FaultKind;
    struct Case {
        const char* name;
        Shape shape;
        std::vector<sim::Fault> faults;
        uint32_t result;
        std::vector<const char*> log;
    };
    // Rows that inject this reply turn the answer into an error answer, for which the lower bounds
    // are higher: 289 bytes and message size 292, against 13 and 16 for a normal one. Hence 288
    // and 291 are each one too few.
    const sim::Reply check = sim::Reply::fail(2, 0x0102, sim::fixed_sense(5, 0x24, 0));
    // Small numbers are the library's own verdicts, 0x40000000 marks a failed send and 0x80000000
    // a command status, as in 0x33 giving 0x80000033. A fault's third argument is the number of
    // messages let through first, so 1 hits the further fragment of a read. An empty first answer
    // is fine for a command without data, but a further fragment must bring some: message size 16
    // leaves 16 - 16 = 0 bytes and length 13 leaves 13 - 13 = 0, and both end with 7.
    const Case cases[] = {
        {"1: answer shorter than 13",
         Shape::kNoData,
         {fault(FaultKind::kShortAnswer, 12)},
         1,
         {"Response length too short 12\n"}},
        {"1: error answer of 288 bytes",
         Shape::kNoData,
         {error_reply(check), fault(FaultKind::kShortAnswer, 288)},
         1,
         {"Response length too short 288\n"}},
        {"1: further fragment shorter than 13",
         Shape::kRead1024,
         {fault(FaultKind::kShortAnswer, 12, 1)},
         1,
         {"Response length too short 12\n"}},
        {"2: message size 15",
         Shape::kNoData,
         {fault(FaultKind::kShortMessageSize, 15)},
         2,
         {"Message size too short 15\n"}},
        {"2: error message size 291",
         Shape::kNoData,
         {error_reply(check), fault(FaultKind::kShortMessageSize, 291)},
         2,
         {"Message size too short 291\n"}},
        {"2: further fragment message size 15",
         Shape::kRead1024,
         {fault(FaultKind::kShortMessageSize, 15, 1)},
         2,
         {"Message size too short 15\n"}},
        {"3: sm clear", Shape::kNoData, {fault(FaultKind::kWrongFlags, 0x40)}, 3, {"Invalid start message bit 0\n"}},
        {"3: error answer with sm clear",
         Shape::kNoData,
         {error_reply(check), fault(FaultKind::kWrongFlags, 0x40)},
         3,
         {"Invalid start message bit 0\n"}},
        {"3: further fragment with sm",
         Shape::kRead1024,
         {fault(FaultKind::kWrongFlags, 0x40, 1)},
         3,
         {"Invalid start message bit 1\n"}},
        {"4: IU 0x55",
         Shape::kNoData,
         {fault(FaultKind::kWrongIu, 0x55)},
         4,
         {"Received invalid IU type 85 in MCTP response\n"}},
        {"5: further fragment of another IU",
         Shape::kRead1024,
         {fault(FaultKind::kWrongIu, 0x93, 1)},
         5,
         {"Invalid iu type in additional response fragment 0x93\n"}},
        {"6: further fragment out of sequence",
         Shape::kRead1024,
         {fault(FaultKind::kWrongSeq, 0, 1)},
         6,
         {"Invalid sequence number in additional response fragment 2\n"}},
        {"7: further fragment with message size 16",
         Shape::kRead1024,
         {fault(FaultKind::kShortMessageSize, 16, 1)},
         7,
         {"__SC_AssembleResponseFragments:",
          "Assertion '(fragment_message_size - sizeof(SYSCORE_COMMON_RESPONSE_12)) > 0' failed: Response fragment has "
          "no data based on message size\n",
          "No data to copy from additional response fragment\n"}},
        {"7: further fragment of 13 bytes",
         Shape::kRead1024,
         {fault(FaultKind::kShortAnswer, 13, 1)},
         7,
         {"Assertion 'fragment_data_size > 0' failed: Response fragment has no data based on fragment response "
          "length\n",
          "No data to copy from additional response fragment\n"}},
        {"8: read without a buffer",
         Shape::kReadNullBuffer,
         {},
         8,
         {"_SC_SendSCSICommand:",
          "Assertion 'mctp_command->syscore_iu_header.rx_response_size == response_len + SC_VENDOR_MCTP_OVERHEAD' "
          "failed: Unexpected RX request response size (possible over/under-run)\n",
          "IO buffer is NULL or IO buffer size is ZERO\n"}},
        {"8: read of size 0", Shape::kReadSizeZero, {}, 8, {"IO buffer is NULL or IO buffer size is ZERO\n"}},
        {"9: no endpoint entry", Shape::kNoEndpointEntry, {}, 9, {"No available channel\n"}},
        {"11: answer with another tag",
         Shape::kNoData,
         {fault(FaultKind::kWrongTag)},
         11,
         {"Failed command tag in response fragment, command_tag=0x"}},
        {"11: write stops at a fragment answered with another tag",
         Shape::kWrite2000,
         {fault(FaultKind::kWrongTag)},
         11,
         {"Failed command tag in response fragment, command_tag=0x"}},
        {"11: further fragment with another tag",
         Shape::kRead1024,
         {fault(FaultKind::kWrongTag, 0, 1)},
         11,
         {"Invalid command tag in additional response fragment "}},
        {"command status",
         Shape::kNoData,
         {fault(FaultKind::kCommandStatus, 0x33)},
         0x80000033u,
         {"Failed command status in response fragment, command_status=0x33\n"}},
        {"command status mid-write",
         Shape::kWrite2000,
         {fault(FaultKind::kCommandStatus, 0x34)},
         0x80000034u,
         {"Failed command status in response fragment, command_status=0x34\n"}},
        {"command status in a further fragment",
         Shape::kRead1024,
         {fault(FaultKind::kCommandStatus, 0x35, 1)},
         0x80000035u,
         {"Failed command status in additional response fragment, command_status=0x35\n"}},
        {"send failure",
         Shape::kPcieOnly,
         {fault(FaultKind::kSendFail, 0x21)},
         0x40000021u,
         {"Failed to send MCTP request, return code 0x40000021\n"}},
        {"send failure of a further fragment",
         Shape::kRead1024,
         {fault(FaultKind::kSendFail, 0x22, 1, 2)},
         0x40000022u,
         {"Failed to get additional response fragment, session_id=0x5c sequence_number=1\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_model();
        for (const auto& f : c.faults) sim::model().inject(f);
        // Both endpoints are present by default, so the row where the further fragment cannot be
        // sent needs a fault count of 2, one for each medium.
        kvtest::DescriptorBytes d = kvtest::controller_descriptor(kPcie, kI2c, uuid());
        if (c.shape == Shape::kNoEndpointEntry) d = kvtest::DescriptorBytes().entry(0x02, {2, 0});
        if (c.shape == Shape::kPcieOnly) d = kvtest::controller_descriptor(kPcie, 0, uuid());
        use_descriptor(d);
        captured().clear();

        Call call = no_data();
        if (c.shape == Shape::kRead1024) call = read_of(1024);
        if (c.shape == Shape::kWrite2000) call = write_of(pattern(2000));
        // These two shapes change the call after it was built for 100 bytes: one keeps the size
        // and drops the buffer, the other keeps the buffer and sets the size to 0. Both must end
        // with 8.
        if (c.shape == Shape::kReadNullBuffer) {
            call = read_of(100);
            call.null_data = true;
        }
        if (c.shape == Shape::kReadSizeZero) {
            call = read_of(100);
            call.data_size = 0;
        }
        EXPECT_EQ(run(call), 1u);
        // Compared as unsigned because codes with the top bit set, such as 0x80000033, are
        // negative in a signed field.
        EXPECT_EQ(static_cast<uint32_t>(call.rq.result), c.result);
        for (const char* line : c.log) EXPECT_TRUE(logged(line)) << line << "\n" << kvtest::all_log();
        // Beyond the lines a row names, any captured line that speaks of a failure has to be at
        // level 1.
        for (const auto& line : captured()) {
            if (line.text.find("Assertion") != std::string::npos || line.text.find("Failed") != std::string::npos ||
                line.text.find("Invalid") != std::string::npos) {
                EXPECT_EQ(line.level, 1u) << line.text;
            }
        }
        expect_clean();
    }
}

// An error answer whose statuses are both zero counts as success. The request then reports 0xFFFF
// as its command status, not the 0 that the answer carried.
TEST_F(Transport, ErrorAnswerWithZeroStatusesSucceeds) {
    sim::model().inject(error_reply(sim::Reply::fail(0, 0)));
    Call c = no_data();
    EXPECT_EQ(run(c), 0u);
    EXPECT_EQ(c.rq.result, 0);
    EXPECT_EQ(c.rq.command_status, 0xFFFFu);
    EXPECT_EQ(c.rq.scsi_status, 0u);
    EXPECT_TRUE(logged("Received MCTP error response (scsi:x00, cmd:x00)\n"));
    EXPECT_TRUE(logged("SCSI and command status are ZERO\n"));
}

// The sense length reported is the smallest of three bounds: len, slen and the size of the
// caller's buffer. For 18 bytes of sense, len 10 gives 10, slen 5 gives 5, a buffer of 4 gives 4
// and no buffer gives 0.
TEST_F(Transport, ErrorAnswerCarriesStatusesSenseAndData) {
    const sim::Bytes sense = sim::fixed_sense(5, 0x24, 0);  // 18 bytes
    struct Case {
        const char* name;
        std::optional<uint16_t> len;
        std::optional<uint8_t> slen;
        size_t sense_size;
        uint32_t sense_length;  // what the request reports afterwards
    };
    const Case cases[] = {
        {"whole sense", std::nullopt, std::nullopt, 32, 18},
        {"len bounds it", 10, std::nullopt, 32, 10},
        {"slen bounds it", std::nullopt, 5, 32, 5},
        {"sense buffer bounds it", std::nullopt, std::nullopt, 4, 4},
        {"no sense buffer", std::nullopt, std::nullopt, 0, 0},
    };
    const std::vector<uint8_t> data = pattern(100, 0x61);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_model();
        sim::Reply reply = sim::Reply::fail(2, 0x0102, sense, data);
        reply.len = c.len;
        reply.slen = c.slen;
        reply.qualifier = 7;
        reply.count = 9;
        sim::model().inject(error_reply(reply));
        captured().clear();
        Call call = read_of(100);
        // The 0xAA filler shows that bytes past the reported sense length are left alone.
        call.sense.assign(c.sense_size, 0xAA);
        // An error answer that arrives whole is a success for the transport: result stays 0, and
        // the device's complaint is found in scsi_status and command_status. The data that came
        // with it is delivered too.
        EXPECT_EQ(run(call), 0u);
        EXPECT_EQ(call.rq.result, 0);
        EXPECT_EQ(call.rq.scsi_status, 2u);
        EXPECT_EQ(call.rq.command_status, 0x0102u);
        EXPECT_EQ(call.rq.sense_length, c.sense_length);
        std::vector<uint8_t> want_sense(c.sense_size, 0xAA);
        std::copy_n(sense.begin(), c.sense_length, want_sense.begin());
        EXPECT_EQ(call.sense, want_sense);
        EXPECT_EQ(call.data, data);
        EXPECT_TRUE(logged("Received MCTP error response (scsi:x02, cmd:x102)\n"));
        char line[128];
        // The log prints len and slen as the answer stated them, not as bounded by the buffer:
        // with a sense buffer of four bytes it still says 18. The command status 0x0102 appears in
        // decimal, as 258.
        std::snprintf(line, sizeof line, " < 00: Error(sq=0007,len=%u,ss=02,slen=%u,cs=258,cnt=9,data(100))\n",
                      c.len.value_or(18), c.slen.value_or(18));
        EXPECT_TRUE(logged(line)) << line << kvtest::all_log();
        for (const auto& l : captured()) {
            if (l.text.find("iu=93") != std::string::npos) {
                EXPECT_EQ(l.level, 1u);
            }
        }
    }
}

// Data of the first error answer starts at byte 289, so 957 - 289 = 668 bytes fit and 1024 - 668 =
// 356 remain. The continuation request asks for 356 + 292 = 648, and its answer has the error IU
// type 0x93 again.
TEST_F(Transport, ErrorAnswerDataIsCollectedAcrossFragments) {
    const std::vector<uint8_t> data = pattern(1024, 0x33);
    sim::model().inject(error_reply(sim::Reply::fail(2, 1, {}, data)));
    Call c = read_of(1024);
    EXPECT_EQ(run(c), 0u);
    EXPECT_EQ(c.data, data);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].answer.size(), 957u);  // 668 data bytes from byte 289
    EXPECT_EQ(messages()[1].capacity, 957u);
    EXPECT_EQ(rx(messages()[1].request), 356u + 292u);
    EXPECT_EQ(messages()[1].answer.at(8), 0x93);
    EXPECT_TRUE(logged(" < 00: Data(356)\n"));
}

// A 4 KiB read comes in five answers of up to 944 data bytes; those in the
// middle land in place in the caller's buffer. Whatever happens to one of them,
// the data delivered before it stays whole (the 13 bytes its header covered
// included), the span it was received into holds only data the command took or
// zeros, and the buffer past that span is the caller's.
TEST_F(Transport, FurtherFragmentsReceivedInPlace) {
    using sim::FaultKind;
    // 4096 is four times 944 plus 320, hence five answers, with the last one only partly filled.
    constexpr uint32_t kSize = 4096, kFragment = 944;
    const std::vector<uint8_t> big = pattern(kSize, 7);
    struct Case {
        const char* name;
        std::vector<sim::Fault> faults;
        uint32_t result;
        uint32_t delivered;  // bytes of data before the zeroed span
        uint32_t zeroed;     // then zeros, then the caller's 0xEE
    };
    // The number of messages let through before the fault fixes where the damage lies. With 2, the
    // third answer is hit: 2 * 944 = 1888 bytes are kept, the next 944 are zeroed, and the rest
    // still holds 0xEE. When the fall-back delivers the fragment after all, nothing is zeroed.
    const Case cases[] = {
        {"whole read", {}, 0, kSize, 0},
        {"send fails after writing, the fall-back answers",
         {fault(FaultKind::kSendFailAfterWriting, 0x21, 2)},
         0,
         kSize,
         0},
        {"send fails after writing on both media",
         {fault(FaultKind::kSendFailAfterWriting, 0x21, 2, 2)},
         0x40000021u,
         2 * kFragment,
         kFragment},
        {"another tag", {fault(FaultKind::kWrongTag, 0, 2)}, 11, 2 * kFragment, kFragment},
        {"command status", {fault(FaultKind::kCommandStatus, 0x35, 3)}, 0x80000035u, 3 * kFragment, kFragment},
        {"out of sequence", {fault(FaultKind::kWrongSeq, 0, 1)}, 6, kFragment, kFragment},
        {"no data by its message size", {fault(FaultKind::kShortMessageSize, 16, 2)}, 7, 2 * kFragment, kFragment},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_model();
        ctrl->set_bmic(0x11, 0, 0, big);
        for (const auto& f : c.faults) sim::model().inject(f);
        Call call = read_of(kSize);
        run(call);
        EXPECT_EQ(static_cast<uint32_t>(call.rq.result), c.result);
        ASSERT_EQ(call.data.size(), kSize);
        EXPECT_EQ(slice(call.data, 0, c.delivered), slice(big, 0, c.delivered));
        EXPECT_EQ(slice(call.data, c.delivered, c.zeroed), sim::Bytes(c.zeroed, 0));
        const uint32_t rest = kSize - c.delivered - c.zeroed;
        EXPECT_EQ(slice(call.data, c.delivered + c.zeroed, rest), sim::Bytes(rest, 0xEE));
    }
    // Drops the fault and the stored data of the last case before the error answer is set up.
    fresh_model();

    // Error-answer data lands in place the same way.
    sim::model().inject(error_reply(sim::Reply::fail(2, 1, {}, big)));
    Call error = read_of(kSize);
    EXPECT_EQ(run(error), 0u);
    EXPECT_EQ(error.data, big);
    EXPECT_EQ(error.rq.command_status, 1u);
}

// A fragment received in place that carries less than its span: the bytes of
// the span the command did not take read as zeros, not as what it sent past
// its message size; the log shows it as it came.
TEST_F(Transport, PartFragmentInPlaceLeavesNoForeignBytes) {
    // Builds a raw answer in which the bytes not set here keep the fill value, bytes 9 to 12 among
    // them. That is why the log line expected below shows sid=2222 and rx=8738, which is 0x2222.
    auto answer = [](uint8_t flag_byte, uint16_t message_size, size_t size, uint8_t tag_byte, uint8_t fill) {
        sim::Bytes b(size, fill);
        b[0] = 0x53;
        b[1] = 0x12;
        b[2] = 0;
        b[3] = static_cast<uint8_t>(message_size >> 8);
        b[4] = static_cast<uint8_t>(message_size);
        b[5] = flag_byte;
        b[6] = tag_byte;
        b[7] = 0;
        b[8] = 0x92;
        return b;
    };
    // A scripted answer must carry the tag of the command it answers. The probe reveals the tag
    // last used, and the command after it takes the next one, wrapping at 256.
    Call probe = no_data();
    ASSERT_EQ(run(probe), 0u);
    const uint8_t next = static_cast<uint8_t>(tag(messages().back().request) + 1);
    sim::model().script({answer(0x40, 16 + 944, 957, next, 0x11), 0, std::nullopt});
    // This fragment delivers 957 bytes but has message size 116, so the command takes 116 - 16 =
    // 100 of its 944 data bytes. The remaining 844, at offsets 1044 to 1887, have to read as
    // zeros.
    sim::model().script({answer(0x20 | 0x04, 16 + 100, 957, next, 0x22), 0, std::nullopt});
    captured().clear();
    Call c = read_of(4096);
    EXPECT_EQ(run(c), 0u);
    EXPECT_EQ(slice(c.data, 0, 944), sim::Bytes(944, 0x11));
    EXPECT_EQ(slice(c.data, 944, 100), sim::Bytes(100, 0x22));
    EXPECT_EQ(slice(c.data, 1044, 844), sim::Bytes(844, 0));
    EXPECT_EQ(slice(c.data, 1888, 4096 - 1888), sim::Bytes(4096 - 1888, 0xEE));
    EXPECT_TRUE(logged(" < 00: Data(100)\n")) << all_log();
    char line[128];
    std::snprintf(line, sizeof line,
                  "MCTP:957(iu=92,pid=53,pv=12,ms=116,os=0,sm=0,em=1,s#=1,tag=%02x,sid=2222,rx=8738)", next);
    EXPECT_TRUE(logged(line)) << all_log();

    // A fragment that claims more than came: what it did not write is never
    // taken from the answer before it.
    const uint8_t then = static_cast<uint8_t>(next + 1);
    sim::model().script({answer(0x40, 16 + 944, 957, then, 0x11), 0, std::nullopt});
    // The last field is the length reported to the library: 13 bytes are written, yet 957 are
    // claimed, in agreement with the message size.
    sim::model().script({answer(0x20 | 0x04, 16 + 944, 13, then, 0), 0, 957u});
    Call claimed = read_of(4096);
    EXPECT_EQ(run(claimed), 0u);
    EXPECT_EQ(slice(claimed.data, 0, 944), sim::Bytes(944, 0x11));
    // By its claimed size the fragment was taken whole, so its span is not zeroed. It reads as it
    // did before the call, 0xEE, and not 0x11 from the first answer.
    EXPECT_EQ(slice(claimed.data, 944, 4096 - 944), sim::Bytes(4096 - 944, 0xEE));
    fresh_model();  // the model saw answers no command of its own made
}

TEST_F(Transport, OversizedAnswerIsCutToTheBuffer) {
    // The fault adds 100 to the reported length: 289 + 100 = 389. The library logs the excess,
    // goes on with the 289 bytes it has room for, and the command succeeds.
    sim::model().inject(fault(sim::FaultKind::kOversize, 100));
    Call c = no_data();
    EXPECT_EQ(run(c), 0u);
    EXPECT_TRUE(logged("MCTP driver response overflow (389/289)\n"));

    // On a read, in the first answer and in a further one.
    sim::model().inject(fault(sim::FaultKind::kOversize, 100, 0, 2));
    // A fault count of 2 covers both answers of this read. The continuation has the capacity of
    // the first answer, 957, so the same pair 1057/957 fits either, and the data still comes out
    // whole.
    Call r = read_of(1024);
    EXPECT_EQ(run(r), 0u);
    EXPECT_EQ(r.data, stored);
    EXPECT_TRUE(logged("MCTP driver response overflow (1057/957)\n"));
}

TEST_F(Transport, TagAdvancesAfterEveryAllocatedCommandAndWraps) {
    SC_SetDebugLogLevel(0);
    Call c = no_data();
    ASSERT_EQ(run(c), 0u);
    const uint8_t first = tag(messages()[0].request);

    // A command refused before allocating its buffer does not use a tag...
    use_descriptor(kvtest::DescriptorBytes().entry(0x02, {2, 0}));
    run(c);
    EXPECT_EQ(c.rq.result, 9);
    // ...one that fails after it does.
    use_descriptor(kvtest::controller_descriptor(kPcie, kI2c, uuid()));
    // Two failures, one for each medium, make the command fail for good. It leaves two messages in
    // the journal, both under one tag.
    sim::model().inject(fault(sim::FaultKind::kSendFail, 1, 0, 2));
    run(c);
    EXPECT_EQ(static_cast<uint32_t>(c.rq.result), 0x40000001u);
    const size_t failed = messages().size();

    // More than 256 commands, so the tag passes 255 wherever it started.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(run(c), 0u);
    bool wrapped = false;
    for (size_t i = failed; i < messages().size(); ++i) {
        // The offset of 2 stands for the first command and the failed one; the refused command
        // between them took no tag. The cast makes the expected value wrap in the same way as the
        // tag.
        const uint8_t expected = static_cast<uint8_t>(first + 2 + (i - failed));
        ASSERT_EQ(tag(messages()[i].request), expected);
        ASSERT_EQ(tag(messages()[i].answer), expected);
        // The test i > failed keeps the look back within this series, where each command is one
        // message.
        if (i > failed && tag(messages()[i - 1].request) == 255) {
            EXPECT_EQ(tag(messages()[i].request), 0u);
            wrapped = true;
        }
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(Transport, MessageLogLevelsAndShapes) {
    // A non-zero command status logs the answer at level 1; a bare line break
    // follows the header of an answer with an unknown IU.
    sim::model().inject(fault(sim::FaultKind::kCommandStatus, 0x44));
    Call c = no_data();
    run(c);
    bool seen = false;
    // Header and data summary are separate entries, so the loop stops one short of the end to keep
    // i + 1 valid. The rfind call with position 0 tests for a prefix.
    for (size_t i = 0; i + 1 < captured().size(); ++i)
        if (captured()[i].text.rfind("MCTP:13(iu=92", 0) == 0) {
            EXPECT_EQ(captured()[i].level, 1u);
            EXPECT_EQ(captured()[i + 1].text, " < 44: Data(0)\n");
            EXPECT_EQ(captured()[i + 1].level, 1u);
            seen = true;
        }
    // Without this the test would also pass if the header line had never been logged.
    EXPECT_TRUE(seen) << kvtest::all_log();

    captured().clear();
    sim::model().inject(fault(sim::FaultKind::kWrongIu, 0x55));
    run(c);
    seen = false;
    for (size_t i = 0; i + 1 < captured().size(); ++i)
        if (captured()[i].text.rfind("MCTP:13(iu=55", 0) == 0) {
            // The answer is refused for its IU type, but its header is still logged at the
            // ordinary level 3; a non-zero command status is what raised it to 1 above.
            EXPECT_EQ(captured()[i].level, 3u);
            EXPECT_EQ(captured()[i + 1].text, "\n");
            seen = true;
        }
    EXPECT_TRUE(seen) << kvtest::all_log();
}

// Scripted answers that no controller would send: every length, size and flag
// at its edges, with the right tag so that the checks behind it are reached.
// The library must neither crash nor touch memory it does not own; the data
// and sense buffers are exactly as long as the request says.
TEST_F(Transport, HostileAnswersAreRefusedSafely) {
    // Below 13 bytes there is no room for the header fields, so such a frame is all zeros.
    auto frame = [](uint8_t iu, uint8_t flag_byte, uint16_t message_size, size_t size, uint8_t tag_byte) {
        sim::Bytes b(size, 0);
        if (size >= 13) {
            b[0] = 0x53;
            b[1] = 0x12;
            b[3] = static_cast<uint8_t>(message_size >> 8);
            b[4] = static_cast<uint8_t>(message_size);
            b[5] = flag_byte;
            b[6] = tag_byte;
            b[8] = iu;
        }
        if (size > 18) b[15] = b[16] = b[18] = 0xFF;  // error len and slen
        return b;
    };
    using Answers = std::function<std::vector<sim::RawAnswer>(uint8_t tag)>;
    struct Case {
        const char* name;
        // A function and not a fixed list, because the tag that the answers need is known only
        // just before the command is sent.
        Answers answers;
    };
    const Case cases[] = {
        {"nothing",
         [](uint8_t) {
             return std::vector<sim::RawAnswer>{{{}, 0, 0}};
         }},
        {"reported far beyond the capacity",
         [&](uint8_t t) {
             return std::vector<sim::RawAnswer>{{frame(0x92, 0x40, 0xFFFF, 13, t), 0, 0xFFFFFFFFu}};
         }},
        {"message size 0xFFFF, never an end",
         [&](uint8_t t) {
             // Start, then sequence numbers 1 and 2, and no end bit in any of them, while the
             // message size claims far more than arrives. The last frame is two bytes long, too
             // short for a header.
             return std::vector<sim::RawAnswer>{{frame(0x92, 0x40, 0xFFFF, 900, t), 0, std::nullopt},
                                                {frame(0x92, 0x04, 0xFFFF, 900, t), 0, 70000u},
                                                {frame(0x92, 0x08, 0xFFFF, 2, t), 0, std::nullopt}};
         }},
        {"error of 289 bytes claiming everything",
         [&](uint8_t t) {
             return std::vector<sim::RawAnswer>{{frame(0x93, 0x40, 0xFFFF, 289, t), 0, 0xFFFFu},
                                                {frame(0x93, 0x04, 0xFFFF, 289, t), 0, 5000u}};
         }},
        {"error of exactly 289 bytes with its end",
         [&](uint8_t t) {
             // The smallest error answer that passes the length checks, 289 + 3 = 292, while its
             // len and slen fields claim far more sense than that.
             return std::vector<sim::RawAnswer>{{frame(0x93, 0x60, 292, 289, t), 0, std::nullopt}};
         }},
        {"further fragments of one byte each",
         [&](uint8_t t) {
             // One data byte in each fragment: length 13 + 1 = 14 and message size 16 + 1 = 17.
             return std::vector<sim::RawAnswer>{{frame(0x92, 0x40, 17, 14, t), 0, std::nullopt},
                                                {frame(0x92, 0x04, 17, 14, t), 0, std::nullopt},
                                                {frame(0x92, 0x08, 17, 14, t), 0, std::nullopt}};
         }},
        {"failed send reporting a length",
         [&](uint8_t t) {
             return std::vector<sim::RawAnswer>{{frame(0x92, 0x60, 16, 13, t), 7, 0xFFFFFFFFu}};
         }},
        {"all 0xFF",
         [](uint8_t) {
             return std::vector<sim::RawAnswer>{{sim::Bytes(957, 0xFF), 0, std::nullopt}};
         }},
    };
    SC_SetDebugLogLevel(0);
    Call probe = no_data();
    run(probe);
    // The tag count belongs to the library and goes on across fresh_model(), so it is followed
    // here by hand, one step for each command however many messages that command takes.
    uint8_t next_tag = static_cast<uint8_t>(tag(messages().back().request) + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sizes cover no data, a single byte, a read that fits one answer, one that needs a
        // second, and one with fragments received in place.
        for (uint32_t size : {0u, 1u, 100u, 1024u, 4096u}) {
            SCOPED_TRACE(size);
            fresh_model();
            for (const auto& a : c.answers(next_tag)) sim::model().script(a);
            Call call = size ? read_of(size) : no_data();
            call.sense.assign(8, 0);
            run(call);
            // The cases do not fix a result code. What holds for all of them is that result is not
            // -1 and that the reported sense length stays within the eight bytes supplied, even
            // where the answer claims 0xFFFF.
            EXPECT_NE(call.rq.result, -1);
            EXPECT_LE(call.rq.sense_length, 8u);
            ASSERT_FALSE(messages().empty());
            // Confirms that the scripted answers were built with the right tag; otherwise they
            // would be refused for their tag and the checks behind it would not be exercised.
            EXPECT_EQ(tag(messages().front().request), next_tag);
            next_tag = static_cast<uint8_t>(next_tag + 1);
        }
    }
    fresh_model();  // the model may have seen requests it could not place
}

}  // namespace
