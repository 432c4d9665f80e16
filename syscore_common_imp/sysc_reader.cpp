// The reader of buffers that say their own length.
#include "kv_reader.h"

namespace kv {
namespace {

void log_step(const StepLine& l, Site site) {
    // A step without text stays silent. One with an expression is logged as a failed assertion at
    // the caller's site, any other as a plain level 1 line.
    if (!l.text) return;
    if (l.expr)
        KV_ASSERT_LINE(site.function, site.line, "%s", "%s", l.expr, l.text);
    else
        KV_LOG(1, "%s", l.text);
}

// Any width other than 2 is read as 4 bytes. The caller must know that the field lies inside the
// block.
uint32_t field_of(const GrowingBuffer& b, const uint8_t* p) {
    const uint8_t* f = p + b.length_offset;
    if (b.length_bytes == 2) return b.big_endian ? get_be16(f) : get_le16(f);
    return b.big_endian ? get_be32(f) : get_le32(f);
}

void set_field(const GrowingBuffer& b, uint8_t* p, uint32_t v) {
    uint8_t* f = p + b.length_offset;
    if (b.length_bytes == 2) {
        const auto v16 = static_cast<uint16_t>(v);
        b.big_endian ? put_be16(f, v16) : put_le16(f, v16);
    } else {
        b.big_endian ? put_be32(f, v) : put_le32(f, v);
    }
}

// Counted in 64 bits, so that no field wraps into a small size.
uint64_t whole_of(const GrowingBuffer& b, uint32_t field) { return b.fixed + uint64_t{b.unit} * field; }

// One zeroed block of `size` bytes, read; empty on either failure.
Held read_once(const GrowingBuffer& b, Site site, ReadInto read, uint32_t size, const StepLine& alloc_line,
               const StepLine& read_line) {
    Held h;
    // Held owns the block, so the early returns below free it.
    h.data.reset(static_cast<uint8_t*>(alloc_zeroed(size)));
    if (!h.data) {
        if (b.command_name)
            KV_LOG(1, "Failed to allocate buffer of %u bytes for %s\n", size, b.command_name);
        else
            log_step(alloc_line, site);
        return {};
    }
    if (!read.call(read.context, h.data.get(), size)) {
        log_step(read_line, site);
        return {};
    }
    h.size = size;
    return h;
}

}  // namespace

// Reads once with a guess and again only if the reply asks for more. With fixed 4, unit 8 and a
// field of 100 the whole is 804 bytes: a first size of 512 leads to a second read, 1024 does not.
Held read_growing(const GrowingBuffer& b, Site site, ReadInto read, uint32_t first_size) {
    if (first_size == 0) first_size = b.first_size;
    // The length field must lie inside every block read.
    if (b.length_offset + uint64_t{b.length_bytes} > first_size) return {};
    Held first = read_once(b, site, read, first_size, b.first_alloc, b.first_read);
    if (!first) return {};
    const Bytes reply{first.data.get(), first.size};
    if (b.check_first && !b.check_first(reply, site)) return {};
    if (b.whole_in_first && b.whole_in_first(reply)) return first;
    const uint32_t field = field_of(b, first.data.get());
    const uint64_t whole = whole_of(b, field);
    if (whole <= first_size) return first;
    if (b.grows) b.grows(b, field, first_size);
    // Frees the first block before the second is allocated. `reply` points into it and must not be
    // used from here on; `field` was copied out earlier.
    first = {};

    if (whole > b.cap) {
        if (b.refused)
            b.refused(b, whole);
        else
            KV_ASSERT_LINE(site.function, site.line, "size <= kMaxBMICTransferLength",
                           "%s reports %llu bytes, more than one command carries", b.name,
                           static_cast<unsigned long long>(whole));
        return {};
    }
    // Narrowing loses nothing, because the cap was tested on the 64-bit value.
    const auto size = static_cast<uint32_t>(whole);
    Held second = read_once(b, site, read, size, b.second_alloc, b.second_read);
    if (!second) return {};
    const uint32_t again = field_of(b, second.data.get());
    if (again != field) log_step(b.second_changed, site);
    if (whole_of(b, again) > size) {
        // The buffer grew again between the reads.
        if (b.refuse_second_larger) {
            log_step(b.second_larger, site);
            return {};
        }
        // Lowers the field to what was read, so that nobody walks past the end: at 804 bytes a
        // field of 120 becomes 100. A unit of 0 cannot get here, as the whole would not have
        // changed.
        set_field(b, second.data.get(), (size - b.fixed) / b.unit);
    }
    return second;
}

}  // namespace kv
