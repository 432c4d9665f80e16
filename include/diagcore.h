/* DiagCore: diagnostic reports of libkorvane. Usable from C and C++. */
#ifndef DIAGCORE_H
#define DIAGCORE_H

#include <stdint.h>

#include "korvane.h"
#include "korvane_export.h"

KV_EXTERN_C_BEGIN

KV_API void InitializeDiagCore(void);
KV_API void UnInitializeDiagCore(void);

KV_EXTERN_C_END

#endif
