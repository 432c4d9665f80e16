// The online firmware activation buffers of the controller section: the
// cached status and the reply of a fresh validate.
#include "diagc_controller.h"
#include "diagc_fields.h"
#include "korvn_buffers.h"

namespace {

using namespace kv::diag;

// Two ranges share this byte: 251 to 255 for an activation that is idle, pending or delaying, and
// 1 to 6 for the step a running one has reached.
constexpr Value kCurrentStatusValues[] = {
    {.value = 255, .text = "Not running"},
    {.value = 254, .text = "Not running. Last attempt failed"},
    {.value = 253, .text = "Initiate pending"},
    {.value = 252, .text = "Not running. Last attempt aborted"},
    {.value = 251, .text = "Initiate delaying"},
    {.value = 1, .text = "Flushing and disabling cache"},
    {.value = 2, .text = "Pausing background operations"},
    {.value = 3, .text = "Performing final check"},
    {.value = 4, .text = "Pausing host I/O"},
    {.value = 5, .text = "Preparing meta data"},
    {.value = 6, .text = "Issuing reset"},
};
// Codes without a row, which are 0 and 7 to 250, take the text "Unknown".
constexpr ValueTable kCurrentStatus{.values = kCurrentStatusValues, .other = "Unknown"};

// The last row sets its offset, width and name by hand so that it is reported as "reserved" and
// not under its member name.
constexpr Field kStatusFields[] = {
    {KV_ROW(ONLINE_FIRMWARE_ACTIVATION_STATUS, u8CurrentStatus), .kind = Kind::kInteger, .values = &kCurrentStatus},
    {KV_ROW(ONLINE_FIRMWARE_ACTIVATION_STATUS, u8PercentComplete), .kind = Kind::kInteger, .unit = "%"},
    {KV_ROW(ONLINE_FIRMWARE_ACTIVATION_STATUS, u16DelayTimeSet), .kind = Kind::kInteger, .unit = "(minutes)"},
    {KV_ROW(ONLINE_FIRMWARE_ACTIVATION_STATUS, u16DelayTimeRemaining), .kind = Kind::kInteger, .unit = "(minutes)"},
    {.offset = offsetof(ONLINE_FIRMWARE_ACTIVATION_STATUS, pbReserved6),
     .width = sizeof(ONLINE_FIRMWARE_ACTIVATION_STATUS::pbReserved6),
     .name = "reserved",
     .kind = Kind::kRaw},
};
// The bits are independent reasons, so several can hold at once: 0x81 means both "Not Enabled" and
// "Component Requires Reboot". A clear bit has no text.
constexpr Bit kReason0Bits[] = {
    {.bit = 0, .set = "Not Enabled"},
    {.bit = 1, .set = "Unsupported Physical Config"},
    {.bit = 2, .set = "Unsupported logical Config"},
    {.bit = 3, .set = "Unsupported Feature"},
    {.bit = 4, .set = "Prohibited Controller State"},
    {.bit = 5, .set = "Uninterruptible Process"},
    {.bit = 6, .set = "Incompatible Header Version"},
    {.bit = 7, .set = "Component Requires Reboot"},
};
constexpr BitTable kReason0{.form = RowForm::kValue, .bits = kReason0Bits};
// Bits 6 and 7 of the second reason byte have no name here.
constexpr Bit kReason1Bits[] = {
    {.bit = 0, .set = "Incompatible"},    {.bit = 1, .set = "Undefined"},   {.bit = 2, .set = "Already Running"},
    {.bit = 3, .set = "Failed Init"},     {.bit = 4, .set = "Not Capable"}, {.bit = 5, .set = "Invalid Header"},
};
constexpr BitTable kReason1{.form = RowForm::kValue, .bits = kReason1Bits};

constexpr uint32_t kReasonAt = offsetof(ONLINE_FIRMWARE_ACTIVATION_RESPONSE, u8FailureReason);
// The index is stringized into the row's name, so it must be a plain literal: KV_REASON(2,
// nullptr) reads the byte at kReasonAt + 2 and is named "u8FailureReason[2]".
#define KV_REASON(i, table) \
    {.offset = kReasonAt + (i), .width = 1, .name = "u8FailureReason[" #i "]", .kind = Kind::kBitTable, .bits = (table)}
// Only the first two reason bytes have named bits; bytes 2 to 7 pass a null table, yet each keeps
// a row of its own.
constexpr Field kResponseFields[] = {
    {KV_ROW(ONLINE_FIRMWARE_ACTIVATION_RESPONSE, u8ResponseCode), .kind = Kind::kInteger},
    KV_REASON(0, &kReason0),
    KV_REASON(1, &kReason1),
    KV_REASON(2, nullptr),
    KV_REASON(3, nullptr),
    KV_REASON(4, nullptr),
    KV_REASON(5, nullptr),
    KV_REASON(6, nullptr),
    KV_REASON(7, nullptr),
};
#undef KV_REASON

}  // namespace

namespace kv::diag {

void online_firmware_activation_status(PDIAG_REPORT report, Bytes buffer) {
    emit_fields(report, kStatusFields, buffer);
}
void online_firmware_activation_response(PDIAG_REPORT report, Bytes buffer) {
    emit_fields(report, kResponseFields, buffer);
}

}  // namespace kv::diag
