// The storage-enclosure section: its messages and SENSE_BUS_PARAMETERS field
// by field, then the list of its child devices, which stays open for the walk.
#include <cstring>

#include "diagc_fields.h"
#include "diagc_sections.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"

namespace kv::diag {
namespace {

// Turns one enclosure's SENSE_BUS_PARAMETERS reply into report output. The start function reads
// the reply into a zeroed buffer; the messages are judged from its flag and alarm bytes, and
// emit_section then applies kBusFields to the same buffer, with custom emitters for the module
// block and the bay bitmap. Whether the connection flags are decoded as SAS or parallel depends on
// the controller's identify data, not on the reply. The start function returns with the list of
// child devices open, so the children must be reported before the end function closes the list and
// then the device.
constexpr uint32_t kBusSize = sizeof(SENSE_BUS_PARAMETERS);
constexpr uint32_t kFixedLengthAt = offsetof(SENSE_BUS_PARAMETERS, dwFixedStructureLength);
// Serves twice: as the position of the field and as the limit the reply's fixed length is compared
// with in bay_bitmap_fields.
constexpr uint32_t kBayBitmapAt = offsetof(SENSE_BUS_PARAMETERS, wOffsetToBayBitmap);
// The length taken for the bitmap whatever wSizeofBayBitmap holds; that field is only printed.
constexpr uint32_t kBayBitmapBytes = 48;
constexpr uint32_t kModuleStatusAt = 16;

// The controller speaks SAS: bMoreControllerFlags bit 5 of its identify copy.
uint32_t controller_sas(PCDA h) {
    // Requested here, before the flag is read, so that the gate does not rely on a caller having
    // asked for the buffer first.
    OV_RequestIdentifyControllerBuffer(h);
    return (h->identify_controller_buffer.bMoreControllerFlags & 0x20) != 0;
}
// The exact complement of controller_sas, so that for a given controller one of the two
// wConnectionFlags rows in kBusFields passes its gate and the other does not.
uint32_t controller_not_sas(PCDA h) { return !controller_sas(h); }

// Bits 0 and 1 of wConnectionFlags are critical together.
bool both_connectors(Bytes, uint64_t field) { return (field & 0x3) == 0x3; }
// The complement of both_connectors, so it is also true when neither bit is set. With the field at
// 0x1 the informational entry of bit 0 applies; with 0x3 the critical entries of bits 0 and 1 do.
bool one_connector(Bytes, uint64_t field) { return (field & 0x3) != 0x3; }

// Bits 0 to 7, which both connection tables share. Bits 0 and 1 are listed twice with opposite
// conditions, so their severity follows from the pair and not from one bit alone. The last entry
// carries no trailing comma because the tables write one after the macro name.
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
// For SAS controllers each bit of the upper byte has an entry. Bits 13 and 14 are also the ones
// the first message in kMessages tests, so a change to their meaning concerns both places.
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
// For other controllers only bits 12 and 15 of the upper byte have entries, with texts of their
// own. A field of 0x8000 is "Connection error" here but "Box failure due to primary IO module" in
// the SAS table, so the wrong table would name the wrong cause.
constexpr Bit kConnectionBitsParallel[] = {
    KV_CONNECTION_LOW_BITS,
    {.bit = 12, .set = "Termination power error", .status = Status::kCritical},
    {.bit = 15, .set = "Connection error", .status = Status::kCritical},
};
#undef KV_CONNECTION_LOW_BITS
constexpr BitTable kConnectionSAS{.form = RowForm::kStatus, .bits = kConnectionBitsSAS};
constexpr BitTable kConnectionParallel{.form = RowForm::kStatus, .bits = kConnectionBitsParallel};

constexpr Field kBoxInquiryFields[] = {
    KV_FIELD_INTEGER(BOX_INQUIRY_DATA, bPeripheralType),
    KV_FIELD_INTEGER(BOX_INQUIRY_DATA, bRMB),
    KV_FIELD_INTEGER(BOX_INQUIRY_DATA, bVersions),
    KV_FIELD_INTEGER(BOX_INQUIRY_DATA, bMisc),
    KV_FIELD_INTEGER(BOX_INQUIRY_DATA, bAdditionalLength),
    KV_FIELD_INTEGER(BOX_INQUIRY_DATA, bSupportBits),
    KV_FIELD_TEXT(BOX_INQUIRY_DATA, sVendorID),
    KV_FIELD_TEXT(BOX_INQUIRY_DATA, sProductID),
    KV_FIELD_TEXT(BOX_INQUIRY_DATA, sProductRevision),
};
constexpr Section kBoxInquiry{
    .label = "BOX_INQUIRY_DATA", .size = sizeof(BOX_INQUIRY_DATA), .fields = kBoxInquiryFields};

// The specific alarm counts are an array of 16-bit values, hence raw output in elements of 2
// bytes.
constexpr Field kAlarmFields[] = {
    KV_FIELD_INTEGER(ALARM_STRUCTURE, bAlarmStatus),
    KV_FIELD_INTEGER(ALARM_STRUCTURE, bTempStatus),
    KV_FIELD_INTEGER(ALARM_STRUCTURE, bValidAlarmBits),
    KV_FIELD_INTEGER(ALARM_STRUCTURE, wAlarmCount),
    {KV_ROW(ALARM_STRUCTURE, wSpecificAlarmCounts), .kind = Kind::kRaw, .element = 2},
};
constexpr Section kAlarm{.label = "ALARM_STRUCTURE", .size = sizeof(ALARM_STRUCTURE), .fields = kAlarmFields};

constexpr Field kSkeldFields[] = {
    KV_FIELD_INTEGER(SKELD_BACKPLANE_INFO, bApplicationFWVersion),
    KV_FIELD_INTEGER(SKELD_BACKPLANE_INFO, bBootloaderFWVersion),
    KV_FIELD_INTEGER(SKELD_BACKPLANE_INFO, bType),
    KV_FIELD_INTEGER(SKELD_BACKPLANE_INFO, bPICInBootloader),
    KV_FIELD_TEXT(SKELD_BACKPLANE_INFO, sProductString),
};
constexpr Section kSkeld{.label = "SKELD_BACKPLANE_INFO", .size = sizeof(SKELD_BACKPLANE_INFO), .fields = kSkeldFields};

constexpr Value kProgrammingValues[] = {
    {.value = 0, .text = "Programming Update is not supported"},
    {.value = 1, .text = "Programming Update supported while Devices remain online"},
    {.value = 2, .text = "Programming Update supported while Devices are offline"},
    {.value = 3, .text = "Programming Update support is Vendor Specific"},
};
// A capability value above 3 has no row and falls back to the "Unknown" text.
constexpr ValueTable kProgramming{.values = kProgrammingValues, .other = "Unknown"};

constexpr Field kUBMFields[] = {
    KV_FIELD_TEXT(UBM_BACKPLANE_INFO, sProductString),
    KV_FIELD_INTEGER(UBM_BACKPLANE_INFO, bImageVersionMajor),
    KV_FIELD_INTEGER(UBM_BACKPLANE_INFO, bImageVersionMinor),
    KV_FIELD_TEXT(UBM_BACKPLANE_INFO, sPartNumber),
    KV_FIELD_INTEGER(UBM_BACKPLANE_INFO, wPCIVendorID),
    KV_FIELD_INTEGER(UBM_BACKPLANE_INFO, dwManagerDeviceCode),
    {KV_ROW(UBM_BACKPLANE_INFO, bProgrammingCapabilities), .kind = Kind::kInteger, .values = &kProgramming},
};
constexpr Section kUBM{.label = "UBM_BACKPLANE_INFO", .size = sizeof(UBM_BACKPLANE_INFO), .fields = kUBMFields};

// Maps an offset field locates: one bit (or byte) per M / 8 of the devices.
constexpr Located kDeviceMap{.as = Kind::kPdBitmap,
                             .count_at = offsetof(SENSE_BUS_PARAMETERS, wMaximumPhysicalDevicesSupported),
                             .count_width = 2,
                             .divisor = 8};
// Has the same extent as kDeviceMap but is shown as raw bytes; the bus and box maps use it. With
// 256 supported devices the map takes 256 / 8 = 32 bytes.
constexpr Located kRawDeviceMap{.as = Kind::kRaw,
                                .count_at = offsetof(SENSE_BUS_PARAMETERS, wMaximumPhysicalDevicesSupported),
                                .count_width = 2,
                                .divisor = 8};

// Tells whether the reply's own fixed length reaches the bay-bitmap fields. The comparison is
// strict because a length equal to kBayBitmapAt ends just before the first of them. A zeroed
// buffer has length 0, so the fields are then left out.
bool bay_bitmap_fields(Bytes b) { return b.u32(kFixedLengthAt) > kBayBitmapAt; }

// The module block at wOffsetToElementTypeModules: fan and power-supply
// counts, then their status bytes from the block's byte 16.
constexpr Value kModuleStatusValues[] = {{.value = 0, .text = "OK"},
                                         {.value = 1, .text = "Degraded"},
                                         {.value = 2, .text = "Failed"},
                                         {.value = 3, .text = "Missing"}};
// Needs no fallback text: module_rows masks the status to two bits, and the four rows cover 0 to
// 3.
constexpr ValueTable kModuleStatus{.values = kModuleStatusValues};

// Writes one row per status byte, numbered from 0 within its own table, so fans and power supplies
// each start at module 0. With a count of 0 the loop adds no rows.
void module_rows(PDIAG_REPORT r, const char* name, Bytes statuses) {
    KV_DIAG_BLOCK(r->in_table, START_DIAG_RAW_TABLE(r, name, statuses.p, 1, statuses.n, nullptr),
                  END_DIAG_RAW_TABLE(r, name, statuses.p, 1, statuses.n, nullptr)) {
        for (uint32_t i = 0; i < statuses.n; ++i) {
            KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) {
                DIAG_TABLE_INTEGER(r, "Module ", i, 2);
                // Only the low two bits select the text: a byte of 0x06 gives 2, "Failed". The
                // upper bits still show in the raw bytes handed to the table.
                DIAG_TABLE_STRG(r, "Status", value_text(kModuleStatus, statuses.p[i] & 0x3));
            }
        }
    }
}

// Custom emitter for wOffsetToElementTypeModules. It prints the offset itself, then follows it to
// the block, whose length depends on the two counts in its first bytes. With 4 fans and 2 power
// supplies the block is 16 + 4 + 2 = 22 bytes: fan statuses at 16 to 19 and power-supply statuses
// at 20 and 21.
void modules(PDIAG_REPORT r, Bytes b, const Field& f) {
    const uint32_t o = b.u16(f.offset);
    DIAG_INTEGER(r, DC_GetPropertyReadableName(r, f.name), o, 2, nullptr);
    // An offset of 0 means there is no module block. It has been printed by now, so the report
    // still shows the field.
    if (o == 0) return;
    // Each count is a single byte, so the block length below is at most 16 + 255 + 255 = 526 and
    // cannot overflow.
    const uint32_t fans = b.u8(o), psus = b.u8(o + 1);
    // Only a block that lies wholly inside the buffer is read.
    const Bytes block = b.sub(o, kModuleStatusAt + fans + psus);
    if (!block.p) return;
    _DIAG_RAW(r, "Extended Box Map", block.p, 1, block.n, nullptr);
    // The raw part of this table is just the two count bytes at the start of the block; the rows
    // below spell out the same two values.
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
    // Both ranges lie inside block, whose length was computed from the same counts.
    module_rows(r, "Fan Statuses", block.sub(kModuleStatusAt, fans));
    // The power-supply statuses have no offset of their own: they follow the last fan status, so
    // their start moves with the fan count.
    module_rows(r, "PSU Statuses", block.sub(kModuleStatusAt + fans, psus));
}

// The bay bitmap after the last field, where the fixed length reaches its offset.
void bay_bitmap(PDIAG_REPORT r, Bytes b, const Field&) {
    // The row for this emitter in kBusFields has no condition, so the test applied to the two
    // fields before it is repeated here.
    if (!bay_bitmap_fields(b)) return;
    const uint32_t at = b.u16(kBayBitmapAt);
    const Bytes map = b.sub(at, kBayBitmapBytes);
    // Offset 0 has to be refused explicitly, since it would otherwise select the first 48 bytes of
    // the structure as the bitmap. A bitmap that does not fit in the buffer whole is left out
    // rather than cut short.
    if (at == 0 || !map.p) return;
    _DIAG_SE_BAY_BITMAP_TABLE(r, "Bay Bitmap", map.p, map.n, nullptr);
}

// The rows stand in report order, and moving one moves its output. A gate judges the controller,
// whereas a when condition judges the reply's bytes. wConnectionFlags is listed twice with
// opposite gates, so that it is decoded by one table or the other. Nested rows place a
// sub-structure at its offset, and the sub-structure's own table counts from there. The last row
// has neither offset nor width because bay_bitmap finds its data itself.
constexpr Field kBusFields[] = {
    {.offset = offsetof(SENSE_BUS_PARAMETERS, BOX_INQUIRY_DATA),
     .name = "BOX_INQUIRY_DATA",
     .kind = Kind::kNested,
     .nested = &kBoxInquiry},
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bInquiryValid),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwInstalledDriveMap),
    {KV_ROW(SENSE_BUS_PARAMETERS, wHotPlugCount), .kind = Kind::kRaw, .element = 2},
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bPhysicalBox),
    {.offset = offsetof(SENSE_BUS_PARAMETERS, ALARM_STRUCTURE),
     .name = "ALARM_STRUCTURE",
     .kind = Kind::kNested,
     .nested = &kAlarm},
    {KV_ROW(SENSE_BUS_PARAMETERS, wConnectionFlags), .kind = Kind::kBitTable, .bits = &kConnectionSAS,
     .gate = controller_sas},
    {KV_ROW(SENSE_BUS_PARAMETERS, wConnectionFlags), .kind = Kind::kBitTable, .bits = &kConnectionParallel,
     .gate = controller_not_sas},
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bSCSIDeviceRevision),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bFanStatus),
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, bMoreInquiryData),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwSCSIDeviceType),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwBusMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwInterruptCount),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwUltraBusFaults),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bSCSIInitiatorID),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bSCSITargetID),
    KV_FIELD_TEXT(SENSE_BUS_PARAMETERS, sPhysicalPort),
    {KV_ROW(SENSE_BUS_PARAMETERS, pbBigInstalledDriveMap), .kind = Kind::kPdBitmap},
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, pbBigBusMap),
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, pbBigBoxMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bInstalledBoxMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bMoreConnectionFlags),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bBayCount),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bExpanderCount),
    KV_FIELD_TEXT(SENSE_BUS_PARAMETERS, sChassisSerialNumber),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwFastBusFaults),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwUltra2BusFaults),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwUltra3BusFaults),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwUltra320BusFaults),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bSEPCount),
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, bSEPDeviceTypes),
    {KV_ROW(SENSE_BUS_PARAMETERS, wSEPDeviceNumbers), .kind = Kind::kRaw, .element = 2},
    {KV_ROW(SENSE_BUS_PARAMETERS, wExpanderDeviceNumbers), .kind = Kind::kRaw, .element = 2},
    {KV_ROW(SENSE_BUS_PARAMETERS, wOffsetToExtendedInstalledDriveMap), .kind = Kind::kLocated, .located = &kDeviceMap},
    {KV_ROW(SENSE_BUS_PARAMETERS, wOffsetToExtendedBusMap), .kind = Kind::kLocated, .located = &kRawDeviceMap},
    {KV_ROW(SENSE_BUS_PARAMETERS, wOffsetToExtendedBoxMap), .kind = Kind::kLocated, .located = &kRawDeviceMap},
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwTotalStructureLength),
    {KV_ROW(SENSE_BUS_PARAMETERS, wOffsetToElementTypeModules), .kind = Kind::kCustom, .emit = modules},
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, wMaximumPhysicalDevicesSupported),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bIOModulePresentMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bActiveIOModuleNumber),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bIOModuleFailureMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bRedundantPathPresentMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bRedundantPathFailureMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bActivePathNumber),
    {KV_ROW(SENSE_BUS_PARAMETERS, sMultiPathPort), .kind = Kind::kTextList, .element = 2},
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, bMultiPathBox),
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, pbZonedInEnclosureBayMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwFixedStructureLength),
    {KV_ROW(SENSE_BUS_PARAMETERS, wBigHotPlugCount), .kind = Kind::kRaw, .element = 2},
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, pbSwitchName),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, wSwitchPort),
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, pbAlternatePathsSwitchName),
    KV_FIELD_RAW(SENSE_BUS_PARAMETERS, pbAlternatePathsSwitchPort),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, dwIOModuleErrorMap),
    {KV_ROW(SENSE_BUS_PARAMETERS, pqwExpanderErrorInfo), .kind = Kind::kRaw, .element = 8},
    {.offset = offsetof(SENSE_BUS_PARAMETERS, SKELD_BACKPLANE_INFO),
     .name = "SKELD_BACKPLANE_INFO",
     .kind = Kind::kNested,
     .nested = &kSkeld},
    {KV_ROW(SENSE_BUS_PARAMETERS, sLongConnectorName), .kind = Kind::kTextList, .element = 8},
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bActivePathMap),
    KV_FIELD_INTEGER(SENSE_BUS_PARAMETERS, bConnectorMap),
    {.offset = offsetof(SENSE_BUS_PARAMETERS, ubmBackplaneInfo),
     .name = "UBM_BACKPLANE_INFO",
     .kind = Kind::kNested,
     .nested = &kUBM},
    {.offset = kBayBitmapAt,
     .width = 2,
     .name = "wOffsetToBayBitmap",
     .kind = Kind::kInteger,
     .when = bay_bitmap_fields},
    {KV_ROW(SENSE_BUS_PARAMETERS, wSizeofBayBitmap), .kind = Kind::kInteger, .when = bay_bitmap_fields},
    {.name = "Bay Bitmap", .kind = Kind::kCustom, .emit = bay_bitmap},
};
// The section covers the whole structure, so the buffer passed with it must hold kBusSize bytes,
// including any block that one of the offset fields points to.
constexpr Section kBus{.label = "SENSE_BUS_PARAMETERS", .size = kBusSize, .fields = kBusFields};

// Enclosure messages in their order: a condition over the buffer, the severity and the text.
struct EnclosureMessage {
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // this also lets the table be constexpr. It gets the whole reply, not one field.
    bool (*holds)(Bytes b);
    // One of the DIAG_SEVERITY values, passed on unchanged together with the text.
    uint8_t severity;
    const char* text;
};
// The alarm structure is nested, so the three readers below add a member's offset to this one.
constexpr uint32_t kAlarmAt = offsetof(SENSE_BUS_PARAMETERS, ALARM_STRUCTURE);
uint8_t alarm(Bytes b) { return b.u8(kAlarmAt + offsetof(ALARM_STRUCTURE, bAlarmStatus)); }
uint8_t temperature(Bytes b) { return b.u8(kAlarmAt + offsetof(ALARM_STRUCTURE, bTempStatus)); }
// The mask that says which alarm readings count. The messages test bit 0x1 for fans, 0x2 for
// temperature and 0x8 for power supplies before they look at the matching status.
uint8_t valid(Bytes b) { return b.u8(kAlarmAt + offsetof(ALARM_STRUCTURE, bValidAlarmBits)); }
// The conditions are independent except for the temperature pair, where the warning excludes the
// critical bit. With valid bit 0x2 set, a temperature status of 0x3 gives only the critical
// message and 0x1 only the warning. Both fan messages depend on valid bit 0x1, though the degraded
// state is alarm bit 0x20, so an alarm status of 0x21 raises both. With the valid byte at 0, none
// of the five alarm messages holds, whatever the statuses say.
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

// Opens no messages block of its own, so the caller must have one open. The buffer must hold
// kBusSize bytes, because the conditions read fields throughout the structure.
void _DC_GenerateStorageEnclosureDiagnosticMessagesReport(PDIAG_REPORT r, const _DC_device_descriptor* enclosure,
                                                          const uint8_t* bus) {
    using namespace kv::diag;
    const kv::Bytes b{bus, kBusSize};
    // A message is handed over even when its condition is false, with 0 in place of 1, so
    // _DIAG_MESG sees the whole table in the same order for each enclosure.
    for (const EnclosureMessage& m : kMessages) _DIAG_MESG(r, enclosure, m.holds(b) ? 1 : 0, m.severity, m.text);
}

// Emits the messages in a block that is closed before the field section begins. It reads nothing
// from the enclosure: the caller supplies the reply, and must have opened the surrounding
// structures.
void _DC_GenerateStorageEnclosureDiagnosticReport(PDIAG_REPORT r, const _DC_device_descriptor* enclosure,
                                                  const uint8_t* bus) {
    using namespace kv::diag;
    PCDA h = r->controller_handle;
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {
        _DC_GenerateStorageEnclosureDiagnosticMessagesReport(r, enclosure, bus);
    }
    OV_RequestStorageEnclosureInfo(h);
    // The gates on wConnectionFlags need this buffer while emit_section runs. controller_sas
    // requests it as well, so the gates also work when evaluated from elsewhere.
    OV_RequestIdentifyControllerBuffer(h);
    emit_section(r, kBus, kv::Bytes{bus, kBusSize});
}

// Opens the device, reports its structures in a block that closes again, then opens the list of
// child devices and returns. Each call needs a matching end call, or the list and the device stay
// open.
void _DC_StartStorageEnclosureDiagnosticReport(PDIAG_REPORT r, uint16_t e) {
    using namespace kv::diag;
    PCDA h = r->controller_handle;
    // Identifies the enclosure to the messages; start_device takes the type and number separately.
    const _DC_device_descriptor enclosure{.device_type = DC_DEVICE_STORAGE_ENCLOSURE, .device_number = e};
    start_device(r, DC_DEVICE_STORAGE_ENCLOSURE, e);
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        // Zeroed on allocation because the result of the read is ignored: whatever the read does
        // not fill is reported as zeros, not as leftover memory.
        kv::OvPtr<uint8_t> bus(static_cast<uint8_t*>(kv::alloc_zeroed(kBusSize)));
        KV_ASSERT_TEXT(bus != nullptr, "sense_bus_parameters_buffer != ((void *)0)",
                       "Failed to allocate buffer for sense bus params");
        // Without a buffer the enclosure's messages and fields are left out, but the blocks still
        // open and close, so the end call and the child devices work as usual.
        if (bus) {
            // The result is not looked at: a failed read reports zeros.
            _OV_BMICHelperReadBuffer(kv::controller_of(h), BMIC_SENSE_BUS_PARAMETERS, e & 0xFF, 0, bus.get(), kBusSize);
            // This also runs after a failed read. With a buffer of zeros no condition in kMessages
            // holds, modules stops after printing offset 0, and the bay bitmap is skipped.
            _DC_GenerateStorageEnclosureDiagnosticReport(r, &enclosure, bus.get());
        }
    }
    // Comes after the structures block has closed, so the child list stands beside it and not
    // inside it. It is opened even when the allocation failed, because the end function closes it
    // unconditionally.
    start_device_structures(r);
}

void _DC_EndStorageEnclosureDiagnosticReport(PDIAG_REPORT r, uint16_t e) {
    using namespace kv::diag;
    // Closes in the reverse order of opening: the child list lies inside the device, so it has to
    // end first.
    end_device_structures(r);
    end_device(r, DC_DEVICE_STORAGE_ENCLOSURE, e);
}

}  // extern "C"
