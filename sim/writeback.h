// Writes that change what the simulated controller reads back: a BMIC write of
// one of the pairs below becomes the stored answer of its read key, so a test
// can write through the library and read the result back through it.
#pragma once

#include <cstdint>

#include "sim.h"

namespace sim::writeback {

// Installs the pairs on the controller, in front of any handler it already
// has; writes are still journaled as before. The pairs:
//   0x63 (0, 0)                      -> read 0x64 (0, 0)      controller parameters
//   0xC0 (0, 0)                      -> read 0xC1 (0, 0)      cache configuration
//   0x83 (2, 0)                      -> read 0x83 (1, 0)      pending discovery configuration
//   0x51, 0x54, 0x5E (0, ld)         -> read 0x50 (0, ld)     logical-drive configuration
// Each write lays its bytes over the stored answer from byte 0 (the answer
// grows when the write is longer).
void install(Controller& controller);

}  // namespace sim::writeback
