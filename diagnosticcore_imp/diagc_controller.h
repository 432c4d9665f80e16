// Generators of the controller section, in its buffer order.
//
// The driver (diagc_controller.cpp) makes each buffer current, opens it under
// its label and size, hands its bytes (a view of their real length) to the
// generator below and closes it. A buffer's generator lives in the file of
// its area (diagc_controller_<area>.cpp), usually as
// emit_fields(report, kFields, buffer) over a field table (diagc_fields.h).
// Feature pages are the rows of kFeaturePages, in their report order, each
// reported in the common page form (emit_feature_page).
#pragma once

#include "diagc_fields.h"

// The controller's messages, inside its messages block.
void _DC_GenerateControllerDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* device);
// The encryption buffers and the managed-SED buffers (diagc_controller_encryption.cpp).
void _DC_GenerateEncryptionDiagnosticReport(PDIAG_REPORT report);
void _DC_GenerateManagedSEDDiagnosticReport(PDIAG_REPORT report);

namespace kv::diag {

// The fields of a buffer the driver opened.
using Contents = void (*)(PDIAG_REPORT report, Bytes buffer);
// Buffers a generator requests and opens itself.
using Group = void (*)(PDIAG_REPORT report);
// The controller's messages, inside the messages block.
using Messages = void (*)(PDIAG_REPORT report, const _DC_device_descriptor* controller);

// The feature pages in report order (diagc_controller_feature_pages.cpp).
extern const std::span<const FeaturePage> kFeaturePages;

constexpr Messages controller_messages = _DC_GenerateControllerDiagnosticMessagesReport;

void identify_controller(PDIAG_REPORT report, Bytes buffer);
void online_firmware_activation_status(PDIAG_REPORT report, Bytes buffer);
void online_firmware_activation_response(PDIAG_REPORT report, Bytes buffer);
void controller_parameters(PDIAG_REPORT report, Bytes buffer);
void backup_power_source_status(PDIAG_REPORT report, Bytes buffer);
void cache_config_status(PDIAG_REPORT report, Bytes buffer);
void subsystem_parameters(PDIAG_REPORT report, Bytes buffer);
void mnp_status(PDIAG_REPORT report, Bytes buffer);
void sense_expansion_ability(PDIAG_REPORT report, Bytes buffer);
void get_power_mode(PDIAG_REPORT report, Bytes buffer);
void surface_status_fields(PDIAG_REPORT report, Bytes buffer);
// The three discovery configuration buffers share one generator.
void connector_discovery_configuration(PDIAG_REPORT report, Bytes buffer);
void erase_state(PDIAG_REPORT report, Bytes buffer);
void lu_cache_ram_info(PDIAG_REPORT report, Bytes buffer);
constexpr Group encryption_buffers = _DC_GenerateEncryptionDiagnosticReport;
void sense_sensors(PDIAG_REPORT report, Bytes buffer);
// MANUFACTURING_DATA, or DEFAULT_MANUFACTURING_DATA (66 bytes) without an OEM.
void manufacturing_data(PDIAG_REPORT report, Bytes buffer);
void oob_message_interface(PDIAG_REPORT report, Bytes buffer);
constexpr Group managed_sed_buffers = _DC_GenerateManagedSEDDiagnosticReport;
void managed_nvme_drive_info_list(PDIAG_REPORT report, Bytes buffer);

// ---- Shapes of the controller buffers' own sections.

// The identification-LED record (MAINTENANCE_OPERATION); an empty view (no
// record) logs that the record could not be had.
void maintenance_operation_fields(PDIAG_REPORT report, Bytes record);
// Sizes the driver opens the sensor list and the managed NVMe list with: 12 +
// 47 per sensor and 8 + 20 per drive, as their counts say (at most UINT32_MAX).
uint32_t sensors_size(Bytes buffer);
uint32_t managed_nvme_size(Bytes buffer);
// The label and size of the manufacturing buffer: MANUFACTURING_DATA, or
// DEFAULT_MANUFACTURING_DATA without an OEM identifier.
struct Opened {
    const char* label;
    uint32_t size;
};
Opened manufacturing_buffer(PCDA controller);
// The SPDM buffers the support bits select (the bits read once before the section).
void spdm_buffers(PDIAG_REPORT report, uint32_t support);

}  // namespace kv::diag
