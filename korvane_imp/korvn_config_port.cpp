// Connector settings written at once: the highest SAS PHY and PCIe rates, the
// connector modes, and the discovery configuration edited in a host copy.
#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using kv::kWalkEnd;

bool firmware_activation(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }

// Takes the connector's index, its position among the controller's connectors. The controller's
// parameter arrays go by connector_number, which info supplies; the two must not be interchanged.
bool connector_info(PCDA cda, uint16_t index, CONNECTOR_INFO& info) {
    return OV_GetControllerConnectorInfo(cda, index, &info) != 0;
}

// Calls f(pd) for every drive of the controller on the connector.
template <class F>
void for_drives_on(PCDA cda, uint16_t connector_index, F f) {
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, kWalkEnd); pd != kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd))
        if (OV_GetConnectorIndexOfPhysicalDrive(cda, pd) == connector_index) f(pd);
}

// ---- Rates
enum : uint8_t { kPhyRateDefault = 0, kPhyRate6G = 10, kPhyRate6To24First = 10, kPhyRate24G = 12 };
// PCIe codes have a range of their own, 3 to 5, apart from the PHY codes 10 to 12. In both, 0 asks
// for the default.
enum : uint8_t { kPCIeRateDefault = 0, kPCIeGen3 = 3, kPCIeGen5 = 5 };

// The PCIe support word's half for the connector's kind: low byte the default
// rate code, bits 11-13 allow codes 3-5.
uint32_t pcie_half(PCDA cda, const CONNECTOR_INFO& info) {
    const uint64_t word = OV_ControllerSupportsPCIeRates(cda);
    // External connectors use the upper 32 bits and internal ones the lower 32.
    return static_cast<uint32_t>(info.external ? word >> 32 : word);
}
// A half of 0x3804 has bits 11, 12 and 13 set, so codes 3, 4 and 5 are allowed, and its low byte
// makes 4 the default. Callers must have bounded the rate, or the shift could pass the word's
// width.
bool pcie_rate_allowed(uint32_t half, uint8_t rate) { return (half >> (8 + rate)) & 1; }

enum class RateField { kPhy, kPCIe };

// Writes the rate into the connector's byte of its field. The cached
// parameters are dropped whatever the write gave, and a PHY rate makes the
// drives on the connector read their identify data again.
bool write_rate(PCDA cda, uint16_t connector_index, uint8_t rate, RateField field) {
    CONNECTOR_INFO info;
    if (!connector_info(cda, connector_index, info)) return false;
    // From here on the connector's number is used, not the index the caller gave.
    const uint8_t number = info.connector_number;
    // The fields hold one byte per connector number below 16.
    if (field == RateField::kPhy) {
        KV_ASSERT_TEXT(number < kMaxConnectorNumbers,
                       "connector_number < sizeof(update_buffer->bConnectorMaxPhyRate)/"
                       "sizeof(update_buffer->bConnectorMaxPhyRate[0])",
                       "Connector number %u for port %u out-of-range", number, connector_index);
    } else {
        KV_ASSERT_TEXT(number < kMaxConnectorNumbers,
                       "connector_number < sizeof(update_buffer->bConnectorMaxPCIeRate)/"
                       "sizeof(update_buffer->bConnectorMaxPCIeRate[0])",
                       "Connector number %u for port %u out-of-range", number, connector_index);
    }
    // Keeps the store below inside the 16-byte field whatever the assertion does when it fails.
    if (number >= kMaxConnectorNumbers) return false;
    // The default is turned into the actual code for PCIe: with a low byte of 4, a request for 0
    // writes 4. A PHY default is written as 0.
    if (field == RateField::kPCIe && rate == kPCIeRateDefault) rate = static_cast<uint8_t>(pcie_half(cda, info));

    auto* update_buffer = static_cast<CONTROLLER_PARAMETERS*>(OV_GetControllerParametersBufferForUpdate(cda));
    KV_ASSERT_TEXT(update_buffer, "update_buffer != ((void *)0)", "Failed to get sense ctrl params for update");
    if (!update_buffer) return false;
    if (field == RateField::kPhy)
        update_buffer->bConnectorMaxPhyRate[number] = rate;
    else
        update_buffer->bConnectorMaxPCIeRate[number] = rate;
    // The buffer is handed on here and not touched again. The other connectors' bytes go back as
    // they were fetched.
    const bool written = OV_UpdateControllerParameters(cda, update_buffer) != 0;

    kv::cda_clear_valid(cda, kCDAWordBuffers, kValidControllerParameters | kValidSubsystemParameters);
    if (field == RateField::kPhy)
        for_drives_on(cda, connector_index,
                      [&](uint16_t pd) { cda->pd_record_list[pd].flags &= static_cast<uint16_t>(~kPDRecordIdentifyValid); });
    return written;
}

// Answers of the two rate checks.
enum RateCode : uint32_t {
    // These three values mean the same in both rate checks. The numbers between and after them
    // differ: 4 is a rate not offered for PHY but an invalid code for PCIe.
    kRateNoController = 0,
    kRateAllowed = 1,
    kRateFirmwareActivation = 6,
};
enum PhyRateCode : uint32_t {
    kPhyRateUnsupported = 2,
    kPhyRateInvalid = 3,
    kPhyRateNotOffered = 4,
    kPhyRateUnchanged = 5,
};
enum PCIeRateCode : uint32_t {
    kPCIeRateUnsupported = 2,
    kPCIeRateNotForKind = 3,
    kPCIeRateInvalid = 4,
    kPCIeRateUnchanged = 5,
    kPCIeRateNoInfo = 7,
};

// What the rate checks look at: the support word and the connector's
// information are read after the rows of the controller's state.
struct RateAsk {
    PCDA cda;
    uint16_t index;
    uint8_t rate;
    uint32_t support = 0;  // the PHY rate support word, or the PCIe half of the connector's kind
    // Stays false when the information could not be read, and for PHY also when the support word
    // is 0 and the read is not tried.
    bool info_read = false;
    CONNECTOR_INFO info{};
};
bool no_controller(const RateAsk& a) { return !kv::cda_ok(a.cda); }
bool activating(const RateAsk& a) { return firmware_activation(a.cda); }
bool default_rate(const RateAsk& a) { return a.rate == kPhyRateDefault; }
// Kept apart from the rate rows because the support word and connector information may be fetched
// only after these have passed.
const kv::Rule<RateAsk> kPhyStateRules[] = {
    {.holds = no_controller, .code = kRateNoController},
    {.holds = activating, .code = kRateFirmwareActivation},
};
// The range row comes before the support row, so the shift there is by 10, 11 or 12 at most. The
// first row covers both a controller without PHY rates and a connector that cannot be read.
const kv::Rule<RateAsk> kPhyRateRules[] = {
    {.holds = [](const RateAsk& a) { return !a.info_read; }, .code = kPhyRateUnsupported},
    {.holds =
         [](const RateAsk& a) { return !default_rate(a) && (a.rate < kPhyRate6To24First || a.rate > kPhyRate24G); },
     .code = kPhyRateInvalid},
    {.holds = [](const RateAsk& a) { return !default_rate(a) && !((a.support >> a.rate) & 1); },
     .code = kPhyRateNotOffered},
    {.holds = [](const RateAsk& a) { return a.info.highest_phy_rate == a.rate; }, .code = kPhyRateUnchanged},
};
// An invalid code is reported ahead of a running firmware activation, so it gives 4 even during
// one.
const kv::Rule<RateAsk> kPCIeStateRules[] = {
    {.holds = no_controller, .code = kRateNoController},
    {.holds = [](const RateAsk& a) { return OV_ControllerSupportsPCIeRates(a.cda) == 0; },
     .code = kPCIeRateUnsupported},
    {.holds = [](const RateAsk& a) { return a.rate != kPCIeRateDefault && (a.rate < kPCIeGen3 || a.rate > kPCIeGen5); },
     .code = kPCIeRateInvalid},
    {.holds = activating, .code = kRateFirmwareActivation},
};
// The cast keeps the low byte of the half, where the default code sits.
uint8_t kind_default(const RateAsk& a) { return static_cast<uint8_t>(a.support); }
const kv::Rule<RateAsk> kPCIeRateRules[] = {
    {.holds = [](const RateAsk& a) { return !a.info_read; }, .code = kPCIeRateNoInfo},
    {.holds =
         [](const RateAsk& a) {
             // A request for the default needs a default code in the half, while an explicit code
             // needs its own allow bit.
             return a.rate == kPCIeRateDefault ? kind_default(a) == 0 : !pcie_rate_allowed(a.support, a.rate);
         },
     .code = kPCIeRateNotForKind},
    {.holds =
         [](const RateAsk& a) {
             // A default request is also unchanged when the connector already has the default's
             // code. With a default of 4 and a present rate of 4, asking for 0 would only write 4
             // again.
             return a.info.highest_pcie_rate == a.rate ||
                    (a.rate == kPCIeRateDefault && a.info.highest_pcie_rate == kind_default(a));
         },
     .code = kPCIeRateUnchanged},
};

// ---- Modes
enum ModeCode : uint32_t {
    // Answers of the mode check. Permission is 1, and 0 means there is no usable controller.
    kModeNoController = 0,
    kModeAllowed = 1,
    kModeUnavailable = 2,
    kModeNotOnConnector = 3,
    kModeAlreadyPending = 4,
    kModeDrivesInUse = 5,
    kModeLastRAIDConnector = 6,
    kModeBadList = 7,
    kModeDuplicate = 8,
    kModeBadIndex = 9,
    kModeSplitPaths = 10,
    kModeUnknownPaths = 11,
    kModeFirmwareActivation = 12,
};
// Doubles as the mark for a connector whose proposed mode has not been filled in yet.
constexpr uint8_t kUnchanged = OV_CONNECTOR_MODE_UNKNOWN;
constexpr uint32_t kMaxConnectors = 16;
// Marks an unused entry among a device's four connector paths.
constexpr uint8_t kNoPath = 0xFF;

// Any mode other than RAID and HBA is answered as mixed, so the caller must have refused values
// above OV_CONNECTOR_MODE_MIXED.
uint32_t supports(const CONNECTOR_INFO& info, uint8_t mode) {
    switch (mode) {
    case OV_CONNECTOR_MODE_RAID:
        return info.raid_mode_supported;
    case OV_CONNECTOR_MODE_HBA:
        return info.hba_mode_supported;
    default:
        return info.mixed_mode_supported;
    }
}

// Usages a drive may have on a connector that becomes HBA: unassigned, or one
// of the controller's own pass-through usages.
bool free_for_hba(uint32_t usage) {
    return usage == kv::kUsageAvailable || usage == kv::kUsageHBA || usage == kv::kUsageWillBeHBA ||
           usage == kv::kUsageNotSupported;
}

}  // namespace

extern "C" {

// The modes the connectors would have: the new mode for the listed ones, the
// pending mode for the others, 3 where it cannot be read.
static void __OV_GetProposedConnectorChanges(PCDA cda, uint8_t mode, const uint16_t* connector_indexes,
                                             uint8_t count, uint8_t (&proposed)[kMaxConnectors]) {
    std::memset(proposed, kUnchanged, sizeof proposed);
    const uint16_t port_count = OV_GetControllerTotalConnectorCount(cda);
    // The listed connectors are filled first; the loop after this one touches only those still
    // marked unchanged, so it cannot overwrite a requested mode.
    for (uint8_t port_index = 0; port_index < count; ++port_index) {
        KV_ASSERT_TEXT(connector_indexes[port_index] < port_count, "connector_indexes[port_index] < port_count",
                       "Invalid port index %u in parameter", connector_indexes[port_index]);
        // Both bounds matter: the index must belong to a connector of the controller and fit the
        // 16 entries of proposed.
        if (connector_indexes[port_index] < port_count && connector_indexes[port_index] < kMaxConnectors)
            proposed[connector_indexes[port_index]] = mode;
    }
    // Connectors from index 16 on have no entry and take no part in the checks that use proposed.
    for (uint16_t index = 0; index < port_count && index < kMaxConnectors; ++index) {
        CONNECTOR_INFO info;
        if (proposed[index] == kUnchanged && connector_info(cda, index, info)) proposed[index] = info.pending_mode;
    }
}

// Works in two stages: the controller's state first, then the support word and connector
// information, which the rate rows need.
KV_API uint32_t OV_CanSetConnectorMaxPhyRate(PCDA cda, uint16_t connector_index, uint8_t rate) {
    RateAsk a{.cda = cda, .index = connector_index, .rate = rate};
    if (const uint32_t code = kv::first_code(kPhyStateRules, a, kRateAllowed); code != kRateAllowed) return code;
    a.support = OV_ControllerSupportsPhyRates(cda);
    // With a support word of 0 the connector is not read, and the first rate row answers
    // kPhyRateUnsupported.
    a.info_read = a.support != 0 && connector_info(cda, connector_index, a.info);
    return kv::first_code(kPhyRateRules, a, kRateAllowed);
}

// Returns 1 when written and 0 when refused or failed, the reverse of the PCIe setter.
KV_API uint32_t OV_SetConnectorMaxPhyRate(PCDA cda, uint16_t connector_index, uint8_t rate) {
    if (OV_CanSetConnectorMaxPhyRate(cda, connector_index, rate) != kRateAllowed) return 0;
    return write_rate(cda, connector_index, rate, RateField::kPhy) ? 1 : 0;
}

KV_API uint32_t OV_CanSetConnectorMaxPCIeRate(PCDA cda, uint16_t connector_index, uint8_t rate) {
    RateAsk a{.cda = cda, .index = connector_index, .rate = rate};
    if (const uint32_t code = kv::first_code(kPCIeStateRules, a, kRateAllowed); code != kRateAllowed) return code;
    a.info_read = connector_info(cda, connector_index, a.info);
    // The half depends on whether the connector is external, so it can be chosen only once the
    // information is read. Otherwise support stays 0 and the first row answers.
    if (a.info_read) a.support = pcie_half(cda, a.info);
    return kv::first_code(kPCIeRateRules, a, kRateAllowed);
}

// 0 when written, 1 otherwise.
KV_API uint32_t OV_SetConnectorMaxPCIeRate(PCDA cda, uint16_t connector_index, uint8_t rate) {
    if (OV_CanSetConnectorMaxPCIeRate(cda, connector_index, rate) != kRateAllowed) return 1;
    return write_rate(cda, connector_index, rate, RateField::kPCIe) ? 0 : 1;
}

// The list is judged as a whole: one connector that fails refuses the request for all of them.
// Tests run from the arguments, through each listed connector, to the state all connectors would
// have together.
KV_API uint32_t OV_CanSetConnectorMode(PCDA cda, uint8_t mode, const uint16_t* connector_indexes, uint8_t count) {
    if (!kv::cda_ok(cda)) return kModeNoController;
    if (firmware_activation(cda)) return kModeFirmwareActivation;
    if (!OV_RequestIdentifyControllerBuffer(cda)) return kModeUnavailable;
    if (mode > OV_CONNECTOR_MODE_MIXED) return kModeNotOnConnector;
    const uint16_t port_count = OV_GetControllerTotalConnectorCount(cda);
    // More entries than connectors would have to contain a repeat or a bad index, so the count is
    // refused at once.
    if (!connector_indexes || count == 0 || count > port_count) return kModeBadList;
    for (uint8_t i = 0; i < count; ++i) {
        if (connector_indexes[i] >= port_count) return kModeBadIndex;
        // Each entry is compared with those before it. For 2, 5, 2 the third entry meets the first
        // and gives kModeDuplicate.
        for (uint8_t j = 0; j < i; ++j)
            if (connector_indexes[j] == connector_indexes[i]) return kModeDuplicate;
    }
    if (!kv::connector_modes_per_connector(cda)) return kModeUnavailable;

    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t index = connector_indexes[i];
        CONNECTOR_INFO info;
        if (!connector_info(cda, index, info)) return kModeUnavailable;
        if (!supports(info, mode)) return kModeNotOnConnector;
        // One listed connector already waiting for this mode refuses the whole list, so callers
        // should leave such connectors out.
        if (info.pending_mode == mode) return kModeAlreadyPending;
        // Drive usage matters only for a real move to HBA. A connector already in HBA with another
        // mode pending just goes back to what it has, so its drives are not looked at.
        if (info.current_mode == mode || mode != OV_CONNECTOR_MODE_HBA) continue;
        bool in_use = false;
        // The walk cannot be stopped from inside, so the result is gathered over all drives on the
        // connector and tested afterwards.
        for_drives_on(cda, index, [&](uint16_t pd) { in_use |= !free_for_hba(OV_GetPhysicalDriveUsageInfo(cda, pd)); });
        if (in_use) return kModeDrivesInUse;
    }

    uint8_t proposed[kMaxConnectors];
    // The remaining tests look at the combined result, since a list may be acceptable connector by
    // connector and still leave a bad arrangement.
    __OV_GetProposedConnectorChanges(cda, mode, connector_indexes, count, proposed);
    if (mode == OV_CONNECTOR_MODE_HBA) {
        bool raid_left = false;
        for (uint16_t index = 0; index < port_count && index < kMaxConnectors; ++index)
            raid_left |= proposed[index] == OV_CONNECTOR_MODE_RAID || proposed[index] == OV_CONNECTOR_MODE_MIXED;
        // Where encryption is configured, at least one connector must stay RAID or mixed. One
        // whose mode could not be read does not count as either.
        if (!raid_left && (OV_GetControllerEncryptionStatus(cda) & kv::kEncStatusConfigured))
            return kModeLastRAIDConnector;
    }

    // A device reached through several connectors keeps one mode on all of them.
    for (uint16_t pd = OV_EnumerateControllerAllPhysicalDevices(cda, kWalkEnd); pd != kWalkEnd;
         pd = OV_EnumerateControllerAllPhysicalDevices(cda, pd)) {
        const uint32_t type = OV_PhysicalDeviceType(cda, pd);
        if (type > 2) continue;
        const bool readable = OV_RequestIdentifyPhysicalDriveBuffer(cda, pd) != 0;
        // Only the address is taken here. The bytes are looked at after readable has been tested.
        const uint8_t* paths = cda->pd_record_list[pd].identify_physical_drive_buffer.bConnectorInfo;
        // For a type 0 device with a nonzero severity, missing path data is a reason to refuse:
        // without it a split between connectors could go unseen. Other unreadable devices are
        // skipped further down.
        if (type == 0 && kv::pd_severity(OV_GetPhysicalDriveStatusInfo(cda, pd))) {
            const bool no_path = readable && paths[0] == kNoPath && paths[1] == kNoPath && paths[2] == kNoPath &&
                                 paths[3] == kNoPath;
            if (!readable || no_path) return kModeUnknownPaths;
        }
        if (!readable) continue;
        // -1 means no usable path has been met yet. It lies outside the range of the stored modes,
        // so it cannot be taken for one.
        int first = -1;
        for (uint32_t p = 0; p < 4; ++p) {
            if (paths[p] == kNoPath) continue;
            // Paths hold connector numbers while proposed goes by index, hence the conversion.
            const uint16_t index = _OV_GetConnectorIndexFromNumber(cda, paths[p]);
            if (index == kInvalidConnectorIndex || index >= kMaxConnectors) continue;
            // The first usable path sets the mode the others must match. A device on connectors 0
            // and 1 is refused when 0 is to become HBA and 1 stays RAID, and accepted when both
            // are listed.
            if (first < 0)
                first = proposed[index];
            else if (proposed[index] != first)
                return kModeSplitPaths;
        }
    }
    return kModeAllowed;
}

// Returns 1 only if the modes were written and, for RAID, every boot volume clear succeeded.
KV_API uint32_t OV_DoSetConnectorMode(PCDA cda, uint8_t mode, const uint16_t* connector_indexes, uint8_t count) {
    if (OV_CanSetConnectorMode(cda, mode, connector_indexes, count) != kModeAllowed) return 0;
    auto* update_buffer = static_cast<CONTROLLER_PARAMETERS*>(OV_GetControllerParametersBufferForUpdate(cda));
    KV_ASSERT_TEXT(update_buffer, "update_buffer != ((void *)0)", "Failed to get sense ctrl params for update");
    if (!update_buffer) return 0;
    // Records whether at least one connector's byte was changed, so that a buffer with no change
    // is not written.
    bool set = false;
    for (uint8_t i = 0; i < count; ++i) {
        CONNECTOR_INFO info;
        if (!connector_info(cda, connector_indexes[i], info)) continue;
        const uint8_t connector_number = info.connector_number;
        KV_ASSERT_TEXT(connector_number < kMaxConnectorNumbers,
                       "connector_number < sizeof(update_buffer->bConnectorMode)/"
                       "sizeof(update_buffer->bConnectorMode[0])",
                       "Connector number %u for port %u out-of-range", connector_number, connector_indexes[i]);
        // Skips the connector instead of storing past the end of bConnectorMode.
        if (connector_number >= kMaxConnectorNumbers) continue;
        update_buffer->bConnectorMode[connector_number] = mode;
        set = true;
    }
    if (!set) {
        // The buffer was not handed to the update call, so it has to be freed here.
        KV_FREE(update_buffer);
        return 0;
    }
    if (!OV_UpdateControllerParameters(cda, update_buffer)) return 0;

    // A drive on a connector that leaves pass-through cannot stay a boot volume.
    bool cleared = true;
    // Every drive is tried even after one clear has failed, because the result is combined without
    // cutting the walk short. Such a failure makes the function return 0 although the modes are
    // already written.
    if (mode == OV_CONNECTOR_MODE_RAID)
        for (uint8_t i = 0; i < count; ++i)
            for_drives_on(cda, connector_indexes[i], [&](uint16_t pd) { cleared &= _OV_ClearBootVolume(cda, 1, pd) != 0; });
    // Comes after the boot volume step, which still walks the drives through the present cached
    // data.
    OV_ReInitializeCDA(cda);
    return cleared ? 1 : 0;
}

// Passes the address of its own parameter as a list of one, which stays valid for the length of
// the call.
KV_API uint32_t OV_CanChangeConnectorMode(PCDA cda, uint16_t connector_index, uint8_t mode) {
    return OV_CanSetConnectorMode(cda, mode, &connector_index, 1);
}
KV_API uint32_t OV_DoChangeConnectorMode(PCDA cda, uint16_t connector_index, uint8_t mode) {
    return OV_DoSetConnectorMode(cda, mode, &connector_index, 1);
}

}  // extern "C"

// ---- Discovery configuration, edited in a copy the host owns.
namespace {

// One block with the buffer inside it, so a single free releases everything. The cda is borrowed
// and must outlive the copy.
struct DiscoveryConfigurationForUpdate {
    CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER buffer;
    PCDA cda;
};

bool editing_supported(PCDA cda) {
    return kv::cda_ok(cda) && (OV_GetControllerConnectorDiscoveryConfigurationSupport(cda) & kv::kDiscoveryEditable);
}

// The connector's number when it indexes the 16 entries, else 255.
uint8_t entry_number(PCDA cda, uint16_t connector_index) {
    // Lets the reset and edit functions treat a bad controller and an unusable number through the
    // one value 255.
    if (!kv::cda_ok(cda)) return kInvalidConnectorNumber;
    const uint8_t number = _OV_GetConnectorNumberFromIndex(cda, connector_index);
    return number < kMaxConnectorNumbers ? number : kInvalidConnectorNumber;
}

// Callers hold the copy as an untyped pointer. It must be null or come from
// OV_GetConnectorDiscoveryConfigurationInfoForUpdate, since the cast cannot tell.
DiscoveryConfigurationForUpdate* record(void* info) { return static_cast<DiscoveryConfigurationForUpdate*>(info); }

enum : uint8_t {
    kProtocolAutodetect = 0,
    kProtocolUBMSASFallback = 1,
    kProtocolSGPIO = 2,
    kProtocolVPP = 6,
    kProtocolDirectAttached = 7,
    kFoundProtocol10 = 10,
};
// kFoundProtocol10 is missing here on purpose of the rules: it is compared only with what a
// connector found and cannot be requested.
bool settable_protocol(uint8_t p) {
    return p == kProtocolAutodetect || p == kProtocolUBMSASFallback || p == kProtocolSGPIO || p == kProtocolVPP ||
           p == kProtocolDirectAttached;
}
bool target_count_value(uint8_t n) { return n == 1 || n == 2 || n == 4 || n == 8; }

// Targets are the connector's PHYs divided by the link width: 8 PHYs at width 4 make 2. A width of
// 0 gives 0, which equals none of the accepted counts.
uint32_t present_target_count(PCDA cda, uint16_t connector_index, const CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY& e) {
    return e.bLinkWidth ? OV_GetConnectorPhyCount(cda, connector_index) / e.bLinkWidth : 0;
}

// What the discovery checks look at: the copy, the wanted value, and the
// connector's entry number, read after the copy's rows.
struct DiscoveryAsk {
    const DiscoveryConfigurationForUpdate* r;
    uint16_t index;
    uint8_t value;  // the protocol or the target count
    uint8_t number = kInvalidConnectorNumber;
    // Valid only while number is below 16; with 255 it would index past the entries. The no_entry
    // row guards this by standing first in both entry tables.
    const CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY& entry() const { return r->buffer.entries[number]; }
    bool found(uint8_t p) const { return entry().bFoundProtocol == p; }
};
bool no_entry(const DiscoveryAsk& a) { return a.number == kInvalidConnectorNumber; }

enum ProtocolCode : uint32_t {
    kProtocolAllowed = 0,
    kProtocolNoCopy = 1,
    kProtocolNotSettable = 2,
    kProtocolNotEditable = 3,
    kProtocolNoEntry = 4,
    kProtocolNotOffered = 5,
    kProtocolUnchanged = 6,
    kProtocolFoundOther = 7,  // the connector found VPP or direct attachment
    kProtocolFound10 = 8,
    kProtocolNoLinkWidth = 9,
};
// The null row must lead, as the last row reads the controller from the copy. These rows run
// before the entry number is looked up, which needs the copy too.
const kv::Rule<DiscoveryAsk> kProtocolCopyRules[] = {
    {.holds = [](const DiscoveryAsk& a) { return !a.r; }, .code = kProtocolNoCopy},
    {.holds = [](const DiscoveryAsk& a) { return !settable_protocol(a.value); }, .code = kProtocolNotSettable},
    {.holds = [](const DiscoveryAsk& a) { return !editing_supported(a.r->cda); }, .code = kProtocolNotEditable},
};
// The support shift is by 7 at most, because the copy rows have already refused other values.
// Direct attachment also needs a link width, so the target count has to be set first on an entry
// whose width is 0.
const kv::Rule<DiscoveryAsk> kProtocolEntryRules[] = {
    {.holds = no_entry, .code = kProtocolNoEntry},
    {.holds =
         [](const DiscoveryAsk& a) {
             return !((OV_GetConnectorDiscoveryProtocolSupport(a.r->cda, a.index) >> a.value) & 1);
         },
     .code = kProtocolNotOffered},
    {.holds = [](const DiscoveryAsk& a) { return a.entry().bDiscoveryProtocol == a.value; },
     .code = kProtocolUnchanged},
    {.holds =
         [](const DiscoveryAsk& a) {
             return (a.value == kProtocolSGPIO || a.value == kProtocolDirectAttached) &&
                    (a.found(kProtocolVPP) || a.found(kProtocolDirectAttached));
         },
     .code = kProtocolFoundOther},
    {.holds = [](const DiscoveryAsk& a) { return a.value == kProtocolSGPIO && a.found(kFoundProtocol10); },
     .code = kProtocolFound10},
    {.holds = [](const DiscoveryAsk& a) { return a.value == kProtocolDirectAttached && a.entry().bLinkWidth == 0; },
     .code = kProtocolNoLinkWidth},
};

enum TargetCountCode : uint32_t {
    kTargetsAllowed = 0,
    kTargetsNoEntry = 1,
    kTargetsNotOffered = 2,
    kTargetsUnchanged = 3,
    kTargetsNoCopy = 4,
};
const kv::Rule<DiscoveryAsk> kTargetCountRules[] = {
    {.holds = no_entry, .code = kTargetsNoEntry},
    {.holds =
         [](const DiscoveryAsk& a) {
             // The accepted counts 1, 2, 4 and 8 are single bits, so the count itself serves as
             // the mask: a support value of 6 offers 2 and 4 targets but not 1 or 8.
             return !target_count_value(a.value) ||
                    !(OV_GetConnectorDirectAttachTargetCountSupport(a.r->cda, a.index) & a.value);
         },
     .code = kTargetsNotOffered},
    {.holds = [](const DiscoveryAsk& a) { return present_target_count(a.r->cda, a.index, a.entry()) == a.value; },
     .code = kTargetsUnchanged},
};

}  // namespace

extern "C" {

// On kGot the caller owns the copy and frees it with the matching Destroy function. On failure the
// output is null, provided its pointer was not.
KV_API uint32_t OV_GetConnectorDiscoveryConfigurationInfoForUpdate(PCDA cda, void** info) {
    enum : uint32_t { kGot = 0, kUnsupported = 1, kNoMemory = 2, kUnreadable = 3, kNullOutput = 4 };
    if (!info) return kNullOutput;
    *info = nullptr;
    if (!kv::cda_ok(cda)) return kUnreadable;
    if (!editing_supported(cda)) return kUnsupported;
    if (!OV_RequestConnectorPendingDiscoveryConfigurationBuffer(cda)) return kUnreadable;
    kv::OvPtr<DiscoveryConfigurationForUpdate> copy = kv::make_zeroed<DiscoveryConfigurationForUpdate>();
    if (!copy) return kNoMemory;
    // Edits touch this copy only. The cached pending configuration stays as read, and nothing
    // reaches the controller before the update call.
    std::memcpy(&copy->buffer, &cda->connector_pending_discovery_configuration_buffer, sizeof copy->buffer);
    copy->cda = cda;
    *info = copy.release();
    return kGot;
}

KV_API uint32_t OV_CanChangeConnectorDiscoveryProtocol(void* info, uint16_t connector_index, uint8_t protocol) {
    DiscoveryAsk a{.r = record(info), .index = connector_index, .value = protocol};
    if (const uint32_t code = kv::first_code(kProtocolCopyRules, a, kProtocolAllowed); code != kProtocolAllowed)
        return code;
    // A failed lookup gives 255, which the first entry row turns into kProtocolNoEntry before the
    // entry is read.
    a.number = entry_number(a.r->cda, connector_index);
    return kv::first_code(kProtocolEntryRules, a, kProtocolAllowed);
}

KV_API uint32_t OV_DoChangeConnectorDiscoveryProtocol(void* info, uint16_t connector_index, uint8_t protocol) {
    if (OV_CanChangeConnectorDiscoveryProtocol(info, connector_index, protocol) != kProtocolAllowed) return 0;
    DiscoveryConfigurationForUpdate* r = record(info);
    // The check has just found a usable number for this connector, so the index is below 16.
    CONNECTOR_DISCOVERY_CONFIGURATION_ENTRY& e = r->buffer.entries[entry_number(r->cda, connector_index)];
    e.bDiscoveryProtocol = protocol;
    // The width belongs to direct attachment only. Going back to that protocol later needs the
    // target count set again, as a width of 0 is refused.
    if (protocol != kProtocolDirectAttached) e.bLinkWidth = 0;
    return 1;
}

// Does not ask which protocol is chosen, so the count can be set before the change to direct
// attachment that requires it.
KV_API uint32_t OV_CanChangeConnectorDirectAttachTargetCount(void* info, uint16_t connector_index, uint8_t count) {
    DiscoveryAsk a{.r = record(info), .index = connector_index, .value = count};
    if (!a.r) return kTargetsNoCopy;
    a.number = entry_number(a.r->cda, connector_index);
    return kv::first_code(kTargetCountRules, a, kTargetsAllowed);
}

KV_API uint32_t OV_DoChangeConnectorDirectAttachTargetCount(void* info, uint16_t connector_index, uint8_t count) {
    // The check refuses 0 as well; the test beside it keeps the division below from ever seeing a
    // zero count.
    if (OV_CanChangeConnectorDirectAttachTargetCount(info, connector_index, count) != kTargetsAllowed || count == 0)
        return 0;
    DiscoveryConfigurationForUpdate* r = record(info);
    const uint8_t number = entry_number(r->cda, connector_index);
    if (number == kInvalidConnectorNumber) return 0;
    // Stores the width that yields the wanted count: 8 PHYs for 2 targets give width 4, which
    // present_target_count turns back into 2.
    r->buffer.entries[number].bLinkWidth = static_cast<uint8_t>(OV_GetConnectorPhyCount(r->cda, connector_index) / count);
    return 1;
}

// The result is void, so a write that fails is said in the log.
KV_API void OV_UpdateConnectorDiscoveryConfigurationInfo(void* info) {
    // Writes the whole copy, not just the edited entries. The copy is not freed here, so the
    // caller still has to destroy it.
    const DiscoveryConfigurationForUpdate* r = record(info);
    if (!r || !OV_SetConnectorDiscoveryConfigurationBuffer(r->cda, &r->buffer))
        SC_DebugLog(1, 0, "Failed to write the pending connector discovery configuration\n");
}

// Edits that were not written are dropped with the copy.
KV_API void OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(void* info) { KV_FREE(info); }

// Writes to the controller at once, without a host copy from the caller. A copy taken earlier does
// not see the reset, and writing it later sends its own entry for this connector.
KV_API uint32_t OV_ResetConnectorDiscoveryConfiguration(PCDA cda, uint16_t connector_index) {
    enum : uint32_t { kWritten = 0, kUnsupported = 1, kNoNumber = 2, kFailed = 3 };
    if (!kv::cda_ok(cda)) return kFailed;
    if (!editing_supported(cda)) return kUnsupported;
    const uint8_t number = entry_number(cda, connector_index);
    if (number == kInvalidConnectorNumber) return kNoNumber;
    // Both are needed: the defaults supply this connector's entry and the pending configuration
    // supplies all the others.
    if (!OV_RequestConnectorDefaultDiscoveryConfigurationBuffer(cda) ||
        !OV_RequestConnectorPendingDiscoveryConfigurationBuffer(cda))
        return kFailed;
    // The connector counts are compared with the index, while the entries further down are
    // addressed by the connector's number.
    KV_ASSERT_TEXT(connector_index < cda->connector_pending_discovery_configuration_buffer.bConnectorCount,
                   "connector_index < cda->connector_pending_discovery_configuration_buffer.bConnectorCount",
                   "Connector index (%u) does not match pending discovery configuration buffer connector count (%u)",
                   connector_index, cda->connector_pending_discovery_configuration_buffer.bConnectorCount);
    KV_ASSERT_TEXT(connector_index < cda->connector_default_discovery_configuration_buffer.bConnectorCount,
                   "connector_index < cda->connector_default_discovery_configuration_buffer.bConnectorCount",
                   "Connector index (%u) does not match default discovery configuration buffer connector count (%u)",
                   connector_index, cda->connector_default_discovery_configuration_buffer.bConnectorCount);
    CONNECTOR_DISCOVERY_CONFIGURATION_BUFFER copy;
    std::memcpy(&copy, &cda->connector_pending_discovery_configuration_buffer, sizeof copy);
    // Replaces a single entry, so changes pending on other connectors are written back as they
    // are. Working on a local copy keeps the cached buffer unchanged if the write fails.
    copy.entries[number] = cda->connector_default_discovery_configuration_buffer.entries[number];
    return OV_SetConnectorDiscoveryConfigurationBuffer(cda, &copy) ? kWritten : kFailed;
}

}  // extern "C"
