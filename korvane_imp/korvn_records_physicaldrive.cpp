// Physical-drive records: identify data per LUN, sizes, flags and the phy map.
#include <cstring>

#include "korvn_records_internal.h"

namespace {

constexpr uint32_t kIdentifyReplySize = 3072;

// Reply offsets read beyond the selection.
constexpr uint32_t kReplyTotalBlocks = 4;
constexpr uint32_t kReplyReservedBlocks = 8;
constexpr uint32_t kReplyDriveModel = 12;
constexpr uint32_t kReplyWWID = 142;
constexpr uint32_t kReplyBigTotalBlocks = 122;
constexpr uint32_t kReplyPhyToPhyMap = 1480;
constexpr uint32_t kReplyDeviceUniqueID = 2015;
constexpr uint32_t kReplyFullLengthModel = 2560;
constexpr uint32_t kReplyFormFactor = 2609;
constexpr uint32_t kPhyToPhyMapMax = 256;

#define KV_FIELD(field, from) KV_FIELD_COPY(CDA_IDENTIFY_PHYSICAL_DRIVE, field, from)
// The selection of PHYSICAL_DRIVE_STATUS the record keeps, by reply offset. The
// model and the form factor depend on the controller and are copied apart.
constexpr kv::FieldCopy kSelection[] = {
    KV_FIELD(wBlockSize, 2),
    KV_FIELD(dwTotalBlocks, 4),
    KV_FIELD(dwReservedBlocks, 8),
    KV_FIELD(sDriveSerialNumber, 52),
    KV_FIELD(sDriveFirmwareRevision, 92),
    KV_FIELD(bDriveStamped, 101),
    KV_FIELD(bLastFailureReason, 102),
    KV_FIELD(bDeviceFlags, 103),
    KV_FIELD(bMoreDeviceFlags, 104),
    KV_FIELD(bYetMoreDeviceFlags, 106),
    KV_FIELD(bEvenMoreDeviceFlags, 107),
    KV_FIELD(sPhysicalPort, 112),
    KV_FIELD(bPhysicalBox, 114),
    KV_FIELD(bPhysicalBay, 115),
    KV_FIELD(dwRPM, 116),
    KV_FIELD(bDeviceType, 120),
    KV_FIELD(qwBIGTotalBlockCount, 122),
    KV_FIELD(bWWID, 142),
    KV_FIELD(bControllerPHYMap, 162),
    KV_FIELD(wPHYCount, 194),
    KV_FIELD(bPHYConnectedDeviceType, 196),
    KV_FIELD(bBoxIndex, 1220),
    KV_FIELD(bTRQSupport, 1221),
    KV_FIELD(wExtraDeviceFlags, 1222),
    KV_FIELD(bNegotiatedLogicalLinkRate, 1224),
    KV_FIELD(bRedundantPathPresentMap, 1736),
    KV_FIELD(bRedundantPathFailureMap, 1737),
    KV_FIELD(bActivePathNumber, 1738),
    KV_FIELD(sMultiPathPort, 1739),
    KV_FIELD(bMultiPathBox, 1755),
    KV_FIELD(bMultiLUNDeviceLUNCount, 1763),
    KV_FIELD(sMinimumGoodFirmwareRevision, 1764),
    KV_FIELD(bCurrentTemperature, 1792),
    KV_FIELD(bTemperatureThreshold, 1793),
    KV_FIELD(bMaximumTemperature, 1794),
    KV_FIELD(bLogicalBlocksPerPhysicalBlock, 1795),
    KV_FIELD(wPowerOnHours, 1858),
    KV_FIELD(wPercentEnduranceUsed, 1860),
    KV_FIELD(bQuellinAuthentication, 1863),
    KV_FIELD(bQuellinApplicationVersion, 1864),
    KV_FIELD(bSanitizeEraseSupport, 1866),
    KV_FIELD(dwMiscDriveFlags, 1932),
    KV_FIELD(bConnectorMode, 1946),
    KV_FIELD(bConnectorInfo, 1947),
    KV_FIELD(sLongConnectorName, 1951),
    KV_FIELD(bDeviceUniqueID, 2015),
    KV_FIELD(bMaxLinkRate, 2031),
    KV_FIELD(bNegotiatedPhysicalLinkRate, 2287),
    KV_FIELD(bLongBoxConnectorName, 2543),
    KV_FIELD(bActivePathMap, 2551),
    KV_FIELD(bSanitizePolicy, 2552),
    KV_FIELD(bConnectorMap, 2553),
    KV_FIELD(dwDriveFeatureFlags, 2554),
    KV_FIELD(wDriveUnsupportedReason, 2558),
    KV_FIELD(bOEMID, 2608),
    KV_FIELD(wPCIVendorID, 2610),
    KV_FIELD(wPCISSVendorID, 2612),
    KV_FIELD(wPCIeSegment, 2620),
    KV_FIELD(bPCIeBus, 2622),
    KV_FIELD(bPCIeDevice, 2623),
    KV_FIELD(bPCIeFunction, 2624),
    KV_FIELD(bSlotLabel, 2625),
};
#undef KV_FIELD

constexpr uint8_t kDriveTypes[] = {1, 2, 3, 4, 9, 10};
bool is_drive_type(uint8_t type) {
    for (uint8_t t : kDriveTypes)
        if (t == type) return true;
    return false;
}

constexpr uint32_t kModeHBA = 3, kModeMixed = 4;
constexpr uint8_t kConnectorModeHBA = 1;
constexpr uint8_t kNoConnector = 0xFF;
constexpr uint32_t kMiscBootConnector = 1u << 15;
constexpr uint8_t kDeviceFlagNotDisk = 1u << 1;
constexpr uint8_t kEvenMorePhyToPhy = 1u << 4;

// Reads the reply of one LUN of a drive.
bool read_identify(PCDA cda, uint16_t pd, uint32_t lun, uint8_t* reply) {
    const uint32_t address = (static_cast<uint32_t>(pd) << 24) | (lun << 16);
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_IDENTIFY_PHYSICAL_DRIVE, address,
                                    static_cast<uint16_t>(pd & 0xFF00), reply, kIdentifyReplySize) != 0;
}

// dwTotalBlocks, or the 64-bit count when the 32-bit one is saturated and the
// controller handles drives of 2 TB and more.
uint64_t total_blocks(PCDA cda, kv::Bytes reply) {
    uint32_t total = 0;
    reply.u32_at(kReplyTotalBlocks, total);
    if (total == 0xFFFFFFFF && OV_RequestIdentifyControllerBuffer(cda) && OV_ControllerSupports2TBDrives(cda)) {
        uint64_t big = 0;
        if (reply.has(kReplyBigTotalBlocks, 8)) std::memcpy(&big, reply.p + kReplyBigTotalBlocks, 8);
        return big;
    }
    return total;
}

// wBlockSize times 2^exponent, kept to 16 bits: an exponent of 16 or more
// leaves nothing of it (and a shift that wide is not defined).
uint16_t physical_block_size(uint16_t block_size, uint8_t exponent) {
    if (exponent == 0) return block_size;
    if (exponent >= 16) return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(block_size) << exponent);
}

void note_connector_mode_mismatch(PCDA cda, PhysicalDriveRecord& r) {
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    r.flags &= static_cast<uint16_t>(~kPDRecordConnectorModeMismatch);
    for (uint8_t number : id.bConnectorInfo) {
        if (r.flags & kPDRecordConnectorModeMismatch) break;
        if (number == kNoConnector) continue;
        const uint16_t index = _OV_GetConnectorIndexFromNumber(cda, number);
        CONNECTOR_INFO info{};
        if (!OV_GetControllerConnectorInfo(cda, index, &info)) continue;
        if (info.current_mode != id.bConnectorMode) r.flags |= kPDRecordConnectorModeMismatch;
    }
}

CDA_PHYSICAL_DRIVE_LUN_INFO* read_extra_luns(PCDA cda, uint16_t pd, uint32_t num_luns_on_pd) {
    const size_t bytes = (num_luns_on_pd - 1) * sizeof(CDA_PHYSICAL_DRIVE_LUN_INFO);
    auto* additional_lun_info = static_cast<CDA_PHYSICAL_DRIVE_LUN_INFO*>(kv::alloc_zeroed(bytes));
    KV_ASSERT_TEXT(additional_lun_info != nullptr, "additional_lun_info != ((void *)0)",
                   "Failed to allocate memory for extra LUNs on physical drive");
    if (!additional_lun_info) return nullptr;
    kv::OvPtr<uint8_t> reply(static_cast<uint8_t*>(kv::alloc_zeroed(kIdentifyReplySize)));
    if (!reply) return additional_lun_info;
    for (uint32_t lun = 1; lun < num_luns_on_pd; ++lun) {
        std::memset(reply.get(), 0, kIdentifyReplySize);
        if (!read_identify(cda, pd, lun, reply.get())) {
            SC_DebugLog(1, 0, "Failed to read physical drive %d info for LUN %d", pd, lun);
            continue;
        }
        const kv::Bytes b{reply.get(), kIdentifyReplySize};
        CDA_PHYSICAL_DRIVE_LUN_INFO& e = additional_lun_info[lun - 1];
        e.valid = 1;
        std::memcpy(e.bWWID, reply.get() + kReplyWWID, sizeof e.bWWID);
        e.total_blocks = total_blocks(cda, b);
        uint32_t reserved = 0;
        b.u32_at(kReplyReservedBlocks, reserved);
        e.dwReservedBlocks = reserved;
        std::memcpy(e.bDeviceUniqueID, reply.get() + kReplyDeviceUniqueID, sizeof e.bDeviceUniqueID);
    }
    return additional_lun_info;
}

// Sizes, flags and LUNs of a drive-type device.
void load_drive(PCDA cda, uint16_t pd, PhysicalDriveRecord& r, kv::Bytes reply) {
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    const uint32_t mode = OV_GetControllerModeInfo(cda) & 0x7;
    if (!(id.bDeviceFlags & kDeviceFlagNotDisk)) r.flags |= kPDRecordDiskDrive;
    r.logical_block_size = id.wBlockSize;
    r.physical_block_size = physical_block_size(id.wBlockSize, id.bLogicalBlocksPerPhysicalBlock);
    r.total_blocks = total_blocks(cda, reply);
    r.usable_blocks = r.total_blocks > id.dwReservedBlocks ? r.total_blocks - id.dwReservedBlocks : 0;
    if (OV_ControllerSupportsBootConnectors(cda) && (id.dwMiscDriveFlags & kMiscBootConnector))
        r.flags |= kPDRecordBootConnector;

    if (mode == kModeHBA) {
        r.usable_blocks = r.total_blocks;
    } else if (mode == kModeMixed) {
        if (id.bConnectorMode == kConnectorModeHBA) r.usable_blocks = r.total_blocks;
        if (id.bConnectorMode <= 2) note_connector_mode_mismatch(cda, r);
    }

    const uint32_t num_luns_on_pd = id.bMultiLUNDeviceLUNCount ? id.bMultiLUNDeviceLUNCount : 1;
    KV_ASSERT(num_luns_on_pd <= kMaxPhysicalDriveLunsSupported,
              "Reported number of LUNs on physical drive > kMaxPhysicalDriveLunsSupported");
    if (num_luns_on_pd >= 2 && num_luns_on_pd <= kMaxPhysicalDriveLunsSupported)
        r.extra_lun_info = read_extra_luns(cda, pd, num_luns_on_pd);
}

void load_phy_map(uint16_t pd, PhysicalDriveRecord& r, kv::Bytes reply) {
    const CDA_IDENTIFY_PHYSICAL_DRIVE& identify_physical_drive_buffer = r.identify_physical_drive_buffer;
    const bool mapped = identify_physical_drive_buffer.bEvenMoreDeviceFlags & kEvenMorePhyToPhy;
    KV_ASSERT_TEXT(mapped, "identify_physical_drive_buffer.bEvenMoreDeviceFlags& BBIT4",
                   "Physical device does not support phy to phy mapping: pd:0x%X\n", pd);
    const uint16_t count = identify_physical_drive_buffer.wPHYCount;
    if (!mapped || count == 0) return;
    auto* phy_to_phy_numbers = static_cast<uint8_t*>(kv::alloc_zeroed(count));
    KV_ASSERT_TEXT(phy_to_phy_numbers != nullptr, "phy_to_phy_numbers != ((void *)0)",
                   "Failed to allocate memory for phy to phy map info on physical drive");
    if (!phy_to_phy_numbers) return;
    kv::copy_range(phy_to_phy_numbers, reply, kReplyPhyToPhyMap, kv::min_of<uint32_t>(count, kPhyToPhyMapMax));
    r.phy_to_phy_map = phy_to_phy_numbers;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetIdentifyPhysicalDriveBuffer(PCDA cda, uint16_t pd, void* buffer) {
    if (!buffer) return 0;
    return read_identify(cda, pd, 0, static_cast<uint8_t*>(buffer)) ? 1 : 0;
}

KV_API uint32_t OV_RequestIdentifyPhysicalDriveBuffer(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (pd >= kMaxPhysicalDrivesSupported) {
        SC_DebugLog(1, 0, "error: Request for pd out of range");
        return 0;
    }
    PhysicalDriveRecord& r = cda->pd_record_list[pd];
    if (r.flags & kPDRecordIdentifyValid) return 1;

    std::memset(&r.identify_physical_drive_buffer, 0, sizeof r.identify_physical_drive_buffer);
    KV_FREE(r.extra_lun_info);
    KV_FREE(r.phy_to_phy_map);
    r.extra_lun_info = nullptr;
    r.phy_to_phy_map = nullptr;

    kv::OvPtr<uint8_t> reply(static_cast<uint8_t*>(kv::alloc_zeroed(kIdentifyReplySize)));
    if (!reply || !OV_GetIdentifyPhysicalDriveBuffer(cda, pd, reply.get())) return 0;
    const kv::Bytes b{reply.get(), kIdentifyReplySize};

    CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    kv::copy_fields(&id, sizeof id, b, kSelection);
    if (_OV_ControllerSupportsFullLengthDeviceModel(cda))
        kv::copy_range(id.sDriveModel, b, kReplyFullLengthModel, sizeof id.sDriveModel);
    else
        kv::copy_range(id.sDriveModel, b, kReplyDriveModel, 40);
    if (OV_ControllerSupportsDriveFormFactor(cda)) b.u8_at(kReplyFormFactor, id.bFormFactor);

    r.flags &= static_cast<uint16_t>(~(kPDRecordDiskDrive | kPDRecordBootConnector));
    if (is_drive_type(id.bDeviceType)) load_drive(cda, pd, r, b);
    load_phy_map(pd, r, b);

    r.flags |= kPDRecordIdentifyValid;
    return 1;
}

}  // extern "C"
