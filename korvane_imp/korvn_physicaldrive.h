// Shapes the physical-drive getters share, and their internal boot check.
#pragma once

#include <cstdint>
#include <cstring>

#include "korvn_cda.h"
#include "korvn_prop_fields.h"

extern "C" {
// 1 when the drive may boot: not 0xFFFF, its status says so and its boot volume ID is set.
uint32_t __OV_CheckBootPhysicalDrive(PCDA cda, uint16_t pd);
}

namespace kv {

// The drive's identify selection, loaded; null for a bad area or a drive
// whose identify data cannot be loaded.
inline const CDA_IDENTIFY_PHYSICAL_DRIVE* drive_identify(PCDA cda, uint16_t pd) {
    if (!cda_ok(cda) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return nullptr;
    return &cda->pd_record_list[pd].identify_physical_drive_buffer;
}

// Whether the drive's MNP statistics may be read or reset: a stamped disk in
// a state that allows it, addressable by the commands' 8-bit drive number.
enum : uint32_t { kMNPAllowed = 0, kMNPUnreadable = 1, kMNPNotADrive = 2, kMNPRefused = 3 };
uint32_t mnp_statistics_check(PCDA cda, uint16_t pd);

// A fresh BMIC 0x15 reply of the drive, read into `out` as the record keeps it.
bool read_identify_selection(PCDA cda, uint16_t pd, CDA_IDENTIFY_PHYSICAL_DRIVE& out);

// The texts of a drive's identify record.
enum class DriveConversion : uint8_t {
    kText,      // trimmed, every character kept
    kHex,       // every byte of the field as hexadecimal digits
    kUniqueID,  // the significant bytes of a unique ID as hexadecimal digits
};
struct DriveText {
    Field field;
    DriveConversion conversion;
    TextDest dest;
};
char* drive_text(PCDA cda, uint16_t pd, Site at, const DriveText& t, char* buffer, uint32_t size);

// The unique ID text: 16 bytes for a multi-LUN device and for an NVMe drive
// whose last 8 bytes say something, else 8.
void format_unique_id(PCDA cda, uint16_t pd, const uint8_t (&id)[16], char* buffer, uint32_t size);
// 20 less the trailing zero bytes, at least 8.
uint32_t wwid_length(const uint8_t (&wwid)[20]);

// Where a device or one of its paths sits: port name, box and (for drives) bay.
struct Place {
    const uint8_t* long_name;  // 8 characters, or null
    const uint8_t* port;       // 2 characters
    uint8_t box;
    bool with_bay;
    uint8_t bay;
};
// Selector 1 port:box[:bay], 2 port, 3 box, 4 bay; the caller has checked the
// buffer's size for the selector.
void place_text(const Place& place, uint32_t selector, char* buffer, uint32_t size);
// The smallest buffer that takes the selector's text.
uint32_t place_min_size(uint32_t selector, bool with_bay);

// A path name's destination: a null buffer or a zero size logs its line and
// takes nothing; otherwise the buffer is cleared.
inline bool path_name_dest(Site at, char* buffer, uint32_t size) {
    KV_ASSERT_ROW(at, buffer && size > 0, "path_name_buffer && buffer_size > 0", "Invalid buffer for device path");
    if (!buffer || size == 0) return false;
    std::memset(buffer, 0, size);
    return true;
}

// Paths of a device or an enclosure to the controller: 8, one bit each.
constexpr uint32_t kMaxPaths = 8;

// Every path, present, failed, active or on a connector.
template <class Paths>
uint8_t path_map(const Paths& p) {
    return static_cast<uint8_t>(p.bRedundantPathPresentMap | p.bRedundantPathFailureMap | p.bActivePathMap |
                                p.bConnectorMap);
}

// The bit of the n-th path of the map (a sparse map skips bits), or kMaxPaths.
inline uint32_t path_bit(uint8_t map, uint32_t n) {
    for (uint32_t bit = 0; bit < kMaxPaths; ++bit)
        if (((map >> bit) & 1) && n-- == 0) return bit;
    return kMaxPaths;
}

}  // namespace kv
