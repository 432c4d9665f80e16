// Geometry rules of editable logical drives. Sizes are blocks of the drive's
// block size in 64 bits; strip exponents are powers of two of bytes.
#include "korvn_config_geometry.h"

#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_words.h"

namespace {

// Works out how logical drives fit on an array: data drives per RAID level, blocks taken on a
// drive, strip ranges, parity group choices and LU cache sizes. The functions in kv do arithmetic
// on limits and buffers passed to them. The exported and double-underscore functions gather those
// inputs from the controller handle and the editable configuration, then hand them over. Strip
// exponents come from the controller's limits, with the constants here standing in when a limit
// reads 0. Near the end, a RAID or strip change is written to the working copy and the logical
// drives behind it are moved to match.
constexpr uint8_t kDefaultMinStripExp = 13;   // 8 KiB
constexpr uint8_t kDefaultMaxStripExp = 20;   // 1 MiB
constexpr uint8_t kDefaultStripExp = 18;      // 256 KiB
constexpr uint8_t kDefaultNVMeStripExp = 17;  // 128 KiB
// 255 heads times 32 sectors gives 8160 blocks, the rounding unit for LU cache sizes.
constexpr uint64_t kCylinderBlocks = 255ull * kv::kCylinderSectorsPerTrack;

// Finds the floor of log2 by counting shifts: 196608 gives 17, the same as 131072. Both 0 and 1
// give 0, so callers test for a missing limit before calling.
uint8_t highest_bit(uint32_t v) {
    uint8_t e = 0;
    while (v >>= 1) ++e;
    return e;
}

// The division tests for overflow before multiplying, because a wrapped product would look like a
// small valid size. Zero in a skips the division.
uint64_t saturating_product(uint64_t a, uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}

// Rounded down to whole cylinders of 32 sectors while below the largest geometry.
uint64_t cylinder_rounded(uint64_t size) {
    // 10000 becomes 8160, and a size under 8160 becomes 0. From 534765600 blocks (65535 cylinders)
    // upward the size is returned untouched, which also lets a saturated UINT64_MAX pass through.
    return size >= kCylinderBlocks * 65535 ? size : size - size % kCylinderBlocks;
}

}  // namespace

// A range test that rests on the numeric order of the RAID constants: a level numbered between
// OV_RAID_5 and OV_RAID_60 counts as parity throughout the strip and LU cache rules.
bool __OV_IsParityRAIDLevel(uint8_t raid) { return raid >= OV_RAID_5 && raid <= OV_RAID_60; }

// Counts the drives' worth of space left for data after mirrors or parity. Twelve drives in RAID
// 60 with 2 groups lose 2 per group and leave 8. The layout is not validated here;
// __OV_IsValidRAIDForArray holds those rules.
uint16_t __OV_GetUsableDriveCount(uint16_t drives, uint8_t raid, uint8_t groups) {
    const int n = drives, g = groups;
    switch (raid) {
    case OV_RAID_1:
    case OV_RAID_10:
        return static_cast<uint16_t>(n / 2);
    case OV_RAID_5:
        return static_cast<uint16_t>(n - 1);
    case OV_RAID_50:
        return static_cast<uint16_t>(n - g);
    case OV_RAID_6:
        return static_cast<uint16_t>(n - 2);
    case OV_RAID_60:
        return static_cast<uint16_t>(n - 2 * g);
    // N-way levels keep three copies, so a third of the drives holds distinct data.
    case OV_RAID_1_NWAY:
    case OV_RAID_10_NWAY:
        return static_cast<uint16_t>(n / 3);
    default:
        return drives;
    }
}

// Unlike __OV_GetUsableDriveCount, this keeps parity drives in the count and looks at one group:
// 12 drives in RAID 50 with 2 groups give 6, and 4 drives in RAID 5 give 4. The full stripe limits
// are checked against this width.
uint16_t __OV_GetFullStripeDataDriveCount(uint16_t drives, uint8_t raid, uint8_t groups) {
    switch (raid) {
    case OV_RAID_1:
    case OV_RAID_1_NWAY:
        return 1;
    case OV_RAID_10:
        return drives / 2;
    case OV_RAID_10_NWAY:
        return drives / 3;
    case OV_RAID_50:
    case OV_RAID_60:
        // No groups: the drives count as one group rather than a division by zero.
        return groups ? static_cast<uint16_t>(drives / groups) : drives;
    default:
        return drives;
    }
}

// Levels without parity groups demand a group count of exactly 0, so a leftover count from an
// earlier RAID 50 or 60 choice makes them invalid. The controller handle does not affect the
// answer.
bool __OV_IsValidRAIDForArray(PCDA, uint16_t drives, uint8_t raid, uint8_t groups) {
    const uint32_t n = drives, g = groups;
    switch (raid) {
    case OV_RAID_0:
        return n >= 1 && g == 0;
    case OV_RAID_1:
        return n == 2 && g == 0;
    case OV_RAID_10:
        return n >= 4 && n % 2 == 0 && g == 0;
    case OV_RAID_5:
        return n >= 3 && g == 0;
    case OV_RAID_50:
        // The g >= 2 test must stay ahead of the modulo, since it keeps a group count of 0 from
        // dividing by zero. Twelve drives pass with 2, 3 or 4 groups here, but with 4 groups fail
        // RAID 60, which needs 4 drives in a group.
        return n >= 6 && g >= 2 && n % g == 0 && n / g >= 3;
    case OV_RAID_6:
        return n >= 4 && g == 0;
    case OV_RAID_60:
        return n >= 8 && g >= 2 && n % g == 0 && n / g >= 4;
    case OV_RAID_1_NWAY:
        return n == 3 && g == 0;
    case OV_RAID_10_NWAY:
        return n >= 6 && n % 3 == 0 && g == 0;
    default:
        return false;
    }
}

// Converts a logical size to blocks taken on a physical drive. With size 1000, strip 128 and 3
// data drives, a stripe is 384: two whole stripes take 256, and the remaining 232 blocks add a
// full strip of 128, giving 384.
uint64_t __OV_GetLogicalDriveUsageBlocks(uint64_t size, uint32_t strip, uint32_t usable) {
    const uint64_t stripe = static_cast<uint64_t>(strip) * usable;
    if (stripe == 0) return 0;
    // Whole stripes take a strip on every data drive, the partial last one at most one more.
    return size / stripe * strip + kv::min_of<uint64_t>(size % stripe, strip);
}

// The inverse of __OV_GetLogicalDriveUsageBlocks: the largest logical size that stays within
// blocks_per_drive.
uint64_t __OV_GetLogicalDriveMaxUsableSize(uint32_t usable, uint64_t blocks_per_drive, uint32_t strip) {
    if (strip == 0) {
        KV_ASSERT_TEXT(false, "strip_size_blocks > 0", "0 strip size");
        return 0;
    }
    // The partial strip at the end counts once, not per data drive, because filling it on a second
    // drive needs a complete strip on the first. For 1000 blocks, strip 128 and 3 drives: rest is
    // 104 and the size 896 * 3 + 104 = 2792, which converts back to 1000.
    const uint64_t rest = blocks_per_drive % strip;
    return (blocks_per_drive - rest) * usable + rest;
}

// Same rule as cylinder_rounded with a track length set by the caller. At 63 sectors a cylinder is
// 16065 blocks, so 1000000 becomes 996030.
uint64_t __OV_GetLogicalDriveAdjustedSize(uint64_t size, uint8_t sectors_per_track) {
    KV_ASSERT(sectors_per_track > 0, "Invalid sectors/track");
    // After the assertion, a track length of 0 falls back to the default so that the modulo below
    // has a non-zero divisor.
    const uint64_t cylinder = 255ull * (sectors_per_track ? sectors_per_track : kv::kCylinderSectorsPerTrack);
    return size >= cylinder * 65535 ? size : size - size % cylinder;
}

uint32_t __OV_GetEditableLogicalDriveMaxStripSize(PCDA cda, uint8_t raid, uint8_t groups, uint32_t drive_type,
                                                  uint16_t drives, uint8_t* min_exp, uint8_t* max_exp,
                                                  uint8_t* default_exp) {
    // Starts zeroed, and strip_range clears it again on failure, so a result of 5 comes with zeros
    // in the outputs. Each output pointer may be null.
    kv::StripRange range{};
    const uint32_t result = kv::strip_range(kv::strip_limits(cda), raid, groups, drive_type, drives, range, KV_SITE);
    if (min_exp) *min_exp = range.min_exp;
    if (max_exp) *max_exp = range.max_exp;
    if (default_exp) *default_exp = range.default_exp;
    return result;
}

bool __OV_IsFullStripeSizeSafe(PCDA cda, uint16_t drives, uint8_t raid, uint8_t groups, uint32_t strip_bytes) {
    // Non-parity levels have no full stripe limit, so the controller is not queried for them.
    if (!__OV_IsParityRAIDLevel(raid)) return true;
    return kv::full_stripe_safe(OV_GetControllerStripSizeSupport(cda, kv::kStripSafeFullStripe), drives, raid, groups,
                                strip_bytes);
}

uint64_t __OV_GetLUCacheRAMLimitBlocks(PCDA cda, uint8_t algorithm, uint32_t line_blocks) {
    // The request has to succeed before lu_cache_ram_info_buffer is read below. A return of 0
    // therefore also covers a bad handle or a failed request.
    if (!kv::cda_ok(cda) || !OV_RequestLUCacheRAMInfoBuffer(cda)) return 0;
    return kv::lu_cache_ram_limit(kv::view(cda->lu_cache_ram_info_buffer), algorithm, line_blocks);
}

namespace kv {

// Reads the limits in one go so that strip_range can work without the controller. The values are
// in bytes, and strip_range treats a zero minimum or maximum as unknown.
StripLimits strip_limits(PCDA cda) {
    const auto at = [cda](uint32_t selector) { return OV_GetControllerStripSizeSupport(cda, selector); };
    return {.safe_full_stripe = at(kStripSafeFullStripe),
            .max_raid01 = at(kStripLargestRAID01),
            .max_raid5 = at(kStripLargestRAID45),
            .max_raid6 = at(kStripLargestRAID6),
            .min_non_parity = at(kStripSmallestRAID01),
            .min_parity = at(kStripSmallestParity),
            .max_nvme = at(kStripLargestNVMe)};
}

// Turns byte limits into exponents, then for parity levels lowers the maximum until the full
// stripe fits. Returns 1 with the range filled in, or 5 with it zeroed.
uint32_t strip_range(const StripLimits& limits, uint8_t raid, uint8_t groups, uint32_t drive_type, uint16_t drives,
                     StripRange& out, Site site) {
    const bool parity = __OV_IsParityRAIDLevel(raid);
    const bool nvme = (drive_type & kDriveTypeNVMe) != 0;
    const uint32_t min_strip = parity ? limits.min_parity : limits.min_non_parity;
    // RAID 0, the mirrored levels and the n-way levels share the last limit.
    uint32_t max_strip = raid == OV_RAID_5 || raid == OV_RAID_50   ? limits.max_raid5
                         : raid == OV_RAID_6 || raid == OV_RAID_60 ? limits.max_raid6
                                                                   : limits.max_raid01;
    if (nvme && limits.max_nvme < max_strip) max_strip = limits.max_nvme;
    // Limits that are not powers of two round down to one; a zero limit selects the default
    // exponent.
    const uint8_t min_exp = min_strip ? highest_bit(min_strip) : kDefaultMinStripExp;
    uint8_t max_exp = max_strip ? highest_bit(max_strip) : kDefaultMaxStripExp;
    if (parity) {
        const uint64_t safe = limits.safe_full_stripe;
        // Without a known full stripe limit the maximum is left as it stands after the assertion;
        // comparing against 0 would drive it down to nothing.
        if (safe == 0) {
            KV_ASSERT_LINE(site.function, site.line, "max_controller_strip_size_bytes > 0",
                           "Error: Failed to determine max safe full stripe size");
        } else {
            // In 64 bits: a wide array's full stripe must not wrap below the limit.
            const uint64_t across = __OV_GetFullStripeDataDriveCount(drives, raid, groups);
            while (max_exp > 0 && (across << max_exp) > safe) --max_exp;
        }
    }
    // An exponent of 0 means a one-byte strip, reached when a limit is 1 or the walk above ran to
    // its end. It is reported as no usable range.
    if (min_exp == 0 || max_exp == 0) {
        out = {};
        return 5;
    }
    // The preferred strip yields to the maximum: with max_exp 16, the default becomes 16 rather
    // than 18.
    const uint8_t preferred = nvme ? kDefaultNVMeStripExp : kDefaultStripExp;
    out = {.min_exp = min_exp, .max_exp = max_exp, .default_exp = min_of(preferred, max_exp)};
    return 1;
}

bool full_stripe_safe(uint32_t safe_full_stripe, uint16_t drives, uint8_t raid, uint8_t groups, uint32_t strip_bytes) {
    if (!__OV_IsParityRAIDLevel(raid)) return true;
    // Widened before multiplying so that a large stripe cannot wrap and pass. A stripe equal to
    // the limit is accepted.
    const uint64_t stripe = static_cast<uint64_t>(__OV_GetFullStripeDataDriveCount(drives, raid, groups)) * strip_bytes;
    return stripe <= safe_full_stripe;
}

// Lists in ascending order the group counts that split the drives evenly, leaving at least 3
// drives per group for RAID 50 or 4 for RAID 60. Twelve drives give 2, 3, 4 and 2, 3. The values
// buffer must hold capacity bytes, and unused entries are left at 0.
uint8_t parity_group_values(uint16_t data_drives, uint8_t raid, uint8_t capacity, uint8_t* values) {
    if (values) std::memset(values, 0, capacity);
    if (!values || (raid != OV_RAID_50 && raid != OV_RAID_60)) return 0;
    const uint32_t fewest_drives = raid == OV_RAID_50 ? 6 : 8;
    const uint32_t per_group = raid == OV_RAID_50 ? 3 : 4;
    const uint32_t n = data_drives;
    if (n < fewest_drives) return 0;
    uint8_t count = 0;
    // Stopping below 255 keeps g within the one-byte entries.
    for (uint32_t g = 2; g < n && g < 255 && count < capacity; ++g)
        if (n % g == 0 && n / g >= per_group) values[count++] = static_cast<uint8_t>(g);
    return count;
}

// Expands an exponent from the controller's table: 20 gives 1048576. An exponent of 0 gives 0, not
// 1, so a zeroed table entry allows no capacity.
uint64_t lu_cache_power(uint8_t bits) {
    // The controller's exponent: beyond 63 it would shift past the value.
    if (bits == 0) return 0;
    return bits >= 64 ? 0x00FFFFFFFFFFFFFFull : 1ull << bits;
}

// Copies one table entry out of the raw buffer. An algorithm out of range, or a slice with no
// data, yields a zeroed entry, which callers then see as zero limits. The memcpy avoids relying on
// the buffer's alignment.
LU_CACHE_RAM_ALGO_INFO lu_cache_algorithm(Bytes info, uint8_t algorithm) {
    LU_CACHE_RAM_ALGO_INFO entry{};
    if (algorithm >= kLUCacheRAMAlgoInfoCount) return entry;
    const Bytes at = info.sub(kLUCacheRAMAlgoInfoOffset + algorithm * sizeof entry, sizeof entry);
    if (at.p) std::memcpy(&entry, at.p, sizeof entry);
    return entry;
}

uint64_t lu_cache_ram_limit(Bytes info, uint8_t algorithm, uint32_t line_blocks) {
    // The largest data volume is the line size times a power of two: 128-block lines and exponent
    // 20 give 134217728 blocks, rounded down to 134215680.
    const uint64_t bits = lu_cache_power(lu_cache_algorithm(info, algorithm).bMaxDataVolumeSizeBits);
    return cylinder_rounded(saturating_product(line_blocks, bits));
}

// Starts from the whole cache memory, charges the listed drives for their lines and headers, and
// converts what is left into blocks of a new cache volume. Despite the exported caller's name, the
// result is in blocks, not lines.
uint64_t available_lu_cache_blocks(Bytes info, uint8_t algorithm, uint32_t line_blocks, const LUCacheUse* uses,
                                   size_t count, Site site) {
    if (algorithm >= kLUCacheRAMAlgoInfoCount) {
        SC_DebugLog(1, 0, "Invalid cache algorithm %u\n", static_cast<unsigned>(algorithm));
        return 0;
    }
    const LU_CACHE_RAM_ALGO_INFO limits = lu_cache_algorithm(info, algorithm);
    const uint64_t cap = saturating_product(line_blocks, lu_cache_power(limits.bMaxCacheVolumeSizeBits));
    // Used and available are added together because the loop below charges the existing volumes
    // itself; starting from available alone would count them twice.
    uint32_t free_bytes = info.u32(kLUCacheRAMMemoryUsedOffset) + info.u32(kLUCacheRAMMemoryAvailableOffset);
    uint64_t lines = 0;
    if (limits.bBytesPerCacheLine == 0) {
        KV_ASSERT_LINE(site.function, site.line, "lu_limits->bBytesPerCacheLine > 0", "Unknown bytes per cache line");
    } else {
        for (size_t i = 0; i < count && free_bytes > 0; ++i) {
            // A zero line size would divide by zero below, so that drive is reported and charged
            // nothing.
            if (uses[i].line_size_blocks == 0) {
                KV_ASSERT_LINE(site.function, site.line, "editable_ld->lu_cache_line_size_blocks > (OV_DWORD)0",
                               "LD missing lu cache line size");
                continue;
            }
            const LU_CACHE_RAM_ALGO_INFO own = lu_cache_algorithm(info, uses[i].algorithm);
            // A drive is charged at its own algorithm's rates, not those of the algorithm asked
            // about. With 1048576 blocks, 128-block lines, 16 bytes per line and a 64-byte header,
            // the charge is 8192 * 16 + 64 = 131136 bytes.
            const uint64_t used =
                saturating_product(own.bBytesPerCacheLine, uses[i].drive_size_blocks / uses[i].line_size_blocks) +
                own.wFixedHeaderSizeBytes;
            // Clamped at 0, since an unsigned subtraction would wrap to a huge amount of free
            // memory.
            free_bytes = used >= free_bytes ? 0 : static_cast<uint32_t>(free_bytes - used);
        }
        // The new volume's own header comes out first; memory that just covers the header leaves
        // no lines.
        if (free_bytes > limits.wFixedHeaderSizeBytes)
            lines = (free_bytes - limits.wFixedHeaderSizeBytes) / limits.bBytesPerCacheLine;
    }
    return cylinder_rounded(min_of(saturating_product(lines, line_blocks), cap));
}

// Finds the strip whose full stripe equals one cache line, by doubling from the minimum. With a 16
// KiB minimum, 4 data drives and a 256 KiB line, it tries 16 and 32 and returns 64 KiB. Without
// parity the strip is the line itself. A return of 0 means no match.
uint32_t lu_cache_strip_from_stripe(uint32_t min_strip, uint32_t max_strip, uint16_t usable, uint32_t line_bytes,
                                    uint8_t raid, Site site) {
    if (!__OV_IsParityRAIDLevel(raid)) return line_bytes;
    // Doubling 0 stays 0, so the walk below would not end without this exit.
    if (min_strip == 0) {
        KV_ASSERT_LINE(site.function, site.line, "min_lu_stripsize > 0",
                       "Unable to get min lu cache strip size support");
        return 0;
    }
    // 64-bit strips, so that doubling past 2^31 ends the walk instead of wrapping to 0.
    for (uint64_t strip = min_strip; strip <= max_strip; strip *= 2)
        if (strip * usable == line_bytes) return static_cast<uint32_t>(strip);
    return 0;
}

// Tries the supported line sizes in table order and takes the first that has a matching strip, so
// the order of kLUCacheLines sets the preference. Returns the strip in bytes; if nothing fits,
// both the return value and line_bytes are 0.
uint32_t select_lu_cache_line(uint32_t supported, uint32_t min_strip, uint32_t max_strip, uint16_t usable, uint8_t raid,
                              uint32_t* line_bytes, Site site) {
    for (uint32_t i = 0; i < sizeof kLUCacheLines / sizeof kLUCacheLines[0]; ++i) {
        // Table entry i is enabled by bit 8 + i of the mask, so entry 0 uses bit 8 and entry 3
        // uses bit 11.
        if (!((supported >> (8 + i)) & 1)) continue;
        const uint32_t strip =
            lu_cache_strip_from_stripe(min_strip, max_strip, usable, kLUCacheLines[i].bytes, raid, site);
        if (strip) {
            if (line_bytes) *line_bytes = kLUCacheLines[i].bytes;
            return strip;
        }
    }
    if (line_bytes) *line_bytes = 0;
    return 0;
}

// Removes the first match by moving the last entry into its place: taking 4 from 4, 7, 9 leaves 9,
// 7. A null list or a missing drive asserts and leaves the count unchanged.
bool remove_list_ld(uint16_t* list, uint16_t& count, uint16_t ld, Site site) {
    size_t at = static_cast<size_t>(-1);
    for (size_t i = 0; list && i < count; ++i)
        if (list[i] == ld) {
            at = i;
            break;
        }
    if (at == static_cast<size_t>(-1) || count == 0) {
        KV_ASSERT_LINE(site.function, site.line, "ld_index != (size_t)-1 && editable_array->logical_drive_count > 0",
                       "Could not find the ld in the array.");
        return false;
    }
    list[at] = list[--count];  // the list's order is not kept
    return true;
}

}  // namespace kv

// ---- The rules over the working copy: an editable LD's strip range and RAID
// level, an array's parity-group choices, the LU cache memory left and the LU
// cache strips.

namespace {

// Returned in place of a level while an editable drive has no RAID level chosen.
constexpr uint8_t kRAIDNotSet = 255;

// The array an editable LD is placed in, or null.
const editable_array* array_of(PCDA cda, const editable_ld& ld) {
    // The placed flag decides whether editable_array_number is used here.
    return (ld.flags & kEditableLDPlaced) ? kv::editable_array_at(cda, ld.editable_array_number) : nullptr;
}

// Data drives of the LD's array for a level; 0 without an array.
uint16_t usable_of(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    const editable_array* a = l ? kv::editable_array_at(cda, l->editable_array_number) : nullptr;
    // The 0 for a missing array carries into the LU cache search, where a parity level then finds
    // no strip for a non-zero line size.
    return a ? __OV_GetUsableDriveCount(a->data_drive_count, raid, groups) : 0;
}

}  // namespace

extern "C" {

// Returns 2 without an editable configuration, 3 when the drive is missing or not placed, 4 before
// a RAID level is chosen and 6 for an LU cache drive, whose strip is tied to its line size
// instead. Those codes leave the outputs untouched; otherwise the result is that of strip_range.
KV_API uint32_t OV_GetEditableLogicalDriveStripSizeRange(PCDA cda, uint16_t ld, uint8_t* min_exp, uint8_t* max_exp,
                                                         uint8_t* default_exp) {
    if (!kv::editable(cda)) return 2;
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    const editable_array* a = l ? array_of(cda, *l) : nullptr;
    if (!a) return 3;
    if (!(l->flags & kEditableLDRAIDChosen)) return 4;
    if (l->flags & kEditableLDLUCache) return 6;
    return __OV_GetEditableLogicalDriveMaxStripSize(cda, l->RAID_level, l->num_parity_groups, a->common_drive_type,
                                                    a->data_drive_count, min_exp, max_exp, default_exp);
}

// On entry count holds the capacity of values, on success the number written. Success with a count
// of 0 is possible, for a level without groups or too few drives; the default is then 0, otherwise
// the smallest group count.
KV_API uint32_t OV_GetEditableArrayParityGroupCountValues(PCDA cda, uint16_t array, uint8_t raid, uint8_t* count,
                                                          uint8_t* values, uint8_t* default_value) {
    if (!kv::editable(cda)) return 2;
    if (!count || !values || !default_value || *count == 0) return 5;
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return 3;
    if (a->data_drive_count == 0) return 4;
    *count = kv::parity_group_values(a->data_drive_count, raid, *count, values);
    *default_value = *count ? values[0] : 0;
    return 1;
}

KV_API uint32_t OV_GetEditableLogicalDriveRAIDInfo(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    // The level is reported only once its flag is set, so a stored value alone does not count as a
    // choice.
    return l && (l->flags & kEditableLDRAIDChosen) ? l->RAID_level : kRAIDNotSet;
}

KV_API uint64_t _OV_GetAvailableEditableLUCacheLines(PCDA cda, uint8_t algorithm, uint32_t line_blocks) {
    if (!kv::cda_ok(cda) || !OV_RequestLUCacheRAMInfoBuffer(cda)) return 0;
    // The LU cache LDs that hold cache memory: locked ones.
    kv::LUCacheUse uses[kMaxEditableLogicalDrives];
    size_t count = 0;
    // Without an editable configuration the list stays empty, and no drive is charged against the
    // cache memory.
    if (const EDITABLE_CONFIGURATION* e = kv::editable(cda)) {
        for (const editable_ld* l : e->editable_ld_list)
            if (l && (l->flags & kEditableLDLocked) && (l->flags & kEditableLDLUCache))
                uses[count++] = {.algorithm = l->lu_cache_algorithm,
                                 .drive_size_blocks = l->drive_size_blocks,
                                 .line_size_blocks = l->lu_cache_line_size_blocks};
    }
    return kv::available_lu_cache_blocks(kv::view(cda->lu_cache_ram_info_buffer), algorithm, line_blocks, uses, count,
                                         KV_SITE);
}

}  // extern "C"

uint32_t __OV_GetEditableLUCacheStripSizeFromStripe(PCDA cda, uint16_t ld, uint32_t line_bytes, uint8_t raid,
                                                    uint8_t groups) {
    return kv::lu_cache_strip_from_stripe(OV_GetControllerStripSizeSupport(cda, kv::kStripLUCacheSmallestStrip),
                                          OV_GetControllerStripSizeSupport(cda, kv::kStripLUCacheLargestStrip),
                                          usable_of(cda, ld, raid, groups), line_bytes, raid, KV_SITE);
}

uint32_t __OV_SelectEditableLUCacheLineSize(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups, uint32_t* line_bytes) {
    // The support value is passed on as the bit mask of line sizes, not as a yes or no.
    return kv::select_lu_cache_line(OV_ControllerSupportsLUCache(cda),
                                    OV_GetControllerStripSizeSupport(cda, kv::kStripLUCacheSmallestStrip),
                                    OV_GetControllerStripSizeSupport(cda, kv::kStripLUCacheLargestStrip),
                                    usable_of(cda, ld, raid, groups), raid, line_bytes, KV_SITE);
}

// Applies a new level, group count and strip to a drive, recomputes its blocks per physical drive
// and repacks the drives behind it. The transformation flags are refreshed on both return paths,
// including when no array is found.
uint16_t __OV_UpdateEditableArrayLogicalDriveOffsets(PCDA cda, uint16_t ld, uint8_t raid, uint8_t groups,
                                                     uint32_t strip_blocks) {
    editable_ld* l = kv::editable_ld_at(cda, ld);
    const editable_array* a = l ? kv::editable_array_at(cda, l->editable_array_number) : nullptr;
    if (!a) return _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
    const uint16_t usable = __OV_GetUsableDriveCount(a->data_drive_count, raid, groups);
    const uint64_t blocks = __OV_GetLogicalDriveUsageBlocks(l->drive_size_blocks, strip_blocks, usable);
    // Compared before the field is overwritten below; afterwards the change could not be detected.
    const bool moved = blocks != l->physical_drive_blocks_per_drive;
    l->strip_size_blocks = strip_blocks;
    l->RAID_level = raid;
    l->num_parity_groups = groups;
    l->physical_drive_blocks_per_drive = blocks;
    if (moved && a->logical_drive_count > 1) {
        // Collected before any moves, since moving them changes the offset order.
        uint16_t behind[kMaxEditableArrayLogicalDrives];
        uint32_t count = 0;
        const uint16_t array = l->editable_array_number;
        // The walk starts after this drive, whose own offset stays fixed, so drives in front of it
        // are not touched.
        for (uint16_t n = OV_EnumerateEditableArrayLogicalDrivesByOffset(cda, array, ld);
             n != kv::kWalkEnd && count < kMaxEditableArrayLogicalDrives;
             n = OV_EnumerateEditableArrayLogicalDrivesByOffset(cda, array, n))
            behind[count++] = n;
        // Marks the first block after the resized drive. The loop gives each following drive the
        // next aligned offset from there and moves the mark past it, so they close up after a
        // shrink and shift back after growth.
        uint64_t end = l->physical_drive_offset_block + l->physical_drive_blocks_per_drive;
        for (uint32_t i = 0; i < count; ++i) {
            editable_ld* next = kv::editable_ld_at(cda, behind[i]);
            if (!next || next == l) continue;
            next->physical_drive_offset_block = OV_GetNextEditableLogicalDriveAlignedOffset(cda, array, end);
            end = next->physical_drive_offset_block + next->physical_drive_blocks_per_drive;
        }
    }
    return _OV_RefreshEditableLogicalDriveTransformationFlags(cda);
}
