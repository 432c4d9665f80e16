// IDENTIFY_CONTROLLER in the controller section, over identify replies laid
// out by offset in the simulated controller.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kv_test.h"
#include "report_calls.h"

namespace {

using namespace kvtest;
using namespace reporttest;
namespace id = sim::fixture::identify;

// Byte offsets in the identify reply; the field list further down has the same places.
constexpr size_t kControllerFlags = 41, kRedundantControllerStatus = 107, kRedundantFailureReason = 108;
constexpr size_t kActiveROMStatus = 133, kRebootReason = 527;
// {offset, width} of the fields the area's loaders go by.
constexpr std::pair<size_t, size_t> kKept[] = {
    {id::kTotalStructureLength, 4},
    {id::kFixedStructureLength, 4},
    {id::kEvenMoreControllerFlags, 4},
    {id::kPCIDeviceID, 4},
    {id::kMaximumPhysicalDevicesSupported, 2},
};

// Each test edits the identify reply of the simulated controller through reply() and then calls
// report(), which restarts the library and hands back only the calls made inside the
// IDENTIFY_CONTROLLER buffer. An edit therefore has no effect on calls already returned, and a
// test may alternate edits and reports.
class Identify : public CdaTest {
protected:
    // The report goes before the base fixture, whose cda() it was created from, and the recorded
    // calls are emptied because they outlive the fixture.
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        CdaTest::TearDown();
    }
    // A reference to the simulator's own buffer: writing or assigning through it changes what the
    // controller answers from then on.
    sim::Buffer& reply() { return fx().identify(); }
    // The calls inside the IDENTIFY_CONTROLLER buffer of a fresh report.
    std::vector<Call> report() {
        // Destroying the old report and starting the library again makes it load the edited reply
        // anew. Flags and limits taken in during init() would otherwise stay those of the previous
        // reply.
        DC_DestroyDiagnosticReport(report_);
        uninit();
        init();
        report_ = DC_CreateDiagnosticReport(cda());
        install_all(report_);
        // Installing comes first and clearing second, so the list begins with the first callback
        // of the generation.
        calls().clear();
        DC_GenerateDiagnosticReport(report_);
        std::vector<Call> inside;
        bool in = false;
        for (const Call& c : calls()) {
            // The start call opens the window and the end call closes it. Neither is kept, so
            // callers see just the fields, tables, rows and cells between them.
            if (c.level == 6 && c.name == "IDENTIFY CONTROLLER") {
                in = c.start;
                continue;
            }
            // Calls are copied, so the result survives the clearing done by the next report() and
            // two results can be compared.
            if (in) inside.push_back(c);
        }
        return inside;
    }
    // Owned by the fixture and replaced on each report(). It is null before the first one, so
    // helpers that take it are used only afterwards.
    PDIAG_REPORT report_ = nullptr;
};

// The start calls of properties and tables of that name.
std::vector<Call> named(const std::vector<Call>& of, const std::string& name) {
    // Level 7 is a single property and level 8 a table. Both are accepted because several fields
    // change from one to the other with the reply; the caller tells them apart by the level. The
    // order of the report is kept, and a name that does not occur gives an empty vector.
    std::vector<Call> v;
    for (const Call& c : of)
        if ((c.level == 7 || c.level == 8) && c.start && c.name == name) v.push_back(c);
    return v;
}

TEST_F(Identify, ZeroReplyReportsZerosAndOnlyTheClearBitRows) {
    // The zeros also cover the structure lengths and the device limit, so the section has to
    // report its fields without any help from those values.
    reply() = sim::Buffer(id::kSize);
    const std::vector<Call> zero = report();
    ASSERT_FALSE(zero.empty());
    // Every field is there once, bActiveROMStatus twice (tables hold only rows
    // and cells).
    size_t fields = 0;
    // Start calls alone are counted, one for each property or table. Rows and cells lie at deeper
    // levels and do not add to the sum.
    for (const Call& c : zero) fields += c.start && (c.level == 7 || c.level == 8) ? 1 : 0;
    EXPECT_EQ(fields, 126u);
    for (const Call& c : zero) {
        if (!c.start || (c.level != 7 && c.level != 8)) continue;
        SCOPED_TRACE(c.name);
        if (c.type == DIAG_TYPE_INTEGER) EXPECT_EQ(c.value, 0u);
        if (c.type == DIAG_TYPE_STRING) EXPECT_EQ(c.text, "");
        // Raw bytes are shown as two hex digits each, so a field of 16 bytes must read as 32
        // zeros.
        if (c.type == DIAG_TYPE_RAW) EXPECT_EQ(c.text, std::string(2 * c.size, '0'));
        // Tables list the set bits, so a zero field gives an empty one. The two excepted tables
        // also have a text for bit 0 when it is clear, which is checked below.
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
        // With a zero offset there is no bitmap to point at, so the field is shown as the plain
        // number and not as a table.
        const std::vector<Call> m = named(zero, map);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].level, 7);
        EXPECT_EQ(m[0].size, 2u);
    }
    // Bytes that are not reported change nothing.
    for (size_t at : {size_t{115}, size_t{495}, size_t{526}, size_t{629}, size_t{1023}}) reply().put_u8(at, 0xFF);
    // The bytes set to 0xFF lie between or behind the fields: 115 is a single gap, 495 and 526 are
    // the two ends of another, 629 follows the last field and 1023 ends the reply. Comparing
    // complete call lists shows that none of them leaks into a neighbour.
    EXPECT_EQ(report(), zero);
}

// Every field shows the bytes at its own place: with each byte of the reply
// distinct from its neighbours, a field read one byte off shows another value.
TEST_F(Identify, EveryFieldShowsTheBytesAtItsOwnPlace) {
    // The rows follow the order of the report. Offset 133 stands twice because that field is shown
    // as an integer and again as a bit table under the same name. Gaps, such as byte 115 and bytes
    // 495 to 526, have no row, and an extra field in the report would fail the comparison.
    const std::vector<Placed> kFields = {
        {0, 1, "bConfiguredLogicalDrives", Shown::kNumber},
        {1, 4, "dwConfigurationSignature", Shown::kNumber},
        {5, 4, "sShortRAMFirmwareRev", Shown::kText},
        {9, 4, "sShortROMFirmwareRev", Shown::kText},
        {13, 1, "bHardwareRevision", Shown::kNumber},
        {14, 4, "sBootBlockRevision", Shown::kText},
        {18, 4, "dwDrivePresentMap", Shown::kBytes},
        {22, 4, "dwExternalDriveMap", Shown::kBytes},
        {26, 4, "dwBoardID", Shown::kNumber},
        {30, 1, "bSwappedCableFlags", Shown::kNumber},
        {31, 4, "dwNonDiskMap", Shown::kBytes},
        {35, 1, "bBadHostRAMAddr", Shown::kNumber},
        {36, 1, "bCPURev", Shown::kNumber},
        {37, 1, "bPDPIRev", Shown::kNumber},
        {38, 1, "bEPICRev", Shown::kNumber},
        {39, 1, "bWCXCRev", Shown::kNumber},
        {40, 1, "cMarketingRevision", Shown::kText},
        {41, 1, "bControllerFlags", Shown::kNumber},
        {42, 1, "bHostFlags", Shown::kNumber},
        {43, 1, "bExpandDisableCode", Shown::kNumber},
        {44, 1, "bProtocolChipCount", Shown::kNumber},
        {45, 4, "dwMaximumBlocks", Shown::kNumber},
        {49, 4, "dwControllerClock", Shown::kNumber},
        {53, 1, "bDrivesPerBus", Shown::kNumber},
        {54, 16, "pbBigDrivePresentMap", Shown::kBytes},
        {70, 16, "pbBigExternalDriveMap", Shown::kBytes},
        {86, 16, "pbBigNonDiskMap", Shown::kBytes},
        {102, 2, "wTaskFlags", Shown::kNumber},
        {104, 1, "bBussesForICL", Shown::kNumber},
        {105, 1, "bSupportedRedundantControllerModes", Shown::kNumber},
        {106, 1, "bCurrentRedundantControllerMode", Shown::kNumber},
        {107, 1, "bRedundantControllerStatus", Shown::kNumber},
        {108, 1, "bRedundantFailureReason", Shown::kNumber},
        {109, 1, "bUnsupportedDUNVBusses", Shown::kNumber},
        {110, 1, "bHostI2CAutorev", Shown::kNumber},
        {111, 1, "bCPLDRevision", Shown::kNumber},
        {112, 1, "bFibreChipCount", Shown::kNumber},
        {113, 1, "bDaughterboardType", Shown::kNumber},
        {114, 1, "bMoreSwappedCableFlags", Shown::kNumber},
        {116, 1, "bAccessModuleStatus", Shown::kNumber},
        {117, 1, "bRAID6Support", Shown::kNumber},
        {118, 11, "pbFeaturesSupported", Shown::kBytes},
        {129, 4, "sROMInactiveRev", Shown::kText},
        {133, 1, "bActiveROMStatus", Shown::kNumber},
        {133, 1, "bActiveROMStatus", Shown::kNumber},
        {134, 1, "bControllerPostStatus", Shown::kNumber},
        {135, 4, "dwRedundantServerInfo", Shown::kNumber},
        {139, 1, "bPercentWriteCache", Shown::kNumber},
        {140, 2, "wDaughterboardSizeInMB", Shown::kNumber},
        {142, 1, "bCacheBatteryCount", Shown::kNumber},
        {143, 2, "wTotalAvailableMemorySize", Shown::kNumber},
        {145, 1, "bMoreControllerFlags", Shown::kNumber},
        {146, 1, "bXBoardHostI2CAutorev", Shown::kNumber},
        {147, 1, "bBatteryPICRev", Shown::kNumber},
        {148, 4, "sDDFFVersion", Shown::kText},
        {152, 2, "wMaximumLogicalDevicesSupported", Shown::kNumber},
        {154, 2, "wExtendedLogicalUnitCount", Shown::kNumber},
        {156, 2, "wMaximumPhysicalDevicesSupported", Shown::kNumber},
        {158, 2, "wMaximumPhysicalDrivesPerLogicalUnit", Shown::kNumber},
        {160, 1, "bEnclosureCount", Shown::kNumber},
        {161, 1, "bExpanderCount", Shown::kNumber},
        {162, 2, "wOffsetToExtendedDrivePresentMap", Shown::kNumber},
        {164, 2, "wOffsetToExtendedExternalDriveMap", Shown::kNumber},
        {166, 2, "wOffsetToExtendedNonDiskMap", Shown::kNumber},
        {168, 8, "bInternalPortStatus", Shown::kBytes},
        {176, 8, "bExternalPortStatus", Shown::kBytes},
        {184, 4, "dwYetMoreControllerFlags", Shown::kNumber},
        {188, 1, "bLastLockup", Shown::kNumber},
        {189, 1, "bPCISlot", Shown::kNumber},
        {190, 2, "wFirmwareBuildNumber", Shown::kNumber},
        {192, 4, "dwMaximumSafeFullStripeSizeMB", Shown::kNumber},
        {196, 4, "dwTotalStructureLength", Shown::kNumber},
        {200, 8, "sVendorID", Shown::kText},
        {208, 16, "sProductID", Shown::kText},
        {224, 4, "dwExtendedLastLockup", Shown::kNumber},
        {228, 2, "wMaximumRAID01StripeSize", Shown::kNumber},
        {230, 2, "wMaximumRAID45StripeSize", Shown::kNumber},
        {232, 2, "wMaximumRAID6StripeSize", Shown::kNumber},
        {234, 2, "wYetMoreSwappedCableFlags", Shown::kNumber},
        {236, 1, "bMaximumDevicePaths", Shown::kNumber},
        {237, 1, "bPowerUpNVRAMFlags", Shown::kNumber},
        {238, 2, "wOffsetToZonedInDriveMap", Shown::kNumber},
        {240, 4, "dwFixedStructureLength", Shown::kNumber},
        {244, 24, "sFirmwareCompileTimeStamp", Shown::kText},
        {268, 4, "dwEvenMoreControllerFlags", Shown::kNumber},
        {272, 2, "wHostInitializationCode", Shown::kNumber},
        {274, 2, "wTiroImageSize", Shown::kNumber},
        {276, 4, "sOptionRomFWRev", Shown::kText},
        {280, 2, "wOptionRomFWBuild", Shown::kNumber},
        {282, 4, "dwEncryptionStatus", Shown::kNumber},
        {286, 4, "dwExtraControllerFlags", Shown::kNumber},
        {290, 1, "bPCIEGeneration", Shown::kNumber},
        {291, 1, "bPCIEWidth", Shown::kNumber},
        {292, 1, "bCurrentControllerMode", Shown::kNumber},
        {293, 32, "sPartNumber", Shown::kText},
        {325, 32, "sFWTag", Shown::kText},
        {357, 4, "dwSimultaneousSpinupCount", Shown::kNumber},
        {361, 4, "dwDriveSpinupDelay", Shown::kNumber},
        {365, 2, "wPCIDeviceID", Shown::kNumber},
        {367, 2, "wPCIVendorID", Shown::kNumber},
        {369, 2, "wPCISSDeviceID", Shown::kNumber},
        {371, 2, "wPCISSVendorID", Shown::kNumber},
        {373, 4, "dwPCIMaxLinkRate", Shown::kNumber},
        {377, 4, "dwPCIMaxLinkWidth", Shown::kNumber},
        {381, 4, "dwMaxHostRequest", Shown::kNumber},
        {385, 2, "wMinRAID01StripSize", Shown::kNumber},
        {387, 2, "wMinParityStripSize", Shown::kNumber},
        {389, 32, "sFamilyID", Shown::kText},
        {421, 32, "sBoardConfigurationHash", Shown::kBytes},
        {453, 2, "wExtendedPCISlot", Shown::kNumber},
        {455, 32, "sPendingFirmwareVersion", Shown::kText},
        {487, 4, "u32PendingFirmwareComparisonStamp", Shown::kNumber},
        {491, 4, "u32CurrentFirmwareComparisonStamp", Shown::kNumber},
        {527, 4, "dwRebootReason", Shown::kNumber},
        {531, 4, "dwActiveRCBOOTRevision", Shown::kNumber},
        {535, 4, "dwEfuseRCBOOTRevision", Shown::kNumber},
        {539, 1, "bMoreExpandDisableCode", Shown::kNumber},
        {540, 4, "dwManagedSEDModeStatus", Shown::kNumber},
        {544, 4, "dwLowestSupportedImageVersion", Shown::kNumber},
        {548, 4, "dwLastAttemptVersion", Shown::kNumber},
        {552, 4, "dwLastAttemptStatus", Shown::kNumber},
        {556, 1, "bMarketingRevisionMinor", Shown::kNumber},
        {557, 4, "dwHardwareSecurityRelease", Shown::kNumber},
        {561, 4, "dwActiveImageSecurityRelease", Shown::kNumber},
        {565, 32, "sNANDType", Shown::kText},
        {597, 32, "sNORType", Shown::kText},
    };
    // The lengths, the identity and the flags the loaders go by keep their values.
    const sim::Buffer laid_out = reply();
    fill_patterned(reply());
    // Restored after the pattern and before report(), since the loaders read these fields while
    // the library starts. Patterned lengths or a patterned device id would make them treat the
    // controller as a different one.
    for (const auto& [at, width] : kKept) reply().put_bytes(at, laid_out.data() + at, width);
    const std::vector<Call> r = report();
    // Expected values come from the reply as it was sent, so the restored fields are compared too.
    // report_ is valid here because report() has already run.
    EXPECT_EQ(field_lines(r), placed_lines(report_, reply(), kFields));
}

// Whether the controller supports feature pages changes two things: which rows the controller
// flags get, and whether the two further flag fields are a number at level 7 or a table at level
// 8.
TEST_F(Identify, FeaturePagesDecideTheFormOfTheFlagFields) {
    struct Case {
        const char* name;
        bool pages;
        uint8_t controller_flags;
        std::vector<std::string> controller_rows;
        int flag_level;  // of bMoreControllerFlags and dwYetMoreControllerFlags
    };
    // With pages, 0xFF sets all eight bits and still gives one row. Without them bit 0 alone gives
    // two rows, an error and a warning, and bit 1 gives its own row. The first case would fail if
    // the rows for the other bits were not held back.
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
        // Has to be set before report(), because the library learns of the pages while it starts.
        fx().feature_pages_supported(c.pages);
        reply().put_u8(kControllerFlags, c.controller_flags);
        const std::vector<Call> r = report();
        EXPECT_EQ(table_rows(r, "Controller Flags"), c.controller_rows);
        for (const char* flags : {"More Controller Flags", "Yet More Controller Flags"}) {
            const std::vector<Call> f = named(r, flags);
            // An ASSERT, because the next line reads the first element.
            ASSERT_EQ(f.size(), 1u) << flags;
            EXPECT_EQ(f[0].level, c.flag_level) << flags;
        }
    }
}

// The bitmap needs one bit for each supported device, so 256 devices take 32 bytes. It is read
// only if the offset is not zero and offset plus size stays within the 1024 bytes of the reply.
// Otherwise the offset is reported as a 2-byte number.
TEST_F(Identify, MapOffsetsLocateBitmapsInsideTheBufferOnly) {
    struct Case {
        const char* name;
        uint16_t offset, max_devices;
        int level;      // 8: a PD bitmap table, 7: the offset as an integer
        uint32_t size;  // of the table, or the integer's width
    };
    // 992 + 32 = 1024 just fits, while 993 + 32 = 1025 does not. For 0xFFFF the sum is 65535 + 48
    // = 65583; cut to 16 bits it would be 47 and seem to lie inside, so the check has to be done
    // in a wider type. Zero means no map, although 48 bytes from there would fit.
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
        // Done only for the cases that fit, as the write would otherwise leave the buffer. The map
        // is cleared first so that the top bit of its last byte is the one bit set.
        if (c.level == 8) reply().put_bytes(c.offset, sim::Bytes(c.size, 0)).put_u8(c.offset + c.size - 1, 0x80);
        const std::vector<Call> r = report();
        const std::vector<Call> m = named(r, "Offset To Extended Drive Present Map");
        ASSERT_EQ(m.size(), 1u);
        // The level shows which form was chosen; the size is then 32 for the bitmap or 2 for the
        // number.
        EXPECT_EQ(m[0].level, c.level);
        EXPECT_EQ(m[0].size, c.size);
        if (c.level == 7) EXPECT_EQ(m[0].value, c.offset);
        if (c.level == 8) {
            // The last bit of the bitmap names the last device it covers.
            const std::vector<std::string> set = table_rows(r, "Offset To Extended Drive Present Map");
            ASSERT_EQ(set.size(), 1u);
            // For 32 bytes the expected device is 32 * 8 - 1 = 255. The bar after the number keeps
            // a longer number with the same first digits from matching.
            EXPECT_EQ(set[0].rfind("Number=" + std::to_string(c.size * 8 - 1) + "|", 0), 0u) << set[0];
        }
    }
}

// Covers the texts chosen by bit and those chosen by value. Bit tables give one row for each set
// bit, with its position, while the failure reason is a single number with a description.
TEST_F(Identify, BitAndValueTexts) {
    // 0x80000000 sets bit 31 alone, the highest position of the 4-byte field. Reason 11 has no
    // text of its own and must fall back to "Unknown".
    reply().put_u32(kRebootReason, 0x80000000u).put_u8(kRedundantFailureReason, 11);
    // 0x21 sets bits 0 and 5, and 0x09 sets bits 0 and 3. With bit 0 set, both tables show the
    // opposite text to the one in the zero reply: Image B in place of A, and Internal in place of
    // External.
    reply().put_u8(kActiveROMStatus, 0x21).put_u8(kRedundantControllerStatus, 0x09);
    const std::vector<Call> r = report();
    EXPECT_EQ(table_rows(r, "Reboot Reason"),
              std::vector<std::string>{"Position=31|Value=1|Description=Required cold boot"});
    const std::vector<Call> reason = named(r, "Redundant Failure Reason");
    ASSERT_EQ(reason.size(), 1u);
    EXPECT_EQ(reason[0].description, "Unknown");
    // The integer, then its bit table under the same name.
    const std::vector<Call> rom = named(r, "Active ROM Status");
    // The order matters as well as the number: the integer is element 0 and the table element 1.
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
        // Only this byte changes between the rounds; the other values written above stay in the
        // reply. Reason 0 is described as "(null)", which differs from the "Unknown" given for 11.
        reply().put_u8(kRedundantFailureReason, value);
        // A new report is needed for each value, since the calls gathered earlier are copies and
        // do not follow the reply.
        const std::vector<Call> again = named(report(), "Redundant Failure Reason");
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].description, text);
    }
}

}  // namespace
