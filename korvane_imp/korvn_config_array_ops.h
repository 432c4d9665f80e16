// What the immediate array operations and the split-mirror operations share:
// the controller-state terms of their checks, the drive maps of a logical
// drive's configuration buffer, and the walk that writes one buffer per drive.
#pragma once

#include <cstdint>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_words.h"
#include "kv_base.h"

extern "C" {
// Clears the bits of failed drives (severity 3) from a map of `bytes` bytes.
void __OV_ClearFailedDrivesFromMap(PCDA cda, uint8_t* map, uint32_t bytes);
// 1 when the array's first logical drive is encrypted by self-encrypting drives.
uint32_t __OV_ArrayHasSEDEncryptedLogicalDrive(PCDA cda, uint16_t array);
// The backup array whose logical drives pair with this array's, or 0xFFFF.
uint16_t __OV_FindSplitMirrorPartnerArray(PCDA cda, uint16_t array);
// The source's drives merged into the target's logical drives; 1 when every one was joined.
uint32_t __OV_MergeSplitMirrorDriveMaps(PCDA cda, uint16_t target, uint16_t source, uint32_t mode);
}

// The assertion line naming `site`, with the expression text given.
#define KV_ASSERT_SITE(site, cond, expr_text, msg, ...)                                                  \
    do {                                                                                                 \
        if (!(cond)) KV_ASSERT_LINE((site).function, (site).line, expr_text, msg __VA_OPT__(, ) __VA_ARGS__); \
    } while (0)

namespace kv::arrayops {

// Controller states the checks refuse on.
bool firmware_activation_running(PCDA cda);
bool sed_busy(PCDA cda);
bool reboot_pending(PCDA cda);
bool lu_cache_on(PCDA cda);
// The array configuration holds every configured logical drive; an act on an
// array built without one of them writes nothing.
bool arrays_whole(PCDA cda);

uint32_t raid_code(PCDA cda, uint16_t ld);  // a logical drive's OV_RAID_* code
inline bool two_way_mirror(uint32_t raid) { return raid == OV_RAID_1 || raid == OV_RAID_10; }
inline bool three_way_mirror(uint32_t raid) { return raid == OV_RAID_1_NWAY || raid == OV_RAID_10_NWAY; }
uint32_t drive_severity(PCDA cda, uint16_t pd);  // bits 0-1 of the drive status; 3 failed
constexpr uint32_t kFailed = 3;
// Bits 0-7 of the logical-drive status: 1 failed.
uint32_t ld_status_code(PCDA cda, uint16_t ld);

// The array's logical drives in list order, taken before anything is written.
struct ArrayDrives {
    uint16_t ld[kMaxLogicalDrivesSupported];
    uint32_t count = 0;
};
ArrayDrives logical_drives_of(PCDA cda, uint16_t array);

// A drive map inside a configuration buffer: `bytes` bytes covering `drives`
// drive numbers; null when the buffer's offset is 0 or the map would not lie
// inside the extended area of the buffer.
struct DriveMap {
    uint8_t* p = nullptr;
    uint32_t bytes = 0;
    uint32_t drives = 0;
};
DriveMap extended_map(LOGICAL_DRIVE_CONFIG& c, uint16_t offset);
// The buffer's extended data or spare map, which the controller must give: a
// missing one is logged.
enum class MapKind { kData, kSpare };
DriveMap required_extended_map(LOGICAL_DRIVE_CONFIG& c, uint16_t ld, MapKind kind);
inline DriveMap big_map(uint8_t (&map)[16]) { return {map, sizeof map, 8 * sizeof map}; }
inline void set_bit(DriveMap m, uint32_t d) {
    if (d < m.drives) m.p[d / 8] = static_cast<uint8_t>(m.p[d / 8] | (1u << (d % 8)));
}
inline void clear_bit(DriveMap m, uint32_t d) {
    if (d < m.drives) m.p[d / 8] = static_cast<uint8_t>(m.p[d / 8] & ~(1u << (d % 8)));
}
inline bool bit(DriveMap m, uint32_t d) { return d < m.drives && ((m.p[d / 8] >> (d % 8)) & 1); }
bool uses_extended_maps(PCDA cda);

// The array's data drive count (the low byte of OV_GetArrayPhysicalDriveCounts).
uint32_t array_data_count(PCDA cda, uint16_t array);
// A label buffer: 0xFF bytes before the label text.
constexpr uint32_t kLabelLead = 4;

// A logical drive's configuration read for update, freed unless handed to a writer.
using ConfigBuffer = OvPtr<LOGICAL_DRIVE_CONFIG>;
ConfigBuffer read_config(PCDA cda, uint16_t ld);

// The configurations of a list of drives, every one read before anything is
// written, so that a drive that cannot be read (or allocated) refuses the act.
struct ConfigBuffers {
    ConfigBuffer c[kMaxLogicalDrivesSupported];
};
// False when one is missing; `missing(ld)` reports it and the walk stops there.
template <class Missing>
bool read_configs(PCDA cda, const ArrayDrives& lds, ConfigBuffers& out, Missing missing) {
    for (uint32_t i = 0; i < lds.count; ++i) {
        out.c[i] = read_config(cda, lds.ld[i]);
        if (!out.c[i]) {
            missing(lds.ld[i]);
            return false;
        }
    }
    return true;
}

}  // namespace kv::arrayops
