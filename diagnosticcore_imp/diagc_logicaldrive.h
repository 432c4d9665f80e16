// The logical-drive section's messages and buffers.
#pragma once

#include "diagc_fields.h"

namespace kv::diag {

// The messages of the logical drive the descriptor names, in their order.
void logical_drive_messages(PDIAG_REPORT report, const _DC_device_descriptor* ld);
// Its buffers, inside the list of buffers the caller opened.
void logical_drive_buffers(PDIAG_REPORT report, uint16_t ld);
// The fields of one LOGICAL_DRIVE_CONFIG (652 bytes) of a buffer the caller opened.
void logical_drive_config(PDIAG_REPORT report, Bytes buffer);

}  // namespace kv::diag
