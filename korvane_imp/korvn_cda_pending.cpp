// STAND-INS for loaders, walks and the editable configuration that the
// controller data area's lifecycle calls but that are built with the records,
// array configuration, encryption and configuration code. They are not
// exported, send nothing and report "not loaded" (loaders), an empty walk
// (the enumerator) or free the block (destroy). Each goes when the real one lands.
#include "korvn_cda.h"
#include "kv_base.h"

#define KV_PENDING_LOADER(name) \
    uint32_t name(PCDA) { return 0; }

extern "C" {


void OV_DestroyEditableConfiguration(PCDA cda) {
    KV_FREE(cda->editable_configuration);
    cda->editable_configuration = nullptr;
}

}  // extern "C"
