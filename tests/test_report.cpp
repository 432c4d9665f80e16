// The diagnostic report as a host sees it: the report object and its entry
// points, the emitters with their limits and assertion lines, readable names,
// bitmap tables, and the recorder that checks the nesting of every report.
#include <json-c/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "diagcore.h"
#include "kv_test.h"
#include "kvreport.h"
#include "report_calls.h"

namespace {

using namespace kvtest;
using namespace reporttest;

using Report = ReportTest;

// ---------------------------------------------------------------------------
// The report object and its entry points

TEST_F(Report, NullAndUnstampedAreasAndReportsAreRefusedQuietly) {
    // A null area and a zero-filled one of full size must both yield a null report, so the size
    // alone does not qualify an area.
    EXPECT_EQ(DC_CreateDiagnosticReport(nullptr), nullptr);
    std::vector<uint8_t> unstamped(OV_GetCDASize(), 0);
    EXPECT_EQ(DC_CreateDiagnosticReport(reinterpret_cast<PCDA>(unstamped.data())), nullptr);
    // Walk, destroy and setter take a null report as nothing to do. They must return without
    // touching it.
    DC_GenerateDiagnosticReport(nullptr);
    DC_DestroyDiagnosticReport(nullptr);
    DC_SetMetaPropertyHandler(nullptr, on_meta<7, true>, on_meta<7, false>);
    // A null report has no scratch to write the name to, yet the result is still an empty string
    // and not null, so a host can print it unchecked.
    EXPECT_STREQ(DC_GetPropertyReadableName(nullptr, "bFlags"), "");
    // Refusal is silent: none of the calls above may leave a line in the captured log.
    EXPECT_TRUE(captured().empty()) << all_log();
}

TEST_F(Report, NewReportIsZeroedAndHoldsItsArea) {
    EXPECT_EQ(report_->controller_handle, cda());
    EXPECT_EQ(report_->property.start, nullptr);
    EXPECT_EQ(report_->property_structure_property.end, nullptr);
    // The three flags are joined with OR, so one comparison shows that every one of them is zero.
    EXPECT_EQ(report_->in_buffer | report_->in_table | report_->in_messages, 0u);
    EXPECT_EQ(report_->scratch_prop_name[0], '\0');
}

// The report is used just as the fixture made it, with no install_all, so every handler pair is
// still empty and the walk has to skip each call.
TEST_F(Report, WithoutHandlersTheWalkCallsNothing) {
    DC_GenerateDiagnosticReport(report_);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Report, ControllerSectionIsTypeOneNumberZeroWithItsThreeBlocks) {
    install_all(report_);
    DC_GenerateDiagnosticReport(report_);
    // Two calls for the controller and a pair for each of its three blocks make eight, the least a
    // complete walk can give. The assertion also keeps front() and back() off an empty list.
    ASSERT_GE(calls().size(), 8u);
    EXPECT_EQ(calls().front(), (Call{.level = 2, .start = true, .device_type = 1, .device_number = 0}));
    EXPECT_EQ(calls().back(), (Call{.level = 2, .start = false, .device_type = 1, .device_number = 0}));
    // The controller's own blocks: the blocks opened while no other device is open.
    std::vector<int> blocks;
    // The depth of open device sections. The controller's start makes it 1, a device inside it
    // makes it 2, and that device's end brings it back to 1. Blocks seen at depth 2 belong to the
    // inner device and are left out.
    int devices = 0;
    for (const Call& c : calls()) {
        if (c.level == 2) devices += c.start ? 1 : -1;
        // A block is stored as its level when it opens and as the negative level when it closes.
        // One flat list thus shows both the order and the pairing: 3, -3 means opened and closed
        // before 5 opens.
        if (devices == 1 && (c.level == 3 || c.level == 5 || c.level == 1))
            blocks.push_back(c.start ? c.level : -c.level);
    }
    EXPECT_EQ(blocks, (std::vector<int>{3, -3, 5, -5, 1, -1}));
}

TEST_F(Report, GeneratesAgainWithTheSameOrOtherHandlers) {
    install_all(report_);
    DC_GenerateDiagnosticReport(report_);
    // Copied, because calls() is one shared list that is cleared before the second walk.
    const std::vector<Call> first = calls();
    calls().clear();
    DC_GenerateDiagnosticReport(report_);
    EXPECT_EQ(calls(), first);
    calls().clear();
    // A null pair takes the device handlers out and leaves those of the other levels installed.
    DC_SetMetaDeviceStructureHandler(report_, nullptr, nullptr);
    DC_GenerateDiagnosticReport(report_);
    std::vector<Call> without_devices;
    // The expected list is the first walk with the level 2 calls filtered out, so the remaining
    // calls must keep both their content and their order.
    for (const Call& c : first)
        if (c.level != 2) without_devices.push_back(c);
    EXPECT_EQ(calls(), without_devices);
}

// Start and end are tested for null separately. An empty start handler must not suppress the end
// call of the same level.
TEST_F(Report, OnlyTheEndHandlerOfALevelIsCalledWhenOnlyItIsInstalled) {
    DC_SetMetaDeviceStructureHandler(report_, nullptr, on_device<false>);
    DC_SetMetaPropertyHandler(report_, nullptr, on_meta<7, false>);
    DC_GenerateDiagnosticReport(report_);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().back(), (Call{.level = 2, .start = false, .device_type = 1, .device_number = 0}));
    for (const Call& c : calls()) {
        EXPECT_FALSE(c.start);
        EXPECT_TRUE(c.level == 2 || c.level == 7);
    }
    calls().clear();
    // Emitters also work outside a walk, with no section open. The single end call still carries
    // the value, so the record is filled even when no start handler exists to receive it.
    DIAG_INTEGER(report_, "Count", 5, 4, nullptr);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].level, 7);
    EXPECT_FALSE(calls()[0].start);
    EXPECT_EQ(calls()[0].value, 5u);
}

// Setting a pair overwrites the earlier one as a whole: two nulls remove both handlers, and
// nothing of the first pair remains to be called.
TEST_F(Report, ASetterReplacesItsPair) {
    DC_SetMetaPropertyHandler(report_, on_meta<7, true>, on_meta<7, false>);
    DC_SetMetaPropertyHandler(report_, nullptr, nullptr);
    DIAG_INTEGER(report_, "Count", 5, 4, nullptr);
    EXPECT_TRUE(calls().empty());
}

// ---------------------------------------------------------------------------
// Emitters

TEST_F(Report, PropertyEmittersFillTheRecordForEachHandler) {
    install_all(report_);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything. The
        // data they emit is therefore static or literal.
        void (*emit)(PDIAG_REPORT);
        Call expected;  // the start call; the end call is the same
    };
    // Five 16-bit words with the low byte first. The expected hex text follows the bytes in
    // memory, and the element count is 10 / 2 = 5.
    static const uint8_t kWords[10] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    // Only four of the sixteen bytes are given and the rest are zero. Cut into 2-byte names this
    // reads "AB", "CD" and six empty ones.
    static const char kPairs[16] = {'A', 'B', 'C', 'D'};
    // Sizes follow the kind of data. A text keeps the length it was given, 5, though it reads only
    // "ab". A joined list counts its terminator: four letters, seven commas and the NUL make 12,
    // and an empty list has size 1. A null description is recorded as "(null)". The 40-bit cell
    // value shows that values are not cut to 32 bits.
    const Case kCases[] = {
        {"integer with a unit",
         [](PDIAG_REPORT r) { DIAG_INTEGER(r, "Time", 7, 2, "(minutes)"); },
         {.level = 7, .start = true, .name = "Time", .description = "(minutes)", .size = 2, .value = 7}},
        {"character A is a string of one",
         [](PDIAG_REPORT r) { _DIAG_CHAR(r, "Grade", 'A', nullptr); },
         {.level = 7, .start = true, .name = "Grade", .description = "(null)", .size = 1, .type = 1, .text = "A"}},
        {"text ends at its first NUL within its length",
         [](PDIAG_REPORT r) { _DIAG_STRG(r, "Label", "ab\0cd", 5, nullptr); },
         {.level = 7, .start = true, .name = "Label", .description = "(null)", .size = 5, .type = 1, .text = "ab"}},
        {"raw words: five elements in ten bytes",
         [](PDIAG_REPORT r) { _DIAG_RAW(r, "Counts", kWords, 2, 10, nullptr); },
         {.level = 7,
          .start = true,
          .name = "Counts",
          .description = "(null)",
          .size = 10,
          .type = 2,
          .text = "01000200030004000500",
          .element_size = 2,
          .element_count = 5}},
        {"list of eight 2-byte names, six of them empty",
         [](PDIAG_REPORT r) { _DIAG_STRG_LIST(r, "Ports", kPairs, 16, 2, nullptr); },
         {.level = 7,
          .start = true,
          .name = "Ports",
          .description = "(null)",
          .size = 12,
          .type = 1,
          .text = "AB,CD,,,,,,"}},
        {"list of no bytes is an empty text",
         [](PDIAG_REPORT r) { _DIAG_STRG_LIST(r, "Ports", kPairs, 0, 2, nullptr); },
         {.level = 7, .start = true, .name = "Ports", .description = "(null)", .size = 1, .type = 1, .text = ""}},
        {"cell: integer without description",
         [](PDIAG_REPORT r) { DIAG_TABLE_INTEGER(r, "Number", 0xFFFFFFFFFFull, 8); },
         {.level = 10, .start = true, .name = "Number", .description = "(null)", .size = 8, .value = 0xFFFFFFFFFFull}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The list is shared between cases, and the count of two below holds only if it starts
        // empty.
        calls().clear();
        c.emit(report_);
        ASSERT_EQ(calls().size(), 2u);
        EXPECT_EQ(calls()[0], c.expected);
        // The end handler must see the same record as the start handler, so only the start flag
        // differs in the expected call.
        Call end = c.expected;
        end.start = false;
        EXPECT_EQ(calls()[1], end);
    }
}

TEST_F(Report, RawOfNoElementSizeLogsAndCountsNothing) {
    install_all(report_);
    static const uint8_t kBytes[4] = {};
    // With an element size of 0 the count cannot be had by division. The emitter logs the fault,
    // gives a count of 0, keeps the size of 4 and still calls both handlers.
    _DIAG_RAW(report_, "Bytes", kBytes, 0, 4, nullptr);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].element_count, 0u);
    EXPECT_EQ(calls()[0].size, 4u);
    EXPECT_TRUE(logged("_DIAG_RAW:")) << "the line names the emitter: " << all_log();
    EXPECT_TRUE(logged(": Assertion 'element_size > 0' failed: Invalid element size for Bytes\n")) << all_log();
}

TEST_F(Report, OverLongTextsAreLoggedAndPassedWhole) {
    install_all(report_);
    // The three lengths lie beyond the limits in the assertion lines. The bounds count the
    // terminator, so the longest texts that pass are 128 characters for a cell, 80 for a name and
    // 64 for a description.
    const std::string cell(200, 'x');
    const std::string name(81, 'n');
    const std::string description(65, 'd');
    DIAG_TABLE_STRG(report_, "Device", cell.c_str());
    ASSERT_EQ(calls().size(), 2u);
    // Size and text are those of the full 200 characters. The limit only causes a log line and
    // does not shorten what the handler receives.
    EXPECT_EQ(calls()[0].size, 200u);
    EXPECT_EQ(calls()[0].text, cell);
    EXPECT_TRUE(
        logged(": Assertion '(129) > OV_strnlen_s((value), (129))' failed: Buffer larger than max size "
               "(129): " +
               cell + "\n"));

    // Both lists are emptied, or the cell's line and calls would mix with those of the next
    // emitter.
    captured().clear();
    calls().clear();
    // Name and description are both one character too long, so this one call has to log two lines,
    // one for each limit.
    DIAG_INTEGER(report_, name.c_str(), 1, 1, description.c_str());
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].name, name);
    EXPECT_EQ(calls()[0].description, description);
    EXPECT_TRUE(logged("DIAG_INTEGER:")) << "the line names the emitter: " << all_log();
    EXPECT_TRUE(
        logged(": Assertion '(81) > OV_strnlen_s((pdr->_DC_meta_data.data_name), (81))' failed: Buffer "
               "larger than max size (81): " +
               name + "\n"));
    EXPECT_TRUE(
        logged(": Assertion '(65) > OV_strnlen_s((pdr->_DC_meta_data.data_description), (65))' failed: "
               "Buffer larger than max size (65): " +
               description + "\n"));

    captured().clear();
    // Exactly at the limits, 81 > 80 and 65 > 64 hold, so nothing is logged. The temporary strings
    // live until the end of the full expression, which covers the whole call.
    DIAG_INTEGER(report_, std::string(80, 'n').c_str(), 1, 1, std::string(64, 'd').c_str());
    EXPECT_TRUE(captured().empty()) << all_log();
}

TEST_F(Report, ControllerTextIsNeverAFormat) {
    install_all(report_);
    // The 130 percent signs push the text over the limit of 129 so that it gets logged. Used as a
    // format, pairs of them would collapse into one and the trailing conversions would read
    // arguments that were never passed. The line must repeat the text unchanged.
    const std::string hostile = std::string(130, '%') + "%s%n%x";
    DIAG_TABLE_STRG(report_, "Device", hostile.c_str());
    EXPECT_TRUE(logged("failed: Buffer larger than max size (129): " + hostile + "\n"));
    EXPECT_EQ(calls()[0].text, hostile);
}

TEST_F(Report, SignedAndUnsignedValuesArriveAsGiven) {
    install_all(report_);
    // The 16-bit -1 is widened with its sign to 64 bits before it becomes unsigned, which gives
    // all ones. The size stays 2, so a handler has to take the width from the size and not from
    // the value.
    DIAG_INTEGER(report_, "Temperature", static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(-1))), 2,
                 nullptr);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].value, ~0ull);
    EXPECT_EQ(calls()[0].size, 2u);
}

TEST_F(Report, MessageOnlyWhenItsConditionHolds) {
    install_all(report_);
    const _DC_device_descriptor device{.device_type = 3, .device_number = 7};
    // The third argument is the condition. When it is 1, the message carries the type and number
    // of the device it was given, here 3 and 7.
    _DIAG_MESG(report_, &device, 1, DIAG_SEVERITY_WARNING, "first");
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0],
              (Call{.level = 4, .start = true, .text = "first", .device_type = 3, .device_number = 7, .severity = 2}));
    calls().clear();
    _DIAG_MESG(report_, &device, 0, DIAG_SEVERITY_CRITICAL, "second");
    EXPECT_TRUE(calls().empty());
    // A false condition makes the emitter return before it fills the record, so the fields still
    // hold the first message.
    EXPECT_EQ(report_->_DC_message_data.message_severity, DIAG_SEVERITY_WARNING);
    EXPECT_STREQ(report_->_DC_message_data.message_text, "first");
}

// The return values let a host assign the result of either macro to an "is open" flag: 1 after
// opening, 0 after closing.
TEST_F(Report, BlockOpenersReturnOneAndClosersZero) {
    install_all(report_);
    static const uint8_t kBytes[2] = {1, 2};
    EXPECT_EQ(START_DIAG_MESSAGES(report_), 1u);
    EXPECT_EQ(END_DIAG_MESSAGES(report_), 0u);
    EXPECT_EQ(START_DIAG_BUFFER(report_, "B", 4), 1u);
    EXPECT_EQ(START_DIAG_INTEGER_TABLE(report_, "T", 3, 1, nullptr), 1u);
    EXPECT_EQ(START_DIAG_TABLE_ROW(report_), 1u);
    EXPECT_EQ(END_DIAG_TABLE_ROW(report_), 0u);
    EXPECT_EQ(END_DIAG_INTEGER_TABLE(report_, "T", 3, 1, nullptr), 0u);
    EXPECT_EQ(START_DIAG_RAW_TABLE(report_, "R", kBytes, 1, 2, "unit"), 1u);
    EXPECT_EQ(END_DIAG_RAW_TABLE(report_, "R", kBytes, 1, 2, "unit"), 0u);
    EXPECT_EQ(END_DIAG_BUFFER(report_, "B", 4), 0u);
    // An opening counts as its level and a closing as the negative level. The list shows the
    // messages block closed before the buffer opens, and both tables inside the buffer.
    const std::vector<int> levels = [] {
        std::vector<int> v;
        for (const Call& c : calls()) v.push_back(c.start ? c.level : -c.level);
        return v;
    }();
    EXPECT_EQ(levels, (std::vector<int>{3, -3, 6, 8, 9, -9, -8, 8, -8, -6}));
    // Entry 7 is the start of the raw table: two calls for messages, one for the buffer and four
    // for the integer table and its row come before it.
    EXPECT_EQ(calls()[7].text, "0102");
    EXPECT_EQ(calls()[7].description, "unit");
}

// ---------------------------------------------------------------------------
// Readable names

TEST_F(Report, ReadableNames) {
    struct Case {
        const char* identifier;
        const char* readable;
    };
    // A type prefix goes only before a capital, so "wX" gives "X" but "bx" gives "Bx" and
    // "w9Lanes" keeps its W. The u8 and u16 prefixes also go when nothing or a dot follows. An
    // underscore and a following capital each add a blank, hence the two in "My  Name". The first
    // "PCIe" is kept whole, but a second one is split as ordinary letters.
    const Case kCases[] = {
        {"u16DelayTimeRemaining", "Delay Time Remaining"},
        {"u8CurrentStatus", "Current Status"},
        {"s16MaxTemperature", "Max Temperature"},
        {"dwInstalledDriveMap", "Installed Drive Map"},
        {"qwBigBlocksInLogicalDrive", "Big Blocks In Logical Drive"},
        {"pbTransformationCapabilityStatus", "Transformation Capability Status"},
        {"sHardwareSerialNumber", "Hardware Serial Number"},
        {"cMarketingRevision", "Marketing Revision"},
        {"bMultiLUNDeviceLUNCount", "Multi LUN Device LUN Count"},
        {"bInternalConnectorPCIeRateLimitDefault", "Internal Connector PCIe Rate Limit Default"},
        {"wMaxNVMeStripSize", "Max NVMe Strip Size"},
        {"bRAID6Support", "RAID6 Support"},
        {"bFlags2", "Flags 2"},
        {"bActiveI2cConfiguration", "Active I2c Configuration"},
        {"serial_number", "Serial Number"},
        {"ONLINE_FIRMWARE_ACTIVATION_STATUS", "ONLINE FIRMWARE ACTIVATION STATUS"},
        // Edges of the rules.
        {"my_Name", "My  Name"},
        {"u8.lower_case", " lower Case"},
        {"u8", ""},
        {"u16", ""},
        {"", ""},
        {"pdwValue", "Pdw Value"},
        {"ps8Value", "Ps 8 Value"},
        {"pu8Value", "Value"},
        {"pu16Value", "Value"},
        {"s8Value", "Value"},
        {"dValue", "D Value"},
        {"bPCIePCIeLanes", "PCIe PC Ie Lanes"},
        {"bx", "Bx"},
        {"wX9y", "X9y"},
        {"w9Lanes", "W 9 Lanes"},
        {"wX", "X"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_STREQ(DC_GetPropertyReadableName(report_, c.identifier), c.readable);
    }
    // A null identifier gives the same empty string as an empty one, and neither is logged.
    EXPECT_STREQ(DC_GetPropertyReadableName(report_, nullptr), "");
    EXPECT_TRUE(captured().empty()) << all_log();
}

// The returned pointer is the report's own scratch buffer. The second call overwrites it, so the
// first pointer now reads "Count"; a caller that needs a name longer has to copy it.
TEST_F(Report, ReadableNameLivesInTheReportUntilTheNextCall) {
    const char* first = DC_GetPropertyReadableName(report_, "bFlags");
    EXPECT_EQ(first, report_->scratch_prop_name);
    DC_GetPropertyReadableName(report_, "wCount");
    EXPECT_STREQ(first, "Count");
}

// A report remembers the names it has made: a text met again at the same
// address or at another gives its name, and a text changed in place gives the
// name of what it holds now, however many names the report has met.
TEST_F(Report, ReadableNamesFollowTheTextNotItsAddress) {
    // One buffer for many texts: the address stays the same while the content changes, so a lookup
    // by address alone would return an old name.
    char reused[32];
    struct Step {
        const char* text;
        const char* readable;
    };
    // Neighbouring texts such as "bFlags" and "bFlags2" differ only at the end, so a match on a
    // common beginning would be noticed. Repeats check that a known text is found again after
    // others came between.
    const Step kInPlace[] = {
        {"bFlags2", "Flags 2"}, {"wCount", "Count"},         {"bFlags2", "Flags 2"},
        {"bFlags", "Flags"},    {"bFlags2", "Flags 2"},      {"u8", ""},
        {"wCount", "Count"},    {"my_Name", "My  Name"},     {"wCount", "Count"},
    };
    // In the second round every text has been met before, so remembered names are checked as well
    // as new ones.
    for (int round = 0; round < 2; ++round) {
        for (const Step& s : kInPlace) {
            SCOPED_TRACE(s.text);
            std::strcpy(reused, s.text);
            EXPECT_STREQ(DC_GetPropertyReadableName(report_, reused), s.readable);
            // The same text at a second address must give the same name.
            const std::string elsewhere = s.text;
            EXPECT_STREQ(DC_GetPropertyReadableName(report_, elsewhere.c_str()), s.readable);
        }
    }

    // More distinct names than any table a report keeps, twice over, through
    // one buffer and through texts of their own, with every prefix kind.
    const char* const kPrefixes[] = {"b", "dw", "u16", ""};
    // The prefix changes with i modulo 4, for example "bName0", "dwName1", "u16Name2" and "Name3".
    // Since the prefix is dropped, text i always reads "Name i".
    auto text = [&](uint32_t i) { return std::string(kPrefixes[i % 4]) + "Name" + std::to_string(i); };
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < 5000; ++i) texts.push_back(text(i));
    for (int round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            const std::string readable = "Name " + std::to_string(i);
            std::strcpy(reused, texts[i].c_str());
            // ASSERT and not EXPECT, so the first mismatch ends the test instead of repeating over
            // thousands of names.
            ASSERT_EQ(std::string(DC_GetPropertyReadableName(report_, reused)), readable);
            ASSERT_EQ(std::string(DC_GetPropertyReadableName(report_, texts[i].c_str())), readable);
        }
    }
    // The first few texts come back after 5000 others and must still give their names, whether or
    // not the report still remembers them.
    for (const Step& s : kInPlace) EXPECT_STREQ(DC_GetPropertyReadableName(report_, s.text), s.readable);

    // Every call leaves the whole scratch clear past the name.
    DC_GetPropertyReadableName(report_, "bInternalConnectorPCIeRateLimitDefault");
    // The short name follows a long one on purpose: if only a terminator were written after "X",
    // the rest of the long name would remain behind it.
    DC_GetPropertyReadableName(report_, "wX");
    // Built with an explicit length, the string includes the NUL bytes, so the comparison covers
    // the whole array and does not stop at the first terminator.
    EXPECT_EQ(std::string(report_->scratch_prop_name, sizeof report_->scratch_prop_name),
              "X" + std::string(sizeof report_->scratch_prop_name - 1, '\0'));
    EXPECT_TRUE(captured().empty()) << all_log();
}

TEST_F(Report, LongNamesAreCutAtEightyAndLogged) {
    struct Case {
        const char* name;
        std::string identifier;
        std::string readable;
        bool too_long;    // the name itself exceeds 80 characters
        bool incomplete;  // its conversion did not fit
    };
    // The two faults are independent. "bA" and 79 letters make 81 characters, too long as given,
    // yet 80 remain without the prefix and fit. 79 letters and "B" make 80, which is allowed, but
    // the added blank takes the 80th place and the B is lost.
    const Case kCases[] = {
        {"81 letters", "b" + std::string(80, 'a'), "B" + std::string(79, 'a'), true, true},
        {"a prefix and 80 letters", "bA" + std::string(79, 'a'), "A" + std::string(79, 'a'), true, false},
        {"81 characters without prefix", std::string(81, 'x'), "X" + std::string(79, 'x'), true, true},
        {"exactly 80 characters", std::string(80, 'x'), "X" + std::string(79, 'x'), false, false},
        {"words grow past 80", std::string(40, 'a') + std::string(20, 'A') + "Bc" + std::string(20, 'a'),
         "A" + std::string(39, 'a') + " " + std::string(20, 'A') + " " + "Bc" + std::string(16, 'a'), true, true},
        {"a blank taking the 80th place ends the name", std::string(79, 'a') + "Bcd", "A" + std::string(78, 'a') + " ",
         true, true},
        {"conversion needs 81 of a 79-character name", std::string(78, 'a') + "B", "A" + std::string(77, 'a') + " B",
         false, false},
        {"conversion needs 81 of an 80-character name", std::string(79, 'a') + "B", "A" + std::string(78, 'a') + " ",
         false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // logged() looks through everything captured, so a line left from the case before would
        // count for this one.
        captured().clear();
        const char* out = DC_GetPropertyReadableName(report_, c.identifier.c_str());
        EXPECT_EQ(std::string(out), c.readable);
        // The scratch holds 80 characters, and index 80 must remain the terminator even when the
        // name was cut.
        EXPECT_EQ(report_->scratch_prop_name[80], '\0');
        // The expected flag is compared with the result, so a line that appears without cause
        // fails just like one that is missing.
        EXPECT_EQ(logged("failed: Not enough scratch space for property " + c.identifier + "\n") &&
                      logged("Assertion 'sizeof(((PDIAG_REPORT)0)->scratch_prop_name) > OV_strnlen_s(name, "
                             "MAX_DATA_NAME_SIZE)'"),
                  c.too_long);
        EXPECT_EQ(logged("Assertion 'i == n' failed: Not enough scratch space for property " + c.identifier + "\n"),
                  c.incomplete);
    }
    // A name that does not fit is cut and logged at every call, not once.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        captured().clear();
        for (int call = 0; call < 3; ++call)
            EXPECT_EQ(std::string(DC_GetPropertyReadableName(report_, c.identifier.c_str())), c.readable);
        // Each fault writes one line per call. A name with both faults gives 3 * 2 = 6 lines and
        // one with neither gives none, so a remembered name must not swallow the log.
        EXPECT_EQ(captured().size(), 3u * ((c.too_long ? 1 : 0) + (c.incomplete ? 1 : 0))) << all_log();
    }
}

// ---------------------------------------------------------------------------
// Bitmap tables

TEST_F(Report, BitmapTablesHaveOneRowPerSetBit) {
    install_all(report_);
    struct Case {
        const char* name;
        void (*emit)(PDIAG_REPORT, const char*, const void*, uint32_t, const char*);
        const char* cell;
        std::vector<uint8_t> bitmap;
        std::vector<uint64_t> rows;
    };
    // Bit n lies in byte n / 8 at position n % 8, lowest bit first. 0x80 in byte 7 is 7 * 8 + 7 =
    // 63, while 0x81 and 0x02 give 0, 7 and 8 + 1 = 9.
    const Case kCases[] = {
        {"only bit 63 of eight bytes", _DIAG_LD_BITMAP_TABLE, "Logical Drive", {0, 0, 0, 0, 0, 0, 0, 0x80}, {63}},
        {"no bit set", _DIAG_LD_BITMAP_TABLE, "Logical Drive", {0, 0, 0, 0}, {}},
        {"bays in byte order", _DIAG_SE_BAY_BITMAP_TABLE, "Bay Numbers", {0x81, 0x02}, {0, 7, 9}},
        {"empty bitmap", _DIAG_SE_BAY_BITMAP_TABLE, "Bay Numbers", {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        // For the empty vector data() may be null, so with a size of 0 the emitter must not read
        // through the pointer.
        c.emit(report_, "Map", c.bitmap.data(), static_cast<uint32_t>(c.bitmap.size()), nullptr);
        ASSERT_GE(calls().size(), 2u);
        const Call& open = calls().front();
        EXPECT_EQ(open.level, 8);
        EXPECT_EQ(open.type, DIAG_TYPE_RAW);
        EXPECT_EQ(open.size, c.bitmap.size());
        EXPECT_EQ(open.element_size, 1);
        // The table has to close with the same arguments it was opened with, also when no row came
        // between.
        Call close = open;
        close.start = false;
        EXPECT_EQ(calls().back(), close);
        std::vector<uint64_t> rows;
        for (const Call& cell : of_level(10)) {
            if (!cell.start) continue;
            EXPECT_EQ(cell.name, c.cell);
            EXPECT_EQ(cell.size, 2u);
            rows.push_back(cell.value);
        }
        EXPECT_EQ(rows, c.rows);
        // Each row has a start and an end call, hence twice the number of set bits.
        EXPECT_EQ(of_level(9).size(), 2 * c.rows.size());
    }
}

TEST_F(Report, BitmapOfMoreBytesThanBitNumbersCoverEndsItsRows) {
    // Bits are numbered in 16 bits: a longer bitmap cannot make the count wrap.
    install_all(report_);
    std::vector<uint8_t> bitmap(8200, 0);
    bitmap[0] = 0x01;
    // 8190 * 8 + 7 = 65527. One byte more would still be numbered in part by 16 bits, but the rows
    // end with byte 8190, after 8191 bytes.
    bitmap[8190] = 0x80;  // bit 65527, the last that can be numbered
    // Its first bit would be 8199 * 8 = 65592. Wrapped at 65536 that is 56, so a wrapping counter
    // would show up as the extra rows 56 to 63.
    bitmap[8199] = 0xFF;  // beyond it
    _DIAG_LD_BITMAP_TABLE(report_, "Map", bitmap.data(), static_cast<uint32_t>(bitmap.size()), nullptr);
    std::vector<uint64_t> rows;
    for (const Call& cell : of_level(10))
        if (cell.start) rows.push_back(cell.value);
    EXPECT_EQ(rows, (std::vector<uint64_t>{0, 65527}));
    // The table still states the full size of 8200 bytes; only its rows stop early.
    EXPECT_EQ(of_level(8).front().size, 8200u);
    EXPECT_TRUE(logged("Bitmap Map of 8200 bytes is longer than 8191 bytes")) << all_log();
}

// The "Device" cell of a physical-device bitmap: what the device is, its size,
// interface, recording, sector format, encryption, medium and location.
class DeviceText : public kvtest::CdaTest {
public:
    // The default controller without its devices, whose drives report whether
    // they are self-encrypting.
    void fresh() {
        restart();
        sim::config::without_server_devices(ctrl());
        fx().identify().put_u16(sim::fixture::identify::kMaximumPhysicalDevicesSupported, 384);
        sim::fixture::FeaturePages pages = sim::fixture::default_feature_pages();
        pages.page(0x6, 0x1, {0x00, 0x10, 0x00});
        fx().feature_pages(pages);
    }
    // A disk at number 9 on port 1I, box 1, bay 3.
    sim::Buffer& device(uint8_t type, uint32_t blocks, uint16_t block_size = 512) {
        namespace pdr = sim::config::pd;
        // The drive's own buffer is returned, so a case can chain further fields and overwrite
        // those set here, as the SEP and expander cases do with the device flags.
        return sim::config::lay_out_drive(ctrl(), 9, type, "SN9", blocks, 0)
            .put_u16(pdr::kBlockSize, block_size)
            .put_u8(pdr::kDeviceFlags, 0x01)
            .put_text(pdr::kPhysicalPort, "1I", 2)
            .put_u8(pdr::kPhysicalBox, 1)
            .put_u8(pdr::kPhysicalBay, 3);
    }
    // Gives the lambdas of the case table, which are not members, a way to the controller.
    sim::Controller& target() { return ctrl(); }
    // Call it after the case has laid out its device, since init() runs here. A failed lookup
    // gives "(no cell)" and not an empty text, so it cannot be mistaken for a cell without
    // content.
    std::string text_of_device_9() {
        EXPECT_EQ(init(), 1u);
        PDIAG_REPORT report = DC_CreateDiagnosticReport(cda());
        install_all(report);
        calls().clear();
        // 0x02 in the second byte is bit 8 + 1 = 9, the number the drive was laid out with.
        const uint8_t bitmap[2] = {0x00, 0x02};
        _DIAG_PD_BITMAP_TABLE(report, "Drives", bitmap, sizeof bitmap, nullptr);
        // The report is gone before the calls are read, so they must hold copies of the texts and
        // not pointers into the report.
        DC_DestroyDiagnosticReport(report);
        std::string text = "(no cell)";
        const std::vector<Call> cells = of_level(10);
        // One row of two cells gives four calls: start and end of "Number", then start and end of
        // "Device". Index 2 is therefore the start of the device cell.
        if (cells.size() == 4 && cells[0].name == "Number" && cells[0].value == 9 && cells[2].name == "Device")
            text = cells[2].text;
        calls().clear();
        return text;
    }
};

TEST_F(DeviceText, NamesWhatTheDeviceIs) {
    namespace pdr = sim::config::pd;
    struct Case {
        const char* name;
        void (*lay_out)(DeviceText&);
        const char* text;
    };
    // Sizes are blocks times block size in decimal units: 585937500 * 512 is 300 GB and 3750748848
    // * 512 is about 1.9 TB. Exactly 10^12 bytes, 244140625 * 4096, still reads "1000 GB". A size
    // of zero reads "?". SEP and expander show port and box but no bay.
    const Case kCases[] = {
        {"SAS solid-state, 512e, self-encrypting",
         [](DeviceText& t) {
             t.device(2, 3750748848u)
                 .put_u32(pdr::kRPM, 1)
                 .put_u16(pdr::kExtraDeviceFlags, 0x20)
                 .put_u8(pdr::kLogicalBlocksPerPhysicalBlock, 3)
                 .put_u32(pdr::kDriveFeatureFlags, 0x1);
         },
         "Physical Drive (1.9 TB SAS 512e SED SSD) 1I:1:3"},
        {"SATA rotating", [](DeviceText& t) { t.device(1, 585937500u).put_u32(pdr::kRPM, 7200); },
         "Physical Drive (300 GB SATA HDD) 1I:1:3"},
        {"NVMe solid state is never marked SSD; 4096 on 4096 is 4kn",
         [](DeviceText& t) { t.device(9, 244140625u, 4096); }, "Physical Drive (1000 GB NVME 4kn) 1I:1:3"},
        {"host-managed shingled",
         [](DeviceText& t) {
             t.device(2, 2929687500u).put_u32(pdr::kRPM, 7200).put_u32(pdr::kMiscDriveFlags, 1u << 12);
         },
         "Physical Drive (1.5 TB SAS SMR-HM HDD) 1I:1:3"},
        {"no size", [](DeviceText& t) { t.device(2, 0).put_u32(pdr::kRPM, 7200); },
         "Physical Drive (? SAS HDD) 1I:1:3"},
        {"SEP", [](DeviceText& t) { t.device(6, 0).put_u8(pdr::kDeviceFlags, 0x02); }, "SEP 1I:1"},
        {"expander", [](DeviceText& t) { t.device(5, 0).put_u8(pdr::kDeviceFlags, 0x02); }, "Expander 1I:1"},
        {"another kind of device", [](DeviceText& t) { t.device(8, 0); }, "Unknown"},
        {"no identify data",
         [](DeviceText& t) {
             // Here the identify command itself is answered with an error and no drive is laid
             // out, so the text has to come from the fallback.
             t.target().set_bmic_error(sim::fixture::cmd::kIdentifyPhysicalDrive, 9u << 24, 0,
                                       sim::Reply::illegal_request());
         },
         "Unknown"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, or the drive or the error reply of the case before would
        // still be in place.
        fresh();
        c.lay_out(*this);
        EXPECT_EQ(text_of_device_9(), c.text);
    }
}

// ---------------------------------------------------------------------------
// The recorder: a tree, its nesting checks and its JSON

// Closes a controller section the way the library does.
void kv_end_controller(PDIAG_REPORT r) {
    // The same type and number as the section the test opens, so the closing itself matches and
    // only the absent blocks are left to report.
    const _DC_device_descriptor controller{.device_type = 1, .device_number = 0};
    r->device_structure.end(r->controller_handle, &controller);
}

class Recorded : public Report {
protected:
    void SetUp() override {
        // The base comes first because it provides the report that the recorder attaches to.
        Report::SetUp();
        recorder_ = kvreport_create();
        ASSERT_NE(recorder_, nullptr);
        ASSERT_EQ(kvreport_attach(recorder_, report_), 1);
    }
    void TearDown() override {
        // The reverse of SetUp: the recorder is detached while both it and the report still exist,
        // then destroyed, and the report goes last.
        kvreport_detach(recorder_, report_);
        kvreport_destroy(recorder_);
        Report::TearDown();
    }
    std::vector<std::string> violations() const {
        std::vector<std::string> v;
        for (size_t i = 0; i < kvreport_violation_count(recorder_); ++i) v.push_back(kvreport_violation(recorder_, i));
        return v;
    }
    kvreport* recorder_ = nullptr;
};

TEST_F(Recorded, GeneratedReportPassesTheNestingChecks) {
    DC_GenerateDiagnosticReport(report_);
    kvreport_finish(recorder_);
    EXPECT_EQ(violations(), std::vector<std::string>{});
    json_object* tree = kvreport_tree(recorder_);
    // Other devices are nested inside the controller's blocks, so a well-formed report has a
    // single root.
    ASSERT_EQ(json_object_array_length(tree), 1u);
    // json-c hands out borrowed references here and below. The tree stays with the recorder and
    // must not be released by the test.
    json_object* controller = json_object_array_get_idx(tree, 0);
    json_object* kind = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(controller, "kind", &kind));
    EXPECT_STREQ(json_object_get_string(kind), "device");
    json_object* children = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(controller, "children", &children));
    EXPECT_EQ(json_object_array_length(children), 3u);
}

TEST_F(Recorded, FaultsOfNestingAreFound) {
    // How much is opened before the faulty calls: nothing, the section of device 1/0, or that
    // section and its list of buffers.
    enum Where { kNowhere, kControllerSection, kControllerBuffers };
    struct Case {
        const char* name;
        Where where;
        void (*emit)(PDIAG_REPORT);
        const char* violation;
    };
    const Case kCases[] = {
        {"a property outside every section", kNowhere, [](PDIAG_REPORT r) { DIAG_INTEGER(r, "X", 1, 1, nullptr); },
         "property outside the controller section"},
        {"a property directly in a list of buffers", kControllerBuffers,
         [](PDIAG_REPORT r) { DIAG_INTEGER(r, "X", 1, 1, nullptr); }, "property in a list of buffers"},
        {"a buffer closed with another size", kControllerBuffers,
         [](PDIAG_REPORT r) {
             START_DIAG_BUFFER(r, "B", 4);
             // Opened with 4 and closed with 5: the recorder compares the arguments of both ends,
             // not just the nesting.
             END_DIAG_BUFFER(r, "B", 5);
         },
         "buffer ends with other arguments"},
        {"a table row never closed", kControllerBuffers,
         [](PDIAG_REPORT r) {
             START_DIAG_BUFFER(r, "B", 4);
             START_DIAG_INTEGER_TABLE(r, "T", 0, 1, nullptr);
             START_DIAG_TABLE_ROW(r);
             // The row is still open when its table ends, so the fault is reported at this call.
             END_DIAG_INTEGER_TABLE(r, "T", 0, 1, nullptr);
         },
         "end of table while row is open"},
        {"a cell directly in a table", kControllerBuffers,
         [](PDIAG_REPORT r) {
             START_DIAG_BUFFER(r, "B", 4);
             START_DIAG_INTEGER_TABLE(r, "T", 0, 1, nullptr);
             // No row was opened, so the cell has the table as its direct parent.
             DIAG_TABLE_INTEGER(r, "C", 0, 1);
             END_DIAG_INTEGER_TABLE(r, "T", 0, 1, nullptr);
             END_DIAG_BUFFER(r, "B", 4);
         },
         "cell in a table"},
        {"a buffer in a nested buffer", kControllerBuffers,
         [](PDIAG_REPORT r) {
             START_DIAG_BUFFER(r, "A", 1);
             START_DIAG_BUFFER(r, "B", 1);
             // A buffer may hold another, B in A, but a third level is a fault.
             START_DIAG_BUFFER(r, "C", 1);
             END_DIAG_BUFFER(r, "C", 1);
             END_DIAG_BUFFER(r, "B", 1);
             END_DIAG_BUFFER(r, "A", 1);
         },
         "a buffer inside a nested buffer"},
        {"a message of another device", kControllerSection,
         [](PDIAG_REPORT r) {
             const _DC_device_descriptor other{.device_type = 5, .device_number = 2};
             START_DIAG_MESSAGES(r);
             _DIAG_MESG(r, &other, 1, 2, "text");
             END_DIAG_MESSAGES(r);
         },
         "a message of device 5/2 in the section of 1/0"},
        {"a message of an unknown severity", kControllerSection,
         [](PDIAG_REPORT r) {
             const _DC_device_descriptor self{.device_type = 1, .device_number = 0};
             START_DIAG_MESSAGES(r);
             _DIAG_MESG(r, &self, 1, 3, "text");
             END_DIAG_MESSAGES(r);
         },
         "message severity 3"},
        {"a controller section without its blocks", kControllerSection, [](PDIAG_REPORT r) { kv_end_controller(r); },
         "device 1/0 holds other blocks than its type has"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Several cases leave blocks open on purpose. The reset drops those and the earlier
        // violations, so each case starts from an empty tree.
        kvreport_reset(recorder_);
        const _DC_device_descriptor controller{.device_type = 1, .device_number = 0};
        // The handlers are called directly, because a generated report would open and close
        // complete sections and leave no place for the fault.
        if (c.where != kNowhere) report_->device_structure.start(cda(), &controller);
        if (c.where == kControllerBuffers) report_->structures.start(cda());
        c.emit(report_);
        const std::vector<std::string> found = violations();
        bool seen = false;
        // One fault can lead to others, so the expected text may be part of any violation found,
        // not necessarily the first.
        for (const std::string& v : found) seen = seen || v.find(c.violation) != std::string::npos;
        EXPECT_TRUE(seen) << (found.empty() ? "no violation" : found.front());
    }
}

TEST_F(Recorded, JsonCarriesWideIntegersAsTextAndBytesAsHex) {
    START_DIAG_BUFFER(report_, "B", 8);
    // This is 2^64 - 1. JSON readers that hold numbers as doubles lose digits above 2^53, so the
    // exact digits are checked.
    DIAG_INTEGER(report_, "Big", 0xFFFFFFFFFFFFFFFFull, 8, nullptr);
    static const uint8_t kRaw[3] = {0x00, 0xAB, 0x10};
    _DIAG_RAW(report_, "Raw", kRaw, 1, 3, nullptr);
    // The byte 0xFF never occurs in UTF-8. The JSON shows the replacement character U+FFFD in its
    // place, bytes EF BF BD, and the hex member keeps the original 6f 6b ff.
    _DIAG_STRG(report_, "Name", "ok\xFF", 3, nullptr);
    END_DIAG_BUFFER(report_, "B", 8);
    json_object* parsed = json_tokener_parse(kvreport_json(recorder_, 0));
    ASSERT_NE(parsed, nullptr);
    json_object* sections = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(parsed, "sections", &sections));
    json_object* buffer = json_object_array_get_idx(sections, 0);
    json_object* children = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(buffer, "children", &children));
    // Returns a copy, and "(absent)" for a missing key, so a missing member fails as a readable
    // mismatch instead of passing a null pointer to std::string.
    auto member = [&](size_t i, const char* key) {
        json_object* v = nullptr;
        json_object_object_get_ex(json_object_array_get_idx(children, i), key, &v);
        return std::string(v ? json_object_get_string(v) : "(absent)");
    };
    EXPECT_EQ(member(0, "value"), "18446744073709551615");
    EXPECT_EQ(member(1, "value"), "00ab10");
    EXPECT_EQ(member(2, "value"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(member(2, "value_hex"), "6f6bff");
    // Only the parsed root is owned here. Releasing it also ends sections, buffer and children,
    // which are borrowed from it, so this has to come last.
    json_object_put(parsed);
}

}  // namespace
