// Records of the controller data area: one per physical device, logical drive,
// array, storage enclosure and remote volume. Each keeps a packed selection of
// the controller's replies plus values derived while loading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvn_buffers.h"
#include "syscore.h"

#pragma pack(push, 1)

// The selection of PHYSICAL_DRIVE_STATUS (BMIC 0x15, 3,072 bytes) a record keeps.
struct CDA_IDENTIFY_PHYSICAL_DRIVE {
    // The trailing numbers are byte offsets under pack(1). Inserting or resizing a field moves
    // everything behind it, so the offsets and the asserts below have to change together.
    uint16_t wBlockSize;                       // 0
    // A 32-bit count stops at 4,294,967,295 blocks. The 64-bit qwBIGTotalBlockCount at offset 73
    // has room for larger drives.
    uint32_t dwTotalBlocks;                    // 2
    uint32_t dwReservedBlocks;                 // 6
    uint8_t sDriveSerialNumber[40];            // 10
    uint8_t sDriveFirmwareRevision[8];         // 50
    uint8_t bDriveStamped;                     // 58
    uint8_t bLastFailureReason;                // 59
    uint8_t bDeviceFlags;                      // 60
    uint8_t bMoreDeviceFlags;                  // 61
    uint8_t bYetMoreDeviceFlags;               // 62
    uint8_t bEvenMoreDeviceFlags;              // 63
    uint8_t sPhysicalPort[2];                  // 64
    uint8_t bPhysicalBox;                      // 66
    uint8_t bPhysicalBay;                      // 67
    uint32_t dwRPM;                            // 68
    uint8_t bDeviceType;                       // 72
    // Packing puts this 64-bit value at an odd offset. Read it through the struct or with memcpy,
    // because a plain uint64_t pointer to it would be misaligned.
    uint64_t qwBIGTotalBlockCount;             // 73
    uint8_t bWWID[20];                         // 81
    uint8_t bControllerPHYMap[32];             // 101
    // This is also the byte length of PhysicalDriveRecord::phy_to_phy_map, so changing it after
    // that block exists would leave the two out of step. As a 16-bit value it can exceed 256, the
    // capacity of the fixed per-PHY arrays in this struct.
    uint16_t wPHYCount;                        // 133
    uint8_t bPHYConnectedDeviceType[256];      // 135
    uint8_t bBoxIndex;                         // 391
    uint8_t bTRQSupport;                       // 392
    uint16_t wExtraDeviceFlags;                // 393
    uint8_t bNegotiatedLogicalLinkRate[256];   // 395
    uint8_t bRedundantPathPresentMap;          // 651
    uint8_t bRedundantPathFailureMap;          // 652
    uint8_t bActivePathNumber;                 // 653
    uint8_t sMultiPathPort[16];                // 654
    uint8_t bMultiPathBox[8];                  // 670
    uint8_t bMultiLUNDeviceLUNCount;           // 678
    uint8_t sMinimumGoodFirmwareRevision[8];   // 679
    uint8_t bCurrentTemperature;               // 687
    uint8_t bTemperatureThreshold;             // 688
    uint8_t bMaximumTemperature;               // 689
    uint8_t bLogicalBlocksPerPhysicalBlock;    // 690
    uint16_t wPowerOnHours;                    // 691
    uint16_t wPercentEnduranceUsed;            // 693
    uint8_t bQuellinAuthentication;            // 695
    uint8_t bQuellinApplicationVersion;        // 696
    uint8_t bSanitizeEraseSupport;             // 697
    uint32_t dwMiscDriveFlags;                 // 698
    uint8_t bConnectorMode;                    // 702
    uint8_t bConnectorInfo[4];                 // 703
    uint8_t sLongConnectorName[64];            // 707
    uint8_t bDeviceUniqueID[16];               // 771
    uint8_t bMaxLinkRate[256];                 // 787
    uint8_t bNegotiatedPhysicalLinkRate[256];  // 1043
    uint8_t bLongBoxConnectorName[8];          // 1299
    uint8_t bActivePathMap;                    // 1307
    uint8_t bSanitizePolicy;                   // 1308
    uint8_t bConnectorMap;                     // 1309
    uint32_t dwDriveFeatureFlags;              // 1310
    uint16_t wDriveUnsupportedReason;          // 1314
    uint8_t sDriveModel[48];                   // 1316
    uint8_t bOEMID;                            // 1364
    uint8_t bFormFactor;                       // 1365
    uint16_t wPCIVendorID;                     // 1366
    uint16_t wPCISSVendorID;                   // 1368
    uint16_t wPCIeSegment;                     // 1370
    uint8_t bPCIeBus;                          // 1372
    uint8_t bPCIeDevice;                       // 1373
    uint8_t bPCIeFunction;                     // 1374
    uint8_t bSlotLabel[8];                     // 1375
};
// The last field starts at 1375 and takes 8 bytes, which gives 1383. The offset asserts that
// follow pin points along the way, so a wrong field width is caught near where it happened.
static_assert(sizeof(CDA_IDENTIFY_PHYSICAL_DRIVE) == 1383);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, qwBIGTotalBlockCount) == 73);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, bBoxIndex) == 391);
// Checks the 256-byte array before it: 395 + 256 = 651.
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, bRedundantPathPresentMap) == 651);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, bMultiLUNDeviceLUNCount) == 678);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, dwMiscDriveFlags) == 698);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, bDeviceUniqueID) == 771);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, bLongBoxConnectorName) == 1299);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, dwDriveFeatureFlags) == 1310);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, sDriveModel) == 1316);
static_assert(offsetof(CDA_IDENTIFY_PHYSICAL_DRIVE, bSlotLabel) == 1375);

// One extra LUN (1 to n-1) of a multi-LUN device.
struct CDA_PHYSICAL_DRIVE_LUN_INFO {
    uint8_t valid;
    uint8_t bWWID[20];
    // Fills bytes 21 to 23 (1 + 20 = 21) so that total_blocks starts at 24, a multiple of 8, even
    // though packing adds no padding of its own.
    uint8_t pbReserved21[3];
    uint64_t total_blocks;
    uint32_t dwReservedBlocks;
    uint8_t bDeviceUniqueID[16];
    // Brings the entry from 52 to 56 bytes. As 56 is a multiple of 8, total_blocks keeps its
    // 8-byte alignment in each element of an array that itself starts aligned.
    uint8_t pbReserved52[4];
};
static_assert(sizeof(CDA_PHYSICAL_DRIVE_LUN_INFO) == 56);
static_assert(offsetof(CDA_PHYSICAL_DRIVE_LUN_INFO, total_blocks) == 24);

// A record keeps LOGICAL_DRIVE_CONFIG whole.
using CDA_LOGICAL_DRIVE_CONFIG = LOGICAL_DRIVE_CONFIG;
// The type is an alias, so a change to LOGICAL_DRIVE_CONFIG also changes both configuration copies
// in LogicalDriveRecord. This assert stops the build if the size moves.
static_assert(sizeof(CDA_LOGICAL_DRIVE_CONFIG) == 652);

// The selection of LOGICAL_DRIVE_STATUS a record keeps.
struct CDA_LOGICAL_DRIVE_STATUS_SUMMARY {
    uint8_t bUnitStatus;                                            // 0
    uint16_t wMissingDriveCount;                                    // 1
    uint32_t dwBlocksLeftToRecover;                                 // 3
    uint8_t bMediaExchanged;                                        // 7
    uint8_t bExpandFailure;                                         // 8
    uint8_t bUnitFlags;                                             // 9
    // Sixteen bytes give 128 bits, too few for the 384 drives supported. The 48-byte map at offset
    // 101 has a bit for each of them.
    uint8_t pbBigReplacementDriveMap[16];                           // 10
    uint8_t bBigDriveRebuilding;                                    // 26
    // Wide counterpart of dwBlocksLeftToRecover, for counts that do not fit in 32 bits.
    uint64_t qwBigBlocksLeftToRecover;                              // 27
    uint16_t wExtendedDriveRebuilding;                              // 35
    // This and the next three offsets count from the start of this struct and match where the four
    // arrays sit in it. Moving an array means changing the stored offset as well, or a reader that
    // follows the offset lands on other data.
    uint16_t wOffsetToExtendedDriveFailureMap;                      // 37, always 53
    uint16_t wOffsetToExtendedReplacementDriveMap;                  // 39, always 101
    uint16_t wOffsetToExtendedActiveSpareMap;                       // 41, always 149
    uint16_t wOffsetToDriveRebuildPercentage;                       // 43, always 197
    uint8_t bEncryptionFlags;                                       // 45
    uint8_t bRedundantCablingFlags;                                 // 46
    uint32_t dwFixedStructureLength;                                // 47
    uint8_t bAdditionalEncryptionFlags;                             // 51
    uint8_t bManagedSEDVolumeFlags;                                 // 52
    // The three bitmaps take 48 bytes each, one bit per drive: 53 + 48 = 101, 101 + 48 = 149, 149
    // + 48 = 197.
    uint8_t pbExtendedDriveFailureMap[kDriveBitmapSize];            // 53
    uint8_t pbExtendedReplacementDriveMap[kDriveBitmapSize];        // 101
    uint8_t pbExtendedActiveSpareMap[kDriveBitmapSize];             // 149
    // One whole byte per drive rather than one bit, so it is indexed directly by drive. It has 384
    // entries, and 197 + 384 = 581 is the size of the struct.
    uint8_t pbDriveRebuildPercentage[kMaxPhysicalDrivesSupported];  // 197
};
static_assert(sizeof(CDA_LOGICAL_DRIVE_STATUS_SUMMARY) == 581);
static_assert(offsetof(CDA_LOGICAL_DRIVE_STATUS_SUMMARY, bEncryptionFlags) == 45);
static_assert(offsetof(CDA_LOGICAL_DRIVE_STATUS_SUMMARY, pbExtendedDriveFailureMap) == 53);
static_assert(offsetof(CDA_LOGICAL_DRIVE_STATUS_SUMMARY, pbDriveRebuildPercentage) == 197);

// The selection of SENSE_BUS_PARAMETERS (BMIC 0x65, 1,589 bytes) a record keeps.
struct CDA_SENSE_BUS_PARAMETERS {
    uint8_t BOX_INQUIRY_DATA[36];                           // 0
    uint8_t bInquiryValid;                                  // 36
    uint8_t bPhysicalBox;                                   // 37
    uint8_t ALARM_STRUCTURE[21];                            // 38
    uint16_t wConnectionFlags;                              // 59
    uint8_t pbBigInstalledDriveMap[16];                     // 61
    uint8_t bBayCount;                                      // 77
    uint8_t bExpanderCount;                                 // 78
    uint8_t sChassisSerialNumber[40];                       // 79
    uint8_t bSEPCount;                                      // 119
    // The device type and number arrays have 16 slots each, while the 8-bit counts beside them can
    // hold up to 255. A loop driven by a count must also stop at 16.
    uint8_t bSEPDeviceTypes[16];                            // 120
    uint16_t wSEPDeviceNumbers[16];                         // 136
    uint16_t wExpanderDeviceNumbers[16];                    // 168
    // The value 372 is the place of pbExtendedInstalledDriveMap in this packed selection, so it is
    // to be added to the start of this struct.
    uint16_t wOffsetToExtendedInstalledDriveMap;            // 200, 372 when copied
    uint16_t wMaximumPhysicalDevicesSupported;              // 202
    uint8_t bRedundantPathPresentMap;                       // 204
    uint8_t bRedundantPathFailureMap;                       // 205
    uint8_t bActivePathNumber;                              // 206
    uint8_t sMultiPathPort[16];                             // 207
    uint8_t bMultiPathBox[8];                               // 223
    uint8_t sLongConnectorName[64];                         // 231
    uint8_t bActivePathMap;                                 // 295
    uint8_t bConnectorMap;                                  // 296
    // Kept as raw bytes at an odd offset. Its 73 bytes end at 370, where wOffsetToBayBitmap
    // begins, so a change in the size of the source structure shifts the rest of this one.
    uint8_t ubmBackplaneInfo[73];                           // 297, UBM_BACKPLANE_INFO
    uint16_t wOffsetToBayBitmap;                            // 370, 420 when copied
    uint8_t pbExtendedInstalledDriveMap[kDriveBitmapSize];  // 372
    uint8_t pbBayBitmap[48];                                // 420
    // The bay bitmap ends at 420 + 48 = 468, and these two bytes bring the struct to 470.
    uint8_t pbReserved468[2];
};
static_assert(sizeof(CDA_SENSE_BUS_PARAMETERS) == 470);
static_assert(offsetof(CDA_SENSE_BUS_PARAMETERS, wSEPDeviceNumbers) == 136);
static_assert(offsetof(CDA_SENSE_BUS_PARAMETERS, sLongConnectorName) == 231);
static_assert(offsetof(CDA_SENSE_BUS_PARAMETERS, ubmBackplaneInfo) == 297);
static_assert(offsetof(CDA_SENSE_BUS_PARAMETERS, pbExtendedInstalledDriveMap) == 372);
static_assert(offsetof(CDA_SENSE_BUS_PARAMETERS, pbBayBitmap) == 420);

// One UBM entry of a storage enclosure, copied from a SEP's backplane reply.
struct CDA_STORAGE_ENCLOSURE_UBM_ENTRY {
    // Packing leaves no gaps here, so manager_device_code sits at offset 6 and is not 4-byte
    // aligned. The fields add up to 2 + 1 + 1 + 2 + 4 + 32 + 40 + 1 + 1 = 84.
    uint16_t sep_device_number;
    uint8_t image_version_major;
    uint8_t image_version_minor;
    uint16_t wPCIVendorID;
    uint32_t manager_device_code;
    uint8_t part_number[32];
    uint8_t product_string[40];
    uint8_t entry_byte_3;
    uint8_t flash_status;
};
static_assert(sizeof(CDA_STORAGE_ENCLOSURE_UBM_ENTRY) == 84);

#pragma pack(pop)

// Heap block a storage-enclosure record owns.
struct CDA_STORAGE_ENCLOSURE_UBM_INFO {
    uint8_t entry_count;  // at most 16
    // The slots are pointers, so copying this block copies addresses and not the 84-byte entries
    // behind them.
    CDA_STORAGE_ENCLOSURE_UBM_ENTRY* entries[kMaxUBMEntriesSupported];
};

// Bits of PhysicalDriveRecord::flags.
constexpr uint16_t kPDRecordIdentifyValid = 1u << 0;
constexpr uint16_t kPDRecordUsageAssigned = 1u << 1;
constexpr uint16_t kPDRecordDiskDrive = 1u << 2;
constexpr uint16_t kPDRecordNonDiskMap = 1u << 3;
constexpr uint16_t kPDRecordPresent = 1u << 4;
constexpr uint16_t kPDRecordBootConnector = 1u << 5;
constexpr uint16_t kPDRecordConnectorModeMismatch = 1u << 6;
constexpr uint16_t kPDRecordInEnclosureMap = 1u << 7;

// Bits of LogicalDriveRecord::flags.
constexpr uint32_t kLDRecordSenseConfigurationValid = 1u << 0;
// Bits 0 to 5 follow the order of the six reply buffers in LogicalDriveRecord, one bit per buffer.
// One buffer can therefore be valid while its neighbours are not.
constexpr uint32_t kLDRecordOriginalConfigurationValid = 1u << 1;
constexpr uint32_t kLDRecordIdentifyValid = 1u << 2;
constexpr uint32_t kLDRecordStatusSummaryValid = 1u << 3;
constexpr uint32_t kLDRecordLUCacheStatsValid = 1u << 4;
constexpr uint32_t kLDRecordLUCacheSenseValid = 1u << 5;
constexpr uint32_t kLDRecordConfigured = 1u << 8;
// The mask is 0x3F00. To change a kind, clear these bits before setting the new one: OR-ing 0x500
// onto 0x300 gives 0x700, which is none of the listed kinds.
constexpr uint32_t kLDRecordKindMask = 0x3Fu << 8;  // bits 8-13
// The kinds in bits 8-13, the configured bit among them.
enum : uint32_t {
    // Each kind includes the configured bit 0x100, so a plain AND with a kind is nonzero for any
    // configured drive. Compare (flags & kLDRecordKindMask) with the kind instead.
    kLDRecordKindUnclassified = 0x100,
    kLDRecordKindData = 0x300,
    kLDRecordKindLUCache = 0x500,
    kLDRecordKindPrimary = 0x900,
    kLDRecordKindBackup = 0x1100,
    kLDRecordKindOrphanBackup = 0x2100,
};
constexpr uint32_t kLDRecordNewerConfiguration = 1u << 14;
// This is bit 15, outside the kind mask, and is separate from kLDRecordKindLUCache (0x500).
// Clearing the kind leaves it and bit 14 as they were.
constexpr uint32_t kLDRecordLUCache = 1u << 15;
// A three-bit number in bits 17 to 19, not three flags. With flags 0x60500, masking and shifting
// right by 17 gives 3, while the kind bits still read 0x500.
constexpr uint32_t kLDRecordAcceleratorMask = 0x7u << 17;

// A record is found by position: pd_record_list is indexed by the controller's device number. The
// struct lies outside the packed region, so its padding and pointer sizes depend on the target.
struct PhysicalDriveRecord {
    uint16_t flags;
    uint8_t usage;
    uint16_t physical_block_size;
    uint16_t logical_block_size;
    uint64_t total_blocks;
    uint64_t usable_blocks;
    CDA_IDENTIFY_PHYSICAL_DRIVE identify_physical_drive_buffer;
    // This and the next two members are raw pointers with no destructor. Assigning one record to
    // another makes both share the same blocks, and clearing a record without releasing them first
    // loses them.
    CDA_PHYSICAL_DRIVE_LUN_INFO* extra_lun_info;  // LUNs 1 to n-1, or null
    uint8_t* phy_to_phy_map;                      // wPHYCount bytes, or null
    // Holds a copy made by OV_RequestPhysicalDriveDescriptors, because the descriptor in the list
    // goes away with the list. Null means that no copy has been stored.
    SC_DEVICE_DESCRIPTOR* descriptor;
};
// These asserts fix only the order of the members, not exact offsets, since pointer width and
// padding differ between 32-bit and 64-bit builds.
static_assert(offsetof(PhysicalDriveRecord, usage) < offsetof(PhysicalDriveRecord, total_blocks));
static_assert(offsetof(PhysicalDriveRecord, usable_blocks) <
              offsetof(PhysicalDriveRecord, identify_physical_drive_buffer));
static_assert(offsetof(PhysicalDriveRecord, identify_physical_drive_buffer) <
              offsetof(PhysicalDriveRecord, extra_lun_info));
static_assert(offsetof(PhysicalDriveRecord, phy_to_phy_map) < offsetof(PhysicalDriveRecord, descriptor));

// Records are indexed by logical drive number in ld_record_list. The reply buffers are embedded
// rather than pointed to, so they exist even when not loaded, and flags tells which of them hold
// data.
struct LogicalDriveRecord {
    uint32_t flags;
    uint16_t array_number;
    uint16_t block_size;
    uint64_t data_offset;
    uint64_t blocks_per_drive;
    uint64_t blocks_on_volume;
    CDA_LOGICAL_DRIVE_CONFIG sense_configuration;
    CDA_LOGICAL_DRIVE_CONFIG original_configuration;
    IDENTIFY_LOGICAL_DRIVE identify_logical_drive_buffer;
    CDA_LOGICAL_DRIVE_STATUS_SUMMARY status_summary;
    LU_CACHE_STATS lu_cache_stats;
    LU_CACHE_SENSE lu_cache_sense;
    // A private copy, like the one in PhysicalDriveRecord. The logical drive request destroys the
    // previous copy before storing another.
    SC_DEVICE_DESCRIPTOR* descriptor;
};
static_assert(offsetof(LogicalDriveRecord, blocks_on_volume) < offsetof(LogicalDriveRecord, sense_configuration));
static_assert(offsetof(LogicalDriveRecord, lu_cache_sense) < offsetof(LogicalDriveRecord, descriptor));

struct ArrayRecord {
    uint8_t flags;
    uint16_t logical_drive_count;
    uint16_t block_size;
    uint32_t alignment;
    // The three tables have kMaxLogicalDrivesSupported slots each. The 16-bit logical_drive_count
    // can hold a larger number, so it must be kept within that limit before it bounds a loop.
    uint16_t logical_drives[kMaxLogicalDrivesSupported];
    uint64_t data_offsets[kMaxLogicalDrivesSupported];
    uint64_t blocks_per_drive[kMaxLogicalDrivesSupported];
    // The five bitmaps share one size, 48 bytes for 384 drives, so they can be combined byte by
    // byte. Drive 383 falls in byte 47, the last one.
    uint8_t data_drive_bitmap[kDriveBitmapSize];
    uint8_t spare_drive_bitmap[kDriveBitmapSize];
    uint8_t active_spare_bitmap[kDriveBitmapSize];
    uint8_t failed_drive_bitmap[kDriveBitmapSize];
    uint8_t replaced_drive_bitmap[kDriveBitmapSize];
    uint16_t missing_drive_count;
};
static_assert(offsetof(ArrayRecord, blocks_per_drive) < offsetof(ArrayRecord, data_drive_bitmap));
static_assert(offsetof(ArrayRecord, replaced_drive_bitmap) < offsetof(ArrayRecord, missing_drive_count));

constexpr uint16_t kSERecordValid = 1u << 0;

struct StorageEnclosureRecord {
    uint16_t flags;
    // The packed type has an alignment of 1, so it starts right after flags at offset 2 with no
    // padding.
    CDA_SENSE_BUS_PARAMETERS sense_bus_parameters_buffer;
    CDA_STORAGE_ENCLOSURE_UBM_INFO* ubm_info;
};
#if UINTPTR_MAX == 0xFFFFFFFF
// 2 + 470 = 472 is already a multiple of 4, and a 4-byte pointer makes 476. An 8-byte pointer
// gives a different total, hence the 32-bit condition.
static_assert(sizeof(StorageEnclosureRecord) == 476);
#endif

// Unlike the other records, this one has no flags member, so nothing in it marks an entry as
// valid.
struct RemoteVolumeRecord {
    uint8_t device_unique_id[16];
};
static_assert(sizeof(RemoteVolumeRecord) == 16);

// Identifier of the managed-SED master key.
struct CDA_MASTER_KEY_IDENTIFIER {
    // Must not exceed 256, the size of identifier, although 16 bits could hold more.
    uint16_t length;
    uint16_t reserved;
    uint8_t identifier[256];
};
static_assert(sizeof(CDA_MASTER_KEY_IDENTIFIER) == 260);
