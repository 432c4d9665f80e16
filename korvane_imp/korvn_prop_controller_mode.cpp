// The controller mode word and the few controller getters the capability
// queries and connectors read: connector counts, PCIe generation, firmware
// version text.
#include "korvn_capabilities.h"
#include "korvn_utils.h"
#include "kv_base.h"

namespace {

// bCurrentControllerMode as a mode-word code (Mixed only when mixed is allowed).
uint32_t mode_code(uint8_t controller_mode, bool mixed_allowed) {
    switch (controller_mode) {
    case kIdentifyModeRAID:
        return kModeRAID;
    case kIdentifyModeHBA:
        return kModeHBA;
    case kIdentifyModeMixed:
        // The Tovrin HBA branch of OV_GetControllerModeInfo passes false, so a mixed mode reported
        // there becomes kModeUnknown.
        return mixed_allowed ? kModeMixed : kModeUnknown;
    default:
        return kModeUnknown;
    }
}

// The pending controller mode from every connector's pending mode.
uint32_t pending_from_connectors(PCDA cda, uint16_t count) {
    bool raid = false, hba = false, mixed = false;
    for (uint16_t index = 0; index < count; ++index) {
        CONNECTOR_INFO info;
        // One connector that cannot be read, or one with an unlisted mode, makes the whole answer
        // unknown; a partial scan is not used.
        if (!OV_GetControllerConnectorInfo(cda, index, &info)) return kModeUnknown;
        switch (info.pending_mode) {
        case OV_CONNECTOR_MODE_RAID:
            raid = true;
            break;
        case OV_CONNECTOR_MODE_HBA:
            hba = true;
            break;
        case OV_CONNECTOR_MODE_MIXED:
            mixed = true;
            break;
        default:
            return kModeUnknown;
        }
    }
    // With a count of 0 no flag is set and this line returns kModeHBA. Otherwise it means that
    // each connector is pending HBA.
    if (!raid && !mixed) return kModeHBA;
    if (!hba && !mixed) return kModeRAID;
    // Reached when a connector is mixed itself, or when RAID and HBA connectors occur together.
    return kModeMixed;
}

}  // namespace

extern "C" {

// Builds one word from support flags, the current mode and the pending mode shifted by
// kModeWordPendingShift. A rejected cda or unreadable identify data gives 0, which the mode tests
// below decode like any other word.
KV_API uint32_t OV_GetControllerModeInfo(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return 0;
    const uint8_t family = cda->controller_firmware_feature_version;

    uint32_t word = 0;
    // Families from CONTROLLER_FAMILY_PETRAL up count as mixed-capable without a flag. Other
    // families from 5 up need the flag, and identify_gate has to pass before
    // dwExtraControllerFlags is consulted.
    if (family >= CONTROLLER_FAMILY_PETRAL ||
        (family >= 5 && kv::identify_gate(*id, 286) && (id->dwExtraControllerFlags & kExtraMixedModeSupported)))
        word |= kModeWordMixedSupported;
    // The HBA flags are set only when feature pages are not supported, and the Tovrin flag only
    // together with the general HBA flag.
    if (!OV_ControllerFeaturePagesSupported(cda) && (id->dwYetMoreControllerFlags & kYetMoreHBAModeSupported)) {
        word |= kModeWordHBASupported;
        if (kv::identify_gate(*id, 286) && (id->dwExtraControllerFlags & kExtraTovrinHBAModeSupported))
            word |= kModeWordTovrinHBASupported;
    }

    // The first matching branch wins, so mixed support decides how the modes are found even when
    // HBA flags are set as well.
    if (family >= 5 && (word & kModeWordMixedSupported)) {
        const uint16_t num_connectors = OV_GetControllerTotalConnectorCount(cda);
        // A count of 0 is reported for other families, but the code goes on with it, and
        // pending_from_connectors then gives kModeHBA.
        KV_ASSERT_TEXT((family == CONTROLLER_FAMILY_PETRAL) || (num_connectors > 0),
                       "(cda->controller_firmware_feature_version == CONTROLLER_FAMILY_PETRAL) || (num_connectors > 0)",
                       "Failed to get number of connectors");
        word |= mode_code(id->bCurrentControllerMode, true);
        word |= pending_from_connectors(cda, num_connectors) << kModeWordPendingShift;
    } else if (word & kModeWordTovrinHBASupported) {
        word |= mode_code(id->bCurrentControllerMode, false);
        // If the parameters cannot be read, the pending half stays zero while the current mode is
        // still reported.
        if (OV_RequestSenseControllerParametersBuffer(cda)) {
            const uint8_t nvram = cda->sense_controller_parameters_buffer.bNVRAMFlags;
            // The HBA bit is tested first, so it wins when both bits are set; with neither set the
            // pending mode is RAID.
            const uint32_t pending = (nvram & kNVRAMHBAPending)     ? kModeHBA
                                     : (nvram & kNVRAMMixedPending) ? kModeMixed
                                                                    : kModeRAID;
            word |= pending << kModeWordPendingShift;
        }
    } else if (word & kModeWordHBASupported) {
        // Here either bit means HBA, and a failed parameter read counts as RAID.
        const bool hba =
            OV_RequestSenseControllerParametersBuffer(cda) &&
            (cda->sense_controller_parameters_buffer.bNVRAMFlags & (kNVRAMHBAPending | kNVRAMMixedPending));
        const uint32_t mode = hba ? kModeHBA : kModeRAID;
        // One mode fills both halves: this branch does not look at bCurrentControllerMode, so
        // current and pending always agree.
        word |= mode | (mode << kModeWordPendingShift);
    } else {
        word |= kModeRAID | (kModeRAID << kModeWordPendingShift);
    }
    return word;
}

// One exported test per half of the mode word and mode.
#define KV_MODE_IS(name, half, mode) \
    KV_API uint32_t name(PCDA cda) { return half(OV_GetControllerModeInfo(cda)) == mode; }
// clang-format off
KV_MODE_IS(OV_ControllerCurrentModeIsUnknown, mode_word_current, kModeUnknown)
KV_MODE_IS(OV_ControllerCurrentModeIsRAID, mode_word_current, kModeRAID)
KV_MODE_IS(OV_ControllerCurrentModeIsHBA, mode_word_current, kModeHBA)
KV_MODE_IS(OV_ControllerCurrentModeIsMixed, mode_word_current, kModeMixed)
KV_MODE_IS(OV_ControllerPendingModeIsUnknown, mode_word_pending, kModeUnknown)
KV_MODE_IS(OV_ControllerPendingModeIsRAID, mode_word_pending, kModeRAID)
KV_MODE_IS(OV_ControllerPendingModeIsHBA, mode_word_pending, kModeHBA)
KV_MODE_IS(OV_ControllerPendingModeIsMixed, mode_word_pending, kModeMixed)
// clang-format on
#undef KV_MODE_IS

KV_API uint32_t OV_GetControllerConnectorCounts(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestSenseSubsystemParametersBuffer(cda)) return 0;
    const SUBSYSTEM_PARAMETERS& s = cda->sense_subsystem_parameters_buffer;
    // Internal connectors sit in the low byte and external ones in the next: 2 internal and 1
    // external give 0x0102. A failed read gives 0, the same as no connectors.
    return s.bInternalPortCount | (static_cast<uint32_t>(s.bExternalPortCount) << 8);
}
KV_API uint16_t OV_GetControllerInternalConnectorCount(PCDA cda) { return OV_GetControllerConnectorCounts(cda) & 0xFF; }
KV_API uint16_t OV_GetControllerExternalConnectorCount(PCDA cda) {
    return (OV_GetControllerConnectorCounts(cda) >> 8) & 0xFF;
}
KV_API uint16_t OV_GetControllerTotalConnectorCount(PCDA cda) {
    // Each part is masked to 8 bits, so the sum is at most 510 and fits the 16-bit result.
    return OV_GetControllerInternalConnectorCount(cda) + OV_GetControllerExternalConnectorCount(cda);
}

KV_API uint32_t OV_GetPCIeGen(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    // Zero stands for identify data that could not be read.
    return id ? id->bPCIEGeneration : 0;
}

KV_API char* OV_GetControllerFirmwareVersion(PCDA cda, char* firmware_version_buffer, uint32_t buffer_size) {
    KV_ASSERT_TEXT(firmware_version_buffer != nullptr, "firmware_version_buffer != NULL",
                   "Destination for ctrl fw version NULL");
    // A null pointer or a size of 0 leaves nothing to clear or fill, so the pointer goes back as
    // it came.
    if (!firmware_version_buffer || buffer_size == 0) return firmware_version_buffer;
    // Cleared before the controller is consulted, so the failure returns below leave an empty
    // string.
    std::memset(firmware_version_buffer, 0, buffer_size);
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return firmware_version_buffer;

    constexpr uint32_t kLongFirmwareVersionFields = 1u << 29;
    // The gate comes first, because the flag is only consulted once the structure is known to
    // carry it.
    const bool long_form = kv::identify_gate(*id, 286) && (id->dwExtraControllerFlags & kLongFirmwareVersionFields);
    // Field pointer and length depend on the same choice and have to change together, or the
    // converter would run past the short field or cut the long one.
    const uint8_t* field = long_form ? id->sFWTag : id->sShortRAMFirmwareRev;
    const uint32_t firmware_str_len = long_form ? sizeof id->sFWTag : sizeof id->sShortRAMFirmwareRev;
    KV_ASSERT(buffer_size > firmware_str_len, "Destination for ctrl fw (%u) version not large enough (%u)", buffer_size,
              firmware_str_len);
    // The text needs one character more than the field for its terminator. A buffer of exactly the
    // field's length is therefore refused and stays empty.
    if (buffer_size <= firmware_str_len) return firmware_version_buffer;
    return __OV_ConvertCharBufferToString(field, firmware_str_len, firmware_version_buffer, buffer_size, true, true,
                                          true, true, 0);
}

}  // extern "C"
