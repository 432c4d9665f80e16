// The array section: its logical drives, messages and member drives. An array
// has no buffer of its own; its list of buffers holds two tables.
#include "diagc_sections.h"
#include "korvn_cda.h"

namespace {

using namespace kv::diag;

// Serves in both directions: passed as the previous number it starts an enumeration, and returned
// it says that no member is left. No member can therefore carry the number 0xFFFF.
constexpr uint16_t kWalkEnd = 0xFFFF;
constexpr uint32_t kLocationSize = 25;

// An integer table of a count with one row per member the enumerator returns.
template <class Row>
void member_table(PDIAG_REPORT r, const char* name, uint64_t count, uint16_t array,
                  uint16_t (*next)(PCDA, uint16_t, uint16_t), Row row) {
    // The count only goes into the opening and closing of the table. The rows come from the
    // enumerator alone, so if the two disagree, the table holds as many rows as the enumerator
    // returns.
    PCDA h = r->controller_handle;
    KV_DIAG_BLOCK(r->in_table, START_DIAG_INTEGER_TABLE(r, name, count, 2, nullptr),
                  END_DIAG_INTEGER_TABLE(r, name, count, 2, nullptr)) {
        // Each returned number is fed back to get the next one. For members 3 and 7 the calls pass
        // 0xFFFF, 3 and 7 and get 3, 7 and 0xFFFF, which makes two rows; an empty array gets
        // 0xFFFF at once and makes none.
        for (uint16_t n = next(h, array, kWalkEnd); n != kWalkEnd; n = next(h, array, n)) {
            KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) { row(n); }
        }
    }
}

void drive_table(PDIAG_REPORT r, const char* name, uint64_t count, uint16_t array,
                 uint16_t (*next)(PCDA, uint16_t, uint16_t)) {
    member_table(r, name, count, array, next, [r](uint16_t d) {
        // Zero-filled, so the cell shows an empty string if the call below writes nothing. The
        // buffer lives for one row only, and a pointer into it is dead once the lambda returns.
        char location[kLocationSize] = {};
        OV_GetPhysicalDriveLocation(r->controller_handle, d, 1, location, sizeof location);
        DIAG_TABLE_INTEGER(r, "Number", d, 2);
        DIAG_TABLE_STRG(r, "Location", location);
    });
}

// Array messages in their order: a condition over the status word s and the
// type t, the severity and the text.
struct ArrayMessage {
    // Gets all inputs, though a row uses only what it needs: most test s or t, while the redundant
    // path row ignores both and asks the controller through h and array.
    bool (*holds)(PCDA h, uint16_t array, uint32_t s, uint32_t t);
    uint8_t severity;
    const char* text;
};

// Without multipath support it answers false before any logical drive is queried. Otherwise it
// visits all logical drives of the array.
bool any_redundant_path_failed(PCDA h, uint16_t array) {
    if (!OV_ControllerSupportsMultiPath(h)) return false;
    bool failed = false;
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(h, array, kWalkEnd); ld != kWalkEnd;
         ld = OV_EnumerateArrayLogicalDrives(h, array, ld))
        failed = logical_drive_redundant_path_failed(h, ld) || failed;
    return failed;
}

// Rows are tested independently, and several can hold at once: s = 0x84 raises both the
// failed-array message (0x4) and the small-spare message (0x80). The type rows compare for
// equality, so at most one of them holds.
constexpr ArrayMessage kArrayMessages[] = {
    {.holds = [](PCDA, uint16_t, uint32_t s, uint32_t) { return (s & 0x4) != 0; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Array status: The array has failed."},
    {.holds = [](PCDA, uint16_t, uint32_t s, uint32_t) { return (s & 0x10) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "The array currently has a drive erase operation queued, running, stopped or completed on a logical or "
             "physical drive."},
    {.holds = [](PCDA, uint16_t, uint32_t s, uint32_t) { return (s & 0x200) != 0; },
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Array status: The array contains one logical drive that is undergoing offline rapid parity "
             "initialization. Some operations on this array will be unavailable until the rapid parity "
             "initialization process completes."},
    {.holds = [](PCDA, uint16_t, uint32_t s, uint32_t) { return (s & 0x80) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Array status: The array has a spare drive assigned which is smaller than the smallest data drive in "
             "the array. Some operations in the array will not be available."},
    {.holds = [](PCDA, uint16_t, uint32_t s, uint32_t) { return (s & 0x40) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Array status: The array contains at least one free space fragment before or between logical drives. "
             "This condition does not affect the reliability or performance of existing logical drives. However, "
             "some array and logical drive operations will be unavailable until the space is consolidate and "
             "reclaimed.  Run the Consolidate Array Free Space operation."},
    {.holds = [](PCDA h, uint16_t a, uint32_t, uint32_t) { return any_redundant_path_failed(h, a); },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Redundant Path Failure: Multi-domain path failure"},
    {.holds = [](PCDA, uint16_t, uint32_t, uint32_t t) { return t == 16; },
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Array status: This is the primary array in a split mirror backup set. Some operations on this array "
             "are not allowed"},
    {.holds = [](PCDA, uint16_t, uint32_t, uint32_t t) { return t == 32; },
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = "Array status: This is a split mirror backup array. Some operations on this array are not allowed."},
    {.holds = [](PCDA, uint16_t, uint32_t, uint32_t t) { return t == 64; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Array status: This is a split mirror backup array with a missing primary array. The array must be "
             "either activated or deleted."},
};

}  // namespace

namespace kv::diag {

// The request comes first because the record read below is filled from the status buffer. A
// logical drive number beyond the supported range answers false, which also keeps the index inside
// ld_record_list.
bool logical_drive_redundant_path_failed(PCDA h, uint16_t ld) {
    OV_RequestSenseLogicalDriveStatusBuffer(h, ld);
    if (!kv::cda_ok(h) || ld >= kMaxLogicalDrivesSupported) return false;
    return (h->ld_record_list[ld].status_summary.bRedundantCablingFlags & 0x2) != 0;
}

}  // namespace kv::diag

extern "C" {

// Status and type are read once, so all rows judge the same values. Rows that do not hold are
// passed on too, with 0 in place of 1.
void _DC_GenerateArrayDiagnosticMessagesReport(PDIAG_REPORT r, const _DC_device_descriptor* array) {
    PCDA h = r->controller_handle;
    const uint16_t a = array->device_number;
    const uint32_t s = OV_GetArrayStatusInfo(h, a);
    const uint32_t t = OV_GetArrayType(h, a);
    for (const ArrayMessage& m : kArrayMessages) _DIAG_MESG(r, array, m.holds(h, a, s, t) ? 1 : 0, m.severity, m.text);
}

// Leaves the device open on return, so that _DC_EndArrayDiagnosticReport can close it; the two
// calls must be paired with the same array number.
void _DC_StartArrayDiagnosticReport(PDIAG_REPORT r, uint16_t a) {
    PCDA h = r->controller_handle;
    const _DC_device_descriptor array{.device_type = DC_DEVICE_ARRAY, .device_number = a};
    start_device(r, DC_DEVICE_ARRAY, a);
    // Written directly under the device, before the messages and outside the list of structures
    // that holds the two drive tables.
    member_table(r, "Logical Drives", OV_GetArrayLogicalDriveCount(h, a), a, OV_EnumerateArrayLogicalDrives,
                 [r](uint16_t ld) { DIAG_TABLE_INTEGER(r, "Number", ld, 2); });
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {
        _DC_GenerateArrayDiagnosticMessagesReport(r, &array);
    }
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        // Two counts packed in one word: the low byte is the data drives, the next byte the
        // spares. 0x0206 gives 6 data drives and 2 spare drives; higher bits are masked off.
        const uint32_t counts = OV_GetArrayPhysicalDriveCounts(h, a);
        drive_table(r, "Data Drives", counts & 0xFF, a, OV_EnumerateArrayDataDrives);
        drive_table(r, "Spare Drives", counts >> 8 & 0xFF, a, OV_EnumerateArraySpareDrives);
    }
}

void _DC_EndArrayDiagnosticReport(PDIAG_REPORT r, uint16_t a) { end_device(r, DC_DEVICE_ARRAY, a); }

}  // extern "C"
