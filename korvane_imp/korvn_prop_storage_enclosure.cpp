// Storage enclosures of a controller, from their records.
#include "korvn_array.h"
#include "kv_base.h"

extern "C" {

KV_API uint16_t OV_EnumerateControllerStorageEnclosures(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda)) return 0xFFFF;
    if (!OV_RequestStorageEnclosureInfo(cda)) return kv::kWalkEnd;
    return kv::next_number(previous, kMaxStorageEnclosuresSupported,
                           [&](uint32_t se) { return (cda->se_record_list[se].flags & kSERecordValid) != 0; });
}

}  // extern "C"
