// The express-mode recovery question: the commit stores it and the encryption
// status recognises express local mode by it.
#pragma once

#include <cstdint>

namespace kv {

constexpr uint32_t kExpressQuestionSize = 256;

struct ExpressQuestion {
    uint8_t bytes[kExpressQuestionSize];
};

// A text no person would type as a question: a fixed lead, then a counting
// pattern up to 255 printable characters, then a zero.
constexpr ExpressQuestion make_express_question() {
    ExpressQuestion q{};
    constexpr char kLead[] = "KV express local mode: generated recovery question ";
    uint32_t i = 0;
    for (; kLead[i] != '\0'; ++i) q.bytes[i] = static_cast<uint8_t>(kLead[i]);
    for (uint32_t n = 0; i < kExpressQuestionSize - 1; ++i, ++n) q.bytes[i] = static_cast<uint8_t>('!' + n % 94);
    q.bytes[kExpressQuestionSize - 1] = 0;
    return q;
}
inline constexpr ExpressQuestion kExpressModeRecoveryQuestion = make_express_question();

}  // namespace kv
