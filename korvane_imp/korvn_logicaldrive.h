// What the logical-drive getters share: the record of a configured logical
// drive, the limits they read and the RAID codes without parity.
#pragma once

#include <cstdint>

#include "korvn_array.h"
#include "korvn_cda.h"

namespace kv {

constexpr uint32_t kNoProgress = 101;

// Codes 1, 2, 3, 8 and 9 carry no parity to initialize.
inline bool without_parity(uint32_t raid_info) {
    return raid_info == OV_RAID_0 || raid_info == OV_RAID_1 || raid_info == OV_RAID_10 || raid_info == OV_RAID_1_NWAY ||
           raid_info == OV_RAID_10_NWAY;
}

// What a drive's rebuild percentage leaves to do; a value above 100 (101: not
// being rebuilt) leaves nothing rather than wrapping.
inline uint64_t percent_left(uint8_t percent) { return percent < 100 ? 100u - percent : 0; }

// The record of a logical drive the array configuration holds as configured,
// or null (also for a number of 64 or more).
inline LogicalDriveRecord* configured_ld(PCDA cda, uint32_t ld) {
    if (ld >= kMaxLogicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda)) return nullptr;
    LogicalDriveRecord& r = cda->ld_record_list[ld];
    return (r.flags & kLDRecordConfigured) ? &r : nullptr;
}

// `read(record)` for a configured logical drive, else `fail`: the one shape of
// the getters that answer from a drive's record.
template <class T, class Read>
T from_configured_ld(PCDA cda, uint16_t ld, T fail, Read read) {
    if (!cda_ok(cda)) return fail;
    const LogicalDriveRecord* r = configured_ld(cda, ld);
    return r ? read(*r) : fail;
}

// The logical drives below wMaximumLogicalDevicesSupported (and 64), or 0 when
// IDENTIFY_CONTROLLER cannot be loaded.
inline uint32_t ld_limit(PCDA cda) {
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    return min_of<uint32_t>(cda->identify_controller_buffer.wMaximumLogicalDevicesSupported,
                            kMaxLogicalDrivesSupported);
}

}  // namespace kv

// 1 when the logical drive may be a boot volume (0xFFFF never).
uint32_t __OV_CheckBootLogicalDrive(PCDA cda, uint16_t ld);
