/* Arrays, logical drives, physical drives and the controller's device reports. */
#include <string.h>

#include "kvhost.h"

/* Prints what the controller manages as lists of items: arrays with their drives, logical drives,
   physical drives and the raw device lists. The static functions mostly turn codes and bits into
   words, and the area functions gather such values into kv_field arrays, open an item, print the
   fields and close it. Arrays and logical drives are enumerated with kEnd as both start and end
   marker, physical drives are probed by number, and device lists are walked with an iterator. The
   first three areas work through cda, while kvhost_devices needs only the descriptor. */
enum { kEnd = 0xFFFF, kMaxListed = 1024 };

/* Usage codes of the physical drives. */
static const char *usage_text(uint32_t usage) {
    /* Placed by enumerator, so the order of the rows does not matter. A code past the last entry
       prints as unknown; a gap between entries would give null, so a new code needs its text here. */
    static const char *const kUsage[] = {[OV_PD_USAGE_UNKNOWN] = "unknown",
                                         [OV_PD_USAGE_AVAILABLE] = "available",
                                         [OV_PD_USAGE_DATA] = "data drive",
                                         [OV_PD_USAGE_AUTO_REPLACE_SPARE] = "auto-replace spare",
                                         [OV_PD_USAGE_DEDICATED_SPARE] = "dedicated spare",
                                         [OV_PD_USAGE_ACTIVE_SPARE] = "active spare",
                                         [OV_PD_USAGE_REMOVED_DATA] = "no longer a data drive",
                                         [OV_PD_USAGE_LU_CACHE_DATA] = "LU cache data drive",
                                         [OV_PD_USAGE_HBA] = "HBA drive",
                                         [OV_PD_USAGE_PENDING_HBA] = "will be an HBA drive",
                                         [OV_PD_USAGE_NOT_CONFIGURABLE] = "not supported for configuration"};
    return usage < KV_COUNT(kUsage) ? kUsage[usage] : "unknown";
}

/* Status codes of the logical drives. */
static const char *status_text(uint32_t code) {
    /* The position is the code: 0 is OK, 5 rebuilding, 31 SED data locked. Entries 16 and 17 hold
       the places of codes without a name, and removing one would shift the meaning of those after
       it. operation_of uses the same numbers and has to agree with this order. */
    static const char *const kStatus[] = {"OK",
                                          "failed",
                                          "not configured",
                                          "interim recovery",
                                          "queued for rebuilding",
                                          "rebuilding",
                                          "wrong drive replaced",
                                          "drive improperly connected",
                                          "overheating",
                                          "overheated",
                                          "expanding",
                                          "not yet available",
                                          "queued for expansion",
                                          "disabled by a SCSI ID conflict",
                                          "ejected",
                                          "erase in progress",
                                          "status 16",
                                          "status 17",
                                          "rapid parity initialization",
                                          "queued for parity initialization",
                                          "encrypted, no key",
                                          "plaintext rejected in encryption mode",
                                          "encrypting",
                                          "rekeying",
                                          "encryption turned off",
                                          "queued for encryption",
                                          "queued for rekey",
                                          "unsupported on this controller",
                                          "locked SEDs",
                                          "SED qualification running",
                                          "SED qualification failed",
                                          "SED data locked"};
    return code < KV_COUNT(kStatus) ? kStatus[code] : "unknown status";
}

/* Array types as OV_GetArrayType gives them. */
static const char *array_type_text(uint32_t type) {
    switch (type) {
    case OV_ARRAY_TYPE_DATA:
        return "data";
    case OV_ARRAY_TYPE_LU_CACHE:
        return "LU cache";
    case OV_ARRAY_TYPE_SPLIT_MIRROR_PRIMARY:
        return "split-mirror primary";
    case OV_ARRAY_TYPE_SPLIT_MIRROR_BACKUP:
        return "split-mirror backup";
    case OV_ARRAY_TYPE_ORPHAN_BACKUP:
        return "split-mirror backup without primary";
    default:
        return "none";
    }
}

/* RAID codes (bits 0-7 of OV_GetLogicalDriveRAIDInfo) as people name them: the
 * controller codes a mirror of two drives as RAID 1+0. */
static const char *raid_text(uint32_t code, uint32_t data_drives) {
    /* With two data drives OV_RAID_10 prints as RAID 1, with four as RAID 1+0. Only the text
       changes: the raw code is printed beside it unchanged. */
    if (code == OV_RAID_10 && data_drives == 2) code = OV_RAID_1;
    static const char *const kRaid[] = {[OV_RAID_0] = "RAID 0",
                                        [OV_RAID_1] = "RAID 1",
                                        [OV_RAID_10] = "RAID 1+0",
                                        [OV_RAID_5] = "RAID 5",
                                        [OV_RAID_50] = "RAID 50",
                                        [OV_RAID_6] = "RAID 6",
                                        [OV_RAID_60] = "RAID 60",
                                        [OV_RAID_1_NWAY] = "RAID 1 (three-way)",
                                        [OV_RAID_10_NWAY] = "RAID 10 (three-way)"};
    if (code < KV_COUNT(kRaid) && kRaid[code]) return kRaid[code];
    return "unknown";
}

/* The background operation a status code names, and its progress read afresh. */
typedef struct {
    const char *name;
    /* Null when no operation runs or waits; test it before calling. */
    uint32_t (*progress)(PCDA, uint16_t);
} operation;
/* Queued and running states share an operation, so a waiting one also gets a progress field. */
static operation operation_of(uint32_t code) {
    switch (code) {
    case 4:
    case 5:
        return (operation){"rebuild", OV_GetLogicalDriveRebuildProgressLive};
    /* 10 is expanding and 12 queued for expansion; 11, not yet available, belongs to neither and
       falls to the default. */
    case 10:
    case 12:
        return (operation){"transformation", OV_GetLogicalDriveTransformationProgressLive};
    /* 22 is encrypting, 23 rekeying, and 25 and 26 are their queued states. 24, encryption turned
       off, is no operation. */
    case 22:
    case 23:
    case 25:
    case 26:
        return (operation){"rekey", OV_GetLogicalDriveRekeyProgressLive};
    case 18:
    case 19:
        return (operation){"parity initialization", OV_GetLogicalDriveParityInitializationProgressLive};
    default:
        return (operation){"none", NULL};
    }
}

/* One physical drive item: its number and usage. */
static void drive_item(kv_out *out, const char *noun, PCDA cda, uint16_t pd) {
    /* Read once, so the printed code and its text come from the same answer. */
    uint32_t usage = OV_GetPhysicalDriveUsageInfo(cda, pd);
    const kv_field id = KV_F_UINT("", "number", pd);
    const kv_field fields[] = {
        KV_F_UINT("Usage code", "usage_code", usage),
        KV_F_TEXT("Usage", "usage", usage_text(usage)),
    };
    kv_begin_item(out, noun, &id);
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
}

/* For one array the output order is plain fields, the nested list of its drives, then the status
   fields. The status fields have an array of their own because the drive list comes between them. */
void kvhost_arrays(kv_out *out, const kvhost_controller *c) {
    kv_begin_list(out, "Arrays", "arrays");
    for (uint16_t a = OV_EnumerateAllArrays(c->cda, kEnd); a != kEnd; a = OV_EnumerateAllArrays(c->cda, a)) {
        char name[8];
        /* Packed counts: bits 0-7 data drives, 8-15 spares, 24-31 failed. 0x01000204 means 4 data
           drives, 2 spares and 1 failed drive. */
        uint32_t counts = OV_GetArrayPhysicalDriveCounts(c->cda, a);
        /* Room for kMaxListed numbers; the loop stops there and leaves the rest of a longer list
           unprinted. */
        uint32_t lds[kMaxListed];
        size_t n = 0;
        for (uint16_t ld = OV_EnumerateArrayLogicalDrives(c->cda, a, kEnd); ld != kEnd && n < kMaxListed;
             ld = OV_EnumerateArrayLogicalDrives(c->cda, a, ld))
            lds[n++] = ld;
        const kv_field id = KV_F_TEXT("", "id", OV_ConvertNumberToArrayIDSafe(name, sizeof name, a));
        const kv_field fields[] = {
            KV_F_TEXT("Type", "type", array_type_text(OV_GetArrayType(c->cda, a))),
            KV_F_UINT("Data drives", "data_drives", counts & 0xFF),
            KV_F_UINT("Spare drives", "spare_drives", (counts >> 8) & 0xFF),
            KV_F_UINT("Failed drives", "failed_drives", counts >> 24),
            KV_F_UINTS("Logical drives", "logical_drives", lds, n),
            KV_F_UINT("Free space (bytes)", "free_bytes", OV_GetArraySize(c->cda, a, OV_ARRAY_SIZE_FREE_BYTES)),
        };
        const kv_field status[] = {
            KV_F_HEX("Status word", "status_word", OV_GetArrayStatusInfo(c->cda, a), 8),
            KV_F_TEXT("Health", "health", kvhost_health_text(OV_GetArrayHealth(c->cda, a))),
            KV_F_TEXT("Roll-up", "rollup", kvhost_health_text(OV_GetArrayHealthRollup(c->cda, a))),
        };
        kv_begin_item(out, "Array", &id);
        kv_fields(out, fields, KV_COUNT(fields));
        /* Opened inside the array item; its own kv_end has to come before the status fields, or
           they would land in the drive list. */
        kv_begin_list(out, "Drives", "drives");
        for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(c->cda, a, kEnd); pd != kEnd;
             pd = OV_EnumerateArrayPhysicalDrives(c->cda, a, pd))
            drive_item(out, "Drive", c->cda, pd);
        kv_end(out);
        kv_fields(out, status, KV_COUNT(status));
        kv_end(out);
    }
    kv_end(out);
}

void kvhost_logical_drives(kv_out *out, const kvhost_controller *c) {
    kv_begin_list(out, "Logical drives", "logical_drives");
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(c->cda, kEnd); ld != kEnd;
         ld = OV_EnumerateControllerLogicalDrives(c->cda, ld)) {
        /* Bits 0-7 are the status code, 0x100 and 0x200 are separate flags. 0x105 is code 5,
           rebuilding, with a failed expansion. */
        uint32_t status = OV_GetLogicalDriveStatusInfo(c->cda, ld);
        char label[65];
        const operation op = operation_of(status & 0xFF);
        const uint32_t raid = OV_GetLogicalDriveRAIDInfo(c->cda, ld) & 0xFF;
        /* The low eight bits count the data drives of the array that holds this logical drive;
           raid_text needs them to tell a mirrored pair from RAID 1+0. */
        const uint32_t data_drives = OV_GetArrayPhysicalDriveCounts(c->cda, OV_GetLogicalDriveArray(c->cda, ld)) & 0xFF;
        const kv_field id = KV_F_UINT("", "number", ld);
        /* Progress must remain the last field, since leaving it out is done by passing a count one
           lower. */
        const kv_field fields[] = {
            KV_F_TEXT("RAID level", "raid_level", raid_text(raid, data_drives)),
            KV_F_UINT("RAID code", "raid_code", raid),
            KV_F_UINT("Size (bytes)", "size_bytes", OV_GetLogicalDriveSize(c->cda, ld, OV_LD_SIZE_BYTES)),
            KV_F_UINT("Strip size (bytes)", "strip_bytes", OV_GetLogicalDriveSize(c->cda, ld, OV_LD_SIZE_STRIP_BYTES)),
            KV_F_UINT("Status code", "status_code", status & 0xFF),
            KV_F_TEXT("Status", "status", status_text(status & 0xFF)),
            KV_F_FLAG("Expansion failed", "expansion_failed", status & 0x100),
            KV_F_FLAG("Media exchanged", "media_exchanged", status & 0x200),
            KV_F_LABEL("Label", "label", OV_GetLogicalDriveVolumeLabel(c->cda, ld, label, sizeof label)),
            KV_F_TEXT("Operation", "operation", op.name),
            KV_F_UINT("Progress (%)", "progress_percent", op.progress ? op.progress(c->cda, ld) : 0),
        };
        kv_begin_item(out, "Logical drive", &id);
        /* The progress only while an operation runs or waits. */
        kv_fields(out, fields, KV_COUNT(fields) - (op.progress ? 0 : 1));
        /* Kept apart from fields so that it follows the progress when there is one and is printed
           either way. */
        const kv_field health[] = {
            KV_F_TEXT("Health", "health", kvhost_health_text(OV_GetLogicalDriveHealth(c->cda, ld)))};
        kv_fields(out, health, KV_COUNT(health));
        kv_end(out);
    }
    kv_end(out);
}

/* The interface and medium of the basic information bits. */
static const char *interface_text(uint32_t basic) {
    /* The lowest set bit of these four decides: 0x14 has no SAS or SATA bit and gives NVMe. */
    if (basic & 0x1) return "SAS";
    if (basic & 0x2) return "SATA";
    if (basic & 0x4) return "NVMe";
    return basic & 0x8 ? "other" : "unknown";
}
static const char *medium_text(uint32_t basic) {
    /* Independent of the interface bits: 0x12 is SATA by 0x2 and solid state by 0x10. If 0x20 is
       set as well, solid state wins. */
    if (basic & 0x10) return "solid state";
    return basic & 0x20 ? "rotating" : "unknown";
}

/* A field of standard INQUIRY data as text, trailing blanks dropped. */
static void inquiry_field(char *text, const unsigned char *data, size_t offset, size_t width) {
    /* Counts back over trailing blanks and zero bytes; blanks inside the text stay. An 8-byte
       field holding "DISK" and four blanks gives n = 4, and a field of blanks only gives an empty
       string. */
    size_t n = width;
    while (n > 0 && (data[offset + n - 1] == ' ' || data[offset + n - 1] == 0)) --n;
    memcpy(text, data + offset, n);
    /* INQUIRY fields carry no terminator, so text needs room for width + 1 bytes. */
    text[n] = 0;
}

/* What the drive says of itself: vendor, product and revision (empty when it does not answer). */
typedef struct {
    /* One byte longer than the 8, 16 and 4 byte fields of INQUIRY data. */
    char vendor[9], product[17], revision[5];
} inquiry_text;
static inquiry_text drive_inquiry(PCDA cda, uint16_t pd) {
    inquiry_text t = {{0}, {0}, {0}};
    /* The revision ends at byte 35, so 36 bytes reach exactly to the last field read below. */
    unsigned char data[36] = {0};
    if (!OV_PhysicalDriveStandardInquiryData(cda, pd, data, sizeof data)) return t;
    inquiry_field(t.vendor, data, 8, 8);
    inquiry_field(t.product, data, 16, 16);
    inquiry_field(t.revision, data, 32, 4);
    return t;
}

/* Every drive the configuration gave a usage, with what it is and where. */
void kvhost_physical_drives(kv_out *out, const kvhost_controller *c) {
    kv_begin_list(out, "Physical drives", "physical_drives");
    /* Probes the numbers 0 to 383 one by one instead of enumerating; the usage decides whether a
       number is printed. */
    for (uint16_t pd = 0; pd < 384; ++pd) {
        uint32_t usage = OV_GetPhysicalDriveUsageInfo(c->cda, pd);
        /* Skipped before the other queries, so an unused number costs one call and sends no
           inquiry. */
        if (usage == OV_PD_USAGE_UNKNOWN) continue;
        char location[25], model[49], serial[41], firmware[9];
        const uint32_t basic = OV_GetPhysicalDriveBasicInfo(c->cda, pd);
        const inquiry_text inquiry = drive_inquiry(c->cda, pd);
        const kv_field id = KV_F_UINT("", "number", pd);
        const kv_field fields[] = {
            KV_F_UINT("Usage code", "usage_code", usage),
            KV_F_TEXT("Usage", "usage", usage_text(usage)),
            KV_F_TEXT("Location", "location", OV_GetPhysicalDriveLocation(c->cda, pd, 1, location, sizeof location)),
            KV_F_TEXT("Model", "model", OV_GetPhysicalDriveModel(c->cda, pd, model, sizeof model)),
            KV_F_TEXT("Serial number", "serial_number",
                      OV_GetPhysicalDriveSerialNumber(c->cda, pd, serial, sizeof serial)),
            KV_F_TEXT("Firmware version", "firmware_version",
                      OV_GetPhysicalDriveFirmwareVersion(c->cda, pd, firmware, sizeof firmware)),
            KV_F_TEXT("Inquiry vendor", "inquiry_vendor", inquiry.vendor),
            KV_F_TEXT("Inquiry product", "inquiry_product", inquiry.product),
            KV_F_TEXT("Inquiry revision", "inquiry_revision", inquiry.revision),
            KV_F_UINT("Size (bytes)", "size_bytes", OV_GetPhysicalDriveSize(c->cda, pd, OV_PD_SIZE_TOTAL_BYTES)),
            KV_F_UINT("Block size", "block_size", OV_GetPhysicalDriveSize(c->cda, pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE)),
            KV_F_UINT("LUNs", "luns", OV_GetPhysicalDriveLUNCount(c->cda, pd)),
            KV_F_TEXT("Interface", "interface", interface_text(basic)),
            KV_F_TEXT("Medium", "medium", medium_text(basic)),
            KV_F_UINT("Speed (rpm)", "speed_rpm", OV_GetPhysicalDriveRotationalSpeed(c->cda, pd)),
            KV_F_UINT("Temperature (C)", "temperature_c", OV_GetPhysicalDriveCurrentTemperature(c->cda, pd)),
            KV_F_HEX("Status word", "status_word", OV_GetPhysicalDriveStatusInfo(c->cda, pd), 8),
            KV_F_TEXT("Health", "health", kvhost_health_text(OV_GetPhysicalDriveHealth(c->cda, pd))),
        };
        kv_begin_item(out, "Physical drive", &id);
        kv_fields(out, fields, KV_COUNT(fields));
        /* The same bit that gives the interface NVMe. The record belongs to this drive, so it is
           printed before the item is closed. */
        if (basic & 0x4) kvhost_nvme_health(out, c->cda, pd);
        kv_end(out);
    }
    kv_end(out);
}

/* One item per device of a report list: kind, number, address mode and LUN address. */
static void device_list(kv_out *out, const char *label, const char *key, SC_DEVICE_LIST *list) {
    /* Takes over the list it is given: the caller passes it without keeping a pointer, and it is
       destroyed at the end. */
    kv_begin_list(out, label, key);
    SC_DEVICE_LIST_ITERATOR *it = SC_CreateDeviceListIterator(list);
    for (unsigned index = 0; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it), ++index) {
        const SC_DEVICE_DESCRIPTOR *d = SC_GetDeviceListItemAt(it);
        uint8_t kind[2] = {0}, number[2] = {0}, address[16] = {0};
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_KIND, kind, sizeof kind);
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number, sizeof number);
        SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, address, sizeof address);
        /* Bytes 4 to 11 of the address are the LUN: 16 hex digits and a terminator, within the 24
           bytes. */
        char lun[24], *p = lun;
        for (int i = 4; i < 12; ++i) p += snprintf(p, sizeof lun - (size_t)(p - lun), "%02x", address[i]);
        const kv_field id = KV_F_UINT("", "index", index);
        /* Kind and number arrive with the low byte first: 0x34, 0x02 is 0x0234, printed as 564.
           Byte 3 of the address is the address mode. */
        const kv_field fields[] = {
            KV_F_UINT("Kind", "kind", (unsigned)(kind[0] | kind[1] << 8)),
            KV_F_UINT("Number", "number", (unsigned)(number[0] | number[1] << 8)),
            KV_F_UINT("Address mode", "address_mode", address[3]),
            KV_F_TEXT("LUN", "lun", lun),
        };
        kv_begin_item(out, "Device", &id);
        kv_fields(out, fields, KV_COUNT(fields));
        kv_end(out);
    }
    /* The iterator goes before the list it walks; the descriptors it returned are not used after
       this point. */
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
    kv_end(out);
}

/* Works from the descriptor alone, so cda may be null. The first list is printed and destroyed
   before the second is created. */
void kvhost_devices(kv_out *out, const kvhost_controller *c) {
    device_list(out, "Physical devices", "physical_devices", SC_CreateAllPhysicalDeviceDescriptorList(c->descriptor));
    device_list(out, "Logical devices", "logical_devices", SC_CreateAllLogicalDeviceDescriptorList(c->descriptor));
}
