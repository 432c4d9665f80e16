// Storage-enclosure records with their UBM data, and the remote-volume records
// of the controller's logical-LUN report.
#include <cstring>

#include "korvn_records_internal.h"

namespace {

// Yields an offset within the record's own structure, needed because the record places its maps
// elsewhere than the reply does.
#define KV_SEL(field) static_cast<uint16_t>(offsetof(CDA_SENSE_BUS_PARAMETERS, field))
#define KV_FIELD(field) KV_SELECT(CDA_SENSE_BUS_PARAMETERS, SENSE_BUS_PARAMETERS, field)
// Each row pairs a record offset with a reply offset, and KV_SELECT stops the build when the two
// widths differ. The wOffsetTo... fields are left out on purpose: a reply offset would point to
// the wrong place in the record, so fill_selection sets them itself.
constexpr kv::FieldCopy kSelection[] = {
    KV_FIELD(BOX_INQUIRY_DATA),
    KV_FIELD(bInquiryValid),
    KV_FIELD(bPhysicalBox),
    KV_FIELD(ALARM_STRUCTURE),
    KV_FIELD(wConnectionFlags),
    KV_FIELD(pbBigInstalledDriveMap),
    KV_FIELD(bBayCount),
    KV_FIELD(bExpanderCount),
    KV_FIELD(sChassisSerialNumber),
    KV_FIELD(bSEPCount),
    KV_FIELD(bSEPDeviceTypes),
    KV_FIELD(wSEPDeviceNumbers),
    KV_FIELD(wExpanderDeviceNumbers),
    KV_FIELD(wMaximumPhysicalDevicesSupported),
    KV_FIELD(bRedundantPathPresentMap),
    KV_FIELD(bRedundantPathFailureMap),
    KV_FIELD(bActivePathNumber),
    KV_FIELD(sMultiPathPort),
    KV_FIELD(bMultiPathBox),
    KV_FIELD(ubmBackplaneInfo),
};
// Fields that exist only in longer replies: copied when the fixed length runs past their offset.
constexpr kv::FieldCopy kLateFields[] = {
    KV_FIELD(sLongConnectorName),
    KV_FIELD(bActivePathMap),
    KV_FIELD(bConnectorMap),
};
#undef KV_FIELD

// The controller states the size of its bay bitmap, so the copy is capped at what the record's
// array holds.
constexpr uint32_t kBayBitmapMax = sizeof(CDA_SENSE_BUS_PARAMETERS::pbBayBitmap);

constexpr uint8_t kTypeSEP = 6;
// Bit 20 of dwMiscDriveFlags, tested together with the device type in is_ubm_sep.
constexpr uint32_t kMiscUBMBackplane = 1u << 20;

// Expects a cleared record, since whatever the reply lacks is simply not written. It copies the
// fixed fields first, then the late fields the stated length covers, then the two maps that the
// reply places by offset.
void fill_selection(CDA_SENSE_BUS_PARAMETERS& s, kv::Bytes reply) {
    kv::copy_fields(&s, sizeof s, reply, kSelection);
    // Stays 0 when the length cannot be read, which leaves out the late fields and the bay bitmap.
    uint32_t fixed = 0;
    reply.u32_at(offsetof(SENSE_BUS_PARAMETERS, dwFixedStructureLength), fixed);
    for (const kv::FieldCopy& f : kLateFields) {
        const kv::FieldCopy one[] = {f};
        // The test is strict because a fixed length equal to the field's offset ends just before
        // the field. The one-element array is there because copy_fields takes an array by
        // reference.
        if (fixed > f.from) kv::copy_fields(&s, sizeof s, reply, one);
    }

    // A map the reply does not hold is absent, so that the drive walks fall
    // back to the 128-bit map instead of reading an empty one.
    uint16_t offset = 0, drives = 0;
    reply.u16_at(offsetof(SENSE_BUS_PARAMETERS, wOffsetToExtendedInstalledDriveMap), offset);
    reply.u16_at(offsetof(SENSE_BUS_PARAMETERS, wMaximumPhysicalDevicesSupported), drives);
    // One bit per drive, so 128 drives take 16 bytes. On success the record gets its own offset of
    // the map, and a reader must apply it to the record, not to the reply.
    if (offset != 0 && kv::copy_range(s.pbExtendedInstalledDriveMap, reply, offset,
                                      kv::min_of<uint32_t>(drives / 8u, kDriveBitmapSize)))
        s.wOffsetToExtendedInstalledDriveMap = KV_SEL(pbExtendedInstalledDriveMap);

    uint16_t bay_offset = 0, bay_size = 0;
    reply.u16_at(offsetof(SENSE_BUS_PARAMETERS, wOffsetToBayBitmap), bay_offset);
    reply.u16_at(offsetof(SENSE_BUS_PARAMETERS, wSizeofBayBitmap), bay_size);
    // The offset field itself belongs to the longer replies, so the fixed length must reach past
    // it before its value counts.
    if (fixed > offsetof(SENSE_BUS_PARAMETERS, wOffsetToBayBitmap) && bay_offset != 0 &&
        kv::copy_range(s.pbBayBitmap, reply, bay_offset, kv::min_of<uint32_t>(bay_size, kBayBitmapMax)))
        s.wOffsetToBayBitmap = KV_SEL(pbBayBitmap);
}
#undef KV_SEL

// One entry of a SEP's UBM backplane reply, as the enclosure keeps it. Bytes
// the entry does not hold stay zero.
void fill_ubm_entry(CDA_STORAGE_ENCLOSURE_UBM_ENTRY& e, uint16_t sep, kv::Bytes entry) {
    using Entry = SENSE_SEP_UBM_BACKPLANE_ENTRY;
    e.sep_device_number = sep;
    e.image_version_major = entry.u8(offsetof(Entry, bImageVersionMajor));
    e.image_version_minor = entry.u8(offsetof(Entry, bImageVersionMinor));
    e.wPCIVendorID = entry.u16(offsetof(Entry, wPCIVendorID));
    e.manager_device_code = entry.u32(offsetof(Entry, dwControllerDeviceCode));
    // copy_range takes all or nothing: a string that would run past the end of the entry is left
    // zero, not cut short.
    kv::copy_range(e.part_number, entry, offsetof(Entry, sProductPartNumber), sizeof e.part_number);
    kv::copy_range(e.product_string, entry, offsetof(Entry, sProductString), sizeof e.product_string);
    e.entry_byte_3 = entry.u8(offsetof(Entry, bProgrammingCapabilities));
    e.flash_status = entry.u8(offsetof(Entry, bFlashStatus));
}

bool is_ubm_sep(PCDA cda, uint16_t sep) {
    // This request also range-checks the number, so it must succeed before sep is used as an index
    // into pd_record_list. A device number of 0 stands for no device.
    if (sep == 0 || !OV_RequestIdentifyPhysicalDriveBuffer(cda, sep)) return false;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[sep].identify_physical_drive_buffer;
    return id.bDeviceType == kTypeSEP && (id.dwMiscDriveFlags & kMiscUBMBackplane);
}

// Adds the UBM entries of one SEP. A block that cannot be allocated ends the
// work on this SEP only.
void add_sep_ubm(PCDA cda, StorageEnclosureRecord& r, uint16_t sep) {
    kv::OvPtr<uint8_t> info(static_cast<uint8_t*>(OV_RequestSEPUBMBackplaneInfo(cda, sep)));
    if (!info) return;
    const auto* header = reinterpret_cast<const SENSE_SEP_UBM_BACKPLANE_INFO_HEADER*>(info.get());
    const uint32_t count = header->bNumberOfBackplanes;
    const uint32_t length = header->wPageLength;
    // A zero count must leave here because the entry size below is a division by it.
    if (count == 0 || length == 0) return;
    // A header that stayed alone (short length) holds no entries.
    const kv::Bytes data{info.get() + sizeof *header, length >= 5 ? length : 0};
    // The block is created by the first SEP that has entries to offer, and later SEPs of the same
    // enclosure append to it.
    if (!r.ubm_info) {
        r.ubm_info =
            static_cast<CDA_STORAGE_ENCLOSURE_UBM_INFO*>(kv::alloc_zeroed(sizeof(CDA_STORAGE_ENCLOSURE_UBM_INFO)));
        if (!r.ubm_info) {
            SC_DebugLog(1, 0, "Failed allocate memory for CDA_STORAGE_ENCLOSURE_UBM_INFO\n");
            return;
        }
    }
    // The stride comes from the reply, not from the size of the entry structure. A length of 256
    // with 2 backplanes gives entries of 128 bytes, and a remainder of the division is ignored.
    const uint32_t entry_size = length / count;
    // The limit applies to the whole enclosure, because entry_count carries on from the SEPs
    // handled before.
    for (uint32_t i = 0; i < count && r.ubm_info->entry_count < kMaxUBMEntriesSupported; ++i) {
        const kv::Bytes entry = data.sub(i * entry_size, entry_size);
        // An entry outside the data ends the loop, as the ones after it would lie further out
        // still.
        if (!entry.p) break;
        auto* e =
            static_cast<CDA_STORAGE_ENCLOSURE_UBM_ENTRY*>(kv::alloc_zeroed(sizeof(CDA_STORAGE_ENCLOSURE_UBM_ENTRY)));
        if (!e) break;
        fill_ubm_entry(*e, sep, entry);
        r.ubm_info->entries[r.ubm_info->entry_count++] = e;
    }
}

// Runs after fill_selection, whose SEP count, types and device numbers it reads from the record.
void load_ubm(PCDA cda, StorageEnclosureRecord& r) {
    const CDA_SENSE_BUS_PARAMETERS& s = r.sense_bus_parameters_buffer;
    // The type of the first SEP decides for the whole enclosure: 6 or 7 ends the work before a
    // request is sent to any SEP.
    if (s.bSEPDeviceTypes[0] == 6 || s.bSEPDeviceTypes[0] == 7) return;
    // The count comes from the controller; the record holds 16 numbers.
    const uint32_t seps = kv::min_of<uint32_t>(s.bSEPCount, 16);
    for (uint32_t i = 0; i < seps; ++i) {
        const uint16_t sep = s.wSEPDeviceNumbers[i];
        // The backplane request goes only to devices whose identify data carries the UBM flag.
        if (!is_ubm_sep(cda, sep)) continue;
        add_sep_ubm(cda, r, sep);
    }
    // Keeps the rule that a non-null ubm_info has at least one entry. The block can be empty here
    // when it was allocated but no entry followed.
    if (r.ubm_info && r.ubm_info->entry_count == 0) {
        _OV_FreeStorageEnclosureUBMInfo(r.ubm_info);
        r.ubm_info = nullptr;
    }
}

// The list length stands at the start of this header and counts only the entries behind it.
constexpr uint32_t kReportHeader = 8;
constexpr uint32_t kReportEntry = 24;
// Positions inside one 24-byte entry: the byte at 4 tells a remote volume, and the 8-byte
// identifier starts at 8.
constexpr uint32_t kReportRemoteFlag = 4;
constexpr uint32_t kReportVolumeIdentifier = 8;
// Works out to 64 + 512 * 16 = 8256 entries.
constexpr uint64_t kMaxReportedLogicalEntries = 64 + (513 - 1) * 16;

}  // namespace

extern "C" {

// Reads the enclosures anew on each call, without looking at the valid bit. The controller's
// identify data must come first because it gives the number of enclosures to look for.
KV_API uint32_t _OV_RequestSenseBusParametersBuffer(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyControllerBuffer(cda)) {
        SC_DebugLog(1, 0, "Identify ctrl failed\n");
        return 0;
    }
    const bool ubm = OV_ControllerSupportsGetSEPBackplaneUBMInfo(cda) != 0;
    kv::OvPtr<uint8_t> reply(static_cast<uint8_t*>(kv::alloc_zeroed(sizeof(SENSE_BUS_PARAMETERS))));
    if (!reply) return 0;
    const uint32_t wanted = cda->identify_controller_buffer.bEnclosureCount;
    uint32_t found = 0;
    // Box numbers may have gaps, so the loop counts the enclosures found, not the numbers tried.
    // With 2 wanted and boxes at 0 and 3, it reads numbers 0 to 3 and stops there.
    for (uint32_t n = 0; found < wanted && n < kMaxStorageEnclosuresSupported; ++n) {
        StorageEnclosureRecord& r = cda->se_record_list[n];
        // Must come before the memset, which would wipe the only pointer to the UBM block.
        _OV_FreeStorageEnclosureUBMInfo(r.ubm_info);
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        // The buffer is shared by all rounds. Clearing it keeps the previous box's bytes out, and
        // a read that delivers nothing then leaves zeros, which the presence test below turns
        // down.
        std::memset(reply.get(), 0, sizeof(SENSE_BUS_PARAMETERS));
        _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_BUS_PARAMETERS, n, 0, reply.get(),
                                 sizeof(SENSE_BUS_PARAMETERS));
        const kv::Bytes b{reply.get(), sizeof(SENSE_BUS_PARAMETERS)};
        uint32_t total = 0;
        b.u32_at(offsetof(SENSE_BUS_PARAMETERS, dwTotalStructureLength), total);
        // Only a warning: the part that fits is still used, and b stays bounded by the buffer
        // size, not by the stated total.
        if (total > sizeof(SENSE_BUS_PARAMETERS))
            SC_DebugLog(
                2, 0, "Warning! CDA Sense Bus Parameters Buffer not large enough: expecting %llu but was %llu\n",
                static_cast<unsigned long long>(sizeof(SENSE_BUS_PARAMETERS)), static_cast<unsigned long long>(total));
        CDA_SENSE_BUS_PARAMETERS& s = r.sense_bus_parameters_buffer;
        fill_selection(s, b);
        // Any one sign is enough, so a box without valid inquiry data but with 8 bays still
        // counts.
        if (s.bInquiryValid || s.bBayCount || s.bExpanderCount) {
            r.flags |= kSERecordValid;
            ++found;
        }
        if (ubm && (r.flags & kSERecordValid)) load_ubm(cda, r);
    }
    kv::cda_set_valid(cda, kCDAWordBuffers, kValidStorageEnclosures);
    return 1;
}

// The cached way in: once the valid bit is set no request is sent, while the function it calls
// always reads again.
KV_API uint32_t OV_RequestStorageEnclosureInfo(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (kv::cda_valid(cda, kCDAWordBuffers, kValidStorageEnclosures)) return 1;
    return _OV_RequestSenseBusParametersBuffer(cda);
}

KV_API uint32_t OV_RequestRemoteVolumeRecords(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (kv::cda_valid(cda, kCDAWordBuffers, kValidRemoteVolumes)) return 1;
    // Cleared before the report is requested, so a failure leaves an empty list with its valid bit
    // unset, and the next call tries again.
    std::memset(cda->remote_volume_record_list, 0, sizeof cda->remote_volume_record_list);
    cda->remote_volume_count = 0;
    kv::OvPtr<uint8_t> report(CISS_Report_LogicalEx(kv::controller_of(cda)));
    if (!report) return 0;
    // The report reader keeps its list length within what it holds.
    const uint32_t length = kv::get_be32(report.get());
    const uint32_t num_ld_entries = length / kReportEntry;
    // Same limit as the asserted text, put in bytes: 8257 * 24 = 198168, and a length of 198167
    // still divides to 8256 entries.
    const bool fits = length < (kMaxReportedLogicalEntries + 1) * kReportEntry;
    KV_ASSERT_TEXT(fits, "num_ld_entries <= (64 + ((513 - 1) * 16))", "Too many entries in CISS REPORT LOG");
    if (!fits) return 0;
    const kv::Bytes entries{report.get() + kReportHeader, length};
    for (uint32_t i = 0; i < num_ld_entries && cda->remote_volume_count < kMaxRemoteVolumesSupported; ++i) {
        const kv::Bytes e = entries.sub(i * kReportEntry, kReportEntry);
        // Local volumes are skipped, so the list is packed: remote entries at report positions 2
        // and 5 become records 0 and 1.
        if (!e.p || e.p[kReportRemoteFlag] != 1) continue;
        std::memcpy(cda->remote_volume_record_list[cda->remote_volume_count].device_unique_id,
                    e.p + kReportVolumeIdentifier, 8);
        ++cda->remote_volume_count;
    }
    kv::cda_set_valid(cda, kCDAWordBuffers, kValidRemoteVolumes);
    return 1;
}

}  // extern "C"
