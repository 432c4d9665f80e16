// Emitters of the diagnostic report.
#include <cstring>

#include "diagc_internal.h"

namespace {

// Names and descriptions longer than their limits are logged and passed on whole.
// Assertion lines name the emitter (site) rather than this helper.
void check_texts(kv::Site site, PDIAG_REPORT r, const char* name, const char* description) {
    // A readable name in the scratch is terminated within it: nothing to measure.
    const bool fits = name == r->scratch_prop_name && name[MAX_DATA_NAME_SIZE - 1] == '\0';
    // Measuring stops at the limit, so a long name costs no more than MAX_DATA_NAME_SIZE bytes
    // here. A length of MAX_DATA_NAME_SIZE - 1 passes, and one more character raises the
    // assertion. A null name is skipped, as is a null description below.
    if (name && !fits && strnlen(name, MAX_DATA_NAME_SIZE) >= MAX_DATA_NAME_SIZE)
        KV_ASSERT_LINE(site.function, site.line, "(81) > OV_strnlen_s((pdr->_DC_meta_data.data_name), (81))",
                       "Buffer larger than max size (%u): %s", static_cast<unsigned>(MAX_DATA_NAME_SIZE), name);
    if (description && strnlen(description, MAX_DATA_DESCRIPTION_SIZE) >= MAX_DATA_DESCRIPTION_SIZE)
        KV_ASSERT_LINE(site.function, site.line, "(65) > OV_strnlen_s((pdr->_DC_meta_data.data_description), (65))",
                       "Buffer larger than max size (%u): %s", static_cast<unsigned>(MAX_DATA_DESCRIPTION_SIZE),
                       description);
}

// The fields every kind of record sets, then the checks of its texts.
void fill_record(kv::Site site, PDIAG_REPORT r, uint8_t type, const char* name, uint32_t size,
                 const char* description) {
    // The report has a single metadata record, which each fill overwrites. Name and description
    // are stored as pointers, not copies, so both must stay alive until the handler has returned.
    _DC_meta_data& m = r->_DC_meta_data;
    m.data_type = type;
    m.data_name = name;
    m.data_size = size;
    m.data_description = description;
    check_texts(site, r, name, description);
}

// Sets the payload first, then the common fields. The payload members of the other kinds are not
// reset and may still hold what an earlier record left, so a handler has to go by data_type.
void fill_integer(kv::Site site, PDIAG_REPORT r, const char* name, uint64_t value, uint32_t width,
                  const char* description) {
    r->_DC_meta_data.data_value = value;
    fill_record(site, r, DIAG_TYPE_INTEGER, name, width, description);
}

// The text is kept as a pointer and its length goes into data_size as the caller gave it. Nothing
// here looks for a terminator, so the length may or may not count one, depending on the emitter.
void fill_string(kv::Site site, PDIAG_REPORT r, const char* name, const char* text, uint32_t length,
                 const char* description) {
    r->_DC_meta_data.data_string = text;
    fill_record(site, r, DIAG_TYPE_STRING, name, length, description);
}

// Describes the bytes twice: data_size is the whole length, data_element_count the number of whole
// elements in it. The bytes themselves are not copied.
void fill_raw(kv::Site site, PDIAG_REPORT r, const char* name, const void* data, int32_t element_size, uint32_t size,
              const char* description) {
    _DC_meta_data& m = r->_DC_meta_data;
    m.data_raw = static_cast<const uint8_t*>(data);
    m.data_element_size = element_size;
    KV_ASSERT_AT(site, element_size > 0, "Invalid element size for %s", name);
    // The test keeps a zero or negative element size out of the division and gives a count of 0
    // instead. The division drops a remainder: 50 bytes of 4-byte elements give a count of 12,
    // while data_size stays 50.
    m.data_element_count = element_size > 0 ? size / static_cast<uint32_t>(element_size) : 0;
    fill_record(site, r, DIAG_TYPE_RAW, name, size, description);
}

// A leaf (property or cell): each installed handler gets a record filled afresh.
template <class Fill>
void leaf(PDIAG_REPORT r, const DC_PROPERTY_HANDLERS& pair, Fill fill) {
    // Both handlers get the address of the same record, so it is filled again before the end
    // handler in case the first one changed it or caused another record to be written. The text
    // checks therefore run twice when both handlers are installed.
    if (pair.start) {
        fill();
        pair.start(r->controller_handle, &r->_DC_meta_data);
    }
    if (pair.end) {
        fill();
        pair.end(r->controller_handle, &r->_DC_meta_data);
    }
}

// A table's opener or closer: the record is filled, then the handler called.
template <class Fill>
uint32_t table(PDIAG_REPORT r, DC_PROPERTY_HANDLER DC_PROPERTY_HANDLERS::*which, uint32_t result, Fill fill) {
    // The result comes back even without a report or a handler, because KV_DIAG_BLOCK uses it as
    // its loop word: 1 lets the body run, 0 ends the loop.
    if (!r) return result;
    // The fill runs whether or not a handler is installed, so the checks of the texts are made
    // either way. The member pointer then picks start or end of property_structure.
    fill();
    if (DC_PROPERTY_HANDLER handler = r->property_structure.*which) handler(r->controller_handle, &r->_DC_meta_data);
    return result;
}

// Calls a handler that takes nothing but the controller handle. A null report or handler skips the
// call but still returns the result, so a block's body runs once even when the host did not ask
// for its opener.
uint32_t block(PDIAG_REPORT r, DC_BLOCK_HANDLER handler, uint32_t result) {
    if (r && handler) handler(r->controller_handle);
    return result;
}

// Like block, but the handler also gets a descriptor. That descriptor lives on the stack for this
// one call, so a handler that needs it later has to copy it.
uint32_t device(PDIAG_REPORT r, DC_DEVICE_HANDLER handler, uint8_t type, uint16_t number, uint32_t result) {
    if (r && handler) {
        // Built afresh for each call, as the host may compare start and end.
        const _DC_device_descriptor descriptor{.device_type = type, .device_number = number};
        handler(r->controller_handle, &descriptor);
    }
    return result;
}

}  // namespace

namespace kv::diag {

uint32_t start_device(PDIAG_REPORT r, uint8_t type, uint16_t number) {
    // The argument is evaluated before device can test r, so the null check has to be made here
    // too. The same holds for the calls of block below.
    return device(r, r ? r->device_structure.start : nullptr, type, number, 1);
}
uint32_t end_device(PDIAG_REPORT r, uint8_t type, uint16_t number) {
    return device(r, r ? r->device_structure.end : nullptr, type, number, 0);
}
uint32_t start_structures(PDIAG_REPORT r) { return block(r, r ? r->structures.start : nullptr, 1); }
uint32_t end_structures(PDIAG_REPORT r) { return block(r, r ? r->structures.end : nullptr, 0); }
uint32_t start_device_structures(PDIAG_REPORT r) { return block(r, r ? r->device_structures.start : nullptr, 1); }
uint32_t end_device_structures(PDIAG_REPORT r) { return block(r, r ? r->device_structures.end : nullptr, 0); }

}  // namespace kv::diag

extern "C" {

KV_API uint32_t START_DIAG_MESSAGES(PDIAG_REPORT r) { return block(r, r ? r->message_structures.start : nullptr, 1); }
KV_API uint32_t END_DIAG_MESSAGES(PDIAG_REPORT r) { return block(r, r ? r->message_structures.end : nullptr, 0); }
// Rows go through property_structure_properties, and the cells inside them through
// property_structure_property, so a host can treat a cell differently from a property outside a
// table.
KV_API uint32_t START_DIAG_TABLE_ROW(PDIAG_REPORT r) {
    return block(r, r ? r->property_structure_properties.start : nullptr, 1);
}
KV_API uint32_t END_DIAG_TABLE_ROW(PDIAG_REPORT r) {
    return block(r, r ? r->property_structure_properties.end : nullptr, 0);
}

// Name and size go straight to the handler without passing through the metadata record, so the
// length checks of check_texts do not apply to them.
KV_API uint32_t START_DIAG_BUFFER(PDIAG_REPORT r, const char* name, uint32_t size) {
    if (r && r->structure.start) r->structure.start(r->controller_handle, name, size);
    return 1;
}
KV_API uint32_t END_DIAG_BUFFER(PDIAG_REPORT r, const char* name, uint32_t size) {
    if (r && r->structure.end) r->structure.end(r->controller_handle, name, size);
    return 0;
}

KV_API uint32_t START_DIAG_INTEGER_TABLE(PDIAG_REPORT r, const char* name, uint64_t value, uint32_t width,
                                         const char* description) {
    // Taken here and captured by the lambda, so assertions raised while filling the record point
    // to this emitter and not to the shared code that runs the lambda.
    const kv::Site site = KV_SITE;
    return table(r, &DC_PROPERTY_HANDLERS::start, 1, [&] { fill_integer(site, r, name, value, width, description); });
}
KV_API uint32_t END_DIAG_INTEGER_TABLE(PDIAG_REPORT r, const char* name, uint64_t value, uint32_t width,
                                       const char* description) {
    const kv::Site site = KV_SITE;
    return table(r, &DC_PROPERTY_HANDLERS::end, 0, [&] { fill_integer(site, r, name, value, width, description); });
}
KV_API uint32_t START_DIAG_RAW_TABLE(PDIAG_REPORT r, const char* name, const void* data, int32_t element_size,
                                     uint32_t size, const char* description) {
    const kv::Site site = KV_SITE;
    return table(r, &DC_PROPERTY_HANDLERS::start, 1,
                 [&] { fill_raw(site, r, name, data, element_size, size, description); });
}
KV_API uint32_t END_DIAG_RAW_TABLE(PDIAG_REPORT r, const char* name, const void* data, int32_t element_size,
                                   uint32_t size, const char* description) {
    const kv::Site site = KV_SITE;
    return table(r, &DC_PROPERTY_HANDLERS::end, 0,
                 [&] { fill_raw(site, r, name, data, element_size, size, description); });
}

KV_API void DIAG_INTEGER(PDIAG_REPORT r, const char* name, uint64_t value, uint32_t width, const char* description) {
    // r->property is bound to a reference on the call below, so a null report has to be turned
    // away before it.
    if (!r) return;
    const kv::Site site = KV_SITE;
    leaf(r, r->property, [&] { fill_integer(site, r, name, value, width, description); });
}

KV_API void _DIAG_STRG(PDIAG_REPORT r, const char* name, const char* text, uint32_t length, const char* description) {
    if (!r) return;
    const kv::Site site = KV_SITE;
    leaf(r, r->property, [&] { fill_string(site, r, name, text, length, description); });
}

KV_API void _DIAG_CHAR(PDIAG_REPORT r, const char* name, char character, const char* description) {
    if (!r) return;
    const char copy = character;  // lives until both handlers have returned
    const kv::Site site = KV_SITE;
    // The length is 1 and no terminator follows the character, so a handler must read by data_size
    // and not as a terminated string.
    leaf(r, r->property, [&] { fill_string(site, r, name, &copy, 1, description); });
}

KV_API void _DIAG_RAW(PDIAG_REPORT r, const char* name, const void* data, int32_t element_size, uint32_t size,
                      const char* description) {
    if (!r) return;
    const kv::Site site = KV_SITE;
    leaf(r, r->property, [&] { fill_raw(site, r, name, data, element_size, size, description); });
}

// Joins fixed-width names into one comma-separated string and emits it as a single string
// property. Two 16-byte fields holding "abc" and "de" become "abc,de", passed with length 7 as the
// terminator is counted. An empty field still gets its comma: "a", "" and "b" give "a,,b".
KV_API void _DIAG_STRG_LIST(PDIAG_REPORT r, const char* name, const void* first, uint32_t total_size,
                            uint32_t element_size, const char* description) {
    if (!r) return;
    if (!first) total_size = 0;
    // Bytes after the last whole element are ignored. An element size of 0 gives no elements, and
    // so an empty string.
    const uint64_t count = element_size ? total_size / element_size : 0;
    // Every name, a comma after each but the last, and the terminator; a list of
    // no bytes still needs the terminator's byte.
    uint64_t room = count + total_size;
    if (room == 0) room = 1;
    // The sum is made in 64 bits, so it cannot wrap, and a size beyond 32 bits is refused as a
    // failed allocation. Two 16-byte fields need 2 + 32 = 34 bytes: up to 32 characters, one comma
    // and the terminator.
    char* list = room <= UINT32_MAX ? static_cast<char*>(KV_MALLOC(static_cast<size_t>(room))) : nullptr;
    KV_ASSERT_TEXT(list, "values_list", "Failed to allocate string list buffer");
    if (!list) return;
    const char* names = static_cast<const char*>(first);
    const uint64_t last = room - 1;
    uint64_t used = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const char* element = names + i * element_size;
        // strnlen bounds the read, since a name that fills its field has no terminator. The second
        // bound, last - used, keeps the write clear of the final byte, which is reserved for the
        // terminator.
        const uint64_t length = kv::min_of<uint64_t>(strnlen(element, element_size), last - used);
        std::memcpy(list + used, element, static_cast<size_t>(length));
        used += length;
        if (i + 1 < count && used < last) list[used++] = ',';
    }
    list[used] = '\0';
    list[last] = '\0';
    _DIAG_STRG(r, name, list, static_cast<uint32_t>(std::strlen(list) + 1), description);
    // The record held a pointer to this buffer, so it can be freed only after _DIAG_STRG has run
    // both handlers. A host that wants the text later must copy it.
    KV_FREE(list);
}

KV_API void DIAG_TABLE_INTEGER(PDIAG_REPORT r, const char* name, uint64_t value, uint32_t width) {
    if (!r) return;
    const kv::Site site = KV_SITE;
    leaf(r, r->property_structure_property, [&] { fill_integer(site, r, name, value, width, nullptr); });
}

KV_API void DIAG_TABLE_STRG(PDIAG_REPORT r, const char* name, const char* text) {
    if (!r) return;
    // A null text is shown as an empty one, which also keeps the strnlen and strlen below off a
    // null pointer.
    if (!text) text = "";
    KV_ASSERT_TEXT(strnlen(text, MAX_DATA_VALUE_SIZE) < MAX_DATA_VALUE_SIZE, "(129) > OV_strnlen_s((value), (129))",
                   "Buffer larger than max size (%u): %s", static_cast<unsigned>(MAX_DATA_VALUE_SIZE), text);
    // The full length without the terminator, so "abc" gives 3. A text over the limit is not cut
    // here.
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    const kv::Site site = KV_SITE;
    leaf(r, r->property_structure_property, [&] { fill_string(site, r, name, text, length, nullptr); });
}

KV_API void _DIAG_MESG(PDIAG_REPORT r, const _DC_device_descriptor* device, uint32_t condition, uint8_t severity,
                       const char* text) {
    // A zero condition leaves before the message record is touched, which lets callers pass each
    // test's outcome straight in.
    if (!r || !condition) return;
    r->_DC_message_data.message_severity = severity;
    r->_DC_message_data.message_text = text;
    // Unlike leaf, the record is filled once and both handlers share it, so a change made by the
    // start handler is seen by the end handler.
    if (r->message_structure.start) r->message_structure.start(r->controller_handle, device, &r->_DC_message_data);
    if (r->message_structure.end) r->message_structure.end(r->controller_handle, device, &r->_DC_message_data);
}

}  // extern "C"
