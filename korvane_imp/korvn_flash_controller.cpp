// Controller firmware: images through the collect buffer, activation,
// validation, the active ROM, manufacturing data and online firmware
// activation.
#include "korvn_flash.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Moves firmware images into the controller and has it validate or activate them through BMIC
// commands. The calls that take an image share one path: check the context and the arguments, free
// the collect buffer, send the image in chunks, issue the command that uses it, then free the
// buffer again. In that path a chunk that fails skips the validation or activation. Return
// conventions differ: OV_FlashController gives 1 for success, while the can-style checks and the
// online activation calls give 0 for success and reason bits or codes otherwise.
constexpr uint32_t kFirmwareTimeout = 60;
// Compared with controller_firmware_feature_version; below this value both reading and writing
// manufacturing data are refused.
constexpr uint8_t kMinManufacturingDataFamily = 7;
constexpr uint32_t kManufacturingDataRead = 0x01000000, kManufacturingDataWrite = 0x01010000;
constexpr uint32_t kValidateImageAddress = 1;

// Sub-commands of BMIC_ONLINE_FIRMWARE_ACTIVATION (the address field).
enum : uint32_t { kOfaValidate = 1, kOfaInitiate = 2, kOfaAbort = 4 };
// States from 3 upwards block an ordinary flash, while an abort is accepted only in states 3 and
// 10.
enum : uint8_t { kOfaInitiatePending = 3, kOfaInitiateDelaying = 10 };

// Online activation result bits.
constexpr uint64_t kOfaCommandFailed = 0x1, kOfaFlashRefused = 0x2, kOfaUnsupported = 0x4, kOfaNotEnabled = 0x8;
// This is bit 13, where decode_ofa_result also places bit 2 of the second reason byte, so the
// value can come from the local check or from a reply.
constexpr uint64_t kOfaAlreadyRunning = 0x2000;
constexpr uint32_t kOfaReasonShift0 = 3, kOfaReasonShift1 = 11;

const SC_DEVICE_DESCRIPTOR* controller(PCDA cda) { return kv::controller_of(cda); }

bool firmware_locked(PCDA cda) { return (OV_GetControllerEncryptionStatus(cda) & kv::kEncStatusFirmwareLocked) != 0; }
// Wrapped to take just the context and return bool, so that it fits ToggleCheck::refuses directly.
bool ofa_running(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }

// Address of one chunk: numbers and count interleaved by byte.
uint32_t chunk_address(uint16_t chunk, uint16_t count) {
    // From the lowest byte up: chunk low, count low, chunk high, count high. Chunk 0x0102 of
    // 0x0304 gives 0x03010402.
    return static_cast<uint32_t>(chunk & 0xFF) | static_cast<uint32_t>(count & 0xFF) << 8 |
           static_cast<uint32_t>(chunk >> 8) << 16 | static_cast<uint32_t>(count >> 8) << 24;
}

uint32_t collect(PCDA cda, uint16_t index, uint16_t chunk, uint16_t count, const void* data, uint16_t length) {
    // Chunks count from 1 and the last one equals count, so a zero chunk number is as invalid as
    // one past the end.
    if (chunk == 0 || count == 0 || chunk > count || length == 0 || data == nullptr) return 0;
    return _OV_BMICHelperWriteBuffer(controller(cda), BMIC_FLASH_COLLECT_BUFFER, chunk_address(chunk, count), index,
                                     data, length);
}


// Returns the first refusal found, not a combination. A running activation is tested before the
// general flash check so that it is reported as 0x2000 and not folded into 0x2.
uint64_t can_online_flash(PCDA cda) {
    const uint32_t support = OV_ControllerSupportsOnlineFirmwareActivation(cda);
    if (!(support & 0x1)) return kOfaUnsupported;
    if (!(support & 0x2)) return kOfaNotEnabled;
    if (ofa_running(cda)) return kOfaAlreadyRunning;
    // Whatever reasons OV_CanFlashController gives are reduced to this one bit; a caller that
    // needs the detail must ask that function itself.
    return OV_CanFlashController(cda, 0) != 0 ? kOfaFlashRefused : 0;
}

// Sub-command 1 into a zeroed response, decoded; 0x1 when the command failed.
uint64_t validate_online(PCDA cda) {
    ONLINE_FIRMWARE_ACTIVATION_RESPONSE response{};
    if (!_OV_OnlineFirmwareActivationValidate(cda, &response)) return kOfaCommandFailed;
    return kv::decode_ofa_result(response);
}

// Security check results.
enum : uint32_t {
    kSecurityPassed = 0,
    kSecurityUnsupported = 1,
    // Covers both an unusable context and a check command that failed.
    kSecurityUnreadable = 2,
    kSecurityFailed3 = 3,
    kSecurityFailed4 = 4,
    kSecurityUnknown = 255
};

// Result of OV_ValidateControllerImage for a security check result.
uint32_t validation_after_security(uint32_t security) {
    // Translates to the public codes: 0 and 1 let validation continue, 4 becomes 3, 3 becomes 5,
    // and both unreadable and unknown become 2.
    switch (security) {
    case kSecurityPassed:
    case kSecurityUnsupported:
        return 0;  // go on to the image validation
    case kSecurityFailed4:
        return 3;
    case kSecurityFailed3:
        return 5;
    default:
        return 2;
    }
}

// What toggling the active ROM needs, in order; the first that fails gives its code.
struct ToggleCheck {
    uint32_t code;
    // True means the toggle must not go ahead; the row's code is then returned to the caller.
    bool (*refuses)(PCDA);
};
constexpr uint8_t kRecoveryROMUnsupported = 0x10;  // bActiveROMStatus
constexpr ToggleCheck kToggleChecks[] = {
    {.code = 1,
     .refuses =
         [](PCDA cda) {
             // The identify buffer is looked at only after the request for it succeeded; a failed
             // request refuses with the same code as the status bit.
             return !OV_RequestIdentifyControllerBuffer(cda) ||
                    (cda->identify_controller_buffer.bActiveROMStatus & kRecoveryROMUnsupported);
         }},
    {.code = 2, .refuses = [](PCDA cda) { return !kv::controller_ok(cda); }},
    {.code = 3, .refuses = ofa_running},
    {.code = 4, .refuses = firmware_locked},
};

}  // namespace

uint64_t kv::decode_ofa_result(const ONLINE_FIRMWARE_ACTIVATION_RESPONSE& response) {
    // A zero response code means acceptance, and the reason bytes are then ignored.
    if (response.u8ResponseCode == 0) return 0;
    // The first byte fills bits 3 to 10 and the low six bits of the second fill bits 11 to 16.
    // Reasons 0x02 and 0x01 become 0x10 | 0x800 = 0x810.
    return static_cast<uint64_t>(response.u8FailureReason[0]) << kOfaReasonShift0 |
           static_cast<uint64_t>(response.u8FailureReason[1] & 0x3F) << kOfaReasonShift1;
}

namespace kv {

// The size is widened to 64 bits before rounding up, so a size near the 32-bit limit cannot wrap
// into a small chunk count.
bool flash_image_ok(const void* image, uint32_t size) {
    // Larger images would wrap the 16-bit chunk count on the wire.
    return image != nullptr && size != 0 &&
           (static_cast<uint64_t>(size) + kFlashChunkSize - 1) / kFlashChunkSize <= kMaxFlashChunks;
}

// The context is not checked here; callers do that first.
uint32_t free_collect_buffer(PCDA cda, uint16_t index) {
    return _OV_BMICHelperNoneBuffer(controller(cda), BMIC_FLASH_FREE_COLLECT_BUFFER, 0, index, 0);
}

uint32_t send_image(PCDA cda, uint16_t index, const uint8_t* image, uint32_t size,
                    OV_FLASH_PROGRESS_CALLBACK callback) {
    // Rounds up, so two full chunks plus one byte make three chunks.
    const uint64_t chunks = (static_cast<uint64_t>(size) + kFlashChunkSize - 1) / kFlashChunkSize;
    // Must come before the cast to 16 bits below, which would otherwise drop the high part of the
    // count.
    if (chunks > kMaxFlashChunks) return 0;
    OvPtr<uint8_t> staging(static_cast<uint8_t*>(KV_MALLOC(kFlashChunkSize)));
    if (!staging) return 0;
    const uint16_t count = static_cast<uint16_t>(chunks);
    uint32_t result = 1;
    // The counter is 32 bits wide so that stepping past a count of 65535 ends the loop instead of
    // wrapping to 0. The first chunk that does not return 1 stops the transfer.
    for (uint32_t chunk = 1; chunk <= count && result == 1; ++chunk) {
        const uint32_t length = min_of(size, kFlashChunkSize);
        // Clears what the previous chunk left, so a short last chunk is followed by zeros in the
        // staging buffer; the length sent is still the real one.
        std::memset(staging.get(), 0, kFlashChunkSize);
        std::memcpy(staging.get(), image, length);
        result = collect(cda, index, static_cast<uint16_t>(chunk), count, staging.get(), static_cast<uint16_t>(length));
        // Dividing by count + 1 keeps the progress below 100 until the caller has activated the
        // image. Four chunks report 20, 40, 60 and 80.
        if (result == 1 && callback) callback(static_cast<uint8_t>(chunk * 100 / (count + 1u)));
        image += length;
        size -= length;
    }
    return result;
}

}  // namespace kv

extern "C" {

KV_API uint32_t _OV_FlashControllerFirmwareFreeCollectBuffer(PCDA cda) {
    return kv::cda_ok(cda) ? kv::free_collect_buffer(cda, kCollectBufferController) : 0;
}

// Lets a host run the chunk loop itself, under the same numbering rules as send_image; freeing the
// buffer before and after is then up to the host.
KV_API uint32_t _OV_FlashControllerFirmwareCollectBuffer(PCDA cda, uint16_t chunk, uint16_t count, const void* data,
                                                         uint16_t length) {
    return kv::cda_ok(cda) ? collect(cda, kCollectBufferController, chunk, count, data, length) : 0;
}

KV_API uint32_t _OV_FlashSEBackplaneFreeCollectBuffer(PCDA cda) {
    return kv::cda_ok(cda) ? kv::free_collect_buffer(cda, kCollectBufferBackplane) : 0;
}

KV_API uint32_t _OV_FlashSEBackplaneCollectBuffer(PCDA cda, uint16_t chunk, uint16_t count, const void* data,
                                                  uint16_t length) {
    return kv::cda_ok(cda) ? collect(cda, kCollectBufferBackplane, chunk, count, data, length) : 0;
}

KV_API uint32_t _OV_FlashControllerFirmwareActivate(PCDA cda, uint32_t flag) {
    if (!kv::cda_ok(cda)) return 0;
    // The flag is inverted on its way to the address field: 0 sends 1 and a nonzero flag sends 0.
    // OV_FlashController passes 1 and so sends 0.
    return _OV_BMICHelperNoneBuffer(controller(cda), BMIC_ACTIVATE_FIRMWARE, flag == 0 ? 1 : 0, 0, kFirmwareTimeout);
}

// The untyped response must have room for a whole ONLINE_FIRMWARE_ACTIVATION_RESPONSE. A nonzero
// return says the command went through, not that the image was accepted; decode_ofa_result tells
// that.
KV_API uint32_t _OV_OnlineFirmwareActivationValidate(PCDA cda, void* response) {
    if (!kv::cda_ok(cda) || response == nullptr) return 0;
    return _OV_BMICHelperReadBuffer(controller(cda), BMIC_ONLINE_FIRMWARE_ACTIVATION, kOfaValidate, 0, response,
                                    sizeof(ONLINE_FIRMWARE_ACTIVATION_RESPONSE));
}

KV_API uint32_t _OV_ControllerFirmwareHardwareSecurityCheck(PCDA cda) {
    if (!kv::cda_ok(cda)) return kSecurityUnreadable;
    // Asked before the command is sent, so a controller without the feature gives "unsupported",
    // which validation treats as no obstacle.
    if (!_OV_ControllerSupportsHWSecurityUpdateVerification(cda)) return kSecurityUnsupported;
    HARDWARE_SECURITY_CHECK check{};
    if (!_OV_BMICHelperReadBuffer(controller(cda), BMIC_HARDWARE_SECURITY_CHECK, 0, 0, &check, sizeof check))
        return kSecurityUnreadable;
    switch (check.bResult) {
    case 0:
        return kSecurityPassed;
    case 1:
        // Result 1 is settled by the detail byte: 0 passes, 1 gives 3, and other values give 255.
        return check.bDetail == 0 ? kSecurityPassed : check.bDetail == 1 ? kSecurityFailed3 : kSecurityUnknown;
    case 2:
        return kSecurityFailed4;
    default:
        return kSecurityUnknown;
    }
}

// Takes no image: OV_ValidateControllerImage puts it in the collect buffer before calling this.
KV_API uint32_t _OV_ValidateFirmwareImage(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    return _OV_BMICHelperNoneBuffer(controller(cda), BMIC_VALIDATE_FIRMWARE_IMAGE, kValidateImageAddress, 0,
                                    kFirmwareTimeout);
}

// Reasons add up, so a controller that cannot take BMIC commands and has locked firmware gives
// 0x6. The size plays no part.
KV_API uint32_t OV_CanFlashController(PCDA cda, uint32_t /*size*/) {
    if (!kv::cda_ok(cda)) return 0x2;
    uint32_t reasons = 0;
    if (SC_CanExecuteBMICCommand(controller(cda)) != 1) reasons |= 0x2;
    if (firmware_locked(cda)) reasons |= 0x4;
    // Left uninitialised, so it may be read only after the getter has returned nonzero, which the
    // order of the condition below ensures.
    ofa_status status;
    if (OV_GetControllerOnlineFirmwareActivationStatus(cda, &status) && status.u8State >= kOfaInitiatePending)
        reasons |= 0x8;
    return reasons;
}

KV_API uint32_t OV_FlashController(PCDA cda, const void* image, uint32_t size, OV_FLASH_PROGRESS_CALLBACK callback) {
    if (!kv::cda_ok(cda) || OV_CanFlashController(cda, size) != 0 || !kv::flash_image_ok(image, size)) return 0;
    // Starts from a released buffer, so chunks of an earlier, unfinished transfer are not mixed
    // with this image.
    kv::free_collect_buffer(cda, kCollectBufferController);
    uint32_t activated = 0;
    if (kv::send_image(cda, kCollectBufferController, static_cast<const uint8_t*>(image), size, callback)) {
        activated = _OV_FlashControllerFirmwareActivate(cda, 1);
        // 100 is reported only once activation has succeeded; send_image stays below it.
        if (activated && callback) callback(100);
        // The array records are rebuilt on next use, whatever the activation gave.
        kv::cda_note_change(cda, kv::CDAChange::kControllerFirmwareFlashed);
    }
    // Reached after a failed transfer or activation as well, so the buffer is not left held.
    kv::free_collect_buffer(cda, kCollectBufferController);
    return activated ? 1 : 0;
}

// Returns 1 for a valid image, 2 when the transfer or a command fails or the security result is
// unclear, 3 for bad arguments or security result 4, and 5 for security result 3.
KV_API uint32_t OV_ValidateControllerImage(PCDA cda, const void* image, uint32_t size) {
    if (!kv::cda_ok(cda) || !kv::flash_image_ok(image, size)) return 3;
    kv::free_collect_buffer(cda, kCollectBufferController);
    uint32_t result = 2;
    if (kv::send_image(cda, kCollectBufferController, static_cast<const uint8_t*>(image), size, nullptr)) {
        result = validation_after_security(_OV_ControllerFirmwareHardwareSecurityCheck(cda));
        // The validation command runs only when the security step raised no objection.
        if (result == 0) result = _OV_ValidateFirmwareImage(cda) ? 1 : 2;
    }
    kv::free_collect_buffer(cda, kCollectBufferController);
    return result;
}

KV_API uint64_t OV_CanValidateControllerOnlineFlash(PCDA cda) {
    if (!kv::cda_ok(cda)) return kOfaUnsupported;
    return can_online_flash(cda);
}

KV_API uint64_t OV_CanInitiateControllerOnlineFlash(PCDA cda) { return OV_CanValidateControllerOnlineFlash(cda); }

// Sends no image, unlike OV_ValidateControllerOnlineFlash; the controller is asked about the one
// it already has pending.
KV_API uint64_t OV_ValidateControllerPendingImageForOnlineFlash(PCDA cda) {
    if (const uint64_t refused = OV_CanValidateControllerOnlineFlash(cda)) return refused;
    return validate_online(cda);
}

KV_API uint64_t OV_ValidateControllerOnlineFlash(PCDA cda, const void* image, uint32_t size) {
    if (!kv::cda_ok(cda) || !kv::flash_image_ok(image, size)) return kOfaCommandFailed;
    if (const uint64_t refused = can_online_flash(cda)) return refused;
    kv::free_collect_buffer(cda, kCollectBufferController);
    // Stays in place when a chunk fails, so a broken transfer reads as a failed command.
    uint64_t result = kOfaCommandFailed;
    if (kv::send_image(cda, kCollectBufferController, static_cast<const uint8_t*>(image), size, nullptr))
        result = validate_online(cda);
    kv::free_collect_buffer(cda, kCollectBufferController);
    return result;
}

KV_API uint64_t OV_InitiateControllerOnlineFlash(PCDA cda, uint32_t option) {
    if (const uint64_t refused = OV_CanInitiateControllerOnlineFlash(cda)) return refused;
    ONLINE_FIRMWARE_ACTIVATION_RESPONSE exchange{};
    // One buffer serves both directions: the option goes out in its first two bytes and the reply
    // comes back in the same storage. Only the low 16 bits are sent, so 0x0102 becomes the bytes
    // 02 01.
    kv::put_le16(reinterpret_cast<uint8_t*>(&exchange), static_cast<uint16_t>(option));
    const uint32_t sent = _OV_BMICHelperReadWriteBuffer(controller(cda), BMIC_ONLINE_FIRMWARE_ACTIVATION, kOfaInitiate,
                                                        0, &exchange, sizeof exchange, 0);
    // The activation may have started: later checks read its state afresh.
    OV_UpdateControllerOnlineFirmwareActivationStatus(cda);
    return sent ? kv::decode_ofa_result(exchange) : kOfaCommandFailed;
}

KV_API uint32_t OV_CanAbortControllerOnlineFlash(PCDA cda) {
    if (!kv::cda_ok(cda)) return 1;
    const uint32_t support = OV_ControllerSupportsOnlineFirmwareActivation(cda);
    if (!(support & 0x1)) return 1;
    if (!(support & 0x2)) return 2;
    ofa_status status;
    if (!OV_GetControllerOnlineFirmwareActivationStatus(cda, &status)) return 4;
    // An activation can be called off only in states 3 and 10; state 4, for example, gives code 3.
    return status.u8State == kOfaInitiatePending || status.u8State == kOfaInitiateDelaying ? 0 : 3;
}

KV_API uint32_t OV_AbortControllerOnlineFlash(PCDA cda) {
    if (const uint32_t refused = OV_CanAbortControllerOnlineFlash(cda)) return refused;
    ONLINE_FIRMWARE_ACTIVATION_RESPONSE response{};
    const uint32_t sent = _OV_BMICHelperReadBuffer(controller(cda), BMIC_ONLINE_FIRMWARE_ACTIVATION, kOfaAbort, 0,
                                                   &response, sizeof response);
    // Refreshed even when the command failed, so that later checks do not rely on the state from
    // before the attempt.
    OV_UpdateControllerOnlineFirmwareActivationStatus(cda);
    if (!sent) return 4;
    if (response.u8ResponseCode == 0) return 0;
    // Maps the first reason byte onto the codes OV_CanAbortControllerOnlineFlash uses: 1 gives 2,
    // 2 gives 3, and the rest give 4.
    switch (response.u8FailureReason[0]) {
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}

KV_API uint32_t OV_CanToggleControllerActiveROMImage(PCDA cda) {
    if (!kv::cda_ok(cda)) return 1;
    // The context must be usable by now, because the first row reads a field through it.
    for (const ToggleCheck& c : kToggleChecks)
        if (c.refuses(cda)) return c.code;
    return 0;
}

// Returns 1 for success and 0 for a refusal or failure, the reverse of the check it calls.
KV_API uint32_t OV_ToggleControllerActiveROMImage(PCDA cda) {
    if (OV_CanToggleControllerActiveROMImage(cda) != 0) return 0;
    return _OV_BMICHelperNoneBuffer(controller(cda), BMIC_TOGGLE_ACTIVE_ROM, 0, 0, kFirmwareTimeout) ? 1 : 0;
}

// Returns 0 for success, 1 when the command fails, 2 when unsupported, 3 for a null buffer and 4
// for a zero size.
KV_API uint32_t OV_ReadControllerRawManufacturingData(PCDA cda, void* buffer, uint32_t size) {
    if (!kv::cda_ok(cda) || cda->controller_firmware_feature_version < kMinManufacturingDataFamily) return 2;
    if (buffer == nullptr) return 3;
    if (size == 0) return 4;
    return _OV_BMICHelperReadBuffer(controller(cda), BMIC_RAW_MANUFACTURING_DATA, kManufacturingDataRead, 0, buffer,
                                    size)
               ? 0
               : 1;
}

// Tests the same conditions as the read, but numbers them 1 to 3.
KV_API uint32_t OV_CanFlashControllerManufacturingData(PCDA cda, const void* data, uint32_t size) {
    if (!kv::cda_ok(cda) || cda->controller_firmware_feature_version < kMinManufacturingDataFamily) return 1;
    if (data == nullptr) return 2;
    return size == 0 ? 3 : 0;
}

KV_API uint32_t OV_FlashControllerManufacturingData(PCDA cda, const void* data, uint32_t size) {
    if (OV_CanFlashControllerManufacturingData(cda, data, size) != 0) return 0;
    return _OV_BMICHelperWriteBuffer(controller(cda), BMIC_RAW_MANUFACTURING_DATA, kManufacturingDataWrite, 0, data,
                                     size);
}

}  // extern "C"
