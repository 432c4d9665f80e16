// Template synchronization primitives: objects are made and released, but
// nothing blocks or signals. A port with real threads replaces this file.
#include "sysc_internal.h"

namespace {

// Allocates a record, marks it valid and releases it again: the template
// hands out no live handle.
template <class T, class Init>
uint32_t create_and_release(T** handle, Init init) {
    if (handle == nullptr) return 0;
    kv::OvPtr<T> record = kv::make_zeroed<T>();
    if (record) init(*record);
    record.reset();
    *handle = nullptr;
    return 0;
}

bool mutex_usable(const SC_MUTEX* mutex) { return mutex != nullptr && mutex->mutex.valid != 0; }

}  // namespace

extern "C" {

KV_API uint32_t _SC_CondVariableCreate(SC_COND_VARIABLE** handle) {
    return create_and_release(handle, [](SC_COND_VARIABLE& cv) { cv.valid = 1; });
}

KV_API void _SC_CondVariableDelete(SC_COND_VARIABLE* cv) {
    if (cv == nullptr) return;
    cv->valid = 0;
    KV_FREE(cv);
}

KV_API uint32_t _SC_CondVariableWait(SC_COND_VARIABLE*, SC_MUTEX*) { return 0; }
KV_API uint32_t _SC_CondVariableSignal(SC_COND_VARIABLE*) { return 0; }
KV_API uint32_t _SC_CondVariableBroadcast(SC_COND_VARIABLE*) { return 0; }

KV_API uint32_t _SC_MutexCreate(SC_MUTEX** handle) {
    return create_and_release(handle, [](SC_MUTEX& m) {
        m.mutex.valid = 1;
        m.condition.valid = 1;
        m.owner = 0;
        m.count = 0;
    });
}

KV_API void _SC_MutexDelete(SC_MUTEX* mutex) {
    if (mutex == nullptr) return;
    mutex->mutex.valid = 0;
    mutex->condition.valid = 0;
    mutex->owner = 0;
    mutex->count = 0;
    KV_FREE(mutex);
}

KV_API uint32_t _SC_MutexLock(SC_MUTEX*) { return 0; }
KV_API uint32_t _SC_MutexUnlock(SC_MUTEX*) { return 0; }

KV_API uint32_t _SC_RecursiveMutexLock(SC_MUTEX* mutex) {
    if (!mutex_usable(mutex)) return 0;
    const uint32_t self = SC_GetCurrentThreadID();
    bool ok = _SC_MutexLock(mutex) != 0;
    if (mutex->count < 1) {
        mutex->owner = self;
        mutex->count = 1;
    } else if (mutex->owner == self) {
        ++mutex->count;
    } else {
        // A wait that fails returns at once; waiting on would spin forever,
        // so the lock is given up instead of taken from its owner.
        bool waited = true;
        while (mutex->count >= 1) {
            if (_SC_CondVariableWait(&mutex->condition, mutex) == 0) {
                waited = false;
                break;
            }
        }
        if (waited) {
            mutex->owner = self;
            mutex->count = 1;
        }
        ok = ok && waited;
    }
    ok = (_SC_MutexUnlock(mutex) != 0) && ok;
    return ok ? 1 : 0;
}

KV_API uint32_t _SC_RecursiveMutexUnlock(SC_MUTEX* mutex) {
    if (!mutex_usable(mutex)) return 0;
    bool ok = _SC_MutexLock(mutex) != 0;
    if (mutex->count > 0 && mutex->owner == SC_GetCurrentThreadID()) {
        if (--mutex->count == 0) ok = (_SC_CondVariableSignal(&mutex->condition) != 0) && ok;
    }
    ok = (_SC_MutexUnlock(mutex) != 0) && ok;
    return ok ? 1 : 0;
}

}  // extern "C"
