// IDENTIFY_CONTROLLER in the controller section: every reported field in
// offset order, with its bit and value tables.
#include "diagc_controller.h"
#include "korvn_buffers.h"

namespace kv::diag {
namespace {

uint32_t feature_pages(PCDA h) { return OV_ControllerFeaturePagesSupported(h) != 0; }
uint32_t no_feature_pages(PCDA h) { return OV_ControllerFeaturePagesSupported(h) == 0; }

// bSwappedCableFlags (1 byte, status rows)
constexpr Bit kSwappedCableFlagsBits[] = {
    {.bit = 0, .set = "Cables Interchanged", .status = Status::kInformational},
    {.bit = 1, .set = "Drive Movement Detected", .status = Status::kInformational},
    {.bit = 2, .set = "Unsupported Drive Movement", .status = Status::kCritical},
    {.bit = 3, .set = "Unsupported Drive Movement While Expanding", .status = Status::kCritical},
    {.bit = 4, .set = "Logical Drive Added from Drive Movement", .status = Status::kInformational},
    {.bit = 5, .set = "Logical Drive Count Exceeded from Drive Movement", .status = Status::kCritical},
    {.bit = 6, .set = "Drive Movement to Controller with Fewer Drives Supported", .status = Status::kWarning},
    {.bit = 7,
     .set = "Drive Movement of Drive with Unsupported Configuration Information Format",
     .status = Status::kWarning},
};
constexpr BitTable kSwappedCableFlags{.form = RowForm::kStatus, .bits = kSwappedCableFlagsBits};

// bControllerFlags (1 byte, status rows; the first row for every controller, the others only without feature pages)
constexpr Bit kControllerFlagsBits[] = {
    {.bit = 0, .set = "Boot block flash ROM installed", .status = Status::kError},
    {.bit = 0, .set = "Error: Boot block flash ROM installed", .status = Status::kWarning},
    {.bit = 1, .set = "Diagnostic mode", .status = Status::kWarning},
    {.bit = 2,
     .set = "Firmware has been upgraded to support capacity expansion operations that require more than 65535 sectors "
            "(32 MiB) to be relocated per expand iteration",
     .status = Status::kInformational},
    {.bit = 3, .set = "Controller supports more than 7 drives per SCSI bus", .status = Status::kInformational},
    {.bit = 4,
     .set = "Firmware supports having more than one SCSI enclosure backplane on the same SCSI bus",
     .status = Status::kInformational},
    {.bit = 5, .set = "Firmware supports Snapshot commands", .status = Status::kInformational},
    {.bit = 6, .set = "Firmware supports mixed drive capacities", .status = Status::kInformational},
    {.bit = 7, .set = "Firmware supports the big drive assignment maps", .status = Status::kInformational},
};
constexpr BitTable kControllerFlags{.form = RowForm::kStatus, .bits = kControllerFlagsBits};
constexpr BitTable kControllerFlagsFirst{.form = RowForm::kStatus, .bits = std::span(kControllerFlagsBits).first(1)};

// bExpandDisableCode (1 byte, value rows)
constexpr Bit kExpandDisableCodeBits[] = {
    {.bit = 0, .set = "Expand not needed"},     {.bit = 1, .set = "Missing cache board"},
    {.bit = 2, .set = "WCXC fatal cache bits"}, {.bit = 3, .set = "Cache permanently disabled"},
    {.bit = 4, .set = "RAM allocation failed"}, {.bit = 5, .set = "Batteries discharged"},
    {.bit = 6, .set = "Batteries removed"},     {.bit = 7, .set = "Rebuild running"},
};
constexpr BitTable kExpandDisableCode{.form = RowForm::kValue, .bits = kExpandDisableCodeBits};

// bSupportedRedundantControllerModes (1 byte, value rows)
constexpr Bit kSupportedRedundantControllerModesBits[] = {
    {.bit = 0, .set = "Active standby"},     {.bit = 1, .set = "Primary secondary"},
    {.bit = 2, .set = "Other controller"},   {.bit = 3, .set = "Asymmetrical active"},
    {.bit = 4, .set = "Symmetrical active"},
};
constexpr BitTable kSupportedRedundantControllerModes{.form = RowForm::kValue,
                                                      .bits = kSupportedRedundantControllerModesBits};

// bCurrentRedundantControllerMode (1 byte, value rows)
constexpr Bit kCurrentRedundantControllerModeBits[] = {
    {.bit = 0, .set = "Active standby"},
    {.bit = 1, .set = "Primary secondary"},
    {.bit = 3, .set = "Asymmetrical active"},
};
constexpr BitTable kCurrentRedundantControllerMode{.form = RowForm::kValue,
                                                   .bits = kCurrentRedundantControllerModeBits};

// bRedundantControllerStatus (1 byte, value rows)
constexpr Bit kRedundantControllerStatusBits[] = {
    {.bit = 0, .set = "Internal", .clear = "External"},
    {.bit = 1, .set = "Redundant controller detected"},
    {.bit = 2, .set = "Preferred"},
    {.bit = 3, .set = "Realy asymmetrical active"},
};
constexpr BitTable kRedundantControllerStatus{.form = RowForm::kValue, .bits = kRedundantControllerStatusBits};

// bMoreSwappedCableFlags (1 byte, status rows)
constexpr Bit kMoreSwappedCableFlagsBits[] = {
    {.bit = 0, .set = "Spare drive settings cleared", .status = Status::kWarning},
    {.bit = 1, .set = "ACL data LUN conflict", .status = Status::kWarning},
    {.bit = 2, .set = "Insufficient ACL resources", .status = Status::kWarning},
    {.bit = 3, .set = "Unsupported drive detected", .status = Status::kWarning},
    {.bit = 4, .set = "Drive with unsupported drive detected", .status = Status::kWarning},
    {.bit = 5, .set = "Device table overflow", .status = Status::kCritical},
    {.bit = 6, .set = "Redundant cabling on an unsupported controller", .status = Status::kCritical},
    {.bit = 7, .set = "Redundant path overflow from excess cabling", .status = Status::kCritical},
};
constexpr BitTable kMoreSwappedCableFlags{.form = RowForm::kStatus, .bits = kMoreSwappedCableFlagsBits};

// bActiveROMStatus (1 byte, value rows)
constexpr Bit kActiveROMStatusBits[] = {
    {.bit = 0, .set = "Image B Active", .clear = "Image A Active"},
    {.bit = 1, .set = "Corrupted Active Image"},
    {.bit = 2, .set = "Corrupted InActive Image"},
    {.bit = 3, .set = "Auto Flash Failed"},
    {.bit = 4, .set = "Recovery ROM Unsupported"},
    {.bit = 5, .set = "CPU executing directly from Flash ROM"},
};
constexpr BitTable kActiveROMStatus{.form = RowForm::kValue, .bits = kActiveROMStatusBits};

// bControllerPostStatus (1 byte, status rows)
constexpr Bit kControllerPostStatusBits[] = {
    {.bit = 0, .set = "POST Detected a Memory Correctable ECC Error", .status = Status::kInformational},
    {.bit = 1, .set = "POST Detected a Memory self test Error", .status = Status::kInformational},
};
constexpr BitTable kControllerPostStatus{.form = RowForm::kStatus, .bits = kControllerPostStatusBits};

// bMoreControllerFlags (1 byte, status rows)
constexpr Bit kMoreControllerFlagsBits[] = {
    {.bit = 0, .set = "Intelligent daughter board attached", .status = Status::kInformational},
    {.bit = 1, .set = "Intelligent daughter board firmware mismatch", .status = Status::kWarning},
    {.bit = 2, .set = "Intelligent daughter board firmware mismatch 2", .status = Status::kWarning},
    {.bit = 3, .set = "Deferred drive firmware updates supported", .status = Status::kInformational},
    {.bit = 4, .set = "Split mirrors supported", .status = Status::kInformational},
    {.bit = 5, .set = "SAS supported", .status = Status::kInformational},
    {.bit = 6, .set = "Extended drive maps supported", .status = Status::kInformational},
    {.bit = 7, .set = "Firmware supports volumes greater than 2 TB", .status = Status::kInformational},
};
constexpr BitTable kMoreControllerFlags{.form = RowForm::kStatus, .bits = kMoreControllerFlagsBits};

// dwYetMoreControllerFlags (4 bytes, status rows; every row "Informational" except bit 3, "Warning"; bit 24 has no row)
constexpr Bit kYetMoreControllerFlagsBits[] = {
    {.bit = 0, .set = "RAID with parity not supported", .status = Status::kInformational},
    {.bit = 1, .set = "SAS KOPL supported", .status = Status::kInformational},
    {.bit = 2, .set = "SAS reorder LUNs supported", .status = Status::kInformational},
    {.bit = 3, .set = "Controller lockup occured", .status = Status::kWarning},
    {.bit = 4, .set = "Multiple parity groups supported", .status = Status::kInformational},
    {.bit = 5, .set = "MMR controller", .status = Status::kInformational},
    {.bit = 6, .set = "One or more devices attached have redundant cabling", .status = Status::kInformational},
    {.bit = 7, .set = "All devices attached have redundant cabling", .status = Status::kInformational},
    {.bit = 8, .set = "Controller port cabling is fully redundant", .status = Status::kInformational},
    {.bit = 9, .set = "NCQ supported", .status = Status::kInformational},
    {.bit = 10, .set = "Alternate TRQ cache algorithm supported", .status = Status::kInformational},
    {.bit = 11, .set = "Alternate TRQ surface delay algorithm supported", .status = Status::kInformational},
    {.bit = 12, .set = "Alternate TRQ preferred path algorithm supported", .status = Status::kInformational},
    {.bit = 13, .set = "Phy to phy map is supported", .status = Status::kInformational},
    {.bit = 14, .set = "Drive write cache enable supported", .status = Status::kInformational},
    {.bit = 15, .set = "SAT passthrough read supported", .status = Status::kInformational},
    {.bit = 16, .set = "SAT passthrough write supported", .status = Status::kInformational},
    {.bit = 17, .set = "Multi domain supported", .status = Status::kInformational},
    {.bit = 18, .set = "SAS zoning supported", .status = Status::kInformational},
    {.bit = 19, .set = "Using dynamic device numbering scheme", .status = Status::kInformational},
    {.bit = 20, .set = "Fixed fields length supported", .status = Status::kInformational},
    {.bit = 21, .set = "Phy loss information supported", .status = Status::kInformational},
    {.bit = 22, .set = "Sense expansion ability supported", .status = Status::kInformational},
    {.bit = 23, .set = "Eject accept supported", .status = Status::kInformational},
    {.bit = 25, .set = "HBA mode supported", .status = Status::kInformational},
    {.bit = 26, .set = "Controller is software RAID", .status = Status::kInformational},
    {.bit = 27, .set = "Cache config flags supported", .status = Status::kInformational},
    {.bit = 28, .set = "Boot volume supported", .status = Status::kInformational},
    {.bit = 29, .set = "Periodic sampling supported", .status = Status::kInformational},
    {.bit = 30, .set = "Step internal option ROM supported", .status = Status::kInformational},
    {.bit = 31, .set = "Flash backed write cache supported", .status = Status::kInformational},
};
constexpr BitTable kYetMoreControllerFlags{.form = RowForm::kStatus, .bits = kYetMoreControllerFlagsBits};

// wYetMoreSwappedCableFlags (2 bytes, status rows)
constexpr Bit kYetMoreSwappedCableFlagsBits[] = {
    {.bit = 0, .set = "Not recommended cabling: mixed IO modules cabled", .status = Status::kInformational},
    {.bit = 1, .set = "Not recommended cabling: direct loopback", .status = Status::kInformational},
};
constexpr BitTable kYetMoreSwappedCableFlags{.form = RowForm::kStatus, .bits = kYetMoreSwappedCableFlagsBits};

// dwEvenMoreControllerFlags (4 bytes, status rows, all "Informational")
constexpr Bit kEvenMoreControllerFlagsBits[] = {
    {.bit = 16, .set = "RPI supported", .status = Status::kInformational},
    {.bit = 17, .set = "IO bypass supported", .status = Status::kInformational},
    {.bit = 18, .set = "Roaming spares supported", .status = Status::kInformational},
    {.bit = 22, .set = "Rsync rollback supported", .status = Status::kInformational},
    {.bit = 23, .set = "Enhanced RPI supported", .status = Status::kInformational},
    {.bit = 26, .set = "Read cache allocated but not mapped", .status = Status::kInformational},
    {.bit = 27, .set = "Has degraded cache at failsafe speed", .status = Status::kInformational},
    {.bit = 28, .set = "In ZMR due to bad cache", .status = Status::kInformational},
    {.bit = 29, .set = "Rapid rebuild supported", .status = Status::kInformational},
    {.bit = 30, .set = "FLS elevator supported", .status = Status::kInformational},
    {.bit = 31, .set = "Sense feature commands are supported", .status = Status::kInformational},
};
constexpr BitTable kEvenMoreControllerFlags{.form = RowForm::kStatus, .bits = kEvenMoreControllerFlagsBits};

// dwEncryptionStatus (4 bytes, value rows)
constexpr Bit kEncryptionStatusBits[] = {
    {.bit = 0, .set = "Encryption enabled"},       {.bit = 2, .set = "Local key mode"},
    {.bit = 3, .set = "Has failed ASIC"},          {.bit = 4, .set = "Failed CSP NVRAM"},
    {.bit = 5, .set = "Faled RTC SRAM"},           {.bit = 8, .set = "Master key reset in progress"},
    {.bit = 10, .set = "Local key cache enabled"}, {.bit = 11, .set = "Cypto password set"},
    {.bit = 12, .set = "User password set"},       {.bit = 14, .set = "FW locked"},
    {.bit = 16, .set = "Recovery params set"},     {.bit = 17, .set = "Local key name set"},
    {.bit = 18, .set = "Has drives locked"},       {.bit = 19, .set = "Can create plaintext"},
    {.bit = 24, .set = "Creation not allowed"},    {.bit = 25, .set = "Controller password enabled"},
    {.bit = 26, .set = "Master key mismatch"},     {.bit = 27, .set = "Remove key name set"},
};
constexpr BitTable kEncryptionStatus{.form = RowForm::kValue, .bits = kEncryptionStatusBits};

// dwExtraControllerFlags (4 bytes, status rows; all "Informational" except bit 28, "Critical")
constexpr Bit kExtraControllerFlagsBits[] = {
    {.bit = 0, .set = "Mixed encrypted/plaintext logical drives", .status = Status::kInformational},
    {.bit = 1, .set = "All logical drives encrypted", .status = Status::kInformational},
    {.bit = 2, .set = "OPO supported", .status = Status::kInformational},
    {.bit = 3, .set = "Clear config supported", .status = Status::kInformational},
    {.bit = 4, .set = "Disable right phys supported", .status = Status::kInformational},
    {.bit = 11, .set = "Sanitize supported", .status = Status::kInformational},
    {.bit = 12, .set = "Mixed mode supported", .status = Status::kInformational},
    {.bit = 15, .set = "Long connector names supported", .status = Status::kInformational},
    {.bit = 24, .set = "Min strip size supported", .status = Status::kInformational},
    {.bit = 25, .set = "Long box connector name supported", .status = Status::kInformational},
    {.bit = 28, .set = "Dirty cache firmware needs downgrade", .status = Status::kCritical},
};
constexpr BitTable kExtraControllerFlags{.form = RowForm::kStatus, .bits = kExtraControllerFlagsBits};

// dwRebootReason (4 bytes, value rows, every bit 0 to 31)
constexpr Bit kRebootReasonBits[] = {
    {.bit = 0, .set = "Controller firmware was updated"},
    {.bit = 1, .set = "CPLD was updated"},
    {.bit = 2, .set = "Power mode was changed"},
    {.bit = 3, .set = "Required Connector Discovery Configuration"},
    {.bit = 4, .set = "Required OOB Interface"},
    {.bit = 5, .set = "Unlocked SED with RIS"},
    {.bit = 6, .set = "PCIe relaxed ordering change"},
    {.bit = 7, .set = "PCIe MRRS changed"},
    {.bit = 8, .set = "Encryption enablement"},
    {.bit = 9, .set = "Encryption master key (rekey/reset)"},
    {.bit = 10, .set = "Controller sanitize lock was changed"},
    {.bit = 11, .set = "SED encryption remote mode enablement"},
    {.bit = 12, .set = "Remote SED encryption master key rekeying"},
    {.bit = 13, .set = "Corrective action by user for dirty cache to be flushed"},
    {.bit = 14, .set = "Re-enable cache after hardware security update"},
    {.bit = 15, .set = "Cache module recovery"},
    {.bit = 16, .set = "NVMe drive management change"},
    {.bit = 17, .set = "Connector max PCIe rate was changed"},
    {.bit = 18, .set = "Unknown reason bit 18"},
    {.bit = 19, .set = "Unknown reason bit 19"},
    {.bit = 20, .set = "Unknown reason bit 20"},
    {.bit = 21, .set = "Unknown reason bit 21"},
    {.bit = 22, .set = "Unknown reason bit 22"},
    {.bit = 23, .set = "Unknown reason bit 23"},
    {.bit = 24, .set = "Unknown reason bit 24"},
    {.bit = 25, .set = "Unknown reason bit 25"},
    {.bit = 26, .set = "Unknown reason bit 26"},
    {.bit = 27, .set = "Unknown reason bit 27"},
    {.bit = 28, .set = "Unknown reason bit 28"},
    {.bit = 29, .set = "Unknown reason bit 29"},
    {.bit = 30, .set = "Unknown reason bit 30"},
    {.bit = 31, .set = "Required cold boot"},
};
constexpr BitTable kRebootReason{.form = RowForm::kValue, .bits = kRebootReasonBits};

// bMoreExpandDisableCode (1 byte, value rows)
constexpr Bit kMoreExpandDisableCodeBits[] = {
    {.bit = 0, .set = "Logical drive is in SED locked state"},
};
constexpr BitTable kMoreExpandDisableCode{.form = RowForm::kValue, .bits = kMoreExpandDisableCodeBits};

// dwManagedSEDModeStatus (4 bytes, value rows)
constexpr Bit kManagedSEDModeStatusBits[] = {
    {.bit = 0, .set = "SED management is enabled"},
    {.bit = 1, .set = "SED management enabled with Local mode"},
    {.bit = 2, .set = "SED management enabled with Remote mode"},
    {.bit = 3, .set = "Adapter password enabled"},
    {.bit = 4, .set = "Managed SED KMS not active"},
    {.bit = 5, .set = "Managed SED operations in progress"},
    {.bit = 6, .set = "Master key extracted from remote key server"},
    {.bit = 7, .set = "Pending FW not compatible with existing SED settings"},
};
constexpr BitTable kManagedSEDModeStatus{.form = RowForm::kValue, .bits = kManagedSEDModeStatusBits};

constexpr Value kRedundantFailureReasonValues[] = {
    {.value = 0, .text = nullptr},
    {.value = 1, .text = "Fail: Not installed"},
    {.value = 2, .text = "Fail: Model mismatch"},
    {.value = 3, .text = "Fail: ICL not established"},
    {.value = 4, .text = "Fail: Firmware mismatch"},
    {.value = 5, .text = "Fail: Cache size mismatch"},
    {.value = 6, .text = "Fail: Cache failure"},
    {.value = 7, .text = "Fail: Drive disparity"},
    {.value = 8, .text = "Fail: Invalid drive for redundancy"},
    {.value = 9, .text = "Fail: Expansion in progress"},
    {.value = 10, .text = "Fail: Unknown error"},
};
constexpr ValueTable kRedundantFailureReason{.values = kRedundantFailureReasonValues, .other = "Unknown"};

// An extended drive bitmap located by its offset field: one bit per drive the
// controller supports (wMaximumPhysicalDevicesSupported / 8 bytes). A bitmap that
// would run past the buffer is not read: the offset is shown as an integer.
constexpr Located kExtendedMap{
    .as = Kind::kPdBitmap,
    .count_at = offsetof(IDENTIFY_CONTROLLER, wMaximumPhysicalDevicesSupported),
    .count_width = 2,
    .divisor = 8,
};

constexpr Field kIdentifyControllerFields[] = {
    {.offset = 0, .width = 1, .name = "bConfiguredLogicalDrives", .kind = Kind::kInteger},
    {.offset = 1, .width = 4, .name = "dwConfigurationSignature", .kind = Kind::kInteger},
    {.offset = 5, .width = 4, .name = "sShortRAMFirmwareRev", .kind = Kind::kText},
    {.offset = 9, .width = 4, .name = "sShortROMFirmwareRev", .kind = Kind::kText},
    {.offset = 13, .width = 1, .name = "bHardwareRevision", .kind = Kind::kInteger},
    {.offset = 14, .width = 4, .name = "sBootBlockRevision", .kind = Kind::kText},
    {.offset = 18, .width = 4, .name = "dwDrivePresentMap", .kind = Kind::kPdBitmap},
    {.offset = 22, .width = 4, .name = "dwExternalDriveMap", .kind = Kind::kPdBitmap},
    {.offset = 26, .width = 4, .name = "dwBoardID", .kind = Kind::kInteger},
    {.offset = 30, .width = 1, .name = "bSwappedCableFlags", .kind = Kind::kBitTable, .bits = &kSwappedCableFlags},
    {.offset = 31, .width = 4, .name = "dwNonDiskMap", .kind = Kind::kRaw},
    {.offset = 35, .width = 1, .name = "bBadHostRAMAddr", .kind = Kind::kInteger},
    {.offset = 36, .width = 1, .name = "bCPURev", .kind = Kind::kInteger},
    {.offset = 37, .width = 1, .name = "bPDPIRev", .kind = Kind::kInteger},
    {.offset = 38, .width = 1, .name = "bEPICRev", .kind = Kind::kInteger},
    {.offset = 39, .width = 1, .name = "bWCXCRev", .kind = Kind::kInteger},
    {.offset = 40, .width = 1, .name = "cMarketingRevision", .kind = Kind::kChar},
    {.offset = 41,
     .width = 1,
     .name = "bControllerFlags",
     .kind = Kind::kBitTable,
     .bits = &kControllerFlagsFirst,
     .gate = feature_pages},
    {.offset = 41,
     .width = 1,
     .name = "bControllerFlags",
     .kind = Kind::kBitTable,
     .bits = &kControllerFlags,
     .gate = no_feature_pages},
    {.offset = 42, .width = 1, .name = "bHostFlags", .kind = Kind::kInteger},
    {.offset = 43, .width = 1, .name = "bExpandDisableCode", .kind = Kind::kBitTable, .bits = &kExpandDisableCode},
    {.offset = 44, .width = 1, .name = "bProtocolChipCount", .kind = Kind::kInteger},
    {.offset = 45, .width = 4, .name = "dwMaximumBlocks", .kind = Kind::kInteger},
    {.offset = 49, .width = 4, .name = "dwControllerClock", .kind = Kind::kInteger},
    {.offset = 53, .width = 1, .name = "bDrivesPerBus", .kind = Kind::kInteger},
    {.offset = 54, .width = 16, .name = "pbBigDrivePresentMap", .kind = Kind::kPdBitmap},
    {.offset = 70, .width = 16, .name = "pbBigExternalDriveMap", .kind = Kind::kPdBitmap},
    {.offset = 86, .width = 16, .name = "pbBigNonDiskMap", .kind = Kind::kPdBitmap},
    {.offset = 102, .width = 2, .name = "wTaskFlags", .kind = Kind::kInteger},
    {.offset = 104, .width = 1, .name = "bBussesForICL", .kind = Kind::kInteger},
    {.offset = 105,
     .width = 1,
     .name = "bSupportedRedundantControllerModes",
     .kind = Kind::kBitTable,
     .bits = &kSupportedRedundantControllerModes},
    {.offset = 106,
     .width = 1,
     .name = "bCurrentRedundantControllerMode",
     .kind = Kind::kBitTable,
     .bits = &kCurrentRedundantControllerMode},
    {.offset = 107,
     .width = 1,
     .name = "bRedundantControllerStatus",
     .kind = Kind::kBitTable,
     .bits = &kRedundantControllerStatus},
    {.offset = 108,
     .width = 1,
     .name = "bRedundantFailureReason",
     .kind = Kind::kInteger,
     .values = &kRedundantFailureReason},
    {.offset = 109, .width = 1, .name = "bUnsupportedDUNVBusses", .kind = Kind::kInteger},
    {.offset = 110, .width = 1, .name = "bHostI2CAutorev", .kind = Kind::kInteger},
    {.offset = 111, .width = 1, .name = "bCPLDRevision", .kind = Kind::kInteger},
    {.offset = 112, .width = 1, .name = "bFibreChipCount", .kind = Kind::kInteger},
    {.offset = 113, .width = 1, .name = "bDaughterboardType", .kind = Kind::kInteger},
    {.offset = 114,
     .width = 1,
     .name = "bMoreSwappedCableFlags",
     .kind = Kind::kBitTable,
     .bits = &kMoreSwappedCableFlags},
    {.offset = 116, .width = 1, .name = "bAccessModuleStatus", .kind = Kind::kInteger},
    {.offset = 117, .width = 1, .name = "bRAID6Support", .kind = Kind::kInteger},
    {.offset = 118, .width = 11, .name = "pbFeaturesSupported", .kind = Kind::kRaw},
    {.offset = 129, .width = 4, .name = "sROMInactiveRev", .kind = Kind::kText},
    {.offset = 133, .width = 1, .name = "bActiveROMStatus", .kind = Kind::kInteger},
    {.offset = 133, .width = 1, .name = "bActiveROMStatus", .kind = Kind::kBitTable, .bits = &kActiveROMStatus},
    {.offset = 134,
     .width = 1,
     .name = "bControllerPostStatus",
     .kind = Kind::kBitTable,
     .bits = &kControllerPostStatus},
    {.offset = 135, .width = 4, .name = "dwRedundantServerInfo", .kind = Kind::kInteger},
    {.offset = 139, .width = 1, .name = "bPercentWriteCache", .kind = Kind::kInteger},
    {.offset = 140, .width = 2, .name = "wDaughterboardSizeInMB", .kind = Kind::kInteger},
    {.offset = 142, .width = 1, .name = "bCacheBatteryCount", .kind = Kind::kInteger},
    {.offset = 143, .width = 2, .name = "wTotalAvailableMemorySize", .kind = Kind::kInteger},
    {.offset = 145, .width = 1, .name = "bMoreControllerFlags", .kind = Kind::kInteger, .gate = feature_pages},
    {.offset = 145,
     .width = 1,
     .name = "bMoreControllerFlags",
     .kind = Kind::kBitTable,
     .bits = &kMoreControllerFlags,
     .gate = no_feature_pages},
    {.offset = 146, .width = 1, .name = "bXBoardHostI2CAutorev", .kind = Kind::kInteger},
    {.offset = 147, .width = 1, .name = "bBatteryPICRev", .kind = Kind::kInteger},
    {.offset = 148, .width = 4, .name = "sDDFFVersion", .kind = Kind::kText},
    {.offset = 152, .width = 2, .name = "wMaximumLogicalDevicesSupported", .kind = Kind::kInteger},
    {.offset = 154, .width = 2, .name = "wExtendedLogicalUnitCount", .kind = Kind::kInteger},
    {.offset = 156, .width = 2, .name = "wMaximumPhysicalDevicesSupported", .kind = Kind::kInteger},
    {.offset = 158, .width = 2, .name = "wMaximumPhysicalDrivesPerLogicalUnit", .kind = Kind::kInteger},
    {.offset = 160, .width = 1, .name = "bEnclosureCount", .kind = Kind::kInteger},
    {.offset = 161, .width = 1, .name = "bExpanderCount", .kind = Kind::kInteger},
    {.offset = 162,
     .width = 2,
     .name = "wOffsetToExtendedDrivePresentMap",
     .kind = Kind::kLocated,
     .located = &kExtendedMap},
    {.offset = 164,
     .width = 2,
     .name = "wOffsetToExtendedExternalDriveMap",
     .kind = Kind::kLocated,
     .located = &kExtendedMap},
    {.offset = 166,
     .width = 2,
     .name = "wOffsetToExtendedNonDiskMap",
     .kind = Kind::kLocated,
     .located = &kExtendedMap},
    {.offset = 168, .width = 8, .name = "bInternalPortStatus", .kind = Kind::kRaw},
    {.offset = 176, .width = 8, .name = "bExternalPortStatus", .kind = Kind::kRaw},
    {.offset = 184, .width = 4, .name = "dwYetMoreControllerFlags", .kind = Kind::kInteger, .gate = feature_pages},
    {.offset = 184,
     .width = 4,
     .name = "dwYetMoreControllerFlags",
     .kind = Kind::kBitTable,
     .bits = &kYetMoreControllerFlags,
     .gate = no_feature_pages},
    {.offset = 188, .width = 1, .name = "bLastLockup", .kind = Kind::kInteger},
    {.offset = 189, .width = 1, .name = "bPCISlot", .kind = Kind::kInteger},
    {.offset = 190, .width = 2, .name = "wFirmwareBuildNumber", .kind = Kind::kInteger},
    {.offset = 192, .width = 4, .name = "dwMaximumSafeFullStripeSizeMB", .kind = Kind::kInteger},
    {.offset = 196, .width = 4, .name = "dwTotalStructureLength", .kind = Kind::kInteger},
    {.offset = 200, .width = 8, .name = "sVendorID", .kind = Kind::kText},
    {.offset = 208, .width = 16, .name = "sProductID", .kind = Kind::kText},
    {.offset = 224, .width = 4, .name = "dwExtendedLastLockup", .kind = Kind::kInteger},
    {.offset = 228, .width = 2, .name = "wMaximumRAID01StripeSize", .kind = Kind::kInteger},
    {.offset = 230, .width = 2, .name = "wMaximumRAID45StripeSize", .kind = Kind::kInteger},
    {.offset = 232, .width = 2, .name = "wMaximumRAID6StripeSize", .kind = Kind::kInteger},
    {.offset = 234,
     .width = 2,
     .name = "wYetMoreSwappedCableFlags",
     .kind = Kind::kBitTable,
     .bits = &kYetMoreSwappedCableFlags},
    {.offset = 236, .width = 1, .name = "bMaximumDevicePaths", .kind = Kind::kInteger},
    {.offset = 237, .width = 1, .name = "bPowerUpNVRAMFlags", .kind = Kind::kInteger},
    {.offset = 238, .width = 2, .name = "wOffsetToZonedInDriveMap", .kind = Kind::kLocated, .located = &kExtendedMap},
    {.offset = 240, .width = 4, .name = "dwFixedStructureLength", .kind = Kind::kInteger},
    {.offset = 244, .width = 24, .name = "sFirmwareCompileTimeStamp", .kind = Kind::kText},
    {.offset = 268,
     .width = 4,
     .name = "dwEvenMoreControllerFlags",
     .kind = Kind::kBitTable,
     .bits = &kEvenMoreControllerFlags},
    {.offset = 272, .width = 2, .name = "wHostInitializationCode", .kind = Kind::kInteger},
    {.offset = 274, .width = 2, .name = "wTiroImageSize", .kind = Kind::kInteger},
    {.offset = 276, .width = 4, .name = "sOptionRomFWRev", .kind = Kind::kText},
    {.offset = 280, .width = 2, .name = "wOptionRomFWBuild", .kind = Kind::kInteger},
    {.offset = 282, .width = 4, .name = "dwEncryptionStatus", .kind = Kind::kBitTable, .bits = &kEncryptionStatus},
    {.offset = 286,
     .width = 4,
     .name = "dwExtraControllerFlags",
     .kind = Kind::kBitTable,
     .bits = &kExtraControllerFlags},
    {.offset = 290, .width = 1, .name = "bPCIEGeneration", .kind = Kind::kInteger},
    {.offset = 291, .width = 1, .name = "bPCIEWidth", .kind = Kind::kInteger},
    {.offset = 292, .width = 1, .name = "bCurrentControllerMode", .kind = Kind::kInteger},
    {.offset = 293, .width = 32, .name = "sPartNumber", .kind = Kind::kText},
    {.offset = 325, .width = 32, .name = "sFWTag", .kind = Kind::kText},
    {.offset = 357, .width = 4, .name = "dwSimultaneousSpinupCount", .kind = Kind::kInteger},
    {.offset = 361, .width = 4, .name = "dwDriveSpinupDelay", .kind = Kind::kInteger},
    {.offset = 365, .width = 2, .name = "wPCIDeviceID", .kind = Kind::kInteger},
    {.offset = 367, .width = 2, .name = "wPCIVendorID", .kind = Kind::kInteger},
    {.offset = 369, .width = 2, .name = "wPCISSDeviceID", .kind = Kind::kInteger},
    {.offset = 371, .width = 2, .name = "wPCISSVendorID", .kind = Kind::kInteger},
    {.offset = 373, .width = 4, .name = "dwPCIMaxLinkRate", .kind = Kind::kInteger},
    {.offset = 377, .width = 4, .name = "dwPCIMaxLinkWidth", .kind = Kind::kInteger},
    {.offset = 381, .width = 4, .name = "dwMaxHostRequest", .kind = Kind::kInteger},
    {.offset = 385, .width = 2, .name = "wMinRAID01StripSize", .kind = Kind::kInteger},
    {.offset = 387, .width = 2, .name = "wMinParityStripSize", .kind = Kind::kInteger},
    {.offset = 389, .width = 32, .name = "sFamilyID", .kind = Kind::kText},
    {.offset = 421, .width = 32, .name = "sBoardConfigurationHash", .kind = Kind::kRaw},
    {.offset = 453, .width = 2, .name = "wExtendedPCISlot", .kind = Kind::kInteger},
    {.offset = 455, .width = 32, .name = "sPendingFirmwareVersion", .kind = Kind::kText},
    {.offset = 487, .width = 4, .name = "u32PendingFirmwareComparisonStamp", .kind = Kind::kInteger},
    {.offset = 491, .width = 4, .name = "u32CurrentFirmwareComparisonStamp", .kind = Kind::kInteger},
    {.offset = 527, .width = 4, .name = "dwRebootReason", .kind = Kind::kBitTable, .bits = &kRebootReason},
    {.offset = 531, .width = 4, .name = "dwActiveRCBOOTRevision", .kind = Kind::kInteger},
    {.offset = 535, .width = 4, .name = "dwEfuseRCBOOTRevision", .kind = Kind::kInteger},
    {.offset = 539,
     .width = 1,
     .name = "bMoreExpandDisableCode",
     .kind = Kind::kBitTable,
     .bits = &kMoreExpandDisableCode},
    {.offset = 540,
     .width = 4,
     .name = "dwManagedSEDModeStatus",
     .kind = Kind::kBitTable,
     .bits = &kManagedSEDModeStatus},
    {.offset = 544, .width = 4, .name = "dwLowestSupportedImageVersion", .kind = Kind::kInteger},
    {.offset = 548, .width = 4, .name = "dwLastAttemptVersion", .kind = Kind::kInteger},
    {.offset = 552, .width = 4, .name = "dwLastAttemptStatus", .kind = Kind::kInteger},
    {.offset = 556, .width = 1, .name = "bMarketingRevisionMinor", .kind = Kind::kInteger},
    {.offset = 557, .width = 4, .name = "dwHardwareSecurityRelease", .kind = Kind::kInteger},
    {.offset = 561, .width = 4, .name = "dwActiveImageSecurityRelease", .kind = Kind::kInteger},
    {.offset = 565, .width = 32, .name = "sNANDType", .kind = Kind::kText},
    {.offset = 597, .width = 32, .name = "sNORType", .kind = Kind::kText},
};

}  // namespace

void identify_controller(PDIAG_REPORT r, Bytes buffer) { emit_fields(r, kIdentifyControllerFields, buffer); }

}  // namespace kv::diag
