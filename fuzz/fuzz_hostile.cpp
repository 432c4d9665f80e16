// A hostile controller behind the whole interface. Each run starts the
// simulated controller from one of its configurations, lets the input decide
// what it answers, then discovers it, initializes the data area, re-enumerates,
// calls every row of the entry-point table (entry_points.cpp) with its plausible
// arguments, un-initializes and destroys what it got.
//
// Input:
//   u8 base: 0 default controller, 1 with a small RAID configuration, 2 with the
//      whole configuration (encryption, managed SEDs, an enclosure with a UBM
//      SEP, remote volumes), mod 3
//   u8 x3 the indexes this run passes (each picks from kIndexes), u8 the second
//      number (also from kIndexes)
//   u8 faults (mod 4), then per fault: u8 kind, u8 skip, u8 count, u8 value
//      (transport faults: failed sends, wrong tag, IU, sequence, flags, sizes)
//   then answer rules to the end, each: u8 key (a BMIC command, or with bit 4 of
//   mode a SCSI operation code), u8 mode, u16 address (the low 16 bits of the
//   BMIC address, compared when bit 3 of mode is set), u16 length (mod 4096),
//   the bytes. Mode bits 0-1: 0 answer the bytes, 1 patch the controller's own
//   answer (bytes 0-1 the offset, the rest written there), 2 an error answer
//   (byte 0 SCSI status, bytes 1-2 command status, the rest sense data), 3 the
//   next send gets the bytes raw, framing and all; bit 2 the rule answers every
//   matching command, else only the first.
//
// KV_FUZZ_VERBOSE set: each run prints how many BMIC commands of each code it
// answered (to see what a seed reaches).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "config_fixture.h"
#include "diagcore.h"
#include "entry_points.h"
#include "fuzz_reader.h"
#include "korvane.h"
#include "sim.h"
#include "syscore.h"

namespace {

using fuzz::Reader;

struct Rule {
    uint8_t key, mode;
    uint16_t address;
    sim::Bytes bytes;
    bool used = false;
};

enum : uint8_t { kAnswer = 0, kPatch = 1, kError = 2, kRaw = 3 };
constexpr uint8_t kEvery = 1u << 2, kMatchAddress = 1u << 3, kOpcode = 1u << 4;

std::vector<Rule> g_rules;

std::optional<sim::Reply> answer(sim::Controller& ctrl, const sim::Command& c) {
    for (Rule& r : g_rules) {
        if (r.used && !(r.mode & kEvery)) continue;
        if (r.mode & kOpcode) {
            if (c.opcode() != r.key) continue;
        } else if (!c.is_bmic() || c.bmic_command() != r.key) {
            continue;
        }
        if ((r.mode & kMatchAddress) && (c.bmic_address() & 0xFFFF) != r.address) continue;
        r.used = true;
        switch (r.mode & 3) {
        case kAnswer:
            return sim::Reply::ok(r.bytes);
        case kPatch: {
            sim::Bytes base;
            const auto stored = ctrl.bmic.find({c.bmic_command(), c.bmic_address(), c.bmic_index()});
            if (stored != ctrl.bmic.end()) base = stored->second.bytes;
            if (r.bytes.size() < 2) return sim::Reply::ok(base);
            sim::Buffer patched(base);
            const size_t at = r.bytes[0] | r.bytes[1] << 8;
            patched.put_bytes(at, r.bytes.data() + 2, r.bytes.size() - 2);
            return sim::Reply::ok(patched.bytes);
        }
        case kError: {
            const uint8_t status = r.bytes.empty() ? 2 : r.bytes[0];
            const uint16_t command_status =
                r.bytes.size() > 2 ? static_cast<uint16_t>(r.bytes[1] | r.bytes[2] << 8) : 0;
            sim::Bytes sense(r.bytes.size() > 3 ? r.bytes.begin() + 3 : r.bytes.end(), r.bytes.end());
            if (sense.size() > 256) sense.resize(256);
            return sim::Reply::fail(status, command_status, sense);
        }
        case kRaw:
            sim::model().script({.bytes = r.bytes});
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void quiet(uint32_t, uint32_t, const char* text) {
    // Touch the text so that a bad format argument shows.
    volatile size_t length = std::strlen(text);
    (void)length;
}

void lay_out(uint8_t base) {
    sim::load_default();
    switch (base % 3) {
    case 1:
        sim::config::lay_out_arrays(sim::model().controller());
        break;
    case 2:
        sim::config::lay_out_configuration(sim::model().controller());
        break;
    }
}

constexpr sim::FaultKind kFaultKinds[] = {
    sim::FaultKind::kSendFail,    sim::FaultKind::kWrongTag,      sim::FaultKind::kWrongIu,
    sim::FaultKind::kWrongSeq,    sim::FaultKind::kWrongFlags,    sim::FaultKind::kShortMessageSize,
    sim::FaultKind::kShortAnswer, sim::FaultKind::kCommandStatus, sim::FaultKind::kOversize,
};

constexpr uint32_t kWalkLimit = 1024;  // more steps than any walk has values

void call_rows(entry::Call& c, const uint32_t (&indexes)[3]) {
    for (size_t i = 0; i < entry::kEntryPointCount; ++i) {
        const entry::EntryPoint& e = entry::kEntryPoints[i];
        const int rounds = (e.uses & entry::kIndex) ? 3 : 1;
        for (int k = 0; k < rounds; ++k) {
            c.index = indexes[k];
            if (e.uses & entry::kWalk) {
                uint32_t steps = 0;
                c.previous = 0xFFFF;
                do {
                    c.previous = static_cast<uint16_t>(e.call(c));
                } while (c.previous != 0xFFFF && ++steps < kWalkLimit);
                // Started past every count.
                c.previous = static_cast<uint16_t>(indexes[k]);
                e.call(c);
                c.previous = 0xFFFF;
            } else {
                e.call(c);
            }
        }
    }
}

PCDA g_cda = nullptr;
std::vector<uint8_t> g_scratch(entry::kScratchSize);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitializeSysCore();
    InitializeKorvane();
    InitializeDiagCore();
    SC_SetDebugCallback(quiet);
    SC_SetDebugLogMask(0xFFFFFFFFu);
    SC_SetDebugLogLevel(3);
    g_cda = static_cast<PCDA>(std::calloc(1, OV_GetCDASize()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Reader in{bytes, size};
    lay_out(in.u8());
    uint32_t indexes[3];
    for (uint32_t& i : indexes) i = entry::kIndexes[in.u8() % entry::kIndexCount];
    const uint32_t second = entry::kIndexes[in.u8() % entry::kIndexCount];
    const uint8_t faults = in.u8() % 4;
    for (uint8_t f = 0; f < faults; ++f) {
        const uint8_t kind = in.u8();
        const uint8_t skip = in.u8();
        const uint8_t count = in.u8();
        const uint8_t value = in.u8();
        sim::model().inject({.kind = kFaultKinds[kind % (sizeof kFaultKinds / sizeof kFaultKinds[0])],
                             .count = count % 4 + 1,
                             .value = value ? value : 1u,
                             .skip = skip});
    }
    g_rules.clear();
    while (!in.done() && g_rules.size() < 64) {
        Rule r;
        r.key = in.u8();
        r.mode = in.u8();
        r.address = in.u16();
        r.bytes = in.take(in.u16() % 4096);
        g_rules.push_back(std::move(r));
    }
    sim::Controller& ctrl = sim::model().controller();
    ctrl.handler = [&ctrl](const sim::Command& c) { return answer(ctrl, c); };

    SC_DEVICE_LIST* list = SC_CreateControllerDescriptorList();
    if (list && list->head && OV_InitializeCDA(g_cda, list->head->descriptor) == OV_CDA_READY) {
        OV_ReenumerateCDA(g_cda);
        entry::Call c{.cda = g_cda,
                      .controller = OV_GetControllerDeviceDescriptor(g_cda),
                      .index = 0,
                      .second = second,
                      .previous = 0xFFFF,
                      .pcie_eid = sim::defaults::kPcieEid,
                      .i2c_eid = sim::defaults::kI2cEid,
                      .buffer = g_scratch.data(),
                      .size = entry::kScratchSize};
        call_rows(c, indexes);
    }
    OV_UnInitializeCDA(g_cda);
    SC_DestroyDeviceDescriptorList(list);

    if (std::getenv("KV_FUZZ_VERBOSE")) {
        size_t counts[256] = {};
        for (const sim::Command& c : sim::model().journal.commands)
            if (c.is_bmic()) ++counts[c.bmic_command()];
        for (int k = 0; k < 256; ++k)
            if (counts[k]) std::fprintf(stderr, "BMIC 0x%02X: %zu\n", k, counts[k]);
    }
    g_rules.clear();
    sim::model().controller().handler = nullptr;
    sim::reset();
    return 0;
}
