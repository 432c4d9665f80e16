// Buffer updates: the get-for-update / write pairs over whole controller
// buffers, the logical-drive configuration writes, labels, LU cache writes,
// the clear-configuration request and the mirror-pair reader.
#include <cstring>

#include "korvn_cda.h"
#include "korvn_ld_config.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

constexpr uint32_t kFixedLength = 0xFFFFFFFF;  // length_offset: send the whole buffer

// One buffer handed out for update and the write that takes it back.
struct UpdateBuffer {
    // Bytes allocated, and also the bytes written when length_offset is kFixedLength. For a buffer
    // with a length field it is only the upper bound: transfer_length cuts a larger length down to
    // it.
    uint32_t size;
    const char* alloc_expr = "return_buffer != NULL";  // assertion text of a failed allocation
    const char* alloc_message;
    // Doubles as the switch between the two ways of handing out: any non-zero value makes
    // get_for_update read the controller, so a read command of 0 cannot be described here.
    uint8_t read_command = 0;  // 0: handed out zeroed
    uint32_t read_address = 0;
    const char* read_failure = nullptr;  // level-1 line of a failed read, or null
    uint8_t write_command;
    uint32_t write_address = 0;
    uint32_t length_offset = kFixedLength;  // u32 length field of the buffer, or kFixedLength
    // Applied by write_back after a successful write only; a failed write leaves the cached copies
    // marked valid.
    uint32_t stale_buffers = 0;             // cda_valid_flags bits the write makes stale
    uint32_t stale_derived = 0;             // derived-value bits the write makes stale
};

// The identify data goes stale together with the parameters, so the next reader of either one
// fetches it again instead of seeing values from before the write.
const UpdateBuffer kControllerParameters{
    .size = sizeof(CONTROLLER_PARAMETERS),
    .alloc_message = "Failed to allocate CONTROLLER_PARAMETERS buffer",
    .read_command = BMIC_SENSE_CONTROLLER_PARAMETERS,
    .read_failure = "Sense ctrl params failed\n",
    .write_command = BMIC_SET_CONTROLLER_PARAMETERS,
    .length_offset = offsetof(CONTROLLER_PARAMETERS, dwTotalStructureLength),
    .stale_buffers = kValidIdentifyController | kValidControllerParameters,
};
// One zeroed byte that the caller fills in. The sub-command travels in the address field, which is
// why write_address is set although nothing is read first.
const UpdateBuffer kSurvivalPowerMode{
    .size = 1,
    .alloc_message = "Failed to allocate SET_SURVIVAL_MODE buffer",
    .write_command = BMIC_POWER_MODE,
    .write_address = kPowerModeSetSurvival,
    .stale_buffers = kValidGetPowerMode,
};
const UpdateBuffer kSurfaceDelay{
    .size = 512,
    .alloc_message = "Failed to allocate SURFACE_DELAY buffer",
    .write_command = BMIC_SET_SURFACE_DELAY,
    .stale_buffers = kValidSurfaceStatus,
};
const UpdateBuffer kMNPDelay{
    .size = 512,
    .alloc_message = "Failed to allocate MNP_DELAY buffer",
    .write_command = BMIC_SET_MNP_DELAY,
    .stale_buffers = kValidMNPStatus,
};
const UpdateBuffer kCacheConfigStatus{
    .size = sizeof(CACHE_CONFIG_STATUS),
    .alloc_message = "Failed to allocate CACHE_CONFIG_STATUS buffer",
    .read_command = BMIC_SENSE_CACHE_CONFIGURATION,
    .read_failure = "Sense cache config status failed\n",
    .write_command = BMIC_SET_CACHE_CONFIGURATION,
    .length_offset = offsetof(CACHE_CONFIG_STATUS, dwTotalStructureLength),
    .stale_buffers = kValidIdentifyController | kValidControllerParameters | kValidCacheConfigStatus,
    .stale_derived = kValidReadCachePercent,
};
// Both stale masks stay 0, so the clear calls in write_back drop nothing. This is the one entry
// written with a logical drive number, passed as drive_index.
const UpdateBuffer kLabelLogicalDrive{
    .size = 512,
    .alloc_message = "Failed to allocate LABEL_LOGICAL_DRIVE buffer",
    .write_command = BMIC_LABEL_LOGICAL_DRIVE,
};
// Four bytes are read, of which OV_SetI2Configuration takes the first two. The set does not pass
// through write_back.
const UpdateBuffer kI2Configuration{
    .size = 4,
    .alloc_expr = "i2c_info != ((void *)0)",
    .alloc_message = "Failed to allocate PBSI_CONFIGURATION buffer",
    .read_command = BMIC_OOB_CONFIGURATION,
    .read_address = kOOBI2CConfigurationRead,
    .write_command = BMIC_OOB_CONFIGURATION,
};
// Read and write share one command and differ only in the address field, 0x60000 against 0x50000.
// The structure has no length field, so all 8 bytes go out.
const UpdateBuffer kOOBMessageInterface{
    .size = sizeof(OOB_MESSAGE_INTERFACE),
    .alloc_expr = "oob_message_interface != ((void *)0)",
    .alloc_message = "Failed to allocate OOB_MESSAGE_INTERFACE buffer",
    .read_command = BMIC_OOB_CONFIGURATION,
    .read_address = kOOBMessageInterfaceRead,
    .write_command = BMIC_OOB_CONFIGURATION,
    .write_address = kOOBMessageInterfaceWrite,
    .stale_buffers = kValidOOBMessageInterface,
};

// The grows member of kv::GrowingBuffer fixes this signature; the arguments are unnamed because
// the message needs none of them.
void grew_mirror_map(const kv::GrowingBuffer&, uint32_t, uint32_t) {
    SC_DebugLog(3, 0, "Mirror pair information uses extended map, attempting to retrieve entire information map\n");
}

// The fixed part, and the whole when an extended map follows.
const kv::GrowingBuffer kMirrorDrivePairInfo{
    .name = "MIRROR_DRIVE_PAIR_INFO",
    .command = BMIC_SENSE_MIRROR_DRIVE_PAIR_INFO,
    .first_size = sizeof(MIRROR_DRIVE_PAIR_INFO),
    .length_offset = offsetof(MIRROR_DRIVE_PAIR_INFO, dwTotalStructureLength),
    .cap = kMaxBMICTransferLength,
    .grows = grew_mirror_map,
    .first_alloc = {.expr = "drive_pair_info != NULL", .text = "Failed to allocate MIRROR_DRIVE_PAIR_INFO buffer"},
    .first_read = {.expr = "success", .text = "Failed to get mirror pair information"},
    .second_read = {.expr = "success", .text = "Get mirror pair info failed"},
};

constexpr uint32_t kLUCacheConfigurationSize = 512;
// The LU cache writes pass this constant where other writes pass a drive number; their logical
// drive travels in the address field instead.
constexpr uint16_t kLUCacheDriveIndex = 1;
constexpr uint32_t kClearConfigurationSize = 512;

using Owned = kv::OvPtr<uint8_t>;

// The assertion line names the function that handed the buffer out.
uint8_t* allocate(const UpdateBuffer& b, const char* function, int line) {
    auto* p = static_cast<uint8_t*>(kv::alloc_zeroed(b.size));
    if (!p) KV_ASSERT_LINE(function, line, "%s", "%s", b.alloc_expr, b.alloc_message);
    return p;
}

// A fresh buffer: zeroed, then read when the buffer has a read form.
uint8_t* get_for_update(PCDA cda, const UpdateBuffer& b, const char* function, int line) {
    // Checked before the allocation, so a bad controller costs neither memory nor an assertion
    // line.
    if (!kv::cda_ok(cda)) return nullptr;
    Owned buffer(allocate(b, function, line));
    if (!buffer) return nullptr;
    if (b.read_command &&
        !_OV_BMICHelperReadBuffer(kv::controller_of(cda), b.read_command, b.read_address, 0, buffer.get(), b.size)) {
        if (b.read_failure) SC_DebugLog(1, 0, "%s", b.read_failure);
        return nullptr;
    }
    // From here the caller owns the memory. Handing it to the matching update function gives it
    // back, because that function frees it on success and on failure.
    return buffer.release();
}

// Bytes a write sends: the buffer's own length field says how many, but never
// more than the buffer holds, and a length of 0 sends nothing.
uint32_t transfer_length(const uint8_t* buffer, uint32_t held, uint32_t length_offset) {
    // No length field to consult: the whole allocation goes out.
    if (length_offset == kFixedLength) return held;
    const uint32_t length = kv::get_le32(buffer + length_offset);
    KV_ASSERT_TEXT(length != 0, "dwTotalStructureLength != 0", "Refusing to write a buffer of length 0");
    KV_ASSERT_TEXT(length <= held, "dwTotalStructureLength <= buffer_size",
                   "Total structure length %u exceeds the %u bytes of the buffer", length, held);
    // The assertions above only report; this line enforces. With 512 bytes held, a length of 300
    // sends 300 and a length of 700 sends 512, while 0 stays 0 and makes the callers give up.
    return kv::min_of(length, held);
}

// Sends the buffer the caller handed back, frees it whatever happens, and on
// success drops the cached buffers the write changed.
uint32_t write_back(PCDA cda, const UpdateBuffer& b, uint8_t* caller_buffer, uint16_t drive_index = 0) {
    // Ownership is taken before any check, so each early return below still frees the caller's
    // memory. The caller must not touch or free it after this call.
    Owned buffer(caller_buffer);
    if (!buffer || !kv::cda_ok(cda)) return 0;
    const uint32_t length = transfer_length(buffer.get(), b.size, b.length_offset);
    if (length == 0) return 0;
    if (!_OV_BMICHelperWriteBuffer(kv::controller_of(cda), b.write_command, b.write_address, drive_index, buffer.get(),
                                   length))
        return 0;
    // Only reached when the controller took the write. Clearing the bits earlier would force a
    // needless reread after a failure.
    kv::cda_clear_valid(cda, kCDAWordBuffers, b.stale_buffers);
    kv::cda_clear_valid(cda, kCDAWordDerived, b.stale_derived);
    return 1;
}

bool lu_cache_supported(PCDA cda) { return (OV_ControllerSupportsLUCache(cda) & 1) != 0; }

}  // namespace

extern "C" {

// The common writer of the logical-drive configuration writes. A reply with
// CHECK CONDITION is a refusal, not a write.
static uint32_t __OV_WriteLogicalDriveBuffer(PCDA cda, uint16_t ld, uint8_t command, void* caller_buffer) {
    // Taken over first, as in write_back, so a bad drive number or controller still frees the
    // buffer.
    Owned buffer(static_cast<uint8_t*>(caller_buffer));
    if (!kv::cda_ok(cda) || !kv::ld_in_range(ld) || !buffer) return 0;
    // At most the 652 bytes of LOGICAL_DRIVE_CONFIG, less when its own length field says so.
    const uint32_t length =
        transfer_length(buffer.get(), kLogicalDriveConfigSize, offsetof(LOGICAL_DRIVE_CONFIG, dwTotalStructureLength));
    if (length == 0) return 0;
    BMIC_SENSE_RESULT sense;
    if (!_OV_BMICHelperWriteBufferWithSense(kv::controller_of(cda), command, 0, ld, buffer.get(), length, &sense))
        return 0;
    // The helper can succeed as a transfer while the controller refuses the request, so both
    // results must be good before 1 is returned.
    return sense.scsi_status == 2 ? 0 : 1;
}

static uint32_t __OV_WriteLUCacheConfiguration(PCDA cda, uint16_t ld, uint32_t subcommand, void* caller_buffer) {
    Owned buffer(static_cast<uint8_t*>(caller_buffer));
    if (!kv::cda_ok(cda) || !kv::ld_in_range(ld) || !buffer || !lu_cache_supported(cda)) return 0;
    // Sub-command in the upper half, drive in the lower: creating (1) on logical drive 3 gives
    // 0x00010003, modifying (5) gives 0x00050003.
    const uint32_t address = (subcommand << 16) | ld;
    return _OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_SET_CACHE_CONFIGURATION, address, kLUCacheDriveIndex,
                                     buffer.get(), kLUCacheConfigurationSize)
               ? 1
               : 0;
}

KV_API void* OV_GetControllerParametersBufferForUpdate(PCDA cda) {
    return get_for_update(cda, kControllerParameters, __func__, __LINE__);
}
KV_API uint32_t OV_UpdateControllerParameters(PCDA cda, void* buffer) {
    return write_back(cda, kControllerParameters, static_cast<uint8_t*>(buffer));
}

// Needs no controller: the buffer starts zeroed and is not read from the device.
KV_API void* OV_GetControllerSurvivalPowerModeBufferForUpdate(void) {
    return allocate(kSurvivalPowerMode, __func__, __LINE__);
}
KV_API uint32_t OV_UpdateControllerSurvivalPowerMode(PCDA cda, void* buffer) {
    return write_back(cda, kSurvivalPowerMode, static_cast<uint8_t*>(buffer));
}

KV_API void* OV_GetSurfaceStatusBufferForUpdate(void) { return allocate(kSurfaceDelay, __func__, __LINE__); }
KV_API uint32_t OV_UpdateSurfaceStatus(PCDA cda, void* buffer) {
    return write_back(cda, kSurfaceDelay, static_cast<uint8_t*>(buffer));
}

KV_API void* OV_GetMNPDelayBufferForUpdate(void) { return allocate(kMNPDelay, __func__, __LINE__); }
KV_API uint32_t OV_UpdateMNPDelay(PCDA cda, void* buffer) {
    return write_back(cda, kMNPDelay, static_cast<uint8_t*>(buffer));
}

KV_API void* OV_GetCacheConfigStatusBufferForUpdate(PCDA cda) {
    auto* buffer = get_for_update(cda, kCacheConfigStatus, __func__, __LINE__);
    // A longer structure is only logged. The caller still gets the first 512 bytes, and the later
    // write is cut to 512 by transfer_length.
    if (buffer &&
        kv::get_le32(buffer + offsetof(CACHE_CONFIG_STATUS, dwTotalStructureLength)) > kCacheConfigStatus.size)
        SC_DebugLog(2, 0, "Sense cache config status overflow\n");
    return buffer;
}
KV_API uint32_t OV_UpdateCacheConfigStatus(PCDA cda, void* buffer) {
    return write_back(cda, kCacheConfigStatus, static_cast<uint8_t*>(buffer));
}

KV_API void* OV_GetLogicalDriveConfigurationBufferForUpdate(PCDA cda, uint16_t ld) {
    if (!kv::ld_in_range(ld)) return nullptr;
    Owned buffer(static_cast<uint8_t*>(kv::alloc_zeroed(kLogicalDriveConfigSize)));
    KV_ASSERT_TEXT(buffer, "return_buffer != NULL", "Failed to allocate LOGICAL_DRIVE_CONFIG buffer");
    if (!buffer) return nullptr;
    // Filled with the drive's present configuration, so a caller changes single fields and sends
    // the rest back as read.
    if (!OV_GetSenseConfigurationBuffer(cda, ld, buffer.get())) {
        SC_DebugLog(1, 0, "Sense ld config failed\n");
        return nullptr;
    }
    return buffer.release();
}
KV_API uint32_t OV_SetConfiguration(PCDA cda, uint16_t ld, void* buffer) {
    return __OV_WriteLogicalDriveBuffer(cda, ld, BMIC_SET_CONFIGURATION, buffer);
}
KV_API uint32_t OV_ChangeConfiguration(PCDA cda, uint16_t ld, void* buffer) {
    return __OV_WriteLogicalDriveBuffer(cda, ld, BMIC_CHANGE_CONFIGURATION, buffer);
}
KV_API uint32_t OV_JoinSplitMirror(PCDA cda, uint16_t ld, void* buffer) {
    return __OV_WriteLogicalDriveBuffer(cda, ld, BMIC_JOIN_SPLIT_MIRROR, buffer);
}

KV_API void* OV_GetLabelLogicalDriveBufferForUpdate(void) { return allocate(kLabelLogicalDrive, __func__, __LINE__); }
KV_API uint32_t OV_LabelLogicalDrive(PCDA cda, uint16_t ld, void* buffer) {
    if (!kv::ld_in_range(ld)) {
        // write_back is not reached on this path, so the buffer is freed here to keep the rule
        // that the call consumes it.
        KV_FREE(buffer);
        return 0;
    }
    return write_back(cda, kLabelLogicalDrive, static_cast<uint8_t*>(buffer), ld);
}

KV_API void* OV_RequestLUCacheConfigurationForUpdate(PCDA cda, uint16_t ld) {
    if (!kv::ld_in_range(ld) || !lu_cache_supported(cda)) return nullptr;
    Owned buffer(static_cast<uint8_t*>(kv::alloc_zeroed(kLUCacheConfigurationSize)));
    KV_ASSERT_TEXT(buffer, "ld_buffer != ((void *)0)", "Failed to allocate LU_CACHE_CREATE buffer");
    if (!buffer) return nullptr;
    // Sub-command 0. If the request fails, the owner frees the buffer and the caller gets null.
    if (!_OV_RequestLUCacheInfoBuffer(cda, ld, 0, buffer.get(), kLUCacheConfigurationSize)) return nullptr;
    return buffer.release();
}
KV_API uint32_t OV_CreateLUCache(PCDA cda, uint16_t ld, void* buffer) {
    return __OV_WriteLUCacheConfiguration(cda, ld, 1, buffer);
}
KV_API uint32_t OV_ModifyLUCache(PCDA cda, uint16_t ld, void* buffer) {
    return __OV_WriteLUCacheConfiguration(cda, ld, 5, buffer);
}
KV_API uint32_t OV_ForceDestoryLUCache(PCDA cda, uint16_t ld, void* buffer) {
    return __OV_WriteLUCacheConfiguration(cda, ld, 2, buffer);
}

KV_API void* OV_RequestI2ConfigurationForUpdate(PCDA cda) {
    return get_for_update(cda, kI2Configuration, __func__, __LINE__);
}
// The two bytes travel in the command block; no data follows.
KV_API uint32_t OV_SetI2Configuration(PCDA cda, void* caller_buffer) {
    Owned buffer(static_cast<uint8_t*>(caller_buffer));
    if (!buffer || !kv::cda_ok(cda)) return 0;
    // The cast comes before the shift because a byte promotes to int, and 0x80 << 24 would not fit
    // there. First byte 0x02 gives address 0x02000000; the second byte goes where the writes put a
    // drive index.
    const uint32_t address = static_cast<uint32_t>(buffer.get()[0]) << 24;
    return _OV_BMICHelperNoneBuffer(kv::controller_of(cda), BMIC_OOB_CONFIGURATION, address, buffer.get()[1], 0);
}

KV_API void* OV_RequestOOBMessageInterfaceForUpdate(PCDA cda) {
    return get_for_update(cda, kOOBMessageInterface, __func__, __LINE__);
}
KV_API uint32_t OV_SetOOBMessageInterface(PCDA cda, void* buffer) {
    return write_back(cda, kOOBMessageInterface, static_cast<uint8_t*>(buffer));
}

// The caller keeps its buffer.
KV_API uint32_t OV_SetConnectorDiscoveryConfigurationBuffer(PCDA cda, const void* buffer) {
    if (!kv::cda_ok(cda)) return 0;
    // An editable discovery configuration is required; a controller without that support bit is
    // refused before anything is sent.
    if (!buffer || (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & kv::kDiscoveryEditable) == 0)
        return 0;
    if (!_OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_CONNECTOR_DISCOVERY_CONFIGURATION, kDiscoverySetPending,
                                   0, buffer, sizeof(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER)))
        return 0;
    // Only the pending configuration was written, so only its cached copy is dropped.
    kv::cda_clear_valid(cda, kCDAWordBuffers, kValidConnectorPendingDiscovery);
    return 1;
}

KV_API uint32_t OV_ClearConfiguration(PCDA cda, uint32_t first_word, uint32_t second_word, uint32_t announce) {
    if (!kv::cda_ok(cda)) return 0;
    // Two little-endian words at bytes 0 and 4; the other 504 bytes go out as zeros.
    uint8_t request[kClearConfigurationSize] = {};
    kv::put_le32(request, first_word);
    kv::put_le32(request + 4, second_word);
    if (!_OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_CLEAR_CONFIGURATION, 0, 0, request, sizeof request))
        return 0;
    // After the write, so the message is not sent for a configuration that is still there.
    if (announce) SC_ExecuteRegNewDiskMessage(kv::controller_of(cda));
    if (!OV_ControllerSupportsCacheOperations(cda)) return 1;

    // With no logical drive left, the write cache gives back what exceeds the
    // largest share the controller allows.
    auto* update_buffer = static_cast<uint8_t*>(OV_GetCacheConfigStatusBufferForUpdate(cda));
    KV_ASSERT_TEXT(update_buffer, "update_buffer != ((void *)0)", "Failed to get cache config status buffer");
    // The configuration is already cleared at this point, so trouble with the cache settings from
    // here on does not turn the result into a failure.
    if (!update_buffer) return 1;
    CACHE_CONFIG_STATUS cache;
    std::memcpy(&cache, update_buffer, sizeof cache);
    const CACHE_CONFIG_STATUS before = cache;

    const uint32_t max_write_percent = _OV_GetControllerMaxWriteCachePercent(cda, 0);
    const uint32_t shift = cache.bMemorySizeShiftFactor;
    // A limit of 255 leaves the sizes alone, and a zero total must not reach the division. With
    // shift below 32, a 16-bit size stays under 2^47, so multiplying by 100 fits in 64 bits.
    if (max_write_percent != 255 && cache.write_cache_size != 0 && cache.wTotalMemorySize != 0 && shift < 32) {
        // In 64 bits: a large shift factor must not wrap the sizes.
        const uint64_t write_size = static_cast<uint64_t>(cache.write_cache_size) << shift;
        const uint64_t total_size = static_cast<uint64_t>(cache.wTotalMemorySize) << shift;
        const auto write_percent = static_cast<uint8_t>(100 * write_size / total_size);
        if (max_write_percent < write_percent) {
            // Rounds the read share up to a multiple of 5. A limit of 75 gives 29 / 5 * 5 = 25
            // percent; a limit of 88 gives 16 / 5 * 5 = 15 rather than 12.
            const uint64_t read_percent = (100 - max_write_percent + 4) / 5 * 5;
            const auto read_size = static_cast<uint16_t>((total_size * read_percent / 100) >> shift);
            cache.read_cache_size = read_size;
            // Write takes the remainder, so the two sizes add up to the total. For a total of 1000
            // units and a limit of 75, read becomes 250 and write 750.
            cache.write_cache_size = static_cast<uint16_t>(cache.wTotalMemorySize - read_size);
        }
    }
    // Bits 1 and 2 are cleared whether or not the sizes were changed.
    cache.cache_configuration_flags &= static_cast<uint8_t>(~0x06u);

    // Comparing whole structures works because the layout is packed and has no padding bytes. An
    // unchanged one saves a write.
    if (std::memcmp(&cache, &before, sizeof cache) == 0) {
        KV_FREE(update_buffer);
        return 1;
    }
    std::memcpy(update_buffer, &cache, sizeof cache);
    // The call frees update_buffer in both outcomes, so there is no KV_FREE after it.
    if (!OV_UpdateCacheConfigStatus(cda, update_buffer)) SC_DebugLog(1, 0, "Set cache config failed\n");
    return 1;
}

KV_API void* OV_GetMirrorPairInfo(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda)) return nullptr;
    if (!kv::ld_in_range(ld)) return nullptr;
    // Reads the fixed part first, then the whole when the length asks for more; the caller owns
    // the result.
    return kv::read_growing_bmic(cda, kMirrorDrivePairInfo, ld, KV_SITE).data.release();
}

}  // extern "C"
