// The configured logical drives of a controller and the logical-drive status
// word.
#include "korvn_array.h"
#include "kv_base.h"

namespace {

constexpr uint8_t kUnitFlagEraseInProgress = 0x80;  // bUnitFlags bit 7
constexpr uint32_t kStatusEraseInProgress = 15;
constexpr uint32_t kStatusExpandFailure = 0x100;
constexpr uint32_t kStatusMediaExchanged = 0x200;

bool configured(const CONTROLLER_DATA_AREA* cda, uint32_t ld) {
    return (cda->ld_record_list[ld].flags & kLDRecordConfigured) != 0;
}

}  // namespace

extern "C" {

KV_API uint16_t OV_EnumerateControllerLogicalDrives(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda)) return 0xFFFF;
    if (!OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda)) return kv::kWalkEnd;
    const uint32_t limit = kv::min_of<uint32_t>(cda->identify_controller_buffer.wMaximumLogicalDevicesSupported,
                                                kMaxLogicalDrivesSupported);
    return kv::next_number(previous, limit, [&](uint32_t ld) { return configured(cda, ld); });
}

KV_API uint32_t OV_GetLogicalDriveStatusInfo(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda)) return 0;
    if (ld >= kMaxLogicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda) || !configured(cda, ld) ||
        !OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestSenseLogicalDriveStatusBuffer(cda, ld))
        return 0;
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = cda->ld_record_list[ld].status_summary;
    uint32_t word = s.bUnitStatus;
    if (s.bUnitStatus == 0 && (s.bUnitFlags & kUnitFlagEraseInProgress)) word = kStatusEraseInProgress;
    if (s.bExpandFailure != 0) word |= kStatusExpandFailure;
    if (s.bMediaExchanged != 0) word |= kStatusMediaExchanged;
    return word;
}

}  // extern "C"
