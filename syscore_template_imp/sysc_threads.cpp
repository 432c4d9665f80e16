// Template threads: handles exist, nothing starts.
#include "sysc_internal.h"

extern "C" {

// Creating gives a zeroed record that the caller hands back to the destroy call; since nothing
// here fills its handle field, starting it reports failure, and joining does so for every
// argument.
KV_API uint32_t SC_GetCurrentThreadID(void) { return 0; }

KV_API uint32_t _SC_ThreadHandleCreate(SC_THREAD_HANDLE** handle) {
    if (handle == nullptr) return 0;
    *handle = kv::make_zeroed<SC_THREAD_HANDLE>().release();
    return *handle != nullptr ? 1 : 0;
}

KV_API uint32_t _SC_ThreadHandleDestroy(SC_THREAD_HANDLE* handle) {
    KV_FREE(handle);
    return 1;
}

KV_API uint32_t _SC_ThreadStart(SC_THREAD_HANDLE* handle) {
    // Null is tested first, so the field is read only through a real record.
    const bool started = handle != nullptr && handle->handle != 0;
    KV_ASSERT_TEXT(started, "handle->handle != 0", "Failed to start thread");
    return started ? 1 : 0;
}

KV_API uint32_t _SC_ThreadJoin(SC_THREAD_HANDLE*) {
    const bool success = false;
    KV_ASSERT(success, "Failed to join thread");
    return 0;
}

}  // extern "C"
