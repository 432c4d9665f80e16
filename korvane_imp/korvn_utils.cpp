// Shared utilities of the storage layer and its start-up calls.
#include <array>
#include <cctype>
#include <cstdio>

#include "korvane.h"
#include "korvn_utils.h"
#include "kv_base.h"

namespace {

// Doubles as the upper limit for lengths in OV_find_first_of, so a real position cannot be
// mistaken for it.
constexpr uint32_t kNotFound = 0xFFFFFFFFu;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Valid for 0 to 35, which is why the conversion below refuses bases above 36.
char digit_char(uint32_t d) { return static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10)); }

// Fixed ASCII ranges, so the result does not change with the locale, unlike the helpers below.
bool is_alnum_ascii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// libc's classes take the value as an unsigned char.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_print(char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; }
// Returns the value as an int in unsigned char range, so the comparisons can subtract two results
// without overflow.
int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

constexpr std::array<uint32_t, 256> make_crc32_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Bits leave on the right, matching the reflected polynomial. Index 0x80 is shifted down
        // to 1 in seven steps, and the eighth turns it into 0xEDB88320 itself.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint8_t, 256> make_crc8_table() {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        // Here bits leave on the left, and the cast drops the one shifted out: index 1 reaches
        // 0x80 after seven steps and becomes 0x07 in the eighth. The two tables therefore cannot
        // share one generator loop.
        for (int k = 0; k < 8; ++k) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
        t[i] = c;
    }
    return t;
}

constexpr auto kCrc32Table = make_crc32_table();
constexpr auto kCrc8Table = make_crc8_table();

// Letters of the bijective base-26 identifier, least significant first.
uint32_t number_to_letters(uint32_t n, char *out) {
    uint32_t len = 0;
    for (;;) {
        out[len++] = kLetters[n % 26];
        if (n < 26) break;
        // The minus one makes AA follow Z, as there is no zero digit: 26 gives A, then 26 / 26 - 1
        // = 0 gives A again, and 701 gives Z, then 25, another Z. The letters carry no terminator
        // and come out reversed.
        n = n / 26 - 1;
    }
    return len;
}

// 0 unknown, 1 little-endian, 2 big-endian.
uint32_t g_host_byte_order = 0;

}  // namespace

extern "C" {

// Nothing else is set up here; the byte order functions find their answer on first use and do not
// depend on this call.
KV_API void InitializeKorvane(void) { KV_ASSERT(OV_IsHostLittleEndian(), "%s", "Unsupported endianness"); }

KV_API void UnInitializeKorvane(void) {}

// ---------------------------------------------------------------------------
// Numbers to text

char *__OV_ConvertUnsignedToBaseString(uint64_t value, char *buffer, uint32_t base) {
    if (!buffer) return nullptr;
    buffer[0] = '\0';
    // An unsupported base leaves an empty string, not an untouched buffer.
    if (base < 2 || base > 36) return buffer;
    // Base 2 is the longest case, with 64 digits for a 64-bit value.
    char digits[64];
    uint32_t n = 0;
    while (value >= base) {
        digits[n++] = digit_char(static_cast<uint32_t>(value % base));
        value /= base;
    }
    digits[n++] = digit_char(static_cast<uint32_t>(value));
    for (uint32_t i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
    buffer[n] = '\0';
    return buffer;
}

// The caller's buffer must hold the longest result and its terminator: 65 bytes in binary, 23 in
// octal, 21 in decimal and 17 in hexadecimal. Hexadecimal digits are upper case and have no
// prefix.
KV_API char *OV_ultoba(uint64_t value, char *buffer) { return __OV_ConvertUnsignedToBaseString(value, buffer, 2); }
KV_API char *OV_ultooa(uint64_t value, char *buffer) { return __OV_ConvertUnsignedToBaseString(value, buffer, 8); }
KV_API char *OV_ultoa(uint64_t value, char *buffer) { return __OV_ConvertUnsignedToBaseString(value, buffer, 10); }
KV_API char *OV_ultoxa(uint64_t value, char *buffer) { return __OV_ConvertUnsignedToBaseString(value, buffer, 16); }

// The longest result, for the most negative value, takes 21 bytes with sign and terminator.
KV_API char *OV_ltoa(int64_t value, char *buffer) {
    if (!buffer) return nullptr;
    if (value >= 0) return OV_ultoa(static_cast<uint64_t>(value), buffer);
    buffer[0] = '-';
    // Negated as unsigned so that the most negative value has a magnitude.
    OV_ultoa(0 - static_cast<uint64_t>(value), buffer + 1);
    return buffer;
}

// ---------------------------------------------------------------------------
// Strings

char __OV_FilterStringChar(char character, bool only_alphanumeric, bool only_printable, char replacement) {
    // The replacement is returned as it is, without passing the tests itself; a NUL replacement
    // tells the caller to leave the character out.
    if (only_alphanumeric && !is_alnum_ascii(character)) return replacement;
    if (only_printable) return is_print(character) ? character : replacement;
    return character;
}

// Turns a fixed-size field, which need not be terminated, into a string. With both trims,
// alphanumeric characters only and a NUL replacement, the 7 bytes "  AB-1 " start at index 2 and
// end at index 5, and the dash is dropped while copying, giving AB1. Text that does not fit is
// cut.
char *__OV_ConvertCharBufferToString(const void *source, uint32_t source_length, char *destination,
                                     uint32_t destination_size, bool trim_leading, bool trim_trailing,
                                     bool keep_non_alphanumeric, bool keep_non_printable, char replacement) {
    if (!destination) return nullptr;
    if (destination_size == 0) return destination;
    // Clearing everything makes the early returns below yield an empty string and supplies the
    // terminator for the copied text.
    std::memset(destination, 0, destination_size);
    if (!source || source_length == 0) return destination;

    const char *src = static_cast<const char *>(source);
    auto filter = [&](char c) {
        return __OV_FilterStringChar(c, !keep_non_alphanumeric, !keep_non_printable, replacement);
    };

    int64_t start = 0;
    if (trim_leading) {
        // -1 stands for nothing worth keeping; a NUL byte in the source ends the search, as the
        // text ends there.
        start = -1;
        for (uint32_t i = 0; i < source_length; ++i) {
            if (src[i] == '\0') break;
            const char f = filter(src[i]);
            if (f != '\0' && !is_space(f)) {
                start = i;
                break;
            }
        }
        if (start < 0) return destination;
    }

    int64_t end = static_cast<int64_t>(source_length) - 1;
    // NUL bytes at the end are dropped with or without trim_trailing. Blanks are judged after
    // filtering, and here just the space counts, while the leading trim skips all white space. The
    // signed 64-bit index can fall to -1 when the source holds nothing but NUL bytes.
    while (end >= start) {
        if (src[end] != '\0') {
            if (!trim_trailing) break;
            const char f = filter(src[end]);
            if (f != '\0' && f != ' ') break;
        }
        --end;
    }

    // One byte always stays for the terminator.
    uint32_t out = 0;
    for (int64_t i = start; i <= end && out + 1 < destination_size; ++i) {
        // The search from the end does not see a NUL in the middle, so the copy has to stop at it.
        if (src[i] == '\0') break;
        const char f = filter(src[i]);
        if (f != '\0') destination[out++] = f;
    }
    return destination;
}

// The destination needs 2 * count + 1 bytes: the two bytes 0x0A and 0xFF become 0AFF and a
// terminator. With a count of 0 nothing is written, not even the terminator.
KV_API char *OV_ConvertBufferToHexString(char *destination, const void *bytes, uint32_t count) {
    if (!destination || !bytes || count == 0) return destination;
    const uint8_t *b = static_cast<const uint8_t *>(bytes);
    for (uint32_t i = 0; i < count; ++i) {
        destination[2 * static_cast<size_t>(i)] = digit_char(b[i] >> 4);
        destination[2 * static_cast<size_t>(i) + 1] = digit_char(b[i] & 0x0F);
    }
    destination[2 * static_cast<size_t>(count)] = '\0';
    return destination;
}

KV_API char *OV_ConvertBufferToHexStringSafe(char *destination, uint32_t destination_size, const void *bytes,
                                             uint32_t count) {
    // Computed in 64 bits so that a large count cannot wrap to a small need. Three bytes require a
    // size of 7; with less the destination is returned unchanged.
    if (static_cast<uint64_t>(destination_size) < 2 * static_cast<uint64_t>(count) + 1) return destination;
    return OV_ConvertBufferToHexString(destination, bytes, count);
}

KV_API char *OV_ConvertNumberToArrayIDSafe(char *buffer, uint32_t size, uint32_t number) {
    if (!buffer || size == 0) return buffer;
    char letters[8];
    const uint32_t len = number_to_letters(number, letters);
    // An identifier that does not fit is not cut into another one.
    if (len + 1 > size) {
        buffer[0] = '\0';
        return buffer;
    }
    // Turns the letters round: 27 arrives as B, A and is written as AB, which needs a size of at
    // least 3.
    for (uint32_t i = 0; i < len; ++i) buffer[i] = letters[len - 1 - i];
    buffer[len] = '\0';
    return buffer;
}

KV_API char *OV_ConvertNumberToArrayID(char *buffer, uint32_t number) {
    // Seven letters hold every 32-bit number.
    return OV_ConvertNumberToArrayIDSafe(buffer, 8, number);
}

// Signs, blanks and the empty string are refused. The length is not limited, so an accepted text
// can still be too large for an integer type.
KV_API uint32_t OV_IsDigitString(const char *text) {
    if (!text || text[0] == '\0') return 0;
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

KV_API int OV_stricmp(const char *a, const char *b) {
    // Null sorts before any string, and two nulls are equal.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        const int d = lower(*a) - lower(*b);
        // A shorter string ends the loop through the difference: for ab and abc the third step
        // compares NUL with c and returns a negative value. Equal characters that are NUL mean
        // both have ended.
        if (d != 0 || *a == '\0') return d;
    }
}

KV_API int OV_strnicmp(const char *a, const char *b, uint32_t n) {
    // Tested before the pointers, so comparing no characters gives equality even with null.
    if (n == 0) return 0;
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    for (uint32_t i = 0; i < n; ++i) {
        const int d = lower(a[i]) - lower(b[i]);
        if (d != 0 || a[i] == '\0') return d;
    }
    return 0;
}

KV_API uint32_t OV_find_first_of_safe(const char *text, uint32_t text_size, const char *set, uint32_t set_size,
                                      uint32_t start) {
    if (!text || !set || text_size == 0 || set_size == 0) return kNotFound;
    // strnlen keeps the scan inside the given sizes, so neither argument needs a terminator. The
    // lengths leave the terminator out, so a NUL is not searched for.
    const size_t text_len = strnlen(text, text_size);
    const size_t set_len = strnlen(set, set_size);
    if (text_len == 0 || set_len == 0 || start >= text_len) return kNotFound;
    for (size_t i = start; i < text_len; ++i)
        if (std::memchr(set, text[i], set_len)) return static_cast<uint32_t>(i);
    return kNotFound;
}

KV_API uint32_t OV_find_first_of(const char *text, const char *set, uint32_t start) {
    if (!text || !set) return kNotFound;
    const size_t text_len = std::strlen(text);
    const size_t set_len = std::strlen(set);
    // Sizes beyond the 32-bit arguments cannot be described to the safe form.
    if (text_len >= kNotFound || set_len >= kNotFound) return kNotFound;
    // The sizes include the terminators. The test above keeps the addition from wrapping to 0.
    return OV_find_first_of_safe(text, static_cast<uint32_t>(text_len + 1), set, static_cast<uint32_t>(set_len + 1),
                                 start);
}

// ---------------------------------------------------------------------------
// Bits and numbers

uint16_t __OV_PopCount(uint32_t value) {
    uint16_t n = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit: 1100 becomes 1000,
    // then 0, and the count is 2.
    for (; value; value &= value - 1) ++n;
    return n;
}

uint32_t __OV_MemoryPopCount(const void *bytes, uint32_t count) {
    if (!bytes) return 0;
    const uint8_t *b = static_cast<const uint8_t *>(bytes);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) n += __OV_PopCount(b[i]);
    return n;
}

KV_API uint32_t OV_crc32(const void *bytes, uint32_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    if (bytes) {
        const uint8_t *b = static_cast<const uint8_t *>(bytes);
        // The low byte of the running value picks the table entry, which fits the right-shifting
        // table. With the inverted start and end, the nine characters 123456789 give 0xCBF43926;
        // null or empty input gives 0.
        for (uint32_t i = 0; i < count; ++i) crc = kCrc32Table[(crc ^ b[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

KV_API uint8_t OV_crc8(const void *bytes, uint32_t count) {
    uint8_t crc = 0;
    if (bytes) {
        const uint8_t *b = static_cast<const uint8_t *>(bytes);
        // Starts at 0 without a final inversion, so leading zero bytes do not change the result:
        // entry 0 is 0. The characters 123456789 give 0xF4.
        for (uint32_t i = 0; i < count; ++i) crc = kCrc8Table[crc ^ b[i]];
    }
    return crc;
}

// Euclid: repeated subtraction would take 2^64 steps for (1, 2^64 - 1).
KV_API uint64_t OV_gcd(uint64_t a, uint64_t b) {
    // Zero with anything gives 0 here, not the other operand; OV_lcm relies on this to detect a
    // zero before it divides.
    if (a == 0 || b == 0) return 0;
    // For 12 and 18 the pair becomes 18 and 12, then 12 and 6, then 6 and 0, which leaves 6. A
    // smaller first operand costs just one extra step.
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Divided before multiplying, so any lcm that fits in 64 bits comes out right.
KV_API uint64_t OV_lcm(uint64_t a, uint64_t b) {
    const uint64_t g = OV_gcd(a, b);
    if (g == 0) return 0;
    return a / g * b;
}

// Keeps the first of equal elements without needing sorted input, at the price of comparing pairs.
// From A B A C B the first pass leaves A B C B A with four kept, the second drops the other B, and
// the count becomes 3. The callback is used for equality alone. If the temporary element cannot be
// allocated, array and count stay as they were.
KV_API void OV_uniq(void *array, uint32_t *count, uint32_t element_size, int (*compare)(const void *, const void *)) {
    if (!array || !count || !compare || *count < 2 || element_size == 0) return;
    kv::OvPtr<uint8_t> temp(static_cast<uint8_t *>(KV_MALLOC(element_size)));
    if (!temp) return;

    uint8_t *base = static_cast<uint8_t *>(array);
    auto at = [&](uint32_t i) { return base + static_cast<size_t>(i) * element_size; };
    // Elements are exchanged, not overwritten, so the dropped ones remain in the array behind the
    // new count.
    auto swap = [&](uint32_t i, uint32_t j) {
        std::memcpy(temp.get(), at(i), element_size);
        std::memcpy(at(i), at(j), element_size);
        std::memcpy(at(j), temp.get(), element_size);
    };

    uint32_t n = *count;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t j = i + 1;
        while (j < n) {
            if (compare(at(i), at(j)) != 0) {
                ++j;
                continue;
            }
            // Bubble the duplicate to the end of the kept range; the order of the rest stays.
            for (uint32_t k = j; k + 1 < n; ++k) swap(k, k + 1);
            // j stays where it is, because the next element has just moved into its place.
            --n;
        }
    }
    *count = n;
}

// ---------------------------------------------------------------------------
// Byte order

KV_API uint32_t OV_IsHostLittleEndian(void) {
    if (g_host_byte_order == 0) {
        const uint16_t probe = 1;
        uint8_t first;
        // Copies the first byte in memory of the 16-bit value 1: it is 1 when the low byte comes
        // first. The answer is kept, so the probe is not repeated once it is known.
        std::memcpy(&first, &probe, 1);
        g_host_byte_order = first == 1 ? 1 : 2;
    }
    return g_host_byte_order == 1 ? 1 : 0;
}

KV_API uint16_t OV_SwapInt16Endianness(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

KV_API uint32_t OV_SwapInt32Endianness(uint32_t value) {
    // Each byte is moved to its mirrored place: 0x12345678 becomes 0x78563412.
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

KV_API uint64_t OV_SwapInt64Endianness(uint64_t value) {
    // Swaps the bytes within each half and exchanges the halves; the cast before the shift keeps
    // the upper result from being lost.
    return (static_cast<uint64_t>(OV_SwapInt32Endianness(static_cast<uint32_t>(value))) << 32) |
           OV_SwapInt32Endianness(static_cast<uint32_t>(value >> 32));
}

// The conversion is its own inverse, so the same function also reads a little-endian value back
// into host order. This holds for the big-endian group below as well.
KV_API uint16_t OV_ConvertInt16ToLittleEndian(uint16_t value) {
    return OV_IsHostLittleEndian() ? value : OV_SwapInt16Endianness(value);
}
KV_API uint32_t OV_ConvertInt32ToLittleEndian(uint32_t value) {
    return OV_IsHostLittleEndian() ? value : OV_SwapInt32Endianness(value);
}
KV_API uint64_t OV_ConvertInt64ToLittleEndian(uint64_t value) {
    return OV_IsHostLittleEndian() ? value : OV_SwapInt64Endianness(value);
}
KV_API uint16_t OV_ConvertInt16ToBigEndian(uint16_t value) {
    return OV_IsHostLittleEndian() ? OV_SwapInt16Endianness(value) : value;
}
KV_API uint32_t OV_ConvertInt32ToBigEndian(uint32_t value) {
    return OV_IsHostLittleEndian() ? OV_SwapInt32Endianness(value) : value;
}
KV_API uint64_t OV_ConvertInt64ToBigEndian(uint64_t value) {
    return OV_IsHostLittleEndian() ? OV_SwapInt64Endianness(value) : value;
}

// ---------------------------------------------------------------------------
// Output

KV_API void OV_print_table(FILE *stream, const void *bytes, uint32_t count) {
    if (!stream || !bytes || count == 0) return;
    const uint8_t *b = static_cast<const uint8_t *>(bytes);
    const uint32_t rows = (count + 15) / 16;
    // The offset column is as wide as the last row's offset in hexadecimal: 300 bytes make 19
    // rows, the last at 288 or 0x120, so the width is 3.
    const uint32_t last_offset = 16 * (rows - 1);
    int width = 1;
    for (uint32_t v = last_offset >> 4; v != 0; v >>= 4) ++width;

    std::fputs("0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 | ", stream);
    std::fprintf(stream, "%*s", width, "");
    std::fputs(" | 0123456789ABCDEF\n", stream);
    std::fputs("-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | ", stream);
    for (int i = 0; i < width; ++i) std::fputc('-', stream);
    std::fputs(" | ----------------\n", stream);

    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t offset = 16 * row;
        const uint32_t n = kv::min_of<uint32_t>(16, count - offset);
        // Bytes are printed from right to left, so a short last row is padded on the left and its
        // first byte stays under column 00.
        for (uint32_t i = n; i < 16; ++i) std::fputs("   ", stream);
        // Testing before the decrement lets the unsigned index run down to 0 and stop there.
        for (uint32_t i = n; i-- > 0;) std::fprintf(stream, "%02X ", b[offset + i]);
        std::fprintf(stream, "| %0*X | ", width, offset);
        for (uint32_t i = 0; i < n; ++i) {
            // The text column reads from left to right, against the direction of the hex cells.
            // The fixed range keeps control and non-ASCII bytes out of the output whatever the
            // locale.
            const uint8_t c = b[offset + i];
            std::fputc(c >= 0x20 && c <= 0x7E ? c : '.', stream);
        }
        for (uint32_t i = n; i < 16; ++i) std::fputc(' ', stream);
        std::fputc('\n', stream);
    }
}

}  // extern "C"
