// The host's allocator wrappers, for a test program that supplies them: its
// program is exported (kv_test_program EXPORTS), so the library's calls reach
// these in place of its own. Include this in one source of the program; a test
// sets the modes of kvalloc::host it needs and clears them in TearDown.
//
// A program that searches whole blocks as they are freed (kvalloc::host.texts)
// defines KV_ALLOC_KEEPS_SIZES before including this: every block then carries
// its size in front of it. Others leave blocks exactly as malloc makes them, so
// that the sanitizers see both of their ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kvalloc {

struct Modes {
    // Refuse all: every _OV_malloc refuses while set.
    bool refuse_all = false;
    // Refuse the n-th: the refuse_call-th call of _OV_malloc or _OV_realloc
    // (counted together in calls, which a test zeroes) refuses; 0 refuses none.
    uint64_t refuse_call = 0;
    uint64_t calls = 0;
    std::string refused_at;  // the file and line of the refused call
    // Refuse by size: the next refuse_size_count _OV_malloc calls of refuse_size bytes refuse.
    size_t refuse_size = 0;
    int refuse_size_count = 0;
    // Fill: every block _OV_malloc hands out comes filled with this byte (-1: as malloc leaves it).
    int fill = -1;
    // Watch a free: the block at watched, of watched_size bytes, is copied into freed as it is freed.
    const void* watched = nullptr;
    size_t watched_size = 0;
    std::vector<uint8_t> freed;
    // Watch texts: every block freed or moved by _OV_realloc is searched for
    // each of texts; found counts the texts found (KV_ALLOC_KEEPS_SIZES).
    const std::vector<std::string>* texts = nullptr;
    size_t found = 0;
};

inline Modes host;

inline bool refused(const char* file, uint32_t line) {
    if (++host.calls != host.refuse_call) return false;
    host.refused_at = std::string(file ? file : "?") + ":" + std::to_string(line);
    return true;
}

#ifdef KV_ALLOC_KEEPS_SIZES
constexpr size_t kSizeHeader = 16;  // the block's size, kept in front of it
inline size_t& size_of(void* user) {
    return *reinterpret_cast<size_t*>(static_cast<char*>(user) - kSizeHeader);
}
inline void* sized(char* p, size_t size) {
    if (!p) return nullptr;
    *reinterpret_cast<size_t*>(p) = size;
    return p + kSizeHeader;
}
inline void* allocate(size_t size) { return sized(static_cast<char*>(std::malloc(kSizeHeader + size)), size); }
inline void* resize(void* user, size_t size) {
    return sized(static_cast<char*>(std::realloc(static_cast<char*>(user) - kSizeHeader, kSizeHeader + size)), size);
}
inline void release(void* user) { std::free(static_cast<char*>(user) - kSizeHeader); }
inline void look(void* user) {
    if (!host.texts) return;
    const std::string block(static_cast<const char*>(user), size_of(user));
    for (const auto& text : *host.texts)
        if (block.find(text) != std::string::npos) ++host.found;
}
#else
inline void* allocate(size_t size) { return std::malloc(size ? size : 1); }
inline void* resize(void* user, size_t size) { return std::realloc(user, size ? size : 1); }
inline void release(void* user) { std::free(user); }
inline void look(void*) {}
#endif

}  // namespace kvalloc

extern "C" void* _OV_malloc(size_t size, const char* file, uint32_t line) {
    kvalloc::Modes& m = kvalloc::host;
    if (kvalloc::refused(file, line)) return nullptr;
    if (m.refuse_size_count > 0 && size == m.refuse_size) {
        --m.refuse_size_count;
        return nullptr;
    }
    if (m.refuse_all) return nullptr;
    void* p = kvalloc::allocate(size);
    if (p && m.fill >= 0) std::memset(p, m.fill, size);
    return p;
}

extern "C" void* _OV_realloc(void* pointer, size_t size, const char* file, uint32_t line) {
    if (kvalloc::refused(file, line)) return nullptr;
    if (!pointer) return kvalloc::allocate(size);
    kvalloc::look(pointer);
    return kvalloc::resize(pointer, size);
}

extern "C" void _OV_free(void* pointer, const char*, uint32_t) {
    if (!pointer) return;
    kvalloc::Modes& m = kvalloc::host;
    kvalloc::look(pointer);
    if (pointer == m.watched) {
        const uint8_t* p = static_cast<const uint8_t*>(pointer);
        m.freed.assign(p, p + m.watched_size);
        m.watched = nullptr;
    }
    kvalloc::release(pointer);
}
