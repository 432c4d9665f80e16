// The SEP section. Until its buffers are built it holds an empty list of
// buffers.
#include "diagc_sections.h"

extern "C" {

void _DC_StartSEPDiagnosticReport(PDIAG_REPORT r, uint16_t sep) {
    using namespace kv::diag;
    start_device(r, DC_DEVICE_SEP, sep);
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {}
}

void _DC_EndSEPDiagnosticReport(PDIAG_REPORT r, uint16_t sep) { kv::diag::end_device(r, DC_DEVICE_SEP, sep); }

}  // extern "C"
