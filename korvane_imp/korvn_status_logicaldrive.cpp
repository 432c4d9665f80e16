// The configured logical drives of a controller, the logical-drive status
// word and the blocks a rebuild or transformation has left.
#include "korvn_array.h"
#include "korvn_logicaldrive.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Answers questions about logical drives from records cached in the controller data area,
// requesting a buffer before its fields are read. OV_GetLogicalDriveStatusInfo folds unit status
// and flags into one word, and the health and surface-status answers reduce that word to a code
// again. Most failures come back as 0 or kWalkEnd, so a caller cannot tell an unreadable
// controller from an empty answer. The surface-analysis record differs: it is parsed from a
// complete reply and reports its outcome through its own result codes.
constexpr uint8_t kUnitFlagEraseInProgress = 0x80;  // bUnitFlags bit 7
using namespace kv::ld_status;

// Indexes the record list unchecked: the caller must have bounded ld by kMaxLogicalDrivesSupported
// and loaded the array configuration first.
bool configured(const CONTROLLER_DATA_AREA* cda, uint32_t ld) {
    return (cda->ld_record_list[ld].flags & kLDRecordConfigured) != 0;
}

}  // namespace

extern "C" {

KV_API uint16_t OV_EnumerateControllerLogicalDrives(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda))
        return kv::kWalkEnd;
    // The controller's own limit is capped at the size the record list is built for, so a larger
    // reported number cannot lead the walk past it.
    const uint32_t limit = kv::min_of<uint32_t>(cda->identify_controller_buffer.wMaximumLogicalDevicesSupported,
                                                kMaxLogicalDrivesSupported);
    return kv::next_number(previous, limit, [&](uint32_t ld) { return configured(cda, ld); });
}

KV_API uint32_t OV_GetLogicalDriveStatusInfo(PCDA cda, uint16_t ld) {
    // The order matters: the range test and the configuration request must both pass before
    // configured() indexes the list and reads its flag.
    if (!kv::cda_ok(cda) || ld >= kMaxLogicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda) ||
        !configured(cda, ld) || !OV_RequestIdentifyControllerBuffer(cda) ||
        !OV_RequestSenseLogicalDriveStatusBuffer(cda, ld))
        return 0;
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = cda->ld_record_list[ld].status_summary;
    uint32_t word = s.bUnitStatus;
    // An erase shows only on a drive whose unit status is OK; any other unit status is kept as the
    // code.
    if (s.bUnitStatus == kLDStatusOK && (s.bUnitFlags & kUnitFlagEraseInProgress)) word = kLDStatusEraseInProgress;
    if (s.bExpandFailure != 0) word |= kLDStatusExpandFailure;
    if (s.bMediaExchanged != 0) word |= kLDStatusMediaExchanged;
    return word;
}

// The 32-bit count stands unless it equals kLDConfigUseWideField and the 64-bit field is nonzero.
// With a zero wide field the 32-bit value is returned as it is.
KV_API uint64_t _OV_GetLogicalDriveBlocksLeftToRecover(uint32_t blocks_left, uint64_t big_blocks_left) {
    return blocks_left == kLDConfigUseWideField && big_blocks_left != 0 ? big_blocks_left : blocks_left;
}

KV_API uint64_t OV_GetLogicalDriveBlocksLeftToRecover(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !OV_RequestSenseLogicalDriveStatusBuffer(cda, ld)) return 0;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = r.status_summary;
    // Without a rebuild, or without per-drive percentages, the controller's own block count is the
    // answer. Otherwise the count is summed below from the drives marked in the replacement map.
    if (s.bUnitStatus != kLDStatusRebuilding || s.wOffsetToDriveRebuildPercentage == 0)
        return _OV_GetLogicalDriveBlocksLeftToRecover(s.dwBlocksLeftToRecover, s.qwBigBlocksLeftToRecover);
    // Multiplying before dividing keeps the fraction: 1000 blocks per drive with 25 percent left
    // add 1000 * 25 / 100 = 250, whereas 25 / 100 in integers would be 0.
    uint64_t left = 0;
    OV_RequestArrayConfigurationInformation(cda);  // places the drive in its array
    for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(cda, r.array_number, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateArrayPhysicalDrives(cda, r.array_number, pd))
        if (kv::drive_bit(s.pbExtendedReplacementDriveMap, pd))
            left += r.blocks_per_drive * kv::percent_left(s.pbDriveRebuildPercentage[pd]) / 100;
    return left;
}

}  // extern "C"

// ---- Logical-drive health, LU cache state and surface analysis.
namespace {

// How a status code weighs in the logical drive's health.
enum class CodeHealth : uint8_t { kByEncryption, kDegraded, kFailed };
constexpr CodeHealth kByEncryption = CodeHealth::kByEncryption, kDegraded = CodeHealth::kDegraded,
                     kFailed = CodeHealth::kFailed;
// By status code 0-31; codes above carry no meaning of their own.
constexpr CodeHealth kCodeHealth[32] = {
    kByEncryption, kFailed,       kByEncryption, kDegraded,     kDegraded,     kDegraded,     kDegraded,
    kDegraded,     kDegraded,     kDegraded,     kByEncryption, kByEncryption, kByEncryption, kByEncryption,
    kByEncryption, kFailed,       kByEncryption, kByEncryption, kDegraded,     kDegraded,     kDegraded,
    kFailed,       kByEncryption, kByEncryption, kDegraded,     kByEncryption, kByEncryption, kFailed,
    kDegraded,     kDegraded,     kFailed,       kDegraded,
};
// The bound keeps a code from reading past the table: code 1 gives kFailed, code 3 kDegraded, and
// code 40 falls back to kByEncryption.
CodeHealth code_health(uint32_t code) { return code < std::size(kCodeHealth) ? kCodeHealth[code] : kByEncryption; }


// The 16-bit surface-analysis status of a configured logical drive from the
// cached fixed part: the offset and the entry must lie inside what was read.
uint16_t surface_entry(const SURFACE_STATUS& s, uint32_t ld) {
    if (ld >= s.wMaximumLogicalDevicesSupported || s.dwOffsetToExtendedSurfaceAnalysisStatus == 0) return 0;
    // The sum is made in 64 bits so that a large offset cannot wrap to a small one. Offset 0x100
    // and drive 3 read at 0x106.
    return kv::view(s).u16(s.dwOffsetToExtendedSurfaceAnalysisStatus + uint64_t{2} * ld);
}

// The 4-byte entry of a logical drive in an array at a controller-given offset
// of the whole reply; false when it does not lie inside the bytes held.
bool entry_at(kv::Bytes whole, uint32_t offset, uint32_t ld, uint32_t& out) {
    // Computed in 64 bits and tested before the narrowing cast, so a sum beyond 32 bits fails
    // instead of wrapping. Offset 0x200 and drive 5 give 0x214.
    const uint64_t at = offset + uint64_t{4} * ld;
    return at <= 0xFFFFFFFFu && whole.u32_at(static_cast<uint32_t>(at), out);
}

}  // namespace

extern "C" {

// Returns 2 for failed, 1 for degraded and 0 otherwise. The tests run in order of precedence: an
// orphan backup is looked for before the failed code is honoured, so such a drive reports 1 even
// when its code is kFailed. Encryption is consulted last, for codes the table leaves open.
KV_API uint32_t OV_GetLogicalDriveHealth(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda)) return 0;
    const uint32_t code = ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld));
    const CodeHealth h = code_health(code);
    if (h == CodeHealth::kDegraded) return 1;
    if (kv::ld_basic_kind(OV_GetLogicalDriveBasicInfo(cda, ld)) == kv::kLDKindOrphanBackup) return 1;
    if (h == CodeHealth::kFailed) return 2;
    return (OV_GetLogicalDriveEncryptionInfo(cda, ld) & kv::kLDArrayHoldsForeignSED) ? 1 : 0;
}

// The two halves are independent: a request that fails leaves its bits 0 without spoiling the
// other. The reason is cut to three bits and placed at bits 8-10, so a reason of 3 adds 0x300.
KV_API uint32_t OV_GetLogicalDriveLUCacheStatusInfo(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || ld >= kv::ld_limit(cda)) return 0;
    uint32_t word = 0;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    if (OV_RequestLUCacheStatisticsBuffer(cda, ld)) word |= r.lu_cache_stats.bCacheState;
    if (OV_RequestLUCacheSenseBuffer(cda, ld)) word |= (r.lu_cache_sense.bWritePolicyReason & 0x7u) << 8;
    return word;
}

KV_API uint64_t OV_GetLogicalDriveLUCacheDirtyLinesCount(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || ld >= kv::ld_limit(cda) || !OV_RequestLUCacheStatisticsBuffer(cda, ld)) return 0;
    const LU_CACHE_STATS& s = cda->ld_record_list[ld].lu_cache_stats;
    // Starting lines go in the high 32 bits and current dirty lines in the low ones: 2 and 1 give
    // 0x200000001. The widening must come before the shift.
    return uint64_t{s.dwStartingDirtyCacheLines} << 32 | s.dwDirtyCacheLines;
}

KV_API void OV_ResetSurfaceStatusInformation(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    kv::cda_note_change(cda, kv::CDAChange::kSurfaceStatusReset);
}

KV_API uint16_t OV_GetLogicalDriveSurfaceStatus(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || !kv::configured_ld(cda, ld)) return 0;
    // Failed and RAID 0 drives answer 0 before the surface buffer is requested; RAID 0 keeps no
    // redundant data. The RAID level is in the low byte, hence the mask.
    if (ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld)) == kLDStatusFailed) return 0;
    if ((OV_GetLogicalDriveRAIDInfo(cda, ld) & 0xFF) == OV_RAID_0) return 0;
    if (!OV_RequestSurfaceStatusBuffer(cda)) return 0;
    return surface_entry(cda->surface_status_buffer, ld);
}

KV_API uint32_t OV_IsLogicalDrivePresent(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || ld >= kv::ld_limit(cda)) return 0;
    return kv::configured_ld(cda, ld) ? 1 : 0;
}

// The caller may use *info only when 0 is returned. With kNoData it is zeroed if all three tables
// exist but the drive's entries are unusable, and left untouched if a table is missing.
KV_API uint32_t OV_GetLogicalDriveSurfaceAnalysisInfo(PCDA cda, uint16_t ld, LD_SURFACE_ANALYSIS_INFO* info) {
    enum : uint32_t { kFilled = 0, kUnsupported = 1, kNoRecord = 2, kBadDrive = 3, kUnreadable = 4, kNoData = 5 };
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsSurfaceAnalysisInfo(cda)) return kUnsupported;
    if (info == nullptr) return kNoRecord;
    if (!kv::configured_ld(cda, ld)) return kBadDrive;
    kv::OvPtr<uint8_t> whole(static_cast<uint8_t*>(OV_RequestCompleteSurfaceStatusBuffer(cda)));
    if (!whole) return kUnreadable;
    // The reader holds at least the fixed part and never less than the length
    // field says.
    const uint32_t held = reinterpret_cast<const SURFACE_STATUS*>(whole.get())->dwTotalStructureLength;
    // Taking the larger of the two sizes keeps the fixed part readable even when the length field
    // is smaller, and the three offsets read next lie in that part.
    const kv::Bytes b{whole.get(), held > kSurfaceStatusFixedSize ? held : kSurfaceStatusFixedSize};
    const uint32_t pass_at = b.u32(offsetof(SURFACE_STATUS, dwOffsetToExtendedSurfaceAnalysisPassTime));
    const uint32_t date_at = b.u32(offsetof(SURFACE_STATUS, dwOffsetToSurfaceScanPassCompletionDateArray));
    const uint32_t time_at = b.u32(offsetof(SURFACE_STATUS, dwOffsetToSurfaceScanPassCompletionTimeArray));
    // An offset of 0 means the table is absent, and all three tables are needed for one record.
    if (pass_at != 0 && date_at != 0 && time_at != 0) {
        uint32_t pass = 0, date = 0, time = 0;
        if (entry_at(b, pass_at, ld, pass) && entry_at(b, date_at, ld, date) && entry_at(b, time_at, ld, time)) {
            // A date of 0x07E80C1F splits into 0x07E8, 0x0C and 0x1F. Each part must be nonzero,
            // as must the pass time, but a completion time of 0 is accepted.
            const uint16_t date_high = static_cast<uint16_t>(date >> 16);
            const uint8_t date_1 = static_cast<uint8_t>(date >> 8), date_0 = static_cast<uint8_t>(date);
            if (pass != 0 && date_high != 0 && date_1 != 0 && date_0 != 0) {
                *info = LD_SURFACE_ANALYSIS_INFO{.pass_time = pass,
                                                 .completion_date_high = date_high,
                                                 .completion_date_byte1 = date_1,
                                                 .completion_date_byte0 = date_0,
                                                 .completion_time = time};
                return kFilled;
            }
        }
        std::memset(info, 0, sizeof *info);
    }
    return kNoData;
}

}  // extern "C"
