// Controller-side models of drive erase, the event queues and the firmware
// collect buffer with image activation and online firmware activation. Each
// install() puts a handler in front of the controller's existing one and
// returns the model, which lives as long as that handler (until the next
// reset or load of the model). Buffers are laid out from documented offsets.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim.h"

namespace sim::erase {

// ERASE_STATE (BMIC 0xE5 read, 0xE4 write).
constexpr size_t kFixedSize = 664;
constexpr size_t kOffsetToPhysical = 0, kOffsetToLogical = 4, kMaxPhysical = 8, kMaxLogical = 10;
constexpr size_t kTotalLength = 12, kFixedLength = 16, kSupportFlags = 20, kOptionFlags = 21;

// Erase word states.
enum : uint8_t { kNone = 0, kQueued = 1, kErasing = 2, kCompleted = 3, kFailed = 4, kAborted = 5 };

struct Model {
    uint32_t physical_offset = kFixedSize;  // where the physical-drive words start
    uint32_t logical_offset = 0;
    uint16_t max_physical = 16, max_logical = 0;
    std::optional<uint32_t> total;  // dwTotalStructureLength; default: the end of the physical words
    uint32_t fixed_length = kFixedSize;
    uint8_t support_flags = 0, option_flags = 0;
    std::map<uint16_t, uint16_t> words;  // the status word of each drive (missing: 0)

    // State in bits 0-2, the pattern code in bits 3-7, the percentage in bits 8-14.
    void set(uint16_t pd, uint8_t state, uint8_t pattern_code = 0, uint8_t percent = 0);
    Bytes buffer() const;  // the read answer, whole
};

// Reads answer the model; a write applies each physical word's request:
// start queues the drive with the request's pattern, stop aborts a queued or
// running erase and returns a completed, failed or aborted drive to state 0.
// An error stored for a key answers in place of the model.
Model& install(Controller& controller);

}  // namespace sim::erase

namespace sim::events {

constexpr size_t kEventSize = 512;
constexpr size_t kClassCode = 4, kCodeWord2 = 6, kCodeWord3 = 8;

// Four queues of 512-byte events; BMIC 0xD0 with address bits 4-7 naming the
// queue takes the front one, or answers zeros when the queue is empty.
struct Model {
    std::array<std::deque<Bytes>, 4> queues;
    // An event with the three code words given and `tail` at byte 16 onwards.
    void push(uint32_t queue, uint16_t class_code, uint16_t word2 = 0, uint16_t word3 = 0, Bytes tail = {});
};
Model& install(Controller& controller);

}  // namespace sim::events

namespace sim::firmware {

constexpr uint32_t kChunk = 16384;
constexpr uint16_t kControllerIndex = 0, kBackplaneIndex = 256;
constexpr size_t kOfaResponseSize = 16;

// What one collect buffer holds.
struct Collect {
    uint16_t count = 0;  // chunks announced by chunk 1
    uint16_t next = 1;   // chunk expected next
    bool broken = false;
    Bytes data;
    bool complete() const { return !broken && count != 0 && next == count + 1; }
};

// Raw activation states of ONLINE_FIRMWARE_ACTIVATION_STATUS byte 0.
enum : uint8_t { kOfaIdle = 255, kOfaFailed = 254, kOfaAborted = 252, kOfaPending = 253, kOfaDelaying = 251 };

struct Model {
    std::map<uint16_t, Collect> collect;  // by drive index: 0 controller, 256 backplane
    std::optional<uint16_t> fail_chunk;   // CHECK CONDITION for this chunk number
    // A failed send of this fragment (0 = first message) of this chunk, on every medium.
    std::optional<std::pair<uint16_t, int>> fail_fragment;
    size_t frees = 0;  // 0xD3 commands seen

    bool activate_ok = true, validate_ok = true;
    Bytes pending;                        // the image the controller will run (0xF7)
    std::map<uint8_t, Bytes> backplanes;  // flashed images by enclosure index
    Bytes security{0, 0};                 // the 2-byte answer of 0xE3
    Bytes backplane_answer;               // what the single-transfer 0x6C writes back (default: 0xEE bytes)

    // Online activation: sub-command answers and the state machine.
    Bytes validate_response = Bytes(kOfaResponseSize, 0);
    Bytes initiate_response = Bytes(kOfaResponseSize, 0);
    Bytes abort_response = Bytes(kOfaResponseSize, 0);
    std::vector<Bytes> initiate_requests;
    uint8_t ofa_raw = kOfaIdle, ofa_percent = 0;
    // One phase on: pending -> 1 ... 6 -> idle; delaying -> pending.
    void step();

    Bytes manufacturing;  // raw manufacturing data read and written through 0x46
    size_t toggles = 0;
};

// Collect-buffer chunks must come in order with one count, 16 KiB each but the
// last; anything else breaks the collection (CHECK CONDITION) until chunk 1
// starts a new one. Activation, validation and backplane activation need a
// complete collection. Initiate moves an accepted activation to pending, abort
// of a pending or delaying activation to aborted.
Model& install(Controller& controller);

}  // namespace sim::firmware

namespace sim::deferred {

// The container of a deferred drive update, by documented offsets.
constexpr uint32_t kChunk = 32768;
constexpr size_t kMagic = 0, kHeaderSize = 4, kHeaderCrc = 8, kStatusOffset = 12, kStatusSize = 16, kStatusCrc = 20;
constexpr size_t kRequestOffset = 24, kRequestSize = 28, kRequestCrc = 32, kDataOffset = 36, kDataSize = 40;
constexpr size_t kDataCrc = 44;
constexpr size_t kHeaderBytes = 48, kStatusBytes = 44, kRequestBytes = 112, kRecordBytes = 40;
constexpr size_t kStatusAt = 48, kRequestAt = 92, kRecordsAt = 204;
// DDFF_STATUS and DDFF_REQUEST fields.
constexpr size_t kGlobalStatus = 4, kStatus = 8, kRequestDate = 12, kRequestTime = 16, kOldRomVersion = 28;
constexpr size_t kFlags = 4, kComponentName = 8, kComponentVersion = 40, kComponentRomVersion = 44;
constexpr size_t kMinimumEngineVersion = 48, kDeviceVendorId = 52, kDeviceProductId = 60, kDeviceFwRevision = 76;
constexpr size_t kDeviceSerialNumber = 80, kInstructionOffset = 100, kInstructionCount = 104;
constexpr size_t kInstructionSize = 108;

// The reflected CRC-32 of IEEE 802.3, bit by bit.
uint32_t crc32(const uint8_t* bytes, size_t size);

struct Collect {
    uint8_t count = 0, next = 1;
    bool broken = false;
    Bytes data;
};

// What the controller holds for one drive: the 156 bytes of BMIC 0x27.
struct Held {
    Bytes status = Bytes(kStatusBytes, 0);
    Bytes request = Bytes(kRequestBytes, 0);
};

struct Model {
    std::map<uint16_t, Collect> collect;  // by drive number
    std::map<uint16_t, Held> held;        // what a commit left; tests may alter it
    std::map<uint16_t, Bytes> committed;  // the container each drive's commit took
    std::optional<uint8_t> fail_chunk;    // CHECK CONDITION for this chunk number
    bool commit_ok = true;
    std::function<void(Held&)> on_commit;  // alters what a commit leaves held
    std::string refusal;  // why the last commit was refused, for assertion messages
};

// Chunks (0x36) carry the drive in address bits 24-31 and the drive index,
// their number and count in bits 8-15 and 16-23; each is 32 KiB, in order,
// chunk 1 starting a new collection. The commit (0x37, the 4-byte value 2)
// parses the whole collection: magic, section offsets and sizes, the four
// CRCs; a container that passes becomes the drive's held status and request,
// which 0x27 reads back (zeros for a drive without one).
Model& install(Controller& controller);

}  // namespace sim::deferred
