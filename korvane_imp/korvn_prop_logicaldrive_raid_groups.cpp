// The mirror groups and parity groups of a logical drive: a snapshot built
// from the controller's mirror-pair table, which the caller walks and destroys.
#include <cstring>

#include "korvn_logicaldrive.h"
#include "kv_base.h"

namespace {

// This pair of tests decides three things: which codes the create call accepts, how its return
// value is scaled, and which of the two public walks answers for a snapshot.
bool mirror_code(uint8_t code) { return code == OV_RAID_10 || code == OV_RAID_10_NWAY; }
bool parity_code(uint8_t code) { return code == OV_RAID_50 || code == OV_RAID_60; }

// The mirror-pair table a controller returned, read only inside the bytes
// held: the first table names drives 0-255, the extended one (when used) every
// drive up to the end of the buffer.
struct PairTable {
    kv::Bytes bytes;
    // Set from the controller's support for the extended drive map. It makes entry() use the
    // extended table for all drives, including those below 256.
    bool extended;

    // Returns false when the table has no entry for pd, and callers then abandon the build. An
    // entry is 2 bytes wide, so drive 5 sits at byte 10 of the first table, or at 600 + 10 = 610
    // when the extended table starts at 600. An offset of 0, also left when the field cannot be
    // read, means there is no extended table.
    bool entry(uint16_t pd, uint16_t& value) const {
        if (!extended) return pd < kMirrorPairFirstTableEntries && bytes.u16_at(2u * pd, value);
        uint16_t offset = 0;
        bytes.u16_at(offsetof(MIRROR_DRIVE_PAIR_INFO, wOffsetToExtendedTable), offset);
        return offset != 0 && bytes.u16_at(offset + 2u * pd, value);
    }
};

// The bytes OV_GetMirrorPairInfo holds: its fixed size, or the total length it
// read when that was larger (the length field is cut to what was read).
uint32_t held_bytes(const uint8_t* info) {
    const uint32_t total = kv::get_le32(info + offsetof(MIRROR_DRIVE_PAIR_INFO, dwTotalStructureLength));
    // A reported total of 0, or one below the fixed size, still yields the fixed size.
    return total > kMirrorPairInfoFixedSize ? total : kMirrorPairInfoFixedSize;
}

// Fills the groups of a zeroed info whose raid_groups is already allocated. On false the lists
// made so far stay attached to info, and the create call frees them through the destroy function.
struct Build {
    PCDA cda;
    uint16_t array;
    raid_group_info& info;
    const PairTable& table;
    uint32_t data_drives;  // n: data drives and missing drives
    // n divided by the group count, rounded down. It sizes each list in by_group_number and is the
    // limit on its pd_count.
    uint32_t per_group;

    // Codes 9, 5 and 7: each data drive goes to the group its entry names.
    bool by_group_number() {
        // kWalkEnd both starts the walk and marks its end.
        for (uint16_t pd = OV_EnumerateArrayDataDrives(cda, array, kv::kWalkEnd); pd != kv::kWalkEnd;
             pd = OV_EnumerateArrayDataDrives(cda, array, pd)) {
            uint16_t group = 0;
            // A group the table cannot name, or one already full, would land
            // outside the record: the table does not fit the array.
            if (!table.entry(pd, group) || group >= info.number_of_raid_groups) {
                SC_DebugLog(1, 0, "Mirror pair info names no group of ld's array for pd %u\n", pd);
                return false;
            }
            raid_group& g = info.raid_groups[group];
            // The list is made when the first drive names the group. A group that no drive names
            // keeps a null list and a count of 0, which the walk treats as empty.
            if (!g.pd_numbers) {
                g.pd_numbers = static_cast<uint16_t*>(kv::alloc_zeroed(per_group * sizeof(uint16_t)));
                KV_ASSERT_TEXT(g.pd_numbers != nullptr, "raid_group->pd_numbers != ((void *)0)",
                               "Failed to allocate drives for raid group");
                if (!g.pd_numbers) return false;
            }
            // Must come before the store, since the list has exactly per_group places. With 6
            // drives in 3 groups, a third drive for one group ends the build.
            if (g.pd_count >= per_group) {
                SC_DebugLog(1, 0, "Raid group %u holds more than %u drives\n", group, per_group);
                return false;
            }
            g.pd_numbers[g.pd_count++] = pd;
        }
        return true;
    }

    // Code 3: each drive and its partner form the next group.
    bool by_pairs() {
        const uint32_t pd_count_per_group = per_group;
        // An even n always passes: 8 drives make 4 groups, and 8 / 4 is 2.
        KV_ASSERT(pd_count_per_group == 2, "Invalid raid group count for RAID 10");
        const uint32_t array_data_pd_count = data_drives;
        // Remembers both drives of every pair made, so the partner is skipped when the walk
        // reaches it and does not open a second group.
        kv::OvPtr<uint16_t> pd_scratch_list(static_cast<uint16_t*>(kv::alloc_zeroed(data_drives * sizeof(uint16_t))));
        KV_ASSERT(pd_scratch_list, "Failed to allocate pd list");
        if (!pd_scratch_list) return false;
        uint32_t pd_scratch_count = 0, group_i = 0;
        auto listed = [&](uint16_t pd) {
            for (uint32_t i = 0; i < pd_scratch_count; ++i)
                if (pd_scratch_list.get()[i] == pd) return true;
            return false;
        };
        for (uint16_t pd = OV_EnumerateArrayDataDrives(cda, array, kv::kWalkEnd); pd != kv::kWalkEnd;
             pd = OV_EnumerateArrayDataDrives(cda, array, pd)) {
            if (listed(pd)) continue;
            // Covers both writes below: one group record and two scratch places. With 4 drives
            // there are 2 groups, so a third unpaired drive finds group_i at 2 and fails.
            const bool room = group_i < info.number_of_raid_groups && pd_scratch_count + 2 <= array_data_pd_count;
            KV_ASSERT_TEXT(room,
                           "group_i < (*raid_group_info)->number_of_raid_groups && pd_scratch_count <= "
                           "array_data_pd_count-2",
                           "Internal error");
            if (!room) return false;
            uint16_t partner = 0;
            // A drive the table cannot name has no partner to pair with.
            if (!table.entry(pd, partner)) {
                SC_DebugLog(1, 0, "Mirror pair info names no partner for pd %u\n", pd);
                return false;
            }
            raid_group& g = info.raid_groups[group_i++];
            g.pd_numbers = static_cast<uint16_t*>(kv::alloc_zeroed(2 * sizeof(uint16_t)));
            if (!g.pd_numbers) return false;
            g.pd_numbers[0] = pd;
            g.pd_numbers[1] = partner;
            g.pd_count = 2;
            pd_scratch_list.get()[pd_scratch_count++] = pd;
            pd_scratch_list.get()[pd_scratch_count++] = partner;
        }
        return true;
    }
};

// Finds previous by search and returns its successor. For a group holding 4 and 9, kWalkEnd gives
// 4, 4 gives 9, and 9 gives kWalkEnd. A previous that is not in the group also ends the walk.
uint16_t __OV_EnumerateRaidGroupPhysicalDrives(const raid_group_info* info, uint32_t group, uint16_t previous) {
    if (group >= info->number_of_raid_groups || !info->raid_groups) return kv::kWalkEnd;
    const raid_group& g = info->raid_groups[group];
    if (g.pd_count == 0 || !g.pd_numbers) return kv::kWalkEnd;
    if (previous == kv::kWalkEnd) return g.pd_numbers[0];
    for (uint32_t i = 0; i + 1 < g.pd_count; ++i)
        if (g.pd_numbers[i] == previous) return g.pd_numbers[i + 1];
    return kv::kWalkEnd;
}

}  // namespace

extern "C" {

// Also used on a partly built snapshot, so raid_groups may be null while the group count is not.
// The drive lists go first because their pointers live in the array freed next.
KV_API void OV_DestroyLogicalDriveRaidGroupEnumerator(raid_group_info* info) {
    if (!info) return;
    if (info->raid_groups)
        for (uint32_t i = 0; i < info->number_of_raid_groups; ++i) KV_FREE(info->raid_groups[i].pd_numbers);
    KV_FREE(info->raid_groups);
    KV_FREE(info);
}

// Returns 0 with *out null on failure. On success the caller owns *out and must pass it to the
// destroy function.
KV_API uint32_t OV_CreateLogicalDriveRaidGroupEnumerator(PCDA cda, uint16_t ld, raid_group_info** out) {
    if (!out) return 0;
    *out = nullptr;
    if (!kv::cda_ok(cda) || !kv::configured_ld(cda, ld)) return 0;
    const uint32_t raid_info = OV_GetLogicalDriveRAIDInfo(cda, ld);
    const uint8_t code = raid_info & 0xFF;
    if (!mirror_code(code) && !parity_code(code)) return 0;

    // The table below only points into this buffer, so the buffer has to live until the build
    // ends. The snapshot keeps copies of the drive numbers and does not need it afterwards.
    kv::OvPtr<uint8_t> mirror_pair_buffer(static_cast<uint8_t*>(OV_GetMirrorPairInfo(cda, ld)));
    KV_ASSERT_TEXT(mirror_pair_buffer != nullptr, "mirror_pair_buffer != ((void *)0)",
                   "Failed to get mirror pair info");
    if (!mirror_pair_buffer) return 0;
    const PairTable table{{mirror_pair_buffer.get(), held_bytes(mirror_pair_buffer.get())},
                          _OV_ControllerSupportsExtendedDriveMap(cda) != 0};
    if (table.extended) {
        const uint16_t drives =
            kv::get_le16(mirror_pair_buffer.get() + offsetof(MIRROR_DRIVE_PAIR_INFO, wMaximumPhysicalDevicesSupported));
        KV_ASSERT_TEXT(drives <= kMaxPhysicalDrivesSupported,
                       "mirror_pair_buffer->wMaximumPhysicalDevicesSupported <= kMaxPhysicalDrivesSupported",
                       "Get Mirror Pair Info supports more pd that we do");
    }

    auto* info = static_cast<raid_group_info*>(kv::alloc_zeroed(sizeof(raid_group_info)));
    *out = info;
    KV_ASSERT_TEXT(info != nullptr, "*raid_group_info != ((void *)0)", "Failed to allocate raid group info");
    if (!info) return 0;
    info->raid_code = code;
    const uint16_t array = OV_GetLogicalDriveArray(cda, ld);
    // The low byte of the counts is n; the higher bytes are not used here.
    const uint32_t n = OV_GetArrayPhysicalDriveCounts(cda, array) & 0xFF;
    // Mirror codes derive the group count from n: 8 drives give 4 pairs, or 9 drives give 3 groups
    // of three. Parity codes carry it in the second byte of raid_info, so 0x0200 plus the code
    // means 2 groups.
    if (code == OV_RAID_10) {
        info->number_of_raid_groups = n / 2;
    } else if (code == OV_RAID_10_NWAY) {
        info->number_of_raid_groups = n / 3;
    } else {
        KV_ASSERT_TEXT(((raid_info & 0xFF00) >> 8) > 0, "((raid_info & 0xFF00) >> 8 ) > 0",
                       "Failed to determine npg for logical drive");
        info->number_of_raid_groups = (raid_info >> 8) & 0xFF;
    }
    KV_ASSERT_TEXT(info->number_of_raid_groups > 0, "(*raid_group_info)->number_of_raid_groups > 0",
                   "Failed to get number of raid groups");
    const uint32_t groups = info->number_of_raid_groups;
    // Zeroed memory gives every group a null list and a count of 0, which both builders rely on.
    // With no groups the pointer stays null and the build below counts as failed.
    if (groups != 0) info->raid_groups = static_cast<raid_group*>(kv::alloc_zeroed(groups * sizeof(raid_group)));
    KV_ASSERT_TEXT(info->raid_groups != nullptr, "(*raid_group_info)->raid_groups != ((void *)0)",
                   "Failed to allocate raid groups");
    Build build{cda, array, *info, table, n, groups ? n / groups : 0};
    // The pointer is tested first because both builders index raid_groups without checking it.
    const bool built = info->raid_groups && (code == OV_RAID_10 ? build.by_pairs() : build.by_group_number());
    if (!built) {
        OV_DestroyLogicalDriveRaidGroupEnumerator(info);
        *out = nullptr;
        return 0;
    }
    // Mirror groups are returned as a plain count, parity groups shifted into the second byte: 2
    // parity groups return 512.
    return mirror_code(code) ? groups : groups * 256;
}

// A parity snapshot gives kWalkEnd at once, so a caller can try both walks on any snapshot and
// only the matching one yields drives.
KV_API uint16_t OV_EnumerateMirrorGroupPhysicalDrives(const raid_group_info* info, uint32_t group, uint16_t previous) {
    if (!info || !mirror_code(info->raid_code)) return kv::kWalkEnd;
    return __OV_EnumerateRaidGroupPhysicalDrives(info, group, previous);
}

KV_API uint16_t OV_EnumerateParityGroupPhysicalDrives(const raid_group_info* info, uint32_t group, uint16_t previous) {
    if (!info || !parity_code(info->raid_code)) return kv::kWalkEnd;
    return __OV_EnumerateRaidGroupPhysicalDrives(info, group, previous);
}

}  // extern "C"
