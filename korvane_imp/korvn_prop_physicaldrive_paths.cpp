// Physical devices: their paths to the controller and their names, unique
// identifiers and vendor texts, boot priority, descriptor, the walks over the
// controller's drives and a drive's connectors, the per-LUN information, the
// OEM extended data and the MNP statistics.
#include <cstring>

#include "korvn_array.h"
#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_utils.h"
#include "korvn_words.h"

namespace {

using ID = CDA_IDENTIFY_PHYSICAL_DRIVE;

using kv::kMaxPaths;
using kv::path_bit;
using kv::path_map;

// The smallest buffer, 33 characters, is two for each of the 16 identifier bytes plus the
// terminator.
constexpr kv::DriveText kUniqueVolumeID{
    .field = KV_FIELD_OF(ID, bDeviceUniqueID),
    .conversion = kv::DriveConversion::kUniqueID,
    .dest = {.null_expr = "volume_id_buffer != NULL",
             .null_msg = "Destination for pd unique volume ID NULL",
             .small_expr = "buffer_size >= kMinGetPhysicalDriveUniqueVolumeIDBufferLength",
             .small_msg = "Destination for pd unique volume ID not large enough",
             .min_size = 33}};
// The 48-byte model: 8 characters of vendor, then 40 of product.
constexpr kv::DriveText kVendorID{.field = {.offset = offsetof(ID, sDriveModel), .width = 8},
                                  .conversion = kv::DriveConversion::kText,
                                  .dest = {.null_expr = "vendor_buffer != NULL",
                                           .null_msg = "Destination for pd vendor NULL",
                                           .small_expr = "buffer_size >= kMinGetPhysicalDriveVendorIDBufferLength",
                                           .small_msg = "Destination for pd vendor not large enough",
                                           .min_size = 9}};
// The product begins where the vendor's 8 characters end, at byte 8 of the model. Its 40
// characters and the terminator make the 41 demanded of the buffer.
constexpr kv::DriveText kProductID{.field = {.offset = offsetof(ID, sDriveModel) + 8, .width = 40},
                                   .conversion = kv::DriveConversion::kText,
                                   .dest = {.null_expr = "product_buffer != NULL",
                                            .null_msg = "Destination for pd product NULL",
                                            .small_expr = "buffer_size >= kMinGetPhysicalDriveProductIDBufferLength",
                                            .small_msg = "Destination for pd product not large enough",
                                            .min_size = 41}};

// A drive number the controller's walks and buffers cover.
bool drive_in_range(PCDA cda, uint16_t pd) {
    // The order matters: the handle is checked before it is used, and the controller's identify
    // buffer is requested before its drive maximum is read. The number must lie below both the
    // fixed size of the record table and the maximum the controller reports.
    return kv::cda_ok(cda) && pd < kMaxPhysicalDrivesSupported && OV_RequestIdentifyControllerBuffer(cda) &&
           pd < cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported;
}

// dwTotalBlocks, or the 64-bit count when it is saturated and the controller
// handles 2 TB drives.
uint64_t lun0_blocks(PCDA cda, const ID& id) {
    // All ones in the 32-bit count means it may have overflowed. At 512 bytes a block that is
    // about 2 TB, so a larger drive has its true count in the 64-bit field.
    if (id.dwTotalBlocks == 0xFFFFFFFF && OV_ControllerSupports2TBDrives(cda)) return id.qwBIGTotalBlockCount;
    return id.dwTotalBlocks;
}

// Fills one LUN's entry from values the caller has picked, so LUN 0 (from the identify data) and
// the extra LUNs (from their own records) come out alike. The array references fix the identifier
// lengths at 20 and 16 bytes at compile time.
void fill_lun(PCDA cda, uint16_t pd, PHYSICAL_DRIVE_LUN_ENTRY& e, uint8_t lun, uint64_t blocks, uint16_t block_size,
              const uint8_t (&wwid)[20], const uint8_t (&unique_id)[16]) {
    e.lun_number = lun;
    e.size_in_blocks = blocks;
    // The block count is 64 bits wide, so the product is too: 1000 blocks of 512 bytes give
    // 512000.
    e.size_in_bytes = blocks * block_size;
    std::memcpy(e.wwid, wwid, sizeof e.wwid);
    // The raw copy above takes all 20 bytes, while the text covers just the length that
    // wwid_length finds for this identifier.
    OV_ConvertBufferToHexStringSafe(e.wwid_text, sizeof e.wwid_text, wwid, kv::wwid_length(wwid));
    kv::format_unique_id(cda, pd, unique_id, e.unique_id_text, sizeof e.unique_id_text);
}

// The statistics record from the reply, field by field; the reference time
// (minutes) is converted apart.
#define KV_STAT(field, from)                                                                            \
    kv::select_field<sizeof(PHYSICAL_DRIVE_MNP_STATISTICS::field), sizeof(SENSE_MNP_STATISTICS::from)>( \
        offsetof(PHYSICAL_DRIVE_MNP_STATISTICS, field), offsetof(SENSE_MNP_STATISTICS, from))
// Each row pairs a record field with its reply field by offset and size, both taken from the
// structures themselves, so a change of layout needs no edit here. A record field without a row
// stays at the zero set before the copy in OV_GetPhysicalDriveMNPStatistics.
constexpr kv::FieldCopy kStatistics[] = {
    KV_STAT(aborted_command_failures, wAbortedCommandFailures),
    KV_STAT(bad_target_count, wBadTargetCount),
    KV_STAT(read_errors_ecc_corrected, qwReadErrorsECCCorrected),
    KV_STAT(recovers_failed_read, wRecoversFailedRead),
    KV_STAT(recovers_failed_write, wRecoversFailedWrite),
    KV_STAT(format_errors, wFormatErrors),
    KV_STAT(hardware_errors, wHardwareErrors),
    KV_STAT(hard_read_errors, dwReadErrorsHard),
    KV_STAT(hard_write_errors, dwWriteErrorsHard),
    KV_STAT(hot_plug_count, dwHotPlugCount),
    KV_STAT(media_failures, wMediaFailures),
    KV_STAT(not_ready_failures, dwNotReadyFailures),
    KV_STAT(other_timeouts, wOtherTimeOuts),
    KV_STAT(predictive_failure_errors, dwPredictiveFailureErrors),
    KV_STAT(read_errors_fixed_by_retry, dwReadErrorsRetryRecovered),
    KV_STAT(write_errors_fixed_by_retry, dwWriteErrorsRetryRecovered),
    KV_STAT(bus_faults, dwBusFaults),
    KV_STAT(sectors_read, qwSectorsRead),
    KV_STAT(sectors_written, qwSectorsWritten),
    KV_STAT(seek_count, qwSeekCount),
    KV_STAT(seek_errors, qwSeekErrors),
    KV_STAT(drq_timeouts, wDRQTimeOuts),
    KV_STAT(spin_retries, wSpinRetries),
    KV_STAT(marked_bad_blocks, dwMarkedBadBlocks),
};
#undef KV_STAT

}  // namespace

// Decides whether the statistics may be asked for, without sending the statistics command itself.
// The tests run in order and the first that fails gives the answer: unreadable identify data, not
// a stamped disk drive, refused for its state, then a number the command cannot carry.
uint32_t kv::mnp_statistics_check(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return kMNPUnreadable;
    // Device type 0 is a disk drive, as in the path name code below; other devices and unstamped
    // drives end here.
    if (OV_PhysicalDeviceType(cda, pd) != 0 || !id->bDriveStamped) return kMNPNotADrive;
    // Refused for the drive's state: a severity without a predictive failure
    // or wear-out, unless informational and not a prior configuration or
    // erase; or a locked self-encrypting drive.
    const uint32_t s = OV_GetPhysicalDriveStatusInfo(cda, pd);
    const uint32_t severity = kv::pd_severity(s);
    // A severity of zero passes at once. An informational one passes unless the replaced or
    // erasing bit is set, and any severity passes when the predictive failure or worn-out bit is
    // set, so a failing drive can still give its counters.
    if (severity && !(s & (kv::kPDStatusPredictiveFailure | kv::kPDStatusWornOut)) &&
        (severity != kv::kPDSeverityInformational || (s & (kv::kPDStatusReplaced | kv::kPDStatusErasing))))
        return kMNPRefused;
    const uint64_t e = OV_GetPhysicalDriveEncryptionInfo(cda, pd);
    // Both bits are needed to refuse: a drive that is locked but not owned by another, or owned by
    // another but not locked, goes on.
    if ((e & kv::kDriveOwnedByOther) && (e & kv::kDriveLocked)) return kMNPRefused;
    // The commands carry the drive number in the address's top byte alone;
    // a drive above 255 would be taken for another one.
    if (pd > 0xFF) {
        // This test comes last, so a drive above 255 that is also in a refused state is reported
        // as refused and leaves no log line.
        SC_DebugLog(1, 0, "MNP statistics cannot address pd %u\n", static_cast<unsigned>(pd));
        return kMNPNotADrive;
    }
    return kMNPAllowed;
}

extern "C" {

KV_API uint32_t OV_GetPhysicalDevicePathCount(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    // One path for each bit set in the drive's path map; a drive whose identify data cannot be had
    // counts as having none. The valid path arguments of OV_GetPhysicalDevicePathName run from 0
    // to this count less one.
    return id ? __OV_PopCount(path_map(*id)) : 0;
}

// Returns the caller's buffer on success and on failure alike, so the pointer does not tell
// whether a name was written.
KV_API char* OV_GetPhysicalDevicePathName(PCDA cda, uint16_t pd, uint32_t path, uint32_t selector,
                                          char* path_name_buffer, uint32_t buffer_size) {
    if (!kv::path_name_dest(KV_SITE, path_name_buffer, buffer_size)) return path_name_buffer;
    if (!kv::cda_ok(cda)) return path_name_buffer;
    const bool drive = OV_PhysicalDeviceType(cda, pd) == 0;
    // The size needed depends on the selector and on whether a bay is part of the name, which
    // holds for disk drives alone.
    if (buffer_size < kv::place_min_size(selector, drive) || path >= OV_GetPhysicalDevicePathCount(cda, pd))
        return path_name_buffer;
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return path_name_buffer;
    // The path's own entries sit at its bit of the maps, not at its rank.
    const uint32_t bit = path_bit(path_map(*id), path);
    // The bit indexes the per-path arrays below, so one outside them must stop here.
    if (bit >= kMaxPaths) return path_name_buffer;
    // Long names take 8 characters a path and are used when the controller supports them; a null
    // pointer tells place_text there is none.
    const uint8_t* long_name =
        OV_ControllerSupportsLongConnectorNames(cda) ? id->sLongConnectorName + 8 * bit : nullptr;
    kv::place_text({.long_name = long_name,
                    .port = id->sMultiPathPort + 2 * bit,
                    .box = id->bMultiPathBox[bit],
                    .with_bay = drive,
                    .bay = id->bPhysicalBay},
                   selector, path_name_buffer, buffer_size);
    return path_name_buffer;
}

// Packs two maps into one value: active paths in bits 0 to 7, failed redundant paths in bits 8 to
// 15. With active map 0x01, active path number 1 and failure map 0x02 the result is 0x0203.
KV_API uint32_t OV_GetPhysicalDevicePathInfo(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    const uint32_t active_path_index = id->bActivePathNumber;
    KV_ASSERT(active_path_index < 8, "Invalid active path index (%u) in identify for pd %u", active_path_index,
              static_cast<unsigned>(pd));
    uint32_t active = id->bActivePathMap;
    // The range is tested again because a shift of 8 or more would set bits belonging to the
    // failure map, or be undefined from 32 up.
    if (active_path_index < 8) active |= 1u << active_path_index;
    return active | (static_cast<uint32_t>(id->bRedundantPathFailureMap) << 8);
}

KV_API uint32_t OV_PhysicalDeviceIsMultiPath(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    // Paths present but not failed. With 0x03 present and 0x02 failed, 0x01 is left; one working
    // path is not multipath, so the answer is 0.
    const uint8_t working = static_cast<uint8_t>(id->bRedundantPathPresentMap & ~id->bRedundantPathFailureMap);
    return __OV_PopCount(working) > 1 ? 1 : 0;
}

KV_API char* OV_GetPhysicalDriveUniqueVolumeID(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kUniqueVolumeID, buffer, size);
}
KV_API char* OV_GetPhysicalDriveVendorID(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kVendorID, buffer, size);
}
KV_API char* OV_GetPhysicalDriveProductID(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kProductID, buffer, size);
}

KV_API uint32_t _OV_GetPhysicalDriveUniqueIdBuffer(PCDA cda, uint16_t pd, void* buffer, uint32_t buffer_size) {
    KV_ASSERT(buffer != NULL, "Destination buffer for physical drive unique ID is NULL");
    // The function tests the pointer and the size itself after each assertion, so its result does
    // not depend on the assertion stopping it.
    if (!buffer) return 0;
    KV_ASSERT_TEXT(
        buffer_size >= 16,
        "buffer_size >= sizeof(cda->pd_record_list[pd_number].identify_physical_drive_buffer.bDeviceUniqueID)",
        "Destination buffer size for physical drive unique ID is not large enough");
    if (buffer_size < 16) return 0;
    // Clearing the whole buffer before the identify data is fetched means a failed read leaves
    // zeros, and a buffer above 16 bytes has a zero tail after the identifier.
    std::memset(buffer, 0, buffer_size);
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    std::memcpy(buffer, id->bDeviceUniqueID, sizeof id->bDeviceUniqueID);
    return 1;
}

KV_API uint32_t OV_GetPhysicalDrivePCIValue(PCDA cda, uint16_t pd, uint32_t which) {
    const ID* id = kv::drive_identify(cda, pd);
    // Drives that are not NVMe give 0, the same answer as an unreadable drive or an unknown
    // selector.
    if (!id || !(OV_GetPhysicalDriveBasicInfo(cda, pd) & kv::kPDBasicNVMe)) return 0;
    switch (which) {
    // Selector 1 is the vendor and 2 the subsystem vendor. The 16-bit value goes in the upper half
    // with the lower half zero, so 0x1234 is returned as 0x12340000.
    case 1:
        return static_cast<uint32_t>(id->wPCIVendorID) << 16;
    case 2:
        return static_cast<uint32_t>(id->wPCISSVendorID) << 16;
    default:
        return 0;
    }
}

// The result is a bit mask, not a rank: 1 when the drive matches the controller's primary boot
// volume, 2 for the secondary, 3 when both name it, and 0 for neither or for a drive that fails
// the boot check.
KV_API uint32_t OV_GetPhysicalDriveBootPriority(PCDA cda, uint16_t pd) {
    if (!__OV_CheckBootPhysicalDrive(cda, pd)) return 0;
    // Each buffer holds the 32 characters of a volume identifier and its terminator; the match is
    // made on the text form.
    char drive[33], primary[33], secondary[33];
    OV_GetPhysicalDriveBootVolumeID(cda, pd, drive, sizeof drive);
    OV_GetControllerBootVolumeID(cda, 1, primary, sizeof primary);
    OV_GetControllerBootVolumeID(cda, 2, secondary, sizeof secondary);
    uint32_t priority = 0;
    if (std::strcmp(drive, primary) == 0) priority |= 1;
    if (std::strcmp(drive, secondary) == 0) priority |= 2;
    return priority;
}

KV_API uint16_t OV_GetPhysicalDeviceStorageEnclosureNumber(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    // 0xFFFF marks a drive whose identify data could not be had, which keeps it apart from a box
    // index of 0.
    return id ? id->bBoxIndex : 0xFFFF;
}

KV_API uint32_t OV_GetPhysicalDeviceConnectorLocation(PCDA cda, uint16_t pd) {
    constexpr uint32_t kExternal = 1, kInternal = 2;
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    // Bit 4 of the flags tells an external connector from an internal one; 0 is kept for a drive
    // that could not be read.
    return (id->bMoreDeviceFlags & (1u << 4)) ? kExternal : kInternal;
}

KV_API uint32_t OV_GetPhysicalDriveSanitizeLock(PCDA cda, uint16_t pd) {
    constexpr uint32_t kUnknownLock = 3;
    if (!drive_in_range(cda, pd) || !OV_ControllerSupportsSanitizeLock(cda)) return kUnknownLock;
    const ID* id = kv::drive_identify(cda, pd);
    // The lock is the four bits from bit 2 up, so a policy byte of 0x08 gives 2.
    return id ? (id->bSanitizePolicy >> 2) & 0xF : kUnknownLock;
}

// The descriptor returned is the one held in the drive's record, not a copy for the caller, so the
// caller must not destroy it.
KV_API SC_DEVICE_DESCRIPTOR* OV_GetPhysicalDriveDescriptor(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return nullptr;
    PhysicalDriveRecord& r = cda->pd_record_list[pd];
    // The request for the descriptors of the controller's drives is tried first. If it fails, or
    // leaves this drive without one, a list for this drive alone is built below.
    if (OV_RequestPhysicalDriveDescriptors(cda) && r.descriptor) return r.descriptor;
    const uint16_t numbers[] = {pd};
    SC_DEVICE_LIST* list = SC_CreatePhysicalDriveDescriptorList(kv::controller_of(cda), numbers, 1);
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    SC_DEVICE_DESCRIPTOR* pd_descriptor = nullptr;
    if (it && !SC_IsDeviceListIteratorEnd(it)) {
        if (const SC_DEVICE_DESCRIPTOR* found = SC_GetDeviceListItemAt(it)) {
            // The record's old descriptor goes before its place is taken, which ends the life of
            // any pointer to it handed out earlier.
            SC_DestroyDeviceDescriptor(r.descriptor);
            // A copy is needed because the found descriptor belongs to the list, which is
            // destroyed below.
            r.descriptor = SC_CopyDeviceDescriptor(found);
            pd_descriptor = r.descriptor;
        }
    }
    // The iterator walks the list, so it is released first. Both are released on the failure path
    // too.
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
    KV_ASSERT(pd_descriptor != NULL, "Unable to get descriptor for pd number: %d", static_cast<int>(pd));
    return pd_descriptor;
}

// Gives the drive after the previous one, or kWalkEnd when there are no more. The controller's
// identify data and the array configuration must both be at hand before the records' flags are
// tested.
KV_API uint16_t OV_EnumerateControllerPhysicalDrives(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda) || !OV_RequestArrayConfigurationInformation(cda))
        return kv::kWalkEnd;
    // The record table also has entries that are not disk drives, so the flag picks out the
    // numbers to return.
    return kv::next_number(previous, kv::drive_limit(cda),
                           [&](uint32_t n) { return (cda->pd_record_list[n].flags & kPDRecordDiskDrive) != 0; });
}

KV_API uint16_t OV_EnumerateControllerBootablePhysicalDrives(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsMixedMode(cda)) return kv::kWalkEnd;
    uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, previous);
    // A drive that fails the boot check is passed back as the previous one, so the plain walk
    // moves on until a drive passes or the walk ends.
    while (pd != kv::kWalkEnd && !__OV_CheckBootPhysicalDrive(cda, pd))
        pd = OV_EnumerateControllerPhysicalDrives(cda, pd);
    return pd;
}

KV_API uint16_t OV_GetPhysicalDriveArray(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return kv::kWalkEnd;
    uint32_t arrays = 0;
    // The walk starts from kWalkEnd. The counter bounds the number of passes, so the loop finishes
    // even if the array walk were to repeat itself.
    for (uint16_t a = OV_EnumerateAllArrays(cda, kv::kWalkEnd); a != kv::kWalkEnd && arrays++ <= kMaxArraysSupported;
         a = OV_EnumerateAllArrays(cda, a)) {
        // The first array holding the drive is the answer; a drive found in several gets the first
        // one in walk order.
        if (kv::array_has_drive(cda, a, pd)) return a;
    }
    return kv::kWalkEnd;
}

// Walks the connectors named by the drive's paths and returns connector indexes, not the raw
// numbers in the identify data. Start with kWalkEnd and pass back each result. No position is
// stored: the place is found again from the previous index on each call.
KV_API uint16_t OV_EnumeratePhysicalDriveConnectors(PCDA cda, uint16_t pd, uint16_t previous) {
    constexpr uint8_t kNoConnector = 255;
    if (!drive_in_range(cda, pd)) return kv::kWalkEnd;
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return kv::kWalkEnd;
    // The connector entries are one byte each, so the size in bytes is also the number of paths.
    const uint32_t paths = sizeof id->bConnectorInfo;
    auto index_of = [&](uint32_t path) { return _OV_GetConnectorIndexFromNumber(cda, id->bConnectorInfo[path]); };
    uint32_t start = 0;
    if (previous != kv::kWalkEnd) {
        uint32_t path = 0;
        while (path < paths && !(id->bConnectorInfo[path] != kNoConnector && index_of(path) == previous)) ++path;
        if (path == paths) return kv::kWalkEnd;  // a connector the drive does not use
        // The search resumes after the first path that leads to the previous connector.
        start = path + 1;
    }
    // Each connector once: a connector named again by a later path was
    // returned for its first path already (else two paths on one connector
    // would make the walk go round for ever).
    auto seen_before = [&](uint32_t path) {
        // With paths on connectors 0, 1, 0 the walk returns 0, then 1. Path 2 then names 0 again,
        // which path 0 already gave, so the walk ends.
        for (uint32_t p = 0; p < path; ++p)
            if (id->bConnectorInfo[p] != kNoConnector && index_of(p) == index_of(path)) return true;
        return false;
    };
    for (uint32_t path = start; path < paths; ++path)
        if (id->bConnectorInfo[path] != kNoConnector && index_of(path) != previous && !seen_before(path))
            return index_of(path);
    return kv::kWalkEnd;
}

KV_API uint32_t OV_GetPhysicalDriveLUNCount(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    // A count of zero in the identify data stands for a device with a single LUN.
    return id->bMultiLUNDeviceLUNCount ? id->bMultiLUNDeviceLUNCount : 1;
}

// On success the caller receives one allocated block holding header and entries, so the two are
// freed together. The output is set to null before the drive is checked, so it is null on each
// failure except a missing list pointer.
KV_API uint32_t OV_GetPhysicalDriveLunInfo(PCDA cda, uint16_t pd, PHYSICAL_DRIVE_LUN_INFO** list) {
    constexpr uint32_t kDone = 0, kNoOut = 1, kBadDrive = 2, kNoMemory = 3;
    if (!list) return kNoOut;
    *list = nullptr;
    if (!drive_in_range(cda, pd)) return kBadDrive;
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return kBadDrive;
    const PhysicalDriveRecord& r = cda->pd_record_list[pd];
    const uint32_t n = id->bMultiLUNDeviceLUNCount ? id->bMultiLUNDeviceLUNCount : 1;
    // The entries follow the header, aligned for their 64-bit fields.
    constexpr size_t kAlign = alignof(PHYSICAL_DRIVE_LUN_ENTRY);
    // Rounds the header size up to a multiple of the entry alignment: a header of 12 bytes with an
    // alignment of 8 would become 16.
    constexpr size_t kHeader = (sizeof(PHYSICAL_DRIVE_LUN_INFO) + kAlign - 1) / kAlign * kAlign;
    // Zeroed memory matters here, because entries of LUNs without valid information are left as
    // allocated.
    auto* block = static_cast<uint8_t*>(kv::alloc_zeroed(kHeader + n * sizeof(PHYSICAL_DRIVE_LUN_ENTRY)));
    if (!block) return kNoMemory;
    auto* info = reinterpret_cast<PHYSICAL_DRIVE_LUN_INFO*>(block);
    info->entries = reinterpret_cast<PHYSICAL_DRIVE_LUN_ENTRY*>(block + kHeader);
    info->count = 1;
    // LUN 0 comes from the drive's own identify data and is present for each readable drive, which
    // is why the count starts at 1.
    fill_lun(cda, pd, info->entries[0], 0, lun0_blocks(cda, *id), id->wBlockSize, id->bWWID, id->bDeviceUniqueID);
    // Extra LUNs are held for devices of 2 to 4 LUNs; others keep zero entries.
    const uint32_t held = r.extra_lun_info ? kv::min_of<uint32_t>(n, kMaxPhysicalDriveLunsSupported) : 1;
    // The bound is the smaller of the LUN count and the supported maximum, so neither the block's
    // entries nor the extra records are overrun. Extra records start at LUN 1, hence the index one
    // lower.
    for (uint32_t lun = 1; lun < held; ++lun) {
        const CDA_PHYSICAL_DRIVE_LUN_INFO& e = r.extra_lun_info[lun - 1];
        if (!e.valid) continue;
        // Entries sit at their LUN number rather than packed together, and the count is of those
        // filled. If LUN 1 is not valid but LUN 2 is, entry 1 stays zero and the count is 2.
        ++info->count;
        fill_lun(cda, pd, info->entries[lun], static_cast<uint8_t>(lun), e.total_blocks, id->wBlockSize, e.bWWID,
                 e.bDeviceUniqueID);
    }
    *list = info;
    return kDone;
}

// Returns a block the caller owns, or null. The OEM identifier is written just on success, so the
// caller's value survives a failure.
KV_API void* OV_GetPhysicalDriveOEMExtendedData(PCDA cda, uint16_t pd, uint8_t* oem_id) {
    if (!oem_id || !kv::cda_ok(cda) || !OV_PhysicalDriveSupportsOEMExtendedDriveData(cda, pd)) return nullptr;
    const uint8_t drive_oem = cda->pd_record_list[pd].identify_physical_drive_buffer.bOEMID;
    kv::OvPtr<EXTENDED_DRIVE_DATA> data = kv::make_zeroed<EXTENDED_DRIVE_DATA>();
    if (!data) return nullptr;
    // The shift keeps the low byte of the drive number, and the high byte travels in the separate
    // argument below. Drive 0x0123 with OEM 0x05 gives address 0x23000005 and 0x0100.
    const uint32_t address = drive_oem | (static_cast<uint32_t>(pd) << 24);
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_EXTENDED_DRIVE_DATA, address,
                                  static_cast<uint16_t>(pd & 0xFF00), data.get(), sizeof(EXTENDED_DRIVE_DATA)))
        return nullptr;
    *oem_id = drive_oem;
    // Ownership passes to the caller here; on the failed read above, the smart pointer still holds
    // the block and frees it.
    return data.release();
}

KV_API uint32_t OV_GetPhysicalDriveMNPStatistics(PCDA cda, uint16_t pd, PHYSICAL_DRIVE_MNP_STATISTICS* record) {
    constexpr uint32_t kFilled = 1, kNoRecord = 2, kNotADrive = 3, kRefused = 4, kReadFailed = 5;
    constexpr uint32_t kMNPStatisticsPage = 0x200;
    if (!record) return kNoRecord;
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return kNotADrive;
    // Turns the outcome of the check into this function's own result codes; an allowed drive goes
    // on to the read.
    switch (kv::mnp_statistics_check(cda, pd)) {
    case kv::kMNPUnreadable:
        return kReadFailed;
    case kv::kMNPNotADrive:
        return kNotADrive;
    case kv::kMNPRefused:
        return kRefused;
    default:
        break;
    }
    kv::OvPtr<SENSE_MNP_STATISTICS> reply = kv::make_zeroed<SENSE_MNP_STATISTICS>();
    // Running out of memory is reported with the same code as a failed read.
    if (!reply) return kReadFailed;
    // The drive number fits the top byte because the check above has turned away numbers over 255.
    // Drive 5 gives 0x05000200.
    const uint32_t address = (static_cast<uint32_t>(pd) << 24) | kMNPStatisticsPage;
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_MNP_STATISTICS, address, 0, reply.get(),
                                  sizeof(SENSE_MNP_STATISTICS)))
        return kReadFailed;
    // The caller's record is first touched here, after the read has succeeded, so a failure leaves
    // its contents as they were.
    std::memset(record, 0, sizeof *record);
    kv::copy_fields(record, sizeof *record, kv::view(*reply), kStatistics);
    // Whole hours, rounded down: 150 minutes become 2.
    record->reference_time_hours = reply->dwReferenceTime / 60;
    return kFilled;
}

KV_API uint32_t OV_GetPhysicalDriveMNPStatistic(PCDA cda, uint16_t pd) {
    if (kv::cda_ok(cda)) OV_RequestIdentifyPhysicalDriveBuffer(cda, pd);
    return 0;
}

}  // extern "C"
