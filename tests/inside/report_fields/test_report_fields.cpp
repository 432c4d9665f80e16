// The field-table interpreter over buffers of exactly their length (any read
// beyond one is caught), and the texts the report builds from fields.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diagc_fields.h"
#include "kv_test.h"
#include "kvreport.h"
#include "report_calls.h"

namespace {

using namespace kvtest;
using namespace reporttest;
using namespace kv::diag;

// A heap copy of exactly the given bytes, so that a read past it is caught.
struct Exact {
    // Empty input still gets one byte of storage while n stays 0, so view() then yields a non-null
    // pointer with length 0.
    explicit Exact(const std::vector<uint8_t>& bytes)
        : p(new uint8_t[bytes.size() ? bytes.size() : 1]), n(bytes.size()) {
        // The copy is skipped for empty input because data() of an empty vector may be null, which
        // memcpy must not be given even for zero bytes.
        if (n) std::memcpy(p.get(), bytes.data(), n);
    }
    // The view borrows the heap block, so the Exact object has to outlive each use of it; the
    // tests keep it as a named local for that reason.
    kv::Bytes view() const { return {p.get(), static_cast<uint32_t>(n)}; }
    std::unique_ptr<uint8_t[]> p;
    size_t n;
};

// Fixture for the interpreter tests. SetUp installs the recording callbacks on report_, the emit
// functions then call them, and each test reads the record back through starts(), of_level() or
// calls(). The leading number of an expected line is the level of the call: 6 is a buffer, 7 a
// plain field, 8 a table, 9 a row and 10 a cell.
class Fields : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        install_all(report_);
    }
    // The start calls only, as "level name value/text".
    std::vector<std::string> starts() const { return start_lines(); }
};

using Lines = std::vector<std::string>;

// A null text is different from a value that is absent from the table: 0 is listed and yields no
// description at all, 2 yields "Two", and 5 is not listed and so falls back to the "Other" text of
// kModes.
constexpr Value kModeValues[] = {{.value = 0, .text = nullptr}, {.value = 2, .text = "Two"}};
constexpr ValueTable kModes{.values = kModeValues, .other = "Other"};

// Describes a value by rounding it to the nearest hundred: 7249 + 50 = 7299, the integer division
// gives 72, and the text is "7200"; 7250 would give "7300". The digits go into the report's
// scratch buffer and not into a local array, so the text outlives this call.
const char* rpm_text(PDIAG_REPORT r, kv::Bytes, uint64_t value) {
    const uint32_t rounded = (static_cast<uint32_t>(value) + 50) / 100 * 100;
    return OV_ultoa(rounded, r->scratch_value_text);
}

// Expected lines read "level name value/size", with the description in parentheses. The display
// name is the field name without its lower-case type prefix and split at capitals, so
// s16Temperature becomes Temperature, while a row marked literal keeps its name as written.
TEST_F(Fields, EveryValueKindReadsItsBytesLittleEndianAtAnyOffset) {
    // Most multi-byte values start at odd offsets, so a reader that relied on alignment or on the
    // host's byte order would not give the expected numbers.
    const std::vector<uint8_t> bytes = {
        0xAA,                                            // 0: skipped
        0x34, 0x12,                                      // 1: u16 0x1234
        0xFF, 0xFF,                                      // 3: signed -1 of width 2
        0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A,  // 5: u64
        'h',  'i',  0,    'x',                           // 13: text of 4
        'Q',                                             // 17: character
        1,    2,    3,    4,                             // 18: raw words
        'A',  'B',  0,    0,    'C',  'D',               // 22: list of three 2-byte names
        2,    5,    0x51, 0x1C,                          // 28: modes 2 and 5, rpm 7249
    };
    // Rows need not follow the buffer's order, and several may read the same bytes: s8Small reads
    // the low byte of wCount again (0x34 = 52), and the Percent Left row goes back to offset 0
    // (0xAA = 170).
    constexpr Field kRows[] = {
        {.offset = 1, .width = 2, .name = "wCount", .kind = Kind::kInteger},
        {.offset = 3, .width = 2, .name = "s16Temperature", .kind = Kind::kSigned},
        {.offset = 1, .width = 1, .name = "s8Small", .kind = Kind::kSigned},
        {.offset = 5, .width = 8, .name = "qwBlocks", .kind = Kind::kInteger},
        {.offset = 13, .width = 4, .name = "sLabel", .kind = Kind::kText},
        {.offset = 17, .width = 1, .name = "cGrade", .kind = Kind::kChar},
        {.offset = 18, .width = 4, .name = "pwCounts", .kind = Kind::kRaw, .element = 2},
        {.offset = 22, .width = 6, .name = "sPorts", .kind = Kind::kTextList, .element = 2},
        {.offset = 28, .width = 1, .name = "bMode", .kind = Kind::kInteger, .values = &kModes},
        {.offset = 29, .width = 1, .name = "bMode", .kind = Kind::kInteger, .values = &kModes},
        {.offset = 0, .width = 1, .name = "Percent Left", .kind = Kind::kInteger, .literal = true, .unit = "%"},
        {.offset = 30, .width = 2, .name = "wRPM", .kind = Kind::kInteger, .describe = rpm_text},
    };
    const Exact buffer(bytes);
    emit_fields(report_, kRows, buffer.view());
    // The signed 0xFFFF is extended to 64 bits and recorded as unsigned, hence
    // 18446744073709551615. Text ends at its NUL but keeps the field's width as its size, so 'hi'
    // has size 4. Raw bytes keep their memory order, and "4x2" means 4 bytes in elements of 2. The
    // list joins its three names with commas and keeps the empty one; its size 7 is one more than
    // the six characters of 'AB,,CD'.
    EXPECT_EQ(starts(), (Lines{
                            "7 Count 4660/2",
                            "7 Temperature 18446744073709551615/2",
                            "7 Small 52/1",
                            "7 Blocks 11150031900141442680/8",
                            "7 Label 'hi'/4",
                            "7 Grade 'Q'/1",
                            "7 Counts '01020304'/4x2",
                            "7 Ports 'AB,,CD'/7",
                            "7 Mode 2/1 (Two)",
                            "7 Mode 5/1 (Other)",
                            "7 Percent Left 170/1 (%)",
                            "7 RPM 7249/2 (7200)",
                        }));
    EXPECT_TRUE(captured().empty()) << all_log();
}

// Value 0 is found in kModes with a null text, so the row appears without a description and the
// "Other" fallback is not used.
TEST_F(Fields, ValueTableMayGiveNoTextForAValue) {
    const Exact buffer({0});
    constexpr Field kRows[] = {{.offset = 0, .width = 1, .name = "bMode", .kind = Kind::kInteger, .values = &kModes}};
    emit_fields(report_, kRows, buffer.view());
    EXPECT_EQ(starts(), (Lines{"7 Mode 0/1"}));
}

// A row needs a text for the bit's current state: bit 1 has no clear text and is silent when
// clear. Bit 4 also depends on its condition, which receives the whole buffer and not just the
// one-byte field, and tests b.n before it reads the second byte. Entries that set no status come
// out as 'Informational'.
constexpr Bit kStatusBits[] = {
    {.bit = 0, .set = "Supported", .clear = "Not supported"},
    {.bit = 1, .set = "Hot", .status = Status::kCritical},
    {.bit = 4,
     .set = "External",
     .clear = "Internal",
     .when = [](kv::Bytes b, uint64_t) { return b.n > 1 && (b.p[1] & 0x3) != 0; }},
};
// The form decides the cells of a row: kStatus gives Position, Description and Status, while
// kValue gives Position, Value and Description, where Value is the bit itself as 0 or 1.
constexpr BitTable kStatusTable{.form = RowForm::kStatus, .bits = kStatusBits};
// Bits 8 and 31 lie beyond the first byte, so they check that a four-byte field is assembled in
// full before its bits are tested.
constexpr Bit kValueBits[] = {{.bit = 8, .set = "Second byte"}, {.bit = 31, .set = "Top", .clear = "Not top"}};
constexpr BitTable kValueTable{.form = RowForm::kValue, .bits = kValueBits};

TEST_F(Fields, BitTablesEmitTheRowsTheirBitsAndConditionsGive) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Lines rows;
    };
    // In the second case 0x13 = 19 has bits 0, 1 and 4 set, and the second byte, 0x01, satisfies
    // the condition of bit 4. The wide field 00 01 00 80 is 0x80000100 = 2147483904, with bits 8
    // and 31 set. In the first case bit 4 gives no row although it has a clear text, because its
    // condition fails.
    const Case kCases[] = {
        {"all clear, no device: only the clear text of bit 0",
         {0x00, 0x00, 0, 0, 0, 0},
         {"8 Flags 0/1", "9 ", "10 Position 0/4", "10 Description 'Not supported'/13", "10 Status 'Informational'/13",
          "8 Wide 0/4", "9 ", "10 Position 31/4", "10 Value 0/4", "10 Description 'Not top'/7"}},
        {"set bits in table order, the device condition holds",
         {0x13, 0x01, 0x00, 0x01, 0x00, 0x80},
         {"8 Flags 19/1",
          "9 ",
          "10 Position 0/4",
          "10 Description 'Supported'/9",
          "10 Status 'Informational'/13",
          "9 ",
          "10 Position 1/4",
          "10 Description 'Hot'/3",
          "10 Status 'Critical'/8",
          "9 ",
          "10 Position 4/4",
          "10 Description 'External'/8",
          "10 Status 'Informational'/13",
          "8 Wide 2147483904/4",
          "9 ",
          "10 Position 8/4",
          "10 Value 1/4",
          "10 Description 'Second byte'/11",
          "9 ",
          "10 Position 31/4",
          "10 Value 1/4",
          "10 Description 'Top'/3"}},
    };
    constexpr Field kRows[] = {
        {.offset = 0, .width = 1, .name = "bFlags", .kind = Kind::kBitTable, .bits = &kStatusTable},
        {.offset = 2, .width = 4, .name = "dwWide", .kind = Kind::kBitTable, .bits = &kValueTable},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The record grows with each emit call, so it is emptied before every case; otherwise the
        // rows of the previous case would precede the expected ones.
        calls().clear();
        const Exact buffer(c.bytes);
        emit_fields(report_, kRows, buffer.view());
        EXPECT_EQ(starts(), c.rows);
        // Every table closes with its opening record.
        EXPECT_EQ(of_level(8).size(), 4u);
        // of_level(8) holds end calls as well as start calls, which makes four for two tables.
        // Rows and cells are on levels 9 and 10, so entries 0 and 1 are the start and the end of
        // the first table.
        EXPECT_EQ(of_level(8)[1].name, of_level(8)[0].name);
        EXPECT_EQ(of_level(8)[1].value, of_level(8)[0].value);
    }
}

// The row leaves its bit table unset, so there is nothing to list, yet the table must still open
// with the field's value and close again: one start and one end call. The index in the name stays
// attached to the last word.
TEST_F(Fields, TableWithoutRowsStillOpensAndCloses) {
    const Exact buffer({0xFF});
    constexpr Field kRows[] = {{.offset = 0, .width = 1, .name = "u8FailureReason[2]", .kind = Kind::kBitTable}};
    emit_fields(report_, kRows, buffer.view());
    EXPECT_EQ(starts(), (Lines{"8 Failure Reason[2] 255/1"}));
    EXPECT_EQ(of_level(8).size(), 2u);
}

constexpr Field kEntryFields[] = {
    {.offset = 0, .width = 2, .name = "wValue", .kind = Kind::kInteger},
    {.offset = 2, .width = 1, .name = "bLast", .kind = Kind::kInteger},
};
// An entry occupies 3 bytes. Offsets in kEntryFields count from the start of the entry and not
// from the outer buffer, so one description serves each repetition.
constexpr Section kEntry{.label = "PORT_ENTRY", .size = 3, .fields = kEntryFields};
// A nested row has no width of its own; its extent comes from the section it points to. With a
// stride of 4 and a size of 3, one byte after each entry is skipped. The total is 1 + 2 * 4 = 9,
// the size of kOuter.
constexpr Field kOuterFields[] = {
    {.offset = 0, .width = 1, .name = "bCount", .kind = Kind::kInteger},
    {.offset = 1, .name = "PORT_ENTRY", .kind = Kind::kNested, .nested = &kEntry, .repeat = 2, .stride = 4},
};
constexpr Section kOuter{.label = "OUTER_BUFFER", .size = 9, .fields = kOuterFields};

// The entries start at offsets 1 and 5. The 0xEE bytes at 4 and 8 are the gaps left by the stride
// and must not show up in a value. Nested buffers are reported on level 6, the same level as the
// buffer that holds them.
TEST_F(Fields, NestedBuffersRepeatAtTheirStride) {
    const Exact buffer({2, 0x01, 0x00, 7, 0xEE, 0x02, 0x00, 8, 0xEE});
    emit_section(report_, kOuter, buffer.view());
    EXPECT_EQ(starts(), (Lines{"6 OUTER BUFFER/9", "7 Count 2/1", "6 PORT ENTRY/3", "7 Value 1/2", "7 Last 7/1",
                               "6 PORT ENTRY/3", "7 Value 2/2", "7 Last 8/1"}));
    EXPECT_EQ(calls().back().name, "OUTER BUFFER");
    // Both nesting fields of the report must be back at zero after the outer buffer has closed;
    // combining them with OR checks the two at once.
    EXPECT_EQ(report_->in_buffer | report_->in_nested_buffer, 0u);
}

TEST_F(Fields, NothingOutsideTheBufferIsRead) {
    // The second entry and the last field would run past the 7 bytes.
    constexpr Field kRows[] = {
        {.offset = 1, .name = "PORT_ENTRY", .kind = Kind::kNested, .nested = &kEntry, .repeat = 2, .stride = 3},
        {.offset = 6, .width = 2, .name = "wTail", .kind = Kind::kInteger},
        {.offset = 0xFFFFFFFFu, .width = 2, .name = "wFar", .kind = Kind::kInteger},
    };
    const Exact buffer({0, 1, 0, 2, 3, 0, 4});
    emit_fields(report_, kRows, buffer.view());
    // The entries at offsets 1 and 4 cover bytes 1 to 3 and 4 to 6, so the second ends exactly at
    // the end of the 7 bytes and is still reported. The two integer rows are left out.
    EXPECT_EQ(starts(),
              (Lines{"6 PORT ENTRY/3", "7 Value 1/2", "7 Last 2/1", "6 PORT ENTRY/3", "7 Value 3/2", "7 Last 4/1"}));
    // The message carries the raw field name and not the display name. A row that does not fit is
    // skipped by itself: the row after it is still examined and logs its own message.
    EXPECT_TRUE(logged("Field wTail at 6 (2 bytes) lies outside the 7-byte buffer")) << all_log();
    // This offset guards against wrap-around: in 32-bit arithmetic 0xFFFFFFFF + 2 is 1, which
    // would seem to lie inside the buffer.
    EXPECT_TRUE(logged("Field wFar at 4294967295 (2 bytes) lies outside the 7-byte buffer")) << all_log();
}

constexpr Field kInner[] = {
    {.offset = 0, .name = "PORT_ENTRY", .kind = Kind::kNested, .nested = &kEntry},
};
constexpr Section kMiddle{.label = "MIDDLE", .size = 3, .fields = kInner};

// TOP holds MIDDLE, which in turn tries to hold PORT_ENTRY. Only one level of nesting is allowed,
// so MIDDLE opens without contents and the refused entry is logged under its raw label.
TEST_F(Fields, NestedBufferHoldsNoFurtherBuffer) {
    constexpr Field kRows[] = {{.offset = 0, .name = "MIDDLE", .kind = Kind::kNested, .nested = &kMiddle}};
    const Exact buffer({1, 0, 2});
    emit_section(report_, {.label = "TOP", .size = 3, .fields = kRows}, buffer.view());
    EXPECT_EQ(starts(), (Lines{"6 TOP/3", "6 MIDDLE/3"}));
    EXPECT_TRUE(logged("A nested buffer cannot hold the buffer PORT_ENTRY")) << all_log();
}

// The length of a located block is computed from a count stored elsewhere in the same buffer. With
// a count of 16 the map takes 16 / 8 = 2 bytes, and kWords takes 16 * 2 = 32 bytes shown as
// elements of 2.
constexpr Located kDriveMap{.as = Kind::kLdBitmap, .count_at = 4, .count_width = 2, .divisor = 8};
constexpr Located kWords{.as = Kind::kRaw, .element = 2, .count_at = 4, .count_width = 2, .per_count = 2};

// A block is shown only if its offset is not zero and the whole block fits; otherwise the field
// falls back to a plain integer row with the offset itself. A map becomes a level 8 table with a
// row for each set bit, whereas raw words stay a level 7 field.
TEST_F(Fields, OffsetFieldsLocateTheirBlockOnlyInsideTheBuffer) {
    struct Case {
        const char* name;
        uint16_t map_offset;
        uint16_t words_offset;
        uint16_t count;
        Lines rows;
    };
    // The buffer has 40 bytes. In the second case the words run from 8 to 8 + 32 = 40 and just
    // fit. In the third, both blocks would end at 41 (39 + 2 and 9 + 32) and are refused.
    const Case kCases[] = {
        {"zero offsets are integers", 0, 0, 16, {"7 Offset To Map 0/2", "7 Offset To Words 0/2"}},
        {"blocks inside",
         6,
         8,
         16,
         {"8 Offset To Map '0002'/2x1", "9 ", "10 Logical Drive 9/2",
          "7 Offset To Words '02000000000000000000000000000000"
          "00000000000000000000000000000000'/32x2"}},
        {"blocks one byte past the end", 39, 9, 16, {"7 Offset To Map 39/2", "7 Offset To Words 9/2"}},
        {"a count too large for the buffer", 6, 8, 0xFFFF, {"7 Offset To Map 6/2", "7 Offset To Words 8/2"}},
    };
    constexpr Field kRows[] = {
        {.offset = 0, .width = 2, .name = "wOffsetToMap", .kind = Kind::kLocated, .located = &kDriveMap},
        {.offset = 2, .width = 2, .name = "wOffsetToWords", .kind = Kind::kLocated, .located = &kWords},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        std::vector<uint8_t> bytes(40, 0);
        // Every offset used in the cases is below 256, so writing the low byte is enough and the
        // high byte stays zero. The count goes up to 0xFFFF and needs both bytes.
        bytes[0] = static_cast<uint8_t>(c.map_offset);
        bytes[2] = static_cast<uint8_t>(c.words_offset);
        bytes[4] = static_cast<uint8_t>(c.count);
        bytes[5] = static_cast<uint8_t>(c.count >> 8);
        bytes[7] = 0x02;  // bit 9 of a map at 6
        bytes[8] = 0x02;
        const Exact buffer(bytes);
        emit_fields(report_, kRows, buffer.view());
        EXPECT_EQ(starts(), c.rows);
    }
}

constexpr Value kTypeValues[] = {{.value = 1, .text = "SATA"}, {.value = 2, .text = "SAS"}};
constexpr ValueTable kTypes{.values = kTypeValues, .other = "Unknown"};
// The count is a two-byte integer at the start of the buffer, apart from the array it describes.
// Each row pairs the element's position, counted from 0, with the text that kTypes gives for its
// value.
constexpr ElementTable kPhys{
    .count_at = 0, .count_width = 2, .index_cell = "Phy", .index_width = 1, .value_cell = "Type", .values = &kTypes};

TEST_F(Fields, ElementTablesHaveOneRowPerCountedElement) {
    struct Case {
        const char* name;
        uint16_t count;
        Lines rows;
    };
    // The count is limited by the field's width: 300 claimed elements in a 3-byte array give three
    // rows. The unlisted value 9 becomes 'Unknown', and a count of 0 gives an empty table that has
    // no rows.
    const Case kCases[] = {
        {"none", 0, {"8 Phy Types ''/0x1"}},
        {"two",
         2,
         {"8 Phy Types '0102'/2x1", "9 ", "10 Phy 0/1", "10 Type 'SATA'/4", "9 ", "10 Phy 1/1", "10 Type 'SAS'/3"}},
        {"more than the array holds",
         300,
         {"8 Phy Types '010209'/3x1", "9 ", "10 Phy 0/1", "10 Type 'SATA'/4", "9 ", "10 Phy 1/1", "10 Type 'SAS'/3",
          "9 ", "10 Phy 2/1", "10 Type 'Unknown'/7"}},
    };
    constexpr Field kRows[] = {
        {.offset = 2, .width = 3, .name = "bPhyTypes", .kind = Kind::kElementTable, .elements = &kPhys}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        const Exact buffer({static_cast<uint8_t>(c.count), static_cast<uint8_t>(c.count >> 8), 1, 2, 9});
        emit_fields(report_, kRows, buffer.view());
        EXPECT_EQ(starts(), c.rows);
    }
}

// The gate is a plain function pointer and cannot carry state, so the test passes the answer in,
// and counts the calls, through these two globals.
uint32_t g_asked = 0;
uint32_t g_answer = 0;
uint32_t capability(PCDA) {
    ++g_asked;
    return g_answer;
}

// Two rows share one gate, and its answer is reused within a single emit_fields call. The next
// call has to ask again, since the counter is reset for each answer and must reach 1 both times.
// The .when condition is independent of the gate: byte 0 is 4, which is greater than 3, so that
// row appears either way.
TEST_F(Fields, GatedRowsAskTheirQueryOnceAndConditionsReadTheBuffer) {
    constexpr Field kRows[] = {
        {.offset = 0, .width = 1, .name = "bFirst", .kind = Kind::kInteger, .gate = capability},
        {.offset = 1, .width = 1, .name = "bAlways", .kind = Kind::kInteger},
        {.offset = 2, .width = 1, .name = "bSecond", .kind = Kind::kInteger, .gate = capability},
        {.offset = 3,
         .width = 1,
         .name = "bLong",
         .kind = Kind::kInteger,
         .when = [](kv::Bytes b) { return b.p[0] > 3; }},
    };
    const Exact buffer({4, 5, 6, 7});
    for (uint32_t answer : {0u, 1u}) {
        SCOPED_TRACE(answer);
        calls().clear();
        g_asked = 0;
        g_answer = answer;
        emit_fields(report_, kRows, buffer.view());
        EXPECT_EQ(g_asked, 1u);
        const Lines expected = answer ? Lines{"7 First 4/1", "7 Always 5/1", "7 Second 6/1", "7 Long 7/1"}
                                      : Lines{"7 Always 5/1", "7 Long 7/1"};
        EXPECT_EQ(starts(), expected);
    }
}

// With no divisor or multiplier given, the block at the stored offset 7 is a bitmap whose length
// comes from the count of 2 at offset 0.
constexpr Located kMap{.as = Kind::kPdBitmap, .count_at = 0, .count_width = 1};
// Several rows deliberately overlap at offset 3, so that four kinds interpret the same bytes "ABC"
// and NUL. The element table reads its two-byte count from bytes 0 and 1 as 0xFF02 and is
// therefore held to its 3 elements.
constexpr Field kEveryKind[] = {
    {.offset = 0, .width = 1, .name = "bCount", .kind = Kind::kInteger},
    {.offset = 1, .width = 2, .name = "s16Delta", .kind = Kind::kSigned},
    {.offset = 3, .width = 4, .name = "sText", .kind = Kind::kText},
    {.offset = 3, .width = 1, .name = "cFirst", .kind = Kind::kChar},
    {.offset = 3, .width = 4, .name = "pbRaw", .kind = Kind::kRaw, .describe = describe_as_text},
    {.offset = 3, .width = 4, .name = "sNames", .kind = Kind::kTextList, .element = 2},
    {.offset = 0, .width = 1, .name = "bFlags", .kind = Kind::kBitTable, .bits = &kStatusTable},
    {.offset = 7, .width = 2, .name = "pbLogicalDrives", .kind = Kind::kLdBitmap},
    {.offset = 7, .width = 2, .name = "pbBays", .kind = Kind::kBayBitmap},
    {.offset = 9, .name = "PORT_ENTRY", .kind = Kind::kNested, .nested = &kEntry, .repeat = 2, .stride = 3},
    {.offset = 15, .width = 2, .name = "wOffsetToMap", .kind = Kind::kLocated, .located = &kMap},
    {.offset = 17, .width = 3, .name = "bPhyTypes", .kind = Kind::kElementTable, .elements = &kPhys},
};
constexpr Section kEveryKindSection{.label = "EVERY_KIND", .size = 20, .fields = kEveryKind};

// Sections the interpreter writes keep the nesting rules: tables, rows and
// nested buffers inside one buffer of the controller's list of buffers.
TEST_F(Fields, SectionOfEveryKindPassesTheNestingChecks) {
    kvreport* recorder = kvreport_create();
    ASSERT_NE(recorder, nullptr);
    ASSERT_EQ(kvreport_attach(recorder, report_), 1);
    const Exact buffer({2, 0xFF, 0xFF, 'A', 'B', 'C', 0, 0x05, 0x80, 1, 0, 2, 3, 0, 4, 7, 0, 2, 1, 2});
    const _DC_device_descriptor controller{.device_type = 1, .device_number = 0};
    // The section may only be written inside the controller's list of structures, so the
    // surrounding start and end calls are made by hand, in order, with the other two lists left
    // empty.
    report_->device_structure.start(cda(), &controller);
    report_->message_structures.start(cda());
    report_->message_structures.end(cda());
    report_->structures.start(cda());
    emit_section(report_, kEveryKindSection, buffer.view());
    report_->structures.end(cda());
    report_->device_structures.start(cda());
    report_->device_structures.end(cda());
    report_->device_structure.end(cda(), &controller);
    kvreport_finish(recorder);
    // The recorder is finished before its violations are read, and each one becomes a failure of
    // its own so that all of them are printed.
    for (size_t i = 0; i < kvreport_violation_count(recorder); ++i) ADD_FAILURE() << kvreport_violation(recorder, i);
    // describe_as_text turns the raw bytes 41 42 43 00 into a description that ends at the NUL.
    EXPECT_NE(std::string(kvreport_json(recorder, 0)).find("\"name\":\"Raw\",\"description\":\"ABC\""),
              std::string::npos);
    // The recorder is detached before it is destroyed, so that the report keeps no tie to a freed
    // object.
    kvreport_detach(recorder, report_);
    kvreport_destroy(recorder);
}

// ---------------------------------------------------------------------------
// Texts

TEST(ReportTexts, MarketingSize) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // Units are decimal and digits are cut, not rounded: 1.92 TB gives 1.9, and 10.5 GB gives 10
    // because from ten upwards there is no tenth. A unit starts only above its exact value, so
    // 1000000000000 is still "1000 GB" and one byte more is "1 TB". The tenth likewise appears
    // only above 1.1 units, and anything up to 1000000000 has no text but "?".
    const Case kCases[] = {
        {1920383410176ull, "1.9 TB"},
        {1000204886016ull, "1 TB"},
        {300000000000ull, "300 GB"},
        {1000000000000ull, "1000 GB"},
        {1000000000001ull, "1 TB"},
        {1500000000ull, "1.5 GB"},
        {10500000000ull, "10 GB"},
        {500000000ull, "?"},
        {1000000000ull, "?"},
        {1100000000ull, "1 GB"},
        {1100000001ull, "1.1 GB"},
        {0, "?"},
        {9999999999999999999ull, "9.9 EB"},
        {18446744073709551615ull, "18 EB"},
        {2500000000000000ull, "2.5 PB"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        // Eight bytes are just enough for the longest expected text, "1000 GB", with its NUL. The
        // fill with 'x' makes a missing terminator visible.
        char text[8];
        std::memset(text, 'x', sizeof text);
        _PhysicalDriveMarketingSizeString(c.bytes, text);
        EXPECT_STREQ(text, c.text);
    }
}

// The hyphen and the space are dropped without a substitute, and the NUL bytes that pad the field
// end the text.
TEST(ReportTexts, BufferToStringKeepsLettersAndDigitsUpToTheFirstNul) {
    const char field[15] = {'A', 'B', '-', '1', '2', ' ', '3', '4', 0, 0, 0, 0, 0, 0, 0};
    char out[16];
    std::memset(out, 'x', sizeof out);
    EXPECT_STREQ(__DC_BufferToString(out, field, sizeof field), "AB1234");
    // This field has no NUL, so its length alone must stop the copy. The output array has one byte
    // more than the field to leave room for the terminator.
    const char full[4] = {'a', '.', 'b', 'c'};
    char four[5];
    EXPECT_STREQ(__DC_BufferToString(four, full, sizeof full), "abc");
}

}  // namespace
