// The simulated controller on its own: raw vendor messages sent straight through
// the stand-in's C calls, without the library, checked byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "sim.h"

extern "C" {
// The size is the buffer's capacity on entry and the length of the list on return.
int mctp_get_dev_list(uint8_t* buffer, uint32_t* size);
// response_length is the capacity on entry and the reported length on return, which can be larger
// than the capacity. Both send calls share one signature, so send() can choose between them by
// medium.
int mctp_pci_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                      uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms);
int mctp_i2c_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                      uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms);
}

namespace {

using sim::Bytes;

constexpr uint8_t kPcie = 0x21, kI2c = 0x31;

// Steps of 7 run through all 256 byte values before repeating, so data that is shifted or joined
// in the wrong place does not compare equal by chance.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// One request message laid out by hand.
Bytes request(uint8_t flags, uint8_t tag, uint16_t rx, const Bytes& cdb, const Bytes& data = {},
              const Bytes& lun = {}) {
    // A request is 37 bytes of header followed by the data; bytes not set below stay zero.
    Bytes r(37 + data.size(), 0);
    r[0] = 0x53;
    r[1] = 0x12;
    // The length field is high byte first and counts 3 more than the message has: a request
    // without data stores 37 + 3 = 40.
    r[3] = static_cast<uint8_t>((r.size() + 3) >> 8);
    r[4] = static_cast<uint8_t>(r.size() + 3);
    r[5] = flags;
    r[6] = tag;
    r[8] = 0x12;
    r[9] = 0x5C;
    // The receive limit is low byte first, unlike the length field: 292 is stored as 0x24, 0x01.
    r[11] = static_cast<uint8_t>(rx);
    r[12] = static_cast<uint8_t>(rx >> 8);
    // The LUN takes bytes 13 to 20 and the CDB bytes 21 to 36. Shorter ones are padded with zeros
    // and longer ones are cut.
    std::copy_n(lun.begin(), std::min<size_t>(lun.size(), 8), r.begin() + 13);
    std::copy_n(cdb.begin(), std::min<size_t>(cdb.size(), 16), r.begin() + 21);
    std::copy(data.begin(), data.end(), r.begin() + 37);
    return r;
}

// Asks for the next fragment of an answer. 0x80 is set on top of the first and last bits, and the
// sequence number goes into bits 2 to 4, so number 2 gives 0xE8. Callers keep the number within 0
// to 7.
Bytes continuation(uint8_t tag, uint8_t seq, uint16_t rx) {
    return request(static_cast<uint8_t>(0xE0 | seq << 2), tag, rx, {});
}

// The address and transfer length are stored high byte first, but the index is split: 0x0203 puts
// 0x03 into byte 1 and 0x02 into byte 9.
Bytes bmic_cdb(bool read, uint8_t cmd, uint16_t transfer, uint32_t addr = 0, uint16_t index = 0) {
    return {static_cast<uint8_t>(read ? 0x26 : 0x27),
            static_cast<uint8_t>(index),
            static_cast<uint8_t>(addr >> 24),
            static_cast<uint8_t>(addr >> 16),
            static_cast<uint8_t>(addr >> 8),
            static_cast<uint8_t>(addr),
            cmd,
            static_cast<uint8_t>(transfer >> 8),
            static_cast<uint8_t>(transfer),
            static_cast<uint8_t>(index >> 8),
            0,
            0,
            0,
            0,
            0,
            0};
}

struct Answer {
    int rc = 0;
    uint32_t length = 0;  // what the stand-in reported
    Bytes bytes;          // what it wrote (at most the capacity)
    uint16_t ms() const { return sim::be16(bytes, 3); }
    // A failed send leaves no bytes, and the flags then read as 0.
    uint8_t flags() const { return bytes.size() > 5 ? bytes[5] : 0; }
    // Three bits, so the number after 7 is 0.
    uint8_t seq() const { return (flags() >> 2) & 7; }
    // Set on the first fragment of a message; em() tells the last one, and a message of one
    // fragment has both.
    bool sm() const { return flags() & 0x40; }
    bool em() const { return flags() & 0x20; }
};

// Sends as the library does: one heap buffer of exactly `capacity` bytes serves as
// request and response, so a write past the capacity is a heap overflow.
Answer send(uint32_t medium, uint8_t eid, const Bytes& req, uint32_t capacity) {
    // The buffer has to hold the request too, so the larger of the two sizes is taken.
    const size_t size = std::max<size_t>(capacity, req.size());
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    std::memcpy(buffer.get(), req.data(), req.size());
    uint32_t length = capacity;
    Answer a;
    a.rc = (medium == sim::kPCIe ? mctp_pci_send_vdm : mctp_i2c_send_vdm)(
        eid, buffer.get(), static_cast<uint32_t>(req.size()), buffer.get(), &length, 0, 1, 59000);
    a.length = length;
    // The reported length can exceed the capacity, so only the part that lies within the buffer is
    // copied.
    if (a.rc == 0) a.bytes.assign(buffer.get(), buffer.get() + std::min(length, capacity));
    return a;
}

Answer pci(const Bytes& req, uint32_t capacity) { return send(sim::kPCIe, kPcie, req, capacity); }

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model is shared by all tests, so each one begins by emptying it.
        sim::reset();
        ctrl = &sim::model().add_controller(kPcie, kI2c, sim::make_uuid(0x70), 0x1234);
    }
    void expect_clean() { EXPECT_TRUE(sim::model().clean()) << sim::model().journal.violations_text(); }
    // Points to the controller inside the model; the test does not own it.
    sim::Controller* ctrl = nullptr;
};

TEST_F(SimTest, NoDataRequestGetsOneFragmentSuccessOnEitherMedium) {
    // The address and index bytes all differ, so swapped bytes would show in the decoded command.
    const Bytes cdb = bmic_cdb(false, 0x99, 0, 0x01020304, 0x0203);
    for (uint32_t medium : {sim::kPCIe, sim::kI2C}) {
        SCOPED_TRACE(medium);
        sim::model().clear_journal();
        // A limit of 292 allows 289 bytes on the wire, because the length field counts 3 more than
        // the message has.
        Answer a = send(medium, medium == sim::kPCIe ? kPcie : kI2c, request(0x60, 0x4D, 292, cdb), 289);
        ASSERT_EQ(a.rc, 0);
        ASSERT_EQ(a.length, 13u);
        EXPECT_EQ(a.bytes, (Bytes{0x53, 0x12, 0x00, 0x00, 16, 0x60, 0x4D, 0x00, 0x92, 0x5C, 0x00, 0x00, 0x00}));
        expect_clean();
        ASSERT_EQ(sim::model().journal.commands.size(), 1u);
        const sim::Command& c = sim::model().journal.commands[0];
        EXPECT_EQ(c.medium, medium);
        EXPECT_EQ(c.tag, 0x4D);
        EXPECT_EQ(Bytes(c.cdb.begin(), c.cdb.end()), cdb);
        EXPECT_EQ(c.bmic_command(), 0x99);
        EXPECT_EQ(c.bmic_address(), 0x01020304u);
        EXPECT_EQ(c.bmic_index(), 0x0203);
        EXPECT_EQ(sim::model().journal.count_bmic(0x99, 0x01020304u, 0x0203, false), 1u);
    }
    // An endpoint nobody has fails the send; the wrong send arguments are a violation.
    EXPECT_NE(send(sim::kPCIe, kI2c, request(0x60, 1, 292, cdb), 289).rc, 0);
    sim::model().clear_journal();
    Bytes req = request(0x60, 2, 292, cdb);
    uint32_t length = 289;
    Bytes buffer(289);
    std::memcpy(buffer.data(), req.data(), req.size());
    // The last two arguments are wrong here. The send itself still returns 0, and only the journal
    // tells the difference.
    EXPECT_EQ(mctp_pci_send_vdm(kPcie, buffer.data(), 37, buffer.data(), &length, 0, 0, 1000), 0);
    EXPECT_FALSE(sim::model().clean());
}

TEST_F(SimTest, ReadAnswerIsFragmentedWithinRxAndCapacity) {
    const Bytes data = pattern(1024, 3);
    ctrl->set_bmic(0x11, 0, 0, data);
    struct Case {
        const char* name;
        uint16_t rx;
        uint32_t capacity;
        uint16_t later_rx;  // rx of the continuation requests
    };
    // The receive limit bounds the length field and the capacity bounds the bytes, so 960 and 957
    // are the same limit. A later limit of 40 leaves 37 bytes, of which 13 are header and 24 are
    // data.
    const Case cases[] = {
        {"library caps", 960, 957, 960},
        {"capacity below rx", 960, 300, 960},
        {"small continuations", 960, 957, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        Answer a = pci(request(0x60, 0x80, c.rx, bmic_cdb(true, 0x11, 1024)), c.capacity);
        ASSERT_EQ(a.rc, 0);
        ASSERT_EQ(a.bytes[8], 0x92);
        EXPECT_TRUE(a.sm());
        EXPECT_EQ(a.seq(), 0);
        Bytes got;
        uint8_t seq = 0;
        uint32_t capacity = c.capacity;
        // The bound ends the loop if no fragment is ever marked as the last; the check after the
        // loop then fails.
        for (int guard = 0; guard < 100; ++guard) {
            EXPECT_LE(a.ms(), c.rx);
            EXPECT_LE(a.length, capacity);
            EXPECT_EQ(a.ms(), a.bytes.size() + 3);
            EXPECT_EQ(a.bytes[6], 0x80);
            EXPECT_EQ(a.seq(), seq);
            // Each fragment repeats the 13-byte header, so the data is taken from byte 13 on.
            got.insert(got.end(), a.bytes.begin() + 13, a.bytes.end());
            if (a.em()) break;
            // The library offers the length of the preceding answer for every later fragment.
            capacity = a.length;
            seq = static_cast<uint8_t>((seq + 1) & 7);
            a = pci(continuation(0x80, seq, c.later_rx), capacity);
            ASSERT_EQ(a.rc, 0);
            EXPECT_FALSE(a.sm());
            EXPECT_EQ(a.bytes[8], 0x92);
            EXPECT_LE(a.ms(), c.later_rx);
        }
        EXPECT_TRUE(a.em());
        EXPECT_EQ(got, data);
        // The continuation requests belong to the one read and are not journaled as commands.
        EXPECT_EQ(sim::model().journal.commands.size(), 1u);
        expect_clean();
    }
    // With the library's caps the first answer carries 944 bytes.
    sim::model().clear_journal();
    Answer a = pci(request(0x60, 0x81, 960, bmic_cdb(true, 0x11, 1024)), 957);
    // 957 bytes less the 13 of the header are 944, so 80 of the 1024 bytes are still due and the
    // fragment is not the last.
    EXPECT_EQ(a.length, 957u);
    EXPECT_EQ(a.ms(), 960);
    EXPECT_FALSE(a.em());
    // A continuation with the wrong tag or sequence number is journaled as a violation.
    a = pci(continuation(0x82, 2, 372), 957);
    // Tag 0x82 stands in place of 0x81 and sequence number 2 in place of 1, which makes one
    // violation each.
    EXPECT_EQ(sim::model().journal.violations.size(), 2u) << sim::model().journal.violations_text();
}

TEST_F(SimTest, WriteDataIsReassembledAcrossFragments) {
    const Bytes data = pattern(2000, 9);
    const Bytes cdb = bmic_cdb(false, 0x60, 2000, 0, 5);
    // With the 37-byte header a full fragment of 920 data bytes makes 957 bytes; the three parts
    // add up to 2000.
    const size_t sizes[] = {920, 920, 160};
    size_t off = 0;
    for (uint8_t seq = 0; seq < 3; ++seq) {
        SCOPED_TRACE(seq);
        const Bytes part(data.begin() + static_cast<std::ptrdiff_t>(off),
                         data.begin() + static_cast<std::ptrdiff_t>(off + sizes[seq]));
        off += sizes[seq];
        // The flags come out as 0x40, 0x04 and 0x28: the first bit on fragment 0 only, the last
        // bit on fragment 2 only, and the number shifted by two.
        const uint8_t flags = static_cast<uint8_t>((seq == 0 ? 0x40 : 0) | (seq == 2 ? 0x20 : 0) | seq << 2);
        Answer a = pci(request(flags, 0x33, 292, cdb, part), 957);
        ASSERT_EQ(a.rc, 0);
        // Every fragment, final or not, is answered with a one-fragment success without data.
        ASSERT_EQ(a.bytes.size(), 13u);
        EXPECT_EQ(a.bytes[8], 0x92);
        EXPECT_EQ(a.bytes[6], 0x33);
        EXPECT_EQ(a.ms(), 16);
        EXPECT_TRUE(a.sm() && a.em());
        // The command is journaled only when its last fragment has arrived.
        EXPECT_EQ(sim::model().journal.commands.size(), seq == 2 ? 1u : 0u);
    }
    expect_clean();
    ASSERT_EQ(ctrl->bmic_writes(0x60, 0, 5).size(), 1u);
    EXPECT_EQ(ctrl->bmic_writes(0x60, 0, 5)[0], data);
    EXPECT_EQ(sim::model().journal.commands[0].write_data, data);

    // A skipped sequence number and a lost last fragment are both caught.
    sim::model().clear_journal();
    pci(request(0x40, 0x34, 292, cdb, Bytes(10, 1)), 957);
    // Sequence number 2 arrives where 1 is due. The next request then starts a new message
    // although this one was never finished, which is the second violation.
    pci(request(0x00 | 2 << 2, 0x34, 292, cdb, Bytes(10, 2)), 957);
    pci(request(0x60, 0x35, 292, cdb), 957);
    EXPECT_EQ(sim::model().journal.violations.size(), 2u) << sim::model().journal.violations_text();
    // Only the complete request counts as a command; the broken write leaves none.
    ASSERT_EQ(sim::model().journal.commands.size(), 1u);
    EXPECT_EQ(sim::model().journal.commands[0].tag, 0x35);
}

TEST_F(SimTest, ErrorAnswerPutsEveryFieldAtItsOffset) {
    const Bytes sense = pattern(40, 0x50);
    const Bytes data = pattern(700, 0x11);
    // The handler refers to the local sense and data, so it must not outlive this test; it is set
    // back to nullptr before the built-in answer is tried.
    ctrl->handler = [&](const sim::Command&) -> std::optional<sim::Reply> {
        sim::Reply r = sim::Reply::fail(0x02, 0x0405, sense, data);
        r.qualifier = 0x0607;
        r.count = 0x08090A0B;
        return r;
    };
    Answer a = pci(request(0x60, 0x44, 960, {0x85, 9}), 957);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(a.length, 957u);
    EXPECT_EQ(a.bytes[8], 0x93);
    EXPECT_EQ(a.bytes[6], 0x44);
    EXPECT_EQ(a.bytes[7], 0);
    EXPECT_EQ(a.flags(), 0x40);  // first, not last: 700 bytes do not fit
    EXPECT_EQ(a.ms(), 960);
    // The error fields follow the 13-byte header, low byte first. Every value has different bytes,
    // so a wrong offset or order cannot pass unnoticed.
    EXPECT_EQ(sim::le16(a.bytes, 13), 0x0607);
    EXPECT_EQ(sim::le16(a.bytes, 15), 40);
    EXPECT_EQ(a.bytes[17], 0x02);
    EXPECT_EQ(a.bytes[18], 40);
    EXPECT_EQ(sim::le16(a.bytes, 19), 0x0405);
    EXPECT_EQ(sim::le32(a.bytes, 21), 0x08090A0Bu);
    EXPECT_EQ(Bytes(a.bytes.begin() + 33, a.bytes.begin() + 73), sense);
    // The sense area is always 256 bytes, 33 to 288. With 40 bytes of sense, the other 216 are
    // zero and the read data begins at 289.
    EXPECT_EQ(Bytes(a.bytes.begin() + 73, a.bytes.begin() + 289), Bytes(216, 0));
    Bytes got(a.bytes.begin() + 289, a.bytes.end());
    // 668 of the 700 bytes fit here, which leaves 32 for the second fragment.
    ASSERT_EQ(got.size(), 957u - 289u);
    // The rest of the read data follows in an error fragment, again from byte 13.
    Answer b = pci(continuation(0x44, 1, 960), 957);
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.bytes[8], 0x93);
    EXPECT_EQ(b.flags(), 0x20 | 1 << 2);
    got.insert(got.end(), b.bytes.begin() + 13, b.bytes.end());
    EXPECT_EQ(got, data);
    expect_clean();

    // The built-in ATA answer: CHECK CONDITION with the registers in a descriptor sense.
    ctrl->handler = nullptr;
    // The eleven registers have different values, so their order is checked as well.
    ctrl->ata.regs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x51};
    Answer c = pci(request(0x60, 0x45, 292, {0x85, 7}), 289);
    ASSERT_EQ(c.bytes.size(), 289u);
    EXPECT_EQ(c.bytes[17], 2);
    EXPECT_EQ(c.bytes[33], 0x72);
    // The descriptor begins 8 bytes into the sense data with code 9 and length 12. Its registers
    // start at its fourth byte, so they lie at 11 to 21 of the sense data.
    EXPECT_EQ(c.bytes[33 + 8], 9);
    EXPECT_EQ(c.bytes[33 + 9], 12);
    EXPECT_EQ(Bytes(c.bytes.begin() + 33 + 11, c.bytes.begin() + 33 + 22),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x51}));
}

TEST_F(SimTest, CapacityIsNeverOverrun) {
    ctrl->set_bmic(0x11, 0, 0, pattern(900, 1));
    const Bytes cdb = bmic_cdb(true, 0x11, 900);

    // The fault makes the answer claim 500 bytes more than the 400 offered.
    sim::model().inject({.kind = sim::FaultKind::kOversize, .value = 500});
    Answer a = pci(request(0x60, 1, 960, cdb), 400);
    EXPECT_EQ(a.length, 900u);                                            // reported beyond the capacity ...
    EXPECT_EQ(sim::model().journal.messages.back().answer.size(), 400u);  // ... written within it

    // An error answer cannot fit 100 bytes: only 100 are written.
    ctrl->set_bmic_error(0x12, 0, 0, sim::Reply::check_condition(5, 0x24, 0));
    a = pci(request(0x60, 2, 292, bmic_cdb(true, 0x12, 16)), 100);
    // The full error answer is 13 + 20 + 256 = 289 bytes, and that length is reported although
    // only 100 bytes were written.
    EXPECT_EQ(a.length, 289u);
    EXPECT_EQ(sim::model().journal.messages.back().answer.size(), 100u);

    // A scripted raw answer longer than the capacity.
    sim::model().script({pattern(600, 5), 0, std::nullopt});
    a = pci(request(0x60, 3, 960, cdb), 50);
    EXPECT_EQ(a.length, 600u);
    // send() copies only the 50 bytes within the capacity, and they must be the start of the
    // script.
    EXPECT_EQ(a.bytes, pattern(50, 5));
}

TEST(SimDeviceList, FillsWholeEntriesWithinTheCapacity) {
    sim::reset();
    auto& m = sim::model();
    sim::Controller& c = m.add_controller(0x0B, 0, sim::make_uuid(0x90), 0xA1B2C3D4);
    m.add_entry(sim::DeviceEntry().medium(sim::kI2C).eid(0x0C).vendor(0x1234).byte(178, 0xEE));
    m.add_entry(c.entry(sim::kPCIe));

    // Room for two entries of 179 bytes and 100 bytes more. A third entry would end at 537, past
    // the 458 offered, and no partial entry is written.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[2 * 179 + 100]);
    uint32_t size = 2 * 179 + 100;
    ASSERT_EQ(mctp_get_dev_list(buffer.get(), &size), 0);
    ASSERT_EQ(size, 2u * 179u);
    const Bytes e(buffer.get(), buffer.get() + 179);
    // An entry has its medium at offset 2, the endpoint at 10, the UUID from 11 to 26 and the
    // vendor at 170, with numbers low byte first.
    EXPECT_EQ(sim::le32(e, 2), 2u);
    EXPECT_EQ(sim::le32(e, 6), 0xA1B2C3D4u);
    EXPECT_EQ(e[10], 0x0B);
    const auto uuid = sim::make_uuid(0x90);
    EXPECT_EQ(Bytes(e.begin() + 11, e.begin() + 27), Bytes(uuid.begin(), uuid.end()));
    EXPECT_EQ(sim::le16(e, 170), 0x9005);
    const Bytes f(buffer.get() + 179, buffer.get() + 358);
    EXPECT_EQ(sim::le32(f, 2), 1u);
    EXPECT_EQ(sim::le16(f, 170), 0x1234);
    EXPECT_EQ(f[178], 0xEE);

    m.dev_list_rc = 7;
    size = 179;
    EXPECT_EQ(mctp_get_dev_list(buffer.get(), &size), 7);
    // Takes the forced error back, or the next call would return 7 again.
    m.dev_list_rc.reset();
    m.dev_list_raw = pattern(1000, 1);
    // The reported size is set apart from the raw bytes: 20000 is claimed, 1000 are at hand and
    // only the 300 offered are written.
    m.dev_list_size = 20000;
    size = 300;
    ASSERT_EQ(mctp_get_dev_list(buffer.get(), &size), 0);
    EXPECT_EQ(size, 20000u);
    EXPECT_EQ(Bytes(buffer.get(), buffer.get() + 300), pattern(300, 1));
    // Every call is journaled with the capacity it offered, also the one that failed.
    EXPECT_EQ(m.journal.dev_list_reads, (std::vector<uint32_t>{458, 179, 300}));
}

TEST(SimDefault, FirstUseLoadsTheDefaultController) {
    // Removes any setup left by earlier tests, so that the list call below is the first use.
    sim::model().unconfigure();
    // 11456 bytes are room for 64 entries of 179.
    uint8_t list[11456];
    uint32_t size = sizeof list;
    ASSERT_EQ(mctp_get_dev_list(list, &size), 0);
    // Two controllers, each on both media (the first one's entries first).
    ASSERT_EQ(size, 4u * 179u);
    const Bytes l(list, list + size);
    // The PCIe entry comes before the I2C one. The same number at offset 6 and the same UUID show
    // that both belong to one controller.
    EXPECT_EQ(sim::le32(l, 2), 2u);
    EXPECT_EQ(sim::le32(l, 179 + 2), 1u);
    EXPECT_EQ(sim::le32(l, 6), sim::le32(l, 179 + 6));
    EXPECT_EQ(Bytes(l.begin() + 11, l.begin() + 27), Bytes(l.begin() + 179 + 11, l.begin() + 179 + 27));
    EXPECT_EQ(sim::le16(l, 179 + 170), 0x9005);

    // The physical report: the header gives the full length even when the answer is cut.
    const Bytes report = {0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0, 150, 0, 0};
    Answer a = send(sim::kI2C, sim::defaults::kI2cEid, request(0x60, 0, 392, report), 389);
    ASSERT_EQ(a.rc, 0);
    // The CDB asks for 150 bytes, and that limit cuts the report, not the capacity of 389.
    ASSERT_EQ(a.bytes.size(), 13u + 150u);
    EXPECT_EQ(sim::be32(a.bytes, 13), sim::model().controller().physical().size() * 24u);
    // Drive 300 is the fifth entry: byte 6 = 300 & 0xFF, byte 7 & 0x3F = 2, byte 3 & 0x3F = 0.
    const size_t e = 13 + 8 + 4 * 24;
    // The offset is 13 + 8 + 96 = 117: the answer header, the report header and four entries of 24
    // bytes. The fifth entry ends at 141, within the 163 bytes received.
    EXPECT_EQ(a.bytes[e + 6], 300 & 0xFF);
    EXPECT_EQ(a.bytes[e + 7] & 0x3F, 2);
    EXPECT_EQ(a.bytes[e + 3] & 0x3F, 0);

    // A LUN-addressed command reaches the drive; a LUN nobody has gets CHECK CONDITION.
    sim::Controller& c = *sim::model().controllers()[0];
    const sim::Lun lun = c.physical()[4]->entry.lun();
    // A READ(16) of one block at block address 2, the block that is filled just below.
    const Bytes read16 = {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0};
    c.physical()[4]->write_blocks(2, pattern(512, 4));
    a = send(sim::kPCIe, sim::defaults::kPcieEid, request(0x60, 1, 804, read16, {}, Bytes(lun.begin(), lun.end())),
             801);
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(a.bytes[8], 0x92);
    EXPECT_EQ(Bytes(a.bytes.begin() + 13, a.bytes.end()), pattern(512, 4));
    // The two LUN bytes are padded with zeros to an address that no device has.
    a = send(sim::kPCIe, sim::defaults::kPcieEid, request(0x60, 2, 804, read16, {}, {9, 9}), 801);
    EXPECT_EQ(a.bytes[8], 0x93);
    EXPECT_EQ(a.bytes[17], 2);
    // Refusing an unknown LUN is an ordinary answer and not a violation in the journal.
    EXPECT_TRUE(sim::model().clean()) << sim::model().journal.violations_text();
}

}  // namespace
