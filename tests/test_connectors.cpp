// Connectors: the information record from the port records and the connector
// modes, index and number conversions, discovery protocols and
// configurations, the connector of a drive, aggregate speed and direct-attach
// target counts.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "cap_fixture.h"
#include "korvane.h"

namespace {

using namespace captest;

// The tests shape port records, controller parameters and feature pages before init(). Where modes
// are kept per connector, the current mode comes from the port record and the pending mode from
// the parameters, at the connector number.
class Connectors : public CapTest {
protected:
    sim::Buffer& ss() { return fx().subsystem_parameters(); }
    sim::Buffer& cparams() { return fx().controller_parameters(); }
    CONNECTOR_INFO info(uint16_t index, uint32_t* result = nullptr) {
        CONNECTOR_INFO i;
        // The 0xCC filling makes a field the library leaves unwritten show up as garbage instead
        // of a plausible zero.
        std::memset(&i, 0xCC, sizeof i);
        const uint32_t r = OV_GetControllerConnectorInfo(cda(), index, &i);
        if (result) *result = r;
        return i;
    }
    // Pages of a family-9 controller: discovery protocols per connector number,
    // sub-commands, link widths, plus any extra pages.
    fx::FeaturePages discovery_pages(uint8_t number, uint8_t allowed, uint8_t subcommands, uint8_t widths) {
        // The connector number is itself the byte position in page 0xE/0x7. It has to stay below
        // 16, where the sub-command byte sits, or it would collide with the other entries.
        fx::FeaturePages p;
        p.page(0xE, 0x7, fx::page_data(19, {{number, allowed}, {16, subcommands}, {18, widths}}));
        return p;
    }
};

// Indexes run through the internal ports first and then the external ones, so two internal and one
// external port give 0, 1 and 2, and 3 is one past the end. A mode support of 0 means all three
// modes, while 0x5 sets bits 0 and 2, RAID and mixed without HBA.
TEST_F(Connectors, RecordsOfInternalAndExternalPorts) {
    fresh();
    put_counts(ss(), 2, 1);
    put_port(
        ss(), false, 0,
        Port{.phy_map = 0x0F, .port = "1I", .sas = {1, 2, 3, 4, 5, 6, 7, 8}, .number = 0, .mode = 0, .phy_rate = 11});
    put_port(ss(), false, 1, Port{.phy_map = 0xF0, .port = "2I", .number = 1, .mode = 1});
    put_port(ss(), true, 0, Port{.phy_map = 0xFF00, .port = "1E", .number = 2, .mode = 2, .mode_support = 0x5});
    // These are the pending modes of numbers 0, 1 and 2, against current modes 0, 1 and 2 in the
    // port records. Connector 0 is thus RAID now with HBA pending, so swapping the two sources
    // would fail the checks.
    cparams().put_u8(cp::kConnectorMode + 0, 1).put_u8(cp::kConnectorMode + 1, 0).put_u8(cp::kConnectorMode + 2, 2);
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_GetControllerTotalConnectorCount(cda()), 3u);

    uint32_t ok = 0;
    CONNECTOR_INFO c0 = info(0, &ok);
    ASSERT_EQ(ok, 1u);
    EXPECT_EQ(c0.external, 0u);
    EXPECT_EQ(c0.controller_phy_map, 0x0Fu);
    EXPECT_STREQ(c0.name, "1I");
    EXPECT_EQ(c0.current_mode, OV_CONNECTOR_MODE_RAID);
    EXPECT_EQ(c0.pending_mode, OV_CONNECTOR_MODE_HBA);
    EXPECT_EQ(c0.raid_mode_supported + c0.hba_mode_supported + c0.mixed_mode_supported, 3u) << "support 0: all modes";
    EXPECT_EQ(c0.highest_phy_rate, 11u);
    EXPECT_EQ(c0.sas_address[7], 8u);
    EXPECT_EQ(c0.boot_connector, 0u) << "no boot connector support";
    EXPECT_EQ(c0.active_phy_map_valid, 0u);

    const CONNECTOR_INFO c2 = info(2, &ok);
    ASSERT_EQ(ok, 1u);
    EXPECT_EQ(c2.external, 1u);
    EXPECT_STREQ(c2.name, "1E");
    EXPECT_EQ(c2.connector_number, 2u);
    EXPECT_EQ(c2.current_mode, OV_CONNECTOR_MODE_MIXED);
    EXPECT_EQ(c2.raid_mode_supported, 1u);
    EXPECT_EQ(c2.hba_mode_supported, 0u);
    EXPECT_EQ(c2.mixed_mode_supported, 1u);
    EXPECT_EQ(OV_GetConnectorPhyCount(cda(), 2), 8u);
    EXPECT_EQ(OV_ConnectorPendingModeIsMixed(cda(), 2), 1u);
    EXPECT_EQ(OV_ConnectorCurrentModeIsHBA(cda(), 1), 1u);

    // One past the last port.
    kvtest::captured().clear();
    const CONNECTOR_INFO c3 = info(3, &ok);
    EXPECT_EQ(ok, 0u);
    // The call fails, yet this field is filled in: index 3 lies past the two internal ports and so
    // counts as external. Had the field not been written, it would still hold the 0xCC filling.
    EXPECT_EQ(c3.external, 1u);
    EXPECT_TRUE(kvtest::logged("Requested port (index:3) does not exist\n"));
    EXPECT_EQ(OV_ConnectorCurrentModeIsUnknown(cda(), 3), 1u);
    EXPECT_EQ(OV_ConnectorPendingModeIsUnknown(cda(), 3), 1u);
    EXPECT_EQ(OV_ConnectorCurrentModeIsRAID(cda(), 3), 0u);
    EXPECT_EQ(OV_GetConnectorPhyCount(cda(), 3), 0u);

    EXPECT_EQ(_OV_GetConnectorIndexFromNumber(cda(), 2), 2u);
    EXPECT_EQ(_OV_GetConnectorIndexFromNumber(cda(), 7), 0xFFFFu);
    EXPECT_EQ(_OV_GetConnectorNumberFromIndex(cda(), 1), 1u);
    kvtest::captured().clear();
    EXPECT_EQ(_OV_GetConnectorNumberFromIndex(cda(), 3), 255u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'connector_number != kInvalidConnectorNumber' failed: Connector index (3) "
                       "returned an invalid connector number\n"));
    EXPECT_EQ(OV_GetControllerConnectorInfo(cda(), 0, nullptr), 0u);
}

// What a host finds on the default controller: two internal connectors of
// eight phys and one external of four, all in RAID mode with nothing pending,
// and the default drives on the first one.
TEST_F(Connectors, TheDefaultControllerHasTwoInternalConnectorsAndOneExternal) {
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerInternalConnectorCount(cda()), 2u);
    EXPECT_EQ(OV_GetControllerExternalConnectorCount(cda()), 1u);
    struct Case {
        const char* name;
        uint16_t index;
        uint32_t external;
        uint64_t phy_map;
        uint8_t phys;
        uint32_t speed;  // highest rate, tenths of Gbps
    };
    const Case kCases[] = {
        {"1I", 0, 0, 0xFF, 8, 960},
        {"2I", 1, 0, 0xFF00, 8, 960},
        {"1E", 2, 1, 0xF0000, 4, 480},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t ok = 0;
        const CONNECTOR_INFO i = info(c.index, &ok);
        ASSERT_EQ(ok, 1u);
        EXPECT_EQ(i.external, c.external);
        EXPECT_STREQ(i.name, c.name);
        EXPECT_EQ(i.connector_number, c.index);
        EXPECT_EQ(i.controller_phy_map, c.phy_map);
        EXPECT_EQ(OV_GetConnectorPhyCount(cda(), c.index), c.phys);
        EXPECT_EQ(i.current_mode, OV_CONNECTOR_MODE_RAID);
        EXPECT_EQ(i.pending_mode, OV_CONNECTOR_MODE_RAID);
        EXPECT_EQ(i.raid_mode_supported + i.hba_mode_supported + i.mixed_mode_supported, 3u);
        EXPECT_EQ(i.highest_phy_rate, 11u);
        // The result carries the speed in tenths of Gbps in bits 16 to 31 and a valid flag in bit
        // 0. Rate code 11 is 120 tenths per phy, so eight phys give 960 and four give 480.
        EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), c.index, 2), c.speed << 16 | 1);
    }
    EXPECT_EQ(OV_ControllerCurrentModeIsRAID(cda()), 1u);
    EXPECT_EQ(OV_ControllerPendingModeIsRAID(cda()), 1u);
    sim::config::lay_out_present_drive(ctrl(), 0);
    EXPECT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 0), 0u);
}

TEST_F(Connectors, NoPortsAtAllIsLogged) {
    fresh();
    // With no ports at all the message is a different one from that for an index past the last
    // port.
    put_counts(ss(), 0, 0);
    ASSERT_EQ(init(), 1u);
    CONNECTOR_INFO i;
    EXPECT_EQ(OV_GetControllerConnectorInfo(cda(), 0, &i), 0u);
    EXPECT_TRUE(kvtest::logged("No controller ports found\n"));
}

// In this family the connectors' own mode and number are passed over. The port records say mode 0
// and numbers 7 and 9, yet both connectors report the controller's HBA mode and a number equal to
// their index.
TEST_F(Connectors, FamilyFourFollowsTheControllerMode) {
    // HBA now, a change back to RAID pending: every connector follows.
    fresh();
    without_pages();
    fx().pci_identity(0x103C, 0x028D);
    set_bits32(id::kYetMoreControllerFlags, 1u << 25);  // HBA mode supported
    set_bits32(id::kExtraControllerFlags, 1u << 5);     // TovrinHBA mode
    // With the TovrinHBA flag set, 1 means HBA and 0 means RAID. With HBA support alone the byte
    // reads the other way round, as the controller-wide rows in ControllerModeWord show.
    identify().put_u8(id::kCurrentControllerMode, 1);
    cparams().put_u8(cp::kNVRAMFlags, 0);
    put_counts(ss(), 2, 0);
    put_port(ss(), false, 0, Port{.phy_map = 0xF, .port = "1I", .number = 7, .mode = 0});
    put_port(ss(), false, 1, Port{.phy_map = 0xF0, .port = "2I", .number = 9, .mode = 0});
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(family(), 4u);
    EXPECT_EQ(OV_ControllerCurrentModeIsHBA(cda()), 1u);
    EXPECT_EQ(OV_ControllerPendingModeIsRAID(cda()), 1u);
    EXPECT_EQ(OV_ControllerSupportsTovrinHBAMode(cda()), 1u);
    EXPECT_EQ(OV_ControllerSupportsMixedMode(cda()), 0u);
    for (uint16_t index : {0, 1}) {
        SCOPED_TRACE(index);
        uint32_t ok = 0;
        const CONNECTOR_INFO c = info(index, &ok);
        ASSERT_EQ(ok, 1u);
        EXPECT_EQ(c.current_mode, OV_CONNECTOR_MODE_HBA);
        EXPECT_EQ(c.pending_mode, OV_CONNECTOR_MODE_RAID);
        EXPECT_EQ(c.connector_number, index);
        EXPECT_EQ(c.raid_mode_supported, 1u);
        EXPECT_EQ(c.hba_mode_supported, 1u);
        EXPECT_EQ(c.mixed_mode_supported, 0u);
    }
    EXPECT_EQ(_OV_AnyConnectorSupportsOperatingMode(cda(), OV_CONNECTOR_MODE_MIXED), 0u);
    EXPECT_EQ(_OV_AnyConnectorSupportsOperatingMode(cda(), OV_CONNECTOR_MODE_HBA), 1u);
}

// The controller mode word: current mode in bits 0-2, pending in 3-5 (1
// unknown, 2 RAID, 3 HBA, 4 Mixed), bit 6 HBA, 7 TovrinHBA, 8 mixed supported.
TEST_F(Connectors, ControllerModeWord) {
    constexpr uint32_t kMixed = 1u << 8;
    // The shift binds tighter than the or, so word(2, 4) is 2 | 32 = 0x22, and 0x122 with the
    // mixed-support bit.
    const auto word = [](uint32_t current, uint32_t pending) { return current | pending << 3; };

    // Per-connector modes (the default controller, family 9): the pending
    // mode gathers every connector's pending mode.
    struct PerConnector {
        const char* name;
        uint8_t current;                         // bCurrentControllerMode
        std::initializer_list<uint8_t> pending;  // bConnectorMode by connector number
        uint32_t expected;
    };
    // The current byte 0, 1 or 2 becomes RAID, HBA or Mixed, and 7 becomes unknown. The pending
    // field is gathered over the connectors: equal modes give that mode, RAID beside HBA or beside
    // Mixed gives Mixed, and a value of 3 gives unknown. With no connectors the result is HBA, not
    // unknown.
    const PerConnector kPerConnector[] = {
        {"no connectors: HBA pending, no message", 1, {}, kMixed | word(3, 3)},
        {"all pending RAID", 0, {0, 0}, kMixed | word(2, 2)},
        {"all pending HBA", 2, {1, 1}, kMixed | word(4, 3)},
        {"RAID and HBA pending: Mixed", 0, {0, 1}, kMixed | word(2, 4)},
        {"one pending Mixed", 0, {0, 2}, kMixed | word(2, 4)},
        {"a pending mode of 3: unknown", 0, {0, 3}, kMixed | word(2, 1)},
        {"another current mode: unknown", 7, {0}, kMixed | word(1, 2)},
    };
    for (const PerConnector& c : kPerConnector) {
        SCOPED_TRACE(c.name);
        fresh();
        identify().put_u8(id::kCurrentControllerMode, c.current);
        put_counts(fx().subsystem_parameters(), static_cast<uint8_t>(c.pending.size()), 0);
        uint8_t number = 0;
        for (uint8_t pending : c.pending) {
            put_port(fx().subsystem_parameters(), false, number, Port{.port = "1I", .number = number});
            fx().controller_parameters().put_u8(cp::kConnectorMode + number, pending);
            ++number;
        }
        ASSERT_EQ(init(), 1u);
        ASSERT_EQ(family(), 9u);
        kvtest::captured().clear();
        EXPECT_EQ(OV_GetControllerModeInfo(cda()), c.expected);
        EXPECT_FALSE(kvtest::logged("Failed to get number of connectors"));
    }

    // A connector whose record cannot be read (entry 8 of the internal ones).
    fresh();
    // Nine internal ports are announced, but the record of the last one cannot be read. That one
    // connector makes the whole pending mode unknown, while the current mode is still reported as
    // RAID.
    put_counts(fx().subsystem_parameters(), 9, 0);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerModeInfo(cda()), kMixed | word(2, 1));

    // Family 5 with the mixed-mode identify bit behind gate 286.
    fresh();
    without_pages();
    fx().pci_identity(0x1234, 0x5678).fixed_structure_length(320);  // family from the lengths
    fx().controller_parameters().put_u32(cp::kTotalStructureLength, 360).put_u8(cp::kConnectorMode, 1);
    set_bits32(id::kExtraControllerFlags, 1u << 12);
    put_port(fx().subsystem_parameters(), false, 0, Port{.port = "1I", .number = 0});
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(family(), 5u);
    // The pending mode comes from the connector mode byte 1 of number 0, so the word is 0x100 | 2
    // | 3 << 3 = 0x11A.
    EXPECT_EQ(OV_GetControllerModeInfo(cda()), kMixed | word(2, 3));
    EXPECT_EQ(OV_ControllerSupportsMixedMode(cda()), 1u);

    // Controller-wide modes without feature pages.
    struct Wide {
        const char* name;
        bool hba, tovrin;
        uint8_t current, nvram;
        uint32_t expected;
    };
    // NVRAM bits 0x04 and 0x08 ask for Mixed and HBA, but their effect depends on the support
    // flags. With neither flag both fields stay RAID although 0x0C is set. With HBA support alone
    // either bit gives HBA, and current 0 is HBA while 1 is RAID. With TovrinHBA, current 0 is
    // RAID, 0x04 gives Mixed, and 0x0C gives HBA because that bit is taken first.
    const Wide kWide[] = {
        {"neither HBA nor mixed", false, false, 1, 0x0C, word(2, 2)},
        {"HBA supported, nothing pending", true, false, 1, 0x00, 0x40 | word(2, 2)},
        {"HBA supported, Mixed pending", true, false, 0, 0x04, 0x40 | word(3, 3)},
        {"HBA supported, HBA pending", true, false, 0, 0x08, 0x40 | word(3, 3)},
        {"TovrinHBA, Mixed pending", true, true, 0, 0x04, 0xC0 | word(2, 4)},
        {"TovrinHBA, HBA before Mixed", true, true, 0, 0x0C, 0xC0 | word(2, 3)},
        {"TovrinHBA, current 2 is unknown", true, true, 2, 0x00, 0xC0 | word(1, 2)},
    };
    for (const Wide& c : kWide) {
        SCOPED_TRACE(c.name);
        fresh();
        without_pages();
        fx().pci_identity(0x103C, 0x028D);  // family 4
        if (c.hba) set_bits32(id::kYetMoreControllerFlags, 1u << 25);
        if (c.tovrin) set_bits32(id::kExtraControllerFlags, 1u << 5);
        identify().put_u8(id::kCurrentControllerMode, c.current);
        fx().controller_parameters().put_u8(cp::kNVRAMFlags, c.nvram);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerModeInfo(cda()), c.expected);
    }
}

TEST_F(Connectors, NumbersFromTheControllerAreBounded) {
    // A connector number past the 16 per-number entries names no pending
    // mode, no protocols and no configuration.
    fresh();
    // The page allows protocols for number 0, so falling back from number 200 to index 0 would
    // show as nonzero support. The current mode stays known because it sits in the port record;
    // what is looked up by number has to be refused, since 200 as an offset would run past the 16
    // entries.
    fx::FeaturePages p = discovery_pages(0, 0x87, 0x0F, 0x7);
    pages(p);
    put_counts(ss(), 1, 0);
    put_port(ss(), false, 0, Port{.phy_map = 0xFF, .port = "1I", .number = 200, .mode = 1});
    ASSERT_EQ(init(), 1u);
    uint32_t ok = 0;
    const CONNECTOR_INFO c = info(0, &ok);
    ASSERT_EQ(ok, 1u);
    EXPECT_EQ(c.connector_number, 200u);
    EXPECT_EQ(c.current_mode, OV_CONNECTOR_MODE_HBA);
    EXPECT_EQ(c.pending_mode, OV_CONNECTOR_MODE_UNKNOWN);
    EXPECT_EQ(OV_GetConnectorDiscoveryProtocolSupport(cda(), 0), 0u);
    CONNECTOR_DISCOVERY_CONFIGURATION r{};
    EXPECT_EQ(OV_GetConnectorActiveDiscoveryConfiguration(cda(), 0, &r), 3u);
    EXPECT_EQ(OV_GetConnectorDirectAttachTargetCountSupport(cda(), 0), 0u);
}

// Kind 2 multiplies the port's highest rate by its phy count, without looking at drives. Eight
// phys at code 12 give 8 * 225 = 1800, and one phy at code 8 gives 15. Codes 7 and 13 lie outside
// the known rates; they, an empty phy map and kind 3 give plain 0, so the valid flag is clear too.
TEST_F(Connectors, AggregateSpeedFromTheHighestRate) {
    struct Case {
        uint64_t phys;
        uint8_t code;
        uint32_t kind, expected;
    };
    const Case kCases[] = {
        {0xFF, 11, 2, (960u << 16) | 1},
        {0xFF, 12, 2, (1800u << 16) | 1},
        {0x1, 8, 2, (15u << 16) | 1},
        {0xFF, 7, 2, 0},
        {0xFF, 13, 2, 0},
        {0x0, 11, 2, 0},
        {0xFF, 11, 3, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " kind " << c.kind);
        fresh();
        put_port(ss(), false, 0, Port{.phy_map = c.phys, .port = "1I", .phy_rate = c.code});
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 0, c.kind), c.expected);
    }
    EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 5, 2), 0u) << "no such connector";
}

// Names are tried before numbers: the long box name first, then the long name of the active path,
// or the short port name where long names are not offered. If no name matches, the connector
// number of the active path decides. With long names offered the short name is no fallback: the
// path 8 row has port 1I, index 0, and still expects 0xFFFF.
TEST_F(Connectors, ConnectorOfADrive) {
    struct Case {
        const char* name;
        uint8_t name_flags;  // page 0x5/0x1: d0 bit 3 long names, d1 bit 0 long box names (as 0x100)
        uint16_t flags;
        std::string port, long_name, box_name;
        uint8_t active_path;
        uint8_t connector_number;  // in bConnectorInfo of the active path
        uint16_t expected;
        const char* logged;
    };
    const Case kCases[] = {
        {"short port name", 0, 0, "2I", "", "", 0, 0xFF, 1, nullptr},
        {"long name of the active path", 0, 0x08, "1I", "CN1-LONG", "", 2, 0xFF, 1, nullptr},
        {"long box name before long names", 0, 0x108, "1I", "CN0-LONG", "CN1-LONG", 0, 0xFF, 1, nullptr},
        {"no name: the connector number of the active path", 0, 0, "9E", "", "", 3, 6, 1, nullptr},
        {"no name, no such number", 0, 0, "9E", "", "", 0, 9, 0xFFFF, nullptr},
        {"active path 4 out of range", 0, 0, "9E", "", "", 4, 6, 0xFFFF,
         "Assertion 'PD_IDENT_BUFFER->bActivePathNumber < 4' failed: Active path index (4) out of range for pd 3\n"},
        // Path 8 names no long name; read unbounded it would take bDeviceUniqueID.
        {"active path 8 with long names", 0, 0x08, "1I", "", "", 8, 6, 0xFFFF,
         "Active path index (8) out of range for pd 3\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        fx::FeaturePages p;
        // The flags are split low byte first, so 0x108 offers both long names and long box names.
        // In that row the long name belongs to index 0 and the box name to index 1, and the
        // expected 1 shows that the box name wins.
        p.page(0x5, 0x1,
               fx::page_data(8, {{0, static_cast<uint8_t>(c.flags & 0xFF)}, {1, static_cast<uint8_t>(c.flags >> 8)}}));
        pages(p);
        put_counts(ss(), 2, 0);
        put_port(ss(), false, 0, Port{.phy_map = 0xF, .port = "1I", .long_name = "CN0-LONG", .number = 2});
        put_port(ss(), false, 1, Port{.phy_map = 0xF0, .port = "2I", .long_name = "CN1-LONG", .number = 6});
        sim::Buffer& d = drive(3, 2)
                             .put_text(pdr::kPhysicalPort, c.port, 2, 0)
                             .put_u8(pdr::kActivePathNumber, c.active_path)
                             .put_text(pdr::kLongBoxConnectorName, c.box_name, 8, 0)
                             .put_text(2015, "CN1-LONG", 16, 0);  // bDeviceUniqueID
        // There are eight long name slots but only four connector numbers, so paths 4 to 7 have a
        // name and no number. Path 8 gets neither; the CN1-LONG text that follows the slots would
        // give index 1 if a ninth one were read.
        if (c.active_path < 8) d.put_text(pdr::kLongConnectorName + 8u * c.active_path, c.long_name, 8, 0);
        if (c.active_path < 4) d.put_u8(pdr::kConnectorInfo + c.active_path, c.connector_number);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 3), c.expected);
        EXPECT_EQ(OV_GetPhysicalDriveConnectorIndex(cda(), 3), c.expected);
        if (c.logged) EXPECT_TRUE(kvtest::logged(c.logged));
    }

    // Connector modes that follow the controller mode have no connector numbers to match.
    fresh();
    without_pages();
    fx().pci_identity(0x103C, 0x028D);
    put_port(ss(), false, 0, Port{.phy_map = 0xF, .port = "1I", .number = 6});
    // Path 0 names connector number 6 and a port record has that number, yet the answer is 0xFFFF
    // because this family skips the match by number. Active path 7 is not logged as out of range
    // for the same reason.
    drive(3, 2)
        .put_text(pdr::kPhysicalPort, "9E", 2, 0)
        .put_u8(pdr::kActivePathNumber, 7)
        .put_u8(pdr::kConnectorInfo, 6);
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(family(), 4u);
    EXPECT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 3), 0xFFFFu);
    EXPECT_FALSE(kvtest::logged("Active path index"));

    // No identify data; a number past the records sends nothing.
    fresh();
    drive(3, 2).put_text(pdr::kPhysicalPort, "1I", 2, 0);
    unreadable(3);
    put_port(ss(), false, 0, Port{.phy_map = 0xF, .port = "1I"});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 3), 0xFFFFu);
    sim::model().clear_journal();
    // 384 and 0xFFFF are past the drive records, so the answer has to come without a command. The
    // journal was cleared just before, which makes the zero count below meaningful.
    EXPECT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 384), 0xFFFFu);
    EXPECT_EQ(OV_GetPhysicalDriveConnectorIndex(cda(), 0xFFFF), 0xFFFFu);
    EXPECT_EQ(journal().count_bmic(sim::fixture::cmd::kIdentifyPhysicalDrive), 0u);
}

// Kind 0 adds up the logical link rates of the drives' phys and kind 1 the physical ones. A phy
// counts when its drive names the connector's number, its connected device type is 7, and the
// controller phy it reaches is in the connector's phy map.
TEST_F(Connectors, AggregateSpeedOfTheNegotiatedRates) {
    // The walk over the controller's devices comes with the enumerators.
    if (!dlsym(RTLD_DEFAULT, "OV_EnumerateControllerAllPhysicalDevices"))
        GTEST_SKIP() << "OV_EnumerateControllerAllPhysicalDevices is not built yet";
    struct Phy {
        uint8_t connected, controller_phy, logical, physical;
    };
    // Builds a drive whose phy arrays run in parallel, with slot p of each describing the same
    // phy. The connector number goes to path 1 here and to path 0 in the last case, so the match
    // is not tied to one path.
    auto lay_out = [this](uint16_t pd, uint8_t type, uint8_t connector, std::initializer_list<Phy> phys) {
        sim::Buffer& d = drive(pd, type)
                             .put_u8(pdr::kEvenMoreDeviceFlags, pdr::kPhyToPhySupported)
                             .put_u16(pdr::kPHYCount, static_cast<uint16_t>(phys.size()))
                             .put_u8(pdr::kConnectorInfo + 1, connector);
        size_t p = 0;
        for (const Phy& phy : phys) {
            d.put_u8(pdr::kConnectedDeviceType + p, phy.connected)
                .put_u8(pdr::kPhyToPhyMap + p, phy.controller_phy)
                .put_u8(pdr::kLogicalLinkRate + p, phy.logical)
                .put_u8(pdr::kPhysicalLinkRate + p, phy.physical);
            ++p;
        }
        present(pd);
    };
    fresh();
    put_counts(ss(), 2, 0);
    put_port(ss(), false, 0, Port{.phy_map = 0x0F, .port = "1I", .number = 4, .phy_rate = 11});
    put_port(ss(), false, 1, Port{.phy_map = 0xF0, .port = "2I", .number = 5});
    // Drive 0: two phys on connector 4 at 12 and 6 Gbps; a third phy not to the controller.
    lay_out(0, 2, 4, {{7, 0, 11, 10}, {7, 1, 11, 10}, {5, 2, 11, 10}});
    // Drive 1: NVMe on connector 4, one phy at PCIe code 11, one reaching a phy
    // outside the connector, one naming controller phy 64 (past the 64-bit map).
    lay_out(1, 9, 4, {{7, 3, 11, 9}, {7, 4, 11, 9}, {7, 64, 11, 9}});
    // Drive 2: on connector 5 only.
    lay_out(2, 2, 5, {{7, 2, 12, 12}});
    ASSERT_EQ(init(), 1u);
    // Drive 0 adds 120 for each of two phys at logical code 11. Drive 1 adds one phy, and for an
    // NVMe drive the same code counts as 160, since PCIe codes have rates of their own. The total
    // is 400 tenths.
    EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 0, 0), ((120u + 120 + 160) << 16) | 1);
    // By physical rate, code 10 is 60 for each phy of drive 0 and code 9 is 50 for the NVMe drive,
    // 170 in all.
    EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 0, 1), ((60u + 60 + 50) << 16) | 1);
    // Kind 2 leaves the drives out: four phys at the port's own code 11.
    EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 0, 2), ((4u * 120) << 16) | 1);
    EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 1, 0), 0u) << "drive 2 reaches controller phy 2 of connector 4";

    // A connector without a number has no drives, though theirs are unset too.
    fresh();
    // 255 marks a missing number, and the drive below carries 0xFF as well. A plain comparison
    // would match the two and count 120 for the phy.
    put_port(ss(), false, 0, Port{.phy_map = 0x1, .port = "1I", .number = 255});
    lay_out(0, 2, 0xFF, {{7, 0, 11, 11}});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 0, 0), 0u);

    // 256 phys at 32 Gbps each through one controller phy: more than bits 16-31 hold.
    fresh();
    put_port(ss(), false, 0, Port{.phy_map = 0x1, .port = "1I", .number = 0});
    sim::Buffer& d = drive(0, 9)
                         .put_u8(pdr::kEvenMoreDeviceFlags, pdr::kPhyToPhySupported)
                         .put_u16(pdr::kPHYCount, 256)
                         .put_u8(pdr::kConnectorInfo, 0);
    for (size_t p = 0; p < 256; ++p) d.put_u8(pdr::kConnectedDeviceType + p, 7).put_u8(pdr::kLogicalLinkRate + p, 12);
    present(0);
    ASSERT_EQ(init(), 1u);
    // 256 phys at 320 tenths make 81920, more than the 65535 that 16 bits hold. The speed stops at
    // 0xFFFF instead of wrapping round to 16384, and the valid flag stays set.
    EXPECT_EQ(OV_GetConnectorAggregateSpeedGbps(cda(), 0, 0), 0xFFFF0001u);
}

// Index 0 has number 3 here, and both the page and the configuration buffers are read by number,
// so a lookup by index would find an entry that was not filled in.
TEST_F(Connectors, DiscoveryProtocolsAndConfigurations) {
    fresh();
    pages(discovery_pages(3, 0x87, 0x0F, 0x7));
    put_port(ss(), false, 0, Port{.phy_map = 0xFF, .port = "1I", .number = 3});
    fx().discovery_configuration(fx::kDiscoveryActive) = discovery_buffer(1, {{3, 7, 2}});
    fx().discovery_configuration(fx::kDiscoveryPending) = discovery_buffer(1, {{3, 7, 16}});
    fx().discovery_configuration(fx::kDiscoveryDefault) = discovery_buffer(1, {{3, 7, 2}});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetConnectorDiscoveryProtocolSupport(cda(), 0), 0x87u);
    EXPECT_EQ(_OV_GetConnectorAllowedLinkWidths(cda()), 0x7u);
    // A target count is the phys divided by the link width, and each count is also its own bit in
    // the mask. Eight phys with widths 1, 2 and 4 allow 8, 4 and 2 targets, and 8 + 4 + 2 = 14.
    EXPECT_EQ(OV_GetConnectorDirectAttachTargetCountSupport(cda(), 0), 14u) << "8, 4 and 2 targets";

    CONNECTOR_DISCOVERY_CONFIGURATION r{};
    ASSERT_EQ(OV_GetConnectorActiveDiscoveryConfiguration(cda(), 0, &r), 0u);
    EXPECT_EQ(r.discovery_protocol, 7u);
    EXPECT_EQ(r.direct_attach_target_count, 4u);
    ASSERT_EQ(OV_GetConnectorPendingDiscoveryConfiguration(cda(), 0, &r), 0u);
    EXPECT_EQ(r.direct_attach_target_count, 255u) << "8 phys do not make 16-wide links";
    ASSERT_EQ(OV_GetConnectorDefaultDiscoveryConfiguration(cda(), 0, &r), 0u);
    EXPECT_EQ(r.discovery_protocol, 7u);
    EXPECT_EQ(r.direct_attach_target_count, 0u) << "the default never reports targets";
    EXPECT_EQ(OV_GetConnectorActiveDiscoveryConfiguration(cda(), 0, nullptr), 1u);
    EXPECT_EQ(OV_GetConnectorActiveDiscoveryConfiguration(cda(), 1, &r), 3u);

    // Controller codes 3 to 5 and above 7 are not protocols of the library.
    for (uint8_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 200}) {
        SCOPED_TRACE(int(code));
        fresh();
        pages(discovery_pages(0, 0x87, 0x0F, 0x7));
        put_port(ss(), false, 0, Port{.phy_map = 0xF, .port = "1I"});
        fx().discovery_configuration(fx::kDiscoveryActive) = discovery_buffer(1, {{0, code, 0}});
        ASSERT_EQ(init(), 1u);
        ASSERT_EQ(OV_GetConnectorActiveDiscoveryConfiguration(cda(), 0, &r), 0u);
        // A code outside the known ones becomes 255 in the record, and the call itself still
        // succeeds.
        const bool kept = code <= 2 || code == 6 || code == 7;
        EXPECT_EQ(r.discovery_protocol, kept ? code : 255u);
    }

    // Unsupported copy, unreadable buffer, a count that does not cover the index.
    fresh();
    pages(discovery_pages(0, 0x8F, 0x01, 0x1));
    put_port(ss(), false, 0, Port{.phy_map = 0x1, .port = "1I"});
    // A count of 0 does not cover index 0. The mismatch is logged, but the entry is still returned
    // as protocol 1. Sub-commands 0x01 offer the active configuration and not the pending one,
    // which is refused with 2.
    fx().discovery_configuration(fx::kDiscoveryActive) = discovery_buffer(0, {{0, 1, 0}});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetConnectorPendingDiscoveryConfiguration(cda(), 0, &r), 2u);
    EXPECT_EQ(OV_GetConnectorActiveDiscoveryConfiguration(cda(), 0, &r), 0u);
    EXPECT_EQ(r.discovery_protocol, 1u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'connector_index < request_buffer->bConnectorCount' failed: Connector index "
                       "(0) does not match discovery configuration buffer connector count (0)\n"));
    EXPECT_EQ(OV_GetConnectorDiscoveryProtocolSupport(cda(), 0), 0x87u) << "bit 3 is dropped";
    EXPECT_TRUE(kvtest::logged("No connector discovery protocols supported on connector 0/0 (index/number)\n"));
    EXPECT_EQ(OV_GetConnectorDirectAttachTargetCountSupport(cda(), 0), 1u) << "one phy, x1";

    fresh();
    pages(discovery_pages(0, 0x87, 0x0F, 0x7));
    put_port(ss(), false, 0, Port{.phy_map = 0x1, .port = "1I"});
    // The configuration is offered but reading it fails, which gives 4 and not the 2 for one that
    // is not offered.
    ctrl().set_bmic_error(fx::cmd::kConnectorDiscoveryConfiguration, fx::kDiscoveryActive, 0,
                          sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetConnectorActiveDiscoveryConfiguration(cda(), 0, &r), 4u);
}

TEST_F(Connectors, OptionalFieldsFollowTheirCapabilities) {
    fresh();
    fx::FeaturePages p;
    p.page(0x5, 0x1, fx::page_data(8, {{0, 0x08}, {1, 0x30}, {5, 0x1C}}));  // long names, boot connectors, PCIe rates
    p.page(0xE, 0xA, fx::page_data(1, {{0, 0x01}}));                        // active phy maps
    pages(p);
    // Each value set here is reported because its feature page offers it;
    // RecordsOfInternalAndExternalPorts shows the boot flag and active_phy_map_valid at 0 without
    // that support. The PCIe rates 4 and 3 differ, so a swap of the present and the pending one
    // would be noticed.
    put_port(ss(), false, 0,
             Port{.phy_map = 0xF,
                  .port = "1I",
                  .long_name = "CN0-LONG",
                  .flags = 1,
                  .active_phy_map = 0x3,
                  .pcie_rate = 4,
                  .pending_pcie_rate = 3});
    ASSERT_EQ(init(), 1u);
    uint32_t ok = 0;
    const CONNECTOR_INFO c = info(0, &ok);
    ASSERT_EQ(ok, 1u);
    EXPECT_STREQ(c.name, "CN0-LONG");
    EXPECT_EQ(c.boot_connector, 1u);
    EXPECT_EQ(OV_ConnectorIsBootConnector(cda(), 0), 1u);
    EXPECT_EQ(c.active_phy_map, 0x3u);
    EXPECT_EQ(c.active_phy_map_valid, 1u);
    EXPECT_EQ(c.highest_pcie_rate, 4u);
    EXPECT_EQ(c.pending_pcie_rate, 3u);
    EXPECT_EQ(_OV_AnyConnectorSupportsOperatingMode(cda(), OV_CONNECTOR_MODE_HBA), 1u);
    // 7 is not one of the three operating modes, so the answer is 0 although this connector
    // supports them all.
    EXPECT_EQ(_OV_AnyConnectorSupportsOperatingMode(cda(), 7), 0u);
}

}  // namespace
