// What a drive or SEP answers itself: the standard SCSI questions and the
// firmware it takes through WRITE BUFFER(10) and ATA DOWNLOAD MICROCODE.
#include <algorithm>

#include "config_fixture.h"
#include "sim_internal.h"

namespace sim {

// Answers the SCSI commands that a drive or SEP handles itself, with device_answer() choosing by
// opcode and returning nullopt for what it does not model. INQUIRY data comes from what a test set
// or is built from the identify reply of the drive, found by its number: entry bytes 0x2C and 2
// give 44 + (1 << 8) = 300. Both download commands are reduced to one Transfer, which firmware()
// checks and gathers. activate() then writes the new revision where later inquiries read it.
uint16_t Device::number() const {
    return static_cast<uint16_t>(entry.raw[6] | ((entry.raw[7] - 1) & 0x3F) << 8);
}

namespace {

// Offsets of the answers and command blocks.
constexpr size_t kInquirySize = 36, kInquiryVendor = 8, kInquiryProduct = 16, kInquiryRevision = 32;
constexpr size_t kRevisionSize = 4;
constexpr uint8_t kPeripheralDisk = 0x00, kPeripheralEnclosure = 0x0D;
constexpr size_t kModelVendor = 8, kModelProduct = 16;
constexpr size_t kUBMHeader = 4, kUBMFlashStatus = 116;

// Sense key 2 with additional code 04/00: not ready, cause not reportable.
Reply not_ready() { return Reply::check_condition(0x02, 0x04, 0x00); }

// Zero bytes become spaces, since INQUIRY text fields are padded with spaces.
std::string text_at(const Buffer& b, size_t off, size_t n) {
    std::string t;
    for (size_t i = 0; i < n; ++i) t.push_back(static_cast<char>(b.u8(off + i) ? b.u8(off + i) : ' '));
    return t;
}

Bytes standard_inquiry(Controller& ctrl, const Device& d) {
    if (!d.inquiry.empty()) return d.inquiry;
    const Buffer& id = config::pd_identify(ctrl, d.number());
    const std::string model = text_at(id, config::pd::kDriveModel, kModelVendor + kModelProduct);
    Buffer b(kInquirySize);
    // Byte 4 counts the bytes that follow it, 36 - 5 = 31.
    b.put_u8(0, d.entry.raw[0] == (0x10 | kTypeSep) ? kPeripheralEnclosure : kPeripheralDisk)
        .put_u8(2, 0x06)
        .put_u8(3, 0x02)
        .put_u8(4, kInquirySize - 5)
        .put_text(kInquiryVendor, model.substr(0, kModelVendor), kModelVendor)
        .put_text(kInquiryProduct, model.substr(kModelVendor), kModelProduct)
        .put_text(kInquiryRevision, text_at(id, config::pd::kFirmwareRevision, kRevisionSize), kRevisionSize);
    return b.bytes;
}

// VPD 0x00 lists 0x00, 0x80 and any page set; 0x80 carries the serial number.
std::optional<Bytes> vpd_page(Controller& ctrl, const Device& d, uint8_t page) {
    // A page set by a test wins, even over the two built below.
    if (auto it = d.vpd.find(page); it != d.vpd.end()) return it->second;
    if (page == 0x00) {
        Bytes codes{0x00, 0x80};
        for (const auto& [code, bytes] : d.vpd)
            if (code != 0x00 && code != 0x80) codes.push_back(code);
        Buffer b(4);
        b.put_u16_be(2, static_cast<uint16_t>(codes.size())).put_bytes(4, codes);
        return b.bytes;
    }
    if (page == 0x80) {
        const Buffer& id = config::pd_identify(ctrl, d.number());
        Buffer b(4);
        // The length falls to 0 when the identify reply ends before the serial number; a plain
        // subtraction would wrap to a huge size.
        b.put_u8(1, 0x80).put_u16_be(2, 20).put_bytes(4, id.data() + config::pd::kSerialNumber,
                                                      std::min<size_t>(20, id.size() > config::pd::kSerialNumber
                                                                                ? id.size() - config::pd::kSerialNumber
                                                                                : 0));
        b.resize(24);
        return b.bytes;
    }
    return std::nullopt;
}

// An answer longer than the allocation length is shortened without an error, as SCSI asks; a
// length of 0 gives no data.
Bytes cut(Bytes data, size_t limit) {
    if (data.size() > limit) data.resize(limit);
    return data;
}

// The active image's revision in the device's INQUIRY data and identify reply,
// and the UBM flash status a test asked for.
void activate(Controller& ctrl, Device& d) {
    DeviceFirmware& fw = d.firmware;
    fw.active = fw.downloaded;
    fw.deferred = false;
    ++fw.activations;
    // The first four bytes of the image serve as its revision, so a test picks the new revision
    // through the data it sends. A shorter image gives a shorter text.
    std::string revision;
    for (size_t i = 0; i < kRevisionSize && i < fw.active.size(); ++i)
        revision.push_back(static_cast<char>(fw.active[i]));
    config::pd_identify(ctrl, d.number()).put_text(config::pd::kFirmwareRevision, revision, 8);
    // Needed just for a device with its own INQUIRY data; for others standard_inquiry() takes the
    // revision from the identify reply changed above.
    if (!d.inquiry.empty()) {
        Buffer b(d.inquiry);
        b.put_text(kInquiryRevision, revision, kRevisionSize);
        d.inquiry = b.bytes;
    }
    if (fw.ubm_flash_status) {
        Buffer& ubm = fixture::ControllerFixture(ctrl).sep_ubm_backplane_info(d.number());
        // Byte 1 of the UBM reply is the number of entries, and each gets the status.
        for (size_t i = 0; i < ubm.u8(1); ++i)
            ubm.put_u8(kUBMHeader + i * config::whole::kUBMEntrySize + kUBMFlashStatus, *fw.ubm_flash_status);
    }
}

enum class Kind { kWhole, kChunk, kDeferred, kActivate, kUnknown };

// The same mode number can mean different things: 0x07 is a download in pieces for WRITE BUFFER
// but a whole image for ATA, where 0x03 is the one in pieces.
Kind kind_of(bool ata, uint8_t mode) {
    switch (mode) {
    case 0x05:
        return ata ? Kind::kUnknown : Kind::kWhole;
    case 0x07:
        return ata ? Kind::kWhole : Kind::kChunk;
    case 0x03:
        return ata ? Kind::kChunk : Kind::kUnknown;
    case 0x0E:
        return Kind::kDeferred;
    case 0x0F:
        return Kind::kActivate;
    default:
        return Kind::kUnknown;
    }
}

Reply firmware(Controller& ctrl, Device& d, const Command& c, const DeviceFirmware::Transfer& t) {
    DeviceFirmware& fw = d.firmware;
    // Recorded before the checks, so that a test sees refused transfers too.
    fw.transfers.push_back(t);
    if (t.length != c.write_data.size()) return Reply::illegal_request();
    switch (kind_of(t.ata, t.mode)) {
    case Kind::kWhole:
        if (t.offset != 0 || t.length == 0) return Reply::illegal_request();
        fw.downloaded = c.write_data;
        fw.broken = false;
        activate(ctrl, d);
        return Reply::ok();
    case Kind::kChunk:
    case Kind::kDeferred:
        if (t.length == 0) return Reply::illegal_request();
        // Offset 0 starts a new image and clears an earlier failure, so the host can begin again.
        if (t.offset == 0) {
            fw.downloaded.clear();
            fw.broken = false;
        }
        // Pieces must join without gap or overlap: after 4096 bytes the next offset is 4096. A
        // miss refuses the later pieces until one comes at offset 0.
        if (fw.broken || t.offset != fw.downloaded.size()) {
            fw.broken = true;
            return Reply::illegal_request();
        }
        fw.downloaded.insert(fw.downloaded.end(), c.write_data.begin(), c.write_data.end());
        if (kind_of(t.ata, t.mode) == Kind::kDeferred) {
            fw.deferred = true;
        } else {
            // The transfer does not say which piece is the last, so each accepted one activates
            // what has arrived so far.
            activate(ctrl, d);
        }
        return Reply::ok();
    case Kind::kActivate:
        // activate() clears `deferred`, so a second activation without a new download is refused.
        if (t.length != 0 || !fw.deferred || fw.broken) return Reply::illegal_request();
        activate(ctrl, d);
        return Reply::ok();
    default:
        return Reply::illegal_request();
    }
}

uint32_t be24(const Cdb& cdb, size_t off) {
    return static_cast<uint32_t>(cdb[off]) << 16 | static_cast<uint32_t>(cdb[off + 1]) << 8 | cdb[off + 2];
}

}  // namespace

std::optional<Reply> device_answer(Controller& ctrl, Device& d, const Command& c) {
    const Cdb& cdb = c.cdb;
    switch (c.opcode()) {
    case 0x00:
        return d.ready ? Reply::ok() : not_ready();
    case 0x12: {
        const size_t allocation = static_cast<size_t>(cdb[3]) << 8 | cdb[4];
        if (cdb[1] & 1) {
            auto page = vpd_page(ctrl, d, cdb[2]);
            if (!page) return Reply::illegal_request();
            return Reply::ok(cut(*page, allocation));
        }
        // A page code without the EVPD bit in byte 1 is an invalid request.
        if (cdb[2] != 0) return Reply::illegal_request();
        return Reply::ok(cut(standard_inquiry(ctrl, d), allocation));
    }
    case 0x1B:
        // Recorded for the test; `ready` does not change.
        d.start_stop.emplace_back(cdb[1], cdb[4]);
        return Reply::ok();
    case 0x3B:
        return firmware(ctrl, d, c,
                        {.mode = cdb[1], .buffer_id = cdb[2], .offset = be24(cdb, 3), .length = be24(cdb, 6)});
    case 0x85: {
        // Among ATA commands just DOWNLOAD MICROCODE is modelled here.
        if (cdb[14] != 0x92) return std::nullopt;
        // PIO data-out, with the length in blocks taken from the sector count.
        if (cdb[1] != 0x0A || cdb[2] != 0x06) return Reply::illegal_request();
        // Count and offset are in 512-byte blocks, low byte first: an offset of 64 is byte 32768.
        const uint32_t blocks = cdb[6] | static_cast<uint32_t>(cdb[8]) << 8;
        const uint32_t offset = cdb[10] | static_cast<uint32_t>(cdb[12]) << 8;
        return firmware(ctrl, d, c, {.ata = true, .mode = cdb[4], .offset = offset * 512, .length = blocks * 512});
    }
    default:
        return std::nullopt;
    }
}

}  // namespace sim
