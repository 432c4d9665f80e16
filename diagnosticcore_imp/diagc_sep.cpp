// The SEP section: the SEP's identify reply as PHYSICAL_DRIVE_STATUS and, where
// the controller describes the backplanes behind a SEP, its UBM reply: the
// header and one buffer per backplane descriptor.
#include <cstdio>

#include "diagc_fields.h"
#include "diagc_sections.h"
#include "korvn_buffers.h"

namespace kv::diag {
namespace {

// Reports one SEP as a device section. The start function opens the device, reads the identify
// reply into a stack buffer and prints it, then calls backplanes for the UBM reply if both the
// controller and the identify flags allow it. The end function only closes the device, so it must
// follow the start function with the same number. Field offsets in the tables count from the start
// of the header or of one descriptor, which is why emit_section gets a separate byte range for
// each.
constexpr uint32_t kMiscDriveFlagsAt = offsetof(PHYSICAL_DRIVE_STATUS, dwMiscDriveFlags);
constexpr uint32_t kBackplanesBehind = 1u << 20;
constexpr uint32_t kHeaderSize = sizeof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER);
constexpr uint32_t kDescriptorSize = sizeof(SENSE_SEP_UBM_BACKPLANE_ENTRY);
// The section size given to emit_section, while the bounds test in backplanes asks for
// kDescriptorSize, the whole structure.
constexpr uint32_t kDescriptorShownSize = 40;

constexpr Field kHeaderFields[] = {
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, bPageCode),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, bNumberOfBackplanes),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, wPageLength),
};
constexpr Section kHeader{.label = "SENSE_SEP_UBM_BACKPLANE_INFO_HEADER", .size = kHeaderSize, .fields = kHeaderFields};

constexpr Field kDescriptorFields[] = {
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, bInstanceID),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, bImageVersionMajor),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, bImageVersionMinor),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, bProgrammingCapabilities),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, bBoxNumber),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, bTotalBayCount),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, wPCIVendorID),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, dwControllerDeviceCode),
    KV_FIELD_TEXT(SENSE_SEP_UBM_BACKPLANE_ENTRY, sProductString),
    KV_FIELD_TEXT(SENSE_SEP_UBM_BACKPLANE_ENTRY, sProductPartNumber),
    KV_FIELD_TEXT(SENSE_SEP_UBM_BACKPLANE_ENTRY, sBoardPartNumber),
    KV_FIELD_INTEGER(SENSE_SEP_UBM_BACKPLANE_ENTRY, bFlashStatus),
};

// Prints the header even when the backplane count is 0, then divides the page evenly among the
// descriptors. A page of 240 bytes with 3 backplanes gives a stride of 80, so they start 0, 80 and
// 160 bytes after the header.
void backplanes(PDIAG_REPORT r, uint16_t sep) {
    OvPtr<uint8_t> reply(static_cast<uint8_t*>(OV_RequestSEPUBMBackplaneInfo(r->controller_handle, sep)));
    if (!reply) return;
    const Bytes header{reply.get(), kHeaderSize};
    emit_section(r, kHeader, header);
    const uint32_t count = header.u8(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, bNumberOfBackplanes));
    const uint32_t length = header.u16(offsetof(SENSE_SEP_UBM_BACKPLANE_INFO_HEADER, wPageLength));
    // The count is the divisor of the stride below, so 0 must leave here.
    if (count == 0 || length == 0) return;
    // The reader holds the header and then the page; a header alone (a page
    // too short for a descriptor) holds nothing more.
    const Bytes whole{reply.get(), length >= kMinSEPUBMPageLength ? kHeaderSize + length : kHeaderSize};
    const uint32_t stride = length / count;
    for (uint32_t k = 0; k < count; ++k) {
        // A descriptor the reply does not hold whole is left out.
        const Bytes d = whole.sub(kHeaderSize + k * stride, kDescriptorSize);
        if (!d.p) continue;
        // The count is one byte, so k is at most 254 and the longest label needs 25 characters and
        // a terminator.
        char label[kDescriptorShownSize];
        std::snprintf(label, sizeof label, "UBM DESCRIPTOR TABLE #%u", k);
        emit_section(r, {.label = label, .size = kDescriptorShownSize, .fields = kDescriptorFields, .literal = true},
                     d);
    }
}

}  // namespace
}  // namespace kv::diag

extern "C" {

void _DC_StartSEPDiagnosticReport(PDIAG_REPORT r, uint16_t sep) {
    using namespace kv::diag;
    PCDA h = r->controller_handle;
    start_device(r, DC_DEVICE_SEP, sep);
    uint8_t reply[kPhysicalDriveStatusSize];
    read_device_identify(h, sep, reply);
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        _DC_GeneratePhysicalDriveIdentifyDiagnosticReport(r, sep, reply);
        // After a failed identify read the buffer holds zeros, so the flag is clear and no UBM
        // request is made.
        const uint32_t misc = kv::Bytes{reply, kPhysicalDriveStatusSize}.u32(kMiscDriveFlagsAt);
        if (OV_ControllerSupportsGetSEPBackplaneUBMInfo(h) && (misc & kBackplanesBehind)) backplanes(r, sep);
    }
}

void _DC_EndSEPDiagnosticReport(PDIAG_REPORT r, uint16_t sep) { kv::diag::end_device(r, DC_DEVICE_SEP, sep); }

}  // extern "C"
