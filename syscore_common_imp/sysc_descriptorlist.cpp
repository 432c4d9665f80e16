// Device descriptors (a self-sized byte record of typed entries), their
// property access, descriptor lists and iterators, and the storage-extent and
// NVMe-list calls that this port answers with nothing.
#include "sysc_descriptor.h"
#include "sysc_internal.h"

namespace {

// Reads and edits device descriptors, byte blocks that start with a little-endian u16 total size
// followed by entries of an id byte, a u16 length and the value. One bounded walk, find_entry,
// serves descriptor_find and descriptor_patch, and the exported property calls build on those.
// Values change in place and never change length. A list owns its nodes and their descriptors,
// while an iterator only borrows the list and must not be used once the list is destroyed. The
// other calls mostly check their arguments and pass on to the port's functions.
const uint8_t* bytes_of(const SC_DEVICE_DESCRIPTOR* descriptor) { return reinterpret_cast<const uint8_t*>(descriptor); }

// Needs a non-null descriptor. The total counts the two size bytes themselves.
uint16_t total_size(const SC_DEVICE_DESCRIPTOR* descriptor) { return kv::get_le16(bytes_of(descriptor)); }

// Offset of the first entry with `id` whose value lies wholly inside the
// descriptor; 0 when there is none. A truncated entry ends the walk. Inline:
// every command looks its endpoints up with it.
__attribute__((always_inline)) inline uint32_t find_entry(const SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id) {
    if (descriptor == nullptr) return 0;
    const kv::Bytes all{bytes_of(descriptor), total_size(descriptor)};
    uint32_t off = kv::kDescriptorHeaderSize;
    uint16_t length = 0;
    // The order matters: the length is read only once the entry header is known to fit, and the
    // value is tested with that length. With a total of 12, an entry at 2 of length 4 ends at 9,
    // and the next header just fits in 9 to 11.
    while (all.has(off, kv::kDescriptorEntryHeaderSize) && all.u16_at(off + 1, length) &&
           all.has(off + kv::kDescriptorEntryHeaderSize, length)) {
        // The first match wins, so a later entry with the same id can't be reached. Offset 0 is
        // free to mean "none" because entries start at 2.
        if (all.p[off] == id) return off;
        // Moves on by at least three bytes, so an empty value can't stall the walk.
        off += kv::kDescriptorEntryHeaderSize + length;
    }
    return 0;
}

// `off` has to be a nonzero result of find_entry, which has already checked that the entry fits.
uint16_t entry_length(const SC_DEVICE_DESCRIPTOR* descriptor, uint32_t off) {
    return kv::get_le16(bytes_of(descriptor) + off + 1);
}

}  // namespace

namespace kv {

bool descriptor_find(const SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, Bytes& value) {
    value = {};
    const uint32_t off = find_entry(descriptor, id);
    if (off == 0) return false;
    // The view points into the descriptor and lives no longer than it does. An entry with an empty
    // value still counts as found.
    value = {bytes_of(descriptor) + off + kDescriptorEntryHeaderSize, entry_length(descriptor, off)};
    return true;
}

int32_t descriptor_patch(SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, uint32_t offset, const void* bytes, uint32_t n) {
    const uint32_t off = find_entry(descriptor, id);
    if (off == 0) return -1;
    const uint32_t length = entry_length(descriptor, off);
    // Tested before the subtraction below, which would wrap for an offset past the end. A result
    // of 0 thus means the entry exists but nothing was written.
    if (offset >= length || bytes == nullptr) return 0;
    // With a value of 12 bytes, an offset of 8 and `n` = 8, only 4 bytes are written, so the next
    // entry is never touched.
    const uint32_t count = min_of(n, length - offset);
    // memmove, since `bytes` may point into this same descriptor.
    std::memmove(reinterpret_cast<uint8_t*>(descriptor) + off + kDescriptorEntryHeaderSize + offset, bytes, count);
    return static_cast<int32_t>(count);
}

// On a one-byte value only the low byte is written, and the result is 1.
int32_t descriptor_patch_u16(SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, uint16_t value) {
    uint8_t le[2];
    put_le16(le, value);
    return descriptor_patch(descriptor, id, 0, le, sizeof le);
}

}  // namespace kv

extern "C" {

// ---- descriptors and their properties

KV_API uint16_t SC_GetDeviceDescriptorSize(const SC_DEVICE_DESCRIPTOR* descriptor) {
    return descriptor ? total_size(descriptor) : 0;
}

KV_API SC_DEVICE_DESCRIPTOR* SC_CopyDeviceDescriptor(const SC_DEVICE_DESCRIPTOR* descriptor) {
    if (descriptor == nullptr) return nullptr;
    // Never shorter than the size field, so the copy can always be measured.
    const uint32_t total = total_size(descriptor);
    const uint32_t size = total < kv::kDescriptorHeaderSize ? kv::kDescriptorHeaderSize : total;
    // The caller owns the copy and frees it with SC_DestroyDeviceDescriptor, unless a list takes
    // it over.
    void* copy = KV_MALLOC(size);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, descriptor, size);
    return static_cast<SC_DEVICE_DESCRIPTOR*>(copy);
}

KV_API void SC_DestroyDeviceDescriptor(SC_DEVICE_DESCRIPTOR* descriptor) {
    if (descriptor) KV_FREE(descriptor);
}

// 0 stands for a missing entry as well as for an empty value; SC_GetDeviceSystemProperty tells the
// two apart.
KV_API uint16_t SC_GetDeviceSystemPropertySize(const SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id) {
    kv::Bytes value;
    return kv::descriptor_find(descriptor, id, value) ? static_cast<uint16_t>(value.n) : 0;
}

KV_API uint32_t SC_GetDeviceSystemProperty(const SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, void* buffer,
                                           uint32_t size) {
    // With a null buffer the call still reports on the entry: 1 when missing, 2 when it has a
    // value, 0 when the value is empty.
    if (buffer == nullptr) size = 0;
    // The whole buffer is cleared before the lookup, so failures leave zeros and a short value is
    // followed by zeros.
    if (size) std::memset(buffer, 0, size);
    kv::Bytes value;
    if (!kv::descriptor_find(descriptor, id, value)) return 1;
    // Nothing is copied in part: a value larger than the buffer gives 2.
    if (value.n > size) return 2;
    if (value.n) std::memcpy(buffer, value.p, value.n);
    return 0;
}

KV_API uint32_t SC_ChangeDeviceSystemProperty(SC_DEVICE_DESCRIPTOR* descriptor, uint8_t id, const void* value,
                                              uint32_t size) {
    kv::Bytes current;
    if (!kv::descriptor_find(descriptor, id, current)) return 1;
    // The size has to match exactly, because the value is replaced in place and the entries behind
    // it don't move.
    if (current.n != size || (size && value == nullptr)) return 2;
    kv::descriptor_patch(descriptor, id, 0, value, size);
    return 0;
}

KV_API uint16_t _SC_GetDeviceProtocol(const SC_DEVICE_DESCRIPTOR* descriptor) {
    uint8_t value[2];
    // 0xFFFF covers a missing entry and a value longer than two bytes. A one-byte value reads as
    // its low byte, since the buffer was cleared first.
    if (SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_PROTOCOL, value, sizeof value) != 0) return 0xFFFF;
    return kv::get_le16(value);
}

// ---- lists and iterators

KV_API SC_DEVICE_LIST_NODE* _SC_AddDescriptorToList(SC_DEVICE_LIST* list, SC_DEVICE_DESCRIPTOR* descriptor) {
    // On a null return the descriptor still belongs to the caller; on success the list frees it.
    if (list == nullptr) return nullptr;
    auto* node = static_cast<SC_DEVICE_LIST_NODE*>(KV_MALLOC(sizeof(SC_DEVICE_LIST_NODE)));
    if (node == nullptr) return nullptr;
    node->descriptor = descriptor;
    node->next = nullptr;
    // A null tail marks an empty list, so a new list has to start out zeroed, and head and tail
    // are first set together.
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    return node;
}

KV_API void SC_DestroyDeviceDescriptorList(SC_DEVICE_LIST* list) {
    if (list == nullptr) return;
    for (SC_DEVICE_LIST_NODE* node = list->head; node != nullptr;) {
        // Read before the node is freed, as the link is gone afterwards.
        SC_DEVICE_LIST_NODE* next = node->next;
        SC_DestroyDeviceDescriptor(node->descriptor);
        KV_FREE(node);
        node = next;
    }
    KV_FREE(list);
}

KV_API SC_DEVICE_LIST_ITERATOR* SC_CreateDeviceListIterator(SC_DEVICE_LIST* list) {
    if (list == nullptr) return nullptr;
    auto* iterator = static_cast<SC_DEVICE_LIST_ITERATOR*>(KV_MALLOC(sizeof(SC_DEVICE_LIST_ITERATOR)));
    if (iterator == nullptr) return nullptr;
    iterator->list = list;
    // An iterator made on an empty list stays at its end, even when nodes are appended later.
    iterator->current = list->head;
    return iterator;
}

KV_API uint32_t SC_IsDeviceListIteratorEnd(const SC_DEVICE_LIST_ITERATOR* iterator) {
    return iterator == nullptr || iterator->current == nullptr ? 1 : 0;
}

KV_API uint32_t SC_MoveDeviceListIteratorNext(SC_DEVICE_LIST_ITERATOR* iterator) {
    if (SC_IsDeviceListIteratorEnd(iterator)) return 1;
    // Returns 0 even when this step passes the last node, so callers test for the end before they
    // take an item.
    iterator->current = iterator->current->next;
    return 0;
}

KV_API SC_DEVICE_DESCRIPTOR* SC_GetDeviceListItemAt(const SC_DEVICE_LIST_ITERATOR* iterator) {
    if (SC_IsDeviceListIteratorEnd(iterator)) return nullptr;
    // The descriptor still belongs to the list; the caller must not destroy it.
    return iterator->current->descriptor;
}

KV_API void SC_DestroyDeviceListIterator(SC_DEVICE_LIST_ITERATOR* iterator) {
    if (iterator) KV_FREE(iterator);
}

// ---- lists the port fills (empty in this build)

KV_API SC_DEVICE_LIST* SC_CreateHostBusAdapterDescriptorList(void) {
    auto* list = static_cast<SC_DEVICE_LIST*>(kv::alloc_zeroed(sizeof(SC_DEVICE_LIST)));
    // The port's result is not looked at: the list is returned even if nothing was added.
    if (list) _SC_GetHostBusAdapterDescriptorList(list);
    return list;
}

KV_API SC_DEVICE_LIST* SC_CreateStorageVolumeDeviceDescriptorList(void) { return _SC_GetStorageVolumeDescriptorList(); }

// ---- storage extents, volume information, system NVMe drives

KV_API uint32_t SC_CreateStorageExtentArray(const SC_DEVICE_DESCRIPTOR* descriptor, SC_STORAGE_EXTENT*** array) {
    if (array == nullptr) return 0;
    return _SC_CreateStorageExtentArray(descriptor, array);
}

KV_API void SC_DestroyStorageExtentArray(SC_STORAGE_EXTENT*** array) {
    if (array == nullptr || *array == nullptr) return;
    // The array ends with a null pointer instead of carrying a count. Each mount point is freed
    // before the extent that holds its address.
    for (SC_STORAGE_EXTENT** extent = *array; *extent != nullptr; ++extent) {
        if ((*extent)->mount_point) KV_FREE((*extent)->mount_point);
        KV_FREE(*extent);
    }
    KV_FREE(*array);
    *array = nullptr;
}

KV_API uint32_t SC_GetStorageVolumeInformation(const SC_DEVICE_DESCRIPTOR* descriptor, void* information) {
    return _SC_GetStorageVolumeInformation(descriptor, information);
}

KV_API uint32_t SC_GetSystemNVMeDriveList(SC_NVME_DRIVE_LIST** list) {
    if (list == nullptr) return 0;
    return _SC_GetSystemNVMeDriveList(list);
}

KV_API void SC_DestroySystemNVMeDrives(SC_NVME_DRIVE_LIST* list) {
    if (list == nullptr) return;
    // The entries are a block of their own, freed while `list` can still be read.
    if (list->entries) KV_FREE(list->entries);
    KV_FREE(list);
}

}  // extern "C"
