// Connector settings written at once: the PHY and PCIe rate limits and the
// connector modes (into CONTROLLER_PARAMETERS, by connector number), and the
// discovery configuration edited in the host's copy and written on request.
#include <cstring>
#include <string>
#include <vector>

#include "cap_fixture.h"
#include "controller_settings.h"
#include "korvane.h"

namespace {

using namespace captest;
namespace st = sim::settings;
namespace dc = sim::fixture::discovery_configuration;

// Byte offsets of three arrays in the controller parameters. The tests add a connector number to
// them, not a connector index: in the layout below index 1 has number 5, so its PHY rate is
// checked at kPhyRateAt + 5.
constexpr size_t kPhyRateAt = st::parameters::kConnectorMaxPhyRate;
constexpr size_t kPCIeRateAt = st::parameters::kConnectorMaxPCIeRate;
constexpr size_t kModeAt = st::parameters::kConnectorMode;

// Each test arranges the simulated buffers through layout(), adds drives or changes bytes, and
// then calls init(), so the library reads what was arranged. A buffer edited after init() has to
// be followed by OV_ReInitializeCDA() before a test can expect the library to see it.
class ConnectorSettings : public CapTest {
public:
    sim::Buffer& ss() { return fx().subsystem_parameters(); }
    sim::Buffer& cparams() { return fx().controller_parameters(); }
    using CapTest::ctrl;
    using CapTest::identify;
    using CapTest::pages;
    // Two internal connectors (numbers 0 and 5, eight phys each) and one
    // external (number 3, four phys), at 12 Gbps, RAID, every mode offered.
    void layout(uint8_t phy_bitmap = 0x1C, uint16_t pcie_internal = 0x3804, uint16_t pcie_external = 0) {
        fresh();
        fx::FeaturePages p;
        // The PCIe words are split low byte first: 0x3804 puts the default code 0x04 in byte 4 and
        // 0x38 in byte 5, whose bits 3 to 5 are bits 11 to 13 of the word, codes 3 to 5. In the
        // PHY byte code n is bit n - 8, so 0x1C offers 10, 11 and 12.
        p.page(0x5, 0x1,
               fx::page_data(8, {{1, 0x22},
                                 {2, 11},
                                 {3, phy_bitmap},
                                 {4, static_cast<uint8_t>(pcie_internal)},
                                 {5, static_cast<uint8_t>(pcie_internal >> 8)},
                                 {6, static_cast<uint8_t>(pcie_external)},
                                 {7, static_cast<uint8_t>(pcie_external >> 8)}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
        // Bytes 0, 3 and 5 hold the allowed discovery protocols of the connector numbers in use,
        // one bit per protocol. 0xC7 allows 0, 1, 2, 6 and 7; 0x85 allows 0, 2 and 7, so connector
        // number 3 refuses protocol 1. Byte 16 holds the sub-commands and byte 18 the link widths.
        p.page(0xE, 0x7,
               fx::page_data(19, {{0, 0xC7}, {3, 0x85}, {5, 0xC7}, {16, 0x0F}, {18, 0x07}}));
        pages(p);
        idle(true);
        // The internal ports become indexes 0 and 1 and the external port index 2, so index 3 is
        // the first that does not exist. Numbers 5 and 3 differ from their indexes 1 and 2, so
        // mixing up the two shows.
        put_counts(ss(), 2, 1);
        put_port(ss(), false, 0, Port{.phy_map = 0xFF, .port = "1I", .number = 0, .phy_rate = 11, .pcie_rate = 4});
        put_port(ss(), false, 1, Port{.phy_map = 0xFF00, .port = "2I", .number = 5, .phy_rate = 11});
        put_port(ss(), true, 0, Port{.phy_map = 0xF0000, .port = "1E", .number = 3, .phy_rate = 11, .pcie_rate = 4});
        settings_ = &st::install(ctrl());
    }
    void idle(bool yes) { fx().online_firmware_activation_status().resize(16).put_u8(0, yes ? 255 : 0); }
    // A drive on the connector of that port name, listed present, with a usage
    // in the configuration it reports (usage 1 unless it is in an array).
    void drive_on(uint16_t pd, const char* port) {
        // The two-character port name links the drive to the connector whose port record carries
        // the same text. Bit 0 of the device flags marks the drive present; the failed-drive row
        // in ModeCodes clears it.
        drive(pd, 2).put_text(pdr::kPhysicalPort, port, 2, 0).put_u8(pdr::kDeviceFlags, 0x01);
        present(pd);
    }
    // The same drive as the data drive of logical drive 0.
    void drive_in_array(uint16_t pd, const char* port) {
        drive_on(pd, port);
        identify().put_u16(id::kMaximumLogicalDevicesSupported, 64).put_u16(id::kExtendedLogicalUnitCount, 1);
        sim::config::lay_out_logical_drive(ctrl(), 0, {pd}, 0, 1000);
    }
    const std::vector<sim::Bytes>& parameter_writes() {
        return ctrl().bmic_writes(fx::cmd::kSetControllerParameters);
    }
    st::Model* settings_ = nullptr;
};

// The first check that fails gives the code, in the order 6, 2, 3, 4, 5, and 1 means allowed. The
// first row proves the start of this order, since its rate 9 and empty bitmap would fail later
// checks too. Rate 0 removes the limit and passes even when the bitmap offers code 12 alone.
TEST_F(ConnectorSettings, PhyRateCodes) {
    struct Case {
        const char* name;
        uint8_t bitmap = 0x1C;  // codes 10, 11 and 12
        bool running = false;
        uint16_t index = 0;
        uint8_t rate;
        uint32_t code;
    };
    EXPECT_EQ(OV_CanSetConnectorMaxPhyRate(nullptr, 0, 10), 0u) << "no controller";
    // In the check's order.
    const Case kCases[] = {
        {.name = "firmware activation first", .bitmap = 0, .running = true, .rate = 9, .code = 6},
        {.name = "no such connector", .index = 3, .rate = 10, .code = 2},
        {.name = "code 9", .rate = 9, .code = 3},
        {.name = "code 13", .rate = 13, .code = 3},
        {.name = "no rate in the bitmap", .bitmap = 0, .rate = 10, .code = 4},
        {.name = "12 Gbps without 0x800", .bitmap = 0x14, .rate = 11, .code = 4},
        {.name = "the same rate again", .rate = 11, .code = 5},
        {.name = "6 Gbps", .rate = 10, .code = 1},
        {.name = "no limit is always valid", .bitmap = 0x10, .rate = 0, .code = 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        layout(c.bitmap);
        // Has to follow layout(), which marks the controller idle (255 in byte 0) and would undo a
        // running activation.
        idle(!c.running);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanSetConnectorMaxPhyRate(cda(), c.index, c.rate), c.code);
    }

    // Without the support flag at all.
    layout();
    // This page set replaces the one from layout(), so page 0x5/0x1 with the PHY rates is gone.
    // The answer is 2, the same code as for a missing connector, although index 0 exists.
    fx::FeaturePages none;
    none.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
    pages(none);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_CanSetConnectorMaxPhyRate(cda(), 0, 10), 2u);
    EXPECT_EQ(OV_SetConnectorMaxPhyRate(cda(), 0, 10), 0u);
    EXPECT_TRUE(parameter_writes().empty());
}

// Index 1 is under test because index 0 has number 0, where a mix-up of index and number would not
// show. A write has to drop both parameter buffers and the identify data of the drives on that
// connector, but keep the identify data of other drives.
TEST_F(ConnectorSettings, PhyRateGoesToTheConnectorNumberAndRereadsItsDrives) {
    layout();
    drive_on(2, "2I");
    drive_on(3, "1I");
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 2), 1u);
    ASSERT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 3), 0u);
    sim::model().clear_journal();

    EXPECT_EQ(OV_SetConnectorMaxPhyRate(cda(), 1, 12), 1u);
    ASSERT_EQ(parameter_writes().size(), 1u);
    const sim::Bytes& w = parameter_writes()[0];
    EXPECT_EQ(w[kPhyRateAt + 5], 12u) << "connector index 1 has number 5";
    EXPECT_EQ(w[kPhyRateAt + 1], 0u);
    CONNECTOR_INFO info;
    ASSERT_EQ(OV_GetControllerConnectorInfo(cda(), 1, &info), 1u);
    EXPECT_EQ(info.highest_phy_rate, 12u) << "both buffers were read again";
    EXPECT_EQ(OV_CanSetConnectorMaxPhyRate(cda(), 1, 12), 5u);

    // The drive on that connector reads its identify data again, the other does not.
    sim::model().clear_journal();
    OV_GetPhysicalDriveStatusInfo(cda(), 2);
    OV_GetPhysicalDriveStatusInfo(cda(), 3);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyPhysicalDrive, 2u << 24), 1u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyPhysicalDrive, 3u << 24), 0u);

    // A failed write still drops both cached buffers.
    ctrl().set_bmic_error(fx::cmd::kSetControllerParameters, 0, 0, sim::Reply::illegal_request());
    sim::model().clear_journal();
    EXPECT_EQ(OV_SetConnectorMaxPhyRate(cda(), 0, 10), 0u);
    bool written = false, subsystem_after = false;
    for (const sim::Command& c : journal().commands) {
        if (!c.is_bmic()) continue;
        // The set command is noted first, so a read of the subsystem parameters counts only when
        // it comes later in the journal. Reads before the write leave subsystem_after false.
        written |= c.bmic_command() == fx::cmd::kSetControllerParameters;
        subsystem_after |= written && c.bmic_command() == fx::cmd::kSenseSubsystemParameters;
    }
    EXPECT_TRUE(subsystem_after) << "the drive walk reads the subsystem parameters again";
    sim::model().clear_journal();
    OV_GetControllerConnectorInfo(cda(), 0, &info);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseControllerParameters), 1u);
}

// The per-connector arrays have 16 entries, for numbers 0 to 15, so 16 is the first value past the
// end. The check looks at the rate and still answers 1; the setter refuses once the number has to
// become a byte offset. For the PCIe setter 1 means not written, the opposite of the other two
// setters.
TEST_F(ConnectorSettings, ConnectorNumbersBeyondTheFieldsWriteNothing) {
    for (uint8_t number : {16, 200, 255}) {
        SCOPED_TRACE(number);
        layout(0x1C, 0x3804);
        put_port(ss(), false, 1, Port{.phy_map = 0xFF00, .port = "2I", .number = number, .phy_rate = 11});
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanSetConnectorMaxPhyRate(cda(), 1, 10), 1u);
        EXPECT_EQ(OV_SetConnectorMaxPhyRate(cda(), 1, 10), 0u);
        EXPECT_EQ(OV_SetConnectorMaxPCIeRate(cda(), 1, 3), 1u);
        const uint16_t one = 1;
        EXPECT_EQ(OV_DoSetConnectorMode(cda(), OV_CONNECTOR_MODE_HBA, &one, 1), 0u);
        EXPECT_TRUE(parameter_writes().empty()) << "no byte past the 16 connector entries";
        EXPECT_TRUE(kvtest::logged("Connector number " + std::to_string(number) + " for port 1 out-of-range"));
    }
}

// After missing support (2) the rate code (4) is judged before a running activation (6), unlike
// the PHY check. Then come the connector (7), whether its kind offers the rate (3) and the present
// rate (5). The same numbers mean other things in the PHY check, where a missing connector is 2.
TEST_F(ConnectorSettings, PCIeRateCodes) {
    struct Case {
        const char* name;
        uint16_t internal = 0x3804, external = 0;  // default code in the low byte, codes 3-5 in bits 11-13
        bool running = false;
        uint16_t index = 0;
        uint8_t rate;
        uint32_t code;
    };
    EXPECT_EQ(OV_CanSetConnectorMaxPCIeRate(nullptr, 0, 3), 0u) << "no controller";
    // In the check's order.
    const Case kCases[] = {
        {.name = "no support", .internal = 0, .rate = 3, .code = 2},
        {.name = "bad code before firmware activation", .running = true, .rate = 6, .code = 4},
        {.name = "code 2", .rate = 2, .code = 4},
        {.name = "firmware activation", .running = true, .rate = 3, .code = 6},
        {.name = "no such connector", .index = 3, .rate = 3, .code = 7},
        {.name = "external half lacks Gen 5", .external = 0x1803, .index = 2, .rate = 5, .code = 3},
        {.name = "default where the kind has none", .index = 2, .rate = 0, .code = 3},
        {.name = "the present rate", .rate = 4, .code = 5},
        {.name = "default while at the default", .rate = 0, .code = 5},
        {.name = "Gen 3 on an internal connector", .rate = 3, .code = 1},
        {.name = "default on another rate", .internal = 0x3805, .rate = 0, .code = 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Internal and external connectors are judged by their own words. 0x1803 has bits 11 and
        // 12 set, which offers codes 3 and 4, so 5 on index 2 is refused. An external word of 0
        // names no default, so rate 0 is refused there with the same code 3.
        layout(0x1C, c.internal, c.external);
        idle(!c.running);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanSetConnectorMaxPCIeRate(cda(), c.index, c.rate), c.code);
        if (c.code != 1) EXPECT_EQ(OV_SetConnectorMaxPCIeRate(cda(), c.index, c.rate), 1u) << "refused is 1";
    }
}

// A requested rate of 0 is replaced by the default code of the connector's kind before the write.
// Internal 0x3805 gives 5 for index 0, stored at number 0; external 0x3803 gives 3 for index 2,
// stored at number 3.
TEST_F(ConnectorSettings, PCIeDefaultRateIsTheKindsOwn) {
    layout(0x1C, 0x3805, 0x3803);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_SetConnectorMaxPCIeRate(cda(), 0, 0), 0u) << "0 means written";
    ASSERT_EQ(parameter_writes().size(), 1u);
    EXPECT_EQ(parameter_writes()[0][kPCIeRateAt + 0], 5u) << "low byte of the internal half";
    CONNECTOR_INFO info;
    ASSERT_EQ(OV_GetControllerConnectorInfo(cda(), 0, &info), 1u);
    EXPECT_EQ(info.pending_pcie_rate, 5u);

    EXPECT_EQ(OV_SetConnectorMaxPCIeRate(cda(), 2, 0), 0u);
    ASSERT_EQ(parameter_writes().size(), 2u);
    EXPECT_EQ(parameter_writes()[1][kPCIeRateAt + 3], 3u) << "external connector number 3, external half";

    ctrl().set_bmic_error(fx::cmd::kSetControllerParameters, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_SetConnectorMaxPCIeRate(cda(), 1, 4), 1u) << "a failed write is 1";

    // Without a fresh copy of the parameters nothing is written.
    ctrl().bmic_errors.clear();
    // Now the read fails instead of the write. A setter changes its bytes in a copy of the whole
    // area and sends all of it, so without a current copy other settings could be overwritten with
    // old values.
    ctrl().set_bmic_error(fx::cmd::kSenseControllerParameters, 0, 0, sim::Reply::illegal_request());
    kvtest::captured().clear();
    const size_t before = parameter_writes().size();
    EXPECT_EQ(OV_SetConnectorMaxPCIeRate(cda(), 1, 4), 1u);
    EXPECT_EQ(parameter_writes().size(), before);
}

// The check takes a list of connector indexes and answers 1 when the whole list may change.
// Besides the list itself it looks at drives: one in use blocks HBA (5) but not mixed mode, and a
// drive reached over two connectors must not end up behind two different modes (10).
TEST_F(ConnectorSettings, ModeCodes) {
    struct Case {
        const char* name;
        uint8_t mode;
        std::vector<uint16_t> list;
        uint32_t code;
        // Runs after layout() and before init(), so the library's first read already sees what a
        // row changes. The lambdas capture nothing and get the fixture as an argument, which lets
        // them convert to a plain function pointer.
        void (*setup)(ConnectorSettings&) = nullptr;
    };
    // Rows with several faults show which check comes first. {0, 1, 2, 0} has four entries for
    // three connectors and gives 7, ahead of the 8 for its repeated 0. {1, 0, 1} gives 8, so
    // duplicates are found even when they are not neighbours.
    const std::vector<Case> kCases = {
        {"HBA on one connector", 1, {1}, 1},
        {"mixed on two", 2, {0, 2}, 1},
        {"firmware activation first", 9, {}, 12, [](ConnectorSettings& t) { t.idle(false); }},
        {"mode above 2", 3, {0}, 3},
        {"empty list", 1, {}, 7},
        {"longer than the connectors", 1, {0, 1, 2, 0}, 7},
        {"index equal to the count", 1, {0, 3}, 9},
        {"the same connector twice", 1, {1, 0, 1}, 8},
        {"mode not offered on the connector", 1, {2}, 3,
         [](ConnectorSettings& t) {
             // Mode support 0x5 has bits 0 and 2 set, RAID and mixed, so HBA is refused with the
             // same 3 as a mode number above 2.
             put_port(t.ss(), true, 0, Port{.phy_map = 0xF0000, .port = "1E", .number = 3, .mode_support = 0x5});
         }},
        {"already pending", 1, {1}, 4, [](ConnectorSettings& t) { t.cparams().put_u8(kModeAt + 5, 1); }},
        {"drive in use going HBA", 1, {0}, 5,
         [](ConnectorSettings& t) { t.drive_in_array(3, "1I"); }},
        {"unassigned drive going HBA", 1, {0}, 1, [](ConnectorSettings& t) { t.drive_on(3, "1I"); }},
        {"drive in use going mixed", 2, {0}, 1,
         [](ConnectorSettings& t) { t.drive_in_array(3, "1I"); }},
        {"last RAID connectors with encryption", 1, {0, 1, 2}, 6,
         [](ConnectorSettings& t) {
             // pages() replaces the set from layout(), so the two pages the mode check needs are
             // repeated and 0x7/0x1 is added. With encryption configured, moving all three
             // connectors to HBA would leave none in RAID mode, which gives 6.
             fx::FeaturePages p;
             p.page(0x5, 0x1, fx::page_data(8, {{1, 0x22}, {2, 11}, {3, 0x1C}, {4, 0x04}, {5, 0x38}}));
             p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
             p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
             t.pages(p);
             t.identify().put_u32(282, 1u << 11);  // an encryption configuration exists
         }},
        {"last RAID connectors without encryption", 1, {0, 1, 2}, 1},
        {"another connector stays RAID", 1, {0, 1}, 1,
         [](ConnectorSettings& t) {
             fx::FeaturePages p;
             p.page(0x5, 0x1, fx::page_data(8, {{1, 0x22}, {2, 11}, {3, 0x1C}, {4, 0x04}, {5, 0x38}}));
             p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
             p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
             t.pages(p);
             t.identify().put_u32(282, 1u << 11);
         }},
        {"dual-path drive split between modes", 1, {0}, 10,
         [](ConnectorSettings& t) {
             t.drive_on(3, "1I");
             // Path 0 leads to connector number 0 and path 1 to number 5, which are indexes 0 and
             // 1. Changing index 0 alone would put the drive behind an HBA and a RAID connector at
             // once, hence 10; the next row changes both and is allowed.
             sim::config::pd_identify(t.ctrl(), 3).put_u8(pdr::kConnectorInfo, 0).put_u8(pdr::kConnectorInfo + 1, 5);
         }},
        {"dual-path drive, both connectors", 1, {0, 1}, 1,
         [](ConnectorSettings& t) {
             t.drive_on(3, "1I");
             sim::config::pd_identify(t.ctrl(), 3).put_u8(pdr::kConnectorInfo, 0).put_u8(pdr::kConnectorInfo + 1, 5);
         }},
        {"failed drive without paths", 2, {2}, 11,
         [](ConnectorSettings& t) {
             t.drive_on(3, "1I");
             // Clearing the present flag makes the drive a failed one. The change is refused
             // although it is asked for index 2 and the drive carries the port name of index 0.
             sim::config::pd_identify(t.ctrl(), 3).put_u8(pdr::kDeviceFlags, 0);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        layout();
        if (c.setup) c.setup(*this);
        ASSERT_EQ(init(), 1u);
        const uint16_t* list = c.list.empty() ? nullptr : c.list.data();
        EXPECT_EQ(OV_CanSetConnectorMode(cda(), c.mode, list, static_cast<uint8_t>(c.list.size())), c.code);
        if (c.code != 1) {
            EXPECT_EQ(OV_DoSetConnectorMode(cda(), c.mode, list, static_cast<uint8_t>(c.list.size())), 0u);
            EXPECT_TRUE(parameter_writes().empty());
        }
        if (c.list.size() == 1)
            EXPECT_EQ(OV_CanChangeConnectorMode(cda(), c.list[0], c.mode), c.code) << "the one-connector form";
    }

    // Modes that follow the controller mode cannot be set per connector.
    fresh();
    without_pages();
    fx().pci_identity(0x103C, 0x028D);
    // A running activation would answer 12 before the 2 that is checked here.
    idle(true);
    ASSERT_EQ(init(), 1u);
    const uint16_t zero = 0;
    EXPECT_EQ(OV_CanSetConnectorMode(cda(), 1, &zero, 1), 2u);
}

// The first half makes HBA the pending mode of indexes 1 and 2, numbers 5 and 3. The second half
// returns them to RAID while drive 3 on index 1 is the primary boot volume, which takes two
// writes: the mode first, then an area with the boot identifier cleared.
TEST_F(ConnectorSettings, ModeIsWrittenPendingAndRAIDClearsBootDrives) {
    layout();
    drive_on(3, "2I");
    ASSERT_EQ(init(), 1u);
    const uint16_t list[] = {1, 2};
    EXPECT_EQ(OV_DoSetConnectorMode(cda(), OV_CONNECTOR_MODE_HBA, list, 2), 1u);
    ASSERT_EQ(parameter_writes().size(), 1u);
    EXPECT_EQ(parameter_writes()[0][kModeAt + 5], 1u);
    EXPECT_EQ(parameter_writes()[0][kModeAt + 3], 1u);
    EXPECT_EQ(parameter_writes()[0][kModeAt + 0], 0u);
    EXPECT_EQ(OV_ConnectorPendingModeIsHBA(cda(), 1), 1u) << "the area was read again";
    EXPECT_EQ(OV_CanSetConnectorMode(cda(), OV_CONNECTOR_MODE_HBA, list, 2), 4u);

    // Back to RAID: the drive on connector 1 stops being the primary boot volume.
    const uint8_t id[16] = {0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    sim::config::pd_identify(ctrl(), 3).put_bytes(pdr::kDeviceUniqueID, id, 16);
    cparams().put_bytes(st::parameters::kPrimaryBootLun, id, 16);
    set_bits32(id::kYetMoreControllerFlags, 1u << 28);  // boot volumes
    // Exposed to the host in mixed mode: a boot candidate.
    sim::config::pd_identify(ctrl(), 3).put_u32(pdr::kMiscDriveFlags, 1u << 8).put_u8(pdr::kConnectorInfo, 5);
    // The identify data and the parameters were edited in the simulator, so the library has to
    // read them again before it can match the 16-byte identifier to drive 3.
    OV_ReInitializeCDA(cda());
    ASSERT_EQ(OV_GetControllerBootVolumeNumber(cda(), 1, 1), 3u);
    ASSERT_EQ(OV_CanSetConnectorMode(cda(), OV_CONNECTOR_MODE_RAID, list, 2), 1u);
    EXPECT_EQ(OV_DoSetConnectorMode(cda(), OV_CONNECTOR_MODE_RAID, list, 2), 1u);
    ASSERT_EQ(parameter_writes().size(), 3u) << "the mode, then the boot volume";
    const sim::Bytes& boot = parameter_writes()[2];
    EXPECT_EQ(boot[kModeAt + 5], 0u);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(boot[st::parameters::kPrimaryBootLun + i], 0u) << i;
    EXPECT_EQ(OV_GetControllerBootVolumeNumber(cda(), 1, 1), 0xFFFFu);

    // A failed write leaves the area as it was and reports 0.
    ctrl().set_bmic_error(fx::cmd::kSetControllerParameters, 0, 0, sim::Reply::illegal_request());
    const uint16_t one = 1;
    EXPECT_EQ(OV_DoChangeConnectorMode(cda(), one, OV_CONNECTOR_MODE_MIXED), 0u);
}

// ---- Discovery configuration

class DiscoverySettings : public ConnectorSettings {
public:
    // Each triple is connector number, protocol and link width, so {3, 7, 2} gives number 3 the
    // cable with width 2. The buffers are filled after layout(), which starts the controller over,
    // and before init(). Afterwards info_ holds a copy that the fixture must destroy. An ASSERT
    // that fails in here leaves start() alone, not the calling test.
    void start(std::initializer_list<std::tuple<uint8_t, uint8_t, uint8_t>> pending = {{0, 0, 0}, {5, 1, 0}, {3, 7, 2}},
               std::initializer_list<std::tuple<uint8_t, uint8_t, uint8_t>> defaults = {{0, 1, 0}, {5, 6, 0}, {3, 0, 0}}) {
        layout();
        fx().discovery_configuration(fx::kDiscoveryPending) = discovery_buffer(3, pending);
        fx().discovery_configuration(fx::kDiscoveryDefault) = discovery_buffer(3, defaults);
        ASSERT_EQ(init(), 1u);
        ASSERT_EQ(OV_GetConnectorDiscoveryConfigurationInfoForUpdate(cda(), &info_), 0u);
        ASSERT_NE(info_, nullptr);
    }
    // The destroy call accepts null, so a test that made no copy needs no special case. A test
    // that destroys its copy early has to set info_ to null, or the same copy would be destroyed
    // twice.
    void TearDown() override {
        OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(info_);
        ConnectorSettings::TearDown();
    }
    // The copy's entry of a connector number, as the host would write it.
    uint8_t copy_byte(uint8_t number, size_t field) {
        return static_cast<const uint8_t*>(info_)[dc::kEntries + dc::kEntrySize * number + field];
    }
    // Byte 1 of the entry is the found protocol. It goes into the host's copy and not into the
    // controller's buffers, so a check that reacts to it must have read the copy.
    void set_found(uint8_t number, uint8_t found) {
        static_cast<uint8_t*>(info_)[dc::kEntries + dc::kEntrySize * number + 1] = found;
    }
    void* info_ = nullptr;
};

// This test begins with layout() because start() asserts that the copy succeeds. The codes are 4
// for a null output pointer, 3 for a pending buffer that cannot be read and 1 when editing is not
// offered. The output starts as a non-null value to show that a failing call clears it.
TEST_F(DiscoverySettings, CopyForUpdateCodes) {
    layout();
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetConnectorDiscoveryConfigurationInfoForUpdate(cda(), nullptr), 4u);
    void* out = reinterpret_cast<void*>(1);
    ctrl().set_bmic_error(fx::cmd::kConnectorDiscoveryConfiguration, fx::kDiscoveryPending, 0,
                          sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetConnectorDiscoveryConfigurationInfoForUpdate(cda(), &out), 3u);
    EXPECT_EQ(out, nullptr);

    // Without editing support (sub-command bit value 4), every check says 3.
    layout();
    fx::FeaturePages p;
    p.page(0xE, 0x7, fx::page_data(19, {{0, 0xC7}, {16, 0x0B}}));
    pages(p);
    ASSERT_EQ(init(), 1u);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(OV_GetConnectorDiscoveryConfigurationInfoForUpdate(cda(), &out), 1u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OV_ResetConnectorDiscoveryConfiguration(cda(), 0), 1u);

    // A copy made while editing was offered checks the controller as it is now.
    start();
    fx::FeaturePages without_edit;
    without_edit.page(0xE, 0x7, fx::page_data(19, {{0, 0xC7}, {16, 0x0B}}));
    pages(without_edit);
    // The pages changed after the copy was made, so the library has to read the controller again.
    // The 3 that follows shows that a check through an old copy goes by the controller's present
    // support.
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_CanChangeConnectorDiscoveryProtocol(info_, 0, 2), 3u);
    EXPECT_EQ(OV_DoChangeConnectorDiscoveryProtocol(info_, 0, 2), 0u);
    sim::model().clear_journal();
    OV_UpdateConnectorDiscoveryConfigurationInfo(info_);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kConnectorDiscoveryConfiguration, 2), 0u) << "no write without support";
}

// Here 0 means allowed, unlike the rate and mode checks. Index 2 has number 3, whose mask 0x85
// lacks bit 1, so protocol 1 gives 5. Index 1 already holds protocol 1 and gives 6. The cable
// needs a link width, and index 0 starts with width 0, which gives 9.
TEST_F(DiscoverySettings, ProtocolCodes) {
    struct Case {
        const char* name;
        uint16_t index;
        uint8_t protocol;
        uint8_t found = 0;
        uint32_t code;
    };
    // In the check's order; a null copy (1) after the table.
    const Case kCases[] = {
        {.name = "protocol 5 is not settable", .index = 0, .protocol = 5, .code = 2},
        {.name = "protocol 3", .index = 0, .protocol = 3, .code = 2},
        {.name = "no connector number", .index = 3, .protocol = 2, .code = 4},
        {.name = "not offered on the connector", .index = 2, .protocol = 1, .code = 5},
        {.name = "already held", .index = 1, .protocol = 1, .code = 6},
        {.name = "SGPIO where VPP was found", .index = 0, .protocol = 2, .found = 6, .code = 7},
        {.name = "cable where a cable was found", .index = 0, .protocol = 7, .found = 7, .code = 7},
        {.name = "SGPIO where 10 was found", .index = 0, .protocol = 2, .found = 10, .code = 8},
        {.name = "cable without a link width", .index = 0, .protocol = 7, .code = 9},
        {.name = "SGPIO", .index = 0, .protocol = 2, .code = 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // start() overwrites info_, so the copy of the previous row is destroyed first. On the
        // first row it is null.
        OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(info_);
        info_ = nullptr;
        start();
        if (c.found) set_found(0, c.found);
        EXPECT_EQ(OV_CanChangeConnectorDiscoveryProtocol(info_, c.index, c.protocol), c.code);
        if (c.code != 0) EXPECT_EQ(OV_DoChangeConnectorDiscoveryProtocol(info_, c.index, c.protocol), 0u);
    }
    EXPECT_EQ(OV_CanChangeConnectorDiscoveryProtocol(nullptr, 0, 2), 1u);
    EXPECT_EQ(OV_DoChangeConnectorDiscoveryProtocol(nullptr, 0, 2), 0u);
}

// A target count is stored as a link width, the connector's phys divided by the count. Index 2 has
// four phys and width 2, so its present count is 2. Index 0 has eight phys, so four targets are
// stored as width 2.
TEST_F(DiscoverySettings, LinkWidthFollowsTheProtocolAndTheTargetCount) {
    start();
    // Connector index 2 (number 3, four phys) holds the cable with link width 2: two targets.
    EXPECT_EQ(OV_CanChangeConnectorDirectAttachTargetCount(info_, 2, 2), 3u) << "present count 4 / 2";
    EXPECT_EQ(OV_CanChangeConnectorDiscoveryProtocol(info_, 2, 7), 6u);

    // Index 0 (number 0, eight phys): to the cable, then four targets of width 2.
    EXPECT_EQ(OV_DoChangeConnectorDiscoveryProtocol(info_, 0, 2), 1u);
    EXPECT_EQ(copy_byte(0, dc::kDiscoveryProtocol), 2u);
    // The width is set while protocol 2 is held, because the later switch to protocol 7 would be
    // refused with 9 if the width were still 0.
    EXPECT_EQ(OV_CanChangeConnectorDirectAttachTargetCount(info_, 0, 4), 0u);
    EXPECT_EQ(OV_DoChangeConnectorDirectAttachTargetCount(info_, 0, 4), 1u);
    EXPECT_EQ(copy_byte(0, dc::kLinkWidth), 2u) << "8 phys / 4 targets";
    EXPECT_EQ(OV_CanChangeConnectorDirectAttachTargetCount(info_, 0, 4), 3u);
    EXPECT_EQ(OV_DoChangeConnectorDiscoveryProtocol(info_, 0, 7), 1u);
    EXPECT_EQ(copy_byte(0, dc::kLinkWidth), 2u) << "the cable keeps its width";
    EXPECT_EQ(OV_DoChangeConnectorDiscoveryProtocol(info_, 0, 6), 1u);
    EXPECT_EQ(copy_byte(0, dc::kLinkWidth), 0u) << "any other protocol clears it";
    EXPECT_EQ(OV_CanChangeConnectorDirectAttachTargetCount(info_, 0, 8), 0u) << "present count 0";

    struct Case {
        const char* name;
        uint16_t index;
        uint8_t count;
        uint32_t code;
    };
    // The layout allows widths 1, 2 and 4 (0x07), which on eight phys means 8, 4 or 2 targets. One
    // target would need width 8, 3 does not divide the phys evenly, and 16 is more than there are.
    const Case kCases[] = {
        {"no number", 3, 2, 1}, {"count 3", 0, 3, 2}, {"count 0", 0, 0, 2}, {"count 16", 0, 16, 2},
        {"one target would need a width of 8", 0, 1, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanChangeConnectorDirectAttachTargetCount(info_, c.index, c.count), c.code);
    }
    EXPECT_EQ(OV_CanChangeConnectorDirectAttachTargetCount(nullptr, 0, 2), 4u);
    EXPECT_EQ(OV_DoChangeConnectorDirectAttachTargetCount(info_, 0, 0), 0u);
}

// Edits stay in the host's copy until the update call sends the whole buffer. The pending
// configuration is then read through the controller handle, which shows the new protocol only if
// the cached buffer was dropped.
TEST_F(DiscoverySettings, UpdateWritesTheCopyAndTheNextReadShowsIt) {
    start();
    ASSERT_EQ(OV_DoChangeConnectorDiscoveryProtocol(info_, 0, 2), 1u);
    sim::model().clear_journal();
    OV_UpdateConnectorDiscoveryConfigurationInfo(info_);
    const auto& writes = ctrl().bmic_writes(fx::cmd::kConnectorDiscoveryConfiguration, 2);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].size(), 98u);
    EXPECT_EQ(writes[0][dc::kEntries + dc::kDiscoveryProtocol], 2u);
    CONNECTOR_DISCOVERY_CONFIGURATION result;
    ASSERT_EQ(OV_GetConnectorPendingDiscoveryConfiguration(cda(), 0, &result), 0u);
    EXPECT_EQ(result.discovery_protocol, 2u) << "the pending buffer was read again";

    // The copy stays the host's and may be written again.
    OV_UpdateConnectorDiscoveryConfigurationInfo(info_);
    EXPECT_EQ(ctrl().bmic_writes(fx::cmd::kConnectorDiscoveryConfiguration, 2).size(), 2u);
    OV_UpdateConnectorDiscoveryConfigurationInfo(nullptr);
    OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(nullptr);
}

// The update returns nothing: a copy it could not write is said in the log.
TEST_F(DiscoverySettings, AnUpdateThatIsNotWrittenSaysSoInTheLog) {
    const std::string line = "Failed to write the pending connector discovery configuration\n";
    start();
    ASSERT_EQ(OV_DoChangeConnectorDiscoveryProtocol(info_, 0, 2), 1u);
    OV_UpdateConnectorDiscoveryConfigurationInfo(info_);
    EXPECT_FALSE(kvtest::logged(line)) << "written";
    ctrl().set_bmic_error(fx::cmd::kConnectorDiscoveryConfiguration, 2, 0, sim::Reply::illegal_request());
    // Earlier messages are removed so that both the match and back() belong to the failed update.
    kvtest::captured().clear();
    OV_UpdateConnectorDiscoveryConfigurationInfo(info_);
    EXPECT_TRUE(kvtest::logged(line)) << kvtest::all_log();
    EXPECT_EQ(kvtest::captured().back().level, 1u);
    kvtest::captured().clear();
    OV_UpdateConnectorDiscoveryConfigurationInfo(nullptr);
    EXPECT_TRUE(kvtest::logged(line));
}

// A reset takes the pending buffer as its base and replaces one connector's entry from the default
// buffer. For index 1, number 5, the default {5, 6, 0} replaces {5, 1, 0}, while number 3 keeps
// {3, 7, 2} although its default is {3, 0, 0}.
TEST_F(DiscoverySettings, ResetTakesTheDefaultEntryOfOneConnector) {
    start({{0, 0, 0}, {5, 1, 0}, {3, 7, 2}}, {{0, 1, 0}, {5, 6, 0}, {3, 0, 0}});
    EXPECT_EQ(OV_ResetConnectorDiscoveryConfiguration(cda(), 1), 0u);
    const auto& writes = ctrl().bmic_writes(fx::cmd::kConnectorDiscoveryConfiguration, 2);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0][dc::kEntries + dc::kEntrySize * 5], 6u) << "number 5 from the default";
    EXPECT_EQ(writes[0][dc::kEntries + dc::kEntrySize * 3], 7u) << "number 3 kept";
    EXPECT_EQ(writes[0][dc::kEntries + dc::kEntrySize * 3 + dc::kLinkWidth], 2u);
    EXPECT_EQ(OV_ResetConnectorDiscoveryConfiguration(cda(), 3), 2u) << "no connector number";

    // An index beyond the buffers' counts is logged and the reset goes on.
    OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(info_);
    info_ = nullptr;
    layout();
    // Index 2 is past both counts, 1 and 2. Each mismatch is logged, but the entry is found
    // through connector number 3, so the default {3, 1, 0} still reaches the written buffer.
    fx().discovery_configuration(fx::kDiscoveryPending) = discovery_buffer(1, {{0, 0, 0}, {3, 7, 2}});
    fx().discovery_configuration(fx::kDiscoveryDefault) = discovery_buffer(2, {{3, 1, 0}});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ResetConnectorDiscoveryConfiguration(cda(), 2), 0u);
    EXPECT_TRUE(kvtest::logged("Connector index (2) does not match pending discovery configuration buffer connector "
                               "count (1)"));
    EXPECT_TRUE(kvtest::logged("Connector index (2) does not match default discovery configuration buffer connector "
                               "count (2)"));
    const auto& later = ctrl().bmic_writes(fx::cmd::kConnectorDiscoveryConfiguration, 2);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0][dc::kEntries + dc::kEntrySize * 3], 1u);

    ctrl().set_bmic_error(fx::cmd::kConnectorDiscoveryConfiguration, fx::kDiscoveryDefault, 0,
                          sim::Reply::illegal_request());
    // The reset above has already read the default buffer, so the library must start over before
    // the simulated read error can take effect.
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_ResetConnectorDiscoveryConfiguration(cda(), 2), 3u);
}

}  // namespace
