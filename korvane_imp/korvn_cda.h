// The controller data area: the host-allocated cache of one controller, its
// validity bits and the internal entry points of its lifecycle and loaders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvane.h"
#include "korvn_buffers.h"
#include "korvn_records.h"
#include "kv_reader.h"

constexpr uint32_t kCDASize = 964752;
constexpr uint32_t kCDASignature = 0xBAAAF000;
constexpr uint8_t CONTROLLER_FAMILY_PETRAL = 9;

struct EDITABLE_CONFIGURATION;

// Validity words: all eight are cleared together.
enum : uint32_t {
    kCDAWordBuffers = 0,  // cda_valid_flags: one bit per cached controller buffer
    kCDAWordRecords = 2,  // array configuration and descriptor lists
    kCDAWordDerived = 3,  // values computed from buffers
    kCDAValidityWords = 8,
};

// Bits of validity word 0, one per cached buffer.
enum : uint32_t {
    kValidIdentifyController = 1u << 0,
    kValidControllerParameters = 1u << 1,
    kValidSubsystemParameters = 1u << 2,
    kValidCacheConfigStatus = 1u << 3,
    kValidEncryptionPasswordRecovery = 1u << 5,
    kValidEncryptionBootPasswordStatus = 1u << 6,
    kValidEncryptionKeyManagerStatus = 1u << 7,
    kValidEncryptionRoleAttributes = 1u << 8,
    kValidEncryptionServerName = 1u << 9,
    kValidEncryptionIKekStatus = 1u << 10,
    kValidEncryptionKekCacheAttributes = 1u << 11,
    kValidEncryptionBootStatus = 1u << 12,
    kValidEncryptionFeatures = 1u << 13,
    kValidLUCacheRAMInfo = 1u << 14,
    kValidGetPowerMode = 1u << 15,
    kValidDefaultPowerMode = 1u << 16,
    kValidSurfaceStatus = 1u << 17,
    kValidEraseStatus = 1u << 18,
    kValidMNPStatus = 1u << 19,
    kValidStorageEnclosures = 1u << 20,
    kValidConnectorDefaultDiscovery = 1u << 21,
    kValidFeaturePages = 1u << 22,
    kValidExpansionAbility = 1u << 23,
    kValidRemoteVolumes = 1u << 24,
    kValidManufacturingData = 1u << 25,
    kValidOnlineFirmwareActivationStatus = 1u << 26,
    kValidOOBMessageInterface = 1u << 27,
    kValidConnectorPendingDiscovery = 1u << 28,
    kValidConnectorActiveDiscovery = 1u << 29,
    kValidManagedSEDStatus = 1u << 30,
    kValidMasterKeyIdentifier = 1u << 31,
};

// Bits of validity word 2 and word 3.
enum : uint32_t {
    kValidArrayConfiguration = 1u << 0,
    kValidFirstFreeLogicalDrive = 1u << 1,
    kValidLogicalDriveDescriptors = 1u << 2,
    kValidPhysicalDriveDescriptors = 1u << 3,
    // Set beside kValidArrayConfiguration when a configured logical drive could
    // not be loaded: the arrays may lack it, so nothing may write them whole.
    kArrayConfigurationPartial = 1u << 4,
    kValidReadCachePercent = 1u << 0,  // word 3
};

// Fields in order. The header words keep their natural alignment, the buffers
// are packed byte layouts placed right after one another.
struct CONTROLLER_DATA_AREA {
    uint32_t signature;
    SC_DEVICE_DESCRIPTOR* controller_descriptor;  // the area's own copy
    uint8_t controller_firmware_feature_version;  // family code 0-9, 0 = not initialized
    uint16_t array_summary_counters[6];
    uint16_t remote_volume_count;
    uint16_t first_free_logical_drive;
    uint8_t read_cache_percent;  // 255 unknown
    uint32_t cda_valid_flags[kCDAValidityWords];

    IDENTIFY_CONTROLLER identify_controller_buffer;
    CONTROLLER_PARAMETERS sense_controller_parameters_buffer;
    CACHE_CONFIG_STATUS cache_config_status_buffer;
    SUBSYSTEM_PARAMETERS sense_subsystem_parameters_buffer;
    MNP_STATUS mnp_status_buffer;
    SENSE_EXPANSION_ABILITY sense_expansion_ability_buffer;
    ENCRYPTION_PASSWORD_RECOVERY encryption_password_recovery_buffer;
    ENCRYPTION_BOOT_PASSWORD_STATUS encryption_boot_password_status_buffer;
    ENCRYPTION_KEY_MANAGER_STATUS encryption_key_manager_status_buffer;
    ENCRYPTION_IKEK_STATUS encryption_ikek_status_buffer;
    ENCRYPTION_SERVER_NAME encryption_server_name_buffer;
    ENCRYPTION_ROLE_ATTRIBUTES encryption_role_attributes_buffer;
    ENCRYPTION_KEK_CACHE_ATTRIBUTES encryption_kek_cache_attributes_buffer;
    ENCRYPTION_BOOT_STATUS encryption_boot_status_buffer;
    ENCRYPTION_FEATURES encryption_features_buffer;
    GET_POWER_MODE get_power_mode_buffer;
    uint8_t bDefaultPowerMode;
    SURFACE_STATUS surface_status_buffer;
    MANUFACTURING_DATA manufacturing_data_buffer;
    OOB_MESSAGE_INTERFACE oob_message_interface_buffer;
    LU_CACHE_RAM_INFO lu_cache_ram_info_buffer;
    ONLINE_FIRMWARE_ACTIVATION_STATUS online_firmware_activation_status_buffer;
    SENSE_FEATURE sense_feature;

    PhysicalDriveRecord pd_record_list[kMaxPhysicalDrivesSupported];
    LogicalDriveRecord ld_record_list[kMaxLogicalDrivesSupported];
    ArrayRecord array_record_list[kMaxArraysSupported];
    StorageEnclosureRecord se_record_list[kMaxStorageEnclosuresSupported];
    RemoteVolumeRecord remote_volume_record_list[kMaxRemoteVolumesSupported];
    uint16_t erase_status[kMaxPhysicalDrivesSupported];
    EDITABLE_CONFIGURATION* editable_configuration;
    uint64_t commit_error_mask;
    CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER connector_active_discovery_configuration_buffer;
    CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER connector_pending_discovery_configuration_buffer;
    CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER connector_default_discovery_configuration_buffer;
    MANAGED_SED_STATUS_BUFFER managed_sed_status_buffer;
    CDA_MASTER_KEY_IDENTIFIER master_key_identifier;
};

static_assert(sizeof(CONTROLLER_DATA_AREA) <= kCDASize, "the area must fit the block the host allocates");
static_assert(offsetof(CONTROLLER_DATA_AREA, signature) == 0);
#if UINTPTR_MAX == 0xFFFFFFFF
// Offsets other parts of the system read by number.
static_assert(offsetof(CONTROLLER_DATA_AREA, controller_descriptor) == 4);
static_assert(offsetof(CONTROLLER_DATA_AREA, controller_firmware_feature_version) == 8);
static_assert(offsetof(CONTROLLER_DATA_AREA, cda_valid_flags) == 28);
static_assert(offsetof(CONTROLLER_DATA_AREA, cda_valid_flags) + 4 * kCDAWordRecords == 36);
static_assert(offsetof(CONTROLLER_DATA_AREA, identify_controller_buffer) == 60);
static_assert(offsetof(CONTROLLER_DATA_AREA, sense_controller_parameters_buffer) == 1084);
static_assert(offsetof(CONTROLLER_DATA_AREA, cache_config_status_buffer) == 1444);
static_assert(offsetof(CONTROLLER_DATA_AREA, sense_subsystem_parameters_buffer) == 1956);
#endif

// ---- Internal entry points shared by the storage layer (hidden).
namespace kv {

// An area the host may hand us: not null and stamped by OV_InitializeCDA.
// Anything else gets the entry point's failure value.
inline bool cda_ok(const CONTROLLER_DATA_AREA* cda) { return cda != nullptr && cda->signature == kCDASignature; }

// The controller's descriptor, through which every command goes; null (and so
// nothing sent) for an area cda_ok refuses.
inline SC_DEVICE_DESCRIPTOR* controller_of(const CONTROLLER_DATA_AREA* cda) {
    return cda_ok(cda) ? cda->controller_descriptor : nullptr;
}

inline bool cda_valid(const CONTROLLER_DATA_AREA* cda, uint32_t word, uint32_t bits) {
    return (cda->cda_valid_flags[word] & bits) == bits;
}
inline void cda_set_valid(CONTROLLER_DATA_AREA* cda, uint32_t word, uint32_t bits) {
    cda->cda_valid_flags[word] |= bits;
}
inline void cda_clear_valid(CONTROLLER_DATA_AREA* cda, uint32_t word, uint32_t bits) {
    cda->cda_valid_flags[word] &= ~bits;
}

// A buffer kept until its bits in `flags` are cleared: until then each call
// clears the slot and has `read(slot, size)` fill it, and a read that succeeds
// sets the bits. True when the buffer is held.
template <class Flags, class Read>
bool load_once(Flags& flags, uint32_t bits, void* slot, uint32_t size, Read read) {
    if ((flags & bits) != bits) {
        std::memset(slot, 0, size);
        if (read(slot, size)) flags = static_cast<Flags>(flags | bits);
    }
    return (flags & bits) == bits;
}

// A controller buffer cached in the area under a bit of validity word 0. An
// unsupported buffer is not read; the answer is then whether it is cached.
template <class Read>
uint32_t cda_load(CONTROLLER_DATA_AREA* cda, uint32_t bit, bool supported, void* slot, uint32_t size, Read read) {
    if (!cda_ok(cda)) return 0;
    if (supported) load_once(cda->cda_valid_flags[kCDAWordBuffers], bit, slot, size, read);
    return cda_valid(cda, kCDAWordBuffers, bit) ? 1 : 0;
}

inline bool ld_in_range(uint32_t ld) {
    if (ld < kMaxLogicalDrivesSupported) return true;
    SC_DebugLog(1, 0, "error: Request for ld out of range");
    return false;
}

// Operations that change the controller and drop the cached buffers they
// changed (the writers of the update triples clear their own bits).
enum class CDAChange {
    kEncryptionConfigurationWritten,
    kConnectorRateChanged,
    kPowerModeChanged,
    kSurfaceStatusReset,
    kDriveEraseInfoRefreshed,
    kEnclosureFirmwareFlashed,
    kOnlineFirmwareActivationUpdated,
    kControllerFirmwareFlashed,
};
// Clears the validity bits the change makes stale.
void cda_note_change(CONTROLLER_DATA_AREA* cda, CDAChange change);

// Data byte `data_byte` of the slot of page/sub-page, or null when the slot
// table has no such page or the byte lies beyond the slot. Callers make sure the
// pages are loaded first.
const uint8_t* feature_page_data(const CONTROLLER_DATA_AREA* cda, uint8_t page, uint8_t sub_page, uint32_t data_byte);

// The whole of a buffer that says its own length, read with its row's BMIC
// command and drive index `index`; `first_size` 0 takes the row's.
Held read_growing_bmic(PCDA cda, const GrowingBuffer& b, uint16_t index, Site site, uint32_t first_size = 0);

// The heap buffers of OV_RequestCompleteSurfaceStatusBuffer,
// _OV_GetSenseSensorInfoBuffer and _OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer
// with the length that was allocated, so that no reader takes a length from
// the controller's bytes again. Assertion lines name those entry points.
Held complete_surface_status(PCDA cda);
Held sensor_info(PCDA cda, uint32_t subcommand);
Held complete_managed_nvme_drives(PCDA cda);

// A logical drive's whole LOGICAL_DRIVE_STATUS with the bytes it holds, which
// bound every offset into it.
Held complete_logical_drive_status(PCDA cda, uint16_t ld, Site site);

}  // namespace kv
