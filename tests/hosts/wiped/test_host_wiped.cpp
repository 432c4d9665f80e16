// Freed memory holds no credential: the host's allocator wrappers (which the
// library's calls reach in place of its own) keep each block's size and, when
// the library frees a block, look for the texts a test is watching for.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kv_test.h"

namespace {

constexpr size_t kHeader = 16;  // the block's size, kept in front of it
std::vector<std::string>* g_watched = nullptr;
size_t g_found = 0;

size_t& size_of(void* user) { return *reinterpret_cast<size_t*>(static_cast<char*>(user) - kHeader); }

void look(void* user) {
    if (!g_watched) return;
    const char* p = static_cast<const char*>(user);
    const std::string block(p, size_of(user));
    for (const auto& text : *g_watched)
        if (block.find(text) != std::string::npos) ++g_found;
}

}  // namespace

extern "C" void* _OV_malloc(size_t size, const char*, uint32_t) {
    char* p = static_cast<char*>(std::malloc(kHeader + size));
    if (!p) return nullptr;
    *reinterpret_cast<size_t*>(p) = size;
    return p + kHeader;
}
extern "C" void* _OV_realloc(void* pointer, size_t size, const char* file, uint32_t line) {
    if (!pointer) return _OV_malloc(size, file, line);
    look(pointer);
    char* p = static_cast<char*>(std::realloc(static_cast<char*>(pointer) - kHeader, kHeader + size));
    if (!p) return nullptr;
    *reinterpret_cast<size_t*>(p) = size;
    return p + kHeader;
}
extern "C" void _OV_free(void* pointer, const char*, uint32_t) {
    if (!pointer) return;
    look(pointer);
    std::free(static_cast<char*>(pointer) - kHeader);
}

namespace {

class FreedMemory : public kvtest::CdaTest {
protected:
    void TearDown() override {
        g_watched = nullptr;
        kvtest::CdaTest::TearDown();
    }
    std::vector<std::string> watched;
};

// The message buffer of the transport carried the payload: it is wiped before
// it goes back to the allocator, whether the controller accepted or refused.
TEST_F(FreedMemory, HoldsNoPasswordKeyOrAnswerAfterACommand) {
    init();
    ctrl().set_bmic_error(0x1E, 0x15, 0, sim::Reply::check_condition(0x05, 0x24, 0));
    watched = {"Officer7$Secret", "NewUser9^Secret", "LocalKeySecret", "AnswerSecretText"};
    g_watched = &watched;
    EXPECT_EQ(_OV_SetEncryptionPassword(cda(), 0, "Officer7$Secret", 16, 1, "NewUser9^Secret"), 1u);
    EXPECT_EQ(_OV_SetEncryptionKey(cda(), 0, "Officer7$Secret", 16, "LocalKeySecret"), 1u);
    EXPECT_EQ(_OV_SetEncryptionRecoveryQuestionAndAnswer(cda(), 0, "Officer7$Secret", 16, "What is the question?", 22,
                                                         "AnswerSecretText", 17),
              0u);
    g_watched = nullptr;
    EXPECT_GE(journal().count_bmic(0x1E), 3u);
    EXPECT_EQ(g_found, 0u);
}

}  // namespace
