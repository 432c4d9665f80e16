/* kvhost: the host program's command line, and the run of one command over
 * the controllers it selects. */
#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "diagcore.h"
#include "kvhost.h"

/* Turns a command line into one run of a command from a table. kvhost_run scans the line in two
   passes, the options before the command's name and then the command's own, both filling the same
   settings and change. The combination is checked before the library is started. After that, run
   walks the controllers and, for each one selected, opens the data area, makes the change, calls
   the areas and closes the data area again. Functions hand exit codes back as their results;
   records go through the kv_out sink, messages to the error stream. */
enum { kMaxAreas = 12 };

/* A command: what it prints of each controller after its identity (and its
 * data area's state). Adding an area to a command is one more entry in its row. */
typedef struct command {
    const char *name;
    const char *summary;
    const char *synopsis;         /* what follows the command's name */
    /* Null for a command without options of its own; option_table then uses kNoOptions. */
    const struct option *options; /* its own options, beside the common ones */
    const char *options_help;
    int library;          /* the library's version record first */
    int data_area;        /* the areas read the controller data area */
    /* Null for commands that only read. Its result is an exit code, and it is called only once the
       data area has opened. */
    kvhost_action action; /* a change made before the areas print, on one controller */
    /* Called in this order up to the first null or the end of the array. The entries a row leaves
       out are null, which is what ends a shorter row. */
    kvhost_area areas[kMaxAreas];
} command;

/* Options of the changes; the values above every character code. */
enum { kOptDrives = 256, kOptRaid, kOptSize, kOptStrip, kOptLd, kOptArray };
/* getopt_long returns the last column because the flag column is NULL. The row of zeros ends the
   table, both for getopt_long and for the loops here that stop at a null name. */
static const struct option kCreateOptions[] = {
    {"drives", required_argument, NULL, kOptDrives},
    {"raid", required_argument, NULL, kOptRaid},
    {"size", required_argument, NULL, kOptSize},
    {"strip", required_argument, NULL, kOptStrip},
    {NULL, 0, NULL, 0},
};
static const struct option kDeleteOptions[] = {
    {"ld", required_argument, NULL, kOptLd},
    {"array", required_argument, NULL, kOptArray},
    {NULL, 0, NULL, 0},
};
/* Stands in for a missing table, so the copying loop in option_table needs no case for it. */
static const struct option kNoOptions[] = {{NULL, 0, NULL, 0}};

static const char kReadSynopsis[] = "[CONTROLLER]";
static const char kCreateHelp[] =
    "  --drives N,N...    the physical drives of the new array, by number as `drives` shows them\n"
    "  --raid LEVEL       0, 1, 10, 5, 50, 6 or 60 (50 and 60 with two parity groups)\n"
    "  --size MIB         the logical drive's size; without it as large as the drives allow\n"
    "  --strip KIB        the strip size; without it the controller's default\n";
static const char kDeleteHelp[] =
    "  --ld N             the logical drive to delete, by number\n"
    "  --array ID         the array to delete with its logical drives, by ID (A, B, ...)\n";

/* The first row runs when no command is named, so `status` must stay on top. Members a row leaves
   out are zero or null: no library record, no data area, no action, no areas. */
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
     .synopsis = "CONTROLLER --drives N,N... --raid LEVEL [--size MIB] [--strip KIB]",
     .options = kCreateOptions,
     .options_help = kCreateHelp,
     .areas = {kvhost_arrays, kvhost_logical_drives}},
    {.name = "delete",
     .summary = "delete the logical drive --ld or the array --array, commit it, and show the arrays and logical drives",
     .data_area = 1,
     .action = kvhost_delete,
     .synopsis = "CONTROLLER (--ld N | --array ID)",
     .options = kDeleteOptions,
     .options_help = kDeleteHelp,
     .areas = {kvhost_arrays, kvhost_logical_drives}},
};

/* The debug callback has no argument for a stream, so it finds it here. kvhost_run sets this
   before it registers the callback. */
static FILE *g_log;

/* Adds no line end of its own; the text is written as the library passes it. */
static void log_to_stream(uint32_t level, uint32_t category, const char *text) {
    (void)category;
    fprintf(g_log, "[%u] %s", level, text);
}

/* Options every command takes, before or after its name. */
static const struct option kCommonOptions[] = {
    {"json", no_argument, NULL, 'j'},        {"output-format", required_argument, NULL, 'o'},
    {"reenumerate", no_argument, NULL, 'r'}, {"debug", required_argument, NULL, 'd'},
    {"help", no_argument, NULL, 'h'},        {NULL, 0, NULL, 0},
};
/* The leading colon makes getopt_long return ':' for a missing value, which parse tells apart from
   the '?' of an unknown option. The colon after `o` and `d` says that they take a value. */
static const char kCommonShort[] = ":jo:rd:h";
static const char kCommonHelp[] =
    "  -j, --json         write JSON (also -o json, --output-format=json; -o text is the default)\n"
    "  -r, --reenumerate  read every buffer of the controller first (by default only\n"
    "                     what the command shows is read; not with a change)\n"
    "  -d, --debug LEVEL  route the library's debug log to stderr (1 errors, 2 events, 3 trace)\n"
    "  -h, --help         show this text (after a command: that command's)\n";
static const char kExitCodes[] =
    "exit codes:\n"
    "  0  every controller asked for answered\n"
    "  1  a controller did not answer\n"
    "  2  the command line was not understood\n"
    "  3  no controller was found, or none with that index; or a drive, array or logical\n"
    "     drive a change names does not exist (said before anything is checked)\n"
    "  4  a controller answered but is not supported\n"
    "  5  a change was refused (its reason in words), or failed in part\n";

static const char *synopsis_of(const command *cmd) { return cmd->synopsis ? cmd->synopsis : kReadSynopsis; }

/* A command line not understood: what was wrong, and where help is. */
static int usage_error(FILE *err, const char *self, const command *cmd, const char *what, const char *arg) {
    fprintf(err, "%s: %s '%s'\n", self, what, arg);
    /* `cmd` is null until a command has been recognized; the general usage line is printed then. */
    if (cmd) {
        fprintf(err, "usage: %s [OPTIONS] %s %s\n", self, cmd->name, synopsis_of(cmd));
        fprintf(err, "Try '%s %s --help' for more information.\n", self, cmd->name);
    } else {
        fprintf(err, "usage: %s [OPTIONS] [COMMAND [CONTROLLER]]\n", self);
        fprintf(err, "Try '%s --help' for more information.\n", self);
    }
    return KVHOST_USAGE;
}

static void usage(FILE *to, const char *self) {
    fprintf(to, "usage: %s [OPTIONS] [COMMAND [CONTROLLER]]\n", self);
    /* Only rows with their own synopsis get an extra usage line; the others are covered by the
       general one above. */
    for (size_t i = 0; i < KV_COUNT(kCommands); ++i)
        if (kCommands[i].synopsis)
            fprintf(to, "       %s [OPTIONS] %s %s\n", self, kCommands[i].name, kCommands[i].synopsis);
    fprintf(to,
            "\n"
            "Shows the storage controllers that libkorvane reaches, one controller or all.\n"
            "\n"
            "commands:\n");
    for (size_t i = 0; i < KV_COUNT(kCommands); ++i)
        fprintf(to, "  %-8s %s\n", kCommands[i].name, kCommands[i].summary);
    fprintf(to, "\noptions:\n%s", kCommonHelp);
    fprintf(to,
            "\n"
            "CONTROLLER is an index as `list` shows it; without it every controller is shown.\n"
            "'%s COMMAND --help' shows a command's own options.\n"
            "\n"
            "changes (create and delete name one controller):\n"
            "%s%s"
            "\n%s",
            self, kCreateHelp, kDeleteHelp, kExitCodes);
}

static void command_usage(FILE *to, const char *self, const command *cmd) {
    fprintf(to, "usage: %s [OPTIONS] %s %s\n\n%s: %s.\n", self, cmd->name, synopsis_of(cmd), cmd->name, cmd->summary);
    if (cmd->options_help) fprintf(to, "\n%s options:\n%s", cmd->name, cmd->options_help);
    fprintf(to, "\noptions:\n%s", kCommonHelp);
    /* A command with its own synopsis is a change, which needs a controller named, so the sentence
       about showing every controller would not hold for it. */
    if (!cmd->synopsis)
        fprintf(to, "\nCONTROLLER is an index as `list` shows it; without it every controller is shown.\n");
    fprintf(to, "\n%s", kExitCodes);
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
    /* The caller provides the memory and the library says how much. On failure it is freed here;
       on success it stays in `c->cda` until close_data_area. */
    c->cda = (PCDA)malloc(OV_GetCDASize());
    if (c->cda == NULL) return KVHOST_NO_ANSWER;
    uint32_t result = OV_InitializeCDA(c->cda, c->descriptor);
    /* Starts out equal to the first result, so that without a re-enumeration the tests below reach
       the same verdict from either variable. */
    uint32_t reenumeration = result;
    if (reenumerate && result == OV_CDA_READY) reenumeration = OV_ReenumerateCDA(c->cda);
    const kv_field fields[] = {
        KV_F_UINT("Initialization", "initialization", result),
        KV_F_UINT("Re-enumeration", "reenumeration", reenumeration),
    };
    kv_begin_record(out, "Data area", "data_area");
    /* The re-enumeration field is last so that a shorter count can leave it out when none was
       asked for. */
    kv_fields(out, fields, KV_COUNT(fields) - (reenumerate ? 0 : 1));
    kv_end(out);
    if (result == OV_CDA_READY && reenumeration == OV_CDA_READY) return KVHOST_OK;
    /* Apart from a bad argument, any failure is undone in the library before the memory goes,
       including a re-enumeration that failed after a good initialization. */
    if (result != OV_CDA_BAD_ARGUMENT) OV_UnInitializeCDA(c->cda);
    free(c->cda);
    /* Tells close_data_area, which run calls in any case, that nothing is left to release. */
    c->cda = NULL;
    /* Either step may report an unsupported controller, and that outranks the plain "did not
       answer". */
    return result == OV_CDA_UNSUPPORTED_CONTROLLER || reenumeration == OV_CDA_UNSUPPORTED_CONTROLLER
               ? KVHOST_UNSUPPORTED
               : KVHOST_NO_ANSWER;
}

/* Called for every controller shown, also when its data area was not asked for or did not open;
   the null test covers both. The library lets go of the area before its memory is freed. */
static void close_data_area(kvhost_controller *c) {
    if (c->cda == NULL) return;
    OV_UnInitializeCDA(c->cda);
    free(c->cda);
    c->cda = NULL;
}

/* The command over the selected controllers (all when `selected` < 0). */
static int run(kv_out *out, const command *cmd, long selected, int reenumerate, kvhost_change *change, FILE *err) {
    if (cmd->library) print_library(out);
    /* The descriptors handed to the loop come from this list, so it is destroyed only after the
       last controller is done. */
    SC_DEVICE_LIST *controllers = SC_CreateControllerDescriptorList();
    SC_DEVICE_LIST_ITERATOR *it = SC_CreateDeviceListIterator(controllers);
    int rc = KVHOST_OK, shown = 0;
    kv_begin_list(out, "Controllers", "controllers");
    /* The index moves in the loop header, so controllers skipped by `continue` are still counted
       and an index means the same with and without a selection. */
    for (unsigned index = 0; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it), ++index) {
        if (selected >= 0 && index != (unsigned long)selected) continue;
        /* Members not named here are zero, so `cda` is null for a command that opens no data area. */
        kvhost_controller c = {.err = err, .index = index, .descriptor = SC_GetDeviceListItemAt(it)};
        const kv_field id = KV_F_UINT("", "index", index);
        kv_begin_item(out, "Controller", &id);
        kvhost_identity(out, &c);
        int answered = KVHOST_OK;
        if (cmd->data_area) answered = open_data_area(out, &c, reenumerate);
        if (answered == KVHOST_OK && cmd->action) {
            /* The areas below run whatever the change returned, so after a refusal the arrays and
               logical drives are still shown. Its code is kept only if nothing has set `rc` yet. */
            int changed = cmd->action(out, &c, change);
            if (rc == KVHOST_OK) rc = changed;
        }
        /* A controller that failed to open shows only its identity and data area result. "No
           answer" replaces any earlier code, other failures only KVHOST_OK: an unsupported
           controller and a silent one end in KVHOST_NO_ANSWER in either order. */
        if (answered == KVHOST_OK)
            for (size_t a = 0; a < kMaxAreas && cmd->areas[a]; ++a) cmd->areas[a](out, &c);
        else if (rc == KVHOST_OK || answered == KVHOST_NO_ANSWER)
            rc = answered;
        close_data_area(&c);
        kv_end(out);
        ++shown;
    }
    kv_end(out);
    /* The iterator goes first because it was made from the list destroyed next. */
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(controllers);
    /* Nothing matched, either because the list is empty or because the selected index lies past
       its end; the message tells the two apart. */
    if (shown == 0) {
        if (selected >= 0)
            fprintf(err, "no controller %ld\n", selected);
        else
            fprintf(err, "no controller found\n");
        return KVHOST_NO_CONTROLLER;
    }
    return rc;
}

/* Compares whole names, so an abbreviated command is not found. "help" is not a row; kvhost_run
   handles that word before it calls this. */
static const command *find_command(const char *name) {
    for (size_t i = 0; i < KV_COUNT(kCommands); ++i)
        if (strcmp(kCommands[i].name, name) == 0) return &kCommands[i];
    return NULL;
}

/* Accepts a decimal number from 0 to `max` that fills the whole text, and leaves `*value` alone on
   failure. strtol itself skips leading blanks and takes a plus sign, so "+7" passes as 7. */
static int parse_number(const char *text, long max, long *value) {
    char *end = NULL;
    long v = strtol(text, &end, 10);
    /* `end` marks where the digits stopped: for "12x" it points at the x, and the text is refused.
       The empty text needs its own test because `end` is at the terminator there too. */
    if (*text == '\0' || *end != '\0' || v < 0 || v > max) return 0;
    *value = v;
    return 1;
}

/* Recognizes the options of both changes so that parse can say one is out of place rather than
   unknown. The character after the name must end the word or be '=': "--size" and "--size=5"
   match, "--sizes" does not. */
static int is_change_option(const char *arg) {
    const struct option *const kTables[] = {kCreateOptions, kDeleteOptions};
    if (strncmp(arg, "--", 2) != 0) return 0;
    for (size_t t = 0; t < KV_COUNT(kTables); ++t)
        for (const struct option *o = kTables[t]; o->name; ++o) {
            size_t n = strlen(o->name);
            if (strncmp(arg + 2, o->name, n) == 0 && (arg[2 + n] == '\0' || arg[2 + n] == '=')) return 1;
        }
    return 0;
}

static int parse_u64(const char *text, uint64_t max, uint64_t *value) {
    long v;
    /* The limit is cut to LONG_MAX because parse_number works in long. Zero is refused, since a
       zero in kvhost_change means that the option was not given. */
    if (!parse_number(text, max > (uint64_t)LONG_MAX ? LONG_MAX : (long)max, &v) || v == 0) return 0;
    *value = (uint64_t)v;
    return 1;
}

/* "0,1,2": drive numbers below 0xFFFF, at most KVHOST_MAX_DRIVES. */
static int parse_drives(kvhost_change *change, const char *text) {
    /* Starting over makes a repeated --drives replace the earlier list instead of adding to it. */
    change->drive_count = 0;
    for (;;) {
        const char *comma = strchr(text, ',');
        char number[8];
        size_t length = comma ? (size_t)(comma - text) : strlen(text);
        long v;
        /* A length of 0 refuses "", "0,,2" and "0,1,": after the last comma of the latter the text
           left is empty. The upper bound keeps the copy and its terminator inside `number`, which
           has room for 7 characters where 65534 needs 5. */
        if (length == 0 || length >= sizeof number || change->drive_count == KVHOST_MAX_DRIVES) return 0;
        memcpy(number, text, length);
        number[length] = '\0';
        if (!parse_number(number, 0xFFFE, &v)) return 0;
        change->drives[change->drive_count++] = (uint16_t)v;
        if (comma == NULL) return 1;
        /* Continues behind the comma; the loop ends at the first piece that has none after it, or
           at the first one refused. */
        text = comma + 1;
    }
}

/* Stores the value of one change option in `change`; 0 means it was not understood. Options may
   come in any order, as whether they fit together is left to change_line_error. */
static int parse_change_option(kvhost_change *change, int option, const char *value) {
    /* Pairs the level as typed with the library's code and the number of parity groups, which is 2
       for 50 and 60 and 0 for the rest. */
    static const struct {
        const char *name;
        uint8_t code, groups;
    } kLevels[] = {{"0", OV_RAID_0, 0},   {"1", OV_RAID_1, 0}, {"10", OV_RAID_10, 0}, {"5", OV_RAID_5, 0},
                   {"50", OV_RAID_50, 2}, {"6", OV_RAID_6, 0}, {"60", OV_RAID_60, 2}};
    long ld;
    switch (option) {
    case kOptDrives:
        return parse_drives(change, value);
    case kOptSize:
        /* The limit keeps the size in bytes within 64 bits: a MiB count shifted left by 20 cannot
           overflow. */
        return parse_u64(value, UINT64_MAX >> 20, &change->size_mib);
    case kOptStrip:
        /* The limit is 1048576 KiB, which is 1 GiB. */
        return parse_u64(value, 1u << 20, &change->strip_kib);
    case kOptArray:
        /* Keeps the pointer into argv, not a copy, so argv must outlive the change. An empty value
           such as "--array=" is refused. */
        return (change->array = value)[0] != '\0';
    case kOptLd:
        if (!parse_number(value, 0xFFFE, &ld)) return 0;
        change->ld = ld;
        return 1;
    /* Reached for --raid. Levels are compared as text, so "05" is not taken for 5. */
    default:
        for (size_t i = 0; i < KV_COUNT(kLevels); ++i)
            if (strcmp(kLevels[i].name, value) == 0) {
                change->raid = kLevels[i].code;
                change->groups = kLevels[i].groups;
                return 1;
            }
        return 0;
    }
}

/* What is wrong with the command line of a change; null when nothing is. */
static const char *change_line_error(const command *cmd, int positional, const kvhost_change *change, int reenumerate) {
    /* The texts returned here are only beginnings: usage_error puts the command's name in quotes
       behind them, as in "--drives and --raid are needed by 'create'". */
    if (cmd->action == kvhost_create) {
        if (positional != 2) return "a controller index must follow";
        /* A zero level counts as --raid not given, so the codes in kLevels have to be nonzero. */
        if (change->drive_count == 0 || change->raid == 0) return "--drives and --raid are needed by";
    } else if (cmd->action == kvhost_delete) {
        if (positional != 2) return "a controller index must follow";
        /* Equal truth values mean neither or both were given: with `ld` at -1 and no array it is 0
           == 0, with both set 1 == 1. */
        if ((change->ld >= 0) == (change->array != NULL)) return "one of --ld and --array is needed by";
    }
    if (cmd->action && reenumerate) return "--reenumerate does not go with";
    return NULL;
}

/* The options of a run, common and the command's. */
typedef struct settings {
    /* A long because parse_number writes it; the range check to 255 lets kvhost_run narrow it to
       uint8_t. */
    long level;
    int json, reenumerate, help;
} settings;

/* One common option; 0 when its value is not understood. */
static int common_option(settings *s, int option, const char *value) {
    /* A later option overrides an earlier one: "-j -o text" ends in text, "-o text -j" in JSON. */
    switch (option) {
    case 'j':
        s->json = 1;
        return 1;
    case 'o':
        if (strcmp(value, "json") == 0)
            s->json = 1;
        else if (strcmp(value, "text") == 0)
            s->json = 0;
        else
            return 0;
        return 1;
    case 'r':
        s->reenumerate = 1;
        return 1;
    case 'h':
        s->help = 1;
        return 1;
    default: /* 'd' */
        return parse_number(value, 255, &s->level);
    }
}

/* The common options and the command's, in one table for getopt_long. */
enum { kMaxOptions = 16 };
/* Puts the common options first, then the command's, if any, and closes with the row of zeros. The
   longest case is `create`, 5 common and 4 own plus the end, 10 of kMaxOptions; the copying does
   not check the size, so further options have to be counted against it. */
static void option_table(const command *cmd, struct option *table) {
    size_t n = 0;
    for (const struct option *o = kCommonOptions; o->name; ++o) table[n++] = *o;
    for (const struct option *o = cmd && cmd->options ? cmd->options : kNoOptions; o->name; ++o) table[n++] = *o;
    table[n] = (struct option){NULL, 0, NULL, 0};
}

/* Parses argv[0..argc) from index 1 with getopt_long: options, then (with
 * `positionals`) the words that are not. 0 on success, else the usage error's
 * exit code. `stop_at_word` stops at the first word (the command's name). */
static int parse(int argc, char **argv, const char *self, const command *cmd, settings *s, kvhost_change *change,
                 int stop_at_word, FILE *err) {
    struct option table[kMaxOptions];
    option_table(cmd, table);
    /* sizeof counts the terminator of kCommonShort, and the one byte more is for the '+'. */
    char shorts[sizeof kCommonShort + 1];
    /* With '+' the scan halts at the command's name, leaving what follows for the second pass.
       Without it getopt_long moves the plain words behind the options, so a controller index may
       stand before or after them. */
    snprintf(shorts, sizeof shorts, "%s%s", stop_at_word ? "+" : "", kCommonShort);
    optind = 0; /* a fresh scan for each run */
    /* Silences getopt_long's own messages, as usage_error words them here. */
    opterr = 0;
    for (;;) {
        int index = -1;
        const int option = getopt_long(argc, argv, shorts, table, &index);
        if (option == -1) return 0;
        /* The word getopt_long has just moved past, for use in messages. */
        const char *arg = argv[optind - 1];
        if (option == '?') {
            if (strncmp(arg, "--", 2) != 0) { /* a short option, perhaps among others in its word */
                const char bad[3] = {'-', (char)optopt, '\0'};
                return usage_error(err, self, cmd, "unexpected", bad);
            }
            if (cmd && is_change_option(arg)) {
                /* For a reading command the message speaks of change options as a whole; for a
                   change it names the one that belongs to the other, cut at '=': "--ld=3" with
                   `create` gives "--ld does not go with 'create'". */
                if (!cmd->action) return usage_error(err, self, cmd, "change options do not go with", cmd->name);
                char what[64];
                snprintf(what, sizeof what, "%.*s does not go with", (int)strcspn(arg, "="), arg);
                return usage_error(err, self, cmd, what, cmd->name);
            }
            return usage_error(err, self, cmd, "unexpected", arg);
        }
        if (option == ':') {
            /* optopt holds the option's value from the table, so this covers both "-d" and
               "--debug". */
            if (optopt == 'd') return usage_error(err, self, cmd, "a level from 0 to 255 must follow", arg);
            return usage_error(err, self, cmd, "a value must follow", arg);
        }
        /* Change options have values from 256 up, the common ones are characters, so one
           comparison tells them apart. */
        if (option >= kOptDrives) {
            if (!parse_change_option(change, option, optarg))
                return usage_error(err, self, cmd, "not understood:", optarg);
            continue;
        }
        if (!common_option(s, option, optarg)) {
            if (option == 'd') return usage_error(err, self, cmd, "not a level from 0 to 255:", optarg);
            return usage_error(err, self, cmd, "not an output format (json or text):", optarg);
        }
    }
}

int kvhost_run(int argc, char **argv, FILE *out, FILE *err) {
    const char *self = argc > 0 ? argv[0] : "kvhost";
    long selected = -1;
    int positional = 0;
    settings s = {0};
    /* Stays in place when the line names no command, which makes `status` the default. */
    const command *cmd = &kCommands[0];
    /* 0 is a valid logical drive number, so "not given" needs -1 here; for the other members zero
       or null says it. */
    kvhost_change change = {.ld = -1};
    /* The common options before the command's name, then the command's own
     * line: its options and its controller index. */
    int rc = parse(argc, argv, self, NULL, &s, &change, 1, err);
    if (rc) return rc;
    /* Saved because the second pass starts optind over. */
    int first = optind;
    if (first < argc) {
        /* Words after "help" are not looked at; the general text is shown. */
        if (strcmp(argv[first], "help") == 0) {
            s.help = 1;
        } else {
            cmd = find_command(argv[first]);
            if (cmd == NULL) return usage_error(err, self, NULL, "unknown command", argv[first]);
            positional = 1;
            /* The command's name takes the place of argv[0], which getopt_long skips. optind then
               counts from `first`: for "kvhost -j show 1" `first` is 2, optind ends at 1, and the
               loop below starts at argv[3], the "1". */
            rc = parse(argc - first, argv + first, self, cmd, &s, &change, 0, err);
            if (rc) return rc;
            for (int i = first + optind; i < argc; ++i) {
                /* The first plain word may be the controller index, at most 0xFFFF; a second one,
                   or one that is not a number, is an error. */
                if (positional == 1 && parse_number(argv[i], 0xFFFF, &selected)) {
                    positional = 2;
                    continue;
                }
                return usage_error(err, self, cmd, "unexpected", argv[i]);
            }
        }
    }
    /* Comes before the check of the change, so "create --help" works without the options that
       `create` otherwise needs. */
    if (s.help) {
        if (positional)
            command_usage(out, self, cmd);
        else
            usage(out, self);
        return KVHOST_OK;
    }

    const char *wrong = change_line_error(cmd, positional, &change, s.reenumerate);
    if (wrong) return usage_error(err, self, cmd, wrong, cmd->name);

    /* Opened before the library is started, so that running out of memory here leaves nothing to
       shut down. */
    kv_out *sink = kv_out_open(out, s.json);
    if (sink == NULL) {
        fprintf(err, "%s: out of memory\n", self);
        return KVHOST_NO_ANSWER;
    }
    /* Started in this order and shut down in the reverse one below. */
    InitializeSysCore();
    InitializeKorvane();
    InitializeDiagCore();
    if (s.level > 0) {
        g_log = err;
        SC_SetDebugCallback(log_to_stream);
        SC_SetDebugLogLevel((uint8_t)s.level);
    }
    rc = run(sink, cmd, selected, s.reenumerate, &change, err);
    /* A failure to finish the output turns a success into an error but does not hide a code the
       run has already set. */
    if (kv_out_close(sink) != 0 && rc == KVHOST_OK) rc = KVHOST_NO_ANSWER;
    /* The callback is taken out before the shutdown, and also when none was set; the library then
       no longer writes to `err` through g_log. */
    SC_SetDebugCallback(NULL);
    SC_SetDebugLogLevel(0);
    UnInitializeDiagCore();
    UnInitializeKorvane();
    UnInitializeSysCore();
    return rc;
}
