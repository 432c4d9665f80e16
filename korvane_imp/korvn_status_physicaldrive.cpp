// Physical-drive status answers derived from the drive's identify record.
#include "korvn_array.h"
#include "korvn_cda.h"
#include "kv_base.h"

extern "C" {

KV_API uint32_t _OV_IsPhysicalDriveSupportedForConfig(PCDA cda, uint16_t pd) {
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    return cda->pd_record_list[pd].identify_physical_drive_buffer.bTRQSupport == 0 ? 1 : 0;
}

}  // extern "C"

// ---- Physical-drive health, presence and failure answers.
namespace {

// Health by the severity in bits 0-1 of the status word.
constexpr uint32_t kHealthBySeverity[4] = {0, 0, 1, 2};
constexpr uint32_t kStatusNotSupportedForConfig = 0x80000;

// The drive's bit in a map IDENTIFY_CONTROLLER holds at a controller-given
// offset; the map covers wMaximumPhysicalDevicesSupported drives.
bool in_identify_map(const CONTROLLER_DATA_AREA* cda, uint16_t offset, uint32_t pd) {
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    return pd < id.wMaximumPhysicalDevicesSupported && kv::map_bit(kv::view(id), offset, pd);
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetPhysicalDriveHealth(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    return kHealthBySeverity[OV_GetPhysicalDriveStatusInfo(cda, pd) & 0x3];
}

KV_API uint16_t OV_GetPhysicalDriveUnsupportedReasons(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported ||
        !(OV_GetPhysicalDriveStatusInfo(cda, pd) & kStatusNotSupportedForConfig))
        return 0;
    return cda->pd_record_list[pd].identify_physical_drive_buffer.wDriveUnsupportedReason;
}

KV_API uint32_t OV_IsPhysicalDevicePresent(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda)) return 0;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    return in_identify_map(cda, id.wOffsetToExtendedDrivePresentMap, pd) ||
                   in_identify_map(cda, id.wOffsetToExtendedNonDiskMap, pd)
               ? 1
               : 0;
}

KV_API uint32_t OV_IsPhysicalDrivePresent(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyControllerBuffer(cda) ||
        pd >= cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported ||
        !OV_RequestArrayConfigurationInformation(cda))
        return 0;
    return (cda->pd_record_list[pd].flags & kPDRecordDiskDrive) ? 1 : 0;
}

}  // extern "C"
