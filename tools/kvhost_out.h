/* Output of the host program. Each area prints records: one table of fields
 * {label, JSON key, value} per record, written either as indented text for
 * people or as JSON through json-c, so both forms always carry the same values.
 *
 * Text form: "Label: value" per field, "Label:" above a nested record or list,
 * and "Noun id" above each item of a list. JSON form: the same tree as objects
 * and arrays, keys in table order, an item's id as its first member. */
#ifndef KVHOST_OUT_H
#define KVHOST_OUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

enum kv_kind {
    KV_UINT,      /* decimal; JSON number */
    KV_HEX,       /* 0x with `width` digits; JSON string of the same text */
    KV_TENTHS,    /* u / 10 with one decimal; JSON number with the same digits */
    KV_TEXT,      /* JSON string */
    KV_LABEL,     /* text without its trailing blanks; JSON the same, and the exact text as key_raw when it differs */
    KV_FLAG,      /* "yes" or "no"; JSON true or false */
    KV_UINT_LIST, /* "1, 2" ("none" when empty); JSON array of numbers */
    KV_TEXT_LIST, /* "a, b" ("none" when empty); JSON array of strings */
};

typedef struct kv_field {
    const char *label;
    const char *key;
    enum kv_kind kind;
    uint64_t u;
    unsigned width;
    const char *text;
    const uint32_t *numbers;
    const char *const *texts;
    size_t count;
} kv_field;

#define KV_F_UINT(l, k, v) \
    { .label = (l), .key = (k), .kind = KV_UINT, .u = (v) }
#define KV_F_HEX(l, k, v, w) \
    { .label = (l), .key = (k), .kind = KV_HEX, .u = (v), .width = (w) }
#define KV_F_TENTHS(l, k, v) \
    { .label = (l), .key = (k), .kind = KV_TENTHS, .u = (v) }
#define KV_F_FLAG(l, k, v) \
    { .label = (l), .key = (k), .kind = KV_FLAG, .u = (v) != 0 }
#define KV_F_TEXT(l, k, v) \
    { .label = (l), .key = (k), .kind = KV_TEXT, .text = (v) }
#define KV_F_LABEL(l, k, v) \
    { .label = (l), .key = (k), .kind = KV_LABEL, .text = (v) }
#define KV_F_UINTS(l, k, v, n) \
    { .label = (l), .key = (k), .kind = KV_UINT_LIST, .numbers = (v), .count = (n) }
#define KV_F_TEXTS(l, k, v, n) \
    { .label = (l), .key = (k), .kind = KV_TEXT_LIST, .texts = (v), .count = (n) }
#define KV_COUNT(rows) (sizeof(rows) / sizeof((rows)[0]))

typedef struct kv_out kv_out;

/* A sink writing to `stream`, JSON when `json` is set. Null when out of memory. */
kv_out *kv_out_open(FILE *stream, int json);
/* JSON: writes the document. Frees the sink either way; 0 on success. */
int kv_out_close(kv_out *out);

/* Fields of the innermost open record. */
void kv_fields(kv_out *out, const kv_field *fields, size_t count);
/* A nested record, or a list of records, as a member of the open record. */
void kv_begin_record(kv_out *out, const char *label, const char *key);
void kv_begin_list(kv_out *out, const char *label, const char *key);
/* A record in the open list, headed by its id (text "Noun id"). */
void kv_begin_item(kv_out *out, const char *noun, const kv_field *id);
/* Closes the innermost record, list or item. */
void kv_end(kv_out *out);

/* A member whose content another writer streams (the diagnostic report): in
 * JSON an array `key` open in `json`, in text the heading "Label:" with the
 * content `depth` levels in. kv_end closes it. */
struct kvjson;
typedef struct kv_stream {
    FILE *stream;
    struct kvjson *json; /* null for text */
    int depth;
} kv_stream;
kv_stream kv_begin_stream(kv_out *out, const char *label, const char *key);

#endif
