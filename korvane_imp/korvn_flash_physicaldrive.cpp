// Firmware straight to a drive: WRITE BUFFER(10) for SCSI drives and
// DOWNLOAD MICROCODE in ATA PASS-THROUGH(16) for SATA drives, in one transfer
// or in chunks, with or without a separate activation; the transfer loop the
// SEP flash shares.
#include "korvn_flash.h"
#include "korvn_passthrough.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using kv::FlashStep;

// Sends firmware to a single drive as a series of commands that differ only in offset and length.
// A mode number selects a row of kModes, which gives the step kind and the code to put in the
// command block, and the mode's family selects the transport that lays the block out. The public
// flash call runs the drive checks first, then the loop in __OV_DirectFlash, which feeds a
// DeviceTransfer until the image is used up. A host may instead send single steps and keep the
// running offset itself.
constexpr uint32_t kFlashTimeout = 30;
constexpr uint8_t kWriteBuffer = 0x3B;
// 255 blocks, the largest block count that fits in one byte.
constexpr uint32_t kMaxATATransfer = 255 * kATABlockSize;
constexpr uint32_t kMaxProtocol1Transfer = 0x3F000;
constexpr uint32_t kMaxSCSITransfer = 0xFFFFFF;  // the 24-bit length field
// Compared with the controller's device protocol in direct_flash_limit; a match lowers the SCSI
// limit to 0x3F000 bytes.
constexpr uint16_t kLimitedProtocol = 1;

// A row with first and then has no code of its own. Both values are looked up in this table again,
// so they must name rows that are not composite themselves: 0x10EF runs 0x100E and then 0x100F.
constexpr kv::DirectFlashMode kModes[] = {
    {.mode = 5, .step = FlashStep::kWhole, .code = 0x05},
    {.mode = 7, .step = FlashStep::kChunks, .code = 0x07},
    {.mode = 14, .step = FlashStep::kChunks, .code = 0x0E},
    {.mode = 15, .step = FlashStep::kActivate, .code = 0x0F},
    {.mode = 239, .step = FlashStep::kChunksThenActivate, .first = 14, .then = 15},
    {.mode = 0x1007, .step = FlashStep::kWhole, .code = 0x07},
    {.mode = 0x1003, .step = FlashStep::kChunks, .code = 0x03},
    {.mode = 0x100E, .step = FlashStep::kChunks, .code = 0x0E},
    {.mode = 0x100F, .step = FlashStep::kActivate, .code = 0x0F},
    {.mode = 0x10EF, .step = FlashStep::kChunksThenActivate, .first = 0x100E, .then = 0x100F},
};

// A command block and what its fields can carry; only the fill differs.
struct Transport {
    // Must not exceed the 16 bytes that DeviceTransfer keeps for the block.
    uint8_t cdb_length;
    uint32_t max_length;    // bytes of one transfer
    uint64_t space;         // bytes the offset field addresses
    uint32_t granule;       // offsets and lengths in whole units of this
    // Called once per DeviceTransfer and overwrites the whole block, so it has to run before
    // place.
    void (*prepare)(uint8_t* cdb, uint8_t code, uint8_t buffer_id);
    // Called for each transfer; changes nothing but the offset and length fields.
    void (*place)(uint8_t* cdb, uint32_t offset, uint32_t length);
};

void __OV_PrepareWriteBufferCDB(uint8_t* cdb, uint8_t code, uint8_t buffer_id) {
    auto& b = *reinterpret_cast<SCSI_WRITE_BUFFER_10_CDB*>(cdb);
    // Assigning the whole structure also zeroes the fields not named here.
    b = {.bOperationCode = kWriteBuffer, .bMode = code, .bBufferID = buffer_id};
}
void _OV_FillWriteBufferCDB(uint8_t* cdb, uint32_t offset, uint32_t length) {
    auto& b = *reinterpret_cast<SCSI_WRITE_BUFFER_10_CDB*>(cdb);
    // Both fields are three bytes, high byte first: offset 0x012345 is stored as 01 23 45. Larger
    // values are refused in send before they get here.
    kv::put_be24(b.pbBufferOffset, offset);
    kv::put_be24(b.pbParameterListLength, length);
}

// The buffer id is accepted to match the Transport signature and is not used, since the ATA block
// has no place for it.
void __OV_PrepareATADownloadMicrocodeCDB(uint8_t* cdb, uint8_t code, uint8_t) {
    auto& b = *reinterpret_cast<ATA_DOWNLOAD_MICROCODE_CDB*>(cdb);
    b = {.bOperationCode = 0x85,
         .bProtocol = kATAPassThroughPIODataOut,
         .bTransferFlags = kATAPassThroughBlocksOut,
         .bSubcommand = code,
         .bCommand = kATADownloadMicrocode};
}
void _OV_FillATADownloadMicrocodeCDB(uint8_t* cdb, uint32_t offset, uint32_t length) {
    auto& b = *reinterpret_cast<ATA_DOWNLOAD_MICROCODE_CDB*>(cdb);
    // The ATA block counts in blocks, not bytes, and a remainder would be lost here, so send
    // insists on whole blocks. A length of 300 blocks is stored as low 0x2C and high 0x01.
    const uint32_t blocks = length / kATABlockSize, at = offset / kATABlockSize;
    b.bBlockCountLow = static_cast<uint8_t>(blocks);
    b.bBlockCountHigh = static_cast<uint8_t>(blocks >> 8);
    b.bBufferOffsetLow = static_cast<uint8_t>(at);
    b.bBufferOffsetHigh = static_cast<uint8_t>(at >> 8);
}

// The offset field has 24 bits, so the last byte that can be addressed is 0xFFFFFF.
constexpr Transport kWriteBufferTransport{.cdb_length = sizeof(SCSI_WRITE_BUFFER_10_CDB),
                                          .max_length = kMaxSCSITransfer,
                                          .space = uint64_t{1} << 24,
                                          .granule = 1,
                                          .prepare = __OV_PrepareWriteBufferCDB,
                                          .place = _OV_FillWriteBufferCDB};
// The count field has 16 bits and so holds at most 0xFFFF blocks, while offsets 0 to 0xFFFF
// address 0x10000 of them.
constexpr Transport kDownloadMicrocodeTransport{.cdb_length = sizeof(ATA_DOWNLOAD_MICROCODE_CDB),
                                                .max_length = 0xFFFF * kATABlockSize,
                                                .space = uint64_t{0x10000} * kATABlockSize,
                                                .granule = kATABlockSize,
                                                .prepare = __OV_PrepareATADownloadMicrocodeCDB,
                                                .place = _OV_FillATADownloadMicrocodeCDB};

// The mode alone decides this; whether the drive fits the mode is left to the drive checks.
const Transport& transport_of(uint32_t mode) {
    return kv::direct_flash_ata(mode) ? kDownloadMicrocodeTransport : kWriteBufferTransport;
}

// One command of a procedure: the request with time-out 30, no sense buffer
// of its own, and the block prepared for the mode.
class DeviceTransfer {
public:
    // Keeps a reference, so the transport must outlive this object; the two constants above do.
    DeviceTransfer(const Transport& t, uint8_t code, uint8_t buffer_id) : t_(t) {
        t.prepare(cdb_, code, buffer_id);
        request_.timeout = kFlashTimeout;
        // The request points into this same object, so a copy would still use the original's
        // command block.
        request_.cdb = cdb_;
        request_.cdb_length = t.cdb_length;
    }

    // `length` bytes at the running offset, taken from the running data
    // pointer when there is one, then both advanced; false, with nothing
    // sent, for a transfer the block's fields cannot carry.
    bool send(const SC_DEVICE_DESCRIPTOR* device, uint32_t& offset, const uint8_t*& data, uint32_t length) {
        // The end is computed in 64 bits so it cannot wrap. With WRITE BUFFER, 0x100 bytes at
        // offset 0xFFFF00 end exactly at the limit and pass; one byte more is refused.
        if (length > t_.max_length || uint64_t{offset} + length > t_.space || offset % t_.granule != 0 ||
            length % t_.granule != 0)
            return false;
        request_.data = const_cast<uint8_t*>(data);
        request_.data_size = length;
        t_.place(cdb_, offset, length);
        // The request is reused for the next chunk, so the outcome of the previous command is
        // cleared first.
        request_.result = 0;
        request_.command_status = 0;
        request_.scsi_status = 0;
        // Offset and data move on before the command is issued. After a failed command they
        // already stand past the bytes that failed, so a host that retries the chunk must restore
        // its offset.
        offset += length;
        if (data && length) {
            request_.direction = SC_DIRECTION_WRITE;
            data += length;
        } else {
            // Activation takes this branch: no data phase and a null pointer.
            request_.direction = SC_DIRECTION_NONE;
            request_.data = nullptr;
        }
        return kv::device_command(device, request_);
    }

private:
    const Transport& t_;
    uint8_t cdb_[16] = {};
    scsi_request request_{};
};

uint32_t __OV_DirectFlash(const SC_DEVICE_DESCRIPTOR* device, const kv::DirectFlashMode* m, uint8_t buffer_id,
                          uint32_t chunk, const uint8_t* image, uint32_t size) {
    if (m == nullptr) return 0;
    if (m->step == FlashStep::kChunksThenActivate) {
        // The activation goes out only when the complete image was accepted. The two calls build
        // separate transfers, so the second starts again at offset 0.
        if (__OV_DirectFlash(device, kv::direct_flash_mode(m->first), buffer_id, chunk, image, size) != 1) return 0;
        return __OV_DirectFlash(device, kv::direct_flash_mode(m->then), buffer_id, chunk, image, size);
    }
    const Transport& t = transport_of(m->mode);
    DeviceTransfer transfer(t, m->code, buffer_id);
    uint32_t offset = 0;
    if (m->step == FlashStep::kActivate) {
        // send takes the data pointer by reference and needs a variable even when there is no
        // data.
        const uint8_t* none = nullptr;
        return transfer.send(device, offset, none, 0) ? 1 : 0;
    }
    // Comes after the activation branch, because an activation is valid without an image.
    if (image == nullptr || size == 0) return 0;
    // The caller's chunk size is ignored here; the image must then fit in one transfer or send
    // refuses it.
    if (m->step == FlashStep::kWhole) chunk = size;
    // An image beyond what the offsets address is refused whole, never wrapped.
    if (chunk == 0 || size > t.space) return 0;
    // The chunk size cannot be zero at this point, so the count shrinks on each pass. An image of
    // 0x2800 bytes in chunks of 0x1000 goes out as 0x1000, 0x1000 and 0x800.
    uint32_t remaining = size;
    while (remaining != 0) {
        const uint32_t length = kv::min_of(chunk, remaining);
        // send advances the offset and the image pointer itself; only the remaining count is kept
        // here.
        if (!transfer.send(device, offset, image, length)) return 0;
        remaining -= length;
    }
    return 1;
}

const SC_DEVICE_DESCRIPTOR* drive_descriptor(PCDA cda, uint32_t drive) { return kv::device_descriptor(cda, drive); }

// What one drive check asks about.
struct DriveAsk {
    PCDA cda;
    uint32_t drive;
    // Kept beside the looked-up row because that row is null for an unknown mode.
    uint32_t mode_value;
    const kv::DirectFlashMode* mode;
    uint32_t chunk, size;
    bool ata() const { return kv::direct_flash_ata(mode_value); }
    // Guards against a null row, so it can be asked before the mode is known to be valid.
    bool chunked() const { return mode && kv::direct_flash_chunked(*mode); }
    // Lists the activation modes by number; another kActivate row in kModes would have to be added
    // here too.
    bool activation() const { return mode_value == 15 || mode_value == 0x100F; }
    uint32_t limit() const { return kv::direct_flash_limit(cda, ata()); }
};

// Each predicate returns true to refuse. The rows for a running activation and a missing
// descriptor come before the one that hands the descriptor to the SCSI check.
constexpr kv::FlashCheck<DriveAsk> kDriveChecks[] = {
    {.bit = 0x400,
     .end = kv::CheckEnd::kStopDeviceRows,
     .refuses = [](const DriveAsk& a) { return _OV_IsControllerOnlineFirmwareActivationRunning(a.cda, 0) != 0; }},
    {.bit = 0x200,
     .end = kv::CheckEnd::kStopDeviceRows,
     .refuses = [](const DriveAsk& a) { return drive_descriptor(a.cda, a.drive) == nullptr; }},
    {.bit = 0x1, .end = kv::CheckEnd::kEndAll, .refuses = [](const DriveAsk& a) { return a.mode == nullptr; }},
    {.bit = 0x100,
     .refuses =
         [](const DriveAsk& a) {
             // ATA modes skip this question, and a SCSI mode needs an answer of exactly 1.
             return !a.ata() && SC_CanExecuteSCSICommand(drive_descriptor(a.cda, a.drive)) != 1;
         }},
    {.bit = 0x2,
     .refuses =
         [](const DriveAsk& a) {
             // An ATA mode is refused for a drive whose basic info has the SAS bit.
             return a.ata() && (OV_GetPhysicalDriveBasicInfo(a.cda, static_cast<uint16_t>(a.drive)) & kv::kPDBasicSAS);
         }},
    {.bit = 0x4, .refuses = [](const DriveAsk& a) { return a.chunked() && a.chunk == 0; }},
    {.bit = 0x8, .refuses = [](const DriveAsk& a) { return a.chunked() && a.chunk != 0 && a.chunk > a.limit(); }},
    {.bit = 0x10,
     .refuses = [](const DriveAsk& a) { return a.ata() && a.chunked() && a.chunk != 0 && a.chunk % kATABlockSize; }},
    // The image, known to the public check only; activations carry none.
    {.bit = 0x80, .image = true, .refuses = [](const DriveAsk& a) { return !a.activation() && a.size == 0; }},
    {.bit = 0x40,
     .image = true,
     .refuses = [](const DriveAsk& a) { return !a.activation() && a.ata() && a.size % kATABlockSize; }},
    {.bit = 0x20,
     .image = true,
     .refuses =
         [](const DriveAsk& a) {
             // A whole-image mode is bound by the size of one transfer, a chunked mode by the
             // range of its offset field. For chunked WRITE BUFFER that is 16777216 bytes,
             // whatever the chunk size. Another kWhole mode must be added to this condition.
             if (a.mode_value == 5 || a.mode_value == 0x1007) return a.size > a.limit();
             return a.chunked() && a.size > kv::direct_flash_space(a.ata());
         }},
};

uint32_t drive_reasons(PCDA cda, uint32_t drive, uint32_t mode, uint32_t chunk, uint32_t size, bool with_image) {
    const DriveAsk ask{.cda = cda,
                       .drive = drive,
                       .mode_value = mode,
                       .mode = kv::direct_flash_mode(mode),
                       .chunk = chunk,
                       .size = size};
    return kv::flash_reasons(kDriveChecks, ask, with_image);
}

}  // namespace

namespace kv {

const DirectFlashMode* direct_flash_mode(uint32_t mode) {
    for (const DirectFlashMode& m : kModes)
        if (m.mode == mode) return &m;
    return nullptr;
}

uint32_t direct_flash_limit(PCDA cda, bool ata) {
    if (ata) return kMaxATATransfer;
    // The protocol asked about is that of the controller, not of the drive.
    return _SC_GetDeviceProtocol(controller_of(cda)) == kLimitedProtocol ? kMaxProtocol1Transfer : kMaxSCSITransfer;
}

// Takes the value from the transport itself, so the size check and the transfer loop use the same
// bound.
uint64_t direct_flash_space(bool ata) { return (ata ? kDownloadMicrocodeTransport : kWriteBufferTransport).space; }

// Runs none of the drive checks. An unknown mode gives 0 with nothing sent.
uint32_t direct_flash(const SC_DEVICE_DESCRIPTOR* device, uint32_t mode, uint8_t buffer_id, uint32_t chunk,
                      const void* image, uint32_t size) {
    return __OV_DirectFlash(device, direct_flash_mode(mode), buffer_id, chunk, static_cast<const uint8_t*>(image),
                            size);
}

uint32_t direct_flash_step(const SC_DEVICE_DESCRIPTOR* device, uint32_t mode, uint8_t buffer_id, uint32_t* offset,
                           const void* data, uint32_t length) {
    if (offset == nullptr || device == nullptr) return 0;
    // ATA modes are turned into null here and refused, since this call builds WRITE BUFFER blocks
    // only.
    const DirectFlashMode* m = direct_flash_ata(mode) ? nullptr : direct_flash_mode(mode);
    // A whole-image or two-part mode is not a single step, so it cannot be driven through this
    // call.
    if (m == nullptr || m->step == FlashStep::kWhole || m->step == FlashStep::kChunksThenActivate) return 0;
    // Built anew for each call; what links one step to the next is the caller's offset.
    DeviceTransfer transfer(kWriteBufferTransport, m->code, buffer_id);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m->step == FlashStep::kActivate) {
        *offset = 0;
        // An activation ignores the data and length the caller passed.
        bytes = nullptr;
        return transfer.send(device, *offset, bytes, 0) ? 1 : 0;
    }
    if (bytes == nullptr || length == 0) return 0;
    // On success the offset is ready for the next chunk: a first step of 0x1000 bytes at 0 leaves
    // 0x1000.
    return transfer.send(device, *offset, bytes, length) ? 1 : 0;
}

}  // namespace kv

extern "C" {

KV_API uint32_t _OV_SCSIWriteBufferFlash(const SC_DEVICE_DESCRIPTOR* device, uint32_t mode, uint8_t buffer_id,
                                         uint32_t chunk, const void* image, uint32_t size) {
    // Refuses modes of the other family, so this entry point cannot end up sending an ATA block.
    if (kv::direct_flash_ata(mode)) return 0;
    return kv::direct_flash(device, mode, buffer_id, chunk, image, size);
}

KV_API uint32_t _OV_ATADownloadMicrocodeFlash(const SC_DEVICE_DESCRIPTOR* device, uint32_t mode, uint32_t chunk,
                                              const void* image, uint32_t size) {
    if (!kv::direct_flash_ata(mode)) return 0;
    return kv::direct_flash(device, mode, 0, chunk, image, size);
}

KV_API uint32_t _OV_CanFlashDirectPhysicalDrive(PCDA cda, uint32_t drive, uint32_t mode, uint32_t chunk) {
    if (!kv::cda_ok(cda)) return 0x200;
    // No image is known yet, so the size is passed as 0 and the image rows are switched off; a 0
    // from here says nothing about the image size.
    return drive_reasons(cda, drive, mode, chunk, 0, false);
}

KV_API uint16_t OV_CanFlashDirectPhysicalDrive(PCDA cda, uint32_t drive, uint32_t mode, uint32_t chunk,
                                               uint32_t size) {
    if (!kv::cda_ok(cda)) return 0x200;
    // The highest bit in kDriveChecks is 0x400, so the narrowing loses nothing; a new bit must
    // stay below 0x10000.
    return static_cast<uint16_t>(drive_reasons(cda, drive, mode, chunk, size, true));
}

KV_API uint32_t OV_FlashDirectPhysicalDrive(PCDA cda, uint32_t drive, uint32_t mode, uint32_t chunk,
                                            const void* image, uint32_t size) {
    // The checks see the size but not the pointer; a null image passes them and is turned down in
    // __OV_DirectFlash.
    if (OV_CanFlashDirectPhysicalDrive(cda, drive, mode, chunk, size) != 0) return 0;
    const SC_DEVICE_DESCRIPTOR* descriptor = drive_descriptor(cda, drive);
    if (descriptor == nullptr) return 0;
    const uint32_t flashed = kv::direct_flash_ata(mode) ? _OV_ATADownloadMicrocodeFlash(descriptor, mode, chunk, image, size)
                                                        : _OV_SCSIWriteBufferFlash(descriptor, mode, 0, chunk, image, size);
    // The next use reads the drive's identify data, and so its revision, afresh.
    cda->pd_record_list[drive].flags &= static_cast<uint16_t>(~kPDRecordIdentifyValid);
    // The record has been marked for rereading even if the flash failed, since some chunks may
    // have reached the drive.
    return flashed;
}

// The host drives the chunk loop itself: no check runs here, the online
// activation state included; the caller answers for what it sends.
KV_API uint32_t _OV_PhysicalDriveWriteBufferFlashChunk(PCDA cda, uint32_t drive, uint32_t mode, uint32_t* offset,
                                                       const void* data, uint32_t length) {
    if (offset == nullptr) return 0;
    // A drive without a descriptor is refused in direct_flash_step before a command is built.
    return kv::direct_flash_step(drive_descriptor(cda, drive), mode, 0, offset, data, length);
}

}  // extern "C"
