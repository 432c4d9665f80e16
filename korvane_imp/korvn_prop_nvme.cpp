// NVMe drives: their two health log pages, form factor, PCIe location, and the
// platform's NVMe drives matched to the controller's drive numbers.
#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_utils.h"
#include "korvn_words.h"

namespace {

using Smart = PHYSICAL_DRIVE_NVME_SMART_DATA;
using Reply = SENSE_NVME_SMART_DATA;

// Informational conditions that still refuse the health read.
constexpr uint32_t kRefusedAtSeverity1 =
    kv::kPDStatusNotSupportedForConfig | kv::kPDStatusErasing | kv::kPDStatusReplaced | kv::kPDStatusUnusable;
// Pins the combined mask, so a changed status bit stops the build instead of silently altering
// which drives are refused.
static_assert(kRefusedAtSeverity1 == 0x86004);

// The record's fields are little-endian as the reply's; both targets are too.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// Pairs a field of the record with the field of the same name in the reply, so both structures
// must keep the names in step.
#define KV_SMART(field) KV_SELECT(Smart, Reply, field)
// Copied only for a drive that flags the health log. Keeping it apart from the extended table lets
// a drive with one log leave the other log's fields at zero.
constexpr kv::FieldCopy kHealthLog[] = {
    KV_SMART(bCriticalWarning),
    KV_SMART(wCompositeTemperature),
    KV_SMART(bAvailableSpare),
    KV_SMART(bAvailableSpareThreshold),
    KV_SMART(bPercentageUsed),
    KV_SMART(bEnduranceGroupCriticalWarning),
    KV_SMART(bDataUnitsRead),
    KV_SMART(bDataUnitsWritten),
    KV_SMART(bHostReadCommands),
    KV_SMART(bHostWriteCommands),
    KV_SMART(bControllerBusyTime),
    KV_SMART(bPowerCycles),
    KV_SMART(bPowerOnHours),
    KV_SMART(bUnsafeShutdowns),
    KV_SMART(bMediaDataIntegrityErrors),
    KV_SMART(bNumErrorInfoLogEntries),
    KV_SMART(dwWarningCompositeTempTime),
    KV_SMART(dwCriticalCompositeTempTime),
    KV_SMART(wTemperatureSensor),
    KV_SMART(dwThermalMgmtTemp1TransitionCnt),
    KV_SMART(dwThermalMgmtTemp2TransitionCnt),
    KV_SMART(dwTotalTimeThermalMgmtTemp1),
    KV_SMART(dwTotalTimeThermalMgmtTemp2),
};
constexpr kv::FieldCopy kExtendedLog[] = {
    KV_SMART(bPhysicalMediaUnitsWritten),
    KV_SMART(bPhysicalMediaUnitsRead),
    KV_SMART(bBadUserNANDBlocksRaw),
    KV_SMART(wBadUserNANDBlocksNormalized),
    KV_SMART(bBadSystemNANDBlocksRaw),
    KV_SMART(wBadSystemNANDBlocksNormalized),
    KV_SMART(qwXORRecoveryCount),
    KV_SMART(qwUncorrectableReadErrorCount),
    KV_SMART(qwSoftECCErrorCount),
    KV_SMART(dwEndToEndCorrectionCountsDetected),
    KV_SMART(dwEndToEndCorrectionCountsCorrected),
    KV_SMART(bSystemDataPercentUsed),
    KV_SMART(bRefreshCounts),
    KV_SMART(dwUserDataEraseCountsMax),
    KV_SMART(dwUserDataEraseCountsMin),
    KV_SMART(bThermalThrottlingStatusEventCount),
    KV_SMART(bThermalThrottlingStatus),
    KV_SMART(bDSSDSpecVersionErrata),
    KV_SMART(wDSSDSpecVersionPoint),
    KV_SMART(wDSSDSpecVersionMinor),
    KV_SMART(bDSSDSpecVersionMajor),
    KV_SMART(qwPCIeCorrectableErrorCount),
    KV_SMART(dwIncompleteShutdowns),
    KV_SMART(bPercentFreeBlocks),
    KV_SMART(wCapacitorHealth),
    KV_SMART(bNVMeErrataVersion),
    KV_SMART(qwUnalignedIO),
    KV_SMART(qwSecurityVersionNumber),
    KV_SMART(qwTotalNUSE),
    KV_SMART(bPLPStartCount),
    KV_SMART(bEnduranceEstimate),
    KV_SMART(qwPCIeLinkRetrainingCount),
    KV_SMART(qwPowerStateChangeCount),
    KV_SMART(wLogPageVersion),
    KV_SMART(bLogPageGUID),
};
#undef KV_SMART

}  // namespace

extern "C" {

// Answers 1 when the read may go ahead, 3 when the drive has neither log, 4 when its status
// forbids it and 5 when its identify data cannot be read. The health read passes these codes on
// unchanged.
KV_API uint32_t _OV_CanRequestPhysicalDriveNVMeSMARTData(PCDA cda, uint16_t pd) {
    const CDA_IDENTIFY_PHYSICAL_DRIVE* id = kv::drive_identify(cda, pd);
    if (!id) return 5;
    if (!(id->dwMiscDriveFlags & (kMiscNVMeHealthLog | kMiscNVMeExtendedHealthLog))) return 3;
    const uint32_t s = OV_GetPhysicalDriveStatusInfo(cda, pd);
    // A failed drive is refused outright, an informational one only if a bit of
    // kRefusedAtSeverity1 is set. Any other severity is allowed.
    switch (kv::pd_severity(s)) {
    case kv::kPDSeverityFailed:
        return 4;
    case kv::kPDSeverityInformational:
        return (s & kRefusedAtSeverity1) ? 4 : 1;
    default:
        return 1;
    }
}

// Success is 1, not 0. The caller's record is left untouched on every failure, because it is
// cleared only after the controller has answered.
KV_API uint32_t OV_GetPhysicalDriveNVMeSMARTData(PCDA cda, uint16_t pd, PHYSICAL_DRIVE_NVME_SMART_DATA* data) {
    if (!data) return 2;
    if (!kv::cda_ok(cda)) return 5;
    // Keeps pd inside pd_record_list, which is indexed directly further down.
    if (pd >= kMaxPhysicalDrivesSupported) return 3;
    const uint32_t allowed = _OV_CanRequestPhysicalDriveNVMeSMARTData(cda, pd);
    if (allowed != 1) return allowed;
    kv::OvPtr<uint8_t> reply = kv::make_zeroed<uint8_t>(kNVMeSMARTDataSize);
    if (!reply) return 6;
    if (!OV_RequestNVMeSMARTData(cda, pd, reply.get())) return 5;

    std::memset(data, 0, sizeof *data);
    // Reads the cached identify record without a new request. The permission check above returned
    // 1, which it does only after obtaining that record.
    const uint32_t flags = cda->pd_record_list[pd].identify_physical_drive_buffer.dwMiscDriveFlags;
    const kv::Bytes b{reply.get(), kNVMeSMARTDataSize};
    // One log is enough to get this far, so each has its own valid field. Callers must test it,
    // since zeros in the other fields may just mean the log is absent.
    if (flags & kMiscNVMeHealthLog) {
        data->health_log_valid = 1;
        kv::copy_fields(data, sizeof *data, b, kHealthLog);
    }
    if (flags & kMiscNVMeExtendedHealthLog) {
        data->extended_log_valid = 1;
        kv::copy_fields(data, sizeof *data, b, kExtendedLog);
    }
    return 1;
}

// Gives 0 for every case without an answer: no controller support, a drive that is neither SAS nor
// SATA, or a code outside 1 to 9.
KV_API uint32_t OV_GetPhysicalDriveFormFactor(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsDriveFormFactor(cda)) return 0;
    const IDENTIFY_CONTROLLER* ctrl = kv::identify(cda);
    if (!ctrl || pd >= ctrl->wMaximumPhysicalDevicesSupported || pd >= kMaxPhysicalDrivesSupported) return 0;
    if (!(OV_GetPhysicalDriveBasicInfo(cda, pd) & (kv::kPDBasicSAS | kv::kPDBasicSATA))) return 0;
    const CDA_IDENTIFY_PHYSICAL_DRIVE* id = kv::drive_identify(cda, pd);
    if (!id || id->bFormFactor < 1 || id->bFormFactor > 9) return 0;
    return id->bFormFactor;
}

// Success is 0 here, unlike the health read. The record is cleared before the other checks, so
// errors 2, 3 and 4 leave it all zeros.
KV_API uint32_t OV_GetPhysicalDevicePCIeInfo(PCDA cda, uint16_t pd, PHYSICAL_DEVICE_PCIE_INFO* info) {
    if (!info) return 1;
    std::memset(info, 0, sizeof *info);
    if (!kv::cda_ok(cda)) return 3;
    if (pd >= kMaxPhysicalDrivesSupported) return 2;
    const CDA_IDENTIFY_PHYSICAL_DRIVE* id = kv::drive_identify(cda, pd);
    if (!id) return 3;
    if (!OV_ControllerSupportsGetPhysicalDevicePCIeInfo(cda)) return 4;
    info->wPCIeSegment = id->wPCIeSegment;
    info->bPCIeBus = id->bPCIeBus;
    info->bPCIeDevice = id->bPCIeDevice;
    info->bPCIeFunction = id->bPCIeFunction;
    // Copies the label at its full width and adds no terminator.
    std::memcpy(info->bSlotLabel, id->bSlotLabel, sizeof info->bSlotLabel);
    return 0;
}

// Walks the controller's drives and returns the first NVMe drive whose four location values all
// match, or kWalkEnd if none does. A drive whose location cannot be read is passed over, not
// treated as an error.
KV_API uint16_t _OV_GetPCIeLocationPDNumber(PCDA cda, uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
    if (!kv::cda_ok(cda)) return kv::kWalkEnd;
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd)) {
        if (!(OV_GetPhysicalDriveBasicInfo(cda, pd) & kv::kPDBasicNVMe)) continue;
        PHYSICAL_DEVICE_PCIE_INFO at;
        if (OV_GetPhysicalDevicePCIeInfo(cda, pd, &at) != 0) continue;
        if (at.wPCIeSegment == segment && at.bPCIeBus == bus && at.bPCIeDevice == device &&
            at.bPCIeFunction == function)
            return pd;
    }
    return kv::kWalkEnd;
}

// Returns 0 on success, 1 for bad arguments, 2 when the platform gives no usable list and 3 when
// memory runs out. Every path after the platform list is fetched must destroy it.
KV_API uint32_t OV_GetSystemNVMeDrives(PCDA cda, SYSTEM_NVME_DRIVE_LIST** list) {
    if (!list) return 1;
    *list = nullptr;
    if (!kv::cda_ok(cda)) return 1;
    SC_NVME_DRIVE_LIST* platform = nullptr;
    SC_GetSystemNVMeDriveList(&platform);
    // A count without entries is no list we can read.
    if (!platform || (platform->count && !platform->entries)) {
        SC_DestroySystemNVMeDrives(platform);
        return 2;
    }
    const uint16_t count = platform->count;
    // Header and entries share one block, so a single free releases both. For 3 drives it is the
    // header plus 3 entries.
    auto* out = static_cast<SYSTEM_NVME_DRIVE_LIST*>(
        kv::alloc_zeroed(sizeof(SYSTEM_NVME_DRIVE_LIST) + size_t{count} * sizeof(SYSTEM_NVME_DRIVE_ENTRY)));
    if (!out) {
        SC_DestroySystemNVMeDrives(platform);
        return 3;
    }
    // The entries start right after the header, so the header's size has to be a multiple of their
    // alignment.
    static_assert(sizeof(SYSTEM_NVME_DRIVE_LIST) % alignof(SYSTEM_NVME_DRIVE_ENTRY) == 0);
    out->count = count;
    // An empty list is still a success: count is 0 and entries stays null.
    if (count) out->entries = reinterpret_cast<SYSTEM_NVME_DRIVE_ENTRY*>(out + 1);
    const auto* from = static_cast<const SC_NVME_DRIVE_ENTRY*>(platform->entries);
    for (uint16_t i = 0; i < count; ++i) {
        SYSTEM_NVME_DRIVE_ENTRY& e = out->entries[i];
        std::memcpy(e.identification, from[i].identification, sizeof e.identification);
        e.wPCIeSegment = from[i].wPCIeSegment;
        e.bPCIeBus = from[i].bPCIeBus;
        e.bPCIeDevice = from[i].bPCIeDevice;
        e.bPCIeFunction = from[i].bPCIeFunction;
        // A platform drive that the controller does not know keeps its entry, with kWalkEnd as its
        // number. Each lookup walks the controller's drives again.
        e.drive_number = _OV_GetPCIeLocationPDNumber(cda, e.wPCIeSegment, e.bPCIeBus, e.bPCIeDevice, e.bPCIeFunction);
    }
    // The entries were copied by value, so the result does not depend on the platform list after
    // this.
    SC_DestroySystemNVMeDrives(platform);
    *list = out;
    return 0;
}

// The entries lie in the same block and must not be freed separately.
KV_API void OV_DestroySystemNVMeDrives(SYSTEM_NVME_DRIVE_LIST* list) {
    if (list) KV_FREE(list);
}

}  // extern "C"
