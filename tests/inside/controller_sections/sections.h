// Shared shapes of the controller section tests.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diagc_controller.h"
#include "diagc_fields.h"
#include "kv_test.h"
#include "report_calls.h"

namespace sectiontest {

using namespace kvtest;
using Lines = std::vector<std::string>;

// A heap copy of exactly the given bytes, so that a read past it is caught.
struct Exact {
    explicit Exact(const std::vector<uint8_t>& bytes)
        : p(new uint8_t[bytes.size() ? bytes.size() : 1]), n(bytes.size()) {
        if (n) std::memcpy(p.get(), bytes.data(), n);
    }
    Exact(const uint8_t* bytes, size_t size) : Exact(std::vector<uint8_t>(bytes, bytes + size)) {}
    const uint8_t* data() const { return p.get(); }
    uint32_t size() const { return static_cast<uint32_t>(n); }
    std::unique_ptr<uint8_t[]> p;
    size_t n;
};

// A report with every handler installed over the default controller.
class Sections : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        reporttest::install_all(report_);
    }
    // The start lines of the first buffer of that label, nested ones included.
    static Lines buffer_lines(const std::string& label) {
        std::vector<reporttest::Call> picked;
        int depth = 0;
        for (const reporttest::Call& c : reporttest::calls()) {
            if (picked.empty() && !(c.level == 6 && c.start && c.name == label)) continue;
            picked.push_back(c);
            if (c.level == 6) depth += c.start ? 1 : -1;
            if (depth == 0) break;
        }
        return reporttest::start_lines(picked);
    }
    // The fields of a buffer inside the buffer a driver opens for them.
    void opened(const char* label, uint32_t size, void (*fields)(PDIAG_REPORT, kv::Bytes), kv::Bytes bytes,
                bool literal = false) {
        PDIAG_REPORT r = report_;
        const std::string name = literal ? label : DC_GetPropertyReadableName(r, label);
        KV_DIAG_BLOCK(r->in_buffer, START_DIAG_BUFFER(r, name.c_str(), size), END_DIAG_BUFFER(r, name.c_str(), size)) {
            fields(r, bytes);
        }
    }
    void opened(const char* label, uint32_t size, void (*fields)(PDIAG_REPORT, kv::Bytes), const Exact& bytes,
                bool literal = false) {
        opened(label, size, fields, kv::Bytes{bytes.data(), bytes.size()}, literal);
    }
    // Every start line, then the record cleared.
    static Lines take() {
        Lines l = reporttest::start_lines();
        reporttest::calls().clear();
        return l;
    }
};

}  // namespace sectiontest
