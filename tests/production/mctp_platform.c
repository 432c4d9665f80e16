/* A hand-made platform MCTP library: the three calls the library binds to,
 * answering nothing. Enough to link a production build against. */
#include <stdint.h>

int mctp_get_dev_list(uint8_t *buffer, uint32_t *size) {
    (void)buffer;
    *size = 0;
    return 0;
}

int mctp_pci_send_vdm(uint8_t eid, uint8_t *request, uint32_t request_length, uint8_t *response,
                      uint32_t *response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms) {
    (void)eid, (void)request, (void)request_length, (void)response, (void)arg6, (void)arg7, (void)timeout_ms;
    *response_length = 0;
    return 1;
}

int mctp_i2c_send_vdm(uint8_t eid, uint8_t *request, uint32_t request_length, uint8_t *response,
                      uint32_t *response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms) {
    return mctp_pci_send_vdm(eid, request, request_length, response, response_length, arg6, arg7, timeout_ms);
}
