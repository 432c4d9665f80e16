// Progress of a logical drive's background operations: rebuild,
// transformation, rekey and parity initialization, from the cached buffers or
// from buffers read afresh on each call (which leave the cache as it is).
#include <cstring>

#include "korvn_logicaldrive.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using kv::kNoProgress;

// 100 shares the scale of the percentages, while 102 lies above both them and the 101 of
// kNoProgress, so a caller can tell the three apart by value.
constexpr uint32_t kParityComplete = 100;
constexpr uint32_t kParitySurfaceFlag = 102;
constexpr uint32_t kDrivesWalked = kMaxPhysicalDrivesSupported;
constexpr uint32_t kSurfaceStatusSize = kSurfaceStatusFixedSize;
// Structures of this length or less carry no per-drive percentage table.
constexpr uint32_t kShortSurfaceStatus = offsetof(SURFACE_STATUS, dwOffsetToExtendedInitializationPercentComplete);

// An operation's status codes: while queued its progress is 0, while running
// it is computed.
struct Operation {
    uint8_t queued[2];
    uint8_t running[2];
    // What the blocks left are measured against in the live path. The cached path does not look at
    // it and picks its total from the status code.
    enum class Total { kVolume, kPerDrive, kRebuild } total;
};
// Unused slots repeat a code.
using namespace kv::ld_status;
constexpr Operation kRebuild{.queued = {kLDStatusRebuildQueued, kLDStatusRebuildQueued},
                             .running = {kLDStatusRebuilding, kLDStatusRebuilding},
                             .total = Operation::Total::kRebuild};
constexpr Operation kTransformation{.queued = {kLDStatusExpansionQueued, kLDStatusExpansionQueued},
                                    .running = {kLDStatusExpanding, kLDStatusExpanding},
                                    .total = Operation::Total::kVolume};
constexpr Operation kRekey{.queued = {kLDStatusEncodeRequested, kLDStatusRekeyRequested},
                           .running = {kLDStatusEncrypting, kLDStatusRekeying},
                           .total = Operation::Total::kVolume};
constexpr Operation kParityInitialization{
    .queued = {kLDStatusParityInitializationQueued, kLDStatusParityInitializationQueued},
    .running = {kLDStatusRapidParityInitialization, kLDStatusRapidParityInitialization},
    .total = Operation::Total::kPerDrive};

bool is_one_of(const uint8_t (&codes)[2], uint32_t status) { return status == codes[0] || status == codes[1]; }

// (total - left) in percent of total; 101 when there is nothing to measure.
uint32_t __OV_CalcLogicalDriveBlockOperationProgress(uint64_t blocks_to_recover, uint64_t blocks_left_to_recover) {
    KV_ASSERT(blocks_left_to_recover <= blocks_to_recover, "Recovering more blocks than on disk");
    // The clamp keeps the subtraction below from wrapping: 120 blocks left of 100 count as 100
    // left, which is 0 percent.
    if (blocks_left_to_recover > blocks_to_recover) blocks_left_to_recover = blocks_to_recover;
    if (blocks_to_recover == 0) {
        KV_ASSERT(blocks_to_recover > 0, "Failed to determine pd blocks of ld");
        const uint32_t progress_percent = kNoProgress;
        KV_ASSERT(progress_percent <= 100, "Invalid progress percent");
        return progress_percent;
    }
    const uint64_t done = blocks_to_recover - blocks_left_to_recover;
    // 1000 blocks with 250 left give 750 * 100 / 1000 = 75. The product fits because done is not
    // above the total. The result is rounded down, so 100 is reached only when nothing is left.
    if (blocks_to_recover <= UINT64_MAX / 100) return static_cast<uint32_t>(done * 100 / blocks_to_recover);
    // Counts this large would overflow the product: divide first.
    return static_cast<uint32_t>(kv::min_of<uint64_t>(done / (blocks_to_recover / 100), 100));
}

// ---- From the cached buffers.

uint32_t __OV_GetLogicalDriveCachedBlockOperationProgress(PCDA cda, uint16_t ld, uint32_t status) {
    constexpr uint32_t kRebuilding = 5;
    if (!OV_RequestSenseConfigurationBuffer(cda, ld)) return kNoProgress;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    // Operations other than a rebuild are measured against the whole volume; a rebuild against one
    // drive, or against the sum of the affected drives when the status has a per-drive table.
    uint64_t total = r.blocks_on_volume;
    if (status == kRebuilding) {
        const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = r.status_summary;
        total = r.blocks_per_drive;
        if (s.wOffsetToDriveRebuildPercentage != 0) {
            total = 0;
            // kWalkEnd both starts and ends the walk over the array. Drives in the replacement map
            // and drives marked kNoProgress count in full: two of 1000 blocks make a total of
            // 2000, and 500 left then give 75 percent. If none counts, the total stays 0 and the
            // answer is kNoProgress.
            for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(cda, r.array_number, kv::kWalkEnd); pd != kv::kWalkEnd;
                 pd = OV_EnumerateArrayPhysicalDrives(cda, r.array_number, pd))
                if (kv::drive_bit(s.pbExtendedReplacementDriveMap, pd) || s.pbDriveRebuildPercentage[pd] == kNoProgress)
                    total += r.blocks_per_drive;
        }
    }
    return __OV_CalcLogicalDriveBlockOperationProgress(total, OV_GetLogicalDriveBlocksLeftToRecover(cda, ld));
}

uint32_t cached_progress(PCDA cda, uint16_t ld, const Operation& op) {
    if (!kv::cda_ok(cda) || !kv::configured_ld(cda, ld)) return kNoProgress;
    const uint32_t status = ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
    // Queued answers 0 from the status alone, before any block counts are needed. A status in
    // neither list gives kNoProgress, not 100, so an operation that has ended looks like one that
    // was not started.
    if (is_one_of(op.queued, status)) return 0;
    if (!is_one_of(op.running, status)) return kNoProgress;
    return __OV_GetLogicalDriveCachedBlockOperationProgress(cda, ld, status);
}

// The per-drive initialization percentage of a surface status whose status
// word gave no answer of its own.
uint32_t initialization_percent(kv::Bytes surface, uint16_t ld) {
    uint32_t fixed_length = 0, table = 0;
    surface.u32_at(offsetof(SURFACE_STATUS, dwFixedStructureLength), fixed_length);
    // The table's offset field exists only in a structure longer than the position of that field,
    // so the length is tested before the offset is read.
    if (fixed_length > kShortSurfaceStatus) {
        surface.u32_at(offsetof(SURFACE_STATUS, dwOffsetToExtendedInitializationPercentComplete), table);
        uint8_t percent = 0;
        // A table the controller places outside what was read tells nothing.
        const uint64_t at = uint64_t{table} + ld;
        // The position is summed in 64 bits, so a table offset near the 32-bit limit cannot wrap
        // round to the start of the buffer and pass the check.
        if (table == 0 || !surface.has(at, 1)) return kNoProgress;
        surface.u8_at(static_cast<uint32_t>(at), percent);
        return percent;
    }
    uint16_t current = 0;
    uint8_t percent = 0;
    surface.u16_at(offsetof(SURFACE_STATUS, wCurrentVolume), current);
    surface.u8_at(offsetof(SURFACE_STATUS, bInitializationPercentageComplete), percent);
    // The short structure carries a single percentage, that of wCurrentVolume; about another drive
    // it says nothing.
    return current == ld ? percent : kNoProgress;
}

// The logical drive's surface-analysis status word, or false when the
// controller gives it no place in what was read.
bool surface_word(kv::Bytes surface, uint32_t offset, uint16_t ld, uint16_t& word) {
    // A word takes 2 bytes: with an offset of 0x100 the word of drive 3 is at 0x106. An offset of
    // 0 means there is no table, and the bounds are checked before the 64-bit position is
    // narrowed.
    const uint64_t at = uint64_t{offset} + 2u * ld;
    return offset != 0 && surface.has(at, 2) && surface.u16_at(static_cast<uint32_t>(at), word);
}

// ---- From fresh buffers.

struct FreshStatus {
    LOGICAL_DRIVE_STATUS status;
    LOGICAL_DRIVE_CONFIG config;
};

uint64_t blocks_per_drive(const LOGICAL_DRIVE_CONFIG& c) {
    // The narrow field holds a marker when the count is in the wide one; live_total treats the
    // volume size the same way. Used as a count, the marker would give a meaningless percentage.
    return c.dwBlocksPerDrive == kLDConfigUseWideField ? c.qwExtendedBlocksPerDrive : c.dwBlocksPerDrive;
}
uint64_t left_of(const LOGICAL_DRIVE_STATUS& s) {
    return _OV_GetLogicalDriveBlocksLeftToRecover(s.dwBlocksLeftToRecover, s.qwBigBlocksLeftToRecover);
}

uint32_t live_rebuild(const FreshStatus& f) {
    const uint64_t per_drive = blocks_per_drive(f.config);
    const LOGICAL_DRIVE_STATUS& s = f.status;
    const LOGICAL_DRIVE_CONFIG& c = f.config;
    if (s.wOffsetToDriveRebuildPercentage == 0)
        return __OV_CalcLogicalDriveBlockOperationProgress(per_drive, left_of(s));
    uint64_t total = 0, left = 0;
    // Both maps are needed to tell which drives are being rebuilt. If either is absent the total
    // stays 0 and the answer is kNoProgress.
    if (c.wOffsetToExtendedDriveAssignmentMap != 0 && s.wOffsetToExtendedReplacementDriveMap != 0) {
        // Maps and percentages the buffers place by offset count only inside
        // what was read.
        const kv::Bytes status = kv::view(s), config = kv::view(c);
        for (uint32_t pd = 0; pd < kDrivesWalked; ++pd) {
            const bool member = kv::map_bit(config, c.wOffsetToExtendedDriveAssignmentMap, pd) ||
                                kv::map_bit(config, c.wOffsetToExtendedSpareAssignmentMap, pd);
            if (!member) continue;
            uint8_t percent = 0;
            status.u8_at(s.wOffsetToDriveRebuildPercentage + pd, percent);
            if (kv::map_bit(status, s.wOffsetToExtendedReplacementDriveMap, pd)) {
                total += per_drive;
                // With 1000 blocks per drive, one replacement with 60 percent left adds 600 and
                // another with 0 left adds nothing, so 600 of 2000 remain and the result is 70.
                left += kv::percent_left(percent) * per_drive / 100;
            } else if (percent == kNoProgress) {
                // Added to the total but not to what is left, so the drive counts as finished: one
                // more beside two replacements with 600 of 2000 blocks left gives 2400 of 3000, 80
                // percent.
                total += per_drive;
            }
        }
    }
    return __OV_CalcLogicalDriveBlockOperationProgress(total, left);
}

uint32_t live_total(const FreshStatus& f, const Operation& op) {
    switch (op.total) {
    case Operation::Total::kRebuild:
        return live_rebuild(f);
    case Operation::Total::kPerDrive:
        return __OV_CalcLogicalDriveBlockOperationProgress(blocks_per_drive(f.config), left_of(f.status));
    case Operation::Total::kVolume:
    default: {
        const LOGICAL_DRIVE_CONFIG& c = f.config;
        const uint64_t total =
            c.dwBlocksOnVolume == kLDConfigUseWideField ? c.qwBigBlocksInLogicalDrive : c.dwBlocksOnVolume;
        return __OV_CalcLogicalDriveBlockOperationProgress(total, left_of(f.status));
    }
    }
}

uint32_t live_progress(PCDA cda, uint16_t ld, const Operation& op) {
    if (!kv::cda_ok(cda) || ld >= kMaxLogicalDrivesSupported || ld >= kv::ld_limit(cda)) return kNoProgress;
    FreshStatus f{};
    // The status is read first and the configuration only for a running operation, so a queued or
    // idle drive needs one fresh buffer instead of two.
    if (!OV_GetSenseLogicalDriveStatusBuffer(cda, ld, &f.status)) return kNoProgress;
    if (is_one_of(op.queued, f.status.bUnitStatus)) return 0;
    if (!is_one_of(op.running, f.status.bUnitStatus)) return kNoProgress;
    if (!OV_GetSenseConfigurationBuffer(cda, ld, &f.config)) return kNoProgress;
    return live_total(f, op);
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetLogicalDriveRebuildProgress(PCDA cda, uint16_t ld) { return cached_progress(cda, ld, kRebuild); }
KV_API uint32_t OV_GetLogicalDriveTransformationProgress(PCDA cda, uint16_t ld) {
    return cached_progress(cda, ld, kTransformation);
}
KV_API uint32_t OV_GetLogicalDriveRekeyProgress(PCDA cda, uint16_t ld) { return cached_progress(cda, ld, kRekey); }

KV_API uint32_t OV_GetLogicalDriveRebuildProgressLive(PCDA cda, uint16_t ld) {
    return live_progress(cda, ld, kRebuild);
}
KV_API uint32_t OV_GetLogicalDriveTransformationProgressLive(PCDA cda, uint16_t ld) {
    return live_progress(cda, ld, kTransformation);
}
KV_API uint32_t OV_GetLogicalDriveRekeyProgressLive(PCDA cda, uint16_t ld) { return live_progress(cda, ld, kRekey); }
// Works from the parity status codes alone: in any other state it gives kNoProgress, where
// OV_GetLogicalDriveParityInitializationProgressLive can go on to the surface status.
KV_API uint32_t OV_GetLogicalDriveRPIProgressLive(PCDA cda, uint16_t ld) {
    return live_progress(cda, ld, kParityInitialization);
}

// The cached form reads only the low byte of the surface-analysis word, where
// bit 0 alone means no progress and bit 2 alone none made yet.
KV_API uint32_t OV_GetLogicalDriveParityInitializationProgress(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !kv::configured_ld(cda, ld)) return kNoProgress;
    const uint32_t status = ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
    if (is_one_of(kParityInitialization.queued, status)) return 0;
    if (is_one_of(kParityInitialization.running, status))
        return __OV_GetLogicalDriveCachedBlockOperationProgress(cda, ld, status);
    constexpr uint32_t kFailed = 1;
    // A drive without parity has nothing to initialize and a failed one no progress to report, so
    // both are turned away before the surface status is requested.
    if (kv::without_parity(OV_GetLogicalDriveRAIDInfo(cda, ld)) || status == kFailed) return kNoProgress;
    if (!OV_RequestSurfaceStatusBuffer(cda)) return kNoProgress;
    const kv::Bytes surface = kv::view(cda->surface_status_buffer);
    uint16_t word = 0;
    if (!surface_word(surface, cda->surface_status_buffer.dwOffsetToExtendedSurfaceAnalysisStatus, ld, word))
        return kNoProgress;
    const bool done = word & 0x1, started = word & 0x4;
    // The order of the tests decides: 0x7 gives 102 because bit 1 wins, 0x5 gives 100, 0x1 no
    // progress and 0x4 gives 0. With these three bits clear the percentage is looked up, whatever
    // the upper byte holds.
    if (word & 0x2) return kParitySurfaceFlag;
    if (done && started) return kParityComplete;
    if (done) return kNoProgress;
    if (started) return 0;
    return initialization_percent(surface, ld);
}

// The live form reads the whole u16 word: bit 0 means complete, and only with
// bit 9 does the percentage count.
KV_API uint32_t OV_GetLogicalDriveParityInitializationProgressLive(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !kv::configured_ld(cda, ld)) return kNoProgress;
    // One buffer of the call serves the three reads in turn.
    uint8_t buffer[kSurfaceStatusSize];
    std::memset(buffer, 0, sizeof buffer);
    FreshStatus f{};
    if (!OV_GetSenseLogicalDriveStatusBuffer(cda, ld, buffer)) return kNoProgress;
    // The status has to be copied out now, because the same buffer is cleared and filled again by
    // the next read.
    std::memcpy(&f.status, buffer, sizeof f.status);
    if (is_one_of(kParityInitialization.queued, f.status.bUnitStatus)) return 0;
    if (is_one_of(kParityInitialization.running, f.status.bUnitStatus)) {
        // Cleared again so that bytes of the status cannot pass for configuration fields if the
        // second read fills less of the buffer.
        std::memset(buffer, 0, sizeof buffer);
        if (!OV_GetSenseConfigurationBuffer(cda, ld, buffer)) return kNoProgress;
        std::memcpy(&f.config, buffer, sizeof f.config);
        return live_total(f, kParityInitialization);
    }
    // Stricter than the cached form, which turns away just status 1 at this point: any status but
    // 0 ends the call. The RAID level still comes from the cached configuration.
    if (f.status.bUnitStatus != 0 || kv::without_parity(OV_GetLogicalDriveRAIDInfo(cda, ld))) return kNoProgress;

    std::memset(buffer, 0, sizeof buffer);
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_SURFACE_STATUS, 0, 0, buffer, sizeof buffer))
        return kNoProgress;
    const kv::Bytes surface{buffer, sizeof buffer};
    uint32_t offset = 0;
    surface.u32_at(offsetof(SURFACE_STATUS, dwOffsetToExtendedSurfaceAnalysisStatus), offset);
    uint16_t word = 0;
    if (!surface_word(surface, offset, ld, word)) return kNoProgress;
    // Bit 1 outranks the others, so 0x203 gives 102. 0x001 gives 100 without needing bit 2, unlike
    // the cached form; 0x000 gives 0, and 0x200 leads on to the percentage.
    if (word & 0x2) return kParitySurfaceFlag;
    if (word & 0x1) return kParityComplete;
    if (!(word & 0x200)) return 0;
    return initialization_percent(surface, ld);
}

}  // extern "C"
