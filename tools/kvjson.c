/* Streamed JSON in json-c's pretty layout (see kvjson.h). */
#include "kvjson.h"

#include <json-c/json.h>

static const int kFlags = JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_NOSLASHESCAPE;

void kvjson_init(kvjson *w, FILE *stream) {
    w->stream = stream;
    w->depth = 0;
}

static void indent(const kvjson *w, int depth) {
    for (int i = 0; i < depth; ++i) fputs("  ", w->stream);
}

/* Text of a serialized value, each of its lines after the first as deep as
 * the member it is written into. */
static void put_indented(const kvjson *w, const char *text) {
    for (const char *p = text; *p; ++p) {
        fputc(*p, w->stream);
        if (*p == '\n') indent(w, w->depth);
    }
}

/* The separator and key in front of a new member. */
static void member(kvjson *w, const char *key) {
    if (w->depth == 0) return;
    if (w->members[w->depth - 1]) fputc(',', w->stream);
    w->members[w->depth - 1] = 1;
    fputc('\n', w->stream);
    indent(w, w->depth);
    if (key && !w->array[w->depth - 1]) {
        json_object *k = json_object_new_string(key);
        fputs(json_object_to_json_string_ext(k, kFlags), w->stream);
        json_object_put(k);
        fputc(':', w->stream);
    }
}

int kvjson_open(kvjson *w, const char *key, int array) {
    if (w->depth == KVJSON_MAX_DEPTH) return 0;
    member(w, key);
    fputc(array ? '[' : '{', w->stream);
    w->array[w->depth] = (unsigned char)(array != 0);
    w->members[w->depth] = 0;
    ++w->depth;
    return 1;
}

void kvjson_value(kvjson *w, const char *key, json_object *value) {
    member(w, key);
    put_indented(w, json_object_to_json_string_ext(value, kFlags));
    json_object_put(value);
}

void kvjson_close(kvjson *w) {
    if (w->depth == 0) return;
    --w->depth;
    fputc('\n', w->stream);
    indent(w, w->depth);
    fputc(w->array[w->depth] ? ']' : '}', w->stream);
}
