// The array configuration builder: arrays reconstructed from the logical
// drives' maps, logical-drive kinds and accelerators, array alignment and type,
// physical-drive usage codes and the summary counters. Then the editable
// arrays: their enumerators and walks by data offset, aligned offsets, flags,
// queued transformations and the solid-state test.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "korvn_ld_config.h"
#include "korvn_records_internal.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using namespace kv;  // usage codes, array flags and counter slots of korvn_array.h

using Map = uint8_t[kDriveBitmapSize];

// `size` bytes of a map at the buffer's offset field, zero where they would
// lie outside the buffer.
void map_from(Map& out, kv::Bytes buffer, uint16_t offset, uint32_t size) {
    std::memset(out, 0, sizeof out);
    const kv::Bytes map = buffer.sub(offset, size);
    // Offset 0 means the buffer carries no such map, so the map stays empty instead of being read
    // from the start of the buffer. Clearing the whole array first matters because `size` can be
    // shorter than the map.
    if (offset != 0 && map.p) std::memcpy(out, map.p, size);
}

// The passes depend on their order: reset, then arrays from the logical drives, then logical-drive
// kinds, then array types and drive usage, and last the drives no array claimed. Array types are
// read from the kinds, and the last pass leaves alone the drives that already have a usage.
struct Builder {
    PCDA cda;
    const IDENTIFY_CONTROLLER& id;
    uint32_t lds;         // logical-drive numbers walked, at most 64
    uint32_t configured;  // wExtendedLogicalUnitCount
    uint32_t drives;      // drive numbers walked, at most 384
    uint32_t map_size;    // bytes of a logical drive's maps
    // hba is set when neither raid nor mixed is. pending_hba tells of the mode to come and does
    // not depend on the other three.
    bool raid, hba, mixed, pending_hba;

    // None of these accessors checks its index. Callers stay below the clamped counts or test a
    // number that came from the controller first.
    LogicalDriveRecord& ld(uint32_t n) { return cda->ld_record_list[n]; }
    PhysicalDriveRecord& pd(uint32_t n) { return cda->pd_record_list[n]; }
    ArrayRecord& array(uint32_t n) { return cda->array_record_list[n]; }
    uint16_t& counter(ArrayCounter c) { return cda->array_summary_counters[c]; }

    static uint32_t kind(const LogicalDriveRecord& r) { return r.flags & kLDRecordKindMask; }
    static void set_kind(LogicalDriveRecord& r, uint32_t k) { r.flags = (r.flags & ~kLDRecordKindMask) | k; }

    // The flag records that an array or a later rule has decided the usage, which a usage value
    // alone would not show. A second call for the same drive overwrites the first, so of two
    // arrays the later one wins.
    void assign(uint32_t d, uint8_t usage) {
        pd(d).usage = usage;
        pd(d).flags |= kPDRecordUsageAssigned;
    }

    // What the builder derives starts from nothing, so that a rebuild after a
    // partial invalidation does not add to stale records.
    void reset() {
        std::memset(cda->array_summary_counters, 0, sizeof cda->array_summary_counters);
        cda->first_free_logical_drive = 0;
        // note_first_free writes only while this bit is clear, so without this a rebuild would
        // keep the number found by the previous one.
        kv::cda_clear_valid(cda, kCDAWordRecords, kValidFirstFreeLogicalDrive);
        std::memset(static_cast<void*>(cda->array_record_list), 0, sizeof cda->array_record_list);
        for (auto& r : cda->ld_record_list) {
            // The configured bit is kept out of the cleared kind bits because the later walks test
            // it to tell logical drives in use from free numbers.
            r.flags &= ~(kLDRecordAcceleratorMask | (kLDRecordKindMask & ~kLDRecordConfigured));
            r.array_number = 0;
        }
        for (auto& r : cda->pd_record_list) {
            r.usage = 0;
            r.flags &= static_cast<uint16_t>(
                ~(kPDRecordUsageAssigned | kPDRecordNonDiskMap | kPDRecordPresent | kPDRecordInEnclosureMap));
        }
    }

    // The first number offered wins and the valid bit locks it in. Callers walk upwards, so that
    // is the lowest one they offer.
    void note_first_free(uint32_t n) {
        if (kv::cda_valid(cda, kCDAWordRecords, kValidFirstFreeLogicalDrive)) return;
        cda->first_free_logical_drive = static_cast<uint16_t>(n);
        kv::cda_set_valid(cda, kCDAWordRecords, kValidFirstFreeLogicalDrive);
    }

    struct Maps {
        Map drive, spare, failure, active_spare, original;
        bool has_original = false;
    };
    // The configuration and the status summary of the logical drive must already be loaded. The
    // data and spare maps come from the first, the failure and active-spare maps from the second.
    Maps maps_of(uint16_t n) {
        Maps m{};
        LogicalDriveRecord& r = ld(n);
        const kv::Bytes config = kv::view(r.sense_configuration);
        const auto& c = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(r.sense_configuration);
        map_from(m.drive, config, c.wOffsetToExtendedDriveAssignmentMap, map_size);
        map_from(m.spare, config, c.wOffsetToExtendedSpareAssignmentMap, map_size);
        std::memcpy(m.failure, r.status_summary.pbExtendedDriveFailureMap, map_size);
        std::memcpy(m.active_spare, r.status_summary.pbExtendedActiveSpareMap, map_size);
        // The original configuration is requested only when the flag announces one. If the request
        // fails, has_original stays false and merge records no replaced drives for this logical
        // drive.
        if ((c.bConfigurationFlags & 0x2) && OV_RequestSenseOriginalConfigurationBuffer(cda, n)) {
            const auto& o = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(r.original_configuration);
            map_from(m.original, kv::view(r.original_configuration), o.wOffsetToExtendedDriveAssignmentMap, map_size);
            m.has_original = true;
        }
        return m;
    }

    // Adds one logical drive's maps to its array. Replaced drives are those of the original map
    // that are no longer data drives: original 0x0F against data 0x1E gives 0x01. The data bitmap
    // must therefore be filled before the call, and it is not widened here.
    void merge(ArrayRecord& a, const Maps& m) {
        for (uint32_t i = 0; i < map_size; ++i) {
            a.spare_drive_bitmap[i] |= m.spare[i];
            a.failed_drive_bitmap[i] |= m.failure[i];
            a.active_spare_bitmap[i] |= m.active_spare[i];
            if (m.has_original)
                a.replaced_drive_bitmap[i] |= static_cast<uint8_t>(m.original[i] & ~a.data_drive_bitmap[i]);
        }
    }

    // Keeps the list ordered by data offset; equal offsets keep their order.
    static void insert(ArrayRecord& a, uint16_t n, const LogicalDriveRecord& r) {
        if (a.logical_drive_count >= kMaxLogicalDrivesSupported) return;
        // The three lists are parallel and move together, from the end downwards so that no entry
        // is overwritten before it is copied. With offsets 0, 100 and 200, a new 100 goes to place
        // 2 and the 200 moves to place 3.
        uint32_t at = 0;
        while (at < a.logical_drive_count && a.data_offsets[at] <= r.data_offset) ++at;
        for (uint32_t i = a.logical_drive_count; i > at; --i) {
            a.logical_drives[i] = a.logical_drives[i - 1];
            a.data_offsets[i] = a.data_offsets[i - 1];
            a.blocks_per_drive[i] = a.blocks_per_drive[i - 1];
        }
        a.logical_drives[at] = n;
        a.data_offsets[at] = r.data_offset;
        a.blocks_per_drive[at] = r.blocks_per_drive;
        ++a.logical_drive_count;
    }

    // Puts a logical drive into the arrays whose data drives overlap its own, or opens a new array
    // when there is none. The kind set here is provisional except for an LU cache drive: classify
    // later confirms or changes it.
    void take(uint16_t n) {
        LogicalDriveRecord& r = ld(n);
        const auto& c = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(r.sense_configuration);
        // This bit is tested before the backup bit, so a drive with both counts as LU cache and is
        // left out of the data-drive counter.
        if (c.bLogicalDriveProperty & 0x4) {
            set_kind(r, kLDRecordKindLUCache);
            ++counter(kCounterLUCacheLogicalDrives);
        } else {
            if (c.bLogicalDriveProperty & 0x2) set_kind(r, kLDRecordKindBackup);
            ++counter(kCounterDataLogicalDrives);
        }
        const Maps m = maps_of(n);
        const bool missing = OV_ControllerSupportsMissingDrives(cda) != 0;
        bool joined = false;
        for (uint32_t a = 0; a < counter(kCounterArrays); ++a) {
            ArrayRecord& rec = array(a);
            bool common = false;
            // One shared data drive is enough to belong to the array; the maps need not be equal.
            for (uint32_t i = 0; i < map_size && !common; ++i) common = (rec.data_drive_bitmap[i] & m.drive[i]) != 0;
            if (!common) continue;
            joined = true;
            insert(rec, n, r);
            // The search does not stop at the first match. A drive that overlaps several arrays is
            // listed in each of them, and its record keeps the number of the last.
            r.array_number = static_cast<uint16_t>(a);
            // The array keeps the highest missing-drive count among its logical drives, not their
            // sum, since they lie on the same drives.
            if (missing && r.status_summary.wMissingDriveCount > rec.missing_drive_count)
                rec.missing_drive_count = r.status_summary.wMissingDriveCount;
            merge(rec, m);
        }
        if (joined || counter(kCounterArrays) >= kMaxArraysSupported) return;
        const uint16_t number = counter(kCounterArrays);
        ArrayRecord& rec = array(number);
        rec.block_size = r.block_size;
        // This must precede merge, which subtracts the data bitmap from the original map; with an
        // empty bitmap every original drive would count as replaced.
        std::memcpy(rec.data_drive_bitmap, m.drive, map_size);
        merge(rec, m);
        if (missing) rec.missing_drive_count = r.status_summary.wMissingDriveCount;
        insert(rec, n, r);
        r.array_number = number;
        // Counting the array last makes it visible to the overlap search of the next logical drive
        // only once its record is complete.
        ++counter(kCounterArrays);
    }

    // `partial` when a drive could not be loaded and not every configured one was found.
    bool arrays_from_logical_drives(bool& partial) {
        // The walk ends as soon as the configured number of logical drives has been taken, so
        // higher numbers are not requested from the controller without need.
        uint32_t taken = 0, n = 0;
        bool unread = false;
        for (; n < lds && taken < configured; ++n) {
            const uint16_t ldn = static_cast<uint16_t>(n);
            if (!OV_RequestSenseConfigurationBuffer(cda, ldn)) {
                // A number that could not be read may be in use, so it is not offered as the first
                // free one.
                unread = true;
                continue;
            }
            if (!(ld(n).flags & kLDRecordConfigured)) {
                note_first_free(n);
            } else if (OV_RequestSenseLogicalDriveStatusBuffer(cda, ldn)) {
                take(ldn);
                ++taken;
            } else {
                unread = true;
                note_first_free(n);
            }
        }
        // If no gap was met, the first free number is the one after the last drive taken: three
        // drives at 0, 1 and 2 leave n at 3. A gap noted earlier stands.
        if (taken && taken >= configured) note_first_free(n);
        // A failed read does not matter once all configured drives were found elsewhere. With 3
        // configured, one unread number and 3 taken the result is complete; with 2 taken it is
        // partial.
        partial = unread && taken < configured;
        return taken != 0;
    }

    // ---- classification

    bool cache_disabled(const kv::Bytes cache, uint32_t n) {
        // The extended map is used when the buffer has one. Otherwise the 32-bit map answers, and
        // numbers from 32 up count as not disabled; the range test also keeps the shift within the
        // width of the word.
        const uint16_t offset = cache.u16(offsetof(CACHE_CONFIG_STATUS, wOffsetToExtendedCacheDisabledMap));
        if (offset != 0) return kv::map_bit(cache, offset, n);
        const uint32_t map = cache.u32(offsetof(CACHE_CONFIG_STATUS, dwCacheDisabledMap));
        return n < 32 && ((map >> n) & 1);
    }

    // Bit 0 must agree first; if it is clear in both, nothing else is compared. If set in both,
    // the low bytes must match and bits 8-9 must be 1 in both or in neither: 0x201 and 0x301
    // agree, 0x101 and 0x201 do not.
    bool encryption_agrees(uint32_t a, uint32_t b) {
        const uint32_t x = _OV_GetLogicalDriveEncryptionInfo(cda, a);
        const uint32_t y = _OV_GetLogicalDriveEncryptionInfo(cda, b);
        if (!(x & 1) || !(y & 1)) return (x & 1) == (y & 1);
        return (x & 0xFF) == (y & 0xFF) && ((((x >> 8) & 3) == 1) == (((y >> 8) & 3) == 1));
    }

    // Decides whether n and s can be the two halves of one split mirror: both readable, with
    // matching layout, size, cache state and, if asked, encryption.
    bool valid_pair(uint16_t n, uint16_t s, kv::Bytes cache, bool encryption) {
        // The sibling search can return a number outside the records, so the range is tested
        // before anything is indexed with it.
        if (s >= kMaxLogicalDrivesSupported) return false;
        if (!OV_RequestSenseLogicalDriveStatusBuffer(cda, s) || !OV_RequestIdentifyControllerBuffer(cda)) return false;
        if (!OV_RequestSenseConfigurationBuffer(cda, n) || !OV_RequestSenseConfigurationBuffer(cda, s)) return false;
        const auto& a = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(ld(n).sense_configuration);
        const auto& b = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(ld(s).sense_configuration);
        const bool nway = OV_ControllerSupportsNWayRAID(cda) != 0;
        const uint16_t fa = a.wFaultToleranceMode, fb = b.wFaultToleranceMode;
        // Both halves must have mode 0, or, where N-way RAID is supported, one may have mode 0 and
        // the other mode 2.
        if (!((fa == 0 && fb == 0) || (nway && ((fa == 0 && fb == 2) || (fa == 2 && fb == 0))))) return false;
        uint64_t size_a = static_cast<uint64_t>(a.wAssignedDrives) * ld(n).blocks_per_drive;
        uint64_t size_b = static_cast<uint64_t>(b.wAssignedDrives) * ld(s).blocks_per_drive;
        // Mode 2 is counted at half its raw blocks so that it compares with mode 0: four drives of
        // 1000 blocks give 4000 / 2 = 2000, equal to two drives of 1000 in mode 0.
        if (nway && fa == 2) size_a /= 2;
        if (nway && fb == 2) size_b /= 2;
        if (size_a != size_b || a.wDistribution != b.wDistribution ||
            a.driveParamTable.bSectorsPerTrack != b.driveParamTable.bSectorsPerTrack ||
            ld(n).data_offset != ld(s).data_offset)
            return false;
        // The preset 1 stands for a disabled cache. The per-drive maps are compared only when the
        // flag is 0, as they have no bearing while the cache is off as a whole.
        uint8_t disable = 1;
        cache.u8_at(offsetof(CACHE_CONFIG_STATUS, bDisableFlag), disable);
        if (disable == 0 && cache_disabled(cache, n) != cache_disabled(cache, s)) return false;
        return !encryption || encryption_agrees(n, s);
    }

    // Settles the final kind and the accelerator of one logical drive. It needs the provisional
    // kind from take, and it reads the sibling's configuration and status but not its kind, so the
    // order in which the two halves are classified does not matter.
    void classify(uint16_t n, kv::Bytes cache, bool encryption) {
        LogicalDriveRecord& r = ld(n);
        const auto& c = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(r.sense_configuration);
        uint8_t disable = 1;
        cache.u8_at(offsetof(CACHE_CONFIG_STATUS, bDisableFlag), disable);
        const bool cache_enabled = disable == 0 && !cache_disabled(cache, n);

        if (kind(r) != kLDRecordKindLUCache) {
            // Without another volume's signature there is no pair, and even a drive marked as
            // backup becomes plain data.
            if (c.dwOtherVolumeSignature == 0) {
                set_kind(r, kLDRecordKindData);
            } else {
                const uint16_t s = __OV_FindSplitMirrorSibling(cda, c.signature, c.dwOtherVolumeSignature);
                if (valid_pair(n, s, cache, encryption)) {
                    // The two halves expect opposite states of their sibling. A backup needs one
                    // that is enabled, has no backup timestamp and does not have unit status 1,
                    // otherwise it is an orphan. A primary needs one that is disabled and has a
                    // timestamp, otherwise it is plain data.
                    const auto& sc = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(ld(s).sense_configuration);
                    const bool disabled = sc.bBIOSDisableFlag & 0x2;
                    if (kind(r) == kLDRecordKindBackup)
                        set_kind(r, !disabled && sc.dwBackupTimestamp == 0 && ld(s).status_summary.bUnitStatus != 1
                                        ? kLDRecordKindBackup
                                        : kLDRecordKindOrphanBackup);
                    else
                        set_kind(r, disabled && sc.dwBackupTimestamp != 0 ? kLDRecordKindPrimary : kLDRecordKindData);
                } else {
                    // Without a valid partner a backup is kept apart as an orphan, while the other
                    // half falls back to ordinary data.
                    set_kind(r, kind(r) == kLDRecordKindBackup ? kLDRecordKindOrphanBackup : kLDRecordKindData);
                }
            }
        }

        // LU caching counts as active only if the record has the flag, the statistics load, state
        // bit 0x10 is clear and bit 1 of the configuration's cache bits is set. In any other case
        // it stays 0.
        uint32_t lu = 0;
        if ((r.flags & kLDRecordLUCache) && OV_RequestLUCacheStatisticsBuffer(cda, n)) {
            const uint8_t state = r.lu_cache_stats.bCacheState;
            if (!(state & 0x10)) lu = (c.bLUCacheBits >> 1) & 1;
        }
        // The order of the tests sets the precedence. Active LU caching rules out the controller
        // cache, but the I/O bypass bit still beats it: with lu at 1, the cache enabled and bit
        // 0x8 set, the result is I/O bypass.
        uint32_t accelerator;
        if (lu == 0 && cache_enabled)
            accelerator = kAccelControllerCache;
        else if (c.bMoreUnitFlags & 0x8)
            accelerator = kAccelIOBypass;
        else
            accelerator = lu ? kAccelLUCache : kAccelNone;
        r.flags = (r.flags & ~kLDRecordAcceleratorMask) | accelerator;
    }

    void classify_logical_drives() {
        // Without the cache status nothing is classified, and the provisional kinds from take
        // remain for the array pass.
        if (!OV_RequestSenseCacheConfigStatusBuffer(cda)) return;
        const kv::Bytes cache = kv::view(cda->cache_config_status_buffer);
        const bool encryption = (OV_GetControllerEncryptionStatus(cda) & kv::kEncStatusEnabled) != 0;
        uint32_t taken = 0;
        for (uint32_t n = 0; n < lds && taken < configured; ++n) {
            if (!(ld(n).flags & kLDRecordConfigured)) continue;
            ++taken;
            classify(static_cast<uint16_t>(n), cache, encryption);
        }
    }

    // ---- arrays

    uint8_t type_of(ArrayRecord& a, bool& all_io_bypass, bool& auto_replace) {
        // The kinds are combined in list order, which is by data offset. The first drive sets the
        // type; a later orphan backup overrides anything, and a later backup overrides anything
        // but an orphan.
        uint8_t type = kArrayRecordData;
        bool primary_mark = false;
        all_io_bypass = true;
        for (uint32_t i = 0; i < a.logical_drive_count; ++i) {
            const LogicalDriveRecord& r = ld(a.logical_drives[i]);
            const uint32_t k = kind(r);
            if (i == 0) {
                type = k == kLDRecordKindLUCache        ? kArrayRecordLUCache
                       : k == kLDRecordKindPrimary      ? kArrayRecordPrimary
                       : k == kLDRecordKindBackup       ? kArrayRecordBackup
                       : k == kLDRecordKindOrphanBackup ? kArrayRecordOrphanBackup
                                                : kArrayRecordData;
                primary_mark = k == kLDRecordKindPrimary;
            } else if (k == kLDRecordKindOrphanBackup) {
                type = kArrayRecordOrphanBackup;
            } else if (k == kLDRecordKindBackup) {
                if (type != kArrayRecordBackup && type != kArrayRecordOrphanBackup) type = kArrayRecordBackup;
            } else if (k == kLDRecordKindPrimary && type != kArrayRecordPrimary && type != kArrayRecordBackup &&
                       type != kArrayRecordOrphanBackup) {
                // A primary that follows drives of another kind cannot make the array a primary
                // one. The mark remembers it, so that after the loop all the drives are relabelled
                // as data.
                type = kArrayRecordData;
                primary_mark = true;
            }
            if ((r.flags & kLDRecordAcceleratorMask) != kAccelIOBypass) all_io_bypass = false;
            const auto& c = reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(r.sense_configuration);
            auto_replace = c.bMoreUnitFlags & 0x1;
        }
        // Changing an array's type after the loop must also change the kinds of its logical
        // drives, or the records would contradict each other.
        auto relabel = [&](uint32_t k) {
            for (uint32_t i = 0; i < a.logical_drive_count; ++i) set_kind(ld(a.logical_drives[i]), k);
        };
        if (type == kArrayRecordData && primary_mark) relabel(kLDRecordKindData);
        // The two halves of a split mirror must hold the same number of logical drives. If a
        // primary array has 2 and its partner 1, the primary becomes data; seen from the other
        // side, the backup becomes an orphan.
        if ((type == kArrayRecordPrimary || type == kArrayRecordBackup) && a.logical_drive_count) {
            const auto& first =
                reinterpret_cast<const LOGICAL_DRIVE_CONFIG&>(ld(a.logical_drives[0]).sense_configuration);
            const uint16_t s = __OV_FindSplitMirrorSibling(cda, first.signature, first.dwOtherVolumeSignature);
            // Both the sibling number and its array number are checked before use, since they
            // index the record lists. Without a usable sibling the type stays as it was.
            if (s < kMaxLogicalDrivesSupported && ld(s).array_number < counter(kCounterArrays) &&
                array(ld(s).array_number).logical_drive_count != a.logical_drive_count) {
                if (type == kArrayRecordPrimary) {
                    type = kArrayRecordData;
                    relabel(kLDRecordKindData);
                } else {
                    type = kArrayRecordOrphanBackup;
                    relabel(kLDRecordKindOrphanBackup);
                }
            }
        }
        return type;
    }

    // The alignment is the least common multiple of the array's block size and its drives'
    // physical block sizes, in array blocks. Blocks of 512 bytes on drives with 4096-byte physical
    // blocks give 4096 / 512 = 8. Data drives that cannot be identified are passed over.
    void align(ArrayRecord& a) {
        uint32_t running = a.block_size;
        for (uint32_t d = 0; d < drives; ++d) {
            if (!drive_bit(a.data_drive_bitmap, d) ||
                !OV_RequestIdentifyPhysicalDriveBuffer(cda, static_cast<uint16_t>(d)))
                continue;
            const uint32_t physical = pd(d).physical_block_size;
            // A physical size of 0 is unknown and is skipped, because it would spoil the multiple;
            // an equal size would not change it.
            if (physical != 0 && physical != running) running = static_cast<uint32_t>(OV_lcm(physical, running));
            if (pd(d).flags & kPDRecordBootConnector) a.flags |= kArrayBootConnector;
        }
        // A block size of 0 from the controller leaves the alignment at one block.
        a.alignment = a.block_size ? (running ? running : 512) / a.block_size : 1;
    }

    // Gives the array's drives their usage. The spare map goes before the data and failed maps,
    // and these before the replaced map, so a drive in several maps gets the first match.
    void usage(const ArrayRecord& a, uint8_t type, bool auto_replace) {
        for (uint32_t d = 0; d < drives; ++d) {
            const bool spare = drive_bit(a.spare_drive_bitmap, d);
            const bool data = drive_bit(a.data_drive_bitmap, d) || drive_bit(a.failed_drive_bitmap, d);
            const uint16_t pdn = static_cast<uint16_t>(d);
            if (spare) {
                // A spare that cannot be identified gets no usage here, whereas a data drive below
                // needs no identification: a failed one still belongs to the array.
                if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pdn)) continue;
                // Auto-replace is tested first and hides the active state. Otherwise a spare
                // shared by arrays stays active once an earlier array marked it so, even if this
                // array's own map lacks the bit.
                if (auto_replace)
                    assign(d, kUsageAutoReplaceSpare);
                else if (drive_bit(a.active_spare_bitmap, d) || pd(d).usage == kUsageActiveSpare)
                    assign(d, kUsageActiveSpare);
                else
                    assign(d, kUsageDedicatedSpare);
            } else if (data) {
                assign(d, type == kArrayRecordLUCache ? kUsageLUCacheData : kUsageData);
            } else if (drive_bit(a.replaced_drive_bitmap, d) && OV_RequestIdentifyPhysicalDriveBuffer(cda, pdn)) {
                assign(d, kUsageReplaced);
            }
        }
    }

    void finish_arrays() {
        for (uint32_t n = 0; n < counter(kCounterArrays); ++n) {
            ArrayRecord& a = array(n);
            align(a);
            bool all_io_bypass = false, auto_replace = false;
            const uint8_t type = type_of(a, all_io_bypass, auto_replace);
            // Only the type bits are replaced, so the boot connector flag that align has just set
            // survives.
            a.flags = static_cast<uint8_t>((a.flags & ~kArrayTypeMask) | type);
            if (type == kArrayRecordLUCache)
                ++counter(kCounterLUCacheArrays);
            else if (type == kArrayRecordBackup || type == kArrayRecordOrphanBackup)
                ++counter(kCounterBackupArrays);
            else
                ++counter(kCounterDataArrays);
            usage(a, type, auto_replace);
            // One of the two flags is set for each finished array, so a record with neither has
            // not been through this pass.
            a.flags |= all_io_bypass ? kArrayAllIOBypass : kArrayNotAllIOBypass;
        }
    }

    // ---- the other drives

    bool in_enclosure(uint32_t d) {
        for (uint16_t n = OV_EnumerateControllerStorageEnclosures(cda, kWalkEnd); n != kWalkEnd;
             n = OV_EnumerateControllerStorageEnclosures(cda, n)) {
            const CDA_SENSE_BUS_PARAMETERS& b = cda->se_record_list[n].sense_bus_parameters_buffer;
            // The choice of map is made for each enclosure: the extended map if its offset is set,
            // otherwise the big map.
            if (b.wOffsetToExtendedInstalledDriveMap != 0) {
                if (drive_bit(b.pbExtendedInstalledDriveMap, d)) return true;
            } else if (drive_bit(b.pbBigInstalledDriveMap, d)) {
                return true;
            }
        }
        return false;
    }

    // A drive without a connector, or with one whose information cannot be read, counts as not
    // changing to HBA mode.
    bool connector_pending_hba(uint16_t d) {
        const uint16_t index = OV_GetConnectorIndexOfPhysicalDrive(cda, d);
        if (index == kInvalidConnectorIndex) return false;
        CONNECTOR_INFO info{};
        return OV_GetControllerConnectorInfo(cda, index, &info) && info.pending_mode == OV_CONNECTOR_MODE_HBA;
    }

    // Gives a usage to a supported drive outside the arrays. It must already be identified, as its
    // connector mode is read here. On a mixed controller modes 0 and 2 count as RAID and 1 as HBA;
    // another mode leaves the usage unassigned.
    void place(uint32_t d) {
        PhysicalDriveRecord& r = pd(d);
        const uint8_t connector_mode = r.identify_physical_drive_buffer.bConnectorMode;
        if (raid || (mixed && (connector_mode == 0 || connector_mode == 2))) {
            // A pending HBA mode of the whole controller applies to all drives that reach this
            // point. Only on a mixed controller can a single connector be pending by itself, so
            // only then is it asked.
            const bool will_be_hba =
                pending_hba || (mixed && !pending_hba && connector_pending_hba(static_cast<uint16_t>(d)));
            assign(d, will_be_hba ? kUsageWillBeHBA : kUsageAvailable);
        } else if (hba || (mixed && connector_mode == 1)) {
            assign(d, kUsageHBA);
        }
    }

    void remaining_drives() {
        const kv::Bytes identify = kv::view(id);
        const uint16_t present_map = id.wOffsetToExtendedDrivePresentMap;
        const uint16_t non_disk_map = id.wOffsetToExtendedNonDiskMap;
        for (uint32_t d = 0; d < drives; ++d) {
            const uint16_t pdn = static_cast<uint16_t>(d);
            PhysicalDriveRecord& r = pd(d);
            const bool present = kv::map_bit(identify, present_map, d);
            bool enclosed = in_enclosure(d);
            // A present drive that no enclosure map lists still counts as enclosed if it reports
            // box 0. The identify request comes first in the expression because the box number is
            // read from its buffer.
            if (!enclosed && present)
                enclosed = OV_RequestIdentifyPhysicalDriveBuffer(cda, pdn) &&
                           r.identify_physical_drive_buffer.bPhysicalBox == 0;
            if (!present && !enclosed) {
                if (!kv::map_bit(identify, non_disk_map, d)) continue;
                r.flags |= kPDRecordNonDiskMap;
                // A device from the non-disk map is treated as a present HBA drive only if it
                // reports both a rotation speed and a block size. Otherwise it keeps just the map
                // flag.
                if (OV_RequestIdentifyPhysicalDriveBuffer(cda, pdn) && r.identify_physical_drive_buffer.dwRPM != 0 &&
                    r.identify_physical_drive_buffer.wBlockSize != 0) {
                    r.flags |= kPDRecordPresent;
                    if (!(r.flags & kPDRecordUsageAssigned)) assign(d, kUsageHBA);
                }
                continue;
            }
            r.flags |= kPDRecordDiskDrive | (present ? kPDRecordPresent : 0) | (enclosed ? kPDRecordInEnclosureMap : 0);
            // The presence flags above are set even for a drive that cannot be identified; only
            // its usage stays open. Drives that an array has claimed keep the usage from
            // finish_arrays.
            if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pdn) || (r.flags & kPDRecordUsageAssigned)) continue;
            if (!_OV_IsPhysicalDriveSupportedForConfig(cda, pdn))
                assign(d, kUsageNotSupported);
            else
                place(d);
        }
    }
};

}  // namespace

extern "C" {

// Builds the array configuration once and returns 1 from the stored result until its valid bit is
// cleared. Returns 0 only for an area that cda_ok refuses; an incomplete build also returns 1 and
// is told apart by the partial bit.
KV_API uint32_t OV_RequestArrayConfigurationInformation(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (kv::cda_valid(cda, kCDAWordRecords, kValidArrayConfiguration)) return 1;
    const bool raid = OV_ControllerCurrentModeIsRAID(cda) != 0;
    const bool mixed = OV_ControllerCurrentModeIsMixed(cda) != 0;
    const bool pending_hba = OV_ControllerPendingModeIsHBA(cda) != 0;
    OV_RequestIdentifyControllerBuffer(cda);
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    // Loops over controller-given counts stay inside the records and the bitmaps.
    const uint32_t drives = kv::min_of<uint32_t>(id.wMaximumPhysicalDevicesSupported, kMaxPhysicalDrivesSupported);
    // The map size rounds up to whole bytes: 384 drives need 48 bytes, 100 drives need 13.
    Builder b{cda,
              id,
              kv::min_of<uint32_t>(id.wMaximumLogicalDevicesSupported, kMaxLogicalDrivesSupported),
              id.wExtendedLogicalUnitCount,
              drives,
              (drives + 7) / 8,
              raid,
              !raid && !mixed,
              mixed,
              pending_hba};
    b.reset();
    kv::cda_clear_valid(cda, kCDAWordRecords, kArrayConfigurationPartial);
    bool partial = false;
    // A controller in HBA mode has no arrays to rebuild, and without any logical drive taken there
    // is nothing to classify. Either way the drives still get their usage below.
    if ((raid || mixed) && b.arrays_from_logical_drives(partial)) {
        b.classify_logical_drives();
        b.finish_arrays();
    }
    b.remaining_drives();
    if (partial) kv::cda_set_valid(cda, kCDAWordRecords, kArrayConfigurationPartial);
    kv::cda_set_valid(cda, kCDAWordRecords, kValidArrayConfiguration);
    return 1;
}

// Rounds an offset up to the next multiple of the alignment and leaves an aligned one unchanged.
// Offset 1000 with alignment 256 has remainder 232 and becomes 1000 + 256 - 232 = 1024.
KV_API uint64_t _OV_GetNextLogicalDriveAlignedOffset(uint64_t alignment_size_blocks, uint64_t offset) {
    KV_ASSERT(alignment_size_blocks > 0, "Zero alignment size");
    // A zero alignment returns the offset unchanged, as the remainder below would divide by zero.
    if (alignment_size_blocks == 0) return offset;
    const uint64_t r = offset % alignment_size_blocks;
    return r == 0 ? offset : offset + alignment_size_blocks - r;
}

}  // extern "C"

// ---- Editable arrays: enumerators, walks by data offset, aligned offsets,
// flags, queued transformations and the solid-state test. They read the
// editable configuration and the area and change nothing.

namespace {

using kv::kWalkEnd;

// The entry after `previous` in a list of `count` numbers, the first for the
// walk's start; the end after the last entry or for a number not listed.
uint16_t next_listed(const uint16_t* list, uint32_t count, uint16_t previous) {
    if (count == 0) return kWalkEnd;
    if (previous == kWalkEnd) return list[0];
    // The last entry is not compared, since it has no successor and ends the walk anyway. The
    // numbers must be distinct: in 5, 7, 5 the search always finds the first 5, and the walk would
    // never end.
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (list[i] == previous) return list[i + 1];
    return kWalkEnd;
}

// The low half of _OV_EditableArrayLogicalDriveAt: the place, UINT32_MAX when not listed.
uint32_t place_in_array(PCDA cda, uint16_t array, uint16_t ld) {
    // The cast drops the upper half of the 64-bit result.
    return static_cast<uint32_t>(_OV_EditableArrayLogicalDriveAt(cda, array, ld));
}

uint16_t editable_walk(PCDA cda, uint16_t array, uint16_t previous, bool ascending) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return kWalkEnd;
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxEditableArrayLogicalDrives);
    const uint32_t at = previous == kWalkEnd ? UINT32_MAX : place_in_array(cda, array, previous);
    // A previous number that is not in the array ends the walk. Passed on, its UINT32_MAX would
    // look like a fresh start and the caller would loop.
    if (previous != kWalkEnd && at == UINT32_MAX) return kWalkEnd;
    return kv::walk_by_offset(a->logical_drives, count, at, ascending, [&](uint32_t i, uint64_t& out) {
        // A listed number whose slot is empty has no offset to compare, and the false result tells
        // the walk so.
        const editable_ld* ld = kv::editable_ld_at(cda, a->logical_drives[i]);
        if (ld) out = ld->physical_drive_offset_block;
        return ld != nullptr;
    });
}

// Public flag bits of an editable array and the array flags they report.
struct FlagBit {
    // The reported bits are numbered independently of the internal ones, so the flags must be
    // translated and not copied: internal 0x14, I/O bypass and LU cache, is reported as 0x6. The
    // new-logical-drive and split-mirror flags have no entry and are not reported.
    uint32_t reported;
    uint16_t flag;
};
// clang-format off
constexpr FlagBit kPublicArrayFlags[] = {
    {.reported = 0x1, .flag = kEditableArrayNew},
    {.reported = 0x2, .flag = kEditableArrayIOBypass},
    {.reported = 0x4, .flag = kEditableArrayLUCache},
    {.reported = 0x8, .flag = kEditableArrayBootConnector},
    {.reported = 0x10, .flag = kEditableArraySEDEncrypted},
};
// clang-format on

}  // namespace

extern "C" {

// Walks slots, not controller array numbers, and skips empty ones. The stored count is capped so
// that it cannot lead past the slot table.
KV_API uint16_t OV_EnumerateEditableArrays(PCDA cda, uint16_t previous) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kWalkEnd;
    const uint32_t count = kv::min_of<uint32_t>(e->editable_array_count, kMaxEditableArrays);
    return kv::next_number(previous, count, [&](uint32_t a) { return e->editable_array_list[a] != nullptr; });
}

// Gives the drives in the order of the array's list, which need not be ascending. The next call
// looks up `previous` again, so removing that drive in mid-walk ends it.
KV_API uint16_t OV_EnumerateEditableArrayDataDrives(PCDA cda, uint16_t array, uint16_t previous) {
    const editable_array* a = kv::editable_array_at(cda, array);
    return a ? next_listed(a->data_drives, kv::min_of<uint32_t>(a->data_drive_count, kMaxEditableArrayDrives), previous)
             : kWalkEnd;
}

KV_API uint16_t OV_EnumerateEditableArraySpareDrives(PCDA cda, uint16_t array, uint16_t previous) {
    const editable_array* a = kv::editable_array_at(cda, array);
    return a ? next_listed(a->spare_drives, kv::min_of<uint32_t>(a->spare_drive_count, kMaxEditableArrayDrives),
                           previous)
             : kWalkEnd;
}

// Follows the stored list order. Use the ByOffset variants where the position on the drives
// matters.
KV_API uint16_t OV_EnumerateEditableArrayLogicalDrives(PCDA cda, uint16_t array, uint16_t previous) {
    const editable_array* a = kv::editable_array_at(cda, array);
    if (!a) return kWalkEnd;
    const uint32_t count = kv::min_of<uint32_t>(a->logical_drive_count, kMaxEditableArrayLogicalDrives);
    if (previous == kWalkEnd) return count ? a->logical_drives[0] : kWalkEnd;
    const uint32_t at = place_in_array(cda, array, previous);
    // The not-listed value is tested first because adding 1 to it would wrap to 0 and restart the
    // walk.
    return at != UINT32_MAX && at + 1 < count ? a->logical_drives[at + 1] : kWalkEnd;
}

KV_API uint16_t OV_EnumerateEditableArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous) {
    return editable_walk(cda, array, previous, true);
}
KV_API uint16_t OV_rEnumerateEditableArrayLogicalDrivesByOffset(PCDA cda, uint16_t array, uint16_t previous) {
    return editable_walk(cda, array, previous, false);
}

// Without such an array there is no alignment to apply, and the offset comes back unchanged.
KV_API uint64_t OV_GetNextEditableLogicalDriveAlignedOffset(PCDA cda, uint16_t array, uint64_t offset) {
    const editable_array* a = kv::editable_array_at(cda, array);
    return a ? _OV_GetNextLogicalDriveAlignedOffset(a->alignment_size_blocks, offset) : offset;
}

// Finds where a new logical drive could start behind the last one by offset. A last drive at 1024
// with 1000 blocks per drive ends at 2024, which an alignment of 256 raises to 2048. Gaps between
// earlier drives are not considered.
KV_API uint64_t OV_GetEditableArrayNextLogicalDriveOffset(PCDA cda, uint16_t array) {
    const editable_ld* last =
        kv::editable_ld_at(cda, OV_rEnumerateEditableArrayLogicalDrivesByOffset(cda, array, kWalkEnd));
    // An array without logical drives starts at offset 0.
    if (!last) return 0;
    return OV_GetNextEditableLogicalDriveAlignedOffset(
        cda, array, last->physical_drive_offset_block + last->physical_drive_blocks_per_drive);
}

KV_API uint32_t OV_GetEditableArrayFlags(PCDA cda, uint16_t array) {
    const editable_array* a = kv::editable_array_at(cda, array);
    uint32_t word = 0;
    for (const FlagBit& b : kPublicArrayFlags)
        if (a && (a->flags & b.flag)) word |= b.reported;
    return word;
}

// Combines the queued transformations of all the array's logical drives, so a set bit means at
// least one of them has it: bit 24 on one and bit 31 on another give 0x81000000. The mask ends at
// bit 32, which leaves out the end-moved and all-drives-replaced bits.
KV_API uint64_t _OV_GetEditableArrayQueuedTransformations(PCDA cda, uint16_t array) {
    uint64_t queued = 0;
    for (uint16_t ld = OV_EnumerateEditableArrayLogicalDrives(cda, array, kWalkEnd); ld != kWalkEnd;
         ld = OV_EnumerateEditableArrayLogicalDrives(cda, array, ld))
        if (const editable_ld* l = kv::editable_ld_at(cda, ld)) queued |= l->flags & kEditableLDTransformation;
    return queued;
}

KV_API uint32_t _OV_IsSSDArray(PCDA cda, const editable_array* array) {
    (void)cda;
    // Looks only at the drive type common to the array, not at its drives one by one. A null array
    // counts as not solid-state.
    return array && (array->common_drive_type & kv::kPDBasicSolidState) ? 1 : 0;
}

}  // extern "C"
