// PHYSICAL_DRIVE_STATUS over replies of exactly 3,072 bytes laid out by offset.
#include <functional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "diagc_sections.h"
#include "kv_test.h"
#include "report_calls.h"

namespace {

using namespace kvtest;
using namespace reporttest;
namespace pd = sim::config::pd;

// Each test lays out bytes in reply_, lets report() run the section over them and checks the
// recorded calls. The area and the report are replaced together by start(), while reply_ is left
// as it is, so a test may change the gates without losing its bytes.
class DriveStatus : public CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        // A zeroed reply of the full size; tests then set only the bytes they are about.
        reply_ = sim::Buffer(pd::kSize);
        start(false);
    }
    void TearDown() override {
        // The report was created from the area, so it goes before the base class takes the area
        // down. The recorded calls are shared between tests and are emptied here too.
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        CdaTest::TearDown();
    }
    // A fresh area and report; with gates, the controller answers yes to the
    // carrier authentication, encryption and drive form factor queries.
    void start(bool gates) {
        // The old report is destroyed before restart() replaces the area it was made from. On the
        // first call, from SetUp(), report_ is still null.
        DC_DestroyDiagnosticReport(report_);
        restart();
        if (gates) {
            namespace f = sim::fixture;
            // Each of the three pages sets one byte of its data: byte 2 of page 0x6/0x1, byte 0 of
            // page 0x7/0x1 and byte 0 of page 0xE/0xF. Without gates the pages from the fixture
            // stay as they are.
            f::FeaturePages p = f::default_feature_pages();
            p.page(0x6, 0x1, f::page_data(3, {{2, 0x01}}));
            p.page(0x7, 0x1, f::page_data(1, {{0, 0x01}}));
            p.page(0xE, 0xF, f::page_data(2, {{0, 0x04}}));
            // The pages have to be in place before init(), as the area is set up from what the
            // controller answers then.
            fx().feature_pages(p);
        }
        ASSERT_EQ(init(), 1u);
        report_ = DC_CreateDiagnosticReport(cda());
        // A new report has none of the recording callbacks, so they are installed again each time.
        install_all(report_);
    }
    // The calls of the section over the reply, its buffer included.
    std::vector<Call> report() {
        // Calls from an earlier run would otherwise stay in front of the new ones.
        calls().clear();
        // The copy is exactly as long as the reply, so a read past byte 3071 leaves the allocation
        // and a memory checker can report it.
        const std::vector<uint8_t> exact(reply_.bytes.begin(), reply_.bytes.end());
        _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(report_, 7, exact.data());
        // Returned by value, so a test can keep one result and compare it with a later run that
        // clears the shared list.
        return calls();
    }
    sim::Buffer reply_;
    PDIAG_REPORT report_ = nullptr;
};

// Finds the opening call of a field by its name, at level 7 for a property or level 8 for a table.
// The pointer leads into the vector passed in, so that vector has to outlive it; a temporary would
// leave it dangling. The result is null when the field was not reported, which callers check
// before they use it.
const Call* first(const std::vector<Call>& of, const std::string& name) {
    for (const Call& c : of)
        if ((c.level == 7 || c.level == 8) && c.start && c.name == name) return &c;
    return nullptr;
}

// Names of the fields (properties and tables) in order.
std::vector<std::string> names(const std::vector<Call>& of) {
    // Only start calls are taken, so a table that also has a closing call is listed once.
    std::vector<std::string> v;
    for (const Call& c : of)
        if ((c.level == 7 || c.level == 8) && c.start) v.push_back(c.name);
    return v;
}

TEST_F(DriveStatus, ZeroReplyReportsZerosDefaultTextsAndTheClearBitRows) {
    // With the gates on, the optional fields are reported as well, and the count below covers the
    // full set.
    start(true);
    const std::vector<Call> zero = report();
    // Guards the front() calls below against an empty list.
    ASSERT_GE(zero.size(), 2u);
    EXPECT_EQ(zero.front().name, "PHYSICAL DRIVE STATUS");
    EXPECT_EQ(zero.front().size, pd::kSize);
    // The full number of fields; the test of the gates subtracts from it.
    EXPECT_EQ(names(zero).size(), 91u);
    for (const Call& c : zero) {
        // Closing calls, and levels other than properties and tables, carry no field value to
        // compare.
        if (!c.start || (c.level != 7 && c.level != 8)) continue;
        SCOPED_TRACE(c.name);
        if (c.type == DIAG_TYPE_INTEGER) {
            EXPECT_EQ(c.value, 0u);
        }
        if (c.type == DIAG_TYPE_STRING) {
            // The two text lists join their eight empty names.
            const bool list = c.name == "Multi Path Port" || c.name == "Long Connector Name";
            EXPECT_EQ(c.text, list ? ",,,,,,," : "");
        }
        // A zero PHY count gives the PHY tables no rows, and the other flag tables have no row for
        // a clear bit. The one exception is compared below.
        if (c.level == 8 && c.name != "More Device Flags") {
            EXPECT_EQ(table_rows(zero, c.name), std::vector<std::string>{});
        }
    }
    // Bits 0 and 2 of this byte have a text for the clear state too, so a zero byte still gives
    // two rows.
    EXPECT_EQ(
        table_rows(zero, "More Device Flags"),
        (std::vector<std::string>{"Position=0|Description=Smart predictive failure not supported|Status=Informational",
                                  "Position=2|Description=Smart predictive failure disabled|Status=Informational"}));
    // Descriptions that belong to the value zero. A zero byte does not always mean an empty text:
    // the stamp gives a warning, and reason 0 reads as no failure.
    const std::vector<std::pair<std::string, std::string>> kDescriptions = {
        {"Drive Stamped", "Warning: No"},
        {"Last Failure Reason", "No failure"},
        {"Device Type", "Parallel (deprecated)"},
        {"TRQ Support", "Drive supported"},
        {"Form Factor", "Unknown Form Factor"},
        {"Redundant Path Failure Map", "(null)"},
        {"RPM", "0"},
        {"PCIe Bus", "PCIe Bus"},
    };
    for (const auto& [name, description] : kDescriptions) {
        const Call* c = first(zero, name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->description, description) << name;
    }
    // Bytes that are not reported change nothing.
    for (size_t at : {size_t{1938}, size_t{1939}, size_t{2618}, size_t{2619}, size_t{2633}, size_t{3071}})
        reply_.put_u8(at, 0xFF);
    // The bytes set above lie in the gaps of the layout, such as 1938 and 1939 between the DEK
    // index and the overwrite time, or behind the last field, which ends at 2632. The whole
    // sequence of calls has to stay the same.
    EXPECT_EQ(report(), zero);
}

// Every field shows the bytes at its own place: with each byte of the reply
// distinct from its neighbours, a field read one byte off shows another value.
TEST_F(DriveStatus, EveryFieldShowsTheBytesAtItsOwnPlace) {
    // Each row gives offset, length, field name and the way the value is shown; lists add the
    // length of one name. The layout is packed, so an offset need not be aligned: the 8-byte block
    // count starts at 122 and the next field at 130. Two gaps are left out, at 1938 and at 2618,
    // each two bytes long. A new field needs a row here and a higher count in the tests of the
    // zero reply and the gates.
    const std::vector<Placed> kFields = {
        {0, 1, "bSCSIBus", Shown::kNumber},
        {1, 1, "bSCSIID", Shown::kNumber},
        {2, 2, "wBlockSize", Shown::kNumber},
        {4, 4, "dwTotalBlocks", Shown::kNumber},
        {8, 4, "dwReservedBlocks", Shown::kNumber},
        {12, 40, "sDriveModel", Shown::kText},
        {52, 40, "sDriveSerialNumber", Shown::kText},
        {92, 8, "sDriveFirmwareRevision", Shown::kText},
        {100, 1, "bSCSIInquiryBits", Shown::kNumber},
        {101, 1, "bDriveStamped", Shown::kNumber},
        {102, 1, "bLastFailureReason", Shown::kNumber},
        {103, 1, "bDeviceFlags", Shown::kNumber},
        {104, 1, "bMoreDeviceFlags", Shown::kNumber},
        {105, 1, "bSCSILun", Shown::kNumber},
        {106, 1, "bYetMoreDeviceFlags", Shown::kNumber},
        {107, 1, "bEvenMoreDeviceFlags", Shown::kNumber},
        {108, 4, "dwSpiSpeedRules", Shown::kNumber},
        {112, 2, "sPhysicalPort", Shown::kText},
        {114, 1, "bPhysicalBox", Shown::kNumber},
        {115, 1, "bPhysicalBay", Shown::kNumber},
        {116, 4, "dwRPM", Shown::kNumber},
        {120, 1, "bDeviceType", Shown::kNumber},
        {121, 1, "bSATAVersion", Shown::kNumber},
        {122, 8, "qwBIGTotalBlockCount", Shown::kNumber},
        {130, 8, "qwRISStartingLBA", Shown::kNumber},
        {138, 4, "dwRISSize", Shown::kNumber},
        {142, 20, "bWWID", Shown::kBytes},
        {162, 32, "bControllerPHYMap", Shown::kBytes},
        {194, 2, "wPHYCount", Shown::kNumber},
        {196, 256, "bPHYConnectedDeviceType", Shown::kBytes},
        {452, 256, "bPHYToDriveBayNumber", Shown::kBytes},
        {708, 512, "wPHYToAttachedDeviceIndex", Shown::kBytes},
        {1220, 1, "bBoxIndex", Shown::kNumber},
        {1221, 1, "bTRQSupport", Shown::kNumber},
        {1222, 2, "wExtraDeviceFlags", Shown::kNumber},
        {1224, 256, "bNegotiatedLogicalLinkRate", Shown::kBytes},
        {1480, 256, "bPhyToPhyMap", Shown::kBytes},
        {1736, 1, "bRedundantPathPresentMap", Shown::kNumber},
        {1737, 1, "bRedundantPathFailureMap", Shown::kNumber},
        {1738, 1, "bActivePathNumber", Shown::kNumber},
        {1739, 16, "sMultiPathPort", Shown::kList, 2},
        {1755, 8, "bMultiPathBox", Shown::kBytes},
        {1763, 1, "bMultiLUNDeviceLUNCount", Shown::kNumber},
        {1764, 8, "sMinimumGoodFirmwareRevision", Shown::kText},
        {1772, 20, "bVendorUniqueInquiryBytes", Shown::kBytes},
        {1792, 1, "bCurrentTemperature", Shown::kNumber},
        {1793, 1, "bTemperatureThreshold", Shown::kNumber},
        {1794, 1, "bMaximumTemperature", Shown::kNumber},
        {1795, 1, "bLogicalBlocksPerPhysicalBlock", Shown::kNumber},
        {1796, 2, "wCurrentQDepthLimit", Shown::kNumber},
        {1798, 10, "pbSwitchName", Shown::kBytes},
        {1808, 2, "wSwitchPort", Shown::kNumber},
        {1810, 40, "pbAlternatePathsSwitchName", Shown::kBytes},
        {1850, 8, "pbAlternatePathsSwitchPort", Shown::kBytes},
        {1858, 2, "wPowerOnHours", Shown::kNumber},
        {1860, 2, "wPercentEnduranceUsed", Shown::kNumber},
        {1862, 1, "bDriveAuthentication", Shown::kNumber},
        {1863, 1, "bQuellinAuthentication", Shown::kNumber},
        {1864, 1, "bQuellinApplicationVersion", Shown::kNumber},
        {1865, 1, "bQuellinBootloaderVersion", Shown::kNumber},
        {1866, 1, "bSanitizeEraseSupport", Shown::kNumber},
        {1867, 1, "bEncryptionFlags", Shown::kNumber},
        {1868, 64, "sEncryptionKeyName", Shown::kText},
        {1932, 4, "dwMiscDriveFlags", Shown::kNumber},
        {1936, 2, "wDEKIndex", Shown::kNumber},
        {1940, 2, "wMaxOverwriteTime", Shown::kNumber},
        {1942, 2, "wMaxBlockEraseTime", Shown::kNumber},
        {1944, 2, "wMaxCryptoEraseTime", Shown::kNumber},
        {1946, 1, "bConnectorMode", Shown::kNumber},
        {1947, 4, "bConnectorInfo", Shown::kBytes},
        {1951, 64, "sLongConnectorName", Shown::kList, 8},
        {2015, 16, "bDeviceUniqueID", Shown::kBytes},
        {2031, 256, "bMaxLinkRate", Shown::kBytes},
        {2287, 256, "bNegotiatedPhysicalLinkRate", Shown::kBytes},
        {2543, 8, "bLongBoxConnectorName", Shown::kText},
        {2551, 1, "bActivePathMap", Shown::kNumber},
        {2552, 1, "bSanitizePolicy", Shown::kNumber},
        {2553, 1, "bConnectorMap", Shown::kNumber},
        {2554, 4, "dwDriveFeatureFlags", Shown::kNumber},
        {2558, 2, "wDriveUnsupportedReason", Shown::kNumber},
        {2560, 48, "sFullLengthDeviceModel", Shown::kText},
        {2608, 1, "bOEMID", Shown::kNumber},
        {2609, 1, "bFormFactor", Shown::kNumber},
        {2610, 2, "wPCIVendorID", Shown::kNumber},
        {2612, 2, "wPCISSVendorID", Shown::kNumber},
        {2614, 4, "dwBufferSizeGetSEPBackplaneUBMInfo", Shown::kNumber},
        {2620, 2, "wPCIeSegment", Shown::kNumber},
        {2622, 1, "bPCIeBus", Shown::kNumber},
        {2623, 1, "bPCIeDevice", Shown::kNumber},
        {2624, 1, "bPCIeFunction", Shown::kNumber},
        {2625, 8, "bSlotLabel", Shown::kText},
    };
    // The table lists the gated fields as well, so the gates have to be on.
    start(true);
    fill_patterned(reply_);
    // The expected lines are built from the same bytes through the offsets in the table, not
    // through the section's own layout. Comparing the whole lists also catches a field that is
    // missing or extra.
    EXPECT_EQ(field_lines(report()), placed_lines(report_, reply_, kFields));
}

TEST_F(DriveStatus, EachGateLeavesItsFieldsOut) {
    start(false);
    const std::vector<std::string> n = names(report());
    // Gives the name that follows a field, which shows what was left out between two neighbours. A
    // field that is last or not there gives "(none)".
    const auto after = [&](const std::string& name) {
        // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 would
        // wrap around to a huge number.
        for (size_t i = 0; i + 1 < n.size(); ++i)
            if (n[i] == name) return n[i + 1];
        return std::string("(none)");
    };
    // Four fields are gone here, at bytes 1862 to 1865: the two authentication fields and the two
    // version fields.
    EXPECT_EQ(after("Percent Endurance Used"), "Sanitize Erase Support");
    // The encryption flags and the encryption key name are gone.
    EXPECT_EQ(after("Sanitize Erase Support"), "Misc Drive Flags");
    // The form factor is gone.
    EXPECT_EQ(after("OEMID"), "PCI Vendor ID");
    // The three gaps hold 4 + 2 + 1 = 7 fields, which leaves 84. The count also shows that nothing
    // else depends on the gates.
    EXPECT_EQ(n.size(), 91u - 7u);
}

TEST_F(DriveStatus, FlagRowsFollowTheirBitsAndConditions) {
    // One byte at an offset and the device flags go into a zero reply; rows is the complete
    // expected table, so a surplus row fails as well.
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        // Decides whether the connector row at position 4 appears. Both 0x01 and 0x02 bring it up,
        // and with 0 it is left out even when its own bit is set.
        uint8_t device_flags;
        const char* table;
        std::vector<std::string> rows;
    };
    // The common end of the rows that only inform; the overheat row has the status Critical and is
    // written out.
    const std::string info = "|Status=Informational";
    // Positions count bits over the whole field, lowest byte first. In the second byte of a field,
    // 0x44 sets bits 2 and 6, which are positions 10 and 14; 0x10 in the third byte is position 16
    // + 4 = 20. The value 0xC5 sets bits 0, 2, 6 and 7. The clocking row at position 0 needs bit 0
    // or bit 2: 0x04 gives the ST text there, 0x01 the DT text and 0x00 no row.
    const Case kCases[] = {
        {"a present device on an external connector",
         pd::kMoreDeviceFlags,
         0x10,
         0x01,
         "More Device Flags",
         {"Position=0|Description=Smart predictive failure not supported" + info,
          "Position=2|Description=Smart predictive failure disabled" + info,
          "Position=4|Description=Device attached to external connector" + info}},
        {"a present non-disk on an internal connector",
         pd::kMoreDeviceFlags,
         0x00,
         0x02,
         "More Device Flags",
         {"Position=0|Description=Smart predictive failure not supported" + info,
          "Position=2|Description=Smart predictive failure disabled" + info,
          "Position=4|Description=Device attached to internal connector" + info}},
        {"no connector row for a device that is not present",
         pd::kMoreDeviceFlags,
         0x10,
         0x00,
         "More Device Flags",
         {"Position=0|Description=Smart predictive failure not supported" + info,
          "Position=2|Description=Smart predictive failure disabled" + info}},
        {"spare with saved write cache",
         pd::kMoreDeviceFlags,
         0xC5,
         0x00,
         "More Device Flags",
         {"Position=0|Description=Smart predictive failure supported" + info,
          "Position=2|Description=Smart predictive failure enabled" + info,
          "Position=6|Description=Configured spare drive" + info,
          "Position=7|Description=Write cache enabled in saved mode page" + info}},
        {"both clockings",
         pd::kYetMoreDeviceFlags,
         0x04,
         0x00,
         "Yet More Device Flags",
         {"Position=0|Description=ST clocking mode" + info,
          "Position=2|Description=Supports DT and ST clocking" + info}},
        {"DT clocking",
         pd::kYetMoreDeviceFlags,
         0x01,
         0x00,
         "Yet More Device Flags",
         {"Position=0|Description=DT clocking mode" + info}},
        {"no clocking", pd::kYetMoreDeviceFlags, 0x00, 0x00, "Yet More Device Flags", {}},
        {"bit 5 has no row", pd::kEvenMoreDeviceFlags, 0x20, 0x00, "Even More Device Flags", {}},
        {"overheat",
         pd::kEvenMoreDeviceFlags,
         0x08,
         0x00,
         "Even More Device Flags",
         {"Position=3|Description=Overheat reported|Status=Critical"}},
        {"value rows of a wide field",
         pd::kExtraDeviceFlags + 1,
         0x44,
         0x00,
         "Extra Device Flags",
         {"Position=10|Value=1|Description=Wear gauge supported", "Position=14|Value=1|Description=RPI capable"}},
        {"a high bit of a four-byte field",
         pd::kMiscDriveFlags + 2,
         0x10,
         0x00,
         "Misc Drive Flags",
         {"Position=20|Value=1|Description=SEP with UBM backplanes behind it"}},
        {"bits without rows", pd::kDriveFeatureFlags + 3, 0xFF, 0x00, "Drive Feature Flags", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new zero reply for each case, so that bits of the case before cannot add rows.
        reply_ = sim::Buffer(pd::kSize);
        // The device flags are written last and would win over a value at the same offset; no case
        // uses that offset.
        reply_.put_u8(c.at, c.value).put_u8(pd::kDeviceFlags, c.device_flags);
        EXPECT_EQ(table_rows(report(), c.table), c.rows);
    }
}

TEST_F(DriveStatus, PhyTablesHoldOneRowPerPhyUpTo256) {
    // Four PHYs, with some bytes left at zero and some set to values that have no text, 200 and
    // 13, so both kinds of default show up in the rows.
    reply_.put_u16(pd::kPHYCount, 4)
        .put_u8(pd::kConnectedDeviceType + 1, 5)
        .put_u8(pd::kConnectedDeviceType + 3, 200)
        .put_u8(pd::kLogicalLinkRate + 2, 12)
        .put_u8(pd::kLogicalLinkRate + 3, 13)
        .put_u8(pd::kPhysicalLinkRate, 11);
    std::vector<Call> r = report();
    // The number of rows follows the PHY count and not the bytes that are set: PHYs 0 and 2 hold
    // zero and still get a row with the text for type 0.
    EXPECT_EQ(table_rows(r, "PHY Connected Device Type"),
              (std::vector<std::string>{"Phy=0|Type=Parallel", "Phy=1|Type=Expander", "Phy=2|Type=Parallel",
                                        "Phy=3|Type=Unknown"}));
    // For a link rate, zero has no text of its own and reads as Unknown, just like the unlisted
    // 13.
    EXPECT_EQ(table_rows(r, "Negotiated Logical Link Rate"),
              (std::vector<std::string>{"Phy=0|Link Rate=Unknown", "Phy=1|Link Rate=Unknown",
                                        "Phy=2|Link Rate=24.0 Gbps", "Phy=3|Link Rate=Unknown"}));
    EXPECT_EQ(table_rows(r, "Negotiated Physical Link Rate").front(), "Phy=0|Link Rate=12.0 Gbps");
    // The PHY arrays of the reply have 256 entries of one byte each. A count of 300 has to be cut
    // to that, or the rows would show bytes of the fields behind.
    reply_.put_u16(pd::kPHYCount, 300);
    r = report();
    for (const char* table :
         {"PHY Connected Device Type", "Negotiated Logical Link Rate", "Negotiated Physical Link Rate"}) {
        SCOPED_TRACE(table);
        // Points into r, which stays unchanged while the loop runs.
        const Call* opened = first(r, table);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->size, 256u);
        EXPECT_EQ(opened->element_count, 256u);
        const std::vector<std::string> all = table_rows(r, table);
        // Has to hold before back() is used below.
        ASSERT_EQ(all.size(), 256u);
        // A search from the end that may only match at position 0 is a test for a prefix. The last
        // row is therefore PHY 255, whatever its text.
        EXPECT_EQ(all.back().rfind("Phy=255|", 0), 0u);
    }
}

TEST_F(DriveStatus, ValueTextsAndTheRotationText) {
    // Each case has its own function to lay out the reply, as the fields differ in width: most are
    // one byte, the rotation speed is four.
    struct Case {
        const char* name;
        std::function<void(sim::Buffer&)> lay_out;
        const char* field;
        const char* description;
    };
    // The rotation text is rounded to the nearest hundred: 7249 gives 7200 and 7250 gives 7300,
    // while a speed of 1 ends up as 0. Failure reason 83 keeps the blank at its end, because the
    // texts are compared exactly.
    const Case kCases[] = {
        {"unlisted failure reason", [](sim::Buffer& b) { b.put_u8(pd::kLastFailureReason, 44); }, "Last Failure Reason",
         "Unknown"},
        {"failure reason with its trailing blank", [](sim::Buffer& b) { b.put_u8(pd::kLastFailureReason, 83); },
         "Last Failure Reason", "SED RIS locking range "},
        {"stamped", [](sim::Buffer& b) { b.put_u8(pd::kDriveStamped, 7); }, "Drive Stamped", "Yes"},
        {"not connected", [](sim::Buffer& b) { b.put_u8(pd::kDeviceType, 255); }, "Device Type", "Not connected"},
        {"failed path", [](sim::Buffer& b) { b.put_u8(pd::kRedundantPathFailureMap, 2); }, "Redundant Path Failure Map",
         "Critical"},
        {"rounded down", [](sim::Buffer& b) { b.put_u32(pd::kRPM, 7249); }, "RPM", "7200"},
        {"rounded up", [](sim::Buffer& b) { b.put_u32(pd::kRPM, 7250); }, "RPM", "7300"},
        {"solid state", [](sim::Buffer& b) { b.put_u32(pd::kRPM, 1); }, "RPM", "0"},
        {"no wrap in 32 bits", [](sim::Buffer& b) { b.put_u32(pd::kRPM, 0xFFFFFFFFu); }, "RPM", "0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        reply_ = sim::Buffer(pd::kSize);
        c.lay_out(reply_);
        // Kept in a variable because the pointer from first() leads into it.
        const std::vector<Call> r = report();
        const Call* field = first(r, c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->description, c.description);
    }
}

}  // namespace
