// Internal shapes shared by the report sections; not exported.
#pragma once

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

}  // namespace kv::diag

extern "C" {
// The fixed-width field as a terminated string of its letters and digits up to
// its first NUL; destination holds n + 1 bytes. Returns the destination.
char* __DC_BufferToString(char* destination, const void* field, uint32_t n);
// Decimal marketing size of a drive ("1.9 TB", "300 GB", "?") into an 8-byte text.
void _PhysicalDriveMarketingSizeString(uint64_t size, char* text);
}
