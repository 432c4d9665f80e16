// Controller facts read from the cached controller buffers: driver version,
// WWN, flash types, revisions, stamps, error and lockup codes, PCI identity,
// PCIe settings, spin-up parameters and the policies kept in the parameters.
#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_prop_fields.h"
#include "korvn_utils.h"
#include "kv_base.h"

namespace {

using Source = kv::ControllerBuffer;

// One field of a cached controller buffer, little-endian, 1 to 8 bytes wide.
struct ControllerField {
    // Names the cached buffer that the field's offset counts from. read() fetches that buffer
    // through kv::controller_buffer, so an offset paired with the wrong source would decode bytes
    // of another structure.
    Source source;
    kv::Field field;
    uint32_t published_above = 0;  // IDENTIFY_CONTROLLER's dwFixedStructureLength must exceed it; 0: always there
    const char* check = nullptr;   // the assertion logged when it does not: its test and message
    const char* message = nullptr;
};

// The field macros and KV_UNPUBLISHED expand to designated initializers, which C++ requires in
// declaration order. In a row, the source and field part therefore has to come before the
// published_above part.
#define KV_IDENTIFY_FIELD(member) .source = Source::kIdentify, .field = KV_FIELD_OF(IDENTIFY_CONTROLLER, member)
#define KV_PARAMETERS_FIELD(member) \
    .source = Source::kControllerParameters, .field = KV_FIELD_OF(CONTROLLER_PARAMETERS, member)
#define KV_SUBSYSTEM_FIELD(member) \
    .source = Source::kSubsystemParameters, .field = KV_FIELD_OF(SUBSYSTEM_PARAMETERS, member)
// The # operator copies the argument as it is written, so pass a plain number: 365 ends the logged
// test with "> 365", while a named constant would log its name.
#define KV_UNPUBLISHED(length, msg)                                                                          \
    .published_above = length, .check = "cda->identify_controller_buffer.dwFixedStructureLength > " #length, \
    .message = msg

// kUnreadable covers a rejected cda, a field outside the buffer and a failed identify request;
// kUnpublished means the structure was read but is too short. value_or folds both into one failure
// value.
enum class Got { kValue, kUnreadable, kUnpublished };

// The field's value; `site` is the getter the assertion line names.
Got read(PCDA cda, const ControllerField& f, uint64_t& value, kv::Site site) {
    // Cleared first, so that each early return below leaves 0 in the caller's variable.
    value = 0;
    if (!kv::cda_ok(cda)) return Got::kUnreadable;
    const kv::Bytes buffer = kv::controller_buffer(cda, f.source);
    // The whole width has to lie inside the buffer before read_field decodes it, so a buffer that
    // ends in the middle of the field counts as unreadable.
    if (!buffer.has(f.field.offset, f.field.width)) return Got::kUnreadable;
    // The length test looks at IDENTIFY_CONTROLLER whatever f.source says, so that structure is
    // requested here before its length is used. A threshold of 0 skips the block.
    if (f.published_above != 0) {
        if (!OV_RequestIdentifyControllerBuffer(cda)) return Got::kUnreadable;
        // The threshold itself still counts as too short: with published_above 365, a length of
        // 365 gives kUnpublished and 366 lets the read go on.
        if (cda->identify_controller_buffer.dwFixedStructureLength <= f.published_above) {
            // The condition is a plain false because the test has already failed. Rows without a
            // check text, such as the two firmware stamps, return kUnpublished without a log line.
            if (f.check) KV_ASSERT_ROW(site, false, f.check, f.message);
            return Got::kUnpublished;
        }
    }
    value = kv::read_field(buffer, f.field);
    return Got::kValue;
}

// The caller's failure value stands for both unreadable and unpublished. Pick one that the field
// is unlikely to hold, because a real value equal to it looks the same to the caller.
uint64_t value_or(PCDA cda, const ControllerField& f, uint64_t failure, kv::Site site) {
    uint64_t value = 0;
    return read(cda, f, value, site) == Got::kValue ? value : failure;
}

// The device ID and the vendor ID right after it, read as one u32, give
// vendor << 16 | device; the same for the subsystem pair.
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCIVendorID) == offsetof(IDENTIFY_CONTROLLER, wPCIDeviceID) + 2);
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCISSVendorID) == offsetof(IDENTIFY_CONTROLLER, wPCISSDeviceID) + 2);

// By selector - 1.
constexpr ControllerField kPCIValues[] = {
    {.source = Source::kIdentify,
     .field = {.offset = offsetof(IDENTIFY_CONTROLLER, wPCIDeviceID), .width = 4},
     KV_UNPUBLISHED(365, "Ctrl does not report PCI vendor/device id values")},
    {.source = Source::kIdentify,
     .field = {.offset = offsetof(IDENTIFY_CONTROLLER, wPCISSDeviceID), .width = 4},
     KV_UNPUBLISHED(369, "Ctrl does not report PCI SS vendor/device id values")},
    {KV_IDENTIFY_FIELD(dwPCIMaxLinkRate), KV_UNPUBLISHED(373, "Ctrl does not report PCI max link rate value")},
    {KV_IDENTIFY_FIELD(dwPCIMaxLinkWidth), KV_UNPUBLISHED(377, "Ctrl does not report PCI max link width value")},
    {KV_IDENTIFY_FIELD(bPCIEGeneration), KV_UNPUBLISHED(290, "Ctrl does not report PCI generation value")},
    {KV_IDENTIFY_FIELD(bPCIEWidth), KV_UNPUBLISHED(291, "Ctrl does not report PCI width value")},
};
// Also indexed by selector - 1: selector 1 gives the simultaneous spin-up count and 2 the drive
// delay. Adding a row extends the accepted range, since the getter takes the count from the array
// size.
constexpr ControllerField kSpinupParameters[] = {
    {KV_IDENTIFY_FIELD(dwSimultaneousSpinupCount), KV_UNPUBLISHED(361, "Spinup params are not published by this ctrl")},
    {KV_IDENTIFY_FIELD(dwDriveSpinupDelay), KV_UNPUBLISHED(361, "Spinup params are not published by this ctrl")},
};

// With no threshold given, published_above stays 0 and read() skips the length test.
constexpr ControllerField kCPLDRevision{KV_IDENTIFY_FIELD(bCPLDRevision)};
// The revision is one byte inside the serial number member, so offset and width are written out;
// KV_SUBSYSTEM_FIELD would describe the whole member instead.
constexpr ControllerField kPlatformNVRAMRevision{
    .source = Source::kSubsystemParameters,
    .field = {.offset = offsetof(SUBSYSTEM_PARAMETERS, sSystemBoardSerialNumber) + kPlatformNVRAMRevisionByte,
              .width = 1}};
// The two stamps have different thresholds: a structure length of 488 to 491 publishes the pending
// stamp but not the current one, and 492 publishes both.
constexpr ControllerField kCurrentStamp{KV_IDENTIFY_FIELD(u32CurrentFirmwareComparisonStamp), .published_above = 491};
constexpr ControllerField kPendingStamp{KV_IDENTIFY_FIELD(u32PendingFirmwareComparisonStamp), .published_above = 487};
// The port name is read here as one little-endian number; OV_GetControllerWWN turns the same bytes
// into hex text.
constexpr ControllerField kPortName{KV_SUBSYSTEM_FIELD(bPortName)};
constexpr ControllerField kExpanderMinimumScan{KV_PARAMETERS_FIELD(wExpanderSpinupMinimumDuration)};
constexpr ControllerField kExpanderMaximumScan{KV_PARAMETERS_FIELD(wScanDevicesTimeout)};

#undef KV_IDENTIFY_FIELD
#undef KV_PARAMETERS_FIELD
#undef KV_SUBSYSTEM_FIELD
#undef KV_UNPUBLISHED

// A value of a selector table; unknown selectors are logged.
uint32_t by_selector(PCDA cda, const ControllerField* rows, uint32_t count, uint32_t selector, kv::Site site) {
    // Checked before the selector, so an unusable controller returns 0 without logging a selector
    // error, even for a bad selector.
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda)) return 0;
    // Selectors start at 1. Zero has to be refused here, since selector - 1 would wrap to a huge
    // unsigned index; with the six PCI rows, 6 is the last one accepted and 7 is logged.
    if (selector == 0 || selector > count) {
        SC_DebugLog(1, 0, "Invalid pci_value parameter.\n");
        return 0;
    }
    // Zero is also the failure value, so callers cannot tell a refused selector, an unpublished
    // field and a field that really holds 0 apart by the result.
    return static_cast<uint32_t>(value_or(cda, rows[selector - 1], 0, site));
}

// A text field of IDENTIFY_CONTROLLER behind a capability: a null buffer or a
// size at or below the field gives a constant empty string, the buffer untouched.
struct FlashType {
    size_t offset;
    // The capability query that has to succeed before the text field is used.
    uint32_t (*supported)(PCDA);
};
constexpr FlashType kNANDType{offsetof(IDENTIFY_CONTROLLER, sNANDType), OV_ControllerSupportsNANDFlashTypeInfo};
constexpr FlashType kNORType{offsetof(IDENTIFY_CONTROLLER, sNORType), OV_ControllerSupportsNORFlashTypeInfo};
// One length serves both fields; the assertion below stops the build if their sizes ever differ.
constexpr uint32_t kFlashTypeSize = sizeof(IDENTIFY_CONTROLLER::sNANDType);
static_assert(sizeof(IDENTIFY_CONTROLLER::sNORType) == kFlashTypeSize);

char* flash_type(PCDA cda, const FlashType& t, char* buffer, uint32_t size) {
    // The size must exceed the field by at least one character for the terminator. On this path
    // the result is not the caller's buffer, which keeps its old contents, so callers have to use
    // the returned pointer.
    if (!buffer || size <= kFlashTypeSize) return kv::empty_text();
    // Clearing the whole buffer first means that the failure return below hands back an empty
    // string in the caller's own buffer.
    std::memset(buffer, 0, size);
    if (!kv::cda_ok(cda) || !t.supported(cda) || !OV_RequestIdentifyControllerBuffer(cda)) return buffer;
    // The field is chosen by an offset held in data, so the structure is addressed as bytes.
    const auto* id = reinterpret_cast<const uint8_t*>(&cda->identify_controller_buffer);
    return __OV_ConvertCharBufferToString(id + t.offset, kFlashTypeSize, buffer, size, true, true, true, true, 0);
}

// Destinations of the two text getters of SUBSYSTEM_PARAMETERS.
constexpr kv::TextDest kDriverVersionDest{
    .null_expr = "driver_version_buffer != NULL",
    .null_msg = "Destination for driver version is NULL",
    .small_expr = "buffer_size > sizeof(((PCDA)0)->sense_subsystem_parameters_buffer.sDriverVersion)",
    .small_msg = "Destination for driver version is too small",
    .min_size = sizeof(SUBSYSTEM_PARAMETERS::sDriverVersion) + 1};
// Each byte of the name becomes two hex digits and one character is kept for the terminator, so an
// 8-byte name needs 17 characters.
constexpr kv::TextDest kWWNDest{
    .null_expr = "wwn_buffer != NULL",
    .null_msg = "Destination for ctrl WWN NULL",
    .small_expr = "buffer_size > 2*sizeof(((PCDA)0)->sense_subsystem_parameters_buffer.bPortName)",
    .small_msg = "Destination for ctrl WWN not large enough",
    .min_size = 2 * sizeof(SUBSYSTEM_PARAMETERS::bPortName) + 1};

// PCIe size codes 1-6: 128 << (code - 1) bytes.
constexpr uint16_t kPCIeSizes[] = {128, 256, 512, 1024, 2048, 4096};
// Kept apart from 0, which the pending read request getter returns for a change that waits for a
// reboot.
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;
// highest_code must not exceed 6, the number of table entries. Code 0 is refused before the
// subtraction. Code 3 reads entry 2 and gives 512; with highest_code 5, code 6 gives the fallback
// instead of 4096.
uint32_t pcie_size(uint8_t code, uint32_t highest_code, uint32_t otherwise) {
    return code >= 1 && code <= highest_code ? kPCIeSizes[code - 1] : otherwise;
}

// Returns a pointer into cda, so the caller does not own it, or null when the request fails. cda
// is not checked here: callers run kv::cda_ok first.
const CONTROLLER_PARAMETERS* parameters(PCDA cda) {
    return OV_RequestSenseControllerParametersBuffer(cda) ? &cda->sense_controller_parameters_buffer : nullptr;
}

// The reboot reason "PCIe MRRS changed" (bit 7 of dwRebootReason, consulted
// only when the controller reports reboot reasons).
bool mrrs_change_pending(PCDA cda) {
    constexpr uint32_t kRebootReasonMRRSChanged = 1u << 7;
    // An unreadable identify buffer counts as no pending change, and the pending getter then falls
    // back to the active size.
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    return id && OV_ControllerSupportsRebootReasons(cda) && (id->dwRebootReason & kRebootReasonMRRSChanged);
}

// A policy of CONTROLLER_PARAMETERS behind its capability; 0 when unknown.
template <class Decode>
uint32_t policy(PCDA cda, uint32_t (*supported)(PCDA), Decode decode) {
    // The capability is asked before the parameters are requested. Since 0 already means unknown,
    // the decoders use 1 and 2 for the real policies.
    if (!kv::cda_ok(cda) || !supported(cda)) return 0;
    const CONTROLLER_PARAMETERS* p = parameters(cda);
    return p ? decode(*p) : 0;
}

uint32_t expander_scan(PCDA cda, const ControllerField& f, kv::Site site) {
    // Two failure codes let callers separate a controller without this feature from one whose data
    // could not be read.
    constexpr uint32_t kUnreadable = 0xFFFFFFFF, kNotSupported = 0xFFFFFFFE;
    if (!kv::cda_ok(cda)) return kUnreadable;
    // Tested before the read; otherwise an unsupported controller would return whatever the field
    // holds.
    if (!OV_ControllerSupportsExpanderMinimumScanDuration(cda)) return kNotSupported;
    return static_cast<uint32_t>(value_or(cda, f, kUnreadable, site));
}

}  // namespace

extern "C" {

KV_API char* OV_GetControllerDriverVersion(PCDA cda, char* driver_version_buffer, uint32_t buffer_size) {
    constexpr uint32_t kField = sizeof(SUBSYSTEM_PARAMETERS::sDriverVersion);
    constexpr uint32_t kPublishedAbove = offsetof(SUBSYSTEM_PARAMETERS, sDriverVersion);
    // The order matters: the destination is checked first, then cda, and the buffer is requested
    // only for a cda that passed. Each failure returns the caller's pointer.
    if (!kv::controller_dest(KV_SITE, kDriverVersionDest, driver_version_buffer, buffer_size) || !kv::cda_ok(cda) ||
        !OV_RequestSenseSubsystemParametersBuffer(cda))
        return driver_version_buffer;
    const SUBSYSTEM_PARAMETERS& s = cda->sense_subsystem_parameters_buffer;
    // The assertion text below spells the offset out as 1712. This stops the build if a layout
    // change moves the field and the text no longer matches.
    static_assert(kPublishedAbove == 1712);
    KV_ASSERT_TEXT(s.dwTotalStructureLength > kPublishedAbove,
                   "cda->sense_subsystem_parameters_buffer.dwTotalStructureLength > 1712",
                   "Driver version info is not published by this ctrl");
    // This test, rather than the assertion above, keeps the converter away from a structure that
    // ends before the field starts.
    if (s.dwTotalStructureLength <= kPublishedAbove) return driver_version_buffer;
    return __OV_ConvertCharBufferToString(s.sDriverVersion, kField, driver_version_buffer, buffer_size, true, true,
                                          true, true, 0);
}

KV_API char* OV_GetControllerWWN(PCDA cda, char* wwn_buffer, uint32_t buffer_size) {
    if (!kv::controller_dest(KV_SITE, kWWNDest, wwn_buffer, buffer_size) || !kv::cda_ok(cda) ||
        !OV_RequestSenseSubsystemParametersBuffer(cda))
        return wwn_buffer;
    // kWWNDest has already ensured room for two digits per byte and the terminator.
    return OV_ConvertBufferToHexStringSafe(wwn_buffer, buffer_size, cda->sense_subsystem_parameters_buffer.bPortName,
                                           sizeof(SUBSYSTEM_PARAMETERS::bPortName));
}

KV_API uint64_t OV_GetControllerRawWWN(PCDA cda) { return value_or(cda, kPortName, 0, KV_SITE); }

KV_API char* OV_GetControllerNANDFlashTypeInfo(PCDA cda, char* buffer, uint32_t size) {
    return flash_type(cda, kNANDType, buffer, size);
}
KV_API char* OV_GetControllerNORFlashTypeInfo(PCDA cda, char* buffer, uint32_t size) {
    return flash_type(cda, kNORType, buffer, size);
}

KV_API uint32_t OV_GetControllerCPLDRevision(PCDA cda) {
    // A revision byte that really is 255 cannot be told from a failed read.
    return static_cast<uint32_t>(value_or(cda, kCPLDRevision, 255, KV_SITE));
}
KV_API uint32_t OV_GetControllerPlatformNVRAMRevision(PCDA cda) {
    return static_cast<uint32_t>(value_or(cda, kPlatformNVRAMRevision, 255, KV_SITE));
}
KV_API uint32_t OV_GetControllerFirmwareComparisonStamp(PCDA cda) {
    return static_cast<uint32_t>(value_or(cda, kCurrentStamp, 0, KV_SITE));
}
KV_API uint32_t OV_GetControllerPendingFirmwareComparisonStamp(PCDA cda) {
    return static_cast<uint32_t>(value_or(cda, kPendingStamp, 0, KV_SITE));
}

KV_API uint32_t OV_GetControllerNVRAMErrors(PCDA cda) {
    // Neither code can clash with a real result, because the mask below limits that to 0 to 3.
    constexpr uint32_t kNotPublished = 254, kUnreadable = 255;
    const IDENTIFY_CONTROLLER* id = kv::cda_ok(cda) ? kv::identify(cda) : nullptr;
    if (!id) return kUnreadable;
    // Bit 20 of dwYetMoreControllerFlags says the fixed length is reported.
    if (!kv::identify_gate(*id, offsetof(IDENTIFY_CONTROLLER, dwEvenMoreControllerFlags))) return kNotPublished;
    return id->dwEvenMoreControllerFlags & 0x3;
}

KV_API uint32_t _OV_GetControllerAdditionalError(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = kv::cda_ok(cda) ? kv::identify(cda) : nullptr;
    if (!id) return 0;
    struct Carried {
        uint32_t source, mask;
    };
    // These values index sources[] below, so both lists must keep the same order.
    enum : uint32_t { kROMStatus, kPostStatus, kYetMoreFlags };
    // By result bit.
    constexpr Carried kBits[] = {
        {kROMStatus, 1u << 3},     // auto flash failed
        {kROMStatus, 1u << 2},     // inactive image corrupted
        {kROMStatus, 1u << 1},     // active image corrupted
        {kPostStatus, 1u << 1},    // POST memory self-test error
        {kPostStatus, 1u << 0},    // POST correctable memory ECC error
        {kYetMoreFlags, 1u << 3},  // controller lockup occurred
    };
    // Byte and dword fields are widened to one type here, so that a single mask test serves them
    // all.
    const uint32_t sources[] = {id->bActiveROMStatus, id->bControllerPostStatus, id->dwYetMoreControllerFlags};
    uint32_t bits = 0;
    // Row i of the table sets result bit i, so the row order is part of the result's format. A ROM
    // status of 0x0A has bits 3 and 1 set, which match rows 0 and 2 and give 0x05.
    for (uint32_t i = 0; i < sizeof kBits / sizeof kBits[0]; ++i)
        if (sources[kBits[i].source] & kBits[i].mask) bits |= 1u << i;
    return bits;
}

KV_API uint32_t _OV_GetControllerLastLockupCode(PCDA cda) {
    // This is the sixth row of kBits in _OV_GetControllerAdditionalError; reordering that table
    // means changing this bit too.
    constexpr uint32_t kLockupOccurred = 1u << 5;
    // The call also checks cda and requests the identify buffer, and it returns 0 if either fails.
    // Past this line the buffer can therefore be read directly.
    if ((_OV_GetControllerAdditionalError(cda) & kLockupOccurred) == 0) return 0;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    // A byte value of 255 is an escape that sends the reader to the wider extended code; other
    // values are the code itself.
    return id.bLastLockup == 255 ? id.dwExtendedLastLockup : id.bLastLockup;
}

// Selectors 1 and 2 return ID pairs: device 0x1234 with vendor 0xABCD gives 0xABCD1234.
KV_API uint32_t OV_GetControllerPCIValue(PCDA cda, uint32_t selector) {
    return by_selector(cda, kPCIValues, sizeof kPCIValues / sizeof kPCIValues[0], selector, KV_SITE);
}

KV_API uint32_t OV_GetControllerSpinupParameter(PCDA cda, uint32_t selector) {
    return by_selector(cda, kSpinupParameters, sizeof kSpinupParameters / sizeof kSpinupParameters[0], selector,
                       KV_SITE);
}

KV_API uint32_t OV_GetControllerPCIeOrdering(PCDA cda) {
    // Equals the unknown code 1 in both nibbles, so a failed read looks like two unknown modes,
    // while 0 means the feature is not supported or cda was rejected.
    constexpr uint32_t kUnreadable = 0x11;
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsPCIeRelaxedOrdering(cda)) return 0;
    const CONTROLLER_PARAMETERS* p = parameters(cda);
    if (!p) return kUnreadable;
    // 0 strict gives 2, 1 relaxed gives 3, anything else 1 (unknown).
    auto code = [](uint8_t mode) -> uint32_t { return mode <= 1 ? 2u + mode : 1u; };
    // The first mode fills the low nibble and the second the high one: modes 0 and 1 give 2 | 3 <<
    // 4, which is 0x32.
    return code(p->pbPCIEOrderingMode[0]) | code(p->pbPCIEOrderingMode[1]) << 4;
}

KV_API uint32_t OV_GetControllerActiveMaxReadRequestSize(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsMaxReadRequestSize(cda)) return kSizeUnknown;
    const CONTROLLER_PARAMETERS* p = parameters(cda);
    return p ? pcie_size(p->bPCIEMaxReadRequestSize, 6, kSizeUnknown) : kSizeUnknown;
}

// Gives a size in bytes, 0 when no override is set but the MRRS reboot reason is, or kSizeUnknown
// when the setting cannot be read or decoded.
KV_API uint32_t OV_GetControllerPendingMaxReadRequestSize(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsMaxReadRequestSize(cda)) return kSizeUnknown;
    const CONTROLLER_PARAMETERS* p = parameters(cda);
    if (!p) return kSizeUnknown;
    // No override: the active size stays, unless a change waits for a reboot.
    if (p->bPCIeMRRSOverrideSetting == 0)
        return mrrs_change_pending(cda) ? 0 : OV_GetControllerActiveMaxReadRequestSize(cda);
    // Overrides stop at code 5, or 2048 bytes; code 6 gives kSizeUnknown here, although the active
    // getter turns it into 4096.
    return pcie_size(p->bPCIeMRRSOverrideSetting, 5, kSizeUnknown);
}

KV_API uint32_t OV_GetControllerMaxPayloadSize(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsMaxPayloadSize(cda)) return 0;
    const CONTROLLER_PARAMETERS* p = parameters(cda);
    // Unknown is 0 here, unlike the kSizeUnknown of the two read request getters.
    return p ? pcie_size(p->bPCIEMaxPayloadSize, 6, 0) : 0;
}

KV_API uint32_t OV_GetControllerExpanderMinimumScanDuration(PCDA cda) {
    return expander_scan(cda, kExpanderMinimumScan, KV_SITE);
}
KV_API uint32_t OV_GetControllerExpanderMaximumAllowableScanDuration(PCDA cda) {
    return expander_scan(cda, kExpanderMaximumScan, KV_SITE);
}

KV_API uint32_t OV_GetControllerPersistentEventLogPolicy(PCDA cda) {
    // A set bit gives 2 and a clear one 1; 0 comes from policy() when nothing could be read.
    constexpr uint32_t kKeepNewest = 1u << 16;
    return policy(cda, OV_ControllerSupportsSettingPersistentEventLogPolicy,
                  [](const CONTROLLER_PARAMETERS& p) { return (p.dwMoreNVRAMFlags & kKeepNewest) ? 2u : 1u; });
}

KV_API uint32_t OV_GetControllerUEFIDriverHealthReportingStatus(PCDA cda) {
    return policy(cda, OV_ControllerSupportsUEFIDriverHealthReporting, [](const CONTROLLER_PARAMETERS& p) {
        // Modes 0 and 1 become 1 and 2. A higher mode gives 0, the same answer as an unsupported
        // or unreadable one.
        return p.PrebootHealthReportingMode <= 1 ? p.PrebootHealthReportingMode + 1u : 0u;
    });
}

KV_API uint32_t OV_GetControllerSparesSpinPolicy(PCDA cda) {
    // The numbering runs opposite to the event log policy: a set bit gives 1 and a clear bit 2.
    constexpr uint32_t kSparesSpinDown = 1u << 22;
    return policy(cda, OV_ControllerSupportsSparesSpinPolicy,
                  [](const CONTROLLER_PARAMETERS& p) { return (p.dwMoreNVRAMFlags & kSparesSpinDown) ? 1u : 2u; });
}

}  // extern "C"
