// Shared building blocks of the library: memory ownership, bounded views of
// controller data, byte-order helpers and the assertion line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "syscore.h"

// Every allocation of the library goes through the wrappers, with its call site.
#define KV_MALLOC(n) _OV_malloc((n), __FILE__, __LINE__)
#define KV_REALLOC(p, n) _OV_realloc((p), (n), __FILE__, __LINE__)
#define KV_FREE(p) _OV_free((p), __FILE__, __LINE__)

// The one assertion line: "<function>:<line>: Assertion '<expression>' failed: <message>".
#define KV_ASSERT_LINE(function, line, expr_text, msg, ...) \
    SC_DebugLog(1, 0, "%s:%d: Assertion '" expr_text "' failed: " msg "\n", function, line __VA_OPT__(, ) __VA_ARGS__)

// A failed internal check logs and lets the caller go on.
#define KV_ASSERT_TEXT(cond, expr_text, msg, ...)                                                   \
    do {                                                                                            \
        if (!(cond)) KV_ASSERT_LINE(__func__, __LINE__, expr_text, msg __VA_OPT__(, ) __VA_ARGS__); \
    } while (0)
#define KV_ASSERT(cond, msg, ...) KV_ASSERT_TEXT(cond, #cond, msg __VA_OPT__(, ) __VA_ARGS__)
// The same, naming the entry point `site` (a kv::Site) instead of the helper.
#define KV_ASSERT_AT(site, cond, msg, ...)                                                                \
    do {                                                                                                  \
        if (!(cond)) KV_ASSERT_LINE((site).function, (site).line, #cond, msg __VA_OPT__(, ) __VA_ARGS__); \
    } while (0)
// The same for a check whose texts come from a table row.
#define KV_ASSERT_ROW(site, cond, expr_text, msg)                                              \
    do {                                                                                       \
        if (!(cond)) KV_ASSERT_LINE((site).function, (site).line, "%s", "%s", expr_text, msg); \
    } while (0)

namespace kv {

// The entry point an assertion line names when a shared helper logs it.
struct Site {
    const char* function;
    int line;
};
#define KV_SITE (::kv::Site{__func__, __LINE__})

struct OvFree {
    void operator()(void* p) const { KV_FREE(p); }
};
template <class T>
using OvPtr = std::unique_ptr<T, OvFree>;

// Zeroes n bytes that held a secret, in a way the optimiser keeps. Out of line:
// an inlined wipe lets the compiler take the region for whichever member shares
// its address.
void wipe_bytes(void* p, size_t n);

// Owns a heap block of n bytes from KV_MALLOC and wipes it before it is freed:
// for buffers that may carry a password, key or answer.
class WipedBlock {
public:
    WipedBlock(void* p, size_t n) : p_(static_cast<uint8_t*>(p)), n_(n) {}
    ~WipedBlock() { reset(); }
    void reset() {
        if (!p_) return;
        wipe_bytes(p_, n_);
        KV_FREE(p_);
        p_ = nullptr;
    }
    WipedBlock(const WipedBlock&) = delete;
    WipedBlock& operator=(const WipedBlock&) = delete;
    uint8_t* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    uint8_t* p_;
    size_t n_;
};

// Zeroed heap block of n bytes owned by the caller; null when memory runs out.
inline void* alloc_zeroed(size_t n) {
    void* p = KV_MALLOC(n ? n : 1);
    if (p) std::memset(p, 0, n ? n : 1);
    return p;
}

template <class T>
inline OvPtr<T> make_zeroed(size_t bytes = sizeof(T)) {
    static_assert(std::is_trivially_copyable_v<T>);
    return OvPtr<T>(static_cast<T*>(alloc_zeroed(bytes)));
}

// A read-only view of bytes whose length is known; every read is bounded.
struct Bytes {
    const uint8_t* p = nullptr;
    uint32_t n = 0;

    bool has(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
    bool u8_at(uint32_t off, uint8_t& out) const {
        if (!has(off, 1)) return false;
        out = p[off];
        return true;
    }
    bool u16_at(uint32_t off, uint16_t& out) const {
        if (!has(off, 2)) return false;
        out = static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
        return true;
    }
    bool u32_at(uint32_t off, uint32_t& out) const {
        if (!has(off, 4)) return false;
        out = static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
              (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
        return true;
    }
    bool be32_at(uint32_t off, uint32_t& out) const {
        if (!has(off, 4)) return false;
        out = (static_cast<uint32_t>(p[off]) << 24) | (static_cast<uint32_t>(p[off + 1]) << 16) |
              (static_cast<uint32_t>(p[off + 2]) << 8) | static_cast<uint32_t>(p[off + 3]);
        return true;
    }
    // The value at an offset, 0 when it does not lie wholly inside.
    uint8_t u8(uint32_t off) const { return or_zero<uint8_t, &Bytes::u8_at>(off); }
    uint16_t u16(uint32_t off) const { return or_zero<uint16_t, &Bytes::u16_at>(off); }
    uint32_t u32(uint32_t off) const { return or_zero<uint32_t, &Bytes::u32_at>(off); }
    uint32_t be32(uint32_t off) const { return or_zero<uint32_t, &Bytes::be32_at>(off); }
    // Empty view when the range lies outside.
    Bytes sub(uint32_t off, uint32_t len) const {
        if (!has(off, len)) return {};
        return {p + off, len};
    }

private:
    template <class T, bool (Bytes::*At)(uint32_t, T&) const>
    T or_zero(uint32_t off) const {
        T v = 0;
        (this->*At)(off, v);
        return v;
    }
};

// The bytes of a whole record or buffer.
template <class T>
Bytes view(const T& buffer) {
    return {reinterpret_cast<const uint8_t*>(&buffer), static_cast<uint32_t>(sizeof buffer)};
}

inline void put_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void put_be24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}
inline void put_be64(uint8_t* p, uint64_t v) {
    put_be32(p, static_cast<uint32_t>(v >> 32));
    put_be32(p + 4, static_cast<uint32_t>(v));
}
inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t get_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t get_be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

template <class T>
constexpr T min_of(T a, T b) {
    return a < b ? a : b;
}

// A zeroed 32-byte sense buffer lent to a request that came without one, for
// the life of this object; the request gets its null pointer and size 0 back.
class SenseLoan {
public:
    explicit SenseLoan(scsi_request& request) : request_(request), lent_(request.sense == nullptr) {
        if (!lent_) return;
        request_.sense = sense_;
        request_.sense_size = sizeof sense_;
    }
    SenseLoan(const SenseLoan&) = delete;
    SenseLoan& operator=(const SenseLoan&) = delete;
    ~SenseLoan() {
        if (!lent_) return;
        request_.sense = nullptr;
        request_.sense_size = 0;
    }

private:
    scsi_request& request_;
    bool lent_;
    uint8_t sense_[32] = {};
};

}  // namespace kv
