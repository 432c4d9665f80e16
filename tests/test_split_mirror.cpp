// Split-mirror backups: a mirrored array split into a primary and a backup,
// the backup activated, and the halves joined again, against the simulated
// controller's store of logical drives.
#include "array_ops_fixture.h"
#include "ld_store.h"
#include "split_mirror.h"

namespace {

using namespace arrayops;
namespace sm = sim::split_mirror;
constexpr uint16_t kArrayA = 0;
// Types OV_GetArrayType gives to the two halves of a split. An ordinary data array answers 1,
// which is what the tests expect again after a join or an activation.
constexpr uint32_t kPrimary = 16, kBackup = 32;

// Sets up array A so that it can be split, with simulated handlers that keep what is written, so a
// test can read its own changes back. SetUp() stops short of start(): a test may still change the
// controller's answers and must call start() itself before the first OV_ call.
class SplitMirrorTest : public ArrayOpsTest {
protected:
    void SetUp() override {
        ArrayOpsTest::SetUp();
        prepare();
    }
    // Array A's two RAID 1 drives back to back, each its size as the controller keeps it.
    void prepare() {
        // The two drives must touch. A gap between them makes the array's status not OK and the
        // split is then refused with code 1, as SplitRefusals shows.
        back_to_back();
        for (uint16_t ld : {arr::kSharedLD, arr::kFirstLD}) config(ld).put_u64(ldc::kBigBlocks, arr::kBlocksPerDrive);
        config(arr::kSingleLD).put_u64(ldc::kBigBlocks, 2 * arr::kBlocksPerDrive);
        sim::ld_store::install(ctrl());
        sm::install(ctrl());
    }
    // Builds the same setup anew in the middle of a test, optionally with other feature pages.
    // prepare() comes last because it edits the configurations that lay_out() puts down. The
    // caller still has to call start().
    void again(const Pages& p = {}) {
        restart();
        lay_out(p);
        prepare();
    }
    // Overrides the base fixture's fresh(), so base code that asks for a new controller gets the
    // split-mirror setup as well.
    void fresh() override { again(); }
    // Finds the first array of a type, or kEnd if there is none. kEnd also starts the enumeration,
    // and each answer is passed back in to get the next. The tests need this for the primary,
    // since the split returns the backup's number alone.
    uint16_t array_of_type(uint32_t type) {
        for (uint16_t a = OV_EnumerateAllArrays(cda(), kEnd); a != kEnd; a = OV_EnumerateAllArrays(cda(), a))
            if (OV_GetArrayType(cda(), a) == type) return a;
        return kEnd;
    }
    std::vector<uint16_t> lds_of(uint16_t array) {
        return walk([&](uint16_t p) { return OV_EnumerateArrayLogicalDrives(cda(), array, p); });
    }
    std::vector<uint16_t> data_drives_of(uint16_t array) {
        return walk([&](uint16_t p) { return OV_EnumerateArrayDataDrives(cda(), array, p); });
    }
};

// Follows one array through the whole round: the bytes the split writes, the arrays read back from
// them, then the same two checks for the join.
TEST_F(SplitMirrorTest, SplitARAID1ArrayAndJoinItAgain) {
    start();
    ASSERT_EQ(OV_GetArrayStatusInfo(cda(), kArrayA), 1u);
    ASSERT_EQ(OV_CanCreateArraySplitMirrorBackup(cda(), kArrayA), 0u);
    // Success returns the number of the new backup array, so kEnd is the failure value here and
    // not 0.
    const uint16_t backup = OV_CreateArraySplitMirrorBackup(cda(), kArrayA);
    ASSERT_NE(backup, kEnd) << kvtest::all_log();

    // Each logical drive keeps one drive of the pair; the backups are 2 and 4.
    for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) {
        SCOPED_TRACE(ld);
        const Bytes& b = written(fx::cmd::kJoinSplitMirror, ld).at(0);
        // The pair was drives 0 and 1. The primary keeps drive 0, so bit 0 alone is left in its
        // 48-bit drive map.
        EXPECT_EQ(bits(b, arr::kDriveMapAt, 48), std::vector<uint16_t>{0});
        // One drive has nothing to mirror to, so the fault tolerance mode drops to 0 and the
        // assigned drives to 1. The join below must bring both back to 2.
        EXPECT_EQ(sim::le16(b, ldc::kFaultToleranceMode), 0);
        EXPECT_EQ(sim::le16(b, ldc::kAssignedDrives), 1);
        EXPECT_EQ(b[kBreakUpFlags], 1);
        EXPECT_EQ(b[kBIOSDisable] & 0x2, 0x2);
        EXPECT_EQ(sim::le32(b, kSpareAssignment), 0u);
    }
    // Ties each primary to the number of its backup: kFirstLD to 2 and kSharedLD to 4.
    EXPECT_EQ(sim::le16(written(fx::cmd::kJoinSplitMirror, arr::kFirstLD)[0], kOtherVolumeDrive), 2);
    EXPECT_EQ(sim::le16(written(fx::cmd::kJoinSplitMirror, arr::kSharedLD)[0], kOtherVolumeDrive), 4);
    for (uint16_t ld : {2, 4}) {
        SCOPED_TRACE(ld);
        // The backups are new logical drives and arrive through kSetConfiguration, while the
        // primaries were rewritten through kJoinSplitMirror.
        const Bytes& b = written(fx::cmd::kSetConfiguration, ld).at(0);
        // Bit 0x2 is set on both backups here and must be clear again once a backup is activated.
        EXPECT_EQ(b[ldc::kLogicalDriveProperty] & 0x2, 0x2);
        EXPECT_NE(sim::le32(b, kBackupTimestamp), 0u);
        EXPECT_EQ(b[kGUIOptions], 9);
        EXPECT_EQ(b[ldc::kConfigModMajorVer], 20);
        const Bytes& label = written(fx::cmd::kLabelLogicalDrive, ld).at(0);
        // The label starts with four 0xFF bytes and the text follows at offset 4. Names count from
        // one, so logical drive 2 is "Logical Drive 3" and 4 is "Logical Drive 5".
        EXPECT_EQ(Bytes(label.begin(), label.begin() + 4), Bytes(4, 0xFF));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(label.data() + 4)), "Logical Drive " + std::to_string(ld + 1));
    }
    // One timestamp for the whole split.
    EXPECT_EQ(sim::le32(written(fx::cmd::kSetConfiguration, 2)[0], kBackupTimestamp),
              sim::le32(written(fx::cmd::kSetConfiguration, 4)[0], kBackupTimestamp));

    // Read back: a primary on drive 0 and a backup on drive 1.
    const uint16_t primary = array_of_type(kPrimary);
    ASSERT_NE(primary, kEnd);
    EXPECT_EQ(OV_GetArrayType(cda(), backup), kBackup);
    EXPECT_EQ(data_drives_of(primary), std::vector<uint16_t>{0});
    EXPECT_EQ(data_drives_of(backup), std::vector<uint16_t>{1});
    EXPECT_EQ(lds_of(backup), (std::vector<uint16_t>{2, 4}));

    ASSERT_EQ(OV_CanJoinArraySplitMirror(cda(), primary), 0u);
    // A join has to be asked of the primary; the backup's number is refused with code 5.
    EXPECT_EQ(OV_CanJoinArraySplitMirror(cda(), backup), 5u);
    sim::model().clear_journal();
    ASSERT_EQ(OV_JoinArraySplitMirror(cda(), primary, 241), 1u);
    for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) {
        SCOPED_TRACE(ld);
        // The split sent this same command to these drives, so the join's write is the last one,
        // not the first.
        const Bytes& b = written(fx::cmd::kJoinSplitMirror, ld).back();
        EXPECT_EQ(bits(b, arr::kDriveMapAt, 48), (std::vector<uint16_t>{0, 1}));
        EXPECT_EQ(sim::le16(b, ldc::kFaultToleranceMode), 2);
        EXPECT_EQ(sim::le16(b, ldc::kAssignedDrives), 2);
        EXPECT_EQ(b[kBreakUpFlags], 2);
        // The link to the backup and the split's timestamp must both be zeroed, or the joined
        // drive would still carry marks of a split.
        EXPECT_EQ(sim::le32(b, ldc::kOtherVolumeSignature), 0u);
        EXPECT_EQ(sim::le32(b, kBackupTimestamp), 0u);
        EXPECT_EQ(b[kBIOSDisable] & 0x2, 0);
    }
    // Read back: one data array on both drives again.
    EXPECT_EQ(OV_EnumerateAllArrays(cda(), kEnd), 0u);
    EXPECT_EQ(OV_EnumerateAllArrays(cda(), 0), 1u);
    EXPECT_EQ(OV_GetArrayType(cda(), kArrayA), 1u);
    EXPECT_EQ(data_drives_of(kArrayA), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(lds_of(kArrayA), (std::vector<uint16_t>{arr::kFirstLD, arr::kSharedLD}));
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

// The mode picks the half whose configuration is rewritten: 241 rewrites the primary's drives with
// flags 2, 240 the backup's drives 2 and 4 with flags 14. An unknown mode such as 7 returns 0 and
// writes nothing.
TEST_F(SplitMirrorTest, JoinModes) {
    struct Case {
        uint32_t mode;
        uint32_t result;
        std::vector<uint16_t> rewritten;
        // Not compared when rewritten is empty, as for mode 7.
        uint8_t flags;
    };
    const Case cases[] = {
        {241, 1, {arr::kFirstLD, arr::kSharedLD}, 2},
        {240, 1, {2, 4}, 14},
        {7, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A join uses up the split, so each mode needs a new controller and a new split.
        again();
        start();
        ASSERT_NE(OV_CreateArraySplitMirrorBackup(cda(), kArrayA), kEnd);
        const uint16_t primary = array_of_type(kPrimary);
        sim::model().clear_journal();
        // The split's own kJoinSplitMirror writes must go, or they would be counted below and
        // at(0) would find them first.
        ctrl().writes.clear();
        EXPECT_EQ(OV_JoinArraySplitMirror(cda(), primary, c.mode), c.result);
        EXPECT_EQ(writes_of(fx::cmd::kJoinSplitMirror), c.rewritten.size());
        for (uint16_t ld : c.rewritten) EXPECT_EQ(written(fx::cmd::kJoinSplitMirror, ld).at(0)[kBreakUpFlags], c.flags);
    }
}

// Six drives form two groups of three copies. The primary keeps two of each group, {0, 1} and {3,
// 4}, and drives 2 and 5 are left out of its map.
TEST_F(SplitMirrorTest, AThreeWayMirrorKeepsTwoDrivesOfEachGroup) {
    restart();
    lay_out();
    for (uint16_t pd : {4, 5}) present(pd);
    cfg::lay_out_logical_drive(ctrl(), arr::kFirstLD, {0, 1, 2, 3, 4, 5}, 0, arr::kBlocksPerDrive);
    // Four of the six drives are consumed by the extra copies, which leaves two drives' worth of
    // data and matches the size set here.
    config(arr::kFirstLD)
        .put_u8(kDataDistributionMode, 2)
        .put_u16(ldc::kFaultToleranceMode, 6)
        .put_u16(kDrivesConsumed, 4)
        .put_u16(kMaxDevices, 384)
        .put_u64(ldc::kBigBlocks, 2 * arr::kBlocksPerDrive);
    // Blanks the other two drives so that array A holds the three-way mirror alone; the logical
    // drive count below is set to 1 to agree.
    config(arr::kSharedLD) = sim::Buffer(ldc::kSize);
    config(arr::kSingleLD) = sim::Buffer(ldc::kSize);
    fx().identify().put_u16(id::kExtendedLogicalUnitCount, 1);
    // prepare() would put the RAID 1 pair back, so this test installs the two handlers by itself.
    sim::ld_store::install(ctrl());
    sm::install(ctrl());
    start();
    ASSERT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), arr::kFirstLD) & 0xFF, 9u);
    ASSERT_EQ(OV_CanCreateArraySplitMirrorBackup(cda(), kArrayA), 0u);
    ASSERT_NE(OV_CreateArraySplitMirrorBackup(cda(), kArrayA), kEnd) << kvtest::all_log();
    const Bytes& b = written(fx::cmd::kJoinSplitMirror, arr::kFirstLD).at(0);
    EXPECT_EQ(bits(b, arr::kDriveMapAt, 48), (std::vector<uint16_t>{0, 1, 3, 4}));
    // With two copies left in each group the primary is an ordinary mirror, mode 2, over four
    // drives.
    EXPECT_EQ(sim::le16(b, ldc::kFaultToleranceMode), 2);
    EXPECT_EQ(sim::le16(b, ldc::kAssignedDrives), 4);
    // Without N-way support the split is refused.
    restart();
    lay_out({.raid5 = 0});
    cfg::lay_out_logical_drive(ctrl(), arr::kFirstLD, {0, 1, 2}, 0, arr::kBlocksPerDrive);
    config(arr::kFirstLD).put_u8(kDataDistributionMode, 2).put_u16(ldc::kFaultToleranceMode, 6).put_u16(kDrivesConsumed, 2);
    config(arr::kSharedLD) = sim::Buffer(ldc::kSize);
    config(arr::kSingleLD) = sim::Buffer(ldc::kSize);
    fx().identify().put_u16(id::kExtendedLogicalUnitCount, 1);
    start();
    // The three-drive mirror reads as 8 where the six-drive one read as 9. Checking it first shows
    // that code 7 comes from the missing support and not from an unrecognized layout.
    ASSERT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), arr::kFirstLD) & 0xFF, 8u);
    EXPECT_EQ(OV_CanCreateArraySplitMirrorBackup(cda(), kArrayA), 7u);
}

TEST_F(SplitMirrorTest, SplitRefusals) {
    const Refusal cases[] = {
        {"not supported", [&] { again({.raid0 = 0}); }, kArrayA, 2},
        {"firmware activation running", [&] { activation_running(); }, kArrayA, 10},
        {"not a mirror", [] {}, 1, 4},
        {"a gap: status not OK", [&] { config(arr::kSharedLD).put_u32(ldc::kDataOffset, 500000); }, kArrayA, 1},
        {"no logical-drive numbers left",
         [&] { fx().identify().put_u16(id::kMaximumLogicalDevicesSupported, 4); }, kArrayA, 5},
    };
    // Asking and acting must agree. The create call makes the checks itself, so it returns kEnd
    // and sends no configuration write even if the caller ignored the code.
    each_case(cases, [&](const Refusal& c) {
        EXPECT_EQ(OV_CanCreateArraySplitMirrorBackup(cda(), c.array), c.code);
        EXPECT_EQ(OV_CreateArraySplitMirrorBackup(cda(), c.array), kEnd);
        EXPECT_EQ(configuration_writes(), 0u);
    });
}

TEST_F(SplitMirrorTest, AFailedSplitStopsAndReadsTheAreaAgain) {
    start();
    // Rejects the command for kSharedLD alone. The other drive may have been rewritten by then,
    // which is why the area has to be read again.
    ctrl().set_bmic_error(fx::cmd::kJoinSplitMirror, 0, arr::kSharedLD, sim::Reply::illegal_request());
    EXPECT_EQ(OV_CreateArraySplitMirrorBackup(cda(), kArrayA), kEnd);
    EXPECT_TRUE(kvtest::logged("Fail to split ld 0\n"));
    EXPECT_TRUE(reinitialized());
}

TEST_F(SplitMirrorTest, ActivatingTheBackup) {
    start();
    const uint16_t backup = OV_CreateArraySplitMirrorBackup(cda(), kArrayA);
    ASSERT_NE(backup, kEnd);
    // The mirror image of the join: activation belongs to the backup, and the primary is refused
    // with code 4.
    EXPECT_EQ(OV_CanActivateArraySplitMirrorBackup(cda(), array_of_type(kPrimary)), 4u);
    ASSERT_EQ(OV_CanActivateArraySplitMirrorBackup(cda(), backup), 0u);
    sim::model().clear_journal();
    // The split wrote kSetConfiguration to drives 2 and 4 too, so its writes are cleared to make
    // at(0) the activation's.
    ctrl().writes.clear();
    ASSERT_EQ(OV_ActivateArraySplitMirrorBackup(cda(), backup), 1u);
    for (uint16_t ld : {2, 4}) {
        SCOPED_TRACE(ld);
        const Bytes& b = written(fx::cmd::kSetConfiguration, ld).at(0);
        EXPECT_EQ(b[ldc::kLogicalDriveProperty] & 0x2, 0);
        EXPECT_EQ(b[kBIOSDisable] & 0x2, 0);
        EXPECT_EQ(sim::le32(b, kBackupTimestamp), 0u);
        EXPECT_EQ(sim::le32(b, ldc::kOtherVolumeSignature), 0u);
    }
    // Read back: two ordinary arrays.
    EXPECT_EQ(array_of_type(kBackup), kEnd);
    // The old primary must lose its type as well, although the writes checked above are those of
    // the backup's drives.
    EXPECT_EQ(array_of_type(kPrimary), kEnd);
    EXPECT_EQ(OV_GetArrayType(cda(), backup), 1u);
}

// A backup written only in part is no ordinary array: the act says it failed
// and the area shows what the controller holds.
TEST_F(SplitMirrorTest, APartlyActivatedBackupIsAFailure) {
    start();
    const uint16_t backup = OV_CreateArraySplitMirrorBackup(cda(), kArrayA);
    ASSERT_NE(backup, kEnd);
    // Set after the split, which itself needs kSetConfiguration to succeed for drive 4.
    ctrl().set_bmic_error(fx::cmd::kSetConfiguration, 0, 4, sim::Reply::illegal_request());
    sim::model().clear_journal();
    EXPECT_EQ(OV_ActivateArraySplitMirrorBackup(cda(), backup), 0u);
    EXPECT_TRUE(reinitialized());
}

// A join failing at its second drive keeps the first joined, and the area is read again.
TEST_F(SplitMirrorTest, APartlyJoinedArrayIsAFailureAndReadAgain) {
    start();
    ASSERT_NE(OV_CreateArraySplitMirrorBackup(cda(), kArrayA), kEnd);
    const uint16_t primary = array_of_type(kPrimary);
    // Set after the split, since that sends the same command to the same drive.
    ctrl().set_bmic_error(fx::cmd::kJoinSplitMirror, 0, arr::kSharedLD, sim::Reply::illegal_request());
    sim::model().clear_journal();
    EXPECT_EQ(OV_JoinArraySplitMirror(cda(), primary, 241), 0u);
    EXPECT_TRUE(reinitialized());
}

// A split-mirror act on arrays built while some of their logical drives could
// not be read would act on the drives it has and leave the others behind.
TEST_F(SplitMirrorTest, ActsOnArraysBuiltWithoutSomeOfTheirDrivesRefuse) {
    struct Case {
        const char* name;
        bool split_first;              // the backup made before the reads fail
        std::vector<uint16_t> unread;  // logical drives whose next configuration read fails
        std::function<uint32_t()> act;
        // kEnd for the act that returns an array number, 0 for the two that return success or
        // failure.
        uint32_t refusal;
    };
    // The later two find their array through a drive that can still be read, 2 or kFirstLD, and do
    // so inside act, after the failures are in place.
    const Case cases[] = {
        {"a backup made", false, {arr::kSharedLD},
         [&] { return uint32_t{OV_CreateArraySplitMirrorBackup(cda(), kArrayA)}; }, kEnd},
        {"a backup activated", true, {4},
         [&] { return OV_ActivateArraySplitMirrorBackup(cda(), OV_GetLogicalDriveArray(cda(), 2)); }, 0},
        {"the halves joined", true, {arr::kSharedLD, 4},
         [&] { return OV_JoinArraySplitMirror(cda(), OV_GetLogicalDriveArray(cda(), arr::kFirstLD), 241); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        again();
        start();
        if (c.split_first) {
            ASSERT_NE(OV_CreateArraySplitMirrorBackup(cda(), kArrayA), kEnd);
            // Drops the arrays held from the split, so that they are built again from reads that
            // meet the failures injected below.
            OV_ReInitializeCDA(cda());
        }
        for (uint16_t ld : c.unread)
            sim::model().inject(sim::fail_nth(1, sim::bmic_command(fx::cmd::kSenseConfiguration, true, ld)));
        sim::model().clear_journal();
        EXPECT_EQ(c.act(), c.refusal);
        // The refusal must come before the first write, or the drives that were read would be
        // changed without the others.
        EXPECT_EQ(configuration_writes(), 0u);
    }
}

}  // namespace
