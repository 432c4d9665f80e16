// Byte builders of the simulated controller: buffers, device-list entries, report
// entries, replies, and the journal's queries.
#include <cstring>

#include "sim.h"

namespace sim {

// Builds and reads back the byte images the simulated controller exchanges: growable buffers,
// device-list and report entries with fixed offsets, decoded command fields, replies, and counts
// over the recorded commands. The buffer's writers funnel into put_bytes, which grows the buffer
// on demand, and its readers give zero past the end, so a short reply reads as zero fields.
// Setters return the object itself so that a layout can be chained, and where two writes overlap
// the later one wins.
Uuid make_uuid(uint8_t seed) {
    Uuid u{};
    for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(seed + i);
    return u;
}

// Keeps the bytes already there and zeroes only what it adds, so resizing a buffer laid out before
// does not clear it; assign a new Buffer for that.
Buffer& Buffer::resize(size_t size) {
    bytes.resize(size, 0);
    return *this;
}

// Grows to hold off + n and fills the gap with zeros: put_u16 at 10 on an empty buffer leaves 12
// bytes, the first ten zero. It never shrinks. Growing can move the storage, so p must not point
// into this same buffer.
Buffer& Buffer::put_bytes(size_t off, const void* p, size_t n) {
    if (off + n > bytes.size()) bytes.resize(off + n, 0);
    if (n) std::memcpy(bytes.data() + off, p, n);
    return *this;
}

Buffer& Buffer::put_u8(size_t off, uint8_t v) { return put_bytes(off, &v, 1); }

Buffer& Buffer::put_u16(size_t off, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return put_bytes(off, b, 2);
}

Buffer& Buffer::put_u32(size_t off, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    return put_bytes(off, b, 4);
}

Buffer& Buffer::put_u64(size_t off, uint64_t v) {
    put_u32(off, static_cast<uint32_t>(v));
    return put_u32(off + 4, static_cast<uint32_t>(v >> 32));
}

Buffer& Buffer::put_u16_be(size_t off, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return put_bytes(off, b, 2);
}

Buffer& Buffer::put_u32_be(size_t off, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v)};
    return put_bytes(off, b, 4);
}

// Writes the full width whatever the text's length: longer text is cut, shorter text is padded,
// and text that fills the field gets no terminator.
Buffer& Buffer::put_text(size_t off, const std::string& text, size_t width, uint8_t pad) {
    Bytes field(width, pad);
    std::memcpy(field.data(), text.data(), text.size() < width ? text.size() : width);
    return put_bytes(off, field);
}

uint8_t Buffer::u8(size_t off) const { return off < bytes.size() ? bytes[off] : 0; }
uint16_t Buffer::u16(size_t off) const { return le16(bytes, off); }
uint32_t Buffer::u32(size_t off) const { return le32(bytes, off); }

static uint8_t at(const Bytes& b, size_t off) { return off < b.size() ? b[off] : 0; }

// At the last byte half a value is still read: a lone 0x12 gives 0x1200 here and 0x0012 in le16.
uint16_t be16(const Bytes& b, size_t off) { return static_cast<uint16_t>(at(b, off) << 8 | at(b, off + 1)); }
uint32_t be32(const Bytes& b, size_t off) { return static_cast<uint32_t>(be16(b, off)) << 16 | be16(b, off + 2); }
uint16_t le16(const Bytes& b, size_t off) { return static_cast<uint16_t>(at(b, off) | at(b, off + 1) << 8); }
uint32_t le32(const Bytes& b, size_t off) { return le16(b, off) | static_cast<uint32_t>(le16(b, off + 2)) << 16; }

// ---- device-list entries

DeviceEntry::DeviceEntry() { vendor(kVendorId); }

// An offset outside the entry is ignored, unlike in Buffer's writers, which grow.
DeviceEntry& DeviceEntry::byte(size_t off, uint8_t v) {
    if (off < raw.size()) raw[off] = v;
    return *this;
}

DeviceEntry& DeviceEntry::medium(uint32_t m) {
    for (int i = 0; i < 4; ++i) raw[2 + i] = static_cast<uint8_t>(m >> (8 * i));
    return *this;
}

DeviceEntry& DeviceEntry::phys_addr(uint32_t a) {
    for (int i = 0; i < 4; ++i) raw[6 + i] = static_cast<uint8_t>(a >> (8 * i));
    return *this;
}

DeviceEntry& DeviceEntry::eid(uint8_t e) {
    raw[10] = e;
    return *this;
}

DeviceEntry& DeviceEntry::uuid(const Uuid& u) {
    std::memcpy(&raw[11], u.data(), u.size());
    return *this;
}

DeviceEntry& DeviceEntry::vendor(uint16_t v) {
    raw[170] = static_cast<uint8_t>(v);
    raw[171] = static_cast<uint8_t>(v >> 8);
    return *this;
}

// ---- report entries

Lun LunEntry::lun() const {
    Lun l{};
    std::memcpy(l.data(), raw.data(), l.size());
    return l;
}

LunEntry& LunEntry::byte(size_t off, uint8_t v) {
    if (off < raw.size()) raw[off] = v;
    return *this;
}

// The number is split over bytes 6 and 7, with one added to the high part so that drive 0 still
// has a nonzero byte 7. Drive 300 (0x12C) gives 0x2C and 2. Byte 0 carries the low four bits of
// the type, byte 16 all of it.
LunEntry physical_drive(uint16_t number, uint8_t type, uint8_t flags) {
    LunEntry e;
    e.raw[0] = static_cast<uint8_t>(0x10 | (type & 0x0F));
    e.raw[6] = static_cast<uint8_t>(number);
    e.raw[7] = static_cast<uint8_t>(((number >> 8) + 1) & 0x3F);
    e.raw[16] = type;
    e.raw[17] = flags;
    return e;
}

LunEntry sep_entry(uint16_t number) { return physical_drive(number, kTypeSep); }
LunEntry expander_entry(uint16_t number) { return physical_drive(number, kTypeExpander); }

LunEntry type7_entry(uint8_t number) {
    LunEntry e;
    e.raw[0] = number;
    e.raw[3] = 0x40;
    e.raw[16] = kType7;
    return e;
}

LunEntry logical_drive(uint16_t volume) {
    LunEntry e;
    e.raw[0] = static_cast<uint8_t>(volume);
    e.raw[1] = static_cast<uint8_t>(volume >> 8);
    e.raw[4] = 0x40;
    return e;
}

// Differs from a logical drive in byte 4 alone, so that byte is what tells the two apart.
LunEntry remote_volume(uint16_t volume) {
    LunEntry e = logical_drive(volume);
    e.raw[4] = 1;
    return e;
}

// ---- commands and replies

bool Command::lun_addressed() const {
    for (uint8_t b : lun)
        if (b) return true;
    return false;
}

// Big-endian from cdb[2]. The cast comes before the shift because a top byte of 0x80 or more would
// not fit a signed int.
uint32_t Command::bmic_address() const {
    return static_cast<uint32_t>(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
}
// The two halves are not adjacent: index 0x0100 arrives as cdb[1] = 0 and cdb[9] = 1.
uint16_t Command::bmic_index() const { return static_cast<uint16_t>(cdb[1] | cdb[9] << 8); }
uint16_t Command::bmic_transfer() const { return static_cast<uint16_t>(cdb[7] << 8 | cdb[8]); }
uint32_t Command::alloc_length() const {
    return static_cast<uint32_t>(cdb[6]) << 24 | cdb[7] << 16 | cdb[8] << 8 | cdb[9];
}

Bytes fixed_sense(uint8_t key, uint8_t asc, uint8_t ascq) {
    Bytes s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    // Additional length: the 10 bytes that follow byte 7 in an 18-byte sense block.
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

Reply Reply::ok(Bytes data) {
    Reply r;
    r.data = std::move(data);
    return r;
}

Reply Reply::fail(uint8_t scsi_status, uint16_t command_status, Bytes sense, Bytes data) {
    Reply r;
    r.error = true;
    r.scsi_status = scsi_status;
    r.command_status = command_status;
    r.sense = std::move(sense);
    r.data = std::move(data);
    return r;
}

Reply Reply::check_condition(uint8_t key, uint8_t asc, uint8_t ascq) { return fail(2, 0, fixed_sense(key, asc, ascq)); }

// ---- journal

size_t Journal::count_opcode(uint8_t opcode) const {
    size_t n = 0;
    for (const auto& c : commands) n += c.opcode() == opcode;
    return n;
}

// An empty optional leaves its field unchecked, so with cmd alone each BMIC command of that code
// counts, reads and writes alike.
size_t Journal::count_bmic(uint8_t cmd, std::optional<uint32_t> addr, std::optional<uint16_t> index,
                           std::optional<bool> read) const {
    size_t n = 0;
    for (const auto& c : commands) {
        if (!c.is_bmic() || c.bmic_command() != cmd) continue;
        if (addr && c.bmic_address() != *addr) continue;
        if (index && c.bmic_index() != *index) continue;
        if (read && c.bmic_read() != *read) continue;
        ++n;
    }
    return n;
}

// The pointers lead into the journal's own commands, so use them before the journal changes.
std::vector<const Command*> Journal::bmic(uint8_t cmd) const {
    std::vector<const Command*> out;
    for (const auto& c : commands)
        if (c.is_bmic() && c.bmic_command() == cmd) out.push_back(&c);
    return out;
}

std::string Journal::violations_text() const {
    std::string s;
    for (const auto& v : violations) s += "message " + std::to_string(v.message) + ": " + v.what + "\n";
    return s;
}

}  // namespace sim
