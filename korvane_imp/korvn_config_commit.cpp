// The commit of the editable configuration and what the editing checks ask
// before they allow a change: the transformation flags of the editable logical
// drives, the transformation queue, the transformation test and the refresh of
// the editable boot volumes.
#include "korvn_config_commit.h"

#include <cstring>

#include "korvn_array.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "korvn_logicaldrive.h"
#include "korvn_physicaldrive.h"
#include "kv_base.h"

namespace {

using kv::kWalkEnd;
using Settings = LOGICAL_DRIVE_TRANSFORMATION_SETTINGS;

// Codes of _OV_CanTransformLogicalDrive.
enum : uint32_t {
    kTransformAllowed = 1,
    kTransformMemory = 2,
    kTransformMovesUpShrinking = 3,
    kTransformBackupPower = 4,
    kTransformFullStripe = 5,
    kTransformBadData = 6,
};
constexpr uint32_t kTransformsWithoutBackupPower = 0x20;  // OV_ControllerSupportsTransformations
constexpr uint32_t kBackupPowerCharged = 3;

constexpr uint32_t kLDEncrypted = 0x1;  // logical-drive encryption information
constexpr uint32_t kQueueCountOffset = offsetof(SENSE_EXPANSION_ABILITY, bQueuedTransformationCount);

// Boot volume types of EDITABLE_BOOT_VOLUME.
constexpr uint8_t kBootLogicalDrive = 0, kBootPhysicalDrive = 1;

// The next editable logical drive after `ld` (which it advances), or null.
editable_ld* next_editable_ld(PCDA cda, uint16_t& ld) {
    ld = OV_EnumerateEditableLogicalDrives(cda, ld);
    return ld == kWalkEnd ? nullptr : kv::editable_ld_at(cda, ld);
}

bool listed(const uint16_t* list, uint32_t count, uint16_t value) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == value) return true;
    return false;
}

// a x b, or the largest value when it does not fit.
uint64_t saturating_mul(uint64_t a, uint64_t b) {
    uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

// The memory a change of layout needs to restripe, in bytes. Overflow counts
// as more than any controller has.
uint64_t transformation_memory(const Settings& old, const Settings& now) {
    if (old.strip_size_blocks == now.strip_size_blocks)
        return saturating_mul(saturating_mul(now.strip_size_blocks, now.block_size_bytes), now.usable_drive_count);
    const uint64_t a = uint64_t{old.usable_drive_count} * old.strip_size_blocks;
    const uint64_t b = uint64_t{now.usable_drive_count} * now.strip_size_blocks;
    const uint64_t g = OV_gcd(a, b);
    const uint64_t lcm = g ? saturating_mul(a / g, b) : 0;
    const uint32_t block = old.block_size_bytes > now.block_size_bytes ? old.block_size_bytes : now.block_size_bytes;
    return saturating_mul(block, lcm);
}

// The transformation bits of one editable drive that exists on the controller.
uint64_t transformation_bits(PCDA cda, const editable_ld& l, const LogicalDriveRecord& r) {
    uint64_t flags = l.flags & ~kEditableLDTransformationBits;
    const uint16_t ld = l.ld_number;
    if ((flags & kEditableLDEncrypted) && !(OV_GetLogicalDriveEncryptionInfo(cda, ld) & kLDEncrypted))
        flags |= (flags & kEditableLDKeepDataWhenEncrypting) ? kEditableLDEncodeKeepingData
                                                             : kEditableLDEncryptWithoutData;
    if (l.drive_size_blocks != OV_GetLogicalDriveSize(cda, ld, 0)) flags |= kEditableLDSizeChange;

    const editable_array* a = kv::editable_array_at(cda, l.editable_array_number);
    if (!kv::is_committed_array(cda, l.editable_array_number, r.array_number)) {
        flags = (flags & ~kEditableLDSEDEncrypt) | kEditableLDMoveArray;
        constexpr uint16_t kNewSEDArray = kEditableArrayNew | kEditableArraySEDEncrypted;
        if (a && (a->flags & kNewSEDArray) == kNewSEDArray) flags |= kEditableLDSEDEncrypt;
    } else {
        const uint64_t end = l.physical_drive_offset_block + l.physical_drive_blocks_per_drive;
        const uint64_t committed_end = r.data_offset + r.blocks_per_drive;
        if (end < committed_end) flags |= kEditableLDEndDown;
        if (end > committed_end) flags |= kEditableLDEndUp;
        if (l.physical_drive_offset_block < r.data_offset) flags |= kEditableLDOffsetDown;
        if (l.physical_drive_offset_block > r.data_offset) flags |= kEditableLDOffsetUp;

        uint32_t added = 0, removed = 0, committed = 0;
        const uint32_t drives = kv::drive_limit(cda);
        const uint8_t* map =
            r.array_number < kMaxArraysSupported ? cda->array_record_list[r.array_number].data_drive_bitmap : nullptr;
        const uint32_t data_count = a ? kv::min_of<uint32_t>(a->data_drive_count, kMaxEditableArrayDrives) : 0;
        for (uint32_t i = 0; i < data_count; ++i) {
            const uint16_t d = a->data_drives[i];
            if (!map || d >= drives || !((map[d / 8] >> (d % 8)) & 1)) ++added;
        }
        for (uint32_t d = 0; map && d < drives; ++d) {
            if (!((map[d / 8] >> (d % 8)) & 1)) continue;
            ++committed;
            if (!a || !listed(a->data_drives, data_count, static_cast<uint16_t>(d))) ++removed;
        }
        if (added && removed) flags |= kEditableLDDrivesSwapped;
        if (added > removed) flags |= kEditableLDDrivesAdded;
        if (added < removed) flags |= kEditableLDDrivesRemoved;
        if (committed && removed == committed && (flags & kEditableLDDrivesSwapped)) {
            flags = (flags & ~kEditableLDSEDEncrypt) | kEditableLDAllDrivesReplaced;
            if (a && (a->flags & kEditableArraySEDEncrypted)) flags |= kEditableLDSEDEncrypt;
        }
    }

    const uint32_t raid = OV_GetLogicalDriveRAIDInfo(cda, ld);
    const uint64_t strip = OV_GetLogicalDriveSize(cda, ld, 2);
    if (l.RAID_level != static_cast<uint8_t>(raid) || l.num_parity_groups != static_cast<uint8_t>(raid >> 8) ||
        strip > UINT32_MAX || strip != l.strip_size_blocks)
        flags |= kEditableLDLayoutChange;
    return flags;
}

// A boot volume the copy can no longer boot from.
bool boot_volume_gone(PCDA cda, const EDITABLE_CONFIGURATION& e, const EDITABLE_BOOT_VOLUME& v) {
    if (v.dev_number == kWalkEnd) return false;
    if (v.type == kBootLogicalDrive) return kv::editable_ld_at(cda, v.dev_number) == nullptr;
    if (v.type != kBootPhysicalDrive) return false;
    if (v.dev_number >= kMaxEditablePhysicalDrives) return true;
    const uint8_t usage = e.editable_pd_list[v.dev_number].usage;
    return (usage != kv::kUsageAvailable && usage != kv::kUsageNotSupported) ||
           !__OV_CheckBootPhysicalDrive(cda, v.dev_number);
}

}  // namespace

extern "C" {

KV_API uint32_t _OV_InitializeLogicalDriveTransformationSettings(PCDA cda, uint16_t ld, Settings* settings) {
    if (!settings) return 0;
    *settings = Settings{};
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 0;
    const editable_array* a = kv::editable_array_at(cda, l->editable_array_number);
    Settings& s = *settings;
    s.array_number = l->editable_array_number;
    s.data_drive_count = a ? a->data_drive_count : 0;
    s.block_size_bytes = l->block_size_bytes;
    s.RAID_level = l->RAID_level;
    s.num_parity_groups = l->num_parity_groups;
    s.strip_size_blocks = l->strip_size_blocks;
    s.drive_size_blocks = l->drive_size_blocks;
    s.physical_drive_offset_block = l->physical_drive_offset_block;
    s.usable_drive_count = __OV_GetUsableDriveCount(s.data_drive_count, s.RAID_level, s.num_parity_groups);
    s.physical_drive_blocks_per_drive = l->physical_drive_blocks_per_drive;
    return 0;
}

KV_API uint32_t _OV_CanTransformLogicalDrive(PCDA cda, uint16_t ld, Settings* settings) {
    if (!kv::cda_ok(cda) || !settings || ld >= kMaxLogicalDrivesSupported || ld >= kv::ld_limit(cda) ||
        !OV_RequestArrayConfigurationInformation(cda))
        return kTransformBadData;
    Settings& now = *settings;
    now.usable_drive_count = __OV_GetUsableDriveCount(now.data_drive_count, now.RAID_level, now.num_parity_groups);
    now.physical_drive_blocks_per_drive =
        __OV_GetLogicalDriveUsageBlocks(now.drive_size_blocks, now.strip_size_blocks, now.usable_drive_count);
    if (!kv::configured_ld(cda, ld)) return kTransformAllowed;

    Settings old;
    _OV_GetLogicalDriveLayout(cda, ld, &old);
    if (!(OV_ControllerSupportsTransformations(cda) & kTransformsWithoutBackupPower) &&
        OV_GetControllerBackupPowerSourceStatus(cda) != kBackupPowerCharged)
        return kTransformBackupPower;
    if (OV_GetControllerTransformationMemorySize(cda) < transformation_memory(old, now)) return kTransformMemory;
    if (kv::is_committed_array(cda, now.array_number, old.array_number) && now.physical_drive_offset_block > old.physical_drive_offset_block &&
        now.physical_drive_blocks_per_drive < old.physical_drive_blocks_per_drive)
        return kTransformMovesUpShrinking;
    // A stripe beyond 32 bits of bytes is beyond any safe size.
    const uint64_t strip_bytes = uint64_t{now.block_size_bytes} * now.strip_size_blocks;
    return __OV_IsFullStripeSizeSafe(cda, now.data_drive_count, now.RAID_level, now.num_parity_groups,
                                     static_cast<uint32_t>(kv::min_of<uint64_t>(strip_bytes, UINT32_MAX)))
               ? kTransformAllowed
               : kTransformFullStripe;
}

KV_API uint32_t _OV_IsLogicalDriveTransformable(PCDA cda, uint16_t ld) {
    Settings present;
    _OV_GetLogicalDriveLayout(cda, ld, &present);
    return _OV_CanTransformLogicalDrive(cda, ld, &present);
}

KV_API uint16_t _OV_RefreshEditableLogicalDriveTransformationFlags(PCDA cda) {
    uint16_t ld = kWalkEnd;
    while (editable_ld* l = next_editable_ld(cda, ld)) {
        if (l->flags & kEditableLDNewDrive) continue;
        const LogicalDriveRecord* r = kv::configured_ld(cda, ld);
        // Nothing committed to compare with: nothing to transform.
        l->flags = r ? transformation_bits(cda, *l, *r) : (l->flags & ~kEditableLDTransformationBits);
    }
    return ld;
}

KV_API uint16_t _OV_GetEditableLogicalDriveTransformationQueueCount(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    uint32_t count = 0;
    if (OV_RequestSenseExpansionAbilityBuffer(cda) &&
        cda->sense_expansion_ability_buffer.dwFixedStructureLength > kQueueCountOffset)
        count = cda->sense_expansion_ability_buffer.bQueuedTransformationCount;
    uint16_t ld = kWalkEnd;
    while (const editable_ld* l = next_editable_ld(cda, ld))
        if (l->flags & kEditableLDTransformation) ++count;
    return static_cast<uint16_t>(count);
}

KV_API uint32_t _OV_RefreshEditableControllerBootVolumes(PCDA cda) {
    EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return 0;
    struct Volume {
        EDITABLE_BOOT_VOLUME& volume;
        uint8_t changed;
    };
    const Volume volumes[] = {{.volume = e->controller_primary_boot_volume, .changed = 0x1},
                              {.volume = e->controller_secondary_boot_volume, .changed = 0x2}};
    uint32_t cleared = 0;
    for (const Volume& v : volumes) {
        if (!boot_volume_gone(cda, *e, v.volume)) continue;
        v.volume.dev_number = kWalkEnd;
        e->controller_bootable_volume_flags |= v.changed;
        e->flags |= kConfigControllerParametersChanged;
        ++cleared;
    }
    return cleared;
}

}  // extern "C"
