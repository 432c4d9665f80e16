// Controller buffer loaders: the cached buffers of the controller data area and
// the heap readers for buffers that grow with the controller.
#include <cstring>

#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// One cached controller buffer: where it lives, how it is read, what it needs.
struct CachedBuffer {
    uint32_t bit;  // in cda_valid_flags
    size_t slot;   // offset in the area
    uint32_t size;
    uint8_t command;
    // Rows that share one command are told apart here: kGetPowerMode and kDefaultPowerMode both
    // send BMIC_POWER_MODE, with kPowerModeGet and kPowerModeGetDefault as their addresses.
    uint32_t address = 0;
    // A function, not a constant, because the index can depend on the controller, as oem_index
    // does. It runs inside the reader, so a call that needs no read does not pay for it.
    uint16_t (*drive_index)(PCDA) = nullptr;  // null: 0
    // Asked by load on each call that passes the area check, before it is known whether a read is
    // needed.
    bool (*supported)(PCDA) = nullptr;        // null: always read
    const char* failure = nullptr;            // level-1 text of a failed read, or null
    // Gets the area, not the slot, and returns nothing: it can report a length but cannot turn a
    // good read into a failure.
    void (*check_length)(PCDA) = nullptr;     // after a good read, or null
};

// The offset counts bytes, so the area pointer is cast to a byte pointer first; adding it to a
// PCDA would step by whole areas.
uint8_t* slot_of(PCDA cda, const CachedBuffer& b) { return reinterpret_cast<uint8_t*>(cda) + b.slot; }

// Turns a row into a kv::cda_load call: the row gives the valid bit, slot and size, and the lambda
// does the BMIC read. An area that fails cda_ok yields 0 before the row's functions are called.
uint32_t load(PCDA cda, const CachedBuffer& b) {
    if (!kv::cda_ok(cda)) return 0;
    const bool supported = !b.supported || b.supported(cda);
    // Tells a read made by this call from a buffer that was already held: it stays false unless
    // the lambda runs and its command succeeds.
    bool fresh = false;
    const uint32_t held = kv::cda_load(cda, b.bit, supported, slot_of(cda, b), b.size, [&](void* slot, uint32_t size) {
        const uint16_t index = b.drive_index ? b.drive_index(cda) : 0;
        fresh = _OV_BMICHelperReadBuffer(kv::controller_of(cda), b.command, b.address, index, slot, size) != 0;
        // The text goes through "%s" instead of serving as the format, so a percent sign in a
        // row's text would print as it stands.
        if (!fresh && b.failure) KV_LOG(1, "%s", b.failure);
        return fresh;
    });
    // Has to follow cda_load, because the check looks at the length field in the filled slot. The
    // test of fresh keeps a cached buffer from being reported again on each request.
    if (fresh && b.check_length) b.check_length(cda);
    return held;
}

// Length fields larger than a slot never enlarge it: the first bytes are kept.
void identify_length(PCDA cda) {
    // The reported length is compared with the size of the slot's type, which is also the number
    // of bytes requested. A larger value means the controller has more to say than the slot can
    // hold; it is logged and the request still succeeds.
    const uint32_t total = cda->identify_controller_buffer.dwTotalStructureLength;
    if (total > sizeof(IDENTIFY_CONTROLLER)) KV_LOG(2, "Identify ctrl total struct len was %u\n", total);
}
void controller_parameters_length(PCDA cda) {
    if (cda->sense_controller_parameters_buffer.dwTotalStructureLength > sizeof(CONTROLLER_PARAMETERS))
        KV_LOG(2, "Warning! CDA Sense Controller Parameters Buffer not large enough for controller\n");
}
void cache_config_length(PCDA cda) {
    if (cda->cache_config_status_buffer.dwTotalStructureLength > sizeof(CACHE_CONFIG_STATUS))
        KV_LOG(2, "Failed to retrieve entire cache config status buffer\n");
}
void expansion_ability_length(PCDA cda) {
    if (cda->sense_expansion_ability_buffer.dwTotalStructureLength > sizeof(SENSE_EXPANSION_ABILITY))
        KV_LOG(2, "Warning! CDA Sense Expansion Ability Buffer not large enough for controller\n");
}

// Any nonzero answer counts as support here, unlike online_firmware_activation and lu_cache, which
// look at bit 0 alone.
bool power_modes(PCDA cda) { return OV_ControllerSupportsPowerModes(cda) != 0; }
bool default_power_mode(PCDA cda) { return OV_ControllerSupportsDefaultPowerMode(cda) != 0; }
bool expansion_ability(PCDA cda) { return OV_ControllerSupportsSenseExpansionAbility(cda) != 0; }
// Bit 0 alone decides: an answer of 3 means supported, an answer of 2 does not.
bool online_firmware_activation(PCDA cda) { return (OV_ControllerSupportsOnlineFirmwareActivation(cda) & 1) != 0; }
// The active, pending and default configurations are separate bits of one support mask, so a
// controller can offer one of them without the others. Each predicate has to stay paired with the
// row whose address reads the same configuration.
bool discovery_active(PCDA cda) {
    return (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & kv::kDiscoveryActiveReadable) != 0;
}
bool discovery_pending(PCDA cda) {
    return (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & kv::kDiscoveryPendingReadable) != 0;
}
bool discovery_default(PCDA cda) {
    return (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & kv::kDiscoveryDefaultReadable) != 0;
}
bool lu_cache(PCDA cda) { return (OV_ControllerSupportsLUCache(cda) & 1) != 0; }
bool drive_erase(PCDA cda) { return OV_ControllerSupportsPhysicalDriveErase(cda) != 0; }

// Puts the low byte of the OEM ID into the high byte of the index: 0x1234 is masked to 0x34 and
// becomes 0x3400. Masking before the shift keeps the result within 16 bits, so the cast loses
// nothing.
uint16_t oem_index(PCDA cda) { return static_cast<uint16_t>((_OV_GetControllerOEMID(cda) & 0xFF) << 8); }

// Takes offset and size from the same member, so the two cannot drift apart. Designated
// initializers must follow the declaration order of the fields, which is why the rows place this
// between .bit and .command.
#define KV_SLOT(member) .slot = offsetof(CONTROLLER_DATA_AREA, member), .size = sizeof(CONTROLLER_DATA_AREA::member)

const CachedBuffer kIdentifyController{
    .bit = kValidIdentifyController,
    KV_SLOT(identify_controller_buffer),
    .command = BMIC_IDENTIFY_CONTROLLER,
    .failure = "Failed id ctrl\n",
    .check_length = identify_length,
};
// Has no failure text, so a failed read leaves no line from load; the caller learns of it from the
// 0 result.
const CachedBuffer kControllerParameters{
    .bit = kValidControllerParameters,
    KV_SLOT(sense_controller_parameters_buffer),
    .command = BMIC_SENSE_CONTROLLER_PARAMETERS,
    .check_length = controller_parameters_length,
};
const CachedBuffer kSubsystemParameters{
    .bit = kValidSubsystemParameters,
    KV_SLOT(sense_subsystem_parameters_buffer),
    .command = BMIC_SENSE_SUBSYSTEM_PARAMETERS,
};
const CachedBuffer kCacheConfigStatus{
    .bit = kValidCacheConfigStatus,
    KV_SLOT(cache_config_status_buffer),
    .command = BMIC_SENSE_CACHE_CONFIGURATION,
    .check_length = cache_config_length,
};
const CachedBuffer kGetPowerMode{
    .bit = kValidGetPowerMode,
    KV_SLOT(get_power_mode_buffer),
    .command = BMIC_POWER_MODE,
    .address = kPowerModeGet,
    .supported = power_modes,
};
// The reply goes straight into the bDefaultPowerMode member, so the transfer is exactly as long as
// that member.
const CachedBuffer kDefaultPowerMode{
    .bit = kValidDefaultPowerMode,
    KV_SLOT(bDefaultPowerMode),
    .command = BMIC_POWER_MODE,
    .address = kPowerModeGetDefault,
    .supported = default_power_mode,
};
// Reads as much of the status as the slot holds. kSurfaceStatusWhole sends the same command for
// callers that need the reply at its full length, on the heap.
const CachedBuffer kSurfaceStatus{
    .bit = kValidSurfaceStatus,
    KV_SLOT(surface_status_buffer),
    .command = BMIC_SENSE_SURFACE_STATUS,
};
const CachedBuffer kMNPStatus{
    .bit = kValidMNPStatus,
    KV_SLOT(mnp_status_buffer),
    .command = BMIC_SENSE_MNP_STATUS,
};
// Shares its command with kConnectorPending and kConnectorActive. Address, support bit, valid bit
// and slot all differ, and they must be changed together if a row is copied.
const CachedBuffer kConnectorDefault{
    .bit = kValidConnectorDefaultDiscovery,
    KV_SLOT(connector_default_discovery_configuration_buffer),
    .command = BMIC_CONNECTOR_DISCOVERY_CONFIGURATION,
    .address = kDiscoveryDefault,
    .supported = discovery_default,
    .failure = "Failed to get connector default discovery configuration buffer\n",
};
const CachedBuffer kExpansionAbility{
    .bit = kValidExpansionAbility,
    KV_SLOT(sense_expansion_ability_buffer),
    .command = BMIC_SENSE_EXPANSION_ABILITY,
    .supported = expansion_ability,
    .check_length = expansion_ability_length,
};
// The one row here with a drive_index: the index carries the OEM byte prepared by oem_index, while
// the address is fixed at 1.
const CachedBuffer kManufacturingData{
    .bit = kValidManufacturingData,
    KV_SLOT(manufacturing_data_buffer),
    .command = BMIC_SENSE_MANUFACTURING_DATA,
    .address = 1,
    .drive_index = oem_index,
    .failure = "Failed get manufacturing data\n",
};
// cda_note_change clears this valid bit for kOnlineFirmwareActivationUpdated, so a status held
// from before the update is not taken as current.
const CachedBuffer kOnlineFirmwareActivation{
    .bit = kValidOnlineFirmwareActivationStatus,
    KV_SLOT(online_firmware_activation_status_buffer),
    .command = BMIC_ONLINE_FIRMWARE_ACTIVATION,
    .address = 3,
    .supported = online_firmware_activation,
    .failure = "Failed to get ofa status\n",
};
const CachedBuffer kOOBMessageInterface{
    .bit = kValidOOBMessageInterface,
    KV_SLOT(oob_message_interface_buffer),
    .command = BMIC_OOB_CONFIGURATION,
    .address = kOOBMessageInterfaceRead,
};
const CachedBuffer kConnectorPending{
    .bit = kValidConnectorPendingDiscovery,
    KV_SLOT(connector_pending_discovery_configuration_buffer),
    .command = BMIC_CONNECTOR_DISCOVERY_CONFIGURATION,
    .address = kDiscoveryPending,
    .supported = discovery_pending,
    .failure = "Failed to get pending discovery configuration buffer\n",
};
const CachedBuffer kConnectorActive{
    .bit = kValidConnectorActiveDiscovery,
    KV_SLOT(connector_active_discovery_configuration_buffer),
    .command = BMIC_CONNECTOR_DISCOVERY_CONFIGURATION,
    .address = kDiscoveryActive,
    .supported = discovery_active,
    .failure = "Failed to get connector active discovery configuration buffer\n",
};

#undef KV_SLOT

// A zeroed heap block read with one BMIC command; null on either failure.
// `command_name` names the command in the line of a failed allocation.
uint8_t* read_heap(PCDA cda, uint8_t command, uint32_t address, uint16_t index, uint32_t size,
                   const char* command_name) {
    if (!kv::cda_ok(cda)) return nullptr;
    // The owner holds the block until release(), so the return after a failed read needs no
    // cleanup of its own.
    auto buffer = kv::OvPtr<uint8_t>(static_cast<uint8_t*>(kv::alloc_zeroed(size)));
    if (!buffer) {
        KV_LOG(1, "Failed to allocate buffer of %u bytes for %s\n", size, command_name);
        return nullptr;
    }
    // A failed read returns null without a log line here, while a failed allocation is logged
    // above; the caller sees null for both.
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), command, address, index, buffer.get(), size)) return nullptr;
    // From here on the block belongs to the caller, who has to free it.
    return buffer.release();
}

// The trace line of a buffer that outgrew its first read, by what its field counts.
void grew_total(const kv::GrowingBuffer& b, uint32_t total, uint32_t first_size) {
    KV_LOG(3, "%s total structure length (%u bytes) is more than initial buffer size (%u bytes)\n", b.name,
                total, first_size);
}
// The unnamed last parameter is there to match the signature of GrowingBuffer::grows. The first
// size does not appear in the line, because this field counts bytes beyond the first read, so any
// value above 0 means growth.
void grew_following(const kv::GrowingBuffer& b, uint32_t bytes, uint32_t) {
    KV_LOG(3, "%s dwBytesThatFollow (%u bytes) is greater than 0\n", b.name, bytes);
}
// Uses none of its arguments: the line reports the built-in sensor count that proved too small,
// not the count the controller gave.
void grew_sensors(const kv::GrowingBuffer&, uint32_t, uint32_t) {
    KV_LOG(2, "Detected more than %u sensors, increase default sensors count\n", kDefaultSensorCount);
}

// dwTotalStructureLength counts the whole structure including its fixed part, so the row sets no
// .fixed; adding one would count those bytes twice.
const kv::GrowingBuffer kSurfaceStatusWhole{
    .name = "SURFACE_STATUS",
    .command = BMIC_SENSE_SURFACE_STATUS,
    .command_name = "BMIC_SENSE_SURFACE_STATUS",
    .first_size = kSurfaceStatusFixedSize,
    .length_offset = offsetof(SURFACE_STATUS, dwTotalStructureLength),
    .cap = kMaxBMICTransferLength,
    .grows = grew_total,
};

// The row names no drive: the drive number arrives as the index of read_growing_bmic. Its
// command_name also serves the log line of _OV_ReadSenseLogicalDriveStatusBuffer.
const kv::GrowingBuffer kLogicalDriveStatusWhole{
    .name = "LOGICAL_DRIVE_STATUS",
    .command = BMIC_SENSE_LOGICAL_DRIVE_STATUS,
    .command_name = "BMIC_SENSE_LOGICAL_DRIVE_STATUS",
    .first_size = kLogicalDriveStatusFixedSize,
    .length_offset = offsetof(LOGICAL_DRIVE_STATUS, dwTotalStructureLength),
    .cap = kMaxBMICTransferLength,
    .grows = grew_total,
};

// dwBytesThatFollow leaves out the list header, so .fixed adds it back: with a field of 64 the
// whole reply takes the header size plus 64 bytes. The first read fetches just that header.
const kv::GrowingBuffer kManagedNVMeDrivesWhole{
    .name = "CTRL_MANAGED_NVME_DRIVE_INFO_LIST",
    .command = BMIC_NVME_DRIVE_MANAGEMENT,
    .address = 1,
    .command_name = "BMIC_NVME_DRIVE_MANAGEMENT",
    .first_size = sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST),
    .length_offset = offsetof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST, dwBytesThatFollow),
    .fixed = sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST),
    .cap = kMaxBMICTransferLength,
    .grows = grew_following,
};

// Looks at the first read of an ERASE_STATE before its length is used. All three conditions are
// asserted, but the result depends on the total length alone: a controller that reports more
// drives than supported still passes, a total of 0 does not.
bool erase_state_checks(kv::Bytes first, kv::Site site) {
    const auto* erase_status_buffer = reinterpret_cast<const ERASE_STATE*>(first.p);
    KV_ASSERT_AT(site, erase_status_buffer->wMaximumPhysicalDevicesSupported <= kMaxPhysicalDrivesSupported,
                 "Erase status buffer supports more pd entries than we support");
    KV_ASSERT_AT(site, erase_status_buffer->wMaximumLogicalDevicesSupported <= kMaxLogicalDrivesSupported,
                 "Erase status buffer supports more ld entries than we support");
    KV_ASSERT_AT(site, erase_status_buffer->dwTotalStructureLength > 0, "Failed to get buffer size for ERASE_STATE");
    return erase_status_buffer->dwTotalStructureLength != 0;
}

// The fixed part, then one word per drive up to the one asked for.
const kv::GrowingBuffer kEraseState{
    .name = "ERASE_STATE",
    .command = BMIC_SENSE_ERASE_STATUS,
    .first_size = kEraseStateFixedSize + 2 * kMaxPhysicalDrivesSupported,
    .length_offset = offsetof(ERASE_STATE, dwTotalStructureLength),
    .cap = kMaxBMICTransferLength,
    .check_first = erase_state_checks,
    .first_alloc = {.text = "Failed to allocate ERASE STATE buffer\n"},
};

// Sensor information: the fixed part, then number_of_sensors entries. The
// two kinds differ in the line of a failed first read.
constexpr kv::GrowingBuffer sensors_row(kv::StepLine first_read) {
    // The length field counts entries, not bytes, so .unit scales it: 10 sensors need the fixed
    // part plus 10 * sizeof(SENSOR_INFO). The .expr strings are plain text for the failure lines
    // and are not evaluated, so the names inside them need not exist in this code.
    return {
        .name = "SENSE_SENSORS_INFO",
        .command = BMIC_SENSE_SENSORS_INFO,
        .first_size = sizeof(SENSE_SENSORS_INFO_FIXED) + kDefaultSensorCount * sizeof(SENSOR_INFO),
        .length_offset = offsetof(SENSE_SENSORS_INFO_FIXED, number_of_sensors),
        .unit = sizeof(SENSOR_INFO),
        .fixed = sizeof(SENSE_SENSORS_INFO_FIXED),
        .cap = kMaxBMICTransferLength,
        .refuse_second_larger = true,
        .grows = grew_sensors,
        .first_alloc = {.expr = "return_buffer != NULL", .text = "Failed to allocate SENSE_SENSORS_INFO_FIXED buffer"},
        .first_read = first_read,
        .second_alloc = {.expr = "return_buffer != ((void *)0)", .text = "Failed to realloc SenseInfo"},
        .second_read = {.expr = "success", .text = "Failed to get sensor status buffer (on resized attempt)"},
        .second_changed = {.expr = "return_buffer->number_of_sensors == ((total_buffer_size-sizeof("
                                   "SENSE_SENSORS_INFO_FIXED))/sizeof(SENSOR_INFO))",
                           .text = "Failed to get sensor data for all sensors on last attempt"},
        .second_larger = {.expr = "return_buffer->number_of_sensors * sizeof(SENSOR_INFO) + "
                                  "sizeof(SENSE_SENSORS_INFO_FIXED) <= total_buffer_size",
                          .text = "Sense sensor info overflow"},
    };
}
// An empty line for the first read: kinds other than temperature have no text of their own for
// that failure.
constexpr kv::GrowingBuffer kSensors = sensors_row({});
constexpr kv::GrowingBuffer kTemperatureSensors =
    sensors_row({.expr = "(success || (subcommand == 0))", .text = "Failed to get sensor status buffer"});

// A header alone (no backplanes, or too short a page for one) is the whole reply.
bool sep_header_alone(kv::Bytes first) {
    // Either condition is enough. With 0 backplanes the header is taken as complete whatever its
    // page length says, and a page shorter than kMinSEPUBMPageLength is not followed by a second
    // read even if the count is nonzero.
    return first.u8(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, bNumberOfBackplanes)) == 0 ||
           first.u16(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, wPageLength)) < kMinSEPUBMPageLength;
}

// wPageLength is a 16-bit field, hence .length_bytes = 2; a wider read would mix in the bytes
// after it. The address is left out because it differs per call and is filled in by
// OV_RequestSEPUBMBackplaneInfo.
const kv::GrowingBuffer kSEPUBMBackplaneInfo{
    .name = "SENSE_SEP_UBM_BACKPLANE_INFO",
    .command = BMIC_SENSE_SEP_UBM_BACKPLANE_INFO,
    .first_size = sizeof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER),
    .length_offset = offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, wPageLength),
    .length_bytes = 2,
    .fixed = sizeof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER),
    .cap = kMaxBMICTransferLength,
    .whole_in_first = sep_header_alone,
    .first_alloc = {.expr = "return_buffer != NULL",
                    .text = "Failed to allocate SENSE_SEP_UBM_BACKPLANE_INFO_HEADER buffer"},
    .second_alloc = {.expr = "return_buffer != ((void *)0)",
                     .text = "Failed to realloc SENSE_SEP_UBM_BACKPLANE_INFO_HEADER buffer"},
};

// The whole ERASE_STATE up to drive `pd` (0xFFFF: every drive).
kv::Held read_erase_state(PCDA cda, uint16_t pd, kv::Site site) {
    // Drive numbers start at 0, so reaching drive 5 takes 6 words, or the fixed part plus 12
    // bytes. 0xFFFF has to be singled out first, or it would be taken as a drive number and give
    // 65536 words.
    const uint32_t drives = pd == 0xFFFF ? kMaxPhysicalDrivesSupported : pd + 1u;
    return kv::read_growing_bmic(cda, kEraseState, 0, site, kEraseStateFixedSize + 2 * drives);
}

}  // namespace

kv::Held kv::complete_logical_drive_status(PCDA cda, uint16_t ld, Site site) {
    // An out-of-range drive is turned away before a command is sent. The empty result becomes a
    // null pointer in the exported function that releases it.
    if (!kv::ld_in_range(ld)) return {};
    return kv::read_growing_bmic(cda, kLogicalDriveStatusWhole, ld, site);
}

// Ties a row to a controller: read_growing deals with sizes and steps, and this supplies the one
// operation it needs, a BMIC read into a given buffer.
kv::Held kv::read_growing_bmic(PCDA cda, const GrowingBuffer& b, uint16_t index, Site site, uint32_t first_size) {
    if (!kv::cda_ok(cda)) return {};
    // Captures the area, row and index by reference. That holds because the lambda and everything
    // it refers to outlive the read_growing call below, so it must not be stored beyond it.
    const auto read = [&](uint8_t* buffer, uint32_t size) {
        return _OV_BMICHelperReadBuffer(kv::controller_of(cda), b.command, b.address, index, buffer, size) != 0;
    };
    return read_growing(b, site, ReadInto::of(read), first_size);
}

namespace kv {

Held complete_surface_status(PCDA cda) {
    // The site names the exported function, not this helper, so messages carry the name that
    // callers know.
    return read_growing_bmic(cda, kSurfaceStatusWhole, 0, {"OV_RequestCompleteSurfaceStatusBuffer", __LINE__});
}

Held sensor_info(PCDA cda, uint32_t subcommand) {
    if (!cda_ok(cda)) return {};
    // The two rows differ just in the line for a failed first read; sizes, limits and command are
    // the same.
    const GrowingBuffer& row = subcommand == kSensorsTemperature ? kTemperatureSensors : kSensors;
    // The subcommand travels in the high byte of the index: 2 becomes 0x0200. The cast to 16 bits
    // keeps its low 8 bits, so a usable subcommand is at most 0xFF.
    return read_growing_bmic(cda, row, static_cast<uint16_t>(subcommand << 8), {"_OV_GetSenseSensorInfoBuffer", __LINE__});
}

Held complete_managed_nvme_drives(PCDA cda) {
    return read_growing_bmic(cda, kManagedNVMeDrivesWhole, 0,
                             {"_OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer", __LINE__});
}

}  // namespace kv

extern "C" {

// This and the wrappers below bind one exported name to one row. Their common signature, an area
// in and a uint32_t out, is what lets kReenumerationOrder keep them in a table.
KV_API uint32_t OV_RequestIdentifyControllerBuffer(PCDA cda) { return load(cda, kIdentifyController); }
KV_API uint32_t OV_RequestSenseControllerParametersBuffer(PCDA cda) { return load(cda, kControllerParameters); }
KV_API uint32_t OV_RequestSenseSubsystemParametersBuffer(PCDA cda) { return load(cda, kSubsystemParameters); }
KV_API uint32_t OV_RequestSenseCacheConfigStatusBuffer(PCDA cda) { return load(cda, kCacheConfigStatus); }
KV_API uint32_t OV_RequestGetPowerModeBuffer(PCDA cda) { return load(cda, kGetPowerMode); }
KV_API uint32_t OV_RequestGetDefaultPowerModeBuffer(PCDA cda) { return load(cda, kDefaultPowerMode); }
KV_API uint32_t OV_RequestSurfaceStatusBuffer(PCDA cda) { return load(cda, kSurfaceStatus); }
KV_API uint32_t OV_RequestSenseMNPStatusBuffer(PCDA cda) { return load(cda, kMNPStatus); }
KV_API uint32_t OV_RequestConnectorDefaultDiscoveryConfigurationBuffer(PCDA cda) {
    return load(cda, kConnectorDefault);
}
KV_API uint32_t OV_RequestSenseExpansionAbilityBuffer(PCDA cda) { return load(cda, kExpansionAbility); }
KV_API uint32_t OV_RequestManufacturingData(PCDA cda) { return load(cda, kManufacturingData); }
KV_API uint32_t OV_RequestOnlineFirmwareActivationStatus(PCDA cda) { return load(cda, kOnlineFirmwareActivation); }
KV_API uint32_t OV_RequestOOBMessageInterfaceBuffer(PCDA cda) { return load(cda, kOOBMessageInterface); }
KV_API uint32_t OV_RequestConnectorPendingDiscoveryConfigurationBuffer(PCDA cda) {
    return load(cda, kConnectorPending);
}
KV_API uint32_t OV_RequestConnectorActiveDiscoveryConfigurationBuffer(PCDA cda) { return load(cda, kConnectorActive); }

// Reads into the caller's buffer and caches nothing, so each call that passes the checks sends a
// command. The buffer must have room for size bytes.
KV_API uint32_t _OV_RequestLUCacheInfoBuffer(PCDA cda, uint32_t ld, uint32_t subcommand, void* buffer, uint32_t size) {
    if (!kv::cda_ok(cda) || !kv::ld_in_range(ld)) return 0;
    if (!lu_cache(cda)) return 0;
    // Subcommand in the upper half, drive in the lower: subcommand 3 for drive 5 gives 0x00030005.
    // The index of 1 in the call sets it apart from kCacheConfigStatus, which sends the same
    // command with address and index 0.
    const uint32_t address = (subcommand << 16) | (ld & 0xFFFF);
    const uint32_t success =
        _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_CACHE_CONFIGURATION, address, 1, buffer, size);
    KV_ASSERT(success, "SENSE CACHE CONFIG STATUS Failed: ld:%u, subcmd:%u\n", ld, subcommand);
    return success ? 1 : 0;
}

KV_API uint32_t OV_RequestLUCacheRAMInfoBuffer(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Caches the reply for drive 0 and subcommand 3, so the address sent is 0x00030000. Unlike
    // load, this path has no length check and leaves the failure message to
    // _OV_RequestLUCacheInfoBuffer.
    return kv::cda_load(
        cda, kValidLUCacheRAMInfo, lu_cache(cda), &cda->lu_cache_ram_info_buffer, sizeof cda->lu_cache_ram_info_buffer,
        [&](void* slot, uint32_t size) { return _OV_RequestLUCacheInfoBuffer(cda, 0, 3, slot, size) != 0; });
}

// Hands the caller a heap block to free, or null. It neither reads nor fills the cached
// erase_status of the area.
KV_API void* OV_GetEraseStatusBuffer(PCDA cda, uint16_t pd) {
    return read_erase_state(cda, pd, KV_SITE).data.release();
}

KV_API uint32_t OV_RequestEraseStatusBuffer(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!drive_erase(cda)) return 0;
    if (!kv::cda_valid(cda, kCDAWordBuffers, kValidEraseStatus)) {
        // Cleared before the read because the copy below may be shorter than the array; the drives
        // beyond it then read as 0 instead of keeping old states. After a failed read the array is
        // zero and its valid bit is still clear, so the next request tries again.
        std::memset(cda->erase_status, 0, sizeof cda->erase_status);
        const kv::Held buffer = read_erase_state(cda, 0xFFFF, KV_SITE);
        if (!buffer) return 0;
        const uint32_t held = buffer.size;
        const auto* state = reinterpret_cast<const ERASE_STATE*>(buffer.data.get());
        // The offset and total come from the controller; only bytes held are read.
        const uint32_t total = kv::min_of(state->dwTotalStructureLength, held);
        const uint32_t offset = state->wOffsetToPhysicalDriveEraseState;
        // Guards the unsigned subtraction below, which would wrap to a huge count if the offset
        // lay past the end. With a total of 100 and an offset of 40, at most 60 bytes are copied,
        // and fewer if erase_status is smaller.
        if (offset < total) {
            const uint32_t count = kv::min_of<uint32_t>(total - offset, sizeof cda->erase_status);
            std::memcpy(cda->erase_status, buffer.data.get() + offset, count);
        }
        // Set even if the offset left nothing to copy: the zeroed array then counts as the answer
        // until the bit is cleared.
        kv::cda_set_valid(cda, kCDAWordBuffers, kValidEraseStatus);
    }
    return 1;
}

KV_API void* OV_RequestCompleteSurfaceStatusBuffer(PCDA cda) { return kv::complete_surface_status(cda).data.release(); }

KV_API void* _OV_GetCompleteSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld) {
    return kv::complete_logical_drive_status(cda, ld, KV_SITE).data.release();
}

// Makes one read of exactly the size the caller asks for and does not look at the length the drive
// reports. _OV_GetCompleteSenseLogicalDriveStatusBuffer is the one that follows that length.
KV_API void* _OV_ReadSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld, uint32_t size) {
    if (!kv::ld_in_range(ld)) return nullptr;
    return read_heap(cda, BMIC_SENSE_LOGICAL_DRIVE_STATUS, 0, ld, size, kLogicalDriveStatusWhole.command_name);
}

KV_API void* _OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer(PCDA cda) {
    return kv::complete_managed_nvme_drives(cda).data.release();
}

KV_API void* _OV_ReadControllerNVMeMgmtDrivesBuffer(PCDA cda, uint32_t size) {
    // The address 1 repeats the one in kManagedNVMeDrivesWhole; change both together, or the two
    // readers will ask for different things.
    return read_heap(cda, BMIC_NVME_DRIVE_MANAGEMENT, 1, 0, size, kManagedNVMeDrivesWhole.command_name);
}

KV_API void* _OV_GetSenseSensorInfoBuffer(PCDA cda, uint32_t subcommand) {
    return kv::sensor_info(cda, subcommand).data.release();
}

KV_API void* OV_GetSenseSensorInfoBuffer(PCDA cda) { return _OV_GetSenseSensorInfoBuffer(cda, kSensorsAll); }
KV_API void* OV_GetSenseTemperatureSensorInfoBuffer(PCDA cda) {
    return _OV_GetSenseSensorInfoBuffer(cda, kSensorsTemperature);
}

KV_API void* OV_RequestSEPUBMBackplaneInfo(PCDA cda, uint32_t sep) {
    if (!kv::cda_ok(cda)) return nullptr;
    // The shared row is const, so the address is set in a local copy. Calls for different values
    // of sep therefore do not affect each other.
    kv::GrowingBuffer row = kSEPUBMBackplaneInfo;
    row.address = sep;
    return kv::read_growing_bmic(cda, row, 0, KV_SITE).data.release();
}

KV_API uint32_t OV_RequestNVMeSMARTData(PCDA cda, uint16_t pd, void* buffer) {
    if (!kv::cda_ok(cda) || !buffer) return 0;
    // Clears the buffer first, so a failed read leaves zeros instead of old bytes. No size is
    // passed in: the caller must supply at least kNVMeSMARTDataSize bytes.
    std::memset(buffer, 0, kNVMeSMARTDataSize);
    // The drive number goes into the top byte of the address: drive 3 gives 0x03000000. The cast
    // comes before the shift because a uint16_t would be promoted to int, and drive 128 or above
    // would then reach the sign bit.
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_NVME_SMART_DATA, static_cast<uint32_t>(pd) << 24,
                                    0, buffer, kNVMeSMARTDataSize)
               ? 1
               : 0;
}

KV_API uint32_t OV_RequestTotalBoardPower(PCDA cda, void* buffer, uint32_t size) {
    if (!kv::cda_ok(cda) || !buffer) return 0;
    std::memset(buffer, 0, size);
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_TOTAL_BOARD_POWER, 0, 0, buffer, size) ? 1 : 0;
}

// Gives the share of cache that may take writes, 0 to 100, or 255 when it cannot be told. 255 lies
// outside the percent range, so callers must test for it before using the number.
KV_API uint32_t _OV_GetControllerMaxWriteCachePercent(PCDA cda, uint32_t mode) {
    if (!kv::cda_ok(cda)) return 255;
    constexpr uint32_t kUnknown = 255;
    if (!OV_RequestSenseCacheConfigStatusBuffer(cda)) return kUnknown;
    const CACHE_CONFIG_STATUS& cache = cda->cache_config_status_buffer;
    // Besides ruling out a missing board, this keeps a total of 0 away from the division at the
    // end.
    if (cache.bBoardPresent == 0 || cache.wTotalMemorySize == 0) return kUnknown;
    const uint32_t total_cache_size = cache.wTotalMemorySize;
    const uint32_t non_battery_cache_size = cache.wNonBatteryBackedMemorySize;
    KV_ASSERT(total_cache_size >= non_battery_cache_size,
              "Total cache size (%u) is smaller than non-battery backed cache size (%u)", total_cache_size,
              non_battery_cache_size);
    // Mode 1 asks for the working copy: without write cache on unbacked memory
    // the whole cache may take writes.
    constexpr uint32_t kForEditing = 1;
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    // Decided before the sizes are compared, so the working copy's setting gives 100 even where
    // the sizes would lead to 255. Without a working copy, mode 1 gets the same computed answer as
    // other modes.
    if (mode == kForEditing && e && e->controller_nbwc == 0) return 100;
    if (total_cache_size < non_battery_cache_size) return kUnknown;
    // Multiplies before dividing to keep the fraction, then truncates: a total of 1000 with 200
    // unbacked gives 80, and 3 with 1 unbacked gives 66. The check above keeps the subtraction
    // from wrapping.
    return static_cast<uint8_t>((total_cache_size - non_battery_cache_size) * 100 / total_cache_size);
}

}  // extern "C"
