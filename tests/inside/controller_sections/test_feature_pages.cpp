// The thirty feature pages as the controller section reports them: their
// slots, their rows over chosen page bytes, and a controller that returned
// none of them.
#include <algorithm>

#include "diagc_controller.h"
#include "sections.h"

namespace {

using namespace sectiontest;
using namespace kv::diag;
using sim::fixture::FeaturePages;
using sim::fixture::page_data;

// One expected row of a bit table: the bit's position, its state (0 or 1) and the text for that
// state. Bits that give no row are simply not listed.
struct Row {
    uint32_t position;
    uint32_t value;
    const char* text;
};

// Serves a page, emits it, and builds the lines expected from it. The helpers use the field's name
// as the page table has it and leave the display form to shown().
class Pages : public Sections {
protected:
    const FeaturePage& page(uint8_t code, uint8_t sub) {
        for (const FeaturePage& p : kFeaturePages)
            if (p.slot.page == code && p.slot.sub_page == sub) return p;
        // ADD_FAILURE marks the test as failed but does not stop it, so a valid page is still
        // needed for the returned reference.
        ADD_FAILURE() << "no page " << int(code) << "/" << int(sub);
        return kFeaturePages[0];
    }
    // The library's own conversion is used, so an expected line follows its naming and the tests
    // here are about values, order and texts.
    std::string shown(const char* name) { return DC_GetPropertyReadableName(report_, name); }
    // A plain field line. Without a text there are no brackets, so integer("bOFAVersion", 3, 1)
    // also asserts that the value has no text.
    std::string integer(const char* name, uint64_t value, int width, const char* text = nullptr) {
        std::string s = "7 " + shown(name) + " " + std::to_string(value) + "/" + std::to_string(width);
        return text ? s + " (" + text + ")" : s;
    }
    // A flag table: the field's line with the leading number 8, then four lines per row. The rows
    // must be given in the page's order, which is not always the bit order. An empty list stands
    // for a field whose bits give no rows.
    Lines table(const char* name, uint64_t value, int width, std::initializer_list<Row> rows,
                const char* unit = nullptr) {
        Lines l{"8 " + shown(name) + " " + std::to_string(value) + "/" + std::to_string(width) +
                (unit ? std::string(" (") + unit + ")" : "")};
        for (const Row& r : rows) {
            l.push_back("9 ");
            l.push_back("10 Position " + std::to_string(r.position) + "/4");
            l.push_back("10 Value " + std::to_string(r.value) + "/4");
            // The width of a description is its length without a terminator, which also pins down
            // texts that end in a blank or hold two in a row.
            l.push_back("10 Description '" + std::string(r.text) + "'/" + std::to_string(strlen(r.text)));
        }
        return l;
    }
    // The controller returns this one page (data bytes from slot byte 4 on),
    // and its form is emitted from an exact copy of its slot.
    Lines report(const FeaturePage& p, std::initializer_list<std::pair<size_t, uint8_t>> slot_bytes) {
        std::vector<std::pair<size_t, uint8_t>> data;
        // Offsets are given as slot offsets, the way the page tables count them, and must be 4 or
        // more since the first four bytes are the header. Slot byte 9 becomes data byte 5.
        for (const auto& [offset, value] : slot_bytes) data.push_back({offset - 4, value});
        // The data fills the slot exactly and is zero where a case names no byte, so the page
        // length shown must be the slot size minus 4.
        std::vector<uint8_t> bytes(p.slot.size - 4, 0);
        for (const auto& [at, value] : data) bytes[at] = value;
        fx().feature_pages(FeaturePages().page(p.slot.page, p.slot.sub_page, bytes));
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns lines.
        EXPECT_EQ(OV_ReInitializeCDA(cda()), 1u);
        EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
        // Loading is over, so what was recorded so far is dropped and take() returns this page
        // alone.
        reporttest::calls().clear();
        captured().clear();
        const Exact slot(feature_slot_bytes(cda(), p.slot), p.slot.size);
        emit_feature_page(report_, p, slot.data());
        return take();
    }
};

// Joined blocks form one run of lines. A case built this way also checks that the fields follow
// each other with nothing in between.
Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The block appears in the page; a block that holds a table is followed by
// the next field or the end, so no further row belongs to its last table.
testing::AssertionResult holds(const Lines& page, const Lines& block) {
    // The block must appear as one unbroken run, though it may start in the middle of a row.
    const auto at = std::search(page.begin(), page.end(), block.begin(), block.end());
    if (at == page.end()) {
        std::string all;
        for (const std::string& l : page) all += "\n  " + l;
        return testing::AssertionFailure() << "block starting '" << block.front() << "' not in:" << all;
    }
    const auto next = at + block.size();
    // Applies to blocks that open with a table's own line and have more after it. A block of that
    // single line, used to check a value alone, may have rows after it. A block that starts inside
    // a row is exempt too.
    if (block.size() > 1 && block.front().rfind("8 ", 0) == 0 && next != page.end() &&
        (next->rfind("9 ", 0) == 0 || next->rfind("10 ", 0) == 0))
        return testing::AssertionFailure() << "a further row follows the block: " << *(next + 3);
    return testing::AssertionSuccess();
}

TEST_F(Pages, SlotsFollowEachOtherFromByte11To262AndHoldTheirFields) {
    uint32_t at = 0;
    for (const FeaturePage& p : kFeaturePages) {
        SCOPED_TRACE(p.label);
        for (const Field& f : p.fields) {
            // A field must start after the 4-byte header and end within its slot. The form would
            // otherwise log it and leave it out.
            EXPECT_GE(f.offset, 4u) << f.name;
            EXPECT_LE(f.offset + f.width, p.slot.size) << f.name;
        }
    }
    // In the area's order (the report's differs from it at the end).
    for (const kv::FeatureSlot& s : kv::kFeatureSlots) {
        // A slot has to start where the one before it ended, so a gap or an overlap fails at the
        // first slot that is off.
        EXPECT_EQ(s.offset, at) << int(s.page) << "/" << int(s.sub_page);
        at = s.offset + s.size;
    }
    // Bytes 11 to 262 of the controller's feature copy: area offsets 13195 to 13446.
    EXPECT_EQ(at, 262u - 11u + 1u);
    EXPECT_EQ(kv::kFeatureSlots[0].offset, 0u);
    EXPECT_EQ(kFeaturePages.size(), 30u);
    // Sub-pages 0xF and 0x10 of page 0xE are neighbours that are easy to confuse; their labels
    // must differ.
    EXPECT_STRNE(page(0xE, 0xF).label, page(0xE, 0x10).label);
}

// A case serves one page with a few chosen bytes and looks for one block of lines. The header, the
// unlisted bytes and the log are checked the same way for all of them.
TEST_F(Pages, EdgeCasesOfEveryPage) {
    struct Case {
        const char* name;
        uint8_t code, sub;
        std::initializer_list<std::pair<size_t, uint8_t>> bytes;  // slot offset, value
        // The lines to find, not the whole page. Fields outside the block go unchecked except for
        // the marker test in the loop.
        Lines block;
    };
    // A page 8/2 table with its four levels set.
    const auto all_levels = [&](const char* name, const char* unit) {
        // 15 is 0x0F, all four bits set. The four fields of the page share these rows and differ
        // in name and unit, so the texts are written once.
        return table(name, 15, 1,
                     {{0, 1, "RAID 0 supported"},
                      {1, 1, "RAID 1/10/1N supported"},
                      {2, 1, "RAID 4/40/5/50 supported"},
                      {3, 1, "RAID 6/60 supported"}},
                     unit);
    };
    // Multi-byte fields are little-endian. On 2/1, 0x06 in byte 9 is the second byte of the
    // bitmap: 0x600, bits 9 and 10. On E/F, 0x05 0x01 is 0x0105 = 261; bit 8 has no row, and the
    // rows come as 0, 2, 1. On 10/1 the value starts at byte 5, so 0x08 in byte 7 is bit 19
    // (524288) and 0x80 in byte 12 is bit 63. 0xEE marks bytes that must not be reported.
    const Case cases[] = {
        {"1/1 zero: the clear texts, bit 0 has none",
         1,
         1,
         {},
         table("bFlags", 0, 1,
               {{1, 0, "Split cache not supported"},
                {2, 0, "DDR caching features not supported"},
                {3, 0, "Big block bypass not supported"}})},
        {"1/1 0x01",
         1,
         1,
         {{4, 0x01}},
         table("bFlags", 1, 1,
               {{0, 1, "Read cache is allocated but could not be mapped"},
                {1, 0, "Split cache not supported"},
                {2, 0, "DDR caching features not supported"},
                {3, 0, "Big block bypass not supported"}})},
        {"2/1 RAID levels 0x600",
         2,
         1,
         {{9, 0x06}},
         table("dwRAIDLevelSupportBitmap", 0x600, 4,
               {{0, 0, "RAID 0 not supported"},
                {1, 0, "RAID 1 not supported"},
                {2, 0, "RAID 4 not supported"},
                {3, 0, "RAID 5 not supported"},
                {4, 0, "RAID 6 not supported"},
                {5, 0, "RAID 51 not supported"},
                {6, 0, "RAID 40 not supported"},
                {7, 0, "RAID 50 not supported"},
                {8, 0, "RAID 60 not supported"},
                {9, 1, "RAID 10 supported"},
                {10, 1, "RAID 1N supported"}})},
        {"2/1 bit 7 clear",
         2,
         1,
         {{4, 0x7F}},
         Lines{"10 Position 7/4", "10 Value 0/4",
               "10 Description 'Online split/rsync mirror volumes not supported'/47"}},
        {"1/2 sizes 0xFF, version 2",
         1,
         2,
         {{6, 2},
          {7, 0xFF},
          {8, 0xFF},
          {9, 0xFF},
          {10, 0xFF},
          {11, 0xFF},
          {12, 0xFF},
          {13, 0xFF},
          {14, 0xFF},
          {15, 0xFF},
          {16, 0xFF},
          {17, 0xFF},
          {18, 0xFF},
          {19, 0xFF},
          {20, 0xFF},
          {21, 0xFF},
          {22, 0xFF}},
         Lines{integer("bLUCacheVersion", 2, 1, "Write-thru and write-back"), integer("dwMaxStripSize", 4294967295u, 4),
               integer("dwMinStripSize", 4294967295u, 4), integer("dwMaxStripeSize", 4294967295u, 4),
               integer("dwMinStripeSize", 4294967295u, 4)}},
        {"1/2 version 0", 1, 2, {}, Lines{integer("bLUCacheVersion", 0, 1), integer("dwMaxStripSize", 0, 4)}},
        {"1/2 version 3", 1, 2, {{6, 3}}, Lines{integer("bLUCacheVersion", 3, 1), integer("dwMaxStripSize", 0, 4)}},
        {"3/1 zero names the Dravel",
         3,
         1,
         {},
         table("bFlags", 0, 1,
               {{0, 0,
                 "Firmware does not support cache configuration flags to enable write caching despite batteries "
                 "present & charge level."},
                {1, 0, "Firmware does not support providing supercap info or backup power source is a Dravel."}})},
        {"4/1 zero keeps its typo",
         4,
         1,
         {},
         Lines{"10 Position 3/4", "10 Value 0/4",
               "10 Description 'Controller does not supports disabling automatic rebuilds'/57"}},
        {"4/2 sanitize 0x01: one space, then two",
         4,
         2,
         {{5, 0x01}},
         table("bSanitizeEraseSupport", 1, 1,
               {{0, 1, "Sanitize erase supported on RAID connector"},
                {1, 0, "Sanitize  erase not supported on HBA connector"},
                {2, 0, "Sanitize  erase not supported on Mixed connector"}})},
        {"5/1 zero: defaults unknown, set-only tables empty",
         5,
         1,
         {},
         join({Lines{integer("bHighRateDefault", 0, 1, "Unknown")}, table("bHighRateBitmap", 0, 1, {}),
               Lines{integer("bInternalConnectorPCIeRateLimitDefault", 0, 1, "Unknown")},
               table("bInternalConnectorPCIeRateLimitSupported", 0, 1, {}),
               Lines{integer("bExternalConnectorPCIeRateLimitDefault", 0, 1, "Unknown")},
               table("bExternalConnectorPCIeRateLimitSupported", 0, 1, {})})},
        {"5/1 bit 4 clear",
         5,
         1,
         {},
         Lines{"10 Position 4/4", "10 Value 0/4", "10 Description 'Enable/disable right phy not supported'/38"}},
        {"5/1 rate 11, rates 0x1C, PCIe 0x38",
         5,
         1,
         {{6, 11}, {7, 0x1C}, {9, 0x38}},
         join({Lines{integer("bHighRateDefault", 11, 1, "12 Gpbs")},
               table("bHighRateBitmap", 0x1C, 1, {{2, 1, "6 Gbps"}, {3, 1, "12 Gbps"}, {4, 1, "24 Gbps"}}),
               Lines{integer("bInternalConnectorPCIeRateLimitDefault", 0, 1, "Unknown")},
               table("bInternalConnectorPCIeRateLimitSupported", 0x38, 1,
                     {{3, 1, "Gen 3"}, {4, 1, "Gen 4"}, {5, 1, "Gen 5"}})})},
        {"5/1 rate 13, rates 0x03, PCIe 0xC7 and external 5",
         5,
         1,
         {{6, 13}, {7, 0x03}, {9, 0xC7}, {10, 5}},
         join({Lines{integer("bHighRateDefault", 13, 1, "Unknown")}, table("bHighRateBitmap", 3, 1, {}),
               Lines{integer("bInternalConnectorPCIeRateLimitDefault", 0, 1, "Unknown")},
               table("bInternalConnectorPCIeRateLimitSupported", 0xC7, 1, {}),
               Lines{integer("bExternalConnectorPCIeRateLimitDefault", 5, 1, "Gen 5")}})},
        {"6/1 zero: 1KiB",
         6,
         1,
         {},
         Lines{"10 Position 4/4", "10 Value 0/4", "10 Description 'Supported Tarsk request size 1KiB'/33"}},
        {"8/1 bits 4 and 7 give no row; bit 2 keeps its typo",
         8,
         1,
         {{4, 0x90}},
         table("bFlags", 0x90, 1,
               {{0, 0, "FLS not supported"},
                {1, 0, "I/O accelerator not supported"},
                {2, 0, "WRITE VERITY not supported"},
                {3, 0, "Advanced AIO writes not supported"},
                {5, 0, "CBE on NVMe drives not supported"},
                {6, 0, "MRRS configuration and MPS reporting not supported"}})},
        {"8/2 0x0F: sixteen rows under four unit texts",
         8,
         2,
         {{4, 0x0F}, {5, 0x0F}, {6, 0x0F}, {7, 0x0F}},
         join({all_levels("bFWAIOReadSupport", "FW AIO Read Support for RAID levels"),
               all_levels("bDriverAIOReadSupport", "Driver AIO Read Support for RAID levels"),
               all_levels("bFWAIOWriteSupport", "FW AIO Write Support for RAID levels"),
               all_levels("bDriverAIOWriteSupport", "Driver AIO Write Support for RAID levels")})},
        {"9/1 the bitmap twice, survival set-only rows absent",
         9,
         1,
         {{4, 0xFA}},
         join({Lines{integer("bPowerModeSupportBitmap", 0xFA, 1)},
               table("bPowerModeSupportBitmap", 0xFA, 1,
                     {{0, 0, "Max performance mode not supported"},
                      {1, 1, "Min power mode supported"},
                      {2, 0, "Balanced mode not supported"}}),
               table("bSurvivalModeFlag", 0, 1, {{0, 0, "Survival mode not supported"}}),
               table("bPowerModeSubCommandSupportBitmap", 0, 1, {{3, 0, "Get Default Mode is not supported"}})})},
        {"D/1 strip size 256, byte 5 not shown",
         0xD,
         1,
         {{5, 0xEE}, {7, 0x01}},
         join({table("bNVMeFlags", 0, 1, {{0, 0, "NVMe drives not supported"}, {1, 0, "NVMe RAID not supported"}}),
               Lines{integer("wMaxNVMeStripSize", 256, 2)}})},
        {"C/1 byte 11 = 0x01: both bFlags4 tables",
         0xC,
         1,
         {{6, 0xEE}, {10, 0xEE}, {11, 0x01}},
         join({table("bFlags4", 1, 1,
                     {{0, 1, "Persistent event log is a valid log in the Debug Log command"},
                      {1, 0,
                       "Reporting of Programmable Device variant ID in Sense Subsystem Information is not "
                       "supported"},
                      {2, 0,
                       "Enabling/disabling of hang detection lockups in the Firmware Debug command is not "
                       "supported"},
                      {3, 0, "Persistent log across warm boots is not supported"},
                      {4, 0, "Persistent log across cold boots is not supported"},
                      {5, 0, "Unfailing of drive cmd(0xF1) subcmd 0x01 is not supported"},
                      {6, 0, "Coalescing status not reported in 0x12 Sense Logical Drive Status"},
                      {7, 0, "Persistent event logging policy change is not supported"}}),
               table("bFlags5", 0, 1,
                     {{0, 0, "UBM Programming Capability is not supported"},
                      {1, 0,
                       "Subcommand for BMIC Collect Buffer 0xD2 and BMIC Free Collect Buffer 0xD3 is not supported"},
                      {2, 0,
                       "Validating firmware image for hardware security release update with BMIC 0xE3 is not "
                       "supported"},
                      {3, 0, "Erasing controller logs is not supported"}}),
               Lines{integer("bConfigurationUtilityKeyBind", 0, 1), integer("bCLICommandFlags1", 0, 1)},
               table("bFlags4", 1, 1, {{0, 1, "Controller supports persistent event log"}})})},
        {"C/1 bFlags1 zero: set-only bits absent, bit 7 clear",
         0xC,
         1,
         {},
         table("bFlags1", 0, 1,
               {{0, 0, "Controller is not in diagnostic mode"},
                {2, 0, "Daisy enclosures not supported"},
                {3, 0, "Mixed drive capacity not supported"},
                {4, 0, "Control over inconsistency even notification not supported"},
                {6, 0, "Tolvane switch mode not supported"},
                {7, 0, "Controller is not in SAS zoning switch mode"}})},
        {"C/1 bFlags1 0xFF",
         0xC,
         1,
         {{4, 0xFF}},
         Lines{"10 Position 5/4", "10 Value 1/4",
               "10 Description 'PCIe Spread Spectrum Cloaking Requirement Level is valid'/56", "9 ", "10 Position 6/4",
               "10 Value 1/4", "10 Description 'Tolvane switch mode supported'/29", "9 ", "10 Position 7/4",
               "10 Value 1/4", "10 Description 'Controller is in SAS zoning switch mode'/39"}},
        {"E/F 0x05 0x01: 261, rows 0, 2, 1",
         0xE,
         0xF,
         {{4, 0x05}, {5, 0x01}},
         table("bFlags", 261, 2,
               {{0, 1, "Size of Buffer for Get Backplane Info from SEP Supported"},
                {2, 1, "Form Factor field in Identify Physical Device Supported"},
                {1, 0, "Physical Device PCIe BDF, Slot, Segment Info Not Supported"}})},
        {"E/10 0x01: bit 0 has no row",
         0xE,
         0x10,
         {{4, 0x01}},
         table("bReadSubcommands", 1, 1, {{1, 0, "Subcommand Get Managed NVMe Drives Not Supported"}})},
        {"E/3 0x11",
         0xE,
         3,
         {{5, 0x11}, {7, 0xEE}, {8, 0xEE}},
         join({table("bSubcommandsSupported", 0x11, 1,
                     {{0, 1, "PBSI set config supported"},
                      {1, 0, "PBSI get config not supported"},
                      {2, 0, "MCTP get config not supported"},
                      {3, 0, "MCTP set route not supported"},
                      {4, 1, "Switching OOB interface is supported"}}),
               table("bInterfacesEnabled", 0, 1,
                     {{0, 0, "PBSI interface disabled"}, {1, 0, "MCTP interface disabled"}})})},
        {"E/4 all but bits 0 and 1",
         0xE,
         4,
         {{4, 0xFC}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}},
         table("dwFlags1", 0xFFFFFFFCu, 4,
               {{0, 0, "Board configuration hash not present in Identify Controller"},
                {1, 0, "Reboot reasons field not present in Identify Controller"}})},
        {"E/6 bytes 4 and 7 not shown",
         0xE,
         6,
         {{4, 0xEE}, {5, 0x02}, {6, 3}, {7, 0xEE}},
         join({table("bOFASupport", 2, 1,
                     {{0, 0, "Online Firmware Activation not supported"},
                      {1, 1, "Online Firmware Activation capable"},
                      {2, 0, "Kernel Soft Reset Initiate not supported"}}),
               Lines{integer("bOFAVersion", 3, 1)}})},
        {"E/7 link widths 0x05: integer, then table",
         0xE,
         7,
         {{21, 0x80}, {22, 0x05}},
         join({Lines{integer("bFlags", 0x80, 1), integer("bAllowedLinkWidths", 5, 1)},
               table("bAllowedLinkWidths", 5, 1,
                     {{0, 1, "Link Width 1 Supported"},
                      {1, 0, "Link Width 2 Not Supported"},
                      {2, 1, "Link Width 4 Supported"}})})},
        {"E/D set texts with their blanks",
         0xE,
         0xD,
         {{4, 0x06}},
         table("bFlags", 6, 1,
               {{0, 0, "Get Controller SPDM Info Not Supported"},
                {1, 1, "Get Slot SPDM Info "},
                {2, 1, "Get Slot SPDM Certificate Chain Supported "},
                {3, 0, "Import SPDM Security Certificate Not Supported"},
                {4, 0, "Invalidate SPDM Slot Not Supported"},
                {5, 0, "Authority Key Identifier Not Supported"}})},
        {"E/D bit 1 clear",
         0xE,
         0xD,
         {},
         Lines{"10 Position 1/4", "10 Value 0/4", "10 Description 'Get Slot SPDM Info Not Supported'/32"}},
        {"10/1 bit 19: 524288 and twenty rows",
         0x10,
         1,
         {{7, 0x08}},
         table("qwFlags", 524288, 8,
               {{0, 0, "READ/HEAD on Redfish resources disabled"},
                {1, 0, "StorageControllerCollection and StorageController disabled"},
                {2, 0, "StorageDeviceRegistryAlerts disabled"},
                {3, 0, "DeleteVolume disabled"},
                {4, 0, "CreateVolume disabled"},
                {5, 0, "SecureErase disabled"},
                {6, 0, "PatchVolumeCachePolicy disabled"},
                {7, 0, "SpareManagement disabled"},
                {8, 0, "ControllerRates disabled"},
                {9, 0, "ResetToDefault disabled"},
                {10, 0, "ChassisFabricSupport disabled"},
                {11, 0, "UBMFWUpdate disabled"},
                {12, 0, "DriveFWUpdate disabled"},
                {13, 0, "HBADrivesAsVolumes disabled"},
                {14, 0, "RedfishResourceEvents disabled"},
                {15, 0, "AsyncSensorEvents disabled"},
                {16, 0, "SMBUSSupport disabled"},
                {17, 0, "RedfishMetrics disabled"},
                {18, 0, "PrivilegedOperations disabled"},
                {19, 1, "LongRunningTaskSupport enabled"}})},
        {"10/1 bits above 19 stay in the value only",
         0x10,
         1,
         {{12, 0x80}},
         Lines{"8 " + shown("qwFlags") + " 9223372036854775808/8"}},
        {"11/1 bit 4 has the inverse sense",
         0x11,
         1,
         {{4, 0x10}},
         table("bFeatureFlags", 0x10, 1,
               {{0, 0, "Managed SED Not Supported"},
                {1, 0, "Managed SED Local Mode Not Supported"},
                {2, 0, "Managed SED Remote Mode Not Supported"},
                {3, 0, "Managed SED Remote Key Management Rekey Not Supported"},
                {4, 1, "Managed SED Remote Key Adapter Password Not Supported"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FeaturePage& p = page(c.code, c.sub);
        const Lines lines = report(p, c.bytes);
        // Guards the fixed indexes below: heading, header heading, page code, sub-page code and
        // length.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "6 " + shown(p.label) + "/" + std::to_string(p.slot.size));
        // Codes are shown in decimal, so page 0xE must read 14 and sub-page 0x10 must read 16.
        EXPECT_EQ(lines[2], "7 Page Code " + std::to_string(c.code) + "/1");
        EXPECT_EQ(lines[3], "7 Sub Page Code " + std::to_string(c.sub) + "/1");
        // The length excludes the 4-byte header. A 5-byte slot shows 1.
        EXPECT_EQ(lines[4], "7 Page Length " + std::to_string(p.slot.size - 4) + "/2");
        EXPECT_TRUE(holds(lines, c.block));
        // Bytes the page does not list are never shown.
        for (const std::string& l : lines) EXPECT_EQ(l.find("238"), std::string::npos) << l;
        // A field outside its slot would be logged, so an empty log shows that the page's fields
        // were all emitted.
        EXPECT_TRUE(captured().empty()) << all_log();
    }
}

// The rows of a line list, and how many of them carry a set bit.
uint32_t values_of_rows(const Lines& lines, uint32_t& rows) {
    // Returns the rows with a set bit and hands back the number of rows through the reference,
    // which is reset here so the caller need not clear it.
    uint32_t set = 0;
    rows = 0;
    for (const std::string& l : lines) {
        if (l.rfind("10 Value ", 0) != 0) continue;
        ++rows;
        // A row's value is 0 or 1 in four bytes, so anything but this exact text counts as set.
        if (l != "10 Value 0/4") ++set;
    }
    return set;
}

// Missing pages are reported, not skipped. The texts for clear bits then state what the controller
// lacks, and no row may claim a feature.
TEST_F(Pages, AControllerThatReturnedNoPageStillGetsEveryPageWithZerosAndClearRows) {
    fx().feature_pages(FeaturePages());
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    OV_RequestFeaturePages(cda());
    // Messages from loading an empty set of pages do not matter here; the check at the end is
    // about the forms.
    captured().clear();
    uint32_t total_rows = 0;
    for (const FeaturePage& p : kFeaturePages) {
        SCOPED_TRACE(p.label);
        // Cleared per page, so that the fixed indexes and the row count refer to this page.
        reporttest::calls().clear();
        const Exact slot(feature_slot_bytes(cda(), p.slot), p.slot.size);
        emit_feature_page(report_, p, slot.data());
        const Lines lines = take();
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "6 " + shown(p.label) + "/" + std::to_string(p.slot.size));
        EXPECT_EQ(
            Lines(lines.begin() + 1, lines.begin() + 5),
            (Lines{"6 SENSE FEATURE PAGE HEADER/4", "7 Page Code 0/1", "7 Sub Page Code 0/1", "7 Page Length 0/2"}));
        uint32_t rows = 0;
        // The call also fills rows, which the two statements after it use.
        EXPECT_EQ(values_of_rows(lines, rows), 0u);
        total_rows += rows;
        // Every bit that has a clear text gives exactly its row; set-only bits none.
        uint32_t want = 0;
        // The expected number is taken from the tables themselves. A field without a bit table
        // adds nothing, and a flag byte listed under two fields is counted for both.
        for (const Field& f : p.fields)
            if (f.bits)
                for (const Bit& b : f.bits->bits) want += b.clear != nullptr;
        EXPECT_EQ(rows, want);
    }
    // If the tables were empty, the expected and actual counts would agree at zero for each page.
    // This lower bound keeps the test from passing that way.
    EXPECT_GT(total_rows, 200u);
    EXPECT_TRUE(captured().empty()) << all_log();
}

// The area keeps its pages through a re-initialisation and a failed read, so the report shows the
// last good state and not zeros.
TEST_F(Pages, AFailedReadAfterAGoodOneReportsThePagesOfTheGoodRead) {
    fx().feature_pages(FeaturePages().page(0x11, 1, page_data(1, {{0, 0x01}})));
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    ASSERT_EQ(OV_RequestFeaturePages(cda()), 1u);
    // The error is set after the first read has succeeded; from here on the same command is
    // refused.
    ctrl().set_bmic_error(sim::fixture::cmd::kSenseFeaturePages, sim::fixture::kAllFeaturePages, 0,
                          sim::Reply::illegal_request());
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    // The loader reports the failure with 0, yet the slot emitted below still has to hold the
    // earlier page.
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 0u);
    reporttest::calls().clear();
    const FeaturePage& p = page(0x11, 1);
    const Exact slot(feature_slot_bytes(cda(), p.slot), p.slot.size);
    emit_feature_page(report_, p, slot.data());
    const Lines lines = take();
    // 0x11 reads 17 in decimal. Zeros here would mean that the failed read had wiped the slot.
    EXPECT_TRUE(holds(lines, Lines{"7 Page Code 17/1", "7 Sub Page Code 1/1", "7 Page Length 1/2"}));
    // Data byte 0 was 0x01, so bit 0 must come back with its set text, which shows that the data
    // survived along with the header.
    EXPECT_TRUE(holds(lines, Lines{"10 Position 0/4", "10 Value 1/4", "10 Description 'Managed SED Supported'/21"}));
}

// The length field is only reported; the slot's size decides how much is copied and read.
TEST_F(Pages, APageLengthBeyondTheSlotIsShownAndNothingPastTheSlotIsRead) {
    const FeaturePage& p = page(0xE, 0x10);
    std::vector<uint8_t> data(300, 0xFF);
    // The length is passed on its own, apart from the data, and is far larger than the slot of
    // this page.
    fx().feature_pages(FeaturePages().entry(0xE, 0x10, 300, data));
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    ASSERT_EQ(OV_RequestFeaturePages(cda()), 1u);
    captured().clear();
    reporttest::calls().clear();
    const Exact slot(feature_slot_bytes(cda(), p.slot), p.slot.size);  // an over-read is caught
    emit_feature_page(report_, p, slot.data());
    const Lines lines = take();
    ASSERT_GE(lines.size(), 5u);
    // Shown as sent, not cut down to the slot, so a reader can see what the controller claimed.
    EXPECT_EQ(lines[4], "7 Page Length 300/2");
    // All eight bits are set, but only bits 1 and 2 have rows. holds() also fails if a further row
    // follows them.
    EXPECT_TRUE(holds(lines, table("bWriteSubcommands", 0xFF, 1,
                                   {{1, 1, "Subcommand Add Managed NVMe Drives Supported"},
                                    {2, 1, "Subcommand Remove Managed NVMe Drives Supported"}})));
    // The page's own fields all lie inside the slot, so the excess length alone must not cause a
    // message.
    EXPECT_TRUE(captured().empty()) << all_log();
}

}  // namespace
