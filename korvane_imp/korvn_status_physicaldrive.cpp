// Physical-drive status answers derived from the drive's identify record: the
// drive's status information word, its health, presence and failure answers,
// and whether it may join a configuration.
#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_physicaldrive.h"
#include "korvn_utils.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Failure reasons of bLastFailureReason with a bit of their own.
constexpr uint8_t kReasonHotRemoved = 20, kReasonSMART = 55, kReasonSEDQualification = 76;
constexpr uint32_t kRebuildingStatus = 5;

// The severity in bits 0-1, raised but never lowered.
struct Status {
    uint32_t severity = 0, attention = 0, conditions = 0;
    void at_least(uint32_t s) {
        if (severity < s) severity = s;
    }
    uint32_t word() const {
        // Severity and attention count only alongside a condition. A drive that merely raised its
        // severity and attention still yields 0.
        return conditions == 0 ? 0 : severity | (attention ? kv::kPDStatusUnusable : 0u) | conditions;
    }
};

// The firmware revision sorts below the minimum good one.
bool below_minimum_firmware(const CDA_IDENTIFY_PHYSICAL_DRIVE& id) {
    // Both revisions go through the same conversion, so the comparison sees them in one form. It
    // is bytewise, and an empty minimum can never rank above the drive's revision.
    char firmware[12], minimum[12];
    __OV_ConvertCharBufferToString(id.sDriveFirmwareRevision, sizeof id.sDriveFirmwareRevision, firmware,
                                   sizeof firmware, true, true, true, true, 0);
    __OV_ConvertCharBufferToString(id.sMinimumGoodFirmwareRevision, sizeof id.sMinimumGoodFirmwareRevision, minimum,
                                   sizeof minimum, true, true, true, true, 0);
    return std::strcmp(firmware, minimum) < 0;
}

// The drive is seen by the host: exposed to the operating system, in HBA use,
// or unassigned on a connector in mixed mode.
bool host_exposed(PCDA cda, const CDA_IDENTIFY_PHYSICAL_DRIVE& id, uint32_t usage, uint16_t connector) {
    // The first source that applies decides alone: the feature page selects the exposed-to-OS
    // flag, then mixed-mode support selects the HBA flag, and only without either do usage and
    // connector mode count. A clear flag does not fall through to the next test.
    constexpr uint32_t kExposedToOS = 1u << 14, kHBAMode = 1u << 8;
    if (kv::feature_pages(cda) == kv::Pages::kLoaded && (kv::page_byte(cda, 0x6, 0x1, 1) & (1u << 2)))
        return id.dwMiscDriveFlags & kExposedToOS;
    if (OV_ControllerSupportsMixedMode(cda)) return id.dwMiscDriveFlags & kHBAMode;
    return usage == kv::kUsageHBA || (usage == kv::kUsageAvailable && OV_ConnectorCurrentModeIsMixed(cda, connector));
}

// Bits of a drive of a rebuilding logical drive: rebuilding, or waiting in
// the replacement map.
uint32_t rebuild_bits(PCDA cda, uint16_t pd, uint16_t array) {
    uint32_t bits = 0;
    // A physical drive can serve several logical drives of its array, so the bits are gathered
    // over all of them. It may be rebuilding for one and waiting for another, which sets both
    // bits.
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, array, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateArrayLogicalDrives(cda, array, ld)) {
        // A logical drive whose status cannot be read is skipped, and the others still contribute.
        if (!OV_RequestSenseLogicalDriveStatusBuffer(cda, ld)) continue;
        const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = cda->ld_record_list[ld].status_summary;
        if (s.bUnitStatus != kRebuildingStatus) continue;
        bool rebuilding = false;
        // When both number fields hold their highest value they name no drive, and the percentage
        // table decides. There 1 to 99 counts as rebuilding, while 0 and 100 do not.
        if (s.bBigDriveRebuilding == 0xFF && s.wExtendedDriveRebuilding == 0xFFFF) {
            const uint8_t percent = s.pbDriveRebuildPercentage[pd];
            rebuilding = s.wOffsetToDriveRebuildPercentage != 0 && percent >= 1 && percent <= 99;
        } else {
            rebuilding = s.bBigDriveRebuilding == pd || s.wExtendedDriveRebuilding == pd;
        }
        if (rebuilding) {
            bits |= kv::kPDStatusRebuilding;
            // Within one logical drive rebuilding outranks waiting, so its replacement map is not
            // looked at.
            continue;
        }
        // The extended map is used when its offset is nonzero; otherwise the older fixed map
        // serves.
        const bool replacing = s.wOffsetToExtendedReplacementDriveMap != 0
                                   ? kv::drive_bit(s.pbExtendedReplacementDriveMap, pd)
                                   : kv::drive_bit(s.pbBigReplacementDriveMap, pd);
        if (replacing) bits |= kv::kPDStatusReplacing;
    }
    return bits;
}

}  // namespace

extern "C" {

// Note the sense: a bTRQSupport of 0 means supported and gives 1. An unreadable identify record
// gives 0, the same as unsupported.
KV_API uint32_t _OV_IsPhysicalDriveSupportedForConfig(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    return cda->pd_record_list[pd].identify_physical_drive_buffer.bTRQSupport == 0 ? 1 : 0;
}

// Builds the word test by test: conditions are OR-ed, severity only rises, and attention becomes
// kPDStatusUnusable in Status::word(). Since conditions accumulate, one drive can report several
// at once, and the final severity is the highest any test asked for.
KV_API uint32_t OV_GetPhysicalDriveStatusInfo(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || !OV_RequestArrayConfigurationInformation(cda) ||
        !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd))
        return kv::kPDStatusUnreadable;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    const uint32_t usage = OV_GetPhysicalDriveUsageInfo(cda, pd);
    const uint16_t array = OV_GetPhysicalDriveArray(cda, pd);
    const uint64_t block_size = OV_GetPhysicalDriveSize(cda, pd, OV_PD_SIZE_LOGICAL_BLOCK_SIZE);
    const uint16_t connector = OV_GetConnectorIndexOfPhysicalDrive(cda, pd);
    const uint32_t additional_raid = OV_ControllerSupportsAdditionalRAIDInfo(cda);
    const bool erase_operation = id.wExtraDeviceFlags & (1u << 4);
    Status st;

    // 4096-byte blocks need bit 0 of the controller's additional RAID word, and an NVMe drive
    // needs bit 1. Any block size other than 512 or 4096 is refused.
    const bool block_ok = block_size == 512 || (block_size == 4096 && (additional_raid & 0x1));
    const bool nvme_ok = !(OV_GetPhysicalDriveBasicInfo(cda, pd) & kv::kPDBasicNVMe) || (additional_raid & 0x2);
    if (!block_ok || !nvme_ok) {
        st.at_least(kv::kPDSeverityInformational);
        st.attention = 1;
        // This assigns rather than ORs, so the block must stay ahead of the tests that add
        // conditions.
        st.conditions = kv::kPDStatusNotSupportedForConfig | kv::kPDStatusUnusable;
    }
    // A running erase suppresses the failure test; the erase is reported by its own condition
    // further down.
    if (!(id.bDeviceFlags & 0x1) && !erase_operation) {
        // With bit 0 clear, bit 1 separates two cases: clear means failed and the reason picks a
        // condition, set raises only severity and attention without adding a condition.
        if (!(id.bDeviceFlags & 0x2)) {
            switch (id.bLastFailureReason) {
            case kReasonSMART:
                st.conditions |= kv::kPDStatusFailedSMART;
                break;
            case kReasonHotRemoved:
                st.conditions |= kv::kPDStatusFailedHotRemoved;
                break;
            case kReasonSEDQualification:
                st.conditions |= kv::kPDStatusFailedSEDQualification;
                break;
            // Any reason without a bit of its own lands here, a reason of 0 included. The storage
            // volume queries refuse a drive that carries this condition.
            default:
                st.conditions |= kv::kPDStatusFailedNoDevice;
                break;
            }
            st.at_least(kv::kPDSeverityFailed);
        } else {
            st.at_least(kv::kPDSeverityInformational);
        }
        st.attention = 1;
    }
    const uint8_t more = id.bMoreDeviceFlags;
    // Bits 0 and 2 must both be set together with bit 1 or bit 3. For example 0x7 qualifies, but
    // 0x5 alone does not.
    if ((more & 0x5) == 0x5 && (more & 0xA)) {
        st.conditions |= kv::kPDStatusPredictiveFailure;
        st.at_least(kv::kPDSeverityWarning);
    }
    // Bits 9 and 10 must both be set; 0x200 or 0x400 alone does not count as worn out.
    if ((id.wExtraDeviceFlags & 0x600) == 0x600) {
        st.conditions |= kv::kPDStatusWornOut;
        st.at_least(kv::kPDSeverityWarning);
    }
    if (usage == kv::kUsageReplaced) {
        st.conditions |= kv::kPDStatusReplaced;
        st.at_least(kv::kPDSeverityInformational);
    }
    if (below_minimum_firmware(id)) {
        st.conditions |= kv::kPDStatusFirmwareBelowMinimum;
        st.at_least(kv::kPDSeverityInformational);
    }
    if (erase_operation) {
        st.conditions |= kv::kPDStatusErasing;
        st.at_least(kv::kPDSeverityInformational);
        st.attention = 1;
    }
    // A drive that holds the controller configuration is not tested for host exposure, so these
    // two conditions exclude each other.
    if (id.dwMiscDriveFlags & (1u << 7)) {
        st.conditions |= kv::kPDStatusHoldsControllerConfiguration;
        st.at_least(kv::kPDSeverityInformational);
    } else if (host_exposed(cda, id, usage, connector)) {
        st.conditions |= kv::kPDStatusHostExposed;
        st.at_least(kv::kPDSeverityInformational);
    }
    if (!_OV_IsPhysicalDriveSupportedForConfig(cda, pd)) {
        st.conditions |= kv::kPDStatusNotSupportedForConfig;
        st.at_least(kv::kPDSeverityInformational);
        st.attention = 1;
    }
    if (id.dwDriveFeatureFlags & (1u << 19)) {
        st.at_least(kv::kPDSeverityInformational);
        st.conditions |= kv::kPDStatusSEDDataLocked;
        // Here kWalkEnd means the drive belongs to no array, so no rebuild can apply and the word
        // is finished at once. An array member goes on, to pick up its rebuild bits, and gets the
        // unusable bit through attention.
        if (array == kv::kWalkEnd) return st.severity | kv::kPDStatusUnusable | st.conditions;
        st.attention = 1;
    }
    if (array == kv::kWalkEnd) return st.word();
    // Safe to ask only now, as the array number is known to be real. Rebuilding or waiting raises
    // severity but does not mark the drive unusable.
    const uint32_t rebuild = rebuild_bits(cda, pd, array);
    if (rebuild) {
        st.conditions |= rebuild;
        st.at_least(kv::kPDSeverityInformational);
    }
    return st.word();
}

}  // extern "C"

// ---- Physical-drive health, presence and failure answers.
namespace {

// Health by the severity in bits 0-1 of the status word.
constexpr uint32_t kHealthBySeverity[4] = {0, 0, 1, 2};

// The drive's bit in a map IDENTIFY_CONTROLLER holds at a controller-given
// offset; the map covers wMaximumPhysicalDevicesSupported drives.
bool in_identify_map(const CONTROLLER_DATA_AREA* cda, uint16_t offset, uint32_t pd) {
    // The bound on pd comes first, because a number beyond the map's coverage would select bits of
    // whatever follows it.
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    return pd < id.wMaximumPhysicalDevicesSupported && kv::map_bit(kv::view(id), offset, pd);
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetPhysicalDriveHealth(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    // Severity 3 gives health 2, severity 2 gives 1, and severities 0 and 1 both give 0. The index
    // must stay within 0-3, the size of the table.
    return kHealthBySeverity[kv::pd_severity(OV_GetPhysicalDriveStatusInfo(cda, pd))];
}

KV_API uint16_t OV_GetPhysicalDriveUnsupportedReasons(PCDA cda, uint16_t pd) {
    // A reason is handed out only when the status word says the drive is not supported for
    // configuration; otherwise 0 is returned whatever the record holds. The status call also
    // requests the identify record that is read below.
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported ||
        !(OV_GetPhysicalDriveStatusInfo(cda, pd) & kv::kPDStatusNotSupportedForConfig))
        return 0;
    return cda->pd_record_list[pd].identify_physical_drive_buffer.wDriveUnsupportedReason;
}

// Covers non-disk devices as well, by testing both maps. OV_IsPhysicalDrivePresent answers for
// disk drives, from the record flags.
KV_API uint32_t OV_IsPhysicalDevicePresent(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda)) return 0;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    return in_identify_map(cda, id.wOffsetToExtendedDrivePresentMap, pd) ||
                   in_identify_map(cda, id.wOffsetToExtendedNonDiskMap, pd)
               ? 1
               : 0;
}

KV_API uint32_t OV_GetPhysicalDriveLastFailureReason(PCDA cda, uint16_t pd) {
    // Both values lie above 255, outside the range of an 8-bit failure reason, so a caller can
    // tell them from a real one.
    constexpr uint32_t kNotListed = 256, kUnreadable = 512;
    if (!kv::cda_ok(cda)) return kUnreadable;
    // Walks the controller's drives from the start until pd turns up. A number the walk does not
    // list is answered with 256, and its identify record is not requested.
    uint16_t n = OV_EnumerateControllerPhysicalDrives(cda, kv::kWalkEnd);
    while (n != kv::kWalkEnd && n != pd) n = OV_EnumerateControllerPhysicalDrives(cda, n);
    if (n == kv::kWalkEnd) return kNotListed;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return kUnreadable;
    return cda->pd_record_list[pd].identify_physical_drive_buffer.bLastFailureReason;
}

KV_API uint32_t OV_IsPhysicalDrivePresent(PCDA cda, uint16_t pd) {
    // pd is held to both the record list size and the controller's limit. The array configuration
    // is requested before the record's disk-drive flag is read.
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyControllerBuffer(cda) ||
        pd >= cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported ||
        !OV_RequestArrayConfigurationInformation(cda))
        return 0;
    return (cda->pd_record_list[pd].flags & kPDRecordDiskDrive) ? 1 : 0;
}

}  // extern "C"
