// Platform port over the MCTP library: discovery, message sending and the
// fixed answers of this build.
#include "mctp_api.h"
#include "sysc_internal.h"

// ---- controller discovery

namespace {

// One entry of the MCTP library's device list.
#pragma pack(push, 1)
struct MCTP_DEVICE_ENTRY {
    uint8_t Data_Assigned;    // 0
    uint8_t BusOwner;         // 1
    // Sits at the unaligned offset 2, which is why the struct is packed; natural alignment would
    // move it and everything behind it.
    uint32_t MediumType;      // 2: 1 I2C, 2 PCIe vendor-defined messages
    uint32_t PhysAddr;        // 6
    // 0 serves as "no endpoint" when messages are sent.
    uint8_t EID;              // 10
    // Together with PhysAddr this tells that two entries are the same controller seen over two
    // media.
    uint8_t UUID[16];         // 11
    uint8_t Discovered;       // 27
    uint8_t isBridge;         // 28
    uint8_t PoolSize;         // 29
    uint8_t StartingEID;      // 30
    uint8_t Version[2][4];    // 31
    uint8_t reserved39[120];  // 39
    uint8_t MsgTypes[10];     // 159
    uint8_t isStaticEID;      // 169
    // Decides whether an entry is one of our controllers.
    uint16_t PCIVendorID;     // 170
    uint8_t IANAEnterNum[4];  // 172
    uint8_t DeviceIDs[2];     // 176
    uint8_t reserved178;      // 178
};
#pragma pack(pop)
// The size is also the stride through the library's list, so one byte of drift would garble every
// entry after the first.
static_assert(sizeof(MCTP_DEVICE_ENTRY) == 179);
static_assert(offsetof(MCTP_DEVICE_ENTRY, MediumType) == 2);
static_assert(offsetof(MCTP_DEVICE_ENTRY, PhysAddr) == 6);
static_assert(offsetof(MCTP_DEVICE_ENTRY, EID) == 10);
static_assert(offsetof(MCTP_DEVICE_ENTRY, UUID) == 11);
static_assert(offsetof(MCTP_DEVICE_ENTRY, Discovered) == 27);
static_assert(offsetof(MCTP_DEVICE_ENTRY, Version) == 31);
static_assert(offsetof(MCTP_DEVICE_ENTRY, MsgTypes) == 159);
static_assert(offsetof(MCTP_DEVICE_ENTRY, isStaticEID) == 169);
static_assert(offsetof(MCTP_DEVICE_ENTRY, PCIVendorID) == 170);
static_assert(offsetof(MCTP_DEVICE_ENTRY, IANAEnterNum) == 172);
static_assert(offsetof(MCTP_DEVICE_ENTRY, DeviceIDs) == 176);

constexpr uint32_t kMaxMctpDevices = 64;
// 64 entries of 179 bytes make 11456; the list is never read beyond this.
constexpr uint32_t kDeviceListSize = kMaxMctpDevices * sizeof(MCTP_DEVICE_ENTRY);
static_assert(kDeviceListSize == 11456);
constexpr uint16_t kControllerVendorID = 0x9005;
constexpr uint32_t kMediumI2C = 1;
constexpr uint32_t kMediumPCIe = 2;

// The controller descriptor: endpoint IDs, the UUID as device node, protocol 2,
// controller address, kind 1, number 0xFFFF, no PCI location.
constexpr uint32_t kControllerDescriptorSize = 71;
// Two bytes of total size and the three-byte head of the first entry come before the endpoint IDs.
// PCIe is at 5, I2C at 6.
constexpr uint32_t kEidOffset = 5;
// The second entry begins at 7 and its value after another three-byte head; the UUID fills all 16
// bytes of it.
constexpr uint32_t kUuidOffset = 10;
constexpr uint8_t kControllerDescriptor[kControllerDescriptorSize] = {
    0x47, 0x00,                                                                 // total size
    0x00, 0x02, 0x00, 0x00, 0x00,                                               // endpoint IDs
    0x01, 0x10, 0x00, 0,    0,    0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // device node
    0x02, 0x02, 0x00, 0x02, 0x00,                                               // protocol
    0x03, 0x10, 0x00, 0,    0,    0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // protocol address
    0x05, 0x02, 0x00, 0x01, 0x00,                                               // device kind
    0x06, 0x02, 0x00, 0xFF, 0xFF,                                               // device number
    0x41, 0x08, 0x00, 0,    0,    0, 0,    0, 0, 0, 0,                          // PCI location
};

// The caller owns the returned block; null when memory is short. An endpoint ID of 0 marks a
// medium the controller was not found on.
SC_DEVICE_DESCRIPTOR* new_controller_descriptor(const MCTP_DEVICE_ENTRY& device, uint8_t pcie_eid, uint8_t i2c_eid) {
    auto* d = static_cast<uint8_t*>(KV_MALLOC(kControllerDescriptorSize));
    if (d == nullptr) return nullptr;
    std::memcpy(d, kControllerDescriptor, kControllerDescriptorSize);
    d[kEidOffset] = pcie_eid;
    d[kEidOffset + 1] = i2c_eid;
    std::memcpy(d + kUuidOffset, device.UUID, sizeof device.UUID);
    return reinterpret_cast<SC_DEVICE_DESCRIPTOR*>(d);
}

void log_device(uint32_t index, const MCTP_DEVICE_ENTRY& e) {
    const uint8_t* u = e.UUID;
    const uint8_t(*v)[4] = e.Version;
    const uint8_t* m = e.MsgTypes;
    // Taken as raw bytes to print them in memory order: on a little-endian machine 0x9005 appears
    // as 05,90.
    const uint8_t* vendor = reinterpret_cast<const uint8_t*>(&e) + offsetof(MCTP_DEVICE_ENTRY, PCIVendorID);
    KV_LOG(3,
                "Found MCTP device[%u]\n  .Data_Assigned...%02x\n  .BusOwner........%02x\n  .MediumType......%d\n"
                "  .PhysAddr........%04x\n  .EID.............%02x\n"
                "  .UUID............[%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x]\n"
                "  .Discovered......%02x\n  .isBridge........%02x\n  .PoolSize........%02x\n"
                "  .StartingEID.....%02x\n  .Version\n    [0]............[%02x,%02x,%02x,%02x]\n"
                "    [1]............[%02x,%02x,%02x,%02x]\n"
                "  .MsgTypes........[%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x]\n"
                "  .isStaticEID.....%02x\n  .PCIVendorID.....[%02x,%02x]\n  .IANAEnterNum....[%02x,%02x,%02x,%02x]\n"
                "  .DeviceIDs.......[%02x,%02x]\n",
                index, e.Data_Assigned, e.BusOwner, static_cast<int>(e.MediumType), unsigned{e.PhysAddr}, e.EID, u[0],
                u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15],
                e.Discovered, e.isBridge, e.PoolSize, e.StartingEID, v[0][0], v[0][1], v[0][2], v[0][3], v[1][0],
                v[1][1], v[1][2], v[1][3], m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], e.isStaticEID,
                vendor[0], vendor[1], e.IANAEnterNum[0], e.IANAEnterNum[1], e.IANAEnterNum[2], e.IANAEnterNum[3],
                e.DeviceIDs[0], e.DeviceIDs[1]);
}

// The first of `count` entries from `first` with the device's UUID and physical
// address; its position in `count`. Null when there is none.
MCTP_DEVICE_ENTRY* __SC_FindMCTPDevicePair(MCTP_DEVICE_ENTRY* first, uint32_t* count, const MCTP_DEVICE_ENTRY* device) {
    // On entry *count is the number of entries to search, on success it becomes the index relative
    // to `first`. It is left alone when nothing matches, so only the returned pointer tells the
    // two cases apart.
    for (uint32_t i = 0; i < *count; ++i) {
        if (first[i].PhysAddr == device->PhysAddr &&
            std::memcmp(first[i].UUID, device->UUID, sizeof device->UUID) == 0) {
            *count = i;
            return &first[i];
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

void _InitializeSysCore(void) {}
void _UnInitializeSysCore(void) {}
KV_API void _SC_LockUp(void) {}
KV_API uint32_t SC_GetCurrentProcessID(void) { return 0; }
KV_API void SC_Sleep(uint32_t) {}

// ---- fixed answers of this port

KV_API void _SC_GetHostBusAdapterDescriptorList(SC_DEVICE_LIST*) {}
// Gives an empty list that the caller owns, not null; null means that the allocation failed.
KV_API SC_DEVICE_LIST* _SC_GetStorageVolumeDescriptorList(void) {
    return static_cast<SC_DEVICE_LIST*>(kv::alloc_zeroed(sizeof(SC_DEVICE_LIST)));
}
KV_API uint32_t _SC_GetStorageVolumeInformation(const SC_DEVICE_DESCRIPTOR*, void*) { return 0; }
// Clears the caller's pointer, so a count of 0 comes with no array.
KV_API uint32_t _SC_CreateStorageExtentArray(const SC_DEVICE_DESCRIPTOR*, SC_STORAGE_EXTENT*** array) {
    if (array) *array = nullptr;
    return 0;
}
KV_API uint32_t _SC_GetSystemNVMeDriveList(SC_NVME_DRIVE_LIST**) { return 0; }
// Success without writing a handle: the Frame of an execute call keeps its 0 and counts as open,
// and the command goes on to the transport.
KV_API uint32_t _SC_OpenDeviceNode(const uint8_t*, uintptr_t*, uint32_t) { return 0; }
KV_API void _SC_CloseDeviceNode(uintptr_t) {}
KV_API uint32_t _SC_SendRegNewDiskMessage(const SC_DEVICE_DESCRIPTOR*, uintptr_t, uint16_t, const uint8_t*) {
    return 0;
}
// SMP and NVMe always fail on this port, so their execute calls return 1.
KV_API uint32_t _SC_SendSMPCommand(SC_REQUEST_CONTEXT*, uintptr_t, smp_request*) { return 1; }
KV_API uint32_t _SC_SendNVMECommand(SC_REQUEST_CONTEXT*, uintptr_t, nvme_request*) { return 1; }
// For a reset 0 means failure: SC_SendResetControllerCommand turns it into 1.
KV_API uint32_t _SC_SendControllerReset(SC_REQUEST_CONTEXT*, uintptr_t, uint32_t) { return 0; }

// ---- discovery

KV_API void _SC_GetControllerDescriptorList(SC_DEVICE_LIST* list) {
    // Owned here, so every return below frees it; descriptors copy what they need from it.
    kv::OvPtr<uint8_t> buffer(static_cast<uint8_t*>(kv::alloc_zeroed(kDeviceListSize)));
    if (buffer == nullptr) {
        KV_LOG(1, "Failed to allocate MCTP response\n");
        return;
    }
    // Capacity on the way in, bytes filled on the way out.
    uint32_t size = kDeviceListSize;
    const int rc = mctp_get_dev_list(buffer.get(), &size);
    if (rc != 0) {
        KV_LOG(1, "Error: mctp_get_dev_list = %u\n", static_cast<unsigned>(rc));
        return;
    }
    // The returned size is the library's word: never more entries than fit.
    const uint32_t count = kv::min_of<uint32_t>(size, kDeviceListSize) / sizeof(MCTP_DEVICE_ENTRY);
    auto* entries = reinterpret_cast<MCTP_DEVICE_ENTRY*>(buffer.get());
    KV_LOG(3, "Found %u MCTP devices\n", count);
    // All entries are logged before the walk below, because pairing zeroes some of them.
    for (uint32_t i = 0; i < count; ++i) log_device(i, entries[i]);

    for (uint32_t i = 0; i < count; ++i) {
        const MCTP_DEVICE_ENTRY& e = entries[i];
        const unsigned eid = e.EID;
        // This also skips entries already used as a pair: zeroed, they have vendor 0. They are
        // still logged as ignored.
        if (e.PCIVendorID != kControllerVendorID) {
            KV_LOG(2, "device[%u/%02x]: Not a VENDOR Pellora Controller, ignoring...\n", i, eid);
            continue;
        }
        KV_LOG(2, "device[%u/%02x]: Found VENDOR Pellora Controller device\n", i, eid);
        const bool pcie = e.MediumType == kMediumPCIe;
        if (!pcie && e.MediumType != kMediumI2C) {
            KV_LOG(1, "device[%u/%02x]: Unknown MediumType, ignoring...\n", i, eid);
            continue;
        }
        KV_LOG(3, pcie ? "device[%u/%02x]: Found PCI/VDM EID\n" : "device[%u/%02x]: Found I2C EID\n", i, eid);
        uint8_t other = 0;
        // The number of entries behind this one: with 5 entries and i at 1 it is 3. For the last
        // entry it is 0, so the search reads nothing past the list.
        uint32_t position = count - i - 1;
        MCTP_DEVICE_ENTRY* pair = __SC_FindMCTPDevicePair(&entries[i + 1], &position, &e);
        if (pair) {
            // Turns the position relative to i + 1 into an index of the whole list: i at 1 and
            // position 0 give 2.
            const uint32_t at = i + 1 + position;
            KV_LOG(3,
                        pcie ? "device[%u/%02x]: Found I2C pair [%u/%02x]\n"
                             : "device[%u/%02x]: Found PCI/VDM pair [%u/%02x]\n",
                        i, eid, at, unsigned{pair->EID});
            // Has to be read before the entry is wiped.
            other = pair->EID;
            // Used up: the walk meets a zeroed entry later, or steps over the next one.
            std::memset(pair, 0, sizeof *pair);
            // A pair right behind this entry is stepped over at once, which saves it a log line as
            // a foreign device.
            if (at == i + 1) ++i;
        } else {
            KV_LOG(3,
                        pcie ? "device[%u/%02x]: Did not find I2C pair\n" : "device[%u/%02x]: Did not find PCI pair\n",
                        i, eid);
        }
        // The order is PCIe, then I2C, whichever of the two was met first; a missing one is passed
        // as 0.
        SC_DEVICE_DESCRIPTOR* d = new_controller_descriptor(e, pcie ? e.EID : other, pcie ? other : e.EID);
        // On success the list keeps the descriptor; otherwise it is destroyed here. Either way the
        // walk goes on, so one failure costs one controller.
        if (d && _SC_AddDescriptorToList(list, d) == nullptr) SC_DestroyDeviceDescriptor(d);
    }
}

KV_API SC_DEVICE_LIST* SC_CreateControllerDescriptorList(void) {
    auto* list = static_cast<SC_DEVICE_LIST*>(kv::alloc_zeroed(sizeof(SC_DEVICE_LIST)));
    if (list) _SC_GetControllerDescriptorList(list);
    // Discovery reports no errors to its caller: a failed library call gives an empty list, and
    // null means only that the list itself could not be allocated.
    return list;
}

}  // extern "C"

// ---- vendor MCTP messages

namespace {
// The last three arguments of every send.
constexpr uint32_t kVdmArg6 = 0;
constexpr uint32_t kVdmArg7 = 1;
// Applies to each send, so a message that times out on PCIe and then on I2C can hold the caller
// for nearly two minutes.
constexpr uint32_t kVdmTimeoutMs = 59000;
// The send result of a controller that has neither endpoint ID.
constexpr uint32_t kNoEndpoint = 0xFF;
}  // namespace

// One message, PCIe first and I2C when that fails or there is no PCIe endpoint.
uint32_t kv::send_mctp_message(const MctpMessage& m) {
    // Its assertion lines name the exported call it is the body of.
    constexpr const char* kSender = "_SC_SendMCTPMessage";
    // Saved because the same variable brings back the received length, and the second attempt
    // needs the true capacity again.
    const uint32_t capacity = *m.response_length;
    // Stays in place when both endpoint IDs are 0: nothing is sent and 0xFF is returned.
    uint32_t send_result = kNoEndpoint;
    if (m.pcie_eid != 0) {
        KV_LOG(3, "Sending MCTP PCI Command\n");
        send_result = static_cast<uint32_t>(mctp_pci_send_vdm(m.pcie_eid, m.request, m.request_length, m.response,
                                                              m.response_length, kVdmArg6, kVdmArg7, kVdmTimeoutMs));
        // The first success ends the call, so I2C is not used when PCIe has delivered the message.
        if (send_result == 0) return 0;
        KV_ASSERT_LINE(kSender, __LINE__, "send_result == 0", "MCTP PCI Command Failed");
    }
    if (m.i2c_eid != 0) {
        KV_LOG(3, "Sending MCTP I2C Command\n");
        // The failed send may have left its own count there.
        *m.response_length = capacity;
        const uint32_t i2c_result = static_cast<uint32_t>(mctp_i2c_send_vdm(
            m.i2c_eid, m.request, m.request_length, m.response, m.response_length, kVdmArg6, kVdmArg7, kVdmTimeoutMs));
        if (i2c_result == 0) return 0;
        // The later result replaces the PCIe one; after two failures the caller sees the I2C code,
        // and the PCIe failure shows only in its assertion line.
        send_result = i2c_result;
        KV_ASSERT_LINE(kSender, __LINE__, "send_result == 0", "MCTP I2C Command Failed");
    }
    KV_LOG(1, "Failed to send MCTP request, send_result=0x%X\n", send_result);
    return send_result;
}

extern "C" {

// The descriptor is not looked at; the endpoint IDs given as arguments alone decide where the
// message goes.
KV_API uint32_t _SC_SendMCTPMessage(const SC_DEVICE_DESCRIPTOR*, uint8_t pcie_eid, uint8_t i2c_eid,
                                    uint32_t request_length, uint8_t* request, uint32_t* response_length,
                                    uint8_t* response) {
    // A null request is allowed when its length is 0. Both response pointers are required, since
    // the send reads the capacity without a test.
    if (!response_length || !response || (!request && request_length)) {
        KV_LOG(1, "Failed to send MCTP request, send_result=0x%X\n", kNoEndpoint);
        return kNoEndpoint;
    }
    // The initializer follows the member order of MctpMessage, with the request length ahead of
    // the request pointer; reordering that struct would break this call.
    return kv::send_mctp_message({pcie_eid, i2c_eid, request_length, request, response_length, response});
}

}  // extern "C"
