// The controller data area's lifecycle: size, initialization results and the
// family code, re-initialization, re-enumeration, un-initialization.
#include <cstring>
#include <tuple>
#include <vector>

#include "config_fixture.h"
#include "fixture.h"
#include "korvane.h"
#include "kv_test.h"
#include "sim.h"

namespace {

namespace fx = sim::fixture;
using Key = std::tuple<uint8_t, uint32_t, uint16_t>;

// Keeps just the BMIC commands of the journal, in the order they were sent, so comparing with an
// expected list checks content and order together. Other commands, such as the CISS reports, are
// dropped and need their own check.
std::vector<Key> bmic_keys(const sim::Journal& j) {
    std::vector<Key> keys;
    for (const auto& c : j.commands)
        if (c.is_bmic()) keys.emplace_back(c.bmic_command(), c.bmic_address(), c.bmic_index());
    return keys;
}

// Tests that call OV_UnInitializeCDA themselves clear the inherited initialized_ flag afterwards,
// so the fixture's record matches the area's real state.
class Cda : public kvtest::CdaTest {};

// A plain TEST without the fixture: the size has to be known before there is an area, because the
// caller allocates it.
TEST(CdaSize, FixedBeforeAnyInitialization) { EXPECT_EQ(OV_GetCDASize(), 964752u); }

TEST_F(Cda, NullArgumentsGiveFourAndTouchNothing) {
    EXPECT_EQ(OV_InitializeCDA(nullptr, controller_), 4u);
    EXPECT_EQ(OV_InitializeCDA(cda(), nullptr), 4u);
    // The area is expected to hold the 0xA5 fill from before the calls. ASSERT stops at the first
    // changed byte instead of reporting up to 964752 failures.
    for (uint32_t i = 0; i < OV_GetCDASize(); ++i) ASSERT_EQ(bytes()[i], 0xA5) << "byte " << i;
    EXPECT_TRUE(journal().commands.empty());
}

TEST_F(Cda, InitializationStampsTheAreaAndHoldsItsOwnDescriptorCopy) {
    ASSERT_EQ(init(), 1u);
    // The signature is compared byte by byte as it lies in memory; read as a little-endian 32-bit
    // value it is 0xBAAAF000.
    const uint8_t signature[] = {0x00, 0xF0, 0xAA, 0xBA};
    EXPECT_EQ(std::memcmp(bytes(), signature, 4), 0);

    SC_DEVICE_DESCRIPTOR* copy = OV_GetControllerDeviceDescriptor(cda());
    ASSERT_NE(copy, nullptr);
    // A different address with equal size and content shows a real copy, not a stored pointer to
    // the caller's descriptor.
    EXPECT_NE(copy, controller_);
    ASSERT_EQ(SC_GetDeviceDescriptorSize(copy), SC_GetDeviceDescriptorSize(controller_));
    EXPECT_EQ(std::memcmp(copy, controller_, SC_GetDeviceDescriptorSize(copy)), 0);
    EXPECT_TRUE(journal().commands.empty()) << "the getter sends nothing";

    // The caller's descriptor may go; the area keeps commanding through its copy.
    SC_DestroyDeviceDescriptorList(list_);
    // The list was just destroyed, so the pointer is cleared to keep later code from destroying it
    // a second time.
    list_ = nullptr;
    EXPECT_EQ(OV_RequestSenseSubsystemParametersBuffer(cda()), 1u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseSubsystemParameters), 1u);
}

TEST_F(Cda, InitializationReadsIdentifyParametersAndCacheStatusOnly) {
    // init(false) leaves the initialization's own commands in the journal. After plain init() the
    // journal is empty, which is why other tests count from zero.
    ASSERT_EQ(init(false), 1u);
    // Identify controller, controller parameters and cache status, in that order. The comparison
    // is exact, so an extra, missing or reordered BMIC command fails it.
    const std::vector<Key> expect = {Key{0x11, 0, 0}, Key{0x64, 0, 0}, Key{0xC1, 0, 0}};
    EXPECT_EQ(bmic_keys(journal()), expect);
}

// Three rules apply in order: a known vendor/device pair decides first, then feature page support,
// then the structure lengths. So 0x103C/0x028D gives 4 although it has pages, and a pair that is
// not known gives 8 with pages even at length 276, which alone would give 1.
TEST_F(Cda, FamilyCodeFromIdentityFeaturePagesAndLengths) {
    struct Case {
        const char* name;
        uint16_t vendor, device;
        bool pages;
        uint32_t fixed_length;
        uint32_t parameters_length;
        uint8_t family;
    };
    // The length rows sit on both sides of the steps: 289 gives 1 and 290 gives 2, 291 gives 2 and
    // 292 gives 3, 293 gives 4. Above 316 the parameters length decides: 317 gives 4 with 206 but
    // 5 with 207.
    const Case kCases[] = {
        {"0x103C/0x028D", 0x103C, 0x028D, true, 320, 360, 4},
        {"0x9005/0x0290", 0x9005, 0x0290, true, 320, 360, 5},
        {"0x9005/0x028D", 0x9005, 0x028D, true, 320, 360, 6},
        {"0x9005/0x028F", 0x9005, 0x028F, false, 280, 360, 7},
        {"0x9005/0x8260 petral", 0x9005, 0x8260, false, 276, 100, 9},
        {"0x103C other device with pages", 0x103C, 0x1234, true, 320, 360, 8},
        {"other pair with pages", 0x1000, 0x0001, true, 276, 360, 8},
        {"276", 0x103C, 0x1234, false, 276, 360, 1},
        {"289", 0x1000, 0x0001, false, 289, 360, 1},
        {"290", 0x1000, 0x0001, false, 290, 360, 2},
        {"291", 0x1000, 0x0001, false, 291, 360, 2},
        {"292", 0x1000, 0x0001, false, 292, 360, 3},
        {"293", 0x1000, 0x0001, false, 293, 360, 4},
        {"316", 0x1000, 0x0001, false, 316, 360, 4},
        {"317, parameters 206", 0x1000, 0x0001, false, 317, 206, 4},
        {"317, parameters 207", 0x1000, 0x0001, false, 317, 207, 5},
        {"400, parameters 360", 0x1000, 0x0001, false, 400, 360, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case sets identity, pages and both lengths, because the simulated controller keeps
        // what the previous case wrote.
        fx().pci_identity(c.vendor, c.device).feature_pages_supported(c.pages).fixed_structure_length(c.fixed_length);
        fx().controller_parameters().put_u32(fx::controller_parameters::kTotalStructureLength, c.parameters_length);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(family(), c.family);
        EXPECT_EQ(OV_UnInitializeCDA(cda()), 1u);
        // The area was un-initialized by hand in this round; the next round's init() starts a new
        // life cycle on it.
        initialized_ = false;
    }
}

TEST_F(Cda, IdentifyUnreadableTwiceGivesEighteen) {
    ctrl().set_bmic_error(fx::cmd::kIdentifyController, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(init(false), 18u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyController), 2u);
    // The total equals the identify count, so nothing else was sent: after the second failure the
    // controller parameters and cache status are not requested.
    EXPECT_EQ(journal().commands.size(), 2u);
    EXPECT_TRUE(kvtest::logged("Assertion 'OV_RequestIdentifyControllerBuffer(cda)' failed: Controller ID Failed\n"));
    EXPECT_TRUE(kvtest::logged("Failed id ctrl\n"));
    EXPECT_EQ(family(), 0);
    // The area still owns its descriptor copy until it is un-initialized.
    EXPECT_NE(OV_GetControllerDeviceDescriptor(cda()), nullptr);
    EXPECT_EQ(OV_UnInitializeCDA(cda()), 1u);
    // Un-initialization also works after a failed initialization, and is needed there, since the
    // descriptor copy was made before the identify failed.
    EXPECT_EQ(OV_GetControllerDeviceDescriptor(cda()), nullptr);
    initialized_ = false;
}

TEST_F(Cda, IdentifyFailingOnceIsRequestedAgain) {
    sim::Fault f{sim::FaultKind::kErrorReply};
    f.medium = sim::kPCIe;
    f.reply = sim::Reply::illegal_request();
    sim::model().inject(f);
    EXPECT_EQ(init(false), 1u);
    // The first request meets the injected error and the second succeeds. The failure is still
    // logged, although the initialization as a whole returns 1.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyController), 2u);
    EXPECT_TRUE(kvtest::logged("Controller ID Failed"));
    EXPECT_EQ(family(), 9);
}

// Result 34 means the controller answered but is not accepted, unlike 18, where identify itself
// could not be read. A fixed length of 275 is one below the smallest accepted length in the family
// table, 276.
TEST_F(Cda, UnsupportedControllerGivesThirtyFour) {
    struct Case {
        const char* name;
        uint32_t fixed_length;
        bool parameters_fail;
        size_t commands;
    };
    // The command counts show where initialization stops: a short identify structure ends it after
    // one command, unreadable parameters after two. Unlike identify, the parameters are not
    // requested again.
    const Case kCases[] = {
        {"identify fixed length 275", 275, false, 1},
        {"controller parameters unreadable", 320, true, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        fx().fixed_structure_length(c.fixed_length);
        if (c.parameters_fail)
            ctrl().set_bmic_error(fx::cmd::kSenseControllerParameters, 0, 0, sim::Reply::illegal_request());
        sim::model().clear_journal();
        // Without this, the same message logged by the previous case would satisfy the check below
        // even if this case logged nothing.
        kvtest::captured().clear();
        EXPECT_EQ(init(false), 34u);
        EXPECT_TRUE(kvtest::logged("Device not a supported controller\n"));
        EXPECT_EQ(journal().commands.size(), c.commands);
        EXPECT_EQ(family(), 0);
    }
}

TEST_F(Cda, ReinitializationDropsTheCacheAndKeepsTheDescriptor) {
    ASSERT_EQ(init(), 1u);
    SC_DEVICE_DESCRIPTOR* copy = OV_GetControllerDeviceDescriptor(cda());
    // These two requests fill the cache before the re-initialization. Their counts of 1 are the
    // baseline for the counts of 2 at the end.
    ASSERT_EQ(OV_RequestSurfaceStatusBuffer(cda()), 1u);
    ASSERT_EQ(OV_RequestFeaturePages(cda()), 1u);

    EXPECT_EQ(OV_ReInitializeCDA(cda()), 1u);
    EXPECT_EQ(OV_GetControllerDeviceDescriptor(cda()), copy);
    // One identify, not two, because init() left the journal empty; this one comes from the
    // re-initialization.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyController), 1u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseControllerParameters), 1u);
    EXPECT_EQ(OV_RequestSurfaceStatusBuffer(cda()), 1u);
    // A second command for the same buffer proves that the cached copy was dropped; a kept one
    // would have left the count at 1.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseSurfaceStatus), 2u);
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseFeaturePages), 2u);
}

// A failed first initialization reads as family 0, but here an earlier success had set 9. Neither
// failure path, 34 for the short structure nor 18 for the unreadable identify, overwrites it.
TEST_F(Cda, FailedReinitializationKeepsTheFamilyCode) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(family(), 9);
    fx().fixed_structure_length(275);
    EXPECT_EQ(OV_ReInitializeCDA(cda()), 34u);
    EXPECT_EQ(family(), 9);
    ctrl().set_bmic_error(fx::cmd::kIdentifyController, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_ReInitializeCDA(cda()), 18u);
    EXPECT_EQ(family(), 9);
}

TEST_F(Cda, ReenumerationReadsEveryBufferOnceInOrder) {
    sim::config::without_server_devices(ctrl());  // the controller's own buffers only
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ReenumerateCDA(cda()), 1u);
    // Address and index belong to the key because some commands repeat with other arguments: 0xC1
    // reads the cache status at address 0 and the RAM information at 0x30000, and 0xEE is sent
    // with 1 and then 3.
    const std::vector<Key> expect = {
        {0x11, 0, 0},           // initialization core
        {0x64, 0, 0},           //
        {0xC1, 0, 0},           //
        {0x66, 0, 0},           // array configuration: the controller mode (connectors)
        {0x61, 0xFFFF0000, 0},  // feature pages
        {0xC1, 0x30000, 1},     // LU cache RAM information
        {0xEE, 1, 0},           // power mode
        {0xEE, 3, 0},           // default power mode
        {0x70, 0, 0},           // surface status
        {0xE5, 0, 0},           // erase status
        {0x72, 0, 0},           // MNP status
        {0x59, 0, 0},           // expansion ability
        {0x82, 1, 0x100},       // manufacturing data, OEM identifier 1
        {0xD4, 3, 0},           // online firmware activation status
    };
    EXPECT_EQ(bmic_keys(journal()), expect);

    // Everything is cached now.
    const size_t sent = journal().commands.size();
    OV_RequestIdentifyControllerBuffer(cda());
    OV_RequestFeaturePages(cda());
    OV_RequestGetPowerModeBuffer(cda());
    OV_RequestEraseStatusBuffer(cda());
    OV_RequestManufacturingData(cda());
    EXPECT_EQ(journal().commands.size(), sent);
}

// With logical drives configured: after the controller-level reads, each
// logical drive's buffers in their order, then the physical-drive and the
// logical-drive descriptors (CISS physical report 0xC3, logical report 0xC2).
TEST_F(Cda, ReenumerationEndsWithTheDrivesThenTheirDescriptors) {
    sim::config::lay_out_configuration(ctrl());
    sim::config::lay_out_arrays(ctrl());
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);

    // Opcode, then BMIC command, address and drive index (0 for non-BMIC).
    using Step = std::tuple<uint8_t, uint8_t, uint32_t, uint16_t>;
    std::vector<Step> tail;
    bool drives = false;
    for (const auto& c : journal().commands) {
        // The flag stays set once the first identify-logical-drive command is seen, so the
        // controller-level reads are skipped and everything after them is kept, CISS reports
        // included.
        drives = drives || (c.is_bmic() && c.bmic_command() == fx::cmd::kIdentifyLogicalDrive);
        if (!drives) continue;
        if (c.is_bmic())
            tail.emplace_back(c.opcode(), c.bmic_command(), c.bmic_address(), c.bmic_index());
        else
            tail.emplace_back(c.opcode(), 0, 0, 0);
    }
    // The configuration and status of each logical drive were cached by the
    // array configuration; the LU cache sense buffer sends nothing here, and the
    // logical-drive descriptors take the logical report the remote volumes read.
    std::vector<Step> expect;
    // Three steps for each of three drives plus the closing physical report make ten steps. The
    // drives come in this order, one drive's buffers complete before the next begins.
    for (uint16_t ld :
         {sim::config::arrays::kSharedLD, sim::config::arrays::kFirstLD, sim::config::arrays::kSingleLD}) {
        expect.emplace_back(0x26, 0x10, 0, ld);
        expect.emplace_back(0x26, 0x55, 0, ld);
        // The drive number goes into the low bits of the address and the index is 1, so drive 2
        // would give 0x10002. The two commands before it carry the drive in the index instead.
        expect.emplace_back(0x26, 0xC1, 0x10000u | ld, 1);
    }
    expect.emplace_back(0xC3, 0, 0, 0);
    EXPECT_EQ(tail, expect);
}

TEST_F(Cda, ReenumerationOfAnUnsupportedControllerStopsAfterTheCore) {
    ASSERT_EQ(init(), 1u);
    fx().fixed_structure_length(275);
    EXPECT_EQ(OV_ReenumerateCDA(cda()), 34u);
    // The area was initialized successfully before, yet the shortened structure ends the run at
    // its first read: no parameters, no cache status and none of the later buffers.
    const std::vector<Key> expect = {{0x11, 0, 0}};
    EXPECT_EQ(bmic_keys(journal()), expect);
}

TEST_F(Cda, UnInitializationTwiceIsHarmless) {
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_UnInitializeCDA(cda()), 1u);
    EXPECT_EQ(OV_GetControllerDeviceDescriptor(cda()), nullptr);
    // The first call left the descriptor pointer null, and the second must still report success
    // instead of freeing the copy again.
    EXPECT_EQ(OV_UnInitializeCDA(cda()), 1u);
    EXPECT_EQ(OV_GetControllerDeviceDescriptor(cda()), nullptr);
    // Signature and family code stay.
    EXPECT_EQ(bytes()[3], 0xBA);
    EXPECT_EQ(family(), 9);
    initialized_ = false;
}

TEST_F(Cda, InvalidatingAPhysicalDriveRecordChecksTheNumber) {
    ASSERT_EQ(init(), 1u);
    // 383 is the last accepted number and 384 the first refused one. The accepted call comes
    // first, since the check for no message would fail once the refusal has been logged.
    EXPECT_EQ(_OV_InvalidatePDRecordIDPDBuffer(cda(), 383), 1u);
    EXPECT_FALSE(kvtest::logged("out of range"));
    EXPECT_EQ(_OV_InvalidatePDRecordIDPDBuffer(cda(), 384), 0u);
    EXPECT_TRUE(kvtest::logged("Error: PD number out of range\n"));
    EXPECT_TRUE(journal().commands.empty());
}

TEST_F(Cda, FreeRoutinesTakeNull) {
    _OV_FreeCDABuffers(nullptr);
    _OV_FreeStorageEnclosureUBMInfo(nullptr);
    // A UBM block as the enclosure loader builds it: count, then 16 entry pointers.
    struct Block {
        uint8_t count;
        void* entries[16];
    };
    auto* block = static_cast<Block*>(_OV_malloc(sizeof(Block), __FILE__, __LINE__));
    // Unused slots must be null, because the free routine has to tell them from real entries.
    std::memset(block, 0, sizeof *block);
    block->count = 2;
    block->entries[0] = _OV_malloc(84, __FILE__, __LINE__);
    // The second entry sits in slot 5 although count is 2. A routine that walked just the first
    // count slots would miss it and leak 84 bytes.
    block->entries[5] = _OV_malloc(84, __FILE__, __LINE__);
    _OV_FreeStorageEnclosureUBMInfo(block);  // LeakSanitizer reports anything left behind
}

// The result is the battery-backed share of the cache in whole percent, rounded down: (4096 -
// 1024) * 100 / 4096 is 75, and (3 - 1) * 100 / 3 is 66. The value 255 stands for no usable
// answer: no board, no memory, or more unbacked than total memory.
TEST_F(Cda, MaximumWriteCachePercent) {
    struct Case {
        const char* name;
        uint8_t board;
        uint16_t total, nbb;
        uint32_t mode;
        uint32_t expect;
        bool asserts;
    };
    const Case kCases[] = {
        {"no board", 0, 4096, 0, 0, 255, false},
        {"no memory", 1, 0, 0, 0, 255, false},
        {"all battery backed", 1, 4096, 0, 0, 100, false},
        {"a quarter without battery", 1, 4096, 1024, 0, 75, false},
        {"truncated", 1, 3, 1, 0, 66, false},
        {"total below unbacked", 1, 1000, 1001, 0, 255, true},
        {"mode 1 without an editable configuration", 1, 4096, 1024, 1, 75, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The status has to be patched before init(), which reads and caches it; a later change
        // would not reach the calculation.
        fx().cache_config_status()
            .put_u8(fx::cache_config_status::kBoardPresent, c.board)
            .put_u16(fx::cache_config_status::kTotalMemorySize, c.total)
            .put_u16(fx::cache_config_status::kNonBatteryBackedMemorySize, c.nbb);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), c.mode), c.expect);
        EXPECT_TRUE(journal().commands.empty()) << "the status was cached by the initialization";
        EXPECT_EQ(kvtest::logged("Assertion 'total_cache_size >= non_battery_cache_size' failed: Total cache size "
                                 "(1000) is smaller than non-battery backed cache size (1001)\n"),
                  c.asserts);
        // Ends this round's life cycle so that the next init() reads the status anew.
        uninit();
    }
}

}  // namespace
