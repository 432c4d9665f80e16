// A hostile controller behind the interface. Each run starts the simulated
// controller from one of its configurations, lets the input decide what it
// answers, then discovers it, initializes the data area, re-enumerates, calls
// the rows of the entry-point table (entry_points.cpp) the input chose with
// their plausible arguments, un-initializes and destroys what it got.
//
// Input:
//   u8 plan, then what the plan reads (row numbers are taken mod the table's size):
//      0xFF the whole table, in its order, after a re-enumeration;
//      else bits 6 and 7 both set: re-enumerate before the rows (they load what
//      they need otherwise); bit 5 set: the controller's firmware activation
//      idle and arrays of up to 128 drives, as a host program's simulated
//      controller has them (so that a working copy can be made); and by
//      (plan & 0x1F) % 3:
//      0 a slice: u16 first row, u8 length (1 + length % 8 rows from it);
//      1 rows: u8 count (1 + count % 8), then a u16 row number each, run in that order;
//      2 a workflow of kWorkflows: u8 which, u8 count (1 + count % 8), then a u8
//        each picking a row of the workflow's rows, and a u8 picking its finish;
//        its setup rows run first, the picked ones in order, the finish last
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
// An input of the whole-table format before plans existed is the same bytes
// after a plan byte of 0xFF. The fuzzer's own inputs never have it (see
// LLVMFuzzerCustomMutator): the whole table is for replaying those inputs.
//
// KV_FUZZ_VERBOSE set: each run prints the rows it calls and how many BMIC
// commands of each code it answered (to see what a seed reaches).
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

void lay_out(uint8_t base, bool editable) {
    sim::load_default();
    sim::Controller& ctrl = sim::model().controller();
    switch (base % 3) {
    case 1:
        sim::config::lay_out_arrays(ctrl);
        break;
    case 2:
        sim::config::lay_out_configuration(ctrl);
        break;
    }
    if (editable) {
        sim::fixture::ControllerFixture f(ctrl);
        f.online_firmware_activation_status().resize(16).put_u8(0, 255);
        f.identify().put_u16(sim::fixture::identify::kMaximumPhysicalDrivesPerLogicalUnit, 128);
    }
}

constexpr sim::FaultKind kFaultKinds[] = {
    sim::FaultKind::kSendFail,    sim::FaultKind::kWrongTag,      sim::FaultKind::kWrongIu,
    sim::FaultKind::kWrongSeq,    sim::FaultKind::kWrongFlags,    sim::FaultKind::kShortMessageSize,
    sim::FaultKind::kShortAnswer, sim::FaultKind::kCommandStatus, sim::FaultKind::kOversize,
};

constexpr uint32_t kWalkLimit = 1024;  // more steps than any walk has values

void call_row(entry::Call& c, const entry::EntryPoint& e, const uint32_t (&indexes)[3]) {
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

// A workflow: rows that set up what the others act on (run first), the rows an
// input picks from (a span of the table, first to last), and the rows one of
// which finishes it (a span; none when null).
struct Workflow {
    const char* setup;
    const char* first;
    const char* last;
    const char* finish_first;
    const char* finish_last;
};
constexpr const char* kCopy = "OV_CreateEditableConfiguration";
constexpr const char* kCommits = "OV_CommitEncryptedEditableConfigurationSafe";
constexpr const char* kCommitsEnd = "OV_DestroyEditableConfiguration";
constexpr Workflow kWorkflows[] = {
    // The working copy: controller settings, encryption settings, arrays and
    // logical drives, each edited and committed (or destroyed).
    {kCopy, "OV_GetEditableControllerRebuildPriority", "OV_ChangeEditableControllerSSAPercent", kCommits, kCommitsEnd},
    {kCopy, "__OV_CommitEditableEncryptionConfiguration", "__OV_EditableConfigurationHasNewLogicalDrive", kCommits,
     kCommitsEnd},
    {kCopy, "OV_GetEditableConfigurationCommitErrors", "_OV_GetEditableRemoteVolumeUniqueID", kCommits, kCommitsEnd},
    // Acts written at once.
    {nullptr, "OV_GetControllerParametersBufferForUpdate", "_OV_SetLogicalDriveVolatileKeys", nullptr, nullptr},
    {nullptr, "OV_CanRemoveArraySpareDrive", "OV_CanSetControllerManagedNVMeDriveLabel", nullptr, nullptr},
    {nullptr, "OV_CanClearEncryptionConfigurationSafe", "OV_CheckSEDEncryptionPhysicalDrivePSID", nullptr, nullptr},
    {nullptr, "OV_CanSetConnectorMaxPhyRate", "OV_SetControllerSPDMCertificateChain", nullptr, nullptr},
    // Firmware, erase and events.
    {nullptr, "OV_UpdateControllerOnlineFirmwareActivationStatus", "_OV_FlashSEBackplaneActivate", nullptr, nullptr},
    {nullptr, "_OV_SCSIWriteBufferFlash", "_OV_SCSIWriteBufferFlashSEPChunk", nullptr, nullptr},
    {nullptr, "OV_CreateTarsk", "OV_GetPhysicalDriveDeferredFlashInfo", nullptr, nullptr},
};
constexpr size_t kWorkflowCount = sizeof kWorkflows / sizeof kWorkflows[0];

// The row of that name; a workflow naming none stops the target at its start.
size_t row(const char* name) {
    for (size_t i = 0; i < entry::kEntryPointCount; ++i)
        if (std::strcmp(entry::kEntryPoints[i].name, name) == 0) return i;
    std::fprintf(stderr, "fuzz_hostile: no row %s in the entry-point table\n", name);
    std::abort();
}
struct Span {
    size_t first = 0, count = 0;
};
Span span(const char* first, const char* last) {
    if (!first) return {};
    const size_t a = row(first), b = row(last);
    if (b < a) {
        std::fprintf(stderr, "fuzz_hostile: %s comes after %s\n", first, last);
        std::abort();
    }
    return {a, b - a + 1};
}
struct Resolved {
    Span setup, rows, finish;
};
Resolved g_workflows[kWorkflowCount];

enum : uint8_t { kSlice = 0, kRows = 1, kWorkflowPlan = 2, kWholeTable = 0xFF };
constexpr size_t kMaxRows = 16;

// The rows the plan at the input's start chooses, in the order they run.
struct Plan {
    size_t rows[kMaxRows];
    size_t count = 0;
    bool whole = false;
    bool reenumerate = true;
    bool editable = false;
    void add(size_t r) {
        if (count < kMaxRows) rows[count++] = r % entry::kEntryPointCount;
    }
};

Plan read_plan(Reader& in) {
    Plan p;
    const uint8_t plan = in.u8();
    if (plan == kWholeTable) {
        p.whole = true;
        return p;
    }
    p.reenumerate = (plan & 0xC0) == 0xC0;
    p.editable = (plan & 0x20) != 0;
    switch ((plan & 0x1F) % 3) {
    case kSlice: {
        const size_t first = in.u16() % entry::kEntryPointCount;
        const size_t length = 1 + in.u8() % 8;
        for (size_t k = 0; k < length && first + k < entry::kEntryPointCount; ++k) p.add(first + k);
        break;
    }
    case kRows: {
        const size_t count = 1 + in.u8() % 8;
        for (size_t k = 0; k < count; ++k) p.add(in.u16());
        break;
    }
    case kWorkflowPlan: {
        const Resolved& w = g_workflows[in.u8() % kWorkflowCount];
        for (size_t k = 0; k < w.setup.count; ++k) p.add(w.setup.first + k);
        const size_t count = 1 + in.u8() % 8;
        for (size_t k = 0; k < count; ++k) p.add(w.rows.first + in.u8() % w.rows.count);
        const uint8_t finish = in.u8();
        if (w.finish.count) p.add(w.finish.first + finish % w.finish.count);
        break;
    }
    }
    return p;
}

void call_rows(entry::Call& c, const Plan& plan, const uint32_t (&indexes)[3]) {
    const bool verbose = std::getenv("KV_FUZZ_VERBOSE") != nullptr;
    const size_t count = plan.whole ? entry::kEntryPointCount : plan.count;
    for (size_t k = 0; k < count; ++k) {
        const entry::EntryPoint& e = entry::kEntryPoints[plan.whole ? k : plan.rows[k]];
        if (verbose && !plan.whole) std::fprintf(stderr, "row %s\n", e.name);
        call_row(c, e, indexes);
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
    for (size_t k = 0; k < kWorkflowCount; ++k) {
        const Workflow& w = kWorkflows[k];
        g_workflows[k] = {w.setup ? span(w.setup, w.setup) : Span{}, span(w.first, w.last),
                          span(w.finish_first, w.finish_last)};
    }
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

// The fuzzer's mutations, with any whole-table plan turned into another: a
// mutation of a whole-table input would cost the whole table again, and the
// planned runs reach the same rows a handful at a time.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    if (size > 0 && data[0] == kWholeTable) data[0] = static_cast<uint8_t>(seed % kWholeTable);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Reader in{bytes, size};
    const Plan plan = read_plan(in);
    lay_out(in.u8(), plan.editable);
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
        if (plan.reenumerate) OV_ReenumerateCDA(g_cda);
        entry::Call c{.cda = g_cda,
                      .controller = OV_GetControllerDeviceDescriptor(g_cda),
                      .index = 0,
                      .second = second,
                      .previous = 0xFFFF,
                      .pcie_eid = sim::defaults::kPcieEid,
                      .i2c_eid = sim::defaults::kI2cEid,
                      .buffer = g_scratch.data(),
                      .size = entry::kScratchSize};
        call_rows(c, plan, indexes);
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
