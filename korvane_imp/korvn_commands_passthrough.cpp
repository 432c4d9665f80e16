// Pass-through to the physical devices behind a controller: the host's own
// SCSI, ATA and SMP requests, and the standard questions INQUIRY, VPD pages,
// TEST UNIT READY and START STOP UNIT.
#include "korvn_cda.h"
#include "korvn_passthrough.h"
#include "kv_base.h"

namespace {

// Finds a physical device's descriptor from the area and device number, then sends it a command by
// one of two routes. The host's own SCSI and ATA requests go out unchanged, and 1 says only that
// the execute call succeeded. Commands built here pass through `device_command`, which also
// requires good statuses in the finished request. Standard inquiry data and VPD pages take two
// such commands: one for the header, which gives the length, and one for as much of the answer as
// the caller's buffer holds.
constexpr uint8_t kInquiry = 0x12, kStartStopUnit = 0x1B;
// Compared with `command_status` alone; `result` and `scsi_status` must both be 0.
constexpr uint16_t kDoneCommandStatuses[] = {0, 2};

uint32_t send_scsi(const SC_DEVICE_DESCRIPTOR* device, scsi_request& request) {
    // The loan lasts through the execute call and ends on return, before `device_command` looks at
    // the request's statuses.
    const kv::SenseLoan loan(request);
    return SC_ExecuteSCSICommand(device, &request) == 0 ? 1 : 0;
}
uint32_t send_ata(const SC_DEVICE_DESCRIPTOR* device, ata_request& request) {
    return SC_ExecuteATACommand(device, &request) == 0 ? 1 : 0;
}

template <uint32_t (*Can)(const SC_DEVICE_DESCRIPTOR*)>
uint32_t can_send(PCDA cda, uint32_t device) {
    const SC_DEVICE_DESCRIPTOR* descriptor = kv::device_descriptor(cda, device);
    // An unknown device and any answer other than 1 both come out as 0.
    return descriptor && Can(descriptor) == 1 ? 1 : 0;
}

// The host's request as it stands: no check of the library's runs first.
template <class Request, uint32_t (*Send)(const SC_DEVICE_DESCRIPTOR*, Request&)>
uint32_t send(PCDA cda, uint32_t device, Request* request) {
    const SC_DEVICE_DESCRIPTOR* descriptor = kv::device_descriptor(cda, device);
    // Nothing is sent unless both the device and the request are there; 0 does not tell which one
    // was absent.
    if (descriptor == nullptr || request == nullptr) return 0;
    return Send(descriptor, *request);
}

// One built command without data, or reading `length` bytes into `buffer`.
uint32_t send_built(PCDA cda, uint32_t device, uint8_t* cdb, uint8_t cdb_length, void* buffer, uint32_t length) {
    const SC_DEVICE_DESCRIPTOR* descriptor = kv::device_descriptor(cda, device);
    if (descriptor == nullptr) return 0;
    scsi_request request{};
    // The buffer decides the direction, so a command without data must pass null, as the
    // unit-ready and start-stop calls do.
    request.direction = buffer ? SC_DIRECTION_READ : SC_DIRECTION_NONE;
    request.cdb = cdb;
    request.cdb_length = cdb_length;
    request.data = buffer;
    request.data_size = length;
    // Stricter than the host's route: a command that was delivered but that the device refused
    // gives 0.
    return kv::device_command(descriptor, request) ? 1 : 0;
}

// The first answer of a two-step read: its header into zeroed scratch.
template <uint32_t kHeader>
bool read_header(PCDA cda, uint32_t device, uint32_t evpd, uint32_t page, uint8_t (&header)[kHeader]) {
    // If the device returns fewer bytes than asked, the rest read as 0 rather than as leftover
    // stack contents, and the length taken from them stays predictable.
    std::memset(header, 0, kHeader);
    return __OV_PhysicalDriveInquiry(cda, device, evpd, page, header, kHeader) == 1;
}

}  // namespace

namespace kv {

SC_DEVICE_DESCRIPTOR* device_descriptor(PCDA cda, uint32_t device) {
    // Numbers are checked before they narrow: 65,536 + n is no drive n.
    if (!cda_ok(cda) || device >= kMaxPhysicalDrivesSupported) return nullptr;
    return OV_GetPhysicalDriveDescriptor(cda, static_cast<uint16_t>(device));
}

bool device_command(const SC_DEVICE_DESCRIPTOR* device, scsi_request& request) {
    // The order matters: the request's result fields are looked at only once the execute call has
    // succeeded.
    if (send_scsi(device, request) != 1 || request.result != 0 || request.scsi_status != 0) return false;
    for (uint16_t status : kDoneCommandStatuses)
        if (request.command_status == status) return true;
    return false;
}

}  // namespace kv

extern "C" {

KV_API SC_DEVICE_DESCRIPTOR* OV_GetPhysicalDeviceDescriptor(PCDA cda, uint32_t device) {
    return kv::device_descriptor(cda, device);
}

KV_API uint32_t OV_CanSendPhysicalDeviceSCSICommand(PCDA cda, uint32_t device) {
    return can_send<SC_CanExecuteSCSICommand>(cda, device);
}

KV_API uint32_t OV_SendPhysicalDeviceSCSICommand(PCDA cda, uint32_t device, scsi_request* request) {
    return send<scsi_request, send_scsi>(cda, device, request);
}

KV_API uint32_t OV_CanSendPhysicalDeviceATACommand(PCDA cda, uint32_t device) {
    return can_send<SC_CanExecuteATACommand>(cda, device);
}

KV_API uint32_t OV_SendPhysicalDeviceATACommand(PCDA cda, uint32_t device, ata_request* request) {
    return send<ata_request, send_ata>(cda, device, request);
}

KV_API uint32_t OV_CanSendPhysicalDeviceSMPCommand(PCDA cda, uint32_t device) {
    return can_send<SC_CanExecuteSMPCommand>(cda, device);
}

// The command goes to the controller, addressed to the expander by its SAS
// address: the first 8 bytes of its binary WWID.
KV_API uint32_t OV_SendPhysicalDeviceSMPCommand(PCDA cda, uint32_t device, smp_request* request) {
    // Unlike the SCSI and ATA sends, this one runs its own check first, and a null request is
    // turned away before the device is asked about.
    if (request == nullptr || OV_CanSendPhysicalDeviceSMPCommand(cda, device) != 1) return 0;
    char wwid[41] = {};
    OV_GetExpanderWWID(cda, static_cast<uint16_t>(device), wwid, sizeof wwid, 0);
    // Replaces whatever destination the host had put into the request, and the change remains
    // after the call.
    std::memcpy(request->destination_sas_address, wwid, sizeof request->destination_sas_address);
    return SC_ExecuteSMPCommand(kv::controller_of(cda), request) == 0 ? 1 : 0;
}

KV_API uint32_t __OV_PhysicalDriveInquiry(PCDA cda, uint32_t device, uint32_t evpd, uint32_t page, void* buffer,
                                          uint16_t length) {
    if (buffer == nullptr || length == 0) return 0;
    // Only an `evpd` of exactly 1 asks for a VPD page, and just the low byte of `page` is sent.
    SCSI_INQUIRY_CDB cdb{.bOperationCode = kInquiry,
                         .bEVPD = static_cast<uint8_t>(evpd == 1 ? 1 : 0),
                         .bPageCode = static_cast<uint8_t>(page)};
    // SCSI fields are big-endian: a length of 0x0124 is stored as 01 24.
    kv::put_be16(cdb.pbAllocationLength, length);
    return send_built(cda, device, reinterpret_cast<uint8_t*>(&cdb), sizeof cdb, buffer, length);
}

KV_API uint32_t OV_PhysicalDriveTestUnitReady(PCDA cda, uint32_t device) {
    // TEST UNIT READY has operation code 0, so the zeroed block is already the complete command.
    uint8_t cdb[kTestUnitReadyCDBSize] = {};
    return send_built(cda, device, cdb, sizeof cdb, nullptr, 0);
}

KV_API uint32_t OV_PhysicalDriveStartStopUnit(PCDA cda, uint32_t device, uint32_t immediate, uint32_t start) {
    // Only exactly 1 sets either bit. A `start` of 2 is therefore sent as 0, which is a stop.
    SCSI_START_STOP_UNIT_CDB cdb{.bOperationCode = kStartStopUnit,
                                 .bImmed = static_cast<uint8_t>(immediate == 1 ? 1 : 0),
                                 .bStart = static_cast<uint8_t>(start == 1 ? 1 : 0)};
    return send_built(cda, device, reinterpret_cast<uint8_t*>(&cdb), sizeof cdb, nullptr, 0);
}

KV_API uint32_t OV_PhysicalDriveStandardInquiryData(PCDA cda, uint32_t device, void* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    uint8_t header[kInquiryHeaderSize];
    if (!read_header(cda, device, 0, 0, header)) return 0;
    // The length byte counts what follows the header, so the header is added back: a value of 91
    // means 91 bytes more than kInquiryHeaderSize. Being one byte, it keeps the sum small enough
    // for the 16-bit length.
    const uint32_t whole = uint32_t{header[kInquiryAdditionalLength]} + kInquiryHeaderSize;
    return __OV_PhysicalDriveInquiry(cda, device, 0, 0, buffer, static_cast<uint16_t>(kv::min_of(size, whole)));
}

KV_API uint32_t OV_PhysicalDriveVPDPage(PCDA cda, uint32_t device, uint32_t page, void* buffer, uint16_t size) {
    if (buffer == nullptr || size == 0) return 0;
    uint8_t header[kVPDHeaderSize];
    if (!read_header(cda, device, 1, page, header)) return 0;
    // 32 bits: a page length of 0xFFFF must not wrap to a tiny read.
    const uint32_t whole = uint32_t{kv::get_be16(header + kVPDPageLength)} + kVPDHeaderSize;
    // The smaller of the two is at most `size`, so narrowing to 16 bits loses nothing. Success
    // does not tell how many bytes were filled; the caller finds that in the page's own length
    // field.
    return __OV_PhysicalDriveInquiry(cda, device, 1, page, buffer,
                                     static_cast<uint16_t>(kv::min_of<uint32_t>(size, whole)));
}

}  // extern "C"
