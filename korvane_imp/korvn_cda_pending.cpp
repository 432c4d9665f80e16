// Stand-in for the editable configuration's destroy call, which un-initializing
// the controller data area makes; it goes when the editable configuration lands.
// Not exported.
#include "korvn_cda.h"
#include "kv_base.h"

extern "C" {

void OV_DestroyEditableConfiguration(PCDA cda) {
    KV_FREE(cda->editable_configuration);
    cda->editable_configuration = nullptr;
}

}  // extern "C"
