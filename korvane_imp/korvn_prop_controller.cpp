// Controller settings: the power-mode information word, the boot volume
// identifiers and the sanitize lock policy.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Word codes of bits 0-1; bits 2-3 hold the same codes shifted by 2.
enum : uint32_t { kCodeNone = 0, kCodeMinimum = 1, kCodeBalanced = 2, kCodeMaximum = 3 };

// The default mode's two-bit code sits at bits 14-15 of the information word, so it has to stay
// within 0 to 3.
constexpr uint32_t kDefaultShift = 14;
// Bit 7 of the warning map does not fit in the seven warning bits at 4-10, so it is reported
// apart, just above the default code.
constexpr uint32_t kWarningBit7 = 1u << 16;

// The mode is compared as a whole value, not bit by bit; anything but the three constants gives 0
// and leaves its field in the word clear.
uint32_t mode_code(uint32_t mode) {
    switch (mode) {
    case kPowerModeMinimum:
        return kCodeMinimum;
    case kPowerModeBalanced:
        return kCodeBalanced;
    case kPowerModeMaximum:
        return kCodeMaximum;
    default:
        return kCodeNone;
    }
}

// Reads the support bits out of the word, so the caller must set them first. The result is never
// kCodeNone: when nothing else matches, minimum is returned without testing its support bit.
uint32_t default_mode(PCDA cda, uint32_t power_mode_info) {
    constexpr uint8_t kFamilyFixedDefault = 4;
    // This family is never asked for its default buffer; without maximum support it falls through
    // to the general order at the end.
    if (cda->controller_firmware_feature_version == kFamilyFixedDefault) {
        KV_ASSERT(power_mode_info & 0x2000, "Expected controller to support max power mode");
        if (power_mode_info & kPowerWordMaximumSupported) return kCodeMaximum;
    } else if (OV_RequestGetDefaultPowerModeBuffer(cda)) {
        // Balanced is preferred over maximum, maximum over minimum.
        const uint8_t d = cda->bDefaultPowerMode;
        // A mode needs both its default bit and its support bit. With balanced and maximum set as
        // defaults but only maximum supported, this test fails and the next one returns 3.
        if ((d & kPowerModeBalanced) && (power_mode_info & kPowerWordBalancedSupported)) return kCodeBalanced;
        if ((d & kPowerModeMaximum) && (power_mode_info & kPowerWordMaximumSupported)) return kCodeMaximum;
        if ((d & kPowerModeMinimum) && (power_mode_info & kPowerWordMinimumSupported)) return kCodeMinimum;
    }
    // Also reached when the request fails or no default mode is supported. Here maximum comes
    // before balanced, unlike the order above.
    if (power_mode_info & kPowerWordMaximumSupported) return kCodeMaximum;
    if (power_mode_info & kPowerWordBalancedSupported) return kCodeBalanced;
    return kCodeMinimum;
}

}  // namespace

extern "C" {

// Returns 0 for an unusable cda or a controller without power modes. Any other word is nonzero,
// because the default code in it is at least 1.
KV_API uint32_t OV_GetPowerModeInformation(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    const uint32_t supported = OV_ControllerSupportsPowerModes(cda) & 0x7;
    if (supported == 0) return 0;
    uint32_t power_mode_info = supported << kPowerWordSupportedShift;
    // If this request fails, the configured, operational and warning bits stay 0, while the
    // support and default bits are still reported.
    if (OV_RequestGetPowerModeBuffer(cda)) {
        const GET_POWER_MODE& p = cda->get_power_mode_buffer;
        power_mode_info |= mode_code(p.dwPowerModeConfigured);
        // Configured minimum with operational maximum gives 1 | 3 << 2, which is 0xD.
        power_mode_info |= mode_code(p.dwPowerModeOperational) << 2;
        power_mode_info |= (p.dwWarningMap & 0x7F) << 4;
    }
    // Has to come after the support bits are in the word, since default_mode tests them. A
    // balanced default adds 2 << 14, or 0x8000.
    power_mode_info |= default_mode(cda, power_mode_info) << kDefaultShift;
    return power_mode_info;
}

// Returns the caller's pointer on every path; an empty string means that no identifier could be
// given.
KV_API char* OV_GetControllerBootVolumeID(PCDA cda, uint32_t precedence, char* boot_volume_buffer,
                                          uint32_t buffer_size) {
    KV_ASSERT(boot_volume_buffer != NULL, "Destination for ctrl boot volume ID NULL");
    // Each byte becomes two hex digits, and the size must be strictly greater to leave room for
    // the terminating zero.
    constexpr uint32_t kHexSize = 2 * sizeof(CONTROLLER_PARAMETERS::primary_boot_lun);
    KV_ASSERT_TEXT(buffer_size > kHexSize,
                   "buffer_size > 2*sizeof(cda->sense_controller_parameters_buffer.primary_boot_lun)",
                   "Destination for ctrl primary boot volume ID too small");
    KV_ASSERT_TEXT(buffer_size > kHexSize,
                   "buffer_size > 2*sizeof(cda->sense_controller_parameters_buffer.secondary_boot_lun)",
                   "Destination for ctrl secondary boot volume ID too small");
    if (!boot_volume_buffer || buffer_size == 0) return boot_volume_buffer;
    // Clearing before the checks below makes each of their early returns leave an empty string.
    std::memset(boot_volume_buffer, 0, buffer_size);
    if (!kv::cda_ok(cda) || !kv::boot_volumes_supported(cda) || !OV_RequestSenseControllerParametersBuffer(cda) ||
        buffer_size <= kHexSize)
        return boot_volume_buffer;
    const CONTROLLER_PARAMETERS& p = cda->sense_controller_parameters_buffer;
    // Any precedence other than 1 or 2 leaves the buffer empty.
    if (precedence == 1 || precedence == 2)
        OV_ConvertBufferToHexStringSafe(boot_volume_buffer, buffer_size,
                                        precedence == 1 ? p.primary_boot_lun : p.secondary_boot_lun,
                                        sizeof p.primary_boot_lun);
    return boot_volume_buffer;
}

KV_API uint32_t OV_GetPowerModeInformationEx(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    uint32_t power_mode_info = OV_GetPowerModeInformation(cda);
    // A word of 0 stays 0, so bit 16 never appears without the rest of the word.
    if (power_mode_info != 0 && OV_RequestGetPowerModeBuffer(cda) &&
        (cda->get_power_mode_buffer.dwWarningMap & (1u << 7)))
        power_mode_info |= kWarningBit7;
    return power_mode_info;
}

}  // extern "C"

namespace {

// A device number set in the extended non-disk map of IDENTIFY_CONTROLLER.
bool in_non_disk_map(const CONTROLLER_DATA_AREA* cda, uint32_t n) {
    // The map's offset comes from the identify data itself, so callers load that buffer first.
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    return kv::map_bit(kv::view(id), id.wOffsetToExtendedNonDiskMap, n);
}

}  // namespace

extern "C" {

KV_API uint16_t OV_EnumerateControllerPhysicalDevices(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda)) return 0xFFFF;
    // A zero offset means the controller has no such map, and the walk ends at once.
    if (!OV_RequestIdentifyControllerBuffer(cda) || cda->identify_controller_buffer.wOffsetToExtendedNonDiskMap == 0)
        return kv::kWalkEnd;
    return kv::next_number(previous, cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported,
                           [&](uint32_t n) { return in_non_disk_map(cda, n); });
}

KV_API uint16_t OV_EnumerateControllerAllPhysicalDevices(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda)) return 0xFFFF;
    // Both sources are required, because the test below reads the drive records as well as the
    // map.
    if (!OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda)) return kv::kWalkEnd;
    return kv::next_number(previous, kv::drive_limit(cda), [&](uint32_t n) {
        return (cda->pd_record_list[n].flags & kPDRecordDiskDrive) != 0 || in_non_disk_map(cda, n);
    });
}

}  // extern "C"



// ---- Sanitize lock policy.
namespace {

// A lock policy as the library reports it: 0, 1 and 2 as they are, anything else 3.
uint32_t lock_code(uint32_t policy) { return policy <= 2 ? policy : 3; }
// The same value results from a policy byte whose halves are both above 2.
constexpr uint32_t kSanitizeLockUnreadable = 0x33;

}  // namespace

extern "C" {

KV_API uint32_t OV_GetControllerSanitizeLock(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Requested before the support check, so a failed load is reported as unreadable and not as
    // unsupported, which gives 0.
    if (!OV_RequestFeaturePages(cda)) return kSanitizeLockUnreadable;
    if (!OV_ControllerSupportsSanitizeLock(cda)) return 0;
    if (!OV_RequestSenseControllerParametersBuffer(cda)) return kSanitizeLockUnreadable;
    const uint8_t policy = cda->sense_controller_parameters_buffer.bSanitizePolicy;
    // The two halves of the byte are limited separately: a policy of 0x1F becomes 1 << 4 | 3, or
    // 0x13.
    return lock_code(policy >> 4) << 4 | lock_code(policy & 0xF);
}

}  // extern "C"
