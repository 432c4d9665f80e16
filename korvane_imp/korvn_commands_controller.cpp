// Controller commands: the MCTP endpoint IDs a controller is reached by, and
// the default label of a logical drive.
#include <cstdio>

#include "korvane.h"
#include "kv_base.h"

namespace {

constexpr uint32_t kEndpointIDsSize = 2;
enum : uint32_t { kPCIe = 1, kI2C = 2 };

SC_DEVICE_DESCRIPTOR* __OV_GetControllerEndpointIDDescriptor(PCDA cda) {
    if (cda == nullptr) return nullptr;
    SC_DEVICE_DESCRIPTOR* descriptor = OV_GetControllerDeviceDescriptor(cda);
    uint8_t ids[kEndpointIDsSize];
    if (SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids) != 0) return nullptr;
    return descriptor;
}

// Replaces the IDs named in `which`; later commands of the area use them.
uint32_t __OV_SetControllerEndpointID(PCDA cda, uint32_t which, uint8_t pcie_eid, uint8_t i2c_eid) {
    SC_DEVICE_DESCRIPTOR* descriptor = __OV_GetControllerEndpointIDDescriptor(cda);
    if (descriptor == nullptr ||
        SC_GetDeviceSystemPropertySize(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS) != kEndpointIDsSize)
        return 0;
    uint8_t ids[kEndpointIDsSize];
    SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids);
    if (which & kPCIe) ids[0] = pcie_eid;
    if (which & kI2C) ids[1] = i2c_eid;
    return SC_ChangeDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids) == 0 ? 1 : 0;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetMCTPDeviceEndpointIDs(PCDA cda, uint8_t* pcie_eid, uint8_t* i2c_eid) {
    SC_DEVICE_DESCRIPTOR* descriptor = __OV_GetControllerEndpointIDDescriptor(cda);
    if (descriptor == nullptr) return 0;
    // A one-byte entry leaves the I2C ID at 0.
    uint8_t ids[kEndpointIDsSize];
    SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, ids, sizeof ids);
    if (pcie_eid) *pcie_eid = ids[0];
    if (i2c_eid) *i2c_eid = ids[1];
    return 1;
}

KV_API uint32_t OV_SetMCTPDeviceVDMEndpointID(PCDA cda, uint8_t pcie_eid) {
    return __OV_SetControllerEndpointID(cda, kPCIe, pcie_eid, 0);
}

KV_API uint32_t OV_SetMCTPDeviceI2CEndpointID(PCDA cda, uint8_t i2c_eid) {
    return __OV_SetControllerEndpointID(cda, kI2C, 0, i2c_eid);
}

KV_API uint32_t OV_SetMCTPDeviceEndpointIDs(PCDA cda, uint8_t pcie_eid, uint8_t i2c_eid) {
    return __OV_SetControllerEndpointID(cda, kPCIe | kI2C, pcie_eid, i2c_eid);
}

KV_API uint32_t _OV_GetLogicalDriveDefaultLabel(uint16_t ld, char* buffer, uint32_t size) {
    if (buffer == nullptr || size < 20) return 0;
    std::memset(buffer, 0, size);
    std::snprintf(buffer, size, "Logical Drive %u", static_cast<unsigned>(ld) + 1);
    return 1;
}

}  // extern "C"
