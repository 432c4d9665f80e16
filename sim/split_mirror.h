// Mirror pairs and split-mirror writes of the simulated controller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim.h"

namespace sim::split_mirror {

// MIRROR_DRIVE_PAIR_INFO (BMIC 0x5D, index ld): a u16 per drive from 0 (256
// entries), the offset of the extended copy at 512, the drive count at 514
// and the whole length at 516. The model puts the extended copy right after
// the fixed part.
namespace pairs {
constexpr size_t kFixedSize = 1292, kOffsetToExtended = 512, kCount = 514, kTotalLength = 516;
constexpr uint16_t kDrives = 384, kNone = 0xFFFF;
}  // namespace pairs

// LOGICAL_DRIVE_CONFIG fields the split and the join carry.
namespace ldf {
constexpr size_t kSignature = 0, kAssignedDrives = 10, kBreakUpFlags = 56, kOtherVolumeSignature = 58;
constexpr size_t kBIOSDisable = 73, kBigDriveMap = 98, kOtherVolumeDrive = 232, kOffsetToDriveMap = 250;
constexpr size_t kMaxDevices = 260;
constexpr uint8_t kSplit = 1, kJoinKeepPrimary = 2, kJoinKeepBackup = 14;
}  // namespace ldf

// Installs the model in front of the controller's handlers; the logical-drive
// store (ld_store::install) must be installed first. Then:
// - a read of 0x5D for a configured logical drive answers its pairs: a two-way
//   mirror of n drives (fault tolerance 2) pairs its i-th drive with its
//   (i + n/2)-th, a three-way one (6) puts drives 3g to 3g+2 in group g;
//   every other entry is 0xFFFF;
// - a 0x5E write with break-up flags 1 splits: the written drives stay with
//   the logical drive, and the drive number at 232 becomes the backup with
//   the other drives, the signature written at 58 and the original's
//   signature as its other signature, hidden as the write says; the original
//   keeps its own hidden flag;
// - a 0x5E write with break-up flags 2 or 14 joins: the drive number at 232
//   (the other half) is deleted.
void install(Controller& controller);

}  // namespace sim::split_mirror
