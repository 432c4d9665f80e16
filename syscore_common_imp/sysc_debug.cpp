// Debug log: one host callback, a current level, a global mask and ten
// per-level category masks.
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "sysc_internal.h"

namespace {

// Filters log messages by level and category and hands the finished text to one host callback.
// SC_DebugLog and SC_LogDataBuffer ask _SC_DebugLogPredicate first, while the Bypass variants need
// only a callback. Changes to the callback, level or masks also rebuild kv::g_log_levels, a bitmap
// of the levels that pass. Levels 1 to 10 stay silent until _SC_InitializeDebug or a mask setter
// fills their masks, which start at zero.
constexpr uint32_t kLevelsWithMasks = 10;
constexpr size_t kFormatBufferSize = 512;

SC_DEBUG_CALLBACK g_callback = nullptr;
// At 0 the predicate passes nothing, since it needs a message level of at least 1 and no higher
// than this.
uint8_t g_level = 0;
uint32_t g_global_mask = 0xFFFFFFFFu;
uint32_t g_level_masks[kLevelsWithMasks] = {};
// The next short message overwrites this, so a callback that wants to keep the text has to copy
// it.
char g_format_buffer[kFormatBufferSize];

bool has_level_mask(uint8_t level) { return level >= 1 && level <= kLevelsWithMasks; }
// Level 3 reads g_level_masks[2]; level 0 and levels above 10 have no mask of their own and use
// the global one.
uint32_t mask_of(uint8_t level) { return has_level_mask(level) ? g_level_masks[level - 1] : g_global_mask; }

// The levels a category-0 message passes at, after every change of the state.
void refresh_levels() {
    // Bit n stands for level n: with a callback, level 3 and nonzero masks the result is 0xE. The
    // loop stops at 31, the last bit of the word.
    uint32_t levels = 0;
    if (g_callback != nullptr)
        for (uint32_t level = 1; level < 32 && level <= g_level; ++level)
            if (mask_of(static_cast<uint8_t>(level)) != 0) levels |= 1u << level;
    kv::g_log_levels = levels;
}

// A setter's step: the new value in under the log lock, the one it replaces out.
template <class T>
T exchange_locked(T& slot, T value) {
    _SC_LockDebugLog();
    const T previous = slot;
    slot = value;
    // Has to follow the assignment, as it recomputes from the stored state, `slot` included.
    refresh_levels();
    _SC_UnlockDebugLog();
    return previous;
}

// Formats into the shared buffer when the text fits, else into a heap block.
__attribute__((format(printf, 3, 0))) void format_and_call(uint8_t level, uint32_t category_bits, const char* format,
                                                           va_list args) {
    // A va_list can be walked only once, so the measuring pass uses a copy and `args` stays fresh
    // for the real formatting.
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0 || g_callback == nullptr) return;

    // Strictly less, to leave room for the terminator: 511 characters fit the buffer and 512 go to
    // the heap.
    if (static_cast<size_t>(length) < kFormatBufferSize) {
        if (vsnprintf(g_format_buffer, kFormatBufferSize, format, args) < 0) return;
        g_callback(level, category_bits, g_format_buffer);
        return;
    }
    const size_t size = static_cast<size_t>(length) + 1;
    kv::OvPtr<char> text(static_cast<char*>(KV_MALLOC(size)));
    if (!text) return;
    if (vsnprintf(text.get(), size, format, args) < 0) return;
    g_callback(level, category_bits, text.get());
}

constexpr char kDumpHeader[] = "0F 0E 0D 0C 0B 0A 09 08 07 06 05 04 03 02 01 00 |      | 0123456789ABCDEF\n";
constexpr char kDumpRule[] = "----------------------------------------------- + ---- + ----------------\n";
constexpr uint32_t kHexFieldWidth = 48;

// Matches the %04lX of the dump rows: at least four digits, and five for 0x1FFFF.
uint32_t hex_digits(uint32_t value) {
    uint32_t digits = 1;
    while (value >>= 4) ++digits;
    return digits < 4 ? 4 : digits;
}

}  // namespace

uint32_t kv::g_log_levels = 0;

extern "C" {

// The port's lock-up hook ends a fatal check; it does nothing in this build.
__attribute__((visibility("hidden"))) void __SC_assert(void) { _SC_LockUp(); }

KV_API void _SC_LockDebugLog(void) {}
KV_API void _SC_UnlockDebugLog(void) {}

KV_API void _SC_InitializeDebug(void) {
    _SC_LockDebugLog();
    // Opens the level masks only; callback, level and global mask keep their values.
    for (uint32_t& mask : g_level_masks) mask = 0xFFFFFFFFu;
    refresh_levels();
    _SC_UnlockDebugLog();
}
KV_API void _SC_UnInitializeDebug(void) {}

KV_API SC_DEBUG_CALLBACK SC_SetDebugCallback(SC_DEBUG_CALLBACK callback) {
    return exchange_locked(g_callback, callback);
}

KV_API uint8_t SC_GetDebugLogLevel(void) { return g_level; }

KV_API uint8_t SC_SetDebugLogLevel(uint8_t level) { return exchange_locked(g_level, level); }

KV_API uint32_t SC_GetDebugLogMask(void) { return g_global_mask; }

KV_API uint32_t SC_SetDebugLogMask(uint32_t mask) {
    _SC_LockDebugLog();
    const uint32_t previous = g_global_mask;
    g_global_mask = mask;
    // Overwrites the masks set per level, so SC_SetDebugLogLevelMask has to come after this call
    // to have effect.
    for (uint32_t& level_mask : g_level_masks) level_mask = mask;
    refresh_levels();
    _SC_UnlockDebugLog();
    return previous;
}

KV_API uint32_t SC_GetDebugLogLevelMask(uint8_t level) { return mask_of(level); }

KV_API uint32_t SC_SetDebugLogLevelMask(uint8_t level, uint32_t mask) {
    // 0 is also what a level with an empty mask returns, so the result alone doesn't show a
    // refused level.
    if (!has_level_mask(level)) return 0;
    return exchange_locked(g_level_masks[level - 1], mask);
}

KV_API uint32_t _SC_DebugLogPredicate(uint8_t level, uint32_t category, uint32_t* mask) {
    const uint32_t level_mask = mask_of(level);
    // Written before the tests, so the caller gets the mask even when the message is rejected.
    if (mask) *mask = level_mask;
    if (level == 0) return 0;
    if (g_level < level) return 0;
    // Category 0 passes under any nonzero mask; otherwise one shared bit is enough. With mask 0x6,
    // category 0x4 passes and 0x1 doesn't.
    if (!(level_mask != 0 && category == 0) && (level_mask & category) == 0) return 0;
    return g_callback != nullptr ? 1 : 0;
}

KV_API void SC_DebugLog(uint8_t level, uint32_t category, const char* format, ...) {
    _SC_LockDebugLog();
    uint32_t mask = 0;
    if (_SC_DebugLogPredicate(level, category, &mask) && format != nullptr) {
        va_list args;
        va_start(args, format);
        // The callback sees only the category bits that the mask let through, which is 0 for a
        // category-0 message.
        format_and_call(level, mask & category, format, args);
        va_end(args);
    }
    _SC_UnlockDebugLog();
}

KV_API void _SC_DebugLogBypass(uint8_t level, uint32_t category, const char* format, ...) {
    if (g_callback == nullptr || format == nullptr) return;
    va_list args;
    va_start(args, format);
    format_and_call(level, category, format, args);
    va_end(args);
}

KV_API void _SC_LogDataBufferBypass(uint8_t level, uint32_t category, const void* data, uint32_t size) {
    if (g_callback == nullptr) return;
    // Null data still produces a dump, made of the header and rule alone.
    if (data == nullptr) size = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);

    // Sized from each row's real width: offsets past 0xFFFF print more digits.
    uint64_t total = 1 + (sizeof kDumpHeader - 1) + (sizeof kDumpRule - 1) + 1;
    // Counts each row as full: 48 + 2 + 4 + 3 + 16 + 1 = 74 bytes with a four-digit offset. A
    // short last row just leaves space over.
    for (uint64_t offset = 0; offset < size; offset += 16)
        total += kHexFieldWidth + 2 + hex_digits(static_cast<uint32_t>(offset)) + 3 + 16 + 1;
    if (total > SIZE_MAX) return;
    kv::OvPtr<char> text(static_cast<char*>(KV_MALLOC(static_cast<size_t>(total))));
    if (!text) return;

    char* out = text.get();
    char* const end = out + total;
    out += snprintf(out, static_cast<size_t>(end - out), "\n%s%s", kDumpHeader, kDumpRule);
    for (uint32_t offset = 0; offset < size; offset += 16) {
        const uint32_t row = kv::min_of<uint32_t>(16, size - offset);
        char hex[kHexFieldWidth + 1];
        std::memset(hex, ' ', kHexFieldWidth);
        hex[kHexFieldWidth] = '\0';
        for (uint32_t k = 0; k < row; ++k) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            // The hex columns run from right to left, as in the header: byte 0 lands at column 45
            // and byte 15 at column 0. A short row therefore has its blanks on the left, while the
            // text column reads forward.
            char* cell = hex + 3 * (15 - k);
            cell[0] = kDigits[bytes[offset + k] >> 4];
            cell[1] = kDigits[bytes[offset + k] & 0xF];
        }
        out += snprintf(out, static_cast<size_t>(end - out), "%s| %04lX | ", hex, static_cast<unsigned long>(offset));
        for (uint32_t k = 0; k < row; ++k) {
            // Unsigned, because isprint is undefined for negative values other than EOF.
            const unsigned char c = bytes[offset + k];
            *out++ = std::isprint(c) ? static_cast<char>(c) : '.';
        }
        *out++ = '\n';
        *out = '\0';
    }
    g_callback(level, category, text.get());
}

KV_API void SC_LogDataBuffer(uint8_t level, uint32_t category, const void* data, uint32_t size) {
    _SC_LockDebugLog();
    uint32_t mask = 0;
    if (_SC_DebugLogPredicate(level, category, &mask)) _SC_LogDataBufferBypass(level, mask & category, data, size);
    _SC_UnlockDebugLog();
}

}  // extern "C"
