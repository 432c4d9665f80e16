// Immediate controller operations: each check is repeated by its action, which
// then sends its command at once. Clearing parts of the configuration, boot
// volumes, controller and power modes, the clock, the out-of-band interface,
// single fields of CONTROLLER_PARAMETERS and the SPDM certificate slots.
#include <cstring>
#include <ctime>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_config_steps.h"
#include "korvn_logicaldrive.h"
#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using kv::kWalkEnd;

bool firmware_activation(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }
bool bit(uint64_t word, uint32_t n) { return (word >> n) & 1; }

template <class Next, class F>
void for_each(PCDA cda, Next next, F f) {
    for (uint16_t n = next(cda, kWalkEnd); n != kWalkEnd; n = next(cda, n)) f(n);
}

bool has_logical_drives(PCDA cda) { return OV_EnumerateControllerLogicalDrives(cda, kWalkEnd) != kWalkEnd; }

// ---- Clear configuration
enum : uint32_t {
    kClearLogicalDrives = 0x1,
    kClearEncryption = 0x4,
    kClearNVRAM = 0x8,
    kClearCCM = 0x10,
    kClearSEDEncryption = 0x20,
    kClearLogs = 0x40,
    kNoLogicalDrive = 0x100,
    kHBAMode = 0x200,
    kNoEncryptionSupport = 0x800,
    kEncryptionNotConfigured = 0x1000,
    kEncryptedLogicalDrives = 0x4000,
    kEncryptionTransition = 0x8000,
    kNVRAMUnsupported = 0x40000,
    kNoPhysicalDrive = 0x80000,
    kCCMNoData = 0x100000,
    kCCMLocked = 0x200000,
    kCCMUnsupported = 0x400000,
    kNoSEDSupport = 0x1000000,
    kSEDNotEnabled = 0x2000000,
    kSEDBusy = 0x4000000,
    kSEDOwnedDriveBusy = 0x8000000,
    kSEDLogicalDrivesKept = 0x10000000,
    kSEDLogicalDrivesPending = 0x20000000,
    kSEDOwnedDriveRemote = 0x40000000,
    kClearFirmwareActivation = 0x80000000,
};
// Types of the clear-configuration request.
constexpr uint32_t kRequestLogicalDrives = 1, kRequestNVRAM = 4, kRequestLogs = 32, kEveryone = 0xFFFFFFFF;
// High word of the Ex check.
constexpr uint32_t kLogsAllowed = 1, kLogsUnsupported = 2;

bool misc_page_bit(PCDA cda, uint32_t data_byte, uint32_t n) {
    return kv::feature_pages(cda) == kv::Pages::kLoaded && kv::page_present(cda, kPageMisc) &&
           bit(kv::page_byte(cda, kPageMisc, data_byte), n);
}
bool nvram_reset_supported(PCDA cda) { return misc_page_bit(cda, 3, 0); }  // bFlags3 bit 0
bool logs_erase_supported(PCDA cda) { return misc_page_bit(cda, 8, 3); }   // bFlags5 bit 3

uint32_t logical_drives_part(PCDA cda) {
    const uint32_t mode = OV_GetControllerModeInfo(cda);
    if (mode_word_current(mode) == kModeHBA || mode_word_pending(mode) == kModeHBA) return kHBAMode;
    if (!OV_RequestIdentifyControllerBuffer(cda) || cda->identify_controller_buffer.wExtendedLogicalUnitCount == 0)
        return kNoLogicalDrive;
    const uint64_t sed = OV_GetControllerSEDEncryptionStatus(cda);
    const bool sed_lds = _OV_ControllerHasSEDEnabledLD(cda) != 0;
    if (sed_lds && (sed & kv::msed::kWaitingOnAdapterPassword)) return kSEDOwnedDriveBusy;
    if ((sed & kv::msed::kAdapterPasswordEnabled)) return kClearLogicalDrives;
    if (sed_lds && (sed & kv::msed::kKMSNotActive)) return kSEDLogicalDrivesPending;
    return kClearLogicalDrives;
}

// The encryption clear's own rules hold; only the logical drives that the same
// request deletes first do not stand in the way.
uint32_t encryption_part(PCDA cda, bool logical_drives_go) {
    enum : uint32_t { kAllowed = 1, kUnsupported = 2, kNotConfigured = 3, kEncrypted = 4, kTransition = 5 };
    switch (OV_CanClearEncryptionConfigurationSafe(cda, nullptr, 0)) {
    case kAllowed:
        return kClearEncryption;
    case kUnsupported:
        return kNoEncryptionSupport;
    case kNotConfigured:
        return kEncryptionNotConfigured;
    case kEncrypted:
        return logical_drives_go ? kClearEncryption : kEncryptedLogicalDrives;
    case kTransition:
        return logical_drives_go ? kClearEncryption : kEncryptionTransition;
    default:
        return 0;
    }
}

uint32_t ccm_part(PCDA cda) {
    uint32_t r = kNoPhysicalDrive;
    for_each(cda, OV_EnumerateControllerPhysicalDrives, [&](uint16_t pd) {
        r &= ~kNoPhysicalDrive;
        switch (OV_CanClearPhysicalDriveCCM(cda, pd)) {
        case 1:
            r |= kClearCCM;
            break;
        case 3:
            r |= kCCMUnsupported;
            break;
        case 4:
            r |= kCCMLocked;
            break;
        case 5:
            r |= kCCMNoData;
            break;
        default:
            break;
        }
    });
    return r;
}

uint32_t sed_part(PCDA cda, uint32_t request) {
    if (!(OV_ControllerSupportsSEDEncryption(cda) & 0x1)) return kNoSEDSupport;
    const uint64_t sed = OV_GetControllerSEDEncryptionStatus(cda);
    if (!(sed & kv::msed::kEnabled)) return kSEDNotEnabled;
    if (sed & kv::msed::kOperationInProgress) return kSEDBusy;
    const bool owned = _OV_ControllerHasOwnedSED(cda) != 0;
    if (owned && (sed & kv::msed::kWaitingOnAdapterPassword)) return kSEDOwnedDriveBusy;
    if (!(request & kClearLogicalDrives) && _OV_ControllerHasSEDEnabledLD(cda)) return kSEDLogicalDrivesKept;
    if ((sed & kv::msed::kModeMask) == kv::msed::kModeRemote && (sed & kv::msed::kKMSNotActive) &&
        !(sed & kv::msed::kAdapterPasswordEnabled) && owned)
        return kSEDOwnedDriveRemote;
    return kClearSEDEncryption;
}

uint32_t clear_check(PCDA cda, uint32_t request) {
    if (firmware_activation(cda)) return kClearFirmwareActivation;
    uint32_t r = 0;
    if (request & kClearLogicalDrives) r |= logical_drives_part(cda);
    if (request & kClearEncryption) r |= encryption_part(cda, (r & kClearLogicalDrives) != 0);
    if (request & kClearNVRAM) r |= nvram_reset_supported(cda) ? kClearNVRAM : kNVRAMUnsupported;
    if (request & kClearCCM) r |= ccm_part(cda);
    if (request & kClearSEDEncryption) r |= sed_part(cda, request);
    return r;
}

uint32_t logs_check(PCDA cda, uint32_t request, uint32_t low) {
    if (!(request & kClearLogs) || low == kClearFirmwareActivation) return 0;
    return logs_erase_supported(cda) ? kLogsAllowed : kLogsUnsupported;
}

// Every drive the check allows is cleared; a part counts as done when each
// of them was.
bool clear_ccm(PCDA cda) {
    bool all = true, any = false;
    for_each(cda, OV_EnumerateControllerPhysicalDrives, [&](uint16_t pd) {
        if (OV_CanClearPhysicalDriveCCM(cda, pd) != 1) return;
        any = true;
        all &= OV_ClearPhysicalDriveCCM(cda, pd) != 0;
    });
    return any && all;
}

// ---- Boot volumes
enum : uint32_t { kBootLogicalDrive = 0, kBootPhysicalDrive = 1, kBootRemoteVolume = 2 };

bool precedence_ok(uint32_t precedence) { return precedence >= kBootPrimary && precedence <= kBootBoth; }

// The 16-byte identifier the controller keeps for a boot volume.
bool boot_identifier(PCDA cda, uint32_t type, uint16_t number, uint8_t (&id)[kBootVolumeIdSize]) {
    switch (type) {
    case kBootLogicalDrive:
        if (!kv::ld_in_range(number) || !OV_RequestIdentifyLogicalDriveBuffer(cda, number)) return false;
        std::memcpy(id, cda->ld_record_list[number].identify_logical_drive_buffer.bPage83Identifier, sizeof id);
        return true;
    case kBootPhysicalDrive:
        if (number >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyPhysicalDriveBuffer(cda, number)) return false;
        std::memcpy(id, cda->pd_record_list[number].identify_physical_drive_buffer.bDeviceUniqueID, sizeof id);
        return true;
    default:
        if (!OV_RequestRemoteVolumeRecords(cda) || number >= cda->remote_volume_count ||
            number >= kMaxRemoteVolumesSupported)
            return false;
        std::memcpy(id, cda->remote_volume_record_list[number].device_unique_id, sizeof id);
        return true;
    }
}

// ---- Controller mode
enum : uint32_t {
    kControllerModeAllowed = 1,
    kControllerModeInvalid = 2,
    kControllerModeNoConnector = 4,
    kControllerModePending = 8,
    kControllerModeHidesLogicalDrives = 16,
    kControllerModeEncryption = 32,
    kControllerModeFirmwareActivation = 64,
};
constexpr uint32_t mode_code(uint32_t mode) { return mode + kModeRAID; }  // 0 RAID, 1 HBA, 2 mixed

// ---- Power modes
struct PowerMode {
    uint32_t mode;
    uint32_t (*supported)(PCDA);
    uint32_t (*pending)(PCDA);
};
constexpr PowerMode kPowerModes[] = {
    {.mode = kPowerModeMinimum, .supported = OV_ControllerSupportsPowerModeMin, .pending = OV_PendingPowerModeIsMin},
    {.mode = kPowerModeBalanced,
     .supported = OV_ControllerSupportsPowerModeBalanced,
     .pending = OV_PendingPowerModeIsBalanced},
    {.mode = kPowerModeMaximum, .supported = OV_ControllerSupportsPowerModeMax, .pending = OV_PendingPowerModeIsMax},
};

// ---- Clock. The controller takes the time only between its two markers.
constexpr char kClockOpening[] = "KVCLK:";
constexpr char kClockClosing[] = ":END";
static_assert(sizeof kClockOpening - 1 == 6 && sizeof kClockClosing - 1 == 4);
constexpr uint32_t kClockSize = 20;
constexpr uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); }

// ---- CONTROLLER_PARAMETERS field writes: a fresh copy, one field changed,
// written back.
struct FieldWrite {
    const char* no_buffer;  // the assertion message when no copy can be had
    uint32_t success, failure;
};

template <class Change>
bool write_field(PCDA cda, const FieldWrite& w, Change change) {
    auto* update_buffer = static_cast<CONTROLLER_PARAMETERS*>(OV_GetControllerParametersBufferForUpdate(cda));
    if (w.no_buffer) KV_ASSERT_TEXT(update_buffer, "update_buffer != ((void *)0)", "%s", w.no_buffer);
    if (!update_buffer) return false;
    change(*update_buffer);
    return OV_UpdateControllerParameters(cda, update_buffer) != 0;
}

constexpr FieldWrite kOSBootableDriveCount{
    .no_buffer = "Failed to get buffer for ctrl OS boot drive count buffer", .success = 1, .failure = 0};
constexpr FieldWrite kExpanderScanDuration{.no_buffer = nullptr, .success = 1, .failure = 0};
constexpr FieldWrite kPCIeOrdering{
    .no_buffer = "Failed to get buffer for controller PCIe ordering", .success = 1, .failure = 0};
constexpr FieldWrite kMaxReadRequestSize{
    .no_buffer = "Failed to get buffer for setting controller max read request size", .success = 1, .failure = 2};
void set_bit_to(uint32_t& word, uint32_t bits, bool on) { word = on ? (word | bits) : (word & ~bits); }

// Settings of two values (1 and 2): their check codes, the field write and
// its failure line, which names the value.
struct TwoValueSetting {
    uint32_t (*supported)(PCDA);
    uint32_t (*current)(PCDA);
    uint32_t unsupported, bad_value, unchanged, allowed;
    FieldWrite write;
    void (*apply)(CONTROLLER_PARAMETERS&, uint32_t value);
    const char* failure_what;  // what the failure line names before the value, or null
    const char* names[3];      // value 1, value 2, any other
};

constexpr uint32_t kPersistentEventLogKeepNewest = 1u << 16;  // dwMoreNVRAMFlags
constexpr uint32_t kSparesSpinDown = 1u << 22;                // dwMoreNVRAMFlags

constexpr TwoValueSetting kPersistentEventLogPolicy{
    .supported = OV_ControllerSupportsSettingPersistentEventLogPolicy,
    .current = OV_GetControllerPersistentEventLogPolicy,
    .unsupported = 1,
    .bad_value = 2,
    .unchanged = 3,
    .allowed = 0,
    .write = {.no_buffer = "Failed to get buffer for ctrl persistent event log policy change", .success = 0, .failure = 1},
    .apply = [](CONTROLLER_PARAMETERS& p, uint32_t v) { set_bit_to(p.dwMoreNVRAMFlags, kPersistentEventLogKeepNewest, v == 2); },
    .failure_what = "persistent event log policy to",
    .names = {"Keep Oldest", "Keep Newest", "Invalid"},
};
constexpr TwoValueSetting kUEFIDriverHealthReporting{
    .supported = OV_ControllerSupportsUEFIDriverHealthReporting,
    .current = OV_GetControllerUEFIDriverHealthReportingStatus,
    .unsupported = 2,
    .bad_value = 3,
    .unchanged = 4,
    .allowed = 1,
    .write = {.no_buffer = "Failed to get buffer for ctrl uefi driver health reporting", .success = 1, .failure = 2},
    .apply = [](CONTROLLER_PARAMETERS& p, uint32_t v) { p.PrebootHealthReportingMode = v == 1 ? 0 : 1; },
    .failure_what = nullptr,
    .names = {},
};
constexpr TwoValueSetting kSparesSpinPolicy{
    .supported = OV_ControllerSupportsSparesSpinPolicy,
    .current = OV_GetControllerSparesSpinPolicy,
    .unsupported = 1,
    .bad_value = 2,
    .unchanged = 3,
    .allowed = 0,
    .write = {.no_buffer = "Failed to get buffer for ctrl spares spin down policy change", .success = 0, .failure = 1},
    .apply = [](CONTROLLER_PARAMETERS& p, uint32_t v) { set_bit_to(p.dwMoreNVRAMFlags, kSparesSpinDown, v == 1); },
    .failure_what = "ctrl spares spin down policy to",
    .names = {"Spares Spin Down", "Spares Do Not Spin Down", "Invalid"},
};

uint32_t check_setting(PCDA cda, const TwoValueSetting& s, uint32_t value) {
    if (!kv::cda_ok(cda) || !s.supported(cda)) return s.unsupported;
    if (value != 1 && value != 2) return s.bad_value;
    if (s.current(cda) == value) return s.unchanged;
    return s.allowed;
}

uint32_t set_setting(PCDA cda, const TwoValueSetting& s, uint32_t value) {
    if (check_setting(cda, s, value) != s.allowed) return s.write.failure;
    if (write_field(cda, s.write, [&](CONTROLLER_PARAMETERS& p) { s.apply(p, value); })) return s.write.success;
    // Two blanks before the value's name.
    if (s.failure_what)
        SC_DebugLog(1, 0, "Failed to set %s  %s\n", s.failure_what, s.names[value == 1 ? 0 : value == 2 ? 1 : 2]);
    return s.write.failure;
}

// ---- SPDM
constexpr uint32_t kSPDMInvalidateSupported = 1u << 4, kSPDMImportSupported = 1u << 3;
constexpr uint32_t kSPDMInvalidate = 0x01000000;
constexpr uint32_t kMaxCertificateChain = 32768;
uint32_t spdm_slot_address(uint32_t slot) { return slot << 16; }
bool slot_ok(uint32_t slot) { return slot >= 1 && slot <= 7; }
// The slot mask has a slot's bit set while it holds no sealed chain.
bool slot_mask(PCDA cda, uint8_t& mask) {
    SPDM_BASIC_INFO info;
    if (!OV_GetControllerSPDMBasicInfo(cda, &info)) return false;
    mask = info.slot_mask;
    return true;
}

}  // namespace

extern "C" {

// ---- Clear configuration

KV_API uint32_t OV_CanClearConfiguration(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    return clear_check(cda, request);
}

KV_API uint64_t OV_CanClearConfigurationEx(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    const uint32_t low = clear_check(cda, request);
    return static_cast<uint64_t>(logs_check(cda, request, low)) << 32 | low;
}

KV_API uint32_t OV_DoClearConfiguration(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint32_t kParts = kClearLogicalDrives | kClearEncryption | kClearNVRAM | kClearCCM | kClearSEDEncryption;
    const uint32_t check = clear_check(cda, request);
    if (check == kClearFirmwareActivation) return 0;
    const uint32_t allowed = check & request & kParts;
    uint32_t done = 0;
    bool touched = false;
    if (allowed & kClearLogicalDrives) {
        touched = true;
        for_each(cda, OV_EnumerateControllerLogicalDrives,
                 [&](uint16_t ld) { __OV_InvalidateLogicalDrivePartitionSignatures(cda, ld); });
        const bool deleted = !kv::clears_configuration(cda)
                                 ? __OV_DeleteAllLogicalDrives(cda) != 0
                                 : OV_ClearConfiguration(cda, kRequestLogicalDrives, kEveryone, 1) != 0;
        if (deleted) done |= kClearLogicalDrives;
    }
    if (allowed & kClearEncryption) {
        touched = true;
        if (allowed & kClearLogicalDrives) OV_ReInitializeCDA(cda);
        if (OV_ClearEncryptionConfigurationSafe(cda, nullptr, 0)) done |= kClearEncryption;
    }
    if (allowed & kClearSEDEncryption) {
        touched = true;
        if (_OV_DisableControllerSEDEncryption(cda) == 1) done |= kClearSEDEncryption;
    }
    if (allowed & kClearNVRAM) {
        touched = true;
        if (OV_ClearConfiguration(cda, kRequestNVRAM, kEveryone, 1)) done |= kClearNVRAM;
    }
    if (allowed & kClearCCM) {
        touched = true;
        if (clear_ccm(cda)) done |= kClearCCM;
    }
    if (touched) OV_ReInitializeCDA(cda);
    return done;
}

KV_API uint32_t OV_DoClearConfigurationEx(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    const uint32_t logs = logs_check(cda, request, clear_check(cda, request));
    uint32_t done = OV_DoClearConfiguration(cda, request & ~kClearLogs);
    if ((request & kClearLogs) && logs == kLogsAllowed && OV_ClearConfiguration(cda, kRequestLogs, kEveryone, 1))
        done |= kClearLogs;
    return done & 0xFFFF;
}

// ---- Boot volumes

KV_API uint32_t OV_CanSetBootableVolume(PCDA cda, uint32_t precedence, uint32_t type, uint16_t number) {
    if (!kv::cda_ok(cda)) return 0;
    if (firmware_activation(cda)) return 8;
    if (!kv::boot_volumes_supported(cda)) return 2;
    if (!precedence_ok(precedence)) return 3;
    const bool mixed = OV_ControllerSupportsMixedMode(cda) != 0;
    if (type == kBootPhysicalDrive && mixed && !__OV_CheckBootPhysicalDrive(cda, number)) return 6;
    if (type == kBootRemoteVolume && !__OV_CheckBootRemoteVolume(cda, number)) return 7;
    if (type > kBootRemoteVolume || (type == kBootPhysicalDrive && !mixed)) return 4;
    if (type == kBootLogicalDrive && !__OV_CheckBootLogicalDrive(cda, number)) return 5;
    return 1;
}

KV_API uint32_t OV_DoSetBootableVolume(PCDA cda, uint32_t precedence, uint32_t type, uint16_t number) {
    if (OV_CanSetBootableVolume(cda, precedence, type, number) != 1) return 0;
    uint8_t id[kBootVolumeIdSize] = {};
    if (!boot_identifier(cda, type, number, id)) return 0;
    return __OV_SetBootableVolume(cda, precedence, id) == 1 ? 1 : 0;
}

KV_API uint32_t OV_CanClearBootableVolume(PCDA cda, uint32_t precedence) {
    if (!kv::cda_ok(cda)) return 0;
    if (firmware_activation(cda)) return 4;
    if (!kv::boot_volumes_supported(cda)) return 2;
    if (!precedence_ok(precedence)) return 3;
    return 1;
}

KV_API uint32_t OV_DoClearBootableVolume(PCDA cda, uint32_t precedence) {
    if (OV_CanClearBootableVolume(cda, precedence) != 1) return 0;
    const uint8_t none[kBootVolumeIdSize] = {};
    return __OV_SetBootableVolume(cda, precedence, none) == 1 ? 1 : 0;
}

KV_API uint32_t _OV_ClearBootVolume(PCDA cda, uint32_t type, uint16_t number) {
    if (!kv::cda_ok(cda)) return 0;
    const bool primary = OV_GetControllerBootVolumeNumber(cda, kBootPrimary, type) == number;
    const bool secondary = OV_GetControllerBootVolumeNumber(cda, kBootSecondary, type) == number;
    if (!primary && !secondary) return 1;
    const uint32_t precedence = primary && secondary ? kBootBoth : primary ? kBootPrimary : kBootSecondary;
    const uint8_t none[kBootVolumeIdSize] = {};
    return __OV_SetBootableVolume(cda, precedence, none);
}

// ---- Controller mode

KV_API uint32_t OV_CanChangeControllerMode(PCDA cda, uint32_t mode) {
    if (!kv::cda_ok(cda)) return 0;
    if (mode > 2) return kControllerModeInvalid;
    if (!_OV_AnyConnectorSupportsOperatingMode(cda, mode)) return kControllerModeNoConnector;
    if (firmware_activation(cda)) return kControllerModeFirmwareActivation;
    const uint32_t word = OV_GetControllerModeInfo(cda);
    if (mode_word_pending(word) == mode_code(mode)) return kControllerModePending;
    if (mode_word_current(word) == mode_code(mode)) return kControllerModeAllowed;
    if (mode == 1) {
        const bool encryption = (OV_GetControllerEncryptionStatus(cda) & kv::kEncStatusConfigured) != 0;
        if (has_logical_drives(cda))
            return encryption ? kControllerModeHidesLogicalDrives | kControllerModeEncryption
                              : kControllerModeHidesLogicalDrives;
        return encryption ? kControllerModeEncryption : kControllerModeAllowed;
    }
    return kControllerModeAllowed;
}

KV_API uint32_t OV_DoChangeControllerMode(PCDA cda, uint32_t mode) {
    if (OV_CanChangeControllerMode(cda, mode) != kControllerModeAllowed) return 0;
    const uint32_t word = OV_GetControllerModeInfo(cda);
    const bool mixed = word & kModeWordMixedSupported, tovrin = word & kModeWordTovrinHBASupported,
               hba = word & kModeWordHBASupported;
    bool written = false;
    if (mixed || tovrin || hba) {
        written = write_field(cda, FieldWrite{.no_buffer = nullptr}, [&](CONTROLLER_PARAMETERS& p) {
            if (mixed) {
                std::memset(p.bConnectorMode, static_cast<int>(mode), sizeof p.bConnectorMode);
            } else if (mode != 2) {
                p.bNVRAMFlags &= static_cast<uint8_t>(~(kNVRAMMixedPending | kNVRAMHBAPending));
                if (mode == 1) p.bNVRAMFlags |= tovrin ? kNVRAMHBAPending : kNVRAMMixedPending | kNVRAMHBAPending;
            }
        });
    }
    bool cleared = true;
    if (written && mode == 0)
        for_each(cda, OV_EnumerateControllerPhysicalDevices,
                 [&](uint16_t pd) { cleared &= _OV_ClearBootVolume(cda, kBootPhysicalDrive, pd) != 0; });
    OV_ReInitializeCDA(cda);
    return written && cleared ? 1 : 0;
}

// ---- Power mode

KV_API uint32_t OV_CanChangePowerMode(PCDA cda, uint32_t mode) {
    if (!kv::cda_ok(cda)) return 0;
    if (firmware_activation(cda)) return 4;
    for (const PowerMode& m : kPowerModes)
        if (m.mode == mode && m.supported(cda)) return m.pending(cda) ? 3 : 1;
    return 2;
}

KV_API uint32_t OV_DoChangePowerMode(PCDA cda, uint32_t mode) {
    if (OV_CanChangePowerMode(cda, mode) != 1) return 0;
    uint8_t payload[4];
    kv::put_le32(payload, mode);
    if (!_OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_POWER_MODE, 0, 0, payload, sizeof payload)) return 0;
    kv::cda_clear_valid(cda, kCDAWordBuffers, kValidGetPowerMode);
    return 1;
}

// ---- Clock

KV_API uint32_t OV_SetControllerTime(PCDA cda, int64_t time) {
    if (!kv::cda_ok(cda) || time == -1) return 0;
    const time_t low = static_cast<time_t>(static_cast<uint32_t>(time));
    struct tm* local = OV_localtime_s(&low);
    if (!local) return 0;
    uint8_t buffer[kClockSize] = {};
    std::memcpy(buffer, kClockOpening, 6);
    kv::put_le16(buffer + 6, 8);
    const uint32_t year = static_cast<uint32_t>(local->tm_year + 1900);
    const uint8_t fields[8] = {bcd(local->tm_hour), bcd(local->tm_min), bcd(local->tm_sec),
                               0,                   bcd(local->tm_mon + 1), bcd(local->tm_mday),
                               bcd(year / 100),     bcd(year % 100)};
    std::memcpy(buffer + 8, fields, sizeof fields);
    std::memcpy(buffer + 16, kClockClosing, 4);
    KV_FREE(local);
    return _OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_SET_CONTROLLER_TIME, 0, 0, buffer, sizeof buffer);
}

// ---- Out-of-band interface

KV_API uint32_t OV_CanSetControllerI2CAddress(PCDA cda, uint32_t address) {
    if (!kv::cda_ok(cda)) return 0;
    if (firmware_activation(cda)) return 5;
    if (!bit(OV_ControllerSupportsOOBCommands(cda), 1)) return 4;
    if (!bit(OV_GetControllerOOBInterfaces(cda), 0)) return 3;
    if (OV_GetControllerI2CAddress(cda) == address) return 2;
    return 1;
}

KV_API uint32_t OV_SetControllerI2CAddress(PCDA cda, uint32_t address) {
    if (OV_CanSetControllerI2CAddress(cda, address) != 1) return 0;
    auto* buffer = static_cast<uint8_t*>(OV_RequestI2ConfigurationForUpdate(cda));
    if (!buffer) return 0;
    buffer[0] = static_cast<uint8_t>(address);
    return OV_SetI2Configuration(cda, buffer);
}

KV_API uint32_t OV_CanChangeControllerOOBConfiguration(PCDA cda, const void* request) {
    enum : uint8_t { kNoChange = 0, kPBSI = 1, kMCTP = 2, kDisabled = 255 };
    if (!kv::cda_ok(cda)) return 0;
    if (!request) return 2;
    const auto* r = static_cast<const uint8_t*>(request);
    const uint8_t type = r[0], flags = r[1];
    if (type > kMCTP && type != kDisabled) return 4;
    if (type == kPBSI && (flags & 0x6) && ((flags & 0x7) < 2 || (flags & 0x7) > 4)) return 5;
    if (type == kMCTP && (flags & 0x3) == 0x3) return 6;
    if (!bit(OV_ControllerSupportsOOBCommands(cda), 4)) return 3;
    char vendor[16] = {};
    OV_GetControllerVendorID(cda, vendor, sizeof vendor);
    size_t n = std::strlen(vendor);
    while (n > 0 && vendor[n - 1] == ' ') vendor[--n] = '\0';
    if (std::strcmp(vendor, "ZOL") == 0) return 3;
    if (firmware_activation(cda)) return 7;
    if (!kv::controller_ok(cda)) return 8;
    return 1;
}

KV_API uint32_t OV_DoChangeControllerOOBConfiguration(PCDA cda, void* request) {
    if (OV_CanChangeControllerOOBConfiguration(cda, request) != 1) return 0;
    auto* buffer = static_cast<OOB_MESSAGE_INTERFACE*>(OV_RequestOOBMessageInterfaceForUpdate(cda));
    if (!buffer) return 0;
    auto* r = static_cast<uint8_t*>(request);
    if (r[0] == 0) {
        buffer->bPendingInterfaceType = buffer->bPendingI2cConfiguration = buffer->bPendingI2cSlaveAddress =
            buffer->bPendingReserved = 0;
    } else {
        r[1] &= r[0] == 1 ? 0x0F : 0x1F;
        buffer->bPendingInterfaceType = r[0];
        buffer->bPendingI2cConfiguration = r[1];
        buffer->bPendingI2cSlaveAddress = r[2];
        buffer->bPendingReserved = r[3];
    }
    return OV_SetOOBMessageInterface(cda, buffer);
}

// ---- Single fields of CONTROLLER_PARAMETERS

KV_API uint32_t OV_CanSetControllerOSBootableDriveCount(PCDA cda, uint32_t count) {
    if (!kv::cda_ok(cda)) return 0;
    if (firmware_activation(cda)) return 3;
    if (OV_GetControllerOSBootableDriveCount(cda) == count) return 2;
    return 1;
}

KV_API uint32_t OV_SetControllerOSBootableDriveCount(PCDA cda, uint32_t count) {
    if (!kv::cda_ok(cda)) return 0;
    bool written = false;
    if (OV_CanSetControllerOSBootableDriveCount(cda, count) == 1) {
        written = write_field(cda, kOSBootableDriveCount, [&](CONTROLLER_PARAMETERS& p) {
            p.bNumOSBootableDrives = static_cast<uint8_t>(count);
        });
        if (!written) SC_DebugLog(1, 0, "Failed to set number of OS bootable drives to %u\n", count);
    }
    OV_ReInitializeCDA(cda);
    return written ? kOSBootableDriveCount.success : kOSBootableDriveCount.failure;
}

KV_API uint32_t OV_CanSetControllerExpanderMinimumScanDuration(PCDA cda, uint32_t duration) {
    constexpr uint32_t kUnknown = 0xFFFFFFFF;
    if (!kv::cda_ok(cda)) return 1;
    if (!OV_ControllerSupportsExpanderMinimumScanDuration(cda)) return 1;
    const uint32_t current = OV_GetControllerExpanderMinimumScanDuration(cda);
    const uint32_t maximum = OV_GetControllerExpanderMaximumAllowableScanDuration(cda);
    if (current == kUnknown || maximum == kUnknown) return 4;
    if (duration > maximum) return 3;
    if (duration == current) return 2;
    return 0;
}

KV_API uint32_t OV_SetControllerExpanderMinimumScanDuration(PCDA cda, uint32_t duration) {
    if (OV_CanSetControllerExpanderMinimumScanDuration(cda, duration) != 0) return 0;
    return write_field(cda, kExpanderScanDuration,
                       [&](CONTROLLER_PARAMETERS& p) {
                           p.wExpanderSpinupMinimumDuration = static_cast<uint16_t>(duration);
                       })
               ? kExpanderScanDuration.success
               : kExpanderScanDuration.failure;
}

KV_API uint32_t OV_CanChangeControllerPCIeOrdering(PCDA cda, uint32_t ordering) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_ControllerSupportsPCIeRelaxedOrdering(cda)) return 2;
    if (ordering > 1) return 4;
    // Pending ordering in bits 4-7: 2 strict, 3 relaxed.
    if (((OV_GetControllerPCIeOrdering(cda) >> 4) & 0xF) == ordering + 2) return 3;
    return 1;
}

KV_API uint32_t OV_DoChangeControllerPCIeOrdering(PCDA cda, uint32_t ordering) {
    if (OV_CanChangeControllerPCIeOrdering(cda, ordering) != 1) return 0;
    if (write_field(cda, kPCIeOrdering,
                    [&](CONTROLLER_PARAMETERS& p) { p.pbPCIEOrderingMode[1] = static_cast<uint8_t>(ordering); }))
        return kPCIeOrdering.success;
    SC_DebugLog(1, 0, "Failed to change controller PCIe ordering to %s\n",
                ordering == 0 ? "strict" : ordering == 1 ? "relaxed" : "unknown");
    return kPCIeOrdering.failure;
}

KV_API uint32_t OV_CanSetControllerMaxReadRequestSize(PCDA cda, uint32_t code) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_ControllerSupportsMaxReadRequestSize(cda)) return 2;
    if (code >= 6) return 4;
    if (OV_RequestSenseControllerParametersBuffer(cda) &&
        cda->sense_controller_parameters_buffer.bPCIeMRRSOverrideSetting == code)
        return 3;
    return 1;
}

KV_API uint32_t OV_SetControllerMaxReadRequestSize(PCDA cda, uint32_t code) {
    if (OV_CanSetControllerMaxReadRequestSize(cda, code) != 1) return kMaxReadRequestSize.failure;
    if (write_field(cda, kMaxReadRequestSize,
                    [&](CONTROLLER_PARAMETERS& p) { p.bPCIeMRRSOverrideSetting = static_cast<uint8_t>(code); }))
        return kMaxReadRequestSize.success;
    SC_DebugLog(1, 0, "Failed to set controller max read request size to %u\n", code);
    return kMaxReadRequestSize.failure;
}

KV_API uint32_t OV_CanSetControllerPersistentEventLogPolicy(PCDA cda, uint32_t policy) {
    return check_setting(cda, kPersistentEventLogPolicy, policy);
}
KV_API uint32_t OV_SetControllerPersistentEventLogPolicy(PCDA cda, uint32_t policy) {
    return set_setting(cda, kPersistentEventLogPolicy, policy);
}

KV_API uint32_t OV_CanChangeControllerUEFIDriverHealthReporting(PCDA cda, uint32_t value) {
    if (!kv::cda_ok(cda)) return 0;
    return check_setting(cda, kUEFIDriverHealthReporting, value);
}
KV_API uint32_t OV_DoChangeControllerUEFIDriverHealthReporting(PCDA cda, uint32_t value) {
    return set_setting(cda, kUEFIDriverHealthReporting, value);
}

KV_API uint32_t OV_CanSetControllerSparesSpinPolicy(PCDA cda, uint32_t policy) {
    return check_setting(cda, kSparesSpinPolicy, policy);
}
KV_API uint32_t OV_SetControllerSparesSpinPolicy(PCDA cda, uint32_t policy) {
    return set_setting(cda, kSparesSpinPolicy, policy);
}

// ---- SPDM certificate slots: 0 allowed or done, other values refusals.

KV_API uint32_t OV_CanSetControllerSPDMInvalidateCertificateSlot(PCDA cda, uint32_t slot) {
    if (!kv::cda_ok(cda)) return 1;
    if (!(OV_GetControllerSPDMCertificateSupport(cda) & kSPDMInvalidateSupported)) return 1;
    if (!slot_ok(slot)) return 2;
    uint8_t mask = 0;
    if (!slot_mask(cda, mask)) return 3;
    if (bit(mask, slot)) return 4;
    return 0;
}

KV_API uint32_t OV_SetControllerSPDMInvalidateCertificateSlot(PCDA cda, uint32_t slot) {
    if (OV_CanSetControllerSPDMInvalidateCertificateSlot(cda, slot) != 0) return 1;
    return _OV_BMICHelperNoneBuffer(kv::controller_of(cda), BMIC_SPDM, kSPDMInvalidate | spdm_slot_address(slot), 0,
                                    0)
               ? 0
               : 1;
}

KV_API uint32_t OV_CanSetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, const void* chain,
                                                        uint32_t length) {
    if (!kv::cda_ok(cda)) return 1;
    if (!(OV_GetControllerSPDMCertificateSupport(cda) & kSPDMImportSupported)) return 1;
    if (!slot_ok(slot)) return 2;
    if (!kv::controller_ok(cda)) return 5;
    if (firmware_activation(cda)) return 6;
    if (!chain) return 3;
    if (length == 0 || length > kMaxCertificateChain) return 4;
    uint8_t mask = 0;
    if (!slot_mask(cda, mask) || !bit(mask, slot)) return 7;
    return 0;
}

KV_API uint32_t OV_SetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, const void* chain, uint32_t length) {
    if (OV_CanSetControllerSPDMCertificateChain(cda, slot, chain, length) != 0) return 1;
    kv::OvPtr<uint8_t> payload(static_cast<uint8_t*>(kv::alloc_zeroed(4u + length)));
    if (!payload) return 1;
    kv::put_le32(payload.get(), length);
    std::memcpy(payload.get() + 4, chain, length);
    return _OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_SPDM, spdm_slot_address(slot), 0, payload.get(),
                                     4u + length)
               ? 0
               : 1;
}

}  // extern "C"
