// Start-up, version identity, libc services and the template primitives.
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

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

    const char* first = SC_Version();
    const std::string text = first;
    EXPECT_EQ(text, "6.45.7-" + checksum);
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
    EXPECT_EQ(static_cast<uint8_t*>(p)[15], 0xA5);
    _OV_free(p, __FILE__, __LINE__);

    EXPECT_EQ(_SC_GetMaxFilePathSize(0), 0xFFFFFFFFu);
    EXPECT_EQ(_SC_GetMaxFilePathSize(1), 4096u);
    EXPECT_EQ(_SC_GetMaxFilePathSize(0x80000000u), 4096u);

    const time_t now = 1700000000;
    struct tm* copy = OV_localtime_s(&now);
    ASSERT_NE(copy, nullptr);
    struct tm* shared = OV_localtime(&now);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(copy->tm_year, shared->tm_year);
    EXPECT_EQ(copy->tm_yday, shared->tm_yday);
    EXPECT_EQ(OV_mktime(copy), now);
    _OV_free(copy, __FILE__, __LINE__);

    char text[] = "a,b;;c";
    EXPECT_STREQ(_OV_strtok_s(text, sizeof text, ",;"), "a");
    EXPECT_STREQ(_OV_strtok_s(nullptr, 0, ",;"), "b");
    EXPECT_STREQ(_OV_strtok_s(nullptr, 0, ",;"), "c");
    EXPECT_EQ(_OV_strtok_s(nullptr, 0, ",;"), nullptr);
}

TEST_F(Platform, TemplateMutexesAndConditionsHandOutNoHandle) {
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
    m.mutex.valid = 1;
    m.condition.valid = 1;

    // The template's empty lock makes every result a failure, but the owner logic still runs.
    EXPECT_EQ(_SC_RecursiveMutexLock(&m), 0u);
    EXPECT_EQ(m.owner, SC_GetCurrentThreadID());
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
    EXPECT_EQ(_SC_RecursiveMutexLock(&m), 0u);
    EXPECT_EQ(m.owner, 77u);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(_SC_RecursiveMutexUnlock(&m), 0u);  // not the owner: nothing changes
    EXPECT_EQ(m.count, 1);

    m.mutex.valid = 0;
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
    _OV_free(queue, __FILE__, __LINE__);
    EXPECT_EQ(SC_MessageQueueCreate(nullptr), 0u);

    EXPECT_EQ(SC_GetCurrentThreadID(), 0u);
    EXPECT_EQ(SC_GetCurrentProcessID(), 0u);
    SC_Sleep(250000);  // returns at once

    SC_THREAD_HANDLE* thread = nullptr;
    ASSERT_EQ(_SC_ThreadHandleCreate(&thread), 1u);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->handle, 0u);
    EXPECT_EQ(_SC_ThreadStart(thread), 0u);
    thread->handle = 1;
    EXPECT_EQ(_SC_ThreadStart(thread), 1u);
    EXPECT_EQ(_SC_ThreadJoin(thread), 0u);
    EXPECT_EQ(_SC_ThreadHandleDestroy(thread), 1u);
    EXPECT_EQ(_SC_ThreadHandleDestroy(nullptr), 1u);

    ASSERT_EQ(captured().size(), 2u);
    EXPECT_NE(captured()[0].text.find("Assertion 'handle->handle != 0' failed: Failed to start thread\n"),
              std::string::npos);
    EXPECT_NE(captured()[1].text.find("Assertion 'success' failed: Failed to join thread\n"), std::string::npos);
}

}  // namespace
