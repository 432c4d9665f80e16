// Editable logical drives: creating, placing, levelling, striping, sizing and
// deleting them in the working copy, and their options (initialization
// method, accelerator, label, lock, LU cache association). The controller is
// the simulated one; arrays the array edits would make are shaped in the copy.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "korvn_config.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;

// The controller: drives 0-3 of kDriveBlocks hold logical drive 0, a RAID 0
// at offset 0 of kUsedPerDrive blocks per drive; drive 300 is free.
constexpr uint32_t kDriveBlocks = 100000000;
// Comes to 97,920 blocks per drive, so the RAID 0 on four drives holds 391,680 blocks, exactly 48
// cylinders of 8,160. The size tests rely on this: rounding the drive's own size down to whole
// cylinders must leave it unchanged.
constexpr uint32_t kUsedPerDrive = 8160 * 12;  // whole cylinders of 32 sectors
constexpr uint16_t kExistingLD = 0;
// The number does not fit in one byte, so drive numbers in these fixtures stay uint16_t.
constexpr uint16_t kFreeDrive = 300;
constexpr uint16_t kBehindLD = 2;
// 256 blocks of 512 bytes are 128 KiB, half of kDefaultStrip, so doubling it in the transformation
// tests still lands on the 512-block maximum of the RAID 5 that follows.
constexpr uint16_t kExistingStrip = 256;  // blocks
constexpr size_t kDistributionAt = 50;    // wDistribution of LOGICAL_DRIVE_CONFIG: the strip
constexpr size_t kQueuedTransformationsAt = 53;  // of SENSE_EXPANSION_ABILITY
// Blocks of the copy's fixtures.
constexpr uint16_t kBlock = 512;
constexpr uint32_t kDefaultStrip = 262144 / kBlock;  // 256 KiB, the default and the RAID 5 maximum

// Each field is one knob on the controller that lay_out writes. The tests fill it with designated
// initializers, which C++ requires in declaration order, so moving a field breaks rows such as
// {.locked = true, .move = true}.
struct Options {
    // With 64 the slots are 0 to 63. The tests use 63 as a valid but empty slot and 64 as the
    // first number beyond the slots; a value of 1 leaves no room beside logical drive 0.
    uint16_t max_lds = 64;
    // Setting this to kDriveBlocks makes logical drive 0 fill its array, which is how a row asks
    // for an array without room.
    uint32_t used_per_drive = kUsedPerDrive;
    bool free_drive = true;
    bool rapid_init = false, rapid_init_any_level = false, opo = false, io_bypass = true;
    // Rows also use the two halves of this mask. 0x20 alone makes strip, level and size changes
    // unsupported, while 0x0E supports them but makes them depend on the cache and its backup
    // power.
    uint32_t transformations = 0x2E;  // strip, RAID level and size changes, also while busy
    bool locked = false;
    bool move = false;    // logical drives may move
    bool behind = false;  // logical drive 2 right behind logical drive 0
    // The queue holds 64. A value of 64 refuses any further transformation and 63 leaves room for
    // one, which is enough for a drive alone but not when a drive behind it has to move too.
    uint8_t queued = 0;   // transformations the controller has queued already
    uint8_t lu_cache_levels = 0x22;  // LU cache on RAID 1 (0x32: also on RAID 5 write-back)
};

// SetUp lays out the default controller but makes no copy. A test calls start() for that, or
// restart_with() for other options, so that controller buffers can still be changed before they
// are read.
class LDSettings : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        lay_out(Options{});
    }

    // Writes the replies of the simulated controller, not the copy. It must run before start(),
    // whose init() reads them; a later change to a buffer needs the controller to be read again.
    void lay_out(const Options& o) {
        cfg::without_server_devices(ctrl());
        fx().identify()
            .put_u16(id::kMaximumLogicalDevicesSupported, o.max_lds)
            .put_u16(id::kExtendedLogicalUnitCount, 1)
            .put_u16(id::kMaximumPhysicalDevicesSupported, 384)
            .put_u32(id::kMaximumSafeFullStripeSizeMB, 4)
            .put_u16(id::kMaximumRAID01StripeSize, 1024)
            .put_u16(id::kMaximumRAID45StripeSize, 512)
            .put_u16(id::kMaximumRAID6StripeSize, 512);
        // Drives 0 to 3 belong to array 0. Drive 300 is the one drive outside it, so leaving it
        // out gives a controller with no free drive.
        std::vector<uint16_t> drives = {0, 1, 2, 3};
        if (o.free_drive) drives.push_back(kFreeDrive);
        for (uint16_t pd : drives) {
            cfg::lay_out_present_drive(ctrl(), pd);
            cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kTotalBlocks, kDriveBlocks).put_u8(cfg::pd::kDeviceFlags, 0x01);
        }
        cfg::lay_out_logical_drive(ctrl(), kExistingLD, {0, 1, 2, 3}, 0, o.used_per_drive);
        // Logical drive 2 begins at the block where drive 0 ends. With the default size both take
        // 97,920 blocks per drive, at offsets 0 and 97,920, so growing or removing drive 0
        // concerns drive 2 as well.
        if (o.behind) {
            cfg::lay_out_logical_drive(ctrl(), kBehindLD, {0, 1, 2, 3}, o.used_per_drive, o.used_per_drive);
            fx().identify().put_u16(id::kExtendedLogicalUnitCount, 2);
        }
        // Starts from the default pages and replaces those the tests depend on. The set is handed
        // over in one call further down, so pages must be added to p before that call.
        fx::FeaturePages p = fx::default_feature_pages();
        p.page(0x1, 0x2, fx::page_data(20, {{0, o.lu_cache_levels}, {2, 2}, {19, 0x07}}));  // write-back
        // RAID 60 is absent from these levels, which gives the tests a level that the controller
        // itself lacks, as opposed to one that does not suit the array.
        p.page(0x2, 0x1, fx::page_data(9, {{1, o.opo ? 0x04 : 0x00}, {4, 0x9B}}));  // RAID 0, 1, 5, 6, 50
        // The first and last of these bytes are separate switches: one turns rapid initialization
        // on, which by itself serves parity levels, and the other extends it to levels such as
        // RAID 1+0.
        p.page(0x4, 0x1,
               fx::page_data(4, {{0, static_cast<uint8_t>(o.rapid_init ? 0x03 : 0x01)},
                                 {2, 0x01},
                                 {3, static_cast<uint8_t>(o.rapid_init_any_level ? 0x01 : 0x00)}}));
        p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));  // encryption, so that a lock shows
        p.page(0x8, 0x1, fx::page_data(4, {{0, static_cast<uint8_t>(o.io_bypass ? 0x02 : 0x00)}}));
        // Without the move option the page is not added here, and the tests then expect moves to
        // be refused as unsupported.
        if (o.move) p.page(0xC, 0x1, fx::page_data(4, {{1, 0x08}}));
        fx().feature_pages(p);
        // Transformation kinds, 1 GiB of transformation memory (in KiB).
        fx().expansion_ability().resize(118).put_u32(0, o.transformations).put_u32(4, 1u << 20).put_u32(44, 118).put_u32(
            48, 118);
        // Written after the buffer got its 118 bytes, so that offset 53 lies inside it.
        fx().expansion_ability().put_u8(kQueuedTransformationsAt, o.queued);
        // Follows lay_out_logical_drive so that drive 0 has a strip of 256 blocks whatever that
        // helper wrote. Drive 2 gets no strip here; the checks that need one set it themselves.
        cfg::ld_config(ctrl(), kExistingLD).put_u16(kDistributionAt, kExistingStrip);
        if (o.locked) ctrl().bmic_buffer(fx::cmd::kEncryption, 6).resize(4).put_u16(0, 0x2);
        // The LU cache memory: algorithms 1 and 2 with 16 bytes a line.
        auto& ram = fx().lu_cache_ram_info().resize(39);
        // The value at offset 7 is 64 MiB of cache memory. Checks that want too little of it
        // overwrite this same field with 1 MiB.
        ram.put_u32(3, 0).put_u32(7, 64u << 20);
        // Entries of 7 bytes start at offset 11, so algorithm 1 begins at byte 18 and algorithm 2
        // at byte 25. The 39 bytes hold four such entries, 11 + 4 * 7, and the last byte written
        // is 31.
        for (size_t algorithm : {1, 2})
            ram.put_u8(11 + 7 * algorithm + 1, 16).put_u8(11 + 7 * algorithm + 5, 40).put_u8(11 + 7 * algorithm + 6, 40);
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
    }

    // A failed ASSERT here leaves start() but not the test that called it, so the lines after the
    // call still run, possibly without a copy. The captured log is cleared last, so log checks see
    // just what the test itself does.
    void start() {
        ASSERT_EQ(init(), OV_CDA_READY);
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        kvtest::captured().clear();
    }
    // The next row of a table: a fresh controller laid out with `o`, a fresh copy.
    void restart_with(const Options& o) {
        // The order matters: restart() gives the fresh controller, lay_out() describes it and
        // start() reads it. Swapping the first two would lay out a controller that is then
        // discarded.
        restart();
        lay_out(o);
        start();
    }

    // Reads the pointer from the CDA at each call, so it follows restart_with(). References taken
    // earlier through rec() or arr() belong to the previous copy and must not be used after a
    // restart.
    EDITABLE_CONFIGURATION* copy() { return cda()->editable_configuration; }
    // Gives a null pointer for an empty slot, which tests use to see that a drive is gone. There
    // is no range check, so callers keep to the numbers of slots that exist.
    editable_ld* rec(uint16_t ld) { return copy()->editable_ld_list[ld]; }
    editable_array* arr(uint16_t a) { return copy()->editable_array_list[a]; }

    // An array as the array edits would leave it in the copy: new, its data
    // drives, their common type and size.
    uint16_t add_array(std::initializer_list<uint16_t> drives, uint32_t drive_type, uint16_t flags = 0) {
        EDITABLE_CONFIGURATION* e = copy();
        // The count doubles as the next index, which works as long as the arrays in the list are
        // numbered without gaps.
        const uint16_t slot = e->editable_array_count;
        // Comes from the library's allocator because the copy receives the pointer; the tests do
        // not free it themselves.
        auto* a = static_cast<editable_array*>(_OV_malloc(sizeof(editable_array), __FILE__, __LINE__));
        // The zeroes are relied on: the drive counts start at 0 and serve as indexes below, and
        // the space of the array starts at block 0, where the move test expects the first drive to
        // land.
        std::memset(a, 0, sizeof *a);
        // The OR of two 16-bit values is an int in C++, hence the cast back to the field's type.
        a->flags = static_cast<uint16_t>(kEditableArrayNew | flags);
        a->editable_array_number = slot;
        a->controller_array_number = 0xFFFF;  // made in the copy
        a->common_drive_type = drive_type;
        a->common_block_size = kBlock;
        a->common_drive_size_blocks = kDriveBlocks;
        // An empty list is allowed and leaves an array without data drives, which the placement
        // check has its own code for. Drives 4 to 11, as used by the tests, are not laid out on
        // the controller; they take part through these entries of the copy alone.
        for (uint16_t pd : drives) {
            a->data_drives[a->data_drive_count++] = pd;
            // Usage 2 marks a data drive. The spare tests write 3 in the same field for an
            // auto-replace spare.
            e->editable_pd_list[pd].usage = 2;
        }
        e->editable_array_list[slot] = a;
        ++e->editable_array_count;
        return slot;
    }

    // A new drive placed in `array`, with a level (and, with defaults, its strip and largest size).
    uint16_t placed(uint16_t array, uint8_t raid = OV_RAID_5, int32_t defaults = 1) {
        // The three calls must come in this order, since a level is refused with code 4 until the
        // drive has an array. With defaults 0 the strip and size stay unset, so the drive's layout
        // is not final and its array takes no further new drive.
        const uint16_t ld = OV_CreateEditableLogicalDrive(cda());
        EXPECT_NE(ld, 0xFFFF);
        EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, array), 1u);
        EXPECT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), ld, raid, 0, defaults), 1u);
        return ld;
    }
    // Kinds used in these tests: 2 and 3 are the strip in blocks and bytes, 32 and 33 the largest
    // size in bytes and blocks, 34 the blocks per drive of the largest size, and 35 and 36 the
    // least size in blocks and bytes. Note that the pairs do not keep one order of units.
    uint64_t size_of(uint16_t ld, uint32_t kind) {
        uint64_t v = 0;
        EXPECT_EQ(OV_GetEditableLogicalDriveSize(cda(), ld, kind, &v), 1u) << "kind " << kind;
        return v;
    }
};

// Bits of the common drive type, so an SSD array is asked for with both joined by OR.
constexpr uint32_t kSolidState = 0x10, kSATA = 0x2;

// ---- Creation.

TEST_F(LDSettings, NewDrivesTakeTheLowestFreeNumber) {
    start();
    EXPECT_EQ(OV_CreateEditableLogicalDrive(cda()), 1u) << "drive 0 is the controller's";
    EXPECT_EQ(OV_CreateEditableLogicalDrive(cda()), 2u);
    // Drive 2 still exists at this point, so the deletion leaves a gap at 1. The next creation
    // fills that gap instead of going on to 3.
    EXPECT_EQ(OV_DeleteEditableLogicalDrive(cda(), 1), 1u);
    EXPECT_EQ(rec(1), nullptr);
    EXPECT_EQ(copy()->deleted_ld_count, 0u) << "a new drive leaves no trace";
    EXPECT_EQ(OV_CreateEditableLogicalDrive(cda()), 1u);
    // The three are the controller's drive 0, drive 2 and the second drive 1.
    EXPECT_EQ(copy()->editable_ld_count, 3u);
}

// Compares two views of the same drive: the record in the copy and what the getters report. The
// flags differ between them, because the getter builds its own word out of the record.
TEST_F(LDSettings, ANewDriveStartsWithTheDefaults) {
    start();
    const uint16_t ld = OV_CreateEditableLogicalDrive(cda());
    ASSERT_EQ(ld, 1u);
    EXPECT_TRUE(kvtest::logged("OV_CreateEditableLogicalDrive(" )) << kvtest::all_log();
    EXPECT_TRUE(kvtest::logged("):1\n"));
    const editable_ld& l = *rec(ld);
    EXPECT_EQ(l.flags, kEditableLDNewDrive) << "a default label clears 0x200";
    // The label counts from one, so drive 1 is called Logical Drive 2. The length is bounded by 64
    // because a full label has no terminating zero in the record.
    EXPECT_EQ(std::string(l.logical_drive_label, strnlen(l.logical_drive_label, 64)), "Logical Drive 2");
    EXPECT_EQ(l.block_size_bytes, 512u);
    EXPECT_EQ(l.editable_array_number, 0xFFFFu);
    EXPECT_EQ(l.lu_cache_ld_number, 0xFFFFu);
    EXPECT_EQ(l.sectors_per_track, 32u);
    // Beyond 0x1 for a new drive, these bits report parts of the layout that are still unset.
    // Later tests see 0x40 and 0x200 gone once array and level are chosen, 0x80 once there is a
    // strip and 0x100 once there is a size.
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld), 0x1u | 0x40 | 0x80 | 0x100 | 0x200);
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), kExistingLD), 0x2u) << "locked, nothing pending";
    EXPECT_EQ(OV_GetEditableLogicalDriveType(cda(), ld), 1u);
    EXPECT_EQ(OV_GetEditableLogicalDriveArray(cda(), ld), 0xFFFFu);
    // A value that is neither expected result, so the checks show that the getter wrote the
    // output.
    uint64_t v = 7;
    EXPECT_EQ(OV_GetEditableLogicalDriveSize(cda(), ld, 16, &v), 1u);
    EXPECT_EQ(v, 512u) << "the block size needs nothing else";
    // The size needs an array first. The output held 512 from the call before and is set to 0 on
    // this refusal, so a caller that ignores the code does not keep an old number.
    EXPECT_EQ(OV_GetEditableLogicalDriveSize(cda(), ld, 0, &v), 3u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(OV_GetEditableLogicalDriveSize(cda(), ld, 17, &v), 2u);

    // The flag is set on the copy directly, after which new drives start encrypted; the first
    // drive, created before it, is left as it was.
    copy()->flags |= kConfigEncryptionEnabled;
    const uint16_t encrypted = OV_CreateEditableLogicalDrive(cda());
    EXPECT_EQ(rec(encrypted)->flags & kEditableLDEncrypted, kEditableLDEncrypted);
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), encrypted) & 0x400, 0x400u);
}

// Pins the order of the refusals. When a row meets several conditions, the code returned must be
// that of the first one checked, giving the order 2, 5, 4, 7.
TEST_F(LDSettings, CreationIsRefusedInItsOrder) {
    struct Case {
        const char* name;
        Options o;
        bool no_copy;
        uint32_t code;
    };
    // Each row also meets the conditions of the rows below it.
    const Case kCases[] = {
        {"no copy, also as many drives as the controller takes", {.max_lds = 1}, true, 2},
        {"as many drives as the controller takes, also no room and locked",
         {.max_lds = 1, .used_per_drive = kDriveBlocks, .free_drive = false, .locked = true}, false, 5},
        {"no free drive, no room in the array, also locked",
         {.used_per_drive = kDriveBlocks, .free_drive = false, .locked = true}, false, 4},
        {"no free drive, room in the array", {.free_drive = false}, false, 1},
        {"a free drive, no room in the array", {.used_per_drive = kDriveBlocks}, false, 1},
        {"locked", {.locked = true}, false, 7},
        {"allowed", {}, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart_with(c.o);
        // The copy is destroyed after restart_with() has made it, so this row differs from the
        // others just by its absence.
        if (c.no_copy) OV_DestroyEditableConfiguration(cda());
        EXPECT_EQ(OV_CanCreateEditableLogicalDrive(cda()), c.code);
        // An accepted creation gives number 1 because drive 0 holds the first slot. A refused one
        // gives 0xFFFF and not an error code, so callers must ask the check for the reason.
        EXPECT_EQ(OV_CreateEditableLogicalDrive(cda()), c.code == 1 ? 1u : 0xFFFFu);
    }
    // The copy left by the last row is destroyed here; a null handle is answered with the same
    // code as a CDA without a copy.
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanCreateEditableLogicalDrive(cda()), 2u);
    EXPECT_EQ(OV_CanCreateEditableLogicalDrive(nullptr), 2u);
}

// ---- Placing, level, strip and size of a new drive.

TEST_F(LDSettings, ANewRAID5DriveIsPlacedLevelledStripedAndSized) {
    start();
    const uint16_t ld = OV_CreateEditableLogicalDrive(cda());
    // The level depends on the number of drives in the array, so the check refuses before the
    // drive is placed.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_5, 0), 4u) << "not placed";
    // The offset is asked for before placing and compared afterwards. The assertion below sets
    // just a lower bound of 97,920, so the test does not depend on how the library aligns the
    // start.
    const uint64_t next = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0);
    ASSERT_GE(next, kUsedPerDrive);
    // 64 names no array here, which is a different answer from an existing array that cannot take
    // the drive.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), ld, 64), 4u);
    ASSERT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, 0), 1u);
    EXPECT_EQ(rec(ld)->physical_drive_offset_block, next);
    EXPECT_EQ(rec(ld)->flags & 0x180, 0x180u);
    // The array is marked as holding a new drive from this point on. Transformations of existing
    // drives in the same array look at this mark and are held back by it.
    EXPECT_EQ(arr(0)->flags & kEditableArrayHasNewLD, kEditableArrayHasNewLD);
    EXPECT_EQ(OV_GetEditableLogicalDriveArray(cda(), ld), 0u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), ld, 0), 20u);

    struct Level {
        const char* name;
        uint8_t raid, groups;
        uint32_t code;
    };
    // On four drives RAID 50 with two groups fails because two RAID 5 groups need at least six.
    // RAID 5 takes no group count, and mirroring on four drives has to be asked for as RAID 1+0.
    // RAID 60 gets 6 and not 7 since the controller's lack of the level is tested before the fit
    // to the array.
    const Level kLevels[] = {
        {"RAID 5", OV_RAID_5, 0, 1},
        {"RAID 50 on 4 drives", OV_RAID_50, 2, 7},
        {"RAID 5 with groups", OV_RAID_5, 1, 7},
        {"RAID 1 on 4 drives", OV_RAID_1, 0, 7},
        {"RAID 1+0", OV_RAID_10, 0, 1},
        {"RAID 60 unsupported", OV_RAID_60, 2, 6},
    };
    for (const Level& c : kLevels) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), ld, c.raid, c.groups), c.code);
    }
    // The last argument 0 leaves strip and size unset, so that the following steps can go through
    // them one by one.
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_5, 0, 0), 1u);
    EXPECT_TRUE(kvtest::logged("OV_SetEditableLogicalDriveRAIDLevel("));
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_5, 0), 8u) << "the same level";
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld), 0x1u | 0x80 | 0x100);
    uint64_t v = 0;
    // The same question gave code 3 before placement in the defaults test. The code names the
    // first part of the layout that is still needed.
    EXPECT_EQ(OV_GetEditableLogicalDriveSize(cda(), ld, 0, &v), 5u) << "no strip yet";

    struct Strip {
        const char* name;
        uint32_t blocks, code;
    };
    // With 512-byte blocks the range for this RAID 5 is 16 to 512 blocks. 48 blocks lie inside the
    // range and so get 8, while sizes outside it get 7 even when they are powers of two, such as 8
    // and 1,024.
    const Strip kStrips[] = {
        {"none", 0, 7},          {"below 8 KiB", 8, 7},        {"8 KiB", 16, 1},
        {"256 KiB", 512, 1},     {"above 256 KiB", 1024, 7},   {"not a power of two", 48, 8},
    };
    for (const Strip& c : kStrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), ld, c.blocks), c.code);
    }
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), ld, kDefaultStrip), 1u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), ld, kDefaultStrip), 6u) << "the same strip";

    // 32,768 / 8,160 gives 4 whole cylinders, and 4 * 8,160 is 32,640.
    EXPECT_EQ(size_of(ld, 35), 32640u) << "32,768 blocks in whole cylinders of 32 sectors";
    EXPECT_EQ(size_of(ld, 36), 32640u * 512);
    EXPECT_EQ(size_of(ld, 2), kDefaultStrip);
    EXPECT_EQ(size_of(ld, 3), 262144u);
    // The largest size is taken from the library instead of being computed here; it depends on the
    // offset found above. The table below then tests the limit and one block beyond it.
    const uint64_t most = size_of(ld, 33);
    EXPECT_EQ(size_of(ld, 32), most * 512);
    struct Size {
        const char* name;
        uint32_t unit;
        uint64_t size;
        uint32_t code;
    };
    // Unit 0 counts blocks and unit 1 bytes; 2 is not a unit. Both ends of the range are tested on
    // either side: 32,639 is refused and 32,640 accepted, most is accepted and most + 1 refused.
    const Size kSizes[] = {
        {"below the least", 0, 32639, 8}, {"the least", 0, 32640, 1},     {"the least in bytes", 1, 32640ull * 512, 1},
        {"the largest", 0, most, 1},       {"above the largest", 0, most + 1, 9}, {"unit 2", 2, 40000, 7},
    };
    for (const Size& c : kSizes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), ld, c.unit, c.size), c.code);
    }
    // Clears the log so that the sizing lines checked below come from this one call.
    kvtest::captured().clear();
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), ld, 0, 40000), 1u);
    // 40,000 blocks in whole cylinders; 3 data drives with 512-block strips:
    // 21 stripes of 1,536 blocks and 384 more.
    EXPECT_EQ(rec(ld)->drive_size_blocks, 32640u);
    // The 384 blocks left after 21 full stripes fit into a single strip. The space is reserved
    // equally on each drive, so all of them set aside 10,752 + 384 = 11,136 blocks.
    EXPECT_EQ(rec(ld)->physical_drive_blocks_per_drive, 21u * 512 + 384);
    // With array, level, strip and size chosen, just the bit for a new drive remains.
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld), 0x1u);
    EXPECT_TRUE(kvtest::logged("Setting ld 1 sizing: { off:" + std::to_string(next) + ", pd-size:11136, ld-size:32640 }\n"))
        << kvtest::all_log();
    EXPECT_TRUE(kvtest::logged("Next ld offset will be at "));
    EXPECT_EQ(rec(kExistingLD)->physical_drive_offset_block, 0u) << "the drive before it stays";

    // The size limits depend on the strip, and the strip limits on the level, so a change clears
    // whatever was chosen after it. Half the old strip brings back the missing size bit alone; the
    // new level below brings back the missing strip as well.
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), ld, 256), 1u);
    EXPECT_EQ(rec(ld)->drive_size_blocks, 0u) << "a new strip asks for the size again";
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld), 0x1u | 0x100);
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_10, 0, 0), 1u);
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld), 0x1u | 0x80 | 0x100) << "a new level asks for the strip again";
}

TEST_F(LDSettings, TheLevelWithDefaultsTakesTheDefaultStripAndTheLargestSize) {
    start();
    // Defaults are left on, so one call for the level fills in strip and size too. The checks
    // below compare the record with what the size getter reports as the largest.
    const uint16_t ld = placed(0);
    const editable_ld& l = *rec(ld);
    EXPECT_EQ(l.strip_size_blocks, kDefaultStrip);
    EXPECT_EQ(l.flags & 0x68, 0x68u);
    EXPECT_EQ(l.drive_size_blocks, size_of(ld, 33));
    EXPECT_EQ(l.physical_drive_blocks_per_drive, size_of(ld, 34));
    // The largest drive fills the array but for less than a cylinder per drive.
    const uint64_t end = l.physical_drive_offset_block + l.physical_drive_blocks_per_drive;
    // The two bounds together say that the drive ends at or before block 100,000,000 and leaves
    // fewer than 8,160 blocks unused on each drive.
    EXPECT_LE(end, arr(0)->common_drive_size_blocks);
    EXPECT_LT(arr(0)->common_drive_size_blocks - end, 8160u);
    EXPECT_EQ(l.drive_size_blocks % 8160, 0u);
    // From block 97,920 on, each drive has 99,902,080 blocks left. Three data drives give
    // 299,706,240, and 24,480 are allowed for alignment and rounding, so the size must exceed
    // 299,681,760.
    EXPECT_GT(l.drive_size_blocks, 3ull * (kDriveBlocks - kUsedPerDrive) - 3 * 8160) << "3 of the 4 drives carry data";
}

TEST_F(LDSettings, RAID0BesideAutoReplaceSparesNeedsTheActivationMode) {
    start();
    // Placed at RAID 5 first because asking for the level a drive already has would be refused
    // with its own code, hiding the answer about the spares.
    const uint16_t ld = placed(0, OV_RAID_5, 0);
    editable_array& a = *arr(0);
    // The spare is entered in the array and marked in the drive list by hand. Both are needed: the
    // array names the spare and usage 3 says that it replaces for good.
    a.spare_drives[a.spare_drive_count++] = kFreeDrive;
    copy()->editable_pd_list[kFreeDrive].usage = 3;  // an auto-replace spare
    copy()->controller_spare_activation_mode = 0;
    // RAID 0 has no redundancy from which a spare could be rebuilt, so with activation mode 0 the
    // combination is refused. RAID 1+0 passes with the same spare, and mode 1 lifts the refusal
    // for RAID 0.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_0, 0), 21u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_10, 0), 1u);
    copy()->controller_spare_activation_mode = 1;
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_0, 0), 1u);
}

// ---- An existing drive's size.

TEST_F(LDSettings, AnExistingDriveGivenItsOwnSizeIsRefused) {
    start();
    const uint64_t present = rec(kExistingLD)->drive_size_blocks;
    // This is 391,680 blocks, a whole number of cylinders. Without that the first check below
    // would answer 11 instead of 12, as the 100,000-block layout further down shows.
    ASSERT_EQ(present, 4ull * kUsedPerDrive);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 1, present * 512), 12u);
    // 391,780 blocks are cut to 48 cylinders, which is 391,680 again. The comparison with the
    // present size is made after the rounding, so small additions count as no change.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 0, present + 100), 12u)
        << "the same once in whole cylinders";
    // One cylinder less, 383,520 blocks. An existing drive can grow but not shrink.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 0, present - 8160), 11u) << "smaller than now";
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 3, present), 7u);
    // A refused size gives 0 from the setter and leaves the record as it was; the reason has to be
    // asked from the matching check.
    EXPECT_EQ(OV_SetEditableLogicalDriveSize(cda(), kExistingLD, 1, present * 512), 0u);
    EXPECT_EQ(rec(kExistingLD)->drive_size_blocks, present);

    // Its own size in bytes that is not whole cylinders falls below it once rounded.
    restart_with({.used_per_drive = 100000});
    // 400,000 blocks hold 49 whole cylinders, which is 399,840. That is less than the drive has,
    // so the request counts as shrinking even though it names the present size.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 1, 400000ull * 512), 11u);
    restart_with({.transformations = 0});
    // Doubling would be valid in itself; the refusal comes from the controller supporting no
    // transformations.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 0, 2 * present), 17u);
}

// The three changes build on each other in one copy: the drive first doubles, then changes its
// strip, then its level. The later numbers hold just after the earlier steps.
TEST_F(LDSettings, AnExistingDriveGrowsChangesItsStripAndLevelAsTransformations) {
    start();
    // The reference stays valid until the first restart below, after which the checks pass the
    // drive number and no longer use it.
    const editable_ld& l = *rec(kExistingLD);
    ASSERT_EQ(l.strip_size_blocks, kExistingStrip);
    const uint64_t present = l.drive_size_blocks;
    // Bit 0x10 of the reported flags tells that a transformation is pending. It is clear here and
    // set once the size change is queued.
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), kExistingLD) & 0x10, 0u);

    ASSERT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 0, 2 * present), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), kExistingLD, 0, 2 * present), 1u);
    EXPECT_EQ(l.drive_size_blocks, 2 * present);
    // 783,360 blocks over four data drives are 195,840 on each.
    EXPECT_EQ(l.physical_drive_blocks_per_drive, 2ull * kUsedPerDrive) << "4 data drives";
    EXPECT_EQ(l.flags & (1ull << 26), 1ull << 26) << "a size change queued";
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), kExistingLD) & 0x10, 0x10u);

    ASSERT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), kExistingLD, 2 * kExistingStrip), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), kExistingLD, 2 * kExistingStrip), 1u);
    EXPECT_EQ(l.strip_size_blocks, 2 * kExistingStrip);
    // Each kind of change has its own bit in the record: 26 for a larger size, 31 for the layout,
    // and in later tests 27 for a move and 25 for an offset that goes down.
    EXPECT_EQ(l.flags & (1ull << 31), 1ull << 31) << "a layout change queued";
    EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), kExistingLD, 2 * kExistingStrip), 6u);

    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), kExistingLD, OV_RAID_0, 0), 8u) << "its own level";
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), kExistingLD, OV_RAID_50, 2), 7u) << "4 drives";
    // Going from RAID 0 to RAID 5 gives up one drive's worth of space for parity, so the array
    // needs free room behind the drive.
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), kExistingLD, OV_RAID_5, 0, 1), 1u);
    EXPECT_EQ(l.RAID_level, OV_RAID_5);
    // 783,360 blocks over three data drives need 261,120 on each, where four needed 195,840. The
    // drive grows in place, so its offset stays 0.
    EXPECT_GT(l.physical_drive_blocks_per_drive, 2ull * kUsedPerDrive) << "3 data drives carry it now";
    EXPECT_EQ(l.physical_drive_offset_block, 0u);

    // Without the controller's support each change is refused first.
    restart_with({.transformations = 0x20});
    // The three checks number the same refusal differently: 10 for the strip, 12 for the level and
    // 17 for the size. Codes must not be compared across checks.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), kExistingLD, 2 * kExistingStrip), 10u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), kExistingLD, OV_RAID_5, 0), 12u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 0, 2 * present), 17u);
    // A full transformation queue: each check gives its own code for it.
    restart_with({.queued = 64});
    // For the size 17 means unsupported and 19 a full queue, while for strip and level 17 means
    // the full queue.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 0, 2 * present), 19u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), kExistingLD, 2 * kExistingStrip), 17u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), kExistingLD, OV_RAID_5, 0), 17u);
    restart_with({.queued = 63});
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), kExistingLD, 0, 2 * present), 1u) << "room for one more";
    // A new drive in the array holds the existing one back.
    restart_with({});
    // Placed without strip and size, so it is still unfinished. An existing drive may not be
    // transformed while such a drive shares its array.
    placed(0, OV_RAID_5, 0);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), kExistingLD, OV_RAID_5, 0), 19u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), kExistingLD, 2 * kExistingStrip), 19u);
}

TEST_F(LDSettings, AnExistingDriveMovesToAnotherArrayWithItsSize) {
    // The move option is needed for the target to be accepted at all; the last part of this test
    // repeats the request without it.
    restart_with({.move = true});
    const uint16_t target = add_array({4, 5, 6, 7}, arr(0)->common_drive_type);
    // A RAID 0 on four drives has four data drives and would have two here. A move keeps the
    // layout, so the target needs the same data drive count.
    const uint16_t narrow = add_array({8, 9}, arr(0)->common_drive_type);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), kExistingLD, narrow), 16u) << "another data drive count";
    EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), kExistingLD, 0), 20u) << "where it is";
    ASSERT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), kExistingLD, target), 1u);
    // Saved before the move, to show that the size is carried over unchanged.
    const uint64_t size = rec(kExistingLD)->drive_size_blocks;
    ASSERT_EQ(OV_SetEditableLogicalDriveArray(cda(), kExistingLD, target), 1u);
    const editable_ld& l = *rec(kExistingLD);
    EXPECT_EQ(l.editable_array_number, target);
    // The target was made with its memory zeroed and holds nothing, so its first free block is 0.
    EXPECT_EQ(l.physical_drive_offset_block, 0u) << "the target's first free block";
    EXPECT_EQ(l.drive_size_blocks, size);
    EXPECT_EQ(l.flags & kEditableLDSparesChanged, kEditableLDSparesChanged) << "moved";
    EXPECT_EQ(l.flags & (1ull << 27), 1ull << 27) << "a move queued";
    // The move updates three places that must agree: the drive's array number, the list of the
    // array it left and the list of the one it joined.
    EXPECT_EQ(arr(0)->logical_drive_count, 0u);
    ASSERT_EQ(arr(target)->logical_drive_count, 1u);
    EXPECT_EQ(arr(target)->logical_drives[0], kExistingLD);

    restart_with({});
    // The earlier target went with the old copy, so an equal array is built again after the
    // restart.
    const uint16_t again = add_array({4, 5, 6, 7}, arr(0)->common_drive_type);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), kExistingLD, again), 14u) << "moves not supported";
}

// ---- Options.

TEST_F(LDSettings, TheLabelCheckReadsTheBytesUpToTheLength) {
    start();
    // The drive has to be placed, since a label for an unplaced drive is refused with 5 before its
    // bytes are read.
    const uint16_t ld = placed(0);
    struct Case {
        const char* name;
        // Kept as std::string because several labels hold zero bytes. Those rows pass the length
        // to the constructor; without it the text would end at the first zero.
        std::string label;
        size_t length;
        uint32_t code;
    };
    // A label ends at its first zero byte, and what follows up to the length must be zero too: ab
    // followed by two zeros passes, but ab, a zero and c does not. An empty label gives 7 whether
    // it comes from the length or from a leading zero, unless other text follows that zero.
    const Case kCases[] = {
        {"two printable and a zero, then a third", std::string("ab\0c", 4), 4, 6},
        {"two printable, then only zeros", std::string("ab\0\0", 4), 4, 1},
        {"first byte zero", std::string("\0\0", 2), 2, 7},
        {"zero then printable", std::string("\0a", 2), 2, 6},
        {"a tab", "a\tb", 3, 6},
        {"byte 127", "a\x7f", 2, 6},
        {"64 printable", std::string(64, 'x'), 64, 1},
        {"65 printable", std::string(65, 'x'), 65, 8},
        {"length 0", "abc", 0, 7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveLabel(cda(), ld, c.label.data(), c.length), c.code);
    }
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLabel(cda(), ld, nullptr, 3), 7u);
    // Slot 63 exists but is empty, so this is the answer for no drive and not for a number out of
    // range.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLabel(cda(), 63, "abc", 3), 3u);
    const uint16_t loose = OV_CreateEditableLogicalDrive(cda());
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLabel(cda(), loose, "abc", 3), 5u) << "not placed";

    // Uses all 64 bytes of the field, which leaves no room for a terminator in the record. The
    // getter has to add one in the caller's buffer.
    const std::string full(64, 'L');
    ASSERT_EQ(OV_SetEditableLogicalDriveLabel(cda(), ld, full.data(), full.size()), 1u);
    // From here on the drive no longer counts as keeping its label; the mark is cleared by the
    // setter.
    EXPECT_EQ(rec(ld)->flags & kEditableLDLabelUnchanged, 0u);
    char out[80];
    // Filled with a letter so that the zero after the 64th byte can just come from the getter.
    std::memset(out, 'Z', sizeof out);
    // 65 bytes are the least that hold a full label and its terminator. One less is refused with 4
    // below, even though the text alone would fit.
    EXPECT_EQ(OV_GetEditableLogicalDriveLabel(cda(), ld, out, 65), 1u);
    EXPECT_EQ(std::string(out), full) << "a full label comes back terminated";
    EXPECT_EQ(OV_GetEditableLogicalDriveLabel(cda(), ld, out, 64), 4u);
    EXPECT_TRUE(kvtest::logged("Destination for ld volume label not large enough"));
    EXPECT_EQ(OV_GetEditableLogicalDriveLabel(cda(), ld, nullptr, 65), 3u);
    EXPECT_TRUE(kvtest::logged("Assertion 'drive_label_buffer != NULL' failed: Destination for ld volume label NULL"));

    // The shorter label is passed with its trailing zeros, and none of the 64 letters set before
    // may show behind it.
    ASSERT_EQ(OV_SetEditableLogicalDriveLabel(cda(), ld, "ab\0\0", 4), 1u);
    EXPECT_EQ(OV_GetEditableLogicalDriveLabel(cda(), ld, out, sizeof out), 1u);
    EXPECT_EQ(std::string(out), "ab") << "the old label is gone";
    EXPECT_TRUE(kvtest::logged("OV_SetEditableLogicalDriveLabel("));
}

// The accelerator is not chosen by the caller here. Locking picks it from the array's drives and
// the controller's support, and may mark the array as well.
TEST_F(LDSettings, LockingChoosesTheAccelerator) {
    struct Case {
        const char* name;
        bool io_bypass;
        // As the rows show, 3 is IO bypass and 2 the controller cache.
        uint8_t accelerator;
        bool bypass_array;
    };
    const Case kCases[] = {
        {"IO bypass on a single-drive SSD array", true, 3, true},
        {"controller cache without IO bypass", false, 2, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart_with({.io_bypass = c.io_bypass});
        // The array holds two SSDs and will carry a single logical drive, which is what the first
        // row's name refers to.
        const uint16_t array = add_array({4, 5}, kSATA | kSolidState);
        // RAID 1 suits exactly two drives. The defaults supply strip and size, without which the
        // lock would be refused.
        const uint16_t ld = placed(array, OV_RAID_1);
        EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 1u);
        ASSERT_EQ(OV_LockEditableLogicalDrive(cda(), ld), 1u);
        EXPECT_EQ(OV_GetEditableLogicalDriveAccelerator(cda(), ld), c.accelerator);
        // IO bypass is recorded on the array as well as on the drive; without it the array's flag
        // must stay clear.
        EXPECT_EQ((arr(array)->flags & kEditableArrayIOBypass) != 0, c.bypass_array);
        // A locked drive refuses further changes, but again by separate codes: 2 for a second
        // lock, 3 for strip and size, 9 for the array.
        EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 2u) << "already locked";
        EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), ld, 256), 3u);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), ld, 0, 40000), 3u);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), ld, 0), 9u);
    }
}

// Follows a new drive through its layout and asks for the lock after each step. The codes 4, 5, 6
// and 7 stand for array, level, strip and size in the order in which they have to be chosen, and 1
// comes once all four are there.
TEST_F(LDSettings, LockingNeedsTheWholeLayout) {
    start();
    const uint16_t ld = OV_CreateEditableLogicalDrive(cda());
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 4u);
    ASSERT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, 0), 1u);
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 5u);
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_5, 0, 0), 1u);
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 6u);
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), ld, kDefaultStrip), 1u);
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 7u);
    // The least size is enough for the lock.
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), ld, 0, 32640), 1u);
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 1u);
    // Drives that the controller already has count as locked from the start.
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), kExistingLD), 2u);
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), ld), 3u) << "3 without a copy";
    // The accelerator check uses 3 when there is no copy and 2 when there is no such drive.
    // Several other checks use these two numbers the other way round.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveAccelerator(cda(), ld, 2), 3u);
}

// Method 1 is rapid initialization, 2 is OPO and 3 asks for both. When both parts are refused the
// codes add up: 6 for the first and 8 for the second give 14, and with OPO supported but rotating
// drives 6 + 9 give 15.
TEST_F(LDSettings, InitializationMethodCodesCombine) {
    struct Case {
        const char* name;
        Options o;
        uint8_t raid, method;
        uint32_t code;
    };
    // Rapid initialization by itself serves the parity level RAID 5 but not RAID 1+0, which needs
    // the option for any level in addition. The default method 0 is accepted on a controller
    // without either feature.
    const Case kCases[] = {
        {"default method", {}, OV_RAID_5, 0, 1},
        {"both without rapid initialization or OPO", {}, OV_RAID_5, 3, 14},
        {"OPO unsupported", {}, OV_RAID_5, 2, 8},
        {"rapid initialization unsupported", {}, OV_RAID_5, 1, 6},
        {"OPO on rotating drives", {.opo = true}, OV_RAID_5, 2, 9},
        {"both, OPO on rotating drives", {.opo = true}, OV_RAID_5, 3, 15},
        {"rapid initialization of a parity level", {.rapid_init = true}, OV_RAID_5, 1, 1},
        {"rapid initialization of RAID 1+0", {.rapid_init = true}, OV_RAID_10, 1, 6},
        {"rapid initialization of any level", {.rapid_init = true, .rapid_init_any_level = true}, OV_RAID_10, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart_with(c.o);
        // The method can be chosen as soon as array and level are set, so strip and size are left
        // out.
        const uint16_t ld = placed(0, c.raid, 0);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveInitializationMethod(cda(), ld, c.method), c.code);
        // The setter turns the codes into plain success or failure: 1 when accepted, 0 for each of
        // the refusals in the table.
        EXPECT_EQ(OV_SetEditableLogicalDriveInitializationMethod(cda(), ld, c.method), c.code == 1 ? 1u : 0u);
    }
    // OPO on SSDs: allowed for the array's only drive.
    restart_with({.opo = true});
    // OPO depends on the kind of drive, so this part uses SSDs instead of array 0, whose drives
    // gave code 9 above.
    const uint16_t array = add_array({4, 5}, kSATA | kSolidState);
    const uint16_t ld = placed(array, OV_RAID_1, 0);
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), ld, 128), 1u);
    // A small size is chosen by hand because the default would take the whole array and leave no
    // room for the second drive below.
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), ld, 0, 32640), 1u);
    EXPECT_EQ(OV_SetEditableLogicalDriveInitializationMethod(cda(), ld, 2), 1u);
    // Bits 0x4 and 0x8 of the reported flags tell of the initialization; after method 2 just 0x8
    // is set.
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld) & 0xC, 0x8u);
    // The lock also makes the layout final, which the array requires before it takes another new
    // drive.
    ASSERT_EQ(OV_LockEditableLogicalDrive(cda(), ld), 1u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveInitializationMethod(cda(), ld, 0), 3u) << "locked";
    const uint16_t second = placed(array, OV_RAID_1, 0);
    // The array now holds two drives, and OPO is open to a drive that has its array to itself.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveInitializationMethod(cda(), second, 2), 10u);

    restart_with({.rapid_init = true});
    const uint16_t rapid = placed(0, OV_RAID_5, 0);
    ASSERT_EQ(OV_SetEditableLogicalDriveInitializationMethod(cda(), rapid, 1), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), rapid, OV_RAID_10, 0, 0), 1u);
    // RAID 1+0 was refused rapid initialization on this same controller in the table above.
    // Keeping the method across the change would leave the drive with one that its new level does
    // not allow.
    EXPECT_EQ(rec(rapid)->logical_drive_initialization_method, 0u) << "a new level resets the method";
}

TEST_F(LDSettings, AnLUCacheDriveServesADataDrive) {
    start();
    // The array flag is what makes a drive placed here an LU cache drive. The drive itself is
    // created in the ordinary way.
    const uint16_t cache_array = add_array({4, 5}, kSATA | kSolidState, kEditableArrayLUCache);
    const uint16_t cache = OV_CreateEditableLogicalDrive(cda());
    ASSERT_EQ(OV_SetEditableLogicalDriveArray(cda(), cache, cache_array), 1u);
    // This reference is used up to the end of the test. That works because the cache drive is not
    // deleted and the copy is not replaced; the data drive, which is deleted, is looked up anew
    // each time.
    const editable_ld& c = *rec(cache);
    // The type went from 1 to 2 through the placement alone, together with the cache settings
    // checked below.
    EXPECT_EQ(OV_GetEditableLogicalDriveType(cda(), cache), 2u);
    EXPECT_EQ(c.logical_drive_accelerator, 1u);
    EXPECT_EQ(c.lu_cache_algorithm, 2u);
    EXPECT_EQ(c.lu_cache_line_size_blocks, 128u);
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), cache, OV_RAID_1, 0, 1), 1u);
    // The line size is reported as a code and stored in blocks: code 1 is 128 blocks or 64 KiB,
    // and code 4, used further down, is 512 blocks or 256 KiB.
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheLineSize(cda(), cache), 1u) << "the first line that fits: 64 KiB";
    EXPECT_EQ(c.strip_size_blocks, 128u) << "a mirror's strip is its line";
    // Array, level, strip and size are all set, yet the lock asks for one thing more of a cache
    // drive, which is its partner.
    EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), cache), 8u) << "no data drive yet";
    EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), cache) & 0x2000, 0x2000u);
    // Options that belong to data drives are refused for a cache drive, with a code particular to
    // each check. The strip is among them because it follows from the line size.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLabel(cda(), cache, "abc", 3), 9u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), cache, 256), 6u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveAccelerator(cda(), cache, 2), 13u);
    // 2 to the power of 34 bytes in blocks of 512 are 33,554,432 blocks, far above the 32,640 that
    // a data drive needs.
    EXPECT_EQ(size_of(cache, 35), (1ull << 34) / 512) << "16 GiB at least";
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheNumber(cda(), cache), 0xFFFFu);

    // Placed with defaults, so its layout is whole before it is joined to the cache drive.
    const uint16_t data = placed(0);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCache(cda(), data, cache, 1), 12u) << "policy 1";
    // The data drive comes first and the cache drive second; exchanging them is refused and not
    // silently corrected.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCache(cda(), cache, data, 3), 4u) << "the other way round";
    // Take care with this setter: 1 means refused and 2 means made, whereas for most setters in
    // these tests 1 is success. The setter of the line size counts in the same way.
    EXPECT_EQ(OV_SetEditableLogicalDriveLUCache(cda(), data, cache, 1), 1u) << "refused is 1";
    ASSERT_EQ(OV_SetEditableLogicalDriveLUCache(cda(), data, cache, 3), 2u) << "made is 2";
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheNumber(cda(), data), cache);
    // The link is kept on both drives and each names the other. The write policy is likewise
    // readable from either side.
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheNumber(cda(), cache), data);
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheWritePolicy(cda(), data), 3u);
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheWritePolicy(cda(), cache), 3u);
    // Joining the cache drive also changes the data drive's accelerator, to 4, without a separate
    // call.
    EXPECT_EQ(OV_GetEditableLogicalDriveAccelerator(cda(), data), 4u);
    EXPECT_EQ(rec(data)->flags & kEditableLDLUCacheChanged, kEditableLDLUCacheChanged);
    // Both records are marked as changed, since the association is a property of the pair.
    EXPECT_EQ(c.flags & kEditableLDLUCacheChanged, kEditableLDLUCacheChanged);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCache(cda(), data, cache, 3), 9u) << "the same association";
    // Once joined, neither drive lets its initialization method be chosen, not even the default
    // one; the data drive gives 13 and the cache drive 12.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveInitializationMethod(cda(), data, 0), 13u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveInitializationMethod(cda(), cache, 0), 12u);

    // The line size named through the data drive is the cache drive's, and both keep it.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCacheLineSize(cda(), data, 1), 8u) << "the present line";
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCacheLineSize(cda(), data, 3), 6u) << "no line of code 3";
    // The request names the data drive, but the line belongs to the cache drive, so the call goes
    // through the partner and then updates both. As the cache drive is a mirror, its strip follows
    // to 512 blocks.
    ASSERT_EQ(OV_SetEditableLogicalDriveLUCacheLineSize(cda(), data, 4), 2u);
    EXPECT_EQ(c.lu_cache_line_size_blocks, 512u);
    EXPECT_EQ(rec(data)->lu_cache_line_size_blocks, 512u);
    EXPECT_EQ(c.strip_size_blocks, 512u);
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheLineSize(cda(), data), 4u);
    // The line already has this size, so repeating the call is refused.
    EXPECT_EQ(OV_SetEditableLogicalDriveLUCacheLineSize(cda(), data, 4), 1u) << "refused is 1";

    // The lock keeps to the usual meaning, where 1 is success. The association just made has
    // supplied the partner and policy that were lacking before.
    EXPECT_EQ(OV_LockEditableLogicalDrive(cda(), cache), 1u) << "a partner and a write policy";

    // Deleting the data drive releases the cache drive.
    ASSERT_EQ(OV_DeleteEditableLogicalDrive(cda(), data), 1u);
    // The partner's number must go back to none, or the cache drive would name an empty slot.
    EXPECT_EQ(c.lu_cache_ld_number, 0xFFFFu);
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheNumber(cda(), cache), 0xFFFFu);
}

TEST_F(LDSettings, APartnerNumberBeyondTheSlotsNamesNothing) {
    start();
    const uint16_t ld = placed(0);
    // Written straight into the record because the setters would not accept it. 200 is neither a
    // slot nor the mark 0xFFFF, so code that compares just with the mark would read past the 64
    // slots.
    rec(ld)->lu_cache_ld_number = 200;
    EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheNumber(cda(), ld), 0xFFFFu);
    // The getter answers as if there were no partner, but the checks for deletion and line size
    // refuse. Once the number is 0xFFFF again the deletion is allowed.
    EXPECT_EQ(OV_CanDeleteEditableLogicalDrive(cda(), ld), 3u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCacheLineSize(cda(), ld, 1), 3u);
    rec(ld)->lu_cache_ld_number = 0xFFFF;
    EXPECT_EQ(OV_CanDeleteEditableLogicalDrive(cda(), ld), 1u);
}

// ---- Deleting.

TEST_F(LDSettings, DeletingTheArraysLastDriveGivesItsSpaceBack) {
    start();
    // Taken before the deletion to measure how much space comes back.
    const uint64_t creatable = arr(0)->offset_to_creatable_space;
    EXPECT_EQ(OV_CanDeleteEditableLogicalDrive(cda(), 5), 3u);
    ASSERT_EQ(OV_DeleteEditableLogicalDrive(cda(), kExistingLD), 1u);
    EXPECT_TRUE(kvtest::logged("OV_DeleteEditableLogicalDrive("));
    EXPECT_EQ(rec(kExistingLD), nullptr);
    EXPECT_EQ(copy()->editable_ld_count, 0u);
    ASSERT_EQ(copy()->deleted_ld_count, 1u);
    // The controller has to be told about the removal of a drive it knows, so the number is kept
    // in a list. A drive made in the copy is not entered there, as the first creation test shows.
    EXPECT_EQ(copy()->deleted_logical_drives[0], kExistingLD);
    EXPECT_EQ(arr(0)->logical_drive_count, 0u);
    // The start of the creatable space falls by the 97,920 blocks per drive that the only logical
    // drive held.
    EXPECT_EQ(arr(0)->offset_to_creatable_space, creatable - kUsedPerDrive);
}

TEST_F(LDSettings, DeletingAnExistingDriveMovesTheOnesBehindIt) {
    restart_with({.behind = true});
    // Removing drive 0 would leave a hole at the start of the array, which drive 2 must close by
    // moving down. This controller supports no moves, so the deletion itself is refused.
    EXPECT_EQ(OV_CanDeleteEditableLogicalDrive(cda(), kExistingLD), 7u) << "the drive behind it cannot move";
    EXPECT_EQ(OV_CanDeleteEditableLogicalDrive(cda(), kBehindLD), 1u) << "the last drive moves nothing";

    restart_with({.move = true, .behind = true});
    ASSERT_EQ(OV_CanDeleteEditableLogicalDrive(cda(), kExistingLD), 1u);
    ASSERT_EQ(OV_DeleteEditableLogicalDrive(cda(), kExistingLD), 1u);
    // Drive 2 started at block 97,920 and takes over offset 0. As it is an existing drive, this is
    // a transformation and gets its own bit in the record.
    EXPECT_EQ(rec(kBehindLD)->physical_drive_offset_block, 0u) << "moved into the place it left";
    EXPECT_EQ(rec(kBehindLD)->flags & (1ull << 25), 1ull << 25) << "its offset goes down";
    ASSERT_EQ(copy()->deleted_ld_count, 1u);
    // Just the removed drive is listed; the one that moved keeps its number and slot.
    EXPECT_EQ(copy()->deleted_logical_drives[0], kExistingLD);
}

TEST_F(LDSettings, DeletingANewDriveMovesTheDrivesBehindIt) {
    start();
    // Without defaults, so that a small size can be chosen and room remains for a second drive
    // behind it.
    const uint16_t first = placed(0, OV_RAID_5, 0);
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), first, kDefaultStrip), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), first, 0, 32640), 1u);
    // The drive created inside this call stays in the copy although its number is not kept. It is
    // found again below by asking for the drive after the first.
    EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), OV_CreateEditableLogicalDrive(cda()), 0), 10u)
        << "an array's next drive waits for the layout before it to be final";
    // The lock makes the first layout final. Without it, placing the second drive would go on
    // being refused with 10.
    ASSERT_EQ(OV_LockEditableLogicalDrive(cda(), first), 1u);
    // Read now because the record of the first drive is gone after the deletion.
    const uint64_t at = rec(first)->physical_drive_offset_block;
    const uint16_t second = OV_EnumerateEditableLogicalDrives(cda(), first);
    ASSERT_EQ(OV_SetEditableLogicalDriveArray(cda(), second, 0), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), second, OV_RAID_5, 0, 0), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), second, kDefaultStrip), 1u);
    ASSERT_EQ(OV_SetEditableLogicalDriveSize(cda(), second, 0, 32640), 1u);
    EXPECT_GT(rec(second)->physical_drive_offset_block, at);
    // Locked or not, a new drive can be deleted. The one behind it is new as well, so it changes
    // its offset without the controller having to support moves.
    ASSERT_EQ(OV_DeleteEditableLogicalDrive(cda(), first), 1u);
    EXPECT_EQ(rec(second)->physical_drive_offset_block, at) << "moved into the place it left";
    // One new drive remains in the array, so the mark must stay even though another new drive has
    // just left it.
    EXPECT_EQ(arr(0)->flags & kEditableArrayHasNewLD, kEditableArrayHasNewLD);
    EXPECT_EQ(copy()->deleted_ld_count, 0u);
}

TEST_F(LDSettings, NumbersBeyondTheSlotsAndNoCopyAnswerEmpty) {
    start();
    // 64 is the first number past the slots and 0xFFFF is the mark for none. Neither may be used
    // as an index.
    for (uint16_t ld : {uint16_t{64}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(ld);
        // Set to a value other than 0, to show that a refused call clears the output.
        uint64_t v = 9;
        EXPECT_EQ(OV_GetEditableLogicalDriveType(cda(), ld), 0u);
        EXPECT_EQ(OV_GetEditableLogicalDriveFlags(cda(), ld), 0u);
        EXPECT_EQ(OV_GetEditableLogicalDriveArray(cda(), ld), 0xFFFFu);
        EXPECT_EQ(OV_GetEditableLogicalDriveSize(cda(), ld, 16, &v), 2u);
        EXPECT_EQ(v, 0u);
        EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheNumber(cda(), ld), 0xFFFFu);
        EXPECT_EQ(OV_GetEditableLogicalDriveLUCacheWritePolicy(cda(), ld), 0u);
        EXPECT_EQ(OV_CanDeleteEditableLogicalDrive(cda(), ld), 3u);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), ld, 0), 3u);
        // This check gives 2 for a drive that does not exist, where its neighbours here give 3.
        EXPECT_EQ(OV_CanSetEditableLogicalDriveAccelerator(cda(), ld, 2), 2u);
        EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCache(cda(), ld, 0, 3), 3u);
        // A valid data drive with a number beyond the slots as its cache gives 4, so the caller
        // can tell which of the two numbers was wrong.
        EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCache(cda(), kExistingLD, ld, 3), 4u);
    }
    // From here on the same questions are asked without a copy. Drive 0 would exist in one, so the
    // answers are due to the copy alone.
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), 0, OV_RAID_5, 0), 2u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveStripSize(cda(), 0, 128), 2u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveSize(cda(), 0, 0, 40000), 2u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLabel(cda(), 0, "a", 1), 2u);
    EXPECT_EQ(OV_CanSetEditableLogicalDriveLUCacheLineSize(cda(), 0, 1), 2u);
    EXPECT_EQ(OV_CreateEditableLogicalDrive(cda()), 0xFFFFu);
}

// ---- The refusals of the place-or-move and RAID level checks, in their order.

// A drive the check is asked about and the array (or level) it is asked for.
struct Asked {
    // The fields that a check does not take keep their zeroes: placement reads ld and array, the
    // lock reads ld, and the level check reads ld, raid and groups.
    uint16_t ld, array = 0;
    uint8_t raid = 0, groups = 0;
};
constexpr size_t kCacheStatusAt = 32, kCacheDisableCodeAt = 36;  // of CACHE_CONFIG_STATUS
// A bit of the common drive type, added with OR to the type that an array already has.
constexpr uint32_t kNVMe = 0x4;
// The bit that a move through the setter leaves in a record. Setting it by hand makes the drive's
// array look busy without moving anything.
constexpr uint32_t kQueuedMove = 1u << 27;
// The states of the drives behind.
using sim::Buffer;
// Of LOGICAL_DRIVE_CONFIG: a RAID 5 is fault tolerance 3 in plain striping.
constexpr size_t kDataDistributionModeAt = 6;
constexpr uint8_t kPlainStriping = 2;
constexpr uint16_t kFaultToleranceRAID5 = 3;
// Of SENSE_EXPANSION_ABILITY: dwSupportFlags and dwExpansionMemorySize (KiB).
constexpr size_t kSupportFlagsAt = 0, kExpansionMemoryAt = 4;
// 2,048 blocks are 1 MiB, and four drives make the 4 MiB. That exceeds the 1 MiB of memory that
// some checks leave, while drive 0 with strips of 128 KiB needs less.
constexpr uint16_t kWideStrip = 2048;    // blocks: 4 MiB of memory on four drives
// 8,192 blocks are 4 MiB, and the three data strips of a RAID 5 on four drives make 12 MiB, above
// the limit of 4 MB that lay_out writes for a full stripe.
constexpr uint16_t kUnsafeStrip = 8192;  // blocks: a 12 MiB full stripe on a RAID 5 of four

// Tests the order of refusals in the checks by tables. A name with "also" tells that the row meets
// a later condition too, so the expected code shows which one is asked first. Rows next to each
// other thus chain the conditions together.
class LDChecks : public LDSettings {
protected:
    // A case: the controller's layout, what changes on it before the copy is
    // made, and what changes in the copy; it names the drive and array asked.
    struct Case {
        // The three stages run as o, controller, copy. Inside the lambdas copy() is the accessor
        // of the test class, while c.copy() in the loops calls this member.
        const char* name;
        Options o;
        std::function<void()> controller;
        std::function<Asked()> copy;
        uint32_t code;
    };
    void run(const Case& c) {
        restart();
        lay_out(c.o);
        // The function is empty when a row gives nullptr, and calling an empty std::function
        // throws. It runs before start() because init() reads the controller and the copy is made
        // from what it read.
        if (c.controller) c.controller();
        start();
    }
    // A drive without an array. With the default layout it is number 1, or also 1 beside drive 2
    // when a drive lies behind.
    uint16_t fresh() { return OV_CreateEditableLogicalDrive(cda()); }
    // An array of four drives beside array 0, as wide as it.
    uint16_t wide(uint16_t flags = 0) { return add_array({4, 5, 6, 7}, arr(0)->common_drive_type, flags); }
    // A new drive placed in array 0, without a level.
    uint16_t placed_in_0() {
        const uint16_t ld = fresh();
        EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, 0), 1u);
        return ld;
    }
    // A target array holding an existing drive whose move is queued: its
    // status is a queued transformation of moves only.
    uint16_t target_with_a_queued_move(uint16_t flags) {
        // Needs a layout with both move and behind, or the placement below is refused.
        const uint16_t t = wide(flags);
        // Drive 2 has no strip set by lay_out, so one is entered before the move is asked for.
        rec(kBehindLD)->strip_size_blocks = kExistingStrip;
        EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), kBehindLD, t), 1u);
        // The setter may have queued other changes besides the move. All transformation bits are
        // cleared and the move alone is put back, because a target with just moves queued is
        // treated differently from a busy one.
        rec(kBehindLD)->flags = (rec(kBehindLD)->flags & ~kEditableLDTransformation) | kQueuedMove;
        return t;
    }
    // Prepares the array and the controller's mode but leaves the level alone. The refusal appears
    // when a RAID 0 drive is brought to this array, or when a drive in it is asked to become RAID
    // 0.
    void spares_replace_for_good(uint16_t array) {
        editable_array& a = *arr(array);
        a.spare_drives[a.spare_drive_count++] = kFreeDrive;
        copy()->editable_pd_list[kFreeDrive].usage = 3;  // an auto-replace spare
        copy()->controller_spare_activation_mode = 0;
    }
    // Not OK once the copy is made (a copy is never made of a controller that is not).
    void controller_not_ok() { cda()->identify_controller_buffer.dwExtraControllerFlags |= 1u << 28; }
    // Can be called before the copy is made. When it is called afterwards, read_again() must
    // follow, or the CDA keeps the status it read before.
    void cache_disabled() {
        // Disabled for a reason that leaves the controller OK.
        fx().cache_config_status()
            .resize(fx::cache_config_status::kSize)
            .put_u32(kCacheStatusAt, 0x2)
            .put_u16(kCacheDisableCodeAt, 5);
    }

    // ---- The transformation answers of the moved (or levelled) drive and of
    // the drives behind it: the controller's states that make them refuse.

    // Logical drive 2 behind logical drive 0 (Options::behind) as the
    // controller describes it: its strip, and a RAID 5 where asked.
    void behind_laid_out(uint16_t strip, bool raid5 = false) {
        // The buffer exists once lay_out() has run with behind set. The changes have to be made
        // before start() to reach the copy.
        Buffer& c = cfg::ld_config(ctrl(), kBehindLD);
        // For the RAID 5 case the volume is also set to 3 * 97,920 = 293,760 blocks, so that the
        // space per drive still matches the size with one drive's worth of parity.
        c.put_u16(kDistributionAt, strip);
        if (raid5)
            c.put_u8(kDataDistributionModeAt, kPlainStriping)
                .put_u16(cfg::ldc::kFaultToleranceMode, kFaultToleranceRAID5)
                .put_u32(cfg::ldc::kBlocksOnVolume, kUsedPerDrive * 3);
    }
    // Logical drive 2 reserving twice the blocks per drive its size needs:
    // moved up behind a drive that grows, it would also shrink.
    void behind_reserving_more() {
        behind_laid_out(kExistingStrip);
        // 195,840 blocks on four drives need 48,960 on each, but 97,920 are reserved.
        cfg::ld_config(ctrl(), kBehindLD).put_u32(cfg::ldc::kBlocksOnVolume, kUsedPerDrive * 2);
    }
    // 1 MiB of transformation memory: enough for logical drive 0 at RAID 0 or
    // 5, short of a drive behind of kWideStrip.
    void one_mib_of_transformation_memory() { fx().expansion_ability().put_u32(kExpansionMemoryAt, 1024); }
    // Once the copy is made, the controller is read again and now has slots
    // for logical drives 0 and 1 only: logical drive 2 is beyond them.
    void two_logical_drive_slots() {
        // Done after the copy exists, since the copy must still hold logical drive 2 while the
        // controller no longer has a slot for it. Reading the controller again brings this about.
        fx().identify().put_u16(id::kMaximumLogicalDevicesSupported, 2);
        read_again();
    }
    // The controller's buffers read again; the copy stays.
    void read_again() { ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY); }
};

constexpr Options kMoves{.move = true};

TEST_F(LDChecks, PlaceCheckCodes) {
    // Rows run from the first condition checked to the last, with the accepted requests at the
    // end. Rows that move an existing drive use kMoves unless support for moves is itself the
    // question, as otherwise 14 would come first.
    const Case kCases[] = {
        {"no copy", {}, nullptr, [this] { OV_DestroyEditableConfiguration(cda()); return Asked{1, 0}; }, 2},
        {"no drive", {}, nullptr, [] { return Asked{5, 0}; }, 3},
        {"an existing drive without its array", kMoves, nullptr,
         [this] {
             // An existing drive that names no array is treated as if it were not there. The next
             // row adds a target that does not exist, and 3 still comes before 4.
             rec(kExistingLD)->editable_array_number = 0xFFFF;
             return Asked{kExistingLD, static_cast<uint16_t>(wide())};
         },
         3},
        {"an existing drive without its array, also no target", kMoves, nullptr,
         [this] {
             rec(kExistingLD)->editable_array_number = 0xFFFF;
             return Asked{kExistingLD, 64};
         },
         3},
        {"no target", {}, nullptr, [this] { return Asked{fresh(), 64}; }, 4},
        {"a target without data drives", {}, nullptr,
         [this] { return Asked{fresh(), add_array({}, arr(0)->common_drive_type)}; }, 5},
        {"an existing drive to a target without data drives, also of another width", kMoves, nullptr,
         [this] { return Asked{kExistingLD, add_array({}, arr(0)->common_drive_type)}; }, 5},
        {"a target of another width", kMoves, nullptr,
         [this] { return Asked{kExistingLD, add_array({4, 5}, arr(0)->common_drive_type)}; }, 16},
        {"a locked new drive, also placed elsewhere", {}, nullptr,
         [this] {
             // The lock is put straight into the record because the drive has no level, so the
             // real lock would be refused. Code 9 comes before both 8, placed elsewhere, and 20,
             // already in this target.
             const uint16_t ld = placed_in_0();
             rec(ld)->flags |= kEditableLDLocked;
             return Asked{ld, wide()};
         },
         9},
        {"a locked new drive, also placed in the target", {}, nullptr,
         [this] {
             const uint16_t ld = placed_in_0();
             rec(ld)->flags |= kEditableLDLocked;
             return Asked{ld, 0};
         },
         9},
        {"a new drive placed in the target", {}, nullptr, [this] { return Asked{placed_in_0(), 0}; }, 20},
        {"a new drive placed elsewhere", {}, nullptr, [this] { return Asked{placed_in_0(), wide()}; }, 8},
        {"a new drive placed elsewhere, also an LU cache target without the cache memory", {},
         [this] { fx().lu_cache_ram_info().put_u32(7, 1u << 20); },
         [this] {
             // Already being placed is asked before anything about the target, here an LU cache
             // array for which 1 MiB of memory is too little.
             const uint16_t ld = placed_in_0();
             return Asked{ld, add_array({4, 5}, kSATA | kSolidState, kEditableArrayLUCache)};
         },
         8},
        {"an LU cache target without the cache memory", {},
         [this] { fx().lu_cache_ram_info().put_u32(7, 1u << 20); },
         [this] { return Asked{fresh(), add_array({4, 5}, kSATA | kSolidState, kEditableArrayLUCache)}; }, 23},
        {"an existing drive asked for its own array", kMoves, nullptr, [] { return Asked{kExistingLD, 0}; }, 20},
        {"a target whose layout is not final", {}, nullptr,
         [this] {
             // The drive placed first has neither level nor size, so it is unknown where the next
             // one could start.
             placed_in_0();
             return Asked{fresh(), 0};
         },
         10},
        {"a quiet target: a new drive before the creatable space", {}, nullptr,
         [this] {
             // Puts the start of the creatable space one block past the offset the new drive would
             // get, the smallest overlap possible.
             arr(0)->offset_to_creatable_space = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0) + 1;
             return Asked{fresh(), 0};
         },
         7},
        {"a quiet target: a new drive before the creatable space, also a SED target waiting on the adapter password",
         {}, nullptr,
         [this] {
             // The same one-block overlap with the password condition added, which shows that the
             // offset is checked before the SED status.
             arr(0)->offset_to_creatable_space = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0) + 1;
             arr(0)->flags |= kEditableArraySEDEncrypted;
             copy()->controller_sed_encryption_status = kv::msed::kWaitingOnAdapterPassword;
             return Asked{fresh(), 0};
         },
         7},
        {"a quiet SED target waiting on the adapter password, also on the master key", {}, nullptr,
         [this] {
             arr(0)->flags |= kEditableArraySEDEncrypted;
             // Both bits are set at once. The adapter password has the earlier answer, 29, and the
             // master key gives 30 when it stands alone.
             copy()->controller_sed_encryption_status =
                 kv::msed::kWaitingOnAdapterPassword | kv::msed::kWaitingOnMasterKey;
             return Asked{fresh(), 0};
         },
         29},
        {"a quiet SED target waiting on the master key", {}, nullptr,
         [this] {
             arr(0)->flags |= kEditableArraySEDEncrypted;
             copy()->controller_sed_encryption_status = kv::msed::kWaitingOnMasterKey;
             return Asked{fresh(), 0};
         },
         30},
        {"a busy target: an existing drive, also of another block size", kMoves, nullptr,
         [this] {
             const uint16_t t = wide();
             // A block size of 520 is enough for the target to answer as busy, for existing and
             // new drives alike. A block size of 4,096 further down gives 25 instead, so the value
             // matters here.
             arr(t)->common_block_size = 520;
             return Asked{kExistingLD, t};
         },
         12},
        {"a busy target: a new drive", {}, nullptr,
         [this] {
             const uint16_t t = wide();
             arr(t)->common_block_size = 520;
             return Asked{fresh(), t};
         },
         12},
        {"a target with a failed SED drive: a new drive", {},
         [this] { fx().logical_drive_status(kExistingLD).put_u8(cfg::lds::kUnitStatus, 30); },
         [this] { return Asked{fresh(), 0}; }, 12},
        {"an existing drive while an LU cache is enabled, also without moves", {}, nullptr,
         [this] {
             // An LU cache array in the copy counts as an enabled LU cache. The controller here
             // supports no moves either, and 22 is given before 14.
             add_array({8, 9}, kSATA | kSolidState, kEditableArrayLUCache);
             return Asked{kExistingLD, wide()};
         },
         22},
        {"an existing drive without moves", {}, nullptr, [this] { return Asked{kExistingLD, wide()}; }, 14},
        {"an existing drive without moves, also from an array whose layout is not final", {}, nullptr,
         [this] {
             // The unfinished new drive is in the array that the existing one would leave. With no
             // support for moves, 14 is given before that array is looked at.
             placed_in_0();
             return Asked{kExistingLD, wide()};
         },
         14},
        {"an existing drive from an array whose layout is not final, also holding a new drive", kMoves, nullptr,
         [this] {
             // Placing a drive makes the array's layout unfinished and sets the mark for a new
             // drive, which have the codes 10 and 11. The row that sets the mark by hand gets the
             // second one alone.
             placed_in_0();
             return Asked{kExistingLD, wide()};
         },
         10},
        {"an existing drive from a busy array", kMoves, nullptr,
         [this] {
             // The queued bit is on the drive asked about, which makes the array it would leave
             // busy.
             rec(kExistingLD)->flags |= kQueuedMove;
             return Asked{kExistingLD, wide()};
         },
         12},
        {"an existing drive from a busy array, also on a locked controller", {.locked = true, .move = true}, nullptr,
         [this] {
             rec(kExistingLD)->flags |= kQueuedMove;
             return Asked{kExistingLD, wide()};
         },
         12},
        {"an existing drive on a locked controller", {.locked = true, .move = true}, nullptr,
         [this] { return Asked{kExistingLD, wide()}; }, 17},
        {"an existing drive on a controller that is not OK", kMoves, nullptr,
         [this] {
             // The change is made to the controller data already read, and after wide(), not
             // before, would serve equally; what matters is that the copy exists.
             controller_not_ok();
             return Asked{kExistingLD, wide()};
         },
         17},
        {"an existing drive on a controller that is not OK, also with the cache disabled",
         {.transformations = 0x0E, .move = true}, [this] { cache_disabled(); },
         [this] {
             // The cache was disabled before the start and the controller made not OK after it.
             // The mask 0x0E matters for the cache, as it supports nothing without backup power.
             controller_not_ok();
             return Asked{kExistingLD, wide()};
         },
         17},
        {"an existing drive with the cache disabled", {.transformations = 0x0E, .move = true},
         [this] { cache_disabled(); }, [this] { return Asked{kExistingLD, wide()}; }, 18},
        {"an existing drive with the cache disabled, also to a SED target behind a queued move, waiting on the "
         "adapter password",
         {.move = true, .behind = true}, nullptr,
         [this] {
             // The order is needed: logical drive 2 must be moved while the cache is still
             // enabled, since its own placement would otherwise be refused. The cache and the
             // support flags change afterwards and are then read again, while the copy keeps the
             // queued move.
             const uint16_t t = target_with_a_queued_move(kEditableArraySEDEncrypted);
             copy()->controller_sed_encryption_status = kv::msed::kWaitingOnAdapterPassword;
             cache_disabled();
             fx().expansion_ability().put_u32(kSupportFlagsAt, 0x0E);  // nothing without backup power
             read_again();
             return Asked{kExistingLD, t};
         },
         18},
        {"an existing drive to a SED target behind a queued move, waiting on the adapter password",
         {.move = true, .behind = true}, nullptr,
         [this] {
             // The target is not quiet, as a move is queued in it, yet it takes another move. Its
             // SED status still has to be checked on this path, as for a quiet target.
             const uint16_t t = target_with_a_queued_move(kEditableArraySEDEncrypted);
             copy()->controller_sed_encryption_status = kv::msed::kWaitingOnAdapterPassword;
             return Asked{kExistingLD, t};
         },
         29},
        {"an existing drive to a SED target behind a queued move, waiting on the master key",
         {.move = true, .behind = true}, nullptr,
         [this] {
             const uint16_t t = target_with_a_queued_move(kEditableArraySEDEncrypted);
             copy()->controller_sed_encryption_status = kv::msed::kWaitingOnMasterKey;
             return Asked{kExistingLD, t};
         },
         30},
        {"an existing drive to a SED target behind a queued move, waiting on the master key, also from a split "
         "mirror",
         {.move = true, .behind = true}, nullptr,
         [this] {
             const uint16_t t = target_with_a_queued_move(kEditableArraySEDEncrypted);
             copy()->controller_sed_encryption_status = kv::msed::kWaitingOnMasterKey;
             // The split mirror is the array being left, and it would give 15. The state of the
             // target is checked before it.
             arr(0)->flags |= kEditableArraySplitMirror;
             return Asked{kExistingLD, t};
         },
         30},
        {"a new drive to a split-mirror target, also without room", {}, nullptr,
         [this] {
             arr(0)->flags |= kEditableArraySplitMirror;
             // Ends the drives exactly where the next logical drive would start, so no block is
             // left. The split mirror is reported first.
             arr(0)->common_drive_size_blocks = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0);
             return Asked{fresh(), 0};
         },
         15},
        {"an existing drive from a split-mirror array", kMoves, nullptr,
         [this] {
             arr(0)->flags |= kEditableArraySplitMirror;
             return Asked{kExistingLD, wide()};
         },
         15},
        {"a new drive without room", {}, nullptr,
         [this] {
             // Leaves 32,767 blocks, one short of the 32,768 from which the least size is derived.
             arr(0)->common_drive_size_blocks = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0) + 32767;
             return Asked{fresh(), 0};
         },
         6},
        {"an existing drive to a target of another block size, also too small", kMoves, nullptr,
         [this] {
             const uint16_t t = wide();
             arr(t)->common_block_size = 4096;
             // 100 blocks are below the least size of a drive. The difference in block size is
             // reported first, since sizes in different blocks cannot be compared directly.
             rec(kExistingLD)->drive_size_blocks = 100;
             return Asked{kExistingLD, t};
         },
         25},
        {"an existing drive too small, also too large for the target", kMoves, nullptr,
         [this] {
             const uint16_t t = wide();
             // The drive reserves 97,920 blocks on each drive and 1,000 are there, so it would not
             // fit either. Its being too small is reported first.
             arr(t)->common_drive_size_blocks = 1000;
             rec(kExistingLD)->drive_size_blocks = 100;
             return Asked{kExistingLD, t};
         },
         24},
        {"an existing drive too large for the target, also NVMe", kMoves, nullptr,
         [this] {
             const uint16_t t = wide();
             // Gives the target 48,960 blocks per drive, half of what the logical drive reserves.
             // The NVMe type would raise a question about the strip, but the room comes before it.
             arr(t)->common_drive_size_blocks = kUsedPerDrive / 2;
             arr(t)->common_drive_type |= kNVMe;
             return Asked{kExistingLD, t};
         },
         6},
        {"an existing drive with a strip beyond the NVMe target's", kMoves, nullptr,
         [this] {
             const uint16_t t = wide();
             arr(t)->common_drive_type |= kNVMe;
             // Adds the mark for a new drive in the array left behind, which alone gives 11. The
             // strip of 256 blocks is too large for the NVMe target and is reported first.
             arr(0)->flags |= kEditableArrayHasNewLD;
             return Asked{kExistingLD, t};
         },
         31},
        {"an existing drive from an array holding a new drive", kMoves, nullptr,
         [this] {
             // The mark is set without a new drive in the array, so the layout still counts as
             // final and 10 does not get in the way.
             arr(0)->flags |= kEditableArrayHasNewLD;
             return Asked{kExistingLD, wide()};
         },
         11},
        {"an existing drive without the transformation memory", kMoves,
         [this] { fx().expansion_ability().put_u32(4, 0); }, [this] { return Asked{kExistingLD, wide()}; }, 19},
        {"an existing drive without charged backup power", {.transformations = 0x0E, .move = true}, nullptr,
         [this] { return Asked{kExistingLD, wide()}; }, 26},
        {"an existing drive whose full stripe is not safe", kMoves, nullptr,
         [this] {
             // Written into the record directly. At RAID 5 the three data strips of 4 MiB each
             // exceed the 4 MB limit for a full stripe.
             rec(kExistingLD)->RAID_level = OV_RAID_5;
             rec(kExistingLD)->strip_size_blocks = 8192;
             return Asked{kExistingLD, wide()};
         },
         27},
        {"an existing drive beyond the controller's drive slots, also with the queue full",
         {.move = true, .behind = true, .queued = 64}, [this] { behind_laid_out(kExistingStrip); },
         [this] {
             // The drive asked about is number 2, and the controller now has slots for 0 and 1.
             // This is found before the full queue is.
             two_logical_drive_slots();
             return Asked{kBehindLD, wide()};
         },
         12},
        {"a drive behind without the transformation memory, also with the queue full",
         {.move = true, .behind = true, .queued = 64},
         [this] {
             // Drive 0 needs 4 * 128 KiB = 512 KiB, which fits into 1 MiB, while drive 2 needs 4
             // MiB. The refusal therefore comes from the drive that has to move down behind the
             // one asked about.
             behind_laid_out(kWideStrip);
             one_mib_of_transformation_memory();
         },
         [this] { return Asked{kExistingLD, wide()}; }, 19},
        {"a drive behind whose full stripe is not safe, also with the queue full",
         {.move = true, .behind = true, .queued = 64}, [this] { behind_laid_out(kUnsafeStrip, true); },
         [this] { return Asked{kExistingLD, wide()}; }, 27},
        {"a drive behind beyond the controller's drive slots, also with the queue full",
         {.move = true, .behind = true, .queued = 64}, [this] { behind_laid_out(kExistingStrip); },
         [this] {
             // The drive asked about has a slot, but the one behind it has none. Moving the first
             // away means transforming the second.
             two_logical_drive_slots();
             return Asked{kExistingLD, wide()};
         },
         12},
        {"an existing drive with the queue full", {.move = true, .queued = 64}, nullptr,
         [this] { return Asked{kExistingLD, wide()}; }, 21},
        {"the queue full with the drive behind, also RAID 0 to spares that replace for good",
         {.move = true, .behind = true, .queued = 63}, [this] { behind_laid_out(kExistingStrip); },
         [this] {
             // One place is left in the queue. The move takes it and the drive behind needs
             // another, so the queue is full before the spares are considered.
             const uint16_t t = wide();
             spares_replace_for_good(t);
             return Asked{kExistingLD, t};
         },
         21},
        {"an existing RAID 0 drive to spares that replace for good", kMoves, nullptr,
         [this] {
             // The drive is RAID 0 and fits the target in all other ways, so the spares alone
             // decide. This is the last refusal in the order.
             const uint16_t t = wide();
             spares_replace_for_good(t);
             return Asked{kExistingLD, t};
         },
         28},
        {"an existing drive moves", kMoves, nullptr, [this] { return Asked{kExistingLD, wide()}; }, 1},
        {"a new drive is placed", {}, nullptr, [this] { return Asked{fresh(), 0}; }, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        run(c);
        // Runs the changes in the copy first and then asks, because the drive and array numbers
        // come out of them.
        const Asked a = c.copy();
        EXPECT_EQ(OV_CanSetEditableLogicalDriveArray(cda(), a.ld, a.array), c.code);
    }
}

TEST_F(LDChecks, LockCheckCodes) {
    // The lock check takes a drive and nothing else, so the other fields keep their defaults. The
    // rows capture this helper by value along with the test object.
    const auto drive = [](uint16_t ld) { return Asked{.ld = ld}; };
    const Case kCases[] = {
        {"no copy", {}, nullptr, [=, this] { OV_DestroyEditableConfiguration(cda()); return drive(1); }, 3},
        {"no drive", {}, nullptr, [=] { return drive(5); }, 3},
        {"locked, also the controller's drive", {}, nullptr, [=] { return drive(kExistingLD); }, 2},
        {"a locked new drive, also not placed", {}, nullptr,
         [=, this] {
             const uint16_t ld = fresh();
             // The drive is locked by hand without having an array. That it is already locked is
             // answered before its layout is looked at.
             rec(ld)->flags |= kEditableLDLocked;
             return drive(ld);
         },
         2},
        {"not placed", {}, nullptr, [=, this] { return drive(fresh()); }, 4},
        {"no level", {}, nullptr, [=, this] { return drive(placed_in_0()); }, 5},
        {"no strip", {}, nullptr, [=, this] { return drive(placed(0, OV_RAID_5, 0)); }, 6},
        {"no size", {}, nullptr,
         [=, this] {
             const uint16_t ld = placed(0, OV_RAID_5, 0);
             // A strip set by hand without a size. The defaults would have supplied both and
             // skipped this state.
             EXPECT_EQ(OV_SetEditableLogicalDriveStripSize(cda(), ld, kDefaultStrip), 1u);
             return drive(ld);
         },
         7},
        {"an LU cache drive without a data drive", {}, nullptr,
         [=, this] {
             const uint16_t ld = fresh();
             EXPECT_EQ(OV_SetEditableLogicalDriveArray(
                           cda(), ld, add_array({8, 9}, kSATA | kSolidState, kEditableArrayLUCache)),
                       1u);
             // Defaults give the cache drive its line, strip and size, so the partner is the one
             // thing lacking.
             EXPECT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_1, 0, 1), 1u);
             return drive(ld);
         },
         8},
        {"an LU cache drive with a data drive but no write policy", {}, nullptr,
         [=, this] {
             const uint16_t ld = fresh();
             EXPECT_EQ(OV_SetEditableLogicalDriveArray(
                           cda(), ld, add_array({8, 9}, kSATA | kSolidState, kEditableArrayLUCache)),
                       1u);
             EXPECT_EQ(OV_SetEditableLogicalDriveRAIDLevel(cda(), ld, OV_RAID_1, 0, 1), 1u);
             // Names a partner on the cache drive's side but leaves the write policy at zero. Both
             // are required, and the lock gives the same code for either.
             rec(ld)->lu_cache_ld_number = kExistingLD;
             return drive(ld);
         },
         8},
        {"a new drive with its whole layout", {}, nullptr, [=, this] { return drive(placed(0)); }, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        run(c);
        const Asked a = c.copy();
        EXPECT_EQ(OV_CanLockEditableLogicalDrive(cda(), a.ld), c.code);
    }
}

TEST_F(LDChecks, LabelCheckCodes) {
    // Has its own form because the label and its length come with the question and the copy stage
    // yields just a drive number.
    struct LabelCase {
        const char* name;
        std::function<void()> controller;
        std::function<uint16_t()> copy;
        std::string label;
        // Needed because data() of a std::string is not null even for an empty string, so a null
        // label cannot be expressed through the label field.
        bool none;  // no label at all
        size_t length;
        uint32_t code;
    };
    // Placing the drive is enough to make it an LU cache drive; it needs no level for the label
    // check.
    const auto lu_cache_drive = [this] {
        const uint16_t ld = fresh();
        EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, add_array({8, 9}, kSATA | kSolidState, kEditableArrayLUCache)),
                  1u);
        return ld;
    };
    // Returns the function that a row runs before the start. The state is captured by value since
    // it is used after this call has returned.
    const auto initializing = [this](uint8_t state) {
        return [this, state] { fx().logical_drive_status(kExistingLD).put_u8(cfg::lds::kUnitStatus, state); };
    };
    // 65 tabs are both too long and unprintable, so the rows can show that the length is judged
    // before the bytes.
    const std::string too_long(65, '\t');
    // Code 7 appears at two places in the order. A null label or a length of 0 is refused even
    // before the placement is checked, whereas a label that starts with a zero byte is noticed
    // last, after the search for bytes behind the first zero.
    const LabelCase kCases[] = {
        {"no copy, also no label", nullptr, [this] { OV_DestroyEditableConfiguration(cda()); return uint16_t{1}; }, "",
         true, 0, 2},
        {"no drive, also no label", nullptr, [] { return uint16_t{5}; }, "", true, 0, 3},
        {"no label, also not placed", nullptr, [this] { return fresh(); }, "", true, 3, 7},
        {"a length of 0, also not placed", nullptr, [this] { return fresh(); }, "abc", false, 0, 7},
        {"not placed, also too long", nullptr, [this] { return fresh(); }, too_long, false, 65, 5},
        {"an LU cache drive, also too long", nullptr, lu_cache_drive, too_long, false, 65, 9},
        {"too long, also unprintable", nullptr, [this] { return placed_in_0(); }, too_long, false, 65, 8},
        {"an existing drive in rapid parity initialization, also unprintable", initializing(18),
         [] { return kExistingLD; }, "\t", false, 1, 10},
        {"an existing drive with parity initialization queued", initializing(19), [] { return kExistingLD; }, "a",
         false, 1, 10},
        {"not a data drive, also unprintable", nullptr,
         [this] {
             const uint16_t ld = placed_in_0();
             // The kind is set in the record to make a drive that is neither an ordinary data
             // drive nor in an LU cache array. The tab would give 6, but the kind is asked first.
             rec(ld)->flags |= kEditableLDKind3;
             return ld;
         },
         "\t", false, 1, 11},
        {"a byte after the first zero, also the first byte zero", nullptr, [this] { return placed_in_0(); },
         std::string("\0a", 2), false, 2, 6},
        {"the first byte zero", nullptr, [this] { return placed_in_0(); }, std::string("\0\0", 2), false, 2, 7},
        {"an existing drive", nullptr, [] { return kExistingLD; }, "abc", false, 3, 1},
        {"a new drive", nullptr, [this] { return placed_in_0(); }, "abc", false, 3, 1},
    };
    for (const LabelCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Borrows run() for the start, which uses the options and the controller stage. The copy
        // stage of this row has another return type and is called separately below.
        run({.name = c.name, .o = {}, .controller = c.controller, .copy = nullptr, .code = c.code});
        const uint16_t ld = c.copy();
        EXPECT_EQ(OV_CanSetEditableLogicalDriveLabel(cda(), ld, c.none ? nullptr : c.label.data(), c.length), c.code);
    }
}

TEST_F(LDChecks, RAIDLevelCheckCodes) {
    const auto level = [](uint16_t ld, uint8_t raid, uint8_t groups = 0) {
        return Asked{.ld = ld, .raid = raid, .groups = groups};
    };
    const auto lu_cache_array = [this] { return add_array({8, 9}, kSATA | kSolidState, kEditableArrayLUCache); };
    // New and existing drives take different paths, so the same conditions can come in another
    // order. For a new drive its present level is checked before the controller's support and the
    // fit to the array; for an existing drive it is checked after both.
    const Case kCases[] = {
        {"no copy", {}, nullptr, [=, this] { OV_DestroyEditableConfiguration(cda()); return level(1, OV_RAID_5); }, 2},
        {"no drive", {}, nullptr, [=] { return level(5, OV_RAID_5); }, 2},
        {"a locked new drive, also not placed", {}, nullptr,
         [=, this] {
             const uint16_t ld = fresh();
             rec(ld)->flags |= kEditableLDLocked;
             return level(ld, OV_RAID_5);
         },
         3},
        {"a new drive not placed", {}, nullptr, [=, this] { return level(fresh(), OV_RAID_5); }, 4},
        {"a new drive at its level, also one the controller lacks", {}, nullptr,
         [=, this] {
             const uint16_t ld = placed_in_0();
             rec(ld)->flags |= kEditableLDRAIDChosen;
             // RAID 60 is entered by hand because the setter would refuse it. Asking for the same
             // level and the same groups then gives 8, although the controller lacks the level.
             rec(ld)->RAID_level = OV_RAID_60;
             rec(ld)->num_parity_groups = 2;
             return level(ld, OV_RAID_60, 2);
         },
         8},
        {"a new drive, a level the controller lacks, also invalid", {}, nullptr,
         [=, this] { return level(placed_in_0(), OV_RAID_60, 2); }, 6},
        {"a new LU cache drive, a level its write policies lack, also invalid", {}, nullptr,
         [=, this] {
             const uint16_t ld = fresh();
             EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, lu_cache_array()), 1u);
             // RAID 5 cannot be built on two drives and would give 7, but the LU cache's levels,
             // 0x22, lack it and that is asked first.
             return level(ld, OV_RAID_5);
         },
         6},
        {"a new LU cache drive, a level its own write policy lacks, also invalid", {.lu_cache_levels = 0x32}, nullptr,
         [=, this] {
             // RAID 5 caches write-back only; the drive serves write-through.
             const uint16_t ld = fresh();
             EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, lu_cache_array()), 1u);
             // With 0x32 the LU cache knows RAID 5, so the refusal comes from the policy this
             // drive already has.
             rec(ld)->lu_cache_policy = 2;
             return level(ld, OV_RAID_5);
         },
         6},
        {"a new drive, a level invalid for the array, also without room", {}, nullptr,
         [=, this] {
             const uint16_t ld = placed_in_0();
             // Leaves no room behind the existing drive. RAID 50 on four drives is refused for its
             // shape before the space is counted.
             arr(0)->common_drive_size_blocks = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0);
             return level(ld, OV_RAID_50, 2);
         },
         7},
        {"a new drive, a level invalid for the array, also whose smallest full stripe is never safe", {},
         [this] { fx().identify().put_u32(id::kMaximumSafeFullStripeSizeMB, 0); },
         [=, this] { return level(placed_in_0(), OV_RAID_50, 2); }, 7},
        {"a new drive whose smallest full stripe is never safe, also without room", {},
         [this] { fx().identify().put_u32(id::kMaximumSafeFullStripeSizeMB, 0); },
         [=, this] {
             const uint16_t ld = placed_in_0();
             // With a limit of 0 MB even the smallest strip makes too large a full stripe. This is
             // reported before the lack of room.
             arr(0)->common_drive_size_blocks = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0);
             return level(ld, OV_RAID_5);
         },
         9},
        {"a new LU cache drive whose lines fit no strip of the level, also without room", {.lu_cache_levels = 0x32},
         nullptr,
         [=, this] {
             // Three data drives of RAID 5 on four: no line is three strips.
             const uint16_t ld = fresh();
             const uint16_t array = add_array({8, 9, 10, 11}, kSATA | kSolidState, kEditableArrayLUCache);
             EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, array), 1u);
             // Takes away all room after the placement, which would give 10. The line that fits no
             // strip is reported first.
             arr(array)->common_drive_size_blocks = 0;
             return level(ld, OV_RAID_5);
         },
         7},
        {"a new LU cache drive whose full stripe is never safe, also without room", {.lu_cache_levels = 0x32},
         [this] { fx().identify().put_u32(id::kMaximumSafeFullStripeSizeMB, 0); },
         [=, this] {
             const uint16_t ld = fresh();
             // RAID 5 on three drives has two data strips, so a line can be divided evenly and the
             // limit on the full stripe is reached, unlike with the four drives of the row before.
             const uint16_t array = add_array({8, 9, 10}, kSATA | kSolidState, kEditableArrayLUCache);
             EXPECT_EQ(OV_SetEditableLogicalDriveArray(cda(), ld, array), 1u);
             arr(array)->common_drive_size_blocks = 0;
             return level(ld, OV_RAID_5);
         },
         9},
        {"a new drive without room", {}, nullptr,
         [=, this] {
             const uint16_t ld = placed_in_0();
             arr(0)->common_drive_size_blocks = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0);
             return level(ld, OV_RAID_5);
         },
         10},
        {"an existing drive without level migration, also with an LU cache enabled", {.transformations = 0x20},
         nullptr,
         [=] {
             // The array's presence enables the LU cache for the whole copy, although the drive
             // asked about is not in it.
             lu_cache_array();
             return level(kExistingLD, OV_RAID_5);
         },
         12},
        {"an existing drive with an LU cache enabled, also locked and to be encrypted", {.locked = true}, nullptr,
         [=, this] {
             lu_cache_array();
             // A drive to be encrypted on a locked controller gives 13, as the next row shows, but
             // the enabled LU cache is reported before that.
             rec(kExistingLD)->flags |= kEditableLDEncrypted;
             return level(kExistingLD, OV_RAID_5);
         },
         18},
        {"an existing drive to be encrypted on a locked controller, also a level it lacks", {.locked = true}, nullptr,
         [=, this] {
             rec(kExistingLD)->flags |= kEditableLDEncrypted;
             return level(kExistingLD, OV_RAID_60, 2);
         },
         13},
        {"an existing drive, a level the controller lacks, also invalid", {}, nullptr,
         [=] { return level(kExistingLD, OV_RAID_60, 2); }, 6},
        {"an existing drive, a level invalid for the array, also a split mirror", {}, nullptr,
         [=, this] {
             // The split mirror would give 15. The shape of the level is checked before it.
             arr(0)->flags |= kEditableArraySplitMirror;
             return level(kExistingLD, OV_RAID_50, 2);
         },
         7},
        {"an existing drive, a level invalid for the array, also its own", {}, nullptr,
         [=, this] {
             // Gives the drive the very level that is asked for. An existing drive still gets 7
             // and not 8, the reverse of what a new drive gets.
             rec(kExistingLD)->RAID_level = OV_RAID_50;
             rec(kExistingLD)->num_parity_groups = 2;
             return level(kExistingLD, OV_RAID_50, 2);
         },
         7},
        {"an existing drive at its level, also a split mirror", {}, nullptr,
         [=, this] {
             arr(0)->flags |= kEditableArraySplitMirror;
             return level(kExistingLD, OV_RAID_0);
         },
         8},
        {"an existing drive in a split mirror, also beside a new drive", {}, nullptr,
         [=, this] {
             // The mark for a new drive would give 19 and is set by hand, so no new drive is
             // needed in the array.
             arr(0)->flags |= kEditableArraySplitMirror | kEditableArrayHasNewLD;
             return level(kExistingLD, OV_RAID_5);
         },
         15},
        {"an existing drive beside a new drive, also in a busy array", {}, nullptr,
         [=, this] {
             arr(0)->flags |= kEditableArrayHasNewLD;
             rec(kExistingLD)->flags |= kQueuedMove;
             return level(kExistingLD, OV_RAID_5);
         },
         19},
        {"an existing drive in a busy array, also on a controller that is not OK", {}, nullptr,
         [=, this] {
             // Three states in a row are separated here and in the next rows: a busy array gives
             // 16, a controller that is not OK gives 13 and a disabled cache gives 14.
             controller_not_ok();
             rec(kExistingLD)->flags |= kQueuedMove;
             return level(kExistingLD, OV_RAID_5);
         },
         16},
        {"an existing drive on a controller that is not OK, also with the cache disabled", {},
         [this] { cache_disabled(); },
         [=, this] {
             controller_not_ok();
             return level(kExistingLD, OV_RAID_5);
         },
         13},
        {"an existing drive with the cache disabled, also without room", {}, [this] { cache_disabled(); },
         [=, this] {
             // The drive would need more space at RAID 5 and none is left, which alone gives 10.
             // The cache is reported first.
             arr(0)->common_drive_size_blocks = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0);
             return level(kExistingLD, OV_RAID_5);
         },
         14},
        {"an existing drive without room for the new level", {}, nullptr,
         [=, this] {
             // At RAID 5 the 391,680 blocks lie on three data drives, which takes 130,560 per
             // drive where 97,920 are reserved. The array ends where the next drive would start,
             // so there is nothing to grow into.
             arr(0)->common_drive_size_blocks = OV_GetEditableArrayNextLogicalDriveOffset(cda(), 0);
             return level(kExistingLD, OV_RAID_5);
         },
         10},
        {"an existing drive without the transformation memory", {},
         [this] { fx().expansion_ability().put_u32(4, 0); }, [=] { return level(kExistingLD, OV_RAID_5); }, 9},
        {"an existing drive without charged backup power", {.transformations = 0x0E}, nullptr,
         [=] { return level(kExistingLD, OV_RAID_5); }, 20},
        {"an existing drive whose full stripe is not safe", {}, nullptr,
         [=, this] {
             // The drive is still RAID 0 in the record. The full stripe is measured for the level
             // asked for, 3 * 4 MiB.
             rec(kExistingLD)->strip_size_blocks = 8192;
             return level(kExistingLD, OV_RAID_5);
         },
         9},
        {"an existing drive beyond the controller's drive slots, also with the queue full",
         {.behind = true, .queued = 64}, [this] { behind_laid_out(kExistingStrip); },
         [=, this] {
             // The slot is lacking for the drive asked about itself. The same code 16 stands for a
             // busy array above.
             two_logical_drive_slots();
             return level(kBehindLD, OV_RAID_5);
         },
         16},
        {"a drive behind without the transformation memory, also with the queue full",
         {.behind = true, .queued = 64},
         [this] {
             // Drive 0 grows from 97,920 to 130,560 blocks per drive at RAID 5, which pushes drive
             // 2 up. Its move needs 4 MiB of memory and 1 MiB is there.
             behind_laid_out(kWideStrip);
             one_mib_of_transformation_memory();
         },
         [=] { return level(kExistingLD, OV_RAID_5); }, 9},
        {"a drive behind whose full stripe is not safe, also with the queue full", {.behind = true, .queued = 64},
         [this] { behind_laid_out(kUnsafeStrip, true); }, [=] { return level(kExistingLD, OV_RAID_5); }, 9},
        {"a drive behind that would move up and shrink, also with the queue full", {.behind = true, .queued = 64},
         [this] { behind_reserving_more(); }, [=] { return level(kExistingLD, OV_RAID_5); }, 16},
        {"an existing drive with the queue full", {.queued = 64}, nullptr,
         [=] { return level(kExistingLD, OV_RAID_5); }, 17},
        {"the queue full with the drive behind", {.behind = true, .queued = 63},
         [this] { behind_laid_out(kExistingStrip); }, [=] { return level(kExistingLD, OV_RAID_5); }, 17},
        {"a new drive to RAID 0 beside spares that replace for good", {}, nullptr,
         [=, this] {
             // No defaults, so the drive has a level to leave but no strip or size; the check on
             // the spares needs neither.
             const uint16_t ld = placed(0, OV_RAID_5, 0);
             spares_replace_for_good(0);
             return level(ld, OV_RAID_0);
         },
         21},
        {"an existing drive changes its level", {}, nullptr, [=] { return level(kExistingLD, OV_RAID_5); }, 1},
        {"a new drive takes a level", {}, nullptr, [=, this] { return level(placed_in_0(), OV_RAID_5); }, 1},
    };
    // Each row gets its own controller and copy through run(), so the changes that a row makes to
    // records do not reach the next one.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        run(c);
        const Asked a = c.copy();
        EXPECT_EQ(OV_CanSetEditableLogicalDriveRAIDLevel(cda(), a.ld, a.raid, a.groups), c.code);
    }
}

}  // namespace
