/* The controller's environment: temperature sensors, clock and SED status. */
#include <time.h>

#include "kvhost.h"

/* Writes a controller's temperature sensors as a list, followed by its clock and SED status as
   plain fields. The sensor array comes from the library and is handed back once the list is
   written; this table names the SED modes by number. */
static const char *const kSEDModes[] = {"unknown", "not enabled", "local", "remote"};

/* The controller clock as local time, or "unknown" (also for a clock that was
 * never set and reads before 1970). */
static const char *clock_text(PCDA cda, char *text, size_t size) {
    const int64_t when = OV_GetControllerTime(cda);
    const time_t t = (time_t)when;
    struct tm local;
    /* The cast back catches a time_t too narrow for the value, and strftime returns 0 when the
       text does not fit. The checks run left to right, so `local` is formatted only after
       localtime_r has filled it. */
    if (when < 0 || (int64_t)t != when || !localtime_r(&t, &local) ||
        strftime(text, size, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return "unknown";
    return text;
}

void kvhost_environment(kv_out *out, const kvhost_controller *c) {
    uint32_t count = 0;
    temperature_sensor_info *sensors = OV_GetControllerTemperatureSensorsInfo(c->cda, &count);
    kv_begin_list(out, "Temperature sensors", "temperature_sensors");
    for (uint32_t i = 0; i < count; ++i) {
        const kv_field id = KV_F_UINT("", "index", sensors[i].index);
        kv_begin_item(out, "Sensor", &id);
        const kv_field fields[] = {
            KV_F_UINT("Location", "location", sensors[i].location),
            KV_F_UINT("Reading", "reading", sensors[i].reading),
            KV_F_UINT("Maximum since power-on", "max_since_poweron", sensors[i].max_since_poweron),
            KV_F_UINT("Warning", "warning", sensors[i].warning),
            KV_F_UINT("Caution", "caution", sensors[i].caution),
            KV_F_UINT("Critical", "critical", sensors[i].critical),
        };
        kv_fields(out, fields, KV_COUNT(fields));
        kv_end(out);
    }
    kv_end(out);
    /* Must come after the loop, which reads the sensors straight from this array. */
    OV_DestroyControllerTemperatureSensorsInfo(sensors);

    char when[32];
    /* The low four bits choose the mode: 0x12 gives 2, "local", while 4 to 15 fall back to entry
       0, "unknown". */
    const uint64_t sed = OV_GetControllerSEDEncryptionStatus(c->cda);
    const kv_field fields[] = {
        KV_F_TEXT("Controller time", "controller_time", clock_text(c->cda, when, sizeof when)),
        KV_F_HEX("SED status", "sed_status", sed, 8),
        KV_F_TEXT("SED mode", "sed_mode", kSEDModes[(sed & 0xF) < 4 ? (sed & 0xF) : 0]),
    };
    kv_fields(out, fields, KV_COUNT(fields));
}
