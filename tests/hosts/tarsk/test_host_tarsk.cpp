// The deferred drive update: containers compared byte for byte with ones laid
// out here from the documented offsets, the chunked transfer, the commit and
// the read-back against the simulated controller. The host supplies the
// library's local-time call, so every container carries one known clock.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "korvane.h"
#include "kv_test.h"
#include "operations.h"

// Ignores the time passed in and gives 27 December 2026, 20:35:09 each time. The month counts from
// 0 and the year from 1900, as in the C library, so a container shows month 12 and year 2026,
// stored low byte first as 0xEA 0x07. Without a fixed clock the status block and its CRC would
// change from run to run, and the byte-for-byte comparisons could not work.
extern "C" struct tm* OV_localtime(const time_t*) {
    static struct tm fixed;
    fixed = {};
    fixed.tm_sec = 9;
    fixed.tm_min = 35;
    fixed.tm_hour = 20;
    fixed.tm_mday = 27;
    fixed.tm_mon = 11;
    fixed.tm_year = 2026 - 1900;
    return &fixed;
}

namespace {

namespace dd = sim::deferred;
namespace pdr = sim::config::pd;
using sim::Buffer;
using sim::Bytes;

// The three BMIC commands of the update, by which the journal is searched: one write for each
// chunk, then the commit, then the read-back of what the controller holds.
constexpr uint8_t kWrite = 0x36, kCommit = 0x37, kSense = 0x27;

// Byte i is i * 13 + seed, kept to 8 bits: 1, 14, 27 and so on. As 13 is odd, the values repeat
// only after 256 bytes, so data that is shifted by a few bytes or taken from a wrong offset shows
// up in a comparison.
Bytes image_of(size_t size, uint8_t seed = 1) {
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 13 + seed);
    return image;
}

// One 40-byte record.
Bytes command(uint8_t kind, Bytes block, uint16_t first = 0, uint16_t second = 0) {
    Buffer r(dd::kRecordBytes);
    r.put_u8(0, 'S').put_u8(1, 60).put_u8(2, kind).put_u16(16, first).put_u16(18, second);
    // The block's length goes in byte 23 and the block itself starts at 24. A 40-byte record
    // therefore has room for a block of up to 16 bytes; the longest used here has 10.
    r.put_u8(23, static_cast<uint8_t>(block.size())).put_bytes(24, block);
    return r.bytes;
}
// The length counts the code byte and the parameter, so it is 3 when the 16-bit parameter is in
// use and 1 for a code alone.
Bytes control(uint8_t length, uint8_t code, uint16_t parameter) {
    Buffer r(dd::kRecordBytes);
    r.put_u8(0, 'C').put_u8(23, length).put_u8(24, code).put_u16(25, parameter);
    return r.bytes;
}
// High byte first, unlike the container's own 32-bit fields. Bits above the low 24 are dropped;
// 70000, or 0x011170, gives 01 11 70.
Bytes be24(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
// The block is 10 bytes: 0x3B, the mode, a zero, the offset and length in 3 bytes each, and a
// closing zero. For a length of 32768 the three bytes are 00 80 00. The same offset and length are
// stored again in the record at 8 and 12, as 32-bit values.
Bytes data_record(uint8_t mode, uint32_t offset, uint32_t length) {
    Bytes block = {0x3B, mode, 0};
    for (uint8_t b : be24(offset)) block.push_back(b);
    for (uint8_t b : be24(length)) block.push_back(b);
    block.push_back(0);
    Buffer r(command(4, block));
    r.put_u32(8, offset).put_u32(12, length);
    return r.bytes;
}
// The fixed records below surround the data records. Which of them a container gets depends on the
// mode, as the layout test lists.
const Bytes kRequestSense = command(1, {0x03, 0, 0, 0, 0, 0});
const Bytes kSettle = control(3, 1, 10000), kActivate = control(1, 2, 0), kWait = control(3, 1, 2000);
const Bytes kStartUnit = command(1, {0x1B, 0, 0, 0, 0x80, 0}, 120, 500);
const Bytes kTestUnitReady = command(1, {0, 0, 0, 0, 0, 0}, 120, 500);
// Same 0x3B command as a data record, with mode byte 0x0E, which is 14, but with offset and length
// zero and a kind of its own, 100.
const Bytes kClosing = command(100, {0x3B, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0});

// What the simulated drive reports and what the expected container must repeat. Both sides are
// made from the same object, so a case that changes one field changes it in both. The sas flag
// selects the device type on the drive and the minimum engine version in the container.
struct Identity {
    std::string model = "KVSIM   SAS-HDD-1200";
    std::string serial = "KV0000SAS";
    std::string revision = "A3C0";
    bool sas = true;
};

// The 20-byte serial field as a controller expects it.
Bytes serial_field(const std::string& serial) {
    Bytes field(20, 0);
    // A serial shorter than 16 is right-aligned in the first 16 bytes with spaces before it, and
    // the last 4 bytes stay zero. "KV0000SAS" has 9 characters, so 7 spaces come first.
    if (serial.size() < 16) {
        std::fill(field.begin(), field.begin() + 16 - serial.size(), ' ');
        std::copy(serial.begin(), serial.end(), field.begin() + 16 - serial.size());
    } else {
        // From 16 characters on the serial starts at byte 0 without padding; anything beyond 20 is
        // dropped.
        std::copy(serial.begin(), serial.begin() + std::min<size_t>(serial.size(), 20), field.begin());
    }
    return field;
}

// Builds the expected container without using the library: a 48-byte header, 44 bytes of status,
// the request with its 40-byte records, then the image. The request has 112 fixed bytes, so the
// data begins at 48 + 44 + 112 + 40n, which is 204 + 40n. With 7 records that is a request of 392
// bytes and data at 484.
Bytes golden(const Identity& id, const std::vector<Bytes>& records, const Bytes& image) {
    const uint32_t n = static_cast<uint32_t>(records.size());
    const uint32_t request_size = 112 + 40 * n, data_offset = 204 + 40 * n;
    Buffer c(data_offset + image.size());
    c.put_text(0, "rBlC", 4).put_u32(dd::kHeaderSize, 48).put_u32(dd::kStatusOffset, 48).put_u32(dd::kStatusSize, 44);
    c.put_u32(dd::kRequestOffset, 92).put_u32(dd::kRequestSize, request_size).put_u32(dd::kDataOffset, data_offset);
    c.put_u32(dd::kDataSize, static_cast<uint32_t>(image.size()));
    const size_t s = dd::kStatusAt, r = dd::kRequestAt;
    c.put_u32(s, 44).put_u32(s + dd::kStatus, 1);
    // The clock given by OV_localtime above, as day, month, year and as second, minute, hour.
    c.put_bytes(s + dd::kRequestDate, Bytes{27, 12, 0xEA, 0x07}).put_bytes(s + dd::kRequestTime, Bytes{9, 35, 20, 0});
    c.put_text(s + dd::kOldRomVersion, id.revision, 4);
    c.put_u32(r, 112).put_u32(r + dd::kFlags, 4).put_text(r + dd::kComponentName, "KORVN 6.45.7", 32);
    c.put_text(r + dd::kComponentVersion, id.revision, 4).put_text(r + dd::kComponentRomVersion, id.revision, 4);
    c.put_text(r + dd::kMinimumEngineVersion, id.sas ? "0101" : "0102", 4);
    c.put_text(r + dd::kDeviceVendorId, id.model.substr(0, 8), 8);
    // substr throws when the start lies beyond the end, so a model such as "KV" needs the size
    // check. The first 8 characters are the vendor and the next 16 at most the product.
    c.put_text(r + dd::kDeviceProductId, id.model.size() > 8 ? id.model.substr(8) : "", 16);
    c.put_text(r + dd::kDeviceFwRevision, id.revision, 4).put_bytes(r + dd::kDeviceSerialNumber, serial_field(id.serial));
    c.put_u32(r + dd::kInstructionOffset, 112).put_u32(r + dd::kInstructionCount, n).put_u32(r + dd::kInstructionSize, 40);
    for (uint32_t i = 0; i < n; ++i) c.put_bytes(dd::kRecordsAt + 40 * i, records[i]);
    c.put_bytes(data_offset, image);
    const uint8_t* p = c.data();
    // The CRCs come last, when every byte they cover is in place. The header's own is last of all,
    // because it covers bytes 12 to 47 of the header, which include the data CRC stored just
    // before it in the same chain.
    c.put_u32(dd::kStatusCrc, dd::crc32(p + s, 44)).put_u32(dd::kRequestCrc, dd::crc32(p + r, request_size));
    c.put_u32(dd::kDataCrc, dd::crc32(p + data_offset, image.size())).put_u32(dd::kHeaderCrc, dd::crc32(p + 12, 36));
    return c.bytes;
}

// The first offset at which the two differ, or -1.
long first_difference(const Bytes& a, const Bytes& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    // When one is the beginning of the other, the answer is the length of the shorter, so a
    // container cut short or too long does not pass as equal.
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// Owns a container made by OV_CreateTarsk and destroys it at the end of the scope, also when an
// ASSERT leaves the test early. It must not be copied, since both copies would then destroy the
// same pointer. A null from a failed build is accepted and reads as no bytes.
struct Container {
    void* p = nullptr;
    explicit Container(void* c) : p(c) {}
    ~Container() { OV_DestroyTarsk(p); }
    Bytes bytes() const {
        const auto* b = static_cast<const uint8_t*>(p);
        return p ? Bytes(b, b + OV_TarskSize(p)) : Bytes{};
    }
};

// Each test gets its drive, firmware model and deferred-update model through ready(), or sets them
// up by hand when it needs something in between.
class Tarsk : public kvtest::CdaTest {
protected:
    // Drive 0 of the default server with the identity given.
    void drive(const Identity& id, uint16_t pd = 0) {
        Buffer& r = sim::config::pd_identify(ctrl(), pd);
        r.put_text(pdr::kFullLengthModel, id.model, 48).put_text(pdr::kDriveModel, id.model, 40);
        r.put_text(pdr::kSerialNumber, id.serial, 40).put_text(pdr::kFirmwareRevision, id.revision, 8);
        // The device type is 2 for a SAS drive and 1 for a SATA drive.
        r.put_u8(pdr::kDeviceType, id.sas ? 2 : 1);
    }
    // Starts from a fresh controller, lays out the drive and installs both models before init(),
    // so that the area is built from the finished setup. The returned model lets a test make steps
    // fail or look at what was committed. It can be called again inside a loop to begin each case
    // anew.
    dd::Model& ready(const Identity& id = {}, uint16_t pd = 0) {
        restart();
        drive(id, pd);
        sim::firmware::install(ctrl());  // no online activation running
        dd::Model& m = dd::install(ctrl());
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_EQ(init(), 1u);
        return m;
    }
};

TEST_F(Tarsk, ContainersMatchTheirLayoutByteForByte) {
    const Bytes small = image_of(1000), large = image_of(70000), middle = image_of(2500);
    struct Case {
        const char* name;
        uint16_t mode;
        const Bytes& image;
        uint32_t chunk;
        std::vector<Bytes> records;
        uint32_t size, request_size, data_offset;
    };
    // Each size is the image plus 204 plus 40 per record, so 1000 + 204 + 280 gives 1484. Chunked
    // modes get one data record per chunk, the last for the remainder: 70000 is twice 32768 and
    // 4464. Mode 14 ends its data with the closing write, while modes 5 and 7 settle and activate.
    // Mode 6 has no data records, yet its container still carries the image.
    const Case kCases[] = {
        {"whole image", 5, small, 0,
         {kRequestSense, data_record(5, 0, 1000), kSettle, kActivate, kWait, kStartUnit, kTestUnitReady},
         1484, 392, 484},
        {"chunks with the closing write", 14, large, 32768,
         {kRequestSense, data_record(14, 0, 32768), data_record(14, 32768, 32768), data_record(14, 65536, 4464),
          kClosing, kWait, kStartUnit, kTestUnitReady},
         70000 + 204 + 320, 432, 524},
        {"chunks, settled", 7, middle, 1000,
         {kRequestSense, data_record(7, 0, 1000), data_record(7, 1000, 1000), data_record(7, 2000, 500), kSettle,
          kActivate, kWait, kStartUnit, kTestUnitReady},
         2500 + 204 + 360, 472, 564},
        {"a mode without data records", 6, small, 0, {kRequestSense, kWait, kStartUnit, kTestUnitReady},
         1000 + 204 + 160, 272, 364},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ready();
        Container t(OV_CreateTarsk(cda(), 0, c.image.data(), static_cast<uint32_t>(c.image.size()), c.mode, c.chunk));
        ASSERT_NE(t.p, nullptr);
        const Bytes got = t.bytes();
        EXPECT_EQ(OV_TarskSize(t.p), c.size);
        EXPECT_EQ(sim::le32(got, dd::kRequestSize), c.request_size);
        EXPECT_EQ(sim::le32(got, dd::kDataOffset), c.data_offset);
        // Comparing by first difference gives the offset of a wrong byte on failure instead of two
        // long dumps.
        EXPECT_EQ(first_difference(got, golden(Identity{}, c.records, c.image)), -1);
    }
}

TEST_F(Tarsk, DriveIdentityFields) {
    const Bytes image = image_of(10);
    struct Case {
        const char* name;
        Identity id;
    };
    // Each case changes only the fields named and leaves the rest at their defaults, so a
    // difference points at that field.
    const Case kCases[] = {
        {"short serial right-aligned", {.serial = "ABC"}},
        {"serial of 16 from byte 0", {.serial = "0123456789ABCDEF"}},
        {"serial cut at 20", {.serial = "0123456789ABCDEFGHIJKLMN"}},
        {"short model and revision", {.model = "KV", .revision = "B1"}},
        {"long model cut", {.model = "KVSIMVENPRODUCT-NAME-LONGER-THAN-16"}},
        {"SATA drive's engine version", {.sas = false}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ready(c.id);
        Container t(OV_CreateTarsk(cda(), 0, image.data(), 10, 5, 0));
        ASSERT_NE(t.p, nullptr);
        const std::vector<Bytes> records = {kRequestSense, data_record(5, 0, 10), kSettle, kActivate,
                                            kWait,         kStartUnit,             kTestUnitReady};
        EXPECT_EQ(first_difference(t.bytes(), golden(c.id, records, image)), -1);
    }
    // "ABC": 13 spaces, the serial, 4 zero bytes.
    ready(Identity{.serial = "ABC"});
    Container t(OV_CreateTarsk(cda(), 0, image.data(), 10, 5, 0));
    const Bytes got = t.bytes();
    const Bytes field(got.begin() + dd::kRequestAt + dd::kDeviceSerialNumber,
                      got.begin() + dd::kRequestAt + dd::kDeviceSerialNumber + 20);
    // Spelled out by hand, so that an error in serial_field itself cannot hide behind the
    // comparison above.
    EXPECT_EQ(field, (Bytes{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'A', 'B', 'C', 0, 0, 0, 0}));
}

TEST_F(Tarsk, OneDataByteChangesDataAndHeaderCrcsOnly) {
    ready();
    Bytes image = image_of(1000);
    Container a(OV_CreateTarsk(cda(), 0, image.data(), 1000, 5, 0));
    // Flips one bit in the last byte of the image, so the data CRC must reach the very end.
    image[999] ^= 0x01;
    Container b(OV_CreateTarsk(cda(), 0, image.data(), 1000, 5, 0));
    const Bytes x = a.bytes(), y = b.bytes();
    // The status and request blocks are the same in both containers, thanks to the fixed clock.
    // The header CRC changes although only the data did, because it covers the stored data CRC.
    EXPECT_EQ(sim::le32(x, dd::kStatusCrc), sim::le32(y, dd::kStatusCrc));
    EXPECT_EQ(sim::le32(x, dd::kRequestCrc), sim::le32(y, dd::kRequestCrc));
    EXPECT_NE(sim::le32(x, dd::kDataCrc), sim::le32(y, dd::kDataCrc));
    EXPECT_NE(sim::le32(x, dd::kHeaderCrc), sim::le32(y, dd::kHeaderCrc));
}

TEST_F(Tarsk, CrcsAreLoggedInOrderBeforeTheyAreStored) {
    ready();
    const Bytes image = image_of(100);
    Container t(OV_CreateTarsk(cda(), 0, image.data(), 100, 5, 0));
    const Bytes got = t.bytes();
    char expected[4][64];
    // The expected lines are made from the CRCs found in the finished container, so the log and
    // the stored values must agree.
    std::snprintf(expected[0], 64, "Generating CRC for DDFF Status => 0x%08X\n", sim::le32(got, dd::kStatusCrc));
    std::snprintf(expected[1], 64, "Generating CRC for DDFF Request => 0x%08X\n", sim::le32(got, dd::kRequestCrc));
    std::snprintf(expected[2], 64, "Generating CRC for DDFF Data => 0x%08X\n", sim::le32(got, dd::kDataCrc));
    std::snprintf(expected[3], 64, "Generating CRC for DDFF => 0x%08X\n", sim::le32(got, dd::kHeaderCrc));
    std::vector<std::string> lines;
    // Other lines may be logged in between; only those that start with "Generating CRC" are kept,
    // in their order.
    for (const auto& l : kvtest::captured())
        if (l.text.rfind("Generating CRC", 0) == 0) lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{expected[0], expected[1], expected[2], expected[3]}));
}

TEST_F(Tarsk, BuilderRefusals) {
    ready();
    const Bytes image = image_of(64);
    struct Case {
        const char* name;
        PCDA area;
        const void* image;
        uint32_t size;
        uint16_t mode;
        uint32_t chunk;
        // Last, with a default, so that only the case about the drive number has to give it.
        uint32_t pd = 0;
    };
    uint8_t blank[64] = {};
    // The last case claims 0x7FFFFFFF bytes while the image has 64, so it must be refused on the
    // sizes alone, before any of the image is read. At one byte per record it would need more than
    // 85 billion bytes of records.
    const Case kCases[] = {
        {"null image", cda(), nullptr, 64, 5, 0},
        {"chunk 0 in mode 7", cda(), image.data(), 64, 7, 0},
        {"chunk 0 in mode 14", cda(), image.data(), 64, 14, 0},
        {"null area", nullptr, image.data(), 64, 5, 0},
        {"un-stamped area", reinterpret_cast<PCDA>(blank), image.data(), 64, 5, 0},
        {"drive beyond the area's records", cda(), image.data(), 64, 5, 0, 384},
        // 40 bytes per record of one byte each: beyond the 32-bit size fields.
        {"records beyond 32-bit sizes", cda(), image.data(), 0x7FFFFFFF, 7, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CreateTarsk(c.area, c.pd, c.image, c.size, c.mode, c.chunk), nullptr);
    }
    // Null is allowed in all three: the size is 0 and the other two do nothing.
    EXPECT_EQ(OV_TarskSize(nullptr), 0u);
    OV_DestroyTarsk(nullptr);
    _OV_FinalizeTarsk(nullptr);
}

// The image size whose mode-5 container has `total` bytes.
uint32_t image_for(uint32_t total) { return total - 204 - 7 * 40; }

TEST_F(Tarsk, FlashSendsWholeChunksCommitsAndComparesTheHeldRequest) {
    struct Case {
        const char* name;
        uint16_t pd;
        uint32_t total;
        uint32_t chunks;
    };
    // The totals are container sizes, not image sizes. A total of 32768 just fills one chunk and
    // takes an image of 32284 bytes; one byte more needs a second chunk. Drive 300 checks a number
    // that does not fit into 8 bits.
    const Case kCases[] = {
        {"one chunk", 0, 32768, 1},
        {"one byte more", 0, 32769, 2},
        {"drive above 255", 300, 40000, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        dd::Model& m = ready({}, c.pd);
        const Bytes image = image_of(image_for(c.total));
        // Built by the library for the same input, as the reference for what is sent and
        // committed.
        Container expected(OV_CreateTarsk(cda(), c.pd, image.data(), static_cast<uint32_t>(image.size()), 5, 0));
        // Leaves only the commands of the check and the flash to be counted below.
        sim::model().clear_journal();
        EXPECT_EQ(OV_CanFlashDeferredPhysicalDrive(cda(), c.pd, 5, 0, static_cast<uint32_t>(image.size())), 0u);
        ASSERT_EQ(OV_FlashDeferredPhysicalDrive(cda(), c.pd, 5, 0, image.data(), static_cast<uint32_t>(image.size())),
                  1u)
            << m.refusal;
        const auto writes = journal().bmic(kWrite);
        ASSERT_EQ(writes.size(), c.chunks);
        // The drive number is split: its low byte goes to the top of the address and its high byte
        // to the index. Drive 300 is 0x12C, which gives 0x2C000000 here and 0x0100 in the index.
        const uint32_t drive = static_cast<uint32_t>(c.pd & 0xFF) << 24;
        Bytes sent;
        for (uint32_t k = 0; k < c.chunks; ++k) {
            // The chunk number, counted from 1, is in bits 8 to 15 and the number of chunks in
            // bits 16 to 23. The first of two chunks for drive 300 has the address 0x2C020100.
            // Each field is 8 bits wide, which goes with the limit of 255 chunks tested in
            // CheckReasons.
            EXPECT_EQ(writes[k]->bmic_address(), drive | (k + 1) << 8 | c.chunks << 16);
            EXPECT_EQ(writes[k]->bmic_index(), c.pd & 0xFF00);
            // Every write is a full 32768 bytes, the last one too.
            ASSERT_EQ(writes[k]->write_data.size(), 32768u);
            sent.insert(sent.end(), writes[k]->write_data.begin(), writes[k]->write_data.end());
        }
        // The last chunk is zero-filled after the container's last byte.
        const Bytes whole = expected.bytes();
        ASSERT_EQ(whole.size(), c.total);
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + c.total), whole);
        // For the total of 40000 two chunks carry 65536 bytes, so 25536 zeros must follow the
        // container.
        EXPECT_EQ(Bytes(sent.begin() + c.total, sent.end()), Bytes(sent.size() - c.total, 0));
        const auto commits = journal().bmic(kCommit);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0]->bmic_address(), drive);
        EXPECT_EQ(commits[0]->bmic_index(), c.pd & 0xFF00);
        EXPECT_EQ(commits[0]->write_data, (Bytes{2, 0, 0, 0}));
        // The model put the chunks together again, and the result is the whole container without
        // the padding.
        EXPECT_EQ(m.committed[c.pd], whole);
        // A successful flash reads the held request back exactly once.
        ASSERT_EQ(journal().count_bmic(kSense, drive, c.pd & 0xFF00, true), 1u);
    }
}

TEST_F(Tarsk, FlashFailures) {
    const Bytes image = image_of(40000);
    struct Case {
        const char* name;
        void (*arrange)(dd::Model&);
        size_t chunks, commits;
    };
    // Chunks and commits are the numbers of commands that should have been sent. A failed chunk
    // stops the transfer at once and no commit follows. The last case succeeds in every command
    // and fails only because one bit of the held request was changed at commit.
    const Case kCases[] = {
        {"failed first chunk", [](dd::Model& m) { m.fail_chunk = 1; }, 1, 0},
        {"failed last chunk", [](dd::Model& m) { m.fail_chunk = 2; }, 2, 0},
        {"failed commit", [](dd::Model& m) { m.commit_ok = false; }, 2, 1},
        {"held request differs", [](dd::Model& m) { m.on_commit = [](dd::Held& h) { h.request[60] ^= 0x20; }; }, 2,
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        dd::Model& m = ready();
        c.arrange(m);
            // The 20000 is the chunk size of the data records, not of the transfer. It gives 8
            // records and a container of 40000 + 204 + 320 bytes, or 40524, which goes out in two
            // writes of 32768.
            EXPECT_EQ(OV_FlashDeferredPhysicalDrive(cda(), 0, 7, 20000, image.data(), 40000), 0u);
        EXPECT_EQ(journal().bmic(kWrite).size(), c.chunks);
        EXPECT_EQ(journal().bmic(kCommit).size(), c.commits);
        // Whatever happened, the held request is read and compared.
        EXPECT_EQ(journal().bmic(kSense).size(), 1u);
        EXPECT_TRUE(kvtest::logged("Sense Deferred Update Status shows mismatch in request"));
        // Both sides of the comparison are dumped, so the log shows what was expected and what the
        // controller held.
        for (const char* dump : {"Header", "Expected Request", "Actual Request", "Expected Status", "Actual Status"})
            EXPECT_TRUE(kvtest::logged(dump)) << dump;
    }
}

TEST_F(Tarsk, CheckReasons) {
    // The expected value is a set of reason bits, and 0 means that the flash is allowed.
    struct Case {
        const char* name;
        void (*arrange)(sim::Controller&, sim::firmware::Model&);
        uint32_t mode, chunk, size;
        uint32_t expected;
        uint32_t pd = 0;
    };
    auto none = [](sim::Controller&, sim::firmware::Model&) {};
    // The 484 is the 204 bytes around the image and records plus 7 records of 40. One byte more
    // takes the container to 256 chunks.
    constexpr uint32_t kLargest5 = 255 * 32768 - 484;  // a mode-5 container of exactly 255 chunks
    // The cases with size 0 show which checks end early: a bad mode or a running activation hides
    // the empty-image bit 0x20, while a revision of 5 characters is reported together with it. The
    // single-byte-chunk case has 205000 bytes, only 7 chunks as an image, but its 205006 records
    // of 40 bytes bring the container to 257. The last drive number, 0x10000, would become drive 0
    // if it were cut to 16 bits, and must be refused instead.
    const Case kCases[] = {
        {"allowed, whole", none, 5, 0, 1000, 0},
        {"allowed, chunks", none, 7, 4096, 70000, 0},
        {"bad mode ends the check", none, 6, 0, 0, 0x1},
        {"online activation ends the check",
         [](sim::Controller&, sim::firmware::Model& f) { f.ofa_raw = sim::firmware::kOfaPending; }, 5, 0, 0, 0x100},
        {"empty image", none, 5, 0, 0, 0x20},
        {"mode-5 image of 24 bits", none, 5, 0, 0x1000000, 0x10 | 0x800},
        {"no chunk size", none, 14, 0, 1000, 0x4},
        {"chunk of 24 bits", none, 7, 0x1000000, 1000, 0x8},
        {"255 chunks", none, 5, 0, kLargest5, 0},
        {"256 chunks", none, 5, 0, kLargest5 + 1, 0x800},
        {"records push past 255 chunks", none, 7, 1, 205000, 0x800},
        {"revision of 5", [](sim::Controller& c, sim::firmware::Model&) { sim::config::pd_identify(c, 0).put_text(pdr::kFirmwareRevision, "ABCDE", 8); },
         5, 0, 0, 0x400 | 0x20},
        {"not supported for configuration",
         [](sim::Controller& c, sim::firmware::Model&) { sim::config::pd_identify(c, 0).put_u8(pdr::kTRQSupport, 1); }, 5, 0, 1000, 0x2},
        {"identify unreadable",
         [](sim::Controller& c, sim::firmware::Model&) {
             // Makes the drive's identify read fail; the result is the same 0x200 as for a drive
             // that has no record.
             c.set_bmic_error(0x15, 0, 0, sim::Reply::illegal_request());
         },
         5, 0, 1000, 0x200},
        {"drive beyond the records", none, 5, 0, 1000, 0x200, 384},
        {"drive number wrapping 16 bits", none, 5, 0, 1000, 0x200, 0x10000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        // The arrangement is made before init(), so a case can change the drive or the firmware
        // state before the area is set up.
        c.arrange(ctrl(), sim::firmware::install(ctrl()));
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanFlashDeferredPhysicalDrive(cda(), c.pd, c.mode, c.chunk, c.size), c.expected);
    }
    uint8_t blank[64] = {};
    // Only a nonzero answer is asked for here, not a particular reason bit, as there is no usable
    // area to check.
    EXPECT_NE(OV_CanFlashDeferredPhysicalDrive(nullptr, 0, 5, 0, 10), 0u);
    EXPECT_NE(OV_CanFlashDeferredPhysicalDrive(reinterpret_cast<PCDA>(blank), 0, 5, 0, 10), 0u);
}

TEST_F(Tarsk, RefusedFlashSendsNothing) {
    ready();
    const Bytes image = image_of(100);
    // The builder does make a container for mode 6, as the layout test shows; it is the flash that
    // refuses this mode.
    EXPECT_EQ(OV_FlashDeferredPhysicalDrive(cda(), 0, 6, 0, image.data(), 100), 0u);
    EXPECT_EQ(OV_FlashDeferredPhysicalDrive(cda(), 0, 5, 0, nullptr, 100), 0u);
    EXPECT_EQ(OV_FlashDeferredPhysicalDrive(cda(), 0, 5, 0, image.data(), 0), 0u);
    // Unlike a transfer that fails on the way, a refused flash does not even read the held
    // request.
    EXPECT_EQ(journal().bmic(kWrite).size() + journal().bmic(kCommit).size() + journal().bmic(kSense).size(), 0u);
}

TEST_F(Tarsk, DeferredFlashInfoOfTheHeldStatus) {
    dd::Model& m = ready();
    // The info puts this byte in its high half and the first status byte in its low half: 0x12 and
    // 0x34 give 0x1234.
    m.held[0].status[dd::kGlobalStatus + 3] = 0x12;
    m.held[0].status[dd::kStatus] = 0x34;
    m.held[0].status[dd::kStatus + 1] = 0xFF;  // beyond byte 0: not reported
    EXPECT_EQ(OV_GetPhysicalDriveDeferredFlashInfo(cda(), 0), 0x1234u);
    uint8_t held[156];
    ASSERT_EQ(_OV_SenseDeferredUpdateStatus(cda(), 0, held), 1u);
    EXPECT_EQ(held[7], 0x12);
    // One read for the info call and one for the direct call: the held status is asked for anew
    // each time.
    EXPECT_EQ(journal().count_bmic(kSense, 0, 0, true), 2u);

    ctrl().set_bmic_error(kSense, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetPhysicalDriveDeferredFlashInfo(cda(), 0), 0u);
    // Nonzero filling makes it visible that the failed read still clears the caller's buffer.
    std::memset(held, 0xEE, sizeof held);
    EXPECT_EQ(_OV_SenseDeferredUpdateStatus(cda(), 0, held), 0u);
    EXPECT_EQ(held[7], 0u);  // zeroed before the read
    EXPECT_EQ(OV_GetPhysicalDriveDeferredFlashInfo(cda(), 384), 0u);
    EXPECT_EQ(_OV_SenseDeferredUpdateStatus(cda(), 0, nullptr), 0u);

    // A drive the update does not apply to is not asked.
    restart();
    sim::firmware::install(ctrl());
    // The same setting that CheckReasons expects to be reported as 0x2, not supported for the
    // configuration.
    sim::config::pd_identify(ctrl(), 0).put_u8(pdr::kTRQSupport, 1);
    // A held status is there to be found, so the 0 below comes from not asking and not from an
    // empty answer.
    dd::install(ctrl()).held[0].status[dd::kStatus] = 0x34;
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveDeferredFlashInfo(cda(), 0), 0u);
    EXPECT_EQ(journal().bmic(kSense).size(), 0u);
}

}  // namespace
