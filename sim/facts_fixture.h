// Controller facts the simulated controller serves on request: temperature
// sensors, SPDM information and certificate chains, the managed NVMe drive
// list and foreign drives' key identifiers, laid out from documented offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "sim.h"

namespace sim::facts {

// SENSE SENSORS (BMIC 0x78), sub-command 1 (temperature) in the drive index's high byte.
namespace sensor {
constexpr uint16_t kTemperature = 1;
constexpr size_t kHeader = 12, kEntry = 47;  // u32 number_of_sensors at 0
constexpr size_t kIndex = 0, kReading = 4, kLocation = 10, kMaxSincePowerOn = 15;
constexpr size_t kCritical = 23, kCaution = 27, kWarning = 31;
}  // namespace sensor
struct Sensor {
    uint8_t index;
    uint32_t reading, max_since_poweron;
    uint8_t location;
    uint32_t critical, caution, warning;
};
// Sensor i with values no other sensor has.
Sensor numbered_sensor(uint8_t i);
Buffer& put_temperature_sensors(Target& t, const std::vector<Sensor>& sensors);

// SPDM (BMIC 0xEB).
namespace spdm {
constexpr uint32_t kInfo = 0, kAuthorityKeyIdentifier = 0x3000000;
constexpr uint32_t slot(uint8_t n) { return 0x1000000u | uint32_t{n} << 16; }
constexpr uint32_t chain(uint8_t n) { return 0x2000000u | uint32_t{n} << 16; }
constexpr size_t kInfoSize = 24, kEID = 0, kSPDMVersion = 5, kCTExponent = 6, kFlags = 7;
constexpr size_t kSlotSize = 4, kChainSize = 32772, kChainBytes = 4, kAKISize = 20;
}  // namespace spdm
// Controller information, the status of slots 0-7 (0 sealed) and each sealed
// slot's chain of `length` bytes, byte i of slot s being (s * 31 + i) & 0xFF.
void put_spdm(Target& t, uint8_t version, uint8_t eid, uint8_t ct_exponent, uint32_t flags,
              const std::vector<uint8_t>& slot_status, uint32_t length);
uint8_t chain_byte(uint8_t slot, size_t i);

// Managed NVMe drives (BMIC 0x48, address 1): u32 bytes that follow, count at
// 7, entries of `stride` bytes from 8 (segment u16 at 0, bus 2, device 3,
// function 4, slot label 8 characters at 12).
struct ManagedDrive {
    uint16_t segment;
    uint8_t bus, device, function;
    std::string label;
};
Buffer& put_managed_nvme(Target& t, const std::vector<ManagedDrive>& drives, size_t stride = 20);

// Managed SED (BMIC 0xE8) replies of one drive: page 3 two 32-byte texts,
// page 7 two u32 lengths then two 256-byte identifiers at 8 and 264.
Buffer& put_foreign_key_strings(Target& t, uint16_t pd, const std::string& first, const std::string& second);
Buffer& put_foreign_key_raw(Target& t, uint16_t pd, const Bytes& first, const Bytes& second, uint32_t first_length,
                            uint32_t second_length);

// Feature pages that open every gate these facts sit behind, on top of the
// default pages: OOB commands and interfaces (E/3), reboot reasons and flash
// types (E/4), relaxed ordering, expander scan and UEFI health (E/5), SPDM
// (E/D), managed NVMe reads (E/10), PCIe sizes (8/1), the event log policy
// (C/1), the spares spin policy (2/1), the OEM identifier (E/8), drive SED
// reporting (6/1) and managed SEDs (0x11/1, `sed_flags`).
fixture::FeaturePages facts_pages(uint8_t oem_id = 0, uint8_t sed_flags = 0x07);

}  // namespace sim::facts
