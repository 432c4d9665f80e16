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
    KVHOST_NO_CONTROLLER = 3, /* no controller with that index, or no drive, array or logical drive so named */
    KVHOST_UNSUPPORTED = 4,   /* a controller answered but is not one the library supports */
    KVHOST_CHANGE_FAILED = 5, /* a configuration change was refused or failed in part */
};

/* One controller as the areas see it; `cda` is null for commands that read
 * only the device list. */
typedef struct kvhost_controller {
    FILE *err; /* where a change names what does not exist */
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

/* A configuration change as the command line gives it. */
enum { KVHOST_MAX_DRIVES = 128 };
typedef struct kvhost_change {
    uint16_t drives[KVHOST_MAX_DRIVES];
    size_t drive_count;
    uint8_t raid, groups; /* RAID code and parity groups; raid 0 when not given */
    uint64_t size_mib;    /* 0: as large as the drives allow */
    uint64_t strip_kib;   /* 0: the controller's default */
    const char *array;    /* an array ID to delete, or null */
    long ld;              /* a logical drive to delete, or -1 */
} kvhost_change;

/* Changes: each prints a "Commit" record and returns KVHOST_OK or
 * KVHOST_CHANGE_FAILED. */
typedef int (*kvhost_action)(kv_out *out, const kvhost_controller *controller, kvhost_change *change);
int kvhost_create(kv_out *out, const kvhost_controller *c, kvhost_change *change);
int kvhost_delete(kv_out *out, const kvhost_controller *c, kvhost_change *change);

/* The checks whose codes the program prints, each with its own meaning of a code. */
typedef enum kvhost_check {
    KVHOST_COMMIT_CHECK,  /* OV_CanCommitEditableConfiguration */
    KVHOST_COMMIT_RESULT, /* OV_CommitEditableConfiguration */
    KVHOST_CREATE_CONFIG,
    KVHOST_CREATE_ARRAY,
    KVHOST_ADD_DRIVES,
    KVHOST_CREATE_LD,
    KVHOST_PLACE_LD,
    KVHOST_RAID_LEVEL,
    KVHOST_STRIP_SIZE,
    KVHOST_LD_SIZE,
    KVHOST_LOCK_LD,
    KVHOST_DELETE_ARRAY,
    KVHOST_DELETE_LD,
} kvhost_check;
typedef enum kvhost_family { KVHOST_COMMIT_FAMILY, KVHOST_EDITING_FAMILY } kvhost_family;
typedef struct kvhost_reason {
    kvhost_check check;
    uint32_t code;
    const char *text;
} kvhost_reason;
/* The rows of one family's table. */
const kvhost_reason *kvhost_reasons(kvhost_family family, size_t *count);
/* A check's code in words. */
const char *kvhost_reason_text(kvhost_check check, uint32_t code);

/* The whole program: parses argv, prints to `out` (diagnostics and the debug
 * log to `err`) and returns the exit code. */
int kvhost_run(int argc, char **argv, FILE *out, FILE *err);

#endif
