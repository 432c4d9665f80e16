// Controller settings as the controller reports them: flag settings behind
// their gates, priorities and rates, the cache split and its rounding, write
// cache policies per drive type and class, backup power counts and the
// power-mode predicates.
#include <functional>
#include <map>
#include <vector>

#include "cap_fixture.h"
#include "korvane.h"

namespace {

using namespace captest;

// CONTROLLER_PARAMETERS offsets.
namespace prm {
// Byte 5 packs several settings together: bit 2 clear means IRP on, bit 3 clear means DPO on, and
// bit 4 set means inconsistency events on. The queue depth is written as 16 bits, the elevator
// state as a single byte.
constexpr size_t kConfigurationFlags = 5, kQueueDepth = 6, kElevatorState = 10, kRebuildPriority = 14;
// The drive configuration flags serve two getters: bit 7 selects predictive spare activation and
// bit 0 is the controller-wide drive write cache setting. The NVRAM flags are a 32-bit word of
// which bit 14 is used here.
constexpr size_t kExpandPriority = 15, kDriveConfigurationFlags = 125, kMoreNVRAMFlags = 200;
// The latency is 16 bits wide and the bypass limit 32. The policy offset is where a run of bytes
// starts, one per drive type, so type 4 sits at 284.
constexpr size_t kElevatorLatency = 204, kOSBootableDrives = 223, kBypassLimit = 224, kDriveWriteCachePolicy = 280;
}  // namespace prm
// CACHE_CONFIG_STATUS offsets.
namespace cch {
// In the configuration flags, bit 1 set turns the no-battery write cache off and bit 2 set turns
// waiting for cache room on. The sizes are 16-bit fields; the fixed length and the status are
// 32-bit.
constexpr size_t kReadSize = 4, kWriteSize = 6, kConfigurationFlags = 15, kFixedLength = 24, kStatus = 32;
constexpr size_t kTotal = 38, kBatteryCount = 40, kFailed = 208, kBoard = 210, kShift = 217, kNonBattery = 218;
constexpr size_t kDefaultRead = 226, kInstalled = 228, kSupportFlags = 230, kBackupType = 256;
constexpr size_t kPreviousRead = 269, kPreviousWrite = 271;
}  // namespace cch

// Feature page bits of the gates these settings consult.
struct Gate {
    // page and sub select the feature page, byte is an offset in it and bit a position from 0 to 7
    // in that byte. controller() builds its mask as 1u << bit.
    uint8_t page, sub, byte, bit;
};
// One bit governs three settings: queue depth, DPO and IRP all answer 255 while it is closed.
constexpr Gate kQueueDepthGate{0xC, 0x1, 1, 0};
constexpr Gate kInconsistencyGate{0xC, 0x1, 0, 4};
constexpr Gate kNBWCGate{0x3, 0x1, 0, 0};
constexpr Gate kFLSGate{0x8, 0x1, 0, 0};
// A closed gate here does not make the spare activation mode unknown: the getter then answers 0,
// as for activation on failure, even when the stored bit asks for predictive.
constexpr Gate kPredictiveSpareGate{0x2, 0x1, 2, 2};
constexpr Gate kNotifyGate{0xE, 0x5, 0, 1};
// This gate changes how a rebuild priority is graded, not whether it is known: a raw value of 76
// reads as 2 with it and as 1 without it.
constexpr Gate kRapidRebuildGate{0x4, 0x1, 0, 5};
constexpr Gate kSurvivalGate{0x9, 0x1, 1, 0};
constexpr Gate kPreviousRatioGate{0x1, 0x3, 0, 0};
// Open, each drive type has its own policy byte in CONTROLLER_PARAMETERS; closed, one
// controller-wide flag bit answers for the drive types.
constexpr Gate kPerTypeWriteCacheGate{0x6, 0x1, 1, 3};
// Lies on the same page as the per-type gate but in the next byte, so a test that opens both needs
// them merged into one page.
constexpr Gate kUnchangedPolicyGate{0x6, 0x1, 2, 1};
constexpr Gate kNVMeRAIDGate{0xD, 0x1, 0, 1};

// Each test follows the same order: controller() builds a fresh setup, the test writes raw bytes
// into the simulated buffers, init() brings up the library, and the getters are then asked through
// cda(). Bytes written after init() may go unnoticed, since at least the read cache percent is
// kept once computed.
class Settings : public CapTest {
protected:
    // The default controller with the small RAID configuration and the gates
    // given open (every other page as the default has it).
    void controller(std::initializer_list<Gate> gates, bool logical_drives = true) {
        // The explicit vector picks the other overload. Handing the list on as it is would call
        // this function again without end.
        controller(std::vector<Gate>(gates), logical_drives);
    }
    // Gates can only add bits to the default pages, never clear them. A test that needs a default
    // feature absent has to build its own page set, as the end of PowerModePredicates does.
    void controller(const std::vector<Gate>& gates, bool logical_drives = true) {
        restart();
        sim::config::lay_out_arrays(ctrl());
        // The arrays stay laid out; only the supported maximum drops to 0. That alone makes the
        // settings that depend on logical drives answer their unknown value.
        if (!logical_drives) identify().put_u16(id::kMaximumLogicalDevicesSupported, 0);
        // Keyed by page and subpage, each list holds offset and value pairs. Collecting everything
        // first lets several gates share a page, which is then emitted once.
        std::map<std::pair<uint8_t, uint8_t>, std::vector<std::pair<size_t, uint8_t>>> bytes;
        // The default pages, which the gates add to.
        bytes[{0x1, 0x2}] = {{0, 0x20}, {2, 2}, {19, 0x07}};
        bytes[{0x2, 0x1}] = {{4, 0x1B}};
        bytes[{0x4, 0x1}] = {{0, 0x01}, {2, 0x01}};
        bytes[{0x9, 0x1}] = {{0, 0x07}, {2, 0x08}};
        for (const Gate& g : gates) {
            // Indexing creates an empty list for a page that has no default, so a gate can also
            // introduce a new page.
            auto& list = bytes[{g.page, g.sub}];
            bool found = false;
            // The bit is ORed into an existing byte so that the default bits survive. The rapid
            // rebuild gate, bit 5 of byte 0 on page 4/1, turns the default 0x01 into 0x21; a plain
            // store would leave 0x20.
            for (auto& [at, value] : list)
                if (at == g.byte) value = static_cast<uint8_t>(value | (1u << g.bit)), found = true;
            // Reached when the page has no entry for that byte yet. The survival gate, for
            // example, adds byte 1 with value 0x01 between the default bytes 0 and 2 of page 9/1.
            if (!found) list.push_back({g.byte, static_cast<uint8_t>(1u << g.bit)});
        }
        fx::FeaturePages p;
        for (const auto& [code, list] : bytes) {
            // The largest offset in use is 19, on page 1/2, which just fits. An entry at offset 20
            // or beyond would write past the end of data, so raise the size before adding one.
            size_t size = 20;
            sim::Bytes data(size, 0);
            for (const auto& [at, value] : list) data[at] = value;
            p.page(code.first, code.second, data);
        }
        pages(p);
    }
    sim::Buffer& params() { return fx().controller_parameters(); }
    sim::Buffer& cache() { return fx().cache_config_status(); }
};

// Every row opens its gates, stores one byte and asks one getter, with 255 standing for unknown.
// The rows also pin down which conditions matter: inconsistency events are reported without
// logical drives, while DPO, NBWC, elevator sort and spare activation are not.
TEST_F(Settings, FlagSettingsBehindTheirGates) {
    struct Case {
        const char* name;
        uint32_t (*get)(PCDA);
        std::initializer_list<Gate> gates;
        bool logical_drives;
        bool in_cache;  // else CONTROLLER_PARAMETERS
        // Counts from the start of whichever buffer in_cache selects, so the two fields have to be
        // changed together.
        size_t offset;
        uint8_t byte;
        uint32_t expected;
    };
    // Several flags are stored inverted: DPO, IRP and NBWC are on when their bit is clear. IRP is
    // tested with 0x08 for on and 0x04 for off, which shows that it follows bit 2 and ignores the
    // DPO bit. Likewise 0xEF sets every bit except the inconsistency one and must still read as
    // off.
    const Case kCases[] = {
        {"DPO on", OV_GetControllerDPO, {kQueueDepthGate}, true, false, prm::kConfigurationFlags, 0x00, 1},
        {"DPO off", OV_GetControllerDPO, {kQueueDepthGate}, true, false, prm::kConfigurationFlags, 0x08, 0},
        {"DPO unsupported", OV_GetControllerDPO, {}, true, false, prm::kConfigurationFlags, 0x00, 255},
        {"DPO without logical drives",
         OV_GetControllerDPO,
         {kQueueDepthGate},
         false,
         false,
         prm::kConfigurationFlags,
         0x00,
         255},
        {"IRP on", OV_GetControllerIRP, {kQueueDepthGate}, true, false, prm::kConfigurationFlags, 0x08, 1},
        {"IRP off", OV_GetControllerIRP, {kQueueDepthGate}, true, false, prm::kConfigurationFlags, 0x04, 0},
        {"IRP unsupported", OV_GetControllerIRP, {}, true, false, prm::kConfigurationFlags, 0x00, 255},
        {"inconsistency events on",
         OV_GetControllerInconsistencyEventNotification,
         {kInconsistencyGate},
         false,
         false,
         prm::kConfigurationFlags,
         0x10,
         1},
        {"inconsistency events off",
         OV_GetControllerInconsistencyEventNotification,
         {kInconsistencyGate},
         true,
         false,
         prm::kConfigurationFlags,
         0xEF,
         0},
        {"inconsistency events unsupported",
         OV_GetControllerInconsistencyEventNotification,
         {},
         true,
         false,
         prm::kConfigurationFlags,
         0x10,
         255},
        {"elevator sort on", OV_GetControllerElevatorSort, {}, true, false, prm::kElevatorState, 0x80, 1},
        {"elevator sort off", OV_GetControllerElevatorSort, {}, true, false, prm::kElevatorState, 0x00, 0},
        {"elevator sort without logical drives",
         OV_GetControllerElevatorSort,
         {},
         false,
         false,
         prm::kElevatorState,
         0x01,
         255},
        {"NBWC on", OV_GetControllerNBWC, {kNBWCGate}, true, true, cch::kConfigurationFlags, 0x00, 1},
        {"NBWC off", OV_GetControllerNBWC, {kNBWCGate}, true, true, cch::kConfigurationFlags, 0x02, 0},
        {"NBWC unsupported", OV_GetControllerNBWC, {}, true, true, cch::kConfigurationFlags, 0x00, 255},
        {"NBWC without logical drives",
         OV_GetControllerNBWC,
         {kNBWCGate},
         false,
         true,
         cch::kConfigurationFlags,
         0x00,
         255},
        {"spare activation predictive",
         OV_GetControllerSAM,
         {kPredictiveSpareGate},
         true,
         false,
         prm::kDriveConfigurationFlags,
         0x80,
         1},
        {"spare activation on failure",
         OV_GetControllerSAM,
         {kPredictiveSpareGate},
         true,
         false,
         prm::kDriveConfigurationFlags,
         0x7F,
         0},
        {"predictive spare rebuild unsupported",
         OV_GetControllerSAM,
         {},
         true,
         false,
         prm::kDriveConfigurationFlags,
         0x80,
         0},
        {"spare activation without logical drives",
         OV_GetControllerSAM,
         {kPredictiveSpareGate},
         false,
         false,
         prm::kDriveConfigurationFlags,
         0x80,
         255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The controller is rebuilt for each row, so neither a gate nor a stored byte carries over
        // from the row before.
        controller(c.gates, c.logical_drives);
        (c.in_cache ? cache() : params()).put_u8(c.offset, c.byte);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(c.get(cda()), c.expected);
    }
}

// Bit 2 matters in two bytes: in the support flags it says whether the setting exists, in the
// configuration flags whether it is on. A set configuration bit without support gives 255, not 1.
TEST_F(Settings, WaitForCacheRoomNeedsTheCacheSupportFlag) {
    const struct {
        uint8_t support, flags;
        uint32_t expected;
    } kCases[] = {{0x04, 0x04, 1}, {0x04, 0x00, 0}, {0x00, 0x04, 255}};
    for (const auto& c : kCases) {
        // Logical drives are left out on purpose: unlike NBWC, which is read from the same flags
        // byte, this setting must be known without them.
        controller({}, false);
        cache().put_u8(cch::kSupportFlags, c.support).put_u8(cch::kConfigurationFlags, c.flags);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerWaitForCacheRoom(cda()), c.expected);
    }
}

// The gates are open and logical drives are supported, so the fallbacks come from the failing
// reads and not from a closed gate. The unknown value depends on the getter: 255 for most codes
// and percents, 65535 for the scan priority and the analysis delay, 0 for sizes and counts.
TEST_F(Settings, UnreadableBuffersGiveTheUnknownValues) {
    controller({kQueueDepthGate, kNBWCGate, kFLSGate, kNotifyGate, kSurvivalGate});
    ctrl().set_bmic_error(fx::cmd::kSenseControllerParameters, 0, 0, sim::Reply::illegal_request());
    ctrl().set_bmic_error(fx::cmd::kSenseCacheConfiguration, 0, 0, sim::Reply::illegal_request());
    ctrl().set_bmic_error(fx::cmd::kSenseSurfaceStatus, 0, 0, sim::Reply::illegal_request());
    ctrl().set_bmic_error(fx::cmd::kSenseMNPStatus, 0, 0, sim::Reply::illegal_request());
    // The power mode buffer is requested at its own address, so the error has to be registered for
    // that address and not for 0 like the others.
    ctrl().set_bmic_error(fx::cmd::kPowerMode, fx::kPowerModeAddress, 0, sim::Reply::illegal_request());
    // The result is left unasserted here, unlike in the other tests; what counts is how the
    // getters answer after the failed reads.
    init();
    EXPECT_EQ(OV_GetControllerDPO(cda()), 255u);
    EXPECT_EQ(OV_GetControllerNBWC(cda()), 255u);
    EXPECT_EQ(OV_GetControllerQueueDepth(cda()), 255u);
    EXPECT_EQ(OV_GetControllerFLS(cda()), 255u);
    EXPECT_EQ(OV_GetControllerRebuildPriority(cda()), 255u);
    EXPECT_EQ(OV_GetControllerRebuildRatePercent(cda()), 255u);
    EXPECT_EQ(OV_GetControllerExpandPriority(cda()), 255u);
    EXPECT_EQ(OV_GetControllerTransformationRatePercent(cda()), 255u);
    EXPECT_EQ(OV_GetControllerSSAPriority(cda()), 65535u);
    // The unknown priority 65535 yields 1 because logical drives are present.
    // SurfaceScanRateFromPriority shows the same priority giving 255 when the second argument is
    // 0.
    EXPECT_EQ(OV_GetControllerSSARatePercent(cda()), 1u) << "unknown priority with logical drives";
    EXPECT_EQ(OV_GetControllerPSSCount(cda()), 0u);
    EXPECT_EQ(OV_GetControllerMNPDelay(cda()), 65535u);
    EXPECT_EQ(OV_GetControllerSurvivalPowerMode(cda()), 255u);
    // Here 0 means the limit could not be read. A limit stored as 0 is reported as 65, so the two
    // cases stay distinct.
    EXPECT_EQ(OV_GetControllerWCBT(cda()), 0u);
    EXPECT_EQ(OV_GetControllerReadCachePercent(cda()), 255u);
    EXPECT_EQ(OV_GetControllerTotalCacheSize(cda()), 0u);
    EXPECT_EQ(OV_GetControllerBatteryBackedCacheSize(cda()), 0u);
    EXPECT_EQ(OV_GetControllerBackupPowerSourceType(cda()), 255u);
    // Readable counts carry 1 in the top byte, so a bare 0 cannot be confused with a controller
    // that has no backup power source.
    EXPECT_EQ(OV_GetControllerBackupPowerSourceCounts(cda()), 0u);
    // The four answers differ: 0 for unreadable, 1 for unsupported, 2 for chosen broadcasts and 3
    // for any broadcast.
    EXPECT_EQ(OV_GetControllerNotifyOnAnyBroadcast(cda()), 0u);
    EXPECT_EQ(OV_GetControllerOSBootableDriveCount(cda()), 0u);
    // Each byte is 0x65, that is 101, one above the highest valid percent. It marks both the upper
    // and the lower limit as unknown.
    EXPECT_EQ(OV_GetControllerNonBatteryBackedReadCachePercentLimits(cda()), 0x6565u);
}

// The rows sit on both sides of each step: 64/65 and 75/76 matter only with rapid rebuild, 117/118
// in both modes. The rate is raw * 100 / 118, truncated and capped at 100: 59 gives 50, 117 gives
// 99, and 118 and above give 100. A raw value of 1 already has priority 1 without rapid rebuild,
// yet its rate truncates to 0.
TEST_F(Settings, RebuildAndExpandPriorities) {
    const struct {
        uint8_t raw;
        uint32_t rapid, plain, expand, rate;
    } kCases[] = {
        {0, 0, 0, 0, 0},     {1, 0, 1, 1, 0},     {59, 0, 1, 1, 50},   {64, 0, 1, 1, 54},  {65, 1, 1, 1, 55},
        {70, 1, 1, 1, 59},   {75, 1, 1, 1, 63},   {76, 2, 1, 1, 64},   {100, 2, 1, 1, 84}, {117, 2, 1, 1, 99},
        {118, 3, 3, 2, 100}, {200, 3, 3, 2, 100}, {255, 3, 3, 2, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.raw));
        for (const bool rapid : {true, false}) {
            // A braced gate list cannot be an operand of the conditional operator, hence two
            // separate calls.
            if (rapid)
                controller({kRapidRebuildGate});
            else
                controller({});
            // Both fields take the same raw value so that one row can compare the two scales. At
            // 118 the rebuild priority is 3 while the expand priority is 2.
            params().put_u8(prm::kRebuildPriority, c.raw).put_u8(prm::kExpandPriority, c.raw);
            ASSERT_EQ(init(), 1u);
            EXPECT_EQ(OV_GetControllerRebuildPriority(cda()), rapid ? c.rapid : c.plain) << rapid;
            EXPECT_EQ(OV_GetControllerRebuildRatePercent(cda()), c.rate);
            EXPECT_EQ(OV_GetControllerExpandPriority(cda()), c.expand);
            EXPECT_EQ(OV_GetControllerTransformationRatePercent(cda()), c.rate);
        }
    }
    // The gate stays open, so the 255 answers can only come from the missing logical drives.
    controller({kRapidRebuildGate}, false);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerRebuildPriority(cda()), 255u) << "no logical drive";
    EXPECT_EQ(OV_GetControllerExpandPriority(cda()), 255u);
    EXPECT_EQ(OV_GetControllerRebuildRatePercent(cda()), 255u);
}

// Lower nonzero priorities mean faster scans: 1 gives 100 percent, 150 gives 50, and 299 and 300
// both stay at 1 instead of reaching 0. Priority 0 is the exception and gives 0.
TEST_F(Settings, SurfaceScanRateFromPriority) {
    const struct {
        // counts only matters for the unknown priority 65535, where 0 gives 255 and a nonzero
        // value such as 0x1000 gives 1. Priority 301 with counts 0 still gives 1.
        uint32_t priority, counts, rate;
    } kCases[] = {
        {65535, 1, 1}, {65535, 0x1000, 1}, {65535, 0, 255}, {301, 0, 1}, {65534, 1, 1}, {0, 1, 0},
        {1, 1, 100},   {2, 1, 99},         {150, 1, 50},    {299, 1, 1}, {300, 1, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.priority);
        EXPECT_EQ(_OV_GetControllerSSARatePercentFromPriority(c.priority, c.counts), c.rate);
    }
    controller({});
    // Offset 100 holds the priority, 1446 the maximum parallel scan count and 1447 the current
    // one. The getter must return the current 3, not the maximum 4.
    fx().surface_status().put_u16(100, 2).put_u8(1446, 4).put_u8(1447, 3);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerSSAPriority(cda()), 2u);
    EXPECT_EQ(OV_GetControllerSSARatePercent(cda()), 99u);
    EXPECT_EQ(OV_GetControllerPSSCount(cda()), 3u);
    controller({});
    fx().surface_status().put_u16(100, 2).put_u8(1446, 4).put_u8(1447, 5);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerPSSCount(cda()), 0u) << "current above the maximum";
    // The stored priority 2 is valid, but without logical drives it is reported as unknown, and
    // the rate follows with 255 instead of the 1 given when they exist.
    controller({}, false);
    fx().surface_status().put_u16(100, 2);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerSSAPriority(cda()), 65535u);
    EXPECT_EQ(OV_GetControllerSSARatePercent(cda()), 255u);
}

// The percent is read * 100 / total, truncated, then rounded up to a multiple of 5: 1 of 3 is 33
// and becomes 35. It is known only if read and write add up to a nonzero total. With the
// no-battery write cache on, a minimum may raise it: 8 of 20 unbacked gives 100 - 12 * 100 / 20 =
// 40, above the plain 35.
TEST_F(Settings, ReadCachePercent) {
    struct Case {
        const char* name;
        uint16_t read, write, total;
        // A left shift applied to all three sizes, so it leaves the ratio alone. The limits
        // matter: 0x8000 shifted by 16 is 0x80000000, whose product with 100 needs more than 32
        // bits, and a shift of 32 has to count as size 0.
        uint8_t shift;
        bool nbwc;             // no-battery write cache supported and on
        uint16_t non_battery;  // with a board present: the least read share is 100 - (total - nbb) * 100 / total
        bool board;
        uint32_t expected;
    };
    // When the minimum cannot be computed, because there is no board or the unbacked part exceeds
    // the total, the plain percent stands instead of turning into 255. The 0x8000 of 0xFFFF row is
    // slightly over 50 percent and must not round up to 55, which fixes the order: truncate first,
    // then round.
    const Case kCases[] = {
        {"3 of 10", 3, 7, 10, 0, false, 0, true, 30},
        {"1 of 3 rounds up to 35", 1, 2, 3, 0, false, 0, true, 35},
        {"sizes shifted alike", 1, 2, 3, 4, false, 0, true, 35},
        {"no-battery minimum unknown: unbacked part above the total", 1, 2, 3, 0, true, 4, true, 35},
        {"minimum 40 raises a 7 of 20 split", 7, 13, 20, 0, true, 8, true, 40},
        {"minimum unknown without a board", 7, 13, 20, 0, true, 8, false, 35},
        {"read and write differ from the total", 3, 6, 10, 0, false, 0, true, 255},
        {"total 0", 0, 0, 0, 0, false, 0, true, 255},
        {"shift of 32 makes every size 0", 3, 7, 10, 32, false, 0, true, 255},
        {"shifted sizes times 100 do not wrap", 0x8000, 0x7FFF, 0xFFFF, 16, false, 0, true, 50},
        {"all read", 10, 0, 10, 0, false, 0, true, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.nbwc)
            controller({kNBWCGate});
        else
            controller({});
        // The no-battery write cache takes both an open gate and a clear bit 1 in the
        // configuration flags. Storing 0x02 in the other rows turns it off there as well.
        cache()
            .put_u16(cch::kReadSize, c.read)
            .put_u16(cch::kWriteSize, c.write)
            .put_u16(cch::kTotal, c.total)
            .put_u8(cch::kShift, c.shift)
            .put_u8(cch::kConfigurationFlags, c.nbwc ? 0 : 0x02)
            .put_u16(cch::kNonBattery, c.non_battery)
            .put_u8(cch::kBoard, c.board ? 1 : 0);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerReadCachePercent(cda()), c.expected);
        // The answer is kept after the first call, so the second one takes another path and must
        // agree, for the raised 40 and the unknown 255 too.
        EXPECT_EQ(OV_GetControllerReadCachePercent(cda()), c.expected) << "second call";
    }
    // The split of 3 and 7 out of 10 would give 30, so only the missing logical drives explain the
    // 255.
    controller({}, false);
    cache().put_u16(cch::kReadSize, 3).put_u16(cch::kWriteSize, 7).put_u16(cch::kTotal, 10);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerReadCachePercent(cda()), 255u) << "no logical drive";
}

TEST_F(Settings, ReadCachePercentIsKeptUntilTheAreaIsReinitialized) {
    controller({});
    cache().put_u16(cch::kReadSize, 3).put_u16(cch::kWriteSize, 7).put_u16(cch::kTotal, 10);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerReadCachePercent(cda()), 30u);
    // The new sizes still add up to the total of 10. A fresh computation would give 50, so a
    // repeated 30 proves that the kept value was used.
    cache().put_u16(cch::kReadSize, 5).put_u16(cch::kWriteSize, 5);
    EXPECT_EQ(OV_GetControllerReadCachePercent(cda()), 30u);
    // Reinitializing the area drops the kept percent, and the next call works from the changed
    // buffer.
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    EXPECT_EQ(OV_GetControllerReadCachePercent(cda()), 50u);
}

// Bit 31 of the status says that a previous split exists. Without it the getter falls back to the
// current 3 of 10 and ignores the stored 9 and 1, which would give 90. With it the previous sizes
// must add up to the same total, so 6 and 5 against 10 give 255.
TEST_F(Settings, PreviousReadCachePercent) {
    struct Case {
        const char* name;
        bool supported;
        uint32_t status;
        uint16_t previous_read, previous_write;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"no previous ratio: the current", true, 0, 9, 1, 30},
        {"previous 6 of 10", true, 1u << 31, 6, 4, 60},
        {"previous sizes not the total", true, 1u << 31, 6, 5, 255},
        {"previous sizes 0", true, 1u << 31, 0, 0, 255},
        {"unsupported", false, 1u << 31, 6, 4, 255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.supported)
            controller({kPreviousRatioGate});
        else
            controller({});
        // Bit 0 of the status is set in every row, which leaves bit 31 as the only status bit that
        // changes the outcome.
        cache()
            .put_u16(cch::kReadSize, 3)
            .put_u16(cch::kWriteSize, 7)
            .put_u16(cch::kTotal, 10)
            .put_u8(cch::kConfigurationFlags, 0x02)
            .put_u32(cch::kStatus, c.status | 1)
            .put_u16(cch::kPreviousRead, c.previous_read)
            .put_u16(cch::kPreviousWrite, c.previous_write);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerPreviousReadCachePercent(cda()), c.expected);
    }
}

// The limits hold the highest percent, 0x64, in the high byte and the lowest in the low byte. For
// 1 of 3 unbacked the lowest is 100 - 2 * 100 / 3 = 34, rounded up to 35, or 0x23. With an
// unbacked part the default equals that lowest percent; with everything backed it is the factory
// percent rounded up to a multiple of 5.
TEST_F(Settings, DefaultReadCachePercentAndNoBatteryLimits) {
    struct Case {
        const char* name;
        uint8_t board;
        uint16_t total, non_battery;
        uint8_t factory;
        uint32_t default_percent, limits;
    };
    const Case kCases[] = {
        {"every part backed: factory percent", 1, 10, 0, 33, 35, 0x6400},
        {"factory percent a multiple of 5", 1, 10, 0, 40, 40, 0x6400},
        {"4 of 10 unbacked", 1, 10, 4, 33, 40, 0x6428},
        {"1 of 3 unbacked", 1, 3, 1, 33, 35, 0x6423},
        {"nothing backed", 1, 10, 10, 33, 100, 0x6464},
        {"no board", 0, 10, 4, 33, 255, 0x6565},
        {"no cache", 1, 0, 0, 33, 255, 0x6565},
        {"unbacked part larger than the total", 1, 3, 4, 33, 255, 0x6565},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        controller({}, false);
        cache()
            .put_u8(cch::kBoard, c.board)
            .put_u16(cch::kTotal, c.total)
            .put_u16(cch::kNonBattery, c.non_battery)
            .put_u8(cch::kDefaultRead, c.factory);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(_OV_GetControllerDefaultReadCachePercent(cda()), c.default_percent);
        EXPECT_EQ(OV_GetControllerNonBatteryBackedReadCachePercentLimits(cda()), c.limits);
    }
    // The controller of the last row, 3 in total and 4 unbacked, is still in place. Clearing the
    // log ties the message to this one call, and the sizes in the expected text depend on that row
    // staying last.
    kvtest::captured().clear();
    EXPECT_EQ(_OV_GetControllerDefaultReadCachePercent(cda()), 255u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'total_cache_size >= non_battery_cache_size' failed: Total cache size (3) "
                       "is smaller than non-battery backed cache size (4)\n"));
}

// Checks how raw fields turn into codes, with values just inside and just outside each accepted
// range. The rows run with all gates open; the blocks after the loop repeat some settings with
// closed gates and then without logical drives.
TEST_F(Settings, CodedSettings) {
    struct Case {
        const char* name;
        // Writes the raw value into the buffers. It runs after controller() and before init(),
        // since each row starts from a rebuilt controller.
        std::function<void(fx::ControllerFixture)> lay_out;
        uint32_t (*get)(PCDA);
        uint32_t expected;
    };
    // The helpers return closures that run later, after the helper itself has returned, so offset
    // and value must be captured by copy.
    auto param8 = [](size_t at, uint8_t v) {
        return [=](fx::ControllerFixture t) { t.controller_parameters().put_u8(at, v); };
    };
    auto param16 = [](size_t at, uint16_t v) {
        return [=](fx::ControllerFixture t) { t.controller_parameters().put_u16(at, v); };
    };
    auto param32 = [](size_t at, uint32_t v) {
        return [=](fx::ControllerFixture t) { t.controller_parameters().put_u32(at, v); };
    };
    auto mnp = [](uint16_t v) { return [=](fx::ControllerFixture t) { t.mnp_status().put_u16(4, v); }; };
    auto survival = [](uint8_t v) { return [=](fx::ControllerFixture t) { t.power_mode().put_u8(16, v); }; };
    // The type byte is at offset 256, so a fixed length of 257 just covers it. With 256 the byte
    // lies outside the fixed part and a stored 2 must be reported as 255.
    auto backup_type = [](uint32_t fixed, uint8_t v) {
        return [=](fx::ControllerFixture t) {
            t.cache_config_status().put_u32(cch::kFixedLength, fixed).put_u8(cch::kBackupType, v);
        };
    };
    // Queue depths 2 to 32 map to their power of two, so 16 gives 4, and other depths give 0. The
    // values 0x102 and 0x101 have a valid low byte and fail only if all 16 bits are compared. The
    // word ~(1u << 14) sets every bit but the tested one, proving that the others have no say.
    const Case kCases[] = {
        {"queue depth 2", param16(prm::kQueueDepth, 2), OV_GetControllerQueueDepth, 1},
        {"queue depth 4", param16(prm::kQueueDepth, 4), OV_GetControllerQueueDepth, 2},
        {"queue depth 8", param16(prm::kQueueDepth, 8), OV_GetControllerQueueDepth, 3},
        {"queue depth 16", param16(prm::kQueueDepth, 16), OV_GetControllerQueueDepth, 4},
        {"queue depth 32", param16(prm::kQueueDepth, 32), OV_GetControllerQueueDepth, 5},
        {"queue depth 64 is automatic", param16(prm::kQueueDepth, 64), OV_GetControllerQueueDepth, 0},
        {"queue depth 0x102 is automatic", param16(prm::kQueueDepth, 0x102), OV_GetControllerQueueDepth, 0},
        {"latency level 1", param16(prm::kElevatorLatency, 1), OV_GetControllerFLS, 1},
        {"latency level 5", param16(prm::kElevatorLatency, 5), OV_GetControllerFLS, 5},
        {"latency level 6", param16(prm::kElevatorLatency, 6), OV_GetControllerFLS, 0},
        {"latency level 0x101", param16(prm::kElevatorLatency, 0x101), OV_GetControllerFLS, 0},
        {"bypass limit 0 is 65", param32(prm::kBypassLimit, 0), OV_GetControllerWCBT, 65},
        {"bypass limit 0x12345", param32(prm::kBypassLimit, 0x12345), OV_GetControllerWCBT, 0x12345},
        {"bootable drives", param8(prm::kOSBootableDrives, 7), OV_GetControllerOSBootableDriveCount, 7},
        {"notify on any broadcast", param32(prm::kMoreNVRAMFlags, 1u << 14), OV_GetControllerNotifyOnAnyBroadcast, 3},
        {"notify on chosen broadcasts", param32(prm::kMoreNVRAMFlags, ~(1u << 14)),
         OV_GetControllerNotifyOnAnyBroadcast, 2},
        {"analysis delay 1440", mnp(1440), [](PCDA c) -> uint32_t { return OV_GetControllerMNPDelay(c); }, 1440},
        {"analysis delay 1441", mnp(1441), [](PCDA c) -> uint32_t { return OV_GetControllerMNPDelay(c); }, 65535},
        {"survival mode 0", survival(0), OV_GetControllerSurvivalPowerMode, 0},
        {"survival mode 1", survival(1), OV_GetControllerSurvivalPowerMode, 1},
        {"survival mode 2", survival(2), OV_GetControllerSurvivalPowerMode, 255},
        {"backup power battery", backup_type(257, 2), OV_GetControllerBackupPowerSourceType, 2},
        {"backup power type 4", backup_type(257, 4), OV_GetControllerBackupPowerSourceType, 255},
        {"backup power type beyond the fixed part", backup_type(256, 2), OV_GetControllerBackupPowerSourceType, 255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        controller({kQueueDepthGate, kFLSGate, kNotifyGate, kSurvivalGate});
        c.lay_out(fx());
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(c.get(cda()), c.expected);
    }
    // Depth 8 and latency 3 would decode to valid codes, so the 255 answers show that the closed
    // gates win over the stored data.
    controller({});
    params().put_u16(prm::kQueueDepth, 8).put_u16(prm::kElevatorLatency, 3);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerQueueDepth(cda()), 255u) << "queue depth unsupported";
    EXPECT_EQ(OV_GetControllerFLS(cda()), 255u) << "FLS unsupported";
    EXPECT_EQ(OV_GetControllerNotifyOnAnyBroadcast(cda()), 1u) << "unsupported";
    EXPECT_EQ(OV_GetControllerSurvivalPowerMode(cda()), 255u) << "unsupported";
    // The gates are open again and the stored values are in range, the analysis delay of 5
    // included, which isolates the effect of having no logical drives.
    controller({kQueueDepthGate, kFLSGate}, false);
    params().put_u16(prm::kQueueDepth, 8).put_u16(prm::kElevatorLatency, 3);
    fx().mnp_status().put_u16(4, 5);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerQueueDepth(cda()), 255u) << "no logical drive";
    EXPECT_EQ(OV_GetControllerFLS(cda()), 255u) << "no logical drive";
    EXPECT_EQ(OV_GetControllerWCBT(cda()), 0u) << "no logical drive";
    EXPECT_EQ(OV_GetControllerMNPDelay(cda()), 65535u) << "no logical drive";
}

// The backed size is the total minus the unbacked part and stops at 0 instead of wrapping when
// that part is larger. The counts pack four bytes: the battery count lowest, then the number of
// set bits in installed, the number in failed, and a 1 on top. Installed 0xFFFF, failed 0x8001 and
// count 3 give 0x1021003.
TEST_F(Settings, CacheSizesAndBackupPowerCounts) {
    const struct {
        uint16_t total, non_battery, count, installed, failed;
        uint32_t backed, counts;
    } kCases[] = {
        {1024, 256, 2, 0x5, 0x1, 768, 0x1010202},
        {256, 1024, 1, 0x1, 0x0, 0, 0x1000101},
        {256, 256, 0, 0x0, 0x0, 0, 0x1000000},
        {4096, 0, 3, 0xFFFF, 0x8001, 4096, 0x1021003},
    };
    for (const auto& c : kCases) {
        controller({}, false);
        cache()
            .put_u16(cch::kTotal, c.total)
            .put_u16(cch::kNonBattery, c.non_battery)
            .put_u16(cch::kBatteryCount, c.count)
            .put_u16(cch::kInstalled, c.installed)
            .put_u16(cch::kFailed, c.failed)
            .put_u8(cch::kShift, 3);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerTotalCacheSize(cda()), c.total) << "as stored, not shifted";
        EXPECT_EQ(OV_GetControllerBatteryBackedCacheSize(cda()), c.backed);
        EXPECT_EQ(OV_GetControllerBackupPowerSourceCounts(cda()), c.counts);
    }
}

// For type 0 the byte 0x21 reads as 1, 0 and 2 for classes 0, 1 and 2. A class is known only if
// some connector offers a matching mode: RAID or Mixed for class 0, Mixed for class 1, HBA for
// class 2. An answer of 0 is a valid policy and must stay distinct from the unknown 255.
TEST_F(Settings, DriveWriteCachePolicyPerDriveTypeAndClass) {
    // Type t byte: class 0 in bits 0-1, class 1 in bits 2-3, class 2 in bits 4-5.
    const uint8_t kPolicies[6] = {0x21, 0x12, 0x03, 0x00, 0x15, 0x2A};
    struct Case {
        const char* name;
        bool nvme_raid;  // additional RAID information bit 1: six drive types
        bool unchanged;  // the controller takes the "unchanged" policy
        uint8_t modes;   // connector modes supported (bit 0 RAID, 1 HBA, 2 Mixed)
        uint32_t type, drive_class, expected;
    };
    const Case kCases[] = {
        {"SAS HDD configured", false, false, 0x7, 0, 0, 1},
        {"SAS HDD unconfigured", false, false, 0x7, 0, 1, 0},
        {"SAS HDD behind HBA", false, false, 0x7, 0, 2, 2},
        {"SAS SSD configured", false, false, 0x7, 1, 0, 2},
        {"unchanged refused", false, false, 0x7, 2, 0, 255},
        {"unchanged taken", false, true, 0x7, 2, 0, 3},
        {"NVMe type without NVMe RAID", false, false, 0x7, 4, 0, 255},
        {"NVMe type with NVMe RAID", true, false, 0x7, 4, 1, 1},
        {"type 6", true, false, 0x7, 6, 0, 255},
        {"class 3", false, false, 0x7, 0, 3, 255},
        {"configured needs a RAID or Mixed connector", false, false, 0x2, 0, 0, 255},
        {"configured on a Mixed connector", false, false, 0x4, 0, 0, 1},
        {"unconfigured needs a Mixed connector", false, false, 0x3, 0, 1, 255},
        {"HBA class needs an HBA connector", false, false, 0x5, 0, 2, 255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<Gate> gates = {kPerTypeWriteCacheGate};
        if (c.unchanged) gates.push_back(kUnchangedPolicyGate);
        if (c.nvme_raid) gates.push_back(kNVMeRAIDGate);
        controller(gates);
        // Every port gets the same modes, the external one below included. A single port left at
        // its default could still offer the mode that a row means to take away.
        for (uint8_t i = 0; i < fx::kDefaultInternalPorts; ++i) {
            Port p = fx::default_port(i);
            p.mode_support = c.modes;
            put_port(fx().subsystem_parameters(), false, i, p);
        }
        Port e = fx::default_port(fx::kDefaultInternalPorts);
        e.mode_support = c.modes;
        put_port(fx().subsystem_parameters(), true, 0, e);
        // All six bytes are written even when only four types apply, so the 255 for type 4 comes
        // from the closed NVMe RAID gate and not from an absent policy.
        params().put_bytes(prm::kDriveWriteCachePolicy, kPolicies, 6);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerDriveWriteCachePolicy(cda(), c.type, c.drive_class), c.expected);
    }
}

// The summary looks at class 0 of each type, the two lowest bits: 0x21 counts as 1 and 0x12 as 2,
// whatever their other classes hold. It gives 1 or 2 only if all four types agree on it; a
// mixture, or the default 0 everywhere, gives 255.
TEST_F(Settings, DriveWriteCacheAcrossDriveTypes) {
    struct Case {
        const char* name;
        uint8_t policies[4];
        uint32_t expected;
    };
    const Case kCases[] = {
        {"all enabled", {0x01, 0x05, 0x21, 0x01}, 1},
        {"all disabled", {0x02, 0x02, 0x12, 0x02}, 2},
        {"mixed", {0x01, 0x02, 0x01, 0x01}, 255},
        {"all default", {0x00, 0x00, 0x00, 0x00}, 255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        controller({kPerTypeWriteCacheGate});
        params().put_bytes(prm::kDriveWriteCachePolicy, c.policies, 4);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerDriveWriteCache(cda()), c.expected);
    }
    // One controller-wide setting: bit 0 of the drive configuration flags.
    const struct {
        uint8_t flags;
        bool supported, logical_drives;
        // expected is shared by the summary and by class 0 of type 3; unconfigured is the answer
        // for type 5 with class 2, which stays 0 whatever the flag says.
        uint32_t expected, unconfigured;
    } kWide[] = {
        {0x01, true, true, 1, 0}, {0x00, true, true, 2, 0}, {0x01, false, true, 255, 0}, {0x01, true, false, 255, 0}};
    for (const auto& c : kWide) {
        // With the per-type gate closed the getters fall back to the single flag bit, where set
        // reads as 1 and clear as 2.
        controller({}, c.logical_drives);
        params().put_u8(prm::kDriveConfigurationFlags, c.flags);
        // Bit 5 of the first flags byte announces support for the controller-wide setting. In the
        // second word only bit 14 is cleared, and the rest keeps its default.
        identify()
            .put_u8(id::kMoreControllerFlags, c.supported ? 0x20 : 0)
            .put_u32(id::kYetMoreControllerFlags, identify().u32(id::kYetMoreControllerFlags) & ~(1u << 14));
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerDriveWriteCache(cda()), c.expected);
        EXPECT_EQ(OV_GetControllerDriveWriteCachePolicy(cda(), 3, 0), c.expected);
        // Type 5 is accepted here although the NVMe RAID gate is closed, unlike type 4 with
        // per-type policies. Type 6 and class 3 stay out of range in both schemes.
        EXPECT_EQ(OV_GetControllerDriveWriteCachePolicy(cda(), 5, 2), c.unconfigured);
        EXPECT_EQ(OV_GetControllerDriveWriteCachePolicy(cda(), 6, 0), 255u);
        EXPECT_EQ(OV_GetControllerDriveWriteCachePolicy(cda(), 0, 3), 255u);
    }
}

// Mode words of 1, 2 and 4 mean minimum, balanced and maximum; 0 and 3 are invalid. The current
// predicates follow the configured word at offset 4 and the pending ones the operational word at
// offset 0. A warning predicate holds only if its bit is the sole one set, so 0x03 and 0x41 raise
// none.
TEST_F(Settings, PowerModePredicates) {
    using Test = uint32_t (*)(PCDA);
    // The order is part of the test: a predicate's index is its bit in Case::expected. Warning bit
    // 3, for example, belongs to index 11 and so to 0x0800. Insert new predicates at the end or
    // renumber the masks.
    const Test kTests[] = {
        OV_CurrentPowerModeIsInvalid,      OV_CurrentPowerModeIsMin,
        OV_CurrentPowerModeIsBalanced,     OV_CurrentPowerModeIsMax,
        OV_PendingPowerModeIsInvalid,      OV_PendingPowerModeIsMin,
        OV_PendingPowerModeIsBalanced,     OV_PendingPowerModeIsMax,
        OV_PowerModeWarningRebootRequired, OV_PowerModeWarningTemp,
        OV_PowerModeWarningNewMode,        OV_PowerModeWarningConfigChange,
        OV_PowerModeWarningRebootPower,    OV_PowerModeWarningRebootPerformance,
    };
    struct Case {
        const char* name;
        uint32_t configured, operational, warnings;
        uint16_t expected;  // bit i: kTests[i] answers 1
    };
    const Case kCases[] = {
        {"current maximum, pending minimum", 4, 1, 0, 0x0008 | 0x0020},
        {"current minimum, pending balanced", 1, 2, 0, 0x0002 | 0x0040},
        {"current balanced, pending maximum", 2, 4, 0, 0x0004 | 0x0080},
        {"no modes", 0, 3, 0, 0x0001 | 0x0010},
        {"reboot required alone", 2, 2, 0x01, 0x0004 | 0x0040 | 0x0100},
        {"temperature alone", 2, 2, 0x02, 0x0004 | 0x0040 | 0x0200},
        {"new mode alone", 2, 2, 0x04, 0x0004 | 0x0040 | 0x0400},
        {"configuration change alone", 2, 2, 0x08, 0x0004 | 0x0040 | 0x0800},
        {"reboot for power alone", 2, 2, 0x10, 0x0004 | 0x0040 | 0x1000},
        {"reboot for performance alone", 2, 2, 0x20, 0x0004 | 0x0040 | 0x2000},
        {"two warnings: none", 2, 2, 0x03, 0x0004 | 0x0040},
        {"warning bit 6 hides the others", 2, 2, 0x41, 0x0004 | 0x0040},
        {"warning bit 7 hides the others", 2, 2, 0x81, 0x0004 | 0x0040},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        controller({}, false);
        fx().power_mode().put_u32(0, c.operational).put_u32(4, c.configured).put_u32(8, c.warnings);
        ASSERT_EQ(init(), 1u);
        // All the predicates run for each row, so one that wrongly answers 1 is caught as well as
        // one that fails to.
        for (size_t i = 0; i < std::size(kTests); ++i) EXPECT_EQ(kTests[i](cda()), (c.expected >> i) & 1u) << i;
    }
    // Without power modes the word is 0: only the two "invalid" tests hold.
    restart();
    // The page set is built by hand because controller() cannot take away the default bits of page
    // 9/1.
    fx::FeaturePages p = fx::default_feature_pages();
    p.page(0x9, 0x1, fx::page_data(3));
    pages(p);
    // These words would give maximum for both modes and a reboot warning if they were used, so the
    // expected 0x11, bits 0 and 4, shows that they are ignored.
    fx().power_mode().put_u32(0, 4).put_u32(4, 4).put_u32(8, 0x1);
    ASSERT_EQ(init(), 1u);
    for (size_t i = 0; i < std::size(kTests); ++i) EXPECT_EQ(kTests[i](cda()), (0x11u >> i) & 1u) << i;
}

}  // namespace

namespace {

// The stored boot identifier is matched against the page 83 identifiers of the logical drives, and
// the number of the matching drive is the answer. Precedence 1 takes the primary and 2 the
// secondary; an unmatched identifier, another precedence or volume type, or missing support gives
// 65535.
TEST_F(Settings, BootVolumeNumberMatchesTheIdentifierText) {
    // The first two offsets are in CONTROLLER_PARAMETERS, the third in a logical drive's identify
    // data.
    constexpr size_t kPrimaryBootLUN = 156, kSecondaryBootLUN = 172, kPage83Identifier = 102;
    // The two identifiers differ only in their last byte, so a comparison that stops short would
    // take one drive for the other.
    const uint8_t kPrimary[16] = {0x60, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03};
    const uint8_t kSecondary[16] = {0x60, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    struct Case {
        const char* name;
        bool supported;
        uint32_t precedence, type;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"primary: logical drive 3", true, 1, 0, 3}, {"secondary: logical drive 1", true, 2, 0, 1},
        {"another precedence", true, 3, 0, 65535},   {"no physical drive carries it", true, 1, 1, 65535},
        {"another volume type", true, 1, 7, 65535},  {"boot volumes unsupported", false, 1, 0, 65535},
    };
    // A logical drive whose identifier cannot be read is not the (empty) boot volume.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        controller({});
        // Only bit 28, the support flag for boot volumes, is replaced. The other bits of the word
        // keep their defaults.
        identify().put_u32(id::kYetMoreControllerFlags,
                           (identify().u32(id::kYetMoreControllerFlags) & ~(1u << 28)) | (c.supported ? 1u << 28 : 0));
        params().put_bytes(kPrimaryBootLUN, kPrimary, 16).put_bytes(kSecondaryBootLUN, kSecondary, 16);
        sim::config::ld_identify(ctrl(), sim::config::arrays::kSingleLD).put_bytes(kPage83Identifier, kPrimary, 16);
        sim::config::ld_identify(ctrl(), sim::config::arrays::kFirstLD).put_bytes(kPage83Identifier, kSecondary, 16);
        for (uint16_t n : {20, 21}) {  // remote volumes 0 and 1, the second with the primary's identifier
            sim::LunEntry e = sim::remote_volume(n);
            // The condition on n sits in the loop test, so volume 20 keeps its own identifier and
            // volume 21 gets the primary's in bytes 8 to 23. The expected answer remains 3, so the
            // remote volume must not be taken for the boot drive.
            for (uint8_t i = 0; i < 16 && n == 21; ++i) e.byte(8 + i, kPrimary[i]);
            ctrl().add_logical(e);
        }
        ctrl().set_bmic_error(fx::cmd::kIdentifyLogicalDrive, 0, 0, sim::Reply::illegal_request());
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerBootVolumeNumber(cda(), c.precedence, c.type), c.expected);
    }
}

}  // namespace
