/* kvhost: the host program's command line, and the run of one command over
 * the controllers it selects. */
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "diagcore.h"
#include "kvhost.h"

enum { kMaxAreas = 12 };

/* A command: what it prints of each controller after its identity (and its
 * data area's state). Adding an area to a command is one more entry in its row. */
typedef struct command {
    const char *name;
    const char *summary;
    int library;          /* the library's version record first */
    int data_area;        /* the areas read the controller data area */
    kvhost_action action; /* a change made before the areas print, on one controller */
    kvhost_area areas[kMaxAreas];
} command;

static const command kCommands[] = {
    {.name = "status",
     .summary = "everything below, for every controller (the default)",
     .library = 1,
     .data_area = 1,
     .areas = {kvhost_controller_identity, kvhost_health, kvhost_settings, kvhost_connectors, kvhost_capabilities,
               kvhost_environment, kvhost_arrays, kvhost_logical_drives, kvhost_physical_drives, kvhost_enclosures}},
    {.name = "list", .summary = "the library's version and the controllers found", .library = 1},
    {.name = "show",
     .summary = "a controller: identity, data area, health, settings, connectors, capabilities, sensors, clock, SED "
                "status",
     .data_area = 1,
     .areas = {kvhost_controller_identity, kvhost_health, kvhost_settings, kvhost_connectors, kvhost_capabilities,
               kvhost_environment}},
    {.name = "health",
     .summary = "the health roll-up, status and backup power of each controller and its enclosures",
     .data_area = 1,
     .areas = {kvhost_health}},
    {.name = "arrays",
     .summary = "the arrays with their drives, and the logical drives",
     .data_area = 1,
     .areas = {kvhost_arrays, kvhost_logical_drives}},
    {.name = "drives",
     .summary = "the physical drives: location, identity, size, interface, medium, usage and NVMe health",
     .data_area = 1,
     .areas = {kvhost_physical_drives}},
    {.name = "enclosures",
     .summary = "the storage enclosures: bays, drives, paths, SEPs, expanders and UBM backplanes",
     .data_area = 1,
     .areas = {kvhost_enclosures}},
    {.name = "devices",
     .summary = "the devices of the controller's physical and logical reports",
     .areas = {kvhost_devices}},
    {.name = "report",
     .summary = "the controller's diagnostic report, its nesting checked",
     .data_area = 1,
     .areas = {kvhost_report}},
    {.name = "create",
     .summary = "create an array of --drives with one logical drive of --raid (--size, --strip), commit it, and show "
                "the arrays and logical drives",
     .data_area = 1,
     .action = kvhost_create,
     .areas = {kvhost_arrays, kvhost_logical_drives}},
    {.name = "delete",
     .summary = "delete the logical drive --ld or the array --array, commit it, and show the arrays and logical drives",
     .data_area = 1,
     .action = kvhost_delete,
     .areas = {kvhost_arrays, kvhost_logical_drives}},
};

static FILE *g_log;

static void log_to_stream(uint32_t level, uint32_t category, const char *text) {
    (void)category;
    fprintf(g_log, "[%u] %s", level, text);
}

static const char kUsage[] =
    "usage: %s [--json] [--reenumerate] [-d LEVEL] [COMMAND [CONTROLLER]]\n"
    "       %s [--json] [-d LEVEL] create CONTROLLER --drives N,N... --raid LEVEL [--size MIB] [--strip KIB]\n"
    "       %s [--json] [-d LEVEL] delete CONTROLLER (--ld N | --array ID)\n";

/* A command line not understood: what was wrong, and where help is. */
static int usage_error(FILE *err, const char *self, const char *what, const char *arg) {
    fprintf(err, "%s: %s '%s'\n", self, what, arg);
    fprintf(err, kUsage, self, self, self);
    fprintf(err, "Try '%s --help' for more information.\n", self);
    return KVHOST_USAGE;
}

static void usage(FILE *to, const char *self) {
    fprintf(to, kUsage, self, self, self);
    fprintf(to,
            "\n"
            "Shows the storage controllers that libkorvane reaches, one controller or all.\n"
            "\n"
            "commands:\n");
    for (size_t i = 0; i < KV_COUNT(kCommands); ++i)
        fprintf(to, "  %-8s %s\n", kCommands[i].name, kCommands[i].summary);
    fprintf(to,
            "\n"
            "options:\n"
            "  -j, --json         write JSON\n"
            "  -r, --reenumerate  read every buffer of the controller first (by default only\n"
            "                     what the command shows is read)\n"
            "  -d, --debug LEVEL  route the library's debug log to stderr (1 errors, 2 events, 3 trace)\n"
            "  -h, --help         show this text\n"
            "\n"
            "CONTROLLER is an index as `list` shows it; without it every controller is shown.\n"
            "\n"
            "changes (create and delete name one controller):\n"
            "  --drives N,N...    the physical drives of the new array, by number as `drives` shows them\n"
            "  --raid LEVEL       0, 1, 10, 5, 50, 6 or 60 (50 and 60 with two parity groups)\n"
            "  --size MIB         the logical drive's size; without it as large as the drives allow\n"
            "  --strip KIB        the strip size; without it the controller's default\n"
            "  --ld N             the logical drive to delete, by number\n"
            "  --array ID         the array to delete with its logical drives, by ID (A, B, ...)\n"
            "\n"
            "exit codes:\n"
            "  0  every controller asked for answered\n"
            "  1  a controller did not answer\n"
            "  2  the command line was not understood\n"
            "  3  no controller was found, or none with that index\n"
            "  4  a controller answered but is not supported\n"
            "  5  a change was refused, or failed in part\n");
}

static void print_library(kv_out *out) {
    char version[96];
    snprintf(version, sizeof version, "%u.%u", SC_VersionMajor(), SC_VersionMinor());
    const kv_field fields[] = {
        KV_F_TEXT("Version", "version", SC_Version()),
        KV_F_UINT("Interface", "interface", SC_InterfaceVersion()),
        KV_F_TEXT("Release", "release", version),
        KV_F_UINT("Build", "build", SC_BuildNumber()),
        KV_F_TEXT("Build date", "build_date", SC_BuildDate()),
        KV_F_TEXT("Build checksum", "build_checksum", SC_BuildChecksum()),
    };
    kv_begin_record(out, "Library", "library");
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
}

/* The controller data area of one controller; its result decides the exit code.
 * Buffers load as the areas ask for them, so that only what is shown is read;
 * `reenumerate` reads every buffer first. */
static int open_data_area(kv_out *out, kvhost_controller *c, int reenumerate) {
    c->cda = (PCDA)malloc(OV_GetCDASize());
    if (c->cda == NULL) return KVHOST_NO_ANSWER;
    uint32_t result = OV_InitializeCDA(c->cda, c->descriptor);
    uint32_t reenumeration = result;
    if (reenumerate && result == OV_CDA_READY) reenumeration = OV_ReenumerateCDA(c->cda);
    const kv_field fields[] = {
        KV_F_UINT("Initialization", "initialization", result),
        KV_F_UINT("Re-enumeration", "reenumeration", reenumeration),
    };
    kv_begin_record(out, "Data area", "data_area");
    kv_fields(out, fields, KV_COUNT(fields) - (reenumerate ? 0 : 1));
    kv_end(out);
    if (result == OV_CDA_READY && reenumeration == OV_CDA_READY) return KVHOST_OK;
    if (result != OV_CDA_BAD_ARGUMENT) OV_UnInitializeCDA(c->cda);
    free(c->cda);
    c->cda = NULL;
    return result == OV_CDA_UNSUPPORTED_CONTROLLER || reenumeration == OV_CDA_UNSUPPORTED_CONTROLLER
               ? KVHOST_UNSUPPORTED
               : KVHOST_NO_ANSWER;
}

static void close_data_area(kvhost_controller *c) {
    if (c->cda == NULL) return;
    OV_UnInitializeCDA(c->cda);
    free(c->cda);
    c->cda = NULL;
}

/* The command over the selected controllers (all when `selected` < 0). */
static int run(kv_out *out, const command *cmd, long selected, int reenumerate, kvhost_change *change, FILE *err) {
    if (cmd->library) print_library(out);
    SC_DEVICE_LIST *controllers = SC_CreateControllerDescriptorList();
    SC_DEVICE_LIST_ITERATOR *it = SC_CreateDeviceListIterator(controllers);
    int rc = KVHOST_OK, shown = 0;
    kv_begin_list(out, "Controllers", "controllers");
    for (unsigned index = 0; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it), ++index) {
        if (selected >= 0 && index != (unsigned long)selected) continue;
        kvhost_controller c = {.index = index, .descriptor = SC_GetDeviceListItemAt(it)};
        const kv_field id = KV_F_UINT("", "index", index);
        kv_begin_item(out, "Controller", &id);
        kvhost_identity(out, &c);
        int answered = KVHOST_OK;
        if (cmd->data_area) answered = open_data_area(out, &c, reenumerate);
        if (answered == KVHOST_OK && cmd->action) {
            int changed = cmd->action(out, &c, change);
            if (rc == KVHOST_OK) rc = changed;
        }
        if (answered == KVHOST_OK)
            for (size_t a = 0; a < kMaxAreas && cmd->areas[a]; ++a) cmd->areas[a](out, &c);
        else if (rc == KVHOST_OK || answered == KVHOST_NO_ANSWER)
            rc = answered;
        close_data_area(&c);
        kv_end(out);
        ++shown;
    }
    kv_end(out);
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(controllers);
    if (shown == 0) {
        if (selected >= 0)
            fprintf(err, "no controller %ld\n", selected);
        else
            fprintf(err, "no controller found\n");
        return KVHOST_NO_CONTROLLER;
    }
    return rc;
}

static const command *find_command(const char *name) {
    for (size_t i = 0; i < KV_COUNT(kCommands); ++i)
        if (strcmp(kCommands[i].name, name) == 0) return &kCommands[i];
    return NULL;
}

static int parse_number(const char *text, long max, long *value) {
    char *end = NULL;
    long v = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < 0 || v > max) return 0;
    *value = v;
    return 1;
}

static int is_change_option(const char *arg) {
    static const char *const kOptions[] = {"--drives", "--raid", "--size", "--strip", "--ld", "--array"};
    for (size_t i = 0; i < KV_COUNT(kOptions); ++i)
        if (strcmp(kOptions[i], arg) == 0) return 1;
    return 0;
}

static int parse_u64(const char *text, uint64_t max, uint64_t *value) {
    long v;
    if (!parse_number(text, max > (uint64_t)LONG_MAX ? LONG_MAX : (long)max, &v) || v == 0) return 0;
    *value = (uint64_t)v;
    return 1;
}

/* "0,1,2": drive numbers below 0xFFFF, at most KVHOST_MAX_DRIVES. */
static int parse_drives(kvhost_change *change, const char *text) {
    change->drive_count = 0;
    for (;;) {
        const char *comma = strchr(text, ',');
        char number[8];
        size_t length = comma ? (size_t)(comma - text) : strlen(text);
        long v;
        if (length == 0 || length >= sizeof number || change->drive_count == KVHOST_MAX_DRIVES) return 0;
        memcpy(number, text, length);
        number[length] = '\0';
        if (!parse_number(number, 0xFFFE, &v)) return 0;
        change->drives[change->drive_count++] = (uint16_t)v;
        if (comma == NULL) return 1;
        text = comma + 1;
    }
}

static int parse_change_option(kvhost_change *change, const char *option, const char *value) {
    static const struct {
        const char *name;
        uint8_t code, groups;
    } kLevels[] = {{"0", OV_RAID_0, 0},  {"1", OV_RAID_1, 0},   {"10", OV_RAID_10, 0}, {"5", OV_RAID_5, 0},
                   {"50", OV_RAID_50, 2}, {"6", OV_RAID_6, 0}, {"60", OV_RAID_60, 2}};
    long ld;
    if (strcmp(option, "--drives") == 0) return parse_drives(change, value);
    if (strcmp(option, "--size") == 0) return parse_u64(value, UINT64_MAX >> 20, &change->size_mib);
    if (strcmp(option, "--strip") == 0) return parse_u64(value, 1u << 20, &change->strip_kib);
    if (strcmp(option, "--array") == 0) return (change->array = value)[0] != '\0';
    if (strcmp(option, "--ld") == 0) {
        if (!parse_number(value, 0xFFFE, &ld)) return 0;
        change->ld = ld;
        return 1;
    }
    for (size_t i = 0; i < KV_COUNT(kLevels); ++i)
        if (strcmp(kLevels[i].name, value) == 0) {
            change->raid = kLevels[i].code;
            change->groups = kLevels[i].groups;
            return 1;
        }
    return 0;
}

/* What is wrong with the command line of a change (or with change options
 * given to a command that changes nothing); null when nothing is. */
static const char *change_line_error(const command *cmd, int positional, int options, const kvhost_change *change,
                                     int reenumerate) {
    if (cmd->action == kvhost_create) {
        if (positional != 2) return "a controller index must follow";
        if (change->drive_count == 0 || change->raid == 0) return "--drives and --raid are needed by";
        if (change->ld >= 0 || change->array) return "--ld and --array do not go with";
    } else if (cmd->action == kvhost_delete) {
        if (positional != 2) return "a controller index must follow";
        if ((change->ld >= 0) == (change->array != NULL)) return "one of --ld and --array is needed by";
        if (change->drive_count || change->raid || change->size_mib || change->strip_kib)
            return "only --ld or --array go with";
    } else if (options) {
        return "change options do not go with";
    }
    if (cmd->action && reenumerate) return "--reenumerate does not go with";
    return NULL;
}

int kvhost_run(int argc, char **argv, FILE *out, FILE *err) {
    const char *self = argc > 0 ? argv[0] : "kvhost";
    long level = 0, selected = -1;
    int json = 0, reenumerate = 0, positional = 0, change_options = 0;
    const command *cmd = &kCommands[0];
    kvhost_change change = {.ld = -1};
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (is_change_option(arg)) {
            if (i + 1 == argc) return usage_error(err, self, "a value must follow", arg);
            if (!parse_change_option(&change, arg, argv[++i]))
                return usage_error(err, self, "not understood:", argv[i]);
            ++change_options;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0 || strcmp(arg, "help") == 0) {
            usage(out, self);
            return KVHOST_OK;
        } else if (strcmp(arg, "-j") == 0 || strcmp(arg, "--json") == 0) {
            json = 1;
        } else if (strcmp(arg, "-r") == 0 || strcmp(arg, "--reenumerate") == 0) {
            reenumerate = 1;
        } else if (strcmp(arg, "-d") == 0 || strcmp(arg, "--debug") == 0) {
            if (i + 1 == argc) return usage_error(err, self, "a level from 0 to 255 must follow", arg);
            if (!parse_number(argv[++i], 255, &level))
                return usage_error(err, self, "not a level from 0 to 255:", argv[i]);
        } else if (arg[0] != '-' && positional == 0) {
            cmd = find_command(arg);
            if (cmd == NULL) return usage_error(err, self, "unknown command", arg);
            positional = 1;
        } else if (arg[0] != '-' && positional == 1 && parse_number(arg, 0xFFFF, &selected)) {
            positional = 2;
        } else {
            return usage_error(err, self, "unexpected", arg);
        }
    }

    const char *wrong = change_line_error(cmd, positional, change_options, &change, reenumerate);
    if (wrong) return usage_error(err, self, wrong, cmd->name);

    kv_out *sink = kv_out_open(out, json);
    if (sink == NULL) {
        fprintf(err, "%s: out of memory\n", self);
        return KVHOST_NO_ANSWER;
    }
    InitializeSysCore();
    InitializeKorvane();
    InitializeDiagCore();
    if (level > 0) {
        g_log = err;
        SC_SetDebugCallback(log_to_stream);
        SC_SetDebugLogLevel((uint8_t)level);
    }
    int rc = run(sink, cmd, selected, reenumerate, &change, err);
    if (kv_out_close(sink) != 0 && rc == KVHOST_OK) rc = KVHOST_NO_ANSWER;
    SC_SetDebugCallback(NULL);
    SC_SetDebugLogLevel(0);
    UnInitializeDiagCore();
    UnInitializeKorvane();
    UnInitializeSysCore();
    return rc;
}
