// Shared test helpers: a capture of the library's debug log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace kvtest
