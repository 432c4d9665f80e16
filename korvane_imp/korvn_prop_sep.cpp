// Remote volumes (the remote entries of the logical-LUN report) and SEPs,
// the enclosure processors among the physical devices.
#include <cstring>

#include "korvn_array.h"
#include "korvn_prop_fields.h"
#include "korvn_records_internal.h"
#include "kv_base.h"

namespace {

// Width in bytes of the binary ID, taken from the record field so the size check and the
// conversion below stay in step with it.
constexpr uint32_t kIdSize = sizeof(RemoteVolumeRecord::device_unique_id);
// The text form takes two hex digits for each ID byte plus a terminator, so a 16-byte ID would
// need 33 characters.
constexpr kv::TextDest kUniqueIDDest{.null_expr = "volume_id_buffer != NULL",
                                     .null_msg = "Destination for remote volume unique ID NULL",
                                     .small_expr = "buffer_size > 2*sizeof(((RemoteVolumeRecord*)0)->device_unique_id)",
                                     .small_msg = "Destination for remote volume unique volume ID not large enough",
                                     .min_size = 2 * kIdSize + 1};

// The area is checked before the request uses it. The count and the record list are read only
// after this returns true.
bool remote_volumes(PCDA cda) { return kv::cda_ok(cda) && OV_RequestRemoteVolumeRecords(cda); }

// The one descriptor of a SEP list, copied; null when the list has none.
SC_DEVICE_DESCRIPTOR* first_copy(SC_DEVICE_LIST* list) {
    // Takes over the list: whenever it is not null it is destroyed here, so the descriptor has to
    // be copied out first.
    if (!list) return nullptr;
    SC_DEVICE_DESCRIPTOR* copy = nullptr;
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    if (it && !SC_IsDeviceListIteratorEnd(it)) copy = SC_CopyDeviceDescriptor(SC_GetDeviceListItemAt(it));
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
    return copy;
}

}  // namespace

namespace kv {

uint16_t next_non_disk_device(PCDA cda, uint16_t previous, uint8_t kind) {
    // A failed load gives the same value as a finished walk, so callers cannot tell the two apart.
    if (!cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda))
        return kWalkEnd;
    // The walk stays within the records the area holds.
    return next_number(previous, drive_limit(cda), [&](uint32_t n) {
        // The flag is tested first, so the device type is asked only for records in the non-disk
        // map.
        return (cda->pd_record_list[n].flags & kPDRecordNonDiskMap) != 0 &&
               OV_PhysicalDeviceType(cda, static_cast<uint16_t>(n)) == kind;
    });
}

}  // namespace kv

extern "C" {

KV_API uint32_t OV_GetControllerRemoteVolumeCount(PCDA cda) {
    return remote_volumes(cda) ? cda->remote_volume_count : 0;
}

// The index is compared with the count only after the load. An ID whose first byte is zero counts
// as no boot volume.
uint32_t __OV_CheckBootRemoteVolume(PCDA cda, uint32_t index) {
    return remote_volumes(cda) && index < cda->remote_volume_count &&
                   cda->remote_volume_record_list[index].device_unique_id[0] != 0
               ? 1
               : 0;
}

// The buffer comes back whatever happens, so the return value does not show whether an ID was
// written.
KV_API char* OV_GetRemoteVolumeUniqueID(PCDA cda, uint32_t index, char* volume_id_buffer, uint32_t buffer_size) {
    if (kv::controller_dest(KV_SITE, kUniqueIDDest, volume_id_buffer, buffer_size) && remote_volumes(cda) &&
        index < cda->remote_volume_count)
        OV_ConvertBufferToHexStringSafe(volume_id_buffer, buffer_size,
                                        cda->remote_volume_record_list[index].device_unique_id, kIdSize);
    return volume_id_buffer;
}

KV_API uint16_t OV_EnumerateControllerSEPs(PCDA cda, uint16_t previous) {
    return kv::next_non_disk_device(cda, previous, kv::kDeviceKindSEP);
}

KV_API SC_DEVICE_DESCRIPTOR* _OV_GetSEPDescriptor(PCDA cda, uint16_t sep) {
    // The number indexes the record list directly, so it is bounded before the reference is taken.
    if (!kv::cda_ok(cda) || sep >= kMaxPhysicalDrivesSupported) return nullptr;
    PhysicalDriveRecord& r = cda->pd_record_list[sep];
    // A descriptor already in the record is reused; only a SEP without one gets a list of its own.
    if (OV_RequestPhysicalDriveDescriptors(cda) && r.descriptor) return r.descriptor;
    SC_DEVICE_DESCRIPTOR* sep_descriptor = first_copy(SC_CreateSEPDescriptorList(kv::controller_of(cda), &sep, 1));
    if (sep_descriptor) {
        // The record owns its descriptor: the old one is released only once a replacement exists,
        // and the returned pointer remains the record's, not the caller's to destroy.
        SC_DestroyDeviceDescriptor(r.descriptor);
        r.descriptor = sep_descriptor;
    }
    KV_ASSERT(sep_descriptor != NULL, "Unable to get descriptor for sep number: %d", sep);
    return sep_descriptor;
}

}  // extern "C"

// ---- A SEP's identity: the physical-drive getters, for a SEP's number
extern "C" {

// SEPs share the numbering of the physical-drive records, so the number is passed on unchanged.
// Nothing here checks that it belongs to a SEP.
KV_API char* OV_GetSEPWWID(PCDA cda, uint16_t sep, char* buffer, uint32_t size, uint32_t as_hex) {
    return OV_GetPhysicalDriveWWID(cda, sep, buffer, size, as_hex);
}
KV_API char* OV_GetSEPLocation(PCDA cda, uint16_t sep, uint32_t selector, char* buffer, uint32_t size) {
    return OV_GetPhysicalDriveLocation(cda, sep, selector, buffer, size);
}
KV_API char* OV_GetSEPModel(PCDA cda, uint16_t sep, char* buffer, uint32_t size) {
    return OV_GetPhysicalDriveModel(cda, sep, buffer, size);
}
KV_API char* OV_GetSEPFirmwareVersion(PCDA cda, uint16_t sep, char* buffer, uint32_t size) {
    return OV_GetPhysicalDriveFirmwareVersion(cda, sep, buffer, size);
}

}  // extern "C"
