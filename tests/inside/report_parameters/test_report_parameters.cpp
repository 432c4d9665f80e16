// CONTROLLER_PARAMETERS and CACHE_CONFIG_STATUS as the report shows them, over
// heap buffers of exactly 360 and 512 bytes laid out by documented offset.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "diagc_controller.h"
#include "kv_test.h"
#include "report_calls.h"
#include "sim.h"

namespace {

using namespace reporttest;
using Lines = std::vector<std::string>;

// A heap copy of exactly the buffer's bytes: a read past it is caught.
struct Exact {
    // Sizes come from the simulated buffer and are never zero in this test file, so an empty
    // buffer gets no special treatment here.
    explicit Exact(const sim::Buffer& b) : p(new uint8_t[b.size()]), n(b.size()) {
        std::copy(b.bytes.begin(), b.bytes.end(), p.get());
    }
    kv::Bytes view() const { return {p.get(), static_cast<uint32_t>(n)}; }
    std::unique_ptr<uint8_t[]> p;
    size_t n;
};

// Fixture that turns the recorded calls into text lines, so that a test can compare a few rows of
// a long section without listing all of them.
class Sections : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        install_all(report_);
    }
    // Every start call, as "level name value" or "level name 'text'", with its description.
    Lines emitted() const {
        // End calls are skipped. Only levels 7, 8 and 10 carry a value; the others give just their
        // name, which is why an unnamed row reads "9 " with a trailing space.
        Lines v;
        for (const Call& c : calls()) {
            if (!c.start) continue;
            std::string s = std::to_string(c.level) + " " + c.name;
            if (c.level == 7 || c.level == 8 || c.level == 10) {
                s += c.type == DIAG_TYPE_INTEGER ? " " + std::to_string(c.value) : " '" + c.text + "'";
                // "(null)" is how the record marks a call that had no description, so it is left
                // out of the line and not taken for a text.
                if (c.description != "(null)") s += " (" + c.description + ")";
            }
            v.push_back(s);
        }
        return v;
    }
    // The lines from the one that starts with `first`, `count` of them.
    Lines from(const std::string& first, size_t count) const {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // The level is part of the prefix, which lets a test tell a table (8) from a plain field
        // (7) of the same name.
        const Lines all = emitted();
        auto it = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(first, 0) == 0; });
        // A missing line comes back as a readable entry, so the failed comparison names what was
        // sought and does not just show an empty list.
        if (it == all.end()) return {"missing: " + first};
        // The count is limited to the lines that remain, since an iterator past the end must not
        // be formed.
        return Lines(it, it + static_cast<ptrdiff_t>(std::min<size_t>(count, all.end() - it)));
    }
    // A line that is not found yields the number of lines, which is larger than every valid index,
    // so EXPECT_LT can never pass when its first line is missing.
    size_t position(const std::string& first) const {
        const Lines all = emitted();
        return static_cast<size_t>(
            std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(first, 0) == 0; }) -
            all.begin());
    }
};

// ---- CONTROLLER_PARAMETERS

constexpr size_t kParametersSize = 360;
constexpr size_t kTIROPassword = 136, kMoreNVRAMFlags = 200, kDriveWriteCachePolicy = 280;
constexpr size_t kPCIEOrderingMode = 290, kMaxPayload = 292, kMaxReadRequest = 293, kMRRSOverride = 294;
constexpr size_t kPrebootHealth = 295, kSoftwareName = 18, kTotalLength = 188;

// Sets a few bytes at known offsets, leaves the rest zero and compares only the rows that these
// bytes produce. The checks cover bit rows, the packed policy bytes, value texts and the order of
// the rows.
TEST_F(Sections, ControllerParametersFieldsInOrder) {
    sim::Buffer b(kParametersSize);
    b.put_text(kSoftwareName, "Firmware", 64, 0).put_u32(kTotalLength, 360).put_u32(kMoreNVRAMFlags, (1u << 22) | 0x5);
    b.put_u8(kDriveWriteCachePolicy, 0x39).put_u8(kDriveWriteCachePolicy + 5, 0xC0);
    b.put_u8(kPCIEOrderingMode, 1).put_u8(kPCIEOrderingMode + 1, 9).put_u8(kMaxPayload, 6).put_u8(kMaxReadRequest, 7);
    b.put_u8(kMRRSOverride, 6).put_u8(kPrebootHealth, 1);
    const Exact buffer(b);
    kv::diag::controller_parameters(report_, buffer.view());

    EXPECT_EQ(from("7 LED Flag", 1), (Lines{"7 LED Flag 0"}));
    EXPECT_EQ(from("7 Software Name", 1), (Lines{"7 Software Name 'Firmware'"}));
    // (1 << 22) | 5 is 4194309. Bits 0 and 2 are set as well but produce no row, while the table's
    // own value still contains them.
    EXPECT_EQ(from("8 More NVRAM Flags", 5),
              (Lines{"8 More NVRAM Flags 4194309", "9 ", "10 Position 22", "10 Value 1",
                     "10 Description 'Inactive spare drives will be spun down'"}))
        << "one row; the table carries every bit";
    // Each of the six bytes describes one drive type in pairs of bits. The pairs of 0x39, from the
    // lowest up, are 1, 2 and 3, and the row shows Enable, Disable and Unchanged.
    EXPECT_EQ(from("8 Drive Write Cache Policy", 7),
              (Lines{"8 Drive Write Cache Policy '3900000000c0'", "9 ", "10 Drive Type 'SAS HDD'",
                     "10 Configured 'Enable'", "10 Unconfigured 'Disable'", "10 HBA 'Unchanged'", "9 "}));
    // The sixth byte is 0xC0, whose only set bits are the top pair; the three reported pairs are
    // zero and read 'Default'.
    EXPECT_EQ(from("10 Drive Type 'NVME SSD'", 4),
              (Lines{"10 Drive Type 'NVME SSD'", "10 Configured 'Default'", "10 Unconfigured 'Default'",
                     "10 HBA 'Default'"}))
        << "bits 6-7 are not reported";
    const Lines pcie = from("7 PCIE Ordering Mode[0]", 6);
    // A fatal assertion, because the lines below index all six entries.
    ASSERT_EQ(pcie.size(), 6u);
    // The comparison starts at the value, so it covers the number and its description but not the
    // field's name.
    EXPECT_EQ(pcie[0].substr(pcie[0].find(" 1 ")), " 1 (Active PCIe Ordering Mode Relaxed)");
    EXPECT_EQ(pcie[1].substr(pcie[1].find(" 9 ")), " 9 (Pending PCIe Ordering Mode Unknown)");
    EXPECT_NE(pcie[2].find("6 (Current Max Payload Size 4096 bytes)"), std::string::npos) << pcie[2];
    EXPECT_NE(pcie[3].find("7 (Current PCIe Max Read Request Size Unknown)"), std::string::npos) << pcie[3];
    EXPECT_NE(pcie[4].find("6 (Pending PCIe Max Read Request Size Override Unknown)"), std::string::npos) << pcie[4];
    EXPECT_NE(pcie[5].find("1 (Do not report any errors)"), std::string::npos) << pcie[5];
    EXPECT_LT(position("7 Total Structure Length"), position("8 More NVRAM Flags"));
    EXPECT_TRUE(kvtest::captured().empty()) << kvtest::all_log();
}

// Printable, all-zero and all-0xFF contents must give the same four asterisks, so the report does
// not even reveal whether a value is set.
TEST_F(Sections, TheStoredPasswordIsNeverShown) {
    // The strings are built with an explicit length where needed: a plain literal of NUL bytes
    // would become an empty string, and put_bytes then reads four bytes from it.
    for (const std::string& stored : {std::string("s3cr"), std::string(4, '\0'), std::string("\xff\xff\xff\xff")}) {
        SCOPED_TRACE(stored);
        calls().clear();
        sim::Buffer b(kParametersSize);
        b.put_bytes(kTIROPassword, stored.data(), 4);
        const Exact buffer(b);
        kv::diag::controller_parameters(report_, buffer.view());
        EXPECT_EQ(from("7 TIRO Password", 1), (Lines{"7 TIRO Password '****'"}));
        // Looks through every recorded call, end calls included, so that the text cannot slip out
        // through another field either.
        for (const Call& c : calls()) EXPECT_EQ(c.text.find("s3cr"), std::string::npos) << c.name;
    }
}

// Zero has a meaning that depends on the field: an ordering mode of 0 is Strict, whereas a payload
// or read request size of 0 is Unknown. Each text must occur exactly once, which also catches a
// row that is emitted twice.
TEST_F(Sections, ZeroParametersReportTheirZeroRows) {
    const Exact buffer{sim::Buffer(kParametersSize)};
    kv::diag::controller_parameters(report_, buffer.view());
    const Lines all = emitted();
    for (const char* text : {"(Active PCIe Ordering Mode Strict)", "(Pending PCIe Ordering Mode Strict)",
                             "(Current Max Payload Size Unknown)", "(Current PCIe Max Read Request Size Unknown)",
                             "(No Pending PCIe Max Read Request Size Override Setting)", "(Report all errors)",
                             "'Inactive spare drives will not be spun down'"})
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != l.npos; }),
                  1)
            << text;
    // One 'Default' for each of the six policy bytes.
    EXPECT_EQ(std::count(all.begin(), all.end(), "10 Configured 'Default'"), 6);
}

// ---- CACHE_CONFIG_STATUS

constexpr size_t kCacheSize = 512;
constexpr size_t kDisabledMapAt = 9, kFailureMapAt = 11, kReadDisabledMapAt = 13, kMaxLogical = 20;
constexpr size_t kWriteDisabledMapAt = 22, kFailedBatteries = 208, kRequiredBackupPowerType = 256;

// The two bytes at kFailureMapAt hold the offset of a map, and the map has one bit for each
// logical drive. For 64 drives it takes 8 bytes, so 504 is the last offset that fits in 512 bytes
// and 505 falls back to an integer row. With 7 drives the division by 8 leaves no bytes, and the
// table opens empty.
TEST_F(Sections, CacheMapsAreBitmapsInsideTheBufferOrTheirOffset) {
    struct Case {
        const char* name;
        uint16_t at, max_logical;
        Lines shown;
    };
    const Case kCases[] = {
        {"map at 300 over 64 drives", 300, 64,
         {"8 Offset To Extended Cache Failure Map '0001000000000000'", "9 ", "10 Logical Drive 8"}},
        {"fewer than 8 drives: no bytes", 300, 7, {"8 Offset To Extended Cache Failure Map ''", "7 Offset To Extended Read Cache"}},
        {"last whole map", 504, 64, {"8 Offset To Extended Cache Failure Map '0001000000000000'", "9 ", "10 Logical Drive 8"}},
        {"a map that would leave the buffer", 505, 64, {"7 Offset To Extended Cache Failure Map 505"}},
        {"no map", 0, 64, {"7 Offset To Extended Cache Failure Map 0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        sim::Buffer b(kCacheSize);
        b.put_u16(kFailureMapAt, c.at).put_u16(kMaxLogical, c.max_logical);
        // Sets bit 0 of the map's second byte, which is logical drive 8. Nothing is written if
        // there is no map or if the byte would fall outside the buffer.
        if (c.at && c.at + 1u < kCacheSize) b.put_u8(c.at + 1u, 0x01);
        const Exact buffer(b);
        kv::diag::cache_config_status(report_, buffer.view());
            // The search key is the expected first line cut after " Map", so it holds the level
            // and the name but not the value.
            Lines got = from(c.shown[0].substr(0, c.shown[0].find(" Map") + 4), c.shown.size());
        // Each line found is cut to the length of the expected one, so an expectation may give
        // only the beginning of a line, as the second line of the 7-drive case does.
        for (size_t i = 0; i < got.size() && i < c.shown.size(); ++i)
            if (got[i].size() > c.shown[i].size()) got[i].resize(c.shown[i].size());
        EXPECT_EQ(got, c.shown);
    }
    EXPECT_TRUE(kvtest::captured().empty()) << kvtest::all_log();
}

// Runs through each known power type and one value beyond them, which must read "Unknown" while
// the number itself is still shown.
TEST_F(Sections, CacheConfigStatusOrderAndBackupPowerTexts) {
    struct Case {
        uint8_t type;
        const char* text;
    };
    for (const Case& c : {Case{0, "None"}, Case{1, "SuperCap"}, Case{2, "Battery"}, Case{3, "ZOL Dravel"},
                          Case{4, "Unknown"}}) {
        SCOPED_TRACE(c.text);
        calls().clear();
        sim::Buffer b(kCacheSize);
        b.put_u8(kRequiredBackupPowerType, c.type).put_u16(kFailedBatteries, 3);
        b.put_u16(kDisabledMapAt, 0).put_u16(kReadDisabledMapAt, 0).put_u16(kWriteDisabledMapAt, 0);
        const Exact buffer(b);
        kv::diag::cache_config_status(report_, buffer.view());
        const Lines power = from("7 Required Backup Power Type", 1);
        ASSERT_EQ(power.size(), 1u);
        EXPECT_EQ(power[0], "7 Required Backup Power Type " + std::to_string(c.type) + " (" + c.text + ")");
    }
    // The record is cleared at the start of every pass, so these checks after the loop look at the
    // calls of the last case only.
    EXPECT_LT(position("7 Overridden Posted Read Memory Mi B"), position("7 Failed Batteries"));
    EXPECT_LT(position("7 Overridden Posted Write Memory"), position("7 Failed Batteries"));
    EXPECT_EQ(from("7 Failed Batteries", 1), (Lines{"7 Failed Batteries 3"}));
}

}  // namespace
