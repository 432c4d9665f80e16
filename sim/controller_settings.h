// The controller applies the settings the library writes at once and shows
// them on the next read: controller parameters (connector rates and modes,
// boot volumes, single fields), the pending discovery configuration, the
// clear-configuration requests, the power mode, the clock, the out-of-band
// interface and the SPDM certificate slots. Offsets are the documented ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim.h"

namespace sim::settings {

namespace cmd {
constexpr uint8_t kSetControllerParameters = 0x63, kSenseControllerParameters = 0x64;
constexpr uint8_t kClearConfiguration = 0x6E, kOOBConfiguration = 0x80, kDiscoveryConfiguration = 0x83;
constexpr uint8_t kSetControllerTime = 0xA5, kSPDM = 0xEB, kPowerMode = 0xEE, kIdentifyPhysicalDrive = 0x15;
}  // namespace cmd

// CONTROLLER_PARAMETERS.
namespace parameters {
constexpr size_t kPrimaryBootLun = 156, kSecondaryBootLun = 172, kNVRAMFlags = 123;
constexpr size_t kMoreNVRAMFlags = 200, kConnectorMode = 207, kNumOSBootableDrives = 223;
constexpr size_t kRTCCentury = 228, kRTCYear = 232, kRTCMonth = 236, kRTCDay = 240;
constexpr size_t kRTCHour = 244, kRTCMinute = 248, kRTCSecond = 252;
constexpr size_t kConnectorMaxPhyRate = 259, kExpanderSpinupMinimumDuration = 286, kPCIeOrderingPending = 291;
constexpr size_t kPCIeMRRSOverride = 294, kPrebootHealthReporting = 295, kConnectorMaxPCIeRate = 296;
}  // namespace parameters

// The clock buffer of BMIC 0xA5: markers around eight BCD bytes.
namespace clock {
constexpr size_t kSize = 20;
constexpr char kOpening[] = "KVCLK:";
constexpr char kClosing[] = ":END";
constexpr size_t kLength = 6, kHour = 8, kMinute = 9, kSecond = 10, kMonth = 12, kDay = 13, kCentury = 14;
constexpr size_t kYear = 15, kClosingAt = 16;
}  // namespace clock

// Clear-configuration request types (first u32 of the 512-byte buffer).
enum : uint32_t { kClearLogicalDrives = 1, kClearDrive = 2, kClearNVRAM = 4, kClearLogs = 32 };

struct Model {
    // The request types received, in order; type 2 with its drive.
    std::vector<std::pair<uint32_t, uint32_t>> clears;
    // The parameters a factory reset (type 4) restores; taken at install.
    Bytes factory_parameters;
    size_t logs_erased = 0;
    // Decoded clock writes: {century, year, month, day, hour, minute, second}.
    std::vector<std::vector<uint32_t>> clock_writes;
};

// Installs the model in front of the controller's handler and returns it.
Model& install(Controller& controller);

}  // namespace sim::settings
