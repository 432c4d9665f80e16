// Report sections as tables.
//
// A section is a table of Field rows over a buffer whose real length is known
// (a kv::Bytes view). One interpreter walks the rows in order and drives the
// emitters; nothing outside the view is ever read: a row whose bytes lie
// outside it is logged and left out, and the block an offset field locates is
// read only when it lies wholly inside.
//
// A row, written with designated initializers (members not named stay empty):
//
//   .offset    byte offset of the field in the buffer (in a nested entry: in the entry)
//   .width     bytes of the field: 1, 2, 4 or 8 for numbers and bit tables; the length of
//              a text, raw run, text list or bitmap; ignored for nested buffers
//   .name      the record-layout identifier, shown through DC_GetPropertyReadableName;
//              with .literal = true it is shown as it stands
//   .kind      how the field is reported:
//     kInteger       DIAG_INTEGER of the little-endian value (any alignment)
//     kSigned        the same, sign-extended from .width bytes to 64 bits
//     kText          _DIAG_STRG over .width characters (need not be terminated)
//     kChar          _DIAG_CHAR of the byte
//     kRaw           _DIAG_RAW over .width bytes in .element-byte elements (1 bytes, 2 words)
//     kTextList      _DIAG_STRG_LIST over .width bytes of .element-byte names
//     kBitTable      an integer table of the field (value and width) with the rows of .bits;
//                    without .bits a table with no rows
//     kPdBitmap, kLdBitmap, kBayBitmap
//                    _DIAG_PD_/_LD_/_SE_BAY_BITMAP_TABLE over .width bytes
//     kNested        .repeat entries of the nested buffer .nested (at least one), entry i at
//                    .offset + i * .stride; with .count_width, as many as the count field at
//                    .count_at gives, up to the last entry that lies wholly inside the buffer.
//                    A nested buffer holds no further buffer unless its Section says
//                    .holds_buffers (the one three-level form, sensors)
//     kLocated       an offset field (wOffsetTo..., dwOffsetTo...): non-zero, it locates the
//                    block .located describes, reported under the field's name; zero, or a
//                    block not wholly inside the buffer, the field itself as an integer
//     kElementTable  a raw table with one row per element of a byte array (.elements)
//     kCustom        .emit reports the row itself (for the few fields no kind fits)
//   .element   element bytes of kRaw (default 1) and kTextList
//   Descriptions of integers, raw runs and texts (at most one of):
//   .unit      a fixed text, such as "%" or "(minutes)" (for a bit table: the table's description)
//   .values    a value table: the text of the field's value, or its text for other values
//   .describe  a function that returns the text, for example built in scratch_value_text
//   Conditions (both may be given):
//   .gate      a capability query over the report's controller: the row is reported only when
//              it returns non-zero; each query is asked once per walk, where its first row falls
//   .when      a condition over the buffer: the row is reported only when it holds
//
// Bit tables (.bits): the rows are tested in the order given. A row is emitted
// with its .set text when the bit is 1 and its .clear text when it is 0; a null
// text means no row in that state. Value rows carry "Position", "Value" and
// "Description"; status rows "Position", "Description" and "Status".
//
// Example: a buffer with a counter, a label and a flag byte.
//
//   constexpr Bit kFlagBits[] = {
//       {.bit = 0, .set = "Enabled", .clear = "Disabled"},
//       {.bit = 3, .set = "Overheated"},
//   };
//   constexpr BitTable kFlags{.form = RowForm::kValue, .bits = kFlagBits};
//   constexpr Field kExampleFields[] = {
//       {.offset = 0, .width = 4, .name = "dwCounter", .kind = Kind::kInteger},
//       {.offset = 4, .width = 16, .name = "sLabel", .kind = Kind::kText},
//       {.offset = 20, .width = 1, .name = "bFlags", .kind = Kind::kBitTable, .bits = &kFlags},
//   };
//   constexpr Section kExample{.label = "EXAMPLE_BUFFER", .size = 21, .fields = kExampleFields};
//   emit_section(report, kExample, kv::Bytes{buffer, length});
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "diagc_internal.h"
#include "korvn_feature_slots.h"

// .offset, .width and .name of a member of a buffer layout, so that a row
// cannot name one field and read another.
#define KV_ROW(Layout, member) .offset = offsetof(Layout, member), .width = sizeof(Layout::member), .name = #member
// Rows of the plain kinds over a layout member.
#define KV_FIELD_INTEGER(Layout, member) {KV_ROW(Layout, member), .kind = ::kv::diag::Kind::kInteger}
#define KV_FIELD_SIGNED(Layout, member) {KV_ROW(Layout, member), .kind = ::kv::diag::Kind::kSigned}
#define KV_FIELD_TEXT(Layout, member) {KV_ROW(Layout, member), .kind = ::kv::diag::Kind::kText}
#define KV_FIELD_RAW(Layout, member) {KV_ROW(Layout, member), .kind = ::kv::diag::Kind::kRaw}

namespace kv::diag {

enum class Kind : uint8_t {
    kInteger,
    kSigned,
    kText,
    kChar,
    kRaw,
    kTextList,
    kBitTable,
    kPdBitmap,
    kLdBitmap,
    kBayBitmap,
    kNested,
    kLocated,
    kElementTable,
    kCustom,
};

// A value and its text (null: no description for that value).
struct Value {
    uint64_t value;
    const char* text;
};
struct ValueTable {
    std::span<const Value> values;
    const char* other = nullptr;  // text for a value not listed, or none
};
// The text a value table gives for the value, or null.
const char* value_text(const ValueTable& table, uint64_t value);

enum class RowForm : uint8_t { kValue, kStatus };

struct Bit {
    uint8_t bit;                             // bit number within the whole field
    const char* set = nullptr;               // row text when the bit is 1
    const char* clear = nullptr;             // row text when the bit is 0
    Status status = Status::kInformational;  // status rows only
    // The row (in either state) only when this holds for the buffer and the field's value.
    bool (*when)(Bytes buffer, uint64_t field) = nullptr;
};
struct BitTable {
    RowForm form;
    std::span<const Bit> bits;
};

struct Field;

// A buffer: its name, the size shown to the host and its rows.
struct Section {
    const char* label;
    uint32_t size;
    std::span<const Field> fields;
    bool literal = false;        // the label as it stands
    bool holds_buffers = false;  // a nested buffer whose rows may open buffers again
};

// Where an offset field's block lies: at the offset, count * per_count /
// divisor bytes (computed in 64 bits), the count read from the count_width-byte
// field at count_at of the same buffer; count_width 0 takes a count of 1.
struct Located {
    Kind as;  // kRaw, kPdBitmap, kLdBitmap or kBayBitmap
    uint8_t element = 1;
    uint32_t count_at = 0;
    uint8_t count_width = 0;
    uint32_t per_count = 1;
    uint32_t divisor = 1;
};

// One row per element of a byte array: count_width bytes at count_at give the
// number of elements (bounded by the field's width); each row holds the index
// cell and the value text of the element's byte.
struct ElementTable {
    uint32_t count_at;
    uint8_t count_width;
    const char* index_cell;
    uint8_t index_width;
    const char* value_cell;
    const ValueTable* values;
};

struct Field {
    uint32_t offset = 0;
    uint32_t width = 0;
    const char* name = nullptr;
    Kind kind = Kind::kInteger;
    bool literal = false;
    uint8_t element = 1;
    const char* unit = nullptr;
    const ValueTable* values = nullptr;
    const char* (*describe)(PDIAG_REPORT report, Bytes field, uint64_t value) = nullptr;
    const BitTable* bits = nullptr;
    const Section* nested = nullptr;
    uint32_t repeat = 1;
    uint32_t stride = 0;
    uint32_t count_at = 0;    // kNested: the entry count, when count_width is not 0
    uint8_t count_width = 0;
    const Located* located = nullptr;
    const ElementTable* elements = nullptr;
    uint32_t (*gate)(PCDA controller) = nullptr;
    bool (*when)(Bytes buffer) = nullptr;
    void (*emit)(PDIAG_REPORT report, Bytes buffer, const Field& field) = nullptr;
};

// The rows over the buffer; the caller has opened the buffer they belong to.
void emit_fields(PDIAG_REPORT report, std::span<const Field> fields, Bytes buffer);
// Opens the section's buffer, emits its rows over the buffer and closes it.
void emit_section(PDIAG_REPORT report, const Section& section, Bytes buffer);

// A feature page in the form every page shares: the page buffer under its
// label and slot size, the nested 4-byte page header, then the rows (offsets
// count from the first header byte). Nothing beyond the slot is read, whatever
// wPageLength says.
struct FeaturePage {
    FeatureSlot slot;  // page, sub-page, place and size in SENSE_FEATURE
    const char* label;
    std::span<const Field> fields;
};
// The slot of a page code known at compile time (a page without a slot does not compile).
#define KV_FEATURE_SLOT(code) (*::kv::feature_slot(code))
// The first byte of the page's slot in the area's copy of the pages.
const uint8_t* feature_slot_bytes(PCDA controller, const FeatureSlot& slot);
void emit_feature_page(PDIAG_REPORT report, const FeaturePage& page, const uint8_t* slot);

// A .describe that shows the field's letters and digits as text
// (__DC_BufferToString into scratch_value_text).
const char* describe_as_text(PDIAG_REPORT report, Bytes field, uint64_t value);

// The little-endian value of width bytes (1 to 8) at off; false outside the view.
bool read_le(Bytes buffer, uint32_t off, uint32_t width, uint64_t& value);

}  // namespace kv::diag
