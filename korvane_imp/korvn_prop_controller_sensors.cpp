// Controller facts read afresh or handed out as copies: temperature sensors,
// the controller clock, board power, manufacturing data, the out-of-band
// interface, SPDM information and the NVMe drives the controller manages.
#include <cstring>
#include <ctime>

#include "korvn_array.h"
#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_records_internal.h"
#include "korvn_utils.h"
#include "kv_base.h"

namespace {

// ---- Temperature sensors

// The sensor reply and the bytes it holds (the reader has checked that every
// counted entry lies inside).
struct Sensors {
    // Holds the reply for the life of the struct. entry() hands out pointers into it, so none of
    // them may be kept longer than the Sensors object they came from.
    kv::OvPtr<uint8_t> buffer;
    uint32_t count = 0;

    // Each object asks for a new reply. With an unusable CDA or no reply the count stays 0, so
    // entry() gives null for every index and callers need no separate failure path.
    explicit Sensors(PCDA cda) {
        if (!kv::cda_ok(cda)) return;
        buffer.reset(static_cast<uint8_t*>(OV_GetSenseTemperatureSensorInfoBuffer(cda)));
        if (buffer) count = reinterpret_cast<const SENSE_SENSORS_INFO_FIXED*>(buffer.get())->number_of_sensors;
    }
    // The entries start directly behind the fixed header, so the address is the header size plus i
    // whole entries. The bounds test has to come first, as the index may come straight from an API
    // caller.
    const SENSOR_INFO* entry(uint32_t i) const {
        if (!buffer || i >= count) return nullptr;
        return reinterpret_cast<const SENSOR_INFO*>(buffer.get() + sizeof(SENSE_SENSORS_INFO_FIXED)) + i;
    }
};

// Items of OV_GetControllerTemperatureSensorInfo, by item number.
using SensorItem = uint32_t (*)(const SENSOR_INFO&);
// The position in this table is the item number callers pass, so the order must stay in step with
// the kItem constants below, and new items belong at the end.
constexpr SensorItem kSensorItems[] = {
    [](const SENSOR_INFO& s) -> uint32_t { return s.location; },
    [](const SENSOR_INFO& s) -> uint32_t { return s.reading; },
    [](const SENSOR_INFO& s) -> uint32_t { return s.max_since_poweron; },
};
enum : uint32_t { kItemLocation = 0, kItemReading = 1, kItemMaxReading = 2 };

// ---- Manufacturing data

constexpr uint8_t kDefaultOEM = 0;

// Takes the width from the source field and an offset from each structure, so a row follows the
// layouts if they change. A source field wider than its place in the record would run into the
// next field.
#define KV_MANUFACTURING(source, record)                                                                            \
    kv::FieldCopy {                                                                                                 \
        .to = offsetof(CONTROLLER_MANUFACTURING_DATA, record), .width = sizeof(DEFAULT_MANUFACTURING_DATA::source), \
        .from = offsetof(DEFAULT_MANUFACTURING_DATA, source)                                                        \
    }
// Each text keeps the zero byte after it in the cleared record.
constexpr kv::FieldCopy kManufacturingFields[] = {
    KV_MANUFACTURING(WWID, wwid),
    KV_MANUFACTURING(serial_number, serial_number),
    KV_MANUFACTURING(spare_part_number, spare_part_number),
    KV_MANUFACTURING(wellness_log, wellness_log),
    KV_MANUFACTURING(revision, revision),
    KV_MANUFACTURING(part_number, part_number),
};
#undef KV_MANUFACTURING
// The record is filled by offset and handed to callers as raw memory, so its size is pinned here:
// padding or a new field stops the build instead of moving the texts.
static_assert(sizeof(CONTROLLER_MANUFACTURING_DATA) == 69);

// Reads the manufacturing buffer cached in the CDA and does not request it, so callers must have
// had a successful OV_RequestManufacturingData first. Both manufacturing getters share it to give
// the same record.
void fill_manufacturing(PCDA cda, CONTROLLER_MANUFACTURING_DATA& record) {
    // Clearing the whole record first is what ends each text: the copies write only the field
    // bytes and leave the byte behind them at zero.
    std::memset(&record, 0, sizeof record);
    kv::copy_fields(&record, sizeof record, kv::view(cda->manufacturing_data_buffer), kManufacturingFields);
}

// ---- Out-of-band interface

constexpr uint32_t kOOBRecordSize = 4;
// Bit 4 of the support word gates both configuration getters. The two PBSI constants below have
// equal values but are tested against different words: the enabled interfaces and the supported
// commands.
constexpr uint32_t kOOBSwitchInterface = 1u << 4;  // of OV_ControllerSupportsOOBCommands
constexpr uint32_t kOOBPBSIEnabled = 1u << 0;
constexpr uint32_t kOOBPBSISetConfig = 1u << 0;
// The offset is counted from the end of the page header, hence the subtraction; page_byte is given
// this value for page 0xE, subpage 0x3.
constexpr uint32_t kOOBInterfacesByte =
    offsetof(SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND, bInterfacesEnabled) -
    sizeof(SENSE_FEATURE_PAGE_HEADER);

// Shared body of the active and pending getters, which differ only in the offset they pass.
// Answers are 1 for a filled record, 2 for a null record, 3 for an unsupported command or unusable
// CDA, and 4 when the interface buffer cannot be read.
uint32_t oob_configuration(PCDA cda, void* record, uint32_t offset) {
    if (!record) return 2;
    // Cleared before the other checks, so answers 3 and 4 leave four zero bytes and no leftovers
    // from an earlier call.
    std::memset(record, 0, kOOBRecordSize);
    if (!kv::cda_ok(cda) || !(OV_ControllerSupportsOOBCommands(cda) & kOOBSwitchInterface)) return 3;
    if (!OV_RequestOOBMessageInterfaceBuffer(cda)) return 4;
    // Copies four consecutive bytes beginning at the given field, so the record depends on the
    // order of the fields that follow it in OOB_MESSAGE_INTERFACE.
    std::memcpy(record, reinterpret_cast<const uint8_t*>(&cda->oob_message_interface_buffer) + offset, kOOBRecordSize);
    return 1;
}

// ---- SPDM

enum : uint32_t {
    kSPDMControllerInfo = 1u << 0,
    kSPDMSlotInfo = 1u << 1,
    kSPDMCertificateChains = 1u << 2,
    kSPDMAuthorityKeyIdentifier = 1u << 5,
};
// All the asked bits must be present, not just one of them: asking for controller and slot
// information (0x3) fails when the controller reports only 0x1.
bool spdm_supports(PCDA cda, uint32_t bits) { return (OV_GetControllerSPDMCertificateSupport(cda) & bits) == bits; }

// Capability flags from the low byte of dwFlags: single bits 0, 1, 2 and 5
// as they are; the two-bit fields 3-4 and 6-7 only with the values 1 and 2.
uint32_t spdm_capabilities(uint32_t flags) {
    // The mask 0x27 keeps bits 0, 1, 2 and 5. For flags 0x58 it keeps nothing; field 3-4 holds 3
    // and is dropped, field 6-7 holds 1 and is kept, so the result is 0x40.
    uint32_t out = flags & 0x27;
    for (uint32_t shift : {3u, 6u}) {
        const uint32_t field = (flags >> shift) & 0x3;
        if (field == 1 || field == 2) out |= field << shift;
    }
    return out;
}

// ---- Managed NVMe drives

// The caller's list: a header, then 14-byte entries right after it.
static_assert(sizeof(CONTROLLER_MANAGED_NVME_DRIVE_INFO) == 14);
// Pins the place of the label behind the segment, bus, device and function, since callers read the
// entries as packed bytes.
static_assert(offsetof(CONTROLLER_MANAGED_NVME_DRIVE_INFO, slot_label) == 5);
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST) == 8);
#endif

// Return codes of OV_GetControllerManagedNVMeDrives. Only kManagedListedOK comes with a list; an
// empty list is reported as kManagedNone and not as success with a count of 0.
constexpr uint32_t kManagedListedOK = 0, kManagedNotSupported = 1, kManagedNone = 2, kManagedNoMemory = 3,
                   kManagedNullOut = 4, kManagedUnreadable = 5;

}  // namespace

extern "C" {

KV_API uint32_t OV_GetControllerTemperatureSensorCount(PCDA cda) { return Sensors(cda).count; }

// A bad item, a sensor number out of range and an unreadable reply all give 0, which a caller
// cannot tell from a real value of 0. The item is checked first, so a bad one costs no request to
// the controller.
KV_API uint32_t OV_GetControllerTemperatureSensorInfo(PCDA cda, uint32_t sensor, uint32_t item) {
    if (item >= sizeof kSensorItems / sizeof kSensorItems[0]) return 0;
    const Sensors sensors(cda);
    const SENSOR_INFO* s = sensors.entry(sensor);
    return s ? kSensorItems[item](*s) : 0;
}

KV_API uint32_t OV_GetControllerTemperatureSensorLocation(PCDA cda, uint32_t sensor) {
    return OV_GetControllerTemperatureSensorInfo(cda, sensor, kItemLocation);
}
KV_API uint32_t OV_GetControllerTemperatureSensorReading(PCDA cda, uint32_t sensor) {
    return OV_GetControllerTemperatureSensorInfo(cda, sensor, kItemReading);
}
KV_API uint32_t OV_GetControllerTemperatureSensorMaxReading(PCDA cda, uint32_t sensor) {
    return OV_GetControllerTemperatureSensorInfo(cda, sensor, kItemMaxReading);
}

// Walks the reply twice: once to count the entries with a valid index, once to copy them. The
// array belongs to the caller, who gives it back through
// OV_DestroyControllerTemperatureSensorsInfo. The count is set only together with a non-null
// result, and stays 0 on each failure.
KV_API temperature_sensor_info* OV_GetControllerTemperatureSensorsInfo(PCDA cda, uint32_t* count) {
    if (!count) return nullptr;
    *count = 0;
    const Sensors sensors(cda);
    const uint8_t* sense_buffer = sensors.buffer.get();
    KV_ASSERT_TEXT(sense_buffer != nullptr, "sense_buffer != ((void *)0)", "Failed to get controller sensor info");
    // The explicit tests decide the result, here and after the assertions below, so the function
    // does not rely on an assertion to leave it.
    if (!sense_buffer) return nullptr;
    KV_ASSERT_TEXT(sensors.count > 0, "sense_buffer->number_of_sensors > 0", "No controller temp sensors found");
    uint32_t valid_sensor_count = 0;
    for (uint32_t i = 0; i < sensors.count; ++i)
        if (sensors.entry(i)->index != kSensorIndexInvalid) ++valid_sensor_count;
    KV_ASSERT(valid_sensor_count > 0, "No valid controller temp sensors found");
    if (valid_sensor_count == 0) return nullptr;
    // Sized for the valid entries only. With four counted sensors of which number 1 is invalid,
    // three records are allocated and hold sensors 0, 2 and 3 in that order.
    auto* info =
        static_cast<temperature_sensor_info*>(kv::alloc_zeroed(valid_sensor_count * sizeof(temperature_sensor_info)));
    KV_ASSERT_TEXT(info != nullptr, "temperature_sensor_info != ((void *)0)",
                   "Failed to allocate controller temp sensor info");
    if (!info) return nullptr;
    // The output position moves on only for valid entries, so it differs from i once one is
    // skipped. The skip test must match the counting loop, or the writes would pass the end of the
    // array.
    uint32_t out = 0;
    for (uint32_t i = 0; i < sensors.count; ++i) {
        const SENSOR_INFO& s = *sensors.entry(i);
        if (s.index == kSensorIndexInvalid) continue;
        info[out++] = {.reading = s.reading,
                       .max_since_poweron = s.max_since_poweron,
                       .location = s.location,
                       .critical = s.class_info.critical,
                       .caution = s.class_info.caution,
                       .warning = s.class_info.warning,
                       .index = s.index};
    }
    *count = valid_sensor_count;
    return info;
}

KV_API void OV_DestroyControllerTemperatureSensorsInfo(temperature_sensor_info* info) {
    if (info) KV_FREE(info);
}

// Builds a calendar time from the controller's clock fields and converts it with OV_mktime. An
// answer of -1 stands for no usable clock, whether the parameters are unreadable, too short or out
// of range.
KV_API int64_t OV_GetControllerTime(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_RequestSenseControllerParametersBuffer(cda)) return -1;
    const CONTROLLER_PARAMETERS& p = cda->sense_controller_parameters_buffer;
    // The clock fields count only when the controller says its structure reaches that far, so the
    // length is tested before any of them is used.
    if (p.dwTotalStructureLength < kControllerParametersClockLength) return -1;
    // Controller values: a year beyond what the calendar fields hold is refused.
    const int64_t year = 100 * static_cast<int64_t>(p.dwRTCCentury) + p.dwRTCYear - 1900;
    constexpr int64_t kFieldMax = 0x7FFFFFFF;
    // The fields go into plain int members below, so anything above the largest int is refused
    // before the casts could turn it negative.
    if (year > kFieldMax || p.dwRTCMonth > kFieldMax || p.dwRTCDay > kFieldMax || p.dwRTCHour > kFieldMax ||
        p.dwRTCMinute > kFieldMax || p.dwRTCSecond > kFieldMax)
        return -1;
    struct tm t = {};
    t.tm_year = static_cast<int>(year);
    // The controller counts months from 1 and struct tm from 0, so December, 12, becomes 11.
    t.tm_mon = static_cast<int>(p.dwRTCMonth) - 1;
    t.tm_mday = static_cast<int>(p.dwRTCDay);
    t.tm_hour = static_cast<int>(p.dwRTCHour);
    t.tm_min = static_cast<int>(p.dwRTCMinute);
    t.tm_sec = static_cast<int>(p.dwRTCSecond);
    // A negative value leaves it to the conversion to work out whether daylight saving time
    // applies at that date.
    t.tm_isdst = -1;
    return static_cast<int64_t>(OV_mktime(&t));
}

KV_API uint32_t OV_GetControllerTotalBoardPower(PCDA cda) {
    uint8_t power[4] = {};
    // The reply is four raw bytes in little-endian order, so it is read into a byte array and
    // assembled by get_le32, whatever the host's own byte order. A failed request gives 0.
    if (!kv::cda_ok(cda) || !OV_RequestTotalBoardPower(cda, power, sizeof power)) return 0;
    return kv::get_le32(power);
}

// Serves only controllers with the default OEM ID, whose data has the field layout copied here. On
// a 0 result the caller's record is left as it was, since nothing is written before the last
// check.
KV_API uint32_t OV_GetControllerManufacturingData(PCDA cda, CONTROLLER_MANUFACTURING_DATA* record) {
    if (!record || !kv::cda_ok(cda)) return 0;
    if (_OV_GetControllerOEMID(cda) != kDefaultOEM || !OV_RequestManufacturingData(cda)) return 0;
    fill_manufacturing(cda, *record);
    return 1;
}

// The shape of the result depends on the OEM: the default one gets the formatted record, others a
// raw copy of the whole MANUFACTURING_DATA. The caller must look at oem_id before reading the
// block, which it then owns. On a null result neither output is written.
KV_API void* OV_GetControllerOEMManufacturingData(PCDA cda, uint8_t* oem_id, uint8_t* first_byte) {
    if (!oem_id || !first_byte || !kv::cda_ok(cda) || !OV_RequestManufacturingData(cda)) return nullptr;
    const uint8_t oem = static_cast<uint8_t>(_OV_GetControllerOEMID(cda));
    if (oem == kDefaultOEM) {
        auto* record = static_cast<CONTROLLER_MANUFACTURING_DATA*>(KV_MALLOC(sizeof(CONTROLLER_MANUFACTURING_DATA)));
        if (!record) return nullptr;
        fill_manufacturing(cda, *record);
        *oem_id = 0;
        *first_byte = 0;
        return record;
    }
    auto* raw = static_cast<uint8_t*>(KV_MALLOC(sizeof(MANUFACTURING_DATA)));
    if (!raw) return nullptr;
    std::memcpy(raw, &cda->manufacturing_data_buffer, sizeof(MANUFACTURING_DATA));
    *oem_id = oem;
    *first_byte = raw[0];
    return raw;
}

KV_API uint32_t OV_GetControllerOOBInterfaces(PCDA cda) {
    constexpr uint16_t kProtocolOne = 1;
    if (!kv::cda_ok(cda)) return 0;
    // A loaded page decides by itself, and unreadable pages answer 0 with no guess from the
    // protocol. Only a controller without feature pages goes on to the protocol test, whose 1 is
    // the same bit as kOOBPBSIEnabled.
    switch (kv::feature_pages(cda)) {
    case kv::Pages::kLoaded:
        return kv::page_byte(cda, 0xE, 0x3, kOOBInterfacesByte);
    case kv::Pages::kUnreadable:
        return 0;
    case kv::Pages::kNone:
        break;
    }
    return _SC_GetDeviceProtocol(kv::controller_of(cda)) == kProtocolOne ? 1 : 0;
}

KV_API uint32_t OV_GetControllerI2CAddress(PCDA cda) {
    constexpr uint32_t kUnknown = 65535;
    // Both conditions must hold: the interface is enabled now and the controller supports
    // configuring it. Otherwise the configuration is not requested at all.
    if (!(OV_GetControllerOOBInterfaces(cda) & kOOBPBSIEnabled) ||
        !(OV_ControllerSupportsOOBCommands(cda) & kOOBPBSISetConfig))
        return kUnknown;
    kv::OvPtr<uint8_t> configuration(static_cast<uint8_t*>(OV_RequestI2ConfigurationForUpdate(cda)));
    // The address is a single byte, so a known answer lies in 0-255 and cannot be mistaken for the
    // unknown value 65535.
    return configuration ? configuration.get()[0] : kUnknown;
}

KV_API uint32_t OV_GetControllerActiveOOBConfiguration(PCDA cda, void* record) {
    return oob_configuration(cda, record, offsetof(OOB_MESSAGE_INTERFACE, bActiveInterfaceType));
}
KV_API uint32_t OV_GetControllerPendingOOBConfiguration(PCDA cda, void* record) {
    return oob_configuration(cda, record, offsetof(OOB_MESSAGE_INTERFACE, bPendingInterfaceType));
}

// All or nothing: the record is complete on 1 and zeroed when a request fails. If the support
// check refuses the call, the record is not touched.
KV_API uint32_t OV_GetControllerSPDMBasicInfo(PCDA cda, SPDM_BASIC_INFO* record) {
    static_assert(sizeof(SPDM_BASIC_INFO) == 24);
    if (!record || !kv::cda_ok(cda) || !spdm_supports(cda, kSPDMControllerInfo | kSPDMSlotInfo)) return 0;
    std::memset(record, 0, sizeof *record);
    SPDM_CONTROLLER_INFO info;
    if (!OV_RequestSPDMControllerInfo(cda, &info)) return 0;
    record->spdm_version = info.bSPDMVersion;
    record->endpoint_id = info.bEID;
    record->ct_exponent = info.bCTExponent;
    record->capability_flags = spdm_capabilities(info.dwFlags & 0xFF);
    for (uint8_t slot = 0; slot < kSPDMSlotCount; ++slot) {
        SPDM_SLOT_INFO slot_info;
        if (!OV_RequestSPDMSlotInfo(cda, slot, &slot_info)) {
            std::memset(record, 0, sizeof *record);
            return 0;
        }
        // A set bit marks a slot that is not sealed. If only slots 0 and 2 are unsealed the mask
        // is 1 + 4 = 5; the certificate chain getter relies on this sense.
        if (slot_info.bSlotStatus != kSPDMSlotSealed) record->slot_mask |= static_cast<uint8_t>(1u << slot);
    }
    return 1;
}

KV_API void* OV_GetControllerSPDMCertificateChain(PCDA cda, uint32_t slot, uint32_t* size) {
    if (!size) return nullptr;
    *size = 0;
    SPDM_BASIC_INFO basic;
    // The order matters: the slot range is checked before the slot is used as a shift count, and
    // basic is read only after the call that fills it has succeeded. A set mask bit means the slot
    // is not sealed, so it has no chain to hand out.
    if (slot >= kSPDMSlotCount || !kv::cda_ok(cda) || !spdm_supports(cda, kSPDMCertificateChains) ||
        !OV_GetControllerSPDMBasicInfo(cda, &basic) || (basic.slot_mask & (1u << slot)))
        return nullptr;
    kv::OvPtr<SPDM_CERTIFICATE_CHAIN_INFO> chain = kv::make_zeroed<SPDM_CERTIFICATE_CHAIN_INFO>();
    if (!chain || !OV_RequestSPDMCertificateChainInfo(cda, static_cast<uint8_t>(slot), chain.get())) return nullptr;
    const uint32_t length = chain->dwLength;
    if (length == 0) return nullptr;
    // The length comes from the controller; the chain field holds no more.
    KV_ASSERT_TEXT(length <= sizeof chain->bCertificateChain, "length <= sizeof(bCertificateChain)",
                   "SPDM certificate chain length %u is beyond its buffer", length);
    if (length > sizeof chain->bCertificateChain) return nullptr;
    // The caller receives a separate block of exactly the reported length and owns it, while the
    // large working structure stays with this function. The size is written last, so it is nonzero
    // only with a result.
    void* copy = KV_MALLOC(length);
    if (!copy) return nullptr;
    std::memcpy(copy, chain->bCertificateChain, length);
    *size = length;
    return copy;
}

KV_API char* OV_GetControllerSPDMAuthorityKeyIdentifier(PCDA cda, char* buffer, uint32_t size) {
    constexpr uint32_t kBytes = sizeof(SPDM_AUTHORITY_KEY_IDENTIFIER);
    constexpr uint32_t kTextLength = 3 * kBytes - 1;  // pairs joined by ':'
    // The text needs 3 * kBytes - 1 characters and a zero byte, so a size equal to kTextLength is
    // still one too small. Such a buffer is left untouched and the shared empty text is returned
    // instead of it.
    if (!buffer || size <= kTextLength) return kv::empty_text();
    std::memset(buffer, 0, size);
    SPDM_AUTHORITY_KEY_IDENTIFIER aki;
    // From here on the result is the caller's buffer, already cleared, so a controller without the
    // identifier gives an empty string and not a null pointer.
    if (!kv::cda_ok(cda) || !spdm_supports(cda, kSPDMAuthorityKeyIdentifier) ||
        !OV_RequestSPDMAuthorityKeyIdentifier(cda, &aki))
        return buffer;
    char hex[2 * kBytes + 1] = {};
    OV_ConvertBufferToHexStringSafe(hex, sizeof hex, aki.bAuthorityKeyIdentifier, kBytes);
    // Spreads the digit pairs three characters apart: hex "1234" becomes "12:34". No separator
    // follows the last pair, so the zero from the earlier clearing ends the text there.
    for (uint32_t i = 0; i < kBytes; ++i) {
        buffer[3 * i] = hex[2 * i];
        buffer[3 * i + 1] = hex[2 * i + 1];
        if (i + 1 < kBytes) buffer[3 * i + 2] = ':';
    }
    return buffer;
}

// Checks the controller's reply, then converts it into one block that the caller owns. The output
// pointer is cleared at the start and set only at the end, so every answer but kManagedListedOK
// leaves it null.
KV_API uint32_t OV_GetControllerManagedNVMeDrives(PCDA cda, CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST** list) {
    if (!list) return kManagedNullOut;
    *list = nullptr;
    if (!kv::cda_ok(cda) || !(OV_ControllerSupportsManagedNVMeDriveInfo(cda) & 1)) return kManagedNotSupported;
    kv::OvPtr<uint8_t> source(static_cast<uint8_t*>(_OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer(cda)));
    if (!source) return kManagedUnreadable;
    // The reader hands out at least the bytes the length field counts.
    const uint32_t bytes_that_follow = kv::get_le32(source.get());
    const kv::Bytes reply{source.get(),
                          static_cast<uint32_t>(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST)) + bytes_that_follow};
    uint8_t count = 0;
    if (bytes_that_follow == 0) return kManagedNone;
    // A reply too short to hold its own count is not a list.
    if (!reply.u8_at(offsetof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER, bDeviceCount), count))
        return kManagedUnreadable;
    if (count == 0) return kManagedNone;
    // The entry size is the count's share of what follows the header; it must
    // hold a whole entry.
    constexpr uint32_t kHeaderRest =
        sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER) - sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST);
    // With 100 bytes left after the header and 4 devices the stride is 25; a remainder is ignored.
    // The comparison comes first because the unsigned subtraction would wrap for a short reply,
    // and count is known to be nonzero here.
    const uint32_t stride = bytes_that_follow >= kHeaderRest ? (bytes_that_follow - kHeaderRest) / count : 0;
    // With a stride at least as long as the known entry, every entry read below ends within the
    // bytes the reply counts.
    if (stride < sizeof(CTRL_MANAGED_NVME_DRIVE_INFO)) {
        SC_DebugLog(1, 0, "CTRL_MANAGED_NVME_DRIVE_INFO_LIST: %u bytes for %u devices is less than %u bytes each\n",
                    bytes_that_follow, count, static_cast<uint32_t>(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO)));
        return kManagedUnreadable;
    }
    // The count is a single byte, so the sum stays small: at most 255 * 14 = 3570 bytes of entries
    // plus the header.
    const uint32_t size = static_cast<uint32_t>(sizeof(CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST) +
                                                count * sizeof(CONTROLLER_MANAGED_NVME_DRIVE_INFO));
    auto* out = static_cast<CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST*>(kv::alloc_zeroed(size));
    if (!out) {
        SC_DebugLog(1, 0, "Failed to allocate buffer of %u bytes for CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST.\n", size);
        return kManagedNoMemory;
    }
    out->count = count;
    // The entries lie in the same allocation, right behind the header, so they live and die with
    // the list. A plain copy of the header would still point into this block.
    out->entries = reinterpret_cast<CONTROLLER_MANAGED_NVME_DRIVE_INFO*>(out + 1);
    for (uint32_t i = 0; i < count; ++i) {
        // Steps by the stride but reads only the known part, so entries that are longer than this
        // structure are accepted and their extra bytes skipped.
        const kv::Bytes e = reply.sub(sizeof(CTRL_MANAGED_NVME_DRIVE_INFO_LIST_HEADER) + i * stride,
                                      sizeof(CTRL_MANAGED_NVME_DRIVE_INFO));
        CTRL_MANAGED_NVME_DRIVE_INFO drive;
        // Copied into a local because an entry can start at any byte offset in the reply, where
        // direct access through a structure pointer could be misaligned.
        std::memcpy(&drive, e.p, sizeof drive);
        CONTROLLER_MANAGED_NVME_DRIVE_INFO& d = out->entries[i];
        d.segment = drive.wSegment;
        d.bus = drive.bBus;
        d.device = drive.bDevice;
        d.function = drive.bFunction;
        std::memcpy(d.slot_label, drive.bSlotLabel, sizeof d.slot_label);
    }
    *list = out;
    return kManagedListedOK;
}

}  // extern "C"
