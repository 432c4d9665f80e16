// The encoding rules every writer of LOGICAL_DRIVE_CONFIG (korvn_buffers.h)
// follows: legacy geometry, fault tolerance, drive maps, versions, signatures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "korvn_buffers.h"

struct CONTROLLER_DATA_AREA;

namespace kv {

// Cylinders of the legacy table for a drive of `blocks` blocks.
uint16_t ld_config_cylinders(uint64_t blocks);
// The legacy geometry table of a drive of `blocks` blocks, checksum included;
// the fields the controller owns are left as they are.
void ld_config_set_geometry(LOGICAL_DRIVE_CONFIG& config, uint64_t blocks, uint8_t sectors_per_track);
// The checksum byte that makes bytes 30-45 add up to 0 modulo 256.
uint8_t ld_config_table_checksum(const LOGICAL_DRIVE_CONFIG& config);

// Fault-tolerance fields of a RAID code (1-9): n data drives, u of them
// carrying data, g parity groups. False (nothing changed) for other codes.
bool ld_config_set_fault_tolerance(LOGICAL_DRIVE_CONFIG& config, uint32_t raid_code, uint16_t n, uint16_t u, uint8_t g);

// Where the bitmaps of the drives go.
struct DriveMapLayout {
    bool extended;             // the controller's extended maps, else the 16-byte big maps
    uint32_t data_offset = 0;  // extended maps: offsets in the buffer and their size
    uint32_t spare_offset = 0;
    uint32_t size = 0;    // bytes of each map
    uint32_t drives = 0;  // drive numbers the maps hold
};
// The layout the buffer's own fields describe, or false when an extended map
// would not lie inside the extended area (offset 0, an offset inside the fixed
// fields, or one whose map runs past the buffer).
bool ld_config_drive_map_layout(const LOGICAL_DRIVE_CONFIG& config, bool extended, DriveMapLayout& layout);
// Clears the legacy and big maps and the maps in use, then sets bit d mod 8 of
// byte d / 8 of each listed drive the maps can hold. False when the layout is
// refused (the bitmaps are then left unwritten).
bool ld_config_set_drive_maps(LOGICAL_DRIVE_CONFIG& config, bool extended, const uint16_t* data_drives,
                              uint32_t data_count, const uint16_t* spare_drives, uint32_t spare_count);

// Configuration format version for a new drive from the controller's support.
struct LDConfigVersionSupport {
    bool drive_write_cache_for_all_drives;
    bool configurable_lu_cache_line_size;
    uint32_t additional_raid_info;  // bit 0, bit 1
};
uint8_t ld_config_version(const LDConfigVersionSupport& support);
uint8_t ld_config_version(CONTROLLER_DATA_AREA* cda);

// Signature of a drive created at local time `when` (null: 0).
uint32_t ld_config_signature(const struct tm* when, uint16_t ld);

// Bytes a write may send: the buffer's own total length, never more than the
// buffer holds.
uint32_t ld_config_transfer_length(const LOGICAL_DRIVE_CONFIG& config);

}  // namespace kv
