/* kvhost: a small host program over libkorvane.so.13.
 *   kvhost [-d LEVEL] [-l]
 *     -d LEVEL  routes the debug log to stderr (1 errors, 2 events, 3 trace)
 *     -l        lists the devices of each controller's reports
 * For each controller it shows its connectors, capabilities, arrays, logical
 * drives and the physical drives with their usage. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "diagcore.h"
#include "korvane.h"
#include "syscore.h"

static void log_to_stderr(uint32_t level, uint32_t category, const char *text) {
    (void)category;
    fprintf(stderr, "[%u] %s", level, text);
}

static void usage(const char *self) {
    fprintf(stderr, "usage: %s [-d LEVEL] [-l]\n", self);
}

/* One line per device of a list: kind, number, address mode and LUN address. */
static void print_devices(const char *what, SC_DEVICE_LIST *list) {
    SC_DEVICE_LIST_ITERATOR *it = SC_CreateDeviceListIterator(list);
    for (; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it)) {
        const SC_DEVICE_DESCRIPTOR *d = SC_GetDeviceListItemAt(it);
        uint8_t kind[2] = {0}, number[2] = {0}, address[16] = {0};
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_KIND, kind, sizeof kind);
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number, sizeof number);
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, address, sizeof address);
        printf("    %-8s kind %2u  number %5u  address mode %u  lun", what, (unsigned)(kind[0] | kind[1] << 8),
               (unsigned)(number[0] | number[1] << 8), (unsigned)address[3]);
        for (int i = 4; i < 12; ++i) printf(" %02x", address[i]);
        printf("\n");
    }
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
}

/* Each connector of the controller and a short list of its capabilities. */
static void show_connectors_and_capabilities(PCDA cda) {
    static const char *const kModes[] = {"RAID", "HBA", "Mixed", "unknown"};
    uint16_t count = OV_GetControllerTotalConnectorCount(cda);
    printf("  connectors: %u\n", count);
    for (uint16_t index = 0; index < count; ++index) {
        CONNECTOR_INFO info;
        if (!OV_GetControllerConnectorInfo(cda, index, &info)) {
            printf("    %u: unreadable\n", index);
            continue;
        }
        uint32_t speed = OV_GetConnectorAggregateSpeedGbps(cda, index, 2);
        printf("    %u: %s %-8s number %u, %u phys, mode %s (pending %s), highest rate %u.%u Gbps\n", index,
               info.external ? "external" : "internal", info.name, info.connector_number,
               OV_GetConnectorPhyCount(cda, index), kModes[info.current_mode & 3], kModes[info.pending_mode & 3],
               (speed >> 16) / 10, (speed >> 16) % 10);
    }
    static const struct {
        const char *name;
        uint32_t (*query)(PCDA);
    } kShown[] = {
        {"feature pages", OV_ControllerFeaturePagesSupported},
        {"parity RAID", OV_ControllerSupportsParityRAID},
        {"mixed mode", OV_ControllerSupportsMixedMode},
        {"encryption", OV_ControllerSupportsEncryption},
        {"drive erase", OV_ControllerSupportsPhysicalDriveErase},
        {"drive sanitize", OV_ControllerSupportsPhysicalDriveSanitize},
        {"LU cache", OV_ControllerSupportsLUCache},
        {"NVMe", OV_ControllerSupportsNVMe},
        {"online firmware activation", OV_ControllerSupportsOnlineFirmwareActivation},
    };
    printf("  capabilities:");
    for (size_t i = 0; i < sizeof kShown / sizeof kShown[0]; ++i)
        printf("%s %s 0x%x", i ? "," : "", kShown[i].name, kShown[i].query(cda));
    printf("\n  RAID levels:");
    static const char *const kLevels[] = {"0", "1", "1+0", "5", "50", "6", "60", "1 N-way", "10 N-way"};
    for (uint32_t code = OV_RAID_0; code <= OV_RAID_10_NWAY; ++code)
        if (OV_ControllerSupportsRAIDLevel(cda, code)) printf(" %s", kLevels[code - OV_RAID_0]);
    printf("\n");
}

/* Usage codes of the physical drives. */
static const char *usage_text(uint32_t usage) {
    static const char *const kUsage[] = {"unknown",         "available",        "data drive",
                                         "auto-replace spare", "dedicated spare", "active spare",
                                         "no longer a data drive", "LU cache data drive", "HBA drive",
                                         "will be an HBA drive", "not supported for configuration"};
    return usage < sizeof kUsage / sizeof kUsage[0] ? kUsage[usage] : "unknown";
}

/* Status codes of the logical drives. */
static const char *status_text(uint32_t code) {
    static const char *const kStatus[] = {
        "OK", "failed", "not configured", "interim recovery", "queued for rebuilding", "rebuilding",
        "wrong drive replaced", "drive improperly connected", "overheating", "overheated", "expanding",
        "not yet available", "queued for expansion", "disabled by a SCSI ID conflict", "ejected",
        "erase in progress", "status 16", "status 17", "rapid parity initialization", "queued for parity initialization",
        "encrypted, no key", "plaintext rejected in encryption mode", "encrypting", "rekeying",
        "encryption turned off", "queued for encryption", "queued for rekey", "unsupported on this controller",
        "locked SEDs", "SED qualification running", "SED qualification failed", "SED data locked"};
    return code < sizeof kStatus / sizeof kStatus[0] ? kStatus[code] : "unknown status";
}

/* The arrays with their logical and physical drives, every logical drive with
 * its status, and every drive the configuration gave a usage. */
static void show_arrays_and_drives(PCDA cda) {
    const uint16_t kEnd = 0xFFFF;
    unsigned arrays = 0;
    printf("  arrays:\n");
    for (uint16_t a = OV_EnumerateAllArrays(cda, kEnd); a != kEnd; a = OV_EnumerateAllArrays(cda, a), ++arrays) {
        char id[8];
        uint32_t counts = OV_GetArrayPhysicalDriveCounts(cda, a);
        printf("    array %s: %u data, %u spare and %u failed drives\n      logical drives:",
               OV_ConvertNumberToArrayIDSafe(id, sizeof id, a), counts & 0xFF, (counts >> 8) & 0xFF, counts >> 24);
        for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, a, kEnd); ld != kEnd;
             ld = OV_EnumerateArrayLogicalDrives(cda, a, ld))
            printf(" %u", ld);
        printf("\n      drives:");
        for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(cda, a, kEnd); pd != kEnd;
             pd = OV_EnumerateArrayPhysicalDrives(cda, a, pd))
            printf(" %u (%s)", pd, usage_text(OV_GetPhysicalDriveUsageInfo(cda, pd)));
        printf("\n");
    }
    if (arrays == 0) printf("    none\n");
    printf("  logical drives:\n");
    unsigned lds = 0;
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, kEnd); ld != kEnd;
         ld = OV_EnumerateControllerLogicalDrives(cda, ld), ++lds) {
        uint32_t status = OV_GetLogicalDriveStatusInfo(cda, ld);
        printf("    %u: status %u (%s)%s%s\n", ld, status & 0xFF, status_text(status & 0xFF),
               (status & 0x100) ? ", expansion failed" : "", (status & 0x200) ? ", media exchanged" : "");
    }
    if (lds == 0) printf("    none\n");
    printf("  physical drives:\n");
    unsigned pds = 0;
    for (uint16_t pd = 0; pd < 384; ++pd) {
        uint32_t usage = OV_GetPhysicalDriveUsageInfo(cda, pd);
        if (usage == 0) continue;
        printf("    %u: usage %u (%s)\n", pd, usage, usage_text(usage));
        ++pds;
    }
    if (pds == 0) printf("    none\n");
}

/* A controller data area for the controller: its family code and the result of
 * re-enumerating it. */
static void show_data_area(const SC_DEVICE_DESCRIPTOR *controller) {
    PCDA cda = (PCDA)malloc(OV_GetCDASize());
    if (cda == NULL) {
        printf("  data area: out of memory\n");
        return;
    }
    uint32_t result = OV_InitializeCDA(cda, controller);
    /* The family code is the byte after the u32 signature and the descriptor pointer. */
    unsigned family = ((const uint8_t *)cda)[2 * sizeof(void *)];
    printf("  data area: initialization %u, family code %u", result, family);
    if (result == OV_CDA_READY) printf(", re-enumeration %u", OV_ReenumerateCDA(cda));
    printf("\n");
    if (result == OV_CDA_READY) {
        show_connectors_and_capabilities(cda);
        show_arrays_and_drives(cda);
    }
    if (result != OV_CDA_BAD_ARGUMENT) OV_UnInitializeCDA(cda);
    free(cda);
}

static void list_controllers(int devices) {
    SC_DEVICE_LIST *controllers = SC_CreateControllerDescriptorList();
    unsigned index = 0;
    SC_DEVICE_LIST_ITERATOR *it = SC_CreateDeviceListIterator(controllers);
    for (; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it), ++index) {
        const SC_DEVICE_DESCRIPTOR *d = SC_GetDeviceListItemAt(it);
        uint8_t ids[2] = {0}, uuid[16] = {0};
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids);
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_NODE, uuid, sizeof uuid);
        printf("controller %u: PCIe EID 0x%02x, I2C EID 0x%02x, UUID ", index, ids[0], ids[1]);
        for (int i = 0; i < 16; ++i) printf("%02x%s", uuid[i], i == 3 || i == 5 || i == 7 || i == 9 ? "-" : "");
        printf("\n");
        show_data_area(d);
        if (devices) {
            print_devices("physical", SC_CreateAllPhysicalDeviceDescriptorList(d));
            print_devices("logical", SC_CreateAllLogicalDeviceDescriptorList(d));
        }
    }
    if (index == 0) printf("no controller found\n");
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(controllers);
}

int main(int argc, char **argv) {
    int level = 0;
    int devices = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            char *end = NULL;
            long value = strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 255) {
                usage(argv[0]);
                return 2;
            }
            level = (int)value;
        } else if (strcmp(argv[i], "-l") == 0) {
            devices = 1;
        } else {
            usage(argv[0]);
            return 2;
        }
    }

    InitializeSysCore();
    InitializeKorvane();
    InitializeDiagCore();
    if (level > 0) {
        SC_SetDebugCallback(log_to_stderr);
        SC_SetDebugLogLevel((uint8_t)level);
    }

    printf("libkorvane %s\n", SC_Version());
    printf("  interface %u, version %u.%u, build %u of %s\n", SC_InterfaceVersion(), SC_VersionMajor(),
           SC_VersionMinor(), SC_BuildNumber(), SC_BuildDate());
    printf("  build checksum %s\n", SC_BuildChecksum());
    list_controllers(devices);

    UnInitializeDiagCore();
    UnInitializeKorvane();
    UnInitializeSysCore();
    return 0;
}
