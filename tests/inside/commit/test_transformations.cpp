// The transformation machinery over the working copy: the committed layout of
// a logical drive, the transformation bits an edit leads to, the queue count,
// the transformation test, the re-layout after a new level and the refresh
// of the editable boot volumes. The copy is edited directly, as the editing
// operations would.
#include <cstring>
#include <string>

#include "copy_fixture.h"
#include "korvn_config_geometry.h"

namespace {

namespace cfg = sim::config;
namespace arr = sim::config::arrays;
namespace fxid = sim::fixture::identify;

// Stands for "no device" in the boot volume cases and for an unused logical drive number. It is
// also the result these tests expect from the flag refresh and from the re-layout.
constexpr uint16_t kEnd = 0xFFFF;
constexpr uint16_t kStrip = 128;  // blocks, laid out for every logical drive
constexpr size_t kDistribution = 50;  // wDistribution in LOGICAL_DRIVE_CONFIG
// SENSE_EXPANSION_ABILITY.
constexpr size_t kSupportFlags = 0, kExpansionMemory = 4, kExpansionTotal = 44, kExpansionFixed = 48;
constexpr size_t kQueuedTransformations = 53;
// CACHE_CONFIG_STATUS.
constexpr size_t kFailedBatteries = 208, kBatteryCount = 40, kBatteryStatus = 42, kCacheStatus = 32;
constexpr uint32_t kSafeFullStripeMB = 192;  // dwMaximumSafeFullStripeSizeMB

// Twelve one bits moved up by 24 (0xFFF << 24). Bits 32 to 35 do not fit in 32 bits, so masks and
// flags must stay 64 bits wide throughout.
constexpr uint64_t kBits24To35 = 0xFFF000000ull;
// The constant is 64 bits wide because the tests ask for bits up to 35; shifting a plain int that
// far would be undefined.
constexpr uint64_t bit(int n) { return 1ull << n; }

// The helpers are public because the case tables hold plain lambdas that take a Transformations&
// and call them. Protected members could not be reached through a reference to this base class
// from the derived test classes.
class Transformations : public commit_test::CopyTest {
public:
    // Runs the inherited preparation first, so that the strip, the expansion answer and the stripe
    // limit set here are the last values written. TransformationTestCodes calls it again after
    // each restart().
    void prepare() override {
        CopyTest::prepare();
        for (uint16_t ld : {arr::kSharedLD, arr::kFirstLD, arr::kSingleLD})
            cfg::ld_config(ctrl(), ld).put_u16(kDistribution, kStrip);
        // Transformations without backup power, 1 MiB of transformation memory.
        expansion(0x20, 1024);
        // A limit of 1 MiB leaves room for the small stripes used here. The cases that expect code
        // 5 lower it to 0.
        fx().identify().put_u32(kSafeFullStripeMB, 1);
    }
    // Writes the whole expansion answer anew, so a case names only what matters to it. Support bit
    // 0x20 allows transformations without backup power; with 0 the battery state decides. `fixed`
    // is the length of the fixed part: the queue count at byte 53 is used only if that length is
    // at least 54.
    void expansion(uint32_t support, uint32_t memory_kib, uint32_t fixed = 118, uint8_t queued = 0) {
        fx().expansion_ability()
            .resize(118)
            .put_u32(kSupportFlags, support)
            .put_u32(kExpansionMemory, memory_kib)
            .put_u32(kExpansionTotal, 118)
            .put_u32(kExpansionFixed, fixed)
            .put_u8(kQueuedTransformations, queued);
    }
    // `charged` is a bit map with one bit for each battery, not a number. With a count of 2, the
    // value 0x1 means that the second is still charging, and 0x3 that both are ready.
    void backup_power(uint16_t count, uint16_t charged) {
        fx().cache_config_status()
            .put_u32(kCacheStatus, 0)
            .put_u16(kBatteryCount, count)
            .put_u16(kBatteryStatus, charged)
            .put_u16(kFailedBatteries, 0);
    }
    editable_array& array(uint16_t n) { return *cda()->editable_configuration->editable_array_list[n]; }
};

// Checks the layout read from the controller's data for a drive in the shared array and for one
// alone in its array, then for three numbers that name no drive.
TEST_F(Transformations, LayoutOfACommittedDriveAndOfNone) {
    copy();
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s;
    // Filled with a pattern so that a value checked below can only come from the call, not from
    // memory that happened to hold it. The loop over absent drives does the same to prove that the
    // result is zeroed.
    std::memset(&s, 0xEE, sizeof s);
    _OV_GetLogicalDriveLayout(cda(), arr::kSharedLD, &s);
    EXPECT_EQ(s.array_number, 0);
    EXPECT_EQ(s.data_drive_count, 2);
    EXPECT_EQ(s.block_size_bytes, 512u);
    EXPECT_EQ(s.strip_size_blocks, kStrip);
    EXPECT_EQ(s.physical_drive_offset_block, arr::kSharedOffset);
    EXPECT_EQ(s.physical_drive_blocks_per_drive, arr::kBlocksPerDrive);
    EXPECT_EQ(s.drive_size_blocks, uint64_t{arr::kBlocksPerDrive});
    EXPECT_EQ(s.usable_drive_count, 1) << "a mirror of two carries its data on one";
    _OV_GetLogicalDriveLayout(cda(), arr::kSingleLD, &s);
    EXPECT_EQ(s.array_number, 1);
    EXPECT_EQ(s.data_drive_count, 1);
    EXPECT_EQ(s.RAID_level, OV_RAID_0);
    EXPECT_EQ(s.usable_drive_count, 1);

    // The editable form starts from the same values.
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS e;
    EXPECT_EQ(_OV_InitializeLogicalDriveTransformationSettings(cda(), arr::kSingleLD, &e), 0u);
    // Compares the whole structure byte by byte, padding included, so it relies on both calls
    // filling it in the same way from end to end.
    EXPECT_EQ(std::memcmp(&e, &s, sizeof s), 0);

    // Three ways of naming no drive: a free slot, the first number beyond the 64 slots, and the
    // end value. In each case both calls have to leave zeros behind.
    for (uint16_t none : {arr::kFreeLD, uint16_t{64}, kEnd}) {
        SCOPED_TRACE(none);
        std::memset(&s, 0xEE, sizeof s);
        _OV_GetLogicalDriveLayout(cda(), none, &s);
        EXPECT_EQ(s.array_number, 0);
        EXPECT_EQ(s.physical_drive_blocks_per_drive, 0u);
        EXPECT_EQ(s.strip_size_blocks, 0u);
        std::memset(&e, 0xEE, sizeof e);
        _OV_InitializeLogicalDriveTransformationSettings(cda(), none, &e);
        EXPECT_EQ(e.drive_size_blocks, 0u);
        EXPECT_EQ(e.data_drive_count, 0);
    }
}

// Each row edits a fresh copy directly, runs the refresh and compares the watched bits for
// equality, so a bit too many fails just as a missing one does. The refresh finds changes by
// comparing the copy with the controller's layout; no row tells it what was edited.
TEST_F(Transformations, EachEditSetsItsBits) {
    struct Case {
        const char* name;
        uint16_t ld;
        void (*edit)(EDITABLE_CONFIGURATION&);
        uint64_t bits;  // of bits 24-35, 0x4000 and 0x20000
    };
    static const Case kCases[] = {
        {"unchanged", arr::kSharedLD, [](EDITABLE_CONFIGURATION&) {}, 0},
        {"stale bits are cleared", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->flags |= kBits24To35; }, 0},
        {"size", arr::kSharedLD, [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->drive_size_blocks += 8; },
         bit(26)},
        {"offset up", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->physical_drive_offset_block += 2048; },
         bit(24) | bit(34)},
        {"offset down, same end", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) {
             // The start goes down by 2048 and the length goes up by 2048, so the end stays where
             // it was. That is why bit 25 is expected alone, without bit 33 for a lower end.
             e.editable_ld_list[0]->physical_drive_offset_block -= 2048;
             e.editable_ld_list[0]->physical_drive_blocks_per_drive += 2048;
         },
         bit(25)},
        {"end down", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->physical_drive_blocks_per_drive -= 1; }, bit(33)},
        {"level", arr::kSharedLD, [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->RAID_level = OV_RAID_0; },
         bit(31)},
        {"parity groups", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->num_parity_groups = 2; }, bit(31)},
        {"strip", arr::kSharedLD, [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->strip_size_blocks = 256; },
         bit(31)},
        {"a drive added", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) {
             // Array 0 starts with two data drives. The old count is the index, so the new drive
             // goes into place 2 and the count becomes 3.
             editable_array& a = *e.editable_array_list[0];
             a.data_drives[a.data_drive_count++] = arr::kUnassigned;
         },
         bit(29)},
        {"a drive removed", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[0]->data_drive_count = 1; }, bit(30)},
        {"a drive swapped", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[0]->data_drives[1] = arr::kUnassigned; }, bit(28)},
        {"every drive replaced, array not self-encrypting", arr::kSingleLD,
         [](EDITABLE_CONFIGURATION& e) {
             // This array has a single data drive, so replacing it leaves none of the old members.
             // That adds bit 35 to bit 28, while the swap of one drive out of two above gives bit
             // 28 alone.
             e.editable_array_list[1]->data_drives[0] = arr::kUnassigned;
             // Set beforehand although the array is not self-encrypting. The expected bits lack
             // it, so the refresh has to clear it.
             e.editable_ld_list[3]->flags |= kEditableLDSEDEncrypt;
         },
         bit(28) | bit(35)},
        {"every drive replaced by self-encrypting ones", arr::kSingleLD,
         [](EDITABLE_CONFIGURATION& e) {
             // The same replacement, but now the array is marked self-encrypting and the drive's
             // own flag is not preset: the refresh has to set it.
             e.editable_array_list[1]->data_drives[0] = arr::kUnassigned;
             e.editable_array_list[1]->flags |= kEditableArraySEDEncrypted;
         },
         bit(28) | bit(35) | kEditableLDSEDEncrypt},
        {"moved to another array", arr::kSingleLD,
         [](EDITABLE_CONFIGURATION& e) {
             // Only the array number changes. The member drives differ as well, yet a move is
             // reported as bit 27 alone, without the drive bits 28 to 30 or 35.
             e.editable_ld_list[3]->editable_array_number = 0;
             e.editable_ld_list[3]->flags |= kEditableLDSEDEncrypt;
         },
         bit(27)},
        {"moved to a new self-encrypting array", arr::kSingleLD,
         [](EDITABLE_CONFIGURATION& e) {
             e.editable_ld_list[3]->editable_array_number = 0;
             // Both array flags are needed for the drive to be marked. The next row leaves out the
             // "new" flag and expects bit 27 only.
             e.editable_array_list[0]->flags |= kEditableArrayNew | kEditableArraySEDEncrypted;
         },
         bit(27) | kEditableLDSEDEncrypt},
        {"moved to an old self-encrypting array", arr::kSingleLD,
         [](EDITABLE_CONFIGURATION& e) {
             e.editable_ld_list[3]->editable_array_number = 0;
             e.editable_array_list[0]->flags |= kEditableArraySEDEncrypted;
         },
         bit(27)},
        {"to be encrypted, data dropped", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[0]->flags |= kEditableLDEncrypted; },
         kEditableLDEncryptWithoutData},
        {"to be encrypted, data kept", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) {
             // Keeping the data makes the encryption a queued transformation, bit 32. Without the
             // keep flag, as in the row above, the refresh sets a flag outside bits 24 to 35
             // instead.
             e.editable_ld_list[0]->flags |= kEditableLDEncrypted | kEditableLDKeepDataWhenEncrypting;
         },
         bit(32)},
        {"a new drive keeps what it has", arr::kSharedLD,
         [](EDITABLE_CONFIGURATION& e) {
             // The refresh passes over a drive marked new: the preset bit 27 survives, and the
             // changed size does not lead to bit 26.
             e.editable_ld_list[0]->flags |= kEditableLDNewDrive | bit(27);
             e.editable_ld_list[0]->drive_size_blocks = 1;
         },
         bit(27)},
    };
    // Masks off the flags that the refresh is not being tested on, and leaves in the two
    // encryption flags that lie outside bits 24 to 35.
    constexpr uint64_t kWatched = kBits24To35 | kEditableLDSEDEncrypt | kEditableLDEncryptWithoutData;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        c.edit(e);
        EXPECT_EQ(_OV_RefreshEditableLogicalDriveTransformationFlags(cda()), kEnd);
        EXPECT_EQ(ld(c.ld).flags & kWatched, c.bits);
        // Picks a drive from the array that the row does not edit. Logical drives 0 and 1 share
        // array 0, so for a row on drive 0 the neighbour could rightly gain drive bits; drive 3 in
        // array 1 is checked instead.
        const uint16_t other = c.ld == arr::kSingleLD ? arr::kFirstLD : arr::kSingleLD;
        EXPECT_EQ(ld(other).flags & kBits24To35, 0u) << "logical drive " << other;
        // The copy hangs from the controller data area, so it is destroyed before the area is
        // closed. The next row then starts from the controller's data and not from this row's
        // edits.
        OV_DestroyEditableConfiguration(cda());
        uninit();
    }
}

// Two drives of the copy have a queued bit and the controller reports five of its own. The sum is
// 7 when the fixed part is 54 bytes long, and 2 when it is 53 and so ends just before byte 53.
TEST_F(Transformations, QueueCountAddsTheControllersOwnWhenItsFixedPartHoldsIt) {
    struct Case {
        const char* name;
        uint32_t fixed;
        uint16_t expected;
    };
    const Case kCases[] = {
        {"fixed part holds byte 53", 54, 5 + 2},
        {"fixed part ends before it", 53, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expansion(0x20, 1024, c.fixed, 5);
        copy();
        ld(arr::kSharedLD).flags |= bit(24);
        ld(arr::kFirstLD).flags |= bit(32);
        // Bits 33 and 35 describe a change but do not queue one. If they counted, the results
        // would be 8 and 3.
        ld(arr::kSingleLD).flags |= bit(33) | bit(35);  // not queued
        EXPECT_EQ(_OV_GetEditableLogicalDriveTransformationQueueCount(cda()), c.expected);
        OV_DestroyEditableConfiguration(cda());
        uninit();
    }
    expansion(0x20, 1024, 54, 5);
    init();
    EXPECT_EQ(_OV_GetEditableLogicalDriveTransformationQueueCount(cda()), 5) << "without a copy, the controller's";
}

// The rows named with "also" meet two conditions at once and so fix the order of the answers: 6
// first, then 1 for a drive that is not on the controller, then 4, 2, 3 and 5. Moving a check
// inside the tested function breaks one of these rows.
TEST_F(Transformations, TransformationTestCodes) {
    struct Case {
        const char* name;
        uint16_t ld;
        void (*controller)(Transformations&);
        void (*change)(LOGICAL_DRIVE_TRANSFORMATION_SETTINGS&);
        uint32_t code;
    };
    static const Case kCases[] = {
        {"present layout", arr::kSharedLD, nullptr, nullptr, 1},
        {"drive beyond the slots", 64, nullptr, nullptr, 6},
        {"drive beyond the controller's limit", arr::kSingleLD,
         [](Transformations& t) { t.fx().identify().put_u16(fxid::kMaximumLogicalDevicesSupported, 3); }, nullptr, 6},
        {"drive not on the controller, also beyond its limit", arr::kFreeLD,
         [](Transformations& t) { t.fx().identify().put_u16(fxid::kMaximumLogicalDevicesSupported, 2); }, nullptr, 6},
        {"drive not on the controller", arr::kFreeLD, nullptr, nullptr, 1},
        {"drive not on the controller, also backup power needed, none", arr::kFreeLD,
         [](Transformations& t) {
             // Support 0 lacks bit 0x20, and there are no batteries. A committed drive would get 4
             // here, but a drive that the controller does not have is answered before backup power
             // is looked at.
             t.expansion(0, 1024);
             t.backup_power(0, 0);
         },
         nullptr, 1},
        {"backup power needed, none, also beyond the memory", arr::kSharedLD,
         [](Transformations& t) {
             // 1 KiB is far too little memory as well, which alone would give 2. The expected 4
             // shows that power is tested before memory.
             t.expansion(0, 1);
             t.backup_power(0, 0);
         },
         nullptr, 4},
        {"backup power needed, charging", arr::kSharedLD,
         [](Transformations& t) {
             t.expansion(0, 1024);
             t.backup_power(2, 0x1);
         },
         nullptr, 4},
        {"backup power needed, none", arr::kSharedLD,
         [](Transformations& t) {
             t.expansion(0, 1024);
             t.backup_power(0, 0);
         },
         nullptr, 4},
        {"backup power needed, charged", arr::kSharedLD,
         [](Transformations& t) {
             t.expansion(0, 1024);
             t.backup_power(2, 0x3);
         },
         nullptr, 1},
        {"new strip beyond the memory", arr::kSharedLD, [](Transformations& t) { t.expansion(0x20, 64); },
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) { s.strip_size_blocks = 256; }, 2},
        {"new strip within the memory", arr::kSharedLD, [](Transformations& t) { t.expansion(0x20, 128); },
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) { s.strip_size_blocks = 256; }, 1},
        {"same strip beyond the memory", arr::kSharedLD, [](Transformations& t) { t.expansion(0x20, 63); }, nullptr,
         2},
        {"same strip beyond the memory, also moves up and shrinks", arr::kSharedLD,
         [](Transformations& t) { t.expansion(0x20, 63); },
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
             // The present strip is 128 blocks of 512 bytes, 64 KiB on the one drive that carries
             // data, so 63 KiB falls just short. The memory answer 2 comes before the 3 that this
             // move would give.
             s.physical_drive_offset_block += 2048;
             s.drive_size_blocks -= 4096;
         },
         2},
        {"strip so large the need overflows", arr::kSharedLD, nullptr,
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
             // Strip times block size is 2^64 - 2^33 + 1, which still fits in 64 bits; multiplied
             // by the 65535 drives of a RAID 0 it no longer does. A product that wrapped round
             // could look small enough, so the overflow itself has to count as too much memory.
             s.strip_size_blocks = 0xFFFFFFFF;
             s.block_size_bytes = 0xFFFFFFFF;
             s.data_drive_count = 0xFFFF;
             s.RAID_level = OV_RAID_0;
         },
         2},
        {"moves up and shrinks", arr::kSharedLD, nullptr,
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
             s.physical_drive_offset_block += 2048;
             s.drive_size_blocks -= 4096;
         },
         3},
        {"moves up and shrinks, also a parity stripe above the safe size", arr::kSharedLD,
         [](Transformations& t) { t.fx().identify().put_u32(kSafeFullStripeMB, 0); },
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
             s.physical_drive_offset_block += 2048;
             s.drive_size_blocks -= 4096;
             s.RAID_level = OV_RAID_5;
             s.data_drive_count = 3;
         },
         3},
        {"moves up in another array", arr::kSharedLD, nullptr,
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
             // Offsets in different arrays say nothing about each other. The same move that gives
             // 3 inside array 0 is therefore accepted once the settings name array 1.
             s.array_number = 1;
             s.physical_drive_offset_block += 2048;
             s.drive_size_blocks -= 4096;
         },
         1},
        {"parity stripe above the safe size", arr::kSharedLD,
         [](Transformations& t) { t.fx().identify().put_u32(kSafeFullStripeMB, 0); },
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
             // RAID 5 on three drives has two data strips: 2 x 128 blocks x 512 bytes is 128 KiB.
             // That is above a limit of 0 MiB here, and below the 1 MiB that prepare() sets for
             // the next row.
             s.RAID_level = OV_RAID_5;
             s.data_drive_count = 3;
         },
         5},
        {"parity stripe within the safe size", arr::kSharedLD, nullptr,
         [](LOGICAL_DRIVE_TRANSFORMATION_SETTINGS& s) {
             s.RAID_level = OV_RAID_5;
             s.data_drive_count = 3;
         },
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A row may change the controller, so each starts from a new one. The order matters:
        // prepare() would overwrite the row's values if it ran after them, and copy() has to come
        // last to see them.
        restart();
        prepare();
        if (c.controller) c.controller(*this);
        copy();
        LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s;
        _OV_InitializeLogicalDriveTransformationSettings(cda(), c.ld, &s);
        if (c.change) c.change(s);
        EXPECT_EQ(_OV_CanTransformLogicalDrive(cda(), c.ld, &s), c.code);
        // With unchanged settings, the shorter call on the copy itself must agree with the full
        // test. It is left out for number 64, which has no slot in the copy.
        if (!c.change && c.ld < 64) {
            EXPECT_EQ(_OV_IsLogicalDriveTransformable(cda(), c.ld), c.code);
        }
    }
    // The copy made for the last row is still in place, and these calls use it.
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s;
    _OV_InitializeLogicalDriveTransformationSettings(cda(), arr::kSharedLD, &s);
    EXPECT_EQ(_OV_CanTransformLogicalDrive(cda(), arr::kSharedLD, nullptr), 6u) << "no settings";
    EXPECT_EQ(_OV_CanTransformLogicalDrive(nullptr, arr::kSharedLD, &s), 6u) << "no controller data area";
}

TEST_F(Transformations, TheTestRecomputesTheDataDrivesAndBlocksPerDrive) {
    copy();
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s;
    _OV_InitializeLogicalDriveTransformationSettings(cda(), arr::kFreeLD, &s);
    s.data_drive_count = 5;
    s.RAID_level = OV_RAID_5;
    s.strip_size_blocks = 128;
    s.drive_size_blocks = 1000;
    // Both values are wrong on purpose. The test has to replace them from the level, the drive
    // count, the strip and the size; five drives in RAID 5 leave four for data.
    s.usable_drive_count = 77;
    s.physical_drive_blocks_per_drive = 77;
    EXPECT_EQ(_OV_CanTransformLogicalDrive(cda(), arr::kFreeLD, &s), 1u);
    EXPECT_EQ(s.usable_drive_count, 4);
    // 1000 blocks over 4 x 128: one whole stripe (128 each) and 488 more, at most one strip on a drive.
    EXPECT_EQ(s.physical_drive_blocks_per_drive, 256u);
}

TEST_F(Transformations, NewLevelLaysOutTheDrivesBehindAgain) {
    copy();
    // Logical drive 1 lies first (block 0), logical drive 0 behind it.
    editable_ld& first = ld(arr::kFirstLD);
    // Taken before the call so that the expected blocks per drive are worked out from the size the
    // drive had beforehand.
    const uint64_t size = first.drive_size_blocks;
    EXPECT_EQ(__OV_UpdateEditableArrayLogicalDriveOffsets(cda(), arr::kFirstLD, OV_RAID_0, 0, kStrip), kEnd);
    EXPECT_EQ(first.RAID_level, OV_RAID_0);
    EXPECT_EQ(first.strip_size_blocks, kStrip);
    EXPECT_EQ(first.physical_drive_offset_block, 0u) << "the drive itself keeps its place";
    const uint64_t blocks = __OV_GetLogicalDriveUsageBlocks(size, kStrip, 2);
    EXPECT_EQ(first.physical_drive_blocks_per_drive, blocks);
    // If the drive did not get shorter, nothing behind it would have to move and the checks below
    // would prove nothing.
    ASSERT_LT(blocks, uint64_t{arr::kBlocksPerDrive});
    editable_ld& behind = ld(arr::kSharedLD);
    EXPECT_EQ(behind.physical_drive_offset_block, OV_GetNextEditableLogicalDriveAlignedOffset(cda(), 0, blocks));
    EXPECT_LT(behind.physical_drive_offset_block, uint64_t{arr::kSharedOffset});
    // And the refresh ran: both now carry what moved.
    EXPECT_EQ(first.flags & kBits24To35, bit(31) | bit(33));
    // The drive behind keeps its length and starts lower, so its end drops too: bit 25 comes
    // together with bit 33. The first drive has bit 31 for its level and bit 33 for its lower end.
    EXPECT_EQ(behind.flags & kBits24To35, bit(25) | bit(33));
    // Another array's drive is not moved.
    EXPECT_EQ(ld(arr::kSingleLD).physical_drive_offset_block, 0u);
}

// Only the strip doubles, and the blocks taken on each drive stay the same. No space is freed, so
// the drive behind keeps its offset, and bit 31 is the sole change reported.
TEST_F(Transformations, UnchangedBlocksPerDriveMoveNothing) {
    copy();
    const uint64_t before = ld(arr::kSharedLD).physical_drive_offset_block;
    __OV_UpdateEditableArrayLogicalDriveOffsets(cda(), arr::kFirstLD, ld(arr::kFirstLD).RAID_level, 0, 2 * kStrip);
    EXPECT_EQ(ld(arr::kSharedLD).physical_drive_offset_block, before);
    EXPECT_EQ(ld(arr::kFirstLD).strip_size_blocks, 2u * kStrip);
    EXPECT_EQ(ld(arr::kFirstLD).flags & kBits24To35, bit(31));
}

TEST_F(Transformations, BootVolumesThatNoLongerQualifyAreCleared) {
    struct Case {
        const char* name;
        EDITABLE_BOOT_VOLUME primary, secondary;
        uint16_t primary_after, secondary_after;
        uint8_t changed;
    };
    // Each entry is a type and a number. Type 0 must name an existing logical drive and type 1 a
    // drive that can boot, while the type 2 entries stay as they are. An entry that was already
    // empty does not count as a change. In the last column, bit 0 stands for the primary and bit 1
    // for the secondary.
    const Case kCases[] = {
        {"none set", {0, kEnd}, {1, kEnd}, kEnd, kEnd, 0},
        {"existing logical drives", {0, arr::kSharedLD}, {0, arr::kSingleLD}, arr::kSharedLD, arr::kSingleLD, 0},
        {"primary logical drive gone", {0, arr::kFreeLD}, {0, arr::kSingleLD}, kEnd, arr::kSingleLD, 0x1},
        {"secondary logical drive gone", {0, arr::kSharedLD}, {0, 40}, arr::kSharedLD, kEnd, 0x2},
        {"data drive", {1, 0}, {2, 5}, kEnd, 5, 0x1},
        {"drive beyond the list", {2, 7}, {1, 384}, 7, kEnd, 0x2},
        {"unassigned drive that cannot boot", {1, arr::kUnassigned}, {0, kEnd}, kEnd, kEnd, 0x1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        e.controller_primary_boot_volume = c.primary;
        e.controller_secondary_boot_volume = c.secondary;
        // Emptied so that the parameters-changed flag checked below can only come from this
        // refresh.
        e.flags = 0;
        _OV_RefreshEditableControllerBootVolumes(cda());
        EXPECT_EQ(e.controller_primary_boot_volume.dev_number, c.primary_after);
        EXPECT_EQ(e.controller_secondary_boot_volume.dev_number, c.secondary_after);
        EXPECT_EQ(e.controller_bootable_volume_flags, c.changed);
        EXPECT_EQ(e.flags, c.changed ? kConfigControllerParametersChanged : 0u);
        OV_DestroyEditableConfiguration(cda());
        uninit();
    }
}

}  // namespace

// A third array on drive 4 holding logical drive 4, so that deleting an
// earlier array renumbers the slots after it.
class ThreeArrays : public Transformations {
public:
    static constexpr uint16_t kLastLD = 4, kLastDrive = 4;
    // Adds the third array on top of the inherited layout. The strip has to be set here, since
    // prepare() covers only the first three drives, and the logical drive count in the identify
    // data has to include the new one.
    void SetUp() override {
        Transformations::SetUp();
        cfg::lay_out_present_drive(ctrl(), kLastDrive);
        cfg::lay_out_logical_drive(ctrl(), kLastLD, {kLastDrive}, 0, 2 * arr::kBlocksPerDrive);
        cfg::ld_config(ctrl(), kLastLD).put_u16(kDistribution, kStrip);
        ctrl().add_logical(sim::logical_drive(kLastLD));
        fx().identify().put_u16(fxid::kExtendedLogicalUnitCount, arr::kLogicalDrives + 1);
    }
};

// Deleting an array closes the gap, so the last array goes from number 2 to number 1 whichever of
// the two before it is deleted. The refresh must not take the new number for a move, and must
// still notice real edits made afterwards.
TEST_F(ThreeArrays, DeletingAnArrayDoesNotMoveTheLaterOnes) {
    struct Case {
        const char* name;
        uint16_t deleted;
        void (*edit)(EDITABLE_CONFIGURATION&);  // after the delete
        uint64_t last_bits;                     // of logical drive 4
    };
    static const Case kCases[] = {
        {"first array deleted", 0, [](EDITABLE_CONFIGURATION&) {}, 0},
        {"middle array deleted", 1, [](EDITABLE_CONFIGURATION&) {}, 0},
        {"first deleted, a drive added to the last", 0,
         [](EDITABLE_CONFIGURATION& e) {
             // Slot 1 is the last array here: it was slot 2 until array 0 was deleted.
             editable_array& a = *e.editable_array_list[1];
             a.data_drives[a.data_drive_count++] = arr::kUnassigned;
         },
         bit(29)},
        {"first deleted, the last drive swapped", 0,
         [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[1]->data_drives[0] = arr::kUnassigned; },
         bit(28) | bit(35)},
        {"first deleted, moved into the slot it left", 0,
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[kLastLD]->editable_array_number = 0; }, bit(27)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EDITABLE_CONFIGURATION& e = copy();
        ASSERT_EQ(e.editable_array_count, 3u);
        const uint32_t status = OV_GetEditableArrayStatusInfo(cda(), 2);
        ASSERT_EQ(OV_DeleteEditableArray(cda(), c.deleted), 1u);
        EXPECT_EQ(OV_GetEditableArrayStatusInfo(cda(), 1), status) << "status of the last array";
        c.edit(e);
        EXPECT_EQ(_OV_RefreshEditableLogicalDriveTransformationFlags(cda()), kEnd);
        EXPECT_EQ(ld(kLastLD).flags & kBits24To35, c.last_bits);
        // A logical drive whose own array survives the delete: drive 3 when array 0 goes, drive 0
        // when array 1 goes. It must not show any transformation either.
        const uint16_t kept = c.deleted == 0 ? arr::kSingleLD : arr::kSharedLD;
        EXPECT_EQ(ld(kept).flags & kBits24To35, 0u) << "logical drive " << kept;
        OV_DestroyEditableConfiguration(cda());
        uninit();
    }
}

// Deleting array 0 leaves numbers 0 and 1, so the new array gets 2, the number that logical drive
// 4's array had on the controller. Going by the number alone, the refresh would miss the move; bit
// 27 shows that it does not.
TEST_F(ThreeArrays, ANewArrayInTheFreedNumberIsNotTheOldOne) {
    EDITABLE_CONFIGURATION& e = copy();
    ASSERT_EQ(OV_DeleteEditableArray(cda(), 0), 1u);
    const uint16_t fresh = OV_CreateEditableArray(cda());
    ASSERT_EQ(fresh, 2u);
    e.editable_ld_list[kLastLD]->editable_array_number = fresh;
    _OV_RefreshEditableLogicalDriveTransformationFlags(cda());
    EXPECT_EQ(ld(kLastLD).flags & kBits24To35, bit(27));
}

TEST_F(ThreeArrays, TheTransformationTestKnowsTheArrayAfterARenumbering) {
    copy();
    ASSERT_EQ(OV_DeleteEditableArray(cda(), 0), 1u);
    LOGICAL_DRIVE_TRANSFORMATION_SETTINGS s;
    _OV_InitializeLogicalDriveTransformationSettings(cda(), kLastLD, &s);
    ASSERT_EQ(s.array_number, 1u);
    s.physical_drive_offset_block += 2048;
    s.drive_size_blocks -= 4096;
    // The array is now number 1 in the copy but still counts as the controller's array 2. The
    // offsets can be compared, and moving up while shrinking gives 3.
    EXPECT_EQ(_OV_CanTransformLogicalDrive(cda(), kLastLD, &s), 3u);
    s.array_number = 0;  // the controller's array 1, not this drive's
    EXPECT_EQ(_OV_CanTransformLogicalDrive(cda(), kLastLD, &s), 1u);
}
