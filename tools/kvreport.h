/* kvreport: a host's recorder of diagnostic reports, also the tests'. It
 * installs handlers on every level of a report and checks the nesting rules on
 * every call; it keeps the calls as a tree, or streams them as they come (JSON
 * through json-c, or indented text for people) to hold no more than the open
 * blocks.
 *
 * Nodes: {"kind": "device" | "devices" | "messages" | "message" | "buffers" |
 * "buffer" | "property" | "table" | "row" | "cell", ...}. Integers of 64 bits
 * are written as decimal text (a signed field with its sign), strings as UTF-8
 * without trailing blanks (a string that is not valid UTF-8 also carries its
 * bytes as "value_hex", one with trailing blanks its exact text as
 * "value_raw"), raw data as hexadecimal text. */
#ifndef KVREPORT_H
#define KVREPORT_H

#include <stddef.h>
#include <stdio.h>

#include "diagcore.h"

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;
typedef struct kvreport kvreport;

/* Null when memory runs out. */
kvreport *kvreport_create(void);
void kvreport_destroy(kvreport *recorder);

/* Installs the recorder's handlers on every level of the report and starts an
 * empty tree. Handlers reach the recorder by the report's controller area: at
 * most one attached recorder per area, 16 areas at once. 0 on failure. */
int kvreport_attach(kvreport *recorder, PDIAG_REPORT report);
/* Removes the handlers; the tree stays. */
void kvreport_detach(kvreport *recorder, PDIAG_REPORT report);
/* Drops the tree and the violations found so far. */
void kvreport_reset(kvreport *recorder);
/* Ends a generation: every block still open is a violation. */
void kvreport_finish(kvreport *recorder);

/* The nesting violations found, in the order found. */
size_t kvreport_violation_count(const kvreport *recorder);
const char *kvreport_violation(const kvreport *recorder, size_t index);

/* The array of top-level nodes, owned by the recorder. */
struct json_object *kvreport_tree(kvreport *recorder);
/* {"sections": [...], "violations": [...]} as text, valid until the next call. */
const char *kvreport_json(kvreport *recorder, int pretty);

/* Streams the calls of the next generation instead of keeping a tree: as
 * JSON nodes into the open array of `json`, or, without json, as indented
 * lines into `text`, `depth` levels of two blanks in. Call after attaching;
 * kvreport_finish closes what is still open. */
struct kvjson;
void kvreport_stream(kvreport *recorder, struct kvjson *json, FILE *text, int depth);

/* Appends to out the UTF-8 text of the n bytes, each invalid byte as U+FFFD;
 * returns 1 when the bytes were valid UTF-8. out holds at least 3 * n + 1 bytes. */
int kvreport_utf8(const char *bytes, size_t n, char *out);

#ifdef __cplusplus
}
#endif

#endif
