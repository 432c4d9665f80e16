// CONTROLLER_PARAMETERS and CACHE_CONFIG_STATUS, field by field.
#include "diagc_controller.h"

#include "korvn_buffers.h"

namespace kv::diag {
namespace {

// ---- CONTROLLER_PARAMETERS

constexpr Bit kMoreNVRAMBits[] = {
    {.bit = 22, .set = "Inactive spare drives will be spun down", .clear = "Inactive spare drives will not be spun down"},
};
// Only bit 22, mask 0x00400000, is worded here, and for both of its states, so a clear bit has a
// text of its own too. The other bits of dwMoreNVRAMFlags have no entry.
constexpr BitTable kMoreNVRAMFlags{.form = RowForm::kValue, .bits = kMoreNVRAMBits};

// Active and pending mode share the codes 0 and 1 but sit in two separate bytes of
// pbPCIEOrderingMode. Each byte has its own table because the texts say which of the two is meant.
constexpr Value kActiveOrdering[] = {{0, "Active PCIe Ordering Mode Strict"}, {1, "Active PCIe Ordering Mode Relaxed"}};
constexpr ValueTable kActiveOrderingMode{.values = kActiveOrdering, .other = "Active PCIe Ordering Mode Unknown"};
constexpr Value kPendingOrdering[] = {{0, "Pending PCIe Ordering Mode Strict"},
                                      {1, "Pending PCIe Ordering Mode Relaxed"}};
constexpr ValueTable kPendingOrderingMode{.values = kPendingOrdering, .other = "Pending PCIe Ordering Mode Unknown"};
// Each step of the code doubles the size: 128 << (code - 1), so code 3 is 128 << 2 = 512 bytes.
// Code 0 has no entry and is left to the table's other text.
constexpr Value kPayload[] = {
    {1, "Current Max Payload Size 128 bytes"},  {2, "Current Max Payload Size 256 bytes"},
    {3, "Current Max Payload Size 512 bytes"},  {4, "Current Max Payload Size 1024 bytes"},
    {5, "Current Max Payload Size 2048 bytes"}, {6, "Current Max Payload Size 4096 bytes"},
};
constexpr ValueTable kPayloadSize{.values = kPayload, .other = "Current Max Payload Size Unknown"};
// Same encoding as the payload size, 1 to 6 for 128 to 4096 bytes; only the wording differs.
constexpr Value kReadRequest[] = {
    {1, "Current PCIe Max Read Request Size 128 bytes"},  {2, "Current PCIe Max Read Request Size 256 bytes"},
    {3, "Current PCIe Max Read Request Size 512 bytes"},  {4, "Current PCIe Max Read Request Size 1024 bytes"},
    {5, "Current PCIe Max Read Request Size 2048 bytes"}, {6, "Current PCIe Max Read Request Size 4096 bytes"},
};
constexpr ValueTable kReadRequestSize{.values = kReadRequest, .other = "Current PCIe Max Read Request Size Unknown"};
// Unlike the two size tables above, 0 is a real entry here and means that no override is pending.
// The list ends at 5 for 2048 bytes, so code 6, which is 4096 bytes in kReadRequest, falls to the
// other text.
constexpr Value kOverride[] = {
    {0, "No Pending PCIe Max Read Request Size Override Setting"},
    {1, "Pending PCIe Max Read Request Size Override 128 bytes"},
    {2, "Pending PCIe Max Read Request Size Override 256 bytes"},
    {3, "Pending PCIe Max Read Request Size Override 512 bytes"},
    {4, "Pending PCIe Max Read Request Size Override 1024 bytes"},
    {5, "Pending PCIe Max Read Request Size Override 2048 bytes"},
};
constexpr ValueTable kReadRequestOverride{.values = kOverride,
                                          .other = "Pending PCIe Max Read Request Size Override Unknown"};
// The sense is inverted: 0 turns reporting on and 1 suppresses it.
constexpr Value kPreboot[] = {{0, "Report all errors"}, {1, "Do not report any errors"}};
constexpr ValueTable kPrebootHealthReporting{.values = kPreboot, .other = "Unknown"};

// The stored password never reaches the host: four asterisks stand in its place.
void masked_password(PDIAG_REPORT r, Bytes, const Field& f) {
    // The buffer parameter is left unnamed, so this emitter cannot read the field. The mask has a
    // fixed length and therefore does not show how long the password is or whether one is set.
    constexpr char kMask[] = "****";
    // The width passed on is that of the field, not the four characters of the mask.
    _DIAG_STRG(r, DC_GetPropertyReadableName(r, f.name), kMask, f.width, nullptr);
}

// One row per drive type, each byte holding three 2-bit policies.
void drive_write_cache_policies(PDIAG_REPORT r, Bytes buffer, const Field& f) {
    // Indexed by the position of the byte within the field, so the order of these names is part of
    // the buffer's layout: byte 0 is SAS HDD and byte 5 is NVME SSD.
    static constexpr const char* kDriveTypes[] = {"SAS HDD", "SAS SSD", "SATA HDD", "SATA SSD", "NVME HDD", "NVME SSD"};
    // Four entries cover every value two bits can hold, so the masked index below cannot leave the
    // array.
    static constexpr const char* kPolicies[] = {"Default", "Enable", "Disable", "Unchanged"};
    // The shift is the lowest bit of each policy: bits 0-1, 2-3 and 4-5. Bits 6-7 are not decoded.
    static constexpr struct {
        const char* cell;
        uint8_t shift;
    } kColumns[] = {{"Configured", 0}, {"Unconfigured", 2}, {"HBA", 4}};
    // Ties the names to the layout constant: a new drive type without a name stops the build. The
    // loop below runs to f.width, so this holds only while the field is one byte per drive type.
    static_assert(std::size(kDriveTypes) == kDriveWriteCachePolicyTypes);
    // Tested before the pointer is formed. A buffer too short for the field gives no table at all,
    // rather than one with some rows missing.
    if (!buffer.has(f.offset, f.width)) return;
    const uint8_t* policies = buffer.p + f.offset;
    const char* name = DC_GetPropertyReadableName(r, f.name);
    // The start and end macros get the same arguments, so a change to one must be made to the
    // other. Rows have to stay inside this block and cells inside the row block.
    KV_DIAG_BLOCK(r->in_table, START_DIAG_RAW_TABLE(r, name, policies, 1, f.width, nullptr),
                  END_DIAG_RAW_TABLE(r, name, policies, 1, f.width, nullptr)) {
        for (uint32_t i = 0; i < f.width; ++i) {
            KV_DIAG_BLOCK(r->in_table_row, START_DIAG_TABLE_ROW(r), END_DIAG_TABLE_ROW(r)) {
                DIAG_TABLE_STRG(r, "Drive Type", kDriveTypes[i]);
                // For the byte 0x24, binary 00100100, shift 0 gives 0, Default; shift 2 gives 1,
                // Enable; shift 4 gives 2, Disable.
                for (const auto& c : kColumns) DIAG_TABLE_STRG(r, c.cell, kPolicies[(policies[i] >> c.shift) & 0x3]);
            }
        }
    }
}

// T is not a macro parameter: it is looked up where the row is written, so the same macro serves
// both tables below, and each needs its own alias T in scope.
#define KV_INT(field) {KV_ROW(T, field), .kind = Kind::kInteger}
#define KV_TEXT(field) {KV_ROW(T, field), .kind = Kind::kText}
#define KV_RAW(field) {KV_ROW(T, field), .kind = Kind::kRaw}
// Still an integer row, with a table that puts a text to the value. Its address is stored, so the
// table must be an object with static storage, as the constants above are.
#define KV_VALUES(field, table) {KV_ROW(T, field), .kind = Kind::kInteger, .values = &(table)}

// The rows name the fields of the layout T of their table.
namespace parameters {
using T = CONTROLLER_PARAMETERS;
// Two fields need care. sTIROPassword must stay a custom row, since a text row would hand the
// stored bytes to the report. pbPCIEOrderingMode is written out as two one-byte rows, the second
// at offset + 1, so that each byte gets its own value table.
constexpr Field kFields[] = {
    KV_INT(bLEDFlag),
    KV_INT(bCmdListVerification),
    KV_INT(bBackedOutWriteDrives),
    KV_INT(wParityStripes),
    KV_INT(controller_configuration_flags),
    KV_INT(queue_depth),
    KV_INT(wElevatorTrend),
    KV_INT(elevator_state),
    KV_INT(bForceScanComplete),
    KV_INT(bForcedTransferMode),
    KV_INT(bForcedTransferWidth),
    KV_INT(rebuild_priority),
    KV_INT(expand_priority),
    KV_INT(bHostSdbASICFix),
    KV_INT(bPDPIBurstDisabled),
    KV_TEXT(sSoftwareName),
    KV_TEXT(sHardwareName),
    KV_INT(bBridgeRevision),
    KV_INT(bSnapshotPriority),
    KV_INT(dwOSSpecific),
    KV_INT(bPOSTPromptTimeout),
    KV_INT(bAutomaticDriveSlamming),
    KV_INT(bDevicePathSelectionMethod),
    KV_INT(bNVRAMFlags),
    KV_INT(bCacheNVRAMFlags),
    KV_INT(drive_configuration_flags),
    KV_INT(bOverTemperatureWarning),
    KV_INT(bOverTemperatureShutdown),
    KV_INT(bOverTemperatureConditionCancelled),
    KV_INT(bMaxCoalesceCommands),
    KV_INT(dwMaxCoalesceDelay),
    {KV_ROW(T, sTIROPassword),
     .kind = Kind::kCustom,
     .emit = masked_password},
    KV_TEXT(sAccessID),
    KV_RAW(primary_boot_lun),
    KV_RAW(secondary_boot_lun),
    KV_INT(dwTotalStructureLength),
    KV_INT(wRAMDriveNumber),
    KV_INT(wRAMDriveSizeInMiB),
    KV_INT(dwMoreConfigFlags),
    {KV_ROW(T, dwMoreNVRAMFlags),
     .kind = Kind::kBitTable,
     .bits = &kMoreNVRAMFlags},
    KV_INT(elevator_latency_setting),
    KV_RAW(bConnectorMode),
    KV_INT(bNumOSBootableDrives),
    KV_INT(dwBigBlockCacheLineBypassLimit),
    KV_INT(dwRTCCentury),
    KV_INT(dwRTCYear),
    KV_INT(dwRTCMonth),
    KV_INT(dwRTCDay),
    KV_INT(dwRTCHour),
    KV_INT(dwRTCMinute),
    KV_INT(dwRTCSecond),
    KV_INT(bDCacheErrorMethod),
    KV_INT(bICacheErrorMethod),
    KV_INT(bWriteVerifyStatus),
    KV_RAW(bConnectorMaxPhyRate),
    KV_INT(bPeriodicTimerCount),
    KV_INT(wOffsetToPeriodicTimers),
    KV_INT(bConnectorModeFlags),
    KV_INT(bSanitizePolicy),
    {KV_ROW(T, pbDriveWriteCachePolicy),
     .kind = Kind::kCustom,
     .emit = drive_write_cache_policies},
    KV_INT(wExpanderSpinupMinimumDuration),
    KV_INT(wScanDevicesTimeout),
    {.offset = offsetof(T, pbPCIEOrderingMode),
     .width = 1,
     .name = "pbPCIEOrderingMode[0]",
     .kind = Kind::kInteger,
     .values = &kActiveOrderingMode},
    {.offset = offsetof(T, pbPCIEOrderingMode) + 1,
     .width = 1,
     .name = "pbPCIEOrderingMode[1]",
     .kind = Kind::kInteger,
     .values = &kPendingOrderingMode},
    KV_VALUES(bPCIEMaxPayloadSize, kPayloadSize),
    KV_VALUES(bPCIEMaxReadRequestSize, kReadRequestSize),
    KV_VALUES(bPCIeMRRSOverrideSetting, kReadRequestOverride),
    KV_VALUES(PrebootHealthReportingMode, kPrebootHealthReporting),
    KV_RAW(bConnectorMaxPCIeRate),
};
}  // namespace parameters

// ---- CACHE_CONFIG_STATUS

constexpr Value kBackupPower[] = {{0, "None"}, {1, "SuperCap"}, {2, "Battery"}, {3, "ZOL Dravel"}};
// Used for bRequiredBackupPowerType: 2 reads Battery, while 4 has no entry and reads Unknown.
constexpr ValueTable kBackupPowerType{.values = kBackupPower, .other = "Unknown"};

// The logical-drive maps the offset fields locate: one bit per logical drive
// the buffer counts.
constexpr Located kLDMap{.as = Kind::kLdBitmap,
                         .count_at = offsetof(CACHE_CONFIG_STATUS, wMaximumLogicalDevicesSupported),
                         .count_width = 2,
                         .divisor = 8};
// The field holds the place of a map, not the map itself. All four maps share kLDMap because one
// count sizes them: 64 supported logical drives / 8 = 8 bytes. The count's offset belongs to
// CACHE_CONFIG_STATUS, so the macro fits no other layout.
#define KV_LD_MAP(field) {KV_ROW(T, field), .kind = Kind::kLocated, .located = &kLDMap}

namespace cache {
using T = CACHE_CONFIG_STATUS;
// The maps appear in two forms: dwCacheDisabledMap and dwCacheFailureMap are fields of the
// structure, the first shown raw and the second as an integer, while the extended maps are reached
// through their offset fields.
constexpr Field kFields[] = {
    KV_RAW(dwCacheDisabledMap),
    KV_INT(read_cache_size),
    KV_INT(write_cache_size),
    KV_INT(bDisableFlag),
    KV_LD_MAP(wOffsetToExtendedCacheDisabledMap),
    KV_LD_MAP(wOffsetToExtendedCacheFailureMap),
    KV_LD_MAP(wOffsetToExtendedReadCacheDisabledMap),
    KV_INT(cache_configuration_flags),
    KV_INT(dwTotalStructureLength),
    KV_INT(wMaximumLogicalDevicesSupported),
    KV_LD_MAP(wOffsetToExtendedWriteCacheDisabledMap),
    KV_INT(dwFixedStructureLength),
    KV_INT(wCacheDisableCode),
    KV_INT(wTotalMemorySize),
    KV_INT(wBatteryCount),
    KV_INT(wBatteryStatus),
    KV_INT(wParityReadErrors),
    KV_INT(wParityWriteErrors),
    // The posted-memory overrides come before wFailedBatteries.
    KV_INT(wOverriddenPostedReadMemoryMiB),
    KV_INT(wOverriddenPostedWriteMemoryMiB),
    KV_INT(wFailedBatteries),
    KV_INT(bBoardPresent),
    KV_INT(dwCacheFailureMap),
    KV_INT(bMaxErrorLogEntries),
    KV_INT(bNVRAMLoadStatus),
    KV_INT(bMemorySizeShiftFactor),
    KV_INT(wNonBatteryBackedMemorySize),
    KV_INT(bMemoryState),
    KV_INT(bCacheAutoRev),
    KV_INT(wTotalAvailableMemorySize),
    KV_INT(bPercentReadCache),
    KV_INT(bPercentWriteCache),
    KV_INT(bDefaultPercentReadCache),
    KV_INT(bDefaultPercentWriteCache),
    KV_INT(wInstalledBatteries),
    KV_INT(bCacheSupportFlags),
    KV_INT(bBackupPowerStatus),
    KV_INT(wTotalNumberOfBackups),
    KV_INT(dwLastBackupTime),
    KV_INT(dwLastRestoreTime),
    KV_INT(bGreenBackupProcessorVersionMajor),
    KV_INT(bGreenBackupProcessorVersionMinor),
    KV_INT(wBackupHardwareError),
    KV_INT(bGreenBackupFlags),
    KV_RAW(bDetailedOstrevanelHardwareStatus),
    KV_VALUES(bRequiredBackupPowerType, kBackupPowerType),
    KV_INT(dwCacheBackupPowerNeeded),
    KV_INT(dwCacheBackupTimeNeeded),
};
}  // namespace cache
#undef KV_LD_MAP
#undef KV_VALUES
#undef KV_RAW
#undef KV_TEXT
#undef KV_INT

}  // namespace

// Both tables are called kFields, and the namespace picks the layout. Bytes carries no type, so
// the caller must pair the buffer with the right function.
void controller_parameters(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, parameters::kFields, buffer); }
// The buffer must include the variable part behind the offset fields, not just the fixed
// structure, or the extended maps are out of reach.
void cache_config_status(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, cache::kFields, buffer); }

}  // namespace kv::diag
