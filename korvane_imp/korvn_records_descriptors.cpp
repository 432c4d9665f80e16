// Descriptor copies of the drive records and the storage-volume descriptor
// requests of this port.
#include <cstring>

#include "korvn_records_internal.h"

namespace {

// Serves both as the cursor that starts an enumeration and as the value that ends it. It can do
// both because it lies above any valid drive number.
constexpr uint16_t kWalkStart = 0xFFFF;

// Walks a list and hands each descriptor to `take`; the list and the iterator
// are destroyed after.
template <class Take>
void walk(SC_DEVICE_LIST* list, Take take) {
    // A null list is accepted, so a caller can pass the result of a create call straight in.
    if (!list) return;
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    // A false result from take ends the walk early, and the cleanup below still runs.
    for (; it && !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it))
        if (!take(SC_GetDeviceListItemAt(it))) break;
    // The iterator goes first, while the list it walks still exists.
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
}

}  // namespace

extern "C" {

KV_API uint32_t OV_RequestPhysicalDriveDescriptors(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda)) return 0;
    if (kv::cda_valid(cda, kCDAWordRecords, kValidPhysicalDriveDescriptors)) return 1;
    // The walk below fills only null descriptor slots, so a pointer left over from an earlier load
    // would survive the reload.
    _OV_FreeCDAPhysicalDriveBuffers(cda);
    SC_DEVICE_LIST* list = SC_CreateAllPhysicalDeviceDescriptorList(kv::controller_of(cda));
    // Returning before the valid bit is set lets the next call try again.
    if (!list) return 0;
    walk(list, [&](SC_DEVICE_DESCRIPTOR* d) {
        uint16_t pd = 0xFFFF;
        // Starting from 0xFFFF makes a failed property read fail the range check below. On success
        // the bytes are little-endian: 05 01 becomes 0x0105, drive 261.
        uint8_t number[2] = {0xFF, 0xFF};
        if (SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number, sizeof number) == 0)
            pd = kv::get_le16(number);
        if (pd >= kMaxPhysicalDrivesSupported) {
            SC_DebugLog(1, 0, "Invalid PD descriptor for pd:%u\n", pd);
            // Skips this descriptor only; true keeps the walk going.
            return true;
        }
        PhysicalDriveRecord& r = cda->pd_record_list[pd];
        // If two descriptors report the same number, the first one is kept.
        if (!r.descriptor) {
            SC_DEVICE_DESCRIPTOR* descriptor_copy = SC_CopyDeviceDescriptor(d);
            KV_ASSERT(descriptor_copy != NULL, "Failed to allocate descriptor for pd:%u", pd);
            r.descriptor = descriptor_copy;
        }
        return true;
    });
    kv::cda_set_valid(cda, kCDAWordRecords, kValidPhysicalDriveDescriptors);
    return 1;
}

KV_API uint32_t OV_RequestLogicalDriveDescriptors(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda)) return 0;
    if (kv::cda_valid(cda, kCDAWordRecords, kValidLogicalDriveDescriptors)) return 1;
    // Both counters come from the array configuration; no more than 64 records exist.
    const uint32_t count = kv::min_of<uint32_t>(
        uint32_t{cda->array_summary_counters[0]} + cda->array_summary_counters[1], kMaxLogicalDrivesSupported);
    _OV_FreeCDALogicalDriveBuffers(cda);
    if (count != 0) {
        uint16_t numbers[kMaxLogicalDrivesSupported] = {};
        uint32_t found = 0;
        for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, kWalkStart); ld != kWalkStart && found < count;
             ld = OV_EnumerateControllerLogicalDrives(cda, ld))
            numbers[found++] = ld;
        // With fewer numbers than count, the unused tail of the array would still be zero and
        // would ask for drive 0.
        if (found == count) {
            // Descriptors are matched to records by order, so a second enumeration runs in step
            // with the list. With drives 0, 2 and 5, the second descriptor goes to record 2.
            uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, kWalkStart);
            walk(SC_CreateLogicalDeviceDescriptorList(kv::controller_of(cda), numbers, count),
                 [&](SC_DEVICE_DESCRIPTOR* d) {
                     // The end value 0xFFFF also fails this test, so surplus descriptors stop the
                     // walk instead of indexing past the records.
                     if (ld >= kMaxLogicalDrivesSupported) return false;
                     LogicalDriveRecord& r = cda->ld_record_list[ld];
                     SC_DestroyDeviceDescriptor(r.descriptor);
                     r.descriptor = SC_CopyDeviceDescriptor(d);
                     ld = OV_EnumerateControllerLogicalDrives(cda, ld);
                     return true;
                 });
        }
    }
    kv::cda_set_valid(cda, kCDAWordRecords, kValidLogicalDriveDescriptors);
    return 1;
}

// The three storage-volume requests ignore the device data and return null, so callers must accept
// null.
KV_API SC_DEVICE_DESCRIPTOR* OV_RequestStorageVolumeDescriptorForLogicalDrive(PCDA, SC_DEVICE_LIST*, uint16_t) {
    return nullptr;
}
KV_API SC_DEVICE_DESCRIPTOR** OV_RequestStorageVolumeDescriptorForPhysicalDrive(PCDA, SC_DEVICE_LIST*, uint16_t,
                                                                                uint32_t* count) {
    // A zero count matches the null array, so a caller looping over the result does nothing. The
    // pointer itself is optional.
    if (count) *count = 0;
    return nullptr;
}
KV_API SC_DEVICE_LIST* OV_RequestStorageVolumeDescriptorList(PCDA) { return nullptr; }

}  // extern "C"
