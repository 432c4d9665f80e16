// placeholder, replaced by the stand-in
#include <cstdint>
extern "C" {
__attribute__((visibility("default"))) int mctp_get_dev_list(uint8_t*, uint32_t* size) { *size = 0; return 0; }
__attribute__((visibility("default"))) int mctp_pci_send_vdm(uint8_t, uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t, uint32_t, uint32_t) { return 1; }
__attribute__((visibility("default"))) int mctp_i2c_send_vdm(uint8_t, uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t, uint32_t, uint32_t) { return 1; }
}
