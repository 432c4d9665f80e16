// Bounded access to the entries of a device descriptor, for the code that
// builds and patches descriptors inside the library.
#pragma once

#include <cstdint>

#include "kv_base.h"
#include "syscore.h"

namespace kv {

// Offset of the first entry and bytes of an entry before its value.
constexpr uint32_t kDescriptorHeaderSize = 2;
constexpr uint32_t kDescriptorEntryHeaderSize = 3;

// The value of the first entry with `id`. False (and an empty view) when the
// descriptor is null, no entry has the id, or the entry runs past the
// descriptor's total size.
bool descriptor_find(const SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, Bytes& value);

// Writes `n` bytes into the value of the first entry with `id`, starting
// `offset` bytes into the value and clipped to the value's length. Returns the
// number of bytes written, or -1 when there is no such entry.
int32_t descriptor_patch(SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, uint32_t offset, const void* bytes, uint32_t n);

// A u16 value written little-endian, clipped like descriptor_patch.
int32_t descriptor_patch_u16(SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, uint16_t value);

}  // namespace kv
