// The simulated controller's logical-drive store: the configuration writes a
// host sends (create, modify, transform, delete, label, clear configuration)
// change what the controller answers afterwards, so that the arrays a host
// rebuilds after a commit are what it committed.
#pragma once

#include <cstdint>
#include <vector>

#include "sim.h"

namespace sim::ld_store {

// What a configuration reply of a logical drive that does not exist holds:
// the places of the extended maps, the drive count they cover, its length.
constexpr uint16_t kDriveMapAt = 300, kSpareMapAt = 348, kMaxDevices = 384;
constexpr uint32_t kFixedLength = 300;

// Installs the store on the controller in front of any handler it already
// has. Every logical-drive number without a configuration reply gets the
// empty one above; configuration replies already laid out keep their bytes
// and get the drive count of their maps when they lack it.
//   0x51, 0x54, 0x5E (0, ld): the bytes are laid over the drive's reply; a
//     drive with assigned drives (offset 10) is created or changed, and the
//     controller fills blocks on volume (74) and blocks per drive (78, 242)
//     from the size, strip and fault tolerance; one without is deleted.
//   0x57 (0, ld): the label (request bytes 4-67) becomes the identify reply's
//     label (offset 30, 64 bytes).
//   0x6E: every logical drive is deleted.
// A created drive gets a status reply (OK), an identify reply (block size,
// label, a unique id at 102 whose bytes are 0xA0 + ld, 1, 2, ...) and an entry
// in the logical LUN report; IDENTIFY_CONTROLLER's logical-unit count (154)
// follows the drives configured. A deleted drive loses all three.
void install(Controller& controller);

// The logical-drive numbers configured now, ascending.
std::vector<uint16_t> configured(const Controller& controller);

// The unique id the store gives a logical drive it creates.
Bytes unique_id(uint16_t ld);

}  // namespace sim::ld_store
