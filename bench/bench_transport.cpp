// What one 4,096-byte BMIC-style read and write cost through the transport and
// the stand-in MCTP library: MCTP messages per command and CPU time per
// command, beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "sim.h"
#include "syscore.h"

namespace {

constexpr uint32_t kBytes = 4096;
constexpr uint8_t kCommand = 0x11;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU nanoseconds of one memcpy of kBytes, measured once.
double memcpy_ns() {
    static const double ns = [] {
        std::vector<uint8_t> from(kBytes, 0x5A), to(kBytes);
        constexpr int kRounds = 200000;
        const double start = cpu_seconds();
        for (int i = 0; i < kRounds; ++i) {
            std::memcpy(to.data(), from.data(), kBytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        return (cpu_seconds() - start) * 1e9 / kRounds;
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
    uint64_t messages = 0;
    uint64_t commands = 0;
    const double start = cpu_seconds();
    for (auto _ : state) {
        if (_SC_SendSCSICommand(&s.context) != 0) {
            state.SkipWithError("the command failed");
            break;
        }
        ++commands;
        // The journal keeps every message; keep it small.
        if (sim::model().journal.messages.size() >= 1024) {
            messages += sim::model().journal.messages.size();
            sim::model().clear_journal();
        }
    }
    const double cpu_ns = (cpu_seconds() - start) * 1e9;
    messages += sim::model().journal.messages.size();
    sim::model().clear_journal();
    if (commands == 0) return;
    const double per_command = cpu_ns / static_cast<double>(commands);
    state.counters["mctp_msgs_per_cmd"] = static_cast<double>(messages) / static_cast<double>(commands);
    state.counters["cpu_ns_per_cmd"] = per_command;
    state.counters["memcpy_ns"] = memcpy_ns();
    state.counters["x_memcpy"] = per_command / memcpy_ns();
    state.SetBytesProcessed(static_cast<int64_t>(commands) * kBytes);
}

void BM_TransportRead4096(benchmark::State& state) { run_transport(state, true); }
void BM_TransportWrite4096(benchmark::State& state) { run_transport(state, false); }

void BM_Memcpy4096(benchmark::State& state) {
    std::vector<uint8_t> from(kBytes, 0x5A), to(kBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

BENCHMARK(BM_TransportRead4096);
BENCHMARK(BM_TransportWrite4096);
BENCHMARK(BM_Memcpy4096);

}  // namespace

BENCHMARK_MAIN();
