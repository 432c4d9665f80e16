// The expander section: the expander's identify reply as PHYSICAL_DRIVE_STATUS.
#include <cstring>

#include "diagc_sections.h"
#include "korvn_cda.h"

namespace kv::diag {

void read_device_identify(PCDA h, uint16_t device, uint8_t* reply) {
    std::memset(reply, 0, kPhysicalDriveStatusSize);
    // The low byte of the number goes in the top byte of the address, its high
    // byte in the drive index; LUN 0.
    const uint32_t address = static_cast<uint32_t>(device & 0xFF) << 24;
    _OV_BMICHelperReadBuffer(kv::controller_of(h), BMIC_IDENTIFY_PHYSICAL_DRIVE, address,
                             static_cast<uint16_t>(device & 0xFF00), reply, kPhysicalDriveStatusSize);
}

}  // namespace kv::diag

extern "C" {

void _DC_StartExpanderDiagnosticReport(PDIAG_REPORT r, uint16_t x) {
    using namespace kv::diag;
    start_device(r, DC_DEVICE_EXPANDER, x);
    uint8_t reply[kPhysicalDriveStatusSize];
    read_device_identify(r->controller_handle, x, reply);
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(r, x, reply);
    }
}

void _DC_EndExpanderDiagnosticReport(PDIAG_REPORT r, uint16_t x) { kv::diag::end_device(r, DC_DEVICE_EXPANDER, x); }

}  // extern "C"
