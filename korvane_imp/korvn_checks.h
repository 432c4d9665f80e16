// What the checks and acts of the entry points share: ordered refusal rows
// read by one interpreter, a caller's sized text, and the call line an act
// logs with its check's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvn_words.h"
#include "kv_base.h"

namespace kv {

// Ordered {condition, code} rows: the first row that holds gives its code; a
// row with `gives` answers a code of its own instead (0 to go on). With no
// row holding, the check answers `none`.
template <class Ask>
struct Rule {
    bool (*holds)(const Ask&) = nullptr;
    uint32_t code = 0;
    uint32_t (*gives)(const Ask&) = nullptr;
};
template <class Ask, size_t N>
uint32_t first_code(const Rule<Ask> (&rules)[N], const Ask& a, uint32_t none) {
    for (const Rule<Ask>& r : rules) {
        if (r.gives) {
            if (const uint32_t code = r.gives(a)) return code;
        } else if (r.holds(a)) {
            return r.code;
        }
    }
    return none;
}

// What a check answers for each refusal of the transformation test (an
// allowed transformation is allowed).
struct TransformCodes {
    uint32_t memory, backup_power, full_stripe, other;
};
constexpr uint32_t transform_code(uint32_t answer, const TransformCodes& codes) {
    switch (answer) {
    case kTransformAllowed:
        return OV_CHECK_ALLOWED;
    case kTransformMemory:
        return codes.memory;
    case kTransformBackupPower:
        return codes.backup_power;
    case kTransformFullStripe:
        return codes.full_stripe;
    default:
        return codes.other;
    }
}

// A caller's text and the size of its buffer; nothing past either is read.
struct Text {
    const char* p = nullptr;
    uint32_t size = 0;
    bool given() const { return p != nullptr; }
    bool given_empty() const { return p != nullptr && size == 0; }
    bool usable() const { return p != nullptr && size != 0; }
    // Characters before the terminator, within the buffer and at most `most`.
    uint32_t length(uint32_t most = 0xFFFFFFFFu) const {
        return p ? static_cast<uint32_t>(strnlen(p, min_of(size, most))) : 0;
    }
    bool empty() const { return usable() && length() == 0; }
    bool filled() const { return length() != 0; }
    // How an act's call line shows a secret: whether it holds anything.
    const char* shown() const { return filled() ? "Not Empty" : "Empty"; }
};
// A terminated text of the plain forms: its buffer is its length and terminator.
inline Text plain(const char* text) { return {text, text ? static_cast<uint32_t>(std::strlen(text) + 1) : 0}; }

}  // namespace kv

// An act's call line at level 3: the entry point, the area, its arguments (a
// format fragment such as ", %u" with its values) and its check's code last.
#define KV_ACT_LINE_OF(name, area, arguments, ...) \
    SC_DebugLog(3, 0, "%s(%p" arguments "):%u\n", name, static_cast<void*>(area), __VA_ARGS__)
#define KV_ACT_LINE(arguments, ...) KV_ACT_LINE_OF(__func__, cda, arguments, __VA_ARGS__)

// An act of the entry point around it: its call line with the check's code,
// then `change()` when the check allows, else `refused`.
#define KV_ACT(arguments, code, refused, change, ...)                        \
    do {                                                                     \
        const uint32_t act_code = (code);                                    \
        KV_ACT_LINE(arguments, __VA_ARGS__ __VA_OPT__(, ) act_code);          \
        return act_code == OV_CHECK_ALLOWED ? (change)() : (refused);        \
    } while (0)
