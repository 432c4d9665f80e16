// PHYSICAL_DRIVE_STATUS: one identify-physical-device reply of a drive, SEP
// or expander, field by field with its bit, value and per-PHY tables.
#include "diagc_fields.h"
#include "diagc_sections.h"
#include "korvn_buffers.h"

namespace kv::diag {
namespace {

// Describes the layout of one drive identify reply as constant tables and prints it into a
// diagnostic report. Bit tables, value tables and per-PHY tables come first, then a field list
// that points at them, then a section that ties the list to the reply size. The exported function
// at the end checks its pointers and passes the section and the reply to emit_section, which does
// the walking. A few small callbacks supply what a table cannot express: two decide whether a
// bit's row applies, one formats the rotation speed. No state is kept here between calls.
constexpr uint32_t kDeviceFlagsAt = offsetof(PHYSICAL_DRIVE_STATUS, bDeviceFlags);

// The connector rows only for a device that is present.
bool device_present(Bytes reply, uint64_t) {
    // The connector bit being printed is in bMoreDeviceFlags, but presence is recorded in
    // bDeviceFlags. The predicate therefore ignores the field value it is handed and reads the
    // other byte from the whole reply.
    uint8_t flags = 0;
    // The read has to come first, because it fills flags and its failure must end the test. A
    // reply too short to hold the byte then counts as no device, and no connector row is wanted.
    // The mask 0x3 takes bit 0 (disk) or bit 1 (non disk): 0x02 passes, while 0x04, a transfer
    // setting without either presence bit, does not.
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
// These entries have no .clear text, so only set bits have something to show. For example, 0x15
// has bits 0, 2 and 4 set and gives the disk present, wide transfers and narrow transfers texts.
// Bits 0 and 1 are also what device_present tests with its mask 0x3, so a change to their
// positions must be made in both places.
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
// Bits 0, 2 and 4 have texts for both states, so a clear bit is reported too; the other bits speak
// only when set. Bit 4 also depends on device_present, since a clear bit would otherwise claim an
// internal connector for an empty bay. With this byte at 0x00 and bDeviceFlags at 0x01, the rows
// are not supported, disabled and internal connector; with bDeviceFlags at 0x00 the connector row
// drops out.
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
// The row of bit 0 depends on bit 2 through dt_or_st_clocking, whose mask 0x5 covers both. Value
// 0x01 gives DT clocking mode, and 0x04 gives ST clocking mode beside the row of bit 2 itself.
// Value 0x02 fails the test, so a drive that supports only DT is not described as running in ST
// mode just because bit 0 is clear. Bit 6, the write cache in the current mode page, is a warning,
// whereas the saved mode page bit in bMoreDeviceFlags is informational.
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
// Bit 3 is the one bit in these tables with critical status. Value 0xC8 has bits 3, 6 and 7 set
// and gives the overheat, NCQ capable and NCQ enabled texts. NCQ support and NCQ use are separate
// bits, so capable without enabled is a valid combination. The .bit member carries the position,
// which is why the gap at bit 5 needs no filler entry.
constexpr BitTable kEvenMoreDeviceFlags{.form = RowForm::kStatus, .bits = kEvenMoreDeviceFlagsBits};

// wExtraDeviceFlags (2 bytes, value rows; other bits have no row)
constexpr Bit kExtraDeviceFlagsBits[] = {
    {.bit = 0, .set = "Zoned device"},
    {.bit = 1, .set = "Overheated at least once"},
    {.bit = 10, .set = "Wear gauge supported"},
    {.bit = 14, .set = "RPI capable"},
};
// Value rows carry no severity, so no entry here sets .status. The positions count across the
// whole 16-bit value: 0x0402 has bits 1 and 10 set and gives the overheated once and wear gauge
// texts. Bit 1 speaks of the past, unlike the critical overheat bit of bEvenMoreDeviceFlags.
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
// Each set bit stands on its own, so several rows can appear together: 0x00010102 has bits 1, 8
// and 16 set and gives the encrypted, HBA mode and NCQ Priority Info texts. The write buffer modes
// of bits 3 to 6 run D, E, 7, 5; they follow the bit positions and must not be sorted by mode.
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
// Enabled and locked are separate bits, for ATA security in bits 2 and 3 and for SED security in
// bits 4 and 5. Value 0x31 has bits 0, 4 and 5 set and reads as an SED drive with security enabled
// and locked. A value with bit 4 but not bit 5 shows enabled alone; no text says that the drive is
// unlocked.
constexpr BitTable kDriveFeatureFlags{.form = RowForm::kValue, .bits = kDriveFeatureFlagsBits};

// wDriveUnsupportedReason (2 bytes, value rows; bits 5 to 15 have no row)
constexpr Bit kDriveUnsupportedReasonBits[] = {
    {.bit = 0, .set = "Unsupported Format (4kn/SMR/T10_DIFF)"},
    {.bit = 1, .set = "Unsupported Security State (Security Enabled/Locked SED/ATA)"},
    {.bit = 2, .set = "Unsupported by the Backplane"},
    {.bit = 3, .set = "Unsupported by the Controller"},
    {.bit = 4, .set = "Software RAID Controller does not support the NVMe drive"},
};
// The reasons are bits rather than codes because more than one can apply: 0x0005 gives both the
// format and the backplane reason. Zero matches no entry and so names no reason. Compare
// bTRQSupport, which holds a single code.
constexpr BitTable kDriveUnsupportedReason{.form = RowForm::kValue, .bits = kDriveUnsupportedReasonBits};

constexpr Value kDriveStampedValues[] = {
    {.value = 0, .text = "Warning: No"},
};
// Zero is the only listed value, so every nonzero byte, 1 and 255 alike, falls to .other and reads
// "Yes". The warning wording belongs to the zero case.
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
// The codes are sparse, and each entry names its own value, so the position in the array means
// nothing. Codes 44 to 47, 57 to 63, 67 to 75, 88 to 126 and 132 upwards have no entry and read
// "Unknown". That differs from 127, which has its own text for a failure without a stated reason,
// and from 0, which means no failure. To add a code, give it an entry with its number; nothing
// needs renumbering.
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
// Codes 9 to 254 are not listed and read "Unknown", while 255 has its own text for nothing
// connected. The per-PHY table uses the same codes but leaves out the deprecated notes, so a new
// device type has to be added to both.
constexpr ValueTable kDeviceType{.values = kDeviceTypeValues, .other = "Unknown"};
constexpr Value kTRQSupportValues[] = {
    {.value = 0, .text = "Drive supported"},          {.value = 1, .text = "Single ported drive not supported"},
    {.value = 2, .text = "SATA drive not supported"}, {.value = 3, .text = "Smaller capacity drive not supported"},
    {.value = 4, .text = "Unrecognized drive"},       {.value = 5, .text = "Unsupported configuration data on drive"},
    {.value = 6, .text = "Unsupported block size"},   {.value = 7, .text = "Unsupported SMR drive"},
};
// Code 0 is the good case, and 1 to 7 each give one cause. From 8 upwards the text is "Unknown",
// so an unlisted code is not mistaken for support.
constexpr ValueTable kTRQSupport{.values = kTRQSupportValues, .other = "Unknown"};
constexpr Value kFormFactorValues[] = {
    {.value = 0, .text = "Unknown Form Factor"}, {.value = 1, .text = "5.25 inch drive"},
    {.value = 2, .text = "LFF (3.5inch drive)"}, {.value = 3, .text = "SFF (2.5inch drive)"},
    {.value = 4, .text = "1.8inch drive"},       {.value = 5, .text = "Smaller than 1.8inch drive"},
    {.value = 6, .text = "mSATA drive"},         {.value = 7, .text = "M.2 drive"},
    {.value = 8, .text = "MicroSSD drive"},      {.value = 9, .text = "CFast"},
};
// Two texts look alike but differ in cause: 0 gives "Unknown Form Factor" because the reply holds
// that code, while 10 and above give plain "Unknown" because the table has no entry for them.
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
// Kept apart from kDeviceType because the texts of codes 0, 3 and 4 differ: here they stand
// without the deprecated note. It is used through kPHYTypes, one lookup per PHY.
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
// Codes 0 to 3 describe a link state, and 8 to 12 a speed. The unlisted codes 4 to 7 and 13
// upwards read "Unknown", the same text as code 0, so the text alone does not tell a reported 0
// from an unlisted code.
constexpr ValueTable kLinkRate{.values = kLinkRateValues, .other = "Unknown"};

// The rotation speed rounded to the nearest hundred, in 32-bit unsigned
// arithmetic; a solid-state drive (1) shows 0.
const char* rotation_text(PDIAG_REPORT r, Bytes, uint64_t value) {
    // Adding 50 before the whole-number division makes halves round up: 10520 becomes 10570, then
    // 105, then 10500, while 7250 becomes 7300. Values up to 49, including 0 and the solid-state
    // 1, end at 0. The order matters, since multiplying before dividing would undo the rounding.
    // Within 50 of the 32-bit limit the sum wraps: 0xFFFFFFFF becomes 49 and shows 0.
    const uint32_t rounded = (static_cast<uint32_t>(value) + 50u) / 100u * 100u;
    // The digits go into a buffer owned by the report, because a local array would be gone before
    // the caller could read it. The next use of that buffer replaces them, so the text must be
    // consumed before another value is formatted.
    return OV_ultoa(rounded, r->scratch_value_text);
}

// Offset of the PHY count inside the reply. Both per-PHY tables below take their element count
// from here, so their rows follow what the device reports and not just the declared length of the
// arrays.
constexpr uint32_t kPHYCountAt = offsetof(PHYSICAL_DRIVE_STATUS, wPHYCount);
// Pairs each PHY number with its device type text. The count is a 2-byte value, while each type is
// looked up as a code in kPHYDeviceType, so 255 there marks a PHY with nothing connected.
constexpr ElementTable kPHYTypes{.count_at = kPHYCountAt,
                                 .count_width = 2,
                                 .index_cell = "Phy",
                                 .index_width = 1,
                                 .value_cell = "Type",
                                 .values = &kPHYDeviceType};
// Serves two fields, bNegotiatedLogicalLinkRate and bNegotiatedPhysicalLinkRate, since both use
// the same rate codes and the same PHY count. A change here alters both printed tables.
constexpr ElementTable kLinkRates{.count_at = kPHYCountAt,
                                  .count_width = 2,
                                  .index_cell = "Phy",
                                  .index_width = 1,
                                  .value_cell = "Link Rate",
                                  .values = &kLinkRate};

// One entry per reported field, in report order. The KV_FIELD macros cover fields without special
// treatment; a braced entry adds a lookup table, a formatter, a unit text or a gate. A gate
// concerns the controller, such as encryption support, and withholds the row where that support is
// missing, whereas the .when tests above look at the reply. The text lists cut one array into
// fixed pieces, 2 bytes for sMultiPathPort and 8 for sLongConnectorName. Designated initializers
// must keep the order in which the members are declared, so .kind stays ahead of .values, and
// .values ahead of .gate.
constexpr Field kPhysicalDriveStatusFields[] = {
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bSCSIBus),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bSCSIID),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wBlockSize),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, dwTotalBlocks),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, dwReservedBlocks),
    KV_FIELD_TEXT(PHYSICAL_DRIVE_STATUS, sDriveModel),
    KV_FIELD_TEXT(PHYSICAL_DRIVE_STATUS, sDriveSerialNumber),
    KV_FIELD_TEXT(PHYSICAL_DRIVE_STATUS, sDriveFirmwareRevision),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bSCSIInquiryBits),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bDriveStamped), .kind = Kind::kInteger, .values = &kDriveStamped},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bLastFailureReason), .kind = Kind::kInteger, .values = &kLastFailureReason},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bDeviceFlags), .kind = Kind::kBitTable, .bits = &kDeviceFlags},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bMoreDeviceFlags), .kind = Kind::kBitTable, .bits = &kMoreDeviceFlags},
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bSCSILun),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bYetMoreDeviceFlags), .kind = Kind::kBitTable, .bits = &kYetMoreDeviceFlags},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bEvenMoreDeviceFlags), .kind = Kind::kBitTable, .bits = &kEvenMoreDeviceFlags},
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, dwSpiSpeedRules),
    KV_FIELD_TEXT(PHYSICAL_DRIVE_STATUS, sPhysicalPort),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bPhysicalBox),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bPhysicalBay),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, dwRPM), .kind = Kind::kInteger, .describe = rotation_text},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bDeviceType), .kind = Kind::kInteger, .values = &kDeviceType},
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bSATAVersion),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, qwBIGTotalBlockCount),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, qwRISStartingLBA),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, dwRISSize),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bWWID),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bControllerPHYMap),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wPHYCount),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bPHYConnectedDeviceType), .kind = Kind::kElementTable, .elements = &kPHYTypes},
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bPHYToDriveBayNumber),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, wPHYToAttachedDeviceIndex),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bBoxIndex),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bTRQSupport), .kind = Kind::kInteger, .values = &kTRQSupport},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, wExtraDeviceFlags), .kind = Kind::kBitTable, .bits = &kExtraDeviceFlags},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bNegotiatedLogicalLinkRate), .kind = Kind::kElementTable, .elements = &kLinkRates},
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bPhyToPhyMap),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bRedundantPathPresentMap),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bRedundantPathFailureMap), .kind = Kind::kInteger,
     .values = &kRedundantPathFailureMap},
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bActivePathNumber),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, sMultiPathPort), .kind = Kind::kTextList, .element = 2},
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bMultiPathBox),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bMultiLUNDeviceLUNCount),
    KV_FIELD_TEXT(PHYSICAL_DRIVE_STATUS, sMinimumGoodFirmwareRevision),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bVendorUniqueInquiryBytes),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bCurrentTemperature),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bTemperatureThreshold),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bMaximumTemperature),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bLogicalBlocksPerPhysicalBlock),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wCurrentQDepthLimit),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, pbSwitchName),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wSwitchPort),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, pbAlternatePathsSwitchName),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, pbAlternatePathsSwitchPort),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wPowerOnHours),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wPercentEnduranceUsed),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bDriveAuthentication), .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bQuellinAuthentication), .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bQuellinApplicationVersion), .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bQuellinBootloaderVersion), .kind = Kind::kInteger,
     .gate = OV_ControllerSupportsCarrierAuthentication},
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bSanitizeEraseSupport),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bEncryptionFlags), .kind = Kind::kInteger, .gate = OV_ControllerSupportsEncryption},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, sEncryptionKeyName), .kind = Kind::kText, .gate = OV_ControllerSupportsEncryption},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, dwMiscDriveFlags), .kind = Kind::kBitTable, .bits = &kMiscDriveFlags},
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wDEKIndex),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wMaxOverwriteTime),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wMaxBlockEraseTime),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, wMaxCryptoEraseTime),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bConnectorMode),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bConnectorInfo),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, sLongConnectorName), .kind = Kind::kTextList, .element = 8},
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bDeviceUniqueID),
    KV_FIELD_RAW(PHYSICAL_DRIVE_STATUS, bMaxLinkRate),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bNegotiatedPhysicalLinkRate), .kind = Kind::kElementTable, .elements = &kLinkRates},
    KV_FIELD_TEXT(PHYSICAL_DRIVE_STATUS, bLongBoxConnectorName),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bActivePathMap),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bSanitizePolicy),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bConnectorMap),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, dwDriveFeatureFlags), .kind = Kind::kBitTable, .bits = &kDriveFeatureFlags},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, wDriveUnsupportedReason), .kind = Kind::kBitTable, .bits = &kDriveUnsupportedReason},
    KV_FIELD_TEXT(PHYSICAL_DRIVE_STATUS, sFullLengthDeviceModel),
    KV_FIELD_INTEGER(PHYSICAL_DRIVE_STATUS, bOEMID),
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bFormFactor), .kind = Kind::kInteger, .values = &kFormFactor,
     .gate = OV_ControllerSupportsDriveFormFactor},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, wPCIVendorID), .kind = Kind::kInteger, .unit = "PCIe Vendor ID"},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, wPCISSVendorID), .kind = Kind::kInteger, .unit = "PCIe Subsys Vendor ID"},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, dwBufferSizeGetSEPBackplaneUBMInfo), .kind = Kind::kInteger,
     .unit = "Size of Buffer for Get Backplane Info from SEP"},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, wPCIeSegment), .kind = Kind::kInteger, .unit = "PCIe Segment"},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bPCIeBus), .kind = Kind::kInteger, .unit = "PCIe Bus"},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bPCIeDevice), .kind = Kind::kInteger, .unit = "PCIe Device"},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bPCIeFunction), .kind = Kind::kInteger, .unit = "PCIe Function"},
    {KV_ROW(PHYSICAL_DRIVE_STATUS, bSlotLabel), .kind = Kind::kText, .unit = "Slot Label"},
};

// Joins the label, the expected reply size and the field list. The size is the same constant that
// bounds the byte view in the function below, so a change in the structure's size must reach both
// through that constant. The tables have static storage, which lets the field list hold their
// addresses in a constant expression.
constexpr Section kPhysicalDriveStatus{
    .label = "PHYSICAL_DRIVE_STATUS", .size = kPhysicalDriveStatusSize, .fields = kPhysicalDriveStatusFields};

}  // namespace
}  // namespace kv::diag

// Has C linkage, so callers find it by its plain name, and stands outside the namespace, which is
// why it brings in kv::diag for the section and emit_section. The 16-bit argument is unnamed and
// has no effect on the output; it remains part of the signature that callers use.
extern "C" void _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(PDIAG_REPORT r, uint16_t, const uint8_t* reply) {
    using namespace kv::diag;
    // A missing report or reply ends the call quietly: nothing is written and the caller gets no
    // error back.
    if (!r || !reply) return;
    // The view's length is the fixed structure size, not a length passed by the caller. The buffer
    // must therefore hold at least kPhysicalDriveStatusSize bytes, even when the device filled in
    // fewer, and must stay valid until this call returns.
    emit_section(r, kPhysicalDriveStatus, kv::Bytes{reply, kPhysicalDriveStatusSize});
}
