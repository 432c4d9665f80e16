// Sections of the controller report: the fields of the buffers the controller
// section's driver makes current and opens (each over a view of the bytes it
// holds), the messages, and the groups of buffers that request and open their
// own. None reads outside what it is handed, none fails. Not exported.
#pragma once

#include <cstdint>

#include "diagc_fields.h"

// The controller's messages, inside its messages block.
void _DC_GenerateControllerDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* device);
// The SPDM buffers the support bits select, read once before the section.
void _DC_GenerateSPDMDiagnosticReport(PDIAG_REPORT report, uint32_t support);

namespace kv::diag {

// Fields of a buffer the driver opened.
void online_firmware_activation_status(PDIAG_REPORT report, Bytes buffer);
void online_firmware_activation_response(PDIAG_REPORT report, Bytes buffer);
void backup_power_source_status(PDIAG_REPORT report, Bytes buffer);
void subsystem_parameters(PDIAG_REPORT report, Bytes buffer);
void mnp_status(PDIAG_REPORT report, Bytes buffer);
void sense_expansion_ability(PDIAG_REPORT report, Bytes buffer);
void get_power_mode(PDIAG_REPORT report, Bytes buffer);
// The complete buffer, as long as it was read (its reported size stays the fixed part's).
void surface_status_fields(PDIAG_REPORT report, Bytes buffer);
// The active, pending and default configuration share one form.
void connector_discovery_configuration(PDIAG_REPORT report, Bytes buffer);
void erase_state(PDIAG_REPORT report, Bytes buffer);
void lu_cache_ram_info(PDIAG_REPORT report, Bytes buffer);
// The identification-LED record; an empty view (no record) logs and reports nothing.
void maintenance_operation(PDIAG_REPORT report, Bytes record);
// Heap buffers with the length that was allocated for them.
void sense_sensors(PDIAG_REPORT report, Bytes buffer);
void managed_nvme_drive_info_list(PDIAG_REPORT report, Bytes buffer);
// MANUFACTURING_DATA or, without an OEM identifier, DEFAULT_MANUFACTURING_DATA.
void manufacturing_data(PDIAG_REPORT report, Bytes buffer);
void oob_message_interface(PDIAG_REPORT report, Bytes buffer);

// Labels and sizes the driver opens these buffers with.
struct Opened {
    const char* label;
    uint32_t size;
};
Opened manufacturing_buffer(PCDA controller);
// 12 + 47 per sensor and 8 + 20 per drive, as the counts say (in 64 bits, at most UINT32_MAX).
uint32_t sensors_size(Bytes buffer);
uint32_t managed_nvme_size(Bytes buffer);

}  // namespace kv::diag
