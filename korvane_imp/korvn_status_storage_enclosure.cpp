// Storage-enclosure status: the alarm, temperature and redundant-path state of
// an enclosure as a severity (bits 0-1, OR-ed) and condition bits.
#include "korvn_array.h"
#include "kv_base.h"

namespace {

// Bytes of ALARM_STRUCTURE.
enum AlarmByte : uint8_t { kAlarmStatus = 0, kTempStatus = 1, kValidAlarmBits = 2 };

// One row per test; the rows of a group are tried in order and the first that
// holds adds its bits.
struct AlarmRule {
    uint8_t group;
    bool when_valid_clear;  // the group's valid bit is clear (else: the byte's bit is set)
    AlarmByte byte;
    uint8_t bit;
    uint32_t bits;
};
constexpr AlarmRule kAlarmRules[] = {
    {.group = 0, .when_valid_clear = true, .byte = kValidAlarmBits, .bit = 0, .bits = 0x30},
    {.group = 0, .when_valid_clear = false, .byte = kAlarmStatus, .bit = 1, .bits = 0x23},
    {.group = 0, .when_valid_clear = false, .byte = kAlarmStatus, .bit = 4, .bits = 0x12},
    {.group = 1, .when_valid_clear = true, .byte = kValidAlarmBits, .bit = 3, .bits = 0x40},
    {.group = 1, .when_valid_clear = false, .byte = kAlarmStatus, .bit = 3, .bits = 0x82},
    {.group = 2, .when_valid_clear = true, .byte = kValidAlarmBits, .bit = 1, .bits = 0xC},
    {.group = 2, .when_valid_clear = false, .byte = kTempStatus, .bit = 1, .bits = 0xB},
    {.group = 2, .when_valid_clear = false, .byte = kTempStatus, .bit = 0, .bits = 0x6},
};

constexpr uint32_t kRedundantPathFailed = 0x202, kRedundantPathDegraded = 0x102;
constexpr uint16_t kConnectionRedundancyBits = 0x6000;  // wConnectionFlags bits 13-14

}  // namespace

extern "C" {

KV_API uint32_t OV_GetStorageEnclosureStatusInfo(PCDA cda, uint32_t enclosure) {
    if (!kv::cda_ok(cda) || enclosure >= kMaxStorageEnclosuresSupported || !OV_RequestStorageEnclosureInfo(cda))
        return 0;
    const StorageEnclosureRecord& r = cda->se_record_list[enclosure];
    if (!(r.flags & kSERecordValid)) return 0;
    const CDA_SENSE_BUS_PARAMETERS& bus = r.sense_bus_parameters_buffer;

    uint32_t word = 0;
    int matched_group = -1;
    for (const AlarmRule& rule : kAlarmRules) {
        if (rule.group == matched_group) continue;
        const bool bit = (bus.ALARM_STRUCTURE[rule.byte] >> rule.bit) & 1;
        if (rule.when_valid_clear ? !bit : bit) {
            word |= rule.bits;
            matched_group = rule.group;
        }
    }
    if (bus.bRedundantPathFailureMap != 0)
        word |= kRedundantPathFailed;
    else if (bus.bRedundantPathPresentMap != 0 && (bus.wConnectionFlags & kConnectionRedundancyBits))
        word |= kRedundantPathDegraded;
    return word;
}

}  // extern "C"
