// Feature pages: one BMIC 0x61 read of every page, copied into fixed slots of
// the controller data area.
#include <cstring>

#include "korvn_cda.h"
#include "kv_base.h"

namespace {

struct Slot {
    uint8_t page;
    uint8_t sub_page;
    uint16_t offset;  // in SENSE_FEATURE
    uint16_t size;    // header + expected data
};

#define KV_PAGE_SLOT(code, member) \
    Slot { code.page, code.sub_page, offsetof(SENSE_FEATURE, member), sizeof(SENSE_FEATURE::member) }

constexpr Slot kSlots[] = {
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
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == 30);

const Slot* find_slot(uint8_t page, uint8_t sub_page) {
    for (const auto& s : kSlots)
        if (s.page == page && s.sub_page == sub_page) return &s;
    return nullptr;
}

// Pages the controller may send that the library has no use for.
bool skipped_silently(uint8_t page, uint8_t sub_page) {
    if (page == 0xE) return sub_page == 0x1 || sub_page == 0x9 || sub_page == 0xB || sub_page == 0xC || sub_page == 0xE;
    return page == 0xF && sub_page >= 0x1 && sub_page <= 0x5;
}

void copy_page(PCDA cda, const Slot& slot, kv::Bytes entry, uint16_t length) {
    const uint32_t expected = slot.size - kFeaturePagesHeaderSize;
    if (length > expected)
        SC_DebugLog(3, 0, "Feature page size mismatch: got %u B (expected %u B) for page 0x%02X/0x%02X\n", length,
                    expected, slot.page, slot.sub_page);
    uint8_t* target = reinterpret_cast<uint8_t*>(&cda->sense_feature) + slot.offset;
    std::memset(target, 0, slot.size);
    std::memcpy(target, entry.p, kv::min_of<uint32_t>(entry.n, slot.size));
}

// Walks the entries of a good reply into the (zeroed) slots.
void walk_pages(PCDA cda, const uint8_t* reply) {
    const kv::Bytes whole{reply, kFeaturePagesReplySize};
    uint32_t total = whole.u16(offsetof(SENSE_FEATURE_REPLY_HEADER, wEntriesLength));
    if (total + kFeaturePagesHeaderSize > kFeaturePagesReplySize) {
        SC_DebugLog(3, 0, "The sense features command requires %u memory, only %u allocated",
                    total + kFeaturePagesHeaderSize, kFeaturePagesReplySize);
        total = kFeaturePagesReplySize - kFeaturePagesHeaderSize;
    }
    const kv::Bytes entries = whole.sub(kFeaturePagesHeaderSize, total);

    uint32_t consumed = 0;
    while (total > consumed && total - consumed >= 5) {
        const kv::Bytes rest = entries.sub(consumed, total - consumed);
        const uint16_t length = rest.u16(offsetof(SENSE_FEATURE_PAGE_HEADER, wPageLength));
        const uint32_t entry_size = kFeaturePagesHeaderSize + length;
        if (rest.has(0, entry_size)) {
            const uint8_t page = rest.p[0];
            const uint8_t sub_page = rest.p[1];
            if (const Slot* slot = find_slot(page, sub_page))
                copy_page(cda, *slot, rest.sub(0, entry_size), length);
            else if (!skipped_silently(page, sub_page))
                SC_DebugLog(3, 0, "Unknown page 0x%02X/0x%02X", page, sub_page);
        }
        consumed += entry_size;
    }
}

}  // namespace

namespace kv {

const uint8_t* feature_page_data(const CONTROLLER_DATA_AREA* cda, uint8_t page, uint8_t sub_page, uint32_t data_byte) {
    const Slot* slot = find_slot(page, sub_page);
    if (!slot || kFeaturePagesHeaderSize + data_byte >= slot->size) return nullptr;
    return reinterpret_cast<const uint8_t*>(&cda->sense_feature) + slot->offset + kFeaturePagesHeaderSize + data_byte;
}

}  // namespace kv

extern "C" {

KV_API uint32_t OV_ControllerFeaturePagesSupported(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    return (cda->identify_controller_buffer.dwEvenMoreControllerFlags & kIdentifySenseFeatureCommandsSupported) ? 1 : 0;
}

KV_API uint32_t OV_RequestFeaturePages(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_ControllerFeaturePagesSupported(cda)) {
        std::memset(&cda->sense_feature, 0, sizeof cda->sense_feature);
        kv::cda_set_valid(cda, kCDAWordBuffers, kValidFeaturePages);
        return 1;
    }
    if (kv::cda_valid(cda, kCDAWordBuffers, kValidFeaturePages)) return 1;

    uint8_t reply[kFeaturePagesReplySize] = {};
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_FEATURE_PAGES, kFeaturePagesAllPages, 0, reply,
                                  sizeof reply))
        return 0;
    std::memset(&cda->sense_feature, 0, sizeof cda->sense_feature);
    walk_pages(cda, reply);
    kv::cda_set_valid(cda, kCDAWordBuffers, kValidFeaturePages);
    return 1;
}

}  // extern "C"
