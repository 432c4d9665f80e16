// Controller data area: initialization, re-initialization, re-enumeration,
// un-initialization and the routines that free its heap parts.
#include <cstring>

#include "korvn_cda.h"
#include "kv_base.h"
#include "sysc_internal.h"

namespace {

// Family codes by PCI identity, first match wins.
struct FamilyById {
    uint16_t vendor;
    uint16_t device;
    uint8_t family;
};
// Vendor and device must both match, since device 0x028D appears twice: it is family 4 under
// vendor 0x103C and family 6 under 0x9005.
constexpr FamilyById kFamilies[] = {
    {0x103C, 0x028D, 4},
    {0x9005, 0x0290, 5},
    {0x9005, 0x028D, 6},
    {0x9005, 0x028F, 7},
    {0x9005, 0x8260, CONTROLLER_FAMILY_PETRAL},
};
constexpr uint8_t kFamilyFeaturePages = 8;

// Fallback by the length of the identify structure, where each test relies on the earlier ones
// having failed: 290 gives 2, 292 gives 3 and 300 gives 4. Above 316 the controller parameters
// decide: a total length of 207 gives 5, 206 gives 4. That buffer must therefore be loaded before
// the call.
uint8_t family_by_length(const CONTROLLER_DATA_AREA* cda) {
    const uint32_t fixed = cda->identify_controller_buffer.dwFixedStructureLength;
    if (fixed <= 289) return 1;
    if (fixed <= 291) return 2;
    if (fixed == 292) return 3;
    if (fixed <= 316) return 4;
    return cda->sense_controller_parameters_buffer.dwTotalStructureLength > 206 ? 5 : 4;
}

// Goes from the most specific evidence to the least: the PCI identity, then feature page support,
// then structure lengths. A controller listed in kFamilies keeps its table value even if it
// supports feature pages.
uint8_t derive_family(PCDA cda) {
    const uint16_t vendor = cda->identify_controller_buffer.wPCIVendorID;
    const uint16_t device = cda->identify_controller_buffer.wPCIDeviceID;
    for (const auto& f : kFamilies)
        if (f.vendor == vendor && f.device == device) return f.family;
    if (OV_ControllerFeaturePagesSupported(cda)) return kFamilyFeaturePages;
    return family_by_length(cda);
}

}  // namespace

// The initialization core, shared by initialization, re-initialization and
// re-enumeration.
static uint32_t __OV_InitializeCDA(PCDA cda) {
    KV_ASSERT(OV_RequestIdentifyControllerBuffer(cda), "Controller ID Failed");
    // Asks again instead of relying on the assertion above, so the return code does not depend on
    // what KV_ASSERT does with its condition.
    if (!OV_RequestIdentifyControllerBuffer(cda)) return OV_CDA_IDENTIFY_FAILED;

    // The length is tested first, so a controller with too short an identify structure is not sent
    // the parameters command. Both failures give the caller the same code.
    if (cda->identify_controller_buffer.dwFixedStructureLength < kMinIdentifyFixedStructureLength ||
        !OV_RequestSenseControllerParametersBuffer(cda)) {
        KV_LOG(1, "Device not a supported controller\n");
        return OV_CDA_UNSUPPORTED_CONTROLLER;
    }

    // Needs the identify and controller parameters buffers, which is why it comes after both
    // checks.
    cda->controller_firmware_feature_version = derive_family(cda);
    // The result is dropped on purpose of order alone: a controller whose cache status cannot be
    // read still counts as ready.
    OV_RequestSenseCacheConfigStatusBuffer(cda);
    return OV_CDA_READY;
}

namespace {

// Controller-level reads of a re-enumeration, in their order.
using Loader = uint32_t (*)(PCDA);
constexpr Loader kReenumerationOrder[] = {
    OV_RequestIdentifyControllerBuffer,
    OV_RequestArrayConfigurationInformation,
    OV_RequestFeaturePages,
    OV_RequestSenseControllerParametersBuffer,
    OV_RequestSenseCacheConfigStatusBuffer,
    OV_RequestLUCacheRAMInfoBuffer,
    OV_RequestSenseSubsystemParametersBuffer,
    OV_RequestGetPowerModeBuffer,
    OV_RequestGetDefaultPowerModeBuffer,
    OV_RequestSurfaceStatusBuffer,
    OV_RequestEraseStatusBuffer,
    OV_RequestSenseMNPStatusBuffer,
    OV_RequestSenseExpansionAbilityBuffer,
    OV_RequestManufacturingData,
    OV_RequestRemoteVolumeRecords,
    OV_RequestOnlineFirmwareActivationStatus,
    OV_RequestEncryptionPasswordRecoveryQuestion,
    OV_RequestEncryptionServerName,
    OV_RequestEncryptionBootPasswordStatus,
    OV_RequestEncryptionKeyManagerStatus,
    OV_RequestEncryptionRoleAttributes,
    OV_RequestEncryptionKekCacheAttributes,
    OV_RequestEncryptionBootStatus,
    OV_RequestEncryptionIKekStatus,
    OV_RequestEncryptionFeatures,
    OV_RequestManagedSEDStatus,
    OV_RequestManagedSEDMasterKeyIdentifier,
    OV_RequestStorageEnclosureInfo,
};

// Per-logical-drive reads of a re-enumeration, in their order.
using DriveLoader = uint32_t (*)(PCDA, uint16_t);
constexpr DriveLoader kLogicalDriveOrder[] = {
    OV_RequestIdentifyLogicalDriveBuffer,    OV_RequestSenseConfigurationBuffer,
    OV_RequestSenseLogicalDriveStatusBuffer, OV_RequestSenseOriginalConfigurationBuffer,
    OV_RequestLUCacheStatisticsBuffer,       OV_RequestLUCacheSenseBuffer,
};

// Serves as both the start value and the end mark of the enumerators, so it cannot also be a drive
// number.
constexpr uint16_t kWalkStart = 0xFFFF;

}  // namespace

namespace kv {

void cda_note_change(CONTROLLER_DATA_AREA* cda, CDAChange change) {
    struct Row {
        CDAChange change;
        uint32_t word;
        uint32_t bits;
    };
    static constexpr Row kRows[] = {
        {CDAChange::kEncryptionConfigurationWritten, kCDAWordBuffers,
         kValidIdentifyController | kValidEncryptionPasswordRecovery | kValidEncryptionBootPasswordStatus |
             kValidEncryptionKeyManagerStatus | kValidEncryptionRoleAttributes},
        {CDAChange::kConnectorRateChanged, kCDAWordBuffers, kValidControllerParameters | kValidSubsystemParameters},
        {CDAChange::kPowerModeChanged, kCDAWordBuffers, kValidGetPowerMode},
        {CDAChange::kSurfaceStatusReset, kCDAWordBuffers, kValidSurfaceStatus},
        {CDAChange::kDriveEraseInfoRefreshed, kCDAWordBuffers, kValidEraseStatus},
        {CDAChange::kEnclosureFirmwareFlashed, kCDAWordBuffers, kValidStorageEnclosures},
        {CDAChange::kOnlineFirmwareActivationUpdated, kCDAWordBuffers, kValidOnlineFirmwareActivationStatus},
        {CDAChange::kControllerFirmwareFlashed, kCDAWordRecords, kValidArrayConfiguration},
    };
    // The loop does not stop at a match, so a change that touches two flag words can be given two
    // rows. A change without a row clears nothing.
    for (const auto& r : kRows)
        if (r.change == change) cda_clear_valid(cda, r.word, r.bits);
}

}  // namespace kv

extern "C" {

KV_API uint32_t OV_GetCDASize(void) { return kCDASize; }

KV_API SC_DEVICE_DESCRIPTOR* OV_GetControllerDeviceDescriptor(PCDA cda) {
    return kv::cda_ok(cda) ? cda->controller_descriptor : nullptr;
}

// For memory not yet in use: the area is overwritten without freeing what it may point to, and it
// must be at least OV_GetCDASize() bytes. An area already in use goes through OV_ReInitializeCDA
// instead.
KV_API uint32_t OV_InitializeCDA(PCDA cda, const SC_DEVICE_DESCRIPTOR* controller) {
    if (!cda || !controller) return OV_CDA_BAD_ARGUMENT;
    // Copied before the area is touched, so a failed copy leaves the caller's memory as it was.
    // The area owns the copy even if the core then fails; OV_UnInitializeCDA destroys it.
    SC_DEVICE_DESCRIPTOR* copy = SC_CopyDeviceDescriptor(controller);
    if (!copy) return OV_CDA_BAD_ARGUMENT;
    std::memset(static_cast<void*>(cda), 0, kCDASize);
    cda->signature = kCDASignature;
    cda->controller_descriptor = copy;
    return __OV_InitializeCDA(cda);
}

KV_API uint32_t OV_ReInitializeCDA(PCDA cda) {
    if (!kv::cda_ok(cda)) return OV_CDA_BAD_ARGUMENT;
    // Frees the cached records and clears the valid flags, but keeps the descriptor, which the
    // reads that follow still need, and any editable configuration.
    _OV_FreeCDABuffers(cda);
    return __OV_InitializeCDA(cda);
}

KV_API uint32_t OV_ReenumerateCDA(PCDA cda) {
    if (!kv::cda_ok(cda)) return OV_CDA_BAD_ARGUMENT;
    _OV_FreeCDABuffers(cda);
    const uint32_t ready = __OV_InitializeCDA(cda);
    if (ready != OV_CDA_READY) return ready;
    // The remote-volume records and the logical-drive descriptors both read the
    // logical report: one read serves the whole re-enumeration.
    const kv::LogicalReportHold hold(cda->controller_descriptor);

    // Results are ignored, so one unsupported or failed read does not stop those after it.
    for (Loader load : kReenumerationOrder) load(cda);
    for (uint16_t pd = OV_EnumerateControllerAllPhysicalDevices(cda, kWalkStart); pd != kWalkStart;
         pd = OV_EnumerateControllerAllPhysicalDevices(cda, pd))
        OV_RequestIdentifyPhysicalDriveBuffer(cda, pd);
    // Each step passes the last drive number to get the next, until kWalkStart comes back. All
    // loaders run for one drive before the walk moves on.
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, kWalkStart); ld != kWalkStart;
         ld = OV_EnumerateControllerLogicalDrives(cda, ld))
        for (DriveLoader load : kLogicalDriveOrder) load(cda, ld);
    OV_RequestPhysicalDriveDescriptors(cda);
    OV_RequestLogicalDriveDescriptors(cda);
    return OV_CDA_READY;
}

KV_API uint32_t OV_UnInitializeCDA(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    _OV_FreeCDABuffers(cda);
    // Done while the descriptor still exists, since that is destroyed last. The memory of the area
    // itself is not freed here.
    if (cda->editable_configuration) OV_DestroyEditableConfiguration(cda);
    SC_DestroyDeviceDescriptor(cda->controller_descriptor);
    cda->controller_descriptor = nullptr;
    return 1;
}

KV_API void _OV_FreeCDAPhysicalDriveBuffers(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    for (auto& pd : cda->pd_record_list) {
        SC_DestroyDeviceDescriptor(pd.descriptor);
        // Nulled at once, so a second call cannot destroy the same descriptor again.
        pd.descriptor = nullptr;
    }
}

KV_API void _OV_FreeCDALogicalDriveBuffers(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    for (auto& ld : cda->ld_record_list) {
        SC_DestroyDeviceDescriptor(ld.descriptor);
        ld.descriptor = nullptr;
    }
}

KV_API void _OV_FreeStorageEnclosureUBMInfo(void* ubm_info) {
    auto* block = static_cast<CDA_STORAGE_ENCLOSURE_UBM_INFO*>(ubm_info);
    if (!block) return;
    // Taken by reference, so that the null is written into the block and not into a copy of the
    // pointer.
    for (auto*& entry : block->entries) {
        if (entry) KV_FREE(entry);
        entry = nullptr;
    }
    KV_FREE(block);
}

KV_API void _OV_FreeCDABuffers(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    // Descriptors and the heap parts of a record go before its memset, which wipes the pointers to
    // them; the other way round they would leak. The same order holds for logical drives and
    // enclosures below.
    _OV_FreeCDAPhysicalDriveBuffers(cda);
    for (auto& pd : cda->pd_record_list) {
        KV_FREE(pd.extra_lun_info);
        KV_FREE(pd.phy_to_phy_map);
        std::memset(static_cast<void*>(&pd), 0, sizeof pd);
    }
    _OV_FreeCDALogicalDriveBuffers(cda);
    std::memset(static_cast<void*>(cda->ld_record_list), 0, sizeof cda->ld_record_list);
    for (auto& se : cda->se_record_list) {
        _OV_FreeStorageEnclosureUBMInfo(se.ubm_info);
        std::memset(static_cast<void*>(&se), 0, sizeof se);
    }
    std::memset(static_cast<void*>(cda->array_record_list), 0, sizeof cda->array_record_list);
    // With every valid flag cleared, later requests no longer count the old contents as held,
    // although the buffers in the area are not wiped here.
    std::memset(cda->cda_valid_flags, 0, sizeof cda->cda_valid_flags);
}

KV_API uint32_t _OV_InvalidatePDRecordIDPDBuffer(PCDA cda, uint32_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (pd >= kMaxPhysicalDrivesSupported) {
        KV_LOG(1, "Error: PD number out of range\n");
        return 0;
    }
    // Clears one flag and leaves the rest of the record, including its descriptor, in place. The
    // complement is computed as an int, hence the cast back to the 16 bits of the mask.
    cda->pd_record_list[pd].flags &= static_cast<uint16_t>(~kPDRecordIdentifyValid);
    return 1;
}

}  // extern "C"
