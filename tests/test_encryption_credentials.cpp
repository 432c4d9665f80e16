// Credential rules and random credentials of the encryption commands.
#include <cstring>
#include <set>
#include <string>

#include "kv_test.h"

namespace {

// One row of a rule table: the text and length handed to a check, and the result the check must
// give. Rows use designated initializers, so the fields have to be named in the order declared
// here.
struct RuleCase {
    const char* what;
    const char* text;  // null for no text
    uint32_t length;   // ~0u: the text's own length
    // For the password, master key, question and answer checks this is a sum of bits, one for each
    // broken rule: "abcdefg" gives 16 + 2 + 4 + 8 = 30. The boot password check returns a single
    // code instead.
    uint32_t expected;
};

// An explicit length wins even over a null text, so the "no text" rows can pass 8 beside null.
// With ~0u a null text counts as 0 and strlen is not called on it. A text with a zero byte inside
// must state its length: strlen of "Abcdefg1\0!!" is 8, not 11.
uint32_t length_of(const RuleCase& c) {
    return c.length != ~0u ? c.length : c.text ? static_cast<uint32_t>(std::strlen(c.text)) : 0;
}

class CredentialRules : public kvtest::CdaTest {};

// Lengths 8 and 16 pass, 7 adds 16 and 17 adds 32. A missing kind adds 1 (lower case), 2 (upper
// case), 4 (digit) or 8 (special). In both "scan stops" rows the '!' lies behind the point where
// the scan ends, so it does not count and bit 8 stays set.
TEST_F(CredentialRules, Password) {
    const RuleCase cases[] = {
        {.what = "all four kinds, 8", .text = "Abcdef1!", .length = ~0u, .expected = 0},
        {.what = "all four kinds, 16", .text = "Abcdefgh1234!@#$", .length = ~0u, .expected = 0},
        {.what = "seven lower case", .text = "abcdefg", .length = ~0u, .expected = 16 + 2 + 4 + 8},
        {.what = "a space adds 64", .text = "Abc def1!", .length = ~0u, .expected = 64},
        {.what = "a tab adds 64", .text = "Abc\tdef1!", .length = ~0u, .expected = 64},
        {.what = "17 is too long", .text = "Abcdefgh1234!@#$x", .length = ~0u, .expected = 32},
        {.what = "no lower case", .text = "ABCDEF1!", .length = ~0u, .expected = 1},
        {.what = "no upper case", .text = "abcdef1!", .length = ~0u, .expected = 2},
        {.what = "no digit", .text = "Abcdefg!", .length = ~0u, .expected = 4},
        {.what = "no special", .text = "Abcdefg1", .length = ~0u, .expected = 8},
        {.what = "scan stops at the length", .text = "Abcdefg1!", .length = 8, .expected = 8},
        {.what = "scan stops at a zero byte", .text = "Abcdefg1\0!!", .length = 11, .expected = 8},
        {.what = "a byte above 126 adds 64", .text = "Abcdef1!\x7f", .length = ~0u, .expected = 64},
        {.what = "no text", .text = nullptr, .length = 8, .expected = 128},
    };
    init();
    for (const auto& c : cases)
        EXPECT_EQ(OV_CheckEncryptionPassword(cda(), c.text, length_of(c)), c.expected) << c.what;
}

// The mode picks the length limits: modes 1 and 2 accept 10 characters and refuse 9 and 33, while
// mode 3 accepts 1 to 63. Bits add up: "0\t" is too short (1) and has a bad character (4), giving
// 5. Modes 0 and 4 add 16 and apply no length rule, so six characters ending in \x01 give 16 + 4 =
// 20.
TEST_F(CredentialRules, MasterKey) {
    struct KeyCase {
        uint32_t mode;
        RuleCase rule;
    };
    // The rows below keep pointers from c_str(), so these strings have to outlive the table and
    // stay unchanged.
    const std::string k63(63, 'k'), k64(64, 'k'), k33(33, 'k');
    const KeyCase cases[] = {
        {1, {.what = "express local, 10", .text = "0123456789", .length = ~0u, .expected = 0}},
        {2, {.what = "local, 9", .text = "012345678", .length = ~0u, .expected = 1}},
        {2, {.what = "local, 33", .text = k33.c_str(), .length = ~0u, .expected = 2}},
        {1, {.what = "local, a tab", .text = "01234\t6789", .length = ~0u, .expected = 4}},
        {2, {.what = "local, short with a tab", .text = "0\t", .length = ~0u, .expected = 5}},
        {3, {.what = "remote, 0", .text = "", .length = 0, .expected = 1}},
        {3, {.what = "remote, 1", .text = "k", .length = ~0u, .expected = 0}},
        {3, {.what = "remote, 63", .text = k63.c_str(), .length = ~0u, .expected = 0}},
        {3, {.what = "remote, 64", .text = k64.c_str(), .length = ~0u, .expected = 2}},
        {0, {.what = "mode 0", .text = "0123456789", .length = ~0u, .expected = 16}},
        {0, {.what = "mode 0, a bad character", .text = "01234\x01", .length = ~0u, .expected = 20}},
        {4, {.what = "mode 4", .text = "0123456789", .length = ~0u, .expected = 16}},
        {1, {.what = "no key", .text = nullptr, .length = 10, .expected = 8}},
    };
    init();
    for (const auto& c : cases)
        EXPECT_EQ(OV_CheckEncryptionMasterKey(cda(), c.mode, c.rule.text, length_of(c.rule)), c.rule.expected)
            << c.rule.what;
}

// Both checks use the same bits: 1 too short, 2 too long, 4 a bad character, 8 no text. Spaces are
// accepted in a question but a tab is not, so 15 characters with a tab give 1 + 4 = 5. The upper
// limits differ: 256 for the question, 64 for the answer.
TEST_F(CredentialRules, RecoveryQuestionAndAnswer) {
    const std::string q256(256, 'q'), q257(257, 'q'), a64(64, 'a'), a65(65, 'a');
    const RuleCase questions[] = {
        {.what = "16", .text = "What is my name?", .length = ~0u, .expected = 0},
        {.what = "256", .text = q256.c_str(), .length = ~0u, .expected = 0},
        {.what = "257", .text = q257.c_str(), .length = ~0u, .expected = 2},
        {.what = "15 with a tab", .text = "What is\tmy nam?", .length = ~0u, .expected = 5},
        {.what = "15", .text = "What is my nam?", .length = ~0u, .expected = 1},
        {.what = "no text", .text = nullptr, .length = 16, .expected = 8},
    };
    const RuleCase answers[] = {
        {.what = "64", .text = a64.c_str(), .length = ~0u, .expected = 0},
        {.what = "65", .text = a65.c_str(), .length = ~0u, .expected = 2},
        {.what = "16 with a byte 127", .text = "aaaaaaaaaaaaaaa\x7f", .length = ~0u, .expected = 4},
        {.what = "no text", .text = nullptr, .length = 16, .expected = 8},
    };
    init();
    for (const auto& c : questions)
        EXPECT_EQ(OV_CheckEncryptionRecoveryQuestion(cda(), c.text, length_of(c)), c.expected) << c.what;
    for (const auto& c : answers)
        EXPECT_EQ(OV_CheckEncryptionRecoveryAnswer(cda(), c.text, length_of(c)), c.expected) << c.what;
}

// Here the result is one code, not a sum: 3 means a bad character, not 1 + 2. Lengths 8 to 32 pass
// and a space is allowed. Unlike the password scan, this one does not end at a zero byte:
// "boot\0pas" with length 8 is refused with 3.
TEST_F(CredentialRules, BootPasswordIsACode) {
    const std::string b32(32, 'b'), b33(33, 'b');
    const RuleCase cases[] = {
        {.what = "8", .text = "bootpass", .length = ~0u, .expected = 0},
        {.what = "32 with a space", .text = "boot pass boot pass boot pass 32", .length = ~0u, .expected = 0},
        {.what = "33 printable", .text = b33.c_str(), .length = ~0u, .expected = 2},
        {.what = "7", .text = "bootpas", .length = ~0u, .expected = 1},
        {.what = "8 with a zero byte", .text = "boot\0pas", .length = 8, .expected = 3},
        {.what = "a tab", .text = "boot\tpass", .length = ~0u, .expected = 3},
        {.what = "no text", .text = nullptr, .length = 8, .expected = 4},
    };
    init();
    for (const auto& c : cases)
        EXPECT_EQ(OV_CheckEncryptionBootPassword(cda(), c.text, length_of(c)), c.expected) << c.what;
}

class RandomCredentials : public kvtest::CdaTest {};

// Each generator zero-fills the whole buffer, so one byte beyond its length
// ends the text; the characters stay in its range.
TEST_F(RandomCredentials, FillTheirLengthWithCharactersOfTheirRange) {
    init();
    struct Gen {
        const char* what;
        uint32_t length;
        // Lowest character code allowed: 33 keeps the space out of passwords, which the password
        // rules refuse, while 32 lets it into key names and answers.
        uint8_t lowest;
        // Gives the three generators one signature. The lambdas capture nothing, so they convert
        // to this plain function pointer; two of them ignore the handle because their generator
        // takes none.
        char* (*make)(PCDA, char*, uint32_t);
    };
    const Gen gens[] = {
        {"password", 12, 33, [](PCDA c, char* b, uint32_t n) { return __OV_GenerateRandomPassword(c, b, n); }},
        {"key name", 14, 32, [](PCDA, char* b, uint32_t n) { return __OV_GenerateRandomKeyname(b, n); }},
        {"answer", 32, 32, [](PCDA, char* b, uint32_t n) { return __OV_GenerateRandomAnswer(b, n); }},
    };
    for (const auto& g : gens) {
        std::set<std::string> seen;
        for (int run = 0; run < 20; ++run) {
            char buffer[40];
            // The filler makes both ends visible: strlen reaches exactly `length` only if a zero
            // was written there, and the byte behind the passed size must still be 'X'. The
            // longest case uses bytes 0 to 32 and looks at byte 33, which fits in 40.
            std::memset(buffer, 'X', sizeof buffer);
            ASSERT_EQ(g.make(cda(), buffer, g.length + 1), buffer) << g.what;
            EXPECT_EQ(std::strlen(buffer), g.length) << g.what;
            EXPECT_EQ(buffer[g.length + 1], 'X') << g.what << ": wrote past its size";
            for (uint32_t i = 0; i < g.length; ++i) {
                EXPECT_GE(static_cast<uint8_t>(buffer[i]), g.lowest) << g.what;
                EXPECT_LE(static_cast<uint8_t>(buffer[i]), 126) << g.what;
            }
            // Length 12 singles out the password generator. Its output must satisfy the rule check
            // too, so it has to hold all four kinds of character, not just characters of the right
            // range.
            if (g.length == 12) EXPECT_EQ(OV_CheckEncryptionPassword(cda(), buffer, 12), 0u) << buffer;
            seen.insert(buffer);
        }
        EXPECT_EQ(seen.size(), 20u) << g.what << ": repeated credentials";
    }
}

// Over many draws every one of the 94 password characters turns up; a biased
// or narrowed draw would leave some out.
TEST_F(RandomCredentials, PasswordsUseTheWholeRange) {
    init();
    std::set<char> seen;
    // 400 passwords of 12 characters make 4800 draws, about 51 for each of the 94 characters (33
    // to 126) if they are spread evenly, so a missing one points to the generator rather than to
    // chance.
    for (int run = 0; run < 400; ++run) {
        char buffer[13];
        ASSERT_NE(__OV_GenerateRandomPassword(cda(), buffer, sizeof buffer), nullptr);
        // Takes the 12 characters without the terminator; counting the zero byte would bring the
        // set to 95.
        seen.insert(buffer, buffer + 12);
    }
    EXPECT_EQ(seen.size(), 94u);
}

// Sizes 11, 13 and 31 are each one below the smallest size accepted. A refusal returns null, logs
// its assertion and leaves the 40 bytes as they were.
TEST_F(RandomCredentials, ShortOrNullBuffersAreLeftAlone) {
    init();
    char buffer[40];
    std::memset(buffer, 'X', sizeof buffer);
    kvtest::captured().clear();
    EXPECT_EQ(__OV_GenerateRandomPassword(cda(), buffer, 11), nullptr);
    EXPECT_EQ(__OV_GenerateRandomKeyname(buffer, 13), nullptr);
    EXPECT_EQ(__OV_GenerateRandomAnswer(buffer, 31), nullptr);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'X'));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size >= kEncryptionRandomPasswordLength' failed: The buffer size "
                       "for random password must be at least 12.\n"));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size >= kEncryptionRandomKeyLength' failed: The buffer size for "
                       "master key must be at least 14.\n"));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size >= kEncryptionRandomAnswerLength' failed: The buffer size "
                       "for random answer must be at least 32.\n"));

    // The sizes are large enough now, so the null pointer alone causes the refusal. The password
    // generator logs it; the other two return null silently, which is why the log is cleared once
    // more before them.
    kvtest::captured().clear();
    EXPECT_EQ(__OV_GenerateRandomPassword(cda(), nullptr, 13), nullptr);
    EXPECT_TRUE(kvtest::logged("Assertion 'password_buffer' failed: Invalid NULL buffer for password.\n"));
    kvtest::captured().clear();
    EXPECT_EQ(__OV_GenerateRandomKeyname(nullptr, 15), nullptr);
    EXPECT_EQ(__OV_GenerateRandomAnswer(nullptr, 33), nullptr);
    EXPECT_TRUE(kvtest::captured().empty());
}

}  // namespace

namespace {

using sim::Bytes;

class EncryptionWrites : public kvtest::CdaTest {
protected:
    // Payload of the latest write to this subcommand, or empty when there was none. It returns a
    // copy, so the result stays valid when later commands are sent.
    Bytes sent(uint8_t sub) {
        const auto& w = ctrl().writes[{0x1E, sub, 0}];
        return w.empty() ? Bytes{} : w.back();
    }
};

// Every authenticating payload carries 16 characters whole and cuts a 17th,
// but for the key cache payload, which carries 15 and a zero.
TEST_F(EncryptionWrites, PasswordsAreCutToTheirField) {
    // Encryption with the UEFI key management service: the key-exchange key
    // is not waited for.
    auto pages = sim::fixture::default_feature_pages();
    pages.page(0x7, 0x1, sim::fixture::page_data(4, {{0, 0x81}}));
    fx().feature_pages(pages);
    init();
    struct Case {
        uint8_t sub;
        size_t size, at;  // the password's offset; its role flag follows it, except in 0x0C (offset 20)
        // Sends the command with the given password. Where a size is passed it is 17 for both
        // passwords: that covers 16 characters and their terminator, or 17 characters with no
        // terminator, the last of which must be cut.
        uint32_t (*send)(PCDA, const char*);
        size_t width = 16;
    };
    const Case cases[] = {
        {0x15, 340, 0,
         [](PCDA c, const char* p) { return _OV_SetEncryptionRecoveryQuestionAndAnswer(c, 1, p, 17, "q", 2, "a", 2); }},
        {0x19, 148, 0, [](PCDA c, const char* p) { return _OV_SetEncryptionBootPassword(c, 1, p, 17, "b", 2); }},
        {0x1C, 148, 0, [](PCDA c, const char* p) { return _OV_SetEncryptionBootPasswordState(c, 1, p, 17, 1); }},
        {0x13, 52, 0, [](PCDA c, const char* p) { return _OV_SetEncryptionKey(c, 1, p, 17, "k"); }},
        {0x0D, 24, 0, [](PCDA c, const char* p) { return _OV_SetEncryptionKeyManagementMode(c, 1, 3, p, 17); }},
        {0x11, 24, 0, [](PCDA c, const char* p) { return _OV_SetEncryptionUnlockFirmware(c, 1, 1, p, 17); }},
        {0x10, 32, 0, [](PCDA c, const char* p) { return _OV_EncodeLogicalVolume(c, 1, 2, p); }},
        {0x0C, 40, 24, [](PCDA c, const char* p) { return _OV_SetEncryptionPassword(c, 1, p, 17, 0, nullptr); }},
        {0x0A, 84, 0, [](PCDA c, const char* p) { return _OV_SetIkekEncryptionKey(c, 1, p, 17, "remote"); }},
        {0x22, 32, 0, [](PCDA c, const char* p) { return _OV_SetLogicalDriveVolatileKeyState(c, 2, 1, 0, 1, p); }},
        {0x0E, 28, 0, [](PCDA c, const char* p) { return _OV_SetEncryptionKeyCache(c, 1, p, 17, 1, 0, 4, 8); },
         15},
    };
    const std::string whole = "Abcdefgh1234!@#$";
    for (const std::string& password : {whole, whole + "x"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "sub 0x" << std::hex << int(c.sub) << ", " << password.size());
            // Drops the payloads of the previous case, so `sent` cannot return an old one if this
            // command writes nothing.
            ctrl().writes.clear();
            ASSERT_EQ(c.send(cda(), password.c_str()), 1u);
            const Bytes p = sent(c.sub);
            ASSERT_EQ(p.size(), c.size);
            EXPECT_EQ(std::string(p.begin() + c.at, p.begin() + c.at + c.width), whole.substr(0, c.width));
            // For the key cache payload this compares byte 15 with zero. For the others the width
            // is 16 and both strings are empty, so the line holds trivially.
            EXPECT_EQ(std::string(p.begin() + c.at + c.width, p.begin() + c.at + 16), std::string(16 - c.width, '\0'));
            EXPECT_EQ(p[c.at ? 20 : 16], 1) << "role flag";
        }
    }
}

TEST_F(EncryptionWrites, PayloadFieldsSitAtTheirOffsets) {
    init();
    // Role 0 authenticates and sets the password of role 1: the new password sits at 4 behind its
    // role at 0, the authenticating password at 24 behind its role at 20. Reading text from &p[4]
    // works because nine characters leave zeros in the field.
    ASSERT_EQ(_OV_SetEncryptionPassword(cda(), 0, "Officer1!", 10, 1, "User2@abc"), 1u);
    Bytes p = sent(0x0C);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[4])), "User2@abc");
    EXPECT_EQ(p[20], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[24])), "Officer1!");
    // The offsets follow from the field sizes: the question starts at 20 and takes 256 bytes, so
    // the answer starts at 276, and its 64 bytes end at 340, the payload size in the table above.
    ASSERT_EQ(_OV_SetEncryptionRecoveryQuestionAndAnswer(cda(), 0, "Officer1!", 10, "Question?", 10, "Answer", 7), 1u);
    p = sent(0x15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[20])), "Question?");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[276])), "Answer");
    ASSERT_EQ(_OV_SetLogicalVolumeEncryptionAction(cda(), 0, 7, "Officer1!", 16), 1u);
    p = sent(0x10);
    EXPECT_EQ(p[20], 16);
    EXPECT_EQ(p[24], 7);
    EXPECT_EQ(_OV_SetEncryptionBootPasswordState(cda(), 0, "Officer1!", 10, 3), 0u);
    EXPECT_TRUE(ctrl().writes.count({0x1E, 0x1E, 0}) == 0);
}

}  // namespace
