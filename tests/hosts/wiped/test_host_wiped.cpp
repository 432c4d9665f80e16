// Freed memory holds no credential: the host's allocator wrappers (which the
// library's calls reach in place of its own) keep each block's size and, when
// the library frees a block, look for the texts a test is watching for.
#include <string>
#include <vector>

#define KV_ALLOC_KEEPS_SIZES
#include "host_allocator.h"
#include "kv_test.h"

namespace {

class FreedMemory : public kvtest::CdaTest {
protected:
    void TearDown() override {
        kvalloc::host.texts = nullptr;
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
    kvalloc::host.texts = &watched;
    EXPECT_EQ(_OV_SetEncryptionPassword(cda(), 0, "Officer7$Secret", 16, 1, "NewUser9^Secret"), 1u);
    EXPECT_EQ(_OV_SetEncryptionKey(cda(), 0, "Officer7$Secret", 16, "LocalKeySecret"), 1u);
    EXPECT_EQ(_OV_SetEncryptionRecoveryQuestionAndAnswer(cda(), 0, "Officer7$Secret", 16, "What is the question?", 22,
                                                         "AnswerSecretText", 17),
              0u);
    kvalloc::host.texts = nullptr;
    EXPECT_GE(journal().count_bmic(0x1E), 3u);
    EXPECT_EQ(kvalloc::host.found, 0u);
}

}  // namespace
