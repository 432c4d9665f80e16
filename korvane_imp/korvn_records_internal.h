// Shared pieces of the record loaders: field selections copied from a reply by
// offset, and the record searches other parts of the storage layer call.
#pragma once

#include <cstdint>
#include <cstring>

#include "korvn_cda.h"
#include "kv_base.h"

namespace kv {

// One field of a selection: `width` bytes from reply offset `from` to record
// offset `to`.
struct FieldCopy {
    uint16_t to;
    uint16_t width;
    uint16_t from;
};

// A field a record keeps whole, under the name it has in the reply layout.
template <size_t RecordWidth, size_t ReplyWidth>
constexpr FieldCopy select_field(size_t to, size_t from) {
    static_assert(RecordWidth == ReplyWidth, "a selected field keeps the reply's width");
    return {static_cast<uint16_t>(to), static_cast<uint16_t>(RecordWidth), static_cast<uint16_t>(from)};
}
#define KV_SELECT(Record, Reply, field) \
    kv::select_field<sizeof(Record::field), sizeof(Reply::field)>(offsetof(Record, field), offsetof(Reply, field))

// Copies each field that lies wholly inside the reply; the others stay as they
// are (zero in a cleared record).
template <size_t N>
void copy_fields(void* record, size_t record_size, Bytes reply, const FieldCopy (&fields)[N]) {
    auto* out = static_cast<uint8_t*>(record);
    for (const FieldCopy& f : fields) {
        if (!reply.has(f.from, f.width) || uint64_t{f.to} + f.width > record_size) continue;
        std::memcpy(out + f.to, reply.p + f.from, f.width);
    }
}

// Copies `len` bytes at `offset` of the reply when they lie inside it; false
// (nothing copied) otherwise.
inline bool copy_range(uint8_t* to, Bytes reply, uint32_t offset, uint32_t len) {
    const Bytes range = reply.sub(offset, len);
    if (len != 0 && !range.p) return false;
    if (len) std::memcpy(to, range.p, len);
    return true;
}

// Kinds of OV_PhysicalDeviceType.
constexpr uint8_t kDeviceKindExpander = 1, kDeviceKindSEP = 2;

// The next device after `previous` (0xFFFF: the first) of the given kind among
// the devices of the controller's non-disk map.
uint16_t next_non_disk_device(PCDA cda, uint16_t previous, uint8_t kind);

}  // namespace kv

extern "C" {
// The logical drive whose configuration pairs with (sig, other) as the other
// half of a split mirror, or 0xFFFF.
uint16_t __OV_FindSplitMirrorSibling(PCDA cda, uint32_t sig, uint32_t other);
// 1 when the remote volume exists and its unique ID does not start with a zero byte.
uint32_t __OV_CheckBootRemoteVolume(PCDA cda, uint32_t index);
}
