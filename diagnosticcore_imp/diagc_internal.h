// Internal shapes shared by the report sections; not exported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diagcore.h"
#include "kv_base.h"

// A block of one nesting level: the opener sets the word to 1, the body runs
// once, the closer sets it back to 0. The body must not break or return, or the
// closer is skipped.
#define KV_DIAG_BLOCK(word, opener, closer) for ((word) = (opener); (word); (word) = (closer))

namespace kv::diag {

// Device sections, lists of buffers and lists of child devices have no emitter
// of their own: these call their handlers. Openers return 1, closers 0.
uint32_t start_device(PDIAG_REPORT report, uint8_t type, uint16_t number);
uint32_t end_device(PDIAG_REPORT report, uint8_t type, uint16_t number);
uint32_t start_structures(PDIAG_REPORT report);
uint32_t end_structures(PDIAG_REPORT report);
uint32_t start_device_structures(PDIAG_REPORT report);
uint32_t end_device_structures(PDIAG_REPORT report);

// Status texts of status rows.
enum class Status : uint8_t { kInformational, kWarning, kCritical, kError };
const char* status_text(Status status);

// One line naming physical device k (kind, size, interface, location), built
// in the report's scratch_device_text.
const char* device_text(PDIAG_REPORT report, uint16_t k);

// The readable names a report has made, each stored once (diagc_names.cpp).
struct NameTable {
    struct Slot {
        uint32_t hash;
        uint32_t at;  // of the entry in `text`; 0 for an empty slot
    };
    // The entry last found for a name passed at this address.
    struct Front {
        const char* name;
        uint32_t at;
    };
    static constexpr uint32_t kFront = 1024;  // a power of two
    Front* front;
    Slot* slots;
    uint32_t capacity;  // slots, a power of two
    uint32_t used;
    char* text;
    uint32_t text_used;
    uint32_t text_capacity;
};

// What DC_CreateDiagnosticReport allocates: the host's report and the state
// the component keeps for it (it keeps none of its own).
struct ReportObject {
    DIAG_REPORT report;
    NameTable names;
};
static_assert(offsetof(ReportObject, report) == 0);

inline NameTable& names_of(PDIAG_REPORT report) { return reinterpret_cast<ReportObject*>(report)->names; }
// Frees what the table holds; the report may go on making names.
void release_names(PDIAG_REPORT report);

}  // namespace kv::diag

extern "C" {
// The fixed-width field as a terminated string of its letters and digits up to
// its first NUL; destination holds n + 1 bytes. Returns the destination.
char* __DC_BufferToString(char* destination, const void* field, uint32_t n);
// Decimal marketing size of a drive ("1.9 TB", "300 GB", "?") into an 8-byte text.
void _PhysicalDriveMarketingSizeString(uint64_t size, char* text);
}
