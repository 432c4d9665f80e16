// Diagnostic reports over whatever the controller answered: the recorder of the
// host program checks the nesting of every report, and a report that breaks it
// stops the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "diagcore.h"
#include "entry_points.h"
#include "kvreport.h"

namespace entry {

uint64_t report_created(PCDA cda) {
    PDIAG_REPORT report = DC_CreateDiagnosticReport(cda);
    DC_DestroyDiagnosticReport(report);
    return report != nullptr ? 1 : 0;
}

uint64_t report_generated(PCDA cda) {
    PDIAG_REPORT report = DC_CreateDiagnosticReport(cda);
    if (!report) return 0;
    kvreport* recorder = kvreport_create();
    // The recorder reads every byte the report hands it, within the sizes given.
    if (recorder && kvreport_attach(recorder, report)) {
        DC_GenerateDiagnosticReport(report);
        kvreport_finish(recorder);
        if (kvreport_violation_count(recorder) != 0) {
            std::fprintf(stderr, "report nesting: %s\n", kvreport_violation(recorder, 0));
            std::abort();
        }
        kvreport_detach(recorder, report);
    }
    kvreport_destroy(recorder);
    const char* name = DC_GetPropertyReadableName(report, "u16DelayTimeRemaining");
    const uint64_t named = name && std::strcmp(name, "Delay Time Remaining") == 0 ? 1 : 0;
    DC_DestroyDiagnosticReport(report);
    return named;
}

uint64_t report_drive_bitmap(PCDA cda, uint32_t index) {
    PDIAG_REPORT report = DC_CreateDiagnosticReport(cda);
    if (!report) return 0;
    // The first and last drive numbers and the one this row is given: each
    // row's device text reads that device's getters.
    uint8_t bitmap[48] = {};
    for (uint32_t k : {0u, 383u, index % 384}) bitmap[k / 8] = static_cast<uint8_t>(bitmap[k / 8] | 1u << (k % 8));
    _DIAG_PD_BITMAP_TABLE(report, "Drives", bitmap, sizeof bitmap, nullptr);
    const uint64_t described = std::strlen(report->scratch_device_text) > 0 ? 1 : 0;
    DC_DestroyDiagnosticReport(report);
    return described;
}

}  // namespace entry
