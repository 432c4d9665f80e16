// What the managed-SED settings and the managed-SED drive operations share:
// the status word's bits, the check tables and the writes of BMIC 0xE8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvn_cda.h"
#include "korvn_secret.h"
#include "kv_base.h"

namespace kv::msed {

// Bits of the managed SED status word (OV_GetControllerSEDEncryptionStatus).
constexpr uint64_t kModeMask = 0xF;
constexpr uint64_t kAdapterPasswordEnabled = 1ull << 4;
constexpr uint64_t kEnabled = 1ull << 5;
constexpr uint64_t kWaitingOnAdapterPassword = 1ull << 6;
constexpr uint64_t kWaitingOnMasterKey = 1ull << 8;
constexpr uint64_t kKMSNotActive = 1ull << 9;
constexpr uint64_t kRemoteKeyObtained = 1ull << 10;
constexpr uint64_t kWaitingOnRekey = 1ull << 11;
constexpr uint64_t kWaitingOnKeyCreation = 1ull << 12;
constexpr uint64_t kPendingFirmwareIncompatible = 1ull << 13;
constexpr uint64_t kOperationInProgress = 0x1FFFE00000ull;  // bits 21-36

constexpr uint32_t kModeDisabled = 1, kModeLocal = 2, kModeRemote = 3;

// Bits of a physical drive's encryption information.
constexpr uint64_t kDriveSED = 1ull << 0;
constexpr uint64_t kDriveQualifying = 1ull << 2;
constexpr uint64_t kDriveFactoryState = 1ull << 5;
constexpr uint64_t kDriveForeign = 1ull << 7;
constexpr uint64_t kDriveSEDOperation = 1ull << 11;
constexpr uint64_t kDriveLocked = 1ull << 22;
constexpr uint64_t kDriveOwned = 1ull << 23;
// A logical drive's encryption information: secured by its SEDs.
constexpr uint32_t kLDSEDSecured = 1u << 16;

inline bool has(uint64_t word, uint64_t bits) { return (word & bits) != 0; }
inline uint32_t mode_of(uint64_t status) { return static_cast<uint32_t>(status & kModeMask); }

inline bool supported(PCDA cda) { return kv::cda_ok(cda) && (OV_ControllerSupportsSEDEncryption(cda) & 1) != 0; }

// Ordered {condition, code} rows: the first row that holds gives its code
// (0 allows at once); none holding gives `none`.
template <class Ask>
struct Rule {
    bool (*holds)(const Ask&);
    uint32_t code;
};
template <class Ask, size_t N>
uint32_t first_code(const Rule<Ask> (&rules)[N], const Ask& a, uint32_t none = 0) {
    for (const Rule<Ask>& r : rules)
        if (r.holds(a)) return r.code;
    return none;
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
