// Areas a host must never have used: null, never stamped by OV_InitializeCDA
// (garbage bytes, zeros) and un-initialized after use. Every row of the
// entry-point table gets its refusal value and nothing reaches the controller.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entry_points.h"
#include "kv_test.h"

namespace {

using entry::kEntryPointCount;
using entry::kEntryPoints;

std::vector<uint8_t>& scratch() {
    static std::vector<uint8_t> s(entry::kScratchSize, 0);
    return s;
}

entry::Call call_with(PCDA cda, uint32_t index) {
    return {.cda = cda,
            .controller = nullptr,
            .index = index,
            .second = index,
            .previous = 0xFFFF,
            .pcie_eid = sim::defaults::kPcieEid,
            .i2c_eid = sim::defaults::kI2cEid,
            .buffer = scratch().data(),
            .size = entry::kScratchSize};
}

// A block of OV_GetCDASize() bytes, filled by the case.
struct Area {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(OV_GetCDASize());
    PCDA cda() { return reinterpret_cast<PCDA>(bytes.data()); }
};

// An area OV_InitializeCDA accepted, for the controller discovery found.
struct LiveArea {
    SC_DEVICE_LIST* list = SC_CreateControllerDescriptorList();
    Area area;
    bool ready() { return list && list->head && initialize() == OV_CDA_READY; }
    uint32_t initialize() { return OV_InitializeCDA(area.cda(), list->head->descriptor); }
    ~LiveArea() {
        OV_UnInitializeCDA(area.cda());
        SC_DestroyDeviceDescriptorList(list);
    }
};

struct Refusal {
    const char* name;
    void (*fill)(Area&);  // null: the area pointer itself is null
};
const Refusal kAreas[] = {
    {"null area", nullptr},
    {"garbage bytes",
     [](Area& a) {
         uint32_t x = 0x2545F491;
         for (auto& b : a.bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
     }},
    {"repeated 0xA5", [](Area& a) { std::memset(a.bytes.data(), 0xA5, a.bytes.size()); }},
    {"zeros", [](Area& a) { std::memset(a.bytes.data(), 0, a.bytes.size()); }},
    // A signature in the wrong byte order, everything else a live area's.
    {"almost stamped",
     [](Area& a) {
         std::memset(a.bytes.data(), 0xFF, a.bytes.size());
         const uint8_t wrong[] = {0xBA, 0xAA, 0xF0, 0x00};
         std::memcpy(a.bytes.data(), wrong, sizeof wrong);
     }},
};

class RefusedArguments : public kvtest::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        sim::load_default();
        sim::model().clear_journal();
    }
};

TEST_F(RefusedArguments, EveryAreaEntryPointRefusesAnAreaItMustNotUse) {
    for (const Refusal& r : kAreas) {
        SCOPED_TRACE(r.name);
        Area area;
        if (r.fill) r.fill(area);
        const std::vector<uint8_t> before = area.bytes;
        PCDA cda = r.fill ? area.cda() : nullptr;
        for (size_t i = 0; i < kEntryPointCount; ++i) {
            const entry::EntryPoint& e = kEntryPoints[i];
            if (!(e.uses & entry::kArea)) continue;
            SCOPED_TRACE(e.name);
            for (uint32_t index : {0u, 1u, 384u, 0xFFFFu}) {
                EXPECT_EQ(e.call(call_with(cda, index)), e.refused) << "index " << index;
            }
        }
        EXPECT_TRUE(area.bytes == before) << "a refused area is left as it was";
    }
    EXPECT_TRUE(sim::model().journal.messages.empty()) << "a refused area sends nothing";
}

TEST_F(RefusedArguments, LifecycleRefusesAnAreaItMustNotUse) {
    for (const Refusal& r : kAreas) {
        SCOPED_TRACE(r.name);
        Area area;
        if (r.fill) r.fill(area);
        PCDA cda = r.fill ? area.cda() : nullptr;
        EXPECT_EQ(OV_UnInitializeCDA(cda), 0u);
        EXPECT_EQ(OV_GetControllerDeviceDescriptor(cda), nullptr);
    }
    EXPECT_TRUE(sim::model().journal.messages.empty());
}

// The writers own the buffer they are handed: a refused area gets 0 and the
// buffer is freed all the same (LeakSanitizer reports one left behind).
TEST_F(RefusedArguments, WritersFreeTheirBufferForARefusedArea) {
    struct Writer {
        const char* name;
        uint32_t (*write)(PCDA, void*);
    };
    const Writer kWriters[] = {
        {"controller parameters", OV_UpdateControllerParameters},
        {"survival power mode", OV_UpdateControllerSurvivalPowerMode},
        {"surface status", OV_UpdateSurfaceStatus},
        {"MNP delay", OV_UpdateMNPDelay},
        {"cache configuration", OV_UpdateCacheConfigStatus},
        {"set configuration", [](PCDA cda, void* b) { return OV_SetConfiguration(cda, 0, b); }},
        {"change configuration", [](PCDA cda, void* b) { return OV_ChangeConfiguration(cda, 0, b); }},
        {"join split mirror", [](PCDA cda, void* b) { return OV_JoinSplitMirror(cda, 0, b); }},
        {"label", [](PCDA cda, void* b) { return OV_LabelLogicalDrive(cda, 0, b); }},
        {"create LU cache", [](PCDA cda, void* b) { return OV_CreateLUCache(cda, 0, b); }},
        {"modify LU cache", [](PCDA cda, void* b) { return OV_ModifyLUCache(cda, 0, b); }},
        {"destroy LU cache", [](PCDA cda, void* b) { return OV_ForceDestoryLUCache(cda, 0, b); }},
        {"I2 configuration", OV_SetI2Configuration},
        {"OOB message interface", OV_SetOOBMessageInterface},
    };
    for (const Refusal& r : kAreas) {
        SCOPED_TRACE(r.name);
        Area area;
        if (r.fill) r.fill(area);
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(w.name);
            void* buffer = _OV_malloc(4096, __FILE__, __LINE__);
            ASSERT_NE(buffer, nullptr);
            std::memset(buffer, 0x11, 4096);
            EXPECT_EQ(w.write(r.fill ? area.cda() : nullptr, buffer), 0u);
        }
    }
    EXPECT_TRUE(sim::model().journal.messages.empty());
}

// An area un-initialized after use keeps its stamp but not its descriptor:
// nothing reaches the controller until it is initialized again.
TEST_F(RefusedArguments, AnUninitializedAreaSendsNothingUntilInitializedAgain) {
    LiveArea live;
    ASSERT_TRUE(live.ready());
    ASSERT_EQ(OV_UnInitializeCDA(live.area.cda()), 1u);
    sim::model().clear_journal();
    for (size_t i = 0; i < kEntryPointCount; ++i) {
        const entry::EntryPoint& e = kEntryPoints[i];
        if (e.uses & entry::kArea) e.call(call_with(live.area.cda(), 0));
    }
    EXPECT_TRUE(sim::model().journal.messages.empty());
    EXPECT_EQ(OV_UnInitializeCDA(live.area.cda()), 1u);
    ASSERT_EQ(live.initialize(), static_cast<uint32_t>(OV_CDA_READY));
    EXPECT_FALSE(sim::model().journal.messages.empty());
}

TEST_F(RefusedArguments, EveryDescriptorEntryPointRefusesANullDescriptor) {
    for (size_t i = 0; i < kEntryPointCount; ++i) {
        const entry::EntryPoint& e = kEntryPoints[i];
        if (!(e.uses & entry::kDescriptor)) continue;
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(call_with(nullptr, 1)), e.refused);
    }
    EXPECT_TRUE(sim::model().journal.messages.empty());
}

// A live area with bad arguments beside it: every row with null out-buffers and
// sizes of 0, at the edges of every index, ends without touching memory
// it was not given (AddressSanitizer watches) and sends well-formed commands.
TEST_F(RefusedArguments, NullBuffersAndTinySizesBesideALiveArea) {
    LiveArea live;
    ASSERT_TRUE(live.ready());
    PCDA cda = live.area.cda();
    struct Shape {
        const char* name;
        bool null_buffer;
        uint32_t size;
    };
    const Shape kShapes[] = {
        {"null buffer, size 0", true, 0}, {"null buffer, large size", true, entry::kScratchSize}, {"size 0", false, 0}};
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        for (uint32_t index : {0u, 1u, 255u, 383u, 384u, 0xFFFFu}) {
            for (size_t i = 0; i < kEntryPointCount; ++i) {
                const entry::EntryPoint& e = kEntryPoints[i];
                SCOPED_TRACE(e.name);
                entry::Call c = call_with(cda, index);
                c.controller = OV_GetControllerDeviceDescriptor(cda);
                if (shape.null_buffer) c.buffer = nullptr;
                c.size = shape.size;
                e.call(c);
            }
        }
    }
    EXPECT_TRUE(sim::model().clean()) << sim::model().journal.violations_text();
}

// Every entry point of the public headers that takes an area or a controller
// descriptor has its row (the lifecycle calls are the driver's own).
TEST(EntryPointTable, HoldsEveryEntryPointThatTakesAnAreaOnce) {
    std::string header;
    {
        FILE* f = std::fopen(KV_PUBLIC_HEADER, "rb");
        ASSERT_NE(f, nullptr);
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) header.append(chunk, n);
        std::fclose(f);
    }
    std::vector<std::string> missing;
    for (size_t at = 0; (at = header.find("(PCDA cda", at)) != std::string::npos; ++at) {
        size_t begin = at;
        while (begin > 0 && (std::isalnum(static_cast<unsigned char>(header[begin - 1])) || header[begin - 1] == '_'))
            --begin;
        const std::string name = header.substr(begin, at - begin);
        if (name == "OV_InitializeCDA" || name == "OV_UnInitializeCDA") continue;
        bool found = false;
        for (size_t i = 0; i < kEntryPointCount; ++i) found = found || name == kEntryPoints[i].name;
        if (!found) missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "add a row to fuzz/entry_points.cpp for " << ::testing::PrintToString(missing);

    std::vector<std::string> seen;
    for (size_t i = 0; i < kEntryPointCount; ++i) {
        const std::string name = kEntryPoints[i].name;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name;
        seen.push_back(name);
    }
}

}  // namespace
