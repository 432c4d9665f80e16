// Controller and backplane firmware through the collect buffer, image
// validation, the active ROM, manufacturing data and online firmware
// activation, against the simulated controller's firmware model.
#include <string>
#include <vector>

#include "cap_fixture.h"
#include "korvane.h"
#include "operations.h"

namespace {

using namespace captest;
namespace fw = sim::firmware;
namespace bus = sim::config::bus;

constexpr uint8_t kCollect = 0xD2, kFree = 0xD3, kActivate = 0xF7, kValidate = 0xFD, kSecurity = 0xE3;
constexpr uint8_t kOfa = 0xD4, kBackplane = 0x6C;

// Kept in a static because the progress callback is a plain function with no context argument.
// lay_out() empties it, so a test sees the percentages recorded since its latest layout.
std::vector<uint32_t>& percentages() {
    static std::vector<uint32_t> seen;
    return seen;
}
uint32_t progress(uint32_t percent) {
    percentages().push_back(percent);
    return 0;
}

// Byte i holds i * 7 + 1 modulo 256, so 1, 8, 15 and so on. Neighbouring bytes differ, which makes
// a shifted or dropped byte show up when the stored image is compared.
std::vector<uint8_t> image_of(size_t size) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

// Switches for the feature-page bits that decide which path the library takes. The defaults give a
// controller that takes images in chunks and has online activation enabled, without a security
// check or a backplane programming flag.
struct Gates {
    bool ofa = true, ofa_enabled = true;
    bool security = false, chunks = true, programming = false;
};

class Firmware : public CapTest {
protected:
    fw::Model& lay_out(Gates g = {}) {
        fresh();
        percentages().clear();
        fx::FeaturePages p;
        // Bit 0 says activation is supported and bit 1 that it is enabled, so the defaults give 3.
        // In the page below, byte 8 holds programming in bit 0, chunks in bit 1 and security in
        // bit 2, so the defaults give 2.
        p.page(0xE, 0x6, fx::page_data(4, {{1, static_cast<uint8_t>((g.ofa ? 1 : 0) | (g.ofa_enabled ? 2 : 0))}}));
        p.page(
            0xC, 0x1,
            fx::page_data(
                9, {{8, static_cast<uint8_t>((g.programming ? 1 : 0) | (g.chunks ? 2 : 0) | (g.security ? 4 : 0))}}));
        pages(p);
        return fw::install(ctrl());
    }
    // The BMIC commands the flash sent, in order.
    std::vector<uint8_t> commands() {
        // Discovery and activation-status commands are left out, so an expected list names only
        // the flash traffic. Requests sent through kOfa therefore never show here and are tested
        // by their results or through the model.
        std::vector<uint8_t> out;
        for (const sim::Command& c : journal().commands)
            if (c.is_bmic() && c.bmic_command() != fx::cmd::kIdentifyController &&
                c.bmic_command() != fx::cmd::kSenseFeaturePages && c.bmic_command() != kOfa)
                out.push_back(c.bmic_command());
        return out;
    }
    std::vector<const sim::Command*> chunks() { return journal().bmic(kCollect); }
    // An enclosure 0 whose first SEP is of the given device type.
    void enclosure(uint8_t sep_type, uint8_t programming) {
        // Call this after lay_out(), which starts the controller afresh, and before init(). Device
        // types 6 and 7 pass as UBM and 8 does not; the programming byte counts only when the
        // feature page announces it.
        identify().put_u8(id::kEnclosureCount, 1);
        sim::config::bus_parameters(ctrl(), 0)
            .resize(bus::kSize)
            .put_u8(bus::kInquiryValid, 1)
            .put_u8(bus::kSEPCount, 1)
            .put_u8(bus::kSEPDeviceTypes, sep_type)
            .put_u8(bus::kUBMBackplaneInfo + 72, programming);
    }
};

TEST_F(Firmware, ImageSizesChunksAndProgress) {
    struct Case {
        const char* name;
        size_t size;
        std::vector<uint32_t> addresses;
        std::vector<size_t> lengths;
        std::vector<uint32_t> percentages;
    };
    // An image needs size / 16384 chunks rounded up: 40000 is 2 * 16384 + 7232, so three. The
    // addresses here read as count << 8 | chunk, with chunks counted from 1. Activation is one
    // more step, so three chunks make four steps of 25 percent, and two chunks give 100 / 3 = 33
    // and 200 / 3 = 66.
    const Case kCases[] = {
        {"one chunk", 16384, {0x101}, {16384}, {50, 100}},
        {"one byte more", 16385, {0x201, 0x202}, {16384, 1}, {33, 66, 100}},
        {"three chunks", 40000, {0x301, 0x302, 0x303}, {16384, 16384, 7232}, {25, 50, 75, 100}},
        {"short single chunk", 10, {0x101}, {10}, {50, 100}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fw::Model& m = lay_out();
        ASSERT_EQ(init(), 1u);
        const std::vector<uint8_t> image = image_of(c.size);
        ASSERT_EQ(OV_CanFlashController(cda(), c.size), 0u);
        EXPECT_EQ(OV_FlashController(cda(), image.data(), static_cast<uint32_t>(image.size()), progress), 1u);
        EXPECT_EQ(percentages(), c.percentages);
        // The first free empties the collect buffer of anything left over, the chunks must all
        // precede the activation, and the last free releases the buffer.
        std::vector<uint8_t> expected{kFree};
        expected.insert(expected.end(), c.addresses.size(), kCollect);
        expected.push_back(kActivate);
        expected.push_back(kFree);
        EXPECT_EQ(commands(), expected);
        ASSERT_EQ(chunks().size(), c.addresses.size());
        for (size_t i = 0; i < c.addresses.size(); ++i) {
            EXPECT_EQ(chunks()[i]->bmic_address(), c.addresses[i]);
            EXPECT_EQ(chunks()[i]->bmic_index(), 0u);
            EXPECT_EQ(chunks()[i]->write_data.size(), c.lengths[i]);
        }
        EXPECT_EQ(m.pending, image) << "the controller holds the image, byte for byte";
        EXPECT_EQ(journal().bmic(kActivate).front()->bmic_address(), 0u) << "address bit 0 clear";
    }
}

TEST_F(Firmware, ChunkAddressInterleavesNumberAndCount) {
    lay_out();
    ASSERT_EQ(init(), 1u);
    const uint8_t data[4] = {1, 2, 3, 4};
    // Sent as asked; the controller refuses a collection that does not start at chunk 1.
    EXPECT_EQ(_OV_FlashControllerFirmwareCollectBuffer(cda(), 3, 300, data, 4), 0u);
    // The bytes from low to high are chunk low, count low, chunk high, count high. Chunk 3 of 300
    // (0x012C) gives 03, 2C, 00, 01. The next call uses 0x1234 and 0x5678 so that each byte is
    // different.
    EXPECT_EQ(journal().bmic(kCollect).back()->bmic_address(), 0x01002C03u);
    EXPECT_EQ(_OV_FlashSEBackplaneCollectBuffer(cda(), 0x1234, 0x5678, data, 4), 0u);
    EXPECT_EQ(journal().bmic(kCollect).back()->bmic_address(), 0x56127834u);
    EXPECT_EQ(journal().bmic(kCollect).back()->bmic_index(), 256u);
    struct Bad {
        const char* name;
        uint16_t chunk, count, length;
        const void* data;
    };
    const Bad kBad[] = {
        {"chunk 0", 0, 1, 4, data},  {"count 0", 1, 0, 4, data},    {"chunk beyond count", 3, 2, 4, data},
        {"length 0", 1, 1, 0, data}, {"no data", 1, 1, 4, nullptr},
    };
    // Unlike the two calls above, these must be stopped before the controller sees them, so the
    // number of chunks sent may not change.
    const size_t sent = chunks().size();
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(_OV_FlashControllerFirmwareCollectBuffer(cda(), b.chunk, b.count, b.data, b.length), 0u);
        EXPECT_EQ(_OV_FlashSEBackplaneCollectBuffer(cda(), b.chunk, b.count, b.data, b.length), 0u);
    }
    EXPECT_EQ(chunks().size(), sent);
}

TEST_F(Firmware, FailedChunkOrFragmentStopsTheTransfer) {
    struct Case {
        const char* name;
        std::optional<uint16_t> chunk;
        std::optional<std::pair<uint16_t, int>> fragment;
        std::vector<uint32_t> percentages;
        size_t chunks_received;
    };
    // Three chunks and the activation make four steps, so a stop in chunk 2 leaves 25 as the last
    // percentage. A chunk refused by the controller still counts as received, giving 2, while one
    // broken off in its fragments never arrives whole and gives 1.
    const Case kCases[] = {
        {"chunk 2 refused", 2, std::nullopt, {25}, 2},
        {"first fragment of chunk 2", std::nullopt, std::make_pair(uint16_t{2}, 0), {25}, 1},
        {"a fragment inside chunk 2", std::nullopt, std::make_pair(uint16_t{2}, 5), {25}, 1},
        {"the last fragment of chunk 2", std::nullopt, std::make_pair(uint16_t{2}, 17), {25}, 1},
        {"inside chunk 1", std::nullopt, std::make_pair(uint16_t{1}, 3), {}, 0},
        {"chunk 3", 3, std::nullopt, {25, 50}, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fw::Model& m = lay_out();
        m.fail_chunk = c.chunk;
        m.fail_fragment = c.fragment;
        ASSERT_EQ(init(), 1u);
        const std::vector<uint8_t> image = image_of(3 * 16384);
        EXPECT_EQ(OV_FlashController(cda(), image.data(), static_cast<uint32_t>(image.size()), progress), 0u);
        EXPECT_EQ(percentages(), c.percentages);
        EXPECT_EQ(chunks().size(), c.chunks_received) << "no chunk after the failed one";
        EXPECT_EQ(journal().count_bmic(kActivate), 0u);
        EXPECT_EQ(commands().back(), kFree) << "the collect buffer is freed at the end";
        EXPECT_EQ(m.frees, 2u);
        EXPECT_TRUE(m.pending.empty());
        // A command cut off inside its write is left behind unfinished; nothing else may go wrong.
        for (const sim::Violation& v : journal().violations)
            EXPECT_NE(v.what.find("wait for their last fragment"), std::string::npos) << v.what;
        EXPECT_LE(journal().violations.size(), 1u);
        // Faults armed for this case must not reach the next one.
        sim::model().faults.clear();
    }
}

TEST_F(Firmware, ImagesRefusedBeforeAnythingIsSent) {
    lay_out();
    ASSERT_EQ(init(), 1u);
    const std::vector<uint8_t> image = image_of(16);
    // 65,535 chunks is the most the 16-bit count holds; this is one byte more.
    constexpr uint32_t kTooLarge = 65535u * 16384u + 1u;
    struct Case {
        const char* name;
        const void* image;
        uint32_t size;
    };
    const Case kCases[] = {
        {"no image", nullptr, 16},
        {"size 0", image.data(), 0},
        {"chunk count beyond 16 bits", image.data(), kTooLarge},
        {"the largest size", image.data(), 0xFFFFFFFF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        // The three calls report the same refusal in their own ways: 0 for not flashed, 3 as a
        // result code and 0x1 as a reason bit.
        EXPECT_EQ(OV_FlashController(cda(), c.image, c.size, progress), 0u);
        EXPECT_EQ(OV_ValidateControllerImage(cda(), c.image, c.size), 3u);
        EXPECT_EQ(OV_ValidateControllerOnlineFlash(cda(), c.image, c.size), 0x1u);
        EXPECT_EQ(commands(), std::vector<uint8_t>{});
    }
    EXPECT_EQ(OV_FlashController(nullptr, image.data(), 16, nullptr), 0u);
    EXPECT_NE(OV_CanFlashController(nullptr, 16), 0u);
}

TEST_F(Firmware, FlashRefusedByActivationState) {
    struct Case {
        uint8_t raw;
        uint32_t can_flash;
        uint64_t can_online;
    };
    // 252, 254 and 255 let everything through. 251 is a delayed activation, which blocks a flash
    // like a running one but gives online activation its own reason, 0x2 instead of 0x2000.
    const Case kCases[] = {
        {255, 0, 0},      {254, 0, 0},      {252, 0, 0},      {253, 0x8, 0x2000},
        {1, 0x8, 0x2000}, {6, 0x8, 0x2000}, {7, 0x8, 0x2000}, {251, 0x8, 0x2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.raw));
        fw::Model& m = lay_out();
        m.ofa_raw = c.raw;
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanFlashController(cda(), 0), c.can_flash);
        EXPECT_EQ(OV_CanValidateControllerOnlineFlash(cda()), c.can_online);
        EXPECT_EQ(OV_CanInitiateControllerOnlineFlash(cda()), c.can_online);
        const std::vector<uint8_t> image = image_of(100);
        EXPECT_EQ(OV_FlashController(cda(), image.data(), 100, nullptr), c.can_flash == 0 ? 1u : 0u);
    }
    struct Gate {
        bool supported, enabled;
        uint64_t can_online;
        uint32_t can_abort;
    };
    // Missing support is reported before the enable bit is considered: with both off the answer is
    // 0x4 alone, not 0x4 | 0x8.
    const Gate kGates[] = {{false, true, 0x4, 1}, {false, false, 0x4, 1}, {true, false, 0x8, 2}};
    for (const Gate& gate : kGates) {
        SCOPED_TRACE(gate.can_online);
        Gates g;
        g.ofa = gate.supported;
        g.ofa_enabled = gate.enabled;
        lay_out(g);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanValidateControllerOnlineFlash(cda()), gate.can_online);
        EXPECT_EQ(OV_CanAbortControllerOnlineFlash(cda()), gate.can_abort);
    }
}

TEST_F(Firmware, ActivationResponsesDecode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> response;
        uint64_t expected;
    };
    // Byte 0 is the verdict, and 0 there overrides the reasons. Otherwise bytes 1 and 2 form a
    // little-endian word that is shifted left by 3: 0x81 gives 0x408, and 0x04 in byte 2 gives
    // 0x0400 << 3 = 0x2000. Bits 6-7 of byte 2 are masked, so 0xFF there gives 0x3F00 << 3 =
    // 0x1F800.
    const Case kCases[] = {
        {"accepted despite reasons", {0, 0xFF, 0xFF}, 0},
        {"not enabled and reboot", {1, 0x81}, 0x408},
        {"already running", {1, 0, 0x04}, 0x2000},
        {"undefined bits 6-7 dropped", {1, 0, 0xFF}, 0x1F800},
        {"code without reasons", {9}, 0},
        {"later reason bytes ignored", {1, 0, 0, 0xFF, 0xFF}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fw::Model& m = lay_out();
        m.validate_response = c.response;
        m.validate_response.resize(16);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ValidateControllerPendingImageForOnlineFlash(cda()), c.expected);
        const std::vector<uint8_t> image = image_of(20000);
        EXPECT_EQ(OV_ValidateControllerOnlineFlash(cda(), image.data(), 20000), c.expected);
        EXPECT_EQ(commands(), (std::vector<uint8_t>{kFree, kCollect, kCollect, kFree}));
    }
    lay_out();
    ctrl().set_bmic_error(kOfa, 1, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ValidateControllerPendingImageForOnlineFlash(cda()), 0x1u);
}

TEST_F(Firmware, InitiateAndAbortWalkTheState) {
    fw::Model& m = lay_out();
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_CanAbortControllerOnlineFlash(cda()), 3u) << "nothing to abort";
    EXPECT_EQ(OV_InitiateControllerOnlineFlash(cda(), 0x12345), 0u);
    ASSERT_EQ(m.initiate_requests.size(), 1u);
    std::vector<uint8_t> request(16, 0);
    request[0] = 0x45;
    request[1] = 0x23;
    EXPECT_EQ(m.initiate_requests[0], request) << "the option's low 16 bits, the rest zero";
    // The status is read afresh: the activation now runs.
    EXPECT_EQ(OV_CanValidateControllerOnlineFlash(cda()), 0x2000u);
    EXPECT_EQ(OV_CanFlashController(cda(), 0), 0x8u);
    EXPECT_EQ(OV_CanAbortControllerOnlineFlash(cda()), 0u);
    // The abort changes the controller's state, so the status must be read again after it, as
    // after the initiate; a cached one would still report a running activation.
    EXPECT_EQ(OV_AbortControllerOnlineFlash(cda()), 0u);
    EXPECT_EQ(OV_CanAbortControllerOnlineFlash(cda()), 3u) << "aborted: read afresh";
    EXPECT_EQ(OV_CanValidateControllerOnlineFlash(cda()), 0u);

    struct Case {
        const char* name;
        std::vector<uint8_t> response;
        uint32_t expected;
    };
    // The reason in byte 1 counts only when byte 0 is non-zero: 1 gives 2, 2 gives 3 and the
    // unknown 7 gives 4. The last row has the same 7 but is a success.
    const Case kCases[] = {
        {"reason 1", {1, 1}, 2},
        {"reason 2", {1, 2}, 3},
        {"other reason", {1, 7}, 4},
        {"accepted", {0, 7}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fw::Model& n = lay_out();
        // An activation must be pending, or there would be nothing to abort and the prepared
        // response would not decide the result.
        n.ofa_raw = fw::kOfaDelaying;
        n.abort_response = c.response;
        n.abort_response.resize(16);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_AbortControllerOnlineFlash(cda()), c.expected);
    }
    fw::Model& refused = lay_out();
    refused.initiate_response = {1, 0, 0x04};
    refused.initiate_response.resize(16);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_InitiateControllerOnlineFlash(cda(), 0), 0x2000u);
    EXPECT_EQ(OV_CanValidateControllerOnlineFlash(cda()), 0u) << "a refused initiate leaves it idle";
}

TEST_F(Firmware, ImageValidationAndTheSecurityCheck) {
    struct Case {
        const char* name;
        bool security;
        std::vector<uint8_t> answer;
        bool unreadable;
        bool valid;
        uint32_t expected;
    };
    // The answer's first byte is the result and the second its detail. Result 1 depends on the
    // detail: 0 passes, 1 gives 5 and the unknown 2 gives 2. Result 2 gives 3, and an unknown or
    // unreadable answer gives 2, so it is not taken as passed.
    const Case kCases[] = {
        {"no security check", false, {}, false, true, 1},       {"passed", true, {0, 0}, false, true, 1},
        {"passed with detail 0", true, {1, 0}, false, true, 1}, {"result 3", true, {1, 1}, false, true, 5},
        {"unknown detail", true, {1, 2}, false, true, 2},       {"result 4", true, {2, 9}, false, true, 3},
        {"unknown result", true, {3, 0}, false, true, 2},       {"unreadable", true, {}, true, true, 2},
        {"image rejected", false, {}, false, false, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Gates g;
        g.security = c.security;
        fw::Model& m = lay_out(g);
        m.security = c.answer;
        m.validate_ok = c.valid;
        if (c.unreadable) ctrl().set_bmic_error(kSecurity, 0, 0, sim::Reply::illegal_request());
        ASSERT_EQ(init(), 1u);
        const std::vector<uint8_t> image = image_of(100);
        EXPECT_EQ(OV_ValidateControllerImage(cda(), image.data(), 100), c.expected);
        // Code 2 alone does not tell whether validation ran. A failed security check stops before
        // the validate command, while a rejected image gets its 2 from that command.
        const bool validated = c.expected == 1 || c.name == std::string("image rejected");
        EXPECT_EQ(journal().count_bmic(kValidate), validated ? 1u : 0u);
        EXPECT_EQ(journal().count_bmic(kSecurity), c.security ? 1u : 0u);
        EXPECT_EQ(commands().back(), kFree);
        EXPECT_EQ(journal().count_bmic(kActivate), 0u) << "validation flashes nothing";
    }
}

TEST_F(Firmware, ToggleActiveROMAndManufacturingData) {
    fw::Model& m = lay_out();
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_CanToggleControllerActiveROMImage(cda()), 0u);
    EXPECT_EQ(OV_ToggleControllerActiveROMImage(cda()), 1u);
    EXPECT_EQ(m.toggles, 1u);

    fw::Model& n = lay_out();
    // Two reasons for refusing the toggle are tested: 1 when bit 4 of identify byte 133 is set,
    // and 3 while an activation runs, here status 2.
    identify().put_u8(133, 0x10);  // recovery ROM unsupported
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_CanToggleControllerActiveROMImage(cda()), 1u);
    EXPECT_EQ(OV_ToggleControllerActiveROMImage(cda()), 0u);
    EXPECT_EQ(n.toggles, 0u);

    fw::Model& o = lay_out();
    o.ofa_raw = 2;
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_CanToggleControllerActiveROMImage(cda()), 3u);

    fw::Model& d = lay_out();
    ASSERT_EQ(init(), 1u);
    const std::vector<uint8_t> data = image_of(300);
    // The manufacturing-data calls below are tested only for family 7 or later, so a lower family
    // ends the test here.
    ASSERT_GE(family(), 7u);
    EXPECT_EQ(OV_CanFlashControllerManufacturingData(cda(), data.data(), 300), 0u);
    EXPECT_EQ(OV_FlashControllerManufacturingData(cda(), data.data(), 300), 1u);
    EXPECT_EQ(journal().bmic(0x46).back()->bmic_address(), 0x01010000u);
    EXPECT_EQ(d.manufacturing, data);
    std::vector<uint8_t> back(300);
    // Success is 0 for the read but 1 for the flash above. The addresses differ in bit 16, set for
    // the write and clear for the read.
    EXPECT_EQ(OV_ReadControllerRawManufacturingData(cda(), back.data(), 300), 0u);
    EXPECT_EQ(journal().bmic(0x46).back()->bmic_address(), 0x01000000u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(OV_ReadControllerRawManufacturingData(cda(), nullptr, 300), 3u);
    EXPECT_EQ(OV_ReadControllerRawManufacturingData(cda(), back.data(), 0), 4u);
    EXPECT_EQ(OV_CanFlashControllerManufacturingData(cda(), nullptr, 300), 2u);
    EXPECT_EQ(OV_CanFlashControllerManufacturingData(cda(), data.data(), 0), 3u);
}

TEST_F(Firmware, BackplaneChecks) {
    struct Case {
        const char* name;
        uint32_t enclosure;
        uint8_t sep_type;
        bool programming_supported;
        uint8_t programming;
        bool image;
        uint32_t size;
        uint8_t ofa_raw;
        uint16_t expected;
    };
    // The reasons are bits and add up: enclosure 16 with no image and size 0 gives 0x1 | 0x8 | 0x4
    // = 0xD, and a running activation makes it 0x1D. The programming byte is 0 in the first row
    // too, yet it blocks with 0x20 only when the feature page says the flag is supported.
    const Case kCases[] = {
        {"UBM backplane", 0, 7, false, 0, true, 100, 255, 0},
        {"the other UBM type", 0, 6, false, 0, true, 100, 255, 0},
        {"not UBM", 0, 8, false, 0, true, 100, 255, 0x2},
        {"no enclosure 1", 1, 7, false, 0, true, 100, 255, 0x1},
        {"index 16, no image, size 0", 16, 7, false, 0, false, 0, 255, 0x1 | 0x8 | 0x4},
        {"the same while activation runs", 16, 7, false, 0, false, 0, 1, 0x1 | 0x8 | 0x4 | 0x10},
        {"not programmable", 0, 7, true, 0, true, 100, 255, 0x20},
        {"programmable", 0, 7, true, 1, true, 100, 255, 0},
    };
    const std::vector<uint8_t> image = image_of(100);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Gates g;
        g.programming = c.programming_supported;
        fw::Model& m = lay_out(g);
        m.ofa_raw = c.ofa_raw;
        enclosure(c.sep_type, c.programming);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanFlashStorageEnclosureBackplane(cda(), c.enclosure, c.image ? image.data() : nullptr, c.size),
                  c.expected);
        EXPECT_EQ(OV_FlashStorageEnclosureBackplane(cda(), c.enclosure, c.image ? image.data() : nullptr, c.size),
                  c.expected == 0 ? 1u : 0u);
    }
}

TEST_F(Firmware, BackplaneInChunksOrInOneTransfer) {
    fw::Model& m = lay_out();
    enclosure(7, 0);
    ASSERT_EQ(init(), 1u);
    const std::vector<uint8_t> image = image_of(20000);
    EXPECT_EQ(OV_FlashStorageEnclosureBackplane(cda(), 0, image.data(), 20000), 1u);
    std::vector<uint8_t> flash;
    // The enclosure checks may add other commands to the journal, so just the three that transfer
    // and flash are compared.
    for (uint8_t c : commands())
        if (c == kFree || c == kCollect || c == kBackplane) flash.push_back(c);
    EXPECT_EQ(flash, (std::vector<uint8_t>{kFree, kCollect, kCollect, kBackplane, kFree}));
    ASSERT_EQ(chunks().size(), 2u);
    EXPECT_EQ(chunks()[0]->bmic_index(), 256u);
    EXPECT_EQ(journal().bmic(kFree).front()->bmic_index(), 256u);
    EXPECT_EQ(journal().bmic(kBackplane).back()->bmic_address(), 0x20000u);
    EXPECT_EQ(m.backplanes[0], image);

    struct Case {
        const char* name;
        uint32_t size;
        bool sent;
    };
    // One command carries at most 65,535 bytes, below the 128,000 the image may have.
    const Case kCases[] = {
        {"small", 1000, true},           {"the most one command carries", 65535, true},
        {"one byte more", 65536, false}, {"the documented limit", 128000, false},
        {"beyond it", 128001, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Gates g;
        // Without chunk support the whole image goes in one backplane command, so its length must
        // fit 16 bits: 65535 passes and 65536 is refused.
        g.chunks = false;
        fw::Model& n = lay_out(g);
        enclosure(7, 0);
        ASSERT_EQ(init(), 1u);
        const std::vector<uint8_t> whole = image_of(c.size);
        // A separate writable copy is handed to the library, so a write into it would show as a
        // difference from whole.
        std::vector<uint8_t> caller = whole;
        EXPECT_EQ(OV_FlashStorageEnclosureBackplane(cda(), 0, caller.data(), c.size), c.sent ? 1u : 0u);
        EXPECT_EQ(journal().count_bmic(kBackplane), c.sent ? 1u : 0u);
        EXPECT_EQ(journal().count_bmic(kCollect), 0u);
        EXPECT_EQ(caller, whole) << "the answer never lands in the caller's image";
        if (c.sent) EXPECT_EQ(n.backplanes[0], whole);
    }
}

}  // namespace
