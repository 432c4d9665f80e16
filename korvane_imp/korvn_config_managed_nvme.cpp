// Controller-managed NVMe drives: the update record, its queue of additions or
// removals, slot labels, and the one batch write that hands it to the controller.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_physicaldrive.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Capacity of the record's pending array. The queue is closed earlier, at kMaxQueued.
constexpr uint32_t kMaxPendingEntries = 384;
// The batch carries its entry count in one byte: more cannot be sent at once.
constexpr uint32_t kMaxBatchEntries = 0xFF;
// The smaller of 384 and 255, so the 256th entry is refused and each queue built through the
// checks fits one batch.
constexpr uint32_t kMaxQueued = kv::min_of(kMaxPendingEntries, kMaxBatchEntries);

// At most one of these bits is set at a time: the add rules refuse while removals are queued and
// the remove rules while additions are. The batch write relies on it to choose a single address
// for all entries.
constexpr uint16_t kPendingAdditions = 0x1, kPendingRemovals = 0x2;
// Address values of the management write. They alone tell the controller whether the batch adds or
// removes, as the entries carry no such mark.
constexpr uint32_t kAddressAdd = 1, kAddressRemove = 2;
// The label field and one terminating zero. With an 8-byte field a caller may pass up to 9 bytes,
// though the zero of a full label is not stored.
constexpr uint32_t kMaxLabelSize = sizeof(CTRL_MANAGED_NVME_DRIVE_INFO::bSlotLabel) + 1;
// What OV_GetPhysicalDriveArray gives for a drive outside every array, as in_array reads it.
constexpr uint16_t kNoArray = 0xFFFF;

}  // namespace

// Made by OV_GetControllerManagedNVMeDrivesConfigForUpdate and freed by its Destroy counterpart.
// Entries 0 to wPendingCount - 1 of pending are in use with no gaps between them, which lets the
// batch write copy them in one piece.
struct ManagedNVMeDrivesConfigForUpdate {
    // Borrowed: it must outlive the record, and destroying the record leaves it alone.
    PCDA cda;
    uint16_t wPendingFlags;
    uint16_t wPendingCount;
    CTRL_MANAGED_NVME_DRIVE_INFO pending[kMaxPendingEntries];
    uint8_t* current;       // the controller's list when the record was made
    uint32_t current_size;  // bytes of it that may be read
};

namespace {

using Record = ManagedNVMeDrivesConfigForUpdate;

// The four location fields identify an entry. The slot label takes no part, so one location cannot
// be queued twice under two labels.
bool same(const CTRL_MANAGED_NVME_DRIVE_INFO& e, uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
    return e.wSegment == segment && e.bBus == bus && e.bDevice == device && e.bFunction == function;
}

// The queued entry at the location, or null.
CTRL_MANAGED_NVME_DRIVE_INFO* queued(Record* r, const NVMeDriveLocation& at) {
    // The count is capped at the array's size, so a wrong count cannot lead the search past the
    // end of pending.
    const uint32_t n = kv::min_of<uint32_t>(r->wPendingCount, kMaxPendingEntries);
    for (uint32_t i = 0; i < n; ++i)
        if (same(r->pending[i], at.segment, at.bus, at.device, at.function)) return &r->pending[i];
    return nullptr;
}

uint32_t __OV_FindManagedNVMeDriveEntry(Record* record, const NVMeDriveLocation* location) {
    return record && location && queued(record, *location) ? 1 : 0;
}

// The list's entries are read only within the bytes its reader delivered.
uint32_t __OV_FindManagedNVMeDriveLocation(kv::Bytes list, uint16_t segment, uint8_t bus, uint8_t device,
                                           uint8_t function) {
    uint8_t count = 0;
    // A list too short to hold its count byte is treated as an empty one: nothing is found.
    if (!list.u8_at(offsetof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER, bDeviceCount), count)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const kv::Bytes e = list.sub(static_cast<uint32_t>(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER) +
                                                           i * sizeof(CTRL_MANAGED_NVME_DRIVE_INFO)),
                                     sizeof(CTRL_MANAGED_NVME_DRIVE_INFO));
        // The count promised more entries than there are bytes. The search ends here with not
        // found instead of reading on.
        if (!e.p) return 0;
        CTRL_MANAGED_NVME_DRIVE_INFO entry;
        // Copied into a local because an entry in a byte buffer need not be aligned for the
        // structure.
        std::memcpy(&entry, e.p, sizeof entry);
        if (same(entry, segment, bus, device, function)) return 1;
    }
    return 0;
}

// Looks at the controller's list as it was when the record was made. Queued entries and later
// changes on the controller do not show here.
bool managed(const Record* r, const NVMeDriveLocation& at) {
    return __OV_FindManagedNVMeDriveLocation({r->current, r->current_size}, at.segment, at.bus, at.device,
                                             at.function) != 0;
}

// A drive of the controller at the location that belongs to an array.
bool in_array(PCDA cda, const NVMeDriveLocation& at) {
    // The same value, kWalkEnd, starts the walk as the previous drive and ends it as the result.
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd)) {
        // A drive whose identify data cannot be had is passed over, so it does not count as an
        // array member.
        const CDA_IDENTIFY_PHYSICAL_DRIVE* id = kv::drive_identify(cda, pd);
        if (!id || id->wPCIeSegment != at.segment || id->bPCIeBus != at.bus || id->bPCIeDevice != at.device ||
            id->bPCIeFunction != at.function)
            continue;
        // A match outside an array does not end the walk; a later drive reporting the same
        // location may still belong to one.
        if (OV_GetPhysicalDriveArray(cda, pd) != kNoArray) return true;
    }
    return false;
}

// Has no checks of its own. The caller must have passed the matching rules, which leave room in
// the array and keep the flag from mixing with the other kind.
void append(Record* r, uint16_t flag, const NVMeDriveLocation& at) {
    CTRL_MANAGED_NVME_DRIVE_INFO& e = r->pending[r->wPendingCount++];
    // Clears what an earlier entry may have left in the slot and leaves the label empty until the
    // label setter fills it.
    std::memset(&e, 0, sizeof e);
    e.wSegment = at.segment;
    e.bBus = at.bus;
    e.bDevice = at.device;
    e.bFunction = at.function;
    r->wPendingFlags |= flag;
}

// 1 when the label is 1 to 8 printable characters ending in a zero within size.
bool label_valid(const uint8_t* label, uint32_t size) {
    // Reads the first byte before looking at size, so the caller must have refused a size of 0.
    if (label[0] == 0) return false;
    bool ended = false;
    for (uint32_t i = 0; i < size; ++i) {
        // After the first zero only zeros may follow. The bytes A, 0, 0 pass, while A, 0, B fail
        // at B because ended is already set.
        if (label[i] == 0) {
            ended = true;
        } else if (ended || label[i] < 32 || label[i] > 126) {
            return false;
        }
    }
    // False when no zero was met: eight characters passed with size 8 are refused, and the same
    // eight with a zero and size 9 are accepted.
    return ended;
}

// ---- The checks: a null record or location refuses first, then each
// family's rows in order.
struct Ask {
    Record* r;
    const NVMeDriveLocation* at;
};
// Stands first in both tables, because the rows after it dereference the record or the location.
bool no_record(const Ask& a) { return !a.r || !a.at; }
bool full(const Ask& a) { return a.r->wPendingCount >= kMaxQueued; }
bool queued_already(const Ask& a) { return __OV_FindManagedNVMeDriveEntry(a.r, a.at) != 0; }
// The support word has separate bits for adding and removing, so a controller may offer just one
// of them.
uint64_t support(const Ask& a) { return OV_ControllerSupportsManagedNVMeDriveInfo(a.r->cda); }

// Answers of the add check. The Do function reduces them to 0 or 1, so a caller who wants the
// reason must ask the check.
enum AddCode : uint32_t {
    kAddAllowed = 0,
    kAddNoRecord = 1,
    kAddUnsupported = 2,
    kAddRemovalsPending = 3,
    kAddManaged = 4,
    kAddQueued = 5,
    kAddQueueFull = 6,
};
// The order decides which reason is reported when several hold. With removals queued the answer is
// 3 even if the drive is already managed or the queue is full.
const kv::Rule<Ask> kAddRules[] = {
    {.holds = no_record, .code = kAddNoRecord},
    {.holds = [](const Ask& a) { return !(support(a) & kv::kManagedNVMeAddSupported); }, .code = kAddUnsupported},
    {.holds = [](const Ask& a) { return (a.r->wPendingFlags & kPendingRemovals) != 0; }, .code = kAddRemovalsPending},
    {.holds = [](const Ask& a) { return managed(a.r, *a.at); }, .code = kAddManaged},
    {.holds = queued_already, .code = kAddQueued},
    {.holds = full, .code = kAddQueueFull},
};

enum RemoveCode : uint32_t {
    kRemoveAllowed = 0,
    kRemoveNoRecord = 1,
    kRemoveUnsupported = 2,
    kRemoveAdditionsPending = 3,
    kRemoveNotManaged = 4,
    kRemoveInArray = 5,
    kRemoveQueued = 6,
    kRemoveQueueFull = 7,
};
// A drive queued for removal is still in the list read at the start, so it passes the not-managed
// row and is caught by the queued row. Were the queue searched first, a queued array member would
// report 6 instead of 5.
const kv::Rule<Ask> kRemoveRules[] = {
    {.holds = no_record, .code = kRemoveNoRecord},
    {.holds = [](const Ask& a) { return !(support(a) & kv::kManagedNVMeRemoveSupported); }, .code = kRemoveUnsupported},
    {.holds = [](const Ask& a) { return (a.r->wPendingFlags & kPendingAdditions) != 0; },
     .code = kRemoveAdditionsPending},
    {.holds = [](const Ask& a) { return !managed(a.r, *a.at); }, .code = kRemoveNotManaged},
    {.holds = [](const Ask& a) { return in_array(a.r->cda, *a.at); }, .code = kRemoveInArray},
    {.holds = queued_already, .code = kRemoveQueued},
    {.holds = full, .code = kRemoveQueueFull},
};

enum ClearCode : uint32_t { kClearAllowed = 0, kClearNoRecord = 1, kClearNotQueued = 2 };

// Unlike the add, remove and clear codes, permission is 1 here and not 0.
enum LabelCode : uint32_t {
    kLabelAllowed = 1,
    kLabelNoRecord = 2,
    kLabelNone = 3,
    kLabelInvalid = 4,
    kLabelTooLong = 5,
    kLabelNotQueued = 6,
};

}  // namespace

extern "C" {

// On kGot the caller owns the record and must pass it to the Destroy function. On the other
// results, apart from a null output pointer, the caller's pointer is left null.
KV_API uint32_t OV_GetControllerManagedNVMeDrivesConfigForUpdate(PCDA cda, Record** record) {
    enum : uint32_t {
        kGot = 0,
        kUnsupported = 1,
        kNoMemory = 2,
        kNullOutput = 3,
        kUnreadable = 4,
        kRebootRequired = 5
    };
    if (!record) return kNullOutput;
    *record = nullptr;
    // Support for either direction is enough to get a record. Whether adding or removing itself is
    // offered is asked again for each request.
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsManagedNVMeDriveInfo(cda)) return kUnsupported;
    if (OV_ControllerRebootRequired(cda) & kv::kRebootNVMeManagement) return kRebootRequired;
    // Zeroed memory is what makes the queue start empty, with no flags and a count of 0.
    kv::OvPtr<Record> r = kv::make_zeroed<Record>();
    if (!r) return kNoMemory;
    kv::Held list = kv::complete_managed_nvme_drives(cda);
    if (!list) return kUnreadable;
    // What the length field counts, never beyond what was read.
    const uint64_t counted = uint64_t{kv::get_le32(list.data.get())} + sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST);
    // The sum above is made in 64 bits, so a length field of 0xFFFFFFFF does not wrap to a small
    // number; the bytes really read then set the limit.
    r->current_size = static_cast<uint32_t>(kv::min_of<uint64_t>(counted, list.size));
    // The record takes the list over. No step after this one can fail, so no path leaves it
    // without an owner.
    r->current = list.data.release();
    r->cda = cda;
    *record = r.release();
    return kGot;
}

KV_API uint32_t OV_CanAddControllerManagedNVMeDrive(Record* record, const NVMeDriveLocation* location) {
    return kv::first_code(kAddRules, Ask{.r = record, .at = location}, kAddAllowed);
}

// Changes only the host's queue; the controller hears of it in
// OV_UpdateControllerManagedNVMeDrivesConfig. Returns 0 when queued and 1 when refused.
KV_API uint32_t OV_DoAddControllerManagedNVMeDrive(Record* record, const NVMeDriveLocation* location) {
    if (OV_CanAddControllerManagedNVMeDrive(record, location) != kAddAllowed) return 1;
    append(record, kPendingAdditions, *location);
    return 0;
}

KV_API uint32_t OV_CanRemoveControllerManagedNVMeDrive(Record* record, const NVMeDriveLocation* location) {
    return kv::first_code(kRemoveRules, Ask{.r = record, .at = location}, kRemoveAllowed);
}

// Queues a removal under the same contract as an addition: 0 when queued, 1 when refused, nothing
// written yet.
KV_API uint32_t OV_DoRemoveControllerManagedNVMeDrive(Record* record, const NVMeDriveLocation* location) {
    if (OV_CanRemoveControllerManagedNVMeDrive(record, location) != kRemoveAllowed) return 1;
    append(record, kPendingRemovals, *location);
    return 0;
}

// Does not ask which kind is queued, so it serves additions and removals alike.
KV_API uint32_t OV_CanClearPendingControllerManagedNVMeDrive(Record* record, const NVMeDriveLocation* location) {
    if (!record || !location) return kClearNoRecord;
    return __OV_FindManagedNVMeDriveEntry(record, location) ? kClearAllowed : kClearNotQueued;
}

KV_API uint32_t OV_DoClearPendingControllerManagedNVMeDrive(Record* record, const NVMeDriveLocation* location) {
    if (OV_CanClearPendingControllerManagedNVMeDrive(record, location) != kClearAllowed) return 1;
    // Not null, since the check has just found the entry. That also means the count is at least 1
    // and the last index below is valid.
    CTRL_MANAGED_NVME_DRIVE_INFO* e = queued(record, *location);
    CTRL_MANAGED_NVME_DRIVE_INFO* last = &record->pending[record->wPendingCount - 1];
    // The last entry fills the gap, label included, so the queue stays packed but not in order:
    // clearing A from A, B, C leaves C, B.
    if (e != last) *e = *last;
    std::memset(last, 0, sizeof *last);
    // Dropping the flags with the last entry lets the same record take the other kind next. If the
    // flag stayed, an emptied queue of additions would still block removals.
    if (--record->wPendingCount == 0) record->wPendingFlags = 0;
    return 0;
}

KV_API uint32_t OV_CanSetControllerManagedNVMeDriveLabel(Record* record, const NVMeDriveLocation* location,
                                                         const uint8_t* label, uint32_t size) {
    if (!record || !location) return kLabelNoRecord;
    if (!label || size == 0) return kLabelNone;
    if (size > kMaxLabelSize) return kLabelTooLong;
    // A queue holds one kind only, so the additions flag speaks for the entry too. Labels go to
    // drives waiting to be added, not to removals.
    if (!(record->wPendingFlags & kPendingAdditions) || !queued(record, *location)) return kLabelNotQueued;
    // The contents are judged last: a bad label for a location that is not queued gives
    // kLabelNotQueued.
    return label_valid(label, size) ? kLabelAllowed : kLabelInvalid;
}

// Returns 1 when the label is stored and 2 when it is refused, unlike the 0 and 1 of the other Do
// functions.
KV_API uint32_t OV_DoSetControllerManagedNVMeDriveLabel(Record* record, const NVMeDriveLocation* location,
                                                        const uint8_t* label, uint32_t size) {
    if (OV_CanSetControllerManagedNVMeDriveLabel(record, location, label, size) != kLabelAllowed) return 2;
    CTRL_MANAGED_NVME_DRIVE_INFO* e = queued(record, *location);
    // Clears the whole field first, so a shorter label does not keep the tail of a longer one set
    // before.
    std::memset(e->bSlotLabel, 0, sizeof e->bSlotLabel);
    // The length is bounded by the field. A label that fills it is stored without a terminating
    // zero, so readers of the field must stop at its size.
    std::memcpy(e->bSlotLabel, label, strnlen(reinterpret_cast<const char*>(label), sizeof e->bSlotLabel));
    return 1;
}

// Sends the whole queue in one write. The record remains the caller's afterwards, whatever the
// result, and still has to be destroyed.
KV_API uint32_t OV_UpdateControllerManagedNVMeDrivesConfig(Record* record) {
    enum : uint32_t { kWritten = 0, kNoRecord = 1, kNothingPending = 2, kNoMemory = 3, kFailed = 4 };
    if (!record) return kNoRecord;
    SC_DebugLog(2, 0, "NVMe drive management config for update: flags=0x%08X, num_nvme_drives_pending=%d\n",
                record->wPendingFlags, record->wPendingCount);
    const uint32_t n = record->wPendingCount;
    // A count above 255 would be cut when stored in its byte and no longer match the entries sent.
    // Without a flag there is no way to choose the address.
    if (n == 0 || n > kMaxBatchEntries || !(record->wPendingFlags & (kPendingAdditions | kPendingRemovals)))
        return kNothingPending;
    const uint32_t size = static_cast<uint32_t>(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER) +
                                                n * sizeof(CTRL_MANAGED_NVME_DRIVE_INFO));
    kv::OvPtr<uint8_t> batch(static_cast<uint8_t*>(kv::alloc_zeroed(size)));
    if (!batch) return kNoMemory;
    // The length field does not count the list structure it sits in.
    // OV_GetControllerManagedNVMeDrivesConfigForUpdate adds the same size back when it reads a
    // list.
    kv::put_le32(batch.get(), size - static_cast<uint32_t>(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST)));
    batch.get()[offsetof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER, bDeviceCount)] = static_cast<uint8_t>(n);
    std::memcpy(batch.get() + sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER), record->pending,
                n * sizeof(CTRL_MANAGED_NVME_DRIVE_INFO));
    // One address covers all entries, which holds because the rules never let both kinds into one
    // queue.
    const uint32_t address = (record->wPendingFlags & kPendingAdditions) ? kAddressAdd : kAddressRemove;
    if (!_OV_BMICHelperWriteBuffer(kv::controller_of(record->cda), BMIC_NVME_DRIVE_MANAGEMENT, address, 0,
                                   batch.get(), size)) {
        SC_DebugLog(1, 0, "Updating NVMe drive management config info failed\n");
        return kFailed;
    }
    return kWritten;
}

// Accepts null. Queued entries that were not written are lost with the record.
KV_API void OV_DestroyControllerManagedNVMeDrivesConfigForUpdate(Record* record) {
    if (!record) return;
    // Must come before the record is freed, as the pointer is read from it.
    KV_FREE(record->current);
    KV_FREE(record);
}

}  // extern "C"
