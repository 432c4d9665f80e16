// Controller identity: identification texts, versions, sizes, PCIe link and
// location, the array, logical-drive and physical-drive counts and the kind of
// a physical device.
#include <cstdio>
#include <cstring>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_prop_fields.h"
#include "korvn_utils.h"

namespace {

// ---- one number of a cached controller buffer

using Source = kv::ControllerBuffer;

// An empty view is the sign that the buffer could not be loaded.
bool load(PCDA cda, Source s) { return kv::controller_buffer(cda, s).n != 0; }
// Makes the same request as load(), so callers test with load() first and then read through this
// view.
kv::Bytes bytes_of(PCDA cda, Source s) { return kv::controller_buffer(cda, s); }

// Ties a field to the buffer holding it, so that a simple numeric getter is one constant passed to
// number().
struct ControllerNumber {
    Source source;
    kv::Field field;
};

// The field, or 0 when its buffer cannot be loaded.
uint32_t number(PCDA cda, const ControllerNumber& n) {
    // The field is read only after a successful load. A result of 0 can therefore be a real zero
    // or a failure, and callers cannot tell them apart.
    return load(cda, n.source) ? static_cast<uint32_t>(kv::read_field(bytes_of(cda, n.source), n.field)) : 0;
}

constexpr ControllerNumber kMemorySize{.source = Source::kIdentify,
                                       .field = KV_FIELD_OF(IDENTIFY_CONTROLLER, wTotalAvailableMemorySize)};
constexpr ControllerNumber kPCIeWidth{.source = Source::kIdentify,
                                      .field = KV_FIELD_OF(IDENTIFY_CONTROLLER, bPCIEWidth)};

// ---- one text of a cached controller buffer

enum class Conversion : uint8_t {
    kTrimmed,    // trimmed on both sides, every character kept
    kPrintable,  // the leading printable bytes, untrimmed
    kToZero,     // up to the first zero byte
    kLetter,     // one upper-case letter
};

// Describes one text getter for text(): where the bytes are, how they are converted and what the
// destination must satisfy. For the conversions that copy bytes, dest.min_size must be greater
// than the field width, because convert() does not check the size there.
struct ControllerText {
    Source source;
    kv::Field field;
    Conversion conversion;
    kv::TextDest dest;
};

// Apart from the trimmed case, no terminating zero is written here, so the buffer must already be
// zeroed when this is called.
void convert(const uint8_t* from, uint32_t width, Conversion c, char* buffer, uint32_t size) {
    switch (c) {
    case Conversion::kTrimmed:
        __OV_ConvertCharBufferToString(from, width, buffer, size, true, true, true, true, 0);
        return;
    case Conversion::kPrintable:
    case Conversion::kToZero:
        // The destination exceeds the width, so the text stays terminated.
        for (uint32_t i = 0; i < width; ++i) {
            const uint8_t ch = from[i];
            // The printable test also stops at a zero byte, since 0 is below 0x20. For the bytes
            // 'A', 'B', 0x01, 'C', kPrintable yields "AB", while kToZero copies all four.
            if (c == Conversion::kPrintable ? (ch < 0x20 || ch > 0x7E) : ch == 0) break;
            buffer[i] = static_cast<char>(ch);
        }
        return;
    case Conversion::kLetter:
        // Any other byte leaves the buffer as it was, so the caller sees an empty text instead of
        // a wrong letter.
        if (from[0] >= 'A' && from[0] <= 'Z') buffer[0] = static_cast<char>(from[0]);
        return;
    }
}

// The destination is dealt with before the gate and the load are looked at, so a closed gate and a
// failed load end alike, with no text converted. The caller's pointer is returned in every case.
char* text(PCDA cda, kv::Site at, const ControllerText& t, char* buffer, uint32_t size, bool gate = true) {
    if (!kv::controller_dest(at, t.dest, buffer, size) || !gate || !load(cda, t.source)) return buffer;
    // The field is cut out of the loaded view, and a cut without data skips the conversion. The
    // length passed on is that of the cut, not the one in the field description.
    const kv::Bytes b = bytes_of(cda, t.source).sub(t.field.offset, t.field.width);
    if (b.p) convert(b.p, b.n, t.conversion, buffer, size);
    return buffer;
}

// Builds the description from the member name, so the field, the minimum size and the assertion
// text cannot drift apart. An 8-byte member gets a minimum size of 9, which leaves one byte for
// the terminating zero.
#define KV_ID_TEXT(member, conv, null_name, what)                                                                     \
    ControllerText {                                                                                                  \
        .source = Source::kIdentify, .field = KV_FIELD_OF(IDENTIFY_CONTROLLER, member), .conversion = conv, .dest = { \
            .null_expr = null_name " != NULL",                                                                        \
            .null_msg = "Destination for ctrl " what " NULL",                                                         \
            .small_expr = "buffer_size > sizeof(cda->identify_controller_buffer." #member ")",                        \
            .small_msg = "Destination for ctrl " what " not large enough",                                            \
            .min_size = sizeof(IDENTIFY_CONTROLLER::member) + 1                                                       \
        }                                                                                                             \
    }

const ControllerText kVendorID = KV_ID_TEXT(sVendorID, Conversion::kTrimmed, "vendor_id_buffer", "vendor ID");
const ControllerText kProductID = KV_ID_TEXT(sProductID, Conversion::kTrimmed, "product_id_buffer", "product ID");
const ControllerText kFamilyID = KV_ID_TEXT(sFamilyID, Conversion::kTrimmed, "family_id_buffer", "family ID");
// Stops at the first zero byte only, so spaces and unprintable bytes before it are kept.
const ControllerText kTimeStamp =
    KV_ID_TEXT(sFirmwareCompileTimeStamp, Conversion::kToZero, "timestamp_buffer", "fw timestamp");
// Written out in full because KV_ID_TEXT is bound to the identify buffer, while this text comes
// from the subsystem parameters. Leading and trailing spaces are kept.
const ControllerText kSerialNumber{
    .source = Source::kSubsystemParameters,
    .field = KV_FIELD_OF(SUBSYSTEM_PARAMETERS, sControllerSerialNumber),
    .conversion = Conversion::kPrintable,
    .dest = {.null_expr = "serial_number_buffer != NULL",
             .null_msg = "Destination for ctrl s/n NULL",
             .small_expr = "buffer_size > sizeof(cda->sense_subsystem_parameters_buffer.sControllerSerialNumber)",
             .small_msg = "Destination for ctrl s/n not large enough",
             .min_size = sizeof(SUBSYSTEM_PARAMETERS::sControllerSerialNumber) + 1}};
// The minimum of 2 is one letter and its terminating zero.
const ControllerText kHardwareRevision{.source = Source::kIdentify,
                                       .field = KV_FIELD_OF(IDENTIFY_CONTROLLER, cMarketingRevision),
                                       .conversion = Conversion::kLetter,
                                       .dest = {.null_expr = "hardware_revision_buffer != NULL",
                                                .null_msg = "Destination for ctrl hw rev NULL",
                                                .small_expr = "buffer_size > 1",
                                                .small_msg = "Destination for ctrl hw rev not large enough",
                                                .min_size = 2}};
#undef KV_ID_TEXT

// The number is a single byte, so three digits and a terminating zero are enough.
constexpr kv::TextDest kMinorRevisionDest{
    .null_expr = "hw_minor_rev_buffer != NULL",
    .null_msg = "Destination for ctrl hw minor rev NULL",
    .small_expr = "hw_minor_rev_buffer_size >= kMinGetControllerHardwareMinorRevisionBufferLength",
    .small_msg = "Destination for ctrl hw minor rev not large enough",
    .min_size = 4};
// Eight bytes hold the seven letters of "UNKNOWN" and the zero, so the fallback text fits in any
// accepted buffer.
constexpr kv::TextDest kSlotDest{.null_expr = "slot_number_buffer != NULL",
                                 .null_msg = "Destination for ctrl slot number NULL",
                                 .small_expr = "buffer_size >= sizeof(\"UNKNOWN\")",
                                 .small_msg = "Destination for ctrl slot number not large enough",
                                 .min_size = 8};
// Seventeen bytes hold 16 characters. A location such as 65535:255:31.7 takes 14 and fits.
constexpr kv::TextDest kPCILocationDest{.null_expr = "location_buffer != NULL",
                                        .null_msg = "Destination for PCI location NULL",
                                        .small_expr = "buffer_size > 16",
                                        .small_msg = "Destination for ctrl PCI location not large enough",
                                        .min_size = 17};
constexpr kv::TextDest kAdapterTypeDest{.null_expr = "adapter_type_buffer != NULL",
                                        .null_msg = "Destination for ctrl adapter type NULL",
                                        .small_expr = "buffer_size > 0",
                                        .small_msg = "Empty buffer for adapter type",
                                        .min_size = 1};

constexpr char kUnknown[] = "UNKNOWN";

// Firmware versions: the long fields when the controller fills them.
bool long_firmware_fields(const IDENTIFY_CONTROLLER& id) {
    // Both conditions are required, and the flag is looked at only once the gate has accepted the
    // structure. The build number and the pending version both depend on this answer.
    constexpr uint32_t kLongFirmwareVersionFields = 1u << 29;
    return kv::identify_gate(id, 286) && (id.dwExtraControllerFlags & kLongFirmwareVersionFields);
}

// ---- counts

uint16_t counter(PCDA cda, kv::ArrayCounter c) {
    // A failed load gives 0, the same as a counter that really is zero.
    if (!kv::cda_ok(cda) || !OV_RequestArrayConfigurationInformation(cda)) return 0;
    return cda->array_summary_counters[c];
}

// Usage mask bits and the usage bytes each one counts.
bool usage_matches(uint8_t usage, uint8_t mask) {
    // The full mask returns before any usage is compared, so it also accepts drives whose usage
    // belongs to none of the five bits. The total can therefore be larger than the sum of the
    // separate counts.
    constexpr uint8_t kEveryDrive = 255;
    if (mask == kEveryDrive) return true;
    using namespace kv;
    // Bits can be combined: a mask of 10 (2 and 8) accepts data and replaced drives together with
    // the three kinds of spare.
    return ((mask & 0x01) && (usage == kUsageAvailable || usage == kUsageWillBeHBA)) ||
           ((mask & 0x02) && (usage == kUsageData || usage == kUsageReplaced)) ||
           ((mask & 0x04) && usage == kUsageLUCacheData) ||
           ((mask & 0x08) &&
            (usage == kUsageAutoReplaceSpare || usage == kUsageDedicatedSpare || usage == kUsageActiveSpare)) ||
           ((mask & 0x10) && usage == kUsageHBA);
}

// How many numbers a walk returns from its start (each walk visits a number once).
template <class Next>
uint16_t walk_count(Next next) {
    // The count is kept in 32 bits and stops at 0xFFFF, so the cast on return cannot wrap to a
    // small number.
    uint32_t n = 0;
    // kWalkEnd is both the value that starts a walk and the one that ends it. A walk over 3 and 7
    // runs next(end) = 3, next(3) = 7, next(7) = end, and n is 2.
    for (uint16_t at = next(kv::kWalkEnd); at != kv::kWalkEnd && n < 0xFFFF; at = next(at)) ++n;
    return static_cast<uint16_t>(n);
}

}  // namespace

extern "C" {

KV_API uint32_t OV_GetControllerMemorySizeMB(PCDA cda) { return number(cda, kMemorySize); }
KV_API uint32_t OV_GetPCIeWidth(PCDA cda) { return number(cda, kPCIeWidth); }

// The size is derived from the feature version and not read from a size field.
KV_API uint32_t OV_GetControllerFlashSizeMB(PCDA cda) {
    if (!load(cda, Source::kIdentify)) return 0;
    const uint8_t family = cda->controller_firmware_feature_version;
    // Versions 7 and up give 32, 4 to 6 give 16 and lower ones 0.
    return family >= 7 ? 32 : family >= 4 ? 16 : 0;
}

KV_API uint32_t OV_GetPCIeNegotiatedSpeed(PCDA cda) {
    constexpr uint32_t kLaneMBps[] = {250, 500, 985, 1969};  // generations 1 to 4
    if (!load(cda, Source::kIdentify)) return 0;
    const uint8_t generation = cda->identify_controller_buffer.bPCIEGeneration;
    // Guards the table index below: generation 0 would index before the table and 5 past its end.
    if (generation < 1 || generation > 4) return 0;
    // The figure covers the whole link, not one lane: generation 3 with a width of 8 gives 985 * 8
    // = 7880.
    return kLaneMBps[generation - 1] * cda->identify_controller_buffer.bPCIEWidth;
}

KV_API uint32_t OV_GetControllerFirmwareBuildNumber(PCDA cda) {
    // A controller that uses the long firmware fields reports 0 here, just as a failed load does.
    if (!load(cda, Source::kIdentify) || long_firmware_fields(cda->identify_controller_buffer)) return 0;
    return cda->identify_controller_buffer.wFirmwareBuildNumber;
}

KV_API uint16_t OV_GetControllerDataArrayCount(PCDA cda) { return counter(cda, kv::kCounterDataArrays); }
KV_API uint16_t OV_GetControllerCacheArrayCount(PCDA cda) { return counter(cda, kv::kCounterLUCacheArrays); }
KV_API uint16_t OV_GetControllerOfflineArrayCount(PCDA cda) { return counter(cda, kv::kCounterBackupArrays); }
KV_API uint16_t OV_GetControllerTotalArrayCount(PCDA cda) {
    // The sum is formed as an int and then cut to 16 bits. A failed load contributes 0 for each of
    // the three counters.
    return static_cast<uint16_t>(OV_GetControllerDataArrayCount(cda) + OV_GetControllerCacheArrayCount(cda) +
                                 OV_GetControllerOfflineArrayCount(cda));
}

KV_API uint32_t OV_GetControllerLogicalDriveCounts(PCDA cda) {
    // Two 12-bit counts share the word, data drives in bits 0-11 and cache drives in bits 12-23.
    // Five data and two cache drives give 0x2005. The masks keep a count above 4095 from spilling
    // into its neighbour.
    return (counter(cda, kv::kCounterDataLogicalDrives) & 0xFFFu) |
           (static_cast<uint32_t>(counter(cda, kv::kCounterLUCacheLogicalDrives) & 0xFFFu) << 12);
}

// Counts by walking the arrays that match the mask, unlike the getters above, which read the
// summary counters.
KV_API uint16_t OV_GetControllerArrayCount(PCDA cda, uint8_t type_mask) {
    if (!kv::cda_ok(cda)) return 0;
    return walk_count([&](uint16_t p) { return OV_EnumerateArrays(cda, type_mask, p); });
}

KV_API uint16_t OV_GetControllerPhysicalDriveCount(PCDA cda, uint8_t usage_mask) {
    if (!kv::cda_ok(cda)) return 0;
    // Wraps the drive walk in a filtered one: each step goes on from the last drive returned to
    // the next whose usage matches, so walk_count sees matching drives only.
    return walk_count([&](uint16_t p) {
        uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, p);
        // The end test must come first, because kWalkEnd is not a drive number and must not index
        // the record list.
        while (pd != kv::kWalkEnd && !usage_matches(cda->pd_record_list[pd].usage, usage_mask))
            pd = OV_EnumerateControllerPhysicalDrives(cda, pd);
        return pd;
    });
}

// Mask 1 covers the available drives and also those marked as about to become HBA drives.
KV_API uint16_t OV_GetControllerUnassignedPhysicalDriveCount(PCDA cda) {
    return OV_GetControllerPhysicalDriveCount(cda, 1);
}
KV_API uint16_t OV_GetControllerDataPhysicalDriveCount(PCDA cda) { return OV_GetControllerPhysicalDriveCount(cda, 2); }
KV_API uint16_t OV_GetControllerCachePhysicalDriveCount(PCDA cda) { return OV_GetControllerPhysicalDriveCount(cda, 4); }
KV_API uint16_t OV_GetControllerSparePhysicalDriveCount(PCDA cda) { return OV_GetControllerPhysicalDriveCount(cda, 8); }
KV_API uint16_t OV_GetControllerHBAPhysicalDriveCount(PCDA cda) { return OV_GetControllerPhysicalDriveCount(cda, 16); }
// Mask 255 takes each drive the walk visits, whatever its usage.
KV_API uint16_t OV_GetControllerTotalPhysicalDriveCount(PCDA cda) {
    return OV_GetControllerPhysicalDriveCount(cda, 255);
}

KV_API uint16_t OV_GetControllerPhysicalDeviceCount(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    const uint16_t devices = walk_count([&](uint16_t p) { return OV_EnumerateControllerPhysicalDevices(cda, p); });
    // The drive count and the non-disk device count come from two separate walks and are added,
    // then cut to 16 bits.
    return static_cast<uint16_t>(OV_GetControllerTotalPhysicalDriveCount(cda) + devices);
}

// Maps the raw device type to the library's own small codes. The result 255 stands for a bad
// argument, a failed request or a type not listed below.
KV_API uint32_t OV_PhysicalDeviceType(PCDA cda, uint16_t pd) {
    constexpr uint32_t kUnknownType = 255;
    // The number is checked before the request and before it indexes the record list.
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd))
        return kUnknownType;
    switch (cda->pd_record_list[pd].identify_physical_drive_buffer.bDeviceType) {
    case 1:
    case 2:
    case 9:
        return 0;  // drive
    case 5:
        return 1;  // expander
    case 6:
        return 2;  // SEP
    case 7:
        return 3;  // controller
    case 8:
        return 4;  // SMP target
    // A raw 255 is a known state and becomes 5; it must not be confused with the returned 255,
    // which means unknown.
    case 255:
        return 5;  // not connected
    default:
        return kUnknownType;
    }
}

KV_API char* OV_GetControllerVendorID(PCDA cda, char* buffer, uint32_t size) {
    return text(cda, KV_SITE, kVendorID, buffer, size);
}
KV_API char* OV_GetControllerProductID(PCDA cda, char* buffer, uint32_t size) {
    return text(cda, KV_SITE, kProductID, buffer, size);
}
KV_API char* OV_GetControllerFamilyID(PCDA cda, char* buffer, uint32_t size) {
    // The gate is worked out before text() runs, so cda is checked here ahead of the support
    // query. Only an answer of exactly 1 opens it.
    return text(cda, KV_SITE, kFamilyID, buffer, size, kv::cda_ok(cda) && OV_ControllerSupportsFamilyID(cda) == 1);
}
KV_API char* OV_GetControllerSerialNumber(PCDA cda, char* buffer, uint32_t size) {
    return text(cda, KV_SITE, kSerialNumber, buffer, size);
}
KV_API char* OV_GetControllerFirmwareCompileTimeStamp(PCDA cda, char* buffer, uint32_t size) {
    return text(cda, KV_SITE, kTimeStamp, buffer, size);
}
KV_API char* OV_GetControllerHardwareRevision(PCDA cda, char* buffer, uint32_t size) {
    return text(cda, KV_SITE, kHardwareRevision, buffer, size);
}

// Does not go through text(), because which field is used, and so how large the buffer must be, is
// known only after the identify data is loaded.
KV_API char* OV_GetControllerPendingFirmwareVersion(PCDA cda, char* firmware_version_buffer, uint32_t buffer_size) {
    KV_ASSERT_TEXT(firmware_version_buffer != nullptr, "firmware_version_buffer != NULL",
                   "Destination for pending ctrl fw version NULL");
    if (!firmware_version_buffer || buffer_size == 0) return firmware_version_buffer;
    // Cleared before the load, so a failed load or a buffer found too small further down returns
    // an empty string.
    std::memset(firmware_version_buffer, 0, buffer_size);
    if (!load(cda, Source::kIdentify)) return firmware_version_buffer;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    const bool long_form = long_firmware_fields(id);
    // The length on the next line must follow the same choice as the field, or the conversion
    // would read with the wrong width.
    const uint8_t* field = long_form ? id.sPendingFirmwareVersion : id.sShortROMFirmwareRev;
    const uint32_t firmware_str_len = long_form ? sizeof id.sPendingFirmwareVersion : sizeof id.sShortROMFirmwareRev;
    KV_ASSERT(buffer_size > firmware_str_len, "Destination for ctrl fw (%u) version not large enough (%u)", buffer_size,
              firmware_str_len);
    // A buffer exactly as long as the field is refused too, since the terminating zero needs one
    // more byte.
    if (buffer_size <= firmware_str_len) return firmware_version_buffer;
    return __OV_ConvertCharBufferToString(field, firmware_str_len, firmware_version_buffer, buffer_size, true, true,
                                          true, true, 0);
}

KV_API char* OV_GetControllerHardwareMinorRevision(PCDA cda, char* buffer, uint32_t size) {
    KV_ASSERT_ROW(KV_SITE, buffer != nullptr, kMinorRevisionDest.null_expr, kMinorRevisionDest.null_msg);
    KV_ASSERT_ROW(KV_SITE, size >= kMinorRevisionDest.min_size, kMinorRevisionDest.small_expr,
                  kMinorRevisionDest.small_msg);
    // Without minor revisions the caller's buffer is not touched at all.
    if (!buffer || size == 0 || !kv::cda_ok(cda) || !OV_ControllerSupportsHardwareMinorRevision(cda)) return buffer;
    // From here on the controller has minor revisions, so a short buffer or a failed load gives an
    // empty string and not the caller's old contents.
    std::memset(buffer, 0, size);
    // OV_ultoa is not told the buffer size, so this size check is what keeps the digits within the
    // buffer.
    if (size >= kMinorRevisionDest.min_size && load(cda, Source::kIdentify))
        OV_ultoa(cda->identify_controller_buffer.bMarketingRevisionMinor, buffer);  // at most "255"
    return buffer;
}

// Tries three sources in order: the slot in the identify data, the slot the platform reports, and
// finally the text "UNKNOWN".
KV_API char* OV_GetControllerSlotNumber(PCDA cda, char* buffer, uint32_t size) {
    if (!kv::controller_dest(KV_SITE, kSlotDest, buffer, size)) return buffer;
    char digits[24] = {};
    if (load(cda, Source::kIdentify)) {
        const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
        constexpr uint32_t kExtendedSlotLength = 453, kSoftwareRAIDSlot = 31;
        // The extended slot is read only when the structure's own length says it reaches past that
        // field; otherwise the one-byte slot is used.
        const bool extended = id.dwFixedStructureLength > kExtendedSlotLength;
        const uint32_t slot = extended ? id.wExtendedPCISlot : id.bPCISlot;
        // All ones in the chosen field means no slot. The value 255 is therefore "none" in the
        // short field but an ordinary slot number in the extended one.
        const uint32_t none = extended ? 0xFFFF : 0xFF;
        // Slot 31 is special only together with software RAID; on any other controller it is
        // printed as "31".
        if (slot == kSoftwareRAIDSlot && OV_ControllerIsSoftwareRAID(cda)) {
            kv::put_whole(buffer, size, "0b");
            return buffer;
        }
        if (slot != none) {
            kv::put_whole(buffer, size, OV_ultoa(slot, digits));
            return buffer;
        }
    }
    // A failed load also leads here, so cda must be checked before it is used to reach the
    // platform. In this case not even "UNKNOWN" is written.
    if (!kv::cda_ok(cda)) return buffer;
    // No slot of its own: the slot the platform reports for the descriptor.
    constexpr uint8_t kSlotKind = 0x42, kSlotNumber = 0x43, kFound = 0;
    // Both results start at zero, so a property shorter than its variable leaves the remaining
    // bytes zero.
    uint8_t kind[4] = {};
    uint32_t slot = 0;
    // The conditions run in order: the slot number is fetched only after the kind begins with 'M'
    // or 'S' and the property has a nonzero size. If one fails, "UNKNOWN" is used.
    if (SC_GetDeviceSystemProperty(kv::controller_of(cda), kSlotKind, kind, sizeof kind) == kFound &&
        (kind[0] == 'M' || kind[0] == 'S') && SC_GetDeviceSystemPropertySize(kv::controller_of(cda), kSlotNumber) &&
        SC_GetDeviceSystemProperty(kv::controller_of(cda), kSlotNumber, &slot, sizeof slot) == kFound) {
        // A number too long for the buffer is left out rather than cut.
        kv::put_whole(buffer, size, OV_ultoa(slot, digits));
        return buffer;
    }
    kv::put_whole(buffer, size, kUnknown);
    return buffer;
}

KV_API char* OV_GetControllerPCILocation(PCDA cda, char* buffer, uint32_t size) {
    if (!kv::controller_dest(KV_SITE, kPCILocationDest, buffer, size) || !kv::cda_ok(cda)) return buffer;
    constexpr uint8_t kPCILocation = 0x41, kFound = 0;
    uint8_t at[8] = {};
    if (SC_GetDeviceSystemProperty(kv::controller_of(cda), kPCILocation, at, sizeof at) != kFound) {
        kv::put_whole(buffer, size, kUnknown);
        return buffer;
    }
    // The longest location (65535:255:255.255) needs 18 bytes: one that does
    // not fit is left out rather than cut.
    char location[32];
    // The bytes arrive in reverse order of the text, and the first number is two bytes with the
    // low one first. The bytes 1, 0, 59, 0, 0 print as "0:59:0.1".
    std::snprintf(location, sizeof location, "%u:%u:%u.%u", static_cast<unsigned>(at[3] | (at[4] << 8)),
                  static_cast<unsigned>(at[2]), static_cast<unsigned>(at[1]), static_cast<unsigned>(at[0]));
    kv::put_whole(buffer, size, location);
    return buffer;
}

KV_API uint32_t OV_GetControllerAdapterType(PCDA cda, char* buffer, uint32_t size) {
    constexpr uint32_t kOtherAdapter = 3;
    // An unusable destination gives the same code as an unrecognised product.
    if (!kv::controller_dest(KV_SITE, kAdapterTypeDest, buffer, size)) return kOtherAdapter;
    // The caller's buffer doubles as the work area and holds the product ID afterwards. That text
    // is trimmed, so leading spaces do not hide the letter tested below, and an empty one falls to
    // the default case.
    OV_GetControllerProductID(cda, buffer, size);
    switch (buffer[0]) {
    case 'P':
        return 0;
    case 'H':
        return 1;
    case 'B':
        return 2;
    default:
        return kOtherAdapter;
    }
}

}  // extern "C"
