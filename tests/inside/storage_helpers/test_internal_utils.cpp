// Hidden helpers of the storage layer that no exported call reaches in full:
// controller text fields, the character filter, bit counts and sense decoding.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "korvn_utils.h"
#include "kv_test.h"

namespace {

class InternalUtils : public kvtest::LogTest {};

// Runs the text conversion over one table of flag combinations. The source is passed with its size
// and may contain NUL bytes, so it is a std::string and not a C string.
TEST_F(InternalUtils, FieldToString) {
    struct Case {
        const char* name;
        std::string source;
        uint32_t destination_size;
        bool trim_leading, trim_trailing, keep_non_alphanumeric, keep_non_printable;
        char replacement;
        const char* text;
    };
    using namespace std::string_literals;
    // A replacement of 0 means that a rejected character is dropped; any other value takes its
    // place, so "A-B" gives "A_B" with '_'. A NUL ends the text wherever it stands and is not
    // skipped as leading white space. Literals such as "A\x01" "B" are split because a hexadecimal
    // escape would otherwise take in the B as a further digit.
    const Case cases[] = {
        {"padded with spaces, then NUL bytes", "ABC123      \0\0\0\0"s, 32, true, true, true, true, 0, "ABC123"},
        {"only spaces", std::string(16, ' '), 32, true, true, true, true, 0, ""},
        {"only NUL bytes", std::string(8, '\0'), 32, true, true, true, true, 0, ""},
        {"alphanumeric only, no trimming", "A-B ", 32, false, false, false, false, 0, "AB"},
        {"inner spaces stay", "  FW 1.2  ", 32, true, true, true, true, 0, "FW 1.2"},
        {"leading spaces kept without trim", "  X", 32, false, true, true, true, 0, "  X"},
        {"trailing spaces kept without trim", "X  ", 32, true, false, true, true, 0, "X  "},
        {"trailing NUL bytes dropped without trim", "X \0\0"s, 32, false, false, true, true, 0, "X "},
        {"leading white space of any kind", "\t\r\nX", 32, true, true, true, true, 0, "X"},
        {"copy stops at a NUL byte", "AB\0CD"s, 32, true, true, true, true, 0, "AB"},
        {"NUL byte first with trim", "\0ABC"s, 32, true, true, true, true, 0, ""},
        {"NUL byte first without trim", "\0ABC"s, 32, false, false, true, true, 0, ""},
        {"replacement for non-alphanumeric", "A-B", 32, true, true, false, true, '_', "A_B"},
        {"non-alphanumeric trimmed at both ends", "--AB--", 32, true, true, false, true, 0, "AB"},
        {"replacement for non-printable",
         "A\x01"
         "B",
         32, true, true, true, false, '?', "A?B"},
        {"non-printable dropped",
         "A\x01"
         "B\x7F",
         32, true, true, true, false, 0, "AB"},
        {"bytes above 0x7F dropped",
         "\xFF"
         "A\xE9"
         "B\x80",
         32, true, true, true, false, 0, "AB"},
        {"bytes above 0x7F kept", "A\xE9", 32, true, true, true, true, 0, "A\xE9"},
        {"longer than the destination: cut, terminated", "ABCDEFGH", 4, true, true, true, true, 0, "ABC"},
        {"destination of one byte", "ABCDEFGH", 1, true, true, true, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The array is larger than the largest destination_size of 32, so there is always a filler
        // byte right after the part the function may write.
        char destination[40];
        std::memset(destination, 'x', sizeof destination);
        EXPECT_EQ(__OV_ConvertCharBufferToString(c.source.data(), static_cast<uint32_t>(c.source.size()), destination,
                                                 c.destination_size, c.trim_leading, c.trim_trailing,
                                                 c.keep_non_alphanumeric, c.keep_non_printable, c.replacement),
                  destination);
        EXPECT_STREQ(destination, c.text);
        // The whole destination is cleared, and nothing beyond it is touched.
        for (uint32_t i = static_cast<uint32_t>(std::strlen(destination)); i < c.destination_size; ++i)
            EXPECT_EQ(destination[i], '\0') << "byte " << i;
        // With a size of 4, for example, "ABC" and its NUL fill bytes 0 to 3, and byte 4 must
        // still be 'x'.
        EXPECT_EQ(destination[c.destination_size], 'x');
    }
}

TEST_F(InternalUtils, FieldToStringDegenerateArguments) {
    char destination[8];
    std::memset(destination, 'x', sizeof destination);
    // A source length of 0 still clears the whole destination, which is why all 8 bytes are
    // compared and not just the first.
    __OV_ConvertCharBufferToString("AB", 0, destination, sizeof destination, true, true, true, true, 0);
    EXPECT_EQ(std::string(destination, sizeof destination), std::string(sizeof destination, '\0'));

    std::memset(destination, 'x', sizeof destination);
    // A null source is treated as empty even though its stated length is 4.
    __OV_ConvertCharBufferToString(nullptr, 4, destination, sizeof destination, true, true, true, true, 0);
    EXPECT_STREQ(destination, "");

    std::memset(destination, 'x', sizeof destination);
    // A destination size of 0 leaves no room even for a terminator, so nothing may be written.
    __OV_ConvertCharBufferToString("AB", 2, destination, 0, true, true, true, true, 0);
    EXPECT_EQ(destination[0], 'x');

    EXPECT_EQ(__OV_ConvertCharBufferToString("AB", 2, nullptr, 8, true, true, true, true, 0), nullptr);
}

// A true second argument rejects everything but letters and digits, and a true third argument
// rejects what is not printable. This is the reverse of the keep_ flags of the conversion
// function, where true lets such characters pass.
TEST_F(InternalUtils, CharacterFilter) {
    EXPECT_EQ(__OV_FilterStringChar('a', true, true, '_'), 'a');
    EXPECT_EQ(__OV_FilterStringChar('-', true, false, '_'), '_');
    EXPECT_EQ(__OV_FilterStringChar('-', false, true, '_'), '-');
    EXPECT_EQ(__OV_FilterStringChar('\x07', false, true, '_'), '_');
    EXPECT_EQ(__OV_FilterStringChar('\x07', false, false, '_'), '\x07');
    // 0xC4 is negative where char is signed, and it must still be rejected by either filter and
    // not be taken for a letter.
    EXPECT_EQ(__OV_FilterStringChar('\xC4', true, false, 0), '\0');
    EXPECT_EQ(__OV_FilterStringChar('\xC4', false, true, 0), '\0');
}

TEST_F(InternalUtils, BitCounts) {
    EXPECT_EQ(__OV_PopCount(0), 0);
    EXPECT_EQ(__OV_PopCount(0xFFFFFFFFu), 32);
    EXPECT_EQ(__OV_PopCount(0x80000001u), 2);
    const uint8_t bytes[] = {0xFF, 0x01, 0x00, 0x80, 0x55};
    // 8 + 1 + 0 + 1 + 4 = 14 set bits. An empty range gives 0, and so does a null pointer,
    // whatever length comes with it.
    EXPECT_EQ(__OV_MemoryPopCount(bytes, sizeof bytes), 14u);
    EXPECT_EQ(__OV_MemoryPopCount(bytes, 0), 0u);
    EXPECT_EQ(__OV_MemoryPopCount(nullptr, 4), 0u);
}

// The low seven bits of byte 0 select the layout. In the fixed format (0x70, 0x71) the key is in
// byte 2 and the two codes are in bytes 12 and 13; in the descriptor format (0x72, 0x73) they are
// in bytes 1, 2 and 3.
TEST_F(InternalUtils, SenseDecoding) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sense;  // laid out from byte 0, rest zero
        uint8_t key, asc, ascq;
    };
    std::vector<uint8_t> fixed(18, 0);
    fixed[0] = 0x70;
    fixed[2] = 0x05;
    fixed[12] = 0x20;
    fixed[13] = 0x00;
    std::vector<uint8_t> fixed_deferred = fixed;
    fixed_deferred[0] = 0x71;
    // Only the low four bits are the key, so 0xF6 must decode to 6.
    fixed_deferred[2] = 0xF6;  // flag bits above the key
    fixed_deferred[12] = 0x3F;
    fixed_deferred[13] = 0x0E;
    std::vector<uint8_t> fixed_valid = fixed;
    fixed_valid[0] = 0xF0;  // VALID bit set
    // The unknown response code 0x7F comes with non-zero bytes at the positions of both layouts,
    // so the expected zeros show that neither was used.
    const Case cases[] = {
        {"fixed format", fixed, 5, 0x20, 0x00},
        {"fixed format, deferred, flags masked", fixed_deferred, 6, 0x3F, 0x0E},
        {"fixed format with the valid bit", fixed_valid, 5, 0x20, 0x00},
        {"descriptor format", {0x72, 0x05, 0x24, 0x00}, 5, 0x24, 0x00},
        {"descriptor format, deferred", {0x73, 0xF2, 0x04, 0x01}, 2, 0x04, 0x01},
        {"unknown response code", {0x7F, 0x05, 0x24, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x01}, 0, 0, 0},
        {"no sense", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t sense[32] = {};
        std::copy(c.sense.begin(), c.sense.end(), sense);
        bmic_request request{};
        request.sense_data = sense;
        request.sense_data_size = sizeof sense;
        request.scsi_status = 2;
        request.command_status = 0x1234;
        request.result = 0x80000003u;
        BMIC_SENSE_RESULT result;
        // The fill pattern exposes any checked member that the decoder leaves unset, including the
        // zeros expected when there is no usable sense.
        std::memset(&result, 0xAA, sizeof result);
        __OV_DecodeBMICSenseData(&request, &result);
        EXPECT_EQ(result.sense_key, c.key);
        EXPECT_EQ(result.asc, c.asc);
        EXPECT_EQ(result.ascq, c.ascq);
        // The statuses come from the request and not from the sense bytes, so they are the same in
        // every case, even the one without sense.
        EXPECT_EQ(result.scsi_status, 2);
        EXPECT_EQ(result.command_status, 0x1234);
        EXPECT_EQ(result.result, 0x80000003u);
    }
    EXPECT_EQ(kvtest::all_log(), "");
}

// The highest byte the fixed format needs is number 13, so at least 14 bytes are required. The
// array really has 14 and only the stated size is 13, which shows that the decision rests on
// sense_data_size.
TEST_F(InternalUtils, SenseBufferTooSmall) {
    uint8_t sense[14] = {0x70, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x01};
    bmic_request request{};
    request.sense_data = sense;
    request.sense_data_size = 13;
    request.scsi_status = 2;
    request.command_status = 7;
    request.result = 0x400000FFu;
    BMIC_SENSE_RESULT result;
    std::memset(&result, 0xAA, sizeof result);
    __OV_DecodeBMICSenseData(&request, &result);

    ASSERT_EQ(kvtest::captured().size(), 1u);
    const kvtest::LogLine& line = kvtest::captured()[0];
    EXPECT_EQ(line.level, 1u);
    // Only the beginning and the end of the message are compared, so the text between them may
    // change freely.
    const std::string prefix = "__OV_DecodeBMICSenseData:";
    const std::string suffix = ": Assertion 'bmic_request->sense_data_size > 13' failed: Sense buffer to small\n";
    EXPECT_EQ(line.text.compare(0, prefix.size(), prefix), 0) << line.text;
    // Checked first because the subtraction in the next line is unsigned and would wrap around on
    // a shorter text.
    ASSERT_GE(line.text.size(), suffix.size());
    EXPECT_EQ(line.text.substr(line.text.size() - suffix.size()), suffix);

    // The sense bytes are not read; the statuses still are.
    EXPECT_EQ(result.sense_key, 0);
    EXPECT_EQ(result.asc, 0);
    EXPECT_EQ(result.ascq, 0);
    EXPECT_EQ(result.scsi_status, 2);
    EXPECT_EQ(result.command_status, 7);
    EXPECT_EQ(result.result, 0x400000FFu);

    // Fourteen bytes are enough.
    kvtest::captured().clear();
    // The same request and result are used again, so the codes that were 0 after the first call
    // must now be filled in, and the cleared log has to stay empty.
    request.sense_data_size = 14;
    __OV_DecodeBMICSenseData(&request, &result);
    EXPECT_EQ(kvtest::all_log(), "");
    EXPECT_EQ(result.sense_key, 5);
    EXPECT_EQ(result.asc, 0x20);
    EXPECT_EQ(result.ascq, 0x01);
}

}  // namespace
