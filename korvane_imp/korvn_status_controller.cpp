// Controller status: the controller status word and the online firmware
// activation state that flash, erase and drive operations consult.
#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_utils.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// The controller's raw activation status and the state the library reports.
struct OfaState {
    uint8_t raw;
    uint8_t state;
    bool progress;  // the controller's percentage is meaningful
};
// Raw 4, for example, gives state 7 with the controller's percentage, while raw 254 gives state 1
// and the percentage is replaced by kOfaNoProgress.
constexpr OfaState kOfaStates[] = {
    {.raw = 255, .state = 0, .progress = false},  {.raw = 254, .state = 1, .progress = false},
    {.raw = 252, .state = 2, .progress = false},  {.raw = 253, .state = 3, .progress = true},
    {.raw = 1, .state = 4, .progress = true},     {.raw = 2, .state = 5, .progress = true},
    {.raw = 3, .state = 6, .progress = true},     {.raw = 4, .state = 7, .progress = true},
    {.raw = 5, .state = 8, .progress = true},     {.raw = 6, .state = 9, .progress = true},
    {.raw = 251, .state = 10, .progress = false},
};
// Stands for a raw status with no row. The lookup never compares its `raw`, and its state 0xFF
// counts as both running and started, so an unfamiliar status is treated as an activation in
// progress.
constexpr OfaState kOfaUnknown{.raw = 0, .state = 0xFF, .progress = true};
// Lies just above the range of a percentage, so it cannot be mistaken for real progress.
constexpr uint8_t kOfaNoProgress = 101;

const OfaState& ofa_state_of(uint8_t raw) {
    for (const OfaState& s : kOfaStates)
        if (s.raw == raw) return s;
    return kOfaUnknown;
}

// Reads the state; false when it cannot be read.
bool ofa_state(PCDA cda, uint32_t refresh, uint8_t& state) {
    // The refresh has to come before the read, so that the change is noted when the status is
    // requested. On failure `state` keeps the caller's value.
    if (refresh) OV_UpdateControllerOnlineFirmwareActivationStatus(cda);
    ofa_status status;
    if (!OV_GetControllerOnlineFirmwareActivationStatus(cda, &status)) return false;
    state = status.u8State;
    return true;
}

constexpr uint32_t kCacheEventMask = 0x7FF4E7E0;

uint32_t bit(uint32_t value, uint32_t n) { return (value >> n) & 1; }

// The cache part of the status word (bits 4-22), and the state code it imposes.
void cache_status(PCDA cda, uint32_t& word, uint32_t& code) {
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    const uint32_t s = c.dwCacheStatus;
    const bool extended_units = bit(id.pbFeaturesSupported[3], 1) && bit(id.pbFeaturesSupported[3], 2) &&
                                bit(c.bDetailedOstrevanelHardwareStatus[2], 0) && id.wExtendedLogicalUnitCount != 0;
    uint32_t cache = kv::kCacheStateNone;
    // The lowest of the three bits wins: a status of 0x6 gives disabled, not failed.
    if (s & 0x1)
        cache = kv::kCacheStateEnabled;
    else if (s & 0x2)
        cache = kv::kCacheStateDisabled;
    else if (s & 0x4)
        cache = kv::kCacheStateFailed;
    word |= cache << 4;
    // The cache state must be in the word before this test, which reads it from there. Only the
    // low byte of the disable code goes into bits 8-15, but the comparison below uses all 16 bits,
    // so 0x0111 is stored as 17 without matching 17.
    if (kv::cache_unusable(word)) {
        word |= (c.wCacheDisableCode & 0xFFu) << 8;
        const uint16_t d = c.wCacheDisableCode;
        if ((d == 0 || d == 17 || d == 18) && !extended_units) code = kv::kControllerStateCacheDisabled;
    }
    // Status bits 3, 4, 17 and 11 move to word bits 16, 17, 18 and 22. A status of 0x9 thus gives
    // the enabled cache state and bit 16.
    word |= bit(s, 3) << 16 | bit(s, 4) << 17 | bit(s, 11) << 22 | bit(s, 17) << 18;
    if (s & kCacheEventMask) word |= 1u << 20;
    if (extended_units) word |= 1u << 21;
    // Comes last so that it replaces a cache-disabled code set above.
    if (bit(s, 19)) code = kv::kControllerStateCacheStatus19;
}

}  // namespace

extern "C" {

KV_API void OV_UpdateControllerOnlineFirmwareActivationStatus(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    kv::cda_note_change(cda, kv::CDAChange::kOnlineFirmwareActivationUpdated);
}

KV_API uint32_t OV_GetControllerOnlineFirmwareActivationStatus(PCDA cda, ofa_status* status) {
    if (!kv::cda_ok(cda)) return 0;
    KV_ASSERT_TEXT(status != nullptr, "ofa_status != ((void *)0)", "Invalid OFA status buffer");
    if (status == nullptr) return 0;
    std::memset(status, 0, sizeof *status);
    // The defaults go in before the support check, so a controller without this feature returns 1
    // with state 0 and a percentage of 101. If the request fails, the result is 0 and the caller's
    // structure holds these defaults.
    status->u8PercentComplete = kOfaNoProgress;
    if ((OV_ControllerSupportsOnlineFirmwareActivation(cda) & 1) == 0) return 1;
    if (!OV_RequestOnlineFirmwareActivationStatus(cda)) return 0;
    const ONLINE_FIRMWARE_ACTIVATION_STATUS& b = cda->online_firmware_activation_status_buffer;
    const OfaState& s = ofa_state_of(b.u8CurrentStatus);
    status->u8State = s.state;
    if (s.progress) status->u8PercentComplete = b.u8PercentComplete;
    status->u16DelayTimeSet = b.u16DelayTimeSet;
    status->u16DelayTimeRemaining = b.u16DelayTimeRemaining;
    return 1;
}

KV_API uint32_t _OV_IsControllerOnlineFirmwareActivationRunning(PCDA cda, uint32_t refresh) {
    uint8_t state = 0;
    if (!kv::cda_ok(cda) || !ofa_state(cda, refresh, state)) return 0;
    // True for states 3 to 9 and 0xFF. State 3 is what separates this from the started test: raw
    // 253 is running but not yet started, and raw 251 (state 10) is neither.
    return state > 2 && state != 10 ? 1 : 0;
}

KV_API uint32_t _OV_HasControllerOnlineFirmwareActivationStarted(PCDA cda, uint32_t refresh) {
    uint8_t state = 0;
    if (!kv::cda_ok(cda) || !ofa_state(cda, refresh, state)) return 0;
    return (state >= 4 && state <= 9) || state == 0xFF ? 1 : 0;
}

KV_API uint32_t OV_GetControllerStatusInfo(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda)) return kv::kControllerStateIdentifyUnreadable;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    uint32_t word = 0;
    // The state code is settled by overrides, weakest first: this flag, then the cache codes, then
    // flag 28. It joins the word only after the last of them, because combining two codes with OR
    // would make a third.
    uint32_t code = bit(id.dwEvenMoreControllerFlags, 8) ? kv::kControllerStateEvenMoreFlag8 : kv::kControllerStateOK;
    if (OV_RequestSenseCacheConfigStatusBuffer(cda)) cache_status(cda, word, code);
    if (bit(id.dwExtraControllerFlags, 28)) code = kv::kControllerStateExtraFlag28;
    word |= bit(id.dwEvenMoreControllerFlags, 27) << 19;
    word |= code;

    // Without logical drives there is nothing to compare, and without the array configuration
    // nothing to compare with, so the word is marked consistent and the walk is skipped.
    if (id.wExtendedLogicalUnitCount == 0 || !OV_RequestArrayConfigurationInformation(cda))
        return word | kv::kControllerStatusConsistent;

    const uint16_t cables = id.wYetMoreSwappedCableFlags;
    bool version_ok = true, drives_ok = true;
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, 0xFFFF); ld != 0xFFFF;
         ld = OV_EnumerateControllerLogicalDrives(cda, ld)) {
        // The test sits at the top, so the drive that clears version_ok still has its own status
        // checked before the next pass ends the walk.
        if (!version_ok) break;
        version_ok = (cda->ld_record_list[ld].flags & kLDRecordNewerConfiguration) == 0;
        const uint32_t status = kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
        if (status == kv::kLDStatusWrongDriveReplaced || status == kv::kLDStatusDriveImproperlyConnected ||
            bit(cables, 11))
            drives_ok = false;
    }
    if (!version_ok) word |= 1u << 25;
    if (!drives_ok) word |= 1u << 28;
    // Clearing drives_ok after bit 28 was decided is deliberate in effect: cable flags of 0x1000
    // on otherwise good drives add bit 29 and withhold the consistent mark, but do not set bit 28.
    if (bit(cables, 12)) {
        word |= 1u << 29;
        drives_ok = false;
    }
    if (bit(cables, 13)) return word | 1u << 30;
    if (version_ok && drives_ok) word |= kv::kControllerStatusConsistent;
    return word;
}

}  // extern "C"

// ---- Controller health, backup power and the reasons a reboot is required.
namespace {

// Bits 16-23 of the status word that alone make the controller failed, or
// alone make it degraded; any other mix (two cache faults at once) weighs nothing.
constexpr uint8_t kFailedConditions[] = {0x10, 0x20};
// The lists are matched against the whole byte, not bit by bit: 0x01 is degraded, but 0x03 is in
// neither list.
constexpr uint8_t kDegradedConditions[] = {0x01, 0x02, 0x04, 0x08, 0x40};

template <size_t N>
bool one_of(const uint8_t (&values)[N], uint32_t v) {
    for (uint8_t x : values)
        if (x == v) return true;
    return false;
}

uint32_t popcount16(uint16_t v) { return __OV_PopCount(v); }

// The reasons a reboot is required that the controller names in dwRebootReason.
struct RebootReason {
    uint8_t bit;      // of dwRebootReason
    uint64_t reason;  // of the library's reasons
};
// The rows cover bits 0-17 and 31, and the mask below covers 18-30, so no bit of dwRebootReason is
// dropped. Some reasons, such as 0x1, 0x4 and 0x20, can also come from the helpers below and
// simply merge.
constexpr RebootReason kRebootReasons[] = {
    {.bit = 31, .reason = 0x1},      {.bit = 2, .reason = 0x4},      {.bit = 4, .reason = 0x10},
    {.bit = 3, .reason = 0x20},      {.bit = 0, .reason = 0x40},     {.bit = 1, .reason = 0x80},
    {.bit = 6, .reason = 0x100},     {.bit = 5, .reason = 0x200},    {.bit = 10, .reason = 0x400},
    {.bit = 8, .reason = 0x800},     {.bit = 9, .reason = 0x1000},   {.bit = 7, .reason = 0x2000},
    {.bit = 11, .reason = 0x4000},   {.bit = 12, .reason = 0x8000},  {.bit = 13, .reason = 0x10000},
    {.bit = 14, .reason = 0x20000},  {.bit = 15, .reason = 0x40000}, {.bit = 16, .reason = 0x80000},
    {.bit = 17, .reason = 0x100000},
};
constexpr uint32_t kUnnamedRebootReasons = 0x7FFC0000;  // bits 18-30
constexpr uint64_t kOtherRebootReason = 1ull << 63;

// Reasons from the power-mode word: warning bits of a new mode.
uint64_t power_mode_reasons(PCDA cda) {
    const uint32_t w = OV_GetPowerModeInformationEx(cda);
    uint64_t reasons = 0;
    if (w & (1u << 10)) reasons |= 0x1;
    if (w & (0x3u << 8)) reasons |= 0x2;
    if (w & (1u << 4)) reasons |= 0x4;
    return reasons;
}

// Reasons from the connectors: a mode or a discovery configuration pending.
uint64_t connector_reasons(PCDA cda) {
    uint64_t reasons = 0;
    const uint16_t count = OV_GetControllerTotalConnectorCount(cda);
    for (uint16_t index = 0; index < count; ++index) {
        CONNECTOR_INFO info;
        // The structure is filled by the call, so its modes are compared only after a nonzero
        // result. The two discovery calls below report success the other way round, with 0.
        if (OV_GetControllerConnectorInfo(cda, index, &info) && info.current_mode != info.pending_mode) reasons |= 0x8;
        CONNECTOR_DISCOVERY_CONFIGURATION active, pending;
        if (OV_GetConnectorActiveDiscoveryConfiguration(cda, index, &active) == 0 &&
            OV_GetConnectorPendingDiscoveryConfiguration(cda, index, &pending) == 0 &&
            (active.discovery_protocol != pending.discovery_protocol ||
             active.direct_attach_target_count != pending.direct_attach_target_count))
            reasons |= 0x20;
    }
    return reasons;
}

// The out-of-band interface configurations: active and pending differ, both read.
uint64_t oob_reasons(PCDA cda) {
    constexpr uint32_t kFilled = 1;
    uint8_t active[4], pending[4];
    if (OV_GetControllerActiveOOBConfiguration(cda, active) != kFilled ||
        OV_GetControllerPendingOOBConfiguration(cda, pending) != kFilled)
        return 0;
    return std::memcmp(active, pending, sizeof active) != 0 ? 0x10 : 0;
}

uint64_t sanitize_lock_reasons(PCDA cda) {
    const uint32_t lock = OV_GetControllerSanitizeLock(cda);
    // Bits 4-11 are compared with bits 0-3: 0x21 holds 2 and 1 and gives the reason, 0x11 holds 1
    // and 1 and does not.
    return ((lock >> 4) & 0xFF) != (lock & 0xF) ? 0x400 : 0;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetControllerHealth(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    const uint32_t w = OV_GetControllerStatusInfo(cda);
    const uint32_t code = kv::controller_state(w), cache = kv::cache_state(w), b = (w >> 16) & 0xFF;
    // A word whose consistency is not 1 is failed whatever its code, so cable flag 13, which
    // returns without the consistent mark, ends up here.
    if ((code >= kv::kControllerStateIdentifyUnreadable && code <= kv::kControllerStateExtraFlag28) ||
        one_of(kFailedConditions, b) || kv::consistency(w) != 1)
        return 2;
    if (one_of(kDegradedConditions, b) || (cache != kv::kCacheStateEnabled && cache != kv::kCacheStateNone)) return 1;
    return 0;
}

KV_API uint32_t OV_GetControllerHealthRollup(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    uint32_t worst = OV_GetControllerHealth(cda);
    auto take = [&](uint32_t health) {
        if (health > worst) worst = health;
    };
    // The array rollups already include their members. The two walks after this one also reach
    // drives that belong to no array, and meeting a drive twice does no harm because only the
    // maximum is kept.
    for (uint16_t a = OV_EnumerateArrays(cda, kv::kEveryArrayType, kv::kWalkEnd); a != kv::kWalkEnd;
         a = OV_EnumerateArrays(cda, kv::kEveryArrayType, a))
        take(OV_GetArrayHealthRollup(cda, a));
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateControllerLogicalDrives(cda, ld))
        take(OV_GetLogicalDriveHealth(cda, ld));
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd))
        take(OV_GetPhysicalDriveHealth(cda, pd));
    return worst;
}

KV_API uint32_t OV_GetControllerBackupPowerSourceStatus(PCDA cda) {
    using namespace kv;
    if (!cda_ok(cda) || !OV_RequestSenseCacheConfigStatusBuffer(cda)) return kBackupPowerNone;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    if (c.wBatteryCount == 0) return kBackupPowerNone;
    // One failed battery outweighs any charge state, so this comes before the charging tests.
    if (c.wFailedBatteries != 0) return kBackupPowerFailed;
    // With either of these cache bits set, the disable code alone decides: 1 and 12 mean charging,
    // any other value charged. The battery bit maps are not consulted.
    if (c.dwCacheStatus & 0x6)
        return c.wCacheDisableCode == 1 || c.wCacheDisableCode == 12 ? kBackupPowerCharging : kBackupPowerCharged;
    const uint32_t charged = popcount16(c.wBatteryStatus);
    // The installed map is used only when the reported structure is longer than 228. With status
    // 0x1 and installed 0x3, one of two is charged, so the result is charging. Otherwise the
    // charged count is measured against wBatteryCount.
    if (c.dwFixedStructureLength > 228 && charged < popcount16(c.wInstalledBatteries)) return kBackupPowerCharging;
    return charged < c.wBatteryCount ? kBackupPowerCharging : kBackupPowerCharged;
}

KV_API uint32_t OV_GetControllerBackupPowerSourceInfo(PCDA cda, uint16_t* info) {
    enum : uint32_t { kFilled = 1, kUnsupported = 2, kNoBattery = 3, kReadFailed = 4, kNoDestination = 5 };
    if (!kv::cda_ok(cda)) return kNoBattery;
    if (info == nullptr) return kNoDestination;
    // The battery check comes before the support check, so a controller with no battery gives
    // kNoBattery even if it could not report the details either.
    if (!OV_RequestSenseCacheConfigStatusBuffer(cda) || cda->cache_config_status_buffer.wBatteryCount == 0)
        return kNoBattery;
    if (!OV_ControllerSupportsBackupPowerSourceInfo(cda)) return kUnsupported;
    BACKUP_POWER_SOURCE_STATUS s{};
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_BACKUP_POWER_SOURCE, 0, 0, &s, sizeof s))
        return kReadFailed;
    // The caller's buffer must hold nine 16-bit values in this order. Signed fields keep their bit
    // pattern: a current of -5 is stored as 65531, and the caller has to cast it back.
    const uint16_t fields[9] = {static_cast<uint16_t>(s.s16MaxTemperature),
                                s.u16MaxVoltage,
                                static_cast<uint16_t>(s.s16Temperature),
                                s.u16Voltage,
                                static_cast<uint16_t>(s.s16Current),
                                static_cast<uint16_t>(s.s16TemperatureThreshold),
                                s.u16Health,
                                s.u16RelativeCharge,
                                s.u16Status};
    std::memcpy(info, fields, sizeof fields);
    return kFilled;
}

KV_API uint32_t OV_GetControllerGreenBackupInfo(PCDA cda, GREEN_BACKUP_INFO* info) {
    enum : uint32_t { kFilled = 1, kNoRecord = 2, kUnsupported = 3, kUnreadable = 4 };
    if (!kv::cda_ok(cda)) return kUnreadable;
    // The record is written only when the result is kFilled; on the other results it keeps what
    // the caller had in it.
    if (info == nullptr) return kNoRecord;
    if (!OV_ControllerSupportsGreenBackupInfo(cda)) return kUnsupported;
    if (!OV_RequestSenseCacheConfigStatusBuffer(cda)) return kUnreadable;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    *info = GREEN_BACKUP_INFO{.bBackupPowerStatus = c.bBackupPowerStatus,
                              .wTotalNumberOfBackups = c.wTotalNumberOfBackups,
                              .dwLastBackupTime = c.dwLastBackupTime,
                              .dwLastRestoreTime = c.dwLastRestoreTime,
                              .bGreenBackupProcessorVersionMajor = c.bGreenBackupProcessorVersionMajor,
                              .bGreenBackupProcessorVersionMinor = c.bGreenBackupProcessorVersionMinor,
                              .wBackupHardwareError = c.wBackupHardwareError,
                              .bGreenBackupFlags = c.bGreenBackupFlags};
    return kFilled;
}

KV_API uint64_t OV_ControllerRebootRequired(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    uint64_t reasons = power_mode_reasons(cda) | connector_reasons(cda) | oob_reasons(cda) | sanitize_lock_reasons(cda);
    // The reasons worked out by the helpers are reported even if this block is skipped. The
    // controller's own word is added only where it is supported and could be read.
    if (OV_ControllerSupportsRebootReasons(cda) && OV_RequestIdentifyControllerBuffer(cda)) {
        const uint32_t r = cda->identify_controller_buffer.dwRebootReason;
        for (const RebootReason& row : kRebootReasons)
            if (r & (1u << row.bit)) reasons |= row.reason;
        if (r & kUnnamedRebootReasons) reasons |= kOtherRebootReason;
    }
    return reasons;
}

}  // extern "C"
