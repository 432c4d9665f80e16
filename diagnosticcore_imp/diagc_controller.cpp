// The controller section: its messages, then every controller buffer in one
// fixed order, then the list of its child devices, which the walk fills.
//
// Each buffer is one row of kBuffers: where its bytes come from, when it is
// reported and what reports its fields. The driver opens and closes every
// buffer under its label and size; a row reports its fields through .fields (a
// field table for the interpreter) or .contents (a generator of
// diagc_controller.h, over a view of the bytes held). Groups that request and
// open their own buffers (encryption, managed SED, SPDM) are rows with .group.
// Feature pages are the rows of kFeaturePages, in the common page form.
#include <cstdio>
#include <cstring>

#include "diagc_controller.h"
#include "diagc_sections.h"
#include "korvn_cda.h"

namespace kv::diag {
namespace {

// The bytes of one buffer while it is reported.
struct Held {
    Bytes bytes;
    OvPtr<uint8_t> owner;         // a heap block, freed after the buffer
    uint8_t local[24] = {};       // a small temporary
    const char* label = nullptr;  // replaces the row's label when set
    uint32_t size = 0;            // replaces the row's size when non-zero
};

struct Row;
using Fetch = bool (*)(PCDA h, const Row& row, Held& held);

struct Row {
    const char* label;
    size_t slot = 0;  // of the area's copy, with .load
    uint32_t size = 0;
    bool literal = false;
    uint32_t (*condition)(PCDA) = nullptr;  // null: always reported
    // Where the bytes come from: a loader and the area's copy at .slot, a BMIC
    // read into a zeroed heap block of .size, or a fetch of its own.
    uint32_t (*load)(PCDA) = nullptr;
    uint8_t command = 0;
    Fetch fetch = nullptr;
    // What reports the fields.
    std::span<const Field> fields = {};
    Contents contents = nullptr;
    // A group of buffers the generator requests itself (no bytes, no buffer).
    void (*group)(PDIAG_REPORT) = nullptr;
};

const uint8_t* area_bytes(PCDA h) { return reinterpret_cast<const uint8_t*>(h); }

bool from_area(PCDA h, const Row& row, Held& held) {
    if (row.load) row.load(h);
    held.bytes = {area_bytes(h) + row.slot, row.size};
    return true;
}

bool from_command(PCDA h, const Row& row, Held& held) {
    held.owner = make_zeroed<uint8_t>(row.size);
    if (!held.owner) return false;
    _OV_BMICHelperReadBuffer(kv::controller_of(h), row.command, 0, 0, held.owner.get(), row.size);
    held.bytes = {held.owner.get(), row.size};
    return true;
}

void emit_buffer(PDIAG_REPORT r, const Row& row, Held& held) {
    const char* label = held.label ? held.label : row.label;
    const uint32_t size = held.size ? held.size : row.size;
    const char* shown = row.literal ? label : DC_GetPropertyReadableName(r, label);
    // The readable name lives in the report's scratch, which field names reuse.
    char name[MAX_DATA_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", shown);
    KV_DIAG_BLOCK(r->in_buffer, START_DIAG_BUFFER(r, name, size), END_DIAG_BUFFER(r, name, size)) {
        if (row.contents)
            row.contents(r, held.bytes);
        else
            emit_fields(r, row.fields, held.bytes);
    }
}

void report_row(PDIAG_REPORT r, const Row& row) {
    PCDA h = r->controller_handle;
    if (row.condition && !row.condition(h)) return;
    if (!row.label) {
        row.group(r);
        return;
    }
    Held held;
    const Fetch fetch = row.fetch ? row.fetch : row.command ? from_command : from_area;
    if (!fetch(h, row, held)) return;
    emit_buffer(r, row, held);
}

// ---- conditions

uint32_t online_activation(PCDA h) { return OV_ControllerSupportsOnlineFirmwareActivation(h) & 1; }
uint32_t lu_cache(PCDA h) { return OV_ControllerSupportsLUCache(h) != 0; }
uint32_t managed_sed(PCDA h) { return (OV_GetControllerSEDEncryptionStatus(h) & 0x20) != 0; }
uint32_t managed_nvme(PCDA h) { return OV_ControllerSupportsManagedNVMeDriveInfo(h) & 1; }

// ---- sources of their own

bool activation_status(PCDA h, const Row& row, Held& held) {
    // Always fresh: the cached status is dropped first.
    OV_UpdateControllerOnlineFirmwareActivationStatus(h);
    OV_RequestOnlineFirmwareActivationStatus(h);
    held.bytes = {area_bytes(h) + row.slot, row.size};
    return true;
}

bool activation_response(PCDA h, const Row& row, Held& held) {
    _OV_OnlineFirmwareActivationValidate(h, held.local);
    held.bytes = {held.local, row.size};
    return true;
}

bool total_board_power(PCDA h, const Row& row, Held& held) {
    OV_RequestTotalBoardPower(h, held.local, row.size);
    held.bytes = {held.local, row.size};
    return true;
}

// Heap blocks are handed over with the length that was allocated for them.
bool take(kv::Held whole, Held& held) {
    if (!whole) return false;
    held.bytes = {whole.data.get(), whole.size};
    held.owner = std::move(whole.data);
    return true;
}

bool surface_status(PCDA h, const Row&, Held& held) {
    if (take(kv::complete_surface_status(h), held)) return true;
    SC_DebugLog(1, 0, "Failed to get complete surface status buffer\n");
    return false;
}

bool sensors(PCDA h, const Row&, Held& held) {
    if (!take(kv::sensor_info(h, kSensorsAll), held)) return false;
    held.size = sensors_size(held.bytes);
    return true;
}

bool manufacturing(PCDA h, const Row& row, Held& held) {
    OV_RequestManufacturingData(h);
    const Opened opened = manufacturing_buffer(h);
    held.label = opened.label;
    held.size = opened.size;
    held.bytes = {area_bytes(h) + row.slot, opened.size};
    return true;
}

// The identification-LED record; an empty view when it could not be had, which
// the section reports as such.
bool led_record(PCDA h, const Row& row, Held& held) {
    held.owner.reset(reinterpret_cast<uint8_t*>(OV_GetIdentificationLEDInfo(h)));
    if (held.owner) held.bytes = {held.owner.get(), row.size};
    return true;
}

bool oob_interface(PCDA h, const Row& row, Held& held) {
    held.owner.reset(static_cast<uint8_t*>(OV_RequestOOBMessageInterfaceForUpdate(h)));
    if (!held.owner) return false;
    held.bytes = {held.owner.get(), row.size};
    return true;
}

bool managed_nvme_drives(PCDA h, const Row&, Held& held) {
    if (!take(kv::complete_managed_nvme_drives(h), held)) return false;
    held.size = managed_nvme_size(held.bytes);
    return true;
}

// ---- the feature pages (diagc_controller_feature_pages.cpp), in their report order

void feature_pages(PDIAG_REPORT r) {
    PCDA h = r->controller_handle;
    OV_RequestFeaturePages(h);
    for (const FeaturePage& page : kFeaturePages) emit_feature_page(r, page, feature_slot_bytes(h, page.slot));
}

// ---- the two buffers of the driver itself

constexpr Field kDefaultPowerModeFields[] = {
    {.offset = 0, .width = 1, .name = "bDefaultPowerMode", .kind = Kind::kInteger},
};
constexpr Field kTotalBoardPowerFields[] = {
    {.offset = 0, .width = 4, .name = "dwTotalBoardPower", .kind = Kind::kInteger},
};

#define KV_AREA(member) .slot = offsetof(CONTROLLER_DATA_AREA, member), .size = sizeof(CONTROLLER_DATA_AREA::member)

// The buffer order. Feature pages, encryption and managed-SED buffers are
// groups; the SPDM buffers follow the table.
const Row kBuffers[] = {
    {.label = "IDENTIFY_CONTROLLER",
     KV_AREA(identify_controller_buffer),
     .load = OV_RequestIdentifyControllerBuffer,
     .contents = identify_controller},
    {.label = "ONLINE_FIRMWARE_ACTIVATION_STATUS",
     KV_AREA(online_firmware_activation_status_buffer),
     .condition = online_activation,
     .fetch = activation_status,
     .contents = online_firmware_activation_status},
    {.label = "ONLINE_FIRMWARE_ACTIVATION_RESPONSE",
     .size = sizeof(ONLINE_FIRMWARE_ACTIVATION_RESPONSE),
     .condition = online_activation,
     .fetch = activation_response,
     .contents = online_firmware_activation_response},
    {.label = "CONTROLLER_PARAMETERS",
     KV_AREA(sense_controller_parameters_buffer),
     .load = OV_RequestSenseControllerParametersBuffer,
     .contents = controller_parameters},
    {.label = "BACKUP_POWER_SOURCE_STATUS",
     .size = sizeof(BACKUP_POWER_SOURCE_STATUS),
     .condition = OV_ControllerSupportsBackupPowerSourceInfo,
     .command = BMIC_SENSE_BACKUP_POWER_SOURCE,
     .contents = backup_power_source_status},
    {.label = "CACHE_CONFIG_STATUS",
     KV_AREA(cache_config_status_buffer),
     .load = OV_RequestSenseCacheConfigStatusBuffer,
     .contents = cache_config_status},
    {.label = "SUBSYSTEM_PARAMETERS",
     KV_AREA(sense_subsystem_parameters_buffer),
     .load = OV_RequestSenseSubsystemParametersBuffer,
     .contents = subsystem_parameters},
    {.label = "MNP_STATUS", KV_AREA(mnp_status_buffer), .load = OV_RequestSenseMNPStatusBuffer, .contents = mnp_status},
    {.label = "SENSE_EXPANSION_ABILITY",
     KV_AREA(sense_expansion_ability_buffer),
     .load = OV_RequestSenseExpansionAbilityBuffer,
     .contents = sense_expansion_ability},
    {.label = "GET_POWER_MODE",
     KV_AREA(get_power_mode_buffer),
     .load = OV_RequestGetPowerModeBuffer,
     .contents = get_power_mode},
    {.label = "GET_DEFAULT_POWER_MODE",
     KV_AREA(bDefaultPowerMode),
     .load = OV_RequestGetDefaultPowerModeBuffer,
     .fields = kDefaultPowerModeFields},
    {.label = "TOTAL_BOARD_POWER", .size = 4, .fetch = total_board_power, .fields = kTotalBoardPowerFields},
    {.label = "SURFACE_STATUS",
     .size = kSurfaceStatusFixedSize,
     .fetch = surface_status,
     .contents = surface_status_fields},
    {.label = "ACTIVE_DISCOVERY_CONFIGURATION_BUFFER",
     KV_AREA(connector_active_discovery_configuration_buffer),
     .load = OV_RequestConnectorActiveDiscoveryConfigurationBuffer,
     .contents = connector_discovery_configuration},
    {.label = "PENDING_DISCOVERY_CONFIGURATION_BUFFER",
     KV_AREA(connector_pending_discovery_configuration_buffer),
     .load = OV_RequestConnectorPendingDiscoveryConfigurationBuffer,
     .contents = connector_discovery_configuration},
    {.label = "DEFAULT_DISCOVERY_CONFIGURATION_BUFFER",
     KV_AREA(connector_default_discovery_configuration_buffer),
     .load = OV_RequestConnectorDefaultDiscoveryConfigurationBuffer,
     .contents = connector_discovery_configuration},
    {.label = "ERASE_STATE", .size = kEraseStateFixedSize, .command = BMIC_SENSE_ERASE_STATUS, .contents = erase_state},
    {.label = "LU_CACHE_RAM_INFO",
     KV_AREA(lu_cache_ram_info_buffer),
     .condition = lu_cache,
     .load = OV_RequestLUCacheRAMInfoBuffer,
     .contents = lu_cache_ram_info},
    {.label = nullptr, .size = 0, .condition = OV_ControllerSupportsEncryption, .group = encryption_buffers},
    {.label = nullptr, .size = 0, .condition = OV_ControllerFeaturePagesSupported, .group = feature_pages},
    {.label = "MAINTENANCE_OPERATION",
     .size = sizeof(MAINTENANCE_OPERATION),
     .fetch = led_record,
     .contents = maintenance_operation_fields},
    {.label = "SENSE SENSORS", .size = 0, .literal = true, .fetch = sensors, .contents = sense_sensors},
    {.label = "MANUFACTURING_DATA",
     KV_AREA(manufacturing_data_buffer),
     .fetch = manufacturing,
     .contents = manufacturing_data},
    {.label = "OOB_MESSAGE_INTERFACE",
     .size = sizeof(OOB_MESSAGE_INTERFACE),
     .fetch = oob_interface,
     .contents = oob_message_interface},
    {.label = nullptr, .size = 0, .condition = managed_sed, .group = managed_sed_buffers},
    {.label = "MANAGED NVME DRIVE INFO LIST",
     .size = 0,
     .literal = true,
     .condition = managed_nvme,
     .fetch = managed_nvme_drives,
     .contents = managed_nvme_drive_info_list},
};
#undef KV_AREA

}  // namespace
}  // namespace kv::diag

extern "C" {

void _DC_StartControllerDiagnosticReport(PDIAG_REPORT r) {
    using namespace kv::diag;
    PCDA h = r->controller_handle;
    const uint32_t spdm_bits = OV_GetControllerSPDMCertificateSupport(h);
    const _DC_device_descriptor controller{.device_type = DC_DEVICE_CONTROLLER, .device_number = 0};
    start_device(r, DC_DEVICE_CONTROLLER, 0);
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) { controller_messages(r, &controller); }
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        for (const Row& row : kBuffers) report_row(r, row);
        spdm_buffers(r, spdm_bits);
    }
    start_device_structures(r);
}

void _DC_EndControllerDiagnosticReport(PDIAG_REPORT r) {
    using namespace kv::diag;
    end_device_structures(r);
    end_device(r, DC_DEVICE_CONTROLLER, 0);
}

}  // extern "C"
