// Connectors: the connector information record, its mode tests, index and
// number conversions, a drive's connector, discovery protocols and
// configurations, aggregate link speed and direct-attach target counts.
#include <cstring>

#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_utils.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Where a connector index lives in SUBSYSTEM_PARAMETERS.
struct PortSlot {
    // The pointers refer into the SUBSYSTEM_PARAMETERS passed to port_slot and copy nothing, so a
    // slot is good only while that buffer stays as it is.
    const PHYSICAL_PORT_INFO* port;
    const ADDITIONAL_PHYSICAL_PORT_INFO* additional;
    const uint8_t* long_name;  // 8 characters
    bool external;
};

// False when the index names no connector the buffer can hold.
bool port_slot(const SUBSYSTEM_PARAMETERS& s, uint16_t index, PortSlot& out, bool log_missing) {
    // Connector indexes count the internal ports first and then the external ones. With 2 internal
    // and 4 external ports, index 3 is external entry 1 and index 6 names nothing.
    uint32_t i = index;
    out.external = i >= s.bInternalPortCount;
    if (out.external) {
        i -= s.bInternalPortCount;
        if (i >= s.bExternalPortCount) {
            if (log_missing) SC_DebugLog(1, 0, "Requested port (index:%u) does not exist\n", index);
            return false;
        }
    }
    // The port counts come from the controller and may exceed what the buffer's arrays hold, so
    // the entry number is checked against the array length too. On a false return the pointers
    // have not been set.
    if (i >= kMaxPortsPerKind) return false;
    out.port = out.external ? &s.externalPortInfo[i] : &s.internalPortInfo[i];
    out.additional = out.external ? &s.additionalExternalPortInfo[i] : &s.additionalInternalPortInfo[i];
    out.long_name = out.external ? s.longConnectorNameExternal[i] : s.longConnectorNameInternal[i];
    return true;
}

// Translates the controller-wide mode into the values connectors use, so both branches of
// OV_GetControllerConnectorInfo report in the same terms.
uint8_t connector_mode_of(uint32_t controller_mode) {
    switch (controller_mode) {
    case kModeRAID:
        return OV_CONNECTOR_MODE_RAID;
    case kModeHBA:
        return OV_CONNECTOR_MODE_HBA;
    case kModeMixed:
        return OV_CONNECTOR_MODE_MIXED;
    default:
        return OV_CONNECTOR_MODE_UNKNOWN;
    }
}

CONNECTOR_INFO read_info(PCDA cda, uint16_t index, bool& ok) {
    // `info` needs no initial value: the getter clears it and sets both modes to unknown before
    // its first possible failure. Callers that ignore `ok` therefore still read defined values.
    CONNECTOR_INFO info;
    ok = OV_GetControllerConnectorInfo(cda, index, &info) != 0;
    return info;
}

uint8_t popcount64(uint64_t v) {
    // The 64-bit phy map is counted in two halves because __OV_PopCount is given 32 bits at a
    // time.
    return static_cast<uint8_t>(__OV_PopCount(static_cast<uint32_t>(v)) +
                                __OV_PopCount(static_cast<uint32_t>(v >> 32)));
}

// Speed per phy in tenths of Gbps of SAS link-rate codes 8-12.
constexpr uint8_t kFirstRateCode = 8, kLastRateCode = 12;
// Indexed by the rate code less 8, so code 11 gives 120, which is 12.0 Gbps.
constexpr uint16_t kSASSpeed[] = {15, 30, 60, 120, 225};

// Passes on the protocol codes this library handles and turns the rest, 3 to 5 included, into 255.
// The accepted codes match the bits of the mask in OV_GetConnectorDiscoveryProtocolSupport.
uint8_t convert_discovery_protocol(uint8_t code) {
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
        return code;
    default:
        return 255;
    }
}

// Serves both as a protocol code in a discovery entry and as a bit number in the
// supported-protocols mask.
constexpr uint8_t kDirectAttachedCable = 7;

bool power_of_two_count(uint32_t n) { return n == 1 || n == 2 || n == 4 || n == 8; }

// Speed per phy in tenths of Gbps of PCIe link-rate codes 8-12.
constexpr uint16_t kPCIeSpeed[] = {25, 50, 80, 160, 320};
// These are compared with the top four bits of a phy's link-rate word, which tell the rate table
// to use.
constexpr uint32_t kEncodingSAS = 1, kEncodingPCIe = 2;
constexpr uint32_t kConnectedToController = 7;

uint32_t rate_speed(uint32_t code, uint32_t encoding) {
    // Codes outside 8-12 add no speed, and the test also keeps the subtraction below inside the
    // five-entry tables. An encoding other than PCIe is read with the SAS table.
    if (code < kFirstRateCode || code > kLastRateCode) return 0;
    return (encoding == kEncodingPCIe ? kPCIeSpeed : kSASSpeed)[code - kFirstRateCode];
}

// What one device's phys attached to the connector add to its negotiated speed
// (kind 0 logical, 1 physical rates).
uint32_t device_speed(PCDA cda, uint16_t pd, const CONNECTOR_INFO& connector, uint32_t kind) {
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    const PhysicalDriveRecord& r = cda->pd_record_list[pd];
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    // The reported phy count is limited to the bytes of the connected-type field before it is used
    // as a loop bound.
    const uint32_t phys = kv::min_of<uint32_t>(id.wPHYCount, sizeof id.bPHYConnectedDeviceType);

    // A connector without a number has no drives; 255 also marks a drive path
    // without a connector.
    bool on_connector = false;
    if (connector.connector_number != kInvalidConnectorNumber)
        for (uint8_t number : id.bConnectorInfo) on_connector |= number == connector.connector_number;
    bool reaches_controller = false;
    for (uint32_t p = 0; p < phys && !reaches_controller; ++p)
        reaches_controller =
            _OV_GetPhysicalDevicePhyConnectedDeviceType(cda, pd, static_cast<uint16_t>(p)) == kConnectedToController;
    // All three conditions must hold before phys are summed: the drive names this connector, at
    // least one of its phys leads to the controller, and the map from its phys to the controller's
    // exists. The last one guards the pointer read in the loop.
    if (!on_connector || !reaches_controller || !r.phy_to_phy_map) return 0;

    uint32_t sum = 0;
    for (uint32_t p = 0; p < phys; ++p) {
        const uint16_t phy = static_cast<uint16_t>(p);
        if (_OV_GetPhysicalDevicePhyConnectedDeviceType(cda, pd, phy) != kConnectedToController) continue;
        // The map holds one byte per phy; controller phys beyond the 64-bit
        // connector map belong to no connector.
        const uint8_t controller_phy = r.phy_to_phy_map[p];
        // The bound is tested before the shift because shifting a 64-bit value by 64 or more is
        // undefined in C++.
        if (controller_phy >= 64 || !((connector.controller_phy_map >> controller_phy) & 1)) continue;
        const uint32_t word = OV_GetPhysicalDevicePhyLinkRate(cda, pd, phy);
        // Bits 8-15 hold the logical rate code and bits 0-7 the physical one. For the word
        // 0x20000B0A, kind 0 takes code 11 and kind 1 code 10; with encoding 2 these are 16.0 and
        // 8.0 Gbps.
        const uint32_t code = kind == 0 ? (word >> 8) & 0xFF : word & 0xFF;
        sum += rate_speed(code, word >> 28);
    }
    return sum;
}

// The three discovery-configuration getters, by copy.
uint32_t __OV_GetConnectorDiscoveryProtocol(PCDA cda, uint16_t connector_index,
                                            CONNECTOR_DISCOVERY_CONFIGURATION* result, uint32_t support_bit,
                                            uint32_t (*loader)(PCDA),
                                            const CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER& request_buffer,
                                            bool reports_targets) {
    // The order of the tests decides which code a caller sees: a null result first, then a bad
    // connector, then missing support, and last a failed load. `result` is written only once all
    // of them have passed.
    constexpr uint32_t kFilled = 0, kNullResult = 1, kUnsupported = 2, kInvalidNumber = 3, kUnreadable = 4;
    if (!result) return kNullResult;
    const uint8_t number = _OV_GetConnectorNumberFromIndex(cda, connector_index);
    // The entries are indexed by connector number; a number past them names none.
    if (number == kInvalidConnectorNumber || number >= kMaxConnectorNumbers) return kInvalidNumber;
    if (!(OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & support_bit)) return kUnsupported;
    // `request_buffer` refers to the area's own buffer, which this call fills, so nothing may be
    // read from it earlier.
    if (!loader(cda)) return kUnreadable;
    KV_ASSERT_TEXT(connector_index < request_buffer.bConnectorCount,
                   "connector_index < request_buffer->bConnectorCount",
                   "Connector index (%u) does not match discovery configuration buffer connector count (%u)",
                   connector_index, request_buffer.bConnectorCount);
    const CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY& entry = request_buffer.entries[number];
    result->discovery_protocol = convert_discovery_protocol(entry.bDiscoveryProtocol);
    result->direct_attach_target_count = 0;
    // The target count is the connector's phys divided by the link width. Eight phys at width 4
    // give 2 targets, while 12 at width 4 give 3, which is not an accepted count and is reported
    // as 255. The test for width 0 prevents a division by zero.
    if (reports_targets && result->discovery_protocol == kDirectAttachedCable && entry.bLinkWidth != 0) {
        const uint32_t targets = OV_GetConnectorPhyCount(cda, connector_index) / entry.bLinkWidth;
        result->direct_attach_target_count = power_of_two_count(targets) ? static_cast<uint8_t>(targets) : 255;
    }
    return kFilled;
}

// One of the discovery configurations: its support bit, its cached buffer and
// whether it reports direct-attached targets.
struct Discovery {
    uint32_t support_bit;
    uint32_t (*loader)(PCDA);
    // A pointer to member lets the descriptions below be constants; the buffer is picked from the
    // actual area when a getter runs.
    CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER CONTROLLER_DATA_AREA::*buffer;
    bool reports_targets;
};
// With reports_targets false, a default configuration gives a target count of 0 even for the
// direct-attached protocol.
constexpr Discovery kDefaultDiscovery{.support_bit = kv::kDiscoveryDefaultReadable,
                                      .loader = OV_RequestConnectorDefaultDiscoveryConfigurationBuffer,
                                      .buffer = &CONTROLLER_DATA_AREA::connector_default_discovery_configuration_buffer,
                                      .reports_targets = false};
constexpr Discovery kPendingDiscovery{.support_bit = kv::kDiscoveryPendingReadable,
                                      .loader = OV_RequestConnectorPendingDiscoveryConfigurationBuffer,
                                      .buffer = &CONTROLLER_DATA_AREA::connector_pending_discovery_configuration_buffer,
                                      .reports_targets = true};
constexpr Discovery kActiveDiscovery{.support_bit = kv::kDiscoveryActiveReadable,
                                     .loader = OV_RequestConnectorActiveDiscoveryConfigurationBuffer,
                                     .buffer = &CONTROLLER_DATA_AREA::connector_active_discovery_configuration_buffer,
                                     .reports_targets = true};

uint32_t discovery_configuration(PCDA cda, uint16_t connector_index, CONNECTOR_DISCOVERY_CONFIGURATION* result,
                                 const Discovery& d) {
    // A bad area gives the same code as an unsupported configuration. It has to be caught here,
    // before `cda` is used to form the buffer reference.
    if (!kv::cda_ok(cda)) return 2;
    return __OV_GetConnectorDiscoveryProtocol(cda, connector_index, result, d.support_bit, d.loader, cda->*d.buffer,
                                              d.reports_targets);
}

}  // namespace

namespace kv {

bool connector_modes_per_connector(PCDA cda) {
    // The area is neither checked nor loaded here, so callers must have validated it and loaded
    // the identify-controller data first. Below CONTROLLER_FAMILY_PETRAL the answer depends on a
    // flag read only after identify_gate lets it through.
    const uint8_t family = cda->controller_firmware_feature_version;
    if (family >= CONTROLLER_FAMILY_PETRAL) return true;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    constexpr uint32_t kMixedModeSupported = 1u << 12;
    return family >= 5 && identify_gate(id, 286) && (id.dwExtraControllerFlags & kMixedModeSupported);
}

}  // namespace kv

extern "C" {

// Fills the record that the other connector functions work from. It loads three controller
// buffers, finds the connector's port entry, copies names and phy maps, and then takes modes and
// number either from that entry or from the controller-wide mode.
KV_API uint32_t OV_GetControllerConnectorInfo(PCDA cda, uint16_t connector_index, CONNECTOR_INFO* info) {
    if (!info) return 0;
    // Clearing comes before every other check, so a failed call leaves zeros and unknown modes,
    // not the caller's old contents.
    std::memset(info, 0, sizeof *info);
    info->current_mode = OV_CONNECTOR_MODE_UNKNOWN;
    info->pending_mode = OV_CONNECTOR_MODE_UNKNOWN;
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestSenseSubsystemParametersBuffer(cda) ||
        !OV_RequestSenseControllerParametersBuffer(cda))
        return 0;

    const SUBSYSTEM_PARAMETERS& s = cda->sense_subsystem_parameters_buffer;
    KV_ASSERT(cda->sense_subsystem_parameters_buffer.bInternalPortCount > 0 ||
                  cda->sense_subsystem_parameters_buffer.bExternalPortCount > 0,
              "No controller ports found");
    PortSlot slot;
    // Set before the lookup, so an index past the last port still comes back marked external
    // although the call fails.
    info->external = connector_index >= s.bInternalPortCount ? 1 : 0;
    if (!port_slot(s, connector_index, slot, true)) return 0;

    const ADDITIONAL_PHYSICAL_PORT_INFO& more = *slot.additional;
    info->controller_phy_map = slot.port->qwControllerPhyMap;
    if (OV_ControllerSupportsBootConnectors(cda)) info->boot_connector = more.bFlags & 1;
    if (OV_ControllerSupportsConnectorActivePhyMap(cda)) {
        info->active_phy_map = more.qwActivePhyMap;
        // The flag lets a caller tell an active map that is empty from one the controller does not
        // report.
        info->active_phy_map_valid = 1;
    }
    if (OV_ControllerSupportsLongConnectorNames(cda))
        std::memcpy(info->name, slot.long_name, 8);
    else
        std::memcpy(info->name, slot.port->sPhysicalPort, sizeof slot.port->sPhysicalPort);

    if (kv::connector_modes_per_connector(cda)) {
        // A mode value at or above the unknown one is not passed on, and current_mode keeps its
        // starting value of unknown.
        if (more.bConnectionMode < OV_CONNECTOR_MODE_UNKNOWN) info->current_mode = more.bConnectionMode;
        info->connector_number = more.bConnectionNumber;
        // bConnectorMode has one byte per connector number; other numbers have no pending mode.
        if (more.bConnectionNumber < kMaxConnectorNumbers)
            info->pending_mode = cda->sense_controller_parameters_buffer.bConnectorMode[more.bConnectionNumber];
        const uint8_t support = more.bConnModeSupport;
        // A support byte of 0 is taken as no restriction and all three modes are reported as
        // supported. Otherwise bits 0, 1 and 2 stand for RAID, HBA and mixed, so 5 means RAID and
        // mixed but not HBA.
        info->raid_mode_supported = support ? (support & 1) : 1;
        info->hba_mode_supported = support ? ((support >> 1) & 1) : 1;
        info->mixed_mode_supported = support ? ((support >> 2) & 1) : 1;
    } else {
        const uint32_t word = OV_GetControllerModeInfo(cda);
        // Without a mode per connector the index also serves as the connector number, and every
        // connector shows the controller's own modes.
        info->connector_number = static_cast<uint8_t>(connector_index);
        info->current_mode = connector_mode_of(mode_word_current(word));
        info->pending_mode = connector_mode_of(mode_word_pending(word));
        info->raid_mode_supported = 1;
        info->hba_mode_supported = (word & (kModeWordHBASupported | kModeWordTovrinHBASupported)) ? 1 : 0;
        info->mixed_mode_supported = 0;
    }

    std::memcpy(info->sas_address, more.bSASAddress, sizeof info->sas_address);
    info->highest_phy_rate = more.bConnPhyRateLimit;
    if (OV_ControllerSupportsPCIeRates(cda)) {
        info->highest_pcie_rate = more.bCurrentPCIeRateLimit;
        info->pending_pcie_rate = more.bPendingPCIeRateLimit;
    }
    return 1;
}

// `ok` is ignored on purpose of the default values: after a failed read both modes are unknown.
// The two unknown tests then answer 1 for a bad area or index, and the others answer 0.
#define KV_CONNECTOR_MODE_TEST(name, field, mode)                   \
    KV_API uint32_t name(PCDA cda, uint16_t connector_index) {      \
        bool ok = false;                                            \
        return read_info(cda, connector_index, ok).field == (mode); \
    }
KV_CONNECTOR_MODE_TEST(OV_ConnectorCurrentModeIsRAID, current_mode, OV_CONNECTOR_MODE_RAID)
KV_CONNECTOR_MODE_TEST(OV_ConnectorCurrentModeIsHBA, current_mode, OV_CONNECTOR_MODE_HBA)
KV_CONNECTOR_MODE_TEST(OV_ConnectorCurrentModeIsMixed, current_mode, OV_CONNECTOR_MODE_MIXED)
KV_CONNECTOR_MODE_TEST(OV_ConnectorCurrentModeIsUnknown, current_mode, OV_CONNECTOR_MODE_UNKNOWN)
KV_CONNECTOR_MODE_TEST(OV_ConnectorPendingModeIsRAID, pending_mode, OV_CONNECTOR_MODE_RAID)
KV_CONNECTOR_MODE_TEST(OV_ConnectorPendingModeIsHBA, pending_mode, OV_CONNECTOR_MODE_HBA)
KV_CONNECTOR_MODE_TEST(OV_ConnectorPendingModeIsMixed, pending_mode, OV_CONNECTOR_MODE_MIXED)
KV_CONNECTOR_MODE_TEST(OV_ConnectorPendingModeIsUnknown, pending_mode, OV_CONNECTOR_MODE_UNKNOWN)
#undef KV_CONNECTOR_MODE_TEST

KV_API uint32_t OV_ConnectorIsBootConnector(PCDA cda, uint16_t connector_index) {
    bool ok = false;
    // A failed read leaves this field zero, so a connector that cannot be read is reported as not
    // a boot connector.
    return read_info(cda, connector_index, ok).boot_connector;
}

KV_API uint8_t OV_GetConnectorPhyCount(PCDA cda, uint16_t connector_index) {
    bool ok = false;
    const CONNECTOR_INFO info = read_info(cda, connector_index, ok);
    // Counts every controller phy assigned to the connector, not just the active ones in
    // active_phy_map.
    return ok ? popcount64(info.controller_phy_map) : 0;
}

KV_API uint16_t _OV_GetConnectorIndexFromNumber(PCDA cda, uint8_t connector_number) {
    const uint16_t count = OV_GetControllerTotalConnectorCount(cda);
    // Each step reads a complete connector record, and connectors that cannot be read are skipped.
    // If two share a number, the lower index is returned.
    for (uint16_t index = 0; index < count; ++index) {
        bool ok = false;
        const CONNECTOR_INFO info = read_info(cda, index, ok);
        if (ok && info.connector_number == connector_number) return index;
    }
    return kInvalidConnectorIndex;
}

KV_API uint8_t _OV_GetConnectorNumberFromIndex(PCDA cda, uint16_t connector_index) {
    uint8_t connector_number = kInvalidConnectorNumber;
    // Checking the index here first spares the log line that port_slot writes for a missing port.
    if (connector_index < OV_GetControllerTotalConnectorCount(cda)) {
        bool ok = false;
        const CONNECTOR_INFO info = read_info(cda, connector_index, ok);
        if (ok) connector_number = info.connector_number;
    }
    KV_ASSERT(connector_number != kInvalidConnectorNumber, "Connector index (%u) returned an invalid connector number",
              connector_index);
    return connector_number;
}

// Matches the drive to a connector by name first. If no name fits, it falls back to the connector
// number stored for the drive's active path, where the controller gives connectors numbers of
// their own.
KV_API uint16_t OV_GetConnectorIndexOfPhysicalDrive(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return kInvalidConnectorIndex;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd) || !OV_RequestIdentifyControllerBuffer(cda) ||
        !OV_RequestSenseSubsystemParametersBuffer(cda))
        return kInvalidConnectorIndex;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& drive = cda->pd_record_list[pd].identify_physical_drive_buffer;
    const SUBSYSTEM_PARAMETERS& s = cda->sense_subsystem_parameters_buffer;
    const uint16_t count = OV_GetControllerTotalConnectorCount(cda);

    constexpr uint32_t kNameWidth = 8;
    const uint8_t* drive_name = nullptr;
    uint32_t width = kNameWidth;
    if (OV_ControllerSupportsLongBoxConnectorName(cda)) {
        drive_name = drive.bLongBoxConnectorName;
    } else if (OV_ControllerSupportsLongConnectorNames(cda)) {
        // One 8-character name per path; a path the list cannot hold names nothing.
        if (drive.bActivePathNumber < sizeof drive.sLongConnectorName / kNameWidth)
            drive_name = drive.sLongConnectorName + drive.bActivePathNumber * kNameWidth;
    } else {
        drive_name = drive.sPhysicalPort;
        width = sizeof drive.sPhysicalPort;
    }
    if (drive_name) {
        for (uint16_t index = 0; index < count; ++index) {
            PortSlot slot;
            if (!port_slot(s, index, slot, false)) continue;
            // `width` follows the name form chosen above, so both sides of the comparison are of
            // the same kind: the long connector name or the short port name.
            const uint8_t* name = width == kNameWidth ? slot.long_name : slot.port->sPhysicalPort;
            if (std::memcmp(drive_name, name, width) == 0) return index;
        }
    }

    // Where modes are not per connector, the number is merely the index and the port entry's
    // bConnectionNumber is not relied on, so the search ends here.
    if (!kv::connector_modes_per_connector(cda)) return kInvalidConnectorIndex;
    const CDA_IDENTIFY_PHYSICAL_DRIVE* PD_IDENT_BUFFER = &drive;
    KV_ASSERT(PD_IDENT_BUFFER->bActivePathNumber < 4, "Active path index (%u) out of range for pd %u",
              PD_IDENT_BUFFER->bActivePathNumber, pd);
    // bConnectorInfo is indexed by the active path, so a path number of 4 or more must return
    // before the read below.
    if (PD_IDENT_BUFFER->bActivePathNumber >= 4) return kInvalidConnectorIndex;
    const uint8_t number = drive.bConnectorInfo[drive.bActivePathNumber];
    for (uint16_t index = 0; index < count; ++index) {
        PortSlot slot;
        if (port_slot(s, index, slot, false) && slot.additional->bConnectionNumber == number) return index;
    }
    return kInvalidConnectorIndex;
}

KV_API uint16_t OV_GetPhysicalDriveConnectorIndex(PCDA cda, uint16_t pd) {
    return OV_GetConnectorIndexOfPhysicalDrive(cda, pd);
}

KV_API uint32_t OV_GetConnectorDiscoveryProtocolSupport(PCDA cda, uint16_t connector_index) {
    if (!kv::cda_ok(cda)) return 0;
    const uint8_t connector_number = _OV_GetConnectorNumberFromIndex(cda, connector_index);
    // bAllowedProtocols holds 16 connector numbers.
    if (connector_number == kInvalidConnectorNumber || connector_number >= kMaxConnectorNumbers) return 0;
    // The allowed protocols are read from a feature page, so the pages have to be loaded first; if
    // they are not, the result is 0, meaning no protocol.
    if (kv::feature_pages(cda) != kv::Pages::kLoaded) return 0;
    constexpr uint8_t allowed_protocols_mask = 0xC7;  // 0-2, 6, 7
    const uint8_t allowed = cda->sense_feature.page_backplane_discovery_protocol.bAllowedProtocols[connector_number];
    KV_ASSERT_TEXT(!(~allowed_protocols_mask & allowed),
                   "!(~allowed_protocols_mask & "
                   "cda->sense_feature.page_backplane_discovery_protocol.bAllowedProtocols[connector_number])",
                   "No connector discovery protocols supported on connector %d/%d (index/number)", connector_index,
                   connector_number);
    // Each bit left in the result is a protocol code the library knows. An allowed byte of 0xC8
    // becomes 0xC0, leaving protocols 6 and 7.
    return allowed & allowed_protocols_mask;
}

KV_API uint32_t _OV_GetConnectorAllowedLinkWidths(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (kv::feature_pages(cda) != kv::Pages::kLoaded) return 0;
    // Bits 0, 1 and 2 stand for link widths 1, 2 and 4, as
    // OV_GetConnectorDirectAttachTargetCountSupport reads them.
    return cda->sense_feature.page_backplane_discovery_protocol.bAllowedLinkWidths & 0x7;
}

KV_API uint32_t OV_GetConnectorDefaultDiscoveryConfiguration(PCDA cda, uint16_t connector_index,
                                                             CONNECTOR_DISCOVERY_CONFIGURATION* result) {
    return discovery_configuration(cda, connector_index, result, kDefaultDiscovery);
}
KV_API uint32_t OV_GetConnectorPendingDiscoveryConfiguration(PCDA cda, uint16_t connector_index,
                                                             CONNECTOR_DISCOVERY_CONFIGURATION* result) {
    return discovery_configuration(cda, connector_index, result, kPendingDiscovery);
}
KV_API uint32_t OV_GetConnectorActiveDiscoveryConfiguration(PCDA cda, uint16_t connector_index,
                                                            CONNECTOR_DISCOVERY_CONFIGURATION* result) {
    return discovery_configuration(cda, connector_index, result, kActiveDiscovery);
}

// Kinds 0 and 1 add up the logical or physical rates of the attached devices' phys; kind 2
// multiplies the connector's rate limit by its phy count. Speeds are in tenths of Gbps: 8 phys at
// rate code 11 make 960, returned as 0x03C00001.
KV_API uint32_t OV_GetConnectorAggregateSpeedGbps(PCDA cda, uint16_t connector_index, uint32_t kind) {
    constexpr uint32_t kHighestRate = 2;
    if (kind > kHighestRate) return 0;
    bool ok = false;
    const CONNECTOR_INFO info = read_info(cda, connector_index, ok);
    if (!ok) return 0;
    uint32_t sum = 0;
    if (kind == kHighestRate) {
        sum = rate_speed(info.highest_phy_rate, kEncodingSAS) *
              static_cast<uint32_t>(popcount64(info.controller_phy_map));
    } else {
        constexpr uint16_t kWalkEnd = 0xFFFF;
        for (uint16_t pd = OV_EnumerateControllerAllPhysicalDevices(cda, kWalkEnd); pd != kWalkEnd;
             pd = OV_EnumerateControllerAllPhysicalDevices(cda, pd))
            sum += device_speed(cda, pd, info, kind);
    }
    // A speed of 0 returns plain 0, while any other result has bit 0 set, so the two cannot be
    // confused.
    if (sum == 0) return 0;
    // Bits 16-31 hold the speed; a larger sum is held at their top.
    if (sum > 0xFFFF) sum = 0xFFFF;
    return (sum << 16) | 1;
}

// Returns the possible target counts as a set of bits. Each accepted count is 1, 2, 4 or 8 and so
// is its own bit. Eight phys with widths 1, 2 and 4 allowed give 8, 4 and 2 targets, together 14.
KV_API uint32_t OV_GetConnectorDirectAttachTargetCountSupport(PCDA cda, uint16_t connector_index) {
    if (!(OV_GetConnectorDiscoveryProtocolSupport(cda, connector_index) & (1u << kDirectAttachedCable))) return 0;
    const uint32_t n = OV_GetConnectorPhyCount(cda, connector_index);
    if (n == 0) return 0;
    const uint32_t w = _OV_GetConnectorAllowedLinkWidths(cda);
    uint32_t counts = 0;
    // The remainder test demands that the links use up all phys. Twelve phys divide by 4 evenly,
    // but 3 targets is not an accepted count, so nothing is added.
    if ((w & 0x4) && n % 4 == 0 && power_of_two_count(n / 4)) counts |= n / 4;
    if ((w & 0x2) && n % 2 == 0 && power_of_two_count(n / 2)) counts |= n / 2;
    if ((w & 0x1) && power_of_two_count(n)) counts |= n;
    return counts;
}

}  // extern "C"
