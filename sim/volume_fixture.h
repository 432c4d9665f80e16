// Logical drives and the arrays they form, laid out for one test: the drives
// and logical drives given, and nothing else the library would count (every
// other logical drive unconfigured, no enclosures, no non-disk devices). Every
// buffer is laid out from documented offsets, never from the library's
// structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "sim.h"

namespace sim::volumes {

// LOGICAL_DRIVE_CONFIG (BMIC 0x50, 652 bytes).
namespace config {
constexpr size_t kSize = 652;
constexpr size_t kSignature = 0, kDataDistributionMode = 6, kAssignedDrives = 10, kFaultToleranceMode = 12;
constexpr size_t kDrivesConsumed = 14, kBigBlocks = 16, kBlockSize = 24, kMoreUnitFlags = 26;
constexpr size_t kNumberOfParityGroups = 29, kDistribution = 50, kConfigurationFlags = 57;
constexpr size_t kOtherVolumeSignature = 58, kDataOffset = 66;
constexpr size_t kBlocksOnVolume = 74, kBlocksPerDrive = 78, kLogicalDriveProperty = 87;
constexpr size_t kExtendedBlocksPerDrive = 242, kOffsetToDriveMap = 250, kOffsetToSpareMap = 252;
constexpr size_t kTotalStructureLength = 256, kLUCacheBits = 268, kLUCacheOtherUnitNumber = 271;
constexpr size_t kLUCacheCachingAlgorithm = 273, kLUCacheWritePolicy = 274;
constexpr uint16_t kDriveMapAt = 300, kSpareMapAt = 348;  // where this fixture puts the maps
}  // namespace config

// LOGICAL_DRIVE_STATUS (BMIC 0x12, 3,265 bytes).
namespace status {
constexpr size_t kSize = 3265;
constexpr size_t kUnitStatus = 0, kMissingDriveCount = 5, kBlocksLeftToRecover = 421, kBigBlocksLeftToRecover = 988;
constexpr size_t kOffsetToFailureMap = 1004, kOffsetToReplacementMap = 1006, kOffsetToActiveSpareMap = 1008;
constexpr size_t kOffsetToRebuildPercentage = 1016, kMaximumPhysicalDevicesSupported = 1018;
constexpr size_t kTotalStructureLength = 1020;
constexpr uint16_t kFailureMapAt = 2000, kReplacementMapAt = 2048, kActiveSpareMapAt = 2096, kPercentAt = 2144;
}  // namespace status

// IDENTIFY_LOGICAL_DRIVE (BMIC 0x10, 118 bytes).
namespace ld_identify {
constexpr size_t kSize = 118;
constexpr size_t kBlockSize = 0, kMaxCylinders = 6, kMaxHeads = 8, kSectorsPerTrack = 20, kVolumeLabel = 30;
constexpr size_t kPage83Identifier = 102;
}  // namespace ld_identify

// SURFACE_STATUS (BMIC 0x70, 6,904 bytes).
namespace surface {
constexpr size_t kSize = 6904;
constexpr size_t kCurrentVolume = 1390, kInitializationPercent = 1392, kOffsetToStatus = 1394;
constexpr size_t kFixedStructureLength = 1430, kOffsetToInitializationPercent = 1442;
constexpr uint32_t kStatusAt = 3000, kPercentAt = 3200;  // where this fixture puts the tables
}  // namespace surface

// MIRROR_DRIVE_PAIR_INFO (BMIC 0x5D, 1,292 bytes fixed).
namespace mirror {
constexpr size_t kSize = 1292;
constexpr size_t kOffsetToExtendedTable = 512, kMaximumPhysicalDevicesSupported = 514, kTotalStructureLength = 516;
}  // namespace mirror

// LU_CACHE_STATS (sub-command 1) and LU_CACHE_SENSE (sub-command 0) of BMIC 0xC1.
namespace lu_stats {
constexpr size_t kSize = 112;
constexpr size_t kValidDataLength = 0, kCacheState = 3;
constexpr size_t kReadHits = 8, kReadDoLoad = 16, kReadLoading = 24, kReadSkip = 32;
constexpr size_t kWriteHits = 40, kWriteDoLoad = 48, kWriteLoading = 56, kWriteSkip = 64;
constexpr size_t kReadTotal = 76, kWriteTotal = 84, kReadLocked = 92, kWriteLocked = 100;
}  // namespace lu_stats
namespace lu_sense {
constexpr size_t kSize = 512;
constexpr size_t kCacheLineSizeBlocks = 7, kRequestedWritePolicy = 13;
}  // namespace lu_sense

// CONTROLLER_PARAMETERS boot volumes and IDENTIFY_CONTROLLER's flag for them.
constexpr size_t kPrimaryBootLun = 156, kSecondaryBootLun = 172;
constexpr uint32_t kBootVolumeSupported = 1u << 28;  // dwYetMoreControllerFlags

// PHYSICAL_DRIVE_STATUS fields this fixture sets.
namespace drive {
constexpr size_t kSize = 3072;
constexpr size_t kBlockSize = 2, kTotalBlocks = 4, kReservedBlocks = 8, kDeviceFlags = 103, kRPM = 116;
constexpr size_t kDeviceType = 120, kBigTotalBlocks = 122, kExtraDeviceFlags = 1222;
constexpr size_t kLogicalBlocksPerPhysicalBlock = 1795;
constexpr uint8_t kSATA = 1, kSAS = 2, kNVMe = 9;
}  // namespace drive

struct Drive {
    uint16_t number;
    uint8_t type = drive::kSAS;
    uint32_t blocks = 1000000;
    uint32_t reserved = 0;
    bool solid_state = false;  // else rotating
    uint8_t device_flags = 0x01;
    uint8_t physical_block_exponent = 0;
    uint16_t block_size = 512;
};

struct LogicalDrive {
    uint16_t number;
    std::vector<uint16_t> drives;
    std::vector<uint16_t> spares = {};
    uint16_t fault_tolerance = 0;
    uint8_t distribution_mode = 0;
    uint16_t consumed = 0;
    uint8_t parity_groups = 0;
    uint16_t strip = 128;
    uint32_t offset = 0;
    uint32_t blocks_per_drive = 1000;
    uint32_t blocks_on_volume = 0;  // 0: blocks per drive times the drives
    uint8_t unit_status = 0;
    uint32_t signature = 0;  // 0: one of its own
    uint32_t other_signature = 0;
    std::string label = "";
    uint16_t block_size = 512;
};

struct Layout {
    std::vector<Drive> drives;
    std::vector<LogicalDrive> logical_drives;
};

// Lays the layout out on the controller; IDENTIFY_CONTROLLER then names 64
// logical drives, 384 drives and the layout's logical-drive count.
void lay_out(Controller& c, const Layout& layout);

// Buffers by key.
Buffer& config_of(Target& t, uint16_t ld);
Buffer& status_of(Target& t, uint16_t ld);
Buffer& identify_of(Target& t, uint16_t ld);
Buffer& drive_of(Target& t, uint16_t pd);
Buffer& mirror_pairs_of(Target& t, uint16_t ld);
Buffer& lu_stats_of(Target& t, uint16_t ld);
Buffer& lu_sense_of(Target& t, uint16_t ld);

// Sets bit n mod 8 of byte at + n / 8 for each number.
void set_bits(Buffer& b, size_t at, const std::vector<uint16_t>& numbers);

}  // namespace sim::volumes
