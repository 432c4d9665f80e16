// Logical-drive properties: boot candidates, array, kind and accelerator, RAID
// code, sizes, geometry, identifiers and label, boot priority, split-mirror and
// LU cache partners, LU cache information and statistics.
#include <cstring>

#include "korvn_logicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Status codes a boot volume must not have: 1, 2, 6, 7, 11, 13, 14 and 15.
constexpr uint32_t kNotBootableStatus =
    kv::ld_status_set(kv::kLDStatusFailed, kv::kLDStatusNotConfigured, kv::kLDStatusWrongDriveReplaced,
                      kv::kLDStatusDriveImproperlyConnected, kv::kLDStatusNotYetAvailable, kv::kLDStatusSCSIIDConflict,
                      kv::kLDStatusEjected, kv::kLDStatusEraseInProgress);
// Bit n of the mask stands for status code n: the low byte 0xC6 holds codes 1, 2, 6 and 7, the
// high byte 0xE8 codes 11, 13, 14 and 15. A renumbered code stops the build instead of quietly
// changing which volumes pass the boot check.
static_assert(kNotBootableStatus == 0xE8C6);

// Modes 3 and 5 give the plain level for distribution mode 2 and the grouped one, 50 or 60, for
// every other. In mode 2 exactly 1 consumed drive is RAID 1; anything else, 0 included, is RAID
// 10. The code has to fit a byte because OV_GetLogicalDriveRAIDInfo puts the group count right
// above it.
uint8_t raid_code(const LOGICAL_DRIVE_CONFIG& c) {
    const uint16_t consumed = c.wDrivesConsumedForFaultTolerance;
    const bool distributed = c.bDataDistributionMode == 2;
    switch (c.wFaultToleranceMode) {
    case 0:
        return OV_RAID_0;
    case 2:
        return consumed == 1 ? OV_RAID_1 : OV_RAID_10;
    case 3:
        return distributed ? OV_RAID_5 : OV_RAID_50;
    case 5:
        return distributed ? OV_RAID_6 : OV_RAID_60;
    case 6:
        if (distributed) return consumed <= 2 ? OV_RAID_1_NWAY : OV_RAID_10_NWAY;
        return OV_RAID_UNRECOGNIZED;
    default:
        return OV_RAID_UNRECOGNIZED;
    }
}

// d less what the parity takes, never below nothing.
uint64_t less(uint64_t d, uint64_t taken) { return d > taken ? d - taken : 0; }

// Strips of one full stripe that carry data.
uint64_t data_strips(uint32_t raid_info, uint64_t d) {
    // The group count sits in bits 8 to 15, as OV_GetLogicalDriveRAIDInfo packs it. For the
    // grouped levels the answer covers one parity group: 12 drives in 2 groups give (12 - 2) / 2 =
    // 5 strips for RAID 50 and (12 - 4) / 2 = 4 for RAID 60. A count of 0 gives 0 rather than a
    // division by zero.
    const uint64_t g = (raid_info >> 8) & 0xFF;
    switch (raid_info & 0xFF) {
    case OV_RAID_0:
        return d;
    case OV_RAID_1:
    case OV_RAID_10:
        return d / 2;
    case OV_RAID_5:
        return less(d, 1);
    case OV_RAID_50:
        return g ? less(d, g) / g : 0;
    case OV_RAID_6:
        return less(d, 2);
    case OV_RAID_60:
        return g ? less(d, 2 * g) / g : 0;
    case OV_RAID_1_NWAY:
    case OV_RAID_10_NWAY:
        return d / 3;
    default:
        return 0;
    }
}

// Accelerator bits of the record and their codes in the basic information.
uint32_t accelerator_code(uint32_t flags) {
    switch (flags & kLDRecordAcceleratorMask) {
    case kv::kAccelControllerCache:
        return kv::kLDAccelControllerCache;
    case kv::kAccelLUCache:
        return kv::kLDAccelLUCache;
    case kv::kAccelIOBypass:
        return kv::kLDAccelIOBypass;
    default:
        return kv::kLDAccelNone;  // caching disabled
    }
}
// Kinds by the indexes the array types use.
uint32_t kind_code(uint32_t flags) {
    // An unmatched kind falls to plain data, so a new record kind without a case of its own would
    // pass the kind test in __OV_CheckBootLogicalDrive.
    switch (flags & kLDRecordKindMask) {
    case kLDRecordKindLUCache:
        return kv::kLDKindLUCache;
    case kLDRecordKindPrimary:
        return kv::kLDKindSplitMirrorPrimary;
    case kLDRecordKindBackup:
        return kv::kLDKindSplitMirrorBackup;
    case kLDRecordKindOrphanBackup:
        return kv::kLDKindOrphanBackup;
    default:
        return kv::kLDKindData;
    }
}


// The shared steps of the two text getters: both limits are asserted, a null
// buffer gives null, and any other buffer of non-zero size is cleared. True
// when the text may be written.
#define KV_TEXT_DESTINATION(buffer, size, need, null_expr, size_expr, what)                     \
    do {                                                                                        \
        KV_ASSERT_TEXT(buffer != nullptr, null_expr, "Destination for ld " what " NULL");       \
        KV_ASSERT_TEXT(size > need, size_expr, "Destination for ld " what " not large enough"); \
        if (!buffer) return nullptr;                                                            \
        if (size == 0) return buffer;                                                           \
        std::memset(buffer, 0, size);                                                           \
        if (size <= need) return buffer;                                                        \
    } while (0)

// The identify data of a configured logical drive, or null.
const IDENTIFY_LOGICAL_DRIVE* identify_of(PCDA cda, uint16_t ld) {
    // Both buffers are requested before the configured flag is read. The pointer returned leads
    // into the cda's own record, so callers must not free it.
    if (!kv::cda_ok(cda) || !OV_RequestArrayConfigurationInformation(cda) ||
        !OV_RequestIdentifyLogicalDriveBuffer(cda, ld))
        return nullptr;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    return (r.flags & kLDRecordConfigured) ? &r.identify_logical_drive_buffer : nullptr;
}

// The LU cache buffers answer for logical drives the controller can have.
bool lu_cache_ld(PCDA cda, uint16_t ld) { return ld < kv::ld_limit(cda); }

}  // namespace

// A data logical drive or split-mirror primary in a state it can boot from.
uint32_t __OV_CheckBootLogicalDrive(PCDA cda, uint16_t ld) {
    if (ld == kv::kWalkEnd) return 0;
    const uint32_t status = kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
    // The test for 16 comes first because a shift by 32 or more would be undefined; codes from 16
    // up pass. Code 7 gives 0xE8C6 >> 7 = 0x1D1, whose lowest bit is set, so the drive is refused;
    // code 5 gives 0x746, which is even, and passes.
    const bool status_ok = status >= 16 || !((kNotBootableStatus >> status) & 1);
    return status_ok && (OV_GetLogicalDriveBasicInfo(cda, ld) & kv::kLDKindDataOrPrimaryMask) == kv::kLDKindData ? 1 : 0;
}

extern "C" {

KV_API uint16_t OV_EnumerateControllerBootableLogicalDrives(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda)) return kv::kWalkEnd;
    // Drives that fail the boot check are stepped over until one passes or the walk ends. kWalkEnd
    // therefore means no further bootable drive, or a refused cda.
    uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, previous);
    while (ld != kv::kWalkEnd && !__OV_CheckBootLogicalDrive(cda, ld)) ld = OV_EnumerateControllerLogicalDrives(cda, ld);
    return ld;
}

KV_API uint16_t OV_GetLogicalDriveArray(PCDA cda, uint16_t ld) {
    return kv::from_configured_ld(cda, ld, kv::kWalkEnd, [](const LogicalDriveRecord& r) { return r.array_number; });
}

KV_API uint32_t OV_GetLogicalDriveBasicInfo(PCDA cda, uint16_t ld) {
    // The shift binds tighter than the or: the kind stays in the low bits and the accelerator code
    // alone moves up.
    return kv::from_configured_ld(
        cda, ld, 0u, [](const LogicalDriveRecord& r) { return kind_code(r.flags) | accelerator_code(r.flags) << kv::kLDAcceleratorShift; });
}

KV_API uint32_t OV_GetLogicalDriveRAIDInfo(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !OV_RequestArrayConfigurationInformation(cda) ||
        !OV_RequestSenseConfigurationBuffer(cda, ld) || !kv::configured_ld(cda, ld))
        return 0;
    const LOGICAL_DRIVE_CONFIG& c = cda->ld_record_list[ld].sense_configuration;
    // Outside distribution mode 7 the byte above the RAID code is 0, and data_strips then answers
    // 0 for a grouped level. With 2 groups the result is the RAID code plus 0x200.
    const uint32_t groups = c.bDataDistributionMode == 7 ? c.bNumberOfParityGroups : 0;
    return raid_code(c) | groups << 8;
}

KV_API uint64_t OV_GetLogicalDriveSize(PCDA cda, uint16_t ld, uint32_t kind) {
    KV_ASSERT_TEXT(ld < kMaxLogicalDrivesSupported, "ld_number < kMaxLogicalDrivesSupported", "ld number out of range");
    return kv::from_configured_ld(cda, ld, uint64_t{0}, [&](const LogicalDriveRecord& r) -> uint64_t {
        const uint64_t block = r.block_size;
        const uint64_t strip = r.sense_configuration.wDistribution;
        // Strips of 512 blocks in RAID 5 with a wAssignedDrives of 4 give 3 * 512 = 1536 blocks,
        // or 786432 bytes with 512-byte blocks. This is worked out whatever kind is asked for.
        const uint64_t stripe =
            strip * data_strips(OV_GetLogicalDriveRAIDInfo(cda, ld), r.sense_configuration.wAssignedDrives);
        switch (kind) {
        case OV_LD_SIZE_BLOCKS:
            return r.blocks_on_volume;
        case OV_LD_SIZE_BYTES:
            return r.blocks_on_volume * block;
        case OV_LD_SIZE_STRIP_BLOCKS:
            return strip;
        case OV_LD_SIZE_STRIP_BYTES:
            return strip * block;
        case OV_LD_SIZE_FULL_STRIPE_BLOCKS:
            return stripe;
        case OV_LD_SIZE_FULL_STRIPE_BYTES:
            return stripe * block;
        default:
            // A kind outside the list is answered with the block size, not with 0.
            return block;
        }
    });
}

KV_API uint32_t OV_GetLogicalDriveGeometry(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyLogicalDriveBuffer(cda, ld)) return 0;
    const IDENTIFY_LOGICAL_DRIVE& id = cda->ld_record_list[ld].identify_logical_drive_buffer;
    // Sectors start at bit 0, heads at bit 8 and cylinders at bit 16: 63 sectors, 255 heads and
    // 1024 cylinders give 0x0400FF3F. The values are widened before the shift, since a 16-bit
    // count promoted to int could be shifted into the sign bit.
    return id.bSectorsPerTrack | uint32_t{id.bMaxHeads} << 8 | uint32_t{id.wMaxCylinders} << 16;
}

KV_API char* OV_GetLogicalDriveUniqueVolumeID(PCDA cda, uint16_t ld, char* volume_id_buffer, uint32_t buffer_size) {
    constexpr uint32_t kNeed = 2 * sizeof(IDENTIFY_LOGICAL_DRIVE::bPage83Identifier);
    // The macro can return from the function itself: null for a null buffer, otherwise the buffer,
    // cleared unless its size is 0. Past it the buffer is cleared and longer than kNeed, two hex
    // digits for a byte, which leaves room for the terminator.
    KV_TEXT_DESTINATION(volume_id_buffer, buffer_size, kNeed, "volume_id_buffer != NULL",
                        "buffer_size > 2*sizeof(((PIDENTIFY_LOGICAL_DRIVE)0)->bPage83Identifier)", "unique volume ID");
    // Without identify data the buffer stays empty, which OV_GetLogicalDriveBootPriority relies on
    // to recognize a missing ID.
    if (const IDENTIFY_LOGICAL_DRIVE* id = identify_of(cda, ld))
        OV_ConvertBufferToHexStringSafe(volume_id_buffer, buffer_size, id->bPage83Identifier,
                                        sizeof id->bPage83Identifier);
    return volume_id_buffer;
}

KV_API char* OV_GetLogicalDriveVolumeLabel(PCDA cda, uint16_t ld, char* volume_label_buffer, uint32_t buffer_size) {
    constexpr uint32_t kNeed = sizeof(IDENTIFY_LOGICAL_DRIVE::sVolumeLabel);
    KV_TEXT_DESTINATION(volume_label_buffer, buffer_size, kNeed, "volume_label_buffer != NULL",
                        "buffer_size > sizeof(((LogicalDriveRecord*)0)->identify_logical_drive_buffer.sVolumeLabel)",
                        "volume label");
    const IDENTIFY_LOGICAL_DRIVE* id = identify_of(cda, ld);
    if (!id) return volume_label_buffer;
    // From the end: unprintable bytes end the text until a printable one is
    // met, and stand for spaces after that.
    bool printable_seen = false;
    // Going backwards tells trailing padding from inner gaps in one pass: the bytes A, 0, B, 0, 0
    // become A, space, B and two terminators. A label that fills the field is still terminated,
    // because the cleared buffer is longer than kNeed.
    for (uint32_t i = kNeed; i-- > 0;) {
        const uint8_t c = id->sVolumeLabel[i];
        const bool printable = c >= 0x20 && c <= 0x7E;
        printable_seen = printable_seen || printable;
        volume_label_buffer[i] = printable ? static_cast<char>(c) : printable_seen ? ' ' : '\0';
    }
    return volume_label_buffer;
}

KV_API uint32_t OV_GetLogicalDriveBootPriority(PCDA cda, uint16_t ld) {
    constexpr uint32_t kIdSize = 33;
    if (!kv::cda_ok(cda)) return 0;
    char volume[kIdSize], boot[kIdSize];
    OV_GetLogicalDriveUniqueVolumeID(cda, ld, volume, kIdSize);
    uint32_t priority = 0;
    // The precedence doubles as the result's bit: a drive that matches both boot volumes gives 1 |
    // 2 = 3, one that matches neither gives 0. An empty ID is barred from matching, or a drive
    // without one could equal an empty boot ID.
    for (uint32_t precedence : {1u, 2u}) {
        OV_GetControllerBootVolumeID(cda, precedence, boot, kIdSize);
        if (volume[0] != '\0' && std::strcmp(volume, boot) == 0) priority |= precedence;
    }
    return priority;
}

KV_API uint16_t OV_GetLogicalDriveSplitMirrorNumber(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !kv::configured_ld(cda, ld) || !OV_RequestSenseLogicalDriveStatusBuffer(cda, ld))
        return kv::kWalkEnd;
    const LOGICAL_DRIVE_CONFIG& c = cda->ld_record_list[ld].sense_configuration;
    return __OV_FindSplitMirrorSibling(cda, c.signature, c.dwOtherVolumeSignature);
}

KV_API uint16_t OV_GetLogicalDriveLUCacheNumber(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !kv::configured_ld(cda, ld) || !OV_RequestSenseConfigurationBuffer(cda, ld))
        return kv::kWalkEnd;
    const LOGICAL_DRIVE_CONFIG& c = cda->ld_record_list[ld].sense_configuration;
    const uint16_t other = c.wLUCacheOtherUnitNumber;
    // With bLUCacheBits at 0 the partner number does not count, whatever it holds; unchecked, a
    // field of 0 would name logical drive 0. The partner must itself be configured.
    if (c.bLUCacheBits == 0 || !kv::configured_ld(cda, other)) return kv::kWalkEnd;
    return other;
}

KV_API uint32_t OV_GetLogicalDriveLUCacheInfo(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !lu_cache_ld(cda, ld) || !OV_RequestSenseConfigurationBuffer(cda, ld)) return 0;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    const LOGICAL_DRIVE_CONFIG& c = r.sense_configuration;
    // Algorithm in bits 0 to 2, write policy in 3 and 4, requested write policy in 5 and 6, cache
    // line code from bit 8. Algorithm 1, policy 2 and requested policy 1 give 1 + 16 + 32 = 0x31
    // below the line code. The masks keep a value from spilling into its neighbour.
    uint32_t info = (c.bLUCacheCachingAlgorithm & 0x7u) | (c.bLUCacheWritePolicy & 0x3u) << 3;
    // A failed sense read does not fail the call: the upper fields stay 0 and the part from the
    // configuration is still returned.
    if (OV_RequestLUCacheSenseBuffer(cda, ld)) {
        const LU_CACHE_SENSE& s = r.lu_cache_sense;
        info |= (s.bRequestedWritePolicy & 0x3u) << 5;
        info |= uint32_t{kv::lu_cache_line_code(uint64_t{s.dwCacheLineSizeBlocks} * c.wBlockSize)} << 8;
    }
    return info;
}

KV_API uint32_t OV_GetLogicalDriveLUCacheStats(PCDA cda, uint16_t ld, LU_CACHE_STATISTICS* record) {
    if (!record || !kv::cda_ok(cda) || !lu_cache_ld(cda, ld) || !OV_RequestLUCacheStatisticsBuffer(cda, ld)) return 0;
    const LU_CACHE_STATS& s = cda->ld_record_list[ld].lu_cache_stats;
    record->read_hits = s.qwReadCacheHits;
    record->read_misses_do_load = s.qwReadCacheMissDoLoad;
    record->read_misses_loading = s.qwReadCacheMissLoading;
    record->read_misses_skip = s.qwReadCacheMissSkip;
    record->write_hits = s.qwWriteCacheHits;
    record->write_misses_do_load = s.qwWriteCacheMissDoLoad;
    record->write_misses_loading = s.qwWriteCacheMissLoading;
    record->write_misses_skip = s.qwWriteCacheMissSkip;
    // The length the controller reports decides whether its own totals are used. Otherwise 10
    // do-load, 3 loading and 2 skipped misses add up to a total of 15.
    if (s.wValidDataLength > kLUCacheStatsShortLength) {
        record->read_misses_locked = s.qwReadCacheMissLocked;
        record->read_misses_total = s.qwReadCacheMissTotal;
        record->write_misses_locked = s.qwWriteCacheMissLocked;
        record->write_misses_total = s.qwWriteCacheMissTotal;
    } else {
        // An older controller keeps no totals: they are the sums of their parts.
        record->read_misses_total = s.qwReadCacheMissDoLoad + s.qwReadCacheMissLoading + s.qwReadCacheMissSkip;
        record->write_misses_total = s.qwWriteCacheMissDoLoad + s.qwWriteCacheMissLoading + s.qwWriteCacheMissSkip;
    }
    return 1;
}

KV_API uint32_t OV_GetLogicalDriveParityInitializationType(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda)) return 1;
    const uint32_t status = kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
    // The result is not a success flag: 0 stands for rapid initialization running or any
    // initialization queued, 1 for every other status and for a refused cda.
    return status == kv::kLDStatusRapidParityInitialization || status == kv::kLDStatusParityInitializationQueued ? 0
                                                                                                                 : 1;
}

}  // extern "C"
