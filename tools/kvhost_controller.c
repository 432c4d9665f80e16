/* The controller's own areas: how it is reached, what it is, its connectors
 * and capabilities. */
#include <string.h>

#include "kvhost.h"

/* Prints the areas that describe the controller itself: its addresses, identification, connectors
   and capabilities. kvhost_identity reads properties through the device descriptor and puts its
   fields straight into the record that is already open; the other areas query the library through
   cda, so they need it set, and they open and close a record or list of their own. Values and
   their text buffers are gathered first and then printed with kv_fields, so a buffer has to stay
   in scope until that call. */
void kvhost_identity(kv_out *out, const kvhost_controller *c) {
    /* Zeroed so that a property the library leaves unwritten prints as zeros. */
    uint8_t ids[2] = {0}, uuid[16] = {0};
    SC_GetDeviceSystemProperty(c->descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids);
    SC_GetDeviceSystemProperty(c->descriptor, SC_DEVICE_PROPERTY_DEVICE_NODE, uuid, sizeof uuid);
    /* 32 hex digits, 4 dashes and the terminator take 37 bytes. */
    char text[40], *p = text;
    /* Dashes follow bytes 3, 5, 7 and 9, giving the usual 8-4-4-4-12 grouping. */
    for (int i = 0; i < 16; ++i)
        p += snprintf(p, sizeof text - (size_t)(p - text), "%02x%s", uuid[i],
                      i == 3 || i == 5 || i == 7 || i == 9 ? "-" : "");
    const kv_field fields[] = {
        KV_F_HEX("PCIe EID", "pcie_eid", ids[0], 2),
        KV_F_HEX("I2C EID", "i2c_eid", ids[1], 2),
        KV_F_TEXT("UUID", "uuid", text),
    };
    kv_fields(out, fields, KV_COUNT(fields));
}

/* Connector mode codes, counted from 0 and so different from those in the controller mode word.
   The four entries cover what a two-bit mask can yield, so the lookups need no range check. */
static const char *const kModes[] = {"RAID", "HBA", "Mixed", "unknown"};

/* Mode codes of the controller mode word: 1 unknown, 2 RAID, 3 HBA, 4 Mixed. */
static const char *mode_text(uint32_t code) {
    /* mode_text is given three bits, so 5 to 7 can occur and fall back to unknown. */
    static const char *const kWordModes[] = {"none", "unknown", "RAID", "HBA", "Mixed"};
    return code < KV_COUNT(kWordModes) ? kWordModes[code] : "unknown";
}

/* What the controller says it is: identification, versions, mode and link. */
void kvhost_controller_identity(kv_out *out, const kvhost_controller *c) {
    char vendor[9], product[17], serial[33], firmware[33], pending[33], revision[2], family[33], slot[16], location[24];
    /* Bits 0-2 hold the current mode and bits 3-5 the pending one: 0x22 means RAID now (2) and
       Mixed pending (4). */
    const uint32_t mode = OV_GetControllerModeInfo(c->cda);
    const kv_field fields[] = {
        KV_F_TEXT("Vendor", "vendor", OV_GetControllerVendorID(c->cda, vendor, sizeof vendor)),
        KV_F_TEXT("Model", "model", OV_GetControllerProductID(c->cda, product, sizeof product)),
        KV_F_TEXT("Serial number", "serial_number", OV_GetControllerSerialNumber(c->cda, serial, sizeof serial)),
        KV_F_TEXT("Firmware version", "firmware_version",
                  OV_GetControllerFirmwareVersion(c->cda, firmware, sizeof firmware)),
        KV_F_TEXT("Pending firmware version", "pending_firmware_version",
                  OV_GetControllerPendingFirmwareVersion(c->cda, pending, sizeof pending)),
        KV_F_TEXT("Hardware revision", "hardware_revision",
                  OV_GetControllerHardwareRevision(c->cda, revision, sizeof revision)),
        KV_F_TEXT("Family", "family", OV_GetControllerFamilyID(c->cda, family, sizeof family)),
        KV_F_TEXT("Mode", "mode", mode_text(mode & 0x7)),
        KV_F_TEXT("Pending mode", "pending_mode", mode_text((mode >> 3) & 0x7)),
        KV_F_UINT("Memory (MiB)", "memory_mib", OV_GetControllerMemorySizeMB(c->cda)),
        KV_F_UINT("PCIe generation", "pcie_generation", OV_GetPCIeGen(c->cda)),
        KV_F_UINT("PCIe lanes", "pcie_lanes", OV_GetPCIeWidth(c->cda)),
        KV_F_TEXT("Slot", "slot", OV_GetControllerSlotNumber(c->cda, slot, sizeof slot)),
        KV_F_TEXT("PCI location", "pci_location", OV_GetControllerPCILocation(c->cda, location, sizeof location)),
    };
    kv_begin_record(out, "Identity", "identity");
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
}

/* A connector that cannot be read still gets its item, so the list has as many items as the
   controller counts. */
void kvhost_connectors(kv_out *out, const kvhost_controller *c) {
    uint16_t count = OV_GetControllerTotalConnectorCount(c->cda);
    kv_begin_list(out, "Connectors", "connectors");
    for (uint16_t index = 0; index < count; ++index) {
        const kv_field id = KV_F_UINT("", "index", index);
        kv_begin_item(out, "Connector", &id);
        CONNECTOR_INFO info;
        if (OV_GetControllerConnectorInfo(c->cda, index, &info)) {
            /* The name has a fixed width and may fill it without a terminator, hence the extra
               byte. */
            char name[sizeof info.name + 1];
            memcpy(name, info.name, sizeof info.name);
            name[sizeof info.name] = '\0';
            /* Only the upper 16 bits are printed, as tenths: 0x00E10000 gives 225, which stands
               for 22.5 Gbps. */
            uint32_t speed = OV_GetConnectorAggregateSpeedGbps(c->cda, index, 2);
            const kv_field fields[] = {
                KV_F_TEXT("Name", "name", name),
                KV_F_TEXT("Location", "location", info.external ? "external" : "internal"),
                KV_F_UINT("Number", "number", info.connector_number),
                KV_F_UINT("Phys", "phys", OV_GetConnectorPhyCount(c->cda, index)),
                KV_F_TEXT("Mode", "mode", kModes[info.current_mode & 3]),
                KV_F_TEXT("Pending mode", "pending_mode", kModes[info.pending_mode & 3]),
                KV_F_TENTHS("Highest rate (Gbps)", "highest_rate_gbps", speed >> 16),
            };
            kv_fields(out, fields, KV_COUNT(fields));
        } else {
            const kv_field fields[] = {KV_F_TEXT("State", "state", "unreadable")};
            kv_fields(out, fields, KV_COUNT(fields));
        }
        kv_end(out);
    }
    kv_end(out);
}

/* A new capability needs only a row here, because the field array and its loop take their length
   from this table. */
static const struct {
    const char *label, *key;
    uint32_t (*query)(PCDA);
} kCapabilities[] = {
    {.label = "Feature pages", .key = "feature_pages", .query = OV_ControllerFeaturePagesSupported},
    {.label = "Parity RAID", .key = "parity_raid", .query = OV_ControllerSupportsParityRAID},
    {.label = "Mixed mode", .key = "mixed_mode", .query = OV_ControllerSupportsMixedMode},
    {.label = "Encryption", .key = "encryption", .query = OV_ControllerSupportsEncryption},
    {.label = "Drive erase", .key = "drive_erase", .query = OV_ControllerSupportsPhysicalDriveErase},
    {.label = "Drive sanitize", .key = "drive_sanitize", .query = OV_ControllerSupportsPhysicalDriveSanitize},
    {.label = "LU cache", .key = "lu_cache", .query = OV_ControllerSupportsLUCache},
    {.label = "NVMe", .key = "nvme", .query = OV_ControllerSupportsNVMe},
    {.label = "Online firmware activation",
     .key = "online_firmware_activation",
     .query = OV_ControllerSupportsOnlineFirmwareActivation},
};

/* Indexed by code minus OV_RAID_0, so the order must follow the codes up to OV_RAID_10_NWAY
   without gaps. */
static const char *const kLevels[] = {"0", "1", "1+0", "5", "50", "6", "60", "1 N-way", "10 N-way"};

void kvhost_capabilities(kv_out *out, const kvhost_controller *c) {
    /* The extra slot, the last one, is for the list of RAID levels. */
    kv_field fields[KV_COUNT(kCapabilities) + 1];
    for (size_t i = 0; i < KV_COUNT(kCapabilities); ++i)
        fields[i] = (kv_field)KV_F_HEX(kCapabilities[i].label, kCapabilities[i].key, kCapabilities[i].query(c->cda), 1);
    const char *levels[KV_COUNT(kLevels)];
    size_t count = 0;
    /* Supported levels are packed to the front of levels, so count is both the next free slot and
       the number to print. */
    for (uint32_t code = OV_RAID_0; code <= OV_RAID_10_NWAY; ++code)
        if (OV_ControllerSupportsRAIDLevel(c->cda, code)) levels[count++] = kLevels[code - OV_RAID_0];
    fields[KV_COUNT(kCapabilities)] = (kv_field)KV_F_TEXTS("RAID levels", "raid_levels", levels, count);
    kv_begin_record(out, "Capabilities", "capabilities");
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
}
