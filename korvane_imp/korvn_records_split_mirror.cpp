// The split-mirror sibling search over the logical-drive records.
#include "korvn_records_internal.h"

extern "C" {

// A match needs both directions: the record's own signature is `other` and the signature it names
// for its partner is `sig`. A failed controller read and a search without a match both give
// 0xFFFF.
uint16_t __OV_FindSplitMirrorSibling(PCDA cda, uint32_t sig, uint32_t other) {
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0xFFFF;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    const uint32_t limit = kv::min_of<uint32_t>(id.wMaximumLogicalDevicesSupported, kMaxLogicalDrivesSupported);
    const uint32_t configured = id.wExtendedLogicalUnitCount;
    uint32_t seen = 0;
    // Unconfigured records may lie between configured ones: with two configured, at 0 and 5, the
    // walk ends after 5.
    for (uint32_t ld = 0; ld < limit && seen < configured; ++ld) {
        if (!OV_RequestSenseConfigurationBuffer(cda, static_cast<uint16_t>(ld))) continue;
        const LogicalDriveRecord& r = cda->ld_record_list[ld];
        if (!(r.flags & kLDRecordConfigured)) continue;
        ++seen;
        if (r.sense_configuration.signature == other && r.sense_configuration.dwOtherVolumeSignature == sig)
            return static_cast<uint16_t>(ld);
    }
    return 0xFFFF;
}

}  // extern "C"
