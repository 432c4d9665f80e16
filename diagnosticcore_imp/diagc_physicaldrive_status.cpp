// PHYSICAL_DRIVE_STATUS: one identify-physical-device reply of a drive, SEP
// or expander, field by field with its bit, value and per-PHY tables.
#include "diagc_fields.h"
#include "diagc_sections.h"
#include "korvn_buffers.h"

namespace kv::diag {
namespace {

constexpr uint32_t kDeviceFlagsAt = 103;

// The connector rows only for a device that is present.
bool device_present(Bytes reply, uint64_t) {
    uint8_t flags = 0;
    return reply.u8_at(kDeviceFlagsAt, flags) && (flags & 0x3) != 0;
}
// The ST clocking row only when both clockings are supported (bit 2).
bool dt_or_st_clocking(Bytes, uint64_t field) { return (field & 0x5) != 0; }

// bDeviceFlags (1 byte, status rows)
constexpr Bit kDeviceFlagsBits[] = {
    {.bit = 0, .set = "Disk drive present", .status = Status::kInformational},
    {.bit = 1, .set = "Non disk drive present", .status = Status::kInformational},
    {.bit = 2, .set = "Wide SCSI transfers enabled", .status = Status::kInformational},
    {.bit = 3, .set = "Synchronous transfers enabled", .status = Status::kInformational},
    {.bit = 4, .set = "Narrow transfers enabled", .status = Status::kInformational},
    {.bit = 5, .set = "Wide SCSI down shifted to narrow SCSI", .status = Status::kWarning},
    {.bit = 6, .set = "Ultra SCSI transfers enabled", .status = Status::kInformational},
    {.bit = 7, .set = "Ultra2 SCSI transfers enabled", .status = Status::kInformational},
};
constexpr BitTable kDeviceFlags{.form = RowForm::kStatus, .bits = kDeviceFlagsBits};

// bMoreDeviceFlags (1 byte, status rows; every row of bits 0, 2 and 4 is at the position of its bit whether the bit is set or clear)
constexpr Bit kMoreDeviceFlagsBits[] = {
    {.bit = 0, .set = "Smart predictive failure supported", .clear = "Smart predictive failure not supported"},
    {.bit = 1, .set = "MNP since factory records smart predictive failures", .status = Status::kWarning},
    {.bit = 2, .set = "Smart predictive failure enabled", .clear = "Smart predictive failure disabled"},
    {.bit = 3, .set = "MNP since power records smart predictive failures", .status = Status::kWarning},
    {.bit = 4,
     .set = "Device attached to external connector",
     .clear = "Device attached to internal connector",
     .when = device_present},
    {.bit = 5, .set = "Configured data drive", .status = Status::kInformational},
    {.bit = 6, .set = "Configured spare drive", .status = Status::kInformational},
    {.bit = 7, .set = "Write cache enabled in saved mode page", .status = Status::kInformational},
};
constexpr BitTable kMoreDeviceFlags{.form = RowForm::kStatus, .bits = kMoreDeviceFlagsBits};

// bYetMoreDeviceFlags (1 byte, status rows)
constexpr Bit kYetMoreDeviceFlagsBits[] = {
    {.bit = 0, .set = "DT clocking mode", .clear = "ST clocking mode", .when = dt_or_st_clocking},
    {.bit = 1, .set = "Supports only DT clocking", .status = Status::kInformational},
    {.bit = 2, .set = "Supports DT and ST clocking", .status = Status::kInformational},
    {.bit = 3, .set = "U320 transfers enabled", .status = Status::kInformational},
    {.bit = 4, .set = "Supports packetized SCSI", .status = Status::kInformational},
    {.bit = 5, .set = "Does not support redundant controllers", .status = Status::kWarning},
    {.bit = 6, .set = "Write cache enabled in current mode page", .status = Status::kWarning},
    {.bit = 7, .set = "Drive write cache setting is changeable", .status = Status::kInformational},
};
constexpr BitTable kYetMoreDeviceFlags{.form = RowForm::kStatus, .bits = kYetMoreDeviceFlagsBits};

// bEvenMoreDeviceFlags (1 byte, status rows; bit 5 has no row)
constexpr Bit kEvenMoreDeviceFlagsBits[] = {
    {.bit = 0, .set = "QAS supported", .status = Status::kInformational},
    {.bit = 1, .set = "QAS enabled", .status = Status::kInformational},
    {.bit = 2, .set = "Supports SCSI arbitration fairness", .status = Status::kInformational},
    {.bit = 3, .set = "Overheat reported", .status = Status::kCritical},
    {.bit = 4, .set = "Phy to phy map is supported", .status = Status::kInformational},
    {.bit = 6, .set = "NCQ capable", .status = Status::kInformational},
    {.bit = 7, .set = "NCQ enabled", .status = Status::kInformational},
};
constexpr BitTable kEvenMoreDeviceFlags{.form = RowForm::kStatus, .bits = kEvenMoreDeviceFlagsBits};

// wExtraDeviceFlags (2 bytes, value rows; other bits have no row)
constexpr Bit kExtraDeviceFlagsBits[] = {
    {.bit = 0, .set = "Zoned device"},
    {.bit = 1, .set = "Overheated at least once"},
    {.bit = 10, .set = "Wear gauge supported"},
    {.bit = 14, .set = "RPI capable"},
};
constexpr BitTable kExtraDeviceFlags{.form = RowForm::kValue, .bits = kExtraDeviceFlagsBits};

// dwMiscDriveFlags (4 bytes, value rows; bits 21 to 31 have no row)
constexpr Bit kMiscDriveFlagsBits[] = {
    {.bit = 0, .set = "Power cycled for error recovery"},
    {.bit = 1, .set = "Encrypted"},
    {.bit = 2, .set = "Spare rebuilds disabled"},
    {.bit = 3, .set = "Supports write buffer mode D"},
    {.bit = 4, .set = "Supports write buffer mode E"},
    {.bit = 5, .set = "Supports write buffer mode 7"},
    {.bit = 6, .set = "Supports write buffer mode 5"},
    {.bit = 7, .set = "Masked from HBA due to RIS"},
    {.bit = 8, .set = "Drive in HBA mode"},
    {.bit = 9, .set = "Drive is primary bootable in HBA mode"},
    {.bit = 10, .set = "Drive is secondary bootable in HBA mode"},
    {.bit = 11, .set = "Masked SMR-HA"},
    {.bit = 12, .set = "Masked SMR-HM"},
    {.bit = 13, .set = "Masked SMR-DM"},
    {.bit = 14, .set = "Drive exposed to OS"},
    {.bit = 15, .set = "Connected to a boot connector"},
    {.bit = 16, .set = "SATA drive with NCQ Priority Info support"},
    {.bit = 17, .set = "Supports WRITE SAME command"},
    {.bit = 18, .set = "Supports NVMe SMART Health Log"},
    {.bit = 19, .set = "Supports NVMe Extended SMART Health Log"},
    {.bit = 20, .set = "SEP with UBM backplanes behind it"},
};
constexpr BitTable kMiscDriveFlags{.form = RowForm::kValue, .bits = kMiscDriveFlagsBits};

// dwDriveFeatureFlags (4 bytes, value rows; bits 20 to 31 have no row)
constexpr Bit kDriveFeatureFlagsBits[] = {
    {.bit = 0, .set = "SED Drive"},
    {.bit = 1, .set = "T10_DIF Drive"},
    {.bit = 2, .set = "ATA Security Enabled"},
    {.bit = 3, .set = "ATA Security Locked"},
    {.bit = 4, .set = "SED Security Enabled"},
    {.bit = 5, .set = "SED Security Locked"},
    {.bit = 6, .set = "SED Qualification Failed Locking Enabled"},
    {.bit = 7, .set = "SED Qualification Failed Range Length Set"},
    {.bit = 8, .set = "SED Qualification In Progress"},
    {.bit = 9, .set = "SED Is In OFS"},
    {.bit = 10, .set = "SED Is Otherwise Owned"},
    {.bit = 11, .set = "SED Is Controller Owned"},
    {.bit = 12, .set = "SED Is Foreign SED"},
    {.bit = 13, .set = "SED Is OPAL SED"},
    {.bit = 14, .set = "SED Is Enterprise SED"},
    {.bit = 15, .set = "SED Is Incompatible SED"},
    {.bit = 16, .set = "SED OPS In Progress"},
    {.bit = 17, .set = "SED Is Locked Out"},
    {.bit = 18, .set = "SED was used in Remote Mode"},
    {.bit = 19, .set = "SED Data Locked"},
};
constexpr BitTable kDriveFeatureFlags{.form = RowForm::kValue, .bits = kDriveFeatureFlagsBits};

// wDriveUnsupportedReason (2 bytes, value rows; bits 5 to 15 have no row)
constexpr Bit kDriveUnsupportedReasonBits[] = {
    {.bit = 0, .set = "Unsupported Format (4kn/SMR/T10_DIFF)"},
    {.bit = 1, .set = "Unsupported Security State (Security Enabled/Locked SED/ATA)"},
    {.bit = 2, .set = "Unsupported by the Backplane"},
    {.bit = 3, .set = "Unsupported by the Controller"},
    {.bit = 4, .set = "Software RAID Controller does not support the NVMe drive"},
};
constexpr BitTable kDriveUnsupportedReason{.form = RowForm::kValue, .bits = kDriveUnsupportedReasonBits};

constexpr Value kDriveStampedValues[] = {
    {.value = 0, .text = "Warning: No"},
};
constexpr ValueTable kDriveStamped{.values = kDriveStampedValues, .other = "Yes"};
constexpr Value kLastFailureReasonValues[] = {
    {.value = 0, .text = "No failure"},
    {.value = 1, .text = "Init replacement too small"},
    {.value = 2, .text = "Error erasing bits"},
    {.value = 3, .text = "Error saving RIS"},
    {.value = 4, .text = "Fail drive command"},
    {.value = 5, .text = "Mark bad failed"},
    {.value = 6, .text = "Mark bad failed in finish remap"},
    {.value = 7, .text = "Timeout"},
    {.value = 8, .text = "Autosense failed"},
    {.value = 9, .text = "Medium error 1"},
    {.value = 10, .text = "Medium error 2"},
    {.value = 11, .text = "Not ready bad sense"},
    {.value = 12, .text = "Not ready"},
    {.value = 13, .text = "Hardware error"},
    {.value = 14, .text = "Aborted command"},
    {.value = 15, .text = "Write protected"},
    {.value = 16, .text = "Spin up failure in recover"},
    {.value = 17, .text = "Rebuild write error"},
    {.value = 18, .text = "Hot plug replacement too small"},
    {.value = 19, .text = "Bus reset recovery aborted"},
    {.value = 20, .text = "Hot removed"},
    {.value = 21, .text = "Init request sense faled"},
    {.value = 22, .text = "Init start unit failed"},
    {.value = 23, .text = "Inquiry failed"},
    {.value = 24, .text = "Non disk device"},
    {.value = 25, .text = "Read capacity failed"},
    {.value = 26, .text = "Invalid block size"},
    {.value = 27, .text = "Hot plug request sense failed"},
    {.value = 28, .text = "Hot plug start unit failed"},
    {.value = 29, .text = "Write error after remap"},
    {.value = 30, .text = "Init reset recovery aborted"},
    {.value = 31, .text = "Deferred write error"},
    {.value = 32, .text = "Missing in save RIS"},
    {.value = 33, .text = "Wrong replace"},
    {.value = 34, .text = "GDP BPD Inquiry failed"},
    {.value = 35, .text = "GDP mode sense failed"},
    {.value = 36, .text = "Drive not in 48bit mode"},
    {.value = 37, .text = "Hot plug drive type mix"},
    {.value = 38, .text = "Init drive type mix"},
    {.value = 39, .text = "Protocol adapter failed"},
    {.value = 40, .text = "Faulty ID bay empty"},
    {.value = 41, .text = "Faulty ID bay occupired"},
    {.value = 42, .text = "Faulty ID invalid bay"},
    {.value = 43, .text = "Write retries failed"},
    {.value = 48, .text = "Invalid target TSH"},
    {.value = 49, .text = "TRUV hung bus"},
    {.value = 50, .text = "Hot plug domain validation failed"},
    {.value = 51, .text = "Init domain validation failed"},
    {.value = 52, .text = "Init hot plug probe failed"},
    {.value = 53, .text = "TRUV scan failed"},
    {.value = 54, .text = "Queue full on zero"},
    {.value = 55, .text = "Smart error reported"},
    {.value = 56, .text = "Phy reset failed"},
    {.value = 64, .text = "Only one controller can see drive"},
    {.value = 65, .text = "KC volume failed"},
    {.value = 66, .text = "Unexpected replacement"},
    {.value = 76, .text = "SED qualification failure"},
    {.value = 77, .text = "SED protocol command failure"},
    {.value = 78, .text = "Peripheral device type as unknown"},
    {.value = 79, .text = "Reported capacity is too low"},
    {.value = 80, .text = "SCSI read capacity 16-byte CDB failed"},
    {.value = 81, .text = "Invalid lowest aligned LBA"},
    {.value = 82, .text = "SED retry counter limit exhausted"},
    {.value = 83, .text = "SED RIS locking range "},
    {.value = 84, .text = "Hot plugged SED is different type"},
    {.value = 85, .text = "Replacement SED is different type"},
    {.value = 86, .text = "VRDN SED failed SED qualification"},
    {.value = 87, .text = "Replaced SED too small for volume"},
    {.value = 127, .text = "Did not specify failure reason"},
    {.value = 128, .text = "Offline erase"},
    {.value = 129, .text = "Offline too small"},
    {.value = 130, .text = "Offline drive type mix"},
    {.value = 131, .text = "Offline erase complete"},
};
constexpr ValueTable kLastFailureReason{.values = kLastFailureReasonValues, .other = "Unknown"};
constexpr Value kDeviceTypeValues[] = {
    {.value = 0, .text = "Parallel (deprecated)"},
    {.value = 1, .text = "SATA"},
    {.value = 2, .text = "SAS"},
    {.value = 3, .text = "Logical SATA (deprecated)"},
    {.value = 4, .text = "Logical SAS (deprecated)"},
    {.value = 5, .text = "Expander"},
    {.value = 6, .text = "SEP"},
    {.value = 7, .text = "Controller"},
    {.value = 8, .text = "SMP"},
    {.value = 255, .text = "Not connected"},
};
constexpr ValueTable kDeviceType{.values = kDeviceTypeValues, .other = "Unknown"};
constexpr Value kTRQSupportValues[] = {
    {.value = 0, .text = "Drive supported"},          {.value = 1, .text = "Single ported drive not supported"},
    {.value = 2, .text = "SATA drive not supported"}, {.value = 3, .text = "Smaller capacity drive not supported"},
    {.value = 4, .text = "Unrecognized drive"},       {.value = 5, .text = "Unsupported configuration data on drive"},
    {.value = 6, .text = "Unsupported block size"},   {.value = 7, .text = "Unsupported SMR drive"},
};
constexpr ValueTable kTRQSupport{.values = kTRQSupportValues, .other = "Unknown"};
constexpr Value kFormFactorValues[] = {
    {.value = 0, .text = "Unknown Form Factor"}, {.value = 1, .text = "5.25 inch drive"},
    {.value = 2, .text = "LFF (3.5inch drive)"}, {.value = 3, .text = "SFF (2.5inch drive)"},
    {.value = 4, .text = "1.8inch drive"},       {.value = 5, .text = "Smaller than 1.8inch drive"},
    {.value = 6, .text = "mSATA drive"},         {.value = 7, .text = "M.2 drive"},
    {.value = 8, .text = "MicroSSD drive"},      {.value = 9, .text = "CFast"},
};
constexpr ValueTable kFormFactor{.values = kFormFactorValues, .other = "Unknown"};
constexpr Value kRedundantPathFailureMapValues[] = {
    {.value = 0, .text = nullptr},
};
constexpr ValueTable kRedundantPathFailureMap{.values = kRedundantPathFailureMapValues, .other = "Critical"};

// Per-PHY tables.
constexpr Value kPHYDeviceTypeValues[] = {
    {.value = 0, .text = "Parallel"},    {.value = 1, .text = "SATA"},
    {.value = 2, .text = "SAS"},         {.value = 3, .text = "Logical SATA"},
    {.value = 4, .text = "Logical SAS"}, {.value = 5, .text = "Expander"},
    {.value = 6, .text = "SEP"},         {.value = 7, .text = "Controller"},
    {.value = 8, .text = "SMP"},         {.value = 255, .text = "Not connected"},
};
constexpr ValueTable kPHYDeviceType{.values = kPHYDeviceTypeValues, .other = "Unknown"};
constexpr Value kLinkRateValues[] = {
    {.value = 0, .text = "Unknown"},
    {.value = 1, .text = "Phy disabled"},
    {.value = 2, .text = "Negotiation failed"},
    {.value = 3, .text = "SATA spin up hold"},
    {.value = 8, .text = "1.5 Gbps"},
    {.value = 9, .text = "3.0 Gbps"},
    {.value = 10, .text = "6.0 Gbps"},
    {.value = 11, .text = "12.0 Gbps"},
    {.value = 12, .text = "24.0 Gbps"},
};
constexpr ValueTable kLinkRate{.values = kLinkRateValues, .other = "Unknown"};

// The rotation speed rounded to the nearest hundred, in 32-bit unsigned
// arithmetic; a solid-state drive (1) shows 0.
const char* rotation_text(PDIAG_REPORT r, Bytes, uint64_t value) {
    const uint32_t rounded = (static_cast<uint32_t>(value) + 50u) / 100u * 100u;
    return OV_ultoa(rounded, r->scratch_value_text);
}

constexpr uint32_t kPHYCountAt = 194;
constexpr ElementTable kPHYTypes{.count_at = kPHYCountAt,
                                 .count_width = 2,
                                 .index_cell = "Phy",
                                 .index_width = 1,
                                 .value_cell = "Type",
                                 .values = &kPHYDeviceType};
constexpr ElementTable kLinkRates{.count_at = kPHYCountAt,
                                  .count_width = 2,
                                  .index_cell = "Phy",
                                  .index_width = 1,
                                  .value_cell = "Link Rate",
                                  .values = &kLinkRate};

constexpr Field kPhysicalDriveStatusFields[] = {
    {.offset = 0, .width = 1, .name = "bSCSIBus", .kind = Kind::kInteger},
    {.offset = 1, .width = 1, .name = "bSCSIID", .kind = Kind::kInteger},
    {.offset = 2, .width = 2, .name = "wBlockSize", .kind = Kind::kInteger},
    {.offset = 4, .width = 4, .name = "dwTotalBlocks", .kind = Kind::kInteger},
    {.offset = 8, .width = 4, .name = "dwReservedBlocks", .kind = Kind::kInteger},
    {.offset = 12, .width = 40, .name = "sDriveModel", .kind = Kind::kText},
    {.offset = 52, .width = 40, .name = "sDriveSerialNumber", .kind = Kind::kText},
    {.offset = 92, .width = 8, .name = "sDriveFirmwareRevision", .kind = Kind::kText},
    {.offset = 100, .width = 1, .name = "bSCSIInquiryBits", .kind = Kind::kInteger},
    {.offset = 101, .width = 1, .name = "bDriveStamped", .kind = Kind::kInteger, .values = &kDriveStamped},
    {.offset = 102, .width = 1, .name = "bLastFailureReason", .kind = Kind::kInteger, .values = &kLastFailureReason},
    {.offset = 103, .width = 1, .name = "bDeviceFlags", .kind = Kind::kBitTable, .bits = &kDeviceFlags},
    {.offset = 104, .width = 1, .name = "bMoreDeviceFlags", .kind = Kind::kBitTable, .bits = &kMoreDeviceFlags},
    {.offset = 105, .width = 1, .name = "bSCSILun", .kind = Kind::kInteger},
    {.offset = 106, .width = 1, .name = "bYetMoreDeviceFlags", .kind = Kind::kBitTable, .bits = &kYetMoreDeviceFlags},
    {.offset = 107, .width = 1, .name = "bEvenMoreDeviceFlags", .kind = Kind::kBitTable, .bits = &kEvenMoreDeviceFlags},
    {.offset = 108, .width = 4, .name = "dwSpiSpeedRules", .kind = Kind::kInteger},
    {.offset = 112, .width = 2, .name = "sPhysicalPort", .kind = Kind::kText},
    {.offset = 114, .width = 1, .name = "bPhysicalBox", .kind = Kind::kInteger},
    {.offset = 115, .width = 1, .name = "bPhysicalBay", .kind = Kind::kInteger},
    {.offset = 116, .width = 4, .name = "dwRPM", .kind = Kind::kInteger, .describe = rotation_text},
    {.offset = 120, .width = 1, .name = "bDeviceType", .kind = Kind::kInteger, .values = &kDeviceType},
    {.offset = 121, .width = 1, .name = "bSATAVersion", .kind = Kind::kInteger},
    {.offset = 122, .width = 8, .name = "qwBIGTotalBlockCount", .kind = Kind::kInteger},
    {.offset = 130, .width = 8, .name = "qwRISStartingLBA", .kind = Kind::kInteger},
    {.offset = 138, .width = 4, .name = "dwRISSize", .kind = Kind::kInteger},
    {.offset = 142, .width = 20, .name = "bWWID", .kind = Kind::kRaw},
    {.offset = 162, .width = 32, .name = "bControllerPHYMap", .kind = Kind::kRaw},
    {.offset = 194, .width = 2, .name = "wPHYCount", .kind = Kind::kInteger},
    {.offset = 196,
     .width = 256,
     .name = "bPHYConnectedDeviceType",
     .kind = Kind::kElementTable,
     .elements = &kPHYTypes},
    {.offset = 452, .width = 256, .name = "bPHYToDriveBayNumber", .kind = Kind::kRaw},
    {.offset = 708, .width = 512, .name = "wPHYToAttachedDeviceIndex", .kind = Kind::kRaw},
    {.offset = 1220, .width = 1, .name = "bBoxIndex", .kind = Kind::kInteger},
    {.offset = 1221, .width = 1, .name = "bTRQSupport", .kind = Kind::kInteger, .values = &kTRQSupport},
    {.offset = 1222, .width = 2, .name = "wExtraDeviceFlags", .kind = Kind::kBitTable, .bits = &kExtraDeviceFlags},
    {.offset = 1224,
     .width = 256,
     .name = "bNegotiatedLogicalLinkRate",
     .kind = Kind::kElementTable,
     .elements = &kLinkRates},
    {.offset = 1480, .width = 256, .name = "bPhyToPhyMap", .kind = Kind::kRaw},
    {.offset = 1736, .width = 1, .name = "bRedundantPathPresentMap", .kind = Kind::kInteger},
    {.offset = 1737,
     .width = 1,
     .name = "bRedundantPathFailureMap",
     .kind = Kind::kInteger,
     .values = &kRedundantPathFailureMap},
    {.offset = 1738, .width = 1, .name = "bActivePathNumber", .kind = Kind::kInteger},
    {.offset = 1739, .width = 16, .name = "sMultiPathPort", .kind = Kind::kTextList, .element = 2},
    {.offset = 1755, .width = 8, .name = "bMultiPathBox", .kind = Kind::kRaw},
    {.offset = 1763, .width = 1, .name = "bMultiLUNDeviceLUNCount", .kind = Kind::kInteger},
    {.offset = 1764, .width = 8, .name = "sMinimumGoodFirmwareRevision", .kind = Kind::kText},
    {.offset = 1772, .width = 20, .name = "bVendorUniqueInquiryBytes", .kind = Kind::kRaw},
    {.offset = 1792, .width = 1, .name = "bCurrentTemperature", .kind = Kind::kInteger},
    {.offset = 1793, .width = 1, .name = "bTemperatureThreshold", .kind = Kind::kInteger},
    {.offset = 1794, .width = 1, .name = "bMaximumTemperature", .kind = Kind::kInteger},
    {.offset = 1795, .width = 1, .name = "bLogicalBlocksPerPhysicalBlock", .kind = Kind::kInteger},
    {.offset = 1796, .width = 2, .name = "wCurrentQDepthLimit", .kind = Kind::kInteger},
    {.offset = 1798, .width = 10, .name = "pbSwitchName", .kind = Kind::kRaw},
    {.offset = 1808, .width = 2, .name = "wSwitchPort", .kind = Kind::kInteger},
    {.offset = 1810, .width = 40, .name = "pbAlternatePathsSwitchName", .kind = Kind::kRaw},
    {.offset = 1850, .width = 8, .name = "pbAlternatePathsSwitchPort", .kind = Kind::kRaw},
    {.offset = 1858, .width = 2, .name = "wPowerOnHours", .kind = Kind::kInteger},
    {.offset = 1860, .width = 2, .name = "wPercentEnduranceUsed", .kind = Kind::kInteger},
    {.offset = 1862,
     .width = 1,
     .name = "bDriveAuthentication",
     .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    {.offset = 1863,
     .width = 1,
     .name = "bQuellinAuthentication",
     .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    {.offset = 1864,
     .width = 1,
     .name = "bQuellinApplicationVersion",
     .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    {.offset = 1865,
     .width = 1,
     .name = "bQuellinBootloaderVersion",
     .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    {.offset = 1866, .width = 1, .name = "bSanitizeEraseSupport", .kind = Kind::kInteger},
    {.offset = 1867,
     .width = 1,
     .name = "bEncryptionFlags",
     .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsEncryption},
    {.offset = 1868,
     .width = 64,
     .name = "sEncryptionKeyName",
     .kind = Kind::kText,
     .gate = OV_ControllerSupportsEncryption},
    {.offset = 1932, .width = 4, .name = "dwMiscDriveFlags", .kind = Kind::kBitTable, .bits = &kMiscDriveFlags},
    {.offset = 1936, .width = 2, .name = "wDEKIndex", .kind = Kind::kInteger},
    {.offset = 1940, .width = 2, .name = "wMaxOverwriteTime", .kind = Kind::kInteger},
    {.offset = 1942, .width = 2, .name = "wMaxBlockEraseTime", .kind = Kind::kInteger},
    {.offset = 1944, .width = 2, .name = "wMaxCryptoEraseTime", .kind = Kind::kInteger},
    {.offset = 1946, .width = 1, .name = "bConnectorMode", .kind = Kind::kInteger},
    {.offset = 1947, .width = 4, .name = "bConnectorInfo", .kind = Kind::kRaw},
    {.offset = 1951, .width = 64, .name = "sLongConnectorName", .kind = Kind::kTextList, .element = 8},
    {.offset = 2015, .width = 16, .name = "bDeviceUniqueID", .kind = Kind::kRaw},
    {.offset = 2031, .width = 256, .name = "bMaxLinkRate", .kind = Kind::kRaw},
    {.offset = 2287,
     .width = 256,
     .name = "bNegotiatedPhysicalLinkRate",
     .kind = Kind::kElementTable,
     .elements = &kLinkRates},
    {.offset = 2543, .width = 8, .name = "bLongBoxConnectorName", .kind = Kind::kText},
    {.offset = 2551, .width = 1, .name = "bActivePathMap", .kind = Kind::kInteger},
    {.offset = 2552, .width = 1, .name = "bSanitizePolicy", .kind = Kind::kInteger},
    {.offset = 2553, .width = 1, .name = "bConnectorMap", .kind = Kind::kInteger},
    {.offset = 2554, .width = 4, .name = "dwDriveFeatureFlags", .kind = Kind::kBitTable, .bits = &kDriveFeatureFlags},
    {.offset = 2558,
     .width = 2,
     .name = "wDriveUnsupportedReason",
     .kind = Kind::kBitTable,
     .bits = &kDriveUnsupportedReason},
    {.offset = 2560, .width = 48, .name = "sFullLengthDeviceModel", .kind = Kind::kText},
    {.offset = 2608, .width = 1, .name = "bOEMID", .kind = Kind::kInteger},
    {.offset = 2609,
     .width = 1,
     .name = "bFormFactor",
     .kind = Kind::kInteger,
     .values = &kFormFactor,
     .gate = OV_ControllerSupportsDriveFormFactor},
    {.offset = 2610, .width = 2, .name = "wPCIVendorID", .kind = Kind::kInteger, .unit = "PCIe Vendor ID"},
    {.offset = 2612, .width = 2, .name = "wPCISSVendorID", .kind = Kind::kInteger, .unit = "PCIe Subsys Vendor ID"},
    {.offset = 2614,
     .width = 4,
     .name = "dwBufferSizeGetSEPBackplaneUBMInfo",
     .kind = Kind::kInteger,
     .unit = "Size of Buffer for Get Backplane Info from SEP"},
    {.offset = 2620, .width = 2, .name = "wPCIeSegment", .kind = Kind::kInteger, .unit = "PCIe Segment"},
    {.offset = 2622, .width = 1, .name = "bPCIeBus", .kind = Kind::kInteger, .unit = "PCIe Bus"},
    {.offset = 2623, .width = 1, .name = "bPCIeDevice", .kind = Kind::kInteger, .unit = "PCIe Device"},
    {.offset = 2624, .width = 1, .name = "bPCIeFunction", .kind = Kind::kInteger, .unit = "PCIe Function"},
    {.offset = 2625, .width = 8, .name = "bSlotLabel", .kind = Kind::kText, .unit = "Slot Label"},
};

constexpr Section kPhysicalDriveStatus{
    .label = "PHYSICAL_DRIVE_STATUS", .size = kPhysicalDriveStatusSize, .fields = kPhysicalDriveStatusFields};

}  // namespace
}  // namespace kv::diag

extern "C" void _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(PDIAG_REPORT r, uint16_t, const uint8_t* reply) {
    using namespace kv::diag;
    if (!r || !reply) return;
    emit_section(r, kPhysicalDriveStatus, kv::Bytes{reply, kPhysicalDriveStatusSize});
}
