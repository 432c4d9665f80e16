// Editable physical drives: their usage in the working copy, which of them
// exist, and clearing the configuration data a single drive carries.
#include "korvn_array.h"
#include "korvn_checks.h"
#include "korvn_config.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// The controller's drive limit, or 0 when the identify data cannot be read.
uint32_t drive_limit(PCDA cda) {
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    // The cap keeps a drive number below the limit within the editable list, even if the
    // controller reports more drives than the list provides for.
    return kv::min_of<uint32_t>(cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported,
                                kMaxEditablePhysicalDrives);
}

using namespace kv::ccm_code;
// dwDriveFeatureFlags: a self-encrypting drive's own lock keeps its
// configuration data.
constexpr uint32_t kDriveFeatureSEDBlocksClear = 1u << 10;

struct CCMAsk {
    PCDA cda;
    uint16_t pd;
};
// Rows depend on earlier ones: the readable row bounds the drive number and has the identify data
// loaded, and the self-encryption row then indexes the drive record and reads that data.
const kv::Rule<CCMAsk> kCCMRules[] = {
    {.holds = [](const CCMAsk& a) { return !kv::cda_ok(a.cda); }, .code = kCCMNoController},
    {.holds = [](const CCMAsk& a) { return _OV_IsControllerOnlineFirmwareActivationRunning(a.cda, 0) != 0; },
     .code = kCCMFirmwareActivation},
    {.holds =
         [](const CCMAsk& a) {
             // The bound is tested before the identify request, so an out-of-range number does not
             // reach it.
             return !OV_RequestArrayConfigurationInformation(a.cda) || a.pd >= kMaxPhysicalDrivesSupported ||
                    !OV_RequestIdentifyPhysicalDriveBuffer(a.cda, a.pd);
         },
     .code = kCCMUnreadable},
    {.holds = [](const CCMAsk& a) { return !OV_ControllerSupportsClearConfigurationBMIC(a.cda); },
     .code = kCCMUnsupported},
    {.holds = [](const CCMAsk& a) { return kv::controller_locked(a.cda); }, .code = kCCMLocked},
    {.holds =
         [](const CCMAsk& a) {
             // The drive's flag counts only on a controller that supports self-encrypting drives;
             // elsewhere the bit is ignored.
             return (OV_ControllerSupportsSED(a.cda) & kv::kSEDSupported) &&
                    (a.cda->pd_record_list[a.pd].identify_physical_drive_buffer.dwDriveFeatureFlags &
                     kDriveFeatureSEDBlocksClear);
         },
     .code = kCCMSEDOwned},
    {.holds =
         [](const CCMAsk& a) {
             return !(OV_GetPhysicalDriveStatusInfo(a.cda, a.pd) & kv::kPDStatusHoldsControllerConfiguration);
         },
     .code = kCCMNotClearable},
};
constexpr uint32_t kClearDriveConfiguration = 2;

}  // namespace

extern "C" {

// Gives 0 when there is no working copy or the number is at or above the limit.
KV_API uint32_t OV_GetEditablePhysicalDriveUsageInfo(PCDA cda, uint16_t pd) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e || pd >= drive_limit(cda)) return 0;
    return e->editable_pd_list[pd].usage;
}

KV_API uint16_t OV_EnumerateEditablePhysicalDrives(PCDA cda, uint16_t previous) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kv::kWalkEnd;
    const uint32_t limit = drive_limit(cda);
    // Counted in 32 bits so that the step past the previous drive cannot wrap to 0 and restart the
    // walk. A slot with no usable blocks counts as no drive.
    for (uint32_t pd = previous == kv::kWalkEnd ? 0 : previous + 1u; pd < limit; ++pd)
        if (e->editable_pd_list[pd].usable_blocks != 0) return static_cast<uint16_t>(pd);
    return kv::kWalkEnd;
}

KV_API uint32_t OV_CanClearPhysicalDriveCCM(PCDA cda, uint16_t pd) {
    return kv::first_code(kCCMRules, CCMAsk{.cda = cda, .pd = pd}, kCCMAllowed);
}

// Returns 0 when the check refuses, otherwise what the clear itself gave.
KV_API uint32_t OV_ClearPhysicalDriveCCM(PCDA cda, uint16_t pd) {
    if (OV_CanClearPhysicalDriveCCM(cda, pd) != kCCMAllowed) return 0;
    const uint32_t result = OV_ClearConfiguration(cda, kClearDriveConfiguration, pd, 1);
    // Done whether or not the clear succeeded, as the cached data may no longer match the drive.
    // The result is saved beforehand for that reason.
    OV_ReInitializeCDA(cda);
    return result;
}

}  // extern "C"
