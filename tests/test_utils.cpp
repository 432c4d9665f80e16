// Shared utilities of the storage layer: conversions, checksums, searches,
// number helpers, byte order and the hex table printer.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvane.h"
#include "kv_test.h"

namespace {

// Uses the log fixture because one of the tests checks that start-up and shutdown write nothing to
// the log.
class Utils : public kvtest::LogTest {};

TEST_F(Utils, NumbersToText) {
    using Fn = char* (*)(uint64_t, char*);
    struct Case {
        const char* name;
        Fn fn;
        uint64_t value;
        const char* text;
    };
    // The maximum values give the longest text for each base. Binary needs 64 digits and a
    // terminator, 65 bytes, which fits the buffer of 80 used below.
    const Case cases[] = {
        {"binary 5", OV_ultoba, 5, "101"},
        {"binary 0", OV_ultoba, 0, "0"},
        {"binary max", OV_ultoba, UINT64_MAX, "1111111111111111111111111111111111111111111111111111111111111111"},
        {"octal 8", OV_ultooa, 8, "10"},
        {"octal max", OV_ultooa, UINT64_MAX, "1777777777777777777777"},
        {"decimal 0", OV_ultoa, 0, "0"},
        {"decimal 10", OV_ultoa, 10, "10"},
        {"decimal max", OV_ultoa, UINT64_MAX, "18446744073709551615"},
        {"hex 255", OV_ultoxa, 255, "FF"},
        {"hex 16", OV_ultoxa, 16, "10"},
        {"hex upper case, no leading zeros", OV_ultoxa, 0x00ABCDEF0123ull, "ABCDEF0123"},
        {"hex max", OV_ultoxa, UINT64_MAX, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[80];
        // Filling with a visible character exposes a missing terminator: the comparison would run
        // into the x's instead of stopping at a zero left there by chance.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.fn(c.value, buffer), buffer);
        EXPECT_STREQ(buffer, c.text);
        // A null buffer is answered with null and must not be written through.
        EXPECT_EQ(c.fn(c.value, nullptr), nullptr);
    }

    struct SignedCase {
        const char* name;
        int64_t value;
        const char* text;
    };
    // The most negative value is the hard one, since its magnitude 9223372036854775808 does not
    // fit a signed 64-bit integer and plain negation would overflow.
    const SignedCase signed_cases[] = {
        {"minus one", -1, "-1"},
        {"zero", 0, "0"},
        {"positive", 42, "42"},
        {"most negative", INT64_MIN, "-9223372036854775808"},
        {"most positive", INT64_MAX, "9223372036854775807"},
    };
    for (const SignedCase& c : signed_cases) {
        SCOPED_TRACE(c.name);
        char buffer[32];
        EXPECT_EQ(OV_ltoa(c.value, buffer), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    EXPECT_EQ(OV_ltoa(-5, nullptr), nullptr);
}

TEST_F(Utils, ArrayIdentifiers) {
    struct Case {
        uint32_t number;
        const char* id;
    };
    // Identifiers count without a zero digit: after Z comes AA, not BA. There are 26 of one letter
    // and 676 of two, so 701 is the last two-letter one and 702 starts at AAA. For 27, 27 % 26 = 1
    // gives the B and 27 / 26 - 1 = 0 gives the A before it.
    const Case cases[] = {{0, "A"},
                          {25, "Z"},
                          {26, "AA"},
                          {27, "AB"},
                          {51, "AZ"},
                          {52, "BA"},
                          {701, "ZZ"},
                          {702, "AAA"},
                          {18277, "ZZZ"},
                          {18278, "AAAA"},
                          {UINT32_MAX, "MWLQKWV"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(OV_ConvertNumberToArrayID(buffer, c.number), buffer);
        EXPECT_STREQ(buffer, c.id);
        // Filled again so that the second function cannot pass on the text the first one left
        // behind.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(OV_ConvertNumberToArrayIDSafe(buffer, sizeof buffer, c.number), buffer);
        EXPECT_STREQ(buffer, c.id);
    }

    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // AB and its terminator take three bytes, so a size of 4 is enough.
    OV_ConvertNumberToArrayIDSafe(buffer, 4, 27);
    EXPECT_STREQ(buffer, "AB");

    // Too small for the identifier and its terminator: nothing past the size,
    // and no shorter identifier of another array.
    std::memset(buffer, 'x', sizeof buffer);
    OV_ConvertNumberToArrayIDSafe(buffer, 2, 27);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[2], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // With size 0 not even a terminator may be written.
    OV_ConvertNumberToArrayIDSafe(buffer, 0, 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(OV_ConvertNumberToArrayIDSafe(nullptr, 4, 0), nullptr);
}

TEST_F(Utils, HexText) {
    const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
    struct Case {
        const char* name;
        uint32_t destination_size;
        const uint8_t* source;
        uint32_t count;
        const char* text;  // null: destination untouched
    };
    // Each byte takes two digits and the text one terminator, so four bytes need 4 * 2 + 1 = 9. At
    // 8 the function writes nothing at all rather than a shortened text, which could be taken for
    // a different value.
    const Case cases[] = {
        {"one byte short of the terminator", 8, bytes, 4, nullptr},
        {"exactly the room needed", 9, bytes, 4, "DEADBEEF"},
        {"more room", 20, bytes, 4, "DEADBEEF"},
        {"single byte", 3, bytes + 3, 1, "EF"},
        {"count 0", 20, bytes, 0, nullptr},
        {"null source", 20, nullptr, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char destination[24];
        std::memset(destination, 'x', sizeof destination);
        // The destination is returned even when the request is refused, so the return value does
        // not tell a caller whether the text was written.
        EXPECT_EQ(OV_ConvertBufferToHexStringSafe(destination, c.destination_size, c.source, c.count), destination);
        if (c.text) {
            EXPECT_STREQ(destination, c.text);
        } else {
            // Compares all 24 bytes, so a stray terminator or a partial write is noticed as well.
            EXPECT_EQ(std::string(destination, sizeof destination), std::string(sizeof destination, 'x'));
        }
    }
    EXPECT_EQ(OV_ConvertBufferToHexStringSafe(nullptr, 9, bytes, 4), nullptr);

    char destination[16];
    std::memset(destination, 'x', sizeof destination);
    EXPECT_EQ(OV_ConvertBufferToHexString(destination, bytes, 3), destination);
    EXPECT_STREQ(destination, "DEADBE");
    // Three bytes make six digits and a terminator at index 6. Index 7 is the first byte that must
    // stay untouched.
    EXPECT_EQ(destination[7], 'x');
}

TEST_F(Utils, DigitStringsAndCaseInsensitiveCompare) {
    // An empty string is not a number, although it contains no character that is not a digit.
    EXPECT_EQ(OV_IsDigitString(""), 0u);
    EXPECT_EQ(OV_IsDigitString(nullptr), 0u);
    EXPECT_EQ(OV_IsDigitString("0123456789"), 1u);
    EXPECT_EQ(OV_IsDigitString("12a"), 0u);
    EXPECT_EQ(OV_IsDigitString(" 1"), 0u);
    EXPECT_EQ(OV_IsDigitString("-1"), 0u);

    EXPECT_EQ(OV_stricmp("Controller", "cONTROLLER"), 0);
    // The result is the difference of the first two characters that differ, after both are
    // lowered. Its exact value is checked, not just its sign.
    EXPECT_EQ(OV_stricmp("abc", "abd"), 'c' - 'd');
    // The shorter string ends first and its terminator counts as 0, so the result is 0 - 99.
    EXPECT_EQ(OV_stricmp("ab", "abc"), 0 - 'c');
    // Shows that case is folded before subtracting: 98 - 97 is 1, while the raw characters 66 and
    // 97 would give a negative result.
    EXPECT_EQ(OV_stricmp("B", "a"), 'b' - 'a');
    EXPECT_EQ(OV_strnicmp("abcX", "ABCy", 3), 0);
    EXPECT_EQ(OV_strnicmp("abcX", "ABCy", 4), 'x' - 'y');
    // The comparison ends at the terminators although ten characters are allowed, so nothing
    // behind the strings is read.
    EXPECT_EQ(OV_strnicmp("ab", "AB", 10), 0);
    EXPECT_EQ(OV_strnicmp("a", "b", 0), 0);
}

TEST_F(Utils, FindFirstOf) {
    struct Case {
        const char* name;
        const char* text;
        const char* set;
        uint32_t start;
        uint32_t index;
    };
    // The search includes the start position and returns an index from the beginning of the text,
    // not from start. In key=value;x the = is at 3 and the ; at 9, so starting at 4 gives 9. Not
    // found, a start outside the text and null arguments all give 0xFFFFFFFF.
    const Case cases[] = {
        {"start on the last character", "a,b", ",", 2, 0xFFFFFFFFu},
        {"start 0", "a,b", ",", 0, 1},
        {"start on the match", "a,b", ",", 1, 1},
        {"any of the set", "key=value;x", ";=", 0, 3},
        {"start past the first match", "key=value;x", ";=", 4, 9},
        {"start at the length", "a,b", ",", 3, 0xFFFFFFFFu},
        {"start far beyond", "a,b", ",", 0xFFFFFFF0u, 0xFFFFFFFFu},
        {"not in the text", "abc", ",", 0, 0xFFFFFFFFu},
        {"empty set", "a,b", "", 0, 0xFFFFFFFFu},
        {"empty text", "", ",", 0, 0xFFFFFFFFu},
        {"null text", nullptr, ",", 0, 0xFFFFFFFFu},
        {"null set", "a,b", nullptr, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_find_first_of(c.text, c.set, c.start), c.index);
    }

    // The sizes bound what is read of each string.
    const char text[] = {'a', 'b', 'c', ',', 'd'};  // not terminated
    // With size 3 the comma at index 3 lies outside the part that may be read. The next call
    // allows all five bytes and finds it.
    EXPECT_EQ(OV_find_first_of_safe(text, 3, ",", 2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(OV_find_first_of_safe(text, sizeof text, ",", 2, 0), 3u);
    // A set size of 1 leaves only the comma of the set, which the text lacks. Size 3 in the next
    // call takes in the semicolon and the terminator.
    EXPECT_EQ(OV_find_first_of_safe("a;b", 4, ",;", 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(OV_find_first_of_safe("a;b", 4, ",;", 3, 0), 1u);
    EXPECT_EQ(OV_find_first_of_safe("a;b", 0, ";", 2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(OV_find_first_of_safe("a;b", 4, ";", 0, 0), 0xFFFFFFFFu);
}

TEST_F(Utils, Checksums) {
    const char digits[] = "123456789";
    // The digits 1 to 9 are the customary check input for CRCs, and 0xCBF43926 is the published
    // result for the common CRC-32.
    EXPECT_EQ(OV_crc32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(OV_crc8(digits, 9), 0xF4);

    const char fox[] = "The quick brown fox jumps over the lazy dog";
    // One is subtracted to leave the terminator out of the checksum.
    EXPECT_EQ(OV_crc32(fox, sizeof fox - 1), 0x414FA339u);

    const uint8_t one = 0x01, high = 0x80;
    // A single low bit is shifted out as the last one, so the result is the polynomial itself,
    // 0x07.
    EXPECT_EQ(OV_crc8(&one, 1), 0x07);
    EXPECT_EQ(OV_crc8(&high, 1), 0x89);  // not reflected: the top bit is shifted out first

    EXPECT_EQ(OV_crc32(digits, 0), 0u);
    EXPECT_EQ(OV_crc8(digits, 0), 0);
    EXPECT_EQ(OV_crc32(nullptr, 5), 0u);
}

TEST_F(Utils, GcdAndLcm) {
    struct Case {
        const char* name;
        uint64_t a, b, gcd, lcm;
    };
    // A zero operand gives 0 for both functions, not the other operand as in the usual definition
    // of the gcd. For 12 and 18 the gcd is 6 and the lcm 12 / 6 * 18 = 36. Dividing before
    // multiplying is what keeps 2^40 and 2^50 in range, whose product would be 2^90.
    const Case cases[] = {
        {"12 and 18", 12, 18, 6, 36},
        {"4 and 6", 4, 6, 2, 12},
        {"0 and 5", 0, 5, 0, 0},
        {"5 and 0", 5, 0, 0, 0},
        {"equal", 7, 7, 7, 7},
        {"coprime", 9, 28, 1, 252},
        // Repeated subtraction would need 2^64 steps here.
        {"1 and 2^64-1", 1, UINT64_MAX, 1, UINT64_MAX},
        {"2^64-1 and 1", UINT64_MAX, 1, 1, UINT64_MAX},
        // Consecutive Fibonacci numbers: Euclid's slowest case.
        {"Fibonacci 92 and 93", 7540113804746346429ull, 12200160415121876738ull, 1,
         7540113804746346429ull * 12200160415121876738ull},
        // The product overflows although the lcm fits.
        {"2^40 and 2^50", 1ull << 40, 1ull << 50, 1ull << 40, 1ull << 50},
        {"2^63 twice", 1ull << 63, 1ull << 63, 1ull << 63, 1ull << 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_gcd(c.a, c.b), c.gcd);
        EXPECT_EQ(OV_lcm(c.a, c.b), c.lcm);
    }
}

int compare_int(const void* a, const void* b) {
    int x, y;
    // Copied rather than read through a cast pointer, so the comparison makes no demand on the
    // alignment of the element.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // Compares instead of subtracting, because the difference of two distant ints can overflow.
    return x == y ? 0 : (x < y ? -1 : 1);
}

// Equal when the last decimal digit is the same.
int compare_last_digit(const void* a, const void* b) {
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // Both remainders lie between -9 and 9, so this subtraction cannot overflow.
    return (x % 10) - (y % 10);
}

int compare_first_byte(const void* a, const void* b) {
    return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
}

TEST_F(Utils, UniqKeepsFirstOccurrencesInOrder) {
    struct Case {
        const char* name;
        std::vector<int> values;
        int (*compare)(const void*, const void*);
        std::vector<int> kept;
    };
    // In the last-digit case 21, 11 and 1 count as equal and 21 stays because it came first. The
    // same holds for 32 before 12, and 43 is alone, which leaves 21, 32, 43.
    const Case cases[] = {
        {"duplicates scattered", {3, 1, 3, 2, 1, 3, 4}, compare_int, {3, 1, 2, 4}},
        {"no duplicates", {5, 4, 3}, compare_int, {5, 4, 3}},
        {"all equal", {8, 8, 8, 8}, compare_int, {8}},
        {"adjacent runs", {1, 1, 2, 2, 2, 3}, compare_int, {1, 2, 3}},
        {"first of each group is kept", {21, 11, 32, 1, 12, 43}, compare_last_digit, {21, 32, 43}},
        {"single element", {9}, compare_int, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> v = c.values;
        uint32_t count = static_cast<uint32_t>(v.size());
        // The count is passed in as the number of elements and comes back as the number kept. The
        // array is rearranged in place and the vector keeps its size.
        OV_uniq(v.data(), &count, sizeof(int), c.compare);
        ASSERT_EQ(count, c.kept.size());
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + count), c.kept);
        // Nothing is lost: the removed elements sit behind the kept ones.
        std::vector<int> all = v, original = c.values;
        // Sorting both sides compares the contents regardless of order, since only the kept part
        // has a promised order here.
        std::sort(all.begin(), all.end());
        std::sort(original.begin(), original.end());
        EXPECT_EQ(all, original);
    }

    // Odd element sizes move whole elements.
    uint8_t records[4][3] = {{1, 0xA0, 0xA1}, {2, 0xB0, 0xB1}, {1, 0xC0, 0xC1}, {3, 0xD0, 0xD1}};
    uint32_t count = 4;
    OV_uniq(records, &count, 3, compare_first_byte);
    ASSERT_EQ(count, 3u);
    // The record starting with 3 moves forward and the removed duplicate ends up last. Its bytes
    // 0xC0 and 0xC1 must travel with it, which would fail if elements were moved in units of an
    // int.
    const uint8_t expect[4][3] = {{1, 0xA0, 0xA1}, {2, 0xB0, 0xB1}, {3, 0xD0, 0xD1}, {1, 0xC0, 0xC1}};
    EXPECT_EQ(std::memcmp(records, expect, sizeof expect), 0);
}

TEST_F(Utils, UniqIgnoresDegenerateArguments) {
    int v[] = {1, 1, 2};
    uint32_t count = 0;
    OV_uniq(v, &count, sizeof(int), compare_int);
    EXPECT_EQ(count, 0u);

    count = 3;
    OV_uniq(v, &count, 0, compare_int);
    EXPECT_EQ(count, 3u);
    OV_uniq(nullptr, &count, sizeof(int), compare_int);
    EXPECT_EQ(count, 3u);
    OV_uniq(v, &count, sizeof(int), nullptr);
    EXPECT_EQ(count, 3u);
    OV_uniq(v, nullptr, sizeof(int), compare_int);
    // A valid call would have moved the 2 to index 1, so the 1 still there shows that none of the
    // refused calls touched the array.
    EXPECT_EQ(v[1], 1);
}

TEST_F(Utils, ByteOrder) {
    // This test takes a little-endian host for granted: below, the little-endian conversions leave
    // values alone and the big-endian ones swap them.
    EXPECT_EQ(OV_IsHostLittleEndian(), 1u);
    EXPECT_EQ(OV_IsHostLittleEndian(), 1u);  // cached answer

    EXPECT_EQ(OV_SwapInt16Endianness(0x1234), 0x3412);
    EXPECT_EQ(OV_SwapInt32Endianness(0x12345678u), 0x78563412u);
    EXPECT_EQ(OV_SwapInt64Endianness(0x0102030405060708ull), 0x0807060504030201ull);

    EXPECT_EQ(OV_ConvertInt16ToLittleEndian(0x1234), 0x1234);
    EXPECT_EQ(OV_ConvertInt32ToLittleEndian(0x12345678u), 0x12345678u);
    EXPECT_EQ(OV_ConvertInt64ToLittleEndian(0x0102030405060708ull), 0x0102030405060708ull);
    EXPECT_EQ(OV_ConvertInt16ToBigEndian(0x1234), 0x3412);
    EXPECT_EQ(OV_ConvertInt32ToBigEndian(0x12345678u), 0x78563412u);
    EXPECT_EQ(OV_ConvertInt64ToBigEndian(0x0102030405060708ull), 0x0807060504030201ull);

    // Big-endian on the wire, read back through the conversion.
    const uint8_t wire[4] = {0x12, 0x34, 0x56, 0x78};
    uint32_t raw;
    // On a little-endian host the four wire bytes load as 0x78563412, and swapping them yields
    // 0x12345678. The same conversion thus serves both directions.
    std::memcpy(&raw, wire, sizeof raw);
    EXPECT_EQ(OV_ConvertInt32ToBigEndian(raw), 0x12345678u);
}

TEST_F(Utils, StartUpLogsNothingOnLittleEndianHost) {
    InitializeKorvane();
    InitializeKorvane();  // may be called again
    UnInitializeKorvane();
    EXPECT_EQ(kvtest::all_log(), "");
}

std::string print_table(const void* bytes, uint32_t count) {
    char* text = nullptr;
    size_t size = 0;
    // A memory stream lets the test see exactly what is printed without a temporary file. It
    // allocates the text itself, so the text has to be released with free.
    FILE* stream = open_memstream(&text, &size);
    if (!stream) return "<no stream>";
    OV_print_table(stream, bytes, count);
    // The text pointer and the size are dependable only after the stream is flushed or closed, so
    // this has to come before they are used.
    std::fclose(stream);
    std::string out(text, size);
    std::free(text);
    return out;
}

TEST_F(Utils, PrintTable) {
    const uint8_t bytes[20] = {'H', 'e', 'l', 'l',  'o',  ',',  ' ', 't', 'a', 'b',
                               'l', 'e', '!', 0x01, 0x7F, 0x80, 'x', 'y', 'z', 0x00};
    // Each row shows its bytes from right to left and their characters from left to right. The
    // offset is as wide as that of the last row, here 0x10, so two digits. Bytes 0x01, 0x7F, 0x80
    // and 0x00 are not printable and appear as dots, while places past the end are left blank.
    EXPECT_EQ(print_table(bytes, 20),
              "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 |    | 0123456789ABCDEF\n"
              "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | -- | ----------------\n"
              "80 7F 01 21 65 6C 62 61 74 20 2C 6F 6C 6C 65 48 | 00 | Hello, table!...\n"
              "                                    00 7A 79 78 | 10 | xyz.            \n");

    // One row: the offset takes a single digit.
    EXPECT_EQ(print_table(bytes, 16),
              "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 |   | 0123456789ABCDEF\n"
              "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | - | ----------------\n"
              "80 7F 01 21 65 6C 62 61 74 20 2C 6F 6C 6C 65 48 | 0 | Hello, table!...\n");

    // A short row is padded in both columns, so the separators stay aligned with the header.
    EXPECT_EQ(print_table(bytes, 1),
              "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 |   | 0123456789ABCDEF\n"
              "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | - | ----------------\n"
              "                                             48 | 0 | H               \n");

    // 17 rows: the last offset is 0x100, three digits.
    std::vector<uint8_t> big(257, 0x41);
    // 257 bytes are 16 full rows and one byte more. The search looks at the first, a middle and
    // the last row instead of spelling out the whole table.
    const std::string table = print_table(big.data(), 257);
    EXPECT_NE(table.find("| 000 | AAAAAAAAAAAAAAAA\n"), std::string::npos);
    EXPECT_NE(table.find("| 0F0 | "), std::string::npos);
    EXPECT_NE(table.find("41 | 100 | A               \n"), std::string::npos);
    EXPECT_NE(table.find(" |     | 0123456789ABCDEF\n"), std::string::npos);

    EXPECT_EQ(print_table(bytes, 0), "");
    EXPECT_EQ(print_table(nullptr, 20), "");
    OV_print_table(nullptr, bytes, 20);  // no stream: nothing happens
}

// The label a new logical drive gets: numbered from 1, and only into a buffer
// that holds the longest one.
TEST_F(Utils, DefaultLogicalDriveLabel) {
    struct Case {
        const char* name;
        uint16_t ld;
        uint32_t size;
        uint32_t result;
        const char* text;  // the buffer afterwards
    };
    // The number is the drive plus one, computed in more than 16 bits: 0xFFFF gives 65536 and does
    // not wrap to 0. That label has 19 characters, so 20 bytes is the smallest size accepted, and
    // 19 is refused even for drive 0, whose label would fit.
    const Case kCases[] = {
        {"drive 0 is number 1", 0, 20, 1, "Logical Drive 1"},
        {"largest number fills 20 bytes", 0xFFFF, 20, 1, "Logical Drive 65536"},
        {"a larger buffer", 9, 32, 1, "Logical Drive 10"},
        {"19 bytes are refused untouched", 0, 19, 0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        // Terminates the filler, so the refused case can be compared as a string of 31 untouched
        // x's.
        buffer[31] = '\0';
        EXPECT_EQ(_OV_GetLogicalDriveDefaultLabel(c.ld, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.text);
        if (c.result == 1)  // zeroed over the whole size given
            for (uint32_t i = static_cast<uint32_t>(std::strlen(c.text)); i < c.size; ++i) EXPECT_EQ(buffer[i], 0) << i;
    }
    EXPECT_EQ(_OV_GetLogicalDriveDefaultLabel(0, nullptr, 20), 0u);
}

}  // namespace
