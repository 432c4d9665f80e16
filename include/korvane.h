/* libkorvane storage API: controller data area, properties, capabilities,
 * configuration, encryption and operations. Usable from C and C++. */
#ifndef KORVANE_H
#define KORVANE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvane_bmic.h"
#include "korvane_export.h"
#include "syscore.h"

KV_EXTERN_C_BEGIN

/* The caller-allocated controller data area (OV_GetCDASize() bytes). */
typedef struct CONTROLLER_DATA_AREA CONTROLLER_DATA_AREA;
typedef CONTROLLER_DATA_AREA *PCDA;

/* ------------------------------------------------------------------------
 * Library start-up
 * ---------------------------------------------------------------------- */

KV_API void InitializeKorvane(void);
KV_API void UnInitializeKorvane(void);

/* ------------------------------------------------------------------------
 * Controller data area: lifecycle
 * ---------------------------------------------------------------------- */

/* Results of OV_InitializeCDA, OV_ReInitializeCDA and OV_ReenumerateCDA. */
enum { OV_CDA_READY = 1, OV_CDA_BAD_ARGUMENT = 4, OV_CDA_IDENTIFY_FAILED = 18, OV_CDA_UNSUPPORTED_CONTROLLER = 34 };

KV_API uint32_t OV_GetCDASize(void);
KV_API uint32_t OV_InitializeCDA(PCDA cda, const SC_DEVICE_DESCRIPTOR *controller);
KV_API uint32_t OV_ReInitializeCDA(PCDA cda);
KV_API uint32_t OV_ReenumerateCDA(PCDA cda);
KV_API uint32_t OV_UnInitializeCDA(PCDA cda);
KV_API void _OV_FreeCDABuffers(PCDA cda);
KV_API void _OV_FreeCDAPhysicalDriveBuffers(PCDA cda);
KV_API void _OV_FreeCDALogicalDriveBuffers(PCDA cda);
KV_API void _OV_FreeStorageEnclosureUBMInfo(void *ubm_info);
KV_API uint32_t _OV_InvalidatePDRecordIDPDBuffer(PCDA cda, uint32_t pd);
/* The controller descriptor copy the area holds; every command goes through it. */
KV_API SC_DEVICE_DESCRIPTOR *OV_GetControllerDeviceDescriptor(PCDA cda);

/* ------------------------------------------------------------------------
 * Controller commands: MCTP endpoint IDs, default labels
 * ---------------------------------------------------------------------- */

/* 1 success, 0 when the controller descriptor has no 2-byte endpoint-ID entry.
 * An endpoint ID of 0 means the controller is not reached on that medium. */
KV_API uint32_t OV_GetMCTPDeviceEndpointIDs(PCDA cda, uint8_t *pcie_eid, uint8_t *i2c_eid);
KV_API uint32_t OV_SetMCTPDeviceVDMEndpointID(PCDA cda, uint8_t pcie_eid);
KV_API uint32_t OV_SetMCTPDeviceI2CEndpointID(PCDA cda, uint8_t i2c_eid);
KV_API uint32_t OV_SetMCTPDeviceEndpointIDs(PCDA cda, uint8_t pcie_eid, uint8_t i2c_eid);
/* "Logical Drive <ld + 1>" into a zeroed buffer of at least 20 bytes; 1 or 0. */
KV_API uint32_t _OV_GetLogicalDriveDefaultLabel(uint16_t ld, char *buffer, uint32_t size);

/* ------------------------------------------------------------------------
 * Controller logs and maintenance commands
 * ---------------------------------------------------------------------- */

/* Whole logs are heap copies the caller frees with _OV_free; *size their
 * length. On failure null, with *size 0 (the size read when only the block
 * for it could not be had). */
KV_API void *OV_GetControllerLastCrashDump(PCDA cda, uint32_t *size);
KV_API uint32_t _OV_GetControllerLastCrashDumpSize(PCDA cda);
/* Reads `length` bytes of the crash dump from `offset`; 1 or 0. */
KV_API uint32_t _OV_GetControllerLastCrashDumpPart(PCDA cda, void *buffer, uint32_t length, uint32_t offset);
KV_API void *OV_GetControllerSerialOutputBuffer(PCDA cda, uint32_t *size);
/* Whole 188-byte events only: *size is cut to the last full event. */
KV_API void *OV_GetControllerPersistentEventLog(PCDA cda, uint32_t *size);
/* Next event after `previous` (null starts), null at the end. */
KV_API void *OV_EnumeratePersistentEventLogBuffer(void *log, uint32_t size, void *previous);
/* The token as terminated hexadecimal text; *size = 2n + 1. */
KV_API char *OV_GetControllerDebugToken(PCDA cda, uint32_t *size);
/* 1 when the platform's reset service accepted the request. */
KV_API uint32_t OV_ResetController(PCDA cda, uint32_t reset_kind);
KV_API uint32_t OV_ControllerPauseBackgroundActivity(PCDA cda, uint32_t flag);
KV_API uint32_t OV_ControllerResumeBackgroundActivity(PCDA cda);
/* Privileged: the command block goes to the controller as given, past every
 * check of this library, so only trusted callers may reach it. A request
 * without sense buffer gets one for the call. 1 when it executed. */
KV_API uint32_t OV_SendControllerSCSICommand(PCDA cda, scsi_request *request);
/* 1 allowed, 2 not applicable, 3 online activation in progress. */
KV_API uint32_t OV_CanRecoverCacheModule(PCDA cda);
KV_API uint32_t OV_RecoverCacheModule(PCDA cda);
/* 0 allowed, 0x4 unsupported, 0x2000 online activation in progress. */
KV_API uint64_t OV_CanOFASoftResetController(PCDA cda);
/* The online-activation result mask; 0x2 when the check refused. */
KV_API uint64_t OV_DoOFASoftResetController(PCDA cda);

/* ------------------------------------------------------------------------
 * Drive and logical-drive operations
 * ---------------------------------------------------------------------- */

/* The identification LED state of every drive, owned by the host until
 * OV_DestroyIdentificationLEDInfo; edits stay local until written. */
typedef struct IDENTIFICATION_LED_INFO IDENTIFICATION_LED_INFO;
KV_API IDENTIFICATION_LED_INFO *OV_GetIdentificationLEDInfo(PCDA cda);
KV_API uint32_t OV_GetRemainingIdentificationLEDDurationSeconds(IDENTIFICATION_LED_INFO *info);
/* Drives whose LED is lit; 0xFFFF starts and ends. */
KV_API uint16_t OV_EnumerateIdentificationLEDPhysicalDrives(IDENTIFICATION_LED_INFO *info, uint16_t previous);
/* Remaining seconds when the drive's LED is lit, else 0. */
KV_API uint32_t OV_GetPhysicalDriveIdentificationLEDStatus(IDENTIFICATION_LED_INFO *info, uint16_t pd);
KV_API void OV_SetPhysicalDriveIdentificationLEDStatus(IDENTIFICATION_LED_INFO *info, uint16_t pd, uint32_t on);
/* Every drive's LED follows its flag for `seconds` (0: a tenth of a second). */
KV_API uint32_t OV_WriteIdentificationLEDStatus(IDENTIFICATION_LED_INFO *info, uint32_t seconds);
KV_API void OV_DestroyIdentificationLEDInfo(IDENTIFICATION_LED_INFO *info);
/* 1 allowed; 2 no requery command; 3 invalid device; 4 online activation in progress. 0xFFFF: every device. */
KV_API uint32_t OV_CanRequeryPhysicalDevice(PCDA cda, uint32_t pd);
KV_API uint32_t OV_RequeryPhysicalDevice(PCDA cda, uint32_t pd);
/* 0 allowed; 1 invalid drive; 2 online activation in progress. */
KV_API uint32_t OV_CanDisablePhysicalDrive(PCDA cda, uint32_t pd);
KV_API uint32_t OV_DoDisablePhysicalDrive(PCDA cda, uint32_t pd);
/* 0 allowed; 1 no re-enable command; 2 online activation in progress; 3 invalid drive; 4 not disabled. */
KV_API uint32_t OV_CanReenablePhysicalDrive(PCDA cda, uint32_t pd);
/* 1 done; 2 (not 0) refused or failed. */
KV_API uint32_t OV_DoReenablePhysicalDrive(PCDA cda, uint32_t pd);
/* 0 allowed; 1 no security refresh; 2 online activation in progress; 3 no self-encrypting drives. */
KV_API uint32_t OV_CanRefreshAllPhysicalDrivesSecurityStatus(PCDA cda);
KV_API uint32_t OV_DoRefreshAllPhysicalDrivesSecurityStatus(PCDA cda);
/* 0 allowed; 1 invalid drive; 2 no security refresh; 3 online activation in progress; 4 not self-encrypting. */
KV_API uint32_t OV_CanRefreshPhysicalDriveSecurityStatus(PCDA cda, uint32_t pd);
KV_API uint32_t OV_DoRefreshPhysicalDriveSecurityStatus(PCDA cda, uint32_t pd);
KV_API uint32_t __OV_PerformPhysicalDriveSecurityStatusRefresh(PCDA cda, uint32_t pd);
/* Selector 1 or 2. 1 allowed; 2 bad selector; 3 no MNP statistics (or a drive above 255); 4 drive state refuses. */
KV_API uint32_t OV_CanResetPhysicalDriveMNPStatistics(PCDA cda, uint32_t pd, uint32_t selector);
KV_API uint32_t OV_DoResetPhysicalDriveMNPStatistics(PCDA cda, uint32_t pd, uint32_t selector);
/* 1 allowed (the failed status code); 2 not failed; 3 basic kind 4; 4, 5, 6 array or failure state;
 * 7, 9, 10 encryption state; 8 online activation in progress. */
KV_API uint32_t OV_CanEnableFailedLogicalDrive(PCDA cda, uint32_t ld);
KV_API uint32_t OV_DoEnableFailedLogicalDrive(PCDA cda, uint32_t ld);
/* Hides the logical drive from the host (or shows it again); 1 or 0. */
KV_API uint32_t _OV_HideLogicalDrive(PCDA cda, uint32_t ld);
KV_API uint32_t _OV_UnhideLogicalDrive(PCDA cda, uint32_t ld);

/* ------------------------------------------------------------------------
 * Shared utilities
 * ---------------------------------------------------------------------- */

/* Numbers to text; each returns the buffer (null for a null buffer). Base 2
 * needs up to 65 bytes. */
KV_API char *OV_ultoba(uint64_t value, char *buffer);
KV_API char *OV_ultooa(uint64_t value, char *buffer);
KV_API char *OV_ultoa(uint64_t value, char *buffer);
KV_API char *OV_ultoxa(uint64_t value, char *buffer);
KV_API char *OV_ltoa(int64_t value, char *buffer);

/* Two upper-case hex digits per byte, terminated. The Safe form does nothing
 * unless destination_size >= 2 * count + 1. */
KV_API char *OV_ConvertBufferToHexStringSafe(char *destination, uint32_t destination_size, const void *bytes,
                                             uint32_t count);
KV_API char *OV_ConvertBufferToHexString(char *destination, const void *bytes, uint32_t count);

/* Array identifiers: 0 A, 25 Z, 26 AA, ... */
KV_API char *OV_ConvertNumberToArrayIDSafe(char *buffer, uint32_t size, uint32_t number);
KV_API char *OV_ConvertNumberToArrayID(char *buffer, uint32_t number);

KV_API uint32_t OV_IsDigitString(const char *text);
KV_API int OV_stricmp(const char *a, const char *b);
KV_API int OV_strnicmp(const char *a, const char *b, uint32_t n);
/* 0xFFFFFFFF when nothing is found. */
KV_API uint32_t OV_find_first_of_safe(const char *text, uint32_t text_size, const char *set, uint32_t set_size,
                                      uint32_t start);
KV_API uint32_t OV_find_first_of(const char *text, const char *set, uint32_t start);

KV_API uint32_t OV_crc32(const void *bytes, uint32_t count);
KV_API uint8_t OV_crc8(const void *bytes, uint32_t count);
KV_API uint64_t OV_gcd(uint64_t a, uint64_t b);
KV_API uint64_t OV_lcm(uint64_t a, uint64_t b);
/* Keeps the first of every group of equal elements (compare returns 0), in
 * order; the others move behind them and *count shrinks. */
KV_API void OV_uniq(void *array, uint32_t *count, uint32_t element_size, int (*compare)(const void *, const void *));

KV_API uint32_t OV_IsHostLittleEndian(void);
KV_API uint16_t OV_SwapInt16Endianness(uint16_t value);
KV_API uint32_t OV_SwapInt32Endianness(uint32_t value);
KV_API uint64_t OV_SwapInt64Endianness(uint64_t value);
KV_API uint16_t OV_ConvertInt16ToLittleEndian(uint16_t value);
KV_API uint32_t OV_ConvertInt32ToLittleEndian(uint32_t value);
KV_API uint64_t OV_ConvertInt64ToLittleEndian(uint64_t value);
KV_API uint16_t OV_ConvertInt16ToBigEndian(uint16_t value);
KV_API uint32_t OV_ConvertInt32ToBigEndian(uint32_t value);
KV_API uint64_t OV_ConvertInt64ToBigEndian(uint64_t value);

/* The bytes as a hex table, last byte of each row first. */
KV_API void OV_print_table(FILE *stream, const void *bytes, uint32_t count);

/* ------------------------------------------------------------------------
 * Controller data area: controller buffer loaders
 * Cached loaders return the buffer's validity bit (1 loaded, 0 not loaded or
 * not supported). Heap readers return a buffer the caller frees with
 * _OV_free, or null.
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_RequestIdentifyControllerBuffer(PCDA cda);
KV_API uint32_t OV_RequestSenseControllerParametersBuffer(PCDA cda);
KV_API uint32_t OV_RequestSenseSubsystemParametersBuffer(PCDA cda);
KV_API uint32_t OV_RequestSenseCacheConfigStatusBuffer(PCDA cda);
KV_API uint32_t OV_RequestLUCacheRAMInfoBuffer(PCDA cda);
KV_API uint32_t OV_RequestGetPowerModeBuffer(PCDA cda);
KV_API uint32_t OV_RequestGetDefaultPowerModeBuffer(PCDA cda);
KV_API uint32_t OV_RequestSurfaceStatusBuffer(PCDA cda);
KV_API uint32_t OV_RequestEraseStatusBuffer(PCDA cda);
KV_API uint32_t OV_RequestSenseMNPStatusBuffer(PCDA cda);
KV_API uint32_t OV_RequestConnectorDefaultDiscoveryConfigurationBuffer(PCDA cda);
KV_API uint32_t OV_RequestSenseExpansionAbilityBuffer(PCDA cda);
KV_API uint32_t OV_RequestManufacturingData(PCDA cda);
KV_API uint32_t OV_RequestOnlineFirmwareActivationStatus(PCDA cda);
KV_API uint32_t OV_RequestOOBMessageInterfaceBuffer(PCDA cda);
KV_API uint32_t OV_RequestConnectorPendingDiscoveryConfigurationBuffer(PCDA cda);
KV_API uint32_t OV_RequestConnectorActiveDiscoveryConfigurationBuffer(PCDA cda);

/* Sub-command in bits 16-31 and the logical drive in bits 0-15 of the address. */
KV_API uint32_t _OV_RequestLUCacheInfoBuffer(PCDA cda, uint32_t ld, uint32_t subcommand, void *buffer, uint32_t size);
/* pd 0xFFFF asks for every drive. */
KV_API void *OV_GetEraseStatusBuffer(PCDA cda, uint16_t pd);
KV_API void *OV_RequestCompleteSurfaceStatusBuffer(PCDA cda);
KV_API void *_OV_GetCompleteSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld);
KV_API void *_OV_ReadSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld, uint32_t size);
KV_API void *OV_GetSenseSensorInfoBuffer(PCDA cda);
KV_API void *OV_GetSenseTemperatureSensorInfoBuffer(PCDA cda);
KV_API void *_OV_GetSenseSensorInfoBuffer(PCDA cda, uint32_t subcommand);
KV_API void *_OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer(PCDA cda);
KV_API void *_OV_ReadControllerNVMeMgmtDrivesBuffer(PCDA cda, uint32_t size);
KV_API void *OV_RequestSEPUBMBackplaneInfo(PCDA cda, uint32_t sep);
/* Fills 1,024 bytes. */
KV_API uint32_t OV_RequestNVMeSMARTData(PCDA cda, uint16_t pd, void *buffer);
KV_API uint32_t OV_RequestTotalBoardPower(PCDA cda, void *buffer, uint32_t size);

/* ------------------------------------------------------------------------
 * Controller data area: encryption, managed-SED and SPDM buffers
 * Cached loaders return their validity bit; the uncached readers clear the
 * caller's buffer and return 1 read, 0 not supported or failed.
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_RequestEncryptionBuffer(PCDA cda, uint32_t page, void *slot, uint32_t size, uint32_t bit);
KV_API uint32_t OV_RequestEncryptionPasswordRecoveryQuestion(PCDA cda);
KV_API uint32_t OV_RequestEncryptionBootPasswordStatus(PCDA cda);
KV_API uint32_t OV_RequestEncryptionKeyManagerStatus(PCDA cda);
KV_API uint32_t OV_RequestEncryptionRoleAttributes(PCDA cda);
KV_API uint32_t OV_RequestEncryptionServerName(PCDA cda);
KV_API uint32_t OV_RequestEncryptionIKekStatus(PCDA cda);
KV_API uint32_t OV_RequestEncryptionKekCacheAttributes(PCDA cda);
KV_API uint32_t OV_RequestEncryptionBootStatus(PCDA cda);
KV_API uint32_t OV_RequestEncryptionFeatures(PCDA cda);
KV_API uint32_t OV_RequestManagedSEDBuffer(PCDA cda, uint32_t page, void *slot, uint32_t size, uint32_t bit);
KV_API uint32_t OV_RequestManagedSEDStatus(PCDA cda);
KV_API uint32_t OV_RequestManagedSEDMasterKeyIdentifier(PCDA cda);
KV_API void _OV_RequestManagedSEDMasterKeyIdentifierExtended(PCDA cda);
KV_API uint32_t OV_RequestManagedSEDAdapterPasswordStatus(PCDA cda, void *buffer, uint32_t size);
/* 4 bytes. */
KV_API uint32_t OV_RequestCBEKMSStatus(PCDA cda, void *buffer);
/* 24, 4, 32,772 and 20 bytes. */
KV_API uint32_t OV_RequestSPDMControllerInfo(PCDA cda, void *buffer);
KV_API uint32_t OV_RequestSPDMSlotInfo(PCDA cda, uint8_t slot, void *buffer);
KV_API uint32_t OV_RequestSPDMCertificateChainInfo(PCDA cda, uint8_t slot, void *buffer);
KV_API uint32_t OV_RequestSPDMAuthorityKeyIdentifier(PCDA cda, void *buffer);

/* ------------------------------------------------------------------------
 * Controller data area: drive, enclosure and remote-volume records
 * Loaders return the record's validity bit (1 loaded, 0 not). Logical drives
 * 64 and above and physical drives 384 and above are refused.
 * ---------------------------------------------------------------------- */

/* One 3,072-byte identify reply of LUN 0. */
KV_API uint32_t OV_GetIdentifyPhysicalDriveBuffer(PCDA cda, uint16_t pd, void *buffer);
KV_API uint32_t OV_RequestIdentifyPhysicalDriveBuffer(PCDA cda, uint16_t pd);
/* 652 bytes. */
KV_API uint32_t OV_GetSenseConfigurationBuffer(PCDA cda, uint16_t ld, void *buffer);
KV_API uint32_t OV_RequestSenseConfigurationBuffer(PCDA cda, uint16_t ld);
KV_API uint32_t OV_RequestSenseOriginalConfigurationBuffer(PCDA cda, uint16_t ld);
KV_API uint32_t OV_RequestIdentifyLogicalDriveBuffer(PCDA cda, uint16_t ld);
/* 3,265 bytes. */
KV_API uint32_t OV_GetSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld, void *buffer);
KV_API uint32_t OV_RequestSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld);
KV_API uint32_t OV_RequestLUCacheStatisticsBuffer(PCDA cda, uint16_t ld);
KV_API uint32_t OV_RequestLUCacheSenseBuffer(PCDA cda, uint16_t ld);
KV_API uint32_t OV_RequestLogicalDriveDescriptors(PCDA cda);
KV_API uint32_t OV_RequestPhysicalDriveDescriptors(PCDA cda);
KV_API uint32_t OV_RequestStorageEnclosureInfo(PCDA cda);
KV_API uint32_t _OV_RequestSenseBusParametersBuffer(PCDA cda);
KV_API uint32_t OV_RequestRemoteVolumeRecords(PCDA cda);
/* This port has no storage volumes: always null. The volume descriptor of a
 * logical drive (freed with SC_DestroyDeviceDescriptor); a physical drive's
 * block of up to four volume descriptors and their count (each descriptor and
 * the block freed by the caller). */
KV_API SC_DEVICE_DESCRIPTOR *OV_RequestStorageVolumeDescriptorForLogicalDrive(PCDA cda, SC_DEVICE_LIST *list,
                                                                              uint16_t ld);
KV_API SC_DEVICE_DESCRIPTOR **OV_RequestStorageVolumeDescriptorForPhysicalDrive(PCDA cda, SC_DEVICE_LIST *list,
                                                                               uint16_t pd, uint32_t *count);
KV_API SC_DEVICE_LIST *OV_RequestStorageVolumeDescriptorList(PCDA cda);

/* The largest write-cache percent the controller allows; 255 unknown. */
KV_API uint32_t _OV_GetControllerMaxWriteCachePercent(PCDA cda, uint32_t mode);

/* ------------------------------------------------------------------------
 * Controller data area: feature pages
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_ControllerFeaturePagesSupported(PCDA cda);
/* 1 when the feature-page slots are usable (filled, or zeroed for a controller
 * without feature pages), 0 when the read failed. */
KV_API uint32_t OV_RequestFeaturePages(PCDA cda);

/* ------------------------------------------------------------------------
 * Capability queries the loaders consult (0 = not supported)
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_ControllerSupportsLUCache(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPowerModes(PCDA cda);
KV_API uint32_t OV_ControllerSupportsDefaultPowerMode(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPhysicalDriveErase(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSenseExpansionAbility(PCDA cda);
KV_API uint32_t OV_ControllerSupportsOnlineFirmwareActivation(PCDA cda);
KV_API uint32_t OV_GetControllerConnectorDiscoveryConfigurationSupport(PCDA cda);
KV_API uint32_t _OV_GetControllerOEMID(PCDA cda);

/* ------------------------------------------------------------------------
 * Capability queries (1 supported, 0 not, or the bit set / count named)
 * ---------------------------------------------------------------------- */

/* RAID codes of the capability queries, logical-drive properties and geometry. */
enum {
    OV_RAID_0 = 1,
    OV_RAID_1 = 2,
    OV_RAID_10 = 3,
    OV_RAID_5 = 4,
    OV_RAID_50 = 5,
    OV_RAID_6 = 6,
    OV_RAID_60 = 7,
    OV_RAID_1_NWAY = 8,
    OV_RAID_10_NWAY = 9,
    OV_RAID_UNRECOGNIZED = 255
};

/* Transformation bits the library adds to the controller's own. */
#define kControllerSupportsArrayDriveSwap 0x40000000u
#define kControllerSupportsLogicalDriveMove 0x80000000u

KV_API uint32_t _OV_ControllerSupportsPCIeSizeSettings(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsQueueDepthSetting(PCDA cda);
KV_API uint32_t OV_ControllerSupportsQueueDepth(PCDA cda);
KV_API uint32_t OV_ControllerSupportsTovrinHBAMode(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMixedMode(PCDA cda);
KV_API uint32_t OV_ControllerSupportsOPO(PCDA cda);
KV_API uint32_t OV_ControllerSupportsParityRAID(PCDA cda);
KV_API uint32_t OV_ControllerSupportsDPO(PCDA cda);
KV_API uint32_t OV_ControllerSupportsNWayRAID(PCDA cda);
KV_API uint32_t OV_ControllerSupportsRAIDLevel(PCDA cda, uint32_t raid_code);
KV_API uint32_t OV_ControllerSupportsIRP(PCDA cda);
KV_API uint32_t OV_ControllerSupportsRapidRebuild(PCDA cda);
KV_API uint32_t OV_ControllerSupportsRapidInitialization(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPhysicalDriveSanitize(PCDA cda);
KV_API uint32_t OV_ControllerSupportsLongConnectorNames(PCDA cda);
KV_API uint32_t OV_ControllerSupportsLongBoxConnectorName(PCDA cda);
KV_API uint32_t OV_ControllerSupportsBootConnectors(PCDA cda);
KV_API uint32_t OV_ControllerSupports2TBDrives(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPDInterface(PCDA cda, uint32_t interface_index);
KV_API uint32_t OV_ControllerSupportsMaxLogicalDriveCount(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMaxArrayCount(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMaxPhysicalDriveCount(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMaxPhysicalDrivesPerLogicalDriveCount(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMaxSpareDriveCount(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPowerModeNone(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPowerModeMin(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPowerModeBalanced(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPowerModeMax(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPSS(PCDA cda);
KV_API uint32_t OV_ControllerSupportsNBWC(PCDA cda);
KV_API uint32_t OV_ControllerSupportsWaitForCacheRoom(PCDA cda);
KV_API uint32_t OV_ControllerSupportsBackupPowerSourceInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsGreenBackupInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsCarrierAuthentication(PCDA cda);
KV_API uint32_t OV_ControllerSupportsIOBypass(PCDA cda);
KV_API uint32_t OV_ControllerSupportsIOAccelAdvancedWrites(PCDA cda);
KV_API uint32_t OV_ControllerSupportsFLS(PCDA cda);
KV_API uint32_t OV_ControllerSupportsExpanderMinimumScanDuration(PCDA cda);
KV_API uint32_t OV_ControllerSupportsEncryption(PCDA cda);
KV_API uint32_t OV_ControllerSupportsRequeryCommand(PCDA cda);
/* Bit set: 0 PBSI set, 1 PBSI get, 2 MCTP get, 3 MCTP set route, 4 switch interface. */
KV_API uint32_t OV_ControllerSupportsOOBCommands(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMaxPSSCount(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSurvivalPowerMode(PCDA cda);
KV_API uint32_t OV_ControllerSupportsWCBT(PCDA cda);
/* Erase patterns: 0x1, 0x2, 0x4 overwrite, 0x8 sanitize overwrite, 0x20
 * sanitize block erase, 0x80 sanitize crypto erase, each with a companion bit
 * (0x10, 0x40, 0x100) for drives reporting bit 4, and 0x8000. */
KV_API uint32_t OV_PhysicalDriveSupportsErasePattern(PCDA cda, uint16_t pd);
/* Bits 0-1 of the SATA drive's bSanitizePolicy; 0 otherwise. */
KV_API uint32_t OV_PhysicalDriveSupportsSanitizeLock(PCDA cda, uint16_t pd);
KV_API uint32_t OV_ControllerSupportsPCIBusType(PCDA cda, uint32_t bus_type);
/* Low word internal, high word external: default rate | supported rates << 8. */
KV_API uint64_t OV_ControllerSupportsPCIeRates(PCDA cda);
/* Maximum drives in bits 0-7, minimum in bits 8-15. */
KV_API uint32_t OV_GetMinMaxPDForRAIDLevel(PCDA cda, uint32_t raid_code);
/* Property 255 is the whole controller descriptor. */
KV_API uint32_t OV_GetControllerSystemPropertySize(PCDA cda, uint8_t id);
KV_API uint32_t OV_GetControllerSystemProperty(PCDA cda, uint8_t id, void *buffer, uint32_t size);
KV_API uint32_t OV_ControllerSupportsDriveWriteCache(PCDA cda);
KV_API uint32_t OV_ControllerSupportsDriveWriteCacheForAllDrives(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(PCDA cda);

KV_API uint32_t OV_ControllerSupportsClearConfigurationBMIC(PCDA cda);
KV_API uint32_t OV_ControllerSupportsAutoReplaceSpares(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPredictiveSpareRebuild(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSplitMirrorBackup(PCDA cda);
KV_API uint32_t OV_ControllerSupportsResyncAndRollback(PCDA cda);
KV_API uint32_t OV_ControllerIsSoftwareRAID(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsExtendedDriveMap(PCDA cda);
KV_API uint32_t OV_ControllerSupportsFamilyID(PCDA cda);
/* Bytes. */
KV_API uint64_t OV_GetControllerTransformationMemorySize(PCDA cda);
KV_API uint32_t OV_ControllerSupportsAdvancedCapacityExpansion(PCDA cda);
KV_API uint32_t OV_ControllerSupportsTransformations(PCDA cda);
KV_API uint32_t OV_ControllerSupportsHealArray(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMissingDrives(PCDA cda);
/* Bits 0-7 the default rate code, bits 8-15 one bit per supported rate code. */
KV_API uint32_t OV_ControllerSupportsPhyRates(PCDA cda);
KV_API uint32_t OV_ControllerSupportsNotifyOnAnyBroadcast(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPCIeRelaxedOrdering(PCDA cda);
/* mode 0 RAID, 1 HBA, 2 Mixed. */
KV_API uint32_t _OV_AnyConnectorSupportsOperatingMode(PCDA cda, uint32_t mode);
KV_API uint32_t _OV_PhysicalDriveSupportsWearGauge(PCDA cda, uint16_t pd);
KV_API uint32_t OV_ControllerSupportsConfigurableLUCacheLineSize(PCDA cda);
/* policy 2 write-through, 3 write-back. */
KV_API uint32_t OV_ControllerSupportsLUCacheRAIDPolicy(PCDA cda, uint32_t raid_code, uint32_t policy);
KV_API uint32_t OV_ControllerSupportsSanitizeLock(PCDA cda);
/* Bit 0 4Kn RAID, bit 1 NVMe RAID. */
KV_API uint32_t OV_ControllerSupportsAdditionalRAIDInfo(PCDA cda);
/* Bytes. kind 1 safe full stripe, 2 largest strip, 3-5 largest RAID 0/1, 5, 6
 * strip, 6-8 smallest strip (any, RAID 0/1, parity), 9 largest NVMe strip,
 * 10-13 LU cache largest stripe, largest strip, smallest stripe, smallest
 * strip; 0 for any other kind. */
KV_API uint32_t OV_GetControllerStripSizeSupport(PCDA cda, uint32_t kind);
KV_API uint32_t OV_ControllerSupportsNVMe(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPersistentKeyCache(PCDA cda);
/* Bits 0-31 the first key-cache range, 32-63 the second. */
KV_API uint64_t OV_ControllerEncryptionKeyCacheSupport(PCDA cda);
KV_API uint32_t OV_ControllerSupportsKeyManagerConversion(PCDA cda);
KV_API uint32_t OV_ControllerSupportsEncryptionFeatureBreakout(PCDA cda);
/* Bit n = encryption feature n. */
KV_API uint64_t OV_GetControllerEncryptionEnabledFeatures(PCDA cda);
KV_API uint32_t OV_ControllerSupportsCacheOperations(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPreviousCacheRatioSettings(PCDA cda);
KV_API uint32_t OV_ControllerSupportsOFASoftReset(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSED(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSEDSecurityRefresh(PCDA cda);
/* Bit 0 managed SED, 1 local, 2 remote, 3 remote rekey, 4 adapter password. */
KV_API uint32_t OV_ControllerSupportsSEDEncryption(PCDA cda);
KV_API uint32_t OV_ControllerSupportsRebootReasons(PCDA cda);
KV_API uint32_t OV_GetControllerSPDMCertificateSupport(PCDA cda);
KV_API uint32_t OV_ControllerSupportsGetSEPBackplaneUBMInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsGetPhysicalDevicePCIeInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsDebugToken(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsFullLengthDeviceModel(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsOEMExtendedDriveData(PCDA cda);
KV_API uint32_t OV_PhysicalDriveSupportsOEMExtendedDriveData(PCDA cda, uint16_t pd);
KV_API uint32_t OV_ControllerFlashOnce(PCDA cda);
KV_API uint32_t OV_ControllerSupportsPersistentEventLog(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsUBMProgrammingCapability(PCDA cda);
KV_API uint32_t OV_ControllerSupportsReenablePhysicaldrive(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSettingPersistentEventLogPolicy(PCDA cda);
KV_API uint32_t OV_ControllerSupportsConnectorActivePhyMap(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsHWSecurityUpdateVerification(PCDA cda);
KV_API uint32_t OV_GetControllerSupportFlags(PCDA cda);
KV_API uint32_t OV_ControllerSupportsInconsistencyEventNotification(PCDA cda);
KV_API uint32_t OV_ControllerSupportsHardwareMinorRevision(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMaxReadRequestSize(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMaxPayloadSize(PCDA cda);
KV_API uint32_t OV_ControllerSupportsUEFIKMS(PCDA cda);
KV_API uint32_t _OV_ControllerSupportsUBMFlashInChunks(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSurfaceAnalysisInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsUEFIDriverHealthReporting(PCDA cda);
KV_API uint32_t OV_ControllerSupportsSparesSpinPolicy(PCDA cda);
KV_API uint32_t OV_ControllerSupportsNVMeSMARTData(PCDA cda);
KV_API uint32_t OV_ControllerSupportsNANDFlashTypeInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsNORFlashTypeInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsDriveFormFactor(PCDA cda);
/* Bit 0 get, bit 1 add, bit 2 remove managed NVMe drives. */
KV_API uint32_t OV_ControllerSupportsManagedNVMeDriveInfo(PCDA cda);
KV_API uint32_t OV_ControllerSupportsMultiPath(PCDA cda);

/* ------------------------------------------------------------------------
 * Controller mode word and connector counts
 * ---------------------------------------------------------------------- */

/* Bits 0-2 current mode, 3-5 pending mode (1 unknown, 2 RAID, 3 HBA, 4 Mixed),
 * bit 6 HBA, bit 7 TovrinHBA, bit 8 mixed mode supported. */
KV_API uint32_t OV_GetControllerModeInfo(PCDA cda);
KV_API uint32_t OV_ControllerCurrentModeIsUnknown(PCDA cda);
KV_API uint32_t OV_ControllerCurrentModeIsRAID(PCDA cda);
KV_API uint32_t OV_ControllerCurrentModeIsHBA(PCDA cda);
KV_API uint32_t OV_ControllerCurrentModeIsMixed(PCDA cda);
KV_API uint32_t OV_ControllerPendingModeIsUnknown(PCDA cda);
KV_API uint32_t OV_ControllerPendingModeIsRAID(PCDA cda);
KV_API uint32_t OV_ControllerPendingModeIsHBA(PCDA cda);
KV_API uint32_t OV_ControllerPendingModeIsMixed(PCDA cda);
/* Internal count | external count << 8. */
KV_API uint32_t OV_GetControllerConnectorCounts(PCDA cda);
KV_API uint16_t OV_GetControllerInternalConnectorCount(PCDA cda);
KV_API uint16_t OV_GetControllerExternalConnectorCount(PCDA cda);
KV_API uint16_t OV_GetControllerTotalConnectorCount(PCDA cda);
KV_API uint32_t OV_GetPCIeGen(PCDA cda);
/* power_mode_info: bits 0-1 current mode (1 minimum, 2 balanced, 3 maximum),
 * 2-3 pending mode (4, 8, 12), 4-10 warnings, 11-13 supported minimum,
 * balanced, maximum, 14-15 default mode; 0 when no mode is supported. The Ex
 * word adds bit 16 for warning bit 7. */
KV_API uint32_t OV_GetPowerModeInformation(PCDA cda);
KV_API uint32_t OV_GetPowerModeInformationEx(PCDA cda);
/* Precedence 1 primary, 2 secondary: the boot volume's unique ID as 32
 * hexadecimal digits (size must exceed 32); empty when none is known. */
KV_API char *OV_GetControllerBootVolumeID(PCDA cda, uint32_t precedence, char *buffer, uint32_t size);
KV_API char *OV_GetControllerFirmwareVersion(PCDA cda, char *buffer, uint32_t size);

/* ------------------------------------------------------------------------
 * Connectors
 * ---------------------------------------------------------------------- */

#define kInvalidConnectorNumber 255u
#define kInvalidConnectorIndex 0xFFFFu

/* Connector modes of the record: */
enum {
    OV_CONNECTOR_MODE_RAID = 0,
    OV_CONNECTOR_MODE_HBA = 1,
    OV_CONNECTOR_MODE_MIXED = 2,
    OV_CONNECTOR_MODE_UNKNOWN = 3
};

typedef struct CONNECTOR_INFO {
    uint32_t external;
    uint32_t boot_connector;
    uint64_t controller_phy_map;
    uint8_t sas_address[8];
    uint8_t connector_number;
    char name[9];
    uint8_t current_mode;
    uint8_t pending_mode;
    uint32_t raid_mode_supported;
    uint32_t hba_mode_supported;
    uint32_t mixed_mode_supported;
    uint32_t highest_phy_rate; /* SAS link-rate code */
    uint64_t active_phy_map;
    uint32_t active_phy_map_valid;
    uint8_t highest_pcie_rate;
    uint8_t pending_pcie_rate;
} CONNECTOR_INFO;

typedef struct CONNECTOR_DISCOVERY_CONFIGURATION {
    uint8_t discovery_protocol; /* 0, 1, 2, 6, 7 or 255 */
    uint8_t direct_attach_target_count;
} CONNECTOR_DISCOVERY_CONFIGURATION;

/* Connector indexes: internal connectors first. */
KV_API uint32_t OV_GetControllerConnectorInfo(PCDA cda, uint16_t connector_index, CONNECTOR_INFO *info);
KV_API uint32_t OV_ConnectorCurrentModeIsRAID(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorCurrentModeIsHBA(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorCurrentModeIsMixed(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorCurrentModeIsUnknown(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorPendingModeIsRAID(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorPendingModeIsHBA(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorPendingModeIsMixed(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorPendingModeIsUnknown(PCDA cda, uint16_t connector_index);
KV_API uint32_t OV_ConnectorIsBootConnector(PCDA cda, uint16_t connector_index);
KV_API uint8_t OV_GetConnectorPhyCount(PCDA cda, uint16_t connector_index);
KV_API uint16_t _OV_GetConnectorIndexFromNumber(PCDA cda, uint8_t connector_number);
KV_API uint8_t _OV_GetConnectorNumberFromIndex(PCDA cda, uint16_t connector_index);
KV_API uint16_t OV_GetConnectorIndexOfPhysicalDrive(PCDA cda, uint16_t pd);
KV_API uint16_t OV_GetPhysicalDriveConnectorIndex(PCDA cda, uint16_t pd);
/* Bit n: discovery protocol n allowed. */
KV_API uint32_t OV_GetConnectorDiscoveryProtocolSupport(PCDA cda, uint16_t connector_index);
/* Bit 0 x1, bit 1 x2, bit 2 x4. */
KV_API uint32_t _OV_GetConnectorAllowedLinkWidths(PCDA cda);
/* 0 filled, 1 null result, 2 not supported, 3 invalid connector number,
 * 4 configuration unreadable. */
KV_API uint32_t OV_GetConnectorDefaultDiscoveryConfiguration(PCDA cda, uint16_t connector_index,
                                                             CONNECTOR_DISCOVERY_CONFIGURATION *result);
KV_API uint32_t OV_GetConnectorPendingDiscoveryConfiguration(PCDA cda, uint16_t connector_index,
                                                             CONNECTOR_DISCOVERY_CONFIGURATION *result);
KV_API uint32_t OV_GetConnectorActiveDiscoveryConfiguration(PCDA cda, uint16_t connector_index,
                                                            CONNECTOR_DISCOVERY_CONFIGURATION *result);
/* kind 0 negotiated logical, 1 negotiated physical, 2 highest rate: tenths of
 * Gbps in bits 16-31 with bit 0 set, or 0. */
KV_API uint32_t OV_GetConnectorAggregateSpeedGbps(PCDA cda, uint16_t connector_index, uint32_t kind);
/* Bit set of target counts 1, 2, 4, 8. */
KV_API uint32_t OV_GetConnectorDirectAttachTargetCountSupport(PCDA cda, uint16_t connector_index);

/* ------------------------------------------------------------------------
 * Buffer updates: a ...ForUpdate function hands out a heap buffer (read
 * from the controller or zeroed); its writer sends it, frees it on every
 * path and drops the cached buffers the write changed. 1 written, 0 not.
 * ---------------------------------------------------------------------- */

KV_API void *OV_GetControllerParametersBufferForUpdate(PCDA cda);
KV_API uint32_t OV_UpdateControllerParameters(PCDA cda, void *buffer);
KV_API void *OV_GetControllerSurvivalPowerModeBufferForUpdate(void);
KV_API uint32_t OV_UpdateControllerSurvivalPowerMode(PCDA cda, void *buffer);
KV_API void *OV_GetSurfaceStatusBufferForUpdate(void);
KV_API uint32_t OV_UpdateSurfaceStatus(PCDA cda, void *buffer);
KV_API void *OV_GetMNPDelayBufferForUpdate(void);
KV_API uint32_t OV_UpdateMNPDelay(PCDA cda, void *buffer);
KV_API void *OV_GetCacheConfigStatusBufferForUpdate(PCDA cda);
KV_API uint32_t OV_UpdateCacheConfigStatus(PCDA cda, void *buffer);
/* 652-byte LOGICAL_DRIVE_CONFIG; a CHECK CONDITION answer is a failure. */
KV_API void *OV_GetLogicalDriveConfigurationBufferForUpdate(PCDA cda, uint16_t ld);
KV_API uint32_t OV_SetConfiguration(PCDA cda, uint16_t ld, void *buffer);
KV_API uint32_t OV_ChangeConfiguration(PCDA cda, uint16_t ld, void *buffer);
KV_API uint32_t OV_JoinSplitMirror(PCDA cda, uint16_t ld, void *buffer);
KV_API void *OV_GetLabelLogicalDriveBufferForUpdate(void);
KV_API uint32_t OV_LabelLogicalDrive(PCDA cda, uint16_t ld, void *buffer);
KV_API void *OV_RequestLUCacheConfigurationForUpdate(PCDA cda, uint16_t ld);
KV_API uint32_t OV_CreateLUCache(PCDA cda, uint16_t ld, void *buffer);
KV_API uint32_t OV_ModifyLUCache(PCDA cda, uint16_t ld, void *buffer);
KV_API uint32_t OV_ForceDestoryLUCache(PCDA cda, uint16_t ld, void *buffer);
KV_API void *OV_RequestI2ConfigurationForUpdate(PCDA cda);
KV_API uint32_t OV_SetI2Configuration(PCDA cda, void *buffer);
KV_API void *OV_RequestOOBMessageInterfaceForUpdate(PCDA cda);
KV_API uint32_t OV_SetOOBMessageInterface(PCDA cda, void *buffer);
/* The 98-byte pending discovery configuration; the caller keeps its buffer. */
KV_API uint32_t OV_SetConnectorDiscoveryConfigurationBuffer(PCDA cda, const void *buffer);
/* Announce non-zero: the host is told of the change afterwards. */
KV_API uint32_t OV_ClearConfiguration(PCDA cda, uint32_t first_word, uint32_t second_word, uint32_t announce);
/* Heap MIRROR_DRIVE_PAIR_INFO (at least 1,292 bytes; u32 total length at 516), or null. */
KV_API void *OV_GetMirrorPairInfo(PCDA cda, uint16_t ld);

/* ------------------------------------------------------------------------
 * Physical drives
 * ---------------------------------------------------------------------- */

/* 1 when the drive's identify data loads and it may take part in a configuration. */
KV_API uint32_t _OV_IsPhysicalDriveSupportedForConfig(PCDA cda, uint16_t pd);
/* Bits 0-1 severity (3 failed), 2 attention, then the drive's conditions
 * (0x800 predictive failure, 0x20000 host exposed, 0x80000 not supported for
 * configuration, ...); 0x107 when the configuration or the drive's identify
 * data cannot be loaded, 0 when nothing is to be reported. */
KV_API uint32_t OV_GetPhysicalDriveStatusInfo(PCDA cda, uint16_t pd);
/* Bits: 0x1 SAS, 0x2 SATA, 0x4 NVMe, 0x8 other drive kind, 0x10 solid state,
 * 0x20 rotating, 0x80 present in the configuration, 0x100/0x200/0x400 shingled
 * kinds, 0x800 boot connector, 0x1000 enclosure map, 0x2000 multi-LUN; 0 when
 * the identify data or the array configuration cannot be loaded. */
KV_API uint32_t OV_GetPhysicalDriveBasicInfo(PCDA cda, uint16_t pd);
/* The phy's bPHYConnectedDeviceType (7: the controller), 255 for none, a
 * bad phy number or a drive without identify data. */
KV_API uint32_t _OV_GetPhysicalDevicePhyConnectedDeviceType(PCDA cda, uint16_t pd, uint16_t phy_number);
/* Bits 0-7 negotiated physical, 8-15 negotiated logical, 16-23 highest link
 * rate code, 28-31 encoding (1 SAS/SATA, 2 NVMe); phy 0xFFFE takes the first
 * phy with a rate code 8-12 per field. 0 without identify data. */
KV_API uint32_t OV_GetPhysicalDevicePhyLinkRate(PCDA cda, uint16_t pd, uint16_t phy_number);

/* ------------------------------------------------------------------------
 * Arrays, logical drives and storage enclosures
 * Enumerators take the previous value and return the next; 0xFFFF starts and
 * ends a walk. Arrays are numbered in the order the configuration built them.
 * ---------------------------------------------------------------------- */

/* Builds the arrays from the logical drives once per cache generation; 1 built. */
KV_API uint32_t OV_RequestArrayConfigurationInformation(PCDA cda);
/* Array types as mask bits: 0x1 data, 0x2 LU cache, 0x10 split-mirror primary,
 * 0x20 split-mirror backup, 0x40 backup whose primary is missing; 0xFF every array. */
KV_API uint16_t OV_EnumerateArrays(PCDA cda, uint8_t type_mask, uint16_t previous);
KV_API uint16_t OV_EnumerateAllArrays(PCDA cda, uint16_t previous);
/* Logical drives of the array in data-offset order. */
KV_API uint16_t OV_EnumerateArrayLogicalDrives(PCDA cda, uint16_t array, uint16_t previous);
/* Data, spare and replaced drives of the array. */
KV_API uint16_t OV_EnumerateArrayPhysicalDrives(PCDA cda, uint16_t array, uint16_t previous);
/* Bits 0-7 data drives + missing drives, 8-15 spares, 16-23 replaced drives,
 * 24-31 failed drives + missing drives (each modulo 256). */
KV_API uint32_t OV_GetArrayPhysicalDriveCounts(PCDA cda, uint16_t array);
/* 1 available, 2 data, 3 auto-replace spare, 4 dedicated spare, 5 active spare,
 * 6 no longer a data drive of its logical drive, 7 LU cache data, 8 HBA, 9 will
 * be HBA, 10 not supported for configuration; 0 unknown. */
enum {
    OV_PD_USAGE_UNKNOWN = 0,
    OV_PD_USAGE_AVAILABLE = 1,
    OV_PD_USAGE_DATA = 2,
    OV_PD_USAGE_AUTO_REPLACE_SPARE = 3,
    OV_PD_USAGE_DEDICATED_SPARE = 4,
    OV_PD_USAGE_ACTIVE_SPARE = 5,
    OV_PD_USAGE_REMOVED_DATA = 6,
    OV_PD_USAGE_LU_CACHE_DATA = 7,
    OV_PD_USAGE_HBA = 8,
    OV_PD_USAGE_PENDING_HBA = 9,
    OV_PD_USAGE_NOT_CONFIGURABLE = 10
};
KV_API uint32_t OV_GetPhysicalDriveUsageInfo(PCDA cda, uint16_t pd);
KV_API uint16_t OV_EnumerateControllerLogicalDrives(PCDA cda, uint16_t previous);
/* Bits 0-7 the status code (0 OK, 1 failed, 3 interim recovery, 5 rebuilding,
 * 15 erasing, 20 encrypted without its key, ...), 0x100 expansion failed,
 * 0x200 media exchanged; 0 for a logical drive that is not configured. */
KV_API uint32_t OV_GetLogicalDriveStatusInfo(PCDA cda, uint16_t ld);
KV_API uint16_t OV_EnumerateControllerStorageEnclosures(PCDA cda, uint16_t previous);
/* Non-disk devices: numbers set in the controller's extended non-disk map. */
KV_API uint16_t OV_EnumerateControllerPhysicalDevices(PCDA cda, uint16_t previous);
/* Present disk drives and non-disk devices, below 384. */
KV_API uint16_t OV_EnumerateControllerAllPhysicalDevices(PCDA cda, uint16_t previous);

/* ------------------------------------------------------------------------
 * Array and logical-drive properties
 * Progress values: percent 0-100, 101 no progress available; parity
 * initialization also gives 100 complete and 102 (from the surface status).
 * ---------------------------------------------------------------------- */

enum {
    OV_ARRAY_TYPE_NONE = 0,
    OV_ARRAY_TYPE_DATA = 1,
    OV_ARRAY_TYPE_LU_CACHE = 2,
    OV_ARRAY_TYPE_SPLIT_MIRROR_PRIMARY = 16,
    OV_ARRAY_TYPE_SPLIT_MIRROR_BACKUP = 32,
    OV_ARRAY_TYPE_ORPHAN_BACKUP = 64
};
/* 1 data, 2 LU cache, 16 split-mirror primary, 32 split-mirror backup, 64
 * backup whose primary is missing; 0 none or no such array. */
KV_API uint32_t OV_GetArrayType(PCDA cda, uint16_t array);
/* 1 every logical drive uses IO bypass, 2 not every one, 0 unknown. */
KV_API uint32_t OV_GetArrayAccelerationMode(PCDA cda, uint16_t array);
KV_API uint16_t OV_EnumerateArrayDataDrives(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint16_t OV_EnumerateArraySpareDrives(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint16_t OV_EnumerateArraySharedActiveSpareDrives(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint32_t OV_GetArrayLogicalDriveCount(PCDA cda, uint16_t array);
/* Kinds: 1 capacity in blocks, 2 in bytes, 3 free blocks, 4 free bytes, 5 the
 * block size; any other kind as 1. */
/* Kinds of OV_GetArraySize and OV_GetEditableArraySize. */
enum {
    OV_ARRAY_SIZE_BLOCKS = 1,
    OV_ARRAY_SIZE_BYTES = 2,
    OV_ARRAY_SIZE_FREE_BLOCKS = 3,
    OV_ARRAY_SIZE_FREE_BYTES = 4,
    OV_ARRAY_SIZE_BLOCK_SIZE = 5
};
KV_API uint64_t OV_GetArraySize(PCDA cda, uint16_t array, uint32_t kind);
/* Bits 0-1 media (1 solid state, 2 rotating), then 4 SAS, 8 SATA or 16 NVMe,
 * from the first present data drive; 0 without one. */
KV_API uint32_t OV_GetArrayMediaInterfaceType(PCDA cda, uint16_t array);
KV_API uint64_t OV_GetArrayPhysicalDriveBlockSize(PCDA cda, uint16_t array);
/* Spare types of arrays, editable arrays and spare additions. */
enum { OV_SPARE_NONE = 0, OV_SPARE_AUTO_REPLACE = 1, OV_SPARE_DEDICATED = 2 };
/* 1 auto-replace spare, 2 dedicated spare, 0 none. */
KV_API uint32_t OV_GetArraySpareType(PCDA cda, uint16_t array);
/* The array holding the split-mirror partner of one of this array's logical drives, or 0xFFFF. */
KV_API uint16_t OV_GetArraySplitMirrorNumber(PCDA cda, uint16_t array);
/* The first block at or after offset on the array's alignment. */
KV_API uint64_t _OV_GetNextLogicalDriveAlignedOffset(uint64_t alignment, uint64_t offset);
KV_API uint64_t OV_GetNextLogicalDriveAlignedOffset(PCDA cda, uint16_t array, uint64_t offset);

KV_API uint16_t OV_EnumerateControllerBootableLogicalDrives(PCDA cda, uint16_t previous);
KV_API uint16_t OV_GetLogicalDriveArray(PCDA cda, uint16_t ld);
KV_API uint16_t OV_GetArrayLogicalDriveNumberFromIndex(PCDA cda, uint16_t array, uint16_t index);
/* Bits 0-3 kind (1 data, 2 LU cache, 3 split-mirror primary, 4 backup, 5
 * backup without primary), bits 4-7 accelerator (1 none, 2 controller cache,
 * 3 IO bypass, 4 LU cache); 0 not configured. */
KV_API uint32_t OV_GetLogicalDriveBasicInfo(PCDA cda, uint16_t ld);
/* Bits 0-7 the RAID code (1 RAID 0, 2 RAID 1, 3 RAID 1+0, 4 RAID 5, 5 RAID 50,
 * 6 RAID 6, 7 RAID 60, 8 RAID 1 N-way, 9 RAID 10 N-way, 255 unknown), bits
 * 8-15 the parity groups of a multi-group layout. */
KV_API uint32_t OV_GetLogicalDriveRAIDInfo(PCDA cda, uint16_t ld);
/* Kinds: 0 blocks, 1 bytes, 2 strip blocks, 3 strip bytes, 4 data blocks of a
 * full stripe, 5 its bytes; any other kind the block size. */
enum {
    OV_LD_SIZE_BLOCKS = 0,
    OV_LD_SIZE_BYTES = 1,
    OV_LD_SIZE_STRIP_BLOCKS = 2,
    OV_LD_SIZE_STRIP_BYTES = 3,
    OV_LD_SIZE_FULL_STRIPE_BLOCKS = 4,
    OV_LD_SIZE_FULL_STRIPE_BYTES = 5
};
KV_API uint64_t OV_GetLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t kind);
/* Bits 0-7 sectors per track, 8-15 heads, 16-31 cylinders. */
KV_API uint32_t OV_GetLogicalDriveGeometry(PCDA cda, uint16_t ld);
/* 32 hex digits; the buffer must hold more than 32 bytes. */
KV_API char *OV_GetLogicalDriveUniqueVolumeID(PCDA cda, uint16_t ld, char *buffer, uint32_t size);
/* The printable label; the buffer must hold more than 64 bytes. */
KV_API char *OV_GetLogicalDriveVolumeLabel(PCDA cda, uint16_t ld, char *buffer, uint32_t size);
/* 1 primary boot volume, 2 secondary, 3 both, 0 neither. */
KV_API uint32_t OV_GetLogicalDriveBootPriority(PCDA cda, uint16_t ld);
KV_API uint16_t OV_GetLogicalDriveSplitMirrorNumber(PCDA cda, uint16_t ld);
KV_API uint16_t OV_GetLogicalDriveLUCacheNumber(PCDA cda, uint16_t ld);
/* Bits 0-2 caching algorithm, 3-4 write policy, 5-6 requested write policy,
 * 8-15 cache-line size code (1 64 KiB, 2 128 KiB, 4 256 KiB). */
KV_API uint32_t OV_GetLogicalDriveLUCacheInfo(PCDA cda, uint16_t ld);
typedef struct LU_CACHE_STATISTICS {
    uint64_t read_hits;
    uint64_t read_misses_do_load;
    uint64_t read_misses_loading;
    uint64_t read_misses_skip;
    uint64_t read_misses_locked;
    uint64_t read_misses_total;
    uint64_t write_hits;
    uint64_t write_misses_do_load;
    uint64_t write_misses_loading;
    uint64_t write_misses_skip;
    uint64_t write_misses_locked;
    uint64_t write_misses_total;
} LU_CACHE_STATISTICS;
KV_API uint32_t OV_GetLogicalDriveLUCacheStats(PCDA cda, uint16_t ld, LU_CACHE_STATISTICS *record);
/* 0 rapid parity initialization (running or queued), else 1. */
KV_API uint32_t OV_GetLogicalDriveParityInitializationType(PCDA cda, uint16_t ld);
/* Blocks still to rebuild or transform, from the cached status. */
KV_API uint64_t OV_GetLogicalDriveBlocksLeftToRecover(PCDA cda, uint16_t ld);
KV_API uint64_t _OV_GetLogicalDriveBlocksLeftToRecover(uint32_t blocks_left, uint64_t big_blocks_left);
/* From the cached buffers. */
KV_API uint32_t OV_GetLogicalDriveRebuildProgress(PCDA cda, uint16_t ld);
KV_API uint32_t OV_GetLogicalDriveTransformationProgress(PCDA cda, uint16_t ld);
KV_API uint32_t OV_GetLogicalDriveRekeyProgress(PCDA cda, uint16_t ld);
KV_API uint32_t OV_GetLogicalDriveParityInitializationProgress(PCDA cda, uint16_t ld);
/* From buffers read afresh on every call; the cache is left as it is. */
KV_API uint32_t OV_GetLogicalDriveRebuildProgressLive(PCDA cda, uint16_t ld);
KV_API uint32_t OV_GetLogicalDriveTransformationProgressLive(PCDA cda, uint16_t ld);
KV_API uint32_t OV_GetLogicalDriveRekeyProgressLive(PCDA cda, uint16_t ld);
KV_API uint32_t OV_GetLogicalDriveRPIProgressLive(PCDA cda, uint16_t ld);
KV_API uint32_t OV_GetLogicalDriveParityInitializationProgressLive(PCDA cda, uint16_t ld);

/* Mirror groups (RAID codes 3 and 9) or parity groups (5 and 7) of a logical
 * drive: a snapshot the caller destroys. */
typedef struct raid_group {
    uint32_t pd_count;
    uint16_t *pd_numbers; /* null while the group has no drives */
} raid_group;
typedef struct raid_group_info {
    raid_group *raid_groups;
    uint32_t number_of_raid_groups;
    uint8_t raid_code;
} raid_group_info;
/* The number of groups (mirror codes) or of parity groups times 256 (parity
 * codes); 0 with *info null on failure. */
KV_API uint32_t OV_CreateLogicalDriveRaidGroupEnumerator(PCDA cda, uint16_t ld, raid_group_info **info);
KV_API uint16_t OV_EnumerateMirrorGroupPhysicalDrives(const raid_group_info *info, uint32_t group, uint16_t previous);
KV_API uint16_t OV_EnumerateParityGroupPhysicalDrives(const raid_group_info *info, uint32_t group, uint16_t previous);
KV_API void OV_DestroyLogicalDriveRaidGroupEnumerator(raid_group_info *info);

/* ------------------------------------------------------------------------
 * Encryption status and information words
 * ---------------------------------------------------------------------- */

/* The controller encryption status word; 0 without encryption support. */
KV_API uint64_t OV_GetControllerEncryptionStatus(PCDA cda);
/* 0 for 384 or more, without SED support or without the drive's identify data. */
KV_API uint64_t OV_GetPhysicalDriveEncryptionInfo(PCDA cda, uint32_t pd);
KV_API uint32_t _OV_GetLogicalDriveEncryptionInfo(PCDA cda, uint32_t ld);
/* 0 for 64 or more, without the array configuration or for an unconfigured drive. */
KV_API uint32_t OV_GetLogicalDriveEncryptionInfo(PCDA cda, uint32_t ld);
/* Role 0 crypto officer, 1 user: the two words of the role's password status. */
KV_API uint64_t OV_GetEncryptionPasswordStatus(PCDA cda, uint32_t role);
KV_API uint32_t OV_GetEncryptionUserCapabilities(PCDA cda, uint32_t role);
/* Bits 0-15 and 16-31 the current key-cache counts, 62 the second option, 63 key cache enabled. */
KV_API uint64_t OV_GetControllerEncryptionKeyCacheStatus(PCDA cda);
KV_API uint32_t OV_GetControllerEncryptionKMSAction(PCDA cda);
/* Data drives of the arrays that hold an encrypted logical drive. */
KV_API uint32_t OV_GetControllerEncryptionPhysicalDriveCount(PCDA cda);
/* 1 when a configured logical drive is encrypted and its key is missing (status 20). */
KV_API uint32_t _OV_ControllerHasEncryptedLogicalDriveWithMissingKey(PCDA cda);

/* ------------------------------------------------------------------------
 * Controller facts: driver version, WWN, flash types, revisions, stamps,
 * error and lockup codes, PCI identity and PCIe values, spin-up, policies
 * ---------------------------------------------------------------------- */

/* Text getters need a size above the field (32 for the driver version, 16
 * for the WWN, 32 for the flash types); otherwise the buffer stays empty. */
KV_API char *OV_GetControllerDriverVersion(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerWWN(PCDA cda, char *buffer, uint32_t size);
KV_API uint64_t OV_GetControllerRawWWN(PCDA cda);
KV_API char *OV_GetControllerNANDFlashTypeInfo(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerNORFlashTypeInfo(PCDA cda, char *buffer, uint32_t size);
/* 255 when unreadable. */
KV_API uint32_t OV_GetControllerCPLDRevision(PCDA cda);
KV_API uint32_t OV_GetControllerPlatformNVRAMRevision(PCDA cda);
/* 0 when unreadable or not published. */
KV_API uint32_t OV_GetControllerFirmwareComparisonStamp(PCDA cda);
KV_API uint32_t OV_GetControllerPendingFirmwareComparisonStamp(PCDA cda);
/* Bits 0-1; 254 not published, 255 unreadable. */
KV_API uint32_t OV_GetControllerNVRAMErrors(PCDA cda);
/* Bits: 0 auto flash failed, 1 inactive image corrupted, 2 active image
 * corrupted, 3 POST memory self-test error, 4 POST correctable ECC error,
 * 5 controller lockup occurred. */
KV_API uint32_t _OV_GetControllerAdditionalError(PCDA cda);
KV_API uint32_t _OV_GetControllerLastLockupCode(PCDA cda);

/* Selectors of OV_GetControllerPCIValue and OV_GetControllerSpinupParameter. */
enum {
    OV_PCI_VENDOR_DEVICE_ID = 1,          /* vendor << 16 | device */
    OV_PCI_SUBSYSTEM_VENDOR_DEVICE_ID = 2, /* subsystem vendor << 16 | subsystem device */
    OV_PCI_MAX_LINK_RATE = 3,
    OV_PCI_MAX_LINK_WIDTH = 4,
    OV_PCIE_GENERATION = 5,
    OV_PCIE_WIDTH = 6
};
enum { OV_SPINUP_SIMULTANEOUS_COUNT = 1, OV_SPINUP_DRIVE_DELAY = 2 };
/* 0 for an unknown selector, an unreadable or too short identify buffer. */
KV_API uint32_t OV_GetControllerPCIValue(PCDA cda, uint32_t selector);
KV_API uint32_t OV_GetControllerSpinupParameter(PCDA cda, uint32_t selector);
/* Bits 0-3 active, 4-7 pending ordering: 1 unknown, 2 strict, 3 relaxed;
 * 0 not supported, 0x11 parameters unreadable. */
KV_API uint32_t OV_GetControllerPCIeOrdering(PCDA cda);
/* Bytes; 0xFFFFFFFF when unknown. */
KV_API uint32_t OV_GetControllerActiveMaxReadRequestSize(PCDA cda);
KV_API uint32_t OV_GetControllerPendingMaxReadRequestSize(PCDA cda);
/* Bytes; 0 when unknown. */
KV_API uint32_t OV_GetControllerMaxPayloadSize(PCDA cda);
/* 0xFFFFFFFF parameters unreadable, 0xFFFFFFFE not supported. */
KV_API uint32_t OV_GetControllerExpanderMinimumScanDuration(PCDA cda);
KV_API uint32_t OV_GetControllerExpanderMaximumAllowableScanDuration(PCDA cda);
/* 1 keep oldest, 2 keep newest; 0 unknown. */
KV_API uint32_t OV_GetControllerPersistentEventLogPolicy(PCDA cda);
/* 1 report all errors, 2 report none; 0 unknown. */
KV_API uint32_t OV_GetControllerUEFIDriverHealthReportingStatus(PCDA cda);
/* 1 spares spin down, 2 they do not; 0 unknown. */
KV_API uint32_t OV_GetControllerSparesSpinPolicy(PCDA cda);

/* ------------------------------------------------------------------------
 * Controller sensors, clock, board power, manufacturing data, out-of-band
 * interface, SPDM and managed NVMe drives
 * ---------------------------------------------------------------------- */

typedef struct temperature_sensor_info {
    uint32_t reading;
    uint32_t max_since_poweron;
    uint8_t location;
    uint32_t critical;
    uint32_t caution;
    uint32_t warning;
    uint8_t index;
} temperature_sensor_info;

/* Every sensor entry, valid or not; the per-sensor getters address entries
 * below that count and give 0 otherwise. */
KV_API uint32_t OV_GetControllerTemperatureSensorCount(PCDA cda);
KV_API uint32_t OV_GetControllerTemperatureSensorLocation(PCDA cda, uint32_t sensor);
KV_API uint32_t OV_GetControllerTemperatureSensorReading(PCDA cda, uint32_t sensor);
KV_API uint32_t OV_GetControllerTemperatureSensorMaxReading(PCDA cda, uint32_t sensor);
/* item 0 location, 1 reading, 2 maximum reading. */
KV_API uint32_t OV_GetControllerTemperatureSensorInfo(PCDA cda, uint32_t sensor, uint32_t item);
/* One entry per valid sensor, released with OV_DestroyControllerTemperatureSensorsInfo. */
KV_API temperature_sensor_info *OV_GetControllerTemperatureSensorsInfo(PCDA cda, uint32_t *count);
KV_API void OV_DestroyControllerTemperatureSensorsInfo(temperature_sensor_info *info);
/* The controller clock (local time) as calendar time; -1 when unknown. */
KV_API int64_t OV_GetControllerTime(PCDA cda);
KV_API uint32_t OV_GetControllerTotalBoardPower(PCDA cda);

/* 69 bytes; each text ends with a zero byte. */
typedef struct CONTROLLER_MANUFACTURING_DATA {
    uint8_t wwid[8];
    char serial_number[16];
    char spare_part_number[16];
    uint8_t wellness_log[12];
    uint8_t revision;
    char part_number[16];
} CONTROLLER_MANUFACTURING_DATA;

/* 1 filled; 0 null record, OEM identifier not 0 or data unreadable. */
KV_API uint32_t OV_GetControllerManufacturingData(PCDA cda, CONTROLLER_MANUFACTURING_DATA *record);
/* A heap block the caller frees with _OV_free: the record above for OEM
 * identifier 0 (both outs 0), else the 256 raw bytes. */
KV_API void *OV_GetControllerOEMManufacturingData(PCDA cda, uint8_t *oem_id, uint8_t *first_byte);
/* Bit 0 PBSI, bit 1 MCTP interface enabled. */
KV_API uint32_t OV_GetControllerOOBInterfaces(PCDA cda);
/* 65535 when unknown. */
KV_API uint32_t OV_GetControllerI2CAddress(PCDA cda);
/* 4 bytes {interface type, I2C configuration, I2C slave address, reserved};
 * 1 filled, 2 null record, 3 not supported, 4 unreadable. */
KV_API uint32_t OV_GetControllerActiveOOBConfiguration(PCDA cda, void *record);
KV_API uint32_t OV_GetControllerPendingOOBConfiguration(PCDA cda, void *record);

/* 24 bytes. slot_mask bit n: slot n holds no sealed certificate chain. */
typedef struct SPDM_BASIC_INFO {
    uint8_t spdm_version;
    uint8_t endpoint_id;
    uint8_t ct_exponent;
    uint8_t reserved3;
    uint32_t capability_flags;
    uint32_t reserved8;
    uint8_t slot_mask;
    uint8_t reserved13[11];
} SPDM_BASIC_INFO;

KV_API uint32_t OV_GetControllerSPDMBasicInfo(PCDA cda, SPDM_BASIC_INFO *record);
/* A heap block the caller frees with _OV_free, its length in *size; null
 * (and 0) when the slot holds no sealed chain or it cannot be read. */
KV_API void *OV_GetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, uint32_t *size);
/* 20 bytes as colon-separated hexadecimal pairs: the size must exceed 59. */
KV_API char *OV_GetControllerSPDMAuthorityKeyIdentifier(PCDA cda, char *buffer, uint32_t size);

typedef struct CONTROLLER_MANAGED_NVME_DRIVE_INFO {
    uint16_t segment;
    uint8_t bus;
    uint8_t device;
    uint8_t function;
    uint8_t slot_label[8];
    uint8_t reserved;
} CONTROLLER_MANAGED_NVME_DRIVE_INFO;
/* One block: this header, then count entries; free it with _OV_free. */
typedef struct CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST {
    uint16_t count;
    CONTROLLER_MANAGED_NVME_DRIVE_INFO *entries;
} CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST;

/* 0 listed; 1 not supported, 2 no managed drive, 3 no memory, 4 null out
 * pointer, 5 list unreadable. */
KV_API uint32_t OV_GetControllerManagedNVMeDrives(PCDA cda, CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST **list);
/* 1 when some drive of the controller is self-encrypting. */
KV_API uint32_t _OV_ControllerHasSelfEncryptingDrives(PCDA cda);

/* ------------------------------------------------------------------------
 * Remote volumes and SEPs
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_GetControllerRemoteVolumeCount(PCDA cda);
/* 16 bytes as 32 hexadecimal digits: the size must exceed 32. */
KV_API char *OV_GetRemoteVolumeUniqueID(PCDA cda, uint32_t index, char *buffer, uint32_t size);
KV_API uint16_t OV_EnumerateControllerSEPs(PCDA cda, uint16_t previous);
KV_API SC_DEVICE_DESCRIPTOR *_OV_GetSEPDescriptor(PCDA cda, uint16_t sep);
/* The physical-drive getters of the same names, for a SEP's number. */
KV_API char *OV_GetSEPWWID(PCDA cda, uint16_t sep, char *buffer, uint32_t size, uint32_t as_hex);
KV_API char *OV_GetSEPLocation(PCDA cda, uint16_t sep, uint32_t selector, char *buffer, uint32_t size);
KV_API char *OV_GetSEPModel(PCDA cda, uint16_t sep, char *buffer, uint32_t size);
KV_API char *OV_GetSEPFirmwareVersion(PCDA cda, uint16_t sep, char *buffer, uint32_t size);

/* ------------------------------------------------------------------------
 * Self-encrypting drive status
 * ---------------------------------------------------------------------- */

/* Bits 0-3 mode (1 not enabled, 2 local, 3 remote), 0x10 adapter password
 * enabled, 0x20 enabled, 0x40 waiting on adapter password, 0x80 foreign SEDs,
 * 0x100 waiting on master key, 0x200 KMS not active, 0x400 remote master key
 * extracted, 0x800 waiting on rekey, 0x1000 waiting on create key, 0x2000
 * pending firmware incompatible, 0x200000-0x2000000 operations in progress. */
KV_API uint64_t OV_GetControllerSEDEncryptionStatus(PCDA cda);
KV_API char *OV_GetControllerSEDEncryptionMasterKeyIdentifier(PCDA cda, char *buffer, uint32_t size);
/* 1 copied, 2 null size, 3 buffer missing or too small (*size set to the
 * length), 4 not enabled or unreadable. */
KV_API uint32_t OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(PCDA cda, void *buffer, uint32_t *size);
/* Unlock attempts left << 32 | countdown timer; 0 when unknown. */
KV_API uint64_t OV_GetSEDEncryptionAdapterPasswordStatus(PCDA cda);
KV_API uint16_t OV_EnumerateControllerForeignSED(PCDA cda, uint16_t previous);
KV_API char *OV_GetForeignSEDKeyIdentifier(PCDA cda, uint16_t pd, char *buffer1, uint32_t size1, char *buffer2,
                                           uint32_t size2);
/* 1 copied; 2 drive absent or read failed, 3 null size, 4 no managed SEDs,
 * 5 not a foreign SED, 6 a buffer missing or too small (sizes set). */
KV_API uint32_t OV_GetForeignSEDKeyIdentifierRaw(PCDA cda, uint16_t pd, void *buffer1, uint32_t *size1,
                                                 void *buffer2, uint32_t *size2);

/* ------------------------------------------------------------------------
 * Controller identity, counts and versions
 * Text getters take the caller's buffer and its size (which must exceed the
 * field) and return the buffer, empty when the field cannot be read.
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_GetControllerMemorySizeMB(PCDA cda);
/* 16 for families 4-6, 32 for 7 and above, 0 below. */
KV_API uint32_t OV_GetControllerFlashSizeMB(PCDA cda);
KV_API uint32_t OV_GetPCIeWidth(PCDA cda);
/* Lanes x 250, 500, 985 or 1969 MB/s for generations 1-4; 0 otherwise. */
KV_API uint32_t OV_GetPCIeNegotiatedSpeed(PCDA cda);
KV_API uint16_t OV_GetControllerDataArrayCount(PCDA cda);
KV_API uint16_t OV_GetControllerCacheArrayCount(PCDA cda);
KV_API uint16_t OV_GetControllerOfflineArrayCount(PCDA cda);
KV_API uint16_t OV_GetControllerTotalArrayCount(PCDA cda);
/* Bits 0-11 logical drives that are not LU cache drives, 12-23 LU cache drives. */
KV_API uint32_t OV_GetControllerLogicalDriveCounts(PCDA cda);
KV_API uint16_t OV_GetControllerArrayCount(PCDA cda, uint8_t type_mask);
/* Usage mask bits: 0 available, 1 data, 2 LU cache data, 3 spares, 4 HBA; 255 every drive. */
KV_API uint16_t OV_GetControllerPhysicalDriveCount(PCDA cda, uint8_t usage_mask);
KV_API uint16_t OV_GetControllerUnassignedPhysicalDriveCount(PCDA cda);
KV_API uint16_t OV_GetControllerDataPhysicalDriveCount(PCDA cda);
KV_API uint16_t OV_GetControllerCachePhysicalDriveCount(PCDA cda);
KV_API uint16_t OV_GetControllerSparePhysicalDriveCount(PCDA cda);
KV_API uint16_t OV_GetControllerHBAPhysicalDriveCount(PCDA cda);
KV_API uint16_t OV_GetControllerTotalPhysicalDriveCount(PCDA cda);
/* Drives plus non-disk devices. */
KV_API uint16_t OV_GetControllerPhysicalDeviceCount(PCDA cda);
/* 0 when the long firmware version fields are in use. */
KV_API uint32_t OV_GetControllerFirmwareBuildNumber(PCDA cda);
/* 0 drive, 1 expander, 2 SEP, 3 controller, 4 SMP target, 5 not connected; 255 otherwise. */
KV_API uint32_t OV_PhysicalDeviceType(PCDA cda, uint16_t pd);
/* 0, 1 or 2 when the product identification starts with P, H or B; 3 otherwise. */
KV_API uint32_t OV_GetControllerAdapterType(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerVendorID(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerProductID(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerFamilyID(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerSerialNumber(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerPendingFirmwareVersion(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerFirmwareCompileTimeStamp(PCDA cda, char *buffer, uint32_t size);
KV_API char *OV_GetControllerHardwareRevision(PCDA cda, char *buffer, uint32_t size);
/* Size at least 4. */
KV_API char *OV_GetControllerHardwareMinorRevision(PCDA cda, char *buffer, uint32_t size);
/* Size at least 8; "UNKNOWN" when no slot is known. */
KV_API char *OV_GetControllerSlotNumber(PCDA cda, char *buffer, uint32_t size);
/* Size at least 17: segment:bus:device.function, or "UNKNOWN". */
KV_API char *OV_GetControllerPCILocation(PCDA cda, char *buffer, uint32_t size);

/* ------------------------------------------------------------------------
 * Physical-drive identity, size, flags and location
 * ---------------------------------------------------------------------- */

/* Kinds: 1 total blocks, 2 total bytes, 3 usable blocks, 4 usable bytes, 5
 * logical block size, 6 physical block size, 7 reserved blocks, 8 reserved
 * bytes (a multi-LUN device adds its further LUNs); 0 for any other kind. */
enum {
    OV_PD_SIZE_TOTAL_BLOCKS = 1,
    OV_PD_SIZE_TOTAL_BYTES = 2,
    OV_PD_SIZE_USABLE_BLOCKS = 3,
    OV_PD_SIZE_USABLE_BYTES = 4,
    OV_PD_SIZE_LOGICAL_BLOCK_SIZE = 5,
    OV_PD_SIZE_PHYSICAL_BLOCK_SIZE = 6,
    OV_PD_SIZE_RESERVED_BLOCKS = 7,
    OV_PD_SIZE_RESERVED_BYTES = 8
};
KV_API uint64_t OV_GetPhysicalDriveSize(PCDA cda, uint16_t pd, uint32_t kind);
/* An 8-byte heap bit set (flag n is bit n % 8 of byte n / 8), freed with
 * OV_DestroyPhysicalDriveFlagsInfo; null on failure. */
KV_API uint8_t *OV_GetPhysicalDriveFlagsInfo(PCDA cda, uint16_t pd);
KV_API uint32_t OV_IsPhysicalDriveFlagSet(const uint8_t *list, uint32_t flag);
KV_API void OV_DestroyPhysicalDriveFlagsInfo(uint8_t *list);
KV_API char *OV_GetPhysicalDriveModel(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
KV_API char *OV_GetPhysicalDriveSerialNumber(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
KV_API char *OV_GetPhysicalDriveFirmwareVersion(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
KV_API char *OV_GetPhysicalDriveMinFirmwareVersion(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
/* 32 hexadecimal digits; size must exceed 32. */
KV_API char *OV_GetPhysicalDriveBootVolumeID(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
/* Raw bytes (as_hex 0) or hexadecimal text of the significant bytes. */
KV_API char *OV_GetPhysicalDriveWWID(PCDA cda, uint16_t pd, char *buffer, uint32_t size, uint32_t as_hex);
/* Selector 1 port:box:bay, 2 port, 3 box, 4 bay. */
KV_API char *OV_GetPhysicalDriveLocation(PCDA cda, uint16_t pd, uint32_t selector, char *buffer, uint32_t size);
KV_API uint32_t OV_GetPhysicalDriveCurrentTemperature(PCDA cda, uint16_t pd);
KV_API uint32_t OV_GetPhysicalDriveMaximumTemperature(PCDA cda, uint16_t pd);
/* Fresh read: current temperature in bits 0-7, maximum in 8-15. */
KV_API uint32_t OV_GetPhysicalDriveTemperatureInfo(PCDA cda, uint16_t pd);
/* 255 on failure. */
KV_API uint32_t OV_GetPhysicalDriveTemperatureThreshold(PCDA cda, uint16_t pd);
KV_API uint32_t OV_GetPhysicalDriveRotationalSpeed(PCDA cda, uint16_t pd);
KV_API uint32_t OV_GetPhysicalDevicePHYCount(PCDA cda, uint16_t pd);
/* Lowest controller phy in bits 0-15, highest in 16-31 (0xFFFF each when none). */
KV_API uint32_t OV_GetPhysicalDeviceControllerPhyNumbers(PCDA cda, uint16_t pd);
/* The connector number of the phy (0xFFFF: the first one); 0xFFFF otherwise. */
KV_API uint32_t OV_GetPhysicalDevicePhyConnectorIndex(PCDA cda, uint16_t pd, uint16_t phy_number);
/* map_type 1 active path, 2 present paths and connectors, 3 failed paths. */
KV_API uint32_t OV_GetPhysicalDevicePhyMap(PCDA cda, uint16_t pd, uint32_t map_type);
KV_API uint32_t OV_GetPhysicalDrivePowerOnHours(PCDA cda, uint16_t pd);
/* Endurance used in percent; 0xFFFF without a wear gauge. */
KV_API uint32_t OV_GetPhysicalDriveUtilization(PCDA cda, uint16_t pd);
/* 1 and 2 as reported, 3 for a reported 0; 0 otherwise. */
KV_API uint32_t OV_GetPhysicalDriveCarrierAuthentication(PCDA cda, uint16_t pd);
KV_API uint32_t OV_GetPhysicalDriveCarrierApplicationVersion(PCDA cda, uint16_t pd);
/* Percent from a fresh read; 101 when not available. */
KV_API uint32_t OV_GetPhysicalDriveEraseProgressLive(PCDA cda, uint16_t pd);

/* ------------------------------------------------------------------------
 * Physical-device paths, descriptors, walks, LUNs and statistics
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_GetPhysicalDevicePathCount(PCDA cda, uint16_t pd);
/* Selectors as for the location. */
KV_API char *OV_GetPhysicalDevicePathName(PCDA cda, uint16_t pd, uint32_t path, uint32_t selector, char *buffer,
                                          uint32_t size);
/* Bits 0-7 active paths, 8-15 failed paths. */
KV_API uint32_t OV_GetPhysicalDevicePathInfo(PCDA cda, uint16_t pd);
KV_API uint32_t OV_PhysicalDeviceIsMultiPath(PCDA cda, uint16_t pd);
KV_API char *OV_GetPhysicalDriveUniqueVolumeID(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
KV_API uint32_t _OV_GetPhysicalDriveUniqueIdBuffer(PCDA cda, uint16_t pd, void *buffer, uint32_t size);
KV_API char *OV_GetPhysicalDriveVendorID(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
KV_API char *OV_GetPhysicalDriveProductID(PCDA cda, uint16_t pd, char *buffer, uint32_t size);
/* NVMe drives: which 1 the PCI vendor ID, 2 the subsystem vendor ID, in bits 16-31. */
KV_API uint32_t OV_GetPhysicalDrivePCIValue(PCDA cda, uint16_t pd, uint32_t which);
/* 1 primary boot volume, 2 secondary; 0 when the drive cannot boot. */
KV_API uint32_t OV_GetPhysicalDriveBootPriority(PCDA cda, uint16_t pd);
KV_API uint16_t OV_GetPhysicalDeviceStorageEnclosureNumber(PCDA cda, uint16_t pd);
/* 1 external connector, 2 internal, 0 unknown. */
KV_API uint32_t OV_GetPhysicalDeviceConnectorLocation(PCDA cda, uint16_t pd);
KV_API uint32_t OV_GetPhysicalDriveSanitizeLock(PCDA cda, uint16_t pd);
/* Owned by the controller data area. */
KV_API SC_DEVICE_DESCRIPTOR *OV_GetPhysicalDriveDescriptor(PCDA cda, uint16_t pd);
KV_API uint16_t OV_EnumerateControllerPhysicalDrives(PCDA cda, uint16_t previous);
KV_API uint16_t OV_EnumerateControllerBootablePhysicalDrives(PCDA cda, uint16_t previous);
KV_API uint16_t OV_GetPhysicalDriveArray(PCDA cda, uint16_t pd);
KV_API uint16_t OV_EnumeratePhysicalDriveConnectors(PCDA cda, uint16_t pd, uint16_t previous);
KV_API uint32_t OV_GetPhysicalDriveLUNCount(PCDA cda, uint16_t pd);

/* One block: the header, then one entry per LUN (entry i is LUN i); freed with _OV_free. */
typedef struct PHYSICAL_DRIVE_LUN_ENTRY {
    uint8_t lun_number;
    uint8_t wwid[20];
    char wwid_text[41];
    char unique_id_text[33];
    uint64_t size_in_bytes;
    uint64_t size_in_blocks;
} PHYSICAL_DRIVE_LUN_ENTRY;
typedef struct PHYSICAL_DRIVE_LUN_INFO {
    uint8_t count; /* filled entries */
    PHYSICAL_DRIVE_LUN_ENTRY *entries;
} PHYSICAL_DRIVE_LUN_INFO;
/* 0 success, 1 null out pointer, 2 bad drive or unreadable buffer, 3 no memory. */
KV_API uint32_t OV_GetPhysicalDriveLunInfo(PCDA cda, uint16_t pd, PHYSICAL_DRIVE_LUN_INFO **list);
/* 64 heap bytes freed with _OV_free, the OEM identifier through oem_id; null on failure. */
KV_API void *OV_GetPhysicalDriveOEMExtendedData(PCDA cda, uint16_t pd, uint8_t *oem_id);

typedef struct PHYSICAL_DRIVE_MNP_STATISTICS {
    uint16_t aborted_command_failures;
    uint16_t bad_target_count;
    uint64_t read_errors_ecc_corrected;
    uint16_t recovers_failed_read;
    uint16_t recovers_failed_write;
    uint16_t format_errors;
    uint16_t hardware_errors;
    uint32_t hard_read_errors;
    uint32_t hard_write_errors;
    uint32_t hot_plug_count;
    uint16_t media_failures;
    uint32_t not_ready_failures;
    uint16_t other_timeouts;
    uint32_t predictive_failure_errors;
    uint32_t read_errors_fixed_by_retry;
    uint32_t write_errors_fixed_by_retry;
    uint32_t bus_faults;
    uint64_t sectors_read;
    uint64_t sectors_written;
    uint64_t seek_count;
    uint64_t seek_errors;
    uint16_t drq_timeouts;
    uint16_t spin_retries;
    uint32_t marked_bad_blocks;
    uint32_t reference_time_hours;
} PHYSICAL_DRIVE_MNP_STATISTICS;
/* 1 filled; 2 null record; 3 not a stamped drive; 4 refused for the drive's
 * state; 5 a read failed. */
KV_API uint32_t OV_GetPhysicalDriveMNPStatistics(PCDA cda, uint16_t pd, PHYSICAL_DRIVE_MNP_STATISTICS *record);
KV_API uint32_t OV_GetPhysicalDriveMNPStatistic(PCDA cda, uint16_t pd);

/* ------------------------------------------------------------------------
 * Online firmware activation state, drive erase and controller events
 * ---------------------------------------------------------------------- */

#pragma pack(push, 1)
/* State 0 not running, 1 last attempt failed, 2 last attempt aborted,
 * 3 initiate pending, 4-9 the activation phases, 10 initiate delaying,
 * 0xFF unknown; percent 101 when not available; delays in minutes. */
typedef struct ofa_status {
    uint8_t u8State;
    uint8_t u8PercentComplete;
    uint16_t u16DelayTimeSet;
    uint16_t u16DelayTimeRemaining;
} ofa_status;
#pragma pack(pop)

/* Drops the cached activation status so that the next request reads it again. */
KV_API void OV_UpdateControllerOnlineFirmwareActivationStatus(PCDA cda);
/* 1 filled (state 0 without activation support), 0 unreadable or null record. */
KV_API uint32_t OV_GetControllerOnlineFirmwareActivationStatus(PCDA cda, ofa_status *status);
/* 1 for states 3-9 and 0xFF; a non-zero refresh reads the status afresh. */
KV_API uint32_t _OV_IsControllerOnlineFirmwareActivationRunning(PCDA cda, uint32_t refresh);
/* 1 for states 4-9 and 0xFF. */
KV_API uint32_t _OV_HasControllerOnlineFirmwareActivationStarted(PCDA cda, uint32_t refresh);
/* Bits 0-3 the controller state (1 OK, 2 identify unreadable, 3-6 conditions),
 * 4-7 the cache state, 8-15 the cache disable code, then condition bits. */
KV_API uint32_t OV_GetControllerStatusInfo(PCDA cda);
/* Packed policy: current lock code in bits 0-3, pending in bits 4-7 (0, 1, 2,
 * 3 other); 0 without sanitize lock support, 51 when unreadable. */
KV_API uint32_t OV_GetControllerSanitizeLock(PCDA cda);
/* ---- Controller health (0 OK, 1 degraded, 2 failed), backup power and reboot reasons. */
typedef struct GREEN_BACKUP_INFO {
    uint8_t bBackupPowerStatus;
    uint16_t wTotalNumberOfBackups;
    uint32_t dwLastBackupTime;
    uint32_t dwLastRestoreTime;
    uint8_t bGreenBackupProcessorVersionMajor;
    uint8_t bGreenBackupProcessorVersionMinor;
    uint16_t wBackupHardwareError;
    uint8_t bGreenBackupFlags;
} GREEN_BACKUP_INFO;
KV_API uint32_t OV_GetControllerHealth(PCDA cda);
/* The worst health of the controller, its arrays, logical drives and physical drives. */
KV_API uint32_t OV_GetControllerHealthRollup(PCDA cda);
/* 0 failed, 1 none, 2 charging, 3 charged. */
KV_API uint32_t OV_GetControllerBackupPowerSourceStatus(PCDA cda);
/* Nine u16: max temperature, max voltage, temperature, voltage, current, temperature threshold, health,
 * relative charge, status. 1 filled, 2 not supported, 3 no battery or cache status unreadable, 4 read
 * failed, 5 null destination. */
KV_API uint32_t OV_GetControllerBackupPowerSourceInfo(PCDA cda, uint16_t *info);
/* 1 filled, 2 null record, 3 not supported, 4 cache status unreadable. */
KV_API uint32_t OV_GetControllerGreenBackupInfo(PCDA cda, GREEN_BACKUP_INFO *info);
KV_API uint64_t OV_ControllerRebootRequired(PCDA cda);
/* Bits 0-1 severity (0 none, 2 warning, 3 failed), higher bits the alarm, temperature and path conditions. */
KV_API uint32_t OV_GetStorageEnclosureStatusInfo(PCDA cda, uint32_t enclosure);
/* 0 no backplane, 1-6 the interface (4 UBM), 255 unreadable or out of range. */
KV_API uint32_t OV_GetStorageEnclosureBackplaneInterfaceType(PCDA cda, uint32_t enclosure);
/* Drops the cached erase words so that the next erase query reads them again. */
KV_API void OV_RefreshDriveEraseInfo(PCDA cda);
/* Bits 0-3 erase state (0 none, 1 queued, 2 erasing, 3 completed, 4 failed,
 * 5 aborted), 4 type-5 sanitize, 8-11 erase kind (4-7 sanitize), 16-22 percent;
 * 0 when the drive has no erase operation. */
KV_API uint64_t OV_GetPhysicalDriveEraseInfo(PCDA cda, uint16_t pd);

/* Erase patterns (one bit each): 0x1-0x4 write erase, 0x8-0x100 sanitize.
 * Checks answer 0 when allowed, else a reason. */
KV_API uint32_t OV_CanErasePhysicalDrive(PCDA cda, uint32_t pd, uint32_t pattern);
KV_API uint32_t OV_ErasePhysicalDrive(PCDA cda, uint32_t pd, uint32_t pattern);
KV_API uint32_t OV_CanStopErasePhysicalDrive(PCDA cda, uint32_t pd);
KV_API uint32_t OV_StopErasePhysicalDrive(PCDA cda, uint32_t pd);
KV_API uint32_t OV_CanEnableErasedPhysicalDrive(PCDA cda, uint32_t pd);
KV_API uint32_t OV_EnableErasedPhysicalDrive(PCDA cda, uint32_t pd);
/* The next 512-byte event of queue 0-3, which the caller frees with _OV_free;
 * null when the queue is empty or on failure. */
KV_API void *OV_GetNextControllerEvent(PCDA cda, uint32_t queue, uint32_t serial_log);

/* ------------------------------------------------------------------------
 * Controller and backplane firmware, online firmware activation
 * ---------------------------------------------------------------------- */

/* Called with the percentage of an image sent; the result is ignored. */
typedef uint32_t (*OV_FLASH_PROGRESS_CALLBACK)(uint32_t percent);

/* Reason bits: 0x2 no BMIC on the descriptor, 0x4 firmware locked, 0x8 activation state 3 or higher. */
KV_API uint32_t OV_CanFlashController(PCDA cda, uint32_t size);
KV_API uint32_t OV_FlashController(PCDA cda, const void *image, uint32_t size, OV_FLASH_PROGRESS_CALLBACK callback);
/* 1 valid; 2 transfer failed or rejected; 3 no image or security result 4; 5 security result 3. */
KV_API uint32_t OV_ValidateControllerImage(PCDA cda, const void *image, uint32_t size);
/* Activation result masks: 0 success; 0x1 command failed, 0x2 flashing not
 * allowed, 0x4 unsupported, 0x8-0x10000 the controller's failure reasons. */
KV_API uint64_t OV_CanValidateControllerOnlineFlash(PCDA cda);
KV_API uint64_t OV_CanInitiateControllerOnlineFlash(PCDA cda);
KV_API uint64_t OV_ValidateControllerPendingImageForOnlineFlash(PCDA cda);
KV_API uint64_t OV_ValidateControllerOnlineFlash(PCDA cda, const void *image, uint32_t size);
KV_API uint64_t OV_InitiateControllerOnlineFlash(PCDA cda, uint32_t option);
KV_API uint32_t OV_CanAbortControllerOnlineFlash(PCDA cda);
KV_API uint32_t OV_AbortControllerOnlineFlash(PCDA cda);
KV_API uint32_t OV_CanToggleControllerActiveROMImage(PCDA cda);
KV_API uint32_t OV_ToggleControllerActiveROMImage(PCDA cda);
KV_API uint32_t OV_ReadControllerRawManufacturingData(PCDA cda, void *buffer, uint32_t size);
KV_API uint32_t OV_CanFlashControllerManufacturingData(PCDA cda, const void *data, uint32_t size);
KV_API uint32_t OV_FlashControllerManufacturingData(PCDA cda, const void *data, uint32_t size);
KV_API uint32_t _OV_FlashControllerFirmwareFreeCollectBuffer(PCDA cda);
KV_API uint32_t _OV_FlashControllerFirmwareCollectBuffer(PCDA cda, uint16_t chunk, uint16_t count, const void *data,
                                                         uint16_t length);
KV_API uint32_t _OV_FlashControllerFirmwareActivate(PCDA cda, uint32_t flag);
/* Sub-command 1 into the caller's 16 bytes: 1 success, 0 failure. */
KV_API uint32_t _OV_OnlineFirmwareActivationValidate(PCDA cda, void *response);
KV_API uint32_t _OV_ControllerFirmwareHardwareSecurityCheck(PCDA cda);
KV_API uint32_t _OV_ValidateFirmwareImage(PCDA cda);

/* Reason bits: 0x1 bad enclosure, 0x2 not UBM, 0x4 size 0, 0x8 no image,
 * 0x10 activation running, 0x20 backplane not programmable. */
KV_API uint16_t OV_CanFlashStorageEnclosureBackplane(PCDA cda, uint32_t enclosure, const void *image, uint32_t size);
KV_API uint32_t OV_FlashStorageEnclosureBackplane(PCDA cda, uint32_t enclosure, const void *image, uint32_t size);
KV_API uint32_t _OV_CanFlashStorageEnclosureBackplane(PCDA cda, uint32_t enclosure, uint32_t size);
KV_API uint32_t _OV_FlashSEBackplaneFreeCollectBuffer(PCDA cda);
KV_API uint32_t _OV_FlashSEBackplaneCollectBuffer(PCDA cda, uint16_t chunk, uint16_t count, const void *data,
                                                  uint16_t length);
KV_API uint32_t _OV_FlashSEBackplaneActivate(PCDA cda, uint32_t enclosure, uint32_t flag);

/* ------------------------------------------------------------------------
 * NVMe health data and PCIe devices
 * ---------------------------------------------------------------------- */

/* The two health log pages of an NVMe drive, cleared before filling; 16-byte
 * counters are raw little-endian bytes. */
typedef struct PHYSICAL_DRIVE_NVME_SMART_DATA {
    uint32_t health_log_valid;
    uint32_t extended_log_valid;
    uint8_t bCriticalWarning;
    uint16_t wCompositeTemperature; /* kelvin */
    uint8_t bAvailableSpare;
    uint8_t bAvailableSpareThreshold;
    uint8_t bPercentageUsed;
    uint8_t bEnduranceGroupCriticalWarning;
    uint8_t bDataUnitsRead[16];
    uint8_t bDataUnitsWritten[16];
    uint8_t bHostReadCommands[16];
    uint8_t bHostWriteCommands[16];
    uint8_t bControllerBusyTime[16];
    uint8_t bPowerCycles[16];
    uint8_t bPowerOnHours[16];
    uint8_t bUnsafeShutdowns[16];
    uint8_t bMediaDataIntegrityErrors[16];
    uint8_t bNumErrorInfoLogEntries[16];
    uint32_t dwWarningCompositeTempTime;
    uint32_t dwCriticalCompositeTempTime;
    uint16_t wTemperatureSensor[8];
    uint32_t dwThermalMgmtTemp1TransitionCnt;
    uint32_t dwThermalMgmtTemp2TransitionCnt;
    uint32_t dwTotalTimeThermalMgmtTemp1;
    uint32_t dwTotalTimeThermalMgmtTemp2;
    uint8_t bPhysicalMediaUnitsWritten[16];
    uint8_t bPhysicalMediaUnitsRead[16];
    uint8_t bBadUserNANDBlocksRaw[6];
    uint16_t wBadUserNANDBlocksNormalized;
    uint8_t bBadSystemNANDBlocksRaw[6];
    uint16_t wBadSystemNANDBlocksNormalized;
    uint64_t qwXORRecoveryCount;
    uint64_t qwUncorrectableReadErrorCount;
    uint64_t qwSoftECCErrorCount;
    uint32_t dwEndToEndCorrectionCountsDetected;
    uint32_t dwEndToEndCorrectionCountsCorrected;
    uint8_t bSystemDataPercentUsed;
    uint8_t bRefreshCounts[7];
    uint32_t dwUserDataEraseCountsMax;
    uint32_t dwUserDataEraseCountsMin;
    uint8_t bThermalThrottlingStatusEventCount;
    uint8_t bThermalThrottlingStatus;
    uint8_t bDSSDSpecVersionErrata;
    uint16_t wDSSDSpecVersionPoint;
    uint16_t wDSSDSpecVersionMinor;
    uint8_t bDSSDSpecVersionMajor;
    uint64_t qwPCIeCorrectableErrorCount;
    uint32_t dwIncompleteShutdowns;
    uint8_t bPercentFreeBlocks;
    uint16_t wCapacitorHealth;
    uint8_t bNVMeErrataVersion;
    uint64_t qwUnalignedIO;
    uint64_t qwSecurityVersionNumber;
    uint64_t qwTotalNUSE;
    uint8_t bPLPStartCount[16];
    uint8_t bEnduranceEstimate[16];
    uint64_t qwPCIeLinkRetrainingCount;
    uint64_t qwPowerStateChangeCount;
    uint16_t wLogPageVersion;
    uint8_t bLogPageGUID[16];
} PHYSICAL_DRIVE_NVME_SMART_DATA;

typedef struct PHYSICAL_DEVICE_PCIE_INFO {
    uint16_t wPCIeSegment;
    uint8_t bPCIeBus;
    uint8_t bPCIeDevice;
    uint8_t bPCIeFunction;
    uint8_t bSlotLabel[8]; /* not terminated */
} PHYSICAL_DEVICE_PCIE_INFO;

/* One block: the header, then count entries; freed with OV_DestroySystemNVMeDrives. */
typedef struct SYSTEM_NVME_DRIVE_ENTRY {
    uint8_t identification[12]; /* the platform's, copied unread */
    uint16_t wPCIeSegment;
    uint8_t bPCIeBus;
    uint8_t bPCIeDevice;
    uint8_t bPCIeFunction;
    uint16_t drive_number; /* 0xFFFF: no controller drive there */
} SYSTEM_NVME_DRIVE_ENTRY;
typedef struct SYSTEM_NVME_DRIVE_LIST {
    uint16_t count;
    SYSTEM_NVME_DRIVE_ENTRY *entries; /* null when count is 0 */
} SYSTEM_NVME_DRIVE_LIST;

/* 1 allowed, 3 no health log, 4 refused for the drive's state, 5 unreadable. */
KV_API uint32_t _OV_CanRequestPhysicalDriveNVMeSMARTData(PCDA cda, uint16_t pd);
/* 1 filled, 2 null record, 3 bad drive or no log, 4 refused for the drive's
 * state, 5 read failed, 6 no memory. */
KV_API uint32_t OV_GetPhysicalDriveNVMeSMARTData(PCDA cda, uint16_t pd, PHYSICAL_DRIVE_NVME_SMART_DATA *data);
/* 1-9 for a SAS or SATA drive whose form factor is known, else 0. */
KV_API uint32_t OV_GetPhysicalDriveFormFactor(PCDA cda, uint16_t pd);
/* 0 filled, 1 null record, 2 bad drive, 3 unreadable, 4 not supported. */
KV_API uint32_t OV_GetPhysicalDevicePCIeInfo(PCDA cda, uint16_t pd, PHYSICAL_DEVICE_PCIE_INFO *info);
/* The first NVMe drive at the location, 0xFFFF when none. */
KV_API uint16_t _OV_GetPCIeLocationPDNumber(PCDA cda, uint16_t segment, uint8_t bus, uint8_t device,
                                            uint8_t function);
/* 0 success, 1 null out pointer, 2 the platform reports no list, 3 no memory. */
KV_API uint32_t OV_GetSystemNVMeDrives(PCDA cda, SYSTEM_NVME_DRIVE_LIST **list);
KV_API void OV_DestroySystemNVMeDrives(SYSTEM_NVME_DRIVE_LIST *list);

/* ------------------------------------------------------------------------
 * Storage volumes
 * ---------------------------------------------------------------------- */

typedef struct DISK_EXTENT_INFO {
    uint8_t kind;
    uint32_t number;
    uint64_t first;
    uint64_t second;
    char *mount_point; /* owned copy of the port's block, terminated; or null */
} DISK_EXTENT_INFO;
typedef struct STORAGE_VOLUME_INFO {
    uint8_t information[60]; /* the port's volume information, as it is */
    uint16_t property_22;
    uint16_t device_number;
    uint8_t property_24[41];
    uint8_t property_23[41];
    char identifier_21[41];
    char identifier_26[41];
    char *access_name; /* owned, or null */
    uint16_t extent_count;
    DISK_EXTENT_INFO *extents; /* owned */
} STORAGE_VOLUME_INFO;
typedef struct STORAGE_VOLUME_INFO_LIST {
    uint16_t count;
    STORAGE_VOLUME_INFO **entries;
} STORAGE_VOLUME_INFO_LIST;
/* The area and one volume descriptor list for many queries. */
typedef struct STORAGE_VOLUME_ALL_INFO_BUFFER STORAGE_VOLUME_ALL_INFO_BUFFER;

/* Codes: 0 success, 1 null argument, 2 logical drive not configured, 3 no
 * volume or no information for it, 4 empty information, 5 no memory, 6 online
 * firmware activation running, 7 physical drive out of range, 8 drive failed. */
KV_API uint32_t OV_GetLogicalDriveStorageVolumeInfo(PCDA cda, uint16_t ld, STORAGE_VOLUME_INFO **info);
KV_API uint32_t OV_GetPhysicalDriveStorageVolumeInfo(PCDA cda, uint16_t pd, STORAGE_VOLUME_INFO **info);
KV_API uint32_t OV_GetPhysicalDriveStorageVolumeInfoList(PCDA cda, uint16_t pd, STORAGE_VOLUME_INFO_LIST **list);
/* 0 success, 1 null out pointer, 2 no memory. */
KV_API uint32_t OV_GetControllerAllStorageVolumeInfoBuffer(PCDA cda, STORAGE_VOLUME_ALL_INFO_BUFFER **buffer);
KV_API uint32_t OV_GetLogicalDriveStorageVolumeInfoFast(STORAGE_VOLUME_ALL_INFO_BUFFER *buffer, uint16_t ld,
                                                        STORAGE_VOLUME_INFO **info);
KV_API uint32_t OV_GetPhysicalDriveStorageVolumeInfoListFast(STORAGE_VOLUME_ALL_INFO_BUFFER *buffer, uint16_t pd,
                                                             STORAGE_VOLUME_INFO_LIST **list);
KV_API void OV_DestroyControllerAllStorageVolumeInfoBuffer(STORAGE_VOLUME_ALL_INFO_BUFFER *buffer);
KV_API void OV_DestroyStorageVolumeInfo(STORAGE_VOLUME_INFO *info);
KV_API void OV_DestroyStorageVolumeInfoList(STORAGE_VOLUME_INFO_LIST *list);
KV_API uint16_t OV_GetStorageVolumeCount(const STORAGE_VOLUME_INFO_LIST *list);
KV_API STORAGE_VOLUME_INFO *OV_GetStorageVolumeInfo(const STORAGE_VOLUME_INFO_LIST *list, uint16_t index);
KV_API uint16_t OV_GetStorageVolumeDiskExtentCount(const STORAGE_VOLUME_INFO *info);
KV_API DISK_EXTENT_INFO *OV_GetStorageVolumeDiskExtentInfo(const STORAGE_VOLUME_INFO *info, uint16_t index);

/* ------------------------------------------------------------------------
 * Encryption credentials: rule checks and random credentials
 * ---------------------------------------------------------------------- */

enum {
    kEncryptionRandomPasswordLength = 12,
    kEncryptionRandomKeyLength = 14,
    kEncryptionRandomAnswerLength = 32
};

/* 0 when valid, otherwise bits: 1 no lower case, 2 no upper case, 4 no digit,
 * 8 no other printable character, 16 shorter than 8, 32 longer than 16, 64 a
 * character outside 33-126, 128 no text (also for a refused area). */
KV_API uint32_t OV_CheckEncryptionPassword(PCDA cda, const char *text, uint32_t length);
/* Mode 1, 2 local (10-32 characters), 3 remote (1-63). 0 when valid, otherwise
 * bits: 1 too short, 2 too long, 4 a character outside 32-126, 8 no key (also
 * for a refused area), 16 unknown mode. */
KV_API uint32_t OV_CheckEncryptionMasterKey(PCDA cda, uint32_t mode, const char *key, uint32_t length);
/* 16-256 (question) and 16-64 (answer) printable characters. 0 when valid,
 * otherwise bits: 1 too short, 2 too long, 4 a character outside 32-126, 8 no
 * text (also for a refused area). */
KV_API uint32_t OV_CheckEncryptionRecoveryQuestion(PCDA cda, const char *text, uint32_t length);
KV_API uint32_t OV_CheckEncryptionRecoveryAnswer(PCDA cda, const char *text, uint32_t length);
/* A code: 0 valid, 1 shorter than 8, 2 longer than 32, 3 one of the length
 * characters outside 32-126, 4 no text (also for a refused area). */
KV_API uint32_t OV_CheckEncryptionBootPassword(PCDA cda, const char *text, uint32_t length);
/* Zero the buffer and fill it with random printable characters from the
 * operating system's strong source: a password of 12 that passes
 * OV_CheckEncryptionPassword, a key name of 14, an answer of 32. They return
 * the buffer, or null when it is null or short (left untouched), the area is
 * refused, or the random source fails (buffer left zeroed). */
KV_API char *__OV_GenerateRandomPassword(PCDA cda, char *buffer, uint32_t size);
KV_API char *__OV_GenerateRandomKeyname(char *buffer, uint32_t size);
KV_API char *__OV_GenerateRandomAnswer(char *buffer, uint32_t size);
/* Encryption write commands; 1 on success, 0 on failure. A role flag is 1 for
 * the user's password, 0 for the crypto officer's. The _OV_SetEncryption*
 * senders, _OV_SetIkekEncryptionKey, _OV_RekeyLogicalVolume and
 * _OV_ClearEncryptionConfiguration do not consult their size arguments: each
 * text is read up to its first zero byte or up to the width of the field it
 * travels in, whichever comes first, so a text without a zero byte within that
 * width must have that many readable bytes. */
KV_API uint32_t _OV_ClearEncryptionConfiguration(PCDA cda, const char *master_key, uint32_t size);
KV_API uint32_t _OV_SetEncryptionPassword(PCDA cda, uint32_t role_flag, const char *password, uint32_t size,
                                          uint32_t new_role_flag, const char *new_password);
KV_API uint32_t _OV_SetEncryptionRecoveryQuestionAndAnswer(PCDA cda, uint32_t role_flag, const char *password,
                                                           uint32_t size, const char *question,
                                                           uint32_t question_size, const char *answer,
                                                           uint32_t answer_size);
KV_API uint32_t _OV_SetEncryptionBootPassword(PCDA cda, uint32_t role_flag, const char *password, uint32_t size,
                                              const char *boot_password, uint32_t boot_password_size);
/* State 0, 1 or 2; any other fails without a command. */
KV_API uint32_t _OV_SetEncryptionBootPasswordState(PCDA cda, uint32_t role_flag, const char *password,
                                                   uint32_t size, uint8_t state);
KV_API uint32_t _OV_SetEncryptionKey(PCDA cda, uint32_t role_flag, const char *password, uint32_t size,
                                     const char *local_master_key);
KV_API uint32_t _OV_SetEncryptionKeyManagementMode(PCDA cda, uint32_t role_flag, uint32_t settings,
                                                   const char *password, uint32_t size);
KV_API uint32_t _OV_SetEncryptionUnlockFirmware(PCDA cda, uint32_t role_flag, uint32_t unlock,
                                                const char *password, uint32_t size);
/* Action 1 controller rekey, 2 rekey preserving data, 4 encode, 8 encrypt, 16 plaintext. */
KV_API uint32_t _OV_SetLogicalVolumeEncryptionAction(PCDA cda, uint32_t role_flag, uint32_t ld,
                                                     const char *password, uint32_t action);
KV_API uint32_t _OV_SetLogicalVolumeToPlainText(PCDA cda, uint32_t role_flag, uint32_t ld, const char *password);
KV_API uint32_t _OV_SetLogicalVolumeToEncrypted(PCDA cda, uint32_t role_flag, uint32_t ld, const char *password);
KV_API uint32_t _OV_EncodeLogicalVolume(PCDA cda, uint32_t role_flag, uint32_t ld, const char *password);
KV_API uint32_t _OV_RekeyLogicalVolumeAndPreserveData(PCDA cda, uint32_t role_flag, uint32_t ld,
                                                      const char *password);
/* Kind 1 rekeys preserving data; any other makes the volume plaintext, then encrypted. */
KV_API uint32_t _OV_RekeyLogicalVolume(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role, const char *password,
                                       uint32_t size);
/* Reads the key cache attributes, then writes the settings: enable keeps the
 * controller's other bits and sets bit 0, option sets bit 1; at most 15
 * characters of the password travel. */
KV_API uint32_t _OV_SetEncryptionKeyCache(PCDA cda, uint32_t role_flag, const char *password, uint32_t size,
                                          uint32_t enable, uint32_t option, uint16_t first_count,
                                          uint16_t second_count);
/* Sets the remote key-exchange key and, unless the controller supports the
 * UEFI key management service, waits (up to 480 status reads) until the
 * controller accepts it; 0 when it refuses or does not accept it. */
KV_API uint32_t _OV_SetIkekEncryptionKey(PCDA cda, uint32_t role_flag, const char *password, uint32_t size,
                                         const char *remote_key);
/* Family 0: code 0 disables, 1 enables the volatile keys; family 1: code 0
 * enables, 2 disables the key backup, 1 restores it, 3 enables keys and backup. */
KV_API uint32_t _OV_SetLogicalDriveVolatileKeyState(PCDA cda, uint32_t ld, uint16_t family, uint16_t code,
                                                    uint32_t role_flag, const char *password);
/* Brings the logical drive's volatile keys and their backup to enable and
 * backup (each 0 or 1), sending only the changes needed; 1 when nothing failed. */
KV_API uint32_t _OV_SetLogicalDriveVolatileKeys(PCDA cda, uint32_t role_flag, uint32_t ld, const char *password,
                                                uint32_t size, uint32_t enable, uint32_t backup);

/* ------------------------------------------------------------------------
 * Editable controller settings: getters, checks and setters on the working copy
 * ---------------------------------------------------------------------------
 * Getters answer the copy's value, or without a copy 255 (65535 for the SSA
 * priority and the MNP delay; 0 for the PSS count, the WCBT and notify on any
 * broadcast; 3 for the sanitize lock). Checks answer 1 when the change is
 * allowed, else a refusal code; setters answer 1 when they changed the copy.
 * The percent forms are inverted: their checks answer 0 when allowed and
 * their setters 0 on success, 1 on refusal. */
KV_API uint32_t OV_GetEditableControllerRebuildPriority(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerRebuildPriority(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerRebuildPriority(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerExpandPriority(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerExpandPriority(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerExpandPriority(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerPSSCount(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerPSSCount(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerPSSCount(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerDPO(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerDPO(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerDPO(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerIRP(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerIRP(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerIRP(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerInconsistencyEventNotification(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerInconsistencyEventNotification(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerInconsistencyEventNotification(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerElevatorSort(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerElevatorSort(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerElevatorSort(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerQueueDepth(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerQueueDepth(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerQueueDepth(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerFLS(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerFLS(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerFLS(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerSurvivalPowerMode(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerSurvivalPowerMode(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerSurvivalPowerMode(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerWCBT(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerWCBT(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerWCBT(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerNotifyOnAnyBroadcast(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerNotifyOnAnyBroadcast(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerNotifyOnAnyBroadcast(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerSanitizeLock(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerSanitizeLock(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerSanitizeLock(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerNBWC(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerNBWC(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerNBWC(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerWaitForCacheRoom(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerWaitForCacheRoom(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerWaitForCacheRoom(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerReadCachePercent(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerReadCachePercent(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerReadCachePercent(PCDA cda, uint32_t value);
KV_API uint32_t OV_GetEditableControllerSAM(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerSAM(PCDA cda, uint32_t value);
KV_API uint32_t OV_ChangeEditableControllerSAM(PCDA cda, uint32_t value);
KV_API uint16_t OV_GetEditableControllerSSAPriority(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerSSAPriority(PCDA cda, uint32_t priority);
KV_API uint32_t OV_ChangeEditableControllerSSAPriority(PCDA cda, uint32_t priority);
KV_API uint16_t OV_GetEditableControllerMNPDelay(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerMNPDelay(PCDA cda, uint32_t delay);
KV_API uint32_t OV_ChangeEditableControllerMNPDelay(PCDA cda, uint32_t delay);
/* The read-cache percent check without the logical-drive conditions. */
KV_API uint32_t OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(PCDA cda, uint32_t percent);
/* Bits 0-7 the least read-cache percent, bits 8-15 the largest; 0x6565 unknown. */
KV_API uint32_t OV_GetEditableControllerReadCachePercentLimits(PCDA cda);
KV_API uint32_t OV_IsEditableControllerLUCacheEnabled(PCDA cda);
KV_API uint32_t _OV_EditableConfigurationHasCachedLogicalDrive(PCDA cda);
/* Precedence 1 primary, 2 secondary (3 both for the checks and setters);
 * type 0 logical drive, 1 physical drive, 2 remote volume; 65535 none. */
KV_API uint16_t OV_GetEditableControllerBootVolume(PCDA cda, uint32_t precedence, uint32_t type);
KV_API uint32_t OV_CanChangeEditableControllerBootVolume(PCDA cda, uint32_t precedence, uint32_t type,
                                                         uint32_t device);
KV_API uint32_t OV_ChangeEditableControllerBootVolume(PCDA cda, uint32_t precedence, uint32_t type,
                                                      uint32_t device);
KV_API uint32_t OV_CanClearEditableControllerBootVolume(PCDA cda, uint32_t precedence);
KV_API uint32_t OV_ClearEditableControllerBootVolume(PCDA cda, uint32_t precedence);
/* Drive types and classes as OV_GetControllerDriveWriteCachePolicy; 255 all. */
KV_API uint32_t OV_GetEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class);
KV_API uint32_t OV_GetEditableControllerDriveWriteCacheMode(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class,
                                                                    uint32_t policy);
KV_API uint32_t OV_ChangeEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class,
                                                                 uint32_t policy);
KV_API uint32_t OV_CanChangeEditableControllerDriveWriteCacheMode(PCDA cda, uint32_t mode);
KV_API uint32_t OV_ChangeEditableControllerDriveWriteCacheMode(PCDA cda, uint32_t mode);
/* The rebuild priority level a percent gives. */
KV_API uint32_t _OV_DecodeRebuildPriority(PCDA cda, uint32_t percent);
KV_API uint32_t OV_GetEditableControllerRebuildRatePercent(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerRebuildPercent(PCDA cda, uint32_t percent);
KV_API uint32_t OV_ChangeEditableControllerRebuildPercent(PCDA cda, uint32_t percent);
KV_API uint32_t OV_GetEditableControllerExpandPercent(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerExpandPercent(PCDA cda, uint32_t percent);
KV_API uint32_t OV_ChangeEditableControllerExpandPercent(PCDA cda, uint32_t percent);
KV_API uint32_t OV_GetEditableControllerSSARatePercent(PCDA cda);
KV_API uint32_t OV_CanChangeEditableControllerSSAPercent(PCDA cda, uint32_t percent);
KV_API uint32_t OV_ChangeEditableControllerSSAPercent(PCDA cda, uint32_t percent);

/* ------------------------------------------------------------------------
 * Encryption configuration commit
 * ---------------------------------------------------------------------- */
/* Applies the copy's pending encryption changes; 0, 0x10 clearing failed or 0x20 set-up failed. */
KV_API uint64_t __OV_CommitEditableEncryptionConfiguration(PCDA cda);
/* 1 express local, 2 local, 3 remote, 0 none. */
KV_API uint8_t _OV_GetControllerEncryptionMode(PCDA cda);

/* ------------------------------------------------------------------------
 * Editable encryption settings: the wanted encryption set-up in the working
 * copy. Checks return 1 when allowed, else the code of the first reason;
 * setters return 1 when they changed the copy, else 0.
 * ---------------------------------------------------------------------- */
/* 0 none, 1 express local, 2 local, 3 remote; 255 without a copy. */
KV_API uint32_t OV_GetEditableControllerEncryption(PCDA cda);
KV_API uint32_t OV_GetEditableControllerEncryptionPlaintextAllowed(PCDA cda);
KV_API uint32_t OV_GetEditableControllerEncryptionToggle(PCDA cda);
KV_API uint32_t OV_GetEditableControllerFirmwareLock(PCDA cda);
/* 1 copied, 2 no copy, 3 null buffer, 4 the question does not fit. */
KV_API uint32_t OV_GetEditableEncryptionRecoveryQuestion(PCDA cda, char *buffer, uint32_t size);
KV_API uint32_t OV_GetEditableEncryptionBootPasswordState(PCDA cda);
KV_API uint64_t OV_GetEditableEncryptionKeyCache(PCDA cda);
/* 0 unknown, 1 volatile keys off, 2 on without backup, 3 on with backup. */
KV_API uint32_t OV_GetEditableLogicalDriveVolatileKey(PCDA cda, uint32_t ld);
KV_API uint32_t OV_CanSetEditableControllerEncryptionKeySafe(PCDA cda, const char *key, uint32_t size);
KV_API uint32_t OV_SetEditableControllerEncryptionKeySafe(PCDA cda, const char *key, uint32_t size);
KV_API uint32_t OV_CanSetEditableControllerEncryptionKey(PCDA cda, const char *key);
KV_API uint32_t OV_SetEditableControllerEncryptionKey(PCDA cda, const char *key);
/* Role 0 crypto officer, 1 user. */
KV_API uint32_t OV_CanSetEditableControllerEncryptionPasswordSafe(PCDA cda, uint32_t role, const char *password,
                                                                  uint32_t size);
KV_API uint32_t OV_SetEditableControllerEncryptionPasswordSafe(PCDA cda, uint32_t role, const char *password,
                                                               uint32_t size);
KV_API uint32_t OV_CanSetEditableControllerEncryptionPassword(PCDA cda, uint32_t role, const char *password);
KV_API uint32_t OV_SetEditableControllerEncryptionPassword(PCDA cda, uint32_t role, const char *password);
KV_API uint32_t OV_CanChangeEditableControllerEncryption(PCDA cda, uint32_t mode);
KV_API uint32_t OV_ChangeEditableControllerEncryption(PCDA cda, uint32_t mode);
KV_API uint32_t OV_CanAllowEditableEncryptionPlaintextVolumes(PCDA cda, uint32_t allow);
KV_API uint32_t OV_AllowEditableEncryptionPlaintextVolumes(PCDA cda, uint32_t allow);
KV_API uint32_t OV_CanSetEditableControllerFirmwareLock(PCDA cda, uint32_t lock);
KV_API uint32_t OV_SetEditableControllerFirmwareLock(PCDA cda, uint32_t lock);
KV_API uint32_t OV_CanToggleEditableControllerEncryption(PCDA cda, uint32_t on);
KV_API uint32_t OV_ToggleEditableControllerEncryption(PCDA cda, uint32_t on);
KV_API uint32_t OV_CanSetEditableEncryptionQuestionAndAnswerSafe(PCDA cda, const char *question,
                                                                 uint32_t question_size, const char *answer,
                                                                 uint32_t answer_size);
KV_API uint32_t OV_SetEditableEncryptionQuestionAndAnswerSafe(PCDA cda, const char *question, uint32_t question_size,
                                                              const char *answer, uint32_t answer_size);
KV_API uint32_t OV_CanSetEditableEncryptionQuestionAndAnswer(PCDA cda, const char *question, const char *answer);
KV_API uint32_t OV_SetEditableEncryptionQuestionAndAnswer(PCDA cda, const char *question, const char *answer);
KV_API uint32_t OV_CanSetEditableEncryptionBootPasswordSafe(PCDA cda, const char *password, uint32_t size);
KV_API uint32_t OV_SetEditableEncryptionBootPasswordSafe(PCDA cda, const char *password, uint32_t size);
KV_API uint32_t OV_CanSetEditableEncryptionBootPassword(PCDA cda, const char *password);
KV_API uint32_t OV_SetEditableEncryptionBootPassword(PCDA cda, const char *password);
/* State 0 none, 1 suspended, 2 active. */
KV_API uint32_t OV_CanSetEditableEncryptionBootPasswordState(PCDA cda, uint8_t state);
KV_API uint32_t OV_SetEditableEncryptionBootPasswordState(PCDA cda, uint8_t state);
/* Bits 0-15 the first count, 16-31 the second, 62 the second option, 63 enabled. */
KV_API uint32_t OV_CanSetEditableEncryptionKeyCache(PCDA cda, uint64_t key_cache);
KV_API uint32_t OV_SetEditableEncryptionKeyCache(PCDA cda, uint64_t key_cache);
/* plaintext 1 makes the drive plaintext, 0 encrypted; preserve keeps its data. */
KV_API uint32_t OV_CanSetEditableLogicalDriveEncryption(PCDA cda, uint32_t ld, uint32_t plaintext, uint32_t preserve);
KV_API uint32_t OV_SetEditableLogicalDriveEncryption(PCDA cda, uint32_t ld, uint32_t plaintext, uint32_t preserve);
KV_API uint32_t OV_CanSetEditableLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t enable, uint32_t backup);
KV_API uint32_t OV_SetEditableLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t enable, uint32_t backup);
/* Recomputes which encryption changes are pending and whether they need the crypto officer. */
KV_API void _OV_RefreshEditableEncryptionFlags(PCDA cda);
/* 1 when some editable logical drive is new. */
KV_API uint32_t __OV_EditableConfigurationHasNewLogicalDrive(PCDA cda);

/* ---- Drive status and health. Health: 0 OK, 1 degraded, 2 failed. */
typedef struct LD_SURFACE_ANALYSIS_INFO {
    uint32_t pass_time;
    uint16_t completion_date_high;
    uint8_t completion_date_byte1;
    uint8_t completion_date_byte0;
    uint32_t completion_time;
} LD_SURFACE_ANALYSIS_INFO;
KV_API uint32_t OV_GetLogicalDriveHealth(PCDA cda, uint16_t ld);
/* Bits 0-7 the LU cache state, bits 8-10 the write-policy reason. */
KV_API uint32_t OV_GetLogicalDriveLUCacheStatusInfo(PCDA cda, uint16_t ld);
/* Starting dirty lines in bits 32-63, dirty lines in bits 0-31. */
KV_API uint64_t OV_GetLogicalDriveLUCacheDirtyLinesCount(PCDA cda, uint16_t ld);
KV_API void OV_ResetSurfaceStatusInformation(PCDA cda);
KV_API uint16_t OV_GetLogicalDriveSurfaceStatus(PCDA cda, uint16_t ld);
KV_API uint32_t OV_IsLogicalDrivePresent(PCDA cda, uint16_t ld);
/* 0 filled, 1 not supported, 2 null record, 3 bad or unconfigured logical drive, 4 unreadable, 5 no data. */
KV_API uint32_t OV_GetLogicalDriveSurfaceAnalysisInfo(PCDA cda, uint16_t ld, LD_SURFACE_ANALYSIS_INFO *info);
KV_API uint32_t OV_GetPhysicalDriveHealth(PCDA cda, uint16_t pd);
/* ---- Array status: 1 when nothing is to report, else condition bits; 0 for a bad array. */
KV_API uint32_t OV_GetArrayStatusInfo(PCDA cda, uint16_t array);
KV_API uint32_t OV_GetArrayHealth(PCDA cda, uint16_t array);
KV_API uint32_t OV_GetArrayHealthRollup(PCDA cda, uint16_t array);
KV_API uint16_t OV_GetPhysicalDriveUnsupportedReasons(PCDA cda, uint16_t pd);
KV_API uint32_t OV_IsPhysicalDevicePresent(PCDA cda, uint16_t pd);
KV_API uint32_t OV_IsPhysicalDrivePresent(PCDA cda, uint16_t pd);
/* bLastFailureReason; 256 when the controller does not list the drive, 512 when it cannot be read. */
KV_API uint32_t OV_GetPhysicalDriveLastFailureReason(PCDA cda, uint16_t pd);

/* ---- Controller settings: caches, priorities, queueing, backup power, power-mode tests.
 * Unknown is 255 (65535 for 16-bit settings) unless a line says otherwise. */
KV_API uint16_t OV_GetControllerTotalCacheSize(PCDA cda);         /* 0 unknown */
KV_API uint16_t OV_GetControllerBatteryBackedCacheSize(PCDA cda); /* 0 unknown */
KV_API uint32_t OV_GetControllerExpandPriority(PCDA cda);         /* 0 low, 1 medium, 2 high */
KV_API uint32_t OV_GetControllerRebuildPriority(PCDA cda);        /* level 0-3 */
KV_API uint32_t OV_GetControllerRebuildRatePercent(PCDA cda);
KV_API uint32_t OV_GetControllerTransformationRatePercent(PCDA cda);
KV_API uint16_t OV_GetControllerSSAPriority(PCDA cda);
KV_API uint32_t _OV_GetControllerSSARatePercentFromPriority(uint32_t priority, uint32_t logical_drive_counts);
KV_API uint32_t OV_GetControllerSSARatePercent(PCDA cda);
KV_API uint32_t OV_GetControllerPSSCount(PCDA cda); /* 0 unknown */
/* Drive types 0 SAS HDD, 1 SAS SSD, 2 SATA HDD, 3 SATA SSD, 4 NVMe HDD, 5 NVMe SSD; classes 0 configured,
 * 1 unconfigured, 2 behind an HBA-mode connector; policies 0 default, 1 enable, 2 disable, 3 unchanged. */
KV_API uint32_t OV_GetControllerDriveWriteCachePolicy(PCDA cda, uint32_t drive_type, uint32_t drive_class);
KV_API uint32_t OV_GetControllerDriveWriteCache(PCDA cda); /* 1 enabled, 2 disabled */
KV_API uint32_t OV_GetControllerDPO(PCDA cda);
KV_API uint32_t OV_GetControllerElevatorSort(PCDA cda);
KV_API uint32_t OV_GetControllerIRP(PCDA cda);
KV_API uint32_t OV_GetControllerInconsistencyEventNotification(PCDA cda);
KV_API uint32_t OV_GetControllerNBWC(PCDA cda);
KV_API uint32_t OV_GetControllerWaitForCacheRoom(PCDA cda);
KV_API uint32_t OV_GetControllerQueueDepth(PCDA cda); /* 1-5 for 2-32, 0 automatic */
KV_API uint32_t OV_GetControllerFLS(PCDA cda);
KV_API uint32_t OV_GetControllerSAM(PCDA cda);
KV_API uint32_t _OV_GetControllerDefaultReadCachePercent(PCDA cda);
/* Bits 0-7 the least read-cache percent, bits 8-15 the largest (100); 0x6565 unknown. */
KV_API uint32_t OV_GetControllerNonBatteryBackedReadCachePercentLimits(PCDA cda);
KV_API uint32_t OV_GetControllerReadCachePercent(PCDA cda);
KV_API uint32_t OV_GetControllerPreviousReadCachePercent(PCDA cda);
KV_API uint16_t OV_GetControllerMNPDelay(PCDA cda);
KV_API uint32_t OV_GetControllerSurvivalPowerMode(PCDA cda);
/* WCBT: 0 unknown. Backup power type: 0 none, 1 supercap, 2 battery, 3 other. */
KV_API uint32_t OV_GetControllerWCBT(PCDA cda);
KV_API uint32_t OV_GetControllerBackupPowerSourceType(PCDA cda);
/* Bits 0-7 count, 8-15 installed, 16-23 failed, bit 24 valid; 0 unknown. */
KV_API uint32_t OV_GetControllerBackupPowerSourceCounts(PCDA cda);
KV_API uint32_t OV_GetControllerNotifyOnAnyBroadcast(PCDA cda); /* 3 on, 2 off, 1 unsupported, 0 unreadable */
KV_API uint32_t OV_GetControllerOSBootableDriveCount(PCDA cda);
KV_API uint32_t OV_IsControllerLUCacheEnabled(PCDA cda);
/* Precedence 1 primary, 2 secondary; volume type 0 logical drive, 1 physical drive, 2 remote volume; 65535 when
 * none matches. */
KV_API uint16_t OV_GetControllerBootVolumeNumber(PCDA cda, uint32_t precedence, uint32_t volume_type);
KV_API uint32_t OV_CurrentPowerModeIsInvalid(PCDA cda);
KV_API uint32_t OV_CurrentPowerModeIsMin(PCDA cda);
KV_API uint32_t OV_CurrentPowerModeIsBalanced(PCDA cda);
KV_API uint32_t OV_CurrentPowerModeIsMax(PCDA cda);
KV_API uint32_t OV_PendingPowerModeIsInvalid(PCDA cda);
KV_API uint32_t OV_PendingPowerModeIsMin(PCDA cda);
KV_API uint32_t OV_PendingPowerModeIsBalanced(PCDA cda);
KV_API uint32_t OV_PendingPowerModeIsMax(PCDA cda);
KV_API uint32_t OV_PowerModeWarningRebootRequired(PCDA cda);
KV_API uint32_t OV_PowerModeWarningTemp(PCDA cda);
KV_API uint32_t OV_PowerModeWarningNewMode(PCDA cda);
KV_API uint32_t OV_PowerModeWarningConfigChange(PCDA cda);
KV_API uint32_t OV_PowerModeWarningRebootPower(PCDA cda);
KV_API uint32_t OV_PowerModeWarningRebootPerformance(PCDA cda);

/* ------------------------------------------------------------------------
 * Editable configuration: the working copy, its arrays and their rules
 * ---------------------------------------------------------------------- */

/* The working copy an area holds while the configuration is edited. */
typedef struct EDITABLE_CONFIGURATION EDITABLE_CONFIGURATION;
typedef struct editable_array editable_array;

/* Editable-configuration checks answer OV_CHECK_ALLOWED when the change may be made; most answer
 * OV_CHECK_NO_COPY without a working copy (the lines below say where not). */
enum { OV_CHECK_ALLOWED = 1, OV_CHECK_NO_COPY = 2 };

enum {
    OV_CREATE_CONFIG_COPY_EXISTS = 2,
    OV_CREATE_CONFIG_MODE_MISMATCH = 3,
    OV_CREATE_CONFIG_NOT_READY = 4,
    OV_CREATE_CONFIG_FIRMWARE_ACTIVATION = 5,
    OV_CREATE_CONFIG_SED_STATE = 6,
    OV_CREATE_CONFIG_REBOOT_REQUIRED = 7
};
/* 1 allowed; 2 a copy exists; 3 connector mode mismatch on a mixed controller; 4 controller not ready;
 * 5 firmware activation running; 6 self-encrypting drive state; 7 reboot required. */
KV_API uint32_t OV_CanCreateEditableConfiguration(PCDA cda);
/* 1 created, 0 refused or failed. */
KV_API uint32_t OV_CreateEditableConfiguration(PCDA cda);
KV_API uint32_t _OV_CreateEditableConfiguration(PCDA cda, uint32_t reinit);
/* Fills a copy from the controller (refreshing the area first when reinit is 1); 1 filled, 0 failed. */
KV_API uint32_t _OV_PopulateEditableConfiguration(PCDA cda, EDITABLE_CONFIGURATION *copy, uint32_t reinit);
/* Wipes and frees a copy and its records. */
KV_API void _OV_FreeEditableConfiguration(EDITABLE_CONFIGURATION *copy);
KV_API void OV_DestroyEditableConfiguration(PCDA cda);
KV_API uint64_t OV_GetEditableConfigurationCommitErrors(PCDA cda);
KV_API void OV_DebugLogEditableConfiguration(PCDA cda, uint32_t level);
/* The stored recovery question into a zeroed buffer (size above 256 for the question); returns the buffer. */
KV_API char *OV_GetEncryptionRecoveryQuestion(PCDA cda, char *buffer, uint32_t size);

/* SED types: 1 not usable as a self-encrypting drive, 2 Opal, 4 Enterprise; arrays OR their drives' types. */
KV_API uint8_t _OV_GetPhysicalDriveArraySEDType(uint32_t encryption_info);
KV_API uint8_t _OV_GetArrayCommonSEDType(PCDA cda, uint16_t array);

KV_API uint8_t _OV_GetEditableArrayCommonSEDType(PCDA cda, uint16_t array);

/* Walks over the editable arrays (by slot) and an editable array's drives and logical drives; 0xFFFF starts
 * and ends each walk. */
KV_API uint16_t OV_EnumerateEditableArrays(PCDA cda, uint16_t previous);
KV_API uint16_t OV_EnumerateEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint16_t OV_EnumerateEditableArraySpareDrives(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint16_t OV_EnumerateEditableArrayLogicalDrives(PCDA cda, uint16_t array, uint16_t previous);
/* The array's logical drive count << 32 | the drive's place in its list
 * (0xFFFFFFFF when not listed). */
KV_API uint64_t _OV_EditableArrayLogicalDriveAt(PCDA cda, uint32_t array, uint32_t ld);
/* By data offset, ascending and descending (r), over an editable or a committed array. */
KV_API uint16_t OV_EnumerateEditableArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint16_t OV_rEnumerateEditableArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint16_t OV_EnumerateArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint16_t OV_rEnumerateArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint64_t OV_GetNextEditableLogicalDriveAlignedOffset(PCDA cda, uint16_t array, uint64_t offset);
/* The first aligned block after the editable array's last logical drive; 0 without one. */
KV_API uint64_t OV_GetEditableArrayNextLogicalDriveOffset(PCDA cda, uint16_t array);
/* 0x1 new, 0x2 IO bypass, 0x4 LU cache array, 0x8 boot connector, 0x10 encrypted by its drives. */
enum {
    OV_EDITABLE_ARRAY_NEW = 0x1,
    OV_EDITABLE_ARRAY_IO_BYPASS = 0x2,
    OV_EDITABLE_ARRAY_LU_CACHE = 0x4,
    OV_EDITABLE_ARRAY_BOOT_CONNECTOR = 0x8,
    OV_EDITABLE_ARRAY_SED_ENCRYPTED = 0x10
};
KV_API uint32_t OV_GetEditableArrayFlags(PCDA cda, uint16_t array);
KV_API uint64_t _OV_GetEditableArrayQueuedTransformations(PCDA cda, uint16_t array);
KV_API uint32_t _OV_IsSSDArray(PCDA cda, const editable_array *array);

/* Array changes of the working copy: creation and deletion, spares, IO bypass, data drives. */
/* Spare type of an editable array: 1 auto-replace, 2 dedicated, 0 none. */
KV_API uint8_t OV_GetEditableArraySpareType(PCDA cda, uint16_t array);
/* Checks answer 1 when the change is allowed, else a reason code; acts answer 1 done, 0 refused (the
 * create acts the new array's number, 0xFFFF refused). */
/* OV_CanCreateEditableArray: 2 no copy, 6 locked, 3 as many logical drives as the controller takes, 4 no
 * drive available. OV_CanDeleteEditableArray: 2 no copy, 3 no such array, 4 the array holds a new logical
 * drive, 7 an LU cache drive holds data it has not written back, 8 an LU cache drive in a state that
 * keeps it, 9 a locked self-encrypting drive, 10 the self-encrypting drives' state forbids it. */
enum {
    OV_CREATE_ARRAY_LD_LIMIT = 3,
    OV_CREATE_ARRAY_NO_AVAILABLE_DRIVE = 4,
    OV_CREATE_ARRAY_LOCKED = 6
};
enum {
    OV_DELETE_ARRAY_NO_SUCH_ARRAY = 3,
    OV_DELETE_ARRAY_NEW_LD = 4,
    OV_DELETE_ARRAY_LU_CACHE_NOT_FLUSHED = 7,
    OV_DELETE_ARRAY_LU_CACHE_BUSY = 8,
    OV_DELETE_ARRAY_LOCKED_SED = 9,
    OV_DELETE_ARRAY_SED_STATE = 10
};
KV_API uint32_t OV_CanCreateEditableArray(PCDA cda);
KV_API uint16_t OV_CreateEditableArray(PCDA cda);
KV_API uint32_t OV_CanCreateEditableLUCacheArray(PCDA cda);
KV_API uint16_t OV_CreateEditableLUCacheArray(PCDA cda);
/* Kinds: 1 blocks, 2 bytes, 3 free blocks, 4 free bytes, 5 block size; 0 for any other. */
KV_API uint64_t OV_GetEditableArraySize(PCDA cda, uint16_t array, uint32_t kind);
KV_API uint32_t OV_CanDeleteEditableArray(PCDA cda, uint16_t array);
KV_API uint32_t OV_DeleteEditableArray(PCDA cda, uint16_t array);
/* Spare type 0 asks for the type of the spares the array has. */
KV_API uint32_t OV_CanAddEditableArraySpareDrive(PCDA cda, uint16_t array, uint32_t spare_type, uint16_t pd);
KV_API uint32_t OV_AddEditableArraySpareDrive(PCDA cda, uint16_t array, uint32_t spare_type, uint16_t pd);
KV_API uint32_t OV_CanRemoveEditableArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd);
KV_API uint32_t OV_RemoveEditableArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd);
KV_API uint16_t OV_EnumerateEditableArrayAddablePhysicalDrives(PCDA cda, uint16_t array, uint16_t previous);
KV_API uint32_t OV_CanSetEditableArrayIOBypass(PCDA cda, uint16_t array, bool enable);
KV_API uint32_t OV_SetEditableArrayIOBypass(PCDA cda, uint16_t array, bool enable);
/* Mode of arrays of several parity groups: 1 keep the group count, 2 keep the drives per group, 3 try 1 then 2. */
KV_API uint32_t OV_CanAddEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t *drives, size_t count,
                                                 uint8_t mode);
KV_API uint32_t OV_AddEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t *drives, size_t count, uint8_t mode);
KV_API uint32_t OV_CanRemoveEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t *drives, size_t count,
                                                    uint8_t mode);
KV_API uint32_t OV_RemoveEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t *drives, size_t count,
                                                 uint8_t mode);
KV_API uint32_t OV_CanSwapEditableArrayDataDrive(PCDA cda, uint16_t array, uint16_t old_pd, uint16_t new_pd);
KV_API uint32_t OV_SwapEditableArrayDataDrive(PCDA cda, uint16_t array, uint16_t old_pd, uint16_t new_pd);

/* Editable logical drives: 2 no copy, 3 no array yet, 4 no RAID level, 6 LU cache drive, else 1 or 5. */
KV_API uint32_t OV_GetEditableLogicalDriveStripSizeRange(PCDA cda, uint16_t ld, uint8_t *min_exp, uint8_t *max_exp,
                                                         uint8_t *default_exp);
/* 1 filled (count in: capacity, out: values stored); 2 no copy, 3 no such array, 4 no data drives, 5 bad arguments. */
KV_API uint32_t OV_GetEditableArrayParityGroupCountValues(PCDA cda, uint16_t array, uint8_t raid, uint8_t *count,
                                                          uint8_t *values, uint8_t *default_value);
/* The drive's RAID level code once chosen, else 255. */
KV_API uint32_t OV_GetEditableLogicalDriveRAIDInfo(PCDA cda, uint16_t ld);
KV_API uint16_t OV_EnumerateEditableLogicalDrives(PCDA cda, uint16_t previous);
/* Blocks of the largest LU cache drive the LU cache memory left allows. */
KV_API uint64_t _OV_GetAvailableEditableLUCacheLines(PCDA cda, uint8_t algorithm, uint32_t line_blocks);
KV_API void _OV_EditableArrayRemoveEditableLogicalDrive(PCDA cda, uint16_t array, uint16_t ld);
/* Editable array status (as OV_GetArrayStatusInfo, plus 0x2000 transformation queued, 0x4000 layout not final). */
KV_API uint32_t OV_GetEditableArrayStatusInfo(PCDA cda, uint16_t array);
KV_API uint32_t _OV_EditableArrayHasFailedSEDLogicalDrive(PCDA cda, uint16_t array);
KV_API uint32_t _OV_EditableArrayHasLockedSEDPhysicalDrive(PCDA cda, uint16_t array);
/* Bits 0-7 data drives, 8-15 spares, 24-31 failed data drives. */
KV_API uint32_t OV_GetEditableArrayPhysicalDriveCounts(PCDA cda, uint16_t array);

/* ---- Editable logical drives: settings and options.
 * Checks return 1 when allowed, else a reason (2 without a copy, unless a line says otherwise); their acts
 * return 1 done and 0 refused, unless a line says otherwise. */
/* 1 data, 2 LU cache, 3-5 further kinds; 0 no such drive. */
KV_API uint32_t OV_GetEditableLogicalDriveType(PCDA cda, uint16_t ld);
/* 0x1 new, 0x2 locked, 0x4/0x8 initialization method bits, 0x10 transformation queued, 0x20 encoding queued,
 * 0x40/0x80/0x100 new without RAID level/strip/size, 0x200 new without array, 0x400 encrypted,
 * 0x800/0x1000 volatile key/backup, 0x2000 LU cache drive without partner or write policy. */
enum {
    OV_EDITABLE_LD_NEW = 0x1,
    OV_EDITABLE_LD_LOCKED = 0x2,
    OV_EDITABLE_LD_RAPID_PARITY_INIT = 0x4,
    OV_EDITABLE_LD_OFFLINE_PARITY_INIT = 0x8,
    OV_EDITABLE_LD_TRANSFORMATION_QUEUED = 0x10,
    OV_EDITABLE_LD_ENCODING_QUEUED = 0x20,
    OV_EDITABLE_LD_NO_RAID_LEVEL = 0x40,
    OV_EDITABLE_LD_NO_STRIP = 0x80,
    OV_EDITABLE_LD_NO_SIZE = 0x100,
    OV_EDITABLE_LD_NO_ARRAY = 0x200,
    OV_EDITABLE_LD_ENCRYPTED = 0x400,
    OV_EDITABLE_LD_VOLATILE_KEY = 0x800,
    OV_EDITABLE_LD_VOLATILE_KEY_BACKUP = 0x1000,
    OV_EDITABLE_LD_LU_CACHE_INCOMPLETE = 0x2000
};
KV_API uint32_t OV_GetEditableLogicalDriveFlags(PCDA cda, uint16_t ld);
KV_API uint32_t OV_CanCreateEditableLogicalDrive(PCDA cda);
/* The new drive's number, 0xFFFF when refused. */
KV_API uint16_t OV_CreateEditableLogicalDrive(PCDA cda);
KV_API uint32_t OV_CanDeleteEditableLogicalDrive(PCDA cda, uint16_t ld);
KV_API uint32_t OV_DeleteEditableLogicalDrive(PCDA cda, uint16_t ld);
/* The array of a placed drive, else 0xFFFF. */
KV_API uint16_t OV_GetEditableLogicalDriveArray(PCDA cda, uint16_t ld);
KV_API uint32_t OV_CanSetEditableLogicalDriveArray(PCDA cda, uint16_t ld, uint16_t array);
KV_API uint32_t OV_SetEditableLogicalDriveArray(PCDA cda, uint16_t ld, uint16_t array);
KV_API uint32_t OV_CanSetEditableLogicalDriveRAIDLevel(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups);
/* set_defaults non-zero also chooses the default strip and the largest size. */
KV_API uint32_t OV_SetEditableLogicalDriveRAIDLevel(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups,
                                                   int32_t set_defaults);
KV_API uint32_t OV_CanSetEditableLogicalDriveStripSize(PCDA cda, uint16_t ld, uint32_t strip_blocks);
KV_API uint32_t OV_SetEditableLogicalDriveStripSize(PCDA cda, uint16_t ld, uint32_t strip_blocks);
/* Kinds 0/1 size in blocks/bytes, 2/3 strip, 16 block size, 32/33/34 largest size in bytes/blocks/blocks per
 * drive, 35/36 least new size in blocks/bytes, 37/38 largest size growing in place in bytes/blocks, 39/40 least
 * size it may be given in bytes/blocks. 1 and the value; 2 no copy, no drive or other kind, 3 not placed, 4 no
 * RAID level, 5 no strip, 6 no size (value 0). */
enum {
    OV_EDITABLE_LD_SIZE_BLOCKS = 0,
    OV_EDITABLE_LD_SIZE_BYTES = 1,
    OV_EDITABLE_LD_SIZE_STRIP_BLOCKS = 2,
    OV_EDITABLE_LD_SIZE_STRIP_BYTES = 3,
    OV_EDITABLE_LD_SIZE_BLOCK_SIZE = 16,
    OV_EDITABLE_LD_SIZE_MAX_BYTES = 32,
    OV_EDITABLE_LD_SIZE_MAX_BLOCKS = 33,
    OV_EDITABLE_LD_SIZE_MAX_BLOCKS_PER_DRIVE = 34,
    OV_EDITABLE_LD_SIZE_MIN_NEW_BLOCKS = 35,
    OV_EDITABLE_LD_SIZE_MIN_NEW_BYTES = 36,
    OV_EDITABLE_LD_SIZE_MAX_IN_PLACE_BYTES = 37,
    OV_EDITABLE_LD_SIZE_MAX_IN_PLACE_BLOCKS = 38,
    OV_EDITABLE_LD_SIZE_MIN_BYTES = 39,
    OV_EDITABLE_LD_SIZE_MIN_BLOCKS = 40
};
KV_API uint32_t OV_GetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t kind, uint64_t *value);
enum { OV_SIZE_UNIT_BLOCKS = 0, OV_SIZE_UNIT_BYTES = 1 };
/* Unit 0 blocks, 1 bytes. */
KV_API uint32_t OV_CanSetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t unit, uint64_t size);
KV_API uint32_t OV_SetEditableLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t unit, uint64_t size);
/* Method bit 0 rapid parity initialization, bit 1 offline parity initialization. */
KV_API uint32_t OV_CanSetEditableLogicalDriveInitializationMethod(PCDA cda, uint16_t ld, uint8_t method);
KV_API uint32_t OV_SetEditableLogicalDriveInitializationMethod(PCDA cda, uint16_t ld, uint8_t method);
/* Accelerators: 0 not chosen, 1 none, 2 controller cache, 3 IO bypass, 4 LU cache. The check gives 3 without a
 * copy and 2 for no such drive. */
KV_API uint32_t OV_GetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld);
KV_API uint32_t OV_CanSetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld, uint8_t accelerator);
KV_API uint32_t OV_SetEditableLogicalDriveAccelerator(PCDA cda, uint16_t ld, uint8_t accelerator);
/* 1 the zeroed buffer holds the 64 label bytes; 2 no copy or drive, 3 null buffer, 4 size below 65. */
KV_API uint32_t OV_GetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, char *buffer, size_t size);
/* The check and the act read every one of the `length` bytes (at most 64): `length` is the size of the
 * caller's buffer, not of its text. The text is printable characters (32-126); every byte after its first
 * zero byte must be zero too. */
KV_API uint32_t OV_CanSetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const char *label, size_t length);
KV_API uint32_t OV_SetEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const char *label, size_t length);
/* The check gives 3 without a copy and 2 for a drive already locked. */
KV_API uint32_t OV_CanLockEditableLogicalDrive(PCDA cda, uint16_t ld);
KV_API uint32_t OV_LockEditableLogicalDrive(PCDA cda, uint16_t ld);
/* The partner drive of an LU cache association (each names the other), else 0xFFFF. */
KV_API uint16_t OV_GetEditableLogicalDriveLUCacheNumber(PCDA cda, uint16_t ld);
/* 0 none, 2 write-through, 3 write-back. */
KV_API uint32_t OV_GetEditableLogicalDriveLUCacheWritePolicy(PCDA cda, uint16_t ld);
KV_API uint32_t OV_CanSetEditableLogicalDriveLUCache(PCDA cda, uint16_t data_ld, uint16_t cache_ld, uint8_t policy);
/* 2 associated, 1 refused. */
KV_API uint32_t OV_SetEditableLogicalDriveLUCache(PCDA cda, uint16_t data_ld, uint16_t cache_ld, uint8_t policy);
/* Line codes 1, 2, 4 for 64, 128, 256 KiB; 0 unknown. */
KV_API uint32_t OV_GetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld);
KV_API uint32_t OV_CanSetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t line_code);
/* 2 set, 1 refused. */
KV_API uint32_t OV_SetEditableLogicalDriveLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t line_code);

/* ------------------------------------------------------------------------
 * Physical-device pass-through
 * The sends hand the caller's request to the device as it stands: they run no
 * check of their own (a device the platform cannot reach fails there), so the
 * caller owns what it sends. 1 success, 0 failure; a device number without a
 * descriptor fails with nothing sent. A SCSI request without a sense buffer is
 * lent one for the call and comes back with a null sense pointer and size 0.
 * ---------------------------------------------------------------------- */
KV_API SC_DEVICE_DESCRIPTOR *OV_GetPhysicalDeviceDescriptor(PCDA cda, uint32_t device);
KV_API uint32_t OV_CanSendPhysicalDeviceSCSICommand(PCDA cda, uint32_t device);
KV_API uint32_t OV_SendPhysicalDeviceSCSICommand(PCDA cda, uint32_t device, scsi_request *request);
KV_API uint32_t OV_CanSendPhysicalDeviceATACommand(PCDA cda, uint32_t device);
KV_API uint32_t OV_SendPhysicalDeviceATACommand(PCDA cda, uint32_t device, ata_request *request);
KV_API uint32_t OV_CanSendPhysicalDeviceSMPCommand(PCDA cda, uint32_t device);
KV_API uint32_t OV_SendPhysicalDeviceSMPCommand(PCDA cda, uint32_t device, smp_request *request);
/* The commands the library builds succeed only when the device answers GOOD.
 * A null buffer or a size of 0 is refused with nothing sent. */
KV_API uint32_t __OV_PhysicalDriveInquiry(PCDA cda, uint32_t device, uint32_t evpd, uint32_t page, void *buffer,
                                          uint16_t length);
KV_API uint32_t OV_PhysicalDriveTestUnitReady(PCDA cda, uint32_t device);
/* Only the value 1 sets IMMED or START. */
KV_API uint32_t OV_PhysicalDriveStartStopUnit(PCDA cda, uint32_t device, uint32_t immediate, uint32_t start);
/* Reads the header, then as much of the data as the device has and the buffer holds. */
KV_API uint32_t OV_PhysicalDriveStandardInquiryData(PCDA cda, uint32_t device, void *buffer, uint32_t size);
KV_API uint32_t OV_PhysicalDriveVPDPage(PCDA cda, uint32_t device, uint32_t page, void *buffer, uint16_t size);

/* ------------------------------------------------------------------------
 * Direct drive and SEP firmware flash
 * Modes: 5 whole image, 7 chunks, 14 chunks for deferred activation, 15
 * activate, 239 = 14 then 15 (WRITE BUFFER); 0x1007, 0x1003, 0x100E, 0x100F,
 * 0x10EF the same in ATA DOWNLOAD MICROCODE. Checks return reason bits, 0
 * allowed; acts 1 flashed, 0 refused or failed. The chunk helpers let the host
 * drive the chunk loop itself and run no check, not even the online firmware
 * activation state: the caller answers for what it sends.
 * ---------------------------------------------------------------------- */
KV_API uint32_t _OV_SCSIWriteBufferFlash(const SC_DEVICE_DESCRIPTOR *device, uint32_t mode, uint8_t buffer_id,
                                         uint32_t chunk, const void *image, uint32_t size);
KV_API uint32_t _OV_ATADownloadMicrocodeFlash(const SC_DEVICE_DESCRIPTOR *device, uint32_t mode, uint32_t chunk,
                                              const void *image, uint32_t size);
KV_API uint32_t _OV_CanFlashDirectPhysicalDrive(PCDA cda, uint32_t drive, uint32_t mode, uint32_t chunk);
KV_API uint16_t OV_CanFlashDirectPhysicalDrive(PCDA cda, uint32_t drive, uint32_t mode, uint32_t chunk,
                                               uint32_t size);
KV_API uint32_t OV_FlashDirectPhysicalDrive(PCDA cda, uint32_t drive, uint32_t mode, uint32_t chunk,
                                            const void *image, uint32_t size);
KV_API uint32_t _OV_PhysicalDriveWriteBufferFlashChunk(PCDA cda, uint32_t drive, uint32_t mode, uint32_t *offset,
                                                       const void *data, uint32_t length);
/* SEPs take the WRITE BUFFER modes only; the buffer ID is the caller's. */
KV_API uint32_t _OV_CanFlashDirectSEP(PCDA cda, uint32_t sep, uint32_t mode, uint32_t chunk);
KV_API uint16_t OV_CanFlashDirectSEP(PCDA cda, uint32_t sep, uint32_t mode, uint32_t chunk, uint32_t size);
KV_API uint32_t _OV_SCSIWriteBufferFlashSEPChunk(PCDA cda, uint32_t sep, uint32_t mode, uint8_t buffer_id,
                                                 uint32_t *offset, const void *data, uint32_t length);
KV_API uint32_t OV_FlashDirectSEP(PCDA cda, uint32_t sep, uint32_t mode, uint8_t buffer_id, uint32_t chunk,
                                  const void *image, uint32_t size);
/* UBM backplanes of the SEP's enclosure; 0 when the SEP is in none. */
KV_API uint32_t _OV_GetUBMCountBehindSEP(PCDA cda, uint32_t sep);
/* Seconds a self-contained activation takes: 4 per device of the SEP's
 * enclosure (or of the controller) plus 15, and 60 per UBM backplane. */
KV_API uint16_t _OV_GetSEPEstimatedSelfContainedActivationTime(PCDA cda, uint32_t sep);
/* Activates an image saved with mode 14, background activity paused around it;
 * without UBM backplanes it then waits `wait_seconds` (the estimate above). */
KV_API uint32_t _OV_DoSEPSelfContainedFlash(PCDA cda, uint32_t sep, uint32_t wait_seconds);

/* ------------------------------------------------------------------------
 * Storage enclosures: their bays, drives, SEPs and expanders, paths,
 * identification and UBM backplanes. Enclosures are numbered 0-15; walks take
 * the previous number and return the next, 0xFFFF starting and ending them. */
KV_API uint16_t OV_EnumerateStorageEnclosureBayNumber(PCDA cda, uint32_t enclosure, uint16_t previous);
KV_API uint16_t OV_EnumerateStorageEnclosurePhysicalDrives(PCDA cda, uint32_t enclosure, uint16_t previous);
KV_API uint16_t OV_EnumerateStorageEnclosureSEPs(PCDA cda, uint32_t enclosure, uint16_t previous);
KV_API uint16_t OV_EnumerateStorageEnclosureExpanders(PCDA cda, uint32_t enclosure, uint16_t previous);
KV_API uint16_t OV_EnumerateControllerExpanders(PCDA cda, uint16_t previous);
/* The drive of the enclosure in that bay; 0xFFFF when none. */
KV_API uint16_t OV_GetStorageEnclosurePDNumber(PCDA cda, uint32_t enclosure, uint32_t bay);
/* Kind 1 bays, 2 installed drives, 3 SEPs, 4 expanders; 0 otherwise. */
KV_API uint32_t OV_GetStorageEnclosureDeviceCount(PCDA cda, uint32_t enclosure, uint32_t kind);
KV_API uint32_t OV_GetStorageEnclosurePathCount(PCDA cda, uint32_t enclosure);
/* Bits 0-7 the active paths, bits 8-15 the failed paths. */
KV_API uint32_t OV_GetStorageEnclosurePathInfo(PCDA cda, uint32_t enclosure);
/* 0 behind an external connector, 1 by connection flag bit 0, 2 neither; 255 unreadable. */
KV_API uint32_t OV_GetStorageEnclosureLocation(PCDA cda, uint32_t enclosure);
KV_API char *OV_GetStorageEnclosureVendorID(PCDA cda, uint32_t enclosure, char *buffer, uint32_t size);
KV_API char *OV_GetStorageEnclosureProductID(PCDA cda, uint32_t enclosure, char *buffer, uint32_t size);
KV_API char *OV_GetStorageEnclosureSerialNumber(PCDA cda, uint32_t enclosure, char *buffer, uint32_t size);
/* The connector name of the active path (9 bytes or more). */
KV_API char *OV_GetStorageEnclosureActivePathPortName(PCDA cda, uint32_t enclosure, char *buffer, uint32_t size);
/* Selector 1 "port:box" (25 bytes), 2 the port (9), 3 the box (8). */
KV_API char *OV_GetStorageEnclosurePathName(PCDA cda, uint32_t enclosure, uint32_t path, uint32_t selector,
                                            char *buffer, uint32_t size);
/* The enclosure's own UBM backplane (interface type 4). */
KV_API uint32_t OV_GetUBMBackplaneManagerDeviceCode(PCDA cda, uint32_t enclosure);
KV_API uint32_t OV_GetUBMBackplanePCIVendorID(PCDA cda, uint32_t enclosure);
/* The box number; 254 not a UBM backplane, 255 unreadable. */
KV_API uint32_t OV_GetUBMBackplaneNumber(PCDA cda, uint32_t enclosure);
/* major << 8 | minor; 0xFFFFFFFE not a UBM backplane, 0xFFFFFFFF unreadable. */
KV_API uint32_t OV_GetUBMBackplaneVersionNumber(PCDA cda, uint32_t enclosure);
KV_API char *OV_GetUBMBackplaneVersion(PCDA cda, uint32_t enclosure, char *buffer, uint32_t size);
KV_API char *OV_GetUBMBackplaneProductString(PCDA cda, uint32_t enclosure, char *buffer, uint32_t size);
KV_API char *OV_GetUBMBackplanePartNumber(PCDA cda, uint32_t enclosure, char *buffer, uint32_t size);
/* The UBM entries the enclosure's SEPs report, 0 to count - 1. */
KV_API uint32_t OV_GetStorageEnclosureUBMCount(PCDA cda, uint32_t enclosure);
KV_API uint32_t OV_GetStorageEnclosureUBMPCIVendorID(PCDA cda, uint32_t enclosure, uint32_t index);
/* major << 8 | minor; 0xFFFFFFFD index past the count, 0xFFFFFFFF unreadable. */
KV_API uint32_t OV_GetStorageEnclosureUBMVersionNumber(PCDA cda, uint32_t enclosure, uint32_t index);
/* The enclosure's box number; 253 index past the count, 255 unreadable. */
KV_API uint32_t OV_GetStorageEnclosureUBMNumber(PCDA cda, uint32_t enclosure, uint32_t index);
KV_API uint32_t OV_GetStorageEnclosureUBMManagerDeviceCode(PCDA cda, uint32_t enclosure, uint32_t index);
KV_API uint16_t OV_GetStorageEnclosureUBMSEPNumber(PCDA cda, uint32_t enclosure, uint32_t index);
/* 0-3 as the SEP reports it, 255 otherwise. */
KV_API uint32_t OV_GetStorageEnclosureUBMFlashStatus(PCDA cda, uint32_t enclosure, uint32_t index);
KV_API char *OV_GetStorageEnclosureUBMVersion(PCDA cda, uint32_t enclosure, uint32_t index, char *buffer,
                                              uint32_t size);
KV_API char *OV_GetStorageEnclosureUBMPartNumber(PCDA cda, uint32_t enclosure, uint32_t index, char *buffer,
                                                 uint32_t size);
KV_API char *OV_GetStorageEnclosureUBMProductString(PCDA cda, uint32_t enclosure, uint32_t index, char *buffer,
                                                    uint32_t size);
/* Expanders read as the physical-drive getters read a drive. */
KV_API char *OV_GetExpanderWWID(PCDA cda, uint16_t expander, char *buffer, uint32_t size, uint32_t as_hex);
KV_API char *OV_GetExpanderLocation(PCDA cda, uint16_t expander, uint32_t selector, char *buffer, uint32_t size);
KV_API char *OV_GetExpanderModel(PCDA cda, uint16_t expander, char *buffer, uint32_t size);
KV_API char *OV_GetExpanderFirmwareVersion(PCDA cda, uint16_t expander, char *buffer, uint32_t size);

/* ------------------------------------------------------------------------
 * Deferred drive firmware update (Tarsk container)
 * ---------------------------------------------------------------------- */

/* WRITE BUFFER modes: 5 the whole image, 7 and 14 in chunks of `chunk_size`.
 * The container belongs to the caller (OV_DestroyTarsk); null on a bad area,
 * a null image, chunk size 0 in mode 7 or 14, a container beyond 32-bit sizes
 * or an allocation failure. */
KV_API void *OV_CreateTarsk(PCDA cda, uint32_t pd, const void *image, uint32_t size, uint16_t mode,
                            uint32_t chunk_size);
/* The container's full length; 0 for null. */
KV_API uint64_t OV_TarskSize(const void *container);
KV_API void OV_DestroyTarsk(void *container);
/* Stores the status, request, data and (last) header CRCs. */
KV_API void _OV_FinalizeTarsk(void *container);
/* 0 allowed, else reason bits: 0x1 bad mode, 0x2 the drive's usage or state,
 * 0x4 no chunk size, 0x8 chunk too large, 0x10 mode-5 image too large, 0x20
 * empty image, 0x80 commands cannot be executed, 0x100 online activation
 * running, 0x200 identify unreadable or not a present disk, 0x400 firmware
 * revision longer than 4 characters, 0x800 container of more than 255 chunks. */
KV_API uint32_t OV_CanFlashDeferredPhysicalDrive(PCDA cda, uint32_t pd, uint32_t mode, uint32_t chunk_size,
                                                 uint32_t size);
/* 1 when the controller took the container and holds the request sent. */
KV_API uint32_t OV_FlashDeferredPhysicalDrive(PCDA cda, uint32_t pd, uint32_t mode, uint32_t chunk_size,
                                              const void *image, uint32_t size);
/* Reads the 156-byte status and request the controller holds for the drive. */
KV_API uint32_t _OV_SenseDeferredUpdateStatus(PCDA cda, uint32_t pd, void *buffer);
/* Byte 3 of the held global status in bits 8-15, byte 0 of the held status in
 * bits 0-7; 0 when not applicable or unreadable. */
KV_API uint16_t OV_GetPhysicalDriveDeferredFlashInfo(PCDA cda, uint32_t pd);

/* ------------------------------------------------------------------------
 * Immediate encryption operations
 * Checks return 1 when allowed, else the code of the first reason (0 for a
 * bad area); acts repeat their check and return 1 done, 0 refused or failed.
 * Safe forms take each text with its buffer size; plain forms take terminated
 * texts. Roles: 0 crypto officer, 1 user. A rekey kind of 1 keeps the data;
 * any other makes the volume plaintext, then encrypts it with a new key.
 * ---------------------------------------------------------------------- */

KV_API uint32_t OV_CanClearEncryptionConfigurationSafe(PCDA cda, const char *master_key, uint32_t size);
KV_API uint32_t OV_ClearEncryptionConfigurationSafe(PCDA cda, const char *master_key, uint32_t size);
KV_API uint32_t OV_CanClearEncryptionConfiguration(PCDA cda, const char *master_key);
KV_API uint32_t OV_ClearEncryptionConfiguration(PCDA cda, const char *master_key);
/* Sends one verification; 0 without a command for a bad role or password. */
KV_API uint32_t OV_VerifyEncryptionPasswordSafe(PCDA cda, uint32_t role, const char *password, uint32_t size);
KV_API uint32_t OV_VerifyEncryptionPassword(PCDA cda, uint32_t role, const char *password);
KV_API uint32_t OV_CanRekeyControllerSafe(PCDA cda, uint32_t role, const char *password, uint32_t size);
KV_API uint32_t OV_RekeyControllerSafe(PCDA cda, uint32_t role, const char *password, uint32_t size);
KV_API uint32_t OV_CanRekeyController(PCDA cda, uint32_t role, const char *password);
KV_API uint32_t OV_RekeyController(PCDA cda, uint32_t role, const char *password);
KV_API uint32_t OV_CanImportForeignEncryptionKeySafe(PCDA cda, const char *key, uint32_t key_size, uint32_t role,
                                                     const char *password, uint32_t password_size);
/* 2 without a password: a refusal like 0 (only 1 means imported). */
KV_API uint32_t OV_ImportForeignEncryptionKeySafe(PCDA cda, const char *key, uint32_t key_size, uint32_t role,
                                                  const char *password, uint32_t password_size);
KV_API uint32_t OV_CanImportForeignEncryptionKey(PCDA cda, const char *key, uint32_t role, const char *password);
KV_API uint32_t OV_ImportForeignEncryptionKey(PCDA cda, const char *key, uint32_t role, const char *password);
KV_API uint32_t OV_CanResetEncryptionPasswordSafe(PCDA cda, const char *answer, uint32_t answer_size,
                                                  const char *password, uint32_t password_size);
KV_API uint32_t OV_ResetEncryptionPasswordSafe(PCDA cda, const char *answer, uint32_t answer_size,
                                               const char *password, uint32_t password_size);
KV_API uint32_t OV_CanResetEncryptionPassword(PCDA cda, const char *answer, const char *password);
KV_API uint32_t OV_ResetEncryptionPassword(PCDA cda, const char *answer, const char *password);
KV_API uint32_t OV_CanRekeyEncryptionVolumeKeySafe(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                                   const char *password, uint32_t size);
KV_API uint32_t OV_RekeyEncryptionVolumeKeySafe(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                                const char *password, uint32_t size);
KV_API uint32_t OV_CanRekeyEncryptionVolumeKey(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                               const char *password);
KV_API uint32_t OV_RekeyEncryptionVolumeKey(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role,
                                            const char *password);
KV_API uint32_t OV_CanRekeyArrayEncryptionVolumeKeySafe(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                        const char *password, uint32_t size);
KV_API uint32_t OV_RekeyArrayEncryptionVolumeKeySafe(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                     const char *password, uint32_t size);
KV_API uint32_t OV_CanRekeyArrayEncryptionVolumeKey(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                    const char *password);
KV_API uint32_t OV_RekeyArrayEncryptionVolumeKey(PCDA cda, uint32_t array, uint32_t kind, uint32_t role,
                                                 const char *password);
KV_API uint32_t OV_CanRestoreLogicalDriveVolatileKeySafe(PCDA cda, uint32_t ld, uint32_t role, const char *password,
                                                         uint32_t size);
KV_API uint32_t OV_RestoreLogicalDriveVolatileKeySafe(PCDA cda, uint32_t ld, uint32_t role, const char *password,
                                                      uint32_t size);
KV_API uint32_t OV_CanRestoreLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t role, const char *password);
KV_API uint32_t OV_RestoreLogicalDriveVolatileKey(PCDA cda, uint32_t ld, uint32_t role, const char *password);
KV_API uint32_t OV_CanRescanEncryptionRemoteKeys(PCDA cda);
KV_API uint32_t OV_RescanEncryptionRemoteKeys(PCDA cda);
KV_API uint32_t OV_CanCryptoEraseLogicalDriveSafe(PCDA cda, uint32_t ld, uint32_t role, const char *password,
                                                  uint32_t size);
/* Hides the drive, erases its key, and unhides it even when the erase failed. */
KV_API uint32_t OV_CryptoEraseLogicalDriveSafe(PCDA cda, uint32_t ld, uint32_t role, const char *password,
                                               uint32_t size);
KV_API uint32_t OV_CanCryptoEraseLogicalDrive(PCDA cda, uint32_t ld, uint32_t role, const char *password);
KV_API uint32_t OV_CryptoEraseLogicalDrive(PCDA cda, uint32_t ld, uint32_t role, const char *password);
/* A terminated password text of 1 to 32 characters: its own length counts, a
 * `length` of 0 refuses, and the act sends the whole text. */
KV_API uint32_t OV_CanUnlockController(PCDA cda, const char *password, uint32_t length);
KV_API uint32_t OV_DoUnlockController(PCDA cda, const char *password, uint32_t length);

/* ------------------------------------------------------------------------
 * Commit steps: unique ids of the working copy's boot volumes (16 bytes,
 * zeroed first; 1 found, 0 not).
 * ------------------------------------------------------------------------ */
KV_API uint32_t _OV_GetEditableLogicalDriveUniqueID(PCDA cda, uint16_t ld, uint8_t *id);
KV_API uint32_t _OV_GetEditablePhysicalDriveUniqueID(PCDA cda, uint16_t pd, uint8_t *id);
KV_API uint32_t _OV_GetEditableRemoteVolumeUniqueID(PCDA cda, uint16_t volume_number, uint8_t *id);

/* ------------------------------------------------------------------------
 * Managed self-encrypting drives: settings, drive operations and SED arrays
 * Checks answer 0 when allowed (the unlock check 1), else a reason.
 * ---------------------------------------------------------------------- */

typedef struct SEDEncryptionInfoForUpdate SEDEncryptionInfoForUpdate;
typedef struct SEDDriveSelectionForUpdate SEDDriveSelectionForUpdate;
typedef struct SEDImportForUpdate SEDImportForUpdate;

/* Credential rules: 0 valid, else bits (null text 128, 1, 8). */
KV_API uint32_t OV_CheckSEDEncryptionMasterKey(PCDA cda, uint32_t mode, const char *key, uint32_t length);
KV_API uint32_t OV_CheckSEDEncryptionMasterKeyIdentifier(PCDA cda, uint32_t mode, const char *text, uint32_t length);
KV_API uint32_t OV_CheckSEDEncryptionAdapterPassword(PCDA cda, const char *text, uint32_t length);
/* 0 made; 1 no managed SED, 2 no memory, 3 null out pointer, 4 controller
 * encryption enabled or configured. The host destroys the record. */
KV_API uint32_t OV_GetControllerSEDEncryptionInfoForUpdate(PCDA cda, SEDEncryptionInfoForUpdate **record);
KV_API void OV_DestroyControllerSEDEncryptionInfoForUpdate(SEDEncryptionInfoForUpdate *record);
/* Mode, key and identifier acts: 1 done, 2 refused. */
KV_API uint32_t OV_CanChangeControllerSEDEncryptionMode(SEDEncryptionInfoForUpdate *record, uint32_t mode);
KV_API uint32_t OV_DoChangeControllerSEDEncryptionMode(SEDEncryptionInfoForUpdate *record, uint32_t mode);
KV_API uint32_t OV_CanChangeControllerSEDEncryptionMasterKey(SEDEncryptionInfoForUpdate *record, const char *key,
                                                            uint32_t size);
KV_API uint32_t OV_DoChangeControllerSEDEncryptionMasterKey(SEDEncryptionInfoForUpdate *record, const char *key,
                                                           uint32_t size);
KV_API uint32_t OV_CanChangeControllerSEDEncryptionMasterKeyIdentifier(SEDEncryptionInfoForUpdate *record,
                                                                      const char *identifier, uint32_t size);
KV_API uint32_t OV_DoChangeControllerSEDEncryptionMasterKeyIdentifier(SEDEncryptionInfoForUpdate *record,
                                                                     const char *identifier, uint32_t size);
/* Adapter password acts: 0 done, 1 refused. */
KV_API uint32_t OV_CanChangeControllerSEDEncryptionAdapterPassword(SEDEncryptionInfoForUpdate *record,
                                                                  const char *password, uint32_t size);
KV_API uint32_t OV_DoChangeControllerSEDEncryptionAdapterPassword(SEDEncryptionInfoForUpdate *record,
                                                                 const char *password, uint32_t size);
KV_API uint32_t OV_CanChangeControllerSEDEncryptionAdapterPasswordState(SEDEncryptionInfoForUpdate *record,
                                                                       uint8_t state);
KV_API uint32_t OV_DoChangeControllerSEDEncryptionAdapterPasswordState(SEDEncryptionInfoForUpdate *record,
                                                                      uint8_t state);
/* One write of the recorded changes: 0 done, else a reason. */
KV_API uint32_t OV_UpdateControllerSEDEncryptionInfo(SEDEncryptionInfoForUpdate *record, const char *current_key,
                                                    uint32_t size);
/* The WWN text followed by the product ID; the size must be at least 33. */
KV_API char *OV_GetSEDEncryptionDefaultMasterKeyIdentifier(PCDA cda, char *buffer, uint32_t size);
KV_API uint32_t _OV_ControllerHasOwnedSED(PCDA cda);
KV_API uint32_t _OV_ControllerHasSEDEnabledLD(PCDA cda);
/* 1 done, 0 failed. */
KV_API uint32_t _OV_DisableControllerSEDEncryption(PCDA cda);
KV_API uint32_t _OV_EnableRemoteSEDEncryption(SEDEncryptionInfoForUpdate *record);
KV_API uint32_t _OV_UpdateRemoteSEDMasterKey(SEDEncryptionInfoForUpdate *record, const char *current_key,
                                             uint32_t size);

/* Drive selections. These operations ask no credential of their own: the
 * host decides who may call them. */
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(PCDA cda, SEDDriveSelectionForUpdate **record);
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionTakeOwnership(SEDDriveSelectionForUpdate *record, uint32_t pd);
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionTakeOwnership(SEDDriveSelectionForUpdate *record, uint32_t pd);
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionTakeOwnershipInfo(SEDDriveSelectionForUpdate *record);
KV_API void OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(SEDDriveSelectionForUpdate *record);
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionRevertForUpdate(PCDA cda, SEDDriveSelectionForUpdate **record);
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionRevert(SEDDriveSelectionForUpdate *record, uint32_t pd);
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionRevert(SEDDriveSelectionForUpdate *record, uint32_t pd);
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionRevertInfo(SEDDriveSelectionForUpdate *record);
KV_API void OV_DestroyPhysicalDriveSEDEncryptionRevertForUpdate(SEDDriveSelectionForUpdate *record);
KV_API uint32_t OV_GetPhysicalDriveSEDEncryptionImportForUpdate(PCDA cda, SEDImportForUpdate **record);
KV_API uint32_t OV_CanPhysicalDriveSEDEncryptionImport(SEDImportForUpdate *record, uint32_t pd);
KV_API uint32_t OV_DoPhysicalDriveSEDEncryptionImport(SEDImportForUpdate *record, uint32_t pd);
KV_API uint32_t OV_UpdatePhysicalDriveSEDEncryptionImportInfo(SEDImportForUpdate *record, const char *key,
                                                             uint32_t key_size, const char *identifier,
                                                             uint32_t identifier_size);
KV_API void OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(SEDImportForUpdate *record);
KV_API uint32_t OV_CanImportControllerForeignSED(PCDA cda, const char *key, uint32_t key_size, const char *identifier,
                                                 uint32_t identifier_size);
KV_API uint32_t OV_DoImportControllerForeignSED(PCDA cda, const char *key, uint32_t key_size, const char *identifier,
                                                uint32_t identifier_size);
KV_API uint32_t OV_CheckSEDEncryptionPhysicalDrivePSID(const char *psid, uint32_t length);
KV_API uint32_t OV_CanRevertPhysicalDriveSEDEncryptionPSID(PCDA cda, uint32_t pd, const char *psid, uint32_t size);
KV_API uint32_t OV_DoRevertPhysicalDriveSEDEncryptionPSID(PCDA cda, uint32_t pd, const char *psid, uint32_t size);
KV_API uint32_t OV_CanUnlockControllerWithSEDEncryption(PCDA cda, const char *password, uint32_t size);
KV_API uint32_t OV_DoUnlockControllerWithSEDEncryption(PCDA cda, const char *password, uint32_t size);
KV_API uint32_t OV_CanEnableEditableArraySEDEncryption(PCDA cda, uint32_t array);
KV_API uint32_t OV_DoEnableEditableArraySEDEncryption(PCDA cda, uint32_t array);
KV_API uint32_t OV_CanImportForeignSEDArray(PCDA cda, uint32_t array, const char *key, uint32_t key_size,
                                            const char *identifier, uint32_t identifier_size);
KV_API uint32_t OV_DoImportForeignSEDArray(PCDA cda, uint32_t array, const char *key, uint32_t key_size,
                                           const char *identifier, uint32_t identifier_size);
KV_API uint32_t _OV_PhysicalDriveIsImportableForeignSED(PCDA cda, uint32_t pd);

/* ------------------------------------------------------------------------
 * Commit of the editable configuration and logical-drive transformations
 * ---------------------------------------------------------------------- */

/* A logical drive's layout: the committed one, or one a change proposes. */
typedef struct LOGICAL_DRIVE_TRANSFORMATION_SETTINGS {
    uint16_t array_number;
    uint16_t data_drive_count; /* of the array */
    uint32_t block_size_bytes;
    uint8_t RAID_level;
    uint8_t num_parity_groups;
    uint32_t strip_size_blocks;
    uint64_t drive_size_blocks;
    uint64_t physical_drive_offset_block;
    uint16_t usable_drive_count; /* drives carrying data */
    uint64_t physical_drive_blocks_per_drive;
} LOGICAL_DRIVE_TRANSFORMATION_SETTINGS;

/* The committed layout of a logical drive; all zero for one not configured. */
KV_API void _OV_GetLogicalDriveLayout(PCDA cda, uint16_t ld, LOGICAL_DRIVE_TRANSFORMATION_SETTINGS *settings);
/* Zeroes the settings and fills them from the editable logical drive; returns 0. */
KV_API uint32_t _OV_InitializeLogicalDriveTransformationSettings(PCDA cda, uint16_t ld,
                                                                 LOGICAL_DRIVE_TRANSFORMATION_SETTINGS *settings);
/* 1 allowed; 2 transformation memory too small; 3 the drive would move up in its array with fewer blocks per
 * drive; 4 no charged backup power; 5 full stripe too large; 6 bad drive or controller data. */
KV_API uint32_t _OV_CanTransformLogicalDrive(PCDA cda, uint16_t ld, LOGICAL_DRIVE_TRANSFORMATION_SETTINGS *settings);
KV_API uint32_t _OV_IsLogicalDriveTransformable(PCDA cda, uint16_t ld);
/* Recomputes the transformation bits of every editable logical drive; returns 0xFFFF. */
KV_API uint16_t _OV_RefreshEditableLogicalDriveTransformationFlags(PCDA cda);
KV_API uint16_t _OV_GetEditableLogicalDriveTransformationQueueCount(PCDA cda);
/* Clears the editable boot volumes that no longer exist or no longer qualify. */
KV_API uint32_t _OV_RefreshEditableControllerBootVolumes(PCDA cda);

/* Whether the copy may be committed: 1 allowed; 2 no copy; 3 nothing to commit; 4 a new logical drive is not
 * final; 6 no crypto officer password known; 7 no master key known; 8 encryption changes that need the
 * encrypted commit; 9 spares an array's RAID 0 drives cannot take; 10 a broken LU cache association;
 * 11 firmware activation running; 17 a change the user role may not make; 18 the password is refused. */
enum {
    OV_COMMIT_CHECK_NOTHING_TO_COMMIT = 3,
    OV_COMMIT_CHECK_LD_NOT_FINAL = 4,
    OV_COMMIT_CHECK_NO_CRYPTO_OFFICER_PASSWORD = 6,
    OV_COMMIT_CHECK_NO_MASTER_KEY = 7,
    OV_COMMIT_CHECK_NEEDS_ENCRYPTED_COMMIT = 8,
    OV_COMMIT_CHECK_RAID_0_SPARES = 9,
    OV_COMMIT_CHECK_BROKEN_LU_CACHE = 10,
    OV_COMMIT_CHECK_FIRMWARE_ACTIVATION = 11,
    OV_COMMIT_CHECK_ROLE_MAY_NOT = 17,
    OV_COMMIT_CHECK_PASSWORD_REFUSED = 18
};
KV_API uint32_t _OV_CanCommitEditableConfiguration(PCDA cda);
KV_API uint32_t OV_CanCommitEditableConfiguration(PCDA cda);
/* Role 0 crypto officer, 1 user. */
KV_API uint32_t OV_CanCommitEncryptedEditableConfigurationSafe(PCDA cda, uint32_t role, const char *password,
                                                               uint32_t size);
KV_API uint32_t OV_CanCommitEncryptedEditableConfiguration(PCDA cda, uint32_t role, const char *password);
/* 1 committed; 3 committed with failures (OV_GetEditableConfigurationCommitErrors); 2 refused by the check;
 * 4 the controller changed since the copy was made, or it could not be compared. Once the steps ran, the area
 * is re-initialized and the copy destroyed. */
enum {
    OV_COMMIT_DONE = 1,
    OV_COMMIT_REFUSED = 2,
    OV_COMMIT_DONE_WITH_FAILURES = 3,
    OV_COMMIT_CONTROLLER_CHANGED = 4
};
/* Bits of OV_GetEditableConfigurationCommitErrors: the steps that failed. */
enum {
    OV_COMMIT_ERROR_DELETE = 0x1,
    OV_COMMIT_ERROR_CONTROLLER_PARAMETERS = 0x2, /* also the MNP delay */
    OV_COMMIT_ERROR_SPARES = 0x4,
    OV_COMMIT_ERROR_ACCELERATOR = 0x8,
    OV_COMMIT_ERROR_CLEAR_ENCRYPTION = 0x10,
    OV_COMMIT_ERROR_SET_UP_ENCRYPTION = 0x20,
    OV_COMMIT_ERROR_CREATE_PLAINTEXT = 0x40,
    OV_COMMIT_ERROR_PLAINTEXT_REKEY = 0x80,
    OV_COMMIT_ERROR_CREATE_ENCRYPTED = 0x100,
    OV_COMMIT_ERROR_ENCRYPT_DISCARDING_DATA = 0x200,
    OV_COMMIT_ERROR_VOLATILE_KEYS = 0x400,
    OV_COMMIT_ERROR_DISABLE_ENCRYPTION = 0x800,
    OV_COMMIT_ERROR_LABELS = 0x1000,
    OV_COMMIT_ERROR_SURVIVAL_POWER_MODE = 0x2000,
    OV_COMMIT_ERROR_SURFACE_SCAN = 0x4000,
    OV_COMMIT_ERROR_CACHE = 0x8000,
    OV_COMMIT_ERROR_TRANSFORMATION = 0x10000,
    OV_COMMIT_ERROR_LU_CACHE = 0x20000,
    OV_COMMIT_ERROR_ENCODE = 0x40000,
    OV_COMMIT_ERROR_REKEY = 0x80000,
    OV_COMMIT_ERROR_SPARE_SED_QUALIFICATION = 0x100000,
    OV_COMMIT_ERROR_SED_ENCRYPTION = 0x200000
};
KV_API uint32_t OV_CommitEditableConfiguration(PCDA cda);
/* 1 committed, 3 committed with failures, 2 refused by the encrypted check. */
KV_API uint32_t OV_CommitEncryptedEditableConfigurationSafe(PCDA cda, uint32_t role, const char *password,
                                                            uint32_t size);
KV_API uint32_t OV_CommitEncryptedEditableConfiguration(PCDA cda, uint32_t role, const char *password);

/* ------------------------------------------------------------------------
 * Editable physical drives, connector settings and immediate controller
 * operations
 * ---------------------------------------------------------------------- */

/* The drive's usage in the working copy; 0 without one or beyond the drive limit. */
KV_API uint32_t OV_GetEditablePhysicalDriveUsageInfo(PCDA cda, uint16_t pd);
/* The next drive of the working copy with a size; 0xFFFF starts and ends the walk. */
KV_API uint16_t OV_EnumerateEditablePhysicalDrives(PCDA cda, uint16_t previous);
/* 1 allowed; 2 unreadable; 3 not supported; 4 controller locked; 5 no configuration data on the drive;
 * 6 firmware activation running; 7 self-encrypting drive. */
KV_API uint32_t OV_CanClearPhysicalDriveCCM(PCDA cda, uint16_t pd);
KV_API uint32_t OV_ClearPhysicalDriveCCM(PCDA cda, uint16_t pd);

/* ------------------------------------------------------------------------
 * Immediate array operations: written at once, one buffer per logical drive
 * ---------------------------------------------------------------------- */

/* Each act (the split-mirror ones too) reads the configuration of every logical drive it writes before it
 * writes any: when one cannot be read, or the array was built while one of the controller's logical drives
 * could not be read, it is refused and writes nothing. A partial result is a failure after something was
 * written. */

/* 1 allowed; acts 1 every logical drive written, 2 refused or the first failed,
 * 3 a later one failed. */
KV_API uint32_t OV_CanRemoveArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd);
KV_API uint32_t OV_RemoveArraySpareDrive(PCDA cda, uint16_t array, uint16_t pd);
/* Spare type 1 auto-replace, 2 dedicated, 0 the array's own. */
KV_API uint32_t OV_CanAddArraySpareDrive(PCDA cda, uint16_t array, uint32_t spare_type, uint16_t pd);
KV_API uint32_t OV_AddArraySpareDrive(PCDA cda, uint16_t array, uint32_t spare_type, uint16_t pd);
/* 0 allowed. */
KV_API uint32_t OV_CanChangeArraySpareType(PCDA cda, uint16_t array, uint32_t spare_type);
KV_API uint32_t OV_ChangeArraySpareType(PCDA cda, uint16_t array, uint32_t spare_type);
/* 1 allowed. */
KV_API uint32_t OV_CanHealArrayWithPhysicalDrive(PCDA cda, uint16_t array, uint16_t pd);
/* 1 allowed: the listed drives replace exactly the failed and missing ones. */
KV_API uint32_t OV_CanHealArray(PCDA cda, uint16_t array, uint16_t *drives, uint32_t count);
/* 2 every logical drive healed, 1 a later one failed, 0 refused or the first
 * failed; 3, 4, 5 the login was refused (role, capability, password). A failed
 * logical drive whose label cannot be read is not written and counts as failed. */
KV_API uint32_t OV_HealArrayWithLoginSafe(PCDA cda, uint16_t array, uint16_t *drives, uint32_t count, uint8_t role,
                                          const char *password, uint32_t password_size);
KV_API uint32_t OV_HealArray(PCDA cda, uint16_t array, uint16_t *drives, uint32_t count);
KV_API uint32_t OV_HealArrayWithLogin(PCDA cda, uint16_t array, uint16_t *drives, uint32_t count, uint8_t role,
                                      const char *password);
/* 1 allowed. The act: 2 every logical drive placed, 1 a later one failed, 0
 * refused or the first failed. */
KV_API uint32_t OV_CanCloseArrayGaps(PCDA cda, uint16_t array);
KV_API uint32_t OV_CloseArrayGaps(PCDA cda, uint16_t array);

/* Split-mirror backups; the checks answer 0 when allowed. The split returns
 * the backup array's index, 0xFFFF on refusal or failure. */
KV_API uint32_t OV_CanCreateArraySplitMirrorBackup(PCDA cda, uint16_t array);
KV_API uint16_t OV_CreateArraySplitMirrorBackup(PCDA cda, uint16_t array);
/* 1 every logical drive of the backup written, else 0. */
KV_API uint32_t OV_CanActivateArraySplitMirrorBackup(PCDA cda, uint16_t array);
KV_API uint32_t OV_ActivateArraySplitMirrorBackup(PCDA cda, uint16_t array);
/* Mode 240 keeps the backup's data, 241 the primary's; 1 joined, 0 refused or failed. */
KV_API uint32_t OV_CanJoinArraySplitMirror(PCDA cda, uint16_t array);
KV_API uint32_t OV_JoinArraySplitMirror(PCDA cda, uint16_t array, uint32_t mode);

/* ------------------------------------------------------------------------
 * Controller-managed NVMe drives: the update record and its batch
 * ---------------------------------------------------------------------- */

typedef struct NVMeDriveLocation {
    uint16_t segment;
    uint8_t bus;
    uint8_t device;
    uint8_t function;
} NVMeDriveLocation;
/* Owned by the library until OV_DestroyControllerManagedNVMeDrivesConfigForUpdate. */
typedef struct ManagedNVMeDrivesConfigForUpdate ManagedNVMeDrivesConfigForUpdate;

/* 0 a new record in *record; 1 not supported, 2 no memory, 3 null out pointer,
 * 4 the current list unreadable, 5 a reboot for an earlier change pending. */
KV_API uint32_t OV_GetControllerManagedNVMeDrivesConfigForUpdate(PCDA cda, ManagedNVMeDrivesConfigForUpdate **record);
/* Checks answer 0 when allowed; the acts 0 when done, 1 refused. */
KV_API uint32_t OV_CanAddControllerManagedNVMeDrive(ManagedNVMeDrivesConfigForUpdate *record,
                                                    const NVMeDriveLocation *location);
KV_API uint32_t OV_DoAddControllerManagedNVMeDrive(ManagedNVMeDrivesConfigForUpdate *record,
                                                   const NVMeDriveLocation *location);
KV_API uint32_t OV_CanRemoveControllerManagedNVMeDrive(ManagedNVMeDrivesConfigForUpdate *record,
                                                       const NVMeDriveLocation *location);
KV_API uint32_t OV_DoRemoveControllerManagedNVMeDrive(ManagedNVMeDrivesConfigForUpdate *record,
                                                      const NVMeDriveLocation *location);
KV_API uint32_t OV_CanClearPendingControllerManagedNVMeDrive(ManagedNVMeDrivesConfigForUpdate *record,
                                                             const NVMeDriveLocation *location);
KV_API uint32_t OV_DoClearPendingControllerManagedNVMeDrive(ManagedNVMeDrivesConfigForUpdate *record,
                                                            const NVMeDriveLocation *location);
/* 1 allowed: 1 to 8 printable characters, zero-terminated within size (at most 9). */
KV_API uint32_t OV_CanSetControllerManagedNVMeDriveLabel(ManagedNVMeDrivesConfigForUpdate *record,
                                                         const NVMeDriveLocation *location, const uint8_t *label,
                                                         uint32_t size);
/* 1 set, 2 refused. */
KV_API uint32_t OV_DoSetControllerManagedNVMeDriveLabel(ManagedNVMeDrivesConfigForUpdate *record,
                                                        const NVMeDriveLocation *location, const uint8_t *label,
                                                        uint32_t size);
/* 0 written; 1 null record, 2 nothing queued, 3 no memory, 4 the command failed. */
KV_API uint32_t OV_UpdateControllerManagedNVMeDrivesConfig(ManagedNVMeDrivesConfigForUpdate *record);
KV_API void OV_DestroyControllerManagedNVMeDrivesConfigForUpdate(ManagedNVMeDrivesConfigForUpdate *record);

/* Connector rates (SAS codes 0, 10, 11, 12; PCIe codes 0, 3, 4, 5) written at once. PHY-rate check: 1 allowed,
 * 2 no support or connector unreadable, 3 bad rate, 4 rate not offered, 5 unchanged, 6 firmware activation
 * running. PCIe-rate check: 1 allowed, 2 no support, 3 rate not for the connector's kind, 4 bad rate,
 * 5 unchanged, 6 firmware activation running, 7 connector unreadable. */
KV_API uint32_t OV_CanSetConnectorMaxPhyRate(PCDA cda, uint16_t connector_index, uint8_t rate);
/* 1 written, 0 not. */
KV_API uint32_t OV_SetConnectorMaxPhyRate(PCDA cda, uint16_t connector_index, uint8_t rate);
KV_API uint32_t OV_CanSetConnectorMaxPCIeRate(PCDA cda, uint16_t connector_index, uint8_t rate);
/* 0 written, 1 not. */
KV_API uint32_t OV_SetConnectorMaxPCIeRate(PCDA cda, uint16_t connector_index, uint8_t rate);
/* Connector modes (0 RAID, 1 HBA, 2 mixed) become pending at once. 1 allowed; 2 modes unavailable or unreadable;
 * 3 mode not offered; 4 already pending; 5 drives in use on a connector going HBA; 6 the last RAID connectors
 * with encryption configured; 7 bad list; 8 duplicate; 9 bad index; 10 a device's paths would differ;
 * 11 a failed drive with unknown paths; 12 firmware activation running. The act: 1 written, 0 not. */
KV_API uint32_t OV_CanSetConnectorMode(PCDA cda, uint8_t mode, const uint16_t *connector_indexes, uint8_t count);
KV_API uint32_t OV_DoSetConnectorMode(PCDA cda, uint8_t mode, const uint16_t *connector_indexes, uint8_t count);
KV_API uint32_t OV_CanChangeConnectorMode(PCDA cda, uint16_t connector_index, uint8_t mode);
KV_API uint32_t OV_DoChangeConnectorMode(PCDA cda, uint16_t connector_index, uint8_t mode);
/* A copy of the pending discovery configuration the host edits and writes; checks return 0 when allowed.
 * 0 got; 1 not supported; 2 no memory; 3 unreadable (or a bad area); 4 null output. */
KV_API uint32_t OV_GetConnectorDiscoveryConfigurationInfoForUpdate(PCDA cda, void **info);
/* 1 null copy, 2 bad protocol, 3 not supported, 4 no connector number, 5 not offered on the connector,
 * 6 unchanged, 7-9 the found protocol or link width forbids it. */
KV_API uint32_t OV_CanChangeConnectorDiscoveryProtocol(void *info, uint16_t connector_index, uint8_t protocol);
KV_API uint32_t OV_DoChangeConnectorDiscoveryProtocol(void *info, uint16_t connector_index, uint8_t protocol);
/* 1 no connector number, 2 count not offered, 3 unchanged, 4 null copy. */
KV_API uint32_t OV_CanChangeConnectorDirectAttachTargetCount(void *info, uint16_t connector_index, uint8_t count);
KV_API uint32_t OV_DoChangeConnectorDirectAttachTargetCount(void *info, uint16_t connector_index, uint8_t count);
/* Writes the copy as the pending discovery configuration. It returns nothing: a copy it could not write
 * (or a null one) is logged at level 1, and OV_GetConnectorPendingDiscoveryConfiguration shows what the
 * controller holds. */
KV_API void OV_UpdateConnectorDiscoveryConfigurationInfo(void *info);
KV_API void OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(void *info);
/* 0 written; 1 not supported; 2 no connector number; 3 unreadable, not written or a bad area. */
KV_API uint32_t OV_ResetConnectorDiscoveryConfiguration(PCDA cda, uint16_t connector_index);

/* Immediate controller operations: each act repeats its check and sends its command at once. */
/* Request bits 0x1 logical drives, 0x4 encryption, 0x8 NVRAM factory settings, 0x10 drive configuration
 * data, 0x20 managed SED encryption (0x40 the controller logs, Ex forms only). The check answers the allowed
 * request bits and the reasons of the refused parts (0x80000000: firmware activation running); the Ex check
 * adds, in its high word, 1 logs erasable, 2 not. The acts answer the parts actually cleared. */
KV_API uint32_t OV_CanClearConfiguration(PCDA cda, uint32_t request);
KV_API uint32_t OV_DoClearConfiguration(PCDA cda, uint32_t request);
KV_API uint64_t OV_CanClearConfigurationEx(PCDA cda, uint32_t request);
KV_API uint32_t OV_DoClearConfigurationEx(PCDA cda, uint32_t request);
/* Boot volumes: precedence 1 primary, 2 secondary, 3 both; type 0 logical drive, 1 physical drive,
 * 2 remote volume. Set check: 1 allowed, 2 no boot volumes, 3 bad precedence, 4 bad type, 5-7 the device cannot
 * boot, 8 firmware activation running. Clear check: 1 allowed, 2 no boot volumes, 3 bad precedence,
 * 4 firmware activation running. Acts: 1 done, 0 not. */
KV_API uint32_t OV_CanSetBootableVolume(PCDA cda, uint32_t precedence, uint32_t type, uint16_t number);
KV_API uint32_t OV_DoSetBootableVolume(PCDA cda, uint32_t precedence, uint32_t type, uint16_t number);
KV_API uint32_t OV_CanClearBootableVolume(PCDA cda, uint32_t precedence);
KV_API uint32_t OV_DoClearBootableVolume(PCDA cda, uint32_t precedence);
/* Removes the device from the boot volumes; 1 when it is none of them. */
KV_API uint32_t _OV_ClearBootVolume(PCDA cda, uint32_t type, uint16_t number);
/* Mode 0 RAID, 1 HBA, 2 mixed. 1 allowed; 2 bad mode; 4 no connector offers it; 8 already pending; 16 logical
 * drives would be hidden; 32 encryption configured; 64 firmware activation running. */
KV_API uint32_t OV_CanChangeControllerMode(PCDA cda, uint32_t mode);
KV_API uint32_t OV_DoChangeControllerMode(PCDA cda, uint32_t mode);
/* Mode 1 minimum, 2 balanced, 4 maximum. 1 allowed, 2 not offered, 3 already pending, 4 firmware activation. */
KV_API uint32_t OV_CanChangePowerMode(PCDA cda, uint32_t mode);
KV_API uint32_t OV_DoChangePowerMode(PCDA cda, uint32_t mode);
/* Seconds since the epoch, set as local time; 1 set, 0 not. */
KV_API uint32_t OV_SetControllerTime(PCDA cda, int64_t time);
/* 1 allowed, 2 unchanged, 3 PBSI not enabled, 4 not supported, 5 firmware activation running. */
KV_API uint32_t OV_CanSetControllerI2CAddress(PCDA cda, uint32_t address);
KV_API uint32_t OV_SetControllerI2CAddress(PCDA cda, uint32_t address);
/* The 4-byte request {interface type, I2C configuration, I2C slave address, reserved}. 1 allowed, 2 null request,
 * 3 not supported, 4 bad type, 5 and 6 bad flags, 7 firmware activation running, 8 controller not OK. The act
 * masks the flags of the caller's request. */
KV_API uint32_t OV_CanChangeControllerOOBConfiguration(PCDA cda, const void *request);
KV_API uint32_t OV_DoChangeControllerOOBConfiguration(PCDA cda, void *request);
/* 1 allowed, 2 unchanged, 3 firmware activation running; the act re-reads the area on every path. */
KV_API uint32_t OV_CanSetControllerOSBootableDriveCount(PCDA cda, uint32_t count);
KV_API uint32_t OV_SetControllerOSBootableDriveCount(PCDA cda, uint32_t count);
/* 0 allowed, 1 not supported, 2 unchanged, 3 above the maximum, 4 limits unknown; the act 1 written, 0 not. */
KV_API uint32_t OV_CanSetControllerExpanderMinimumScanDuration(PCDA cda, uint32_t duration);
KV_API uint32_t OV_SetControllerExpanderMinimumScanDuration(PCDA cda, uint32_t duration);
/* 0 strict, 1 relaxed. 1 allowed, 2 not supported, 3 already pending, 4 bad value. */
KV_API uint32_t OV_CanChangeControllerPCIeOrdering(PCDA cda, uint32_t ordering);
KV_API uint32_t OV_DoChangeControllerPCIeOrdering(PCDA cda, uint32_t ordering);
/* Codes 0 none, 1-5 128-2048 bytes. 1 allowed, 2 not supported, 3 unchanged, 4 bad code; the act 1 set, 2 not. */
KV_API uint32_t OV_CanSetControllerMaxReadRequestSize(PCDA cda, uint32_t code);
KV_API uint32_t OV_SetControllerMaxReadRequestSize(PCDA cda, uint32_t code);
/* 1 keep oldest, 2 keep newest. 0 allowed, 1 not supported, 2 bad policy, 3 unchanged; the act 0 set, 1 not. */
KV_API uint32_t OV_CanSetControllerPersistentEventLogPolicy(PCDA cda, uint32_t policy);
KV_API uint32_t OV_SetControllerPersistentEventLogPolicy(PCDA cda, uint32_t policy);
/* 1 report all errors, 2 none. 1 allowed, 2 not supported, 3 bad value, 4 unchanged; the act 1 set, 2 not. */
KV_API uint32_t OV_CanChangeControllerUEFIDriverHealthReporting(PCDA cda, uint32_t value);
KV_API uint32_t OV_DoChangeControllerUEFIDriverHealthReporting(PCDA cda, uint32_t value);
/* 1 spares spin down, 2 they do not. 0 allowed, 1 not supported, 2 bad policy, 3 unchanged; the act 0 set, 1 not. */
KV_API uint32_t OV_CanSetControllerSparesSpinPolicy(PCDA cda, uint32_t policy);
KV_API uint32_t OV_SetControllerSparesSpinPolicy(PCDA cda, uint32_t policy);
/* Slots 1-7. 0 allowed, 1 not supported, 2 bad slot, 3 SPDM information unreadable, 4 no sealed chain; the act
 * 0 done, 1 not. */
KV_API uint32_t OV_CanSetControllerSPDMInvalidateCertificateSlot(PCDA cda, uint32_t slot);
KV_API uint32_t OV_SetControllerSPDMInvalidateCertificateSlot(PCDA cda, uint32_t slot);
/* A chain of 1 to 32,768 bytes. 0 allowed, 1 not supported, 2 bad slot, 3 no chain, 4 bad length,
 * 5 controller not OK, 6 firmware activation running, 7 SPDM information unreadable or slot sealed; the act
 * 0 imported, 1 not. */
KV_API uint32_t OV_CanSetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, const void *chain, uint32_t length);
KV_API uint32_t OV_SetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, const void *chain, uint32_t length);

KV_EXTERN_C_END




#endif
