// Start-up, version identity, libc services and the template primitives.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "kv_test.h"

using kvtest::captured;

namespace {

class Platform : public kvtest::LogTest {};

TEST_F(Platform, VersionNumbersAndText) {
    EXPECT_EQ(SC_InterfaceVersion(), 6u);
    EXPECT_EQ(SC_VersionMajor(), 45u);
    EXPECT_EQ(SC_VersionMinor(), 7u);
    EXPECT_EQ(SC_BuildNumber(), 0u);
    EXPECT_STREQ(SC_BuildDate(), "2025-03-20");

    const std::string checksum = SC_BuildChecksum();
    EXPECT_TRUE(std::regex_match(checksum, std::regex("[0-9a-f]{40}"))) << checksum;

    // The pointer is kept to show that later calls return the same storage, and the copy in text
    // to show that they leave its content alone.
    const char* first = SC_Version();
    const std::string text = first;
    EXPECT_EQ(text, "6.45.7-" + checksum);
    // "6.45.7-" has 7 characters and the checksum 40.
    EXPECT_EQ(text.size(), 47u);
    EXPECT_EQ(SC_Version(), first);
    EXPECT_EQ(std::string(SC_Version()), text);
}

TEST_F(Platform, MemoryAndLibcServices) {
    _OV_free(nullptr, __FILE__, __LINE__);
    void* p = _OV_malloc(16, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xA5, 16);
    p = _OV_realloc(p, 4096, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    // Byte 15 is the last of the first allocation, so growing the block must have carried over all
    // 16 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(p)[15], 0xA5);
    _OV_free(p, __FILE__, __LINE__);

    // Only index 0 has no limit here; the other two, one with the top bit set, give 4096.
    EXPECT_EQ(_SC_GetMaxFilePathSize(0), 0xFFFFFFFFu);
    EXPECT_EQ(_SC_GetMaxFilePathSize(1), 4096u);
    EXPECT_EQ(_SC_GetMaxFilePathSize(0x80000000u), 4096u);

    const time_t now = 1700000000;
    // OV_localtime_s returns a block of its own, which the caller releases with _OV_free.
    // OV_localtime returns a different pointer that is not released here.
    struct tm* copy = OV_localtime_s(&now);
    ASSERT_NE(copy, nullptr);
    struct tm* shared = OV_localtime(&now);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(copy->tm_year, shared->tm_year);
    EXPECT_EQ(copy->tm_yday, shared->tm_yday);
    EXPECT_EQ(OV_mktime(copy), now);
    _OV_free(copy, __FILE__, __LINE__);

    // A writable array, because the tokenizer may end tokens in place. Later calls pass null and
    // continue from state kept since the first call; the run ";;" counts as one separator.
    char text[] = "a,b;;c";
    EXPECT_STREQ(_OV_strtok_s(text, sizeof text, ",;"), "a");
    EXPECT_STREQ(_OV_strtok_s(nullptr, 0, ",;"), "b");
    EXPECT_STREQ(_OV_strtok_s(nullptr, 0, ",;"), "c");
    EXPECT_EQ(_OV_strtok_s(nullptr, 0, ",;"), nullptr);
}

TEST_F(Platform, ServicesRefuseNullArguments) {
    EXPECT_EQ(OV_localtime(nullptr), nullptr);
    EXPECT_EQ(OV_localtime_s(nullptr), nullptr);
    EXPECT_EQ(OV_mktime(nullptr), static_cast<time_t>(-1));
    EXPECT_EQ(_OV_strtok_s(nullptr, 0, ","), nullptr);
    char text[] = "a,b";
    EXPECT_EQ(_OV_strtok_s(text, sizeof text, nullptr), nullptr);

    sim::load_default();
    // The journal is emptied first, so its being empty after the three calls proves that none of
    // them sent a message.
    sim::model().clear_journal();
    uint8_t request[40] = {};
    uint8_t response[300] = {};
    uint32_t length = sizeof response;
    // Each call leaves out one pointer, in turn the response length, the response and the request,
    // with the rest valid, so each check is reached on its own.
    EXPECT_NE(_SC_SendMCTPMessage(nullptr, sim::defaults::kPcieEid, 0, sizeof request, request, nullptr, response), 0u);
    EXPECT_NE(_SC_SendMCTPMessage(nullptr, sim::defaults::kPcieEid, 0, sizeof request, request, &length, nullptr), 0u);
    EXPECT_NE(_SC_SendMCTPMessage(nullptr, sim::defaults::kPcieEid, 0, sizeof request, nullptr, &length, response), 0u);
    EXPECT_TRUE(sim::model().journal.messages.empty());
    EXPECT_TRUE(kvtest::logged("Failed to send MCTP request, send_result=0xFF\n"));
}

// Tokens end inside the size given: text whose size leaves out its terminator
// (an exact heap block, so a read past it shows) gives the tokens that end at a
// delimiter inside it, and never one that would run past it.
TEST_F(Platform, TokenizerStaysInsideTheSizeItIsGiven) {
    struct Case {
        const char* name;
        std::string bytes;  // copied without terminator
        size_t size;        // what the call is told
        std::vector<std::string> tokens;
    };
    // With size 6, "a,b;;c" loses its "c": neither a terminator nor a delimiter follows inside the
    // size. With size 4, "ab,cd,ef" ends after the "c" of "cd", so only "ab" is complete.
    const Case cases[] = {
        {"terminator inside", std::string("a,b;;c\0", 7), 7, {"a", "b", "c"}},
        {"no terminator: the last token runs out", "a,b;;c", 6, {"a", "b"}},
        {"size ends on a delimiter", "ab,cd,", 6, {"ab", "cd"}},
        {"size cuts the text short", "ab,cd,ef", 4, {"ab"}},
        {"size 0", "ab,cd", 0, {}},
        {"size 1 of a delimiter", ",", 1, {}},
        {"only delimiters", ",;,;", 4, {}},
        {"one past a token", std::string("ab\0", 3), 3, {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* block = static_cast<char*>(std::malloc(c.bytes.size() ? c.bytes.size() : 1));
        std::memcpy(block, c.bytes.data(), c.bytes.size());
        std::vector<std::string> tokens;
        // Later calls pass size 0, so the limit must be remembered from the first call. Stopping
        // at 8 tokens ends the loop even if the tokenizer kept returning some.
        for (char* t = _OV_strtok_s(block, c.size, ",;"); t && tokens.size() < 8; t = _OV_strtok_s(nullptr, 0, ",;"))
            tokens.emplace_back(t);
        EXPECT_EQ(tokens, c.tokens);
        std::free(block);
    }
}

TEST_F(Platform, TemplateMutexesAndConditionsHandOutNoHandle) {
    // A made-up non-null pointer, so the null found afterwards must have been written by the call.
    // The result is 0 even so, hence callers get no handle.
    SC_MUTEX* mutex = reinterpret_cast<SC_MUTEX*>(0x1);
    EXPECT_EQ(_SC_MutexCreate(&mutex), 0u);
    EXPECT_EQ(mutex, nullptr);
    SC_COND_VARIABLE* cv = reinterpret_cast<SC_COND_VARIABLE*>(0x1);
    EXPECT_EQ(_SC_CondVariableCreate(&cv), 0u);
    EXPECT_EQ(cv, nullptr);
    EXPECT_EQ(_SC_MutexCreate(nullptr), 0u);
    _SC_MutexDelete(nullptr);
    _SC_CondVariableDelete(nullptr);

    EXPECT_EQ(_SC_MutexLock(nullptr), 0u);
    EXPECT_EQ(_SC_MutexUnlock(nullptr), 0u);
    EXPECT_EQ(_SC_CondVariableWait(nullptr, nullptr), 0u);
    EXPECT_EQ(_SC_CondVariableSignal(nullptr), 0u);
    EXPECT_EQ(_SC_CondVariableBroadcast(nullptr), 0u);
    EXPECT_EQ(_SC_RecursiveMutexLock(nullptr), 0u);
    EXPECT_EQ(_SC_RecursiveMutexUnlock(nullptr), 0u);
}

TEST_F(Platform, RecursiveMutexOwnerLogic) {
    SC_MUTEX m{};
    // Both parts must be marked valid for the owner logic to run; the end of this test clears one
    // of them.
    m.mutex.valid = 1;
    m.condition.valid = 1;

    // The template's empty lock makes every result a failure, but the owner logic still runs.
    EXPECT_EQ(_SC_RecursiveMutexLock(&m), 0u);
    EXPECT_EQ(m.owner, SC_GetCurrentThreadID());
    // Each nested lock by the owner adds one and each unlock takes one off, so two locks need two
    // unlocks to return to 0.
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(_SC_RecursiveMutexLock(&m), 0u);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(_SC_RecursiveMutexUnlock(&m), 0u);
    EXPECT_EQ(_SC_RecursiveMutexUnlock(&m), 0u);
    EXPECT_EQ(m.count, 0);

    // Held by another thread: the wait fails at once, so the call must return
    // without spinning and without taking the lock from its owner.
    m.owner = 77;
    m.count = 1;
    // The current thread's ID is 0 here, as the next test checks, so owner 77 stands for another
    // thread.
    EXPECT_EQ(_SC_RecursiveMutexLock(&m), 0u);
    EXPECT_EQ(m.owner, 77u);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(_SC_RecursiveMutexUnlock(&m), 0u);  // not the owner: nothing changes
    EXPECT_EQ(m.count, 1);

    m.mutex.valid = 0;
    // With the mutex marked invalid the call returns before it touches the count.
    EXPECT_EQ(_SC_RecursiveMutexLock(&m), 0u);
    EXPECT_EQ(m.count, 1);
}

TEST_F(Platform, TemplateQueuesAndThreads) {
    SC_MESSAGE_QUEUE* queue = nullptr;
    ASSERT_EQ(SC_MessageQueueCreate(&queue), 1u);
    ASSERT_NE(queue, nullptr);
    char message[4] = "abc";
    EXPECT_EQ(SC_MessageQueueSend(queue, message, sizeof message), 0u);
    EXPECT_EQ(SC_MessageQueueReceive(queue, message, sizeof message), 0u);
    EXPECT_EQ(SC_MessageQueueDelete(queue), 0u);
    // The queue's memory is released here, after SC_MessageQueueDelete has returned 0.
    _OV_free(queue, __FILE__, __LINE__);
    EXPECT_EQ(SC_MessageQueueCreate(nullptr), 0u);

    EXPECT_EQ(SC_GetCurrentThreadID(), 0u);
    EXPECT_EQ(SC_GetCurrentProcessID(), 0u);
    SC_Sleep(250000);  // returns at once

    SC_THREAD_HANDLE* thread = nullptr;
    ASSERT_EQ(_SC_ThreadHandleCreate(&thread), 1u);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->handle, 0u);
    // A new thread object has handle 0, which the start refuses with a logged assertion. Setting
    // the handle to 1 by hand gets past that check.
    EXPECT_EQ(_SC_ThreadStart(thread), 0u);
    thread->handle = 1;
    EXPECT_EQ(_SC_ThreadStart(thread), 1u);
    EXPECT_EQ(_SC_ThreadJoin(thread), 0u);
    EXPECT_EQ(_SC_ThreadHandleDestroy(thread), 1u);
    EXPECT_EQ(_SC_ThreadHandleDestroy(nullptr), 1u);

    // Exactly two entries, from the refused start and the failed join; the accepted start and both
    // destroy calls log nothing.
    ASSERT_EQ(captured().size(), 2u);
    EXPECT_NE(captured()[0].text.find("Assertion 'handle->handle != 0' failed: Failed to start thread\n"),
              std::string::npos);
    EXPECT_NE(captured()[1].text.find("Assertion 'success' failed: Failed to join thread\n"), std::string::npos);
}

}  // namespace
