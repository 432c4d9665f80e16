// The commit of the editable configuration and what the editing checks ask
// before they allow a change: the transformation flags of the editable logical
// drives, the transformation queue, the transformation test and the refresh of
// the editable boot volumes.
#include "korvn_config_commit.h"

#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "korvn_config_steps.h"
#include "korvn_logicaldrive.h"
#include "korvn_physicaldrive.h"
#include "korvn_secret.h"
#include "korvn_words.h"
#include "kv_base.h"
#include "korvn_checks.h"

namespace {

using kv::kWalkEnd;
using Settings = LOGICAL_DRIVE_TRANSFORMATION_SETTINGS;

using kv::kTransformAllowed, kv::kTransformMemory, kv::kTransformMovesUpShrinking, kv::kTransformBackupPower,
    kv::kTransformFullStripe, kv::kTransformBadData;

// Compared with the length the controller reports for its answer, to tell whether that answer
// reaches the queue count at all.
constexpr uint32_t kQueueCountOffset = offsetof(SENSE_EXPANSION_ABILITY, bQueuedTransformationCount);

// Boot volume types of EDITABLE_BOOT_VOLUME.
constexpr uint8_t kBootLogicalDrive = 0, kBootPhysicalDrive = 1;

using kv::for_each_ld;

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
    // With an unchanged strip size one stripe of the new layout is enough: 256 blocks of 512 bytes
    // on 5 usable drives need 655360 bytes.
    if (old.strip_size_blocks == now.strip_size_blocks)
        return saturating_mul(saturating_mul(now.strip_size_blocks, now.block_size_bytes), now.usable_drive_count);
    // With different strip sizes the buffer must end on a stripe boundary of both layouts, so it
    // holds their least common multiple. 4 drives x 128 blocks = 512 and 3 x 256 = 768 have gcd
    // 256, which gives 1536 blocks.
    const uint64_t a = uint64_t{old.usable_drive_count} * old.strip_size_blocks;
    const uint64_t b = uint64_t{now.usable_drive_count} * now.strip_size_blocks;
    const uint64_t g = OV_gcd(a, b);
    // Dividing before multiplying keeps the intermediate value small. A gcd of 0 means both
    // stripes are empty, and the test avoids a division by zero.
    const uint64_t lcm = g ? saturating_mul(a / g, b) : 0;
    const uint32_t block = old.block_size_bytes > now.block_size_bytes ? old.block_size_bytes : now.block_size_bytes;
    return saturating_mul(block, lcm);
}

// The transformation bits of one editable drive that exists on the controller.
uint64_t transformation_bits(PCDA cda, const editable_ld& l, const LogicalDriveRecord& r) {
    // The transformation bits are worked out from nothing on each call, so a change that was
    // undone in the copy loses its bit. The other flags are carried over.
    uint64_t flags = l.flags & ~kEditableLDTransformationBits;
    const uint16_t ld = l.ld_number;
    // Applies when the copy wants encryption and the controller does not report it yet. The
    // keep-data flag then picks between encoding in place and encrypting without the old contents.
    if ((flags & kEditableLDEncrypted) && !(OV_GetLogicalDriveEncryptionInfo(cda, ld) & kv::kLDEncrypted))
        flags |= (flags & kEditableLDKeepDataWhenEncrypting) ? kEditableLDEncodeKeepingData
                                                             : kEditableLDEncryptWithoutData;
    if (l.drive_size_blocks != OV_GetLogicalDriveSize(cda, ld, OV_LD_SIZE_BLOCKS)) flags |= kEditableLDSizeChange;

    const editable_array* a = kv::editable_array_at(cda, l.editable_array_number);
    // A drive that goes to another array gets the move bit alone: offsets and drive lists of two
    // different arrays cannot be compared, so the geometry tests belong to the other branch.
    if (!kv::is_committed_array(cda, l.editable_array_number, r.array_number)) {
        flags = (flags & ~kEditableLDSEDEncrypt) | kEditableLDMoveArray;
        constexpr uint16_t kNewSEDArray = kEditableArrayNew | kEditableArraySEDEncrypted;
        // Both bits must be set, so the SED encryption bit is given to a moving drive only when
        // its target array is new and encrypted by its own drives.
        if (a && (a->flags & kNewSEDArray) == kNewSEDArray) flags |= kEditableLDSEDEncrypt;
    } else {
        // Start and end are judged separately. A drive committed at offset 800 with 700 blocks per
        // drive and now at 1000 with 500 ends at 1500 both times, so it gets the offset-up bit and
        // no end bit.
        const uint64_t end = l.physical_drive_offset_block + l.physical_drive_blocks_per_drive;
        const uint64_t committed_end = r.data_offset + r.blocks_per_drive;
        if (end < committed_end) flags |= kEditableLDEndDown;
        if (end > committed_end) flags |= kEditableLDEndUp;
        if (l.physical_drive_offset_block < r.data_offset) flags |= kEditableLDOffsetDown;
        if (l.physical_drive_offset_block > r.data_offset) flags |= kEditableLDOffsetUp;

        // Counts both directions of difference. Committed drives 0, 1, 2 against 1, 2, 3, 4 in the
        // copy give 2 added and 1 removed, which sets the swapped and the added bits; one drive
        // exchanged for another sets swapped alone.
        uint32_t added = 0, removed = 0, committed = 0;
        const uint32_t drives = kv::drive_limit(cda);
        const uint8_t* map =
            r.array_number < kMaxArraysSupported ? cda->array_record_list[r.array_number].data_drive_bitmap : nullptr;
        const uint32_t data_count = a ? kv::min_of<uint32_t>(a->data_drive_count, kMaxEditableArrayDrives) : 0;
        for (uint32_t i = 0; i < data_count; ++i) {
            const uint16_t d = a->data_drives[i];
            // The number is checked against the drive limit before it indexes the bitmap. A drive
            // outside the limit, or an array without a bitmap, makes the drive count as added.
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
        // No committed data drive is left, for example drives 0 and 1 replaced by 4 and 5. The SED
        // encryption bit is then dropped and set again from the array's present state.
        if (committed && removed == committed && (flags & kEditableLDDrivesSwapped)) {
            flags = (flags & ~kEditableLDSEDEncrypt) | kEditableLDAllDrivesReplaced;
            if (a && (a->flags & kEditableArraySEDEncrypted)) flags |= kEditableLDSEDEncrypt;
        }
    }

    // The low byte of the RAID information is the level and the next byte the parity group count.
    // A strip that does not fit 32 bits can never equal the copy's value, so it counts as a layout
    // change.
    const uint32_t raid = OV_GetLogicalDriveRAIDInfo(cda, ld);
    const uint64_t strip = OV_GetLogicalDriveSize(cda, ld, OV_LD_SIZE_STRIP_BLOCKS);
    if (l.RAID_level != static_cast<uint8_t>(raid) || l.num_parity_groups != static_cast<uint8_t>(raid >> 8) ||
        strip > UINT32_MAX || strip != l.strip_size_blocks)
        flags |= kEditableLDLayoutChange;
    return flags;
}

// A boot volume the copy can no longer boot from.
bool boot_volume_gone(PCDA cda, const EDITABLE_CONFIGURATION& e, const EDITABLE_BOOT_VOLUME& v) {
    // An unset volume is not gone, so it is not cleared a second time or counted again.
    if (v.dev_number == kWalkEnd) return false;
    if (v.type == kBootLogicalDrive) return kv::editable_ld_at(cda, v.dev_number) == nullptr;
    if (v.type != kBootPhysicalDrive) return false;
    if (v.dev_number >= kMaxEditablePhysicalDrives) return true;
    // A physical boot drive must be either available or of the not-supported usage in the copy,
    // and must also pass the boot check. With any other usage the volume counts as gone.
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
    // The result is 0 on every path, so it tells nothing about success. For an unknown drive the
    // caller finds the settings reset to their defaults.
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
    // Depends on the drive count, RAID level and parity groups filled in above, so it has to come
    // after them.
    s.usable_drive_count = __OV_GetUsableDriveCount(s.data_drive_count, s.RAID_level, s.num_parity_groups);
    s.physical_drive_blocks_per_drive = l->physical_drive_blocks_per_drive;
    return 0;
}

KV_API uint32_t _OV_CanTransformLogicalDrive(PCDA cda, uint16_t ld, Settings* settings) {
    if (!kv::cda_ok(cda) || !settings || ld >= kMaxLogicalDrivesSupported || ld >= kv::ld_limit(cda) ||
        !OV_RequestArrayConfigurationInformation(cda))
        return kTransformBadData;
    Settings& now = *settings;
    // These two fields are derived and written back into the caller's settings, replacing whatever
    // was there. The checks below and the caller then work with the same figures.
    now.usable_drive_count = __OV_GetUsableDriveCount(now.data_drive_count, now.RAID_level, now.num_parity_groups);
    now.physical_drive_blocks_per_drive =
        __OV_GetLogicalDriveUsageBlocks(now.drive_size_blocks, now.strip_size_blocks, now.usable_drive_count);
    // A drive that is not on the controller has no data to restripe, so the remaining checks do
    // not apply to it.
    if (!kv::configured_ld(cda, ld)) return kTransformAllowed;

    Settings old;
    _OV_GetLogicalDriveLayout(cda, ld, &old);
    // Controllers that can transform without backup power skip this test; for the others the power
    // source must be fully charged and not merely present.
    if (!(OV_ControllerSupportsTransformations(cda) & kv::kTransformsWithoutBackupPower) &&
        OV_GetControllerBackupPowerSourceStatus(cda) != kv::kBackupPowerCharged)
        return kTransformBackupPower;
    if (OV_GetControllerTransformationMemorySize(cda) < transformation_memory(old, now)) return kTransformMemory;
    // Within one array a drive may move up or take fewer blocks per drive, but not both. From
    // offset 1000 with 5000 blocks, going to 2000 with 5000 passes this test and going to 2000
    // with 4000 is refused.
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
    // Offers the present layout as the new one. The strip size is then equal on both sides, so the
    // memory test asks for a single stripe, and the test for moving up while shrinking cannot
    // refuse.
    Settings present;
    _OV_GetLogicalDriveLayout(cda, ld, &present);
    return _OV_CanTransformLogicalDrive(cda, ld, &present);
}

KV_API uint16_t _OV_RefreshEditableLogicalDriveTransformationFlags(PCDA cda) {
    for_each_ld(cda, [&](uint16_t ld, editable_ld& l) {
        // A new drive has no committed state to differ from, so its flags are left as they are.
        if (l.flags & kEditableLDNewDrive) return;
        const LogicalDriveRecord* r = kv::configured_ld(cda, ld);
        // Nothing committed to compare with: nothing to transform.
        l.flags = r ? transformation_bits(cda, l, *r) : (l.flags & ~kEditableLDTransformationBits);
    });
    return kWalkEnd;  // where the walk ended
}

KV_API uint16_t _OV_GetEditableLogicalDriveTransformationQueueCount(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Adds what the controller has queued to what the copy would queue: 3 reported and 2 flagged
    // drives give 5. The flags are read as they stand, so they must have been refreshed after the
    // last edit.
    uint32_t count = 0;
    // If the request fails or the answer is too short to hold the field, the controller's share
    // counts as 0 and only the copy's drives are counted.
    if (OV_RequestSenseExpansionAbilityBuffer(cda) &&
        cda->sense_expansion_ability_buffer.dwFixedStructureLength > kQueueCountOffset)
        count = cda->sense_expansion_ability_buffer.bQueuedTransformationCount;
    for_each_ld(cda, [&](uint16_t, const editable_ld& l) { count += (l.flags & kEditableLDTransformation) ? 1 : 0; });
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
        // Unsetting the volume is not enough: the two flags below record which of the volumes
        // changed and mark the controller parameters, so that the commit writes them.
        v.volume.dev_number = kWalkEnd;
        e->controller_bootable_volume_flags |= v.changed;
        e->flags |= kConfigControllerParametersChanged;
        ++cleared;
    }
    return cleared;
}

}  // extern "C"

// ---- Whether a commit may start

namespace {

// Codes of the commit checks.
enum : uint32_t {
    // Only this code lets a commit go ahead. The value 5 is taken by kFingerprintFailed further
    // down, so it must not be reused here.
    kCommitAllowed = 1,
    kCommitNoCopy = 2,
    kCommitNothingToDo = 3,
    kCommitIncompleteDrive = 4,
    kCommitNoOfficerPassword = 6,
    kCommitNoMasterKey = 7,
    kCommitNeedsPassword = 8,
    kCommitSpareOnRAID0 = 9,
    kCommitBrokenLUCache = 10,
    kCommitActivationRunning = 11,
    kCommitNotForUserRole = 17,
    kCommitWrongPassword = 18,
};
constexpr uint32_t kAllConfigChanges = 0x3FFFF;  // change flags 0-17

// A drive whose record the commit writes.
bool ld_changed(const editable_ld& l) {
    constexpr uint64_t kWritten = kEditableLDNewDrive | kEditableLDSparesChanged | kEditableLDLUCacheChanged |
                                  kEditableLDSEDEncrypt | kEditableLDTransformation;
    // The label flag works the other way round from the rest: a drive without it counts as
    // changed.
    return (l.flags & kWritten) || !(l.flags & kEditableLDLabelUnchanged);
}

// An LU cache drive whose partner does not name it back.
bool lu_cache_broken(const EDITABLE_CONFIGURATION& e, const editable_ld& l) {
    if (!(l.flags & kEditableLDLUCache)) return false;
    // The partner number is tested before it is used as an index. If cache drive 5 names data
    // drive 2, then drive 2 must exist in the copy and name 5.
    if (l.lu_cache_ld_number >= kMaxEditableLogicalDrives) return true;
    const editable_ld* data = e.editable_ld_list[l.lu_cache_ld_number];
    return !data || data->lu_cache_ld_number != l.ld_number;
}

// Spares an array's RAID 0 drives would not use, or an auto-replace spare on one.
bool spares_on_raid0(PCDA cda, uint16_t array, const editable_array& a) {
    const uint32_t lds = kv::min_of<uint32_t>(a.logical_drive_count, kMaxEditableArrayLogicalDrives);
    // Without this exit an array with no logical drives would pass the comparison below as 0 == 0
    // and be reported.
    if (lds == 0 || a.spare_drive_count == 0) return false;
    uint32_t raid0 = 0;
    for (uint32_t i = 0; i < lds; ++i)
        if (const editable_ld* l = kv::editable_ld_at(cda, a.logical_drives[i]); l && l->RAID_level == OV_RAID_0)
            ++raid0;
    // One RAID 0 drive beside a RAID 5 drive is accepted with ordinary spares and refused with
    // auto-replace ones. When all drives are RAID 0, a spare of either kind is refused.
    return raid0 == lds || (raid0 && OV_GetEditableArraySpareType(cda, array) == OV_SPARE_AUTO_REPLACE);
}

// The size includes the terminator, so "abc" gives 4, while a null pointer gives 0.
uint32_t password_size(const char* password) { return password ? static_cast<uint32_t>(std::strlen(password)) + 1 : 0; }

}  // namespace

extern "C" {

KV_API uint32_t _OV_CanCommitEditableConfiguration(PCDA cda) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kCommitNoCopy;
    // The checks run in a fixed order and the first refusal is returned, so a caller who removes
    // one cause may then meet the next.
    if (_OV_IsControllerOnlineFirmwareActivationRunning(cda, 1)) return kCommitActivationRunning;
    if (e->encryption != 0) {
        if (!(e->flags & kConfigCryptoOfficerPasswordKnown)) return kCommitNoOfficerPassword;
        if (!(e->flags & kConfigMasterKeyKnown)) return kCommitNoMasterKey;
    }
    // Under predictive spare activation the RAID 0 rule does not apply, and the walk over the
    // arrays is skipped.
    if (e->controller_spare_activation_mode != kv::kSAMPredictive) {
        for (uint16_t a = OV_EnumerateEditableArrays(cda, kWalkEnd); a != kWalkEnd; a = OV_EnumerateEditableArrays(cda, a))
            if (const editable_array* array = kv::editable_array_at(cda, a); array && spares_on_raid0(cda, a, *array))
                return kCommitSpareOnRAID0;
    }
    // The findings are gathered over the whole list before any is returned, because an incomplete
    // drive takes precedence over a broken cache pair wherever the two stand in the list.
    bool changed = false, incomplete = false, broken = false;
    for (const editable_ld* l : e->editable_ld_list) {
        if (!l) continue;
        changed |= ld_changed(*l);
        // A new drive stays incomplete until its locked flag is set.
        incomplete |= (l->flags & kEditableLDNewDrive) && !(l->flags & kEditableLDLocked);
        broken |= lu_cache_broken(*e, *l);
    }
    if (changed) return incomplete ? kCommitIncompleteDrive : broken ? kCommitBrokenLUCache : kCommitAllowed;
    if (e->deleted_ld_count != 0 || (e->flags & kAllConfigChanges)) return kCommitAllowed;
    // Reached only when no drive is changed, and a pending transformation would have counted as a
    // change. The figure is therefore what the controller itself has queued, and a commit with an
    // otherwise unchanged copy is allowed for 1 to 64 of them.
    const uint32_t transformation_queue_size = _OV_GetEditableLogicalDriveTransformationQueueCount(cda);
    KV_ASSERT_TEXT(transformation_queue_size <= kv::kTransformationQueueDepth, "transformation_queue_size <= 64",
                   "Number of queued transformations exceeds max supported");
    return transformation_queue_size >= 1 && transformation_queue_size <= kv::kTransformationQueueDepth
               ? kCommitAllowed
               : kCommitNothingToDo;
}

KV_API uint32_t OV_CanCommitEditableConfiguration(PCDA cda) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kCommitNoCopy;
    const uint32_t code = _OV_CanCommitEditableConfiguration(cda);
    // Encryption changes of a local or remote key manager need the password of the encrypted commit.
    if (code == kCommitAllowed && (e->flags & kConfigPendingEncryptionChanges) && e->encryption > 1 &&
        _OV_GetControllerEncryptionMode(cda) > 1)
        return kCommitNeedsPassword;
    return code;
}

KV_API uint32_t OV_CanCommitEncryptedEditableConfigurationSafe(PCDA cda, uint32_t role, const char* password,
                                                               uint32_t size) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kCommitNoCopy;
    // The role is judged before the password, so a change closed to that role is refused without
    // the password being tried.
    if (role != 0 && (e->flags & kConfigNotForUserRole)) return kCommitNotForUserRole;
    if ((e->flags & kConfigPendingEncryptionChanges) && !OV_VerifyEncryptionPasswordSafe(cda, role, password, size))
        return kCommitWrongPassword;
    // Asks the inner check and not OV_CanCommitEditableConfiguration, which would answer that a
    // password is needed although one has been given here.
    return _OV_CanCommitEditableConfiguration(cda);
}

KV_API uint32_t OV_CanCommitEncryptedEditableConfiguration(PCDA cda, uint32_t role, const char* password) {
    return OV_CanCommitEncryptedEditableConfigurationSafe(cda, role, password, password_size(password));
}

}  // extern "C"

// ---- What the driver asks itself

namespace {


// Whether the controller takes a cache configuration.
bool takes_cache_configuration(PCDA cda) {
    // Where feature pages are supported they alone decide: if they are not loaded the answer is
    // no, without falling back to the identify data.
    if (OV_ControllerFeaturePagesSupported(cda))
        return kv::feature_pages(cda) == kv::Pages::kLoaded && (kv::page_byte(cda, kPageCache1, 0) & 0x4);
    constexpr uint32_t kExtraNoCacheConfiguration = 1u << 7;
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    // The identify bit is a negative one: when set, the controller takes no cache configuration.
    // The gate on the field's offset is asked before the field is read.
    return id && kv::identify_gate(*id, offsetof(IDENTIFY_CONTROLLER, dwExtraControllerFlags)) &&
           !(id->dwExtraControllerFlags & kExtraNoCacheConfiguration);
}

}  // namespace

// ---- The driver

uint32_t __OV_DoCommitEditableConfiguration(PCDA cda, uint8_t role, const char* password, uint32_t size) {
    EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return 0;
    // A reference into the controller area. Each step ORs its failures in and the later steps
    // still run, so one failed step does not stop the commit, and the caller can log the mask
    // afterwards.
    uint64_t& mask = cda->commit_error_mask;

    // 1. What the steps below need from before any change.
    OV_DebugLogEditableConfiguration(cda, 3);
    // Read before the first change, because step 7 chooses its order by the state the controller
    // was in when the commit began.
    const uint64_t encryption_status = OV_GetControllerEncryptionStatus(cda);
    const uint16_t committed_lds =
        OV_RequestIdentifyControllerBuffer(cda) ? cda->identify_controller_buffer.wExtendedLogicalUnitCount : 0;
    bool no_logical_drives = committed_lds == 0;

    // 2. The credentials of the encryption commands.
    e->commit_role = role;
    if (password) {
        // Wiping first keeps the tail of a longer earlier password from staying behind a shorter
        // one. At most 16 bytes are copied, and fewer when the terminator or `size` comes first.
        kv::wipe(e->commit_password);
        std::memcpy(e->commit_password, password, strnlen(password, kv::min_of<uint32_t>(size, 16)));
    }

    // 3. Deletions.
    const uint16_t deleted = kv::min_of<uint16_t>(e->deleted_ld_count, kMaxDeletedLogicalDrives);
    if (deleted != 0) {
        bool ok = true;
        // The signatures are invalidated in a pass of their own, while the listed drives still
        // exist.
        for (uint16_t i = 0; i < deleted; ++i) __OV_InvalidateLogicalDrivePartitionSignatures(cda, e->deleted_logical_drives[i]);
        // When the list covers as many drives as are committed, the whole configuration goes in
        // one act instead of drive by drive. It then counts as a controller without logical drives
        // from here on.
        if (committed_lds == e->deleted_ld_count) {
            SC_DebugLog(2, 0, "Deleting all lds\n");
            ok = !kv::clears_configuration(cda) ? __OV_DeleteAllLogicalDrives(cda) == 1
                                                : OV_ClearConfiguration(cda, 1, 0xFFFFFFFF, 0) == 1;
            no_logical_drives = true;
        } else {
            // LU cache drives are handled in a separate pass ahead of the deletions, so that no
            // data drive is deleted before the listed caches have been dealt with.
            for (uint16_t i = 0; i < deleted; ++i) {
                const uint16_t ld = e->deleted_logical_drives[i];
                if (kv::ld_basic_kind(OV_GetLogicalDriveBasicInfo(cda, ld)) == kv::kLDKindLUCache)
                    ok &= __OV_DestroyLUCacheLogicalDrive(cda, ld) == 1;
            }
            for (uint16_t i = 0; i < deleted; ++i) ok &= __OV_DeleteLogicalDrive(cda, e->deleted_logical_drives[i]) == 1;
        }
        // One bit stands for the whole step; which deletion failed cannot be told from the mask.
        if (!ok) mask |= kCommitErrorDelete;
    }

    // 4-5. Controller parameters, again after the drives exist when there were none.
    if (e->editable_ld_count != 0) mask |= __OV_CommitEditableControllerParameters(cda);
    // Setting these flags makes the later settings steps run even if the user changed nothing
    // there, so that a controller which started empty gets its parameters once the new drives
    // exist.
    if (no_logical_drives) {
        e->flags |= kConfigControllerParametersChanged | kConfigMNPDelayChanged;
        if (e->editable_ld_count != 0) e->flags |= kConfigSurfaceScanChanged;
    }

    // 6. Spares and accelerators of committed drives (IO bypass switched off here).
    for_each_ld(cda, [&](uint16_t ld, const editable_ld& l) {
        // New drives have not been created yet at this point; their spares wait for step 17.
        if (l.flags & kEditableLDNewDrive) return;
        if ((l.flags & kEditableLDSparesChanged) && !(l.flags & kEditableLDMoveArray))
            mask |= __OV_CommitEditableSpareDriveChanges(cda, ld);
        // Switching the bypass off happens here and switching it on in step 17, so the steps in
        // between run with the bypass already off where it is to go.
        if ((l.flags & kEditableLDIOBypassChanged) && l.logical_drive_accelerator != kv::kLDAccelIOBypass)
            mask |= __OV_CommitEditableLogicalDriveAcceleratorChanges(cda, ld);
    });

    // 7. Encryption and creation, in the order the controller's encryption state needs.
    const bool encrypting =
        (encryption_status & kv::kEncStatusEnabled) && (encryption_status & kv::kEncStatusConfigured);
    // Each step is named once so that the three orders below can be read as plain sequences; every
    // one adds its failures to the mask.
    auto create_plaintext = [&] { mask |= __OV_CommitCreatePlaintextLogicalDrives(cda); };
    auto plaintext_rekey = [&] { mask |= __OV_CommitPlaintextRekey(cda); };
    auto encryption = [&] { mask |= __OV_CommitEditableEncryptionConfiguration(cda); };
    auto create_encrypted = [&] { mask |= __OV_CommitCreateEncryptedLogicalDrives(cda); };
    if (!encrypting) {
        // Without working encryption the plaintext drives can be made at once, while the encrypted
        // ones must wait until the encryption configuration has been written.
        mask |= __OV_CommitEnableSEDEncryptionOnExistingLogicalDrives(cda);
        create_plaintext();
        encryption();
        create_encrypted();
    } else if (e->encryption != 0) {
        // If plaintext drives are permitted now, they are made before the encryption
        // configuration, which may end that permission. If they are not, they wait until it has
        // run and may have granted it.
        const bool plaintext_allowed = (encryption_status & kv::kEncStatusPlaintextAllowed) != 0;
        if (plaintext_allowed) {
            create_plaintext();
            plaintext_rekey();
        }
        encryption();
        if (!plaintext_allowed) {
            create_plaintext();
            plaintext_rekey();
        }
        create_encrypted();
    } else {
        // The copy asks for no encryption, so the encryption configuration is written first and
        // the new drives are all made as plaintext.
        encryption();
        create_plaintext();
    }

    // 8-12. Encryption of committed drives, volatile keys, disabling, labels, survival mode.
    mask |= __OV_CommitEncodeWithoutPreservingData(cda, *e);
    mask |= __OV_CommitEditableVolatileKeys(cda, *e);
    mask |= __OV_CommitEditableEncryptionDisable(cda);
    // Labels come after step 7 because a new drive must exist before it can be given one.
    for_each_ld(cda, [&](uint16_t ld, const editable_ld& l) {
        if (!(l.flags & kEditableLDLabelUnchanged)) mask |= __OV_CommitEditableLogicalDriveLabel(cda, ld, l);
    });
    mask |= __OV_CommitEditableControllerSurvivalMode(cda);

    // 13-16. Controller settings.
    if (e->flags & kConfigControllerParametersChanged) mask |= __OV_CommitEditableControllerParameters(cda);
    mask |= __OV_CommitEditableControllerSurfaceScan(cda);
    mask |= __OV_CommitEditableControllerMNPDelay(cda);
    // On a controller that takes no cache configuration the change is passed over and leaves no
    // failure bit.
    if ((e->flags & kConfigCacheChanged) && takes_cache_configuration(cda))
        mask |= __OV_CommitEditableControllerCacheConfig(cda);

    // 17. Spares of every drive (new ones included), IO bypass switched on, LU caches.
    for_each_ld(cda, [&](uint16_t ld, const editable_ld& l) {
        // Runs over new drives too, as they exist by now. A drive that moves to another array is
        // left out here, as in step 6.
        if ((l.flags & kEditableLDSparesChanged) && !(l.flags & kEditableLDMoveArray))
            mask |= __OV_CommitEditableSpareDriveChanges(cda, ld);
        if ((l.flags & kEditableLDIOBypassChanged) && l.logical_drive_accelerator == kv::kLDAccelIOBypass &&
            !(l.flags & kEditableLDNewDrive))
            mask |= __OV_CommitEditableLogicalDriveAcceleratorChanges(cda, ld);
        if (l.flags & kEditableLDLUCache) mask |= __OV_CommitEditableLUCacheLogicalDriveChanges(cda, ld, l);
    });

    // 18-20. Encoding keeping data, rekeying, transformations.
    mask |= __OV_CommitEditableEncodeKeepingData(cda);
    mask |= __OV_CommitEditableRekey(cda);
    // Transformations come last, once encryption, spares, caches and settings have been sent.
    mask |= __OV_CommitEditableTransformations(cda);

    // 21. Whatever failed, the host learns of new disks, the area is read
    // afresh and the copy is gone.
    const uint32_t result = (mask & kCommitErrors) ? OV_COMMIT_DONE_WITH_FAILURES : OV_COMMIT_DONE;
    SC_ExecuteRegNewDiskMessage(OV_GetControllerDeviceDescriptor(cda));
    OV_ReInitializeCDA(cda);
    // `e` points at the copy destroyed here, so nothing after this line may use it. The caller has
    // to create a new copy before editing again, even after a commit with failures.
    OV_DestroyEditableConfiguration(cda);
    return result;
}

// ---- The commit entry points

namespace {

enum : uint32_t { kFingerprintFailed = 5 };
// Stored as the role when a commit carries no credentials; it is passed together with a null
// password.
constexpr uint8_t kNoCommitRole = 255;

// Whether the controller still holds what the copy was made of: a second copy
// filled afresh has the same fingerprint.
bool controller_unchanged(PCDA cda, kv::Site site) {
    kv::OvPtr<EDITABLE_CONFIGURATION> current_configuration = kv::make_zeroed<EDITABLE_CONFIGURATION>();
    if (!current_configuration) {
        // Without memory for the second copy nothing can be compared, and the controller is
        // treated as changed, so the commit does not go ahead.
        KV_ASSERT_ROW(site, false, "current_configuration != ((void *)0)", "Failed to allocate secondary editable config");
        SC_DebugLog(1, 0, "Could not test editable config crc\n");
        return false;
    }
    _OV_PopulateEditableConfiguration(cda, current_configuration.get(), 1);
    // The copy in use is read without a null test: the caller comes here only after the commit
    // check has allowed the commit, which requires a copy.
    const bool same = current_configuration->crc == cda->editable_configuration->crc;
    // The pointer is released because the free function takes over the whole copy; leaving it with
    // the owner as well would free it twice.
    _OV_FreeEditableConfiguration(current_configuration.release());
    if (!same) SC_DebugLog(1, 0, "Editable config crc check failed\n");
    return same;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_CommitEditableConfiguration(PCDA cda) {
    uint32_t code = OV_CanCommitEditableConfiguration(cda);
    // The comparison fills a complete second copy from the controller, so it is made only when the
    // cheaper checks have passed.
    if (code == kCommitAllowed && !controller_unchanged(cda, KV_SITE)) code = kFingerprintFailed;
    KV_ACT_LINE("", code);
    // A changed controller has its own result, so the caller can tell a stale copy from a refusal.
    // The code has been logged by then in either case.
    if (code == kFingerprintFailed) return OV_COMMIT_CONTROLLER_CHANGED;
    if (code != kCommitAllowed) return OV_COMMIT_REFUSED;
    const uint32_t result = __OV_DoCommitEditableConfiguration(cda, kNoCommitRole, nullptr, 0);
    // The copy is already destroyed here, so the line draws on the controller area and the result
    // alone.
    SC_DebugLog(3, 0, "%s(%p):%u/%llx\n", __func__, static_cast<void*>(cda), result,
                static_cast<unsigned long long>(cda->commit_error_mask));
    return result;
}

KV_API uint32_t OV_CommitEncryptedEditableConfigurationSafe(PCDA cda, uint32_t role, const char* password,
                                                            uint32_t size) {
    const uint32_t code = OV_CanCommitEncryptedEditableConfigurationSafe(cda, role, password, size);
    KV_ACT_LINE(", %u, %p, %zu", role, static_cast<const void*>(password), static_cast<size_t>(size), code);
    // The caller learns only that the commit was refused; to get the reason it can ask
    // OV_CanCommitEncryptedEditableConfigurationSafe with the same arguments.
    if (code != kCommitAllowed) return OV_COMMIT_REFUSED;
    return __OV_DoCommitEditableConfiguration(cda, static_cast<uint8_t>(role), password, size);
}

KV_API uint32_t OV_CommitEncryptedEditableConfiguration(PCDA cda, uint32_t role, const char* password) {
    // The length is measured up to the terminator, so the password must be a terminated string or
    // null. Callers with a bounded buffer should use the variant that takes a size.
    return OV_CommitEncryptedEditableConfigurationSafe(cda, role, password, password_size(password));
}

}  // extern "C"
