// Physical-drive records: identify data per LUN, sizes, flags and the phy map.
#include <cstring>

#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"

namespace {

// Takes the same field name on both sides, so a field can be listed only if the record and the
// reply both have it at equal width.
#define KV_FIELD(field) KV_SELECT(CDA_IDENTIFY_PHYSICAL_DRIVE, PHYSICAL_DRIVE_STATUS, field)
// The selection of PHYSICAL_DRIVE_STATUS the record keeps, by reply offset. The
// model and the form factor depend on the controller and are copied apart.
constexpr kv::FieldCopy kSelection[] = {
    KV_FIELD(wBlockSize),
    KV_FIELD(dwTotalBlocks),
    KV_FIELD(dwReservedBlocks),
    KV_FIELD(sDriveSerialNumber),
    KV_FIELD(sDriveFirmwareRevision),
    KV_FIELD(bDriveStamped),
    KV_FIELD(bLastFailureReason),
    KV_FIELD(bDeviceFlags),
    KV_FIELD(bMoreDeviceFlags),
    KV_FIELD(bYetMoreDeviceFlags),
    KV_FIELD(bEvenMoreDeviceFlags),
    KV_FIELD(sPhysicalPort),
    KV_FIELD(bPhysicalBox),
    KV_FIELD(bPhysicalBay),
    KV_FIELD(dwRPM),
    KV_FIELD(bDeviceType),
    KV_FIELD(qwBIGTotalBlockCount),
    KV_FIELD(bWWID),
    KV_FIELD(bControllerPHYMap),
    KV_FIELD(wPHYCount),
    KV_FIELD(bPHYConnectedDeviceType),
    KV_FIELD(bBoxIndex),
    KV_FIELD(bTRQSupport),
    KV_FIELD(wExtraDeviceFlags),
    KV_FIELD(bNegotiatedLogicalLinkRate),
    KV_FIELD(bRedundantPathPresentMap),
    KV_FIELD(bRedundantPathFailureMap),
    KV_FIELD(bActivePathNumber),
    KV_FIELD(sMultiPathPort),
    KV_FIELD(bMultiPathBox),
    KV_FIELD(bMultiLUNDeviceLUNCount),
    KV_FIELD(sMinimumGoodFirmwareRevision),
    KV_FIELD(bCurrentTemperature),
    KV_FIELD(bTemperatureThreshold),
    KV_FIELD(bMaximumTemperature),
    KV_FIELD(bLogicalBlocksPerPhysicalBlock),
    KV_FIELD(wPowerOnHours),
    KV_FIELD(wPercentEnduranceUsed),
    KV_FIELD(bQuellinAuthentication),
    KV_FIELD(bQuellinApplicationVersion),
    KV_FIELD(bSanitizeEraseSupport),
    KV_FIELD(dwMiscDriveFlags),
    KV_FIELD(bConnectorMode),
    KV_FIELD(bConnectorInfo),
    KV_FIELD(sLongConnectorName),
    KV_FIELD(bDeviceUniqueID),
    KV_FIELD(bMaxLinkRate),
    KV_FIELD(bNegotiatedPhysicalLinkRate),
    KV_FIELD(bLongBoxConnectorName),
    KV_FIELD(bActivePathMap),
    KV_FIELD(bSanitizePolicy),
    KV_FIELD(bConnectorMap),
    KV_FIELD(dwDriveFeatureFlags),
    KV_FIELD(wDriveUnsupportedReason),
    KV_FIELD(bOEMID),
    KV_FIELD(wPCIVendorID),
    KV_FIELD(wPCISSVendorID),
    KV_FIELD(wPCIeSegment),
    KV_FIELD(bPCIeBus),
    KV_FIELD(bPCIeDevice),
    KV_FIELD(bPCIeFunction),
    KV_FIELD(bSlotLabel),
};
#undef KV_FIELD

// Values of bDeviceType that get sizes, flags and LUN data. Type 6, which the enclosure loader
// takes for a SEP, is not among them, so such a device keeps only its identify fields and phy map.
constexpr uint8_t kDriveTypes[] = {1, 2, 3, 4, 9, 10};
bool is_drive_type(uint8_t type) {
    for (uint8_t t : kDriveTypes)
        if (t == type) return true;
    return false;
}

constexpr uint8_t kConnectorModeHBA = 1;
// Marks an unused place in bConnectorInfo.
constexpr uint8_t kNoConnector = 0xFF;
constexpr uint32_t kMiscBootConnector = 1u << 15;
constexpr uint8_t kDeviceFlagNotDisk = 1u << 1;
constexpr uint8_t kEvenMorePhyToPhy = 1u << 4;

// Reads the reply of one LUN of a drive.
bool read_identify(PCDA cda, uint16_t pd, uint32_t lun, uint8_t* reply) {
    // Only the low byte of the drive number fits above the LUN, so the high byte travels in the
    // fourth argument. Drive 0x0123 with LUN 2 gives the address 0x23020000 and 0x0100 beside it.
    const uint32_t address = (static_cast<uint32_t>(pd) << 24) | (lun << 16);
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_IDENTIFY_PHYSICAL_DRIVE, address,
                                    static_cast<uint16_t>(pd & 0xFF00), reply, sizeof(PHYSICAL_DRIVE_STATUS)) != 0;
}

// dwTotalBlocks, or the 64-bit count when the 32-bit one is saturated and the
// controller handles drives of 2 TB and more.
uint64_t total_blocks(PCDA cda, kv::Bytes reply) {
    uint32_t total = 0;
    reply.u32_at(offsetof(PHYSICAL_DRIVE_STATUS, dwTotalBlocks), total);
    // 0xFFFFFFFF means the count did not fit into 32 bits. On a controller without support for
    // such drives it is returned as it stands.
    if (total == 0xFFFFFFFF && OV_RequestIdentifyControllerBuffer(cda) && OV_ControllerSupports2TBDrives(cda)) {
        uint64_t big = 0;
        if (reply.has(offsetof(PHYSICAL_DRIVE_STATUS, qwBIGTotalBlockCount), 8))
            std::memcpy(&big, reply.p + offsetof(PHYSICAL_DRIVE_STATUS, qwBIGTotalBlockCount), 8);
        return big;
    }
    return total;
}

// wBlockSize times 2^exponent, kept to 16 bits: an exponent of 16 or more
// leaves nothing of it (and a shift that wide is not defined).
uint16_t physical_block_size(uint16_t block_size, uint8_t exponent) {
    if (exponent == 0) return block_size;
    if (exponent >= 16) return 0;
    // A block size of 512 with exponent 3 gives 4096. With exponent 7 the product is 65536, of
    // which the low 16 bits are 0.
    return static_cast<uint16_t>(static_cast<uint32_t>(block_size) << exponent);
}

// Compares the mode the drive reports with the current mode of each connector it lists. The flag
// is cleared first, and one differing connector is enough to set it and end the search.
void note_connector_mode_mismatch(PCDA cda, PhysicalDriveRecord& r) {
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    r.flags &= static_cast<uint16_t>(~kPDRecordConnectorModeMismatch);
    for (uint8_t number : id.bConnectorInfo) {
        if (r.flags & kPDRecordConnectorModeMismatch) break;
        if (number == kNoConnector) continue;
        const uint16_t index = _OV_GetConnectorIndexFromNumber(cda, number);
        CONNECTOR_INFO info{};
        // A connector whose data cannot be read says nothing either way and is passed over.
        if (!OV_GetControllerConnectorInfo(cda, index, &info)) continue;
        if (info.current_mode != id.bConnectorMode) r.flags |= kPDRecordConnectorModeMismatch;
    }
}

// Needs a count of at least 2, which load_drive ensures, as the size is worked out from the count
// minus one. The returned block belongs to the drive record and is freed when the record is next
// filled.
CDA_PHYSICAL_DRIVE_LUN_INFO* read_extra_luns(PCDA cda, uint16_t pd, uint32_t num_luns_on_pd) {
    const size_t bytes = (num_luns_on_pd - 1) * sizeof(CDA_PHYSICAL_DRIVE_LUN_INFO);
    auto* additional_lun_info = static_cast<CDA_PHYSICAL_DRIVE_LUN_INFO*>(kv::alloc_zeroed(bytes));
    KV_ASSERT_TEXT(additional_lun_info != nullptr, "additional_lun_info != ((void *)0)",
                   "Failed to allocate memory for extra LUNs on physical drive");
    if (!additional_lun_info) return nullptr;
    kv::OvPtr<uint8_t> reply(static_cast<uint8_t*>(kv::alloc_zeroed(sizeof(PHYSICAL_DRIVE_STATUS))));
    // The zeroed array is still returned, with valid at 0 in all its entries.
    if (!reply) return additional_lun_info;
    // LUN 0 is described by the main record, so LUN n sits at index n - 1: a drive with 4 LUNs has
    // 3 entries here, and LUN 3 is at index 2.
    for (uint32_t lun = 1; lun < num_luns_on_pd; ++lun) {
        std::memset(reply.get(), 0, sizeof(PHYSICAL_DRIVE_STATUS));
        // One unreadable LUN does not stop the others. Its entry stays zero, and readers can tell
        // by valid.
        if (!read_identify(cda, pd, lun, reply.get())) {
            SC_DebugLog(1, 0, "Failed to read physical drive %d info for LUN %d", pd, lun);
            continue;
        }
        const kv::Bytes b{reply.get(), sizeof(PHYSICAL_DRIVE_STATUS)};
        CDA_PHYSICAL_DRIVE_LUN_INFO& e = additional_lun_info[lun - 1];
        e.valid = 1;
        std::memcpy(e.bWWID, reply.get() + offsetof(PHYSICAL_DRIVE_STATUS, bWWID), sizeof e.bWWID);
        // Goes by the same rule as LUN 0, so a saturated 32-bit count is widened here too.
        e.total_blocks = total_blocks(cda, b);
        uint32_t reserved = 0;
        b.u32_at(offsetof(PHYSICAL_DRIVE_STATUS, dwReservedBlocks), reserved);
        e.dwReservedBlocks = reserved;
        std::memcpy(e.bDeviceUniqueID, reply.get() + offsetof(PHYSICAL_DRIVE_STATUS, bDeviceUniqueID),
                    sizeof e.bDeviceUniqueID);
    }
    return additional_lun_info;
}

// Sizes, flags and LUNs of a drive-type device.
void load_drive(PCDA cda, uint16_t pd, PhysicalDriveRecord& r, kv::Bytes reply) {
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    const uint32_t mode = mode_word_current(OV_GetControllerModeInfo(cda));
    if (!(id.bDeviceFlags & kDeviceFlagNotDisk)) r.flags |= kPDRecordDiskDrive;
    r.logical_block_size = id.wBlockSize;
    r.physical_block_size = physical_block_size(id.wBlockSize, id.bLogicalBlocksPerPhysicalBlock);
    r.total_blocks = total_blocks(cda, reply);
    // The comparison keeps the unsigned subtraction from wrapping: 1000 total and 2000 reserved
    // blocks give 0 usable ones.
    r.usable_blocks = r.total_blocks > id.dwReservedBlocks ? r.total_blocks - id.dwReservedBlocks : 0;
    if (OV_ControllerSupportsBootConnectors(cda) && (id.dwMiscDriveFlags & kMiscBootConnector))
        r.flags |= kPDRecordBootConnector;

    // In HBA mode nothing is held back, so the reserved blocks count as usable again. In mixed
    // mode that holds only for drives whose own connector mode is HBA, and the connector check
    // runs for modes 0 to 2.
    if (mode == kModeHBA) {
        r.usable_blocks = r.total_blocks;
    } else if (mode == kModeMixed) {
        if (id.bConnectorMode == kConnectorModeHBA) r.usable_blocks = r.total_blocks;
        if (id.bConnectorMode <= 2) note_connector_mode_mismatch(cda, r);
    }

    // A reported count of 0 is read as a single LUN.
    const uint32_t num_luns_on_pd = id.bMultiLUNDeviceLUNCount ? id.bMultiLUNDeviceLUNCount : 1;
    KV_ASSERT(num_luns_on_pd <= kMaxPhysicalDriveLunsSupported,
              "Reported number of LUNs on physical drive > kMaxPhysicalDriveLunsSupported");
    // Repeats the upper limit of the assertion in the condition itself, so a count above it loads
    // no extra LUNs whatever the assertion does. A single LUN needs no array.
    if (num_luns_on_pd >= 2 && num_luns_on_pd <= kMaxPhysicalDriveLunsSupported)
        r.extra_lun_info = read_extra_luns(cda, pd, num_luns_on_pd);
}

// Called for every device type, not just drives. It relies on the identify fields already being in
// the record, from which it takes the flag and the PHY count.
void load_phy_map(uint16_t pd, PhysicalDriveRecord& r, kv::Bytes reply) {
    const CDA_IDENTIFY_PHYSICAL_DRIVE& identify_physical_drive_buffer = r.identify_physical_drive_buffer;
    const bool mapped = identify_physical_drive_buffer.bEvenMoreDeviceFlags & kEvenMorePhyToPhy;
    KV_ASSERT_TEXT(mapped, "identify_physical_drive_buffer.bEvenMoreDeviceFlags& BBIT4",
                   "Physical device does not support phy to phy mapping: pd:0x%X\n", pd);
    const uint16_t count = identify_physical_drive_buffer.wPHYCount;
    if (!mapped || count == 0) return;
    // Sized by the reported PHY count, so a reader may index up to that count.
    auto* phy_to_phy_numbers = static_cast<uint8_t*>(kv::alloc_zeroed(count));
    KV_ASSERT_TEXT(phy_to_phy_numbers != nullptr, "phy_to_phy_numbers != ((void *)0)",
                   "Failed to allocate memory for phy to phy map info on physical drive");
    if (!phy_to_phy_numbers) return;
    // The reply's map may be shorter than the PHY count. Only the bytes it has are copied, and the
    // rest of the block stays zero.
    kv::copy_range(phy_to_phy_numbers, reply, offsetof(PHYSICAL_DRIVE_STATUS, bPhyToPhyMap),
                   kv::min_of<uint32_t>(count, sizeof(PHYSICAL_DRIVE_STATUS::bPhyToPhyMap)));
    r.phy_to_phy_map = phy_to_phy_numbers;
}

}  // namespace

// Reads LUN 0 afresh into the caller's structure and leaves the drive record and its flags alone.
// Model and form factor are not filled in, and on failure out is all zero.
bool kv::read_identify_selection(PCDA cda, uint16_t pd, CDA_IDENTIFY_PHYSICAL_DRIVE& out) {
    std::memset(&out, 0, sizeof out);
    kv::OvPtr<uint8_t> reply(static_cast<uint8_t*>(kv::alloc_zeroed(sizeof(PHYSICAL_DRIVE_STATUS))));
    if (!reply || !read_identify(cda, pd, 0, reply.get())) return false;
    kv::copy_fields(&out, sizeof out, kv::Bytes{reply.get(), sizeof(PHYSICAL_DRIVE_STATUS)}, kSelection);
    return true;
}

extern "C" {

// Returns the raw reply for LUN 0, so the buffer must hold a whole PHYSICAL_DRIVE_STATUS.
KV_API uint32_t OV_GetIdentifyPhysicalDriveBuffer(PCDA cda, uint16_t pd, void* buffer) {
    if (!buffer) return 0;
    return read_identify(cda, pd, 0, static_cast<uint8_t*>(buffer)) ? 1 : 0;
}

// Fills the drive record once and answers from it afterwards. The identify fields go in first
// because the size, LUN and phy map steps all read them from the record.
KV_API uint32_t OV_RequestIdentifyPhysicalDriveBuffer(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (pd >= kMaxPhysicalDrivesSupported) {
        SC_DebugLog(1, 0, "error: Request for pd out of range");
        return 0;
    }
    PhysicalDriveRecord& r = cda->pd_record_list[pd];
    // Later calls end here until the valid flag is cleared, and only then are the blocks below
    // replaced.
    if (r.flags & kPDRecordIdentifyValid) return 1;

    std::memset(&r.identify_physical_drive_buffer, 0, sizeof r.identify_physical_drive_buffer);
    KV_FREE(r.extra_lun_info);
    KV_FREE(r.phy_to_phy_map);
    // Both pointers are nulled before the read, which can return early and would otherwise leave
    // them pointing at freed memory.
    r.extra_lun_info = nullptr;
    r.phy_to_phy_map = nullptr;

    kv::OvPtr<uint8_t> reply(static_cast<uint8_t*>(kv::alloc_zeroed(sizeof(PHYSICAL_DRIVE_STATUS))));
    if (!reply || !OV_GetIdentifyPhysicalDriveBuffer(cda, pd, reply.get())) return 0;
    const kv::Bytes b{reply.get(), sizeof(PHYSICAL_DRIVE_STATUS)};

    CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    kv::copy_fields(&id, sizeof id, b, kSelection);
    // The short model has the reply's narrower width, so the rest of the record's field keeps the
    // zeros from the memset.
    if (_OV_ControllerSupportsFullLengthDeviceModel(cda))
        kv::copy_range(id.sDriveModel, b, offsetof(PHYSICAL_DRIVE_STATUS, sFullLengthDeviceModel),
                       sizeof id.sDriveModel);
    else
        kv::copy_range(id.sDriveModel, b, offsetof(PHYSICAL_DRIVE_STATUS, sDriveModel),
                       sizeof(PHYSICAL_DRIVE_STATUS::sDriveModel));
    // Without this support the form factor stays 0.
    if (OV_ControllerSupportsDriveFormFactor(cda))
        b.u8_at(offsetof(PHYSICAL_DRIVE_STATUS, bFormFactor), id.bFormFactor);

    // load_drive only ever sets these two flags, so values from an earlier fill must go first.
    r.flags &= static_cast<uint16_t>(~(kPDRecordDiskDrive | kPDRecordBootConnector));
    if (is_drive_type(id.bDeviceType)) load_drive(cda, pd, r, b);
    load_phy_map(pd, r, b);

    // Set last, so that every early return leaves the record to be read again. Extra LUNs or a phy
    // map that could not be allocated do not hold it back, and their pointers are then null.
    r.flags |= kPDRecordIdentifyValid;
    return 1;
}

}  // extern "C"
