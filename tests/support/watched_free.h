// The host's allocator for a test program that looks at a block as the library
// hands it back: set g_watched (and its size) before the free, read g_freed after.
// Include it in one source of the program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
const void* g_watched = nullptr;
size_t g_watched_size = 0;
std::vector<uint8_t> g_freed;  // the watched block as it was handed back
}  // namespace

extern "C" void* _OV_malloc(size_t size, const char*, uint32_t) { return std::malloc(size ? size : 1); }
extern "C" void _OV_free(void* pointer, const char*, uint32_t) {
    if (pointer && pointer == g_watched) {
        const uint8_t* p = static_cast<const uint8_t*>(pointer);
        g_freed.assign(p, p + g_watched_size);
        g_watched = nullptr;
    }
    std::free(pointer);
}
