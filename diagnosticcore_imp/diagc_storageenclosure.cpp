// The storage-enclosure section: its messages and SENSE_BUS_PARAMETERS field
// by field, then the list of its child devices, which stays open for the walk.
#include <cstring>

#include "diagc_fields.h"
#include "diagc_sections.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"

namespace kv::diag {
namespace {

constexpr uint32_t kBusSize = sizeof(SENSE_BUS_PARAMETERS);
constexpr uint32_t kFixedLengthAt = offsetof(SENSE_BUS_PARAMETERS, dwFixedStructureLength);
constexpr uint32_t kBayBitmapAt = offsetof(SENSE_BUS_PARAMETERS, wOffsetToBayBitmap);
constexpr uint32_t kBayBitmapBytes = 48;
constexpr uint32_t kModulesAt = 416;  // wOffsetToElementTypeModules
constexpr uint32_t kModuleStatusAt = 16;

// The controller speaks SAS: bMoreControllerFlags bit 5 of its identify copy.
uint32_t controller_sas(PCDA h) {
    OV_RequestIdentifyControllerBuffer(h);
    return (h->identify_controller_buffer.bMoreControllerFlags & 0x20) != 0;
}
uint32_t controller_not_sas(PCDA h) { return !controller_sas(h); }

// Bits 0 and 1 of wConnectionFlags are critical together.
bool both_connectors(Bytes, uint64_t field) { return (field & 0x3) == 0x3; }
bool one_connector(Bytes, uint64_t field) { return (field & 0x3) != 0x3; }

#define KV_CONNECTION_LOW_BITS                                                                                 \
    {.bit = 0, .set = "External connector used", .status = Status::kCritical, .when = both_connectors},        \
        {.bit = 0, .set = "External connector used", .status = Status::kInformational, .when = one_connector}, \
        {.bit = 1, .set = "Internal connector used", .status = Status::kCritical, .when = both_connectors},    \
        {.bit = 1, .set = "Internal connector used", .status = Status::kInformational, .when = one_connector}, \
        {.bit = 2, .set = "Wide to narrow", .status = Status::kWarning},                                       \
        {.bit = 3, .set = "Vestry storage detected", .status = Status::kInformational},                        \
        {.bit = 4, .set = "Unsupported backplane attached to bus", .status = Status::kWarning},                \
        {.bit = 5, .set = "Enclosure interrupt test failed", .status = Status::kWarning},                      \
        {.bit = 6, .set = "Protocol chip not present", .status = Status::kWarning}, {                          \
        .bit = 7, .set = "Backplace selection error", .status = Status::kWarning                               \
    }
constexpr Bit kConnectionBitsSAS[] = {
    KV_CONNECTION_LOW_BITS,
    {.bit = 8, .set = "PSOC out of revision", .status = Status::kCritical},
    {.bit = 9, .set = "PSOC error", .status = Status::kCritical},
    {.bit = 10, .set = "Phy errors detected", .status = Status::kCritical},
    {.bit = 11, .set = "SGPIO error", .status = Status::kCritical},
    {.bit = 12, .set = "Single ported device where only IO module 2 present", .status = Status::kCritical},
    {.bit = 13, .set = "Redundant IO modules not cabled for good fault tolerance", .status = Status::kWarning},
    {.bit = 14, .set = "IO modules have multiple paths to controller", .status = Status::kWarning},
    {.bit = 15, .set = "Box failure due to primary IO module", .status = Status::kCritical},
};
constexpr Bit kConnectionBitsParallel[] = {
    KV_CONNECTION_LOW_BITS,
    {.bit = 12, .set = "Termination power error", .status = Status::kCritical},
    {.bit = 15, .set = "Connection error", .status = Status::kCritical},
};
#undef KV_CONNECTION_LOW_BITS
constexpr BitTable kConnectionSAS{.form = RowForm::kStatus, .bits = kConnectionBitsSAS};
constexpr BitTable kConnectionParallel{.form = RowForm::kStatus, .bits = kConnectionBitsParallel};

constexpr Field kBoxInquiryFields[] = {
    {.offset = 0, .width = 1, .name = "bPeripheralType", .kind = Kind::kInteger},
    {.offset = 1, .width = 1, .name = "bRMB", .kind = Kind::kInteger},
    {.offset = 2, .width = 1, .name = "bVersions", .kind = Kind::kInteger},
    {.offset = 3, .width = 1, .name = "bMisc", .kind = Kind::kInteger},
    {.offset = 4, .width = 1, .name = "bAdditionalLength", .kind = Kind::kInteger},
    {.offset = 7, .width = 1, .name = "bSupportBits", .kind = Kind::kInteger},
    {.offset = 8, .width = 8, .name = "sVendorID", .kind = Kind::kText},
    {.offset = 16, .width = 16, .name = "sProductID", .kind = Kind::kText},
    {.offset = 32, .width = 4, .name = "sProductRevision", .kind = Kind::kText},
};
constexpr Section kBoxInquiry{.label = "BOX_INQUIRY_DATA", .size = 36, .fields = kBoxInquiryFields};

constexpr Field kAlarmFields[] = {
    {.offset = 0, .width = 1, .name = "bAlarmStatus", .kind = Kind::kInteger},
    {.offset = 1, .width = 1, .name = "bTempStatus", .kind = Kind::kInteger},
    {.offset = 2, .width = 1, .name = "bValidAlarmBits", .kind = Kind::kInteger},
    {.offset = 3, .width = 2, .name = "wAlarmCount", .kind = Kind::kInteger},
    {.offset = 5, .width = 16, .name = "wSpecificAlarmCounts", .kind = Kind::kRaw, .element = 2},
};
constexpr Section kAlarm{.label = "ALARM_STRUCTURE", .size = 21, .fields = kAlarmFields};

constexpr Field kSkeldFields[] = {
    {.offset = 0, .width = 1, .name = "bApplicationFWVersion", .kind = Kind::kInteger},
    {.offset = 1, .width = 1, .name = "bBootloaderFWVersion", .kind = Kind::kInteger},
    {.offset = 2, .width = 1, .name = "bType", .kind = Kind::kInteger},
    {.offset = 3, .width = 1, .name = "bPICInBootloader", .kind = Kind::kInteger},
    {.offset = 4, .width = 16, .name = "sProductString", .kind = Kind::kText},
};
constexpr Section kSkeld{.label = "SKELD_BACKPLANE_INFO", .size = 20, .fields = kSkeldFields};

constexpr Value kProgrammingValues[] = {
    {.value = 0, .text = "Programming Update is not supported"},
    {.value = 1, .text = "Programming Update supported while Devices remain online"},
    {.value = 2, .text = "Programming Update supported while Devices are offline"},
    {.value = 3, .text = "Programming Update support is Vendor Specific"},
};
constexpr ValueTable kProgramming{.values = kProgrammingValues, .other = "Unknown"};

#define KV_UBM(field) offsetof(UBM_BACKPLANE_INFO, field)
constexpr Field kUBMFields[] = {
    {.offset = KV_UBM(sProductString), .width = 32, .name = "sProductString", .kind = Kind::kText},
    {.offset = KV_UBM(bImageVersionMajor), .width = 1, .name = "bImageVersionMajor", .kind = Kind::kInteger},
    {.offset = KV_UBM(bImageVersionMinor), .width = 1, .name = "bImageVersionMinor", .kind = Kind::kInteger},
    {.offset = KV_UBM(sPartNumber), .width = 32, .name = "sPartNumber", .kind = Kind::kText},
    {.offset = KV_UBM(wPCIVendorID), .width = 2, .name = "wPCIVendorID", .kind = Kind::kInteger},
    {.offset = KV_UBM(dwManagerDeviceCode), .width = 4, .name = "dwManagerDeviceCode", .kind = Kind::kInteger},
    {.offset = KV_UBM(bProgrammingCapabilities),
     .width = 1,
     .name = "bProgrammingCapabilities",
     .kind = Kind::kInteger,
     .values = &kProgramming},
};
#undef KV_UBM
constexpr Section kUBM{.label = "UBM_BACKPLANE_INFO", .size = sizeof(UBM_BACKPLANE_INFO), .fields = kUBMFields};

// Maps an offset field locates: one bit (or byte) per M / 8 of the devices.
constexpr Located kDeviceMap{.as = Kind::kPdBitmap,
                             .count_at = offsetof(SENSE_BUS_PARAMETERS, wMaximumPhysicalDevicesSupported),
                             .count_width = 2,
                             .divisor = 8};
constexpr Located kRawDeviceMap{.as = Kind::kRaw,
                                .count_at = offsetof(SENSE_BUS_PARAMETERS, wMaximumPhysicalDevicesSupported),
                                .count_width = 2,
                                .divisor = 8};

bool bay_bitmap_fields(Bytes b) { return b.u32(kFixedLengthAt) > kBayBitmapAt; }

// The module block at wOffsetToElementTypeModules: fan and power-supply
// counts, then their status bytes from the block's byte 16.
constexpr Value kModuleStatusValues[] = {{.value = 0, .text = "OK"},
                                         {.value = 1, .text = "Degraded"},
                                         {.value = 2, .text = "Failed"},
                                         {.value = 3, .text = "Missing"}};
constexpr ValueTable kModuleStatus{.values = kModuleStatusValues};

void module_rows(PDIAG_REPORT r, const char* name, Bytes statuses) {
    KV_DIAG_BLOCK(r->in_table, START_DIAG_RAW_TABLE(r, name, statuses.p, 1, statuses.n, nullptr),
                  END_DIAG_RAW_TABLE(r, name, statuses.p, 1, statuses.n, nullptr)) {
        for (uint32_t i = 0; i < statuses.n; ++i) {
            KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) {
                DIAG_TABLE_INTEGER(r, "Module ", i, 2);
                DIAG_TABLE_STRG(r, "Status", value_text(kModuleStatus, statuses.p[i] & 0x3));
            }
        }
    }
}

void modules(PDIAG_REPORT r, Bytes b, const Field& f) {
    const uint32_t o = b.u16(f.offset);
    DIAG_INTEGER(r, DC_GetPropertyReadableName(r, f.name), o, 2, nullptr);
    if (o == 0) return;
    const uint32_t fans = b.u8(o), psus = b.u8(o + 1);
    // Only a block that lies wholly inside the buffer is read.
    const Bytes block = b.sub(o, kModuleStatusAt + fans + psus);
    if (!block.p) return;
    _DIAG_RAW(r, "Extended Box Map", block.p, 1, block.n, nullptr);
    KV_DIAG_BLOCK(r->in_table, START_DIAG_RAW_TABLE(r, "Module Counts", block.p, 1, 2, nullptr),
                  END_DIAG_RAW_TABLE(r, "Module Counts", block.p, 1, 2, nullptr)) {
        const struct {
            const char* module;
            uint32_t count;
        } kCounts[] = {{"Fan Count", fans}, {"PSU Count", psus}};
        for (const auto& c : kCounts) {
            KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) {
                DIAG_TABLE_STRG(r, "Module ", c.module);
                DIAG_TABLE_INTEGER(r, "Value", c.count, 1);
            }
        }
    }
    module_rows(r, "Fan Statuses", block.sub(kModuleStatusAt, fans));
    module_rows(r, "PSU Statuses", block.sub(kModuleStatusAt + fans, psus));
}

// The bay bitmap after the last field, where the fixed length reaches its offset.
void bay_bitmap(PDIAG_REPORT r, Bytes b, const Field&) {
    if (!bay_bitmap_fields(b)) return;
    const uint32_t at = b.u16(kBayBitmapAt);
    const Bytes map = b.sub(at, kBayBitmapBytes);
    if (at == 0 || !map.p) return;
    _DIAG_SE_BAY_BITMAP_TABLE(r, "Bay Bitmap", map.p, map.n, nullptr);
}

constexpr Field kBusFields[] = {
    {.offset = 0, .name = "BOX_INQUIRY_DATA", .kind = Kind::kNested, .nested = &kBoxInquiry},
    {.offset = 36, .width = 1, .name = "bInquiryValid", .kind = Kind::kInteger},
    {.offset = 37, .width = 4, .name = "dwInstalledDriveMap", .kind = Kind::kInteger},
    {.offset = 41, .width = 64, .name = "wHotPlugCount", .kind = Kind::kRaw, .element = 2},
    {.offset = 105, .width = 1, .name = "bPhysicalBox", .kind = Kind::kInteger},
    {.offset = 107, .name = "ALARM_STRUCTURE", .kind = Kind::kNested, .nested = &kAlarm},
    {.offset = 128,
     .width = 2,
     .name = "wConnectionFlags",
     .kind = Kind::kBitTable,
     .bits = &kConnectionSAS,
     .gate = controller_sas},
    {.offset = 128,
     .width = 2,
     .name = "wConnectionFlags",
     .kind = Kind::kBitTable,
     .bits = &kConnectionParallel,
     .gate = controller_not_sas},
    {.offset = 130, .width = 1, .name = "bSCSIDeviceRevision", .kind = Kind::kInteger},
    {.offset = 131, .width = 1, .name = "bFanStatus", .kind = Kind::kInteger},
    {.offset = 132, .width = 64, .name = "bMoreInquiryData", .kind = Kind::kRaw},
    {.offset = 196, .width = 4, .name = "dwSCSIDeviceType", .kind = Kind::kInteger},
    {.offset = 200, .width = 4, .name = "dwBusMap", .kind = Kind::kInteger},
    {.offset = 204, .width = 4, .name = "dwInterruptCount", .kind = Kind::kInteger},
    {.offset = 208, .width = 4, .name = "dwUltraBusFaults", .kind = Kind::kInteger},
    {.offset = 212, .width = 1, .name = "bSCSIInitiatorID", .kind = Kind::kInteger},
    {.offset = 213, .width = 1, .name = "bSCSITargetID", .kind = Kind::kInteger},
    {.offset = 214, .width = 2, .name = "sPhysicalPort", .kind = Kind::kText},
    {.offset = 216, .width = 16, .name = "pbBigInstalledDriveMap", .kind = Kind::kPdBitmap},
    {.offset = 232, .width = 16, .name = "pbBigBusMap", .kind = Kind::kRaw},
    {.offset = 248, .width = 16, .name = "pbBigBoxMap", .kind = Kind::kRaw},
    {.offset = 264, .width = 1, .name = "bInstalledBoxMap", .kind = Kind::kInteger},
    {.offset = 265, .width = 1, .name = "bMoreConnectionFlags", .kind = Kind::kInteger},
    {.offset = 266, .width = 1, .name = "bBayCount", .kind = Kind::kInteger},
    {.offset = 267, .width = 1, .name = "bExpanderCount", .kind = Kind::kInteger},
    {.offset = 268, .width = 40, .name = "sChassisSerialNumber", .kind = Kind::kText},
    {.offset = 308, .width = 4, .name = "dwFastBusFaults", .kind = Kind::kInteger},
    {.offset = 312, .width = 4, .name = "dwUltra2BusFaults", .kind = Kind::kInteger},
    {.offset = 316, .width = 4, .name = "dwUltra3BusFaults", .kind = Kind::kInteger},
    {.offset = 320, .width = 4, .name = "dwUltra320BusFaults", .kind = Kind::kInteger},
    {.offset = 324, .width = 1, .name = "bSEPCount", .kind = Kind::kInteger},
    {.offset = 325, .width = 16, .name = "bSEPDeviceTypes", .kind = Kind::kRaw},
    {.offset = 341, .width = 32, .name = "wSEPDeviceNumbers", .kind = Kind::kRaw, .element = 2},
    {.offset = 373, .width = 32, .name = "wExpanderDeviceNumbers", .kind = Kind::kRaw, .element = 2},
    {.offset = 405,
     .width = 2,
     .name = "wOffsetToExtendedInstalledDriveMap",
     .kind = Kind::kLocated,
     .located = &kDeviceMap},
    {.offset = 407, .width = 2, .name = "wOffsetToExtendedBusMap", .kind = Kind::kLocated, .located = &kRawDeviceMap},
    {.offset = 409, .width = 2, .name = "wOffsetToExtendedBoxMap", .kind = Kind::kLocated, .located = &kRawDeviceMap},
    {.offset = 412, .width = 4, .name = "dwTotalStructureLength", .kind = Kind::kInteger},
    {.offset = kModulesAt, .width = 2, .name = "wOffsetToElementTypeModules", .kind = Kind::kCustom, .emit = modules},
    {.offset = 418, .width = 2, .name = "wMaximumPhysicalDevicesSupported", .kind = Kind::kInteger},
    {.offset = 420, .width = 1, .name = "bIOModulePresentMap", .kind = Kind::kInteger},
    {.offset = 421, .width = 1, .name = "bActiveIOModuleNumber", .kind = Kind::kInteger},
    {.offset = 422, .width = 1, .name = "bIOModuleFailureMap", .kind = Kind::kInteger},
    {.offset = 423, .width = 1, .name = "bRedundantPathPresentMap", .kind = Kind::kInteger},
    {.offset = 424, .width = 1, .name = "bRedundantPathFailureMap", .kind = Kind::kInteger},
    {.offset = 425, .width = 1, .name = "bActivePathNumber", .kind = Kind::kInteger},
    {.offset = 426, .width = 16, .name = "sMultiPathPort", .kind = Kind::kTextList, .element = 2},
    {.offset = 442, .width = 8, .name = "bMultiPathBox", .kind = Kind::kRaw},
    {.offset = 450, .width = 32, .name = "pbZonedInEnclosureBayMap", .kind = Kind::kRaw},
    {.offset = 482, .width = 4, .name = "dwFixedStructureLength", .kind = Kind::kInteger},
    {.offset = 486, .width = 512, .name = "wBigHotPlugCount", .kind = Kind::kRaw, .element = 2},
    {.offset = 998, .width = 10, .name = "pbSwitchName", .kind = Kind::kRaw},
    {.offset = 1008, .width = 2, .name = "wSwitchPort", .kind = Kind::kInteger},
    {.offset = 1010, .width = 40, .name = "pbAlternatePathsSwitchName", .kind = Kind::kRaw},
    {.offset = 1050, .width = 8, .name = "pbAlternatePathsSwitchPort", .kind = Kind::kRaw},
    {.offset = 1058, .width = 4, .name = "dwIOModuleErrorMap", .kind = Kind::kInteger},
    {.offset = 1062, .width = 128, .name = "pqwExpanderErrorInfo", .kind = Kind::kRaw, .element = 8},
    {.offset = 1190, .name = "SKELD_BACKPLANE_INFO", .kind = Kind::kNested, .nested = &kSkeld},
    {.offset = 1210, .width = 64, .name = "sLongConnectorName", .kind = Kind::kTextList, .element = 8},
    {.offset = 1274, .width = 1, .name = "bActivePathMap", .kind = Kind::kInteger},
    {.offset = 1275, .width = 1, .name = "bConnectorMap", .kind = Kind::kInteger},
    {.offset = 1276, .name = "UBM_BACKPLANE_INFO", .kind = Kind::kNested, .nested = &kUBM},
    {.offset = kBayBitmapAt,
     .width = 2,
     .name = "wOffsetToBayBitmap",
     .kind = Kind::kInteger,
     .when = bay_bitmap_fields},
    {.offset = 1351, .width = 2, .name = "wSizeofBayBitmap", .kind = Kind::kInteger, .when = bay_bitmap_fields},
    {.name = "Bay Bitmap", .kind = Kind::kCustom, .emit = bay_bitmap},
};
constexpr Section kBus{.label = "SENSE_BUS_PARAMETERS", .size = kBusSize, .fields = kBusFields};

// Enclosure messages in their order: a condition over the buffer, the severity and the text.
struct EnclosureMessage {
    bool (*holds)(Bytes b);
    uint8_t severity;
    const char* text;
};
constexpr uint32_t kAlarmAt = offsetof(SENSE_BUS_PARAMETERS, ALARM_STRUCTURE);
uint8_t alarm(Bytes b) { return b.u8(kAlarmAt); }
uint8_t temperature(Bytes b) { return b.u8(kAlarmAt + 1); }
uint8_t valid(Bytes b) { return b.u8(kAlarmAt + 2); }
constexpr EnclosureMessage kMessages[] = {
    {.holds = [](Bytes b) { return (b.u16(offsetof(SENSE_BUS_PARAMETERS, wConnectionFlags)) & 0x6000) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Redundant Path Failure: Warning: Redundant I/0 modules of this storage box are not cabled in a "
             "recommened configuration."},
    {.holds = [](Bytes b) { return b.u8(offsetof(SENSE_BUS_PARAMETERS, bRedundantPathFailureMap)) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Redundant Path Failure: Multi-domain path failure."},
    {.holds = [](Bytes b) { return (valid(b) & 0x8) && (alarm(b) & 0x8); },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "One or more redundant power supplies in this enclosure has failed or is not plugged in correctly."},
    {.holds = [](Bytes b) { return (valid(b) & 0x2) && (temperature(b) & 0x2); },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "The enclosure is reporting a critical temperature status condition. Power off the enclosure "
             "immediately."},
    {.holds = [](Bytes b) { return (valid(b) & 0x2) && !(temperature(b) & 0x2) && (temperature(b) & 0x1); },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "The enclosure is reporting a high temperature status."},
    {.holds = [](Bytes b) { return (valid(b) & 0x1) && (alarm(b) & 0x1); },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "One or more fans have failed."},
    {.holds = [](Bytes b) { return (valid(b) & 0x1) && (alarm(b) & 0x20); },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "One or more fans are in a degraded state."},
};

}  // namespace
}  // namespace kv::diag

extern "C" {

void _DC_GenerateStorageEnclosureDiagnosticMessagesReport(PDIAG_REPORT r, const _DC_device_descriptor* enclosure,
                                                          const uint8_t* bus) {
    using namespace kv::diag;
    const kv::Bytes b{bus, kBusSize};
    for (const EnclosureMessage& m : kMessages) _DIAG_MESG(r, enclosure, m.holds(b) ? 1 : 0, m.severity, m.text);
}

void _DC_GenerateStorageEnclosureDiagnosticReport(PDIAG_REPORT r, const _DC_device_descriptor* enclosure,
                                                  const uint8_t* bus) {
    using namespace kv::diag;
    PCDA h = r->controller_handle;
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {
        _DC_GenerateStorageEnclosureDiagnosticMessagesReport(r, enclosure, bus);
    }
    OV_RequestStorageEnclosureInfo(h);
    OV_RequestIdentifyControllerBuffer(h);
    emit_section(r, kBus, kv::Bytes{bus, kBusSize});
}

void _DC_StartStorageEnclosureDiagnosticReport(PDIAG_REPORT r, uint16_t e) {
    using namespace kv::diag;
    PCDA h = r->controller_handle;
    const _DC_device_descriptor enclosure{.device_type = DC_DEVICE_STORAGE_ENCLOSURE, .device_number = e};
    start_device(r, DC_DEVICE_STORAGE_ENCLOSURE, e);
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        kv::OvPtr<uint8_t> bus(static_cast<uint8_t*>(kv::alloc_zeroed(kBusSize)));
        KV_ASSERT_TEXT(bus != nullptr, "sense_bus_parameters_buffer != ((void *)0)",
                       "Failed to allocate buffer for sense bus params");
        if (bus) {
            // The result is not looked at: a failed read reports zeros.
            _OV_BMICHelperReadBuffer(kv::controller_of(h), BMIC_SENSE_BUS_PARAMETERS, e & 0xFF, 0, bus.get(), kBusSize);
            _DC_GenerateStorageEnclosureDiagnosticReport(r, &enclosure, bus.get());
        }
    }
    start_device_structures(r);
}

void _DC_EndStorageEnclosureDiagnosticReport(PDIAG_REPORT r, uint16_t e) {
    using namespace kv::diag;
    end_device_structures(r);
    end_device(r, DC_DEVICE_STORAGE_ENCLOSURE, e);
}

}  // extern "C"
