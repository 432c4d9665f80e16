// Diagnostic report framework: the report object and its entry points.
#include <cstring>

#include "diagc_internal.h"
#include "korvn_cda.h"

namespace {

template <class Pair, class Handler>
void set_pair(PDIAG_REPORT r, Pair DIAG_REPORT::*pair, Handler start, Handler end) {
    if (!r) return;
    (r->*pair).start = start;
    (r->*pair).end = end;
}

// The controller section: its messages, its buffers and the list of its child
// devices. Sections join it as they are built.
void controller_section(PDIAG_REPORT r) {
    using namespace kv::diag;
    uint32_t in_device = 0, in_structures = 0, in_children = 0;
    KV_DIAG_BLOCK(in_device, start_device(r, DC_DEVICE_CONTROLLER, 0), end_device(r, DC_DEVICE_CONTROLLER, 0)) {
        KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {}
        KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {}
        KV_DIAG_BLOCK(in_children, start_device_structures(r), end_device_structures(r)) {}
    }
}

}  // namespace

extern "C" {

KV_API void InitializeDiagCore(void) {}
KV_API void UnInitializeDiagCore(void) {}

KV_API PDIAG_REPORT DC_CreateDiagnosticReport(PCDA controller) {
    if (!kv::cda_ok(controller)) return nullptr;
    auto* pdr = static_cast<PDIAG_REPORT>(KV_MALLOC(sizeof(DIAG_REPORT)));
    KV_ASSERT_TEXT(pdr, "pdr != ((void *)0)", "Failed to allocate diag report");
    if (!pdr) return nullptr;
    std::memset(pdr, 0, sizeof *pdr);
    pdr->controller_handle = controller;
    return pdr;
}

KV_API void DC_DestroyDiagnosticReport(PDIAG_REPORT report) { KV_FREE(report); }

KV_API void DC_GenerateDiagnosticReport(PDIAG_REPORT report) {
    // The area may have been un-initialized since the report was created.
    if (!report || !kv::cda_ok(report->controller_handle)) return;
    controller_section(report);
}

KV_API void DC_SetMetaDeviceStructuresHandler(PDIAG_REPORT r, DC_BLOCK_HANDLER start, DC_BLOCK_HANDLER end) {
    set_pair(r, &DIAG_REPORT::device_structures, start, end);
}
KV_API void DC_SetMetaDeviceStructureHandler(PDIAG_REPORT r, DC_DEVICE_HANDLER start, DC_DEVICE_HANDLER end) {
    set_pair(r, &DIAG_REPORT::device_structure, start, end);
}
KV_API void DC_SetMetaMessageStructuresHandler(PDIAG_REPORT r, DC_BLOCK_HANDLER start, DC_BLOCK_HANDLER end) {
    set_pair(r, &DIAG_REPORT::message_structures, start, end);
}
KV_API void DC_SetMetaMessageStructureHandler(PDIAG_REPORT r, DC_MESSAGE_HANDLER start, DC_MESSAGE_HANDLER end) {
    set_pair(r, &DIAG_REPORT::message_structure, start, end);
}
KV_API void DC_SetMetaStructuresHandler(PDIAG_REPORT r, DC_BLOCK_HANDLER start, DC_BLOCK_HANDLER end) {
    set_pair(r, &DIAG_REPORT::structures, start, end);
}
KV_API void DC_SetMetaStructureHandler(PDIAG_REPORT r, DC_STRUCTURE_HANDLER start, DC_STRUCTURE_HANDLER end) {
    set_pair(r, &DIAG_REPORT::structure, start, end);
}
KV_API void DC_SetMetaPropertyHandler(PDIAG_REPORT r, DC_PROPERTY_HANDLER start, DC_PROPERTY_HANDLER end) {
    set_pair(r, &DIAG_REPORT::property, start, end);
}
KV_API void DC_SetMetaPropertyStructureHandler(PDIAG_REPORT r, DC_PROPERTY_HANDLER start, DC_PROPERTY_HANDLER end) {
    set_pair(r, &DIAG_REPORT::property_structure, start, end);
}
KV_API void DC_SetMetaPropertyStructurePropertiesHandler(PDIAG_REPORT r, DC_BLOCK_HANDLER start, DC_BLOCK_HANDLER end) {
    set_pair(r, &DIAG_REPORT::property_structure_properties, start, end);
}
KV_API void DC_SetMetaPropertyStructurePropertyHandler(PDIAG_REPORT r, DC_PROPERTY_HANDLER start,
                                                       DC_PROPERTY_HANDLER end) {
    set_pair(r, &DIAG_REPORT::property_structure_property, start, end);
}

}  // extern "C"
