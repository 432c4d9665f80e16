// The controller section as the whole report carries it: what it sends, what
// a failed read leaves, and the heap buffers at the length they were read.
#include "facts_fixture.h"
#include "kvreport.h"
#include "sections.h"

namespace {

using namespace sectiontest;
using sim::Buffer;
namespace fx = sim::fixture;
namespace facts = sim::facts;

// Drives the whole controller report through DC_GenerateDiagnosticReport and compares the recorded
// start lines with what the simulated controller was set up to answer. Each test sets up pages or
// buffers first, calls generate(), then reads the calls and the command journal.
class ControllerReport : public Sections {
protected:
    // Both logs are emptied before the run, so a test that calls this twice sees only the lines
    // and commands of the latest report.
    void generate() {
        reporttest::calls().clear();
        sim::model().clear_journal();
        DC_GenerateDiagnosticReport(report_);
    }
    // Pages that open the backup power source, surface analysis and SPDM gates too.
    void all_gates() {
        fx::FeaturePages pages = facts::facts_pages(0);
        pages.page(0x3, 0x1, fx::page_data(1, {{0, 0x03}}));
        pages.page(0x4, 0x1, fx::page_data(4, {{0, 0x01}, {2, 0x01}, {3, 0x02}}));
        pages.page(0xE, 0xD, fx::page_data(1, {{0, 0x27}}));
        fx().feature_pages(pages);
    }
};

// Runs the report twice over the same controller state, first with both reads answered and then
// with both refused, so the two sets of lines differ only by the failed reads.
TEST_F(ControllerReport, TheSectionOnlyReadsAndFailedReadsReportZeros) {
    all_gates();
    facts::put_spdm(ctrl(), 0x12, 9, 14, 0x3, {0, 1, 1, 1, 1, 1, 1, 1}, 8);
    fx().erase_state() = Buffer(664);
    fx().erase_state().put_u16(8, 16).put_u8(20, 0x5A);
    ctrl().bmic_buffer(fx::cmd::kSenseBackupPowerSource) = Buffer(512);
    // 0xFFF6 is -10 as a signed 16-bit value. The report sends it sign-extended to 64 bits, 2^64 -
    // 10, hence the 18446744073709551606 expected below with a field size of 2.
    ctrl().bmic_buffer(fx::cmd::kSenseBackupPowerSource).put_u16(6, 0xFFF6);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    generate();
    EXPECT_EQ(journal().count_opcode(0x27), 0u) << "a report changes nothing";
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseBackupPowerSource, 0, 0, true), 1u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseEraseStatus, 0, 0, true), 1u);
    EXPECT_EQ(buffer_lines("BACKUP POWER SOURCE STATUS")[4], "7 Temperature 18446744073709551606/2");
    EXPECT_EQ(buffer_lines("ERASE STATE")[7], "7 Support Flags 90/1");
    // The messages come first, before any buffer.
    ASSERT_FALSE(reporttest::calls().empty());

    // The same controller with both reads failing: the buffers are still there, all zeros.
    for (uint8_t command : {fx::cmd::kSenseBackupPowerSource, fx::cmd::kSenseEraseStatus})
        ctrl().bmic_errors[{command, 0, 0}] = sim::Reply::illegal_request();
    // The buffers still hold 0xFFF6 and 0x5A, so zeros in this run show that a failed read keeps
    // neither the controller's data nor the values of the first run.
    generate();
    const Lines power = buffer_lines("BACKUP POWER SOURCE STATUS");
    ASSERT_EQ(power.size(), 10u);
    // Index 0 is the buffer's own start line, so the nine fields begin at 1. The leading space in
    // the compared tail keeps a value such as 10 from passing as 0.
    for (size_t i = 1; i < power.size(); ++i) EXPECT_EQ(power[i].substr(power[i].size() - 4), " 0/2") << power[i];
    const Lines erase = buffer_lines("ERASE STATE");
    ASSERT_EQ(erase.size(), 9u);
    EXPECT_EQ(erase[7], "7 Support Flags 0/1");
}

TEST_F(ControllerReport, SurfaceStatusArraysComeFromTheBufferAsItWasRead) {
    all_gates();
    // The first read says 7,200 bytes; the second, of 7,200 bytes, says 9,000.
    Buffer whole(7200);
    // Offset 1422 holds the total length and 1426 the element count, 64. With two-byte elements an
    // array takes 128 bytes, with four-byte elements 256.
    whole.put_u32(1422, 7200).put_u16(1426, 64).put_u16(1428, 0).put_u32(1430, 6904);
    // The status array runs from 7,000 to 7,128, so 7,000 and 7,126 are its first and last
    // elements. Stored low byte first, they appear as 3412 and cdab with 248 zero digits between
    // them.
    whole.put_u32(1394, 7000).put_u16(7000, 0x1234).put_u16(7126, 0xABCD);
    whole.put_u32(1398, 6944);  // 64 four-byte elements end at 7,200
    // This array would fit if the 9,000 of the second answer were the limit, but not within the
    // 7,200 bytes read. It must therefore show up as a plain four-byte offset, without data.
    whole.put_u32(1458, 7100);  // would run to 7,356
    int reads = 0;
    // Only the surface status command is answered here; nullopt is returned for the others. The
    // counter tells the first answer from the later ones, which claim 9,000 bytes.
    ctrl().handler = [&](const sim::Command& c) -> std::optional<sim::Reply> {
        if (!c.is_bmic() || c.bmic_command() != fx::cmd::kSenseSurfaceStatus) return std::nullopt;
        Buffer answer = whole;
        if (++reads > 1) answer.put_u32(1422, 9000);
        // The answer is cut to what the command asked for and never grows past 7,200 bytes, so the
        // larger claimed length has no data behind it.
        answer.resize(std::min<size_t>(answer.size(), c.bmic_transfer()));
        return sim::Reply::ok(answer.bytes);
    };
    generate();
    EXPECT_EQ(reads, 2);
    const Lines lines = buffer_lines("SURFACE STATUS");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "6 SURFACE STATUS/6904");
    // Returns the first line with the prefix, or a marker text, so a missing field fails the
    // comparison with a readable value.
    auto line_of = [&](const std::string& prefix) {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return std::string("(absent)");
    };
    EXPECT_EQ(line_of("7 Offset To Extended Surface Analysis Status "),
              "7 Offset To Extended Surface Analysis Status '3412" + std::string(248, '0') + "cdab'/128x2");
    EXPECT_NE(line_of("7 Offset To Extended Surface Analysis Pass Time ").find("'/256x4"), std::string::npos);
    EXPECT_EQ(line_of("7 Offset To Surface Scan Pass Completion Date Array "),
              "7 Offset To Surface Scan Pass Completion Date Array 7100/4");
    EXPECT_EQ(line_of("7 Total Structure Length "), "7 Total Structure Length 7200/4");
}

TEST_F(ControllerReport, SensorListsOfNoneAndOfMoreThanOneReadHold) {
    for (uint32_t count : {0u, 33u}) {
        SCOPED_TRACE(count);
        Buffer& b = fx().sensors(0);
        b = Buffer(12 + 47 * count);
        b.put_u32(0, count).put_u32(4, 1).put_u32(8, 47);
        // Byte 9 of an entry cycles through 0, 1 and 2. One entry in three, starting with the
        // first, is expected to bring a temperature class buffer: 11 for 33 sensors, none for an
        // empty list.
        for (uint32_t i = 0; i < count; ++i) b.put_u8(12 + 47 * i, static_cast<uint8_t>(i)).put_u8(12 + 47 * i + 9, i % 3);
        kvreport* recorder = kvreport_create();
        ASSERT_NE(recorder, nullptr);
        // The first report goes to the recorder, which collects violations of its own rules. The
        // test's handlers are installed again further down, before the second report whose lines
        // are compared.
        ASSERT_EQ(kvreport_attach(recorder, report_), 1);
        generate();
        kvreport_finish(recorder);
        std::vector<std::string> violations;
        for (size_t i = 0; i < kvreport_violation_count(recorder); ++i)
            violations.push_back(kvreport_violation(recorder, i));
        // The violation texts have been copied into strings by now, so they can be compared after
        // the recorder is gone. It is detached from the report before it is destroyed.
        kvreport_detach(recorder, report_);
        kvreport_destroy(recorder);
        EXPECT_EQ(violations, std::vector<std::string>{});
        reporttest::install_all(report_);
        generate();
        const Lines lines = buffer_lines("SENSE SENSORS");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "6 SENSE SENSORS/" + std::to_string(12 + 47 * count));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "6 SENSOR INFO/47"), count);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "6 TEMPERATURE CLASS INFO/24"), (count + 2) / 3);
    }
}

TEST_F(ControllerReport, ManagedNVMeListWithNothingFollowing) {
    all_gates();
    fx().managed_nvme_drives() = Buffer(4);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    generate();
    EXPECT_EQ(buffer_lines("MANAGED NVME DRIVE INFO LIST"),
              (Lines{"6 MANAGED NVME DRIVE INFO LIST/8", "7 Bytes That Follow 0/4", "7 Device Count 0/1"}));
    // One drive takes the buffer from 8 to 28 bytes and from 3 lines to 10. This test does not
    // reinitialise again before the second report, which must still show the new drive.
    facts::put_managed_nvme(ctrl(), {{.segment = 1, .bus = 2, .device = 3, .function = 4, .label = "Bay 1"}});
    generate();
    const Lines lines = buffer_lines("MANAGED NVME DRIVE INFO LIST");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "6 MANAGED NVME DRIVE INFO LIST/28");
    EXPECT_EQ(lines[9], "7 Slot Label 'Bay 1'/8");
}

}  // namespace

namespace {

TEST_F(ControllerReport, EveryFeaturePageCarriesItsHeaderFromItsSlot) {
    generate();
    // A page the controller sent, and one it did not (zeros); the page's own
    // fields follow its header.
    auto head = [](Lines lines) {
        // Only longer lists are cut. A shorter one keeps its length, so the comparison shows the
        // missing lines instead of empty padding.
        if (lines.size() > 5) lines.resize(5);
        return lines;
    };
    // The 13 bytes are the 4 of the header plus the page length of 9. The absent page below still
    // gets its buffer, with a header of zeros.
    EXPECT_EQ(head(buffer_lines("SENSE FEATURE PAGE 2 RAID SUB PAGE 1")),
              (Lines{"6 SENSE FEATURE PAGE 2 RAID SUB PAGE 1/13", "6 SENSE FEATURE PAGE HEADER/4", "7 Page Code 2/1",
                     "7 Sub Page Code 1/1", "7 Page Length 9/2"}));
    EXPECT_EQ(head(buffer_lines("SENSE FEATURE PAGE A SOFTWARE RAID SUB PAGE 1")),
              (Lines{"6 SENSE FEATURE PAGE A SOFTWARE RAID SUB PAGE 1/5", "6 SENSE FEATURE PAGE HEADER/4",
                     "7 Page Code 0/1", "7 Sub Page Code 0/1", "7 Page Length 0/2"}));
}

}  // namespace
