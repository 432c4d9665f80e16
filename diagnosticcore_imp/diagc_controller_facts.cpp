// The buffers that follow the feature pages: the identification-LED record,
// the sensors, the manufacturing data, the out-of-band interface, the managed
// NVMe drives and the SPDM information.
#include <cstdio>
#include <cstring>

#include "diagc_controller.h"
#include "diagc_fields.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"

namespace {

using namespace kv::diag;


// One flag byte per drive, inside the 1,024 bytes.
constexpr Located kExtendedMaintenanceFlags{
    .as = Kind::kRaw,
    .count_at = offsetof(MAINTENANCE_OPERATION, wMaximumPhysicalDevicesSupported),
    .count_width = sizeof(MAINTENANCE_OPERATION::wMaximumPhysicalDevicesSupported),
};
// The extended flags are reached through the offset the record itself carries, while their number
// comes from wMaximumPhysicalDevicesSupported, so that row both reports a value and sizes another.
// The lengths at the end are reported only and bound nothing here.
constexpr Field kMaintenanceFields[] = {
    KV_FIELD_INTEGER(MAINTENANCE_OPERATION, dwDuration),
    KV_FIELD_INTEGER(MAINTENANCE_OPERATION, dwElapsed),
    KV_FIELD_RAW(MAINTENANCE_OPERATION, pbMaintenanceFlags),
    {KV_ROW(MAINTENANCE_OPERATION, wOffsetToExtendedMaintenanceFlags),
     .kind = Kind::kLocated,
     .located = &kExtendedMaintenanceFlags},
    KV_FIELD_INTEGER(MAINTENANCE_OPERATION, wMaximumPhysicalDevicesSupported),
    KV_FIELD_INTEGER(MAINTENANCE_OPERATION, dwTotalStructureLength),
    KV_FIELD_INTEGER(MAINTENANCE_OPERATION, dwFixedStructureLength),
};

// Sensors: the list, each sensor, and inside each its status and class
// information (the one buffer three levels deep).
constexpr Value kOverallValues[] = {{.value = kSensorIndexInvalid, .text = "Overall"}};
// Only the invalid index is given a text; an ordinary sensor index matches no value and there is
// no fallback, so it has no description.
constexpr ValueTable kOverall{.values = kOverallValues};
// Offsets count from the start of the status record, which kSensorFields places at offset 0 of
// each sensor.
constexpr Field kSensorStatusFields[] = {
    {KV_ROW(SENSOR_STATUS, index), .kind = Kind::kInteger, .values = &kOverall},
    KV_FIELD_INTEGER(SENSOR_STATUS, over_critical),
    KV_FIELD_INTEGER(SENSOR_STATUS, over_caution),
    KV_FIELD_INTEGER(SENSOR_STATUS, over_warning),
    KV_FIELD_INTEGER(SENSOR_STATUS, reading),
};
constexpr Section kSensorStatus{
    .label = "SENSOR_STATUS", .size = sizeof(SENSOR_STATUS), .fields = kSensorStatusFields};
constexpr Field kTemperatureFields[] = {
    KV_FIELD_INTEGER(TEMPERATURE_CLASS_INFO, critical),       KV_FIELD_INTEGER(TEMPERATURE_CLASS_INFO, caution),
    KV_FIELD_INTEGER(TEMPERATURE_CLASS_INFO, warning),        KV_FIELD_INTEGER(TEMPERATURE_CLASS_INFO, max_continuous),
    KV_FIELD_INTEGER(TEMPERATURE_CLASS_INFO, thermal_event),  KV_FIELD_INTEGER(TEMPERATURE_CLASS_INFO, return_thermal_event),
};
constexpr Section kTemperature{
    .label = "TEMPERATURE_CLASS_INFO", .size = sizeof(TEMPERATURE_CLASS_INFO), .fields = kTemperatureFields};
// Used both by the class text and by temperature_class, so the name shown and the layout chosen
// for class_info cannot disagree.
constexpr uint8_t kClassTemperature = 0;
constexpr Value kClassValues[] = {{.value = kClassTemperature, .text = "Temperature"}, {.value = 1, .text = "Power"}};
// Class 1 reads "Power" and class 2 "Unknown", yet both have their class_info shown raw: only
// class 0 has a decoded layout.
constexpr ValueTable kClasses{.values = kClassValues, .other = "Unknown"};
// The offset is relative to one SENSOR_INFO, so the view must start at the sensor and not at the
// head of the list.
bool temperature_class(kv::Bytes sensor) { return sensor.u8(offsetof(SENSOR_INFO, class_type)) == kClassTemperature; }
// Defined as the exact opposite, so one and only one of the two class_info rows applies to a
// sensor.
bool other_class(kv::Bytes sensor) { return !temperature_class(sensor); }
// The last two rows cover the same class_info bytes: decoded as a nested TEMPERATURE_CLASS_INFO
// for class 0, raw for any other class. A new decoded class needs its own condition and must be
// taken out of other_class, or its bytes would be shown twice.
constexpr Field kSensorFields[] = {
    {.offset = 0, .name = "SENSOR_STATUS", .kind = Kind::kNested, .nested = &kSensorStatus},
    KV_FIELD_INTEGER(SENSOR_INFO, type),
    {KV_ROW(SENSOR_INFO, class_type), .kind = Kind::kInteger, .values = &kClasses},
    KV_FIELD_INTEGER(SENSOR_INFO, location),
    {KV_ROW(SENSOR_INFO, unit), .kind = Kind::kText},
    KV_FIELD_INTEGER(SENSOR_INFO, flags),
    KV_FIELD_INTEGER(SENSOR_INFO, max_since_poweron),
    KV_FIELD_INTEGER(SENSOR_INFO, failed_count),
    {.offset = offsetof(SENSOR_INFO, class_info),
     .name = "TEMPERATURE_CLASS_INFO",
     .kind = Kind::kNested,
     .nested = &kTemperature,
     .when = temperature_class},
    {KV_ROW(SENSOR_INFO, class_info), .kind = Kind::kRaw, .when = other_class},
};
// holds_buffers is set because rows of this section open sections themselves; the status and
// temperature sections, which hold plain values, leave it unset.
constexpr Section kSensor{
    .label = "SENSOR_INFO", .size = sizeof(SENSOR_INFO), .fields = kSensorFields, .holds_buffers = true};
// Sensors follow the 12-byte fixed part at a stride of 47 bytes, so the third starts at 12 + 2 *
// 47 = 106. The stride is sizeof(SENSOR_INFO); size_of_sensor_info is shown but does not affect
// the stepping.
constexpr Field kSensorsFields[] = {
    KV_FIELD_INTEGER(SENSE_SENSORS_INFO_FIXED, number_of_sensors),
    KV_FIELD_INTEGER(SENSE_SENSORS_INFO_FIXED, version),
    KV_FIELD_INTEGER(SENSE_SENSORS_INFO_FIXED, size_of_sensor_info),
    {.offset = sizeof(SENSE_SENSORS_INFO_FIXED),
     .name = "SENSOR_INFO",
     .kind = Kind::kNested,
     .nested = &kSensor,
     .stride = sizeof(SENSOR_INFO),
     .count_at = offsetof(SENSE_SENSORS_INFO_FIXED, number_of_sensors),
     .count_width = sizeof(SENSE_SENSORS_INFO_FIXED::number_of_sensors)},
};

// Default manufacturing data: the three part and serial texts carry their text as description.
using DMD = DEFAULT_MANUFACTURING_DATA;
constexpr Field kDefaultManufacturingFields[] = {
    KV_FIELD_RAW(DMD, WWID),
    {KV_ROW(DMD, serial_number), .kind = Kind::kRaw, .describe = describe_as_text},
    {KV_ROW(DMD, spare_part_number), .kind = Kind::kRaw, .describe = describe_as_text},
    KV_FIELD_RAW(DMD, wellness_log),
    KV_FIELD_INTEGER(DMD, revision),
    {KV_ROW(DMD, part_number), .kind = Kind::kRaw, .describe = describe_as_text},
};
constexpr Section kDefaultManufacturing{
    .label = "DEFAULT_MANUFACTURING_DATA", .size = sizeof(DMD), .fields = kDefaultManufacturingFields};
// The OEM form is not decoded: one raw row spans the whole structure.
constexpr Field kManufacturingFields[] = {
    {.offset = 0, .width = sizeof(MANUFACTURING_DATA), .name = "reserved", .kind = Kind::kRaw}};
constexpr Section kManufacturing{
    .label = "MANUFACTURING_DATA", .size = sizeof(MANUFACTURING_DATA), .fields = kManufacturingFields};

constexpr Value kInterfaceValues[] = {
    {.value = 255, .text = "Disabled"}, {.value = 1, .text = "PBSI"}, {.value = 2, .text = "MCTP"}};
// Shared by the active and the pending type, so both use the same wording; a code such as 3 reads
// "Unknown".
constexpr ValueTable kInterfaces{.values = kInterfaceValues, .other = "Unknown"};
constexpr Field kOOBFields[] = {
    {KV_ROW(OOB_MESSAGE_INTERFACE, bActiveInterfaceType), .kind = Kind::kInteger, .values = &kInterfaces},
    KV_FIELD_INTEGER(OOB_MESSAGE_INTERFACE, bActiveI2cConfiguration),
    KV_FIELD_INTEGER(OOB_MESSAGE_INTERFACE, bActiveI2cSlaveAddress),
    KV_FIELD_INTEGER(OOB_MESSAGE_INTERFACE, bActiveReserved),
    {KV_ROW(OOB_MESSAGE_INTERFACE, bPendingInterfaceType), .kind = Kind::kInteger, .values = &kInterfaces},
    KV_FIELD_INTEGER(OOB_MESSAGE_INTERFACE, bPendingI2cConfiguration),
    KV_FIELD_INTEGER(OOB_MESSAGE_INTERFACE, bPendingI2cSlaveAddress),
    KV_FIELD_INTEGER(OOB_MESSAGE_INTERFACE, bPendingReserved),
};

using NVMe = CTRL_MANAGED_NVME_DRIVE_INFO;
using NVMeList = CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER;
constexpr Field kNVMeDriveFields[] = {
    KV_FIELD_INTEGER(NVMe, wSegment), KV_FIELD_INTEGER(NVMe, bBus),      KV_FIELD_INTEGER(NVMe, bDevice),
    KV_FIELD_INTEGER(NVMe, bFunction), KV_FIELD_INTEGER(NVMe, bPALIndex), {KV_ROW(NVMe, bSlotLabel), .kind = Kind::kText},
};
constexpr Section kNVMeDrive{
    .label = "CTRL_MANAGED_NVME_DRIVE_INFO", .size = sizeof(NVMe), .fields = kNVMeDriveFields};
// Drives start after the 8-byte header, 20 bytes apart, so the third is at 8 + 2 * 20 = 48.
// bDeviceCount alone sets how many are listed; dwBytesThatFollow is only reported.
constexpr Field kNVMeListFields[] = {
    KV_FIELD_INTEGER(NVMeList, dwBytesThatFollow),
    KV_FIELD_INTEGER(NVMeList, bDeviceCount),
    {.offset = sizeof(NVMeList),
     .name = "CTRL_MANAGED_NVME_DRIVE_INFO",
     .kind = Kind::kNested,
     .nested = &kNVMeDrive,
     .stride = sizeof(NVMe),
     .count_at = offsetof(NVMeList, bDeviceCount),
     .count_width = sizeof(NVMeList::bDeviceCount)},
};

constexpr Field kSPDMInfoFields[] = {
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, bEID),
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, dwConnectionState),
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, bSPDMVersion),
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, bCTExponent),
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, dwFlags),
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, bMeasurementSpec),
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, dwHashAlgoBitMask),
    KV_FIELD_INTEGER(SPDM_CONTROLLER_INFO, dwBaseHashAlgorithm),
};
constexpr Section kSPDMInfo{
    .label = "SPDM_CONTROLLER_INFO", .size = sizeof(SPDM_CONTROLLER_INFO), .fields = kSPDMInfoFields};
constexpr Value kSlotValues[] = {{.value = kSPDMSlotSealed, .text = "Valid and Sealed"}, {.value = 1, .text = "Available"}};
// Without a fallback, a status that is neither of the two values has no text.
constexpr ValueTable kSlotStates{.values = kSlotValues};
constexpr Field kSlotFields[] = {{KV_ROW(SPDM_SLOT_INFO, bSlotStatus), .kind = Kind::kInteger, .values = &kSlotStates}};
// A slot whose read failed: its zeros claim no state.
constexpr Field kUnreadSlotFields[] = {{KV_ROW(SPDM_SLOT_INFO, bSlotStatus), .kind = Kind::kInteger}};
// The raw row covers the whole bCertificateChain array and is not cut to dwLength.
constexpr Field kChainFields[] = {
    KV_FIELD_INTEGER(SPDM_CERTIFICATE_CHAIN_INFO, dwLength),
    KV_FIELD_RAW(SPDM_CERTIFICATE_CHAIN_INFO, bCertificateChain),
};
constexpr Field kAuthorityKeyFields[] = {KV_FIELD_RAW(SPDM_AUTHORITY_KEY_IDENTIFIER, bAuthorityKeyIdentifier)};
constexpr Section kAuthorityKey{.label = "SPDM_AUTHORITY_KEY_IDENTIFIER",
                                .size = sizeof(SPDM_AUTHORITY_KEY_IDENTIFIER),
                                .fields = kAuthorityKeyFields};


// SPDM support bits.
constexpr uint32_t kSPDMControllerInfo = 1u << 0, kSPDMSlots = 1u << 1, kSPDMChains = 1u << 2,
                   kSPDMAuthorityKey = 1u << 5;
// The longest label, "SPDM CERTIFICATE CHAIN INFO Slot #", has 34 characters; three digits for the
// largest uint8_t and the terminator make exactly 38. A longer label would be truncated by
// snprintf.
constexpr size_t kSPDMLabelSize = 38;

// The single place where the OEM identifier picks the form. Both manufacturing_buffer and
// manufacturing_data go through it, so the label and size the buffer is opened with match the rows
// written into it.
const Section& manufacturing_section(PCDA controller) {
    return _OV_GetControllerOEMID(controller) ? kManufacturing : kDefaultManufacturing;
}

// The sum is done in 64 bits and only then capped. Two sensors give 12 + 2 * 47 = 106, while a
// count of 0xFFFFFFFF passes 200 billion and becomes UINT32_MAX, where 32-bit arithmetic would
// have wrapped to a misleading small size.
uint32_t counted_size(uint64_t fixed, uint64_t count, uint64_t entry) {
    return static_cast<uint32_t>(kv::min_of<uint64_t>(fixed + count * entry, UINT32_MAX));
}

}  // namespace

namespace kv::diag {

void maintenance_operation_fields(PDIAG_REPORT report, Bytes record) {
    // The null pointer, not the length, marks a missing record; it is logged and no field is
    // written.
    if (!record.p) {
        KV_ASSERT_LINE("_DC_GenerateControllerMaintenanceOperationDiagnosticReport", __LINE__, "cmd_buf != ((void *)0)",
                       "Failed to get LED info");
        return;
    }
    emit_fields(report, kMaintenanceFields, record);
}

// Uses the same count field and entry size as the nested row of kSensorsFields; changing one
// without the other would make the opened size disagree with the sensors listed.
uint32_t sensors_size(Bytes buffer) {
    return counted_size(sizeof(SENSE_SENSORS_INFO_FIXED), buffer.u32(offsetof(SENSE_SENSORS_INFO_FIXED, number_of_sensors)),
                        sizeof(SENSOR_INFO));
}
void sense_sensors(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kSensorsFields, buffer); }

// A reply without drives may stop after its length field: it counts none.
uint32_t managed_nvme_size(Bytes buffer) {
    // The count is a single byte, so the largest result is 8 + 255 * 20 = 5108 and the cap is
    // never reached here.
    return counted_size(sizeof(NVMeList), buffer.u8(offsetof(NVMeList, bDeviceCount)), sizeof(NVMe));
}
void managed_nvme_drive_info_list(PDIAG_REPORT report, Bytes buffer) {
    // Declared outside the if because buffer may be pointed at it, and the view has to stay valid
    // through emit_fields.
    uint8_t header[sizeof(NVMeList)] = {};
    // A short reply is copied into a zeroed header, so the bytes it lacks, the device count among
    // them, read as 0 and no drive is listed. A null view is passed on unchanged.
    if (buffer.p && buffer.n < sizeof header) {
        std::memcpy(header, buffer.p, buffer.n);
        buffer = {header, sizeof header};
    }
    emit_fields(report, kNVMeListFields, buffer);
}

// The label points to a string literal, so the returned value may outlive this call.
Opened manufacturing_buffer(PCDA controller) {
    const Section& s = manufacturing_section(controller);
    return {s.label, s.size};
}
void manufacturing_data(PDIAG_REPORT report, Bytes buffer) {
    // The null test has to come first, since the controller handle that selects the form is read
    // through report.
    if (report) emit_fields(report, manufacturing_section(report->controller_handle).fields, buffer);
}

void oob_message_interface(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kOOBFields, buffer); }

}  // namespace kv::diag

// Each support bit is tested on its own, except that chains are only reached inside the slot loop.
// A support value of 0x07 gives the controller information, the slots and their chains; 0x04 alone
// gives nothing.
void kv::diag::spdm_buffers(PDIAG_REPORT report, uint32_t support) {
    if (!report) return;
    PCDA cda = report->controller_handle;
    if (support & kSPDMControllerInfo) {
        uint8_t info[sizeof(SPDM_CONTROLLER_INFO)] = {};
        // The result is not tested: if the request writes nothing, the section shows the zeros set
        // above.
        OV_RequestSPDMControllerInfo(cda, info);
        emit_section(report, kSPDMInfo, {info, sizeof info});
    }
    if (support & kSPDMSlots) {
        for (uint8_t slot = 0; slot < kSPDMSlotCount; ++slot) {
            char label[kSPDMLabelSize] = {};
            snprintf(label, sizeof label, "SPDM SLOT INFO Slot #%u", static_cast<unsigned>(slot));
            uint8_t status[sizeof(SPDM_SLOT_INFO)] = {};
            // A slot that could not be read is not sealed: no state text, no chain.
            const bool read = OV_RequestSPDMSlotInfo(cda, slot, status) != 0;
            // The section borrows label and status, so it has to be emitted before label is reused
            // for the chain below.
            const Section slot_section{.label = label,
                                       .size = sizeof status,
                                       .fields = read ? std::span<const Field>(kSlotFields) : kUnreadSlotFields,
                                       .literal = true};
            emit_section(report, slot_section, {status, sizeof status});
            // The chain is requested only when the slot was read, the chain bit is set and the
            // slot is sealed; otherwise the loop moves on to the next slot.
            if (!read || !(support & kSPDMChains) || status[0] != kSPDMSlotSealed) continue;
            kv::OvPtr<uint8_t> chain(static_cast<uint8_t*>(KV_MALLOC(sizeof(SPDM_CERTIFICATE_CHAIN_INFO))));
            // A failed allocation costs only this slot's chain, and the remaining slots are still
            // reported.
            if (!chain) continue;
            // The allocation is not assumed to be zeroed. As the result of the request below is
            // not tested, bytes it leaves unwritten are reported as zeros and not as leftover heap
            // contents.
            std::memset(chain.get(), 0, sizeof(SPDM_CERTIFICATE_CHAIN_INFO));
            std::memset(label, 0, sizeof label);
            snprintf(label, sizeof label, "SPDM CERTIFICATE CHAIN INFO Slot #%u", static_cast<unsigned>(slot));
            OV_RequestSPDMCertificateChainInfo(cda, slot, chain.get());
            // The name and the bytes are both borrowed, from label and chain, and both last until
            // the end of this pass.
            const Section chain_section{
                .label = label, .size = sizeof(SPDM_CERTIFICATE_CHAIN_INFO), .fields = kChainFields, .literal = true};
            emit_section(report, chain_section, {chain.get(), chain_section.size});
        }
    }
    if (support & kSPDMAuthorityKey) {
        uint8_t key[sizeof(SPDM_AUTHORITY_KEY_IDENTIFIER)] = {};
        // Unlike the controller information, this section appears only when the read succeeded, so
        // a failure leaves no zeroed key in the report.
        if (OV_RequestSPDMAuthorityKeyIdentifier(cda, key)) emit_section(report, kAuthorityKey, {key, sizeof key});
    }
}
