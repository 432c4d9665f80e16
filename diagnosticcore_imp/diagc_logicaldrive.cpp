// The logical-drive section. Until its messages and buffers are built it holds
// an empty messages block and an empty list of buffers.
#include "diagc_sections.h"

extern "C" {

void _DC_StartLogicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t ld) {
    using namespace kv::diag;
    start_device(r, DC_DEVICE_LOGICAL_DRIVE, ld);
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {}
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {}
}

void _DC_EndLogicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t ld) {
    kv::diag::end_device(r, DC_DEVICE_LOGICAL_DRIVE, ld);
}

}  // extern "C"
