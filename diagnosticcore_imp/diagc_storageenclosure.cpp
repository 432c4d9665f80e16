// The storage-enclosure section. Until its buffers are built it holds an empty
// list of buffers; its list of child devices stays open for the walk.
#include "diagc_sections.h"

extern "C" {

void _DC_StartStorageEnclosureDiagnosticReport(PDIAG_REPORT r, uint16_t e) {
    using namespace kv::diag;
    start_device(r, DC_DEVICE_STORAGE_ENCLOSURE, e);
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {}
    start_device_structures(r);
}

void _DC_EndStorageEnclosureDiagnosticReport(PDIAG_REPORT r, uint16_t e) {
    using namespace kv::diag;
    end_device_structures(r);
    end_device(r, DC_DEVICE_STORAGE_ENCLOSURE, e);
}

}  // extern "C"
