// The logical-drive section: its messages, then its buffers.
#include "diagc_logicaldrive.h"
#include "diagc_sections.h"
#include "korvn_buffers.h"

extern "C" {

void _DC_GenerateLogicalDriveDiagnosticMessagesReport(PDIAG_REPORT r, const _DC_device_descriptor* ld) {
    kv::diag::logical_drive_messages(r, ld);
}

// config must point to at least sizeof(LOGICAL_DRIVE_CONFIG) readable bytes, as the view is given
// that length unchecked.
void _DC_GenerateLogicalDriveConfigDiagnosticReport(PDIAG_REPORT r, const void* config) {
    kv::diag::logical_drive_config(r, {static_cast<const uint8_t*>(config), uint32_t{sizeof(LOGICAL_DRIVE_CONFIG)}});
}

// Opens the device and leaves it open: the caller must close it with
// _DC_EndLogicalDriveDiagnosticReport for the same ld. The report must not be null, since
// in_messages is written through it.
void _DC_StartLogicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t ld) {
    using namespace kv::diag;
    start_device(r, DC_DEVICE_LOGICAL_DRIVE, ld);
    const _DC_device_descriptor device{.device_type = DC_DEVICE_LOGICAL_DRIVE, .device_number = ld};
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {
        _DC_GenerateLogicalDriveDiagnosticMessagesReport(r, &device);
    }
    // A local loop word is enough here, while the messages block keeps its word in the report.
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) { logical_drive_buffers(r, ld); }
}

void _DC_EndLogicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t ld) {
    kv::diag::end_device(r, DC_DEVICE_LOGICAL_DRIVE, ld);
}

}  // extern "C"
