/* Text and JSON forms of the host program's records (see kvhost_out.h). */
#include "kvhost_out.h"

#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include <json-c/json.h>

enum { kMaxDepth = 16 };

struct kv_out {
    FILE *stream;
    int json;
    int depth;                        /* open records, lists and items */
    json_object *open[kMaxDepth + 1]; /* JSON: open[0] is the document */
    const char *empty[kMaxDepth + 1]; /* text: heading of an open list with no item yet */
};

kv_out *kv_out_open(FILE *stream, int json) {
    kv_out *out = calloc(1, sizeof *out);
    if (out == NULL) return NULL;
    out->stream = stream;
    out->json = json;
    if (json && (out->open[0] = json_object_new_object()) == NULL) {
        free(out);
        return NULL;
    }
    return out;
}

int kv_out_close(kv_out *out) {
    int rc = 0;
    if (out->json) {
        const char *text =
            json_object_to_json_string_ext(out->open[0], JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_NOSLASHESCAPE);
        rc = text == NULL || fprintf(out->stream, "%s\n", text) < 0;
        json_object_put(out->open[0]);
    }
    free(out);
    return rc;
}

static void indent(const kv_out *out) {
    for (int i = 0; i < out->depth; ++i) fputs("  ", out->stream);
}

/* The text form of a scalar; lists are joined by the caller. */
static const char *scalar_text(const kv_field *f, char *buf, size_t size) {
    switch (f->kind) {
    case KV_HEX:
        snprintf(buf, size, "0x%0*" PRIx64, (int)f->width, f->u);
        return buf;
    case KV_TENTHS:
        snprintf(buf, size, "%" PRIu64 ".%" PRIu64, f->u / 10, f->u % 10);
        return buf;
    case KV_TEXT:
        return f->text ? f->text : "";
    case KV_FLAG:
        return f->u ? "yes" : "no";
    default:
        snprintf(buf, size, "%" PRIu64, f->u);
        return buf;
    }
}

static void text_value(const kv_out *out, const kv_field *f) {
    char buf[32];
    if (f->kind != KV_UINT_LIST && f->kind != KV_TEXT_LIST) {
        fputs(scalar_text(f, buf, sizeof buf), out->stream);
        return;
    }
    if (f->count == 0) fputs("none", out->stream);
    for (size_t i = 0; i < f->count; ++i) {
        if (i) fputs(", ", out->stream);
        if (f->kind == KV_TEXT_LIST)
            fputs(f->texts[i], out->stream);
        else
            fprintf(out->stream, "%" PRIu32, f->numbers[i]);
    }
}

static json_object *json_value(const kv_field *f) {
    char buf[32];
    switch (f->kind) {
    case KV_UINT:
        return json_object_new_uint64(f->u);
    case KV_TENTHS:
        return json_object_new_double_s((double)f->u / 10.0, scalar_text(f, buf, sizeof buf));
    case KV_FLAG:
        return json_object_new_boolean(f->u != 0);
    case KV_HEX:
    case KV_TEXT:
        return json_object_new_string(scalar_text(f, buf, sizeof buf));
    case KV_UINT_LIST:
    case KV_TEXT_LIST:
        break;
    }
    json_object *list = json_object_new_array_ext((int)f->count);
    for (size_t i = 0; list && i < f->count; ++i)
        json_object_array_add(list, f->kind == KV_TEXT_LIST ? json_object_new_string(f->texts[i])
                                                            : json_object_new_uint64(f->numbers[i]));
    return list;
}

static void json_member(kv_out *out, const char *key, json_object *value) {
    json_object *parent = out->open[out->depth];
    if (json_object_is_type(parent, json_type_array))
        json_object_array_add(parent, value);
    else
        json_object_object_add(parent, key, value);
}

void kv_fields(kv_out *out, const kv_field *fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (out->json) {
            json_member(out, fields[i].key, json_value(&fields[i]));
            continue;
        }
        indent(out);
        fprintf(out->stream, "%s: ", fields[i].label);
        text_value(out, &fields[i]);
        fputc('\n', out->stream);
    }
}

/* A list's heading waits for its first item: an empty list reads "Label: none". */
static void flush_list_heading(kv_out *out, const char *tail) {
    if (out->depth == 0 || out->empty[out->depth] == NULL) return;
    --out->depth;
    indent(out);
    fprintf(out->stream, "%s:%s\n", out->empty[out->depth + 1], tail);
    ++out->depth;
    out->empty[out->depth] = NULL;
}

/* Opens a container below the innermost one; text gets its heading line. */
static void begin(kv_out *out, const char *key, json_object *container, const char *heading, const char *id, int list) {
    if (out->depth == kMaxDepth) abort(); /* a printer nests without end: a bug of this program */
    if (out->json) {
        json_member(out, key, container);
        out->open[out->depth + 1] = container;
    } else {
        flush_list_heading(out, "");
        if (!list) {
            indent(out);
            if (id)
                fprintf(out->stream, "%s %s\n", heading, id);
            else
                fprintf(out->stream, "%s:\n", heading);
        }
    }
    ++out->depth;
    out->empty[out->depth] = list ? heading : NULL;
}

void kv_begin_record(kv_out *out, const char *label, const char *key) {
    begin(out, key, out->json ? json_object_new_object() : NULL, label, NULL, 0);
}

void kv_begin_list(kv_out *out, const char *label, const char *key) {
    begin(out, key, out->json ? json_object_new_array() : NULL, label, NULL, 1);
}

void kv_begin_item(kv_out *out, const char *noun, const kv_field *id) {
    char buf[32];
    begin(out, NULL, out->json ? json_object_new_object() : NULL, noun, scalar_text(id, buf, sizeof buf), 0);
    if (out->json) json_member(out, id->key, json_value(id));
}

void kv_end(kv_out *out) {
    if (out->depth == 0) return;
    if (!out->json) flush_list_heading(out, " none");
    --out->depth;
}

/* ---- diagnostic reports */

void kv_tree(kv_out *out, const char *label, const char *key, json_object *tree,
             void (*print)(FILE *stream, int depth, json_object *tree)) {
    if (out->json) {
        json_member(out, key, json_object_get(tree));
        return;
    }
    flush_list_heading(out, "");
    indent(out);
    fprintf(out->stream, "%s:\n", label);
    print(out->stream, out->depth + 1, tree);
}
