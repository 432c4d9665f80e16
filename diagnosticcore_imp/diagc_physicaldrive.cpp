// The physical-drive section: the drive's messages, then its buffers read
// fresh from the controller: the identify reply of each LUN, the deferred
// update status, the OEM data, the statistics and the NVMe health data.
#include <cstring>

#include "diagc_fields.h"
#include "diagc_sections.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"
#include "korvn_words.h"

namespace kv::diag {
namespace {

// Fields of the identify reply the messages and the LUN loop read.
using ID = PHYSICAL_DRIVE_STATUS;
// The byte offsets come from the struct through offsetof, while the reply itself stays a raw
// buffer. Whoever reads one picks the width: u32 for the `dw` field, u16 for the `w` fields and u8
// for the others, so a new offset needs the accessor that matches its member.
enum : uint32_t {
    kRPMAt = offsetof(ID, dwRPM),
    kExtraDeviceFlagsAt = offsetof(ID, wExtraDeviceFlags),
    kRedundantPathFailureMapAt = offsetof(ID, bRedundantPathFailureMap),
    kMultiLUNCountAt = offsetof(ID, bMultiLUNDeviceLUNCount),
    kPercentEnduranceUsedAt = offsetof(ID, wPercentEnduranceUsed),
    kDriveAuthenticationAt = offsetof(ID, bDriveAuthentication),
    kCarrierAuthenticationAt = offsetof(ID, bQuellinAuthentication),
    kEncryptionFlagsAt = offsetof(ID, bEncryptionFlags),
    kSanitizePolicyAt = offsetof(ID, bSanitizePolicy),
};
// The dwRPM value wearout_text takes for a solid-state drive. Any other value, the 0 of a cleared
// reply included, gets no wear-out message.
constexpr uint32_t kSolidState = 1;
// A reported count above this is not cut down to it: with 5 the report shows LUN 0 alone.
constexpr uint32_t kMaxLUNs = 4;
// Fills the low bits of the statistics address, below the drive number in bits 24 to 31.
constexpr uint32_t kMNPStatisticsAddress = 0x200;
// The kind of OEM data that gets a section; oem_data frees a block of another kind without showing
// it.
constexpr uint8_t kOEMExtendedData = 1;
constexpr uint32_t kOEMExtendedDataSize = 64;

// ---- SSD wear-out estimate
constexpr uint32_t kWearoutHours = 1344;  // 56 days

}  // namespace

// Hours left until 100 percent of the rated use, from the rate so far; 0 when
// the values say nothing. 32-bit arithmetic, the quotient taken modulo 65,536.
uint32_t wearout_hours(uint32_t used, uint32_t hours) {
    // The zeros would divide by zero below, and a use above 100 would make 100u - used wrap to a
    // huge number.
    if (hours == 0 || used == 0 || used > 100) return 0;
    // Hours per percent times the percent left: 10 percent used in 1000 hours gives 100 * 90 =
    // 9000 hours. The modulo holds the first factor to 65,535 and the second is at most 99, so the
    // product fits in 32 bits.
    if (used < hours) return ((hours / used) % 65536u) * (100u - used);
    // Here at least one percent went per hour, so hours per percent would round to 0 or 1 and the
    // rate is taken the other way round: 50 percent in 20 hours gives a rate of 2 and 50 / 2 = 25
    // hours left.
    const uint32_t rate = (used / hours) % 65536u;
    // With used at most 100 and not below hours, the rate lies between 1 and 100; the test keeps
    // the division defined should the conditions above change.
    return rate ? (100u - used) / rate : 0;
}

// The wear-out message of a drive, or null.
const char* wearout_text(uint32_t rpm, uint16_t extra_flags, uint32_t used, uint32_t hours) {
    // Bit 5 (0x20) must be set and bit 9 (0x200) clear: flags of 0x20 go on, 0x220 stop here,
    // because bit 9 has its own message in kDriveMessages. Zero hours or zero use must stop here
    // too, since wearout_hours answers them with 0, which would count as soon below.
    if (rpm != kSolidState || (extra_flags & 0x220) != 0x20 || hours == 0 || used == 0) return nullptr;
    // After the checks above, a 0 comes from a use of 100 or more, among other cases, and counts
    // as less than 56 days.
    const uint32_t left = wearout_hours(used, hours);
    // 90 percent in 10,000 hours leaves 111 * 10 = 1110 hours, which is soon; 80 percent in the
    // same time leaves 125 * 20 = 2500, which is not.
    const bool soon = left < kWearoutHours;
    // The higher threshold has to be tested first, because a use of 98 also passes the test for
    // 95. At both thresholds a message is given whatever the estimate says; the estimate only
    // chooses the wording.
    if (used > 97)
        return soon ? "SSD has less than 2% of usage remaining before wearout. It has less than an estimated 56 days "
                      "before it reaches the maximum usage limit and should be replaced as soon as possible."
                    : "SSD has less than 2% usage remaining before wearout.";
    // Reached with 95, 96 and 97 in this branch.
    if (used >= 95)
        return soon ? "SSD has less than 5% of usage remaining before wearout. It has less than an estimated 56 days "
                      "before it reaches the maximum usage limit and should be replaced as soon as possible."
                    : "SSD has less than 5% usage remaining before wearout.";
    // Below 95 percent the estimate alone decides: 50 percent in 500 hours leaves 500 hours and
    // gives the text, 50 percent in 5000 hours leaves 5000 and gives null, which wearout_of's row
    // reads as no message.
    return soon ? "SSD has less than an estimated 56 days before it reaches the maximum usage limit for writes "
                  "(wearout) and should be replaced as soon as possible."
                : nullptr;
}

namespace {

// What the messages look at.
struct Facts {
    // The identify reply, read through the offsets at the top. The drive report passes that of LUN
    // 0, so the messages don't look at the other LUNs.
    Bytes reply;
    // `status` is a set of bits, so several status messages can hold at once. `erase` is a single
    // code of four bits: 1 to 5 each have a message, and other values have none.
    uint32_t status, erase;
    // The drive's total blocks; 0 is what raises the message about unsupported firmware.
    uint64_t size;
    // Percent of the rated use and power-on hours, the two inputs of the wear-out estimate.
    uint32_t used, hours;
    // A `carrier` of 0 silences both the drive and the carrier authentication messages, whatever
    // `drive` holds.
    uint8_t carrier, drive;  // bQuellinAuthentication, bDriveAuthentication
};

// One row of a message table: a test on the facts, a severity and a text. The tests are lambdas
// without captures, which convert to plain function pointers, so the tables can be constexpr. A
// row with text_of may leave `text` null, because offer then never reads it.
struct DriveMessage {
    bool (*holds)(const Facts&);
    uint8_t severity;
    const char* text;
    const char* (*text_of)(const Facts&) = nullptr;  // in place of text
};

// Serves its row both as the test (not null) and as the text, so the two can't disagree. The text
// is worked out twice when the message holds, which costs only a few divisions.
const char* wearout_of(const Facts& f) {
    return wearout_text(f.reply.u32(kRPMAt), f.reply.u16(kExtraDeviceFlagsAt), f.used, f.hours);
}
// Bits count from 0 in a 16-bit field, so `bit` must stay below 16. Bit 9 is the 0x200 that
// wearout_text also looks at.
bool extra_bit(const Facts& f, uint32_t bit) { return (f.reply.u16(kExtraDeviceFlagsAt) >> bit) & 1; }

// Joins the two texts as adjacent string literals, so `rest` has to be a literal and not a
// pointer.
#define KV_ERASE_TEXT(rest) "Drive Offline due to Erase Operation: " rest

// The rows are offered in this order and judged independently, so one drive can raise several of
// them. Only the erase rows exclude each other, since each compares the same code with a different
// value. A new row needs a test that copes with a reply of all zeros, which is what a failed
// identify read may leave.
constexpr DriveMessage kDriveMessages[] = {
    {.holds = [](const Facts& f) { return (f.status & kv::kPDStatusFailedNoDevice) != 0; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "The physical drive has failed."},
    {.holds = [](const Facts& f) { return f.erase == 2; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = KV_ERASE_TEXT("The physical drive is offline and currently being erased.")},
    {.holds = [](const Facts& f) { return f.erase == 1; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = KV_ERASE_TEXT("The physical drive is currently queued for erase.")},
    {.holds = [](const Facts& f) { return f.erase == 3; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = KV_ERASE_TEXT("The physical drive is offline and the erase process has completed. The drive may now be "
                           "brought online through the re-enable erased drive.")},
    {.holds = [](const Facts& f) { return f.erase == 5; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = KV_ERASE_TEXT("The physical drive is offline and the erase process has been aborted. The drive may now "
                           "be brought online through the re-enable erased drive.")},
    {.holds = [](const Facts& f) { return f.erase == 4; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = KV_ERASE_TEXT("The physical drive is offline and the erase process has been failed. The drive may now "
                           "be brought online through the re-enable erased drive.")},
    {.holds = [](const Facts& f) { return (f.status & kv::kPDStatusNotSupportedForConfig) != 0; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "Physical drive status: This drive is not supported for configuration and should be disconnected from "
             "this controller."},
    {.holds = [](const Facts& f) { return (f.status & kv::kPDStatusPredictiveFailure) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Physical drive status: Predictive failure. This physical drive is predicted to fail soon."},
    {.holds = [](const Facts& f) { return (f.status & (kv::kPDStatusRebuilding | kv::kPDStatusReplacing)) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Physical drive status: The data on the physical drive is being rebuilt."},
    {.holds = [](const Facts& f) { return f.size == 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Physical drive status: This drive is not supported for configuration by this version of controller "
             "firmware."},
    {.holds = [](const Facts& f) { return f.reply.u8(kRedundantPathFailureMapAt) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Redundant Path Failure: The physical drive is degraded due to the loss of a redundant path."},
    {.holds = [](const Facts& f) { return extra_bit(f, 6); },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "This physical drive is part of a logical drive that is not supported by the current configuration. Any "
             "configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the "
             "controller will result in the loss of all existing data on the disabled logical drive(s)."},
    {.holds = [](const Facts& f) { return extra_bit(f, 9); },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "SSD has reached the maximum rated usage limit for writes (wearout) and should be replaced immediately."},
    {.holds = [](const Facts& f) { return wearout_of(f) != nullptr; },
     .severity = DIAG_SEVERITY_INFORMATIONAL,
     .text = nullptr,
     .text_of = wearout_of},
    {.holds = [](const Facts& f) { return (f.reply.u16(kPercentEnduranceUsedAt) & 0x8000) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "The SSD Wear Gauge log is full. Wear Gauge parameters are not available."},
};

// Offered only when the controller authenticates drive carriers.
constexpr DriveMessage kCarrierMessages[] = {
    {.holds = [](const Facts& f) { return f.carrier != 0 && f.drive == 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Drive authentication failed. The device failed the first test and cannot be authenticated as a genuine "
             "ZOL device. I/O operations to the device will not be affected, but the Orvalen controller will not "
             "control the LEDs to this device."},
    {.holds = [](const Facts& f) { return f.carrier != 0 && f.drive == 1; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Drive authentication failed. The device failed the second test and cannot be authenticated as a "
             "genuine ZOL device. I/O operations to the device will not be affected but the Orvalen controller will "
             "not control the LEDs to this device."},
    {.holds = [](const Facts& f) { return f.carrier != 0 && f.drive != 0 && f.drive != 1 && f.drive != 0x80; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Drive authentication failed. The device failed at least one test and cannot be authenticated as a "
             "genuine ZOL device. I/O operations to the device will not be affected, but the Orvalen controller will "
             "not control the LEDs to this device."},
    {.holds = [](const Facts& f) { return f.carrier == 2; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Authentication on this drive carrier failed due to a communication error. This may not be an authentic "
             "ZOL carrier. I/O operations to the device will not be affected, but the Orvalen controller will not "
             "control the LEDs to this device."},
    {.holds = [](const Facts& f) { return f.carrier > 2; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "Device carrier authentication failed. This is not an authentic ZOL carrier. I/O operations to the "
             "device will not be affected, but the Orvalen controller will not control the LEDs to this device."},
    {.holds = [](const Facts& f) { return (f.status & kv::kPDStatusHoldsControllerConfiguration) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "The drive contains controller configuration data and has been disabled in order to protect the "
             "configuration data. Please run the Clear configuration data command on the drive to re-enable it."},
    {.holds = [](const Facts& f) { return (f.reply.u8(kEncryptionFlagsAt) & 0x04) != 0; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "The Drive Key received from Bremac or found in CSP NVRAM was the wrong value and did not decrypt the "
             "encryption-related parameters stored in the controller for this drive."},
    {.holds = [](const Facts& f) { return (f.reply.u8(kEncryptionFlagsAt) & 0x20) != 0; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "The Drive Key received from Bremac could not be decrypted using the Drive Key that corresponds to this "
             "drive."},
    {.holds = [](const Facts& f) { return (f.reply.u8(kEncryptionFlagsAt) & 0x40) != 0; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "The Drive Key was not found on the remote key manager for this drive."},
    {.holds = [](const Facts& f) { return (f.reply.u8(kEncryptionFlagsAt) & 0x80) != 0; },
     .severity = DIAG_SEVERITY_CRITICAL,
     .text = "The Drive Key was not retrieved from the remote key manager due to connection issues for this drive."},
    {.holds = [](const Facts& f) { return (f.reply.u8(kSanitizePolicyAt) & 0x10) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "An error occurred when applying the sanitize freeze lock policy to this device. The disk may need to be "
             "power-cycled for the policy to be applied correctly."},
    {.holds = [](const Facts& f) { return (f.reply.u8(kSanitizePolicyAt) & 0x20) != 0; },
     .severity = DIAG_SEVERITY_WARNING,
     .text = "An error occurred when applying the sanitize anti-freeze lock policy to this device. The disk may need "
             "to be power-cycled for the policy to be applied correctly."},
};

// The array is taken by reference so that N is deduced: tables of different lengths share this
// code and a new row needs no count changed.
template <size_t N>
void offer(PDIAG_REPORT r, const _DC_device_descriptor* d, const DriveMessage (&messages)[N], const Facts& f) {
    for (const DriveMessage& m : messages) {
        // Judged once per row, so the flag and the text passed on below belong to the same answer.
        const bool holds = m.holds(f);
        // text_of is asked only when its row holds. Otherwise it would return null, and the empty
        // string goes out in its place.
        const char* text = m.text_of ? (holds ? m.text_of(f) : "") : m.text;
        // Rows that don't hold are passed on as well, with 0, so the callee sees the whole table
        // for every drive and not just the messages raised.
        _DIAG_MESG(r, d, holds ? 1 : 0, m.severity, text);
    }
}

// ---- Buffers
constexpr Field kDdffStatusFields[] = {
    {KV_ROW(DDFF_STATUS, fixed_size)},
    {KV_ROW(DDFF_STATUS, global_status)},
    {KV_ROW(DDFF_STATUS, status)},
    {KV_ROW(DDFF_STATUS, request_date)},
    {KV_ROW(DDFF_STATUS, request_time)},
    {KV_ROW(DDFF_STATUS, update_date)},
    {KV_ROW(DDFF_STATUS, update_time)},
    {KV_ROW(DDFF_STATUS, old_rom_version), .kind = Kind::kText},
    {KV_ROW(DDFF_STATUS, instruction_offset)},
    {KV_ROW(DDFF_STATUS, scsi_target_id)},
    {KV_ROW(DDFF_STATUS, scsi_bus)},
    {KV_ROW(DDFF_STATUS, scsi_lun)},
    {KV_ROW(DDFF_STATUS, cam_status)},
    {KV_ROW(DDFF_STATUS, sense_key)},
    {KV_ROW(DDFF_STATUS, ASC)},
    {KV_ROW(DDFF_STATUS, ASCQ)},
};
// Names, versions, vendor and product identifiers and the serial number are marked as text; the
// size, the flags and the instruction figures keep the default kind.
constexpr Field kDdffRequestFields[] = {
    {KV_ROW(DDFF_REQUEST, fixed_size)},
    {KV_ROW(DDFF_REQUEST, flags)},
    {KV_ROW(DDFF_REQUEST, component_name), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, component_version), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, component_rom_version), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, minimum_engine_version), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, device_vendor_id), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, device_product_id), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, device_fw_revision), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, device_serial_number), .kind = Kind::kText},
    {KV_ROW(DDFF_REQUEST, instruction_offset)},
    {KV_ROW(DDFF_REQUEST, instruction_count)},
    {KV_ROW(DDFF_REQUEST, instruction_size)},
};
// The size is the struct's own, so this section can be nested at whatever offset its parent names.
constexpr Section kDdffStatus{.label = "DDFF_STATUS", .size = sizeof(DDFF_STATUS), .fields = kDdffStatusFields};
constexpr Section kDdffRequest{.label = "DDFF_REQUEST", .size = sizeof(DDFF_REQUEST), .fields = kDdffRequestFields};
// The two halves of the reply. The rows of each nested section count their offsets from the start
// of their own struct, so the offset here is what places that struct in the reply. No width is
// given, as the nested section carries its size.
constexpr Field kDeferredFields[] = {
    {.offset = offsetof(SENSE_DEFERRED_UPDATE_STATUS, status), .name = "DDFF_STATUS", .kind = Kind::kNested,
     .nested = &kDdffStatus},
    {.offset = offsetof(SENSE_DEFERRED_UPDATE_STATUS, request), .name = "DDFF_REQUEST", .kind = Kind::kNested,
     .nested = &kDdffRequest},
};
// deferred_status hands over a buffer of this same sizeof, so the rows stay within what was read.
constexpr Section kDeferredStatus{
    .label = "SENSE_DEFERRED_UPDATE_STATUS", .size = sizeof(SENSE_DEFERRED_UPDATE_STATUS), .fields = kDeferredFields};

// One raw row spans the whole block, as there is no struct to take members from. The row's width,
// the section's size and the length oem_data passes are one constant and must stay equal.
constexpr Field kOEMFields[] = {{.offset = 0, .width = kOEMExtendedDataSize, .name = "reserved", .kind = Kind::kRaw}};
constexpr Section kOEMData{.label = "EXTENDED_DRIVE_DATA", .size = kOEMExtendedDataSize, .fields = kOEMFields};

// The label travels in the row's `unit`, beside what KV_ROW takes from the member.
#define KV_STAT(member, text) {KV_ROW(SENSE_MNP_STATISTICS, member), .unit = text}
// `as` is the bare enumerator, kText or kRaw; the macro puts Kind:: in front.
#define KV_STAT_AS(member, as, text) {KV_ROW(SENSE_MNP_STATISTICS, member), .kind = Kind::as, .unit = text}
// The serial number and the firmware and product revisions are text, the background firmware
// revision is raw, and the remaining rows use the default kind. Labels are written out by hand, so
// a renamed member does not change them.
constexpr Field kStatisticsFields[] = {
    KV_STAT_AS(bSerialNumber, kText, "Serial Number"),
    KV_STAT_AS(bFirmwareRevision, kText, "Firmware Revision"),
    KV_STAT_AS(bProductRevision, kText, "Product Revision"),
    KV_STAT(dwReferenceTime, "Reference Time"),
    KV_STAT(qwSectorsRead, "Sectors Read"),
    KV_STAT(dwReadErrorsHard, "Read Errors (Hard)"),
    KV_STAT(dwReadErrorsRetryRecovered, "Read Errors (Retry Recovered)"),
    KV_STAT(qwReadErrorsECCCorrected, "Read Errors (ECC Corrected)"),
    KV_STAT(qwSectorsWritten, "Sectors Written"),
    KV_STAT(dwWriteErrorsHard, "Write Errors (Hard)"),
    KV_STAT(dwWriteErrorsRetryRecovered, "Write Errors (Retry Recovered)"),
    KV_STAT(qwSeekCount, "Seek Count"),
    KV_STAT(qwSeekErrors, "Seek Errors"),
    KV_STAT(dwSpinCycles, "Spin Cycles"),
    KV_STAT(wSpinUpTime, "SpinUp Time"),
    KV_STAT(wPerformanceTest1, "Performance Test1"),
    KV_STAT(wPerformanceTest2, "Performance Test2"),
    KV_STAT(wPerformanceTest3, "Performance Test3"),
    KV_STAT(wPerformanceTest4, "Performance Test4"),
    KV_STAT(dwReallocationSectors, "Reallocation Sectors"),
    KV_STAT(dwReallocatedSectors, "Reallocated Sectors"),
    KV_STAT(wDRQTimeOuts, "DRQ TimeOuts"),
    KV_STAT(wOtherTimeOuts, "Other TimeOuts"),
    KV_STAT(wDriveRebuildCount, "Drive Rebuild Count"),
    KV_STAT(wSpinRetries, "Spin Retries"),
    KV_STAT(wRecoversFailedRead, "Recovers Failed (Read)"),
    KV_STAT(wRecoversFailedWrite, "Recovers Failed (Write)"),
    KV_STAT(wFormatErrors, "Format Errors"),
    KV_STAT(wSelfTestFailures, "Self Test Failures"),
    KV_STAT(dwNotReadyFailures, "Not Ready Failures"),
    KV_STAT(dwRemapAbortFailures, "Remap Abort Failures"),
    KV_STAT(dwIRQDeglitchCount, "IRQ Deglitch Count"),
    KV_STAT(dwBusFaults, "Bus Faults"),
    KV_STAT(dwHotPlugCount, "HotPlug Count"),
    KV_STAT(wTrackRewriteErrors, "Track Rewrite Errors"),
    KV_STAT(wWriteErrorsAfterRemap, "Write Errors After Remap"),
    KV_STAT_AS(bBackgroundFirmwareRevision, kRaw, "Background Firmware Revision"),
    KV_STAT(wMediaFailures, "Media Failures"),
    KV_STAT(wHardwareErrors, "Hardware Errors"),
    KV_STAT(wAbortedCommandFailures, "Aborted Command Failures"),
    KV_STAT(wSpinUpFailures, "SpinUp Failures"),
    KV_STAT(wBadTargetCount, "Bad Target Count"),
    KV_STAT(dwPredictiveFailureErrors, "Predictive Failure Errors"),
    KV_STAT(dwMarkedBadBlocks, "Marked Bad Blocks"),
};
// The same sizeof as the buffer in `statistics`, which is also the length asked of the controller.
constexpr Section kStatistics{
    .label = "SENSE_MNP_STATISTICS", .size = sizeof(SENSE_MNP_STATISTICS), .fields = kStatisticsFields};

#define KV_SMART(member, text) {KV_ROW(SENSE_NVME_SMART_DATA, member), .unit = text}
// For values shown as bytes. Among them are the 128-bit counters of the standard NVMe health log,
// such as Data Units Read, which don't fit a 64-bit integer.
#define KV_SMART_RAW(member, text) {KV_ROW(SENSE_NVME_SMART_DATA, member), .kind = Kind::kRaw, .unit = text}
// A row for one element of the sensor array, counted from 1: sensor 3 lies 2 * (3 - 1) = 4 bytes
// after the array's start. The argument is also turned into text for the name and the label, so it
// must be a bare number, not an expression or a constant's name.
#define KV_SMART_SENSOR(n)                                                                                   \
    {.offset = offsetof(SENSE_NVME_SMART_DATA, wTemperatureSensor) + 2 * ((n)-1), .width = 2,                \
     .name = "wTemperatureSensor" #n, .unit = "Temperature Sensor " #n}
// The labels don't always follow the members' word order: bDSSDSpecVersionErrata goes with "DSSD
// Spec Errata Version". Match a row by its member, not by its label.
constexpr Field kSmartFields[] = {
    KV_SMART(bCriticalWarning, "Critical Warning"),
    KV_SMART(wCompositeTemperature, "Composite Temperature"),
    KV_SMART(bAvailableSpare, "Available Spare"),
    KV_SMART(bAvailableSpareThreshold, "Available Spare Threshold"),
    KV_SMART(bPercentageUsed, "Percentage Used"),
    KV_SMART(bEnduranceGroupCriticalWarning, "Endurance Group Critical Warning"),
    KV_SMART_RAW(bDataUnitsRead, "Data Units Read"),
    KV_SMART_RAW(bDataUnitsWritten, "Data Units Written"),
    KV_SMART_RAW(bHostReadCommands, "Host Read Commands"),
    KV_SMART_RAW(bHostWriteCommands, "Host Write Commands"),
    KV_SMART_RAW(bControllerBusyTime, "Controller Busy Time"),
    KV_SMART_RAW(bPowerCycles, "Power Cyles"),
    KV_SMART_RAW(bPowerOnHours, "Power On Hours"),
    KV_SMART_RAW(bUnsafeShutdowns, "Unsafe Shutdowns"),
    KV_SMART_RAW(bMediaDataIntegrityErrors, "Media Data Integrity Errors"),
    KV_SMART_RAW(bNumErrorInfoLogEntries, "Error Info Log Entries"),
    KV_SMART(dwWarningCompositeTempTime, "Warning Composite Temp Time"),
    KV_SMART(dwCriticalCompositeTempTime, "Critical Composite Temp Time"),
    KV_SMART_SENSOR(1),
    KV_SMART_SENSOR(2),
    KV_SMART_SENSOR(3),
    KV_SMART_SENSOR(4),
    KV_SMART_SENSOR(5),
    KV_SMART_SENSOR(6),
    KV_SMART_SENSOR(7),
    KV_SMART_SENSOR(8),
    KV_SMART(dwThermalMgmtTemp1TransitionCnt, "Thermal Mgmt Temp 1 Transitions"),
    KV_SMART(dwThermalMgmtTemp2TransitionCnt, "Thermal Mgmt Temp 2 Transitions"),
    KV_SMART(dwTotalTimeThermalMgmtTemp1, "Thermal Mgmt Temp 1 Total Time"),
    KV_SMART(dwTotalTimeThermalMgmtTemp2, "Thermal Mgmt Temp 2 Total Time"),
    KV_SMART_RAW(bPhysicalMediaUnitsWritten, "Physical Media Units Written"),
    KV_SMART_RAW(bPhysicalMediaUnitsRead, "Physical Media Units Read"),
    KV_SMART_RAW(bBadUserNANDBlocksRaw, "Bad User NAND Blocks Raw"),
    KV_SMART(wBadUserNANDBlocksNormalized, "Bad User NAND Blocks Normalized"),
    KV_SMART_RAW(bBadSystemNANDBlocksRaw, "Bad System NAND Blocks Raw"),
    KV_SMART(wBadSystemNANDBlocksNormalized, "Bad System NAND Blocks Normalized"),
    KV_SMART(qwXORRecoveryCount, "XOR Recovery Count"),
    KV_SMART(qwUncorrectableReadErrorCount, "Uncorrectable Read Error Count"),
    KV_SMART(qwSoftECCErrorCount, "Soft ECC Error Count"),
    KV_SMART(dwEndToEndCorrectionCountsDetected, "End To End Correction Cnts Detected"),
    KV_SMART(dwEndToEndCorrectionCountsCorrected, "End To End Correction Cnts Corrected"),
    KV_SMART(bSystemDataPercentUsed, "System Data Percent Used"),
    KV_SMART_RAW(bRefreshCounts, "Refresh Counts"),
    KV_SMART(dwUserDataEraseCountsMax, "User Data Erase Counts Max"),
    KV_SMART(dwUserDataEraseCountsMin, "User Data Erase Counts Min"),
    KV_SMART(bThermalThrottlingStatusEventCount, "Thermal Throttling Status Event Cnt"),
    KV_SMART(bThermalThrottlingStatus, "Thermal Throttling Status"),
    KV_SMART(bDSSDSpecVersionErrata, "DSSD Spec Errata Version"),
    KV_SMART(wDSSDSpecVersionPoint, "DSSD Spec Point Version"),
    KV_SMART(wDSSDSpecVersionMinor, "DSSD Spec Minor Version"),
    KV_SMART(bDSSDSpecVersionMajor, "DSSD Spec Major Version"),
    KV_SMART(qwPCIeCorrectableErrorCount, "PCIe Correctable Error Count"),
    KV_SMART(dwIncompleteShutdowns, "Incomplete Shutdowns"),
    KV_SMART(bPercentFreeBlocks, "Percent Free Blocks"),
    KV_SMART(wCapacitorHealth, "Capacitor Health"),
    KV_SMART(bNVMeErrataVersion, "NVMe Errata Version"),
    KV_SMART(qwUnalignedIO, "Unaligned IO"),
    KV_SMART(qwSecurityVersionNumber, "Security Version Number"),
    KV_SMART(qwTotalNUSE, "Total NUSE"),
    KV_SMART_RAW(bPLPStartCount, "PLP Start Count"),
    KV_SMART_RAW(bEnduranceEstimate, "Endurance Estimate"),
    KV_SMART(qwPCIeLinkRetrainingCount, "PCIe Link Retraining Count"),
    KV_SMART(qwPowerStateChangeCount, "Power State Change Count"),
    KV_SMART(wLogPageVersion, "Log Page Version"),
    KV_SMART_RAW(bLogPageGUID, "Log Page GUID"),
};
// Sized by the constant that nvme_health allocates and passes on, so a change to it reaches the
// buffer and the section together.
constexpr Section kSmart{.label = "SENSE_NVME_SMART_DATA", .size = kNVMeSMARTDataSize, .fields = kSmartFields};

// Clears the reply and reads the identify reply of one LUN of the drive; the
// result is not looked at.
void read_lun_identify(PCDA h, uint16_t pd, uint32_t lun, uint8_t* reply) {
    // The buffer is used again for each LUN. Without the clearing, a read that writes nothing
    // would leave the previous LUN's reply to be shown as this one's.
    std::memset(reply, 0, kPhysicalDriveStatusSize);
    // The low byte of the drive number goes to bits 24 to 31 and the LUN starts at bit 16: drive
    // 0x0123 with LUN 2 gives 0x23020000. The cast comes before the shift because a byte of 0x80
    // or more would not fit a signed int once shifted by 24.
    const uint32_t address = static_cast<uint32_t>(pd & 0xFF) << 24 | lun << 16;
    // The high byte of the drive number goes in an argument of its own, left in its place: 0x0100
    // for drive 0x0123. That is how drives above 255 are reached here.
    _OV_BMICHelperReadBuffer(kv::controller_of(h), BMIC_IDENTIFY_PHYSICAL_DRIVE, address,
                             static_cast<uint16_t>(pd & 0xFF00), reply, kPhysicalDriveStatusSize);
}

void deferred_status(PDIAG_REPORT r, uint16_t pd) {
    PCDA h = r->controller_handle;
    // A drive without deferred flash information gets no section at all, rather than one full of
    // zeros.
    if (!OV_GetPhysicalDriveDeferredFlashInfo(h, pd)) return;
    // Zeroed because the result of the read below is not looked at: whatever it does not fill is
    // shown as zeros and not as stack contents.
    uint8_t held[sizeof(SENSE_DEFERRED_UPDATE_STATUS)] = {};
    _OV_SenseDeferredUpdateStatus(h, pd, held);
    emit_section(r, kDeferredStatus, Bytes{held, sizeof held});
}

void oem_data(PDIAG_REPORT r, uint16_t pd) {
    // Starts at a value other than kOEMExtendedData, so the section appears only if the call sets
    // the kind.
    uint8_t oem = 0;
    // The block belongs to this function from here on, and each path after the null check must
    // reach the _OV_free below.
    auto* data = static_cast<uint8_t*>(OV_GetPhysicalDriveOEMExtendedData(r->controller_handle, pd, &oem));
    if (!data) return;
    // The kind decides only whether the block is shown. Returning here for other kinds would leak
    // it.
    if (oem == kOEMExtendedData) emit_section(r, kOEMData, Bytes{data, kOEMExtendedDataSize});
    // Comes after emit_section, which reads from the block.
    _OV_free(data, __FILE__, __LINE__);
}

void statistics(PDIAG_REPORT r, uint16_t pd) {
    // The address carries the drive number in one byte: a drive above 255
    // would be shown another drive's statistics.
    if (pd > 0xFF) {
        // The log line tells a reader why the section is absent, which the report itself does not
        // say.
        SC_DebugLog(1, 0, "Report leaves out the MNP statistics of pd %u: the address holds drives 0 to 255\n",
                    static_cast<unsigned>(pd));
        return;
    }
    uint8_t stats[sizeof(SENSE_MNP_STATISTICS)] = {};
    // Drive 5 gives 0x05000200. After the check above the mask changes nothing, and the cast keeps
    // the shift unsigned as in read_lun_identify.
    const uint32_t address = static_cast<uint32_t>(pd & 0xFF) << 24 | kMNPStatisticsAddress;
    // Here, unlike the identify read, the result counts: a failed read leaves the section out. The
    // argument that carries the high byte of the drive number in read_lun_identify is 0.
    if (_OV_BMICHelperReadBuffer(kv::controller_of(r->controller_handle), BMIC_MNP_STATISTICS, address, 0, stats,
                                 sizeof stats))
        emit_section(r, kStatistics, Bytes{stats, sizeof stats});
}

void nvme_health(PDIAG_REPORT r, uint16_t pd) {
    PCDA h = r->controller_handle;
    // The controller is asked first, and the drive only if the controller supports the data. An
    // answer other than 1 from the second call counts as no.
    if (!OV_ControllerSupportsNVMeSMARTData(h) || _OV_CanRequestPhysicalDriveNVMeSMARTData(h, pd) != 1) return;
    // Held by OvPtr, so the paths below need no explicit free, in contrast to oem_data.
    kv::OvPtr<uint8_t> block(static_cast<uint8_t*>(KV_MALLOC(kNVMeSMARTDataSize)));
    // The block is tested before the request, so a refused allocation never reaches it. Either
    // failure just leaves the section out, and the rest of the report goes on.
    if (block && OV_RequestNVMeSMARTData(h, pd, block.get()))
        emit_section(r, kSmart, Bytes{block.get(), kNVMeSMARTDataSize});
}

}  // namespace
}  // namespace kv::diag

extern "C" {

// Gathers the facts of one drive and offers the message tables on them. `reply` must point to
// kPhysicalDriveStatusSize bytes, since the view below takes that length without being told it.
void _DC_GeneratePhysicalDriveDiagnosticMessagesReport(PDIAG_REPORT r, const _DC_device_descriptor* d,
                                                       const uint8_t* reply) {
    using namespace kv::diag;
    PCDA h = r->controller_handle;
    const uint16_t pd = d->device_number;
    const kv::Bytes id{reply, kPhysicalDriveStatusSize};
    // Collected once, before any table is walked, so that each row judges the same values and the
    // controller library is not asked again per message. The erase information is cut to its low
    // four bits: 0x13 counts as code 3.
    const Facts f{.reply = id,
                  .status = OV_GetPhysicalDriveStatusInfo(h, pd),
                  .erase = static_cast<uint32_t>(OV_GetPhysicalDriveEraseInfo(h, pd) & 0xF),
                  .size = OV_GetPhysicalDriveSize(h, pd, OV_PD_SIZE_TOTAL_BLOCKS),
                  .used = OV_GetPhysicalDriveUtilization(h, pd),
                  .hours = OV_GetPhysicalDrivePowerOnHours(h, pd),
                  .carrier = id.u8(kCarrierAuthenticationAt),
                  .drive = id.u8(kDriveAuthenticationAt)};
    offer(r, d, kDriveMessages, f);
    // The second table also holds the rows on configuration data, drive keys and sanitize policy,
    // so these too are offered only on such controllers. A message meant for every controller
    // belongs in kDriveMessages.
    if (OV_ControllerSupportsCarrierAuthentication(h)) offer(r, d, kCarrierMessages, f);
}

// Writes the whole report of one drive except its end: the device opened here is closed by
// _DC_EndPhysicalDriveDiagnosticReport, which the caller has to call afterwards with the same
// number.
void _DC_StartPhysicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t pd) {
    using namespace kv::diag;
    start_device(r, DC_DEVICE_PHYSICAL_DRIVE, pd);
    const _DC_device_descriptor d{.device_type = DC_DEVICE_PHYSICAL_DRIVE, .device_number = pd};
    PCDA h = r->controller_handle;
    // One buffer serves LUN 0 and then the further LUNs, so what is needed from LUN 0 must be used
    // or copied before the loop.
    uint8_t reply[kPhysicalDriveStatusSize];
    // Read before both blocks because the messages and the first identify section use this same
    // reply. If the read fails, the cleared bytes give a LUN count of 0 and the loop below is
    // skipped.
    read_lun_identify(h, pd, 0, reply);
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {
        _DC_GeneratePhysicalDriveDiagnosticMessagesReport(r, &d, reply);
    }
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(r, pd, reply);
        // Copied out of the reply, because the loop overwrites the buffer the count came from.
        const uint32_t luns = reply[kMultiLUNCountAt];
        // LUN 0 is already shown, so a count of 3 adds LUNs 1 and 2. Counts of 0 and 1 add
        // nothing, and one above kMaxLUNs is taken as not usable.
        if (luns >= 2 && luns <= kMaxLUNs)
            for (uint32_t lun = 1; lun < luns; ++lun) {
                read_lun_identify(h, pd, lun, reply);
                _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(r, pd, reply);
            }
        // The four calls from here on read their own data and emit their own section or none, so
        // one that finds nothing does not hold back the next. Their order is the order of the
        // sections in the report.
        deferred_status(r, pd);
        oem_data(r, pd);
        statistics(r, pd);
        nvme_health(r, pd);
    }
}

// The type and number must be those given to start_device, so that the end matches the device that
// was opened.
void _DC_EndPhysicalDriveDiagnosticReport(PDIAG_REPORT r, uint16_t pd) {
    kv::diag::end_device(r, DC_DEVICE_PHYSICAL_DRIVE, pd);
}

}  // extern "C"
