/* BMIC command codes and the request helpers of the storage layer.
 * Included by korvane.h; usable from C and C++. */
#ifndef KORVANE_BMIC_H
#define KORVANE_BMIC_H

#include <stdint.h>

#include "korvane_export.h"
#include "syscore.h"

/* Declares the interface through which storage code sends BMIC commands to a device named by an
   SC_DEVICE_DESCRIPTOR. A caller picks a command code and then the helper that matches the
   direction of the data: device to host, host to device, none, or both ways through one buffer.
   The return value is a plain 1 or 0, and the two WithSense helpers can also fill a
   BMIC_SENSE_RESULT with the SCSI detail behind it. The declarations hold no shared state and set
   no order of calls; the caller supplies each buffer and result structure. */
KV_EXTERN_C_BEGIN

/* BMIC command codes (command block byte 6). */
typedef enum BMIC_COMMAND_CODE {
    /* Values are spelled out and have gaps, so they can't index a dense table, and adding an entry
       doesn't shift the others. A new code must stay within 0xFF, because the helpers take the
       command as uint8_t: 0x110 would arrive as 0x10. */
    BMIC_IDENTIFY_LOGICAL_DRIVE = 0x10,
    BMIC_IDENTIFY_CONTROLLER = 0x11,
    BMIC_SENSE_LOGICAL_DRIVE_STATUS = 0x12,
    BMIC_IDENTIFY_PHYSICAL_DRIVE = 0x15,
    BMIC_WRITE_DRIVE_LEDS = 0x16,
    BMIC_SENSE_DRIVE_LEDS = 0x17,
    BMIC_ENCRYPTION = 0x1E,
    BMIC_SED_SECURITY_REFRESH = 0x1F,
    BMIC_READ_BLOCKS = 0x20,
    BMIC_SENSE_DEFERRED_UPDATE_STATUS = 0x27,
    BMIC_WRITE_BLOCKS = 0x30,
    BMIC_DEFERRED_FLASH_WRITE = 0x36,
    BMIC_DEFERRED_FLASH_COMMIT = 0x37,
    BMIC_RAW_MANUFACTURING_DATA = 0x46,
    BMIC_NVME_DRIVE_MANAGEMENT = 0x48,
    BMIC_SENSE_CONFIGURATION = 0x50,
    BMIC_SET_CONFIGURATION = 0x51,
    BMIC_ENABLE_LOGICAL_DRIVE = 0x52,
    BMIC_CHANGE_CONFIGURATION = 0x54,
    BMIC_SENSE_ORIGINAL_CONFIGURATION = 0x55,
    BMIC_LABEL_LOGICAL_DRIVE = 0x57,
    BMIC_SENSE_EXPANSION_ABILITY = 0x59,
    BMIC_SENSE_SEP_UBM_BACKPLANE_INFO = 0x5C,
    BMIC_SENSE_MIRROR_DRIVE_PAIR_INFO = 0x5D,
    BMIC_JOIN_SPLIT_MIRROR = 0x5E,
    BMIC_SET_SURFACE_DELAY = 0x60,
    BMIC_SENSE_FEATURE_PAGES = 0x61,
    BMIC_SET_MNP_DELAY = 0x62,
    BMIC_SET_CONTROLLER_PARAMETERS = 0x63,
    BMIC_SENSE_CONTROLLER_PARAMETERS = 0x64,
    BMIC_SENSE_BUS_PARAMETERS = 0x65,
    BMIC_SENSE_SUBSYSTEM_PARAMETERS = 0x66,
    BMIC_FLASH_BACKPLANE = 0x6C,
    BMIC_CLEAR_CONFIGURATION = 0x6E,
    BMIC_SENSE_SURFACE_STATUS = 0x70,
    BMIC_SENSE_MNP_STATUS = 0x72,
    BMIC_READ_CONTROLLER_LOG = 0x77,
    BMIC_SENSE_SENSORS_INFO = 0x78,
    BMIC_OOB_CONFIGURATION = 0x80,
    BMIC_SENSE_MANUFACTURING_DATA = 0x82,
    BMIC_CONNECTOR_DISCOVERY_CONFIGURATION = 0x83,
    BMIC_SENSE_EXTENDED_DRIVE_DATA = 0x84,
    BMIC_PAUSE_BACKGROUND_ACTIVITY = 0x98,
    BMIC_RESUME_BACKGROUND_ACTIVITY = 0x99,
    BMIC_REQUERY_DEVICE = 0x9A,
    BMIC_MNP_STATISTICS = 0xA0,
    BMIC_SET_CONTROLLER_TIME = 0xA5,
    BMIC_SENSE_NVME_SMART_DATA = 0xAA,
    BMIC_SENSE_BACKUP_POWER_SOURCE = 0xBF,
    /* Numeric order says nothing about direction: here the set code comes before the sense code,
       while 0x50 senses and 0x51 sets. Choose the helper by command, not by value. */
    BMIC_SET_CACHE_CONFIGURATION = 0xC0,
    BMIC_SENSE_CACHE_CONFIGURATION = 0xC1,
    BMIC_RECOVER_CACHE_MODULE = 0xC3,
    BMIC_READ_CONTROLLER_EVENT = 0xD0,
    BMIC_FLASH_COLLECT_BUFFER = 0xD2,
    BMIC_FLASH_FREE_COLLECT_BUFFER = 0xD3,
    BMIC_ONLINE_FIRMWARE_ACTIVATION = 0xD4,
    BMIC_ENABLE_FAILED_LOGICAL_DRIVE = 0xE0,
    BMIC_HARDWARE_SECURITY_CHECK = 0xE3,
    BMIC_ERASE_PHYSICAL_DRIVES = 0xE4,
    BMIC_SENSE_ERASE_STATUS = 0xE5,
    BMIC_MANAGED_SED = 0xE8,
    BMIC_SPDM = 0xEB,
    BMIC_SENSE_TOTAL_BOARD_POWER = 0xED,
    BMIC_POWER_MODE = 0xEE,
    BMIC_DISABLE_PHYSICAL_DRIVE = 0xF1,
    BMIC_ACTIVATE_FIRMWARE = 0xF7,
    BMIC_TOGGLE_ACTIVE_ROM = 0xFC,
    BMIC_VALIDATE_FIRMWARE_IMAGE = 0xFD
} BMIC_COMMAND_CODE;

/* The outcome of one BMIC command with its decoded sense data. */
typedef struct BMIC_SENSE_RESULT {
    uint16_t scsi_status; /* 2 = CHECK CONDITION */
    uint16_t command_status;
    uint32_t result; /* SC_MCTP_RESULT of the transport */
    /* The three sense bytes sit at offsets 8 to 10, leaving one padding byte at 11. Compare
       results field by field, since memcmp would also look at that byte. */
    uint8_t sense_key;
    uint8_t asc;
    uint8_t ascq;
} BMIC_SENSE_RESULT;

#ifdef __cplusplus
/* The fields add up to 11 bytes, and the 4-byte alignment of result rounds that up to 12. Both
   branches must change together if the layout does, because C and C++ spell the check differently. */
static_assert(sizeof(BMIC_SENSE_RESULT) == 12, "BMIC_SENSE_RESULT is 12 bytes");
#else
_Static_assert(sizeof(BMIC_SENSE_RESULT) == 12, "BMIC_SENSE_RESULT is 12 bytes");
#endif

/* Each helper sends one BMIC command and returns 1 for success, 0 for failure.
 * The plain ones fail on a CHECK CONDITION; the WithSense ones succeed whenever
 * the command was carried and leave the verdict in the (optional) result.
 * Buffers larger than 0xFFFF bytes are refused without sending anything. */
KV_API uint32_t _OV_BMICHelperReadBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                         uint16_t drive_index, void *buffer, uint32_t size);
/* The 32-bit value comes before the 16-bit one. Swapped arguments can still compile through
   implicit conversion, and 0x12345 would then be cut to 0x2345. */
KV_API uint32_t _OV_BMICHelperReadBufferEx(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                           uint16_t drive_index, uint32_t cdb_dword12, uint16_t cdb_word10,
                                           void *buffer, uint32_t size);
/* The buffer is const because data only leaves the host, so constant data can be passed without a
   cast. */
KV_API uint32_t _OV_BMICHelperWriteBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                          uint16_t drive_index, const void *buffer, uint32_t size);
KV_API uint32_t _OV_BMICHelperWriteBufferEx(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                            uint16_t drive_index, uint32_t cdb_dword12, uint16_t cdb_word10,
                                            const void *buffer, uint32_t size);
/* With no buffer there is no size either; the last argument is a timeout, in the place where the
   read and write helpers take the size. */
KV_API uint32_t _OV_BMICHelperNoneBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                         uint16_t drive_index, uint32_t timeout);
KV_API uint32_t _OV_BMICHelperNoneBufferEx(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                           uint16_t drive_index, uint32_t cdb_dword12, uint16_t cdb_word10,
                                           uint32_t timeout);
/* Sends the buffer, then fills it with the answer. */
KV_API uint32_t _OV_BMICHelperReadWriteBuffer(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command, uint32_t address,
                                              uint16_t drive_index, void *buffer, uint32_t size, uint32_t timeout);
/* A return of 1 doesn't mean the device accepted the command: with scsi_status 2 this helper still
   returns 1 where the plain read returns 0. Without a sense result the caller can't tell the two
   cases apart. */
KV_API uint32_t _OV_BMICHelperReadBufferWithSense(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command,
                                                  uint32_t address, uint16_t drive_index, void *buffer, uint32_t size,
                                                  BMIC_SENSE_RESULT *sense);
/* Check the sense result before treating the data as written, since a rejected write can also
   return 1. */
KV_API uint32_t _OV_BMICHelperWriteBufferWithSense(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t command,
                                                   uint32_t address, uint16_t drive_index, const void *buffer,
                                                   uint32_t size, BMIC_SENSE_RESULT *sense);

/* Declare new helpers above this line so that C and C++ callers agree on their linkage. */
KV_EXTERN_C_END

#endif
