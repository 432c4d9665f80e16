// Geometry rules of editable logical drives: RAID levels and their data
// drives, blocks per drive, rounding, strip ranges and LU cache limits. Pure
// functions over numbers; the forms that read the controller take its area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvane.h"
#include "korvn_buffers.h"
#include "kv_base.h"

bool __OV_IsParityRAIDLevel(uint8_t raid);
uint16_t __OV_GetUsableDriveCount(uint16_t drives, uint8_t raid, uint8_t groups);
uint16_t __OV_GetFullStripeDataDriveCount(uint16_t drives, uint8_t raid, uint8_t groups);
bool __OV_IsValidRAIDForArray(PCDA cda, uint16_t drives, uint8_t raid, uint8_t groups);
uint64_t __OV_GetLogicalDriveUsageBlocks(uint64_t size, uint32_t strip, uint32_t usable);
uint64_t __OV_GetLogicalDriveMaxUsableSize(uint32_t usable, uint64_t blocks_per_drive, uint32_t strip);
uint64_t __OV_GetLogicalDriveAdjustedSize(uint64_t size, uint8_t sectors_per_track);
// 1 when a range exists, 5 when not (all three exponents then 0).
uint32_t __OV_GetEditableLogicalDriveMaxStripSize(PCDA cda, uint8_t raid, uint8_t groups, uint32_t drive_type,
                                                  uint16_t drives, uint8_t* min_exp, uint8_t* max_exp,
                                                  uint8_t* default_exp);
bool __OV_IsFullStripeSizeSafe(PCDA cda, uint16_t drives, uint8_t raid, uint8_t groups, uint32_t strip_bytes);
uint64_t __OV_GetLUCacheRAMLimitBlocks(PCDA cda, uint8_t algorithm, uint32_t line_blocks);
// The LU cache strip of an editable LD's array for a line, and the first
// supported line that gives one (korvn_config_geometry.cpp, over the copy).
uint32_t __OV_GetEditableLUCacheStripSizeFromStripe(PCDA cda, uint16_t ld, uint32_t line_bytes, uint8_t raid,
                                                    uint8_t groups);
uint32_t __OV_SelectEditableLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups, uint32_t* line_bytes);
// Gives an editable LD a new level, group count and strip and lays out the LDs
// behind it again; returns what the transformation-flag refresh returns.
uint16_t __OV_UpdateEditableArrayLogicalDriveOffsets(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups,
                                                     uint32_t strip_blocks);

namespace kv {

constexpr uint32_t kDriveTypeNVMe = 4;                                 // bit of an array's common drive type
constexpr uint8_t kCylinderSectorsPerTrack = 32;                       // LDs made here, LU cache and size rules

// The controller's strip limits in bytes, by selector of OV_GetControllerStripSizeSupport.
struct StripLimits {
    uint32_t safe_full_stripe;  // 1
    uint32_t max_raid01;        // 3
    uint32_t max_raid5;         // 4
    uint32_t max_raid6;         // 5
    uint32_t min_non_parity;    // 7
    uint32_t min_parity;        // 8
    uint32_t max_nvme;          // 9
};
StripLimits strip_limits(PCDA cda);

struct StripRange {
    uint8_t min_exp, max_exp, default_exp;
};
// The strip-size range of a level on an array; 1 when one exists, 5 when not.
uint32_t strip_range(const StripLimits& limits, uint8_t raid, uint8_t groups, uint32_t drive_type, uint16_t drives,
                     StripRange& out, Site site);
bool full_stripe_safe(uint32_t safe_full_stripe, uint16_t drives, uint8_t raid, uint8_t groups, uint32_t strip_bytes);

// Parity-group counts an array of `data_drives` offers the level, ascending, at
// most `capacity` of them; `values` is zeroed over its capacity first.
uint8_t parity_group_values(uint16_t data_drives, uint8_t raid, uint8_t capacity, uint8_t* values);

// 2^bits of an LU cache limit: 0 for 0, 2^56 - 1 from 64 on.
uint64_t lu_cache_power(uint8_t bits);

// The entry of an LU cache algorithm in the 39-byte LU cache RAM information;
// all zero for an algorithm without one.
LU_CACHE_RAM_ALGO_INFO lu_cache_algorithm(Bytes info, uint8_t algorithm);
uint64_t lu_cache_ram_limit(Bytes info, uint8_t algorithm, uint32_t line_blocks);

// An LU cache LD already holding cache memory (locked and an LU cache LD).
struct LUCacheUse {
    uint8_t algorithm;
    uint64_t drive_size_blocks;
    uint32_t line_size_blocks;
};
// The largest LU cache LD, in blocks, that the memory left by `uses` allows.
uint64_t available_lu_cache_blocks(Bytes info, uint8_t algorithm, uint32_t line_blocks, const LUCacheUse* uses,
                                   size_t count, Site site);

// The strip of an LU cache LD whose stripe over `usable` data drives is one
// line; `min_strip`/`max_strip` are the LU cache strip limits (selectors 13, 11).
uint32_t lu_cache_strip_from_stripe(uint32_t min_strip, uint32_t max_strip, uint16_t usable, uint32_t line_bytes,
                                    uint8_t raid, Site site);
// The first supported line size (bits 8-10 of `supported`) that gives a strip.
uint32_t select_lu_cache_line(uint32_t supported, uint32_t min_strip, uint32_t max_strip, uint16_t usable, uint8_t raid,
                              uint32_t* line_bytes, Site site);

// Takes `ld` out of an array's LD list (the last entry fills its place).
bool remove_list_ld(uint16_t* list, uint16_t& count, uint16_t ld, Site site);

}  // namespace kv
