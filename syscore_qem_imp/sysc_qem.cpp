// Platform port over the MCTP library: discovery, message sending and the
// fixed answers of this build.
#include "sysc_internal.h"

extern "C" {

void _InitializeSysCore(void) {}
void _UnInitializeSysCore(void) {}
KV_API void _SC_LockUp(void) {}
KV_API uint32_t SC_GetCurrentProcessID(void) { return 0; }
KV_API void SC_Sleep(uint32_t) {}

}  // extern "C"
