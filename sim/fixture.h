// Controller buffers of the simulated controller for the controller data area:
// IDENTIFY_CONTROLLER, CONTROLLER_PARAMETERS, CACHE_CONFIG_STATUS, the feature
// pages and the other buffers the loaders read, laid out field by field from
// their documented offsets (never from the library's structs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "sim.h"

namespace sim::fixture {

// BMIC command codes the library sends.
namespace cmd {
constexpr uint8_t kIdentifyLogicalDrive = 0x10;
constexpr uint8_t kIdentifyController = 0x11;
constexpr uint8_t kSenseLogicalDriveStatus = 0x12;
constexpr uint8_t kIdentifyPhysicalDrive = 0x15;
constexpr uint8_t kEncryption = 0x1E;
constexpr uint8_t kNVMeDriveManagement = 0x48;
constexpr uint8_t kSenseConfiguration = 0x50;
constexpr uint8_t kSetConfiguration = 0x51;
constexpr uint8_t kChangeConfiguration = 0x54;
constexpr uint8_t kSenseOriginalConfiguration = 0x55;
constexpr uint8_t kLabelLogicalDrive = 0x57;
constexpr uint8_t kSenseExpansionAbility = 0x59;
constexpr uint8_t kSenseSEPUBMBackplaneInfo = 0x5C;
constexpr uint8_t kSenseMirrorDrivePairInfo = 0x5D;
constexpr uint8_t kJoinSplitMirror = 0x5E;
constexpr uint8_t kSetSurfaceDelay = 0x60;
constexpr uint8_t kSenseFeaturePages = 0x61;
constexpr uint8_t kSetMNPDelay = 0x62;
constexpr uint8_t kSetControllerParameters = 0x63;
constexpr uint8_t kSenseControllerParameters = 0x64;
constexpr uint8_t kSenseBusParameters = 0x65;
constexpr uint8_t kSenseSubsystemParameters = 0x66;
constexpr uint8_t kClearConfiguration = 0x6E;
constexpr uint8_t kSenseSurfaceStatus = 0x70;
constexpr uint8_t kSenseMNPStatus = 0x72;
constexpr uint8_t kSenseSensorsInfo = 0x78;
constexpr uint8_t kOOBConfiguration = 0x80;
constexpr uint8_t kSenseManufacturingData = 0x82;
constexpr uint8_t kConnectorDiscoveryConfiguration = 0x83;
constexpr uint8_t kSenseNVMeSMARTData = 0xAA;
constexpr uint8_t kSenseBackupPowerSource = 0xBF;  // controller report
constexpr uint8_t kSetCacheConfiguration = 0xC0;
constexpr uint8_t kSenseCacheConfiguration = 0xC1;
constexpr uint8_t kOnlineFirmwareActivation = 0xD4;
constexpr uint8_t kSenseEraseStatus = 0xE5;
constexpr uint8_t kManagedSED = 0xE8;
constexpr uint8_t kSPDM = 0xEB;
constexpr uint8_t kSenseTotalBoardPower = 0xED;
constexpr uint8_t kPowerMode = 0xEE;
}  // namespace cmd

// Documented offsets, by buffer.
namespace identify {  // IDENTIFY_CONTROLLER
constexpr size_t kSize = 1024;
constexpr size_t kShortRAMFirmwareRev = 5;
constexpr size_t kSwappedCableFlags = 30, kMoreSwappedCableFlags = 114, kYetMoreSwappedCableFlags = 234;
constexpr size_t kRAID6Support = 117;
constexpr size_t kFeaturesSupported = 118;  // 11 bytes
constexpr size_t kMoreControllerFlags = 145;
constexpr size_t kMaximumLogicalDevicesSupported = 152;
constexpr size_t kExtendedLogicalUnitCount = 154;
constexpr size_t kMaximumPhysicalDevicesSupported = 156;
constexpr size_t kMaximumPhysicalDrivesPerLogicalUnit = 158;
constexpr size_t kEnclosureCount = 160;
constexpr size_t kOffsetToExtendedDrivePresentMap = 162;
constexpr size_t kOffsetToExtendedNonDiskMap = 166;
constexpr size_t kYetMoreControllerFlags = 184;
constexpr size_t kMaximumSafeFullStripeSizeMB = 192;
constexpr size_t kTotalStructureLength = 196;
constexpr size_t kMaximumRAID01StripeSize = 228, kMaximumRAID45StripeSize = 230, kMaximumRAID6StripeSize = 232;
constexpr size_t kFixedStructureLength = 240;
constexpr size_t kEvenMoreControllerFlags = 268;
constexpr size_t kEncryptionStatus = 282;
constexpr size_t kExtraControllerFlags = 286;
constexpr size_t kPCIEGeneration = 290;
constexpr size_t kCurrentControllerMode = 292;
constexpr size_t kFWTag = 325;
constexpr size_t kPCIDeviceID = 365;
constexpr size_t kPCIVendorID = 367;
constexpr size_t kMinRAID01StripSize = 385, kMinParityStripSize = 387;
constexpr size_t kManagedSEDModeStatus = 540;
constexpr uint32_t kFixedFieldsLengthBit = 1u << 20;  // dwYetMoreControllerFlags
constexpr uint32_t kFeaturePagesBit = 1u << 31;       // dwEvenMoreControllerFlags
}  // namespace identify
namespace controller_parameters {
constexpr size_t kSize = 360;
constexpr size_t kQueueDepth = 6, kRebuildPriority = 14, kBypassLimit = 224;
constexpr size_t kNVRAMFlags = 123;
constexpr size_t kDriveConfigurationFlags = 125;
constexpr uint8_t kPredictiveSpareActivation = 0x80;  // in kDriveConfigurationFlags
constexpr size_t kTotalStructureLength = 188;
constexpr size_t kConnectorMode = 207;  // one byte per connector number
}  // namespace controller_parameters
namespace subsystem_parameters {
constexpr size_t kSize = 1744;
constexpr size_t kInternalPortCount = 492, kExternalPortCount = 493;
// PHYSICAL_PORT_INFO entries: qwControllerPhyMap, then sPhysicalPort (2 characters).
constexpr size_t kInternalPorts = 496, kExternalPorts = 592, kPortSize = 12;
constexpr size_t kPhyMap = 0, kPhysicalPort = 8;
// ADDITIONAL_PHYSICAL_PORT_INFO entries.
constexpr size_t kInternalAdditionalPorts = 708, kExternalAdditionalPorts = 964, kAdditionalPortSize = 32;
constexpr size_t kSASAddress = 0, kConnectionNumber = 8, kConnectionMode = 9, kConnModeSupport = 10;
constexpr size_t kConnPhyRateLimit = 11, kPortFlags = 12, kActivePhyMap = 13;
constexpr size_t kCurrentPCIeRateLimit = 21, kPendingPCIeRateLimit = 22;
// 8 names of 8 characters each.
constexpr size_t kLongConnectorNameInternal = 1584, kLongConnectorNameExternal = 1648, kLongConnectorNameSize = 8;
}  // namespace subsystem_parameters
namespace cache_config_status {
constexpr size_t kSize = 512;
constexpr size_t kDisableFlag = 8, kCacheConfigurationFlags = 15, kTotalStructureLength = 16;
constexpr size_t kCacheStatus = 32, kCacheDisableCode = 36, kTotalMemorySize = 38, kBatteryCount = 40;
constexpr size_t kBatteryStatus = 42, kFailedBatteries = 208, kBoardPresent = 210, kOstrevanelByte2 = 250;
constexpr size_t kNonBatteryBackedMemorySize = 218;
constexpr size_t kCacheSupportFlags = 230;
}  // namespace cache_config_status
namespace surface_status {
constexpr size_t kFixedSize = 6904;
constexpr size_t kTotalStructureLength = 1422;
}  // namespace surface_status
namespace expansion_ability {
constexpr size_t kSize = 118;
constexpr size_t kTotalStructureLength = 44, kFixedStructureLength = 48;
constexpr size_t kQueuedTransformationCount = 53;  // read when the fixed part reaches it
}  // namespace expansion_ability
namespace erase_state {
constexpr size_t kFixedSize = 664;
constexpr size_t kOffsetToPhysicalDriveEraseState = 0;  // u32
constexpr size_t kMaximumPhysicalDevicesSupported = 8;
constexpr size_t kMaximumLogicalDevicesSupported = 10;
constexpr size_t kTotalStructureLength = 12;
}  // namespace erase_state
namespace discovery_configuration {  // CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER
constexpr size_t kSize = 98;
constexpr size_t kConnectorCount = 0, kConnectorStructSize = 1;
constexpr size_t kEntries = 2, kEntrySize = 6;  // 16 entries, by connector number
constexpr size_t kDiscoveryProtocol = 0, kLinkWidth = 2;
}  // namespace discovery_configuration
namespace sensors {
constexpr size_t kFixedSize = 12;  // number_of_sensors (u32 at 0), then 47-byte entries
constexpr size_t kEntrySize = 47;
}  // namespace sensors
namespace power_mode {  // the buffer of kPowerModeAddress
constexpr size_t kWarningMap = 8;
}  // namespace power_mode
namespace ubm {
constexpr size_t kHeaderSize = 4;  // entry count at 1, u16 data length at 2
}

// Keys (address, drive index) of the cached buffers.
constexpr uint32_t kPowerModeAddress = 1;
constexpr uint32_t kDefaultPowerModeAddress = 3;
constexpr uint32_t kSetSurvivalModeAddress = 2;  // BMIC 0xEE written, not cached
constexpr uint32_t kLUCacheRAMInfoAddress = 0x30000;
constexpr uint16_t kLUCacheIndex = 1;
constexpr uint32_t kOnlineFirmwareActivationAddress = 3;
constexpr uint32_t kOOBMessageInterfaceAddress = 0x60000;
constexpr uint32_t kManufacturingDataAddress = 1;
constexpr uint32_t kDiscoveryActive = 0, kDiscoveryPending = 1, kDiscoveryDefault = 3;
constexpr uint32_t kAllFeaturePages = 0xFFFF0000;

// The reply of BMIC 0x61: two bytes, the u16 length of the entries, then the
// entries {page, sub-page, u16 data length, data}.
struct FeaturePages {
    Bytes entries;
    std::optional<uint16_t> total;  // replaces the length field when set
    Bytes lead{0, 0};               // bytes 0-1

    FeaturePages& page(uint8_t page, uint8_t sub_page, const Bytes& data);
    // An entry whose length field says `length` whatever data follows.
    FeaturePages& entry(uint8_t page, uint8_t sub_page, uint16_t length, const Bytes& data);
    FeaturePages& raw(const Bytes& bytes);
    Bytes reply() const;
};

// `size` data bytes, zero but for the given {data byte, value} pairs.
Bytes page_data(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> bytes = {});

// The pages of the default controller: every gate of the loaders open, and
// RAID levels 0, 1 (with 1+0), 5 and 6.
FeaturePages default_feature_pages();

// One connector's fields in SUBSYSTEM_PARAMETERS.
struct Port {
    uint64_t phy_map = 0;
    std::string port = "";       // 2 characters
    std::string long_name = "";  // 8 characters
    uint8_t sas[8] = {};
    uint8_t number = 0, mode = 0, mode_support = 0, phy_rate = 0, flags = 0;
    uint64_t active_phy_map = 0;
    uint8_t pcie_rate = 0, pending_pcie_rate = 0;
};
// Entry i (0-7) of the internal or external connectors.
void put_port(Buffer& subsystem_parameters, bool external, uint8_t i, const Port& p);
void put_counts(Buffer& subsystem_parameters, uint8_t internal, uint8_t external);

// The default controller's connectors, by index (internal ones first): two
// internal connectors of eight phys and one external of four, all at 12 Gbps,
// in RAID mode and able to take each mode; numbers follow the indexes.
constexpr uint8_t kDefaultInternalPorts = 2, kDefaultExternalPorts = 1;
Port default_port(uint8_t index);

// The buffers of one controller, by key, ready to be edited field by field.
class ControllerFixture {
public:
    explicit ControllerFixture(Target& target) : t_(target) {}

    Buffer& identify() { return t_.bmic_buffer(cmd::kIdentifyController); }
    Buffer& controller_parameters() { return t_.bmic_buffer(cmd::kSenseControllerParameters); }
    Buffer& subsystem_parameters() { return t_.bmic_buffer(cmd::kSenseSubsystemParameters); }
    Buffer& cache_config_status() { return t_.bmic_buffer(cmd::kSenseCacheConfiguration); }
    Buffer& surface_status() { return t_.bmic_buffer(cmd::kSenseSurfaceStatus); }
    Buffer& mnp_status() { return t_.bmic_buffer(cmd::kSenseMNPStatus); }
    Buffer& expansion_ability() { return t_.bmic_buffer(cmd::kSenseExpansionAbility); }
    Buffer& power_mode() { return t_.bmic_buffer(cmd::kPowerMode, kPowerModeAddress); }
    Buffer& default_power_mode() { return t_.bmic_buffer(cmd::kPowerMode, kDefaultPowerModeAddress); }
    Buffer& erase_state() { return t_.bmic_buffer(cmd::kSenseEraseStatus); }
    Buffer& lu_cache_ram_info() {
        return t_.bmic_buffer(cmd::kSenseCacheConfiguration, kLUCacheRAMInfoAddress, kLUCacheIndex);
    }
    Buffer& online_firmware_activation_status() {
        return t_.bmic_buffer(cmd::kOnlineFirmwareActivation, kOnlineFirmwareActivationAddress);
    }
    Buffer& oob_message_interface() { return t_.bmic_buffer(cmd::kOOBConfiguration, kOOBMessageInterfaceAddress); }
    Buffer& manufacturing_data(uint8_t oem_id) {
        return t_.bmic_buffer(cmd::kSenseManufacturingData, kManufacturingDataAddress,
                              static_cast<uint16_t>(oem_id << 8));
    }
    Buffer& discovery_configuration(uint32_t which) {
        return t_.bmic_buffer(cmd::kConnectorDiscoveryConfiguration, which);
    }
    Buffer& logical_drive_status(uint16_t ld) { return t_.bmic_buffer(cmd::kSenseLogicalDriveStatus, 0, ld); }
    Buffer& sensors(uint16_t subcommand) {
        return t_.bmic_buffer(cmd::kSenseSensorsInfo, 0, static_cast<uint16_t>(subcommand << 8));
    }
    Buffer& managed_nvme_drives() { return t_.bmic_buffer(cmd::kNVMeDriveManagement, 1); }
    Buffer& sep_ubm_backplane_info(uint32_t sep) { return t_.bmic_buffer(cmd::kSenseSEPUBMBackplaneInfo, sep); }

    // IDENTIFY_CONTROLLER fields the initialization reads.
    ControllerFixture& pci_identity(uint16_t vendor, uint16_t device);
    ControllerFixture& fixed_structure_length(uint32_t length);
    ControllerFixture& feature_pages_supported(bool supported);
    ControllerFixture& feature_pages(const FeaturePages& pages);

    // Every buffer of a supported controller with feature pages (vendor 0x9005,
    // device 0x8260, identify fixed length 320).
    ControllerFixture& lay_out_supported();

private:
    Target& t_;
};

// The default configuration's controller buffers (load_default calls it).
void lay_out_default(Controller& controller);

}  // namespace sim::fixture
