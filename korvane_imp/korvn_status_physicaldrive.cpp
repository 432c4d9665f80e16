// Physical-drive status answers derived from the drive's identify record.
#include "korvn_cda.h"
#include "kv_base.h"

extern "C" {

KV_API uint32_t _OV_IsPhysicalDriveSupportedForConfig(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    return cda->pd_record_list[pd].identify_physical_drive_buffer.bTRQSupport == 0 ? 1 : 0;
}

}  // extern "C"
