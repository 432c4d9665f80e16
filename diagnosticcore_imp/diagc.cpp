// Diagnostic report framework: the report object and its entry points.
#include <cstring>

#include "diagc_internal.h"
#include "diagc_sections.h"
#include "korvn_cda.h"

namespace {

// The pointer to member picks which handler pair of the report is written, so one body serves all
// ten setters below. Each call overwrites both halves: passing null for one of them drops the
// handler set earlier. A null report is ignored.
template <class Pair, class Handler>
void set_pair(PDIAG_REPORT r, Pair DIAG_REPORT::*pair, Handler start, Handler end) {
    if (!r) return;
    (r->*pair).start = start;
    (r->*pair).end = end;
}

}  // namespace

extern "C" {

KV_API void InitializeDiagCore(void) {}
KV_API void UnInitializeDiagCore(void) {}

// Returns null when the controller area fails the check or the allocation fails. The report keeps
// the caller's area pointer, not a copy of the area, and the caller gives the report back through
// DC_DestroyDiagnosticReport.
KV_API PDIAG_REPORT DC_CreateDiagnosticReport(PCDA controller) {
    if (!kv::cda_ok(controller)) return nullptr;
    auto* object = static_cast<kv::diag::ReportObject*>(KV_MALLOC(sizeof(kv::diag::ReportObject)));
    KV_ASSERT_TEXT(object, "pdr != ((void *)0)", "Failed to allocate diag report");
    if (!object) return nullptr;
    // Clears the whole object, not just the public report inside it, so handler pairs that were
    // not set yet are null and the nesting flags start at zero.
    std::memset(object, 0, sizeof *object);
    // The caller gets the address of the embedded report, and DC_DestroyDiagnosticReport casts
    // that address back to ReportObject, so the report has to stay at offset zero.
    PDIAG_REPORT pdr = &object->report;
    pdr->controller_handle = controller;
    return pdr;
}

// Accepts null, so a caller can pass on the result of a failed create. The controller area is left
// alone.
KV_API void DC_DestroyDiagnosticReport(PDIAG_REPORT report) {
    if (!report) return;
    // Must run before the free, since it reaches the names through the report.
    kv::diag::release_names(report);
    KV_FREE(reinterpret_cast<kv::diag::ReportObject*>(report));
}

KV_API void DC_GenerateDiagnosticReport(PDIAG_REPORT report) {
    // The area may have been un-initialized since the report was created.
    if (!report || !kv::cda_ok(report->controller_handle)) return;
    kv::diag::walk(report);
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
