// SUBSYSTEM_PARAMETERS with its ports and cables, and SURFACE_STATUS with the
// arrays its offsets locate anywhere in the complete buffer.
#include "diagc_controller.h"
#include "diagc_fields.h"
#include "korvn_buffers.h"

namespace {

using namespace kv::diag;

// Takes the element size from the caller, where KV_FIELD_RAW leaves it at one byte. The row's
// width stays that of the whole member, so e changes how _DIAG_RAW groups the bytes, not how many
// are shown.
#define KV_RAW_OF(Layout, member, e) {KV_ROW(Layout, member), .kind = Kind::kRaw, .element = (e)}
// Entry count and stride come from the array's own declaration, so a layout change needs no edit
// here. For eight entries of 16 bytes, entry 3 is read at the member's offset plus 48. No
// count_width is given, so entries() walks the full array and treats an entry outside the buffer
// as an assertion, not as the normal end of a list.
#define KV_ENTRIES(Layout, member, section)                                                                   \
    {.offset = offsetof(Layout, member), .name = #member, .kind = Kind::kNested, .nested = &(section),        \
     .repeat = sizeof(Layout::member) / sizeof(Layout::member[0]), .stride = sizeof(Layout::member[0])}

using SP = SUBSYSTEM_PARAMETERS;

// Offsets count from the start of one port entry, not from SUBSYSTEM_PARAMETERS: entries() hands
// these rows a view that covers a single entry.
constexpr Field kPortFields[] = {
    KV_FIELD_RAW(PHYSICAL_PORT_INFO, qwControllerPhyMap),
    KV_FIELD_TEXT(PHYSICAL_PORT_INFO, sPhysicalPort),
};
// The size serves twice: it is the length shown for each entry and the length of the view its rows
// may read. A row reaching past it would be logged and dropped.
constexpr Section kPort{.label = "PHYSICAL_PORT_INFO", .size = sizeof(PHYSICAL_PORT_INFO), .fields = kPortFields};

constexpr Field kAdditionalPortFields[] = {
    KV_FIELD_RAW(ADDITIONAL_PHYSICAL_PORT_INFO, bSASAddress),
    KV_FIELD_INTEGER(ADDITIONAL_PHYSICAL_PORT_INFO, bConnectionNumber),
    KV_FIELD_INTEGER(ADDITIONAL_PHYSICAL_PORT_INFO, bConnectionMode),
    KV_FIELD_INTEGER(ADDITIONAL_PHYSICAL_PORT_INFO, bConnModeSupport),
    KV_FIELD_INTEGER(ADDITIONAL_PHYSICAL_PORT_INFO, bConnPhyRateLimit),
    KV_FIELD_RAW(ADDITIONAL_PHYSICAL_PORT_INFO, qwActivePhyMap),
    KV_FIELD_INTEGER(ADDITIONAL_PHYSICAL_PORT_INFO, bCurrentPCIeRateLimit),
    KV_FIELD_INTEGER(ADDITIONAL_PHYSICAL_PORT_INFO, bPendingPCIeRateLimit),
};
// One description serves both the internal and the external array; only the offset and repeat in
// the rows that refer to it differ.
constexpr Section kAdditionalPort{.label = "ADDITIONAL_PHYSICAL_PORT_INFO",
                                  .size = sizeof(ADDITIONAL_PHYSICAL_PORT_INFO),
                                  .fields = kAdditionalPortFields};

// The part number, revision and serial number are raw rows, so they appear as single bytes and are
// not passed to the text emitter.
constexpr Field kCableFields[] = {
    KV_FIELD_INTEGER(MANAGED_CABLE_INFO, dwCableState),       KV_FIELD_RAW(MANAGED_CABLE_INFO, sVendorPartNumber),
    KV_FIELD_RAW(MANAGED_CABLE_INFO, sVendorRevision),    KV_FIELD_RAW(MANAGED_CABLE_INFO, sVendorSerialNumber),
    KV_FIELD_INTEGER(MANAGED_CABLE_INFO, wCableLength),
};
// holds_buffers stays false here and in the port sections, so their rows must not be of kind
// kNested; the interpreter would assert and skip such a row.
constexpr Section kCable{.label = "MANAGED_CABLE_INFO", .size = sizeof(MANAGED_CABLE_INFO), .fields = kCableFields};

// Every entry of the port and cable arrays, whatever the port counts say.
constexpr Field kSubsystemFields[] = {
    KV_FIELD_INTEGER(SP, bControllerSlotNumber),
    KV_FIELD_TEXT(SP, sChassisSerialNumber),
    KV_FIELD_RAW(SP, bPortName),
    KV_FIELD_TEXT(SP, sControllerSerialNumber),
    KV_FIELD_TEXT(SP, sCacheSerialNumber),
    KV_FIELD_RAW(SP, bLinkedPortName),
    KV_FIELD_TEXT(SP, sLinkedControllerSerialNumber),
    KV_FIELD_TEXT(SP, sLinkedCacheSerialNumber),
    KV_FIELD_RAW(SP, sSystemBoardSerialNumber),
    KV_FIELD_TEXT(SP, sPowerBackplaneSerialNumber),
    KV_FIELD_TEXT(SP, sSCSIDriveBackplaneSerialNumber),
    KV_FIELD_TEXT(SP, sFanModuleSerialNumber),
    KV_FIELD_TEXT(SP, sPowerSupply0SerialNumber),
    KV_FIELD_TEXT(SP, sPowerSupply1SerialNumber),
    KV_FIELD_TEXT(SP, sPowerBayFanModuleSerialNumber),
    KV_FIELD_TEXT(SP, sFibreDaughterBoardSerialNumber),
    KV_FIELD_TEXT(SP, bNodeName),
    KV_FIELD_TEXT(SP, sDriveBackplane1SerialNumber),
    KV_FIELD_TEXT(SP, sFanModule1SerialNumber),
    KV_FIELD_INTEGER(SP, bInternalPortCount),
    KV_FIELD_INTEGER(SP, bExternalPortCount),
    KV_ENTRIES(SP, internalPortInfo, kPort),
    KV_ENTRIES(SP, externalPortInfo, kPort),
    KV_FIELD_TEXT(SP, sProductID),
    KV_FIELD_INTEGER(SP, dwTotalStructureLength),
    KV_ENTRIES(SP, additionalInternalPortInfo, kAdditionalPort),
    KV_ENTRIES(SP, additionalExternalPortInfo, kAdditionalPort),
    KV_FIELD_INTEGER(SP, bControllerTemperature),
    KV_FIELD_INTEGER(SP, bCacheModuleTemperature),
    KV_FIELD_INTEGER(SP, bSupercapTemperature),
    KV_FIELD_TEXT(SP, sHBAFirmwareRev),
    KV_FIELD_TEXT(SP, sHBAModeOptionROMRev),
    KV_FIELD_INTEGER(SP, wCacheModuleDataWidth),
    KV_FIELD_INTEGER(SP, wCacheModuleXferRate),
    KV_ENTRIES(SP, managedCableInfo, kCable),
    KV_FIELD_INTEGER(SP, dwCurrentControllerPowermW),
    {KV_ROW(SP, longConnectorNameInternal), .kind = Kind::kTextList, .element = sizeof(SP::longConnectorNameInternal[0])},
    {KV_ROW(SP, longConnectorNameExternal), .kind = Kind::kTextList, .element = sizeof(SP::longConnectorNameExternal[0])},
    KV_FIELD_TEXT(SP, sDriverVersion),
};

// Surface status arrays: one element of e bytes per logical drive or per drive.
using SS = SURFACE_STATUS;
// Describes an array whose length is known only when the report is made: located_block() reads the
// logical drive maximum from the same buffer and multiplies it by e. A maximum of 64 with e = 4
// gives a block of 256 bytes. Since e is both the element size and the factor, the block is a
// whole number of elements.
constexpr Located per_logical_drive(uint8_t e) {
    return {.as = Kind::kRaw,
            .element = e,
            .count_at = offsetof(SS, wMaximumLogicalDevicesSupported),
            .count_width = sizeof(SS::wMaximumLogicalDevicesSupported),
            .per_count = e};
}
// The same scheme with the physical drive maximum as the count. Choosing the wrong helper for an
// array would give it the wrong length, and could push it past the buffer's end so that only its
// offset is shown.
constexpr Located per_drive(uint8_t e) {
    return {.as = Kind::kRaw,
            .element = e,
            .count_at = offsetof(SS, wMaximumPhysicalDevicesSupported),
            .count_width = sizeof(SS::wMaximumPhysicalDevicesSupported),
            .per_count = e};
}
// The rows keep a pointer to their Located, so these must be named objects that live as long as
// the table. The digit is the element size in bytes.
constexpr Located kLD1 = per_logical_drive(1), kLD2 = per_logical_drive(2), kLD4 = per_logical_drive(4),
                  kLD8 = per_logical_drive(8), kPD4 = per_drive(4), kPD8 = per_drive(8);
// The offset and width here belong to the member that holds the offset, not to the array. The
// interpreter first reads that member as a number and then looks for the block there.
#define KV_ARRAY(member, where) {KV_ROW(SS, member), .kind = Kind::kLocated, .located = &(where)}
// When the query returns zero the row is left out entirely, so not even the bare offset is
// reported. All rows made with this macro share one query, which the walk asks once and then
// remembers.
#define KV_GATED_ARRAY(member, where) \
    {KV_ROW(SS, member), .kind = Kind::kLocated, .located = &(where), .gate = OV_ControllerSupportsSurfaceAnalysisInfo}

// Table order is report order. Arrays may stand before the rows that show the two device maximums,
// because located_block() reads the counts straight from the buffer and does not depend on rows
// already emitted.
constexpr Field kSurfaceFields[] = {
    KV_FIELD_INTEGER(SS, wCurrentDrive),
    KV_FIELD_RAW(SS, pbCurrentHead),
    KV_RAW_OF(SS, pwCurrentCylinder, 2),
    KV_FIELD_INTEGER(SS, wTimerRemaining),
    KV_FIELD_INTEGER(SS, wSurfaceDelay),
    KV_RAW_OF(SS, pdwCurrentBlock, 4),
    KV_FIELD_RAW(SS, pbSurfaceAnalysisStatus),
    KV_RAW_OF(SS, pdwInconsistentBlock, 4),
    KV_RAW_OF(SS, pdwSurfaceAnalysisPassTime, 4),
    KV_RAW_OF(SS, pdwSurfaceAnalysisPassCount, 4),
    KV_RAW_OF(SS, pwControllerResets, 2),
    KV_RAW_OF(SS, pdwBlocksReassigned, 4),
    KV_RAW_OF(SS, pdwBigCurrentBlock, 4),
    KV_FIELD_RAW(SS, pbBigSurfaceAnalysisStatus),
    KV_RAW_OF(SS, pdwBigInconsistentBlock, 4),
    KV_FIELD_INTEGER(SS, wCurrentVolume),
    KV_FIELD_INTEGER(SS, bInitializationPercentageComplete),
    KV_ARRAY(dwOffsetToExtendedSurfaceAnalysisStatus, kLD2),
    KV_ARRAY(dwOffsetToExtendedSurfaceAnalysisPassTime, kLD4),
    KV_ARRAY(dwOffsetToExtendedSurfaceAnalysisPassCount, kLD4),
    KV_ARRAY(dwOffsetToExtendedControllerResets, kLD2),
    KV_ARRAY(dwOffsetToExtendedBlocksReassigned, kLD4),
    KV_ARRAY(dwOffsetToExtendedInconsistentBlock, kLD8),
    KV_ARRAY(dwOffsetToExtendedCurrentBlock, kPD8),
    KV_FIELD_INTEGER(SS, dwTotalStructureLength),
    KV_FIELD_INTEGER(SS, wMaximumLogicalDevicesSupported),
    KV_FIELD_INTEGER(SS, wMaximumPhysicalDevicesSupported),
    KV_FIELD_INTEGER(SS, dwFixedStructureLength),
    KV_ARRAY(dwOffsetToVolumeParityInconsistenciesRepaired, kLD4),
    KV_ARRAY(dwOffsetToDriveParityInconsistenciesRepaired, kPD4),
    KV_ARRAY(dwOffsetToExtendedInitializationPercentComplete, kLD1),
    KV_FIELD_INTEGER(SS, bMaxParallelScanLimit),
    KV_FIELD_INTEGER(SS, bCurrentParallelScanLimit),
    KV_FIELD_INTEGER(SS, wSurfaceScanPeriod),
    KV_GATED_ARRAY(dwOffsetToExtendedSurfaceAnalysisInitialHoursUntilNextScanArray, kLD4),
    KV_GATED_ARRAY(dwOffsetToExtendedSurfaceAnalysisHoursUntilNextScanArray, kLD4),
    KV_GATED_ARRAY(dwOffsetToSurfaceScanPassCompletionDateArray, kLD4),
    KV_GATED_ARRAY(dwOffsetToSurfaceScanPassCompletionTimeArray, kLD4),
};

#undef KV_RAW_OF
#undef KV_ENTRIES
#undef KV_ARRAY
#undef KV_GATED_ARRAY

}  // namespace

namespace kv::diag {

// Opens no buffer of its own, so the caller must have opened it. It should not be called while the
// report's in_nested_buffer is set: the walk would then start as nested and refuse the port and
// cable entries.
void subsystem_parameters(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kSubsystemFields, buffer); }
// The view must cover the complete reply, not only the fixed structure. Array offsets count from
// its first byte and are checked against its length, so a shorter view turns arrays into plain
// offset values.
void surface_status_fields(PDIAG_REPORT report, Bytes buffer) { emit_fields(report, kSurfaceFields, buffer); }

}  // namespace kv::diag
