// The debug log: who gets through, what the host receives, hex dumps.
#include <cstring>
#include <regex>
#include <string>

#include "kv_test.h"

using kvtest::captured;

namespace {

// The log's level, masks and callback are process-wide state, so the cases below lean on the state
// the base fixture sets up: level 3, all masks open and kvtest::capture installed as the callback.
// Messages then land in captured(), where a test reads back level, category and text. A test that
// changes a mask or the level has to do so before it logs, because admission is decided at the
// call.
class DebugLog : public kvtest::LogTest {};

// The state the library has at load: per-level masks closed, global mask open.
void close_level_masks() {
    // The global setter has to come first: it overwrites the masks of levels 1 to 10 too, so
    // calling it after the loop would open them again.
    SC_SetDebugLogMask(0xFFFFFFFFu);
    for (uint8_t level = 1; level <= 10; ++level) SC_SetDebugLogLevelMask(level, 0);
}

// Each row is judged twice, by what reaches the callback and by what _SC_DebugLogPredicate
// answers, so the two paths cannot drift apart. A category is admitted when it shares a bit with
// the level's mask: 0x2 against 0x6 leaves 0x2, against 0x4 leaves nothing. Category 0 has no bits
// to share and passes as long as the mask is not 0.
TEST_F(DebugLog, PredicateAdmitsByLevelMaskAndCallback) {
    struct Case {
        const char* name;
        uint8_t level, current;
        bool close_masks;         // masks as at load
        int level_mask_override;  // -1: leave, else mask of the message's level
        uint32_t global_mask;
        uint32_t category;
        bool callback;
        bool delivered;
        // Category bits the callback should receive; stays 0 in rows where nothing is delivered.
        uint32_t bits;
    };
    const Case cases[] = {
        {"level 0 is never delivered", 0, 3, false, -1, ~0u, 0, true, false, 0},
        {"level above the current one", 4, 3, false, -1, ~0u, 0, true, false, 0},
        {"level equal to the current one", 3, 3, false, -1, ~0u, 0, true, true, 0},
        {"level below the current one", 1, 3, false, -1, ~0u, 0, true, true, 0},
        {"per-level mask 0 silences category 0", 3, 3, false, 0, ~0u, 0, true, false, 0},
        {"category bit admitted by the mask", 2, 3, false, 0x6, ~0u, 0x2, true, true, 0x2},
        {"category bit outside the mask", 2, 3, false, 0x4, ~0u, 0x2, true, false, 0},
        {"masks closed at load", 2, 3, true, -1, ~0u, 0, true, false, 0},
        {"level above 10 judged by the global mask", 11, 11, true, -1, ~0u, 0, true, true, 0},
        {"level above 10 with global mask 0", 11, 11, false, -1, 0, 0, true, false, 0},
        {"no callback installed", 1, 3, false, -1, ~0u, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopens all masks, so that a row does not inherit the closed masks of the row before it.
        SC_SetDebugLogMask(0xFFFFFFFFu);
        if (c.close_masks) close_level_masks();
        if (c.global_mask != ~0u) {
            // The global setter also sets every level's mask; restore those.
            SC_SetDebugLogMask(c.global_mask);
            for (uint8_t level = 1; level <= 10; ++level) SC_SetDebugLogLevelMask(level, ~0u);
        }
        // Comes after the global setters, which would otherwise overwrite this level's own mask.
        if (c.level_mask_override >= 0) SC_SetDebugLogLevelMask(c.level, static_cast<uint32_t>(c.level_mask_override));
        SC_SetDebugLogLevel(c.current);
        SC_SetDebugCallback(c.callback ? kvtest::capture : nullptr);
        captured().clear();

        SC_DebugLog(c.level, c.category, "message %d\n", 7);

        // A start value that no row uses as a mask, so the check below fails if the predicate
        // leaves it unwritten. The mask is expected even for a refused message; level 0, for
        // instance, reports the global mask.
        uint32_t mask = 0xDEAD;
        const uint32_t admitted = _SC_DebugLogPredicate(c.level, c.category, &mask);
        EXPECT_EQ(admitted, c.delivered ? 1u : 0u);
        EXPECT_EQ(mask, SC_GetDebugLogLevelMask(c.level));
        if (c.delivered) {
            // Must be an ASSERT, since the lines after it index element 0. A failure here ends the
            // whole test, not just the row.
            ASSERT_EQ(captured().size(), 1u);
            EXPECT_EQ(captured()[0].level, c.level);
            EXPECT_EQ(captured()[0].category, c.bits);
            EXPECT_EQ(captured()[0].text, "message 7\n");
        } else {
            EXPECT_TRUE(captured().empty());
        }
    }
}

TEST_F(DebugLog, MaskSettersAndGetters) {
    // Setters hand back the value they replace, which lets a caller restore it later. The expected
    // old value is the open mask from the fixture.
    EXPECT_EQ(SC_SetDebugLogMask(0x00F0u), 0xFFFFFFFFu);
    for (uint8_t level = 1; level <= 10; ++level) EXPECT_EQ(SC_GetDebugLogLevelMask(level), 0x00F0u);
    EXPECT_EQ(SC_GetDebugLogMask(), 0x00F0u);

    EXPECT_EQ(SC_SetDebugLogLevelMask(3, 0x1u), 0x00F0u);
    EXPECT_EQ(SC_GetDebugLogLevelMask(3), 0x1u);
    // Level 4 still has the value from the global setter, so setting level 3 touched no neighbour.
    EXPECT_EQ(SC_GetDebugLogLevelMask(4), 0x00F0u);

    // Levels without a mask of their own change nothing and read the global mask.
    EXPECT_EQ(SC_SetDebugLogLevelMask(0, 0x5u), 0u);
    EXPECT_EQ(SC_SetDebugLogLevelMask(11, 0x5u), 0u);
    EXPECT_EQ(SC_GetDebugLogLevelMask(0), 0x00F0u);
    EXPECT_EQ(SC_GetDebugLogLevelMask(200), 0x00F0u);
    EXPECT_EQ(SC_GetDebugLogMask(), 0x00F0u);

    // 3 is the level in force when the test starts, and the callback returned below is likewise
    // the fixture's.
    EXPECT_EQ(SC_SetDebugLogLevel(9), 3);
    EXPECT_EQ(SC_GetDebugLogLevel(), 9);
    EXPECT_EQ(SC_SetDebugCallback(nullptr), &kvtest::capture);
}

// A category 0 message at level 1 is dropped while the masks are closed and passes after
// InitializeSysCore, with no mask setter called in between.
TEST_F(DebugLog, InitializeSysCoreOpensTheLevelMasks) {
    close_level_masks();
    SC_DebugLog(1, 0, "before\n");
    EXPECT_TRUE(captured().empty());
    InitializeSysCore();
    SC_DebugLog(1, 0, "after\n");
    ASSERT_EQ(captured().size(), 1u);
    EXPECT_EQ(captured()[0].text, "after\n");
    UnInitializeSysCore();  // changes nothing of the log state
    SC_DebugLog(1, 0, "still\n");
    // Nothing was cleared since "after", so two messages prove that "still" arrived as well.
    EXPECT_EQ(captured().size(), 2u);
}

TEST_F(DebugLog, LongMessagesAreDeliveredWhole) {
    // The lengths straddle 512 bytes: 511 characters plus the terminator just fill them, 512
    // characters need one byte more.
    for (size_t length : {511u, 512u, 600u, 5000u}) {
        SCOPED_TRACE(length);
        captured().clear();
        // The other conversions add four characters, 'y', '4', '2' and the newline, so 511 gives a
        // body of 507 and a message of exactly 511.
        const std::string body(length - 4, 'x');
        // Several conversions, so that formatting twice must not reuse a spent argument list.
        SC_DebugLog(1, 0, "%s%c%d\n", body.c_str(), 'y', 42);
        ASSERT_EQ(captured().size(), 1u);
        EXPECT_EQ(captured()[0].text, body + "y42\n");
    }
}

// Level 7 passes although the current level is 0 and its mask is closed, and category 0x30 arrives
// unmasked. A missing callback is the one condition here that still drops a message.
TEST_F(DebugLog, BypassIgnoresLevelAndMasks) {
    close_level_masks();
    SC_SetDebugLogLevel(0);
    _SC_DebugLogBypass(7, 0x30, "raw %u\n", 5u);
    ASSERT_EQ(captured().size(), 1u);
    EXPECT_EQ(captured()[0].level, 7u);
    EXPECT_EQ(captured()[0].category, 0x30u);
    EXPECT_EQ(captured()[0].text, "raw 5\n");

    SC_SetDebugCallback(nullptr);
    _SC_DebugLogBypass(1, 0, "dropped\n");
    _SC_LogDataBufferBypass(1, 0, "ab", 2);
    EXPECT_EQ(captured().size(), 1u);
}

// Hex columns count down from 0F to 00, so the byte at the lowest offset stands rightmost, next to
// the offset, while the text column runs left to right.
const std::string kHeader =
    "\n0F 0E 0D 0C 0B 0A 09 08 07 06 05 04 03 02 01 00 |      | 0123456789ABCDEF\n"
    "----------------------------------------------- + ---- + ----------------\n";

TEST_F(DebugLog, HexDumpLayout) {
    uint8_t data[20];
    // Gives 0x11 times the column, so 00, 22, 33 up to FF, with 'A' at offset 1. Bytes from 0x88
    // up and 0x00 have no printable form and show as dots.
    for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i == 1 ? 'A' : 0x10 * (i % 16) + i % 16);
    data[17] = 'z';

    struct Case {
        const char* name;
        uint32_t size;
        std::string expected;
    };
    // An empty buffer still produces one message, the header alone. In the 20-byte case the last
    // row lacks 12 bytes, and 12 cells of 3 characters make the 36 spaces that keep the columns
    // aligned.
    const Case cases[] = {
        {"no data", 0, kHeader},
        {"one full row", 16, kHeader + "FF EE DD CC BB AA 99 88 77 66 55 44 33 22 41 00 | 0000 | .A\"3DUfw........\n"},
        {"a full row and four bytes", 20,
         kHeader + "FF EE DD CC BB AA 99 88 77 66 55 44 33 22 41 00 | 0000 | .A\"3DUfw........\n" +
             std::string(36, ' ') + "33 22 7A 00 | 0010 | .z\"3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captured().clear();
        SC_LogDataBuffer(2, 0, data, c.size);
        ASSERT_EQ(captured().size(), 1u);
        EXPECT_EQ(captured()[0].level, 2u);
        EXPECT_EQ(captured()[0].text, c.expected);
    }
}

TEST_F(DebugLog, HexDumpRowsPastFourHexDigitsOfOffset) {
    // 0x10001 bytes are 4096 full rows and one byte more, which puts the last row at offset
    // 0x10000, the first to need five digits.
    std::vector<uint8_t> data(0x10001, 'k');
    SC_LogDataBuffer(1, 0, data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_EQ(captured().size(), 1u);
    const std::string& text = captured()[0].text;
    const std::string last_row = std::string(3 * 15, ' ') + "6B | 10000 | k\n";
    // Without this check a short text would make the subtraction below wrap around.
    ASSERT_GE(text.size(), last_row.size());
    EXPECT_EQ(text.substr(text.size() - last_row.size()), last_row);
    EXPECT_NE(text.find("| FFF0 | kkkkkkkkkkkkkkkk\n"), std::string::npos);
}

// The first dump fails on the level, 2 above 1. The second has an admitted level but a mask of 0.
TEST_F(DebugLog, HexDumpFollowsThePredicate) {
    SC_SetDebugLogLevel(1);
    SC_LogDataBuffer(2, 0, "ab", 2);
    SC_SetDebugLogLevelMask(1, 0);
    SC_LogDataBuffer(1, 0, "ab", 2);
    EXPECT_TRUE(captured().empty());
}

TEST_F(DebugLog, AssertionLineFormat) {
    SC_THREAD_HANDLE* handle = nullptr;
    ASSERT_EQ(_SC_ThreadHandleCreate(&handle), 1u);
    // Starting a handle that has only been created fails with 0 and logs the failed assertion at
    // level 1.
    EXPECT_EQ(_SC_ThreadStart(handle), 0u);
    // Released before the ASSERT below, which could leave the test early and leak the handle.
    _SC_ThreadHandleDestroy(handle);
    ASSERT_EQ(captured().size(), 1u);
    EXPECT_EQ(captured()[0].level, 1u);
    // The source line is matched as any digits, so edits to the library do not break the test.
    // regex_match has to cover the whole text, newline included.
    EXPECT_TRUE(std::regex_match(captured()[0].text,
                                 std::regex("_SC_ThreadStart:[0-9]+: Assertion 'handle->handle != 0' failed: "
                                            "Failed to start thread\n")))
        << captured()[0].text;
}

}  // namespace
