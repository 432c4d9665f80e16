// The configured logical drives of a controller, the logical-drive status
// word and the blocks a rebuild or transformation has left.
#include "korvn_array.h"
#include "korvn_logicaldrive.h"
#include "kv_base.h"

namespace {

constexpr uint8_t kUnitFlagEraseInProgress = 0x80;  // bUnitFlags bit 7
constexpr uint32_t kStatusEraseInProgress = 15;
constexpr uint32_t kStatusExpandFailure = 0x100;
constexpr uint32_t kStatusMediaExchanged = 0x200;

bool configured(const CONTROLLER_DATA_AREA* cda, uint32_t ld) {
    return (cda->ld_record_list[ld].flags & kLDRecordConfigured) != 0;
}

}  // namespace

extern "C" {

KV_API uint16_t OV_EnumerateControllerLogicalDrives(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda))
        return kv::kWalkEnd;
    const uint32_t limit = kv::min_of<uint32_t>(cda->identify_controller_buffer.wMaximumLogicalDevicesSupported,
                                                kMaxLogicalDrivesSupported);
    return kv::next_number(previous, limit, [&](uint32_t ld) { return configured(cda, ld); });
}

KV_API uint32_t OV_GetLogicalDriveStatusInfo(PCDA cda, uint16_t ld) {
    if (!kv::cda_ok(cda) || ld >= kMaxLogicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda) ||
        !configured(cda, ld) || !OV_RequestIdentifyControllerBuffer(cda) ||
        !OV_RequestSenseLogicalDriveStatusBuffer(cda, ld))
        return 0;
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = cda->ld_record_list[ld].status_summary;
    uint32_t word = s.bUnitStatus;
    if (s.bUnitStatus == 0 && (s.bUnitFlags & kUnitFlagEraseInProgress)) word = kStatusEraseInProgress;
    if (s.bExpandFailure != 0) word |= kStatusExpandFailure;
    if (s.bMediaExchanged != 0) word |= kStatusMediaExchanged;
    return word;
}

KV_API uint64_t _OV_GetLogicalDriveBlocksLeftToRecover(uint32_t blocks_left, uint64_t big_blocks_left) {
    return blocks_left == kLDConfigUseWideField && big_blocks_left != 0 ? big_blocks_left : blocks_left;
}

KV_API uint64_t OV_GetLogicalDriveBlocksLeftToRecover(PCDA cda, uint16_t ld) {
    constexpr uint8_t kRebuilding = 5;
    if (!kv::cda_ok(cda) || !OV_RequestSenseLogicalDriveStatusBuffer(cda, ld)) return 0;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = r.status_summary;
    if (s.bUnitStatus != kRebuilding || s.wOffsetToDriveRebuildPercentage == 0)
        return _OV_GetLogicalDriveBlocksLeftToRecover(s.dwBlocksLeftToRecover, s.qwBigBlocksLeftToRecover);
    uint64_t left = 0;
    OV_RequestArrayConfigurationInformation(cda);  // places the drive in its array
    for (uint16_t pd = OV_EnumerateArrayPhysicalDrives(cda, r.array_number, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateArrayPhysicalDrives(cda, r.array_number, pd))
        if (kv::drive_bit(s.pbExtendedReplacementDriveMap, pd))
            left += r.blocks_per_drive * kv::percent_left(s.pbDriveRebuildPercentage[pd]) / 100;
    return left;
}

}  // extern "C"
