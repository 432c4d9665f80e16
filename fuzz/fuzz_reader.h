// The fuzz targets' reader of their input: bytes in order, zeros past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

struct Reader {
    const uint8_t* p;
    size_t n;
    size_t off = 0;

    bool done() const { return off >= n; }
    uint8_t u8() { return off < n ? p[off++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    std::vector<uint8_t> take(size_t k) {
        const size_t m = k < n - off ? k : n - off;
        std::vector<uint8_t> v(p + off, p + off + m);
        off += m;
        return v;
    }
};

}  // namespace fuzz
