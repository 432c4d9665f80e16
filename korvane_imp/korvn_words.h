// The words the library builds and reads back: status words, information
// words, support words and the codes the getters take. Each bit and code has
// one name here, used by the function that builds the word and by every
// function that reads it.
#pragma once

#include <cstdint>

#include "korvn_cda.h"

namespace kv {

constexpr bool has(uint64_t word, uint64_t bits) { return (word & bits) != 0; }

// ---- Controller status word (OV_GetControllerStatusInfo).

// Bits 0-3: the controller's state.
enum : uint32_t {
    kControllerStateOK = 1,
    kControllerStateIdentifyUnreadable = 2,
    kControllerStateEvenMoreFlag8 = 3,
    kControllerStateCacheDisabled = 4,
    kControllerStateCacheStatus19 = 5,
    kControllerStateExtraFlag28 = 6,
};
// Bits 4-7: the cache's state.
enum : uint32_t {
    kCacheStateEnabled = 1,
    kCacheStateNone = 2,
    kCacheStateDisabled = 3,
    kCacheStateFailed = 4,
};
constexpr uint32_t kControllerStatusConsistent = 1u << 24;  // bits 24-31 exactly 1

constexpr uint32_t controller_state(uint32_t status) { return status & 0xF; }
constexpr uint32_t cache_state(uint32_t status) { return (status >> 4) & 0xF; }
constexpr uint32_t cache_disable_code(uint32_t status) { return (status >> 8) & 0xFF; }
constexpr uint32_t consistency(uint32_t status) { return status >> 24; }
// A cache that is disabled or failed.
constexpr bool cache_unusable(uint32_t status) {
    return cache_state(status) == kCacheStateDisabled || cache_state(status) == kCacheStateFailed;
}
// Backup power source status (OV_GetControllerBackupPowerSourceStatus).
enum : uint32_t { kBackupPowerFailed = 0, kBackupPowerNone = 1, kBackupPowerCharging = 2, kBackupPowerCharged = 3 };

inline bool controller_ok(PCDA cda) { return controller_state(OV_GetControllerStatusInfo(cda)) == kControllerStateOK; }
inline bool cache_unusable(PCDA cda) { return cache_unusable(OV_GetControllerStatusInfo(cda)); }

// ---- Controller encryption status word (OV_GetControllerEncryptionStatus).

constexpr uint64_t kEncStatusEnabled = 1ull << 0;
constexpr uint64_t kEncStatusLocalKeys = 1ull << 1;
constexpr uint64_t kEncStatusRecoverySet = 1ull << 2;  // recovery question and answer
constexpr uint64_t kEncStatusConfigured = 1ull << 3;   // crypto officer password set
constexpr uint64_t kEncStatusExpress = 1ull << 4;      // express local mode
constexpr uint64_t kEncStatusLocked = 1ull << 5;       // no valid password entered yet
constexpr uint64_t kEncStatusKeyCache = 1ull << 6;
constexpr uint64_t kEncStatusUserPassword = 1ull << 7;
constexpr uint64_t kEncStatusFirmwareLocked = 1ull << 8;
constexpr uint64_t kEncStatusLocalKeyNameSet = 1ull << 9;
constexpr uint64_t kEncStatusDrivesLocked = 1ull << 10;
constexpr uint64_t kEncStatusPlaintextAllowed = 1ull << 11;
constexpr uint64_t kEncStatusBootPasswordSet = 1ull << 12;
constexpr uint64_t kEncStatusBootPasswordSuspended = 1ull << 13;
constexpr uint64_t kEncStatusRemoteKeyNameSet = 1ull << 14;
constexpr uint64_t kEncStatusMasterKeyReset = 1ull << 16;
constexpr uint64_t kEncStatusSelfTestFailed = 1ull << 17;
constexpr uint64_t kEncStatusNoKeyNVRAM = 1ull << 18;
constexpr uint64_t kEncStatusNoClockSRAM = 1ull << 19;
constexpr uint64_t kEncStatusKeyNVRAMCorrupted = 1ull << 20;

// The key manager modes, also the editable copy's encryption mode.
constexpr uint8_t kKeyManagerNone = 0, kKeyManagerExpress = 1, kKeyManagerLocal = 2, kKeyManagerRemote = 3;
// The key manager mode of a status word: express wins over local over configured.
constexpr uint8_t encryption_mode(uint64_t status) {
    return has(status, kEncStatusExpress)      ? kKeyManagerExpress
           : has(status, kEncStatusLocalKeys)  ? kKeyManagerLocal
           : has(status, kEncStatusConfigured) ? kKeyManagerRemote
                                               : kKeyManagerNone;
}

// ---- Capabilities of an encryption role (OV_GetEncryptionUserCapabilities)
// that pending changes and acts need.
inline namespace role_capability {
enum : uint32_t {
    kCapMasterKey = 0x2,
    kCapKeyManager = 0x10,
    kCapKeyCache = 0x20,
    kCapLogicalDriveEncryption = 0x40,
    kCapFirmwareLock = 0x80,
    kCapBootPassword = 0x2000,
    kCapOfficerPassword = 0x80000,
    kCapUserPassword = 0x100000,
    kCapVolatileKeys = 0x800000,
};
// The roles: the crypto officer and the user.
enum : uint32_t { kRoleCryptoOfficer = 0, kRoleUser = 1 };
}  // namespace role_capability

// The controller is locked: nothing that needs its keys may change.
inline bool controller_locked(PCDA cda) { return (OV_GetControllerEncryptionStatus(cda) & kEncStatusLocked) != 0; }

// ---- Self-encrypting-drive status word (OV_GetControllerSEDEncryptionStatus),
// also the editable copy's controller_sed_encryption_status.
namespace msed {
constexpr uint64_t kModeMask = 0xF;
constexpr uint64_t kAdapterPasswordEnabled = 1ull << 4;
constexpr uint64_t kEnabled = 1ull << 5;
constexpr uint64_t kWaitingOnAdapterPassword = 1ull << 6;
constexpr uint64_t kWaitingOnMasterKey = 1ull << 8;
constexpr uint64_t kKMSNotActive = 1ull << 9;
constexpr uint64_t kRemoteKeyObtained = 1ull << 10;
constexpr uint64_t kWaitingOnRekey = 1ull << 11;
constexpr uint64_t kWaitingOnKeyCreation = 1ull << 12;
constexpr uint64_t kPendingFirmwareIncompatible = 1ull << 13;
constexpr uint64_t kOperationInProgress = 0x1FFFE00000ull;  // bits 21-36

// Bits 0-3: the mode.
constexpr uint32_t kModeDisabled = 1, kModeLocal = 2, kModeRemote = 3;
}  // namespace msed

inline bool sed_management_enabled(PCDA cda) {
    return (OV_GetControllerSEDEncryptionStatus(cda) & msed::kEnabled) != 0;
}

// ---- Physical-drive encryption information (OV_GetPhysicalDriveEncryptionInfo).
inline namespace drive_encryption {
constexpr uint64_t kDriveSED = 1ull << 0;
constexpr uint64_t kDriveHoldsEncryptedData = 1ull << 1;
constexpr uint64_t kDriveQualifying = 1ull << 2;
constexpr uint64_t kDriveSEDUnqualified = (1ull << 3) | (1ull << 4);  // qualification failed
constexpr uint64_t kDriveFactoryState = 1ull << 5;                    // in its original factory state
constexpr uint64_t kDriveOwnedByOther = 1ull << 6;
constexpr uint64_t kDriveForeign = 1ull << 7;
constexpr uint64_t kDriveOpal = 1ull << 8;
constexpr uint64_t kDriveEnterprise = 1ull << 9;
constexpr uint64_t kDriveIncompatibleSED = 1ull << 10;
constexpr uint64_t kDriveSEDOperation = 1ull << 11;
constexpr uint64_t kDriveLockedOut = 1ull << 12;
constexpr uint64_t kDriveDataLocked = 1ull << 13;
constexpr uint64_t kDriveUsedInRemoteMode = 1ull << 14;
constexpr uint64_t kDriveLocked = 1ull << 22;  // security locked
constexpr uint64_t kDriveOwned = 1ull << 23;   // owned by a controller
constexpr uint64_t kDriveSecurityBits = 0xFull << 20;  // bits 20-23, kDriveLocked and kDriveOwned among them
// A drive locked by another controller's key.
constexpr uint64_t kDriveForeignSED = kDriveSED | kDriveForeign | kDriveOwned;
}  // namespace drive_encryption

// The SED type of a drive (_OV_GetPhysicalDriveArraySEDType); an array's is
// the OR of its drives'.
inline namespace sed_type {
enum : uint8_t { kSEDTypeNone = 0x1, kSEDTypeOpal = 0x2, kSEDTypeEnterprise = 0x4 };
}  // namespace sed_type

// Answers of the SED check of a drive for an array (__OV_CheckPhysicalDriveSEDType).
enum : uint32_t {
    kSEDCheckFits = 0,
    kSEDCheckTypeDiffers = 1,  // also an incompatible SED
    kSEDCheckUnusable = 2,     // locked, or owned by another controller
};

// ---- Logical-drive encryption information (OV_GetLogicalDriveEncryptionInfo).
inline namespace ld_encryption {
constexpr uint32_t kLDEncrypted = 1u << 0;
constexpr uint32_t kLDEncryptionBit1 = 1u << 1;  // bits 1-5: the controller's encryption flags
constexpr uint32_t kLDControllerEncryptionFlags = 0x3E;
constexpr uint32_t kLDSEDSecured = 1u << 16;     // secured by its self-encrypting drives
constexpr uint32_t kLDSEDRekeyOrUnlock = 1u << 17;
constexpr uint32_t kLDArrayHoldsForeignSED = 1u << 18;  // a drive of its array is a foreign SED
constexpr uint32_t kLDEncryptionLowByte = 0xFF;         // encrypted and the controller's flags
// Bits 8-9 and 10-11: the volatile keys and their backup (kLDVolatileOn when
// on); bits 12-15: the volatile key state.
constexpr uint32_t kLDVolatileOn = 1;
constexpr uint32_t kLDVolatileKeyStateNone = 1;  // no particular state reported
constexpr uint32_t kLDVolatileKeysShift = 8, kLDVolatileBackupShift = 10, kLDVolatileKeyStateShift = 12;
constexpr uint32_t kLDVolatileKeysOn = kLDVolatileOn << kLDVolatileKeysShift;
constexpr uint32_t kLDVolatileBackupOn = kLDVolatileOn << kLDVolatileBackupShift;
constexpr uint32_t ld_volatile_keys(uint32_t info) { return (info >> kLDVolatileKeysShift) & 0x3; }
constexpr uint32_t ld_volatile_backup(uint32_t info) { return (info >> kLDVolatileBackupShift) & 0x3; }
constexpr uint32_t ld_volatile_key_state(uint32_t info) { return (info >> kLDVolatileKeyStateShift) & 0xF; }
}  // namespace ld_encryption

// ---- Logical-drive status word (OV_GetLogicalDriveStatusInfo): the status
// code in bits 0-7, two recoverable-failure bits above it.
inline namespace ld_status {
enum : uint32_t {
    kLDStatusOK = 0,
    kLDStatusFailed = 1,  // the data is lost
    kLDStatusNotConfigured = 2,
    kLDStatusInterimRecovery = 3,
    kLDStatusRebuildQueued = 4,
    kLDStatusRebuilding = 5,
    kLDStatusWrongDriveReplaced = 6,
    kLDStatusDriveImproperlyConnected = 7,
    kLDStatusOverheating = 8,
    kLDStatusOverheated = 9,
    kLDStatusExpanding = 10,
    kLDStatusNotYetAvailable = 11,
    kLDStatusExpansionQueued = 12,
    kLDStatusSCSIIDConflict = 13,
    kLDStatusEjected = 14,
    kLDStatusEraseInProgress = 15,
    kLDStatusRapidParityInitialization = 18,
    kLDStatusParityInitializationQueued = 19,
    kLDStatusEncryptedKeyMissing = 20,
    kLDStatusPlaintextRejected = 21,
    kLDStatusEncrypting = 22,
    kLDStatusRekeying = 23,
    kLDStatusEncryptionOff = 24,  // encryption turned off for an encrypted volume
    kLDStatusEncodeRequested = 25,
    kLDStatusRekeyRequested = 26,
    kLDStatusUnsupportedVolume = 27,
    kLDStatusSEDLocked = 28,
    kLDStatusSEDQualifying = 29,
    kLDStatusSEDQualificationFailed = 30,
    kLDStatusSEDDataLocked = 31,
};
constexpr uint32_t kLDStatusCodeMask = 0xFF;
constexpr uint32_t kLDStatusExpandFailure = 1u << 8;
constexpr uint32_t kLDStatusMediaExchanged = 1u << 9;
constexpr uint32_t ld_status_code(uint32_t status) { return status & kLDStatusCodeMask; }
// A set of status codes 0-31 as one bit per code.
template <class... Codes>
constexpr uint32_t ld_status_set(Codes... codes) {
    return ((1u << codes) | ...);
}
}  // namespace ld_status

// ---- Logical-drive basic information (OV_GetLogicalDriveBasicInfo): the kind
// in bits 0-3, the accelerator in bits 4-7.
inline namespace ld_basic {
enum : uint32_t {
    kLDKindData = 1,
    kLDKindLUCache = 2,
    kLDKindSplitMirrorPrimary = 3,
    kLDKindSplitMirrorBackup = 4,
    kLDKindOrphanBackup = 5,  // a backup whose primary is missing
};
constexpr uint32_t kLDKindMask = 0xF;
// Under this mask data and split-mirror primaries, and only they, read as data.
constexpr uint32_t kLDKindDataOrPrimaryMask = 0xD;
static_assert((kLDKindSplitMirrorPrimary & kLDKindDataOrPrimaryMask) == kLDKindData);
// The accelerators, also those of an editable logical drive (where 0 is not chosen).
enum : uint32_t {
    kLDAccelNotChosen = 0,
    kLDAccelNone = 1,
    kLDAccelControllerCache = 2,
    kLDAccelIOBypass = 3,
    kLDAccelLUCache = 4,
};
constexpr uint32_t kLDAcceleratorShift = 4;
constexpr uint32_t kLDAcceleratorMask = 0xFu << kLDAcceleratorShift;
constexpr uint32_t ld_basic_kind(uint32_t basic) { return basic & kLDKindMask; }
constexpr uint32_t ld_basic_accelerator(uint32_t basic) { return (basic & kLDAcceleratorMask) >> kLDAcceleratorShift; }
}  // namespace ld_basic

// ---- Physical-drive status word (OV_GetPhysicalDriveStatusInfo): the
// severity in bits 0-1 and the conditions above it.
inline namespace pd_status {
constexpr uint32_t kPDSeverityMask = 0x3;
constexpr uint32_t kPDSeverityFailed = 3;
constexpr uint32_t kPDStatusUnusable = 1u << 2;  // cannot take part in a new configuration
constexpr uint32_t kPDStatusPredictiveFailure = 1u << 11;
constexpr uint32_t pd_severity(uint32_t status) { return status & kPDSeverityMask; }
}  // namespace pd_status

// The conditions of the physical-drive status word, and the other severities
// (as bits: informational is bit 0, warning bit 1).
inline namespace pd_status {
constexpr uint32_t kPDSeverityInformational = 1;
constexpr uint32_t kPDSeverityWarning = 2;
constexpr uint32_t kPDStatusFailedNoDevice = 1u << 8;  // failed for a reason without a bit of its own
constexpr uint32_t kPDStatusFailedSMART = 1u << 9;
constexpr uint32_t kPDStatusWornOut = 1u << 12;  // at its rated write limit, with a wear gauge
constexpr uint32_t kPDStatusReplaced = 1u << 13;  // of a prior configuration, no longer a data drive
constexpr uint32_t kPDStatusErasing = 1u << 14;   // the drive has an erase operation
constexpr uint32_t kPDStatusFirmwareBelowMinimum = 1u << 16;
constexpr uint32_t kPDStatusHostExposed = 1u << 17;
constexpr uint32_t kPDStatusHoldsControllerConfiguration = 1u << 18;  // disabled to protect it
constexpr uint32_t kPDStatusNotSupportedForConfig = 1u << 19;
constexpr uint32_t kPDStatusRebuilding = 1u << 20;
constexpr uint32_t kPDStatusReplacing = 1u << 21;  // in a rebuilding logical drive's replacement map
constexpr uint32_t kPDStatusFailedHotRemoved = 1u << 22;
constexpr uint32_t kPDStatusFailedSEDQualification = 1u << 23;
constexpr uint32_t kPDStatusSEDDataLocked = 1u << 24;
// The bits of a failed drive, one for each failure reason.
constexpr uint32_t kPDStatusFailureReasons =
    kPDStatusFailedNoDevice | kPDStatusFailedSMART | kPDStatusFailedHotRemoved | kPDStatusFailedSEDQualification;
// The word of a drive whose records cannot be read: failed and unusable.
constexpr uint32_t kPDStatusUnreadable = kPDSeverityFailed | kPDStatusUnusable | kPDStatusFailedNoDevice;
}  // namespace pd_status

// ---- Physical-drive basic information (OV_GetPhysicalDriveBasicInfo).
inline namespace pd_basic {
constexpr uint32_t kPDBasicSAS = 1u << 0;
constexpr uint32_t kPDBasicSATA = 1u << 1;
constexpr uint32_t kPDBasicNVMe = 1u << 2;
constexpr uint32_t kPDBasicOtherInterface = 1u << 3;
constexpr uint32_t kPDBasicInterfaceMask = 0xF;
constexpr uint32_t kPDBasicSolidState = 1u << 4;
constexpr uint32_t kPDBasicRotating = 1u << 5;
constexpr uint32_t kPDBasicMediaMask = 0x70;
constexpr uint32_t kPDBasicPresent = 1u << 7;  // a present solid-state or rotating drive
constexpr uint32_t kPDBasicHostAwareShingled = 1u << 8;
constexpr uint32_t kPDBasicHostManagedShingled = 1u << 9;
constexpr uint32_t kPDBasicDriveManagedShingled = 1u << 10;
constexpr uint32_t kPDBasicShingledMask = 0x700;
constexpr uint32_t kPDBasicBootConnector = 1u << 11;
constexpr uint32_t kPDBasicInEnclosureMap = 1u << 12;
constexpr uint32_t kPDBasicMultiLUN = 1u << 13;
}  // namespace pd_basic

// ---- Compatibility code of a drive against an array's profile
// (__OV_PhysicalDriveCompat): the bits that are always set, and one bit for
// each property that matches.
inline namespace drive_compat {
enum : uint8_t {
    kCompatShingled = 0x01,   // bits 8-10 of the basic information
    kCompatMedia = 0x02,      // bits 4-6
    kCompatInterface = 0x04,  // bits 0-3
    kCompatBlockSize = 0x08,
    kCompatBootConnector = 0x10,
    kCompatAlways = 0xE0,
    kCompatible = 0xFF,
};
// A check's code for a drive that does not fit: its code for another block
// size first, then for another drive type where the boot connectors agree,
// else for another boot connector; 0 for a drive that fits.
constexpr uint32_t compat_refusal(uint8_t compat, uint32_t block_size, uint32_t drive_type, uint32_t boot_connector) {
    if (compat == kCompatible) return 0;
    return !(compat & kCompatBlockSize) ? block_size : (compat & kCompatBootConnector) ? drive_type : boot_connector;
}
}  // namespace drive_compat

// ---- Reboot reasons (OV_ControllerRebootRequired) the checks refuse on.
constexpr uint64_t kRebootEncryption = 1ull << 11;  // encryption enablement pending
constexpr uint64_t kRebootNVMeManagement = 1ull << 19;

// ---- Array status word (OV_GetArrayStatusInfo, OV_GetEditableArrayStatusInfo).
inline namespace array_status {
enum : uint32_t {
    kArrayNothing = 0x1,
    kArrayLogicalDriveFailed = 0x2,
    kArrayFailed = 0x4,
    kArraySpareFailed = 0x8,
    kArrayDriveErasing = 0x10,
    kArrayEraseOffline = 0x20,
    kArrayFreeSpaceFragment = 0x40,
    kArraySpareTooSmall = 0x80,
    kArrayActiveSpareInUse = 0x100,
    kArrayParityInitialization = 0x200,
    kArrayRebuild = 0x400,
    kArrayExpansion = 0x800,
    kArrayEncryptionTransformation = 0x1000,
    kArrayTransformationQueued = 0x2000,  // editable arrays: a logical drive has a queued change
    kArrayLayoutNotFinal = 0x4000,        // editable arrays: a logical drive is not on the controller yet
    kArrayOddBlockSize = 0x8000,
    kArrayLogicalDriveOffline = 0x10000,
    kArrayVolatileKey = 0x20000,
    kArrayLUCacheState32 = 0x40000,
    kArrayInterimRecovery = 0x80000,
    kArraySEDLocked = 0x100000,
    kArrayEncryptionBit17 = 0x200000,
    kArrayForeignSED = 0x400000,
};
}  // namespace array_status

// ---- Transformation support word (OV_ControllerSupportsTransformations):
// the controller's support flags, with the two high bits the library adds
// (kControllerSupportsArrayDriveSwap, kControllerSupportsLogicalDriveMove).
enum : uint32_t {
    kTransformsSupported = 1u << 0,
    kTransformsStripSize = 1u << 1,
    kTransformsLayout = 1u << 2,  // RAID level and parity groups
    kTransformsSize = 1u << 3,
    kTransformsWithoutBackupPower = 1u << 5,  // also with the cache disabled or failed
};

// ---- Connector discovery configuration support word
// (OV_GetControllerConnectorDiscoveryConfigurationSupport).
enum : uint32_t {
    kDiscoveryActiveReadable = 0x1,
    kDiscoveryPendingReadable = 0x2,
    kDiscoveryEditable = 0x4,
    kDiscoveryDefaultReadable = 0x8,
};

// ---- LU cache line-size codes: bits 8-10 of OV_GetLogicalDriveLUCacheInfo and
// the codes of the editable LU cache line size, in the order of the lines the
// controller's LU cache support offers.
struct LUCacheLine {
    uint8_t code;
    uint32_t bytes;
};
constexpr LUCacheLine kLUCacheLines[] = {
    {.code = 1, .bytes = 0x10000}, {.code = 2, .bytes = 0x20000}, {.code = 4, .bytes = 0x40000}};
// 0 for a code, or a size, that names no line.
constexpr uint32_t lu_cache_line_bytes(uint32_t code) {
    for (const LUCacheLine& l : kLUCacheLines)
        if (l.code == code) return l.bytes;
    return 0;
}
constexpr uint8_t lu_cache_line_code(uint64_t bytes) {
    for (const LUCacheLine& l : kLUCacheLines)
        if (l.bytes == bytes) return l.code;
    return 0;
}

// ---- Answers of the transformation test (_OV_CanTransformLogicalDrive,
// _OV_IsLogicalDriveTransformable).
enum : uint32_t {
    kTransformAllowed = 1,
    kTransformMemory = 2,  // too little transformation memory
    kTransformMovesUpShrinking = 3,
    kTransformBackupPower = 4,  // backup power not charged
    kTransformFullStripe = 5,   // a full stripe beyond the safe size
    kTransformBadData = 6,
};

// The transformations the controller's queue holds at most.
constexpr uint32_t kTransformationQueueDepth = 64;

// ---- Strip-size kinds of OV_GetControllerStripSizeSupport.
enum : uint32_t {
    kStripSafeFullStripe = 1,
    kStripLargest = 2,
    kStripLargestRAID01 = 3,
    kStripLargestRAID45 = 4,
    kStripLargestRAID6 = 5,
    kStripSmallest = 6,
    kStripSmallestRAID01 = 7,
    kStripSmallestParity = 8,
    kStripLargestNVMe = 9,
    kStripLUCacheLargestStripe = 10,
    kStripLUCacheLargestStrip = 11,
    kStripLUCacheSmallestStripe = 12,
    kStripLUCacheSmallestStrip = 13,
};

// ---- Commit error mask (OV_GetEditableConfigurationCommitErrors): one bit
// per step of the commit that failed, as the public header names them.
inline namespace commit_error {
constexpr uint64_t kCommitErrorDelete = OV_COMMIT_ERROR_DELETE;
constexpr uint64_t kCommitErrorControllerParameters = OV_COMMIT_ERROR_CONTROLLER_PARAMETERS;
constexpr uint64_t kCommitErrorSpares = OV_COMMIT_ERROR_SPARES;
constexpr uint64_t kCommitErrorAccelerator = OV_COMMIT_ERROR_ACCELERATOR;
constexpr uint64_t kCommitErrorEncryptionClear = OV_COMMIT_ERROR_CLEAR_ENCRYPTION;
constexpr uint64_t kCommitErrorEncryptionSetUp = OV_COMMIT_ERROR_SET_UP_ENCRYPTION;
constexpr uint64_t kCommitErrorCreatePlaintext = OV_COMMIT_ERROR_CREATE_PLAINTEXT;
constexpr uint64_t kCommitErrorPlaintextRekey = OV_COMMIT_ERROR_PLAINTEXT_REKEY;
constexpr uint64_t kCommitErrorCreateEncrypted = OV_COMMIT_ERROR_CREATE_ENCRYPTED;
constexpr uint64_t kCommitErrorEncodeWithoutData = OV_COMMIT_ERROR_ENCRYPT_DISCARDING_DATA;
constexpr uint64_t kCommitErrorVolatileKeys = OV_COMMIT_ERROR_VOLATILE_KEYS;
constexpr uint64_t kCommitErrorEncryptionDisable = OV_COMMIT_ERROR_DISABLE_ENCRYPTION;
constexpr uint64_t kCommitErrorLabel = OV_COMMIT_ERROR_LABELS;
constexpr uint64_t kCommitErrorSurvivalMode = OV_COMMIT_ERROR_SURVIVAL_POWER_MODE;
constexpr uint64_t kCommitErrorSurfaceScan = OV_COMMIT_ERROR_SURFACE_SCAN;
constexpr uint64_t kCommitErrorCache = OV_COMMIT_ERROR_CACHE;
constexpr uint64_t kCommitErrorTransformation = OV_COMMIT_ERROR_TRANSFORMATION;
constexpr uint64_t kCommitErrorLUCache = OV_COMMIT_ERROR_LU_CACHE;
constexpr uint64_t kCommitErrorEncodeKeepingData = OV_COMMIT_ERROR_ENCODE;
constexpr uint64_t kCommitErrorRekey = OV_COMMIT_ERROR_REKEY;
constexpr uint64_t kCommitErrorSpareSEDQualification = OV_COMMIT_ERROR_SPARE_SED_QUALIFICATION;
constexpr uint64_t kCommitErrorSEDEnable = OV_COMMIT_ERROR_SED_ENCRYPTION;
constexpr uint64_t kCommitErrors = 0x3FFFFF;  // every step's bit
static_assert(kCommitErrors == (OV_COMMIT_ERROR_SED_ENCRYPTION << 1) - 1);
}  // namespace commit_error

// ---- Array types of OV_GetArrayType (the OV_ARRAY_TYPE_* bits): the type
// mask of OV_EnumerateArrays and OV_GetControllerArrayCount that takes every one.
constexpr uint8_t kEveryArrayType = 0xFF;

// Spare activation mode (OV_GetControllerSAM, OV_GetEditableControllerSAM):
// spares take over from drives predicted to fail.
constexpr uint32_t kSAMPredictive = 1;

// ---- Identify-controller facts several functions read.

// dwYetMoreControllerFlags: the controller keeps boot volumes.
constexpr uint32_t kBootVolumesSupported = 1u << 28;
inline bool boot_volumes_supported(PCDA cda) {
    return OV_RequestIdentifyControllerBuffer(cda) &&
           (cda->identify_controller_buffer.dwYetMoreControllerFlags & kBootVolumesSupported);
}

// From this firmware family on, deleting every logical drive is one clear of
// the configuration instead of a delete per drive.
constexpr uint8_t kFamilyClearsConfiguration = 4;
inline bool clears_configuration(PCDA cda) {
    return cda->controller_firmware_feature_version >= kFamilyClearsConfiguration;
}

// ---- Words the erase, encryption and managed-SED checks read.

// Sanitize lock word (OV_GetControllerSanitizeLock): the current lock in bits
// 0-3, the pending one in bits 4-11.
constexpr uint32_t kSanitizeLockForbids = 1;  // the lock that forbids sanitize patterns
constexpr uint32_t sanitize_lock_current(uint32_t lock) { return lock & 0xF; }
constexpr uint32_t sanitize_lock_pending(uint32_t lock) { return (lock >> 4) & 0xFF; }

// The enabled encryption features (OV_GetControllerEncryptionEnabledFeatures),
// by bit number.
namespace enc_feature {
enum : uint32_t {
    kConfigurableRoles = 0,
    kPasswordRecovery = 1,
    kUserRoleEnablement = 2,
    kFirmwareLock = 3,
    kDisableEncryption = 4,
    kPlaintextVolumes = 5,
    kRemoteMode = 6,
    kLocalMode = 7,
    kExpressMode = 8,
    kConvertWithoutData = 9,
    kConvertKeepingData = 10,
    kRekeyData = 11,
    kRekeyDriveKeys = 12,
    kMasterKeyReset = 13,
    kVolatileDataKey = 14,
    kKeyCache = 15,
    kBootPassword = 16,  // the controller password
    kBootPasswordRemote = 17,
    kCryptoErase = 18,
    kForeignKeyImport = 19,
    kPauseBootPassword = 20,
    kModeConversion = 21,
    kModeNoneAllowed = 22,  // the wanted key manager mode may be 0, no encryption
};
constexpr bool enabled(uint64_t features, uint32_t feature) { return ((features >> feature) & 1) != 0; }
}  // namespace enc_feature

inline namespace role_capability {
constexpr uint32_t kCapForeignKeyImport = 0x8000;
}  // namespace role_capability

inline namespace ld_encryption {
constexpr uint32_t kLDConverting = 0x3C;  // bits 2-5: a conversion under way
}  // namespace ld_encryption

// ---- Words the editable configuration and the controller operations read.

// OV_ControllerSupportsSED: self-encrypting drives are supported.
constexpr uint32_t kSEDSupported = 0x1;
// OV_ControllerSupportsSEDEncryption: the controller manages self-encrypting drives.
constexpr uint32_t kSEDEncryptionSupported = 0x1;
// OV_ControllerSupportsManagedNVMeDriveInfo: drives may be added, removed.
constexpr uint32_t kManagedNVMeAddSupported = 0x2, kManagedNVMeRemoveSupported = 0x4;
// OV_ControllerSupportsOOBCommands: the I2C address and the interface can be set.
constexpr uint32_t kOOBCommandsI2CAddress = 1u << 1, kOOBCommandsSwitchInterface = 1u << 4;
// OV_GetControllerOOBInterfaces: the PBSI interface is on.
constexpr uint32_t kOOBInterfacePBSI = 1u << 0;
// OV_GetControllerSPDMCertificateSupport: chains can be imported, slots invalidated.
constexpr uint32_t kSPDMSupportImport = 1u << 3, kSPDMSupportInvalidate = 1u << 4;
// OV_GetControllerPCIeOrdering: the active code in bits 0-3, the pending one
// in bits 4-7; a code is kPCIeOrderingStrict plus the ordering (0 strict, 1
// relaxed).
constexpr uint32_t kPCIeOrderingStrict = 2;
constexpr uint32_t pcie_ordering_pending(uint32_t word) { return (word >> 4) & 0xF; }
// Read-cache percent limits (OV_Get...ReadCachePercentLimits): the least
// share in bits 0-7, the most in bits 8-15, each kPercentLimitUnknown when
// the controller's cache cannot say.
constexpr uint32_t kPercentLimitUnknown = 101;
constexpr uint32_t percent_least(uint32_t limits) { return limits & 0xFF; }
constexpr uint32_t percent_most(uint32_t limits) { return (limits >> 8) & 0xFF; }

// Answers of the drive configuration clear check (OV_CanClearPhysicalDriveCCM).
inline namespace ccm_code {
enum : uint32_t {
    kCCMNoController = 0,
    kCCMAllowed = 1,
    kCCMUnreadable = 2,
    kCCMUnsupported = 3,
    kCCMLocked = 4,
    kCCMNotClearable = 5,
    kCCMFirmwareActivation = 6,
    kCCMSEDOwned = 7,
};
}  // namespace ccm_code

// ---- LU cache words the editable logical-drive checks read.

// OV_ControllerSupportsLUCache: caching algorithm 2 (LU cache version 2),
// 256 KiB lines, and the supported line-size codes from bit 8 on.
constexpr uint32_t kLUCacheSupportsVersion2 = 0x8;
constexpr uint32_t kLUCacheSupportsLines256K = 0x400;
constexpr uint32_t kLUCacheSupportedLinesShift = 8;
constexpr uint32_t kLUCacheStripOf256KLines = 0x40000;  // the largest strip those lines allow
// OV_GetLogicalDriveLUCacheInfo bits 3-4 (the write policy), both set: write-back.
constexpr uint32_t kLUCacheInfoWriteBack = 0x18;
// The cache state (bits 0-7 of OV_GetLogicalDriveLUCacheStatusInfo): either
// of kLUCacheStateFlushed's bits leaves no dirty line behind; kLUCacheStateBusy
// alone (none of the flushed bits) is a cache at work; a cache drive takes a
// data drive only in one of kLUCacheStateAttachable's states.
constexpr uint32_t kLUCacheStateFlushed = 0x84;
constexpr uint32_t kLUCacheStateBusy = 0x20;
constexpr uint32_t kLUCacheStateAttachable = 0x1 | kLUCacheStateBusy;
// A write-back cache that still holds lines to flush.
constexpr bool lu_cache_unflushed(uint32_t state, uint32_t info) {
    return (info & kLUCacheInfoWriteBack) == kLUCacheInfoWriteBack && (state & kLUCacheStateFlushed) == 0;
}
constexpr bool lu_cache_busy(uint32_t state) {
    return (state & (kLUCacheStateFlushed | kLUCacheStateBusy)) == kLUCacheStateBusy;
}
static_assert((kLUCacheStateFlushed | kLUCacheStateBusy) == 0xA4);

// ---- Drive words the editable logical-drive checks and acts read.

// Rapid parity initialization also for levels without parity: bit 0 of byte 3
// of the background feature page, or without feature pages this bit of
// dwExtraControllerFlags.
constexpr uint8_t kBackgroundRapidInitializationAnyLevel = 0x1;
constexpr uint32_t kExtraRapidInitializationAnyLevel = 1u << 18;

}  // namespace kv
