// Every controller buffer's layout: packed little-endian as the controller
// sends it, with its size and key offsets checked, and the codes that go with
// it (pages, sub-pages, modes). Fields not named here are kept as reserved
// bytes; whoever reads one names it here first.
#pragma once

#include <cstddef>
#include <cstdint>

// How many of each device the library keeps; the buffers size their maps by it.
constexpr uint32_t kMaxPhysicalDrivesSupported = 384;
// More than a 32-bit map can hold at one bit per drive. Buffers that carry such a map for drives
// 0-31 therefore also carry an offset to an extended one.
constexpr uint32_t kMaxLogicalDrivesSupported = 64;
constexpr uint32_t kMaxArraysSupported = 64;
constexpr uint32_t kMaxStorageEnclosuresSupported = 16;
constexpr uint32_t kMaxRemoteVolumesSupported = 8208;
constexpr uint32_t kMaxPhysicalDriveLunsSupported = 4;
constexpr uint32_t kMaxUBMEntriesSupported = 16;
// One bit per drive: 384 / 8 = 48 bytes. Raising the drive limit grows this with it; keep the
// limit a multiple of 8, or the division drops the last drives.
constexpr uint32_t kDriveBitmapSize = kMaxPhysicalDrivesSupported / 8;

#pragma pack(push, 1)

// BMIC 0x11.
struct IDENTIFY_CONTROLLER {
    // The count byte pushes the signature to offset 1, where a compiler with natural alignment
    // would not put it. The surrounding pack(1) is what makes the layout match, and it also means
    // that members here must not be reached through an ordinary pointer to a wider type.
    uint8_t bConfiguredLogicalDrives;   // 0
    uint32_t dwConfigurationSignature;  // 1
    uint8_t sShortRAMFirmwareRev[4];  // 5
    uint8_t sShortROMFirmwareRev[4];  // 9
    uint8_t bHardwareRevision;        // 13
    uint8_t sBootBlockRevision[4];    // 14
    // First of three forms of the present map: 32 bits here, 128 bits in pbBigDrivePresentMap, and
    // an extended map found through wOffsetToExtendedDrivePresentMap. With 384 drives supported,
    // neither fixed form can hold one bit for each of them.
    uint32_t dwDrivePresentMap;       // 18
    uint32_t dwExternalDriveMap;      // 22
    uint32_t dwBoardID;               // 26
    uint8_t bSwappedCableFlags;       // 30
    uint32_t dwNonDiskMap;            // 31
    uint8_t bBadHostRAMAddr;          // 35
    uint8_t bCPURev;                  // 36
    uint8_t bPDPIRev;                 // 37
    uint8_t bEPICRev;                 // 38
    uint8_t bWCXCRev;                 // 39
    uint8_t cMarketingRevision;  // 40
    uint8_t bControllerFlags;    // 41
    uint8_t bHostFlags;          // 42
    uint8_t bExpandDisableCode;  // 43
    uint8_t bProtocolChipCount;  // 44
    uint32_t dwMaximumBlocks;    // 45
    uint32_t dwControllerClock;  // 49
    uint8_t bDrivesPerBus;       // 53
    // 16 bytes are 128 bits. The three big maps lie back to back, 54, 70 and 86, in the order of
    // the extended offsets further down: present, external, non-disk.
    uint8_t pbBigDrivePresentMap[16];            // 54
    uint8_t pbBigExternalDriveMap[16];           // 70
    uint8_t pbBigNonDiskMap[16];                 // 86
    uint16_t wTaskFlags;                         // 102
    uint8_t bBussesForICL;                       // 104
    uint8_t bSupportedRedundantControllerModes;  // 105
    uint8_t bCurrentRedundantControllerMode;     // 106
    uint8_t bRedundantControllerStatus;          // 107
    uint8_t bRedundantFailureReason;             // 108
    uint8_t bUnsupportedDUNVBusses;              // 109
    uint8_t bHostI2CAutorev;                     // 110
    uint8_t bCPLDRevision;  // 111
    uint8_t bFibreChipCount;         // 112
    uint8_t bDaughterboardType;      // 113
    uint8_t bMoreSwappedCableFlags;  // 114
    // Holds byte 115 so that bAccessModuleStatus lands on 116. Whoever gives this byte a name must
    // keep it one byte wide.
    uint8_t pbReserved115[1];
    uint8_t bAccessModuleStatus;      // 116
    uint8_t bRAID6Support;            // 117
    uint8_t pbFeaturesSupported[11];  // 118
    uint8_t sROMInactiveRev[4];       // 129
    uint8_t bActiveROMStatus;         // 133
    uint8_t bControllerPostStatus;  // 134
    uint32_t dwRedundantServerInfo;      // 135
    uint8_t bPercentWriteCache;          // 139
    uint16_t wDaughterboardSizeInMB;     // 140
    uint8_t bCacheBatteryCount;          // 142
    uint16_t wTotalAvailableMemorySize;  // 143, MiB
    uint8_t bMoreControllerFlags;        // 145
    uint8_t bXBoardHostI2CAutorev;       // 146
    uint8_t bBatteryPICRev;              // 147
    uint8_t sDDFFVersion[4];             // 148
    uint16_t wMaximumLogicalDevicesSupported;       // 152
    uint16_t wExtendedLogicalUnitCount;             // 154
    uint16_t wMaximumPhysicalDevicesSupported;      // 156
    uint16_t wMaximumPhysicalDrivesPerLogicalUnit;  // 158
    uint8_t bEnclosureCount;                        // 160
    uint8_t bExpanderCount;                         // 161
    // A 16-bit offset instead of an array, since the size of the extended map depends on how many
    // devices the controller supports. wMaximumPhysicalDevicesSupported at 156 gives that number.
    uint16_t wOffsetToExtendedDrivePresentMap;  // 162
    uint16_t wOffsetToExtendedExternalDriveMap;  // 164
    uint16_t wOffsetToExtendedNonDiskMap;  // 166
    uint8_t bInternalPortStatus[8];        // 168
    uint8_t bExternalPortStatus[8];        // 176
    // Bit 25 offers HBA mode, see kYetMoreHBAModeSupported. This word and dwExtraControllerFlags
    // have to be looked at together to learn which modes the controller offers.
    uint32_t dwYetMoreControllerFlags;  // 184
    uint8_t bLastLockup;                // 188
    // One byte, so a slot number above 254 has no room here. wExtendedPCISlot at 453 is the 16-bit
    // form, with its own marker for none: 0xFFFF, not 255.
    uint8_t bPCISlot;                   // 189, 255 none
    uint16_t wFirmwareBuildNumber;      // 190
    uint32_t dwMaximumSafeFullStripeSizeMB;  // 192
    // Not at the end but inside the fixed part, like the length fields of the other large buffers.
    // It can be read from the first 200 bytes without knowing how long the structure is.
    uint32_t dwTotalStructureLength;         // 196
    uint8_t sVendorID[8];                    // 200
    uint8_t sProductID[16];                  // 208
    uint32_t dwExtendedLastLockup;           // 224
    uint16_t wMaximumRAID01StripeSize;       // 228
    uint16_t wMaximumRAID45StripeSize;       // 230
    uint16_t wMaximumRAID6StripeSize;        // 232
    uint16_t wYetMoreSwappedCableFlags;  // 234
    uint8_t bMaximumDevicePaths;         // 236
    uint8_t bPowerUpNVRAMFlags;          // 237
    uint16_t wOffsetToZonedInDriveMap;   // 238
    // Tells how much of the fixed layout this controller fills. A field is present when its offset
    // plus its size does not exceed this value: dwExtraControllerFlags at 286 needs at least 290.
    uint32_t dwFixedStructureLength;     // 240
    uint8_t sFirmwareCompileTimeStamp[24];  // 244
    // Ends at 272, inside the 276 bytes that kMinIdentifyFixedStructureLength demands, so bit 31
    // can be tested on any controller that meets that minimum.
    uint32_t dwEvenMoreControllerFlags;     // 268
    uint16_t wHostInitializationCode;       // 272
    uint16_t wTiroImageSize;                // 274
    // Starts exactly at 276, the shortest accepted fixed length. Everything from here on may lie
    // beyond what an accepted controller fills, so these later fields depend on
    // dwFixedStructureLength.
    uint8_t sOptionRomFWRev[4];             // 276
    uint16_t wOptionRomFWBuild;             // 280
    uint32_t dwEncryptionStatus;            // 282
    // Bits 12 and 5 offer mixed mode and the HBA mode with a pending mode. Lies behind the
    // shortest accepted structure.
    uint32_t dwExtraControllerFlags;  // 286
    uint8_t bPCIEGeneration;          // 290
    uint8_t bPCIEWidth;               // 291
    // Holds kIdentifyModeRAID, kIdentifyModeHBA or kIdentifyModeMixed, that is 0 to 2. These are
    // not the values of the library's mode word, where the same modes are 2 to 4.
    uint8_t bCurrentControllerMode;   // 292
    uint8_t sPartNumber[32];          // 293
    uint8_t sFWTag[32];  // 325
    uint32_t dwSimultaneousSpinupCount;  // 357
    uint32_t dwDriveSpinupDelay;         // 361
    // Four PCI identifiers in the order device, vendor, subsystem device, subsystem vendor. The
    // device comes before the vendor, the reverse of the order in which PCI configuration space
    // keeps them.
    uint16_t wPCIDeviceID;               // 365
    uint16_t wPCIVendorID;               // 367
    uint16_t wPCISSDeviceID;             // 369
    uint16_t wPCISSVendorID;             // 371
    uint32_t dwPCIMaxLinkRate;           // 373
    uint32_t dwPCIMaxLinkWidth;          // 377
    uint32_t dwMaxHostRequest;           // 381
    uint16_t wMinRAID01StripSize;  // 385
    uint16_t wMinParityStripSize;  // 387
    uint8_t sFamilyID[32];         // 389
    uint8_t sBoardConfigurationHash[32];  // 421
    uint16_t wExtendedPCISlot;            // 453, 0xFFFF none
    uint8_t sPendingFirmwareVersion[32];  // 455
    uint32_t u32PendingFirmwareComparisonStamp;  // 487
    uint32_t u32CurrentFirmwareComparisonStamp;  // 491
    // 32 bytes that carry no name here; 495 + 32 = 527 puts the reboot reason in its place.
    uint8_t pbReserved495[32];
    uint32_t dwRebootReason;  // 527
    uint32_t dwActiveRCBOOTRevision;  // 531
    uint32_t dwEfuseRCBOOTRevision;   // 535
    uint8_t bMoreExpandDisableCode;   // 539
    // Bits 0 to 2 are kSEDManagementEnabled, kSEDManagementLocal and kSEDManagementRemote, from
    // which a kSEDMode value is derived.
    uint32_t dwManagedSEDModeStatus;  // 540
    uint32_t dwLowestSupportedImageVersion;  // 544
    uint32_t dwLastAttemptVersion;           // 548
    uint32_t dwLastAttemptStatus;            // 552
    // The minor part sits far from cMarketingRevision at 40, so the two have to be gathered from
    // both ends of the structure.
    uint8_t bMarketingRevisionMinor;  // 556
    uint32_t dwHardwareSecurityRelease;     // 557
    uint32_t dwActiveImageSecurityRelease;  // 561
    uint8_t sNANDType[32];  // 565
    uint8_t sNORType[32];   // 597
    // Fills the structure to its 1024 bytes: 629 + 395. A field named in this range has to take
    // its bytes out of this array, or the size assertion fails.
    uint8_t pbReserved629[395];
};
// The size is what a read asks for and allocates, so a change here changes the transfer itself and
// not just the view of it.
static_assert(sizeof(IDENTIFY_CONTROLLER) == 1024);
// One assertion per named field, because the size check alone would miss two errors that cancel
// out, such as a field one byte too wide next to a reserved run one byte too short.
static_assert(offsetof(IDENTIFY_CONTROLLER, bConfiguredLogicalDrives) == 0);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwConfigurationSignature) == 1);
static_assert(offsetof(IDENTIFY_CONTROLLER, sShortRAMFirmwareRev) == 5);
static_assert(offsetof(IDENTIFY_CONTROLLER, sShortROMFirmwareRev) == 9);
static_assert(offsetof(IDENTIFY_CONTROLLER, bHardwareRevision) == 13);
static_assert(offsetof(IDENTIFY_CONTROLLER, sBootBlockRevision) == 14);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwDrivePresentMap) == 18);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwExternalDriveMap) == 22);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwBoardID) == 26);
static_assert(offsetof(IDENTIFY_CONTROLLER, bSwappedCableFlags) == 30);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwNonDiskMap) == 31);
static_assert(offsetof(IDENTIFY_CONTROLLER, bBadHostRAMAddr) == 35);
static_assert(offsetof(IDENTIFY_CONTROLLER, bCPURev) == 36);
static_assert(offsetof(IDENTIFY_CONTROLLER, bPDPIRev) == 37);
static_assert(offsetof(IDENTIFY_CONTROLLER, bEPICRev) == 38);
static_assert(offsetof(IDENTIFY_CONTROLLER, bWCXCRev) == 39);
static_assert(offsetof(IDENTIFY_CONTROLLER, cMarketingRevision) == 40);
static_assert(offsetof(IDENTIFY_CONTROLLER, bControllerFlags) == 41);
static_assert(offsetof(IDENTIFY_CONTROLLER, bHostFlags) == 42);
static_assert(offsetof(IDENTIFY_CONTROLLER, bExpandDisableCode) == 43);
static_assert(offsetof(IDENTIFY_CONTROLLER, bProtocolChipCount) == 44);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwMaximumBlocks) == 45);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwControllerClock) == 49);
static_assert(offsetof(IDENTIFY_CONTROLLER, bDrivesPerBus) == 53);
static_assert(offsetof(IDENTIFY_CONTROLLER, pbBigDrivePresentMap) == 54);
static_assert(offsetof(IDENTIFY_CONTROLLER, pbBigExternalDriveMap) == 70);
static_assert(offsetof(IDENTIFY_CONTROLLER, pbBigNonDiskMap) == 86);
static_assert(offsetof(IDENTIFY_CONTROLLER, wTaskFlags) == 102);
static_assert(offsetof(IDENTIFY_CONTROLLER, bBussesForICL) == 104);
static_assert(offsetof(IDENTIFY_CONTROLLER, bSupportedRedundantControllerModes) == 105);
static_assert(offsetof(IDENTIFY_CONTROLLER, bCurrentRedundantControllerMode) == 106);
static_assert(offsetof(IDENTIFY_CONTROLLER, bRedundantControllerStatus) == 107);
static_assert(offsetof(IDENTIFY_CONTROLLER, bRedundantFailureReason) == 108);
static_assert(offsetof(IDENTIFY_CONTROLLER, bUnsupportedDUNVBusses) == 109);
static_assert(offsetof(IDENTIFY_CONTROLLER, bHostI2CAutorev) == 110);
static_assert(offsetof(IDENTIFY_CONTROLLER, bCPLDRevision) == 111);
static_assert(offsetof(IDENTIFY_CONTROLLER, bFibreChipCount) == 112);
static_assert(offsetof(IDENTIFY_CONTROLLER, bDaughterboardType) == 113);
static_assert(offsetof(IDENTIFY_CONTROLLER, bMoreSwappedCableFlags) == 114);
// Follows 114 directly with 116: reserved runs get no assertion of their own, and a wrong length
// of one shows up at the next named field.
static_assert(offsetof(IDENTIFY_CONTROLLER, bAccessModuleStatus) == 116);
static_assert(offsetof(IDENTIFY_CONTROLLER, bRAID6Support) == 117);
static_assert(offsetof(IDENTIFY_CONTROLLER, pbFeaturesSupported) == 118);
static_assert(offsetof(IDENTIFY_CONTROLLER, sROMInactiveRev) == 129);
static_assert(offsetof(IDENTIFY_CONTROLLER, bActiveROMStatus) == 133);
static_assert(offsetof(IDENTIFY_CONTROLLER, bControllerPostStatus) == 134);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwRedundantServerInfo) == 135);
static_assert(offsetof(IDENTIFY_CONTROLLER, bPercentWriteCache) == 139);
static_assert(offsetof(IDENTIFY_CONTROLLER, wDaughterboardSizeInMB) == 140);
static_assert(offsetof(IDENTIFY_CONTROLLER, bCacheBatteryCount) == 142);
static_assert(offsetof(IDENTIFY_CONTROLLER, wTotalAvailableMemorySize) == 143);
static_assert(offsetof(IDENTIFY_CONTROLLER, bMoreControllerFlags) == 145);
static_assert(offsetof(IDENTIFY_CONTROLLER, bXBoardHostI2CAutorev) == 146);
static_assert(offsetof(IDENTIFY_CONTROLLER, bBatteryPICRev) == 147);
static_assert(offsetof(IDENTIFY_CONTROLLER, sDDFFVersion) == 148);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumLogicalDevicesSupported) == 152);
static_assert(offsetof(IDENTIFY_CONTROLLER, wExtendedLogicalUnitCount) == 154);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumPhysicalDevicesSupported) == 156);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumPhysicalDrivesPerLogicalUnit) == 158);
static_assert(offsetof(IDENTIFY_CONTROLLER, bEnclosureCount) == 160);
static_assert(offsetof(IDENTIFY_CONTROLLER, bExpanderCount) == 161);
static_assert(offsetof(IDENTIFY_CONTROLLER, wOffsetToExtendedDrivePresentMap) == 162);
static_assert(offsetof(IDENTIFY_CONTROLLER, wOffsetToExtendedExternalDriveMap) == 164);
static_assert(offsetof(IDENTIFY_CONTROLLER, wOffsetToExtendedNonDiskMap) == 166);
static_assert(offsetof(IDENTIFY_CONTROLLER, bInternalPortStatus) == 168);
static_assert(offsetof(IDENTIFY_CONTROLLER, bExternalPortStatus) == 176);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwYetMoreControllerFlags) == 184);
static_assert(offsetof(IDENTIFY_CONTROLLER, bLastLockup) == 188);
static_assert(offsetof(IDENTIFY_CONTROLLER, bPCISlot) == 189);
static_assert(offsetof(IDENTIFY_CONTROLLER, wFirmwareBuildNumber) == 190);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwMaximumSafeFullStripeSizeMB) == 192);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwTotalStructureLength) == 196);
static_assert(offsetof(IDENTIFY_CONTROLLER, sVendorID) == 200);
static_assert(offsetof(IDENTIFY_CONTROLLER, sProductID) == 208);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwExtendedLastLockup) == 224);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumRAID01StripeSize) == 228);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumRAID45StripeSize) == 230);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMaximumRAID6StripeSize) == 232);
static_assert(offsetof(IDENTIFY_CONTROLLER, wYetMoreSwappedCableFlags) == 234);
static_assert(offsetof(IDENTIFY_CONTROLLER, bMaximumDevicePaths) == 236);
static_assert(offsetof(IDENTIFY_CONTROLLER, bPowerUpNVRAMFlags) == 237);
static_assert(offsetof(IDENTIFY_CONTROLLER, wOffsetToZonedInDriveMap) == 238);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwFixedStructureLength) == 240);
static_assert(offsetof(IDENTIFY_CONTROLLER, sFirmwareCompileTimeStamp) == 244);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwEvenMoreControllerFlags) == 268);
static_assert(offsetof(IDENTIFY_CONTROLLER, wHostInitializationCode) == 272);
static_assert(offsetof(IDENTIFY_CONTROLLER, wTiroImageSize) == 274);
static_assert(offsetof(IDENTIFY_CONTROLLER, sOptionRomFWRev) == 276);
static_assert(offsetof(IDENTIFY_CONTROLLER, wOptionRomFWBuild) == 280);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwEncryptionStatus) == 282);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwExtraControllerFlags) == 286);
static_assert(offsetof(IDENTIFY_CONTROLLER, bPCIEGeneration) == 290);
static_assert(offsetof(IDENTIFY_CONTROLLER, bPCIEWidth) == 291);
static_assert(offsetof(IDENTIFY_CONTROLLER, bCurrentControllerMode) == 292);
static_assert(offsetof(IDENTIFY_CONTROLLER, sPartNumber) == 293);
static_assert(offsetof(IDENTIFY_CONTROLLER, sFWTag) == 325);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwSimultaneousSpinupCount) == 357);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwDriveSpinupDelay) == 361);
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCIDeviceID) == 365);
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCIVendorID) == 367);
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCISSDeviceID) == 369);
static_assert(offsetof(IDENTIFY_CONTROLLER, wPCISSVendorID) == 371);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwPCIMaxLinkRate) == 373);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwPCIMaxLinkWidth) == 377);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwMaxHostRequest) == 381);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMinRAID01StripSize) == 385);
static_assert(offsetof(IDENTIFY_CONTROLLER, wMinParityStripSize) == 387);
static_assert(offsetof(IDENTIFY_CONTROLLER, sFamilyID) == 389);
static_assert(offsetof(IDENTIFY_CONTROLLER, sBoardConfigurationHash) == 421);
static_assert(offsetof(IDENTIFY_CONTROLLER, wExtendedPCISlot) == 453);
static_assert(offsetof(IDENTIFY_CONTROLLER, sPendingFirmwareVersion) == 455);
static_assert(offsetof(IDENTIFY_CONTROLLER, u32PendingFirmwareComparisonStamp) == 487);
static_assert(offsetof(IDENTIFY_CONTROLLER, u32CurrentFirmwareComparisonStamp) == 491);
// The first named field after the reserved run at 495; it fails if that run is not exactly 32
// bytes long.
static_assert(offsetof(IDENTIFY_CONTROLLER, dwRebootReason) == 527);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwActiveRCBOOTRevision) == 531);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwEfuseRCBOOTRevision) == 535);
static_assert(offsetof(IDENTIFY_CONTROLLER, bMoreExpandDisableCode) == 539);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwManagedSEDModeStatus) == 540);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwLowestSupportedImageVersion) == 544);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwLastAttemptVersion) == 548);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwLastAttemptStatus) == 552);
static_assert(offsetof(IDENTIFY_CONTROLLER, bMarketingRevisionMinor) == 556);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwHardwareSecurityRelease) == 557);
static_assert(offsetof(IDENTIFY_CONTROLLER, dwActiveImageSecurityRelease) == 561);
static_assert(offsetof(IDENTIFY_CONTROLLER, sNANDType) == 565);
static_assert(offsetof(IDENTIFY_CONTROLLER, sNORType) == 597);

// Controller modes. bCurrentControllerMode of IDENTIFY_CONTROLLER:
enum : uint8_t { kIdentifyModeRAID = 0, kIdentifyModeHBA = 1, kIdentifyModeMixed = 2 };
// Flags that offer the modes: dwExtraControllerFlags bits 12 (mixed) and 5
// (HBA with a pending mode), dwYetMoreControllerFlags bit 25 (HBA).
constexpr uint32_t kExtraMixedModeSupported = 1u << 12;
// Tested in the same word as mixed mode, while plain HBA support sits in dwYetMoreControllerFlags.
// The two HBA flags are separate and keep separate bits in the mode word as well.
constexpr uint32_t kExtraTovrinHBAModeSupported = 1u << 5;
constexpr uint32_t kYetMoreHBAModeSupported = 1u << 25;
// The controller mode word the library builds (OV_GetControllerModeInfo): the
// current mode in bits 0-2, the pending one in bits 3-5, then what is offered.
enum : uint32_t { kModeUnknown = 1, kModeRAID = 2, kModeHBA = 3, kModeMixed = 4 };
// The support bits start right behind the two 3-bit mode fields. A word for RAID now, HBA pending
// and mixed mode offered is 2 + (3 << 3) + (1 << 8) = 282.
constexpr uint32_t kModeWordHBASupported = 1u << 6;
constexpr uint32_t kModeWordTovrinHBASupported = 1u << 7;
constexpr uint32_t kModeWordMixedSupported = 1u << 8;
// Pending sits directly above current. Each field is 3 bits wide, which leaves room for the values
// 1 to 4 of the mode enum and nothing above 7.
constexpr uint32_t kModeWordPendingShift = 3;
// For the word 282 this gives 282 & 7 = 2, kModeRAID. The result compares with the kMode values
// only, not with the kIdentifyMode ones.
constexpr uint32_t mode_word_current(uint32_t word) { return word & 0x7; }
// The mask after the shift removes the support bits: 282 >> 3 is 35, and 35 & 7 is 3, kModeHBA.
constexpr uint32_t mode_word_pending(uint32_t word) { return (word >> kModeWordPendingShift) & 0x7; }

// dwEvenMoreControllerFlags bit 31: the controller answers BMIC 0x61.
constexpr uint32_t kIdentifySenseFeatureCommandsSupported = 1u << 31;
// The shortest identify structure the library can work with.
constexpr uint32_t kMinIdentifyFixedStructureLength = 276;

// BMIC 0x64 (read) / 0x63 (write).
constexpr uint32_t kDriveWriteCachePolicyTypes = 6;
// The same number as kMaxConnectorNumbers. The per-connector arrays in the parameters are 16 bytes
// each, so the connector number has to be below 16 before it is used as an index.
constexpr uint32_t kConnectorSettings = 16;  // by connector number
// Read and written as a whole: an update fetches the structure, changes single fields and sends it
// back. A write carries dwTotalStructureLength bytes, 360 at the most, so bytes not named here
// return to the controller as they were read.
struct CONTROLLER_PARAMETERS {
    uint8_t bLEDFlag;                        // 0
    uint8_t bCmdListVerification;            // 1
    uint8_t bBackedOutWriteDrives;           // 2
    // At the odd offset 3 behind three single bytes; packing keeps it there.
    uint16_t wParityStripes;                 // 3
    uint8_t controller_configuration_flags;  // 5: bit 2 IRP off, bit 3 DPO off, bit 4 inconsistency events
    // Only these five depths are fixed settings. A value such as 12 is not rounded to the nearest
    // one but means automatic.
    uint16_t queue_depth;                    // 6: 2, 4, 8, 16, 32; anything else automatic
    uint16_t wElevatorTrend;                 // 8
    uint8_t elevator_state;                  // 10
    uint8_t bForceScanComplete;              // 11
    uint8_t bForcedTransferMode;             // 12
    uint8_t bForcedTransferWidth;            // 13
    uint8_t rebuild_priority;                // 14
    uint8_t expand_priority;                 // 15
    uint8_t bHostSdbASICFix;                 // 16
    uint8_t bPDPIBurstDisabled;              // 17
    char sSoftwareName[64];                  // 18
    char sHardwareName[32];                  // 82
    uint8_t bBridgeRevision;                 // 114
    uint8_t bSnapshotPriority;               // 115
    uint32_t dwOSSpecific;                   // 116
    uint8_t bPOSTPromptTimeout;              // 120
    uint8_t bAutomaticDriveSlamming;         // 121
    uint8_t bDevicePathSelectionMethod;      // 122
    // Use kNVRAMMixedPending and kNVRAMHBAPending for the two mode bits, and leave the others as
    // read when changing them.
    uint8_t bNVRAMFlags;                     // 123: bit 2 Mixed pending, bit 3 HBA pending
    uint8_t bCacheNVRAMFlags;                // 124
    // Two unrelated settings share the byte, bits 0 and 7. Changing one takes a read-modify-write:
    // turning the write cache on in 0x80 gives 0x81.
    uint8_t drive_configuration_flags;       // 125: bit 0 drive write cache, bit 7 predictive spare activation
    uint8_t pbReserved126[2];
    uint8_t bOverTemperatureWarning;             // 128
    uint8_t bOverTemperatureShutdown;            // 129
    uint8_t bOverTemperatureConditionCancelled;  // 130
    uint8_t bMaxCoalesceCommands;                // 131
    uint32_t dwMaxCoalesceDelay;                 // 132
    char sTIROPassword[4];                       // 136, a credential: never shown
    char sAccessID[16];                          // 140
    // Two 16-byte identifiers in a row, primary at 156 and secondary at 172. They name a volume by
    // its unique ID, not by its logical drive number.
    uint8_t primary_boot_lun[16];                // 156, unique ID of the primary boot volume
    uint8_t secondary_boot_lun[16];              // 172
    // The length_offset of the controller-parameters update points here. A caller that zeroes this
    // field makes the write send nothing and return 0.
    uint32_t dwTotalStructureLength;             // 188
    uint16_t wRAMDriveNumber;                    // 192
    uint16_t wRAMDriveSizeInMiB;                 // 194
    uint32_t dwMoreConfigFlags;                  // 196
    uint32_t dwMoreNVRAMFlags;                   // 200: bit 14 notify on any broadcast
    uint16_t elevator_latency_setting;           // 204
    uint8_t pbReserved206[1];
    // An array of 16 single bytes at the odd offset 207, so it ends at 222 and
    // bNumOSBootableDrives follows at 223.
    uint8_t bConnectorMode[kConnectorSettings];        // 207, pending mode by connector number
    uint8_t bNumOSBootableDrives;                      // 223
    // 0 is not a limit of zero: it stands for the default, so a program showing this setting has
    // to translate 0 into 65.
    uint32_t dwBigBlockCacheLineBypassLimit;           // 224, 0 = the default 65
    // Seven 32-bit fields from 228 to 255. A controller whose structure is shorter than
    // kControllerParametersClockLength, 256, does not have the complete clock, so the length has
    // to be compared first.
    uint32_t dwRTCCentury;                             // 228, the clock holds local time
    uint32_t dwRTCYear;                                // 232, within the century
    uint32_t dwRTCMonth;                               // 236, 1-12
    uint32_t dwRTCDay;                                 // 240
    uint32_t dwRTCHour;                                // 244
    uint32_t dwRTCMinute;                              // 248
    uint32_t dwRTCSecond;                              // 252
    uint8_t bDCacheErrorMethod;                        // 256
    uint8_t bICacheErrorMethod;                        // 257
    uint8_t bWriteVerifyStatus;                        // 258
    uint8_t bConnectorMaxPhyRate[kConnectorSettings];  // 259
    uint8_t bPeriodicTimerCount;                       // 275
    uint16_t wOffsetToPeriodicTimers;                  // 276
    uint8_t bConnectorModeFlags;                       // 278
    // Two policies in one byte: 0x21 means current policy 1 with policy 2 pending. A change
    // belongs in the upper half, and the lower half has to be kept.
    uint8_t bSanitizePolicy;                           // 279: bits 0-3 current lock policy, 4-7 pending
    // Six bytes, one for each drive type. Two bits for a class leave room for four classes in a
    // byte, so changing one class means masking its two bits and keeping the other six.
    uint8_t pbDriveWriteCachePolicy[kDriveWriteCachePolicyTypes];  // 280, by drive type: 2 bits per drive class
    uint16_t wExpanderSpinupMinimumDuration;                        // 286
    uint16_t wScanDevicesTimeout;                                   // 288
    // Index 0 is active and index 1 pending, so a change goes into the second byte.
    uint8_t pbPCIEOrderingMode[2];                                  // 290, active then pending: 0 strict, 1 relaxed
    // Holds a size code from 1 to 6, not a byte count. The override further down takes codes from
    // 1 to 5 only and uses 0 for none.
    uint8_t bPCIEMaxPayloadSize;                                    // 292, size code 1-6
    uint8_t bPCIEMaxReadRequestSize;                                // 293, size code 1-6
    uint8_t bPCIeMRRSOverrideSetting;                               // 294, pending code 1-5, 0 none
    uint8_t PrebootHealthReportingMode;                             // 295
    uint8_t bConnectorMaxPCIeRate[kConnectorSettings];              // 296
    // 312 + 48 = 360, the size asserted below and the allocation behind the update buffer.
    uint8_t pbReserved312[48];
};
static_assert(sizeof(CONTROLLER_PARAMETERS) == 360);
// These fields are changed by read-modify-write, so a wrong offset would not only show a wrong
// value but also write into a neighbouring setting.
static_assert(offsetof(CONTROLLER_PARAMETERS, bNVRAMFlags) == 123);
static_assert(offsetof(CONTROLLER_PARAMETERS, primary_boot_lun) == 156);
static_assert(offsetof(CONTROLLER_PARAMETERS, secondary_boot_lun) == 172);
static_assert(offsetof(CONTROLLER_PARAMETERS, bConnectorMode) == 207);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwTotalStructureLength) == 188);
static_assert(offsetof(CONTROLLER_PARAMETERS, bSanitizePolicy) == 279);
// Controller settings.
static_assert(offsetof(CONTROLLER_PARAMETERS, controller_configuration_flags) == 5);
// The queue depth sits at 6 because the flag byte at 5 takes one byte. The assertions on 5 and 6
// together catch a change in the width of either.
static_assert(offsetof(CONTROLLER_PARAMETERS, queue_depth) == 6);
static_assert(offsetof(CONTROLLER_PARAMETERS, elevator_state) == 10);
static_assert(offsetof(CONTROLLER_PARAMETERS, rebuild_priority) == 14);
static_assert(offsetof(CONTROLLER_PARAMETERS, expand_priority) == 15);
static_assert(offsetof(CONTROLLER_PARAMETERS, drive_configuration_flags) == 125);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwMoreNVRAMFlags) == 200);
static_assert(offsetof(CONTROLLER_PARAMETERS, elevator_latency_setting) == 204);
static_assert(offsetof(CONTROLLER_PARAMETERS, bNumOSBootableDrives) == 223);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwBigBlockCacheLineBypassLimit) == 224);
static_assert(offsetof(CONTROLLER_PARAMETERS, pbDriveWriteCachePolicy) == 280);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwRTCCentury) == 228);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwRTCSecond) == 252);
static_assert(offsetof(CONTROLLER_PARAMETERS, wExpanderSpinupMinimumDuration) == 286);
static_assert(offsetof(CONTROLLER_PARAMETERS, wScanDevicesTimeout) == 288);
static_assert(offsetof(CONTROLLER_PARAMETERS, pbPCIEOrderingMode) == 290);
static_assert(offsetof(CONTROLLER_PARAMETERS, bPCIEMaxPayloadSize) == 292);
static_assert(offsetof(CONTROLLER_PARAMETERS, bPCIEMaxReadRequestSize) == 293);
static_assert(offsetof(CONTROLLER_PARAMETERS, bPCIeMRRSOverrideSetting) == 294);
static_assert(offsetof(CONTROLLER_PARAMETERS, PrebootHealthReportingMode) == 295);
// Report fields.
static_assert(offsetof(CONTROLLER_PARAMETERS, wParityStripes) == 3);
// Text and report fields. The two names take 64 and 32 bytes from 18 on, which is why
// bBridgeRevision starts at 114.
static_assert(offsetof(CONTROLLER_PARAMETERS, sSoftwareName) == 18);
static_assert(offsetof(CONTROLLER_PARAMETERS, sHardwareName) == 82);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwOSSpecific) == 116);
static_assert(offsetof(CONTROLLER_PARAMETERS, bOverTemperatureWarning) == 128);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwMaxCoalesceDelay) == 132);
static_assert(offsetof(CONTROLLER_PARAMETERS, sTIROPassword) == 136);
static_assert(offsetof(CONTROLLER_PARAMETERS, sAccessID) == 140);
static_assert(offsetof(CONTROLLER_PARAMETERS, wRAMDriveNumber) == 192);
static_assert(offsetof(CONTROLLER_PARAMETERS, dwMoreConfigFlags) == 196);
static_assert(offsetof(CONTROLLER_PARAMETERS, bDCacheErrorMethod) == 256);
static_assert(offsetof(CONTROLLER_PARAMETERS, bConnectorMaxPhyRate) == 259);
static_assert(offsetof(CONTROLLER_PARAMETERS, bPeriodicTimerCount) == 275);
static_assert(offsetof(CONTROLLER_PARAMETERS, wOffsetToPeriodicTimers) == 276);
static_assert(offsetof(CONTROLLER_PARAMETERS, bConnectorModeFlags) == 278);
static_assert(offsetof(CONTROLLER_PARAMETERS, bConnectorMaxPCIeRate) == 296);
// The clock fields are valid from this structure length on.
constexpr uint32_t kControllerParametersClockLength = 256;
// bNVRAMFlags: the mode the controller takes at its next start.
constexpr uint8_t kNVRAMMixedPending = 1u << 2;
// The third coding of the same modes. HBA is 1 in the identify data, 3 in the mode word and bit 3,
// value 0x08, here; each needs its own constants.
constexpr uint8_t kNVRAMHBAPending = 1u << 3;

// BMIC 0xC1 (read) / 0xC0 (write), sub-command 0.
struct CACHE_CONFIG_STATUS {
    // 32 bits cover logical drives 0-31, half of the 64 the library keeps. With a non-zero offset
    // in wOffsetToExtendedCacheDisabledMap the map is read from there instead, also for the low
    // drives.
    uint32_t dwCacheDisabledMap;                      // 0, logical drives 0-31
    // In units scaled by bMemorySizeShiftFactor, as are the write size and the total. Compare them
    // with each other directly, but shift them left before treating them as amounts of memory.
    uint16_t read_cache_size;                         // 4
    uint16_t write_cache_size;                        // 6
    uint8_t bDisableFlag;                             // 8
    uint16_t wOffsetToExtendedCacheDisabledMap;       // 9, 0: dwCacheDisabledMap holds the map
    uint16_t wOffsetToExtendedCacheFailureMap;        // 11
    uint16_t wOffsetToExtendedReadCacheDisabledMap;   // 13
    // OV_ClearConfiguration clears bits 1 and 2 of this byte once a configuration is gone and
    // keeps the other six.
    uint8_t cache_configuration_flags;                // 15
    // The write sends this many bytes, at most the 512 of the structure. The reader logs a larger
    // value but still hands the buffer out.
    uint32_t dwTotalStructureLength;                  // 16
    // Bounds a bit number before an extended map is touched; what lies behind the last supported
    // drive is not part of the map.
    uint16_t wMaximumLogicalDevicesSupported;         // 20, bits of the maps above
    uint16_t wOffsetToExtendedWriteCacheDisabledMap;  // 22
    uint32_t dwFixedStructureLength;                  // 24
    uint8_t pbReserved28[4];
    uint32_t dwCacheStatus;      // 32
    // A code that goes with the status word before it.
    uint16_t wCacheDisableCode;  // 36
    // The total that the read and write sizes share. It serves as the divisor when the write share
    // is worked out, so it has to be tested for zero first.
    uint16_t wTotalMemorySize;   // 38
    uint16_t wBatteryCount;      // 40
    // A bit mask while the field before it is a plain count: 0x0003 stands for two charged
    // sources, not three. Count the set bits before comparing it with wBatteryCount.
    uint16_t wBatteryStatus;     // 42, one bit per charged backup power source
    uint16_t wParityReadErrors;  // 44
    uint16_t wParityWriteErrors;  // 46
    uint8_t pbReserved48[160];
    uint16_t wFailedBatteries;             // 208, bit map
    uint8_t bBoardPresent;                 // 210
    // At the odd offset 211, behind the single byte at 210. The extended form is found through
    // wOffsetToExtendedCacheFailureMap.
    uint32_t dwCacheFailureMap;            // 211
    uint8_t bMaxErrorLogEntries;           // 215
    uint8_t bNVRAMLoadStatus;              // 216
    // Power-of-two scale of the 16-bit sizes: with a factor of 2, a stored total of 1024 stands
    // for 4096. Shift in 64 bits and refuse factors of 32 and more, as OV_ClearConfiguration does.
    uint8_t bMemorySizeShiftFactor;        // 217
    uint16_t wNonBatteryBackedMemorySize;  // 218
    uint8_t bMemoryState;                  // 220
    uint8_t bCacheAutoRev;                 // 221
    uint16_t wTotalAvailableMemorySize;    // 222
    // Shares already expressed in percent, the present ones first and the defaults behind them,
    // each pair in the order read, write.
    uint8_t bPercentReadCache;             // 224
    uint8_t bPercentWriteCache;            // 225
    uint8_t bDefaultPercentReadCache;      // 226
    uint8_t bDefaultPercentWriteCache;     // 227
    // A bit map with the same width as wFailedBatteries at 208, so the two can be combined bit by
    // bit.
    uint16_t wInstalledBatteries;          // 228, bit map
    uint8_t bCacheSupportFlags;            // 230
    uint8_t pbReserved231[1];
    uint8_t bBackupPowerStatus;                    // 232
    uint16_t wTotalNumberOfBackups;                // 233
    uint32_t dwLastBackupTime;                     // 235
    uint32_t dwLastRestoreTime;                    // 239
    uint8_t bGreenBackupProcessorVersionMajor;     // 243
    uint8_t bGreenBackupProcessorVersionMinor;     // 244
    uint16_t wBackupHardwareError;                 // 245
    uint8_t bGreenBackupFlags;                     // 247
    uint8_t bDetailedOstrevanelHardwareStatus[8];  // 248
    // A number, not a bit mask: 3 means another kind and not supercap plus battery.
    uint8_t bRequiredBackupPowerType;              // 256: 0 none, 1 supercap, 2 battery, 3 other
    uint32_t dwCacheBackupPowerNeeded;             // 257
    uint32_t dwCacheBackupTimeNeeded;              // 261
    uint8_t pbReserved265[4];
    uint16_t wOverriddenPostedReadMemoryMiB;   // 269
    uint16_t wOverriddenPostedWriteMemoryMiB;  // 271
    uint8_t pbReserved273[239];
};
// OV_ClearConfiguration copies and compares sizeof bytes of this structure, so its size must stay
// equal to the 512 bytes the update buffer holds.
static_assert(sizeof(CACHE_CONFIG_STATUS) == 512);
static_assert(offsetof(CACHE_CONFIG_STATUS, read_cache_size) == 4);
static_assert(offsetof(CACHE_CONFIG_STATUS, bDisableFlag) == 8);
static_assert(offsetof(CACHE_CONFIG_STATUS, wOffsetToExtendedCacheDisabledMap) == 9);
static_assert(offsetof(CACHE_CONFIG_STATUS, write_cache_size) == 6);
static_assert(offsetof(CACHE_CONFIG_STATUS, cache_configuration_flags) == 15);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwTotalStructureLength) == 16);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwFixedStructureLength) == 24);
// Total, shift factor and the two cache sizes feed the percentage arithmetic; reading one of them
// from a wrong offset would produce a plausible but wrong cache split.
static_assert(offsetof(CACHE_CONFIG_STATUS, wTotalMemorySize) == 38);
static_assert(offsetof(CACHE_CONFIG_STATUS, bBoardPresent) == 210);
static_assert(offsetof(CACHE_CONFIG_STATUS, bMemorySizeShiftFactor) == 217);
static_assert(offsetof(CACHE_CONFIG_STATUS, wNonBatteryBackedMemorySize) == 218);
static_assert(offsetof(CACHE_CONFIG_STATUS, bCacheSupportFlags) == 230);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwCacheStatus) == 32);
static_assert(offsetof(CACHE_CONFIG_STATUS, wCacheDisableCode) == 36);
static_assert(offsetof(CACHE_CONFIG_STATUS, bDetailedOstrevanelHardwareStatus) == 248);
// Backup power and cache settings.
static_assert(offsetof(CACHE_CONFIG_STATUS, wBatteryCount) == 40);
// Report fields.
static_assert(offsetof(CACHE_CONFIG_STATUS, wOffsetToExtendedCacheFailureMap) == 11);
// The extended offsets are themselves unaligned, 9, 11 and 13, because they follow the single byte
// at 8.
static_assert(offsetof(CACHE_CONFIG_STATUS, wOffsetToExtendedReadCacheDisabledMap) == 13);
static_assert(offsetof(CACHE_CONFIG_STATUS, wMaximumLogicalDevicesSupported) == 20);
static_assert(offsetof(CACHE_CONFIG_STATUS, wOffsetToExtendedWriteCacheDisabledMap) == 22);
static_assert(offsetof(CACHE_CONFIG_STATUS, wParityWriteErrors) == 46);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwCacheFailureMap) == 211);
static_assert(offsetof(CACHE_CONFIG_STATUS, wTotalAvailableMemorySize) == 222);
static_assert(offsetof(CACHE_CONFIG_STATUS, bDefaultPercentWriteCache) == 227);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwLastRestoreTime) == 239);
static_assert(offsetof(CACHE_CONFIG_STATUS, bRequiredBackupPowerType) == 256);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwCacheBackupTimeNeeded) == 261);
static_assert(offsetof(CACHE_CONFIG_STATUS, wOverriddenPostedReadMemoryMiB) == 269);
static_assert(offsetof(CACHE_CONFIG_STATUS, wOverriddenPostedWriteMemoryMiB) == 271);
static_assert(offsetof(CACHE_CONFIG_STATUS, wBatteryStatus) == 42);
static_assert(offsetof(CACHE_CONFIG_STATUS, wFailedBatteries) == 208);
static_assert(offsetof(CACHE_CONFIG_STATUS, bDefaultPercentReadCache) == 226);
static_assert(offsetof(CACHE_CONFIG_STATUS, wInstalledBatteries) == 228);
static_assert(offsetof(CACHE_CONFIG_STATUS, bBackupPowerStatus) == 232);
static_assert(offsetof(CACHE_CONFIG_STATUS, wTotalNumberOfBackups) == 233);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwLastBackupTime) == 235);
static_assert(offsetof(CACHE_CONFIG_STATUS, dwLastRestoreTime) == 239);
static_assert(offsetof(CACHE_CONFIG_STATUS, bGreenBackupProcessorVersionMajor) == 243);
static_assert(offsetof(CACHE_CONFIG_STATUS, wBackupHardwareError) == 245);
static_assert(offsetof(CACHE_CONFIG_STATUS, bGreenBackupFlags) == 247);
static_assert(offsetof(CACHE_CONFIG_STATUS, bRequiredBackupPowerType) == 256);
static_assert(offsetof(CACHE_CONFIG_STATUS, wOverriddenPostedReadMemoryMiB) == 269);
static_assert(offsetof(CACHE_CONFIG_STATUS, wOverriddenPostedWriteMemoryMiB) == 271);

// BMIC 0xBF.
struct BACKUP_POWER_SOURCE_STATUS {
    uint16_t u16Status;                // 0
    // Temperatures and the current are signed and voltages are not; reading a value of -5 as
    // unsigned would show 65531.
    int16_t s16MaxTemperature;         // 2
    uint16_t u16MaxVoltage;            // 4
    int16_t s16Temperature;            // 6
    uint16_t u16Voltage;               // 8
    int16_t s16Current;                // 10
    int16_t s16TemperatureThreshold;   // 12
    uint16_t u16Health;                // 14
    uint16_t u16RelativeCharge;        // 16
    // Nine 16-bit values take the first 18 bytes; the remainder brings the reply to 512.
    uint8_t pbReserved18[494];
};
static_assert(sizeof(BACKUP_POWER_SOURCE_STATUS) == 512);
static_assert(offsetof(BACKUP_POWER_SOURCE_STATUS, s16MaxTemperature) == 2);
static_assert(offsetof(BACKUP_POWER_SOURCE_STATUS, u16RelativeCharge) == 16);

// BMIC 0x66.
constexpr uint32_t kMaxPortsPerKind = 8;  // internal and external each
// Eight internal and eight external entries follow each other in SUBSYSTEM_PARAMETERS. At 12 bytes
// each, internal port 3 lies at 496 + 36 = 532.
struct PHYSICAL_PORT_INFO {
    uint64_t qwControllerPhyMap;  // 0, one bit per controller phy
    uint8_t sPhysicalPort[2];     // 8
    uint8_t pbReserved10[2];
};
static_assert(sizeof(PHYSICAL_PORT_INFO) == 12);
// Second part of a port's description, kept in separate arrays behind the total length. The index
// is the same as in the PHYSICAL_PORT_INFO array of the same kind, so port 2 is described by
// element 2 of both.
struct ADDITIONAL_PHYSICAL_PORT_INFO {
    uint8_t bSASAddress[8];         // 0
    uint8_t bConnectionNumber;      // 8
    uint8_t bConnectionMode;        // 9
    uint8_t bConnModeSupport;       // 10
    uint8_t bConnPhyRateLimit;      // 11
    uint8_t bFlags;                 // 12, bit 0 boot connector
    // A 64-bit map at offset 13: the five single bytes after the SAS address put it off any
    // natural boundary.
    uint64_t qwActivePhyMap;        // 13
    uint8_t bCurrentPCIeRateLimit;  // 21
    uint8_t bPendingPCIeRateLimit;  // 22
    uint8_t pbReserved23[9];
};
static_assert(sizeof(ADDITIONAL_PHYSICAL_PORT_INFO) == 32);
static_assert(offsetof(ADDITIONAL_PHYSICAL_PORT_INFO, qwActivePhyMap) == 13);
static_assert(offsetof(ADDITIONAL_PHYSICAL_PORT_INFO, bPendingPCIeRateLimit) == 22);
// 40 bytes for each cable, and eight of them fill 1260 to 1579.
struct MANAGED_CABLE_INFO {
    uint32_t dwCableState;            // 0
    uint8_t sVendorPartNumber[16];    // 4
    uint8_t sVendorRevision[2];       // 20
    uint8_t sVendorSerialNumber[16];  // 22
    uint16_t wCableLength;            // 38
};
static_assert(sizeof(MANAGED_CABLE_INFO) == 40);
static_assert(offsetof(MANAGED_CABLE_INFO, wCableLength) == 38);
// Fixed-width serial numbers follow one another without separators, so a text that fills its field
// runs straight into the next one. Copy with the field's width as the limit and do not rely on a
// terminator.
struct SUBSYSTEM_PARAMETERS {
    uint8_t bControllerSlotNumber;  // 0
    uint8_t pbReserved1[3];
    uint8_t sChassisSerialNumber[32];             // 4
    uint8_t bPortName[8];                         // 36, the controller's WWN
    uint8_t sControllerSerialNumber[32];          // 44
    uint8_t sCacheSerialNumber[32];               // 76
    uint8_t bLinkedPortName[8];                   // 108
    uint8_t sLinkedControllerSerialNumber[32];    // 116
    uint8_t sLinkedCacheSerialNumber[32];         // 148
    // The field is not pure text: byte 29 of it, byte 209 of the structure, carries a revision
    // number. Cut the serial number before that byte when showing it.
    uint8_t sSystemBoardSerialNumber[32];         // 180; byte 29 is the platform NVRAM revision
    uint8_t sPowerBackplaneSerialNumber[32];      // 212
    uint8_t sSCSIDriveBackplaneSerialNumber[32];  // 244
    uint8_t sFanModuleSerialNumber[32];           // 276
    uint8_t sPowerSupply0SerialNumber[32];        // 308
    uint8_t sPowerSupply1SerialNumber[32];        // 340
    uint8_t sPowerBayFanModuleSerialNumber[32];   // 372
    uint8_t sFibreDaughterBoardSerialNumber[16];  // 404
    uint8_t bNodeName[8];                         // 420
    uint8_t sDriveBackplane1SerialNumber[32];     // 428
    uint8_t sFanModule1SerialNumber[32];          // 460
    // The two counts say how many elements of the port arrays are in use. They are bytes and could
    // hold up to 255, while the arrays have eight elements, so a loop needs kMaxPortsPerKind as a
    // second limit.
    uint8_t bInternalPortCount;  // 492
    uint8_t bExternalPortCount;  // 493
    uint8_t pbReserved494[2];
    PHYSICAL_PORT_INFO internalPortInfo[kMaxPortsPerKind];  // 496
    PHYSICAL_PORT_INFO externalPortInfo[kMaxPortsPerKind];  // 592
    uint8_t sProductID[16];                                 // 688
    // Comes before the additional port arrays and everything else from 708 on. Compare it with a
    // field's end before using such a field: sDriverVersion needs the full 1744 bytes.
    uint32_t dwTotalStructureLength;                        // 704
    // 32 bytes for each of eight ports: 708 + 256 = 964 starts the external array, and 964 + 256 =
    // 1220 is the first temperature.
    ADDITIONAL_PHYSICAL_PORT_INFO additionalInternalPortInfo[kMaxPortsPerKind];  // 708
    ADDITIONAL_PHYSICAL_PORT_INFO additionalExternalPortInfo[kMaxPortsPerKind];  // 964
    uint8_t bControllerTemperature;   // 1220
    uint8_t bCacheModuleTemperature;  // 1221
    uint8_t bSupercapTemperature;     // 1222
    uint8_t bReserved1223;
    uint8_t sHBAFirmwareRev[16];                             // 1224
    uint8_t sHBAModeOptionROMRev[16];                        // 1240
    uint16_t wCacheModuleDataWidth;                          // 1256
    uint16_t wCacheModuleXferRate;                           // 1258
    // Eight entries and not sixteen, so this array cannot describe all internal and external ports
    // at the same time.
    MANAGED_CABLE_INFO managedCableInfo[kMaxPortsPerKind];  // 1260
    uint32_t dwCurrentControllerPowermW;                     // 1580
    // Eight bytes for each connector, internal first. Connector 2 of the internal ones has its
    // name at 1584 + 16 = 1600.
    uint8_t longConnectorNameInternal[kMaxPortsPerKind][8];  // 1584
    uint8_t longConnectorNameExternal[kMaxPortsPerKind][8];  // 1648
    uint8_t sDriverVersion[32];  // 1712
};
static_assert(sizeof(SUBSYSTEM_PARAMETERS) == 1744);
// The port arrays are reached by index, so a wrong start would shift the description of every
// port; their starts are therefore pinned one by one.
static_assert(offsetof(SUBSYSTEM_PARAMETERS, sControllerSerialNumber) == 44);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, bInternalPortCount) == 492);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, internalPortInfo) == 496);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, externalPortInfo) == 592);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, additionalInternalPortInfo) == 708);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, additionalExternalPortInfo) == 964);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, longConnectorNameInternal) == 1584);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, longConnectorNameExternal) == 1648);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, bPortName) == 36);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, sSystemBoardSerialNumber) == 180);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, dwTotalStructureLength) == 704);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, sDriverVersion) == 1712);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, sFibreDaughterBoardSerialNumber) == 404);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, sFanModule1SerialNumber) == 460);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, sProductID) == 688);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, bControllerTemperature) == 1220);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, sHBAFirmwareRev) == 1224);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, wCacheModuleXferRate) == 1258);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, managedCableInfo) == 1260);
static_assert(offsetof(SUBSYSTEM_PARAMETERS, dwCurrentControllerPowermW) == 1580);
// An index within that field and not within the structure.
constexpr uint32_t kPlatformNVRAMRevisionByte = 29;  // of sSystemBoardSerialNumber

// BMIC 0x72.
struct MNP_STATUS {
    uint16_t wCurrentDrive;    // 0
    uint16_t wTimerRemaining;  // 2
    // The delay sits in the status structure while the write goes out as a separate 512-byte
    // buffer. That is why the MNP delay write marks this status stale.
    uint16_t wMNPDelay;        // 4
    uint8_t pbReserved6[10];
};
static_assert(sizeof(MNP_STATUS) == 16);
static_assert(offsetof(MNP_STATUS, wMNPDelay) == 4);

// BMIC 0x59.
struct SENSE_EXPANSION_ABILITY {
    uint32_t dwSupportFlags;                                   // 0
    uint32_t dwExpansionMemorySize;                            // 4, KiB
    // 32 bytes. At one byte per logical drive, as in the extended array, that covers half of the
    // 64 drives the library keeps; the rest can only be in the extended form.
    uint8_t pbTransformationCapabilityStatus[32];              // 8
    uint16_t wOffsetToExtendedTransformationCapabilityStatus;  // 40: one byte per logical drive
    uint16_t wMaximumLogicalDevicesSupported;                  // 42
    uint32_t dwTotalStructureLength;                           // 44
    // Decides about the queue count below: that byte is at 53, so it exists only when this value
    // is at least 54.
    uint32_t dwFixedStructureLength;                           // 48
    uint8_t pbReserved52[1];
    // Without the length check a controller with a shorter fixed part would seem to have a queue
    // count, taken from whatever byte happens to lie here.
    uint8_t bQueuedTransformationCount;  // 53: the controller's own queue, when the fixed part reaches it
    uint8_t pbReserved54[64];
};
// 54 bytes of named layout plus 64 reserved ones give an odd-looking 118; nothing rounds it up,
// because the structure is packed.
static_assert(sizeof(SENSE_EXPANSION_ABILITY) == 118);
static_assert(offsetof(SENSE_EXPANSION_ABILITY, dwExpansionMemorySize) == 4);
static_assert(offsetof(SENSE_EXPANSION_ABILITY, dwTotalStructureLength) == 44);
static_assert(offsetof(SENSE_EXPANSION_ABILITY, wOffsetToExtendedTransformationCapabilityStatus) == 40);
static_assert(offsetof(SENSE_EXPANSION_ABILITY, dwFixedStructureLength) == 48);
static_assert(offsetof(SENSE_EXPANSION_ABILITY, bQueuedTransformationCount) == 53);
static_assert(offsetof(MNP_STATUS, wTimerRemaining) == 2);

// Encryption pages of BMIC 0x1E, the page number in the address field.
enum : uint32_t {
    // Page numbers are assigned by the controller and have gaps at 4, 11 and 12, so they cannot be
    // used as indexes into a table without holes.
    kEncryptionPageKekCacheAttributes = 1,
    kEncryptionPageRoleAttributes = 2,
    kEncryptionPagePasswordRecovery = 3,
    kEncryptionPageServerName = 5,
    kEncryptionPageBootPasswordStatus = 6,
    kEncryptionPageIKekStatus = 7,
    kEncryptionPageBootStatus = 8,
    kEncryptionPagePasswordStatus = 9,
    kEncryptionPageKeyManagerStatus = 10,
    kEncryptionPageFeatures = 13,
};
struct ENCRYPTION_PASSWORD_RECOVERY {  // page 3
    // Same width as the question in ENCRYPTION_SET_RECOVERY, which is how it is set. The answer is
    // not part of this page.
    uint8_t bQuestion[256];
};
static_assert(sizeof(ENCRYPTION_PASSWORD_RECOVERY) == 256);
struct ENCRYPTION_BOOT_PASSWORD_STATUS {  // page 6
    // Bits combine: 0x0003 is a password that is set and locked at the same time. Test single bits
    // instead of comparing the whole word.
    uint16_t wStatus;                     // bit 0 set, bit 1 locked, bit 2 suspended
    uint8_t pbReserved2[2];
};
struct ENCRYPTION_KEY_MANAGER_STATUS {  // page 10
    uint8_t bRetrievalStatus;           // 0
    uint8_t bConnectionStatus;          // 1
    uint8_t pbReserved2[2];
};
struct ENCRYPTION_IKEK_STATUS {  // page 7
    // Three separate one-byte states and a filler that rounds the page to four bytes.
    uint8_t bIkek;               // 0
    uint8_t bIkekReset;          // 1
    uint8_t bControllerKey;      // 2
    uint8_t bReserved3;
};
struct ENCRYPTION_SERVER_NAME {  // page 5
    uint8_t bServerName[64];
};
// 20 bytes. In the role page the attribute of role 3 starts at 4 + 3 * 20 = 64.
struct ENCRYPTION_ROLE_ATTRIBUTE {
    uint8_t bRoleValue;               // 0
    uint8_t bRoleType[15];            // 1
    uint32_t dwSupportedDetailField;  // 16
};
constexpr uint32_t kEncryptionRoles = 10;
struct ENCRYPTION_ROLE_ATTRIBUTES {                     // page 2
    // The array has a fixed ten elements whatever this count says, so a loop must stop at the
    // smaller of the two.
    uint32_t dwNumberOfRoles;                           // 0
    ENCRYPTION_ROLE_ATTRIBUTE roles[kEncryptionRoles];  // 4, by encryption role
};
struct ENCRYPTION_KEK_CACHE_ATTRIBUTES {  // page 1
    // Bit 0 has to be set before anything else here means something; bits 1 and 2 then say which
    // of the two count groups applies.
    uint32_t dwFlags;                     // 0: bit 0 valid, bit 1 first count, bit 2 second count
    // Each group is minimum, maximum, current value. A new count sent with
    // ENCRYPTION_SET_KEY_CACHE should be compared with these limits first.
    uint16_t wFirstCountMinimum;          // 4
    uint16_t wFirstCountMaximum;          // 6
    uint16_t wFirstCount;                 // 8
    uint16_t wSecondCountMinimum;         // 10
    uint16_t wSecondCountMaximum;         // 12
    uint16_t wSecondCount;                // 14
    uint32_t dwKeyCacheSettings;          // 16
};
struct ENCRYPTION_BOOT_STATUS {  // page 8
    uint32_t dwCompleteStatus;   // 0
    uint32_t dwBootStatus;       // 4
};
struct ENCRYPTION_FEATURES {        // page 13
    // Number of feature bytes that follow the four-byte head. As a byte it cannot exceed 255, so
    // it stays inside the 508 bytes of room.
    uint8_t bNumberOfFeatureBytes;  // 0
    uint8_t pbReserved1[3];
    uint8_t pbFeatures[508];  // 4
};
// Page 9, read on each use: per role {u32 zero when no attempt is accepted, u32}.
struct ENCRYPTION_PASSWORD_STATUS {
    uint8_t pbReserved0[4];
    // First index is the role, second the word. The user's pair starts at 4 + 8 = 12, and element
    // [1][0] being zero means that no attempt is accepted for the user. The role index matches
    // dwRoleFlag of ENCRYPTION_AUTHENTICATION.
    uint32_t pdwRoleEntry[2][2];  // 4, crypto officer then user
};
// The page sizes are collected in one assertion; when it fails, the compiler does not say which
// page is wrong, so check the structure changed last.
static_assert(sizeof(ENCRYPTION_BOOT_PASSWORD_STATUS) == 4 && sizeof(ENCRYPTION_KEY_MANAGER_STATUS) == 4 &&
              sizeof(ENCRYPTION_IKEK_STATUS) == 4 && sizeof(ENCRYPTION_SERVER_NAME) == 64 &&
              sizeof(ENCRYPTION_ROLE_ATTRIBUTE) == 20 && sizeof(ENCRYPTION_ROLE_ATTRIBUTES) == 204 &&
              sizeof(ENCRYPTION_KEK_CACHE_ATTRIBUTES) == 20 && sizeof(ENCRYPTION_BOOT_STATUS) == 8 &&
              sizeof(ENCRYPTION_FEATURES) == 512 && sizeof(ENCRYPTION_PASSWORD_STATUS) == 20);
static_assert(offsetof(ENCRYPTION_ROLE_ATTRIBUTE, dwSupportedDetailField) == 16);
static_assert(offsetof(ENCRYPTION_ROLE_ATTRIBUTES, roles) == 4);
static_assert(offsetof(ENCRYPTION_KEK_CACHE_ATTRIBUTES, wSecondCountMinimum) == 10);
static_assert(offsetof(ENCRYPTION_KEK_CACHE_ATTRIBUTES, dwKeyCacheSettings) == 16);
static_assert(offsetof(ENCRYPTION_FEATURES, pbFeatures) == 4);
static_assert(offsetof(ENCRYPTION_PASSWORD_STATUS, pdwRoleEntry) == 4);

// BMIC 0xEE: sub-command 1 reads GET_POWER_MODE, 3 the default mode byte, 2
// sets the survival mode.
enum : uint32_t { kPowerModeGet = 1, kPowerModeSetSurvival = 2, kPowerModeGetDefault = 3 };
// Operational and configured mode are separate words and may differ; both use the
// kPowerModeMinimum, kPowerModeBalanced and kPowerModeMaximum values.
struct GET_POWER_MODE {
    uint32_t dwPowerModeOperational;    // 0
    uint32_t dwPowerModeConfigured;     // 4
    uint32_t dwWarningMap;              // 8
    uint32_t dwSurvivalModeThresholds;  // 12
    // A single byte at the end makes the reply 17 bytes long. Setting it uses a separate one-byte
    // buffer with sub-command 2, not this structure.
    uint8_t bSelectedSurvivalMode;      // 16
};
static_assert(sizeof(GET_POWER_MODE) == 17);
static_assert(offsetof(GET_POWER_MODE, bSelectedSurvivalMode) == 16);
// Modes of dwPowerModeOperational and dwPowerModeConfigured; bits of the default mode (sub-command 3).
enum : uint32_t { kPowerModeMinimum = 1, kPowerModeBalanced = 2, kPowerModeMaximum = 4 };
// The power-mode word the library builds (OV_GetPowerModeInformation): the
// supported modes in bits 11-13.
constexpr uint32_t kPowerWordSupportedShift = 11;
// The same as kPowerModeMinimum << 11. The mode values 1, 2 and 4 are single bits, so shifting a
// default-mode byte by kPowerWordSupportedShift puts each on its own flag: 7 << 11 is 0x3800, all
// three supported.
constexpr uint32_t kPowerWordMinimumSupported = 1u << 11;
constexpr uint32_t kPowerWordBalancedSupported = 1u << 12;
constexpr uint32_t kPowerWordMaximumSupported = 1u << 13;

// BMIC 0x70: the fixed part the area caches; the whole buffer is longer.
constexpr uint32_t kSurfaceStatusFixedSize = 6904;
// Many values exist in up to three widths: for 32 drives, for more drives in a pdwBig or pbBig
// array, and in an extended array that is reached through an offset. A reader has to pick the form
// that reaches the drive number at hand.
struct SURFACE_STATUS {
    uint16_t wCurrentDrive;                   // 0
    uint8_t pbCurrentHead[32];                // 2
    uint16_t pwCurrentCylinder[32];           // 34
    uint16_t wTimerRemaining;                 // 98
    // Read here, but changed through a separate 512-byte write. After that write the cached copy
    // of this structure is dropped, so the new delay is seen on the next read.
    uint16_t wSurfaceDelay;                   // 100
    // 32-bit block numbers, also in the array for 128 drives. The extended array holds 64-bit
    // ones, so it is the form that can express positions above 2^32 - 1.
    uint32_t pdwCurrentBlock[32];             // 102
    uint8_t pbSurfaceAnalysisStatus[8];       // 230
    uint32_t pdwInconsistentBlock[8];         // 238
    uint32_t pdwSurfaceAnalysisPassTime[32];  // 270
    uint32_t pdwSurfaceAnalysisPassCount[32]; // 398
    uint16_t pwControllerResets[32];          // 526
    uint32_t pdwBlocksReassigned[32];         // 590
    uint32_t pdwBigCurrentBlock[128];         // 718
    uint8_t pbBigSurfaceAnalysisStatus[32];   // 1230
    uint32_t pdwBigInconsistentBlock[32];     // 1262
    uint16_t wCurrentVolume;                           // 1390
    uint8_t bInitializationPercentageComplete;         // 1392
    uint8_t bReserved1393;
    // With 16-bit entries, the status of logical drive 10 lies 20 bytes into the extended array.
    // In the pass-time array, whose entries are 32 bits wide, the same drive lies 40 bytes in.
    uint32_t dwOffsetToExtendedSurfaceAnalysisStatus;    // 1394: one u16 per logical drive
    uint32_t dwOffsetToExtendedSurfaceAnalysisPassTime;  // 1398: one u32 per logical drive
    uint32_t dwOffsetToExtendedSurfaceAnalysisPassCount;  // 1402
    uint32_t dwOffsetToExtendedControllerResets;          // 1406
    uint32_t dwOffsetToExtendedBlocksReassigned;          // 1410
    uint32_t dwOffsetToExtendedInconsistentBlock;         // 1414
    // Indexed by drive and not by logical drive, with eight bytes for each entry: drive 10 is 80
    // bytes into the array. Check the index against wMaximumPhysicalDevicesSupported and not
    // against the logical limit.
    uint32_t dwOffsetToExtendedCurrentBlock;              // 1418: one u64 per drive
    // Larger than the fixed 6904 bytes when extended arrays follow. The fixed part alone is not
    // enough to read through the offsets.
    uint32_t dwTotalStructureLength;                   // 1422
    uint16_t wMaximumLogicalDevicesSupported;          // 1426
    uint16_t wMaximumPhysicalDevicesSupported;         // 1428
    uint32_t dwFixedStructureLength;                           // 1430
    uint32_t dwOffsetToVolumeParityInconsistenciesRepaired;    // 1434
    uint32_t dwOffsetToDriveParityInconsistenciesRepaired;     // 1438
    uint32_t dwOffsetToExtendedInitializationPercentComplete;  // 1442: one byte per logical drive
    // Limit and present setting lie next to each other; a new setting has to stay at or below the
    // first.
    uint8_t bMaxParallelScanLimit;      // 1446
    uint8_t bCurrentParallelScanLimit;  // 1447
    uint16_t wSurfaceScanPeriod;        // 1448
    uint32_t dwOffsetToExtendedSurfaceAnalysisInitialHoursUntilNextScanArray;  // 1450
    uint32_t dwOffsetToExtendedSurfaceAnalysisHoursUntilNextScanArray;         // 1454
    // Date and time of a pass are kept in two parallel arrays. Use the same logical drive index in
    // both, and treat them as a pair.
    uint32_t dwOffsetToSurfaceScanPassCompletionDateArray;  // 1458: one u32 per logical drive
    uint32_t dwOffsetToSurfaceScanPassCompletionTimeArray;  // 1462: one u32 per logical drive
    // Written as a difference, so that the structure keeps its 6904 bytes when a field is added
    // before it: today 5438 bytes remain.
    uint8_t pbReserved1466[kSurfaceStatusFixedSize - 1466];
};
static_assert(sizeof(SURFACE_STATUS) == kSurfaceStatusFixedSize);
static_assert(offsetof(SURFACE_STATUS, wSurfaceDelay) == 100);
static_assert(offsetof(SURFACE_STATUS, dwTotalStructureLength) == 1422);
static_assert(offsetof(SURFACE_STATUS, bMaxParallelScanLimit) == 1446);
// Surface analysis passes.
static_assert(offsetof(SURFACE_STATUS, dwOffsetToExtendedSurfaceAnalysisPassTime) == 1398);
// The date and time offsets are asserted as neighbours, 1458 and 1462; swapping them would still
// compile and would exchange the two values in reports.
static_assert(offsetof(SURFACE_STATUS, dwOffsetToSurfaceScanPassCompletionDateArray) == 1458);
static_assert(offsetof(SURFACE_STATUS, dwOffsetToSurfaceScanPassCompletionTimeArray) == 1462);
static_assert(offsetof(SURFACE_STATUS, wCurrentVolume) == 1390);
static_assert(offsetof(SURFACE_STATUS, bInitializationPercentageComplete) == 1392);
static_assert(offsetof(SURFACE_STATUS, dwOffsetToExtendedSurfaceAnalysisStatus) == 1394);
static_assert(offsetof(SURFACE_STATUS, wMaximumLogicalDevicesSupported) == 1426);
static_assert(offsetof(SURFACE_STATUS, dwFixedStructureLength) == 1430);
static_assert(offsetof(SURFACE_STATUS, dwOffsetToExtendedInitializationPercentComplete) == 1442);
static_assert(offsetof(SURFACE_STATUS, pdwCurrentBlock) == 102);
static_assert(offsetof(SURFACE_STATUS, pdwBigCurrentBlock) == 718);
static_assert(offsetof(SURFACE_STATUS, pdwBigInconsistentBlock) == 1262);
static_assert(offsetof(SURFACE_STATUS, dwOffsetToExtendedCurrentBlock) == 1418);
static_assert(offsetof(SURFACE_STATUS, wMaximumPhysicalDevicesSupported) == 1428);
static_assert(offsetof(SURFACE_STATUS, wSurfaceScanPeriod) == 1448);
static_assert(offsetof(SURFACE_STATUS, dwOffsetToExtendedSurfaceAnalysisHoursUntilNextScanArray) == 1454);

// BMIC 0x82 sub-command 1.
struct MANUFACTURING_DATA {
    uint8_t pbData[256];  // opaque unless the OEM identifier is 0
};
static_assert(sizeof(MANUFACTURING_DATA) == 256);
// The first bytes of MANUFACTURING_DATA for OEM identifier 0.
struct DEFAULT_MANUFACTURING_DATA {
    // A view of the first 66 of 256 bytes, right only for identifier 0. For any other identifier
    // the same bytes have another meaning, so check the identifier before using this layout.
    uint8_t WWID[8];                // 0
    // The texts have odd widths, 15 bytes, and touch each other or the next field. Copy at most 15
    // characters and add a terminator in the destination.
    uint8_t serial_number[15];      // 8
    uint8_t spare_part_number[15];  // 23
    uint8_t wellness_log[12];       // 38
    uint8_t revision;               // 50
    uint8_t part_number[15];        // 51
};
static_assert(sizeof(DEFAULT_MANUFACTURING_DATA) == 66);
static_assert(offsetof(DEFAULT_MANUFACTURING_DATA, serial_number) == 8);
static_assert(offsetof(DEFAULT_MANUFACTURING_DATA, spare_part_number) == 23);
static_assert(offsetof(DEFAULT_MANUFACTURING_DATA, wellness_log) == 38);
static_assert(offsetof(DEFAULT_MANUFACTURING_DATA, revision) == 50);
static_assert(offsetof(DEFAULT_MANUFACTURING_DATA, part_number) == 51);

// BMIC 0x80, address field 0x60000 (read) / 0x50000 (write).
constexpr uint32_t kOOBMessageInterfaceRead = 0x60000;
// Sending to 0x60000 instead would name the read form. The distinction lies only in the address
// field, as both directions use the same command.
constexpr uint32_t kOOBMessageInterfaceWrite = 0x50000;
// The same command reads the I2C (PBSI) configuration at 0x10000 and sets it at 0.
constexpr uint32_t kOOBI2CConfigurationRead = 0x10000;
// Two halves of four bytes with the same order: active at 0-3 and pending at 4-7. A change goes
// into the pending half, while the write sends all 8 bytes, including the active half as it was
// read.
struct OOB_MESSAGE_INTERFACE {
    // Shares its codes with the pending type, so the two bytes can be compared directly to see
    // whether a change is waiting.
    uint8_t bActiveInterfaceType;      // 0: 1 PBSI, 2 MCTP, 255 disabled
    uint8_t bActiveI2cConfiguration;   // 1
    uint8_t bActiveI2cSlaveAddress;    // 2
    uint8_t bActiveReserved;           // 3
    uint8_t bPendingInterfaceType;     // 4
    uint8_t bPendingI2cConfiguration;  // 5
    uint8_t bPendingI2cSlaveAddress;   // 6
    uint8_t bPendingReserved;          // 7
};
static_assert(sizeof(OOB_MESSAGE_INTERFACE) == 8);
static_assert(offsetof(OOB_MESSAGE_INTERFACE, bPendingInterfaceType) == 4);

// BMIC 0xC1 sub-command 3: two u32 counts, then four LU_CACHE_RAM_ALGO_INFO
// entries, the entry k of LU cache algorithm k.
constexpr uint8_t kLUCacheRAMAlgoInfoCount = 4;
// Seven bytes without padding; natural alignment would make it eight and would move each entry
// after the first.
struct LU_CACHE_RAM_ALGO_INFO {
    uint8_t bType;                       // 0
    uint8_t bBytesPerCacheLine;          // 1
    uint16_t wFixedHeaderSizeBytes;      // 2
    uint8_t bDataVolumesPerCacheVolume;  // 4
    uint8_t bMaxCacheVolumeSizeBits;     // 5
    uint8_t bMaxDataVolumeSizeBits;      // 6
};
static_assert(sizeof(LU_CACHE_RAM_ALGO_INFO) == 7);
static_assert(offsetof(LU_CACHE_RAM_ALGO_INFO, wFixedHeaderSizeBytes) == 2);
static_assert(offsetof(LU_CACHE_RAM_ALGO_INFO, bMaxDataVolumeSizeBits) == 6);
struct LU_CACHE_RAM_INFO {
    // Three bytes come before the two memory counts, which puts the counts at 3 and 7. Entry k
    // starts at 11 + 7 * k, so algorithm 3 is found at 32.
    uint16_t wValidDataLength;                                   // 0
    uint8_t bVersion;                                            // 2
    uint32_t dwMemoryUsedForLUCacheBytes;                        // 3
    uint32_t dwMemoryAvailableForLUCacheBytes;                   // 7
    LU_CACHE_RAM_ALGO_INFO algoInfo[kLUCacheRAMAlgoInfoCount];  // 11
};
static_assert(sizeof(LU_CACHE_RAM_INFO) == 39);
// Byte offsets for code that reads the reply as raw bytes. They are derived from the structure, so
// a changed layout moves them along, and the assertions below then show that they moved.
constexpr uint32_t kLUCacheRAMMemoryUsedOffset = offsetof(LU_CACHE_RAM_INFO, dwMemoryUsedForLUCacheBytes);
constexpr uint32_t kLUCacheRAMMemoryAvailableOffset = offsetof(LU_CACHE_RAM_INFO, dwMemoryAvailableForLUCacheBytes);
constexpr uint32_t kLUCacheRAMAlgoInfoOffset = offsetof(LU_CACHE_RAM_INFO, algoInfo);
static_assert(kLUCacheRAMMemoryUsedOffset == 3 && kLUCacheRAMMemoryAvailableOffset == 7);
static_assert(kLUCacheRAMAlgoInfoOffset == 11);

// BMIC 0xD4 sub-command 3.
struct ONLINE_FIRMWARE_ACTIVATION_STATUS {
    uint8_t u8CurrentStatus;         // 0
    // Progress of the activation itself, separate from the two delay fields behind it, which are
    // counted in minutes.
    uint8_t u8PercentComplete;       // 1
    uint16_t u16DelayTimeSet;        // 2, minutes
    uint16_t u16DelayTimeRemaining;  // 4, minutes
    uint8_t pbReserved6[10];
};
static_assert(sizeof(ONLINE_FIRMWARE_ACTIVATION_STATUS) == 16);
static_assert(offsetof(ONLINE_FIRMWARE_ACTIVATION_STATUS, u16DelayTimeSet) == 2);
static_assert(offsetof(ONLINE_FIRMWARE_ACTIVATION_STATUS, u16DelayTimeRemaining) == 4);

// BMIC 0x83: active (0), pending (1), default (3) read; set pending (2).
enum : uint32_t {
    // The first, second and fourth codes read and the third one writes, so the order of the
    // numbers does not separate reads from writes.
    kDiscoveryActive = 0,
    kDiscoveryPending = 1,
    kDiscoverySetPending = 2,
    kDiscoveryDefault = 3,
};
constexpr uint32_t kMaxConnectorNumbers = 16;  // per-connector arrays are indexed by connector number
// Six bytes for each connector. With the two bytes of the head, connector 5 starts at 2 + 5 * 6 =
// 32.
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
    // Count and entry size are given by the controller, while the array is declared with sixteen
    // entries of six bytes. Limit the count to kMaxConnectorNumbers before looping.
    uint8_t bConnectorCount;                                                // 0
    uint8_t bConnectorStructSize;                                           // 1
    CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY entries[kMaxConnectorNumbers];  // 2
};
// OV_SetConnectorDiscoveryConfigurationBuffer sends sizeof this structure, all 98 bytes, whatever
// the count in the first byte says. The caller must therefore supply a buffer of that full size.
static_assert(sizeof(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER) == 98);
static_assert(offsetof(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER, entries) == 2);

// ---- Managed self-encrypting drives: pages of BMIC 0xE8, the page number in
// the address field.
enum : uint32_t {
    // Pages 3 and 7 are missing here because they describe a foreign drive and need a drive number
    // as index; their layouts are further down.
    kSEDPageAdapterPasswordStatus = 1,
    kSEDPageStatus = 2,
    kSEDPageMasterKeyIdentifier = 4,
    kSEDPageCBEKMSStatus = 6,
    kSEDPageMasterKeyIdentifierExtended = 8,
};
// Bits of dwManagedSEDModeStatus (IDENTIFY_CONTROLLER) and the SED mode they give.
constexpr uint32_t kSEDManagementEnabled = 1u << 0;
// Local and remote are separate bits beside the enable bit, so the mode is worked out from all
// three and cannot be read as a number. The value 0x3 is management enabled with a local key.
constexpr uint32_t kSEDManagementLocal = 1u << 1;
constexpr uint32_t kSEDManagementRemote = 1u << 2;
// The library's own numbering. 0 is kept for a combination that fits none of the others, which
// means that a zeroed variable does not claim a disabled state.
enum : uint32_t { kSEDModeOther = 0, kSEDModeDisabled = 1, kSEDModeLocal = 2, kSEDModeRemote = 3 };

struct MANAGED_SED_STATUS_BUFFER {  // page 2
    uint32_t dwStatus;              // 0
    uint8_t pbReserved4[4];
};
static_assert(sizeof(MANAGED_SED_STATUS_BUFFER) == 8);
struct MANAGED_SED_ADAPTER_PASSWORD_STATUS {  // page 1
    // A one-byte status pushes the 32-bit countdown to offset 1, and the attempts follow at 5.
    uint8_t bAdapterPasswordStatus;           // 0
    uint32_t dwCountdownTimer;                // 1
    uint8_t bUnlockAttemptsLeft;              // 5
};
static_assert(sizeof(MANAGED_SED_ADAPTER_PASSWORD_STATUS) == 6);
// Page 4: text of at most 32 characters, not always terminated.
struct MANAGED_SED_MASTER_KEY_IDENTIFIER {
    // Copy the 32 bytes into a buffer of 33 and put the terminator there; kSEDRecordTextRoom has
    // exactly that size. Using the field itself as a string would read on into the byte behind it
    // and further.
    uint8_t sMasterKeyIdentifier[32];
    uint8_t bReserved32;
};
static_assert(sizeof(MANAGED_SED_MASTER_KEY_IDENTIFIER) == 33);
struct MANAGED_SED_MASTER_KEY_IDENTIFIER_EXTENDED {  // page 8
    // The identifier is raw bytes with a length, not text. The length is 32 bits wide and the
    // array has 512 bytes, so compare before copying. A zero byte inside the identifier does not
    // end it.
    uint32_t dwMasterKeyIdentifierSize;              // 0
    uint8_t pbReserved4[4];
    uint8_t pbMasterKeyIdentifier[512];  // 8
};
static_assert(sizeof(MANAGED_SED_MASTER_KEY_IDENTIFIER_EXTENDED) == 520);
static_assert(offsetof(MANAGED_SED_MASTER_KEY_IDENTIFIER_EXTENDED, pbMasterKeyIdentifier) == 8);
struct MANAGED_SED_KMS_STATUS {  // page 6
    // Kept as bytes only; no field of the page is named.
    uint8_t pbData[4];
};
static_assert(sizeof(MANAGED_SED_KMS_STATUS) == 4);

// ---- SPDM pages of BMIC 0xEB.
struct SPDM_CONTROLLER_INFO {      // address 0
    uint8_t bEID;                  // 0
    // At offset 1 behind the single endpoint byte.
    uint32_t dwConnectionState;    // 1
    uint8_t bSPDMVersion;          // 5
    uint8_t bCTExponent;           // 6
    // Packed at offset 7. Two 32-bit masks follow later, one for supported hash algorithms and one
    // at 20 for the base hash algorithm.
    uint32_t dwFlags;              // 7
    uint8_t bMeasurementSpec;      // 11
    uint32_t dwHashAlgoBitMask;    // 12
    uint8_t pbReserved16[4];
    uint32_t dwBaseHashAlgorithm;  // 20
};
static_assert(sizeof(SPDM_CONTROLLER_INFO) == 24);
static_assert(offsetof(SPDM_CONTROLLER_INFO, dwBaseHashAlgorithm) == 20);
// The slot number goes into bits 16-23 of the address: slot 3 is read at 0x01030000, and its
// certificate chain at 0x02030000.
struct SPDM_SLOT_INFO {   // address 0x01 << 24 | slot << 16
    uint8_t bSlotStatus;  // 0 valid and sealed, 1 available
    uint8_t pbReserved1[3];
};
static_assert(sizeof(SPDM_SLOT_INFO) == 4);
struct SPDM_CERTIFICATE_CHAIN_INFO {  // address 0x02 << 24 | slot << 16
    // Length of the chain in the bytes that follow. The reply always has room for 32768 bytes, so
    // only this field tells where the certificates end; a value above the room must be refused.
    uint32_t dwLength;
    uint8_t bCertificateChain[32768];
};
// 4 + 32768 = 32772 bytes, still below the 65535 that one command can carry, so a whole chain
// arrives in a single read.
static_assert(sizeof(SPDM_CERTIFICATE_CHAIN_INFO) == 32772);
struct SPDM_AUTHORITY_KEY_IDENTIFIER {  // address 0x03 << 24
    uint8_t bAuthorityKeyIdentifier[20];
};
static_assert(sizeof(SPDM_AUTHORITY_KEY_IDENTIFIER) == 20);
// Slots are numbered 0 to 7. A larger number would still fit into its address byte, so the limit
// has to be checked before the address is built.
constexpr uint32_t kSPDMSlotCount = 8;
constexpr uint8_t kSPDMSlotSealed = 0;  // bSlotStatus of a slot that holds a certificate chain

// BMIC 0xE5 (read) / 0xE4 (write): the fixed part; the two entry arrays (one
// u16 erase word per drive, per logical drive) lie where their offsets say.
constexpr uint32_t kEraseStateFixedSize = 664;
// The fixed part only locates the erase words. Physical drive n has its word 2 * n bytes into the
// first array, logical drive n the same distance into the second.
struct ERASE_STATE {
    uint32_t wOffsetToPhysicalDriveEraseState;  // 0 (a u32 despite its name)
    uint32_t wOffsetToLogicalDriveEraseState;   // 4 (a u32 too)
    // The two limits bound the indexes of the two arrays: physical for the first, logical for the
    // second. They come from the controller and may differ from the library's 384 and 64.
    uint16_t wMaximumPhysicalDevicesSupported;  // 8
    uint16_t wMaximumLogicalDevicesSupported;   // 10
    uint32_t dwTotalStructureLength;            // 12
    uint32_t dwFixedStructureLength;            // 16
    uint8_t bSupportFlags;                      // 20
    // Support flags at 20 and option flags at 21 are separate bytes.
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

// BMIC 0x12: see LOGICAL_DRIVE_STATUS below.
constexpr uint32_t kLogicalDriveStatusFixedSize = 3265;

// BMIC 0x78: the fixed part, then number_of_sensors SENSOR_INFO entries.
struct SENSE_SENSORS_INFO_FIXED {
    uint32_t number_of_sensors;    // 0
    // Three 32-bit numbers head the reply. The entry size is among them, so an entry can be
    // located without assuming the 47 bytes of SENSOR_INFO.
    uint32_t version;              // 4
    uint32_t size_of_sensor_info;  // 8
};
static_assert(sizeof(SENSE_SENSORS_INFO_FIXED) == 12);
// Six 32-bit limits, 24 bytes, that close a sensor entry: 23 + 24 = 47. They have a meaning for a
// temperature sensor only, so look at the type first.
struct TEMPERATURE_CLASS_INFO {
    uint32_t critical;              // 0
    uint32_t caution;               // 4
    uint32_t warning;               // 8
    uint32_t max_continuous;        // 12
    uint32_t thermal_event;         // 16
    uint32_t return_thermal_event;  // 20
};
static_assert(sizeof(TEMPERATURE_CLASS_INFO) == 24);
struct SENSOR_INFO {
    // Test for kSensorIndexInvalid before reading the rest of the entry. An unused entry still
    // takes its full length, so a loop skips it and goes on instead of stopping.
    uint8_t index;  // 0, 255: no valid sensor in this entry
    uint8_t over_critical;
    uint8_t over_caution;
    uint8_t over_warning;
    // Lands on 4 without padding, since four single bytes come first. This start of the entry is
    // the same as SENSOR_STATUS.
    uint32_t reading;            // 4
    uint8_t type;                // 8
    uint8_t class_type;          // 9
    uint8_t location;            // 10
    uint8_t unit[2];             // 11
    uint16_t flags;              // 13
    uint32_t max_since_poweron;  // 15
    uint32_t failed_count;       // 19
    TEMPERATURE_CLASS_INFO class_info;  // 23, for a temperature sensor
};
static_assert(sizeof(SENSOR_INFO) == 47);
static_assert(offsetof(SENSOR_INFO, reading) == 4);
static_assert(offsetof(SENSOR_INFO, location) == 10);
static_assert(offsetof(SENSOR_INFO, max_since_poweron) == 15);
static_assert(offsetof(SENSOR_INFO, class_info) == 23);
// The status at the start of each SENSOR_INFO, as the report nests it.
struct SENSOR_STATUS {
    uint8_t index;          // 0
    // Three separate threshold results, each a byte of its own, so more than one can be set for
    // the same reading.
    uint8_t over_critical;  // 1
    uint8_t over_caution;   // 2
    uint8_t over_warning;   // 3
    uint32_t reading;       // 4
};
static_assert(sizeof(SENSOR_STATUS) == 8);
// Ties the two layouts together: the entry's first field behind the status begins exactly where
// SENSOR_STATUS ends, so the first 8 bytes can be copied into one.
static_assert(offsetof(SENSOR_INFO, type) == sizeof(SENSOR_STATUS));
static_assert(offsetof(SENSOR_INFO, class_type) == 9);
static_assert(offsetof(SENSOR_INFO, flags) == 13);
static_assert(offsetof(SENSOR_INFO, failed_count) == 19);
constexpr uint8_t kSensorIndexInvalid = 255;
// For the first read, before the number of sensors is known. With entries of 47 bytes this asks
// for 12 + 32 * 47 = 1516 bytes.
constexpr uint32_t kDefaultSensorCount = 32;
// Sub-command in the high byte of the drive index: every sensor, or the temperature sensors.
enum : uint32_t { kSensorsAll = 0, kSensorsTemperature = 1 };

// BMIC 0xAA, the drive number in the top byte of the address field: one NVMe
// drive's SMART log page.
constexpr uint32_t kNVMeSMARTDataSize = 1024;

// NVMe health and PCIe devices: SENSE_NVME_SMART_DATA, the SMART / Health log
// page (0-511) and the extended health log page (512-1023) back to back.
struct SENSE_NVME_SMART_DATA {
    uint8_t bCriticalWarning;                     // 0
    // Unaligned at offset 1 as in the NVMe log, which gives it in kelvins: 313 is about 40 degrees
    // Celsius.
    uint16_t wCompositeTemperature;               // 1
    uint8_t bAvailableSpare;                      // 3
    uint8_t bAvailableSpareThreshold;             // 4
    uint8_t bPercentageUsed;                      // 5
    uint8_t bEnduranceGroupCriticalWarning;       // 6
    uint8_t pbReserved7[25];                      // 7
    // The 16-byte counters are 128-bit little-endian numbers kept as byte arrays, because standard
    // C++ has no integer of that width. Reading only the low eight bytes is exact as long as the
    // upper eight are zero.
    uint8_t bDataUnitsRead[16];                   // 32
    uint8_t bDataUnitsWritten[16];                // 48
    uint8_t bHostReadCommands[16];                // 64
    uint8_t bHostWriteCommands[16];               // 80
    uint8_t bControllerBusyTime[16];              // 96
    uint8_t bPowerCycles[16];                     // 112
    uint8_t bPowerOnHours[16];                    // 128
    uint8_t bUnsafeShutdowns[16];                 // 144
    uint8_t bMediaDataIntegrityErrors[16];        // 160
    uint8_t bNumErrorInfoLogEntries[16];          // 176
    uint32_t dwWarningCompositeTempTime;          // 192
    uint32_t dwCriticalCompositeTempTime;         // 196
    // Index 0 is sensor 1, so the label shown to a user is the index plus one.
    uint16_t wTemperatureSensor[8];               // 200, sensors 1-8
    uint32_t dwThermalMgmtTemp1TransitionCnt;     // 216
    uint32_t dwThermalMgmtTemp2TransitionCnt;     // 220
    uint32_t dwTotalTimeThermalMgmtTemp1;         // 224
    uint32_t dwTotalTimeThermalMgmtTemp2;         // 228
    uint8_t pbReserved232[280];                   // 232
    // Here the second log page begins. A position within that page is the offset here minus 512:
    // bPercentFreeBlocks at 632 is byte 120 of the extended page.
    uint8_t bPhysicalMediaUnitsWritten[16];       // 512
    uint8_t bPhysicalMediaUnitsRead[16];          // 528
    // A raw count of six bytes followed by a 16-bit normalized value, eight bytes together. There
    // is no 48-bit type to declare it with, so the bytes have to be put together by hand, lowest
    // first.
    uint8_t bBadUserNANDBlocksRaw[6];             // 544
    uint16_t wBadUserNANDBlocksNormalized;        // 550
    uint8_t bBadSystemNANDBlocksRaw[6];           // 552
    uint16_t wBadSystemNANDBlocksNormalized;      // 558
    uint64_t qwXORRecoveryCount;                  // 560
    uint64_t qwUncorrectableReadErrorCount;       // 568
    uint64_t qwSoftECCErrorCount;                 // 576
    uint32_t dwEndToEndCorrectionCountsDetected;  // 584
    uint32_t dwEndToEndCorrectionCountsCorrected; // 588
    uint8_t bSystemDataPercentUsed;               // 592
    // A seven-byte counter next to a one-byte percentage. Loading eight bytes from here would take
    // in the first byte of the following erase count.
    uint8_t bRefreshCounts[7];                    // 593
    uint32_t dwUserDataEraseCountsMax;            // 600
    uint32_t dwUserDataEraseCountsMin;            // 604
    uint8_t bThermalThrottlingStatusEventCount;   // 608
    uint8_t bThermalThrottlingStatus;             // 609
    // Errata, point, minor and major stand in the order from least to most significant, with the
    // two middle ones 16 bits wide. Print them in reverse to get the usual version text.
    uint8_t bDSSDSpecVersionErrata;               // 610
    uint16_t wDSSDSpecVersionPoint;               // 611
    uint16_t wDSSDSpecVersionMinor;               // 613
    uint8_t bDSSDSpecVersionMajor;                // 615
    uint64_t qwPCIeCorrectableErrorCount;         // 616
    uint32_t dwIncompleteShutdowns;               // 624
    uint8_t pbReserved628[4];                     // 628
    uint8_t bPercentFreeBlocks;                   // 632
    uint8_t pbReserved633[7];                     // 633
    uint16_t wCapacitorHealth;                    // 640
    uint8_t bNVMeErrataVersion;                   // 642
    uint8_t pbReserved643[5];                     // 643
    uint64_t qwUnalignedIO;                       // 648
    uint64_t qwSecurityVersionNumber;             // 656
    uint64_t qwTotalNUSE;                         // 664
    // Two more 128-bit values within a run of 64-bit ones; do not read them as qw fields.
    uint8_t bPLPStartCount[16];                   // 672
    uint8_t bEnduranceEstimate[16];               // 688
    uint64_t qwPCIeLinkRetrainingCount;           // 704
    uint64_t qwPowerStateChangeCount;             // 712
    uint8_t pbReserved720[286];                   // 720
    // Version and GUID close the page and identify its layout, so they belong before any use of
    // the vendor-extended fields above.
    uint16_t wLogPageVersion;                     // 1006
    uint8_t bLogPageGUID[16];                     // 1008
};
// Both pages together, 1024 bytes. The offset assertions pin fields of either half and the
// boundary at 512.
static_assert(sizeof(SENSE_NVME_SMART_DATA) == kNVMeSMARTDataSize);
static_assert(offsetof(SENSE_NVME_SMART_DATA, bDataUnitsRead) == 32);
static_assert(offsetof(SENSE_NVME_SMART_DATA, dwWarningCompositeTempTime) == 192);
static_assert(offsetof(SENSE_NVME_SMART_DATA, dwTotalTimeThermalMgmtTemp2) == 228);
static_assert(offsetof(SENSE_NVME_SMART_DATA, bPhysicalMediaUnitsWritten) == 512);
static_assert(offsetof(SENSE_NVME_SMART_DATA, wDSSDSpecVersionPoint) == 611);
static_assert(offsetof(SENSE_NVME_SMART_DATA, bPercentFreeBlocks) == 632);
static_assert(offsetof(SENSE_NVME_SMART_DATA, wCapacitorHealth) == 640);
static_assert(offsetof(SENSE_NVME_SMART_DATA, qwUnalignedIO) == 648);
static_assert(offsetof(SENSE_NVME_SMART_DATA, qwPowerStateChangeCount) == 712);
static_assert(offsetof(SENSE_NVME_SMART_DATA, wLogPageVersion) == 1006);
// dwMiscDriveFlags: which of the two pages the drive keeps.
constexpr uint32_t kMiscNVMeHealthLog = 1u << 18, kMiscNVMeExtendedHealthLog = 1u << 19;

// BMIC 0x48 address field 1: a length, then that many bytes of entries.
struct CTRL_MANAGED_NVME_DRIVE_INFO_LIST {
    // Does not count itself, so the complete reply has four bytes more than this value. It is
    // enough to read this much first and then ask for the whole.
    uint32_t dwBytesThatFollow;  // 0
};
static_assert(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST) == 4);
// What follows the length: three reserved bytes, the count, then the entries.
struct CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER {
    uint32_t dwBytesThatFollow;  // 0
    uint8_t pbReserved4[3];
    // The entry stride is worked out by dividing through this count, so zero has to be caught
    // before the division.
    uint8_t bDeviceCount;        // 7
};
static_assert(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER) == 8);
static_assert(offsetof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER, bDeviceCount) == 7);
// One entry; controllers may send longer ones (the stride is the count's share
// of the bytes after the length field).
struct CTRL_MANAGED_NVME_DRIVE_INFO {
    // Segment, bus, device and function in the same order and widths as wPCIeSegment and its
    // neighbours in PHYSICAL_DRIVE_STATUS, so a drive can be matched by these four values.
    uint16_t wSegment;  // 0
    uint8_t bBus;       // 2
    uint8_t bDevice;    // 3
    uint8_t bFunction;  // 4
    uint8_t bPALIndex;  // 5
    uint8_t pbReserved6[6];
    // Last field of the shortest entry. Step through the list with the stride and not with sizeof,
    // or a controller with longer entries would be read from the middle of an entry.
    uint8_t bSlotLabel[8];  // 12
};
static_assert(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO) == 20);
static_assert(offsetof(CTRL_MANAGED_NVME_DRIVE_INFO, bSlotLabel) == 12);

// A foreign drive's key identifiers, BMIC 0xE8 with the drive number as index:
// page 3 two texts of 32 bytes (terminated only when shorter), page 7 two
// lengths then two raw identifiers of up to 256 bytes.
struct MANAGED_SED_FOREIGN_KEY_IDENTIFIER_STRINGS {
    uint8_t sKeyIdentifier1[32];  // 0
    // Directly behind the first text. When the first identifier uses all of its 32 bytes, a string
    // function started there would run on into this one.
    uint8_t sKeyIdentifier2[32];  // 32
};
static_assert(sizeof(MANAGED_SED_FOREIGN_KEY_IDENTIFIER_STRINGS) == 64);
struct MANAGED_SED_FOREIGN_KEY_IDENTIFIER_RAW {
    // Both lengths come before both identifiers. Each is 32 bits wide and has to be held against
    // 256 before it is used; a length of 200 still leaves the second identifier at 264.
    uint32_t dwKeyIdentifier1Length;   // 0
    uint32_t dwKeyIdentifier2Length;   // 4
    uint8_t bKeyIdentifier1[256];      // 8
    uint8_t bKeyIdentifier2[256];      // 264
};
static_assert(sizeof(MANAGED_SED_FOREIGN_KEY_IDENTIFIER_RAW) == 520);
static_assert(offsetof(MANAGED_SED_FOREIGN_KEY_IDENTIFIER_RAW, bKeyIdentifier2) == 264);

// ---- Managed SED writes (BMIC 0xE8, the sub-command in the address field) and
// the host's update and selection records.
enum : uint32_t {
    // These numbers overlap with the page numbers of the same command: 2 is the status page when
    // reading and the adapter password when writing. Take the constants from the enum that fits
    // the direction.
    kSEDSubEnableLocal = 1,
    kSEDSubAdapterPassword = 2,
    kSEDSubChangeLocalMasterKey = 3,
    kSEDSubDisable = 4,
    kSEDSubUnlock = 5,
    kSEDSubRevert = 6,
    kSEDSubPSIDRevert = 7,
    kSEDSubTakeOwnership = 8,
    kSEDSubImport = 0x0A,
    kSEDSubChangeRemoteMasterKey = 0x0D,
    kSEDSubEnableRemote = 0x10,
};
constexpr uint32_t kSEDTextField = 32;     // keys, passwords, identifiers, PSIDs
// 128 * 8 = 1024 bits, more than the 384 drives the library keeps, so any supported drive number
// fits.
constexpr uint32_t kSEDDriveBitmapSize = 128;
// Matches kSEDRecordIdentifierRoom, the room for an identifier in the host's record.
constexpr uint32_t kSEDRemoteIdentifierField = 256;

// Three texts of 32 bytes and a reserved tail of 4 make the 100 bytes that are sent. Unused bytes
// of a field should stay zero, so start from a zeroed structure. It holds a password and a key in
// plain form.
struct MANAGED_SED_ENABLE_LOCAL {  // sub 1
    uint8_t sAdapterPassword[kSEDTextField];       // 0
    uint8_t sMasterKey[kSEDTextField];             // 32
    uint8_t sMasterKeyIdentifier[kSEDTextField];   // 64
    uint8_t pbReserved96[4];
};
static_assert(sizeof(MANAGED_SED_ENABLE_LOCAL) == 100);
static_assert(offsetof(MANAGED_SED_ENABLE_LOCAL, sMasterKey) == 32);
static_assert(offsetof(MANAGED_SED_ENABLE_LOCAL, sMasterKeyIdentifier) == 64);
// The new password comes first and the master key that authorizes the change second; exchanging
// the two would still compile, as both fields have the same type.
struct MANAGED_SED_ADAPTER_PASSWORD {  // sub 2
    uint8_t sNewAdapterPassword[kSEDTextField];  // 0
    uint8_t sCurrentMasterKey[kSEDTextField];    // 32
};
static_assert(sizeof(MANAGED_SED_ADAPTER_PASSWORD) == 64);
static_assert(offsetof(MANAGED_SED_ADAPTER_PASSWORD, sCurrentMasterKey) == 32);
// The order is current key, new key, identifier of the new key. The identifier is not secret,
// while the first two fields are.
struct MANAGED_SED_CHANGE_LOCAL_MASTER_KEY {  // sub 3
    uint8_t sCurrentMasterKey[kSEDTextField];        // 0
    uint8_t sNewMasterKey[kSEDTextField];            // 32
    uint8_t sNewMasterKeyIdentifier[kSEDTextField];  // 64
};
static_assert(sizeof(MANAGED_SED_CHANGE_LOCAL_MASTER_KEY) == 96);
static_assert(offsetof(MANAGED_SED_CHANGE_LOCAL_MASTER_KEY, sNewMasterKeyIdentifier) == 64);
struct MANAGED_SED_UNLOCK {  // sub 5
    uint8_t sAdapterPassword[kSEDTextField];
};
static_assert(sizeof(MANAGED_SED_UNLOCK) == 32);
struct MANAGED_SED_DRIVE_BITMAP {  // subs 6 and 8
    // Drive 37 is byte 4, bit 5. Drive numbers from 1024 on would index past the array.
    uint8_t pbDriveBitmap[kSEDDriveBitmapSize];  // drive n: byte n / 8, bit n % 8
};
static_assert(sizeof(MANAGED_SED_DRIVE_BITMAP) == 128);
// Names a single drive by number, unlike the other drive actions that take a bitmap, because the
// PSID belongs to one drive.
struct MANAGED_SED_PSID_REVERT {  // sub 7
    uint32_t dwDriveNumber;         // 0
    uint8_t sPSID[kSEDTextField];   // 4
};
static_assert(sizeof(MANAGED_SED_PSID_REVERT) == 36);
static_assert(offsetof(MANAGED_SED_PSID_REVERT, sPSID) == 4);
// The bitmap selects the drives, and one key with its identifier serves them all. 128 + 32 + 32 +
// 2 = 194 bytes.
struct MANAGED_SED_IMPORT {  // sub 0x0A
    uint8_t pbDriveBitmap[kSEDDriveBitmapSize];           // 0
    uint8_t sForeignMasterKey[kSEDTextField];             // 128
    uint8_t sForeignMasterKeyIdentifier[kSEDTextField];   // 160
    uint8_t pbReserved192[2];
};
static_assert(sizeof(MANAGED_SED_IMPORT) == 194);
static_assert(offsetof(MANAGED_SED_IMPORT, sForeignMasterKey) == 128);
static_assert(offsetof(MANAGED_SED_IMPORT, sForeignMasterKeyIdentifier) == 160);
struct MANAGED_SED_CHANGE_REMOTE_MASTER_KEY {  // sub 0x0D
    uint8_t sCurrentMasterKey[kSEDTextField];                        // 0
    uint8_t sNewMasterKey[kSEDTextField];                            // 32
    // Number of bytes used in the field behind it, at most 256. The identifier is not text, so its
    // length cannot be found from a terminator.
    uint32_t dwMasterKeyIdentifierLength;                            // 64
    uint8_t pbMasterKeyIdentifier[kSEDRemoteIdentifierField];        // 68
};
static_assert(sizeof(MANAGED_SED_CHANGE_REMOTE_MASTER_KEY) == 324);
static_assert(offsetof(MANAGED_SED_CHANGE_REMOTE_MASTER_KEY, dwMasterKeyIdentifierLength) == 64);
static_assert(offsetof(MANAGED_SED_CHANGE_REMOTE_MASTER_KEY, pbMasterKeyIdentifier) == 68);
// Carries no data of its own, but the size still matters: the request goes out as 322 zero bytes.
struct MANAGED_SED_ENABLE_REMOTE {  // sub 0x10, all zero
    uint8_t pbReserved[322];
};
static_assert(sizeof(MANAGED_SED_ENABLE_REMOTE) == 322);
#pragma pack(pop)

// The host's managed-SED records (natural alignment; they never reach the
// controller as a whole). Texts are terminated within their fields.
constexpr uint32_t kSEDRecordTextRoom = 33;
// Larger than the 33 bytes of the other texts, since an identifier for remote management may be
// much longer than a 32-character local one.
constexpr uint32_t kSEDRecordIdentifierRoom = 256;
// Collects what the controller reports together with what the user wants changed. change_flags
// belongs to the requested part, while the current and pending identifiers describe the state.
struct SEDEncryptionInfoForUpdate {
    // Remembers which controller the record was made for, so a later write needs no second
    // argument that could name another one.
    struct CONTROLLER_DATA_AREA* controller;
    uint32_t change_flags;
    char new_master_key[kSEDRecordTextRoom];
    char new_adapter_password[kSEDRecordTextRoom];
    uint64_t sed_status;
    uint8_t current_mode;
    char current_master_key_identifier[kSEDRecordIdentifierRoom];
    uint8_t adapter_password_enabled;
    uint8_t pending_mode;
    char pending_master_key_identifier[kSEDRecordIdentifierRoom];
    uint8_t requested_adapter_password_state;
};
// Only the order is asserted and not the exact offsets: the pointer at the front is 4 or 8 bytes
// wide, which shifts everything behind it between builds.
static_assert(offsetof(SEDEncryptionInfoForUpdate, change_flags) < offsetof(SEDEncryptionInfoForUpdate, new_master_key));
static_assert(offsetof(SEDEncryptionInfoForUpdate, sed_status) < offsetof(SEDEncryptionInfoForUpdate, current_mode));
static_assert(offsetof(SEDEncryptionInfoForUpdate, pending_master_key_identifier) <
              offsetof(SEDEncryptionInfoForUpdate, requested_adapter_password_state));
// Take ownership and revert.
struct SEDDriveSelectionForUpdate {
    // The bitmap follows the pointer. It alone is the payload, and the pointer stays on the host.
    struct CONTROLLER_DATA_AREA* controller;
    MANAGED_SED_DRIVE_BITMAP selection;
};
struct SEDImportForUpdate {
    struct CONTROLLER_DATA_AREA* controller;
    // Already in the packed layout the controller expects, so it is sent without copying; its 194
    // bytes and not the size of the whole record are the length to send.
    MANAGED_SED_IMPORT payload;  // sent as it lies here
};
#if UINTPTR_MAX == 0xFFFFFFFF
// A 4-byte pointer plus 128 bytes of bitmap. With 64-bit pointers the size is different, hence the
// condition around it.
static_assert(sizeof(SEDDriveSelectionForUpdate) == 132);
// 4 + 194 = 198, rounded up to 200 because the structure is aligned for its pointer.
static_assert(sizeof(SEDImportForUpdate) == 200);
#endif
#pragma pack(push, 1)



// BMIC 0x5C: the header, then bNumberOfBackplanes entries in wPageLength bytes.
struct SENSE_SEP_UBM_BACKPLANE_INFO_HEADER {
    uint8_t bPageCode;            // 0
    // Divisor of the entry size, so a reply with no backplanes has to be handled first. Two
    // backplanes in a page of 234 bytes give entries of 117 bytes each.
    uint8_t bNumberOfBackplanes;  // 1
    // Counts the bytes behind the header only, so the reply to read is four bytes longer.
    uint16_t wPageLength;         // 2, bytes behind this header
};
static_assert(sizeof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER) == 4);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, bPageCode) == 0);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, bNumberOfBackplanes) == 1);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, wPageLength) == 2);
// One backplane entry of that reply; the entry size is wPageLength /
// bNumberOfBackplanes, and an entry may end before the last fields.
struct SENSE_SEP_UBM_BACKPLANE_ENTRY {
    // A fuller layout than UBM_BACKPLANE_INFO and in a different order. The two cannot be
    // exchanged: the product string has 40 bytes here and 32 there, and the part number follows it
    // instead of coming before it.
    uint8_t bInstanceID;         // 0
    uint8_t bImageVersionMajor;  // 1
    uint8_t bImageVersionMinor;  // 2
    uint8_t bProgrammingCapabilities;  // 3
    uint8_t bBoxNumber;                // 4
    uint8_t bTotalBayCount;            // 5
    uint16_t wPCIVendorID;             // 6
    uint32_t dwControllerDeviceCode;   // 8
    uint8_t sProductString[40];        // 12
    uint8_t sProductPartNumber[32];    // 52
    uint8_t sBoardPartNumber[32];      // 84
    // At 116, the last byte. An entry has this field only when the computed entry size is at least
    // 117; otherwise the byte here would belong to the next entry.
    uint8_t bFlashStatus;  // 116
};
// The full entry. The controller may send less, so this size is not the step from one entry to the
// next.
static_assert(sizeof(SENSE_SEP_UBM_BACKPLANE_ENTRY) == 117);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, bInstanceID) == 0);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, bImageVersionMajor) == 1);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, bImageVersionMinor) == 2);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, bProgrammingCapabilities) == 3);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, bBoxNumber) == 4);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, bTotalBayCount) == 5);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, wPCIVendorID) == 6);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, dwControllerDeviceCode) == 8);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, sProductString) == 12);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, sProductPartNumber) == 52);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, sBoardPartNumber) == 84);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_ENTRY, bFlashStatus) == 116);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, bNumberOfBackplanes) == 1);
static_assert(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, wPageLength) == 2);
// A shorter page holds no backplane entry: the header is then the whole reply.
constexpr uint16_t kMinSEPUBMPageLength = 5;

// BMIC 0x5D, the mirror-pair read: the fixed part; an extended map makes the
// whole longer. The first table holds drives 0-255; the extended one (one u16
// per drive number) lies at its offset when the controller has one.
constexpr uint32_t kMirrorPairFirstTableEntries = 256;
// What OV_GetMirrorPairInfo reads first. dwTotalStructureLength then tells whether a second,
// longer read is needed.
constexpr uint32_t kMirrorPairInfoFixedSize = 1292;
// Drive numbers from 0 to 255 index the first table directly. For numbers from 256 up to the
// library's limit of 383 only the extended table has an entry.
struct MIRROR_DRIVE_PAIR_INFO {
    uint16_t wFirstTable[kMirrorPairFirstTableEntries];  // 0
    // With 16-bit entries, drive 300 lies 600 bytes into the extended table. Bound the number by
    // wMaximumPhysicalDevicesSupported first.
    uint16_t wOffsetToExtendedTable;                      // 512
    uint16_t wMaximumPhysicalDevicesSupported;            // 514
    // Read at offset 516 by the growing reader. The second read is capped at 0xFFFF bytes, the
    // most one command can carry.
    uint32_t dwTotalStructureLength;                      // 516
    uint8_t pbReserved520[kMirrorPairInfoFixedSize - 520];
};
static_assert(sizeof(MIRROR_DRIVE_PAIR_INFO) == kMirrorPairInfoFixedSize);
static_assert(offsetof(MIRROR_DRIVE_PAIR_INFO, wOffsetToExtendedTable) == 512);
static_assert(offsetof(MIRROR_DRIVE_PAIR_INFO, wMaximumPhysicalDevicesSupported) == 514);
static_assert(offsetof(MIRROR_DRIVE_PAIR_INFO, dwTotalStructureLength) == 516);

// ---- Logical drives and physical devices.

// BMIC 0x10.
struct IDENTIFY_LOGICAL_DRIVE {
    uint16_t wBlockSize;            // 0
    // A 32-bit block count, which ends at 2 TiB with 512-byte blocks. The 64-bit count at 94 is
    // the one that holds larger volumes.
    uint32_t dwBlocksOnVolume;      // 2
    uint16_t wMaxCylinders;         // 6, the first fields of a DRIVE_PARAM_TABLE
    uint8_t bMaxHeads;              // 8
    uint8_t pbReserved9[11];
    // Bytes 9 to 19 belong to the parameter table that begins at 6; they are kept unnamed here and
    // named in DRIVE_PARAM_TABLE.
    uint8_t bSectorsPerTrack;       // 20
    uint8_t bReserved21;
    // Directly behind the 16-byte table: 6 + 16 = 22.
    uint8_t bFaultToleranceMode;    // 22
    uint8_t bReserved23;
    uint8_t bBIOSDisableFlag;  // 24
    uint8_t bReserved25;
    uint32_t dwVolumeIdentifier;         // 26
    // Fixed width of 64 bytes. Take the width as the limit when copying the label.
    uint8_t sVolumeLabel[64];            // 30
    uint64_t qwBigBlocksInLogicalDrive;  // 94
    // The 16-byte identifier of the volume, the same width as the boot volume fields in
    // CONTROLLER_PARAMETERS.
    uint8_t bPage83Identifier[16];       // 102
};
static_assert(sizeof(IDENTIFY_LOGICAL_DRIVE) == 118);
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, qwBigBlocksInLogicalDrive) == 94);
// Together with the heads and sectors below this checks the overlay: 6, 8 and 20 are the table's
// own offsets 0, 2 and 14 moved by 6.
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, wMaxCylinders) == 6);
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, bMaxHeads) == 8);
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, bSectorsPerTrack) == 20);
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, sVolumeLabel) == 30);
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, bPage83Identifier) == 102);
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, bFaultToleranceMode) == 22);
static_assert(offsetof(IDENTIFY_LOGICAL_DRIVE, dwVolumeIdentifier) == 26);
// The identify data holds a whole DRIVE_PARAM_TABLE from wMaxCylinders on.
constexpr uint32_t kIdentifyLogicalDriveParamTable = 6;

// BMIC 0xC1 sub-command 1 (statistics) of one logical drive.
struct LU_CACHE_STATS {
    uint16_t wValidDataLength;           // 0
    // The valid length before it decides which of the later counters were filled, so check it
    // before using anything near the end of the structure.
    uint8_t bVersion;                    // 2
    uint8_t bCacheState;                 // 3
    uint32_t dwDirtyCacheLines;          // 4
    // Read side first, then the same four counters for writes, 32 bytes further on. Hits and the
    // three kinds of misses are separate, so a hit rate needs all of them in its divisor, and that
    // sum must not be zero.
    uint64_t qwReadCacheHits;            // 8
    uint64_t qwReadCacheMissDoLoad;      // 16
    uint64_t qwReadCacheMissLoading;     // 24
    uint64_t qwReadCacheMissSkip;        // 32
    uint64_t qwWriteCacheHits;           // 40
    uint64_t qwWriteCacheMissDoLoad;     // 48
    uint64_t qwWriteCacheMissLoading;    // 56
    uint64_t qwWriteCacheMissSkip;       // 64
    uint32_t dwLoadFailures;             // 72
    // Totals and locked counts were added behind the load failures and need a longer valid length.
    // With a shorter one these bytes do not hold counters.
    uint64_t qwReadCacheMissTotal;       // 76
    uint64_t qwWriteCacheMissTotal;      // 84
    uint64_t qwReadCacheMissLocked;      // 92
    uint64_t qwWriteCacheMissLocked;     // 100
    uint32_t dwStartingDirtyCacheLines;  // 108
};
static_assert(sizeof(LU_CACHE_STATS) == 112);
static_assert(offsetof(LU_CACHE_STATS, bCacheState) == 3);
static_assert(offsetof(LU_CACHE_STATS, qwWriteCacheHits) == 40);
static_assert(offsetof(LU_CACHE_STATS, dwLoadFailures) == 72);
static_assert(offsetof(LU_CACHE_STATS, qwReadCacheMissTotal) == 76);
static_assert(offsetof(LU_CACHE_STATS, qwWriteCacheMissLocked) == 100);
static_assert(offsetof(LU_CACHE_STATS, dwStartingDirtyCacheLines) == 108);
// Valid lengths above this hold the controller's own totals and locked counts.
constexpr uint16_t kLUCacheStatsShortLength = 98;

// BMIC 0xC1 sub-command 0 (sense) of one logical drive.
struct LU_CACHE_SENSE {
    uint16_t wValidDataLength;       // 0
    // As long as the 512-byte buffer that OV_RequestLUCacheConfigurationForUpdate hands out, which
    // is read with the same sub-command 0.
    uint8_t bVersion;                // 2
    uint8_t bCachingAlgorithm;       // 3
    uint8_t bWritePolicy;            // 4
    uint16_t wPrimaryLUN;            // 5
    uint32_t dwCacheLineSizeBlocks;  // 7
    uint8_t bMaxWriteCommands;       // 11
    uint8_t bMaxReadCommands;        // 12
    // The requested policy can differ from bWritePolicy at 4, the one in effect; the reason code
    // behind it goes with that difference.
    uint8_t bRequestedWritePolicy;   // 13
    uint8_t bWritePolicyReason;      // 14
    uint8_t pbReserved15[60];
    // Alone at 75 between two reserved runs, 15 + 60 = 75.
    uint8_t bWarmDepth;  // 75
    uint8_t pbReserved76[436];
};
static_assert(sizeof(LU_CACHE_SENSE) == 512);
static_assert(offsetof(LU_CACHE_SENSE, wPrimaryLUN) == 5);
static_assert(offsetof(LU_CACHE_SENSE, dwCacheLineSizeBlocks) == 7);
static_assert(offsetof(LU_CACHE_SENSE, bRequestedWritePolicy) == 13);
static_assert(offsetof(LU_CACHE_SENSE, bWritePolicyReason) == 14);
static_assert(offsetof(LU_CACHE_SENSE, bWarmDepth) == 75);

// BMIC 0x15: one LUN of a physical device.
struct PHYSICAL_DRIVE_STATUS {
    uint8_t bSCSIBus;                   // 0
    uint8_t bSCSIID;                    // 1
    uint16_t wBlockSize;                // 2
    // At 512 bytes a block, 32 bits end at 2 TiB. Larger drives need qwBIGTotalBlockCount at 122.
    uint32_t dwTotalBlocks;             // 4
    uint32_t dwReservedBlocks;          // 8
    // The three texts have fixed widths and touch each other. A model that fills its 40 bytes runs
    // into the serial number unless the copy is limited.
    uint8_t sDriveModel[40];            // 12
    uint8_t sDriveSerialNumber[40];     // 52
    uint8_t sDriveFirmwareRevision[8];  // 92
    uint8_t bSCSIInquiryBits;           // 100
    uint8_t bDriveStamped;              // 101
    uint8_t bLastFailureReason;  // 102
    uint8_t bDeviceFlags;        // 103
    uint8_t bMoreDeviceFlags;    // 104
    uint8_t bSCSILun;            // 105
    uint8_t bYetMoreDeviceFlags;   // 106
    uint8_t bEvenMoreDeviceFlags;  // 107
    uint32_t dwSpiSpeedRules;      // 108
    // Two characters without a terminator. The longer connector names further down are separate
    // fields and not a continuation of this one.
    uint8_t sPhysicalPort[2];  // 112
    uint8_t bPhysicalBox;      // 114
    uint8_t bPhysicalBay;      // 115
    uint32_t dwRPM;            // 116
    uint8_t bDeviceType;       // 120
    uint8_t bSATAVersion;      // 121
    uint64_t qwBIGTotalBlockCount;  // 122
    uint64_t qwRISStartingLBA;      // 130
    uint32_t dwRISSize;             // 138
    uint8_t bWWID[20];              // 142
    uint8_t bControllerPHYMap[32];  // 162
    // How many entries of the phy arrays are in use. It is a 16-bit value while those arrays have
    // 256 elements, so a loop needs both limits.
    uint16_t wPHYCount;             // 194
    uint8_t bPHYConnectedDeviceType[256];  // 196
    uint8_t bPHYToDriveBayNumber[256];     // 452
    // 16-bit entries, because a device number can exceed 255 when 384 drives are supported. It
    // takes 512 bytes, from 708 to 1219.
    uint16_t wPHYToAttachedDeviceIndex[256];  // 708
    uint8_t bBoxIndex;                        // 1220
    uint8_t bTRQSupport;                      // 1221
    uint16_t wExtraDeviceFlags;               // 1222
    uint8_t bNegotiatedLogicalLinkRate[256];  // 1224
    uint8_t bPhyToPhyMap[256];                // 1480
    // One byte is eight bits, one for each of up to eight paths. The failure map has the same
    // layout, so present & ~failed gives the paths still working.
    uint8_t bRedundantPathPresentMap;         // 1736
    uint8_t bRedundantPathFailureMap;         // 1737
    uint8_t bActivePathNumber;                // 1738
    // Two characters for each of eight paths: path 3 has its port at 1739 + 6. The box of the same
    // path is element 3 of bMultiPathBox.
    uint8_t sMultiPathPort[16];               // 1739
    uint8_t bMultiPathBox[8];                 // 1755
    uint8_t bMultiLUNDeviceLUNCount;          // 1763
    uint8_t sMinimumGoodFirmwareRevision[8];  // 1764
    uint8_t bVendorUniqueInquiryBytes[20];    // 1772
    // Present value, threshold and maximum lie together as single bytes.
    uint8_t bCurrentTemperature;              // 1792
    uint8_t bTemperatureThreshold;            // 1793
    uint8_t bMaximumTemperature;              // 1794
    uint8_t bLogicalBlocksPerPhysicalBlock;  // 1795
    uint16_t wCurrentQDepthLimit;            // 1796
    uint8_t pbSwitchName[10];                // 1798
    uint16_t wSwitchPort;                    // 1808
    uint8_t pbAlternatePathsSwitchName[40];  // 1810
    uint8_t pbAlternatePathsSwitchPort[8];   // 1850
    // 16 bits, so the field can show no more than 65535 hours, roughly seven and a half years.
    uint16_t wPowerOnHours;                  // 1858
    uint16_t wPercentEnduranceUsed;  // 1860
    uint8_t bDriveAuthentication;    // 1862
    uint8_t bQuellinAuthentication;  // 1863
    uint8_t bQuellinApplicationVersion;  // 1864
    uint8_t bQuellinBootloaderVersion;   // 1865
    uint8_t bSanitizeEraseSupport;  // 1866
    uint8_t bEncryptionFlags;       // 1867
    uint8_t sEncryptionKeyName[64];  // 1868
    // Bits 18 and 19 say which NVMe log pages the drive keeps; test them before trusting the
    // matching half of SENSE_NVME_SMART_DATA.
    uint32_t dwMiscDriveFlags;  // 1932
    uint16_t wDEKIndex;         // 1936
    uint8_t pbReserved1938[2];
    // Three limits for the three ways to sanitize a drive: overwrite, block erase and crypto
    // erase. Pick the one that goes with the chosen method.
    uint16_t wMaxOverwriteTime;                // 1940
    uint16_t wMaxBlockEraseTime;               // 1942
    uint16_t wMaxCryptoEraseTime;              // 1944
    uint8_t bConnectorMode;                    // 1946
    uint8_t bConnectorInfo[4];                 // 1947
    uint8_t sLongConnectorName[64];            // 1951
    uint8_t bDeviceUniqueID[16];               // 2015
    uint8_t bMaxLinkRate[256];                 // 2031
    uint8_t bNegotiatedPhysicalLinkRate[256];  // 2287
    uint8_t bLongBoxConnectorName[8];          // 2543
    uint8_t bActivePathMap;                    // 2551
    uint8_t bSanitizePolicy;                   // 2552
    uint8_t bConnectorMap;                     // 2553
    uint32_t dwDriveFeatureFlags;              // 2554
    uint16_t wDriveUnsupportedReason;          // 2558
    // 48 bytes, eight more than sDriveModel at 12, for models that do not fit there.
    uint8_t sFullLengthDeviceModel[48];        // 2560
    uint8_t bOEMID;                            // 2608
    uint8_t bFormFactor;                       // 2609
    uint16_t wPCIVendorID;                     // 2610
    uint16_t wPCISSVendorID;                   // 2612
    // The buffer size for the backplane query of BMIC 0x5C, stored with the device, so that the
    // query can allocate its reply before asking.
    uint32_t dwBufferSizeGetSEPBackplaneUBMInfo;  // 2614
    uint8_t pbReserved2618[2];
    // The PCIe address of the drive: segment 16 bits, then bus, device and function one byte each.
    uint16_t wPCIeSegment;  // 2620
    uint8_t bPCIeBus;       // 2622
    uint8_t bPCIeDevice;    // 2623
    uint8_t bPCIeFunction;  // 2624
    uint8_t bSlotLabel[8];  // 2625
    // 2633 + 439 = 3072 bytes. As in the other structures, a newly named field takes its bytes
    // from this run.
    uint8_t pbReserved2633[439];
};
static_assert(sizeof(PHYSICAL_DRIVE_STATUS) == 3072);
// Each named field is pinned. The structure has many odd-length texts, so one wrong width near the
// top would move more than a hundred bytes of flags without any type error.
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSCSIBus) == 0);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSCSIID) == 1);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wBlockSize) == 2);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwTotalBlocks) == 4);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwReservedBlocks) == 8);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sDriveModel) == 12);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sDriveSerialNumber) == 52);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sDriveFirmwareRevision) == 92);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSCSIInquiryBits) == 100);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bDriveStamped) == 101);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bLastFailureReason) == 102);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bDeviceFlags) == 103);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bMoreDeviceFlags) == 104);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSCSILun) == 105);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bYetMoreDeviceFlags) == 106);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bEvenMoreDeviceFlags) == 107);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwSpiSpeedRules) == 108);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sPhysicalPort) == 112);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPhysicalBox) == 114);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPhysicalBay) == 115);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwRPM) == 116);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bDeviceType) == 120);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSATAVersion) == 121);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, qwBIGTotalBlockCount) == 122);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, qwRISStartingLBA) == 130);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwRISSize) == 138);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bWWID) == 142);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bControllerPHYMap) == 162);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wPHYCount) == 194);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPHYConnectedDeviceType) == 196);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPHYToDriveBayNumber) == 452);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wPHYToAttachedDeviceIndex) == 708);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bBoxIndex) == 1220);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bTRQSupport) == 1221);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wExtraDeviceFlags) == 1222);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bNegotiatedLogicalLinkRate) == 1224);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPhyToPhyMap) == 1480);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bRedundantPathPresentMap) == 1736);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bRedundantPathFailureMap) == 1737);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bActivePathNumber) == 1738);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sMultiPathPort) == 1739);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bMultiPathBox) == 1755);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bMultiLUNDeviceLUNCount) == 1763);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sMinimumGoodFirmwareRevision) == 1764);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bVendorUniqueInquiryBytes) == 1772);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bCurrentTemperature) == 1792);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bTemperatureThreshold) == 1793);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bMaximumTemperature) == 1794);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bLogicalBlocksPerPhysicalBlock) == 1795);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wCurrentQDepthLimit) == 1796);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, pbSwitchName) == 1798);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wSwitchPort) == 1808);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, pbAlternatePathsSwitchName) == 1810);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, pbAlternatePathsSwitchPort) == 1850);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wPowerOnHours) == 1858);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wPercentEnduranceUsed) == 1860);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bDriveAuthentication) == 1862);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bQuellinAuthentication) == 1863);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bQuellinApplicationVersion) == 1864);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bQuellinBootloaderVersion) == 1865);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSanitizeEraseSupport) == 1866);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bEncryptionFlags) == 1867);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sEncryptionKeyName) == 1868);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwMiscDriveFlags) == 1932);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wDEKIndex) == 1936);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wMaxOverwriteTime) == 1940);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wMaxBlockEraseTime) == 1942);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wMaxCryptoEraseTime) == 1944);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bConnectorMode) == 1946);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bConnectorInfo) == 1947);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sLongConnectorName) == 1951);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bDeviceUniqueID) == 2015);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bMaxLinkRate) == 2031);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bNegotiatedPhysicalLinkRate) == 2287);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bLongBoxConnectorName) == 2543);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bActivePathMap) == 2551);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSanitizePolicy) == 2552);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bConnectorMap) == 2553);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwDriveFeatureFlags) == 2554);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wDriveUnsupportedReason) == 2558);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, sFullLengthDeviceModel) == 2560);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bOEMID) == 2608);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bFormFactor) == 2609);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wPCIVendorID) == 2610);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wPCISSVendorID) == 2612);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, dwBufferSizeGetSEPBackplaneUBMInfo) == 2614);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, wPCIeSegment) == 2620);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPCIeBus) == 2622);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPCIeDevice) == 2623);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bPCIeFunction) == 2624);
static_assert(offsetof(PHYSICAL_DRIVE_STATUS, bSlotLabel) == 2625);

// BMIC 0x65: one storage enclosure.
struct SENSE_BUS_PARAMETERS {
    // Raw bytes here; the type with the same name is declared further down and gives these bytes
    // their fields. Inside this structure the name means the member, outside it the type.
    uint8_t BOX_INQUIRY_DATA[36];  // 0
    uint8_t bInquiryValid;         // 36
    // Three widths again: 32 bits here, 128 bits at 216 and an extended map through the offset at
    // 405.
    uint32_t dwInstalledDriveMap;  // 37
    // For 32 drives only; wBigHotPlugCount at 486 holds the same kind of counter for 256.
    uint16_t wHotPlugCount[32];    // 41
    uint8_t bPhysicalBox;  // 105
    uint8_t pbReserved106[1];
    // 21 bytes laid over by the ALARM_STRUCTURE type further down.
    uint8_t ALARM_STRUCTURE[21];  // 107
    uint16_t wConnectionFlags;    // 128
    uint8_t bSCSIDeviceRevision;  // 130
    uint8_t bFanStatus;           // 131
    uint8_t bMoreInquiryData[64];        // 132
    uint32_t dwSCSIDeviceType;           // 196
    uint32_t dwBusMap;                   // 200
    uint32_t dwInterruptCount;           // 204
    uint32_t dwUltraBusFaults;           // 208
    uint8_t bSCSIInitiatorID;            // 212
    uint8_t bSCSITargetID;               // 213
    // Two characters, not terminated, like the port field of a physical drive.
    uint8_t sPhysicalPort[2];            // 214
    uint8_t pbBigInstalledDriveMap[16];  // 216
    uint8_t pbBigBusMap[16];             // 232
    uint8_t pbBigBoxMap[16];             // 248
    uint8_t bInstalledBoxMap;            // 264
    uint8_t bMoreConnectionFlags;        // 265
    uint8_t bBayCount;                   // 266
    uint8_t bExpanderCount;              // 267
    uint8_t sChassisSerialNumber[40];  // 268
    uint32_t dwFastBusFaults;          // 308
    uint32_t dwUltra2BusFaults;        // 312
    uint32_t dwUltra3BusFaults;        // 316
    uint32_t dwUltra320BusFaults;      // 320
    // Number of used entries in the two SEP arrays. Both have sixteen elements, so a larger count
    // must be cut before it is used.
    uint8_t bSEPCount;                 // 324
    uint8_t bSEPDeviceTypes[16];       // 325
    uint16_t wSEPDeviceNumbers[16];    // 341
    // The expanders have their own count, bExpanderCount at 267, apart from the SEP count.
    uint16_t wExpanderDeviceNumbers[16];          // 373
    uint16_t wOffsetToExtendedInstalledDriveMap;  // 405
    uint16_t wOffsetToExtendedBusMap;             // 407
    uint16_t wOffsetToExtendedBoxMap;             // 409
    uint8_t pbReserved411[1];
    // Needed before any of the extended offsets is followed, since the maps they point to are
    // outside the named part.
    uint32_t dwTotalStructureLength;  // 412
    uint16_t wOffsetToElementTypeModules;       // 416
    uint16_t wMaximumPhysicalDevicesSupported;  // 418
    uint8_t bIOModulePresentMap;                // 420
    uint8_t bActiveIOModuleNumber;              // 421
    uint8_t bIOModuleFailureMap;                // 422
    uint8_t bRedundantPathPresentMap;  // 423
    uint8_t bRedundantPathFailureMap;  // 424
    uint8_t bActivePathNumber;         // 425
    uint8_t sMultiPathPort[16];        // 426
    uint8_t bMultiPathBox[8];          // 442
    // 32 bytes, 256 bits, with no offset to a longer form beside it.
    uint8_t pbZonedInEnclosureBayMap[32];  // 450
    uint32_t dwFixedStructureLength;  // 482
    uint16_t wBigHotPlugCount[256];   // 486
    uint8_t pbSwitchName[10];         // 998
    uint16_t wSwitchPort;             // 1008
    uint8_t pbAlternatePathsSwitchName[40];  // 1010
    uint8_t pbAlternatePathsSwitchPort[8];   // 1050
    uint32_t dwIOModuleErrorMap;             // 1058
    // Sixteen 64-bit values, one array element for each possible expander: 1062 + 128 = 1190.
    uint64_t pqwExpanderErrorInfo[16];       // 1062
    uint8_t SKELD_BACKPLANE_INFO[20];        // 1190
    uint8_t sLongConnectorName[64];  // 1210
    uint8_t bActivePathMap;          // 1274
    uint8_t bConnectorMap;           // 1275
    // 73 bytes in the layout of UBM_BACKPLANE_INFO. The assertion behind that type fails if the
    // two sizes drift apart.
    uint8_t ubmBackplaneInfo[73];    // 1276
    // Offset and size describe the bitmap together: check a bay number against eight times the
    // size before reading its bit.
    uint16_t wOffsetToBayBitmap;     // 1349
    uint16_t wSizeofBayBitmap;       // 1351
    // Brings the fixed part to 1589 bytes, an odd number that only a packed layout gives.
    uint8_t pbReserved1353[236];
};
static_assert(sizeof(SENSE_BUS_PARAMETERS) == 1589);
// The member is named with its structure in front, so this checks the raw array and not the type
// of the same name.
static_assert(offsetof(SENSE_BUS_PARAMETERS, BOX_INQUIRY_DATA) == 0);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bInquiryValid) == 36);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwInstalledDriveMap) == 37);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wHotPlugCount) == 41);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bPhysicalBox) == 105);
static_assert(offsetof(SENSE_BUS_PARAMETERS, ALARM_STRUCTURE) == 107);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wConnectionFlags) == 128);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bSCSIDeviceRevision) == 130);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bFanStatus) == 131);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bMoreInquiryData) == 132);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwSCSIDeviceType) == 196);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwBusMap) == 200);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwInterruptCount) == 204);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwUltraBusFaults) == 208);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bSCSIInitiatorID) == 212);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bSCSITargetID) == 213);
static_assert(offsetof(SENSE_BUS_PARAMETERS, sPhysicalPort) == 214);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pbBigInstalledDriveMap) == 216);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pbBigBusMap) == 232);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pbBigBoxMap) == 248);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bInstalledBoxMap) == 264);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bMoreConnectionFlags) == 265);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bBayCount) == 266);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bExpanderCount) == 267);
static_assert(offsetof(SENSE_BUS_PARAMETERS, sChassisSerialNumber) == 268);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwFastBusFaults) == 308);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwUltra2BusFaults) == 312);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwUltra3BusFaults) == 316);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwUltra320BusFaults) == 320);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bSEPCount) == 324);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bSEPDeviceTypes) == 325);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wSEPDeviceNumbers) == 341);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wExpanderDeviceNumbers) == 373);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wOffsetToExtendedInstalledDriveMap) == 405);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wOffsetToExtendedBusMap) == 407);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wOffsetToExtendedBoxMap) == 409);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwTotalStructureLength) == 412);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wOffsetToElementTypeModules) == 416);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wMaximumPhysicalDevicesSupported) == 418);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bIOModulePresentMap) == 420);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bActiveIOModuleNumber) == 421);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bIOModuleFailureMap) == 422);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bRedundantPathPresentMap) == 423);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bRedundantPathFailureMap) == 424);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bActivePathNumber) == 425);
static_assert(offsetof(SENSE_BUS_PARAMETERS, sMultiPathPort) == 426);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bMultiPathBox) == 442);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pbZonedInEnclosureBayMap) == 450);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwFixedStructureLength) == 482);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wBigHotPlugCount) == 486);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pbSwitchName) == 998);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wSwitchPort) == 1008);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pbAlternatePathsSwitchName) == 1010);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pbAlternatePathsSwitchPort) == 1050);
static_assert(offsetof(SENSE_BUS_PARAMETERS, dwIOModuleErrorMap) == 1058);
static_assert(offsetof(SENSE_BUS_PARAMETERS, pqwExpanderErrorInfo) == 1062);
static_assert(offsetof(SENSE_BUS_PARAMETERS, SKELD_BACKPLANE_INFO) == 1190);
static_assert(offsetof(SENSE_BUS_PARAMETERS, sLongConnectorName) == 1210);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bActivePathMap) == 1274);
static_assert(offsetof(SENSE_BUS_PARAMETERS, bConnectorMap) == 1275);
static_assert(offsetof(SENSE_BUS_PARAMETERS, ubmBackplaneInfo) == 1276);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wOffsetToBayBitmap) == 1349);
static_assert(offsetof(SENSE_BUS_PARAMETERS, wSizeofBayBitmap) == 1351);

// Storage enclosures: the UBM backplane information the bus parameters carry
// (ubmBackplaneInfo), as the controller sends it.
struct UBM_BACKPLANE_INFO {
    // The manager's identity comes as vendor and device code before the texts. The part number at
    // 8 and the product string at 40 are both 32 bytes wide.
    uint8_t bImageVersionMajor;        // 0
    uint8_t bImageVersionMinor;        // 1
    uint16_t wPCIVendorID;             // 2
    uint32_t dwManagerDeviceCode;      // 4
    uint8_t sPartNumber[32];           // 8
    uint8_t sProductString[32];        // 40
    uint8_t bProgrammingCapabilities;  // 72
};
// Checked twice, once as a number and once against the member it is laid over, so a change on
// either side stops the build.
static_assert(sizeof(UBM_BACKPLANE_INFO) == 73);
static_assert(sizeof(UBM_BACKPLANE_INFO) == sizeof(SENSE_BUS_PARAMETERS::ubmBackplaneInfo));
static_assert(offsetof(UBM_BACKPLANE_INFO, bImageVersionMajor) == 0);
static_assert(offsetof(UBM_BACKPLANE_INFO, bImageVersionMinor) == 1);
static_assert(offsetof(UBM_BACKPLANE_INFO, wPCIVendorID) == 2);
static_assert(offsetof(UBM_BACKPLANE_INFO, dwManagerDeviceCode) == 4);
static_assert(offsetof(UBM_BACKPLANE_INFO, sPartNumber) == 8);
static_assert(offsetof(UBM_BACKPLANE_INFO, sProductString) == 40);
static_assert(offsetof(UBM_BACKPLANE_INFO, bProgrammingCapabilities) == 72);
// The enclosure's standard inquiry data (BOX_INQUIRY_DATA of the bus parameters).
struct BOX_INQUIRY_DATA {
    uint8_t bPeripheralType;    // 0
    uint8_t bRMB;               // 1
    uint8_t bVersions;          // 2
    uint8_t bMisc;              // 3
    // In standard inquiry data this counts the bytes behind it: 31 here means the complete 36
    // bytes of this structure.
    uint8_t bAdditionalLength;  // 4
    uint8_t pbReserved5[2];
    uint8_t bSupportBits;         // 7
    // SCSI inquiry texts are padded with spaces and have no terminator, so copy exactly the width
    // and trim the end.
    uint8_t sVendorID[8];         // 8
    uint8_t sProductID[16];       // 16
    uint8_t sProductRevision[4];  // 32
};
static_assert(sizeof(BOX_INQUIRY_DATA) == 36);
// Guards the overlay: a type longer than the member would read into bInquiryValid, the byte behind
// it.
static_assert(sizeof(BOX_INQUIRY_DATA) == sizeof(SENSE_BUS_PARAMETERS::BOX_INQUIRY_DATA));
static_assert(offsetof(BOX_INQUIRY_DATA, bPeripheralType) == 0);
static_assert(offsetof(BOX_INQUIRY_DATA, bRMB) == 1);
static_assert(offsetof(BOX_INQUIRY_DATA, bVersions) == 2);
static_assert(offsetof(BOX_INQUIRY_DATA, bMisc) == 3);
static_assert(offsetof(BOX_INQUIRY_DATA, bAdditionalLength) == 4);
static_assert(offsetof(BOX_INQUIRY_DATA, bSupportBits) == 7);
static_assert(offsetof(BOX_INQUIRY_DATA, sVendorID) == 8);
static_assert(offsetof(BOX_INQUIRY_DATA, sProductID) == 16);
static_assert(offsetof(BOX_INQUIRY_DATA, sProductRevision) == 32);
// Offset and length pairs for code that works on the raw 36 bytes. Both are derived from the type,
// so they follow a layout change.
constexpr uint32_t kBoxInquiryVendorID = offsetof(BOX_INQUIRY_DATA, sVendorID);
constexpr uint32_t kBoxInquiryVendorIDLength = sizeof(BOX_INQUIRY_DATA::sVendorID);
constexpr uint32_t kBoxInquiryProductID = offsetof(BOX_INQUIRY_DATA, sProductID);
constexpr uint32_t kBoxInquiryProductIDLength = sizeof(BOX_INQUIRY_DATA::sProductID);
// The enclosure's alarms (ALARM_STRUCTURE of the bus parameters).
struct ALARM_STRUCTURE {
    uint8_t bAlarmStatus;              // 0
    uint8_t bTempStatus;               // 1
    // Says which of the alarm bits count. Mask the status with it before reporting an alarm.
    uint8_t bValidAlarmBits;           // 2
    uint16_t wAlarmCount;              // 3
    // Eight 16-bit counters at the odd offset 5, and 5 + 16 = 21 closes the structure.
    uint16_t wSpecificAlarmCounts[8];  // 5
};
static_assert(sizeof(ALARM_STRUCTURE) == 21);
static_assert(sizeof(ALARM_STRUCTURE) == sizeof(SENSE_BUS_PARAMETERS::ALARM_STRUCTURE));
static_assert(offsetof(ALARM_STRUCTURE, bAlarmStatus) == 0);
static_assert(offsetof(ALARM_STRUCTURE, bTempStatus) == 1);
static_assert(offsetof(ALARM_STRUCTURE, bValidAlarmBits) == 2);
static_assert(offsetof(ALARM_STRUCTURE, wAlarmCount) == 3);
static_assert(offsetof(ALARM_STRUCTURE, wSpecificAlarmCounts) == 5);
// The enclosure's backplane controller (SKELD_BACKPLANE_INFO of the bus parameters).
struct SKELD_BACKPLANE_INFO {
    // Two separate versions, application and bootloader; bPICInBootloader tells that the
    // controller is in its bootloader at the moment.
    uint8_t bApplicationFWVersion;  // 0
    uint8_t bBootloaderFWVersion;   // 1
    uint8_t bType;                  // 2
    uint8_t bPICInBootloader;       // 3
    uint8_t sProductString[16];     // 4
};
static_assert(sizeof(SKELD_BACKPLANE_INFO) == 20);
static_assert(sizeof(SKELD_BACKPLANE_INFO) == sizeof(SENSE_BUS_PARAMETERS::SKELD_BACKPLANE_INFO));
static_assert(offsetof(SKELD_BACKPLANE_INFO, bApplicationFWVersion) == 0);
static_assert(offsetof(SKELD_BACKPLANE_INFO, bBootloaderFWVersion) == 1);
static_assert(offsetof(SKELD_BACKPLANE_INFO, bType) == 2);
static_assert(offsetof(SKELD_BACKPLANE_INFO, bPICInBootloader) == 3);
static_assert(offsetof(SKELD_BACKPLANE_INFO, sProductString) == 4);

// BMIC 0x12: the fixed part of one logical drive's status.
struct LOGICAL_DRIVE_STATUS {
    uint8_t bUnitStatus;          // 0
    // At offset 1, and valid for drives 0-31 only. The 128-bit form is at 539, and the extended
    // one is found through the offset at 1004.
    uint32_t dwDriveFailureMap;   // 1
    uint16_t wMissingDriveCount;  // 5
    uint8_t pbReserved7[126];
    uint8_t bDriveErrorData[256];    // 133
    uint8_t bDRQTimeOutCount[32];    // 389
    uint32_t dwBlocksLeftToRecover;  // 421
    // A drive number in one byte. The later wExtendedDriveRebuilding is 16 bits wide, which drive
    // numbers from 256 to 383 require.
    uint8_t bDriveRebuilding;        // 425
    uint16_t wRemapCount[32];        // 426
    uint32_t dwReplacementDriveMap;  // 490
    uint32_t dwActiveSpareMap;       // 494
    uint8_t bSpareStatus;            // 498
    // An array of drive numbers and not a bit map, in spite of its name: one byte for each of 32
    // entries, while the later form has 128.
    uint8_t bSpareToReplaceMap[32];  // 499
    uint32_t dwReplacedMarkedOKMap;  // 531
    uint8_t bMediaExchanged;         // 535
    uint8_t bCacheFailure;           // 536
    uint8_t bExpandFailure;          // 537
    uint8_t bUnitFlags;              // 538
    uint8_t pbBigDriveFailureMap[16];       // 539
    uint16_t pwBigRemapCount[128];          // 555
    uint8_t pbBigReplacementDriveMap[16];   // 811
    uint8_t pbBigActiveSpareMap[16];        // 827
    uint8_t pbBigSpareToReplaceMap[128];    // 843
    uint8_t pbBigReplacedMarkedOKMap[16];   // 971
    uint8_t bBigDriveRebuilding;            // 987
    // 64-bit form of the count at 421. A volume with more than 2^32 - 1 blocks left to recover can
    // only be followed here.
    uint64_t qwBigBlocksLeftToRecover;      // 988
    uint16_t wNeverAccessedLBAZonesMap;     // 996
    uint16_t wUnwrittenLBAZonesMap;         // 998
    uint8_t bSourceResourceVolumeFlag;      // 1000
    uint8_t bReplicaState;                  // 1001
    uint16_t wExtendedDriveRebuilding;              // 1002
    // Six offsets in a row lead to extended forms of the arrays above, each 16 bits wide. They are
    // usable when the reply was read to its total length and not just to the fixed part.
    uint16_t wOffsetToExtendedDriveFailureMap;      // 1004
    uint16_t wOffsetToExtendedReplacementDriveMap;  // 1006
    uint16_t wOffsetToExtendedActiveSpareMap;       // 1008
    uint16_t wOffsetToExtendedReplacedMarkedOKMap;  // 1010
    uint16_t wOffsetToExtendedSpareToReplaceMap;    // 1012
    uint16_t wOffsetToExtendedRemapCount;           // 1014
    // Has no older form beside it.
    uint16_t wOffsetToDriveRebuildPercentage;   // 1016
    uint16_t wMaximumPhysicalDevicesSupported;  // 1018
    uint32_t dwTotalStructureLength;            // 1020
    uint16_t wOffsetToExtendedRedundantPathFailureMap;  // 1024
    uint8_t bEncryptionFlags;                   // 1026
    uint8_t bRedundantCablingFlags;             // 1027
    uint8_t pbBigRedundantPathFailureMap[16];   // 1028
    // Fields behind 1044 depend on this value. bManagedSEDVolumeFlags at 1056 is there only when
    // it is at least 1057.
    uint32_t dwFixedStructureLength;            // 1044
    uint16_t wOffsetToExtendedDriveOfflineMap;  // 1048
    uint8_t bSecondaryUnitStatus;               // 1050
    uint8_t bAdditionalEncryptionFlags;         // 1051
    uint32_t dwLogicalDriveStateBitField;       // 1052
    uint8_t bManagedSEDVolumeFlags;             // 1056
    // 1057 + 2208 = 3265, the value of kLogicalDriveStatusFixedSize.
    uint8_t pbReserved1057[2208];
};
static_assert(sizeof(LOGICAL_DRIVE_STATUS) == 3265);
// Again one assertion for each field that is read, as offsets of 16-bit and 32-bit fields here are
// mostly unaligned.
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bUnitStatus) == 0);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wMissingDriveCount) == 5);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, dwBlocksLeftToRecover) == 421);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bMediaExchanged) == 535);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bExpandFailure) == 537);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bUnitFlags) == 538);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, pbBigReplacementDriveMap) == 811);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bBigDriveRebuilding) == 987);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, qwBigBlocksLeftToRecover) == 988);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wExtendedDriveRebuilding) == 1002);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedDriveFailureMap) == 1004);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedReplacementDriveMap) == 1006);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedActiveSpareMap) == 1008);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToDriveRebuildPercentage) == 1016);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wMaximumPhysicalDevicesSupported) == 1018);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, dwTotalStructureLength) == 1020);
// Report fields.
static_assert(offsetof(LOGICAL_DRIVE_STATUS, dwDriveFailureMap) == 1);
// These fields only feed reports, so a wrong offset would not fail anywhere else and would just
// print wrong numbers.
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bDriveErrorData) == 133);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bDRQTimeOutCount) == 389);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wRemapCount) == 426);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bSpareToReplaceMap) == 499);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, dwReplacedMarkedOKMap) == 531);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, pbBigDriveFailureMap) == 539);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, pwBigRemapCount) == 555);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, pbBigSpareToReplaceMap) == 843);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, pbBigReplacedMarkedOKMap) == 971);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wNeverAccessedLBAZonesMap) == 996);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedReplacedMarkedOKMap) == 1010);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedSpareToReplaceMap) == 1012);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedRemapCount) == 1014);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedRedundantPathFailureMap) == 1024);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, pbBigRedundantPathFailureMap) == 1028);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedDriveOfflineMap) == 1048);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, dwLogicalDriveStateBitField) == 1052);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bManagedSEDVolumeFlags) == 1056);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bEncryptionFlags) == 1026);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bRedundantCablingFlags) == 1027);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, dwFixedStructureLength) == 1044);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bAdditionalEncryptionFlags) == 1051);
static_assert(offsetof(LOGICAL_DRIVE_STATUS, bManagedSEDVolumeFlags) == 1056);

// ---- Physical-drive statistics and OEM data
// BMIC 0xA0: the drive's MNP statistics; the rest of the 512 bytes is not read.
struct SENSE_MNP_STATISTICS {
    uint8_t bSerialNumber[20];               // 0
    uint8_t bFirmwareRevision[8];            // 20
    uint8_t bProductRevision[40];            // 28
    // In minutes: 1440 is one day. Divide by 60 before showing it as hours.
    uint32_t dwReferenceTime;                // 68, minutes
    uint64_t qwSectorsRead;                  // 72
    uint32_t dwReadErrorsHard;               // 80
    uint32_t dwReadErrorsRetryRecovered;     // 84
    // Corrected and uncorrected errors are counted apart, with the corrected ones in 64 bits since
    // they occur far more often.
    uint64_t qwReadErrorsECCCorrected;       // 88
    uint64_t qwSectorsWritten;               // 96
    uint32_t dwWriteErrorsHard;              // 104
    uint32_t dwWriteErrorsRetryRecovered;    // 108
    uint64_t qwSeekCount;                    // 112
    uint64_t qwSeekErrors;                   // 120
    uint32_t dwSpinCycles;                   // 128
    uint16_t wSpinUpTime;                    // 132
    uint16_t wPerformanceTest1;              // 134
    uint16_t wPerformanceTest2;              // 136
    uint16_t wPerformanceTest3;              // 138
    uint16_t wPerformanceTest4;              // 140
    // The two names differ by one letter group: sectors for reallocation at 142 and reallocated
    // sectors at 146. Check which one is meant before changing a report.
    uint32_t dwReallocationSectors;          // 142
    uint32_t dwReallocatedSectors;           // 146
    uint16_t wDRQTimeOuts;                   // 150
    uint16_t wOtherTimeOuts;                 // 152
    uint16_t wDriveRebuildCount;             // 154
    uint16_t wSpinRetries;                   // 156
    uint16_t wRecoversFailedRead;            // 158
    uint16_t wRecoversFailedWrite;           // 160
    uint16_t wFormatErrors;                  // 162
    uint16_t wSelfTestFailures;              // 164
    uint32_t dwNotReadyFailures;             // 166
    uint32_t dwRemapAbortFailures;           // 170
    uint32_t dwIRQDeglitchCount;             // 174
    uint32_t dwBusFaults;                    // 178
    uint32_t dwHotPlugCount;                 // 182
    uint16_t wTrackRewriteErrors;            // 186
    uint16_t wWriteErrorsAfterRemap;         // 188
    // Interrupts the run of counters with eight bytes of text; the next counter is at 198.
    uint8_t bBackgroundFirmwareRevision[8];  // 190
    uint16_t wMediaFailures;                 // 198
    uint16_t wHardwareErrors;                // 200
    uint16_t wAbortedCommandFailures;        // 202
    uint16_t wSpinUpFailures;                // 204
    uint16_t wBadTargetCount;                // 206
    uint32_t dwPredictiveFailureErrors;      // 208
    uint32_t dwMarkedBadBlocks;              // 212
    // Completes the 512 bytes that are transferred.
    uint8_t pbReserved216[296];
};
static_assert(sizeof(SENSE_MNP_STATISTICS) == 512);
static_assert(offsetof(SENSE_MNP_STATISTICS, dwReferenceTime) == 68);
static_assert(offsetof(SENSE_MNP_STATISTICS, qwReadErrorsECCCorrected) == 88);
static_assert(offsetof(SENSE_MNP_STATISTICS, dwReallocationSectors) == 142);
static_assert(offsetof(SENSE_MNP_STATISTICS, wDRQTimeOuts) == 150);
static_assert(offsetof(SENSE_MNP_STATISTICS, dwNotReadyFailures) == 166);
static_assert(offsetof(SENSE_MNP_STATISTICS, dwHotPlugCount) == 182);
static_assert(offsetof(SENSE_MNP_STATISTICS, bBackgroundFirmwareRevision) == 190);
static_assert(offsetof(SENSE_MNP_STATISTICS, wMediaFailures) == 198);
static_assert(offsetof(SENSE_MNP_STATISTICS, wBadTargetCount) == 206);
static_assert(offsetof(SENSE_MNP_STATISTICS, dwMarkedBadBlocks) == 212);

// BMIC 0x84: OEM extended drive data, handed to the caller unread.
struct EXTENDED_DRIVE_DATA {
    uint8_t pbData[64];
};
static_assert(sizeof(EXTENDED_DRIVE_DATA) == 64);

// ---- Encryption write payloads (BMIC 0x1E, the sub-command in the address)
// Text fields are zero-padded and cut to their width.
struct ENCRYPTION_AUTHENTICATION {
    // A password that fills all 16 characters leaves no terminator. Copy by width, and wipe the
    // structure after sending, since it holds the password in plain form.
    char password[16];
    uint32_t dwRoleFlag;  // 1 the user's password, 0 the crypto officer's
};
// The remote key has 64 bytes, twice the 32 of the local key in ENCRYPTION_SET_KEY. 20 + 64 = 84.
struct ENCRYPTION_SET_IKEK {  // 0x0A
    ENCRYPTION_AUTHENTICATION auth;
    char remoteMasterKey[64];
};
// Does not begin with the common authentication block. The new role and password come first, and
// the authorizing role stands before its password, the reverse of ENCRYPTION_AUTHENTICATION, so
// that structure cannot be laid over either part.
struct ENCRYPTION_SET_PASSWORD {  // 0x0C
    uint32_t dwNewRoleFlag;
    char newPassword[16];
    uint32_t dwRoleFlag;
    char password[16];
};
struct ENCRYPTION_SET_KEY_MANAGEMENT_MODE {  // 0x0D
    ENCRYPTION_AUTHENTICATION auth;
    // Bits combine: 0x3 is encryption on with local key management, and 0x7 allows plaintext
    // volumes as well.
    uint32_t dwSettings;  // bit 0 encryption on, 1 local key management, 2 plaintext volumes allowed
};
// The settings and the two counts are the changeable part of ENCRYPTION_KEK_CACHE_ATTRIBUTES,
// which also carries the allowed minimum and maximum for each count.
struct ENCRYPTION_SET_KEY_CACHE {  // 0x0E; the password at most 15 characters
    ENCRYPTION_AUTHENTICATION auth;
    uint32_t dwKeyCacheSettings;
    uint16_t wFirstCount;
    uint16_t wSecondCount;
};
struct ENCRYPTION_VOLUME_ACTION {  // 0x10
    ENCRYPTION_AUTHENTICATION auth;
    // The codes are powers of two, but each names one action.
    uint32_t dwAction;  // 1 controller rekey, 2 rekey preserving data, 4 encode, 8 encrypt, 16 plaintext
    uint32_t dwLogicalDrive;
    uint32_t dwReserved;
};
struct ENCRYPTION_UNLOCK_FIRMWARE {  // 0x11
    ENCRYPTION_AUTHENTICATION auth;
    uint32_t dwUnlock;
};
// No authentication block: the master key at 4 stands in its place, after a leading word. 4 + 64 +
// 20 = 88.
struct ENCRYPTION_CLEAR_CONFIGURATION {  // 0x12
    uint32_t dwOne;
    char masterKey[64];
    uint8_t reserved[20];
};
struct ENCRYPTION_SET_KEY {  // 0x13
    ENCRYPTION_AUTHENTICATION auth;
    char localMasterKey[32];
};
// 20 + 256 + 64 = 340 bytes. The answer has the same width as recoveryAnswer in
// ENCRYPTION_RESET_PASSWORD, so an answer set here can be sent there unshortened.
struct ENCRYPTION_SET_RECOVERY {  // 0x15
    ENCRYPTION_AUTHENTICATION auth;
    char question[256];
    char answer[64];
};
// Two passwords travel together: the one that authorizes the request and, behind it, the new boot
// password with room for 128 characters.
struct ENCRYPTION_SET_BOOT_PASSWORD {  // 0x19; 0x1B-0x1D carry the state with zero in place of the password
    ENCRYPTION_AUTHENTICATION auth;
    char bootPassword[128];
};
// The logical drive stands behind the family and code words, at 24, the same place as in
// ENCRYPTION_VOLUME_ACTION.
struct ENCRYPTION_VOLATILE_KEY_STATE {  // 0x22
    ENCRYPTION_AUTHENTICATION auth;
    uint16_t wFamily;
    uint16_t wCode;
    uint32_t dwLogicalDrive;
    uint32_t dwReserved;
};
// All payload sizes in one assertion. The size is also the transfer length, so a structure that
// grew would change the request.
static_assert(sizeof(ENCRYPTION_AUTHENTICATION) == 20 && sizeof(ENCRYPTION_SET_IKEK) == 84 &&
              sizeof(ENCRYPTION_SET_PASSWORD) == 40 && sizeof(ENCRYPTION_SET_KEY_MANAGEMENT_MODE) == 24 &&
              sizeof(ENCRYPTION_SET_KEY_CACHE) == 28 && sizeof(ENCRYPTION_VOLUME_ACTION) == 32 &&
              sizeof(ENCRYPTION_UNLOCK_FIRMWARE) == 24 && sizeof(ENCRYPTION_CLEAR_CONFIGURATION) == 88 &&
              sizeof(ENCRYPTION_SET_KEY) == 52 && sizeof(ENCRYPTION_SET_RECOVERY) == 340 &&
              sizeof(ENCRYPTION_SET_BOOT_PASSWORD) == 148 && sizeof(ENCRYPTION_VOLATILE_KEY_STATE) == 32);
static_assert(offsetof(ENCRYPTION_SET_IKEK, remoteMasterKey) == 20);
// Pins the unusual order of this payload: new password at 4, authorizing role at 20, its password
// at 24.
static_assert(offsetof(ENCRYPTION_SET_PASSWORD, newPassword) == 4 && offsetof(ENCRYPTION_SET_PASSWORD, dwRoleFlag) == 20 &&
              offsetof(ENCRYPTION_SET_PASSWORD, password) == 24);
static_assert(offsetof(ENCRYPTION_SET_KEY_CACHE, dwKeyCacheSettings) == 20 &&
              offsetof(ENCRYPTION_SET_KEY_CACHE, wSecondCount) == 26);
static_assert(offsetof(ENCRYPTION_VOLUME_ACTION, dwLogicalDrive) == 24);
static_assert(offsetof(ENCRYPTION_CLEAR_CONFIGURATION, masterKey) == 4);
static_assert(offsetof(ENCRYPTION_SET_RECOVERY, question) == 20 && offsetof(ENCRYPTION_SET_RECOVERY, answer) == 276);
static_assert(offsetof(ENCRYPTION_VOLATILE_KEY_STATE, wCode) == 22 &&
              offsetof(ENCRYPTION_VOLATILE_KEY_STATE, dwLogicalDrive) == 24);

#pragma pack(pop)

// The most one BMIC command can carry: its transfer length is 16 bits wide.
constexpr uint32_t kMaxBMICTransferLength = 0xFFFF;

// ---- LOGICAL_DRIVE_CONFIG: the 652-byte buffer a logical drive's layout travels in
// (BMIC 0x50 / 0x55 read, 0x51 / 0x54 / 0x5E write), and the codes of its fields.

#pragma pack(push, 1)

struct DRIVE_PARAM_TABLE {
    // The offsets in the comments count from the start of LOGICAL_DRIVE_CONFIG, where this table
    // begins at 30. Subtract 30 for the position within the table: bSectorsPerTrack at 44 is byte
    // 14.
    uint16_t wMaxCylinders;          // 30
    uint8_t bMaxHeads;               // 32
    uint8_t bTranslationSignature;   // 33
    uint8_t bPhysSectorsPerTrack;    // 34
    uint16_t wPreCompCylinder;       // 35
    uint8_t bMaxECCBurst;            // 37
    uint8_t bDriveControl;           // 38
    // Physical geometry, separate from the translated cylinders and heads at the top of the table.
    uint16_t wMaxPhysicalCylinders;  // 39
    uint8_t bMaxPhysicalHeads;       // 41
    uint16_t wLandingZone;           // 42
    uint8_t bSectorsPerTrack;        // 44
    uint8_t bChecksum;               // 45
};
static_assert(sizeof(DRIVE_PARAM_TABLE) == 16);

// Sent by OV_SetConfiguration, OV_ChangeConfiguration and OV_JoinSplitMirror, which transfer
// dwTotalStructureLength bytes and at most these 652. A caller that builds a new one has to fill
// that length field, because a zero there means nothing is sent.
struct LOGICAL_DRIVE_CONFIG {
    uint32_t signature;                                // 0
    uint16_t wCPCPort;                                 // 4
    uint8_t bDataDistributionMode;                     // 6
    uint8_t bSurfaceAnalysisControl;                   // 7
    uint16_t wPhysicalDrives;                          // 8
    uint16_t wAssignedDrives;                          // 10
    // 16 bits here, while a drive's identify data reports its fault tolerance in a single byte.
    uint16_t wFaultToleranceMode;                      // 12
    uint16_t wDrivesConsumedForFaultTolerance;         // 14
    // The 64-bit size of the volume, next to its 32-bit form at 74.
    uint64_t qwBigBlocksInLogicalDrive;                // 16
    uint16_t wBlockSize;                               // 24
    uint8_t bMoreUnitFlags;                            // 26
    uint8_t bReserved27;                               // 27
    uint8_t bFastParityInitialization;                 // 28
    uint8_t bNumberOfParityGroups;                     // 29
    DRIVE_PARAM_TABLE driveParamTable;                 // 30
    // Drives 0-31. The 128-bit map at 98 and the extended map behind the offset at 250 hold the
    // same assignment for higher numbers, so a change has to reach each form that covers the
    // drive.
    uint32_t dwDriveAssignmentMap;                     // 46
    uint16_t wDistribution;                            // 50
    uint32_t dwSpareAssignmentMap;                     // 52
    uint8_t bBreakUpFlags;                             // 56
    uint8_t bConfigurationFlags;                       // 57
    uint32_t dwOtherVolumeSignature;                   // 58
    uint16_t wOS;                                      // 62
    uint8_t bControllerOrder;                          // 64
    uint8_t bAdditionalInfo;                           // 65
    // 32-bit form of qwExtendedOffsetToData. An offset of 5,000,000,000 blocks does not fit, so
    // this field then holds kLDConfigUseWideField and the real value stands in the wide one.
    uint32_t data_offset;                              // 66
    uint8_t bBackedOutWriteDrives;                     // 70
    uint8_t bParityDistributionMode;                   // 71
    uint8_t bParityShiftFactor;                        // 72
    uint8_t bBIOSDisableFlag;                          // 73
    uint32_t dwBlocksOnVolume;                         // 74
    // Follows the same rule, with qwExtendedBlocksPerDrive as its wide field.
    uint32_t dwBlocksPerDrive;                         // 78
    // Major and minor format version. kLDConfigVersionNewest is the limit for a drive read back,
    // above which the remaining fields must not be interpreted.
    uint8_t bConfigModMajorVer;                        // 82
    uint8_t bConfigModMinorVer;                        // 83
    uint8_t bGUIMajorVer;                              // 84
    uint8_t bGUIMinorVer;                              // 85
    uint8_t bGUIOptions;                               // 86
    uint8_t bLogicalDriveProperty;                     // 87
    uint8_t bLogicalDriveAlignment;                    // 88
    uint32_t dwBackupTimestamp;                        // 89
    uint8_t bScratchPad[5];                            // 93
    // Two maps of 16 bytes, assigned drives and then spares, in the order of the 32-bit maps at 46
    // and 52.
    uint8_t pbBigDriveAssignmentMap[16];               // 98
    uint8_t pbBigSpareAssignmentMap[16];               // 114
    uint8_t bSnapshotSourceVolume;                     // 130
    uint8_t bDriveTypeMixFlag;                         // 131
    uint8_t pbReserved132[96];                         // 132
    uint8_t bSnapshotResourceVolumeFlag;               // 228
    uint8_t bSnapshotRISCounter;                       // 229
    uint16_t wExtendedSnapshotSourceVolume;            // 230
    uint16_t wOtherVolumeDriveNumber;                  // 232
    uint64_t qwExtendedOffsetToData;                   // 234
    uint64_t qwExtendedBlocksPerDrive;                 // 242
    // Assigned map, spare map and drive order list each have their own offset. Two maps of
    // kDriveBitmapSize take 96 of the 352 bytes in pbExtendedArea and leave 256.
    uint16_t wOffsetToExtendedDriveAssignmentMap;      // 250
    uint16_t wOffsetToExtendedSpareAssignmentMap;      // 252
    uint16_t wOffsetToExtendedPhysicalDriveOrderList;  // 254
    // The length_offset that the configuration writers pass to transfer_length. Offsets and arrays
    // placed in the extended area have to end within this length, or the controller does not
    // receive them.
    uint32_t dwTotalStructureLength;                   // 256
    uint16_t wMaximumPhysicalDevicesSupported;         // 260
    uint16_t wMaximumPhysicalDrivesPerLogicalUnit;     // 262
    uint32_t dwFixedStructureLength;                   // 264
    // From here to 299 the fields concern LU caching, apart from the reserved run at 281.
    uint8_t bLUCacheBits;                              // 268
    uint8_t bLUCacheState;                             // 269
    uint8_t bLUCacheNumberOfPrimaryUnits;              // 270
    uint16_t wLUCacheOtherUnitNumber;                  // 271
    uint8_t bLUCacheCachingAlgorithm;                  // 273
    uint8_t bLUCacheWritePolicy;                       // 274
    // At the odd offset 275, counted in blocks and not in bytes or KiB.
    uint32_t dwCacheLineSizeBlocks;                    // 275
    uint8_t bLUMaxWriteCmds;                           // 279
    uint8_t bLUMaxReadCmds;                            // 280
    uint8_t pbReserved281[7];                          // 281
    uint8_t bLUCacheAlgorithmDetails[12];              // 288
    // Reached through the three offsets at 250 to 254 and not by a fixed position. 300 + 352 =
    // 652.
    uint8_t pbExtendedArea[352];                       // 300
};

#pragma pack(pop)

// Equal to the amount OV_GetLogicalDriveConfigurationBufferForUpdate allocates, so growing the
// structure grows reads and writes alike.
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
// Two unaligned 64-bit fields follow this one at 234 and 242; without packing they would move to
// 240 and 248.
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

// Used as the allocation size and as the upper limit of a configuration write.
constexpr uint32_t kLogicalDriveConfigSize = sizeof(LOGICAL_DRIVE_CONFIG);
// 300, the first position an extended map or list may take.
constexpr uint32_t kLogicalDriveConfigExtendedArea = offsetof(LOGICAL_DRIVE_CONFIG, pbExtendedArea);
// Geometry of the legacy table: 255 heads of 32 sectors.
constexpr uint32_t kLegacyBlocksPerCylinder = 255 * 32;
// The cylinder field is 16 bits wide. 65535 cylinders of 8160 blocks are 534,765,600 blocks, so
// the table cannot describe a larger volume and the count stays at this value.
constexpr uint16_t kLegacyMaxCylinders = 0xFFFF;
// A 32-bit size or offset field holding this value defers to its 64-bit field.
constexpr uint32_t kLDConfigUseWideField = 0xFFFFFFFF;
// Configuration format versions a library-created drive may carry; a drive read
// back above the newest is one this library does not understand.
constexpr uint8_t kLDConfigVersionNewest = 20;
// Values written into a drive created by the library.
constexpr uint16_t kLDConfigCPCPort = 2;
// For the wOS field, stored in every drive the library creates.
constexpr uint16_t kLDConfigOS = 0xFD00;
constexpr uint8_t kLDConfigParityShiftFactor = 4;
constexpr uint8_t kLDConfigGUIOptions = 9;
constexpr uint8_t kLDPropertyCreated = 0x01;
// Contains kLDPropertyCreated: 0x05 is 0x01 plus 0x04. A test for a library-created drive by bit 0
// therefore also accepts an LU cache drive, while a comparison of the whole byte would not.
constexpr uint8_t kLDPropertyLUCache = 0x05;
// The next three are bits of bMoreUnitFlags, so they can be set together.
constexpr uint8_t kLDMoreUnitAutoReplaceSpares = 0x01;
constexpr uint8_t kLDMoreUnitIOBypass = 0x08;
constexpr uint8_t kLDMoreUnitIOBypassAdvancedWrites = 0x20;
// A bit of bConfigurationFlags, a different byte from the unit flags above.
constexpr uint8_t kLDConfigurationSEDEncrypted = 0x10;
constexpr uint8_t kLDBIOSDisableLUCache = 0x02;

// ---- Feature pages of BMIC 0x61 and the fixed slots that hold them in the
// controller data area. A slot holds the page as received, header included, cut
// to the slot; a page the controller did not return leaves its slot zero.

#pragma pack(push, 1)

struct SENSE_FEATURE_PAGE_HEADER {
    uint8_t bPageCode;
    // Page and sub-page identify an entry together; several pages have more than one sub-page.
    uint8_t bSubPageCode;
    // The entry takes 4 bytes more than this. A slot of 13 bytes keeps at most 9 data bytes, so a
    // longer page loses its end, and a shorter one leaves the last fields of the slot zero.
    uint16_t wPageLength;  // data bytes after this header
};
static_assert(sizeof(SENSE_FEATURE_PAGE_HEADER) == 4);

// One flag byte behind the header, so this slot is 5 bytes long and the following one starts at an
// odd offset.
struct SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// The four strip and stripe limits are in KiB and run maximum before minimum. They start at data
// byte 3, position 7 of the slot, and are therefore unaligned.
struct SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
    uint8_t bReserved1;
    uint8_t bLUCacheVersion;
    uint32_t dwMaxStripSize;   // KiB
    uint32_t dwMinStripSize;   // KiB
    uint32_t dwMaxStripeSize;  // KiB
    uint32_t dwMinStripeSize;  // KiB
    uint8_t bSupportedCacheLineSizes;
};
struct SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// The level bitmap is at data byte 4, with the flags split around it: three bytes before and one
// behind.
struct SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
    uint8_t bFlags2;
    // Spares have their own flag byte, apart from the two general ones.
    uint8_t bFlagsForSpares;
    uint8_t bReserved3;
    uint32_t dwRAIDLevelSupportBitmap;
    uint8_t bFlags3;
};
struct SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// Four flag bytes for background work; bSecureEraseFlags at data byte 2 is separate from the erase
// sub-page below.
struct SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
    uint8_t bMonitoringFlags;
    uint8_t bSecureEraseFlags;
    uint8_t bFlags2;
};
// Three support bytes for writing patterns, sanitizing and locking the sanitize function. The
// drive's own support has to be looked at as well, since this page speaks for the controller.
struct SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bWriteEraseSupport;
    uint8_t bSanitizeEraseSupport;
    uint8_t bSanitizeLockSupport;
};
// For each kind of connector a default and a supported value stand side by side; choose a limit
// from the supported one and show the default only as a default.
struct SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
    uint8_t bFlags2;
    uint8_t bHighRateDefault;
    uint8_t bHighRateBitmap;
    uint8_t bInternalConnectorPCIeRateLimitDefault;
    uint8_t bInternalConnectorPCIeRateLimitSupported;
    uint8_t bExternalConnectorPCIeRateLimitDefault;
    uint8_t bExternalConnectorPCIeRateLimitSupported;
};
struct SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
    uint8_t bFlags2;
    uint8_t bFlags3;
};
struct SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
};
struct SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// Read and write support are each split into firmware and driver, so an I/O bypass for writes
// needs the write bytes and not the read ones.
struct SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFWAIOReadSupport;
    uint8_t bDriverAIOReadSupport;
    uint8_t bFWAIOWriteSupport;
    uint8_t bDriverAIOWriteSupport;
};
// The mode bitmap tells which power modes exist, the last byte which sub-commands of the
// power-mode command are answered. Check the latter before sending one.
struct SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bPowerModeSupportBitmap;
    uint8_t bSurvivalModeFlag;
    uint8_t bPowerModeSubCommandSupportBitmap;
};
struct SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
};
struct SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
};
// Five flag bytes mixed with two reserved ones and a key binding. The numbers in the names do not
// follow the position: bFlags3 is data byte 3 and bFlags4 is data byte 7.
struct SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
    uint8_t bFlags2;
    uint8_t bReserved2;
    uint8_t bFlags3;
    uint8_t bConfigurationUtilityKeyBind;
    uint8_t bCLICommandFlags1;
    uint8_t bReserved6;
    uint8_t bFlags4;
    uint8_t bFlags5;
};
// The strip size is in KiB and applies to NVMe drives, so it is a further limit beside the general
// RAID ones.
struct SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bNVMeFlags;
    uint8_t bReserved1;
    uint16_t wMaxNVMeStripSize;  // KiB
};
// The command code is a byte and the detail mask 32 bits, which places the mask at slot offset 5.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bBMICOpcode;
    uint32_t dwDetailBitsSupported;
};
// bSubcommandsSupported concerns the command that reads and writes OOB_MESSAGE_INTERFACE; test it
// before offering a change.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bBMICOpcode;
    uint8_t bSubcommandsSupported;
    uint8_t bInterfacesEnabled;
    uint8_t pbReserved3[2];
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER {
    SENSE_FEATURE_PAGE_HEADER header;
    uint32_t dwFlags1;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS {
    SENSE_FEATURE_PAGE_HEADER header;
    uint32_t dwFlags1;
};
// Support stands at data byte 1, behind a reserved byte, so reading the first data byte would show
// the wrong answer.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bReserved0;
    uint8_t bOFASupport;
    uint8_t bOFAVersion;
    uint8_t bReserved3;
};
// Sixteen bytes match kMaxConnectorNumbers, and the connector number is the index. A zeroed slot
// therefore allows no protocol on any connector.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bAllowedProtocols[16];  // one byte per connector
    uint8_t bSupportedSubCommands;
    uint8_t bFlags;
    uint8_t bAllowedLinkWidths;
};
// The layout DEFAULT_MANUFACTURING_DATA holds only for OEM identifier 0. A zeroed slot also reads
// as 0, so check the header before taking the 0 as an answer.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bOEMID;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// Two flag bytes kept as an array, so bit 8 of the page is bit 0 of element 1.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags[2];
};
// Page 0xE sub-page 0x10, managed NVMe drive commands.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME {
    SENSE_FEATURE_PAGE_HEADER header;
    // Read and write sub-commands have separate masks; support for reading says nothing about
    // writing.
    uint8_t bReadSubcommands;
    uint8_t bWriteSubcommands;
};
// A 64-bit flag word at slot offset 5, behind the enable byte. Being enabled and offering a
// feature are two questions.
struct SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bPLDMEnabled;
    uint64_t qwFlags;
};
struct SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFeatureFlags;
};

// The slots, in this order, inside the controller data area.
struct SENSE_FEATURE {
    // Since a missing page leaves zeros, a flag test on its slot gives no support without a
    // special case. Where zero is a meaningful value, look at bPageCode in the slot's header: none
    // of the slots belongs to page 0.
    SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1 page_1_cache_sub_page_1;
    SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE page_1_cache_sub_page_2_lu_cache;
    SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3 page_1_cache_sub_page_3;
    SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1 page_2_raid_sub_page_1;
    SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1 page_3_backup_sub_page_1;
    SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1 page_4_background_sub_page_1;
    SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE page_4_background_sub_page_2_erase;
    SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1 page_5_connectivity_sub_page_1;
    SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1 page_6_drive_sub_page_1;
    SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1 page_7_encryption_sub_page_1;
    SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1 page_8_io_sub_page_1;
    SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2 page_8_io_sub_page_2;
    SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1 page_9_power_management_sub_page_1;
    SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1 page_a_software_raid_sub_page_1;
    SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1 page_b_kovrax_sub_page_1;
    SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1 page_c_misc_sub_page_1;
    // The order of the slots follows page number and sub-page number, and the list of codes below
    // runs in the same order. A new page needs an entry in both and moves each slot behind it.
    SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1 page_d_nvme_sub_page_1;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT page_e_command_sub_page_2_perform_device_mgmt;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND page_e_command_sub_page_3_oob_command;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER page_e_command_sub_page_4_id_controller;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS page_e_command_sub_page_5_ctrl_params;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA page_e_command_sub_page_6_ofa;
    // Belongs to page 0xE, sub-page 7, although the member's name lacks the prefix that its
    // neighbours have.
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL page_backplane_discovery_protocol;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA page_e_command_sub_page_8_manufacturing_data;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO page_e_command_sub_page_a_subsystem_info;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM page_e_command_sub_page_d_spdm;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD page_e_command_sub_page_f_idpd;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME page_e_command_sub_page_10_managed_nvme;
    SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1 page_10_command_pldm_features_support_sub_page_1;
    // Starts at 247 and ends at 252, the size of the whole block.
    SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED page_11_command_sub_page_1_managed_sed;
};

#pragma pack(pop)

// Slot sizes (header + expected data) and positions.
static_assert(sizeof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE) == 24);
// Written as header plus data offset: 4 + 2 is data byte 2. Keep that form, so the numbers can be
// compared with the page's own data positions.
static_assert(offsetof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, bLUCacheVersion) == 4 + 2);
static_assert(offsetof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, dwMaxStripSize) == 4 + 3);
static_assert(offsetof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, bSupportedCacheLineSizes) == 4 + 19);
static_assert(sizeof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1) == 13);
// The bitmap and the byte behind it are both pinned, which also fixes the bitmap's width at four
// bytes.
static_assert(offsetof(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, dwRAIDLevelSupportBitmap) == 4 + 4);
static_assert(offsetof(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, bFlags3) == 4 + 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1) == 8);
static_assert(offsetof(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1, bSecureEraseFlags) == 4 + 2);
static_assert(sizeof(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE) == 7);
static_assert(sizeof(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1) == 12);
static_assert(sizeof(SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1) == 7);
static_assert(sizeof(SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2) == 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1) == 7);
static_assert(offsetof(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1, bPowerModeSubCommandSupportBitmap) == 4 + 2);
static_assert(sizeof(SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1) == 13);
// These three assertions catch a dropped reserved byte, which would move the later flags without
// changing any type.
static_assert(offsetof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags3) == 4 + 3);
static_assert(offsetof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags4) == 4 + 7);
static_assert(offsetof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags5) == 4 + 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1) == 8);
static_assert(offsetof(SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1, wMaxNVMeStripSize) == 4 + 2);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT) == 9);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND) == 9);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER) == 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS) == 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA) == 8);
static_assert(offsetof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA, bOFASupport) == 4 + 1);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL) == 23);
static_assert(offsetof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL, bSupportedSubCommands) == 4 + 16);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD) == 6);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME) == 6);
static_assert(sizeof(SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1) == 13);
static_assert(sizeof(SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED) == 5);

// The sum of thirty slots. The block lies inside the controller data area, so a change here also
// moves what follows it there.
static_assert(sizeof(SENSE_FEATURE) == 252);
static_assert(offsetof(SENSE_FEATURE, page_1_cache_sub_page_2_lu_cache) == 5);
static_assert(offsetof(SENSE_FEATURE, page_4_background_sub_page_1) == 52);
static_assert(offsetof(SENSE_FEATURE, page_e_command_sub_page_6_ofa) == 176);
// 176 + 8 = 184: the slot follows the online activation page without a gap.
static_assert(offsetof(SENSE_FEATURE, page_backplane_discovery_protocol) == 184);
static_assert(offsetof(SENSE_FEATURE, page_11_command_sub_page_1_managed_sed) == 247);

// Page and sub-page code of each slot.
struct FeaturePageCode {
    // Aggregate of two bytes, so the constants below are written as {page, sub_page}.
    uint8_t page, sub_page;
};
constexpr FeaturePageCode kPageCache1{0x1, 0x1};
// Shares page 1 with two other sub-pages; comparing the page alone would put its data into the
// wrong slot.
constexpr FeaturePageCode kPageCacheLU{0x1, 0x2};
constexpr FeaturePageCode kPageCache3{0x1, 0x3};
constexpr FeaturePageCode kPageRAID{0x2, 0x1};
constexpr FeaturePageCode kPageBackup{0x3, 0x1};
constexpr FeaturePageCode kPageBackground{0x4, 0x1};
constexpr FeaturePageCode kPageErase{0x4, 0x2};
constexpr FeaturePageCode kPageConnectivity{0x5, 0x1};
constexpr FeaturePageCode kPageDrive{0x6, 0x1};
constexpr FeaturePageCode kPageEncryption{0x7, 0x1};
constexpr FeaturePageCode kPageIO1{0x8, 0x1};
constexpr FeaturePageCode kPageIO2{0x8, 0x2};
constexpr FeaturePageCode kPagePowerManagement{0x9, 0x1};
constexpr FeaturePageCode kPageSoftwareRAID{0xA, 0x1};
constexpr FeaturePageCode kPageKovrax{0xB, 0x1};
constexpr FeaturePageCode kPageMisc{0xC, 0x1};
constexpr FeaturePageCode kPageNVMe{0xD, 0x1};
// Sub-page numbers of page 0xE begin at 2 here and have gaps at 9, 0xB, 0xC and 0xE, so do not
// compute a slot from the number.
constexpr FeaturePageCode kPagePerformDeviceManagement{0xE, 0x2};
constexpr FeaturePageCode kPageOOBCommand{0xE, 0x3};
constexpr FeaturePageCode kPageIdentifyController{0xE, 0x4};
constexpr FeaturePageCode kPageControllerParameters{0xE, 0x5};
constexpr FeaturePageCode kPageOnlineFirmwareActivation{0xE, 0x6};
constexpr FeaturePageCode kPageBackplaneDiscoveryProtocol{0xE, 0x7};
constexpr FeaturePageCode kPageManufacturingData{0xE, 0x8};
constexpr FeaturePageCode kPageSubsystemInfo{0xE, 0xA};
constexpr FeaturePageCode kPageSPDM{0xE, 0xD};
constexpr FeaturePageCode kPageIdentifyPhysicalDrive{0xE, 0xF};
// The 0x10 is a sub-page of page 0xE, while the next line has 0x10 as a page. Mixing up the two
// fields would exchange NVMe and PLDM data.
constexpr FeaturePageCode kPageManagedNVMe{0xE, 0x10};
constexpr FeaturePageCode kPagePLDM{0x10, 0x1};
constexpr FeaturePageCode kPageManagedSED{0x11, 0x1};

// The reply of BMIC 0x61: 2 bytes, the u16 length of the entries, the entries.
struct SENSE_FEATURE_REPLY_HEADER {
    uint8_t pbReserved0[2];
    // Length of the entries only. A walk starts at byte 4 and advances by 4 + wPageLength each
    // time; it has to stop when less than a header remains or when an entry would pass this
    // length.
    uint16_t wEntriesLength;  // 2
};
static_assert(sizeof(SENSE_FEATURE_REPLY_HEADER) == 4);
// Room for the reply head and 699 bytes of entries. wEntriesLength could claim more, so limit it
// to this room before walking.
constexpr uint32_t kFeaturePagesReplySize = 703;
constexpr uint32_t kFeaturePagesAllPages = 0xFFFF0000;
// The same 4 bytes as sizeof(SENSE_FEATURE_REPLY_HEADER), not the page header, which happens to be
// equally long.
constexpr uint32_t kFeaturePagesHeaderSize = 4;

// ---- Erase, controller events and firmware transfer.
#pragma pack(push, 1)

// Bits of one physical-drive erase word of ERASE_STATE.
constexpr uint16_t kEraseWordStateMask = 0x0007;    // request: action; status: erase state
// Two settings share this mask, two bits of sanitize method and three of erase type. Together with
// the state mask it covers the low byte.
constexpr uint16_t kEraseWordPatternMask = 0x00F8;  // sanitize method (bits 3-4), erase type (bits 5-7)
// Shift and then mask with 0x7F, because bit 15 is not part of the percentage. The word 0x3212
// reads as state 2, sanitize method 2 and 50 percent.
constexpr uint32_t kEraseWordPercentShift = 8;      // bits 8-14: percent complete
// Round the length up before the write: 1560 bytes become 2048, four units. The buffer has to be
// allocated with the rounded size, or the write would read past its end.
constexpr uint32_t kEraseWriteGranule = 512;        // the write goes out in whole 512-byte units

// BMIC 0xD0: one event off a queue; the library reads only the code words.
constexpr uint32_t kControllerEventSize = 512;
struct CONTROLLER_EVENT {
    uint8_t pbReserved0[4];
    // Class at 4 and two further words at 6 and 8; all three are needed to tell events apart
    // within a class.
    uint16_t event_class_code;   // 4
    uint16_t event_code_word_2;  // 6
    uint16_t event_code_word_3;  // 8
    // Completes the 512 bytes of an event. The data here is received but not interpreted.
    uint8_t pbReserved10[kControllerEventSize - 10];
};
static_assert(sizeof(CONTROLLER_EVENT) == kControllerEventSize);
static_assert(offsetof(CONTROLLER_EVENT, event_class_code) == 4);
static_assert(offsetof(CONTROLLER_EVENT, event_code_word_3) == 8);

// BMIC 0xD4 sub-commands 1, 2 and 4: the reply (and, for 2, the request: the
// initiate option word at bytes 0-1, the rest zero).
struct ONLINE_FIRMWARE_ACTIVATION_RESPONSE {
    // Any value other than 0 is a refusal, and only then do the eight reason bytes say something.
    uint8_t u8ResponseCode;      // 0: accepted
    uint8_t u8FailureReason[8];  // 1-8
    uint8_t pbReserved9[7];
};
static_assert(sizeof(ONLINE_FIRMWARE_ACTIVATION_RESPONSE) == 16);
static_assert(offsetof(ONLINE_FIRMWARE_ACTIVATION_RESPONSE, u8FailureReason) == 1);

// BMIC 0xE3: the hardware security check of a collected image.
struct HARDWARE_SECURITY_CHECK {
    // Result and detail are single bytes, two in all, so there is nothing to convert between byte
    // orders.
    uint8_t bResult;  // 0
    uint8_t bDetail;  // 1
};
static_assert(sizeof(HARDWARE_SECURITY_CHECK) == 2);

// ---- Identification LEDs and single-drive maintenance

// BMIC 0x17 read, 0x16 write: the identification LED state.
constexpr uint32_t kMaintenanceOperationSize = 1024;
// One flag byte for each of 256 drives in the old array. Drives from 256 on can only be addressed
// through the extended array.
constexpr uint32_t kMaintenanceLegacyFlags = 256;
struct MAINTENANCE_OPERATION {
    // 600 is one minute. Convert seconds by multiplying by ten before storing.
    uint32_t dwDuration;                                 // 0, tenths of a second
    // Same unit as the duration, so the remaining time is the difference of the two, provided the
    // elapsed value is not the larger one.
    uint32_t dwElapsed;                                  // 4
    uint8_t pbMaintenanceFlags[kMaintenanceLegacyFlags]; // 8, sent as zeros
    // Read from the controller and kept for the write: the flags of the drives go where this
    // offset says, and the number of them is bounded by the field behind it.
    uint16_t wOffsetToExtendedMaintenanceFlags;          // 264, the per-drive flag array
    uint16_t wMaximumPhysicalDevicesSupported;           // 266, its entries
    uint32_t dwTotalStructureLength;                     // 268
    uint32_t dwFixedStructureLength;                     // 272
    // 276 + 748 = 1024, the area in which the extended flags have to fit.
    uint8_t pbExtended[748];                             // 276
};
static_assert(sizeof(MAINTENANCE_OPERATION) == kMaintenanceOperationSize);
static_assert(offsetof(MAINTENANCE_OPERATION, dwElapsed) == 4);
static_assert(offsetof(MAINTENANCE_OPERATION, pbMaintenanceFlags) == 8);
static_assert(offsetof(MAINTENANCE_OPERATION, wOffsetToExtendedMaintenanceFlags) == 264);
static_assert(offsetof(MAINTENANCE_OPERATION, wMaximumPhysicalDevicesSupported) == 266);
static_assert(offsetof(MAINTENANCE_OPERATION, dwTotalStructureLength) == 268);
static_assert(offsetof(MAINTENANCE_OPERATION, dwFixedStructureLength) == 272);

// The block the host holds between reading and writing the LEDs.
struct IDENTIFICATION_LED_INFO {
    // First in the block, so the part that goes to the controller starts at the block's own
    // address. Only its 1024 bytes are transferred.
    MAINTENANCE_OPERATION maint_op;
    struct CONTROLLER_DATA_AREA* cda;  // 1024
};
// Holds for both pointer sizes, because packing lets the pointer follow the 1024 bytes directly;
// the complete size is asserted for 32-bit builds only.
static_assert(offsetof(IDENTIFICATION_LED_INFO, cda) == 1024);
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(IDENTIFICATION_LED_INFO) == 1028);
#endif

// BMIC 0x9A.
struct REQUERY_DEVICE_REQUEST {
    uint32_t dwRequery;       // 0, always 1
    // The all-devices value is outside the range of drive numbers, so it must be set on purpose; 0
    // means device 0 and not all.
    uint32_t dwDeviceNumber;  // 4, 0xFFFFFFFF for all
};
static_assert(sizeof(REQUERY_DEVICE_REQUEST) == 8);
static_assert(offsetof(REQUERY_DEVICE_REQUEST, dwDeviceNumber) == 4);

// BMIC 0xF1 (address 0 disable, 0x10000 re-enable).
struct DISABLE_PHYSICAL_DRIVE_REQUEST {
    uint32_t dwDriveNumber;  // 0
    // The drive number is the only content. 4 + 508 = 512 bytes go out.
    uint8_t pbReserved4[508];
};
static_assert(sizeof(DISABLE_PHYSICAL_DRIVE_REQUEST) == 512);

// BMIC 0xA0 reset: the guarded reset starts with the controller's guard text.
constexpr uint32_t kMNPResetGuardLength = 80;
// Room for 80 characters of guard text and its terminator, then 431 bytes up to 512. The text is
// taken from the controller, so a reset without it is the other, unguarded form.
struct MNP_STATISTICS_RESET {
    char sGuard[kMNPResetGuardLength + 1];  // 0, terminated
    uint8_t pbReserved81[431];
};
static_assert(sizeof(MNP_STATISTICS_RESET) == 512);

#pragma pack(pop)

// Firmware images travel in 16 KiB chunks through the collect buffer.
constexpr uint32_t kFlashChunkSize = 16384;
// With 16 KiB chunks this allows 65535 * 16384 = 1,073,725,440 bytes, just under 1 GiB. Check the
// image size before the count is stored, since a larger count would be cut to 16 bits.
constexpr uint32_t kMaxFlashChunks = 0xFFFF;  // the chunk count is a 16-bit field
// The same collect mechanism serves both targets, and this number alone decides where the image
// goes.
constexpr uint16_t kCollectBufferController = 0, kCollectBufferBackplane = 256;
// Above this size a backplane image has to be split.
constexpr uint32_t kMaxBackplaneSingleTransfer = 128000;
// bProgrammingCapabilities: the last byte of a UBM_BACKPLANE_INFO.
constexpr uint32_t kUBMBackplaneInfoProgrammingCapabilities = 72;

// ---- Device pass-through and direct drive/SEP flash: the command blocks the
// library builds for a device (multi-byte fields big-endian, as SCSI has them).
#pragma pack(push, 1)

struct SCSI_INQUIRY_CDB {            // 0x12
    uint8_t bOperationCode;          // 0
    // Bit 0 selects a vital product data page, and only then is the page code used; for standard
    // inquiry data both are zero.
    uint8_t bEVPD;                   // 1
    uint8_t bPageCode;               // 2
    // High byte first: 512 is stored as 0x02, 0x00. Declared as bytes because a uint16_t would be
    // written in the host's little-endian order.
    uint8_t pbAllocationLength[2];   // 3
    uint8_t bControl;                // 5
};
static_assert(sizeof(SCSI_INQUIRY_CDB) == 6);
static_assert(offsetof(SCSI_INQUIRY_CDB, pbAllocationLength) == 3);

// Two separate flags: bImmed lets the command return before the drive has finished, bStart chooses
// between starting and stopping.
struct SCSI_START_STOP_UNIT_CDB {  // 0x1B
    uint8_t bOperationCode;        // 0
    uint8_t bImmed;                // 1
    uint8_t pbReserved2[2];        // 2
    uint8_t bStart;                // 4
    uint8_t bControl;              // 5
};
static_assert(sizeof(SCSI_START_STOP_UNIT_CDB) == 6);
static_assert(offsetof(SCSI_START_STOP_UNIT_CDB, bStart) == 4);

// No structure is needed, as the operation code of TEST UNIT READY is itself 0, so a zeroed block
// is already complete.
constexpr uint32_t kTestUnitReadyCDBSize = 6;  // all zero

// Standard INQUIRY: the additional length follows byte 4; a VPD page's length
// is bytes 2-3 and follows byte 3.
constexpr uint32_t kInquiryAdditionalLength = 4, kInquiryHeaderSize = 5;
// For a VPD page the total is the 16-bit length plus 4, and for standard data it is the byte at 4
// plus 5: a stored 31 gives 36. Using one rule for the other loses or adds a byte.
constexpr uint32_t kVPDPageLength = 2, kVPDHeaderSize = 4;

struct SCSI_WRITE_BUFFER_10_CDB {       // 0x3B
    uint8_t bOperationCode;             // 0
    // Chooses how the data is used, for instance stored in parts or activated.
    uint8_t bMode;                      // 1
    uint8_t bBufferID;                  // 2
    // Offset and length are 24-bit numbers, high byte first: 0x012345 is stored as 01 23 45.
    // Neither can exceed 16,777,215, which limits a single write and the image size.
    uint8_t pbBufferOffset[3];          // 3
    uint8_t pbParameterListLength[3];   // 6
    uint8_t bControl;                   // 9
};
// SCSI fixes this command at 10 bytes; padding would make the device see a shifted length.
static_assert(sizeof(SCSI_WRITE_BUFFER_10_CDB) == 10);
static_assert(offsetof(SCSI_WRITE_BUFFER_10_CDB, bBufferID) == 2);
static_assert(offsetof(SCSI_WRITE_BUFFER_10_CDB, pbBufferOffset) == 3);
static_assert(offsetof(SCSI_WRITE_BUFFER_10_CDB, pbParameterListLength) == 6);

// ATA PASS-THROUGH(16) carrying DOWNLOAD MICROCODE: counts and offsets in
// 512-byte blocks, each 16-bit value split over a current and a previous register.
struct ATA_DOWNLOAD_MICROCODE_CDB {  // 0x85
    uint8_t bOperationCode;          // 0
    uint8_t bProtocol;               // 1
    uint8_t bTransferFlags;          // 2
    uint8_t bReserved3;              // 3
    // The microcode sub-command, which chooses between transferring parts and activating them.
    uint8_t bSubcommand;             // 4: FEATURES (7:0)
    uint8_t bReserved5;              // 5
    // Low half of the block count: an image part of 51,200 bytes is 100 blocks, 0x64 here and 0 in
    // bBlockCountHigh.
    uint8_t bBlockCountLow;          // 6: COUNT (7:0)
    uint8_t bReserved7;              // 7
    uint8_t bBlockCountHigh;         // 8: LBA (7:0)
    uint8_t bReserved9;              // 9
    // The offset is split in the same way: block 300 is 0x012C, so 0x2C goes here and 0x01 into
    // bBufferOffsetHigh. Both numbers count blocks, so part sizes have to be multiples of 512.
    uint8_t bBufferOffsetLow;        // 10: LBA (15:8)
    uint8_t bReserved11;             // 11
    uint8_t bBufferOffsetHigh;       // 12: LBA (23:16)
    uint8_t bDevice;                 // 13
    uint8_t bCommand;                // 14
    uint8_t bControl;                // 15
};
static_assert(sizeof(ATA_DOWNLOAD_MICROCODE_CDB) == 16);
static_assert(offsetof(ATA_DOWNLOAD_MICROCODE_CDB, bSubcommand) == 4);
static_assert(offsetof(ATA_DOWNLOAD_MICROCODE_CDB, bBlockCountLow) == 6);
static_assert(offsetof(ATA_DOWNLOAD_MICROCODE_CDB, bBlockCountHigh) == 8);
static_assert(offsetof(ATA_DOWNLOAD_MICROCODE_CDB, bBufferOffsetLow) == 10);
static_assert(offsetof(ATA_DOWNLOAD_MICROCODE_CDB, bBufferOffsetHigh) == 12);
static_assert(offsetof(ATA_DOWNLOAD_MICROCODE_CDB, bCommand) == 14);

#pragma pack(pop)

// The protocol number sits one bit up, 5 << 1 = 0x0A, with bit 0 clear for the 28-bit form.
constexpr uint8_t kATAPassThroughPIODataOut = 0x0A;  // protocol 5, 28-bit
// Composed of 2, length taken from COUNT, and 4, length given in blocks. The direction bit is
// clear, which means towards the device.
constexpr uint8_t kATAPassThroughBlocksOut = 0x06;   // length in COUNT, in blocks, to the device
constexpr uint8_t kATADownloadMicrocode = 0x92;
// Unit of the counts and offsets in the command above; a byte length has to be divided by it.
constexpr uint32_t kATABlockSize = 512;

// ---- Deferred drive firmware: the container the controller runs later, and
// what it holds per drive (BMIC 0x36 chunks, 0x37 commit, 0x27 read back).
#pragma pack(push, 1)

struct TARSK_HEADER {
    uint8_t magic[4];         // 0
    // The three sections behind the header are each described by offset, size and checksum in the
    // same order, so they could be checked by one routine.
    uint32_t header_size;     // 4
    // Covers the 36 bytes from status_offset to the end, including the three section checksums.
    // Those have to be final before this one is computed, or it no longer matches.
    uint32_t header_crc;      // 8: over bytes 12-47
    uint32_t status_offset;   // 12
    uint32_t status_size;     // 16
    uint32_t status_crc;      // 20
    uint32_t request_offset;  // 24
    // For three instructions that is 112 + 3 * 40 = 232 bytes. The checksum of the section covers
    // the records too.
    uint32_t request_size;    // 28: the request and its records
    uint32_t request_crc;     // 32
    uint32_t data_offset;     // 36
    uint32_t data_size;       // 40
    uint32_t data_crc;        // 44
};
static_assert(sizeof(TARSK_HEADER) == 48);
static_assert(offsetof(TARSK_HEADER, header_crc) == 8);
// The checksums are asserted by position because the header checksum is defined over a byte range
// and not over named fields.
static_assert(offsetof(TARSK_HEADER, status_crc) == 20);
static_assert(offsetof(TARSK_HEADER, request_size) == 28);
static_assert(offsetof(TARSK_HEADER, data_crc) == 44);

struct DDFF_STATUS {
    uint32_t fixed_size;          // 0
    // Two status words, one for the whole update and one beside it. Read both before calling an
    // update done.
    uint32_t global_status;       // 4
    uint32_t status;              // 8
    // Day and month are single bytes and the year takes the last two, so these four bytes cannot
    // be compared as a number to order dates.
    uint8_t request_date[4];      // 12: day, month, year (u16)
    uint8_t request_time[4];      // 16: second, minute, hour, 0
    uint32_t update_date;         // 20
    uint32_t update_time;         // 24
    uint8_t old_rom_version[4];   // 28
    uint32_t instruction_offset;  // 32
    // Target, bus and LUN of the drive, followed by the result of its last command: CAM status,
    // sense key and the two additional sense codes.
    uint8_t scsi_target_id;       // 36
    uint8_t scsi_bus;             // 37
    uint8_t scsi_lun;             // 38
    uint8_t bReserved39;          // 39
    uint8_t cam_status;           // 40
    uint8_t sense_key;            // 41
    uint8_t ASC;                  // 42
    uint8_t ASCQ;                 // 43
};
// 44 bytes, so that the request follows at 48 + 44 = 92 in the container.
static_assert(sizeof(DDFF_STATUS) == 44);
static_assert(offsetof(DDFF_STATUS, request_date) == 12);
static_assert(offsetof(DDFF_STATUS, old_rom_version) == 28);
static_assert(offsetof(DDFF_STATUS, scsi_target_id) == 36);
static_assert(offsetof(DDFF_STATUS, cam_status) == 40);

struct DDFF_REQUEST {
    uint32_t fixed_size;                 // 0
    uint32_t flags;                      // 4
    // Fixed width of 32 bytes, like the vendor, product, revision and serial fields below, which
    // take the widths of SCSI inquiry data.
    uint8_t component_name[32];          // 8
    uint8_t component_version[4];        // 40
    uint8_t component_rom_version[4];    // 44
    uint8_t minimum_engine_version[4];   // 48
    // Vendor, product, revision and serial number say which device the update is meant for.
    uint8_t device_vendor_id[8];         // 52
    uint8_t device_product_id[16];       // 60
    uint8_t device_fw_revision[4];       // 76
    uint8_t device_serial_number[20];    // 80
    uint32_t instruction_offset;         // 100
    // Count and size of the records. Their product has to agree with request_size minus the 112
    // bytes of this structure.
    uint32_t instruction_count;          // 104
    uint32_t instruction_size;           // 108
};
// With 112 bytes the request ends at 204, where the first record begins.
static_assert(sizeof(DDFF_REQUEST) == 112);
static_assert(offsetof(DDFF_REQUEST, component_name) == 8);
static_assert(offsetof(DDFF_REQUEST, minimum_engine_version) == 48);
static_assert(offsetof(DDFF_REQUEST, device_product_id) == 60);
static_assert(offsetof(DDFF_REQUEST, device_serial_number) == 80);
static_assert(offsetof(DDFF_REQUEST, instruction_count) == 104);

// One instruction: 'S' a SCSI command, 'C' a control step.
struct TARSK_RECORD {
    // Decides how the 16 bytes of block are to be read: as a command block for 'S', and as a code
    // with its parameter for 'C'.
    uint8_t type;             // 0
    uint8_t bCommandClass;    // 1: 60 in every command record
    uint8_t bCommandKind;     // 2: 4 data, 100 the closing chunked write, 1 other
    uint8_t pbReserved3[5];   // 3
    // Relative to the data section, not to the container. Add data_offset of TARSK_HEADER to find
    // the bytes in the file.
    uint32_t data_offset;     // 8: within the data section
    uint32_t data_length;     // 12
    uint16_t wFirstTimeout;   // 16
    uint16_t wSecondTimeout;  // 18
    uint8_t pbReserved20[3];  // 20
    // How many bytes of block are used, for example 10 for a WRITE BUFFER command and 6 for TEST
    // UNIT READY; the rest is filler.
    uint8_t block_length;     // 23: command or control block length
    uint8_t block[16];        // 24: command block, or control code and u16 parameter
};
// Fixed at 40 so that record i starts at 204 + 40 * i; the third one, i = 2, is at 284.
static_assert(sizeof(TARSK_RECORD) == 40);
static_assert(offsetof(TARSK_RECORD, data_offset) == 8);
static_assert(offsetof(TARSK_RECORD, wFirstTimeout) == 16);
static_assert(offsetof(TARSK_RECORD, block_length) == 23);
static_assert(offsetof(TARSK_RECORD, block) == 24);

// The container's fixed part: header, status, request; records follow.
struct TARSK_CONTAINER {
    // Header, status and request are placed without gaps: 48 + 44 + 112 = 204. The offsets stored
    // in the header have to agree with these positions.
    TARSK_HEADER header;   // 0
    DDFF_STATUS status;    // 48
    DDFF_REQUEST request;  // 92
};
static_assert(sizeof(TARSK_CONTAINER) == 204);
static_assert(offsetof(TARSK_CONTAINER, status) == 48);
static_assert(offsetof(TARSK_CONTAINER, request) == 92);

// BMIC 0x27 per drive: the status and request the controller holds.
struct SENSE_DEFERRED_UPDATE_STATUS {
    // The same two structures as in the container, but starting at 0, since no header is sent. The
    // request is therefore at 44 and not at 92.
    DDFF_STATUS status;    // 0
    DDFF_REQUEST request;  // 44
};
static_assert(sizeof(SENSE_DEFERRED_UPDATE_STATUS) == 156);
static_assert(offsetof(SENSE_DEFERRED_UPDATE_STATUS, request) == 44);

#pragma pack(pop)

// Twice the size of the flash chunks; the two transfers are separate and their constants must not
// be exchanged.
constexpr uint32_t kDeferredChunkSize = 32768;
// Limits a container to 255 * 32768 = 8,355,840 bytes. A larger one must be refused before
// sending, because chunk numbers would wrap around at 256.
constexpr uint32_t kMaxDeferredChunks = 255;  // chunk number and count are 8-bit fields
constexpr uint32_t kDeferredCommitValue = 2;

// ---- Immediate encryption operations: their BMIC 0x1E payloads.
#pragma pack(push, 1)

struct ENCRYPTION_VERIFY_PASSWORD {  // 0x14
    ENCRYPTION_AUTHENTICATION auth;
};
// Has no authentication block, as the recovery answer takes the place of the forgotten password.
// It is 64 bytes wide like the answer in ENCRYPTION_SET_RECOVERY.
struct ENCRYPTION_RESET_PASSWORD {  // 0x16
    char recoveryAnswer[64];
    char newPassword[16];
};
// The foreign key has 32 bytes, the width of a local master key.
struct ENCRYPTION_IMPORT_FOREIGN_KEY {  // 0x17
    ENCRYPTION_AUTHENTICATION auth;
    char foreignMasterKey[32];
};
// Sent as a full 512 bytes although no field in it is named.
struct ENCRYPTION_RESCAN_REMOTE_KEYS {  // 0x18
    uint8_t reserved[512];
};
constexpr uint32_t kUnlockPasswordBytes = 3968;
// One byte before the password shifts the text to offset 1, and the total is 3969 bytes. The
// password field is far larger than the 16 characters of the other requests, so it must not be
// filled through ENCRYPTION_AUTHENTICATION.
struct ENCRYPTION_UNLOCK_CONTROLLER {  // 0x1A
    uint8_t bOne;
    char password[kUnlockPasswordBytes];
};
// The sizes are at the same time the transfer lengths, so a failing assertion here means a changed
// request.
static_assert(sizeof(ENCRYPTION_VERIFY_PASSWORD) == 20 && sizeof(ENCRYPTION_RESET_PASSWORD) == 80 &&
              sizeof(ENCRYPTION_IMPORT_FOREIGN_KEY) == 52 && sizeof(ENCRYPTION_RESCAN_REMOTE_KEYS) == 512 &&
              sizeof(ENCRYPTION_UNLOCK_CONTROLLER) == 3969);
static_assert(offsetof(ENCRYPTION_RESET_PASSWORD, newPassword) == 64);
static_assert(offsetof(ENCRYPTION_IMPORT_FOREIGN_KEY, foreignMasterKey) == 20);
static_assert(offsetof(ENCRYPTION_UNLOCK_CONTROLLER, password) == 1);

#pragma pack(pop)
