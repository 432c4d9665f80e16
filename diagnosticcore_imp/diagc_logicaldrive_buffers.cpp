// The logical-drive section: one table of messages, then the identify data,
// the current and original configuration, the complete status and the
// logical-unit cache buffers, each a field table.
#include <cstdio>

#include "diagc_logicaldrive.h"
#include "diagc_sections.h"
#include "korvn_cda.h"
#include "korvn_words.h"

namespace kv::diag {
namespace {

// These macros build one row of a field table. T is not a parameter: it is the alias declared in
// the namespace where the macro is used, so a row put in the wrong namespace either fails to
// compile or takes its place from another layout.
#define KV_INT(field) {KV_ROW(T, field), .kind = Kind::kInteger}
#define KV_TEXT(field) {KV_ROW(T, field), .kind = Kind::kText}
#define KV_RAW(field) {KV_ROW(T, field), .kind = Kind::kRaw}
// For arrays of 16-bit values: raw bytes again, but with an element size of 2 instead of the
// default.
#define KV_WORDS(field) {KV_ROW(T, field), .kind = Kind::kRaw, .element = 2}
// For a field that holds an offset to data elsewhere in the buffer. The Located it points to says
// how to show that data and where its length is found, and must have static storage for the table
// to be constexpr.
#define KV_LOCATED(field, where) {KV_ROW(T, field), .kind = Kind::kLocated, .located = &(where)}

// The rows of each table name the fields of its layout T.

namespace params {
using T = DRIVE_PARAM_TABLE;
constexpr Field kFields[] = {
    KV_INT(wMaxCylinders),     KV_INT(bMaxHeads),    KV_INT(bTranslationSignature), KV_INT(bPhysSectorsPerTrack),
    KV_INT(wPreCompCylinder),  KV_INT(bMaxECCBurst), KV_INT(bDriveControl),         KV_INT(wMaxPhysicalCylinders),
    KV_INT(bMaxPhysicalHeads), KV_INT(wLandingZone), KV_INT(bSectorsPerTrack),      KV_INT(bChecksum),
};
// Shared by the identify and configuration tables, which both embed this layout and point here
// with a nested row. A change to its rows shows in both.
constexpr Section kSection{.label = "DRIVE_PARAM_TABLE", .size = sizeof(T), .fields = kFields};
}  // namespace params

namespace identify {
using T = IDENTIFY_LOGICAL_DRIVE;
// The nested row takes its place from the constant kIdentifyLogicalDriveParamTable and not from
// offsetof, so that constant has to follow any change of the layout.
constexpr Field kFields[] = {
    KV_INT(wBlockSize),
    KV_INT(dwBlocksOnVolume),
    {.offset = kIdentifyLogicalDriveParamTable, .name = "DRIVE_PARAM_TABLE", .kind = Kind::kNested,
     .nested = &params::kSection},
    KV_INT(bFaultToleranceMode),
    KV_INT(bBIOSDisableFlag),
    KV_INT(dwVolumeIdentifier),
    KV_TEXT(sVolumeLabel),
    KV_INT(qwBigBlocksInLogicalDrive),
    KV_RAW(bPage83Identifier),
};
}  // namespace identify

namespace config {
using T = LOGICAL_DRIVE_CONFIG;
// The extended maps count wMaximumPhysicalDevicesSupported drives, the order
// list wMaximumPhysicalDrivesPerLogicalUnit; both divided by 8.
constexpr Located kDriveMap{.as = Kind::kPdBitmap,
                            .count_at = offsetof(T, wMaximumPhysicalDevicesSupported),
                            .count_width = 2,
                            .divisor = 8};
// The length is read from a 2-byte count in the same buffer and divided by 8: a count of 64 gives
// 8 bytes. This list takes its count from a different field than the two drive maps, so the two
// descriptions cannot be merged.
constexpr Located kOrderList{.as = Kind::kRaw,
                             .count_at = offsetof(T, wMaximumPhysicalDrivesPerLogicalUnit),
                             .count_width = 2,
                             .divisor = 8};
// Used for the current configuration, for the original one, and by logical_drive_config for a
// buffer the caller supplies. Adding, removing or renaming a row changes the three alike.
constexpr Field kFields[] = {
    KV_INT(signature),
    KV_INT(wCPCPort),
    KV_INT(bDataDistributionMode),
    KV_INT(bSurfaceAnalysisControl),
    KV_INT(wPhysicalDrives),
    KV_INT(wAssignedDrives),
    KV_INT(wFaultToleranceMode),
    KV_INT(wDrivesConsumedForFaultTolerance),
    KV_INT(qwBigBlocksInLogicalDrive),
    KV_INT(wBlockSize),
    KV_INT(bMoreUnitFlags),
    KV_INT(bFastParityInitialization),
    KV_INT(bNumberOfParityGroups),
    {.offset = offsetof(T, driveParamTable), .name = "DRIVE_PARAM_TABLE", .kind = Kind::kNested,
     .nested = &params::kSection},
    KV_INT(dwDriveAssignmentMap),
    KV_INT(wDistribution),
    KV_INT(dwSpareAssignmentMap),
    KV_INT(bBreakUpFlags),
    KV_INT(bConfigurationFlags),
    KV_INT(dwOtherVolumeSignature),
    KV_INT(wOS),
    KV_INT(bControllerOrder),
    KV_INT(bAdditionalInfo),
    KV_INT(data_offset),
    KV_INT(bBackedOutWriteDrives),
    KV_INT(bParityDistributionMode),
    KV_INT(bParityShiftFactor),
    KV_INT(bBIOSDisableFlag),
    KV_INT(dwBlocksOnVolume),
    KV_INT(dwBlocksPerDrive),
    KV_INT(bConfigModMajorVer),
    KV_INT(bConfigModMinorVer),
    KV_INT(bGUIMajorVer),
    KV_INT(bGUIMinorVer),
    KV_INT(bGUIOptions),
    KV_INT(bLogicalDriveProperty),
    KV_INT(bLogicalDriveAlignment),
    KV_INT(dwBackupTimestamp),
    KV_RAW(bScratchPad),
    KV_RAW(pbBigDriveAssignmentMap),
    KV_RAW(pbBigSpareAssignmentMap),
    KV_INT(bSnapshotSourceVolume),
    KV_INT(bDriveTypeMixFlag),
    KV_INT(bSnapshotResourceVolumeFlag),
    KV_INT(bSnapshotRISCounter),
    KV_INT(wExtendedSnapshotSourceVolume),
    KV_INT(wOtherVolumeDriveNumber),
    KV_INT(qwExtendedOffsetToData),
    KV_INT(qwExtendedBlocksPerDrive),
    KV_LOCATED(wOffsetToExtendedDriveAssignmentMap, kDriveMap),
    KV_LOCATED(wOffsetToExtendedSpareAssignmentMap, kDriveMap),
    KV_LOCATED(wOffsetToExtendedPhysicalDriveOrderList, kOrderList),
    KV_INT(dwTotalStructureLength),
    KV_INT(wMaximumPhysicalDevicesSupported),
    KV_INT(wMaximumPhysicalDrivesPerLogicalUnit),
    KV_INT(dwFixedStructureLength),
    KV_INT(bLUCacheBits),
    KV_INT(bLUCacheState),
    KV_INT(bLUCacheNumberOfPrimaryUnits),
    KV_INT(wLUCacheOtherUnitNumber),
    KV_INT(bLUCacheCachingAlgorithm),
    KV_INT(bLUCacheWritePolicy),
    KV_INT(dwCacheLineSizeBlocks),
    KV_INT(bLUMaxWriteCmds),
    KV_INT(bLUMaxReadCmds),
    KV_RAW(bLUCacheAlgorithmDetails),
};
}  // namespace config

namespace status {
using T = LOGICAL_DRIVE_STATUS;
// M = wMaximumPhysicalDevicesSupported: the maps hold M / 8 bytes; the spare
// and remap tables and the rebuild percentages M bytes.
constexpr Located kDriveMap{.as = Kind::kPdBitmap,
                            .count_at = offsetof(T, wMaximumPhysicalDevicesSupported),
                            .count_width = 2,
                            .divisor = 8};
// The same length as kDriveMap, M / 8 bytes, but shown as plain bytes and not as a bitmap of
// physical drives. With M = 128 both cover 16 bytes.
constexpr Located kRawMap{.as = Kind::kRaw,
                          .count_at = offsetof(T, wMaximumPhysicalDevicesSupported),
                          .count_width = 2,
                          .divisor = 8};
// No divisor is set, so the count is taken as a number of bytes and the element size only groups
// them: M = 128 gives 128 bytes, shown as 64 words.
constexpr Located kWordTable{.as = Kind::kRaw,
                             .element = 2,
                             .count_at = offsetof(T, wMaximumPhysicalDevicesSupported),
                             .count_width = 2};
// One byte for each supported device, so M = 128 gives 128 bytes. It serves the rebuild
// percentages.
constexpr Located kByteTable{.as = Kind::kRaw,
                             .count_at = offsetof(T, wMaximumPhysicalDevicesSupported),
                             .count_width = 2};
// Bit numbers count from the lowest, so a flags byte of 0x2 stands for the second text alone and
// 0x3 for both.
constexpr Bit kManagedSEDBits[] = {
    {.bit = 0, .set = "Volume SED Secured"},
    {.bit = 1, .set = "Rekey/Unlock in Progress"},
};
constexpr BitTable kManagedSED{.form = RowForm::kValue, .bits = kManagedSEDBits};
// Several maps appear twice: as fixed arrays inside the structure (the pbBig and pwBig rows) and
// as offsets to extended copies whose length depends on the controller's M. The located rows can
// point past the fixed structure, which is why this table is run over the complete status and not
// over sizeof(T) bytes.
constexpr Field kFields[] = {
    KV_INT(bUnitStatus),
    KV_INT(dwDriveFailureMap),
    KV_INT(wMissingDriveCount),
    KV_RAW(bDriveErrorData),
    KV_RAW(bDRQTimeOutCount),
    KV_INT(dwBlocksLeftToRecover),
    KV_INT(bDriveRebuilding),
    KV_WORDS(wRemapCount),
    KV_INT(dwReplacementDriveMap),
    KV_INT(dwActiveSpareMap),
    KV_INT(bSpareStatus),
    KV_RAW(bSpareToReplaceMap),
    KV_INT(dwReplacedMarkedOKMap),
    KV_INT(bMediaExchanged),
    KV_INT(bCacheFailure),
    KV_INT(bExpandFailure),
    KV_INT(bUnitFlags),
    KV_RAW(pbBigDriveFailureMap),
    KV_WORDS(pwBigRemapCount),
    KV_RAW(pbBigReplacementDriveMap),
    KV_RAW(pbBigActiveSpareMap),
    KV_RAW(pbBigSpareToReplaceMap),
    KV_RAW(pbBigReplacedMarkedOKMap),
    KV_INT(bBigDriveRebuilding),
    KV_INT(qwBigBlocksLeftToRecover),
    KV_INT(wNeverAccessedLBAZonesMap),
    KV_INT(wUnwrittenLBAZonesMap),
    KV_INT(bSourceResourceVolumeFlag),
    KV_INT(bReplicaState),
    KV_INT(wExtendedDriveRebuilding),
    KV_LOCATED(wOffsetToExtendedDriveFailureMap, kDriveMap),
    KV_LOCATED(wOffsetToExtendedReplacementDriveMap, kDriveMap),
    KV_LOCATED(wOffsetToExtendedActiveSpareMap, kDriveMap),
    KV_LOCATED(wOffsetToExtendedReplacedMarkedOKMap, kRawMap),
    // These two span M bytes (M / 2 words), as the controller lays them out.
    KV_LOCATED(wOffsetToExtendedSpareToReplaceMap, kWordTable),
    KV_LOCATED(wOffsetToExtendedRemapCount, kWordTable),
    KV_LOCATED(wOffsetToDriveRebuildPercentage, kByteTable),
    KV_INT(wMaximumPhysicalDevicesSupported),
    KV_INT(dwTotalStructureLength),
    KV_LOCATED(wOffsetToExtendedRedundantPathFailureMap, kRawMap),
    KV_INT(bEncryptionFlags),
    KV_INT(bRedundantCablingFlags),
    KV_RAW(pbBigRedundantPathFailureMap),
    KV_INT(dwFixedStructureLength),
    KV_LOCATED(wOffsetToExtendedDriveOfflineMap, kRawMap),
    KV_INT(bSecondaryUnitStatus),
    KV_INT(bAdditionalEncryptionFlags),
    KV_INT(dwLogicalDriveStateBitField),
    {KV_ROW(T, bManagedSEDVolumeFlags),
     .kind = Kind::kBitTable,
     .bits = &kManagedSED},
};
}  // namespace status

namespace cache_stats {
using T = LU_CACHE_STATS;
// These rows are plain integers at fixed places. The table is used only when the controller
// supports the logical-unit cache, as is the one for LU_CACHE_SENSE.
constexpr Field kFields[] = {
    KV_INT(wValidDataLength),       KV_INT(bVersion),
    KV_INT(bCacheState),            KV_INT(dwDirtyCacheLines),
    KV_INT(qwReadCacheHits),        KV_INT(qwReadCacheMissDoLoad),
    KV_INT(qwReadCacheMissLoading), KV_INT(qwReadCacheMissSkip),
    KV_INT(qwWriteCacheHits),       KV_INT(qwWriteCacheMissDoLoad),
    KV_INT(qwWriteCacheMissLoading), KV_INT(qwWriteCacheMissSkip),
    KV_INT(dwLoadFailures),         KV_INT(qwReadCacheMissTotal),
    KV_INT(qwWriteCacheMissTotal),  KV_INT(qwReadCacheMissLocked),
    KV_INT(qwWriteCacheMissLocked), KV_INT(dwStartingDirtyCacheLines),
};
}  // namespace cache_stats

namespace cache_sense {
using T = LU_CACHE_SENSE;
constexpr Field kFields[] = {
    KV_INT(wValidDataLength),      KV_INT(bVersion),          KV_INT(bCachingAlgorithm),
    KV_INT(bWritePolicy),          KV_INT(wPrimaryLUN),       KV_INT(dwCacheLineSizeBlocks),
    KV_INT(bMaxWriteCommands),     KV_INT(bMaxReadCommands),  KV_INT(bRequestedWritePolicy),
    KV_INT(bWritePolicyReason),    KV_INT(bWarmDepth),
};
}  // namespace cache_sense

#undef KV_LOCATED
#undef KV_WORDS
#undef KV_RAW
#undef KV_TEXT
#undef KV_INT

// One buffer under its label, over a view of its real length.
void emit_buffer(PDIAG_REPORT r, const char* label, bool literal, uint32_t size, std::span<const Field> fields,
                 Bytes bytes) {
    // size is that of the layout, while bytes carries the length really held; they can differ for
    // the status buffer. The section is a local that merely refers to the label, the rows and the
    // bytes, so they have to outlive this call, and nothing may keep the section afterwards.
    const Section section{.label = label, .size = size, .fields = fields, .literal = literal};
    emit_section(r, section, bytes);
}

// Views an object in place, without a copy, so the bytes follow any later change to it. The length
// is the sizeof of the argument's own type: pass the record's member itself, since a pointer to it
// would give a view of the pointer.
template <class B>
Bytes bytes_of(const B& buffer) {
    return {reinterpret_cast<const uint8_t*>(&buffer), static_cast<uint32_t>(sizeof buffer)};
}


// ---- Messages

// What the messages of one logical drive test, read once.
struct Facts {
    // The handle is kept because some tests ask the library themselves instead of using a value
    // read beforehand.
    PCDA h;
    uint16_t ld;
    uint32_t status;   // status code, bits 0-7 of the status info
    uint16_t surface;  // surface status
    // Kept as the packed value; the test that needs the kind takes it out with kv::ld_basic_kind.
    uint32_t basic;
    // Points into the controller's own record and is not a copy, so Facts must not outlive the
    // handle, and the configuration has to be loaded before a test reads it.
    const LOGICAL_DRIVE_CONFIG* config;
    bool encryption;  // the controller supports encryption
    // Stays 0 when the controller does not support encryption. The tests that use it check the
    // encryption flag first.
    uint32_t encryption_info;
};

// One possible message: it is reported when holds returns true. holds is a plain function pointer,
// so its lambdas cannot capture and have to get what they need from Facts. This is what allows the
// table to be constexpr.
struct Message {
    bool (*holds)(const Facts& f);
    uint8_t severity;
    const char* text;
};

// Gives each status code a function of its own, as a function pointer has no room to carry the
// code. The whole code is compared, not single bits.
template <uint32_t kCode>
bool status_is(const Facts& f) {
    return f.status == kCode;
}

// The test is "greater than", so a major version of 20 raises no message and 21 does.
constexpr uint8_t kNewestKnownConfigVersion = 20;
constexpr uint8_t kHighStripCount = 0x1;     // bConfigurationFlags
constexpr uint8_t kHiddenFromHost = 0x2;     // bBIOSDisableFlag
// Covers two bits, and either of them is enough: 0x10, 0x20 and 0x30 all raise the media error
// message.
constexpr uint16_t kSurfaceMediaErrors = 0x30;
// Bits of the surface status, separate from the media error bits, so one status can raise both a
// media error and a parity message. They can be set together, and the two parity rows in kMessages
// settle which one counts.
constexpr uint16_t kParityQueued = 0x1, kParityIdle = 0x4, kParityRunning = 0x80;
constexpr uint32_t kBackgroundParity = 1;

// Background parity initialization applies to a logical drive that has not
// failed and is neither in nor queued for the offline kind.
bool background_parity(const Facts& f) {
    // The stored status is tested first, so the library is asked for the initialization type only
    // when none of the three codes has already ruled the drive out. Both background parity rows
    // call this, so the question can be asked twice for one drive.
    return f.status != kv::kLDStatusFailed && f.status != kv::kLDStatusRapidParityInitialization &&
           f.status != kv::kLDStatusParityInitializationQueued &&
           OV_GetLogicalDriveParityInitializationType(f.h, f.ld) == kBackgroundParity;
}

// The order of the rows is the order of the messages. The tests do not exclude one another: a
// hidden drive that is rebuilding gets the rebuilding message and then the hidden one. The
// status_is rows all look at the same code, so a drive gets the text for its current status, and a
// code without a row adds no message.
constexpr Message kMessages[] = {
    {.holds = [](const Facts& f) { return f.config->bConfigModMajorVer > kNewestKnownConfigVersion; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "This logical drive was configured with a newer version of the Array Configuration tools than is "
             "currently running. Please obtain a newer version of the Array Configuration tools to configure or "
             "diagnose this controller."},
    {.holds = status_is<kv::kLDStatusRapidParityInitialization>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: Offline rapid parity initialization is currently in progress on this logical "
             "drive. The logical drive will not be available to the operating system until the initialization "
             "process completes. Most operations on the logical drive will not be available while the "
             "initialization process is in progress."},
    {.holds = status_is<kv::kLDStatusParityInitializationQueued>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: Queued for offline parity initialization. The logical drive will not be "
             "available to the operating system until the initialization process completes. Most operations on "
             "the logical drive will not be available while the initialization is queued or in progress."},
    {.holds = status_is<kv::kLDStatusSCSIIDConflict>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: The logical drive is disabled from a SCSI ID conflict."},
    {.holds = status_is<kv::kLDStatusDriveImproperlyConnected>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: A physical drive is improperly connected. To correct this problem, check the "
             "data and power connections to the physical drive."},
    {.holds = status_is<kv::kLDStatusExpanding>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The current array controller is performing capacity expansion, extension, or "
             "migration on this logical drive."},
    {.holds = status_is<kv::kLDStatusFailed>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: This logical drive has failed and cannot be used. All data on this logical "
             "drive has been lost."},
    {.holds = status_is<kv::kLDStatusUnsupportedVolume>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: Logical volume is unsupported on this controller. Host access to this volume is "
             "denied. Volume may still be deleted/reconfigured with data loss."},
    {.holds = status_is<kv::kLDStatusOverheated>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: A hardware device has overheated."},
    {.holds = status_is<kv::kLDStatusOverheating>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: A hardware device is overheating."},
    {.holds = status_is<kv::kLDStatusInterimRecovery>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The current array controller has a bad or missing drive. This logical drive is "
             "operating in interim recovery mode with reduced performance and a further physical drive failure may "
             "result in data loss depending on the fault tolerance."},
    {.holds = status_is<kv::kLDStatusNotConfigured>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The logical drive is not configured."},
    {.holds = status_is<kv::kLDStatusNotYetAvailable>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The logical drive is not yet available."},
    {.holds = status_is<kv::kLDStatusEjected>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The logical drive is offline from being ejected."},
    {.holds = status_is<kv::kLDStatusEraseInProgress>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The logical drive is offline from having an erase in progress."},
    {.holds = status_is<kv::kLDStatusExpansionQueued>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The logical drive is queued for expansion"},
    {.holds = status_is<kv::kLDStatusRebuildQueued>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The logical drive is queued for rebuilding"},
    {.holds = status_is<kv::kLDStatusRebuilding>,
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: The array controller is rebuilding this logical drive"},
    {.holds = status_is<kv::kLDStatusWrongDriveReplaced>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: A physical drive has been incorrectly replaced. Return the original drive to "
             "its slot and replace the drive that failed."},
    {.holds = status_is<kv::kLDStatusEncryptionOff>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: This logical drive is offline. Encryption is turned off for the encrypted "
             "volume."},
    {.holds = status_is<kv::kLDStatusPlaintextRejected>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: Plaintext logical drive rejected in encryption mode."},
    {.holds = status_is<kv::kLDStatusEncrypting>,
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Performing encryption migration from plaintext to encrypted text."},
    {.holds = status_is<kv::kLDStatusRekeying>,
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Performing encryption rekey."},
    {.holds = status_is<kv::kLDStatusEncodeRequested>,
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Converting plaintext to encrypted text requested."},
    {.holds = status_is<kv::kLDStatusRekeyRequested>,
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Encryption rekey requested."},
    {.holds = status_is<kv::kLDStatusEncryptedKeyMissing>,
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Offline because it is encrypted and has no key."},
    {.holds = status_is<kv::kLDStatusSEDLocked>,
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Offline because it has locked SEDs."},
    {.holds = status_is<kv::kLDStatusSEDQualifying>,
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Offline because SED qualification is in progress."},
    {.holds = status_is<kv::kLDStatusSEDQualificationFailed>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: Offline because SED qualification failed."},
    {.holds = status_is<kv::kLDStatusSEDDataLocked>,
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Logical drive status: Offline because it is SED data locked."},
    {.holds = [](const Facts& f) { return (f.config->bConfigurationFlags & kHighStripCount) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Logical drive status: This logical drive has a high physical drive count as well as a high strip size "
             "value such that a controller lock up could occur. It is recommended that the stripe size be migrated "
             "to a lower value."},
    {.holds =
         [](const Facts& f) {
             // The path check runs only on controllers that support multiple paths, thanks to the
             // short circuit; swapping the operands would run it on the others too.
             return OV_ControllerSupportsMultiPath(f.h) && logical_drive_redundant_path_failed(f.h, f.ld);
         },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Redundant Path Failure: The logical drive is degraded due to the loss of a redundant path."},
    {.holds = [](const Facts& f) { return (f.config->bBIOSDisableFlag & kHiddenFromHost) != 0; },
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "This logical drive is hidden and not accessible from the operating system."},
    {.holds = [](const Facts& f) { return kv::ld_basic_kind(f.basic) == kv::kLDKindOrphanBackup; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "This logical drive is a backup drive whose primary drive cannot be matched. This may happen after "
             "settings are changed on the primary drive."},
    {.holds = [](const Facts& f) { return f.encryption && (f.encryption_info & kv::kLDEncryptionBit1); },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "The controller is waiting for an encryption key to unlock this encrypted logical drive."},
    {.holds =
         [](const Facts& f) { return f.encryption && kv::ld_volatile_keys(f.encryption_info) == kv::kLDVolatileOn; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "This logical drive is using a volatile key."},
    {.holds = [](const Facts& f) { return (f.surface & kSurfaceMediaErrors) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "This logical drive has Unrecoverable Media Errors Detected on Drives during previous Rebuild or "
             "Background Surface Analysis (ARM) scan. Errors will be fixed automatically when the sector(s) are "
             "overwritten. Backup and Restore are recommended."},
    {.holds =
         [](const Facts& f) {
             // In progress means that the running bit is set, whatever the other two say, or that
             // neither queued nor idle is set. So 0x80, 0x81 and 0x00 match, while 0x01, 0x04 and
             // 0x05 do not.
             return background_parity(f) &&
                    ((f.surface & kParityRunning) || !(f.surface & (kParityQueued | kParityIdle)));
         },
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Background parity initialization is currently in progress on this logical drive. "
             "When background parity initialization completes, the performance of the logical drive will improve."},
    {.holds =
         [](const Facts& f) {
             // Queued must be the only one of the three bits set: 0x01 matches, 0x05 and 0x81 do
             // not. Bits outside the mask are ignored, so 0x31 matches as well. No value satisfies
             // both this test and the one before, so the two messages cannot appear together.
             return background_parity(f) &&
                    (f.surface & (kParityQueued | kParityIdle | kParityRunning)) == kParityQueued;
         },
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Logical drive status: Background parity initialization is currently queued on this logical drive. "
             "Background parity initialization will start when I/O is performed on the drive. When background "
             "parity initialization completes, the performance of the logical drive will improve."},
};

}  // namespace

// Loads the drive's data, gathers what the tests need into one Facts, then walks kMessages. The
// caller must already have opened the list of messages; the report and the descriptor must not be
// null, as both are read before any check.
void logical_drive_messages(PDIAG_REPORT r, const _DC_device_descriptor* device) {
    PCDA h = r->controller_handle;
    const uint16_t ld = device->device_number;
    // Has to come before the record is indexed below: ld is used as an index into ld_record_list,
    // so the largest valid number is kMaxLogicalDrivesSupported - 1. A bad handle or number yields
    // no messages at all.
    if (!kv::cda_ok(h) || ld >= kMaxLogicalDrivesSupported) return;
    // These requests come first because config below points straight at the record's
    // configuration. Their results are not checked, so after a failed request the tests work on
    // whatever the record holds.
    OV_RequestSenseConfigurationBuffer(h, ld);
    OV_RequestSenseLogicalDriveStatusBuffer(h, ld);
    Facts f{.h = h,
            .ld = ld,
            .status = kv::ld_status_code(OV_GetLogicalDriveStatusInfo(h, ld)),
            .surface = OV_GetLogicalDriveSurfaceStatus(h, ld),
            .basic = OV_GetLogicalDriveBasicInfo(h, ld),
            .config = &h->ld_record_list[ld].sense_configuration,
            .encryption = OV_ControllerSupportsEncryption(h) != 0,
            .encryption_info = 0};
    // Asked only of controllers that support encryption; for the others the 0 set above stands.
    if (f.encryption) f.encryption_info = OV_GetLogicalDriveEncryptionInfo(h, ld);
    // Each test is run and its outcome handed over as 1 or 0. _DIAG_MESG drops the zeros before
    // touching the message record, so no filter is needed here.
    for (const Message& m : kMessages) _DIAG_MESG(r, device, m.holds(f) ? 1 : 0, m.severity, m.text);
}

// Emits the fields without a label or a section of its own, since the caller has already opened
// the buffer. This is the difference from emit_buffer.
void logical_drive_config(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, config::kFields, buffer); }

// Works in pairs: ask the library to load a buffer, then show the record's copy. Within a pair the
// order matters, as showing first would print the contents from before the request. The report
// must not be null, and its list of buffers must be open.
void logical_drive_buffers(PDIAG_REPORT r, uint16_t ld) {
    PCDA h = r->controller_handle;
    // The reference below is formed from ld, so the range check must stay ahead of it. When it
    // fails, the caller's list of buffers is left empty.
    if (!kv::cda_ok(h) || ld >= kMaxLogicalDrivesSupported) return;
    // A reference, so what the loaders write into the record is visible through it; a copy taken
    // here would show the state from before the requests.
    const LogicalDriveRecord& record = h->ld_record_list[ld];
    // The loaders' results are not looked at: the record's copies are shown as they stand.
    OV_RequestIdentifyLogicalDriveBuffer(h, ld);
    emit_buffer(r, "IDENTIFY_LOGICAL_DRIVE", false, sizeof(IDENTIFY_LOGICAL_DRIVE), identify::kFields,
                bytes_of(record.identify_logical_drive_buffer));
    OV_RequestSenseConfigurationBuffer(h, ld);
    emit_buffer(r, "LOGICAL_DRIVE_CONFIG", false, sizeof(LOGICAL_DRIVE_CONFIG), config::kFields,
                bytes_of(record.sense_configuration));
    // The same layout and rows as the current configuration, but read from another member of the
    // record. Its label is not the name of a layout, and it is the one call here that passes
    // literal as true.
    OV_RequestSenseOriginalConfigurationBuffer(h, ld);
    emit_buffer(r, "ORIG LOGICAL DRIVE CONFIG", true, sizeof(LOGICAL_DRIVE_CONFIG), config::kFields,
                bytes_of(record.original_configuration));
    // The complete status, however long the controller made it; its offsets
    // count only inside the bytes it holds.
    if (const Held whole = complete_logical_drive_status(h, ld, KV_SITE))
        emit_buffer(r, "LOGICAL_DRIVE_STATUS", false, sizeof(LOGICAL_DRIVE_STATUS), status::kFields,
                    {whole.data.get(), whole.size});
    // Without cache support neither of the two tables appears, not even an empty one, so a reader
    // of the report cannot count on finding them.
    if (OV_ControllerSupportsLUCache(h)) {
        OV_RequestLUCacheStatisticsBuffer(h, ld);
        emit_buffer(r, "LU_CACHE_STATS", false, sizeof(LU_CACHE_STATS), cache_stats::kFields,
                    bytes_of(record.lu_cache_stats));
        // The sense data has its own request and its own member in the record; loading the
        // statistics above does not stand in for it.
        OV_RequestLUCacheSenseBuffer(h, ld);
        emit_buffer(r, "LU_CACHE_SENSE", false, sizeof(LU_CACHE_SENSE), cache_sense::kFields,
                    bytes_of(record.lu_cache_sense));
    }
}

}  // namespace kv::diag
