// Commit steps: each writes one kind of change of the working copy (controller
// parameters, boot volumes, cache split, spares, accelerator, creation,
// plaintext rekey, LU cache removal, transformation, encryption of committed
// drives, volatile keys, labels, survival mode, surface scan, MNP delay, LU
// caches and the transformations in their order), and only when the
// controller's buffer would change; and the unique ids of boot volumes.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_config_steps.h"
#include "korvn_records.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using kv::for_each_ld;
using kv::kWalkEnd;

// A boot volume whose device number is 0xFFFF stands for none, and boot_lun turns it into an
// all-zero id instead of looking it up.
constexpr uint16_t kNoVolume = 0xFFFF;
// Just these two accelerator values make uses_cache true. A drive with another value stays marked
// as disabled in the cache map and does not count as cached when the split is decided.
constexpr uint8_t kAcceleratorControllerCache = 2, kAcceleratorLUCache = 4;

// The steps treat kUnchanged and kWritten alike as success and return their error bit only for
// kFailed, so an edit that changes nothing never shows up as a commit failure.
enum class Edit { kUnchanged, kWritten, kFailed };

// One shape for every step: the buffer handed out for update is edited in
// place and written only when a byte changed; `write` takes the buffer, an
// unchanged one is released here.
template <class T, class Apply, class Write>
Edit edit_and_write(void* raw, Apply&& apply, Write&& write) {
    // The buffer must hold at least sizeof(T) bytes, and T must be plain data, because the
    // snapshot and the comparison work on raw bytes. The comparison covers the whole structure, so
    // a byte touched by apply and then restored to its old value does not cause a write.
    auto* buffer = static_cast<T*>(raw);
    T before;
    std::memcpy(&before, buffer, sizeof before);
    apply(*buffer);
    // Exactly one side disposes of the buffer: here it is freed when nothing changed, otherwise it
    // goes to write. A caller must not use or free the pointer after this function returns,
    // whatever the result.
    if (std::memcmp(&before, buffer, sizeof before) == 0) {
        KV_FREE(raw);
        return Edit::kUnchanged;
    }
    return write(raw) ? Edit::kWritten : Edit::kFailed;
}

// Role 1 becomes flag 1 and any other role becomes 0, including 255, the value for a commit
// without credentials.
uint32_t role_flag(const EDITABLE_CONFIGURATION& e) { return e.commit_role == 1 ? 1 : 0; }

// ---- Controller parameters

struct PriorityMap {
    uint8_t values[4];
    uint8_t other;
};
// With rapid rebuild the lower settings map to higher values than in the plain table: setting 0
// gives 64 instead of 0, setting 1 gives 72 instead of 64, and an out-of-range setting gives 118
// instead of 64.
constexpr PriorityMap kRebuildWithRapidRebuild{.values = {64, 72, 76, 118}, .other = 118};
constexpr PriorityMap kRebuildPlain{.values = {0, 64, 76, 118}, .other = 64};
constexpr PriorityMap kExpand{.values = {0, 64, 118, 64}, .other = 64};
constexpr uint16_t kQueueDepths[] = {0xFFFF, 2, 4, 8, 16, 32};  // by setting; others automatic
constexpr uint8_t kMaxFLSSetting = 5;
constexpr uint32_t kDefaultBypassLimit = 65;
constexpr uint8_t kSanitizeLockSettings = 3;
constexpr uint32_t kNotifyOnAnyBroadcast = 1u << 14;
constexpr uint8_t kNotifyCleared = 2, kNotifySet = 3;

// Takes the table by reference so that the caller can choose between two of them in one
// expression. For kExpand, setting 2 gives 118, while settings 1 and 3 both give 64, and so does
// setting 9 through `other`.
uint8_t priority(const PriorityMap& m, uint8_t setting) { return setting < 4 ? m.values[setting] : m.other; }

// Changes one flag and keeps the other bits as the controller reported them, which matters because
// the edited buffer is written back whole. The cast is needed since the bit operations promote to
// int.
void set_bit_to(uint8_t& byte, uint8_t bit, bool on) { byte = static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit)); }

// The unique id of an editable boot volume; the field stays as read when the
// lookup fails.
void boot_lun(PCDA cda, const EDITABLE_BOOT_VOLUME& v, uint8_t* lun) {
    if (v.dev_number == kNoVolume) {
        std::memset(lun, 0, kBootVolumeIdSize);
        return;
    }
    // The lookups clear their output before they can fail, so they fill a local array first.
    // Passing `lun` directly would wipe the current boot id whenever a lookup failed.
    uint8_t id[kBootVolumeIdSize];
    uint32_t found = 0;
    switch (v.type) {
    case 0:
        found = _OV_GetEditableLogicalDriveUniqueID(cda, v.dev_number, id);
        break;
    case 1:
        found = _OV_GetEditablePhysicalDriveUniqueID(cda, v.dev_number, id);
        break;
    case 2:
        found = _OV_GetEditableRemoteVolumeUniqueID(cda, v.dev_number, id);
        break;
    default:
        break;
    }
    if (found) std::memcpy(lun, id, sizeof id);
}

// Edits the controller's own parameter buffer field by field and leaves the fields it does not
// name as read. It runs between the snapshot and the comparison in edit_and_write, so each
// assignment must give the same bytes for the same settings, or unchanged parameters would be
// written again.
void apply_controller_settings(PCDA cda, const EDITABLE_CONFIGURATION& e, CONTROLLER_PARAMETERS& p) {
    set_bit_to(p.drive_configuration_flags, 0x80, e.controller_spare_activation_mode == 1);
    // Controllers that support the policy for all drives take the whole policy array. On the
    // others the first entry alone counts and is reduced to bit 0x01 of the drive flags, set when
    // that entry is 1.
    if (OV_ControllerSupportsDriveWriteCacheForAllDrives(cda))
        std::memcpy(p.pbDriveWriteCachePolicy, e.controller_drive_write_cache_policy, sizeof p.pbDriveWriteCachePolicy);
    else
        set_bit_to(p.drive_configuration_flags, 0x01, e.controller_drive_write_cache_policy[0] == 1);
    // This bit and the next have inverted sense: they are set when the setting is 0 and cleared
    // for any other value. The bit after them is set only when its setting is 1.
    set_bit_to(p.controller_configuration_flags, 0x08, e.controller_parity_RAID_DPO == 0);
    set_bit_to(p.controller_configuration_flags, 0x04, e.controller_RAID6x_IRP == 0);
    set_bit_to(p.controller_configuration_flags, 0x10, e.controller_inconsistency_event_notification == 1);
    p.rebuild_priority = priority(OV_ControllerSupportsRapidRebuild(cda) ? kRebuildWithRapidRebuild : kRebuildPlain,
                                  e.controller_rebuild_priority);
    p.expand_priority = priority(kExpand, e.controller_transformation_priority);
    p.elevator_state = e.controller_pd_elevator_sort == 1 ? 1 : 0;
    const uint8_t depth = e.controller_max_drive_request_queue_depth;
    // Settings 0 to 5 index the table, so setting 3 gives a depth of 8 and setting 5 gives 32.
    // Setting 0 and everything from 6 up give 0xFFFF, the automatic value.
    p.queue_depth = depth < std::size(kQueueDepths) ? kQueueDepths[depth] : kQueueDepths[0];
    p.elevator_latency_setting = e.controller_fls_setting <= kMaxFLSSetting ? e.controller_fls_setting : 0;
    // A threshold of 0 means that none was chosen and is replaced by 65, so the controller is not
    // sent a limit of 0.
    p.dwBigBlockCacheLineBypassLimit =
        e.controller_write_cache_bypass_threshold ? e.controller_write_cache_bypass_threshold : kDefaultBypassLimit;
    // The setting lives in the upper four bits and the lower four are kept: with a stored policy
    // of 0x15, setting 2 gives 0x25. Values of 3 and above are not settings and leave the policy
    // as read.
    if (e.controller_sanitize_lock < kSanitizeLockSettings)
        p.bSanitizePolicy = static_cast<uint8_t>((p.bSanitizePolicy & 0x0F) | (e.controller_sanitize_lock << 4));
    // Three-way setting: 2 clears the bit, 3 sets it, and any other value leaves what the
    // controller reported. Turning this into a plain on/off assignment would overwrite the bit
    // when no choice was made.
    if (e.controller_notify_on_any_broadcast == kNotifyCleared) p.dwMoreNVRAMFlags &= ~kNotifyOnAnyBroadcast;
    if (e.controller_notify_on_any_broadcast == kNotifySet) p.dwMoreNVRAMFlags |= kNotifyOnAnyBroadcast;
    // Bit 0 of the volume flags selects the primary boot volume and bit 1 the secondary. Without
    // its bit an id is not looked up and stays as read, so one can change without the other.
    if (e.controller_bootable_volume_flags & 0x1) boot_lun(cda, e.controller_primary_boot_volume, p.primary_boot_lun);
    if (e.controller_bootable_volume_flags & 0x2)
        boot_lun(cda, e.controller_secondary_boot_volume, p.secondary_boot_lun);
}

// ---- Cache configuration

constexpr uint8_t kCacheNoBatteryWriteCache = 0x02, kCacheWaitForRoom = 0x04;

// The logical-drive cache map of the buffer: the extended map at the
// controller's offset (which must lie inside the buffer), else the 32-bit map.
struct CacheMap {
    // A null pointer with `usable` still true means that the 32-bit map applies. `usable` is false
    // only when the controller gave an offset whose map would end beyond the structure. A non-null
    // pointer refers into the buffer and does not own it.
    uint8_t* extended = nullptr;
    uint32_t size = 0;
    bool usable = true;
};
CacheMap cache_map(CACHE_CONFIG_STATUS& c) {
    CacheMap m;
    const uint32_t offset = c.wOffsetToExtendedCacheDisabledMap;
    if (offset == 0) return m;
    // One bit per drive, rounded down to whole bytes: 60 supported drives give 7 bytes, covering
    // drives 0 to 55. Drives past that range are skipped when the map is filled.
    m.size = c.wMaximumLogicalDevicesSupported / 8u;
    // The sum is formed in 64 bits so that it cannot wrap before the comparison. A map that ends
    // exactly at the end of the structure is still accepted.
    if (uint64_t{offset} + m.size > sizeof c) {
        m.usable = false;
        return m;
    }
    m.extended = reinterpret_cast<uint8_t*>(&c) + offset;
    return m;
}

bool uses_cache(const editable_ld& l) {
    return l.logical_drive_accelerator == kAcceleratorControllerCache ||
           l.logical_drive_accelerator == kAcceleratorLUCache;
}

// Works in stages that depend on their order: first the requested split, then the map with every
// drive disabled and the cached ones enabled, then corrections to the split that follow from what
// was found. The last correction must see the final write share, so it cannot move up.
void apply_cache_settings(PCDA cda, const EDITABLE_CONFIGURATION& e, const CacheMap& map, CACHE_CONFIG_STATUS& c) {
    set_bit_to(c.cache_configuration_flags, kCacheNoBatteryWriteCache, e.controller_nbwc == 0);
    set_bit_to(c.cache_configuration_flags, kCacheWaitForRoom, e.controller_wait_for_cache_room == 1);

    const uint16_t m = c.wTotalMemorySize;
    uint32_t p = e.controller_read_cache_percent;
    // 255 asks for the controller's default, rounded up to a multiple of 5: a default of 12 gives
    // 16 / 5 = 3, hence 15, while 10 gives 14 / 5 = 2 and stays 10.
    if (p == 255) p = (c.bDefaultPercentReadCache + 4u) / 5u * 5u;
    // ((m << s) * p / 100) >> s is m * p / 100 whatever the shift; the read
    // share never exceeds the memory.
    if (p > 100) p = 100;
    // The product is at most 65535 * 100, which fits in 32 bits. The write share is the remainder,
    // so the two always add up to the total: 1001 units at 25 percent give 250 for reading and 751
    // for writing.
    c.read_cache_size = static_cast<uint16_t>(uint32_t{m} * p / 100u);
    c.write_cache_size = static_cast<uint16_t>(m - c.read_cache_size);

    // Starts from everything disabled, since a set bit in the map means that the drive does not
    // use the cache. Drives that no longer exist in the copy thereby lose any enabled bit left
    // over in the controller's map.
    c.bDisableFlag = 1;
    if (map.extended) {
        // With an extended map the 32-bit one is set to 0 and the per-drive state is kept in the
        // extended bytes alone. The loop below follows the same choice and touches only one of the
        // two maps.
        c.dwCacheDisabledMap = 0;
        std::memset(map.extended, 0xFF, map.size);
    } else {
        c.dwCacheDisabledMap = 0xFFFFFFFF;
    }
    bool any_cached = false;
    for (uint32_t ld = 0; ld < kMaxEditableLogicalDrives; ++ld) {
        const editable_ld* l = e.editable_ld_list[ld];
        if (!l || !uses_cache(*l)) continue;
        if (map.extended) {
            // A drive beyond the map is left out before any_cached is set, so it cannot turn the
            // cache on by itself. Within range, drive 13 clears bit 5 of byte 1.
            if (ld / 8u >= map.size) continue;
            map.extended[ld / 8u] &= static_cast<uint8_t>(~(1u << (ld % 8u)));
        } else {
            // The plain map has 32 bits, and a shift by 32 or more would be undefined, so higher
            // drives are skipped. Drive 5 turns 0xFFFFFFFF into 0xFFFFFFDF.
            if (ld >= 32) continue;
            c.dwCacheDisabledMap &= ~(1u << ld);
        }
        any_cached = true;
    }
    // With drives in the copy but none cached, all memory goes to reading and the cache stays
    // disabled. With no drives at all the block is skipped: the cache stays disabled as well, but
    // the requested split is kept for drives created later.
    if (e.editable_ld_count != 0) {
        if (any_cached) {
            c.bDisableFlag = 0;
        } else {
            c.read_cache_size = m;
            c.write_cache_size = 0;
            c.bDisableFlag = 1;
        }
    }
    // A write share is given up when there is no battery, controller_nbwc is not 0 and the LU
    // cache is not enabled. The cheap field checks come before the call, and the memory is moved
    // to reading rather than left unassigned.
    if (c.wBatteryCount == 0 && e.controller_nbwc != 0 && !OV_IsEditableControllerLUCacheEnabled(cda) &&
        c.write_cache_size != 0) {
        c.read_cache_size = m;
        c.write_cache_size = 0;
    }
}

// ---- Logical drives

LOGICAL_DRIVE_CONFIG* config_buffer(PCDA cda, uint16_t ld) {
    return static_cast<LOGICAL_DRIVE_CONFIG*>(OV_GetLogicalDriveConfigurationBufferForUpdate(cda, ld));
}

// Looks at the summary counter of the cda, not at the array count of the working copy, which can
// already include arrays that this commit is about to create.
bool no_arrays_before_commit(PCDA cda) { return cda->array_summary_counters[kv::kCounterArrays] == 0; }

// The last spare's usage decides the spare type; a failed spare write marks
// every spare for a fresh identify read.
uint64_t spare_failure(PCDA cda, uint16_t ld, const editable_array* a) {
    const uint32_t spares = a ? kv::min_of<uint32_t>(a->spare_drive_count, kMaxEditableArrayDrives) : 0;
    for (uint32_t i = 0; i < spares; ++i) {
        const uint16_t pd = a->spare_drives[i];
        if (pd >= kMaxPhysicalDrivesSupported) continue;
        // The identify record is marked stale before the encryption lookup on the next line, so
        // the lookup does not find a record still flagged as valid from before the failed write.
        cda->pd_record_list[pd].flags &= static_cast<uint16_t>(~kPDRecordIdentifyValid);
        if (OV_GetPhysicalDriveEncryptionInfo(cda, pd) & kv::kDriveSEDUnqualified) {
            SC_DebugLog(1, 0, "Failed to add spare drive du to failed failed SED qualification to ld %u\n", ld);
            return kCommitErrorSpareSEDQualification;
        }
    }
    SC_DebugLog(1, 0, "Failed to update spare drives for ld %u\n", ld);
    return kCommitErrorSpares;
}

bool has_spares(const editable_array* a) { return a && a->spare_drive_count != 0; }

// Creates every new drive the filter takes; each creation lets the cache
// step cover the new drive.
template <class Takes>
uint64_t create_new_drives(PCDA cda, uint64_t bit, Takes takes) {
    EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return bit;
    uint64_t result = 0;
    // The same marker starts and ends the walk: passing kWalkEnd asks for the first drive, and
    // getting it back means there are no more.
    for (uint16_t ld = OV_EnumerateEditableLogicalDrives(cda, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateEditableLogicalDrives(cda, ld)) {
        const editable_ld* l = kv::editable_ld_at(cda, ld);
        if (!l || !(l->flags & kEditableLDNewDrive) || !takes(*l)) continue;
        if (__OV_CommitCreateLogicalDrive(cda, ld))
            e->flags |= kConfigCacheChanged;
        else
            result = bit;
    }
    return result;
}

// What the controller holds now against what the copy asks for.
void log_transformation(PCDA cda, uint16_t ld, const editable_ld& l) {
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS now;
    _OV_GetLogicalDriveLayout(cda, ld, &now);
    SC_DebugLog(2, 0,
                "Transforming ld %u\n ->flags......0x%08X\n ->array......%u -> %u\n ->RAID.......%u -> %u\n "
                "->npg........%u -> %u\n ->strip......%u -> %u\n ->blocksize..%u -> %u\n ->pd_offset..%llu -> "
                "%llu\n ->pd_blocks..%llu -> %llu\n",
                ld, static_cast<uint32_t>(l.flags), now.array_number, l.editable_array_number, now.RAID_level,
                l.RAID_level, now.num_parity_groups, l.num_parity_groups, now.strip_size_blocks, l.strip_size_blocks,
                now.block_size_bytes, l.block_size_bytes,
                static_cast<unsigned long long>(now.physical_drive_offset_block),
                static_cast<unsigned long long>(l.physical_drive_offset_block),
                static_cast<unsigned long long>(now.physical_drive_blocks_per_drive),
                static_cast<unsigned long long>(l.physical_drive_blocks_per_drive));
}

// Bits 24-31 of the flag word in place, as the failure line shows them.
uint32_t transformation_id(uint64_t flags) { return static_cast<uint32_t>(flags & 0xFF000000u); }

}  // namespace

// ---- Unique ids of boot volumes

KV_API uint32_t _OV_GetEditableLogicalDriveUniqueID(PCDA cda, uint16_t ld, uint8_t* id) {
    if (!id) return 0;
    std::memset(id, 0, kBootVolumeIdSize);
    if (!kv::cda_ok(cda) || !kv::ld_in_range(ld)) return 0;
    IDENTIFY_LOGICAL_DRIVE identify{};
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_IDENTIFY_LOGICAL_DRIVE, 0, ld, &identify,
                                  sizeof identify))
        return 0;
    std::memcpy(id, identify.bPage83Identifier, kBootVolumeIdSize);
    return 1;
}

KV_API uint32_t _OV_GetEditablePhysicalDriveUniqueID(PCDA cda, uint16_t pd, uint8_t* id) {
    if (!id) return 0;
    std::memset(id, 0, kBootVolumeIdSize);
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return 0;
    // The status structure is allocated zeroed and held by an owner that releases it on each
    // return path. The || must test the allocation first, because the call on its right writes
    // through the pointer.
    auto status = kv::make_zeroed<PHYSICAL_DRIVE_STATUS>();
    if (!status || !OV_GetIdentifyPhysicalDriveBuffer(cda, pd, status.get())) return 0;
    std::memcpy(id, status->bDeviceUniqueID, kBootVolumeIdSize);
    return 1;
}

KV_API uint32_t _OV_GetEditableRemoteVolumeUniqueID(PCDA cda, uint16_t volume_number, uint8_t* id) {
    if (!id) return 0;
    std::memset(id, 0, kBootVolumeIdSize);
    if (!kv::cda_ok(cda) || !OV_RequestRemoteVolumeRecords(cda)) return 0;
    // Two limits apply: the count says which records are filled, and the constant bounds the array
    // itself. The assertion reports a number beyond the count, but the return that follows is what
    // protects the read.
    const bool known = volume_number < cda->remote_volume_count && volume_number < kMaxRemoteVolumesSupported;
    KV_ASSERT_TEXT(volume_number < cda->remote_volume_count, "volume_number < cda->remote_volume_count",
                   "Invalid remote volume number %u", volume_number);
    if (!known) return 0;
    std::memcpy(id, cda->remote_volume_record_list[volume_number].device_unique_id, kBootVolumeIdSize);
    return 1;
}

// ---- Steps

uint64_t __OV_CommitEditableControllerParameters(PCDA cda) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kCommitErrorControllerParameters;
    void* update_buffer = OV_GetControllerParametersBufferForUpdate(cda);
    KV_ASSERT_TEXT(update_buffer != nullptr, "update_buffer != ((void *)0)",
                   "Failed to get ctrl param buffer for config");
    if (!update_buffer) return kCommitErrorControllerParameters;
    // The helper owns the buffer from here on. The settings are applied to what the controller
    // currently holds, so fields that the copy does not cover go back unchanged.
    const Edit r = edit_and_write<CONTROLLER_PARAMETERS>(
        update_buffer, [&](CONTROLLER_PARAMETERS& p) { apply_controller_settings(cda, *e, p); },
        [&](void* b) {
            SC_DebugLog(2, 0, "Setting ctrl params\n");
            return OV_UpdateControllerParameters(cda, b) != 0;
        });
    if (r == Edit::kUnchanged) SC_DebugLog(2, 0, "No changes for ctrl params\n");
    if (r != Edit::kFailed) return 0;
    SC_DebugLog(1, 0, "Set ctrl params failed\n");
    return kCommitErrorControllerParameters;
}

// Sets the boot ids directly, outside the editing of the copy: kBootBoth writes the same id to
// both places. An id that is already in place counts as success and returns 1 without a write.
// Callers can pass an all-zero id to clear a boot volume, the same form boot_lun uses.
uint32_t __OV_SetBootableVolume(PCDA cda, uint32_t precedence, const uint8_t* id) {
    if (!kv::cda_ok(cda) || !id) return 0;
    void* update_buffer = OV_GetControllerParametersBufferForUpdate(cda);
    KV_ASSERT_TEXT(update_buffer != nullptr, "update_buffer != ((void *)0)",
                   "Failed to get buffer for ctrl boot volume buffer");
    if (!update_buffer) return 0;
    const Edit r = edit_and_write<CONTROLLER_PARAMETERS>(
        update_buffer,
        [&](CONTROLLER_PARAMETERS& p) {
            if (precedence == kBootPrimary || precedence == kBootBoth)
                std::memcpy(p.primary_boot_lun, id, kBootVolumeIdSize);
            if (precedence == kBootSecondary || precedence == kBootBoth)
                std::memcpy(p.secondary_boot_lun, id, kBootVolumeIdSize);
        },
        [&](void* b) { return OV_UpdateControllerParameters(cda, b) != 0; });
    if (r == Edit::kUnchanged) SC_DebugLog(1, 0, "No change to precedence:%u boot volumes\n", precedence);
    if (r != Edit::kFailed) return 1;
    SC_DebugLog(1, 0, "Failed to set precedence:%u boot volumes\n", precedence);
    return 0;
}

uint64_t __OV_CommitEditableControllerCacheConfig(PCDA cda) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kCommitErrorCache;
    void* update_buffer = OV_GetCacheConfigStatusBufferForUpdate(cda);
    KV_ASSERT_TEXT(update_buffer != nullptr, "update_buffer != ((void *)0)",
                   "Failed to get cache config status buffer");
    if (!update_buffer) return kCommitErrorCache;
    // A map the controller places beyond its own buffer cannot be written.
    const CacheMap map = cache_map(*static_cast<CACHE_CONFIG_STATUS*>(update_buffer));
    if (!map.usable) {
        SC_DebugLog(1, 0, "Cache disabled map outside of cache config status buffer\n");
        // edit_and_write has not taken over the buffer yet, so this early return has to release
        // it.
        KV_FREE(update_buffer);
        return kCommitErrorCache;
    }
    const Edit r = edit_and_write<CACHE_CONFIG_STATUS>(
        update_buffer, [&](CACHE_CONFIG_STATUS& c) { apply_cache_settings(cda, *e, map, c); },
        [&](void* b) {
            SC_DebugLog(2, 0, "Setting cache config\n");
            return OV_UpdateCacheConfigStatus(cda, b) != 0;
        });
    if (r == Edit::kUnchanged) SC_DebugLog(2, 0, "No changes for cache config\n");
    if (r != Edit::kFailed) return 0;
    SC_DebugLog(1, 0, "Set cache config failed\n");
    return kCommitErrorCache;
}

uint64_t __OV_CommitEditableSpareDriveChanges(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return kCommitErrorSpares;
    void* new_ld_buffer = config_buffer(cda, ld);
    KV_ASSERT_TEXT(new_ld_buffer != nullptr, "new_ld_buffer != ((void *)0)", "Failed to get set ld config buffer");
    if (!new_ld_buffer) return kCommitErrorSpares;
    const Edit r = edit_and_write<LOGICAL_DRIVE_CONFIG>(
        new_ld_buffer,
        [&](LOGICAL_DRIVE_CONFIG& c) {
            // Both the 32-bit map and the big map are emptied before the copy's spares are
            // entered, otherwise a spare removed in the copy would remain assigned. The snapshot
            // was taken before this, so rebuilding the same assignment compares equal and nothing
            // is written.
            c.dwSpareAssignmentMap = 0;
            std::memset(c.pbBigSpareAssignmentMap, 0, sizeof c.pbBigSpareAssignmentMap);
            __OV_ManageEditableLogicalDriveSpareDrives(cda, ld, &c);
        },
        [&](void* b) {
            SC_DebugLog(2, 0, "Spare drive change for ld %u\n", ld);
            return OV_SetConfiguration(cda, ld, b) != 0;
        });
    if (r == Edit::kUnchanged) SC_DebugLog(2, 0, "No actual spare drive changes for ld %u\n", ld);
    if (r != Edit::kFailed) return 0;
    return spare_failure(cda, ld, kv::editable_array_at(cda, l->editable_array_number));
}

uint64_t __OV_CommitEditableLogicalDriveAcceleratorChanges(PCDA cda, uint16_t ld) {
    const editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return kCommitErrorAccelerator;
    void* new_ld_buffer = config_buffer(cda, ld);
    KV_ASSERT_TEXT(new_ld_buffer != nullptr, "new_ld_buffer != ((void *)0)", "Failed to get set ld config buffer");
    if (!new_ld_buffer) return kCommitErrorAccelerator;
    const Edit r = edit_and_write<LOGICAL_DRIVE_CONFIG>(
        new_ld_buffer,
        [&](LOGICAL_DRIVE_CONFIG& c) {
            // Without the change flag the buffer stays untouched, which makes the comparison
            // equal: the step then releases the buffer and reports success without a write.
            if (l->flags & kEditableLDIOBypassChanged) __OV_ApplyLogicalDriveAcceleratorBits(cda, ld, &c);
        },
        [&](void* b) {
            SC_DebugLog(2, 0, "Setting accel for ld %u\n", ld);
            return OV_SetConfiguration(cda, ld, b) != 0;
        });
    if (r == Edit::kUnchanged) SC_DebugLog(2, 0, "No actual accel changes for ld %u\n", ld);
    if (r != Edit::kFailed) return 0;
    SC_DebugLog(1, 0, "Set ld %u accel failed\n", ld);
    return kCommitErrorAccelerator;
}

uint32_t __OV_CommitCreateLogicalDrive(PCDA cda, uint16_t ld) {
    editable_ld* l = kv::editable_ld_at(cda, ld);
    if (!l) return 0;
    LOGICAL_DRIVE_CONFIG* new_ld_buffer = config_buffer(cda, ld);
    KV_ASSERT_TEXT(new_ld_buffer != nullptr, "new_ld_buffer != ((void *)0)", "Failed to get set config buffer for ld");
    if (!new_ld_buffer) return 0;
    // The drive's own settings are filled first and the spares added afterwards as a separate
    // call. The retry below repeats the first call and leaves out the second, which is the whole
    // difference between the two attempts.
    __OV_FillCreateLogicalDriveConfiguration(cda, ld, new_ld_buffer);
    __OV_ManageEditableLogicalDriveSpareDrives(cda, ld, new_ld_buffer);
    SC_DebugLog(2, 0,
                "Creating ld %u\n ->flags......0x%08X\n ->array......%u\n ->RAID.......%u\n ->npg........%u\n "
                "->strip......%u\n ->blocksize..%u\n ->pd_offset..%llu\n ->pd_blocks..%llu\n ->size.......%llu\n "
                "->accel......%u\n",
                ld, static_cast<uint32_t>(l->flags), l->editable_array_number, l->RAID_level, l->num_parity_groups,
                l->strip_size_blocks, l->block_size_bytes,
                static_cast<unsigned long long>(l->physical_drive_offset_block),
                static_cast<unsigned long long>(l->physical_drive_blocks_per_drive),
                static_cast<unsigned long long>(l->drive_size_blocks), l->logical_drive_accelerator);
    if (OV_SetConfiguration(cda, ld, new_ld_buffer)) return 1;

    // The first RAID 0 drive of a controller without arrays may be refused
    // for its spares alone: create it bare and let the second spare pass add them.
    const editable_array* a =
        l->editable_array_number < kMaxEditableArrays ? kv::editable_array_at(cda, l->editable_array_number) : nullptr;
    if (no_arrays_before_commit(cda) && l->RAID_level == OV_RAID_0 && has_spares(a)) {
        SC_DebugLog(1, 0, "First attempt to create ld %u failed: Re-trying w/o spares...\n", ld);
        // The first buffer was handed over to OV_SetConfiguration, so the retry asks for a new one
        // and fills it from the copy again.
        new_ld_buffer = config_buffer(cda, ld);
        KV_ASSERT_TEXT(new_ld_buffer != nullptr, "new_ld_buffer != ((void *)0)", "Set config for ld failed");
        if (!new_ld_buffer) return 0;
        __OV_FillCreateLogicalDriveConfiguration(cda, ld, new_ld_buffer);
        if (OV_SetConfiguration(cda, ld, new_ld_buffer)) {
            (void)__OV_CommitEditableControllerParameters(cda);
            // Leaves a note for the later spare pass: the drive exists now, but its spares are
            // still to be assigned. Without this flag they would be silently dropped, since this
            // function reports success.
            l->flags |= kEditableLDSparesChanged;
            SC_DebugLog(2, 0, "LD %u created w/o spares (pending later change)\n", ld);
            return 1;
        }
        SC_DebugLog(1, 0, "Failed to create ld %u w/o spares\n", ld);
        return 0;
    }
    SC_DebugLog(1, 0, "Failed to create ld %u\n", ld);
    return 0;
}

uint64_t __OV_CommitCreatePlaintextLogicalDrives(PCDA cda) {
    return create_new_drives(cda, kCommitErrorCreatePlaintext,
                             [](const editable_ld& l) { return !(l.flags & kEditableLDEncrypted); });
}

// Takes exactly the new drives that the plaintext step leaves out, so the two filters together
// cover each new drive once. Their error bits differ, which tells a caller which kind failed.
uint64_t __OV_CommitCreateEncryptedLogicalDrives(PCDA cda) {
    return create_new_drives(cda, kCommitErrorCreateEncrypted,
                             [](const editable_ld& l) { return (l.flags & kEditableLDEncrypted) != 0; });
}

uint64_t __OV_CommitPlaintextRekey(PCDA cda) {
    const EDITABLE_CONFIGURATION* e = kv::editable(cda);
    if (!e) return kCommitErrorPlaintextRekey;
    uint64_t result = 0;
    for (uint16_t ld = OV_EnumerateEditableLogicalDrives(cda, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateEditableLogicalDrives(cda, ld)) {
        const editable_ld* l = kv::editable_ld_at(cda, ld);
        // The same selection as the plaintext creation step: new and not encrypted. It relies on
        // the new-drive flag still being set, so the flag must not be cleared between the two
        // steps.
        if (!l || !(l->flags & kEditableLDNewDrive) || (l->flags & kEditableLDEncrypted)) continue;
        SC_DebugLog(2, 0, "Rekey ld %u as plaintext\n", ld);
        if (_OV_SetLogicalVolumeToPlainText(cda, role_flag(*e), ld, e->commit_password)) continue;
        SC_DebugLog(1, 0, "Failed to rekey ld %u as plaintext\n", ld);
        result = kCommitErrorPlaintextRekey;
    }
    return result;
}

// The destroy call needs the current cache configuration, so that is requested first; without it
// nothing is sent and 0 is returned. A failed destroy is reported by the assertion and also
// returned.
uint32_t __OV_DestroyLUCacheLogicalDrive(PCDA cda, uint16_t ld) {
    void* ld_buffer = OV_RequestLUCacheConfigurationForUpdate(cda, ld);
    SC_DebugLog(2, 0, "Deleting cache ld %u\n", ld);
    KV_ASSERT_TEXT(ld_buffer != nullptr, "ld_buffer != ((void *)0)", "Failed to get LU_CACHE_CREATE buffer");
    if (!ld_buffer) return 0;
    const uint32_t succeeded = OV_ForceDestoryLUCache(cda, ld, ld_buffer);
    KV_ASSERT(succeeded, "Failed to force-destory lu cache ld %u\n", ld);
    return succeeded;
}

uint64_t __OV_CommitEditableTransformation(PCDA cda, uint16_t ld) {
    const editable_ld* editable_ld = kv::editable_ld_at(cda, ld);
    if (!editable_ld) return kCommitErrorTransformation;
    LOGICAL_DRIVE_CONFIG* new_ld_buffer = config_buffer(cda, ld);
    KV_ASSERT_TEXT(new_ld_buffer != nullptr, "new_ld_buffer != ((void *)0)", "Failed to get set ld config buffer");
    if (!new_ld_buffer) return kCommitErrorTransformation;
    // Spares are rebuilt from the copy; the comparison starts without them.
    new_ld_buffer->dwSpareAssignmentMap = 0;
    std::memset(new_ld_buffer->pbBigSpareAssignmentMap, 0, sizeof new_ld_buffer->pbBigSpareAssignmentMap);
    // The assertion reports a drive that was queued without a transformation flag. Such a drive
    // still goes through the step, but the lambda below then skips the layout calls and can change
    // nothing except the SED bit.
    KV_ASSERT((editable_ld->flags & kEditableLDTransformation),
              "LD %u queued for transformation but operation/change unknown", ld);
    const Edit r = edit_and_write<LOGICAL_DRIVE_CONFIG>(
        new_ld_buffer,
        [&](LOGICAL_DRIVE_CONFIG& c) {
            if (editable_ld->flags & kEditableLDTransformation) {
                __OV_ManageEditableLogicalDriveDataDrives(cda, ld, &c);
                __OV_ManageEditableLogicalDriveSpareDrives(cda, ld, &c);
                __OV_FillLogicalDriveRAIDSettings(cda, ld, &c);
                __OV_FillLogicalDriveGeometry(cda, ld, &c);
                __OV_ApplyLogicalDriveAcceleratorBits(cda, ld, &c);
                c.bDriveTypeMixFlag = 0;
            }
            if (editable_ld->flags & kEditableLDSEDEncrypt) c.bConfigurationFlags |= 0x10;
        },
        [&](void* b) {
            // Logged before the change is sent, because the log reads the present layout from the
            // controller to show old and new values side by side. After the call the old values
            // could no longer be read.
            log_transformation(cda, ld, *editable_ld);
            return OV_ChangeConfiguration(cda, ld, b) != 0;
        });
    if (r == Edit::kUnchanged) SC_DebugLog(2, 0, "No actual transforms for ld %u\n", ld);
    if (r != Edit::kFailed) return 0;
    SC_DebugLog(1, 0, "Failed to transform ld %u (id:0x08%X)\n", ld, transformation_id(editable_ld->flags));
    return kCommitErrorTransformation;
}

// ---- Steps of the encryption of committed drives, the labels, the settings
// with buffers of their own, the LU caches and the transformation order

namespace {

constexpr uint32_t kManagedSEDEnableVolumes = 9;  // BMIC_MANAGED_SED address field
constexpr uint32_t kCommitPasswordSize = kEditablePasswordRoom;

// What every encryption command of the commit authenticates with.
struct Credentials {
    uint32_t role_flag;
    const char* password;
};
// The password pointer refers into the copy and is not duplicated, so the result must not outlive
// the configuration it came from.
Credentials credentials(const EDITABLE_CONFIGURATION& e) {
    return {.role_flag = role_flag(e), .password = e.commit_password};
}

}  // namespace

// Collects the drives into one bitmap and sends it in a single command, so a failure applies to
// the request as a whole and not to one drive. It does nothing, and succeeds, when SED encryption
// is not enabled on the controller or no drive qualifies.
uint64_t __OV_CommitEnableSEDEncryptionOnExistingLogicalDrives(PCDA cda) {
    if (!(OV_GetControllerSEDEncryptionStatus(cda) & kv::msed::kEnabled)) return 0;
    uint8_t map[kMaxEditableLogicalDrives / 8] = {};
    bool any = false;
    // Drives that are new, moving to another array or having all their drives replaced are
    // excluded, even when they carry the SED flag.
    constexpr uint64_t kNotExisting = kEditableLDNewDrive | kEditableLDMoveArray | kEditableLDAllDrivesReplaced;
    for_each_ld(cda, [&](uint16_t ld, const editable_ld& l) {
        if (!(l.flags & kEditableLDSEDEncrypt) || (l.flags & kNotExisting)) return;
        // One bit per drive, lowest bit first: drive 10 sets bit 2 of byte 1, which is 0x04.
        map[ld / 8] |= static_cast<uint8_t>(1u << (ld % 8));
        any = true;
    });
    if (!any) return 0;
    if (_OV_BMICHelperWriteBufferEx(kv::controller_of(cda), BMIC_MANAGED_SED, kManagedSEDEnableVolumes, 0, 0, 0, map,
                                    sizeof map))
        return 0;
    SC_DebugLog(1, 0, "Enabling SED encryption on existing logical drives failed\n");
    return kCommitErrorSEDEnable;
}

uint64_t __OV_CommitEncodeWithoutPreservingData(PCDA cda, const EDITABLE_CONFIGURATION& e) {
    if (_OV_GetControllerEncryptionMode(cda) == 0 || e.encryption == 0) return 0;
    uint64_t failed = 0;
    for_each_ld(cda, [&](uint16_t ld, const editable_ld& l) {
        // Picks existing drives that are to be encrypted without keeping their data. The last test
        // asks for the drive's present state, so a drive that is already encrypted is not encoded
        // again, which here would mean losing its data.
        if ((l.flags & kEditableLDNewDrive) || !(l.flags & kEditableLDEncrypted) ||
            (l.flags & kEditableLDKeepDataWhenEncrypting) ||
            (OV_GetLogicalDriveEncryptionInfo(cda, ld) & kv::kLDEncrypted))
            return;
        SC_DebugLog(2, 0, "Encode (w/o preserving data) ld %u\n", unsigned{ld});
        const Credentials c = credentials(e);
        if (_OV_SetLogicalVolumeToEncrypted(cda, c.role_flag, ld, c.password)) return;
        SC_DebugLog(1, 0, "Failed to encode ld %u\n", unsigned{ld});
        failed = kCommitErrorEncodeWithoutData;
    });
    return failed;
}

uint64_t __OV_CommitEditableVolatileKeys(PCDA cda, const EDITABLE_CONFIGURATION& e) {
    uint64_t failed = 0;
    for_each_ld(cda, [&](uint16_t ld, const editable_ld& l) {
        if (!(l.flags & kEditableLDVolatileKeysChanged)) return;
        SC_DebugLog(2, 0, "Setting volatile keys for ld %u\n", unsigned{ld});
        const Credentials c = credentials(e);
        // The change flag only decides whether the command is sent. Both states are then passed
        // explicitly, so a cleared flag in the copy switches the feature off instead of leaving it
        // alone.
        if (_OV_SetLogicalDriveVolatileKeys(cda, c.role_flag, ld, c.password, kCommitPasswordSize,
                                            (l.flags & kEditableLDVolatileKey) ? 1 : 0,
                                            (l.flags & kEditableLDVolatileKeyBackup) ? 1 : 0))
            return;
        SC_DebugLog(1, 0, "Failed to set volatile keys for ld %u\n", unsigned{ld});
        failed = kCommitErrorVolatileKeys;
    });
    return failed;
}

uint64_t __OV_CommitEditableEncryptionDisable(PCDA cda) {
    const EDITABLE_CONFIGURATION& e = *cda->editable_configuration;
    // Acts only when the encryption state was switched and the copy now has it off. The copy is
    // dereferenced without a check, so the caller must make sure that it exists.
    if (!(e.flags & kConfigEncryptionSwitched) || (e.flags & kConfigEncryptionEnabled)) return 0;
    if (e.encryption != kv::kKeyManagerLocal && e.encryption != kv::kKeyManagerRemote) {
        KV_ASSERT_TEXT(false,
                       "cda->editable_configuration->encryption == 0x02 || "
                       "cda->editable_configuration->encryption == 0x03",
                       "Invalid call to disable invalid key manager");
        return 0;
    }
    constexpr uint32_t kLocalKeyManagement = 2, kPlaintextAllowed = 4;
    // The enable bit is simply not part of the value. A local key manager with plaintext volumes
    // allowed gives 2 | 4 = 6, a remote one without them gives 0.
    const uint32_t value = (e.encryption == kv::kKeyManagerLocal ? kLocalKeyManagement : 0) |
                           ((e.flags & kConfigPlaintextAllowed) ? kPlaintextAllowed : 0);
    SC_DebugLog(2, 0, "Disabling encryption\n");
    const Credentials c = credentials(e);
    if (_OV_SetEncryptionKeyManagementMode(cda, c.role_flag, value, c.password, kCommitPasswordSize)) return 0;
    SC_DebugLog(1, 0, "Failed to disable encryption\n");
    return kCommitErrorEncryptionDisable;
}

uint64_t __OV_CommitEditableLogicalDriveLabel(PCDA cda, uint16_t ld, const editable_ld& l) {
    SC_DebugLog(2, 0, "Label ld %u\n", unsigned{ld});
    uint8_t* ld_label_buffer = static_cast<uint8_t*>(OV_GetLabelLogicalDriveBufferForUpdate());
    KV_ASSERT_TEXT(ld_label_buffer, "ld_label_buffer != ((void *)0)", "Failed to get set ld label buffer");
    bool written = false;
    if (ld_label_buffer) {
        // The buffer starts with four bytes of 0xFF and the label follows at offset 4. The label
        // is copied at its full fixed size, so the bytes after a shorter text are sent as they
        // stand in the copy.
        std::memset(ld_label_buffer, 0xFF, 4);
        std::memcpy(ld_label_buffer + 4, l.logical_drive_label, kEditableLabelSize);
        SC_DebugLog(2, 0, "Setting ld %u label\n", unsigned{ld});
        written = OV_LabelLogicalDrive(cda, ld, ld_label_buffer) != 0;
        if (!written) SC_DebugLog(1, 0, "Set ld %u label failed\n", unsigned{ld});
    }
    if (written) return 0;
    SC_DebugLog(1, 0, "Failed to label ld %u\n", unsigned{ld});
    return kCommitErrorLabel;
}

namespace {

// One controller setting written through its update buffer: the buffer, the
// values, the write; a missing buffer or a failed write is the step's bit.
struct SettingWrite {
    uint64_t flag;  // change flag of the copy
    uint64_t failed;
    void* (*get)();
    uint32_t (*update)(PCDA, void*);
    void (*fill)(const EDITABLE_CONFIGURATION&, uint8_t*);
    const char* setting;         // level 2
    const char* write_failed;    // level 1
    const char* buffer_expr;     // assertion of a missing buffer
    const char* buffer_missing;
};

// Requires a working copy, since it is dereferenced at once. The site comes from the calling step,
// so a missing buffer is reported there and not in this shared helper.
uint64_t write_setting(PCDA cda, const SettingWrite& w, kv::Site site) {
    const EDITABLE_CONFIGURATION& e = *cda->editable_configuration;
    if (!(e.flags & w.flag)) return 0;
    uint8_t* buffer = static_cast<uint8_t*>(w.get());
    if (!buffer) {
        KV_ASSERT_ROW(site, false, w.buffer_expr, w.buffer_missing);
        return w.failed;
    }
    w.fill(e, buffer);
    SC_DebugLog(2, 0, "%s", w.setting);
    if (w.update(cda, buffer)) return 0;
    SC_DebugLog(1, 0, "%s", w.write_failed);
    return w.failed;
}

constexpr SettingWrite kSurvivalModeWrite{
    .flag = kConfigSurvivalModeChanged,
    .failed = kCommitErrorSurvivalMode,
    .get = OV_GetControllerSurvivalPowerModeBufferForUpdate,
    .update = OV_UpdateControllerSurvivalPowerMode,
    .fill = [](const EDITABLE_CONFIGURATION& e, uint8_t* b) { b[0] = e.controller_survival_mode != 0 ? 1 : 0; },
    .setting = "Setting power mode config\n",
    .write_failed = "Set power mode config failed\n",
    .buffer_expr = "update_buffer != ((void *)0)",
    .buffer_missing = "Failed to get ctrl power mode buffer for config",
};
constexpr SettingWrite kSurfaceScanWrite{
    .flag = kConfigSurfaceScanChanged,
    .failed = kCommitErrorSurfaceScan,
    .get = OV_GetSurfaceStatusBufferForUpdate,
    .update = OV_UpdateSurfaceStatus,
    .fill =
        [](const EDITABLE_CONFIGURATION& e, uint8_t* b) {
            constexpr uint16_t kHighestPriority = 300, kPriorityInstead = 30;
            const uint16_t p = e.controller_surface_scan_priority;
            // Priorities up to and including 300 are sent as they are, and anything above becomes
            // 30: 300 stays 300, 301 gives 30. The value takes bytes 0 and 1, low byte first.
            kv::put_le16(b, p > kHighestPriority ? kPriorityInstead : p);
            // A count of 0 is raised to 1, so the controller is never asked for zero parallel
            // scans.
            b[2] = e.controller_parallel_surface_scan_count ? e.controller_parallel_surface_scan_count : 1;
        },
    .setting = "Setting surface scan settings\n",
    .write_failed = "Set surface scan failed\n",
    .buffer_expr = "surface_scan_buffer != ((void *)0)",
    .buffer_missing = "Failed to get surface scan buffer for config",
};
constexpr SettingWrite kMNPDelayWrite{
    .flag = kConfigMNPDelayChanged,
    .failed = kCommitErrorControllerParameters,
    .get = OV_GetMNPDelayBufferForUpdate,
    .update = OV_UpdateMNPDelay,
    .fill =
        [](const EDITABLE_CONFIGURATION& e, uint8_t* b) {
            constexpr uint16_t kUnknownDelay = 0xFFFF, kDelayInstead = 60;
            const uint16_t d = e.controller_mnp_analysis_delay;
            // 0xFFFF marks a delay that is not known and is replaced by 60; other values, 0
            // included, are sent unchanged.
            kv::put_le16(b, d == kUnknownDelay ? kDelayInstead : d);
        },
    .setting = "Setting MNP settings\n",
    .write_failed = "Set MNP failed\n",
    .buffer_expr = "mnp_delay_buffer != ((void *)0)",
    .buffer_missing = "Failed to get MNP delay buffer for config",
};

}  // namespace

uint64_t __OV_CommitEditableControllerSurvivalMode(PCDA cda) { return write_setting(cda, kSurvivalModeWrite, KV_SITE); }
uint64_t __OV_CommitEditableControllerSurfaceScan(PCDA cda) { return write_setting(cda, kSurfaceScanWrite, KV_SITE); }
uint64_t __OV_CommitEditableControllerMNPDelay(PCDA cda) { return write_setting(cda, kMNPDelayWrite, KV_SITE); }

namespace {

// The LU cache create buffer's fields.
enum : uint32_t {
    kLUCreateSize = 512,
    kLUCreateAlgorithm = 3,
    kLUCreatePolicy = 4,
    kLUCreateDataDrive = 5,
    kLUCreateLineSize = 7,
    kLUCreateByte75 = 75,
};
constexpr uint8_t kLUCreateByte75Value = 3;

}  // namespace

// A new cache drive is created and tied to its data drive; an existing one only has its policy
// changed, and only if it was edited. The new-drive branch returns in each case, so a drive
// carrying both flags is not modified after its creation.
uint64_t __OV_CommitEditableLUCacheLogicalDriveChanges(PCDA cda, uint16_t cache, const editable_ld& l) {
    const uint16_t data = l.lu_cache_ld_number;
    if (l.flags & kEditableLDNewDrive) {
        uint8_t* ld_buffer = static_cast<uint8_t*>(kv::alloc_zeroed(kLUCreateSize));
        KV_ASSERT_TEXT(ld_buffer, "ld_buffer != ((void *)0)", "Failed to get PLU_CACHE_CREATE buffer");
        bool created = false;
        if (ld_buffer) {
            ld_buffer[kLUCreateAlgorithm] = l.lu_cache_algorithm;
            ld_buffer[kLUCreatePolicy] = l.lu_cache_policy;
            kv::put_le16(ld_buffer + kLUCreateDataDrive, data);
            kv::put_le32(ld_buffer + kLUCreateLineSize, l.lu_cache_line_size_blocks);
            ld_buffer[kLUCreateByte75] = kLUCreateByte75Value;
            SC_DebugLog(2, 0, "Creating lu cache ld %u (data ld:%u)\n", unsigned{cache}, unsigned{data});
            SC_DebugLog(2, 0, "Setting ld lu cache %u -> %u\n", unsigned{data}, unsigned{cache});
            created = OV_CreateLUCache(cda, cache, ld_buffer) != 0;
        }
        if (created) return 0;
        SC_DebugLog(1, 0, "Failed to associate data ld %u and cache ld %u, deleting ld %u...\n", unsigned{data},
                    unsigned{cache}, unsigned{cache});
        // Also reached when the request buffer could not be allocated. The cache association is
        // removed before the drive that holds it, and both results are ignored because the step
        // has failed either way.
        __OV_DestroyLUCacheLogicalDrive(cda, cache);
        __OV_DeleteLogicalDrive(cda, cache);
        return kCommitErrorLUCache;
    }
    if (!(l.flags & kEditableLDLUCacheChanged)) return 0;
    uint8_t* ld_buffer = static_cast<uint8_t*>(OV_RequestLUCacheConfigurationForUpdate(cda, cache));
    if (!ld_buffer) {
        KV_ASSERT_TEXT(false, "ld_buffer != ((void *)0)", "Failed to get PLU_CACHE_CREATE buffer");
        return kCommitErrorLUCache;
    }
    SC_DebugLog(2, 0, "Modifying lu cache ld %u (data ld:%u)\n", unsigned{cache}, unsigned{data});
    // Only the policy byte is replaced. The rest of the request was read from the controller, so
    // the algorithm, data drive and line size go back as they are.
    ld_buffer[kLUCreatePolicy] = l.lu_cache_policy;
    return OV_ModifyLUCache(cda, cache, ld_buffer) ? 0 : uint64_t{kCommitErrorLUCache};
}

namespace {

// A volume action on every drive carrying `flag`.
struct VolumeAction {
    uint64_t flag;
    uint64_t failed;
    // Arguments are the cda, the role flag, the drive number and the password. Functions of this
    // shape can be plugged in directly, which lets encoding and rekeying share one loop.
    uint32_t (*act)(PCDA, uint32_t, uint32_t, const char*);
    const char* doing;  // "<doing> ld <n>" at level 2
    const char* verb;   // "Failed to <verb> ld <n>" at level 1
};
constexpr VolumeAction kEncodeKeepingData{.flag = kEditableLDEncodeKeepingData,
                                          .failed = kCommitErrorEncodeKeepingData,
                                          .act = _OV_EncodeLogicalVolume,
                                          .doing = "Encoding",
                                          .verb = "encode"};
// Uses the same controller call as the encoding without preserved data but is driven by its own
// flag, and it does not ask whether the drive is already encrypted.
constexpr VolumeAction kRekey{.flag = kEditableLDEncryptWithoutData,
                              .failed = kCommitErrorRekey,
                              .act = _OV_SetLogicalVolumeToEncrypted,
                              .doing = "Rekeying",
                              .verb = "rekey"};

// Drives are handled independently: a refused one sets the error bit and the walk continues with
// the next.
uint64_t volume_action(PCDA cda, const VolumeAction& a) {
    uint64_t failed = 0;
    for_each_ld(cda, [&](uint16_t ld, const editable_ld& l) {
        if (!(l.flags & a.flag)) return;
        SC_DebugLog(2, 0, "%s ld %u\n", a.doing, unsigned{ld});
        const Credentials c = credentials(*cda->editable_configuration);
        if (a.act(cda, c.role_flag, ld, c.password)) return;
        SC_DebugLog(1, 0, "Failed to %s ld %u\n", a.verb, unsigned{ld});
        failed = a.failed;
    });
    return failed;
}

}  // namespace

uint64_t __OV_CommitEditableEncodeKeepingData(PCDA cda) { return volume_action(cda, kEncodeKeepingData); }
uint64_t __OV_CommitEditableRekey(PCDA cda) { return volume_action(cda, kRekey); }

// Transformations: drives leaving their array first, then shrinking ends from
// the lowest offset up, growing ends from the highest down, then the rest;
// arrays that gain more drives than they lose in a second pass.
uint64_t __OV_CommitEditableTransformations(PCDA cda) {
    struct Phase {
        uint64_t bits;
        bool descending;
    };
    constexpr Phase kPhases[] = {
        {.bits = kEditableLDMoveArray, .descending = false},
        {.bits = kEditableLDEndDown, .descending = false},
        {.bits = kEditableLDEndUp, .descending = true},
        {.bits = kEditableLDTransformation & ~kEditableLDEncodeKeepingData, .descending = false},
    };
    constexpr uint64_t kQueued = kEditableLDTransformation;
    uint64_t failed = 0;
    for (const bool second_pass : {false, true}) {
        for (const Phase& phase : kPhases) {
            const uint16_t arrays = cda->editable_configuration->editable_array_count;
            for (uint16_t a = 0; a < arrays && a < kMaxEditableArrays; ++a) {
                auto next = phase.descending ? OV_rEnumerateEditableArrayLogicalDrivesByOffset
                                             : OV_EnumerateEditableArrayLogicalDrivesByOffset;
                // The next drive is looked up from the current one after that one was committed,
                // so the walk depends on the drive staying in the array's list in the copy while
                // its flags change.
                for (uint16_t ld = next(cda, a, kWalkEnd); ld != kWalkEnd; ld = next(cda, a, ld)) {
                    editable_ld* l = kv::editable_ld_at(cda, ld);
                    // A drive that gained drives is passed over throughout the first pass and
                    // taken in the second, where it goes through the same four phases. The
                    // comparison with second_pass expresses both cases in one test.
                    if (!l || ((l->flags & kEditableLDDrivesAdded) != 0) != second_pass || !(l->flags & phase.bits))
                        continue;
                    failed |= __OV_CommitEditableTransformation(cda, ld);
                    // Cleared even after a failure, so a drive with several changes is sent once,
                    // in the first phase that matches. One flagged for moving and for other
                    // changes goes out with the moves and is not picked up again by the final
                    // phase.
                    l->flags &= ~kQueued;
                }
            }
        }
    }
    return failed;
}
