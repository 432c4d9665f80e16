// The controller's small state buffers: backup power, MNP, expansion ability,
// power mode, connector discovery configuration, erase state and LU cache RAM.
#include "diagc_controller.h"
#include "diagc_fields.h"
#include "korvn_buffers.h"

namespace {

using namespace kv::diag;


// Temperatures and current are signed rows because they can fall below zero: the 16-bit value
// 0xFFF6 is -10, where an integer row would make it 65526. Voltage, health and charge are
// unsigned.
constexpr Field kBackupPowerFields[] = {
    KV_FIELD_INTEGER(BACKUP_POWER_SOURCE_STATUS, u16Status),
    KV_FIELD_SIGNED(BACKUP_POWER_SOURCE_STATUS, s16MaxTemperature),
    KV_FIELD_INTEGER(BACKUP_POWER_SOURCE_STATUS, u16MaxVoltage),
    KV_FIELD_SIGNED(BACKUP_POWER_SOURCE_STATUS, s16Temperature),
    KV_FIELD_INTEGER(BACKUP_POWER_SOURCE_STATUS, u16Voltage),
    KV_FIELD_SIGNED(BACKUP_POWER_SOURCE_STATUS, s16Current),
    KV_FIELD_SIGNED(BACKUP_POWER_SOURCE_STATUS, s16TemperatureThreshold),
    KV_FIELD_INTEGER(BACKUP_POWER_SOURCE_STATUS, u16Health),
    KV_FIELD_INTEGER(BACKUP_POWER_SOURCE_STATUS, u16RelativeCharge),
};

constexpr Field kMNPFields[] = {
    KV_FIELD_INTEGER(MNP_STATUS, wCurrentDrive),
    KV_FIELD_INTEGER(MNP_STATUS, wTimerRemaining),
    KV_FIELD_INTEGER(MNP_STATUS, wMNPDelay),
};

// The length of the extended status comes from the count in the buffer itself. No element,
// per_count or divisor is set, so the defaults of Located apply, unlike for the erase words below.
constexpr Located kTransformationStatus{
    .as = Kind::kRaw,
    .count_at = offsetof(SENSE_EXPANSION_ABILITY, wMaximumLogicalDevicesSupported),
    .count_width = sizeof(SENSE_EXPANSION_ABILITY::wMaximumLogicalDevicesSupported),
};
// The capability status has two rows: the array inside the structure, and the extended one found
// through its offset field. The count may be listed after the row that depends on it, because
// kTransformationStatus names it by its offset in the buffer and not by its row.
constexpr Field kExpansionFields[] = {
    KV_FIELD_INTEGER(SENSE_EXPANSION_ABILITY, dwSupportFlags),
    KV_FIELD_INTEGER(SENSE_EXPANSION_ABILITY, dwExpansionMemorySize),
    {KV_ROW(SENSE_EXPANSION_ABILITY, pbTransformationCapabilityStatus), .kind = Kind::kRaw},
    {KV_ROW(SENSE_EXPANSION_ABILITY, wOffsetToExtendedTransformationCapabilityStatus),
     .kind = Kind::kLocated,
     .located = &kTransformationStatus},
    KV_FIELD_INTEGER(SENSE_EXPANSION_ABILITY, wMaximumLogicalDevicesSupported),
    KV_FIELD_INTEGER(SENSE_EXPANSION_ABILITY, dwTotalStructureLength),
    KV_FIELD_INTEGER(SENSE_EXPANSION_ABILITY, dwFixedStructureLength),
};

constexpr Field kPowerModeFields[] = {
    KV_FIELD_INTEGER(GET_POWER_MODE, dwPowerModeOperational),   KV_FIELD_INTEGER(GET_POWER_MODE, dwPowerModeConfigured),
    KV_FIELD_INTEGER(GET_POWER_MODE, dwWarningMap),             KV_FIELD_INTEGER(GET_POWER_MODE, dwSurvivalModeThresholds),
    KV_FIELD_INTEGER(GET_POWER_MODE, bSelectedSurvivalMode),
};

// The codes are not contiguous: 3 and 4 have no entry and read Unknown, so a text must be found by
// its value and not by its position.
constexpr Value kDiscoveryProtocolValues[] = {
    {.value = 0, .text = "Autodetect"}, {.value = 1, .text = "UBM with SAS/SATA fallback"},
    {.value = 2, .text = "SGPIO"},      {.value = 5, .text = "UBM with PCIe fallback"},
    {.value = 6, .text = "VPP"},        {.value = 7, .text = "Direct-Attached Cable"},
};
constexpr ValueTable kDiscoveryProtocol{.values = kDiscoveryProtocolValues, .other = "Unknown"};
// The code is the lane count itself, not an index or a power of two: 4 is x4. Any other value,
// such as 0 or 3, reads Unknown.
constexpr Value kLinkWidthValues[] = {
    {.value = 1, .text = "x1"}, {.value = 2, .text = "x2"}, {.value = 4, .text = "x4"}, {.value = 8, .text = "x8"}};
constexpr ValueTable kLinkWidth{.values = kLinkWidthValues, .other = "Unknown"};
// Only bDiscoveryProtocol is given the protocol names. bFoundProtocol stays a bare number, so a 2
// is worded as SGPIO in the first and not in the second. Offsets here count from the start of one
// entry.
constexpr Field kDiscoveryEntryFields[] = {
    {KV_ROW(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY, bDiscoveryProtocol),
     .kind = Kind::kInteger,
     .values = &kDiscoveryProtocol},
    KV_FIELD_INTEGER(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY, bFoundProtocol),
    {KV_ROW(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY, bLinkWidth), .kind = Kind::kInteger, .values = &kLinkWidth},
    KV_FIELD_INTEGER(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY, bSupportsClockRouting),
    KV_FIELD_INTEGER(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY, bReserved1),
    KV_FIELD_INTEGER(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY, bReserved2),
};
// Describes a single entry; the buffer's table below repeats it kMaxConnectorNumbers times. Both
// the size and the step between entries come from the compiled structure, not from the
// bConnectorStructSize the buffer reports.
constexpr Section kDiscoveryEntry{.label = "CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER",
                                  .size = sizeof(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY),
                                  .fields = kDiscoveryEntryFields};
// Every entry, whatever bConnectorCount says.
constexpr Field kDiscoveryFields[] = {
    KV_FIELD_INTEGER(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER, bConnectorCount),
    KV_FIELD_INTEGER(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER, bConnectorStructSize),
    {.offset = offsetof(CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER, entries),
     .name = "entries",
     .kind = Kind::kNested,
     .nested = &kDiscoveryEntry,
     .repeat = kMaxConnectorNumbers,
     .stride = sizeof(CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY)},
};

// The erase words of the drives and of the logical drives, one u16 each.
constexpr Located kDriveEraseWords{
    .as = Kind::kRaw,
    .element = 2,
    .count_at = offsetof(ERASE_STATE, wMaximumPhysicalDevicesSupported),
    .count_width = sizeof(ERASE_STATE::wMaximumPhysicalDevicesSupported),
    .per_count = 2,
};
// Kept apart from the drives' words because a different count sizes it. With 64 logical drives
// supported, 2 bytes for each make 128 bytes, shown as 64 two-byte elements.
constexpr Located kLogicalDriveEraseWords{
    .as = Kind::kRaw,
    .element = 2,
    .count_at = offsetof(ERASE_STATE, wMaximumLogicalDevicesSupported),
    .count_width = sizeof(ERASE_STATE::wMaximumLogicalDevicesSupported),
    .per_count = 2,
};
// Each offset row must keep the Located that matches it: swapping the two would size the physical
// drives' words by the logical drive count and the other way round.
constexpr Field kEraseFields[] = {
    {KV_ROW(ERASE_STATE, wOffsetToPhysicalDriveEraseState), .kind = Kind::kLocated, .located = &kDriveEraseWords},
    {KV_ROW(ERASE_STATE, wOffsetToLogicalDriveEraseState),
     .kind = Kind::kLocated,
     .located = &kLogicalDriveEraseWords},
    KV_FIELD_INTEGER(ERASE_STATE, wMaximumPhysicalDevicesSupported),
    KV_FIELD_INTEGER(ERASE_STATE, wMaximumLogicalDevicesSupported),
    KV_FIELD_INTEGER(ERASE_STATE, dwTotalStructureLength),
    KV_FIELD_INTEGER(ERASE_STATE, dwFixedStructureLength),
    KV_FIELD_INTEGER(ERASE_STATE, bSupportFlags),
    KV_FIELD_INTEGER(ERASE_STATE, bOptionFlags),
};

// Offsets are relative to one algoInfo element, so these rows serve every repeat.
constexpr Field kAlgoFields[] = {
    KV_FIELD_INTEGER(LU_CACHE_RAM_ALGO_INFO, bType),
    KV_FIELD_INTEGER(LU_CACHE_RAM_ALGO_INFO, bBytesPerCacheLine),
    KV_FIELD_INTEGER(LU_CACHE_RAM_ALGO_INFO, wFixedHeaderSizeBytes),
    KV_FIELD_INTEGER(LU_CACHE_RAM_ALGO_INFO, bDataVolumesPerCacheVolume),
    KV_FIELD_INTEGER(LU_CACHE_RAM_ALGO_INFO, bMaxCacheVolumeSizeBits),
    KV_FIELD_INTEGER(LU_CACHE_RAM_ALGO_INFO, bMaxDataVolumeSizeBits),
};
// The size equals the stride of the algoInfo row, which means the elements lie back to back.
constexpr Section kAlgo{.label = "LU_CACHE_RAM_ALGO_INFO", .size = sizeof(LU_CACHE_RAM_ALGO_INFO), .fields = kAlgoFields};
// The number of algoInfo elements is fixed at build time. wValidDataLength and bVersion are shown
// as values, but no row here uses them to limit what is decoded.
constexpr Field kLUCacheFields[] = {
    KV_FIELD_INTEGER(LU_CACHE_RAM_INFO, wValidDataLength),
    KV_FIELD_INTEGER(LU_CACHE_RAM_INFO, bVersion),
    KV_FIELD_INTEGER(LU_CACHE_RAM_INFO, dwMemoryUsedForLUCacheBytes),
    KV_FIELD_INTEGER(LU_CACHE_RAM_INFO, dwMemoryAvailableForLUCacheBytes),
    {.offset = offsetof(LU_CACHE_RAM_INFO, algoInfo),
     .name = "algoInfo",
     .kind = Kind::kNested,
     .nested = &kAlgo,
     .repeat = kLUCacheRAMAlgoInfoCount,
     .stride = sizeof(LU_CACHE_RAM_ALGO_INFO)},
};


}  // namespace

namespace kv::diag {

// Like its neighbours, it only pairs a table with a buffer: to show another field, add a row to
// the table and leave the function alone.
void backup_power_source_status(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kBackupPowerFields, buffer); }
void mnp_status(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kMNPFields, buffer); }
// Needs the whole buffer, since the extended status is reached through an offset and not held in
// the fixed structure.
void sense_expansion_ability(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kExpansionFields, buffer); }
void get_power_mode(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kPowerModeFields, buffer); }
// Gets nothing that says which configuration the bytes belong to, so a caller that reports more
// than one has to mark them apart itself.
void connector_discovery_configuration(PDIAG_REPORT report, Bytes buffer) {
    emit_fields(report, kDiscoveryFields, buffer);
}
// The erase words are found through offsets too, so a buffer cut to sizeof(ERASE_STATE) would not
// hold them.
void erase_state(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kEraseFields, buffer); }
void lu_cache_ram_info(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kLUCacheFields, buffer); }

}  // namespace kv::diag
