// SUBSYSTEM_PARAMETERS from the area's copy of what the controller served, and
// SURFACE_STATUS over complete buffers of their exact length.
#include "korvn_cda.h"
#include "sections.h"

namespace {

using namespace sectiontest;
using sim::Buffer;
using sim::fixture::FeaturePages;
using sim::fixture::page_data;

// Counts whole lines that are equal, not prefixes; the comparison adds 0 or 1.
size_t count_of(const Lines& lines, const std::string& line) {
    size_t n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
}
// Gives the first line that starts with the prefix, or lines.size() when there is none. Tests that
// index with the result rely on the line being present.
size_t index_of(const Lines& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return i;
    return lines.size();
}

// The counts say two internal ports and no external one, yet 16 ports, 16 additional entries and 8
// cables are expected. Values are put into the last entries, so that a report stopping at the
// counts, or using a wrong stride, would miss them.
TEST_F(Sections, SubsystemParametersReportEveryPortAndCableEntryWhateverTheCounts) {
    Buffer& sp = fx().subsystem_parameters();
    sp = Buffer(1744);
    sp.put_u8(0, 3).put_u8(1, 0xEE).put_text(4, "CHASSIS-1", 32, 0).put_u8(492, 2).put_u8(493, 0);
    // A port entry is 12 bytes, the phy map in the first 8 and the name at 8. The 16 entries run
    // from 496 to 688, the external ones from 592.
    sp.put_text(496 + 8, "1I", 2).put_text(496 + 12 + 8, "2I", 2).put_u64(496 + 12, 0xFF00);
    sp.put_text(592 + 12 * 7 + 8, "9E", 2);  // beyond the external count, still reported
    sp.put_text(688, "PRODUCT", 16, 0).put_u32(704, 1744);
    // Additional entries are 32 bytes from 708; the second half begins at 708 + 8 * 32 = 964, so
    // this writes entries 1 and 15.
    sp.put_u8(708 + 32 * 1 + 8, 5).put_u8(708 + 32 * 1 + 9, 1).put_u8(964 + 32 * 7 + 22, 4);
    sp.put_u8(1220, 50).put_u8(1221, 40).put_u8(1222, 30).put_u8(1223, 0xEE);
    // Cable entry 7 starts at 1260 + 280 = 1540 and ends at 1580, where the next field begins.
    sp.put_u16(1256, 72).put_u16(1258, 2400).put_u32(1260 + 40 * 7, 9).put_u16(1260 + 40 * 7 + 38, 300);
    sp.put_u32(1580, 12500).put_bytes(1584, {'A', 'b', 'c', 0, 0, 0, 0, 0}).put_text(1712, "drv 1.2", 32, 0);
    // The fixture changed after the CDA was made, so it is built again before the loader runs. The
    // calls recorded until then are dropped to keep them out of the report.
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    ASSERT_EQ(OV_RequestSenseSubsystemParametersBuffer(cda()), 1u);
    reporttest::calls().clear();
    opened("SUBSYSTEM_PARAMETERS", 1744, kv::diag::subsystem_parameters, kv::view(cda()->sense_subsystem_parameters_buffer));
    const Lines lines = take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "6 SUBSYSTEM PARAMETERS/1744");
    EXPECT_EQ(lines[1], "7 Controller Slot Number 3/1");
    EXPECT_EQ(lines[2], "7 Chassis Serial Number 'CHASSIS-1'/32");
    EXPECT_EQ(count_of(lines, "6 PHYSICAL PORT INFO/12"), 16u);
    EXPECT_EQ(count_of(lines, "6 ADDITIONAL PHYSICAL PORT INFO/32"), 16u);
    EXPECT_EQ(count_of(lines, "6 MANAGED CABLE INFO/40"), 8u);
    // Positions are taken relative to the first title of a group, so the checks do not depend on
    // how many lines come before it.
    const size_t ports = index_of(lines, "6 PHYSICAL PORT INFO/12");
    EXPECT_EQ(lines[ports - 2], "7 Internal Port Count 2/1");
    EXPECT_EQ(lines[ports - 1], "7 External Port Count 0/1");
    EXPECT_EQ(lines[ports + 2], "7 Physical Port '1I'/2");
    // 0xFF00 is stored low byte first, hence 00 and then ff in the map of the second port.
    EXPECT_EQ(lines[ports + 4], "7 Controller Phy Map '00ff000000000000'/8x1");
    // Each port takes three lines: title, map and name. The name of entry 15 is at 3 * 15 + 2, and
    // the product line follows directly at 3 * 16.
    EXPECT_EQ(lines[ports + 3 * 15 + 2], "7 Physical Port '9E'/2");
    EXPECT_EQ(lines[ports + 3 * 16], "7 Product ID 'PRODUCT'/16");
    const size_t additional = index_of(lines, "6 ADDITIONAL PHYSICAL PORT INFO/32");
    // An additional entry takes nine lines, a title and eight fields, so entry 1 starts at +9.
    EXPECT_EQ(lines[additional + 9 + 2], "7 Connection Number 5/1");
    EXPECT_EQ(lines[additional + 9 * 15 + 8], "7 Pending PCIe Rate Limit 4/1");
    EXPECT_EQ(lines[additional + 9 * 16], "7 Controller Temperature 50/1");
    EXPECT_EQ(lines[additional + 9 * 16 + 2], "7 Supercap Temperature 30/1");
    const size_t cables = index_of(lines, "6 MANAGED CABLE INFO/40");
    // A cable takes six lines, so cable 7 starts at +42.
    EXPECT_EQ(lines[cables + 6 * 7 + 1], "7 Cable State 9/4");
    EXPECT_EQ(lines[cables + 6 * 7 + 5], "7 Cable Length 300/2");
    // The sizes fit eight zero-terminated names joined by commas: "Abc" and seven empty ones take
    // 4 + 7 = 11 bytes, and eight empty ones take 8. The second list starts where the first ends.
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"7 Current Controller Powerm W 12500/4", "7 Long Connector Name Internal 'Abc,,,,,,,'/11",
                     "7 Long Connector Name External ',,,,,,,'/8", "7 Driver Version 'drv 1.2'/32"}));
}

// Builds surface status buffers with consistent lengths and counts, and switches the controller's
// feature page that decides whether the four scan arrays are reported.
class SurfaceStatus : public Sections {
protected:
    // A complete buffer of `length` bytes that says so.
    static Buffer complete(uint32_t length, uint16_t logical, uint16_t physical) {
        Buffer b(length);
        // The total length at 1422 is the real size, while the one at 1430 stays 6904, the fixed
        // part. Located arrays may lie between the two.
        b.put_u32(1422, length).put_u16(1426, logical).put_u16(1428, physical).put_u32(1430, 6904);
        b.put_u8(1446, 4).put_u8(1447, 2).put_u16(1448, 168);
        return b;
    }
    // The section is opened with 6904 even for a longer buffer, as its title covers the fixed
    // part.
    Lines emit(const Buffer& b) {
        const Exact buffer(b.bytes);
        opened("SURFACE_STATUS", 6904, kv::diag::surface_status_fields, buffer);
        return take();
    }
    void surface_analysis_info(bool supported) {
        FeaturePages pages = sim::fixture::default_feature_pages();
        // Bit 1 of byte 3 is the switch. The CDA has to be initialized again to see the changed
        // page.
        pages.page(0x4, 0x1, page_data(4, {{0, 0x01}, {2, 0x01}, {3, supported ? 0x02 : 0x00}}));
        fx().feature_pages(pages);
        ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
        reporttest::calls().clear();
    }
};

TEST_F(SurfaceStatus, LocatedArraysComeFromAnywhereInTheCompleteBuffer) {
    surface_analysis_info(false);
    Buffer b = complete(9300, 64, 256);
    // 64 elements of two bytes run from 7000 to 7128, so 7126 is the last one. Marking both ends
    // checks start and length together.
    b.put_u32(1394, 7000).put_u16(7000, 0x1234).put_u16(7126, 0xABCD);  // 64 two-byte elements
    b.put_u32(1418, 7200);                                               // 256 drives of 8 bytes: 2,048 bytes
    // Drive 255 sits at 7200 + 2040 = 9240 and ends at 9248, inside the 9300 bytes.
    b.put_u64(7200 + 8 * 255, 0x0102030405060708ull);
    // From 9045 there are 255 bytes left, one less than 64 four-byte elements need.
    b.put_u32(1402, 9300 - 255);  // runs past the end: the offset as it stands
    const Lines lines = emit(b);
    EXPECT_EQ(lines[0], "6 SURFACE STATUS/6904");
    const std::string status = lines[index_of(lines, "7 Offset To Extended Surface Analysis Status ")];
    EXPECT_EQ(status, "7 Offset To Extended Surface Analysis Status '3412" + std::string(248, '0') + "cdab'/128x2");
    EXPECT_EQ(lines[index_of(lines, "7 Offset To Extended Surface Analysis Pass Time ")],
              "7 Offset To Extended Surface Analysis Pass Time 0/4");
    EXPECT_EQ(lines[index_of(lines, "7 Offset To Extended Surface Analysis Pass Count ")],
              "7 Offset To Extended Surface Analysis Pass Count 9045/4");
    const std::string block = lines[index_of(lines, "7 Offset To Extended Current Block ")];
    // The value of the last drive, low byte first, must directly precede the closing quote.
    EXPECT_NE(block.find("0807060504030201'/2048x8"), std::string::npos) << block;
    // Without surface analysis information the section ends with the scan period.
    EXPECT_EQ(lines.back(), "7 Surface Scan Period 168/2");
    EXPECT_FALSE(logged("Assertion")) << all_log();
}

TEST_F(SurfaceStatus, TheFourScanArraysNeedSurfaceAnalysisInformation) {
    surface_analysis_info(true);
    Buffer b = complete(7200, 64, 0);
    // 20270101 is 0x01354C15, stored as 15 4c 35 01. The array ends exactly with the buffer, so
    // the last element must still be accepted.
    b.put_u32(1458, 6944).put_u32(6944, 20270101);  // 64 four-byte elements end at 7,200
    const Lines lines = emit(b);
    const size_t period = index_of(lines, "7 Surface Scan Period ");
    // Five lines from the period on: the period itself and the four arrays. Those with a zero
    // offset are still listed, as 0/4.
    ASSERT_EQ(lines.size(), period + 5);
    EXPECT_EQ(lines[period + 1], "7 Offset To Extended Surface Analysis Initial Hours Until Next Scan Array 0/4");
    EXPECT_EQ(lines[period + 2], "7 Offset To Extended Surface Analysis Hours Until Next Scan Array 0/4");
    EXPECT_EQ(lines[period + 3].substr(0, 70),
              "7 Offset To Surface Scan Pass Completion Date Array '154c3501000000000");
    EXPECT_NE(lines[period + 3].find("'/256x4"), std::string::npos);
    EXPECT_EQ(lines[period + 4], "7 Offset To Surface Scan Pass Completion Time Array 0/4");
}

TEST_F(SurfaceStatus, FixedFieldsSitAtTheirOffsets) {
    surface_analysis_info(false);
    // With both counts zero and no offset set, the buffer is just the fixed part.
    Buffer b = complete(6904, 0, 0);
    // The arrays adjoin: 32 heads of one byte from 2, 32 cylinders of two bytes from 34, then the
    // timer at 98. A wrong element size would shift what follows.
    b.put_u16(0, 5).put_u8(2, 0x11).put_u16(34, 0x2233).put_u16(98, 60).put_u16(100, 30).put_u32(102, 0x44556677);
    b.put_u8(230, 0x88).put_u32(238, 0x99).put_u16(526, 0xAA).put_u32(718, 0xBB).put_u8(1230, 0xCC);
    b.put_u32(1262, 0xDD).put_u16(1390, 9).put_u8(1392, 55).put_u8(1393, 0xEE);
    const Lines lines = emit(b);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{"6 SURFACE STATUS/6904", "7 Current Drive 5/2", "7 Current Head '11" + std::string(62, '0') + "'/32x1"}));
    EXPECT_EQ(lines[3], "7 Current Cylinder '3322" + std::string(124, '0') + "'/64x2");
    EXPECT_EQ(lines[4], "7 Timer Remaining 60/2");
    EXPECT_EQ(lines[5], "7 Surface Delay 30/2");
    EXPECT_EQ(lines[6].substr(0, 29), "7 Pdw Current Block '77665544");
    EXPECT_EQ(lines[index_of(lines, "7 Current Volume ")], "7 Current Volume 9/2");
    EXPECT_EQ(lines[index_of(lines, "7 Initialization Percentage Complete ")],
              "7 Initialization Percentage Complete 55/1");
    EXPECT_EQ(lines[index_of(lines, "7 Total Structure Length ")], "7 Total Structure Length 6904/4");
    EXPECT_EQ(lines[index_of(lines, "7 Max Parallel Scan Limit ")], "7 Max Parallel Scan Limit 4/1");
    // The total without the four scan arrays, which this controller does not support.
    EXPECT_EQ(lines.size(), 35u);
}

}  // namespace
