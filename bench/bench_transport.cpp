// What the library's own CPU costs: one 4,096-byte BMIC-style read and write
// through the transport, beside a plain memcpy of the same bytes, and a
// re-enumeration of a controller with 8, 64 and 384 drives, and a diagnostic
// report walk over the same controllers into handlers that only count.
//
// The controller's answers are recorded once from the simulated controller and
// played back, so a timed run costs the library alone: this program defines
// the MCTP library's two send calls itself, and the library binds to them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "diagcore.h"
#include "korvane.h"
#include "sim.h"
#include "syscore.h"

namespace {

constexpr uint32_t kBytes = 4096;
constexpr uint8_t kCommand = 0x11;
constexpr size_t kTagByte = 6;  // of a request and of its answer

// The sends of one workflow as the simulated controller answered them.
struct Send {
    sim::Bytes request;
    sim::Bytes answer;
    uint32_t reported = 0;
    int rc = 0;
};

class Tape {
public:
    void record() {
        sends_.clear();
        playing_ = false;
    }
    // Plays the recording from its start; `check` compares every request with
    // the recorded one first (the tag aside, as it counts commands).
    void play(bool check) {
        playing_ = true;
        next_ = 0;
        check_ = check;
        mismatches_ = 0;
    }
    bool played_whole() const { return next_ == sends_.size() && mismatches_ == 0; }
    size_t messages() const { return sends_.size(); }

    int send(uint32_t medium, uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
             uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout) {
        if (!playing_) {  // the answer may land where the request was
            Send s;
            s.request.assign(request, request + request_length);
            const uint32_t capacity = *response_length;
            s.rc =
                sim::model().send(medium, eid, request, request_length, response, response_length, arg6, arg7, timeout);
            s.answer.assign(response, response + (*response_length < capacity ? *response_length : capacity));
            s.reported = *response_length;
            const int rc = s.rc;
            sends_.push_back(std::move(s));
            return rc;
        }
        if (next_ == sends_.size()) {
            ++mismatches_;
            return 1;
        }
        const Send& s = sends_[next_++];
        if (check_ && !same_request(s.request, request, request_length)) ++mismatches_;
        const uint8_t tag = request_length > kTagByte ? request[kTagByte] : 0;  // before the answer covers it
        const size_t n = s.answer.size() < *response_length ? s.answer.size() : *response_length;
        std::memcpy(response, s.answer.data(), n);
        if (n > kTagByte) response[kTagByte] = tag;
        *response_length = s.reported;
        return s.rc;
    }

private:
    static bool same_request(const sim::Bytes& recorded, const uint8_t* request, uint32_t length) {
        if (recorded.size() != length || length <= kTagByte) return recorded.size() == length;
        return std::memcmp(recorded.data(), request, kTagByte) == 0 &&
               std::memcmp(recorded.data() + kTagByte + 1, request + kTagByte + 1, length - kTagByte - 1) == 0;
    }

    std::vector<Send> sends_;
    size_t next_ = 0;
    bool playing_ = false, check_ = false;
    size_t mismatches_ = 0;
};

Tape& tape() {
    static Tape t;
    return t;
}

}  // namespace

extern "C" int mctp_pci_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                                 uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms) {
    return tape().send(sim::kPCIe, eid, request, request_length, response, response_length, arg6, arg7, timeout_ms);
}
extern "C" int mctp_i2c_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                                 uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout_ms) {
    return tape().send(sim::kI2C, eid, request, request_length, response, response_length, arg6, arg7, timeout_ms);
}

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Source and destination of the baseline copy, half a page apart modulo 4 KiB:
// buffers a few bytes apart modulo 4 KiB make the copy's loads wait on its
// stores and slow it several times over.
struct CopyBuffers {
    uint8_t* block = static_cast<uint8_t*>(std::aligned_alloc(4096, 4 * 4096));
    uint8_t* from = block;
    uint8_t* to = block + 2 * 4096 + 2048;
    CopyBuffers() { std::memset(block, 0x5A, 4 * 4096); }
    ~CopyBuffers() { std::free(block); }
    CopyBuffers(const CopyBuffers&) = delete;
    CopyBuffers& operator=(const CopyBuffers&) = delete;
};

// CPU nanoseconds of one memcpy of kBytes, measured once: the median of
// several batches, so that a burst of load on a shared machine while one batch
// runs does not move the baseline.
double memcpy_ns() {
    static const double ns = [] {
        CopyBuffers b;
        constexpr int kBatches = 15;
        constexpr int kRounds = 20000;
        std::vector<double> batches;
        for (int batch = 0; batch < kBatches; ++batch) {
            const double start = cpu_seconds();
            for (int i = 0; i < kRounds; ++i) {
                std::memcpy(b.to, b.from, kBytes);
                benchmark::DoNotOptimize(b.to);
                benchmark::ClobberMemory();
            }
            batches.push_back((cpu_seconds() - start) * 1e9 / kRounds);
        }
        std::sort(batches.begin(), batches.end());
        return batches[kBatches / 2];
    }();
    return ns;
}

// The request context the command layer builds for a controller.
struct Setup {
    std::vector<uint8_t> descriptor{10, 0, 0x00, 2, 0, 0x0A, 0x1A, 0x02, 2, 0};
    std::vector<uint8_t> data = std::vector<uint8_t>(kBytes, 0);
    uint8_t cdb[16] = {};
    SC_REQUEST_CONTEXT context{};
    scsi_request rq{};

    explicit Setup(bool read) {
        sim::reset();
        sim::Controller& c = sim::model().add_controller(0x0A, 0x1A, sim::make_uuid(0x40), 0x300);
        std::vector<uint8_t> stored(kBytes);
        for (uint32_t i = 0; i < kBytes; ++i) stored[i] = static_cast<uint8_t>(i * 7);
        c.set_bmic(kCommand, 0, 0, stored);
        cdb[0] = read ? 0x26 : 0x27;
        cdb[6] = kCommand;
        cdb[7] = kBytes >> 8;
        cdb[8] = kBytes & 0xFF;
        context.descriptor = reinterpret_cast<const SC_DEVICE_DESCRIPTOR*>(descriptor.data());
        context.protocol = 2;
        context.protocol_address[3] = SC_ADDRESS_MODE_CONTROLLER;
        context.request = &rq;
        rq.direction = read ? SC_DIRECTION_READ : SC_DIRECTION_WRITE;
        rq.cdb = cdb;
        rq.cdb_length = sizeof cdb;
        rq.data = data.data();
        rq.data_size = kBytes;
    }
};

void run_transport(benchmark::State& state, bool read) {
    Setup s(read);
    tape().record();
    if (_SC_SendSCSICommand(&s.context) != 0) {
        state.SkipWithError("the recorded command failed");
        return;
    }
    tape().play(true);
    if (_SC_SendSCSICommand(&s.context) != 0 || !tape().played_whole()) {
        state.SkipWithError("the played-back command differs from the recorded one");
        return;
    }
    uint64_t commands = 0;
    const double start = cpu_seconds();
    for (auto _ : state) {
        tape().play(false);
        if (_SC_SendSCSICommand(&s.context) != 0) {
            state.SkipWithError("the command failed");
            break;
        }
        ++commands;
    }
    const double cpu_ns = (cpu_seconds() - start) * 1e9;
    if (commands == 0) return;
    const double per_command = cpu_ns / static_cast<double>(commands);
    state.counters["mctp_msgs_per_cmd"] = static_cast<double>(tape().messages());
    state.counters["cpu_ns_per_cmd"] = per_command;
    state.counters["memcpy_ns"] = memcpy_ns();
    state.counters["x_memcpy"] = per_command / memcpy_ns();
    state.SetBytesProcessed(static_cast<int64_t>(commands) * kBytes);
}

void BM_TransportRead4096(benchmark::State& state) { run_transport(state, true); }
void BM_TransportWrite4096(benchmark::State& state) { run_transport(state, false); }

void BM_Memcpy4096(benchmark::State& state) {
    CopyBuffers b;
    for (auto _ : state) {
        std::memcpy(b.to, b.from, kBytes);
        benchmark::DoNotOptimize(b.to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// The default controller with its small RAID configuration, grown to `drives`
// physical drives, each present and in the physical report.
void lay_out_drives(uint16_t drives) {
    sim::model().unconfigure();
    sim::model().ensure_configured();
    sim::config::lay_out_more_drives(sim::model().controller(), drives);
}

// A buffer as the wire names it: the command block without its transfer
// length, and the LUN it goes to.
std::string buffer_key(const sim::Command& c) {
    sim::Cdb cdb = c.cdb;
    if (c.is_bmic()) cdb[7] = cdb[8] = 0;
    return std::string(cdb.begin(), cdb.end()) + std::string(c.lun.begin(), c.lun.end());
}

void BM_Reenumerate(benchmark::State& state) {
    lay_out_drives(static_cast<uint16_t>(state.range(0)));
    tape().record();
    InitializeSysCore();
    InitializeKorvane();
    SC_DEVICE_LIST* list = SC_CreateControllerDescriptorList();
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    PCDA cda = static_cast<PCDA>(std::malloc(OV_GetCDASize()));
    if (SC_IsDeviceListIteratorEnd(it) || OV_InitializeCDA(cda, SC_GetDeviceListItemAt(it)) != OV_CDA_READY) {
        state.SkipWithError("no controller");
    } else {
        tape().record();
        sim::model().clear_journal();
        const uint32_t recorded = OV_ReenumerateCDA(cda);
        const auto& commands = sim::model().journal.commands;
        std::set<std::string> buffers;
        for (const auto& c : commands) buffers.insert(buffer_key(c));
        state.counters["commands"] = static_cast<double>(commands.size());
        state.counters["distinct_buffers"] = static_cast<double>(buffers.size());
        state.counters["mctp_msgs"] = static_cast<double>(tape().messages());
        tape().play(true);
        if (recorded != OV_CDA_READY || OV_ReenumerateCDA(cda) != OV_CDA_READY || !tape().played_whole())
            state.SkipWithError("the played-back re-enumeration differs from the recorded one");
        for (auto _ : state) {
            tape().play(false);
            OV_ReenumerateCDA(cda);
        }
        OV_UnInitializeCDA(cda);
    }
    std::free(cda);
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
    UnInitializeKorvane();
    UnInitializeSysCore();
}

// Report handlers that only count: a node is one start call of any level.
struct WalkCount {
    uint64_t starts = 0;
    uint64_t ends = 0;
};
WalkCount& walk_count() {
    static WalkCount c;
    return c;
}
template <bool Start>
void count() {
    ++(Start ? walk_count().starts : walk_count().ends);
}
template <bool Start>
void on_block(PCDA) {
    count<Start>();
}
template <bool Start>
void on_device(PCDA, const _DC_device_descriptor*) {
    count<Start>();
}
template <bool Start>
void on_message(PCDA, const _DC_device_descriptor*, const _DC_message_data*) {
    count<Start>();
}
template <bool Start>
void on_buffer(PCDA, const char*, uint32_t) {
    count<Start>();
}
template <bool Start>
void on_meta(PCDA, const _DC_meta_data*) {
    count<Start>();
}

void count_everything(PDIAG_REPORT r) {
    DC_SetMetaDeviceStructuresHandler(r, on_block<true>, on_block<false>);
    DC_SetMetaDeviceStructureHandler(r, on_device<true>, on_device<false>);
    DC_SetMetaMessageStructuresHandler(r, on_block<true>, on_block<false>);
    DC_SetMetaMessageStructureHandler(r, on_message<true>, on_message<false>);
    DC_SetMetaStructuresHandler(r, on_block<true>, on_block<false>);
    DC_SetMetaStructureHandler(r, on_buffer<true>, on_buffer<false>);
    DC_SetMetaPropertyHandler(r, on_meta<true>, on_meta<false>);
    DC_SetMetaPropertyStructureHandler(r, on_meta<true>, on_meta<false>);
    DC_SetMetaPropertyStructurePropertiesHandler(r, on_block<true>, on_block<false>);
    DC_SetMetaPropertyStructurePropertyHandler(r, on_meta<true>, on_meta<false>);
}

// Nodes of one walk; 0 when a start went without its end.
uint64_t walk(PDIAG_REPORT report) {
    walk_count() = {};
    DC_GenerateDiagnosticReport(report);
    return walk_count().starts == walk_count().ends ? walk_count().starts : 0;
}

// The walk a host repeats over an area whose buffers are loaded: a first walk
// loads what the report reads, the second is recorded and played back.
void BM_ReportWalk(benchmark::State& state) {
    lay_out_drives(static_cast<uint16_t>(state.range(0)));
    tape().record();
    InitializeSysCore();
    InitializeKorvane();
    InitializeDiagCore();
    SC_DEVICE_LIST* list = SC_CreateControllerDescriptorList();
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    PCDA cda = static_cast<PCDA>(std::malloc(OV_GetCDASize()));
    PDIAG_REPORT report = nullptr;
    if (SC_IsDeviceListIteratorEnd(it) || OV_InitializeCDA(cda, SC_GetDeviceListItemAt(it)) != OV_CDA_READY ||
        (report = DC_CreateDiagnosticReport(cda)) == nullptr) {
        state.SkipWithError("no controller");
    } else {
        count_everything(report);
        walk(report);
        tape().record();
        sim::model().clear_journal();
        const uint64_t nodes = walk(report);
        const auto& commands = sim::model().journal.commands;
        std::set<std::string> buffers;
        for (const auto& c : commands) buffers.insert(buffer_key(c));
        state.counters["nodes"] = static_cast<double>(nodes);
        state.counters["commands"] = static_cast<double>(commands.size());
        state.counters["distinct_buffers"] = static_cast<double>(buffers.size());
        tape().play(true);
        if (nodes == 0 || walk(report) != nodes || !tape().played_whole())
            state.SkipWithError("the played-back walk differs from the recorded one");
        uint64_t walks = 0;
        const double start = cpu_seconds();
        for (auto _ : state) {
            tape().play(false);
            DC_GenerateDiagnosticReport(report);
            ++walks;
        }
        const double cpu_ns = (cpu_seconds() - start) * 1e9;
        if (walks != 0 && nodes != 0) {
            const double per_node = cpu_ns / static_cast<double>(walks * nodes);
            state.counters["cpu_ns_per_node"] = per_node;
            state.counters["memcpy_ns"] = memcpy_ns();
            state.counters["x_memcpy"] = per_node / memcpy_ns();
        }
    }
    DC_DestroyDiagnosticReport(report);
    if (report != nullptr) OV_UnInitializeCDA(cda);
    std::free(cda);
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
    UnInitializeDiagCore();
    UnInitializeKorvane();
    UnInitializeSysCore();
}

BENCHMARK(BM_TransportRead4096);
BENCHMARK(BM_TransportWrite4096);
BENCHMARK(BM_Memcpy4096);
BENCHMARK(BM_Reenumerate)->Arg(8)->Arg(64)->Arg(384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportWalk)->Arg(8)->Arg(64)->Arg(384)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
