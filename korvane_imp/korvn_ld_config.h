// LOGICAL_DRIVE_CONFIG: the 652-byte buffer a logical drive's layout travels in
// (BMIC 0x50 / 0x55 read, 0x51 / 0x54 / 0x5E write), and the encoding rules
// every writer of it follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#pragma pack(push, 1)

struct DRIVE_PARAM_TABLE {
    uint16_t wMaxCylinders;          // 30
    uint8_t bMaxHeads;               // 32
    uint8_t bTranslationSignature;   // 33
    uint8_t bPhysSectorsPerTrack;    // 34
    uint16_t wPreCompCylinder;       // 35
    uint8_t bMaxECCBurst;            // 37
    uint8_t bDriveControl;           // 38
    uint16_t wMaxPhysicalCylinders;  // 39
    uint8_t bMaxPhysicalHeads;       // 41
    uint16_t wLandingZone;           // 42
    uint8_t bSectorsPerTrack;        // 44
    uint8_t bChecksum;               // 45
};
static_assert(sizeof(DRIVE_PARAM_TABLE) == 16);

struct LOGICAL_DRIVE_CONFIG {
    uint32_t signature;                           // 0
    uint16_t wCPCPort;                            // 4
    uint8_t bDataDistributionMode;                // 6
    uint8_t bSurfaceAnalysisControl;              // 7
    uint16_t wPhysicalDrives;                     // 8
    uint16_t wAssignedDrives;                     // 10
    uint16_t wFaultToleranceMode;                 // 12
    uint16_t wDrivesConsumedForFaultTolerance;    // 14
    uint64_t qwBigBlocksInLogicalDrive;           // 16
    uint16_t wBlockSize;                          // 24
    uint8_t bMoreUnitFlags;                       // 26
    uint8_t bReserved27;                          // 27
    uint8_t bFastParityInitialization;            // 28
    uint8_t bNumberOfParityGroups;                // 29
    DRIVE_PARAM_TABLE driveParamTable;            // 30
    uint32_t dwDriveAssignmentMap;                // 46
    uint16_t wDistribution;                       // 50
    uint32_t dwSpareAssignmentMap;                // 52
    uint8_t bBreakUpFlags;                        // 56
    uint8_t bConfigurationFlags;                  // 57
    uint32_t dwOtherVolumeSignature;              // 58
    uint16_t wOS;                                 // 62
    uint8_t bControllerOrder;                     // 64
    uint8_t bAdditionalInfo;                      // 65
    uint32_t data_offset;                         // 66
    uint8_t bBackedOutWriteDrives;                // 70
    uint8_t bParityDistributionMode;              // 71
    uint8_t bParityShiftFactor;                   // 72
    uint8_t bBIOSDisableFlag;                     // 73
    uint32_t dwBlocksOnVolume;                    // 74
    uint32_t dwBlocksPerDrive;                    // 78
    uint8_t bConfigModMajorVer;                   // 82
    uint8_t bConfigModMinorVer;                   // 83
    uint8_t bGUIMajorVer;                         // 84
    uint8_t bGUIMinorVer;                         // 85
    uint8_t bGUIOptions;                          // 86
    uint8_t bLogicalDriveProperty;                // 87
    uint8_t bLogicalDriveAlignment;               // 88
    uint32_t dwBackupTimestamp;                   // 89
    uint8_t bScratchPad[5];                       // 93
    uint8_t pbBigDriveAssignmentMap[16];          // 98
    uint8_t pbBigSpareAssignmentMap[16];          // 114
    uint8_t bSnapshotSourceVolume;                // 130
    uint8_t bDriveTypeMixFlag;                    // 131
    uint8_t pbReserved132[96];                    // 132
    uint8_t bSnapshotResourceVolumeFlag;          // 228
    uint8_t bSnapshotRISCounter;                  // 229
    uint16_t wExtendedSnapshotSourceVolume;       // 230
    uint16_t wOtherVolumeDriveNumber;             // 232
    uint64_t qwExtendedOffsetToData;              // 234
    uint64_t qwExtendedBlocksPerDrive;            // 242
    uint16_t wOffsetToExtendedDriveAssignmentMap; // 250
    uint16_t wOffsetToExtendedSpareAssignmentMap; // 252
    uint16_t wOffsetToExtendedPhysicalDriveOrderList;  // 254
    uint32_t dwTotalStructureLength;              // 256
    uint16_t wMaximumPhysicalDevicesSupported;    // 260
    uint16_t wMaximumPhysicalDrivesPerLogicalUnit;  // 262
    uint32_t dwFixedStructureLength;              // 264
    uint8_t bLUCacheBits;                         // 268
    uint8_t bLUCacheState;                        // 269
    uint8_t bLUCacheNumberOfPrimaryUnits;         // 270
    uint16_t wLUCacheOtherUnitNumber;             // 271
    uint8_t bLUCacheCachingAlgorithm;             // 273
    uint8_t bLUCacheWritePolicy;                  // 274
    uint32_t dwCacheLineSizeBlocks;               // 275
    uint8_t bLUMaxWriteCmds;                      // 279
    uint8_t bLUMaxReadCmds;                       // 280
    uint8_t pbReserved281[7];                     // 281
    uint8_t bLUCacheAlgorithmDetails[12];         // 288
    uint8_t pbExtendedArea[352];                  // 300
};

#pragma pack(pop)

static_assert(sizeof(LOGICAL_DRIVE_CONFIG) == 652);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, wAssignedDrives) == 10);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, qwBigBlocksInLogicalDrive) == 16);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, wBlockSize) == 24);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, driveParamTable) == 30);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwDriveAssignmentMap) == 46);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, wDistribution) == 50);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwSpareAssignmentMap) == 52);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwOtherVolumeSignature) == 58);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, data_offset) == 66);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwBlocksOnVolume) == 74);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwBlocksPerDrive) == 78);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, bConfigModMajorVer) == 82);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, bLogicalDriveProperty) == 87);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwBackupTimestamp) == 89);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, pbBigDriveAssignmentMap) == 98);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, pbBigSpareAssignmentMap) == 114);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, bDriveTypeMixFlag) == 131);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, bSnapshotResourceVolumeFlag) == 228);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, wOtherVolumeDriveNumber) == 232);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, qwExtendedOffsetToData) == 234);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, qwExtendedBlocksPerDrive) == 242);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, wOffsetToExtendedDriveAssignmentMap) == 250);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwTotalStructureLength) == 256);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, wMaximumPhysicalDevicesSupported) == 260);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwFixedStructureLength) == 264);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, bLUCacheBits) == 268);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, wLUCacheOtherUnitNumber) == 271);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, dwCacheLineSizeBlocks) == 275);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, bLUCacheAlgorithmDetails) == 288);
static_assert(offsetof(LOGICAL_DRIVE_CONFIG, pbExtendedArea) == 300);

constexpr uint32_t kLogicalDriveConfigSize = sizeof(LOGICAL_DRIVE_CONFIG);
constexpr uint32_t kLogicalDriveConfigExtendedArea = offsetof(LOGICAL_DRIVE_CONFIG, pbExtendedArea);
// Geometry of the legacy table: 255 heads of 32 sectors.
constexpr uint32_t kLegacyBlocksPerCylinder = 255 * 32;
constexpr uint16_t kLegacyMaxCylinders = 0xFFFF;
// A 32-bit size or offset field holding this value defers to its 64-bit field.
constexpr uint32_t kLDConfigUseWideField = 0xFFFFFFFF;
// Configuration format versions a library-created drive may carry; a drive read
// back above the newest is one this library does not understand.
constexpr uint8_t kLDConfigVersionNewest = 20;
// Values written into a drive created by the library.
constexpr uint16_t kLDConfigCPCPort = 2;
constexpr uint16_t kLDConfigOS = 0xFD00;
constexpr uint8_t kLDConfigParityShiftFactor = 4;
constexpr uint8_t kLDConfigGUIOptions = 9;
constexpr uint8_t kLDPropertyCreated = 0x01;
constexpr uint8_t kLDPropertyLUCache = 0x05;
constexpr uint8_t kLDMoreUnitAutoReplaceSpares = 0x01;
constexpr uint8_t kLDMoreUnitIOBypass = 0x08;
constexpr uint8_t kLDMoreUnitIOBypassAdvancedWrites = 0x20;
constexpr uint8_t kLDConfigurationSEDEncrypted = 0x10;
constexpr uint8_t kLDBIOSDisableLUCache = 0x02;

struct CONTROLLER_DATA_AREA;

namespace kv {

// Cylinders of the legacy table for a drive of `blocks` blocks.
uint16_t ld_config_cylinders(uint64_t blocks);
// The legacy geometry table of a drive of `blocks` blocks, checksum included;
// the fields the controller owns are left as they are.
void ld_config_set_geometry(LOGICAL_DRIVE_CONFIG& config, uint64_t blocks, uint8_t sectors_per_track);
// The checksum byte that makes bytes 30-45 add up to 0 modulo 256.
uint8_t ld_config_table_checksum(const LOGICAL_DRIVE_CONFIG& config);

// Fault-tolerance fields of a RAID code (1-9): n data drives, u of them
// carrying data, g parity groups. False (nothing changed) for other codes.
bool ld_config_set_fault_tolerance(LOGICAL_DRIVE_CONFIG& config, uint32_t raid_code, uint16_t n, uint16_t u,
                                   uint8_t g);

// Where the bitmaps of the drives go.
struct DriveMapLayout {
    bool extended;             // the controller's extended maps, else the 16-byte big maps
    uint32_t data_offset = 0;  // extended maps: offsets in the buffer and their size
    uint32_t spare_offset = 0;
    uint32_t size = 0;         // bytes of each map
    uint32_t drives = 0;       // drive numbers the maps hold
};
// The layout the buffer's own fields describe, or false when an extended map
// would not lie inside the extended area (offset 0, an offset inside the fixed
// fields, or one whose map runs past the buffer).
bool ld_config_drive_map_layout(const LOGICAL_DRIVE_CONFIG& config, bool extended, DriveMapLayout& layout);
// Clears the legacy and big maps and the maps in use, then sets bit d mod 8 of
// byte d / 8 of each listed drive the maps can hold. False when the layout is
// refused (the bitmaps are then left unwritten).
bool ld_config_set_drive_maps(LOGICAL_DRIVE_CONFIG& config, bool extended, const uint16_t* data_drives,
                              uint32_t data_count, const uint16_t* spare_drives, uint32_t spare_count);

// Configuration format version for a new drive from the controller's support.
struct LDConfigVersionSupport {
    bool drive_write_cache_for_all_drives;
    bool configurable_lu_cache_line_size;
    uint32_t additional_raid_info;  // bit 0, bit 1
};
uint8_t ld_config_version(const LDConfigVersionSupport& support);
uint8_t ld_config_version(CONTROLLER_DATA_AREA* cda);

// Signature of a drive created at local time `when` (null: 0).
uint32_t ld_config_signature(const struct tm* when, uint16_t ld);

// Bytes a write may send: the buffer's own total length, never more than the
// buffer holds.
uint32_t ld_config_transfer_length(const LOGICAL_DRIVE_CONFIG& config);

}  // namespace kv
