// The one reader of buffers whose own length field says how big they are: read
// at a first size, and again at the size the field gives when that is larger.
#pragma once

#include <cstdint>

#include "kv_base.h"

namespace kv {

// What a failed step logs: nothing, a plain level-1 line, or an assertion line.
struct StepLine {
    const char* expr = nullptr;  // assertion expression; null: `text` is a plain line
    const char* text = nullptr;  // null: the step fails without a line
};

// One buffer of that kind. The whole buffer holds `fixed` + `unit` x field bytes.
struct GrowingBuffer {
    const char* name;                    // in the lines of the reader
    uint8_t command = 0;                 // BMIC command that reads it (0: the caller reads)
    uint32_t address = 0;                // its address field
    const char* command_name = nullptr;  // set: failed allocations log the heap readers' line naming it
    uint32_t first_size = 0;
    uint32_t length_offset = 0;  // of the length field
    uint8_t length_bytes = 4;    // 2 or 4
    bool big_endian = false;
    uint32_t unit = 1;   // bytes per unit the field counts
    uint32_t fixed = 0;  // bytes beyond the counted units
    uint64_t cap = 0;    // the largest whole size read
    // A second reply counting more than was read is refused (else its field is cut to what is held).
    bool refuse_second_larger = false;
    // The first read is the whole buffer whatever its field says.
    bool (*whole_in_first)(Bytes first) = nullptr;
    // Checks of the first reply; false refuses the buffer.
    bool (*check_first)(Bytes first, Site site) = nullptr;
    // The line of a buffer that outgrew its first read.
    void (*grows)(const GrowingBuffer& b, uint32_t field, uint32_t first_size) = nullptr;
    // The line of a whole size beyond the cap (null: an assertion line).
    void (*refused)(const GrowingBuffer& b, uint64_t whole) = nullptr;
    StepLine first_alloc, first_read, second_alloc, second_read;
    StepLine second_changed;  // the second reply's field differs from the first's
    StepLine second_larger;   // the second reply counts more than was read, and is refused
};

// A buffer as read: the block and the bytes it holds.
struct Held {
    OvPtr<uint8_t> data;
    uint32_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// One read of `size` bytes into `buffer`; true when it delivered them.
struct ReadInto {
    bool (*call)(const void* context, uint8_t* buffer, uint32_t size);
    const void* context;

    template <class F>
    static ReadInto of(const F& f) {
        return {[](const void* c, uint8_t* buffer, uint32_t size) { return (*static_cast<const F*>(c))(buffer, size); },
                &f};
    }
};

// The whole buffer, or nothing on any failure. `first_size` 0 takes the row's.
// Assertion lines name `site`.
Held read_growing(const GrowingBuffer& b, Site site, ReadInto read, uint32_t first_size = 0);

}  // namespace kv
