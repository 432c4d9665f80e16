// Physical-drive getters that other parts of the library call (also exported
// through korvane.h).
#pragma once

#include <cstdint>

#include "korvn_cda.h"

extern "C" {
uint32_t _OV_IsPhysicalDriveSupportedForConfig(PCDA cda, uint16_t pd);
uint32_t OV_GetPhysicalDriveBasicInfo(PCDA cda, uint16_t pd);
uint32_t _OV_GetPhysicalDevicePhyConnectedDeviceType(PCDA cda, uint16_t pd, uint16_t phy_number);
uint32_t OV_GetPhysicalDevicePhyLinkRate(PCDA cda, uint16_t pd, uint16_t phy_number);
}
