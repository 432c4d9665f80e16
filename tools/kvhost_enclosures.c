/* Storage enclosures with their bays, paths, SEPs, expanders and UBM
 * backplanes, and the health logs of the NVMe drives. */
#include "kvhost.h"

/* Writes a controller's storage enclosures as nested records, and the SMART log of one NVMe drive
   as a record of its own. kvhost_enclosures collects an enclosure's values in local buffers, opens
   its item, and has bays, device_item and ubm add their parts while that item is still open. The
   enumerations take the previous number as their cursor: kEnd starts one and kEnd coming back
   finishes it, so 0xFFFF cannot stand for a real enclosure, bay, drive, SEP or expander. Each
   kv_begin call is paired with one kv_end, and that pairing alone shapes the nesting. */
enum { kEnd = 0xFFFF, kMaxListed = 384, kPaths = 8 };

/* The code indexes the table, so 1 gives "internal"; from 3 up the bound check answers "unknown"
   instead of reading past the end. */
static const char *location_text(uint32_t code) {
    static const char *const kLocation[] = {"external", "internal", "other"};
    return code < KV_COUNT(kLocation) ? kLocation[code] : "unknown";
}

/* Indexed by the interface type, so the order of the entries matters: 4 must stay "UBM", the same
   value ubm tests for. Types from 7 up give "unknown". */
static const char *backplane_text(uint32_t type) {
    static const char *const kInterface[] = {"none", "type 1", "type 2", "type 3", "UBM", "type 5", "type 6"};
    return type < KV_COUNT(kInterface) ? kInterface[type] : "unknown";
}

/* One SEP or expander: its number and what the drive getters say of it. */
typedef struct {
    char *(*model)(PCDA, uint16_t, char *, uint32_t);
    char *(*firmware)(PCDA, uint16_t, char *, uint32_t);
    /* Takes one argument more than the other two getters; device_item passes 1 for it. */
    char *(*wwid)(PCDA, uint16_t, char *, uint32_t, uint32_t);
} device_getters;
/* One set of getters per kind of device lets device_item serve both. The initializers are
   positional and must follow the order of the struct's fields. */
static const device_getters kSEP = {OV_GetSEPModel, OV_GetSEPFirmwareVersion, OV_GetSEPWWID};
static const device_getters kExpander = {OV_GetExpanderModel, OV_GetExpanderFirmwareVersion, OV_GetExpanderWWID};

/* Runs the three getters of the set while the field array is being built, so every text is ready
   before the item is opened. The number both identifies the item and selects the device in each
   getter. */
static void device_item(kv_out *out, const char *noun, PCDA cda, uint16_t number, const device_getters *g) {
    char model[49], firmware[9], wwid[41];
    const kv_field id = KV_F_UINT("", "number", number);
    const kv_field fields[] = {
        KV_F_TEXT("Model", "model", g->model(cda, number, model, sizeof model)),
        KV_F_TEXT("Firmware version", "firmware_version", g->firmware(cda, number, firmware, sizeof firmware)),
        KV_F_TEXT("WWID", "wwid", g->wwid(cda, number, wwid, sizeof wwid, 1)),
    };
    kv_begin_item(out, noun, &id);
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
}

/* Lists the bays of enclosure `e` in the order the library enumerates them. Empty bays are listed
   too, so a reader can tell a free bay from one that does not exist. */
static void bays(kv_out *out, PCDA cda, uint32_t e) {
    kv_begin_list(out, "Bays", "bays");
    /* The bay just handled is the cursor for the next call, so `bay` must not be changed inside
       the loop. */
    for (uint16_t bay = OV_EnumerateStorageEnclosureBayNumber(cda, e, kEnd); bay != kEnd;
         bay = OV_EnumerateStorageEnclosureBayNumber(cda, e, bay)) {
        const uint16_t pd = OV_GetStorageEnclosurePDNumber(cda, e, bay);
        const kv_field id = KV_F_UINT("", "number", bay);
        /* Occupied has to stay first: for an empty bay the drive number is 0xFFFF and only the
           first field is written, which keeps 65535 from showing up as a drive. */
        const kv_field drive[] = {KV_F_FLAG("Occupied", "occupied", pd != kEnd), KV_F_UINT("Drive", "drive", pd)};
        kv_begin_item(out, "Bay", &id);
        kv_fields(out, drive, pd == kEnd ? 1 : 2);
        kv_end(out);
    }
    kv_end(out);
}

/* Writes up to two parts into the open enclosure item: a backplane record for interface type 4
   only, and a controller list for every enclosure, which stays empty when the count is 0. */
static void ubm(kv_out *out, PCDA cda, uint32_t e) {
    if (OV_GetStorageEnclosureBackplaneInterfaceType(cda, e) == 4) {
        char version[8], product[33], part[33];
        const kv_field fields[] = {
            KV_F_UINT("Number", "number", OV_GetUBMBackplaneNumber(cda, e)),
            KV_F_TEXT("Version", "version", OV_GetUBMBackplaneVersion(cda, e, version, sizeof version)),
            KV_F_HEX("PCI vendor", "pci_vendor", OV_GetUBMBackplanePCIVendorID(cda, e), 4),
            KV_F_HEX("Manager device code", "manager_device_code", OV_GetUBMBackplaneManagerDeviceCode(cda, e), 8),
            KV_F_TEXT("Product", "product", OV_GetUBMBackplaneProductString(cda, e, product, sizeof product)),
            KV_F_TEXT("Part number", "part_number", OV_GetUBMBackplanePartNumber(cda, e, part, sizeof part)),
        };
        kv_begin_record(out, "UBM backplane", "ubm_backplane");
        kv_fields(out, fields, KV_COUNT(fields));
        kv_end(out);
    }
    kv_begin_list(out, "UBM controllers", "ubm_controllers");
    const uint32_t count = OV_GetStorageEnclosureUBMCount(cda, e);
    for (uint32_t i = 0; i < count; ++i) {
        /* These buffers are filled anew for each controller, so its fields must be written before
           the pass ends. */
        char version[8], product[41], part[33];
        const kv_field id = KV_F_UINT("", "index", i);
        const kv_field fields[] = {
            KV_F_UINT("SEP", "sep", OV_GetStorageEnclosureUBMSEPNumber(cda, e, i)),
            KV_F_TEXT("Version", "version", OV_GetStorageEnclosureUBMVersion(cda, e, i, version, sizeof version)),
            KV_F_HEX("PCI vendor", "pci_vendor", OV_GetStorageEnclosureUBMPCIVendorID(cda, e, i), 4),
            KV_F_HEX("Manager device code", "manager_device_code",
                     OV_GetStorageEnclosureUBMManagerDeviceCode(cda, e, i), 8),
            KV_F_TEXT("Product", "product", OV_GetStorageEnclosureUBMProductString(cda, e, i, product, sizeof product)),
            KV_F_TEXT("Part number", "part_number", OV_GetStorageEnclosureUBMPartNumber(cda, e, i, part, sizeof part)),
            KV_F_UINT("Flash status", "flash_status", OV_GetStorageEnclosureUBMFlashStatus(cda, e, i)),
        };
        kv_begin_item(out, "UBM controller", &id);
        kv_fields(out, fields, KV_COUNT(fields));
        kv_end(out);
    }
    kv_end(out);
}

/* Needs `c->cda` to be an initialized data area; the command rows that use this function set
   data_area so that one is opened first. */
void kvhost_enclosures(kv_out *out, const kvhost_controller *c) {
    PCDA cda = c->cda;
    kv_begin_list(out, "Enclosures", "enclosures");
    for (uint16_t e = OV_EnumerateControllerStorageEnclosures(cda, kEnd); e != kEnd;
         e = OV_EnumerateControllerStorageEnclosures(cda, e)) {
        char vendor[9], product[17], serial[41], port[9];
        /* `names` holds the text of the paths and `paths` the pointers handed to the field. `n`
           counts the entries filled, and only those are passed on, as the rest of both arrays is
           not initialized. */
        char names[kPaths][25];
        const char *paths[kPaths];
        size_t n = 0;
        const uint32_t path_count = OV_GetStorageEnclosurePathCount(cda, e);
        /* `p` and `n` advance together and stop at kPaths, so with ten paths reported the first
           eight are shown. */
        for (uint32_t p = 0; p < path_count && n < kPaths; ++p, ++n)
            paths[n] = OV_GetStorageEnclosurePathName(cda, e, p, 1, names[n], sizeof names[n]);
        /* The drive numbers are collected first because the list is printed as one field.
           Collection stops at kMaxListed, so later drives are left out rather than written past
           the array. */
        uint32_t drives[kMaxListed];
        size_t d = 0;
        for (uint16_t pd = OV_EnumerateStorageEnclosurePhysicalDrives(cda, e, kEnd); pd != kEnd && d < kMaxListed;
             pd = OV_EnumerateStorageEnclosurePhysicalDrives(cda, e, pd))
            drives[d++] = pd;
        const uint32_t location = OV_GetStorageEnclosureLocation(cda, e);
        /* One value carries two masks: the low byte is the active paths and what lies above it the
           failed ones. For 0x0201 the fields show 01 as active and 02 as failed. */
        const uint32_t path_info = OV_GetStorageEnclosurePathInfo(cda, e);
        const kv_field id = KV_F_UINT("", "number", e);
        const kv_field fields[] = {
            KV_F_TEXT("Vendor", "vendor", OV_GetStorageEnclosureVendorID(cda, e, vendor, sizeof vendor)),
            KV_F_TEXT("Product", "product", OV_GetStorageEnclosureProductID(cda, e, product, sizeof product)),
            KV_F_TEXT("Serial number", "serial_number",
                      OV_GetStorageEnclosureSerialNumber(cda, e, serial, sizeof serial)),
            KV_F_TEXT("Location", "location", location_text(location)),
            KV_F_TEXT("Backplane", "backplane", backplane_text(OV_GetStorageEnclosureBackplaneInterfaceType(cda, e))),
            KV_F_UINT("Bay count", "bay_count", OV_GetStorageEnclosureDeviceCount(cda, e, 1)),
            KV_F_UINTS("Installed drives", "installed_drives", drives, d),
            KV_F_TEXT("Active port", "active_port",
                      OV_GetStorageEnclosureActivePathPortName(cda, e, port, sizeof port)),
            KV_F_TEXTS("Paths", "paths", paths, n),
            KV_F_HEX("Active paths", "active_paths", path_info & 0xFF, 2),
            KV_F_HEX("Failed paths", "failed_paths", path_info >> 8, 2),
        };
        /* From here to the matching kv_end the enclosure's item is open, and the bays, SEPs,
           expanders and UBM parts become its children. Moving one of them past that kv_end would
           attach it to the enclosure list instead. */
        kv_begin_item(out, "Enclosure", &id);
        kv_fields(out, fields, KV_COUNT(fields));
        bays(out, cda, e);
        kv_begin_list(out, "SEPs", "seps");
        for (uint16_t s = OV_EnumerateStorageEnclosureSEPs(cda, e, kEnd); s != kEnd;
             s = OV_EnumerateStorageEnclosureSEPs(cda, e, s))
            device_item(out, "SEP", cda, s, &kSEP);
        kv_end(out);
        kv_begin_list(out, "Expanders", "expanders");
        for (uint16_t x = OV_EnumerateStorageEnclosureExpanders(cda, e, kEnd); x != kEnd;
             x = OV_EnumerateStorageEnclosureExpanders(cda, e, x))
            device_item(out, "Expander", cda, x, &kExpander);
        kv_end(out);
        ubm(out, cda, e);
        kv_end(out);
    }
    kv_end(out);
}

/* The low 64 bits of a 16-byte little-endian counter. */
static uint64_t counter(const uint8_t *bytes) {
    /* Starts at byte 7, the most significant of the low half, and shifts each lower byte in behind
       it. Bytes 01 02 followed by zeros give 0x0201, or 513; bytes 8 to 15 are not looked at, so a
       larger count loses its upper part. */
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | bytes[i];
    return v;
}

/* Writes the record even when the read fails, so that the result code is seen in the output; the
   values of the log follow only for result 1. */
void kvhost_nvme_health(kv_out *out, PCDA cda, uint16_t pd) {
    /* Not initialized here, so no field of it may be used before the result has been checked. */
    PHYSICAL_DRIVE_NVME_SMART_DATA h;
    const uint32_t result = OV_GetPhysicalDriveNVMeSMARTData(cda, pd, &h);
    const kv_field code[] = {KV_F_UINT("Read result", "read_result", result)};
    kv_begin_record(out, "NVMe health", "nvme_health");
    kv_fields(out, code, KV_COUNT(code));
    if (result == 1) {
        /* The last two rows belong to the extended log and are dropped by shortening the count, 16
           rows to 14. A new row for the basic log must go above them. */
        const kv_field health[] = {
            KV_F_FLAG("Health log", "health_log", h.health_log_valid),
            KV_F_FLAG("Extended log", "extended_log", h.extended_log_valid),
            KV_F_HEX("Critical warning", "critical_warning", h.bCriticalWarning, 2),
            KV_F_UINT("Composite temperature (K)", "composite_temperature_k", h.wCompositeTemperature),
            KV_F_UINT("Available spare (%)", "available_spare_percent", h.bAvailableSpare),
            KV_F_UINT("Spare threshold (%)", "spare_threshold_percent", h.bAvailableSpareThreshold),
            KV_F_UINT("Used (%)", "used_percent", h.bPercentageUsed),
            KV_F_UINT("Data units read", "data_units_read", counter(h.bDataUnitsRead)),
            KV_F_UINT("Data units written", "data_units_written", counter(h.bDataUnitsWritten)),
            KV_F_UINT("Power cycles", "power_cycles", counter(h.bPowerCycles)),
            KV_F_UINT("Power-on hours", "power_on_hours", counter(h.bPowerOnHours)),
            KV_F_UINT("Unsafe shutdowns", "unsafe_shutdowns", counter(h.bUnsafeShutdowns)),
            KV_F_UINT("Media errors", "media_errors", counter(h.bMediaDataIntegrityErrors)),
            KV_F_UINT("Error log entries", "error_log_entries", counter(h.bNumErrorInfoLogEntries)),
            KV_F_UINT("PCIe correctable errors", "pcie_correctable_errors", h.qwPCIeCorrectableErrorCount),
            KV_F_UINT("Log page version", "log_page_version", h.wLogPageVersion),
        };
        /* The extended page's fields only when it was read. */
        kv_fields(out, health, KV_COUNT(health) - (h.extended_log_valid ? 0 : 2));
    }
    kv_end(out);
}
