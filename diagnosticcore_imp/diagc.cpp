// Diagnostic report framework.
#include "diagcore.h"

extern "C" {

KV_API void InitializeDiagCore(void) {}
KV_API void UnInitializeDiagCore(void) {}

}  // extern "C"
