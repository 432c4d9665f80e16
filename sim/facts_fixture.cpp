/*
 * Lays out canned replies in a target's BMIC buffers, each under the command, address and drive
 * index that select it. The put functions first replace a stored buffer with one of the reply's
 * size and then write its fields, so a second call for the same key starts afresh. Those that
 * return a reference hand back the stored buffer itself, so a caller can go on to alter single
 * fields. facts_pages only builds a value, which takes effect once it is stored as
 * ControllerFixture::feature_pages does.
 */
#include "facts_fixture.h"

namespace sim::facts {

// For i from 0 to 9 the fields' ranges do not overlap either, so a value taken from the wrong
// offset shows: sensor 2 has location 12, reading 32, maximum 62, warning 82, caution 92 and
// critical 102.
Sensor numbered_sensor(uint8_t i) {
    return {.index = i,
            .reading = 30u + i,
            .max_since_poweron = 60u + i,
            .location = static_cast<uint8_t>(10 + i),
            .critical = 100u + i,
            .caution = 90u + i,
            .warning = 80u + i};
}

Buffer& put_temperature_sensors(Target& t, const std::vector<Sensor>& sensors) {
    using namespace sensor;
    Buffer& b = t.bmic_buffer(fixture::cmd::kSenseSensorsInfo, 0, static_cast<uint16_t>(kTemperature << 8));
    b = Buffer(kHeader + kEntry * sensors.size());
    b.put_u32(0, static_cast<uint32_t>(sensors.size())).put_u32(4, 1).put_u32(8, kEntry);
    for (size_t i = 0; i < sensors.size(); ++i) {
        const Sensor& s = sensors[i];
        const size_t e = kHeader + kEntry * i;
        b.put_u8(e + kIndex, s.index)
            .put_u32(e + kReading, s.reading)
            .put_u8(e + kLocation, s.location)
            .put_u32(e + kMaxSincePowerOn, s.max_since_poweron)
            .put_u32(e + kCritical, s.critical)
            .put_u32(e + kCaution, s.caution)
            .put_u32(e + kWarning, s.warning);
    }
    return b;
}

// 31 is odd, so two different slots never have the same byte at the same index. Slot 2 at index
// 250 gives 312 & 0xFF = 56.
uint8_t chain_byte(uint8_t slot, size_t i) { return static_cast<uint8_t>((slot * 31 + i) & 0xFF); }

void put_spdm(Target& t, uint8_t version, uint8_t eid, uint8_t ct_exponent, uint32_t flags,
              const std::vector<uint8_t>& slot_status, uint32_t length) {
    using namespace spdm;
    const uint8_t c = fixture::cmd::kSPDM;
    t.bmic_buffer(c, kInfo) = Buffer(kInfoSize);
    t.bmic_buffer(c, kInfo)
        .put_u8(kEID, eid)
        .put_u8(kSPDMVersion, version)
        .put_u8(kCTExponent, ct_exponent)
        .put_u32(kFlags, flags);
    for (uint8_t s = 0; s < slot_status.size(); ++s) {
        t.bmic_buffer(c, slot(s)) = Buffer(kSlotSize);
        t.bmic_buffer(c, slot(s)).put_u8(0, slot_status[s]);
        if (slot_status[s] != 0) continue;
        Buffer& chain_info = t.bmic_buffer(c, chain(s));
        chain_info = Buffer(kChainSize);
        // The length goes in as given, while the loop below stops at the buffer's end: 40000 is
        // announced as 40000 with 32768 bytes written.
        chain_info.put_u32(0, length);
        for (size_t i = 0; i < length && kChainBytes + i < kChainSize; ++i)
            chain_info.put_u8(kChainBytes + i, chain_byte(s, i));
    }
}

Buffer& put_managed_nvme(Target& t, const std::vector<ManagedDrive>& drives, size_t stride) {
    Buffer& b = t.bmic_buffer(fixture::cmd::kNVMeDriveManagement, 1);
    b = Buffer(8 + stride * drives.size());
    // The length counts what follows its own four bytes: two drives at stride 20 make a 48-byte
    // buffer that announces 44.
    b.put_u32(0, static_cast<uint32_t>(4 + stride * drives.size())).put_u8(7, static_cast<uint8_t>(drives.size()));
    for (size_t i = 0; i < drives.size(); ++i) {
        const size_t e = 8 + stride * i;
        const ManagedDrive& d = drives[i];
        b.put_u16(e, d.segment).put_u8(e + 2, d.bus).put_u8(e + 3, d.device).put_u8(e + 4, d.function);
        b.put_u8(e + 5, 0x5A).put_text(e + 12, d.label, 8, 0);
    }
    return b;
}

Buffer& put_foreign_key_strings(Target& t, uint16_t pd, const std::string& first, const std::string& second) {
    Buffer& b = t.bmic_buffer(fixture::cmd::kManagedSED, 3, pd);
    b = Buffer(64);
    return b.put_text(0, first, 32, 0).put_text(32, second, 32, 0);
}

Buffer& put_foreign_key_raw(Target& t, uint16_t pd, const Bytes& first, const Bytes& second, uint32_t first_length,
                            uint32_t second_length) {
    Buffer& b = t.bmic_buffer(fixture::cmd::kManagedSED, 7, pd);
    b = Buffer(520);
    // Both lengths come from the caller, not from the identifiers' sizes, so a reply can announce
    // a length its bytes do not have.
    return b.put_u32(0, first_length).put_u32(4, second_length).put_bytes(8, first).put_bytes(264, second);
}

fixture::FeaturePages facts_pages(uint8_t oem_id, uint8_t sed_flags) {
    using fixture::page_data;
    auto p = fixture::default_feature_pages();
    p.page(0xE, 0x3, page_data(5, {{1, 0x1F}, {2, 0x03}}));
    p.page(0xE, 0x4, page_data(4, {{0, 0x62}}));
    p.page(0xE, 0x5, page_data(4, {{0, 0x1C}}));
    p.page(0xE, 0xD, page_data(4, {{0, 0x27}}));
    p.page(0xE, 0x10, page_data(4, {{0, 0x02}}));
    p.page(0x8, 0x1, page_data(4, {{0, 0x40}}));
    p.page(0xC, 0x1, page_data(8, {{7, 0x80}}));
    // page() appends and does not replace, so this page and E/8 below follow their default copies
    // in the reply. This one repeats 0x1B to state the same RAID levels.
    p.page(0x2, 0x1, page_data(9, {{2, 0x08}, {4, 0x1B}}));
    p.page(0xE, 0x8, page_data(1, {{0, oem_id}}));
    p.page(0x6, 0x1, page_data(4, {{1, 0x10}}));
    p.page(0x11, 0x1, page_data(4, {{0, sed_flags}}));
    return p;
}

}  // namespace sim::facts
