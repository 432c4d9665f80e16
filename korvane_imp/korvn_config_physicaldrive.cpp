// Editable physical drives: their usage in the working copy, which of them
// exist, and clearing the configuration data a single drive carries.
#include "korvn_array.h"
#include "korvn_config.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// The controller's drive limit, or 0 when the identify data cannot be read.
uint32_t drive_limit(PCDA cda) {
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    return kv::min_of<uint32_t>(cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported,
                                kMaxEditablePhysicalDrives);
}

// Refusals of OV_CanClearPhysicalDriveCCM.
enum : uint32_t {
    kCCMAllowed = 1,
    kCCMUnreadable = 2,
    kCCMUnsupported = 3,
    kCCMLocked = 4,
    kCCMNotClearable = 5,
    kCCMFirmwareActivation = 6,
    kCCMSEDOwned = 7,
};
constexpr uint32_t kSEDSupported = 0x1;
constexpr uint32_t kDriveFeatureSEDBlocksClear = 1u << 10;
constexpr uint32_t kClearDriveConfiguration = 2;

}  // namespace

extern "C" {

KV_API uint32_t OV_GetEditablePhysicalDriveUsageInfo(PCDA cda, uint16_t pd) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e || pd >= drive_limit(cda)) return 0;
    return e->editable_pd_list[pd].usage;
}

KV_API uint16_t OV_EnumerateEditablePhysicalDrives(PCDA cda, uint16_t previous) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kv::kWalkEnd;
    const uint32_t limit = drive_limit(cda);
    for (uint32_t pd = previous == kv::kWalkEnd ? 0 : previous + 1u; pd < limit; ++pd)
        if (e->editable_pd_list[pd].usable_blocks != 0) return static_cast<uint16_t>(pd);
    return kv::kWalkEnd;
}

KV_API uint32_t OV_CanClearPhysicalDriveCCM(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (_OV_IsControllerOnlineFirmwareActivationRunning(cda, 0)) return kCCMFirmwareActivation;
    if (!OV_RequestArrayConfigurationInformation(cda) || pd >= kMaxPhysicalDrivesSupported ||
        !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd))
        return kCCMUnreadable;
    if (!OV_ControllerSupportsClearConfigurationBMIC(cda)) return kCCMUnsupported;
    if (kv::controller_locked(cda)) return kCCMLocked;
    if ((OV_ControllerSupportsSED(cda) & kSEDSupported) &&
        (cda->pd_record_list[pd].identify_physical_drive_buffer.dwDriveFeatureFlags & kDriveFeatureSEDBlocksClear))
        return kCCMSEDOwned;
    if (!(OV_GetPhysicalDriveStatusInfo(cda, pd) & kv::kPDStatusHoldsControllerConfiguration)) return kCCMNotClearable;
    return kCCMAllowed;
}

KV_API uint32_t OV_ClearPhysicalDriveCCM(PCDA cda, uint16_t pd) {
    if (OV_CanClearPhysicalDriveCCM(cda, pd) != kCCMAllowed) return 0;
    const uint32_t result = OV_ClearConfiguration(cda, kClearDriveConfiguration, pd, 1);
    OV_ReInitializeCDA(cda);
    return result;
}

}  // extern "C"
