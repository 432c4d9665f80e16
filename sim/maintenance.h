// Controller-side models of the controller's logs, the identification LEDs
// and the single-drive maintenance commands. Each install() puts a handler in
// front of the controller's existing one and returns the model, which lives as
// long as that handler. Buffers are laid out from documented offsets.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "sim.h"

namespace sim::logs {

constexpr uint8_t kReadControllerLog = 0x77;
enum : uint8_t { kCrashDump = 1, kSerialOutput = 2, kDebugToken = 4, kPersistentEvents = 5 };

// BMIC 0x77: drive index = selector | flag << 8, address = byte offset.
// Flag 0 answers the size word (4 bytes LE), flag 1 the content from the
// offset (zeros past the end).
struct Model {
    std::map<uint8_t, Bytes> logs;             // by selector
    std::map<uint8_t, uint32_t> reported;      // a size word other than the log's length
    std::optional<size_t> fail_content_read;   // CHECK CONDITION on this content read (0 = first)
    bool fail_size = false;                    // CHECK CONDITION on the size read
    size_t content_reads = 0;
    // A log of `size` bytes, byte i being (i * 7 + seed) & 0xFF.
    static Bytes pattern(size_t size, uint8_t seed = 0);
};
Model& install(Controller& controller);

}  // namespace sim::logs

namespace sim::leds {

constexpr uint8_t kSense = 0x17, kWrite = 0x16;
// MAINTENANCE_OPERATION (1,024 bytes).
constexpr size_t kSize = 1024;
constexpr size_t kDuration = 0, kElapsed = 4, kMaintenanceFlags = 8, kOffsetToExtendedFlags = 264;
constexpr size_t kMaximumPhysicalDevices = 266, kTotalLength = 268, kFixedLength = 272;

// The controller's LED state; each sense read reports `elapsed` and then lets
// `tick` tenths of a second pass. A write starts a new duration.
struct Model {
    uint32_t duration = 0, elapsed = 0, tick = 0;
    uint16_t offset = 276, count = 16;
    uint32_t total = kSize, fixed = 276;
    uint8_t legacy = 0;                 // every legacy flag byte
    std::map<uint16_t, uint8_t> flags;  // per-drive flag bytes (missing: 0)
    Bytes buffer() const;               // the read answer
};
Model& install(Controller& controller);

}  // namespace sim::leds

namespace sim::drive_ops {

constexpr uint8_t kDisable = 0xF1, kMNPStatistics = 0xA0, kRequery = 0x9A, kSecurityRefresh = 0x1F;
constexpr uint8_t kEnableLogicalDrive = 0x52, kEnableFailedLogicalDrive = 0xE0;
constexpr uint32_t kReenable = 0x10000;
constexpr uint32_t kMNPResetGuarded = 0x8400, kMNPResetPlain = 0x1000;
// What the controller expects ahead of the guarded statistics reset.
extern const std::string kMNPGuardText;

// Disable clears bit 0 (working) of the drive's bDeviceFlags in its identify
// reply, re-enable sets it again; a guarded MNP reset without the guard text,
// or any command listed in `refuse`, is CHECK CONDITION. Enabling a failed
// logical drive sets its unit status to 0.
struct Model {
    std::set<uint8_t> refuse;
    size_t guard_refusals = 0;
};
Model& install(Controller& controller);

}  // namespace sim::drive_ops
