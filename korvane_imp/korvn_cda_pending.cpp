// Stand-ins for calls whose own parts are not built yet; each goes when its
// part lands. Not exported.
#include "korvn_cda.h"
#include "kv_base.h"

extern "C" {

// The editable configuration's destroy call, which un-initializing the
// controller data area makes.
void OV_DestroyEditableConfiguration(PCDA cda) {
    KV_FREE(cda->editable_configuration);
    cda->editable_configuration = nullptr;
}

// The physical-drive status word as far as its failed severity goes (the
// drive operations refuse a failed drive): 0x107 when the records cannot be
// read, the failed word of a missing drive, else 0.
uint32_t OV_GetPhysicalDriveStatusInfo(PCDA cda, uint16_t pd) {
    constexpr uint32_t kUnreadable = 0x107;
    if (!OV_RequestArrayConfigurationInformation(cda) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd))
        return kUnreadable;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    constexpr uint8_t kDiskPresent = 0x1, kNonDisk = 0x2;
    constexpr uint16_t kEraseOperation = 0x10;
    if ((id.bDeviceFlags & (kDiskPresent | kNonDisk)) || (id.wExtraDeviceFlags & kEraseOperation)) return 0;
    uint32_t reason = 0x100;
    if (id.bLastFailureReason == 55) reason = 0x200;
    if (id.bLastFailureReason == 20) reason = 0x400000;
    if (id.bLastFailureReason == 76) reason = 0x800000;
    return 3 | 0x4 | reason;
}

}  // extern "C"
