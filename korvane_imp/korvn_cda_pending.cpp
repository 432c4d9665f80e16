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

}  // extern "C"
