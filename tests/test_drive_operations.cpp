// Identification LEDs, requery, disable and re-enable, the security refresh,
// the MNP statistics reset, enabling failed logical drives and hiding them,
// against the simulated controller's LED and drive-maintenance models.
#include <string>
#include <vector>

#include "cap_fixture.h"
#include "korvane.h"
#include "maintenance.h"

namespace {

using namespace captest;
namespace led = sim::leds;
namespace ops = sim::drive_ops;
namespace lds = sim::config::lds;
namespace ldc = sim::config::ldc;

constexpr uint16_t kDrive = 5;
constexpr uint8_t kSAS = 2;
// The value of the device flags byte for a drive in order. The refusal tables write 0 in its place
// to get a drive that counts as disabled or failed.
constexpr uint8_t kWorking = 0x01;

class DriveOps : public CapTest {
protected:
    // Drive 5 present and working; the requery, re-enable and security-refresh
    // commands offered, self-encrypting drives supported; activation idle
    // (or in the given raw state).
    void lay_out(uint8_t ofa_raw = 255, bool requery = true, bool reenable = true, bool refresh = true) {
        fresh();
        fx::FeaturePages p;
        p.page(0xC, 0x1, fx::page_data(8, {{7, reenable ? uint8_t{0x20} : uint8_t{0}}}));
        p.page(0xE, 0x2, fx::page_data(2, {{1, requery ? uint8_t{0x01} : uint8_t{0}}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x03}}));
        p.page(0x6, 0x1, fx::page_data(2, {{1, static_cast<uint8_t>(0x10 | (refresh ? 0x20 : 0))}}));
        pages(p);
        fx().online_firmware_activation_status().resize(16).put_u8(0, ofa_raw);
        drive(kDrive, kSAS).put_u8(pdr::kDeviceFlags, kWorking);
        present(kDrive);
    }
    // Gives the stored identify reply for changes after lay_out(), which has already written the
    // drive's type and flags.
    sim::Buffer& identify_of(uint16_t pd) { return sim::config::pd_identify(ctrl(), pd); }
    // The result holds pointers to the recorded commands and not copies. Fetch it again after
    // sending more or clearing the journal.
    std::vector<const sim::Command*> sent(uint8_t command) { return journal().bmic(command); }
};

// ---- Identification LEDs

class LEDs : public DriveOps {
protected:
    // The LED model is installed after the layout because lay_out() starts the controller afresh.
    // Tests change the returned model before init() or before the LED read.
    led::Model& leds() {
        lay_out();
        return led::install(ctrl());
    }
    // Frees the block at the end of the scope, also when an ASSERT leaves the test early.
    struct Info {
        IDENTIFICATION_LED_INFO* p;
        ~Info() { OV_DestroyIdentificationLEDInfo(p); }
    };
    // Copies the data of the latest LED write. With no write it is empty, so a test that checks
    // the size first stops there instead of indexing into nothing.
    sim::Bytes last_write() {
        const auto w = sent(led::kWrite);
        return w.empty() ? sim::Bytes{} : w.back()->write_data;
    }
};

TEST_F(LEDs, LitDrivesByTheirFlagBytes) {
    led::Model& m = leds();
    m.count = 16;
    m.duration = 300;
    m.elapsed = 120;
    // Bit 0 alone does not decide. The bytes 0x01, 0x03, 0x05 and 0x0F count as lit, while 0x10,
    // 0x11 and 0x00 do not, which leaves drives 1, 2, 3, 4 and 12.
    m.flags = {{1, 0x01}, {2, 0x03}, {3, 0x05}, {4, 0x0F}, {6, 0x10}, {7, 0x11}, {9, 0x00}, {12, 0x01}};
    ASSERT_EQ(init(), 1u);
    Info info{OV_GetIdentificationLEDInfo(cda())};
    ASSERT_NE(info.p, nullptr);
    std::vector<uint16_t> walk;
    // 0xFFFF both starts the walk and ends it. Each call takes the drive found last and returns
    // the next lit one.
    for (uint16_t pd = OV_EnumerateIdentificationLEDPhysicalDrives(info.p, 0xFFFF); pd != 0xFFFF;
         pd = OV_EnumerateIdentificationLEDPhysicalDrives(info.p, pd))
        walk.push_back(pd);
    EXPECT_EQ(walk, (std::vector<uint16_t>{1, 2, 3, 4, 12}));
    // The controller counts in tenths of a second: 300 - 120 = 180 tenths are 18 seconds. A lit
    // drive reports this same time and an unlit one 0.
    EXPECT_EQ(OV_GetRemainingIdentificationLEDDurationSeconds(info.p), 18u);
    EXPECT_EQ(OV_GetPhysicalDriveIdentificationLEDStatus(info.p, 4), 18u);
    EXPECT_EQ(OV_GetPhysicalDriveIdentificationLEDStatus(info.p, 7), 0u);
    EXPECT_EQ(OV_GetPhysicalDriveIdentificationLEDStatus(info.p, 16), 0u) << "beyond the count";
    EXPECT_TRUE(kvtest::logged("OV_GetPhysicalDriveIdentificationLEDStatus:"));
    EXPECT_TRUE(kvtest::logged("Assertion '(pd_number != kInvalidPDNumber) && (pd_number < "
                               "status_struct->maint_op.wMaximumPhysicalDevicesSupported)' failed: Invalid pd number\n"));
    // Reading and querying the block sends nothing to the LEDs.
    EXPECT_TRUE(journal().bmic(led::kWrite).empty());
}

TEST_F(LEDs, RemainingTimeFollowsTheControllersElapsedTime) {
    struct Case {
        const char* name;
        uint32_t duration, elapsed, seconds;
    };
    // Elapsed 301 of 300 has to give 0; a plain unsigned subtraction would wrap to a huge time.
    // The 305 tenths of the last row are 30.5 seconds and come out as 30.
    const Case kCases[] = {
        {"running", 300, 120, 18}, {"just over", 300, 300, 0}, {"past", 300, 301, 0}, {"rounded down", 305, 0, 30}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        led::Model& m = leds();
        m.duration = c.duration;
        m.elapsed = c.elapsed;
        ASSERT_EQ(init(), 1u);
        Info info{OV_GetIdentificationLEDInfo(cda())};
        EXPECT_EQ(OV_GetRemainingIdentificationLEDDurationSeconds(info.p), c.seconds);
    }
    // Each read sees the time the controller let pass since the last one.
    led::Model& m = leds();
    m.duration = 600;
    m.tick = 100;
    m.flags = {{0, 1}};
    ASSERT_EQ(init(), 1u);
    // The two reads happen in the order written. The model moves on by 100 tenths per read, so the
    // first block sees 600 tenths left and the second 500. Each block keeps the time of its own
    // read, which is why the first still says 60 afterwards.
    Info first{OV_GetIdentificationLEDInfo(cda())}, second{OV_GetIdentificationLEDInfo(cda())};
    EXPECT_EQ(OV_GetPhysicalDriveIdentificationLEDStatus(first.p, 0), 60u);
    EXPECT_EQ(OV_GetPhysicalDriveIdentificationLEDStatus(second.p, 0), 50u);
}

TEST_F(LEDs, WriteSendsTheEditedArrayForTheNewDuration) {
    led::Model& m = leds();
    m.count = 8;
    m.duration = 50;
    m.elapsed = 20;
    m.legacy = 0x5A;
    m.flags = {{2, 0x01}, {5, 0x0F}};
    ASSERT_EQ(init(), 1u);
    Info info{OV_GetIdentificationLEDInfo(cda())};
    // Edits change only the block in memory. Setting 9 for drive 7 arrives as 1 in the data
    // written further down, so the value is taken as on or off.
    OV_SetPhysicalDriveIdentificationLEDStatus(info.p, 5, 0);
    OV_SetPhysicalDriveIdentificationLEDStatus(info.p, 7, 9);
    OV_SetPhysicalDriveIdentificationLEDStatus(info.p, 0xFFFF, 1);
    ASSERT_EQ(OV_WriteIdentificationLEDStatus(info.p, 30), 1u);
    const sim::Bytes w = last_write();
    ASSERT_EQ(w.size(), 1024u);
    // 30 seconds go out as 300 tenths, and elapsed starts again at 0, so the new time does not
    // inherit the 20 tenths already used up.
    EXPECT_EQ(sim::le32(w, led::kDuration), 300u);
    EXPECT_EQ(sim::le32(w, led::kElapsed), 0u);
    // The controller handed out 0x5A in these 256 bytes, yet they are written as 0. The drive
    // states travel in the extended array alone.
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(w[led::kMaintenanceFlags + i], 0) << "legacy byte " << i;
    EXPECT_EQ(sim::le16(w, led::kOffsetToExtendedFlags), 276u) << "the layout goes back as read";
    // The array starts at 276 and has one byte per drive for a count of 8. Drive 2 was lit with
    // 0x01 and stays so, drive 5 was switched off, and drive 7 was switched on.
    const std::vector<uint8_t> array(w.begin() + 276, w.begin() + 284);
    EXPECT_EQ(array, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 1})) << "drive 0xFFFF changed no byte";
    EXPECT_EQ(m.flags, (std::map<uint16_t, uint8_t>{{2, 1}, {7, 1}}));

    ASSERT_EQ(OV_WriteIdentificationLEDStatus(info.p, 0), 1u);
    EXPECT_EQ(sim::le32(last_write(), led::kDuration), 1u) << "a tenth of a second";
    // 0x20000000 seconds would be 5368709120 tenths, above the 4294967295 that 32 bits can hold.
    // The call is refused before sending, so the number of writes stays at 2.
    EXPECT_EQ(OV_WriteIdentificationLEDStatus(info.p, 0x20000000), 0u) << "more tenths than the field holds";
    EXPECT_EQ(sent(led::kWrite).size(), 2u);
}

TEST_F(LEDs, TheFlagArrayIsTouchedOnlyInsideTheBuffer) {
    struct Case {
        const char* name;
        uint16_t offset, count;
        uint16_t pd;
        bool inside;
    };
    // The limit is the 1024-byte buffer, tested on offset plus drive number. 1016 + 7 = 1023 is
    // the last byte, 1017 + 7 = 1024 is already outside, and the last two rows begin or land
    // beyond the end. The controller supplies the offset, so it cannot be taken as given.
    const Case kCases[] = {
        {"last byte", 1016, 8, 7, true},
        {"one past", 1017, 8, 7, false},
        {"offset at the end", 1024, 8, 0, false},
        {"offset far out", 0xFFF0, 8, 3, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        led::Model& m = leds();
        m.offset = c.offset;
        m.count = c.count;
        m.duration = 100;
        ASSERT_EQ(init(), 1u);
        Info info{OV_GetIdentificationLEDInfo(cda())};
        // For a byte outside the buffer the setter does nothing, the getters treat the drive as
        // unlit, and the write below still succeeds.
        OV_SetPhysicalDriveIdentificationLEDStatus(info.p, c.pd, 1);
        EXPECT_EQ(OV_EnumerateIdentificationLEDPhysicalDrives(info.p, 0xFFFF), c.inside ? c.pd : 0xFFFF);
        EXPECT_EQ(OV_GetPhysicalDriveIdentificationLEDStatus(info.p, c.pd), c.inside ? 10u : 0u);
        ASSERT_EQ(OV_WriteIdentificationLEDStatus(info.p, 1), 1u);
        const sim::Bytes w = last_write();
        // Looks at each byte after the fixed part and not just the target, so a write to a wrong
        // place would be noticed.
        for (size_t i = 276; i < 1024; ++i)
            ASSERT_EQ(w[i], c.inside && i == size_t{c.offset} + c.pd ? 1 : 0) << "byte " << i;
    }
}

// The array itself fits, since 300 + 400 = 700 is below 1024, and the model holds flags for drives
// 256 and 399. The limit of 256 drives comes from the caller's side, and hitting it is logged.
TEST_F(LEDs, OnlyTheFirst256DrivesShowAsLit) {
    led::Model& m = leds();
    m.offset = 300;
    m.count = 400;
    m.total = 1024;
    m.flags = {{10, 1}, {255, 1}, {256, 1}, {399, 1}};
    ASSERT_EQ(init(), 1u);
    Info info{OV_GetIdentificationLEDInfo(cda())};
    std::vector<uint16_t> walk;
    for (uint16_t pd = OV_EnumerateIdentificationLEDPhysicalDrives(info.p, 0xFFFF); pd != 0xFFFF;
         pd = OV_EnumerateIdentificationLEDPhysicalDrives(info.p, pd))
        walk.push_back(pd);
    EXPECT_EQ(walk, (std::vector<uint16_t>{10, 255}));
    EXPECT_TRUE(kvtest::logged("LED information struct size is too small.\n"));
}

TEST_F(LEDs, AFailedReadStillGivesABlockWithEveryLEDOff) {
    // Drive 1 would be lit if the read worked, so an empty walk shows that nothing of the model's
    // state got through.
    leds().flags = {{1, 1}};
    ctrl().set_bmic_error(led::kSense, 0, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    Info info{OV_GetIdentificationLEDInfo(cda())};
    ASSERT_NE(info.p, nullptr);
    EXPECT_TRUE(kvtest::logged("Sense Drive LEDs failed\n"));
    EXPECT_EQ(OV_EnumerateIdentificationLEDPhysicalDrives(info.p, 0xFFFF), 0xFFFF);
    EXPECT_EQ(OV_GetRemainingIdentificationLEDDurationSeconds(info.p), 0u);
    // A null area gives no block at all, unlike a failed read, and destroying null is allowed.
    EXPECT_EQ(OV_GetIdentificationLEDInfo(nullptr), nullptr);
    OV_DestroyIdentificationLEDInfo(nullptr);
}

// ---- Requery, disable, re-enable, security refresh

TEST_F(DriveOps, RequeryChecksAndWhatItDrops) {
    struct Case {
        const char* name;
        uint32_t pd;
        uint8_t ofa_raw;
        bool supported;
        uint32_t check;
    };
    // For requery 1 means allowed, 2 no command, 3 no such drive and 4 activation running. 0x10005
    // would become the valid drive 5 if it were cut to 16 bits, so it checks that the range test
    // uses the full number. 0xFFFF is accepted as "every device", while its neighbour 0xFFFE is an
    // ordinary number out of range.
    const Case kCases[] = {
        {"one drive", kDrive, 255, true, 1},        {"every device", 0xFFFF, 255, true, 1},
        {"drive 384", 384, 255, true, 3},           {"0xFFFE", 0xFFFE, 255, true, 3},
        {"above 16 bits", 0x10005, 255, true, 3},   {"beyond the controller's count", 20, 255, true, 3},
        {"not present", 6, 255, true, 3},           {"activation running", kDrive, 3, true, 4},
        {"no requery command", kDrive, 255, false, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.ofa_raw, c.supported);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanRequeryPhysicalDevice(cda(), c.pd), c.check);
        // The status is read once beforehand so that the identify data is held. Without that, the
        // read counted at the end would happen anyway and prove nothing about the requery.
        ASSERT_NE(OV_GetPhysicalDriveStatusInfo(cda(), kDrive), 0x107u) << "identify data cached";
        sim::model().clear_journal();
        EXPECT_EQ(OV_RequeryPhysicalDevice(cda(), c.pd), c.check == 1 ? 1u : 0u);
        const auto w = sent(ops::kRequery);
        ASSERT_EQ(w.size(), c.check == 1 ? 1u : 0u);
        // Refused cases end here, as there is no command whose data could be looked at.
        if (w.empty()) continue;
        EXPECT_EQ(w[0]->write_data.size(), 8u);
        EXPECT_EQ(sim::le32(w[0]->write_data, 0), 1u);
        // "Every device" is widened from 0xFFFF to 0xFFFFFFFF in the 32-bit field; a single drive
        // goes in as it is.
        EXPECT_EQ(sim::le32(w[0]->write_data, 4), c.pd == 0xFFFF ? 0xFFFFFFFFu : c.pd);
        sim::model().clear_journal();
        OV_GetPhysicalDriveStatusInfo(cda(), kDrive);
        EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyPhysicalDrive), 1u) << "the drive's identify data is read again";
    }
}

TEST_F(DriveOps, DisableShowsInTheStatusAndReenableUndoesIt) {
    lay_out();
    ops::Model& m = ops::install(ctrl());
    ASSERT_EQ(init(), 1u);
    // These checks answer 0 when the action is allowed, the other way round from the requery
    // check. The return values of the two actions differ too: a refused re-enable gives 2 and a
    // done one 1, while disabling gives 1 or 0.
    EXPECT_EQ(OV_CanReenablePhysicalDrive(cda(), kDrive), 4u) << "not disabled";
    EXPECT_EQ(OV_DoReenablePhysicalDrive(cda(), kDrive), 2u);
    EXPECT_EQ(OV_CanDisablePhysicalDrive(cda(), kDrive), 0u);
    ASSERT_EQ(OV_DoDisablePhysicalDrive(cda(), kDrive), 1u);
    auto w = sent(ops::kDisable);
    ASSERT_EQ(w.size(), 1u);
    // Disable and re-enable share one command and are told apart by the address, 0 here and
    // 0x10000 for re-enabling. The drive number is in the data.
    EXPECT_EQ(w[0]->bmic_address(), 0u);
    EXPECT_EQ(w[0]->write_data.size(), 512u);
    EXPECT_EQ(sim::le32(w[0]->write_data, 0), kDrive);
    // Drive 5 takes one nonzero byte of its little-endian field, which leaves 511 of the 512 bytes
    // at zero.
    EXPECT_EQ(std::count(w[0]->write_data.begin(), w[0]->write_data.end(), 0), 511);
    EXPECT_GT(journal().count_bmic(fx::cmd::kIdentifyController), 0u) << "the area was re-initialized";

    // Bit 0x2 of the status is the sign of a disabled drive. It shows right after the command
    // because the action renews the area; cached identify data would still give the old state.
    EXPECT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), kDrive) & 0x2, 0x2u);
    EXPECT_EQ(OV_CanReenablePhysicalDrive(cda(), kDrive), 0u);
    ASSERT_EQ(OV_DoReenablePhysicalDrive(cda(), kDrive), 1u);
    w = sent(ops::kDisable);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1]->bmic_address(), 0x10000u);
    EXPECT_EQ(sim::le32(w[1]->write_data, 0), kDrive);
    EXPECT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), kDrive) & 0x2, 0u);

    // Here the checks pass and the controller itself turns the command down, which also comes back
    // as 0.
    m.refuse = {ops::kDisable};
    EXPECT_EQ(OV_DoDisablePhysicalDrive(cda(), kDrive), 0u);
}

TEST_F(DriveOps, DisableAndReenableRefusals) {
    struct Case {
        const char* name;
        uint32_t pd;
        uint8_t ofa_raw, device_flags;
        bool reenable_supported;
        uint32_t disable, reenable;
    };
    // Disabling answers 1 for a bad drive and 2 for a running activation. Re-enabling answers 1
    // for a missing command, 2 for activation and 3 for a bad drive. Rows that are meant to fail
    // for another reason use flags of 0, so "not disabled" cannot be what refuses them. A missing
    // re-enable command does not stop a drive from being disabled.
    const Case kCases[] = {
        {"drive 384", 384, 255, kWorking, true, 1, 3},
        {"absent drive", 6, 255, kWorking, true, 1, 3},
        {"activation running", kDrive, 3, 0, true, 2, 2},
        {"no re-enable command", kDrive, 255, 0, false, 0, 1},
        {"disabled", kDrive, 255, 0, true, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.ofa_raw, true, c.reenable_supported);
        // Replaces the flags that lay_out() set, so it has to come after it and before init().
        identify_of(kDrive).put_u8(pdr::kDeviceFlags, c.device_flags);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanDisablePhysicalDrive(cda(), c.pd), c.disable);
        EXPECT_EQ(OV_CanReenablePhysicalDrive(cda(), c.pd), c.reenable);
        // Only refused cases go on to the action, so no disable command may appear in the journal.
        if (c.reenable != 0) {
            EXPECT_EQ(OV_DoReenablePhysicalDrive(cda(), c.pd), 2u);
            EXPECT_EQ(journal().count_bmic(ops::kDisable), 0u);
        }
    }
}

TEST_F(DriveOps, SecurityRefreshOfOneOrEveryDrive) {
    constexpr uint32_t kSED = 0x1;  // dwDriveFeatureFlags bit 0
    struct Case {
        const char* name;
        uint32_t pd;
        uint32_t feature;
        uint8_t ofa_raw;
        bool supported;
        uint32_t one, all;
    };
    // The check for one drive looks at the drive number first, with code 1, so its other codes are
    // one higher than those for all drives: 2 and 1 for the command, 3 and 2 for activation, 4 and
    // 3 for encryption. In the last row drive 384 is refused, yet the refresh of all is allowed
    // because drive 5 is self-encrypting.
    const Case kCases[] = {
        {"self-encrypting", kDrive, kSED, 255, true, 0, 0},
        {"not self-encrypting", kDrive, 0, 255, true, 4, 3},
        {"activation running", kDrive, kSED, 3, true, 3, 2},
        {"no refresh command", kDrive, kSED, 255, false, 2, 1},
        {"drive 384", 384, kSED, 255, true, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(c.ofa_raw, true, true, c.supported);
        identify_of(kDrive).put_u32(pdr::kDriveFeatureFlags, c.feature);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanRefreshPhysicalDriveSecurityStatus(cda(), c.pd), c.one);
        EXPECT_EQ(OV_CanRefreshAllPhysicalDrivesSecurityStatus(cda()), c.all);
        sim::model().clear_journal();
        EXPECT_EQ(OV_DoRefreshPhysicalDriveSecurityStatus(cda(), c.pd), c.one == 0 ? 1u : 0u);
        EXPECT_EQ(OV_DoRefreshAllPhysicalDrivesSecurityStatus(cda()), c.all == 0 ? 1u : 0u);
        const auto w = sent(ops::kSecurityRefresh);
        ASSERT_EQ(w.size(), (c.one == 0 ? 1u : 0u) + (c.all == 0 ? 1u : 0u));
        // The drive number is split: its low byte goes to the top of the address and its high byte
        // to the upper byte of the index. Drive 5 gives 0x05000000, and 0xFFFF for all drives
        // gives 0xFF000000 with index 0xFF00.
        if (c.one == 0) EXPECT_EQ(w[0]->bmic_address(), kDrive << 24);
        if (c.all == 0) {
            EXPECT_EQ(w.back()->bmic_address(), 0xFF000000u);
            EXPECT_EQ(w.back()->bmic_index(), 0xFF00u);
        }
    }
    lay_out();
    ASSERT_EQ(init(), 1u);
    // Calls the sending step directly, without the checks, to see a number above 255 split: 300 is
    // 0x12C, so 0x2C goes to the address and 0x100 to the index.
    ASSERT_EQ(__OV_PerformPhysicalDriveSecurityStatusRefresh(cda(), 300), 1u);
    EXPECT_EQ(sent(ops::kSecurityRefresh).back()->bmic_address(), 0x2Cu << 24);
    EXPECT_EQ(sent(ops::kSecurityRefresh).back()->bmic_index(), 0x100u);
}

// ---- MNP statistics reset

TEST_F(DriveOps, MNPResetCarriesTheGuardTextOnlyForTheFactoryCounters) {
    lay_out();
    // Marks the drive as having statistics; with 0 here the reset is refused, as the table in the
    // next test shows.
    identify_of(kDrive).put_u8(pdr::kDriveStamped, 1);
    ops::Model& m = ops::install(ctrl());
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_DoResetPhysicalDriveMNPStatistics(cda(), kDrive, 1), 1u);
    ASSERT_EQ(OV_DoResetPhysicalDriveMNPStatistics(cda(), kDrive, 2), 1u);
    EXPECT_EQ(m.guard_refusals, 0u) << "the controller took the guard text";
    const auto w = sent(ops::kMNPStatistics);
    ASSERT_EQ(w.size(), 2u);
    // The selector decides the low part of the address, 0x8400 for 1 and 0x1000 for 2, with the
    // drive in the top byte. Drive 5 and selector 1 give 0x05008400.
    EXPECT_EQ(w[0]->bmic_address(), 0x8400u | kDrive << 24);
    EXPECT_EQ(w[0]->bmic_index(), 0u);
    ASSERT_EQ(w[0]->write_data.size(), 512u);
    // Selector 1 carries the text in the first 80 bytes and zeros after it. Selector 2 sends the
    // same 512 bytes all zero.
    EXPECT_EQ(std::string(w[0]->write_data.begin(), w[0]->write_data.begin() + 80), ops::kMNPGuardText);
    EXPECT_TRUE(std::all_of(w[0]->write_data.begin() + 80, w[0]->write_data.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(w[1]->bmic_address(), 0x1000u | kDrive << 24);
    EXPECT_EQ(w[1]->write_data, sim::Bytes(512, 0));
    // Searching for the first 20 characters also finds a log line in which the text was cut short.
    EXPECT_EQ(kvtest::all_log().find(ops::kMNPGuardText.substr(0, 20)), std::string::npos) << "never logged";
}

TEST_F(DriveOps, MNPResetRefusals) {
    struct Case {
        const char* name;
        uint32_t pd, selector;
        uint8_t stamped, device_flags;
        uint32_t check;
    };
    // A bad selector gives 2, a bad drive or one without statistics 3, a failed drive 4, and 1
    // means allowed.
    const Case kCases[] = {
        {"selector 0", kDrive, 0, 1, kWorking, 2},  {"selector 3", kDrive, 3, 1, kWorking, 2},
        {"drive 384", 384, 1, 1, kWorking, 3},      {"no statistics", kDrive, 1, 0, kWorking, 3},
        {"failed drive", kDrive, 2, 1, 0, 4},       {"allowed", kDrive, 2, 1, kWorking, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out();
        identify_of(kDrive).put_u8(pdr::kDriveStamped, c.stamped).put_u8(pdr::kDeviceFlags, c.device_flags);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanResetPhysicalDriveMNPStatistics(cda(), c.pd, c.selector), c.check);
        sim::model().clear_journal();
        EXPECT_EQ(OV_DoResetPhysicalDriveMNPStatistics(cda(), c.pd, c.selector), c.check == 1 ? 1u : 0u);
        EXPECT_EQ(journal().count_bmic(ops::kMNPStatistics), c.check == 1 ? 1u : 0u);
    }
    // A drive above 255 would reach drive n & 0xFF: refused, nothing sent.
    lay_out();
    drive(300, kSAS).put_u8(pdr::kDeviceFlags, kWorking).put_u8(pdr::kDriveStamped, 1);
    // The controller's drive count is raised and drive 300 is made present, so that neither can be
    // the reason for the refusal.
    identify().put_u16(id::kMaximumPhysicalDevicesSupported, 384);
    present(300);
    // 300 & 0xFF is 44. Drive 44 is laid out as a fit target as well, the one a number cut to 8
    // bits would lead to.
    drive(300 & 0xFF, kSAS).put_u8(pdr::kDeviceFlags, kWorking).put_u8(pdr::kDriveStamped, 1);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_CanResetPhysicalDriveMNPStatistics(cda(), 300, 2), 3u);
    EXPECT_EQ(OV_DoResetPhysicalDriveMNPStatistics(cda(), 300, 2), 0u);
    EXPECT_TRUE(kvtest::logged("MNP statistics cannot address pd 300\n"));
    EXPECT_EQ(journal().count_bmic(ops::kMNPStatistics), 0u);
}

// ---- Failed logical drives and hiding (over the default configuration)

class LogicalDriveOps : public kvtest::CdaTest {
protected:
    static constexpr uint16_t kLD = 0;
    // The default configuration's arrays and logical drives, afresh.
    void start() {
        restart();
        sim::config::lay_out_configuration(ctrl());
    }
    sim::Buffer& status() { return fx().logical_drive_status(kLD); }
};

TEST_F(LogicalDriveOps, EnableFailedLogicalDriveInOrder) {
    // Offsets of two bytes in the logical drive status reply.
    constexpr size_t kMediaExchanged = 535, kExpandFailure = 537;
    struct Case {
        const char* name;
        uint8_t unit_status, media_exchanged, expand_failure, sed_volume;
        uint8_t ofa_raw;
        uint32_t check;
        uint8_t command;
    };
    // The array of logical drive 0 reports a failed array and fragmented free
    // space besides the failed logical drive; the controller's SED status has
    // foreign drives.
    const Case kCases[] = {
        {"failed with media exchanged", 1, 1, 0, 0, 255, 1, 0xE0},
        {"failed after an expansion in a failed array", 1, 0, 1, 0, 255, 4, 0},
        {"the expansion rule before media exchange", 1, 1, 1, 0, 255, 4, 0},
        {"failed without either", 1, 0, 0, 0, 255, 5, 0},
        {"secured by self-encrypting drives", 1, 1, 0, 1, 255, 10, 0},
        {"not failed", 3, 1, 0, 0, 255, 2, 0},
        {"activation running first", 1, 1, 0, 0, 3, 8, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        start();
        fx().online_firmware_activation_status().resize(16).put_u8(0, c.ofa_raw);
        status()
            .put_u8(lds::kUnitStatus, c.unit_status)
            .put_u8(kMediaExchanged, c.media_exchanged)
            .put_u8(kExpandFailure, c.expand_failure)
            .put_u8(lds::kManagedSEDVolumeFlags, c.sed_volume);
        ops::install(ctrl());
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanEnableFailedLogicalDrive(cda(), kLD), c.check);
        sim::model().clear_journal();
        EXPECT_EQ(OV_DoEnableFailedLogicalDrive(cda(), kLD), c.check == 1 ? 1u : 0u);
        // Both commands are counted in each case, so sending the wrong one, or both, fails the
        // test. A command of 0 in the table means that neither may be sent.
        const size_t sent52 = journal().count_bmic(0x52), sentE0 = journal().count_bmic(0xE0);
        EXPECT_EQ(sent52, c.command == 0x52 ? 1u : 0u);
        EXPECT_EQ(sentE0, c.command == 0xE0 ? 1u : 0u);
        if (c.command) {
            EXPECT_EQ(journal().bmic(c.command)[0]->bmic_index(), kLD);
            // The unit status was 1 before. Reading 0 means that the controller took the command
            // and that the area no longer holds the old reply.
            EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), kLD) & 0xFF, 0u) << "the area was read again";
        }
    }
    // The last case left an activation running, and yet the answer is 2 and not 8: the drive
    // number is checked before the activation.
    EXPECT_EQ(OV_CanEnableFailedLogicalDrive(cda(), 64), 2u);
}

TEST_F(LogicalDriveOps, HideAndUnhideReRegisterTheDisksWhateverTheWriteGave) {
    constexpr size_t kBIOSDisableFlag = 73;
    struct Case {
        const char* name;
        bool hide, write_fails;
        uint8_t before, after;
        uint32_t result;
        const char* line;
    };
    // Only bit 0x02 of the byte changes. Hiding turns 0x01 into 0x03 and unhiding turns it back,
    // so the neighbouring bit 0x01 has to survive.
    const Case kCases[] = {
        {"hide", true, false, 0x01, 0x03, 1, nullptr},
        {"unhide", false, false, 0x03, 0x01, 1, nullptr},
        {"hide refused", true, true, 0x00, 0x02, 0, "Assertion 'success' failed: Failed to hide ld 0\n"},
        {"unhide refused", false, true, 0x02, 0x00, 0, "Assertion 'success' failed: Failed to unhide ld 0\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        start();
        sim::config::ld_config(ctrl(), kLD).put_u8(kBIOSDisableFlag, c.before);
        // Only the write is made to fail. The configuration can still be read, so the changed
        // buffer is sent and the journal has it in the refused cases too.
        if (c.write_fails) ctrl().set_bmic_error(fx::cmd::kSetConfiguration, 0, kLD, sim::Reply::illegal_request());
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(c.hide ? _OV_HideLogicalDrive(cda(), kLD) : _OV_UnhideLogicalDrive(cda(), kLD), c.result);
        const auto w = journal().bmic(fx::cmd::kSetConfiguration);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0]->write_data.at(kBIOSDisableFlag), c.after);
        // The whole configuration goes back to the controller, not just the changed byte.
        EXPECT_EQ(w[0]->write_data.size(), size_t{ldc::kSize});
        if (c.line) EXPECT_TRUE(kvtest::logged(c.line));
    }
    start();
    // Now the read fails. The change is made on the configuration read from the controller, so
    // without it there is nothing to send, and the journal must show no write.
    ctrl().set_bmic_error(fx::cmd::kSenseConfiguration, 0, kLD, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_HideLogicalDrive(cda(), kLD), 0u);
    EXPECT_TRUE(kvtest::logged("Assertion 'new_ld_buffer' failed: Failed to sense ld 0 to hide\n"));
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSetConfiguration), 0u);
}

}  // namespace
