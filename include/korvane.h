/* libkorvane storage API: controller data area, properties, capabilities,
 * configuration, encryption and operations. Usable from C and C++. */
#ifndef KORVANE_H
#define KORVANE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "korvane_export.h"
#include "syscore.h"
#include "korvane_bmic.h"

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
enum {
    OV_CDA_READY = 1,
    OV_CDA_BAD_ARGUMENT = 4,
    OV_CDA_IDENTIFY_FAILED = 18,
    OV_CDA_UNSUPPORTED_CONTROLLER = 34
};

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
KV_API void OV_uniq(void *array, uint32_t *count, uint32_t element_size,
                    int (*compare)(const void *, const void *));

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
KV_API uint32_t _OV_RequestLUCacheInfoBuffer(PCDA cda, uint32_t ld, uint32_t subcommand, void *buffer,
                                             uint32_t size);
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

KV_EXTERN_C_END

#endif
