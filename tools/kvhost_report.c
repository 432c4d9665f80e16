/* The report command: the controller's diagnostic report written as the
 * library calls the recorder, with the nesting violations it found. */
#include "diagcore.h"
#include "kvhost.h"
#include "kvreport.h"

/* Streams the diagnostic report through a recorder into the sink, then lists the nesting
   violations the recorder counted. The recorder must be attached and given its stream before the
   report is generated, and finished before kv_end closes the member. */
void kvhost_report(kv_out *out, const kvhost_controller *c) {
    PDIAG_REPORT report = DC_CreateDiagnosticReport(c->cda);
    kvreport *recorder = kvreport_create();
    if (!report || !recorder || !kvreport_attach(recorder, report)) {
        const kv_field failed[] = {KV_F_TEXT("Report", "report", "out of memory")};
        kv_fields(out, failed, KV_COUNT(failed));
    } else {
        const kv_stream stream = kv_begin_stream(out, "Report", "report");
        kvreport_stream(recorder, stream.json, stream.stream, stream.depth);
        DC_GenerateDiagnosticReport(report);
        kvreport_finish(recorder);
        kv_end(out);
        size_t count = kvreport_violation_count(recorder);
        const char *texts[64];
        size_t shown = count < 64 ? count : 64;
        for (size_t i = 0; i < shown; ++i) texts[i] = kvreport_violation(recorder, i);
        /* Comes after kv_end, so the violations stand beside the report and not inside its array.
           At most 64 are listed. */
        const kv_field violations[] = {KV_F_TEXTS("Nesting violations", "nesting_violations", texts, shown)};
        kv_fields(out, violations, KV_COUNT(violations));
        kvreport_detach(recorder, report);
    }
    kvreport_destroy(recorder);
    DC_DestroyDiagnosticReport(report);
}
