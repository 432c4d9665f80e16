// Texts the report builds from controller fields: cleaned fixed-width text and
// the marketing size of a drive.
#include <cstring>

#include "diagc_internal.h"
#include "korvn_utils.h"

extern "C" {

// The destination must hold n + 1 bytes, since that is the size passed on: a field of 8 characters
// needs 9, so that text filling the whole field still leaves room for a terminator.
char* __DC_BufferToString(char* destination, const void* field, uint32_t n) {
    return __OV_ConvertCharBufferToString(field, n, destination, n + 1, false, false, false, false, '\0');
}

// text must hold 8 bytes. A size of 1920383410176 gives 1 whole TB and a remainder of
// 920383410176, whose digit is 9, so "1.9 TB"; 480103981056 gives "480 GB".
void _PhysicalDriveMarketingSizeString(uint64_t size, char* text) {
    constexpr uint32_t kText = 8;  // seven characters and the terminator
    struct Unit {
        uint64_t bytes;
        const char* text;
    };
    static constexpr Unit kUnits[] = {
        {.bytes = 1000000000000000000ull, .text = " EB"},
        {.bytes = 1000000000000000ull, .text = " PB"},
        {.bytes = 1000000000000ull, .text = " TB"},
        {.bytes = 1000000000ull, .text = " GB"},
    };
    std::memset(text, 0, kText);
    const Unit* unit = nullptr;
    for (const Unit& u : kUnits) {
        // The units fall in size and the test is strict, so exactly 1000000000000 bytes passes TB
        // by and becomes "1000 GB", which just fills the seven characters. One GB or less finds no
        // unit.
        if (size > u.bytes) {
            unit = &u;
            break;
        }
    }
    if (!unit) {
        text[0] = '?';
        return;
    }
    const uint64_t u = unit->bytes;
    char int_string[21];  // any 64-bit value with its terminator
    OV_ultoa(size / u, int_string);
    const size_t digits = strnlen(int_string, sizeof int_string);
    KV_ASSERT_TEXT(kText > digits, "n > OV_strnlen_s(int_string, sizeof(int_string))",
                   "Physical drive marketing size buffer not large enough");
    size_t used = kv::min_of<size_t>(digits, kText - 1);
    std::memcpy(text, int_string, used);

    const uint64_t remainder = size % u;
    // The digit is cut, not rounded, and left out from ten units up or when the remainder is a
    // tenth of the unit or less.
    if (size < 10 * u && remainder > u / 10) {
        KV_ASSERT_TEXT(kText - used > 2, "n - len > 2",
                       "Physical drive marketing size buffer not large enough to store fractional size");
        const char fraction[2] = {'.', static_cast<char>('0' + remainder / (u / 10))};
        for (char c : fraction)
            if (used < kText - 1) text[used++] = c;
    }
    KV_ASSERT_TEXT(kText - used >= 4, "n - len >= 4",
                   "Physical drive marketing size buffer not large enough to store units");
    for (const char* c = unit->text; *c && used < kText - 1; ++c) text[used++] = *c;
}

}  // extern "C"
