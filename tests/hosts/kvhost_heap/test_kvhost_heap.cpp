// The report command's memory: streamed as the library calls it, the heap the
// program needs for a report stays small for the simulated server and hardly
// grows with the drives. Every allocation of the process is counted, through
// the sanitizer's hooks under AddressSanitizer, else by putting this
// program's malloc in front of the C library's; the library's own (its
// caches, which it keeps per drive) are told apart through the allocator
// wrapper this host supplies, and the controller data area, which the
// library sizes, is taken off.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"
#include "sim.h"

extern "C" {
#include "kvhost.h"
}

namespace {

// Every byte held, the library's share of them, the highest the rest
// reached and the highest of all.
std::atomic<long long> g_current{0}, g_library{0}, g_peak{0}, g_total_peak{0};

void raise(std::atomic<long long>& peak, long long now) {
    long long was = peak.load();
    while (now > was && !peak.compare_exchange_weak(was, now)) {}
}

void peaked() {
    raise(g_peak, g_current.load() - g_library.load());
    raise(g_total_peak, g_current.load());
}

void counted(long long bytes) {
    g_current.fetch_add(bytes);
    peaked();
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t), void (*)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void*);
}
namespace {
void on_malloc(const volatile void*, size_t size) { counted(static_cast<long long>(size)); }
void on_free(const volatile void* p) { counted(-static_cast<long long>(__sanitizer_get_allocated_size(p))); }
const int kHooks = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    if (p) counted(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    if (p) counted(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* realloc(void* old, size_t n) {
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p)
        counted(static_cast<long long>(malloc_usable_size(p)) - before);
    else if (n == 0 && old)
        counted(-before);
    return p;
}
void free(void* p) {
    if (p) counted(-static_cast<long long>(malloc_usable_size(p)));
    __libc_free(p);
}
}
namespace {
const int kHooks = 1;
}  // namespace
#endif

namespace {
size_t held(void* p) {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_allocated_size(p);
#else
    return malloc_usable_size(p);
#endif
}
}  // namespace

// The library's allocations: counted as its own before they are made, so
// that they never show in the program's share.
extern "C" void* _OV_malloc(size_t size, const char*, uint32_t) {
    g_library.fetch_add(static_cast<long long>(size));
    void* p = std::malloc(size);
    g_library.fetch_add(p ? static_cast<long long>(held(p)) - static_cast<long long>(size)
                          : -static_cast<long long>(size));
    return p;
}
extern "C" void* _OV_realloc(void* old, size_t size, const char*, uint32_t) {
    const long long before = old ? static_cast<long long>(held(old)) : 0;
    g_library.fetch_add(static_cast<long long>(size));
    void* p = std::realloc(old, size);
    g_library.fetch_add(p ? static_cast<long long>(held(p)) - static_cast<long long>(size) - before
                          : -static_cast<long long>(size) - (size == 0 ? before : 0));
    return p;
}
extern "C" void _OV_free(void* p, const char*, uint32_t) {
    const long long size = p ? static_cast<long long>(held(p)) : 0;
    std::free(p);
    g_library.fetch_sub(size);
}

namespace {

// The heap the run of a command needed at most beyond what was held before
// it: the program's (not counting the library's own) and in all.
struct Peak {
    long long program, total;
};
Peak peak_of(std::vector<std::string> args) {
    args.insert(args.begin(), "kvhost");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    FILE* sink = std::fopen("/dev/null", "w");
    FILE* err = std::fopen("/dev/null", "w");
    const long long before = g_current.load() - g_library.load(), total_before = g_current.load();
    g_peak.store(before);
    g_total_peak.store(total_before);
    const int rc = kvhost_run(static_cast<int>(args.size()), argv.data(), sink, err);
    const Peak peak{g_peak.load() - before, g_total_peak.load() - total_before};
    std::fclose(sink);
    std::fclose(err);
    EXPECT_EQ(rc, KVHOST_OK);
    return peak;
}

void server(uint16_t drives) {
    sim::model().unconfigure();
    sim::model().ensure_configured();
    sim::model().keep_journal = false;
    if (drives) sim::config::lay_out_more_drives(sim::model().controller(), drives);
}

TEST(KvhostHeap, TheReportsPeakHeapStaysSmallAndFlat) {
    ASSERT_EQ(kHooks, 1);
    const long long area = OV_GetCDASize();
    for (const char* form : {"text", "json"}) {
        SCOPED_TRACE(form);
        server(0);
        const Peak simulated = peak_of({"-o", form, "report", "0"});
        server(8);
        const Peak few = peak_of({"-o", form, "report", "0"});
        server(384);
        const Peak many = peak_of({"-o", form, "report", "0"});
        std::printf(
            "peak heap of report (%s), the program's beside the data area (%lld bytes) and the library's "
            "own / in all: simulated server %lld / %lld, 8 drives %lld / %lld, 384 drives %lld / %lld\n",
            form, area, simulated.program - area, simulated.total, few.program - area, few.total, many.program - area,
            many.total);
        EXPECT_GT(simulated.program, area);
        EXPECT_LT(simulated.program - area, 1 << 20);
        EXPECT_LT(simulated.total - area, 1 << 20) << "beside the data area, the library's caches included";
        EXPECT_LT(many.program, few.program + (few.program - area) / 10) << "the program's heap grows with the drives";
        EXPECT_LT(many.total, few.total + few.total / 10) << "the heap grows with the drives";
    }
    sim::model().keep_journal = true;
    sim::model().unconfigure();
}

}  // namespace
