// Controller-level answers the operations consult: the online firmware
// activation state, the controller status word, the sanitize lock policy and
// an enclosure's backplane interface.
#include "cap_fixture.h"
#include "korvane.h"

namespace {

using namespace captest;
namespace ccs = sim::fixture::cache_config_status;
namespace bus = sim::config::bus;

// Each test sets the controller's raw answers, calls init() and compares what the library reports.
// Feature pages must be in place before init().
class ControllerState : public CapTest {
protected:
    // Puts bits at byte 1 of page 0xE/0x6 and keeps the other default pages. With 0 the activation
    // is unsupported and its status is not asked for.
    void ofa_pages(uint8_t bits) {
        fx::FeaturePages p = fx::default_feature_pages();
        p.page(0xE, 0x6, fx::page_data(4, {{1, bits}}));
        pages(p);
    }
};

// Raw values 1 and 6 become states 4 and 9. Values without a state of their own, such as 7 and 0,
// become 0xFF but still count as running and started.
TEST_F(ControllerState, ActivationStates) {
    struct Case {
        uint8_t raw, percent;
        // 101 means that there is no percentage: raw 255 with 40 percent reports 101, while raw
        // 253 passes the 40 through.
        uint8_t state, reported_percent;
        // The two differ for raw 253, which is running but has not started.
        uint32_t running, started;
    };
    const Case kCases[] = {
        {255, 40, 0, 101, 0, 0},  {254, 40, 1, 101, 0, 0}, {252, 40, 2, 101, 0, 0},
        {253, 40, 3, 40, 1, 0},   {1, 10, 4, 10, 1, 1},    {6, 90, 9, 90, 1, 1},
        {251, 40, 10, 101, 0, 0}, {7, 33, 0xFF, 33, 1, 1}, {0, 5, 0xFF, 5, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.raw));
        fresh();
        ofa_pages(0x3);
        // Byte 0 is the raw state and byte 1 the percentage, followed by two 16-bit delays: the
        // time set at 2 and the time remaining at 4.
        fx().online_firmware_activation_status()
            .resize(16)
            .put_u8(0, c.raw)
            .put_u8(1, c.percent)
            .put_u16(2, 30)
            .put_u16(4, 12);
        ASSERT_EQ(init(), 1u);
        ofa_status s;
        ASSERT_EQ(OV_GetControllerOnlineFirmwareActivationStatus(cda(), &s), 1u);
        EXPECT_EQ(s.u8State, c.state);
        EXPECT_EQ(s.u8PercentComplete, c.reported_percent);
        EXPECT_EQ(s.u16DelayTimeSet, 30);
        EXPECT_EQ(s.u16DelayTimeRemaining, 12);
        EXPECT_EQ(_OV_IsControllerOnlineFirmwareActivationRunning(cda(), 0), c.running);
        EXPECT_EQ(_OV_HasControllerOnlineFirmwareActivationStarted(cda(), 0), c.started);
    }
}

TEST_F(ControllerState, ActivationStatusCachedUntilRefreshed) {
    fresh();
    ofa_pages(0x1);
    fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_IsControllerOnlineFirmwareActivationRunning(cda(), 0), 0u);
    // Raw 2 counts as running, but the answer held from before is used until a caller passes 1 or
    // calls the update function.
    fx().online_firmware_activation_status().put_u8(0, 2);
    EXPECT_EQ(_OV_IsControllerOnlineFirmwareActivationRunning(cda(), 0), 0u) << "cached";
    EXPECT_EQ(_OV_IsControllerOnlineFirmwareActivationRunning(cda(), 1), 1u) << "refreshed";
    fx().online_firmware_activation_status().put_u8(0, 255);
    // Replaces the held answer, so a later call that passes 0 sees the new state too.
    OV_UpdateControllerOnlineFirmwareActivationStatus(cda());
    EXPECT_EQ(_OV_IsControllerOnlineFirmwareActivationRunning(cda(), 0), 0u);

    // A refresh that fails must not leave the earlier status in use: the getter returns 0
    // afterwards and nothing counts as running.
    ctrl().set_bmic_error(fx::cmd::kOnlineFirmwareActivation, 3, 0, sim::Reply::illegal_request());
    OV_UpdateControllerOnlineFirmwareActivationStatus(cda());
    ofa_status s;
    EXPECT_EQ(OV_GetControllerOnlineFirmwareActivationStatus(cda(), &s), 0u);
    EXPECT_EQ(_OV_IsControllerOnlineFirmwareActivationRunning(cda(), 0), 0u);
    // Empties the log so that the assertion text found below comes from the null buffer call.
    kvtest::captured().clear();
    EXPECT_EQ(OV_GetControllerOnlineFirmwareActivationStatus(cda(), nullptr), 0u);
    EXPECT_TRUE(kvtest::logged("Assertion 'ofa_status != ((void *)0)' failed: Invalid OFA status buffer\n"));

    // Without activation support: state 0, no percentage, nothing sent.
    fresh();
    ofa_pages(0);
    ASSERT_EQ(init(), 1u);
    // A value other than 0 beforehand proves that the call fills in the state itself.
    s.u8State = 7;
    EXPECT_EQ(OV_GetControllerOnlineFirmwareActivationStatus(cda(), &s), 1u);
    EXPECT_EQ(s.u8State, 0);
    EXPECT_EQ(s.u8PercentComplete, 101);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kOnlineFirmwareActivation), 0u);
}

// The status word packs several answers side by side, so a case compares just the bits under its
// mask. The state is in the lowest four bits, the cache disable code in bits 8 to 15, the
// conditions from bit 16 and the swapped cables from bit 24.
TEST_F(ControllerState, StatusWord) {
    struct Case {
        const char* name;
        uint32_t cache_status;
        uint16_t disable_code;
        uint32_t even_more, extra;
        uint16_t cables;
        uint32_t mask;  // the bits compared
        uint32_t expected;
    };
    // Disable code 17 is 0x11 and gives 0x1134, with state 4; code 5 gives 0x0541, where the state
    // stays 1 as in the healthy case. Cable bits 11, 12 and 13 move up by 17 to bits 28, 29 and
    // 30.
    const Case kCases[] = {
        {"healthy", 0, 0, 0, 0, 0, 0xFFFFFFFF, 0x1000021},
        {"cache temporarily disabled, code 17", 0x2, 17, 0, 0, 0, 0xFFFF, 0x1134},
        {"cache disabled, code 5 keeps the state", 0x4, 5, 0, 0, 0, 0xFFFF, 0x0541},
        {"cache status bit 19", 0x80001, 0, 0, 0, 0, 0xF, 5},
        {"identify flag 8", 0x1, 0, 1u << 8, 0, 0, 0xFF, 0x13},
        {"extra flag 28 wins", 0x80001, 0, 1u << 8, 1u << 28, 0, 0xF, 6},
        {"condition bits", (1u << 3) | (1u << 4) | (1u << 11) | (1u << 17) | 1, 0, 1u << 27, 0, 0, 0x7F0000,
         0x10000 | 0x20000 | 0x400000 | 0x40000 | 0x80000},
        {"a cache event bit", (1u << 5) | 1, 0, 0, 0, 0, 0x7F0000, 0x100000},
        {"swapped cable 11", 0x1, 0, 0, 0, 1u << 11, 0xFF000000, 0x10000000},
        {"swapped cable 12", 0x1, 0, 0, 0, 1u << 12, 0xFF000000, 0x20000000},
        {"swapped cable 13", 0x1, 0, 0, 0, 1u << 13, 0xFF000000, 0x40000000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        sim::config::lay_out_arrays(ctrl());
        // The flags are added to those the layout already set, since replacing them would change
        // other answers as well.
        identify()
            .put_u32(id::kEvenMoreControllerFlags, identify().u32(id::kEvenMoreControllerFlags) | c.even_more)
            .put_u32(id::kExtraControllerFlags, identify().u32(id::kExtraControllerFlags) | c.extra)
            .put_u16(234, c.cables);
        if (identify().u16(id::kExtendedLogicalUnitCount) == 0) identify().put_u16(id::kExtendedLogicalUnitCount, 64);
        fx().cache_config_status().put_u32(32, c.cache_status).put_u16(36, c.disable_code);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerStatusInfo(cda()) & c.mask, c.expected & c.mask)
            << std::hex << OV_GetControllerStatusInfo(cda());
    }
    restart();
    // Without the identify data no part of the word can be worked out, and the whole answer is 2.
    // The result of init() is left unchecked here.
    ctrl().set_bmic_error(fx::cmd::kIdentifyController, 0, 0, sim::Reply::illegal_request());
    init();
    EXPECT_EQ(OV_GetControllerStatusInfo(cda()), 2u);
}

// The low four bits of the policy byte are the current policy and the high four the pending one.
// Each is mapped separately: in 0x5F both 5 and F are unknown, and each becomes 3, giving 0x33.
TEST_F(ControllerState, SanitizeLockPolicy) {
    struct Case {
        const char* name;
        bool supported;
        uint8_t policy;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"current 1, pending 2", true, 0x21, 0x21},
        {"unknown values", true, 0x5F, 0x33},
        {"none", true, 0x00, 0x00},
        {"not supported", false, 0x21, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        fx::FeaturePages p = fx::default_feature_pages();
        // Byte 2 of page 0x4/0x2 states the support. When it is 0 the policy byte is ignored, so
        // 0x21 reads as 0.
        p.page(0x4, 0x2, fx::page_data(3, {{2, c.supported ? uint8_t{1} : uint8_t{0}}}));
        pages(p);
        fx().controller_parameters().put_u8(279, c.policy);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerSanitizeLock(cda()), c.expected);
    }
    fresh();
    fx::FeaturePages p = fx::default_feature_pages();
    p.page(0x4, 0x2, fx::page_data(3, {{2, 1}}));
    pages(p);
    ctrl().set_bmic_error(fx::cmd::kSenseFeaturePages, fx::kAllFeaturePages, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    // 51 is 0x33, both halves unknown. It must differ from 0, which would say that there is no
    // lock or no support.
    EXPECT_EQ(OV_GetControllerSanitizeLock(cda()), 51u) << "feature pages unreadable";
}

// Several device types share an answer: 4 and 5 give 5, 6 and 7 give 4. Types without a mapping,
// such as 8 and 11, give 255. With a SEP count of 0 the type is ignored, so type 7 gives 0.
TEST_F(ControllerState, BackplaneInterfaceByFirstSEPType) {
    struct Case {
        uint8_t sep_count, type;
        uint32_t expected;
    };
    const Case kCases[] = {
        {1, 0, 0}, {1, 3, 3},   {1, 4, 5},  {1, 5, 5},    {1, 6, 4},
        {1, 7, 4}, {1, 8, 255}, {1, 10, 6}, {1, 11, 255}, {0, 7, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        fresh();
        // One enclosure makes index 0 valid and lets the checks below use 1 and 16 as indexes with
        // nothing behind them.
        identify().put_u8(id::kEnclosureCount, 1);
        sim::config::bus_parameters(ctrl(), 0)
            .resize(bus::kSize)
            .put_u8(bus::kInquiryValid, 1)
            .put_u8(bus::kSEPCount, c.sep_count)
            .put_u8(bus::kSEPDeviceTypes, c.type);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetStorageEnclosureBackplaneInterfaceType(cda(), 0), c.expected);
        EXPECT_EQ(OV_GetStorageEnclosureBackplaneInterfaceType(cda(), 1), 255u) << "no second enclosure";
        EXPECT_EQ(OV_GetStorageEnclosureBackplaneInterfaceType(cda(), 16), 255u);
    }
}

}  // namespace
