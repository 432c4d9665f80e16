// Encryption credentials: the rule checks hosts and the encryption commands
// share, and random credentials for a generated setup.
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "korvn_cda.h"
#include "kv_base.h"

namespace {

bool printable(uint8_t c) { return c >= 32 && c <= 126; }

// Fills `out` from the operating system's strong source; false when it fails
// (no weaker source stands in).
bool strong_random(uint8_t* out, size_t n) {
    while (n > 0) {
        ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// A pool of random bytes, wiped when it goes.
struct RandomPool {
    uint8_t bytes[64];
    size_t used = sizeof bytes;
    ~RandomPool() { explicit_bzero(bytes, sizeof bytes); }
    bool next(uint8_t& b) {
        if (used == sizeof bytes) {
            if (!strong_random(bytes, sizeof bytes)) return false;
            used = 0;
        }
        b = bytes[used++];
        return true;
    }
};

// Appends random characters while `accept` maps a random byte to one (or to
// 0 to draw again); false, with the buffer zeroed, when the source fails.
template <class Accept>
bool draw(char* buffer, uint32_t count, Accept accept) {
    RandomPool pool;
    for (uint32_t placed = 0; placed < count;) {
        uint8_t b;
        if (!pool.next(b)) {
            explicit_bzero(buffer, count);
            return false;
        }
        if (char c = accept(b)) buffer[placed++] = c;
    }
    return true;
}

// 33-126 (94 values) without bias: bytes from 188 up are drawn again.
char password_character(uint8_t b) { return b < 188 ? static_cast<char>(33 + b % 94) : 0; }
char printable_character(uint8_t b) { return printable(b) ? static_cast<char>(b) : 0; }

// The shared rule of the question and the answer.
uint32_t recovery_text_rule(const char* text, uint32_t length, uint32_t longest) {
    if (!text) return 8;
    uint32_t result = length < 16 ? 1 : length > longest ? 2 : 0;
    for (uint32_t i = 0; i < length && text[i]; ++i)
        if (!printable(static_cast<uint8_t>(text[i]))) return result | 4;
    return result;
}

}  // namespace

extern "C" {

uint32_t OV_CheckEncryptionPassword(PCDA cda, const char* text, uint32_t length) {
    if (!kv::cda_ok(cda) || !text) return 128;
    uint32_t result = length < 8 ? 16 : length > 16 ? 32 : 0;
    bool lower = false, upper = false, digit = false, special = false;
    for (uint32_t i = 0; i < length && text[i]; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 33 && c <= 126)
            special = true;
        else
            result |= 64;
    }
    if (!lower) result |= 1;
    if (!upper) result |= 2;
    if (!digit) result |= 4;
    if (!special) result |= 8;
    return result;
}

uint32_t OV_CheckEncryptionMasterKey(PCDA cda, uint32_t mode, const char* key, uint32_t length) {
    if (!kv::cda_ok(cda) || !key) return 8;
    uint32_t result = 0;
    if (mode == 1 || mode == 2) {
        result = length < 10 ? 1 : length > 32 ? 2 : 0;
    } else if (mode == 3) {
        if (length == 0) return 1;
        if (length > 63) result = 2;
    } else {
        result = 16;
    }
    for (uint32_t i = 0; i < length && key[i]; ++i)
        if (!printable(static_cast<uint8_t>(key[i]))) return result | 4;
    return result;
}

uint32_t OV_CheckEncryptionRecoveryQuestion(PCDA cda, const char* text, uint32_t length) {
    return kv::cda_ok(cda) ? recovery_text_rule(text, length, 256) : 8;
}

uint32_t OV_CheckEncryptionRecoveryAnswer(PCDA cda, const char* text, uint32_t length) {
    return kv::cda_ok(cda) ? recovery_text_rule(text, length, 64) : 8;
}

uint32_t OV_CheckEncryptionBootPassword(PCDA cda, const char* text, uint32_t length) {
    if (!kv::cda_ok(cda) || !text) return 4;
    if (length > 32) return 2;
    if (length < 8) return 1;
    for (uint32_t i = 0; i < length; ++i)
        if (!printable(static_cast<uint8_t>(text[i]))) return 3;
    return 0;
}

char* __OV_GenerateRandomPassword(PCDA cda, char* buffer, uint32_t size) {
    if (!kv::cda_ok(cda)) return nullptr;
    if (!buffer) {
        KV_ASSERT_LINE(__func__, __LINE__, "password_buffer", "Invalid NULL buffer for password.");
        return nullptr;
    }
    if (size < kEncryptionRandomPasswordLength) {
        KV_ASSERT_LINE(__func__, __LINE__, "buffer_size >= kEncryptionRandomPasswordLength",
                       "The buffer size for random password must be at least %u.",
                       static_cast<unsigned>(kEncryptionRandomPasswordLength));
        return nullptr;
    }
    std::memset(buffer, 0, size);
    do {
        if (!draw(buffer, kEncryptionRandomPasswordLength, password_character)) return nullptr;
    } while (OV_CheckEncryptionPassword(cda, buffer, kEncryptionRandomPasswordLength) != 0);
    return buffer;
}

char* __OV_GenerateRandomKeyname(char* buffer, uint32_t size) {
    if (!buffer) return nullptr;
    if (size < kEncryptionRandomKeyLength) {
        KV_ASSERT_LINE(__func__, __LINE__, "buffer_size >= kEncryptionRandomKeyLength",
                       "The buffer size for master key must be at least %u.",
                       static_cast<unsigned>(kEncryptionRandomKeyLength));
        return nullptr;
    }
    std::memset(buffer, 0, size);
    return draw(buffer, kEncryptionRandomKeyLength, printable_character) ? buffer : nullptr;
}

char* __OV_GenerateRandomAnswer(char* buffer, uint32_t size) {
    if (!buffer) return nullptr;
    if (size < kEncryptionRandomAnswerLength) {
        KV_ASSERT_LINE(__func__, __LINE__, "buffer_size >= kEncryptionRandomAnswerLength",
                       "The buffer size for random answer must be at least %u.",
                       static_cast<unsigned>(kEncryptionRandomAnswerLength));
        return nullptr;
    }
    std::memset(buffer, 0, size);
    return draw(buffer, kEncryptionRandomAnswerLength, printable_character) ? buffer : nullptr;
}

}  // extern "C"
