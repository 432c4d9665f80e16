// A report whose allocations fail: the host's allocator wrapper refuses while
// `refuse_all` is set.
#include "diagcore.h"
#include "host_allocator.h"
#include "kv_test.h"
#include "report_calls.h"

namespace {

using namespace kvtest;
using namespace reporttest;

// Initializes the area while memory is available, so that only the report calls of each test meet
// the refusal. The output callbacks record into calls(), which is shared between tests. TearDown
// lifts the refusal and empties that record before the base class cleans up.
class ReportNoMemory : public CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        ASSERT_EQ(init(), 1u);
    }
    void TearDown() override {
        kvalloc::host.refuse_all = false;
        calls().clear();
        CdaTest::TearDown();
    }
};

TEST_F(ReportNoMemory, ReportThatCannotBeAllocatedIsNullAndLogged) {
    kvalloc::host.refuse_all = true;
    EXPECT_EQ(DC_CreateDiagnosticReport(cda()), nullptr);
    kvalloc::host.refuse_all = false;
    EXPECT_TRUE(logged(": Assertion 'pdr != ((void *)0)' failed: Failed to allocate diag report\n")) << all_log();
}

TEST_F(ReportNoMemory, StringListWithoutItsBufferEmitsNothing) {
    PDIAG_REPORT report = DC_CreateDiagnosticReport(cda());
    ASSERT_NE(report, nullptr);
    // The callbacks go in before the refusal, so an empty calls() afterwards means that nothing
    // was emitted, not that nobody was listening.
    install_all(report);
    const char names[4] = {'A', 'B', 'C', 'D'};
    kvalloc::host.refuse_all = true;
    _DIAG_STRG_LIST(report, "Ports", names, 4, 2, nullptr);
    kvalloc::host.refuse_all = false;
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(logged(": Assertion 'values_list' failed: Failed to allocate string list buffer\n")) << all_log();
    // The same call with memory back shows that the earlier failure did no lasting harm to the
    // report. The four characters are taken two at a time, giving "AB" and "CD", which are joined
    // with a comma.
    _DIAG_STRG_LIST(report, "Ports", names, 4, 2, nullptr);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].text, "AB,CD");
    DC_DestroyDiagnosticReport(report);
}

// Names are made without memory to remember them, and remembered once there is.
TEST_F(ReportNoMemory, ReadableNamesWithoutMemoryToKeepThem) {
    PDIAG_REPORT report = DC_CreateDiagnosticReport(cda());
    ASSERT_NE(report, nullptr);
    struct Case {
        const char* identifier;
        const char* readable;
    };
    const Case kCases[] = {
        {"bFlags2", "Flags 2"},
        {"u16DelayTimeRemaining", "Delay Time Remaining"},
        {"ONLINE_FIRMWARE_ACTIVATION_STATUS", "ONLINE FIRMWARE ACTIVATION STATUS"},
    };
    // Refusal alternates so that names are first made with nothing kept, then kept, then asked for
    // again under refusal. Each name is asked for twice in a row, so a second lookup must also
    // work when the first could not be remembered.
    for (bool refuse : {true, false, true, false}) {
        kvalloc::host.refuse_all = refuse;
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.identifier);
            EXPECT_STREQ(DC_GetPropertyReadableName(report, c.identifier), c.readable);
            EXPECT_STREQ(DC_GetPropertyReadableName(report, c.identifier), c.readable);
        }
    }
    kvalloc::host.refuse_all = false;
    // Failing to remember a name is not an error worth a line: nothing at all is logged.
    EXPECT_TRUE(captured().empty()) << all_log();
    DC_DestroyDiagnosticReport(report);
}

TEST_F(ReportNoMemory, EnclosureSectionWithoutItsBufferGoesOn) {
    // The enclosure and array data are read before the refusal, so the report has an enclosure to
    // describe and only its own allocations fail.
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    ASSERT_EQ(OV_RequestArrayConfigurationInformation(cda()), 1u);
    PDIAG_REPORT report = DC_CreateDiagnosticReport(cda());
    ASSERT_NE(report, nullptr);
    install_all(report);
    kvalloc::host.refuse_all = true;
    DC_GenerateDiagnosticReport(report);
    kvalloc::host.refuse_all = false;
    EXPECT_TRUE(
        logged(": Assertion 'sense_bus_parameters_buffer != ((void *)0)' failed: Failed to allocate buffer "
               "for sense bus params\n"))
        << all_log();
    bool enclosure = false;
    for (const Call& c : calls()) {
        // One matching call at level 2 is enough to show that the enclosure section was still
        // opened.
        enclosure = enclosure || (c.level == 2 && c.device_type == DC_DEVICE_STORAGE_ENCLOSURE);
        // The property that needed the refused buffer is left out altogether, rather than emitted
        // empty. The comparison uses the readable name because that is what the callbacks receive.
        EXPECT_NE(c.name, DC_GetPropertyReadableName(report, "SENSE_BUS_PARAMETERS"));
    }
    EXPECT_TRUE(enclosure) << "the section goes on without its buffer";
    DC_DestroyDiagnosticReport(report);
}

}  // namespace
