// The physical-drive section. Until its messages and buffers are built it holds
// an empty messages block and an empty list of buffers.
#include "diagc_sections.h"

extern "C" {

void _DC_StartPhysicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t pd) {
    using namespace kv::diag;
    start_device(r, DC_DEVICE_PHYSICAL_DRIVE, pd);
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {}
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {}
}

void _DC_EndPhysicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t pd) {
    kv::diag::end_device(r, DC_DEVICE_PHYSICAL_DRIVE, pd);
}

}  // extern "C"
