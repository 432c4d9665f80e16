// The controller's list of managed NVMe drives as batch writes change it.
#pragma once

#include "sim.h"

namespace sim::managed_nvme {

// Wire offsets of the list (BMIC 0x48 read, address 1) and of a batch (0x48
// write, address 1 add, 2 remove): u32 bytes that follow, the count at 7,
// entries of 20 bytes from 8 (segment u16 at 0, bus 2, device 3, function 4,
// slot label 8 bytes at 12).
constexpr size_t kCount = 7, kEntries = 8, kEntrySize = 20;
constexpr size_t kSegment = 0, kBus = 2, kDevice = 3, kFunction = 4, kSlotLabel = 12;
constexpr uint32_t kAdd = 1, kRemove = 2;
// IDENTIFY_CONTROLLER's reboot reasons and the bit a change sets there.
constexpr size_t kRebootReason = 527;
constexpr uint32_t kRebootBit = 1u << 16;

// In front of any handler the controller has: a well-formed batch adds its
// entries to the list (or takes the entries at its locations off) and sets the
// reboot reason; the write is journaled as any other. A malformed batch
// (length or count disagreeing with the bytes sent) is refused with CHECK
// CONDITION and changes nothing.
void install(Controller& controller);

}  // namespace sim::managed_nvme
