// The SMP request the platform port is handed: the library addresses it to
// the expander by the first 8 bytes of the expander's WWID, at offset 2 of the
// record, and leaves the host's frame and sizes as they were.
#include <cstring>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

struct Seen {
    int calls = 0;
    smp_request record{};
    uint8_t raw[sizeof(smp_request)] = {};
};
Seen g_seen;
uint32_t g_answer = 1;  // the port's answer: 1 failed, 0 sent

}  // namespace

extern "C" uint32_t _SC_SendSMPCommand(SC_REQUEST_CONTEXT*, uintptr_t, smp_request* request) {
    ++g_seen.calls;
    if (request) {
        g_seen.record = *request;
        std::memcpy(g_seen.raw, request, sizeof *request);
    }
    return g_answer;
}

namespace {

constexpr uint16_t kExpander = 381, kDrive = 0;

class SMPPort : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        g_seen = Seen{};
        g_answer = 1;
    }
};

TEST_F(SMPPort, RequestCarriesTheExpandersSASAddressAtOffset2) {
    const uint8_t wwid[20] = {0x50, 0x01, 0x43, 0x80, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                              0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    sim::config::pd_identify(ctrl(), kExpander)
        .put_bytes(sim::config::pd::kWWID, wwid, sizeof wwid);
    ASSERT_EQ(init(), 1u);
    struct Case {
        const char* name;
        uint32_t answer;
        uint32_t result;
    };
    const Case kCases[] = {
        {"the port fails", 1, 0},
        {"the port sends", 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_seen = Seen{};
        g_answer = c.answer;
        uint8_t frame[8] = {0x40, 0x10};
        uint8_t response[64] = {};
        smp_request smp{};
        std::memset(smp.destination_sas_address, 0xEE, sizeof smp.destination_sas_address);
        smp.request = frame;
        smp.request_size = sizeof frame;
        smp.response = response;
        smp.response_size = sizeof response;
        EXPECT_EQ(OV_SendPhysicalDeviceSMPCommand(cda(), kExpander, &smp), c.result);
        ASSERT_EQ(g_seen.calls, 1);
        EXPECT_EQ(std::vector<uint8_t>(g_seen.raw + 2, g_seen.raw + 10), std::vector<uint8_t>(wwid, wwid + 8));
        EXPECT_EQ(g_seen.raw[0], 0);
        EXPECT_EQ(g_seen.raw[1], 0);
        EXPECT_EQ(g_seen.record.request, frame);
        EXPECT_EQ(g_seen.record.request_size, sizeof frame);
        EXPECT_EQ(g_seen.record.response, response);
        EXPECT_EQ(g_seen.record.response_size, sizeof response);
        EXPECT_EQ(frame[2], 0) << "the host's frame is left as it is";
    }
    // A device that is no expander reaches no port.
    g_seen = Seen{};
    smp_request smp{};
    EXPECT_EQ(OV_SendPhysicalDeviceSMPCommand(cda(), kDrive, &smp), 0u);
    EXPECT_EQ(g_seen.calls, 0);
}

}  // namespace
