// The one-line description of a physical device in a bitmap table's row.
// Work in progress: the drive getters it reads are not in yet.
#include <cstring>

#include "diagc_internal.h"

namespace kv::diag {

const char* device_text(PDIAG_REPORT r, uint16_t) {
    std::memset(r->scratch_device_text, 0, sizeof(r->scratch_device_text));
    std::strcpy(r->scratch_device_text, "Unknown");
    return r->scratch_device_text;
}

}  // namespace kv::diag
