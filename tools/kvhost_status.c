/* Status and settings areas: the controller's status word, health and roll-up,
 * backup power and reboot reasons, its enclosures' status, and the cache and
 * power-mode settings it runs with. */
#include "kvhost.h"

/* Prints two records about a controller, its health with the enclosures and its settings, by
   reading values from the library into field tables and handing these to the sink. Small lookup
   functions turn codes into words. Each table is filled before its record is opened, and each
   opened record, list or item is ended here, so the sink returns to the level it came in with. The
   constant below is both the start and the end mark of the enclosure enumeration. */
static const uint16_t kEnd = 0xFFFF;

/* The code is the index: 2 gives "failed", while 3 and above give "unknown" and do not read past
   the table. */
const char *kvhost_health_text(uint32_t health) {
    static const char *const kHealth[] = {"OK", "degraded", "failed"};
    return health < KV_COUNT(kHealth) ? kHealth[health] : "unknown";
}

static const char *backup_power_text(uint32_t status) {
    static const char *const kStatus[] = {"failed", "none", "charging", "charged"};
    return status < KV_COUNT(kStatus) ? kStatus[status] : "unknown";
}

/* Only the two lowest bits count, so the index stays within the four names and callers can shift a
   packed word without masking it. */
static const char *power_mode_text(uint32_t code) {
    static const char *const kModes[] = {"none", "minimum", "balanced", "maximum"};
    return kModes[code & 0x3];
}

void kvhost_health(kv_out *out, const kvhost_controller *c) {
    PCDA cda = c->cda;
    /* Read once, so that the roll-up's text and its code come from the same answer. */
    const uint32_t rollup = OV_GetControllerHealthRollup(cda);
    const kv_field fields[] = {
        KV_F_TEXT("Roll-up", "rollup", kvhost_health_text(rollup)),
        KV_F_UINT("Roll-up code", "rollup_code", rollup),
        KV_F_HEX("Status word", "status_word", OV_GetControllerStatusInfo(cda), 8),
        KV_F_TEXT("Health", "health", kvhost_health_text(OV_GetControllerHealth(cda))),
        KV_F_TEXT("Backup power", "backup_power", backup_power_text(OV_GetControllerBackupPowerSourceStatus(cda))),
        KV_F_HEX("Reboot reasons", "reboot_reasons", OV_ControllerRebootRequired(cda), 16),
    };
    kv_begin_record(out, "Health", "health");
    kv_fields(out, fields, KV_COUNT(fields));
    kv_begin_list(out, "Enclosures", "enclosures");
    /* Passing kEnd asks for the first enclosure, and passing a number asks for the one after it. */
    for (uint16_t e = OV_EnumerateControllerStorageEnclosures(cda, kEnd); e != kEnd;
         e = OV_EnumerateControllerStorageEnclosures(cda, e)) {
        /* The label is empty because the text form heads an item with the noun and the id's value;
           JSON uses the key. */
        const kv_field id = KV_F_UINT("", "number", e);
        const kv_field status[] = {KV_F_HEX("Status word", "status_word", OV_GetStorageEnclosureStatusInfo(cda, e), 8)};
        kv_begin_item(out, "Enclosure", &id);
        kv_fields(out, status, KV_COUNT(status));
        kv_end(out);
    }
    /* Closes the list, which prints "Enclosures: none" if the loop found nothing; the next call
       closes the record. */
    kv_end(out);
    kv_end(out);
}

void kvhost_settings(kv_out *out, const kvhost_controller *c) {
    PCDA cda = c->cda;
    /* One word holds three modes of two bits each: the current one in bits 0 and 1, the pending
       one in bits 2 and 3, the default in bits 14 and 15. For 0x8006 these are 2, 1 and 2, printed
       as balanced, minimum and balanced. */
    const uint32_t power = OV_GetPowerModeInformationEx(cda);
    const kv_field fields[] = {
        KV_F_UINT("Total cache", "total_cache", OV_GetControllerTotalCacheSize(cda)),
        KV_F_UINT("Battery-backed cache", "battery_backed_cache", OV_GetControllerBatteryBackedCacheSize(cda)),
        KV_F_UINT("Read cache (%)", "read_cache_percent", OV_GetControllerReadCachePercent(cda)),
        KV_F_UINT("No-battery write cache", "nbwc", OV_GetControllerNBWC(cda)),
        KV_F_UINT("Drive write cache", "drive_write_cache", OV_GetControllerDriveWriteCache(cda)),
        KV_F_UINT("Wait for cache room", "wait_for_cache_room", OV_GetControllerWaitForCacheRoom(cda)),
        KV_F_UINT("Backup power type", "backup_power_type", OV_GetControllerBackupPowerSourceType(cda)),
        KV_F_HEX("Backup power counts", "backup_power_counts", OV_GetControllerBackupPowerSourceCounts(cda), 8),
        KV_F_UINT("Rebuild priority", "rebuild_priority", OV_GetControllerRebuildPriority(cda)),
        KV_F_UINT("Expand priority", "expand_priority", OV_GetControllerExpandPriority(cda)),
        KV_F_UINT("Surface scan priority", "surface_scan_priority", OV_GetControllerSSAPriority(cda)),
        KV_F_UINT("Queue depth", "queue_depth", OV_GetControllerQueueDepth(cda)),
        KV_F_HEX("Power-mode word", "power_mode_word", power, 8),
        KV_F_TEXT("Power mode", "power_mode", power_mode_text(power)),
        KV_F_TEXT("Pending power mode", "pending_power_mode", power_mode_text(power >> 2)),
        KV_F_TEXT("Default power mode", "default_power_mode", power_mode_text(power >> 14)),
        KV_F_UINT("Survival power mode", "survival_power_mode", OV_GetControllerSurvivalPowerMode(cda)),
    };
    kv_begin_record(out, "Settings", "settings");
    kv_fields(out, fields, KV_COUNT(fields));
    kv_end(out);
}
