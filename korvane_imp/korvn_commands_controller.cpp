// Controller commands: the MCTP endpoint IDs a controller is reached by, the
// controller's logs, reset, background-activity pause, raw SCSI, cache-module
// recovery, the online-activation soft reset, and the default label of a
// logical drive.
#include <cstdio>

#include "korvane.h"
#include "korvn_cda.h"
#include "korvn_flash.h"
#include "kv_base.h"
#include "kv_reader.h"

namespace {

// Turns calls on a controller data area into controller commands and answers with 1 or 0, a code,
// or a buffer that passes to the caller. Logs read whole take one path: the size word first, then
// the content in chunks, after which the persistent-event and debug-token calls rework the bytes.
// Endpoint IDs are a system property of the controller's descriptor and are changed by reading the
// pair, replacing bytes and storing it again. Cache-module recovery and the soft reset run their
// own check first and re-initialize the area once the command has been sent.
constexpr uint32_t kEndpointIDsSize = 2;
enum : uint32_t { kPCIe = 1, kI2C = 2 };

// Hands out the descriptor only when its endpoint-ID property can be read. The bytes themselves
// are dropped, so callers read them again.
SC_DEVICE_DESCRIPTOR* __OV_GetControllerEndpointIDDescriptor(PCDA cda) {
    if (cda == nullptr) return nullptr;
    SC_DEVICE_DESCRIPTOR* descriptor = OV_GetControllerDeviceDescriptor(cda);
    uint8_t ids[kEndpointIDsSize];
    if (SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids) != 0) return nullptr;
    return descriptor;
}

// Replaces the IDs named in `which`; later commands of the area use them.
uint32_t __OV_SetControllerEndpointID(PCDA cda, uint32_t which, uint8_t pcie_eid, uint8_t i2c_eid) {
    SC_DEVICE_DESCRIPTOR* descriptor = __OV_GetControllerEndpointIDDescriptor(cda);
    // Both bytes are stored back below, so the present entry must be exactly two bytes long; a
    // one-byte entry can be read but not changed.
    if (descriptor == nullptr ||
        SC_GetDeviceSystemPropertySize(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS) != kEndpointIDsSize)
        return 0;
    uint8_t ids[kEndpointIDsSize];
    // The current pair is read first so that an ID not named in `which` survives: with {8, 0}
    // stored, kI2C and 29 store {8, 29}.
    SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids);
    if (which & kPCIe) ids[0] = pcie_eid;
    if (which & kI2C) ids[1] = i2c_eid;
    return SC_ChangeDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids) == 0 ? 1 : 0;
}

constexpr uint8_t kCheckCondition = 2;

// Log selectors (low byte of the drive index) and what a read returns (high byte).
enum : uint32_t { kLogCrashDump = 1, kLogSerialOutput = 2, kLogDebugToken = 4, kLogPersistentEvents = 5 };
enum : uint8_t { kLogSize = 0, kLogContent = 1 };
constexpr uint32_t kLogSizeBytes = 4;
constexpr uint32_t kLogChunk = 16384;
// The largest log read whole: a management controller has little memory, and
// a controller's size word is input.
constexpr uint64_t kMaxControllerLogSize = 16u << 20;
// Events are fixed-size records: the log is cut to a multiple of this and the enumeration steps by
// it.
constexpr uint32_t kPersistentEventSize = 188;

// The helper's success alone is not enough: a command that ended in CHECK CONDITION counts as
// failed too.
bool __OV_ReadControllerLogChunk(PCDA cda, void* buffer, uint32_t length, uint32_t selector, uint8_t flag,
                                 uint32_t offset) {
    BMIC_SENSE_RESULT sense{};
    // Selector in the low byte, flag in the high byte: the content of log 1 is 0x0101, the size of
    // log 5 is 0x0005. The mask keeps a wide selector out of the flag's byte.
    const auto index = static_cast<uint16_t>((selector & 0xFF) | uint32_t{flag} << 8);
    return _OV_BMICHelperReadBufferWithSense(kv::controller_of(cda), BMIC_READ_CONTROLLER_LOG,
                                             OV_ConvertInt32ToLittleEndian(offset), index, buffer, length, &sense) &&
           sense.scsi_status != kCheckCondition;
}

// [offset, offset + length) of a log in commands of at most 16 KiB, each step
// only after the one before it succeeded; false at the first failure.
bool read_log_range(PCDA cda, uint32_t selector, uint8_t* buffer, uint32_t length, uint32_t offset) {
    // The address field holds 32 bits: a range past them would wrap to the log's start.
    if (uint64_t{offset} + length > uint64_t{UINT32_MAX} + 1) return false;
    // A range of 40,000 bytes at offset 0 goes out as 16,384, 16,384 and 7,232 bytes. A length of
    // 0 sends nothing and succeeds.
    while (length > 0) {
        const uint32_t n = length < kLogChunk ? length : kLogChunk;
        // Chunks already read stay in the buffer on failure, so its contents count only when the
        // answer is true.
        if (!__OV_ReadControllerLogChunk(cda, buffer, n, selector, kLogContent, offset)) return false;
        buffer += n;
        // For a range ending exactly at 2^32 this wraps to 0, but `length` reaches 0 in the same
        // pass and the wrapped offset is not used.
        offset += n;
        length -= n;
    }
    return true;
}

void log_too_large(const kv::GrowingBuffer& b, uint64_t whole) {
    // `whole` includes the size word in front of the content; taking it off gives the size the
    // controller reported.
    SC_DebugLog(1, 0, "%s reports %llu bytes, more than %llu are read whole\n", b.name,
                static_cast<unsigned long long>(whole - kLogSizeBytes),
                static_cast<unsigned long long>(kMaxControllerLogSize));
}

// A log read as its size word followed by that many bytes of content, so that
// the one reader of self-sized buffers reads it.
constexpr kv::GrowingBuffer kControllerLog{
    .name = "Controller log",
    .first_size = kLogSizeBytes,
    .length_offset = 0,
    .length_bytes = 4,
    .unit = 1,
    .fixed = kLogSizeBytes,
    .cap = kMaxControllerLogSize + kLogSizeBytes,
    .refused = log_too_large,
    .first_alloc = {.expr = "success && *n > 0", .text = "Failed to get log size"},
    .first_read = {.expr = "success && *n > 0", .text = "Failed to get log size"},
};

// Reads one log whole and passes the buffer to the caller, with its byte count in `*size`. Refused
// arguments leave `*size` untouched; a later failure or an empty log sets it to 0 and gives null.
void* __OV_GetControllerDebugLog(PCDA cda, uint32_t* size, uint32_t selector) {
    if (size == nullptr || !kv::cda_ok(cda)) return nullptr;
    // Taken outside the lambda, so that lines logged from inside it still name this function.
    const kv::Site site = KV_SITE;
    bool size_read = false, content_failed = false;
    uint32_t n = 0;
    uint32_t reads = 0;
    const auto read = [&](uint8_t* buffer, uint32_t bytes) {
        // The reader's first call asks for the size word only; `n` keeps it for the checks after
        // the read.
        if (reads++ == 0) {
            size_read = __OV_ReadControllerLogChunk(cda, buffer, kLogSizeBytes, selector, kLogSize, 0);
            if (size_read) n = kv::get_le32(buffer);
            return size_read;
        }
        // The content command does not return the size word, so it is rebuilt in front, where the
        // reader's description places it. For a log of 1,000 bytes, `bytes` is 1,004, the word
        // holds 1,000 and the content starts at byte 4.
        kv::put_le32(buffer, bytes - kLogSizeBytes);
        if (read_log_range(cda, selector, buffer + kLogSizeBytes, bytes - kLogSizeBytes, 0)) return true;
        KV_ASSERT_LINE(site.function, site.line, "success", "Failed while reading debug log");
        // Keeps a failed content read from also being logged below as a failed allocation, and
        // forces the reported size to 0.
        content_failed = true;
        return false;
    };
    kv::Held held = kv::read_growing(kControllerLog, site, kv::ReadInto::of(read));
    // `size_read` tells a log that reports 0 bytes from a size command that failed; only the
    // former is logged here.
    if (size_read && n == 0) KV_ASSERT_LINE(site.function, site.line, "success && *n > 0", "Failed to get log size");
    // No size, size 0, a size refused or a block not had: nothing was allocated.
    if (!content_failed && (!held || n == 0))
        KV_ASSERT_LINE(site.function, site.line, "debug_log_buffer != ((void *)0)", "Failed to allocate debug log");
    *size = (size_read && !content_failed) ? n : 0;
    if (!held || n == 0) return nullptr;
    // Slides the content over the size word, so that the returned pointer is both the log's first
    // byte and the start of the allocation. With n = 1,000, bytes 4 to 1,003 move to 0 to 999; the
    // ranges overlap, hence memmove.
    std::memmove(held.data.get(), held.data.get() + kLogSizeBytes, n);
    return held.data.release();
}

uint32_t ofa_running(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0); }

// Result bits of the soft reset, as the online activation has them.
constexpr uint64_t kOfaCommandFailed = 0x1, kOfaRefused = 0x2, kOfaUnsupported = 0x4, kOfaRunning = 0x2000;
constexpr uint32_t kOfaSoftReset = 5;
constexpr uint8_t kCacheModuleRecoverable = 0x20;  // bCacheSupportFlags
// All three are nonzero and 0 stands for an unusable area, so a caller must compare with
// kRecoverAllowed rather than test for truth.
enum : uint32_t { kRecoverAllowed = 1, kRecoverNotApplicable = 2, kRecoverOfaRunning = 3 };
constexpr uint32_t kLentSenseSize = 32;

}  // namespace

extern "C" {

KV_API void* OV_GetControllerLastCrashDump(PCDA cda, uint32_t* size) {
    return __OV_GetControllerDebugLog(cda, size, kLogCrashDump);
}

// Gives 0 both for an empty dump and for a failed read. The limit on logs read whole is not
// applied here, so a larger dump can be sized and then fetched in parts.
KV_API uint32_t _OV_GetControllerLastCrashDumpSize(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    uint8_t word[kLogSizeBytes] = {};
    if (!__OV_ReadControllerLogChunk(cda, word, sizeof word, kLogCrashDump, kLogSize, 0)) return 0;
    return kv::get_le32(word);
}

// Reads a slice chosen by the caller into the caller's buffer. The range is not compared with the
// dump's size here.
KV_API uint32_t _OV_GetControllerLastCrashDumpPart(PCDA cda, void* buffer, uint32_t length, uint32_t offset) {
    if (!kv::cda_ok(cda) || buffer == nullptr || length == 0) return 0;
    return read_log_range(cda, kLogCrashDump, static_cast<uint8_t*>(buffer), length, offset) ? 1 : 0;
}

KV_API void* OV_GetControllerSerialOutputBuffer(PCDA cda, uint32_t* size) {
    return __OV_GetControllerDebugLog(cda, size, kLogSerialOutput);
}

KV_API void* OV_GetControllerPersistentEventLog(PCDA cda, uint32_t* size) {
    if (size == nullptr || !kv::cda_ok(cda) || !OV_ControllerSupportsPersistentEventLog(cda)) return nullptr;
    // Owned here until the size checks pass, so the discarding return below also releases the log.
    kv::OvPtr<uint8_t> log(static_cast<uint8_t*>(__OV_GetControllerDebugLog(cda, size, kLogPersistentEvents)));
    if (!log) return nullptr;
    if (*size < kPersistentEventSize) {
        SC_DebugLog(1, 0, "Incomplete event data received from persistent event log buffer, discarding\n");
        *size = 0;
        return nullptr;
    }
    // A trailing piece of an event is cut off: 400 bytes leave 24 over, so `*size` becomes 376,
    // two events. Only the count changes; the buffer keeps its length.
    if (*size % kPersistentEventSize != 0) {
        SC_DebugLog(2, 0, "Received partial event data, truncating log buffer at last full event\n");
        *size -= *size % kPersistentEventSize;
    }
    return log.release();
}

// Steps through a log buffer: null as `previous` gives the first event, and each returned pointer
// passed back gives the next one, until null. The results point into `log` and live only as long
// as it does.
KV_API void* OV_EnumeratePersistentEventLogBuffer(void* log, uint32_t size, void* previous) {
    if (log == nullptr) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(log);
    uint64_t next = 0;
    if (previous != nullptr) {
        const auto at = reinterpret_cast<uintptr_t>(previous);
        if (at < start) return nullptr;
        // Worked out in 64 bits so that the sums here and in the bound below cannot wrap.
        next = uint64_t{at - start} + kPersistentEventSize;
    }
    // The whole event must fit: with 376 bytes, offsets 0 and 188 are given, and 376 + 188 exceeds
    // the size, which ends the walk.
    if (next + kPersistentEventSize > size) return nullptr;
    return static_cast<uint8_t*>(log) + next;
}

KV_API char* OV_GetControllerDebugToken(PCDA cda, uint32_t* size) {
    if (size == nullptr || !kv::cda_ok(cda) || !OV_ControllerSupportsDebugToken(cda)) return nullptr;
    uint32_t n = 0;
    // The raw byte count goes to a local, since the caller's `*size` is to hold the length of the
    // text instead.
    kv::OvPtr<uint8_t> token(static_cast<uint8_t*>(__OV_GetControllerDebugLog(cda, &n, kLogDebugToken)));
    *size = 0;
    if (!token) return nullptr;
    // Two hex digits a byte and the terminator: 16 token bytes need 33 characters. The reported
    // size therefore includes the terminator.
    const uint64_t text_size = 2 * uint64_t{n} + 1;
    if (text_size > UINT32_MAX) return nullptr;
    kv::OvPtr<char> text(static_cast<char*>(kv::alloc_zeroed(text_size)));
    if (!text) return nullptr;
    OV_ConvertBufferToHexStringSafe(text.get(), static_cast<uint32_t>(text_size), token.get(), n);
    *size = static_cast<uint32_t>(text_size);
    return text.release();
}

KV_API uint32_t OV_ResetController(PCDA cda, uint32_t reset_kind) {
    if (!kv::cda_ok(cda)) return 0;
    return SC_SendResetControllerCommand(kv::controller_of(cda), reset_kind) == 0 ? 1 : 0;
}

KV_API uint32_t OV_ControllerPauseBackgroundActivity(PCDA cda, uint32_t flag) {
    if (!kv::cda_ok(cda) || SC_CanExecuteBMICCommand(kv::controller_of(cda)) != 1) return 0;
    // Any nonzero flag is sent as 1.
    return _OV_BMICHelperNoneBuffer(kv::controller_of(cda), BMIC_PAUSE_BACKGROUND_ACTIVITY, flag != 0 ? 1 : 0, 0, 0);
}

KV_API uint32_t OV_ControllerResumeBackgroundActivity(PCDA cda) {
    if (!kv::cda_ok(cda) || SC_CanExecuteBMICCommand(kv::controller_of(cda)) != 1) return 0;
    return _OV_BMICHelperNoneBuffer(kv::controller_of(cda), BMIC_RESUME_BACKGROUND_ACTIVITY, 0, 0, 0);
}

KV_API uint32_t OV_SendControllerSCSICommand(PCDA cda, scsi_request* request) {
    if (!kv::cda_ok(cda) || request == nullptr) return 0;
    uint8_t lent[kLentSenseSize] = {};
    // A request without a sense buffer borrows a local one for the length of the command; a
    // caller's own buffer is used as it is.
    const bool lend = request->sense == nullptr;
    if (lend) {
        request->sense = lent;
        request->sense_size = kLentSenseSize;
    }
    const uint32_t rc = SC_ExecuteSCSICommand(kv::controller_of(cda), request);
    // The loan must end before returning, because `lent` goes away with this call and the request
    // would keep a pointer to it.
    if (lend) {
        request->sense = nullptr;
        request->sense_size = 0;
    }
    // 1 means that the execute call succeeded; the statuses in the request are left for the caller
    // to judge.
    return rc == 0 ? 1 : 0;
}

KV_API uint32_t OV_CanRecoverCacheModule(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Asked first, so a running activation is answered without requesting the cache status.
    if (ofa_running(cda)) return kRecoverOfaRunning;
    // The flags are read only after the request for the status buffer has succeeded.
    if (OV_RequestSenseCacheConfigStatusBuffer(cda) &&
        (cda->cache_config_status_buffer.bCacheSupportFlags & kCacheModuleRecoverable))
        return kRecoverAllowed;
    return kRecoverNotApplicable;
}

KV_API uint32_t OV_RecoverCacheModule(PCDA cda) {
    // Codes 2 and 3 are refusals although nonzero, hence the comparison with the one allowing
    // code.
    if (OV_CanRecoverCacheModule(cda) != kRecoverAllowed) return 0;
    BMIC_SENSE_RESULT sense{};
    const uint32_t done = _OV_BMICHelperWriteBufferWithSense(kv::controller_of(cda), BMIC_RECOVER_CACHE_MODULE, 0, 0,
                                                             nullptr, 0, &sense) &&
                                  sense.scsi_status != kCheckCondition
                              ? 1
                              : 0;
    // The module's state changed whatever the controller answered.
    OV_ReInitializeCDA(cda);
    return done;
}

// Here 0 means allowed and a set bit names the refusal, the reverse of the cache-module check.
KV_API uint64_t OV_CanOFASoftResetController(PCDA cda) {
    if (!kv::cda_ok(cda)) return kOfaUnsupported;
    if (!OV_ControllerSupportsOFASoftReset(cda)) return kOfaUnsupported;
    if (ofa_running(cda)) return kOfaRunning;
    return 0;
}

KV_API uint64_t OV_DoOFASoftResetController(PCDA cda) {
    // Every refusal becomes the same bit; the check itself must be called to learn the reason.
    if (OV_CanOFASoftResetController(cda) != 0) return kOfaRefused;
    ONLINE_FIRMWARE_ACTIVATION_RESPONSE response{};
    const uint64_t result = _OV_BMICHelperReadWriteBuffer(kv::controller_of(cda), BMIC_ONLINE_FIRMWARE_ACTIVATION,
                                                          kOfaSoftReset, 0, &response, sizeof response, 0)
                                ? kv::decode_ofa_result(response)
                                : kOfaCommandFailed;
    // Runs after a failed command as well. The result was already taken from the local response,
    // so it does not depend on the refreshed area.
    OV_ReInitializeCDA(cda);
    return result;
}

KV_API uint32_t OV_GetMCTPDeviceEndpointIDs(PCDA cda, uint8_t* pcie_eid, uint8_t* i2c_eid) {
    SC_DEVICE_DESCRIPTOR* descriptor = __OV_GetControllerEndpointIDDescriptor(cda);
    if (descriptor == nullptr) return 0;
    // A one-byte entry leaves the I2C ID at 0.
    uint8_t ids[kEndpointIDsSize];
    SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids);
    // Either output may be null when the caller wants only the other ID.
    if (pcie_eid) *pcie_eid = ids[0];
    if (i2c_eid) *i2c_eid = ids[1];
    return 1;
}

KV_API uint32_t OV_SetMCTPDeviceVDMEndpointID(PCDA cda, uint8_t pcie_eid) {
    // The 0 is a filler: without kI2C in the mask, the stored I2C ID stays.
    return __OV_SetControllerEndpointID(cda, kPCIe, pcie_eid, 0);
}

KV_API uint32_t OV_SetMCTPDeviceI2CEndpointID(PCDA cda, uint8_t i2c_eid) {
    return __OV_SetControllerEndpointID(cda, kI2C, 0, i2c_eid);
}

KV_API uint32_t OV_SetMCTPDeviceEndpointIDs(PCDA cda, uint8_t pcie_eid, uint8_t i2c_eid) {
    return __OV_SetControllerEndpointID(cda, kPCIe | kI2C, pcie_eid, i2c_eid);
}

KV_API uint32_t _OV_GetLogicalDriveDefaultLabel(uint16_t ld, char* buffer, uint32_t size) {
    // The longest label needs 20 bytes: 14 characters of text, up to five digits and the
    // terminator.
    if (buffer == nullptr || size < 20) return 0;
    std::memset(buffer, 0, size);
    // Labels count from 1: drive 0 is "Logical Drive 1" and drive 65,535 is "Logical Drive 65536".
    std::snprintf(buffer, size, "Logical Drive %u", static_cast<unsigned>(ld) + 1);
    return 1;
}

}  // extern "C"
