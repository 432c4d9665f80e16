// Storage enclosures of a controller, from their records: the walks over their
// bays, drives, SEPs and expanders, their paths, identification and UBM
// backplanes, and the controller's expanders.
#include <cstring>
#include <iterator>

#include "korvn_array.h"
#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_utils.h"
#include "kv_base.h"

namespace {

using Bus = CDA_SENSE_BUS_PARAMETERS;
using UBMEntry = CDA_STORAGE_ENCLOSURE_UBM_ENTRY;

// The enclosure's record with the records loaded, valid or not; null for a
// refused area, a number past the records or records that cannot load.
const StorageEnclosureRecord* loaded_record(PCDA cda, uint32_t enclosure) {
    // The number is bounded before the request, so a bad one loads nothing. The result points into
    // the area's own record list and is not a copy.
    if (!kv::cda_ok(cda) || enclosure >= kMaxStorageEnclosuresSupported || !OV_RequestStorageEnclosureInfo(cda))
        return nullptr;
    return &cda->se_record_list[enclosure];
}

// Adds the valid flag to the checks of loaded_record. Nearly all getters below come through here;
// the bay count alone uses the looser form.
const StorageEnclosureRecord* valid_record(PCDA cda, uint32_t enclosure) {
    const StorageEnclosureRecord* r = loaded_record(cda, enclosure);
    return r && (r->flags & kSERecordValid) ? r : nullptr;
}

// The selection lies inside the record, so the pointer shares the record's lifetime and must not
// be freed.
const Bus* bus_of(PCDA cda, uint32_t enclosure) {
    const StorageEnclosureRecord* r = valid_record(cda, enclosure);
    return r ? &r->sense_bus_parameters_buffer : nullptr;
}

// By the enclosure's first SEP device type; 4 is a UBM backplane.
constexpr uint8_t kBackplaneInterface[] = {0, 1, 2, 3, 5, 5, 4, 4, 255, 255, 6};
// 255 is also what the table holds for types 8 and 9, so a listed type without an interface and a
// type past the table read the same. Types 6 and 7 give the UBM value.
constexpr uint32_t kInterfaceUnknown = 255, kInterfaceUBM = 4;

// Without SEPs the answer is 0, the same as for type 0. Otherwise the first SEP's type decides:
// type 5 gives 5, type 6 gives 4, type 10 gives 6, and type 11 lies past the table and gives 255.
uint32_t interface_of(const Bus& bus) {
    if (bus.bSEPCount == 0) return 0;
    const uint8_t type = bus.bSEPDeviceTypes[0];
    // sizeof equals the number of entries only because the table holds single bytes.
    return type < sizeof kBackplaneInterface ? kBackplaneInterface[type] : kInterfaceUnknown;
}

// The enclosure's own UBM backplane information; empty for any other backplane.
kv::Bytes backplane_of(const Bus& bus) {
    // Callers recognise the empty result by its null pointer. Without this test, the backplane
    // fields would be read for enclosures that have another kind of backplane.
    if (interface_of(bus) != kInterfaceUBM) return {};
    return kv::view(bus.ubmBackplaneInfo);
}

// The map the drive walk reads: the extended one when the enclosure has it
// (numbers below wMaximumPhysicalDevicesSupported, at most 384), else the
// 128-bit one (also below wMaximumPhysicalDevicesSupported).
struct InstalledMap {
    uint16_t offset;  // of the map in the selection
    // One past the highest drive number to test.
    uint32_t limit;
};
// The walk and the drive count both take their map from here, which keeps them in agreement. With
// 200 supported devices the extended map is read up to number 199, the 128-bit one only up to 127;
// with 24 devices both stop at 23.
InstalledMap installed_map(const Bus& bus) {
    const uint32_t devices = bus.wMaximumPhysicalDevicesSupported;
    // A zero offset means the enclosure has no extended map.
    if (bus.wOffsetToExtendedInstalledDriveMap != 0)
        return {bus.wOffsetToExtendedInstalledDriveMap, kv::min_of<uint32_t>(devices, kMaxPhysicalDrivesSupported)};
    return {static_cast<uint16_t>(offsetof(Bus, pbBigInstalledDriveMap)),
            kv::min_of<uint32_t>(devices, 8 * sizeof bus.pbBigInstalledDriveMap)};
}

// The view covers the whole selection, because the map's offset counts from the start of the
// selection and not from a field.
bool installed(const Bus& bus, const InstalledMap& map, uint32_t pd) {
    return kv::map_bit(kv::view(bus), map.offset, pd);
}

// A SEP number the enclosure lists: a SEP of the controller's non-disk map.
bool sep_candidate(PCDA cda, uint16_t sep) {
    // The range test must come first, since the number indexes the record list. The flag is only
    // meaningful once the array configuration is loaded, which the SEP walk does before it calls
    // this.
    return sep >= 1 && sep < kMaxPhysicalDrivesSupported && (cda->pd_record_list[sep].flags & kPDRecordNonDiskMap) &&
           OV_PhysicalDeviceType(cda, sep) == kv::kDeviceKindSEP;
}

// The box a SEP sits in by its identify data; false for a SEP in none.
bool sep_box(PCDA cda, uint16_t sep, uint8_t& box) {
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, sep)) return false;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[sep].identify_physical_drive_buffer;
    // Box 0 together with index 255 means no box at all, and the output is then left untouched.
    if (id.bPhysicalBox == 0 && id.bBoxIndex == 255) return false;
    // A nonzero physical box wins over the index: box 2 with index 3 gives 2, while box 0 with
    // index 3 gives 3.
    box = id.bPhysicalBox != 0 ? id.bPhysicalBox : id.bBoxIndex;
    return true;
}

// A zero SEP count: the controller's SEPs after `previous` that sit in the
// enclosure's box.
uint16_t sep_by_box(PCDA cda, uint32_t enclosure, const Bus& bus, uint16_t previous) {
    const uint32_t sep_count = bus.bSEPCount;
    // This function is entered only with a zero count, so the condition is false on each call; the
    // report names the enclosure whose SEPs have to be found by box.
    KV_ASSERT(sep_count > 0, "Zero SEP count for enclosure %u", enclosure);
    // No position is kept between calls: each one starts again at the controller's first SEP and
    // skips up to the previous number, which relies on the SEPs coming in rising order. If SEPs 40
    // and 57 match and 41 does not, previous 40 leads past 41 to 57.
    for (uint16_t sep = OV_EnumerateControllerSEPs(cda, kv::kWalkEnd); sep != kv::kWalkEnd;
         sep = OV_EnumerateControllerSEPs(cda, sep)) {
        if (previous != kv::kWalkEnd && sep <= previous) continue;
        uint8_t box = 0;
        // A SEP whose identify data cannot be read, or that sits in no box, is passed over and
        // does not end the search.
        if (sep_box(cda, sep, box) && box == bus.bPhysicalBox) return sep;
    }
    return kv::kWalkEnd;
}

// The n-th (from 0) entry of a device list that `accept` takes, among the
// first `count`; the end of the walk when there is none.
template <class Accept>
uint16_t list_next(const uint16_t (&numbers)[16], uint32_t count, uint16_t previous, Accept accept) {
    // At the start of a walk the first accepted entry is taken at once; otherwise the loop must
    // first meet the previous one. A previous number that is not among the accepted entries
    // therefore ends the walk.
    bool take = previous == kv::kWalkEnd;
    // The count limits accepted entries, not slots, so a rejected slot does not use it up. With
    // the list 0, 41, 0, 57, a count of 2 and zeros rejected, the walk gives 41, then 57, then the
    // end.
    for (uint32_t i = 0, seen = 0; i < 16 && seen < count; ++i) {
        const uint16_t n = numbers[i];
        if (!accept(n)) continue;
        ++seen;
        if (take) return n;
        take = n == previous;
    }
    return kv::kWalkEnd;
}

// ---- texts

void version_text(uint8_t major, uint8_t minor, char* buffer, uint32_t size) {
    char digits[24];
    // If the major number does not fit, nothing more is appended.
    if (!kv::put_whole(buffer, size, OV_ultoa(major, digits))) return;
    // The bound leaves room for what is already written and for the terminator that strncat adds.
    std::strncat(buffer, ".", size - std::strlen(buffer) - 1);
    // The minor number is padded to two digits, so 1 and 5 read 1.05, while 2 and 12 read 2.12.
    if (minor <= 9) std::strncat(buffer, "0", size - std::strlen(buffer) - 1);
    std::strncat(buffer, OV_ultoa(minor, digits), size - std::strlen(buffer) - 1);
}

// Where an enclosure text comes from and how it is written.
enum class Source : uint8_t {
    kVendor,     // inquiry vendor identification
    kProduct,    // inquiry product identification
    kRecord,     // a field of the selection
    kBackplane,  // a field of the enclosure's UBM backplane information
    kEntry,      // a field of one SEP UBM entry
};
// Selects how the field's bytes become text. Each value needs its case in enclosure_text.
enum class Form : uint8_t {
    kTrimmed,    // blanks trimmed at both ends
    kUntrimmed,  // blanks kept
    kRaw,        // every byte as it is
    kVersion,    // major.minor of the version bytes at the field and the next
};
// One constant of this type describes one public text getter completely, so a new text needs a
// constant and a short wrapper but no new reading code.
struct EnclosureText {
    kv::TextDest dest;
    Source source;
    // The offset is relative to the bytes the source selects, not to the enclosure's record.
    kv::Field field;
    Form form;
};

#define KV_UBM_FIELD(field) KV_FIELD_OF(UBM_BACKPLANE_INFO, field)
#define KV_ENTRY_FIELD(field) KV_FIELD_OF(UBMEntry, field)

// The minimum size is the field's width plus a terminator, which is the same condition as the
// strict comparison in the message.
constexpr EnclosureText kVendorID{.dest = {.null_expr = "vendor_id_buffer != NULL",
                                           .null_msg = "Destination for enclosure vendor ID NULL",
                                           .small_expr = "buffer_size > sizeof(((BOX_INQUIRY_DATA*)0)->sVendorID)",
                                           .small_msg = "Destination for enclosure vendor ID not large enough",
                                           .min_size = kBoxInquiryVendorIDLength + 1},
                                  .source = Source::kVendor,
                                  .field = {.offset = kBoxInquiryVendorID, .width = kBoxInquiryVendorIDLength},
                                  .form = Form::kTrimmed};
constexpr EnclosureText kProductID{.dest = {.null_expr = "product_id_buffer != NULL",
                                            .null_msg = "Destination for enclosure product ID NULL",
                                            .small_expr = "buffer_size > sizeof(((BOX_INQUIRY_DATA*)0)->sProductID)",
                                            .small_msg = "Destination for storage product ID not large enough",
                                            .min_size = kBoxInquiryProductIDLength + 1},
                                   .source = Source::kProduct,
                                   .field = {.offset = kBoxInquiryProductID, .width = kBoxInquiryProductIDLength},
                                   .form = Form::kTrimmed};
// The serial number is read straight from the selection, so it depends neither on the inquiry data
// nor on the kind of backplane.
constexpr EnclosureText kSerialNumber{
    .dest = {.null_expr = "serial_num_id_buffer != NULL",
             .null_msg = "Destination for enclosure s/n NULL",
             .small_expr = "buffer_size > sizeof(((SENSE_BUS_PARAMETERS*)0)->sChassisSerialNumber)",
             .small_msg = "Destination for enclosure s/n not large enough",
             .min_size = sizeof(Bus::sChassisSerialNumber) + 1},
    .source = Source::kRecord,
    .field = KV_FIELD_OF(Bus, sChassisSerialNumber),
    .form = Form::kTrimmed};
// The longest version text, 255.255, has seven characters and a terminator.
constexpr uint32_t kMinGetUBMBackplaneVersionBufferLength = 8;
// The field names the major byte alone. Its width is not used, because the version form always
// takes two bytes.
constexpr EnclosureText kBackplaneVersion{
    .dest = {.null_expr = "ubm_version_buffer != NULL",
             .null_msg = "Destination for UBM backplane version NULL",
             .small_expr = "buffer_size >= kMinGetUBMBackplaneVersionBufferLength",
             .small_msg = "Destination for UBM backplane version not large enough",
             .min_size = kMinGetUBMBackplaneVersionBufferLength},
    .source = Source::kBackplane,
    .field = KV_UBM_FIELD(bImageVersionMajor),
    .form = Form::kVersion};
constexpr EnclosureText kBackplaneProductString{
    .dest = {.null_expr = "product_string_buffer != NULL",
             .null_msg = "Destination for UBM backplane product string NULL",
             .small_expr = "buffer_size >= "
                           "sizeof(cda->se_record_list[se_number].sense_bus_parameters_buffer.ubmBackplaneInfo."
                           "sProductString) + 1",
             .small_msg = "Destination for UBM backplane product string not large enough",
             .min_size = sizeof(UBM_BACKPLANE_INFO::sProductString) + 1},
    .source = Source::kBackplane,
    .field = KV_UBM_FIELD(sProductString),
    .form = Form::kTrimmed};
// Unlike the product string, the part number keeps its blanks.
constexpr EnclosureText kBackplanePartNumber{
    .dest = {.null_expr = "part_number_buffer != NULL",
             .null_msg = "Destination for UBM part number NULL",
             .small_expr = "buffer_size >= "
                           "sizeof(cda->se_record_list[se_number].sense_bus_parameters_buffer.ubmBackplaneInfo."
                           "sPartNumber) + 1",
             .small_msg = "Destination for UBM part number not large enough",
             .min_size = sizeof(UBM_BACKPLANE_INFO::sPartNumber) + 1},
    .source = Source::kBackplane,
    .field = KV_UBM_FIELD(sPartNumber),
    .form = Form::kUntrimmed};
// The same version form as the backplane's own, read from the SEP entry that the index selects.
constexpr EnclosureText kEntryVersion{
    .dest = {.null_expr = "ubm_version_buffer != NULL",
             .null_msg = "Destination for Storage Enclosure UBM version NULL",
             .small_expr = "ubm_version_buffer_size >= kMinGetUBMBackplaneVersionBufferLength",
             .small_msg = "Destination for Storage Enclosure UBM version not large enough",
             .min_size = kMinGetUBMBackplaneVersionBufferLength},
    .source = Source::kEntry,
    .field = KV_ENTRY_FIELD(image_version_major),
    .form = Form::kVersion};
// The raw form copies the full width without looking at the bytes, so the extra character in the
// minimum size must stay.
constexpr EnclosureText kEntryPartNumber{
    .dest = {.null_expr = "part_number_buffer != NULL",
             .null_msg = "Destination for storage enclosure UBM part number NULL",
             .small_expr = "part_number_buffer_size >= kMinGetUBMBackplanePartNumberBufferLength",
             .small_msg = "Destination for storage enclosureBM part number not large enough",
             .min_size = sizeof(UBMEntry::part_number) + 1},
    .source = Source::kEntry,
    .field = KV_ENTRY_FIELD(part_number),
    .form = Form::kRaw};
constexpr EnclosureText kEntryProductString{
    .dest = {.null_expr = "product_string_buffer != NULL",
             .null_msg = "Destination for Storage Enclosure UBM backplane product string NULL",
             .small_expr = "product_string_buffer_size >= kMinGetStorageEnclosureUBMProductStringBufferLength",
             .small_msg = "Destination for Storage Enclosure UBM backplane product string not large enough",
             .min_size = sizeof(UBMEntry::product_string) + 1},
    .source = Source::kEntry,
    .field = KV_ENTRY_FIELD(product_string),
    .form = Form::kTrimmed};
#undef KV_UBM_FIELD
#undef KV_ENTRY_FIELD
// The version form reads the minor number from the byte after the major one. A layout that
// separated them would give wrong versions, so the build stops instead.
static_assert(offsetof(UBM_BACKPLANE_INFO, bImageVersionMinor) == offsetof(UBM_BACKPLANE_INFO, bImageVersionMajor) + 1);
// The same adjacency is required of the SEP entries, which share that form.
static_assert(offsetof(UBMEntry, image_version_minor) == offsetof(UBMEntry, image_version_major) + 1);

// The entry `index` of the enclosure's SEP UBM block; null past the count.
const UBMEntry* ubm_entry(const CDA_STORAGE_ENCLOSURE_UBM_INFO& info, uint32_t index) {
    // The count comes from the data and may exceed the array, so both limits are needed. The slot
    // itself can also hold null, which is why callers test the result.
    if (index >= info.entry_count || index >= kMaxUBMEntriesSupported) return nullptr;
    return info.entries[index];
}

// An invalid enclosure and a valid one without a UBM block both give null, so the getters built on
// this do not distinguish them.
const CDA_STORAGE_ENCLOSURE_UBM_INFO* ubm_block(PCDA cda, uint32_t enclosure) {
    const StorageEnclosureRecord* r = valid_record(cda, enclosure);
    return r ? r->ubm_info : nullptr;
}

// The bytes a text is read from; empty when the enclosure has none.
kv::Bytes text_source(PCDA cda, uint32_t enclosure, uint32_t index, kv::Site at, const EnclosureText& t) {
    const StorageEnclosureRecord* r = valid_record(cda, enclosure);
    if (!r) return {};
    const Bus& bus = r->sense_bus_parameters_buffer;
    switch (t.source) {
    case Source::kVendor:
    case Source::kProduct:
        // The report carries the function and line of the public getter, passed down as the site,
        // so that it names the getter called and not this shared helper.
        if (!bus.bInquiryValid)
            KV_ASSERT_LINE(at.function, at.line, "se_record_base->sense_bus_parameters_buffer.bInquiryValid",
                           "Inquiry data for %s %u is not valid", t.source == Source::kVendor ? "enclosure" : "se",
                           enclosure);
        // The vendor and product offsets count from the start of the inquiry data.
        return kv::view(bus.BOX_INQUIRY_DATA);
    case Source::kRecord:
        return kv::view(bus);
    case Source::kBackplane:
        return backplane_of(bus);
    case Source::kEntry: {
        // The index matters for this source alone; getters of the other sources pass 0.
        const UBMEntry* e = r->ubm_info ? ubm_entry(*r->ubm_info, index) : nullptr;
        return e ? kv::view(*e) : kv::Bytes{};
    }
    }
    return {};
}

// The common path of the text getters: check the destination, find the source bytes, cut out the
// field, then write it in the requested form. The caller's buffer is returned on each route, so a
// missing text is not visible in the return value.
char* enclosure_text(PCDA cda, uint32_t enclosure, uint32_t index, kv::Site at, const EnclosureText& t, char* buffer,
                     uint32_t size) {
    // A refused destination ends the call before any record is loaded.
    if (!kv::controller_dest(at, t.dest, buffer, size)) return buffer;
    const kv::Bytes source = text_source(cda, enclosure, index, at, t);
    // A version spans two neighbouring bytes, whatever the width of the named field.
    const kv::Bytes field = source.sub(t.field.offset, t.form == Form::kVersion ? 2 : t.field.width);
    // Covers an invalid enclosure, a backplane of another kind and a missing entry alike, since
    // they all arrive here as empty bytes.
    if (!field.p) return buffer;
    switch (t.form) {
    case Form::kTrimmed:
        __OV_ConvertCharBufferToString(field.p, field.n, buffer, size, true, true, true, true, 0);
        break;
    case Form::kUntrimmed:
        // Only the first two flags differ from the trimmed form.
        __OV_ConvertCharBufferToString(field.p, field.n, buffer, size, false, false, true, true, 0);
        break;
    case Form::kRaw:
        std::memcpy(buffer, field.p, field.n);  // the minimum size keeps the terminator
        break;
    case Form::kVersion:
        version_text(field.p[0], field.p[1], buffer, size);
        break;
    }
    return buffer;
}

// One path of the enclosure by its bit, as the selector asks (1 port:box,
// 2 port, 3 box), appended to a cleared buffer the caller has sized.
void path_text(PCDA cda, const Bus& bus, uint32_t bit, uint32_t selector, char* buffer, uint32_t size) {
    // The bit must be below the path limit, because it scales into three arrays of different step:
    // 8 bytes for a long name, 2 for a port, 1 for a box. Bit 3 reads from bytes 24, 6 and 3.
    // Without long-name support the pointer is null and only the short port is supplied.
    const uint8_t* long_name =
        OV_ControllerSupportsLongConnectorNames(cda) ? bus.sLongConnectorName + 8 * bit : nullptr;
    kv::place_text({.long_name = long_name,
                    .port = bus.sMultiPathPort + 2 * bit,
                    .box = bus.bMultiPathBox[bit],
                    .with_bay = false,
                    .bay = 0},
                   selector, buffer, size);
}
// The selector value for the port alone, as path_text takes it.
constexpr uint32_t kPortName = 2;

// Room for one 8-byte connector name and its terminator. The same limit serves the active-path
// getter and the port entry of the table below.
constexpr uint32_t kPortNameMinSize = 9;
// The smallest buffer of each path-name selector (1 port:box, 2 port, 3 box).
constexpr uint32_t kPathNameMinSize[] = {0, 25, kPortNameMinSize, 8};

}  // namespace

extern "C" {

// ---- walks

KV_API uint16_t OV_EnumerateControllerStorageEnclosures(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda)) return 0xFFFF;
    if (!OV_RequestStorageEnclosureInfo(cda)) return kv::kWalkEnd;
    // Records without the valid flag are skipped, so enclosure numbers may have gaps. Callers
    // should follow the walk and not count upwards.
    return kv::next_number(previous, kMaxStorageEnclosuresSupported,
                           [&](uint32_t se) { return (cda->se_record_list[se].flags & kSERecordValid) != 0; });
}

KV_API uint16_t OV_EnumerateStorageEnclosureBayNumber(PCDA cda, uint32_t enclosure, uint16_t previous) {
    const Bus* bus = bus_of(cda, enclosure);
    // A zero offset means the enclosure reports no bay bitmap, and the walk ends at once.
    if (!bus || bus->wOffsetToBayBitmap == 0) return kv::kWalkEnd;
    return kv::next_number(previous, kMaxPhysicalDrivesSupported,
                           [&](uint32_t bay) { return kv::map_bit(kv::view(*bus), bus->wOffsetToBayBitmap, bay); });
}

KV_API uint16_t OV_EnumerateStorageEnclosurePhysicalDrives(PCDA cda, uint32_t enclosure, uint16_t previous) {
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return kv::kWalkEnd;
    // The map is chosen anew on each step. The walk keeps no state beyond the previous number that
    // the caller hands back.
    const InstalledMap map = installed_map(*bus);
    return kv::next_number(previous, map.limit, [&](uint32_t pd) { return installed(*bus, map, pd); });
}

KV_API uint16_t OV_EnumerateStorageEnclosureSEPs(PCDA cda, uint32_t enclosure, uint16_t previous) {
    const Bus* bus = bus_of(cda, enclosure);
    // The array configuration has to be loaded here, because the candidate test reads flags from
    // the physical-drive records.
    if (!bus || !OV_RequestArrayConfigurationInformation(cda)) return kv::kWalkEnd;
    // Without a listed SEP the search goes through the controller's SEPs by box number; otherwise
    // the enclosure's own list is used.
    if (bus->bSEPCount == 0) return sep_by_box(cda, enclosure, *bus, previous);
    // The count is cut to the 16 slots of the list, and entries that are not SEPs of the
    // controller are left out.
    return list_next(bus->wSEPDeviceNumbers, kv::min_of<uint32_t>(bus->bSEPCount, 16), previous,
                     [&](uint16_t sep) { return sep_candidate(cda, sep); });
}

KV_API uint16_t OV_EnumerateStorageEnclosureExpanders(PCDA cda, uint32_t enclosure, uint16_t previous) {
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return kv::kWalkEnd;
    // An entry of 0 ends the list.
    const uint16_t next = list_next(bus->wExpanderDeviceNumbers, kv::min_of<uint32_t>(bus->bExpanderCount, 16),
                                    previous, [](uint16_t) { return true; });
    return next == 0 ? kv::kWalkEnd : next;
}

// Covers the whole controller, unlike the walk above, which reads one enclosure's list.
KV_API uint16_t OV_EnumerateControllerExpanders(PCDA cda, uint16_t previous) {
    return kv::next_non_disk_device(cda, previous, kv::kDeviceKindExpander);
}

// ---- numbers

KV_API uint16_t OV_GetStorageEnclosurePDNumber(PCDA cda, uint32_t enclosure, uint32_t bay) {
    // There is no table from bay to drive, so the enclosure's drives are identified one after
    // another until one reports the bay. A drive whose identify data cannot be loaded is skipped,
    // and the first match wins.
    for (uint16_t pd = OV_EnumerateStorageEnclosurePhysicalDrives(cda, enclosure, kv::kWalkEnd); pd != kv::kWalkEnd;
         pd = OV_EnumerateStorageEnclosurePhysicalDrives(cda, enclosure, pd)) {
        if (OV_RequestIdentifyPhysicalDriveBuffer(cda, pd) &&
            cda->pd_record_list[pd].identify_physical_drive_buffer.bPhysicalBay == bay)
            return pd;
    }
    return kv::kWalkEnd;
}

KV_API uint32_t OV_GetStorageEnclosureDeviceCount(PCDA cda, uint32_t enclosure, uint32_t kind) {
    enum : uint32_t { kBays = 1, kDrives = 2, kSEPs = 3, kExpanders = 4 };
    if (kind == kBays) {
        // Bays are answered from any loaded record, even one without the valid flag; the other
        // kinds give 0 for such a record.
        const StorageEnclosureRecord* r = loaded_record(cda, enclosure);
        return r ? r->sense_bus_parameters_buffer.bBayCount : 0;
    }
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return 0;
    uint32_t count = 0;
    switch (kind) {
    case kDrives: {
        const InstalledMap map = installed_map(*bus);
        // Uses the same map and limit as the drive walk, so the count equals the number of drives
        // that walk yields.
        for (uint32_t pd = 0; pd < map.limit; ++pd) count += installed(*bus, map, pd) ? 1 : 0;
        return count;
    }
    case kSEPs:
        // Counted by walking, because the record's own number can include entries the walk
        // rejects, and is zero when the SEPs are found by box.
        for (uint16_t sep = OV_EnumerateStorageEnclosureSEPs(cda, enclosure, kv::kWalkEnd); sep != kv::kWalkEnd;
             sep = OV_EnumerateStorageEnclosureSEPs(cda, enclosure, sep))
            ++count;
        return count;
    case kExpanders:
        // This is the record's number as it stands; the expander walk also stops at a 0 entry or
        // after 16 slots.
        return bus->bExpanderCount;
    default:
        return 0;
    }
}

// Counts the bits set in the path map. Path numbers given to the path-name getter run from 0 to
// one below this.
KV_API uint32_t OV_GetStorageEnclosurePathCount(PCDA cda, uint32_t enclosure) {
    const Bus* bus = bus_of(cda, enclosure);
    return bus ? __OV_PopCount(kv::path_map(*bus)) : 0;
}

KV_API uint32_t OV_GetStorageEnclosurePathInfo(PCDA cda, uint32_t enclosure) {
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return 0;
    const uint32_t active_path_index = bus->bActivePathNumber;
    KV_ASSERT(active_path_index < 8, "Invalid active path index (%u) for enclosure %u", active_path_index, enclosure);
    uint32_t active = bus->bActivePathMap;
    // The guard keeps an out-of-range path number from shifting a bit into the failure byte or
    // beyond the word.
    if (active_path_index < kv::kMaxPaths) active |= 1u << active_path_index;
    // The low byte holds the active paths and the next byte the failed redundant ones. Active path
    // 2, active map 0x01 and failure map 0x08 combine to 0x805.
    return active | (static_cast<uint32_t>(bus->bRedundantPathFailureMap) << 8);
}

KV_API uint32_t OV_GetStorageEnclosureBackplaneInterfaceType(PCDA cda, uint32_t enclosure) {
    const Bus* bus = bus_of(cda, enclosure);
    // 255 stands for an invalid enclosure as well as for an unknown interface.
    return bus ? interface_of(*bus) : kInterfaceUnknown;
}

KV_API uint32_t OV_GetStorageEnclosureLocation(PCDA cda, uint32_t enclosure) {
    constexpr uint16_t kConnectionBit0 = 1u << 0, kExternalConnectorUsed = 1u << 1;
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return 255;
    // The external connector takes precedence over the other bit: flags 3 give 0, flags 1 give 1,
    // and flags 0 give 2. An invalid enclosure gives 255.
    if (bus->wConnectionFlags & kExternalConnectorUsed) return 0;
    return bus->wConnectionFlags & kConnectionBit0 ? 1 : 2;
}

// ---- the enclosure's own UBM backplane

KV_API uint32_t OV_GetUBMBackplaneManagerDeviceCode(PCDA cda, uint32_t enclosure) {
    const Bus* bus = bus_of(cda, enclosure);
    // An invalid enclosure and one without a UBM backplane give the same all-ones value.
    return bus && backplane_of(*bus).p ? backplane_of(*bus).u32(offsetof(UBM_BACKPLANE_INFO, dwManagerDeviceCode))
                                       : 0xFFFFFFFF;
}

KV_API uint32_t OV_GetUBMBackplanePCIVendorID(PCDA cda, uint32_t enclosure) {
    const Bus* bus = bus_of(cda, enclosure);
    // The view is not tested for being empty here, so the 16-bit read itself has to cope with an
    // enclosure that has no UBM backplane.
    return bus ? backplane_of(*bus).u16(offsetof(UBM_BACKPLANE_INFO, wPCIVendorID)) : 0;
}

KV_API uint32_t OV_GetUBMBackplaneNumber(PCDA cda, uint32_t enclosure) {
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return 255;
    // 254 means a valid enclosure without a UBM backplane, 255 no valid enclosure. Callers must
    // test for both before using the result as a box number.
    return backplane_of(*bus).p ? bus->bPhysicalBox : 254;
}

KV_API uint32_t OV_GetUBMBackplaneVersionNumber(PCDA cda, uint32_t enclosure) {
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return 0xFFFFFFFF;
    const kv::Bytes ubm = backplane_of(*bus);
    // Differs from the value above, so a caller can tell a missing backplane from an invalid
    // enclosure.
    if (!ubm.p) return 0xFFFFFFFE;
    // The major number goes above the low byte: 2 and 5 give 0x205, which the text getter writes
    // as 2.05.
    return (uint32_t{ubm.u8(offsetof(UBM_BACKPLANE_INFO, bImageVersionMajor))} << 8) +
           ubm.u8(offsetof(UBM_BACKPLANE_INFO, bImageVersionMinor));
}

// ---- the UBM entries of the enclosure's SEPs

KV_API uint32_t OV_GetStorageEnclosureUBMCount(PCDA cda, uint32_t enclosure) {
    const CDA_STORAGE_ENCLOSURE_UBM_INFO* info = ubm_block(cda, enclosure);
    // The stored count is returned uncut, while ubm_entry also stops at the array's capacity, so
    // an index below this number can still have no entry.
    return info ? info->entry_count : 0;
}

KV_API uint32_t OV_GetStorageEnclosureUBMPCIVendorID(PCDA cda, uint32_t enclosure, uint32_t index) {
    const CDA_STORAGE_ENCLOSURE_UBM_INFO* info = ubm_block(cda, enclosure);
    const UBMEntry* e = info ? ubm_entry(*info, index) : nullptr;
    return e ? e->wPCIVendorID : 0;
}

KV_API uint32_t OV_GetStorageEnclosureUBMVersionNumber(PCDA cda, uint32_t enclosure, uint32_t index) {
    const CDA_STORAGE_ENCLOSURE_UBM_INFO* info = ubm_block(cda, enclosure);
    if (!info) return 0xFFFFFFFF;
    // An index past the count has its own value. A missing block, a null slot and an index past
    // the array's capacity share the all-ones one.
    if (index >= info->entry_count) return 0xFFFFFFFD;
    const UBMEntry* e = ubm_entry(*info, index);
    return e ? (uint32_t{e->image_version_major} << 8) + e->image_version_minor : 0xFFFFFFFF;
}

KV_API uint32_t OV_GetStorageEnclosureUBMNumber(PCDA cda, uint32_t enclosure, uint32_t index) {
    const CDA_STORAGE_ENCLOSURE_UBM_INFO* info = ubm_block(cda, enclosure);
    if (!info) return 255;
    if (index >= info->entry_count) return 253;
    // The record can be indexed without new checks because ubm_block has just accepted the same
    // enclosure. The number is the enclosure's box, so it is the same for each index below the
    // count.
    return cda->se_record_list[enclosure].sense_bus_parameters_buffer.bPhysicalBox;
}

KV_API uint32_t OV_GetStorageEnclosureUBMManagerDeviceCode(PCDA cda, uint32_t enclosure, uint32_t index) {
    const CDA_STORAGE_ENCLOSURE_UBM_INFO* info = ubm_block(cda, enclosure);
    const UBMEntry* e = info ? ubm_entry(*info, index) : nullptr;
    return e ? e->manager_device_code : 0xFFFFFFFF;
}

KV_API uint16_t OV_GetStorageEnclosureUBMSEPNumber(PCDA cda, uint32_t enclosure, uint32_t index) {
    const CDA_STORAGE_ENCLOSURE_UBM_INFO* info = ubm_block(cda, enclosure);
    const UBMEntry* e = info ? ubm_entry(*info, index) : nullptr;
    // 0xFFFF marks a missing block or entry; other values are passed on without checking that they
    // name a SEP.
    return e ? e->sep_device_number : 0xFFFF;
}

KV_API uint32_t OV_GetStorageEnclosureUBMFlashStatus(PCDA cda, uint32_t enclosure, uint32_t index) {
    const CDA_STORAGE_ENCLOSURE_UBM_INFO* info = ubm_block(cda, enclosure);
    const UBMEntry* e = info ? ubm_entry(*info, index) : nullptr;
    // Only states 0 to 3 are passed on. A higher value and a missing entry both read as 255.
    return e && e->flash_status <= 3 ? e->flash_status : 255;
}

// ---- texts

KV_API char* OV_GetStorageEnclosureVendorID(PCDA cda, uint32_t enclosure, char* buffer, uint32_t size) {
    // The site macro is expanded in each wrapper, so reports point to the getter that was called.
    // Moving it into the shared helper would lose that.
    return enclosure_text(cda, enclosure, 0, KV_SITE, kVendorID, buffer, size);
}
KV_API char* OV_GetStorageEnclosureProductID(PCDA cda, uint32_t enclosure, char* buffer, uint32_t size) {
    return enclosure_text(cda, enclosure, 0, KV_SITE, kProductID, buffer, size);
}
KV_API char* OV_GetStorageEnclosureSerialNumber(PCDA cda, uint32_t enclosure, char* buffer, uint32_t size) {
    return enclosure_text(cda, enclosure, 0, KV_SITE, kSerialNumber, buffer, size);
}
KV_API char* OV_GetUBMBackplaneVersion(PCDA cda, uint32_t enclosure, char* buffer, uint32_t size) {
    return enclosure_text(cda, enclosure, 0, KV_SITE, kBackplaneVersion, buffer, size);
}
KV_API char* OV_GetUBMBackplaneProductString(PCDA cda, uint32_t enclosure, char* buffer, uint32_t size) {
    return enclosure_text(cda, enclosure, 0, KV_SITE, kBackplaneProductString, buffer, size);
}
KV_API char* OV_GetUBMBackplanePartNumber(PCDA cda, uint32_t enclosure, char* buffer, uint32_t size) {
    return enclosure_text(cda, enclosure, 0, KV_SITE, kBackplanePartNumber, buffer, size);
}
KV_API char* OV_GetStorageEnclosureUBMVersion(PCDA cda, uint32_t enclosure, uint32_t index, char* buffer,
                                              uint32_t size) {
    // The index selects the SEP entry; one without an entry leaves the text unwritten.
    return enclosure_text(cda, enclosure, index, KV_SITE, kEntryVersion, buffer, size);
}
KV_API char* OV_GetStorageEnclosureUBMPartNumber(PCDA cda, uint32_t enclosure, uint32_t index, char* buffer,
                                                 uint32_t size) {
    return enclosure_text(cda, enclosure, index, KV_SITE, kEntryPartNumber, buffer, size);
}
KV_API char* OV_GetStorageEnclosureUBMProductString(PCDA cda, uint32_t enclosure, uint32_t index, char* buffer,
                                                    uint32_t size) {
    return enclosure_text(cda, enclosure, index, KV_SITE, kEntryProductString, buffer, size);
}

KV_API char* OV_GetStorageEnclosureActivePathPortName(PCDA cda, uint32_t enclosure, char* buffer, uint32_t size) {
    // Without a usable buffer the caller receives the library's empty text, so the returned
    // pointer is not necessarily the one passed in.
    if (!buffer || size == 0) return kv::empty_text();
    // Reads the records as they are: loading is the caller's.
    if (!kv::cda_ok(cda) || enclosure >= kMaxStorageEnclosuresSupported || size < kPortNameMinSize) return buffer;
    const StorageEnclosureRecord& r = cda->se_record_list[enclosure];
    const Bus& bus = r.sense_bus_parameters_buffer;
    // A path number past the 8 names no path.
    if (!(r.flags & kSERecordValid) || bus.bActivePathNumber >= kv::kMaxPaths) return buffer;
    // path_text appends, so the buffer must be cleared first. This happens only after the checks,
    // and a refused call leaves the buffer's contents as they were.
    std::memset(buffer, 0, size);
    path_text(cda, bus, bus.bActivePathNumber, kPortName, buffer, size);
    return buffer;
}

KV_API char* OV_GetStorageEnclosurePathName(PCDA cda, uint32_t enclosure, uint32_t path, uint32_t selector,
                                            char* path_name_buffer, uint32_t buffer_size) {
    if (!kv::path_name_dest(KV_SITE, path_name_buffer, buffer_size)) return path_name_buffer;
    // The selector is checked before it indexes the size table, whose entry 0 is only a filler. An
    // invalid enclosure has a path count of 0, so any path number is refused here too.
    if (selector < 1 || selector >= std::size(kPathNameMinSize) || buffer_size < kPathNameMinSize[selector] ||
        path >= OV_GetStorageEnclosurePathCount(cda, enclosure))
        return path_name_buffer;
    const Bus* bus = bus_of(cda, enclosure);
    if (!bus) return path_name_buffer;
    // The path's own entries sit at its bit of the maps, not at its rank.
    const uint32_t bit = kv::path_bit(kv::path_map(*bus), path);
    // Bounds the bit before it is scaled into the name, port and box arrays.
    if (bit >= kv::kMaxPaths) return path_name_buffer;
    path_text(cda, *bus, bit, selector, path_name_buffer, buffer_size);
    return path_name_buffer;
}

// ---- expanders: the physical-drive getters, for an expander's number

KV_API char* OV_GetExpanderWWID(PCDA cda, uint16_t expander, char* buffer, uint32_t size, uint32_t as_hex) {
    // Expanders are numbered among the physical devices, so the drive getters accept their numbers
    // unchanged. That the device really is an expander is not checked here.
    return OV_GetPhysicalDriveWWID(cda, expander, buffer, size, as_hex);
}
KV_API char* OV_GetExpanderLocation(PCDA cda, uint16_t expander, uint32_t selector, char* buffer, uint32_t size) {
    return OV_GetPhysicalDriveLocation(cda, expander, selector, buffer, size);
}
KV_API char* OV_GetExpanderModel(PCDA cda, uint16_t expander, char* buffer, uint32_t size) {
    return OV_GetPhysicalDriveModel(cda, expander, buffer, size);
}
KV_API char* OV_GetExpanderFirmwareVersion(PCDA cda, uint16_t expander, char* buffer, uint32_t size) {
    return OV_GetPhysicalDriveFirmwareVersion(cda, expander, buffer, size);
}

}  // extern "C"
