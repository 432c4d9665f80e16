// Shapes shared by the property getters: one field of a cached buffer read as
// a number, and the checks every text getter makes of its destination.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvn_cda.h"
#include "kv_base.h"

namespace kv {

// The cached controller buffers that one-field getters read.
enum class ControllerBuffer : uint8_t { kIdentify, kControllerParameters, kSubsystemParameters };

// The buffer, loaded; empty for a refused area or a buffer that cannot be read.
inline Bytes controller_buffer(PCDA cda, ControllerBuffer b) {
    if (!cda_ok(cda)) return {};
    switch (b) {
    case ControllerBuffer::kIdentify:
        if (OV_RequestIdentifyControllerBuffer(cda)) return view(cda->identify_controller_buffer);
        break;
    case ControllerBuffer::kControllerParameters:
        if (OV_RequestSenseControllerParametersBuffer(cda)) return view(cda->sense_controller_parameters_buffer);
        break;
    case ControllerBuffer::kSubsystemParameters:
        if (OV_RequestSenseSubsystemParametersBuffer(cda)) return view(cda->sense_subsystem_parameters_buffer);
        break;
    }
    return {};
}

// One field of a cached layout: its offset and width in bytes.
struct Field {
    uint16_t offset;
    uint8_t width;
};
#define KV_FIELD_OF(Layout, field) \
    kv::Field { static_cast<uint16_t>(offsetof(Layout, field)), static_cast<uint8_t>(sizeof(Layout::field)) }

// The field as a little-endian number (at most 8 bytes); 0 outside the layout.
inline uint64_t read_field(Bytes layout, Field f) {
    uint64_t v = 0;
    if (f.width > 8 || !layout.has(f.offset, f.width)) return 0;
    for (uint32_t i = f.width; i-- > 0;) v = (v << 8) | layout.p[f.offset + i];
    return v;
}

// The destination checks of a text getter and their assertion texts.
struct TextDest {
    const char* null_expr;
    const char* null_msg;
    const char* small_expr;
    const char* small_msg;
    uint32_t min_size;  // the smallest size that takes the text
};

// Controller getters: a null buffer and a size below the minimum each log
// their line; a null buffer or a zero size is left untouched. Otherwise the
// buffer is cleared. True when it can take the text.
inline bool controller_dest(Site at, const TextDest& d, char* buffer, uint32_t size) {
    KV_ASSERT_ROW(at, buffer != nullptr, d.null_expr, d.null_msg);
    KV_ASSERT_ROW(at, size >= d.min_size, d.small_expr, d.small_msg);
    if (!buffer || size == 0) return false;
    std::memset(buffer, 0, size);
    return size >= d.min_size;
}

// Drive getters: a null buffer logs its line and nothing more; a size below
// the minimum logs its line, and a zero size is left untouched. Otherwise
// the buffer is cleared. True when it can take the text.
inline bool drive_dest(Site at, const TextDest& d, char* buffer, uint32_t size) {
    KV_ASSERT_ROW(at, buffer != nullptr, d.null_expr, d.null_msg);
    if (!buffer) return false;
    KV_ASSERT_ROW(at, size >= d.min_size, d.small_expr, d.small_msg);
    if (size == 0) return false;
    std::memset(buffer, 0, size);
    return size >= d.min_size;
}

// Copies a terminated text into the buffer when all of it fits; false (the
// buffer untouched) otherwise, so that a cut number never names another one.
inline bool put_whole(char* buffer, uint32_t size, const char* text) {
    const size_t n = std::strlen(text);
    if (n >= size) return false;
    std::memcpy(buffer, text, n + 1);
    return true;
}

}  // namespace kv
