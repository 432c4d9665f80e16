// Host storage volumes on a controller's logical and physical drives: the
// port's volume information and extents, with the volume descriptor's
// properties, as records the caller owns.
#include <cstring>

#include "korvn_logicaldrive.h"
#include "korvn_utils.h"
#include "korvn_words.h"
#include "sysc_descriptor.h"

// Turns the port's volume descriptors into records that own copies of all their data, so they
// outlive the descriptors they came from. Plain queries build a descriptor list, use it once and
// destroy it, while the Fast ones share the list kept in this buffer, together with a controller
// pointer it does not own. Both routes meet in logical() or physical_list(), then create(), which
// allocates and fills one record. A result of 0 means success, and the caller then frees the
// record or list with its matching destroy function.
struct STORAGE_VOLUME_ALL_INFO_BUFFER {
    PCDA cda;
    SC_DEVICE_LIST* list;
};

namespace {

using Info = STORAGE_VOLUME_INFO;
constexpr uint32_t kInformationSize = 64;
constexpr uint32_t kFieldSize = 41;

constexpr uint8_t kAccessName = 0x20, kIdentifier21 = 0x21, kProperty22 = 0x22, kProperty23 = 0x23, kProperty24 = 0x24,
                  kIdentifier26 = 0x26;

// What one device's query needs to know of where its messages go.
struct Device {
    const char* not_found;
    const char* no_information;
};
constexpr Device kLogical{.not_found = "Could not find storage volume descriptor for logical drive\n",
                          .no_information = "Failed to get storage volume information for logical drive\n"};
constexpr Device kPhysical{.not_found = "Could not find storage volume descriptor for physical drive\n",
                           .no_information = "Failed to get storage volume information for physical drive\n"};

// Returns 0 to go ahead, 2 for a drive that is not configured and 6 while online firmware
// activation runs. The code goes back to the caller unchanged.
uint32_t can_get_logical(PCDA cda, uint16_t ld) {
    if (!kv::configured_ld(cda, ld)) return 2;
    if (_OV_IsControllerOnlineFirmwareActivationRunning(cda, 0)) return 6;
    return 0;
}

uint32_t can_get_physical(PCDA cda, uint16_t pd) {
    if (pd >= kMaxPhysicalDrivesSupported) return 7;
    // The controller's limit is applied only if its identify buffer can be read; otherwise the
    // fixed bound above is the sole range check.
    if (OV_RequestIdentifyControllerBuffer(cda) &&
        pd >= cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported)
        return 7;
    if (_OV_IsControllerOnlineFirmwareActivationRunning(cda, 0)) return 6;
    // Only the no-device condition refuses with 8. A drive that failed for one of the separately
    // reported reasons is still queried.
    if (OV_GetPhysicalDriveStatusInfo(cda, pd) & kv::kPDStatusFailedNoDevice) return 8;
    return 0;
}

// The property's bytes, at most `size`, into `out` (zeroed first); its length.
uint32_t read_property(const SC_DEVICE_DESCRIPTOR* d, uint8_t id, uint8_t* out, uint32_t size) {
    std::memset(out, 0, size);
    kv::Bytes value;
    if (!kv::descriptor_find(d, id, value)) return 0;
    const uint32_t n = value.n < size ? value.n : size;
    std::memcpy(out, value.p, n);
    // This is the property's full length, not the number of bytes copied. A 60-byte value read
    // into 41 bytes copies 41 and returns 60, so callers must clamp before indexing.
    return value.n;
}

// "B" and a short length: the bytes after it as hex text; "S": the text after it.
void identifier_text(const SC_DEVICE_DESCRIPTOR* d, uint8_t id, char (&out)[kFieldSize]) {
    uint8_t scratch[kFieldSize];
    const uint32_t length = read_property(d, id, scratch, sizeof scratch);
    std::memset(out, 0, sizeof out);
    if (length == 0) return;
    // The limit keeps the text within the field: a length of 20 leaves 19 bytes, or 38 hex digits,
    // in 41 characters. A longer "B" value leaves the text empty, as does any other first letter.
    if (scratch[0] == 'B' && length < 21) {
        OV_ConvertBufferToHexStringSafe(out, sizeof out, scratch + 1, length - 1);
    } else if (scratch[0] == 'S') {
        const uint32_t held = length < sizeof scratch ? length : sizeof scratch;
        // Copies up to the first zero byte and at most 39 characters, so the zeroed tail of the
        // field terminates the text.
        for (uint32_t i = 1; i < held && i <= 39 && scratch[i]; ++i) out[i - 1] = static_cast<char>(scratch[i]);
    }
}

// An absent property reads as 0, so a caller cannot tell it from a stored 0.
uint16_t property_u16(const SC_DEVICE_DESCRIPTOR* d, uint8_t id) {
    kv::Bytes value;
    return kv::descriptor_find(d, id, value) ? value.u16(0) : 0;
}

// Works on half-filled records too: the array was allocated zeroed, so mount points not yet copied
// are null and skipped.
void destroy_extents(Info* info) {
    for (uint16_t i = 0; info->extents && i < info->extent_count; ++i)
        if (info->extents[i].mount_point) KV_FREE(info->extents[i].mount_point);
    if (info->extents) KV_FREE(info->extents);
}

uint32_t allocate(const uint8_t* information, uint32_t extent_count, Info** out) {
    *out = nullptr;
    // A zero in the first 16 bits of the information means there is nothing to record, and 4 is
    // returned before any allocation.
    if (kv::Bytes{information, kInformationSize}.u16(0) == 0) return 4;
    auto* info = static_cast<Info*>(kv::alloc_zeroed(sizeof(Info)));
    if (!info) {
        SC_DebugLog(1, 0, "Failed to allocate memory for STORAGE_VOLUME_INFO\n");
        return 5;
    }
    // With no extents the pointer stays null, which the destroy and lookup functions accept.
    if (extent_count > 0) {
        info->extents =
            static_cast<DISK_EXTENT_INFO*>(kv::alloc_zeroed(size_t{extent_count} * sizeof(DISK_EXTENT_INFO)));
        if (!info->extents) {
            SC_DebugLog(1, 0, "Failed to allocate memory for %u * sizeof(DISK_EXTENT_INFO)\n", extent_count);
            // The record has not been handed to the caller yet, so it must be freed here.
            KV_FREE(info);
            return 5;
        }
    }
    *out = info;
    return 0;
}

uint32_t fill(const SC_DEVICE_DESCRIPTOR* d, const uint8_t* information, uint32_t extent_count,
              SC_STORAGE_EXTENT** extents, Info* info) {
    // Pins two field offsets, so that a change to the record's layout stops the build instead of
    // silently moving fields.
    static_assert(offsetof(Info, property_22) == 60 && offsetof(Info, property_24) == kInformationSize);
    std::memcpy(info->information, information, sizeof info->information);
    info->property_22 = property_u16(d, kProperty22);
    info->device_number = property_u16(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER);
    read_property(d, kProperty24, info->property_24, sizeof info->property_24);
    read_property(d, kProperty23, info->property_23, sizeof info->property_23);
    identifier_text(d, kIdentifier21, info->identifier_21);
    identifier_text(d, kIdentifier26, info->identifier_26);

    kv::Bytes name;
    if (kv::descriptor_find(d, kAccessName, name)) {
        // One byte more than the value, already zeroed, terminates the name even if the property
        // itself does not.
        info->access_name = static_cast<char*>(kv::alloc_zeroed(size_t{name.n} + 1));
        if (!info->access_name) {
            SC_DebugLog(1, 0, "Failed to allocate memory for volume access name\n");
            // Failures in this function free nothing themselves: create() destroys the whole
            // record, including what was filled so far.
            return 5;
        }
        std::memcpy(info->access_name, name.p, name.n);
    }

    // The record holds only the entries it was allocated for.
    info->extent_count = info->extents ? static_cast<uint16_t>(extent_count) : 0;
    // extent_count is already set at this point, so a failure inside the loop still lets
    // destroy_extents reach the mount points copied before it. The loop also stops at the first
    // null entry; later entries then stay zeroed but remain counted.
    for (uint32_t i = 0; extents && i < info->extent_count && extents[i]; ++i) {
        const SC_STORAGE_EXTENT& from = *extents[i];
        DISK_EXTENT_INFO& to = info->extents[i];
        to.kind = from.kind;
        to.number = from.number;
        to.first = from.first;
        to.second = from.second;
        if (!from.mount_point) continue;
        to.mount_point = static_cast<char*>(kv::alloc_zeroed(size_t{from.mount_point_size} + 1));
        if (!to.mount_point) {
            SC_DebugLog(1, 0, "Failed to allocate memory for disk extent #%u mount points\n", i);
            return 5;
        }
        std::memcpy(to.mount_point, from.mount_point, from.mount_point_size);
    }
    return 0;
}

// One volume's record from its descriptor.
uint32_t create(const SC_DEVICE_DESCRIPTOR* d, const Device& device, Info** out) {
    *out = nullptr;
    // A missing descriptor is an expected case: callers pass null on, and it is logged and
    // answered with 3.
    if (!d) {
        SC_DebugLog(1, 0, "%s", device.not_found);
        return 3;
    }
    uint8_t information[kInformationSize] = {};
    if (SC_GetStorageVolumeInformation(d, information) != 1) {
        SC_DebugLog(1, 0, "%s", device.no_information);
        return 3;
    }
    SC_STORAGE_EXTENT** extents = nullptr;
    // More extents than a record counts are not kept.
    uint32_t count = SC_CreateStorageExtentArray(d, &extents);
    if (count > 0xFFFF) count = 0xFFFF;
    Info* info = nullptr;
    uint32_t result = allocate(information, count, &info);
    if (result == 0) result = fill(d, information, count, extents, info);
    // Runs on success and failure alike. The record keeps its own copies of the mount points, so
    // the source array can go.
    SC_DestroyStorageExtentArray(&extents);
    if (result != 0) {
        // If allocate() failed, info is still null, which the destroy function ignores.
        OV_DestroyStorageVolumeInfo(info);
        return result;
    }
    *out = info;
    return 0;
}

// The block of a physical drive's volume descriptors, freed with them.
struct Block {
    SC_DEVICE_DESCRIPTOR** at = nullptr;
    uint32_t count = 0;
    ~Block() {
        // Walks the full 32-bit count, even where physical_list() keeps only the first 65535
        // volumes, so the descriptors beyond that are freed too.
        for (uint32_t i = 0; at && i < count; ++i)
            if (at[i]) SC_DestroyDeviceDescriptor(at[i]);
        if (at) KV_FREE(at);
    }
};

// Repeats the checks on out and cda because the Fast entry point comes here without
// query_starts().
uint32_t logical(PCDA cda, SC_DEVICE_LIST* list, uint16_t ld, Info** out) {
    if (!out) return 1;
    *out = nullptr;
    if (!kv::cda_ok(cda)) return 1;
    if (const uint32_t refused = can_get_logical(cda, ld)) return refused;
    SC_DEVICE_DESCRIPTOR* d = OV_RequestStorageVolumeDescriptorForLogicalDrive(cda, list, ld);
    const uint32_t result = create(d, kLogical, out);
    // Freed whatever the result, since the record holds copies rather than pointers into the
    // descriptor.
    if (d) SC_DestroyDeviceDescriptor(d);
    return result;
}

// All or nothing: if one volume fails, the records already made are destroyed and its code is
// returned, leaving *out null. The local Block frees the descriptors on every return after it is
// declared.
uint32_t physical_list(PCDA cda, SC_DEVICE_LIST* list, uint16_t pd, STORAGE_VOLUME_INFO_LIST** out) {
    if (!out) return 1;
    *out = nullptr;
    if (!kv::cda_ok(cda)) return 1;
    if (const uint32_t refused = can_get_physical(cda, pd)) return refused;
    Block block;
    block.at = OV_RequestStorageVolumeDescriptorForPhysicalDrive(cda, list, pd, &block.count);
    if (!block.at || block.count == 0) return 3;
    // A record counts its volumes in 16 bits.
    const uint16_t count = block.count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(block.count);
    auto* l = static_cast<STORAGE_VOLUME_INFO_LIST*>(kv::alloc_zeroed(sizeof(STORAGE_VOLUME_INFO_LIST)));
    if (!l) {
        SC_DebugLog(1, 0, "Failed to allocate memory for STORAGE_VOLUME_INFO_LIST\n");
        return 5;
    }
    l->entries = static_cast<Info**>(kv::alloc_zeroed(size_t{count} * sizeof(Info*)));
    if (!l->entries) {
        SC_DebugLog(1, 0, "Failed to allocate memory for STORAGE_VOLUME_INFO\n");
        KV_FREE(l);
        return 5;
    }
    // Set before the loop so that the destroy function covers the whole array. Entries not yet
    // created are null and are passed over.
    l->count = count;
    for (uint16_t i = 0; i < count; ++i) {
        if (const uint32_t result = create(block.at[i], kPhysical, &l->entries[i])) {
            OV_DestroyStorageVolumeInfoList(l);
            return result;
        }
    }
    *out = l;
    return 0;
}

// The start of every query: false without a place for the answer or a sound area.
template <class Out>
bool query_starts(PCDA cda, Out** out) {
    // *out is cleared before anything can fail, so a caller that ignores the result finds null
    // rather than a stale pointer.
    if (!out) return false;
    *out = nullptr;
    return kv::cda_ok(cda);
}

// A query over a fresh descriptor list, which is destroyed after it.
template <class Query>
uint32_t over_fresh_list(PCDA cda, Query query) {
    // The query runs to completion before the list is destroyed, so it must not leave anything
    // behind that points into the list.
    SC_DEVICE_LIST* list = OV_RequestStorageVolumeDescriptorList(cda);
    const uint32_t result = query(list);
    SC_DestroyDeviceDescriptorList(list);
    return result;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetLogicalDriveStorageVolumeInfo(PCDA cda, uint16_t ld, STORAGE_VOLUME_INFO** info) {
    if (!query_starts(cda, info)) return 1;
    return over_fresh_list(cda, [&](SC_DEVICE_LIST* list) { return logical(cda, list, ld, info); });
}

KV_API uint32_t OV_GetPhysicalDriveStorageVolumeInfo(PCDA cda, uint16_t pd, STORAGE_VOLUME_INFO** info) {
    if (!query_starts(cda, info)) return 1;
    // Checked before the descriptor list is built, so a refused drive does not cost one. The list
    // variant makes the same check inside physical_list().
    if (const uint32_t refused = can_get_physical(cda, pd)) return refused;
    return over_fresh_list(cda, [&](SC_DEVICE_LIST* list) {
        // Declared inside the lambda, so the drive's descriptors are freed before
        // over_fresh_list() destroys the list.
        Block block;
        block.at = OV_RequestStorageVolumeDescriptorForPhysicalDrive(cda, list, pd, &block.count);
        // Only the first volume.
        return create(block.at && block.count ? block.at[0] : nullptr, kPhysical, info);
    });
}

KV_API uint32_t OV_GetPhysicalDriveStorageVolumeInfoList(PCDA cda, uint16_t pd, STORAGE_VOLUME_INFO_LIST** list) {
    if (!query_starts(cda, list)) return 1;
    return over_fresh_list(cda, [&](SC_DEVICE_LIST* descriptors) { return physical_list(cda, descriptors, pd, list); });
}

// Here 2 means that the allocation failed, whereas the logical-drive queries use 2 for a drive
// that is not configured.
KV_API uint32_t OV_GetControllerAllStorageVolumeInfoBuffer(PCDA cda, STORAGE_VOLUME_ALL_INFO_BUFFER** buffer) {
    if (!query_starts(cda, buffer)) return 1;
    auto* all = static_cast<STORAGE_VOLUME_ALL_INFO_BUFFER*>(kv::alloc_zeroed(sizeof(STORAGE_VOLUME_ALL_INFO_BUFFER)));
    if (!all) return 2;
    // Only the pointer is kept: the controller data area must outlive the buffer, because the Fast
    // queries use it again.
    all->cda = cda;
    all->list = OV_RequestStorageVolumeDescriptorList(cda);
    *buffer = all;
    return 0;
}

KV_API uint32_t OV_GetLogicalDriveStorageVolumeInfoFast(STORAGE_VOLUME_ALL_INFO_BUFFER* buffer, uint16_t ld,
                                                        STORAGE_VOLUME_INFO** info) {
    // Cleared before the buffer is tested, so a null buffer still leaves the caller with null. A
    // null info is answered with 1 by logical().
    if (info) *info = nullptr;
    if (!buffer) return 1;
    return logical(buffer->cda, buffer->list, ld, info);
}

KV_API uint32_t OV_GetPhysicalDriveStorageVolumeInfoListFast(STORAGE_VOLUME_ALL_INFO_BUFFER* buffer, uint16_t pd,
                                                             STORAGE_VOLUME_INFO_LIST** list) {
    if (list) *list = nullptr;
    if (!buffer) return 1;
    return physical_list(buffer->cda, buffer->list, pd, list);
}

// Frees the descriptor list and the buffer but not the controller data area. Records obtained
// through the Fast queries stay valid and still need their own destroy calls.
KV_API void OV_DestroyControllerAllStorageVolumeInfoBuffer(STORAGE_VOLUME_ALL_INFO_BUFFER* buffer) {
    if (!buffer) return;
    SC_DestroyDeviceDescriptorList(buffer->list);
    KV_FREE(buffer);
}

// Accepts null and partly filled records, which create() relies on when it cleans up. Not for a
// record taken out of a list, which the list frees itself.
KV_API void OV_DestroyStorageVolumeInfo(STORAGE_VOLUME_INFO* info) {
    if (!info) return;
    destroy_extents(info);
    if (info->access_name) KV_FREE(info->access_name);
    KV_FREE(info);
}

// Frees the records together with the list, so pointers obtained from OV_GetStorageVolumeInfo end
// here.
KV_API void OV_DestroyStorageVolumeInfoList(STORAGE_VOLUME_INFO_LIST* list) {
    if (!list) return;
    for (uint16_t i = 0; list->entries && i < list->count; ++i) OV_DestroyStorageVolumeInfo(list->entries[i]);
    if (list->entries) KV_FREE(list->entries);
    KV_FREE(list);
}

KV_API uint16_t OV_GetStorageVolumeCount(const STORAGE_VOLUME_INFO_LIST* list) { return list ? list->count : 0; }

// The record still belongs to the list and must not be destroyed separately. A null list or an
// index at or past the count gives null.
KV_API STORAGE_VOLUME_INFO* OV_GetStorageVolumeInfo(const STORAGE_VOLUME_INFO_LIST* list, uint16_t index) {
    if (!list || !list->entries || index >= list->count) return nullptr;
    return list->entries[index];
}

KV_API uint16_t OV_GetStorageVolumeDiskExtentCount(const STORAGE_VOLUME_INFO* info) {
    return info ? info->extent_count : 0;
}

// Points into the record's own extent array, so it is valid only as long as the record and is not
// freed by the caller.
KV_API DISK_EXTENT_INFO* OV_GetStorageVolumeDiskExtentInfo(const STORAGE_VOLUME_INFO* info, uint16_t index) {
    if (!info || !info->extents || index >= info->extent_count) return nullptr;
    return &info->extents[index];
}

}  // extern "C"
