// The feature pages of the controller section as data for the one page form
// (emit_feature_page): their bit texts, value texts and field rows, in the
// order the section reports them. The texts are kept byte for byte, typos and
// trailing blanks included: hosts match on them.
#include "diagc_controller.h"

namespace kv::diag {
namespace {

// Each entry pairs a bit position with the text for a one and the text for a zero. The table names
// carry page and sub-page: k11 belongs to page 1, sub-page 1, and k12 to page 1, sub-page 2. Bit 0
// has no clear text because it reports a mapping failure, not a capability. For a flags byte of
// 0x06, bits 1 and 2 pick their set texts and bit 3 picks "Big block bypass not supported".
constexpr Bit k11FlagsBits[] = {
    {.bit = 0, .set = "Read cache is allocated but could not be mapped"},
    {.bit = 1, .set = "Split cache supported", .clear = "Split cache not supported"},
    {.bit = 2, .set = "DDR caching features supported", .clear = "DDR caching features not supported"},
    {.bit = 3, .set = "Big block bypass supported", .clear = "Big block bypass not supported"},
};
// The wrapper exists so that a Field row can point at one object holding both the row form and the
// bit list. It has to be declared after its Bit array and before the Field array that takes its
// address.
constexpr BitTable k11Flags{.form = RowForm::kValue, .bits = k11FlagsBits};
// Unlike the bit tables, these entries match the whole field value: 2 means write-thru and
// write-back together, not bit 1 alone. Zero has no entry.
constexpr Value kLUCacheVersionsValues[] = {
    {.value = 1, .text = "Write-thru only"},
    {.value = 2, .text = "Write-thru and write-back"},
};
// No .other text is given here, so it keeps its default for a version such as 0 or 3. The rate
// tables of page 5 differ in this, as they set .other to "Unknown".
constexpr ValueTable kLUCacheVersions{.values = kLUCacheVersionsValues};
// Bits 0 to 4 name the RAID levels usable on LU cache volumes, with RAID 5 split in two: bit 2
// covers write-thru for 5/50 and bit 4 covers write-back for RAID 5. Bits 6 and 7 describe the
// page itself, telling whether its strip/stripe sizes and its cache line sizes are reported.
constexpr Bit k12FlagsBits[] = {
    {.bit = 0, .set = "RAID 0 supported on LU cache volumes", .clear = "RAID 0 not supported on LU cache volumes"},
    {.bit = 1,
     .set = "RAID 1/10 supported on LU cache volumes",
     .clear = "RAID 1/10 not supported on LU cache volumes"},
    {.bit = 2,
     .set = "RAID 5/50 write-thru supported on LU cache volumes",
     .clear = "RAID 5/50 write-thru not supported on LU cache volumes"},
    {.bit = 3,
     .set = "RAID 6/60 supported on LU cache volumes",
     .clear = "RAID 6/60 not supported on LU cache volumes"},
    {.bit = 4,
     .set = "RAID 5 write-back supported on LU cache volumes",
     .clear = "RAID 5 write-back not supported on LU cache volumes"},
    {.bit = 5, .set = "LU cache supported", .clear = "LU cache not supported"},
    {.bit = 6,
     .set = "Page reports LU cache min/max strip/stripe sizes",
     .clear = "Page does not report LU cache min/max strip/stripe sizes"},
    {.bit = 7,
     .set = "Page reports LU cache supported cache line sizes",
     .clear = "Page does not report LU cache supported cache line sizes"},
};
constexpr BitTable k12Flags{.form = RowForm::kValue, .bits = k12FlagsBits};
// Each bit stands for one line size, doubling from 64 KiB, so bit n means 64 << n KiB. A byte of
// 0x05 gives 64 KiB and 256 KiB as supported and 128 KiB as not supported. These texts capitalise
// "Supported", unlike those of k12FlagsBits, which matters to a case-sensitive match.
constexpr Bit k12CacheLineSizesBits[] = {
    {.bit = 0, .set = "64 KiB Supported", .clear = "64 KiB Not Supported"},
    {.bit = 1, .set = "128 KiB Supported", .clear = "128 KiB Not Supported"},
    {.bit = 2, .set = "256 KiB Supported", .clear = "256 KiB Not Supported"},
};
constexpr BitTable k12CacheLineSizes{.form = RowForm::kValue, .bits = k12CacheLineSizesBits};
// One defined bit, with a text for either state; the other bits of the byte have no entry and so
// no text here.
constexpr Bit k13FlagsBits[] = {
    {.bit = 0,
     .set = "Firmware supports reporting previous cache read/write settings",
     .clear = "Firmware does not support reporting previous cache read/write settings"},
};
constexpr BitTable k13Flags{.form = RowForm::kValue, .bits = k13FlagsBits};
// The eight entries fill the byte. Bits 6 and 7 are separate answers, the second being about doing
// the split online, so neither may be inferred from the other. Bit 5 speaks of volumes above 2TB;
// the limit for physical drives is a different flag, bit 3 of k61Flags1Bits.
constexpr Bit k21FlagsBits[] = {
    {.bit = 0, .set = "Multiple parity groups supported", .clear = "Multiple parity groups not supported"},
    {.bit = 1,
     .set = "BMIC Clear Configuration command supported",
     .clear = "BMIC Clear Configuration command not supported"},
    {.bit = 2, .set = "Failed drive override bit supported", .clear = "Failed drive override bit not supported"},
    {.bit = 3,
     .set = "Controller supports buffering of RAID 1 write data from host",
     .clear = "Controller does not support buffering of RAID 1 write data from host"},
    {.bit = 4, .set = "Reorder logical drive supported", .clear = "Reorder logical drive not supported"},
    {.bit = 5, .set = "Volumes greater than 2TB supported", .clear = "Volumes greater than 2TB not supported"},
    {.bit = 6, .set = "Split/Resync mirror volumes supported", .clear = "Split/Resync mirror volumes not supported"},
    {.bit = 7,
     .set = "Online split/rsync mirror volumes supported",
     .clear = "Online split/rsync mirror volumes not supported"},
};
constexpr BitTable k21Flags{.form = RowForm::kValue, .bits = k21FlagsBits};
// This is the second flag byte of the RAID page, and its bit numbers start again at 0. Big drive
// maps appear in the texts of both bit 0 and bit 1: bit 0 ties them to more than 7 drives per SCSI
// bus, bit 1 names them alone. Bit 6 announces a value that is found in Identify Controller, not
// on this page.
constexpr Bit k21Flags2Bits[] = {
    {.bit = 0,
     .set = "Controller supports more than 7 drives per SCSI bus and supported big drive maps",
     .clear = "Controller does not support more than 7 drives per SCSI bus or big drive maps"},
    {.bit = 1, .set = "Big drive maps supported", .clear = "Big drive maps not supported"},
    {.bit = 2, .set = "OPO supported", .clear = "OPO not supported"},
    {.bit = 3, .set = "Extended drive maps supported", .clear = "Extended drive maps not supported"},
    {.bit = 4, .set = "Parity RAID supported", .clear = "Parity RAID not supported"},
    {.bit = 5, .set = "4kn RAID supported", .clear = "4kn RAID not supported"},
    {.bit = 6,
     .set = "Min strip size reported in Identify Controller",
     .clear = "Min strip size not reported in Identify Controller"},
    {.bit = 7,
     .set = "SSD/HDD mixing supported for RAID 1/1N/1+0",
     .clear = "SSD/HDD mixing not supported for RAID 1/1N/1+0"},
};
constexpr BitTable k21Flags2{.form = RowForm::kValue, .bits = k21Flags2Bits};
// Four independent spare options. With 0x05, roaming spares and Predictive Spare Rebuild read as
// supported, while the search for missing spares and Spare Spin Policy read as not supported.
constexpr Bit k21SparesBits[] = {
    {.bit = 0, .set = "Roaming spare drives supported", .clear = "Roaming spare drives not supported"},
    {.bit = 1,
     .set = "Controller supports option to look for missing spares",
     .clear = "Controller does not support option to look for missing spares"},
    {.bit = 2, .set = "Predictive Spare Rebuild supported", .clear = "Predictive Spare Rebuild not supported"},
    {.bit = 3, .set = "Spare Spin Policy supported", .clear = "Spare Spin Policy not supported"},
};
constexpr BitTable k21Spares{.form = RowForm::kValue, .bits = k21SparesBits};
// Bit numbers follow the firmware's bitmap and not the RAID level: RAID 10 is bit 9 and RAID 60 is
// bit 8. Eleven entries reach bit 10, so the table needs a field wider than a byte, and its row
// uses dwRAIDLevelSupportBitmap. For example 0x20B has bits 0, 1, 3 and 9 set, which selects RAID
// 0, 1, 5 and 10 as supported.
constexpr Bit k21RAIDLevelsBits[] = {
    {.bit = 0, .set = "RAID 0 supported", .clear = "RAID 0 not supported"},
    {.bit = 1, .set = "RAID 1 supported", .clear = "RAID 1 not supported"},
    {.bit = 2, .set = "RAID 4 supported", .clear = "RAID 4 not supported"},
    {.bit = 3, .set = "RAID 5 supported", .clear = "RAID 5 not supported"},
    {.bit = 4, .set = "RAID 6 supported", .clear = "RAID 6 not supported"},
    {.bit = 5, .set = "RAID 51 supported", .clear = "RAID 51 not supported"},
    {.bit = 6, .set = "RAID 40 supported", .clear = "RAID 40 not supported"},
    {.bit = 7, .set = "RAID 50 supported", .clear = "RAID 50 not supported"},
    {.bit = 8, .set = "RAID 60 supported", .clear = "RAID 60 not supported"},
    {.bit = 9, .set = "RAID 10 supported", .clear = "RAID 10 not supported"},
    {.bit = 10, .set = "RAID 1N supported", .clear = "RAID 1N not supported"},
};
// Not interchangeable with k82RAIDLevels: here each level has its own bit, there one bit covers a
// group of levels. Bit 2 means RAID 4 in this table and RAID 4/40/5/50 in the other.
constexpr BitTable k21RAIDLevels{.form = RowForm::kValue, .bits = k21RAIDLevelsBits};
// A third flag byte with a single defined bit. Its row comes after the RAID level bitmap, not
// directly after bFlags2.
constexpr Bit k21Flags3Bits[] = {
    {.bit = 0,
     .set = "Rebuilding drive supported by accept media exchange command",
     .clear = "Rebuilding drive not supported by accept media exchange command"},
};
constexpr BitTable k21Flags3{.form = RowForm::kValue, .bits = k21Flags3Bits};
// Adjacent string literals are joined at compile time, so each long text is one string. The blank
// before the closing quote of the first piece is needed: without it the set text would read
// "chargelevel." and no longer match. The clear text of bit 1 covers two cases, no support for
// supercap info or a Dravel as backup power source, so a zero does not tell which one applies.
constexpr Bit k31FlagsBits[] = {
    {.bit = 0,
     .set = "Firmware supports cache configuration flags to enable write caching despite batteries present & charge "
            "level.",
     .clear = "Firmware does not support cache configuration flags to enable write caching despite batteries present & "
              "charge level."},
    {.bit = 1,
     .set = "Firmware supports providing supercap info.",
     .clear = "Firmware does not support providing supercap info or backup power source is a Dravel."},
};
constexpr BitTable k31Flags{.form = RowForm::kValue, .bits = k31FlagsBits};
// Bit 3 is about the ability to turn automatic rebuilds off; it does not say whether they are off
// now. Bits 2 and 7 give one answer for the controller on sanitize and secure erase, while the
// answer per connector type comes from the erase sub-page through k42WriteErase and
// k42SanitizeErase.
constexpr Bit k41Flags1Bits[] = {
    {.bit = 0, .set = "Sense expansion ability supported", .clear = "Sense expansion ability not supported"},
    {.bit = 1, .set = "RPI supported", .clear = "RPI not supported"},
    {.bit = 2, .set = "Sanitize supported", .clear = "Sanitize not supported"},
    {.bit = 3,
     .set = "Controller supports disabling automatic rebuilds",
     .clear = "Controller does not supports disabling automatic rebuilds"},
    {.bit = 4, .set = "Logical drive erase supported", .clear = "Logical drive erase not supported"},
    {.bit = 5, .set = "Rapid rebuild supported", .clear = "Rapid rebuild not supported"},
    {.bit = 6, .set = "Rsync rollback supported", .clear = "Rsync rollback not supported"},
    {.bit = 7, .set = "Secure erase supported", .clear = "Secure erase not supported"},
};
constexpr BitTable k41Flags1{.form = RowForm::kValue, .bits = k41Flags1Bits};
// Bits 2 and 3 separate seeing the periodic timers from changing them. A value of 0x07 means the
// timer detail is supported but configuring the timers is not.
constexpr Bit k41MonitoringBits[] = {
    {.bit = 0, .set = "Periodic sampling supported", .clear = "Periodic sampling not supported"},
    {.bit = 1, .set = "Sensor BMIC command supported", .clear = "Sensor BMIC command not supported"},
    {.bit = 2, .set = "Periodic timers detail supported", .clear = "Periodic timers detail not supported"},
    {.bit = 3, .set = "Configuring periodic timers supported", .clear = "Configuring periodic timers not supported"},
};
constexpr BitTable k41Monitoring{.form = RowForm::kValue, .bits = k41MonitoringBits};
// Bit 0 here goes with bit 1 of k41Flags1Bits: that one reports RPI as such, this one RPI for all
// RAID. They sit in different bytes, so the two tables cannot be swapped.
constexpr Bit k41Flags2Bits[] = {
    {.bit = 0, .set = "All RAID RPI supported", .clear = "All RAID RPI not supported"},
    {.bit = 1,
     .set = "Time of last Surface Scan by volume supported",
     .clear = "Time of last Surface Scan by volume not supported"},
};
constexpr BitTable k41Flags2{.form = RowForm::kValue, .bits = k41Flags2Bits};
// The bit position selects the connector type: 0 for RAID, 1 for HBA, 2 for Mixed. A value of 0x03
// means write erase works on RAID and HBA connectors but not on Mixed ones.
constexpr Bit k42WriteEraseBits[] = {
    {.bit = 0,
     .set = "Write erase supported on RAID connector",
     .clear = "Write erase not supported on RAID connector"},
    {.bit = 1, .set = "Write erase supported on HBA connector", .clear = "Write erase not supported on HBA connector"},
    {.bit = 2,
     .set = "Write erase supported on Mixed connector",
     .clear = "Write erase not supported on Mixed connector"},
};
constexpr BitTable k42WriteErase{.form = RowForm::kValue, .bits = k42WriteEraseBits};
// Same connector order as k42WriteEraseBits. The blanks differ between texts: only the set text of
// bit 0 has a single blank between "Sanitize" and "erase", the other five have two. Evening them
// out would change strings that hosts compare.
constexpr Bit k42SanitizeEraseBits[] = {
    {.bit = 0,
     .set = "Sanitize erase supported on RAID connector",
     .clear = "Sanitize  erase not supported on RAID connector"},
    {.bit = 1,
     .set = "Sanitize  erase supported on HBA connector",
     .clear = "Sanitize  erase not supported on HBA connector"},
    {.bit = 2,
     .set = "Sanitize  erase supported on Mixed connector",
     .clear = "Sanitize  erase not supported on Mixed connector"},
};
constexpr BitTable k42SanitizeErase{.form = RowForm::kValue, .bits = k42SanitizeEraseBits};
// Freeze and anti-freeze share one bit, so support for them is reported as a pair.
constexpr Bit k42SanitizeLockBits[] = {
    {.bit = 0, .set = "Freeze/anti-freeze supported", .clear = "Freeze/anti-freeze not supported"},
};
constexpr BitTable k42SanitizeLock{.form = RowForm::kValue, .bits = k42SanitizeLockBits};
// All eight bits of the first connectivity byte are in use, which is why further flags go on in
// k51Flags2Bits. SAT pass-through is split by direction: 0x40 means read is supported and write is
// not.
constexpr Bit k51FlagsBits[] = {
    {.bit = 0, .set = "Dual domain supported", .clear = "Dual domain not supported"},
    {.bit = 1, .set = "SAS zoning supported", .clear = "SAS zoning not supported"},
    {.bit = 2, .set = "PHY-to-PHY maps supported", .clear = "PHY-to-PHY maps not supported"},
    {.bit = 3, .set = "Long connector names supported", .clear = "Long connector names not supported"},
    {.bit = 4, .set = "Enable/disable right phy supported", .clear = "Enable/disable right phy not supported"},
    {.bit = 5,
     .set = "SAS controllers only command changes implemented",
     .clear = "SAS controllers only command changes not implemented"},
    {.bit = 6, .set = "SAT pass-through read supported", .clear = "SAT pass-through read not supported"},
    {.bit = 7, .set = "SAT pass-through write supported", .clear = "SAT pass-through write not supported"},
};
constexpr BitTable k51Flags{.form = RowForm::kValue, .bits = k51FlagsBits};
// Bit 2 is a demand on the host and not a feature: a one means the host has to configure the SAS
// PHYs. The clear text of bit 4 joins two cases, boot connectors not supported or not present, so
// a zero leaves open which holds. Bits 1 and 5 concern the rates of SAS phys and of PCIe
// respectively.
constexpr Bit k51Flags2Bits[] = {
    {.bit = 0, .set = "Long box connector names supported", .clear = "Long box connector names not supported"},
    {.bit = 1,
     .set = "Highest possible phy rate per connector supported",
     .clear = "Highest possible phy rate per connector not supported"},
    {.bit = 2, .set = "Requires host to configure SAS PHYs", .clear = "Does not require host to configure SAS PHYs"},
    {.bit = 3, .set = "Global unmasking SEPs supported", .clear = "Global unmasking SEPs not supported"},
    {.bit = 4, .set = "Boot connectors supported and present", .clear = "Boot connectors not supported or not present"},
    {.bit = 5,
     .set = "Highest possible PCIe rate per connector supported",
     .clear = "Highest possible PCIe rate per connector not supported"},
};
constexpr BitTable k51Flags2{.form = RowForm::kValue, .bits = k51Flags2Bits};
// Only set texts are given, so the table can list the rates that are present but has no words for
// an absent one. Entries start at bit 2; a bitmap of 0x0C has bits 2 and 3 set and selects "6
// Gbps" and "12 Gbps".
constexpr Bit k51HighRatesBits[] = {
    {.bit = 2, .set = "6 Gbps"},
    {.bit = 3, .set = "12 Gbps"},
    {.bit = 4, .set = "24 Gbps"},
};
constexpr BitTable k51HighRates{.form = RowForm::kValue, .bits = k51HighRatesBits};
// The bit number equals the PCIe generation, hence the start at 3. A value of 0x18 has bits 3 and
// 4 set and selects Gen 3 and Gen 4. As with the phy rates, there is no text for an absent
// generation.
constexpr Bit k51PCIeRateLimitsBits[] = {
    {.bit = 3, .set = "Gen 3"},
    {.bit = 4, .set = "Gen 4"},
    {.bit = 5, .set = "Gen 5"},
};
// One table serves two fields, the supported rate limits of the internal and of the external
// connectors. A change to its texts therefore shows in both rows.
constexpr BitTable k51PCIeRateLimits{.form = RowForm::kValue, .bits = k51PCIeRateLimitsBits};
// These are rate codes and not bit numbers, though the two are related: taking 8 from a code gives
// the bit in k51HighRatesBits, so code 11 (12 G) goes with bit 3. Codes 8 and 9 have no partner in
// that bitmap. The unit is spelled "Gpbs" here and "Gbps" in the bitmap texts, so a host has to
// match the two rows with different strings.
constexpr Value k51HighRateDefaultsValues[] = {
    {.value = 8, .text = "1.5 Gpbs"}, {.value = 9, .text = "3 Gpbs"},   {.value = 10, .text = "6 Gpbs"},
    {.value = 11, .text = "12 Gpbs"}, {.value = 12, .text = "24 Gpbs"},
};
// The .other text stands for values outside the list: a default of 0 or 13 matches no entry and is
// covered by "Unknown".
constexpr ValueTable k51HighRateDefaults{.values = k51HighRateDefaultsValues, .other = "Unknown"};
// The value is the generation itself, the same number that serves as bit position in
// k51PCIeRateLimitsBits. A default of 4 reads "Gen 4", and the matching bit in the supported
// bitmap is 0x10.
constexpr Value k51PCIeRateDefaultsValues[] = {
    {.value = 3, .text = "Gen 3"},
    {.value = 4, .text = "Gen 4"},
    {.value = 5, .text = "Gen 5"},
};
// Shared by the internal and the external connector default, like the bitmap table beside it.
// Values below 3 or above 5 fall to "Unknown".
constexpr ValueTable k51PCIeRateDefaults{.values = k51PCIeRateDefaultsValues, .other = "Unknown"};
// Bit 4 does not follow the supported/not supported pattern: both states carry a size, 4KiB for a
// one and 1KiB for a zero, so a clear bit is still a positive statement. Bits 5 to 7 describe
// three separate ways of updating drive firmware and can be set independently of each other.
constexpr Bit k61Flags1Bits[] = {
    {.bit = 0, .set = "NCQ supported", .clear = "NCQ not supported"},
    {.bit = 1, .set = "SSD Gas Gauge supported", .clear = "SSD Gas Gauge not supported"},
    {.bit = 2,
     .set = "Configure hard drive I/O profile command supported",
     .clear = "Configure hard drive I/O profile command not supported"},
    {.bit = 3,
     .set = "Physical drives greater than 2TB supported",
     .clear = "Physical drives greater than 2TB not supported"},
    {.bit = 4, .set = "Supported Tarsk request size 4KiB", .clear = "Supported Tarsk request size 1KiB"},
    {.bit = 5, .set = "Immediate drive FW flashing supported", .clear = "Immediate drive FW flashing not supported"},
    {.bit = 6,
     .set = "Immediate mode disk drive firmware update supported",
     .clear = "Immediate mode disk drive firmware update not supported"},
    {.bit = 7,
     .set = "Deferred code load drive FW updates supported",
     .clear = "Deferred code load drive FW updates not supported"},
};
constexpr BitTable k61Flags1{.form = RowForm::kValue, .bits = k61Flags1Bits};
// Several entries describe other commands and not this page: bit 2 tells whether bit 14 of the
// misc drive flag in PD Identify is supported, bit 4 does the same for the SED information. The
// two texts of bit 4 are not mirror images, as only the set text names IDENTIFY PHYSICAL DRIVE, so
// one cannot be built from the other by adding "not".
constexpr Bit k61Flags2Bits[] = {
    {.bit = 0, .set = "HBA Identify LEDs supported", .clear = "HBA Identify LEDs not supported"},
    {.bit = 1, .set = "BMIC set drive parameters supported", .clear = "BMIC set drive parameters not supported"},
    {.bit = 2,
     .set = "Misc drive flag bit 14 supported in PD Identify",
     .clear = "Misc drive flag bit 14 not supported in PD Identify"},
    {.bit = 3,
     .set = "Drive write cache policy supported for all drives",
     .clear = "Drive write cache policy not supported for all drives"},
    {.bit = 4, .set = "SED information in IDENTIFY PHYSICAL DRIVE supported", .clear = "SED information not supported"},
    {.bit = 5,
     .set = "BMIC Update Security Status (0x1F) supported",
     .clear = "BMIC Update Security Status (0x1F) not supported"},
    {.bit = 6, .set = "Long product ID/Model supported", .clear = "Long product ID/Model not supported"},
    {.bit = 7, .set = "Extended drive data field supported", .clear = "Extended drive data field not supported"},
};
constexpr BitTable k61Flags2{.form = RowForm::kValue, .bits = k61Flags2Bits};
// Bit 1 complements bit 3 of k61Flags2Bits: that one reports a write cache policy for all drives,
// this one the option to leave the policy of the drives unchanged.
constexpr Bit k61Flags3Bits[] = {
    {.bit = 0, .set = "ZOL Quellin Authentication supported", .clear = "ZOL Quellin Authentication not supported"},
    {.bit = 1,
     .set = "Leaving drive write cache policy unchanged supported",
     .clear = "Leaving drive write cache policy unchanged not supported"},
    {.bit = 2,
     .set = "Reporting of NVMe drive SMART information supported",
     .clear = "Reporting of NVMe drive SMART information not supported"},
};
constexpr BitTable k61Flags3{.form = RowForm::kValue, .bits = k61Flags3Bits};
// Bits 2 and 3 report combinations, encryption together with I/O bypass and together with the LU
// cache, so they add to bit 0 and do not replace it. With 0x09, encryption and its use with the LU
// cache are supported, while encryption with I/O bypass is not.
constexpr Bit k71Flags1Bits[] = {
    {.bit = 0, .set = "Encryption supported", .clear = "Encryption not supported"},
    {.bit = 1, .set = "Local remote convert supported", .clear = "Local remote convert not supported"},
    {.bit = 2, .set = "Encryption and I/O bypass supported", .clear = "Encryption and I/O bypass not supported"},
    {.bit = 3, .set = "Encryption and LU cache supported", .clear = "Encryption and LU cache not supported"},
    {.bit = 4, .set = "Encryption dynamic roles supported", .clear = "Encryption dynamic roles not supported"},
    {.bit = 5, .set = "Encryption key cache supported", .clear = "Encryption key cache not supported"},
    {.bit = 6, .set = "Encryption feature breakout supported", .clear = "Encryption feature breakout not supported"},
    {.bit = 7, .set = "UEFI key management supported", .clear = "UEFI key management not supported"},
};
constexpr BitTable k71Flags1{.form = RowForm::kValue, .bits = k71Flags1Bits};
// Bit 4 has no entry, so the list goes from 3 to 5. The .bit member and not the place in the array
// decides which bit is tested, and a value of 0x10 sets none of the bits named here. The clear
// text of bit 2 reads "WRITE VERITY" while its set text reads "WRITE VERIFY"; hosts see both
// spellings.
constexpr Bit k81FlagsBits[] = {
    {.bit = 0, .set = "FLS supported", .clear = "FLS not supported"},
    {.bit = 1, .set = "I/O accelerator supported", .clear = "I/O accelerator not supported"},
    {.bit = 2, .set = "WRITE VERIFY supported", .clear = "WRITE VERITY not supported"},
    {.bit = 3, .set = "Advanced AIO writes supported", .clear = "Advanced AIO writes not supported"},
    {.bit = 5, .set = "CBE on NVMe drives supported", .clear = "CBE on NVMe drives not supported"},
    {.bit = 6,
     .set = "MRRS configuration and MPS reporting supported",
     .clear = "MRRS configuration and MPS reporting not supported"},
};
constexpr BitTable k81Flags{.form = RowForm::kValue, .bits = k81FlagsBits};
// One bit stands for a whole family of levels. A value of 0x05 selects the supported texts for
// RAID 0 and RAID 4/40/5/50 and the not supported texts for RAID 1/10/1N and RAID 6/60.
constexpr Bit k82RAIDLevelsBits[] = {
    {.bit = 0, .set = "RAID 0 supported", .clear = "RAID 0 not supported"},
    {.bit = 1, .set = "RAID 1/10/1N supported", .clear = "RAID 1/10/1N not supported"},
    {.bit = 2, .set = "RAID 4/40/5/50 supported", .clear = "RAID 4/40/5/50 not supported"},
    {.bit = 3, .set = "RAID 6/60 supported", .clear = "RAID 6/60 not supported"},
};
// Four fields of the second I/O page use this table, for firmware and driver and for read and
// write. The texts name only the levels, so the rows in kIO2Fields add what each one refers to.
constexpr BitTable k82RAIDLevels{.form = RowForm::kValue, .bits = k82RAIDLevelsBits};
// The bits are independent because several power modes can be offered at once: 0x05 means max
// performance and balanced are available and min power is not. They show what can be chosen, not
// which mode is active.
constexpr Bit k91PowerModesBits[] = {
    {.bit = 0, .set = "Max performance mode supported", .clear = "Max performance mode not supported"},
    {.bit = 1, .set = "Min power mode supported", .clear = "Min power mode not supported"},
    {.bit = 2, .set = "Balanced mode supported", .clear = "Balanced mode not supported"},
};
constexpr BitTable k91PowerModes{.form = RowForm::kValue, .bits = k91PowerModesBits};
// Only bit 0 answers in both states; bits 1 and 2 refine a supported survival mode and have no
// clear text. A zero byte thus finds a single text, "Survival mode not supported". A value of 0x03
// selects the critical level text and the one about the warning option.
constexpr Bit k91SurvivalModeBits[] = {
    {.bit = 0, .set = "Survival mode supported and at the critical level", .clear = "Survival mode not supported"},
    {.bit = 1, .set = "Survival mode has option to be at warning"},
    {.bit = 2, .set = "Survival mode must stay at warning"},
};
constexpr BitTable k91SurvivalMode{.form = RowForm::kValue, .bits = k91SurvivalModeBits};
// Only bit 3 has texts. Bits 0 to 2 have no entry, so a value of 0x07 leads to nothing but "Get
// Default Mode is not supported".
constexpr Bit k91SubCommandsBits[] = {
    {.bit = 3, .set = "Get Default Mode is supported", .clear = "Get Default Mode is not supported"},
};
constexpr BitTable k91SubCommands{.form = RowForm::kValue, .bits = k91SubCommandsBits};
// Tells what kind of controller this is rather than what it can do: the clear text "Controller is
// not software RAID" is as ordinary an answer as the set text.
constexpr Bit kA1Flags1Bits[] = {
    {.bit = 0, .set = "Controller is software RAID", .clear = "Controller is not software RAID"},
};
constexpr BitTable kA1Flags1{.form = RowForm::kValue, .bits = kA1Flags1Bits};
// A single capability bit. The texts use the form "is supported", unlike most tables above, and a
// host matching on the shorter "Virtualization supported" would miss them.
constexpr Bit kB1Flags1Bits[] = {
    {.bit = 0, .set = "SMR Virtualization is supported", .clear = "SMR Virtualization is not supported"},
};
constexpr BitTable kB1Flags1{.form = RowForm::kValue, .bits = kB1Flags1Bits};
// Handling NVMe drives and building RAID from them are separate bits. A value of 0x01 means the
// drives are supported but NVMe RAID is not.
constexpr Bit kD1NVMeFlagsBits[] = {
    {.bit = 0, .set = "NVMe drives supported", .clear = "NVMe drives not supported"},
    {.bit = 1, .set = "NVMe RAID supported", .clear = "NVMe RAID not supported"},
};
constexpr BitTable kD1NVMeFlags{.form = RowForm::kValue, .bits = kD1NVMeFlagsBits};
// Capabilities and present state are mixed in this byte: bits 0 and 7 tell which mode the
// controller is in now, bits 2, 3, 4 and 6 what it supports. Bits 1 and 5 have set texts only. Bit
// 5 qualifies another value, saying that the PCIe Spread Spectrum level is valid, so a zero there
// is not a statement about the level itself.
constexpr Bit kC1Flags1Bits[] = {
    {.bit = 0, .set = "Controller is in diagnostic mode", .clear = "Controller is not in diagnostic mode"},
    {.bit = 1, .set = "Expand 32MB fix"},
    {.bit = 2, .set = "Daisy enclosures supported", .clear = "Daisy enclosures not supported"},
    {.bit = 3, .set = "Mixed drive capacity supported", .clear = "Mixed drive capacity not supported"},
    {.bit = 4,
     .set = "Control over inconsistency even notification supported",
     .clear = "Control over inconsistency even notification not supported"},
    {.bit = 5, .set = "PCIe Spread Spectrum Cloaking Requirement Level is valid"},
    {.bit = 6, .set = "Tolvane switch mode supported", .clear = "Tolvane switch mode not supported"},
    {.bit = 7,
     .set = "Controller is in SAS zoning switch mode",
     .clear = "Controller is not in SAS zoning switch mode"},
};
constexpr BitTable kC1Flags1{.form = RowForm::kValue, .bits = kC1Flags1Bits};
// Bit 2 has no entry; bit 3 follows bit 1. Bit 5 is a restriction and not a feature, since a one
// means that unsigned firmware does not meet the controller's requirement. D-Cache and I-Cache
// error handling have a bit each and may differ.
constexpr Bit kC1Flags2Bits[] = {
    {.bit = 0, .set = "VOD settings should be available", .clear = "VOD settings should not be available"},
    {.bit = 1, .set = "Advanced capacity expansion supported", .clear = "Advanced capacity expansion not supported"},
    {.bit = 3, .set = "Move logical drive supported", .clear = "Move logical drive not supported"},
    {.bit = 4, .set = "LUN performance reporting supported", .clear = "LUN performance reporting not supported"},
    {.bit = 5, .set = "Controller requires signed firmware", .clear = "Controller does not require signed firmware"},
    {.bit = 6,
     .set = "Setting D-Cache error handling supported",
     .clear = "Setting D-Cache error handling not supported"},
    {.bit = 7,
     .set = "Setting I-Cache error handling supported",
     .clear = "Setting I-Cache error handling not supported"},
};
constexpr BitTable kC1Flags2{.form = RowForm::kValue, .bits = kC1Flags2Bits};
// In most entries a one grants something, but bit 6 works the other way: set means the controller
// should be flashed only once, clear that it can be flashed again. A value of 0x50 therefore says
// that online firmware activation is supported and that a second flash should not be done.
constexpr Bit kC1Flags3Bits[] = {
    {.bit = 0,
     .set = "Controller supports restoring local NVRAM to factory settings",
     .clear = "Controller does not support restoring local NVRAM to factory settings"},
    {.bit = 1,
     .set = "Family ID is reported in Identify Controller",
     .clear = "Family ID is not reported in Identify Controller"},
    {.bit = 2, .set = "Missing drive count field supported", .clear = "Missing drive count field not supported"},
    {.bit = 3, .set = "Setting surface scan period supported", .clear = "Setting surface scan period not supported"},
    {.bit = 4,
     .set = "Controller supports online firmware activation",
     .clear = "Controller does not support online firmware activation"},
    {.bit = 5, .set = "UEFI CLI utility available", .clear = "UEFI CLI utility not available"},
    {.bit = 6,
     .set = "The controller should only be flashed once",
     .clear = "The controller can be flashed more than once"},
    {.bit = 7,
     .set = "Debug token is a valid log in the Debug Log command",
     .clear = "Debug token is not a valid log in the Debug Log command"},
};
constexpr BitTable kC1Flags3{.form = RowForm::kValue, .bits = kC1Flags3Bits};
// Bits 0 and 7 deal with the persistent event log, first whether it is a valid log in the Debug
// Log command and then whether its policy can be changed. Bits 3 and 4 split log survival by boot
// type: 0x08 means the log persists across warm boots but not across cold ones. The clear text of
// bit 6 leaves out the "is" that its set text has.
constexpr Bit kC1Flags4Bits[] = {
    {.bit = 0,
     .set = "Persistent event log is a valid log in the Debug Log command",
     .clear = "Persistent event log is not a valid log in the Debug Log command"},
    {.bit = 1,
     .set = "Reporting of Programmable Device variant ID in Sense Subsystem Information is supported",
     .clear = "Reporting of Programmable Device variant ID in Sense Subsystem Information is not supported"},
    {.bit = 2,
     .set = "Enabling/disabling of hang detection lockups in the Firmware Debug command is supported",
     .clear = "Enabling/disabling of hang detection lockups in the Firmware Debug command is not supported"},
    {.bit = 3,
     .set = "Persistent log across warm boots is supported",
     .clear = "Persistent log across warm boots is not supported"},
    {.bit = 4,
     .set = "Persistent log across cold boots is supported",
     .clear = "Persistent log across cold boots is not supported"},
    {.bit = 5,
     .set = "Unfailing of drive cmd(0xF1) subcmd 0x01 is supported",
     .clear = "Unfailing of drive cmd(0xF1) subcmd 0x01 is not supported"},
    {.bit = 6,
     .set = "Coalescing status is reported in 0x12 Sense Logical Drive Status",
     .clear = "Coalescing status not reported in 0x12 Sense Logical Drive Status"},
    {.bit = 7,
     .set = "Persistent event logging policy change is supported",
     .clear = "Persistent event logging policy change is not supported"},
};
constexpr BitTable kC1Flags4{.form = RowForm::kValue, .bits = kC1Flags4Bits};
// Bit 1 covers two BMIC commands at once, 0xD2 to collect a buffer and 0xD3 to free it, so support
// for them is reported as a pair. Bits 4 to 7 have no entry.
constexpr Bit kC1Flags5Bits[] = {
    {.bit = 0,
     .set = "UBM Programming Capability is supported",
     .clear = "UBM Programming Capability is not supported"},
    {.bit = 1,
     .set = "Subcommand for BMIC Collect Buffer 0xD2 and BMIC Free Collect Buffer 0xD3 is supported",
     .clear = "Subcommand for BMIC Collect Buffer 0xD2 and BMIC Free Collect Buffer 0xD3 is not supported"},
    {.bit = 2,
     .set = "Validating firmware image for hardware security release update with BMIC 0xE3 is supported",
     .clear = "Validating firmware image for hardware security release update with BMIC 0xE3 is not supported"},
    {.bit = 3, .set = "Erasing controller logs is supported", .clear = "Erasing controller logs is not supported"},
};
constexpr BitTable kC1Flags5{.form = RowForm::kValue, .bits = kC1Flags5Bits};
// Gives a second wording for bit 0 of a byte that already has a table: its row in kMiscFields
// reads bFlags4, as the row for kC1Flags4 does.
constexpr Bit kC1PersistentEventLogBits[] = {
    {.bit = 0,
     .set = "Controller supports persistent event log",
     .clear = "Controller does not support persistent event log"},
};
constexpr BitTable kC1PersistentEventLog{.form = RowForm::kValue, .bits = kC1PersistentEventLogBits};
// Bit 4 has the opposite sense to the others: a one means the adapter password is not supported
// and a zero that it is. For 0x13, Managed SED and its local mode are supported, remote mode and
// remote rekey are not, and the adapter password is not supported either. For a zero byte the
// password text still reads "Supported".
constexpr Bit k111FeatureFlagsBits[] = {
    {.bit = 0, .set = "Managed SED Supported", .clear = "Managed SED Not Supported"},
    {.bit = 1, .set = "Managed SED Local Mode Supported", .clear = "Managed SED Local Mode Not Supported"},
    {.bit = 2, .set = "Managed SED Remote Mode Supported", .clear = "Managed SED Remote Mode Not Supported"},
    {.bit = 3,
     .set = "Managed SED Remote Key Management Rekey Supported",
     .clear = "Managed SED Remote Key Management Rekey Not Supported"},
    {.bit = 4,
     .set = "Managed SED Remote Key Adapter Password Not Supported",
     .clear = "Managed SED Remote Key Adapter Password Supported"},
};
constexpr BitTable k111FeatureFlags{.form = RowForm::kValue, .bits = k111FeatureFlagsBits};
// The entries run 0, 2, 1, so the place in the array is not the bit number. Sorting them by bit
// would change the order in which the table lists its texts.
constexpr Bit kEFFlagsBits[] = {
    {.bit = 0,
     .set = "Size of Buffer for Get Backplane Info from SEP Supported",
     .clear = "Size of Buffer for Get Backplane Info from SEP Not Supported"},
    {.bit = 2,
     .set = "Form Factor field in Identify Physical Device Supported",
     .clear = "Form Factor field in Identify Physical Device Not Supported"},
    {.bit = 1,
     .set = "Physical Device PCIe BDF, Slot, Segment Info Supported",
     .clear = "Physical Device PCIe BDF, Slot, Segment Info Not Supported"},
};
constexpr BitTable kEFFlags{.form = RowForm::kValue, .bits = kEFFlagsBits};
// The list starts at bit 1; bit 0 has no text. The same bit means the Add subcommand in
// kE10WriteBits, so read and write need a table each.
constexpr Bit kE10ReadBits[] = {
    {.bit = 1,
     .set = "Subcommand Get Managed NVMe Drives Supported",
     .clear = "Subcommand Get Managed NVMe Drives Not Supported"},
};
constexpr BitTable kE10Read{.form = RowForm::kValue, .bits = kE10ReadBits};
// Add is bit 1 and Remove is bit 2, each with its own answer: 0x02 means drives can be added to
// the managed set but not removed from it.
constexpr Bit kE10WriteBits[] = {
    {.bit = 1,
     .set = "Subcommand Add Managed NVMe Drives Supported",
     .clear = "Subcommand Add Managed NVMe Drives Not Supported"},
    {.bit = 2,
     .set = "Subcommand Remove Managed NVMe Drives Supported",
     .clear = "Subcommand Remove Managed NVMe Drives Not Supported"},
};
constexpr BitTable kE10Write{.form = RowForm::kValue, .bits = kE10WriteBits};
// Set and get are reported apart for PBSI, while for MCTP the pair is getting the config and
// setting the route. A value of 0x06 means both configs can be read and nothing can be changed.
constexpr Bit kE3SubcommandsBits[] = {
    {.bit = 0, .set = "PBSI set config supported", .clear = "PBSI set config not supported"},
    {.bit = 1, .set = "PBSI get config supported", .clear = "PBSI get config not supported"},
    {.bit = 2, .set = "MCTP get config supported", .clear = "MCTP get config not supported"},
    {.bit = 3, .set = "MCTP set route supported", .clear = "MCTP set route not supported"},
    {.bit = 4, .set = "Switching OOB interface is supported", .clear = "Switching OOB interface is not supported"},
};
constexpr BitTable kE3Subcommands{.form = RowForm::kValue, .bits = kE3SubcommandsBits};
// Describes the present state, so the wording is enabled/disabled instead of supported. It is
// independent of kE3SubcommandsBits: a PBSI subcommand can be supported while the PBSI interface
// is disabled.
constexpr Bit kE3InterfacesBits[] = {
    {.bit = 0, .set = "PBSI interface enabled", .clear = "PBSI interface disabled"},
    {.bit = 1, .set = "MCTP interface enabled", .clear = "MCTP interface disabled"},
};
constexpr BitTable kE3Interfaces{.form = RowForm::kValue, .bits = kE3InterfacesBits};
// These bits tell a reader of Identify Controller whether the named fields are there to be used.
// The clear text of bit 0 drops the word "field" that its set text has.
constexpr Bit kE4Flags1Bits[] = {
    {.bit = 0,
     .set = "Board configuration hash field present in Identify Controller",
     .clear = "Board configuration hash not present in Identify Controller"},
    {.bit = 1,
     .set = "Reboot reasons field present in Identify Controller",
     .clear = "Reboot reasons field not present in Identify Controller"},
};
constexpr BitTable kE4Flags1{.form = RowForm::kValue, .bits = kE4Flags1Bits};
// Bit 0 reports that a field is supported, not that a certain connector mode is. Five entries end
// at bit 4, although the row reads the larger dwFlags1.
constexpr Bit kE5Flags1Bits[] = {
    {.bit = 0, .set = "Connector mode support field supported", .clear = "Connector mode support field not supported"},
    {.bit = 1,
     .set = "Event notification on all broadcast supported",
     .clear = "Event notification on all broadcast not supported"},
    {.bit = 2, .set = "PCIe relaxed ordering mode supported", .clear = "PCIe relaxed ordering mode not supported"},
    {.bit = 3,
     .set = "Expander spin-up minimum duration supported",
     .clear = "Expander spin-up minimum duration not supported"},
    {.bit = 4, .set = "UEFI health reporting supported", .clear = "UEFI health reporting not supported"},
};
constexpr BitTable kE5Flags1{.form = RowForm::kValue, .bits = kE5Flags1Bits};
// Bits 0 and 1 have to be read together, since supported and capable are separate answers: with
// 0x01, Online Firmware Activation is supported and yet reported as not capable.
constexpr Bit kE6OFASupportBits[] = {
    {.bit = 0, .set = "Online Firmware Activation supported", .clear = "Online Firmware Activation not supported"},
    {.bit = 1, .set = "Online Firmware Activation capable", .clear = "Online Firmware Activation not capable"},
    {.bit = 2, .set = "Kernel Soft Reset Initiate supported", .clear = "Kernel Soft Reset Initiate not supported"},
};
constexpr BitTable kE6OFASupport{.form = RowForm::kValue, .bits = kE6OFASupportBits};
// Current, pending and default configurations can each be read, but the only set operation is for
// the pending one. The capital S in "Supported" appears in the set texts only; the clear texts end
// in "not supported".
constexpr Bit kE7SubCommandsBits[] = {
    {.bit = 0,
     .set = "Get Current Backplane Discovery Configuration Supported",
     .clear = "Get Current Backplane Discovery Configuration not supported"},
    {.bit = 1,
     .set = "Get Pending Backplane Discovery Configuration Supported",
     .clear = "Get Pending Backplane Discovery Configuration not supported"},
    {.bit = 2,
     .set = "Set Pending Backplane Discovery Configuration Supported",
     .clear = "Set Pending Backplane Discovery Configuration not supported"},
    {.bit = 3,
     .set = "Get Default Backplane Discovery Configuration Supported",
     .clear = "Get Default Backplane Discovery Configuration not supported"},
};
constexpr BitTable kE7SubCommands{.form = RowForm::kValue, .bits = kE7SubCommandsBits};
// The lane count is 1 << bit, so bit 2 means width 4 and not width 2 or 3. A value of 0x05 allows
// widths 1 and 4 but not 2.
constexpr Bit kE7LinkWidthsBits[] = {
    {.bit = 0, .set = "Link Width 1 Supported", .clear = "Link Width 1 Not Supported"},
    {.bit = 1, .set = "Link Width 2 Supported", .clear = "Link Width 2 Not Supported"},
    {.bit = 2, .set = "Link Width 4 Supported", .clear = "Link Width 4 Not Supported"},
};
constexpr BitTable kE7LinkWidths{.form = RowForm::kValue, .bits = kE7LinkWidthsBits};
// One defined bit, whose row belongs to page E, sub-page A, as the table name shows.
constexpr Bit kEAFlagsBits[] = {
    {.bit = 0, .set = "Connector Active Phy Maps Supported", .clear = "Connector Active Phy Maps Not Supported"},
};
constexpr BitTable kEAFlags{.form = RowForm::kValue, .bits = kEAFlagsBits};
// Two set texts end in a blank inside the quotes, those of bits 1 and 2, and the one of bit 1
// stops after "Info" without the word "Supported". A host that compares whole strings needs the
// blanks. Clear texts have none, so trimming has to be thought of per text and not per table.
constexpr Bit kEDFlagsBits[] = {
    {.bit = 0, .set = "Get Controller SPDM Info Supported", .clear = "Get Controller SPDM Info Not Supported"},
    {.bit = 1, .set = "Get Slot SPDM Info ", .clear = "Get Slot SPDM Info Not Supported"},
    {.bit = 2,
     .set = "Get Slot SPDM Certificate Chain Supported ",
     .clear = "Get Slot SPDM Certificate Chain Not Supported"},
    {.bit = 3,
     .set = "Import SPDM Security Certificate Supported",
     .clear = "Import SPDM Security Certificate Not Supported"},
    {.bit = 4, .set = "Invalidate SPDM Slot Supported", .clear = "Invalidate SPDM Slot Not Supported"},
    {.bit = 5, .set = "Authority Key Identifier Supported", .clear = "Authority Key Identifier Not Supported"},
};
constexpr BitTable kEDFlags{.form = RowForm::kValue, .bits = kEDFlagsBits};
// The main switch for PLDM has a byte of its own, apart from the feature flags in k101FlagsBits.
// The name means page 10, sub-page 1.
constexpr Bit k101PLDMEnabledBits[] = {
    {.bit = 0, .set = "PLDM Support Enabled", .clear = "PLDM Support Disabled"},
};
constexpr BitTable k101PLDMEnabled{.form = RowForm::kValue, .bits = k101PLDMEnabledBits};
// Twenty consecutive bits, 0 to 19, which do not fit a 16-bit field; the row reads qwFlags. The
// highest one, LongRunningTaskSupport, is 0x80000. Texts say enabled or disabled because they
// report a setting. For example 0x18 has bits 3 and 4 set, so DeleteVolume and CreateVolume are
// enabled and the other eighteen are disabled.
constexpr Bit k101FlagsBits[] = {
    {.bit = 0, .set = "READ/HEAD on Redfish resources enabled", .clear = "READ/HEAD on Redfish resources disabled"},
    {.bit = 1,
     .set = "StorageControllerCollection and StorageController enabled",
     .clear = "StorageControllerCollection and StorageController disabled"},
    {.bit = 2, .set = "StorageDeviceRegistryAlerts enabled", .clear = "StorageDeviceRegistryAlerts disabled"},
    {.bit = 3, .set = "DeleteVolume enabled", .clear = "DeleteVolume disabled"},
    {.bit = 4, .set = "CreateVolume enabled", .clear = "CreateVolume disabled"},
    {.bit = 5, .set = "SecureErase enabled", .clear = "SecureErase disabled"},
    {.bit = 6, .set = "PatchVolumeCachePolicy enabled", .clear = "PatchVolumeCachePolicy disabled"},
    {.bit = 7, .set = "SpareManagement enabled", .clear = "SpareManagement disabled"},
    {.bit = 8, .set = "ControllerRates enabled", .clear = "ControllerRates disabled"},
    {.bit = 9, .set = "ResetToDefault enabled", .clear = "ResetToDefault disabled"},
    {.bit = 10, .set = "ChassisFabricSupport enabled", .clear = "ChassisFabricSupport disabled"},
    {.bit = 11, .set = "UBMFWUpdate enabled", .clear = "UBMFWUpdate disabled"},
    {.bit = 12, .set = "DriveFWUpdate enabled", .clear = "DriveFWUpdate disabled"},
    {.bit = 13, .set = "HBADrivesAsVolumes enabled", .clear = "HBADrivesAsVolumes disabled"},
    {.bit = 14, .set = "RedfishResourceEvents enabled", .clear = "RedfishResourceEvents disabled"},
    {.bit = 15, .set = "AsyncSensorEvents enabled", .clear = "AsyncSensorEvents disabled"},
    {.bit = 16, .set = "SMBUSSupport enabled", .clear = "SMBUSSupport disabled"},
    {.bit = 17, .set = "RedfishMetrics enabled", .clear = "RedfishMetrics disabled"},
    {.bit = 18, .set = "PrivilegedOperations enabled", .clear = "PrivilegedOperations disabled"},
    {.bit = 19, .set = "LongRunningTaskSupport enabled", .clear = "LongRunningTaskSupport disabled"},
};
constexpr BitTable k101Flags{.form = RowForm::kValue, .bits = k101FlagsBits};

constexpr Field kCache1Fields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1, bFlags), .kind = Kind::kBitTable, .bits = &k11Flags},
};
// The size rows are listed without any condition, although bits 6 and 7 of bFlags tell whether the
// page reports those sizes and line sizes at all. A reader of the output has to take the flags row
// into account. Maximum comes before minimum, for the strip as for the stripe.
constexpr Field kCacheLUFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, bFlags), .kind = Kind::kBitTable, .bits = &k12Flags},
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, bLUCacheVersion), .kind = Kind::kInteger,
     .values = &kLUCacheVersions},
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, dwMaxStripSize), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, dwMinStripSize), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, dwMaxStripeSize), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, dwMinStripeSize), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, bSupportedCacheLineSizes), .kind = Kind::kBitTable,
     .bits = &k12CacheLineSizes},
};
constexpr Field kCache3Fields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3, bFlags), .kind = Kind::kBitTable, .bits = &k13Flags},
};
// The three flag bytes are not adjacent in the report: the spare flags and the RAID level bitmap
// stand between bFlags2 and bFlags3. Each row has its own table, as the same bit number means
// something else in every byte.
constexpr Field kRAIDFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, bFlags), .kind = Kind::kBitTable, .bits = &k21Flags},
    {KV_ROW(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, bFlags2), .kind = Kind::kBitTable, .bits = &k21Flags2},
    {KV_ROW(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, bFlagsForSpares), .kind = Kind::kBitTable, .bits = &k21Spares},
    {KV_ROW(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, dwRAIDLevelSupportBitmap), .kind = Kind::kBitTable,
     .bits = &k21RAIDLevels},
    {KV_ROW(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, bFlags3), .kind = Kind::kBitTable, .bits = &k21Flags3},
};
constexpr Field kBackupFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1, bFlags), .kind = Kind::kBitTable, .bits = &k31Flags},
};
// The monitoring byte is reported between bFlags1 and bFlags2, so the position of a row does not
// follow the numbering of the flag members.
constexpr Field kBackgroundFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1, bFlags1), .kind = Kind::kBitTable, .bits = &k41Flags1},
    {KV_ROW(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1, bMonitoringFlags), .kind = Kind::kBitTable,
     .bits = &k41Monitoring},
    {KV_ROW(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1, bFlags2), .kind = Kind::kBitTable, .bits = &k41Flags2},
};
// Three bytes of one sub-page: the first two are indexed by connector type, the third is a plain
// flag for the sanitize lock.
constexpr Field kEraseFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE, bWriteEraseSupport), .kind = Kind::kBitTable,
     .bits = &k42WriteErase},
    {KV_ROW(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE, bSanitizeEraseSupport), .kind = Kind::kBitTable,
     .bits = &k42SanitizeErase},
    {KV_ROW(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE, bSanitizeLockSupport), .kind = Kind::kBitTable,
     .bits = &k42SanitizeLock},
};
// Rates come in pairs of a default and a supported set, with the default first. The default is a
// single code looked up through .values, the supported set is a bitmap decoded through .bits, and
// mixing the two up would misread the number: 4 as a default is Gen 4, but as a bitmap it is bit
// 2, which has no PCIe text. Internal and external connectors use the same two tables.
constexpr Field kConnectivityFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bFlags), .kind = Kind::kBitTable, .bits = &k51Flags},
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bFlags2), .kind = Kind::kBitTable, .bits = &k51Flags2},
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bHighRateDefault), .kind = Kind::kInteger,
     .values = &k51HighRateDefaults},
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bHighRateBitmap), .kind = Kind::kBitTable,
     .bits = &k51HighRates},
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bInternalConnectorPCIeRateLimitDefault),
     .kind = Kind::kInteger, .values = &k51PCIeRateDefaults},
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bInternalConnectorPCIeRateLimitSupported),
     .kind = Kind::kBitTable, .bits = &k51PCIeRateLimits},
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bExternalConnectorPCIeRateLimitDefault),
     .kind = Kind::kInteger, .values = &k51PCIeRateDefaults},
    {KV_ROW(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1, bExternalConnectorPCIeRateLimitSupported),
     .kind = Kind::kBitTable, .bits = &k51PCIeRateLimits},
};
// The three bytes follow one another as bFlags1 to bFlags3 and each has its own table, with bit
// numbers starting at 0 again.
constexpr Field kDriveFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1, bFlags1), .kind = Kind::kBitTable, .bits = &k61Flags1},
    {KV_ROW(SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1, bFlags2), .kind = Kind::kBitTable, .bits = &k61Flags2},
    {KV_ROW(SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1, bFlags3), .kind = Kind::kBitTable, .bits = &k61Flags3},
};
constexpr Field kEncryptionFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1, bFlags1), .kind = Kind::kBitTable, .bits = &k71Flags1},
};
constexpr Field kIO1Fields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1, bFlags), .kind = Kind::kBitTable, .bits = &k81Flags},
};
// All four rows decode through k82RAIDLevels, so the same text, say "RAID 0 supported", can come
// from each of them. The .unit text tells them apart by firmware or driver and by read or write. A
// new AIO field that uses this table needs such a text too.
constexpr Field kIO2Fields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2, bFWAIOReadSupport), .kind = Kind::kBitTable,
     .unit = "FW AIO Read Support for RAID levels", .bits = &k82RAIDLevels},
    {KV_ROW(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2, bDriverAIOReadSupport), .kind = Kind::kBitTable,
     .unit = "Driver AIO Read Support for RAID levels", .bits = &k82RAIDLevels},
    {KV_ROW(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2, bFWAIOWriteSupport), .kind = Kind::kBitTable,
     .unit = "FW AIO Write Support for RAID levels", .bits = &k82RAIDLevels},
    {KV_ROW(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2, bDriverAIOWriteSupport), .kind = Kind::kBitTable,
     .unit = "Driver AIO Write Support for RAID levels", .bits = &k82RAIDLevels},
};
// bPowerModeSupportBitmap is listed twice on purpose of form: first as a plain number, then
// decoded into texts. For a value of 5 the first row carries the number and the second says that
// max performance and balanced modes are supported. Removing either row would take a line away
// from hosts that read it.
constexpr Field kPowerManagementFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1, bPowerModeSupportBitmap), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1, bPowerModeSupportBitmap), .kind = Kind::kBitTable,
     .bits = &k91PowerModes},
    {KV_ROW(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1, bSurvivalModeFlag), .kind = Kind::kBitTable,
     .bits = &k91SurvivalMode},
    {KV_ROW(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1, bPowerModeSubCommandSupportBitmap),
     .kind = Kind::kBitTable, .bits = &k91SubCommands},
};
constexpr Field kSoftwareRAIDFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1, bFlags1), .kind = Kind::kBitTable, .bits = &kA1Flags1},
};
// The page carries the Kovrax name while its only text speaks of SMR Virtualization, so a search
// for one term does not lead to the other.
constexpr Field kKovraxFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1, bFlags1), .kind = Kind::kBitTable, .bits = &kB1Flags1},
};
// bFlags4 is used by two rows, through kC1Flags4 and, at the very end, through
// kC1PersistentEventLog. Its bit 0 therefore selects two texts, one about the Debug Log command
// and one about controller support. The key bind and CLI command flags have no table and are shown
// as numbers.
constexpr Field kMiscFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags1), .kind = Kind::kBitTable, .bits = &kC1Flags1},
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags2), .kind = Kind::kBitTable, .bits = &kC1Flags2},
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags3), .kind = Kind::kBitTable, .bits = &kC1Flags3},
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags4), .kind = Kind::kBitTable, .bits = &kC1Flags4},
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags5), .kind = Kind::kBitTable, .bits = &kC1Flags5},
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bConfigurationUtilityKeyBind), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bCLICommandFlags1), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags4), .kind = Kind::kBitTable, .bits = &kC1PersistentEventLog},
};
// The flags are decoded, while the maximum strip size is a plain integer without a .unit text.
constexpr Field kNVMeFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1, bNVMeFlags), .kind = Kind::kBitTable, .bits = &kD1NVMeFlags},
    {KV_ROW(SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1, wMaxNVMeStripSize), .kind = Kind::kInteger},
};
// The first row is the BMIC opcode the sub-page is about. dwDetailBitsSupported is a set of bits
// by name but has no table, so it is reported as one number.
constexpr Field kPerformDeviceManagementFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT, bBMICOpcode), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT, dwDetailBitsSupported),
     .kind = Kind::kInteger},
};
// The opcode comes first, then what can be asked for, then what is switched on. The last two use
// separate tables because bit 0 is a set-config subcommand in one and the PBSI interface in the
// other.
constexpr Field kOOBCommandFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND, bBMICOpcode), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND, bSubcommandsSupported), .kind = Kind::kBitTable,
     .bits = &kE3Subcommands},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND, bInterfacesEnabled), .kind = Kind::kBitTable,
     .bits = &kE3Interfaces},
};
constexpr Field kIdentifyControllerFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER, dwFlags1), .kind = Kind::kBitTable,
     .bits = &kE4Flags1},
};
constexpr Field kControllerParametersFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS, dwFlags1), .kind = Kind::kBitTable,
     .bits = &kE5Flags1},
};
// The version is shown as a number next to the decoded support bits, without a value table.
constexpr Field kOnlineFirmwareActivationFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA, bOFASupport), .kind = Kind::kBitTable, .bits = &kE6OFASupport},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA, bOFAVersion), .kind = Kind::kInteger},
};
// Three ways of showing a byte meet here. The allowed protocols are Kind::kRaw with no table, the
// subcommands are decoded, and the flags are a plain number. The allowed link widths appear as a
// number and again as texts: 5 in the first row becomes widths 1 and 4 supported in the second.
constexpr Field kBackplaneDiscoveryProtocolFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL, bAllowedProtocols), .kind = Kind::kRaw},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL, bSupportedSubCommands),
     .kind = Kind::kBitTable, .bits = &kE7SubCommands},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL, bFlags), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL, bAllowedLinkWidths), .kind = Kind::kInteger},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL, bAllowedLinkWidths), .kind = Kind::kBitTable,
     .bits = &kE7LinkWidths},
};
// The OEM ID is a bare number; there is no table of names for it.
constexpr Field kManufacturingDataFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA, bOEMID), .kind = Kind::kInteger},
};
constexpr Field kSubsystemInfoFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO, bFlags), .kind = Kind::kBitTable,
     .bits = &kEAFlags},
};
constexpr Field kSPDMFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM, bFlags), .kind = Kind::kBitTable, .bits = &kEDFlags},
};
// The enable byte is listed ahead of the feature flags, and nothing in the rows links the two: the
// flags are described even when PLDM itself is disabled.
constexpr Field kPLDMFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1, bPLDMEnabled), .kind = Kind::kBitTable,
     .bits = &k101PLDMEnabled},
    {KV_ROW(SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1, qwFlags), .kind = Kind::kBitTable,
     .bits = &k101Flags},
};
constexpr Field kManagedSEDFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED, bFeatureFlags), .kind = Kind::kBitTable,
     .bits = &k111FeatureFlags},
};
constexpr Field kIdentifyPhysicalDriveFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD, bFlags), .kind = Kind::kBitTable, .bits = &kEFFlags},
};
// Read and write subcommands come from separate bytes with separate tables. Swapping the two
// pointers would still compile, but bit 1 would then report Add as Get or the reverse.
constexpr Field kManagedNVMeFields[] = {
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME, bReadSubcommands), .kind = Kind::kBitTable,
     .bits = &kE10Read},
    {KV_ROW(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME, bWriteSubcommands), .kind = Kind::kBitTable,
     .bits = &kE10Write},
};
}  // namespace

// Each row joins a slot, a label and a field list, and nothing in the row checks that the three
// belong together: the fields must be those written for the structure in that slot. The order is
// that of the report and not of page numbers, since pages 10 and 11 stand before sub-pages F and
// 10 of page E. Labels are plain text and not derived from the type: the last one ends in
// "_DRIVE", which the structure name in kManagedNVMeFields does not have.
const FeaturePage kFeaturePageRows[] = {
    {.slot = KV_FEATURE_SLOT(kPageCache1), .label = "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1", .fields = kCache1Fields},
    {.slot = KV_FEATURE_SLOT(kPageCacheLU),
     .label = "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE",
     .fields = kCacheLUFields},
    {.slot = KV_FEATURE_SLOT(kPageCache3), .label = "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3", .fields = kCache3Fields},
    {.slot = KV_FEATURE_SLOT(kPageRAID), .label = "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", .fields = kRAIDFields},
    {.slot = KV_FEATURE_SLOT(kPageBackup), .label = "SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1", .fields = kBackupFields},
    {.slot = KV_FEATURE_SLOT(kPageBackground),
     .label = "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1",
     .fields = kBackgroundFields},
    {.slot = KV_FEATURE_SLOT(kPageErase),
     .label = "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE",
     .fields = kEraseFields},
    {.slot = KV_FEATURE_SLOT(kPageConnectivity),
     .label = "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1",
     .fields = kConnectivityFields},
    {.slot = KV_FEATURE_SLOT(kPageDrive), .label = "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1", .fields = kDriveFields},
    {.slot = KV_FEATURE_SLOT(kPageEncryption),
     .label = "SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1",
     .fields = kEncryptionFields},
    {.slot = KV_FEATURE_SLOT(kPageIO1), .label = "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1", .fields = kIO1Fields},
    {.slot = KV_FEATURE_SLOT(kPageIO2), .label = "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2", .fields = kIO2Fields},
    {.slot = KV_FEATURE_SLOT(kPagePowerManagement),
     .label = "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1",
     .fields = kPowerManagementFields},
    {.slot = KV_FEATURE_SLOT(kPageSoftwareRAID),
     .label = "SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1",
     .fields = kSoftwareRAIDFields},
    {.slot = KV_FEATURE_SLOT(kPageKovrax), .label = "SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1", .fields = kKovraxFields},
    {.slot = KV_FEATURE_SLOT(kPageMisc), .label = "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1", .fields = kMiscFields},
    {.slot = KV_FEATURE_SLOT(kPageNVMe), .label = "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1", .fields = kNVMeFields},
    {.slot = KV_FEATURE_SLOT(kPagePerformDeviceManagement),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT",
     .fields = kPerformDeviceManagementFields},
    {.slot = KV_FEATURE_SLOT(kPageOOBCommand),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND",
     .fields = kOOBCommandFields},
    {.slot = KV_FEATURE_SLOT(kPageIdentifyController),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER",
     .fields = kIdentifyControllerFields},
    {.slot = KV_FEATURE_SLOT(kPageControllerParameters),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS",
     .fields = kControllerParametersFields},
    {.slot = KV_FEATURE_SLOT(kPageOnlineFirmwareActivation),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA",
     .fields = kOnlineFirmwareActivationFields},
    {.slot = KV_FEATURE_SLOT(kPageBackplaneDiscoveryProtocol),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL",
     .fields = kBackplaneDiscoveryProtocolFields},
    {.slot = KV_FEATURE_SLOT(kPageManufacturingData),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA",
     .fields = kManufacturingDataFields},
    {.slot = KV_FEATURE_SLOT(kPageSubsystemInfo),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO",
     .fields = kSubsystemInfoFields},
    {.slot = KV_FEATURE_SLOT(kPageSPDM),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM",
     .fields = kSPDMFields},
    {.slot = KV_FEATURE_SLOT(kPagePLDM),
     .label = "SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1",
     .fields = kPLDMFields},
    {.slot = KV_FEATURE_SLOT(kPageManagedSED),
     .label = "SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED",
     .fields = kManagedSEDFields},
    {.slot = KV_FEATURE_SLOT(kPageIdentifyPhysicalDrive),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD",
     .fields = kIdentifyPhysicalDriveFields},
    {.slot = KV_FEATURE_SLOT(kPageManagedNVMe),
     .label = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME_DRIVE",
     .fields = kManagedNVMeFields},
};
// The span takes its length from the array, 30 rows at present, so a page added above is included
// without a count to update. It owns nothing and only refers to kFeaturePageRows, which lives as
// long as the program and has to be defined before it.
const std::span<const FeaturePage> kFeaturePages{kFeaturePageRows};

}  // namespace kv::diag
