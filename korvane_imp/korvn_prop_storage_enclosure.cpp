// Storage enclosures of a controller, from their records.
#include "korvn_array.h"
#include "kv_base.h"

extern "C" {

KV_API uint16_t OV_EnumerateControllerStorageEnclosures(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda)) return 0xFFFF;
    if (!OV_RequestStorageEnclosureInfo(cda)) return kv::kWalkEnd;
    return kv::next_number(previous, kMaxStorageEnclosuresSupported,
                           [&](uint32_t se) { return (cda->se_record_list[se].flags & kSERecordValid) != 0; });
}

}  // extern "C"

// ---- Backplane interface of an enclosure.
namespace {

// By the enclosure's first SEP device type; 4 is a UBM backplane.
constexpr uint8_t kBackplaneInterface[] = {0, 1, 2, 3, 5, 5, 4, 4, 255, 255, 6};
constexpr uint32_t kInterfaceUnknown = 255;

}  // namespace

extern "C" {

KV_API uint32_t OV_GetStorageEnclosureBackplaneInterfaceType(PCDA cda, uint32_t enclosure) {
    if (!kv::cda_ok(cda) || enclosure >= kMaxStorageEnclosuresSupported || !OV_RequestStorageEnclosureInfo(cda))
        return kInterfaceUnknown;
    const StorageEnclosureRecord& r = cda->se_record_list[enclosure];
    if (!(r.flags & kSERecordValid)) return kInterfaceUnknown;
    const CDA_SENSE_BUS_PARAMETERS& bus = r.sense_bus_parameters_buffer;
    if (bus.bSEPCount == 0) return 0;
    const uint8_t type = bus.bSEPDeviceTypes[0];
    return type < sizeof kBackplaneInterface ? kBackplaneInterface[type] : kInterfaceUnknown;
}

}  // extern "C"
