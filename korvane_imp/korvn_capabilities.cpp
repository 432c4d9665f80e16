// Capability queries.
//
// STAND-INS: only the members the controller buffer loaders consult are here,
// each built just as far as a loader's gate needs. With feature pages they read
// the page bit; without, the identify fallback where one exists, else 0 (what a
// controller without the feature answers). The capability queries replace this
// file as a whole.
#include "korvn_cda.h"
#include "kv_base.h"

namespace {

enum class Pages { kNone, kLoaded, kUnreadable };

Pages feature_pages(PCDA cda) {
    if (!OV_ControllerFeaturePagesSupported(cda)) return Pages::kNone;
    return OV_RequestFeaturePages(cda) ? Pages::kLoaded : Pages::kUnreadable;
}

uint8_t page_byte(PCDA cda, uint8_t page, uint8_t sub_page, uint32_t data_byte) {
    const uint8_t* p = kv::feature_page_data(cda, page, sub_page, data_byte);
    return p ? *p : 0;
}

// Identify fallback; null when the buffer cannot be loaded.
const IDENTIFY_CONTROLLER* identify(PCDA cda) {
    return OV_RequestIdentifyControllerBuffer(cda) ? &cda->identify_controller_buffer : nullptr;
}

// A page bit with no identify fallback.
uint32_t page_bit_only(PCDA cda, uint8_t page, uint8_t sub_page, uint32_t data_byte, uint8_t bit) {
    if (feature_pages(cda) != Pages::kLoaded) return 0;
    return (page_byte(cda, page, sub_page, data_byte) >> bit) & 1;
}

}  // namespace

extern "C" {

// STAND-IN. Bit 0 supported, bit 2 version 1 or later, bit 3 version 2,
// bits 8-15 cache line sizes.
KV_API uint32_t OV_ControllerSupportsLUCache(PCDA cda) {
    const auto version_bits = [](uint8_t version) -> uint32_t {
        return version == 1 ? 0x4 : version == 2 ? 0xC : 0;
    };
    switch (feature_pages(cda)) {
    case Pages::kUnreadable:
        return 0;
    case Pages::kLoaded: {
        const uint8_t flags = page_byte(cda, 0x1, 0x2, 0);
        uint32_t result = ((flags >> 5) & 1) | version_bits(page_byte(cda, 0x1, 0x2, 2));
        if (result & 1) result |= static_cast<uint32_t>(page_byte(cda, 0x1, 0x2, 19) | 1) << 8;
        return result;
    }
    case Pages::kNone:
        break;
    }
    const IDENTIFY_CONTROLLER* id = identify(cda);
    if (!id) return 0;
    const uint8_t version = id->pbFeaturesSupported[7];
    if (!(id->pbFeaturesSupported[6] & 0x80) && version != 1 && version != 2) return 0;
    return version_bits(version) | 0x101;
}

// STAND-IN. Bit 0 minimum power, bit 1 balanced, bit 2 maximum performance.
KV_API uint32_t OV_ControllerSupportsPowerModes(PCDA cda) {
    switch (feature_pages(cda)) {
    case Pages::kUnreadable:
        return 0;
    case Pages::kLoaded: {
        const uint8_t map = page_byte(cda, 0x9, 0x1, 0);
        return ((map >> 1) & 1) | (((map >> 2) & 1) << 1) | ((map & 1) << 2);
    }
    case Pages::kNone:
        break;
    }
    const IDENTIFY_CONTROLLER* id = identify(cda);
    return id ? id->pbFeaturesSupported[10] & 0x7 : 0;
}

// STAND-IN.
KV_API uint32_t OV_ControllerSupportsDefaultPowerMode(PCDA cda) { return page_bit_only(cda, 0x9, 0x1, 2, 3); }

// STAND-IN.
KV_API uint32_t OV_ControllerSupportsPhysicalDriveErase(PCDA cda) {
    switch (feature_pages(cda)) {
    case Pages::kUnreadable:
        return 0;
    case Pages::kLoaded:
        return page_byte(cda, 0x4, 0x1, 2) & 1;
    case Pages::kNone:
        break;
    }
    const IDENTIFY_CONTROLLER* id = identify(cda);
    return id ? id->pbFeaturesSupported[0] & 1 : 0;
}

// STAND-IN.
KV_API uint32_t OV_ControllerSupportsSenseExpansionAbility(PCDA cda) {
    switch (feature_pages(cda)) {
    case Pages::kUnreadable:
        return 0;
    case Pages::kLoaded:
        return page_byte(cda, 0x4, 0x1, 0) & 1;
    case Pages::kNone:
        break;
    }
    const IDENTIFY_CONTROLLER* id = identify(cda);
    return id ? (id->dwYetMoreControllerFlags >> 22) & 1 : 0;
}

// STAND-IN. Bit 0 supported, bit 1 enabled.
KV_API uint32_t OV_ControllerSupportsOnlineFirmwareActivation(PCDA cda) {
    if (feature_pages(cda) != Pages::kLoaded) return 0;
    return page_byte(cda, 0xE, 0x6, 1) & 0x3;
}

// STAND-IN. Bit 0 get current, 1 get pending, 2 set pending, 3 get default.
KV_API uint32_t OV_GetControllerConnectorDiscoveryConfigurationSupport(PCDA cda) {
    if (feature_pages(cda) != Pages::kLoaded) return 0;
    return page_byte(cda, 0xE, 0x7, 16) & 0xF;
}

// STAND-IN.
KV_API uint32_t _OV_GetControllerOEMID(PCDA cda) {
    if (feature_pages(cda) != Pages::kLoaded) return 0;
    return page_byte(cda, 0xE, 0x8, 0);
}

}  // extern "C"
