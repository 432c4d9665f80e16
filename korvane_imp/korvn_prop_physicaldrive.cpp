// Physical-drive identity: the basic information bit set, the sizes and the
// per-phy connected device types and link rates.
#include "korvn_cda.h"
#include "kv_base.h"

namespace {

enum : uint8_t {
    kDeviceTypeSATA = 1,
    kDeviceTypeSAS = 2,
    kDeviceTypeNVMe = 9,
    kDeviceTypeOtherDrive = 10,
};

constexpr uint16_t kExtraSolidStateRPM = 1u << 5;

constexpr uint16_t kAnyPhyNumber = 0xFFFE;
constexpr uint8_t kFirstRateCode = 8, kLastRateCode = 12;

// The phys a record can describe: wPHYCount, held to the 256 per-phy entries.
uint32_t held_phys(const CDA_IDENTIFY_PHYSICAL_DRIVE& id) {
    return kv::min_of<uint32_t>(id.wPHYCount, sizeof id.bPHYConnectedDeviceType);
}

// The code of the first phy whose code is a link rate, else the last phy's.
uint8_t any_phy_rate(const uint8_t* per_phy, uint32_t count) {
    for (uint32_t p = 0; p < count; ++p)
        if (per_phy[p] >= kFirstRateCode && per_phy[p] <= kLastRateCode) return per_phy[p];
    return count ? per_phy[count - 1] : 0;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetPhysicalDriveBasicInfo(PCDA cda, uint16_t pd) {
    if (!OV_RequestArrayConfigurationInformation(cda) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    const PhysicalDriveRecord& r = cda->pd_record_list[pd];
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;

    uint32_t info = 0;
    switch (id.bDeviceType) {
    case kDeviceTypeSAS:
        info |= 0x1;
        break;
    case kDeviceTypeSATA:
        info |= 0x2;
        break;
    case kDeviceTypeNVMe:
        info |= 0x4;
        break;
    case kDeviceTypeOtherDrive:
        info |= 0x8;
        break;
    default:
        break;
    }
    const bool present = r.flags & kPDRecordPresent;
    const bool solid =
        id.bDeviceType == kDeviceTypeNVMe || (id.dwRPM == 1 && (id.wExtraDeviceFlags & kExtraSolidStateRPM));
    const bool rotating = !solid && (id.dwRPM != 0 || present);
    if (solid) info |= 0x10;
    if (rotating) {
        info |= 0x20;
        // Shingled-recording kinds: only the first that applies.
        if (id.dwMiscDriveFlags & (1u << 11))
            info |= 0x100;
        else if (id.dwMiscDriveFlags & (1u << 12))
            info |= 0x200;
        else if (id.dwMiscDriveFlags & (1u << 13))
            info |= 0x400;
    }
    if ((solid || rotating) && present) info |= 0x80;
    if (r.flags & kPDRecordBootConnector) info |= 0x800;
    if (r.flags & kPDRecordInEnclosureMap) info |= 0x1000;
    if (id.bMultiLUNDeviceLUNCount > 1) info |= 0x2000;
    return info;
}

KV_API uint32_t _OV_GetPhysicalDevicePhyConnectedDeviceType(PCDA cda, uint16_t pd, uint16_t phy_number) {
    constexpr uint32_t kNoDevice = 255, kDeviceTypes = 10;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return kNoDevice;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    const uint32_t phy_count = id.wPHYCount;
    KV_ASSERT(phy_number < phy_count, "Invalid phy number parameter");
    // A count above the 256 entries the record holds names no further phy.
    if (phy_number >= held_phys(id)) return kNoDevice;
    const uint8_t type = id.bPHYConnectedDeviceType[phy_number];
    return type < kDeviceTypes ? type : kNoDevice;
}

KV_API uint32_t OV_GetPhysicalDevicePhyLinkRate(PCDA cda, uint16_t pd, uint16_t phy_number) {
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    const uint32_t encoding = (OV_GetPhysicalDriveBasicInfo(cda, pd) & 0x4) ? 2 : 1;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    const uint32_t phy_count = id.wPHYCount;
    const uint32_t held = held_phys(id);
    uint8_t physical = 0, logical = 0, highest = 0;
    if (phy_number == kAnyPhyNumber) {
        physical = any_phy_rate(id.bNegotiatedPhysicalLinkRate, held);
        logical = any_phy_rate(id.bNegotiatedLogicalLinkRate, held);
        highest = any_phy_rate(id.bMaxLinkRate, held);
    } else if (phy_number < held) {
        physical = id.bNegotiatedPhysicalLinkRate[phy_number];
        logical = id.bNegotiatedLogicalLinkRate[phy_number];
        highest = id.bMaxLinkRate[phy_number];
    } else {
        KV_ASSERT(phy_number == kAnyPhyNumber || phy_number < phy_count, "Invalid phy number parameter");
        KV_ASSERT(phy_number == kAnyPhyNumber || phy_number < phy_count, "Invalid phy number param");
    }
    return physical | (static_cast<uint32_t>(logical) << 8) | (static_cast<uint32_t>(highest) << 16) | (encoding << 28);
}

KV_API uint64_t OV_GetPhysicalDriveSize(PCDA cda, uint16_t pd, uint32_t kind) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    const PhysicalDriveRecord& r = cda->pd_record_list[pd];
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;
    uint64_t total = r.total_blocks, usable = r.usable_blocks, reserved = id.dwReservedBlocks;
    const uint32_t luns = id.bMultiLUNDeviceLUNCount;
    if (luns >= 2 && luns <= kMaxPhysicalDriveLunsSupported && r.extra_lun_info) {
        for (uint32_t lun = 1; lun < luns; ++lun) {
            const CDA_PHYSICAL_DRIVE_LUN_INFO& e = r.extra_lun_info[lun - 1];
            if (!e.valid) continue;
            total += e.total_blocks;
            usable += e.total_blocks > e.dwReservedBlocks ? e.total_blocks - e.dwReservedBlocks : 0;
            reserved += e.dwReservedBlocks;
        }
    }
    const uint64_t block = r.logical_block_size;
    switch (kind) {
    case 1:
        return total;
    case 2:
        return total * block;
    case 3:
        return usable;
    case 4:
        return usable * block;
    case 5:
        return block;
    case 6:
        return r.physical_block_size;
    case 7:
        return reserved;
    case 8:
        return reserved * block;
    default:
        return 0;
    }
}

}  // extern "C"

// ---- Erase information of a drive.
namespace {

constexpr uint16_t kExtraEraseOperation = 1u << 4;  // wExtraDeviceFlags: the drive has an erase operation

// The controller's erase word as the library reports it.
uint64_t __OV_DecodeEraseStatus(uint16_t w) {
    const uint32_t state = w & kEraseWordStateMask;
    const uint32_t method = (w >> 3) & 0x3;
    const uint32_t type = (w >> 5) & 0x7;
    // Erase kind by erase type: the two sanitize types add their method.
    constexpr uint32_t kKind[] = {8, 1, 2, 3, 4, 4, 0, 0};
    uint32_t kind = kKind[type];
    if (type == 4 || type == 5) kind += method;
    uint64_t info = state < 6 ? state : 0;
    if (type == 5) info |= 1u << 4;
    info |= kind << 8;
    info |= static_cast<uint64_t>((w >> kEraseWordPercentShift) & 0x7F) << 16;
    return info;
}

}  // namespace

extern "C" {

KV_API void OV_RefreshDriveEraseInfo(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    kv::cda_note_change(cda, kv::CDAChange::kDriveEraseInfoRefreshed);
}

KV_API uint64_t OV_GetPhysicalDriveEraseInfo(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return 0;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    if (!(cda->pd_record_list[pd].identify_physical_drive_buffer.wExtraDeviceFlags & kExtraEraseOperation)) return 0;
    if (!OV_RequestEraseStatusBuffer(cda)) return 0;
    return __OV_DecodeEraseStatus(cda->erase_status[pd]);
}

}  // extern "C"
