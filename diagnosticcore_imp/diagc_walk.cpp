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

using Section = void (*)(PDIAG_REPORT, uint16_t);

// Visits each number the enumerator returns (next(previous), 0xFFFF starting
// and ending), at most `most` of them: an enumerator over controller data that
// repeats itself still ends.
template <class Next, class Visit>
void each_number(Next next, uint32_t most, Visit visit) {
    uint16_t n = next(kWalkEnd);
    for (uint32_t i = 0; n != kWalkEnd && i < most; ++i, n = next(n)) visit(n);
}

// One device section: its start, then at once its end.
void section(PDIAG_REPORT r, Section start, Section end, uint16_t n) {
    start(r, n);
    end(r, n);
}

// One kind of physical device: its enumerators inside an enclosure and
// controller-wide, and its section.
struct DeviceKind {
    uint16_t (*in_enclosure)(PCDA, uint32_t, uint16_t);
    uint16_t (*controller_wide)(PCDA, uint16_t);
    Section start;
    Section end;
};

// In the order the enclosures and the controller report them.
constexpr DeviceKind kDeviceKinds[] = {
    {.in_enclosure = OV_EnumerateStorageEnclosurePhysicalDrives,
     .controller_wide = OV_EnumerateControllerPhysicalDrives,
     .start = _DC_StartPhysicalDriveDiagnosticReport,
     .end = _DC_EndPhysicalDriveDiagnosticReport},
    {.in_enclosure = OV_EnumerateStorageEnclosureSEPs,
     .controller_wide = OV_EnumerateControllerSEPs,
     .start = _DC_StartSEPDiagnosticReport,
     .end = _DC_EndSEPDiagnosticReport},
    {.in_enclosure = OV_EnumerateStorageEnclosureExpanders,
     .controller_wide = OV_EnumerateControllerExpanders,
     .start = _DC_StartExpanderDiagnosticReport,
     .end = _DC_EndExpanderDiagnosticReport},
};

void enclosure(PDIAG_REPORT r, uint16_t e, Reported& reported) {
    PCDA h = r->controller_handle;
    _DC_StartStorageEnclosureDiagnosticReport(r, e);
    for (const DeviceKind& kind : kDeviceKinds)
        each_number([&](uint16_t p) { return kind.in_enclosure(h, e, p); }, kMaxPhysicalDrivesSupported,
                    [&](uint16_t n) {
                        section(r, kind.start, kind.end, n);
                        reported.add(n);
                    });
    _DC_EndStorageEnclosureDiagnosticReport(r, e);
}

void remaining(PDIAG_REPORT r, const DeviceKind& kind, const Reported& reported) {
    PCDA h = r->controller_handle;
    each_number([&](uint16_t p) { return kind.controller_wide(h, p); }, kMaxPhysicalDrivesSupported,
                [&](uint16_t n) {
                    if (!reported.has(n)) section(r, kind.start, kind.end, n);
                });
}

}  // namespace

void walk(PDIAG_REPORT r) {
    PCDA h = r->controller_handle;
    Reported reported;
    _DC_StartControllerDiagnosticReport(r);
    each_number([&](uint16_t p) { return OV_EnumerateAllArrays(h, p); }, kMaxArraysSupported,
                [&](uint16_t a) { section(r, _DC_StartArrayDiagnosticReport, _DC_EndArrayDiagnosticReport, a); });
    each_number([&](uint16_t p) { return OV_EnumerateControllerLogicalDrives(h, p); }, kMaxLogicalDrivesSupported,
                [&](uint16_t ld) {
                    section(r, _DC_StartLogicalDriveDiagnosticReport, _DC_EndLogicalDriveDiagnosticReport, ld);
                });
    // The count may change while the walk runs: it is asked before every step.
    for (uint32_t i = 0; i < OV_GetControllerRemoteVolumeCount(h) && i < kMaxRemoteVolumesSupported; ++i)
        section(r, _DC_StartRemoteVolumeDiagnosticReport, _DC_EndRemoteVolumeDiagnosticReport,
                static_cast<uint16_t>(i));
    each_number([&](uint16_t p) { return OV_EnumerateControllerStorageEnclosures(h, p); },
                kMaxStorageEnclosuresSupported, [&](uint16_t e) { enclosure(r, e, reported); });
    for (const DeviceKind& kind : kDeviceKinds) remaining(r, kind, reported);
    _DC_EndControllerDiagnosticReport(r);
}

}  // namespace kv::diag
