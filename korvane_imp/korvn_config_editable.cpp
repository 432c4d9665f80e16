// The editable configuration object: whether one may be made, filling it
// from the controller, its fingerprint, its print to the debug log and its
// destruction.
#include <cstdio>
#include <cstring>

#include "korvn_array.h"
#include "korvn_config.h"
#include "korvn_secret.h"
#include "korvn_words.h"
#include "kv_base.h"
#include "korvn_checks.h"

namespace {

using kv::kWalkEnd;

// Answers of OV_CanCreateEditableConfiguration.
enum CreateCode : uint32_t {
    // Only the value 1 means yes. The refusals from 2 up are non-zero too, so a caller must
    // compare with kCreateAllowed and not test the answer for truth.
    kCreateNoController = 0,
    kCreateAllowed = 1,
    kCreateCopyExists = 2,
    kCreateConnectorModeMismatch = 3,
    kCreateControllerNotReady = 4,
    kCreateFirmwareActivation = 5,
    kCreateSEDState = 6,
    kCreateRebootRequired = 7,
};

// Drive flags count only while the controller runs in mixed mode; in other modes the && stops
// before any drive is looked at.
bool connector_mode_mismatch(const PCDA& cda) {
    const auto mismatched = [cda](uint16_t pd) {
        // The range test stands first because pd indexes pd_record_list in the second half.
        return pd < kMaxPhysicalDrivesSupported && (cda->pd_record_list[pd].flags & kPDRecordConnectorModeMismatch);
    };
    return OV_ControllerCurrentModeIsMixed(cda) && kv::any_physical_drive(cda, mismatched);
}
// Ready takes all three: state OK, a consistency of exactly 1 and no failed encryption self-test.
// The encryption status is asked for only when the first two hold.
bool controller_not_ready(const PCDA& cda) {
    const uint32_t status = OV_GetControllerStatusInfo(cda);
    return kv::controller_state(status) != kv::kControllerStateOK || kv::consistency(status) != 1 ||
           (OV_GetControllerEncryptionStatus(cda) & kv::kEncStatusSelfTestFailed);
}
// Order matters. The first rule checks cda and the later ones dereference it or hand it on, so it
// has to stay on top. Where several rules hold, the higher one decides the answer: a controller
// with a copy already made that also needs a reboot gives kCreateCopyExists, not
// kCreateRebootRequired. The order is not that of the code values, since kCreateSEDState (6) is
// tested before kCreateFirmwareActivation (5).
const kv::Rule<PCDA> kCreateRules[] = {
    {.holds = [](const PCDA& cda) { return !kv::cda_ok(cda); }, .code = kCreateNoController},
    {.holds = [](const PCDA& cda) { return cda->editable_configuration != nullptr; }, .code = kCreateCopyExists},
    {.holds = connector_mode_mismatch, .code = kCreateConnectorModeMismatch},
    {.holds = controller_not_ready, .code = kCreateControllerNotReady},
    {.holds =
         [](const PCDA& cda) {
             return (OV_GetControllerSEDEncryptionStatus(cda) & kv::msed::kWaitingOnAdapterPassword) != 0;
         },
     .code = kCreateSEDState},
    {.holds = [](const PCDA& cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; },
     .code = kCreateFirmwareActivation},
    {.holds = [](const PCDA& cda) { return (OV_ControllerRebootRequired(cda) & kv::kRebootNVMeManagement) != 0; },
     .code = kCreateRebootRequired},
};

// Drives the copy takes: solid-state or rotating media, not unusable.
// The basic-information bits an array's drives share: interface, media and recording.
constexpr uint32_t kCommonDriveTypeMask = kv::kPDBasicShingledMask | kv::kPDBasicMediaMask | kv::kPDBasicInterfaceMask;
// The masked value is stored in common_drive_type and so enters the fingerprint and the log. A
// change to one of the three masks that alters the sum stops the build here instead of shifting
// stored values unnoticed.
static_assert(kCommonDriveTypeMask == 0x77F);
// Used by fill_array when no data drive of the array reports a block size, which includes an array
// without data drives.
constexpr uint16_t kDefaultBlockSize = 512;
constexpr uint32_t kArrayTypesSplitMirror =
    OV_ARRAY_TYPE_SPLIT_MIRROR_PRIMARY | OV_ARRAY_TYPE_SPLIT_MIRROR_BACKUP | OV_ARRAY_TYPE_ORPHAN_BACKUP;

// Logical-drive encryption information.

void copy_pd(PCDA cda, EDITABLE_CONFIGURATION& e, uint32_t pd) {
    // Tested before either list is indexed. A number out of range is passed over without a report
    // to the caller.
    if (pd >= kMaxEditablePhysicalDrives) return;
    // Field by field: a whole-record assignment may carry padding bytes that
    // are not zero into the fingerprinted copy.
    const PhysicalDriveRecord& r = cda->pd_record_list[pd];
    // The entry index is the controller's drive number. Copying a drive twice is harmless, as the
    // same values are written again; populate and fill_array do so for drives that belong to an
    // array.
    EDITABLE_PD& entry = e.editable_pd_list[pd];
    entry.usage = r.usage;
    entry.physical_block_size = r.physical_block_size;
    entry.logical_block_size = r.logical_block_size;
    entry.total_blocks = r.total_blocks;
    entry.usable_blocks = r.usable_blocks;
}

// N is deduced from the list itself, so the limit cannot drift from the declared size. On a full
// list the value is dropped, count stays at N and the answer is false.
template <size_t N>
bool append(uint16_t (&list)[N], uint16_t& count, uint16_t value) {
    if (count >= N) return false;
    list[count++] = value;
    return true;
}

// The records a copy owns, freed.
void free_records(EDITABLE_CONFIGURATION& e) {
    // The loop variable is a reference to the pointer, so the null lands in the list. That matters
    // after a failed populate: it frees the records, and _OV_FreeEditableConfiguration then runs
    // this function again on the same copy. KV_FREE is also handed the null entries of unused
    // slots.
    for (editable_array*& a : e.editable_array_list) {
        KV_FREE(a);
        a = nullptr;
    }
    for (editable_ld*& ld : e.editable_ld_list) {
        KV_FREE(ld);
        ld = nullptr;
    }
    e.editable_array_count = 0;
    e.editable_ld_count = 0;
}

// One logical drive of array `a`, from its controller records.
bool fill_ld(PCDA cda, EDITABLE_CONFIGURATION& e, editable_array& array, uint16_t ld, kv::Site site) {
    // Allocation comes before any change to `array` or `e`, so a false answer leaves both as they
    // were. The record starts zeroed, and fields not set below stay 0.
    kv::OvPtr<editable_ld> owned = kv::make_zeroed<editable_ld>();
    editable_ld* editable_ld = owned.get();
    if (!editable_ld) return false;
    // Requested ahead of the reads below, among them record.sense_configuration for
    // sectors_per_track. The caller has already checked that ld is inside the list.
    OV_RequestSenseConfigurationBuffer(cda, ld);
    const LogicalDriveRecord& record = cda->ld_record_list[ld];

    const uint32_t basic = OV_GetLogicalDriveBasicInfo(cda, ld);
    const uint32_t kind = kv::ld_basic_kind(basic), accelerator = kv::ld_basic_accelerator(basic);
    // One drive with this accelerator is enough to mark the whole array; nothing here clears the
    // flag again.
    if (accelerator == kv::kLDAccelIOBypass) array.flags |= kEditableArrayIOBypass;
    editable_ld->logical_drive_accelerator = static_cast<uint8_t>(accelerator);

    append(array.logical_drives, array.logical_drive_count, ld);
    // Each drive overwrites the value, so the array keeps the one from the last drive filled in,
    // and 0 if it has none. With data_offset 2048 and blocks_per_drive 10000, the next aligned
    // offset is asked for from block 12048.
    array.offset_to_creatable_space =
        OV_GetNextLogicalDriveAlignedOffset(cda, record.array_number, record.data_offset + record.blocks_per_drive);

    editable_ld->ld_number = ld;
    editable_ld->editable_array_number = array.editable_array_number;
    editable_ld->lu_cache_ld_number = OV_GetLogicalDriveLUCacheNumber(cda, ld);
    editable_ld->block_size_bytes = record.block_size;
    // kWalkEnd stands for no cache drive; the four cache fields then keep their zeros.
    if (editable_ld->lu_cache_ld_number != kWalkEnd) {
        const uint32_t info = OV_GetLogicalDriveLUCacheInfo(cda, ld);
        // Bits 0-2 of info hold the algorithm, 3-4 the actual write policy, 5-6 the requested one
        // and 8-10 the line size code. For 0x14A that gives algorithm 2, actual policy 1,
        // requested policy 2 and size code 1, and the requested 2 is stored.
        editable_ld->lu_cache_algorithm = static_cast<uint8_t>(info & 0x7);
        // A drive without a block size has no line in blocks (not a division by 0).
        const uint32_t line = kv::lu_cache_line_bytes((info >> 8) & 0x7);
        // Bytes become blocks of this drive: a line of 65536 bytes is 128 blocks of 512 bytes or
        // 16 blocks of 4096.
        editable_ld->lu_cache_line_size_blocks =
            editable_ld->block_size_bytes ? line / editable_ld->block_size_bytes : 0;
        editable_ld->lu_cache_policy = static_cast<uint8_t>((info >> 5) & 0x3);
        // A requested policy of 0 counts as unknown and the actual one takes its place: info 0x08
        // has requested 0 and actual 1, so 1 is stored. The first assert's condition is already
        // false here, so it serves to report the fallback. If both are 0, the policy remains 0.
        if (editable_ld->lu_cache_policy == 0) {
            KV_ASSERT_AT(site, editable_ld->lu_cache_policy != 0,
                         "Unable to determine requested lu cache write policy for ld %u", ld);
            editable_ld->lu_cache_policy = static_cast<uint8_t>((info >> 3) & 0x3);
            KV_ASSERT_AT(site, editable_ld->lu_cache_policy != 0,
                         "Unable to determine actual lu cache write policy for ld %u", ld);
        }
    }
    const uint32_t raid = OV_GetLogicalDriveRAIDInfo(cda, ld);
    // The low byte is the level and the next byte the parity groups: 0x0205 is stored as level 5
    // with 2 groups.
    editable_ld->RAID_level = static_cast<uint8_t>(raid);
    editable_ld->num_parity_groups = static_cast<uint8_t>(raid >> 8);
    editable_ld->strip_size_blocks = static_cast<uint32_t>(OV_GetLogicalDriveSize(cda, ld, OV_LD_SIZE_STRIP_BLOCKS));
    editable_ld->drive_size_blocks = OV_GetLogicalDriveSize(cda, ld, OV_LD_SIZE_BLOCKS);
    editable_ld->physical_drive_offset_block = record.data_offset;
    editable_ld->physical_drive_blocks_per_drive = record.blocks_per_drive;
    editable_ld->sectors_per_track = record.sense_configuration.driveParamTable.bSectorsPerTrack;

    // The buffer has one byte more than the field, and the copy stops at kEditableLabelSize. A
    // label of full length therefore fills the field without a terminator, and readers must go by
    // the field size. A shorter label leaves zeros behind it, which keeps the fingerprint stable.
    char label[kEditableLabelSize + 1] = {};
    OV_GetLogicalDriveVolumeLabel(cda, ld, label, sizeof label);
    std::memcpy(editable_ld->logical_drive_label, label, strnlen(label, kEditableLabelSize));

    uint64_t flags = kEditableLDFilled;
    const uint32_t encryption = OV_GetLogicalDriveEncryptionInfo(cda, ld);
    if (encryption & kv::kLDEncrypted) flags |= kEditableLDEncrypted;
    // This flag goes to the array, not the drive, so a single secured drive marks the array.
    if (encryption & kv::kLDSEDSecured) array.flags |= kEditableArraySEDEncrypted;
    // Both volatile fields are compared with the on value, not tested for non-zero, so their other
    // states leave the flags clear.
    if (kv::ld_volatile_keys(encryption) == kv::kLDVolatileOn) flags |= kEditableLDVolatileKey;
    if (kv::ld_volatile_backup(encryption) == kv::kLDVolatileOn) flags |= kEditableLDVolatileKeyBackup;
    // Indexed by the drive's kind: 2 gives kEditableLDLUCache, while 0 and 1 add nothing. The test
    // below keeps kinds of 6 and above from reading past the table.
    static constexpr uint64_t kKindFlag[6] = {
        0, 0, kEditableLDLUCache, kEditableLDKind3, kEditableLDKind4, kEditableLDKind5};
    if (kind < 6) flags |= kKindFlag[kind];
    editable_ld->flags = flags;

    // From here the copy owns the record. The slot is the drive number, and a filled slot is what
    // makes fill_array skip a drive listed a second time.
    e.editable_ld_list[ld] = owned.release();
    ++e.editable_ld_count;
    return true;
}

// Array `a` of the controller into slot a.
bool fill_array(PCDA cda, EDITABLE_CONFIGURATION& e, uint16_t a, kv::Site site) {
    kv::OvPtr<editable_array> owned = kv::make_zeroed<editable_array>();
    editable_array* array = owned.get();
    if (!array) return false;
    // The copy takes ownership before the array is filled, unlike in fill_ld. A failure further
    // down thus leaves a partly filled array in the list, which populate removes through
    // free_records.
    e.editable_array_list[a] = owned.release();
    ++e.editable_array_count;
    const ArrayRecord& record = cda->array_record_list[a];
    array->editable_array_number = a;
    array->controller_array_number = a;
    const uint32_t type = OV_GetArrayType(cda, a);
    // The split-mirror types are tested as bits, so one of the three is enough, while the LU cache
    // type has to match exactly.
    if (type & kArrayTypesSplitMirror) array->flags |= kEditableArraySplitMirror;
    if (type == OV_ARRAY_TYPE_LU_CACHE) array->flags |= kEditableArrayLUCache;
    if (record.flags & kv::kArrayBootConnector) array->flags |= kEditableArrayBootConnector;

    const uint32_t drives = kv::drive_limit(cda);
    for (uint32_t d = 0; d < drives; ++d) {
        // A failed drive missing from the data bitmap still counts as data unless it is a spare.
        // Drive 5, failed and in neither other bitmap, is taken; drive 7, failed and marked spare,
        // is left to the spare walk below.
        const bool data = kv::drive_bit(record.data_drive_bitmap, d) || (kv::drive_bit(record.failed_drive_bitmap, d) &&
                                                                         !kv::drive_bit(record.spare_drive_bitmap, d));
        if (!data) continue;
        copy_pd(cda, e, d);
        const PhysicalDriveRecord& pd = cda->pd_record_list[d];
        // A count of 0 marks the first data drive, so the append must stay at the end of the loop.
        // The first drive alone sets the common type; the size shrinks to the smallest, so 1000,
        // 800 and 900 blocks give 800.
        if (array->data_drive_count == 0) {
            array->common_drive_type =
                OV_GetPhysicalDriveBasicInfo(cda, static_cast<uint16_t>(d)) & kCommonDriveTypeMask;
            array->common_drive_size_blocks = pd.usable_blocks;
        } else if (pd.usable_blocks < array->common_drive_size_blocks) {
            array->common_drive_size_blocks = pd.usable_blocks;
        }
        // The first block size that is not 0 wins; later drives do not change it.
        if (array->common_block_size == 0) array->common_block_size = pd.logical_block_size;
        append(array->data_drives, array->data_drive_count, static_cast<uint16_t>(d));
    }
    if (array->common_block_size == 0) array->common_block_size = kDefaultBlockSize;
    array->alignment_size_blocks = record.alignment;

    // kWalkEnd both starts the walk and ends it, so each call gets the previous drive back as its
    // position.
    for (uint16_t pd = OV_EnumerateArraySpareDrives(cda, a, kWalkEnd); pd != kWalkEnd;
         pd = OV_EnumerateArraySpareDrives(cda, a, pd)) {
        copy_pd(cda, e, pd);
        append(array->spare_drives, array->spare_drive_count, pd);
    }
    array->common_sed_type = _OV_GetArrayCommonSEDType(cda, a);

    const uint32_t lds = OV_GetArrayLogicalDriveCount(cda, a);
    for (uint32_t i = 0; i < lds; ++i) {
        const uint16_t ld_number = OV_GetArrayLogicalDriveNumberFromIndex(cda, a, static_cast<uint16_t>(i));
        // The number indexes both the controller's records and the copy's list, so it is checked
        // before either is touched. A number out of range is skipped and the remaining drives are
        // still filled.
        if (ld_number >= kMaxEditableLogicalDrives) {
            KV_ASSERT_AT(site, ld_number < 64, "ld number out of range");
            continue;
        }
        // A drive whose maps overlap two arrays belongs to the first that lists it.
        if (e.editable_ld_list[ld_number]) continue;
        // A false answer here means that the allocation failed; populate then gives up the whole
        // copy.
        if (!fill_ld(cda, e, *array, ld_number, site)) return false;
    }
    return true;
}

// Most values are cut to their low 8 bits. The cache bypass threshold, surface scan priority and
// MNP delay are stored without that cast.
void fill_controller_settings(PCDA cda, EDITABLE_CONFIGURATION& e) {
    auto u8 = [](uint32_t v) { return static_cast<uint8_t>(v); };
    e.controller_rebuild_priority = u8(OV_GetControllerRebuildPriority(cda));
    e.controller_transformation_priority = u8(OV_GetControllerExpandPriority(cda));
    e.controller_spare_activation_mode = u8(OV_GetControllerSAM(cda));
    e.controller_write_cache_bypass_threshold = OV_GetControllerWCBT(cda);
    e.controller_notify_on_any_broadcast = u8(OV_GetControllerNotifyOnAnyBroadcast(cda));
    e.controller_surface_scan_priority = OV_GetControllerSSAPriority(cda);
    e.controller_parallel_surface_scan_count = u8(OV_GetControllerPSSCount(cda));
    e.controller_parity_RAID_DPO = u8(OV_GetControllerDPO(cda));
    e.controller_RAID6x_IRP = u8(OV_GetControllerIRP(cda));
    e.controller_inconsistency_event_notification = u8(OV_GetControllerInconsistencyEventNotification(cda));
    e.controller_pd_elevator_sort = u8(OV_GetControllerElevatorSort(cda));
    e.controller_max_drive_request_queue_depth = u8(OV_GetControllerQueueDepth(cda));
    e.controller_fls_setting = u8(OV_GetControllerFLS(cda));
    e.controller_mnp_analysis_delay = OV_GetControllerMNPDelay(cda);
    e.controller_survival_mode = u8(OV_GetControllerSurvivalPowerMode(cda));
    e.controller_nbwc = u8(OV_GetControllerNBWC(cda));
    e.controller_wait_for_cache_room = u8(OV_GetControllerWaitForCacheRoom(cda));
    e.controller_read_cache_percent = u8(OV_GetControllerReadCachePercent(cda));
    // The policy takes one of two forms: the whole byte array when the controller supports it for
    // all drives, else a single byte in entry 0. If the parameters cannot be read, the zeros from
    // populate stay.
    if (OV_ControllerSupportsDriveWriteCacheForAllDrives(cda)) {
        if (OV_RequestSenseControllerParametersBuffer(cda))
            std::memcpy(e.controller_drive_write_cache_policy,
                        cda->sense_controller_parameters_buffer.pbDriveWriteCachePolicy,
                        sizeof e.controller_drive_write_cache_policy);
    } else {
        e.controller_drive_write_cache_policy[0] = u8(OV_GetControllerDriveWriteCache(cda));
    }
}

void fill_encryption(PCDA cda, EDITABLE_CONFIGURATION& e) {
    const uint64_t status = OV_GetControllerEncryptionStatus(cda);
    e.encryption = kv::encryption_mode(status);
    // With mode 0, the flags, boot password state, recovery question and key cache keep their
    // zeros. The sanitize lock and the SED status below are read in either case.
    if (e.encryption != 0) {
        e.flags |= kConfigCryptoOfficerPasswordKnown | kConfigMasterKeyKnown;
        if (status & kv::kEncStatusPlaintextAllowed) e.flags |= kConfigPlaintextAllowed;
        if (status & kv::kEncStatusFirmwareLocked) e.flags |= kConfigFirmwareLocked;
        if (status & kv::kEncStatusEnabled) e.flags |= kConfigEncryptionEnabled;
        // 0 is no boot password, 1 is one set but suspended and 2 is one set and in force. The
        // suspended bit without a password still gives 0.
        e.encryption_boot_password_state = !(status & kv::kEncStatusBootPasswordSet)        ? 0
                                           : (status & kv::kEncStatusBootPasswordSuspended) ? 1
                                                                                            : 2;
        OV_GetEncryptionRecoveryQuestion(cda, e.encryption_recovery_question, sizeof e.encryption_recovery_question);
        e.encryption_key_cache = OV_GetControllerEncryptionKeyCacheStatus(cda);
    }
    // The setting sits above the low four bits, so 0x20 is stored as 2.
    e.controller_sanitize_lock = static_cast<uint8_t>(OV_GetControllerSanitizeLock(cda) >> 4);
    e.controller_sed_encryption_status = OV_GetControllerSEDEncryptionStatus(cda);
}

// Tries kinds 0, 1 and 2 and keeps the first that yields a number. If kind 0 has none and kind 1
// answers 5, the result is type 1 with dev_number 5. If none answers, type is 0 and dev_number
// kWalkEnd, so type 0 alone does not prove a volume.
void fill_boot_volume(PCDA cda, uint32_t precedence, EDITABLE_BOOT_VOLUME& v) {
    // The loop runs only while this is kWalkEnd; the 0 left by populate's memset would pass for a
    // number already found.
    v.dev_number = kWalkEnd;
    for (uint8_t kind = 0; kind < 3 && v.dev_number == kWalkEnd; ++kind) {
        v.dev_number = OV_GetControllerBootVolumeNumber(cda, precedence, kind);
        v.type = v.dev_number == kWalkEnd ? 0 : kind;
    }
}

uint32_t populate(PCDA cda, EDITABLE_CONFIGURATION* e, uint32_t reinit, kv::Site site) {
    if (!kv::cda_ok(cda) || !e) return 0;
    // The copy must not own records yet, since this drops its pointers without freeing them. It
    // also zeroes the padding that goes into the fingerprint. Fields that no fill function sets,
    // such as deleted_ld_count, stay 0.
    std::memset(e, 0, sizeof *e);
    // Only exactly 1 refreshes the controller data; with another value the copy is made from the
    // records as they stand.
    if (reinit == 1) OV_ReInitializeCDA(cda);
    // Counted after the refresh, so that the arrays walked are the ones read.
    const uint32_t arrays = kv::min_of<uint32_t>(OV_GetControllerTotalArrayCount(cda), kMaxEditableArrays);
    OV_RequestArrayConfigurationInformation(cda);

    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, kWalkEnd); pd != kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd)) {
        // A drive needs at least one media bit and no unusable status to get in by this walk. One
        // that fails the test can still be added by fill_array when an array uses it as data drive
        // or spare.
        if ((OV_GetPhysicalDriveBasicInfo(cda, pd) & (kv::kPDBasicSolidState | kv::kPDBasicRotating)) &&
            !(OV_GetPhysicalDriveStatusInfo(cda, pd) & kv::kPDStatusUnusable))
            copy_pd(cda, *e, pd);
    }
    for (uint32_t a = 0; a < arrays; ++a) {
        // A copy that lacks an array or a drive the controller has would let an
        // edit take its numbers or drives: fail the whole copy instead.
        if (!fill_array(cda, *e, static_cast<uint16_t>(a), site)) {
            // Frees the records only. The structure itself stays with the caller, who has to
            // release it.
            free_records(*e);
            return 0;
        }
    }
    fill_controller_settings(cda, *e);
    fill_encryption(cda, *e);
    fill_boot_volume(cda, 1, e->controller_primary_boot_volume);
    fill_boot_volume(cda, 2, e->controller_secondary_boot_volume);
    // Must come last: a field set after this point and lying before crc would no longer match the
    // stored fingerprint.
    e->crc = kv::editable_fingerprint(*e);
    return 1;
}

// ---- The print

struct Printer {
    // Level and mask come from the single check in OV_DebugLogEditableConfiguration; the methods
    // below print without asking again.
    uint8_t level;
    uint32_t mask;

    // The text goes in as an argument, so a percent sign in it is not read as a format.
    void line(const char* text) const { _SC_DebugLogBypass(level, mask, "%s", text); }
    void dec(const char* indent, const char* name, uint32_t v) const {
        _SC_DebugLogBypass(level, mask, "%s%s: %u\n", indent, name, v);
    }
    void dec64(const char* indent, const char* name, uint64_t v) const {
        _SC_DebugLogBypass(level, mask, "%s%s: %llu\n", indent, name, static_cast<unsigned long long>(v));
    }
    void hex8(const char* indent, const char* name, uint8_t v) const {
        _SC_DebugLogBypass(level, mask, "%s%s: 0x%02X\n", indent, name, unsigned{v});
    }
    void hex16(const char* indent, const char* name, uint16_t v) const {
        _SC_DebugLogBypass(level, mask, "%s%s: 0x%04x\n", indent, name, unsigned{v});
    }
    void hex32(const char* indent, const char* name, uint32_t v) const {
        _SC_DebugLogBypass(level, mask, "%s%s: 0x%08x\n", indent, name, v);
    }
    void hex64(const char* indent, const char* name, uint64_t v) const {
        _SC_DebugLogBypass(level, mask, "%s%s: 0x%016llx\n", indent, name, static_cast<unsigned long long>(v));
    }
    // "<indent><name>: [ " then each item as "%u " (or "%02x " with `hex`), then "]".
    template <class T>
    void list(const char* indent, const char* name, const T* items, uint32_t count, bool hex = false) const {
        // Room is reckoned at four characters an item, such as "255 ". Longer numbers can fill the
        // buffer early, in which case the list is cut short and loses its closing bracket.
        char text[8 + 4 * kMaxEditableArrayDrives] = "[ ";
        size_t used = 2;
        for (uint32_t i = 0; i < count && used < sizeof text; ++i) {
            const unsigned v = items[i];
            const int n = hex ? std::snprintf(text + used, sizeof text - used, "%02x ", v)
                              : std::snprintf(text + used, sizeof text - used, "%u ", v);
            // snprintf returns the length it wanted to write, so an item that was cut moves `used`
            // to the end or past it. That stops the loop and makes the test below skip the
            // bracket. An error return adds nothing.
            used += n > 0 ? static_cast<size_t>(n) : 0;
        }
        if (used < sizeof text) std::snprintf(text + used, sizeof text - used, "]");
        _SC_DebugLogBypass(level, mask, "%s%s: %s\n", indent, name, text);
    }
};

// The settings printed with "%u", in print order.
struct ByteOrWord {
    const char* name;
    uint32_t (*get)(const EDITABLE_CONFIGURATION&);
};
// The printed name and the member read come from the same token, so they cannot disagree, but
// renaming a member also changes the log text.
#define KV_EDITABLE_FIELD(f)                                                               \
    {                                                                                      \
        .name = #f, .get = [](const EDITABLE_CONFIGURATION& e) -> uint32_t { return e.f; } \
    }
// A setting appears in the log only if it has a row here or its own call in print. Getters return
// 32 bits, so wider members such as controller_sed_encryption_status go through dec64 instead.
constexpr ByteOrWord kControllerFields[] = {
    KV_EDITABLE_FIELD(controller_rebuild_priority),
    KV_EDITABLE_FIELD(controller_transformation_priority),
    KV_EDITABLE_FIELD(controller_spare_activation_mode),
    KV_EDITABLE_FIELD(controller_write_cache_bypass_threshold),
    KV_EDITABLE_FIELD(controller_sanitize_lock),
    KV_EDITABLE_FIELD(controller_notify_on_any_broadcast),
    KV_EDITABLE_FIELD(controller_surface_scan_priority),
    KV_EDITABLE_FIELD(controller_parallel_surface_scan_count),
    KV_EDITABLE_FIELD(controller_performance_profile),
    KV_EDITABLE_FIELD(controller_parity_RAID_DPO),
    KV_EDITABLE_FIELD(controller_RAID6x_IRP),
    KV_EDITABLE_FIELD(controller_pd_elevator_sort),
    KV_EDITABLE_FIELD(controller_max_drive_request_queue_depth),
    KV_EDITABLE_FIELD(controller_fls_setting),
    KV_EDITABLE_FIELD(controller_mnp_analysis_delay),
    KV_EDITABLE_FIELD(controller_survival_mode),
    KV_EDITABLE_FIELD(controller_nbwc),
    KV_EDITABLE_FIELD(controller_read_cache_percent),
};
// Kept apart from the table above because print puts the SED status and the drive cache policy
// between the two.
constexpr ByteOrWord kCountFields[] = {
    KV_EDITABLE_FIELD(encryption),           KV_EDITABLE_FIELD(encryption_boot_password_state),
    KV_EDITABLE_FIELD(editable_array_count), KV_EDITABLE_FIELD(editable_ld_count),
    KV_EDITABLE_FIELD(deleted_ld_count),
};
#undef KV_EDITABLE_FIELD

void print_array(const Printer& p, int slot, const editable_array& a) {
    constexpr const char* in = "      ";
    _SC_DebugLogBypass(p.level, p.mask, "    %i:\n", slot);
    p.hex16(in, "flags", a.flags);
    p.dec(in, "editable_array_number", a.editable_array_number);
    p.dec(in, "common_drive_type", a.common_drive_type);
    p.dec(in, "common_block_size", a.common_block_size);
    p.dec(in, "alignment_size_blocks", a.alignment_size_blocks);
    p.dec64(in, "common_drive_size_blocks", a.common_drive_size_blocks);
    p.dec64(in, "offset_to_creatable_space", a.offset_to_creatable_space);
    p.dec(in, "data_drive_count", a.data_drive_count);
    p.dec(in, "spare_drive_count", a.spare_drive_count);
    p.dec(in, "logical_drive_count", a.logical_drive_count);
    // The counts are clamped to the list size, so a count that is too large cannot make the print
    // read beyond the list.
    p.list(in, "data_drives", a.data_drives, kv::min_of<uint32_t>(a.data_drive_count, kMaxEditableArrayDrives));
    p.list(in, "spare_drives", a.spare_drives, kv::min_of<uint32_t>(a.spare_drive_count, kMaxEditableArrayDrives));
    p.list(in, "logical_drives", a.logical_drives,
           kv::min_of<uint32_t>(a.logical_drive_count, kMaxEditableArrayLogicalDrives));
    p.hex8(in, "common_sed_type", a.common_sed_type);
}

void print_ld(const Printer& p, int slot, const editable_ld& l) {
    constexpr const char* in = "      ";
    _SC_DebugLogBypass(p.level, p.mask, "    %i:\n", slot);
    p.hex64(in, "flags", l.flags);
    p.dec(in, "ld_number", l.ld_number);
    p.dec(in, "editable_array_number", l.editable_array_number);
    p.dec(in, "lu_cache_ld_number", l.lu_cache_ld_number);
    p.dec(in, "lu_cache_policy", l.lu_cache_policy);
    p.dec(in, "lu_cache_algorithm", l.lu_cache_algorithm);
    p.dec(in, "lu_cache_line_size_blocks", l.lu_cache_line_size_blocks);
    p.dec(in, "RAID_level", l.RAID_level);
    p.dec(in, "num_parity_groups", l.num_parity_groups);
    p.dec(in, "strip_size_blocks", l.strip_size_blocks);
    p.dec(in, "block_size_bytes", l.block_size_bytes);
    p.dec64(in, "physical_drive_offset_block", l.physical_drive_offset_block);
    p.dec64(in, "physical_drive_blocks_per_drive", l.physical_drive_blocks_per_drive);
    p.dec64(in, "drive_size_blocks", l.drive_size_blocks);
    p.dec(in, "sectors_per_track", l.sectors_per_track);
    p.dec(in, "logical_drive_accelerator", l.logical_drive_accelerator);
    p.dec(in, "logical_drive_initialization_method", l.logical_drive_initialization_method);
    // Printed as hex bytes over the full field, because the label may lack a terminator. The cast
    // to uint8_t avoids sign extension: a byte 0xE9 prints as e9 and not as ffffffe9.
    p.list(in, "logical_drive_label", reinterpret_cast<const uint8_t*>(l.logical_drive_label), kEditableLabelSize,
           true);
}

void print_boot_volume(const Printer& p, const char* name, const EDITABLE_BOOT_VOLUME& v) {
    _SC_DebugLogBypass(p.level, p.mask, "  %s:\n", name);
    _SC_DebugLogBypass(p.level, p.mask, "    %s.type: %u\n", name, unsigned{v.type});
    // A volume that was not found shows the number of kWalkEnd here, next to type 0.
    _SC_DebugLogBypass(p.level, p.mask, "    %s.dev_number: %u\n", name, unsigned{v.dev_number});
}

// Credentials, the key cache, the drive entries and the commit password are
// never printed.
void print(const Printer& p, const EDITABLE_CONFIGURATION& e) {
    constexpr const char* in = "  ";
    p.line("EDITABLE_CONFIGURATION:\n");
    p.hex32(in, "crc", e.crc);
    p.hex32(in, "flags", e.flags);
    for (const ByteOrWord& f : kControllerFields) p.dec(in, f.name, f.get(e));
    p.dec64(in, "controller_sed_encryption_status", e.controller_sed_encryption_status);
    p.list(in, "controller_drive_write_cache_policy", e.controller_drive_write_cache_policy,
           sizeof e.controller_drive_write_cache_policy, true);
    for (const ByteOrWord& f : kCountFields) p.dec(in, f.name, f.get(e));
    p.list(in, "deleted_logical_drives", e.deleted_logical_drives,
           kv::min_of<uint32_t>(e.deleted_ld_count, kMaxDeletedLogicalDrives));
    p.dec(in, "controller_bootable_volume_flags", e.controller_bootable_volume_flags);
    print_boot_volume(p, "controller_primary_boot_volume", e.controller_primary_boot_volume);
    print_boot_volume(p, "controller_secondary_boot_volume", e.controller_secondary_boot_volume);
    p.line("  editable_array_list: [\n");
    // Walks every slot instead of stopping at the count, since the lists can have gaps: drives 0
    // and 5 make a count of 2 but sit in slots 0 and 5.
    for (uint32_t i = 0; i < kMaxEditableArrays; ++i)
        if (e.editable_array_list[i]) print_array(p, static_cast<int>(i), *e.editable_array_list[i]);
    p.line("  ]\n");
    p.line("  editable_ld_list: [\n");
    for (uint32_t i = 0; i < kMaxEditableLogicalDrives; ++i)
        if (e.editable_ld_list[i]) print_ld(p, static_cast<int>(i), *e.editable_ld_list[i]);
    p.line("  ]\n");
}

}  // namespace

// Covers the structure's bytes before crc, then XORs in a checksum of each record. Where a member
// is declared thus decides whether it counts: one placed after crc does not. Records are hashed
// whole, padding included, so they must be allocated zeroed and filled field by field.
uint32_t kv::editable_fingerprint(const EDITABLE_CONFIGURATION& e) {
    uint32_t crc = OV_crc32(&e, offsetof(EDITABLE_CONFIGURATION, crc));
    for (const editable_array* a : e.editable_array_list)
        if (a) crc ^= OV_crc32(a, sizeof *a);
    for (const editable_ld* ld : e.editable_ld_list)
        if (ld) crc ^= OV_crc32(ld, sizeof *ld);
    return crc;
}

extern "C" {

KV_API uint32_t OV_CanCreateEditableConfiguration(PCDA cda) {
    return kv::first_code(kCreateRules, cda, kCreateAllowed);
}

KV_API uint32_t _OV_CreateEditableConfiguration(PCDA cda, uint32_t reinit) {
    // The rules would refuse a bad cda as well, but this returns before cda reaches the activity
    // line below.
    if (!kv::cda_ok(cda)) return 0;
    const uint32_t code = OV_CanCreateEditableConfiguration(cda);
    KV_ACT_LINE_OF("OV_CreateEditableConfiguration", cda, "", code);
    if (code != kCreateAllowed) return 0;
    EDITABLE_CONFIGURATION* editable_configuration =
        static_cast<EDITABLE_CONFIGURATION*>(kv::alloc_zeroed(sizeof(EDITABLE_CONFIGURATION)));
    if (!editable_configuration) {
        KV_ASSERT_LINE(__func__, __LINE__, "editable_configuration != ((void *)0)",
                       "Failed to allocate editable config");
        return 0;
    }
    // A failed populate has already freed the records and nulled their pointers, so the full free
    // below only has the structure left to release.
    if (!_OV_PopulateEditableConfiguration(cda, editable_configuration, reinit)) {
        _OV_FreeEditableConfiguration(editable_configuration);
        return 0;
    }
    // Attached only once complete, so cda never points to a half-filled copy. From here cda owns
    // it, and OV_CanCreateEditableConfiguration answers kCreateCopyExists until it is destroyed.
    cda->editable_configuration = editable_configuration;
    cda->commit_error_mask = 0;
    // Has to follow the assignment, because the print reads the copy through cda.
    OV_DebugLogEditableConfiguration(cda, 3);
    return 1;
}

KV_API uint32_t OV_CreateEditableConfiguration(PCDA cda) { return _OV_CreateEditableConfiguration(cda, 1); }

// Does not consult the creation rules and does not attach the result to cda: the caller supplies
// the memory and keeps ownership of it.
KV_API uint32_t _OV_PopulateEditableConfiguration(PCDA cda, EDITABLE_CONFIGURATION* copy, uint32_t reinit) {
    return populate(cda, copy, reinit, KV_SITE);
}

// Wipes the whole copy, credentials and commit password among it, before the
// memory goes back.
KV_API void _OV_FreeEditableConfiguration(EDITABLE_CONFIGURATION* copy) {
    if (!copy) return;
    // Records go first, since the wipe would erase the only pointers to them.
    free_records(*copy);
    kv::wipe(*copy);
    KV_FREE(copy);
}

KV_API void OV_DestroyEditableConfiguration(PCDA cda) {
    if (!kv::cda_ok(cda) || !cda->editable_configuration) return;
    _OV_FreeEditableConfiguration(cda->editable_configuration);
    // Without this a new copy would be refused and the next destroy would free the same memory
    // again. commit_error_mask is left alone, so the errors can still be read until the next copy
    // is created.
    cda->editable_configuration = nullptr;
}

KV_API uint64_t OV_GetEditableConfigurationCommitErrors(PCDA cda) {
    // 0 is also the answer for an unusable cda, so it does not by itself prove that a commit went
    // through.
    return kv::cda_ok(cda) ? cda->commit_error_mask : 0;
}

KV_API void OV_DebugLogEditableConfiguration(PCDA cda, uint32_t level) {
    if (!kv::cda_ok(cda)) return;
    // Held over the whole print so that its many lines form one block. There must be no return
    // between here and the unlock.
    _SC_LockDebugLog();
    uint32_t mask = 0;
    const uint8_t lvl = static_cast<uint8_t>(level);
    // The full level is checked before the cut value is used: 0x103 would otherwise pass as level
    // 3.
    if (level <= 0xFF && _SC_DebugLogPredicate(lvl, 0, &mask)) {
        if (!cda->editable_configuration)
            _SC_DebugLogBypass(lvl, mask, "No editable configuration\n");
        else
            print(Printer{.level = lvl, .mask = mask}, *cda->editable_configuration);
    }
    _SC_UnlockDebugLog();
}

}  // extern "C"
