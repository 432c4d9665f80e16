// The one form of every feature page (header, value texts, flag tables with
// their set and clear rows, unit texts) over the slots the loader fills, and
// the online activation buffers.
#include "sections.h"

namespace {

using namespace sectiontest;
using namespace kv::diag;
using sim::fixture::FeaturePages;
using sim::fixture::page_data;

// Test pages over two real slots: 1/1 (5 bytes) and 2/1 (13 bytes).
constexpr Bit kFlagBits[] = {
    {.bit = 3, .clear = "No three"},  // listed first: the table's order holds, not the bit order
    {.bit = 0, .set = "Zero set", .clear = "Zero clear"},
    {.bit = 1, .set = "One set"},
    {.bit = 7, .set = "Seven set", .clear = "Seven clear"},
};
// A bit gives a row when it has a text for its current state, and no row otherwise. The listed
// bits therefore cover all combinations: clear text only, both texts, set text only.
constexpr BitTable kFlags{.form = RowForm::kValue, .bits = kFlagBits};
// The field starts at byte 4, after the page header. The report drops the leading b of the name
// and puts its own brackets around the unit, hence "((flags))".
constexpr Field kSmallFields[] = {
    {.offset = 4, .width = 1, .name = "bFlags", .kind = Kind::kBitTable, .unit = "(flags)", .bits = &kFlags},
};
constexpr FeaturePage kSmall{.slot = KV_FEATURE_SLOT(kPageCache1), .label = "TEST_PAGE_SMALL", .fields = kSmallFields};

constexpr Value kLevelValues[] = {{.value = 0, .text = "None"}, {.value = 2, .text = "Two"}};
// A value missing from the list gets the text of other.
constexpr ValueTable kLevels{.values = kLevelValues, .other = "Other"};
// Positions count from the lowest bit of a little-endian value, so in the field at offset 8, bit 8
// is the lowest bit of slot byte 9 and bit 31 the highest of byte 11.
constexpr Bit kWideBits[] = {{.bit = 8, .set = "Second byte"}, {.bit = 31, .set = "Top"}};
constexpr BitTable kWide{.form = RowForm::kValue, .bits = kWideBits};
// The slot ends after byte 12. The raw one-byte field there just fits; the last field would need
// bytes 12 to 15 and is listed to show how a field outside the slot is handled.
constexpr Field kWideFields[] = {
    {.offset = 4, .width = 1, .name = "bLevel", .kind = Kind::kInteger, .values = &kLevels},
    {.offset = 5, .width = 2, .name = "wPlain", .kind = Kind::kInteger},
    {.offset = 8, .width = 4, .name = "dwFlags", .kind = Kind::kBitTable, .bits = &kWide},
    {.offset = 12, .width = 1, .name = "bTail", .kind = Kind::kRaw},
    {.offset = 12, .width = 4, .name = "dwBeyondTheSlot", .kind = Kind::kInteger},
};
constexpr FeaturePage kWidePage{.slot = KV_FEATURE_SLOT(kPageRAID), .label = "TEST_PAGE_WIDE", .fields = kWideFields};

class FeatureForm : public Sections {
protected:
    // The controller returns these pages; the area reads them afresh.
    void serve(const FeaturePages& pages) {
        // The pages must be in place before the area is re-initialised and the request made. Calls
        // and log are cleared last, so a test sees what the form produced and nothing from
        // loading.
        fx().feature_pages(pages);
        ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
        ASSERT_EQ(OV_RequestFeaturePages(cda()), 1u);
        reporttest::calls().clear();
        captured().clear();
    }
    void emit(const FeaturePage& page) {
        // An exact copy of the slot: reading past it is caught.
        const Exact slot(feature_slot_bytes(cda(), page.slot), page.slot.size);
        emit_feature_page(report_, page, slot.data());
    }
};

// Page 2/1 is served but 1/1 is not. Its slot holds zeros, so bits 3, 0 and 7 give their clear
// rows, while bit 1, which has no clear text, gives none.
TEST_F(FeatureForm, APageNotReturnedIsReportedAsZerosWithTheClearRows) {
    serve(FeaturePages().page(0x2, 0x1, page_data(9, {{0, 2}})));
    emit(kSmall);
    EXPECT_EQ(take(), (Lines{
                          "6 TEST PAGE SMALL/5",
                          "6 SENSE FEATURE PAGE HEADER/4",
                          "7 Page Code 0/1",
                          "7 Sub Page Code 0/1",
                          "7 Page Length 0/2",
                          "8 Flags 0/1 ((flags))",
                          "9 ", "10 Position 3/4", "10 Value 0/4", "10 Description 'No three'/8",
                          "9 ", "10 Position 0/4", "10 Value 0/4", "10 Description 'Zero clear'/10",
                          "9 ", "10 Position 7/4", "10 Value 0/4", "10 Description 'Seven clear'/11",
                      }));
}

// With 0xFF, bit 3 drops out because it has no set text, and bits 2, 4, 5 and 6 are in no table.
// They still count in the value, 255.
TEST_F(FeatureForm, SetBitsGiveTheirSetTextsInTableOrderAndUnlistedBitsNothing) {
    serve(FeaturePages().page(0x1, 0x1, page_data(1, {{0, 0xFF}})));
    emit(kSmall);
    EXPECT_EQ(take(), (Lines{
                          "6 TEST PAGE SMALL/5",
                          "6 SENSE FEATURE PAGE HEADER/4",
                          "7 Page Code 1/1",
                          "7 Sub Page Code 1/1",
                          "7 Page Length 1/2",
                          "8 Flags 255/1 ((flags))",
                          "9 ", "10 Position 0/4", "10 Value 1/4", "10 Description 'Zero set'/8",
                          "9 ", "10 Position 1/4", "10 Value 1/4", "10 Description 'One set'/7",
                          "9 ", "10 Position 7/4", "10 Value 1/4", "10 Description 'Seven set'/9",
                      }));
    EXPECT_TRUE(captured().empty()) << all_log();
}

TEST_F(FeatureForm, WideFieldsValueTextsAndALongPageLengthStayInsideTheSlot) {
    // wPageLength 300 is kept as sent; the loader cut the page at its 13-byte slot.
    std::vector<uint8_t> data = page_data(300, {{0, 2}, {1, 0x34}, {2, 0x12}, {5, 0x01}, {8, 0xAB}, {9, 0xCD}});
    // Data byte n lands at slot byte n + 4. Bytes 1 and 2 make 0x1234 = 4660 at offset 5, byte 5
    // sets bit 8 of the flags (256), byte 8 is the tail at 12, and byte 9 would land at 13,
    // outside the slot.
    serve(FeaturePages().entry(0x2, 0x1, 300, data));
    emit(kWidePage);
    const Lines lines = take();
    // Bit 31 is clear and has no clear text, so the flags have a single row. The full comparison
    // also proves that the last field left no line.
    EXPECT_EQ(lines, (Lines{
                         "6 TEST PAGE WIDE/13",
                         "6 SENSE FEATURE PAGE HEADER/4",
                         "7 Page Code 2/1",
                         "7 Sub Page Code 1/1",
                         "7 Page Length 300/2",
                         "7 Level 2/1 (Two)",
                         "7 Plain 4660/2",
                         "8 Flags 256/4",
                         "9 ", "10 Position 8/4", "10 Value 1/4", "10 Description 'Second byte'/11",
                         "7 Tail 'ab'/1x1",
                     }));
    // The row that reaches past the slot is left out, and said so.
    EXPECT_TRUE(logged("Field dwBeyondTheSlot at 12 (4 bytes) lies outside the 13-byte buffer")) << all_log();
}

TEST_F(FeatureForm, EveryPageSlotOfTheSharedTableLiesInsideTheAreasCopy) {
    uint32_t end = 0;
    // The largest slot end is taken, not the last one, so the check does not depend on the table's
    // order. It must equal the size of the area's structure: a larger end would reach past the
    // copy, a smaller one would leave bytes unassigned.
    for (const kv::FeatureSlot& s : kv::kFeatureSlots) end = std::max<uint32_t>(end, s.offset + s.size);
    EXPECT_EQ(end, sizeof(SENSE_FEATURE));
    // The loader and the form meet in the same bytes: a page lands where the form reads it.
    serve(FeaturePages().page(0x11, 0x1, page_data(1, {{0, 0x5A}})));
    // Byte 0 of the slot is the page code and byte 4 the first data byte, so both the header and
    // the data are shown to arrive.
    const kv::FeatureSlot& sed = KV_FEATURE_SLOT(kPageManagedSED);
    const uint8_t* slot = feature_slot_bytes(cda(), sed);
    EXPECT_EQ(slot[0], 0x11);
    EXPECT_EQ(slot[4], 0x5A);
}

// The validate reply and the status copy, from exact 16-byte buffers.
TEST_F(Sections, ActivationResponseListsTheSetReasonsOfItsTwoTables) {
    // Byte 0 is the response code and byte i + 1 is failure reason i. 0x81 sets bits 0 and 7; 0xE4
    // sets bits 2, 5, 6 and 7.
    std::vector<uint8_t> bytes(16, 0);
    bytes[0] = 3;
    bytes[1] = 0x81;
    bytes[2] = 0xE4;  // bits 6 and 7 are not listed
    bytes[3] = 0xFF;  // tables 2-7 have no rows whatever they hold
    bytes[9] = 0xEE;  // not reported
    const Exact response(bytes);
    opened("ONLINE_FIRMWARE_ACTIVATION_RESPONSE", 16, kv::diag::online_firmware_activation_response, response);
    // Clear bits leave no rows here, unlike in most feature page tables. Reason 2 shows its value
    // 255 with no row below it.
    Lines want = {
        "6 ONLINE FIRMWARE ACTIVATION RESPONSE/16",
        "7 Response Code 3/1",
        "8 Failure Reason[0] 129/1",
        "9 ", "10 Position 0/4", "10 Value 1/4", "10 Description 'Not Enabled'/11",
        "9 ", "10 Position 7/4", "10 Value 1/4", "10 Description 'Component Requires Reboot'/25",
        "8 Failure Reason[1] 228/1",
        "9 ", "10 Position 2/4", "10 Value 1/4", "10 Description 'Already Running'/15",
        "9 ", "10 Position 5/4", "10 Value 1/4", "10 Description 'Invalid Header'/14",
        "8 Failure Reason[2] 255/1",
    };
    for (int i = 3; i <= 7; ++i) want.push_back("8 Failure Reason[" + std::to_string(i) + "] 0/1");
    EXPECT_EQ(take(), want);
}

TEST_F(Sections, ActivationStatusCarriesItsValueAndUnitTexts) {
    struct Case {
        uint8_t status;
        const char* text;
    };
    // 253 and 255 have texts of their own. 7 and 0 do not, and 0 must not be taken for an idle
    // state.
    const Case kCases[] = {{253, "Initiate pending"}, {7, "Unknown"}, {255, "Not running"}, {0, "Unknown"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.status);
        // The two delays are little-endian: 0x10, 0x01 is 0x0110 = 272 and 0x05, 0x00 is 5. The
        // last ten bytes are dumped in order, so a wrong start would show at once.
        std::vector<uint8_t> bytes = {c.status, 42, 0x10, 0x01, 0x05, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const Exact status(bytes);
        opened("ONLINE_FIRMWARE_ACTIVATION_STATUS", 16, kv::diag::online_firmware_activation_status, status);
        EXPECT_EQ(take(), (Lines{
                              "6 ONLINE FIRMWARE ACTIVATION STATUS/16",
                              std::string("7 Current Status ") + std::to_string(c.status) + "/1 (" + c.text + ")",
                              "7 Percent Complete 42/1 (%)",
                              "7 Delay Time Set 272/2 ((minutes))",
                              "7 Delay Time Remaining 5/2 ((minutes))",
                              "7 Reserved '0102030405060708090a'/10x1",
                          }));
    }
}

}  // namespace
