// Controller buffer loaders: the cached buffers of the controller data area and
// the heap readers for buffers that grow with the controller.
#include <cstring>

#include "korvn_cda.h"
#include "kv_base.h"

namespace {

// One cached controller buffer: where it lives, how it is read, what it needs.
struct CachedBuffer {
    uint32_t bit;  // in cda_valid_flags
    size_t slot;   // offset in the area
    uint32_t size;
    uint8_t command;
    uint32_t address;
    uint16_t (*drive_index)(PCDA);  // null: 0
    bool (*supported)(PCDA);        // null: always read
    const char* failure;            // level-1 text of a failed read, or null
    void (*check_length)(PCDA);     // after a good read, or null
};

uint8_t* slot_of(PCDA cda, const CachedBuffer& b) { return reinterpret_cast<uint8_t*>(cda) + b.slot; }

uint32_t load(PCDA cda, const CachedBuffer& b) {
    if (!kv::cda_ok(cda)) return 0;
    const bool supported = !b.supported || b.supported(cda);
    bool fresh = false;
    const uint32_t held = kv::cda_load(cda, b.bit, supported, slot_of(cda, b), b.size, [&](void* slot, uint32_t size) {
        const uint16_t index = b.drive_index ? b.drive_index(cda) : 0;
        fresh = _OV_BMICHelperReadBuffer(kv::controller_of(cda), b.command, b.address, index, slot, size) != 0;
        if (!fresh && b.failure) SC_DebugLog(1, 0, "%s", b.failure);
        return fresh;
    });
    if (fresh && b.check_length) b.check_length(cda);
    return held;
}

// Length fields larger than a slot never enlarge it: the first bytes are kept.
void identify_length(PCDA cda) {
    const uint32_t total = cda->identify_controller_buffer.dwTotalStructureLength;
    if (total > sizeof(IDENTIFY_CONTROLLER)) SC_DebugLog(2, 0, "Identify ctrl total struct len was %u\n", total);
}
void controller_parameters_length(PCDA cda) {
    if (cda->sense_controller_parameters_buffer.dwTotalStructureLength > sizeof(CONTROLLER_PARAMETERS))
        SC_DebugLog(2, 0, "Warning! CDA Sense Controller Parameters Buffer not large enough for controller\n");
}
void cache_config_length(PCDA cda) {
    if (cda->cache_config_status_buffer.dwTotalStructureLength > sizeof(CACHE_CONFIG_STATUS))
        SC_DebugLog(2, 0, "Failed to retrieve entire cache config status buffer\n");
}
void expansion_ability_length(PCDA cda) {
    if (cda->sense_expansion_ability_buffer.dwTotalStructureLength > sizeof(SENSE_EXPANSION_ABILITY))
        SC_DebugLog(2, 0, "Warning! CDA Sense Expansion Ability Buffer not large enough for controller\n");
}

bool power_modes(PCDA cda) { return OV_ControllerSupportsPowerModes(cda) != 0; }
bool default_power_mode(PCDA cda) { return OV_ControllerSupportsDefaultPowerMode(cda) != 0; }
bool expansion_ability(PCDA cda) { return OV_ControllerSupportsSenseExpansionAbility(cda) != 0; }
bool online_firmware_activation(PCDA cda) { return (OV_ControllerSupportsOnlineFirmwareActivation(cda) & 1) != 0; }
bool discovery_active(PCDA cda) { return (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & 0x1) != 0; }
bool discovery_pending(PCDA cda) { return (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & 0x2) != 0; }
bool discovery_default(PCDA cda) { return (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & 0x8) != 0; }
bool lu_cache(PCDA cda) { return (OV_ControllerSupportsLUCache(cda) & 1) != 0; }
bool drive_erase(PCDA cda) { return OV_ControllerSupportsPhysicalDriveErase(cda) != 0; }

uint16_t oem_index(PCDA cda) { return static_cast<uint16_t>((_OV_GetControllerOEMID(cda) & 0xFF) << 8); }

#define KV_SLOT(member) offsetof(CONTROLLER_DATA_AREA, member), sizeof(CONTROLLER_DATA_AREA::member)

const CachedBuffer kIdentifyController{kValidIdentifyController, KV_SLOT(identify_controller_buffer),
                                       BMIC_IDENTIFY_CONTROLLER, 0, nullptr, nullptr, "Failed id ctrl\n",
                                       identify_length};
const CachedBuffer kControllerParameters{kValidControllerParameters, KV_SLOT(sense_controller_parameters_buffer),
                                         BMIC_SENSE_CONTROLLER_PARAMETERS, 0, nullptr, nullptr, nullptr,
                                         controller_parameters_length};
const CachedBuffer kSubsystemParameters{kValidSubsystemParameters, KV_SLOT(sense_subsystem_parameters_buffer),
                                        BMIC_SENSE_SUBSYSTEM_PARAMETERS, 0, nullptr, nullptr, nullptr, nullptr};
const CachedBuffer kCacheConfigStatus{kValidCacheConfigStatus, KV_SLOT(cache_config_status_buffer),
                                      BMIC_SENSE_CACHE_CONFIGURATION, 0, nullptr, nullptr, nullptr,
                                      cache_config_length};
const CachedBuffer kGetPowerMode{kValidGetPowerMode, KV_SLOT(get_power_mode_buffer), BMIC_POWER_MODE, 1,
                                 nullptr, power_modes, nullptr, nullptr};
const CachedBuffer kDefaultPowerMode{kValidDefaultPowerMode, KV_SLOT(bDefaultPowerMode), BMIC_POWER_MODE, 3,
                                     nullptr, default_power_mode, nullptr, nullptr};
const CachedBuffer kSurfaceStatus{kValidSurfaceStatus, KV_SLOT(surface_status_buffer), BMIC_SENSE_SURFACE_STATUS,
                                  0, nullptr, nullptr, nullptr, nullptr};
const CachedBuffer kMNPStatus{kValidMNPStatus, KV_SLOT(mnp_status_buffer), BMIC_SENSE_MNP_STATUS, 0, nullptr,
                              nullptr, nullptr, nullptr};
const CachedBuffer kConnectorDefault{kValidConnectorDefaultDiscovery,
                                     KV_SLOT(connector_default_discovery_configuration_buffer),
                                     BMIC_CONNECTOR_DISCOVERY_CONFIGURATION, 3, nullptr, discovery_default,
                                     "Failed to get connector default discovery configuration buffer\n", nullptr};
const CachedBuffer kExpansionAbility{kValidExpansionAbility, KV_SLOT(sense_expansion_ability_buffer),
                                     BMIC_SENSE_EXPANSION_ABILITY, 0, nullptr, expansion_ability, nullptr,
                                     expansion_ability_length};
const CachedBuffer kManufacturingData{kValidManufacturingData, KV_SLOT(manufacturing_data_buffer),
                                      BMIC_SENSE_MANUFACTURING_DATA, 1, oem_index, nullptr,
                                      "Failed get manufacturing data\n", nullptr};
const CachedBuffer kOnlineFirmwareActivation{kValidOnlineFirmwareActivationStatus,
                                             KV_SLOT(online_firmware_activation_status_buffer),
                                             BMIC_ONLINE_FIRMWARE_ACTIVATION, 3, nullptr,
                                             online_firmware_activation, "Failed to get ofa status\n", nullptr};
const CachedBuffer kOOBMessageInterface{kValidOOBMessageInterface, KV_SLOT(oob_message_interface_buffer),
                                        BMIC_OOB_CONFIGURATION, 0x60000, nullptr, nullptr, nullptr, nullptr};
const CachedBuffer kConnectorPending{kValidConnectorPendingDiscovery,
                                     KV_SLOT(connector_pending_discovery_configuration_buffer),
                                     BMIC_CONNECTOR_DISCOVERY_CONFIGURATION, 1, nullptr, discovery_pending,
                                     "Failed to get pending discovery configuration buffer\n", nullptr};
const CachedBuffer kConnectorActive{kValidConnectorActiveDiscovery,
                                    KV_SLOT(connector_active_discovery_configuration_buffer),
                                    BMIC_CONNECTOR_DISCOVERY_CONFIGURATION, 0, nullptr, discovery_active,
                                    "Failed to get connector active discovery configuration buffer\n", nullptr};

#undef KV_SLOT

// Sizes computed from what a controller reports: one command carries at most
// 0xFFFF bytes, so anything larger is refused before memory is taken.
bool carriable(uint64_t size, const char* what) {
    const bool ok = size <= kMaxBMICTransferLength;
    KV_ASSERT_TEXT(ok, "size <= kMaxBMICTransferLength", "%s reports %llu bytes, more than one command carries",
                   what, static_cast<unsigned long long>(size));
    return ok;
}

// A heap buffer handed out holds at least the bytes its own length field
// counts: a reply that grew after it was sized has the field cut to what is held.
void limit_u32_field(uint8_t* buffer, uint32_t offset, uint32_t bias, uint32_t held) {
    const uint32_t value = kv::get_le32(buffer + offset);
    if (static_cast<uint64_t>(value) + bias > held) kv::put_le32(buffer + offset, held - bias);
}

// A zeroed heap block read with one BMIC command; null on either failure.
// `command_name` names the command in the line of a failed allocation.
uint8_t* read_heap(PCDA cda, uint8_t command, uint32_t address, uint16_t index, uint32_t size,
                   const char* command_name) {
    if (!kv::cda_ok(cda)) return nullptr;
    auto buffer = kv::OvPtr<uint8_t>(static_cast<uint8_t*>(kv::alloc_zeroed(size)));
    if (!buffer) {
        SC_DebugLog(1, 0, "Failed to allocate buffer of %u bytes for %s\n", size, command_name);
        return nullptr;
    }
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), command, address, index, buffer.get(), size))
        return nullptr;
    return buffer.release();
}

// Buffers read once with a first size and again with the size their own
// length field gives.
struct CompleteBuffer {
    const char* name;
    uint8_t command;
    const char* command_name;
    uint32_t address;
    uint32_t first_size;
    uint32_t length_offset;  // u32 length field
    uint32_t length_bias;    // bytes the whole buffer has beyond the field's value
    void (*log_grow)(const CompleteBuffer& b, uint32_t field);
};

// The trace line of a buffer that outgrew its first read, by what its field counts.
void grew_total(const CompleteBuffer& b, uint32_t total) {
    SC_DebugLog(3, 0, "%s total structure length (%u bytes) is more than initial buffer size (%u bytes)\n", b.name,
                total, b.first_size);
}
void grew_following(const CompleteBuffer& b, uint32_t bytes) {
    SC_DebugLog(3, 0, "%s dwBytesThatFollow (%u bytes) is greater than 0\n", b.name, bytes);
}

uint8_t* read_complete(PCDA cda, const CompleteBuffer& b, uint16_t index) {
    kv::OvPtr<uint8_t> first(read_heap(cda, b.command, b.address, index, b.first_size, b.command_name));
    if (!first) return nullptr;
    const uint32_t field = kv::get_le32(first.get() + b.length_offset);
    const uint64_t whole = static_cast<uint64_t>(field) + b.length_bias;
    if (whole <= b.first_size) return first.release();
    b.log_grow(b, field);
    first.reset();
    if (!carriable(whole, b.name)) return nullptr;
    const uint32_t size = static_cast<uint32_t>(whole);
    uint8_t* buffer = read_heap(cda, b.command, b.address, index, size, b.command_name);
    if (buffer) limit_u32_field(buffer, b.length_offset, b.length_bias, size);
    return buffer;
}

const CompleteBuffer kSurfaceStatusWhole{
    "SURFACE_STATUS", BMIC_SENSE_SURFACE_STATUS, "BMIC_SENSE_SURFACE_STATUS", 0, kSurfaceStatusFixedSize,
    offsetof(SURFACE_STATUS, dwTotalStructureLength), 0, grew_total};

const CompleteBuffer kLogicalDriveStatusWhole{
    "LOGICAL_DRIVE_STATUS", BMIC_SENSE_LOGICAL_DRIVE_STATUS, "BMIC_SENSE_LOGICAL_DRIVE_STATUS", 0,
    kLogicalDriveStatusFixedSize, offsetof(LOGICAL_DRIVE_STATUS, dwTotalStructureLength), 0, grew_total};

const CompleteBuffer kManagedNVMeDrivesWhole{
    "CTRL_MANAGED_NVME_DRIVE_INFO_LIST", BMIC_NVME_DRIVE_MANAGEMENT, "BMIC_NVME_DRIVE_MANAGEMENT", 1,
    sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST), offsetof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST, dwBytesThatFollow),
    sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST), grew_following};

// The whole ERASE_STATE and the bytes allocated for it.
uint8_t* read_erase_state(PCDA cda, uint16_t pd, uint32_t& held) {
    if (!kv::cda_ok(cda)) return nullptr;
    const uint32_t drives = pd == 0xFFFF ? kMaxPhysicalDrivesSupported : pd + 1u;
    const uint32_t first_size = kEraseStateFixedSize + 2 * drives;
    kv::OvPtr<uint8_t> buffer(static_cast<uint8_t*>(kv::alloc_zeroed(first_size)));
    if (!buffer) {
        SC_DebugLog(1, 0, "Failed to allocate ERASE STATE buffer\n");
        return nullptr;
    }
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_ERASE_STATUS, 0, 0, buffer.get(),
                                  first_size))
        return nullptr;

    const auto* erase_status_buffer = reinterpret_cast<const ERASE_STATE*>(buffer.get());
    KV_ASSERT(erase_status_buffer->wMaximumPhysicalDevicesSupported <= kMaxPhysicalDrivesSupported,
              "Erase status buffer supports more pd entries than we support");
    KV_ASSERT(erase_status_buffer->wMaximumLogicalDevicesSupported <= kMaxLogicalDrivesSupported,
              "Erase status buffer supports more ld entries than we support");
    KV_ASSERT(erase_status_buffer->dwTotalStructureLength > 0, "Failed to get buffer size for ERASE_STATE");

    const uint32_t total = erase_status_buffer->dwTotalStructureLength;
    if (total == 0) return nullptr;
    if (total <= first_size) {
        held = first_size;
        return buffer.release();
    }
    buffer.reset();
    if (!carriable(total, "ERASE_STATE")) return nullptr;
    buffer.reset(static_cast<uint8_t*>(kv::alloc_zeroed(total)));
    if (!buffer) return nullptr;
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_ERASE_STATUS, 0, 0, buffer.get(), total))
        return nullptr;
    limit_u32_field(buffer.get(), offsetof(ERASE_STATE, dwTotalStructureLength), 0, total);
    held = total;
    return buffer.release();
}

constexpr uint32_t kSensorsTemperature = 1;

}  // namespace

extern "C" {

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
KV_API uint32_t OV_RequestConnectorActiveDiscoveryConfigurationBuffer(PCDA cda) {
    return load(cda, kConnectorActive);
}

KV_API uint32_t _OV_RequestLUCacheInfoBuffer(PCDA cda, uint32_t ld, uint32_t subcommand, void* buffer,
                                             uint32_t size) {
    if (!kv::cda_ok(cda) || !kv::ld_in_range(ld)) return 0;
    if (!lu_cache(cda)) return 0;
    const uint32_t address = (subcommand << 16) | (ld & 0xFFFF);
    const uint32_t success =
        _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_CACHE_CONFIGURATION, address, 1, buffer, size);
    KV_ASSERT(success, "SENSE CACHE CONFIG STATUS Failed: ld:%u, subcmd:%u\n", ld, subcommand);
    return success ? 1 : 0;
}

KV_API uint32_t OV_RequestLUCacheRAMInfoBuffer(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    return kv::cda_load(
        cda, kValidLUCacheRAMInfo, lu_cache(cda), &cda->lu_cache_ram_info_buffer, sizeof cda->lu_cache_ram_info_buffer,
        [&](void* slot, uint32_t size) { return _OV_RequestLUCacheInfoBuffer(cda, 0, 3, slot, size) != 0; });
}

KV_API void* OV_GetEraseStatusBuffer(PCDA cda, uint16_t pd) {
    uint32_t held = 0;
    return read_erase_state(cda, pd, held);
}

KV_API uint32_t OV_RequestEraseStatusBuffer(PCDA cda) {
    if (!kv::cda_ok(cda) || !drive_erase(cda)) return 0;
    if (!kv::cda_valid(cda, kCDAWordBuffers, kValidEraseStatus)) {
        std::memset(cda->erase_status, 0, sizeof cda->erase_status);
        uint32_t held = 0;
        kv::OvPtr<uint8_t> buffer(read_erase_state(cda, 0xFFFF, held));
        if (!buffer) return 0;
        const auto* state = reinterpret_cast<const ERASE_STATE*>(buffer.get());
        // The offset and total come from the controller; only bytes held are read.
        const uint32_t total = kv::min_of(state->dwTotalStructureLength, held);
        const uint32_t offset = state->wOffsetToPhysicalDriveEraseState;
        if (offset < total) {
            const uint32_t count = kv::min_of<uint32_t>(total - offset, sizeof cda->erase_status);
            std::memcpy(cda->erase_status, buffer.get() + offset, count);
        }
        kv::cda_set_valid(cda, kCDAWordBuffers, kValidEraseStatus);
    }
    return 1;
}

KV_API void* OV_RequestCompleteSurfaceStatusBuffer(PCDA cda) {
    return read_complete(cda, kSurfaceStatusWhole, 0);
}

KV_API void* _OV_GetCompleteSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld) {
    if (!kv::ld_in_range(ld)) return nullptr;
    return read_complete(cda, kLogicalDriveStatusWhole, ld);
}

KV_API void* _OV_ReadSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld, uint32_t size) {
    if (!kv::ld_in_range(ld)) return nullptr;
    return read_heap(cda, BMIC_SENSE_LOGICAL_DRIVE_STATUS, 0, ld, size, kLogicalDriveStatusWhole.command_name);
}

KV_API void* _OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer(PCDA cda) {
    return read_complete(cda, kManagedNVMeDrivesWhole, 0);
}

KV_API void* _OV_ReadControllerNVMeMgmtDrivesBuffer(PCDA cda, uint32_t size) {
    return read_heap(cda, BMIC_NVME_DRIVE_MANAGEMENT, 1, 0, size, kManagedNVMeDrivesWhole.command_name);
}

KV_API void* _OV_GetSenseSensorInfoBuffer(PCDA cda, uint32_t subcommand) {
    if (!kv::cda_ok(cda)) return nullptr;
    constexpr uint32_t kFixed = sizeof(SENSE_SENSORS_INFO_FIXED);
    uint32_t total_buffer_size = kFixed + kDefaultSensorCount * sizeof(SENSOR_INFO);
    kv::OvPtr<uint8_t> return_buffer(static_cast<uint8_t*>(kv::alloc_zeroed(total_buffer_size)));
    KV_ASSERT_TEXT(return_buffer, "return_buffer != NULL", "Failed to allocate SENSE_SENSORS_INFO_FIXED buffer");
    if (!return_buffer) return nullptr;

    const uint16_t index = static_cast<uint16_t>(subcommand << 8);
    bool success = _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_SENSORS_INFO, 0, index,
                                            return_buffer.get(), total_buffer_size);
    if (!success) {
        if (subcommand == kSensorsTemperature)
            KV_ASSERT((success || (subcommand == 0)), "Failed to get sensor status buffer");
        return nullptr;
    }

    auto count_of = [&] { return reinterpret_cast<const SENSE_SENSORS_INFO_FIXED*>(return_buffer.get())->number_of_sensors; };
    const uint32_t reported = count_of();
    if (reported > kDefaultSensorCount) {
        SC_DebugLog(2, 0, "Detected more than %u sensors, increase default sensors count\n", kDefaultSensorCount);
        return_buffer.reset();
        const uint64_t wanted = kFixed + static_cast<uint64_t>(reported) * sizeof(SENSOR_INFO);
        if (!carriable(wanted, "SENSE_SENSORS_INFO")) return nullptr;
        total_buffer_size = static_cast<uint32_t>(wanted);
        return_buffer.reset(static_cast<uint8_t*>(kv::alloc_zeroed(total_buffer_size)));
        KV_ASSERT_TEXT(return_buffer, "return_buffer != ((void *)0)", "Failed to realloc SenseInfo");
        if (!return_buffer) return nullptr;
        success = _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_SENSORS_INFO, 0, index,
                                           return_buffer.get(), total_buffer_size);
        KV_ASSERT(success, "Failed to get sensor status buffer (on resized attempt)");
        if (!success) return nullptr;
        KV_ASSERT_TEXT(count_of() == reported,
                       "return_buffer->number_of_sensors == ((total_buffer_size-sizeof(SENSE_SENSORS_INFO_FIXED))/"
                       "sizeof(SENSOR_INFO))",
                       "Failed to get sensor data for all sensors on last attempt");
    }
    // Counted in 64 bits: a count near 2^32 must not wrap into a small size.
    const bool fits = kFixed + static_cast<uint64_t>(count_of()) * sizeof(SENSOR_INFO) <= total_buffer_size;
    KV_ASSERT_TEXT(fits,
                   "return_buffer->number_of_sensors * sizeof(SENSOR_INFO) + sizeof(SENSE_SENSORS_INFO_FIXED) <= "
                   "total_buffer_size",
                   "Sense sensor info overflow");
    if (!fits) return nullptr;
    return return_buffer.release();
}

KV_API void* OV_GetSenseSensorInfoBuffer(PCDA cda) { return _OV_GetSenseSensorInfoBuffer(cda, 0); }
KV_API void* OV_GetSenseTemperatureSensorInfoBuffer(PCDA cda) {
    return _OV_GetSenseSensorInfoBuffer(cda, kSensorsTemperature);
}

KV_API void* OV_RequestSEPUBMBackplaneInfo(PCDA cda, uint32_t sep) {
    if (!kv::cda_ok(cda)) return nullptr;
    constexpr uint32_t kHeader = sizeof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER);
    kv::OvPtr<uint8_t> return_buffer(static_cast<uint8_t*>(kv::alloc_zeroed(kHeader)));
    KV_ASSERT_TEXT(return_buffer, "return_buffer != NULL", "Failed to allocate SENSE_SEP_UBM_BACKPLANE_INFO_HEADER buffer");
    if (!return_buffer) return nullptr;
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_SEP_UBM_BACKPLANE_INFO, sep, 0,
                                  return_buffer.get(), kHeader))
        return nullptr;
    const auto* header = reinterpret_cast<const SENSE_SEP_UBM_BACKPLANE_INFO_HEADER*>(return_buffer.get());
    if (header->bNumberOfBackplanes == 0 || header->wPageLength < 5) return return_buffer.release();

    const uint32_t size = kHeader + header->wPageLength;
    return_buffer.reset(static_cast<uint8_t*>(kv::alloc_zeroed(size)));
    KV_ASSERT_TEXT(return_buffer, "return_buffer != ((void *)0)",
                   "Failed to realloc SENSE_SEP_UBM_BACKPLANE_INFO_HEADER buffer");
    if (!return_buffer) return nullptr;
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_SEP_UBM_BACKPLANE_INFO, sep, 0,
                                  return_buffer.get(), size))
        return nullptr;
    // A second reply that claims more than was read is cut to what is held.
    auto* grown = reinterpret_cast<SENSE_SEP_UBM_BACKPLANE_INFO_HEADER*>(return_buffer.get());
    if (kHeader + grown->wPageLength > size) grown->wPageLength = static_cast<uint16_t>(size - kHeader);
    return return_buffer.release();
}

KV_API uint32_t OV_RequestNVMeSMARTData(PCDA cda, uint16_t pd, void* buffer) {
    constexpr uint32_t kSmartSize = 1024;
    if (!kv::cda_ok(cda) || !buffer) return 0;
    std::memset(buffer, 0, kSmartSize);
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_NVME_SMART_DATA,
                                    static_cast<uint32_t>(pd) << 24, 0, buffer, kSmartSize)
               ? 1
               : 0;
}

KV_API uint32_t OV_RequestTotalBoardPower(PCDA cda, void* buffer, uint32_t size) {
    if (!kv::cda_ok(cda) || !buffer) return 0;
    std::memset(buffer, 0, size);
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_TOTAL_BOARD_POWER, 0, 0, buffer, size)
               ? 1
               : 0;
}

KV_API uint32_t _OV_GetControllerMaxWriteCachePercent(PCDA cda, uint32_t mode) {
    if (!kv::cda_ok(cda)) return 255;
    constexpr uint32_t kUnknown = 255;
    if (!OV_RequestSenseCacheConfigStatusBuffer(cda)) return kUnknown;
    const CACHE_CONFIG_STATUS& cache = cda->cache_config_status_buffer;
    if (cache.bBoardPresent == 0 || cache.wTotalMemorySize == 0) return kUnknown;
    const uint32_t total_cache_size = cache.wTotalMemorySize;
    const uint32_t non_battery_cache_size = cache.wNonBatteryBackedMemorySize;
    KV_ASSERT(total_cache_size >= non_battery_cache_size,
              "Total cache size (%u) is smaller than non-battery backed cache size (%u)", total_cache_size,
              non_battery_cache_size);
    // Mode 1 asks on behalf of an editable configuration; until that exists
    // it takes the same quotient as every other mode.
    (void)mode;
    if (total_cache_size < non_battery_cache_size) return kUnknown;
    return static_cast<uint8_t>((total_cache_size - non_battery_cache_size) * 100 / total_cache_size);
}

}  // extern "C"
