// SysCore internals shared between the common part and the platform port.
#pragma once

#include <cstdint>

#include "kv_base.h"
#include "syscore.h"

// Bytes the vendor MCTP header adds to the request handed to the MCTP library.
constexpr uint32_t SC_VENDOR_MCTP_OVERHEAD = 3;

extern "C" {
// Port hooks of the start-up calls; not exported.
void _InitializeSysCore(void);
void _UnInitializeSysCore(void);
}
