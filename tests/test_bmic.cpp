// The BMIC request helpers end to end: what each puts on the wire, how a
// CHECK CONDITION and a transport failure come back, and the sense record.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "korvane.h"
#include "kv_test.h"
#include "sim.h"

namespace {

// No byte repeats within or across these constants, so a swapped or misplaced byte shows up in the
// command block. The address fills bytes 2-5 as 01 02 03 04; the index is split, low byte 0B in
// byte 1 and high byte 0A in byte 9.
constexpr uint32_t kAddress = 0x01020304u;
constexpr uint16_t kIndex = 0x0A0B;
// Goes out big-endian in bytes 12-15 as 11 22 33 44, with kWord10 before it in bytes 10-11 as 55
// 66.
constexpr uint32_t kDword12 = 0x11223344u;
constexpr uint16_t kWord10 = 0x5566;

// Steps by 5 and wraps at 256. Since 5 is odd, 256 bytes in a row all differ, so shifted data does
// not compare equal: seed 0x31 gives 31, 36, 3B and so on.
sim::Bytes pattern(size_t n, uint8_t seed) {
    sim::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 5);
    return b;
}

// Runs each test against the simulator's default controller through a real descriptor list. list_
// owns the descriptor, so descriptor_ is valid only until TearDown.
class Bmic : public kvtest::LogTest {
protected:
    // The base class goes first and the simulator is loaded before the list is created, because
    // creating the list looks for the simulated controller. A failed ASSERT leaves SetUp early:
    // the test body is then skipped, but TearDown still runs.
    void SetUp() override {
        kvtest::LogTest::SetUp();
        sim::load_default();
        list_ = SC_CreateControllerDescriptorList();
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(list_->head, nullptr);
        descriptor_ = list_->head->descriptor;
        ASSERT_NE(descriptor_, nullptr);
        // Drops whatever creating the list put in the journal and the log. Tests that expect
        // exactly one command, or none, depend on this.
        sim::model().clear_journal();
        kvtest::captured().clear();
    }
    void TearDown() override {
        // list_ is still null when SetUp stopped before the list was created.
        if (list_) SC_DestroyDeviceDescriptorList(list_);
        kvtest::LogTest::TearDown();
    }
    sim::Controller& ctrl() { return sim::model().controller(); }
    const sim::Journal& journal() { return sim::model().journal; }

    SC_DEVICE_LIST* list_ = nullptr;
    const SC_DEVICE_DESCRIPTOR* descriptor_ = nullptr;
};

// Every helper through one signature: (descriptor, command, buffer, size, sense).
using Call = std::function<uint32_t(const SC_DEVICE_DESCRIPTOR*, uint8_t, void*, uint32_t, BMIC_SENSE_RESULT*)>;

// One row for each helper: how to call it and what it should do on the wire. The tests derive
// their expectations from the flags, so a new helper needs only a new row.
struct Helper {
    const char* name;
    Call call;
    bool read;    // command block byte 0 is 0x26
    bool writes;  // data goes to the controller
    bool fills;   // data comes back
    bool ex;      // bytes 10-15 carry the two extra fields
    // When false, the transfer length in the command block is 0 and the oversize test skips the
    // helper.
    bool buffer;  // takes a buffer
    bool with_sense;
};

// The booleans follow the order of the struct: read, writes, fills, ex, buffer, with_sense. A
// swapped pair still compiles and only shows up as wrong expectations.
const Helper kHelpers[] = {
    {"ReadBuffer",
     [](auto d, uint8_t c, void* b, uint32_t n, BMIC_SENSE_RESULT*) {
         return _OV_BMICHelperReadBuffer(d, c, kAddress, kIndex, b, n);
     },
     true, false, true, false, true, false},
    {"ReadBufferEx",
     [](auto d, uint8_t c, void* b, uint32_t n, BMIC_SENSE_RESULT*) {
         return _OV_BMICHelperReadBufferEx(d, c, kAddress, kIndex, kDword12, kWord10, b, n);
     },
     true, false, true, true, true, false},
    {"WriteBuffer",
     [](auto d, uint8_t c, void* b, uint32_t n, BMIC_SENSE_RESULT*) {
         return _OV_BMICHelperWriteBuffer(d, c, kAddress, kIndex, b, n);
     },
     false, true, false, false, true, false},
    {"WriteBufferEx",
     [](auto d, uint8_t c, void* b, uint32_t n, BMIC_SENSE_RESULT*) {
         return _OV_BMICHelperWriteBufferEx(d, c, kAddress, kIndex, kDword12, kWord10, b, n);
     },
     false, true, false, true, true, false},
    {"NoneBuffer",
     [](auto d, uint8_t c, void*, uint32_t, BMIC_SENSE_RESULT*) {
         return _OV_BMICHelperNoneBuffer(d, c, kAddress, kIndex, 60);
     },
     false, false, false, false, false, false},
    {"NoneBufferEx",
     [](auto d, uint8_t c, void*, uint32_t, BMIC_SENSE_RESULT*) {
         return _OV_BMICHelperNoneBufferEx(d, c, kAddress, kIndex, kDword12, kWord10, 0);
     },
     false, false, false, true, false, false},
    {"ReadWriteBuffer",
     [](auto d, uint8_t c, void* b, uint32_t n, BMIC_SENSE_RESULT*) {
         // Both sends and fills the same buffer, yet goes out with 0x27 in byte 0 like the
         // writers, hence read is false while fills is true.
         return _OV_BMICHelperReadWriteBuffer(d, c, kAddress, kIndex, b, n, 60);
     },
     false, true, true, false, true, false},
    {"ReadBufferWithSense",
     [](auto d, uint8_t c, void* b, uint32_t n, BMIC_SENSE_RESULT* s) {
         return _OV_BMICHelperReadBufferWithSense(d, c, kAddress, kIndex, b, n, s);
     },
     true, false, true, false, true, true},
    {"WriteBufferWithSense",
     [](auto d, uint8_t c, void* b, uint32_t n, BMIC_SENSE_RESULT* s) {
         return _OV_BMICHelperWriteBufferWithSense(d, c, kAddress, kIndex, b, n, s);
     },
     false, true, false, false, true, true},
};

// Sends one successful command through each helper, then compares the whole 16-byte command block,
// the data in both directions and the sense record.
TEST_F(Bmic, CommandBlockAndDataOfEveryHelper) {
    constexpr uint8_t kCommand = 0x64;
    constexpr uint32_t kSize = 40;
    for (const Helper& h : kHelpers) {
        SCOPED_TRACE(h.name);
        sim::model().clear_journal();
        ctrl().writes.clear();
        const sim::Bytes answer = pattern(kSize, 0x31);
        ctrl().set_bmic(kCommand, kAddress, kIndex, answer);
        const sim::Bytes sent = pattern(kSize, 0x77);
        // Writers start with the data to send. The others start with 0xEE, which differs from the
        // answer, so a read that copies nothing fails.
        sim::Bytes buffer = h.writes ? sent : sim::Bytes(kSize, 0xEE);
        BMIC_SENSE_RESULT sense;
        // The 0xAA filling makes the zeros checked below prove that the helper wrote those fields
        // itself.
        std::memset(&sense, 0xAA, sizeof sense);

        ASSERT_EQ(h.call(descriptor_, kCommand, buffer.data(), kSize, &sense), 1u);

        ASSERT_EQ(journal().commands.size(), 1u);
        const sim::Command& c = journal().commands[0];
        // Goes big-endian into bytes 7 and 8: 40 becomes 00 28, and a helper without a buffer
        // sends 00 00.
        const uint16_t length = h.buffer ? kSize : 0;
        const sim::Cdb expect = {static_cast<uint8_t>(h.read ? 0x26 : 0x27),
                                 0x0B,
                                 0x01,
                                 0x02,
                                 0x03,
                                 0x04,
                                 kCommand,
                                 static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length),
                                 0x0A,
                                 static_cast<uint8_t>(h.ex ? 0x55 : 0),
                                 static_cast<uint8_t>(h.ex ? 0x66 : 0),
                                 static_cast<uint8_t>(h.ex ? 0x11 : 0),
                                 static_cast<uint8_t>(h.ex ? 0x22 : 0),
                                 static_cast<uint8_t>(h.ex ? 0x33 : 0),
                                 static_cast<uint8_t>(h.ex ? 0x44 : 0)};
        EXPECT_EQ(c.cdb, expect);
        EXPECT_EQ(c.write_data, h.writes ? sent : sim::Bytes{});
        // Tested before the plain buffer case because ReadWriteBuffer both sends and receives: its
        // buffer must end up holding the answer, while a pure writer must leave the caller's data
        // as it was.
        if (h.fills) {
            EXPECT_EQ(buffer, answer);
        } else if (h.buffer) {
            EXPECT_EQ(buffer, sent);
        }
        if (h.with_sense) {
            EXPECT_EQ(sense.scsi_status, 0);
            EXPECT_EQ(sense.sense_key, 0);
            EXPECT_EQ(sense.result, 0u);
        }
        EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
    }
}

TEST_F(Bmic, CheckConditionFailsPlainHelpersAndIsReportedWithSense) {
    constexpr uint8_t kCommand = 0x12;
    ctrl().set_bmic_error(kCommand, kAddress, kIndex, sim::Reply::check_condition(0x05, 0x24, 0x00));

    // What the command layer itself leaves in the request.
    uint8_t raw_buffer[16];
    // This direct call gives the reference values for command_status and result, so the helpers
    // are compared with what the command layer reports and not with fixed numbers.
    bmic_request raw{};
    raw.command = kCommand;
    raw.address = kAddress;
    raw.drive_index = kIndex;
    raw.buffer = raw_buffer;
    raw.buffer_size = sizeof raw_buffer;
    ASSERT_EQ(SC_ExecuteBMICCommand(descriptor_, &raw), 0u);
    ASSERT_EQ(raw.scsi_status, 2);

    for (const Helper& h : kHelpers) {
        SCOPED_TRACE(h.name);
        uint8_t buffer[16] = {};
        BMIC_SENSE_RESULT sense;
        std::memset(&sense, 0xAA, sizeof sense);
        const uint32_t rc = h.call(descriptor_, kCommand, buffer, sizeof buffer, &sense);
        // A plain helper has no way to hand back the sense data, so a CHECK CONDITION is simply a
        // failure for it.
        if (!h.with_sense) {
            EXPECT_EQ(rc, 0u);
            continue;
        }
        // With sense the call returns 1 although the command failed: 1 means the controller
        // answered, and the caller has to look at scsi_status to learn how.
        EXPECT_EQ(rc, 1u);
        EXPECT_EQ(sense.scsi_status, 2);
        EXPECT_EQ(sense.command_status, raw.command_status);
        EXPECT_EQ(sense.result, raw.result);
        EXPECT_EQ(sense.sense_key, 0x05);
        EXPECT_EQ(sense.asc, 0x24);
        EXPECT_EQ(sense.ascq, 0x00);
    }

    // The record is optional.
    uint8_t buffer[16];
    EXPECT_EQ(
        _OV_BMICHelperReadBufferWithSense(descriptor_, kCommand, kAddress, kIndex, buffer, sizeof buffer, nullptr), 1u);
    EXPECT_EQ(
        _OV_BMICHelperWriteBufferWithSense(descriptor_, kCommand, kAddress, kIndex, buffer, sizeof buffer, nullptr),
        1u);
}

TEST_F(Bmic, SenseFormatsAsTheControllerSendsThem) {
    // Response code 0x72 keeps key, ASC and ASCQ in bytes 1, 2 and 3. Decoded by the fixed layout,
    // this buffer would give key 4 (0x24 & 0x0F) and ASC 0x99 instead of 5 and 0x24.
    sim::Bytes descriptor_format(32, 0);
    descriptor_format[0] = 0x72;
    descriptor_format[1] = 0x05;
    descriptor_format[2] = 0x24;
    descriptor_format[3] = 0x00;
    // Fixed-format decoding must not read bytes 2 and 12-13 of this one.
    descriptor_format[12] = 0x99;
    descriptor_format[13] = 0x98;

    sim::Bytes fixed_format = sim::fixed_sense(0x05, 0x20, 0x00);
    sim::Bytes fixed_with_flags = sim::fixed_sense(0x03, 0x11, 0x04);
    // Makes byte 0 0xF0, so the response code has to be taken from the low seven bits to be seen
    // as 0x70.
    fixed_with_flags[0] |= 0x80;  // VALID
    // Makes byte 2 0x23; only its low four bits are the key, here 3.
    fixed_with_flags[2] |= 0x20;  // ILI above the key

    // Holds a plausible key and ASC at the places of both layouts, yet the record must come back
    // zero: an unknown response code is not decoded by either layout.
    sim::Bytes unknown_format(18, 0);
    unknown_format[0] = 0x7F;
    unknown_format[1] = 0x05;
    unknown_format[2] = 0x05;
    unknown_format[12] = 0x24;

    struct Case {
        const char* name;
        sim::Bytes sense;
        uint8_t key, asc, ascq;
    };
    const Case cases[] = {
        {"descriptor format 72 05 24 00", descriptor_format, 0x05, 0x24, 0x00},
        {"fixed format 70 00 05 with 20 00 at byte 12", fixed_format, 0x05, 0x20, 0x00},
        {"fixed format with flag bits", fixed_with_flags, 0x03, 0x11, 0x04},
        {"unknown response code", unknown_format, 0, 0, 0},
    };
    constexpr uint8_t kCommand = 0x51;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the reply of the one before for the same command, address and index.
        ctrl().set_bmic_error(kCommand, kAddress, kIndex, sim::Reply::fail(2, 0, c.sense));
        uint8_t buffer[8] = {};
        BMIC_SENSE_RESULT sense;
        std::memset(&sense, 0xAA, sizeof sense);
        ASSERT_EQ(
            _OV_BMICHelperWriteBufferWithSense(descriptor_, kCommand, kAddress, kIndex, buffer, sizeof buffer, &sense),
            1u);
        EXPECT_EQ(sense.scsi_status, 2);
        EXPECT_EQ(sense.sense_key, c.key);
        EXPECT_EQ(sense.asc, c.asc);
        EXPECT_EQ(sense.ascq, c.ascq);
    }
    EXPECT_FALSE(kvtest::logged("Sense buffer to small"));
}

TEST_F(Bmic, TransportFailureFailsEveryHelper) {
    // A count of -1 keeps the fault active for the whole loop, so every helper meets it.
    sim::model().inject({.kind = sim::FaultKind::kSendFail, .count = -1, .medium = 0, .value = 0xFF});
    for (const Helper& h : kHelpers) {
        SCOPED_TRACE(h.name);
        uint8_t buffer[16] = {};
        BMIC_SENSE_RESULT sense;
        std::memset(&sense, 0xAA, sizeof sense);
        EXPECT_EQ(h.call(descriptor_, 0x11, buffer, sizeof buffer, &sense), 0u);
        if (h.with_sense) {
            // The injected 0xFF comes back in the low byte, under 0x40000000. The SCSI status and
            // sense key are zeroed, so result is the field that tells this failure from a clean
            // status.
            EXPECT_EQ(sense.result, 0x400000FFu);
            EXPECT_EQ(sense.scsi_status, 0);
            EXPECT_EQ(sense.sense_key, 0);
        }
    }
    // Messages record the attempts to send, commands what reached the controller. The pair proves
    // that the helpers tried and that nothing arrived.
    EXPECT_FALSE(journal().messages.empty());
    EXPECT_TRUE(journal().commands.empty());
}

TEST_F(Bmic, TransferLengthBeyondSixteenBitsIsRefusedUnsent) {
    // 0x10000 is the first size that does not fit the 16-bit length field; cut to 16 bits it would
    // go out as length 0.
    std::vector<uint8_t> buffer(0x10000, 0x5A);
    for (const Helper& h : kHelpers) {
        if (!h.buffer) continue;
        SCOPED_TRACE(h.name);
        // Cleared for each helper, so that each has to log the assertion itself and cannot pass on
        // the message of the one before.
        kvtest::captured().clear();
        BMIC_SENSE_RESULT sense;
        std::memset(&sense, 0xAA, sizeof sense);
        EXPECT_EQ(h.call(descriptor_, 0x61, buffer.data(), 0x10000, &sense), 0u);
        EXPECT_TRUE(kvtest::logged("Assertion 'size <= 0xFFFF' failed: Transfer length 65536 does not fit"))
            << kvtest::all_log();
        // A refusal before sending still clears the record, and its result of 0 differs from the
        // transport failure's 0x400000FF.
        if (h.with_sense) {
            EXPECT_EQ(sense.result, 0u);
            EXPECT_EQ(sense.scsi_status, 0);
        }
    }
    EXPECT_TRUE(journal().messages.empty());
    EXPECT_EQ(buffer, std::vector<uint8_t>(0x10000, 0x5A));
}

// The other side of the limit: 0xFFFF fills both length bytes with FF and must pass without the
// assertion.
TEST_F(Bmic, LargestTransferLengthIsSent) {
    const sim::Bytes answer = pattern(0xFFFF, 3);
    ctrl().set_bmic(0x61, 0, 0, answer);
    sim::Bytes buffer(0xFFFF, 0);
    ASSERT_EQ(_OV_BMICHelperReadBuffer(descriptor_, 0x61, 0, 0, buffer.data(), 0xFFFF), 1u);
    ASSERT_EQ(journal().commands.size(), 1u);
    EXPECT_EQ(journal().commands[0].bmic_transfer(), 0xFFFF);
    EXPECT_EQ(buffer, answer);
    EXPECT_FALSE(kvtest::logged("Assertion"));
}

// The sense record is passed in but not checked here; the test settles only the return value and
// that no message goes out.
TEST_F(Bmic, NullDescriptorSendsNothing) {
    for (const Helper& h : kHelpers) {
        SCOPED_TRACE(h.name);
        uint8_t buffer[8] = {};
        BMIC_SENSE_RESULT sense;
        std::memset(&sense, 0xAA, sizeof sense);
        EXPECT_EQ(h.call(nullptr, 0x11, buffer, sizeof buffer, &sense), 0u);
    }
    EXPECT_TRUE(journal().messages.empty());
}

}  // namespace
