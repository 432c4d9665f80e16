// Physical-drive identity: the basic information bit set and the per-phy
// connected device types and link rates.
#include "korvn_cda.h"
#include "korvn_physicaldrive.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Values of bDeviceType in the identify record. A type not listed here sets no interface bit in
// the basic information.
enum : uint8_t {
    kDeviceTypeSATA = 1,
    kDeviceTypeSAS = 2,
    kDeviceTypeNVMe = 9,
    kDeviceTypeOtherDrive = 10,
};

// A bit of wExtraDeviceFlags that counts only together with a dwRPM of 1; the two mark a
// solid-state drive that is not NVMe.
constexpr uint16_t kExtraSolidStateRPM = 1u << 5;

// Asks the link-rate call for any phy instead of one by index. It is tested before the range
// check, which it would normally fail.
constexpr uint16_t kAnyPhyNumber = 0xFFFE;
// Both ends are included. Codes outside 8 to 12 are not taken as a link rate in the search below.
constexpr uint8_t kFirstRateCode = 8, kLastRateCode = 12;

// The phys a record can describe: wPHYCount, held to the 256 per-phy entries.
uint32_t held_phys(const CDA_IDENTIFY_PHYSICAL_DRIVE& id) {
    // A count of 300 is cut to 256, so loops and indexes bounded by this stay inside the per-phy
    // arrays.
    return kv::min_of<uint32_t>(id.wPHYCount, sizeof id.bPHYConnectedDeviceType);
}

// The code of the first phy whose code is a link rate, else the last phy's.
uint8_t any_phy_rate(const uint8_t* per_phy, uint32_t count) {
    // Codes 0, 10, 11 give 10. Codes 0, 3 hold no rate and give 3, the last one. With no phys the
    // answer is 0.
    for (uint32_t p = 0; p < count; ++p)
        if (per_phy[p] >= kFirstRateCode && per_phy[p] <= kLastRateCode) return per_phy[p];
    return count ? per_phy[count - 1] : 0;
}

}  // namespace

extern "C" {

// Builds the bit set from the identify record and the drive record's own flags. A result of 0 can
// mean either that the data could not be read or that no bit applies, so callers cannot tell the
// two apart.
KV_API uint32_t OV_GetPhysicalDriveBasicInfo(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestArrayConfigurationInformation(cda) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    const PhysicalDriveRecord& r = cda->pd_record_list[pd];
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = r.identify_physical_drive_buffer;

    uint32_t info = 0;
    switch (id.bDeviceType) {
    case kDeviceTypeSAS:
        info |= kv::kPDBasicSAS;
        break;
    case kDeviceTypeSATA:
        info |= kv::kPDBasicSATA;
        break;
    case kDeviceTypeNVMe:
        info |= kv::kPDBasicNVMe;
        break;
    case kDeviceTypeOtherDrive:
        info |= kv::kPDBasicOtherInterface;
        break;
    default:
        break;
    }
    const bool present = r.flags & kPDRecordPresent;
    // Solid state is settled first because rotating is defined against it. A dwRPM of 1 without
    // the extra flag counts as rotating, as does a present drive with a dwRPM of 0; an absent
    // drive with 0 is neither.
    const bool solid =
        id.bDeviceType == kDeviceTypeNVMe || (id.dwRPM == 1 && (id.wExtraDeviceFlags & kExtraSolidStateRPM));
    const bool rotating = !solid && (id.dwRPM != 0 || present);
    if (solid) info |= kv::kPDBasicSolidState;
    if (rotating) {
        info |= kv::kPDBasicRotating;
        // Shingled-recording kinds: only the first that applies.
        if (id.dwMiscDriveFlags & (1u << 11))
            info |= kv::kPDBasicHostAwareShingled;
        else if (id.dwMiscDriveFlags & (1u << 12))
            info |= kv::kPDBasicHostManagedShingled;
        else if (id.dwMiscDriveFlags & (1u << 13))
            info |= kv::kPDBasicDriveManagedShingled;
    }
    // A present drive always passes the first test, because rotating falls back to present
    // whenever the drive is not solid state.
    if ((solid || rotating) && present) info |= kv::kPDBasicPresent;
    if (r.flags & kPDRecordBootConnector) info |= kv::kPDBasicBootConnector;
    if (r.flags & kPDRecordInEnclosureMap) info |= kv::kPDBasicInEnclosureMap;
    // Counts of 0 and 1 both mean a single LUN.
    if (id.bMultiLUNDeviceLUNCount > 1) info |= kv::kPDBasicMultiLUN;
    return info;
}

// Returns a type from 0 to 9, or 255 for a phy without a known device, an unreadable drive or a
// phy number out of range.
KV_API uint32_t _OV_GetPhysicalDevicePhyConnectedDeviceType(PCDA cda, uint16_t pd, uint16_t phy_number) {
    if (!kv::cda_ok(cda)) return 255;
    constexpr uint32_t kNoDevice = 255, kDeviceTypes = 10;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return kNoDevice;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    const uint32_t phy_count = id.wPHYCount;
    KV_ASSERT(phy_number < phy_count, "Invalid phy number parameter");
    // A count above the 256 entries the record holds names no further phy.
    if (phy_number >= held_phys(id)) return kNoDevice;
    const uint8_t type = id.bPHYConnectedDeviceType[phy_number];
    // kDeviceTypes is an exclusive bound, so a stored 10 or more is reported as 255 too.
    return type < kDeviceTypes ? type : kNoDevice;
}

// Packs three rate codes and an encoding into one word: negotiated physical in byte 0, negotiated
// logical in byte 1, maximum in byte 2 and the encoding from bit 28. Codes 10, 10 and 11 on a SAS
// drive give 0x100B0A0A.
KV_API uint32_t OV_GetPhysicalDevicePhyLinkRate(PCDA cda, uint16_t pd, uint16_t phy_number) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    // Tells the caller how to read the rate codes: 2 for an NVMe drive, 1 for any other.
    const uint32_t encoding = (OV_GetPhysicalDriveBasicInfo(cda, pd) & kv::kPDBasicNVMe) ? 2 : 1;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    const uint32_t phy_count = id.wPHYCount;
    const uint32_t held = held_phys(id);
    uint8_t physical = 0, logical = 0, highest = 0;
    // The three arrays are searched separately, so the rates returned may belong to different
    // phys.
    if (phy_number == kAnyPhyNumber) {
        physical = any_phy_rate(id.bNegotiatedPhysicalLinkRate, held);
        logical = any_phy_rate(id.bNegotiatedLogicalLinkRate, held);
        highest = any_phy_rate(id.bMaxLinkRate, held);
    } else if (phy_number < held) {
        physical = id.bNegotiatedPhysicalLinkRate[phy_number];
        logical = id.bNegotiatedLogicalLinkRate[phy_number];
        highest = id.bMaxLinkRate[phy_number];
    } else {
        // The rates stay 0 for a phy out of range, but the encoding is still returned: a SAS drive
        // gives 0x10000000, not 0.
        KV_ASSERT(phy_number == kAnyPhyNumber || phy_number < phy_count, "Invalid phy number parameter");
        KV_ASSERT(phy_number == kAnyPhyNumber || phy_number < phy_count, "Invalid phy number param");
    }
    return physical | (static_cast<uint32_t>(logical) << 8) | (static_cast<uint32_t>(highest) << 16) | (encoding << 28);
}

}  // extern "C"

// ---- Erase information of a drive.
namespace {

constexpr uint16_t kExtraEraseOperation = 1u << 4;  // wExtraDeviceFlags: the drive has an erase operation

// The controller's erase word as the library reports it.
uint64_t __OV_DecodeEraseStatus(uint16_t w) {
    // The word carries the state in its low bits, the method in bits 3 and 4, the type in bits 5
    // to 7 and a 7-bit percentage higher up.
    const uint32_t state = w & kEraseWordStateMask;
    const uint32_t method = (w >> 3) & 0x3;
    const uint32_t type = (w >> 5) & 0x7;
    // Erase kind by erase type: the two sanitize types add their method.
    constexpr uint32_t kKind[] = {8, 1, 2, 3, 4, 4, 0, 0};
    uint32_t kind = kKind[type];
    // Types 4 and 5 both start from kind 4, so method 2 makes 6 and the range is 4 to 7. The other
    // types ignore the method.
    if (type == 4 || type == 5) kind += method;
    // A state of 6 or more is reported as 0, which keeps the result's state within bits 0 to 2.
    uint64_t info = state < 6 ? state : 0;
    // Types 4 and 5 produce the same kinds, so this bit is what tells them apart in the result.
    if (type == 5) info |= 1u << 4;
    info |= kind << 8;
    // Percentage in bits 16 to 22, above the kind, which is at most 8 and so fits in bits 8 to 11.
    info |= static_cast<uint64_t>((w >> kEraseWordPercentShift) & 0x7F) << 16;
    return info;
}

}  // namespace

extern "C" {

// Records the change on the cda and sends no request of its own.
KV_API void OV_RefreshDriveEraseInfo(PCDA cda) {
    if (!kv::cda_ok(cda)) return;
    kv::cda_note_change(cda, kv::CDAChange::kDriveEraseInfoRefreshed);
}

// Decodes the word kept in the cda, unlike the live progress call, which fetches the status
// itself. A result of 0 covers an unreadable drive and one without the erase operation.
KV_API uint64_t OV_GetPhysicalDriveEraseInfo(PCDA cda, uint16_t pd) {
    // The bound on pd also protects the index into erase_status at the end.
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported) return 0;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    if (!(cda->pd_record_list[pd].identify_physical_drive_buffer.wExtraDeviceFlags & kExtraEraseOperation)) return 0;
    if (!OV_RequestEraseStatusBuffer(cda)) return 0;
    return __OV_DecodeEraseStatus(cda->erase_status[pd]);
}

}  // extern "C"

// ---- identity, sizes, flags, texts, location, temperatures, wear and erase

#include <cstdio>

#include "korvn_array.h"
#include "korvn_utils.h"

namespace {

using ID = CDA_IDENTIFY_PHYSICAL_DRIVE;

// One number of the drive's identify record and the answer when it cannot be read.
struct DriveNumber {
    kv::Field field;
    // Returned in place of the field's value, so each number can pick its own answer for an
    // unreadable drive.
    uint32_t failure;
};

uint32_t drive_number(PCDA cda, uint16_t pd, const DriveNumber& n) {
    const ID* id = kv::drive_identify(cda, pd);
    return id ? static_cast<uint32_t>(kv::read_field(kv::view(*id), n.field)) : n.failure;
}

constexpr DriveNumber kCurrentTemperature{.field = KV_FIELD_OF(ID, bCurrentTemperature), .failure = 0};
constexpr DriveNumber kMaximumTemperature{.field = KV_FIELD_OF(ID, bMaximumTemperature), .failure = 0};
// Unlike its neighbours this one fails with 255, so an unreadable threshold is not taken for a
// threshold of 0.
constexpr DriveNumber kTemperatureThreshold{.field = KV_FIELD_OF(ID, bTemperatureThreshold), .failure = 255};
constexpr DriveNumber kPHYCount{.field = KV_FIELD_OF(ID, wPHYCount), .failure = 0};

// Flags list: runs of flags, each taken from consecutive bits of one field
// (or, with `any`, from the whole field being non-zero).
struct FlagRun {
    // A run maps flag first_flag + i to bit first_bit + i: the run starting at flag 6 with bit 3
    // and a count of 5 covers flags 6 to 10 from bits 3 to 7.
    uint8_t first_flag;
    kv::Field field;
    uint8_t first_bit;
    uint8_t count;
    // Takes the flag from the whole field, so first_bit has no effect. Both runs that use it have
    // a count of 1.
    bool any;
};
// The runs cover flags 0 to 55 without gap or overlap, and the numbers are what callers pass to
// OV_IsPhysicalDriveFlagSet. They do not follow bit order everywhere: flags 4 and 5 come from bits
// 2 and 1. Some bits, such as 11 and 13 of wExtraDeviceFlags, have no flag.
constexpr FlagRun kFlagRuns[] = {
    {.first_flag = 0, .field = KV_FIELD_OF(ID, bDriveStamped), .first_bit = 0, .count = 1, .any = true},
    {.first_flag = 1, .field = KV_FIELD_OF(ID, bDeviceFlags), .first_bit = 0, .count = 2, .any = false},
    {.first_flag = 3, .field = KV_FIELD_OF(ID, bMoreDeviceFlags), .first_bit = 0, .count = 1, .any = false},
    {.first_flag = 4, .field = KV_FIELD_OF(ID, bMoreDeviceFlags), .first_bit = 2, .count = 1, .any = false},
    {.first_flag = 5, .field = KV_FIELD_OF(ID, bMoreDeviceFlags), .first_bit = 1, .count = 1, .any = false},
    {.first_flag = 6, .field = KV_FIELD_OF(ID, bMoreDeviceFlags), .first_bit = 3, .count = 5, .any = false},
    {.first_flag = 11, .field = KV_FIELD_OF(ID, bYetMoreDeviceFlags), .first_bit = 5, .count = 3, .any = false},
    {.first_flag = 14, .field = KV_FIELD_OF(ID, bEvenMoreDeviceFlags), .first_bit = 3, .count = 1, .any = false},
    {.first_flag = 15, .field = KV_FIELD_OF(ID, bEvenMoreDeviceFlags), .first_bit = 5, .count = 3, .any = false},
    {.first_flag = 18, .field = KV_FIELD_OF(ID, bTRQSupport), .first_bit = 0, .count = 1, .any = true},
    {.first_flag = 19, .field = KV_FIELD_OF(ID, wExtraDeviceFlags), .first_bit = 0, .count = 11, .any = false},
    {.first_flag = 30, .field = KV_FIELD_OF(ID, wExtraDeviceFlags), .first_bit = 12, .count = 1, .any = false},
    {.first_flag = 31, .field = KV_FIELD_OF(ID, wExtraDeviceFlags), .first_bit = 14, .count = 2, .any = false},
    {.first_flag = 33, .field = KV_FIELD_OF(ID, bSanitizeEraseSupport), .first_bit = 0, .count = 3, .any = false},
    {.first_flag = 36, .field = KV_FIELD_OF(ID, bSanitizeEraseSupport), .first_bit = 4, .count = 4, .any = false},
    {.first_flag = 40, .field = KV_FIELD_OF(ID, dwMiscDriveFlags), .first_bit = 0, .count = 16, .any = false},
};
// Eight bytes have room for 64 flags, but 56 are defined; the last, 55, is bit 7 of byte 6. A new
// run must raise kFlagCount, or the reader will refuse its flags.
constexpr uint32_t kFlagsListSize = 8, kFlagCount = 56;

// ---- texts of the identify record

#define KV_PD_SIZE_EXPR(field) \
    "buffer_size > sizeof(((PhysicalDriveRecord*)0)->identify_physical_drive_buffer." field ")"
// The minimum size is the field's width plus one place for the terminator, as in the three text
// entries that follow.
const kv::DriveText kModel{.field = KV_FIELD_OF(ID, sDriveModel),
                           .conversion = kv::DriveConversion::kText,
                           .dest = {.null_expr = "drive_model_buffer != NULL",
                                    .null_msg = "Destination for pd model NULL",
                                    .small_expr = KV_PD_SIZE_EXPR("sFullLengthDeviceModel"),
                                    .small_msg = "Destination for pd model not large enough",
                                    .min_size = sizeof(ID::sDriveModel) + 1}};
const kv::DriveText kSerialNumber{.field = KV_FIELD_OF(ID, sDriveSerialNumber),
                                  .conversion = kv::DriveConversion::kText,
                                  .dest = {.null_expr = "serial_number_buffer != NULL",
                                           .null_msg = "Destination for pd s/n NULL",
                                           .small_expr = KV_PD_SIZE_EXPR("sDriveSerialNumber"),
                                           .small_msg = "Destination for pd s/n not large enough",
                                           .min_size = sizeof(ID::sDriveSerialNumber) + 1}};
const kv::DriveText kFirmwareVersion{.field = KV_FIELD_OF(ID, sDriveFirmwareRevision),
                                     .conversion = kv::DriveConversion::kText,
                                     .dest = {.null_expr = "firmware_version_buffer != NULL",
                                              .null_msg = "Destination for pd fw version NULL",
                                              .small_expr = KV_PD_SIZE_EXPR("sDriveFirmwareRevision"),
                                              .small_msg = "Destination for pd fw version not large enough",
                                              .min_size = sizeof(ID::sDriveFirmwareRevision) + 1}};
const kv::DriveText kMinFirmwareVersion{.field = KV_FIELD_OF(ID, sMinimumGoodFirmwareRevision),
                                        .conversion = kv::DriveConversion::kText,
                                        .dest = {.null_expr = "min_firmware_version_buffer != NULL",
                                                 .null_msg = "Destination for pd minimum fw version NULL",
                                                 .small_expr = KV_PD_SIZE_EXPR("sMinimumGoodFirmwareRevision"),
                                                 .small_msg = "Destination for pd minimum fw version not large enough",
                                                 .min_size = sizeof(ID::sMinimumGoodFirmwareRevision) + 1}};
// Two hex digits per byte plus the terminator: 16 bytes need 33 characters. It uses kHex rather
// than kUniqueID, so all 16 bytes are written whatever the kind of drive.
const kv::DriveText kBootVolumeID{
    .field = KV_FIELD_OF(ID, bDeviceUniqueID),
    .conversion = kv::DriveConversion::kHex,
    .dest = {.null_expr = "volume_id_buffer != NULL",
             .null_msg = "Destination for pd unique volume ID NULL",
             .small_expr =
                 "buffer_size > 2*sizeof(((PhysicalDriveRecord*)0)->identify_physical_drive_buffer.bDeviceUniqueID)",
             .small_msg = "Destination for pd unique volume ID not large enough",
             .min_size = 2 * sizeof(ID::bDeviceUniqueID) + 1}};
#undef KV_PD_SIZE_EXPR

// The real need depends on the format asked for and on the length of the WWID, so
// OV_GetPhysicalDriveWWID checks the size itself.
constexpr kv::TextDest kWWIDDest{.null_expr = "wwid_buffer != NULL",
                                 .null_msg = "Destination for pd WWID NULL",
                                 .small_expr = "",
                                 .small_msg = "",
                                 .min_size = 1};
// The size needed varies with the selector and the bay, so it comes from place_min_size and not
// from this entry.
constexpr kv::TextDest kLocationDest{.null_expr = "location_buffer != NULL",
                                     .null_msg = "Destination for device location NULL",
                                     .small_expr = "",
                                     .small_msg = "",
                                     .min_size = 1};

// The two characters of a port name; "??" is an unknown port.
void port_text(const uint8_t* port, char* out, uint32_t size) {
    // The port field is two raw characters without a terminator, so they are compared one by one.
    // The output needs 8 places to hold "Unknown".
    if (port[0] == '?' && port[1] == '?') {
        kv::put_whole(out, size, "Unknown");
        return;
    }
    __OV_ConvertCharBufferToString(port, 2, out, size, true, true, true, true, 0);
}

void append(char* buffer, uint32_t size, const char* text) {
    // The buffer has to hold a terminated string already, since its length decides where the new
    // text goes. The space passed on includes the terminator.
    const size_t used = std::strlen(buffer);
    if (used < size) kv::put_whole(buffer + used, static_cast<uint32_t>(size - used), text);
}

void append_number(char* buffer, uint32_t size, uint8_t value) {
    // The largest number converted is 254, as 255 stands for an unknown box or bay.
    char digits[8];
    append(buffer, size, value == 255 ? "Unknown" : OV_ultoa(value, digits));
}

// ---- erase

constexpr uint32_t kNoProgress = 101;

}  // namespace

namespace kv {

// Shared path of the text calls: check the destination, get the identify record, cut out the
// field, convert it. The same buffer is returned on success and failure, so the pointer tells a
// caller nothing about the outcome.
char* drive_text(PCDA cda, uint16_t pd, Site at, const DriveText& t, char* buffer, uint32_t size) {
    if (!drive_dest(at, t.dest, buffer, size)) return buffer;
    const CDA_IDENTIFY_PHYSICAL_DRIVE* id = drive_identify(cda, pd);
    if (!id) return buffer;
    const Bytes field = view(*id).sub(t.field.offset, t.field.width);
    // A null view means the field could not be cut from the record, and nothing is converted.
    if (!field.p) return buffer;
    switch (t.conversion) {
    case DriveConversion::kText:
        __OV_ConvertCharBufferToString(field.p, field.n, buffer, size, true, true, true, true, 0);
        break;
    case DriveConversion::kHex:
        OV_ConvertBufferToHexStringSafe(buffer, size, field.p, field.n);
        break;
    // Hands over the whole ID array instead of the cut field, because how many of its bytes count
    // depends on the drive.
    case DriveConversion::kUniqueID:
        format_unique_id(cda, pd, id->bDeviceUniqueID, buffer, size);
        break;
    }
    return buffer;
}

// Writes either 8 or 16 bytes of the ID as hex, so the text has 16 or 32 digits.
void format_unique_id(PCDA cda, uint16_t pd, const uint8_t (&id)[16], char* buffer, uint32_t size) {
    const uint32_t basic = OV_GetPhysicalDriveBasicInfo(cda, pd);
    // Each test must hold for all of bytes 8 to 15. A mix of zeros and spaces fails both, so the
    // upper half then counts as used.
    bool zeros = true, spaces = true;
    for (uint32_t i = 8; i < 16; ++i) {
        zeros = zeros && id[i] == 0;
        spaces = spaces && id[i] == ' ';
    }
    // A multi-LUN drive gets all 16 bytes even if the upper half is blank. An NVMe drive gets them
    // only when that half is used, and other drives get 8.
    const bool sixteen = (basic & kv::kPDBasicMultiLUN) || ((basic & kv::kPDBasicNVMe) && !zeros && !spaces);
    OV_ConvertBufferToHexStringSafe(buffer, size, id, sixteen ? 16 : 8);
}

// Drops trailing zero bytes but keeps at least 8. With 16 bytes used and 4 zeros behind them the
// result is 16; an all-zero WWID gives 8.
uint32_t wwid_length(const uint8_t (&wwid)[20]) {
    uint32_t n = sizeof wwid;
    while (n > 8 && wwid[n - 1] == 0) --n;
    return n;
}

// Worst-case sizes for place_text. Selector 1 needs 8 for the port, 1 for a colon, 7 for "Unknown"
// and 1 for the terminator, which is 17; a bay adds a colon and 7 more, giving 25. A port alone
// needs 9 and a single number 8.
uint32_t place_min_size(uint32_t selector, bool with_bay) {
    switch (selector) {
    case 1:
        return with_bay ? 25 : 17;
    case 2:
        return 9;
    default:
        return 8;
    }
}

// Selector 1 writes port, box and bay, 2 the port, 3 the box and 4 the bay. Port "1I", box 1 and
// bay 4 give "1I:1:4", or "1I:1" without a bay. Text is appended, so the buffer must start as a
// terminated string.
void place_text(const Place& place, uint32_t selector, char* buffer, uint32_t size) {
    if (selector < 1 || selector > 4) return;
    if (selector <= 2) {
        char port[9] = {};
        if (place.long_name)
            __OV_ConvertCharBufferToString(place.long_name, 8, port, sizeof port, true, true, true, true, 0);
        // The two-character port name stands in when there is no long name or when it converts to
        // an empty string.
        if (port[0] == '\0') port_text(place.port, port, sizeof port);
        append(buffer, size, port);
    }
    if (selector == 1 || selector == 3) {
        if (selector == 1) append(buffer, size, ":");
        append_number(buffer, size, place.box);
    }
    // Without a bay, selector 4 adds nothing and the buffer stays as it was.
    if ((selector == 1 || selector == 4) && place.with_bay) {
        if (selector == 1) append(buffer, size, ":");
        append_number(buffer, size, place.bay);
    }
}

}  // namespace kv

extern "C" {

// Kinds 1, 3 and 7 give total, usable and reserved blocks; 2, 4 and 8 give the same in bytes.
// Kinds 5 and 6 are the logical and physical block size. An unknown kind and an unreadable drive
// both give 0.
KV_API uint64_t OV_GetPhysicalDriveSize(PCDA cda, uint16_t pd, uint32_t kind) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    const PhysicalDriveRecord& r = cda->pd_record_list[pd];
    uint64_t total = r.total_blocks, usable = r.usable_blocks, reserved = id->dwReservedBlocks;
    // A count of 0 is taken as one LUN.
    const uint32_t luns = id->bMultiLUNDeviceLUNCount ? id->bMultiLUNDeviceLUNCount : 1;
    // Beyond the supported maximum no extra LUN is added, and the sizes are those of the first LUN
    // alone.
    if (r.extra_lun_info && luns >= 2 && luns <= kMaxPhysicalDriveLunsSupported) {
        // The first LUN is already in the totals, so the array holds the others: entry 0 is the
        // second LUN, and 4 LUNs mean 3 entries.
        for (uint32_t i = 0; i + 1 < luns; ++i) {
            const CDA_PHYSICAL_DRIVE_LUN_INFO& e = r.extra_lun_info[i];
            if (!e.valid) continue;
            total += e.total_blocks;
            // A LUN reporting more reserved than total blocks has none usable.
            usable += e.total_blocks > e.dwReservedBlocks ? e.total_blocks - e.dwReservedBlocks : 0;
            reserved += e.dwReservedBlocks;
        }
    }
    // The first LUN's logical block size is applied to the blocks of all LUNs.
    const uint64_t block = r.logical_block_size;
    switch (kind) {
    case 1:
        return total;
    case 2:
        return total * block;
    case 3:
        return usable;
    case 4:
        return usable * block;
    case 5:
        return block;
    case 6:
        return r.physical_block_size;
    case 7:
        return reserved;
    case 8:
        return reserved * block;
    default:
        return 0;
    }
}

// The caller owns the returned list and releases it with OV_DestroyPhysicalDriveFlagsInfo. Null
// means the drive could not be read or memory ran out.
KV_API uint8_t* OV_GetPhysicalDriveFlagsInfo(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return nullptr;
    auto* list = static_cast<uint8_t*>(kv::alloc_zeroed(kFlagsListSize));
    if (!list) return nullptr;
    for (const FlagRun& run : kFlagRuns) {
        const uint64_t value = kv::read_field(kv::view(*id), run.field);
        for (uint32_t i = 0; i < run.count; ++i) {
            const bool set = run.any ? value != 0 : ((value >> (run.first_bit + i)) & 1) != 0;
            const uint32_t flag = run.first_flag + i;
            // Flag 30 lands in byte 3 as bit 6, because 30 is 3 * 8 + 6. OV_IsPhysicalDriveFlagSet
            // reads with the same layout.
            if (set) list[flag / 8] = static_cast<uint8_t>(list[flag / 8] | (1u << (flag % 8)));
        }
    }
    return list;
}

// A null list reads as every flag clear, so a caller who needs to tell that from a failed read
// must test the list first.
KV_API uint32_t OV_IsPhysicalDriveFlagSet(const uint8_t* list, uint32_t flag) {
    if (!list || flag >= kFlagCount) return 0;
    return (list[flag / 8] >> (flag % 8)) & 1;
}

KV_API void OV_DestroyPhysicalDriveFlagsInfo(uint8_t* list) {
    if (list) KV_FREE(list);
}

KV_API char* OV_GetPhysicalDriveModel(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kModel, buffer, size);
}
KV_API char* OV_GetPhysicalDriveSerialNumber(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kSerialNumber, buffer, size);
}
KV_API char* OV_GetPhysicalDriveFirmwareVersion(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kFirmwareVersion, buffer, size);
}
KV_API char* OV_GetPhysicalDriveMinFirmwareVersion(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kMinFirmwareVersion, buffer, size);
}
KV_API char* OV_GetPhysicalDriveBootVolumeID(PCDA cda, uint16_t pd, char* buffer, uint32_t size) {
    return kv::drive_text(cda, pd, KV_SITE, kBootVolumeID, buffer, size);
}

// Writes the WWID as raw bytes or as hex text, chosen by as_hex. The buffer is returned in every
// case, also when nothing was written.
KV_API char* OV_GetPhysicalDriveWWID(PCDA cda, uint16_t pd, char* wwid_buffer, uint32_t buffer_size, uint32_t as_hex) {
    if (!kv::drive_dest(KV_SITE, kWWIDDest, wwid_buffer, buffer_size)) return wwid_buffer;
    // The order matters: the controller's own drive limit can be compared only after its identify
    // buffer was obtained, and the drive's record is read only once both limits hold.
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyControllerBuffer(cda) ||
        pd >= cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported ||
        !OV_RequestArrayConfigurationInformation(cda) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd))
        return wwid_buffer;
    const uint8_t(&wwid)[20] = cda->pd_record_list[pd].identify_physical_drive_buffer.bWWID;
    if (!as_hex) {
        KV_ASSERT_TEXT(buffer_size >= sizeof wwid,
                       "buffer_size >= sizeof(((PhysicalDriveRecord*)0)->identify_physical_drive_buffer.bWWID)",
                       "Destination for pd WWID (binary) may not be large enough");
        // Raw form has no terminator, and a buffer below 20 bytes receives just the leading part.
        std::memcpy(wwid_buffer, wwid, kv::min_of<uint32_t>(buffer_size, sizeof wwid));
        return wwid_buffer;
    }
    const uint32_t wwid_member_size = kv::wwid_length(wwid);
    KV_ASSERT(buffer_size > 2 * wwid_member_size, "Destination for pd WWID (hex string) not large enough");
    // Repeats the asserted condition so that a short buffer is left alone. A WWID of 20 bytes
    // needs at least 41 characters, one of 8 bytes needs 17.
    if (buffer_size > 2 * wwid_member_size)
        OV_ConvertBufferToHexStringSafe(wwid_buffer, buffer_size, wwid, wwid_member_size);
    return wwid_buffer;
}

// Collects the parts of the drive's place and leaves the layout to place_text. Every early return
// leaves the location unwritten.
KV_API char* OV_GetPhysicalDriveLocation(PCDA cda, uint16_t pd, uint32_t selector, char* location_buffer,
                                         uint32_t buffer_size) {
    if (!kv::drive_dest(KV_SITE, kLocationDest, location_buffer, buffer_size) || !kv::cda_ok(cda))
        return location_buffer;
    // The limit on pd comes before the flags are read, as it guards the index into the record
    // list.
    const bool with_bay = OV_PhysicalDeviceType(cda, pd) == 0 ||
                          (pd < kMaxPhysicalDrivesSupported && (cda->pd_record_list[pd].flags & kPDRecordDiskDrive));
    if (buffer_size < kv::place_min_size(selector, with_bay) || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd))
        return location_buffer;
    const ID& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    // Stays null when the controller supports neither long form, which makes place_text use the
    // two-character port.
    const uint8_t* long_name = nullptr;
    if (OV_RequestIdentifyControllerBuffer(cda)) {
        if (OV_ControllerSupportsLongBoxConnectorName(cda))
            long_name = id.bLongBoxConnectorName;
        else if (OV_ControllerSupportsLongConnectorNames(cda) && id.bActivePathNumber < 8)
            long_name = id.sLongConnectorName + 8 * id.bActivePathNumber;
    }
    kv::place_text({.long_name = long_name,
                    .port = id.sPhysicalPort,
                    .box = id.bPhysicalBox,
                    .with_bay = with_bay,
                    .bay = id.bPhysicalBay},
                   selector, location_buffer, buffer_size);
    return location_buffer;
}

// An unreadable drive reports 0, the same as a stored temperature of 0.
KV_API uint32_t OV_GetPhysicalDriveCurrentTemperature(PCDA cda, uint16_t pd) {
    return drive_number(cda, pd, kCurrentTemperature);
}
KV_API uint32_t OV_GetPhysicalDriveMaximumTemperature(PCDA cda, uint16_t pd) {
    return drive_number(cda, pd, kMaximumTemperature);
}
KV_API uint32_t OV_GetPhysicalDriveTemperatureThreshold(PCDA cda, uint16_t pd) {
    return drive_number(cda, pd, kTemperatureThreshold);
}
// Gives the count as the record states it, without the cut to 256 that held_phys applies.
KV_API uint32_t OV_GetPhysicalDevicePHYCount(PCDA cda, uint16_t pd) { return drive_number(cda, pd, kPHYCount); }

// Reads a new identify record into a local copy instead of using the cached one. Current
// temperature is in byte 0 and maximum in byte 1: 35 and 60 give 0x3C23.
KV_API uint32_t OV_GetPhysicalDriveTemperatureInfo(PCDA cda, uint16_t pd) {
    CDA_IDENTIFY_PHYSICAL_DRIVE fresh;
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || !kv::read_identify_selection(cda, pd, fresh)) return 0;
    return fresh.bCurrentTemperature | (static_cast<uint32_t>(fresh.bMaximumTemperature) << 8);
}

KV_API uint32_t OV_GetPhysicalDriveRotationalSpeed(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    // Speeds of 0 and 1 are not real ones, and device types from 3 up, NVMe among them, report 0.
    if (!id || id->dwRPM <= 1 || id->bDeviceType >= 3) return 0;
    // In 64 bits: a speed near 2^32 would wrap when rounded.
    const uint64_t rounded = (uint64_t{id->dwRPM} + 50) / 100 * 100;
    // The limit is 4294967200, the largest multiple of 100 that fits in 32 bits.
    return static_cast<uint32_t>(kv::min_of<uint64_t>(rounded, 0xFFFFFFFFu / 100 * 100));
}

// Lowest phy in the low half, highest in the high half: bits 4 and 7 set give 0x00070004. An empty
// map leaves both at 0xFFFF, which is the same answer as a failed read.
KV_API uint32_t OV_GetPhysicalDeviceControllerPhyNumbers(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0xFFFFFFFF;
    uint32_t lowest = 0xFFFF, highest = 0xFFFF;
    for (uint32_t phy = 0; phy < 8 * sizeof id->bControllerPHYMap; ++phy) {
        if (!kv::drive_bit(id->bControllerPHYMap, phy)) continue;
        if (lowest == 0xFFFF) lowest = phy;
        highest = phy;
    }
    return lowest | (highest << 16);
}

// Gives the connector index of one phy or, for a phy number of 0xFFFF, of the first phy that has
// one. A stored 255 means no index, and 0xFFFF is returned when nothing is found.
KV_API uint32_t OV_GetPhysicalDevicePhyConnectorIndex(PCDA cda, uint16_t pd, uint16_t phy_number) {
    constexpr uint32_t kNone = 0xFFFF, kFirstPhy = 0xFFFF;
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsMixedMode(cda)) return kNone;
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return kNone;
    // Bounded by both the array and the drive's own count, so a phy number past either finds
    // nothing.
    const uint32_t considered = kv::min_of<uint32_t>(sizeof id->bConnectorInfo, id->wPHYCount);
    for (uint32_t phy = 0; phy < considered; ++phy) {
        if (phy_number != kFirstPhy && phy != phy_number) continue;
        if (id->bConnectorInfo[phy] < 255) return id->bConnectorInfo[phy];
        // A particular phy without an index ends the search; only the first-phy request goes on to
        // the next.
        if (phy_number != kFirstPhy) break;
    }
    return kNone;
}

KV_API uint32_t OV_GetPhysicalDevicePhyMap(PCDA cda, uint16_t pd, uint32_t map_type) {
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    switch (map_type) {
    case 1: {
        // An active path number of 8 or more names no path of the 8-bit map.
        const uint32_t active = id->bActivePathNumber < 8 ? 1u << id->bActivePathNumber : 0;
        // The active path is added even if the stored map lacks it: path 2 with a map of 0x01
        // gives 0x05.
        return active | id->bActivePathMap;
    }
    case 2:
        return id->bRedundantPathPresentMap | id->bConnectorMap;
    case 3:
        return id->bRedundantPathFailureMap;
    default:
        // An unknown type returns 0, which by itself looks like an empty map, so the log line is
        // the one sign of the mistake.
        SC_DebugLog(1, 0, "Invalid map_type parameter.\n");
        return 0;
    }
}

// The hours are reported only for a drive with a wear gauge; for any other the answer is 0
// whatever the record holds.
KV_API uint32_t OV_GetPhysicalDrivePowerOnHours(PCDA cda, uint16_t pd) {
    const ID* id = kv::drive_identify(cda, pd);
    return id && _OV_PhysicalDriveSupportsWearGauge(cda, pd) ? id->wPowerOnHours : 0;
}

KV_API uint32_t OV_GetPhysicalDriveUtilization(PCDA cda, uint16_t pd) {
    constexpr uint32_t kNoGauge = 0xFFFF;
    const ID* id = kv::drive_identify(cda, pd);
    if (!id || !_OV_PhysicalDriveSupportsWearGauge(cda, pd)) return kNoGauge;
    // The field counts hundredths of a percent, so 1250 gives 12. With the top bit set the
    // remaining bits are ignored and the answer is 100.
    return (id->wPercentEnduranceUsed & 0x8000) ? 100 : id->wPercentEnduranceUsed / 100u;
}

KV_API uint32_t OV_GetPhysicalDriveCarrierAuthentication(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsCarrierAuthentication(cda)) return 0;
    const ID* id = kv::drive_identify(cda, pd);
    if (!id) return 0;
    // A stored 0 is returned as 3, because 0 already means that there is no answer. Values 1 and 2
    // pass through unchanged.
    switch (id->bQuellinAuthentication) {
    case 0:
        return 3;
    case 1:
    case 2:
        return id->bQuellinAuthentication;
    default:
        return 0;
    }
}

KV_API uint32_t OV_GetPhysicalDriveCarrierApplicationVersion(PCDA cda, uint16_t pd) {
    if (pd >= kMaxPhysicalDrivesSupported) return 0;
    const ID* id = kv::drive_identify(cda, pd);
    // The version is given only for an authentication value of 1; for any other it is 0.
    return id && id->bQuellinAuthentication == 1 ? id->bQuellinApplicationVersion : 0;
}

// Reads the identify record and the erase status anew on each call. The answer is 0 to 100 for an
// erase that is waiting, running or done, and kNoProgress otherwise.
KV_API uint32_t OV_GetPhysicalDriveEraseProgressLive(PCDA cda, uint16_t pd) {
    CDA_IDENTIFY_PHYSICAL_DRIVE fresh;
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || !kv::read_identify_selection(cda, pd, fresh) ||
        !(fresh.wExtraDeviceFlags & kExtraEraseOperation))
        return kNoProgress;
    kv::OvPtr<uint8_t> buffer(static_cast<uint8_t*>(OV_GetEraseStatusBuffer(cda, pd)));
    if (!buffer) return kNoProgress;
    // The reader holds the fixed part and one word per drive up to this one,
    // or the whole structure when it claims more (its length then cut to what
    // was read): the controller's offset is read only inside that.
    const auto* state = reinterpret_cast<const ERASE_STATE*>(buffer.get());
    // For drive 3 this is the fixed part plus 4 words, or 8 bytes.
    const uint32_t first = kEraseStateFixedSize + 2u * (pd + 1u);
    const uint32_t held = state->dwTotalStructureLength > first ? state->dwTotalStructureLength : first;
    // The structure states how many drives it covers; a drive beyond that has no word in it.
    if (pd >= state->wMaximumPhysicalDevicesSupported) return kNoProgress;
    // In 64 bits: an offset near 2^32 plus the drive's place would wrap to the
    // start of the buffer.
    const uint64_t at = uint64_t{state->wOffsetToPhysicalDriveEraseState} + 2u * pd;
    uint16_t word = 0;
    // The first test also makes the cast harmless: an offset not above held fits in 32 bits.
    if (at > held || !kv::Bytes{buffer.get(), held}.u16_at(static_cast<uint32_t>(at), word)) return kNoProgress;
    const uint64_t decoded = __OV_DecodeEraseStatus(word);
    // The decoder puts the state in the low three bits. State 2 alone uses the percentage; 1 and 3
    // have fixed answers.
    switch (decoded & 0x7) {
    case 1:
        return 0;
    case 2:
        return static_cast<uint32_t>((decoded >> 16) & 0x7F);
    case 3:
        return 100;
    default:
        return kNoProgress;
    }
}

// Answers 1 for a drive whose status allows booting and whose volume ID is not all zeros.
uint32_t __OV_CheckBootPhysicalDrive(PCDA cda, uint16_t pd) {
    if (pd == 0xFFFF || !kv::cda_ok(cda)) return 0;
    // Exposed to the host, not erasing, and informational or failed.
    constexpr uint32_t kBootable = kv::kPDStatusHostExposed | kv::kPDSeverityInformational;
    // Including the erasing bit in the mask but not in the expected value demands that it be
    // clear, while both bits of kBootable must be set.
    if ((OV_GetPhysicalDriveStatusInfo(cda, pd) & (kBootable | kv::kPDStatusErasing)) != kBootable) return 0;
    char id[33];
    OV_GetPhysicalDriveBootVolumeID(cda, pd, id, sizeof id);
    // The comparison needs all 32 digits, which holds because the boot volume ID is written from
    // all 16 bytes.
    return std::strcmp(id, "00000000000000000000000000000000") != 0 ? 1 : 0;
}

}  // extern "C"
