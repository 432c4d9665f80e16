// Shared test helpers: a capture of the library's debug log, device
// descriptors laid out byte by byte, and the fixtures of a started library in
// front of the simulated controller (ControllerTest) and of a controller data
// area in caller memory (CdaTest).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "korvane.h"
#include "sim.h"
#include "syscore.h"

namespace kvtest {

struct LogLine {
    uint32_t level;
    uint32_t category;
    std::string text;
};

inline std::vector<LogLine>& captured() {
    static std::vector<LogLine> lines;
    return lines;
}

inline void capture(uint32_t level, uint32_t category, const char* text) {
    captured().push_back({level, category, text});
}

// True when some captured line contains the fragment.
inline bool logged(const std::string& fragment) {
    for (const auto& line : captured())
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

inline std::string all_log() {
    std::string s;
    for (const auto& line : captured()) s += line.text;
    return s;
}

// Every test starts from a started library that logs everything to the capture.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeSysCore();
        SC_SetDebugLogMask(0xFFFFFFFFu);
        SC_SetDebugLogLevel(3);
        SC_SetDebugCallback(capture);
        captured().clear();
    }
    void TearDown() override {
        SC_SetDebugCallback(nullptr);
        SC_SetDebugLogLevel(0);
        captured().clear();
    }
};

// A device descriptor laid out byte by byte: u16 total size, then entries
// {u8 id, u16 length, value}. The total size follows the entries unless set.
struct DescriptorBytes {
    std::vector<uint8_t> bytes{2, 0};

    DescriptorBytes& entry(uint8_t id, const std::vector<uint8_t>& value) {
        bytes.push_back(id);
        bytes.push_back(static_cast<uint8_t>(value.size()));
        bytes.push_back(static_cast<uint8_t>(value.size() >> 8));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return total(static_cast<uint16_t>(bytes.size()));
    }
    DescriptorBytes& total(uint16_t size) {
        bytes[0] = static_cast<uint8_t>(size);
        bytes[1] = static_cast<uint8_t>(size >> 8);
        return *this;
    }
    // A heap block of exactly these bytes from the library's allocator, so that
    // the library may free it and any read past it is caught.
    SC_DEVICE_DESCRIPTOR* heap() const {
        void* p = _OV_malloc(bytes.size(), __FILE__, __LINE__);
        std::memcpy(p, bytes.data(), bytes.size());
        return static_cast<SC_DEVICE_DESCRIPTOR*>(p);
    }
};

struct DescriptorFree {
    void operator()(SC_DEVICE_DESCRIPTOR* d) const { SC_DestroyDeviceDescriptor(d); }
};
using DescriptorPtr = std::unique_ptr<SC_DEVICE_DESCRIPTOR, DescriptorFree>;

// The controller descriptor discovery builds: endpoint IDs, the UUID as device
// node, protocol 2, address mode 1, kind 1, number 0xFFFF, PCI location zero.
inline DescriptorBytes controller_descriptor(uint8_t pcie_eid, uint8_t i2c_eid, const std::vector<uint8_t>& uuid) {
    std::vector<uint8_t> address(16, 0);
    address[3] = 1;
    return DescriptorBytes()
        .entry(0x00, {pcie_eid, i2c_eid})
        .entry(0x01, uuid)
        .entry(0x02, {2, 0})
        .entry(0x03, address)
        .entry(0x05, {1, 0})
        .entry(0x06, {0xFF, 0xFF})
        .entry(0x41, std::vector<uint8_t>(8, 0));
}

// A started library in front of the simulated controller's default
// configuration, holding the controller descriptor that discovery returns; the
// journal and the log capture start empty.
class ControllerTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        sim::load_default();
        list_ = SC_CreateControllerDescriptorList();
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(list_->head, nullptr);
        controller_ = list_->head->descriptor;
        sim::model().clear_journal();
        captured().clear();
    }
    void TearDown() override {
        SC_DestroyDeviceDescriptorList(list_);
        LogTest::TearDown();
    }
    sim::Controller& ctrl() { return sim::model().controller(); }
    const sim::Journal& journal() { return sim::model().journal; }

    SC_DEVICE_LIST* list_ = nullptr;
    SC_DEVICE_DESCRIPTOR* controller_ = nullptr;
};

// A controller data area in a block of exactly OV_GetCDASize() bytes of
// caller memory (not zeroed), in front of the default controller whose
// buffers the test may edit before it initializes the area.
class CdaTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        block_.reset(new uint8_t[OV_GetCDASize()]);
        std::memset(block_.get(), 0xA5, OV_GetCDASize());
    }
    void TearDown() override {
        uninit();
        ControllerTest::TearDown();
    }
    PCDA cda() { return reinterpret_cast<PCDA>(block_.get()); }
    // Un-initializes the area when it was initialized.
    void uninit() {
        if (initialized_) OV_UnInitializeCDA(cda());
        initialized_ = false;
    }
    // The next case of a table: the area dropped, the controller back to the
    // default configuration.
    void restart() {
        uninit();
        sim::load_default();
    }
    const uint8_t* bytes() const { return block_.get(); }
    // Initializes the area; the journal and the log then hold what follows.
    uint32_t init(bool clear = true) {
        initialized_ = true;
        const uint32_t result = OV_InitializeCDA(cda(), controller_);
        if (clear) {
            sim::model().clear_journal();
            captured().clear();
        }
        return result;
    }
    sim::fixture::ControllerFixture fx() { return sim::fixture::ControllerFixture(ctrl()); }
    // The family code sits right after the u32 signature and the descriptor
    // pointer (offset 8 on 32-bit targets).
    uint8_t family() const { return block_[2 * sizeof(void*)]; }
    // Position of the byte sequence in the area, or -1.
    long find(const std::vector<uint8_t>& needle) const {
        const uint8_t* begin = block_.get();
        const uint8_t* end = begin + OV_GetCDASize();
        const uint8_t* at = std::search(begin, end, needle.begin(), needle.end());
        return at == end ? -1 : static_cast<long>(at - begin);
    }

    std::unique_ptr<uint8_t[]> block_;
    bool initialized_ = false;
};

}  // namespace kvtest
