// Shared utilities of the storage layer and its start-up calls.
#include "korvane.h"
#include "kv_base.h"

extern "C" {

KV_API void InitializeKorvane(void) {}
KV_API void UnInitializeKorvane(void) {}

}  // extern "C"
