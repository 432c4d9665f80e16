// Array changes of the working copy: what each check answers, and what its
// act changes in the copy (and that a refused act changes nothing). The copy
// is edited in place to make each case.
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "korvn_config.h"
#include "kv_test.h"
#include "volume_fixture.h"

namespace {

namespace cfg = sim::config;
namespace fxs = sim::fixture;
namespace vol = sim::volumes;
// Marks both ends of an enumeration: passed in, it asks for the first number, and returned, it
// says there is no further one. A refused OV_CreateEditableArray answers with the same value in
// place of a slot number.
constexpr uint16_t kEnd = 0xFFFF;
using Walk = std::vector<uint16_t>;
// The drives that layout() reports present. The jump from 7 to 300 keeps the numbers from being
// contiguous, so an enumeration has to cross a gap: the addable drives of the starting copy come
// out as 4, 5, 6, 7, 300.
constexpr uint16_t kDrives[] = {0, 1, 2, 3, 4, 5, 6, 7, 300};

// Fixture for checks and acts on the editable copy. The order matters: SetUp() lays out the
// simulated controller, a test then changes its buffers, start() reads them and makes the copy,
// and from then on copy(), array(), ld() and usage() edit that copy in place. A buffer changed
// after start() reaches the checks only once the controller is read again.
class ArrayEdit : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        layout();
    }
    // The next case of a table: the controller laid out again.
    void again() {
        // Callers add their own controller changes after again() and then call start(). What a
        // former row wrote to the buffers or the copy is not meant to survive this call, so a row
        // may leave either in a bent state.
        restart();
        layout();
    }
    // Builds the state the numbers in the tests refer to. Array 0 mirrors drives 0 and 1 and holds
    // logical drives 1 and 0, in that list order; array 1 is the RAID 0 of drive 2 with logical
    // drive 3 and drive 3 as dedicated spare. There is no logical drive 2, which some tests use as
    // a number without a record.
    void layout() {
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        // The shared drive right behind the first, so that array 0 has no gap.
        cfg::lay_out_logical_drive(ctrl(), cfg::arrays::kSharedLD, {0, 1}, cfg::arrays::kBlocksPerDrive,
                                   cfg::arrays::kBlocksPerDrive);
        // Together with drive 300 these are the unassigned drives of the starting state. Tests
        // that need every drive assigned have to change the usage of exactly these five.
        for (uint16_t pd : {4, 5, 6, 7}) cfg::lay_out_present_drive(ctrl(), pd);
        // Every drive reports itself present, so that none reads failed.
        for (uint16_t pd : kDrives) cfg::pd_identify(ctrl(), pd).put_u8(cfg::pd::kDeviceFlags, 0x01);
        // Several expected codes rest on this 128: a spare count of 128 is at the limit (code 9),
        // and a list of 128 drives for an array that has one already is too long (code 12). Tests
        // of a small limit write 2 here before the copy is made.
        fx().identify().put_u16(fxs::identify::kMaximumPhysicalDrivesPerLogicalUnit, 128);
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        pages();
    }
    // The default pages plus auto-replace spares (2/1 byte 2), self-encrypting
    // drives (6/1), IO bypass (8/1) and encryption (7/1), so that a lock can
    // be reported; RAID levels 0, 1 (with 1+0), 5 and 6 (2/1 byte 4),
    // managed SEDs (11/1) when asked, IO bypass as given, and with `misc_1`
    // the miscellaneous page (C/1) with that byte 1.
    void pages(uint8_t auto_replace = 0x01, uint8_t raid_levels = 0x1B, bool managed_sed = false,
               uint8_t io_bypass = 0x02, uint8_t misc_1 = 0) {
        fxs::FeaturePages p;
        p.page(0x1, 0x2, fxs::page_data(20, {{0, 0x20}, {2, 2}, {19, 0x07}}));
        // RAID levels are bits of byte 4, so a level is taken away by dropping its bit: 0x1B is 1
        // 1011 in binary and 0x13 is 1 0011, which leaves out bit 3 and with it RAID 5. The whole
        // set of pages is built on each call, so an argument that is not passed goes back to its
        // default.
        p.page(0x2, 0x1, fxs::page_data(9, {{2, auto_replace}, {4, raid_levels}}));
        p.page(0x4, 0x1, fxs::page_data(4, {{0, 0x01}, {2, 0x01}}));
        p.page(0x6, 0x1, fxs::page_data(3, {{1, 0x10}}));
        p.page(0x7, 0x1, fxs::page_data(4, {{0, 0x01}}));
        p.page(0x8, 0x1, fxs::page_data(4, {{0, io_bypass}}));
        p.page(0x9, 0x1, fxs::page_data(3, {{0, 0x07}, {2, 0x08}}));
        p.page(0xE, 0x6, fxs::page_data(4, {{1, 0x01}}));
        // Left out unless asked for, so that the ordinary tests run on a controller that does not
        // report managed SEDs through its pages. managed_seds() asks for it and sets the matching
        // identify word as well.
        if (managed_sed) p.page(0x11, 0x1, fxs::page_data(4, {{0, 0x07}}));
        // With misc_1 at 0 the page is absent, not present with a zero byte. That is the default,
        // and it is why a swap that is fine in other respects answers 17 until a test passes 0x02
        // here.
        if (misc_1) p.page(0xC, 0x1, fxs::page_data(8, {{1, misc_1}}));
        fx().feature_pages(p);
    }
    // The controller locked: boot password status bit 1.
    void lock() { ctrl().bmic_buffer(fxs::cmd::kEncryption, 6).resize(4).put_u16(0, 0x2); }
    // Call this after the controller's buffers are set, since the copy is made from them here. The
    // ASSERT macros return from this helper alone when they fail; the calling test goes on to its
    // next statement, so the first failure reported is the one to look at.
    void start() {
        ASSERT_EQ(init(), OV_CDA_READY);
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        // Drops what initialising and creating the copy have logged, so that a later
        // kvtest::logged() can be met only by a call the test itself makes.
        kvtest::captured().clear();
    }
    // Dereferences the pointer held by the handle, so it may be used only between start() and
    // OV_DestroyEditableConfiguration. Tests of the answer without a copy go through the OV_
    // functions after that point.
    EDITABLE_CONFIGURATION& copy() { return *cda()->editable_configuration; }
    // Indexed by array slot, and the slot has to be filled. In the starting state that means 0 or
    // 1; slot 2 exists once a test has created an array, and deleting an array moves the later
    // ones down.
    editable_array& array(uint16_t a) { return *copy().editable_array_list[a]; }
    // Indexed by logical drive number, not by position: the starting copy has records at 0, 1 and
    // 3 and none at 2.
    editable_ld& ld(uint16_t n) { return *copy().editable_ld_list[n]; }
    // Indexed by physical drive number. The values the tests rely on are 1 for available, 2 for a
    // data drive, 3 for an auto-replace spare, 4 for a dedicated spare, 5 for an active dedicated
    // one and 6 for a data drive of the controller that is being removed.
    uint8_t& usage(uint16_t pd) { return copy().editable_pd_list[pd].usage; }
    // Replaces the array's spare list by plain writes, without the checks and without marking
    // logical drives as changed. A drive that drops out of the list keeps its old usage, so a test
    // that needs it available again has to set that itself.
    void spares(uint16_t a, std::initializer_list<std::pair<uint16_t, uint8_t>> drives) {
        array(a).spare_drive_count = 0;
        for (auto [pd, u] : drives) {
            array(a).spare_drives[array(a).spare_drive_count++] = pd;
            usage(pd) = u;
        }
    }
    // Same as spares() for the data drives, with usage 2 for each drive listed. A drive left out
    // stays marked as a data drive: going from {0, 1, 4, 5} back to {0, 1} leaves 4 and 5 at usage
    // 2 until the test resets them.
    void data(uint16_t a, std::initializer_list<uint16_t> drives) {
        array(a).data_drive_count = 0;
        for (uint16_t pd : drives) {
            array(a).data_drives[array(a).data_drive_count++] = pd;
            usage(pd) = 2;
        }
    }
    // Collects an enumeration into a vector so that it can be compared as a whole. The callable
    // gets the previous number and returns the following one, starting from kEnd and ending when
    // kEnd comes back.
    template <class Next>
    static Walk walk(Next next) {
        Walk out;
        // The cap of 400 numbers ends an enumeration that does not return to kEnd, so such a fault
        // shows as a failed comparison with a long list and not as a test that hangs.
        for (uint16_t n = next(kEnd); n != kEnd && out.size() < 400; n = next(n)) out.push_back(n);
        return out;
    }
    // Copies n entries from a bare list, since the lists in the copy are fixed arrays whose valid
    // part is given by a separate count. Entries behind the count are left out of the comparison.
    Walk list(const uint16_t* p, uint16_t n) { return Walk(p, p + n); }
    // A new copy of the controller as it is now.
    void restart_copy() {
        // The library is shut down and initialised again so that limits read from the controller
        // at that time are taken anew; recreating the copy alone would not show that. Unlike
        // start() this keeps the captured log.
        OV_DestroyEditableConfiguration(cda());
        uninit();
        ASSERT_EQ(init(), OV_CDA_READY);
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    }
    // The log lines contain the handle as a pointer, which differs from run to run, so the
    // expected text is put together with the same %p formatting.
    std::string ptr() {
        char s[32];
        std::snprintf(s, sizeof s, "%p", static_cast<void*>(cda()));
        return s;
    }

    // ---- Controller states of the long checks' code tables, each set on the
    // simulated controller before the copy is made.

    // Spares activate on a predictive failure: the RAID page's spare flags
    // (byte 2 bit 2) and CONTROLLER_PARAMETERS' drive configuration flags (bit 7).
    void predictive_spare_activation() {
        // Keeps bit 0, the auto-replace support the default page has, and adds bit 2. Passing 0x04
        // alone would also take auto-replace away and change answers that have nothing to do with
        // predictive failures.
        pages(0x01 | 0x04);
        fx().controller_parameters().put_u8(fxs::controller_parameters::kDriveConfigurationFlags,
                                            fxs::controller_parameters::kPredictiveSpareActivation);
    }
    // SMART predictive failure supported and enabled (bMoreDeviceFlags bits 0
    // and 2) and tripped (bit 1).
    void predictive_failure(uint16_t pd) { cfg::pd_identify(ctrl(), pd).put_u8(cfg::pd::kMoreDeviceFlags, 0x07); }
    // A drive the controller does not support for configuration (bTRQSupport not 0).
    void unusable(uint16_t pd) { cfg::pd_identify(ctrl(), pd).put_u8(cfg::pd::kTRQSupport, 1); }
    // Writes the whole feature word, so flags a drive had before are gone. A drive that is to be
    // both Opal and owned by another party needs both flags in one call.
    void drive_features(uint16_t pd, uint32_t flags) {
        cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kDriveFeatureFlags, flags);
    }
    // SED management enabled in local mode (dwManagedSEDModeStatus bits 0 and
    // 1), with the managed-SED status page's dwStatus bits given.
    void managed_seds(uint32_t status = 0) {
        // Writes the complete page set with default values and the managed-SED page added, so a
        // different auto-replace, RAID level or IO bypass byte set earlier in the same row is lost
        // here.
        pages(0x01, 0x1B, true);
        fx().identify().put_u32(fxs::identify::kManagedSEDModeStatus, 0x3);
        cfg::managed_sed_page(ctrl(), 2).resize(8).put_u32(0, status);
    }
    // A backup power source of one battery; `cache_status` is dwCacheStatus
    // (bit 0 enabled, bit 1 disabled) with disable code `disable_code`.
    void backup_power(uint32_t cache_status, uint16_t disable_code = 0) {
        namespace ccs = fxs::cache_config_status;
        // Count 1 with status 1 is one battery that is charged, so the checks for charged backup
        // power pass and a row can look at the state of the cache alone. With status 0x2 and code
        // 5 the cache is disabled while the controller still reads as OK, which start() needs to
        // get a copy.
        fx().cache_config_status()
            .resize(ccs::kSize)
            .put_u16(ccs::kBatteryCount, 1)
            .put_u16(ccs::kBatteryStatus, 1)
            .put_u32(ccs::kCacheStatus, cache_status)
            .put_u16(ccs::kCacheDisableCode, disable_code);
    }
    // A solid-state drive (an RPM of 1 with the extra flag that says so).
    void solid_state(uint16_t pd) {
        cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kRPM, 1).put_u16(cfg::pd::kExtraDeviceFlags, 0x20);
    }

    // The state byte of a logical drive's LU cache statistics.
    void lu_cache_state(uint16_t n, uint8_t state) {
        // Two values are used in the delete tests: 0x20 makes an LU cache drive count as busy, and
        // for a write-back cache as not flushed; 0x80 is a state that needs no flush. The
        // statistics belong to the controller, so they are set before start().
        vol::lu_stats_of(ctrl(), n).resize(vol::lu_stats::kSize).put_u8(vol::lu_stats::kCacheState, state);
    }
};

// The type is 1 for auto-replace and 2 for dedicated, taken from the first spare whose usage is 3,
// 4 or 5; other usages are skipped. With spares of usage 2, 6 and 3 in that order the first two
// decide nothing and the third gives 1. If none decides, the answer is 0, the same as for an array
// without spares.
TEST_F(ArrayEdit, SpareTypeIsDecidedByTheFirstSpareOfAKnownUsage) {
    start();
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), 2) << "the dedicated spare of the fixture";
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 0), 0) << "no spare";
    struct Case {
        const char* name;
        std::initializer_list<std::pair<uint16_t, uint8_t>> drives;
        uint8_t type;
    };
    const Case kCases[] = {
        {"auto-replace", {{3, 3}}, 1},
        {"dedicated", {{3, 4}}, 2},
        {"active dedicated", {{3, 5}}, 2},
        {"other usages passed over", {{3, 2}, {4, 6}, {5, 3}}, 1},
        {"the first decides", {{3, 4}, {4, 3}}, 2},
        {"none decides", {{3, 1}, {4, 2}}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Rewrites the list and the usages for the row, so the rows do not depend on one another
        // although they share one copy.
        spares(1, c.drives);
        EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), c.type);
    }
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 2), 0) << "an empty slot";
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 64), 0) << "beyond the slots";
    array(1).spare_drive_count = 200;  // never read beyond the list, nor a drive beyond the entries
    // Drive 500 lies beyond the drive entries, so no usage can be looked up for it. With a count
    // of 200 as well, an answer other than 0 would mean that something outside the lists had been
    // read.
    for (uint16_t& pd : array(1).spare_drives) pd = 500;
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), 0);
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), 0) << "no copy";
}

// ---- Creation.

TEST_F(ArrayEdit, CreateCheckCodesAndTheLogicalDriveLimit) {
    // The codes are 1 for allowed, 2 without a copy, 3 when the logical drives or the array slots
    // are used up and 4 when no drive is unassigned. The rows holding two conditions show that the
    // limit is tested before the drives.
    start();
    EXPECT_EQ(OV_CanCreateEditableArray(cda()), 1u) << "drive 300 is unassigned";
    struct Case {
        const char* name;
        uint16_t lds;
        uint8_t usage_300;
        uint32_t code;
        uint16_t arrays = 2;
    };
    const Case kCases[] = {
        {"63 of 64 logical drives", 63, 1, 1},
        {"64 of 64", 64, 1, 3},
        {"every drive assigned", 3, 2, 4},
        {"limit before drives", 64, 2, 3},
        {"every array slot taken, also every drive assigned", 3, 2, 3, kMaxEditableArrays},
        {"63 of 64 array slots", 3, 1, 1, kMaxEditableArrays - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // These five are the drives the starting state leaves unassigned. Setting them to 2 leaves
        // no available drive, since drives 0 to 3 already serve the two arrays.
        for (uint16_t pd : {4, 5, 6, 7, 300}) usage(pd) = c.usage_300;
        copy().editable_ld_count = c.lds;
        copy().editable_array_count = c.arrays;
        EXPECT_EQ(OV_CanCreateEditableArray(cda()), c.code);
        // The two checks share the meaning of code 3 and differ in others, so the row compares
        // only whether both report the limit. A row that expects 4 therefore says nothing about
        // the LU cache answer beyond its not being 3.
        EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()) == 3, c.code == 3);
        // Only two array records exist; the other counts are pretended for the check. The true
        // count is put back before anything else walks the arrays.
        copy().editable_array_count = 2;
    }
    // Back to the three logical drives the copy holds, before the copy is destroyed.
    copy().editable_ld_count = 3;
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanCreateEditableArray(cda()), 2u);
    EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()), 2u);
    EXPECT_EQ(OV_CreateEditableArray(cda()), kEnd);
}

TEST_F(ArrayEdit, CreateCheckOfALockedController) {
    // The same lock has a code of its own in each check: 6 here and 9 for the LU cache array. The
    // act repeats the check, so it returns kEnd and the array count stays at 2.
    lock();
    start();
    EXPECT_EQ(OV_CanCreateEditableArray(cda()), 6u);
    EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()), 9u);
    EXPECT_EQ(OV_CreateEditableArray(cda()), kEnd);
    EXPECT_EQ(copy().editable_array_count, 2u);
}

TEST_F(ArrayEdit, CreateChecksRefuseALockedControllerBeforeTheLimit) {
    lock();
    start();
    // 64 logical drives would give 3, and the next line takes away the last available drive, which
    // would give 4. Both hold at once, and the lock still answers, so it has to be tested before
    // either.
    copy().editable_ld_count = 64;
    for (uint16_t pd : {4, 5, 6, 7, 300}) usage(pd) = 2;
    EXPECT_EQ(OV_CanCreateEditableArray(cda()), 6u);
    EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()), 9u);
    copy().editable_ld_count = 3;
}

TEST_F(ArrayEdit, ANewArrayTakesTheNextSlotAndStartsEmpty) {
    start();
    // Arrays 0 and 1 exist, so the new one gets slot 2. The return value is the slot, while the
    // log line ends with the code of the check, 1 for allowed; the two are not to be mixed up when
    // an expectation is written.
    EXPECT_EQ(OV_CreateEditableArray(cda()), 2u);
    EXPECT_TRUE(kvtest::logged("OV_CreateEditableArray(" + ptr() + "):1\n"));
    ASSERT_EQ(copy().editable_array_count, 3u);
    const editable_array& a = array(2);
    // Compared for equality and not by one bit, so that a new array is shown to carry no other
    // flag, such as LU cache or encryption.
    EXPECT_EQ(a.flags, kEditableArrayNew);
    EXPECT_EQ(a.editable_array_number, 2u);
    EXPECT_EQ(a.data_drive_count + a.spare_drive_count + a.logical_drive_count, 0);
    EXPECT_EQ(OV_GetEditableArrayFlags(cda(), 2), 0x1u);

    // Every slot taken: refused, nothing written beyond the slots.
    while (copy().editable_array_count < 64) ASSERT_NE(OV_CreateEditableArray(cda()), kEnd);
    // Here code 3 comes from the 64 array slots, since the copy still holds three logical drives
    // and unassigned physical ones. The count after the refusal proves that no 65th slot was
    // taken.
    EXPECT_EQ(OV_CanCreateEditableArray(cda()), 3u);
    EXPECT_EQ(OV_CreateEditableArray(cda()), kEnd);
    EXPECT_EQ(copy().editable_array_count, 64u);
}

TEST_F(ArrayEdit, LUCacheArrayNeedsASolidStateDriveOfSmallBlocks) {
    start();
    EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()), 4u) << "only rotating drives are free";
    // The free drives are still all rotating at this point, which alone gives 4. Getting 5 shows
    // that an existing LU cache array is tested for first. The flag is set on an ordinary array,
    // since the check goes by the flag.
    array(1).flags |= kEditableArrayLUCache;
    EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()), 5u) << "one LU cache array at most";
    EXPECT_EQ(OV_CreateEditableLUCacheArray(cda()), kEnd);
    EXPECT_TRUE(kvtest::logged("OV_CreateEditableLUCacheArray(" + ptr() + "):5\n"));
    EXPECT_EQ(copy().editable_array_count, 2u);
}

TEST_F(ArrayEdit, LUCacheArrayAndTheBackupPowerSource) {
    // Drive 6: a free solid-state drive of 512-byte blocks.
    cfg::pd_identify(ctrl(), 6).put_u32(cfg::pd::kRPM, 1).put_u16(cfg::pd::kExtraDeviceFlags, 0x20);
    // Byte offsets of two 16-bit fields, written next to each other further down: how many
    // batteries there are, and the status that says whether they are charged.
    constexpr size_t kBatteryCount = 40, kBatteryStatus = 42;  // in CACHE_CONFIG_STATUS
    struct Case {
        const char* name;
        uint16_t batteries, charged;
        uint32_t code;
        bool cache_disabled = false;  // for a reason that leaves the controller OK
        uint64_t ld3_flags = 0;
        bool read_cache_at_minimum = false;
    };
    // The order shown by the rows: an unusable cache, disabled or with its battery still charging,
    // gives 7 ahead of the missing power source, which gives 10, and ahead of an array
    // transforming, which gives 8. A row for a new condition should hold a later condition as
    // well, so that the order stays covered.
    const Case kCases[] = {
        {"no backup power source", 0, 0, 10},
        {"no backup power source, the cache disabled", 0, 0, 7, true},
        {"charging", 1, 0, 7},
        {"charged, a read cache that may not change while the cache is disabled", 1, 1, 7, true},
        {"charged, the cache disabled, also an array transforming", 1, 1, 7, true, kEditableLDMoveArray, true},
        {"charged, an array transforming", 1, 1, 8, false, kEditableLDMoveArray},
        {"charged", 1, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        again();
        // again() has laid the drives out anew, which made drive 6 a rotating one, so it has to be
        // made solid state for each row. Otherwise every row would end at code 4, the answer when
        // only rotating drives are free.
        cfg::pd_identify(ctrl(), 6).put_u32(cfg::pd::kRPM, 1).put_u16(cfg::pd::kExtraDeviceFlags, 0x20);
        fx().cache_config_status()
            .resize(fxs::cache_config_status::kSize)
            .put_u16(kBatteryCount, c.batteries)
            .put_u16(kBatteryStatus, c.charged);
        if (c.cache_disabled)
            fx().cache_config_status()
                .put_u32(fxs::cache_config_status::kCacheStatus, 0x2)
                .put_u16(fxs::cache_config_status::kCacheDisableCode, 5);
        start();
        ld(3).flags |= c.ld3_flags;
        // The low byte of the limits is the smallest share the read cache may have. With the copy
        // already at that share, creating the array would have no cache split to change, and the
        // row shows that the disabled cache refuses all the same.
        if (c.read_cache_at_minimum)
            copy().controller_read_cache_percent =
                static_cast<uint8_t>(OV_GetEditableControllerReadCachePercentLimits(cda()) & 0xFF);
        EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()), c.code);
        if (c.code != 1) {
            EXPECT_EQ(OV_CreateEditableLUCacheArray(cda()), kEnd);
            EXPECT_EQ(copy().editable_array_count, 2u);
            continue;
        }
        // The read cache takes the smallest share it may have.
        const auto minimum = static_cast<uint8_t>(OV_GetEditableControllerReadCachePercentLimits(cda()) & 0xFF);
        // Starts 5 points above the minimum so that the drop made by the creation can be seen. If
        // the share were at the minimum already, the later comparison would hold without anything
        // having been done.
        copy().controller_read_cache_percent = static_cast<uint8_t>(minimum + 5);
        // Clears what the copy has collected so far, so that the equality below proves that the
        // act sets the cache-changed flag and nothing else.
        copy().flags = 0;
        ASSERT_EQ(OV_CreateEditableLUCacheArray(cda()), 2u);
        EXPECT_EQ(array(2).flags, kEditableArrayNew | kEditableArrayLUCache);
        EXPECT_EQ(copy().controller_read_cache_percent, minimum);
        EXPECT_EQ(copy().flags, kConfigCacheChanged);
        EXPECT_EQ(OV_CanCreateEditableLUCacheArray(cda()), 5u) << "one LU cache array at most";
    }
}

// ---- Size.

TEST_F(ArrayEdit, SizeKinds) {
    // Three drives of 1,000,000 blocks give 3,000,000 blocks as kind 1 and, times 512,
    // 1,536,000,000 bytes as kind 2. The logical drive uses 400,000 blocks on each drive, so
    // 600,000 x 3 = 1,800,000 are free (kind 3), or 921,600,000 bytes (kind 4). Kind 5 is the
    // block size, and kinds outside 1 to 5 give 0.
    start();
    editable_array& a = array(1);
    data(1, {2, 4, 5});
    a.common_drive_size_blocks = 1000000;
    a.common_block_size = 512;
    a.alignment_size_blocks = 1;
    ld(3).physical_drive_offset_block = 0;
    ld(3).physical_drive_blocks_per_drive = 400000;
    struct Case {
        uint32_t kind;
        uint64_t value;
    };
    for (const Case& c : {Case{1, 3000000}, Case{2, 1536000000}, Case{3, 1800000}, Case{4, 921600000}, Case{5, 512},
                          Case{0, 0}, Case{6, 0}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(OV_GetEditableArraySize(cda(), 1, c.kind), c.value);
    }
    // A layout beyond the drives gives no free space rather than a wrapped one.
    ld(3).physical_drive_blocks_per_drive = 2000000;
    EXPECT_EQ(OV_GetEditableArraySize(cda(), 1, 3), 0u);
    EXPECT_EQ(OV_GetEditableArraySize(cda(), 2, 1), 0u) << "an empty slot";
    // Asks for the block size, the one kind that does not depend on drives or layout, so the 0
    // comes from the slot number being out of range.
    EXPECT_EQ(OV_GetEditableArraySize(cda(), 64, 5), 0u);
}

// ---- Deletion.

TEST_F(ArrayEdit, DeletingTheFirstOfThreeArraysRenumbersTheOthers) {
    start();
    ASSERT_EQ(OV_CreateEditableArray(cda()), 2u);
    // Keeps the addresses of the records, so that the comparisons below show the same records
    // moved one slot down and not copies of them. The numbers stored in the records have to
    // follow, which is tested separately.
    editable_array* second = copy().editable_array_list[1];
    editable_array* third = copy().editable_array_list[2];
    EXPECT_EQ(OV_CanDeleteEditableArray(cda(), 0), 1u);
    EXPECT_EQ(OV_DeleteEditableArray(cda(), 0), 1u);
    EXPECT_TRUE(kvtest::logged("OV_DeleteEditableArray(" + ptr() + ", 0):1\n"));
    ASSERT_EQ(copy().editable_array_count, 2u);
    EXPECT_EQ(copy().editable_array_list[0], second);
    EXPECT_EQ(copy().editable_array_list[1], third);
    EXPECT_EQ(copy().editable_array_list[2], nullptr);
    EXPECT_EQ(second->editable_array_number, 0u);
    EXPECT_EQ(third->editable_array_number, 1u);
    EXPECT_EQ(ld(3).editable_array_number, 0u) << "the logical drive follows its array";
    // The existing LDs are listed for the commit, last of the array's list first.
    EXPECT_EQ(list(copy().deleted_logical_drives, copy().deleted_ld_count), (Walk{0, 1}));
    // Logical drives keep their numbers: slots 0 and 1 become empty and logical drive 3 stays at
    // 3, whereas the array list closes up. Code that walks the logical drives has to skip empty
    // slots and cannot stop at the count.
    EXPECT_EQ(copy().editable_ld_list[0], nullptr);
    EXPECT_EQ(copy().editable_ld_list[1], nullptr);
    EXPECT_EQ(copy().editable_ld_count, 1u);
    // Deleting an array makes its drives available at once. Removing a single data drive from an
    // array that stays is different: a drive of the controller's array then gets usage 6.
    EXPECT_EQ(usage(0), 1);
    EXPECT_EQ(usage(1), 1);
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrays(cda(), p); }), (Walk{0, 1}));
    // A new array holds nothing the commit must delete.
    EXPECT_EQ(OV_DeleteEditableArray(cda(), 1), 1u);
    // Slot 1 is now the array created in this test, which was third. It has no logical drive, so
    // the list for the commit keeps its two entries from the first deletion.
    EXPECT_EQ(copy().deleted_ld_count, 2u);
    EXPECT_EQ(copy().editable_array_count, 1u);
}

TEST_F(ArrayEdit, DeleteCheckCodes) {
    // The rows fix which answer wins when several apply. A locked SED (9) and missing keys (10)
    // come out ahead of a new logical drive (4) and a busy cache drive (8); an unflushed
    // write-back cache (7) comes ahead of a busy one (8). New arrays and LU cache arrays skip the
    // SED rules, so an LU cache array with a locked SED answers 8 and not 9.
    start();
    struct Case {
        const char* name;
        uint16_t array;
        uint16_t array_flags;
        uint64_t ld_flags, sed_status;
        uint32_t code;
        // A controller of its own, and the copy's LU cache drive of array 1.
        std::function<void()> controller = nullptr;
        bool lu_cache_drive = false;
    };
    // Drive 2 of array 1: a self-encrypting drive (bit 0) that is locked (bit 5).
    const auto locked_sed = [this] { cfg::pd_identify(ctrl(), 2).put_u32(cfg::pd::kDriveFeatureFlags, 0x1 | 0x20); };
    // Logical drive 3 caches write-back (policy 3), its cache in a state that needs no flush.
    const auto write_back = [this] {
        cfg::ld_config(ctrl(), 3).put_u8(vol::config::kLUCacheWritePolicy, 3);
        lu_cache_state(3, 0x80);
    };
    const Case kCases[] = {
        {"an existing array", 1, 0, 0, 0, 1},
        {"an empty slot", 2, 0, 0, 0, 3},
        {"beyond the slots", 64, 0, 0, 0, 3},
        {"a new logical drive", 1, 0, kEditableLDNewDrive, 0, 4},
        {"an LU cache drive caching write-back, not flushed, also busy", 1, 0, 0, 0, 7,
         [this] {
             cfg::ld_config(ctrl(), 3).put_u8(vol::config::kLUCacheWritePolicy, 3);
             lu_cache_state(3, 0x20);
         },
         true},
        {"an LU cache drive caching write-back, flushed", 1, 0, 0, 0, 1, write_back, true},
        {"a busy LU cache drive", 1, 0, 0, 0, 8, [this] { lu_cache_state(3, 0x20); }, true},
        {"a busy LU cache drive of an LU cache array, beside a locked SED", 1, kEditableArrayLUCache, 0, 0, 8,
         [=, this] {
             locked_sed();
             lu_cache_state(3, 0x20);
         },
         true},
        {"a locked SED drive", 1, 0, 0, 0, 9, locked_sed},
        {"a locked SED drive, also a new logical drive", 1, 0, kEditableLDNewDrive, 0, 9, locked_sed},
        {"a locked SED drive, also a busy LU cache drive", 1, 0, 0, 0, 9,
         [=, this] {
             locked_sed();
             lu_cache_state(3, 0x20);
         },
         true},
        {"self-encrypting drives without their keys", 1, kEditableArraySEDEncrypted, 0, 0x100, 10},
        {"self-encrypting drives without their keys, also a new logical drive", 1, kEditableArraySEDEncrypted,
         kEditableLDNewDrive, 0x100, 10},
        {"self-encrypting drives with their keys", 1, kEditableArraySEDEncrypted, 0, 0, 1},
        {"self-encrypting drives with their keys, a new logical drive", 1, kEditableArraySEDEncrypted,
         kEditableLDNewDrive, 0, 4},
        {"a new array skips the SED rules", 1, kEditableArraySEDEncrypted | kEditableArrayNew, 0, 0x100, 1},
        {"an LU cache array skips the SED rules", 1, kEditableArraySEDEncrypted | kEditableArrayLUCache, 0, 0x100, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The state of such a row lives in the controller's buffers, which are read when the copy
        // is made, so the copy has to be made again here. The other rows share one copy and change
        // just flags that are put back.
        if (c.controller) {
            again();
            c.controller();
            start();
        }
        // The link to logical drive 0 is not undone at the end of the row; only the flags are. A
        // row that asks for it therefore also needs a controller of its own, which gives the rows
        // after it a fresh copy.
        if (c.lu_cache_drive) {
            // Logical drive 3 caches logical drive 0.
            ld(3).flags |= kEditableLDLUCache;
            ld(3).lu_cache_ld_number = 0;
        }
        // Remembered before the row's flags are added. The flags are combined with those the array
        // already has, so clearing the row's bits afterwards could also take away one that was set
        // from the start.
        const uint16_t flags = array(1).flags;
        const uint64_t ld_flags = ld(3).flags;
        array(1).flags |= c.array_flags;
        ld(3).flags |= c.ld_flags;
        // Written in each row, also with 0, so the status of the row before does not carry over.
        copy().controller_sed_encryption_status = c.sed_status;
        EXPECT_EQ(OV_CanDeleteEditableArray(cda(), c.array), c.code);
        // Allowed rows are not carried out, since the rows after them need array 1 to be there.
        // For refused rows the act must return 0, log the code the check gave and leave the arrays
        // and logical drive 3 in place.
        if (c.code != 1) {
            kvtest::captured().clear();
            EXPECT_EQ(OV_DeleteEditableArray(cda(), c.array), 0u);
            EXPECT_TRUE(kvtest::logged("OV_DeleteEditableArray(" + ptr() + ", " + std::to_string(c.array) +
                                       "):" + std::to_string(c.code) + "\n"));
            EXPECT_EQ(copy().editable_array_count, 2u);
            EXPECT_NE(copy().editable_ld_list[3], nullptr);
        }
        array(1).flags = flags;
        ld(3).flags = ld_flags;
        if (c.controller) {
            again();
            start();
        }
    }
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanDeleteEditableArray(cda(), 0), 2u);
}

TEST_F(ArrayEdit, DeleteReleasesLUCachePartners) {
    start();
    // Logical drive 3 caches logical drive 0; logical drive 1 names a cache drive that has no record.
    ld(3).flags |= kEditableLDLUCache;
    ld(3).lu_cache_ld_number = 0;
    // Both ends of the link are set by hand, because the deletion follows it from the data drive
    // to its cache drive. Logical drive 1 then gets a link to number 2, which has no record, to
    // show that such a link is logged and does not stop the deletion.
    ld(0).lu_cache_ld_number = 3;
    ld(0).lu_cache_policy = 2;
    ld(1).lu_cache_ld_number = 2;
    ASSERT_EQ(OV_DeleteEditableArray(cda(), 0), 1u);
    EXPECT_TRUE(kvtest::logged("Failed to find cache ld 2 of lu data ld 1\n"));
    // The surviving cache drive loses its partner: 0xFFFF means none, and the flag marks the
    // change for the commit. Without this, logical drive 3 would still name a data drive that no
    // longer exists.
    EXPECT_EQ(ld(3).lu_cache_ld_number, 0xFFFFu);
    EXPECT_TRUE(ld(3).flags & kEditableLDLUCacheChanged);

    // A cache drive whose data drive is gone.
    ld(3).lu_cache_ld_number = 1;
    kvtest::captured().clear();
    // The former array 1 has moved to slot 0, so this deletes logical drive 3. Its link names
    // logical drive 1, which went with the first deletion; the log says so and the act still
    // returns 1.
    ASSERT_EQ(OV_DeleteEditableArray(cda(), 0), 1u);
    EXPECT_TRUE(kvtest::logged("Failed to find data ld 1 of lu cache ld 3\n"));
    EXPECT_EQ(copy().editable_ld_count, 0u);
}

TEST_F(ArrayEdit, ALockedSelfEncryptingDriveKeepsAnExistingArray) {
    // Drive 2 of array 1: a self-encrypting drive (bit 0) that is locked (bit 5).
    cfg::pd_identify(ctrl(), 2).put_u32(cfg::pd::kDriveFeatureFlags, 0x1 | 0x20);
    // Drive 2 was made a locked SED before this call, because the copy is built from the
    // controller's state. The edits that follow then change the answer step by step: 9, still 9
    // with a new logical drive, and 4 once the array itself is new.
    start();
    EXPECT_EQ(OV_CanDeleteEditableArray(cda(), 1), 9u);
    ld(3).flags |= kEditableLDNewDrive;
    EXPECT_EQ(OV_CanDeleteEditableArray(cda(), 1), 9u) << "replaces the code of the new logical drive";
    array(1).flags |= kEditableArrayNew;
    EXPECT_EQ(OV_CanDeleteEditableArray(cda(), 1), 4u) << "a new array keeps the logical-drive code";
    // Array 0 does not use drive 2, so the refusal belongs to the array that holds the locked
    // drive and not to the controller as a whole.
    EXPECT_EQ(OV_CanDeleteEditableArray(cda(), 0), 1u);
}

// ---- Spares.

TEST_F(ArrayEdit, AddSpareCheckCodes) {
    start();
    // Array 0 holds the two mirrors of drives 0 and 1 and no spare; array 1
    // holds the RAID 0 of drive 2 with drive 3 as its dedicated spare.
    ASSERT_EQ(OV_GetEditableArraySpareType(cda(), 0), 0);
    struct Case {
        const char* name;
        uint16_t array;
        uint32_t type;
        uint16_t pd;
        uint32_t code;
    };
    // These rows only ask the check and leave the copy as it is, so their order does not matter.
    // The same drive can give different codes by type: data drive 2 answers 17 as a dedicated
    // spare and 3 as an auto-replace one. Drive 3 is allowed for array 0 because a dedicated spare
    // may be shared between arrays.
    const Case kCases[] = {
        {"no spare type yet", 0, 0, 300, 10},
        {"type above 2", 0, 3, 300, 11},
        {"auto-replace allowed", 0, 1, 300, 1},
        {"dedicated allowed", 0, 2, 300, 1},
        {"another type than the array's", 1, 1, 300, 14},
        {"array of RAID 0 only", 1, 2, 300, 12},
        {"a dedicated spare of another array", 0, 2, 3, 1},
        {"empty slot", 2, 2, 300, 31},
        {"beyond the slots", 64, 2, 300, 31},
        {"a data drive", 0, 2, 2, 17},
        {"a data drive as auto-replace", 0, 1, 2, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), c.array, c.type, c.pd), c.code);
    }
    // Type 0 means the type the array's spares already have, and array 0 has none. The refused act
    // returns 0, and the lines after it show that neither the spare list nor the usage of drive
    // 300 was touched.
    EXPECT_EQ(OV_AddEditableArraySpareDrive(cda(), 0, 0, 300), 0u);
    EXPECT_TRUE(kvtest::logged("OV_AddEditableArraySpareDrive(" + ptr() + ", 0, 0, 300):10\n"));
    EXPECT_EQ(array(0).spare_drive_count, 0u);
    EXPECT_EQ(usage(300), 1);
}

TEST_F(ArrayEdit, SpareTypeZeroFollowsTheArraysSpares) {
    start();
    // An explicit type has to come first, since type 0 is refused with 10 while the array has no
    // spare. After this call the array's type is 2, which the later calls with type 0 pick up and
    // turn into usage 4.
    EXPECT_EQ(OV_AddEditableArraySpareDrive(cda(), 0, 2, 300), 1u);
    EXPECT_EQ(usage(300), 4);
    EXPECT_EQ(list(array(0).spare_drives, array(0).spare_drive_count), (Walk{300}));
    // Spares are kept per logical drive on the controller's side of the change, so each logical
    // drive of the array is marked, not the array alone.
    for (uint16_t n : {0, 1}) EXPECT_TRUE(ld(n).flags & kEditableLDSparesChanged) << n;
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 0, 300), 18u) << "already a spare of this array";
    EXPECT_EQ(OV_AddEditableArraySpareDrive(cda(), 0, 0, 4), 1u);
    EXPECT_EQ(usage(4), 4) << "type 0: the dedicated type of the array's spares";
    EXPECT_EQ(list(array(0).spare_drives, array(0).spare_drive_count), (Walk{300, 4}));
}

TEST_F(ArrayEdit, SparesAndRAID0) {
    start();
    // Array 0 now holds a RAID 0 drive beside a mirror.
    ld(0).RAID_level = 1;
    // In RAID_level the number 1 stands for RAID 0; a mirror is OV_RAID_1. With one RAID 0 drive
    // beside a mirror an auto-replace spare is refused, while a dedicated one is still allowed
    // because the mirror can use it.
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 1, 300), 13u) << "auto-replace beside RAID 0";
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 300), 1u);
    // Takes away the last redundant logical drive. Now nothing in the array could be rebuilt onto
    // a dedicated spare, and the answer changes from 1 to 12.
    ld(1).RAID_level = 1;
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 300), 12u) << "only RAID 0";
}

TEST_F(ArrayEdit, ASharedDedicatedSpareNeedsTheSameEncryptionKind) {
    start();
    // Drive 3 is the dedicated spare of array 1 and may serve array 0 too.
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 3), 1u);
    // Only one of the two arrays that would share drive 3 is encrypted now, so sharing is refused
    // with 29. Once array 0 carries the flag too, the kinds agree again and the answer goes back
    // to 1: the rule compares the arrays and does not forbid encryption.
    array(1).flags |= kEditableArraySEDEncrypted;
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 3), 29u);
    array(0).flags |= kEditableArraySEDEncrypted;
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 3), 1u);
}

TEST_F(ArrayEdit, AddSpareRefusalsBeforeTheType) {
    start();
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture the fixture and get
        // the copy as an argument.
        void (*edit)(EDITABLE_CONFIGURATION&);
        uint32_t code;
    };
    const Case kCases[] = {
        {"no data drive", [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[0]->data_drive_count = 0; }, 5},
        {"split mirror",
         [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[0]->flags |= kEditableArraySplitMirror; }, 21},
        {"LU cache", [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[0]->flags |= kEditableArrayLUCache; }, 21},
        {"spares at the drive limit",
         [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[0]->spare_drive_count = 128; }, 9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The edits of a row are not undone one by one; the copy is replaced. The controller stays
        // as it is, so there is no need to initialise the library again.
        OV_DestroyEditableConfiguration(cda());
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        c.edit(copy());
        EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 300), c.code);
    }
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 300), 2u);
}

TEST_F(ArrayEdit, LockedControllerRefusesSpareChanges) {
    lock();
    start();
    // One lock gives 24, 7 and 15 in the three checks. Each check has its own list of codes, so an
    // expected number cannot be carried over from one check to another.
    EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 300), 24u);
    EXPECT_EQ(OV_CanRemoveEditableArraySpareDrive(cda(), 1, 3), 7u);
    EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), 1, true), 15u);
}

TEST_F(ArrayEdit, RemovingTheMiddleSpareKeepsTheOrder) {
    start();
    // Drive 300 sits in the middle on purpose. Removing it has to close the gap and leave 3 before
    // 4; filling the place with the last spare would happen to give the same two drives here, so
    // the removal of a longer list is not covered by this test.
    spares(1, {{3, 4}, {300, 4}, {4, 4}});
    EXPECT_EQ(OV_CanRemoveEditableArraySpareDrive(cda(), 1, 300), 1u);
    EXPECT_EQ(OV_RemoveEditableArraySpareDrive(cda(), 1, 300), 1u);
    EXPECT_TRUE(kvtest::logged("OV_RemoveEditableArraySpareDrive(" + ptr() + ", 1, 300):1\n"));
    EXPECT_EQ(list(array(1).spare_drives, array(1).spare_drive_count), (Walk{3, 4}));
    EXPECT_EQ(usage(300), 1);
    EXPECT_TRUE(ld(3).flags & kEditableLDSparesChanged);
    // A dedicated spare that another array shares stays a spare there.
    spares(0, {{4, 4}});
    // Drive 4 is listed by both arrays now. Its usage stays 4, since array 0 still has it as a
    // spare, whereas drive 300 above was listed by one array and became available.
    EXPECT_EQ(OV_RemoveEditableArraySpareDrive(cda(), 1, 4), 1u);
    EXPECT_EQ(usage(4), 4);
    EXPECT_EQ(list(array(0).spare_drives, array(0).spare_drive_count), (Walk{4}));
}

TEST_F(ArrayEdit, RemoveSpareCheckCodes) {
    start();
    struct Case {
        const char* name;
        uint16_t array, pd, array_flags;
        uint32_t code;
        // A controller of its own, and a change of the copy.
        std::function<void()> controller = nullptr, change = nullptr;
    };
    const auto busy = [this] { ld(3).flags |= kEditableLDMoveArray; };
    // A busy array answers 4 before a split mirror answers 6, but not when its spare is smaller
    // than the array's drives: with the common size doubled, the busy test no longer applies and 6
    // comes through. A drive that is no spare of the array gives the same 3 as an empty slot.
    const Case kCases[] = {
        {"a locked controller, also a busy array", 1, 3, 0, 7, [this] { lock(); }, busy},
        {"a busy array, also a split mirror", 1, 3, kEditableArraySplitMirror, 4, nullptr, busy},
        {"a busy array whose spare is too small, also a split mirror", 1, 3, kEditableArraySplitMirror, 6, nullptr,
         [=, this] {
             busy();
             array(1).common_drive_size_blocks = 2 * cfg::arrays::kDriveBlocks;
         }},
        {"split mirror", 1, 3, kEditableArraySplitMirror, 6},
        {"LU cache", 1, 3, kEditableArrayLUCache, 6},
        {"split mirror, also not a spare of the array", 1, 300, kEditableArraySplitMirror, 6},
        {"not a spare of the array", 1, 300, 0, 3},
        {"an empty slot", 2, 3, 0, 3},
        {"beyond the slots", 64, 3, 0, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.controller) {
            again();
            c.controller();
            start();
        }
        // The three values a row may change in the shared copy are kept here and written back at
        // the end, so that rows without a controller of their own do not influence each other.
        const uint16_t flags = array(1).flags;
        const uint64_t ld_flags = ld(3).flags;
        const uint64_t size = array(1).common_drive_size_blocks;
        array(1).flags |= c.array_flags;
        if (c.change) c.change();
        EXPECT_EQ(OV_CanRemoveEditableArraySpareDrive(cda(), c.array, c.pd), c.code);
        EXPECT_EQ(OV_RemoveEditableArraySpareDrive(cda(), c.array, c.pd), 0u);
        // Looks at array 1 and drive 3 even when the row names slot 2 or 64, since a refused
        // removal must not touch the spare whichever array was asked for.
        EXPECT_EQ(array(1).spare_drive_count, 1u);
        EXPECT_EQ(usage(3), 4);
        array(1).flags = flags;
        ld(3).flags = ld_flags;
        array(1).common_drive_size_blocks = size;
        // The controller of such a row stays locked until it is laid out again. Without this the
        // rows after it would answer 7.
        if (c.controller) {
            again();
            start();
        }
    }
    EXPECT_EQ(OV_CanRemoveEditableArraySpareDrive(cda(), 1, 3), 1u) << "its spare";
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanRemoveEditableArraySpareDrive(cda(), 1, 3), 2u);
}

TEST_F(ArrayEdit, AddableDrivesAreTheUnassignedOnes) {
    start();
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayAddablePhysicalDrives(cda(), 0, p); }),
              (Walk{4, 5, 6, 7, 300}));
    // Drive 5 is no longer unassigned, so it is missing from the list of the new array below, too.
    usage(5) = 2;
    array(0).common_drive_size_blocks = 2000000;  // larger than any drive
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayAddablePhysicalDrives(cda(), 0, p); }), Walk{});
    // A new array has no common drive size yet; its first drive gives it one. That is why the size
    // that empties the list for array 0 does not matter here, and 4, 6, 7 and 300 are offered.
    ASSERT_EQ(OV_CreateEditableArray(cda()), 2u);
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayAddablePhysicalDrives(cda(), 2, p); }),
              (Walk{4, 6, 7, 300}))
        << "an empty array takes any unassigned drive";
    EXPECT_EQ(OV_EnumerateEditableArrayAddablePhysicalDrives(cda(), 3, kEnd), kEnd);
    EXPECT_EQ(OV_EnumerateEditableArrayAddablePhysicalDrives(cda(), 64, kEnd), kEnd);
}

// ---- IO bypass.

TEST_F(ArrayEdit, IOBypassCheckCodes) {
    start();
    EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), 1, false), 4u) << "already off";
    EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), 1, true), 6u) << "rotating drives";
    EXPECT_EQ(OV_SetEditableArrayIOBypass(cda(), 1, true), 0u);
    EXPECT_TRUE(kvtest::logged("OV_SetEditableArrayIOBypass(" + ptr() + ", 1, 1):6\n"));
    EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), 2, true), 3u);
    EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), 64, true), 3u);
    // Bit 0x10 of the common drive type is what the IO bypass check takes for solid-state drives.
    // Setting it in the copy lets the rows get past code 6 without laying out other drives on the
    // controller.
    array(1).common_drive_type |= 0x10;
    // Rows with a controller or a change of their own start from a fresh
    // controller and copy, both arrays of solid-state drives; the others
    // share this copy.
    struct Case {
        const char* name;
        uint16_t flags;
        uint16_t partner;
        uint32_t code;
        std::function<void()> controller = nullptr, change = nullptr;
        bool enable = true;
        uint16_t array = 1;
    };
    const auto none = [] {};
    const auto no_io_bypass = [this] { pages(0x01, 0x1B, false, 0x00); };
    // Clears the bit that the loop sets on both arrays before it runs the row's change, so this
    // works only as a change of the copy and not as a controller step.
    const auto rotating = [this] { array(1).common_drive_type &= ~0x10u; };
    // The LD status codes of array 0's logical drives 0 and 1.
    const auto statuses = [this](uint8_t first, uint8_t second) {
        // Returns a callable and does not write at once, so that the loop can run it after the
        // controller is laid out again. The status numbers the rows use are 1 for failed, 4 for
        // rebuilding, 10 for expanding, 18 for a parity initialization and 22 for an encryption
        // transformation.
        return [this, first, second] {
            fx().logical_drive_status(0).put_u8(cfg::lds::kUnitStatus, first);
            fx().logical_drive_status(1).put_u8(cfg::lds::kUnitStatus, second);
        };
    };
    // Drive 0 of array 0: a self-encrypting drive (bit 0) owned (bit 11) by another controller (bit 12).
    const auto foreign_sed = [this] {
        cfg::pd_identify(ctrl(), 0).put_u32(cfg::pd::kDriveFeatureFlags, 0x1 | 1u << 11 | 1u << 12);
    };
    const auto waiting_on_the_master_key = [this] {
        copy().controller_sed_encryption_status = kv::msed::kWaitingOnMasterKey;
    };
    // kNone is the partner number of a logical drive without an LU cache link, the same 0xFFFF
    // that a released link gets.
    constexpr uint16_t kSED = kEditableArraySEDEncrypted, kNone = 0xFFFF;
    const Case kCases[] = {
        {"an empty slot, also on a locked controller", 0, kNone, 3, [this] { lock(); }, none, true, 2},
        {"a locked controller, also already off", 0, kNone, 15, [this] { lock(); }, none, false},
        {"already off, also an LU cache array", kEditableArrayLUCache, kNone, 4, nullptr, nullptr, false},
        {"already on", kEditableArrayIOBypass, kNone, 4},
        {"LU cache array", kEditableArrayLUCache, kNone, 11},
        {"LU cache array, also without IO bypass", kEditableArrayLUCache, kNone, 11, no_io_bypass, none},
        {"without IO bypass, also without data drives", 0, kNone, 5, no_io_bypass, [this] { data(1, {}); }},
        {"without data drives, also of rotating drives", 0, kNone, 7, none,
         [=, this] {
             data(1, {});
             rotating();
         }},
        {"rotating drives, also a split mirror", kEditableArraySplitMirror, kNone, 6, none, rotating},
        {"rotating drives switch it off", kEditableArrayIOBypass, kNone, 1, none, rotating, false},
        {"split mirror", kEditableArraySplitMirror, kNone, 14},
        {"split mirror, also an LU cache partner", kEditableArraySplitMirror, 0, 14},
        {"LU cache partner", 0, 0, 12},
        {"LU cache partner, also a failed logical drive", 0, 0, 12,
         [this] { fx().logical_drive_status(3).put_u8(cfg::lds::kUnitStatus, 1); }, none},
        {"a failed logical drive, also an expanding one", 0, kNone, 13, statuses(1, 10), none, true, 0},
        {"an expanding logical drive, also a rebuilding one", 0, kNone, 8, statuses(10, 4), none, true, 0},
        {"an encryption transformation, also a rebuilding drive", 0, kNone, 8, statuses(22, 4), none, true, 0},
        {"a rebuilding logical drive, also a parity initialization", 0, kNone, 9, statuses(4, 18), none, true, 0},
        {"a parity initialization, also a foreign SED", 0, kNone, 10,
         [=] {
             statuses(18, 0)();
             foreign_sed();
         },
         none, true, 0},
        {"a foreign SED, also waiting on the master key", kSED, kNone, 17, foreign_sed, waiting_on_the_master_key,
         true, 0},
        {"a new array, whose drives give it no status, waiting on the master key", kSED | kEditableArrayNew, kNone, 16,
         statuses(1, 10), waiting_on_the_master_key, true, 0},
        {"waiting on the master key", kSED, kNone, 16, none, waiting_on_the_master_key},
        {"solid state", 0, kNone, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A std::function made from the empty lambda counts as set, while nullptr does not. Rows
        // write none in place of nullptr when they need a fresh controller and copy without a
        // change of their own, so replacing one by the other changes how the row runs.
        const bool own = c.controller || c.change;
        if (own) {
            again();
            if (c.controller) c.controller();
            start();
            // Both arrays are made solid state, since rows with their own controller may ask about
            // array 0 as well. This comes before the row's change, which may turn array 1 back
            // into a rotating one.
            array(0).common_drive_type |= 0x10;
            array(1).common_drive_type |= 0x10;
            if (c.change) c.change();
        }
        // A row may name slot 2, which has no record. The flags are then read from array 1, just
        // to have a valid source, and the writes before and after the check are skipped.
        const uint16_t kept = array(c.array < 2 ? c.array : 1).flags;
        if (c.array < 2) array(c.array).flags |= c.flags;
        // Makes array 1's logical drive an LU cache partner when the row asks for it. It is
        // written for each row and reset after the check, so a partner does not stay behind in the
        // shared copy.
        ld(3).lu_cache_ld_number = c.partner;
        EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), c.array, c.enable), c.code);
        if (c.array < 2) array(c.array).flags = kept;
        ld(3).lu_cache_ld_number = 0xFFFF;
        // Takes the row's controller state away again for the rows that share a copy. Those rows
        // all ask about array 1, so that is the only array made solid state here.
        if (own) {
            again();
            start();
            array(1).common_drive_type |= 0x10;
        }
    }
    data(1, {});
    EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), 1, true), 7u) << "no data drive";
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanSetEditableArrayIOBypass(cda(), 1, true), 2u) << "no copy";
}

TEST_F(ArrayEdit, IOBypassSwitchesEveryLogicalDriveOfTheArray) {
    start();
    array(0).common_drive_type |= 0x10;
    // Cleared first, so that the equality after the call shows that switching the bypass marks the
    // cache settings as changed and adds no other flag to the copy.
    copy().flags = 0;
    ASSERT_EQ(OV_SetEditableArrayIOBypass(cda(), 0, true), 1u);
    EXPECT_TRUE(array(0).flags & kEditableArrayIOBypass);
    for (uint16_t n : {0, 1}) {
        // The accelerator value is 3 while IO bypass is on and goes to 1 when it is switched off.
        // It is set on each logical drive of the array, whereas the array carries just the flag,
        // so both have to be kept in step.
        EXPECT_EQ(ld(n).logical_drive_accelerator, 3u) << n;
        EXPECT_TRUE(ld(n).flags & kEditableLDIOBypassChanged) << n;
    }
    EXPECT_EQ(ld(3).flags & kEditableLDIOBypassChanged, 0u) << "another array";
    EXPECT_EQ(copy().flags, kConfigCacheChanged);
    ASSERT_EQ(OV_SetEditableArrayIOBypass(cda(), 0, false), 1u);
    EXPECT_FALSE(array(0).flags & kEditableArrayIOBypass);
    EXPECT_EQ(ld(0).logical_drive_accelerator, 1u);
}

// ---- Data drives.

// SENSE_EXPANSION_ABILITY: the support word and the transformation memory (KiB).
constexpr size_t kSupportFlags = 0, kExpansionMemoryKiB = 4;
// What the checks make of a missing bit: without 0x1 or without 0x4 a change of level on an
// existing logical drive is refused with 16, and without 0x20 it needs charged backup power, which
// the starting controller does not have.
constexpr uint32_t kTransforms = 0x1, kLayoutChanges = 0x4, kWithoutBackupPower = 0x20;
// Drive feature flags: a self-encrypting drive (bit 0) of the Opal kind (bit 13).
constexpr uint32_t kOpalSED = 0x1 | (1u << 13);

// Adds what changes of data drives need. There are two ways past the transformation rules:
// transformable(), called before start(), gives the controller the ability to restripe existing
// logical drives, and fresh(), called after start(), marks a logical drive as new so that there is
// nothing on the controller to restripe.
class DataDrives : public ArrayEdit {
protected:
    // A controller that can transform its logical drives.
    void transformable(uint32_t support = kTransforms | kLayoutChanges | kWithoutBackupPower) {
        // The memory of 1 << 20 KiB, 1 GiB, is far more than the restripes in these tests take, so
        // memory refuses nothing unless a row lowers it after this call. The buffer gets its size
        // here, and the helpers for the queue and the memory write into it.
        fx().expansion_ability()
            .resize(fxs::expansion_ability::kSize)
            .put_u32(kSupportFlags, support)
            .put_u32(kExpansionMemoryKiB, 1 << 20)
            .put_u32(fxs::expansion_ability::kTotalStructureLength, fxs::expansion_ability::kSize);
    }
    // Returns the code of the check. The mode matters only for logical drives with more than one
    // parity group: with two groups, mode 0 gives 4, while 1 is a known mode and the check goes
    // on. An empty list arrives as a count of 0.
    uint32_t can_add(uint16_t a, std::vector<uint16_t> drives, uint8_t mode = 1) {
        return OV_CanAddEditableArrayDataDrives(cda(), a, drives.data(), drives.size(), mode);
    }
    // Returns 1 or 0, not a code. The reason for a refusal is found in the log line, or by asking
    // can_add() with the same arguments.
    uint32_t add(uint16_t a, std::vector<uint16_t> drives, uint8_t mode = 1) {
        return OV_AddEditableArrayDataDrives(cda(), a, drives.data(), drives.size(), mode);
    }
    uint32_t can_remove(uint16_t a, std::vector<uint16_t> drives, uint8_t mode = 1) {
        return OV_CanRemoveEditableArrayDataDrives(cda(), a, drives.data(), drives.size(), mode);
    }
    uint32_t remove(uint16_t a, std::vector<uint16_t> drives, uint8_t mode = 1) {
        return OV_RemoveEditableArrayDataDrives(cda(), a, drives.data(), drives.size(), mode);
    }
    // ---- Controller states of the add check's table.

    static constexpr uint8_t kMaxQueued = 64;  // transformations the queue holds
    // The controller's own queue of transformations holds `count`.
    void queued_on_controller(uint8_t count) {
        namespace xa = fxs::expansion_ability;
        // Called after transformable(), which sizes the buffer. The transformations a change asks
        // for are added to this count, and the sum may reach kMaxQueued but not exceed it.
        fx().expansion_ability()
            .put_u32(xa::kFixedStructureLength, xa::kSize)
            .put_u8(xa::kQueuedTransformationCount, count);
    }
    // The shared and the first logical drive with strips of `blocks`.
    void strips(uint16_t blocks) {
        // Written to the controller, so the copy made by start() takes the strip over and the
        // logical drive counts as unchanged. Setting strip_size_blocks in the copy instead would
        // be an edit.
        for (uint16_t n : {cfg::arrays::kSharedLD, cfg::arrays::kFirstLD})
            cfg::ld_config(ctrl(), n).put_u16(cfg::ldc::kDistribution, blocks);
    }
    // 1 KiB of transformation memory, and strips of 128 blocks: a restripe of
    // a mirror onto two data drives takes 128 KiB.
    void little_memory() {
        // A strip of 128 blocks of 512 bytes is 64 KiB, and a three-drive RAID 5 has two of them
        // per stripe, which makes the 128 KiB. With 1 KiB available this fails by a wide margin.
        fx().expansion_ability().put_u32(kExpansionMemoryKiB, 1);
        strips(128);
    }
    // The controller leaves the OK state (dwExtraControllerFlags bit 28) once
    // the copy is made, and the host reads it again; a copy is refused before.
    void leave_ok_state() {
        // Adds the bit to the word that is there, so other controller flags stay. Run it after
        // start(), in the copy step of a row.
        sim::Buffer& id = fx().identify();
        id.put_u32(fxs::identify::kExtraControllerFlags, id.u32(fxs::identify::kExtraControllerFlags) | 1u << 28);
        ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
        // The low four bits of the status are 1 while the controller is OK. The assertion makes
        // sure that the state has really changed, as otherwise a row that expects a refusal would
        // test something else.
        ASSERT_NE(OV_GetControllerStatusInfo(cda()) & 0xF, 1u);
    }

    // Logical drive n as a RAID level of `raid` that is not on the controller yet.
    void fresh(uint16_t n, uint8_t raid, uint64_t size, uint32_t strip) {
        // The offset and the blocks per drive are left as they were, since adding or removing
        // drives lays the logical drives out again. A test that compares the layout before and
        // after has to set them itself.
        editable_ld& l = ld(n);
        l.flags |= kEditableLDNewDrive;
        l.RAID_level = raid;
        l.num_parity_groups = 0;
        l.drive_size_blocks = size;
        l.strip_size_blocks = strip;
    }

    // ---- States of the controller that the remove check's walk over the
    // logical drives and its transformation answers need.

    // Array 0 on drives 0, 1, 4 and 5 with its two drives as RAID 1+0:
    // removing drives 4 and 5 makes them RAID 1 on two drives.
    void four_drive_mirrors() {
        // Done in the copy alone: on the controller, array 0 still has drives 0 and 1. So drives 4
        // and 5 count as added since the copy was made, while both logical drives still exist on
        // the controller and have to be transformed.
        data(0, {0, 1, 4, 5});
        ld(0).RAID_level = ld(1).RAID_level = OV_RAID_10;
    }
    // The cache disabled for a reason that leaves the controller OK, its one
    // backup power source charged.
    void cache_disabled_on_charged_backup_power() {
        namespace ccs = fxs::cache_config_status;
        fx().cache_config_status()
            .resize(ccs::kSize)
            .put_u32(ccs::kCacheStatus, 0x2)
            .put_u16(ccs::kCacheDisableCode, 5)
            .put_u16(ccs::kBatteryCount, 1)
            .put_u16(ccs::kBatteryStatus, 0x1);
    }
    // The controller's buffers read again; the copy stays.
    void read_again() { ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY); }
    // Read again, the controller now has a slot for logical drive 0 only.
    void one_logical_drive_slot() {
        // The copy still holds logical drive 1, for which the controller no longer has a slot, so
        // its transformation is refused. The remove check reports that as 15.
        fx().identify().put_u16(fxs::identify::kMaximumLogicalDevicesSupported, 1);
        read_again();
    }
    // Read again, the controller is no longer OK (a copy is never made of one that is not).
    void no_longer_ok() {
        // Replaces the whole flag word, unlike leave_ok_state(), and does not look at the
        // resulting status. It belongs in the make step of a row, because start() would get no
        // copy from such a controller.
        fx().identify().put_u32(fxs::identify::kExtraControllerFlags, 1u << 28);
        read_again();
    }
};

TEST_F(DataDrives, AddCheckCodes) {
    start();
    struct Case {
        const char* name;
        uint16_t array;
        std::vector<uint16_t> drives;
        uint32_t code;
    };
    // The pairs of conditions show the order. 128 times drive 4 gives 12 and not 6, so the length
    // is tested before duplicates. Drives 2 and 500 give 7 and not 8, so the numbers in the list
    // are tested before the first drive's usage.
    const Case kCases[] = {
        {"empty slot", 2, {4}, 3},   {"beyond the slots", 64, {4}, 3},
        {"no drive", 1, {}, 5},      {"a drive twice", 1, {5, 5}, 6},
        {"a data drive", 1, {2}, 8}, {"drive 500 after a refused drive", 1, {2, 500}, 7},
        {"drive 384", 1, {384}, 7},  {"more drives than an array holds", 1, std::vector<uint16_t>(128, 4), 12},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(can_add(c.array, c.drives), c.code);
    }
    EXPECT_EQ(OV_CanAddEditableArrayDataDrives(cda(), 1, nullptr, 1, 1), 5u);
    // A named vector, because the log line contains the address of the list. The add() helper
    // takes its own copy of the list, whose address the test could not know.
    std::vector<uint16_t> twice{5, 5};
    EXPECT_EQ(OV_AddEditableArrayDataDrives(cda(), 1, twice.data(), 2, 1), 0u);
    EXPECT_TRUE(kvtest::logged("OV_AddEditableArrayDataDrives(" + ptr() + ", 1, " + [&] {
        char s[32];
        std::snprintf(s, sizeof s, "%p", static_cast<void*>(twice.data()));
        return std::string(s);
    }() + ", 2, 1):6\n"));
    EXPECT_EQ(array(1).data_drive_count, 1u);
    EXPECT_EQ(usage(5), 1);
    // The drive limit per logical unit.
    fx().identify().put_u16(fxs::identify::kMaximumPhysicalDrivesPerLogicalUnit, 2);
    // Needed because the limit was changed after start(). Array 1 has one data drive, so two more
    // make three, above the limit of 2.
    restart_copy();
    EXPECT_EQ(can_add(1, {4, 5}), 12u);
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(can_add(1, {4}), 2u);
}

TEST_F(DataDrives, TheFirstDriveGivesANewArrayItsProfile) {
    cfg::lay_out_drive(ctrl(), 6, 2, "ARRAY-4K", cfg::arrays::kDriveBlocks, 0, 4096);
    // lay_out_drive() has described drive 6 anew, so it is marked present again, as layout() does
    // for the drives it lists. A drive that does not report itself present would read as failed.
    cfg::pd_identify(ctrl(), 6).put_u8(cfg::pd::kDeviceFlags, 0x01);
    start();
    ASSERT_EQ(OV_CreateEditableArray(cda()), 2u);
    // The array has no profile yet, so drive 4, the first in the list, sets 512-byte blocks and
    // drive 6 with 4,096 does not fit. After the add the same 11 comes from the profile stored in
    // the array, even with drive 6 alone in the list.
    EXPECT_EQ(can_add(2, {4, 6}), 11u) << "a block size unlike the first drive's";
    EXPECT_EQ(add(2, {4, 5}), 1u);
    const editable_array& a = array(2);
    EXPECT_EQ(list(a.data_drives, a.data_drive_count), (Walk{4, 5}));
    EXPECT_EQ(usage(4), 2);
    EXPECT_EQ(usage(5), 2);
    EXPECT_EQ(a.common_block_size, 512u);
    EXPECT_EQ(a.common_drive_size_blocks, cfg::arrays::kDriveBlocks);
    EXPECT_EQ(a.common_drive_type, OV_GetPhysicalDriveBasicInfo(cda(), 4));
    EXPECT_EQ(a.alignment_size_blocks, 1u);
    EXPECT_EQ(can_add(2, {6}), 11u) << "the array's profile now";
}

TEST_F(DataDrives, AnLUCacheArrayTakesSolidStateDrivesOfSmallBlocks) {
    // Solid state: an RPM of 1 with the extra flag that says so.
    constexpr uint16_t kSolidStateRPM = 0x20;
    cfg::pd_identify(ctrl(), 6).put_u32(cfg::pd::kRPM, 1).put_u16(cfg::pd::kExtraDeviceFlags, kSolidStateRPM);
    cfg::lay_out_drive(ctrl(), 7, 2, "SSD-4K", cfg::arrays::kDriveBlocks, 0, 4096);
    cfg::pd_identify(ctrl(), 7)
        .put_u8(cfg::pd::kDeviceFlags, 0x01)
        .put_u32(cfg::pd::kRPM, 1)
        .put_u16(cfg::pd::kExtraDeviceFlags, kSolidStateRPM);
    start();
    ASSERT_EQ(OV_CreateEditableArray(cda()), 2u);
    // The flag is set on an ordinary new array. OV_CreateEditableLUCacheArray would refuse here
    // with 10, as this controller has no backup power source, and this test is about the drives
    // only.
    array(2).flags |= kEditableArrayLUCache;
    EXPECT_EQ(can_add(2, {4}), 27u) << "rotating";
    EXPECT_EQ(can_add(2, {7}), 11u) << "4,096-byte blocks";
    EXPECT_EQ(can_add(2, {6}), 1u);
}

TEST_F(DataDrives, AddingDrivesLaysTheLogicalDrivesOutAgain) {
    start();
    // Array 1: a RAID 5 of drives 2, 4 and 5 holding one logical drive of
    // 3,000 blocks with a strip of 128: 1,536 blocks per drive.
    data(1, {2, 4, 5});
    // With an alignment of one block, the strip is the only thing the blocks per drive are rounded
    // to, which keeps the expected numbers easy to work out.
    array(1).alignment_size_blocks = 1;
    fresh(3, OV_RAID_5, 3000, 128);
    ld(3).physical_drive_blocks_per_drive = 1536;
    ASSERT_EQ(can_add(1, {6, 7}), 1u);
    ASSERT_EQ(add(1, {6, 7}), 1u);
    EXPECT_EQ(ld(3).physical_drive_offset_block, 0u);
    // Five drives of a RAID 5 carry data on four: 3,000 / 4 = 750 blocks, rounded up to whole
    // strips of 128, is 6 x 128 = 768. Before, it was 3,000 / 2 = 1,500, rounded up to 12 x 128 =
    // 1,536.
    EXPECT_EQ(ld(3).physical_drive_blocks_per_drive, 768u);
    EXPECT_EQ(ld(3).RAID_level, OV_RAID_5);
    EXPECT_EQ(list(array(1).data_drives, array(1).data_drive_count), (Walk{2, 4, 5, 6, 7}));
}

TEST_F(DataDrives, AddingToAMirrorProposesTheNextLevel) {
    struct Case {
        std::vector<uint16_t> drives;
        uint8_t raid;
    };
    // Array 0 has two drives. One more makes three, an odd number that a RAID 1+0 cannot use, so
    // RAID 5 is chosen; two more make four, and the mirrors become RAID 1+0. Both logical drives
    // of the array change together.
    for (const Case& c : {Case{{4}, OV_RAID_5}, Case{{4, 5}, OV_RAID_10}}) {
        SCOPED_TRACE(c.drives.size());
        again();
        start();
        // Marked as new so that no transformation is asked for. Without that, the controller laid
        // out here, which is not made transformable, would have to restripe them.
        fresh(0, OV_RAID_1, 400000, 128);
        fresh(1, OV_RAID_1, 400000, 128);
        ASSERT_EQ(add(0, c.drives), 1u);
        EXPECT_EQ(ld(0).RAID_level, c.raid);
        EXPECT_EQ(ld(1).RAID_level, c.raid);
    }
}

TEST_F(DataDrives, AddCheckOfExistingLogicalDrivesAsksTheTransformation) {
    struct Case {
        const char* name;
        uint32_t support;
        uint32_t code;
    };
    // Each row leaves out one support bit. A controller without transformations and one without
    // layout changes both give 16, so the code alone does not tell which ability is lacking;
    // missing backup power has its own code, 28.
    const Case kCases[] = {
        {"transformable", kTransforms | kLayoutChanges | kWithoutBackupPower, 1},
        {"no transformations", kLayoutChanges | kWithoutBackupPower, 16},
        {"no level change", kTransforms | kWithoutBackupPower, 16},
        {"no charged backup power", kTransforms | kLayoutChanges, 28},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        again();
        transformable(c.support);
        start();
        // One drive more turns the two mirrors of array 0 into RAID 5.
        ld(0).RAID_level = ld(1).RAID_level = OV_RAID_1;
        EXPECT_EQ(can_add(0, {4}), c.code);
    }
}

// Every refusal of the remove check in the order it tests them, each made by
// one change of the copy, and of the controller where a row says so: the
// checks before the walk, the walk over the logical drives with their
// transformation answers, and the checks of the transformations it counted.
TEST_F(DataDrives, RemoveCheckCodes) {
    struct Case {
        const char* name;
        uint16_t array;
        std::vector<uint16_t> drives;
        // Runs after start() and edits the copy, while controller runs before it and sets the
        // buffers the copy is made from. Changes that would keep a copy from being made, such as
        // leaving the OK state, therefore have to be placed here.
        std::function<void()> make;
        uint32_t code;
        uint8_t mode = 1;
        std::function<void()> controller = nullptr;
    };
    const auto none = [] {};
    constexpr uint32_t kAll = kTransforms | kLayoutChanges | kWithoutBackupPower;
    const Case kCases[] = {
        {"no copy, also an empty slot", 2, {0}, [this] { OV_DestroyEditableConfiguration(cda()); }, 2},
        {"empty slot", 2, {0}, none, 3},
        {"empty slot, also no drive", 2, {}, none, 3},
        {"no drive", 0, {}, none, 5},
        {"no drive on a locked controller", 0, {}, none, 5, 1, [this] { lock(); }},
        {"a locked controller, also a drive twice", 0, {0, 0}, none, 13, 1, [this] { lock(); }},
        {"a drive twice", 0, {0, 0}, none, 6},
        {"a drive twice in a list longer than the array's drives", 0, {0, 0, 1}, none, 6},
        {"not a data drive", 0, {300}, none, 7},
        {"drive 500", 0, {500}, none, 7},
        {"more drives than the array has", 0, {0, 1, 4}, none, 7},
        {"not a data drive, as many as the drives of an array with spares", 1, {300}, none, 7},
        {"every drive of an array with spares", 1, {2}, none, 20},
        {"a spare smaller than the drives that stay", 0, {0}, [this] { spares(0, {{6, 4}}); }, 20, 1,
         [this] {
             // 700,000 blocks against the 1,000,000 of the other drives. The spare has to be able
             // to replace a drive that stays, so the removal is refused with 20 although the drive
             // to be removed is fine.
             cfg::lay_out_drive(ctrl(), 6, 2, "SMALL", 700000, 0);
             cfg::pd_identify(ctrl(), 6).put_u8(cfg::pd::kDeviceFlags, 0x01);
         }},
        {"a spare smaller than the drives that stay, also an Opal drive beside one that is no SED",
         0,
         {4},
         [this] {
             // Drive 4 is added so that its removal leaves 0 and 1. Drive 0 is Opal and drive 1 is
             // no SED, which alone would give 22; the small spare is tested earlier and gives 20.
             data(0, {0, 1, 4});
             spares(0, {{6, 4}});
             copy().controller_sed_encryption_status = kv::msed::kEnabled;
         },
         20,
         1,
         [this] {
             cfg::lay_out_drive(ctrl(), 6, 2, "SMALL", 700000, 0);
             cfg::pd_identify(ctrl(), 6).put_u8(cfg::pd::kDeviceFlags, 0x01);
             cfg::pd_identify(ctrl(), 0).put_u32(cfg::pd::kDriveFeatureFlags, kOpalSED);
         }},
        {"an Opal drive beside one that is no SED stays, also keys pending on a managed SED array",
         0,
         {4},
         [this] {
             // Without a small spare the mixture of drives 0 and 1 now decides. The keys pending
             // on this encrypted array would give 23, which the next row shows without the
             // mixture.
             data(0, {0, 1, 4});
             copy().controller_sed_encryption_status = kv::msed::kEnabled | kv::msed::kWaitingOnKeyCreation;
             array(0).flags |= kEditableArraySEDEncrypted;
         },
         22,
         1,
         [this] { cfg::pd_identify(ctrl(), 0).put_u32(cfg::pd::kDriveFeatureFlags, kOpalSED); }},
        {"keys pending on a managed SED array",
         0,
         {0},
         [this] {
             copy().controller_sed_encryption_status = kv::msed::kEnabled | kv::msed::kWaitingOnKeyCreation;
             array(0).flags |= kEditableArraySEDEncrypted;
         },
         23},
        {"keys pending, also a logical drive not on the controller yet",
         0,
         {0},
         [this] {
             copy().controller_sed_encryption_status = kv::msed::kEnabled | kv::msed::kWaitingOnKeyCreation;
             array(0).flags |= kEditableArraySEDEncrypted;
             // kEditableLDLocked is set on logical drives that exist on the controller. Clearing
             // it makes logical drive 0 one that has yet to be created, which would give 8 without
             // the pending keys.
             ld(0).flags &= ~kEditableLDLocked;
         },
         23},
        {"a logical drive not on the controller yet", 0, {0}, [this] { ld(0).flags &= ~kEditableLDLocked; }, 8},
        {"a logical drive not on the controller yet, also a queued move to another array", 0, {0},
         [this] { ld(0).flags = (ld(0).flags & ~kEditableLDLocked) | kEditableLDMoveArray; }, 8},
        {"a queued move to another array", 0, {0}, [this] { ld(0).flags |= kEditableLDMoveArray; }, 15},
        {"a queued move to another array, also a split-mirror array", 0, {0},
         [this] {
             ld(0).flags |= kEditableLDMoveArray;
             array(0).flags |= kEditableArraySplitMirror;
         },
         15},
        {"a split-mirror array", 0, {0}, [this] { array(0).flags |= kEditableArraySplitMirror; }, 11},
        {"a split-mirror array, also every drive of an array with logical drives", 0, {0, 1},
         [this] { array(0).flags |= kEditableArraySplitMirror; }, 11},
        {"every drive of an array with logical drives", 0, {0, 1}, none, 18},
        {"every drive of an array with logical drives, also groups without a known mode", 0, {0, 1},
         [this] { ld(0).num_parity_groups = ld(1).num_parity_groups = 2; }, 18, 0},
        {"groups without a known mode",
         0,
         {0},
         [this] { ld(0).num_parity_groups = ld(1).num_parity_groups = 2; },
         4,
         0},
        // The walk over the logical drives.
        {"groups no shrink keeps", 0, {0}, [this] { ld(0).num_parity_groups = ld(1).num_parity_groups = 2; }, 18},
        {"a level the drives that stay cannot hold", 0, {0}, none, 18},
        {"a level the drives that stay cannot hold, also without room", 0, {0},
         [this] { ld(0).drive_size_blocks = ld(1).drive_size_blocks = cfg::arrays::kDriveBlocks + 100000; }, 18},
        {"without room, also without the transformation memory",
         0,
         {4, 5},
         [this] {
             four_drive_mirrors();
             // On the two drives that stay, a mirror needs its full size on each: 1,100,000 blocks
             // on drives of 1,000,000. The missing room gives 12 although the 32 KiB of memory
             // would be too little as well.
             ld(0).drive_size_blocks = ld(1).drive_size_blocks = cfg::arrays::kDriveBlocks + 100000;
         },
         12,
         1,
         [this] {
             transformable();
             strips(128);
             fx().expansion_ability().put_u32(kExpansionMemoryKiB, 32);
         }},
        {"without the transformation memory, also without transformations", 0, {4, 5},
         [this] { four_drive_mirrors(); }, 16, 1,
         [this] {
             transformable(kLayoutChanges | kWithoutBackupPower);
             strips(128);
             // One strip of 128 blocks is already 64 KiB, so 32 KiB cannot hold a restripe. The
             // support word also lacks the transformation bit, which would give 10, but the memory
             // is asked for first and gives 16.
             fx().expansion_ability().put_u32(kExpansionMemoryKiB, 32);
         }},
        {"without charged backup power, also without transformations", 0, {4, 5}, [this] { four_drive_mirrors(); },
         21, 1, [this] { transformable(kLayoutChanges); }},
        {"a full stripe beyond the safe size, also without transformations",
         0,
         {5},
         [this] {
             data(0, {0, 1, 4, 5});
             // Three drives stay, which is enough for RAID 5, so the level is kept and the walk
             // gets as far as the full stripe. The controller's limit of 0 MB below makes that
             // stripe too large.
             ld(0).RAID_level = ld(1).RAID_level = OV_RAID_5;
         },
         9,
         1,
         [this] {
             transformable(kLayoutChanges | kWithoutBackupPower);
             strips(128);
             fx().identify().put_u32(fxs::identify::kMaximumSafeFullStripeSizeMB, 0);
         }},
        {"a transformation refused, also without transformations", 0, {4, 5},
         [this] {
             four_drive_mirrors();
             one_logical_drive_slot();
         },
         15, 1, [this] { transformable(kLayoutChanges | kWithoutBackupPower); }},
        // What the transformations the walk counted need.
        {"without transformations, also an LU cache enabled", 0, {4, 5},
         [this] {
             four_drive_mirrors();
             // The flag is put on array 1, not on the array that shrinks: one LU cache array
             // anywhere in the copy keeps the transformations from being made.
             array(1).flags |= kEditableArrayLUCache;
         },
         10, 1, [this] { transformable(kLayoutChanges | kWithoutBackupPower); }},
        {"an LU cache enabled, also the queue full", 0, {4, 5},
         [this] {
             four_drive_mirrors();
             array(1).flags |= kEditableArrayLUCache;
         },
         19, 1,
         [this] {
             transformable(kAll);
             // Both logical drives of array 0 have to be transformed, so 63 waiting ones and two
             // more exceed the 64 places.
             queued_on_controller(63);
         }},
        {"the queue full, also a controller that is not OK", 0, {4, 5},
         [this] {
             four_drive_mirrors();
             no_longer_ok();
         },
         17, 1,
         [this] {
             transformable(kAll);
             queued_on_controller(63);
         }},
        {"a controller that is not OK, also the cache disabled", 0, {4, 5},
         [this] {
             four_drive_mirrors();
             no_longer_ok();
         },
         13, 1,
         [this] {
             // Leaves out the bit that lets transformations run without backup power. With it a
             // disabled cache would not matter. The battery is charged, so the row does not end at
             // the backup power test with 21.
             transformable(kTransforms | kLayoutChanges);
             cache_disabled_on_charged_backup_power();
         }},
        {"the cache disabled", 0, {4, 5}, [this] { four_drive_mirrors(); }, 14, 1,
         [this] {
             transformable(kTransforms | kLayoutChanges);
             cache_disabled_on_charged_backup_power();
         }},
        {"allowed", 0, {4, 5}, [this] { four_drive_mirrors(); }, 1, 1, [this] { transformable(kAll); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        again();
        // The order of these steps is fixed: the controller's state first, then the copy made from
        // it, then the edit of the copy. A row is built from nothing, so it may also destroy its
        // copy.
        if (c.controller) c.controller();
        start();
        c.make();
        EXPECT_EQ(can_remove(c.array, c.drives, c.mode), c.code);
    }
    EXPECT_EQ(OV_CanRemoveEditableArrayDataDrives(cda(), 0, nullptr, 1, 1), 5u) << "a count without a list";
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(can_remove(0, {0}), 2u);
}

// A list longer than the array's data drives that names a drive twice is a
// list with duplicates first.
TEST_F(DataDrives, DuplicatesAreFoundBeforeDrivesTheArrayLacks) {
    start();
    data(0, {0, 1, 4});
    // Four entries for three drives could also be refused as drives the array lacks. The duplicate
    // has to be reported first, as the next line with four different drives gives 7.
    EXPECT_EQ(can_remove(0, {0, 0, 1, 4}), 6u);
    EXPECT_EQ(can_remove(0, {0, 1, 4, 5}), 7u) << "four distinct drives on three";
    EXPECT_EQ(remove(0, {0, 0, 1, 4}), 0u);
    EXPECT_EQ(list(array(0).data_drives, array(0).data_drive_count), (Walk{0, 1, 4}));
}

TEST_F(DataDrives, LockedControllerRefusesDataDriveChanges) {
    lock();
    start();
    EXPECT_EQ(can_remove(0, {0}), 13u);
    EXPECT_EQ(OV_CanSwapEditableArrayDataDrive(cda(), 0, 0, 4), 12u);
}

TEST_F(DataDrives, TheShrinkCheckLeavesTheLevelsAlone) {
    start();
    // Array 0 on four drives, its two logical drives RAID 1+0.
    data(0, {0, 1, 4, 5});
    array(0).alignment_size_blocks = 1;
    fresh(0, OV_RAID_10, 400000, 128);
    fresh(1, OV_RAID_10, 400000, 128);
    // Drives 0 and 4 go and 1 and 5 stay. The check has to work out the new level to answer this,
    // and the comparisons after it show that it does so without writing the level to the copy.
    ASSERT_EQ(can_remove(0, {0, 4}), 1u);
    EXPECT_EQ(ld(0).RAID_level, OV_RAID_10) << "a check never changes the copy it checks";
    EXPECT_EQ(ld(1).RAID_level, OV_RAID_10);

    ASSERT_EQ(remove(0, {0, 4}), 1u);
    EXPECT_EQ(ld(0).RAID_level, OV_RAID_1);
    EXPECT_EQ(ld(1).RAID_level, OV_RAID_1);
    // The last drive fills the place of a removed one.
    EXPECT_EQ(list(array(0).data_drives, array(0).data_drive_count), (Walk{5, 1}));
    EXPECT_EQ(usage(0), 6) << "the controller's data drive is being removed";
    EXPECT_EQ(usage(4), 1) << "a drive added since the copy was made is free again";
    // Laid out again from block 0 in offset order, on one data-carrying drive.
    EXPECT_EQ(ld(1).physical_drive_offset_block, 0u);
    // RAID 1 on two drives has one drive's worth of data, so the blocks per drive equal the size:
    // 400,000 is exactly 3,125 strips of 128 and needs no rounding. Logical drive 1 had the lower
    // offset and stays first; logical drive 0 follows at 400,000.
    EXPECT_EQ(ld(1).physical_drive_blocks_per_drive, 400000u);
    EXPECT_EQ(ld(0).physical_drive_offset_block, 400000u);
}

TEST_F(DataDrives, ShrinkBeyondTheDrivesIsRefused) {
    start();
    data(0, {0, 1, 4, 5});
    array(0).alignment_size_blocks = 1;
    fresh(0, OV_RAID_10, 1000000, 128);
    fresh(1, OV_RAID_10, 1000000, 128);
    EXPECT_EQ(can_remove(0, {4, 5}), 12u) << "2,000,000 blocks per drive on drives of 1,000,000";
}

// Every code of the swap check in the order it tests them, drive 0 of array 0
// for drive 4 unless a row names other numbers. Each row also holds the next
// row's condition, so that two tests taken the other way round fail a row:
// the row's controller changes come before the next row's, its copy changes
// after them.
TEST_F(DataDrives, SwapCheckCodes) {
    struct Case {
        const char* name;
        std::function<void()> controller, copy;
        uint32_t code;
        // Left empty by rows that do not care about the numbers. An empty field is not the same as
        // 0: it lets the number of the next row through, as the lambda in the loop shows.
        std::optional<uint16_t> array = {}, old_pd = {};
    };
    // Drive feature flags: cannot take part in a configuration, owned by
    // another controller; more device flags of a drive predicted to fail.
    constexpr uint32_t kNotConfigurable = 1u << 19, kOwnedByOther = 1u << 10;
    constexpr uint8_t kPredictedToFail = 0x07;
    // Byte 1 of the miscellaneous page: drives of an array can be swapped.
    constexpr uint8_t kArrayDriveSwap = 0x02;
    const auto none = [] {};
    // Adds flags to those the drive has, unlike drive_features(). Two neighbouring rows both write
    // to the controller here, and the second must not wipe out the condition of the first.
    const auto features = [this](uint16_t pd, uint32_t flags) {
        sim::Buffer& id = cfg::pd_identify(ctrl(), pd);
        id.put_u32(cfg::pd::kDriveFeatureFlags, id.u32(cfg::pd::kDriveFeatureFlags) | flags);
    };
    const auto small = [this](uint16_t pd) {
        cfg::lay_out_drive(ctrl(), pd, 2, "SMALL", 700000, 0);
        cfg::pd_identify(ctrl(), pd).put_u8(cfg::pd::kDeviceFlags, 0x01);
    };
    const auto each_ld = [this](const std::function<void(editable_ld&)>& change) {
        for (uint16_t n : {0, 1}) change(ld(n));
    };
    // A drive the copy holds as available, whatever the controller says of it.
    const auto held = [this](uint16_t pd) {
        // Used for a drive that the controller reports as not configurable. Without usable blocks
        // in the copy the check would stop at code 6 and not get as far as the feature flag that
        // gives 10.
        copy().editable_pd_list[pd].usable_blocks = cfg::arrays::kDriveBlocks;
        usage(pd) = OV_PD_USAGE_AVAILABLE;
    };
    const Case kCases[] = {
        {"no copy", none, [this] { OV_DestroyEditableConfiguration(cda()); }, 2},
        {"an empty slot", none, none, 3, 2},
        {"not a data drive of the array", none, none, 5, {}, 300},
        {"a spare smaller than the drives after the swap", [&] { small(6); },
         [this] {
             // Drive 6 with 700,000 blocks becomes the spare of array 0, whose drives have
             // 1,000,000. The swap is refused for the spare's sake, before drive 4 is looked at.
             spares(0, {{6, OV_PD_USAGE_DEDICATED_SPARE}});
         },
         20},
        {"a drive the copy does not hold", none, [this] { copy().editable_pd_list[4].usable_blocks = 0; }, 6},
        {"a split-mirror array", none, [this] { array(0).flags |= kEditableArraySplitMirror; }, 4},
        {"a drive in use", none, [this] { usage(4) = OV_PD_USAGE_DATA; }, 11},
        {"a drive that cannot take part in a configuration any more", [&] { features(4, kNotConfigurable); },
         [&] { held(4); }, 10},
        {"a drive predicted to fail, with predictive spare activation",
         [this] { cfg::pd_identify(ctrl(), 4).put_u8(cfg::pd::kMoreDeviceFlags, kPredictedToFail); },
         [this] {
             copy().controller_spare_activation_mode = 1;
             usage(4) = OV_PD_USAGE_AVAILABLE;
         },
         23},
        {"a queued move to another array", none, [this] { ld(0).flags |= kEditableLDMoveArray; }, 14},
        {"a locked controller", [this] { lock(); }, none, 12},
        {"a disabled cache without transformations that need no backup power",
         [this] {
             transformable(kTransforms | kLayoutChanges);
             fx().cache_config_status()
                 .put_u32(fxs::cache_config_status::kCacheStatus, 0x2)
                 .put_u16(fxs::cache_config_status::kCacheDisableCode, 1);
         },
         none, 13},
        {"another block size", none, [this] { array(0).common_block_size = 4096; }, 8},
        {"another boot connector", none, [this] { array(0).flags |= kEditableArrayBootConnector; }, 22},
        {"another drive type", none, [this] { array(0).common_drive_type ^= 0x10; }, 7},
        {"smaller than the end of the array's last logical drive", [&] { small(4); }, none, 9},
        {"another SED type while SEDs are managed", [&] { features(4, kOpalSED); },
         [this] { copy().controller_sed_encryption_status = kv::msed::kEnabled; }, 24},
        {"a drive owned by another controller while SEDs are managed", [&] { features(4, kOwnedByOther); },
         [this] { copy().controller_sed_encryption_status = kv::msed::kEnabled; }, 25},
        {"a drive that is no SED for the one drive of an array of SEDs", none,
         [this] {
             // With a single data drive, the drive that is swapped out leaves no other one to
             // compare with. The array's encryption flag then decides, and drive 4, which is no
             // SED, is refused with the same 24 as a different SED type.
             data(0, {0});
             array(0).flags |= kEditableArraySEDEncrypted;
         },
         24},
        {"backup power not charged", [this] { transformable(kTransforms | kLayoutChanges); }, none, 21},
        {"too little transformation memory", [this] { fx().expansion_ability().put_u32(kExpansionMemoryKiB, 0); }, none,
         15},
        {"a logical drive moved up while it shrinks", none,
         [&] {
             each_ld([](editable_ld& l) {
                 l.physical_drive_offset_block += 1;
                 l.drive_size_blocks /= 2;
             });
         },
         14},
        {"a full stripe beyond the safe size", none, [&] { each_ld([](editable_ld& l) { l.RAID_level = OV_RAID_5; }); },
         16},
        {"a controller that cannot swap drives", [this] { pages(); }, none, 17},
        {"an LU cache array", none, [this] { array(1).flags |= kEditableArrayLUCache; }, 19},
        {"a full transformation queue", [this] { queued_on_controller(kMaxQueued); }, none, 18},
        {"allowed", none, none, 1},
    };
    // An index is used because each row also needs the one after it; the last row, the allowed
    // one, has none and stands alone.
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        const Case* next = i + 1 < std::size(kCases) ? &kCases[i + 1] : nullptr;
        SCOPED_TRACE(c.name);
        again();
        transformable();
        // Turns the swap ability on for all rows. The row that expects 17 calls pages() again with
        // the defaults, which leaves the miscellaneous page out.
        pages(0x01, 0x1B, false, 0x02, kArrayDriveSwap);
        // Array 0's two mirrors with a strip of 128 blocks, so that a
        // transformation needs memory and a parity level a full stripe.
        strips(128);
        c.controller();
        if (next) next->controller();
        start();
        // The row's own change comes last so that it wins where both write the same field. The row
        // of a drive in use sets usage 2 for drive 4, while the row after it sets the same field
        // to available; the other way round the drive would no longer be in use and 11 would not
        // come.
        if (next) next->copy();
        c.copy();
        // Takes the row's own number, else the next row's, else the default. The first row has no
        // numbers, so it asks about slot 2 from the row after it: the missing copy has to win over
        // the empty slot. The second row asks with old drive 300 in the same way.
        const auto given = [&](std::optional<uint16_t> Case::*field, uint16_t otherwise) {
            return (c.*field).value_or(next && next->*field ? *(next->*field) : otherwise);
        };
        EXPECT_EQ(OV_CanSwapEditableArrayDataDrive(cda(), given(&Case::array, 0), given(&Case::old_pd, 0), 4), c.code);
    }
}

TEST_F(DataDrives, SwapOfOneDataDriveForAnother) {
    cfg::lay_out_drive(ctrl(), 6, 2, "SMALL", 700000, 0);
    cfg::pd_identify(ctrl(), 6).put_u8(cfg::pd::kDeviceFlags, 0x01);
    transformable();
    start();
    struct Case {
        const char* name;
        uint16_t array, old_pd, new_pd;
        uint32_t code;
    };
    // Drive 200 has no drive behind its number, so it gives 6, while drive 2 exists but serves
    // array 1 and gives 11. The last row passes all earlier tests and stops at 17, since the pages
    // laid out here do not offer drive swaps.
    const Case kCases[] = {
        {"empty slot", 2, 0, 4, 3},
        {"not a data drive", 0, 300, 4, 5},
        {"not an editable drive", 0, 0, 200, 6},
        {"a data drive", 0, 0, 2, 11},
        {"smaller than the last logical drive's end", 0, 0, 6, 9},
        {"without drive swaps", 0, 0, 4, 17},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSwapEditableArrayDataDrive(cda(), c.array, c.old_pd, c.new_pd), c.code);
    }
    EXPECT_EQ(OV_SwapEditableArrayDataDrive(cda(), 0, 0, 4), 0u);
    EXPECT_TRUE(kvtest::logged("OV_SwapEditableArrayDataDrive(" + ptr() + ", 0, 0, 4):17\n"));
    EXPECT_EQ(usage(4), 1);
    // Only new logical drives: nothing to transform.
    ld(0).flags |= kEditableLDNewDrive;
    // Both logical drives of the array have to be new. One that exists on the controller would
    // still need a transformation, and with it the swap ability this controller lacks.
    ld(1).flags |= kEditableLDNewDrive;
    EXPECT_EQ(OV_CanSwapEditableArrayDataDrive(cda(), 0, 0, 4), 1u);
    ASSERT_EQ(OV_SwapEditableArrayDataDrive(cda(), 0, 0, 4), 1u);
    // The new drive takes the place of the old one in the list, so the position of each member in
    // the array stays the same. Drive 0 belonged to the controller's array and gets usage 6 until
    // the commit.
    EXPECT_EQ(list(array(0).data_drives, array(0).data_drive_count), (Walk{4, 1}));
    EXPECT_EQ(usage(4), 2);
    EXPECT_EQ(usage(0), 6);
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanSwapEditableArrayDataDrive(cda(), 0, 0, 4), 2u);
}

TEST_F(DataDrives, TransformationAnswersAsEachCheckReportsThem) {
    struct Case {
        const char* name;
        uint32_t support, memory_kib;
        uint32_t add, remove, swap;
    };
    constexpr uint32_t kAll = kTransforms | kLayoutChanges | kWithoutBackupPower;
    // The same missing backup power is 28 for adding and 21 for removing and swapping. In the
    // allowed row the swap still answers 17, because this controller transforms but does not swap
    // drives.
    const Case kCases[] = {
        {"allowed", kAll, 1 << 20, 1, 1, 17},
        {"no charged backup power", kTransforms | kLayoutChanges, 1 << 20, 28, 21, 21},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        again();
        transformable(c.support);
        fx().expansion_ability().put_u32(kExpansionMemoryKiB, c.memory_kib);
        start();
        // Array 0's two existing mirrors: RAID 1 to RAID 5 on one drive more;
        // RAID 1+0 to RAID 1 on two drives fewer; one drive for another.
        ld(0).RAID_level = ld(1).RAID_level = OV_RAID_1;
        EXPECT_EQ(can_add(0, {4}), c.add) << "add";
        ld(0).RAID_level = ld(1).RAID_level = OV_RAID_10;
        // Puts drives 4 and 5 into the array for the removal check. The three questions share one
        // copy, so each block first brings the levels and drives into the state it needs.
        data(0, {0, 1, 4, 5});
        EXPECT_EQ(can_remove(0, {4, 5}), c.remove) << "remove";
        data(0, {0, 1});
        // data() does not release drives that leave the list. Drive 4 would still be marked as a
        // data drive here, and the swap would stop at 11 before any transformation is considered.
        usage(4) = usage(5) = 1;
        EXPECT_EQ(OV_CanSwapEditableArrayDataDrive(cda(), 0, 0, 4), c.swap) << "swap";
    }
}

constexpr uint64_t kSEDManagement = 0x20;  // of the copy's SED encryption status
// Drive feature flag bit 10: the drive is owned by another party.
constexpr uint32_t kOwnedByAnother = 1u << 10;
// dwStatus of the managed-SED status page, bit 9: waiting on a key to be created.
constexpr uint32_t kWaitingOnCreateKey = 1u << 9;
// dwCacheStatus bit 1, and a disable code that leaves the controller's state alone.
constexpr uint32_t kCacheDisabled = 0x2;
constexpr uint16_t kOtherDisableCode = 5;

// Every refusal of the add check in the order it tests them, each made by one
// change of the controller or the copy. A row named "... before ..." also holds
// a condition the check tests later, so that swapped rows show.
TEST_F(DataDrives, AddCheckEveryCodeInItsOrder) {
    struct Case {
        const char* name;
        uint16_t array;
        std::vector<uint16_t> drives;
        std::function<void()> controller, copy;
        uint32_t code;
        uint8_t mode = 1;
    };
    const auto none = [] {};
    // With drive 4 added, these two mirrors become RAID 5 on three drives. That is a change of
    // level on existing logical drives, so it brings the transformation tests into play, and it
    // counts as two transformations.
    const auto mirrors = [this] { ld(0).RAID_level = ld(1).RAID_level = OV_RAID_1; };
    // Array 1's drives 2 and 3 and drive 4 of the Opal kind, while SEDs are managed.
    const auto opal_array_1 = [this](uint32_t drive_4, uint32_t sed_status) {
        // Drives 2 and 3, data drive and spare, are made the same kind so that array 1 is a plain
        // Opal array. Then the answer depends on drive 4 and on the status passed in.
        managed_seds(sed_status);
        drive_features(2, kOpalSED);
        drive_features(3, kOpalSED);
        drive_features(4, drive_4);
    };
    const Case kCases[] = {
        {"no copy", 1, {4}, none, [this] { OV_DestroyEditableConfiguration(cda()); }, 2},
        {"an empty slot before no drive", 2, {}, none, none, 3},
        {"empty slot", 2, {4}, none, none, 3},
        {"no drive", 1, {}, none, none, 5},
        {"more drives than the array has room for", 1, std::vector<uint16_t>(128, 4), none, none, 12},
        {"a drive twice before a drive beyond the drives", 1, {500, 500}, none, none, 6},
        {"a drive twice", 1, {5, 5}, none, none, 6},
        {"drive 500 after a refused drive", 1, {2, 500}, none, none, 7},
        {"drive 500 first for a new array",
         2,
         {500, 4},
         none,
         [this] { ASSERT_EQ(OV_CreateEditableArray(cda()), 2u); },
         7},
        {"another block size", 1, {4}, none, [this] { array(1).common_block_size = 4096; }, 11},
        {"another drive type", 1, {4}, none, [this] { array(1).common_drive_type ^= 0x10; }, 10},
        {"another boot connector", 1, {4}, none, [this] { array(1).flags |= kEditableArrayBootConnector; }, 29},
        {"more drives than a logical unit holds",
         1,
         {4, 5},
         [this] { fx().identify().put_u16(fxs::identify::kMaximumPhysicalDrivesPerLogicalUnit, 2); },
         none,
         12},
        {"a rotating drive for an LU cache array",
         1,
         {4},
         none,
         [this] { array(1).flags |= kEditableArrayLUCache; },
         27},
        {"a solid-state drive of 4,096-byte blocks for a new LU cache array",
         2,
         {7},
         [this] {
             cfg::lay_out_drive(ctrl(), 7, 2, "SSD-4K", cfg::arrays::kDriveBlocks, 0, 4096);
             cfg::pd_identify(ctrl(), 7).put_u8(cfg::pd::kDeviceFlags, 0x01);
             solid_state(7);
         },
         [this] {
             ASSERT_EQ(OV_CreateEditableArray(cda()), 2u);
             array(2).flags |= kEditableArrayLUCache;
         },
         11},
        {"an unusable drive before a predictive failure",
         1,
         {4},
         [this] {
             // Both conditions belong to drive 4, and being unusable wins with 13. The add-spare
             // check has it the other way round: there a predictive failure is reported before an
             // unusable drive.
             unusable(4);
             predictive_spare_activation();
             predictive_failure(4);
         },
         none,
         13},
        {"an unusable drive", 1, {4}, [this] { unusable(4); }, none, 13},
        {"a predictive failure before a data drive",
         1,
         {2},
         [this] {
             // Drive 2 is the data drive of array 1, which alone would give 8. The predictive
             // failure is tested before the usage and gives 30.
             predictive_spare_activation();
             predictive_failure(2);
         },
         none,
         30},
        {"a predictive failure while spares activate on it",
         1,
         {4},
         [this] {
             predictive_spare_activation();
             predictive_failure(4);
         },
         none,
         30},
        {"a predictive failure while spares activate on a failure only",
         2,
         {4},
         [this] { predictive_failure(4); },
         [this] { ASSERT_EQ(OV_CreateEditableArray(cda()), 2u); },
         1},
        {"a data drive", 1, {2}, none, none, 8},
        {"an Opal drive for an array of drives that are no SEDs before a plain drive for an SED array",
         1,
         {4},
         [this] {
             managed_seds();
             // The array carries the encryption flag while its own drives are no SEDs, so drive 4
             // offends two rules: the mixture with plain drives (32) and the rule of encrypted
             // arrays (37), which is tested later.
             drive_features(4, kOpalSED);
         },
         [this] { array(1).flags |= kEditableArraySEDEncrypted; },
         32},
        {"an Opal drive that another party owns",
         1,
         {4},
         [&] { opal_array_1(kOpalSED | kOwnedByAnother, 0); },
         none,
         33},
        {"a plain drive for an array of self-encrypting drives",
         1,
         {4},
         none,
         [this] { array(1).flags |= kEditableArraySEDEncrypted; },
         37},
        {"smaller than the array's drives",
         1,
         {4},
         none,
         [this] { array(1).common_drive_size_blocks = 2 * cfg::arrays::kDriveBlocks; },
         9},
        {"a logical drive not on the controller yet before a queued move",
         1,
         {4},
         none,
         [this] { ld(3).flags = (ld(3).flags & ~kEditableLDLocked) | kEditableLDMoveArray; },
         14},
        {"a logical drive not on the controller yet", 1, {4}, none, [this] { ld(3).flags &= ~kEditableLDLocked; }, 14},
        {"a queued move before a split-mirror array",
         1,
         {4},
         none,
         [this] {
             // A logical drive that is to move to another array gives 20, ahead of the 17 for the
             // split mirror. The row before shows in turn that a logical drive not yet on the
             // controller gives 14 ahead of the move.
             ld(3).flags |= kEditableLDMoveArray;
             array(1).flags |= kEditableArraySplitMirror;
         },
         20},
        {"a queued move to another array", 1, {4}, none, [this] { ld(3).flags |= kEditableLDMoveArray; }, 20},
        {"a split-mirror array", 1, {4}, none, [this] { array(1).flags |= kEditableArraySplitMirror; }, 17},
        {"groups without a known mode", 1, {4}, none, [this] { ld(3).num_parity_groups = 2; }, 4, 0},
        {"two groups for one drive more", 1, {4}, none, [this] { ld(3).num_parity_groups = 2; }, 23},
        {"mirrors to RAID 5 without RAID 5",
         0,
         {4},
         [this] {
             transformable();
             pages(0x01, 0x13);
         },
         mirrors,
         16},
        {"a mirror of one drive to RAID 5 of two", 1, {4}, none, [this] { ld(3).RAID_level = OV_RAID_1; }, 23},
        {"mirrors to RAID 5 without level changes",
         0,
         {4},
         [this] { transformable(kTransforms | kWithoutBackupPower); },
         mirrors,
         16},
        {"no charged backup power before too little transformation memory",
         0,
         {4},
         [this] {
             // Leaves out the bit for working without backup power and also cuts the memory. The
             // missing power answers first with 28; the row for memory alone gives 21.
             transformable(kTransforms | kLayoutChanges);
             little_memory();
         },
         mirrors,
         28},
        {"no charged backup power", 0, {4}, [this] { transformable(kTransforms | kLayoutChanges); }, mirrors, 28},
        {"too little transformation memory",
         0,
         {4},
         [this] {
             transformable();
             little_memory();
         },
         mirrors,
         21},
        // The check lays the drives out in list order: listed against their
        // offsets, the drive at block 0 moves up behind the other.
        {"a logical drive moving up onto fewer blocks per drive",
         0,
         {4},
         [this] {
             // A limit of 1 MB lets the full stripe through, which is two strips of 64 KiB, so the
             // row does not end at 31 and shows the effect of the order of the logical drives.
             transformable();
             strips(128);
             fx().identify().put_u32(fxs::identify::kMaximumSafeFullStripeSizeMB, 1);
         },
         [&] {
             mirrors();
             // The row rests on logical drive 1, at block 0, being the first in the list. If the
             // layout ever changes that, the assertion stops here and the row does not quietly
             // test the ordinary order.
             ASSERT_EQ(array(0).logical_drives[0], cfg::arrays::kFirstLD);
             std::swap(array(0).logical_drives[0], array(0).logical_drives[1]);
         },
         20},
        {"logical drives in their offset order",
         0,
         {4},
         [this] {
             transformable();
             strips(128);
             fx().identify().put_u32(fxs::identify::kMaximumSafeFullStripeSizeMB, 1);
         },
         mirrors,
         1},
        {"a full stripe beyond the safe size",
         0,
         {4},
         [this] { transformable(); },
         [this] {
             ld(0).RAID_level = ld(1).RAID_level = OV_RAID_1;
             ld(0).strip_size_blocks = ld(1).strip_size_blocks = 128;
         },
         31},
        {"an LU cache array in the copy before no transformations",
         0,
         {4},
         [this] {
             transformable(kLayoutChanges | kWithoutBackupPower);
             // Creating an LU cache array has conditions of its own: a free solid-state drive and
             // a charged battery with the cache enabled. They are met here so that the creation in
             // the copy step succeeds.
             solid_state(6);
             backup_power(0x1);
         },
         [&] {
             mirrors();
             ASSERT_EQ(OV_CreateEditableLUCacheArray(cda()), 2u);
         },
         25},
        {"no transformations before a full queue",
         0,
         {4},
         [this] {
             // The queue is full, but a controller that cannot transform at all is reported first,
             // with 16 and not 22.
             transformable(kLayoutChanges | kWithoutBackupPower);
             queued_on_controller(kMaxQueued);
         },
         mirrors,
         16},
        {"a full queue of transformations before a locked controller",
         0,
         {4},
         [this] {
             transformable();
             queued_on_controller(kMaxQueued);
             lock();
         },
         mirrors,
         22},
        {"a full queue of transformations",
         0,
         {4},
         [this] {
             transformable();
             queued_on_controller(kMaxQueued);
         },
         mirrors,
         22},
        {"room for one of the two transformations",
         0,
         {4},
         [this] {
             // 63 transformations are waiting and the two mirrors need one each: 65 exceeds the 64
             // places, although one would fit. With 62 waiting the sum is exactly 64, and the next
             // row is allowed. The two rows together fix the edge of the rule.
             transformable();
             queued_on_controller(kMaxQueued - 1);
         },
         mirrors,
         22},
        {"room for both transformations",
         0,
         {4},
         [this] {
             transformable();
             queued_on_controller(kMaxQueued - 2);
         },
         mirrors,
         1},
        {"a locked controller",
         0,
         {4},
         [this] {
             transformable();
             lock();
         },
         mirrors,
         18},
        {"a controller in another state before an unusable cache",
         0,
         {4},
         [this] {
             // The battery is charged and the cache disabled, which would give 19. The changed
             // controller state is tested before that and gives 18, the same code as a locked
             // controller.
             transformable(kTransforms | kLayoutChanges);
             backup_power(kCacheDisabled, kOtherDisableCode);
         },
         [&] {
             mirrors();
             // Comes after start(), as the copy has to exist before the controller leaves the OK
             // state.
             leave_ok_state();
         },
         18},
        {"a controller in another state",
         0,
         {4},
         [this] { transformable(); },
         [&] {
             mirrors();
             leave_ok_state();
         },
         18},
        {"a disabled cache before a new logical drive",
         0,
         {4},
         [this] {
             transformable(kTransforms | kLayoutChanges);
             backup_power(kCacheDisabled, kOtherDisableCode);
         },
         [&] {
             // The flag for an array holding a new logical drive would give 26. The disabled cache
             // comes first with 19, as this controller needs its backup power for a
             // transformation.
             mirrors();
             array(0).flags |= kEditableArrayHasNewLD;
         },
         19},
        {"a disabled cache without transformations that need no backup power",
         0,
         {4},
         [this] {
             transformable(kTransforms | kLayoutChanges);
             backup_power(kCacheDisabled, kOtherDisableCode);
         },
         mirrors,
         19},
        {"a disabled cache beside transformations that need no backup power",
         0,
         {4},
         [this] {
             // The support word includes the bit for transformations without backup power, and
             // then the disabled cache is no reason to refuse. Compare the row before, which has
             // the same cache and lacks the bit.
             transformable();
             backup_power(kCacheDisabled, kOtherDisableCode);
         },
         mirrors,
         1},
        {"an array holding a new logical drive",
         0,
         {4},
         [this] { transformable(); },
         [&] {
             mirrors();
             array(0).flags |= kEditableArrayHasNewLD;
         },
         26},
        {"a new logical drive before keys pending",
         1,
         {4},
         [&] {
             // Array 1 exists on the controller, so adding a drive to it restripes logical drive
             // 3. Without transformable() the row would end at a transformation code and not reach
             // the keys.
             transformable();
             opal_array_1(kOpalSED, kWaitingOnCreateKey);
         },
         [this] { array(1).flags |= kEditableArraySEDEncrypted | kEditableArrayHasNewLD; },
         26},
        {"keys pending on an array of SEDs",
         1,
         {4},
         [&] {
             transformable();
             opal_array_1(kOpalSED, kWaitingOnCreateKey);
         },
         [this] { array(1).flags |= kEditableArraySEDEncrypted; },
         36},
        {"keys pending on an array that is not encrypted",
         1,
         {4},
         [&] {
             // Same controller as in the row before, but the array lacks the encryption flag.
             // Pending keys concern encrypted arrays only, so the drive is allowed.
             transformable();
             opal_array_1(kOpalSED, kWaitingOnCreateKey);
         },
         none,
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        again();
        c.controller();
        start();
        c.copy();
        EXPECT_EQ(can_add(c.array, c.drives, c.mode), c.code);
    }
}

TEST_F(DataDrives, SelfEncryptingDrivesDoNotMixWhileManaged) {
    // Drives 0, 4 and 6 are Opal, drives 1, 5 and 7 are not. The pairs used below are picked from
    // these two groups.
    for (uint16_t pd : {0, 4, 6}) cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kDriveFeatureFlags, kOpalSED);
    start();
    // Array 0 on Opal drives 0 and 4 and on drives 1 and 5, which are no SEDs.
    data(0, {0, 1, 4, 5});
    array(0).alignment_size_blocks = 1;
    fresh(0, OV_RAID_10, 400000, 128);
    fresh(1, OV_RAID_10, 400000, 128);
    ASSERT_EQ(OV_CreateEditableArray(cda()), 2u);
    struct Case {
        const char* name;
        uint64_t sed_status;
        // The first three are answers to a removal: {4, 5} leaves 0 and 1, one of each kind; {1,
        // 5} leaves the two Opal drives; {0, 4} leaves the two others. The last two are for adding
        // a mixed pair to an empty array and an Opal spare to the mixed array.
        uint32_t mixed_left, opal_left, none_left, add_mixed, spare_opal;
    };
    const Case kCases[] = {
        {"managed", kSEDManagement, 22, 1, 1, 32, 25},
        {"not managed", 0, 1, 1, 1, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The only difference between the two rows. With management off, mixing the kinds is
        // allowed throughout; with it on, the same questions give 22, 32 and 25. Nothing is
        // carried out, so both rows can use one copy.
        copy().controller_sed_encryption_status = c.sed_status;
        EXPECT_EQ(can_remove(0, {4, 5}), c.mixed_left);
        EXPECT_EQ(can_remove(0, {1, 5}), c.opal_left);
        EXPECT_EQ(can_remove(0, {0, 4}), c.none_left) << "the removed drives do not count";
        EXPECT_EQ(can_add(2, {6, 7}), c.add_mixed) << "an Opal drive first, then one that is no SED";
        EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), 0, 2, 6), c.spare_opal)
            << "an Opal spare for an array of mixed drives";
    }
}

// Every refusal of the add-spare check in the order it tests them, each made by
// one change of the controller or the copy; a row named "... answers before
// ..." or "... before ..." also holds a condition the check tests later, so
// that swapped rows show. Array 0: the two mirrors of drives 0 and 1, no
// spare; array 1: the RAID 0 of drive 2 with drive 3 as its dedicated spare.
TEST_F(ArrayEdit, AddSpareCheckEveryCodeInItsOrder) {
    struct Case {
        const char* name;
        uint16_t array;
        uint32_t type;
        uint16_t pd;
        std::function<void()> controller, copy;
        uint32_t code;
    };
    const auto none = [] {};
    const auto opal_300 = [this] { cfg::pd_identify(ctrl(), 300).put_u32(cfg::pd::kDriveFeatureFlags, kOpalSED); };
    // Changes the copy only: array 0 is declared an Opal array and the status is put together from
    // enabled plus the given bits. Drive 300 has to be made Opal on the controller by opal_300,
    // otherwise the row would stop at 25.
    const auto managed = [this](uint64_t status, uint16_t flags) {
        array(0).common_sed_type = 0x2;  // Opal
        array(0).flags |= flags;
        copy().controller_sed_encryption_status = kv::msed::kEnabled | status;
    };
    // Array 0's drives 0 and 1 of the Opal kind, and drive 300 with the feature
    // flags given, while SEDs are managed.
    const auto opal_array_0 = [this](uint32_t drive_300) {
        // Returns a callable because the loop lays the controller out again before it runs the
        // row's step; writes made while the table is built would be lost.
        return [this, drive_300] {
            managed_seds();
            drive_features(0, kOpalSED);
            drive_features(1, kOpalSED);
            drive_features(300, drive_300);
        };
    };
    // Drive 4, unassigned, as a spare of array 0 that has failed.
    const auto failed_spare = [this] { spares(0, {{4, 4}}); };
    // Clears the flag by which layout() marked the drive as present, so drive 4 reads as failed.
    // Both steps are needed for code 16: this one on the controller and failed_spare in the copy,
    // which makes drive 4 a spare of array 0.
    const auto failed_4 = [this] { cfg::pd_identify(ctrl(), 4).put_u8(cfg::pd::kDeviceFlags, 0x00); };
    const Case kCases[] = {
        {"no copy", 0, 2, 300, none, [this] { OV_DestroyEditableConfiguration(cda()); }, 2},
        {"empty slot", 2, 2, 300, none, none, 31},
        {"a locked controller", 0, 2, 300, [this] { lock(); }, none, 24},
        {"a locked controller answers before a missing data drive", 0, 2, 300, [this] { lock(); },
         [this] { array(0).data_drive_count = 0; }, 24},
        {"no data drive", 0, 2, 300, none, [this] { array(0).data_drive_count = 0; }, 5},
        {"a logical drive not on the controller yet", 0, 2, 300, none, [this] { ld(0).flags &= ~kEditableLDLocked; },
         15},
        {"spares at the drive limit", 0, 2, 300, none, [this] { array(0).spare_drive_count = 128; }, 9},
        {"split mirror", 0, 2, 300, none, [this] { array(0).flags |= kEditableArraySplitMirror; }, 21},
        {"a failed spare", 0, 2, 300, failed_4, failed_spare, 16},
        {"a failed spare answers before a locked controller", 0, 2, 300,
         [&] {
             // Drive 4 has failed and the controller is locked. The failed spare gives 16 before
             // the lock gives 24, although the lock in turn comes before a missing data drive.
             failed_4();
             lock();
         },
         failed_spare, 16},
        {"type above 2", 0, 3, 300, none, none, 11},
        {"no spare type yet", 0, 0, 300, none, none, 10},
        {"another type than the array's", 1, 1, 300, none, none, 14},
        {"auto-replace without its support", 0, 1, 300, [this] { pages(0x00); }, none, 20},
        {"a predictive failure before an unusable drive", 0, 2, 300,
         [this] {
             // Drive 300 is predicted to fail and is unusable as well. Here the prediction answers
             // first with 23, while adding the same kind of drive as a data drive reports the
             // unusable one first.
             predictive_spare_activation();
             predictive_failure(300);
             unusable(300);
         },
         none, 23},
        {"a predictive failure while spares activate on it", 0, 2, 300,
         [this] {
             predictive_spare_activation();
             predictive_failure(300);
         },
         none, 23},
        {"an unusable drive before a data drive as auto-replace", 0, 1, 2, [this] { unusable(2); }, none, 4},
        {"an unusable drive", 0, 2, 300, [this] { unusable(300); }, none, 4},
        {"a predictive failure while spares activate on a failure only", 0, 2, 300, [this] { predictive_failure(300); },
         none, 1},
        {"a data drive as auto-replace", 0, 1, 2, none, none, 3},
        {"a data drive as dedicated", 0, 2, 2, none, none, 17},
        {"array of RAID 0 only", 1, 2, 300, none, none, 12},
        {"array of RAID 0 only while spares activate on a predictive failure", 1, 2, 300,
         [this] { predictive_spare_activation(); }, none, 1},
        {"auto-replace beside RAID 0", 0, 1, 300, none, [this] { ld(0).RAID_level = 1; }, 13},
        {"another block size", 0, 2, 300, none, [this] { array(0).common_block_size = 4096; }, 7},
        {"another drive type", 0, 2, 300, none, [this] { array(0).common_drive_type ^= 0x10; }, 6},
        {"another boot connector", 0, 2, 300, none, [this] { array(0).flags |= kEditableArrayBootConnector; }, 22},
        {"a drive that is no SED for an array of Opal drives", 0, 2, 300, opal_array_0(0), none, 25},
        {"an Opal drive that another party owns", 0, 2, 300, opal_array_0(kOpalSED | kOwnedByAnother), none, 26},
        {"smaller than the array's drives", 0, 2, 300, none,
         [this] { array(0).common_drive_size_blocks = 2 * cfg::arrays::kDriveBlocks; }, 8},
        {"managed SEDs waiting on the adapter password", 0, 2, 300, opal_300,
         [&] { managed(kv::msed::kWaitingOnAdapterPassword, 0); }, 27},
        {"encrypted SEDs waiting on the master key", 0, 2, 300, opal_300,
         [&] { managed(kv::msed::kWaitingOnMasterKey, kEditableArraySEDEncrypted); }, 28},
        {"encrypted SEDs waiting on their keys", 0, 2, 300, opal_300,
         [&] { managed(kv::msed::kWaitingOnKeyCreation, kEditableArraySEDEncrypted); }, 30},
        {"keys pending on an array that is not encrypted", 0, 2, 300, opal_300,
         [&] { managed(kv::msed::kWaitingOnKeyCreation, 0); }, 1},
        {"already a spare of this array", 0, 2, 300, none,
         [this] {
             // Drive 300 is already listed by array 0, with the usage of a dedicated spare.
             // Another array's dedicated spare may be shared, so the check has to look at this
             // array's own list to refuse it with 18.
             spares(0, {{300, 4}});
         },
         18},
        {"another array's dedicated spare of another encryption kind", 0, 2, 3, none,
         [this] { array(1).flags |= kEditableArraySEDEncrypted; }, 29},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each row, so a row may leave a pretended spare count or a destroyed copy
        // behind. The steps have to keep this order, because the copy is made from the
        // controller's state and edited after that.
        again();
        c.controller();
        start();
        c.copy();
        EXPECT_EQ(OV_CanAddEditableArraySpareDrive(cda(), c.array, c.type, c.pd), c.code);
    }
}

}  // namespace
