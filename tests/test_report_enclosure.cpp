// The storage-enclosure and SEP sections of the report over enclosures and
// SEPs laid out by the simulated controller: the connection-flag rows, the
// fields the fixed length decides, the module tables, the messages and the
// SEP's backplane descriptors.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "own_devices.h"
#include "report_calls.h"

namespace {

using namespace reporttest;
namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;

// These are the device_type values that section() compares with, so a wrong one gives an empty
// section rather than an error.
constexpr uint8_t kEnclosureType = 4, kSEPType = 6;
// Offset of the byte that EveryFieldShowsTheBytesAtItsOwnPlace lists as bMoreControllerFlags in
// the identify reply; sas() sets bit 5 of it.
constexpr size_t kMoreControllerFlags = 145;  // IDENTIFY_CONTROLLER
// sep_with() uses this offset twice, once as the map offset announced in the identify reply and
// once as the place where the map bit is written. The two must stay equal or the SEP is not found.
constexpr size_t kNonDiskMapAt = cfg::server::kNonDiskMapAt;
// {offset, width} of the SENSE_BUS_PARAMETERS fields the walk goes by: the
// inquiry, box, bay, expander and SEP counts, their device numbers, the
// installed map, the lengths and the device count.
constexpr std::pair<size_t, size_t> kKeptBus[] = {
    {cfg::bus::kInquiryValid, 1},
    {cfg::bus::kPhysicalBox, 1},
    {cfg::bus::kBigInstalledMap, 16},
    {cfg::bus::kBayCount, 2},
    {cfg::bus::kSEPCount, 1},
    {cfg::bus::kSEPDeviceNumbers, 64},
    {cfg::bus::kTotalStructureLength, 4},
    {cfg::bus::kMaximumPhysicalDevicesSupported, 2},
    {cfg::bus::kFixedStructureLength, 4},
};

// Lays out a simulated controller, generates a report from it and picks one device section out of
// the recorded callbacks. A test first changes the controller through enclosure(), sas() or the
// buffers themselves, then calls generate(), and only then reads section(), lines() or readable().
// The recorded calls live outside the fixture, so they are cleared between reports and at the end
// of a test.
class EnclosureReport : public kvtest::OwnDevicesTest {
protected:
    // The report was created from the base fixture's cda(), so it is destroyed before the base
    // class tears down what lies beneath it.
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        OwnDevicesTest::TearDown();
    }
    // The identify reply announces one enclosure and room for 384 devices, and the enclosure
    // itself goes to index 0, which is why lines() defaults to number 0. Fields left out of the
    // initializer keep the defaults of cfg::Enclosure.
    void enclosure(const cfg::Enclosure& e) {
        identify().put_u8(id::kEnclosureCount, 1).put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        cfg::lay_out_enclosure(ctrl(), 0, e);
    }
    // This writes the whole byte, so any other flag a test had put there is lost.
    void sas(bool on) { identify().put_u8(kMoreControllerFlags, on ? 0x20 : 0x00); }
    // Starts the library again before creating the report, so that it discovers the controller as
    // the test has just laid it out. A change made after this call is seen only by what the report
    // reads afresh. The ASSERT lines leave this method only; the calling test goes on after a
    // failure.
    void generate() {
        // On the first call report_ is still null, so the destroy call has to accept that.
        DC_DestroyDiagnosticReport(report_);
        uninit();
        ASSERT_EQ(init(), 1u);
        report_ = DC_CreateDiagnosticReport(cda());
        ASSERT_NE(report_, nullptr);
        install_all(report_);
        // Drops whatever was recorded up to here, so the list holds the callbacks of the
        // generation below and nothing else.
        calls().clear();
        DC_GenerateDiagnosticReport(report_);
    }
    // The calls of one device section, without its child devices.
    std::vector<Call> section(uint8_t type, uint16_t number) {
        // Level 2 calls open and close a device, and level 1 calls open and close a group of child
        // devices. Collection begins at the start call of the wanted device and ends with its end
        // call, both included. While children is above zero the calls belong to devices further
        // down and are dropped. A device that is not reported gives an empty vector.
        std::vector<Call> v;
        bool in = false;
        int children = 0;
        for (const Call& c : calls()) {
            const bool self = c.level == 2 && c.device_type == type && c.device_number == number;
            if (self && c.start) in = true;
            if (!in) continue;
            // The end call of a group brings the count back to zero before the next check runs, so
            // that check must also exclude level 1 or the closing call would slip into the
            // section.
            if (c.level == 1) children += c.start ? 1 : -1;
            if (children == 0 && c.level != 1) v.push_back(c);
            if (self && !c.start) break;
        }
        return v;
    }
    // Each start call becomes one text line of level, name, value and size: "10 Value 2/1" is a
    // level 10 cell named Value with the value 2 in 1 byte. The tests tell the kinds of call apart
    // by the leading level.
    std::vector<std::string> lines(uint8_t type = kEnclosureType, uint16_t number = 0) {
        return start_lines(section(type, number));
    }
    // Translates a structure's field name into the name the callbacks carry. It asks report_, so
    // it is usable only after generate().
    std::string readable(const char* name) { return DC_GetPropertyReadableName(report_, name); }
    // Compares whole lines, so a different value or size counts as absent.
    static size_t count(const std::vector<std::string>& v, const std::string& line) {
        return static_cast<size_t>(std::count(v.begin(), v.end(), line));
    }
    // The status-row descriptions and statuses in their order, "text: status".
    static std::vector<std::string> status_rows(const std::vector<Call>& from) {
        // Level 10 holds the table cells. A Description cell is joined with the Status cell of its
        // row, and rows that have no status give nothing.
        std::vector<std::string> v;
        for (size_t i = 0; i + 1 < from.size(); ++i)
            if (from[i].start && from[i].level == 10 && from[i].name == "Description" && from[i + 2].name == "Status")
                v.push_back(from[i].text + ": " + from[i + 2].text);
        return v;
    }
    // Owned by the fixture: null until the first generate(), replaced by each further one and
    // destroyed in TearDown().
    PDIAG_REPORT report_ = nullptr;
};

// The same flag word is read in two ways. Bits 0 and 1 are judged together: 0x3 makes both rows
// critical, while 0x1 alone is merely informational. Bits 12 and 15 carry one text with SAS
// support and another without it.
TEST_F(EnclosureReport, ConnectionFlagRowsDependOnSASSupport) {
    struct Case {
        const char* name;
        bool sas;
        uint16_t flags;
        std::vector<std::string> rows;
    };
    // 0xB000 sets bits 12, 13 and 15, and with SAS each has its row. 0xBF00 adds bits 8 to 11, yet
    // without SAS only bits 12 and 15 give rows, so bit 13 must stay silent there.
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
        // Comes before the layout calls, so that each case describes its own controller and
        // nothing is carried over from the one before.
        fresh();
        sas(c.sas);
        enclosure({.connection_flags = c.flags, .bays = 1});
        generate();
        // Comparing the whole vector also checks the order of the rows and that no further flag
        // produced one.
        EXPECT_EQ(status_rows(section(kEnclosureType, 0)), c.rows);
    }
}

// The two fields lie at bytes 1349 and 1351. A fixed length of 1349 ends just before the first of
// them and hides both; 1350 reaches its first byte, and that is enough to show both.
TEST_F(EnclosureReport, TheFixedLengthDecidesTheBayBitmapFields) {
    struct Case {
        uint32_t fixed_length;
        std::vector<uint8_t> bays;
        size_t fields, tables;
    };
    // The third case separates the fields from the table: the structure is long enough for the
    // offset and the size, but with no bays in the bitmap there is no table to show.
    for (const Case& c : {Case{1349, {1, 2}, 0, 0}, Case{1350, {1, 2}, 1, 1}, Case{1350, {}, 1, 0}}) {
        SCOPED_TRACE(c.fixed_length);
        fresh();
        enclosure({.bays = 2, .bay_bitmap = c.bays, .fixed_length = c.fixed_length});
        generate();
        const std::vector<Call> s = section(kEnclosureType, 0);
        // The comparisons below add 0 or 1, so these count occurrences and a field shown twice
        // would fail as well.
        size_t offset = 0, size = 0, table = 0;
        for (const Call& call : s) {
            // Each item has a start and an end call; counting both would double the numbers.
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

// Two fans and one power supply give a block of 19 bytes: the counts 02 and 01, 14 zero bytes, the
// fan statuses 00 and 05, and the supply status 02.
TEST_F(EnclosureReport, ModuleTables) {
    enclosure({.bays = 1, .fans = {0x00, 0x05}, .power_supplies = {0x02}});
    generate();
    const std::vector<std::string> v = lines();
    // The 19 bytes appear as 38 hex digits: 4 for the counts, 28 zeros and 6 for the three
    // statuses.
    const std::string header = "7 Extended Box Map '0201" + std::string(28, '0') + "000502'/19x1";
    EXPECT_EQ(count(v, header), 1u);
    const std::vector<std::string> kTables = {"8 Module Counts", "8 Fan Statuses", "8 PSU Statuses"};
    std::vector<std::string> seen, cells;
    for (const std::string& line : v) {
        // Names are gathered in the order they appear, so the comparison with kTables demands each
        // table once and in that order.
        for (const std::string& t : kTables)
            if (line.rfind(t, 0) == 0) seen.push_back(t);
        // These prefixes match cells of every table in the section, so a stray Status or Value
        // cell elsewhere also breaks the comparison below.
        if (line.rfind("10 Module ", 0) == 0 || line.rfind("10 Status", 0) == 0 || line.rfind("10 Value", 0) == 0)
            cells.push_back(line);
    }
    EXPECT_EQ(seen, kTables);
    // Status 0x00 reads as OK, 0x05 as Degraded and 0x02 as Failed. Module numbers start again at
    // 0 for the power supplies. The size after the slash is the text length for strings, as in
    // 'Degraded'/8.
    EXPECT_EQ(cells, (std::vector<std::string>{"10 Module  'Fan Count'/9", "10 Value 2/1", "10 Module  'PSU Count'/9",
                                               "10 Value 1/1", "10 Module  0/2", "10 Status 'OK'/2", "10 Module  1/2",
                                               "10 Status 'Degraded'/8", "10 Module  0/2", "10 Status 'Failed'/6"}));
}

TEST_F(EnclosureReport, AModuleBlockPastTheBufferIsNotRead) {
    // Its 16 bytes of counts and reserved bytes alone would end one past the buffer.
    enclosure({.bays = 1, .fans = {0}});
    // Must follow enclosure(), which lays out the fan block with an offset of its own. From kSize
    // - 15 the 16 bytes would end at kSize + 1.
    cfg::bus_parameters(ctrl(), 0).put_u16(cfg::bus::kOffsetToElementTypeModules, cfg::bus::kSize - 15);
    generate();
    for (const std::string& line : lines()) EXPECT_EQ(line.find("Module Counts"), std::string::npos) << line;
    // The offset is still reported, as a plain 2-byte number, so the bad value stays visible
    // although nothing is read through it.
    EXPECT_EQ(count(lines(),
                    "7 " + readable("wOffsetToElementTypeModules") + " " + std::to_string(cfg::bus::kSize - 15) + "/2"),
              1u);
}

// An alarm value counts only if its valid bit is set. The last case shows the pairing for
// temperature: value 0x01 with valid bits 0x02 gives the high temperature message, while 0xFF with
// no valid bits gives none.
TEST_F(EnclosureReport, MessagesFollowTheValidAlarmBits) {
    struct Case {
        const char* name;
        uint16_t flags;
        // Only zero or not zero matters: it decides whether path 0 is laid out as failed.
        uint8_t failures;
        std::vector<uint8_t> alarms;  // status, temperature, valid bits
        std::vector<std::string> expected;
    };
    // In the full case the connection flag 0x2000 and the failed path each add a message that
    // needs no valid alarm bit. Temperature value 0x02 selects the critical text where 0x01
    // selects the high one.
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
        // Path 0 is present in each case, so the cases that expect no path message also show that
        // a present, working path is silent.
        enclosure({.connection_flags = c.flags,
                   .alarms = c.alarms,
                   .bays = 1,
                   .paths = {{.bit = 0, .present = true, .failed = c.failures != 0}}});
        generate();
        std::vector<std::string> messages;
        // Messages are the level 4 lines whose text starts with a number in brackets; other lines
        // of that level are not collected.
        for (const std::string& line : lines())
            if (line.rfind("4 [", 0) == 0) messages.push_back(line);
        EXPECT_EQ(messages, c.expected);
    }
}

TEST_F(EnclosureReport, TheSectionReadsItsOwnBusParameters) {
    enclosure({.serial = "SHOWN", .bays = 1});
    generate();
    // The first generation and the start of the library have already sent commands. Clearing the
    // journal here leaves just those of the second generation, which reuses the same report.
    sim::model().clear_journal();
    calls().clear();
    DC_GenerateDiagnosticReport(report_);
    EXPECT_EQ(sim::model().journal.count_bmic(fx::cmd::kSenseBusParameters, 0), 1u) << "afresh for the report";
    EXPECT_EQ(count(lines(), "6 " + readable("SENSE_BUS_PARAMETERS") + "/1589"), 1u);
    // The serial number is shown over its full 40 bytes: 5 characters and 35 spaces, not trimmed.
    EXPECT_EQ(count(lines(), "7 " + readable("sChassisSerialNumber") + " 'SHOWN" + std::string(35, ' ') + "'/40"), 1u);
}

// Every field shows the bytes at its own place: with each byte of the reply
// distinct from its neighbours, a field read one byte off shows another value.
TEST_F(EnclosureReport, EveryFieldShowsTheBytesAtItsOwnPlace) {
    // Bases of the nested structures, so that their rows can be given by offsets inside the
    // structure.
    constexpr size_t kBox = 0, kAlarm = cfg::bus::kAlarmStructure, kSkeld = 1190, kUBM = cfg::bus::kUBMBackplaneInfo;
    // Rows stand in the order of the report, not of the offsets: the product string at kUBM + 40
    // is shown before kUBM + 0. For a kList field the fifth number is the width of one piece, so
    // the 16 bytes at 426 are eight pieces of 2. Bytes without a row, such as 5 and 6, must not be
    // shown.
    const std::vector<Placed> kFields = {
        {kBox + 0, 1, "bPeripheralType", Shown::kNumber},
        {kBox + 1, 1, "bRMB", Shown::kNumber},
        {kBox + 2, 1, "bVersions", Shown::kNumber},
        {kBox + 3, 1, "bMisc", Shown::kNumber},
        {kBox + 4, 1, "bAdditionalLength", Shown::kNumber},
        {kBox + 7, 1, "bSupportBits", Shown::kNumber},
        {kBox + 8, 8, "sVendorID", Shown::kText},
        {kBox + 16, 16, "sProductID", Shown::kText},
        {kBox + 32, 4, "sProductRevision", Shown::kText},
        {36, 1, "bInquiryValid", Shown::kNumber},
        {37, 4, "dwInstalledDriveMap", Shown::kNumber},
        {41, 64, "wHotPlugCount", Shown::kBytes},
        {105, 1, "bPhysicalBox", Shown::kNumber},
        {kAlarm + 0, 1, "bAlarmStatus", Shown::kNumber},
        {kAlarm + 1, 1, "bTempStatus", Shown::kNumber},
        {kAlarm + 2, 1, "bValidAlarmBits", Shown::kNumber},
        {kAlarm + 3, 2, "wAlarmCount", Shown::kNumber},
        {kAlarm + 5, 16, "wSpecificAlarmCounts", Shown::kBytes},
        {128, 2, "wConnectionFlags", Shown::kNumber},
        {130, 1, "bSCSIDeviceRevision", Shown::kNumber},
        {131, 1, "bFanStatus", Shown::kNumber},
        {132, 64, "bMoreInquiryData", Shown::kBytes},
        {196, 4, "dwSCSIDeviceType", Shown::kNumber},
        {200, 4, "dwBusMap", Shown::kNumber},
        {204, 4, "dwInterruptCount", Shown::kNumber},
        {208, 4, "dwUltraBusFaults", Shown::kNumber},
        {212, 1, "bSCSIInitiatorID", Shown::kNumber},
        {213, 1, "bSCSITargetID", Shown::kNumber},
        {214, 2, "sPhysicalPort", Shown::kText},
        {216, 16, "pbBigInstalledDriveMap", Shown::kBytes},
        {232, 16, "pbBigBusMap", Shown::kBytes},
        {248, 16, "pbBigBoxMap", Shown::kBytes},
        {264, 1, "bInstalledBoxMap", Shown::kNumber},
        {265, 1, "bMoreConnectionFlags", Shown::kNumber},
        {266, 1, "bBayCount", Shown::kNumber},
        {267, 1, "bExpanderCount", Shown::kNumber},
        {268, 40, "sChassisSerialNumber", Shown::kText},
        {308, 4, "dwFastBusFaults", Shown::kNumber},
        {312, 4, "dwUltra2BusFaults", Shown::kNumber},
        {316, 4, "dwUltra3BusFaults", Shown::kNumber},
        {320, 4, "dwUltra320BusFaults", Shown::kNumber},
        {324, 1, "bSEPCount", Shown::kNumber},
        {325, 16, "bSEPDeviceTypes", Shown::kBytes},
        {341, 32, "wSEPDeviceNumbers", Shown::kBytes},
        {373, 32, "wExpanderDeviceNumbers", Shown::kBytes},
        {405, 2, "wOffsetToExtendedInstalledDriveMap", Shown::kNumber},
        {407, 2, "wOffsetToExtendedBusMap", Shown::kNumber},
        {409, 2, "wOffsetToExtendedBoxMap", Shown::kNumber},
        {412, 4, "dwTotalStructureLength", Shown::kNumber},
        {416, 2, "wOffsetToElementTypeModules", Shown::kNumber},
        {418, 2, "wMaximumPhysicalDevicesSupported", Shown::kNumber},
        {420, 1, "bIOModulePresentMap", Shown::kNumber},
        {421, 1, "bActiveIOModuleNumber", Shown::kNumber},
        {422, 1, "bIOModuleFailureMap", Shown::kNumber},
        {423, 1, "bRedundantPathPresentMap", Shown::kNumber},
        {424, 1, "bRedundantPathFailureMap", Shown::kNumber},
        {425, 1, "bActivePathNumber", Shown::kNumber},
        {426, 16, "sMultiPathPort", Shown::kList, 2},
        {442, 8, "bMultiPathBox", Shown::kBytes},
        {450, 32, "pbZonedInEnclosureBayMap", Shown::kBytes},
        {482, 4, "dwFixedStructureLength", Shown::kNumber},
        {486, 512, "wBigHotPlugCount", Shown::kBytes},
        {998, 10, "pbSwitchName", Shown::kBytes},
        {1008, 2, "wSwitchPort", Shown::kNumber},
        {1010, 40, "pbAlternatePathsSwitchName", Shown::kBytes},
        {1050, 8, "pbAlternatePathsSwitchPort", Shown::kBytes},
        {1058, 4, "dwIOModuleErrorMap", Shown::kNumber},
        {1062, 128, "pqwExpanderErrorInfo", Shown::kBytes},
        {kSkeld + 0, 1, "bApplicationFWVersion", Shown::kNumber},
        {kSkeld + 1, 1, "bBootloaderFWVersion", Shown::kNumber},
        {kSkeld + 2, 1, "bType", Shown::kNumber},
        {kSkeld + 3, 1, "bPICInBootloader", Shown::kNumber},
        {kSkeld + 4, 16, "sProductString", Shown::kText},
        {1210, 64, "sLongConnectorName", Shown::kList, 8},
        {1274, 1, "bActivePathMap", Shown::kNumber},
        {1275, 1, "bConnectorMap", Shown::kNumber},
        {kUBM + 40, 32, "sProductString", Shown::kText},
        {kUBM + 0, 1, "bImageVersionMajor", Shown::kNumber},
        {kUBM + 1, 1, "bImageVersionMinor", Shown::kNumber},
        {kUBM + 8, 32, "sPartNumber", Shown::kText},
        {kUBM + 2, 2, "wPCIVendorID", Shown::kNumber},
        {kUBM + 4, 4, "dwManagerDeviceCode", Shown::kNumber},
        {kUBM + 72, 1, "bProgrammingCapabilities", Shown::kNumber},
        {1349, 2, "wOffsetToBayBitmap", Shown::kNumber},
        {1351, 2, "wSizeofBayBitmap", Shown::kNumber},
    };
    enclosure({.bays = 1});
    sim::Buffer& bus = cfg::bus_parameters(ctrl(), 0);
    // The counts and lengths the walk goes by keep their values.
    const sim::Buffer laid_out = bus;
    fill_patterned(bus);
    // One pair may cover neighbouring fields: 2 bytes from the bay count take in the expander
    // count too. If the pattern stayed in these places, the walk would follow made-up lengths and
    // device numbers.
    for (const auto& [at, width] : kKeptBus) bus.put_bytes(at, laid_out.data() + at, width);
    generate();
    // The expected lines are built from the same bytes the controller returned, so the restored
    // fields are checked as well.
    EXPECT_EQ(field_lines(section(kEnclosureType, 0)), placed_lines(report_, bus, kFields));
}

// Adds a SEP to the fixture and supplies its backplane reply; the report is still generated and
// searched through the base class.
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
        // Device 380 is bit 4 of byte 47, the last byte of a map for 384 devices.
        identify().put_u8(kNonDiskMapAt + 380 / 8, 1u << (380 % 8));
        // Bit 20 marks the drive as having backplane data: WithoutBackplanesOnlyTheIdentifyReply
        // clears it and the descriptors disappear.
        cfg::lay_out_drive(ctrl(), 380, 6, "SEP", 0, 0).put_u32(cfg::pd::kMiscDriveFlags, 1u << 20);
        // The parameter is the method's own copy, so it can be moved from while the test keeps its
        // reply for building expectations.
        fx().sep_ubm_backplane_info(380) = std::move(reply);
    }
    std::vector<std::string> sep_buffers() {
        std::vector<std::string> v;
        // Level 6 lines are the buffers; the fields inside them are at level 7.
        for (const std::string& line : lines(kSEPType, 380))
            if (line.rfind("6 ", 0) == 0) v.push_back(line);
        return v;
    }
};

TEST_F(SEPReport, OneBufferPerBackplaneDescriptor) {
    // Two backplanes in a page of 240 bytes: descriptors at bytes 4 and 124.
    sim::Buffer reply(4 + 240);
    // Bytes 0 to 3 are the header: page code, backplane count and the 2-byte page length.
    // Descriptors are spaced by length over count, here 240 / 2 = 120. The ids 0xA0 and 0xA1 show
    // up below as 160 and 161, proving that each table read its own place.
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
    // 240 / 3 puts the descriptors 80 bytes apart, at 4, 84 and 164. With 117 bytes each, the
    // second ends at byte 200 and fits into the 244 of the reply, while the third does not.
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
    // Comes after sep_with(), which sets the flag. The reply itself still describes two
    // backplanes, so the drive flag alone keeps them out.
    cfg::pd_identify(ctrl(), 380).put_u32(cfg::pd::kMiscDriveFlags, 0);
    generate();
    EXPECT_EQ(sep_buffers(), (std::vector<std::string>{"6 " + readable("PHYSICAL_DRIVE_STATUS") + "/3072"}));
}

TEST_F(SEPReport, EveryFieldShowsTheBytesAtItsOwnPlace) {
    // Two backplanes in a page of 240 bytes: descriptors at bytes 4 and 124.
    sim::Buffer reply(4 + 240);
    fill_patterned(reply);
    // Must follow the pattern, which also covers the count and the length that place the
    // descriptors.
    reply.put_u8(1, 2).put_u16(2, 240);
    sep_with(reply);
    generate();
    const std::vector<Placed> kHeader = {
        {0, 1, "bPageCode", Shown::kNumber},
        {1, 1, "bNumberOfBackplanes", Shown::kNumber},
        {2, 2, "wPageLength", Shown::kNumber},
    };
    std::vector<std::string> expected = placed_lines(report_, reply, kHeader);
    // The same field list is applied at both places. Fields end at kAt + 116, so the last 3 of the
    // 120 bytes are not expected in the report.
    for (size_t kAt : {size_t{4}, size_t{124}}) {
        const std::vector<Placed> kDescriptor = {
            {kAt + 0, 1, "bInstanceID", Shown::kNumber},
            {kAt + 1, 1, "bImageVersionMajor", Shown::kNumber},
            {kAt + 2, 1, "bImageVersionMinor", Shown::kNumber},
            {kAt + 3, 1, "bProgrammingCapabilities", Shown::kNumber},
            {kAt + 4, 1, "bBoxNumber", Shown::kNumber},
            {kAt + 5, 1, "bTotalBayCount", Shown::kNumber},
            {kAt + 6, 2, "wPCIVendorID", Shown::kNumber},
            {kAt + 8, 4, "dwControllerDeviceCode", Shown::kNumber},
            {kAt + 12, 40, "sProductString", Shown::kText},
            {kAt + 52, 32, "sProductPartNumber", Shown::kText},
            {kAt + 84, 32, "sBoardPartNumber", Shown::kText},
            {kAt + 116, 1, "bFlashStatus", Shown::kNumber},
        };
        const std::vector<std::string> d = placed_lines(report_, reply, kDescriptor);
        expected.insert(expected.end(), d.begin(), d.end());
    }
    // The SEP's own identify reply comes first.
    std::vector<std::string> shown = field_lines(section(kSEPType, 380));
    const std::string first = DC_GetPropertyReadableName(report_, "bPageCode");
    // The trailing space keeps a longer name with the same beginning from matching. If the header
    // is missing, everything is erased and the comparison fails.
    const auto header =
        std::find_if(shown.begin(), shown.end(), [&](const std::string& l) { return l.rfind(first + " ", 0) == 0; });
    shown.erase(shown.begin(), header);
    EXPECT_EQ(shown, expected);
}

}  // namespace
