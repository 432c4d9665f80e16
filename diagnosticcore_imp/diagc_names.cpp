// Readable property names: the conversion of a record-layout identifier into
// words, and the table in the report object that makes each distinct
// identifier's name once, however many drives report it.
#include <cstring>

#include "diagc_internal.h"

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Type prefixes of record-layout identifiers, in order of precedence. A prefix
// with `upper_at` counts only when that character is an upper-case letter.
struct TypePrefix {
    const char* text;
    int8_t upper_at;
    uint8_t drop;
};
constexpr TypePrefix kTypePrefixes[] = {
    {.text = "dw", .upper_at = 2, .drop = 2},    {.text = "qw", .upper_at = 2, .drop = 2},
    {.text = "pw", .upper_at = 2, .drop = 2},    {.text = "pb", .upper_at = 2, .drop = 2},
    {.text = "b", .upper_at = 1, .drop = 1},     {.text = "w", .upper_at = 1, .drop = 1},
    {.text = "c", .upper_at = 1, .drop = 1},     {.text = "s", .upper_at = 1, .drop = 1},
    {.text = "pu8", .upper_at = -1, .drop = 3},  {.text = "pu16", .upper_at = -1, .drop = 4},
    {.text = "pu32", .upper_at = -1, .drop = 4}, {.text = "pu64", .upper_at = -1, .drop = 4},
    {.text = "ps16", .upper_at = -1, .drop = 4}, {.text = "ps32", .upper_at = -1, .drop = 4},
    {.text = "ps64", .upper_at = -1, .drop = 4}, {.text = "u8", .upper_at = -1, .drop = 2},
    {.text = "s8", .upper_at = -1, .drop = 2},   {.text = "u16", .upper_at = -1, .drop = 3},
    {.text = "u32", .upper_at = -1, .drop = 3},  {.text = "u64", .upper_at = -1, .drop = 3},
    {.text = "s16", .upper_at = -1, .drop = 3},  {.text = "s32", .upper_at = -1, .drop = 3},
    {.text = "s64", .upper_at = -1, .drop = 3},
};

size_t prefix_length(const char* name) {
    for (const TypePrefix& p : kTypePrefixes) {
        const size_t n = std::strlen(p.text);
        if (std::strncmp(name, p.text, n) != 0) continue;
        if (p.upper_at >= 0 && !is_upper(name[p.upper_at])) continue;
        return p.drop;
    }
    return 0;
}

// Position of the third character of the first occurrence of `word`, or -1.
long third_of_first(const char* source, const char* word) {
    const char* at = std::strstr(source, word);
    return at ? (at - source) + 2 : -1;
}

constexpr uint32_t kRoom = MAX_DATA_NAME_SIZE - 1;  // characters besides the terminator

// Converts a non-empty name into `out` (cleared, MAX_DATA_NAME_SIZE bytes).
// False when the name did not fit: it is cut, and the assertion line names
// `site`.
bool convert(kv::Site site, const char* name, char* out) {
    const char* src = name + prefix_length(name);
    const size_t n = std::strlen(src);
    // These two words keep their inner capital.
    const long keep_pcie = third_of_first(src, "PCIe");
    const long keep_nvme = third_of_first(src, "NVMe");

    size_t i = 0;
    uint32_t j = 0;
    while (j < kRoom && i < n) {
        const char c = src[i];
        if (c == '_' || c == '.') {
            out[j++] = ' ';
            ++i;
            continue;
        }
        const char prev = i > 0 ? src[i - 1] : '\0';
        const bool has_next = i + 1 < n;
        const char next = has_next ? src[i + 1] : '\0';
        if (i > 0) {
            bool blank;
            if (is_upper(c))
                blank = is_lower(prev) || (has_next && is_lower(next));
            else if (is_digit(c))
                blank = is_lower(prev);
            else
                blank = is_digit(prev) && has_next && is_lower(next);
            const long at = static_cast<long>(i);
            if (blank && at != keep_pcie && at != keep_nvme) {
                out[j++] = ' ';
                if (j == kRoom) break;
            }
        }
        out[j++] = (is_lower(c) && (i == 0 || prev == '_')) ? static_cast<char>(c - 'a' + 'A') : c;
        ++i;
    }
    KV_ASSERT_AT(site, i == n, "Not enough scratch space for property %s", name);
    return i == n;
}

// ---- the table: open addressing over the identifiers' texts

// Identifiers the library passes number in the hundreds; a host that asks for
// more distinct names than this gets them converted each time.
constexpr uint32_t kMaxEntries = 2048;
constexpr uint32_t kFirstSlots = 1024;  // a power of two
constexpr uint32_t kFirstText = 16384;

uint32_t hash_of(const char* text, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (size_t at = 0; at < n; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text + at, n - at < 8 ? n - at : 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return static_cast<uint32_t>(h);
}

// An entry in the text: the lengths of the identifier and of its readable
// name, the identifier and its terminator, then the name, zeros after it up to
// a whole number of chunks (copy_name).
struct Entry {
    const char* key;
    uint8_t key_length;
    const char* name;
    uint8_t name_length;
};
Entry entry_at(const kv::diag::NameTable& t, uint32_t at) {
    const char* p = t.text + at;
    const auto key_length = static_cast<uint8_t>(p[0]);
    const auto name_length = static_cast<uint8_t>(p[1]);
    return {p + 2, key_length, p + 2 + key_length + 1, name_length};
}

constexpr uint32_t kChunk = 16;
uint32_t chunked(uint32_t length) { return (length + kChunk - 1) / kChunk * kChunk; }

// The scratch cleared whole, as every call leaves it, in stores the compiler
// lays out in line.
void clear_scratch(char* out) {
    static_assert(MAX_DATA_NAME_SIZE == 5 * kChunk + 1);
    std::memset(out, 0, 5 * kChunk);
    out[5 * kChunk] = '\0';
}
// A stored name into the cleared scratch, chunk by chunk; the terminator and
// the last byte stay the scratch's zeros.
void copy_name(char* out, const char* name, uint32_t length) {
    for (uint32_t at = 0; at < chunked(length); at += kChunk) std::memcpy(out + at, name + at, kChunk);
}

// The slot of the pointer-keyed front of the table.
uint32_t front_slot(const char* name) {
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name));
    return static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & (kv::diag::NameTable::kFront - 1);
}

// The slot of the identifier, or the empty slot where it would go.
kv::diag::NameTable::Slot* find(const kv::diag::NameTable& t, const char* name, size_t n, uint32_t hash) {
    const uint32_t mask = t.capacity - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        kv::diag::NameTable::Slot& s = t.slots[i];
        if (s.at == 0) return &s;
        if (s.hash != hash) continue;
        const Entry e = entry_at(t, s.at);
        if (e.key_length == n && std::memcmp(e.key, name, n) == 0) return &s;
    }
}

// Room for one more entry of `bytes`; false when memory is refused or the table is full.
bool make_room(kv::diag::NameTable& t, uint32_t bytes) {
    if (t.used >= kMaxEntries) return false;
    if (t.front == nullptr) {
        t.front = static_cast<kv::diag::NameTable::Front*>(
            kv::alloc_zeroed(kv::diag::NameTable::kFront * sizeof *t.front));
        if (!t.front) return false;
    }
    if (t.slots == nullptr || 2 * (t.used + 1) > t.capacity) {
        const uint32_t capacity = t.slots ? 2 * t.capacity : kFirstSlots;
        auto* slots = static_cast<kv::diag::NameTable::Slot*>(kv::alloc_zeroed(capacity * sizeof *t.slots));
        if (!slots) return false;
        kv::diag::NameTable grown = t;
        grown.slots = slots;
        grown.capacity = capacity;
        for (uint32_t i = 0; i < t.capacity; ++i) {
            const kv::diag::NameTable::Slot& s = t.slots[i];
            if (s.at == 0) continue;
            const Entry e = entry_at(t, s.at);
            *find(grown, e.key, e.key_length, s.hash) = s;
        }
        KV_FREE(t.slots);
        t.slots = slots;
        t.capacity = capacity;
    }
    if (t.text_used + uint64_t{bytes} > t.text_capacity) {
        uint64_t capacity = t.text ? 2 * uint64_t{t.text_capacity} : kFirstText;
        while (t.text_used + uint64_t{bytes} > capacity) capacity *= 2;
        auto* text = static_cast<char*>(KV_MALLOC(static_cast<size_t>(capacity)));
        if (!text) return false;
        if (t.text) std::memcpy(text, t.text, t.text_used);
        KV_FREE(t.text);
        t.text = text;
        t.text_capacity = static_cast<uint32_t>(capacity);
        if (t.text_used == 0) t.text_used = 1;  // offset 0 marks an empty slot
    }
    return true;
}

// Stores the identifier's name and points the front at it; the entry's offset, 0 when not stored.
uint32_t remember(kv::diag::NameTable& t, const char* key, size_t n, uint32_t hash, const char* name) {
    const auto name_length = static_cast<uint32_t>(std::strlen(name));  // at most 80
    const auto bytes = static_cast<uint32_t>(2 + n + 1 + chunked(name_length + 1));
    if (!make_room(t, bytes)) return 0;
    kv::diag::NameTable::Slot* s = find(t, key, n, hash);
    char* p = t.text + t.text_used;
    p[0] = static_cast<char>(n);
    p[1] = static_cast<char>(name_length);
    std::memcpy(p + 2, key, n + 1);
    std::memset(p + 2 + n + 1, 0, chunked(name_length + 1));
    std::memcpy(p + 2 + n + 1, name, name_length);
    *s = {.hash = hash, .at = t.text_used};
    t.text_used += bytes;
    ++t.used;
    return s->at;
}

// The entry of a name passed at this address before, when the text there is
// still the identifier it was: the sections pass the same constants for every
// device, so most names are found by their address and one comparison.
const char* known_at(const kv::diag::NameTable& t, const char* name, uint8_t& name_length) {
    if (!t.front) return nullptr;
    const kv::diag::NameTable::Front& f = t.front[front_slot(name)];
    if (f.name != name) return nullptr;
    const Entry e = entry_at(t, f.at);
    if (std::strcmp(e.key, name) != 0) return nullptr;
    name_length = e.name_length;
    return e.name;
}

}  // namespace

namespace kv::diag {

void release_names(PDIAG_REPORT report) {
    NameTable& t = names_of(report);
    KV_FREE(t.front);
    KV_FREE(t.slots);
    KV_FREE(t.text);
    t = {};
}

}  // namespace kv::diag

extern "C" {

KV_API char* DC_GetPropertyReadableName(PDIAG_REPORT r, const char* name) {
    static char empty[1];
    if (!r) {
        empty[0] = '\0';
        return empty;
    }
    char* out = r->scratch_prop_name;
    clear_scratch(out);
    if (!name || !*name) return out;
    kv::diag::NameTable& t = kv::diag::names_of(r);
    uint8_t length = 0;
    if (const char* known = known_at(t, name, length)) {
        copy_name(out, known, length);
        return out;
    }
    const size_t n = strnlen(name, MAX_DATA_NAME_SIZE);
    KV_ASSERT_TEXT(n < MAX_DATA_NAME_SIZE,
                   "sizeof(((PDIAG_REPORT)0)->scratch_prop_name) > OV_strnlen_s(name, MAX_DATA_NAME_SIZE)",
                   "Not enough scratch space for property %s", name);
    // A name that does not fit is converted, and logged, every time.
    if (n >= MAX_DATA_NAME_SIZE) {
        convert(KV_SITE, name, out);
        return out;
    }
    const uint32_t hash = hash_of(name, n);
    uint32_t at = 0;
    if (t.slots) {
        if (const kv::diag::NameTable::Slot* s = find(t, name, n, hash); s->at != 0) {
            at = s->at;
            const Entry e = entry_at(t, at);
            copy_name(out, e.name, e.name_length);
        }
    }
    if (at == 0) {
        if (!convert(KV_SITE, name, out)) return out;
        at = remember(t, name, n, hash, out);
    }
    if (at != 0) t.front[front_slot(name)] = {.name = name, .at = at};
    return out;
}

}  // extern "C"
