// Where each feature page lives in the controller data area: one table, read
// by the loader, the capability queries and the report's page form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvn_buffers.h"

namespace kv {

// Maps a feature page's code pair to the place its bytes occupy inside SENSE_FEATURE. The table is
// built at compile time from that struct, so offsets and sizes follow its layout with no second
// list to maintain. A lookup walks the table and gives back a pointer to the matching row, whose
// offset and size then tell the caller which bytes belong to the page.
struct FeatureSlot {
    uint8_t page;
    uint8_t sub_page;
    uint16_t offset;  // in SENSE_FEATURE
    uint16_t size;    // header + expected data
};

// Offset and size come from the same member, so a row cannot pair one page's offset with another's
// size. The braces reject narrowing: a value above 65535 stops the build instead of being cut to
// 16 bits.
#define KV_PAGE_SLOT(code, member) \
    FeatureSlot { code.page, code.sub_page, offsetof(SENSE_FEATURE, member), sizeof(SENSE_FEATURE::member) }

inline constexpr FeatureSlot kFeatureSlots[] = {
    KV_PAGE_SLOT(kPageCache1, page_1_cache_sub_page_1),
    KV_PAGE_SLOT(kPageCacheLU, page_1_cache_sub_page_2_lu_cache),
    KV_PAGE_SLOT(kPageCache3, page_1_cache_sub_page_3),
    KV_PAGE_SLOT(kPageRAID, page_2_raid_sub_page_1),
    KV_PAGE_SLOT(kPageBackup, page_3_backup_sub_page_1),
    KV_PAGE_SLOT(kPageBackground, page_4_background_sub_page_1),
    KV_PAGE_SLOT(kPageErase, page_4_background_sub_page_2_erase),
    KV_PAGE_SLOT(kPageConnectivity, page_5_connectivity_sub_page_1),
    KV_PAGE_SLOT(kPageDrive, page_6_drive_sub_page_1),
    KV_PAGE_SLOT(kPageEncryption, page_7_encryption_sub_page_1),
    KV_PAGE_SLOT(kPageIO1, page_8_io_sub_page_1),
    KV_PAGE_SLOT(kPageIO2, page_8_io_sub_page_2),
    KV_PAGE_SLOT(kPagePowerManagement, page_9_power_management_sub_page_1),
    KV_PAGE_SLOT(kPageSoftwareRAID, page_a_software_raid_sub_page_1),
    KV_PAGE_SLOT(kPageKovrax, page_b_kovrax_sub_page_1),
    KV_PAGE_SLOT(kPageMisc, page_c_misc_sub_page_1),
    KV_PAGE_SLOT(kPageNVMe, page_d_nvme_sub_page_1),
    KV_PAGE_SLOT(kPagePerformDeviceManagement, page_e_command_sub_page_2_perform_device_mgmt),
    KV_PAGE_SLOT(kPageOOBCommand, page_e_command_sub_page_3_oob_command),
    KV_PAGE_SLOT(kPageIdentifyController, page_e_command_sub_page_4_id_controller),
    KV_PAGE_SLOT(kPageControllerParameters, page_e_command_sub_page_5_ctrl_params),
    KV_PAGE_SLOT(kPageOnlineFirmwareActivation, page_e_command_sub_page_6_ofa),
    KV_PAGE_SLOT(kPageBackplaneDiscoveryProtocol, page_backplane_discovery_protocol),
    KV_PAGE_SLOT(kPageManufacturingData, page_e_command_sub_page_8_manufacturing_data),
    KV_PAGE_SLOT(kPageSubsystemInfo, page_e_command_sub_page_a_subsystem_info),
    KV_PAGE_SLOT(kPageSPDM, page_e_command_sub_page_d_spdm),
    KV_PAGE_SLOT(kPageIdentifyPhysicalDrive, page_e_command_sub_page_f_idpd),
    KV_PAGE_SLOT(kPageManagedNVMe, page_e_command_sub_page_10_managed_nvme),
    KV_PAGE_SLOT(kPagePLDM, page_10_command_pldm_features_support_sub_page_1),
    KV_PAGE_SLOT(kPageManagedSED, page_11_command_sub_page_1_managed_sed),
};
#undef KV_PAGE_SLOT
// A page added or removed must change this count too, which catches a row lost by accident.
static_assert(sizeof(kFeatureSlots) / sizeof(kFeatureSlots[0]) == 30);

// The slot of a page, or null for a page the area does not keep.
constexpr const FeatureSlot* feature_slot(uint8_t page, uint8_t sub_page) {
    // The first row matching both numbers wins, so a duplicate code pair would hide the later row.
    for (const FeatureSlot& s : kFeatureSlots)
        if (s.page == page && s.sub_page == sub_page) return &s;
    // Callers must test for null before they use the offset or size.
    return nullptr;
}
constexpr const FeatureSlot* feature_slot(FeaturePageCode code) { return feature_slot(code.page, code.sub_page); }

}  // namespace kv
