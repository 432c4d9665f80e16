// A host's record of every report handler call, for tests that say exactly
// what the library called.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diagcore.h"
#include "kv_test.h"

namespace reporttest {

// Every handler call with a copy of what it received.
struct Call {
    int level;
    bool start;
    std::string name;         // buffer name or record name
    std::string description;  // "(null)" when none
    uint32_t size = 0;
    uint64_t value = 0;
    uint8_t type = 0;
    std::string text;  // string value, raw bytes as hex, or message text
    int32_t element_size = 0;
    uint32_t element_count = 0;
    uint8_t device_type = 0;
    uint16_t device_number = 0;
    uint8_t severity = 0;

    bool operator==(const Call&) const = default;
};

inline std::vector<Call>& calls() {
    static std::vector<Call> v;
    return v;
}

inline Call meta_call(int level, bool start, const _DC_meta_data* m) {
    Call c{.level = level, .start = start};
    c.name = m->data_name ? m->data_name : "(null)";
    c.description = m->data_description ? m->data_description : "(null)";
    c.size = m->data_size;
    c.type = m->data_type;
    if (m->data_type == DIAG_TYPE_INTEGER) c.value = m->data_value;
    if (m->data_type == DIAG_TYPE_STRING) {
        const void* nul = std::memchr(m->data_string, 0, m->data_size);
        c.text.assign(m->data_string, nul ? static_cast<const char*>(nul) - m->data_string : m->data_size);
    }
    if (m->data_type == DIAG_TYPE_RAW) {
        char hex[3];
        for (uint32_t i = 0; i < m->data_size; ++i) {
            snprintf(hex, sizeof hex, "%02x", m->data_raw[i]);
            c.text += hex;
        }
        c.element_size = m->data_element_size;
        c.element_count = m->data_element_count;
    }
    return c;
}

template <int L, bool S>
void on_block(PCDA) {
    calls().push_back({.level = L, .start = S});
}
template <int L, bool S>
void on_meta(PCDA, const _DC_meta_data* m) {
    calls().push_back(meta_call(L, S, m));
}
template <bool S>
void on_device(PCDA, const _DC_device_descriptor* d) {
    calls().push_back({.level = 2, .start = S, .device_type = d->device_type, .device_number = d->device_number});
}
template <bool S>
void on_message(PCDA, const _DC_device_descriptor* d, const _DC_message_data* m) {
    calls().push_back({.level = 4,
                       .start = S,
                       .text = m->message_text,
                       .device_type = d->device_type,
                       .device_number = d->device_number,
                       .severity = m->message_severity});
}
template <bool S>
void on_buffer(PCDA, const char* name, uint32_t size) {
    calls().push_back({.level = 6, .start = S, .name = name, .size = size});
}

inline void install_all(PDIAG_REPORT r) {
    DC_SetMetaDeviceStructuresHandler(r, on_block<1, true>, on_block<1, false>);
    DC_SetMetaDeviceStructureHandler(r, on_device<true>, on_device<false>);
    DC_SetMetaMessageStructuresHandler(r, on_block<3, true>, on_block<3, false>);
    DC_SetMetaMessageStructureHandler(r, on_message<true>, on_message<false>);
    DC_SetMetaStructuresHandler(r, on_block<5, true>, on_block<5, false>);
    DC_SetMetaStructureHandler(r, on_buffer<true>, on_buffer<false>);
    DC_SetMetaPropertyHandler(r, on_meta<7, true>, on_meta<7, false>);
    DC_SetMetaPropertyStructureHandler(r, on_meta<8, true>, on_meta<8, false>);
    DC_SetMetaPropertyStructurePropertiesHandler(r, on_block<9, true>, on_block<9, false>);
    DC_SetMetaPropertyStructurePropertyHandler(r, on_meta<10, true>, on_meta<10, false>);
}

// The calls of one level.
inline std::vector<Call> of_level(int level) {
    std::vector<Call> out;
    for (const Call& c : calls())
        if (c.level == level) out.push_back(c);
    return out;
}

// The start calls only, one line each: "level name", properties and cells
// with "value/width" or "'text'/size" (raw: "xelement") and "(description)",
// buffers with "/size".
inline std::vector<std::string> start_lines(const std::vector<Call>& from = calls()) {
    std::vector<std::string> v;
    for (const Call& c : from) {
        if (!c.start) continue;
        std::string s = std::to_string(c.level) + " " + c.name;
        if (c.level == 7 || c.level == 8 || c.level == 10) {
            s += c.type == DIAG_TYPE_INTEGER ? " " + std::to_string(c.value) : " '" + c.text + "'";
            s += "/" + std::to_string(c.size);
            if (c.type == DIAG_TYPE_RAW) s += "x" + std::to_string(c.element_size);
            if (c.description != "(null)") s += " (" + c.description + ")";
        }
        if (c.level == 6) s += "/" + std::to_string(c.size);
        if (c.level == 4) s = "4 [" + std::to_string(c.severity) + "] " + c.text;
        v.push_back(s);
    }
    return v;
}

// ---- bit and raw tables

// The rows of the named table among the calls, each "cell=value|cell=value".
inline std::vector<std::string> table_rows(const std::vector<Call>& of, const std::string& table) {
    std::vector<std::string> v;
    bool in = false;
    for (const Call& c : of) {
        if (c.level == 8) in = c.start && c.name == table;
        if (!in) continue;
        if (c.level == 9 && c.start) v.emplace_back();
        if (c.level == 10 && c.start) {
            if (!v.back().empty()) v.back() += "|";
            v.back() += c.name + "=" + (c.type == DIAG_TYPE_INTEGER ? std::to_string(c.value) : c.text);
        }
    }
    return v;
}

// ---- fields at their documented places

// How the report shows a field's bytes: a little-endian number, a text, the
// bytes in hex, or a list of names of `element` bytes each.
enum class Shown : uint8_t { kNumber, kText, kBytes, kList };
struct Placed {
    size_t at;  // from the start of the buffer the fixture fills
    size_t width;
    const char* member;
    Shown shown;
    size_t element = 0;
};

// Bytes that are never zero and differ from their neighbours, so that a
// field read from a place other than its own shows another value.
inline uint8_t patterned(size_t at) { return static_cast<uint8_t>(at % 251 + 1); }
inline void fill_patterned(sim::Buffer& b, size_t from = 0) {
    for (size_t i = from; i < b.size(); ++i) b.bytes[i] = patterned(i);
}

inline std::string shown_text(const std::string& text) { return "'" + text + "'/" + std::to_string(text.size() + 1); }

// "name value" of the field as the report must show it, from the bytes at its place.
inline std::string placed_line(PDIAG_REPORT r, const sim::Buffer& b, const Placed& f) {
    std::string line = std::string(DC_GetPropertyReadableName(r, f.member)) + " ";
    const uint8_t* p = b.data() + f.at;
    switch (f.shown) {
    case Shown::kNumber: {
        uint64_t v = 0;
        for (size_t i = 0; i < f.width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
        return line + std::to_string(v) + "/" + std::to_string(f.width);
    }
    case Shown::kText: {
        const void* nul = std::memchr(p, 0, f.width);
        const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : f.width;
        return line + "'" + std::string(reinterpret_cast<const char*>(p), n) + "'/" + std::to_string(f.width);
    }
    case Shown::kBytes: {
        char hex[3];
        line += "'";
        for (size_t i = 0; i < f.width; ++i) {
            snprintf(hex, sizeof hex, "%02x", p[i]);
            line += hex;
        }
        return line + "'/" + std::to_string(f.width);
    }
    case Shown::kList: {
        std::string list;
        for (size_t i = 0; i + f.element <= f.width; i += f.element) {
            if (i) list += ",";
            list.append(reinterpret_cast<const char*>(p + i), strnlen(reinterpret_cast<const char*>(p + i), f.element));
        }
        return line + shown_text(list);
    }
    }
    return line;
}
inline std::vector<std::string> placed_lines(PDIAG_REPORT r, const sim::Buffer& b, const std::vector<Placed>& fields) {
    std::vector<std::string> v;
    for (const Placed& f : fields) v.push_back(placed_line(r, b, f));
    return v;
}

// "name value" of every property and table the calls open, in their order
// (texts of a list form carry their terminator in their size).
inline std::vector<std::string> field_lines(const std::vector<Call>& of) {
    std::vector<std::string> v;
    for (const Call& c : of) {
        if (!c.start || (c.level != 7 && c.level != 8)) continue;
        std::string s = c.name + " ";
        if (c.type == DIAG_TYPE_INTEGER) s += std::to_string(c.value);
        if (c.type != DIAG_TYPE_INTEGER) s += "'" + c.text + "'";
        v.push_back(s + "/" + std::to_string(c.size));
    }
    return v;
}

// A report over an initialized area of the default controller, no handler
// installed yet.
class ReportTest : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        ASSERT_EQ(init(), 1u);
        report_ = DC_CreateDiagnosticReport(cda());
        ASSERT_NE(report_, nullptr);
        calls().clear();
    }
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        CdaTest::TearDown();
    }
    PDIAG_REPORT report_ = nullptr;
};

}  // namespace reporttest
