// The logical-drive section of the report over the simulated controller's
// default configuration: its messages, its buffers and what the complete
// status holds beyond its fixed part.
#include <algorithm>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "fixture.h"
#include "kv_test.h"
#include "report_calls.h"

namespace {

using namespace reporttest;
namespace lds = sim::config::lds;
namespace ldc = sim::config::ldc;

constexpr uint16_t kLD = 0;
constexpr uint8_t kLogicalDrive = 3;

// What one logical drive's section held.
struct LDSection {
    std::vector<std::string> messages;  // "severity text"
    std::vector<std::string> buffers;   // "name/size", outer buffers only
    std::vector<Call> calls;
};

// Picks one drive's calls out of the recorded stream. The level 2 start for this drive opens the
// collection and its level 2 end stops the loop. Neither of the two is stored, so calls holds only
// what lies between them. If the section never opened, all three lists come back empty.
LDSection logical_drive_section(uint16_t ld) {
    LDSection s;
    bool in = false;
    int depth = 0;
    for (const Call& c : calls()) {
        const bool self = c.level == 2 && c.device_type == kLogicalDrive && c.device_number == ld;
        if (self) {
            in = c.start;
            if (!in) break;
            continue;
        }
        if (!in) continue;
        s.calls.push_back(c);
        if (c.level == 4 && c.start) s.messages.push_back(std::to_string(c.severity) + " " + c.text);
        // Each buffer start raises depth, but only one that finds it at 0 is listed. A buffer
        // opened inside another sees 1, stays out of the list, and still counts so that its own
        // end call brings depth back to 1 and not to 0.
        if (c.level == 6 && c.start && depth++ == 0) s.buffers.push_back(c.name + "/" + std::to_string(c.size));
        if (c.level == 6 && !c.start) --depth;
    }
    return s;
}

// The start calls of the fields inside buffer `name`, as "level name value".
std::vector<std::string> fields_of(const LDSection& s, const std::string& name) {
    std::vector<std::string> v;
    bool in = false;
    for (const Call& c : s.calls) {
        // The buffer's own start and end switch collection on and off. A nested buffer of another
        // name leaves the switch alone: its level 6 start is dropped by the level test below,
        // while the fields inside it are listed with the rest.
        if (c.level == 6 && c.name == name) {
            in = c.start;
            continue;
        }
        if (!in || !c.start || c.level < 7) continue;
        // Integers are written bare and everything else in single quotes, so an expectation can
        // tell the two kinds apart by the character after the name, as the remap count cases below
        // do.
        v.push_back(std::to_string(c.level) + " " + c.name + " " +
                    (c.type == DIAG_TYPE_INTEGER ? std::to_string(c.value) : "'" + c.text + "'"));
    }
    return v;
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class LogicalDriveReport : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        sim::config::lay_out_configuration(ctrl());
    }
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        CdaTest::TearDown();
    }
    // Both accessors return references into the simulated controller's replies. A test edits them
    // first and then calls generate(), which initializes again and so reports the edited bytes.
    sim::Buffer& status() { return fx().logical_drive_status(kLD); }
    sim::Buffer& config() { return sim::config::ld_config(ctrl(), kLD); }
    // Builds a new report from the controller's present state and may be called several times in a
    // test. The old report goes before uninit(), the handlers are installed on the new one, and
    // the recorded calls are cleared last, so the section returned holds this generation only.
    LDSection generate() {
        DC_DestroyDiagnosticReport(report_);
        uninit();
        EXPECT_EQ(init(), 1u);
        report_ = DC_CreateDiagnosticReport(cda());
        install_all(report_);
        calls().clear();
        DC_GenerateDiagnosticReport(report_);
        return logical_drive_section(kLD);
    }
    PDIAG_REPORT report_ = nullptr;
};

TEST_F(LogicalDriveReport, FourBuffersWithoutLogicalUnitCaching) {
    const std::vector<std::string> kFour = {"IDENTIFY LOGICAL DRIVE/118", "LOGICAL DRIVE CONFIG/652",
                                            "ORIG LOGICAL DRIVE CONFIG/652", "LOGICAL DRIVE STATUS/3265"};
    std::vector<std::string> six = kFour;
    six.insert(six.end(), {"LU CACHE STATS/112", "LU CACHE SENSE/512"});
    EXPECT_EQ(generate().buffers, six);
    fx().feature_pages_supported(false);  // no logical-unit caching
    const LDSection s = generate();
    EXPECT_EQ(s.buffers, kFour);
    // The label expectation leaves its closing quote open on purpose: the text only has to begin
    // with "Volume 0", and whatever follows it in the field does not matter.
    const std::vector<std::string> identify = fields_of(s, "IDENTIFY LOGICAL DRIVE");
    EXPECT_TRUE(has_prefix(identify, "7 Volume Label 'Volume 0")) << identify.size();
    EXPECT_TRUE(has_prefix(fields_of(s, "LOGICAL DRIVE CONFIG"), "7 Config Mod Major Ver 20"));
    EXPECT_TRUE(has_prefix(fields_of(s, "ORIG LOGICAL DRIVE CONFIG"), "7 Signature 168430090"));
    EXPECT_TRUE(has_prefix(fields_of(s, "LOGICAL DRIVE STATUS"), "7 Unit Status 3"));
}

TEST_F(LogicalDriveReport, MessagesFollowTheTableInItsOrder) {
    const std::string kNewer = "4 This logical drive was configured with a newer version";
    const std::string kEjected = "2 Logical drive status: The logical drive is offline from being ejected.";
    const std::string kHidden = "1 This logical drive is hidden and not accessible from the operating system.";
    const std::string kInterim = "2 Logical drive status: The current array controller has a bad or missing drive.";
    const std::string kFailed = "4 Logical drive status: This logical drive has failed and cannot be used.";
    // Logical drive 0 is set up for background parity initialization, idle.
    const std::string kParity = "1 Logical drive status: Background parity initialization is currently in progress";
    struct Case {
        const char* name;
        // These three bytes are what varies. A major version of 21 brings the newer-version
        // message while 20 does not, and a bios_disable of 0x2 brings the hidden message while 0x1
        // does not.
        uint8_t unit_status, major, bios_disable;
        std::vector<std::string> expected;  // prefixes, in order
    };
    const Case kCases[] = {
        {"ejected, newer tools", 14, 21, 0, {kNewer, kEjected, kParity}},
        {"version 20 is known", 14, 20, 0, {kEjected, kParity}},
        {"interim recovery, hidden", 3, 20, 0x2, {kInterim, kHidden, kParity}},
        {"status 16 has no message of its own", 16, 20, 0x1, {kParity}},
        {"a failed drive has no parity initialization", 1, 20, 0, {kFailed}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The flag bytes are zeroed in every case so that the expected lists depend on the three
        // varied bytes and the parity state alone.
        status()
            .put_u8(lds::kUnitStatus, c.unit_status)
            .put_u8(lds::kManagedSEDVolumeFlags, 0)
            .put_u8(lds::kEncryptionFlags, 0)
            .put_u8(lds::kAdditionalEncryptionFlags, 0);
        config().put_u8(ldc::kConfigModMajorVer, c.major).put_u8(73, c.bios_disable);
        const LDSection s = generate();
        std::string all;
        for (const std::string& m : s.messages) all += m.substr(0, 60) + "\n";
        // The count is asserted before the loop indexes s.messages, since a shorter list would be
        // read past its end. The shortened texts in all show which messages came instead.
        ASSERT_EQ(s.messages.size(), c.expected.size()) << all;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(s.messages[i].rfind(c.expected[i], 0), 0u) << s.messages[i];
    }
}

TEST_F(LogicalDriveReport, TheCompleteStatusIsReadWholeAndBoundsItsOffsets) {
    constexpr uint16_t kDrives = 256;  // M: maps of 32 bytes
    struct Case {
        const char* name;
        uint32_t total;
        uint16_t failure_map_at, remap_at;
        std::vector<std::string> shown;
    };
    // A map counts as present only if it ends within the total length. 3600 + 32 = 3632 fits in
    // 4000 though it lies past 3265, but 3990 + 32 = 4022 does not, and 3745 + 256 = 4001 misses
    // by one byte. An offset that fails is reported as a plain level 7 integer.
    const Case kCases[] = {
        {"maps in the fixed part", 3265, 3000, 0,
         {"8 Offset To Extended Drive Failure Map", "7 Offset To Extended Remap Count 0"}},
        {"maps past the fixed part of a longer status", 4000, 3600, 3700,
         {"8 Offset To Extended Drive Failure Map", "7 Offset To Extended Remap Count '"}},
        {"a map past what the controller sent", 4000, 3990, 3745,
         {"7 Offset To Extended Drive Failure Map 3990", "7 Offset To Extended Remap Count 3745"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The reply's real size and the length it states about itself are changed together, so the
        // bounds are tried against a status that agrees with itself.
        status().resize(c.total).put_u32(lds::kTotalStructureLength, c.total);
        status().put_u16(lds::kMaximumPhysicalDevicesSupported, kDrives).put_u16(lds::kOffsetToFailureMap,
                                                                                  c.failure_map_at);
        status().put_u16(1014, c.remap_at);
        if (c.failure_map_at + 32u <= c.total) status().put_u8(c.failure_map_at + 1u, 0x01);
        sim::model().clear_journal();
        const LDSection s = generate();
        // The buffer keeps the size of its fixed part, 3265, even in the cases where the status is
        // 4000 bytes long.
        ASSERT_TRUE(std::count(s.buffers.begin(), s.buffers.end(), "LOGICAL DRIVE STATUS/3265"));
        const std::vector<std::string> f = fields_of(s, "LOGICAL DRIVE STATUS");
        for (const std::string& line : c.shown) EXPECT_TRUE(has_prefix(f, line)) << line;
        // An expectation beginning with level 8 marks the cases where the failure map opens as a
        // table. Only those have a table whose size can be checked: 256 drives at one bit each
        // make 32 bytes.
        if (c.shown[0][0] == '8') {
            const Call* table = nullptr;
            for (const Call& call : s.calls)
                if (call.level == 8 && call.start && call.name == "Offset To Extended Drive Failure Map") table = &call;
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->size, 32u) << "M / 8 bytes";
        }
        // The same bound as for the failure map, with one byte per drive: 3700 + 256 = 3956 is
        // within 4000, so the field must carry 256 bytes in two-byte elements.
        if (c.remap_at && c.remap_at + uint32_t{kDrives} <= c.total) {
            for (const Call& call : s.calls)
                if (call.level == 7 && call.name == "Offset To Extended Remap Count") {
                    EXPECT_EQ(call.size, uint32_t{kDrives}) << "M bytes";
                    EXPECT_EQ(call.element_size, 2);
                }
        }
    }
    // The complete status cannot be read: no such buffer.
    ctrl().set_bmic_error(0x12, 0, kLD, sim::Reply::illegal_request());
    // generate() still expects init() to return 1 here, so the failed read may cost the report
    // this one buffer but not the initialization.
    const LDSection s = generate();
    EXPECT_EQ(std::count(s.buffers.begin(), s.buffers.end(), "LOGICAL DRIVE STATUS/3265"), 0);
}

TEST_F(LogicalDriveReport, ConfigurationMapsAndSEDVolumeRows) {
    struct Case {
        const char* name;
        uint16_t map_at;
        uint8_t sed_flags;
        std::vector<std::string> shown;
        size_t sed_rows;
    };
    const Case kCases[] = {
        {"no map, no SED flags", 0, 0, {"7 Offset To Extended Drive Assignment Map 0"}, 0},
        {"map at 300, both SED flags", 300, 3, {"8 Offset To Extended Drive Assignment Map"}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The value 256 at offset 260 goes with the 32 bytes expected of the map below, 256 / 8.
        // It is set in both cases, so only the map's offset decides whether a table opens.
        config().put_u16(ldc::kOffsetToDriveMap, c.map_at).put_u16(260, 256);
        status().put_u8(lds::kManagedSEDVolumeFlags, c.sed_flags);
        const LDSection s = generate();
        const std::vector<std::string> f = fields_of(s, "LOGICAL DRIVE CONFIG");
        for (const std::string& line : c.shown) EXPECT_TRUE(has_prefix(f, line)) << line;
        for (const Call& call : s.calls)
            if (call.level == 8 && call.start && call.name == "Offset To Extended Drive Assignment Map")
                EXPECT_EQ(call.size, 32u);
        const std::vector<std::string> st = fields_of(s, "LOGICAL DRIVE STATUS");
        const auto sed = std::find_if(st.begin(), st.end(),
                                      [](const std::string& l) { return l.rfind("8 Managed SED Volume Flags", 0) == 0; });
        // The table has to be there even when no flag is set and it has no rows. The assertion
        // also protects the sed + 1 below, which must not step past the end.
        ASSERT_NE(sed, st.end());
        size_t rows = 0;
        // The table's rows are the unbroken run of level 9 and 10 lines after its opener, and the
        // first line of another level ends it. Each row has one Description cell, so flags of 3,
        // two bits set, give a count of 2.
        for (auto it = sed + 1; it != st.end() && (it->rfind("10 ", 0) == 0 || it->rfind("9 ", 0) == 0); ++it)
            if (it->rfind("10 Description", 0) == 0) ++rows;
        EXPECT_EQ(rows, c.sed_rows);
    }
}

}  // namespace
