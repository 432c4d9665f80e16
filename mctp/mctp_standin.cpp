// Stand-in for the platform's MCTP library: the three calls the library makes,
// answered by the simulated controller that lives in this shared object.
#include <cstdint>

#include "sim.h"

#define MCTP_API extern "C" __attribute__((visibility("default")))

MCTP_API int mctp_get_dev_list(uint8_t* buffer, uint32_t* size) { return sim::model().get_dev_list(buffer, size); }

MCTP_API int mctp_pci_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                               uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms) {
    return sim::model().send(sim::kPCIe, eid, request, request_length, response, response_length, arg6, arg7,
                             timeout_ms);
}

MCTP_API int mctp_i2c_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                               uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms) {
    return sim::model().send(sim::kI2C, eid, request, request_length, response, response_length, arg6, arg7,
                             timeout_ms);
}
