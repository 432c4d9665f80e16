/* Text and JSON forms of the host program's records (see kvhost_out.h). */
#include "kvhost_out.h"

#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include <json-c/json.h>

#include "kvjson.h"

/* Prints one tree of records either as indented text or as streamed JSON, chosen once when the
   sink is opened. Records, lists and items are opened through begin, kv_fields prints the rows of
   the innermost one, and kv_end steps back one level, so opening and ending calls are paired. Text
   tracks its place in depth and holds a list heading back until an item or the end settles its
   wording, while JSON leaves nesting to the writer. Both forms take the wording of hex, tenths,
   text and labels from scalar_text. */
enum { kMaxDepth = 16 };

/* Both forms are written as the areas call: JSON through the streaming
 * writer, whose document is the depth below the first record. */
struct kv_out {
    FILE *stream;
    int json;
    int depth;                        /* open records, lists and items */
    kvjson writer;                    /* JSON */
    /* Indexed by depth, from 1 to 16; entry 0 stays unused. The pointer is borrowed, so a heading
       must stay valid until the list's first item or its kv_end. */
    const char *empty[kMaxDepth + 1]; /* text: heading of an open list with no item yet */
};

kv_out *kv_out_open(FILE *stream, int json) {
    kv_out *out = calloc(1, sizeof *out);
    if (out == NULL) return NULL;
    out->stream = stream;
    out->json = json;
    if (json) {
        kvjson_init(&out->writer, stream);
        /* The root object, which gives fields printed at depth 0 an object to join. It is not
           counted in depth, so kv_end does not close it. */
        kvjson_open(&out->writer, NULL, 0);
    }
    return out;
}

int kv_out_close(kv_out *out) {
    if (out->json) {
        while (out->writer.depth) kvjson_close(&out->writer);
        fputc('\n', out->stream);
    }
    /* ferror also catches a write that failed before this flush. The stream stays open for the
       caller. */
    int rc = fflush(out->stream) != 0 || ferror(out->stream);
    free(out);
    return rc;
}

static void indent(const kv_out *out) {
    for (int i = 0; i < out->depth; ++i) fputs("  ", out->stream);
}

/* The text form of a scalar; lists are joined by the caller. */
static const char *scalar_text(const kv_field *f, char *buf, size_t size) {
    /* The result may be buf, the field's own text or a literal, so it is good only while buf and
       the field are. */
    switch (f->kind) {
    case KV_HEX:
        /* The width is a minimum: 0x1f with width 8 gives 0x0000001f, and a longer value keeps its
           extra digits. */
        snprintf(buf, size, "0x%0*" PRIx64, (int)f->width, f->u);
        return buf;
    case KV_TENTHS:
        snprintf(buf, size, "%" PRIu64 ".%" PRIu64, f->u / 10, f->u % 10);
        return buf;
    case KV_TEXT:
        return f->text ? f->text : "";
    case KV_LABEL: {
        const char *text = f->text ? f->text : "";
        size_t n = strlen(text);
        while (n > 0 && text[n - 1] == ' ') --n;
        snprintf(buf, size, "%.*s", (int)n, text);
        return buf;
    }
    case KV_FLAG:
        return f->u ? "yes" : "no";
    default:
        snprintf(buf, size, "%" PRIu64, f->u);
        return buf;
    }
}

enum { kScalarText = 160 }; /* room for a number or a trimmed label */

static void text_value(const kv_out *out, const kv_field *f) {
    char buf[kScalarText];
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
    char buf[kScalarText];
    switch (f->kind) {
    case KV_UINT:
        return json_object_new_uint64(f->u);
    case KV_TENTHS:
        /* The text goes along with the double so that json-c writes those digits: 375 comes out as
           37.5 in both forms. */
        return json_object_new_double_s((double)f->u / 10.0, scalar_text(f, buf, sizeof buf));
    case KV_FLAG:
        return json_object_new_boolean(f->u != 0);
    case KV_HEX:
    case KV_TEXT:
    case KV_LABEL:
        return json_object_new_string(scalar_text(f, buf, sizeof buf));
    case KV_UINT_LIST:
    case KV_TEXT_LIST:
        break;
    }
    /* A count of zero gives an empty array. When the allocation fails, the loop is skipped and
       null is returned. */
    json_object *list = json_object_new_array_ext((int)f->count);
    for (size_t i = 0; list && i < f->count; ++i)
        json_object_array_add(list, f->kind == KV_TEXT_LIST ? json_object_new_string(f->texts[i])
                                                            : json_object_new_uint64(f->numbers[i]));
    return list;
}

static void json_member(kv_out *out, const char *key, json_object *value) { kvjson_value(&out->writer, key, value); }

void kv_fields(kv_out *out, const kv_field *fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (out->json) {
            json_member(out, fields[i].key, json_value(&fields[i]));
            /* A label "Data " under the key "name" gives name "Data" and then name_raw with the
               blank kept; a label without trailing blanks gets no second member. */
            if (fields[i].kind == KV_LABEL && fields[i].text) {
                char buf[kScalarText], raw_key[64];
                if (strcmp(scalar_text(&fields[i], buf, sizeof buf), fields[i].text) != 0) {
                    snprintf(raw_key, sizeof raw_key, "%s_raw", fields[i].key);
                    json_member(out, raw_key, json_object_new_string(fields[i].text));
                }
            }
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
    /* Steps back to the list's own level for the heading: a list opened at depth 1 sits at depth
       2, so its heading is indented by two spaces and its items by four. */
    --out->depth;
    indent(out);
    fprintf(out->stream, "%s:%s\n", out->empty[out->depth + 1], tail);
    ++out->depth;
    out->empty[out->depth] = NULL;
}

/* Opens a container below the innermost one; text gets its heading line. */
static void begin(kv_out *out, const char *key, const char *heading, const char *id, int list) {
    if (out->depth == kMaxDepth) abort(); /* a printer nests without end: a bug of this program */
    if (out->json) {
        kvjson_open(&out->writer, key, list);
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

void kv_begin_record(kv_out *out, const char *label, const char *key) { begin(out, key, label, NULL, 0); }

void kv_begin_list(kv_out *out, const char *label, const char *key) { begin(out, key, label, NULL, 1); }

void kv_begin_item(kv_out *out, const char *noun, const kv_field *id) {
    char buf[kScalarText];
    /* begin prints the id text at once and does not keep it, so a local buffer is enough. The key
       is null because array elements have no name. */
    begin(out, NULL, noun, scalar_text(id, buf, sizeof buf), 0);
    if (out->json) json_member(out, id->key, json_value(id));
}

void kv_end(kv_out *out) {
    if (out->depth == 0) return;
    if (out->json)
        kvjson_close(&out->writer);
    else
        flush_list_heading(out, " none");
    --out->depth;
}

/* ---- members another writer streams */

kv_stream kv_begin_stream(kv_out *out, const char *label, const char *key) {
    kv_stream s = {.stream = out->stream};
    if (out->json) {
        kvjson_open(&out->writer, key, 1);
        s.json = &out->writer;
    } else {
        flush_list_heading(out, "");
        indent(out);
        fprintf(out->stream, "%s:\n", label);
        s.depth = out->depth + 1;
    }
    ++out->depth;
    /* No heading is pending here, so kv_end prints no "none" even if nothing was streamed. */
    out->empty[out->depth] = NULL;
    return s;
}
