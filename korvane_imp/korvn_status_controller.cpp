// Controller status: the controller status word and the online firmware
// activation state that flash, erase and drive operations consult.
#include "korvn_cda.h"
#include "kv_base.h"

namespace {

// The controller's raw activation status and the state the library reports.
struct OfaState {
    uint8_t raw;
    uint8_t state;
    bool progress;  // the controller's percentage is meaningful
};
constexpr OfaState kOfaStates[] = {
    {.raw = 255, .state = 0, .progress = false},  {.raw = 254, .state = 1, .progress = false},
    {.raw = 252, .state = 2, .progress = false},  {.raw = 253, .state = 3, .progress = true},
    {.raw = 1, .state = 4, .progress = true},     {.raw = 2, .state = 5, .progress = true},
    {.raw = 3, .state = 6, .progress = true},     {.raw = 4, .state = 7, .progress = true},
    {.raw = 5, .state = 8, .progress = true},     {.raw = 6, .state = 9, .progress = true},
    {.raw = 251, .state = 10, .progress = false},
};
constexpr OfaState kOfaUnknown{.raw = 0, .state = 0xFF, .progress = true};
constexpr uint8_t kOfaNoProgress = 101;

const OfaState& ofa_state_of(uint8_t raw) {
    for (const OfaState& s : kOfaStates)
        if (s.raw == raw) return s;
    return kOfaUnknown;
}

// Reads the state; false when it cannot be read.
bool ofa_state(PCDA cda, uint32_t refresh, uint8_t& state) {
    if (refresh) OV_UpdateControllerOnlineFirmwareActivationStatus(cda);
    ofa_status status;
    if (!OV_GetControllerOnlineFirmwareActivationStatus(cda, &status)) return false;
    state = status.u8State;
    return true;
}

// Controller state codes (bits 0-3 of the status word).
enum : uint32_t {
    kStateOK = 1,
    kStateIdentifyUnreadable = 2,
    kStateEvenMoreFlag8 = 3,
    kStateCacheDisabled = 4,
    kStateCacheStatus19 = 5,
    kStateExtraFlag28 = 6,
};
constexpr uint32_t kCacheEventMask = 0x7FF4E7E0;

uint32_t bit(uint32_t value, uint32_t n) { return (value >> n) & 1; }

// The cache part of the status word (bits 4-22), and the state code it imposes.
void cache_status(PCDA cda, uint32_t& word, uint32_t& code) {
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    const uint32_t s = c.dwCacheStatus;
    const bool extended_units = bit(id.pbFeaturesSupported[3], 1) && bit(id.pbFeaturesSupported[3], 2) &&
                                bit(c.bDetailedOstrevanelHardwareStatus[2], 0) && id.wExtendedLogicalUnitCount != 0;
    uint32_t cache_state = 2;
    if (s & 0x1)
        cache_state = 1;
    else if (s & 0x2)
        cache_state = 3;
    else if (s & 0x4)
        cache_state = 4;
    word |= cache_state << 4;
    if (cache_state == 3 || cache_state == 4) {
        word |= (c.wCacheDisableCode & 0xFFu) << 8;
        const uint16_t d = c.wCacheDisableCode;
        if ((d == 0 || d == 17 || d == 18) && !extended_units) code = kStateCacheDisabled;
    }
    word |= bit(s, 3) << 16 | bit(s, 4) << 17 | bit(s, 11) << 22 | bit(s, 17) << 18;
    if (s & kCacheEventMask) word |= 1u << 20;
    if (extended_units) word |= 1u << 21;
    if (bit(s, 19)) code = kStateCacheStatus19;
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
    return state > 2 && state != 10 ? 1 : 0;
}

KV_API uint32_t _OV_HasControllerOnlineFirmwareActivationStarted(PCDA cda, uint32_t refresh) {
    uint8_t state = 0;
    if (!kv::cda_ok(cda) || !ofa_state(cda, refresh, state)) return 0;
    return (state >= 4 && state <= 9) || state == 0xFF ? 1 : 0;
}

KV_API uint32_t OV_GetControllerStatusInfo(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda)) return kStateIdentifyUnreadable;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    uint32_t word = 0;
    uint32_t code = bit(id.dwEvenMoreControllerFlags, 8) ? kStateEvenMoreFlag8 : kStateOK;
    if (OV_RequestSenseCacheConfigStatusBuffer(cda)) cache_status(cda, word, code);
    if (bit(id.dwExtraControllerFlags, 28)) code = kStateExtraFlag28;
    word |= bit(id.dwEvenMoreControllerFlags, 27) << 19;
    word |= code;

    constexpr uint32_t kConsistent = 1u << 24;
    if (id.wExtendedLogicalUnitCount == 0 || !OV_RequestArrayConfigurationInformation(cda)) return word | kConsistent;

    const uint16_t cables = id.wYetMoreSwappedCableFlags;
    bool version_ok = true, drives_ok = true;
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, 0xFFFF); ld != 0xFFFF;
         ld = OV_EnumerateControllerLogicalDrives(cda, ld)) {
        if (!version_ok) break;
        version_ok = (cda->ld_record_list[ld].flags & kLDRecordNewerConfiguration) == 0;
        const uint32_t status = OV_GetLogicalDriveStatusInfo(cda, ld) & 0xFF;
        if (status == 6 || status == 7 || bit(cables, 11)) drives_ok = false;
    }
    if (!version_ok) word |= 1u << 25;
    if (!drives_ok) word |= 1u << 28;
    if (bit(cables, 12)) {
        word |= 1u << 29;
        drives_ok = false;
    }
    if (bit(cables, 13)) return word | 1u << 30;
    if (version_ok && drives_ok) word |= kConsistent;
    return word;
}

}  // extern "C"
