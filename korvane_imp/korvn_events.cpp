// Controller events: one record off one of the controller's four queues per call.
#include "korvn_cda.h"
#include "kv_base.h"

namespace {

// Highest queue number accepted; a larger one is refused before it is shifted into the address,
// where it could run into other bits.
constexpr uint32_t kLastQueue = 3;
constexpr uint32_t kEventRead = 0x1;
constexpr uint32_t kSerialLogEvents = 0x8000;
constexpr uint16_t kSerialLogClass = 11;

// The read bit is always set, the queue number goes in from bit 4 up, and any nonzero serial_log
// adds the serial log bit. Queue 2 gives 0x21, and 0x8021 with serial log events.
uint32_t event_address(uint32_t queue, uint32_t serial_log) {
    return kEventRead | queue << 4 | (serial_log ? kSerialLogEvents : 0);
}

}  // namespace

extern "C" {

// Null stands for a bad argument, no memory, a failed read and an empty queue alike, so a caller
// cannot tell these apart by the result.
KV_API void* OV_GetNextControllerEvent(PCDA cda, uint32_t queue, uint32_t serial_log) {
    if (!kv::cda_ok(cda) || queue > kLastQueue) return nullptr;
    kv::OvPtr<CONTROLLER_EVENT> next_event = kv::make_zeroed<CONTROLLER_EVENT>();
    KV_ASSERT(next_event != NULL, "Failed to allocate memory for next controller event");
    if (!next_event) return nullptr;
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_READ_CONTROLLER_EVENT, event_address(queue, serial_log),
                                  0, next_event.get(), sizeof(CONTROLLER_EVENT)))
        return nullptr;
    KV_ASSERT_TEXT(serial_log == 1 || next_event->event_class_code != kSerialLogClass,
                   "get_serial_log_data == kTrue || next_event->event_class_code != 11",
                   "We got an unexpected serial log event when we did not request it");
    // All three code words zero: the queue is empty.
    if (next_event->event_class_code == 0 && next_event->event_code_word_2 == 0 && next_event->event_code_word_3 == 0)
        return nullptr;
    // Ownership passes to the caller here; on the earlier returns the smart pointer still holds
    // the record.
    return next_event.release();
}

}  // extern "C"
