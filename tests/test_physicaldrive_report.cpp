// The physical-drive section of the report: its messages, its LUN loop and
// the buffers it reads afresh, over drive 0 of the default server.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"
#include "operations.h"
#include "report_calls.h"

namespace {

using namespace reporttest;
namespace pdr = sim::config::pd;

// The first three are command bytes: the tests filter the journal with them and pass them to
// set_bmic_error, so they must equal what the library sends.
constexpr uint8_t kIdentify = 0x15, kStatistics = 0xA0, kDeferred = 0x27;
// generate() finds the start and end of a drive's section by this device type on level-2 calls.
constexpr uint8_t kDriveType = 5;
// Identify-reply fields the fixture does not name.
constexpr size_t kDriveAuthentication = 1862, kDriveEncryptionFlags = 1867;

// Each test changes the simulated drive or controller first and then calls generate(), which
// restarts the library on that state and returns only one drive's calls. The static helpers reduce
// those calls to comparable strings, while identify_addresses() looks at the commands sent.
class DriveSection : public kvtest::CdaTest {
protected:
    // The report goes before the base class tears down the library it was created from, the same
    // order generate() uses. The call list does not belong to the fixture, so it is emptied here
    // to keep one test's calls out of the next.
    void TearDown() override {
        DC_DestroyDiagnosticReport(report_);
        calls().clear();
        CdaTest::TearDown();
    }
    sim::Buffer& drive0() { return sim::config::pd_identify(ctrl(), 0); }
    // The drive feature page with the wear gauge (byte 0 bit 1) and carrier
    // authentication (byte 2 bit 0) as given.
    void drive_page(bool wear_gauge, bool carrier) {
        // Starting from the default pages leaves the others as they were. Call this before
        // generate(), whose new init() is where the library meets the changed page.
        auto p = sim::fixture::default_feature_pages();
        p.page(0x6, 0x1,
               sim::fixture::page_data(3, {{0, static_cast<uint8_t>(wear_gauge ? 0x02 : 0)},
                                           {2, static_cast<uint8_t>(carrier ? 0x01 : 0)}}));
        fx().feature_pages(p);
    }
    // The report of the controller as laid out; the calls of drive 0's section.
    std::vector<Call> generate(uint16_t pd = 0) {
        // The report of an earlier call is released before uninit() ends the library state it was
        // made from. On a test's first call report_ is still null.
        DC_DestroyDiagnosticReport(report_);
        uninit();
        EXPECT_EQ(init(), 1u);
        report_ = DC_CreateDiagnosticReport(cda());
        install_all(report_);
        // Calls and journal are emptied after init() and the creation of the report, so what the
        // tests count later comes from generating the report alone.
        calls().clear();
        sim::model().clear_journal();
        DC_GenerateDiagnosticReport(report_);
        std::vector<Call> v;
        bool in = false;
        for (const Call& c : calls()) {
            // A section is bracketed by a start and an end call at level 2 with the same type and
            // number. Both brackets are kept, with everything nested between them, and the loop
            // stops at the end call. A drive without a section gives an empty vector.
            const bool self = c.level == 2 && c.device_type == kDriveType && c.device_number == pd;
            if (self && c.start) in = true;
            if (in) v.push_back(c);
            if (self && !c.start) break;
        }
        return v;
    }
    // Message starts are the level-4 calls. The severity goes in front of the text, as in "[2]
    // text", so one string comparison covers both; the prefix is four characters long for a
    // one-digit severity.
    static std::vector<std::string> messages(const std::vector<Call>& of) {
        std::vector<std::string> v;
        for (const Call& c : of)
            if (c.level == 4 && c.start) v.push_back("[" + std::to_string(c.severity) + "] " + c.text);
        return v;
    }
    // Buffer starts are the level-6 calls, written as name and byte size, for instance "PHYSICAL
    // DRIVE STATUS/3072", in the order they were reported.
    static std::vector<std::string> buffers(const std::vector<Call>& of) {
        std::vector<std::string> v;
        for (const Call& c : of)
            if (c.level == 6 && c.start) v.push_back(c.name + "/" + std::to_string(c.size));
        return v;
    }
    // Drive 0 has index 0 and a zero top address byte. The LUN stays in the third byte, so a read
    // of LUN 2 shows up as 0x00020000. Repeated reads stay in the list.
    std::vector<uint32_t> identify_addresses() {
        std::vector<uint32_t> v;
        for (const sim::Command* c : journal().bmic(kIdentify))
            if (c->bmic_index() == 0 && (c->bmic_address() >> 24) == 0) v.push_back(c->bmic_address());
        return v;
    }
    // Owned by the fixture: generate() replaces it and TearDown() releases the last one.
    PDIAG_REPORT report_ = nullptr;
};

TEST_F(DriveSection, OneIdentifyBufferPerLunForTwoToFourLuns) {
    struct Case {
        const char* name;
        uint8_t luns;
        size_t buffers;
    };
    // Counts from 2 to 4 give one buffer per LUN. A count of 0 or 5 lies outside that range and
    // falls back to the single buffer of LUN 0.
    const Case kCases[] = {{"no count", 0, 1}, {"3 LUNs", 3, 3}, {"4 LUNs", 4, 4}, {"5 LUNs", 5, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        drive0().put_u8(pdr::kMultiLUNCount, c.luns);
        const std::vector<Call> section = generate();
        size_t status = 0;
        // The comparison adds 1 for each matching name and size, so a buffer of another size is
        // not counted.
        for (const std::string& b : buffers(section)) status += b == "PHYSICAL DRIVE STATUS/3072";
        EXPECT_EQ(status, c.buffers);
        // The section's own reads: LUN 0, then each further LUN in the address's third byte.
        std::set<uint32_t> fresh;
        // Addresses of LUN 0 have a zero third byte and are skipped, because other parts of the
        // report may read that LUN too. The set also makes repeated reads of one LUN count once.
        for (uint32_t a : identify_addresses())
            if (a & 0x00FF0000) fresh.insert(a);
        std::set<uint32_t> expected;
        // Three buffers expect 0x10000 and 0x20000. A single buffer expects an empty set, so a
        // stray read of LUN 1 would fail the case.
        for (uint32_t lun = 1; lun < c.buffers; ++lun) expected.insert(lun << 16);
        EXPECT_EQ(fresh, expected);
    }
}

// Wear data: percent used and power-on hours of a solid-state drive with a
// wear gauge (16-bit hours: 2% left after enough hours to last 56 days cannot
// be laid out).
TEST_F(DriveSection, WearOutEstimate) {
    const std::string k5Soon =
        "[1] SSD has less than 5% of usage remaining before wearout. It has less than an estimated 56 days before it "
        "reaches the maximum usage limit and should be replaced as soon as possible.";
    const std::string k2Soon =
        "[1] SSD has less than 2% of usage remaining before wearout. It has less than an estimated 56 days before it "
        "reaches the maximum usage limit and should be replaced as soon as possible.";
    const std::string kSoon =
        "[1] SSD has less than an estimated 56 days before it reaches the maximum usage limit for writes (wearout) and "
        "should be replaced as soon as possible.";
    const std::string k5 = "[1] SSD has less than 5% usage remaining before wearout.";
    struct Case {
        const char* name;
        // The 16-bit limit in numbers: 56 days are 1,344 hours, and with 98% used that lifetime
        // needs 1,344 * 98 / 2 = 65,856 hours, just above 65,535.
        uint16_t used, hours;
        uint32_t rpm;
        std::string message;  // empty: none about wear
    };
    // The rows agree with a straight-line estimate, hours * left / used. 96% after 20,000 hours
    // leaves about 833 hours or 35 days, which is under 56; 95% after 30,000 hours leaves about
    // 1,579 hours or 66 days, so only the percentage is reported. With 0 hours even 96% used gives
    // no wear message.
    const Case kCases[] = {
        {"96% after 20,000 hours", 96, 20000, 1, k5Soon},
        {"50% after 1,000 hours", 50, 1000, 1, kSoon},
        {"98% after 60,000 hours", 98, 60000, 1, k2Soon},
        {"95% after 30,000 hours", 95, 30000, 1, k5},
        {"90% after 60,000 hours", 90, 60000, 1, ""},
        {"1% after 65,000 hours", 1, 65000, 1, ""},
        {"rotating drive", 96, 20000, 7200, ""},
        {"no hours", 96, 0, 1, ""},
        {"100%: nothing left", 100, 5000, 1, k2Soon},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        drive_page(true, false);
        // The endurance field counts hundredths of a percent, so 96 is stored as 9600 and 100 as
        // 10000. An rpm of 1 marks the solid-state rows, 7200 the rotating one.
        drive0()
            .put_u32(pdr::kRPM, c.rpm)
            .put_u16(pdr::kExtraDeviceFlags, 0x400 | 0x20)  // wear gauge, estimate wanted
            .put_u16(pdr::kPercentEnduranceUsed, static_cast<uint16_t>(c.used * 100))
            .put_u16(pdr::kPowerOnHours, c.hours);
        std::vector<std::string> wear;
        for (const std::string& m : messages(generate()))
            if (m.find("wearout") != std::string::npos) wear.push_back(m);
        // Comparing whole vectors also fails a case in which a second wear message appears beside
        // the expected one.
        EXPECT_EQ(wear, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST_F(DriveSection, CarrierAuthenticationMessages) {
    const std::string kFirst = "Drive authentication failed. The device failed the first test";
    const std::string kSecond = "Drive authentication failed. The device failed the second test";
    const std::string kSome = "Drive authentication failed. The device failed at least one test";
    const std::string kComm = "Authentication on this drive carrier failed due to a communication error.";
    const std::string kCarrier = "Device carrier authentication failed.";
    struct Case {
        const char* name;
        uint8_t c, a;
        std::vector<std::string> expected;
    };
    // The numbers go to the two authentication fields of the identify reply, c to the carrier's
    // and a to the drive's. A row may expect two messages, and then their order counts as well.
    const Case kCases[] = {
        {"c 1, a 0x80", 1, 0x80, {}},
        {"c 3, a 0", 3, 0, {kFirst, kCarrier}},
        {"c 2, a 1", 2, 1, {kSecond, kComm}},
        {"c 1, a 7", 1, 7, {kSome}},
        {"c 0", 0, 0, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        drive_page(false, true);
        drive0()
            .put_u8(pdr::kQuellinAuthentication, c.c)
            .put_u8(kDriveAuthentication, c.a);
        std::vector<std::string> got;
        // Searching for "uthentica" matches the word with either a capital or a small first
        // letter. The cut drops the four-character severity prefix and keeps the first full stop:
        // in "[2] Ab." the stop is at 6, so 3 characters from 4 on give "Ab.".
        for (const std::string& m : messages(generate()))
            if (m.find("uthentica") != std::string::npos) got.push_back(m.substr(4, m.find('.') - 3));
        std::vector<std::string> want;
        // The expected texts are cut at the same place, after their first full stop, so both sides
        // have the same form.
        for (const std::string& e : c.expected) want.push_back(e.substr(0, e.find('.') + 1));
        EXPECT_EQ(got, want);
    }
}

TEST_F(DriveSection, WithoutCarrierAuthenticationTheLaterMessagesAreNotOffered) {
    for (bool carrier : {false, true}) {
        SCOPED_TRACE(carrier ? "supported" : "not supported");
        restart();
        drive_page(false, carrier);
        // The drive holds the same values in both rounds; only the feature page differs, so a
        // change in the messages can come from nothing else.
        drive0().put_u8(kDriveEncryptionFlags, 0x04).put_u8(pdr::kSanitizePolicy, 0x10).put_u8(kDriveAuthentication, 0x80);
        const std::vector<std::string> got = messages(generate());
        const bool key = std::find_if(got.begin(), got.end(), [](const std::string& m) {
                             return m.find("The Drive Key received from Bremac or found in CSP NVRAM") != std::string::npos;
                         }) != got.end();
        const bool freeze = std::find_if(got.begin(), got.end(), [](const std::string& m) {
                                return m.find("sanitize freeze lock policy") != std::string::npos;
                            }) != got.end();
        // Comparing with carrier checks both directions: present when supported, absent when not.
        EXPECT_EQ(key, carrier);
        EXPECT_EQ(freeze, carrier);
    }
}

TEST_F(DriveSection, DeferredStatusOnlyWhenTheControllerHoldsOne) {
    restart();
    sim::deferred::Model& m = sim::deferred::install(ctrl());
    EXPECT_EQ(buffers(generate()).size(), 2u);  // PHYSICAL DRIVE STATUS, SENSE MNP STATISTICS
    // The model stays installed across generate(), so setting drive 0's status between the two
    // reports is the only difference. It adds three buffers between the two that were there
    // before.
    m.held[0].status[sim::deferred::kStatus] = 0x34;
    const std::vector<std::string> with = buffers(generate());
    EXPECT_EQ(with, (std::vector<std::string>{"PHYSICAL DRIVE STATUS/3072", "SENSE DEFERRED UPDATE STATUS/156",
                                              "DDFF STATUS/44", "DDFF REQUEST/112", "SENSE MNP STATISTICS/512"}));
}

TEST_F(DriveSection, RejectedStatisticsLeaveTheirBufferOut) {
    restart();
    // The statistics address carries the drive number in its top byte, so 0x200 is drive 0's. The
    // report must go on after the refusal.
    ctrl().set_bmic_error(kStatistics, 0x200, 0, sim::Reply::illegal_request());
    const std::vector<Call> section = generate();
    EXPECT_EQ(buffers(section), std::vector<std::string>{"PHYSICAL DRIVE STATUS/3072"});
    // Exactly one read means that the refused command was sent and not repeated.
    EXPECT_EQ(journal().count_bmic(kStatistics, 0x200, 0, true), 1u);
    EXPECT_EQ(journal().count_bmic(kDeferred, 0, 0, true), 1u);  // asked whether one is held
}

TEST_F(DriveSection, AnUnreadableDriveIsReportedFailed) {
    restart();
    ctrl().set_bmic_error(kIdentify, 0, 0, sim::Reply::illegal_request());
    const std::vector<std::string> got = messages(generate());
    // Stops the test before got[0] and got[1] are read from a shorter list.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "[4] The physical drive has failed.");
    EXPECT_EQ(got[1],
              "[2] Physical drive status: This drive is not supported for configuration by this version of controller "
              "firmware.");
}

TEST_F(DriveSection, StatusBitsGiveTheirMessagesInOrder) {
    restart();
    drive0()
        .put_u8(pdr::kRedundantPathFailureMap, 1)
        .put_u16(pdr::kExtraDeviceFlags, (1u << 6) | (1u << 9))
        .put_u16(pdr::kPercentEnduranceUsed, 0x8000);
    // The whole list is compared, so an extra message or a changed order fails as well.
    const std::vector<std::string> got = messages(generate());
    const std::vector<std::string> want = {
        "[2] Redundant Path Failure: The physical drive is degraded due to the loss of a redundant path.",
        "[2] This physical drive is part of a logical drive that is not supported by the current configuration. Any "
        "configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the controller "
        "will result in the loss of all existing data on the disabled logical drive(s).",
        "[2] SSD has reached the maximum rated usage limit for writes (wearout) and should be replaced immediately.",
        "[2] The SSD Wear Gauge log is full. Wear Gauge parameters are not available.",
    };
    EXPECT_EQ(got, want);
}

TEST_F(DriveSection, StatisticsOnlyForDrivesTheAddressCanCarry) {
    // The statistics address holds the drive number in one byte: drive 300
    // would be read at drive 44's address, drive 256 at drive 0's, which the
    // server's own drive 0 reads once.
    struct Case {
        const char* name;
        uint16_t pd;
        bool shown;
        size_t reads;  // of the drive's address in the whole report
    };
    // 255 is the last number that fits one byte. 300 & 0xFF is 44 and 383 & 0xFF is 127, addresses
    // at which no read may appear.
    const Case kCases[] = {{"drive 255", 255, true, 1},
                           {"drive 256", 256, false, 1},
                           {"drive 300", 300, false, 0},
                           {"drive 383", 383, false, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        // With 384 devices supported the highest valid drive number is 383, the last row.
        fx().identify().put_u16(sim::fixture::identify::kMaximumPhysicalDevicesSupported, 384);
        constexpr size_t kAt = sim::config::arrays::kPresentMapAt;
        // The present map has one bit per drive. Drive 300 is bit 4 of byte 37, and OR-ing it in
        // keeps the drives already marked present.
        fx().identify().put_u8(kAt + c.pd / 8,
                               static_cast<uint8_t>(fx().identify().u8(kAt + c.pd / 8) | 1u << (c.pd % 8)));
        sim::config::lay_out_drive(ctrl(), c.pd, 2, "SN" + std::to_string(c.pd), 1000000, 0)
            .put_u8(pdr::kDriveStamped, 1)
            .put_u8(pdr::kDeviceFlags, 0x01);
        kvtest::captured().clear();
        const std::vector<Call> section = generate(c.pd);
        std::vector<std::string> want = {"PHYSICAL DRIVE STATUS/3072"};
        if (c.shown) want.push_back("SENSE MNP STATISTICS/512");
        EXPECT_EQ(buffers(section), want);
        // For drive 300 this gives 0x2C000200, the address a truncated drive number would produce.
        const uint32_t address = static_cast<uint32_t>(c.pd & 0xFF) << 24 | 0x200;
        EXPECT_EQ(journal().count_bmic(kStatistics, address, 0, true), c.reads);
        // Leaving the statistics out must be logged with the drive's number, and a drive whose
        // statistics are shown must not log it.
        EXPECT_EQ(kvtest::logged("Report leaves out the MNP statistics of pd " + std::to_string(c.pd) + ":"), !c.shown);
    }
}

}  // namespace
