// The editable configuration: the working copy of a controller's
// configuration that the editing operations change and the commit writes,
// with its array, logical-drive and physical-drive entries and flag words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvn_cda.h"
#include "korvn_words.h"
#include "kv_base.h"

constexpr uint32_t kMaxEditableArrays = 64;
constexpr uint32_t kMaxEditableLogicalDrives = 64;
constexpr uint32_t kMaxEditablePhysicalDrives = 384;
constexpr uint32_t kMaxEditableArrayDrives = 128;  // data or spare drives of one array
constexpr uint32_t kMaxEditableArrayLogicalDrives = 64;
constexpr uint32_t kMaxDeletedLogicalDrives = 64;

// Room of the credential fields, terminator included.
constexpr uint32_t kEditablePasswordRoom = 17;
constexpr uint32_t kEditableMasterKeyRoom = 64;
constexpr uint32_t kEditableRecoveryQuestionRoom = 257;
constexpr uint32_t kEditableRecoveryAnswerRoom = 65;
constexpr uint32_t kEditableBootPasswordRoom = 33;
constexpr uint32_t kEditableLabelSize = 64;

// A boot volume: type 0 logical drive, 1 physical drive, 2 remote volume.
struct EDITABLE_BOOT_VOLUME {
    uint8_t type;
    uint16_t dev_number;  // 0xFFFF none
};

// A physical drive's usage and sizes as the copy was made.
struct EDITABLE_PD {
    uint8_t usage;
    uint16_t physical_block_size;
    uint16_t logical_block_size;
    uint64_t total_blocks;
    uint64_t usable_blocks;
};

struct editable_array {
    uint16_t flags;
    uint16_t editable_array_number;
    uint32_t common_drive_type;
    uint16_t common_block_size;
    uint32_t alignment_size_blocks;
    uint64_t common_drive_size_blocks;
    uint64_t offset_to_creatable_space;
    uint16_t data_drive_count;
    uint16_t spare_drive_count;
    uint16_t logical_drive_count;
    uint16_t data_drives[kMaxEditableArrayDrives];
    uint16_t spare_drives[kMaxEditableArrayDrives];
    uint16_t logical_drives[kMaxEditableArrayLogicalDrives];
    uint8_t common_sed_type;
    // The controller's number of the array this slot was read from, 0xFFFF for
    // a new array: slots renumber when an earlier array is deleted, this does not.
    uint16_t controller_array_number;
};

struct editable_ld {
    uint64_t flags;
    uint16_t ld_number;
    uint16_t editable_array_number;
    uint16_t lu_cache_ld_number;  // 0xFFFF none
    uint8_t lu_cache_policy;
    uint8_t lu_cache_algorithm;
    uint32_t lu_cache_line_size_blocks;
    uint8_t RAID_level;
    uint8_t num_parity_groups;
    uint32_t strip_size_blocks;
    uint16_t block_size_bytes;
    uint64_t physical_drive_offset_block;
    uint64_t physical_drive_blocks_per_drive;
    uint64_t drive_size_blocks;
    uint8_t sectors_per_track;
    uint8_t logical_drive_accelerator;
    uint8_t logical_drive_initialization_method;
    char logical_drive_label[kEditableLabelSize];  // not necessarily terminated
};

// One heap block, zero-filled before it is filled, so that the bytes between
// fields are zero and the fingerprint depends on the values alone.
struct EDITABLE_CONFIGURATION {
    uint32_t flags;
    uint8_t controller_rebuild_priority;
    uint8_t controller_transformation_priority;
    uint8_t controller_spare_activation_mode;
    uint32_t controller_write_cache_bypass_threshold;
    uint8_t controller_sanitize_lock;
    uint8_t controller_notify_on_any_broadcast;
    EDITABLE_BOOT_VOLUME controller_primary_boot_volume;
    EDITABLE_BOOT_VOLUME controller_secondary_boot_volume;
    uint8_t controller_bootable_volume_flags;
    uint16_t controller_surface_scan_priority;
    uint8_t controller_parallel_surface_scan_count;
    uint8_t controller_performance_profile;
    uint8_t controller_parity_RAID_DPO;
    uint8_t controller_RAID6x_IRP;
    uint8_t controller_inconsistency_event_notification;
    uint8_t controller_pd_elevator_sort;
    uint8_t controller_max_drive_request_queue_depth;
    uint8_t controller_fls_setting;
    uint16_t controller_mnp_analysis_delay;
    uint8_t controller_survival_mode;
    uint8_t controller_nbwc;
    uint8_t controller_wait_for_cache_room;
    uint8_t controller_read_cache_percent;
    uint8_t controller_drive_write_cache_policy[6];
    uint8_t encryption;  // key manager mode 0 none, 1 express local, 2 local, 3 remote
    char encryption_crypto_officer_password[kEditablePasswordRoom];
    char encryption_user_password[kEditablePasswordRoom];
    char encryption_master_key[kEditableMasterKeyRoom];
    char encryption_recovery_question[kEditableRecoveryQuestionRoom];
    char encryption_recovery_answer[kEditableRecoveryAnswerRoom];
    uint8_t encryption_boot_password_state;
    char encryption_boot_password[kEditableBootPasswordRoom];
    uint64_t encryption_key_cache;
    uint64_t controller_sed_encryption_status;
    uint16_t editable_array_count;
    uint16_t editable_ld_count;
    uint16_t deleted_ld_count;
    uint16_t deleted_logical_drives[kMaxDeletedLogicalDrives];
    EDITABLE_PD editable_pd_list[kMaxEditablePhysicalDrives];
    uint32_t crc;
    editable_array* editable_array_list[kMaxEditableArrays];
    editable_ld* editable_ld_list[kMaxEditableLogicalDrives];
    uint8_t commit_role;  // 0 crypto officer, 1 user, 255 no password
    char commit_password[kEditablePasswordRoom];
};

// Where other parts of the system read the copy by number.
static_assert(offsetof(EDITABLE_CONFIGURATION, controller_nbwc) == 37);
static_assert(offsetof(EDITABLE_CONFIGURATION, encryption_user_password) ==
              offsetof(EDITABLE_CONFIGURATION, encryption_crypto_officer_password) + kEditablePasswordRoom);
static_assert(offsetof(EDITABLE_CONFIGURATION, crc) > offsetof(EDITABLE_CONFIGURATION, editable_pd_list));
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(EDITABLE_CONFIGURATION) == 10408);
#endif

// Change flags of EDITABLE_CONFIGURATION::flags.
enum : uint32_t {
    kConfigControllerParametersChanged = 0x1,
    kConfigSurfaceScanChanged = 0x2,
    kConfigMNPDelayChanged = 0x4,
    kConfigCacheChanged = 0x8,
    kConfigSurvivalModeChanged = 0x10,
    kConfigKeyManagerModeChanged = 0x20,
    kConfigNewCryptoOfficerPassword = 0x40,
    kConfigNewUserPassword = 0x80,
    kConfigNewMasterKey = 0x100,
    kConfigPlaintextAllowedChanged = 0x200,
    kConfigLogicalDriveEncryptionChanged = 0x400,
    kConfigEncryptionSwitched = 0x800,
    kConfigFirmwareLockChanged = 0x1000,
    kConfigNewRecoveryQuestion = 0x2000,
    kConfigNewBootPassword = 0x4000,
    kConfigBootPasswordStateChanged = 0x8000,
    kConfigVolatileKeysChanged = 0x10000,
    kConfigKeyCacheChanged = 0x20000,
    kConfigPendingEncryptionChanges = 0x3FFE0,
    kConfigNotForUserRole = 0x40000,
    kConfigCryptoOfficerPasswordKnown = 0x80000,
    kConfigMasterKeyKnown = 0x100000,
    kConfigPlaintextAllowed = 0x200000,
    kConfigEncryptionEnabled = 0x400000,
    kConfigFirmwareLocked = 0x800000,
};

// editable_array::flags.
enum : uint16_t {
    kEditableArrayNew = 0x1,
    kEditableArrayHasNewLD = 0x2,
    kEditableArrayIOBypass = 0x4,
    kEditableArraySplitMirror = 0x8,
    kEditableArrayLUCache = 0x10,
    kEditableArrayBootConnector = 0x20,
    kEditableArraySEDEncrypted = 0x40,
};

// editable_ld::flags.
constexpr uint64_t kEditableLDLocked = 0x1;
constexpr uint64_t kEditableLDNewDrive = 0x2;
constexpr uint64_t kEditableLDRAIDChosen = 0x8;
constexpr uint64_t kEditableLDStripChosen = 0x20;
constexpr uint64_t kEditableLDSizeChosen = 0x40;
constexpr uint64_t kEditableLDPlacedNew = 0x80;  // with kEditableLDPlaced, for a new drive
constexpr uint64_t kEditableLDPlaced = 0x100;
constexpr uint64_t kEditableLDLabelUnchanged = 0x200;
constexpr uint64_t kEditableLDSparesChanged = 0x400;
constexpr uint64_t kEditableLDIOBypassChanged = 0x800;
constexpr uint64_t kEditableLDLUCacheChanged = 0x1000;
constexpr uint64_t kEditableLDVolatileKeysChanged = 0x2000;
constexpr uint64_t kEditableLDSEDEncrypt = 0x4000;
constexpr uint64_t kEditableLDEncrypted = 0x8000;
constexpr uint64_t kEditableLDKeepDataWhenEncrypting = 0x10000;
constexpr uint64_t kEditableLDEncryptWithoutData = 0x20000;
constexpr uint64_t kEditableLDVolatileKey = 0x40000;
constexpr uint64_t kEditableLDVolatileKeyBackup = 0x80000;
constexpr uint64_t kEditableLDLUCache = 0x100000;
constexpr uint64_t kEditableLDKind3 = 0x200000;
constexpr uint64_t kEditableLDKind4 = 0x400000;
constexpr uint64_t kEditableLDKind5 = 0x800000;
constexpr uint64_t kEditableLDTransformation = 0x1FF000000ull;  // bits 24-32: queued for transformation
// Transformation bits of editable_ld::flags, recomputed by the
// transformation-flag refresh from the committed drive.
constexpr uint64_t kEditableLDOffsetUp = 1ull << 24;
constexpr uint64_t kEditableLDOffsetDown = 1ull << 25;
constexpr uint64_t kEditableLDSizeChange = 1ull << 26;
constexpr uint64_t kEditableLDMoveArray = 1ull << 27;
constexpr uint64_t kEditableLDDrivesSwapped = 1ull << 28;  // the array gains and loses data drives
constexpr uint64_t kEditableLDDrivesAdded = 1ull << 29;    // gains more than it loses: transformed last
constexpr uint64_t kEditableLDDrivesRemoved = 1ull << 30;
constexpr uint64_t kEditableLDLayoutChange = 1ull << 31;  // RAID level, parity groups or strip
constexpr uint64_t kEditableLDEncodeKeepingData = 1ull << 32;
constexpr uint64_t kEditableLDEndDown = 1ull << 33;
constexpr uint64_t kEditableLDEndUp = 1ull << 34;
constexpr uint64_t kEditableLDAllDrivesReplaced = 1ull << 35;
constexpr uint64_t kEditableLDTransformationBits = 0xFFF000000ull;  // bits 24-35
// Queued transformations that keep further changes out: a move to another
// array and an encoding that keeps the data.
constexpr uint64_t kEditableLDMoveOrEncode = kEditableLDMoveArray | kEditableLDEncodeKeepingData;
// What a drive filled from the controller starts with: locked, RAID, strip and
// size chosen, placed, label unchanged.
constexpr uint64_t kEditableLDFilled = 0x3F9;

namespace kv {

// The copy of an area, or null without one (or for an area cda_ok refuses).
inline EDITABLE_CONFIGURATION* editable(const CONTROLLER_DATA_AREA* cda) {
    return cda_ok(cda) ? cda->editable_configuration : nullptr;
}
// An editable array by slot, an editable logical drive by number; null for a
// number beyond the slots, an empty slot or no copy.
inline editable_array* editable_array_at(const CONTROLLER_DATA_AREA* cda, uint32_t array) {
    EDITABLE_CONFIGURATION* e = editable(cda);
    return e && array < kMaxEditableArrays ? e->editable_array_list[array] : nullptr;
}
inline editable_ld* editable_ld_at(const CONTROLLER_DATA_AREA* cda, uint32_t ld) {
    EDITABLE_CONFIGURATION* e = editable(cda);
    return e && ld < kMaxEditableLogicalDrives ? e->editable_ld_list[ld] : nullptr;
}

// The controller's number of the array in editable slot `array`, 0xFFFF for a
// new array or an empty slot. Compare committed records through this, never
// through the slot, which shifts when an earlier array is deleted.
inline uint16_t committed_array(const CONTROLLER_DATA_AREA* cda, uint32_t array) {
    const editable_array* a = editable_array_at(cda, array);
    return a ? a->controller_array_number : 0xFFFF;
}
inline bool is_committed_array(const CONTROLLER_DATA_AREA* cda, uint32_t array, uint32_t committed) {
    const uint16_t n = committed_array(cda, array);
    return n != 0xFFFF && n == committed;
}

// The fingerprint of a filled copy.
uint32_t editable_fingerprint(const EDITABLE_CONFIGURATION& e);

}  // namespace kv

// Internal rules of the editable arrays (korvn_config_array_rules.cpp).
uint32_t __OV_CheckPhysicalDriveSEDType(PCDA cda, uint8_t sed_type, uint64_t sed_status, uint16_t pd);
uint8_t __OV_PhysicalDriveCompat(PCDA cda, uint16_t pd, uint32_t wanted_basic_info, uint64_t wanted_block_size,
                                 bool wanted_boot_connector);
uint8_t __OV_IsDriveCompatibleWithEditableArray(PCDA cda, uint16_t array, uint16_t pd);
uint8_t __OV_IsDriveCompatibleWithArray(PCDA cda, uint16_t reference_pd, uint16_t candidate_pd);
uint16_t __OV_FindSmallestDrive(PCDA cda, uint16_t array, const uint16_t* excluded, uint16_t excluded_count,
                                const uint16_t* added, uint16_t added_count, uint64_t* size);
uint16_t __OV_FindSmallestArrayDrive(PCDA cda, uint16_t array, uint64_t* size,
                                     uint16_t (*enumerator)(PCDA, uint16_t, uint16_t));
uint32_t __OV_GetPhysicalDriveBlockAlignment(PCDA cda, uint16_t pd);
int __OV_CompareUInt16(const void* a, const void* b);
uint8_t __OV_CheckShrinkLayout(PCDA cda, uint16_t ld, uint16_t drives, uint16_t removed, uint8_t mode);
uint8_t __OV_CheckExpandLayout(PCDA cda, uint16_t ld, uint16_t drives, uint16_t added, uint8_t mode);
uint8_t __OV_GetTransformRAIDLevel(PCDA cda, uint8_t raid, uint16_t added);
