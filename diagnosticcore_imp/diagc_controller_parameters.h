// The controller parameters and cache configuration status buffers of the
// controller section: their fields, for a buffer the driver opened.
#pragma once

#include "diagc_fields.h"

namespace kv::diag {

void controller_parameters(PDIAG_REPORT report, Bytes buffer);
void cache_config_status(PDIAG_REPORT report, Bytes buffer);

}  // namespace kv::diag
