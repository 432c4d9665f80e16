// IDENTIFY_CONTROLLER in the controller section: every reported field in
// offset order, with its bit and value tables.
#include "diagc_controller.h"
#include "korvn_buffers.h"

namespace kv::diag {
namespace {

// Describes the controller's identify data as constant tables and hands them to a generic emitter,
// so what gets reported is decided by table entries and not by parsing code. The bit, value and
// bitmap descriptors come first because the field table points at them, and identify_controller at
// the end passes that field table with the caller's buffer to emit_fields. The two gate functions
// are the part that depends on the live controller: they turn the feature-page answer into 1 or 0,
// and field entries use them to pick between alternative rows for the same bytes. The tables are
// constexpr, so no state is carried from one report to the next.
uint32_t feature_pages(PCDA h) { return OV_ControllerFeaturePagesSupported(h) != 0; }
// The exact opposite of feature_pages for the same answer: if the OV call returns 4, feature_pages
// gives 1 and this gives 0; if it returns 0, the results swap. Rows for one field that carry the
// two gates are therefore alternatives. When a row is added or removed under one gate, check its
// partner, or the field can vanish from the report or appear twice for one kind of controller.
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
// Severity belongs to the bit and not to the byte, so one value can produce rows of different
// weight. For example 0x05 has bits 0 and 2 set: interchanged cables are informational, while the
// unsupported drive movement is critical. The table keeps a view of the array above and no copy,
// which works because both have static storage.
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
// Used under the no_feature_pages gate. It spans the whole array, which has nine entries for eight
// bits: bit 0 is listed twice, with a different text and severity in each entry. Code that walks
// this table must therefore go by the entries and their bit member, and must not assume that index
// and bit number agree; index 2, for instance, describes bit 1.
constexpr BitTable kControllerFlags{.form = RowForm::kStatus, .bits = kControllerFlagsBits};
// Used under the feature_pages gate, where bits 1 to 7 of the byte get no row. The choice is made
// by position and not by bit number: first(1) takes whichever entry stands at the head of the
// array, at present the kError text for bit 0, and leaves out the second bit 0 entry. Sorting the
// array or inserting an entry at its front would change what these controllers report without any
// change here.
constexpr BitTable kControllerFlagsFirst{.form = RowForm::kStatus, .bits = std::span(kControllerFlagsBits).first(1)};

// bExpandDisableCode (1 byte, value rows)
constexpr Bit kExpandDisableCodeBits[] = {
    {.bit = 0, .set = "Expand not needed"},     {.bit = 1, .set = "Missing cache board"},
    {.bit = 2, .set = "WCXC fatal cache bits"}, {.bit = 3, .set = "Cache permanently disabled"},
    {.bit = 4, .set = "RAM allocation failed"}, {.bit = 5, .set = "Batteries discharged"},
    {.bit = 6, .set = "Batteries removed"},     {.bit = 7, .set = "Rebuild running"},
};
// Despite the word code in the field name, the byte is a set of independent bits, so several
// reasons can hold at once. For example 0x60 has bits 5 and 6 set and stands for both discharged
// and removed batteries. These are value rows, so the entries give no status. Further reasons are
// in bMoreExpandDisableCode, a separate byte much later in the structure with its own table.
constexpr BitTable kExpandDisableCode{.form = RowForm::kValue, .bits = kExpandDisableCodeBits};

// bSupportedRedundantControllerModes (1 byte, value rows)
constexpr Bit kSupportedRedundantControllerModesBits[] = {
    {.bit = 0, .set = "Active standby"},     {.bit = 1, .set = "Primary secondary"},
    {.bit = 2, .set = "Other controller"},   {.bit = 3, .set = "Asymmetrical active"},
    {.bit = 4, .set = "Symmetrical active"},
};
// Lists what the controller can do, so several bits may be set together: 0x09 means both active
// standby and asymmetrical active. Bits 5 to 7 have no entry, so the table holds no text for them.
constexpr BitTable kSupportedRedundantControllerModes{.form = RowForm::kValue,
                                                      .bits = kSupportedRedundantControllerModesBits};

// bCurrentRedundantControllerMode (1 byte, value rows)
constexpr Bit kCurrentRedundantControllerModeBits[] = {
    {.bit = 0, .set = "Active standby"},
    {.bit = 1, .set = "Primary secondary"},
    {.bit = 3, .set = "Asymmetrical active"},
};
// Bits 0, 1 and 3 have the same numbers and texts as in the supported-modes table. The table is
// still separate because that one also describes bits 2 and 4, and sharing it would bring those
// texts into this field. A text changed in one of the two tables has to be changed in the other by
// hand.
constexpr BitTable kCurrentRedundantControllerMode{.form = RowForm::kValue,
                                                   .bits = kCurrentRedundantControllerModeBits};

// bRedundantControllerStatus (1 byte, value rows)
constexpr Bit kRedundantControllerStatusBits[] = {
    {.bit = 0, .set = "Internal", .clear = "External"},
    {.bit = 1, .set = "Redundant controller detected"},
    {.bit = 2, .set = "Preferred"},
    {.bit = 3, .set = "Realy asymmetrical active"},
};
// Bit 0 is a choice between two states and not a flag, so it has a text for the clear state as
// well: a byte of 0x00 still says External, and 0x03 says Internal together with a detected
// redundant controller. Bits 1 to 3 have a text for the set state alone. Dropping the clear text
// would leave an external controller with nothing to say so.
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
// The severity changes at bit 5: bits 0 to 4 are warnings, while the overflow and redundant
// cabling conditions in bits 5 to 7 are critical. A value of 0x21 thus combines a warning about
// cleared spare settings with a critical device table overflow. This byte continues
// bSwappedCableFlags but is stored elsewhere in the structure, so it has its own field entry.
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
// Bit 0 names the active image in both states, because no other bit says which one is in use. A
// byte of 0x00 means image A is active, and 0x05 means image B is active while the inactive image
// is corrupted. The corruption bits speak of active and inactive, so which image they concern
// depends on bit 0. The field table also lists this byte as a plain integer just before the
// decoded form, and neither entry has a gate.
constexpr BitTable kActiveROMStatus{.form = RowForm::kValue, .bits = kActiveROMStatusBits};

// bControllerPostStatus (1 byte, status rows)
constexpr Bit kControllerPostStatusBits[] = {
    {.bit = 0, .set = "POST Detected a Memory Correctable ECC Error", .status = Status::kInformational},
    {.bit = 1, .set = "POST Detected a Memory self test Error", .status = Status::kInformational},
};
// Both conditions are informational although their texts speak of errors; the severity comes from
// the status member and is not derived from the wording. Bits 2 to 7 have no entry.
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
// Applies to controllers without feature pages; for the others the field table shows the same byte
// as a plain integer. All eight bits are described, and the two firmware mismatch bits, 1 and 2,
// are the warnings among otherwise informational entries. For example 0xA0 has bits 5 and 7 set:
// SAS support and volumes above 2 TB.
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
// Like bMoreControllerFlags, this is decoded only when the controller has no feature pages and is
// otherwise shown as an integer. Because bit 24 is skipped, the index equals the bit number just
// up to 23; from there the entry at index 24 describes bit 25, and the last one, at index 30,
// describes bit 31. The bit member is therefore what identifies an entry, and a lookup by index
// would give wrong texts in the top byte.
constexpr BitTable kYetMoreControllerFlags{.form = RowForm::kStatus, .bits = kYetMoreControllerFlagsBits};

// wYetMoreSwappedCableFlags (2 bytes, status rows)
constexpr Bit kYetMoreSwappedCableFlagsBits[] = {
    {.bit = 0, .set = "Not recommended cabling: mixed IO modules cabled", .status = Status::kInformational},
    {.bit = 1, .set = "Not recommended cabling: direct loopback", .status = Status::kInformational},
};
// The field is two bytes wide but just its two lowest bits are described, so a value such as
// 0x0004 has no text here. It is the third cabling field, after bSwappedCableFlags and
// bMoreSwappedCableFlags, and its advice is informational where those two also hold warnings and
// critical conditions.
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
// The low 16 bits have no entries, nor do bits 19 to 21, 24 and 25, so a value of 0x00030001
// yields texts for bits 16 and 17 while bit 0 is not explained. Unlike bMoreControllerFlags and
// dwYetMoreControllerFlags, the field entry has no gate, so the decoded form is used with or
// without feature pages.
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
// Entries stand two to a source line and still run in ascending bit order when read left to right,
// so a new one belongs between its neighbours. The numbering has gaps, for instance at bits 1, 6,
// 7 and 9. As value rows they carry no severity, even for failures such as bits 3 and 4. For
// example 0x00000005 has bits 0 and 2 set: encryption is enabled and in local key mode.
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
// Bit 28 is the one entry here that raises the severity. For example 0x10000002 has bits 1 and 28
// set, which gives an informational row on encrypted logical drives and a critical one on the
// firmware downgrade for a dirty cache. The entry in the field table has no gate, so this applies
// to controllers with and without feature pages.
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
// Several reasons can be pending together: 0x80000001 combines updated controller firmware with a
// required cold boot. Bits 18 to 30 have numbered placeholder texts, so a set bit without a known
// meaning is still named in the report, where the other tables with gaps have no text for it. If
// one of these bits gains a meaning, replace its text in place; a second entry for the same bit
// would describe it twice.
constexpr BitTable kRebootReason{.form = RowForm::kValue, .bits = kRebootReasonBits};

// bMoreExpandDisableCode (1 byte, value rows)
constexpr Bit kMoreExpandDisableCodeBits[] = {
    {.bit = 0, .set = "Logical drive is in SED locked state"},
};
// A single reason still goes through an array and a BitTable, so the field is handled like any
// other bit field and a further reason needs just one more entry. Bits 1 to 7 have no text.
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
// Bits 0 to 7 of the four bytes are described and the upper 24 bits are not. Bit 0 says that
// management is on and bits 1 and 2 say in which mode, so they are meant to be read together: 0x05
// means enabled, with remote mode. Local and remote are separate bits, and nothing in the table
// makes them exclude each other.
constexpr BitTable kManagedSEDModeStatus{.form = RowForm::kValue, .bits = kManagedSEDModeStatusBits};

// Here the byte is one number and not a set of bits, so 3 means the single reason ICL not
// established and not reasons 1 and 2 together. Zero has an entry of its own with a null text, so
// that it counts as a listed value and is kept apart from unlisted ones. Code that prints these
// texts has to allow for that null pointer.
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
// The other text is for values missing from the list, that is 11 to 255 for this one-byte field.
// It differs on purpose from the entry for 10, where the controller itself reports an unknown
// error. Removing the entry for 0 would turn that value into an unlisted one too.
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

// Entries follow the structure's offsets, so a new field goes at its own offset and not at the
// end. A field may appear more than once: bControllerFlags, bMoreControllerFlags and
// dwYetMoreControllerFlags have two entries each with opposite gates, while bActiveROMStatus has
// two without a gate. The located entries hold an offset and take their length from
// wMaximumPhysicalDevicesSupported. With 256 devices a bitmap is 256 / 8 = 32 bytes, so at offset
// 1024 it covers bytes 1024 to 1055 and needs a buffer of at least 1056 bytes; with 1040 the
// offset is shown as a number.
constexpr Field kIdentifyControllerFields[] = {
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bConfiguredLogicalDrives),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwConfigurationSignature),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sShortRAMFirmwareRev),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sShortROMFirmwareRev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bHardwareRevision),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sBootBlockRevision),
    {KV_ROW(IDENTIFY_CONTROLLER, dwDrivePresentMap), .kind = Kind::kPdBitmap},
    {KV_ROW(IDENTIFY_CONTROLLER, dwExternalDriveMap), .kind = Kind::kPdBitmap},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwBoardID),
    {KV_ROW(IDENTIFY_CONTROLLER, bSwappedCableFlags), .kind = Kind::kBitTable, .bits = &kSwappedCableFlags},
    KV_FIELD_RAW(IDENTIFY_CONTROLLER, dwNonDiskMap),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bBadHostRAMAddr),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bCPURev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bPDPIRev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bEPICRev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bWCXCRev),
    {KV_ROW(IDENTIFY_CONTROLLER, cMarketingRevision), .kind = Kind::kChar},
    {KV_ROW(IDENTIFY_CONTROLLER, bControllerFlags), .kind = Kind::kBitTable, .bits = &kControllerFlagsFirst,
     .gate = feature_pages},
    {KV_ROW(IDENTIFY_CONTROLLER, bControllerFlags), .kind = Kind::kBitTable, .bits = &kControllerFlags,
     .gate = no_feature_pages},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bHostFlags),
    {KV_ROW(IDENTIFY_CONTROLLER, bExpandDisableCode), .kind = Kind::kBitTable, .bits = &kExpandDisableCode},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bProtocolChipCount),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwMaximumBlocks),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwControllerClock),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bDrivesPerBus),
    {KV_ROW(IDENTIFY_CONTROLLER, pbBigDrivePresentMap), .kind = Kind::kPdBitmap},
    {KV_ROW(IDENTIFY_CONTROLLER, pbBigExternalDriveMap), .kind = Kind::kPdBitmap},
    {KV_ROW(IDENTIFY_CONTROLLER, pbBigNonDiskMap), .kind = Kind::kPdBitmap},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wTaskFlags),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bBussesForICL),
    {KV_ROW(IDENTIFY_CONTROLLER, bSupportedRedundantControllerModes), .kind = Kind::kBitTable,
     .bits = &kSupportedRedundantControllerModes},
    {KV_ROW(IDENTIFY_CONTROLLER, bCurrentRedundantControllerMode), .kind = Kind::kBitTable,
     .bits = &kCurrentRedundantControllerMode},
    {KV_ROW(IDENTIFY_CONTROLLER, bRedundantControllerStatus), .kind = Kind::kBitTable,
     .bits = &kRedundantControllerStatus},
    {KV_ROW(IDENTIFY_CONTROLLER, bRedundantFailureReason), .kind = Kind::kInteger, .values = &kRedundantFailureReason},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bUnsupportedDUNVBusses),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bHostI2CAutorev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bCPLDRevision),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bFibreChipCount),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bDaughterboardType),
    {KV_ROW(IDENTIFY_CONTROLLER, bMoreSwappedCableFlags), .kind = Kind::kBitTable, .bits = &kMoreSwappedCableFlags},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bAccessModuleStatus),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bRAID6Support),
    KV_FIELD_RAW(IDENTIFY_CONTROLLER, pbFeaturesSupported),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sROMInactiveRev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bActiveROMStatus),
    {KV_ROW(IDENTIFY_CONTROLLER, bActiveROMStatus), .kind = Kind::kBitTable, .bits = &kActiveROMStatus},
    {KV_ROW(IDENTIFY_CONTROLLER, bControllerPostStatus), .kind = Kind::kBitTable, .bits = &kControllerPostStatus},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwRedundantServerInfo),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bPercentWriteCache),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wDaughterboardSizeInMB),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bCacheBatteryCount),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wTotalAvailableMemorySize),
    {KV_ROW(IDENTIFY_CONTROLLER, bMoreControllerFlags), .kind = Kind::kInteger, .gate = feature_pages},
    {KV_ROW(IDENTIFY_CONTROLLER, bMoreControllerFlags), .kind = Kind::kBitTable, .bits = &kMoreControllerFlags,
     .gate = no_feature_pages},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bXBoardHostI2CAutorev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bBatteryPICRev),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sDDFFVersion),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMaximumLogicalDevicesSupported),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wExtendedLogicalUnitCount),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMaximumPhysicalDevicesSupported),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMaximumPhysicalDrivesPerLogicalUnit),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bEnclosureCount),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bExpanderCount),
    {KV_ROW(IDENTIFY_CONTROLLER, wOffsetToExtendedDrivePresentMap), .kind = Kind::kLocated, .located = &kExtendedMap},
    {KV_ROW(IDENTIFY_CONTROLLER, wOffsetToExtendedExternalDriveMap), .kind = Kind::kLocated, .located = &kExtendedMap},
    {KV_ROW(IDENTIFY_CONTROLLER, wOffsetToExtendedNonDiskMap), .kind = Kind::kLocated, .located = &kExtendedMap},
    KV_FIELD_RAW(IDENTIFY_CONTROLLER, bInternalPortStatus),
    KV_FIELD_RAW(IDENTIFY_CONTROLLER, bExternalPortStatus),
    {KV_ROW(IDENTIFY_CONTROLLER, dwYetMoreControllerFlags), .kind = Kind::kInteger, .gate = feature_pages},
    {KV_ROW(IDENTIFY_CONTROLLER, dwYetMoreControllerFlags), .kind = Kind::kBitTable, .bits = &kYetMoreControllerFlags,
     .gate = no_feature_pages},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bLastLockup),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bPCISlot),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wFirmwareBuildNumber),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwMaximumSafeFullStripeSizeMB),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwTotalStructureLength),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sVendorID),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sProductID),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwExtendedLastLockup),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMaximumRAID01StripeSize),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMaximumRAID45StripeSize),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMaximumRAID6StripeSize),
    {KV_ROW(IDENTIFY_CONTROLLER, wYetMoreSwappedCableFlags), .kind = Kind::kBitTable,
     .bits = &kYetMoreSwappedCableFlags},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bMaximumDevicePaths),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bPowerUpNVRAMFlags),
    {KV_ROW(IDENTIFY_CONTROLLER, wOffsetToZonedInDriveMap), .kind = Kind::kLocated, .located = &kExtendedMap},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwFixedStructureLength),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sFirmwareCompileTimeStamp),
    {KV_ROW(IDENTIFY_CONTROLLER, dwEvenMoreControllerFlags), .kind = Kind::kBitTable,
     .bits = &kEvenMoreControllerFlags},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wHostInitializationCode),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wTiroImageSize),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sOptionRomFWRev),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wOptionRomFWBuild),
    {KV_ROW(IDENTIFY_CONTROLLER, dwEncryptionStatus), .kind = Kind::kBitTable, .bits = &kEncryptionStatus},
    {KV_ROW(IDENTIFY_CONTROLLER, dwExtraControllerFlags), .kind = Kind::kBitTable, .bits = &kExtraControllerFlags},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bPCIEGeneration),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bPCIEWidth),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bCurrentControllerMode),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sPartNumber),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sFWTag),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwSimultaneousSpinupCount),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwDriveSpinupDelay),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wPCIDeviceID),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wPCIVendorID),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wPCISSDeviceID),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wPCISSVendorID),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwPCIMaxLinkRate),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwPCIMaxLinkWidth),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwMaxHostRequest),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMinRAID01StripSize),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wMinParityStripSize),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sFamilyID),
    KV_FIELD_RAW(IDENTIFY_CONTROLLER, sBoardConfigurationHash),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, wExtendedPCISlot),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sPendingFirmwareVersion),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, u32PendingFirmwareComparisonStamp),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, u32CurrentFirmwareComparisonStamp),
    {KV_ROW(IDENTIFY_CONTROLLER, dwRebootReason), .kind = Kind::kBitTable, .bits = &kRebootReason},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwActiveRCBOOTRevision),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwEfuseRCBOOTRevision),
    {KV_ROW(IDENTIFY_CONTROLLER, bMoreExpandDisableCode), .kind = Kind::kBitTable, .bits = &kMoreExpandDisableCode},
    {KV_ROW(IDENTIFY_CONTROLLER, dwManagedSEDModeStatus), .kind = Kind::kBitTable, .bits = &kManagedSEDModeStatus},
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwLowestSupportedImageVersion),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwLastAttemptVersion),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwLastAttemptStatus),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, bMarketingRevisionMinor),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwHardwareSecurityRelease),
    KV_FIELD_INTEGER(IDENTIFY_CONTROLLER, dwActiveImageSecurityRelease),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sNANDType),
    KV_FIELD_TEXT(IDENTIFY_CONTROLLER, sNORType),
};

}  // namespace

// The one function here outside the unnamed namespace, and so the way in from other source files.
// Field offsets are taken from the start of IDENTIFY_CONTROLLER, so the buffer must begin with the
// structure itself, without a header in front. Pass all the data that was received and not just
// the fixed part: the extended drive maps are found by offset, and if the buffer is cut short
// before them, their offsets are reported in place of the drives.
void identify_controller(PDIAG_REPORT r, Bytes buffer) { emit_fields(r, kIdentifyControllerFields, buffer); }

}  // namespace kv::diag
