// The three calls of the platform's MCTP library that the port makes.
#pragma once

#include <cstdint>

extern "C" {

// Fills up to *size bytes with 179-byte device entries; *size returns the bytes filled. 0 on success.
int mctp_get_dev_list(uint8_t *buffer, uint32_t *size);

// Send one vendor-defined message to an endpoint and wait for its answer.
// *response_length holds the capacity on entry and the bytes received on
// return. The library always passes 0, 1, 59000 as the last three. 0 on success.
int mctp_pci_send_vdm(uint8_t eid, uint8_t *request, uint32_t request_length, uint8_t *response,
                      uint32_t *response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms);
int mctp_i2c_send_vdm(uint8_t eid, uint8_t *request, uint32_t request_length, uint8_t *response,
                      uint32_t *response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms);

}  // extern "C"
