// Template message queues: a handle exists, nothing is queued.
#include "sysc_internal.h"

extern "C" {

KV_API uint32_t SC_MessageQueueCreate(SC_MESSAGE_QUEUE** handle) {
    if (handle == nullptr) return 0;
    *handle = kv::make_zeroed<SC_MESSAGE_QUEUE>().release();
    return *handle != nullptr ? 1 : 0;
}

KV_API uint32_t SC_MessageQueueSend(SC_MESSAGE_QUEUE*, const void*, uint32_t) { return 0; }
KV_API uint32_t SC_MessageQueueReceive(SC_MESSAGE_QUEUE*, void*, uint32_t) { return 0; }
// The handle stays the caller's; it is released with _OV_free.
KV_API uint32_t SC_MessageQueueDelete(SC_MESSAGE_QUEUE*) { return 0; }

}  // extern "C"
