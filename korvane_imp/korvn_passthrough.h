// Commands the library builds and sends to one device behind the controller.
#pragma once

#include <cstdint>

#include "korvane.h"

namespace kv {

// The descriptor of a physical device of the area; null for a number beyond
// the records or a device the controller has no descriptor for.
SC_DEVICE_DESCRIPTOR* device_descriptor(PCDA cda, uint32_t device);

// Sends a request the library built to the device and tells whether the
// device carried it out: transport and result 0, SCSI status GOOD, command
// status 0 or 2 (the controller's mark of a shorter transfer).
bool device_command(const SC_DEVICE_DESCRIPTOR* device, scsi_request& request);

}  // namespace kv
