// The firmware image transfer shared by the controller and backplane flash.
#pragma once

#include <cstdint>

#include "korvn_cda.h"

namespace kv {

// An image the collect buffer can take: present, not empty, and of no more
// chunks than the 16-bit chunk count holds.
bool flash_image_ok(const void* image, uint32_t size);

// Frees the collect buffer of `index` (controller or backplane); 1 or 0.
uint32_t free_collect_buffer(PCDA cda, uint16_t index);

// Sends the image chunk by chunk into the collect buffer of `index`, reporting
// progress after each chunk when a callback is given; 1 when every chunk went
// through (an empty image sends nothing).
uint32_t send_image(PCDA cda, uint16_t index, const uint8_t* image, uint32_t size, OV_FLASH_PROGRESS_CALLBACK callback);

// The result bits of an online-activation reply: 0 accepted, else the
// controller's failure reasons from bit 3 on.
uint64_t decode_ofa_result(const ONLINE_FIRMWARE_ACTIVATION_RESPONSE& response);

}  // namespace kv
