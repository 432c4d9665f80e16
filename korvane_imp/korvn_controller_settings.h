// Rules the controller's current settings and their editable copies share.
#pragma once

#include <cstdint>

#include "korvn_cda.h"

namespace kv {

// The rebuild priority level (0-3) of a raw priority.
uint32_t rebuild_level(PCDA cda, uint32_t raw);
// False on a software-RAID controller that cannot expand.
bool expansion_known(PCDA cda);
// Drive write cache policies per drive type: 6 types with NVMe RAID, else 4.
uint32_t drive_type_count(PCDA cda);
// Read-cache percent limits (bits 0-7 least, 8-15 largest; 0x6565 unknown)
// from the largest write-cache percent of `_OV_GetControllerMaxWriteCachePercent(cda, mode)`.
uint32_t read_cache_percent_limits(PCDA cda, uint32_t mode);

}  // namespace kv
