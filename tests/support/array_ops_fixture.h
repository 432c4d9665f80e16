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

// A feature page the fixture's pages do not carry; a later entry of a page wins.
struct ExtraPage {
    uint8_t page, sub_page;
    Bytes data;
};

struct Pages {
    uint8_t raid0 = kSplitMirror, raid1 = kExtendedMaps, raid2 = kAutoReplace, raid5 = kNWay;
    uint8_t background = kResync;
    uint8_t misc1 = kHeal | kMove;
    std::vector<ExtraPage> more = {};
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
        for (const ExtraPage& e : p.more) pages.page(e.page, e.sub_page, e.data);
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

    // ---- States the check tables reach, each on top of the fixture's layout.

    // A check's table: each row on a fresh controller laid out by its row, the
    // check's answer its row's code. A row without a lay-out names a code no
    // state reaches through the interface (its comment says why).
    template <class Cases, class Ask>
    void each_code(const Cases& cases, Ask ask) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (!c.lay_out) continue;
            fresh();
            c.lay_out();
            start();
            EXPECT_EQ(ask(c), c.code);
        }
    }

    // Managed SEDs enabled in local mode, with the managed-SED status bits given.
    void sed_status(uint32_t status, Pages p = {}) {
        p.more.push_back({0x11, 0x1, fx::page_data(4, {{0, 0x01}})});
        pages(p);
        fx().identify().put_u32(id::kManagedSEDModeStatus, kSEDEnabled | kSEDLocal);
        cfg::managed_sed_page(ctrl(), kSEDStatusPage) = sim::Buffer(8);
        cfg::managed_sed_page(ctrl(), kSEDStatusPage).put_u32(0, status);
    }
    // The logical drive secured by its self-encrypting drives, managed SEDs on
    // (status bits as given) and drive encryption reported.
    void sed_secured(uint16_t ld, uint32_t status = 0, Pages p = {}) {
        p.more.push_back(drive_sed_page());
        sed_status(status, p);
        fx().logical_drive_status(ld)
            .put_u32(cfg::lds::kFixedStructureLength, 1100)
            .put_u8(cfg::lds::kManagedSEDVolumeFlags, 0x01);
    }
    // The drive page with self-encrypting drives reported.
    static ExtraPage drive_sed_page() { return {0x6, 0x1, fx::page_data(3, {{0, 0x08}, {1, 0x10}})}; }
    // A self-encrypting drive with the feature bits given on top of bit 0.
    void sed_drive(uint16_t pd, uint32_t features) {
        cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kDriveFeatureFlags, kDriveSED | features);
    }
    // The controller asks for a reboot after a change of NVMe drive management.
    void reboot_pending() {
        pages({.more = {reboot_reasons_page()}});
        reboot_reason();
    }
    // The identify page with reboot reasons reported, and the reason alone.
    static ExtraPage reboot_reasons_page() { return {0xE, 0x4, fx::page_data(4, {{0, 0x02}})}; }
    void reboot_reason() { fx().identify().put_u32(kRebootReason, 1u << 16); }
    // An LU cache logical drive on drive 300: its array, C, is an LU cache array.
    void lu_cache_array() {
        cfg::lay_out_logical_drive(ctrl(), kExtraLD, {arr::kUnassigned}, 0, arr::kBlocksPerDrive);
        config(kExtraLD).put_u8(ldc::kLogicalDriveProperty, 0x04);
        fx().identify().put_u16(id::kExtendedLogicalUnitCount, arr::kLogicalDrives + 1);
    }
    // The logical drive a backup whose primary is gone: its array a backup array alone.
    void orphan_backup(uint16_t ld) {
        config(ld).put_u8(ldc::kLogicalDriveProperty, 0x02).put_u32(ldc::kOtherVolumeSignature, 0x0BAD0000);
    }
    // Array B the primary of a split mirror whose backup (array C) is a logical
    // drive on drive 300; drive 4 is free in its place.
    void split_primary_b() {
        cfg::lay_out_logical_drive(ctrl(), kExtraLD, {arr::kUnassigned}, 0, 2 * arr::kBlocksPerDrive);
        fx().identify().put_u16(id::kExtendedLogicalUnitCount, arr::kLogicalDrives + 1);
        const uint32_t primary = config(arr::kSingleLD).u32(ldc::kSignature);
        const uint32_t backup = config(kExtraLD).u32(ldc::kSignature);
        config(arr::kSingleLD).put_u32(ldc::kOtherVolumeSignature, backup);
        config(kExtraLD)
            .put_u8(ldc::kLogicalDriveProperty, 0x02)
            .put_u32(ldc::kOtherVolumeSignature, primary)
            .put_u8(kBIOSDisable, 0x02)
            .put_u32(kBackupTimestamp, 0x12345678);
        present(4);
    }
    // The logical drive a RAID 5 with 64 KiB strips: with no safe full stripe
    // the controller names, it cannot be transformed.
    void parity_ld(uint16_t ld) { config(ld).put_u16(ldc::kFaultToleranceMode, 3).put_u16(kDistribution, 128); }
    // Transformations that need charged backup power, none present.
    void backup_power_needed() { fx().expansion_ability().put_u32(0, 0); }
    // No memory for a transformation.
    void no_transformation_memory() { fx().expansion_ability().put_u32(4, 0); }
    // The controller's state not OK (dwEvenMoreControllerFlags bit 8).
    void controller_not_ok() {
        auto& b = fx().identify();
        b.put_u32(id::kEvenMoreControllerFlags, b.u32(id::kEvenMoreControllerFlags) | 1u << 8);
    }
    // The cache disabled (dwCacheStatus bit 1) for a reason that leaves the
    // controller's state OK.
    void cache_disabled() {
        fx().cache_config_status()
            .put_u32(fx::cache_config_status::kCacheStatus, 0x2)
            .put_u16(fx::cache_config_status::kCacheDisableCode, 5);
    }
    // The drive's logical blocks of `bytes` bytes.
    void block_size(uint16_t pd, uint16_t bytes) { cfg::pd_identify(ctrl(), pd).put_u16(cfg::pd::kBlockSize, bytes); }
    // The drive on a boot connector, boot connectors supported.
    void boot_connector(uint16_t pd, Pages p = {}) {
        p.more.push_back({0x5, 0x1, fx::page_data(2, {{1, 0x10}})});
        pages(p);
        cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kMiscDriveFlags, kMiscBootConnector);
    }
    // Predictive spare activation on (the SAM), with its support.
    void sam_on(Pages p = {}) {
        p.raid2 |= kPredictiveSpareRebuild;
        pages(p);
        auto& b = fx().controller_parameters();
        b.put_u8(fx::controller_parameters::kDriveConfigurationFlags,
                 b.u8(fx::controller_parameters::kDriveConfigurationFlags) |
                     fx::controller_parameters::kPredictiveSpareActivation);
    }
    // The drive predicts its failure (bMoreDeviceFlags).
    void predictive_failure(uint16_t pd) { cfg::pd_identify(ctrl(), pd).put_u8(cfg::pd::kMoreDeviceFlags, 0x07); }
    // Controller encryption on (the encryption page and dwEncryptionStatus bit 0).
    void encryption_on() {
        pages({.more = {{0x7, 0x1, fx::page_data(4, {{0, 0x01}})}}});
        auto& b = fx().identify();
        b.put_u32(id::kEncryptionStatus, b.u32(id::kEncryptionStatus) | 0x1);
    }
    // The drive a self-encrypting drive locked by another controller's key,
    // drive encryption reported.
    void foreign_sed(uint16_t pd) {
        pages({.more = {drive_sed_page()}});
        sed_drive(pd, kDriveForeign);
    }
    // The drive's blocks, fewer than the arrays' drives have.
    void smaller(uint16_t pd) { cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kTotalBlocks, 700000); }
    // The drive of another type: a solid-state SATA drive.
    void other_type(uint16_t pd) {
        cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kRPM, 1).put_u16(cfg::pd::kExtraDeviceFlags, 0x20);
    }
    // The logical drive's status code.
    void ld_status(uint16_t ld, uint8_t code) { fx().logical_drive_status(ld).put_u8(cfg::lds::kUnitStatus, code); }

    // A logical drive the states add after the fixture's: its array is C.
    static constexpr uint16_t kExtraLD = 4;
    static constexpr uint32_t kSEDEnabled = 0x1, kSEDLocal = 0x2;  // dwManagedSEDModeStatus
    // dwStatus of the managed-SED status page: waiting on the adapter
    // password (0), on the master key (7), on key creation (9).
    static constexpr uint32_t kSEDStatusPage = 2;
    static constexpr uint32_t kSEDWaitingOnPassword = 1u << 0, kSEDWaitingOnMasterKey = 1u << 7;
    static constexpr uint32_t kSEDWaitingOnKeyCreation = 1u << 9;
    // dwDriveFeatureFlags: self-encrypting (0), locked by another key (11, 12), Opal (13).
    static constexpr uint32_t kDriveSED = 1u << 0, kDriveOpal = 1u << 13;
    static constexpr uint32_t kDriveForeign = (1u << 11) | (1u << 12);
    static constexpr size_t kRebootReason = 527;              // IDENTIFY_CONTROLLER dwRebootReason
    static constexpr size_t kDistribution = 50;               // LOGICAL_DRIVE_CONFIG wDistribution
    static constexpr uint32_t kMiscBootConnector = 1u << 15;  // dwMiscDriveFlags: on a boot connector
    static constexpr uint8_t kPredictiveSpareRebuild = 0x04;  // RAID page byte 2
    static constexpr uint8_t kAdditionalRAIDInfo = 0x20;      // RAID page byte 1: 4,096-byte blocks
};

}  // namespace arrayops
