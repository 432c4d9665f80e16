// Immediate controller operations: every check's codes, and what each action
// sends (read from the controller's journal) and what the next read shows.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "controller_settings.h"
#include "facts_fixture.h"
#include "kv_test.h"
#include "ld_store.h"

namespace {

namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace cfg = sim::config;
namespace st = sim::settings;
namespace cp = sim::settings::parameters;
using Bytes = std::vector<uint8_t>;

// lay_out() sets this bit in the identify data. BootVolumeCodes clears it again to get the "no
// support" answers.
constexpr uint32_t kBootVolumes = 1u << 28;  // dwYetMoreControllerFlags
constexpr size_t kScanDevicesTimeout = 288;  // the longest allowable expander scan, in CONTROLLER_PARAMETERS

// lay_out() prepares the controller's buffers and start() makes the library read them. A test that
// needs other data changes the buffers between the two, and lays out again after restart().
class ControllerOperations : public kvtest::CdaTest {
protected:
    // The controller is laid out but start() is left to the test, so a test can still alter pages
    // and buffers before the library sees them.
    void SetUp() override {
        CdaTest::SetUp();
        lay_out();
    }
    // The facts controller, with SPDM import and invalidation, no firmware
    // activation running, boot volumes, and the settings model.
    void lay_out(fx::FeaturePages pages = base_pages()) {
        fx().feature_pages(pages);
        // The bits are OR-ed into the flags already there, so the other flags of the word keep
        // their values.
        identify().put_u32(id::kYetMoreControllerFlags,
                           identify().u32(id::kYetMoreControllerFlags) | id::kFixedFieldsLengthBit | kBootVolumes);
        fx().fixed_structure_length(700);
        idle(true);
        // Installed last because the model takes the parameters as they stand at that moment for
        // its factory settings. A test that changes them and wants the new values as factory
        // settings must install the model again.
        model_ = &st::install(ctrl());
    }
    static fx::FeaturePages base_pages() {
        auto p = sim::facts::facts_pages();
        // 0x3F sets bits 0 to 5 of the page's first byte. The SPDM test replaces it with 0x07, and
        // without bits 3 to 5 both import and invalidation answer 1.
        p.page(0xE, 0xD, fx::page_data(4, {{0, 0x3F}}));
        return p;
    }
    // Byte 0 holds 255 when no activation is running and 0 while one is. This changes only the
    // controller's side: after start(), the tests call OV_ReInitializeCDA before they expect the
    // library to notice.
    void idle(bool yes) { fx().online_firmware_activation_status().resize(16).put_u8(0, yes ? 255 : 0); }
    sim::Buffer& identify() { return fx().identify(); }
    sim::Buffer& parameters() { return fx().controller_parameters(); }
    // uninit() comes first so that init() begins from the buffers as they are now. A failed ASSERT
    // here returns only from start(), so the calling test goes on.
    void start() {
        uninit();
        ASSERT_EQ(init(), 1u);
    }
    // The payloads are in the order they were sent. Clearing the journal does not empty this list:
    // the controller mode test clears it and still finds its first write at index 0.
    const std::vector<Bytes>& parameter_writes() { return ctrl().bmic_writes(fx::cmd::kSetControllerParameters); }
    // Whether a read of IDENTIFY_CONTROLLER follows the last command of `cmd` in the journal.
    bool reread_after(uint8_t cmd) {
        bool seen = false, read = false;
        for (const sim::Command& c : journal().commands) {
            if (!c.is_bmic()) continue;
            // Only writes of cmd count, and each one resets read, so a re-read after an earlier
            // write does not satisfy the question for the last one.
            if (c.bmic_command() == cmd && !c.bmic_read()) seen = true, read = false;
            if (seen && c.bmic_read() && c.bmic_command() == fx::cmd::kIdentifyController) read = true;
        }
        return read;
    }
    // Set by lay_out() and null before it. It must be assigned again whenever a test installs a
    // new model.
    st::Model* model_ = nullptr;
};

// ---- Field writes of CONTROLLER_PARAMETERS

TEST_F(ControllerOperations, FieldWritesAndTheirResultConventions) {
    struct Case {
        const char* name;
        uint32_t (*check)(PCDA, uint32_t);
        uint32_t (*act)(PCDA, uint32_t);
        uint32_t value;
        size_t offset;
        uint32_t written;  // the field's value in the write (bytes 0-3 little-endian at the offset)
        uint32_t width;
        // The functions do not share one convention. The bootable drive count uses 1 for allowed,
        // 1 for success and 0 for failure. The event log policy uses 0, 0 and 1, and the read
        // request size 1, 1 and 2.
        uint32_t allowed, success, failure;
    };
    // The value passed is not always the value stored. Event log policy 2 becomes bit 16 of a
    // flags word, spares policy 1 becomes bit 22 of the same word, and UEFI health value 2 is
    // stored as 1.
    const Case kCases[] = {
        {"OS bootable drives", OV_CanSetControllerOSBootableDriveCount, OV_SetControllerOSBootableDriveCount, 5,
         cp::kNumOSBootableDrives, 5, 1, 1, 1, 0},
        {"expander scan duration", OV_CanSetControllerExpanderMinimumScanDuration,
         OV_SetControllerExpanderMinimumScanDuration, 300, cp::kExpanderSpinupMinimumDuration, 300, 2, 0, 1, 0},
        {"PCIe ordering relaxed", OV_CanChangeControllerPCIeOrdering, OV_DoChangeControllerPCIeOrdering, 1,
         cp::kPCIeOrderingPending, 1, 1, 1, 1, 0},
        {"max read request size", OV_CanSetControllerMaxReadRequestSize, OV_SetControllerMaxReadRequestSize, 4,
         cp::kPCIeMRRSOverride, 4, 1, 1, 1, 2},
        {"event log keeps newest", OV_CanSetControllerPersistentEventLogPolicy,
         OV_SetControllerPersistentEventLogPolicy, 2, cp::kMoreNVRAMFlags, 1u << 16, 4, 0, 0, 1},
        {"UEFI health reports none", OV_CanChangeControllerUEFIDriverHealthReporting,
         OV_DoChangeControllerUEFIDriverHealthReporting, 2, cp::kPrebootHealthReporting, 1, 1, 1, 1, 2},
        {"spares spin down", OV_CanSetControllerSparesSpinPolicy, OV_SetControllerSparesSpinPolicy, 1,
         cp::kMoreNVRAMFlags, 1u << 22, 4, 0, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh controller, so the count of one parameter write below belongs to
        // this case alone.
        restart();
        lay_out();
        // With 60 as the current duration and 600 as the longest scan, the 300 of the expander
        // case is both a change and within the limit.
        parameters().put_u16(cp::kExpanderSpinupMinimumDuration, 60);
        parameters().put_u16(kScanDevicesTimeout, 600);
        start();
        ASSERT_EQ(c.check(cda(), c.value), c.allowed);
        EXPECT_EQ(c.act(cda(), c.value), c.success);
        ASSERT_EQ(parameter_writes().size(), 1u);
        sim::Buffer w(parameter_writes()[0]);
        // Width 1 gives 0xFF and width 2 gives 0xFFFF. Width 4 is handled apart because shifting a
        // 32-bit value by 32 bits is undefined.
        const uint32_t mask = c.width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.width)) - 1;
        // A one- or two-byte field must match in full. In a four-byte flags word only the bits
        // named in written are compared, since the word also holds other settings: for the spares
        // policy that is bit 22 alone.
        EXPECT_EQ(w.u32(c.offset) & mask & (c.width == 4 ? c.written : mask), c.written);
        // The controller shows it: the same value is refused as unchanged now.
        EXPECT_NE(c.check(cda(), c.value), c.allowed);
        // A failed write gives the failure value.
        ctrl().set_bmic_error(fx::cmd::kSetControllerParameters, 0, 0, sim::Reply::illegal_request());
        // The value must differ from the one just stored, or the call would not get past the
        // "unchanged" refusal: 300 becomes 299 and 1 becomes 0. For the spares policy 0 is itself
        // a value the check refuses, and that gives the failure value as well.
        EXPECT_EQ(c.act(cda(), c.value == 1 ? 0 : c.value - 1), c.failure) << "refused or failed";
    }
}

// The codes differ from function to function. A value equal to the current one gives 2 for the
// bootable count, 3 for the read request size, event log and spares policies, and 4 for UEFI
// health, where 3 means a value out of range.
TEST_F(ControllerOperations, FieldCheckCodes) {
    start();
    struct Case {
        const char* name;
        uint32_t (*check)(PCDA, uint32_t);
        uint32_t value, code;
    };
    const Case kCases[] = {
        {"PCIe ordering 2", OV_CanChangeControllerPCIeOrdering, 2, 4},
        {"read request code 6", OV_CanSetControllerMaxReadRequestSize, 6, 4},
        {"read request code 0 already", OV_CanSetControllerMaxReadRequestSize, 0, 3},
        {"event log policy 3", OV_CanSetControllerPersistentEventLogPolicy, 3, 2},
        {"event log policy equal to the current", OV_CanSetControllerPersistentEventLogPolicy, 1, 3},
        {"UEFI health 0", OV_CanChangeControllerUEFIDriverHealthReporting, 0, 3},
        {"UEFI health equal", OV_CanChangeControllerUEFIDriverHealthReporting, 1, 4},
        {"spares policy 0", OV_CanSetControllerSparesSpinPolicy, 0, 2},
        {"spares policy equal", OV_CanSetControllerSparesSpinPolicy, 2, 3},
        {"OS bootable count equal", OV_CanSetControllerOSBootableDriveCount, 0, 2},
    };
    // One start() serves the whole table because the checks change nothing on the controller.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.check(cda(), c.value), c.code);
    }
    // An equal policy sends nothing.
    EXPECT_EQ(OV_SetControllerPersistentEventLogPolicy(cda(), 1), 1u);
    // This covers the checks in the table too: none of them may write parameters.
    EXPECT_TRUE(parameter_writes().empty());

    // Without the features.
    restart();
    // With these pages the features are missing. The checks that answer 1 for allowed now answer
    // 2, and those that answer 0 for allowed now answer 1.
    lay_out(fx::default_feature_pages());
    start();
    EXPECT_EQ(OV_CanChangeControllerPCIeOrdering(cda(), 0), 2u);
    EXPECT_EQ(OV_CanSetControllerMaxReadRequestSize(cda(), 1), 2u);
    EXPECT_EQ(OV_CanSetControllerPersistentEventLogPolicy(cda(), 2), 1u);
    EXPECT_EQ(OV_CanChangeControllerUEFIDriverHealthReporting(cda(), 2), 2u);
    EXPECT_EQ(OV_CanSetControllerSparesSpinPolicy(cda(), 1), 1u);
    EXPECT_EQ(OV_CanSetControllerExpanderMinimumScanDuration(cda(), 1), 1u);

    // Firmware activation and the lost buffer of the OS bootable count.
    restart();
    lay_out();
    idle(false);
    start();
    EXPECT_EQ(OV_CanSetControllerOSBootableDriveCount(cda(), 3), 3u);
    // The activation is over on the controller, but the library still holds what it read at
    // start(), so it has to be re-initialized.
    idle(true);
    OV_ReInitializeCDA(cda());
    // The read of the parameters fails here, not the write. The set then has no buffer to put the
    // count in, logs that, and returns 0.
    ctrl().set_bmic_error(fx::cmd::kSenseControllerParameters, 0, 0, sim::Reply::illegal_request());
    // Lines captured earlier are dropped, so the ones looked for below must come from this call.
    kvtest::captured().clear();
    EXPECT_EQ(OV_SetControllerOSBootableDriveCount(cda(), 3), 0u);
    EXPECT_TRUE(kvtest::logged(
        "Assertion 'update_buffer != ((void *)0)' failed: Failed to get buffer for ctrl OS boot drive count buffer\n"));
    EXPECT_TRUE(kvtest::logged("Failed to set number of OS bootable drives to 3\n"));
}

TEST_F(ControllerOperations, FailureLinesNameTheValue) {
    start();
    // The values used below differ from the current ones, so each call gets as far as the write
    // and fails there. The two policies return 1 for that and the PCIe ordering returns 0.
    ctrl().set_bmic_error(fx::cmd::kSetControllerParameters, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_SetControllerPersistentEventLogPolicy(cda(), 2), 1u);
    // The two spaces before the value are part of the line looked for.
    EXPECT_TRUE(kvtest::logged("Failed to set persistent event log policy to  Keep Newest\n"));
    EXPECT_EQ(OV_SetControllerSparesSpinPolicy(cda(), 1), 1u);
    EXPECT_TRUE(kvtest::logged("Failed to set ctrl spares spin down policy to  Spares Spin Down\n"));
    EXPECT_EQ(OV_DoChangeControllerPCIeOrdering(cda(), 1), 0u);
    EXPECT_TRUE(kvtest::logged("Failed to change controller PCIe ordering to relaxed\n"));
}

// ---- Clock

TEST_F(ControllerOperations, ClockTakesLocalTimeInBCD) {
    start();
    struct tm t = {};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    // With -1, mktime works out for itself whether daylight saving time applies on that date.
    t.tm_isdst = -1;
    // mktime reads the fields as local time and the library sends local time, so the expected
    // bytes hold in whatever time zone the test runs.
    const time_t when = std::mktime(&t);
    EXPECT_EQ(OV_SetControllerTime(cda(), when), 1u);
    const auto& writes = ctrl().bmic_writes(0xA5);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].size(), 20u);
    // The bytes are hour 03, minute 04, second 05, a zero, month 01, day 02, then the year 2025 as
    // 0x20 and 0x25. The month is one more than tm_mon, which counts from 0.
    EXPECT_EQ(Bytes(writes[0].begin() + 8, writes[0].begin() + 16),
              (Bytes{0x03, 0x04, 0x05, 0x00, 0x01, 0x02, 0x20, 0x25}));
    // The length at offset 6 is that of the eight clock bytes that start at offset 8.
    EXPECT_EQ(sim::le16(writes[0], 6), 8u);
    ASSERT_EQ(model_->clock_writes.size(), 1u) << "the controller took the markers";
    // The controller's clock shows it on the next read of its parameters.
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_GetControllerTime(cda()), static_cast<int64_t>(when));

    // -1 is also what mktime returns when it cannot convert a time, so it is refused before a
    // command is built.
    EXPECT_EQ(OV_SetControllerTime(cda(), -1), 0u);
    EXPECT_EQ(ctrl().bmic_writes(0xA5).size(), 1u) << "-1 sends nothing";
    ctrl().set_bmic_error(0xA5, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_SetControllerTime(cda(), when), 0u);
}

// ---- Power mode

TEST_F(ControllerOperations, PowerModeCodesAndPendingMode) {
    parameters();
    // The first word is the operational mode and the second the configured one. The check compares
    // the request with the configured, still pending mode, so 2 is refused below.
    fx().power_mode().resize(17).put_u32(0, 2).put_u32(4, 2);  // operational and configured: balanced
    start();
    EXPECT_EQ(OV_CanChangePowerMode(cda(), 2), 3u) << "already pending";
    EXPECT_EQ(OV_CanChangePowerMode(cda(), 3), 2u);
    EXPECT_EQ(OV_CanChangePowerMode(cda(), 0), 2u);
    EXPECT_EQ(OV_CanChangePowerMode(cda(), 4), 1u);
    EXPECT_EQ(OV_DoChangePowerMode(cda(), 4), 1u);
    // The mode travels as a four-byte little-endian number: mode 4 is the bytes 4, 0, 0, 0.
    const auto& writes = ctrl().bmic_writes(fx::cmd::kPowerMode, 0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (Bytes{4, 0, 0, 0}));
    EXPECT_EQ(OV_PendingPowerModeIsMax(cda()), 1u) << "the power-mode buffer was read again";
    EXPECT_EQ(OV_CanChangePowerMode(cda(), 4), 3u);
    // Mode 4 is pending by now, so the act refuses it and returns 0. The count below stays at the
    // one write already made.
    EXPECT_EQ(OV_DoChangePowerMode(cda(), 4), 0u);
    EXPECT_EQ(ctrl().bmic_writes(fx::cmd::kPowerMode, 0).size(), 1u);

    restart();
    lay_out();
    // While an activation runs, even a mode that would otherwise be a change gets 4.
    idle(false);
    start();
    EXPECT_EQ(OV_CanChangePowerMode(cda(), 1), 4u);
}

// ---- Out-of-band interface

TEST_F(ControllerOperations, OOBRequestCodes) {
    start();
    struct Case {
        const char* name;
        // Type 0 means no change, 1 PBSI, 2 MCTP and 255 disabled; the other types tried get 4.
        // The flags are judged by type: 0x06 is refused with 5 for PBSI but passes with type 0.
        // PBSI accepts 0x02 or 0x04, but not the two together.
        uint8_t type, flags;
        uint32_t code;
    };
    // The request's codes in the check's order, then requests it allows.
    const Case kCases[] = {
        {"type 3", 3, 0, 4},
        {"type 254", 254, 0, 4},
        {"PBSI flags 0x06", 1, 0x06, 5},
        {"MCTP flags 0x03", 2, 0x03, 6},
        {"PBSI flags 0x02", 1, 0x02, 1},
        {"PBSI flags 0x0A", 1, 0x0A, 1},
        {"PBSI flags 0x04 low bits 4", 1, 0x04, 1},
        {"PBSI flags 0x01", 1, 0x01, 1},
        {"MCTP flags 0x02", 2, 0x02, 1},
        {"disabled", 255, 0, 1},
        {"no change", 0, 0x06, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint8_t request[4] = {c.type, c.flags, 0x40, 0};
        EXPECT_EQ(OV_CanChangeControllerOOBConfiguration(cda(), request), c.code);
    }
    EXPECT_EQ(OV_CanChangeControllerOOBConfiguration(cda(), nullptr), 2u);

    // A PBSI request: flags bits 4-7 cleared in the caller's record, the pending half written.
    uint8_t request[4] = {1, 0xF2, 0x52, 0x9};
    EXPECT_EQ(OV_DoChangeControllerOOBConfiguration(cda(), request), 1u);
    // 0xF2 keeps only its low four bits and becomes 0x02. The change is made in the caller's own
    // array, which is why the act needs a writable request while the check takes a const one.
    EXPECT_EQ(request[1], 0x02u);
    const auto& writes = ctrl().bmic_writes(fx::cmd::kOOBConfiguration, 0x50000);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_GE(writes[0].size(), 8u);
    EXPECT_EQ(Bytes(writes[0].begin() + 4, writes[0].begin() + 8), (Bytes{1, 0x02, 0x52, 0x9}));
    uint8_t pending[4] = {};
    EXPECT_EQ(OV_GetControllerPendingOOBConfiguration(cda(), pending), 1u);
    EXPECT_EQ(Bytes(pending, pending + 4), (Bytes{1, 0x02, 0x52, 0x9})) << "the next read shows it";

    // Type 0 zeroes the pending half; MCTP keeps flag bit 4.
    uint8_t none[4] = {0, 0xFF, 0xFF, 0xFF};
    // The other bytes of the request are 0xFF, yet four zero bytes are written: for type 0 they
    // are not passed on.
    EXPECT_EQ(OV_DoChangeControllerOOBConfiguration(cda(), none), 1u);
    ASSERT_EQ(ctrl().bmic_writes(fx::cmd::kOOBConfiguration, 0x50000).size(), 2u);
    EXPECT_EQ(Bytes(ctrl().bmic_writes(fx::cmd::kOOBConfiguration, 0x50000)[1].begin() + 4,
                    ctrl().bmic_writes(fx::cmd::kOOBConfiguration, 0x50000)[1].begin() + 8),
              Bytes(4, 0));
    uint8_t mctp[4] = {2, 0xF1, 0, 0};
    EXPECT_EQ(OV_DoChangeControllerOOBConfiguration(cda(), mctp), 1u);
    // For MCTP only bits 5 to 7 are dropped, so 0xF1 becomes 0x11, where PBSI would have made it
    // 0x01.
    EXPECT_EQ(mctp[1], 0x11u);

    // Refusals by the controller.
    restart();
    auto p = base_pages();
    // 0x0F leaves bit 4 of this byte clear, which takes away the OOB configuration command. The
    // check then answers 3 for a request that is valid in itself.
    p.page(0xE, 0x3, fx::page_data(5, {{1, 0x0F}, {2, 0x03}}));
    lay_out(p);
    start();
    const uint8_t ok[4] = {1, 0x02, 0x40, 0};
    EXPECT_EQ(OV_CanChangeControllerOOBConfiguration(cda(), ok), 3u) << "no OOB configuration command";
    restart();
    lay_out();
    identify().put_text(sim::config::identity::kVendorID, "ZOL", 8);
    start();
    EXPECT_EQ(OV_CanChangeControllerOOBConfiguration(cda(), ok), 3u) << "vendor";
    restart();
    lay_out();
    idle(false);
    start();
    EXPECT_EQ(OV_CanChangeControllerOOBConfiguration(cda(), ok), 7u);
    // A writable copy is needed because the act may clear flag bits in the caller's record, and ok
    // is const.
    uint8_t copy[4] = {1, 0x02, 0x40, 0};
    EXPECT_EQ(OV_DoChangeControllerOOBConfiguration(cda(), copy), 0u);
    EXPECT_TRUE(ctrl().bmic_writes(fx::cmd::kOOBConfiguration, 0x50000).empty());
}

TEST_F(ControllerOperations, I2CAddressCodesAndWrite) {
    // Byte 0 is the current I2C address, 0x38, and byte 1 the configuration byte that a change of
    // address must carry along.
    ctrl().bmic_buffer(fx::cmd::kOOBConfiguration, 0x10000).resize(4).put_u8(0, 0x38).put_u8(1, 0x5);
    start();
    EXPECT_EQ(OV_CanSetControllerI2CAddress(cda(), 0x38), 2u);
    EXPECT_EQ(OV_CanSetControllerI2CAddress(cda(), 0x40), 1u);
    EXPECT_EQ(OV_SetControllerI2CAddress(cda(), 0x40), 1u);
    // Fetched before the address is read back below, so the last entry is the write itself.
    const auto cmds = journal().bmic(fx::cmd::kOOBConfiguration);
    ASSERT_FALSE(cmds.empty());
    const sim::Command& sent = *cmds.back();
    EXPECT_FALSE(sent.bmic_read());
    // The new address goes in the top byte of the command's address field: 0x40 becomes
    // 0x40000000. The configuration byte goes in the index.
    EXPECT_EQ(sent.bmic_address(), 0x40u << 24);
    EXPECT_EQ(sent.bmic_index(), 0x5u) << "the configuration byte kept";
    EXPECT_EQ(OV_GetControllerI2CAddress(cda()), 0x40u);

    restart();
    auto p = base_pages();
    // 0x1D is 0x1F without bit 1. The missing bit means the address cannot be set at all, which is
    // code 4.
    p.page(0xE, 0x3, fx::page_data(5, {{1, 0x1D}, {2, 0x03}}));
    lay_out(p);
    start();
    EXPECT_EQ(OV_CanSetControllerI2CAddress(cda(), 0x40), 4u);
    restart();
    // Here bit 1 is back, but the next byte is 0x02 in place of 0x03. With its bit 0 clear PBSI is
    // not enabled, and the answer is 3.
    p.page(0xE, 0x3, fx::page_data(5, {{1, 0x1F}, {2, 0x02}}));
    lay_out(p);
    start();
    EXPECT_EQ(OV_CanSetControllerI2CAddress(cda(), 0x40), 3u) << "PBSI not enabled";
    restart();
    lay_out();
    idle(false);
    start();
    EXPECT_EQ(OV_CanSetControllerI2CAddress(cda(), 0x40), 5u);
}

// ---- SPDM

TEST_F(ControllerOperations, SPDMChainOfAtMost32KiB) {
    sim::facts::put_spdm(ctrl(), 0x12, 0x0B, 0x0E, 0, {0, 1, 1, 1, 1, 1, 1, 1}, 16);
    start();
    // One byte more than the longest chain allowed, so the same buffer serves both sides of the
    // limit.
    std::vector<uint8_t> chain(32769);
    // Neighbouring bytes differ (7, 20, 33 and so on), so data shifted by a few bytes on its way
    // to the controller fails the comparison below.
    for (size_t i = 0; i < chain.size(); ++i) chain[i] = static_cast<uint8_t>(i * 13 + 7);
    struct Case {
        const char* name;
        uint32_t slot;
        const void* chain;
        uint32_t length, code;
    };
    // Slots 1 to 7 are in range and others give 2, a null chain gives 3, and a length outside 1 to
    // 32,768 gives 4.
    const Case kCases[] = {
        {"32,768 bytes", 2, chain.data(), 32768, 0}, {"32,769 bytes", 2, chain.data(), 32769, 4},
        {"length 0", 2, chain.data(), 0, 4},          {"no chain", 2, nullptr, 10, 3},
        {"slot 0", 0, chain.data(), 10, 2},           {"slot 8", 8, chain.data(), 10, 2},
        {"sealed slot 0 is out of range anyway", 0, chain.data(), 10, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSetControllerSPDMCertificateChain(cda(), c.slot, c.chain, c.length), c.code);
        // Only refused cases are tried as a set, which then returns 1. Running the allowed case
        // here would fill slot 2 and change the answers for the cases after it.
        if (c.code) EXPECT_EQ(OV_SetControllerSPDMCertificateChain(cda(), c.slot, c.chain, c.length), 1u);
    }
    EXPECT_TRUE(ctrl().bmic_writes(fx::cmd::kSPDM, 2u << 16).empty()) << "refusals send nothing";

    // Emptied so that the message count below covers the import alone.
    sim::model().clear_journal();
    EXPECT_EQ(OV_SetControllerSPDMCertificateChain(cda(), 2, chain.data(), 32768), 0u);
    const auto& writes = ctrl().bmic_writes(fx::cmd::kSPDM, 2u << 16);
    ASSERT_EQ(writes.size(), 1u);
    // A four-byte little-endian length precedes the chain: 4 + 32,768 = 32,772.
    ASSERT_EQ(writes[0].size(), 32772u);
    EXPECT_EQ(sim::le32(writes[0], 0), 32768u);
    EXPECT_TRUE(std::equal(chain.begin(), chain.begin() + 32768, writes[0].begin() + 4));
    EXPECT_GT(journal().messages.size(), 2u) << "the write travels in fragments";
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();

    // The slot now holds a sealed chain: the next read shows it, and a second import is refused.
    uint32_t size = 0;
    // The caller owns the returned buffer and must release it with _OV_free. The size comes back
    // through the last argument.
    void* read = OV_GetControllerSPDMCertificateChain(cda(), 2, &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 32768u);
    EXPECT_EQ(std::memcmp(read, chain.data(), size), 0);
    _OV_free(read, __FILE__, __LINE__);
    EXPECT_EQ(OV_CanSetControllerSPDMCertificateChain(cda(), 2, chain.data(), 10), 7u);

    // Invalidated, it is available again.
    EXPECT_EQ(OV_CanSetControllerSPDMInvalidateCertificateSlot(cda(), 3), 4u) << "holds no chain";
    EXPECT_EQ(OV_CanSetControllerSPDMInvalidateCertificateSlot(cda(), 9), 2u);
    EXPECT_EQ(OV_SetControllerSPDMInvalidateCertificateSlot(cda(), 2), 0u);
    const auto cmds = journal().bmic(fx::cmd::kSPDM);
    ASSERT_FALSE(cmds.empty());
    // The import is addressed with the slot alone, 0x00020000 for slot 2. The invalidation adds
    // 0x01000000, giving 0x01020000, and carries no data.
    EXPECT_EQ(cmds.back()->bmic_address(), 0x01000000u | 2u << 16);
    EXPECT_TRUE(cmds.back()->write_data.empty());
    EXPECT_EQ(OV_CanSetControllerSPDMCertificateChain(cda(), 2, chain.data(), 10), 0u);

    // Without the sub-commands.
    restart();
    auto p = base_pages();
    p.page(0xE, 0xD, fx::page_data(4, {{0, 0x07}}));
    lay_out(p);
    // restart() and lay_out() gave a new controller, so the SPDM state has to be put in place
    // again for the missing sub-commands to be the reason of the refusal.
    sim::facts::put_spdm(ctrl(), 0x12, 0x0B, 0x0E, 0, {0, 1, 1, 1, 1, 1, 1, 1}, 16);
    start();
    EXPECT_EQ(OV_CanSetControllerSPDMCertificateChain(cda(), 2, chain.data(), 10), 1u);
    EXPECT_EQ(OV_CanSetControllerSPDMInvalidateCertificateSlot(cda(), 1), 1u);
    // Controller state and firmware activation.
    restart();
    lay_out();
    sim::facts::put_spdm(ctrl(), 0x12, 0x0B, 0x0E, 0, {0, 1, 1, 1, 1, 1, 1, 1}, 16);
    // Slot and chain are the ones accepted earlier, so the 6 comes from the running activation
    // alone.
    idle(false);
    start();
    EXPECT_EQ(OV_CanSetControllerSPDMCertificateChain(cda(), 2, chain.data(), 10), 6u);
}

// ---- Clear configuration

namespace lds = sim::config::lds;
namespace pdr = sim::config::pd;
constexpr size_t kEncryptionStatusAt = 282;  // dwEncryptionStatus in IDENTIFY_CONTROLLER
// Set on a drive that has a configuration to clear. Without it the check for the drive answers 5.
constexpr uint32_t kMiscCarriesConfiguration = 1u << 7;

// The defaults give a controller with logical drives and the clear command but no optional
// feature, so a case names only what it changes. Designated initializers must follow the order in
// which the members are declared here.
struct ClearSetup {
    bool nvram = false, logs = false, clear_command = true, encryption = false, configured = false, sed = false;
    // 0x1 marks the drive as encrypted. 0x5 adds bit 2, an encryption transition, which the check
    // reports with a bit of its own.
    uint8_t ld_encryption = 0;  // bEncryptionFlags of logical drive 0
    bool arrays = true;
};

class ClearConfiguration : public ControllerOperations {
protected:
    // Skips the layout made by ControllerOperations::SetUp, since each test calls lay_out_clear()
    // with its own setup. model_ is null until then.
    void SetUp() override { kvtest::CdaTest::SetUp(); }
    // Begins with restart(), so a test can call it several times to go through several
    // controllers. It leaves start() to the caller, who may still change the buffers.
    void lay_out_clear(const ClearSetup& s) {
        restart();
        // Built from an empty set of pages rather than base_pages(), so the features under test
        // are present only where the setup asks for them.
        fx::FeaturePages p;
        p.page(0x1, 0x2, fx::page_data(20, {{0, 0x20}, {2, 2}, {19, 0x07}}));
        p.page(0x2, 0x1, fx::page_data(9, {{0, s.clear_command ? 0x02 : 0x00}, {4, 0x1B}}));
        p.page(0x4, 0x1, fx::page_data(4, {{0, 0x01}, {2, 0x01}}));
        p.page(0x9, 0x1, fx::page_data(3, {{0, 0x07}, {2, 0x08}}));
        p.page(0xC, 0x1, fx::page_data(9, {{3, s.nvram ? 0x01 : 0x00}, {8, s.logs ? 0x08 : 0x00}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
        if (s.encryption) p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
        if (s.sed) p.page(0x11, 0x1, fx::page_data(4, {{0, 0x07}}));
        cfg::without_server_devices(ctrl());
        if (s.arrays) cfg::lay_out_arrays(ctrl());
        lay_out(p);
        // Bit 11 says that encryption is configured. Supporting it is a separate matter, set by
        // the feature page above, and the two refusals differ: 0x1000 when it is not configured,
        // 0x800 when it is not supported.
        if (s.configured) identify().put_u32(kEncryptionStatusAt, 1u << 11);
        if (s.arrays) fx().logical_drive_status(0).put_u8(lds::kEncryptionFlags, s.ld_encryption);
    }
    // The clear-configuration requests sent, {type, second word}.
    std::vector<std::pair<uint32_t, uint32_t>> requests() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Bytes& w : ctrl().bmic_writes(fx::cmd::kClearConfiguration))
            out.emplace_back(sim::le32(w, 0), sim::le32(w, 4));
        return out;
    }
};

TEST_F(ClearConfiguration, CheckCodes) {
    struct Case {
        const char* name;
        ClearSetup setup;
        // Request bits are 0x1 logical drives, 0x4 encryption, 0x8 NVRAM, 0x10 drive
        // configuration, 0x20 SED and 0x40 logs. An allowed part comes back as its own bit and a
        // refused one as a higher bit that gives the reason.
        uint32_t request, result;
    };
    // Encryption asked for alone is refused with 0x4000 while a logical drive is encrypted. Asked
    // for together with the logical drives, as 0x5, it is allowed, because they are removed first.
    const Case kCases[] = {
        {"logical drives", {}, 0x1, 0x1},
        {"no logical drive", {.arrays = false}, 0x1, 0x100},
        {"no encryption support", {}, 0x4, 0x800},
        {"encryption not configured", {.encryption = true}, 0x4, 0x1000},
        {"encrypted logical drives stay", {.encryption = true, .configured = true, .ld_encryption = 0x1}, 0x4, 0x4000},
        {"encrypted logical drives go first", {.encryption = true, .configured = true, .ld_encryption = 0x1}, 0x5, 0x5},
        {"encryption transition", {.encryption = true, .configured = true, .ld_encryption = 0x5}, 0x4, 0x8000},
        {"encryption alone", {.encryption = true, .configured = true}, 0x4, 0x4},
        {"NVRAM factory settings", {.nvram = true}, 0x8, 0x8},
        {"NVRAM not supported", {}, 0x8, 0x40000},
        {"no SED support", {}, 0x20, 0x1000000},
        {"SED encryption not enabled", {.sed = true}, 0x20, 0x2000000},
        {"no part requested", {}, 0x0, 0x0},
        {"several parts", {.nvram = true}, 0x9, 0x9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out_clear(c.setup);
        start();
        EXPECT_EQ(OV_CanClearConfiguration(cda(), c.request), c.result);
        EXPECT_EQ(OV_CanClearConfigurationEx(cda(), c.request), c.result) << "no logs asked: high word 0";
    }

    // Firmware activation: nothing is allowed and nothing examined.
    lay_out_clear({.nvram = true});
    // Must follow lay_out_clear(), which sets the controller idle, and come before start(), which
    // reads the state.
    idle(false);
    start();
    EXPECT_EQ(OV_CanClearConfiguration(cda(), 0x3D), 0x80000000u);
    // The logs are asked for here, yet the high word stays 0: a running activation ends the check
    // before they are looked at.
    EXPECT_EQ(OV_CanClearConfigurationEx(cda(), 0x40), 0x80000000u);
    EXPECT_EQ(OV_DoClearConfiguration(cda(), 0x3D), 0u);
    EXPECT_TRUE(requests().empty());

    // Logs: high word 1 when the controller can erase them, else 2.
    lay_out_clear({.logs = true});
    start();
    EXPECT_EQ(OV_CanClearConfigurationEx(cda(), 0x40), 1ull << 32);
    lay_out_clear({});
    start();
    // 0x48 asks for logs and NVRAM and both are refused, each in its own half: 2 in the high word
    // and 0x40000 in the low one.
    EXPECT_EQ(OV_CanClearConfigurationEx(cda(), 0x48), (2ull << 32) | 0x40000);
}

TEST_F(ClearConfiguration, DriveConfigurationOfEveryDrive) {
    lay_out_clear({.arrays = false});
    for (uint16_t pd : {1, 2}) {
        cfg::lay_out_present_drive(ctrl(), pd);
        cfg::pd_identify(ctrl(), pd).put_u8(pdr::kDeviceFlags, 0x01);
    }
    // Only drive 1 gets the flag, so the two drives give different answers to the same request.
    cfg::pd_identify(ctrl(), 1).put_u32(pdr::kMiscDriveFlags, kMiscCarriesConfiguration);
    start();
    ASSERT_EQ(OV_CanClearPhysicalDriveCCM(cda(), 1), 1u);
    ASSERT_EQ(OV_CanClearPhysicalDriveCCM(cda(), 2), 5u);
    // Drive 1 contributes 0x10 and drive 2 contributes 0x100000, so the result is 0x100010. A
    // refusal bit therefore does not mean that the part as a whole is refused.
    EXPECT_EQ(OV_CanClearConfiguration(cda(), 0x10), 0x10u | 0x100000u) << "allowed and refused together";
    EXPECT_EQ(OV_DoClearConfiguration(cda(), 0x10), 0x10u);
    EXPECT_EQ(requests(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}})) << "type 2, drive 1 only";
    EXPECT_EQ(OV_CanClearPhysicalDriveCCM(cda(), 1), 5u) << "the controller shows the drive clear";

    // Without the command every drive answers 3.
    lay_out_clear({.clear_command = false, .arrays = false});
    cfg::lay_out_present_drive(ctrl(), 1);
    start();
    // A missing command has its own bit, apart from the 0x100000 of a drive with nothing to clear
    // and the 0x80000 of a controller with no drives.
    EXPECT_EQ(OV_CanClearConfiguration(cda(), 0x10), 0x400000u);
    // No drive at all.
    lay_out_clear({.arrays = false});
    ctrl().physical().clear();
    start();
    EXPECT_EQ(OV_CanClearConfiguration(cda(), 0x10), 0x80000u);
}

TEST_F(ClearConfiguration, ActsSendTheirTypesInOrder) {
    lay_out_clear({.nvram = true, .logs = true, .encryption = true, .configured = true, .ld_encryption = 0x1});
    // The store is what lets the simulated controller delete logical drives. Without it they stay,
    // and the encryption clear that depends on their removal would be refused.
    sim::ld_store::install(ctrl());
    parameters().put_u8(cp::kNumOSBootableDrives, 7);
    model_ = &st::install(ctrl());  // the factory parameters as laid out now
    // The current count, 9, now differs from the factory count, 7, so the read at the end can tell
    // a real reset from parameters left as they were.
    parameters().put_u8(cp::kNumOSBootableDrives, 9);
    start();
    ASSERT_EQ(OV_GetControllerOSBootableDriveCount(cda()), 9u);
    // 0x4D is 0x40 + 0x8 + 0x4 + 0x1: logs, NVRAM, encryption and logical drives. The result names
    // the parts that were carried out, and here that is all four.
    EXPECT_EQ(OV_DoClearConfigurationEx(cda(), 0x4D), 0x4Du);
    // Four parts give three requests, because encryption is cleared with a command of its own,
    // looked for below. The order of the list is checked as well as its contents.
    EXPECT_EQ(requests(), (std::vector<std::pair<uint32_t, uint32_t>>{
                              {1, 0xFFFFFFFF}, {4, 0xFFFFFFFF}, {32, 0xFFFFFFFF}}));
    // The logical drives lost their partition signatures before they went.
    EXPECT_GT(journal().count_opcode(0x27), 0u);
    // The encryption clear ran after the logical drives were gone, without a password.
    bool cleared_encryption = false;
    for (const sim::Command* c : journal().bmic(fx::cmd::kEncryption))
        if (!c->bmic_read() && c->bmic_address() == 0x12) cleared_encryption = true;
    EXPECT_TRUE(cleared_encryption);
    EXPECT_EQ(model_->logs_erased, 1u);
    EXPECT_EQ(OV_GetControllerOSBootableDriveCount(cda()), 7u) << "factory parameters, read afresh";
    // Starting from 0xFFFF and getting 0xFFFF back means that there is no logical drive left to
    // list.
    EXPECT_EQ(OV_EnumerateControllerLogicalDrives(cda(), 0xFFFF), 0xFFFFu);
}

TEST_F(ClearConfiguration, FailedPartsAreNotReported) {
    // Nobody allows anything: 0, nothing sent, the area kept.
    lay_out_clear({});
    start();
    // 0x28 is SED and NVRAM, neither of which this controller supports.
    EXPECT_EQ(OV_DoClearConfiguration(cda(), 0x28), 0u);
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(reread_after(fx::cmd::kClearConfiguration));
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyController), 0u) << "not re-initialized";

    // The controller refuses the NVRAM reset: the part is not in the result, the area is read again.
    lay_out_clear({.nvram = true});
    ctrl().set_bmic_error(fx::cmd::kClearConfiguration, 0, 0, sim::Reply::illegal_request());
    start();
    EXPECT_EQ(OV_DoClearConfiguration(cda(), 0x8), 0u);
    // A request was sent this time, so the library reads the controller again although the request
    // failed. Above, nothing was sent and what it had read was kept.
    EXPECT_GE(journal().count_bmic(fx::cmd::kIdentifyController), 1u);

    // The logical drives stay (the store is not there to delete them): the encryption
    // clear, which needs them gone, is refused and not reported.
    lay_out_clear({.encryption = true, .configured = true, .ld_encryption = 0x1});
    start();
    ASSERT_EQ(OV_CanClearConfiguration(cda(), 0x5), 0x5u);
    // The check allows both parts in advance, counting on the logical drives to go first. The act
    // looks again before the encryption clear and finds them still there, so only 0x1 is returned.
    EXPECT_EQ(OV_DoClearConfiguration(cda(), 0x5), 0x1u);
    for (const sim::Command* c : journal().bmic(fx::cmd::kEncryption))
        EXPECT_FALSE(!c->bmic_read() && c->bmic_address() == 0x12) << "no encryption clear sent";
}

// ---- Boot volumes and the controller mode

TEST_F(ControllerOperations, BootVolumeCodes) {
    cfg::without_server_devices(ctrl());
    cfg::lay_out_arrays(ctrl());
    start();
    struct Case {
        const char* name;
        // Precedence 1 is the primary boot volume, 2 the secondary and 3 both. Type 0 is a logical
        // drive, 1 a physical drive and 2 a remote volume. The number is looked up according to
        // the type.
        uint32_t precedence, type;
        uint16_t number;
        uint32_t code;
    };
    // In the check's order; firmware activation (8) and no support (2) below.
    const Case kCases[] = {
        {"precedence 0", 0, 0, 1, 3},
        {"precedence 4", 4, 0, 1, 3},
        {"physical drive not exposed", 1, 1, 300, 6},
        {"no remote volume", 2, 2, 9, 7},
        {"type 3", 1, 3, 1, 4},
        {"logical drive not configured", 1, 0, 2, 5},
        {"logical drive 0xFFFF", 1, 0, 0xFFFF, 5},
        {"logical drive primary", 1, 0, 1, 1},
        {"logical drive both", 3, 0, 3, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSetBootableVolume(cda(), c.precedence, c.type, c.number), c.code);
    }
    EXPECT_EQ(OV_CanClearBootableVolume(cda(), 2), 1u);
    EXPECT_EQ(OV_CanClearBootableVolume(cda(), 0), 3u);

    // Removes bit 28 only. The library has already read these flags, so it is re-initialized
    // before the next check.
    identify().put_u32(id::kYetMoreControllerFlags, identify().u32(id::kYetMoreControllerFlags) & ~kBootVolumes);
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_CanSetBootableVolume(cda(), 1, 0, 1), 2u);
    EXPECT_EQ(OV_CanClearBootableVolume(cda(), 1), 2u);
    idle(false);
    OV_ReInitializeCDA(cda());
    // Support is still missing at this point, which alone would give 2. Getting 8 shows that the
    // activation is looked at first, and the 4 of the clear check shows the same there.
    EXPECT_EQ(OV_CanSetBootableVolume(cda(), 1, 0, 1), 8u);
    EXPECT_EQ(OV_CanClearBootableVolume(cda(), 1), 4u);
}

TEST_F(ControllerOperations, BootVolumeWritesTheIdentifierAndClearsByPrecedence) {
    cfg::without_server_devices(ctrl());
    cfg::lay_out_arrays(ctrl());
    const uint8_t page83[16] = {0xA1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The 16-byte identifier sits at offset 102 of the logical drive's identify data. This is what
    // the boot volume fields store, not the drive's number.
    cfg::ld_identify(ctrl(), 1).resize(512).put_bytes(102, page83, 16);
    // The other logical drives have identifiers of their own (no all-zero one).
    for (uint16_t ld : {0, 3}) cfg::ld_identify(ctrl(), ld).resize(512).put_u8(102, static_cast<uint8_t>(0xB0 + ld));
    start();
    // Precedence 3 fills both fields in a single parameter write.
    EXPECT_EQ(OV_DoSetBootableVolume(cda(), 3, 0, 1), 1u);
    ASSERT_EQ(parameter_writes().size(), 1u);
    EXPECT_TRUE(std::equal(page83, page83 + 16, parameter_writes()[0].begin() + cp::kPrimaryBootLun));
    EXPECT_TRUE(std::equal(page83, page83 + 16, parameter_writes()[0].begin() + cp::kSecondaryBootLun));
    // The getter goes the other way, matching the stored identifier against the logical drives to
    // find number 1.
    EXPECT_EQ(OV_GetControllerBootVolumeNumber(cda(), 1, 0), 1u);
    EXPECT_EQ(OV_GetControllerBootVolumeNumber(cda(), 2, 0), 1u);

    // Another drive is not a boot volume: nothing to clear.
    EXPECT_EQ(_OV_ClearBootVolume(cda(), 0, 3), 1u);
    // Having nothing to clear counts as success, but no write is sent for it.
    EXPECT_EQ(parameter_writes().size(), 1u);
    // The secondary cleared by precedence, then the drive from both.
    EXPECT_EQ(OV_DoClearBootableVolume(cda(), 2), 1u);
    ASSERT_EQ(parameter_writes().size(), 2u);
    EXPECT_EQ(Bytes(parameter_writes()[1].begin() + cp::kSecondaryBootLun,
                    parameter_writes()[1].begin() + cp::kSecondaryBootLun + 16),
              Bytes(16, 0));
    // Clearing the secondary must leave the primary as it was, although both named the same drive.
    EXPECT_EQ(OV_GetControllerBootVolumeNumber(cda(), 1, 0), 1u);
    EXPECT_EQ(_OV_ClearBootVolume(cda(), 0, 1), 1u);
    ASSERT_EQ(parameter_writes().size(), 3u);
    EXPECT_EQ(Bytes(parameter_writes()[2].begin() + cp::kPrimaryBootLun,
                    parameter_writes()[2].begin() + cp::kPrimaryBootLun + 16),
              Bytes(16, 0));
    // 0xFFFF means that there is no boot volume.
    EXPECT_EQ(OV_GetControllerBootVolumeNumber(cda(), 1, 0), 0xFFFFu);
}

TEST_F(ControllerOperations, ControllerModeCodes) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool logical_drives, encryption, running = false;
        uint8_t pending = 0, current = 0;  // connectors' pending mode, identify's current mode
        // 1 is allowed. The reasons against HBA mode add up: 16 for logical drives and 32 for
        // encryption make 48. The others stand alone: 2 for an unknown mode, 8 for a mode already
        // pending and 64 for a running activation.
        uint32_t code;
    };
    // The request is compared with the pending mode, not the current one: RAID is allowed while
    // mixed is pending even though RAID is current. Mode 3 during an activation gives 2, so the
    // mode's range is checked before the activation.
    const Case kCases[] = {
        {"HBA with logical drives and encryption", 1, true, true, false, 0, 0, 48},
        {"HBA with logical drives", 1, true, false, false, 0, 0, 16},
        {"HBA without logical drives, encryption", 1, false, true, false, 0, 0, 32},
        {"HBA on an empty controller", 1, false, false, false, 0, 0, 1},
        {"pending even when current", 1, true, true, false, 1, 1, 8},
        {"current RAID", 0, true, true, false, 2, 0, 1},
        {"mixed", 2, true, true, false, 0, 0, 1},
        {"mode 3", 3, false, false, true, 0, 0, 2},
        {"firmware activation", 1, false, false, true, 0, 0, 64},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        auto p = base_pages();
        if (c.encryption) p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
        lay_out(p);
        cfg::without_server_devices(ctrl());
        if (c.logical_drives) cfg::lay_out_arrays(ctrl());
        if (c.encryption) identify().put_u32(kEncryptionStatusAt, 1u << 11);
        // All 16 connectors get the same pending mode, in the form in which a mode change writes
        // them.
        for (size_t n = 0; n < 16; ++n) parameters().put_u8(cp::kConnectorMode + n, c.pending);
        identify().put_u8(id::kCurrentControllerMode, c.current);
        idle(!c.running);
        start();
        EXPECT_EQ(OV_CanChangeControllerMode(cda(), c.mode), c.code);
        // Only refused modes are tried here and must return 0. The next test carries out the
        // allowed ones.
        if (c.code != 1) EXPECT_EQ(OV_DoChangeControllerMode(cda(), c.mode), 0u);
    }
}

TEST_F(ControllerOperations, ControllerModeWritesEveryConnectorAndRAIDClearsBootDrives) {
    start();
    EXPECT_EQ(OV_DoChangeControllerMode(cda(), 2), 1u);
    ASSERT_EQ(parameter_writes().size(), 1u);
    EXPECT_EQ(Bytes(parameter_writes()[0].begin() + cp::kConnectorMode,
                    parameter_writes()[0].begin() + cp::kConnectorMode + 16),
              Bytes(16, 2));
    // Bits 3 to 5 of the mode information hold the pending mode in a numbering of its own: mixed
    // is 4 there, while the request and the connector bytes use 2.
    EXPECT_EQ((OV_GetControllerModeInfo(cda()) >> 3) & 7, 4u) << "pending mixed, read afresh";

    // Clears the commands that reread_after() looks through, so it sees only the second change.
    // The list of parameter writes is kept, hence the count of two and the index 1 below.
    sim::model().clear_journal();
    EXPECT_EQ(OV_DoChangeControllerMode(cda(), 0), 1u);
    ASSERT_EQ(parameter_writes().size(), 2u);
    EXPECT_EQ(Bytes(parameter_writes()[1].begin() + cp::kConnectorMode,
                    parameter_writes()[1].begin() + cp::kConnectorMode + 16),
              Bytes(16, 0));
    EXPECT_TRUE(reread_after(fx::cmd::kSetControllerParameters)) << "re-initialized";

    // RAID is pending now, so asking for mixed is a real change. It passes the check and fails at
    // the write.
    ctrl().set_bmic_error(fx::cmd::kSetControllerParameters, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_DoChangeControllerMode(cda(), 2), 0u) << "a failed write is a failure";
}

}  // namespace
