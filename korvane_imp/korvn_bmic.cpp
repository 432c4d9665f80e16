// The BMIC request layer: every controller buffer the storage layer reads or
// writes goes through these helpers.
#include "korvane.h"
#include "korvn_buffers.h"
#include "korvn_utils.h"
#include "kv_base.h"

namespace {

// Packs the arguments of each exported helper into a BmicCall, sends it through
// SC_ExecuteBMICCommand and reduces the outcome to 1 for carried or 0 for failed, the reverse of
// the SC_Execute convention. The helpers differ in direction, in which fields they leave at zero
// and in whether sense data is collected; run_bmic does the work for all of them. No state
// survives a call: the request and its sense buffer live on the stack of run_bmic.
constexpr uint8_t kCheckCondition = 2;
// Must stay above 13, or the decoder skips the buffer and no sense key is reported.
constexpr uint32_t kSenseBufferSize = 32;

// The helpers fill this by position, so the member order is part of their code. Swapping two
// neighbours of one type, such as timeout and cdb_dword12, would still compile but send each value
// in the other's place.
struct BmicCall {
    uint32_t direction;
    uint8_t command;
    uint32_t address;
    uint16_t drive_index;
    void *buffer;
    uint32_t size;
    uint32_t timeout;
    uint32_t cdb_dword12;
    uint16_t cdb_word10;
};

// The one routine behind every helper. With `sense` non-null the sense data is
// collected and decoded and a CHECK CONDITION still counts as carried.
uint32_t run_bmic(const SC_DEVICE_DESCRIPTOR *descriptor, const BmicCall &call, bool with_sense,
                  BMIC_SENSE_RESULT *sense) {
    // Cleared ahead of the size test, so a refused call leaves zeros and not the values of an
    // earlier command.
    if (sense) std::memset(sense, 0, sizeof(*sense));
    // A longer buffer would be cut to its low 16 bits on the wire.
    KV_ASSERT_TEXT(call.size <= kMaxBMICTransferLength, "size <= 0xFFFF",
                   "Transfer length %u does not fit the command block", call.size);
    // Ends an oversized call before anything is sent. A size of 65536 is 0x10000, whose low 16
    // bits are 0, so the command would otherwise announce no data at all.
    if (call.size > kMaxBMICTransferLength) return 0;

    bmic_request request;
    std::memset(&request, 0, sizeof(request));
    request.direction = call.direction;
    request.timeout = call.timeout;
    request.command = call.command;
    request.address = call.address;
    request.drive_index = call.drive_index;
    request.buffer = call.buffer;
    request.buffer_size = call.size;
    request.cdb_dword12 = call.cdb_dword12;
    request.cdb_word10 = call.cdb_word10;

    // Local to this call, so the pointer stored in the request is good only until return; decoding
    // has to happen before that.
    uint8_t sense_data[kSenseBufferSize] = {};
    if (with_sense) {
        request.sense_data = sense_data;
        request.sense_data_size = kSenseBufferSize;
    }

    const uint32_t rc = SC_ExecuteBMICCommand(descriptor, &request);
    if (with_sense) {
        // Decoded even when rc reports a failure, so the caller gets the status fields together
        // with the 0.
        if (sense) __OV_DecodeBMICSenseData(&request, sense);
        // With rc 0 and SCSI status 2 this path returns 1, where the one below returns 0. The
        // caller must read the decoded sense to learn whether the command succeeded.
        return rc == 0 ? 1 : 0;
    }
    return (rc == 0 && request.scsi_status != kCheckCondition) ? 1 : 0;
}

constexpr uint32_t kRead = SC_DIRECTION_READ;
constexpr uint32_t kWrite = SC_DIRECTION_WRITE;
constexpr uint32_t kWriteRead = SC_DIRECTION_WRITE_READ;
constexpr uint32_t kNone = SC_DIRECTION_NONE;

// Where the sense key and its qualifiers lie in fixed-format (0x70, 0x71) and
// descriptor-format (0x72, 0x73) sense data; null for any other response code.
struct SenseLayout {
    uint8_t key, asc, ascq;
};
const SenseLayout *sense_layout(uint8_t response_code) {
    static constexpr SenseLayout kFixed{2, 12, 13}, kDescriptor{1, 2, 3};
    // The mask drops the top bit, which is not part of the response code: 0xF0 is handled as 0x70.
    switch (response_code & 0x7F) {
    case 0x70:
    case 0x71:
        return &kFixed;
    case 0x72:
    case 0x73:
        return &kDescriptor;
    default:
        return nullptr;
    }
}

// The request never writes into the data of a write; the field is shared with reads.
void *writable(const void *buffer) { return const_cast<void *>(buffer); }

}  // namespace

extern "C" {

// Starts from a cleared result, so sense in an unknown format leaves key, asc and ascq at 0 while
// the three status fields are still copied. The same happens with an untouched zeroed buffer,
// whose response code 0 matches no layout. The size tested is the buffer's capacity, not the
// number of bytes received.
void __OV_DecodeBMICSenseData(const bmic_request *request, BMIC_SENSE_RESULT *result) {
    if (!result) return;
    std::memset(result, 0, sizeof(*result));
    if (!request) return;

    KV_ASSERT_TEXT(request->sense_data_size > 13, "bmic_request->sense_data_size > 13", "Sense buffer to small");
    if (request->sense_data_size > 13 && request->sense_data) {
        const uint8_t *s = static_cast<const uint8_t *>(request->sense_data);
        if (const SenseLayout *at = sense_layout(s[0])) {
            // The key is the low four bits of its byte. Descriptor-format data beginning 0x72,
            // 0x05, 0x24, 0x00 gives key 5, asc 0x24 and ascq 0.
            result->sense_key = s[at->key] & 0x0F;
            result->asc = s[at->asc];
            result->ascq = s[at->ascq];
        }
    }
    result->scsi_status = request->scsi_status;
    result->command_status = request->command_status;
    result->result = request->result;
}

KV_API uint32_t _OV_BMICHelperReadBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                         uint16_t drive_index, void *buffer, uint32_t size) {
    return run_bmic(descriptor, {kRead, command, address, drive_index, buffer, size, 0, 0, 0}, false, nullptr);
}

// The two CDB values come before the buffer here but last in BmicCall, so the initializer reorders
// them.
KV_API uint32_t _OV_BMICHelperReadBufferEx(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                           uint16_t drive_index, uint32_t cdb_dword12, uint16_t cdb_word10,
                                           void *buffer, uint32_t size) {
    return run_bmic(descriptor, {kRead, command, address, drive_index, buffer, size, 0, cdb_dword12, cdb_word10}, false,
                    nullptr);
}

KV_API uint32_t _OV_BMICHelperWriteBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                          uint16_t drive_index, const void *buffer, uint32_t size) {
    return run_bmic(descriptor, {kWrite, command, address, drive_index, writable(buffer), size, 0, 0, 0}, false,
                    nullptr);
}

KV_API uint32_t _OV_BMICHelperWriteBufferEx(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                            uint16_t drive_index, uint32_t cdb_dword12, uint16_t cdb_word10,
                                            const void *buffer, uint32_t size) {
    return run_bmic(descriptor,
                    {kWrite, command, address, drive_index, writable(buffer), size, 0, cdb_dword12, cdb_word10}, false,
                    nullptr);
}

KV_API uint32_t _OV_BMICHelperNoneBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                         uint16_t drive_index, uint32_t timeout) {
    // No data moves, so buffer and size are null and 0. The timeout is the caller's, while the
    // plain read and write helpers pass 0.
    return run_bmic(descriptor, {kNone, command, address, drive_index, nullptr, 0, timeout, 0, 0}, false, nullptr);
}

KV_API uint32_t _OV_BMICHelperNoneBufferEx(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                           uint16_t drive_index, uint32_t cdb_dword12, uint16_t cdb_word10,
                                           uint32_t timeout) {
    return run_bmic(descriptor, {kNone, command, address, drive_index, nullptr, 0, timeout, cdb_dword12, cdb_word10},
                    false, nullptr);
}

// One buffer serves both directions: it holds the data to send and then receives the reply. Copy
// the input first if it is needed afterwards.
KV_API uint32_t _OV_BMICHelperReadWriteBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                              uint16_t drive_index, void *buffer, uint32_t size, uint32_t timeout) {
    return run_bmic(descriptor, {kWriteRead, command, address, drive_index, buffer, size, timeout, 0, 0}, false,
                    nullptr);
}

// A return of 1 means the command was carried, possibly with a CHECK CONDITION, so look at the
// sense result before using the buffer. Passing null for it is allowed but hides that case.
KV_API uint32_t _OV_BMICHelperReadBufferWithSense(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command,
                                                  uint32_t address, uint16_t drive_index, void *buffer, uint32_t size,
                                                  BMIC_SENSE_RESULT *sense) {
    return run_bmic(descriptor, {kRead, command, address, drive_index, buffer, size, 0, 0, 0}, true, sense);
}

KV_API uint32_t _OV_BMICHelperWriteBufferWithSense(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command,
                                                   uint32_t address, uint16_t drive_index, const void *buffer,
                                                   uint32_t size, BMIC_SENSE_RESULT *sense) {
    return run_bmic(descriptor, {kWrite, command, address, drive_index, writable(buffer), size, 0, 0, 0}, true, sense);
}

}  // extern "C"
