// IDENTIFY_CONTROLLER in the controller section, over identify replies laid
// out by offset in the simulated controller.
#include <functional>
#include <string>
#include <vector>

#include "kv_test.h"
#include "report_calls.h"

namespace {

using namespace kvtest;
using namespace reporttest;
namespace id = sim::fixture::identify;

constexpr size_t kControllerFlags = 41, kRedundantControllerStatus = 107, kRedundantFailureReason = 108;
constexpr size_t kActiveROMStatus = 133, kRebootReason = 527;

class Identify : public CdaTest {
protected:
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        CdaTest::TearDown();
    }
    sim::Buffer& reply() { return fx().identify(); }
    // The calls inside the IDENTIFY_CONTROLLER buffer of a fresh report.
    std::vector<Call> report() {
        DC_DestroyDiagnosticReport(report_);
        uninit();
        init();
        report_ = DC_CreateDiagnosticReport(cda());
        install_all(report_);
        calls().clear();
        DC_GenerateDiagnosticReport(report_);
        std::vector<Call> inside;
        bool in = false;
        for (const Call& c : calls()) {
            if (c.level == 6 && c.name == "IDENTIFY CONTROLLER") {
                in = c.start;
                continue;
            }
            if (in) inside.push_back(c);
        }
        return inside;
    }
    PDIAG_REPORT report_ = nullptr;
};

// The start calls of properties and tables of that name.
std::vector<Call> named(const std::vector<Call>& of, const std::string& name) {
    std::vector<Call> v;
    for (const Call& c : of)
        if ((c.level == 7 || c.level == 8) && c.start && c.name == name) v.push_back(c);
    return v;
}

TEST_F(Identify, ZeroReplyReportsZerosAndOnlyTheClearBitRows) {
    reply() = sim::Buffer(id::kSize);
    const std::vector<Call> zero = report();
    ASSERT_FALSE(zero.empty());
    // Every field is there once, bActiveROMStatus twice (tables hold only rows
    // and cells).
    size_t fields = 0;
    for (const Call& c : zero) fields += c.start && (c.level == 7 || c.level == 8) ? 1 : 0;
    EXPECT_EQ(fields, 126u);
    for (const Call& c : zero) {
        if (!c.start || (c.level != 7 && c.level != 8)) continue;
        SCOPED_TRACE(c.name);
        if (c.type == DIAG_TYPE_INTEGER) EXPECT_EQ(c.value, 0u);
        if (c.type == DIAG_TYPE_STRING) EXPECT_EQ(c.text, "");
        if (c.type == DIAG_TYPE_RAW) EXPECT_EQ(c.text, std::string(2 * c.size, '0'));
        if (c.level == 8 && c.name != "Redundant Controller Status" && c.name != "Active ROM Status")
            EXPECT_EQ(table_rows(zero, c.name), std::vector<std::string>{});
    }
    EXPECT_EQ(table_rows(zero, "Redundant Controller Status"),
              std::vector<std::string>{"Position=0|Value=0|Description=External"});
    EXPECT_EQ(table_rows(zero, "Active ROM Status"),
              std::vector<std::string>{"Position=0|Value=0|Description=Image A Active"});
    // The four map fields are integers of 2 bytes.
    for (const char* map : {"Offset To Extended Drive Present Map", "Offset To Extended External Drive Map",
                            "Offset To Extended Non Disk Map", "Offset To Zoned In Drive Map"}) {
        SCOPED_TRACE(map);
        const std::vector<Call> m = named(zero, map);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].level, 7);
        EXPECT_EQ(m[0].size, 2u);
    }
    // Bytes that are not reported change nothing.
    for (size_t at : {size_t{115}, size_t{495}, size_t{526}, size_t{629}, size_t{1023}}) reply().put_u8(at, 0xFF);
    EXPECT_EQ(report(), zero);
}

TEST_F(Identify, FeaturePagesDecideTheFormOfTheFlagFields) {
    struct Case {
        const char* name;
        bool pages;
        uint8_t controller_flags;
        std::vector<std::string> controller_rows;
        int flag_level;  // of bMoreControllerFlags and dwYetMoreControllerFlags
    };
    const Case kCases[] = {
        {"pages: only the first row",
         true,
         0xFF,
         {"Position=0|Description=Boot block flash ROM installed|Status=Error"},
         7},
        {"no pages: both rows of bit 0",
         false,
         0x01,
         {"Position=0|Description=Boot block flash ROM installed|Status=Error",
          "Position=0|Description=Error: Boot block flash ROM installed|Status=Warning"},
         8},
        {"no pages, bit 1", false, 0x02, {"Position=1|Description=Diagnostic mode|Status=Warning"}, 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        fx().feature_pages_supported(c.pages);
        reply().put_u8(kControllerFlags, c.controller_flags);
        const std::vector<Call> r = report();
        EXPECT_EQ(table_rows(r, "Controller Flags"), c.controller_rows);
        for (const char* flags : {"More Controller Flags", "Yet More Controller Flags"}) {
            const std::vector<Call> f = named(r, flags);
            ASSERT_EQ(f.size(), 1u) << flags;
            EXPECT_EQ(f[0].level, c.flag_level) << flags;
        }
    }
}

TEST_F(Identify, MapOffsetsLocateBitmapsInsideTheBufferOnly) {
    struct Case {
        const char* name;
        uint16_t offset, max_devices;
        int level;      // 8: a PD bitmap table, 7: the offset as an integer
        uint32_t size;  // of the table, or the integer's width
    };
    const Case kCases[] = {
        {"inside", 700, 256, 8, 32},
        {"ending at the last byte", 992, 256, 8, 32},
        {"one byte past the end", 993, 256, 7, 2},
        {"far past the end", 0xFFFF, 384, 7, 2},
        {"zero", 0, 384, 7, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        reply()
            .put_u16(id::kOffsetToExtendedDrivePresentMap, c.offset)
            .put_u16(id::kMaximumPhysicalDevicesSupported, c.max_devices);
        if (c.level == 8) reply().put_bytes(c.offset, sim::Bytes(c.size, 0)).put_u8(c.offset + c.size - 1, 0x80);
        const std::vector<Call> r = report();
        const std::vector<Call> m = named(r, "Offset To Extended Drive Present Map");
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].level, c.level);
        EXPECT_EQ(m[0].size, c.size);
        if (c.level == 7) EXPECT_EQ(m[0].value, c.offset);
        if (c.level == 8) {
            // The last bit of the bitmap names the last device it covers.
            const std::vector<std::string> set = table_rows(r, "Offset To Extended Drive Present Map");
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ(set[0].rfind("Number=" + std::to_string(c.size * 8 - 1) + "|", 0), 0u) << set[0];
        }
    }
}

TEST_F(Identify, BitAndValueTexts) {
    reply().put_u32(kRebootReason, 0x80000000u).put_u8(kRedundantFailureReason, 11);
    reply().put_u8(kActiveROMStatus, 0x21).put_u8(kRedundantControllerStatus, 0x09);
    const std::vector<Call> r = report();
    EXPECT_EQ(table_rows(r, "Reboot Reason"),
              std::vector<std::string>{"Position=31|Value=1|Description=Required cold boot"});
    const std::vector<Call> reason = named(r, "Redundant Failure Reason");
    ASSERT_EQ(reason.size(), 1u);
    EXPECT_EQ(reason[0].description, "Unknown");
    // The integer, then its bit table under the same name.
    const std::vector<Call> rom = named(r, "Active ROM Status");
    ASSERT_EQ(rom.size(), 2u);
    EXPECT_EQ(rom[0].level, 7);
    EXPECT_EQ(rom[1].level, 8);
    EXPECT_EQ(table_rows(r, "Active ROM Status"),
              (std::vector<std::string>{"Position=0|Value=1|Description=Image B Active",
                                        "Position=5|Value=1|Description=CPU executing directly from Flash ROM"}));
    EXPECT_EQ(table_rows(r, "Redundant Controller Status"),
              (std::vector<std::string>{"Position=0|Value=1|Description=Internal",
                                        "Position=3|Value=1|Description=Realy asymmetrical active"}));
    for (const auto& [value, text] :
         std::vector<std::pair<uint8_t, std::string>>{{0, "(null)"}, {3, "Fail: ICL not established"}}) {
        reply().put_u8(kRedundantFailureReason, value);
        const std::vector<Call> again = named(report(), "Redundant Failure Reason");
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].description, text);
    }
}

}  // namespace
