/* kvreport: the host's recorder of diagnostic reports, and the tests' too
 * (tests/report_calls.h and the report tests attach it to read what a report
 * called). Every call is checked against the nesting rules as it comes, with
 * a stack of the open blocks; the calls are either kept as a json-c tree (the
 * tests) or written at once as JSON or text (the host program), so that a
 * streamed report holds no more than its stack whatever the devices. */
#include "kvreport.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <json-c/json.h>

#include "kvjson.h"

/* The values index kLevelNames and, where they fit, kStrangers, so a new level needs its name at
   the same position. Counting starts at 1, which leaves 0 for a block that has no level. */
enum {
    LEVEL_DEVICES = 1,
    LEVEL_DEVICE = 2,
    LEVEL_MESSAGES = 3,
    LEVEL_MESSAGE = 4,
    LEVEL_BUFFERS = 5,
    LEVEL_BUFFER = 6,
    LEVEL_PROPERTY = 7,
    LEVEL_TABLE = 8,
    LEVEL_ROW = 9,
    LEVEL_CELL = 10
};

/* Indexed by level. The names serve the violations and are also written as each node's "kind", so
   rewording one changes the JSON as well as the messages. */
static const char *const kLevelNames[] = {"",       "devices",  "device", "messages", "message", "buffers",
                                          "buffer", "property", "table",  "row",      "cell"};

/* One open block: its level, its node (while it is being built or written),
 * the text of its arguments (compared with the end call's) and the levels of
 * the children seen so far. */
typedef struct {
    int level;
    json_object *node;     /* the tree's node; null while streaming */
    /* Borrowed from the node that owns it. Null while streaming, for a level without children, and
       for a block whose node was dropped; push then drops whatever is opened under it. */
    json_object *children; /* the tree's list of children */
    /* Owned by the block and released by pop or drop_stack. Null when the text could not be
       allocated, which end reports as a mismatch. */
    char *args;
    uint8_t device_type;
    uint16_t device_number;
    /* Only the first eight levels are stored, while child_count goes on counting. Compare the
       count before reading the entries; check_device_contents does so, and its longest expected
       list has three. */
    int child_levels[8];
    size_t child_count;
    /* Streaming: */
    int json_open;   /* its node is open in the JSON (a node with children) */
    /* Also set when the JSON writer has no room for the node, and for a cell in text form. Blocks
       opened below inherit it, and pop writes no ending for it. */
    int hidden;      /* inside a block that holds no children: written nowhere */
    int heading;     /* text: its "Label:" line waits for the first child */
    int text_inline; /* text: a table row, whose cells share its line */
} open_block;

/* In JSON each open block with children takes two levels of the writer, its object and its
   "children" array. Sixteen blocks thus use up to 32 of the 48 levels of KVJSON_MAX_DEPTH, and the
   caller's own containers share the rest. Keep that in mind when raising this. */
enum { kMaxOpen = 16 };

struct kvreport {
    /* The tree's outermost nodes. It owns them and, through their "children" arrays, all nodes
       below; it stays empty while streaming. */
    json_object *sections;
    /* The object kvreport_json last serialized, kept because the string that function returned
       lives inside it. */
    json_object *output;
    char **violations;
    size_t violation_count;
    open_block stack[kMaxOpen];
    size_t depth;
    /* Controller sections opened with no block around them since the last reset; check_place
       reports each after the first. */
    int controllers_seen;
    /* Streaming, when a target is set: JSON or text, written as calls come. */
    kvjson *json;
    /* Used only when json is null; kvreport_stream never leaves both set. */
    FILE *text;
    int text_depth;
};

/* ---- recorders by controller area: handlers only get the area */

static struct {
    /* Means something only while recorder is set: a slot with a null recorder is free, whatever
       area it still holds. */
    PCDA area;
    kvreport *recorder;
} g_attached[16];

/* The way from a handler to its recorder. NULL means that no recorder is attached to the area, and
   the handler then returns without doing anything. */
static kvreport *recorder_of(PCDA area) {
    for (size_t i = 0; i < sizeof g_attached / sizeof g_attached[0]; ++i)
        if (g_attached[i].recorder && g_attached[i].area == area) return g_attached[i].recorder;
    return NULL;
}

/* ---- texts */

static const char *nz(const char *s) { return s ? s : "(null)"; }

/* Formats into a string of exactly the needed size, which the caller frees. The first vsnprintf
   only measures; it uses up the argument list, so the list is started again for the second. NULL
   on a format error or when memory runs out, and the callers pass that on as the block's
   arguments. */
static char *format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(NULL, 0, fmt, ap);
    va_end(ap);
    if (n < 0) return NULL;
    char *s = malloc((size_t)n + 1);
    if (!s) return NULL;
    va_start(ap, fmt);
    vsnprintf(s, (size_t)n + 1, fmt, ap);
    va_end(ap);
    return s;
}

/* Appends one message, cut to 511 characters. If memory runs out the message is lost and recording
   goes on. Callers may pass more arguments than the format uses, as check_place does; C evaluates
   and ignores the extra ones. */
static void violation(kvreport *r, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    char **grown = realloc(r->violations, (r->violation_count + 1) * sizeof *grown);
    if (!grown) return;
    r->violations = grown;
    r->violations[r->violation_count] = strdup(text);
    /* Counted only once the copy exists, so no entry below violation_count is null. */
    if (r->violations[r->violation_count]) ++r->violation_count;
}

/* Length of the UTF-8 sequence at s (at most n bytes), 0 when invalid. */
static size_t utf8_sequence(const unsigned char *s, size_t n) {
    if (s[0] < 0x80) return 1;
    size_t len;
    uint32_t cp;
    if ((s[0] & 0xE0) == 0xC0) {
        len = 2;
        cp = s[0] & 0x1F;
    } else if ((s[0] & 0xF0) == 0xE0) {
        len = 3;
        cp = s[0] & 0x0F;
    } else if ((s[0] & 0xF8) == 0xF0) {
        len = 4;
        cp = s[0] & 0x07;
    } else {
        return 0;
    }
    /* Must come before the loop: a sequence cut off by the end of the input would otherwise be
       read past its n bytes. */
    if (len > n) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    /* The smallest code point that needs each length, so that overlong forms are refused. C0 80,
       for example, decodes to 0 with len 2, which is below 0x80. The test after it also refuses
       surrogates (ED A0 80 gives D800) and values above 10FFFF. */
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

/* Copies n bytes to out as valid UTF-8 with a closing NUL and returns 0 if anything had to be
   replaced. Each invalid byte grows to the three bytes of U+FFFD, so out needs room for 3 * n + 1
   bytes. */
int kvreport_utf8(const char *bytes, size_t n, char *out) {
    const unsigned char *s = (const unsigned char *)bytes;
    size_t o = 0;
    int valid = 1;
    for (size_t i = 0; i < n;) {
        size_t len = utf8_sequence(s + i, n - i);
        if (len == 0) {
            memcpy(out + o, "\xEF\xBF\xBD", 3);
            o += 3;
            valid = 0;
            /* Skips one byte only, so that decoding resumes at the next: E2 41 becomes U+FFFD
               followed by "A", and the letter is not swallowed with the broken sequence. */
            ++i;
            continue;
        }
        memcpy(out + o, s + i, len);
        o += len;
        i += len;
    }
    out[o] = '\0';
    return valid;
}

/* Adds key: the text of n bytes; bytes that are not UTF-8 also go under key_hex. */
static void add_text(json_object *node, const char *key, const char *bytes, size_t n) {
    /* The worst case of kvreport_utf8: every byte replaced by three, plus the NUL. */
    char *text = malloc(3 * n + 1);
    if (!text) return;
    int valid = kvreport_utf8(bytes, n, text);
    json_object_object_add(node, key, json_object_new_string(text));
    free(text);
    if (!valid) {
        char *hex = malloc(2 * n + 1);
        if (!hex) return;
        /* Each call writes two digits and a NUL, and the next call overwrites that NUL. The cast
           keeps bytes from 0x80 up from being sign-extended to more than two digits. */
        for (size_t i = 0; i < n; ++i) snprintf(hex + 2 * i, 3, "%02x", (unsigned char)bytes[i]);
        hex[2 * n] = '\0';
        char hex_key[64];
        snprintf(hex_key, sizeof hex_key, "%s_hex", key);
        json_object_object_add(node, hex_key, json_object_new_string(hex));
        free(hex);
    }
}

/* A null text adds no member at all, so in the JSON it differs from an empty one, which adds "". */
static void add_terminated(json_object *node, const char *key, const char *text) {
    if (text) add_text(node, key, text, strlen(text));
}

/* An integer of `width` bytes as text. A value beyond its width was
 * sign-extended by the emitter: the field is signed. */
static void integer_text(uint64_t value, uint32_t width, char *text, size_t size) {
    /* With width 2, FFFFFFFFFFFFFFFE has bits above the low 16 and prints as -2, while FFFE has
       none and prints as 65534. The bounds on width keep the shift below 64, where it would be
       undefined, and keep a width of 0 from making every nonzero value signed. Widths of 8 and
       more print as unsigned. */
    const int signed_field = width >= 1 && width < 8 && (value >> (8 * width)) != 0;
    if (signed_field)
        snprintf(text, size, "%" PRId64, (int64_t)value);
    else
        snprintf(text, size, "%" PRIu64, value);
}

/* Stored as a JSON string, so a 64-bit value keeps all its digits in readers that hold numbers as
   doubles. The longest results, such as 18446744073709551615, have 20 characters and fit the
   buffer. */
static void add_integer(json_object *node, const char *key, uint64_t value, uint32_t width) {
    char text[24];
    integer_text(value, width, text, sizeof text);
    json_object_object_add(node, key, json_object_new_string(text));
}

/* The characters of a string record: data_size at most, up to a NUL. */
static size_t string_length(const _DC_meta_data *m) {
    if (!m->data_string) return 0;
    /* The search stops at data_size, so the record's text need not be terminated. */
    const void *nul = memchr(m->data_string, '\0', m->data_size);
    return nul ? (size_t)((const char *)nul - m->data_string) : m->data_size;
}

/* The record as text, to compare a start call with its end call. */
static char *meta_args(const _DC_meta_data *m) {
    /* Each case puts in the fields that must be the same in both calls. A null name or description
       is spelled out, since passing null to %s is undefined. */
    const char *name = m->data_name ? m->data_name : "(null)";
    const char *description = m->data_description ? m->data_description : "(null)";
    switch (m->data_type) {
    case DIAG_TYPE_INTEGER:
        return format("integer|%s|%s|%u|%" PRIu64, name, description, m->data_size, m->data_value);
    case DIAG_TYPE_STRING:
        /* The precision limits %.*s to the measured length, because the string may fill its field
           with no NUL after it. */
        return format("string|%s|%s|%u|%.*s", name, description, m->data_size, (int)string_length(m),
                      m->data_string ? m->data_string : "");
    case DIAG_TYPE_RAW:
        /* Raw data is compared by its address, size and element layout, not by its bytes: a change
           of content between start and end goes unnoticed, a different buffer does not. */
        return format("raw|%s|%s|%u|%p|%d|%u", name, description, m->data_size, (const void *)m->data_raw,
                      m->data_element_size, m->data_element_count);
    default:
        return format("type %u", m->data_type);
    }
}

/* Fills node with the record's members and reports what is inconsistent in it. A violation does
   not stop the work: the values are still recorded as they came, so that the report shows what was
   called. */
static void meta_node(kvreport *r, json_object *node, const _DC_meta_data *m, int level) {
    add_terminated(node, "name", m->data_name);
    if (m->data_description) add_terminated(node, "description", m->data_description);
    json_object_object_add(node, "size", json_object_new_int64(m->data_size));
    switch (m->data_type) {
    case DIAG_TYPE_INTEGER:
        json_object_object_add(node, "type", json_object_new_string("integer"));
        add_integer(node, "value", m->data_value, m->data_size);
        /* Other widths are reported, but the value has been added already, read by the rule of
           integer_text. */
        if (m->data_size != 1 && m->data_size != 2 && m->data_size != 4 && m->data_size != 8)
            violation(r, "integer %s of width %u", nz(m->data_name), m->data_size);
        break;
    case DIAG_TYPE_STRING: {
        json_object_object_add(node, "type", json_object_new_string("string"));
        /* A text padded with blanks is shown without them; the exact text stays beside. */
        const char *text = m->data_string ? m->data_string : "";
        const size_t n = string_length(m);
        /* For "AB" followed by two blanks, n is 4 and shown becomes 2, so "value" is "AB" and
           "value_raw" keeps all four characters. A text of blanks alone gets an empty "value".
           Without trailing blanks there is no "value_raw". */
        size_t shown = n;
        while (shown > 0 && text[shown - 1] == ' ') --shown;
        add_text(node, "value", text, shown);
        if (shown != n) add_text(node, "value_raw", text, n);
        break;
    }
    case DIAG_TYPE_RAW: {
        json_object_object_add(node, "type", json_object_new_string("raw"));
        json_object_object_add(node, "element_size", json_object_new_int(m->data_element_size));
        json_object_object_add(node, "element_count", json_object_new_int64(m->data_element_count));
        /* The division rounds down: 10 bytes in elements of 4 should be announced as 2 elements.
           An element size of zero or less expects a count of 0, which also avoids dividing by
           zero. */
        uint32_t expected = m->data_element_size > 0 ? m->data_size / (uint32_t)m->data_element_size : 0;
        if (m->data_element_count != expected)
            violation(r, "raw %s: %u elements of %d bytes in %u bytes", nz(m->data_name), m->data_element_count,
                      m->data_element_size, m->data_size);
        char *hex = malloc(2 * (size_t)m->data_size + 1);
        if (!hex) break;
        /* Leaves an empty string as the value when the record has no data pointer or a size of 0. */
        hex[0] = '\0';
        if (m->data_raw)
            for (uint32_t i = 0; i < m->data_size; ++i) snprintf(hex + 2 * (size_t)i, 3, "%02x", m->data_raw[i]);
        json_object_object_add(node, "value", json_object_new_string(hex));
        free(hex);
        break;
    }
    default:
        violation(r, "%s with data type %u", kLevelNames[level], m->data_type);
        break;
    }
    /* These limits hold for cells only; properties and tables, which come through the same
       function, may have descriptions and raw data. */
    if (level == LEVEL_CELL) {
        if (m->data_description) violation(r, "cell %s has a description", nz(m->data_name));
        if (m->data_type == DIAG_TYPE_RAW) violation(r, "cell %s holds raw data", nz(m->data_name));
    }
}

/* ---- the stack of open blocks */

static open_block *top(kvreport *r) { return r->depth ? &r->stack[r->depth - 1] : NULL; }

/* Searches from the innermost block outwards, so inside a drive that is listed in an enclosure it
   finds the drive and not the enclosure. NULL outside any device section. The loop tests i before
   lowering it, since a size_t cannot go below zero. */
static open_block *enclosing_device(kvreport *r) {
    for (size_t i = r->depth; i-- > 0;)
        if (r->stack[i].level == LEVEL_DEVICE) return &r->stack[i];
    return NULL;
}

/* Relies on buffer_start writing the arguments as "name|size". With the bar in the prefix the
   whole name has to match: "SENSE SENSORS|512" does, "SENSE SENSORS 2|512" does not. */
static int is_sensor_list(const open_block *b) {
    static const char kLabel[] = "SENSE SENSORS|";
    return b->level == LEVEL_BUFFER && b->args && strncmp(b->args, kLabel, sizeof kLabel - 1) == 0;
}

/* The nesting rules: the children each level may hold. A child without a row
 * under its parent breaks the parent's rule; a row's condition can refuse it
 * too. The two exceptions to "a level holds its own kind only" are rows:
 * an enclosure's messages block as the first entry of its list of buffers,
 * and buffers inside the entries of the sensor list. */
typedef enum {
    kFree,             /* always */
    kChildDevice,      /* a device other than the controller; an enclosure holds only its drives, SEPs and expanders */
    kInArray,          /* only in the section of an array */
    kFirstInEnclosure, /* only first in the list of buffers of an enclosure */
    kSensorEntries,    /* in a buffer, or in an entry of the sensor list */
} place_rule;

/* A parent and child pair belongs here once, as check_place stops at the first match. A null
   refusal text is allowed only beside a rule for which rule_holds cannot return 0, because the
   text is used as a format string. */
static const struct {
    int parent, child;
    place_rule rule;
    const char *refused; /* the violation when the rule refuses */
} kChildren[] = {
    {LEVEL_DEVICES, LEVEL_DEVICE, kChildDevice, NULL},
    {LEVEL_DEVICE, LEVEL_DEVICES, kFree, NULL},
    {LEVEL_DEVICE, LEVEL_MESSAGES, kFree, NULL},
    {LEVEL_DEVICE, LEVEL_BUFFERS, kFree, NULL},
    {LEVEL_DEVICE, LEVEL_TABLE, kInArray, "a table directly in a section of device type %u"},
    {LEVEL_MESSAGES, LEVEL_MESSAGE, kFree, NULL},
    {LEVEL_BUFFERS, LEVEL_BUFFER, kFree, NULL},
    {LEVEL_BUFFERS, LEVEL_MESSAGES, kFirstInEnclosure, "a messages block in a list of buffers"},
    {LEVEL_BUFFERS, LEVEL_TABLE, kInArray, "a table in a list of buffers"},
    {LEVEL_BUFFER, LEVEL_PROPERTY, kFree, NULL},
    {LEVEL_BUFFER, LEVEL_TABLE, kFree, NULL},
    {LEVEL_BUFFER, LEVEL_BUFFER, kSensorEntries, "a buffer inside a nested buffer"},
    {LEVEL_TABLE, LEVEL_ROW, kFree, NULL},
    {LEVEL_ROW, LEVEL_CELL, kFree, NULL},
};

/* The violation of a child that has no row under its parent. */
static const char *const kStrangers[] = {
    [LEVEL_DEVICES] = "%s in a list of child devices",
    [LEVEL_DEVICE] = "%s directly in a device section",
    [LEVEL_MESSAGES] = "%s in a messages block",
    [LEVEL_BUFFERS] = "%s in a list of buffers",
    [LEVEL_BUFFER] = "%s in a buffer",
    [LEVEL_TABLE] = "%s in a table",
    [LEVEL_ROW] = "%s in a table row",
};

/* Whether the row's condition holds for a child of this type. */
static int rule_holds(kvreport *r, place_rule rule, uint8_t device_type) {
    /* The new block is not on the stack yet, so the top is its parent and the parent's child_count
       does not include it. kFirstInEnclosure depends on this. */
    const open_block *parent = top(r);
    const open_block *device = enclosing_device(r);
    switch (rule) {
    case kChildDevice:
        /* This rule reports its own violations, as it has two different ones, and then returns 1:
           its row has no refusal text for check_place to print. */
        if (device_type == DC_DEVICE_CONTROLLER) {
            violation(r, kStrangers[LEVEL_DEVICES], kLevelNames[LEVEL_DEVICE]);
        } else if (device && device->device_type == DC_DEVICE_STORAGE_ENCLOSURE &&
                   device_type != DC_DEVICE_PHYSICAL_DRIVE && device_type != DC_DEVICE_SEP &&
                   device_type != DC_DEVICE_EXPANDER) {
            violation(r, "device type %u in an enclosure", device_type);
        }
        return 1; /* said here */
    case kInArray:
        return device && device->device_type == DC_DEVICE_ARRAY;
    case kFirstInEnclosure:
        return device && device->device_type == DC_DEVICE_STORAGE_ENCLOSURE && parent->child_count == 0;
    case kSensorEntries:
        /* The parent is a buffer here, so the entry below it tells how deep the nesting is. Under
           a list of buffers, a buffer may hold another. If the entry below is itself a buffer, it
           must be the sensor list and must not lie in a further buffer. So list > entry > buffer
           passes, while one more buffer inside that is refused. */
        return !(r->depth >= 2 && r->stack[r->depth - 2].level == LEVEL_BUFFER &&
                 !(is_sensor_list(&r->stack[r->depth - 2]) &&
                   (r->depth < 3 || r->stack[r->depth - 3].level != LEVEL_BUFFER)));
    default:
        return 1;
    }
}

/* Where a block of this level may open, given the open blocks. */
static void check_place(kvreport *r, int level, uint8_t device_type) {
    /* Only reports: start pushes the block whatever is found here, so that later calls are still
       matched against it. */
    open_block *parent = top(r);
    if (!parent) {
        if (level != LEVEL_DEVICE || device_type != DC_DEVICE_CONTROLLER)
            violation(r, "%s outside the controller section", kLevelNames[level]);
        else if (r->controllers_seen++)
            violation(r, "a second controller section");
        return;
    }
    for (size_t i = 0; i < sizeof kChildren / sizeof kChildren[0]; ++i) {
        if (kChildren[i].parent != parent->level || kChildren[i].child != level) continue;
        if (!rule_holds(r, kChildren[i].rule, device_type)) violation(r, kChildren[i].refused, parent->device_type);
        return;
    }
    /* kStrangers ends at LEVEL_ROW, so a cell as parent lies beyond it and the size has to be
       tested first. Messages and properties have null entries. All three get the general wording
       below. */
    if (parent->level < (int)(sizeof kStrangers / sizeof kStrangers[0]) && kStrangers[parent->level])
        violation(r, kStrangers[parent->level], kLevelNames[level]);
    else
        violation(r, "%s inside a %s", kLevelNames[level], kLevelNames[parent->level]);
}

/* The children a device section holds, in order, by device type. */
static void check_device_contents(kvreport *r, const open_block *b) {
    /* A section must hold exactly these blocks in this order. A missing, repeated or swapped block
       is reported, so an emitter with an empty list still has to open and close it. */
    static const struct {
        uint8_t type;
        int levels[3];
        size_t count;
    } kContents[] = {
        {DC_DEVICE_CONTROLLER, {LEVEL_MESSAGES, LEVEL_BUFFERS, LEVEL_DEVICES}, 3},
        {DC_DEVICE_ARRAY, {LEVEL_TABLE, LEVEL_MESSAGES, LEVEL_BUFFERS}, 3},
        {DC_DEVICE_LOGICAL_DRIVE, {LEVEL_MESSAGES, LEVEL_BUFFERS}, 2},
        {DC_DEVICE_STORAGE_ENCLOSURE, {LEVEL_BUFFERS, LEVEL_DEVICES}, 2},
        {DC_DEVICE_PHYSICAL_DRIVE, {LEVEL_MESSAGES, LEVEL_BUFFERS}, 2},
        {DC_DEVICE_SEP, {LEVEL_BUFFERS}, 1},
        {DC_DEVICE_EXPANDER, {LEVEL_BUFFERS}, 1},
        {DC_DEVICE_REMOTE_VOLUME, {LEVEL_MESSAGES, LEVEL_BUFFERS}, 2},
    };
    for (size_t i = 0; i < sizeof kContents / sizeof kContents[0]; ++i) {
        if (kContents[i].type != b->device_type) continue;
        /* The count is compared first, so the loop reads only levels that were both stored and
           listed. */
        int same = b->child_count == kContents[i].count;
        for (size_t k = 0; same && k < b->child_count; ++k) same = b->child_levels[k] == kContents[i].levels[k];
        if (!same) violation(r, "device %u/%u holds other blocks than its type has", b->device_type, b->device_number);
        return;
    }
    violation(r, "device type %u", b->device_type);
}

/* Decides three things together: whether a node gets a "children" array, whether its JSON stays
   open until the end call, and whether blocks opened inside it are hidden. */
static int has_children(int level) { return level != LEVEL_PROPERTY && level != LEVEL_CELL && level != LEVEL_MESSAGE; }

/* ---- the streamed forms */

static const char *member(json_object *node, const char *key) {
    /* The string belongs to the node and must be used before the node is released. json-c turns
       numbers into text here, which is how integer members such as "size" can be printed with %s.
       NULL when the key is absent. */
    json_object *v = NULL;
    return json_object_object_get_ex(node, key, &v) ? json_object_get_string(v) : NULL;
}

static void text_indent(kvreport *r, int depth) {
    for (int i = 0; i < depth; ++i) fputs("  ", r->text);
}

/* A description in parentheses, unless it brings its own. */
static void text_description(kvreport *r, const char *description) {
    if (!description) return;
    const size_t n = strlen(description);
    if (n >= 2 && description[0] == '(' && description[n - 1] == ')')
        fprintf(r->text, " %s", description);
    else
        fprintf(r->text, " (%s)", description);
}

enum { kRawLine = 32 }; /* bytes per line of raw data */

/* "Name: value (description)"; raw data below it, 32 bytes a line after
 * the offset of its first. */
static void text_value_line(kvreport *r, int depth, json_object *node) {
    /* The caller has already indented the line and may have put a word in front, as text_start
       does for tables; depth serves only the raw lines below it. */
    const char *type = member(node, "type");
    const char *value = member(node, "value");
    const int raw = type && strcmp(type, "raw") == 0;
    fprintf(r->text, "%s:", member(node, "name"));
    if (!raw && value && value[0]) fprintf(r->text, " %s", value);
    text_description(r, member(node, "description"));
    fputc('\n', r->text);
    if (!raw || !value) return;
    const size_t digits = strlen(value);
    for (size_t at = 0; at < digits; at += 2 * kRawLine) {
        text_indent(r, depth + 1);
        const size_t n = digits - at < 2 * kRawLine ? digits - at : 2 * kRawLine;
        fprintf(r->text, "%04zx: %.*s\n", at / 2, (int)n, value + at);
    }
}

/* The text depth of the block at `at` in the stack: one level per block
 * around it (a row's cells share its line, so nothing sits below a row). */
static int text_depth_below(kvreport *r, size_t at) { return r->text_depth + (int)at; }

/* A heading that waited for its first child ("Messages:"), or its end
 * ("Messages: none"). */
static void text_heading(kvreport *r, open_block *b, size_t at, const char *tail) {
    if (!b->heading) return;
    /* Cleared at once, so the heading appears a single time: with an empty tail before the first
       child, or with " none" from text_end if there was no child. */
    b->heading = 0;
    text_indent(r, text_depth_below(r, at));
    const char *label = b->level == LEVEL_DEVICES ? "Devices" : b->level == LEVEL_MESSAGES ? "Messages" : "Buffers";
    fprintf(r->text, "%s:%s\n", label, tail);
}

static void text_start(kvreport *r, open_block *b, json_object *node) {
    static const char *const kDevices[] = {"device",         "controller", "array",    "logical drive", "enclosure",
                                           "physical drive", "SEP",        "expander", "remote volume"};
    /* push has already put b on the stack, so b is at depth - 1 and its parent one below. */
    const size_t at = r->depth - 1;
    open_block *parent = at ? &r->stack[at - 1] : NULL;
    /* Has to come before anything of the child is written, or the child would stand above its own
       heading. */
    if (parent) text_heading(r, parent, at - 1, "");
    if (parent && parent->level == LEVEL_ROW) { /* a cell on its row's line */
        /* push has counted this cell already, so a count above 1 means another cell precedes it.
           After the dash of the row, two cells read "- Id: 5, State: OK". */
        fprintf(r->text, "%s %s:", parent->child_count > 1 ? "," : "", member(node, "name"));
        const char *value = member(node, "value");
        if (value && value[0]) fprintf(r->text, " %s", value);
        text_description(r, member(node, "description"));
        b->hidden = 1; /* what a cell holds has no line */
        return;
    }
    const int depth = text_depth_below(r, at);
    switch (b->level) {
    case LEVEL_DEVICE: {
        const int t = b->device_type;
        text_indent(r, depth);
        fprintf(r->text, "Device %s %s\n", kDevices[t >= 1 && t <= 8 ? t : 0], member(node, "device_number"));
        break;
    }
    case LEVEL_DEVICES:
    case LEVEL_MESSAGES:
    case LEVEL_BUFFERS:
        /* Writes nothing yet: whether the line ends in " none" is known only when a child or the
           end call comes. */
        b->heading = 1;
        break;
    case LEVEL_MESSAGE: {
        const char *severity = member(node, "severity");
        /* An absent severity becomes 0, and a value that matches none of the three names is shown
           as "?". */
        const int v = severity ? atoi(severity) : 0;
        text_indent(r, depth);
        fprintf(r->text, "Message (%s): %s\n",
                v == DIAG_SEVERITY_INFORMATIONAL ? "informational"
                : v == DIAG_SEVERITY_WARNING     ? "warning"
                : v == DIAG_SEVERITY_CRITICAL    ? "critical"
                                                 : "?",
                member(node, "text"));
        break;
    }
    case LEVEL_BUFFER:
        text_indent(r, depth);
        fprintf(r->text, "Buffer %s (%s bytes)\n", member(node, "name"), member(node, "size"));
        break;
    case LEVEL_ROW:
        text_indent(r, depth);
        fputc('-', r->text);
        /* The row's line is left open for its cells; text_end finishes it with the newline. */
        b->text_inline = 1;
        break;
    case LEVEL_TABLE:
        text_indent(r, depth);
        fputs("Table ", r->text);
        text_value_line(r, depth, node);
        break;
    default:
        text_indent(r, depth);
        text_value_line(r, depth, node);
        break;
    }
}

static void text_end(kvreport *r, open_block *b) {
    /* Needs b still on the stack, as depth - 1 is taken as its position; pop lowers the depth only
       afterwards. */
    text_heading(r, b, r->depth - 1, " none");
    if (b->text_inline) fputc('\n', r->text);
}

/* The node's own members at once, then its children as they come. */
static void json_start(kvreport *r, open_block *b, json_object *node) {
    /* The key is null because the node is an element of its parent's "children" array, or of
       whatever container the caller left open in the writer. When the writer is full nothing was
       written, and hiding the block keeps its children out too. */
    if (!kvjson_open(r->json, NULL, 0)) {
        b->hidden = 1;
        return;
    }
    /* kvjson_value drops the reference it is given, while the node still owns each value, so an
       extra reference is taken for it. */
    json_object_object_foreach(node, key, value) kvjson_value(r->json, key, json_object_get(value));
    if (has_children(b->level) && kvjson_open(r->json, "children", 1)) {
        b->json_open = 1;
        return;
    }
    kvjson_close(r->json);
}

static void json_end(kvreport *r, open_block *b) {
    if (!b->json_open) return;
    /* Two containers are open, so two closes are needed: first the "children" array, then the
       node's object. */
    kvjson_close(r->json);
    kvjson_close(r->json);
    b->json_open = 0;
}

static int streaming(const kvreport *r) { return r->json || r->text; }

/* A block beyond the stack's room is written as one without children, as the
 * tree holds it. */
static void overflow(kvreport *r, json_object *node, int level) {
    violation(r, "blocks nested deeper than %zu", r->depth);
    if (r->json && !(r->depth && r->stack[r->depth - 1].hidden)) {
        /* A temporary block with only its level set is enough for json_start and json_end, which
           open and close the node in one go. It never enters the stack, so whatever comes next
           attaches to the innermost block that did. */
        open_block b = {.level = level};
        json_start(r, &b, node);
        json_end(r, &b);
    }
}

/* Takes over args and node on every path. The parent's record of children is updated first, even
   if the block then finds no room, so that the checks of order and count see each start call. */
static void push(kvreport *r, int level, char *args, json_object *node, uint8_t type, uint16_t number) {
    open_block *parent = top(r);
    if (parent && parent->child_count < sizeof parent->child_levels / sizeof parent->child_levels[0])
        parent->child_levels[parent->child_count] = level;
    if (parent) ++parent->child_count;
    json_object *children = NULL;
    if (!streaming(r)) {
        if (has_children(level)) {
            children = json_object_new_array();
            json_object_object_add(node, "children", children);
        }
        /* Under a block without children the node is kept nowhere, nor its own. */
        if ((parent && !parent->children) ||
            json_object_array_add(parent ? parent->children : r->sections, node) != 0) {
            /* json_object_array_add takes the reference only when it succeeds, so on failure, or
               without a list to add to, the node is still ours to release. That frees its
               "children" array too, hence both pointers are cleared; blocks opened below then find
               no list and are dropped in turn. */
            json_object_put(node);
            node = children = NULL;
        }
    }
    if (r->depth == kMaxOpen) {
        if (streaming(r)) {
            if (r->json)
                overflow(r, node, level);
            else
                violation(r, "blocks nested deeper than %zu", r->depth);
            json_object_put(node);
        } else {
            violation(r, "blocks nested deeper than %zu", r->depth);
        }
        /* In tree mode the node has already been added to its parent and stays there; only the
           arguments are left to free. */
        free(args);
        return;
    }
    open_block *b = &r->stack[r->depth++];
    /* Slots are reused, so the flags, counts and pointers of an earlier block must be cleared. */
    memset(b, 0, sizeof *b);
    b->level = level;
    b->node = streaming(r) ? NULL : node;
    b->children = children;
    b->args = args;
    b->device_type = type;
    b->device_number = number;
    if (!streaming(r)) return;
    /* Inherited from the parent, so everything below a hidden block is hidden, however deep. A
       block opened in a property, cell or message is hidden from the start. */
    b->hidden = parent && (parent->hidden || !has_children(parent->level));
    if (!b->hidden) {
        if (r->json)
            json_start(r, b, node);
        else
            text_start(r, b, node);
    }
    /* The node's own members are written by now, so it can go. This is what keeps a streamed
       report from growing with the number of blocks. */
    json_object_put(node);
}

/* The common path of all start handlers. The place is checked before the push, while the parent is
   still on top. A block opened inside a property or cell is reported here with the parent's
   arguments, and again by check_place for its level. */
static void start(kvreport *r, int level, char *args, json_object *node, uint8_t type, uint16_t number) {
    open_block *parent = top(r);
    if (parent && (parent->level == LEVEL_PROPERTY || parent->level == LEVEL_CELL))
        violation(r, "%s opened before the %s %s ended", kLevelNames[level], kLevelNames[parent->level],
                  parent->args ? parent->args : "");
    check_place(r, level, type);
    push(r, level, args, node, type, number);
}

/* Takes the innermost block off the stack, closing what it wrote. */
static void pop(kvreport *r) {
    /* Must not be called with an empty stack; end and kvreport_finish both make sure of that. */
    open_block *b = top(r);
    if (streaming(r) && !b->hidden) {
        if (r->json)
            json_end(r, b);
        else
            text_end(r, b);
    }
    free(b->args);
    --r->depth;
}

/* Takes over args. An end call for another level than the innermost is reported and pops nothing,
   so the open block can still be ended by its own call. One with the right level but different
   arguments is reported and does close the block. */
static void end(kvreport *r, int level, char *args) {
    open_block *b = top(r);
    if (!b || b->level != level) {
        violation(r, "end of %s while %s is open", kLevelNames[level], b ? kLevelNames[b->level] : "nothing");
        free(args);
        return;
    }
    /* Arguments that could not be allocated, on either side, count as different. */
    if (!b->args || !args || strcmp(b->args, args) != 0)
        violation(r, "%s ends with other arguments: %s, then %s", kLevelNames[level], b->args ? b->args : "",
                  args ? args : "");
    /* Runs before pop, while the list of children is still in the block, and only now, since the
       section is complete only at its end. */
    if (level == LEVEL_DEVICE) check_device_contents(r, b);
    free(args);
    pop(r);
}

/* ---- handlers */

static json_object *new_node(int level) {
    json_object *node = json_object_new_object();
    /* Added first: json-c writes members in the order they were added, so "kind" leads every node. */
    json_object_object_add(node, "kind", json_object_new_string(kLevelNames[level]));
    return node;
}

/* Declares r in the handler and leaves the handler when the area has no recorder. It expands to
   two statements, so it belongs at the top of a void function, before anything is allocated that
   the early return would leak. */
#define RECORDER(area)               \
    kvreport *r = recorder_of(area); \
    if (!r) return

static void devices_start(PCDA area) {
    RECORDER(area);
    /* A block without arguments gets a fixed text, the same in its end handler, so the comparison
       in end works for it unchanged. */
    start(r, LEVEL_DEVICES, format("devices"), new_node(LEVEL_DEVICES), 0, 0);
}
static void devices_end(PCDA area) {
    RECORDER(area);
    end(r, LEVEL_DEVICES, format("devices"));
}

/* Shared by the start and end handlers, so that both describe a device in the same form, type and
   number as in "3/0". */
static char *device_args(const _DC_device_descriptor *d) {
    return d ? format("%u/%u", d->device_type, d->device_number) : format("null");
}
static void device_start(PCDA area, const _DC_device_descriptor *d) {
    RECORDER(area);
    json_object *node = new_node(LEVEL_DEVICE);
    if (d) {
        json_object_object_add(node, "device_type", json_object_new_int(d->device_type));
        json_object_object_add(node, "device_number", json_object_new_int(d->device_number));
    }
    /* Only device blocks pass their type and number on; the rules about arrays and enclosures and
       the check on messages read them from the stack. A null descriptor is recorded as 0/0. */
    start(r, LEVEL_DEVICE, device_args(d), node, d ? d->device_type : 0, d ? d->device_number : 0);
}
static void device_end(PCDA area, const _DC_device_descriptor *d) {
    RECORDER(area);
    end(r, LEVEL_DEVICE, device_args(d));
}

static void messages_start(PCDA area) {
    RECORDER(area);
    start(r, LEVEL_MESSAGES, format("messages"), new_node(LEVEL_MESSAGES), 0, 0);
}
static void messages_end(PCDA area) {
    RECORDER(area);
    end(r, LEVEL_MESSAGES, format("messages"));
}

/* Includes the device as well as the severity and text, so an end call that names another device
   is reported even if the message is the same. */
static char *message_args(const _DC_device_descriptor *d, const _DC_message_data *m) {
    return format("%u/%u|%u|%s", d ? d->device_type : 0, d ? d->device_number : 0, m ? m->message_severity : 0,
                  m && m->message_text ? m->message_text : "(null)");
}
static void message_start(PCDA area, const _DC_device_descriptor *d, const _DC_message_data *m) {
    RECORDER(area);
    json_object *node = new_node(LEVEL_MESSAGE);
    if (m) {
        json_object_object_add(node, "severity", json_object_new_int(m->message_severity));
        add_terminated(node, "text", m->message_text);
        if (m->message_severity != 1 && m->message_severity != 2 && m->message_severity != 4)
            violation(r, "message severity %u", m->message_severity);
    }
    /* A message repeats the device it belongs to, and that must be the section it is in, by type
       and number. Both sides print as 0/0 when they are absent. */
    const open_block *device = enclosing_device(r);
    if (!d || !device || device->device_type != d->device_type || device->device_number != d->device_number)
        violation(r, "a message of device %u/%u in the section of %u/%u", d ? d->device_type : 0,
                  d ? d->device_number : 0, device ? device->device_type : 0, device ? device->device_number : 0);
    start(r, LEVEL_MESSAGE, message_args(d, m), node, 0, 0);
}
static void message_end(PCDA area, const _DC_device_descriptor *d, const _DC_message_data *m) {
    RECORDER(area);
    end(r, LEVEL_MESSAGE, message_args(d, m));
}

static void buffers_start(PCDA area) {
    RECORDER(area);
    start(r, LEVEL_BUFFERS, format("buffers"), new_node(LEVEL_BUFFERS), 0, 0);
}
static void buffers_end(PCDA area) {
    RECORDER(area);
    end(r, LEVEL_BUFFERS, format("buffers"));
}

static void buffer_start(PCDA area, const char *name, uint32_t size) {
    RECORDER(area);
    json_object *node = new_node(LEVEL_BUFFER);
    add_terminated(node, "name", name);
    json_object_object_add(node, "size", json_object_new_int64(size));
    /* The format must be the same as in buffer_end, and the name has to be followed by the bar, on
       which is_sensor_list relies. */
    start(r, LEVEL_BUFFER, format("%s|%u", name ? name : "(null)", size), node, 0, 0);
}
static void buffer_end(PCDA area, const char *name, uint32_t size) {
    RECORDER(area);
    end(r, LEVEL_BUFFER, format("%s|%u", name ? name : "(null)", size));
}

/* Common to properties, tables and cells, which all come with the same record and differ only in
   level. A null record gives a node with nothing but its kind. Violations in the record are noted
   before those about its place, as start runs last. */
static void meta_start(PCDA area, const _DC_meta_data *m, int level) {
    RECORDER(area);
    json_object *node = new_node(level);
    if (m) meta_node(r, node, m, level);
    start(r, level, m ? meta_args(m) : format("null"), node, 0, 0);
}
static void meta_end(PCDA area, const _DC_meta_data *m, int level) {
    RECORDER(area);
    end(r, level, m ? meta_args(m) : format("null"));
}
/* The handlers have no parameter for the level, so each level needs a function of its own to
   supply it. */
static void property_start(PCDA area, const _DC_meta_data *m) { meta_start(area, m, LEVEL_PROPERTY); }
static void property_end(PCDA area, const _DC_meta_data *m) { meta_end(area, m, LEVEL_PROPERTY); }
static void table_start(PCDA area, const _DC_meta_data *m) { meta_start(area, m, LEVEL_TABLE); }
static void table_end(PCDA area, const _DC_meta_data *m) { meta_end(area, m, LEVEL_TABLE); }
static void cell_start(PCDA area, const _DC_meta_data *m) { meta_start(area, m, LEVEL_CELL); }
static void cell_end(PCDA area, const _DC_meta_data *m) { meta_end(area, m, LEVEL_CELL); }

static void row_start(PCDA area) {
    RECORDER(area);
    start(r, LEVEL_ROW, format("row"), new_node(LEVEL_ROW), 0, 0);
}
static void row_end(PCDA area) {
    RECORDER(area);
    end(r, LEVEL_ROW, format("row"));
}

/* ---- the recorder */

kvreport *kvreport_create(void) {
    /* Zeroed memory means an empty stack and no streaming target, so a new recorder builds the
       tree until kvreport_stream says otherwise. */
    kvreport *r = calloc(1, sizeof *r);
    if (!r) return NULL;
    r->sections = json_object_new_array();
    if (!r->sections) {
        free(r);
        return NULL;
    }
    return r;
}

/* Frees the arguments without writing or reporting anything, unlike kvreport_finish. The nodes
   need no release here: they belong to the tree. */
static void drop_stack(kvreport *r) {
    while (r->depth) free(r->stack[--r->depth].args);
}

/* Starts a new recording: tree, violations and open blocks go, while attachments, the streaming
   target and the last output stay. A tree obtained from kvreport_tree before this is no longer
   valid unless the caller took its own reference. */
void kvreport_reset(kvreport *r) {
    if (!r) return;
    drop_stack(r);
    json_object_put(r->sections);
    r->sections = json_object_new_array();
    for (size_t i = 0; i < r->violation_count; ++i) free(r->violations[i]);
    free(r->violations);
    r->violations = NULL;
    r->violation_count = 0;
    r->controllers_seen = 0;
}

void kvreport_destroy(kvreport *r) {
    if (!r) return;
    /* The slots are cleared first, so handlers still set in a report find no recorder and return
       instead of using freed memory. */
    for (size_t i = 0; i < sizeof g_attached / sizeof g_attached[0]; ++i)
        if (g_attached[i].recorder == r) g_attached[i].recorder = NULL;
    kvreport_reset(r);
    /* Releases the new empty array that kvreport_reset has just made. */
    json_object_put(r->sections);
    json_object_put(r->output);
    free(r);
}

/* Returns 1 when attached; 0 for a null argument, for an area that already has a recorder, or when
   all 16 slots are taken. Nothing is changed when it fails. */
int kvreport_attach(kvreport *r, PDIAG_REPORT report) {
    if (!r || !report) return 0;
    size_t slot = sizeof g_attached / sizeof g_attached[0];
    for (size_t i = 0; i < sizeof g_attached / sizeof g_attached[0]; ++i) {
        if (g_attached[i].recorder && g_attached[i].area == report->controller_handle) return 0;
        /* Remembers the first free slot but keeps looking, since the area may be in a later one:
           with slot 0 free and the area in slot 1, stopping early would register it twice. The
           array's length stands for "none found". */
        if (!g_attached[i].recorder && slot == sizeof g_attached / sizeof g_attached[0]) slot = i;
    }
    if (slot == sizeof g_attached / sizeof g_attached[0]) return 0;
    g_attached[slot].area = report->controller_handle;
    g_attached[slot].recorder = r;
    /* Clears whatever the recorder held, so attaching it to a second report discards what it
       recorded from the first. */
    kvreport_reset(r);
    DC_SetMetaDeviceStructuresHandler(report, devices_start, devices_end);
    DC_SetMetaDeviceStructureHandler(report, device_start, device_end);
    DC_SetMetaMessageStructuresHandler(report, messages_start, messages_end);
    DC_SetMetaMessageStructureHandler(report, message_start, message_end);
    DC_SetMetaStructuresHandler(report, buffers_start, buffers_end);
    DC_SetMetaStructureHandler(report, buffer_start, buffer_end);
    DC_SetMetaPropertyHandler(report, property_start, property_end);
    DC_SetMetaPropertyStructureHandler(report, table_start, table_end);
    DC_SetMetaPropertyStructurePropertiesHandler(report, row_start, row_end);
    DC_SetMetaPropertyStructurePropertyHandler(report, cell_start, cell_end);
    return 1;
}

/* Stops the recording but keeps what was recorded, so the tree and the violations can still be
   read afterwards. */
void kvreport_detach(kvreport *r, PDIAG_REPORT report) {
    if (!r || !report) return;
    for (size_t i = 0; i < sizeof g_attached / sizeof g_attached[0]; ++i)
        if (g_attached[i].recorder == r && g_attached[i].area == report->controller_handle)
            g_attached[i].recorder = NULL;
    DC_SetMetaDeviceStructuresHandler(report, NULL, NULL);
    DC_SetMetaDeviceStructureHandler(report, NULL, NULL);
    DC_SetMetaMessageStructuresHandler(report, NULL, NULL);
    DC_SetMetaMessageStructureHandler(report, NULL, NULL);
    DC_SetMetaStructuresHandler(report, NULL, NULL);
    DC_SetMetaStructureHandler(report, NULL, NULL);
    DC_SetMetaPropertyHandler(report, NULL, NULL);
    DC_SetMetaPropertyStructureHandler(report, NULL, NULL);
    DC_SetMetaPropertyStructurePropertiesHandler(report, NULL, NULL);
    DC_SetMetaPropertyStructurePropertyHandler(report, NULL, NULL);
}

/* Reports the blocks left open, innermost first, then pops them in the same order, so that
   streamed JSON gets its closing brackets. The contents of an unfinished device section are not
   checked. */
void kvreport_finish(kvreport *r) {
    if (!r) return;
    for (size_t i = r->depth; i-- > 0;) violation(r, "%s never ended", kLevelNames[r->stack[i].level]);
    while (r->depth) pop(r);
}

/* JSON wins if both targets are given; with neither, the recorder goes back to the tree. Choose
   before the first block opens: one opened while streaming has no list of children, so after a
   change to the tree the blocks below it would be dropped. depth indents text output only. */
void kvreport_stream(kvreport *r, struct kvjson *json, FILE *text, int depth) {
    if (!r) return;
    r->json = json;
    r->text = json ? NULL : text;
    r->text_depth = depth;
}

size_t kvreport_violation_count(const kvreport *r) { return r ? r->violation_count : 0; }
/* The string belongs to the recorder and lasts until the next reset. NULL for an index out of
   range. */
const char *kvreport_violation(const kvreport *r, size_t index) {
    return r && index < r->violation_count ? r->violations[index] : NULL;
}

/* Lends the array without a new reference; it lasts until kvreport_reset, which kvreport_attach
   also calls, or kvreport_destroy. */
json_object *kvreport_tree(kvreport *r) { return r ? r->sections : NULL; }

/* Returns a string owned by r->output, valid until the next call or until the recorder is
   destroyed. A reset does not touch it. */
const char *kvreport_json(kvreport *r, int pretty) {
    if (!r) return NULL;
    json_object_put(r->output);
    r->output = json_object_new_object();
    /* The new object takes over a reference, so one is added; otherwise releasing the output would
       free the recorder's own tree. */
    json_object_object_add(r->output, "sections", json_object_get(r->sections));
    json_object *violations = json_object_new_array();
    for (size_t i = 0; i < r->violation_count; ++i)
        json_object_array_add(violations, json_object_new_string(r->violations[i]));
    json_object_object_add(r->output, "violations", violations);
    return json_object_to_json_string_ext(
        r->output, (pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN) | JSON_C_TO_STRING_NOSLASHESCAPE);
}
