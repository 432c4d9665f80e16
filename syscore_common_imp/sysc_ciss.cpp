// CISS extended LUN reports and the descriptor lists built from them.
#include "kv_reader.h"
#include "sysc_descriptor.h"
#include "sysc_internal.h"

namespace {

// Reads a controller's logical or physical LUN report and turns its entries into device
// descriptors, each a copy of the controller's descriptor patched with the entry's address, kind
// and number. The by-number creators give one descriptor per requested number, listed in the
// report or not, while the "all" creators walk the report itself. Logical reads go through g_held:
// while a LogicalReportHold for that controller lives, the first good report is kept and later
// reads get copies of it. Physical reports are read anew each time.
constexpr uint32_t kReportHeaderSize = 8;
constexpr uint32_t kReportEntrySize = 24;
// No controller lists more than a u16 number space of devices; a longer list
// length is not a report.
constexpr uint64_t kMaxReportSize = kReportHeaderSize + uint64_t{kReportEntrySize} * 65536;

constexpr uint32_t kLunSize = 8;
// Within the protocol address value, the mode byte sits at offset 3 and the eight LUN bytes fill
// offsets 4 to 11.
constexpr uint32_t kAddressModeOffset = 3;
constexpr uint32_t kAddressLunOffset = 4;

// One report as read: the buffer and how many bytes of it the command filled.
struct Report : kv::Held {
    // Declaring the constructor below removes the implicit default one, which copy_of, HeldReport
    // and the empty returns need.
    Report() = default;
    explicit Report(kv::Held h) : kv::Held(static_cast<kv::Held&&>(h)) {}
    // Entries are bounded by the header's list length and by what was read.
    uint32_t count() const {
        uint32_t length = 0;
        const kv::Bytes all{data.get(), size};
        if (size < kReportHeaderSize || !all.be32_at(0, length)) return 0;
        // The smaller of the two lengths wins and a partial entry is dropped: a list length of 72
        // with 56 bytes held gives min(72, 48) / 24 = 2. The size test above keeps the subtraction
        // from wrapping.
        return kv::min_of(length, size - kReportHeaderSize) / kReportEntrySize;
    }
    // `i` has to be below count(); entry 2, for example, starts at 8 + 2 * 24 = 56.
    kv::Bytes entry(uint32_t i) const {
        return kv::Bytes{data.get(), size}.sub(kReportHeaderSize + i * kReportEntrySize, kReportEntrySize);
    }
};

bool command_failed(uint32_t failed, const scsi_request& r) {
    // A CHECK CONDITION arrives over a working transport; its zeroed buffer is no report.
    return failed != 0 || r.scsi_status != 0 || r.command_status != 0;
}

void report_refused(const kv::GrowingBuffer& b, uint64_t whole) {
    KV_LOG(1, "%s length %llu refused\n", b.name, static_cast<unsigned long long>(whole));
}

// A report: the header's big-endian list length counts the bytes after it.
// When the list grows between the two reads, what the second holds is kept.
constexpr kv::GrowingBuffer kReport{
    .name = "CISS report",
    .length_offset = 0,
    .big_endian = true,
    .fixed = kReportHeaderSize,
    .cap = kMaxReportSize,
    .refused = report_refused,
};

// Changes the caller's CDB: bytes 6 to 9 are overwritten with the size of each read, so the
// command always asks for exactly what the buffer can hold.
Report __CISS_ReportLUNs(const SC_DEVICE_DESCRIPTOR* descriptor, uint8_t (&cdb)[12], uint32_t timeout,
                         uint32_t allocation) {
    const auto read = [&](uint8_t* buffer, uint32_t size) {
        kv::put_be32(cdb + 6, size);
        // Built anew for each read, so no status of the first read can reach the check after the
        // second.
        scsi_request r{};
        r.direction = SC_DIRECTION_READ;
        r.timeout = timeout;
        r.cdb = cdb;
        r.cdb_length = sizeof cdb;
        r.data = buffer;
        r.data_size = size;
        return !command_failed(SC_ExecuteSCSICommand(descriptor, &r), r);
    };
    // kReport sets no first size, so `allocation` has to supply one. ReadInto keeps only a pointer
    // to the lambda, which is why `read` is a named local that outlives the call.
    return Report(kv::read_growing(kReport, KV_SITE, kv::ReadInto::of(read), allocation));
}

// A deep copy with its own block. When the allocation fails it returns an empty report, which
// callers can't tell from a failed read.
Report copy_of(const Report& report) {
    Report copy;
    copy.data.reset(static_cast<uint8_t*>(KV_MALLOC(report.size)));
    if (!copy.data) return {};
    std::memcpy(copy.data.get(), report.data.get(), report.size);
    copy.size = report.size;
    return copy;
}

// The logical report of the workflow that holds it (see LogicalReportHold).
struct HeldReport {
    // Null means that no hold is active. Holds are matched by this pointer, not by the
    // descriptor's contents, so a copy of the same controller's descriptor doesn't share the
    // report.
    const SC_DEVICE_DESCRIPTOR* controller = nullptr;
    Report report;
};
HeldReport g_held;

Report logical_report(const SC_DEVICE_DESCRIPTOR* descriptor) {
    // Without the null test, a null descriptor would match the null that stands for no hold.
    const bool held = g_held.controller != nullptr && g_held.controller == descriptor;
    // A copy goes out because callers own what they get and may release its buffer, while the hold
    // still needs its own.
    if (held && g_held.report) return copy_of(g_held.report);
    // 512 bytes hold the header and (512 - 8) / 24 = 21 entries; a longer list costs a second
    // read.
    uint8_t cdb[12] = {0xC2, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00, 0, 0};
    Report report = __CISS_ReportLUNs(descriptor, cdb, 0, 512);
    // A failed read is not held: the next reader asks again.
    if (held && report) g_held.report = copy_of(report);
    return report;
}

Report physical_report(const SC_DEVICE_DESCRIPTOR* descriptor) {
    // 776 bytes hold the header and exactly 32 entries, since 8 + 32 * 24 = 776.
    uint8_t cdb[12] = {0xC3, 0x02, 0, 0, 0, 0, 0x00, 0x00, 0x03, 0x08, 0, 0};
    return __CISS_ReportLUNs(descriptor, cdb, 1000, 776);
}

// ---- report entries

constexpr uint32_t kEntryType = 16;
constexpr uint32_t kEntryFlags = 17;
constexpr uint32_t kEntryRemote = 4;

// Device kind by physical report device type; 0 marks the drive types whose
// kind depends on bit 0 of the flags byte.
constexpr uint16_t kKindByType[] = {0, 0, 0, 0, 0, 5, 4, 8, 6, 0};
constexpr uint16_t kKindOther = 7;

// Type 6 gives kind 4 from the table and type 12, past its end, gives 7. Type 1 has a 0 in the
// table, so it gives 2, or 3 when bit 0 of its flags is set.
uint16_t __SC_GetPhysicalDeviceKind(kv::Bytes entry) {
    const uint8_t type = entry.p[kEntryType];
    if (type >= sizeof kKindByType / sizeof kKindByType[0]) return kKindOther;
    return kKindByType[type] ? kKindByType[type] : static_cast<uint16_t>(2 + (entry.p[kEntryFlags] & 1));
}

// Type 7 entries carry their number in byte 0. For the others, byte 6 is the low part and the low
// six bits of byte 7, less one, count steps of 256: 5 and 0x42 give 5 + (2 - 1) * 256 = 261.
bool physical_number(kv::Bytes entry, uint16_t& number) {
    if (entry.p[kEntryType] == 7) {
        number = entry.p[0];
        return true;
    }
    // Such an entry has no number and `number` stays untouched: a by-number request can't match
    // it, and the full physical list shows it as 0.
    if ((entry.p[3] & 0x3F) != 0) return false;
    number = static_cast<uint16_t>(entry.p[6] + ((entry.p[7] & 0x3F) - 1) * 256);
    return true;
}

uint16_t volume_number(kv::Bytes entry) { return kv::get_le16(entry.p); }

uint16_t logical_kind(kv::Bytes entry) {
    return entry.p[kEntryRemote] == 1 ? SC_DEVICE_KIND_REMOTE_VOLUME : SC_DEVICE_KIND_LOGICAL_DRIVE;
}

// ---- descriptor patches (every write is clipped to the entry it lands in)

void set_address(SC_DEVICE_DESCRIPTOR* d, uint8_t mode, const uint8_t* lun) {
    // Bytes 0 to 2 of the address are not touched, so they keep the controller's values.
    kv::descriptor_patch(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, kAddressModeOffset, &mode, 1);
    if (lun) kv::descriptor_patch(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, kAddressLunOffset, lun, kLunSize);
}

// Both entries must already exist in the copied descriptor: a patch never adds one, and its result
// is ignored here.
void set_kind_and_number(SC_DEVICE_DESCRIPTOR* d, uint16_t kind, uint16_t number) {
    kv::descriptor_patch_u16(d, SC_DEVICE_PROPERTY_DEVICE_KIND, kind);
    kv::descriptor_patch_u16(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number);
}

// Builds the address from the number alone, for volumes no report entry is at hand for. Volume
// 0x0102 puts 02 01 in LUN bytes 0 and 1, the order volume_number reads, and 0x40 in LUN byte 4;
// the other LUN bytes stay the controller's.
void __SC_SetLogicalDeviceAddress(SC_DEVICE_DESCRIPTOR* d, uint16_t volume) {
    const uint8_t mode = SC_ADDRESS_MODE_LOGICAL;
    const uint8_t number[2] = {static_cast<uint8_t>(volume), static_cast<uint8_t>(volume >> 8)};
    const uint8_t logical = 0x40;
    kv::descriptor_patch(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, kAddressModeOffset, &mode, 1);
    kv::descriptor_patch(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, kAddressLunOffset, number, sizeof number);
    kv::descriptor_patch(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, kAddressLunOffset + 4, &logical, 1);
    set_kind_and_number(d, SC_DEVICE_KIND_LOGICAL_DRIVE, volume);
}

// ---- lists

SC_DEVICE_LIST* new_list() { return static_cast<SC_DEVICE_LIST*>(kv::alloc_zeroed(sizeof(SC_DEVICE_LIST))); }

// Takes over `d`: the list owns it afterwards, or it is destroyed when no node could be made.
void append(SC_DEVICE_LIST* list, SC_DEVICE_DESCRIPTOR* d) {
    if (_SC_AddDescriptorToList(list, d) == nullptr) SC_DestroyDeviceDescriptor(d);
}

// The one walk over report entries: a copy of the controller descriptor per
// entry that `fill` accepts, in report order.
template <class Fill>
void add_per_entry(SC_DEVICE_LIST* list, const SC_DEVICE_DESCRIPTOR* controller, const Report& report, Fill fill) {
    const uint32_t count = report.count();
    for (uint32_t i = 0; i < count; ++i) {
        SC_DEVICE_DESCRIPTOR* copy = SC_CopyDeviceDescriptor(controller);
        // A failed copy drops this entry only, so the list can be shorter than the report.
        if (copy == nullptr) continue;
        // The result of `fill` is not looked at: each copy that was made is appended.
        fill(copy, report.entry(i));
        append(list, copy);
    }
}

// The first entry that `match` accepts; an empty view when none does.
template <class Match>
kv::Bytes find_entry(const Report& report, Match match) {
    const uint32_t count = report.count();
    for (uint32_t i = 0; i < count; ++i)
        if (match(report.entry(i))) return report.entry(i);
    return {};
}

// One descriptor per requested number, found in the report or not.
template <class Match, class Found, class Missing>
SC_DEVICE_LIST* by_number(const SC_DEVICE_DESCRIPTOR* controller, const uint16_t* numbers, uint32_t count,
                          Report (*read)(const SC_DEVICE_DESCRIPTOR*), Match match, Found found, Missing missing) {
    SC_DEVICE_LIST* list = new_list();
    // An empty request gives an empty list and sends no command; null is returned only when the
    // list itself can't be allocated.
    if (list == nullptr || count == 0 || numbers == nullptr) return list;
    const Report report = read(controller);
    // A failed read ends here with an empty list, so `missing` runs only for numbers absent from a
    // report that was really read.
    if (!report) return list;
    // Results follow the order of `numbers`, and a number given twice yields two descriptors.
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t number = numbers[i];
        SC_DEVICE_DESCRIPTOR* copy = SC_CopyDeviceDescriptor(controller);
        if (copy == nullptr) continue;
        const kv::Bytes entry = find_entry(report, [&](kv::Bytes e) { return match(e, number); });
        if (entry.n)
            found(copy, entry, number);
        else
            missing(copy, number);
        append(list, copy);
    }
    return list;
}

SC_DEVICE_LIST* __SC_CreatePhysicalDescriptorList(const SC_DEVICE_DESCRIPTOR* controller, const uint16_t* numbers,
                                                  uint32_t count, const uint8_t* types, uint32_t type_count) {
    return by_number(
        controller, numbers, count, physical_report,
        [&](kv::Bytes e, uint16_t number) {
            // The type has to match as well as the number, so an enclosure processor entry isn't
            // returned for a drive that has the same number.
            bool accepted = false;
            for (uint32_t t = 0; t < type_count; ++t) accepted = accepted || e.p[kEntryType] == types[t];
            uint16_t n = 0;
            return accepted && physical_number(e, n) && n == number;
        },
        [](SC_DEVICE_DESCRIPTOR* d, kv::Bytes e, uint16_t number) {
            set_kind_and_number(d, __SC_GetPhysicalDeviceKind(e), number);
            set_address(d, SC_ADDRESS_MODE_PHYSICAL, e.p);
        },
        [](SC_DEVICE_DESCRIPTOR* d, uint16_t number) {
            // Not addressable: the controller's LUN and kind stay.
            set_address(d, SC_ADDRESS_MODE_UNLISTED_PHYSICAL, nullptr);
            kv::descriptor_patch_u16(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number);
        });
}

// Takes the report by value and gives its block to the caller. The size read is lost here, leaving
// the header's list length as the only measure.
uint8_t* release(Report report) { return report.data.release(); }

}  // namespace

namespace kv {

// Holds nest: the outermost hold owns the report.
LogicalReportHold::LogicalReportHold(const SC_DEVICE_DESCRIPTOR* controller) : owner_(g_held.controller == nullptr) {
    // An inner hold changes nothing, even for another controller; that controller's reports are
    // then simply not kept.
    if (owner_) g_held.controller = controller;
}

LogicalReportHold::~LogicalReportHold() {
    // Only the outermost hold clears the report, so an inner one that ends early doesn't take it
    // from the outer.
    if (!owner_) return;
    g_held.report = {};
    g_held.controller = nullptr;
}

}  // namespace kv

extern "C" {

KV_API uint8_t* CISS_Report_LogicalEx(const SC_DEVICE_DESCRIPTOR* descriptor) {
    return release(logical_report(descriptor));
}

KV_API uint8_t* CISS_Report_PhysicalEx(const SC_DEVICE_DESCRIPTOR* descriptor) {
    return release(physical_report(descriptor));
}

KV_API SC_DEVICE_LIST* SC_CreatePhysicalDriveDescriptorList(const SC_DEVICE_DESCRIPTOR* controller,
                                                            const uint16_t* numbers, uint32_t count) {
    static constexpr uint8_t kDriveTypes[] = {1, 2};
    return __SC_CreatePhysicalDescriptorList(controller, numbers, count, kDriveTypes, sizeof kDriveTypes);
}

KV_API SC_DEVICE_LIST* SC_CreateSEPDescriptorList(const SC_DEVICE_DESCRIPTOR* controller, const uint16_t* numbers,
                                                  uint32_t count) {
    static constexpr uint8_t kSepTypes[] = {6};
    return __SC_CreatePhysicalDescriptorList(controller, numbers, count, kSepTypes, sizeof kSepTypes);
}

KV_API SC_DEVICE_LIST* SC_CreateLogicalDeviceDescriptorList(const SC_DEVICE_DESCRIPTOR* controller,
                                                            const uint16_t* numbers, uint32_t count) {
    // A listed volume gets its LUN bytes and kind from the entry; an unlisted one still gets a
    // descriptor, with a built address and the plain logical drive kind.
    return by_number(
        controller, numbers, count, logical_report,
        [](kv::Bytes e, uint16_t number) { return volume_number(e) == number; },
        [](SC_DEVICE_DESCRIPTOR* d, kv::Bytes e, uint16_t number) {
            set_kind_and_number(d, logical_kind(e), number);
            set_address(d, SC_ADDRESS_MODE_LOGICAL, e.p);
        },
        [](SC_DEVICE_DESCRIPTOR* d, uint16_t number) { __SC_SetLogicalDeviceAddress(d, number); });
}

KV_API SC_DEVICE_LIST* SC_CreateAllLogicalDeviceDescriptorList(const SC_DEVICE_DESCRIPTOR* controller) {
    SC_DEVICE_LIST* list = new_list();
    if (list == nullptr) return nullptr;
    const Report report = logical_report(controller);
    if (!report) return list;
    add_per_entry(list, controller, report, [](SC_DEVICE_DESCRIPTOR* d, kv::Bytes e) {
        set_address(d, SC_ADDRESS_MODE_LOGICAL, e.p);
        set_kind_and_number(d, logical_kind(e), volume_number(e));
    });
    return list;
}

KV_API SC_DEVICE_LIST* SC_CreateAllPhysicalDeviceDescriptorList(const SC_DEVICE_DESCRIPTOR* controller) {
    SC_DEVICE_LIST* list = new_list();
    if (list == nullptr) return nullptr;
    uint8_t kind[2];
    // For anything but a controller the list comes back empty and no report command is sent.
    if (SC_GetDeviceSystemProperty(controller, SC_DEVICE_PROPERTY_DEVICE_KIND, kind, sizeof kind) != 0 ||
        kv::get_le16(kind) != SC_DEVICE_KIND_CONTROLLER)
        return list;
    const Report report = physical_report(controller);
    if (!report) return list;
    add_per_entry(list, controller, report, [](SC_DEVICE_DESCRIPTOR* d, kv::Bytes e) {
        uint16_t number = 0;
        // Entries without a number stay in the list, as number 0.
        if (!physical_number(e, number)) number = 0;
        set_address(d, SC_ADDRESS_MODE_PHYSICAL, e.p);
        set_kind_and_number(d, __SC_GetPhysicalDeviceKind(e), number);
    });
    return list;
}

KV_API SC_DEVICE_DESCRIPTOR* SC_CreateSingleLogicalDeviceDescriptor(const SC_DEVICE_DESCRIPTOR* controller,
                                                                    uint16_t volume) {
    SC_DEVICE_DESCRIPTOR* copy = SC_CopyDeviceDescriptor(controller);
    // No report is read, so a descriptor is returned whether or not the volume exists.
    if (copy) __SC_SetLogicalDeviceAddress(copy, volume);
    return copy;
}

}  // extern "C"
