// The message log follows the debug level and the per-level masks: a message is
// decoded only for a log that takes it, and an error answer still reaches a
// log that takes errors alone.
#include <string>

#include "transport_harness.h"

namespace {

using namespace kvtest;

class MessageLog : public HarnessTest {
protected:
    // Lines of the message log, by the level they came at.
    size_t lines(uint32_t level) const {
        size_t n = 0;
        for (const auto& line : captured())
            if (line.level == level && line.text.rfind("MCTP:", 0) == 0) ++n;
        return n;
    }
};

TEST_F(MessageLog, FollowsTheLevelAndTheMasks) {
    struct Case {
        const char* name;
        uint8_t level;
        uint32_t errors_mask, trace_mask;  // of levels 1 and 3
        bool error_answer;
        size_t errors, trace;  // message lines expected at levels 1 and 3
    };
    const Case kCases[] = {
        {"trace: the request and its answer", 3, ~0u, ~0u, false, 0, 2},
        {"events only: nothing", 2, ~0u, ~0u, false, 0, 0},
        {"errors only: the error answer", 1, ~0u, ~0u, true, 1, 0},
        {"trace with its mask empty: the error answer", 3, ~0u, 0, true, 1, 0},
        {"errors masked: the request only", 3, 0, ~0u, true, 0, 1},
        {"level 0: nothing", 0, ~0u, ~0u, true, 0, 0},
    };
    const uint32_t errors_before = SC_GetDebugLogLevelMask(1), trace_before = SC_GetDebugLogLevelMask(3);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SC_SetDebugLogLevel(c.level);
        SC_SetDebugLogLevelMask(1, c.errors_mask);
        SC_SetDebugLogLevelMask(3, c.trace_mask);
        if (c.error_answer) sim::model().inject(error_reply(sim::Reply::illegal_request()));
        captured().clear();
        Call call = no_data();
        run(call);
        EXPECT_EQ(lines(1), c.errors);
        EXPECT_EQ(lines(3), c.trace);
    }
    SC_SetDebugLogLevelMask(1, errors_before);
    SC_SetDebugLogLevelMask(3, trace_before);
}

// The transport learns of every change of the log at once, whichever call made
// it: each step changes the state left by the one before.
TEST_F(MessageLog, EveryChangeOfTheLogReachesTheTransport) {
    struct Step {
        const char* name;
        void (*change)();
        bool traced;  // the request, its answer and the send logged at level 3
    };
    const Step kSteps[] = {
        {"trace open", [] {}, true},
        {"global mask closed", [] { SC_SetDebugLogMask(0); }, false},
        {"trace mask alone reopened", [] { SC_SetDebugLogLevelMask(3, 0x1u); }, true},
        {"trace mask closed again", [] { SC_SetDebugLogLevelMask(3, 0); }, false},
        {"start-up reopens every level", [] { InitializeSysCore(); }, true},
        {"level lowered to events", [] { SC_SetDebugLogLevel(2); }, false},
        {"level raised past trace", [] { SC_SetDebugLogLevel(9); }, true},
        {"global mask opened over closed levels",
         [] {
             for (uint8_t level = 1; level <= 10; ++level) SC_SetDebugLogLevelMask(level, 0);
             SC_SetDebugLogMask(0xFFFFFFFFu);
         },
         true},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.name);
        s.change();
        captured().clear();
        Call call = no_data();
        ASSERT_EQ(run(call), 0u);
        EXPECT_EQ(lines(3), s.traced ? 2u : 0u);
        EXPECT_EQ(logged("Sending MCTP PCI Command\n"), s.traced);
    }
    SC_SetDebugLogMask(0xFFFFFFFFu);
}

}  // namespace
