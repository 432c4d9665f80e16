// The report walk: the controller section holding every device of the
// controller, each device reported once.
#include "diagc_sections.h"
#include "korvn_buffers.h"

namespace kv::diag {
namespace {

constexpr uint16_t kWalkEnd = 0xFFFF;

// The physical devices reported inside an enclosure, for all enclosures
// together: drives, SEPs and expanders share one numbering. Numbers beyond the
// set are never recorded; the controller-wide passes below never return them.
class Reported {
public:
    void add(uint16_t device) {
        if (device < kMaxPhysicalDrivesSupported) words_[device / 64] |= uint64_t{1} << (device % 64);
    }
    bool has(uint16_t device) const {
        return device < kMaxPhysicalDrivesSupported && (words_[device / 64] >> (device % 64) & 1) != 0;
    }

private:
    uint64_t words_[kMaxPhysicalDrivesSupported / 64] = {};
};

using Enumerate = uint16_t (*)(PCDA, uint16_t);
using Section = void (*)(PDIAG_REPORT, uint16_t);

// One kind of physical device: its controller-wide enumerator and its section.
struct DeviceKind {
    Enumerate controller_wide;
    Section start;
    Section end;
};

constexpr DeviceKind kDrives{
    .controller_wide = OV_EnumerateControllerPhysicalDrives,
    .start = _DC_StartPhysicalDriveDiagnosticReport,
    .end = _DC_EndPhysicalDriveDiagnosticReport,
};
constexpr DeviceKind kSEPs{
    .controller_wide = OV_EnumerateControllerSEPs,
    .start = _DC_StartSEPDiagnosticReport,
    .end = _DC_EndSEPDiagnosticReport,
};

void each(PDIAG_REPORT r, Enumerate next, Section start, Section end) {
    PCDA h = r->controller_handle;
    for (uint16_t n = next(h, kWalkEnd); n != kWalkEnd; n = next(h, n)) {
        start(r, n);
        end(r, n);
    }
}

void remaining(PDIAG_REPORT r, const DeviceKind& kind, const Reported& reported) {
    PCDA h = r->controller_handle;
    for (uint16_t n = kind.controller_wide(h, kWalkEnd); n != kWalkEnd; n = kind.controller_wide(h, n)) {
        if (reported.has(n)) continue;
        kind.start(r, n);
        kind.end(r, n);
    }
}

}  // namespace

void walk(PDIAG_REPORT r) {
    PCDA h = r->controller_handle;
    Reported reported;
    _DC_StartControllerDiagnosticReport(r);
    each(r, OV_EnumerateAllArrays, _DC_StartArrayDiagnosticReport, _DC_EndArrayDiagnosticReport);
    each(r, OV_EnumerateControllerLogicalDrives, _DC_StartLogicalDriveDiagnosticReport,
         _DC_EndLogicalDriveDiagnosticReport);
    // The count may change while the walk runs: it is asked before every step.
    for (uint32_t i = 0; i < OV_GetControllerRemoteVolumeCount(h) && i < kWalkEnd; ++i) {
        _DC_StartRemoteVolumeDiagnosticReport(r, static_cast<uint16_t>(i));
        _DC_EndRemoteVolumeDiagnosticReport(r, static_cast<uint16_t>(i));
    }
    for (uint16_t e = OV_EnumerateControllerStorageEnclosures(h, kWalkEnd); e != kWalkEnd;
         e = OV_EnumerateControllerStorageEnclosures(h, e)) {
        _DC_StartStorageEnclosureDiagnosticReport(r, e);
        _DC_EndStorageEnclosureDiagnosticReport(r, e);
    }
    remaining(r, kDrives, reported);
    remaining(r, kSEPs, reported);
    _DC_EndControllerDiagnosticReport(r);
}

}  // namespace kv::diag
