// One table of the library's entry points, called with plausible arguments by
// the hostile-controller fuzz target (fuzz_hostile) and by the tests of refused
// arguments (tests/programs/entry_points).
//
// Adding an entry point: add one row to kEntryPoints in entry_points.cpp, in the
// block of its area, e.g.
//
//   {.name = "OV_GetPhysicalDriveBasicInfo", .uses = kArea | kIndex,
//    KV_CALL(OV_GetPhysicalDriveBasicInfo(c.cda, c.index16()))},
//
// - .uses says which arguments the row takes: kArea the controller data area
//   (c.cda), kDescriptor the controller descriptor (c.controller), kIndex a
//   drive, logical-drive, array, connector or enclosure number (c.index, also
//   c.index16() and c.index8(); the driver passes 0, 1, 255, 300, 383, 384,
//   0xFFFF and the other edges of kIndexes), kWalk an enumerator whose previous
//   value is c.previous (walked from 0xFFFF to the end, and started past every
//   count).
// - c.second is a second number (phy, slot, sub-command, kind), c.buffer and
//   c.size a scratch buffer of kScratchSize bytes for any out-argument, c.out<T>()
//   the same buffer typed.
// - KV_CALL(expression) turns the result into a number: integers as they are,
//   borrowed pointers as 0 or 1. Wrap what the caller owns so it is freed:
//   heap(p) for _OV_free, descriptor(p), list(p); an update triple gets its
//   buffer from its ...ForUpdate call inside the row.
// - .refused is what the entry point returns for a null area, an area that
//   OV_InitializeCDA never stamped, or a null descriptor (0 unless given:
//   0xFFFF for enumerators and index lookups, 255 for unknown numbers, an error
//   code where the entry point documents one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "korvane.h"
#include "syscore.h"

namespace entry {

enum Uses : uint32_t {
    kArea = 1u << 0,
    kDescriptor = 1u << 1,
    kIndex = 1u << 2,
    kWalk = 1u << 3,
};
constexpr Uses operator|(Uses a, Uses b) { return static_cast<Uses>(static_cast<uint32_t>(a) | b); }

constexpr uint32_t kScratchSize = 64 * 1024;

struct Call {
    PCDA cda;
    const SC_DEVICE_DESCRIPTOR* controller;
    uint32_t index;
    uint32_t second;
    uint16_t previous;
    uint8_t pcie_eid, i2c_eid;  // the controller's, so that a row that sets them keeps it reachable
    void* buffer;               // kScratchSize bytes
    uint32_t size;

    uint16_t index16() const { return static_cast<uint16_t>(index); }
    uint8_t index8() const { return static_cast<uint8_t>(index); }
    uint16_t second16() const { return static_cast<uint16_t>(second); }
    uint8_t second8() const { return static_cast<uint8_t>(second); }
    template <class T>
    T* out() const {
        return static_cast<T*>(buffer);
    }
};

struct EntryPoint {
    const char* name;
    Uses uses;
    uint64_t refused = 0;
    uint64_t (*call)(const Call& c);
};

extern const EntryPoint kEntryPoints[];
extern const size_t kEntryPointCount;

// Index arguments every indexed row is called with: the edges of the drive,
// logical-drive, array, connector and enclosure counts and the numbers above.
extern const uint32_t kIndexes[];
extern const size_t kIndexCount;

// Results of KV_CALL.
template <class T>
uint64_t result(T value) {
    if constexpr (std::is_pointer_v<T>)
        return value != nullptr ? 1 : 0;
    else
        return static_cast<uint64_t>(value);
}
template <class F>
uint64_t run(F f) {
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        return 0;
    } else {
        return result(f());
    }
}
uint64_t heap(void* p);
uint64_t descriptor(SC_DEVICE_DESCRIPTOR* p);
uint64_t list(SC_DEVICE_LIST* p);

// Diagnostic reports (entry_points_report.cpp): a report created and destroyed;
// one generated and checked by the recorder (a nesting violation aborts); a
// drive bitmap table, whose rows read the drives' getters.
uint64_t report_created(PCDA cda);
uint64_t report_generated(PCDA cda);
uint64_t report_drive_bitmap(PCDA cda, uint32_t index);

}  // namespace entry

#define KV_CALL(...) \
    .call = [](const ::entry::Call& c) -> uint64_t { return ::entry::run([&] { return __VA_ARGS__; }); }
