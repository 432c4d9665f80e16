/* kvjson: JSON written as it is produced, laid out as json-c lays out a whole
 * document (JSON_C_TO_STRING_PRETTY), so that memory does not grow with the
 * document. json-c writes every key and value; this writer only places them. */
#ifndef KVJSON_H
#define KVJSON_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;

enum { KVJSON_MAX_DEPTH = 48 };

typedef struct kvjson {
    FILE *stream;
    int depth;                               /* open objects and arrays */
    unsigned char array[KVJSON_MAX_DEPTH];   /* the container at each depth is an array */
    unsigned char members[KVJSON_MAX_DEPTH]; /* it has a member already */
} kvjson;

void kvjson_init(kvjson *w, FILE *stream);
/* Opens an object or an array as a member of the open container (key
 * ignored in an array), or as the document when none is open. 0 when nested
 * too deep (nothing written). */
int kvjson_open(kvjson *w, const char *key, int array);
/* Writes a member and drops the caller's reference to `value` (null writes null). */
void kvjson_value(kvjson *w, const char *key, struct json_object *value);
/* Closes the innermost container. */
void kvjson_close(kvjson *w);

#ifdef __cplusplus
}
#endif

#endif
