/* The host program's commands and the areas they print. */
#ifndef KVHOST_H
#define KVHOST_H

#include <stdio.h>

#include "korvane.h"
#include "kvhost_out.h"
#include "syscore.h"

/* Exit codes: whether the controllers asked for answered. */
enum {
    KVHOST_OK = 0,            /* every controller asked for answered */
    KVHOST_NO_ANSWER = 1,     /* a controller did not answer */
    KVHOST_USAGE = 2,         /* the command line was not understood */
    KVHOST_NO_CONTROLLER = 3, /* no controller, or none with that index */
    KVHOST_UNSUPPORTED = 4,   /* a controller answered but is not one the library supports */
};

/* One controller as the areas see it; `cda` is null for commands that read
 * only the device list. */
typedef struct kvhost_controller {
    unsigned index;
    const SC_DEVICE_DESCRIPTOR *descriptor;
    PCDA cda;
} kvhost_controller;

/* An area prints its records into the open controller record. */
typedef void (*kvhost_area)(kv_out *out, const kvhost_controller *controller);

/* Areas, one file each (kvhost_<area>.c). */
void kvhost_identity(kv_out *out, const kvhost_controller *c);
void kvhost_controller_identity(kv_out *out, const kvhost_controller *c);
void kvhost_connectors(kv_out *out, const kvhost_controller *c);
void kvhost_capabilities(kv_out *out, const kvhost_controller *c);
void kvhost_arrays(kv_out *out, const kvhost_controller *c);
void kvhost_logical_drives(kv_out *out, const kvhost_controller *c);
void kvhost_physical_drives(kv_out *out, const kvhost_controller *c);
void kvhost_devices(kv_out *out, const kvhost_controller *c);
void kvhost_health(kv_out *out, const kvhost_controller *c);
void kvhost_settings(kv_out *out, const kvhost_controller *c);
/* "OK", "degraded" or "failed". */
const char *kvhost_health_text(uint32_t health);
void kvhost_environment(kv_out *out, const kvhost_controller *c);
void kvhost_report(kv_out *out, const kvhost_controller *c);
void kvhost_enclosures(kv_out *out, const kvhost_controller *c);
/* The health logs of an NVMe drive, as a record of the open drive. */
void kvhost_nvme_health(kv_out *out, PCDA cda, uint16_t pd);

/* The whole program: parses argv, prints to `out` (diagnostics and the debug
 * log to `err`) and returns the exit code. */
int kvhost_run(int argc, char **argv, FILE *out, FILE *err);

#endif
