// Internal helpers of the capability queries and the connector code: how a
// query reaches the feature pages or its identify fallback. Not exported.
#pragma once

#include <cstdint>

#include "korvn_cda.h"

namespace kv {

// The state of the feature pages for one query.
enum class Pages { kNone, kLoaded, kUnreadable };
Pages feature_pages(PCDA cda);

// Data byte of a page slot; 0 for a page the controller did not send. Only
// meaningful after feature_pages() answered kLoaded.
uint8_t page_byte(PCDA cda, uint8_t page, uint8_t sub_page, uint32_t data_byte);
inline uint8_t page_byte(PCDA cda, FeaturePageCode code, uint32_t data_byte) {
    return page_byte(cda, code.page, code.sub_page, data_byte);
}
// A slot whose page code is 0 was not returned by the controller.
bool page_present(PCDA cda, uint8_t page, uint8_t sub_page);
inline bool page_present(PCDA cda, FeaturePageCode code) { return page_present(cda, code.page, code.sub_page); }

// Identify fields that exist only in longer identify structures (gates 268
// and 286).
bool identify_gate(const IDENTIFY_CONTROLLER& id, uint32_t threshold);
// The cached identify buffer, or null when it cannot be loaded.
const IDENTIFY_CONTROLLER* identify(PCDA cda);

// The connector-mode source: per-connector fields (true) or the controller
// mode word (false).
bool connector_modes_per_connector(PCDA cda);

}  // namespace kv
