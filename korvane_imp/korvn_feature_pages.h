// The feature pages of BMIC 0x61 and the fixed slots that hold them in the
// controller data area. A slot holds the page as received, header included, cut
// to the slot; a page the controller did not return leaves its slot zero.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The walk reads this at the start of every entry, and the copy keeps it in the slot, so each page
// struct below begins with it. A slot whose page did not arrive has a zero header as well.
struct SENSE_FEATURE_PAGE_HEADER {
    uint8_t bPageCode;
    uint8_t bSubPageCode;
    // Holds the length the controller sent, even when the page was cut to fit. A page of length 3
    // in a 5-byte slot still says 3 here although one data byte is held, so bound reads by the
    // slot size and not by this field.
    uint16_t wPageLength;  // data bytes after this header
};
static_assert(sizeof(SENSE_FEATURE_PAGE_HEADER) == 4);

// With one data byte this is the smallest kind of slot. The walk needs at least 5 bytes for an
// entry, which is exactly this size.
struct SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// Depends on the 1-byte packing: three single bytes follow the header, so the first 32-bit field
// sits at 7. With natural alignment it would move to 8 and the struct would grow from 24 to 28
// bytes, out of step with the page as received.
struct SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
    // Keeps the place of data byte 1. The number in a reserved field's name is its data byte
    // index, here and in the pages below.
    uint8_t bReserved1;
    uint8_t bLUCacheVersion;
    uint32_t dwMaxStripSize;   // KiB
    uint32_t dwMinStripSize;   // KiB
    uint32_t dwMaxStripeSize;  // KiB
    uint32_t dwMinStripeSize;  // KiB
    uint8_t bSupportedCacheLineSizes;
};
struct SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// The bitmap falls on offset 8 even without packing, but the single byte after it would then be
// padded out, making the slot 16 bytes and not 13.
struct SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
    uint8_t bFlags2;
    uint8_t bFlagsForSpares;
    uint8_t bReserved3;
    // The slot starts at 34 in SENSE_FEATURE, which puts this field at 42, not a multiple of four.
    // Read it through the packed struct or by copying bytes; a plain uint32_t pointer to it may be
    // misaligned.
    uint32_t dwRAIDLevelSupportBitmap;
    uint8_t bFlags3;
};
struct SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
struct SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
    uint8_t bMonitoringFlags;
    uint8_t bSecureEraseFlags;
    uint8_t bFlags2;
};
// Three data bytes, held apart from the erase flags byte of sub-page 1, which arrives as a
// separate entry and may be present without this one.
struct SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bWriteEraseSupport;
    uint8_t bSanitizeEraseSupport;
    uint8_t bSanitizeLockSupport;
};
// All eight data bytes are single, so packing changes nothing here, but their order is the order
// of the page: swapping two of them would swap their meanings with no size check failing.
struct SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
    uint8_t bFlags2;
    uint8_t bHighRateDefault;
    uint8_t bHighRateBitmap;
    uint8_t bInternalConnectorPCIeRateLimitDefault;
    uint8_t bInternalConnectorPCIeRateLimitSupported;
    uint8_t bExternalConnectorPCIeRateLimitDefault;
    uint8_t bExternalConnectorPCIeRateLimitSupported;
};
struct SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
    uint8_t bFlags2;
    uint8_t bFlags3;
};
struct SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
};
struct SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
// A shorter page fills only the first fields. With length 2 the entry is 6 bytes, so both read
// fields are set and both write fields stay zero, the same as if the controller had sent zero.
struct SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFWAIOReadSupport;
    uint8_t bDriverAIOReadSupport;
    uint8_t bFWAIOWriteSupport;
    uint8_t bDriverAIOWriteSupport;
};
struct SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bPowerModeSupportBitmap;
    uint8_t bSurvivalModeFlag;
    uint8_t bPowerModeSubCommandSupportBitmap;
};
struct SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
};
struct SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
};
// Nine data bytes with two reserved ones among them. Dropping either would shift every later flag
// byte by one, which the offset checks further down catch.
struct SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags1;
    uint8_t bFlags2;
    uint8_t bReserved2;
    uint8_t bFlags3;
    uint8_t bConfigurationUtilityKeyBind;
    uint8_t bCLICommandFlags1;
    uint8_t bReserved6;
    uint8_t bFlags4;
    uint8_t bFlags5;
};
struct SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bNVMeFlags;
    uint8_t bReserved1;
    // At data byte 2, so offset 6 of the slot; the reserved byte before it keeps it there.
    uint16_t wMaxNVMeStripSize;  // KiB
};
// The 32-bit field follows a single byte and so starts at offset 5. Natural alignment would move
// it to 8 and make the struct 12 bytes, not 9.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bBMICOpcode;
    uint32_t dwDetailBitsSupported;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bBMICOpcode;
    uint8_t bSubcommandsSupported;
    uint8_t bInterfacesEnabled;
    // Covers data bytes 3 and 4, which brings the slot to 9 bytes.
    uint8_t pbReserved3[2];
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER {
    SENSE_FEATURE_PAGE_HEADER header;
    uint32_t dwFlags1;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS {
    SENSE_FEATURE_PAGE_HEADER header;
    uint32_t dwFlags1;
};
// The first data byte is reserved, so the support byte is data byte 1 and the version data byte 2.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bReserved0;
    uint8_t bOFASupport;
    uint8_t bOFAVersion;
    uint8_t bReserved3;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL {
    SENSE_FEATURE_PAGE_HEADER header;
    // Data byte n belongs to index n, 0 to 15, so the three fields after the array are data bytes
    // 16, 17 and 18.
    uint8_t bAllowedProtocols[16];  // one byte per connector
    uint8_t bSupportedSubCommands;
    uint8_t bFlags;
    uint8_t bAllowedLinkWidths;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bOEMID;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFlags;
};
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD {
    SENSE_FEATURE_PAGE_HEADER header;
    // Two separate bytes, not one 16-bit value, so the byte order of the host plays no part in
    // reading them.
    uint8_t bFlags[2];
};
// Page 0xE sub-page 0x10; the diagnostic report shows it under the 0xE/0xF name.
struct SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bReadSubcommands;
    uint8_t bWriteSubcommands;
};
// The 64-bit field starts at offset 5, right after a single byte, and at 239 in SENSE_FEATURE.
// Packing keeps the slot at 13 bytes.
struct SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1 {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bPLDMEnabled;
    uint64_t qwFlags;
};
struct SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED {
    SENSE_FEATURE_PAGE_HEADER header;
    uint8_t bFeatureFlags;
};

// The slots, in this order, inside the controller data area.
struct SENSE_FEATURE {
    // copy_page and feature_page_data reach a slot by its byte offset from the start of this
    // struct. Inserting, resizing or reordering a member moves every slot after it, so the
    // position checks below have to be updated with it.
    SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1 page_1_cache_sub_page_1;
    SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE page_1_cache_sub_page_2_lu_cache;
    SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3 page_1_cache_sub_page_3;
    SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1 page_2_raid_sub_page_1;
    SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1 page_3_backup_sub_page_1;
    SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1 page_4_background_sub_page_1;
    SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE page_4_background_sub_page_2_erase;
    SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1 page_5_connectivity_sub_page_1;
    SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1 page_6_drive_sub_page_1;
    SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1 page_7_encryption_sub_page_1;
    SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1 page_8_io_sub_page_1;
    SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2 page_8_io_sub_page_2;
    SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1 page_9_power_management_sub_page_1;
    SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1 page_a_software_raid_sub_page_1;
    SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1 page_b_kovrax_sub_page_1;
    SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1 page_c_misc_sub_page_1;
    SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1 page_d_nvme_sub_page_1;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT page_e_command_sub_page_2_perform_device_mgmt;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND page_e_command_sub_page_3_oob_command;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER page_e_command_sub_page_4_id_controller;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS page_e_command_sub_page_5_ctrl_params;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA page_e_command_sub_page_6_ofa;
    // The longest slot but one: 23 bytes from 184, so the next starts at 207.
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL page_backplane_discovery_protocol;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA page_e_command_sub_page_8_manufacturing_data;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO page_e_command_sub_page_a_subsystem_info;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM page_e_command_sub_page_d_spdm;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD page_e_command_sub_page_f_idpd;
    SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME page_e_command_sub_page_10_managed_nvme;
    SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1 page_10_command_pldm_features_support_sub_page_1;
    SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED page_11_command_sub_page_1_managed_sed;
};

#pragma pack(pop)

// Slot sizes (header + expected data) and positions.
static_assert(sizeof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1) == 5);
// 4 header bytes, 3 single bytes, four 32-bit sizes and 1 last byte: 4 + 3 + 16 + 1 = 24.
static_assert(sizeof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE) == 24);
// In these sums the 4 is the page header and the second number is the data byte, counted as
// feature_page_data counts it.
static_assert(offsetof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, bLUCacheVersion) == 4 + 2);
static_assert(offsetof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, dwMaxStripSize) == 4 + 3);
static_assert(offsetof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE, bSupportedCacheLineSizes) == 4 + 19);
static_assert(sizeof(SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1) == 13);
static_assert(offsetof(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, dwRAIDLevelSupportBitmap) == 4 + 4);
// Data bytes 4 to 7 are the bitmap, so the last flags byte is data byte 8.
static_assert(offsetof(SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1, bFlags3) == 4 + 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1) == 8);
static_assert(offsetof(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1, bSecureEraseFlags) == 4 + 2);
static_assert(sizeof(SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE) == 7);
static_assert(sizeof(SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1) == 12);
static_assert(sizeof(SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1) == 7);
static_assert(sizeof(SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2) == 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1) == 7);
static_assert(offsetof(SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1, bPowerModeSubCommandSupportBitmap) ==
              4 + 2);
static_assert(sizeof(SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_B_KOVRAX_SUB_PAGE_1) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1) == 13);
static_assert(offsetof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags3) == 4 + 3);
static_assert(offsetof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags4) == 4 + 7);
static_assert(offsetof(SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1, bFlags5) == 4 + 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1) == 8);
static_assert(offsetof(SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1, wMaxNVMeStripSize) == 4 + 2);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT) == 9);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND) == 9);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER) == 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CTRL_PARAMS) == 8);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA) == 8);
static_assert(offsetof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA, bOFASupport) == 4 + 1);
// 4 header bytes, 16 bytes of the array and 3 single bytes.
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL) == 23);
static_assert(offsetof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL, bSupportedSubCommands) ==
              4 + 16);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_A_SUBSYSTEM_INFO) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_D_SPDM) == 5);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_IDPD) == 6);
static_assert(sizeof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_10_MANAGED_NVME) == 6);
static_assert(sizeof(SENSE_FEATURE_PAGE_10_COMMAND_PLDM_FEATURES_SUPPORT_SUB_PAGE_1) == 13);
static_assert(sizeof(SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED) == 5);

// The sum of all slot sizes with no gaps. A changed slot shows up here even if its own size check
// was updated.
static_assert(sizeof(SENSE_FEATURE) == 252);
static_assert(offsetof(SENSE_FEATURE, page_1_cache_sub_page_2_lu_cache) == 5);
// The five slots before it take 5 + 24 + 5 + 13 + 5 = 52 bytes.
static_assert(offsetof(SENSE_FEATURE, page_4_background_sub_page_1) == 52);
static_assert(offsetof(SENSE_FEATURE, page_e_command_sub_page_6_ofa) == 176);
static_assert(offsetof(SENSE_FEATURE, page_backplane_discovery_protocol) == 184);
// The last slot: 247 + 5 gives the full 252.
static_assert(offsetof(SENSE_FEATURE, page_11_command_sub_page_1_managed_sed) == 247);

// The reply of BMIC 0x61: 2 bytes, the u16 length of the entries, the entries.
constexpr uint32_t kFeaturePagesReplySize = 703;
constexpr uint32_t kFeaturePagesAllPages = 0xFFFF0000;
// Serves for two headers of the same size: the one at the front of the reply and the one at the
// front of each page. The first leaves 703 - 4 = 699 bytes for entries; the second is what
// separates a slot's size from its data length.
constexpr uint32_t kFeaturePagesHeaderSize = 4;
