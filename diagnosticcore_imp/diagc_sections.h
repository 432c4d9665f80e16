// The device sections of the report walk and the generators the controller
// section hands its buffers to. Internal: none of these is exported.
//
// Each device section's start function emits the whole section but its
// closing call; the walk calls the matching end function at once. Only the
// controller and the storage enclosures hold child devices between the two.
#pragma once

#include <cstdint>

#include "diagc_internal.h"

extern "C" {

// The controller (diagc_controller.cpp): start emits its messages and buffers
// and opens its list of child devices; end closes both.
void _DC_StartControllerDiagnosticReport(PDIAG_REPORT report);
void _DC_EndControllerDiagnosticReport(PDIAG_REPORT report);

// Arrays (diagc_array.cpp).
void _DC_StartArrayDiagnosticReport(PDIAG_REPORT report, uint16_t array);
void _DC_EndArrayDiagnosticReport(PDIAG_REPORT report, uint16_t array);
void _DC_GenerateArrayDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* array);

// Logical drives (diagc_logicaldrive.cpp).
void _DC_StartLogicalDriveDiagnosticReport(PDIAG_REPORT report, uint16_t ld);
void _DC_EndLogicalDriveDiagnosticReport(PDIAG_REPORT report, uint16_t ld);
void _DC_GenerateLogicalDriveDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* ld);
// The fields of a 652-byte LOGICAL_DRIVE_CONFIG inside a buffer the caller opened.
void _DC_GenerateLogicalDriveConfigDiagnosticReport(PDIAG_REPORT report, const void* config);

// Remote volumes (diagc_remotevolume.cpp), by index from 0.
void _DC_StartRemoteVolumeDiagnosticReport(PDIAG_REPORT report, uint16_t index);
void _DC_EndRemoteVolumeDiagnosticReport(PDIAG_REPORT report, uint16_t index);
void _DC_GenerateRemoteVolumeDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* volume);

// Storage enclosures (diagc_storageenclosure.cpp): start leaves the list of
// child devices open, end closes it and the section.
void _DC_StartStorageEnclosureDiagnosticReport(PDIAG_REPORT report, uint16_t enclosure);
void _DC_EndStorageEnclosureDiagnosticReport(PDIAG_REPORT report, uint16_t enclosure);
// The messages block and SENSE_BUS_PARAMETERS of one enclosure over a
// 1,589-byte reply; the enclosure messages alone.
void _DC_GenerateStorageEnclosureDiagnosticReport(PDIAG_REPORT report, const _DC_device_descriptor* enclosure,
                                                  const uint8_t* bus_parameters);
void _DC_GenerateStorageEnclosureDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* enclosure,
                                                          const uint8_t* bus_parameters);

// Physical drives (diagc_physicaldrive.cpp), SEPs (diagc_sep.cpp) and
// expanders (diagc_expander.cpp), by physical-device number.
void _DC_StartPhysicalDriveDiagnosticReport(PDIAG_REPORT report, uint16_t pd);
void _DC_EndPhysicalDriveDiagnosticReport(PDIAG_REPORT report, uint16_t pd);
// A drive's messages from its status, erase state, wear data and identify reply.
void _DC_GeneratePhysicalDriveDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* drive,
                                                       const uint8_t* reply);
void _DC_StartSEPDiagnosticReport(PDIAG_REPORT report, uint16_t sep);
void _DC_EndSEPDiagnosticReport(PDIAG_REPORT report, uint16_t sep);
void _DC_StartExpanderDiagnosticReport(PDIAG_REPORT report, uint16_t expander);
void _DC_EndExpanderDiagnosticReport(PDIAG_REPORT report, uint16_t expander);

// PHYSICAL_DRIVE_STATUS of one identify-physical-device reply of
// kPhysicalDriveStatusSize bytes (diagc_physicaldrive_status.cpp); the device
// number is not used.
void _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(PDIAG_REPORT report, uint16_t device, const uint8_t* reply);

}  // extern "C"

namespace kv::diag {

// The whole report of the report's controller (diagc_walk.cpp).
void walk(PDIAG_REPORT report);

// Bytes of an identify-physical-device reply (BMIC 0x15).
constexpr uint32_t kPhysicalDriveStatusSize = 3072;

// Clears a reply buffer and reads a device's identify reply (LUN 0) into it;
// the result is not looked at, so a failed read leaves zeros.
void read_device_identify(PCDA controller, uint16_t device, uint8_t* reply);

// True when the logical drive's status summary says a redundant path failed;
// loads the summary first.
bool logical_drive_redundant_path_failed(PCDA controller, uint16_t ld);

}  // namespace kv::diag
