// The controller the immediate array operations and split mirrors are tried
// on: the small RAID configuration (arrays A on drives 0 and 1 with logical
// drives 1 and 0, B on drive 2 with dedicated spare 3, drive 300 free), every
// gate the operations consult open, firmware activation idle, and written
// configurations read back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"
#include "writeback.h"

namespace arrayops {

namespace cfg = sim::config;
namespace arr = sim::config::arrays;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace ldc = sim::config::ldc;
using sim::Bytes;
constexpr uint16_t kEnd = 0xFFFF;

// Feature-page bytes of the gates (page 2/1 RAID, 4/1 background, 0xC/1 misc).
constexpr uint8_t kSplitMirror = 0xC0, kExtendedMaps = 0x08, kAutoReplace = 0x01, kNWay = 0x04;
constexpr uint8_t kResync = 0x40, kHeal = 0x02, kMove = 0x08;
constexpr size_t kMaxPerLU = 158;  // IDENTIFY_CONTROLLER wMaximumPhysicalDrivesPerLogicalUnit
constexpr size_t kStatusMissing = 5;  // LOGICAL_DRIVE_STATUS wMissingDriveCount
// LOGICAL_DRIVE_CONFIG offsets beyond the fixture's.
constexpr size_t kDataDistributionMode = 6, kPhysicalDrives = 8, kDrivesConsumed = 14, kDriveAssignment = 46, kSpareAssignment = 52;
constexpr size_t kBreakUpFlags = 56, kBIOSDisable = 73, kGUIMajor = 84, kGUIMinor = 85, kGUIOptions = 86;
constexpr size_t kBackupTimestamp = 89, kBigDriveMap = 98, kBigSpareMap = 114, kDriveTypeMix = 131;
constexpr size_t kOtherVolumeDrive = 232, kMaxDevices = 260;

inline void set_bits(sim::Buffer& b, size_t at, std::initializer_list<uint16_t> numbers) {
    for (uint16_t n : numbers) b.put_u8(at + n / 8, static_cast<uint8_t>(b.u8(at + n / 8) | 1u << (n % 8)));
}

// A case of a check's table: what it lays out on top of the fixture, the
// array it asks about and the code it expects.
struct Refusal {
    const char* name;
    std::function<void()> lay_out;
    uint16_t array;
    uint32_t code;
};

struct Pages {
    uint8_t raid0 = kSplitMirror, raid1 = kExtendedMaps, raid2 = kAutoReplace, raid5 = kNWay;
    uint8_t background = kResync;
    uint8_t misc1 = kHeal | kMove;
};

class ArrayOpsTest : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        lay_out();
    }
    void lay_out(const Pages& p = {}) {
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        for (uint16_t pd : {0, 1, 2, 3, 300}) present(pd);
        for (uint16_t ld : {arr::kSharedLD, arr::kFirstLD, arr::kSingleLD}) config(ld).put_u16(kMaxDevices, 384);
        pages(p);
        fx().identify().put_u16(kMaxPerLU, 32);
        // Transformations without backup power, with room to spare.
        fx().expansion_ability().resize(118).put_u32(0, 0x20).put_u32(4, 1u << 20);
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        sim::writeback::install(ctrl());
    }
    // A drive of the arrays' size that reports itself present.
    void present(uint16_t pd) {
        cfg::lay_out_present_drive(ctrl(), pd);
        cfg::pd_identify(ctrl(), pd).put_u8(cfg::pd::kDeviceFlags, 0x01);
    }
    void pages(const Pages& p) {
        auto pages = fx::default_feature_pages();
        pages.page(0x2, 0x1, fx::page_data(9, {{0, p.raid0}, {1, p.raid1}, {2, p.raid2}, {4, 0x1B}, {5, p.raid5}}));
        pages.page(0x4, 0x1, fx::page_data(4, {{0, static_cast<uint8_t>(0x01 | p.background)}, {2, 0x01}}));
        pages.page(0x6, 0x1, fx::page_data(3, {{0, 0x08}}));  // 2 TB drives: the wide fields count
        pages.page(0xC, 0x1, fx::page_data(8, {{1, p.misc1}}));
        fx().feature_pages(pages);
    }
    void start() {
        uninit();
        ASSERT_EQ(init(), OV_CDA_READY);
    }
    // The controller as the fixture lays it out, the area dropped.
    virtual void fresh() {
        restart();
        lay_out();
    }
    // Each case on a fresh controller with the area started.
    template <class Cases, class Check>
    void each_case(const Cases& cases, Check check) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            fresh();
            c.lay_out();
            start();
            check(c);
        }
    }
    void activation_running() { fx().online_firmware_activation_status().put_u8(0, 5); }
    // The numbers a walk gives, from 0xFFFF to its end.
    template <class Next>
    static std::vector<uint16_t> walk(Next next) {
        std::vector<uint16_t> out;
        for (uint16_t n = next(kEnd); n != kEnd && out.size() < 400; n = next(n)) out.push_back(n);
        return out;
    }
    // Array A without its gap: logical drive 0 right after logical drive 1.
    void back_to_back() {
        config(arr::kSharedLD).put_u32(ldc::kDataOffset, arr::kBlocksPerDrive);
    }
    sim::Buffer& config(uint16_t ld) { return cfg::ld_config(ctrl(), ld); }
    // Every configuration written for the drive with the command, oldest first.
    const std::vector<Bytes>& written(uint8_t command, uint16_t ld) { return ctrl().bmic_writes(command, 0, ld); }
    size_t writes_of(uint8_t command) {
        return journal().count_bmic(command, std::nullopt, std::nullopt, false);
    }
    // Configuration writes of any kind.
    size_t configuration_writes() {
        return writes_of(fx::cmd::kSetConfiguration) + writes_of(fx::cmd::kChangeConfiguration) +
               writes_of(fx::cmd::kJoinSplitMirror) + writes_of(fx::cmd::kLabelLogicalDrive);
    }
    // The area re-read the controller: IDENTIFY_CONTROLLER went over the wire again.
    bool reinitialized() { return journal().count_bmic(fx::cmd::kIdentifyController, 0, 0, true) > 0; }
    static bool bit(const Bytes& b, size_t map, uint16_t d) { return (b.at(map + d / 8) >> (d % 8)) & 1; }
    static std::vector<uint16_t> bits(const Bytes& b, size_t map, size_t bytes) {
        std::vector<uint16_t> out;
        for (size_t d = 0; d < 8 * bytes; ++d)
            if (bit(b, map, static_cast<uint16_t>(d))) out.push_back(static_cast<uint16_t>(d));
        return out;
    }
    // A drive's status reports it failed (IDENTIFY data of a dead drive).
    void fail_drive(uint16_t ld, uint16_t pd) {
        fx().logical_drive_status(ld).put_u8(arr::kFailureMapAt + pd / 8,
                                             static_cast<uint8_t>(1u << (pd % 8)));
    }
};

}  // namespace arrayops
