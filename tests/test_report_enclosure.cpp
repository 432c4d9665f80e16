// The storage-enclosure and SEP sections of the report over enclosures and
// SEPs laid out by the simulated controller: the connection-flag rows, the
// fields the fixed length decides, the module tables, the messages and the
// SEP's backplane descriptors.
#include <string>
#include <vector>

#include "own_devices.h"
#include "report_calls.h"

namespace {

using namespace reporttest;
namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;

constexpr uint8_t kEnclosureType = 4, kSEPType = 6;
constexpr size_t kMoreControllerFlags = 145;  // IDENTIFY_CONTROLLER
constexpr size_t kNonDiskMapAt = cfg::server::kNonDiskMapAt;

class EnclosureReport : public kvtest::OwnDevicesTest {
protected:
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        OwnDevicesTest::TearDown();
    }
    void enclosure(const cfg::Enclosure& e) {
        identify().put_u8(id::kEnclosureCount, 1).put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        cfg::lay_out_enclosure(ctrl(), 0, e);
    }
    void sas(bool on) { identify().put_u8(kMoreControllerFlags, on ? 0x20 : 0x00); }
    void generate() {
        DC_DestroyDiagnosticReport(report_);
        uninit();
        ASSERT_EQ(init(), 1u);
        report_ = DC_CreateDiagnosticReport(cda());
        ASSERT_NE(report_, nullptr);
        install_all(report_);
        calls().clear();
        DC_GenerateDiagnosticReport(report_);
    }
    // The calls of one device section, without its child devices.
    std::vector<Call> section(uint8_t type, uint16_t number) {
        std::vector<Call> v;
        bool in = false;
        int children = 0;
        for (const Call& c : calls()) {
            const bool self = c.level == 2 && c.device_type == type && c.device_number == number;
            if (self && c.start) in = true;
            if (!in) continue;
            if (c.level == 1) children += c.start ? 1 : -1;
            if (children == 0 && c.level != 1) v.push_back(c);
            if (self && !c.start) break;
        }
        return v;
    }
    std::vector<std::string> lines(uint8_t type = kEnclosureType, uint16_t number = 0) {
        return start_lines(section(type, number));
    }
    std::string readable(const char* name) { return DC_GetPropertyReadableName(report_, name); }
    static size_t count(const std::vector<std::string>& v, const std::string& line) {
        return static_cast<size_t>(std::count(v.begin(), v.end(), line));
    }
    // The status-row descriptions and statuses in their order, "text: status".
    static std::vector<std::string> status_rows(const std::vector<Call>& from) {
        std::vector<std::string> v;
        for (size_t i = 0; i + 1 < from.size(); ++i)
            if (from[i].start && from[i].level == 10 && from[i].name == "Description" && from[i + 2].name == "Status")
                v.push_back(from[i].text + ": " + from[i + 2].text);
        return v;
    }
    PDIAG_REPORT report_ = nullptr;
};

TEST_F(EnclosureReport, ConnectionFlagRowsDependOnSASSupport) {
    struct Case {
        const char* name;
        bool sas;
        uint16_t flags;
        std::vector<std::string> rows;
    };
    const Case kCases[] = {
        {"both connectors", true, 0x3, {"External connector used: Critical", "Internal connector used: Critical"}},
        {"one connector", true, 0x1, {"External connector used: Informational"}},
        {"SAS bits",
         true,
         0xB000,
         {"Single ported device where only IO module 2 present: Critical",
          "Redundant IO modules not cabled for good fault tolerance: Warning",
          "Box failure due to primary IO module: Critical"}},
        {"without SAS: bits 12 and 15 only",
         false,
         0xBF00,
         {"Termination power error: Critical", "Connection error: Critical"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        sas(c.sas);
        enclosure({.connection_flags = c.flags, .bays = 1});
        generate();
        EXPECT_EQ(status_rows(section(kEnclosureType, 0)), c.rows);
    }
}

TEST_F(EnclosureReport, TheFixedLengthDecidesTheBayBitmapFields) {
    struct Case {
        uint32_t fixed_length;
        std::vector<uint8_t> bays;
        size_t fields, tables;
    };
    for (const Case& c : {Case{1349, {1, 2}, 0, 0}, Case{1350, {1, 2}, 1, 1}, Case{1350, {}, 1, 0}}) {
        SCOPED_TRACE(c.fixed_length);
        fresh();
        enclosure({.bays = 2, .bay_bitmap = c.bays, .fixed_length = c.fixed_length});
        generate();
        const std::vector<Call> s = section(kEnclosureType, 0);
        size_t offset = 0, size = 0, table = 0;
        for (const Call& call : s) {
            if (!call.start) continue;
            offset += call.name == readable("wOffsetToBayBitmap");
            size += call.name == readable("wSizeofBayBitmap");
            table += call.name == "Bay Bitmap";
        }
        EXPECT_EQ(offset, c.fields);
        EXPECT_EQ(size, c.fields);
        EXPECT_EQ(table, c.tables);
    }
}

TEST_F(EnclosureReport, ModuleTables) {
    enclosure({.bays = 1, .fans = {0x00, 0x05}, .power_supplies = {0x02}});
    generate();
    const std::vector<std::string> v = lines();
    const std::string header = "7 Extended Box Map '0201" + std::string(28, '0') + "000502'/19x1";
    EXPECT_EQ(count(v, header), 1u);
    const std::vector<std::string> kTables = {"8 Module Counts", "8 Fan Statuses", "8 PSU Statuses"};
    std::vector<std::string> seen, cells;
    for (const std::string& line : v) {
        for (const std::string& t : kTables)
            if (line.rfind(t, 0) == 0) seen.push_back(t);
        if (line.rfind("10 Module ", 0) == 0 || line.rfind("10 Status", 0) == 0 || line.rfind("10 Value", 0) == 0)
            cells.push_back(line);
    }
    EXPECT_EQ(seen, kTables);
    EXPECT_EQ(cells, (std::vector<std::string>{"10 Module  'Fan Count'/9", "10 Value 2/1", "10 Module  'PSU Count'/9",
                                               "10 Value 1/1", "10 Module  0/2", "10 Status 'OK'/2", "10 Module  1/2",
                                               "10 Status 'Degraded'/8", "10 Module  0/2", "10 Status 'Failed'/6"}));
}

TEST_F(EnclosureReport, AModuleBlockPastTheBufferIsNotRead) {
    // Its 16 bytes of counts and reserved bytes alone would end one past the buffer.
    enclosure({.bays = 1, .fans = {0}});
    cfg::bus_parameters(ctrl(), 0).put_u16(cfg::bus::kOffsetToElementTypeModules, cfg::bus::kSize - 15);
    generate();
    for (const std::string& line : lines()) EXPECT_EQ(line.find("Module Counts"), std::string::npos) << line;
    EXPECT_EQ(count(lines(),
                    "7 " + readable("wOffsetToElementTypeModules") + " " + std::to_string(cfg::bus::kSize - 15) + "/2"),
              1u);
}

TEST_F(EnclosureReport, MessagesFollowTheValidAlarmBits) {
    struct Case {
        const char* name;
        uint16_t flags;
        uint8_t failures;
        std::vector<uint8_t> alarms;  // status, temperature, valid bits
        std::vector<std::string> expected;
    };
    const Case kCases[] = {
        {"alarms without valid bits", 0, 0, {0xFF, 0xFF, 0x00}, {}},
        {"every message",
         0x2000,
         0x01,
         {0x29, 0x02, 0x0B},
         {"4 [2] Redundant Path Failure: Warning: Redundant I/0 modules of this storage box are not cabled in a "
          "recommened configuration.",
          "4 [2] Redundant Path Failure: Multi-domain path failure.",
          "4 [2] One or more redundant power supplies in this enclosure has failed or is not plugged in correctly.",
          "4 [4] The enclosure is reporting a critical temperature status condition. Power off the enclosure "
          "immediately.",
          "4 [4] One or more fans have failed.", "4 [2] One or more fans are in a degraded state."}},
        {"high temperature", 0, 0, {0x00, 0x01, 0x02}, {"4 [2] The enclosure is reporting a high temperature status."}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        enclosure({.connection_flags = c.flags,
                   .alarms = c.alarms,
                   .bays = 1,
                   .paths = {{.bit = 0, .present = true, .failed = c.failures != 0}}});
        generate();
        std::vector<std::string> messages;
        for (const std::string& line : lines())
            if (line.rfind("4 [", 0) == 0) messages.push_back(line);
        EXPECT_EQ(messages, c.expected);
    }
}

TEST_F(EnclosureReport, TheSectionReadsItsOwnBusParameters) {
    enclosure({.serial = "SHOWN", .bays = 1});
    generate();
    sim::model().clear_journal();
    calls().clear();
    DC_GenerateDiagnosticReport(report_);
    EXPECT_EQ(sim::model().journal.count_bmic(fx::cmd::kSenseBusParameters, 0), 1u) << "afresh for the report";
    EXPECT_EQ(count(lines(), "6 " + readable("SENSE_BUS_PARAMETERS") + "/1589"), 1u);
    EXPECT_EQ(count(lines(), "7 " + readable("sChassisSerialNumber") + " 'SHOWN" + std::string(35, ' ') + "'/40"), 1u);
}

class SEPReport : public EnclosureReport {
protected:
    // SEP 380 with backplanes behind it, on a controller that describes them.
    void sep_with(sim::Buffer reply) {
        fx::FeaturePages p = fx::default_feature_pages();
        p.page(0xE, 0xF, fx::page_data(4, {{0, 0x01}}));
        fx().feature_pages(p);
        identify()
            .put_u16(id::kMaximumPhysicalDevicesSupported, 384)
            .put_u16(id::kOffsetToExtendedNonDiskMap, kNonDiskMapAt);
        identify().put_u8(kNonDiskMapAt + 380 / 8, 1u << (380 % 8));
        cfg::lay_out_drive(ctrl(), 380, 6, "SEP", 0, 0).put_u32(cfg::pd::kMiscDriveFlags, 1u << 20);
        fx().sep_ubm_backplane_info(380) = std::move(reply);
    }
    std::vector<std::string> sep_buffers() {
        std::vector<std::string> v;
        for (const std::string& line : lines(kSEPType, 380))
            if (line.rfind("6 ", 0) == 0) v.push_back(line);
        return v;
    }
};

TEST_F(SEPReport, OneBufferPerBackplaneDescriptor) {
    // Two backplanes in a page of 240 bytes: descriptors at bytes 4 and 124.
    sim::Buffer reply(4 + 240);
    reply.put_u8(0, 0x11).put_u8(1, 2).put_u16(2, 240).put_u8(4, 0xA0).put_u8(124, 0xA1);
    sep_with(reply);
    generate();
    EXPECT_EQ(sep_buffers(),
              (std::vector<std::string>{"6 " + readable("PHYSICAL_DRIVE_STATUS") + "/3072",
                                        "6 " + readable("SENSE_SEP_UBM_BACKPLANE_INFO_HEADER") + "/4",
                                        "6 UBM DESCRIPTOR TABLE #0/40", "6 UBM DESCRIPTOR TABLE #1/40"}));
    const std::vector<std::string> v = lines(kSEPType, 380);
    EXPECT_EQ(count(v, "7 " + readable("bInstanceID") + " 160/1"), 1u);
    EXPECT_EQ(count(v, "7 " + readable("bInstanceID") + " 161/1"), 1u);
}

TEST_F(SEPReport, ADescriptorTheReplyDoesNotHoldWholeIsLeftOut) {
    // Three in 240 bytes: the third (bytes 164-280) runs past the reply.
    sim::Buffer reply(4 + 240);
    reply.put_u8(1, 3).put_u16(2, 240);
    sep_with(reply);
    generate();
    const std::vector<std::string> b = sep_buffers();
    EXPECT_EQ(count(b, "6 UBM DESCRIPTOR TABLE #1/40"), 1u);
    EXPECT_EQ(count(b, "6 UBM DESCRIPTOR TABLE #2/40"), 0u);
}

TEST_F(SEPReport, WithoutBackplanesOnlyTheIdentifyReply) {
    sim::Buffer reply(4 + 240);
    reply.put_u8(1, 2).put_u16(2, 240);
    sep_with(reply);
    cfg::pd_identify(ctrl(), 380).put_u32(cfg::pd::kMiscDriveFlags, 0);
    generate();
    EXPECT_EQ(sep_buffers(), (std::vector<std::string>{"6 " + readable("PHYSICAL_DRIVE_STATUS") + "/3072"}));
}

}  // namespace
