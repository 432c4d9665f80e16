// Generators of the controller section's buffers, called by the controller
// report driver in its buffer order. Each reads only the bytes it is handed
// and has no failure path. Not exported.
#pragma once

#include <cstdint>

#include "diagc_internal.h"

// Messages block contents.
void _DC_GenerateControllerDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* device);

// Online activation: the status copy of the area and the validate reply (16 bytes each).
void _DC_GenerateOnlineFirmwareActivationStatusDiagnosticReport(PDIAG_REPORT report, const uint8_t* status);
void _DC_GenerateOnlineFirmwareActivationResponseDiagnosticReport(PDIAG_REPORT report, const uint8_t* response);

// State buffers, each over its documented size.
void _DC_GenerateBackupPowerSourceStatusDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
void _DC_GenerateMNPStatusDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
void _DC_GenerateSenseExpansionAbilityDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
void _DC_GenerateGetPowerModeDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
// The contents only: the caller opens and closes the active, pending or default buffer.
void _DC_GenerateConnectorDiscoveryConfigurationDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
void _DC_GenerateEraseStateDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
void _DC_GenerateLUCacheRAMInfoDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);

// Subsystem parameters (1,744 bytes) and the complete surface status buffer
// with the length that was allocated for it.
void _DC_GenerateSubsystemParametersDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
void _DC_GenerateSurfaceStatusDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer, uint32_t length);

// The maintenance record (1,024 bytes; null: the buffer opened and closed empty).
void _DC_GenerateControllerMaintenanceOperationDiagnosticReport(PDIAG_REPORT report, const uint8_t* record);
// Heap buffers of the loaders, with the length that was allocated for them.
void _DC_GenerateSenseSensorsDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer, uint32_t length);
void _DC_GenerateManagedNVMeDriveInfoListDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer,
                                                          uint32_t length);
void _DC_GenerateOOBMessageInterfaceDiagnosticReport(PDIAG_REPORT report, const uint8_t* buffer);
// MANUFACTURING_DATA or DEFAULT_MANUFACTURING_DATA by the OEM identifier, after its loader.
void _DC_GenerateManufacturingDataDiagnosticReport(PDIAG_REPORT report);
// The SPDM buffers the support bits select (read once by the driver before the section).
void _DC_GenerateSPDMDiagnosticReport(PDIAG_REPORT report, uint32_t support);
