// Command execution end to end: the command blocks each entry point puts on the
// wire, what comes back into the caller's record, the command log line, the
// checks, and the descriptors that must send nothing.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kv_test.h"

namespace {

using kvtest::DescriptorBytes;
using kvtest::DescriptorPtr;
using Cdb = std::array<uint8_t, 16>;

// Byte i is seed + 3i modulo 256, so seed 9 gives 9, 12, 15. Neighbouring bytes differ, and a
// buffer that stayed all zero can't compare equal to it.
sim::Bytes pattern(size_t n, uint8_t seed) {
    sim::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 3);
    return b;
}

// A copy of `d` with one property value replaced (same length).
DescriptorPtr with_property(const SC_DEVICE_DESCRIPTOR* d, uint8_t id, const std::vector<uint8_t>& value) {
    // The caller's descriptor stays as it is: the change goes into a heap copy, which the returned
    // pointer owns and which must outlive every call that uses it.
    DescriptorPtr copy(SC_CopyDeviceDescriptor(d));
    // This has to be EXPECT, since the fatal ASSERT macros only compile in functions that return
    // void. A failed change is reported and the copy is still returned.
    EXPECT_EQ(SC_ChangeDeviceSystemProperty(copy.get(), id, value.data(), static_cast<uint32_t>(value.size())), 0u);
    return copy;
}

// The property holds the protocol low byte first, so protocol 4 becomes the bytes {4, 0}.
DescriptorPtr with_protocol(const SC_DEVICE_DESCRIPTOR* d, uint16_t protocol) {
    const std::vector<uint8_t> value{static_cast<uint8_t>(protocol), static_cast<uint8_t>(protocol >> 8)};
    return with_property(d, SC_DEVICE_PROPERTY_PROTOCOL, value);
}

// The address is read out first and written back whole, so the other 15 bytes keep the values they
// had in `d` and only the mode differs.
DescriptorPtr with_mode(const SC_DEVICE_DESCRIPTOR* d, uint8_t mode) {
    std::vector<uint8_t> address(16, 0);
    EXPECT_EQ(SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, address.data(), 16), 0u);
    address[3] = mode;
    return with_property(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, address);
}

// The lines of the capture that begin "SCSI(".
std::vector<kvtest::LogLine> scsi_lines() {
    // The matching lines are copied in the order they were captured, so a test can check both
    // their number and the text of each.
    std::vector<kvtest::LogLine> out;
    for (const auto& line : kvtest::captured())
        if (line.text.rfind("SCSI(", 0) == 0) out.push_back(line);
    return out;
}

class Commands : public kvtest::ControllerTest {
protected:
    // Returns the newest command and records a failure unless the journal holds exactly one. The
    // reference points into the journal, so read it before the journal is cleared or another
    // command is sent.
    const sim::Command& only_command() {
        EXPECT_EQ(journal().commands.size(), 1u);
        // With an empty journal the caller gets this zeroed command, so its comparisons fail
        // normally instead of calling back() on an empty container.
        static const sim::Command none{};
        return journal().commands.empty() ? none : journal().commands.back();
    }
};

// ---- BMIC

TEST_F(Commands, BmicCommandBlockByteForByte) {
    // The fields from `direction` to `dword12` are the caller's input and `cdb` is the full
    // 16-byte block expected from them.
    struct Case {
        const char* name;
        uint32_t direction, command, address;
        uint16_t index;
        uint32_t size, transfer_length;
        uint16_t word10;
        uint32_t dword12;
        Cdb cdb;
    };
    // Direction 0 gives opcode 0x26; 2, 4 and 5 give 0x27. In "write, every field" the index
    // 0x0A0B is split, 0x0B in byte 1 and 0x0A in byte 9. Address 0x01020304 fills bytes 2 to 5
    // high byte first, the command is byte 6, size 0x200 is bytes 7 and 8, and the last two fields
    // fill bytes 10 to 15.
    const Case cases[] = {
        {"read, all zero fields",
         0,
         0x11,
         0,
         0,
         64,
         0,
         0,
         0,
         {0x26, 0, 0, 0, 0, 0, 0x11, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0}},
        {"write, every field",
         2,
         0x27,
         0x01020304,
         0x0A0B,
         0x200,
         0,
         0x5566,
         0x11223344,
         {0x27, 0x0B, 0x01, 0x02, 0x03, 0x04, 0x27, 0x02, 0x00, 0x0A, 0x55, 0x66, 0x11, 0x22, 0x33, 0x44}},
        {"no data",
         5,
         0x99,
         0xFFFFFFFF,
         0xFFFF,
         0,
         0,
         0,
         0,
         {0x27, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x99, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"write then read",
         4,
         0x40,
         0x80,
         0x0100,
         16,
         0,
         0,
         0,
         {0x27, 0x00, 0, 0, 0, 0x80, 0x40, 0x00, 0x10, 0x01, 0, 0, 0, 0, 0, 0}},
        {"transfer length replaces the size",
         0,
         0x12,
         0,
         7,
         64,
         0x1234,
         0,
         0,
         {0x26, 0x07, 0, 0, 0, 0, 0x12, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0}},
        {"command uses its low byte",
         0,
         0x1E5,
         0,
         0,
         8,
         0,
         0,
         0,
         {0x26, 0, 0, 0, 0, 0, 0xE5, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, only_command() would count the commands of the earlier cases too and fail
        // from the second case on.
        sim::model().clear_journal();
        std::vector<uint8_t> data(c.size, 0x5A);
        bmic_request r{};
        r.direction = c.direction;
        r.command = c.command;
        r.address = c.address;
        r.drive_index = c.index;
        // The "no data" case has size 0 and passes a null buffer, so it also shows that a command
        // without data needs no pointer.
        r.buffer = data.empty() ? nullptr : data.data();
        r.buffer_size = c.size;
        r.transfer_length = c.transfer_length;
        r.cdb_word10 = c.word10;
        r.cdb_dword12 = c.dword12;
        EXPECT_EQ(SC_ExecuteBMICCommand(controller_, &r), 0u);
        EXPECT_EQ(r.result, 0u);
        // All 16 bytes are compared, so a stray value in a byte that should be zero fails as well.
        EXPECT_EQ(only_command().cdb, c.cdb);
    }
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

// Bytes 7 and 8 hold only 16 bits. The low 16 bits of 0x10000 are zero, so both bytes are 0, yet
// the transfer itself must still be sized by buffer_size and bring back all 512 bytes.
TEST_F(Commands, BmicTransferLength64KiBStillExpectsTheWholeBuffer) {
    const sim::Bytes stored = pattern(512, 9);
    ctrl().set_bmic(0x33, 0, 0, stored);
    std::vector<uint8_t> data(512, 0);
    bmic_request r{};
    r.direction = 0;
    r.command = 0x33;
    r.buffer = data.data();
    r.buffer_size = 512;
    r.transfer_length = 0x10000;
    ASSERT_EQ(SC_ExecuteBMICCommand(controller_, &r), 0u);
    const sim::Command& c = only_command();
    EXPECT_EQ(c.cdb[7], 0x00);
    EXPECT_EQ(c.cdb[8], 0x00);
    EXPECT_EQ(c.asked, 512u);  // rx asks for the 512 bytes of the buffer
    EXPECT_EQ(sim::Bytes(data.begin(), data.end()), stored);
}

// Two kinds of outcome are kept apart here: the return value and `result` report the transport,
// both 0, while the device's refusal appears only in scsi_status 2 and the sense bytes.
TEST_F(Commands, BmicCheckConditionComesBackInTheRecord) {
    ctrl().set_bmic_error(0x11, 0, 0, sim::Reply::check_condition(0x05, 0x24, 0x00));
    uint8_t data[64] = {};
    uint8_t sense[32];
    // The 0xEE fill can't be mistaken for sense data, so bytes that were never written would show
    // up in the comparison below.
    std::memset(sense, 0xEE, sizeof sense);
    bmic_request r{};
    r.command = 0x11;
    r.buffer = data;
    r.buffer_size = sizeof data;
    r.sense_data = sense;
    r.sense_data_size = sizeof sense;
    // A CHECK CONDITION over a working transport is the caller's to judge.
    EXPECT_EQ(SC_ExecuteBMICCommand(controller_, &r), 0u);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.scsi_status, 2);
    // The record offers 32 bytes but the reply carries 18, and sense_length reports the number
    // received, not the room given.
    EXPECT_EQ(r.sense_length, 18u);
    const sim::Bytes expected = sim::fixed_sense(0x05, 0x24, 0x00);
    EXPECT_EQ(sim::Bytes(sense, sense + 18), expected);
}

// ---- the log line

TEST_F(Commands, ScsiLogLineByteForByte) {
    // The buffer can stay uninitialised because direction 0 is a read: its contents are never
    // sent, and the log line doesn't show them.
    uint8_t data[64];
    bmic_request r{};
    r.command = 0x11;
    r.buffer = data;
    r.buffer_size = sizeof data;
    ASSERT_EQ(SC_ExecuteBMICCommand(controller_, &r), 0u);
    auto lines = scsi_lines();
    ASSERT_EQ(lines.size(), 1u);
    // A command that ends well is logged at level 3. The two tests below expect level 1 for a
    // CHECK CONDITION and for a transport failure.
    EXPECT_EQ(lines[0].level, 3u);
    // No sense buffer: a 32-byte one is lent and reported as the sense size.
    EXPECT_EQ(lines[0].text,
              "SCSI(2,0[64],16):26000000000011004000000000000000 => OK/00/0000/0/(32/32):"
              "0000000000000000000000000000\n");
    // The lent buffer must not show in the caller's record, or the caller would be left with a
    // pointer it never supplied.
    EXPECT_EQ(r.sense_data, nullptr);
    EXPECT_EQ(r.sense_data_size, 0u);
}

TEST_F(Commands, ScsiLogLineOfACheckConditionShowsOnlyTheGivenSense) {
    // Opcode 0xA0 gets the CHECK CONDITION; for any other opcode the handler returns no reply of
    // its own.
    ctrl().handler = [](const sim::Command& c) -> std::optional<sim::Reply> {
        if (c.opcode() == 0xA0) return sim::Reply::check_condition(0x05, 0x24, 0x00);
        return std::nullopt;
    };
    // Bytes beyond the block's length and beyond the sense size are logged as 0.
    uint8_t cdb[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xCC, 0xCC, 0xCC, 0xCC};
    uint8_t sense[16];
    std::memset(sense, 0xEE, sizeof sense);
    scsi_request s{};
    s.direction = SC_DIRECTION_NONE;
    s.cdb = cdb;
    s.cdb_length = 12;
    s.sense = sense;
    // The array has 16 bytes but the record admits 4. Fixed sense keeps the additional sense code
    // 0x24 in byte 12, inside the 14 bytes logged, so the log must show 00 there and not 24.
    s.sense_size = 4;
    EXPECT_EQ(SC_ExecuteSCSICommand(controller_, &s), 0u);
    auto lines = scsi_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1u);
    EXPECT_EQ(lines[0].text,
              "SCSI(2,5[0],12):A00102030405060708090A0B00000000 => OK/02/0000/0/(4/4):"
              "7000050000000000000000000000\n");
    EXPECT_EQ(sense[4], 0xEE);  // nothing past the sense size
}

TEST_F(Commands, ScsiLogLineOfATransportFailure) {
    // With both endpoint id bytes zero the command fails before any message reaches the
    // controller, which the empty journal at the end confirms.
    DescriptorPtr none = with_property(controller_, SC_DEVICE_PROPERTY_ENDPOINT_IDS, {0, 0});
    bmic_request r{};
    r.direction = SC_DIRECTION_NONE;
    r.command = 0x99;
    EXPECT_EQ(SC_ExecuteBMICCommand(none.get(), &r), 1u);
    EXPECT_EQ(r.result, 0x400000FFu);
    auto lines = scsi_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1u);
    // Only the start of the line and the result field are compared, so the text between
    // "FAILED/00/" and the result is left open.
    EXPECT_EQ(lines[0].text.rfind("SCSI(2,5[0],16):27000000000099000000000000000000 => FAILED/00/", 0), 0u)
        << lines[0].text;
    // The result is logged in decimal: 0x400000FF is 1073741824 + 255 = 1073742079.
    EXPECT_NE(lines[0].text.find("/1073742079/(32/32):"), std::string::npos) << lines[0].text;
    EXPECT_TRUE(journal().messages.empty());
}

// ---- SCSI

TEST_F(Commands, LogicalReportCodeRewrittenOnProtocolOne) {
    // `opcode` is what the caller puts in byte 0 and `sent` is what must arrive. The two differ
    // only for 0xC2 on protocol 1.
    struct Case {
        const char* name;
        uint16_t protocol;
        uint8_t opcode, sent;
    };
    const Case cases[] = {
        {"protocol 1 logical report", 1, 0xC2, 0xC4},
        {"protocol 2 keeps C2", 2, 0xC2, 0xC2},
        {"protocol 1 physical report untouched", 1, 0xC3, 0xC3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        DescriptorPtr d = with_protocol(controller_, c.protocol);
        // Bytes 6 to 9 are the allocation length, high byte first: 0x00000200 is 512, the size of
        // `data`. Byte 1 is 2 for the physical report and 1 for the logical one.
        uint8_t cdb[12] = {c.opcode, static_cast<uint8_t>(c.opcode == 0xC3 ? 2 : 1), 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0};
        uint8_t data[512] = {};
        scsi_request s{};
        s.direction = SC_DIRECTION_READ;
        s.cdb = cdb;
        s.cdb_length = sizeof cdb;
        s.data = data;
        s.data_size = sizeof data;
        EXPECT_EQ(SC_ExecuteSCSICommand(d.get(), &s), 0u);
        EXPECT_EQ(s.scsi_status, 0);
        EXPECT_EQ(only_command().opcode(), c.sent);
        EXPECT_EQ(cdb[0], c.sent);  // the caller's block carries the rewrite
        // The report starts with a four-byte list length, high byte first. A value above zero
        // shows that the opcode sent was answered with a list that has entries.
        EXPECT_GT(sim::be32(sim::Bytes(data, data + 4), 0), 0u);
    }
}

// The callback is a plain function pointer and its lambda can't capture anything, so the calls are
// collected in this static list. It lives as long as the process, and a test has to clear it
// before use.
std::vector<scsi_request*>& callback_calls() {
    static std::vector<scsi_request*> calls;
    return calls;
}

// Three stages are told apart: a null descriptor returns before the callback, a descriptor that
// can't be decoded fails but still calls back, and a command that is sent calls back too. The
// callback receives the caller's own record, not a copy.
TEST_F(Commands, ScsiCallbackAfterEveryCommandPastTheNullTest) {
    callback_calls().clear();
    SC_SetSCSICommandCallback([](scsi_request* r) { callback_calls().push_back(r); });
    uint8_t cdb[6] = {0x00};
    scsi_request s{};
    s.direction = SC_DIRECTION_NONE;
    s.cdb = cdb;
    s.cdb_length = sizeof cdb;

    EXPECT_EQ(SC_ExecuteSCSICommand(nullptr, &s), 1u);
    EXPECT_TRUE(callback_calls().empty());

    // Entry 1, the device node, is left out while the protocol and the address are present, so the
    // missing node is what makes decoding fail.
    const DescriptorBytes nodeless =
        DescriptorBytes().entry(0, {0x0A, 0x1A}).entry(2, {2, 0}).entry(3, std::vector<uint8_t>(16, 0));
    DescriptorPtr d(nodeless.heap());
    EXPECT_EQ(SC_ExecuteSCSICommand(d.get(), &s), 1u);
    ASSERT_EQ(callback_calls().size(), 1u);
    EXPECT_EQ(callback_calls()[0], &s);
    EXPECT_TRUE(kvtest::logged("Unable to decode protocol type, protocol address, or device node\n"));
    EXPECT_TRUE(journal().commands.empty());

    SC_ExecuteSCSICommand(controller_, &s);
    ASSERT_EQ(callback_calls().size(), 2u);
    EXPECT_EQ(callback_calls()[1], &s);
    EXPECT_EQ(journal().commands.size(), 1u);

    // The callback outlasts a single call, so it has to be removed here. The next command then
    // shows that null switches it off: the count stays at 2.
    SC_SetSCSICommandCallback(nullptr);
    SC_ExecuteSCSICommand(controller_, &s);
    EXPECT_EQ(callback_calls().size(), 2u);
}

// ---- ATA

TEST_F(Commands, AtaPassThroughCommandBlock) {
    // `previous` and `current` are the two register sets the caller fills, and `cdb` is the
    // 16-byte ATA PASS-THROUGH block expected from them.
    struct Case {
        const char* name;
        uint32_t direction, size;
        ata_previous_registers previous;
        ata_current_registers current;
        Cdb cdb;
    };
    // Previous registers go to odd bytes 3 to 11 and current ones to even bytes 4 to 12, with
    // device and command in 13 and 14. A read with count 0 gets its count from the size: 4096 /
    // 512 = 8 in byte 6, and 0x20000 / 512 = 256, so byte 5 is 1 and byte 6 is 0. Counts given by
    // the caller, such as 0x12 and 0x22 in the write, are kept.
    const Case cases[] = {
        {"read of 4096 bytes, counts from the size",
         0,
         4096,
         {},
         {0, 0, 0, 0, 0, 0xE0, 0xEC, 0},
         {0x85, 0x09, 0x2E, 0, 0, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0xE0, 0xEC, 0}},
        {"read of 128 KiB sets the upper count",
         0,
         0x20000,
         {},
         {0, 0, 0, 0, 0, 0, 0x25, 0},
         {0x85, 0x09, 0x2E, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x25, 0}},
        {"write, every register placed",
         2,
         512,
         {0x11, 0x12, 0x13, 0x14, 0x15, {}},
         {0x21, 0x22, 0x23, 0x24, 0x25, 0x40, 0x35, 0},
         {0x85, 0x0B, 0x26, 0x11, 0x21, 0x12, 0x22, 0x13, 0x23, 0x14, 0x24, 0x15, 0x25, 0x40, 0x35, 0}},
        {"direction 4 is data out",
         4,
         0,
         {},
         {0, 3, 0, 0, 0, 0, 0x30, 0},
         {0x85, 0x0B, 0x26, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x30, 0}},
        {"non-data",
         5,
         0,
         {},
         {0x02, 0, 0, 0, 0, 0, 0xEF, 0},
         {0x85, 0x07, 0x26, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        std::vector<uint8_t> data(c.size, 0x11);
        ata_request a{};
        a.direction = c.direction;
        a.previous = c.previous;
        a.current = c.current;
        a.data = data.empty() ? nullptr : data.data();
        a.data_size = c.size;
        EXPECT_EQ(SC_ExecuteATACommand(controller_, &a), 0u);
        EXPECT_EQ(only_command().cdb, c.cdb);
        // A count derived from the size goes only into the command block. Writing it back would
        // change what a caller sends when it reuses the record.
        EXPECT_EQ(a.current.count, c.current.count);  // the caller's registers stay
    }
}

TEST_F(Commands, AtaOutputRegistersFromFixedAndDescriptorSense) {
    // The values follow the byte order of the `output` record, from ERROR 0x04 to STATUS 0x51, so
    // the record can be compared as 11 plain bytes.
    const std::array<uint8_t, 11> regs{0x04, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x40, 0x51};
    struct Case {
        const char* name;
        uint8_t format;
        sim::Bytes sense;  // empty: the simulated controller builds it
        std::array<uint8_t, 11> expected;
    };
    // In the case without command-specific bytes, byte 7 is 3, so the sense ends at byte 10 and
    // the LBA slots stay 0, while ERROR, STATUS, DEVICE and COUNT still come from bytes 3 to 6.
    // Sense without ATA registers must give 11 zero bytes.
    const Case cases[] = {
        {"descriptor format", 0x72, {}, regs},
        // Fixed format holds ERROR, STATUS, DEVICE, COUNT (7:0) and four LBA slots.
        {"fixed format", 0x70, {}, {0x04, 0, 0x0C, 0, 0x0E, 0, 0x10, 0x11, 0x12, 0x40, 0x51}},
        {"fixed format, no command-specific bytes",
         0x70,
         {0x70, 0, 1, 0x04, 0x51, 0x40, 0x0C, 3, 0x11, 0x12, 0x10, 0x0E},
         {0x04, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0x40, 0x51}},
        {"descriptor format without the ATA descriptor",
         0x72,
         {0x72, 0, 0, 0, 0, 0, 0, 14, 0x0A, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {}},
        {"other sense", 0x72, {0x7F, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a fresh configuration keeps the sense override of one case from leaking
        // into the next.
        ctrl().ata = sim::AtaConfig{};
        ctrl().ata.format = c.format;
        ctrl().ata.regs = regs;
        ctrl().ata.sense_override = c.sense;
        uint8_t sense[12];
        std::memset(sense, 0xEE, sizeof sense);
        ata_request a{};
        a.direction = SC_DIRECTION_NONE;
        a.current.command = 0xE5;
        // The 0xAA fill proves that the zeros expected in `output` are really written and not just
        // left over.
        std::memset(&a.output, 0xAA, sizeof a.output);
        a.sense = sense;
        // The caller takes 8 sense bytes, yet STATUS in descriptor format sits in byte 21. The
        // registers must therefore be decoded from the full sense, not from the shortened copy the
        // caller gets.
        a.sense_size = 8;
        EXPECT_EQ(SC_ExecuteATACommand(controller_, &a), 0u);
        EXPECT_EQ(a.scsi_status, 2);
        std::array<uint8_t, 11> out;
        std::memcpy(out.data(), &a.output, out.size());
        EXPECT_EQ(out, c.expected);
        // Only the first byte is compared below, so the format code alone is enough when the
        // simulated controller builds the sense.
        const sim::Bytes sent = c.sense.empty() ? sim::Bytes{c.format} : c.sense;
        EXPECT_EQ(a.sense_response_code, sent[0]);
        EXPECT_EQ(sense[0], sent[0]);
        EXPECT_EQ(sense[8], 0xEE);  // no more than the caller's sense size
    }
}

// The refusal comes before anything is sent: the return value is 1, `result` is set to 0xFFFFFFFF
// and the journal stays empty.
TEST_F(Commands, AtaRefusedOnAProtocolWithoutAta) {
    DescriptorPtr d = with_protocol(controller_, 4);
    ata_request a{};
    a.direction = SC_DIRECTION_NONE;
    EXPECT_EQ(SC_ExecuteATACommand(d.get(), &a), 1u);
    EXPECT_EQ(a.result, 0xFFFFFFFFu);
    EXPECT_TRUE(journal().messages.empty());
}

// Sense of exactly `bytes`, on the heap, so that a read past it is caught.
uint32_t check_sense(const sim::Bytes& bytes) {
    // Size 0 still gets one byte of storage, so the pointer refers to a real object while the size
    // passed on is 0. The null pointer is tested separately.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return CheckATAPassthroughSenseData(copy.get(), static_cast<uint32_t>(bytes.size()));
}

// Builds descriptor-format sense with one ATA Status Return descriptor: an 8-byte header, then
// type 0x09, length 12 and 12 bytes of registers, 22 in all. STATUS is the last byte, 21, so a
// size of 21 leaves out exactly that byte. `size` must be at least 10 for the fixed writes.
sim::Bytes descriptor_sense(uint8_t status, size_t size = 22) {
    sim::Bytes s(size, 0);
    s[0] = 0x72;
    s[7] = 14;
    s[8] = 0x09;
    s[9] = 12;
    if (size > 21) s[21] = status;
    return s;
}

TEST(CheckAtaSense, JudgesTheStatusRegisterWithinTheGivenSize) {
    struct Case {
        const char* name;
        sim::Bytes sense;
        uint32_t expected;
    };
    // The ERR bit, bit 0 of STATUS, decides: 0x50 gives 1 and 0x51 gives 0. Where no STATUS can be
    // found, byte 0 decides, so a zero byte gives 1 and any other value 0.
    const Case cases[] = {
        {"size 0", {}, 0},
        {"descriptor STATUS 0x51 (ERR)", descriptor_sense(0x51), 0},
        {"descriptor STATUS 0x50", descriptor_sense(0x50), 1},
        {"descriptor 0x73 STATUS 0x50",
         [] {
             auto s = descriptor_sense(0x50);
             s[0] = 0x73;
             return s;
         }(),
         1},
        {"fixed STATUS 0x50", {0x70, 0, 1, 0, 0x50}, 1},
        {"fixed 0x71 STATUS 0x51", {0x71, 0, 1, 0x04, 0x51}, 0},
        {"descriptor without the ATA descriptor",
         [] {
             auto s = descriptor_sense(0x50);
             // The type is no longer 0x09, so the 0x50 still in byte 21 must not be taken for a
             // STATUS register.
             s[8] = 0x0A;
             return s;
         }(),
         0},
        {"descriptor with additional length 0",
         [] {
             auto s = descriptor_sense(0x50);
             // An additional length of 0 says that no descriptor follows the header, so the 14
             // bytes behind it don't count even though they lie within the size.
             s[7] = 0;
             return s;
         }(),
         0},
        {"no sense (byte 0 zero)", sim::Bytes(18, 0), 1},
        {"other response code", {0x7F, 0, 0, 0, 0}, 0},
        // Too short to hold STATUS: judged by byte 0 without reading past the size.
        {"fixed, 4 bytes", {0x70, 0, 1, 0}, 0},
        {"descriptor, 21 bytes", descriptor_sense(0, 21), 0},
        {"one zero byte", {0x00}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_sense(c.sense), c.expected);
    }
    // The size claims 22 bytes, so the pointer itself has to be tested before byte 0 is read.
    EXPECT_EQ(CheckATAPassthroughSenseData(nullptr, 22), 0u);
}

// ---- block I/O

class BlockIo : public Commands {
protected:
    // Each call makes a new descriptor for logical volume `n` below the fixture's controller, and
    // the returned pointer owns it.
    DescriptorPtr volume(uint16_t n) { return DescriptorPtr(SC_CreateSingleLogicalDeviceDescriptor(controller_, n)); }
};

// A write then a read back of logical volume 1: READ(16)/WRITE(16) to the
// volume's LUN on protocol 2, the BMIC block commands to the controller on
// protocol 1; either way the data reaches the volume's blocks.
TEST_F(BlockIo, WriteThenReadBackByProtocol) {
    // `write` and `lun` describe the write command in full. The read back is checked by its opcode
    // and, where `read_byte6` isn't 0, by byte 6.
    struct Case {
        const char* name;
        uint16_t protocol;
        uint32_t direction;
        uint64_t lba;
        uint32_t size;
        Cdb write;
        sim::Lun lun;
        uint8_t read_opcode, read_byte6;
    };
    // On protocol 2 the LBA fills bytes 2 to 9 and the count 1024 / 512 = 2 ends in byte 13. On
    // protocol 1 the LBA is split: the low half 0x00000020 is in bytes 2 to 5 and the high half
    // 0x0000ABCD in bytes 10 to 13. Bytes 7 and 8 there hold blocks, 2048 / 512 = 4, not bytes.
    // Directions 1 and 2 both write.
    const Case kCases[] = {
        {"protocol 2 uses READ(16)/WRITE(16)",
         2,
         1,
         0x0000000100000010ull,
         1024,
         {0x8A, 0, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0, 0, 0, 2, 0, 0},
         {1, 0, 0, 0, 0x40, 0, 0, 0},
         0x88,
         0},
        {"protocol 1 goes to the controller BMIC-style",
         1,
         2,
         0x0000ABCD00000020ull,
         2048,
         {0x27, 0x01, 0x00, 0x00, 0x00, 0x20, 0x30, 0x00, 0x04, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x00},
         {},
         0x26,
         0x20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        DescriptorPtr v = volume(1);
        ASSERT_NE(v, nullptr);
        DescriptorPtr d = with_protocol(v.get(), c.protocol);
        // The seed is 5 for protocol 2 and 3 for protocol 1, so data left from one case can't pass
        // as the data of the other.
        std::vector<uint8_t> out = pattern(c.size, static_cast<uint8_t>(c.protocol * 2 + 1));
        io_request w{};
        w.direction = c.direction;
        w.lba = c.lba;
        w.data = out.data();
        w.data_size = c.size;
        w.block_size = 512;
        ASSERT_EQ(SC_ExecuteIORequest(d.get(), &w), 0u);
        EXPECT_EQ(w.result, 0u);
        const sim::Command& sent = only_command();
        EXPECT_EQ(sent.cdb, c.write);
        EXPECT_EQ(sent.lun, c.lun);
        EXPECT_EQ(sent.write_data, sim::Bytes(out.begin(), out.end()));
        // The volume's blocks are read directly as well, because a write and a read that shared
        // the same wrong LBA would still agree with each other.
        EXPECT_EQ(ctrl().find_volume(1)->read_blocks(c.lba, c.size / 512), sim::Bytes(out.begin(), out.end()));

        // The journal must hold just the read for only_command() below. `sent` refers into the old
        // journal and must not be used after this.
        sim::model().clear_journal();
        std::vector<uint8_t> in(c.size, 0);
        // The direction keeps its zero value, which is a read.
        io_request r{};
        r.lba = c.lba;
        r.data = in.data();
        r.data_size = c.size;
        r.block_size = 512;
        ASSERT_EQ(SC_ExecuteIORequest(d.get(), &r), 0u);
        EXPECT_EQ(only_command().cdb[0], c.read_opcode);
        if (c.read_byte6) EXPECT_EQ(only_command().cdb[6], c.read_byte6);
        EXPECT_EQ(in, out);
    }
}

TEST_F(BlockIo, RefusedWithoutSendingAnything) {
    std::vector<uint8_t> data(1024, 0);
    // These two descriptors own the memory behind the raw pointers in the table, so they have to
    // live until the loop is done.
    DescriptorPtr v = volume(1);
    DescriptorPtr unlisted = with_mode(controller_, SC_ADDRESS_MODE_UNLISTED_PHYSICAL);
    struct Case {
        const char* name;
        const SC_DEVICE_DESCRIPTOR* d;
        uint32_t block_size;
    };
    // The block size 0 case uses a usable volume, so the size is its only reason to be refused. A
    // block count can't be computed by dividing by 0.
    const Case cases[] = {
        {"the controller itself", controller_, 512},
        {"even address mode", unlisted.get(), 512},
        {"block size 0", v.get(), 0},
        {"null descriptor", nullptr, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        io_request r{};
        r.data = data.data();
        r.data_size = 1024;
        r.block_size = c.block_size;
        EXPECT_EQ(SC_ExecuteIORequest(c.d, &r), 1u);
    }
    // One test after the loop is enough, since the journal isn't cleared between the cases and
    // would still hold a message from any of them.
    EXPECT_TRUE(journal().messages.empty());
}

// ---- checks and unusable descriptors

std::vector<uint8_t> address(uint8_t mode) {
    std::vector<uint8_t> a(16, 0);
    a[3] = mode;
    return a;
}

// Builds a descriptor with the entries these checks look at: protocol in 2, address in 3 and
// device kind in 5. The kind's high byte is written as 0, so only kinds up to 255 can be given.
DescriptorBytes device(uint16_t protocol, uint8_t mode, uint16_t kind) {
    return DescriptorBytes()
        .entry(0, {0x0A, 0x1A})
        .entry(1, std::vector<uint8_t>(16, 0x40))
        .entry(2, {static_cast<uint8_t>(protocol), static_cast<uint8_t>(protocol >> 8)})
        .entry(3, address(mode))
        .entry(5, {static_cast<uint8_t>(kind), 0});
}

TEST_F(Commands, CanExecuteChecks) {
    const DescriptorBytes no_protocol = DescriptorBytes().entry(1, {1}).entry(3, address(1));
    const DescriptorBytes no_address = DescriptorBytes().entry(1, {1}).entry(2, {2, 0});
    // The three numbers are the expected answers: 1 for can execute, 2 for can't. A null
    // descriptor gives 3 and is tested after the loop. ATA must answer as SCSI does, so it has no
    // column of its own.
    struct Case {
        const char* name;
        DescriptorBytes d;
        uint32_t bmic, scsi, smp;
    };
    // Address mode 2 rules out BMIC and SCSI. SMP needs device kind 5 and a protocol that carries
    // it: 2 and 6 do, 0 and 4 don't.
    const Case cases[] = {
        {"controller", device(2, 1, 1), 1, 1, 2},
        {"unlisted drive", device(2, 2, 1), 2, 2, 2},
        {"drive", device(2, 3, 2), 1, 1, 2},
        {"logical drive", device(2, 5, 9), 1, 1, 2},
        {"expander", device(2, 3, 5), 1, 1, 1},
        {"expander on protocol 6", device(6, 3, 5), 1, 1, 1},
        {"expander on protocol 4", device(4, 3, 5), 1, 1, 2},
        {"expander on protocol 0", device(0, 3, 5), 1, 1, 2},
        {"no protocol", no_protocol, 2, 2, 2},
        {"no address", no_address, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture is emptied for each case, otherwise the message from one case would be found
        // again in the next.
        kvtest::captured().clear();
        DescriptorPtr d(c.d.heap());
        EXPECT_EQ(SC_CanExecuteBMICCommand(d.get()), c.bmic);
        EXPECT_EQ(SC_CanExecuteSCSICommand(d.get()), c.scsi);
        EXPECT_EQ(SC_CanExecuteATACommand(d.get()), c.scsi);
        EXPECT_EQ(SC_CanExecuteSMPCommand(d.get()), c.smp);
        EXPECT_EQ(SC_CanExecuteNVMECommand(d.get()), 2u);
        // The block I/O check answers 1 even without a protocol or address. It doesn't promise
        // that a request will run: the controller passes here but SC_ExecuteIORequest refuses it.
        EXPECT_EQ(SC_CanExecuteIORequest(d.get()), 1u);
        const bool missing =
            SC_GetDeviceSystemPropertySize(d.get(), 2) == 0 || SC_GetDeviceSystemPropertySize(d.get(), 3) == 0;
        // The message must appear exactly when entry 2 or 3 is absent, so a needless message fails
        // just like a missing one.
        EXPECT_EQ(kvtest::logged("Unable to obtain protocol info.\n"), missing);
    }
    EXPECT_EQ(SC_CanExecuteBMICCommand(nullptr), 3u);
    EXPECT_EQ(SC_CanExecuteSCSICommand(nullptr), 3u);
    EXPECT_EQ(SC_CanExecuteATACommand(nullptr), 3u);
    EXPECT_EQ(SC_CanExecuteSMPCommand(nullptr), 3u);
    EXPECT_EQ(SC_CanExecuteNVMECommand(nullptr), 3u);
    EXPECT_EQ(SC_CanExecuteIORequest(nullptr), 3u);
    EXPECT_TRUE(journal().messages.empty());
}

TEST_F(Commands, UnusableDescriptorsReachNothing) {
    const std::vector<uint8_t> node(16, 0x40);
    // The device node is added last on purpose: a total size one byte short then cuts into the
    // node and leaves the earlier entries whole.
    const DescriptorBytes nodeless_full =
        DescriptorBytes().entry(0, {0x0A, 0x1A}).entry(2, {2, 0}).entry(3, address(1)).entry(1, node);
    struct Case {
        const char* name;
        DescriptorBytes d;
    };
    // Each descriptor lacks one thing needed to send, and the last one has all its entries but
    // states a total size that ends inside the node.
    const Case cases[] = {
        {"no protocol", DescriptorBytes().entry(0, {0x0A, 0x1A}).entry(1, node).entry(3, address(1))},
        {"no address", DescriptorBytes().entry(0, {0x0A, 0x1A}).entry(1, node).entry(2, {2, 0})},
        {"no device node", DescriptorBytes().entry(0, {0x0A, 0x1A}).entry(2, {2, 0}).entry(3, address(1))},
        {"device node runs past the total size",
         DescriptorBytes(nodeless_full).total(static_cast<uint16_t>(nodeless_full.bytes.size() - 1))},
    };
    uint8_t cdb[6] = {0};
    // Its contents don't matter, because no command in this test gets far enough to read or fill
    // it.
    uint8_t data[512];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorPtr d(c.d.heap());
        bmic_request b{};
        b.command = 0x11;
        b.buffer = data;
        b.buffer_size = sizeof data;
        EXPECT_EQ(SC_ExecuteBMICCommand(d.get(), &b), 1u);
        scsi_request s{};
        s.direction = SC_DIRECTION_NONE;
        s.cdb = cdb;
        s.cdb_length = sizeof cdb;
        EXPECT_EQ(SC_ExecuteSCSICommand(d.get(), &s), 1u);
        ata_request a{};
        a.direction = SC_DIRECTION_NONE;
        EXPECT_EQ(SC_ExecuteATACommand(d.get(), &a), 1u);
        io_request io{};
        io.data = data;
        io.data_size = sizeof data;
        io.block_size = 512;
        EXPECT_EQ(SC_ExecuteIORequest(d.get(), &io), 1u);
        smp_request smp{};
        EXPECT_EQ(SC_ExecuteSMPCommand(d.get(), &smp), 1u);
        nvme_request nvme{};
        EXPECT_EQ(SC_ExecuteNVMECommand(d.get(), &nvme), 1u);
        EXPECT_EQ(SC_ExecuteRegNewDiskMessage(d.get()), 1u);
        EXPECT_EQ(SC_SendResetControllerCommand(d.get(), 0), 1u);
        // The report calls return a pointer, so their failure is null where the other calls return
        // 1.
        EXPECT_EQ(CISS_Report_LogicalEx(d.get()), nullptr);
        EXPECT_EQ(CISS_Report_PhysicalEx(d.get()), nullptr);
    }
    bmic_request b{};
    EXPECT_EQ(SC_ExecuteBMICCommand(nullptr, &b), 1u);
    EXPECT_EQ(SC_ExecuteRegNewDiskMessage(nullptr), 1u);
    EXPECT_EQ(SC_SendResetControllerCommand(nullptr, 0), 1u);
    EXPECT_TRUE(journal().messages.empty());
}

// Even with a usable controller none of these four calls sends a message. SMP, NVMe and the reset
// return 1, while the new disk call returns 0.
TEST_F(Commands, PortAnswersForSmpNvmeNewDiskAndReset) {
    smp_request smp{};
    // The odd start value shows that `result` is overwritten even though the call fails.
    smp.result = 0xDEAD;
    EXPECT_EQ(SC_ExecuteSMPCommand(controller_, &smp), 1u);
    EXPECT_EQ(smp.result, 0u);  // the result of opening the device node
    nvme_request nvme{};
    EXPECT_EQ(SC_ExecuteNVMECommand(controller_, &nvme), 1u);
    EXPECT_EQ(SC_ExecuteRegNewDiskMessage(controller_), 0u);
    EXPECT_EQ(SC_SendResetControllerCommand(controller_, 1), 1u);
    EXPECT_TRUE(journal().messages.empty());
}

// ---- trimmed copies

TEST(CopyTrimmed, DropsBlanksAtBothEnds) {
    struct Case {
        const char* name;
        const char* text;
        uint32_t size;
        std::string copied;
    };
    // Blanks are dropped before the size limit applies: "  abcdef  " with size 3 gives "abc", not
    // two blanks and an "a". Only outer blanks go, and 0x01 and 0x7F count as text.
    const Case cases[] = {
        {"blanks around inner blank", "\t ab c \r\n", 16, "ab c"},
        {"all blank", " \t\r\n ", 16, ""},
        {"empty", "", 16, ""},
        {"other control characters are text", "\x01 x\x7f", 16, "\x01 x\x7f"},
        {"cut to the destination size", "  abcdef  ", 3, "abc"},
        {"destination size 0", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[16];
        // The '#' fill makes the byte after the copy recognisable. The longest result is 4
        // characters, so out[n] stays inside the array.
        std::memset(out, '#', sizeof out);
        const uint32_t n = _SC_CopyTrimmed(out, c.size, c.text);
        EXPECT_EQ(n, c.copied.size());
        // The string is built from the returned length because the copy has no terminator to stop
        // at.
        EXPECT_EQ(std::string(out, n), c.copied);
        EXPECT_EQ(out[n], '#');  // no terminator
    }
    char out[4];
    // A null source is treated as empty text and returns 0.
    EXPECT_EQ(_SC_CopyTrimmed(out, sizeof out, nullptr), 0u);
}

}  // namespace
