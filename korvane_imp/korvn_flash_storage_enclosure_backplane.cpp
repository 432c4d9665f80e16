// UBM backplane firmware of a storage enclosure: through the collect buffer
// where the controller takes it in chunks, else in one transfer.
#include "korvn_flash.h"
#include "kv_base.h"

namespace {

// Flashes the UBM backplane of a storage enclosure and the firmware of a SEP, and activates an
// image a SEP has already saved. The flashing calls first run a check that gathers refusal reasons
// as bits, and go on only when the result is 0. A backplane image then travels through the collect
// buffer followed by a separate activation command, or inside one command; a SEP image goes out
// through a descriptor that lives only as long as its list. The paths share the controller data
// area, which is told about changed enclosure firmware after a success.
constexpr uint32_t kFirmwareTimeout = 60;
constexpr uint32_t kBackplaneImage = 0x20000;
constexpr uint32_t kUBMInterface = 4;
// One command carries the whole image: at most what its 16-bit length field holds.
constexpr uint32_t kMaxSingleTransfer = kv::min_of(kMaxBackplaneSingleTransfer, kMaxBMICTransferLength);

// The enclosure number fills the top byte and the image selector the bits below: enclosure 2 gives
// 0x02020000. Bit 0 stays clear here, because activation uses it as a flag.
uint32_t backplane_address(uint32_t enclosure) { return enclosure << 24 | kBackplaneImage; }

// Reasons of the enclosure itself (bits 0x1, 0x2 and 0x20).
uint32_t enclosure_reasons(PCDA cda, uint32_t enclosure) {
    // The range test must come first, since the number indexes se_record_list, and the enclosure
    // data must be loaded before the record's valid flag means anything.
    if (enclosure >= kMaxStorageEnclosuresSupported || !OV_RequestStorageEnclosureInfo(cda) ||
        !(cda->se_record_list[enclosure].flags & kSERecordValid))
        return 0x1;
    // The reasons in this function exclude each other: the first one found is returned alone, so a
    // backplane of another type is never asked for its programming capabilities.
    if (OV_GetStorageEnclosureBackplaneInterfaceType(cda, enclosure) != kUBMInterface) return 0x2;
    const uint8_t programming =
        cda->se_record_list[enclosure]
            .sense_bus_parameters_buffer.ubmBackplaneInfo[kUBMBackplaneInfoProgrammingCapabilities];
    // A capability byte of 0 counts against the enclosure only when the controller supports
    // reporting it; on other controllers the byte is read but has no effect.
    if (_OV_ControllerSupportsUBMProgrammingCapability(cda) && programming == 0) return 0x20;
    return 0;
}

uint32_t flash_in_chunks(PCDA cda, uint32_t enclosure, const uint8_t* image, uint32_t size) {
    // The image is judged before the collect buffer is touched, so a rejected image leaves the
    // controller's buffer as it was.
    if (!kv::flash_image_ok(image, size)) return 0;
    // Starts from a released buffer, so that chunks left by an interrupted attempt cannot mix with
    // this image.
    kv::free_collect_buffer(cda, kCollectBufferBackplane);
    uint32_t activated = 0;
    // Activation follows only a complete transfer. Flag 1 leaves bit 0 of the activation address
    // clear, and the activation call itself notes the firmware change, so this function does not.
    if (kv::send_image(cda, kCollectBufferBackplane, image, size, nullptr))
        activated = _OV_FlashSEBackplaneActivate(cda, enclosure, 1);
    // Runs after success and failure alike; returning early above this line would leave the buffer
    // occupied.
    kv::free_collect_buffer(cda, kCollectBufferBackplane);
    return activated ? 1 : 0;
}

uint32_t flash_at_once(PCDA cda, uint32_t enclosure, const uint8_t* image, uint32_t size) {
    // The permission check does not look at this limit, so a nonzero size that passed it can still
    // end here with 0, before anything is allocated or sent.
    if (size > kMaxSingleTransfer) return 0;
    // The command reads its answer into the same bytes: the caller's image stays untouched.
    kv::OvPtr<uint8_t> copy(static_cast<uint8_t*>(KV_MALLOC(size)));
    if (!copy) return 0;
    std::memcpy(copy.get(), image, size);
    if (!_OV_BMICHelperReadWriteBuffer(kv::controller_of(cda), BMIC_FLASH_BACKPLANE, backplane_address(enclosure), 0,
                                       copy.get(), size, 0))
        return 0;
    kv::cda_note_change(cda, kv::CDAChange::kEnclosureFirmwareFlashed);
    return 1;
}

}  // namespace

extern "C" {

// Collects independent reasons together: a size of 0 during an online activation gives 0x4 | 0x10
// = 0x14. An unusable data area returns 0x1 at once, because the other tests need it.
KV_API uint32_t _OV_CanFlashStorageEnclosureBackplane(PCDA cda, uint32_t enclosure, uint32_t size) {
    if (!kv::cda_ok(cda)) return 0x1;
    uint32_t reasons = enclosure_reasons(cda, enclosure);
    if (size == 0) reasons |= 0x4;
    if (_OV_IsControllerOnlineFirmwareActivationRunning(cda, 0)) reasons |= 0x10;
    return reasons;
}

// Adds the one reason that needs the image pointer. The highest bit set here is 0x20, so narrowing
// to 16 bits loses nothing.
KV_API uint16_t OV_CanFlashStorageEnclosureBackplane(PCDA cda, uint32_t enclosure, const void* image, uint32_t size) {
    uint32_t reasons = _OV_CanFlashStorageEnclosureBackplane(cda, enclosure, size);
    if (image == nullptr) reasons |= 0x8;
    return static_cast<uint16_t>(reasons);
}

// Makes no permission check beyond the handle and the enclosure range. A flag of 0 sets address
// bit 0, so enclosure 2 gives 0x02020001; a nonzero flag gives 0x02020000. No data is sent, only
// the command with its own 60-second timeout.
KV_API uint32_t _OV_FlashSEBackplaneActivate(PCDA cda, uint32_t enclosure, uint32_t flag) {
    if (!kv::cda_ok(cda) || enclosure >= kMaxStorageEnclosuresSupported) return 0;
    const uint32_t address = backplane_address(enclosure) | (flag == 0 ? 1 : 0);
    if (!_OV_BMICHelperNoneBuffer(kv::controller_of(cda), BMIC_FLASH_BACKPLANE, address, 0, kFirmwareTimeout)) return 0;
    kv::cda_note_change(cda, kv::CDAChange::kEnclosureFirmwareFlashed);
    return 1;
}

KV_API uint32_t OV_FlashStorageEnclosureBackplane(PCDA cda, uint32_t enclosure, const void* image, uint32_t size) {
    if (OV_CanFlashStorageEnclosureBackplane(cda, enclosure, image, size) != 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(image);
    // Only an answer of exactly 1 selects the chunked path; other answers fall back to the single
    // transfer and its size limit.
    if (_OV_ControllerSupportsUBMFlashInChunks(cda) == 1) return flash_in_chunks(cda, enclosure, bytes, size);
    return flash_at_once(cda, enclosure, bytes, size);
}

}  // extern "C"

// ---- SEP firmware straight to the enclosure processor through WRITE
// BUFFER(10), and the self-contained activation of an image saved for later.
namespace {

constexpr uint32_t kSEPActivate = 15;
constexpr uint8_t kUBMActivationFailed = 3;
// Marks a device that belongs to no enclosure; it must be tested before the number is used to
// query one.
constexpr uint16_t kNoEnclosure = 0xFFFF;
constexpr uint32_t kSecondsPerDevice = 4, kBaseDevices = 15, kSecondsPerUBM = 60;
enum : uint32_t { kDeviceKindDrives = 2, kDeviceKindSEPs = 3, kDeviceKindExpanders = 4 };

// The one-entry descriptor list of a SEP, destroyed with this object; its
// descriptor is null when the SEP has none.
class SEPList {
public:
    SEPList(PCDA cda, uint32_t sep) {
        // An out-of-range number would be cut to 16 bits below and could name another device, so
        // it leaves the list empty and the descriptor null.
        if (sep >= kMaxPhysicalDrivesSupported) return;
        const uint16_t numbers[] = {static_cast<uint16_t>(sep)};
        list_ = SC_CreateSEPDescriptorList(kv::controller_of(cda), numbers, 1);
        if (list_) it_ = SC_CreateDeviceListIterator(list_);
        // The descriptor belongs to the list, so it must not be used after this object is gone.
        if (it_ && !SC_IsDeviceListIteratorEnd(it_)) descriptor_ = SC_GetDeviceListItemAt(it_);
    }
    // Copying is forbidden because two objects would destroy the same list and iterator.
    SEPList(const SEPList&) = delete;
    SEPList& operator=(const SEPList&) = delete;
    ~SEPList() {
        // The iterator goes before the list it walks.
        SC_DestroyDeviceListIterator(it_);
        SC_DestroyDeviceDescriptorList(list_);
    }
    const SC_DEVICE_DESCRIPTOR* descriptor() const { return descriptor_; }

private:
    SC_DEVICE_LIST* list_ = nullptr;
    SC_DEVICE_LIST_ITERATOR* it_ = nullptr;
    const SC_DEVICE_DESCRIPTOR* descriptor_ = nullptr;
};

// Carries one request through the check table. The mode is kept both as the caller's number and as
// its looked-up entry, which is null for a mode that is refused with 0x1; chunked() therefore
// tests the pointer first.
struct SEPAsk {
    PCDA cda;
    uint32_t sep, mode_value;
    const kv::DirectFlashMode* mode;
    uint32_t chunk, size;
    bool chunked() const { return mode && kv::direct_flash_chunked(*mode); }
    uint32_t limit() const { return kv::direct_flash_limit(cda, false); }
};

constexpr kv::FlashCheck<SEPAsk> kSEPChecks[] = {
    {.bit = 0x1,
     .end = kv::CheckEnd::kEndAll,
     .refuses = [](const SEPAsk& a) { return a.mode == nullptr || kv::direct_flash_ata(a.mode_value); }},
    {.bit = 0x100,
     .end = kv::CheckEnd::kEndAll,
     .refuses = [](const SEPAsk& a) { return _OV_IsControllerOnlineFirmwareActivationRunning(a.cda, 0) != 0; }},
    {.bit = 0x80,
     .refuses =
         [](const SEPAsk& a) {
             // The list is built for this question alone and destroyed when the row returns; the
             // flash itself builds its own.
             const SEPList list(a.cda, a.sep);
             return SC_CanExecuteSCSICommand(list.descriptor()) != 1;
         }},
    {.bit = 0x2, .refuses = [](const SEPAsk& a) { return a.chunked() && a.chunk == 0; }},
    {.bit = 0x4, .refuses = [](const SEPAsk& a) { return a.chunked() && a.chunk > a.limit(); }},
    // The image, known to the public check only.
    {.bit = 0x40, .image = true, .refuses = [](const SEPAsk& a) { return a.mode_value != 15 && a.size == 0; }},
    {.bit = 0x10,
     .image = true,
     .refuses =
         [](const SEPAsk& a) {
             // Mode 5 sends the image in one piece, so the whole size is held against the transfer
             // limit; for chunked modes that limit applies to the chunk, and the whole image to
             // the larger question of space.
             if (a.mode_value == 5) return a.size > a.limit();
             return a.chunked() && a.size > kv::direct_flash_space(false);
         }},
};

uint32_t sep_reasons(PCDA cda, uint32_t sep, uint32_t mode, uint32_t chunk, uint32_t size, bool with_image) {
    const SEPAsk ask{
        .cda = cda, .sep = sep, .mode_value = mode, .mode = kv::direct_flash_mode(mode), .chunk = chunk, .size = size};
    return kv::flash_reasons(kSEPChecks, ask, with_image);
}

}  // namespace

extern "C" {

// Passes size 0 with the image rows switched off, so a 0 answer says nothing about whether an
// image would fit.
KV_API uint32_t _OV_CanFlashDirectSEP(PCDA cda, uint32_t sep, uint32_t mode, uint32_t chunk) {
    if (!kv::cda_ok(cda)) return 0x80;
    return sep_reasons(cda, sep, mode, chunk, 0, false);
}

KV_API uint16_t OV_CanFlashDirectSEP(PCDA cda, uint32_t sep, uint32_t mode, uint32_t chunk, uint32_t size) {
    if (!kv::cda_ok(cda)) return 0x80;
    return static_cast<uint16_t>(sep_reasons(cda, sep, mode, chunk, size, true));
}

// Host-driven chunks: no check runs here, the online activation state
// included; the caller answers for what it sends.
KV_API uint32_t _OV_SCSIWriteBufferFlashSEPChunk(PCDA cda, uint32_t sep, uint32_t mode, uint8_t buffer_id,
                                                 uint32_t* offset, const void* data, uint32_t length) {
    // The offset is required even when no data is sent; the self-contained activation passes a
    // zero one for that reason.
    if (offset == nullptr || !kv::cda_ok(cda) || sep >= kMaxPhysicalDrivesSupported) return 0;
    return kv::direct_flash_step(_OV_GetSEPDescriptor(cda, static_cast<uint16_t>(sep)), mode, buffer_id, offset, data,
                                 length);
}

}  // extern "C"

extern "C" {

// Answers 0 for a bad handle or number as well as for a SEP outside an enclosure, so callers
// cannot tell "none" from "unknown".
KV_API uint32_t _OV_GetUBMCountBehindSEP(PCDA cda, uint32_t sep) {
    if (!kv::cda_ok(cda) || sep >= kMaxPhysicalDrivesSupported) return 0;
    const uint16_t enclosure = OV_GetPhysicalDeviceStorageEnclosureNumber(cda, static_cast<uint16_t>(sep));
    return enclosure == kNoEnclosure ? 0 : OV_GetStorageEnclosureUBMCount(cda, enclosure);
}

KV_API uint16_t _OV_GetSEPEstimatedSelfContainedActivationTime(PCDA cda, uint32_t sep) {
    if (!kv::cda_ok(cda)) return 0;
    const uint16_t enclosure = sep < kMaxPhysicalDrivesSupported
                                   ? OV_GetPhysicalDeviceStorageEnclosureNumber(cda, static_cast<uint16_t>(sep))
                                   : kNoEnclosure;
    // Counts the devices of the SEP's enclosure, or, without an enclosure, those present on the
    // whole controller. If neither source answers, it stays 0 and the estimate is (0 + 15) * 4 =
    // 60 seconds; 20 devices and one UBM backplane give 35 * 4 + 60 = 200.
    uint16_t devices = 0;
    if (enclosure != kNoEnclosure) {
        devices = static_cast<uint16_t>(OV_GetStorageEnclosureDeviceCount(cda, enclosure, kDeviceKindSEPs) +
                                        OV_GetStorageEnclosureDeviceCount(cda, enclosure, kDeviceKindDrives) +
                                        OV_GetStorageEnclosureDeviceCount(cda, enclosure, kDeviceKindExpanders));
    } else if (OV_RequestIdentifyControllerBuffer(cda)) {
        const uint32_t numbers = cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported;
        for (uint32_t n = 0; n < numbers; ++n)
            devices = static_cast<uint16_t>(devices + OV_IsPhysicalDevicePresent(cda, static_cast<uint16_t>(n)));
    }
    // Each UBM backplane adds its minute, though only an activation without
    // one waits out the estimate.
    return static_cast<uint16_t>((uint32_t{devices} + kBaseDevices) * kSecondsPerDevice +
                                 kSecondsPerUBM * _OV_GetUBMCountBehindSEP(cda, sep));
}

KV_API uint32_t OV_FlashDirectSEP(PCDA cda, uint32_t sep, uint32_t mode, uint8_t buffer_id, uint32_t chunk,
                                  const void* image, uint32_t size) {
    if (OV_CanFlashDirectSEP(cda, sep, mode, chunk, size) != 0) return 0;
    uint32_t flashed = 0;
    {
        const SEPList list(cda, sep);
        // Counted before the write, while the enclosure still runs its old firmware.
        const uint32_t backplanes = _OV_GetUBMCountBehindSEP(cda, sep);
        flashed = _OV_SCSIWriteBufferFlash(list.descriptor(), mode, buffer_id, chunk, image, size);
        if (flashed == 1 && backplanes != 0) kv::cda_note_change(cda, kv::CDAChange::kEnclosureFirmwareFlashed);
    }
    // The identify data is marked stale whatever the write answered, since a failed transfer may
    // already have reached the SEP.
    cda->pd_record_list[sep].flags &= static_cast<uint16_t>(~kPDRecordIdentifyValid);
    return flashed == 1 ? 1 : 0;
}

// Activates an image saved with mode 14, with the controller's background
// activity paused around it; the pause is undone on every path after it was
// tried.
KV_API uint32_t _OV_DoSEPSelfContainedFlash(PCDA cda, uint32_t sep, uint32_t wait_seconds) {
    if (_OV_CanFlashDirectSEP(cda, sep, kSEPActivate, 0) != 0) {
        SC_DebugLog(1, 0, "SEP %u does not support kSCSIWriteBufferActivateSavedFirmware\n", sep);
        return 0;
    }
    // Taken before activation, because the count decides afterwards whether to wait or to read the
    // backplanes' status.
    const uint32_t backplanes = _OV_GetUBMCountBehindSEP(cda, sep);
    if (!OV_ControllerPauseBackgroundActivity(cda, 0)) {
        SC_DebugLog(1, 0, "Failed to pause background activity for SEP %u firmware activation\n", sep);
        OV_ControllerResumeBackgroundActivity(cda);
        return 0;
    }
    uint32_t offset = 0;
    // Sends mode 15 with no data. The permission check ran at the top, as the chunk call makes
    // none of its own.
    if (!_OV_SCSIWriteBufferFlashSEPChunk(cda, sep, kSEPActivate, 0, &offset, nullptr, 0)) {
        SC_DebugLog(1, 0, "Failed to activate SEP %u firmware\n", sep);
        OV_ControllerResumeBackgroundActivity(cda);
        return 0;
    }
    // The product is formed in 64 bits and capped: 4294968 seconds would wrap to 704 milliseconds
    // in 32 bits. The wait comes before the resume, so background activity stays paused while the
    // SEP restarts.
    if (backplanes == 0 && wait_seconds != 0)
        SC_Sleep(static_cast<uint32_t>(kv::min_of<uint64_t>(uint64_t{wait_seconds} * 1000, UINT32_MAX)));
    OV_ControllerResumeBackgroundActivity(cda);
    if (backplanes == 0) return 1;
    kv::cda_note_change(cda, kv::CDAChange::kEnclosureFirmwareFlashed);
    // The status must be read afresh after the activation. When that fails the result is 0,
    // although the activation command itself was accepted.
    if (!OV_RequestStorageEnclosureInfo(cda)) return 0;
    const uint16_t enclosure = OV_GetPhysicalDeviceStorageEnclosureNumber(cda, static_cast<uint16_t>(sep));
    // An enclosure may hold backplanes of other SEPs, so only those whose SEP number matches can
    // fail this activation; a status other than 3 does not.
    for (uint32_t i = 0; i < backplanes; ++i)
        if (OV_GetStorageEnclosureUBMSEPNumber(cda, enclosure, i) == sep &&
            OV_GetStorageEnclosureUBMFlashStatus(cda, enclosure, i) == kUBMActivationFailed)
            return 0;
    return 1;
}

}  // extern "C"
