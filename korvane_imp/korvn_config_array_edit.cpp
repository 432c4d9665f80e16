// Array changes of the working copy: creation and deletion, spares, IO
// bypass and data-drive changes. Each change is a check and an act; the act
// runs the check again and changes nothing unless it allows.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "kv_base.h"

namespace {

using EC = EDITABLE_CONFIGURATION;
using kv::kWalkEnd;

constexpr uint8_t kSpareNone = 0, kSpareAutoReplace = 1, kSpareDedicated = 2;

// The drive's usage in the copy; 0 for a number beyond the entries.
uint8_t usage_of(const EC& e, uint16_t pd) { return pd < kMaxEditablePhysicalDrives ? e.editable_pd_list[pd].usage : 0; }

uint8_t spare_type(const EC& e, const editable_array& a) {
    const uint32_t count = kv::min_of<uint32_t>(a.spare_drive_count, kMaxEditableArrayDrives);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t usage = usage_of(e, a.spare_drives[i]);
        if (usage == kv::kUsageAutoReplaceSpare) return kSpareAutoReplace;
        if (usage == kv::kUsageDedicatedSpare || usage == kv::kUsageActiveSpare) return kSpareDedicated;
    }
    return kSpareNone;
}

}  // namespace

extern "C" {

KV_API uint8_t OV_GetEditableArraySpareType(PCDA cda, uint16_t array) {
    const editable_array* a = kv::editable_array_at(cda, array);
    return a ? spare_type(*kv::editable(cda), *a) : kSpareNone;
}

}  // extern "C"
