// Shared test helpers: a capture of the library's debug log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace kvtest
