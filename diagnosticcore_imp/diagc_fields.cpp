// The one interpreter of report sections written as field tables.
#include "diagc_fields.h"

#include "korvn_cda.h"

namespace kv::diag {
namespace {

// Capability answers of one walk: each query is asked once.
struct Answers {
    // Answers are keyed by the address of the query function, so rows naming the same function
    // share one result.
    struct Answer {
        uint32_t (*gate)(PCDA);
        uint32_t result;
    };
    Answer known[8] = {};
    uint32_t count = 0;

    // A zero answer is remembered like any other. Once eight different queries are held, a further
    // one is still answered but not stored, so it is asked again for each row that names it.
    uint32_t ask(PCDA controller, uint32_t (*gate)(PCDA)) {
        for (uint32_t i = 0; i < count; ++i)
            if (known[i].gate == gate) return known[i].result;
        const uint32_t result = gate(controller);
        if (count < sizeof known / sizeof known[0]) known[count++] = {gate, result};
        return result;
    }
};

// The state for one level of buffers. Row offsets count from the start of this view, while the
// answers object is shared with the walks of inner levels.
struct Walk {
    PDIAG_REPORT r;
    Bytes buffer;
    bool nested;         // inside a buffer that is itself inside a buffer
    Answers* answers;
    bool deeper = false;  // the nested buffer may hold buffers (one level more)
};

const char* shown_name(PDIAG_REPORT r, const char* name, bool literal) {
    return literal ? name : DC_GetPropertyReadableName(r, name);
}

// A describe function wins over a value table, and a value table over the fixed unit, even when
// the value table yields null.
const char* description_of(PDIAG_REPORT r, const Field& f, Bytes field, uint64_t value) {
    if (f.describe) return f.describe(r, field, value);
    if (f.values) return value_text(*f.values, value);
    return f.unit;
}

// Flipping the sign bit and subtracting it again fills the upper bits. For width 1, 0xFE becomes
// 0x7E, and minus 0x80 that is -2 in 64 bits; 0x05 becomes 0x85 and returns to 5. Width 8 needs no
// change, and width 0 would make the shift count negative.
uint64_t sign_extended(uint64_t value, uint32_t width) {
    if (width == 0 || width >= 8) return value;
    const uint64_t sign = 1ull << (8 * width - 1);
    return (value ^ sign) - sign;
}

void bit_rows(PDIAG_REPORT r, const BitTable& table, Bytes buffer, uint64_t value) {
    for (const Bit& b : table.bits) {
        // Shifting a 64-bit value by 64 or more is undefined, so a bit number beyond the value
        // counts as clear.
        const uint32_t set = b.bit < 64 ? static_cast<uint32_t>((value >> b.bit) & 1) : 0;
        const char* text = set ? b.set : b.clear;
        // The text for the current state is chosen first, so a row without one is dropped before
        // its condition is called.
        if (!text || (b.when && !b.when(buffer, value))) continue;
        KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) {
            DIAG_TABLE_INTEGER(r, "Position", b.bit, 4);
            if (table.form == RowForm::kValue) {
                DIAG_TABLE_INTEGER(r, "Value", set, 4);
                DIAG_TABLE_STRG(r, "Description", text);
            } else {
                DIAG_TABLE_STRG(r, "Description", text);
                DIAG_TABLE_STRG(r, "Status", status_text(b.status));
            }
        }
    }
}

void bit_table(PDIAG_REPORT r, const Field& f, Bytes buffer, uint64_t value) {
    const char* unit = f.unit;
    KV_DIAG_BLOCK(r->in_table, START_DIAG_INTEGER_TABLE(r, shown_name(r, f.name, f.literal), value, f.width, unit),
                  END_DIAG_INTEGER_TABLE(r, shown_name(r, f.name, f.literal), value, f.width, unit)) {
        if (f.bits) bit_rows(r, *f.bits, buffer, value);
    }
}

// Any kind other than the two drive bitmaps is drawn as a bay bitmap, so callers must pass bitmap
// kinds only.
void bitmap(PDIAG_REPORT r, Kind kind, const char* name, Bytes block, const char* description) {
    switch (kind) {
    case Kind::kPdBitmap:
        _DIAG_PD_BITMAP_TABLE(r, name, block.p, block.n, description);
        break;
    case Kind::kLdBitmap:
        _DIAG_LD_BITMAP_TABLE(r, name, block.p, block.n, description);
        break;
    default:
        _DIAG_SE_BAY_BITMAP_TABLE(r, name, block.p, block.n, description);
        break;
    }
}

// The block an offset field locates, or an empty view when there is none or
// it does not lie wholly inside the buffer.
Bytes located_block(Bytes buffer, const Located& where, uint64_t offset) {
    uint64_t count = 1;
    // An unreadable count gives an empty view, and the caller then shows the offset itself.
    if (where.count_width && !read_le(buffer, where.count_at, where.count_width, count)) return {};
    if (where.divisor == 0 || count > UINT32_MAX) return {};
    // Multiplying before dividing keeps the precision: 20 items at one per byte-eighth, per_count
    // 1 and divisor 8, give 2 bytes. The division rounds down, so a remainder that must be covered
    // has to be allowed for in the table's factors.
    const uint64_t bytes = count * where.per_count / where.divisor;  // a 32-bit count by a 32-bit factor
    if (offset == 0 || !buffer.has(offset, bytes)) return {};
    return {buffer.p + offset, static_cast<uint32_t>(bytes)};
}

void located(PDIAG_REPORT r, const Field& f, Bytes buffer, uint64_t offset) {
    const Located& where = *f.located;
    const Bytes block = located_block(buffer, where, offset);
    const char* name = shown_name(r, f.name, f.literal);
    if (!block.p) {
        // Nothing is read beyond the buffer: the offset is shown as it stands.
        DIAG_INTEGER(r, name, offset, f.width, nullptr);
        return;
    }
    // The element size comes from the Located, not from the Field, whose own element member is
    // ignored for this kind.
    if (where.as == Kind::kRaw) {
        _DIAG_RAW(r, name, block.p, where.element, block.n, nullptr);
        return;
    }
    bitmap(r, where.as, name, block, nullptr);
}

void element_table(PDIAG_REPORT r, const Field& f, Bytes buffer, Bytes field) {
    const ElementTable& t = *f.elements;
    uint64_t count = 0;
    // The result can be ignored because read_le() sets count to 0 on failure, which gives a table
    // without rows.
    read_le(buffer, t.count_at, t.count_width, count);
    // The count comes from the buffer and may exceed the array: 200 for a field of 32 bytes gives
    // 32 rows.
    const uint32_t n = static_cast<uint32_t>(min_of<uint64_t>(count, field.n));
    const char* name = shown_name(r, f.name, f.literal);
    KV_DIAG_BLOCK(r->in_table, START_DIAG_RAW_TABLE(r, name, field.p, 1, n, nullptr),
                  END_DIAG_RAW_TABLE(r, name, field.p, 1, n, nullptr)) {
        for (uint32_t i = 0; i < n; ++i) {
            KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) {
                DIAG_TABLE_INTEGER(r, t.index_cell, i, t.index_width);
                DIAG_TABLE_STRG(r, t.value_cell, t.values ? value_text(*t.values, field.p[i]) : nullptr);
            }
        }
    }
}

// Needed because entries() and walk_fields() call each other through nested() and field().
void walk_fields(Walk& w, std::span<const Field> fields);

// The word is the open-buffer marker for this level, chosen by nested(): the report's own for the
// first nested level, a local one for the next.
void entries(Walk& w, const Field& f, uint32_t& word) {
    PDIAG_REPORT r = w.r;
    const Section& s = *f.nested;
    uint64_t count = f.repeat;
    const bool counted = f.count_width != 0;
    if (counted && !read_le(w.buffer, f.count_at, f.count_width, count)) count = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = f.offset + i * f.stride;
        // The check uses the size of the section, not the stride, and comes before the inner view
        // is built, so that view always lies inside its parent.
        if (!w.buffer.has(at, s.size)) {
            // A counted list ends with the last entry the buffer holds.
            if (!counted)
                KV_ASSERT(false, "Nested buffer %s at %llu lies outside the %u-byte buffer", s.label,
                          static_cast<unsigned long long>(at), w.buffer.n);
            return;
        }
        // Inner walks share the answers, so a query is not repeated for each entry. Only a walk
        // that is not itself nested can grant deeper, which limits the depth to three buffers.
        Walk inner{.r = r,
                   .buffer = {w.buffer.p + at, s.size},
                   .nested = true,
                   .answers = w.answers,
                   .deeper = s.holds_buffers && !w.nested};
        KV_DIAG_BLOCK(word, START_DIAG_BUFFER(r, shown_name(r, s.label, s.literal), s.size),
                      END_DIAG_BUFFER(r, shown_name(r, s.label, s.literal), s.size)) {
            walk_fields(inner, s.fields);
        }
    }
}

// From the top level, entries open under the report's word. From inside a nested buffer, one more
// level is allowed only if that buffer's section set holds_buffers.
void nested(Walk& w, const Field& f) {
    const Section& s = *f.nested;
    if (!w.nested) {
        entries(w, f, w.r->in_nested_buffer);
        return;
    }
    KV_ASSERT(w.deeper, "A nested buffer cannot hold the buffer %s", s.label);
    if (!w.deeper) return;
    // The third level has a word of its own, so the nested buffer's word stays set.
    uint32_t word = 0;
    // Works on a copy, so the caller's walk keeps its deeper flag and later rows of the same
    // buffer may open buffers too.
    Walk inner = w;
    inner.deeper = false;
    entries(inner, f, word);
}

// Conditions come first, so a row that is switched off is never checked against the buffer and
// cannot raise an assertion. Custom and nested rows leave before the range check because their
// width is not used here.
void field(Walk& w, const Field& f) {
    PDIAG_REPORT r = w.r;
    if (f.gate && !w.answers->ask(r->controller_handle, f.gate)) return;
    if (f.when && !f.when(w.buffer)) return;
    if (f.kind == Kind::kCustom) {
        // The emit function receives the whole view with no range check made for it, so it must
        // test its own offsets.
        if (f.emit) f.emit(r, w.buffer, f);
        return;
    }
    if (f.kind == Kind::kNested) {
        nested(w, f);
        return;
    }
    // A row outside the buffer is dropped alone; the walk goes on with the next row.
    if (!w.buffer.has(f.offset, f.width)) {
        KV_ASSERT(false, "Field %s at %u (%u bytes) lies outside the %u-byte buffer", f.name, f.offset, f.width,
                  w.buffer.n);
        return;
    }
    const Bytes bytes{w.buffer.p + f.offset, f.width};
    uint64_t value = 0;
    // Every width from 1 to 8 counts as a number, including odd ones such as 3. Wider fields leave
    // value at 0.
    const bool number = f.width >= 1 && f.width <= 8 && read_le(w.buffer, f.offset, f.width, value);
    switch (f.kind) {
    case Kind::kInteger:
    case Kind::kSigned: {
        KV_ASSERT(number, "Field %s is %u bytes wide, not an integer", f.name, f.width);
        if (!number) break;
        const uint64_t v = f.kind == Kind::kSigned ? sign_extended(value, f.width) : value;
        const char* description = description_of(r, f, bytes, v);
        DIAG_INTEGER(r, shown_name(r, f.name, f.literal), v, f.width, description);
        break;
    }
    case Kind::kText:
        _DIAG_STRG(r, shown_name(r, f.name, f.literal), reinterpret_cast<const char*>(bytes.p), f.width,
                   description_of(r, f, bytes, 0));
        break;
    case Kind::kChar:
        _DIAG_CHAR(r, shown_name(r, f.name, f.literal), static_cast<char>(bytes.p[0]), description_of(r, f, bytes, 0));
        break;
    case Kind::kRaw:
        _DIAG_RAW(r, shown_name(r, f.name, f.literal), bytes.p, f.element, f.width, description_of(r, f, bytes, 0));
        break;
    case Kind::kTextList:
        _DIAG_STRG_LIST(r, shown_name(r, f.name, f.literal), bytes.p, f.width, f.element,
                        description_of(r, f, bytes, 0));
        break;
    case Kind::kBitTable:
        if (number) bit_table(r, f, w.buffer, value);
        break;
    case Kind::kPdBitmap:
    case Kind::kLdBitmap:
    case Kind::kBayBitmap:
        bitmap(r, f.kind, shown_name(r, f.name, f.literal), bytes, f.unit);
        break;
    case Kind::kLocated:
        // A width that is not a number, or a missing Located, skips the row without an assertion.
        if (number && f.located) located(r, f, w.buffer, value);
        break;
    case Kind::kElementTable:
        if (f.elements) element_table(r, f, w.buffer, bytes);
        break;
    // Both kinds have already returned above; they are listed so that the switch names every Kind.
    case Kind::kNested:
    case Kind::kCustom:
        break;
    }
}

void walk_fields(Walk& w, std::span<const Field> fields) {
    for (const Field& f : fields) {
        field(w, f);
    }
}

}  // namespace

const char* status_text(Status status) {
    switch (status) {
    case Status::kInformational:
        return "Informational";
    case Status::kWarning:
        return "Warning";
    case Status::kCritical:
        return "Critical";
    case Status::kError:
        return "Error";
    }
    // Reached only for a value outside the enumerators, which is shown as an error.
    return "Error";
}

// Clears value before any check, so a failed read leaves 0. Bytes are combined one at a time,
// which needs no alignment and does not depend on host byte order: 0x34, 0x12 gives 0x1234.
bool read_le(Bytes buffer, uint32_t off, uint32_t width, uint64_t& value) {
    value = 0;
    if (width == 0 || width > 8 || !buffer.has(off, width)) return false;
    for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(buffer.p[off + i]) << (8 * i);
    return true;
}

// The first matching entry wins, so a later duplicate has no effect.
const char* value_text(const ValueTable& table, uint64_t value) {
    for (const Value& v : table.values)
        if (v.value == value) return v.text;
    return table.other;
}

// Returns a pointer into the controller structure, not a copy, so it is valid only as long as the
// controller is.
const uint8_t* feature_slot_bytes(PCDA controller, const FeatureSlot& slot) {
    return reinterpret_cast<const uint8_t*>(&controller->sense_feature) + slot.offset;
}

namespace {
constexpr Field kPageHeaderFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_HEADER, bPageCode), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_HEADER, bSubPageCode), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_HEADER, wPageLength), .kind = Kind::kInteger},
};
constexpr Section kPageHeader{
    .label = "SENSE_FEATURE_PAGE_HEADER", .size = sizeof(SENSE_FEATURE_PAGE_HEADER), .fields = kPageHeaderFields};
// A one-row table puts the header through the ordinary nested path. The default repeat of 1 makes
// the missing stride harmless, as entry 0 sits at the offset itself.
constexpr Field kPageHeaderRow[] = {{.offset = 0, .name = "SENSE_FEATURE_PAGE_HEADER", .kind = Kind::kNested,
                                     .nested = &kPageHeader}};
}  // namespace

// Both walks use the same Walk, so the header and the page rows see the same view, and a query is
// remembered across them.
void emit_feature_page(PDIAG_REPORT r, const FeaturePage& page, const uint8_t* slot) {
    if (!r || !slot) return;
    const Bytes bytes{slot, page.slot.size};
    Answers answers;
    Walk w{.r = r, .buffer = bytes, .nested = false, .answers = &answers};
    const char* label = DC_GetPropertyReadableName(r, page.label);
    KV_DIAG_BLOCK(r->in_buffer, START_DIAG_BUFFER(r, label, page.slot.size),
                  END_DIAG_BUFFER(r, DC_GetPropertyReadableName(r, page.label), page.slot.size)) {
        walk_fields(w, kPageHeaderRow);
        walk_fields(w, page.fields);
    }
}

const char* describe_as_text(PDIAG_REPORT r, Bytes field, uint64_t) {
    // One byte is held back for the terminator, and longer fields are cut. The text stays in the
    // report's scratch buffer only until the next use of it, so it must be emitted before another
    // description is built.
    const uint32_t n = min_of<uint32_t>(field.n, sizeof(r->scratch_value_text) - 1);
    return __DC_BufferToString(r->scratch_value_text, field.p, n);
}

void emit_fields(PDIAG_REPORT r, std::span<const Field> fields, Bytes buffer) {
    if (!r) return;
    Answers answers;
    // The level is taken from the report, so rows emitted while a nested buffer is open cannot
    // open another: deeper stays false here.
    Walk w{.r = r, .buffer = buffer, .nested = r->in_nested_buffer != 0, .answers = &answers};
    walk_fields(w, fields);
}

// Opens the buffer itself and starts at the top level. The size shown is the section's, while
// reads are bounded by the view, so a short reply keeps its full stated size but loses the rows it
// does not hold.
void emit_section(PDIAG_REPORT r, const Section& s, Bytes buffer) {
    if (!r) return;
    Answers answers;
    Walk w{.r = r, .buffer = buffer, .nested = false, .answers = &answers};
    KV_DIAG_BLOCK(r->in_buffer, START_DIAG_BUFFER(r, shown_name(r, s.label, s.literal), s.size),
                  END_DIAG_BUFFER(r, shown_name(r, s.label, s.literal), s.size)) {
        walk_fields(w, s.fields);
    }
}

}  // namespace kv::diag
