// What the managed-SED settings and the managed-SED drive operations share:
// the status word's bits, the check tables and the writes of BMIC 0xE8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvn_cda.h"
#include "korvn_secret.h"
#include "korvn_words.h"
#include "kv_base.h"
#include "korvn_checks.h"

namespace kv::msed {

using namespace kv::drive_encryption;
using namespace kv::ld_encryption;

using kv::has;
inline uint32_t mode_of(uint64_t status) { return static_cast<uint32_t>(status & kModeMask); }

inline bool supported(PCDA cda) { return kv::cda_ok(cda) && (OV_ControllerSupportsSEDEncryption(cda) & 1) != 0; }

using kv::Rule;
// The managed-SED checks allow with 0 unless a family says otherwise.
template <class Ask, size_t N>
uint32_t first_code(const Rule<Ask> (&rules)[N], const Ask& a, uint32_t none = 0) {
    return kv::first_code(rules, a, none);
}

// The text within a caller's buffer of `size` bytes.
inline uint32_t text_length(const char* text, uint32_t size) {
    return text ? static_cast<uint32_t>(strnlen(text, size)) : 0;
}
// A text into a zero-filled controller field, cut to the field and at its
// terminator: a size larger than the text's storage (a plain form's length +
// 1) never reads past it.
inline void put_text(uint8_t* field, uint32_t width, const char* text, uint32_t size) {
    if (text) std::memcpy(field, text, text_length(text, min_of(size, width)));
}
// A key's first bytes as they are, at most the field: a zero among them is a
// byte of the key. `size` is the caller's promise of its buffer.
inline void put_bytes(uint8_t* field, uint32_t width, const char* bytes, uint32_t size) {
    if (bytes) std::memcpy(field, bytes, min_of(size, width));
}

// Sends one payload of BMIC 0xE8 and wipes it, whatever the answer; true on success.
template <class Payload>
bool send(PCDA cda, uint32_t sub, Payload& payload) {
    const bool ok =
        _OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_MANAGED_SED, sub, 0, &payload, sizeof payload) != 0;
    kv::wipe(payload);
    return ok;
}

// Zero-fills a host record and frees it.
template <class Record>
void destroy(Record* record) {
    if (!record) return;
    kv::wipe(*record);
    KV_FREE(record);
}

}  // namespace kv::msed
