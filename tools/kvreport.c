/* kvreport: diagnostic report calls into a json-c tree, with the nesting
 * rules checked on every call. */
#include "kvreport.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <json-c/json.h>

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

static const char *const kLevelNames[] = {"",       "devices",  "device", "messages", "message", "buffers",
                                          "buffer", "property", "table",  "row",      "cell"};

/* One open block: its level, its node, the text of its arguments (compared
 * with the end call's) and the levels of the children seen so far. */
typedef struct {
    int level;
    json_object *node;
    json_object *children;
    char *args;
    uint8_t device_type;
    uint16_t device_number;
    int child_levels[8];
    size_t child_count;
} open_block;

struct kvreport {
    json_object *sections;
    json_object *output;
    char **violations;
    size_t violation_count;
    open_block stack[16];
    size_t depth;
    int controllers_seen;
};

/* ---- recorders by controller area: handlers only get the area */

static struct {
    PCDA area;
    kvreport *recorder;
} g_attached[16];

static kvreport *recorder_of(PCDA area) {
    for (size_t i = 0; i < sizeof g_attached / sizeof g_attached[0]; ++i)
        if (g_attached[i].recorder && g_attached[i].area == area) return g_attached[i].recorder;
    return NULL;
}

/* ---- texts */

static const char *nz(const char *s) { return s ? s : "(null)"; }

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
    if (len > n) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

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
    char *text = malloc(3 * n + 1);
    if (!text) return;
    int valid = kvreport_utf8(bytes, n, text);
    json_object_object_add(node, key, json_object_new_string(text));
    free(text);
    if (!valid) {
        char *hex = malloc(2 * n + 1);
        if (!hex) return;
        for (size_t i = 0; i < n; ++i) snprintf(hex + 2 * i, 3, "%02x", (unsigned char)bytes[i]);
        hex[2 * n] = '\0';
        char hex_key[64];
        snprintf(hex_key, sizeof hex_key, "%s_hex", key);
        json_object_object_add(node, hex_key, json_object_new_string(hex));
        free(hex);
    }
}

static void add_terminated(json_object *node, const char *key, const char *text) {
    if (text) add_text(node, key, text, strlen(text));
}

static void add_u64(json_object *node, const char *key, uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%" PRIu64, value);
    json_object_object_add(node, key, json_object_new_string(text));
}

/* The characters of a string record: data_size at most, up to a NUL. */
static size_t string_length(const _DC_meta_data *m) {
    if (!m->data_string) return 0;
    const void *nul = memchr(m->data_string, '\0', m->data_size);
    return nul ? (size_t)((const char *)nul - m->data_string) : m->data_size;
}

/* The record as text, to compare a start call with its end call. */
static char *meta_args(const _DC_meta_data *m) {
    const char *name = m->data_name ? m->data_name : "(null)";
    const char *description = m->data_description ? m->data_description : "(null)";
    switch (m->data_type) {
    case DIAG_TYPE_INTEGER:
        return format("integer|%s|%s|%u|%" PRIu64, name, description, m->data_size, m->data_value);
    case DIAG_TYPE_STRING:
        return format("string|%s|%s|%u|%.*s", name, description, m->data_size, (int)string_length(m),
                      m->data_string ? m->data_string : "");
    case DIAG_TYPE_RAW:
        return format("raw|%s|%s|%u|%p|%d|%u", name, description, m->data_size, (const void *)m->data_raw,
                      m->data_element_size, m->data_element_count);
    default:
        return format("type %u", m->data_type);
    }
}

static void meta_node(kvreport *r, json_object *node, const _DC_meta_data *m, int level) {
    add_terminated(node, "name", m->data_name);
    if (m->data_description) add_terminated(node, "description", m->data_description);
    json_object_object_add(node, "size", json_object_new_int64(m->data_size));
    switch (m->data_type) {
    case DIAG_TYPE_INTEGER:
        json_object_object_add(node, "type", json_object_new_string("integer"));
        add_u64(node, "value", m->data_value);
        if (m->data_size != 1 && m->data_size != 2 && m->data_size != 4 && m->data_size != 8)
            violation(r, "integer %s of width %u", nz(m->data_name), m->data_size);
        break;
    case DIAG_TYPE_STRING:
        json_object_object_add(node, "type", json_object_new_string("string"));
        add_text(node, "value", m->data_string ? m->data_string : "", string_length(m));
        break;
    case DIAG_TYPE_RAW: {
        json_object_object_add(node, "type", json_object_new_string("raw"));
        json_object_object_add(node, "element_size", json_object_new_int(m->data_element_size));
        json_object_object_add(node, "element_count", json_object_new_int64(m->data_element_count));
        uint32_t expected = m->data_element_size > 0 ? m->data_size / (uint32_t)m->data_element_size : 0;
        if (m->data_element_count != expected)
            violation(r, "raw %s: %u elements of %d bytes in %u bytes", nz(m->data_name), m->data_element_count,
                      m->data_element_size, m->data_size);
        char *hex = malloc(2 * (size_t)m->data_size + 1);
        if (!hex) break;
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
    if (level == LEVEL_CELL) {
        if (m->data_description) violation(r, "cell %s has a description", nz(m->data_name));
        if (m->data_type == DIAG_TYPE_RAW) violation(r, "cell %s holds raw data", nz(m->data_name));
    }
}

/* ---- the stack of open blocks */

static open_block *top(kvreport *r) { return r->depth ? &r->stack[r->depth - 1] : NULL; }

static open_block *enclosing_device(kvreport *r) {
    for (size_t i = r->depth; i-- > 0;)
        if (r->stack[i].level == LEVEL_DEVICE) return &r->stack[i];
    return NULL;
}

static int is_sensor_list(const open_block *b) {
    static const char kLabel[] = "SENSE SENSORS|";
    return b->level == LEVEL_BUFFER && b->args && strncmp(b->args, kLabel, sizeof kLabel - 1) == 0;
}

/* Where a block of this level may open, given the open blocks. */
static void check_place(kvreport *r, int level, uint8_t device_type) {
    open_block *parent = top(r);
    if (!parent) {
        if (level != LEVEL_DEVICE || device_type != DC_DEVICE_CONTROLLER)
            violation(r, "%s outside the controller section", kLevelNames[level]);
        else if (r->controllers_seen++)
            violation(r, "a second controller section");
        return;
    }
    const open_block *device = enclosing_device(r);
    switch (parent->level) {
    case LEVEL_DEVICES:
        if (level != LEVEL_DEVICE || device_type == DC_DEVICE_CONTROLLER)
            violation(r, "%s in a list of child devices", kLevelNames[level]);
        else if (device && device->device_type == DC_DEVICE_STORAGE_ENCLOSURE &&
                 device_type != DC_DEVICE_PHYSICAL_DRIVE && device_type != DC_DEVICE_SEP &&
                 device_type != DC_DEVICE_EXPANDER)
            violation(r, "device type %u in an enclosure", device_type);
        break;
    case LEVEL_DEVICE:
        if (level != LEVEL_DEVICES && level != LEVEL_MESSAGES && level != LEVEL_BUFFERS && level != LEVEL_TABLE)
            violation(r, "%s directly in a device section", kLevelNames[level]);
        if (level == LEVEL_TABLE && parent->device_type != DC_DEVICE_ARRAY)
            violation(r, "a table directly in a section of device type %u", parent->device_type);
        break;
    case LEVEL_MESSAGES:
        if (level != LEVEL_MESSAGE) violation(r, "%s in a messages block", kLevelNames[level]);
        break;
    case LEVEL_BUFFERS:
        if (level == LEVEL_MESSAGES) {
            if (!device || device->device_type != DC_DEVICE_STORAGE_ENCLOSURE || parent->child_count != 0)
                violation(r, "a messages block in a list of buffers");
        } else if (level == LEVEL_TABLE) {
            if (!device || device->device_type != DC_DEVICE_ARRAY) violation(r, "a table in a list of buffers");
        } else if (level != LEVEL_BUFFER) {
            violation(r, "%s in a list of buffers", kLevelNames[level]);
        }
        break;
    case LEVEL_BUFFER:
        if (level == LEVEL_BUFFER) {
            /* The sensor list is the one buffer whose entries hold buffers of their own. */
            if (r->depth >= 2 && r->stack[r->depth - 2].level == LEVEL_BUFFER &&
                !(is_sensor_list(&r->stack[r->depth - 2]) &&
                  (r->depth < 3 || r->stack[r->depth - 3].level != LEVEL_BUFFER)))
                violation(r, "a buffer inside a nested buffer");
        } else if (level != LEVEL_PROPERTY && level != LEVEL_TABLE) {
            violation(r, "%s in a buffer", kLevelNames[level]);
        }
        break;
    case LEVEL_TABLE:
        if (level != LEVEL_ROW) violation(r, "%s in a table", kLevelNames[level]);
        break;
    case LEVEL_ROW:
        if (level != LEVEL_CELL) violation(r, "%s in a table row", kLevelNames[level]);
        break;
    default:
        violation(r, "%s inside a %s", kLevelNames[level], kLevelNames[parent->level]);
        break;
    }
}

/* The children a device section holds, in order, by device type. */
static void check_device_contents(kvreport *r, const open_block *b) {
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
        int same = b->child_count == kContents[i].count;
        for (size_t k = 0; same && k < b->child_count; ++k) same = b->child_levels[k] == kContents[i].levels[k];
        if (!same) violation(r, "device %u/%u holds other blocks than its type has", b->device_type, b->device_number);
        return;
    }
    violation(r, "device type %u", b->device_type);
}

static void push(kvreport *r, int level, char *args, json_object *node, uint8_t type, uint16_t number) {
    open_block *parent = top(r);
    if (parent && parent->child_count < sizeof parent->child_levels / sizeof parent->child_levels[0])
        parent->child_levels[parent->child_count] = level;
    if (parent) ++parent->child_count;
    json_object *children = NULL;
    if (level != LEVEL_PROPERTY && level != LEVEL_CELL && level != LEVEL_MESSAGE) {
        children = json_object_new_array();
        json_object_object_add(node, "children", children);
    }
    json_object_array_add(parent ? parent->children : r->sections, node);
    if (r->depth == sizeof r->stack / sizeof r->stack[0]) {
        violation(r, "blocks nested deeper than %zu", r->depth);
        free(args);
        return;
    }
    open_block *b = &r->stack[r->depth++];
    memset(b, 0, sizeof *b);
    b->level = level;
    b->node = node;
    b->children = children;
    b->args = args;
    b->device_type = type;
    b->device_number = number;
}

static void start(kvreport *r, int level, char *args, json_object *node, uint8_t type, uint16_t number) {
    open_block *parent = top(r);
    if (parent && (parent->level == LEVEL_PROPERTY || parent->level == LEVEL_CELL))
        violation(r, "%s opened before the %s %s ended", kLevelNames[level], kLevelNames[parent->level],
                  parent->args ? parent->args : "");
    check_place(r, level, type);
    push(r, level, args, node, type, number);
}

static void end(kvreport *r, int level, char *args) {
    open_block *b = top(r);
    if (!b || b->level != level) {
        violation(r, "end of %s while %s is open", kLevelNames[level], b ? kLevelNames[b->level] : "nothing");
        free(args);
        return;
    }
    if (!b->args || !args || strcmp(b->args, args) != 0)
        violation(r, "%s ends with other arguments: %s, then %s", kLevelNames[level], b->args ? b->args : "",
                  args ? args : "");
    if (level == LEVEL_DEVICE) check_device_contents(r, b);
    free(args);
    free(b->args);
    --r->depth;
}

/* ---- handlers */

static json_object *new_node(int level) {
    json_object *node = json_object_new_object();
    json_object_object_add(node, "kind", json_object_new_string(kLevelNames[level]));
    return node;
}

#define RECORDER(area)               \
    kvreport *r = recorder_of(area); \
    if (!r) return

static void devices_start(PCDA area) {
    RECORDER(area);
    start(r, LEVEL_DEVICES, format("devices"), new_node(LEVEL_DEVICES), 0, 0);
}
static void devices_end(PCDA area) {
    RECORDER(area);
    end(r, LEVEL_DEVICES, format("devices"));
}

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
    start(r, LEVEL_BUFFER, format("%s|%u", name ? name : "(null)", size), node, 0, 0);
}
static void buffer_end(PCDA area, const char *name, uint32_t size) {
    RECORDER(area);
    end(r, LEVEL_BUFFER, format("%s|%u", name ? name : "(null)", size));
}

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
    kvreport *r = calloc(1, sizeof *r);
    if (!r) return NULL;
    r->sections = json_object_new_array();
    if (!r->sections) {
        free(r);
        return NULL;
    }
    return r;
}

static void drop_stack(kvreport *r) {
    while (r->depth) free(r->stack[--r->depth].args);
}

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
    for (size_t i = 0; i < sizeof g_attached / sizeof g_attached[0]; ++i)
        if (g_attached[i].recorder == r) g_attached[i].recorder = NULL;
    kvreport_reset(r);
    json_object_put(r->sections);
    json_object_put(r->output);
    free(r);
}

int kvreport_attach(kvreport *r, PDIAG_REPORT report) {
    if (!r || !report) return 0;
    size_t slot = sizeof g_attached / sizeof g_attached[0];
    for (size_t i = 0; i < sizeof g_attached / sizeof g_attached[0]; ++i) {
        if (g_attached[i].recorder && g_attached[i].area == report->controller_handle) return 0;
        if (!g_attached[i].recorder && slot == sizeof g_attached / sizeof g_attached[0]) slot = i;
    }
    if (slot == sizeof g_attached / sizeof g_attached[0]) return 0;
    g_attached[slot].area = report->controller_handle;
    g_attached[slot].recorder = r;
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

void kvreport_finish(kvreport *r) {
    if (!r) return;
    for (size_t i = r->depth; i-- > 0;) violation(r, "%s never ended", kLevelNames[r->stack[i].level]);
    drop_stack(r);
}

size_t kvreport_violation_count(const kvreport *r) { return r ? r->violation_count : 0; }
const char *kvreport_violation(const kvreport *r, size_t index) {
    return r && index < r->violation_count ? r->violations[index] : NULL;
}

json_object *kvreport_tree(kvreport *r) { return r ? r->sections : NULL; }

const char *kvreport_json(kvreport *r, int pretty) {
    if (!r) return NULL;
    json_object_put(r->output);
    r->output = json_object_new_object();
    json_object_object_add(r->output, "sections", json_object_get(r->sections));
    json_object *violations = json_object_new_array();
    for (size_t i = 0; i < r->violation_count; ++i)
        json_object_array_add(violations, json_object_new_string(r->violations[i]));
    json_object_object_add(r->output, "violations", violations);
    return json_object_to_json_string_ext(
        r->output, (pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN) | JSON_C_TO_STRING_NOSLASHESCAPE);
}

/* ---- text for people */

static const char *member(json_object *node, const char *key) {
    json_object *v = NULL;
    return json_object_object_get_ex(node, key, &v) ? json_object_get_string(v) : NULL;
}

static void print_indent(FILE *out, int depth) {
    for (int i = 0; i < depth; ++i) fputs("  ", out);
}

static void print_value(FILE *out, json_object *node) {
    const char *value = member(node, "value");
    const char *description = member(node, "description");
    fprintf(out, "%s", value ? value : "");
    if (description) fprintf(out, " (%s)", description);
}

static void print_node(FILE *out, int depth, json_object *node);

static void print_children(FILE *out, int depth, json_object *node) {
    json_object *children = NULL;
    if (!json_object_object_get_ex(node, "children", &children)) return;
    for (size_t i = 0; i < json_object_array_length(children); ++i)
        print_node(out, depth, json_object_array_get_idx(children, i));
}

static void print_node(FILE *out, int depth, json_object *node) {
    static const char *const kDevices[] = {"device",         "controller", "array",    "logical drive", "enclosure",
                                           "physical drive", "SEP",        "expander", "remote volume"};
    const char *kind = member(node, "kind");
    json_object *children = NULL;
    const size_t count =
        json_object_object_get_ex(node, "children", &children) ? json_object_array_length(children) : 0;
    print_indent(out, depth);
    if (!kind) {
        fputs("?\n", out);
    } else if (strcmp(kind, "device") == 0) {
        const char *type = member(node, "device_type");
        int t = type ? atoi(type) : 0;
        fprintf(out, "Device %s %s\n", kDevices[t >= 1 && t <= 8 ? t : 0], member(node, "device_number"));
        print_children(out, depth + 1, node);
    } else if (strcmp(kind, "devices") == 0 || strcmp(kind, "messages") == 0 || strcmp(kind, "buffers") == 0) {
        const char *label = kind[0] == 'd' ? "Devices" : kind[0] == 'm' ? "Messages" : "Buffers";
        fprintf(out, "%s:%s\n", label, count ? "" : " none");
        print_children(out, depth + 1, node);
    } else if (strcmp(kind, "message") == 0) {
        const char *severity = member(node, "severity");
        int s = severity ? atoi(severity) : 0;
        fprintf(out, "Message (%s): %s\n",
                s == 1   ? "informational"
                : s == 2 ? "warning"
                : s == 4 ? "critical"
                         : "?",
                member(node, "text"));
    } else if (strcmp(kind, "buffer") == 0) {
        fprintf(out, "Buffer %s (%s bytes)\n", member(node, "name"), member(node, "size"));
        print_children(out, depth + 1, node);
    } else if (strcmp(kind, "row") == 0) {
        fputs("-", out);
        for (size_t i = 0; i < count; ++i) {
            json_object *cell = json_object_array_get_idx(children, i);
            fprintf(out, "%s %s: ", i ? "," : "", member(cell, "name"));
            print_value(out, cell);
        }
        fputc('\n', out);
    } else {
        fprintf(out, "%s: ", member(node, "name"));
        print_value(out, node);
        fputc('\n', out);
        print_children(out, depth + 1, node);
    }
}

void kvreport_print(FILE *out, int depth, json_object *sections) {
    if (!out || !sections) return;
    for (size_t i = 0; i < json_object_array_length(sections); ++i)
        print_node(out, depth, json_object_array_get_idx(sections, i));
}
