// The remote-volume section: the volume's unique identifier from its record.
#include "diagc_fields.h"
#include "diagc_sections.h"
#include "korvn_cda.h"

namespace {

using namespace kv::diag;

// One entry of the extended logical-LUN report; only the identifier is kept.
constexpr uint32_t kLogicalLunEntrySize = 24;
constexpr Field kRemoteVolumeFields[] = {
    {.offset = 0,
     .width = sizeof(RemoteVolumeRecord::device_unique_id),
     .name = "device_unique_id",
     .kind = Kind::kRaw},
};

}  // namespace

extern "C" {

void _DC_GenerateRemoteVolumeDiagnosticMessagesReport(PDIAG_REPORT, const _DC_device_descriptor*) {}

void _DC_StartRemoteVolumeDiagnosticReport(PDIAG_REPORT r, uint16_t i) {
    PCDA h = r->controller_handle;
    const _DC_device_descriptor volume{.device_type = DC_DEVICE_REMOTE_VOLUME, .device_number = i};
    start_device(r, DC_DEVICE_REMOTE_VOLUME, i);
    KV_DIAG_BLOCK(r->in_messages, START_DIAG_MESSAGES(r), END_DIAG_MESSAGES(r)) {
        _DC_GenerateRemoteVolumeDiagnosticMessagesReport(r, &volume);
    }
    uint32_t in_structures = 0;
    KV_DIAG_BLOCK(in_structures, start_structures(r), end_structures(r)) {
        OV_RequestRemoteVolumeRecords(h);
        // An index past the records reports zeros rather than reading beyond them.
        static constexpr uint8_t kNone[sizeof(RemoteVolumeRecord)] = {};
        const uint8_t* id = i < kMaxRemoteVolumesSupported ? h->remote_volume_record_list[i].device_unique_id : kNone;
        const Section entry{
            .label = "REPORT_LOGICAL_LUNS_EX_ENTRY", .size = kLogicalLunEntrySize, .fields = kRemoteVolumeFields};
        emit_section(r, entry, kv::Bytes{id, sizeof(RemoteVolumeRecord)});
    }
}

void _DC_EndRemoteVolumeDiagnosticReport(PDIAG_REPORT r, uint16_t i) {
    kv::diag::end_device(r, DC_DEVICE_REMOTE_VOLUME, i);
}

}  // extern "C"
