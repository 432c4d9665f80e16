// Wiping what held a secret (a password, key or answer, or a payload or record
// that carried one), and the wiped copy of a caller's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "kv_base.h"

namespace kv {

// Zeroes the whole object: a payload, a record or a character field. Its
// size comes from its type, so a wipe never stops at the first member.
template <class T>
void wipe(T& object) {
    static_assert(std::is_trivially_copyable_v<T>);
    wipe_bytes(std::addressof(object), sizeof(T));
}

// A terminated copy of at most N characters of a caller's text (a view with
// `p` and `length(most)`), wiped when it goes.
template <uint32_t N>
struct Secret {
    char text[N + 1] = {};
    template <class Text>
    explicit Secret(const Text& t) {
        if (t.p) std::memcpy(text, t.p, t.length(N));
    }
    ~Secret() { wipe(text); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
};

}  // namespace kv
