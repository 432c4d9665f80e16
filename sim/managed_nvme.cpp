// The managed NVMe list of the simulated controller.
#include "managed_nvme.h"

#include "fixture.h"

namespace sim::managed_nvme {

namespace {

bool same_location(const uint8_t* a, const uint8_t* b) {
    // The segment is compared as its two bytes. The slot label is left out, so an entry can be
    // removed by its location alone.
    return a[kSegment] == b[kSegment] && a[kSegment + 1] == b[kSegment + 1] && a[kBus] == b[kBus] &&
           a[kDevice] == b[kDevice] && a[kFunction] == b[kFunction];
}

void apply(Controller& c, uint32_t address, const Bytes& batch) {
    Buffer& list = c.bmic_buffer(fixture::cmd::kNVMeDriveManagement, kAdd);
    std::vector<Bytes> entries;
    // A list too short for its header counts as empty, since its count byte may not exist.
    const size_t have = list.size() >= kEntries ? list.u8(kCount) : 0;
    // The loop ends at the count or at the last whole entry, whichever comes first, so a count too
    // large for the buffer cannot cause a read past its end.
    for (size_t i = 0; i < have && kEntries + (i + 1) * kEntrySize <= list.size(); ++i)
        entries.emplace_back(list.data() + kEntries + i * kEntrySize, list.data() + kEntries + (i + 1) * kEntrySize);
    for (size_t i = 0; i < batch[kCount]; ++i) {
        const uint8_t* e = batch.data() + kEntries + i * kEntrySize;
        if (address == kAdd) {
            entries.emplace_back(e, e + kEntrySize);
        } else {
            // Every entry at the location goes; a location not in the list changes nothing.
            std::erase_if(entries, [&](const Bytes& x) { return same_location(x.data(), e); });
        }
    }
    list = Buffer(kEntries + entries.size() * kEntrySize);
    // The length word does not count itself: two entries make 48 bytes and a length of 44.
    list.put_u32(0, static_cast<uint32_t>(list.size() - 4)).put_u8(kCount, static_cast<uint8_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) list.put_bytes(kEntries + i * kEntrySize, entries[i]);
    Buffer& id = c.bmic_buffer(fixture::cmd::kIdentifyController);
    // OR keeps the reboot reasons already set.
    id.put_u32(kRebootReason, id.u32(kRebootReason) | kRebootBit);
}

}  // namespace

void install(Controller& controller) {
    Handler previous = controller.handler;
    Controller* c = &controller;
    controller.handler = [c, previous](const Command& cmd) -> std::optional<Reply> {
        // The earlier handler is asked first; if it replies, the list stays as it is.
        if (previous)
            if (auto r = previous(cmd)) return r;
        if (!cmd.is_bmic() || cmd.bmic_read() || cmd.bmic_command() != fixture::cmd::kNVMeDriveManagement ||
            cmd.lun_addressed())
            return std::nullopt;
        const uint32_t address = cmd.bmic_address();
        if (address != kAdd && address != kRemove) return std::nullopt;
        const Bytes& b = cmd.write_data;
        // The size test guards the reads of the length and count after it. A single entry needs 28
        // bytes, a length of 24 and a count of 1; a count of 0 is refused.
        const bool formed = b.size() >= kEntries && le32(b, 0) == b.size() - 4 &&
                            b.size() == kEntries + b[kCount] * kEntrySize && b[kCount] != 0;
        if (!formed) return Reply::illegal_request();
        // A write with an entry in bmic_errors is passed on before the list or the reboot reason
        // changes.
        if (c->bmic_errors.count({cmd.bmic_command(), address, cmd.bmic_index()})) return std::nullopt;
        apply(*c, address, b);
        return std::nullopt;
    };
}

}  // namespace sim::managed_nvme
