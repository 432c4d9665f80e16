// The whole report: the walk over every device of the controller, the
// controller section's buffer order, and the array, expander and remote-volume
// sections, over the simulated controller.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"
#include "maintenance.h"
#include "kvreport.h"
#include "report_calls.h"

namespace {

using namespace kvtest;
using namespace reporttest;

using Key = std::tuple<uint8_t, uint32_t, uint16_t>;

// Device sections in the order they open, as "type/number".
std::vector<std::string> devices() {
    std::vector<std::string> v;
    // Sections nested in another device's section are listed too, after the one that holds them,
    // because the level alone decides and no nesting is tracked.
    for (const Call& c : calls())
        if (c.level == 2 && c.start) v.push_back(std::to_string(c.device_type) + "/" + std::to_string(c.device_number));
    return v;
}
// The calls of one device section, its own start and end included.
std::vector<Call> section(uint8_t type, uint16_t number) {
    // Copies from the device's start to its matching end, with everything nested between them. For
    // an enclosure this takes in the whole sections of its members. The result is empty if the
    // device was never reported.
    std::vector<Call> v;
    bool in = false;
    for (const Call& c : calls()) {
        const bool self = c.level == 2 && c.device_type == type && c.device_number == number;
        if (self && c.start) in = true;
        if (in) v.push_back(c);
        if (self && !c.start) break;
    }
    return v;
}
// The buffers (top-level ones, with their sizes) a list of calls opens.
std::vector<std::string> buffers(const std::vector<Call>& of) {
    std::vector<std::string> v;
    int depth = 0;
    for (const Call& c : of) {
        if (c.level != 6) continue;
        // Only a start that finds depth at 0 is listed. Nested buffers still raise and lower the
        // count, so the end of an inner one does not make the next inner one look like a top-level
        // buffer.
        if (c.start && depth++ == 0) v.push_back(c.name + "/" + std::to_string(c.size));
        if (!c.start) --depth;
    }
    return v;
}
// The controller's own buffers: those opened before its child devices.
std::vector<std::string> controller_buffers() {
    // Collection stops at the first level 1 call, which opens the list of child devices. Without
    // that cut the buffers of drives and enclosures would be mixed in with the controller's.
    std::vector<Call> own;
    for (const Call& c : calls()) {
        if (c.level == 1) break;
        own.push_back(c);
    }
    return buffers(own);
}
// The fixture for reports on the unchanged default controller. It installs the handlers once on
// the report that the base set-up leaves in report_, and each generate() then runs that same
// report.
class Walk : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        install_all(report_);
    }
    // The journal is cleared along with the calls, so reads() counts what the report itself sends
    // and not what initialization sent before it.
    void generate() {
        calls().clear();
        sim::model().clear_journal();
        DC_GenerateDiagnosticReport(report_);
    }
    // BMIC reads by (command, address, drive index) and how often each went out.
    std::map<Key, int> reads() const {
        std::map<Key, int> m;
        // BMIC writes and commands that are not BMIC are left out of the map. The test that cares
        // about writes looks at the opcodes in the journal itself.
        for (const sim::Command& c : sim::model().journal.commands)
            if (c.is_bmic() && c.bmic_read()) ++m[{c.bmic_command(), c.bmic_address(), c.bmic_index()}];
        return m;
    }
};

TEST_F(Walk, DefaultControllerReportSendsOnlyReadsAndReadsEachBufferOnce) {
    generate();
    // Stops the test if no handler ran, since the limits checked below would also hold for a
    // report that did nothing.
    ASSERT_FALSE(calls().empty());
    EXPECT_TRUE(sim::model().clean()) << sim::model().journal.violations_text();
    std::set<int> opcodes;
    // Opcodes are gathered from the whole journal, not from reads(), because that map would hide
    // the very writes this check looks for.
    for (const sim::Command& c : sim::model().journal.commands) opcodes.insert(c.opcode());
    EXPECT_EQ(opcodes.count(0x27), 0u) << "a BMIC write went out";
    const Key bus{sim::fixture::cmd::kSenseBusParameters, 0, 0};
    for (const auto& [key, count] : reads()) {
        const auto [command, address, index] = key;
        SCOPED_TRACE(testing::Message() << "BMIC 0x" << std::hex << int(command) << " address 0x" << address
                                        << " index 0x" << index);
        // A device's identify reply goes into the area's selection of it once,
        // and a device section reads the whole reply for itself once; so do the
        // records and the enclosure section with an enclosure's bus parameters.
        const bool twice = command == sim::fixture::cmd::kIdentifyPhysicalDrive || key == bus;
        // This is an upper limit: a reply may be read less often than allowed. The check after the
        // loop is the strict one and wants exactly two reads of the bus parameters.
        EXPECT_LE(count, twice ? 2 : 1);
    }
    EXPECT_EQ(reads()[bus], 2) << "read afresh by the enclosure section";
}

// The default controller's buffers, in the order of the controller section.
const std::vector<std::string> kDefaultBuffers = {
    "IDENTIFY CONTROLLER/1024",
    "ONLINE FIRMWARE ACTIVATION STATUS/16",
    "ONLINE FIRMWARE ACTIVATION RESPONSE/16",
    "CONTROLLER PARAMETERS/360",
    "CACHE CONFIG STATUS/512",
    "SUBSYSTEM PARAMETERS/1744",
    "MNP STATUS/16",
    "SENSE EXPANSION ABILITY/118",
    "GET POWER MODE/17",
    "GET DEFAULT POWER MODE/1",
    "TOTAL BOARD POWER/4",
    "SURFACE STATUS/6904",
    "ACTIVE DISCOVERY CONFIGURATION BUFFER/98",
    "PENDING DISCOVERY CONFIGURATION BUFFER/98",
    "DEFAULT DISCOVERY CONFIGURATION BUFFER/98",
    "ERASE STATE/664",
    "LU CACHE RAM INFO/39",
    "SENSE FEATURE PAGE 1 CACHE SUB PAGE 1/5",
    "SENSE FEATURE PAGE 1 CACHE SUB PAGE 2 LU CACHE/24",
    "SENSE FEATURE PAGE 1 CACHE SUB PAGE 3/5",
    "SENSE FEATURE PAGE 2 RAID SUB PAGE 1/13",
    "SENSE FEATURE PAGE 3 BACKUP SUB PAGE 1/5",
    "SENSE FEATURE PAGE 4 BACKGROUND SUB PAGE 1/8",
    "SENSE FEATURE PAGE 4 BACKGROUND SUB PAGE 2 ERASE/7",
    "SENSE FEATURE PAGE 5 CONNECTIVITY SUB PAGE 1/12",
    "SENSE FEATURE PAGE 6 DRIVE SUB PAGE 1/7",
    "SENSE FEATURE PAGE 7 ENCRYPTION SUB PAGE 1/5",
    "SENSE FEATURE PAGE 8 IO SUB PAGE 1/5",
    "SENSE FEATURE PAGE 8 IO SUB PAGE 2/8",
    "SENSE FEATURE PAGE 9 POWER MANAGEMENT SUB PAGE 1/7",
    "SENSE FEATURE PAGE A SOFTWARE RAID SUB PAGE 1/5",
    "SENSE FEATURE PAGE B KOVRAX SUB PAGE 1/5",
    "SENSE FEATURE PAGE C MISC SUB PAGE 1/13",
    "SENSE FEATURE PAGE D NVME SUB PAGE 1/8",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 2 PERFORM DEVICE MGMT/9",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 3 OOB COMMAND/9",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 4 ID CONTROLLER/8",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 5 CTRL PARAMS/8",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 6 OFA/8",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 7 BP DISCOVERY PROTOCOL/23",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 8 MANUFACTURING DATA/5",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE A SUBSYSTEM INFO/5",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE D SPDM/5",
    "SENSE FEATURE PAGE 10 COMMAND PLDM FEATURES SUPPORT SUB PAGE 1/13",
    "SENSE FEATURE PAGE 11 COMMAND SUB PAGE 1 MANAGED SED/5",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE F IDPD/6",
    "SENSE FEATURE PAGE E COMMAND SUB PAGE 10 MANAGED NVME DRIVE/6",
    "MAINTENANCE OPERATION/1024",
    "SENSE SENSORS/12",
    "MANUFACTURING DATA/256",
    "OOB MESSAGE INTERFACE/8",
};

TEST_F(Walk, ControllerBuffersFollowInTheirOrder) {
    generate();
    // The vectors are compared whole, so a missing, extra, resized or moved buffer fails the test.
    // A new controller buffer has to be entered in kDefaultBuffers at its place.
    EXPECT_EQ(controller_buffers(), kDefaultBuffers);
}

TEST_F(Walk, ActivationStatusIsReadFreshAndTheResponseFromAValidate) {
    // The status is requested before generate(), which clears the journal. The single read counted
    // below therefore comes from the report, showing that it does not settle for the earlier
    // answer.
    OV_RequestOnlineFirmwareActivationStatus(cda());
    generate();
    namespace f = sim::fixture;
    const auto& j = sim::model().journal;
    EXPECT_EQ(j.count_bmic(f::cmd::kOnlineFirmwareActivation, f::kOnlineFirmwareActivationAddress, 0, true), 1u);
    EXPECT_EQ(j.count_bmic(f::cmd::kOnlineFirmwareActivation, 1, 0, true), 1u);
}

TEST_F(Walk, WithoutHandlersTheSameBuffersAreRead) {
    generate();
    const std::map<Key, int> with_handlers = reads();
    // The report is replaced by one on which install_all() is never called. Walk::generate()
    // installs nothing either, so calls() must stay empty while the commands sent are the same as
    // with handlers.
    DC_DestroyDiagnosticReport(report_);
    restart();
    ASSERT_EQ(init(), 1u);
    report_ = DC_CreateDiagnosticReport(cda());
    generate();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(reads(), with_handlers);
}

// The controller changed before the area is initialized, then the report.
class Configured : public CdaTest {
protected:
    // Unlike Walk, this set-up creates no report. A test changes the controller first, and
    // generate() then initializes and creates the report on top of those changes.
    void SetUp() override {
        CdaTest::SetUp();
        calls().clear();
    }
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        CdaTest::TearDown();
    }
    // Ends any earlier initialization and starts again, so a test can change the controller and
    // call this repeatedly. The calls are cleared just before generation and hold one report at a
    // time.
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
    PDIAG_REPORT report_ = nullptr;
};

// kDefaultBuffers with some left out and others put after a given one.
std::vector<std::string> buffers_with(std::vector<std::string> absent,
                                      std::vector<std::pair<std::string, std::string>> after) {
    // Names to leave out are matched as prefixes, anchors for additions as full "name/size"
    // strings. "MANUFACTURING DATA" thus removes the buffer of 256 bytes but not the feature page
    // that has those words further along. An addition follows its anchor's place even if the
    // anchor itself was left out.
    std::vector<std::string> v;
    for (const std::string& b : kDefaultBuffers) {
        bool gone = false;
        for (const std::string& a : absent) gone = gone || b.rfind(a, 0) == 0;
        if (!gone) v.push_back(b);
        for (const auto& [which, added] : after)
            if (b == which) v.push_back(added);
    }
    return v;
}

TEST_F(Configured, EachGateDecidesItsBuffers) {
    namespace f = sim::fixture;
    // Starts from the default pages and replaces or adds only the given ones, so each case differs
    // from the default controller in a single page.
    const auto pages_with = [](std::initializer_list<std::tuple<uint8_t, uint8_t, sim::Bytes>> extra) {
        f::FeaturePages p = f::default_feature_pages();
        for (const auto& [page, sub, data] : extra) p.page(page, sub, data);
        return p;
    };
    struct Case {
        const char* name;
        std::function<void(sim::Controller&)> lay_out;
        std::vector<std::string> expected;
        const char* log = nullptr;  // a line the debug log must hold
    };
    // Each case turns one condition and lists the whole controller section, so a gate that also
    // removed or moved an unrelated buffer would show. The last case expects the full default
    // list: an unanswered board power read does not remove its buffer.
    const Case kCases[] = {
        {"no feature pages: no page, no activation buffers, the default manufacturing data",
         [](sim::Controller& c) { sim::fixture::ControllerFixture(c).feature_pages_supported(false); },
         buffers_with({"SENSE FEATURE PAGE", "ONLINE FIRMWARE", "LU CACHE", "MANUFACTURING DATA"},
                      {{"SENSE SENSORS/12", "DEFAULT MANUFACTURING DATA/66"}})},
        {"no online activation",
         [&](sim::Controller& c) {
             // The replacement page has the default one's length but no data bytes set.
             // page_data(4) goes with the listed size of 8, so the page itself still appears as
             // expected and only the two activation buffers drop out.
             sim::fixture::ControllerFixture(c).feature_pages(pages_with({{0xE, 0x6, f::page_data(4)}}));
         },
         buffers_with({"ONLINE FIRMWARE"}, {})},
        {"backup power source information",
         [&](sim::Controller& c) {
             // Byte 0 of the page's data is 0x02 here, and that adds one buffer right after the
             // controller parameters. The page keeps its listed size of 5.
             sim::fixture::ControllerFixture(c).feature_pages(pages_with({{0x3, 0x1, f::page_data(1, {{0, 0x02}})}}));
         },
         buffers_with({}, {{"CONTROLLER PARAMETERS/360", "BACKUP POWER SOURCE STATUS/512"}})},
        {"no OEM identifier",
         [&](sim::Controller& c) {
             sim::fixture::ControllerFixture(c).feature_pages(pages_with({{0xE, 0x8, f::page_data(1)}}));
         },
         buffers_with({"MANUFACTURING DATA"}, {{"SENSE SENSORS/12", "DEFAULT MANUFACTURING DATA/66"}})},
        {"no surface status",
         [](sim::Controller& c) { c.set_bmic_error(f::cmd::kSenseSurfaceStatus, 0, 0, sim::Reply::illegal_request()); },
         buffers_with({"SURFACE STATUS"}, {}), "Failed to get complete surface status buffer\n"},
        {"no total board power answer",
         [](sim::Controller& c) {
             c.set_bmic_error(f::cmd::kSenseTotalBoardPower, 0, 0, sim::Reply::illegal_request());
         },
         kDefaultBuffers},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The report is destroyed before restart() and the pointer is cleared, because generate()
        // begins by destroying whatever report_ holds. The case is laid out after restart() and
        // before the initialization that reads it.
        DC_DestroyDiagnosticReport(report_);
        report_ = nullptr;
        restart();
        c.lay_out(ctrl());
        generate();
        EXPECT_EQ(controller_buffers(), c.expected);
        if (c.log) EXPECT_TRUE(logged(c.log)) << all_log();
    }
}

TEST_F(Configured, AnEmptyControllerHoldsOnlyItsOwnSection) {
    // Server devices, physical entries and logical entries all have to go, as each would bring a
    // section of its own. What remains is the controller's, "1/0".
    sim::config::without_server_devices(ctrl());
    ctrl().physical().clear();
    ctrl().logical().clear();
    generate();
    EXPECT_EQ(devices(), std::vector<std::string>{"1/0"});
    std::vector<int> children;
    bool in_children = false;
    for (const Call& c : calls()) {
        // Records the level of whatever is called between the start and the end of a child list.
        // An opened but empty list passes, and so does no list at all.
        if (c.level == 1)
            in_children = c.start;
        else if (in_children)
            children.push_back(c.level);
    }
    EXPECT_EQ(children, std::vector<int>{});
}

TEST_F(Configured, RemoteVolumesAreNumberedFromZeroWithTheirIdentifiers) {
    // Three remote volumes; the second one's identifier is laid out (the record
    // keeps the entry's eight identifier bytes).
    ctrl().logical().clear();
    std::string identifier;
    for (uint16_t v : {4, 5, 6}) {
        sim::LunEntry e = sim::remote_volume(v);
        // The condition on v makes this loop run for volume 5 only. It sets entry bytes 8 to 15 to
        // A0 to A7 and builds the matching text "a0a1a2a3a4a5a6a7".
        for (uint8_t i = 0; i < 8 && v == 5; ++i) {
            e.byte(8 + i, static_cast<uint8_t>(0xA0 + i));
            identifier += "a" + std::string(1, "0123456789abcdef"[i]);
        }
        ctrl().add_logical(e);
    }
    generate();
    std::vector<std::string> volumes;
    for (const std::string& d : devices())
        if (d.rfind("8/", 0) == 0) volumes.push_back(d);
    // The report numbers the volumes by position: the entries made for 4, 5 and 6 appear as 0, 1
    // and 2. Section 1 below is therefore the one with the identifier laid out.
    EXPECT_EQ(volumes, (std::vector<std::string>{"8/0", "8/1", "8/2"}));
    const std::vector<Call> one = section(DC_DEVICE_REMOTE_VOLUME, 1);
    std::vector<int> levels;
    for (const Call& c : one)
        if (c.start) levels.push_back(c.level);
    // Device, an empty messages block, the list of buffers, one buffer with one raw property.
    EXPECT_EQ(levels, (std::vector<int>{2, 3, 5, 6, 7}));
    EXPECT_EQ(buffers(one), std::vector<std::string>{"REPORT LOGICAL LUNS EX ENTRY/24"});
    for (const Call& c : one)
        if (c.level == 7 && c.start) {
            EXPECT_EQ(c.name, "Device Unique Id");
            EXPECT_EQ(c.type, DIAG_TYPE_RAW);
            EXPECT_EQ(c.size, 16u);
            EXPECT_EQ(c.element_count, 16u);
            // Sixteen bytes are shown as 32 hex digits: the eight identifier bytes give the first
            // 16, and the other eight bytes are zero.
            EXPECT_EQ(c.text, identifier + std::string(16, '0'));
        }
}

TEST_F(Configured, WithoutRemoteVolumesThereIsNoRemoteVolumeSection) {
    // The default controller does report a remote volume, "8/0" in the enclosure tests below, so
    // the logical entries have to be cleared for this.
    ctrl().logical().clear();
    generate();
    for (const std::string& d : devices()) EXPECT_NE(d.rfind("8/", 0), 0u) << d;
}

// The calls of a list as "level name value" lines (starts only); cells and
// table openers carry their value or text.
std::vector<std::string> lines(const std::vector<Call>& of) {
    std::vector<std::string> v;
    for (const Call& c : of) {
        if (!c.start) continue;
        std::string line = std::to_string(c.level);
        if (c.level == 4) line += " " + std::to_string(c.severity) + " " + c.text;
        // Only table openers and cells get a name and value. The other levels are reduced to their
        // number, so "9" stands for the start of a row and "3" directly followed by "5" for a
        // messages block with nothing in it.
        if (c.level == 8 || c.level == 10)
            line += " " + c.name + "=" + (c.type == DIAG_TYPE_INTEGER ? std::to_string(c.value) : c.text);
        v.push_back(line);
    }
    return v;
}

TEST_F(Configured, ArraySectionsHoldTheirLogicalDrivesMessagesAndMembers) {
    sim::config::lay_out_arrays(ctrl());
    generate();
    std::vector<std::string> arrays;
    for (const std::string& d : devices())
        if (d.rfind("2/", 0) == 0) arrays.push_back(d);
    ASSERT_EQ(arrays, (std::vector<std::string>{"2/0", "2/1"}));
    // The leading "4 2" is the call's level and then the message's severity, in the form lines()
    // writes.
    const std::string kFragment =
        "4 2 Array status: The array contains at least one free space fragment before or between logical drives. "
        "This condition does not affect the reliability or performance of existing logical drives. However, some "
        "array and logical drive operations will be unavailable until the space is consolidate and reclaimed.  Run "
        "the Consolidate Array Free Space operation.";
    // Logical drive 1 lies first on the drives and 0 after a gap: one fragment message.
    EXPECT_EQ(lines(section(2, 0)),
              (std::vector<std::string>{"2", "8 Logical Drives=2", "9", "10 Number=1", "9", "10 Number=0", "3",
                                        kFragment, "5", "8 Data Drives=2", "9", "10 Number=0", "10 Location=1I:1:1",
                                        "9", "10 Number=1", "10 Location=1I:1:2", "8 Spare Drives=0"}));
    // The second array has one logical drive, no gap and so no message. Its spare is listed in a
    // table of its own, while the first array shows that table with a value of 0 and no rows.
    EXPECT_EQ(lines(section(2, 1)),
              (std::vector<std::string>{"2", "8 Logical Drives=1", "9", "10 Number=3", "3", "5", "8 Data Drives=1", "9",
                                        "10 Number=2", "10 Location=1I:1:3", "8 Spare Drives=1", "9", "10 Number=3",
                                        "10 Location=1I:1:4"}));
}

TEST_F(Configured, ArrayMessagesFollowTheArraysState) {
    namespace f = sim::fixture;
    constexpr size_t kRedundantCablingFlags = 1027;  // in LOGICAL_DRIVE_STATUS
    const auto multipath = [](sim::Controller& c) {
        f::FeaturePages p = f::default_feature_pages();
        p.page(0x5, 0x1, f::page_data(8, {{0, 0x01}}));
        f::ControllerFixture(c).feature_pages(p);
    };
    // Sets the flag in the status of the array's only logical drive. The cases below use it with
    // and without multipath(), since the message needs both the failed path and the feature page's
    // support.
    const auto path_failed = [](sim::Controller& c) {
        f::ControllerFixture(c)
            .logical_drive_status(sim::config::arrays::kSingleLD)
            .put_u8(kRedundantCablingFlags, 0x02);
    };
    struct Case {
        const char* name;
        std::function<void(sim::Controller&)> lay_out;
        std::vector<std::string> messages;  // of array 1
    };
    // In the failed drive case 0x04 is bit 2 of the map's first byte, which is drive 2, the only
    // data drive of array 1. The spare, drive 3, is not marked.
    const Case kCases[] = {
        {"nothing to say", [](sim::Controller&) {}, {}},
        {"a failed data drive fails the array",
         [](sim::Controller& c) {
             // Drive 2 in the failure map of logical drive 3's status.
             f::ControllerFixture(c)
                 .logical_drive_status(sim::config::arrays::kSingleLD)
                 .put_u8(sim::config::arrays::kFailureMapAt, 0x04);
         },
         {"4 4 Array status: The array has failed."}},
        {"a failed redundant path with multipath support",
         [&](sim::Controller& c) {
             multipath(c);
             path_failed(c);
         },
         {"4 2 Redundant Path Failure: Multi-domain path failure"}},
        {"a failed redundant path without multipath support", path_failed, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DC_DestroyDiagnosticReport(report_);
        report_ = nullptr;
        restart();
        sim::config::lay_out_arrays(ctrl());
        c.lay_out(ctrl());
        generate();
        std::vector<std::string> messages;
        // Keeps the message lines alone. The blank in the prefix is part of the form lines() gives
        // them, a level followed by severity and text.
        for (const std::string& l : lines(section(2, 1)))
            if (l.rfind("4 ", 0) == 0) messages.push_back(l);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(Configured, DriverBuffersCarryTheirOneField) {
    namespace f = sim::fixture;
    f::ControllerFixture(ctrl()).default_power_mode().resize(1).put_u8(0, 2);
    // The four bytes are read with the lowest first: 34 12 00 00 is 0x1234, or 4660, in a field of
    // 4 bytes.
    ctrl().set_bmic(f::cmd::kSenseTotalBoardPower, 0, 0, {0x34, 0x12, 0, 0});
    generate();
    std::vector<std::string> fields;
    for (const Call& c : calls())
        if (c.level == 7 && c.start && (c.name == "Default Power Mode" || c.name == "Total Board Power"))
            fields.push_back(c.name + "=" + std::to_string(c.value) + "/" + std::to_string(c.size));
    EXPECT_EQ(fields, (std::vector<std::string>{"Default Power Mode=2/1", "Total Board Power=4660/4"}));
    // Unanswered, the board power reads 0.
    ctrl().set_bmic_error(f::cmd::kSenseTotalBoardPower, 0, 0, sim::Reply::illegal_request());
    generate();
    // generate() empties calls() but not this local list, so the values of the first report must
    // be dropped before the second is collected.
    fields.clear();
    for (const Call& c : calls())
        if (c.level == 7 && c.start && c.name == "Total Board Power") fields.push_back(std::to_string(c.value));
    EXPECT_EQ(fields, std::vector<std::string>{"0"});
}

// The identification-LED record is requested by the section itself and
// reported field by field; a failed read reports a zeroed record.
TEST_F(Configured, MaintenanceOperationReportsTheLedRecord) {
    // The model is installed before generate() so that it answers the read the section makes. Its
    // two values differ from each other and from zero, which would reveal swapped or unfilled
    // fields.
    sim::leds::Model& leds = sim::leds::install(ctrl());
    leds.duration = 600;
    leds.elapsed = 50;
    auto durations = [] {
        std::vector<uint64_t> v;
        bool in = false;
        for (const Call& c : calls()) {
            // Any buffer call settles the switch anew: the start of this buffer turns it on, and
            // its end or another buffer's start turns it off. Fields called Duration or Elapsed
            // elsewhere are thus not picked up.
            if (c.level == 6) in = c.start && c.name == "MAINTENANCE OPERATION";
            if (in && c.level == 7 && c.start && (c.name == "Duration" || c.name == "Elapsed")) v.push_back(c.value);
        }
        return v;
    };
    generate();
    EXPECT_EQ(durations(), (std::vector<uint64_t>{600, 50}));
    ctrl().set_bmic_error(sim::leds::kSense, 0, 0, sim::Reply::illegal_request());
    generate();
    // The model still holds 600 and 50, so the zeros come from the failed read and not from
    // changed LED values. The buffer's fields are reported all the same.
    EXPECT_EQ(durations(), (std::vector<uint64_t>{0, 0}));
    EXPECT_TRUE(logged("Sense Drive LEDs failed\n")) << all_log();
}

// The devices a section holds in its list of child devices, as "type/number".
std::vector<std::string> children_of(uint8_t type, uint16_t number) {
    std::vector<std::string> v;
    int depth = 0;
    for (const Call& c : section(type, number)) {
        // Counts how many child lists are open. The section's own start comes at depth 0 and is
        // not listed, direct children come at 1, and devices held by a child come at 2 and are
        // left out.
        if (c.level == 1) depth += c.start ? 1 : -1;
        if (depth == 1 && c.level == 2 && c.start)
            v.push_back(std::to_string(c.device_type) + "/" + std::to_string(c.device_number));
    }
    return v;
}

namespace server = sim::config::server;

// The default enclosure with other members.
sim::config::Enclosure enclosure_of(std::vector<uint16_t> installed, std::vector<uint16_t> seps,
                                    std::vector<uint16_t> expanders) {
    sim::config::Enclosure e{.box = server::kBox, .bays = server::kBays};
    e.installed = std::move(installed);
    e.seps = std::move(seps);
    // The counts are taken from the members of e after the moves, because the parameters have
    // given up their contents by then. They are stored in 8 bits, so a list must stay below 256
    // entries.
    e.sep_count = static_cast<uint8_t>(e.seps.size());
    e.expanders = std::move(expanders);
    e.expander_count = static_cast<uint8_t>(e.expanders.size());
    return e;
}

TEST_F(Configured, EnclosureMembersAreReportedOnceInsideTheirEnclosure) {
    generate();
    const std::vector<std::string> inside = {"5/0", "5/1", "5/2",   "5/3",   "5/4",  "5/5",
                                             "5/6", "5/7", "5/300", "6/380", "7/381"};
    EXPECT_EQ(children_of(DC_DEVICE_STORAGE_ENCLOSURE, 0), inside);
    // The devices outside the enclosure come first: the controller, the remote volume and then the
    // enclosure itself. Comparing the complete list proves that no member turns up a second time
    // after the enclosure.
    std::vector<std::string> all = {"1/0", "8/0", "4/0"};
    all.insert(all.end(), inside.begin(), inside.end());
    EXPECT_EQ(devices(), all);
}

TEST_F(Configured, DevicesNoEnclosureHoldsFollowAllEnclosures) {
    struct Case {
        const char* name;
        sim::config::Enclosure enclosure;
        std::vector<std::string> inside, after;
    };
    // Inside an enclosure the order is drives, SEPs, expanders, and the devices left over keep
    // that order after it. In the second case 380 is installed as a drive and reported as "5/380",
    // so "6/380" appears in neither list.
    const Case kCases[] = {
        {"a drive and the expander outside",
         enclosure_of({0, 1, 2}, {server::kSep}, {}),
         {"5/0", "5/1", "5/2", "6/380"},
         {"5/3", "5/4", "5/5", "5/6", "5/7", "5/300", "7/381"}},
        {"a SEP whose number a reported drive has is not reported again",
         enclosure_of({0, server::kSep}, {}, {server::kExpander}),
         {"5/0", "5/380", "7/381"},
         {"5/1", "5/2", "5/3", "5/4", "5/5", "5/6", "5/7", "5/300"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DC_DestroyDiagnosticReport(report_);
        report_ = nullptr;
        restart();
        // The enclosure is laid over the default one at index 0 and has to be in place before
        // generate(), whose initialization reads it.
        sim::config::lay_out_enclosure(ctrl(), 0, c.enclosure);
        generate();
        EXPECT_EQ(children_of(DC_DEVICE_STORAGE_ENCLOSURE, 0), c.inside);
        std::vector<std::string> all = {"1/0", "8/0", "4/0"};
        all.insert(all.end(), c.inside.begin(), c.inside.end());
        all.insert(all.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(devices(), all);
    }
}

TEST_F(Configured, ExpanderSectionHoldsItsIdentifyReplyOnly) {
    namespace f = sim::fixture;
    // An expander whose number has a low byte of 0x80 or more: the address's top byte.
    constexpr uint16_t kExpander = 0xC8;
    ctrl().add_physical(sim::expander_entry(kExpander));
    sim::config::lay_out_drive(ctrl(), kExpander, 5, "KVEXP200", 0, 0).put_u8(sim::config::pd::kDeviceFlags, 0x02);
    // The PHY count decides the number of rows in each PHY table, so this 2 is what the row check
    // below expects.
    sim::config::pd_identify(ctrl(), kExpander).put_u16(sim::config::pd::kPHYCount, 2);
    sim::config::lay_out_enclosure(ctrl(), 0, enclosure_of({0}, {server::kSep}, {kExpander}));
    generate();
    const std::vector<Call> x = section(DC_DEVICE_EXPANDER, kExpander);
    std::vector<int> blocks;
    for (const Call& c : x)
        if (c.start && c.level <= 6) blocks.push_back(c.level);
    // Level 3 is absent: an expander's section has no messages block, only the list of buffers and
    // one buffer in it.
    EXPECT_EQ(blocks, (std::vector<int>{2, 5, 6}));
    EXPECT_EQ(buffers(x), std::vector<std::string>{"PHYSICAL DRIVE STATUS/3072"});
    // Two PHYs in each of the three PHY tables.
    for (const char* table :
         {"PHY Connected Device Type", "Negotiated Logical Link Rate", "Negotiated Physical Link Rate"}) {
        size_t rows = 0;
        bool in = false;
        for (const Call& c : x) {
            // A level 8 start with another name, or the end of this table, turns counting off, so
            // the rows of each table are counted apart.
            if (c.level == 8) in = c.start && c.name == table;
            rows += in && c.level == 9 && c.start ? 1 : 0;
        }
        EXPECT_EQ(rows, 2u) << table;
    }
    // 0xC8 moved to the top byte gives 0xC8000000, which has the highest bit set and would go
    // wrong if widened with its sign. The count is a minimum because this fixture's generate()
    // does not clear the journal, and reads made during initialization are in it too.
    EXPECT_GE(sim::model().journal.count_bmic(f::cmd::kIdentifyPhysicalDrive, 0xC8000000u, 0, true), 1u);

    // A reply that cannot be read is reported as zeros.
    ctrl().set_bmic_error(f::cmd::kIdentifyPhysicalDrive, 0xC8000000u, 0, sim::Reply::illegal_request());
    // The error is set before this second run, so initialization meets it as well. The expander
    // must still get its section with a buffer of the same name and size.
    generate();
    const std::vector<Call> failed = section(DC_DEVICE_EXPANDER, kExpander);
    EXPECT_EQ(buffers(failed), std::vector<std::string>{"PHYSICAL DRIVE STATUS/3072"});
    for (const Call& c : failed)
        if (c.level == 7 && c.start && c.type == DIAG_TYPE_INTEGER) EXPECT_EQ(c.value, 0u) << c.name;
}

}  // namespace
