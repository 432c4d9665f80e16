// A whole configuration of the simulated controller: logical drives with their
// configuration, identify and status buffers, physical drives with identify
// replies per LUN, an enclosure with SEP and UBM data, remote volumes and the
// encryption and managed-SED pages. Every buffer is laid out from documented
// offsets, never from the library's structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "fixture.h"
#include "sim.h"

namespace sim::config {

// The command codes and IDENTIFY_CONTROLLER's offsets are those of fixture.h.

// PHYSICAL_DRIVE_STATUS (BMIC 0x15, 3,072 bytes).
namespace pd {
constexpr size_t kSize = 3072;
constexpr size_t kBlockSize = 2, kTotalBlocks = 4, kReservedBlocks = 8, kDriveModel = 12;
constexpr size_t kSerialNumber = 52, kFirmwareRevision = 92, kDeviceFlags = 103, kEvenMoreDeviceFlags = 107;
constexpr size_t kPhysicalPort = 112, kPhysicalBox = 114, kRPM = 116, kDeviceType = 120, kBigTotalBlocks = 122;
constexpr size_t kWWID = 142, kPHYCount = 194, kConnectedDeviceType = 196;
constexpr size_t kBoxIndex = 1220, kTRQSupport = 1221, kExtraDeviceFlags = 1222, kLogicalLinkRate = 1224;
constexpr size_t kPhyToPhyMap = 1480, kActivePathNumber = 1738, kMultiLUNCount = 1763;
constexpr size_t kLogicalBlocksPerPhysicalBlock = 1795, kSanitizeEraseSupport = 1866;
constexpr size_t kMiscDriveFlags = 1932, kConnectorMode = 1946, kConnectorInfo = 1947, kLongConnectorName = 1951;
constexpr size_t kDeviceUniqueID = 2015, kMaxLinkRate = 2031, kPhysicalLinkRate = 2287;
constexpr size_t kLongBoxConnectorName = 2543, kSanitizePolicy = 2552, kDriveFeatureFlags = 2554;
constexpr size_t kFullLengthModel = 2560, kOEMID = 2608, kFormFactor = 2609, kSlotLabel = 2625;
constexpr uint8_t kPhyToPhySupported = 0x10;  // bEvenMoreDeviceFlags bit 4
// Identity, location, paths, wear and PCIe fields.
constexpr size_t kDriveStamped = 101, kLastFailureReason = 102, kMoreDeviceFlags = 104, kYetMoreDeviceFlags = 106;
constexpr size_t kPhysicalBay = 115, kControllerPHYMap = 162;
constexpr size_t kRedundantPathPresentMap = 1736, kRedundantPathFailureMap = 1737, kMultiPathPort = 1739;
constexpr size_t kMultiPathBox = 1755, kMinimumGoodFirmwareRevision = 1764;
constexpr size_t kCurrentTemperature = 1792, kTemperatureThreshold = 1793, kMaximumTemperature = 1794;
constexpr size_t kPowerOnHours = 1858, kPercentEnduranceUsed = 1860;
constexpr size_t kQuellinAuthentication = 1863, kQuellinApplicationVersion = 1864;
constexpr size_t kActivePathMap = 2551, kConnectorMap = 2553;
constexpr size_t kPCIVendorID = 2610, kPCISSVendorID = 2612, kPCIeSegment = 2620, kPCIeBus = 2622;
constexpr size_t kPCIeDevice = 2623, kPCIeFunction = 2624;
}  // namespace pd

// Identity fields of IDENTIFY_CONTROLLER and SUBSYSTEM_PARAMETERS.
namespace identity {
constexpr size_t kShortROMFirmwareRev = 9, kMarketingRevision = 40, kTotalAvailableMemorySize = 143;
constexpr size_t kPCISlot = 189, kFirmwareBuildNumber = 190, kVendorID = 200, kProductID = 208;
constexpr size_t kFirmwareCompileTimeStamp = 244, kPCIEWidth = 291, kFamilyID = 389, kExtendedPCISlot = 453;
constexpr size_t kPendingFirmwareVersion = 455, kMarketingRevisionMinor = 556;
constexpr size_t kControllerSerialNumber = 44;  // in SUBSYSTEM_PARAMETERS
}  // namespace identity

// SENSE_NVME_SMART_DATA (BMIC 0xAA, address drive << 24): two log pages.
namespace smart {
constexpr size_t kSize = 1024;
constexpr size_t kCriticalWarning = 0, kCompositeTemperature = 1, kAvailableSpare = 3, kPercentageUsed = 5;
// Byte i of a reply whose every byte differs from its neighbours, and fields
// at different places differ, so that a misplaced copy shows.
constexpr uint8_t pattern(size_t i) { return static_cast<uint8_t>(i * 37 + (i >> 8) * 101 + 11); }
// The drive's reply, laid out with the pattern.
Buffer& lay_out_pattern(Target& t, uint16_t pd);
}  // namespace smart

// LOGICAL_DRIVE_CONFIG (652 bytes).
namespace ldc {
constexpr size_t kSize = 652;
constexpr size_t kSignature = 0, kAssignedDrives = 10, kFaultToleranceMode = 12, kBigBlocks = 16, kBlockSize = 24;
constexpr size_t kDistribution = 50;  // the strip, in blocks
constexpr size_t kOtherVolumeSignature = 58, kDataOffset = 66, kBlocksOnVolume = 74, kBlocksPerDrive = 78;
constexpr size_t kConfigModMajorVer = 82, kExtendedOffsetToData = 234, kExtendedBlocksPerDrive = 242;
constexpr size_t kTotalStructureLength = 256, kLUCacheBits = 268, kLUCacheOtherUnitNumber = 271;
constexpr size_t kMoreUnitFlags = 26, kLogicalDriveProperty = 87, kOffsetToDriveMap = 250, kOffsetToSpareMap = 252;
}  // namespace ldc

// LOGICAL_DRIVE_STATUS (BMIC 0x12, 3,265 bytes fixed).
namespace lds {
constexpr size_t kSize = 3265;
constexpr size_t kUnitStatus = 0, kMissingDriveCount = 5, kBlocksLeftToRecover = 421, kBigReplacementMap = 811;
constexpr size_t kOffsetToFailureMap = 1004, kOffsetToReplacementMap = 1006, kOffsetToActiveSpareMap = 1008;
constexpr size_t kOffsetToRebuildPercentage = 1016, kMaximumPhysicalDevicesSupported = 1018;
constexpr size_t kTotalStructureLength = 1020, kEncryptionFlags = 1026, kFixedStructureLength = 1044;
constexpr size_t kAdditionalEncryptionFlags = 1051, kManagedSEDVolumeFlags = 1056;
}  // namespace lds

// SENSE_BUS_PARAMETERS (BMIC 0x65, 1,589 bytes).
namespace bus {
constexpr size_t kSize = 1589;
constexpr size_t kInquiryValid = 36, kPhysicalBox = 105, kBigInstalledMap = 216, kBayCount = 266;
constexpr size_t kExpanderCount = 267, kChassisSerial = 268, kSEPCount = 324, kSEPDeviceTypes = 325;
constexpr size_t kSEPDeviceNumbers = 341, kExpanderDeviceNumbers = 373, kOffsetToExtendedInstalledMap = 405;
constexpr size_t kTotalStructureLength = 412, kMaximumPhysicalDevicesSupported = 418;
constexpr size_t kFixedStructureLength = 482, kLongConnectorName = 1210, kUBMBackplaneInfo = 1276;
constexpr size_t kOffsetToBayBitmap = 1349, kSizeofBayBitmap = 1351;
constexpr size_t kAlarmStructure = 107, kAlarmStructureSize = 21, kConnectionFlags = 128;
constexpr size_t kRedundantPathPresentMap = 423, kRedundantPathFailureMap = 424, kActivePathNumber = 425;
constexpr size_t kMultiPathPort = 426, kMultiPathBox = 442, kActivePathMap = 1274, kConnectorMap = 1275;
// UBM_BACKPLANE_INFO at kUBMBackplaneInfo.
constexpr size_t kUBMVersionMajor = 0, kUBMVersionMinor = 1, kUBMPCIVendorID = 2, kUBMManagerDeviceCode = 4;
constexpr size_t kUBMPartNumber = 8, kUBMProductString = 40, kUBMProgrammingCapabilities = 72;
constexpr size_t kOffsetToElementTypeModules = 416;
// Where the fixture puts the maps and the module block a reply carries.
constexpr size_t kExtendedMapAt = 1400, kBayBitmapAt = 1520, kModulesAt = 1450;
}  // namespace bus

// One storage enclosure as its SENSE_BUS_PARAMETERS reply describes it.
struct Path {
    uint8_t bit;  // 0-7
    const char* port = "1I";
    uint8_t box = 1;
    const char* long_name = "";  // 8 characters at most
    bool present = true, failed = false, active = false, connector = false;
};
struct UBMBackplane {
    uint8_t major, minor;
    uint16_t pci_vendor;
    uint32_t manager_device_code;
    std::string part_number, product;  // 32 bytes each, blank padded
};
struct Enclosure {
    std::string vendor = "KVSIM", product = "ENCLOSURE";  // inquiry bytes 8 and 16
    bool inquiry_valid = true;
    uint8_t box = 1;
    std::string serial;
    uint16_t connection_flags = 0;
    std::vector<uint8_t> alarms;  // the alarm structure's bytes from its start: status, temperature, valid bits, ...
    uint8_t bays = 0;
    std::vector<uint16_t> installed;  // set in the 128-bit map (below 128) and the extended map
    bool extended_map = true;
    uint16_t max_devices = 384;
    std::vector<uint8_t> bay_bitmap;  // bay numbers; none: no bay bitmap
    uint32_t fixed_length = 1500;     // dwFixedStructureLength
    std::vector<uint16_t> seps;       // wSEPDeviceNumbers from entry 0
    uint8_t sep_count = 0;            // bSEPCount
    uint8_t sep_type = 0;             // first bSEPDeviceTypes byte
    std::vector<uint16_t> expanders;
    uint8_t expander_count = 0;
    uint8_t active_path = 0;
    std::vector<Path> paths;
    // The module block: fan and power-supply status bytes (low two bits 0 OK,
    // 1 degraded, 2 failed, 3 missing); none of either: no block.
    std::vector<uint8_t> fans, power_supplies;
    UBMBackplane ubm{};
};
Buffer& lay_out_enclosure(Target& t, uint32_t number, const Enclosure& e);

// One backplane entry of a SEP's UBM reply (BMIC 0x5C), at its documented offsets.
struct UBMEntry {
    uint8_t major, minor;
    uint16_t pci_vendor;
    uint32_t manager_device_code;
    std::string product, part_number;  // 40 and 32 bytes
    uint8_t flash_status;
    uint8_t byte_3 = 0;
};
constexpr size_t kSEPUBMEntrySize = 117;
// The reply: header (entry count, page length), then the entries of `entry_size` bytes each.
Buffer sep_ubm_reply(std::initializer_list<UBMEntry> entries, size_t entry_size = kSEPUBMEntrySize);

// Keys of the replies.
Buffer& pd_identify(Target& t, uint16_t pd, uint8_t lun = 0);
Buffer& ld_config(Target& t, uint16_t ld);
Buffer& ld_original_config(Target& t, uint16_t ld);
Buffer& ld_identify(Target& t, uint16_t ld);
Buffer& bus_parameters(Target& t, uint32_t enclosure);
Buffer& encryption_page(Target& t, uint32_t page);
Buffer& managed_sed_page(Target& t, uint32_t page, uint16_t index = 0);

// One drive's LUN-0 reply: type, serial, sizes.
Buffer& lay_out_drive(Target& t, uint16_t number, uint8_t type, const std::string& serial, uint32_t total,
                      uint32_t reserved, uint16_t block_size = 512);

// The feature pages of the default server's first controller, and of the
// same controller as a host program finds it on first use (the extended drive
// maps and predictive spare activation on, see Model::ensure_configured).
fixture::FeaturePages server_feature_pages();
fixture::FeaturePages first_use_feature_pages();
// The feature pages of the default controller plus every gate the records and
// the encryption loaders consult: encryption with feature breakout and UEFI
// key management, managed SEDs, SPDM certificates, UBM information, drive form
// factors, 2 TB drives, full-length models and boot connectors.
fixture::FeaturePages configuration_feature_pages();

// What the whole configuration holds, for the tests to compare with.
namespace whole {
constexpr uint64_t kBigDriveBlocks = 0x200000000ull;  // drive 1: dwTotalBlocks saturated
constexpr uint32_t kLD0Signature = 0x11110000, kLD1Signature = 0x22220000;
constexpr uint64_t kLD0Blocks = 0x180000000ull;
constexpr uint16_t kMultiLunDrive = 2;
constexpr uint8_t kMultiLunCount = 3;
constexpr uint16_t kHighDrive = 300;
constexpr uint16_t kUBMSep = 380;
constexpr uint8_t kUBMEntries = 2;
constexpr uint16_t kUBMEntrySize = 118;
}  // namespace whole

// The default configuration (load_default lays it out): a server whose first
// controller (family 9, feature pages) holds one enclosure of 12 bays behind
// connector 1I with a SEP and an expander, SAS disks, SATA solid-state drives,
// a two-LUN drive, an NVMe drive with SMART data and a PCIe location, and
// drive 300; a second controller of family 4 without feature pages holds two
// SATA disks. Tests that need particular values build them explicitly.
namespace server {
constexpr uint8_t kBox = 1, kBays = 12;
constexpr uint16_t kSep = 380, kExpander = 381;
constexpr uint32_t kNonDiskMapAt = 800;  // in IDENTIFY_CONTROLLER
struct Drive {
    uint16_t number;
    uint8_t type;  // bDeviceType: 1 SATA, 2 SAS, 9 NVMe
    uint8_t bay;
    const char* model;  // 8 characters of vendor, then the product
    const char* serial;
    uint32_t rpm;  // 1: solid state
    uint32_t blocks;
};
// In bay order; drive 300 sits in the last bay.
constexpr Drive kDrives[] = {
    {0, 2, 1, "KVSIM   SAS-HDD-1200", "KV0000SAS", 10000, 2344225968u},
    {1, 2, 2, "KVSIM   SAS-HDD-1200", "KV0001SAS", 10000, 2344225968u},
    {2, 2, 3, "KVSIM   SAS-HDD-1200", "KV0002SAS", 10000, 2344225968u},
    {3, 2, 4, "KVSIM   SAS-HDD-1200", "KV0003SAS", 10000, 2344225968u},
    {4, 1, 5, "KVSIM   SATA-SSD-960", "KV0004SSD", 1, 1875385008u},
    {5, 1, 6, "KVSIM   SATA-SSD-960", "KV0005SSD", 1, 1875385008u},
    {6, 2, 7, "KVSIM   SAS-DUAL-LUN", "KV0006LUN", 7200, 1000215216u},
    {7, 9, 8, "KVSIM   NVME-1600", "KV0007NVM", 0, 3125627568u},
    {300, 2, 12, "KVSIM   SAS-HDD-1200", "KV0300SAS", 10000, 2344225968u},
};
constexpr uint16_t kMultiLunDrive = 6, kNVMeDrive = 7, kHighDrive = 300;
constexpr uint32_t kSecondLunBlocks = 500107608u;
// The NVMe drive's PCIe location and vendor.
constexpr uint16_t kNVMeSegment = 0, kNVMeVendor = 0x1D0F, kNVMeSubsystemVendor = 0x1D0F;
constexpr uint8_t kNVMeBus = 0x41, kNVMeDevice = 0, kNVMeFunction = 0;
// The second controller.
constexpr uint8_t kSecondPcieEid = 0x0B, kSecondI2cEid = 0x1B, kSecondUuidSeed = 0x60;
constexpr uint32_t kSecondPhysAddr = 0x0400;
constexpr uint16_t kSecondDrives[] = {0, 1};
}  // namespace server
// Lays the default server out on the model's first controller and adds the second.
void lay_out_server(Model& m);
// Takes the server's drives, enclosure and device maps off a controller (its
// report entries stay), for tests that lay out the devices they need.
void without_server_devices(Controller& c);

// Lays out the whole configuration on top of the default one.
void lay_out_configuration(Controller& c);

// A small RAID configuration on top of the default one, which is also what a
// host program finds on first use: logical drives 0 and 1 share drives 0 and
// 1 (logical drive 1 first on the drives), logical drive 3 holds drive 2 with
// drive 3 as its dedicated spare, drive 300 is unassigned and logical drive 2
// is free.
namespace arrays {
constexpr uint16_t kLogicalDrives = 3;  // configured: 0, 1 and 3
constexpr uint16_t kSharedLD = 0, kFirstLD = 1, kSingleLD = 3, kFreeLD = 2;
constexpr uint32_t kSharedOffset = 500000, kFirstOffset = 0, kBlocksPerDrive = 400000;
constexpr uint16_t kSpare = 3, kUnassigned = 300;
constexpr uint32_t kDriveBlocks = 1000000;
constexpr size_t kPresentMapAt = 700;                                                         // in IDENTIFY_CONTROLLER
constexpr uint16_t kDriveMapAt = 300, kSpareMapAt = 348;                                      // in LOGICAL_DRIVE_CONFIG
constexpr uint16_t kFailureMapAt = 2000, kReplacementMapAt = 2048, kActiveSpareMapAt = 2096;  // in the status
}  // namespace arrays
void lay_out_arrays(Controller& c);
// Grows the default controller to `drives` physical drives (at most 384),
// each present and in the physical report, from drive number 0 upwards.
void lay_out_more_drives(Controller& c, uint16_t drives);
// One logical drive on the drives given (a RAID 1 of two, else RAID 0), its
// spares, data offset and blocks per drive; the status reports it OK.
void lay_out_logical_drive(Controller& c, uint16_t ld, std::initializer_list<uint16_t> drives, uint32_t offset,
                           uint32_t blocks_per_drive, std::initializer_list<uint16_t> spares = {});
// Marks a drive present in IDENTIFY_CONTROLLER's present map and lays out its
// identify reply (a SAS drive of arrays::kDriveBlocks blocks).
void lay_out_present_drive(Controller& c, uint16_t pd);

// The library's express-mode recovery question: a fixed lead, then '!' + n % 94
// up to 255 characters, then a zero byte.
Bytes express_question();

}  // namespace sim::config
