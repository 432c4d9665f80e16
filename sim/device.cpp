// The built-in device model: what a controller and the devices of its reports
// answer to one decoded command when no handler takes it.
#include <algorithm>

#include "sim_internal.h"

namespace sim {

// Answers one decoded command from stored state. The controller's handler is asked first, then the
// addressed device is looked up and its own handler asked, then device_answer for a physical
// device, and last a switch on the opcode; the first reply wins. BMIC commands work on three maps
// that share one key of command, address and index: buffers to read, errors that replace the
// answer, and a journal of writes. Block commands use a sparse map of blocks kept per target.
Buffer& Target::bmic_buffer(uint8_t cmd, uint32_t addr, uint16_t index) { return bmic[{cmd, addr, index}]; }

void Target::set_bmic(uint8_t cmd, uint32_t addr, uint16_t index, Bytes bytes) {
    bmic[{cmd, addr, index}] = Buffer(std::move(bytes));
}

void Target::set_bmic_error(uint8_t cmd, uint32_t addr, uint16_t index, Reply error) {
    // The flag is forced, so a reply the caller built as a success is still stored as an error.
    error.error = true;
    bmic_errors[{cmd, addr, index}] = std::move(error);
}

// The result is a reference, so a key without writes gets one shared empty list instead of a
// temporary.
const std::vector<Bytes>& Target::bmic_writes(uint8_t cmd, uint32_t addr, uint16_t index) const {
    static const std::vector<Bytes> none;
    auto it = writes.find({cmd, addr, index});
    return it == writes.end() ? none : it->second;
}

Bytes Target::read_blocks(uint64_t lba, uint32_t count) const {
    // The block count comes from the host's command block: a model answers at
    // most one transfer's worth, however many blocks a hostile host asks for.
    constexpr uint64_t kMaxReadBytes = 1u << 20;
    Bytes out;
    if (block_size == 0) return out;
    // With 512-byte blocks the limit is 1048576 / 512 = 2048 blocks. The check for a zero block
    // size must come before this division.
    count = static_cast<uint32_t>(std::min<uint64_t>(count, kMaxReadBytes / block_size));
    out.reserve(static_cast<size_t>(count) * block_size);
    for (uint32_t i = 0; i < count; ++i) {
        auto it = blocks.find(lba + i);
        // A block that was never written reads as zeros, which lets the map hold written blocks
        // only.
        if (it == blocks.end())
            out.insert(out.end(), block_size, 0);
        else
            out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

void Target::write_blocks(uint64_t lba, const Bytes& data) {
    if (block_size == 0) return;
    // A short last piece is padded with zeros. With 512-byte blocks, 700 bytes fill one block and
    // 188 bytes of the next, whose other 324 bytes become zero instead of keeping their old
    // content.
    for (size_t off = 0; off < data.size(); off += block_size, ++lba) {
        Bytes block(block_size, 0);
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(off),
                  data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), off + block_size)), block.begin());
        blocks[lba] = std::move(block);
    }
}

Device& Controller::add_physical(const LunEntry& e) {
    // The device sits behind a unique_ptr, so the returned reference stays valid when the list
    // grows.
    physical_.push_back(std::make_unique<Device>());
    physical_.back()->entry = e;
    return *physical_.back();
}

Device& Controller::add_logical(const LunEntry& e) {
    logical_.push_back(std::make_unique<Device>());
    logical_.back()->entry = e;
    logical_.back()->logical = true;
    return *logical_.back();
}

Device* Controller::find_lun(const Lun& lun) {
    for (auto* list : {&physical_, &logical_})
        for (auto& d : *list)
            if (d->entry.lun() == lun) return d.get();
    return nullptr;
}

Device* Controller::find_volume(uint16_t volume) {
    // The volume number is the first two entry bytes, low byte first: 0x05, 0x01 is volume 0x0105.
    for (auto& d : logical_)
        if ((d->entry.raw[0] | d->entry.raw[1] << 8) == volume) return d.get();
    return nullptr;
}

Bytes Controller::report(bool physical_report) const {
    const auto& list = physical_report ? physical_ : logical_;
    const Bytes& tail = physical_report ? physical_tail : logical_tail;
    const auto& length = physical_report ? physical_length : logical_length;
    Buffer b(8);
    for (const auto& d : list) b.put_bytes(b.size(), d->entry.raw.data(), d->entry.raw.size());
    b.put_bytes(b.size(), tail);
    // The length is big-endian and leaves out the 8-byte header: 48 bytes of entries and tail give
    // 48 in a 56-byte report. It is set before the caller cuts the report, so a short allocation
    // still learns the full length.
    b.put_u32_be(0, length.value_or(static_cast<uint32_t>(b.size() - 8)));
    return b.bytes;
}

DeviceEntry Controller::entry(uint32_t medium) const {
    return DeviceEntry().medium(medium).phys_addr(phys_addr).eid(medium == kPCIe ? pcie_eid : i2c_eid).uuid(uuid);
}

// ---- built-in answers

static Reply invalid_opcode() { return Reply::check_condition(0x05, 0x20, 0x00); }
static Reply no_such_lun() { return Reply::check_condition(0x05, 0x25, 0x00); }

static Bytes cut(Bytes data, uint64_t limit) {
    if (data.size() > limit) data.resize(static_cast<size_t>(limit));
    return data;
}

// ATA output registers carried back in the sense data of a CHECK CONDITION.
static Bytes ata_sense(const AtaConfig& a) {
    if (!a.sense_override.empty()) return a.sense_override;
    const auto& r = a.regs;
    // The 18-byte fixed layout has room for some of the registers only; the 22-byte descriptor
    // layout below carries them all.
    if (a.format == 0x70 || a.format == 0x71) {
        Bytes s(18, 0);
        s[0] = a.format;
        s[2] = 0x01;   // recovered error: ATA pass-through information available
        s[3] = r[0];   // ERROR
        s[4] = r[10];  // STATUS
        s[5] = r[9];   // DEVICE
        s[6] = r[2];   // COUNT (7:0)
        s[7] = 10;
        s[8] = r[7];   // LBA (47:40)
        s[9] = r[8];   // LBA (23:16)
        s[10] = r[6];  // LBA (15:8)
        s[11] = r[4];  // LBA (7:0)
        s[12] = 0x00;
        s[13] = 0x1D;
        return s;
    }
    Bytes s(22, 0);
    s[0] = a.format;
    s[1] = 0x01;
    s[2] = 0x00;
    s[3] = 0x1D;
    s[7] = 14;
    s[8] = 0x09;  // ATA status return descriptor
    s[9] = 12;
    // Eleven registers end at byte 21, the last of the buffer, so a longer register array would
    // write past it.
    for (size_t i = 0; i < r.size(); ++i) s[11 + i] = r[i];
    return s;
}

static uint32_t cdb32(const Command& c, size_t off) {
    return static_cast<uint32_t>(c.cdb[off]) << 24 | c.cdb[off + 1] << 16 | c.cdb[off + 2] << 8 | c.cdb[off + 3];
}

static Reply bmic_block_io(Target& t, const Command& c) {
    // The address field holds the low half of the block address: address 0x10 with 1 in bytes 10
    // to 13 is block 0x100000010. The count matters for reads only; a write covers as many blocks
    // as its data fills.
    const uint64_t lba = c.bmic_address() | static_cast<uint64_t>(cdb32(c, 10)) << 32;
    const uint32_t count = c.bmic_transfer() | static_cast<uint32_t>(c.cdb[14] << 8 | c.cdb[15]) << 16;
    if (c.bmic_read()) return Reply::ok(t.read_blocks(lba, count));
    t.write_blocks(lba, c.write_data);
    return Reply::ok();
}

static Reply bmic(Target& t, const Command& c) {
    const BmicKey key{c.bmic_command(), c.bmic_address(), c.bmic_index()};
    // A stored error comes first, so a write that meets one is not journaled.
    if (auto it = t.bmic_errors.find(key); it != t.bmic_errors.end()) return it->second;
    // A transfer length of zero means no limit for a stored buffer, but gives an empty answer for
    // an unknown key.
    const uint64_t limit = c.bmic_transfer() ? c.bmic_transfer() : UINT64_MAX;
    auto stored = t.bmic.find(key);
    if (c.bmic_read()) {
        if (stored != t.bmic.end()) return Reply::ok(cut(stored->second.bytes, limit));
        if (t.unknown_bmic_fails) return invalid_opcode();
        return Reply::ok(Bytes(c.bmic_transfer(), 0));
    }
    t.writes[key].push_back(c.write_data);
    // A write that also reads (rx above an error answer's size) gets the key's buffer.
    if (c.rx > kErrorHeader + 3 && stored != t.bmic.end()) return Reply::ok(cut(stored->second.bytes, limit));
    return Reply::ok();
}

static Reply rw16(Target& t, const Command& c) {
    uint64_t lba = 0;
    for (int i = 2; i <= 9; ++i) lba = lba << 8 | c.cdb[i];
    const uint32_t count = cdb32(c, 10);
    if (c.opcode() == 0x88) return Reply::ok(t.read_blocks(lba, count));
    t.write_blocks(lba, c.write_data);
    return Reply::ok();
}

Reply builtin_answer(Controller& ctrl, const Command& c) {
    if (ctrl.handler)
        if (auto r = ctrl.handler(c)) return *r;
    Target* target = &ctrl;
    if (c.lun_addressed()) {
        target = ctrl.find_lun(c.lun);
        if (!target) return no_such_lun();
        if (target->handler)
            if (auto r = target->handler(c)) return *r;
    }

    if (target != &ctrl && !static_cast<Device*>(target)->logical)
        if (auto r = device_answer(ctrl, *static_cast<Device*>(target), c)) return *r;

    switch (c.opcode()) {
    case 0x26:
    case 0x27: {
        const uint8_t cmd = c.bmic_command();
        // Only a read with 0x20 and a write with 0x30 reach the blocks; the opposite pairings go
        // to the keyed buffers.
        const bool block = (c.bmic_read() && cmd == 0x20) || (!c.bmic_read() && cmd == 0x30);
        if (!block) return bmic(*target, c);
        // Sent to the controller, block I/O names its volume in the index field; sent to a device,
        // it uses that device and ignores the index.
        if (target == &ctrl) {
            Device* volume = ctrl.find_volume(c.bmic_index());
            if (!volume) return no_such_lun();
            return bmic_block_io(*volume, c);
        }
        return bmic_block_io(*target, c);
    }
    case 0xC2:
    case 0xC3:
    case 0xC4: {
        const bool physical = c.opcode() == 0xC3;
        if (target != &ctrl || c.cdb[1] != (physical ? 0x02 : 0x01)) return Reply::illegal_request();
        return Reply::ok(cut(ctrl.report(physical), c.alloc_length()));
    }
    case 0x85: {
        // The registers travel in sense data, so even a successful ATA command ends with status 2,
        // CHECK CONDITION, with its data attached.
        Reply r = Reply::fail(2, 0, ata_sense(target->ata));
        r.data = target->ata.data;
        return r;
    }
    case 0x88:
    case 0x8A:
        return rw16(*target, c);
    default:
        return invalid_opcode();
    }
}

}  // namespace sim
