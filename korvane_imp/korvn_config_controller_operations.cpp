// Immediate controller operations: each check is repeated by its action, which
// then sends its command at once. Clearing parts of the configuration, boot
// volumes, controller and power modes, the clock, the out-of-band interface,
// single fields of CONTROLLER_PARAMETERS and the SPDM certificate slots.
#include <cstring>
#include <ctime>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_config_steps.h"
#include "korvn_logicaldrive.h"
#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using kv::kWalkEnd;

bool firmware_activation(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }
// The word is widened to 64 bits, so n may run from 0 to 63; a larger shift would be undefined.
bool bit(uint64_t word, uint32_t n) { return (word >> n) & 1; }

// Starting a walk from kWalkEnd yields the first number, and an empty list yields kWalkEnd at
// once, so f never runs. The next number is looked up from n after f has returned, so f must leave
// n usable as a position in the walk.
template <class Next, class F>
void for_each(PCDA cda, Next next, F f) {
    for (uint16_t n = next(cda, kWalkEnd); n != kWalkEnd; n = next(cda, n)) f(n);
}

// Takes one step of the walk: an end marker as the first answer means the list is empty.
bool has_logical_drives(PCDA cda) { return OV_EnumerateControllerLogicalDrives(cda, kWalkEnd) != kWalkEnd; }

// ---- Clear configuration
enum : uint32_t {
    // Request and answer share one word. A part that may be cleared answers with its own request
    // bit; a refused part answers with a reason bit from 0x100 upwards. Asking for encryption and
    // NVRAM is 0xC; if only encryption may go, the answer is 0x40004.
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
    kClearCCMNoData = 0x100000,
    kClearCCMLocked = 0x200000,
    kClearCCMUnsupported = 0x400000,
    kNoSEDSupport = 0x1000000,
    kSEDNotEnabled = 0x2000000,
    kSEDBusy = 0x4000000,
    kSEDOwnedDriveBusy = 0x8000000,
    kSEDLogicalDrivesKept = 0x10000000,
    kSEDLogicalDrivesPending = 0x20000000,
    kSEDOwnedDriveRemote = 0x40000000,
    // clear_check returns this bit alone, never mixed with others, which is why callers test for
    // it with equality instead of a mask.
    kClearFirmwareActivation = 0x80000000,
};
// Types of the clear-configuration request.
constexpr uint32_t kRequestLogicalDrives = 1, kRequestNVRAM = 4, kRequestLogs = 32, kEveryone = 0xFFFFFFFF;
// High word of the Ex check.
constexpr uint32_t kLogsAllowed = 1, kLogsUnsupported = 2;

// Pages that are not loaded, or a missing misc page, give false, so the feature then counts as
// unsupported. The byte is read last because it has a meaning only once the page is known to be
// present.
bool misc_page_bit(PCDA cda, uint32_t data_byte, uint32_t n) {
    return kv::feature_pages(cda) == kv::Pages::kLoaded && kv::page_present(cda, kPageMisc) &&
           bit(kv::page_byte(cda, kPageMisc, data_byte), n);
}
bool nvram_reset_supported(PCDA cda) { return misc_page_bit(cda, 3, 0); }  // bFlags3 bit 0
bool logs_erase_supported(PCDA cda) { return misc_page_bit(cda, 8, 3); }   // bFlags5 bit 3

// Returns exactly one bit: kClearLogicalDrives or the first reason that applies. The order of the
// tests decides which reason the caller sees.
uint32_t logical_drives_part(PCDA cda) {
    const uint32_t mode = OV_GetControllerModeInfo(cda);
    // A pending change to HBA refuses as much as HBA being current.
    if (mode_word_current(mode) == kModeHBA || mode_word_pending(mode) == kModeHBA) return kHBAMode;
    // The identify buffer must be requested before its count is read. A failed request is reported
    // the same way as a count of zero.
    if (!OV_RequestIdentifyControllerBuffer(cda) || cda->identify_controller_buffer.wExtendedLogicalUnitCount == 0)
        return kNoLogicalDrive;
    const uint64_t sed = OV_GetControllerSEDEncryptionStatus(cda);
    const bool sed_lds = _OV_ControllerHasSEDEnabledLD(cda) != 0;
    if (sed_lds && (sed & kv::msed::kWaitingOnAdapterPassword)) return kSEDOwnedDriveBusy;
    // An enabled adapter password settles the answer here, so the inactive KMS test below refuses
    // only controllers without one.
    if ((sed & kv::msed::kAdapterPasswordEnabled)) return kClearLogicalDrives;
    if (sed_lds && (sed & kv::msed::kKMSNotActive)) return kSEDLogicalDrivesPending;
    return kClearLogicalDrives;
}

// The encryption clear's own rules hold; only the logical drives that the same
// request deletes first do not stand in the way.
uint32_t encryption_part(PCDA cda, bool logical_drives_go) {
    // Local names for the numbers returned by OV_CanClearEncryptionConfigurationSafe; they must
    // follow that function's codes and not the bits of this request.
    enum : uint32_t { kAllowed = 1, kUnsupported = 2, kNotConfigured = 3, kEncrypted = 4, kTransition = 5 };
    switch (OV_CanClearEncryptionConfigurationSafe(cda, nullptr, 0)) {
    case kAllowed:
        return kClearEncryption;
    case kUnsupported:
        return kNoEncryptionSupport;
    case kNotConfigured:
        return kEncryptionNotConfigured;
    case kEncrypted:
        // encryption_part is told whether the logical drive part was really allowed, not merely
        // requested. If it was, encrypted drives and a transition no longer block, because
        // OV_DoClearConfiguration deletes the drives before it clears encryption.
        return logical_drives_go ? kClearEncryption : kEncryptedLogicalDrives;
    case kTransition:
        return logical_drives_go ? kClearEncryption : kEncryptionTransition;
    default:
        // An unlisted code adds neither the allowed bit nor a reason, so the part is simply not
        // cleared.
        return 0;
    }
}

// Gathers the verdicts of all physical drives into one word, so the allowed bit and refusals can
// appear together. One clearable and one locked drive give 0x10 | 0x200000 = 0x200010, and the
// clear still goes ahead for the first drive.
uint32_t ccm_part(PCDA cda) {
    uint32_t r = kNoPhysicalDrive;
    for_each(cda, OV_EnumerateControllerPhysicalDrives, [&](uint16_t pd) {
        // The word starts out as "no physical drive"; the first drive visited removes that bit,
        // and for later drives this changes nothing.
        r &= ~kNoPhysicalDrive;
        switch (OV_CanClearPhysicalDriveCCM(cda, pd)) {
        case kv::kCCMAllowed:
            r |= kClearCCM;
            break;
        case kv::kCCMUnsupported:
            r |= kClearCCMUnsupported;
            break;
        case kv::kCCMLocked:
            r |= kClearCCMLocked;
            break;
        case kv::kCCMNotClearable:
            r |= kClearCCMNoData;
            break;
        default:
            break;
        }
    });
    return r;
}

// Like the logical drive part, this returns a single bit, the first reason found or
// kClearSEDEncryption. Support and the enabled state come first, since the later status bits
// matter only on a controller that has SED encryption switched on.
uint32_t sed_part(PCDA cda, uint32_t request) {
    if (!(OV_ControllerSupportsSEDEncryption(cda) & kv::kSEDEncryptionSupported)) return kNoSEDSupport;
    const uint64_t sed = OV_GetControllerSEDEncryptionStatus(cda);
    if (!(sed & kv::msed::kEnabled)) return kSEDNotEnabled;
    if (sed & kv::msed::kOperationInProgress) return kSEDBusy;
    const bool owned = _OV_ControllerHasOwnedSED(cda) != 0;
    if (owned && (sed & kv::msed::kWaitingOnAdapterPassword)) return kSEDOwnedDriveBusy;
    // Logical drives with SED enabled block the clear unless the same request names the logical
    // drives too; OV_DoClearConfiguration deletes those before it disables SED encryption.
    if (!(request & kClearLogicalDrives) && _OV_ControllerHasSEDEnabledLD(cda)) return kSEDLogicalDrivesKept;
    // All four conditions must hold to refuse: remote mode, an inactive KMS, no adapter password
    // and an owned drive. With an adapter password enabled, the inactive KMS does not stand in the
    // way.
    if ((sed & kv::msed::kModeMask) == kv::msed::kModeRemote && (sed & kv::msed::kKMSNotActive) &&
        !(sed & kv::msed::kAdapterPasswordEnabled) && owned)
        return kSEDOwnedDriveRemote;
    return kClearSEDEncryption;
}

// Combines the answers of the requested parts with OR. Bits it does not know are ignored, and the
// logs are among them: logs_check answers for those separately.
uint32_t clear_check(PCDA cda, uint32_t request) {
    if (firmware_activation(cda)) return kClearFirmwareActivation;
    uint32_t r = 0;
    if (request & kClearLogicalDrives) r |= logical_drives_part(cda);
    // Must come after the logical drive part, because it reads that part's verdict out of r.
    if (request & kClearEncryption) r |= encryption_part(cda, (r & kClearLogicalDrives) != 0);
    if (request & kClearNVRAM) r |= nvram_reset_supported(cda) ? kClearNVRAM : kNVRAMUnsupported;
    if (request & kClearCCM) r |= ccm_part(cda);
    if (request & kClearSEDEncryption) r |= sed_part(cda, request);
    return r;
}

// Produces the high word of the Ex check. low is the result of clear_check for the same request; a
// firmware activation reported there leaves the high word at 0, neither allowed nor unsupported.
uint32_t logs_check(PCDA cda, uint32_t request, uint32_t low) {
    if (!(request & kClearLogs) || low == kClearFirmwareActivation) return 0;
    return logs_erase_supported(cda) ? kLogsAllowed : kLogsUnsupported;
}

// Every drive the check allows is cleared; a part counts as done when each
// of them was.
bool clear_ccm(PCDA cda) {
    bool all = true, any = false;
    for_each(cda, OV_EnumerateControllerPhysicalDrives, [&](uint16_t pd) {
        // Each drive is checked again, since the combined answer of ccm_part does not say which
        // drives were the clearable ones. Refused drives are skipped and do not count as failures.
        if (OV_CanClearPhysicalDriveCCM(cda, pd) != kv::kCCMAllowed) return;
        any = true;
        // The compound assignment does not short-circuit, so the remaining drives are still
        // cleared after one has failed.
        all &= OV_ClearPhysicalDriveCCM(cda, pd) != 0;
    });
    // With no clearable drive the loop has no failure to record, so any is needed to keep that
    // case from being reported as done.
    return any && all;
}

// ---- Boot volumes
enum : uint32_t { kBootLogicalDrive = 0, kBootPhysicalDrive = 1, kBootRemoteVolume = 2 };

bool precedence_ok(uint32_t precedence) { return precedence >= kBootPrimary && precedence <= kBootBoth; }

// What the boot volume checks look at; `mixed` is read after the rows of the
// controller and the precedence.
struct BootAsk {
    PCDA cda;
    uint32_t precedence, type;
    uint16_t number;
    bool mixed = false;
};
// The predicates of a rule table describe refusals: true means the row's code is returned. They
// are overloaded on the type of the question, and the table's element type picks the matching one.
bool no_controller(const BootAsk& a) { return !kv::cda_ok(a.cda); }
bool activating(const BootAsk& a) { return firmware_activation(a.cda); }
bool no_boot_volumes(const BootAsk& a) { return !kv::boot_volumes_supported(a.cda); }
bool bad_precedence(const BootAsk& a) { return !precedence_ok(a.precedence); }

// The numbers do not follow the order of the tests: firmware activation is 8 but is tried second,
// right after the controller itself.
enum SetBootCode : uint32_t {
    kSetBootNoController = 0,
    kSetBootAllowed = 1,
    kSetBootUnsupported = 2,
    kSetBootPrecedence = 3,
    kSetBootType = 4,  // also a physical drive without mixed mode
    kSetBootLogicalDrive = 5,
    kSetBootPhysicalDrive = 6,
    kSetBootRemoteVolume = 7,
    kSetBootFirmwareActivation = 8,
};
// The first row that holds supplies the code, so order is part of the behaviour. no_controller has
// to stay first, because the rows after it query the controller.
const kv::Rule<BootAsk> kSetBootControllerRules[] = {
    {.holds = no_controller, .code = kSetBootNoController},
    {.holds = activating, .code = kSetBootFirmwareActivation},
    {.holds = no_boot_volumes, .code = kSetBootUnsupported},
    {.holds = bad_precedence, .code = kSetBootPrecedence},
};
// Each type meets its own row. With mixed mode, a bad physical drive gives 6; without it the same
// type skips the first row and ends as kSetBootType, 4. Type 3 or higher also gives 4. A volume
// that no row refuses is allowed.
const kv::Rule<BootAsk> kSetBootVolumeRules[] = {
    {.holds =
         [](const BootAsk& a) {
             return a.type == kBootPhysicalDrive && a.mixed && !__OV_CheckBootPhysicalDrive(a.cda, a.number);
         },
     .code = kSetBootPhysicalDrive},
    {.holds =
         [](const BootAsk& a) { return a.type == kBootRemoteVolume && !__OV_CheckBootRemoteVolume(a.cda, a.number); },
     .code = kSetBootRemoteVolume},
    {.holds = [](const BootAsk& a) { return a.type > kBootRemoteVolume || (a.type == kBootPhysicalDrive && !a.mixed); },
     .code = kSetBootType},
    {.holds =
         [](const BootAsk& a) { return a.type == kBootLogicalDrive && !__OV_CheckBootLogicalDrive(a.cda, a.number); },
     .code = kSetBootLogicalDrive},
};

enum ClearBootCode : uint32_t {
    kClearBootNoController = 0,
    kClearBootAllowed = 1,
    kClearBootUnsupported = 2,
    kClearBootPrecedence = 3,
    kClearBootFirmwareActivation = 4,
};
// The same first four refusals as for setting a boot volume, but with their own numbers: firmware
// activation is 4 here and 8 there.
const kv::Rule<BootAsk> kClearBootRules[] = {
    {.holds = no_controller, .code = kClearBootNoController},
    {.holds = activating, .code = kClearBootFirmwareActivation},
    {.holds = no_boot_volumes, .code = kClearBootUnsupported},
    {.holds = bad_precedence, .code = kClearBootPrecedence},
};

// The 16-byte identifier the controller keeps for a boot volume.
bool boot_identifier(PCDA cda, uint32_t type, uint16_t number, uint8_t (&id)[kBootVolumeIdSize]) {
    // Every case checks the number against its limit before indexing the record list, and requests
    // the record before copying from it. When false is returned, id is left as the caller set it
    // up.
    switch (type) {
    case kBootLogicalDrive:
        if (!kv::ld_in_range(number) || !OV_RequestIdentifyLogicalDriveBuffer(cda, number)) return false;
        // id is a reference to an array, so sizeof gives the full kBootVolumeIdSize bytes; with a
        // plain pointer parameter it would give the size of the pointer.
        std::memcpy(id, cda->ld_record_list[number].identify_logical_drive_buffer.bPage83Identifier, sizeof id);
        return true;
    case kBootPhysicalDrive:
        if (number >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyPhysicalDriveBuffer(cda, number)) return false;
        std::memcpy(id, cda->pd_record_list[number].identify_physical_drive_buffer.bDeviceUniqueID, sizeof id);
        return true;
    // Stands for remote volumes. OV_DoSetBootableVolume gets here only after the type rows, which
    // refuse any type above kBootRemoteVolume.
    default:
        // The records are requested first because the count is read from the CDA. The number must
        // lie below the reported count and also below the size of the fixed list.
        if (!OV_RequestRemoteVolumeRecords(cda) || number >= cda->remote_volume_count ||
            number >= kMaxRemoteVolumesSupported)
            return false;
        std::memcpy(id, cda->remote_volume_record_list[number].device_unique_id, sizeof id);
        return true;
    }
}

// ---- Controller mode
enum ControllerModeCode : uint32_t {
    // Apart from 0 these are separate bits, so two refusals can be returned together: hidden
    // logical drives and encryption make 16 | 32 = 48.
    kControllerModeNoController = 0,
    kControllerModeAllowed = 1,
    kControllerModeInvalid = 2,
    kControllerModeNoConnector = 4,
    kControllerModePending = 8,
    kControllerModeHidesLogicalDrives = 16,
    kControllerModeEncryption = 32,
    kControllerModeFirmwareActivation = 64,
};
// Turns the caller's mode number into the code held in the mode word. This works because the three
// codes follow one another from kModeRAID in the order 0, 1, 2.
constexpr uint32_t mode_code(uint32_t mode) { return mode + kModeRAID; }  // 0 RAID, 1 HBA, 2 mixed

// ---- Power modes
enum PowerModeCode : uint32_t {
    kPowerNoController = 0,
    kPowerAllowed = 1,
    kPowerUnsupported = 2,
    kPowerPending = 3,
    kPowerFirmwareActivation = 4,
};
// One row joins a mode number to its two queries, so OV_CanChangePowerMode needs no branch for
// each mode; a further mode needs only a further row in kPowerModes.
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
// OV_SetControllerTime uses 6 and 4 as literal copy lengths and offsets. This stops the build if a
// marker changes length and would no longer fit that layout.
static_assert(sizeof kClockOpening - 1 == 6 && sizeof kClockClosing - 1 == 4);
// 6 bytes opening marker, 2 bytes length, 8 bytes of time fields and 4 bytes closing marker.
constexpr uint32_t kClockSize = 20;
// Packs the last two decimal digits into one byte, tens in the high half: 59 becomes 0x59 and 7
// becomes 0x07. Hundreds are dropped, so a year must be split into two calls.
constexpr uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10); }

// ---- Checks of one value: their rows look at the controller and the value.
struct ValueAsk {
    PCDA cda;
    uint32_t value;
};
bool no_controller(const ValueAsk& a) { return !kv::cda_ok(a.cda); }
bool activating(const ValueAsk& a) { return firmware_activation(a.cda); }

enum I2CAddressCode : uint32_t {
    kI2CNoController = 0,
    kI2CAllowed = 1,
    kI2CUnchanged = 2,
    kI2CNoInterface = 3,
    kI2CUnsupported = 4,
    kI2CFirmwareActivation = 5,
};
// Support for the command is asked before the interface, and the current address is read only when
// both are there. An address that is already set is refused as kI2CUnchanged, so no write takes
// place for it.
const kv::Rule<ValueAsk> kI2CAddressRules[] = {
    {.holds = no_controller, .code = kI2CNoController},
    {.holds = activating, .code = kI2CFirmwareActivation},
    {.holds = [](const ValueAsk& a) { return !(OV_ControllerSupportsOOBCommands(a.cda) & kv::kOOBCommandsI2CAddress); },
     .code = kI2CUnsupported},
    {.holds = [](const ValueAsk& a) { return !(OV_GetControllerOOBInterfaces(a.cda) & kv::kOOBInterfacePBSI); },
     .code = kI2CNoInterface},
    {.holds = [](const ValueAsk& a) { return OV_GetControllerI2CAddress(a.cda) == a.value; }, .code = kI2CUnchanged},
};

// The out-of-band request: its interface type and its flags.
enum : uint8_t { kOOBNoChange = 0, kOOBPBSI = 1, kOOBMCTP = 2, kOOBDisabled = 255 };
// The speed mask covers the low three bits, while the speed flags are only the upper two of them.
// The check needs both: the flags tell whether a speed is given at all, the mask gives its number.
constexpr uint8_t kOOBPBSISpeedFlags = 0x6, kOOBPBSISpeedMask = 0x7, kOOBMCTPBothFlags = 0x3;
enum OOBConfigurationCode : uint32_t {
    kOOBNoController = 0,
    kOOBAllowed = 1,
    kOOBNoRequest = 2,
    kOOBUnsupported = 3,  // also a controller of the vendor that refuses it
    kOOBBadType = 4,
    kOOBBadPBSIFlags = 5,
    kOOBBadMCTPFlags = 6,
    kOOBFirmwareActivation = 7,
    kOOBControllerNotReady = 8,
};
// r points to the caller's raw request: type in byte 0, flags in byte 1, and two more bytes that
// OV_DoChangeControllerOOBConfiguration copies. type() and flags() read through r without a test,
// so the row for a null request must come before any row that uses them.
struct OOBAsk {
    PCDA cda;
    const uint8_t* r;
    uint8_t type() const { return r[0]; }
    uint8_t flags() const { return r[1]; }
};
// Trailing blanks are cut off before the comparison, so a padded and an unpadded vendor id compare
// equal. The n > 0 test ends the loop for an empty or all-blank id, which then does not match.
bool refusing_vendor(const OOBAsk& a) {
    char vendor[16] = {};
    OV_GetControllerVendorID(a.cda, vendor, sizeof vendor);
    size_t n = std::strlen(vendor);
    while (n > 0 && vendor[n - 1] == ' ') vendor[--n] = '\0';
    return std::strcmp(vendor, "ZOL") == 0;
}
// The request is judged before the controller's abilities, so a malformed request gets its own
// code even on a controller without support. Types 0, 1, 2 and 255 pass the type row; for MCTP
// either of the two low flags may be set, but not both.
const kv::Rule<OOBAsk> kOOBConfigurationRules[] = {
    {.holds = [](const OOBAsk& a) { return !kv::cda_ok(a.cda); }, .code = kOOBNoController},
    {.holds = [](const OOBAsk& a) { return !a.r; }, .code = kOOBNoRequest},
    {.holds = [](const OOBAsk& a) { return a.type() > kOOBMCTP && a.type() != kOOBDisabled; }, .code = kOOBBadType},
    {.holds =
         [](const OOBAsk& a) {
             // Low three bits of 0 or 1 carry no speed flag and pass, and 2, 3 and 4 pass as
             // speeds. 5, 6 and 7 are refused: flags of 0x0D give speed 5 and end as
             // kOOBBadPBSIFlags.
             const uint8_t speed = a.flags() & kOOBPBSISpeedMask;
             return a.type() == kOOBPBSI && (a.flags() & kOOBPBSISpeedFlags) && (speed < 2 || speed > 4);
         },
     .code = kOOBBadPBSIFlags},
    {.holds =
         [](const OOBAsk& a) { return a.type() == kOOBMCTP && (a.flags() & kOOBMCTPBothFlags) == kOOBMCTPBothFlags; },
     .code = kOOBBadMCTPFlags},
    {.holds =
         [](const OOBAsk& a) { return !(OV_ControllerSupportsOOBCommands(a.cda) & kv::kOOBCommandsSwitchInterface); },
     .code = kOOBUnsupported},
    {.holds = refusing_vendor, .code = kOOBUnsupported},
    {.holds = [](const OOBAsk& a) { return firmware_activation(a.cda); }, .code = kOOBFirmwareActivation},
    {.holds = [](const OOBAsk& a) { return !kv::controller_ok(a.cda); }, .code = kOOBControllerNotReady},
};

enum BootableCountCode : uint32_t {
    kBootCountNoController = 0,
    kBootCountAllowed = 1,
    kBootCountUnchanged = 2,
    kBootCountFirmwareActivation = 3,
};
const kv::Rule<ValueAsk> kBootableCountRules[] = {
    {.holds = no_controller, .code = kBootCountNoController},
    {.holds = activating, .code = kBootCountFirmwareActivation},
    {.holds = [](const ValueAsk& a) { return OV_GetControllerOSBootableDriveCount(a.cda) == a.value; },
     .code = kBootCountUnchanged},
};

// The scan duration rows look at the current and the largest duration, read
// after the controller's rows.
enum ScanDurationCode : uint32_t {
    kScanAllowed = 0,
    kScanUnsupported = 1,  // also no controller
    kScanUnchanged = 2,
    kScanTooLong = 3,
    kScanUnknown = 4,
};
// Both duration queries are compared with this value, which marks a duration that could not be
// determined.
constexpr uint32_t kScanDurationUnknown = 0xFFFFFFFF;
struct ScanAsk {
    // current and maximum keep their zeros until OV_CanSetControllerExpanderMinimumScanDuration
    // fills them in, so only kScanDurationRules may look at them.
    PCDA cda;
    uint32_t duration, current = 0, maximum = 0;
};
const kv::Rule<ScanAsk> kScanControllerRules[] = {
    {.holds = [](const ScanAsk& a) { return !kv::cda_ok(a.cda); }, .code = kScanUnsupported},
    {.holds = [](const ScanAsk& a) { return !OV_ControllerSupportsExpanderMinimumScanDuration(a.cda); },
     .code = kScanUnsupported},
};
// The unknown row must be first: a maximum of 0xFFFFFFFF would otherwise let every duration pass
// the limit. With a current value of 10 and a maximum of 100, asking for 101 gives kScanTooLong,
// 10 gives kScanUnchanged and 50 is allowed.
const kv::Rule<ScanAsk> kScanDurationRules[] = {
    {.holds = [](const ScanAsk& a) { return a.current == kScanDurationUnknown || a.maximum == kScanDurationUnknown; },
     .code = kScanUnknown},
    {.holds = [](const ScanAsk& a) { return a.duration > a.maximum; }, .code = kScanTooLong},
    {.holds = [](const ScanAsk& a) { return a.duration == a.current; }, .code = kScanUnchanged},
};

enum PCIeOrderingCode : uint32_t {
    kOrderingNoController = 0,
    kOrderingAllowed = 1,
    kOrderingUnsupported = 2,
    kOrderingPending = 3,
    kOrderingInvalid = 4,
};
const kv::Rule<ValueAsk> kPCIeOrderingRules[] = {
    {.holds = no_controller, .code = kOrderingNoController},
    {.holds = [](const ValueAsk& a) { return !OV_ControllerSupportsPCIeRelaxedOrdering(a.cda); },
     .code = kOrderingUnsupported},
    {.holds = [](const ValueAsk& a) { return a.value > 1; }, .code = kOrderingInvalid},
    {.holds =
         [](const ValueAsk& a) {
             // The request counts from 0 while the pending code counts from kPCIeOrderingStrict,
             // so 0 matches strict and 1 matches the code after it. The row above has already
             // limited the value to 0 and 1.
             return kv::pcie_ordering_pending(OV_GetControllerPCIeOrdering(a.cda)) == a.value + kv::kPCIeOrderingStrict;
         },
     .code = kOrderingPending},
};

enum ReadRequestSizeCode : uint32_t {
    kMRRSNoController = 0,
    kMRRSAllowed = 1,
    kMRRSUnsupported = 2,
    kMRRSUnchanged = 3,
    kMRRSInvalid = 4,
};
// A count, not the largest code: 0 to 5 are accepted and 6 is the first one refused.
constexpr uint32_t kMRRSCodes = 6;
const kv::Rule<ValueAsk> kReadRequestSizeRules[] = {
    {.holds = no_controller, .code = kMRRSNoController},
    {.holds = [](const ValueAsk& a) { return !OV_ControllerSupportsMaxReadRequestSize(a.cda); },
     .code = kMRRSUnsupported},
    {.holds = [](const ValueAsk& a) { return a.value >= kMRRSCodes; }, .code = kMRRSInvalid},
    {.holds =
         [](const ValueAsk& a) {
             // The buffer must be requested before its field is read. If it cannot be had, the row
             // does not hold and the setting is not reported as unchanged.
             return OV_RequestSenseControllerParametersBuffer(a.cda) &&
                    a.cda->sense_controller_parameters_buffer.bPCIeMRRSOverrideSetting == a.value;
         },
     .code = kMRRSUnchanged},
};

// ---- CONTROLLER_PARAMETERS field writes: a fresh copy, one field changed,
// written back.
struct FieldWrite {
    const char* no_buffer;  // the assertion message when no copy can be had
    // Kept per setting because the exported setters disagree on their numbers: the two policy
    // setters report success as 0 and failure as 1, the health reporting and read request size
    // setters use 1 and 2, and the others 1 and 0.
    uint32_t success, failure;
};

// Returns false both when no copy could be had and when the write back failed; callers cannot tell
// the two apart. change runs at most once, and it should touch only its own field, since the whole
// structure is written back.
template <class Change>
bool write_field(PCDA cda, const FieldWrite& w, Change change) {
    auto* update_buffer = static_cast<CONTROLLER_PARAMETERS*>(OV_GetControllerParametersBufferForUpdate(cda));
    // The assertion is made only for settings that supply a message. The null test after it is
    // still needed for those without one, and wherever the assertion lets execution continue.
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
// Leaves all other bits of the word as they were, which matters because dwMoreNVRAMFlags holds
// several independent settings.
void set_bit_to(uint32_t& word, uint32_t bits, bool on) { word = on ? (word | bits) : (word & ~bits); }

// Settings of two values (1 and 2): their check codes, the field write and
// its failure line, which names the value.
struct TwoValueSetting {
    uint32_t (*supported)(PCDA);
    uint32_t (*current)(PCDA);
    // The result codes are data because the same check serves two numberings: allowed is 0 for the
    // policies but 1 for the health reporting.
    uint32_t unsupported, bad_value, unchanged, allowed;
    FieldWrite write;
    void (*apply)(CONTROLLER_PARAMETERS&, uint32_t value);
    const char* failure_what;  // what the failure line names before the value, or null
    const char* names[3];      // value 1, value 2, any other
};

// The codes of the two forms of these checks: allowed as 0, or as 1 with 0
// for no controller.
enum PolicyCode : uint32_t { kPolicyAllowed = 0, kPolicyUnsupported = 1, kPolicyBadValue = 2, kPolicyUnchanged = 3 };
enum ReportingCode : uint32_t {
    kReportingNoController = 0,
    kReportingAllowed = 1,
    kReportingUnsupported = 2,
    kReportingBadValue = 3,
    kReportingUnchanged = 4,
};

constexpr uint32_t kPersistentEventLogKeepNewest = 1u << 16;  // dwMoreNVRAMFlags
constexpr uint32_t kSparesSpinDown = 1u << 22;                // dwMoreNVRAMFlags

// Policy 2 sets bit 16 of the flags word and policy 1 clears it.
constexpr TwoValueSetting kPersistentEventLogPolicy{
    .supported = OV_ControllerSupportsSettingPersistentEventLogPolicy,
    .current = OV_GetControllerPersistentEventLogPolicy,
    .unsupported = kPolicyUnsupported,
    .bad_value = kPolicyBadValue,
    .unchanged = kPolicyUnchanged,
    .allowed = kPolicyAllowed,
    .write = {.no_buffer = "Failed to get buffer for ctrl persistent event log policy change",
              .success = 0,
              .failure = 1},
    .apply = [](CONTROLLER_PARAMETERS& p,
                uint32_t v) { set_bit_to(p.dwMoreNVRAMFlags, kPersistentEventLogKeepNewest, v == 2); },
    .failure_what = "persistent event log policy to",
    .names = {"Keep Oldest", "Keep Newest", "Invalid"},
};
// Values 1 and 2 are stored as 0 and 1 in the field. The names may stay empty because set_setting
// reads them only when failure_what is not null.
constexpr TwoValueSetting kUEFIDriverHealthReporting{
    .supported = OV_ControllerSupportsUEFIDriverHealthReporting,
    .current = OV_GetControllerUEFIDriverHealthReportingStatus,
    .unsupported = kReportingUnsupported,
    .bad_value = kReportingBadValue,
    .unchanged = kReportingUnchanged,
    .allowed = kReportingAllowed,
    .write = {.no_buffer = "Failed to get buffer for ctrl uefi driver health reporting", .success = 1, .failure = 2},
    .apply = [](CONTROLLER_PARAMETERS& p, uint32_t v) { p.PrebootHealthReportingMode = v == 1 ? 0 : 1; },
    .failure_what = nullptr,
    .names = {},
};
// The polarity is the reverse of the event log policy: here value 1 sets the bit and value 2
// clears it.
constexpr TwoValueSetting kSparesSpinPolicy{
    .supported = OV_ControllerSupportsSparesSpinPolicy,
    .current = OV_GetControllerSparesSpinPolicy,
    .unsupported = kPolicyUnsupported,
    .bad_value = kPolicyBadValue,
    .unchanged = kPolicyUnchanged,
    .allowed = kPolicyAllowed,
    .write = {.no_buffer = "Failed to get buffer for ctrl spares spin down policy change", .success = 0, .failure = 1},
    .apply = [](CONTROLLER_PARAMETERS& p, uint32_t v) { set_bit_to(p.dwMoreNVRAMFlags, kSparesSpinDown, v == 1); },
    .failure_what = "ctrl spares spin down policy to",
    .names = {"Spares Spin Down", "Spares Do Not Spin Down", "Invalid"},
};

// A missing controller and a missing feature share one code, and the support query runs only once
// the controller has been accepted. The current value is read last, after the requested one has
// proved to be 1 or 2.
uint32_t check_setting(PCDA cda, const TwoValueSetting& s, uint32_t value) {
    if (!kv::cda_ok(cda) || !s.supported(cda)) return s.unsupported;
    if (value != 1 && value != 2) return s.bad_value;
    if (s.current(cda) == value) return s.unchanged;
    return s.allowed;
}

// Any refusal comes back as the setting's failure number, not as the check's code; a caller that
// needs the reason must call the check. For the event log policy, asking for 2 while 1 is current
// returns 0 after the write, and asking for 2 again returns 1.
uint32_t set_setting(PCDA cda, const TwoValueSetting& s, uint32_t value) {
    if (check_setting(cda, s, value) != s.allowed) return s.write.failure;
    if (write_field(cda, s.write, [&](CONTROLLER_PARAMETERS& p) { s.apply(p, value); })) return s.write.success;
    // Two blanks before the value's name.
    if (s.failure_what)
        SC_DebugLog(1, 0, "Failed to set %s  %s\n", s.failure_what, s.names[value == 1 ? 0 : value == 2 ? 1 : 2]);
    return s.write.failure;
}

// ---- SPDM
constexpr uint32_t kSPDMInvalidate = 0x01000000;
constexpr uint32_t kMaxCertificateChain = 32768;
constexpr uint32_t kSlotAllowed = 0;
uint32_t spdm_slot_address(uint32_t slot) { return slot << 16; }
// Slot 0 is refused although the mask has a bit for it. The upper limit of 7 keeps the slot within
// the eight bits of the mask.
bool slot_ok(uint32_t slot) { return slot >= 1 && slot <= 7; }
// The slot mask has a slot's bit set while it holds no sealed chain.
bool slot_mask(PCDA cda, uint8_t& mask) {
    // On failure mask is left untouched, so only the return value tells whether it holds anything
    // from the controller.
    SPDM_BASIC_INFO info;
    if (!OV_GetControllerSPDMBasicInfo(cda, &info)) return false;
    mask = info.slot_mask;
    return true;
}

// What the slot checks look at; the slot mask is read after the other rows.
struct SlotAsk {
    PCDA cda;
    uint32_t slot;
    const void* chain = nullptr;
    uint32_t length = 0;
    bool mask_read = false;
    uint8_t mask = 0;
    // The bit is inverted: with a mask of 0xFD bit 1 is clear, so slot 1 is sealed and slot 2 is
    // not. The initial mask of 0 would make every slot look sealed, so mask_read has to be
    // considered first.
    bool sealed() const { return !bit(mask, slot); }
};
// A controller that is not valid counts as one without support, so the tables need no separate row
// or code for it.
bool spdm_supports(const SlotAsk& a, uint32_t bits) {
    return kv::cda_ok(a.cda) && (OV_GetControllerSPDMCertificateSupport(a.cda) & bits);
}
bool bad_slot(const SlotAsk& a) { return !slot_ok(a.slot); }
// Reads the slot mask once the rows before it let the check go on.
template <size_t N, size_t M>
uint32_t slot_check(SlotAsk& a, const kv::Rule<SlotAsk> (&before)[N], const kv::Rule<SlotAsk> (&after)[M]) {
    // Stops at the first refusal, so the controller is not asked for its SPDM information for a
    // bad slot or an unsupported controller.
    if (const uint32_t code = kv::first_code(before, a, kSlotAllowed); code != kSlotAllowed) return code;
    // A failed read is not an error here; it is only recorded, and the rows in after decide which
    // code it gets.
    a.mask_read = slot_mask(a.cda, a.mask);
    return kv::first_code(after, a, kSlotAllowed);
}

enum InvalidateCode : uint32_t {
    kInvalidateAllowed = kSlotAllowed,
    kInvalidateUnsupported = 1,  // also no controller
    kInvalidateBadSlot = 2,
    kInvalidateUnreadable = 3,
    kInvalidateEmpty = 4,
};
const kv::Rule<SlotAsk> kInvalidateRules[] = {
    {.holds = [](const SlotAsk& a) { return !spdm_supports(a, kv::kSPDMSupportInvalidate); },
     .code = kInvalidateUnsupported},
    {.holds = bad_slot, .code = kInvalidateBadSlot},
};
// Only a sealed slot can be invalidated. The unreadable row comes first, because sealed() says
// nothing about the controller until the mask has been read.
const kv::Rule<SlotAsk> kInvalidateMaskRules[] = {
    {.holds = [](const SlotAsk& a) { return !a.mask_read; }, .code = kInvalidateUnreadable},
    {.holds = [](const SlotAsk& a) { return !a.sealed(); }, .code = kInvalidateEmpty},
};

enum ChainCode : uint32_t {
    kChainAllowed = kSlotAllowed,
    kChainUnsupported = 1,  // also no controller
    kChainBadSlot = 2,
    kChainNone = 3,
    kChainBadLength = 4,
    kChainControllerNotReady = 5,
    kChainFirmwareActivation = 6,
    kChainSlotSealed = 7,  // also a slot mask that cannot be read
};
// The state of the controller is judged before the chain, so a null chain during a firmware
// activation is reported as the activation. A length of 32768 is still accepted; 0 and 32769 are
// not.
const kv::Rule<SlotAsk> kChainRules[] = {
    {.holds = [](const SlotAsk& a) { return !spdm_supports(a, kv::kSPDMSupportImport); }, .code = kChainUnsupported},
    {.holds = bad_slot, .code = kChainBadSlot},
    {.holds = [](const SlotAsk& a) { return !kv::controller_ok(a.cda); }, .code = kChainControllerNotReady},
    {.holds = [](const SlotAsk& a) { return firmware_activation(a.cda); }, .code = kChainFirmwareActivation},
    {.holds = [](const SlotAsk& a) { return !a.chain; }, .code = kChainNone},
    {.holds = [](const SlotAsk& a) { return a.length == 0 || a.length > kMaxCertificateChain; },
     .code = kChainBadLength},
};
// The opposite condition to invalidation: a chain is taken only by a slot without one. Treating an
// unreadable mask as sealed keeps a chain from being sent to a slot whose state is unknown.
const kv::Rule<SlotAsk> kChainMaskRules[] = {
    {.holds = [](const SlotAsk& a) { return !a.mask_read || a.sealed(); }, .code = kChainSlotSealed},
};

}  // namespace

extern "C" {

// ---- Clear configuration

KV_API uint32_t OV_CanClearConfiguration(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    return clear_check(cda, request);
}

// The low word equals the answer of OV_CanClearConfiguration. Asking for NVRAM and logs, 0x48,
// with both supported gives 0x8 below and kLogsAllowed above, together 0x100000008.
KV_API uint64_t OV_CanClearConfigurationEx(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    const uint32_t low = clear_check(cda, request);
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<uint64_t>(logs_check(cda, request, low)) << 32 | low;
}

// Carries out the allowed parts in a fixed order, logical drives first because the later parts may
// depend on their being gone. A part that fails does not stop the others; the caller compares the
// returned bits with the request to see what was done.
KV_API uint32_t OV_DoClearConfiguration(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint32_t kParts = kClearLogicalDrives | kClearEncryption | kClearNVRAM | kClearCCM | kClearSEDEncryption;
    const uint32_t check = clear_check(cda, request);
    if (check == kClearFirmwareActivation) return 0;
    // Masking with the request and the parts strips the reason bits. With a request of 0x11 and a
    // check of 0x200011, 0x11 remains, so drives with a clearable CCM are handled although another
    // one is locked.
    const uint32_t allowed = check & request & kParts;
    uint32_t done = 0;
    bool touched = false;
    if (allowed & kClearLogicalDrives) {
        touched = true;
        // Has to run before the deletion, while the logical drives can still be enumerated and
        // addressed.
        for_each(cda, OV_EnumerateControllerLogicalDrives,
                 [&](uint16_t ld) { __OV_InvalidateLogicalDrivePartitionSignatures(cda, ld); });
        // Controllers for which clears_configuration holds drop all logical drives with one clear
        // request; on the others they are deleted through __OV_DeleteAllLogicalDrives.
        const bool deleted = !kv::clears_configuration(cda)
                                 ? __OV_DeleteAllLogicalDrives(cda) != 0
                                 : OV_ClearConfiguration(cda, kRequestLogicalDrives, kEveryone, 1) != 0;
        if (deleted) done |= kClearLogicalDrives;
    }
    if (allowed & kClearEncryption) {
        touched = true;
        // Encryption may have been allowed only because the logical drives go first.
        // Reinitializing here keeps the encryption clear from working with CDA contents gathered
        // before the deletion.
        if (allowed & kClearLogicalDrives) OV_ReInitializeCDA(cda);
        if (OV_ClearEncryptionConfigurationSafe(cda, nullptr, 0)) done |= kClearEncryption;
    }
    if (allowed & kClearSEDEncryption) {
        touched = true;
        // Only a return of exactly 1 counts as success; any other number leaves the bit out of the
        // result.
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
    // Runs after any attempted part, even a failed one, because a failed command may still have
    // changed something. If nothing was attempted the CDA is left alone.
    if (touched) OV_ReInitializeCDA(cda);
    return done;
}

// Adds the logs to OV_DoClearConfiguration. They are handled last and independently, so they can
// be erased even if another part was refused or failed.
KV_API uint32_t OV_DoClearConfigurationEx(PCDA cda, uint32_t request) {
    if (!kv::cda_ok(cda)) return 0;
    // Support for erasing the logs is determined before anything is cleared, so the answer belongs
    // to the state the caller asked about.
    const uint32_t logs = logs_check(cda, request, clear_check(cda, request));
    uint32_t done = OV_DoClearConfiguration(cda, request & ~kClearLogs);
    if ((request & kClearLogs) && logs == kLogsAllowed && OV_ClearConfiguration(cda, kRequestLogs, kEveryone, 1))
        done |= kClearLogs;
    return done & 0xFFFF;
}

// ---- Boot volumes

KV_API uint32_t OV_CanSetBootableVolume(PCDA cda, uint32_t precedence, uint32_t type, uint16_t number) {
    BootAsk a{.cda = cda, .precedence = precedence, .type = type, .number = number};
    if (const uint32_t code = kv::first_code(kSetBootControllerRules, a, kSetBootAllowed); code != kSetBootAllowed)
        return code;
    // Stored in the question because two of the volume rows depend on it; it is read only once the
    // controller rows have accepted the controller.
    a.mixed = OV_ControllerSupportsMixedMode(cda) != 0;
    return kv::first_code(kSetBootVolumeRules, a, kSetBootAllowed);
}

// Returns 1 only when the controller took the identifier. A refusal, an identifier that cannot be
// read and a failed write all give 0.
KV_API uint32_t OV_DoSetBootableVolume(PCDA cda, uint32_t precedence, uint32_t type, uint16_t number) {
    if (OV_CanSetBootableVolume(cda, precedence, type, number) != kSetBootAllowed) return 0;
    uint8_t id[kBootVolumeIdSize] = {};
    if (!boot_identifier(cda, type, number, id)) return 0;
    return __OV_SetBootableVolume(cda, precedence, id) == 1 ? 1 : 0;
}

KV_API uint32_t OV_CanClearBootableVolume(PCDA cda, uint32_t precedence) {
    return kv::first_code(kClearBootRules, BootAsk{.cda = cda, .precedence = precedence, .type = 0, .number = 0},
                          kClearBootAllowed);
}

KV_API uint32_t OV_DoClearBootableVolume(PCDA cda, uint32_t precedence) {
    if (OV_CanClearBootableVolume(cda, precedence) != kClearBootAllowed) return 0;
    // There is no separate clear command: the same call that sets a boot volume is given an
    // identifier of zero bytes.
    const uint8_t none[kBootVolumeIdSize] = {};
    return __OV_SetBootableVolume(cda, precedence, none) == 1 ? 1 : 0;
}

// Removes a volume from whichever boot roles it holds. A volume that holds none returns 1 without
// a write, which lets OV_DoChangeControllerMode call this for every physical device and treat 0 as
// a failure.
KV_API uint32_t _OV_ClearBootVolume(PCDA cda, uint32_t type, uint16_t number) {
    if (!kv::cda_ok(cda)) return 0;
    const bool primary = OV_GetControllerBootVolumeNumber(cda, kBootPrimary, type) == number;
    const bool secondary = OV_GetControllerBootVolumeNumber(cda, kBootSecondary, type) == number;
    if (!primary && !secondary) return 1;
    // One write covers both roles when the volume holds both; otherwise only the matching one is
    // cleared and the other boot volume stays.
    const uint32_t precedence = primary && secondary ? kBootBoth : primary ? kBootPrimary : kBootSecondary;
    const uint8_t none[kBootVolumeIdSize] = {};
    return __OV_SetBootableVolume(cda, precedence, none);
}

// ---- Controller mode

KV_API uint32_t OV_CanChangeControllerMode(PCDA cda, uint32_t mode) {
    if (!kv::cda_ok(cda)) return kControllerModeNoController;
    if (mode > 2) return kControllerModeInvalid;
    if (!_OV_AnyConnectorSupportsOperatingMode(cda, mode)) return kControllerModeNoConnector;
    if (firmware_activation(cda)) return kControllerModeFirmwareActivation;
    const uint32_t word = OV_GetControllerModeInfo(cda);
    // Pending is compared before current, so a pending change can be withdrawn. With RAID current
    // and HBA pending, asking for HBA gives kControllerModePending, while asking for RAID is
    // allowed.
    if (mode_word_pending(word) == mode_code(mode)) return kControllerModePending;
    // A return to the current mode is allowed here, before the HBA tests below, so logical drives
    // or encryption do not block it.
    if (mode_word_current(word) == mode_code(mode)) return kControllerModeAllowed;
    // Only the change to HBA looks at existing data. Logical drives alone give 16, encryption
    // alone 32, both 48, and neither lets the change through.
    if (mode == 1) {
        const bool encryption = (OV_GetControllerEncryptionStatus(cda) & kv::kEncStatusConfigured) != 0;
        if (has_logical_drives(cda))
            return encryption ? kControllerModeHidesLogicalDrives | kControllerModeEncryption
                              : kControllerModeHidesLogicalDrives;
        return encryption ? kControllerModeEncryption : kControllerModeAllowed;
    }
    return kControllerModeAllowed;
}

// Writes the new mode in the form the controller supports, and for RAID also removes physical
// drives from the boot roles. The return value 0 does not prove that nothing changed, because the
// mode may have been written before a boot role failed to clear.
KV_API uint32_t OV_DoChangeControllerMode(PCDA cda, uint32_t mode) {
    if (OV_CanChangeControllerMode(cda, mode) != kControllerModeAllowed) return 0;
    const uint32_t word = OV_GetControllerModeInfo(cda);
    const bool mixed = word & kModeWordMixedSupported, tovrin = word & kModeWordTovrinHBASupported,
               hba = word & kModeWordHBASupported;
    bool written = false;
    if (mixed || tovrin || hba) {
        // An empty FieldWrite is enough: the null message skips the assertion, and the result
        // numbers are not used here.
        written = write_field(cda, FieldWrite{.no_buffer = nullptr}, [&](CONTROLLER_PARAMETERS& p) {
            if (mixed) {
                // With mixed mode support the mode is held per connector, one byte each, and all
                // connectors get the same one.
                std::memset(p.bConnectorMode, static_cast<int>(mode), sizeof p.bConnectorMode);
            } else if (mode != 2) {
                // Both pending bits are cleared first, so RAID is expressed as neither bit set and
                // no earlier pending choice is left over.
                p.bNVRAMFlags &= static_cast<uint8_t>(~(kNVRAMMixedPending | kNVRAMHBAPending));
                // The conditional binds more loosely than the OR, so without the tovrin flag both
                // bits are set, and with it only kNVRAMHBAPending.
                if (mode == 1) p.bNVRAMFlags |= tovrin ? kNVRAMHBAPending : kNVRAMMixedPending | kNVRAMHBAPending;
            }
        });
    }
    bool cleared = true;
    // Done only after the mode was really written, so a failed write leaves the boot roles as they
    // were. All devices are visited even if one fails.
    if (written && mode == 0)
        for_each(cda, OV_EnumerateControllerPhysicalDevices,
                 [&](uint16_t pd) { cleared &= _OV_ClearBootVolume(cda, kBootPhysicalDrive, pd) != 0; });
    // Also runs when nothing was written, so callers must not rely on CDA contents they read
    // before this call.
    OV_ReInitializeCDA(cda);
    return written && cleared ? 1 : 0;
}

// ---- Power mode

KV_API uint32_t OV_CanChangePowerMode(PCDA cda, uint32_t mode) {
    if (!kv::cda_ok(cda)) return kPowerNoController;
    if (firmware_activation(cda)) return kPowerFirmwareActivation;
    // An unknown mode and a known one that the controller lacks both fall out of the loop and give
    // kPowerUnsupported.
    for (const PowerMode& m : kPowerModes)
        if (m.mode == mode && m.supported(cda)) return m.pending(cda) ? kPowerPending : kPowerAllowed;
    return kPowerUnsupported;
}

KV_API uint32_t OV_DoChangePowerMode(PCDA cda, uint32_t mode) {
    if (OV_CanChangePowerMode(cda, mode) != kPowerAllowed) return 0;
    uint8_t payload[4];
    kv::put_le32(payload, mode);
    if (!_OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_POWER_MODE, 0, 0, payload, sizeof payload)) return 0;
    // Marks the buffered power mode as no longer valid, since it still describes the mode before
    // the command. It is skipped on failure, when the early return has already left the function.
    kv::cda_clear_valid(cda, kCDAWordBuffers, kValidGetPowerMode);
    return 1;
}

// ---- Clock

KV_API uint32_t OV_SetControllerTime(PCDA cda, int64_t time) {
    // -1 is what time() returns on failure, so it is refused instead of being sent as a clock
    // value.
    if (!kv::cda_ok(cda) || time == -1) return 0;
    // Only the low 32 bits are used, taken as unsigned; anything above them is dropped.
    const time_t low = static_cast<time_t>(static_cast<uint32_t>(time));
    // The result is owned by this function and must be released with KV_FREE once the fields have
    // been taken from it.
    struct tm* local = OV_localtime_s(&low);
    if (!local) return 0;
    uint8_t buffer[kClockSize] = {};
    std::memcpy(buffer, kClockOpening, 6);
    // The little-endian length of the eight time bytes that follow at offset 8; it does not count
    // the markers.
    kv::put_le16(buffer + 6, 8);
    const uint32_t year = static_cast<uint32_t>(local->tm_year + 1900);
    // tm_mon counts from 0, hence the added 1, and the year goes out as two bytes. 14:05:30
    // becomes 0x14 0x05 0x30 followed by a zero byte, and the year 1999 becomes 0x19 0x99.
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
    return kv::first_code(kI2CAddressRules, ValueAsk{.cda = cda, .value = address}, kI2CAllowed);
}

KV_API uint32_t OV_SetControllerI2CAddress(PCDA cda, uint32_t address) {
    if (OV_CanSetControllerI2CAddress(cda, address) != kI2CAllowed) return 0;
    // The present configuration is fetched so that changing the first byte leaves the rest as the
    // controller reported it.
    auto* buffer = static_cast<uint8_t*>(OV_RequestI2ConfigurationForUpdate(cda));
    if (!buffer) return 0;
    buffer[0] = static_cast<uint8_t>(address);
    return OV_SetI2Configuration(cda, buffer);
}

KV_API uint32_t OV_CanChangeControllerOOBConfiguration(PCDA cda, const void* request) {
    return kv::first_code(kOOBConfigurationRules, OOBAsk{.cda = cda, .r = static_cast<const uint8_t*>(request)},
                          kOOBAllowed);
}

KV_API uint32_t OV_DoChangeControllerOOBConfiguration(PCDA cda, void* request) {
    if (OV_CanChangeControllerOOBConfiguration(cda, request) != kOOBAllowed) return 0;
    auto* buffer = static_cast<OOB_MESSAGE_INTERFACE*>(OV_RequestOOBMessageInterfaceForUpdate(cda));
    if (!buffer) return 0;
    auto* r = static_cast<uint8_t*>(request);
    // Type 0 withdraws a pending change by zeroing all four pending fields; the other bytes of the
    // request are not used.
    if (r[0] == kOOBNoChange) {
        buffer->bPendingInterfaceType = buffer->bPendingI2cConfiguration = buffer->bPendingI2cSlaveAddress =
            buffer->bPendingReserved = 0;
    } else {
        // Trims the flags in the caller's own request, so that memory must be writable and is
        // changed on return. PBSI keeps four bits, the other types five: PBSI flags of 0x3C become
        // 0x0C.
        r[1] &= r[0] == kOOBPBSI ? 0x0F : 0x1F;
        buffer->bPendingInterfaceType = r[0];
        buffer->bPendingI2cConfiguration = r[1];
        buffer->bPendingI2cSlaveAddress = r[2];
        buffer->bPendingReserved = r[3];
    }
    return OV_SetOOBMessageInterface(cda, buffer);
}

// ---- Single fields of CONTROLLER_PARAMETERS

KV_API uint32_t OV_CanSetControllerOSBootableDriveCount(PCDA cda, uint32_t count) {
    return kv::first_code(kBootableCountRules, ValueAsk{.cda = cda, .value = count}, kBootCountAllowed);
}

KV_API uint32_t OV_SetControllerOSBootableDriveCount(PCDA cda, uint32_t count) {
    if (!kv::cda_ok(cda)) return 0;
    bool written = false;
    if (OV_CanSetControllerOSBootableDriveCount(cda, count) == kBootCountAllowed) {
        written = write_field(cda, kOSBootableDriveCount, [&](CONTROLLER_PARAMETERS& p) {
            p.bNumOSBootableDrives = static_cast<uint8_t>(count);
        });
        if (!written) SC_DebugLog(1, 0, "Failed to set number of OS bootable drives to %u\n", count);
    }
    // Reached on every path past the controller test, including a refused count and a failed
    // write.
    OV_ReInitializeCDA(cda);
    return written ? kOSBootableDriveCount.success : kOSBootableDriveCount.failure;
}

KV_API uint32_t OV_CanSetControllerExpanderMinimumScanDuration(PCDA cda, uint32_t duration) {
    ScanAsk a{.cda = cda, .duration = duration};
    if (const uint32_t code = kv::first_code(kScanControllerRules, a, kScanAllowed); code != kScanAllowed) return code;
    // Both values are queried only after support is confirmed, and kScanDurationRules then
    // compares them with the request.
    a.current = OV_GetControllerExpanderMinimumScanDuration(cda);
    a.maximum = OV_GetControllerExpanderMaximumAllowableScanDuration(cda);
    return kv::first_code(kScanDurationRules, a, kScanAllowed);
}

KV_API uint32_t OV_SetControllerExpanderMinimumScanDuration(PCDA cda, uint32_t duration) {
    if (OV_CanSetControllerExpanderMinimumScanDuration(cda, duration) != kScanAllowed) return 0;
    return write_field(cda, kExpanderScanDuration,
                       [&](CONTROLLER_PARAMETERS& p) {
                           p.wExpanderSpinupMinimumDuration = static_cast<uint16_t>(duration);
                       })
               ? kExpanderScanDuration.success
               : kExpanderScanDuration.failure;
}

KV_API uint32_t OV_CanChangeControllerPCIeOrdering(PCDA cda, uint32_t ordering) {
    return kv::first_code(kPCIeOrderingRules, ValueAsk{.cda = cda, .value = ordering}, kOrderingAllowed);
}

KV_API uint32_t OV_DoChangeControllerPCIeOrdering(PCDA cda, uint32_t ordering) {
    if (OV_CanChangeControllerPCIeOrdering(cda, ordering) != kOrderingAllowed) return 0;
    // Element 1 of the field receives the caller's 0 or 1 unchanged; the offset of
    // kPCIeOrderingStrict belongs only to the comparison in the check.
    if (write_field(cda, kPCIeOrdering,
                    [&](CONTROLLER_PARAMETERS& p) { p.pbPCIEOrderingMode[1] = static_cast<uint8_t>(ordering); }))
        return kPCIeOrdering.success;
    SC_DebugLog(1, 0, "Failed to change controller PCIe ordering to %s\n",
                ordering == 0 ? "strict" : ordering == 1 ? "relaxed" : "unknown");
    return kPCIeOrdering.failure;
}

KV_API uint32_t OV_CanSetControllerMaxReadRequestSize(PCDA cda, uint32_t code) {
    return kv::first_code(kReadRequestSizeRules, ValueAsk{.cda = cda, .value = code}, kMRRSAllowed);
}

KV_API uint32_t OV_SetControllerMaxReadRequestSize(PCDA cda, uint32_t code) {
    // Failure is 2 for this setter, so a caller must compare with 1 and not merely test for a
    // nonzero result.
    if (OV_CanSetControllerMaxReadRequestSize(cda, code) != kMRRSAllowed) return kMaxReadRequestSize.failure;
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
    // check_setting would report a missing controller as unsupported, 2; this test gives it the
    // separate code 0 that the reporting codes provide.
    if (!kv::cda_ok(cda)) return kReportingNoController;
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
    SlotAsk a{.cda = cda, .slot = slot};
    return slot_check(a, kInvalidateRules, kInvalidateMaskRules);
}

KV_API uint32_t OV_SetControllerSPDMInvalidateCertificateSlot(PCDA cda, uint32_t slot) {
    // Every refusal is flattened to 1; the check itself has to be called to learn the reason.
    if (OV_CanSetControllerSPDMInvalidateCertificateSlot(cda, slot) != kInvalidateAllowed) return 1;
    // The command carries no data: slot and action both travel in the address. The helper reports
    // success as nonzero, so its result is turned round to fit the 0 for done used by these
    // functions.
    return _OV_BMICHelperNoneBuffer(kv::controller_of(cda), BMIC_SPDM, kSPDMInvalidate | spdm_slot_address(slot), 0,
                                    0)
               ? 0
               : 1;
}

KV_API uint32_t OV_CanSetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, const void* chain,
                                                        uint32_t length) {
    SlotAsk a{.cda = cda, .slot = slot, .chain = chain, .length = length};
    return slot_check(a, kChainRules, kChainMaskRules);
}

KV_API uint32_t OV_SetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, const void* chain, uint32_t length) {
    if (OV_CanSetControllerSPDMCertificateChain(cda, slot, chain, length) != kChainAllowed) return 1;
    // The check has already limited length to 32768, so adding 4 cannot overflow.
    kv::OvPtr<uint8_t> payload(static_cast<uint8_t*>(kv::alloc_zeroed(4u + length)));
    if (!payload) return 1;
    // The payload is a four-byte little-endian length followed by the chain. A chain of 1000 bytes
    // is sent as 1004 bytes starting with E8 03 00 00, and the length does not count its own four
    // bytes.
    kv::put_le32(payload.get(), length);
    std::memcpy(payload.get() + 4, chain, length);
    return _OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_SPDM, spdm_slot_address(slot), 0, payload.get(),
                                     4u + length)
               ? 0
               : 1;
}

}  // extern "C"
