/* kvhost: a small host program over libkorvane.so.13.
 *   kvhost [-d LEVEL] [-l]
 *     -d LEVEL  routes the debug log to stderr (1 errors, 2 events, 3 trace)
 *     -l        lists the devices of each controller's reports */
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
    if (result == OV_CDA_READY) show_connectors_and_capabilities(cda);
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
