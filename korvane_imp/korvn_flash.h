// The firmware image transfer shared by the controller and backplane flash.
#pragma once

#include <cstdint>

#include "korvn_cda.h"

namespace kv {

// An image the collect buffer can take: present, not empty, and of no more
// chunks than the 16-bit chunk count holds.
bool flash_image_ok(const void* image, uint32_t size);

// Frees the collect buffer of `index` (controller or backplane); 1 or 0.
uint32_t free_collect_buffer(PCDA cda, uint16_t index);

// Sends the image chunk by chunk into the collect buffer of `index`, reporting
// progress after each chunk when a callback is given; 1 when every chunk went
// through (an empty image sends nothing).
uint32_t send_image(PCDA cda, uint16_t index, const uint8_t* image, uint32_t size, OV_FLASH_PROGRESS_CALLBACK callback);

// ---- Direct flash of drives and SEPs: WRITE BUFFER(10) for SCSI devices,
// DOWNLOAD MICROCODE in ATA PASS-THROUGH(16) for SATA drives.

enum class FlashStep : uint8_t { kWhole, kChunks, kActivate, kChunksThenActivate };

// One of the ten flash modes: bit 12 selects ATA; `code` is the WRITE BUFFER
// mode or DOWNLOAD MICROCODE subcommand; a two-step mode names its steps.
struct DirectFlashMode {
    uint32_t mode;
    FlashStep step;
    uint8_t code;
    uint32_t first, then;
};
const DirectFlashMode* direct_flash_mode(uint32_t mode);  // null for any other value
constexpr bool direct_flash_ata(uint32_t mode) { return (mode & 0x1000) != 0; }
constexpr bool direct_flash_chunked(const DirectFlashMode& m) {
    return m.step == FlashStep::kChunks || m.step == FlashStep::kChunksThenActivate;
}

// What one transfer may carry: 255 blocks for ATA; 0x3F000 bytes for SCSI
// under controller protocol 1, else the 24-bit length field.
uint32_t direct_flash_limit(PCDA cda, bool ata);
// Bytes the transport's offset field addresses: larger images cannot go in chunks.
uint64_t direct_flash_space(bool ata);

// The whole procedure of a mode on the device: 1 when every command went through.
uint32_t direct_flash(const SC_DEVICE_DESCRIPTOR* device, uint32_t mode, uint8_t buffer_id, uint32_t chunk,
                      const void* image, uint32_t size);
// One host-driven WRITE BUFFER step at the running offset (modes 7 and 14 send
// `length` bytes and advance it, 15 resets it and activates); 1 or 0.
uint32_t direct_flash_step(const SC_DEVICE_DESCRIPTOR* device, uint32_t mode, uint8_t buffer_id, uint32_t* offset,
                           const void* data, uint32_t length);

// A row of a check table: its reason bit, whether it ends the device rows or
// the whole check, and whether only the public check (which knows the image
// size) asks it.
enum class CheckEnd : uint8_t { kGoOn, kStopDeviceRows, kEndAll };
template <class Ask>
struct FlashCheck {
    uint32_t bit;
    CheckEnd end = CheckEnd::kGoOn;
    bool image = false;
    bool (*refuses)(const Ask&);
};

template <class Ask, size_t N>
uint32_t flash_reasons(const FlashCheck<Ask> (&rows)[N], const Ask& ask, bool with_image) {
    uint32_t bits = 0;
    bool stopped = false;
    for (const FlashCheck<Ask>& row : rows) {
        if (row.image ? !with_image : stopped) continue;
        if (!row.refuses(ask)) continue;
        bits |= row.bit;
        if (row.end == CheckEnd::kEndAll) return bits;
        if (row.end == CheckEnd::kStopDeviceRows) stopped = true;
    }
    return bits;
}

// The result bits of an online-activation reply: 0 accepted, else the
// controller's failure reasons from bit 3 on.
uint64_t decode_ofa_result(const ONLINE_FIRMWARE_ACTIVATION_RESPONSE& response);

}  // namespace kv
