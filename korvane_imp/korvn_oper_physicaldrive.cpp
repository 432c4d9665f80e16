// Single-drive and logical-drive operations outside the editable
// configuration: identification LEDs, requery, disable and re-enable, the
// security refresh of self-encrypting drives, the MNP statistics reset,
// enabling a failed logical drive, and hiding a logical drive from the host.
#include <cstring>

#include "korvn_cda.h"
#include "korvn_physicaldrive.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Carries out single operations on physical and logical drives, mostly as pairs: a Can function
// returns a code for the first obstacle it finds, and the matching Do function calls it again
// before sending a controller command. The value that means "allowed" is 0 in some pairs and 1 in
// others, so each Do function must compare with its own pair's value. After a successful command,
// the cached data it made stale is dropped or the whole data area is read again. The LED calls
// work differently: they read a status structure, let the caller edit it, and write it back.
constexpr uint16_t kInvalidPDNumber = 0xFFFF;
// Same value as kInvalidPDNumber but with another meaning: here 0xFFFF addresses the drives
// together, while in the LED calls it means no drive. It must be handled before a number is used
// as an index.
constexpr uint32_t kAllDevices = 0xFFFF;
constexpr uint32_t kMaxLEDDrivesShown = 256;
// Lit means bit 0 set and bits 4-7 clear, with bits 1-3 ignored: 0x01 and 0x0F count as lit, 0x11
// does not.
constexpr uint8_t kLEDLitMask = 0xF1, kLEDLit = 1;
// The controller counts durations in tenths of a second, the public calls in whole seconds.
constexpr uint32_t kTenthsPerSecond = 10;

const SC_DEVICE_DESCRIPTOR* controller(PCDA cda) { return kv::controller_of(cda); }
bool ofa_running(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }

// ---- Identification LEDs

// The drive's flag byte, when the drive is one the buffer counts and its byte
// lies inside the buffer; null otherwise.
uint8_t* led_flag(IDENTIFICATION_LED_INFO* info, uint32_t pd) {
    const MAINTENANCE_OPERATION& m = info->maint_op;
    if (pd == kInvalidPDNumber || pd >= m.wMaximumPhysicalDevicesSupported) return nullptr;
    // The offset comes from the controller's answer, so the sum is made in 64 bits and then held
    // against the structure's size before it becomes a pointer.
    const uint64_t at = uint64_t{m.wOffsetToExtendedMaintenanceFlags} + pd;
    if (at >= sizeof(MAINTENANCE_OPERATION)) return nullptr;
    return reinterpret_cast<uint8_t*>(&info->maint_op) + at;
}

// The flag byte of a drive the caller named, with the line of a bad number.
uint8_t* named_led_flag(IDENTIFICATION_LED_INFO* info, uint16_t pd_number, kv::Site site) {
    const MAINTENANCE_OPERATION& m = info->maint_op;
    // Only reports the bad number on behalf of the public function named by the site; led_flag
    // repeats the test and gives the null that callers rely on.
    KV_ASSERT_ROW(site, (pd_number != kInvalidPDNumber) && (pd_number < m.wMaximumPhysicalDevicesSupported),
                  "(pd_number != kInvalidPDNumber) && (pd_number < "
                  "status_struct->maint_op.wMaximumPhysicalDevicesSupported)",
                  "Invalid pd number");
    return led_flag(info, pd_number);
}

bool lit(const uint8_t* flag) { return flag != nullptr && (*flag & kLEDLitMask) == kLEDLit; }

uint32_t remaining_seconds(const MAINTENANCE_OPERATION& m) {
    // The comparison keeps the unsigned subtraction from wrapping once the time is up. Fractions
    // are dropped: a duration of 600 with 45 elapsed leaves 55 seconds, and a last 9 tenths
    // already read as 0.
    return m.dwDuration > m.dwElapsed ? (m.dwDuration - m.dwElapsed) / kTenthsPerSecond : 0;
}

// ---- Drive checks

const PhysicalDriveRecord* record(PCDA cda, uint32_t pd) { return &cda->pd_record_list[pd]; }

// A drive with readable identify data whose record has every one of `bits`.
bool drive_has(PCDA cda, uint32_t pd, uint16_t bits) {
    // The order matters: the flags are read only after both requests have succeeded. Callers must
    // have checked the drive number, since it indexes the record list here.
    return OV_RequestArrayConfigurationInformation(cda) &&
           OV_RequestIdentifyPhysicalDriveBuffer(cda, static_cast<uint16_t>(pd)) &&
           (record(cda, pd)->flags & bits) == bits;
}
constexpr uint16_t kPresentDisk = kPDRecordDiskDrive | kPDRecordPresent;
bool present_disk(PCDA cda, uint32_t pd) { return drive_has(cda, pd, kPresentDisk); }

// Drops the identify data of one drive, or of all of them.
void forget_identify(PCDA cda, uint32_t pd) {
    if (pd != kAllDevices) {
        _OV_InvalidatePDRecordIDPDBuffer(cda, pd);
        return;
    }
    // Goes over the full record list rather than the controller's own drive count, so no record
    // keeps old identify data.
    for (uint32_t d = 0; d < kMaxPhysicalDrivesSupported; ++d) _OV_InvalidatePDRecordIDPDBuffer(cda, d);
}

// Disable (address 0) or re-enable the drive; the area is re-read on success.
uint32_t send_disable(PCDA cda, uint32_t pd, uint32_t address) {
    kv::OvPtr<DISABLE_PHYSICAL_DRIVE_REQUEST> request = kv::make_zeroed<DISABLE_PHYSICAL_DRIVE_REQUEST>();
    if (!request) return 0;
    // The drive travels in the payload; the address carries only the direction, so disabling and
    // re-enabling share this function.
    request->dwDriveNumber = pd;
    if (!_OV_BMICHelperWriteBuffer(controller(cda), BMIC_DISABLE_PHYSICAL_DRIVE, address, 0, request.get(),
                                   sizeof(DISABLE_PHYSICAL_DRIVE_REQUEST)))
        return 0;
    // Pointers into the data area taken before this call should be fetched again.
    OV_ReInitializeCDA(cda);
    return 1;
}

constexpr uint32_t kReenableAddress = 0x10000;

// ---- MNP statistics reset

// The text the controller wants ahead of the reset of the statistics kept
// since the factory. It guards the controller, not a secret, but has no place
// in a log either.
constexpr char kMNPResetGuardText[] = "Reset of the drive statistics kept since the factory: every counter returns to 0";
// Stops the build when an edit changes the text's length; the 1 is the terminator, which is copied
// with the text.
static_assert(sizeof kMNPResetGuardText == kMNPResetGuardLength + 1);

enum : uint32_t { kMNPSinceFactory = 1, kMNPSincePower = 2 };
constexpr uint32_t kMNPResetGuardedAddress = 0x8400, kMNPResetAddress = 0x1000;

// ---- Failed logical drives

using kv::kLDStatusExpandFailure, kv::kLDStatusMediaExchanged;
using namespace kv::array_status;
// After a failed expansion these two array conditions do not stand in the way of enabling; another
// array bit does.
constexpr uint32_t kArrayBitsAllowedAfterExpand = kArrayLogicalDriveFailed | kArraySpareTooSmall;
// Used as a mask and as the expected value, so that encryption must be both enabled and locked to
// refuse.
constexpr uint64_t kEncryptionEnabledAndLocked = kv::kEncStatusEnabled | kv::kEncStatusLocked;

// Here 1 means allowed and the refusals start at 2, so the result must not be tested as true or
// false.
enum : uint32_t {
    kEnableAllowed = 1,
    kEnableNotFailed = 2,
    kEnableKind = 3,
    kEnableArrayAfterExpand = 4,
    kEnableNoMediaExchange = 5,
    kEnableArrayMediaExchanged = 6,
    kEnableEncryptionLocked = 7,
    kEnableOfaRunning = 8,
    kEnableSEDLocked = 9,
    kEnableSEDForeign = 10,
};

// ---- Hiding

constexpr uint8_t kBIOSDisableHidden = 0x2;

uint32_t set_hidden(PCDA cda, uint32_t ld, bool hide, kv::Site site) {
    if (!kv::cda_ok(cda) || ld >= kMaxLogicalDrivesSupported) return 0;
    const auto number = static_cast<uint16_t>(ld);
    // The drive's current configuration is fetched, one bit is changed and the whole buffer is
    // sent back, which keeps its other settings.
    auto* new_ld_buffer = static_cast<LOGICAL_DRIVE_CONFIG*>(OV_GetLogicalDriveConfigurationBufferForUpdate(cda, number));
    if (new_ld_buffer == nullptr) {
        if (hide)
            KV_ASSERT_LINE(site.function, site.line, "new_ld_buffer", "Failed to sense ld %u to hide", ld);
        else
            KV_ASSERT_LINE(site.function, site.line, "new_ld_buffer", "Failed to sense ld %u to unhide", ld);
        return 0;
    }
    if (hide)
        new_ld_buffer->bBIOSDisableFlag |= kBIOSDisableHidden;
    else
        new_ld_buffer->bBIOSDisableFlag &= static_cast<uint8_t>(~kBIOSDisableHidden);
    const uint32_t success = OV_SetConfiguration(cda, number, new_ld_buffer);
    if (!success) {
        if (hide)
            KV_ASSERT_LINE(site.function, site.line, "success", "Failed to hide ld %u", ld);
        else
            KV_ASSERT_LINE(site.function, site.line, "success", "Failed to unhide ld %u", ld);
    }
    // The host's view may have changed even when the write reported failure.
    SC_ExecuteRegNewDiskMessage(controller(cda));
    // The result is that of the configuration write alone; the outcome of the disk message is not
    // reported.
    return success;
}

}  // namespace

extern "C" {

// ---- Identification LEDs

KV_API IDENTIFICATION_LED_INFO* OV_GetIdentificationLEDInfo(PCDA cda) {
    if (!kv::cda_ok(cda)) return nullptr;
    kv::OvPtr<IDENTIFICATION_LED_INFO> info = kv::make_zeroed<IDENTIFICATION_LED_INFO>();
    if (!info) {
        SC_DebugLog(1, 0, "Unable to alloc struct for LED status\n");
        return nullptr;
    }
    // The structure remembers its controller, so writing it back needs no separate handle. The
    // data area must therefore outlive it.
    info->cda = cda;
    MAINTENANCE_OPERATION& m = info->maint_op;
    if (!_OV_BMICHelperReadBuffer(controller(cda), BMIC_SENSE_DRIVE_LEDS, 0, 0, &m, sizeof m)) {
        SC_DebugLog(1, 0, "Sense Drive LEDs failed\n");
        // A failed read still returns a structure, not null. Clearing it removes a partial answer
        // and leaves a drive count of 0, so enumeration finds nothing and no drive can be set.
        std::memset(&m, 0, sizeof m);
    }
    if (m.dwTotalStructureLength >= kMaintenanceOperationSize)
        SC_DebugLog(2, 0, "LED information struct size is too small.\n");
    // Only the first 256 drives can show as lit.
    for (uint32_t pd = kMaxLEDDrivesShown; pd < m.wMaximumPhysicalDevicesSupported; ++pd)
        if (uint8_t* flag = led_flag(info.get(), pd)) *flag = 0;
    // Ownership passes to the caller, who gives it back with OV_DestroyIdentificationLEDInfo.
    return info.release();
}

KV_API uint32_t OV_GetRemainingIdentificationLEDDurationSeconds(IDENTIFICATION_LED_INFO* info) {
    return info ? remaining_seconds(info->maint_op) : 0;
}

KV_API uint16_t OV_EnumerateIdentificationLEDPhysicalDrives(IDENTIFICATION_LED_INFO* info, uint16_t previous) {
    if (!info) return kInvalidPDNumber;
    // 0xFFFF starts the walk and also ends it, so a caller can pass each result back in until it
    // returns. With drives 3 and 7 lit, the answers are 3, 7 and 0xFFFF.
    const uint16_t start = previous == kInvalidPDNumber ? 0 : static_cast<uint16_t>(previous + 1);
    for (uint32_t pd = start; pd < info->maint_op.wMaximumPhysicalDevicesSupported; ++pd)
        if (lit(led_flag(info, pd))) return static_cast<uint16_t>(pd);
    return kInvalidPDNumber;
}

KV_API uint32_t OV_GetPhysicalDriveIdentificationLEDStatus(IDENTIFICATION_LED_INFO* info, uint16_t pd) {
    if (!info) return 0;
    const uint8_t* flag = named_led_flag(info, pd, KV_SITE);
    // One duration serves the whole structure, so lit drives report the same time. An answer of 0
    // can mean unlit, expired or less than a second left.
    return lit(flag) ? remaining_seconds(info->maint_op) : 0;
}

KV_API void OV_SetPhysicalDriveIdentificationLEDStatus(IDENTIFICATION_LED_INFO* info, uint16_t pd, uint32_t on) {
    if (!info) return;
    // Changes only the structure in memory; nothing reaches the controller before
    // OV_WriteIdentificationLEDStatus. The whole flag byte is replaced, not just bit 0.
    if (uint8_t* flag = named_led_flag(info, pd, KV_SITE)) *flag = on != 0 ? kLEDLit : 0;
}

KV_API uint32_t OV_WriteIdentificationLEDStatus(IDENTIFICATION_LED_INFO* info, uint32_t seconds) {
    if (!info || !kv::cda_ok(info->cda)) return 0;
    // A duration the 32-bit field cannot hold is refused rather than wrapped short.
    if (seconds > UINT32_MAX / kTenthsPerSecond) return 0;
    MAINTENANCE_OPERATION& m = info->maint_op;
    // 5 seconds become 50 tenths. A request for 0 is sent as a single tenth, the shortest duration
    // the field can express apart from 0.
    m.dwDuration = seconds != 0 ? seconds * kTenthsPerSecond : 1;
    m.dwElapsed = 0;
    // The caller's choice of drives is held in the extended flags, which led_flag finds through
    // the structure's offset, not through this array.
    std::memset(m.pbMaintenanceFlags, 0, sizeof m.pbMaintenanceFlags);
    return _OV_BMICHelperWriteBuffer(controller(info->cda), BMIC_WRITE_DRIVE_LEDS, 0, 0, &m, sizeof m);
}

KV_API void OV_DestroyIdentificationLEDInfo(IDENTIFICATION_LED_INFO* info) {
    if (info) KV_FREE(info);
}

// ---- Requery

KV_API uint32_t OV_CanRequeryPhysicalDevice(PCDA cda, uint32_t pd) {
    constexpr uint32_t kAllowed = 1, kNoCommand = 2, kInvalid = 3, kOfa = 4;
    if (!kv::cda_ok(cda)) return kInvalid;
    if (pd != kAllDevices && pd >= kMaxPhysicalDrivesSupported) return kInvalid;
    if (ofa_running(cda)) return kOfa;
    // The fixed limit tested earlier protects the record list; this one is the controller's own
    // and may be lower. The all-devices value lies outside both and skips them.
    if (pd != kAllDevices && (!OV_RequestIdentifyControllerBuffer(cda) ||
                              pd >= cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported))
        return kInvalid;
    if (!OV_ControllerSupportsRequeryCommand(cda)) return kNoCommand;
    if (pd == kAllDevices) return kAllowed;
    if (!OV_RequestArrayConfigurationInformation(cda)) return kInvalid;
    const uint16_t flags = record(cda, pd)->flags;
    // A disk must be both a disk and present, but a device with the non-disk flag passes on that
    // flag alone.
    return ((flags & kPresentDisk) == kPresentDisk || (flags & kPDRecordNonDiskMap)) ? kAllowed : kInvalid;
}

KV_API uint32_t OV_RequeryPhysicalDevice(PCDA cda, uint32_t pd) {
    if (OV_CanRequeryPhysicalDevice(cda, pd) != 1) return 0;
    // The public 0xFFFF is widened to 0xFFFFFFFF, the form the 32-bit payload field takes for all
    // devices.
    const REQUERY_DEVICE_REQUEST request{.dwRequery = 1, .dwDeviceNumber = pd == kAllDevices ? 0xFFFFFFFF : pd};
    if (!_OV_BMICHelperWriteBuffer(controller(cda), BMIC_REQUERY_DEVICE, 0, 0, &request, sizeof request)) return 0;
    // Identify data is dropped only once the controller has accepted the command; after a failure
    // the cached copy stays.
    forget_identify(cda, pd);
    return 1;
}

// ---- Disable and re-enable

KV_API uint32_t OV_CanDisablePhysicalDrive(PCDA cda, uint32_t pd) {
    constexpr uint32_t kAllowed = 0, kInvalid = 1, kOfa = 2;
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return kInvalid;
    if (ofa_running(cda)) return kOfa;
    return present_disk(cda, pd) ? kAllowed : kInvalid;
}

KV_API uint32_t OV_DoDisablePhysicalDrive(PCDA cda, uint32_t pd) {
    if (OV_CanDisablePhysicalDrive(cda, pd) != 0) return 0;
    return send_disable(cda, pd, 0);
}

KV_API uint32_t OV_CanReenablePhysicalDrive(PCDA cda, uint32_t pd) {
    constexpr uint32_t kAllowed = 0, kNoCommand = 1, kOfa = 2, kInvalid = 3, kNotDisabled = 4;
    // A bad handle gets the same answer as a controller without the command, and this is tested
    // before the drive number.
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsReenablePhysicaldrive(cda)) return kNoCommand;
    if (pd >= kMaxPhysicalDrivesSupported) return kInvalid;
    if (ofa_running(cda)) return kOfa;
    // The warning severity is what marks a drive as a candidate; without it there is nothing to
    // re-enable.
    if (!(OV_GetPhysicalDriveStatusInfo(cda, static_cast<uint16_t>(pd)) & kv::kPDSeverityWarning)) return kNotDisabled;
    // Asks for the disk flag only, not for the present flag that disabling demands.
    if (!drive_has(cda, pd, kPDRecordDiskDrive)) return kInvalid;
    return kAllowed;
}

KV_API uint32_t OV_DoReenablePhysicalDrive(PCDA cda, uint32_t pd) {
    // Callers of this family have always been told 2, not 0, for a refusal.
    constexpr uint32_t kNotDone = 2;
    if (OV_CanReenablePhysicalDrive(cda, pd) != 0) return kNotDone;
    // Turns the helper's 0 into 2, so a failed command and a refusal look the same to the caller.
    return send_disable(cda, pd, kReenableAddress) ? 1 : kNotDone;
}

// ---- Security refresh of self-encrypting drives

KV_API uint32_t __OV_PerformPhysicalDriveSecurityStatusRefresh(PCDA cda, uint32_t pd) {
    if (!kv::cda_ok(cda) || (pd != kAllDevices && pd >= kMaxPhysicalDrivesSupported)) return 0;
    // The number is split: its low byte goes to the top of the address and its high byte into the
    // 16-bit argument. Drive 0x0123 gives 0x23000000 and 0x0100; all devices give 0xFF000000 and
    // 0xFF00.
    if (!_OV_BMICHelperNoneBuffer(controller(cda), BMIC_SED_SECURITY_REFRESH, pd << 24,
                                  static_cast<uint16_t>(pd & 0xFF00), 0))
        return 0;
    forget_identify(cda, pd);
    return 1;
}

KV_API uint32_t OV_CanRefreshAllPhysicalDrivesSecurityStatus(PCDA cda) {
    constexpr uint32_t kAllowed = 0, kNoCommand = 1, kOfa = 2, kNoSED = 3;
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsSEDSecurityRefresh(cda)) return kNoCommand;
    // Tested before the running activation, so a controller without such drives reports that
    // lasting reason rather than the passing one.
    if (!_OV_ControllerHasSelfEncryptingDrives(cda)) return kNoSED;
    if (ofa_running(cda)) return kOfa;
    return kAllowed;
}

KV_API uint32_t OV_DoRefreshAllPhysicalDrivesSecurityStatus(PCDA cda) {
    if (OV_CanRefreshAllPhysicalDrivesSecurityStatus(cda) != 0) return 0;
    return __OV_PerformPhysicalDriveSecurityStatusRefresh(cda, kAllDevices);
}

KV_API uint32_t OV_CanRefreshPhysicalDriveSecurityStatus(PCDA cda, uint32_t pd) {
    constexpr uint32_t kAllowed = 0, kInvalid = 1, kNoCommand = 2, kOfa = 3, kNotSED = 4;
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsSEDSecurityRefresh(cda)) return kNoCommand;
    // The range test guards the record access inside present_disk, and the encryption information
    // is asked only for a drive known to be present.
    if (pd >= kMaxPhysicalDrivesSupported || !present_disk(cda, pd)) return kInvalid;
    if (!(OV_GetPhysicalDriveEncryptionInfo(cda, pd) & kv::kDriveSED)) return kNotSED;
    return ofa_running(cda) ? kOfa : kAllowed;
}

KV_API uint32_t OV_DoRefreshPhysicalDriveSecurityStatus(PCDA cda, uint32_t pd) {
    if (OV_CanRefreshPhysicalDriveSecurityStatus(cda, pd) != 0) return 0;
    return __OV_PerformPhysicalDriveSecurityStatusRefresh(cda, pd);
}

// ---- MNP statistics reset

KV_API uint32_t OV_CanResetPhysicalDriveMNPStatistics(PCDA cda, uint32_t pd, uint32_t selector) {
    constexpr uint32_t kAllowed = 1, kBadSelector = 2, kNoStatistics = 3, kRefused = 4;
    // The selector is judged before the handle, so a bad selector gives 2 even without a usable
    // controller.
    if (selector != kMNPSinceFactory && selector != kMNPSincePower) return kBadSelector;
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return kNoStatistics;
    switch (kv::mnp_statistics_check(cda, static_cast<uint16_t>(pd))) {
    case kv::kMNPAllowed:
        return kAllowed;
    case kv::kMNPRefused:
        return kRefused;
    default:
        return kNoStatistics;
    }
}

KV_API uint32_t OV_DoResetPhysicalDriveMNPStatistics(PCDA cda, uint32_t pd, uint32_t selector) {
    if (OV_CanResetPhysicalDriveMNPStatistics(cda, pd, selector) != 1) return 0;
    kv::OvPtr<MNP_STATISTICS_RESET> payload = kv::make_zeroed<MNP_STATISTICS_RESET>();
    if (!payload) return 0;
    // Only the since-factory reset carries the guard text; the other one sends the payload as
    // zeros.
    if (selector == kMNPSinceFactory) std::memcpy(payload->sGuard, kMNPResetGuardText, sizeof kMNPResetGuardText);
    // Drive 5 gives 0x05008400 for the guarded reset and 0x05001000 for the other. Text and
    // address depend on the same selector and must stay in step.
    const uint32_t address =
        (selector == kMNPSinceFactory ? kMNPResetGuardedAddress : kMNPResetAddress) | pd << 24;
    return _OV_BMICHelperWriteBuffer(controller(cda), BMIC_MNP_STATISTICS, address, 0, payload.get(),
                                     sizeof(MNP_STATISTICS_RESET));
}

// ---- Failed logical drives

KV_API uint32_t OV_CanEnableFailedLogicalDrive(PCDA cda, uint32_t ld) {
    // An unusable handle or number is answered as "not failed", so this code does not prove that
    // the drive is healthy.
    if (!kv::cda_ok(cda) || ld >= kMaxLogicalDrivesSupported) return kEnableNotFailed;
    const auto number = static_cast<uint16_t>(ld);
    if (ofa_running(cda)) return kEnableOfaRunning;
    if (kv::ld_basic_kind(OV_GetLogicalDriveBasicInfo(cda, number)) == kv::kLDKindSplitMirrorBackup) return kEnableKind;
    const uint32_t status = OV_GetLogicalDriveStatusInfo(cda, number);
    if (kv::ld_status_code(status) != kv::kLDStatusFailed) return kEnableNotFailed;
    // An array with nothing to report answers 1, which is no condition bit.
    uint32_t array = OV_GetArrayStatusInfo(cda, OV_GetLogicalDriveArray(cda, number));
    if (array == kArrayNothing) array = 0;
    // A failed drive can be enabled for one of two reasons. After an expansion failure the array
    // may show only the two tolerated bits; otherwise media must have been exchanged and the array
    // must not be initializing parity.
    if (status & kLDStatusExpandFailure) {
        if (array & ~kArrayBitsAllowedAfterExpand) return kEnableArrayAfterExpand;
    } else {
        if (!(status & kLDStatusMediaExchanged)) return kEnableNoMediaExchange;
        if (array & kArrayParityInitialization) return kEnableArrayMediaExchanged;
    }
    const uint32_t encryption = OV_GetLogicalDriveEncryptionInfo(cda, ld);
    // An encrypted drive on a controller whose encryption is enabled but not locked passes on to
    // the next test.
    if ((encryption & kv::kLDEncrypted) &&
        (OV_GetControllerEncryptionStatus(cda) & kEncryptionEnabledAndLocked) == kEncryptionEnabledAndLocked)
        return kEnableEncryptionLocked;
    if (encryption & kv::kLDSEDSecured) {
        const uint64_t sed = OV_GetControllerSEDEncryptionStatus(cda);
        // When both waiting bits are set, the master key is reported first and the adapter
        // password stays unmentioned.
        if (sed & kv::msed::kWaitingOnMasterKey) return kEnableSEDLocked;
        if (sed & kv::msed::kWaitingOnAdapterPassword) return kEnableSEDForeign;
    }
    return kEnableAllowed;
}

KV_API uint32_t OV_DoEnableFailedLogicalDrive(PCDA cda, uint32_t ld) {
    if (OV_CanEnableFailedLogicalDrive(cda, ld) != kEnableAllowed) return 0;
    const auto number = static_cast<uint16_t>(ld);
    // The two failure cases tested by the check use different commands, so the status is read
    // again here to choose the matching one.
    const uint8_t command = (OV_GetLogicalDriveStatusInfo(cda, number) & kLDStatusExpandFailure)
                                ? BMIC_ENABLE_LOGICAL_DRIVE
                                : BMIC_ENABLE_FAILED_LOGICAL_DRIVE;
    if (!_OV_BMICHelperNoneBuffer(controller(cda), command, 0, number, 0)) return 0;
    OV_ReInitializeCDA(cda);
    return 1;
}

// ---- Hiding

KV_API uint32_t _OV_HideLogicalDrive(PCDA cda, uint32_t ld) { return set_hidden(cda, ld, true, KV_SITE); }
// The site is captured in the public functions and handed down, so a failure line points to the
// hide or unhide call rather than to the shared helper.
KV_API uint32_t _OV_UnhideLogicalDrive(PCDA cda, uint32_t ld) { return set_hidden(cda, ld, false, KV_SITE); }

}  // extern "C"
