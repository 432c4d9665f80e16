// The one wiping call of the library.
#include <cstring>

#include "kv_base.h"

namespace kv {

void wipe_bytes(void* p, size_t n) { explicit_bzero(p, n); }

}  // namespace kv
