/* DiagCore: diagnostic reports of libkorvane. Usable from C and C++.
 *
 * A report is a stream of nested start/end calls into the host's handlers.
 * The library formats nothing: it passes names, integers with their width in
 * bytes, strings, raw bytes and message texts. Every pointer a handler gets
 * (records, names, texts) is valid during that call only; a host that keeps
 * one copies it. The first argument of every handler is the controller data
 * area the report was created for. */
#ifndef DIAGCORE_H
#define DIAGCORE_H

#include <stdint.h>

#include "korvane.h"
#include "korvane_export.h"

KV_EXTERN_C_BEGIN

KV_API void InitializeDiagCore(void);
KV_API void UnInitializeDiagCore(void);

/* ------------------------------------------------------------------------
 * Records handed to the handlers
 * ---------------------------------------------------------------------- */

enum {
    MAX_DATA_NAME_SIZE = 81,        /* 80 characters and the terminator */
    MAX_DATA_DESCRIPTION_SIZE = 65, /* 64 characters and the terminator */
    MAX_DATA_VALUE_SIZE = 129       /* text of a string table cell */
};

enum { DIAG_TYPE_INTEGER = 0, DIAG_TYPE_STRING = 1, DIAG_TYPE_RAW = 2 };

enum { DIAG_SEVERITY_INFORMATIONAL = 1, DIAG_SEVERITY_WARNING = 2, DIAG_SEVERITY_CRITICAL = 4 };

typedef enum _DC_device_type {
    DC_DEVICE_CONTROLLER = 1,
    DC_DEVICE_ARRAY = 2,
    DC_DEVICE_LOGICAL_DRIVE = 3,
    DC_DEVICE_STORAGE_ENCLOSURE = 4,
    DC_DEVICE_PHYSICAL_DRIVE = 5,
    DC_DEVICE_SEP = 6,
    DC_DEVICE_EXPANDER = 7,
    DC_DEVICE_REMOTE_VOLUME = 8
} _DC_device_type;

/* One property, table or cell. Only the members of data_type carry a value:
 *   integer: data_value (sign-extended for signed fields), data_size = width 1, 2, 4 or 8;
 *   string:  data_string, data_size characters at most, ending early at a NUL,
 *            not necessarily followed by a terminator;
 *   raw:     data_raw, data_size bytes of data_element_size bytes each
 *            (little-endian elements), data_element_count of them. */
typedef struct _DC_meta_data {
    const char *data_name;        /* at most 80 characters */
    const char *data_description; /* at most 64 characters, or null */
    uint8_t data_type;
    uint32_t data_size;
    uint64_t data_value;
    const char *data_string;
    const uint8_t *data_raw;
    int32_t data_element_size;
    uint32_t data_element_count;
} _DC_meta_data;

typedef struct _DC_message_data {
    uint8_t message_severity; /* 1, 2 or 4 */
    const char *message_text;
} _DC_message_data;

typedef struct _DC_device_descriptor {
    uint8_t device_type; /* _DC_device_type */
    uint16_t device_number;
} _DC_device_descriptor;

/* ------------------------------------------------------------------------
 * Handlers: five shapes for the ten levels. Start and end handler of a level
 * get the same arguments; a null handler is skipped.
 * ---------------------------------------------------------------------- */

/* Levels with no argument but the controller: device lists, messages blocks,
 * lists of buffers, table rows. */
typedef void (*DC_BLOCK_HANDLER)(PCDA controller);
/* One device section. */
typedef void (*DC_DEVICE_HANDLER)(PCDA controller, const _DC_device_descriptor *device);
/* One message of a device. */
typedef void (*DC_MESSAGE_HANDLER)(PCDA controller, const _DC_device_descriptor *device,
                                   const _DC_message_data *message);
/* One buffer: its name and size in bytes. */
typedef void (*DC_STRUCTURE_HANDLER)(PCDA controller, const char *name, uint32_t size);
/* One property, table or table cell. */
typedef void (*DC_PROPERTY_HANDLER)(PCDA controller, const _DC_meta_data *data);

typedef struct DC_BLOCK_HANDLERS {
    DC_BLOCK_HANDLER start, end;
} DC_BLOCK_HANDLERS;
typedef struct DC_DEVICE_HANDLERS {
    DC_DEVICE_HANDLER start, end;
} DC_DEVICE_HANDLERS;
typedef struct DC_MESSAGE_HANDLERS {
    DC_MESSAGE_HANDLER start, end;
} DC_MESSAGE_HANDLERS;
typedef struct DC_STRUCTURE_HANDLERS {
    DC_STRUCTURE_HANDLER start, end;
} DC_STRUCTURE_HANDLERS;
typedef struct DC_PROPERTY_HANDLERS {
    DC_PROPERTY_HANDLER start, end;
} DC_PROPERTY_HANDLERS;

/* ------------------------------------------------------------------------
 * The report object: created, owned and destroyed by the host; used by one
 * thread at a time.
 * ---------------------------------------------------------------------- */

typedef struct DIAG_REPORT {
    PCDA controller_handle;
    DC_BLOCK_HANDLERS device_structures;              /* 1: a device's child devices */
    DC_DEVICE_HANDLERS device_structure;              /* 2: one device section */
    DC_BLOCK_HANDLERS message_structures;             /* 3: a messages block */
    DC_MESSAGE_HANDLERS message_structure;            /* 4: one message */
    DC_BLOCK_HANDLERS structures;                     /* 5: a device's list of buffers */
    DC_STRUCTURE_HANDLERS structure;                  /* 6: one buffer */
    DC_PROPERTY_HANDLERS property;                    /* 7: one property */
    DC_PROPERTY_HANDLERS property_structure;          /* 8: one table */
    DC_BLOCK_HANDLERS property_structure_properties;  /* 9: one table row */
    DC_PROPERTY_HANDLERS property_structure_property; /* 10: one cell */
    char scratch_value_text[256];
    char scratch_prop_name[MAX_DATA_NAME_SIZE];
    char scratch_device_text[82];
    uint32_t in_buffer, in_nested_buffer, in_table, in_table_row, in_messages;
    struct _DC_meta_data _DC_meta_data;
    struct _DC_message_data _DC_message_data;
} DIAG_REPORT, *PDIAG_REPORT;

/* Null for a null area or when memory runs out. */
KV_API PDIAG_REPORT DC_CreateDiagnosticReport(PCDA controller);
KV_API void DC_DestroyDiagnosticReport(PDIAG_REPORT report);
/* Walks the controller and its devices into the installed handlers; may be
 * repeated. */
KV_API void DC_GenerateDiagnosticReport(PDIAG_REPORT report);

/* Each setter replaces the pair of its level; either handler may be null. */
KV_API void DC_SetMetaDeviceStructuresHandler(PDIAG_REPORT report, DC_BLOCK_HANDLER start, DC_BLOCK_HANDLER end);
KV_API void DC_SetMetaDeviceStructureHandler(PDIAG_REPORT report, DC_DEVICE_HANDLER start, DC_DEVICE_HANDLER end);
KV_API void DC_SetMetaMessageStructuresHandler(PDIAG_REPORT report, DC_BLOCK_HANDLER start, DC_BLOCK_HANDLER end);
KV_API void DC_SetMetaMessageStructureHandler(PDIAG_REPORT report, DC_MESSAGE_HANDLER start, DC_MESSAGE_HANDLER end);
KV_API void DC_SetMetaStructuresHandler(PDIAG_REPORT report, DC_BLOCK_HANDLER start, DC_BLOCK_HANDLER end);
KV_API void DC_SetMetaStructureHandler(PDIAG_REPORT report, DC_STRUCTURE_HANDLER start, DC_STRUCTURE_HANDLER end);
KV_API void DC_SetMetaPropertyHandler(PDIAG_REPORT report, DC_PROPERTY_HANDLER start, DC_PROPERTY_HANDLER end);
KV_API void DC_SetMetaPropertyStructureHandler(PDIAG_REPORT report, DC_PROPERTY_HANDLER start, DC_PROPERTY_HANDLER end);
KV_API void DC_SetMetaPropertyStructurePropertiesHandler(PDIAG_REPORT report, DC_BLOCK_HANDLER start,
                                                         DC_BLOCK_HANDLER end);
KV_API void DC_SetMetaPropertyStructurePropertyHandler(PDIAG_REPORT report, DC_PROPERTY_HANDLER start,
                                                       DC_PROPERTY_HANDLER end);

/* A record-layout identifier as words: "u16DelayTimeRemaining" gives "Delay
 * Time Remaining". The text lives in the report until the next call. */
KV_API char *DC_GetPropertyReadableName(PDIAG_REPORT report, const char *name);

/* ------------------------------------------------------------------------
 * Emitters: the only way a report section talks to the host. Openers return 1
 * and closers 0, so that a block is a loop over its nesting word whose body
 * runs once.
 * ---------------------------------------------------------------------- */

KV_API uint32_t START_DIAG_MESSAGES(PDIAG_REPORT report);
KV_API uint32_t END_DIAG_MESSAGES(PDIAG_REPORT report);
KV_API uint32_t START_DIAG_BUFFER(PDIAG_REPORT report, const char *name, uint32_t size);
KV_API uint32_t END_DIAG_BUFFER(PDIAG_REPORT report, const char *name, uint32_t size);
KV_API uint32_t START_DIAG_INTEGER_TABLE(PDIAG_REPORT report, const char *name, uint64_t value, uint32_t width,
                                         const char *description);
KV_API uint32_t END_DIAG_INTEGER_TABLE(PDIAG_REPORT report, const char *name, uint64_t value, uint32_t width,
                                       const char *description);
KV_API uint32_t START_DIAG_RAW_TABLE(PDIAG_REPORT report, const char *name, const void *data, int32_t element_size,
                                     uint32_t size, const char *description);
KV_API uint32_t END_DIAG_RAW_TABLE(PDIAG_REPORT report, const char *name, const void *data, int32_t element_size,
                                   uint32_t size, const char *description);
KV_API uint32_t START_DIAG_TABLE_ROW(PDIAG_REPORT report);
KV_API uint32_t END_DIAG_TABLE_ROW(PDIAG_REPORT report);

KV_API void DIAG_INTEGER(PDIAG_REPORT report, const char *name, uint64_t value, uint32_t width,
                         const char *description);
KV_API void _DIAG_STRG(PDIAG_REPORT report, const char *name, const char *text, uint32_t length,
                       const char *description);
KV_API void _DIAG_CHAR(PDIAG_REPORT report, const char *name, char character, const char *description);
KV_API void _DIAG_RAW(PDIAG_REPORT report, const char *name, const void *data, int32_t element_size, uint32_t size,
                      const char *description);
/* Fixed-width names joined by ",": total_size bytes of element_size each. */
KV_API void _DIAG_STRG_LIST(PDIAG_REPORT report, const char *name, const void *first, uint32_t total_size,
                            uint32_t element_size, const char *description);

KV_API void DIAG_TABLE_INTEGER(PDIAG_REPORT report, const char *name, uint64_t value, uint32_t width);
KV_API void DIAG_TABLE_STRG(PDIAG_REPORT report, const char *name, const char *text);

/* Emits the message only when condition is non-zero. */
KV_API void _DIAG_MESG(PDIAG_REPORT report, const _DC_device_descriptor *device, uint32_t condition, uint8_t severity,
                       const char *text);

/* Raw tables over a bitmap with one row per set bit, naming a physical device
 * (with its description), a logical drive or an enclosure bay. */
KV_API void _DIAG_PD_BITMAP_TABLE(PDIAG_REPORT report, const char *name, const void *bitmap, uint32_t size,
                                  const char *description);
KV_API void _DIAG_LD_BITMAP_TABLE(PDIAG_REPORT report, const char *name, const void *bitmap, uint32_t size,
                                  const char *description);
KV_API void _DIAG_SE_BAY_BITMAP_TABLE(PDIAG_REPORT report, const char *name, const void *bitmap, uint32_t size,
                                      const char *description);

KV_EXTERN_C_END

#endif
