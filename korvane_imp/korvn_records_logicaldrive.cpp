// Logical-drive records: current and original configuration, identify data,
// status summary and the LU cache buffers.
#include <cstring>

#include "korvn_records_internal.h"

namespace {

constexpr uint32_t kLUCacheSubcommandSense = 0;
constexpr uint32_t kLUCacheSubcommandStats = 1;
// Marks the absence of a drive and must be tested for before a number is used as an index.
constexpr uint16_t kNoLogicalDrive = 0xFFFF;

// Does no checking of its own: callers must have passed record_usable or taken the number from
// lu_cache_partner, which checks the range.
LogicalDriveRecord& record(PCDA cda, uint16_t ld) { return cda->ld_record_list[ld]; }
// A sound area and a drive number its records hold (the range line otherwise).
bool record_usable(PCDA cda, uint16_t ld) { return kv::cda_ok(cda) && kv::ld_in_range(ld); }

// A part of the record filled once under `bit`: `fill(r)` false leaves it unset.
template <class Fill>
uint32_t fill_once(LogicalDriveRecord& r, uint32_t bit, Fill fill) {
    if (!(r.flags & bit)) {
        if (!fill(r)) return 0;
        // Set only after fill has succeeded, so a failed read is tried again by the next request.
        r.flags |= bit;
    }
    return 1;
}

// A fixed-size per-drive buffer read into the caller's buffer.
uint32_t read_drive_buffer(PCDA cda, uint16_t ld, uint8_t command, void* buffer, uint32_t size) {
    // The range is tested here as well because the OV_Get... readers come straight to this point
    // without record_usable.
    if (!kv::ld_in_range(ld) || !buffer) return 0;
    // The drive number goes in the fourth argument and the third stays 0. The enclosure loader
    // does the reverse with its box number.
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), command, 0, ld, buffer, size) ? 1 : 0;
}

// A per-drive buffer kept in the record under `bit`; `read(slot, size)` fills it.
template <class Read>
uint32_t load_kept(PCDA cda, uint16_t ld, uint32_t bit, void* slot, uint32_t size, Read read) {
    return kv::load_once(record(cda, ld).flags, bit, slot, size, read) ? 1 : 0;
}

// A fixed-size per-drive buffer read straight into the record.
uint32_t load_plain(PCDA cda, uint16_t ld, uint32_t bit, uint8_t command, void* slot, uint32_t size) {
    if (!kv::ld_in_range(ld)) return 0;
    // The lambda gives read_drive_buffer the (slot, size) shape that load_kept expects, with drive
    // and command already bound.
    return load_kept(cda, ld, bit, slot, size,
                     [&](void* to, uint32_t n) { return read_drive_buffer(cda, ld, command, to, n) != 0; });
}

// Works out the flags and sizes other code reads from the record. It uses r.sense_configuration,
// so the new configuration must be stored there before the call.
void derive_from_configuration(PCDA cda, LogicalDriveRecord& r) {
    const LOGICAL_DRIVE_CONFIG& c = r.sense_configuration;
    r.flags &= ~kLDRecordConfigured;
    // No assigned drives means no configured volume, so the configured flag stays off and no sizes
    // are derived.
    if (c.wAssignedDrives == 0) return;
    r.flags &= ~(kLDRecordConfigured | kLDRecordNewerConfiguration | kLDRecordLUCache);
    r.flags |= kLDRecordConfigured;
    if (c.bConfigModMajorVer > kLDConfigVersionNewest) r.flags |= kLDRecordNewerConfiguration;
    // kLDConfigUseWideField in the narrow field is a marker, not a block count: the real number is
    // then in the wide field.
    r.blocks_on_volume = c.dwBlocksOnVolume == kLDConfigUseWideField ? c.qwBigBlocksInLogicalDrive : c.dwBlocksOnVolume;
    // The narrow values go in first and are replaced below only when they hold the marker and the
    // controller supports the wide fields.
    r.blocks_per_drive = c.dwBlocksPerDrive;
    r.data_offset = c.data_offset;
    r.block_size = c.wBlockSize;
    // The identify request stands first so that the capability is asked about only after the
    // controller data has been obtained.
    if (OV_RequestIdentifyControllerBuffer(cda) && OV_ControllerSupports2TBDrives(cda)) {
        if (c.dwBlocksPerDrive == kLDConfigUseWideField) r.blocks_per_drive = c.qwExtendedBlocksPerDrive;
        if (c.data_offset == kLDConfigUseWideField) r.data_offset = c.qwExtendedOffsetToData;
        // Needs both sides: bit 0 of the controller's LU cache support and a nonzero bLUCacheBits
        // in this drive's configuration.
        if ((OV_ControllerSupportsLUCache(cda) & 1) && c.bLUCacheBits != 0) r.flags |= kLDRecordLUCache;
    }
}

// The logical drive at the other end of an LU cache association, or none.
uint16_t lu_cache_partner(const LOGICAL_DRIVE_CONFIG& c) {
    // The other unit number means something only when cache bits are set. The range check lets
    // callers use the result as a record index once they have ruled out kNoLogicalDrive.
    if (c.bLUCacheBits != 0 && c.wLUCacheOtherUnitNumber < kMaxLogicalDrivesSupported) return c.wLUCacheOtherUnitNumber;
    return kNoLogicalDrive;
}

// Summary offsets of the maps the record keeps behind its fixed fields.
#define KV_SUMMARY(field) static_cast<uint16_t>(offsetof(CDA_LOGICAL_DRIVE_STATUS_SUMMARY, field))
#define KV_FIELD(field) KV_SELECT(CDA_LOGICAL_DRIVE_STATUS_SUMMARY, LOGICAL_DRIVE_STATUS, field)
// The map offsets and the two late flag bytes are missing here because fill_summary treats them
// apart.
constexpr kv::FieldCopy kSummaryFields[] = {
    KV_FIELD(bUnitStatus),
    KV_FIELD(wMissingDriveCount),
    KV_FIELD(dwBlocksLeftToRecover),
    KV_FIELD(bMediaExchanged),
    KV_FIELD(bExpandFailure),
    KV_FIELD(bUnitFlags),
    KV_FIELD(pbBigReplacementDriveMap),
    KV_FIELD(bBigDriveRebuilding),
    KV_FIELD(qwBigBlocksLeftToRecover),
    KV_FIELD(wExtendedDriveRebuilding),
    KV_FIELD(bEncryptionFlags),
    KV_FIELD(bRedundantCablingFlags),
    KV_FIELD(dwFixedStructureLength),
};
#undef KV_FIELD

// A map the controller places by offset: its bytes, when the offset is set and
// they lie inside what was read.
void copy_placed(uint8_t* to, kv::Bytes reply, uint32_t offset_field, uint32_t len) {
    uint16_t offset = 0;
    // An offset of 0 means the controller sent no such map. The target is then left alone, and
    // reads as zeros because the caller cleared the summary.
    if (!reply.u16_at(offset_field, offset) || offset == 0) return;
    kv::copy_range(to, reply, offset, len);
}

// The order matters: the table copy brings in dwFixedStructureLength, which the two length tests
// further down read from the summary.
void fill_summary(CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s, kv::Bytes reply) {
    kv::copy_fields(&s, sizeof s, reply, kSummaryFields);
    // These offsets are set whether or not the map arrived, so a reader finds a zero map in the
    // record. The enclosure record differs: there the offset is set only after a successful copy.
    s.wOffsetToExtendedDriveFailureMap = KV_SUMMARY(pbExtendedDriveFailureMap);
    s.wOffsetToExtendedReplacementDriveMap = KV_SUMMARY(pbExtendedReplacementDriveMap);
    s.wOffsetToExtendedActiveSpareMap = KV_SUMMARY(pbExtendedActiveSpareMap);
    s.wOffsetToDriveRebuildPercentage = KV_SUMMARY(pbDriveRebuildPercentage);
    // A byte at offset N exists only when the fixed length is at least N + 1, hence the strict
    // comparison. Otherwise the flag byte stays zero.
    if (s.dwFixedStructureLength > offsetof(LOGICAL_DRIVE_STATUS, bAdditionalEncryptionFlags))
        reply.u8_at(offsetof(LOGICAL_DRIVE_STATUS, bAdditionalEncryptionFlags), s.bAdditionalEncryptionFlags);
    if (s.dwFixedStructureLength > offsetof(LOGICAL_DRIVE_STATUS, bManagedSEDVolumeFlags))
        reply.u8_at(offsetof(LOGICAL_DRIVE_STATUS, bManagedSEDVolumeFlags), s.bManagedSEDVolumeFlags);

    // The controller's drive count sizes the maps; the record holds 384 drives.
    uint16_t drives = 0;
    reply.u16_at(offsetof(LOGICAL_DRIVE_STATUS, wMaximumPhysicalDevicesSupported), drives);
    // The failure, replacement and spare maps use one bit per drive and the rebuild percentages
    // one byte per drive, so 256 drives give 32 and 256 bytes.
    const uint32_t map_bytes = kv::min_of<uint32_t>(drives / 8u, kDriveBitmapSize);
    const uint32_t percent_bytes = kv::min_of<uint32_t>(drives, kMaxPhysicalDrivesSupported);
    copy_placed(s.pbExtendedDriveFailureMap, reply, offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedDriveFailureMap),
                map_bytes);
    copy_placed(s.pbExtendedReplacementDriveMap, reply,
                offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedReplacementDriveMap), map_bytes);
    copy_placed(s.pbExtendedActiveSpareMap, reply, offsetof(LOGICAL_DRIVE_STATUS, wOffsetToExtendedActiveSpareMap),
                map_bytes);
    copy_placed(s.pbDriveRebuildPercentage, reply, offsetof(LOGICAL_DRIVE_STATUS, wOffsetToDriveRebuildPercentage),
                percent_bytes);
}
#undef KV_SUMMARY

}  // namespace

extern "C" {

// Reads from the controller on each call and keeps nothing. The caller's buffer must hold
// kLogicalDriveConfigSize bytes.
KV_API uint32_t OV_GetSenseConfigurationBuffer(PCDA cda, uint16_t ld, void* buffer) {
    return read_drive_buffer(cda, ld, BMIC_SENSE_CONFIGURATION, buffer, kLogicalDriveConfigSize);
}

KV_API uint32_t OV_RequestSenseConfigurationBuffer(PCDA cda, uint16_t ld) {
    if (!record_usable(cda, ld)) return 0;
    return fill_once(record(cda, ld), kLDRecordSenseConfigurationValid, [&](LogicalDriveRecord& r) {
        // Read into a local copy first, so a failed read leaves the configuration in the record as
        // it was.
        LOGICAL_DRIVE_CONFIG fresh{};
        if (!OV_GetSenseConfigurationBuffer(cda, ld, &fresh)) return false;
        r.sense_configuration = fresh;
        derive_from_configuration(cda, r);
        return true;
    });
}

KV_API uint32_t OV_RequestSenseOriginalConfigurationBuffer(PCDA cda, uint16_t ld) {
    if (!record_usable(cda, ld)) return 0;
    // Nothing is derived from the original configuration: the sizes and flags of the record follow
    // the current one only.
    return load_plain(cda, ld, kLDRecordOriginalConfigurationValid, BMIC_SENSE_ORIGINAL_CONFIGURATION,
                      &record(cda, ld).original_configuration, kLogicalDriveConfigSize);
}

KV_API uint32_t OV_RequestIdentifyLogicalDriveBuffer(PCDA cda, uint16_t ld) {
    if (!record_usable(cda, ld)) return 0;
    return load_plain(cda, ld, kLDRecordIdentifyValid, BMIC_IDENTIFY_LOGICAL_DRIVE,
                      &record(cda, ld).identify_logical_drive_buffer, sizeof(IDENTIFY_LOGICAL_DRIVE));
}

KV_API uint32_t OV_GetSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld, void* buffer) {
    // Fetches just the fixed size, which the caller's buffer must be able to hold. The summary
    // loader below uses the complete reader instead, because the maps can lie further back.
    return read_drive_buffer(cda, ld, BMIC_SENSE_LOGICAL_DRIVE_STATUS, buffer, kLogicalDriveStatusFixedSize);
}

KV_API uint32_t OV_RequestSenseLogicalDriveStatusBuffer(PCDA cda, uint16_t ld) {
    if (!record_usable(cda, ld)) return 0;
    return fill_once(record(cda, ld), kLDRecordStatusSummaryValid, [&](LogicalDriveRecord& r) {
        // Leaves zeros for every field and map the reply does not bring, and an empty summary when
        // the status cannot be read.
        std::memset(&r.status_summary, 0, sizeof r.status_summary);
        kv::OvPtr<uint8_t> status(static_cast<uint8_t*>(_OV_GetCompleteSenseLogicalDriveStatusBuffer(cda, ld)));
        if (!status) return false;
        // The whole reader holds at least its first size, and at least the total
        // length the buffer states.
        const uint32_t total = kv::get_le32(status.get() + offsetof(LOGICAL_DRIVE_STATUS, dwTotalStructureLength));
        // Takes the larger of the first size and the stated total, capped at the transfer limit. A
        // total below the first size therefore does not shrink the range, and an oversized one
        // cannot stretch it past the cap.
        const kv::Bytes reply{
            status.get(),
            kv::min_of<uint32_t>(kLogicalDriveStatusFixedSize > total ? kLogicalDriveStatusFixedSize : total,
                                 kMaxBMICTransferLength)};
        fill_summary(r.status_summary, reply);
        return true;
    });
}

KV_API uint32_t OV_RequestLUCacheStatisticsBuffer(PCDA cda, uint16_t ld) {
    if (!record_usable(cda, ld)) return 0;
    LogicalDriveRecord& r = record(cda, ld);
    // Statistics are asked of the drive itself, unlike the sense data below, which may come from
    // the drive's partner.
    return load_kept(cda, ld, kLDRecordLUCacheStatsValid, &r.lu_cache_stats, sizeof r.lu_cache_stats,
                     [&](void* slot, uint32_t size) {
                         return _OV_RequestLUCacheInfoBuffer(cda, ld, kLUCacheSubcommandStats, slot, size) != 0;
                     });
}

// Finds out which drive of an association is the cache, reads the sense data from that one, and
// stores it for both ends. If data drive 0 names drive 5 as its other unit, a request for 0 asks
// drive 5 and fills records 0 and 5.
KV_API uint32_t OV_RequestLUCacheSenseBuffer(PCDA cda, uint16_t ld) {
    if (!record_usable(cda, ld)) return 0;
    LogicalDriveRecord& r = record(cda, ld);
    if (r.flags & kLDRecordLUCacheSenseValid) return 1;

    uint16_t cache = kNoLogicalDrive;
    uint16_t partner = kNoLogicalDrive;
    // A failure does not return at once: partner just stays at none, and the checks below settle
    // the outcome.
    const bool readable = OV_RequestSenseConfigurationBuffer(cda, ld) != 0;
    if (readable) partner = lu_cache_partner(r.sense_configuration);
    // A drive that is itself the cache is asked directly; any other drive has to go through its
    // partner.
    if ((r.flags & kLDRecordKindMask) == kLDRecordKindLUCache)
        cache = ld;
    else
        cache = partner;

    // Done before the failing exits so that none of them leaves old sense data behind.
    std::memset(&r.lu_cache_sense, 0, sizeof r.lu_cache_sense);
    // Loads the configuration of the cache drive too, as the bit test that follows reads it from
    // that drive's record.
    if (cache == kNoLogicalDrive || !OV_RequestSenseConfigurationBuffer(cda, cache)) return 0;
    if (!(record(cda, cache).sense_configuration.bLUCacheBits & 0x1)) return 0;
    if (!_OV_RequestLUCacheInfoBuffer(cda, cache, kLUCacheSubcommandSense, &r.lu_cache_sense, sizeof r.lu_cache_sense))
        return 0;
    // The partner's record gets the same data and its own valid bit, so a later request for it
    // needs no read. A drive that names itself needs no copy.
    if (partner != kNoLogicalDrive && partner != ld) {
        LogicalDriveRecord& p = record(cda, partner);
        p.lu_cache_sense = r.lu_cache_sense;
        p.flags |= kLDRecordLUCacheSenseValid;
    }
    r.flags |= kLDRecordLUCacheSenseValid;
    return 1;
}

}  // extern "C"
