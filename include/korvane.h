/* libkorvane storage API: controller data area, properties, capabilities,
 * configuration, encryption and operations. Usable from C and C++. */
#ifndef KORVANE_H
#define KORVANE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvane_export.h"
#include "syscore.h"

KV_EXTERN_C_BEGIN

/* The caller-allocated controller data area (OV_GetCDASize() bytes). */
typedef struct CONTROLLER_DATA_AREA CONTROLLER_DATA_AREA;
typedef CONTROLLER_DATA_AREA *PCDA;

/* ------------------------------------------------------------------------
 * Library start-up
 * ---------------------------------------------------------------------- */

KV_API void InitializeKorvane(void);
KV_API void UnInitializeKorvane(void);

KV_EXTERN_C_END

#endif
