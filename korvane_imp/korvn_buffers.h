// Controller buffers the controller data area caches or hands out: packed
// little-endian layouts as the controller sends them. Fields not named here
// are kept as reserved bytes; the areas that read them name them.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// BMIC 0x11.
struct IDENTIFY_CONTROLLER {
    uint8_t pbReserved0[5];
    uint8_t sShortRAMFirmwareRev[4];                // 5
    uint8_t pbReserved9[108];
    uint8_t bRAID6Support;                          // 117
    uint8_t pbFeaturesSupported[11];                // 118
    uint8_t pbReserved129[4];
    uint8_t bActiveROMStatus;                       // 133
    uint8_t pbReserved134[11];
    uint8_t bMoreControllerFlags;                   // 145
    uint8_t pbReserved146[6];
    uint16_t wMaximumLogicalDevicesSupported;       // 152
    uint16_t wExtendedLogicalUnitCount;             // 154
    uint16_t wMaximumPhysicalDevicesSupported;      // 156
    uint16_t wMaximumPhysicalDrivesPerLogicalUnit;  // 158
    uint8_t bEnclosureCount;                        // 160
    uint8_t pbReserved161[1];
    uint16_t wOffsetToExtendedDrivePresentMap;      // 162
    uint8_t pbReserved164[2];
    uint16_t wOffsetToExtendedNonDiskMap;           // 166
    uint8_t pbReserved168[16];
    uint32_t dwYetMoreControllerFlags;              // 184
    uint8_t pbReserved188[4];
    uint32_t dwMaximumSafeFullStripeSizeMB;         // 192
    uint32_t dwTotalStructureLength;                // 196
    uint8_t pbReserved200[28];
    uint16_t wMaximumRAID01StripeSize;              // 228
    uint16_t wMaximumRAID45StripeSize;              // 230
    uint16_t wMaximumRAID6StripeSize;               // 232
    uint16_t wYetMoreSwappedCableFlags;             // 234
    uint8_t pbReserved236[4];
    uint32_t dwFixedStructureLength;                // 240
    uint8_t pbReserved244[24];
    uint32_t dwEvenMoreControllerFlags;             // 268
    uint8_t pbReserved272[14];
    uint32_t dwExtraControllerFlags;                // 286
    uint8_t bPCIEGeneration;                        // 290
    uint8_t bPCIEWidth;                             // 291
    uint8_t bCurrentControllerMode;                 // 292
    uint8_t pbReserved293[32];
    uint8_t sFWTag[32];                             // 325
    uint8_t pbReserved357[8];
    uint16_t wPCIDeviceID;                          // 365
    uint16_t wPCIVendorID;                          // 367
    uint8_t pbReserved369[16];
    uint16_t wMinRAID01StripSize;                   // 385
    uint16_t wMinParityStripSize;                   // 387
    uint8_t pbReserved389[151];
    uint32_t dwManagedSEDModeStatus;                // 540
    uint8_t pbReserved544[480];
};
static_assert(sizeof(IDENTIFY_CONTROLLER) == 1024);
static_assert(offsetof(IDENTIFY_CONTROLLER, bRAID6Support) == 117);
static_assert(offsetof(IDENTIFY_CONTROLLER, pbFeaturesSupported) == 118);
static_assert(offsetof(IDENTIFY_CONTROLLER, bMoreControllerFlags) == 145);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumLogicalDevicesSupported) == 152);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumPhysicalDevicesSupported) == 156);
static_assert(offsetof(IDENTIFY_CONTROLLER, wOffsetToExtendedDrivePresentMap) == 162);
static_assert(offsetof(IDENTIFY_CONTROLLER, wOffsetToExtendedNonDiskMap) == 166);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumPhysicalDrivesPerLogicalUnit) == 158);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwYetMoreControllerFlags) == 184);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwMaximumSafeFullStripeSizeMB) == 192);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwTotalStructureLength) == 196);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumRAID01StripeSize) == 228);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumRAID45StripeSize) == 230);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumRAID6StripeSize) == 232);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwFixedStructureLength) == 240);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwEvenMoreControllerFlags) == 268);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwExtraControllerFlags) == 286);
static_assert(offsetof(IDENTIFY_CONTROLLER, sShortRAMFirmwareRev) == 5);
static_assert(offsetof(IDENTIFY_CONTROLLER, bPCIEGeneration) == 290);
static_assert(offsetof(IDENTIFY_CONTROLLER, bCurrentControllerMode) == 292);
static_assert(offsetof(IDENTIFY_CONTROLLER, sFWTag) == 325);
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCIDeviceID) == 365);
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCIVendorID) == 367);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMinRAID01StripSize) == 385);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMinParityStripSize) == 387);
static_assert(offsetof(IDENTIFY_CONTROLLER, bEnclosureCount) == 160);
static_assert(offsetof(IDENTIFY_CONTROLLER, wExtendedLogicalUnitCount) == 154);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwManagedSEDModeStatus) == 540);
static_assert(offsetof(IDENTIFY_CONTROLLER, bActiveROMStatus) == 133);
static_assert(offsetof(IDENTIFY_CONTROLLER, wYetMoreSwappedCableFlags) == 234);

// dwEvenMoreControllerFlags bit 31: the controller answers BMIC 0x61.
constexpr uint32_t kIdentifySenseFeatureCommandsSupported = 1u << 31;
// The shortest identify structure the library can work with.
constexpr uint32_t kMinIdentifyFixedStructureLength = 276;

// BMIC 0x64 (read) / 0x63 (write).
struct CONTROLLER_PARAMETERS {
    uint8_t pbReserved0[123];
    uint8_t bNVRAMFlags;              // 123: bit 2 Mixed pending, bit 3 HBA pending
    uint8_t pbReserved124[64];
    uint32_t dwTotalStructureLength;  // 188
    uint8_t pbReserved192[15];
    uint8_t bConnectorMode[16];       // 207, pending mode by connector number
    uint8_t pbReserved223[56];
    uint8_t bSanitizePolicy;          // 279: bits 0-3 current lock policy, 4-7 pending
    uint8_t pbReserved280[80];
};
static_assert(sizeof(CONTROLLER_PARAMETERS) == 360);
static_assert(offsetof(CONTROLLER_PARAMETERS, bNVRAMFlags) == 123);
static_assert(offsetof(CONTROLLER_PARAMETERS, bConnectorMode) == 207);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwTotalStructureLength) == 188);
static_assert(offsetof(CONTROLLER_PARAMETERS, bSanitizePolicy) == 279);

// BMIC 0xC1 (read) / 0xC0 (write), sub-command 0.
struct CACHE_CONFIG_STATUS {
    uint8_t pbReserved0[4];
    uint16_t read_cache_size;              // 4
    uint16_t write_cache_size;             // 6
    uint8_t pbReserved8[7];
    uint8_t cache_configuration_flags;     // 15
    uint32_t dwTotalStructureLength;       // 16
    uint8_t pbReserved20[4];
    uint32_t dwFixedStructureLength;       // 24
    uint8_t pbReserved28[4];
    uint32_t dwCacheStatus;                // 32
    uint16_t wCacheDisableCode;            // 36
    uint16_t wTotalMemorySize;             // 38
    uint8_t pbReserved40[170];
    uint8_t bBoardPresent;                 // 210
    uint8_t pbReserved211[6];
    uint8_t bMemorySizeShiftFactor;        // 217
    uint16_t wNonBatteryBackedMemorySize;  // 218
    uint8_t pbReserved220[10];
    uint8_t bCacheSupportFlags;            // 230
    uint8_t pbReserved231[17];
    uint8_t bDetailedOstrevanelHardwareStatus[8];  // 248
    uint8_t pbReserved256[256];
};
static_assert(sizeof(CACHE_CONFIG_STATUS) == 512);
static_assert(offsetof(CACHE_CONFIG_STATUS, read_cache_size) == 4);
static_assert(offsetof(CACHE_CONFIG_STATUS, write_cache_size) == 6);
static_assert(offsetof(CACHE_CONFIG_STATUS, cache_configuration_flags) == 15);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwTotalStructureLength) == 16);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwFixedStructureLength) == 24);
static_assert(offsetof(CACHE_CONFIG_STATUS, wTotalMemorySize) == 38);
static_assert(offsetof(CACHE_CONFIG_STATUS, bBoardPresent) == 210);
static_assert(offsetof(CACHE_CONFIG_STATUS, bMemorySizeShiftFactor) == 217);
static_assert(offsetof(CACHE_CONFIG_STATUS, wNonBatteryBackedMemorySize) == 218);
static_assert(offsetof(CACHE_CONFIG_STATUS, bCacheSupportFlags) == 230);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwCacheStatus) == 32);
static_assert(offsetof(CACHE_CONFIG_STATUS, wCacheDisableCode) == 36);
static_assert(offsetof(CACHE_CONFIG_STATUS, bDetailedOstrevanelHardwareStatus) == 248);

// BMIC 0x66.
constexpr uint32_t kMaxPortsPerKind = 8;  // internal and external each
struct PHYSICAL_PORT_INFO {
    uint64_t qwControllerPhyMap;  // 0, one bit per controller phy
    uint8_t sPhysicalPort[2];     // 8
    uint8_t pbReserved10[2];
};
static_assert(sizeof(PHYSICAL_PORT_INFO) == 12);
struct ADDITIONAL_PHYSICAL_PORT_INFO {
    uint8_t bSASAddress[8];         // 0
    uint8_t bConnectionNumber;      // 8
    uint8_t bConnectionMode;        // 9
    uint8_t bConnModeSupport;       // 10
    uint8_t bConnPhyRateLimit;      // 11
    uint8_t bFlags;                 // 12, bit 0 boot connector
    uint64_t qwActivePhyMap;        // 13
    uint8_t bCurrentPCIeRateLimit;  // 21
    uint8_t bPendingPCIeRateLimit;  // 22
    uint8_t pbReserved23[9];
};
static_assert(sizeof(ADDITIONAL_PHYSICAL_PORT_INFO) == 32);
static_assert(offsetof(ADDITIONAL_PHYSICAL_PORT_INFO, qwActivePhyMap) == 13);
static_assert(offsetof(ADDITIONAL_PHYSICAL_PORT_INFO, bPendingPCIeRateLimit) == 22);
struct SUBSYSTEM_PARAMETERS {
    uint8_t pbReserved0[492];
    uint8_t bInternalPortCount;  // 492
    uint8_t bExternalPortCount;  // 493
    uint8_t pbReserved494[2];
    PHYSICAL_PORT_INFO internalPortInfo[kMaxPortsPerKind];  // 496
    PHYSICAL_PORT_INFO externalPortInfo[kMaxPortsPerKind];  // 592
    uint8_t pbReserved688[20];
    ADDITIONAL_PHYSICAL_PORT_INFO additionalInternalPortInfo[kMaxPortsPerKind];  // 708
    ADDITIONAL_PHYSICAL_PORT_INFO additionalExternalPortInfo[kMaxPortsPerKind];  // 964
    uint8_t pbReserved1220[364];
    uint8_t longConnectorNameInternal[kMaxPortsPerKind][8];  // 1584
    uint8_t longConnectorNameExternal[kMaxPortsPerKind][8];  // 1648
    uint8_t pbReserved1712[32];
};
static_assert(sizeof(SUBSYSTEM_PARAMETERS) == 1744);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, bInternalPortCount) == 492);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, internalPortInfo) == 496);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, externalPortInfo) == 592);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, additionalInternalPortInfo) == 708);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, additionalExternalPortInfo) == 964);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, longConnectorNameInternal) == 1584);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, longConnectorNameExternal) == 1648);

// BMIC 0x72.
struct MNP_STATUS {
    uint8_t pbReserved0[4];
    uint16_t wMNPDelay;  // 4
    uint8_t pbReserved6[10];
};
static_assert(sizeof(MNP_STATUS) == 16);
static_assert(offsetof(MNP_STATUS, wMNPDelay) == 4);

// BMIC 0x59.
struct SENSE_EXPANSION_ABILITY {
    uint32_t dwSupportFlags;          // 0
    uint32_t dwExpansionMemorySize;   // 4, KiB
    uint8_t pbReserved8[36];
    uint32_t dwTotalStructureLength;  // 44
    uint8_t pbReserved48[70];
};
static_assert(sizeof(SENSE_EXPANSION_ABILITY) == 118);
static_assert(offsetof(SENSE_EXPANSION_ABILITY, dwExpansionMemorySize) == 4);
static_assert(offsetof(SENSE_EXPANSION_ABILITY, dwTotalStructureLength) == 44);

// Encryption pages of BMIC 0x1E, page number in the address field.
struct ENCRYPTION_PASSWORD_RECOVERY {  // page 3
    uint8_t sRecoveryQuestion[256];
};
static_assert(sizeof(ENCRYPTION_PASSWORD_RECOVERY) == 256);
struct ENCRYPTION_BOOT_PASSWORD_STATUS {  // page 6
    uint8_t pbData[4];
};
struct ENCRYPTION_KEY_MANAGER_STATUS {  // page 10
    uint8_t pbData[4];
};
struct ENCRYPTION_IKEK_STATUS {  // page 7
    uint8_t pbData[4];
};
struct ENCRYPTION_SERVER_NAME {  // page 5
    uint8_t sServerName[64];
};
struct ENCRYPTION_ROLE_ATTRIBUTES {  // page 2
    uint8_t pbData[204];
};
struct ENCRYPTION_KEK_CACHE_ATTRIBUTES {  // page 1
    uint8_t pbData[20];
};
struct ENCRYPTION_BOOT_STATUS {  // page 8
    uint8_t pbData[8];
};
struct ENCRYPTION_FEATURES {  // page 13
    uint8_t pbData[512];
};
static_assert(sizeof(ENCRYPTION_BOOT_PASSWORD_STATUS) == 4 && sizeof(ENCRYPTION_KEY_MANAGER_STATUS) == 4 &&
              sizeof(ENCRYPTION_IKEK_STATUS) == 4 && sizeof(ENCRYPTION_SERVER_NAME) == 64 &&
              sizeof(ENCRYPTION_ROLE_ATTRIBUTES) == 204 && sizeof(ENCRYPTION_KEK_CACHE_ATTRIBUTES) == 20 &&
              sizeof(ENCRYPTION_BOOT_STATUS) == 8 && sizeof(ENCRYPTION_FEATURES) == 512);

// BMIC 0xEE sub-command 1.
struct GET_POWER_MODE {
    uint32_t dwPowerModeOperational;    // 0
    uint32_t dwPowerModeConfigured;     // 4
    uint32_t dwWarningMap;              // 8
    uint32_t dwSurvivalModeThresholds;  // 12
    uint8_t bSelectedSurvivalMode;      // 16
};
static_assert(sizeof(GET_POWER_MODE) == 17);
static_assert(offsetof(GET_POWER_MODE, bSelectedSurvivalMode) == 16);

// BMIC 0x70: the fixed part the area caches; the whole buffer is longer.
constexpr uint32_t kSurfaceStatusFixedSize = 6904;
struct SURFACE_STATUS {
    uint8_t pbReserved0[100];
    uint16_t wSurfaceDelay;             // 100
    uint8_t pbReserved102[1320];
    uint32_t dwTotalStructureLength;    // 1422
    uint8_t pbReserved1426[20];
    uint8_t bMaxParallelScanLimit;      // 1446
    uint8_t bCurrentParallelScanLimit;  // 1447
    uint8_t pbReserved1448[kSurfaceStatusFixedSize - 1448];
};
static_assert(sizeof(SURFACE_STATUS) == kSurfaceStatusFixedSize);
static_assert(offsetof(SURFACE_STATUS, wSurfaceDelay) == 100);
static_assert(offsetof(SURFACE_STATUS, dwTotalStructureLength) == 1422);
static_assert(offsetof(SURFACE_STATUS, bMaxParallelScanLimit) == 1446);

// BMIC 0x82 sub-command 1.
struct MANUFACTURING_DATA {
    uint8_t pbData[256];
};
static_assert(sizeof(MANUFACTURING_DATA) == 256);

// BMIC 0x80, address field 0x60000 (read) / 0x50000 (write).
struct OOB_MESSAGE_INTERFACE {
    uint8_t pbData[8];
};
static_assert(sizeof(OOB_MESSAGE_INTERFACE) == 8);

// BMIC 0xC1 sub-command 3.
struct LU_CACHE_RAM_INFO {
    uint8_t pbData[39];
};
static_assert(sizeof(LU_CACHE_RAM_INFO) == 39);

// BMIC 0xD4 sub-command 3.
struct ONLINE_FIRMWARE_ACTIVATION_STATUS {
    uint8_t u8CurrentStatus;         // 0
    uint8_t u8PercentComplete;       // 1
    uint16_t u16DelayTimeSet;        // 2, minutes
    uint16_t u16DelayTimeRemaining;  // 4, minutes
    uint8_t pbReserved6[10];
};
static_assert(sizeof(ONLINE_FIRMWARE_ACTIVATION_STATUS) == 16);
static_assert(offsetof(ONLINE_FIRMWARE_ACTIVATION_STATUS, u16DelayTimeSet) == 2);
static_assert(offsetof(ONLINE_FIRMWARE_ACTIVATION_STATUS, u16DelayTimeRemaining) == 4);

// BMIC 0x83: active (0), pending (1), default (3) read; set pending (2).
constexpr uint32_t kMaxConnectorNumbers = 16;  // per-connector arrays are indexed by connector number
struct CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY {
    uint8_t bDiscoveryProtocol;
    uint8_t bFoundProtocol;
    uint8_t bLinkWidth;
    uint8_t bSupportsClockRouting;
    uint8_t bReserved1;
    uint8_t bReserved2;
};
static_assert(sizeof(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY) == 6);
struct CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER {
    uint8_t bConnectorCount;       // 0
    uint8_t bConnectorStructSize;  // 1
    CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY entries[kMaxConnectorNumbers];  // 2
};
static_assert(sizeof(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER) == 98);
static_assert(offsetof(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER, entries) == 2);

// BMIC 0xE8 page 2.
struct MANAGED_SED_STATUS_BUFFER {
    uint8_t pbData[8];
};
static_assert(sizeof(MANAGED_SED_STATUS_BUFFER) == 8);

// BMIC 0xE5 (read) / 0xE4 (write): the fixed part; the two entry arrays (one
// u16 erase word per drive, per logical drive) lie where their offsets say.
constexpr uint32_t kEraseStateFixedSize = 664;
struct ERASE_STATE {
    uint32_t wOffsetToPhysicalDriveEraseState;  // 0 (a u32 despite its name)
    uint32_t wOffsetToLogicalDriveEraseState;   // 4 (a u32 too)
    uint16_t wMaximumPhysicalDevicesSupported;  // 8
    uint16_t wMaximumLogicalDevicesSupported;   // 10
    uint32_t dwTotalStructureLength;            // 12
    uint32_t dwFixedStructureLength;            // 16
    uint8_t bSupportFlags;                      // 20
    uint8_t bOptionFlags;                       // 21
    uint8_t pbReserved22[kEraseStateFixedSize - 22];
};
static_assert(sizeof(ERASE_STATE) == kEraseStateFixedSize);
static_assert(offsetof(ERASE_STATE, wOffsetToLogicalDriveEraseState) == 4);
static_assert(offsetof(ERASE_STATE, wMaximumPhysicalDevicesSupported) == 8);
static_assert(offsetof(ERASE_STATE, wMaximumLogicalDevicesSupported) == 10);
static_assert(offsetof(ERASE_STATE, dwTotalStructureLength) == 12);
static_assert(offsetof(ERASE_STATE, dwFixedStructureLength) == 16);
static_assert(offsetof(ERASE_STATE, bOptionFlags) == 21);

// BMIC 0x12: the fixed part of one logical drive's status.
constexpr uint32_t kLogicalDriveStatusFixedSize = 3265;
struct LOGICAL_DRIVE_STATUS {
    uint8_t pbReserved0[1020];
    uint32_t dwTotalStructureLength;  // 1020
    uint8_t pbReserved1024[kLogicalDriveStatusFixedSize - 1024];
};
static_assert(sizeof(LOGICAL_DRIVE_STATUS) == kLogicalDriveStatusFixedSize);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, dwTotalStructureLength) == 1020);

// BMIC 0x78: the fixed part, then number_of_sensors SENSOR_INFO entries.
struct SENSE_SENSORS_INFO_FIXED {
    uint32_t number_of_sensors;    // 0
    uint32_t version;              // 4
    uint32_t size_of_sensor_info;  // 8
};
static_assert(sizeof(SENSE_SENSORS_INFO_FIXED) == 12);
struct SENSOR_INFO {
    uint8_t pbData[47];
};
static_assert(sizeof(SENSOR_INFO) == 47);
constexpr uint32_t kDefaultSensorCount = 32;

// BMIC 0x48 address field 1: a length, then that many bytes of entries.
struct CTRL_MANAGED_NVME_DRIVE_INFO_LIST {
    uint32_t dwBytesThatFollow;  // 0
};
static_assert(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST) == 4);

// BMIC 0x5C: the header, then bNumberOfBackplanes entries in wPageLength bytes.
struct SENSE_SEP_UBM_BACKPLANE_INFO_HEADER {
    uint8_t bReserved0;
    uint8_t bNumberOfBackplanes;  // 1
    uint16_t wPageLength;         // 2, bytes behind this header
};
static_assert(sizeof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER) == 4);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, wPageLength) == 2);

#pragma pack(pop)

// The most one BMIC command can carry: its transfer length is 16 bits wide.
constexpr uint32_t kMaxBMICTransferLength = 0xFFFF;

// ---- Erase, controller events and firmware transfer.
#pragma pack(push, 1)

// Bits of one physical-drive erase word of ERASE_STATE.
constexpr uint16_t kEraseWordStateMask = 0x0007;    // request: action; status: erase state
constexpr uint16_t kEraseWordPatternMask = 0x00F8;  // sanitize method (bits 3-4), erase type (bits 5-7)
constexpr uint32_t kEraseWordPercentShift = 8;      // bits 8-14: percent complete
constexpr uint32_t kEraseWriteGranule = 512;        // the write goes out in whole 512-byte units

// BMIC 0xD0: one event off a queue; the library reads only the code words.
constexpr uint32_t kControllerEventSize = 512;
struct CONTROLLER_EVENT {
    uint8_t pbReserved0[4];
    uint16_t event_class_code;   // 4
    uint16_t event_code_word_2;  // 6
    uint16_t event_code_word_3;  // 8
    uint8_t pbReserved10[kControllerEventSize - 10];
};
static_assert(sizeof(CONTROLLER_EVENT) == kControllerEventSize);
static_assert(offsetof(CONTROLLER_EVENT, event_class_code) == 4);
static_assert(offsetof(CONTROLLER_EVENT, event_code_word_3) == 8);

// BMIC 0xD4 sub-commands 1, 2 and 4: the reply (and, for 2, the request: the
// initiate option word at bytes 0-1, the rest zero).
struct ONLINE_FIRMWARE_ACTIVATION_RESPONSE {
    uint8_t u8ResponseCode;      // 0: accepted
    uint8_t u8FailureReason[8];  // 1-8
    uint8_t pbReserved9[7];
};
static_assert(sizeof(ONLINE_FIRMWARE_ACTIVATION_RESPONSE) == 16);
static_assert(offsetof(ONLINE_FIRMWARE_ACTIVATION_RESPONSE, u8FailureReason) == 1);

// BMIC 0xE3: the hardware security check of a collected image.
struct HARDWARE_SECURITY_CHECK {
    uint8_t bResult;  // 0
    uint8_t bDetail;  // 1
};
static_assert(sizeof(HARDWARE_SECURITY_CHECK) == 2);

#pragma pack(pop)

// Firmware images travel in 16 KiB chunks through the collect buffer.
constexpr uint32_t kFlashChunkSize = 16384;
constexpr uint32_t kMaxFlashChunks = 0xFFFF;  // the chunk count is a 16-bit field
constexpr uint16_t kCollectBufferController = 0, kCollectBufferBackplane = 256;
constexpr uint32_t kMaxBackplaneSingleTransfer = 128000;
// bProgrammingCapabilities: the last byte of a UBM_BACKPLANE_INFO.
constexpr uint32_t kUBMBackplaneInfoProgrammingCapabilities = 72;
