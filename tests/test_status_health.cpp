// Status words and health: logical-drive codes, the physical-drive status steps,
// array condition bits and gaps, enclosure alarms, controller health, backup
// power, reboot reasons, roll-ups and the surface-analysis answers.
#include <functional>

#include "config_fixture.h"
#include "fixture.h"
#include "korvane.h"
#include "own_devices.h"

namespace {

namespace fx = sim::fixture;
namespace cfg = sim::config;
namespace id = sim::fixture::identify;
namespace pdr = sim::config::pd;
namespace arr = sim::config::arrays;

// LOGICAL_DRIVE_STATUS offsets.
constexpr size_t kMediaExchanged = 535, kExpandFailure = 537, kUnitFlags = 538;
// CACHE_CONFIG_STATUS offsets.
constexpr size_t kCacheStatus = 32, kCacheDisableCode = 36, kBatteryCount = 40, kBatteryStatus = 42;
// The fixed-length field says how many bytes of the reply hold valid fixed fields. The
// installed-battery word sits at 228, so a fixed length of 228 ends just before it and the word
// must not be used, while 512 covers it.
constexpr size_t kFixedLength = 24, kFailedBatteries = 208, kInstalledBatteries = 228;
// IDENTIFY_CONTROLLER offsets.
constexpr size_t kRebootReason = 527;

constexpr uint16_t kArrayB = 1;  // logical drive 3 on drive 2, drive 3 its spare

// Each test lays out the simulated controller's replies first, then calls start(), then asks the
// library through cda(). Bytes changed after start() may go unseen, because the library can answer
// from a reply it has already read.
class Status : public kvtest::OwnDevicesTest {
public:
    // The small RAID configuration of the simulated controller.
    void raid() {
        // Must come first: the loops call raid() once per case, and the layout has to go onto a
        // new controller so that bytes set by one case don't carry over into the next.
        fresh();
        cfg::lay_out_arrays(ctrl());
        for (uint16_t pd : {0, 1, 2, 3, 300}) reply(pd).put_u8(pdr::kDeviceFlags, 0x01);  // disks, present
    }
    // Returns a reference to the live reply, so a chained put_u8 changes what the simulated
    // controller will send. The same holds for reply().
    sim::Buffer& ld_status(uint16_t ld) { return fx().logical_drive_status(ld); }
    sim::Buffer& reply(uint16_t pd) { return cfg::pd_identify(ctrl(), pd); }
    // Installs the default feature pages with the given ones added, each as page, subpage and
    // data. The whole set is handed over at once, so a second call starts again from the defaults
    // and doesn't add to the first.
    void pages(std::initializer_list<std::tuple<uint8_t, uint8_t, sim::Bytes>> extra) {
        fx::FeaturePages p = fx::default_feature_pages();
        for (const auto& [page, sub, data] : extra) p.page(page, sub, data);
        fx().feature_pages(p);
    }
};

// ---- logical drives

TEST_F(Status, LogicalDriveCodesToHealth) {
    // Health by status code 0-31.
    constexpr uint8_t kHealth[32] = {0, 2, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 2,
                                     0, 0, 1, 1, 1, 2, 0, 0, 1, 0, 0, 2, 1, 1, 2, 1};
    // The code is the only byte changed, so the status word must equal it exactly and the health
    // must come from the table: code 1 gives 2, code 5 gives 1, code 10 gives 0.
    for (uint8_t code = 0; code < 32; ++code) {
        SCOPED_TRACE(static_cast<int>(code));
        raid();
        ld_status(arr::kSingleLD).put_u8(cfg::lds::kUnitStatus, code);
        start();
        EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), arr::kSingleLD), code);
        EXPECT_EQ(OV_GetLogicalDriveHealth(cda(), arr::kSingleLD), kHealth[code]);
    }
    // Other bytes of the reply modify the word. Unit flag 0x80 turns status 0 into 15 but leaves
    // status 4 alone. An expand failure adds 0x100 (5 becomes 0x105) and exchanged media adds
    // 0x200 (10 becomes 0x20A). Health still follows the low byte, so 0x105 has the health of code
    // 5, and a code past 31 reads as 0.
    const struct {
        const char* name;
        uint8_t status, flags, expand_failure, media_exchanged;
        uint32_t word, health;
    } kCases[] = {
        {"erase in progress by the unit flags", 0, 0x80, 0, 0, 15, 2},
        {"unit flags beside another status", 4, 0x80, 0, 0, 4, 1},
        {"rebuilding with an expand failure", 5, 0, 3, 0, 0x105, 1},
        {"expansion with media exchanged", 10, 0, 0, 1, 0x20A, 0},
        {"a code beyond the table", 40, 0, 0, 0, 40, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        raid();
        ld_status(arr::kSingleLD)
            .put_u8(cfg::lds::kUnitStatus, c.status)
            .put_u8(kUnitFlags, c.flags)
            .put_u8(kExpandFailure, c.expand_failure)
            .put_u8(kMediaExchanged, c.media_exchanged);
        start();
        EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), arr::kSingleLD), c.word);
        EXPECT_EQ(OV_GetLogicalDriveHealth(cda(), arr::kSingleLD), c.health);
    }
    // Health 0 is also the answer for a drive that isn't configured or a number out of range, so 0
    // alone doesn't prove a healthy drive. The presence calls below tell the two apart.
    EXPECT_EQ(OV_GetLogicalDriveHealth(cda(), arr::kFreeLD), 0u) << "not configured";
    EXPECT_EQ(OV_GetLogicalDriveHealth(cda(), 64), 0u);
    EXPECT_EQ(OV_IsLogicalDrivePresent(cda(), arr::kSingleLD), 1u);
    EXPECT_EQ(OV_IsLogicalDrivePresent(cda(), arr::kFreeLD), 0u);
    EXPECT_EQ(OV_IsLogicalDrivePresent(cda(), 64), 0u);
}

// The u32 at 1394 is the offset of a table inside the same reply, with one 16-bit entry per
// logical drive, and the u16 at 1426 is the number of drives it covers. An entry is read only when
// the offset is nonzero, the drive is below that count, the drive hasn't failed and both bytes lie
// inside the fixed part. Otherwise the answer is 0.
TEST_F(Status, SurfaceStatusEntriesStayInsideTheBuffer) {
    constexpr size_t kTable = 2000;
    struct Case {
        const char* name;
        uint32_t offset;
        uint16_t max_lds;
        uint8_t ld_status;
        uint16_t expected;
    };
    // Two rows probe the bounds arithmetic. With offset 6904 - 2 * LD - 1 the entry starts at
    // 6903, so its second byte falls at 6904, one past the end. With 0xFFFFFFFF, adding the
    // entry's offset and its two bytes in 32 bits would wrap to 2 * LD + 1, a small number that
    // would pass a careless check.
    const Case kCases[] = {
        {"the drive's entry", kTable, 64, 0, 0x30},
        {"offset 0", 0, 64, 0, 0},
        {"beyond the logical-drive count", kTable, 0, 0, 0},
        {"failed logical drive", kTable, 64, 1, 0},
        {"entry past the fixed part", 6904 - 2 * arr::kSharedLD - 1, 64, 0, 0},
        {"offset near 2^32", 0xFFFFFFFFu, 64, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        raid();
        ld_status(arr::kSharedLD).put_u8(cfg::lds::kUnitStatus, c.ld_status);
        // The entry 0x30 is written at the same place in every case, so a 0 result comes from the
        // library declining to read it and not from an empty table.
        fx().surface_status()
            .put_u32(1394, c.offset)
            .put_u16(1426, c.max_lds)
            .put_u16(kTable + 2 * arr::kSharedLD, 0x30);
        start();
        EXPECT_EQ(OV_GetLogicalDriveSurfaceStatus(cda(), arr::kSharedLD), c.expected);
    }
    EXPECT_EQ(OV_GetLogicalDriveSurfaceStatus(cda(), arr::kFreeLD), 0u);
    EXPECT_EQ(OV_GetLogicalDriveSurfaceStatus(cda(), 64), 0u);
}

// The reply is fetched once and kept. Changing the simulated entry from 0x10 to 0x20 must stay
// invisible until OV_ResetSurfaceStatusInformation drops the kept copy and the next query reads
// again.
TEST_F(Status, SurfaceStatusIsReadAgainAfterAReset) {
    raid();
    fx().surface_status().put_u32(1394, 2000).put_u16(1426, 64).put_u16(2000 + 2 * arr::kSharedLD, 0x10);
    start();
    EXPECT_EQ(OV_GetLogicalDriveSurfaceStatus(cda(), arr::kSharedLD), 0x10u);
    fx().surface_status().put_u16(2000 + 2 * arr::kSharedLD, 0x20);
    EXPECT_EQ(OV_GetLogicalDriveSurfaceStatus(cda(), arr::kSharedLD), 0x10u) << "cached";
    OV_ResetSurfaceStatusInformation(cda());
    EXPECT_EQ(OV_GetLogicalDriveSurfaceStatus(cda(), arr::kSharedLD), 0x20u);
}

// Return codes checked here: 0 filled, 1 not supported, 2 null output pointer, 3 logical drive not
// configured, 4 the command failed, 5 no usable record in the reply.
TEST_F(Status, SurfaceAnalysisRecord) {
    // Start offsets of three tables of 32-bit entries indexed by logical drive, so a drive's entry
    // lies at start + 4 * LD. The reply carries these starts at 1398, 1458 and 1462.
    constexpr uint32_t kPass = 3000, kDate = 3400, kTime = 3800;
    struct Case {
        const char* name;
        bool supported;
        uint32_t pass_at;
        uint32_t date;
        uint32_t expected;
    };
    // The date 0x07E80C1B is returned in three pieces: 0x07E8, 0x0C and 0x1B. A zero low byte
    // marks the record as unusable even though the other bytes are set, and so does a pass-time
    // table that is absent or starts past the reply.
    const Case kCases[] = {
        {"filled", true, kPass, 0x07E80C1B, 0},         {"date byte 0 is 0", true, kPass, 0x07E80C00, 5},
        {"no pass-time table", true, 0, 0x07E80C1B, 5}, {"table past the reply", true, 0xFFFFFFF0u, 0x07E80C1B, 5},
        {"not supported", false, kPass, 0x07E80C1B, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        raid();
        // Bit 0x02 of byte 3 on this page switches support on. Bytes 0 and 2 stay the same in both
        // variants, so only that bit separates result 1 from the others.
        pages({{0x4, 0x1, fx::page_data(4, {{0, 0x01}, {2, 0x01}, {3, c.supported ? uint8_t{0x02} : uint8_t{0}}})}});
        fx().surface_status()
            .put_u32(1398, c.pass_at)
            .put_u32(1458, kDate)
            .put_u32(1462, kTime)
            .put_u32(kPass + 4 * arr::kSingleLD, 77)
            .put_u32(kDate + 4 * arr::kSingleLD, c.date)
            .put_u32(kTime + 4 * arr::kSingleLD, 0x0A0B0C);
        start();
        LD_SURFACE_ANALYSIS_INFO info;
        // Filling the structure with 0xEE makes untouched fields visible. Without it, the check
        // for a cleared pass_time below could pass on memory that happened to be zero.
        std::memset(&info, 0xEE, sizeof info);
        EXPECT_EQ(OV_GetLogicalDriveSurfaceAnalysisInfo(cda(), arr::kSingleLD, &info), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(info.pass_time, 77u);
            EXPECT_EQ(info.completion_date_high, 0x07E8);
            EXPECT_EQ(info.completion_date_byte1, 0x0C);
            EXPECT_EQ(info.completion_date_byte0, 0x1B);
            EXPECT_EQ(info.completion_time, 0x0A0B0Cu);
        }
        // For the zero date byte the pass table is valid and holds 77, yet the caller must see 0:
        // a failed call may not leave half a record behind.
        if (c.expected == 5 && c.pass_at == kPass) EXPECT_EQ(info.pass_time, 0u) << "cleared";
    }
    // The last loop case left a controller without support. Result 1 and not 2 shows that support
    // is checked before the pointer.
    EXPECT_EQ(OV_GetLogicalDriveSurfaceAnalysisInfo(cda(), arr::kSingleLD, nullptr), 1u) << "unsupported first";
    raid();
    pages({{0x4, 0x1, fx::page_data(4, {{0, 0x01}, {2, 0x01}, {3, 0x02}})}});
    start();
    LD_SURFACE_ANALYSIS_INFO info;
    EXPECT_EQ(OV_GetLogicalDriveSurfaceAnalysisInfo(cda(), arr::kSingleLD, nullptr), 2u);
    EXPECT_EQ(OV_GetLogicalDriveSurfaceAnalysisInfo(cda(), arr::kFreeLD, &info), 3u);
    // Although set after start(), the error still reaches the next call, so the calls that ended
    // with 2 and 3 left no kept reply from which it could be answered.
    ctrl().set_bmic_error(fx::cmd::kSenseSurfaceStatus, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetLogicalDriveSurfaceAnalysisInfo(cda(), arr::kSingleLD, &info), 4u);
}

// ---- physical drives

TEST_F(Status, PhysicalDriveStatusSteps) {
    // lay_out changes the drive's identify reply on top of a healthy baseline; word and health are
    // then expected together. The two low bits of the word set the health: 3 goes with health 2, 2
    // with health 1, and 1 or 0 with health 0.
    struct Case {
        const char* name;
        std::function<void(sim::Buffer&)> lay_out;
        uint32_t word, health;
    };
    // Conditions can soften or need one another. A drive with device flags 0 normally ends in 3,
    // but extra flag bit 4 (erasing) brings it to 1, so its health stays 0. A prediction needs bit
    // 1 beside bits 0 and 2: 0x07 counts, 0x05 doesn't. Extra flags 9 and 10 must both be set, so
    // 0x600 counts and 0x200 doesn't.
    const Case kCases[] = {
        {"nothing to report", [](sim::Buffer&) {}, 0, 0},
        {"SED qualification failure",
         [](sim::Buffer& r) { r.put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 76); }, 0x800000 | 0x4 | 3,
         2},
        {"hot removed", [](sim::Buffer& r) { r.put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 20); },
         0x400000 | 0x4 | 3, 2},
        {"missing but erasing is not failed",
         [](sim::Buffer& r) { r.put_u8(pdr::kDeviceFlags, 0).put_u16(pdr::kExtraDeviceFlags, 1u << 4); },
         0x4000 | 0x4 | 1, 0},
        {"a non-disk device without its disk bit", [](sim::Buffer& r) { r.put_u8(pdr::kDeviceFlags, 0x02); }, 0, 0},
        {"predictive failure, bits 0, 2 and 1", [](sim::Buffer& r) { r.put_u8(pdr::kMoreDeviceFlags, 0x07); },
         0x800 | 2, 1},
        {"bits 0 and 2 alone are no prediction", [](sim::Buffer& r) { r.put_u8(pdr::kMoreDeviceFlags, 0x05); }, 0, 0},
        {"extra flags 9 and 10", [](sim::Buffer& r) { r.put_u16(pdr::kExtraDeviceFlags, 0x600); }, 0x1000 | 2, 1},
        {"extra flag 9 alone", [](sim::Buffer& r) { r.put_u16(pdr::kExtraDeviceFlags, 0x200); }, 0, 0},
        {"firmware below the minimum", [](sim::Buffer& r) { r.put_text(pdr::kMinimumGoodFirmwareRevision, "B", 8); },
         0x10000 | 1, 0},
        {"firmware compared byte by byte: \"10\" below \"9\"",
         [](sim::Buffer& r) {
             // Revisions are compared as text, not as numbers: '1' sorts before '9', so "10"
             // counts as older than "9" and the drive is reported below the minimum.
             r.put_text(pdr::kFirmwareRevision, "10", 8).put_text(pdr::kMinimumGoodFirmwareRevision, "9", 8);
         },
         0x10000 | 1, 0},
        {"equal revisions", [](sim::Buffer& r) { r.put_text(pdr::kMinimumGoodFirmwareRevision, "A", 8); }, 0, 0},
        {"holds controller configuration data", [](sim::Buffer& r) { r.put_u32(pdr::kMiscDriveFlags, 1u << 7); },
         0x40000 | 1, 0},
        {"feature flag 19 outside any array", [](sim::Buffer& r) { r.put_u32(pdr::kDriveFeatureFlags, 1u << 19); },
         0x1000000 | 0x4 | 1, 0},
        {"4K blocks without 4Kn RAID", [](sim::Buffer& r) { r.put_u16(pdr::kBlockSize, 4096); }, 0x80004 | 0x4 | 1, 0},
        {"not supported for configuration", [](sim::Buffer& r) { r.put_u8(pdr::kTRQSupport, 1); }, 0x80000 | 0x4 | 1,
         0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // With a limit of 384, drive 300 is a valid number and 384 is the first one outside, which
        // the checks after the loop use.
        identify().put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        // The baseline has equal firmware and minimum revisions, so the first case reports
        // nothing. A case that sets only the minimum to "B" is enough to put the drive below it.
        cfg::lay_out_drive(ctrl(), 300, 2, "SN300", 1000000, 0)
            .put_u8(pdr::kDeviceFlags, 0x01)
            .put_text(pdr::kFirmwareRevision, "A", 8)
            .put_text(pdr::kMinimumGoodFirmwareRevision, "A", 8);
        // Runs after the baseline so that a case can overwrite any of its bytes, and before
        // start() so that the library reads the changed reply.
        c.lay_out(reply(300));
        start();
        EXPECT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), 300), c.word);
        EXPECT_EQ(OV_GetPhysicalDriveHealth(cda(), 300), c.health);
    }
    // 0x107 has both low bits set, which is why a drive that can't be read comes out with health 2
    // like a failed one.
    EXPECT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), 384), 0x107u);
    EXPECT_EQ(OV_GetPhysicalDriveHealth(cda(), 384), 2u) << "unreadable reads as failed";
}

// The reasons word at 2558 counts only for a drive whose support byte marks it as unsupported.
// Drive 5 carries 0x0456 there but isn't marked, so the answer is 0.
TEST_F(Status, PhysicalDriveUnsupportedReasonsAndPresence) {
    fresh();
    identify().put_u16(id::kMaximumPhysicalDevicesSupported, 384);
    cfg::lay_out_drive(ctrl(), 4, 2, "SN4", 1000000, 0).put_u8(pdr::kTRQSupport, 1).put_u16(2558, 0x0123);
    cfg::lay_out_drive(ctrl(), 5, 2, "SN5", 1000000, 0).put_u16(2558, 0x0456);
    constexpr size_t kAt = arr::kPresentMapAt;
    // The map lies inside the identify reply itself, at the offset the reply names, with one bit
    // per drive. Its first byte covers drives 0 to 7, so 0x30 marks drives 4 and 5 as present and
    // leaves 6 absent.
    identify().put_u16(id::kOffsetToExtendedDrivePresentMap, kAt).put_u8(kAt, 0x30);
    start();
    EXPECT_EQ(OV_GetPhysicalDriveUnsupportedReasons(cda(), 4), 0x0123u);
    EXPECT_EQ(OV_GetPhysicalDriveUnsupportedReasons(cda(), 5), 0u) << "supported: no reasons";
    EXPECT_EQ(OV_GetPhysicalDriveUnsupportedReasons(cda(), 384), 0u);
    EXPECT_EQ(OV_IsPhysicalDevicePresent(cda(), 4), 1u);
    EXPECT_EQ(OV_IsPhysicalDevicePresent(cda(), 6), 0u);
    EXPECT_EQ(OV_IsPhysicalDevicePresent(cda(), 384), 0u);
    EXPECT_EQ(OV_IsPhysicalDevicePresent(cda(), 0xFFFF), 0u);
    EXPECT_EQ(OV_IsPhysicalDrivePresent(cda(), 4), 1u);
    EXPECT_EQ(OV_IsPhysicalDrivePresent(cda(), 6), 0u);
    EXPECT_EQ(OV_IsPhysicalDrivePresent(cda(), 384), 0u);
    // The reason is stored in one byte, so 256 can't be a real reason and serves as the answer
    // when there is none to read.
    EXPECT_EQ(OV_GetPhysicalDriveLastFailureReason(cda(), 6), 256u) << "not listed";
}

TEST_F(Status, PhysicalDriveLastFailureReason) {
    fresh();
    identify().put_u16(id::kMaximumPhysicalDevicesSupported, 384);
    cfg::lay_out_drive(ctrl(), 4, 2, "SN4", 1000000, 0).put_u8(pdr::kLastFailureReason, 55);
    constexpr size_t kAt = arr::kPresentMapAt;
    // 0x10 sets bit 4 only: drive 4 is listed and returns its stored reason 55, while drive 7, in
    // the same map byte, isn't listed.
    identify().put_u16(id::kOffsetToExtendedDrivePresentMap, kAt).put_u8(kAt, 0x10);
    start();
    EXPECT_EQ(OV_GetPhysicalDriveLastFailureReason(cda(), 4), 55u);
    EXPECT_EQ(OV_GetPhysicalDriveLastFailureReason(cda(), 7), 256u);
    EXPECT_EQ(OV_GetPhysicalDriveLastFailureReason(cda(), 384), 256u);
}

// Drive 2 holds the data of this logical drive, whose status is 5, rebuilding. The test checks
// when the drive itself is shown as rebuilding (0x100000), as waiting to rebuild (0x200000) or as
// neither.
TEST_F(Status, RebuildingDrivesOfALogicalDrive) {
    struct Case {
        const char* name;
        uint8_t big, percent;
        uint16_t extended;
        bool replacement;
        uint32_t bits;
    };
    // Either field may name the drive: the byte at 987 or the word at 1002. 0xFF and 0xFFFF mean
    // several drives, and then the drive's own percentage decides: 40 is rebuilding, while 100 on
    // a replaced drive is waiting. When another drive (9) is named, only the replacement bit makes
    // drive 2 wait.
    const Case kCases[] = {
        {"named by the big rebuilding byte", 2, 0, 0x1FF, false, 0x100000},
        {"named by the extended word", 0x7F, 0, 2, false, 0x100000},
        {"several rebuilding, 40 percent", 0xFF, 40, 0xFFFF, false, 0x100000},
        {"several rebuilding, 100 percent: waiting", 0xFF, 100, 0xFFFF, true, 0x200000},
        {"another drive rebuilding, this one replaced", 9, 0, 9, true, 0x200000},
        {"another drive rebuilding", 9, 0, 9, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        raid();
        // The percentage table starts at 2200 with one byte per drive, so drive 2's value is at
        // 2202. In the replacement map drive 2 is bit 2, hence 0x04.
        ld_status(arr::kSingleLD)
            .put_u8(cfg::lds::kUnitStatus, 5)
            .put_u8(987, c.big)
            .put_u16(1002, c.extended)
            .put_u16(cfg::lds::kOffsetToRebuildPercentage, 2200)
            .put_u8(2200 + 2, c.percent)
            .put_u8(arr::kReplacementMapAt, c.replacement ? 0x04 : 0x00);
        start();
        const uint32_t word = OV_GetPhysicalDriveStatusInfo(cda(), 2);
        EXPECT_EQ(word & 0x300000, c.bits) << std::hex << word;
        // A rebuilding or waiting drive has low bits 1, so it counts as having something to report
        // but not as failing.
        if (c.bits) EXPECT_EQ(word & 0x3, 1u);
        // The same rebuild is judged differently by level: the logical drive has health 1, while
        // the array only gains bit 0x400 and keeps health 0. The roll-up brings the two together.
        EXPECT_EQ(OV_GetLogicalDriveHealth(cda(), arr::kSingleLD), 1u);
        EXPECT_EQ(OV_GetArrayStatusInfo(cda(), kArrayB) & 0x400, 0x400u);
        EXPECT_EQ(OV_GetArrayHealth(cda(), kArrayB), 0u) << "a rebuild alone";
    }
}

// ---- arrays

TEST_F(Status, LogicalDriveCodesToArrayBits) {
    struct Row {
        uint8_t code;
        uint32_t bits;
    };
    // Many codes share one array bit, such as 10 and 12 for 0x800. Codes 2, 6 and 27 add none,
    // although codes 6 and 27 do lower the health of the logical drive itself.
    const Row kRows[] = {
        {0, 0},        {1, 0x2},       {30, 0x2},      {15, 0x20},    {18, 0x200},   {19, 0x200},
        {4, 0x400},    {5, 0x400},     {3, 0x80000},   {10, 0x800},   {12, 0x800},   {22, 0x1000},
        {23, 0x1000},  {25, 0x1000},   {26, 0x1000},   {11, 0x10000}, {20, 0x10000}, {31, 0x10000},
        {24, 0x10000}, {28, 0x100000}, {29, 0x100000}, {2, 0},        {6, 0},        {27, 0},
    };
    // Every bit a status code can raise in this table. Masking with it keeps bits from other
    // sources out of the comparison, and also fails the test if a code raises a second bit from
    // the set.
    constexpr uint32_t kCodeBits = 0x2 | 0x20 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x10000 | 0x80000 | 0x100000;
    for (const Row& r : kRows) {
        SCOPED_TRACE(static_cast<int>(r.code));
        raid();
        ld_status(arr::kSingleLD).put_u8(cfg::lds::kUnitStatus, r.code);
        start();
        const uint32_t word = OV_GetArrayStatusInfo(cda(), kArrayB);
        EXPECT_EQ(word & kCodeBits, r.bits) << std::hex << word;
        // 1 is the word of an array with nothing to report, so for these codes no bit at all may
        // be added, inside the mask or outside it.
        if (r.bits == 0) EXPECT_EQ(word, 1u);
        // Severity follows the bit, not the code. 0x2, 0x4 and 0x80000 give 2; 0x10 to 0x80, 0x200
        // and 0x100000 give 1; the rest give 0. So code 3 (0x80000) gives 2, code 18 (0x200) gives
        // 1 and code 5 (0x400) gives 0.
        const uint32_t health = (r.bits & 0x80006) ? 2 : (r.bits & 0x1002F0) ? 1 : 0;
        EXPECT_EQ(OV_GetArrayHealth(cda(), kArrayB), health);
    }
    // An array number out of range gives 0, which differs from the 1 of a healthy array.
    EXPECT_EQ(OV_GetArrayStatusInfo(cda(), 64), 0u);
}

// Bit 0x40 reports space lost between logical drives. A gap of one block is tolerated as
// alignment; two blocks or more count, measured from block 0 for the first drive and from the end
// of the previous drive for the next.
TEST_F(Status, ArrayGaps) {
    struct Placement {
        uint16_t ld;
        uint32_t offset, blocks;
    };
    struct Case {
        const char* name;
        std::vector<Placement> lds;
        bool fragment;
    };
    // With a first drive of blocks 0 to 999 the next is expected at 1000. A start at 1001 leaves
    // one block and is accepted, 1002 leaves two and is reported. A start at 500 lies before the
    // expected block and is reported as well.
    const Case kCases[] = {
        {"one drive at block 0", {{0, 0, 1000}}, false},
        {"one drive at block 1: within the one-block alignment", {{0, 1, 1000}}, false},
        {"one drive at block 2", {{0, 2, 1000}}, true},
        {"two drives back to back", {{0, 0, 1000}, {1, 1000, 1000}}, false},
        {"a gap of one block", {{0, 0, 1000}, {1, 1001, 1000}}, false},
        {"a gap of two blocks", {{0, 0, 1000}, {1, 1002, 1000}}, true},
        {"overlapping drives", {{0, 0, 1000}, {1, 500, 1000}}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The logical unit count has to match the number of drives laid out below, so it is taken
        // from the case's own list.
        identify()
            .put_u16(id::kMaximumLogicalDevicesSupported, 64)
            .put_u16(id::kExtendedLogicalUnitCount, static_cast<uint16_t>(c.lds.size()))
            .put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        cfg::lay_out_present_drive(ctrl(), 0);
        // All logical drives are placed on physical drive 0 alone, which puts them in the same
        // array, number 0, and makes their offsets comparable.
        for (const Placement& p : c.lds) cfg::lay_out_logical_drive(ctrl(), p.ld, {0}, p.offset, p.blocks);
        start();
        const uint32_t word = OV_GetArrayStatusInfo(cda(), 0);
        EXPECT_EQ((word & 0x40) != 0, c.fragment) << std::hex << word;
        EXPECT_EQ(OV_GetArrayHealth(cda(), 0), c.fragment ? 1u : 0u);
    }
}

TEST_F(Status, ArrayDriveConditions) {
    struct Case {
        const char* name;
        // Takes the fixture so that a case can change both the logical drive's status and the
        // replies of single drives.
        std::function<void(Status&)> lay_out;
        uint32_t word;
        uint32_t health;
    };
    // The maps hold one bit per drive: 0x04 is data drive 2 and 0x08 is spare drive 3. A failed
    // data drive gives 0x4 and health 2, while a failed spare gives 0x8 and leaves health at 0,
    // since no data depends on it yet.
    const Case kCases[] = {
        {"healthy", [](Status&) {}, 0x1, 0},
        {"the data drive failed", [](Status& t) { t.ld_status(arr::kSingleLD).put_u8(arr::kFailureMapAt, 0x04); }, 0x4,
         2},
        {"the spare failed", [](Status& t) { t.ld_status(arr::kSingleLD).put_u8(arr::kFailureMapAt, 0x08); }, 0x8, 0},
        {"the data drive erasing is not failed",
         [](Status& t) {
             // The failure map still lists the drive, but its erasing flag takes precedence: the
             // array reports 0x10 with health 1 where the map alone would give 0x4 with health 2.
             t.ld_status(arr::kSingleLD).put_u8(arr::kFailureMapAt, 0x04);
             t.reply(2).put_u16(pdr::kExtraDeviceFlags, 1u << 4);
         },
         0x10, 1},
        {"a spare smaller than the data drive",
         [](Status& t) { t.reply(arr::kSpare).put_u32(pdr::kTotalBlocks, arr::kDriveBlocks / 2); }, 0x80, 1},
        {"an active spare in use", [](Status& t) { t.ld_status(arr::kSingleLD).put_u8(arr::kActiveSpareMapAt, 0x08); },
         0x100, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        raid();
        c.lay_out(*this);
        start();
        const uint32_t word = OV_GetArrayStatusInfo(cda(), kArrayB);
        // The gap bit 0x40 is left out here because it depends on where the logical drives lie,
        // not on drive conditions; ArrayGaps covers it.
        EXPECT_EQ(word & ~0x40u, c.word) << std::hex << word;
        EXPECT_EQ(OV_GetArrayHealth(cda(), kArrayB), c.health);
        // A roll-up may be worse than the array's own health, because logical and physical drives
        // add theirs, but it may not be better. Hence the comparison is with "at least".
        EXPECT_GE(OV_GetArrayHealthRollup(cda(), kArrayB), c.health);
        EXPECT_GE(OV_GetControllerHealthRollup(cda()), c.health);
    }
}

// The array's common drive size is the smallest of its drives, a drive with no
// usable blocks included, whichever number that drive has.
TEST_F(Status, ArrayCommonSizeDoesNotDependOnDriveOrder) {
    struct Result {
        uint32_t word, health;
    };
    // Data drives 4 and 5, one of them without usable blocks; drive 6 a spare
    // of half the other's size.
    const auto lay_out = [&](uint16_t empty) {
        fresh();
        identify()
            .put_u16(id::kMaximumLogicalDevicesSupported, 64)
            .put_u16(id::kExtendedLogicalUnitCount, 1)
            .put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        for (uint16_t pd : {4, 5, 6}) cfg::lay_out_present_drive(ctrl(), pd);
        // Both block counts are zeroed, leaving the drive with no usable blocks and bringing the
        // common size to 0.
        reply(empty).put_u32(pdr::kTotalBlocks, 0).put_u32(pdr::kReservedBlocks, 0);
        // Half size is what makes the test sensitive: if the empty drive were skipped, the common
        // size would come from the full drive, and this spare would be reported as too small with
        // 0x80.
        reply(6).put_u32(pdr::kTotalBlocks, arr::kDriveBlocks / 2);
        cfg::lay_out_logical_drive(ctrl(), 0, {4, 5}, 0, 1000, {6});
        start();
        return Result{OV_GetArrayStatusInfo(cda(), 0), OV_GetArrayHealth(cda(), 0)};
    };
    // The same array is built twice with the empty drive first and then last. A minimum that
    // treated 0 as "not set yet" would give different words for the two orders.
    const Result first = lay_out(4), last = lay_out(5);
    EXPECT_EQ(first.word & 0x80, 0u) << "no spare is smaller than a common size of 0";
    EXPECT_EQ(last.word & 0x80, 0u);
    EXPECT_EQ(first.word, last.word) << std::hex << first.word << " " << last.word;
    EXPECT_EQ(first.health, last.health);
}

TEST_F(Status, RollUpsTakeTheWorstMember) {
    raid();
    ld_status(arr::kSingleLD).put_u8(cfg::lds::kUnitStatus, 5);  // rebuilding: array 0, drive health 1
    start();
    // The array's own health ignores a rebuild, but the roll-up also looks at the logical drive,
    // which has health 1 for status 5, and takes the worse of the two.
    EXPECT_EQ(OV_GetArrayHealth(cda(), kArrayB), 0u);
    EXPECT_EQ(OV_GetArrayHealthRollup(cda(), kArrayB), 1u);
    raid();
    // Status 1 gives the logical drive health 2, and that highest value must reach both the
    // array's roll-up and the controller's.
    ld_status(arr::kSingleLD).put_u8(cfg::lds::kUnitStatus, 1);
    reply(arr::kSpare).put_u8(pdr::kMoreDeviceFlags, 0x0D);  // predictive failure: degraded spare
    start();
    EXPECT_EQ(OV_GetArrayHealthRollup(cda(), kArrayB), 2u);
    EXPECT_EQ(OV_GetControllerHealthRollup(cda()), 2u);
    raid();
    // Clearing the device flags makes this drive failed with health 2. Belonging to no array, it
    // can affect only the controller's roll-up.
    reply(arr::kUnassigned).put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 1);
    start();
    EXPECT_EQ(OV_GetArrayHealthRollup(cda(), kArrayB), 0u) << "the failed drive is in no array";
    EXPECT_EQ(OV_GetControllerHealthRollup(cda()), 2u);
}

// ---- enclosures

TEST_F(Status, EnclosureAlarmRules) {
    struct Case {
        const char* name;
        uint8_t alarm, temp, valid, path_present, path_failed;
        uint16_t connection;
        uint32_t word;
    };
    // Each source contributes its own bits and the results are ORed, with 3 in the low bits as the
    // more severe level and 2 as the lesser. Alarm bit 1 gives 0x20 | 3 and hides bit 4, which
    // alone gives 0x10 | 2. Temperature works alike with 0x8 | 3 and 0x4 | 2. A reading not marked
    // valid is ignored and reported as unknown: 0x30, 0xC or 0x40. A failed path gives 0x202, a
    // degraded one 0x102.
    const Case kCases[] = {
        {"nothing valid", 0xFF, 0xFF, 0x00, 0, 0, 0, 0x30 | 0x40 | 0xC},
        {"all valid, all quiet", 0, 0, 0x0B, 0, 0, 0, 0},
        {"alarm bit 1", 0x02, 0, 0x0B, 0, 0, 0, 0x23},
        {"alarm bit 1 hides bit 4", 0x12, 0, 0x0B, 0, 0, 0, 0x23},
        {"alarm bit 4", 0x10, 0, 0x0B, 0, 0, 0, 0x12},
        {"alarm bit 3", 0x08, 0, 0x0B, 0, 0, 0, 0x82},
        {"alarm bit 3 not valid", 0x08, 0, 0x03, 0, 0, 0, 0x40},
        {"temperature bit 1 hides bit 0", 0, 0x03, 0x0B, 0, 0, 0, 0xB},
        {"temperature bit 0", 0, 0x01, 0x0B, 0, 0, 0, 0x6},
        {"a redundant path failed", 0, 0, 0x0B, 1, 1, 0, 0x202},
        {"a redundant path degraded", 0, 0, 0x0B, 1, 0, 0x2000, 0x102},
        {"a redundant path present, connection fine", 0, 0, 0x0B, 1, 0, 0x1000, 0},
        {"severities combine", 0x12, 0x01, 0x0B, 1, 1, 0, 0x23 | 0x6 | 0x202},
    };
    namespace bus = cfg::bus;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // One enclosure is announced, so index 0 is the only valid one. Indexes 1 and 16 must
        // return 0 whatever the alarms of enclosure 0 say.
        identify().put_u8(id::kEnclosureCount, 1);
        // The reply is resized before the fields are written, since they reach up to offset 424.
        cfg::bus_parameters(ctrl(), 0)
            .resize(bus::kSize)
            .put_u8(bus::kInquiryValid, 1)
            .put_u8(107, c.alarm)
            .put_u8(108, c.temp)
            .put_u8(109, c.valid)
            .put_u16(128, c.connection)
            .put_u8(423, c.path_present)
            .put_u8(424, c.path_failed);
        start();
        EXPECT_EQ(OV_GetStorageEnclosureStatusInfo(cda(), 0), c.word);
        EXPECT_EQ(OV_GetStorageEnclosureStatusInfo(cda(), 1), 0u);
        EXPECT_EQ(OV_GetStorageEnclosureStatusInfo(cda(), 16), 0u);
    }
}

// ---- the controller

TEST_F(Status, ControllerHealth) {
    struct Case {
        const char* name;
        uint32_t cache_status;
        uint16_t disable_code;
        uint32_t even_more;
        uint32_t health;
    };
    // Bits 16 to 22 of the status word are judged only when one stands alone. Cache status 0x9
    // raises bit 16 and gives health 1, and 0x11 raises bit 17 and also gives 1, but 0x19 raises
    // both and gives 0. For a disabled cache the reason decides: code 17 gives 2, code 5 gives 1.
    const Case kCases[] = {
        {"healthy", 0x1, 0, 0, 0},
        {"no cache: state 2", 0x0, 0, 0, 0},
        {"cache disabled, code 17: code 4", 0x2, 17, 0, 2},
        {"cache disabled, code 5: state 3", 0x2, 5, 0, 1},
        {"status bit 19: code 5", 0x80001, 0, 0, 2},
        {"identify flag 8: code 3", 0x1, 0, 1u << 8, 2},
        {"bit 16 alone", 0x9, 0, 0, 1},
        {"bit 20 alone", 0x21, 0, 0, 2},
        {"bit 17 alone", 0x11, 0, 0, 1},
        {"bit 18 alone", 0x20001, 0, 0, 1},
        {"bit 22 alone", 0x801, 0, 0, 1},
        {"bits 16 and 17: no single fault", 0x19, 0, 0, 0},
        {"bits 16 and 20: no single fault", 0x29, 0, 0, 0},
        {"bit 19 alone", 0x1, 0, 1u << 27, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        raid();
        // The flag is ORed in so that the flags raid() has already laid out stay set; overwriting
        // the word could change more than the case intends.
        identify().put_u32(id::kEvenMoreControllerFlags, identify().u32(id::kEvenMoreControllerFlags) | c.even_more);
        fx().cache_config_status().put_u32(kCacheStatus, c.cache_status).put_u16(kCacheDisableCode, c.disable_code);
        start();
        EXPECT_EQ(OV_GetControllerHealth(cda()), c.health) << std::hex << OV_GetControllerStatusInfo(cda());
    }
    raid();
    identify().put_u16(234, 1u << 13);
    start();
    EXPECT_EQ(OV_GetControllerHealth(cda()), 2u) << "configuration not consistent";
    restart();
    // The error is set before init(), so the controller can't be identified from the outset. Its
    // health must then be 2, not the 0 that an empty status might suggest.
    ctrl().set_bmic_error(fx::cmd::kIdentifyController, 0, 0, sim::Reply::illegal_request());
    init();
    EXPECT_EQ(OV_GetControllerHealth(cda()), 2u);
}

// Results: 0 a battery has failed, 1 there is none, 2 not fully charged, 3 charged. The failed,
// charged and installed words are maps with one bit per battery.
TEST_F(Status, BackupPowerSourceStatus) {
    struct Case {
        const char* name;
        uint16_t count, failed, status_bits, installed;
        uint32_t cache_status, fixed;
        uint16_t disable_code;
        uint32_t expected;
    };
    // When the fixed part covers the installed map, every installed battery must be charged: 0x1
    // against 0x3 gives 2. With a fixed length of 228 the map is left out and the count is used:
    // one charged of one gives 3, one of two gives 2. In the last two rows the disabled cache's
    // reason outweighs the charge bits: code 12 gives 2 though the battery is charged, and code 3
    // gives 3 though it isn't.
    const Case kCases[] = {
        {"no battery", 0, 0, 0, 0, 0, 512, 0, 1},
        {"a failed battery", 2, 0x1, 0x3, 0x3, 0, 512, 0, 0},
        {"charged", 2, 0, 0x3, 0x3, 0, 512, 0, 3},
        {"one of two installed charged", 2, 0, 0x1, 0x3, 0, 512, 0, 2},
        {"installed map beyond the fixed part", 1, 0, 0x1, 0x3, 0, 228, 0, 3},
        {"fewer charged than counted", 2, 0, 0x1, 0x1, 0, 228, 0, 2},
        {"cache disabled while charging", 1, 0, 0x1, 0x1, 0x2, 512, 12, 2},
        {"cache disabled for another reason", 1, 0, 0x0, 0x1, 0x4, 512, 3, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        fx().cache_config_status()
            .put_u16(kBatteryCount, c.count)
            .put_u16(kFailedBatteries, c.failed)
            .put_u16(kBatteryStatus, c.status_bits)
            .put_u16(kInstalledBatteries, c.installed)
            .put_u32(kCacheStatus, c.cache_status)
            .put_u32(kFixedLength, c.fixed)
            .put_u16(kCacheDisableCode, c.disable_code);
        start();
        EXPECT_EQ(OV_GetControllerBackupPowerSourceStatus(cda()), c.expected);
    }
}

TEST_F(Status, BackupPowerSourceInfoAndGreenBackup) {
    fresh();
    // The bit on page 0x3 opens the power-source query, and the one on page 0x1 is there for green
    // backup. Both queries also get a battery count of 1 below.
    pages({{0x3, 0x1, fx::page_data(2, {{0, 0x02}})}, {0x1, 0x1, fx::page_data(2, {{0, 0x10}})}});
    // These fields are packed without padding from 232 to 247, so several words start at odd
    // offsets. The distinct values would show a field read from a neighbour's place.
    fx().cache_config_status()
        .put_u16(kBatteryCount, 1)
        .put_u8(232, 3)
        .put_u16(233, 0x1234)
        .put_u32(235, 0xA0A0A0A0)
        .put_u32(239, 0xB0B0B0B0)
        .put_u8(243, 4)
        .put_u8(244, 5)
        .put_u16(245, 0x0607)
        .put_u8(247, 0x88);
    sim::Buffer& bps = ctrl().bmic_buffer(0xBF);
    bps.resize(512);
    // Word i holds 0x100 + i, so each output value tells which reply word it came from.
    for (uint16_t i = 0; i < 9; ++i) bps.put_u16(2 * i, static_cast<uint16_t>(0x100 + i));
    start();
    uint16_t info[9] = {};
    ASSERT_EQ(OV_GetControllerBackupPowerSourceInfo(cda(), info), 1u);
    // Output slots 0 to 7 take reply words 1 to 8, and reply word 0 goes to the last slot.
    const uint16_t kExpected[9] = {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108, 0x100};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(info[i], kExpected[i]) << i;
    EXPECT_EQ(OV_GetControllerBackupPowerSourceInfo(cda(), nullptr), 5u);
    GREEN_BACKUP_INFO g{};
    ASSERT_EQ(OV_GetControllerGreenBackupInfo(cda(), &g), 1u);
    EXPECT_EQ(g.bBackupPowerStatus, 3);
    EXPECT_EQ(g.wTotalNumberOfBackups, 0x1234);
    EXPECT_EQ(g.dwLastBackupTime, 0xA0A0A0A0u);
    EXPECT_EQ(g.dwLastRestoreTime, 0xB0B0B0B0u);
    EXPECT_EQ(g.bGreenBackupProcessorVersionMajor, 4);
    EXPECT_EQ(g.bGreenBackupProcessorVersionMinor, 5);
    EXPECT_EQ(g.wBackupHardwareError, 0x0607);
    EXPECT_EQ(g.bGreenBackupFlags, 0x88);
    EXPECT_EQ(OV_GetControllerGreenBackupInfo(cda(), nullptr), 2u);
    // The query has already succeeded once, and the error must still show as 4: the reply is
    // fetched again on each call and not kept.
    ctrl().set_bmic_error(0xBF, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetControllerBackupPowerSourceInfo(cda(), info), 4u);

    fresh();
    fx().cache_config_status().put_u16(kBatteryCount, 1);
    start();
    // A battery is counted here but the feature bits are absent, so lack of support is reported
    // first. The next block has the support bit without a battery and gets 3.
    EXPECT_EQ(OV_GetControllerBackupPowerSourceInfo(cda(), info), 2u) << "not supported";
    EXPECT_EQ(OV_GetControllerGreenBackupInfo(cda(), &g), 3u) << "not supported";
    fresh();
    pages({{0x3, 0x1, fx::page_data(2, {{0, 0x02}})}});
    start();
    EXPECT_EQ(OV_GetControllerBackupPowerSourceInfo(cda(), info), 3u) << "no battery";
    // With no battery the query must stop before sending the command, not send it and discard the
    // reply.
    EXPECT_EQ(journal().count_bmic(0xBF), 0u);
}

TEST_F(Status, RebootReasons) {
    struct Case {
        const char* name;
        uint32_t reboot_reason;
        uint64_t expected;
    };
    // The controller's bits are mapped one by one and not shifted: bit 0 becomes 0x40, bit 2
    // becomes 0x4 and bit 31 becomes 0x1. A bit with no entry of its own, such as 20 or 30, isn't
    // dropped but becomes the top bit of the 64-bit result, so the caller still learns that a
    // reboot is needed.
    const Case kCases[] = {
        {"none", 0, 0},
        {"cold boot", 1u << 31, 0x1},
        {"power mode changed", 1u << 2, 0x4},
        {"firmware updated", 1u << 0, 0x40},
        {"CPLD updated", 1u << 1, 0x80},
        {"SED unlocked", 1u << 5, 0x200},
        {"relaxed ordering", 1u << 6, 0x100},
        {"MRRS", 1u << 7, 0x2000},
        {"encryption enablement", 1u << 8, 0x800},
        {"rekey", 1u << 9, 0x1000},
        {"sanitize lock", 1u << 10, 0x400},
        {"remote SED mode", 1u << 11, 0x4000},
        {"remote SED rekey", 1u << 12, 0x8000},
        {"dirty cache", 1u << 13, 0x10000},
        {"cache after security update", 1u << 14, 0x20000},
        {"cache module recovery", 1u << 15, 0x40000},
        {"NVMe management", 1u << 16, 0x80000},
        {"PCIe rate", 1u << 17, 0x100000},
        {"OOB interface", 1u << 4, 0x10},
        {"discovery configuration", 1u << 3, 0x20},
        {"bit 20 alone", 1u << 20, 1ull << 63},
        {"bit 30 alone", 1u << 30, 1ull << 63},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // This page bit declares that the controller reports reboot reasons. Without it the word
        // at kRebootReason is ignored, as the end of the test checks with all bits set.
        pages({{0xE, 0x4, fx::page_data(1, {{0, 0x02}})}});
        identify().put_u32(kRebootReason, c.reboot_reason);
        start();
        EXPECT_EQ(OV_ControllerRebootRequired(cda()), c.expected);
    }
    // Without reboot reasons the controller's word is not read.
    fresh();
    identify().put_u32(kRebootReason, 0xFFFFFFFF);
    start();
    EXPECT_EQ(OV_ControllerRebootRequired(cda()), 0u);
}

TEST_F(Status, RebootReasonsFromPowerModesAndConnectors) {
    struct Case {
        const char* name;
        uint32_t warnings;
        uint8_t pending_mode;
        uint64_t expected;
    };
    // Power-mode warnings feed the same result bits as the reason word: warning bit 0 gives 0x4
    // and bit 6 gives 0x1, the values that reason bits 2 and 31 give in RebootReasons. A pending
    // connector mode has a bit of its own, 0x8.
    const Case kCases[] = {
        {"power-mode warning bit 0", 0x01, 0, 0x4},
        {"power-mode warning bit 4", 0x10, 0, 0x2},
        {"power-mode warning bit 6", 0x40, 0, 0x1},
        {"a connector's mode pending", 0, 1, 0x8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        fx().power_mode().put_u32(0, 2).put_u32(4, 2).put_u32(8, c.warnings);
        fx().controller_parameters().put_u8(fx::controller_parameters::kConnectorMode, c.pending_mode);
        start();
        // The mask keeps bits 0 to 3 and bit 5, so each case must raise its own bit and none of
        // the others among them. Reasons outside the mask don't affect the comparison.
        EXPECT_EQ(OV_ControllerRebootRequired(cda()) & 0x2F, c.expected);
    }
}

}  // namespace
