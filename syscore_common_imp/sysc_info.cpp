// Start-up, version identity and the thin libc services of the platform layer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sysc_internal.h"

#ifndef KV_BUILD_CHECKSUM
#define KV_BUILD_CHECKSUM "0000000000000000000000000000000000000000"
#endif

namespace {

constexpr uint32_t kInterfaceVersion = 6;
constexpr uint32_t kVersionMajor = 45;
constexpr uint32_t kVersionMinor = 7;
constexpr uint32_t kBuildNumber = 0;
constexpr char kBuildDate[] = "2025-03-20";
constexpr char kBuildChecksum[] = KV_BUILD_CHECKSUM;
static_assert(sizeof kBuildChecksum == 41, "the build checksum is 40 hexadecimal characters");

constexpr size_t kVersionTextSize = 58;
char g_version_text[kVersionTextSize];

// Appends as much of piece as the text's bound allows.
void append_bounded(char* text, const char* piece) {
    const size_t used = std::strlen(text);
    const size_t room = kVersionTextSize - 1 - used;
    const size_t n = kv::min_of(room, std::strlen(piece));
    std::memcpy(text + used, piece, n);
    text[used + n] = '\0';
}

// Each number contributes at most three digits.
void append_number(char* text, uint32_t value) {
    char digits[12];
    snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    digits[3] = '\0';
    append_bounded(text, digits);
}

}  // namespace

extern "C" {

KV_API void InitializeSysCore(void) {
    _SC_InitializeDebug();
    _InitializeSysCore();
}

KV_API void UnInitializeSysCore(void) {
    _UnInitializeSysCore();
    _SC_UnInitializeDebug();
}

KV_API uint32_t SC_InterfaceVersion(void) { return kInterfaceVersion; }
KV_API uint32_t SC_VersionMajor(void) { return kVersionMajor; }
KV_API uint32_t SC_VersionMinor(void) { return kVersionMinor; }
KV_API uint32_t SC_BuildNumber(void) { return kBuildNumber; }
KV_API const char* SC_BuildDate(void) { return kBuildDate; }
KV_API const char* SC_BuildChecksum(void) { return kBuildChecksum; }

KV_API const char* SC_Version(void) {
    g_version_text[0] = '\0';
    append_number(g_version_text, kInterfaceVersion);
    append_bounded(g_version_text, ".");
    append_number(g_version_text, kVersionMajor);
    append_bounded(g_version_text, ".");
    append_number(g_version_text, kVersionMinor);
    append_bounded(g_version_text, "-");
    append_bounded(g_version_text, kBuildChecksum);
    return g_version_text;
}

KV_API void* _OV_malloc(size_t size, const char*, uint32_t) { return std::malloc(size); }
KV_API void* _OV_realloc(void* pointer, size_t size, const char*, uint32_t) { return std::realloc(pointer, size); }
KV_API void _OV_free(void* pointer, const char*, uint32_t) { std::free(pointer); }

KV_API struct tm* OV_localtime(const time_t* t) { return t ? std::localtime(t) : nullptr; }

KV_API struct tm* OV_localtime_s(const time_t* t) {
    if (!t) return nullptr;
    const struct tm* shared = std::localtime(t);
    if (shared == nullptr) return nullptr;
    auto* copy = static_cast<struct tm*>(KV_MALLOC(sizeof(struct tm)));
    if (copy != nullptr) *copy = *shared;
    return copy;
}

KV_API time_t OV_mktime(struct tm* t) { return t ? std::mktime(t) : static_cast<time_t>(-1); }

// strtok within `size` bytes: a token ends at a delimiter or a terminator
// inside them; one that would run past them is not returned. A null text goes
// on where the previous call stopped, within what remained of its size.
KV_API char* _OV_strtok_s(char* text, size_t size, const char* delimiters) {
    static char* next = nullptr;
    static size_t left = 0;
    if (text) {
        next = text;
        left = size;
    }
    if (!next || !delimiters) return nullptr;
    auto is_delimiter = [&](char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; };
    while (left > 0 && is_delimiter(*next)) {
        ++next;
        --left;
    }
    if (left == 0 || *next == '\0') {
        next = nullptr;
        return nullptr;
    }
    char* token = next;
    while (left > 0 && *next != '\0' && !is_delimiter(*next)) {
        ++next;
        --left;
    }
    if (left == 0) {  // no end inside the size
        next = nullptr;
        return nullptr;
    }
    if (*next == '\0') {
        next = nullptr;
    } else {
        *next++ = '\0';
        --left;
    }
    return token;
}

KV_API uint32_t _SC_GetMaxFilePathSize(uint32_t selector) { return selector != 0 ? 4096u : 0xFFFFFFFFu; }

}  // extern "C"
