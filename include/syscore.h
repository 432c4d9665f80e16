/* SysCore: discovery, device descriptors, command execution, debug log and
 * platform services of libkorvane. Usable from C and C++. */
#ifndef SYSCORE_H
#define SYSCORE_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "korvane_export.h"

/* Lets a host find devices, describe them as byte records and send them commands. A builder call
   returns a list of descriptors, an iterator walks it, and a descriptor from it becomes the first
   argument of the SC_CanExecute and SC_Execute calls. The request record passed beside it carries
   the input and also receives the outcome. Return conventions differ by group: the execute calls
   give 0 for success while the checks give 1 for yes, so results cannot be tested in one uniform
   way. The declarations sit inside one extern "C" block, so C and C++ callers link to the same
   names. */
KV_EXTERN_C_BEGIN

/* ------------------------------------------------------------------------
 * Device descriptors and lists
 * ---------------------------------------------------------------------- */

/* A self-sized little-endian byte record: u16 total size, then entries
 * {u8 id, u16 length, value}. Opaque to C; handled through the calls below. */
typedef struct SC_DEVICE_DESCRIPTOR SC_DEVICE_DESCRIPTOR;
/* The struct is declared without members, so callers can hold a pointer but cannot use sizeof or
   allocate one by type. The record's length comes from its own leading u16, read through
   SC_GetDeviceDescriptorSize. */
typedef SC_DEVICE_DESCRIPTOR *PSC_DEVICE_DESCRIPTOR;

/* These values are the u8 id stored in front of each entry of a descriptor. They are data as well
   as names: renumbering one makes existing records unreadable under that id, and a value must stay
   within 0xFF. */
typedef enum SC_DEVICE_SYSTEM_PROPERTY_ID {
    SC_DEVICE_PROPERTY_ENDPOINT_IDS = 0x00,
    SC_DEVICE_PROPERTY_DEVICE_NODE = 0x01,
    SC_DEVICE_PROPERTY_PROTOCOL = 0x02,
    SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS = 0x03,
    SC_DEVICE_PROPERTY_DEVICE_KIND = 0x05,
    SC_DEVICE_PROPERTY_DEVICE_NUMBER = 0x06,
    /* First and last bound an inclusive range: 0x20 to 0x26 gives seven ids, and the five between
       them have no names of their own. Code that handles volumes should test the range, not just
       the two ends. */
    SC_DEVICE_PROPERTY_STORAGE_VOLUME_FIRST = 0x20,
    SC_DEVICE_PROPERTY_STORAGE_VOLUME_LAST = 0x26,
    SC_DEVICE_PROPERTY_RESERVED_40 = 0x40,
    SC_DEVICE_PROPERTY_PCI_LOCATION = 0x41,
    SC_DEVICE_PROPERTY_SLOT_KIND = 0x42,
    SC_DEVICE_PROPERTY_SLOT_NUMBER = 0x43
} SC_DEVICE_SYSTEM_PROPERTY_ID;

/* The mode is held in byte 3 of the 16-byte protocol address, just ahead of the LUN address in
   bytes 4 to 11. The values are not contiguous, 4 having no name, so do not loop over them or use
   them as a dense index. */
typedef enum SC_ADDRESS_MODE {
    SC_ADDRESS_MODE_CONTROLLER = 1,
    SC_ADDRESS_MODE_UNLISTED_PHYSICAL = 2,
    SC_ADDRESS_MODE_PHYSICAL = 3,
    SC_ADDRESS_MODE_LOGICAL = 5
} SC_ADDRESS_MODE;

typedef enum SC_DEVICE_KIND {
    SC_DEVICE_KIND_CONTROLLER = 1,
    SC_DEVICE_KIND_PHYSICAL = 2,
    SC_DEVICE_KIND_PHYSICAL_FLAGGED = 3,
    SC_DEVICE_KIND_SEP = 4,
    SC_DEVICE_KIND_EXPANDER = 5,
    /* The number in the name is not the value: TYPE_8 is 6 and TYPE_7 is 8. Compare by name, as a
       literal 8 would select TYPE_7. */
    SC_DEVICE_KIND_TYPE_8 = 6,
    SC_DEVICE_KIND_OTHER = 7,
    SC_DEVICE_KIND_TYPE_7 = 8,
    SC_DEVICE_KIND_LOGICAL_DRIVE = 9,
    SC_DEVICE_KIND_REMOTE_VOLUME = 10
} SC_DEVICE_KIND;

/* Every descriptor of this port carries protocol 2. */
typedef uint16_t SC_DEVICE_PROTOCOL;

/* Links run forward only, so removing a node needs its predecessor, found by walking from the
   head. */
typedef struct SC_DEVICE_LIST_NODE {
    SC_DEVICE_DESCRIPTOR *descriptor;
    struct SC_DEVICE_LIST_NODE *next;
} SC_DEVICE_LIST_NODE;

/* The tail gives the append point without a walk. Both pointers have to change together at the
   edges: with one node they are equal, and an append to an empty list must set both. */
typedef struct SC_DEVICE_LIST {
    SC_DEVICE_LIST_NODE *head;
    SC_DEVICE_LIST_NODE *tail;
} SC_DEVICE_LIST;

/* The position lives outside the list, so several iterators can walk one list independently. Both
   members are borrowed pointers: once the list or the current node is freed, the iterator must not
   be used. */
typedef struct SC_DEVICE_LIST_ITERATOR {
    SC_DEVICE_LIST *list;
    SC_DEVICE_LIST_NODE *current;
} SC_DEVICE_LIST_ITERATOR;

/* ------------------------------------------------------------------------
 * Command records
 * ---------------------------------------------------------------------- */

/* Directions shared by the request records. */
enum { SC_DIRECTION_READ = 0, SC_DIRECTION_WRITE = 2, SC_DIRECTION_WRITE_READ = 4, SC_DIRECTION_NONE = 5 };

/* Input and outcome share this record. Clear it before filling it in, as run_bmic does, so that
   unused inputs are zero and the outcome fields hold a defined value whatever the call writes. */
typedef struct bmic_request {
    uint32_t direction;
    uint32_t timeout;
    /* Wider than needed by the BMIC helpers, which take the command as a uint8_t and widen it
       here. */
    uint32_t command;
    uint32_t address;
    uint16_t drive_index;
    void *buffer;
    /* The field has 32 bits but the length on the wire has 16, so run_bmic turns down larger sizes
       before they reach this record. */
    uint32_t buffer_size;
    uint32_t result;
    uint16_t command_status;
    uint8_t scsi_status;
    /* The buffer belongs to the caller and must live until the sense data has been decoded.
       __OV_DecodeBMICSenseData reads as far as byte 13, so it skips a buffer of 13 bytes or less. */
    void *sense_data;
    uint32_t sense_data_size;
    uint32_t transfer_length;
    uint32_t sense_length;
    uint32_t reserved;
    /* This and cdb_word10 are left at zero by the plain BMIC helpers; the Ex variants let the
       caller set them. */
    uint32_t cdb_dword12;
    uint16_t cdb_word10;
} bmic_request;

/* The caller supplies three separate blocks here: the CDB, the data and the sense buffer. The CDB
   length is a single byte, which limits it to 255. */
typedef struct scsi_request {
    uint32_t direction;
    uint32_t timeout;
    uint8_t *cdb;
    uint8_t cdb_length;
    void *data;
    uint32_t data_size;
    /* Signed here, unlike in the other request records. A result carrying
       SC_MCTP_COMMAND_STATUS_FLAG has its top bit set and so reads as negative: compare with 0 for
       equality, since a test for greater than 0 would miss it. */
    int32_t result;
    uint16_t command_status;
    uint8_t scsi_status;
    void *sense;
    uint32_t sense_size;
    uint32_t sense_length;
} scsi_request;

/* The high halves of the 48-bit register set. For LBA 0x010203040506, lba_31_24 is 0x03, lba_39_32
   is 0x02 and lba_47_40 is 0x01, while the low three bytes go into ata_current_registers. */
typedef struct ata_previous_registers {
    uint8_t features; /* FEATURES (15:8) */
    uint8_t count;    /* COUNT (15:8) */
    uint8_t lba_31_24;
    uint8_t lba_39_32;
    uint8_t lba_47_40;
    uint8_t reserved[3];
} ata_previous_registers;

/* The low halves, plus the device and command registers, which have no high half. A count of 256
   is split as 1 in the previous record and 0 here; for LBA 0x010203040506 the three bytes are
   0x06, 0x05 and 0x04. */
typedef struct ata_current_registers {
    uint8_t features; /* FEATURES (7:0) */
    uint8_t count;    /* COUNT (7:0) */
    uint8_t lba_7_0;
    uint8_t lba_15_8;
    uint8_t lba_23_16;
    uint8_t device;
    uint8_t command;
    uint8_t reserved;
} ata_current_registers;

/* High and low bytes alternate, in the order of the SAT ATA status return descriptor. The LBA
   therefore cannot be read as one integer from memory: assemble it byte by byte, taking lba_7_0,
   lba_15_8, lba_23_16, lba_31_24, lba_39_32 and lba_47_40 from lowest to highest. */
typedef struct ata_output_registers {
    uint8_t error;
    uint8_t count_15_8;
    uint8_t count_7_0;
    uint8_t lba_31_24;
    uint8_t lba_7_0;
    uint8_t lba_39_32;
    uint8_t lba_15_8;
    uint8_t lba_47_40;
    uint8_t lba_23_16;
    uint8_t device;
    uint8_t status;
} ata_output_registers;

/* The caller fills in registers here rather than a CDB. The registers after the command come back
   in output, apart from the two input sets, so the input remains available for comparison or a
   retry. */
typedef struct ata_request {
    uint32_t direction;
    uint32_t timeout;
    ata_previous_registers previous;
    ata_current_registers current;
    ata_output_registers output;
    uint8_t sense_response_code;
    void *data;
    uint32_t data_size;
    uint32_t result;
    uint16_t command_status;
    uint8_t scsi_status;
    void *sense;
    uint32_t sense_size;
} ata_request;

typedef struct io_request {
    /* By this rule SC_DIRECTION_NONE, which is 5, counts as a write, so a request without data
       must not be expressed this way. */
    uint32_t direction; /* 0 read, anything else write */
    uint32_t unused;
    uint64_t lba;
    void *data;
    uint32_t data_size;
    /* Keep this within 65535 although the field is wider; 512 and 4096 both fit. */
    uint32_t block_size; /* a u16 value */
    uint32_t result;
} io_request;

/* An SMP frame for the expander at destination_sas_address. This port sends
 * none: only the result is written. Members after the address: the request
 * frame and its size (from 16), the response buffer and its size, the result. */
typedef struct smp_request {
    uint8_t reserved0[2];               /* 0: zero */
    uint8_t destination_sas_address[8]; /* 2: the expander's WWID, first 8 bytes as they are */
    /* In a 32-bit build the pointer after these bytes would otherwise land at 12, not 16. A 64-bit
       build would pad to 16 by itself, so the explicit bytes keep the start of the pointers equal
       in both. */
    uint8_t reserved10[6];              /* 10: zero; the pointers start aligned at 16 */
    void *request;                      /* 16: the SMP request frame */
    uint32_t request_size;
    void *response; /* the SMP response frame's buffer */
    uint32_t response_size;
    uint32_t result;
} smp_request;

#ifdef __cplusplus
static_assert(offsetof(smp_request, destination_sas_address) == 2, "the SAS address at offset 2");
static_assert(offsetof(smp_request, request) == 16, "the request frame at offset 16");
/* With 8-byte pointers: 16 + 8 + 4, then 4 bytes of padding before response, then 8 + 4 + 4, makes
   48. With 4-byte pointers there is no padding: 16 + 5 * 4 makes 36. */
static_assert(sizeof(smp_request) == (sizeof(void *) == 8 ? 48 : 36), "smp_request size");
#else
/* C spells the keyword differently from C++, hence the second copy. A layout change has to be made
   in both sets of checks. */
_Static_assert(offsetof(smp_request, destination_sas_address) == 2, "the SAS address at offset 2");
_Static_assert(offsetof(smp_request, request) == 16, "the request frame at offset 16");
_Static_assert(sizeof(smp_request) == (sizeof(void *) == 8 ? 48 : 36), "smp_request size");
#endif

/* Unlike the other request records, this one has no direction, timeout or sense field; the command
   block is passed by pointer and size. */
typedef struct nvme_request {
    void *command;
    uint32_t command_size;
    void *data;
    uint32_t data_size;
    uint32_t result;
} nvme_request;

/* Transport results left in the result field of a request. */
typedef enum SC_MCTP_RESULT {
    /* The codes run from 0 to 11, well below the two flag bits defined after them, so a result
       with neither flag set can be compared with these names directly. */
    SC_MCTP_SUCCESS = 0,
    SC_MCTP_RESPONSE_TOO_SHORT = 1,
    SC_MCTP_MESSAGE_SIZE_TOO_SHORT = 2,
    SC_MCTP_BAD_START_FLAG = 3,
    SC_MCTP_BAD_IU_TYPE = 4,
    SC_MCTP_FRAGMENT_IU_MISMATCH = 5,
    SC_MCTP_BAD_SEQUENCE = 6,
    SC_MCTP_FRAGMENT_NO_DATA = 7,
    SC_MCTP_NO_DATA_BUFFER = 8,
    SC_MCTP_NO_CHANNEL = 9,
    SC_MCTP_NO_MEMORY = 10,
    SC_MCTP_TAG_MISMATCH = 11
} SC_MCTP_RESULT;

/* OR-ed with the controller's command status byte or the MCTP send result. */
#define SC_MCTP_COMMAND_STATUS_FLAG 0x80000000u
/* Test both flags before comparing a result with SC_MCTP_RESULT. For example, 0x80000002 is
   command status 2 from the controller, and 0x40000003 is a send that failed with result 3;
   neither is the enumerator with that low value. */
#define SC_MCTP_SEND_FAILED_FLAG 0x40000000u

/* ------------------------------------------------------------------------
 * Callbacks
 * ---------------------------------------------------------------------- */

typedef enum SC_DEBUG_LEVEL {
    SC_DEBUG_LEVEL_NONE = 0,
    SC_DEBUG_LEVEL_ERROR = 1,
    SC_DEBUG_LEVEL_NOTICE = 2,
    SC_DEBUG_LEVEL_TRACE = 3
} SC_DEBUG_LEVEL;

/* The text arrives finished, with no argument list. Neither this callback type nor the next one
   has a context pointer, so a host that needs its own state has to reach it another way. */
typedef void (*SC_DEBUG_CALLBACK)(uint32_t level, uint32_t category, const char *text);
/* The request is passed as a non-const pointer, so a callback is able to change it. Treat it as
   borrowed for the duration of the call. */
typedef void (*SC_SCSI_COMMAND_CALLBACK)(scsi_request *request);

/* ------------------------------------------------------------------------
 * Start-up, version, platform services
 * ---------------------------------------------------------------------- */

KV_API void InitializeSysCore(void);
KV_API void UnInitializeSysCore(void);

KV_API uint32_t SC_InterfaceVersion(void);
KV_API uint32_t SC_VersionMajor(void);
KV_API uint32_t SC_VersionMinor(void);
KV_API uint32_t SC_BuildNumber(void);
KV_API const char *SC_BuildDate(void);
KV_API const char *SC_BuildChecksum(void);
KV_API const char *SC_Version(void);

/* The file and line of the call site are handed over and ignored here. */
KV_API void *_OV_malloc(size_t size, const char *file, uint32_t line);
KV_API void *_OV_realloc(void *pointer, size_t size, const char *file, uint32_t line);
/* Give blocks from _OV_malloc and _OV_realloc back through this call, not through the C library's
   free, so that both ends use the same allocator. */
KV_API void _OV_free(void *pointer, const char *file, uint32_t line);

KV_API struct tm *OV_localtime(const time_t *t);
/* Despite the suffix, the signature is not that of localtime_s in C11 or on Windows: it takes no
   caller buffer and returns a pointer, just like OV_localtime. */
KV_API struct tm *OV_localtime_s(const time_t *t);
KV_API time_t OV_mktime(struct tm *t);
/* There is no argument for a saved position, as strtok_s has in C11 and on Windows, so code
   written for those does not carry over unchanged. */
KV_API char *_OV_strtok_s(char *text, size_t size, const char *delimiters);
KV_API uint32_t _SC_GetMaxFilePathSize(uint32_t selector);

/* Transport limits; a host may define its own values under these names. */
KV_API extern const uint16_t _SC_MCTPMaxTxBufferSize;
/* Being extern, these limits are known at run time and cannot serve as array bounds or case labels
   in code that uses this header. Their type caps them at 65535. */
KV_API extern const uint16_t _SC_MCTPMaxRxBufferSize;

/* ------------------------------------------------------------------------
 * Debug log
 * ---------------------------------------------------------------------- */

KV_API SC_DEBUG_CALLBACK SC_SetDebugCallback(SC_DEBUG_CALLBACK callback);
KV_API uint8_t SC_GetDebugLogLevel(void);
KV_API uint8_t SC_SetDebugLogLevel(uint8_t level);
KV_API uint32_t SC_GetDebugLogMask(void);
KV_API uint32_t SC_SetDebugLogMask(uint32_t mask);
KV_API uint32_t SC_GetDebugLogLevelMask(uint8_t level);
KV_API uint32_t SC_SetDebugLogLevelMask(uint8_t level, uint32_t mask);
/* The attribute makes GCC-style compilers check the format, argument 3, against the values from
   argument 4 on. Pass text from elsewhere as a value for "%s": a percent sign in the format itself
   would be taken as a conversion. */
KV_API void SC_DebugLog(uint8_t level, uint32_t category, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
KV_API void SC_LogDataBuffer(uint8_t level, uint32_t category, const void *data, uint32_t size);
KV_API uint32_t _SC_DebugLogPredicate(uint8_t level, uint32_t category, uint32_t *mask);
KV_API void _SC_DebugLogBypass(uint8_t level, uint32_t category, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
KV_API void _SC_LogDataBufferBypass(uint8_t level, uint32_t category, const void *data, uint32_t size);
KV_API void _SC_LockDebugLog(void);
KV_API void _SC_UnlockDebugLog(void);
KV_API void _SC_InitializeDebug(void);
KV_API void _SC_UnInitializeDebug(void);

/* ------------------------------------------------------------------------
 * Synchronization, message queues and threads (empty in this build)
 * ---------------------------------------------------------------------- */

typedef struct SC_COND_VARIABLE {
    uintptr_t handle;
    uint32_t valid;
} SC_COND_VARIABLE;

typedef struct SC_MUTEX {
    /* The handle-and-valid pair is reused for the mutex itself, despite the type's name; the
       condition has its own pair beside it. */
    SC_COND_VARIABLE mutex;
    SC_COND_VARIABLE condition;
    uint32_t owner;
    int32_t count;
} SC_MUTEX;

typedef struct SC_MESSAGE_QUEUE {
    uintptr_t handle;
} SC_MESSAGE_QUEUE;

typedef struct SC_THREAD_HANDLE {
    uintptr_t handle;
} SC_THREAD_HANDLE;

/* Going by the section heading these calls do no work in this build, so code that shares data
   between threads cannot rely on them for exclusion or for waiting. */
KV_API uint32_t _SC_CondVariableCreate(SC_COND_VARIABLE **handle);
KV_API void _SC_CondVariableDelete(SC_COND_VARIABLE *cv);
KV_API uint32_t _SC_CondVariableWait(SC_COND_VARIABLE *cv, SC_MUTEX *mutex);
KV_API uint32_t _SC_CondVariableSignal(SC_COND_VARIABLE *cv);
KV_API uint32_t _SC_CondVariableBroadcast(SC_COND_VARIABLE *cv);
KV_API uint32_t _SC_MutexCreate(SC_MUTEX **handle);
KV_API void _SC_MutexDelete(SC_MUTEX *mutex);
KV_API uint32_t _SC_MutexLock(SC_MUTEX *mutex);
KV_API uint32_t _SC_MutexUnlock(SC_MUTEX *mutex);
KV_API uint32_t _SC_RecursiveMutexLock(SC_MUTEX *mutex);
KV_API uint32_t _SC_RecursiveMutexUnlock(SC_MUTEX *mutex);
KV_API uint32_t SC_MessageQueueCreate(SC_MESSAGE_QUEUE **handle);
KV_API uint32_t SC_MessageQueueSend(SC_MESSAGE_QUEUE *queue, const void *message, uint32_t size);
KV_API uint32_t SC_MessageQueueReceive(SC_MESSAGE_QUEUE *queue, void *message, uint32_t size);
KV_API uint32_t SC_MessageQueueDelete(SC_MESSAGE_QUEUE *queue);
KV_API uint32_t SC_GetCurrentThreadID(void);
KV_API uint32_t _SC_ThreadHandleCreate(SC_THREAD_HANDLE **handle);
KV_API uint32_t _SC_ThreadHandleDestroy(SC_THREAD_HANDLE *handle);
KV_API uint32_t _SC_ThreadStart(SC_THREAD_HANDLE *handle);
KV_API uint32_t _SC_ThreadJoin(SC_THREAD_HANDLE *handle);

/* ------------------------------------------------------------------------
 * Descriptor property access, lists and iterators
 * ---------------------------------------------------------------------- */

KV_API uint16_t SC_GetDeviceDescriptorSize(const SC_DEVICE_DESCRIPTOR *descriptor);
/* The result has a lifetime of its own and is released with SC_DestroyDeviceDescriptor. Use it to
   keep a descriptor beyond the list it came from. */
KV_API SC_DEVICE_DESCRIPTOR *SC_CopyDeviceDescriptor(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API void SC_DestroyDeviceDescriptor(SC_DEVICE_DESCRIPTOR *descriptor);
/* Ask for the size first when a value's length varies, since SC_GetDeviceSystemProperty answers 2
   if the size it is given does not match. */
KV_API uint16_t SC_GetDeviceSystemPropertySize(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t id);
/* 0 found, 1 absent, 2 size mismatch */
KV_API uint32_t SC_GetDeviceSystemProperty(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t id, void *buffer,
                                           uint32_t size);
/* The descriptor is passed by plain pointer and only a status comes back, so a record moved to
   another address could not be reported to the caller. */
KV_API uint32_t SC_ChangeDeviceSystemProperty(SC_DEVICE_DESCRIPTOR *descriptor, uint8_t id, const void *value,
                                              uint32_t size);
KV_API uint16_t _SC_GetDeviceProtocol(const SC_DEVICE_DESCRIPTOR *descriptor);

KV_API SC_DEVICE_LIST_NODE *_SC_AddDescriptorToList(SC_DEVICE_LIST *list, SC_DEVICE_DESCRIPTOR *descriptor);
/* Finish with the list's iterators first, because they point at the list and at one of its nodes. */
KV_API void SC_DestroyDeviceDescriptorList(SC_DEVICE_LIST *list);
/* A walk creates the iterator, tests for the end, reads the item, moves on and tests again, then
   destroys the iterator. The test comes before the first read because the list may be empty. */
KV_API SC_DEVICE_LIST_ITERATOR *SC_CreateDeviceListIterator(SC_DEVICE_LIST *list);
KV_API uint32_t SC_IsDeviceListIteratorEnd(const SC_DEVICE_LIST_ITERATOR *iterator);
KV_API uint32_t SC_MoveDeviceListIteratorNext(SC_DEVICE_LIST_ITERATOR *iterator);
KV_API SC_DEVICE_DESCRIPTOR *SC_GetDeviceListItemAt(const SC_DEVICE_LIST_ITERATOR *iterator);
KV_API void SC_DestroyDeviceListIterator(SC_DEVICE_LIST_ITERATOR *iterator);

/* ------------------------------------------------------------------------
 * Discovery and descriptor-list builders
 * ---------------------------------------------------------------------- */

KV_API SC_DEVICE_LIST *SC_CreateControllerDescriptorList(void);
KV_API SC_DEVICE_LIST *SC_CreateHostBusAdapterDescriptorList(void);
/* The controller descriptor comes from an earlier controller list, so that list is built first.
   The array must hold at least count numbers; the two builders with All in their names take no
   numbers. */
KV_API SC_DEVICE_LIST *SC_CreatePhysicalDriveDescriptorList(const SC_DEVICE_DESCRIPTOR *controller,
                                                            const uint16_t *numbers, uint32_t count);
KV_API SC_DEVICE_LIST *SC_CreateSEPDescriptorList(const SC_DEVICE_DESCRIPTOR *controller, const uint16_t *numbers,
                                                  uint32_t count);
KV_API SC_DEVICE_LIST *SC_CreateLogicalDeviceDescriptorList(const SC_DEVICE_DESCRIPTOR *controller,
                                                            const uint16_t *numbers, uint32_t count);
KV_API SC_DEVICE_LIST *SC_CreateAllLogicalDeviceDescriptorList(const SC_DEVICE_DESCRIPTOR *controller);
KV_API SC_DEVICE_LIST *SC_CreateAllPhysicalDeviceDescriptorList(const SC_DEVICE_DESCRIPTOR *controller);
KV_API SC_DEVICE_LIST *SC_CreateStorageVolumeDeviceDescriptorList(void);
/* Returns one descriptor instead of a list, so it is released with SC_DestroyDeviceDescriptor and
   not with the list call. */
KV_API SC_DEVICE_DESCRIPTOR *SC_CreateSingleLogicalDeviceDescriptor(const SC_DEVICE_DESCRIPTOR *controller,
                                                                    uint16_t volume);

/* Storage extents and system NVMe drives (nothing in this port). */
/* One disk extent of a storage volume, as the port reports it; the meaning of
 * the numbers is the port's. */
typedef struct SC_STORAGE_EXTENT {
    uint8_t kind;
    uint8_t reserved[3];
    uint32_t number;
    uint64_t first;
    uint64_t second;
    char *mount_point; /* a block of mount_point_size bytes, or null */
    /* This counts the bytes of the block, which need not equal the length of the text in it. */
    uint32_t mount_point_size;
} SC_STORAGE_EXTENT;

/* An entry of SC_NVME_DRIVE_LIST::entries. */
typedef struct SC_NVME_DRIVE_ENTRY {
    /* The members add up to 12 + 2 + 1 + 1 + 1 = 17 bytes, but the alignment of the u16 rounds the
       size to 18. Step through an array by the type, not by a hand-computed 17. */
    uint8_t identification[12];
    uint16_t wPCIeSegment;
    uint8_t bPCIeBus;
    uint8_t bPCIeDevice;
    uint8_t bPCIeFunction;
} SC_NVME_DRIVE_ENTRY;
typedef struct SC_NVME_DRIVE_LIST {
    uint16_t count;
    /* Untyped, so cast it to SC_NVME_DRIVE_ENTRY before indexing, and stay below count. */
    void *entries;
} SC_NVME_DRIVE_LIST;

KV_API uint32_t SC_CreateStorageExtentArray(const SC_DEVICE_DESCRIPTOR *descriptor, SC_STORAGE_EXTENT ***array);
/* Takes the address of the array pointer, as the create call does, not the pointer itself. */
KV_API void SC_DestroyStorageExtentArray(SC_STORAGE_EXTENT ***array);
KV_API uint32_t SC_GetStorageVolumeInformation(const SC_DEVICE_DESCRIPTOR *descriptor, void *information);
KV_API uint32_t SC_GetSystemNVMeDriveList(SC_NVME_DRIVE_LIST **list);
KV_API void SC_DestroySystemNVMeDrives(SC_NVME_DRIVE_LIST *list);

/* ------------------------------------------------------------------------
 * Command execution
 * ---------------------------------------------------------------------- */

/* Checks: 1 can, 2 cannot, 3 null descriptor. */
KV_API uint32_t SC_CanExecuteBMICCommand(const SC_DEVICE_DESCRIPTOR *descriptor);
/* Compare the answer with 1. A plain truth test would also accept 2, cannot, and 3, null
   descriptor. */
KV_API uint32_t SC_CanExecuteSCSICommand(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API uint32_t SC_CanExecuteATACommand(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API uint32_t SC_CanExecuteSMPCommand(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API uint32_t SC_CanExecuteNVMECommand(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API uint32_t SC_CanExecuteIORequest(const SC_DEVICE_DESCRIPTOR *descriptor);

/* 0 success, 1 failure; the transport result stays in the request. */
KV_API uint32_t SC_ExecuteBMICCommand(const SC_DEVICE_DESCRIPTOR *descriptor, bmic_request *request);
/* A return of 0 need not mean that the device accepted the command: after a BMIC command run_bmic
   still looks at scsi_status for a CHECK CONDITION. */
KV_API uint32_t SC_ExecuteSCSICommand(const SC_DEVICE_DESCRIPTOR *descriptor, scsi_request *request);
KV_API uint32_t SC_ExecuteATACommand(const SC_DEVICE_DESCRIPTOR *descriptor, ata_request *request);
KV_API uint32_t SC_ExecuteIORequest(const SC_DEVICE_DESCRIPTOR *descriptor, io_request *request);
KV_API uint32_t SC_ExecuteSMPCommand(const SC_DEVICE_DESCRIPTOR *descriptor, smp_request *request);
KV_API uint32_t SC_ExecuteNVMECommand(const SC_DEVICE_DESCRIPTOR *descriptor, nvme_request *request);
KV_API uint32_t SC_ExecuteRegNewDiskMessage(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API uint32_t SC_SendResetControllerCommand(const SC_DEVICE_DESCRIPTOR *descriptor, uint32_t reset_type);
/* Returns nothing, whereas SC_SetDebugCallback returns a callback, so a caller cannot learn from
   this call what was installed before. */
KV_API void SC_SetSCSICommandCallback(SC_SCSI_COMMAND_CALLBACK callback);

KV_API uint32_t CheckATAPassthroughSenseData(const uint8_t *sense, uint32_t size);
KV_API uint8_t *CISS_Report_LogicalEx(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API uint8_t *CISS_Report_PhysicalEx(const SC_DEVICE_DESCRIPTOR *descriptor);
KV_API uint32_t _SC_CopyTrimmed(char *destination, uint32_t destination_size, const char *text);

/* ------------------------------------------------------------------------
 * Platform port
 * ---------------------------------------------------------------------- */

KV_API uint32_t SC_GetCurrentProcessID(void);
KV_API void SC_Sleep(uint32_t milliseconds);

/* ------------------------------------------------------------------------
 * Internal but exported: transport and platform port
 * ---------------------------------------------------------------------- */

#define SC_DEVICE_NODE_SIZE 4096

/* One command on its way to the transport. */
typedef struct SC_REQUEST_CONTEXT {
    /* The device node is stored inline, which makes this record larger than 4 KiB; keep that in
       mind before placing several on a small thread stack. */
    const SC_DEVICE_DESCRIPTOR *descriptor;
    uint16_t protocol;
    uint8_t protocol_address[16]; /* address mode in byte 3, LUN address in bytes 4-11 */
    uint8_t device_node[SC_DEVICE_NODE_SIZE];
    /* Only a SCSI request travels inside the context. The SMP and NVMe send calls take their
       request as a separate argument. */
    scsi_request *request;
} SC_REQUEST_CONTEXT;

KV_API uint32_t _SC_SendSCSICommand(SC_REQUEST_CONTEXT *context);
KV_API void _SC_LockUp(void);
/* The request length is passed by value and the response length by pointer, so the length of the
   reply can come back to the caller. A failed send shows up in a request's result combined with
   SC_MCTP_SEND_FAILED_FLAG. */
KV_API uint32_t _SC_SendMCTPMessage(const SC_DEVICE_DESCRIPTOR *descriptor, uint8_t pcie_eid, uint8_t i2c_eid,
                                    uint32_t request_length, uint8_t *request, uint32_t *response_length,
                                    uint8_t *response);
KV_API void _SC_GetControllerDescriptorList(SC_DEVICE_LIST *list);
KV_API void _SC_GetHostBusAdapterDescriptorList(SC_DEVICE_LIST *list);
/* Returns a list, whereas the controller and host bus adapter calls above add to one that the
   caller supplies. */
KV_API SC_DEVICE_LIST *_SC_GetStorageVolumeDescriptorList(void);
KV_API uint32_t _SC_GetStorageVolumeInformation(const SC_DEVICE_DESCRIPTOR *descriptor, void *information);
KV_API uint32_t _SC_CreateStorageExtentArray(const SC_DEVICE_DESCRIPTOR *descriptor, SC_STORAGE_EXTENT ***array);
KV_API uint32_t _SC_GetSystemNVMeDriveList(SC_NVME_DRIVE_LIST **list);
/* The handle written here is what the send calls below expect, and _SC_CloseDeviceNode ends its
   use. Close it on the failure paths of those sends too. */
KV_API uint32_t _SC_OpenDeviceNode(const uint8_t *device_node, uintptr_t *handle, uint32_t flags);
KV_API void _SC_CloseDeviceNode(uintptr_t handle);
KV_API uint32_t _SC_SendRegNewDiskMessage(const SC_DEVICE_DESCRIPTOR *descriptor, uintptr_t handle, uint16_t protocol,
                                          const uint8_t *device_node);
KV_API uint32_t _SC_SendSMPCommand(SC_REQUEST_CONTEXT *context, uintptr_t handle, smp_request *request);
KV_API uint32_t _SC_SendNVMECommand(SC_REQUEST_CONTEXT *context, uintptr_t handle, nvme_request *request);
KV_API uint32_t _SC_SendControllerReset(SC_REQUEST_CONTEXT *context, uintptr_t handle, uint32_t reset_type);

KV_EXTERN_C_END

#endif
