// The working copy from inside: what its memory holds once it is destroyed
// (read in the host's _OV_free, which the library's frees reach), the
// fingerprint of a second filling, and the write-cache limit a copy sets.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "host_allocator.h"
#include "korvn_config.h"
#include "korvn_config_geometry.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
namespace ccs = sim::fixture::cache_config_status;

// Checks the editable copy of a controller's array configuration by changing the copy's structures
// in place and comparing what the library's functions then answer. Setup lays out a simulated
// controller; after init() a copy is created and hangs off cda(), where the queries find it.
// EditableInside leaves both of those steps to the test, while EditableArrays, derived from it
// further down, does them in its own setup. The other shared state is kvalloc::host, which keeps
// the bytes of the watched block when it is freed, so teardown resets it.
class EditableInside : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        // The controller has to be shaped before init() reads it. The tests count on the outcome:
        // arrays 0 and 1, and logical drives 0, 1 and 3, with slot 2 left empty.
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
    }
    void TearDown() override {
        // The watched address belongs to a block that is already freed. It is forgotten before the
        // base class tears down, so that a later allocation at the same address is not taken for
        // the copy.
        kvalloc::host.watched = nullptr;
        kvalloc::host.freed.clear();
        CdaTest::TearDown();
    }
    // Reads the pointer afresh on every call, because destroying the copy nulls it and creating
    // another replaces it. References taken through it do not outlive the copy.
    EDITABLE_CONFIGURATION* copy() { return cda()->editable_configuration; }
    // Searches the whole block for the text without its terminating zero, so a secret is found
    // wherever it lies and not just in its own field.
    static bool holds(const std::vector<uint8_t>& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }
};

// Plants a known text in six credential fields, has the host keep the block's bytes at the moment
// of the free, and searches those bytes. The freed memory itself is never read.
TEST_F(EditableInside, DestroyLeavesNoCredentialInTheFreedMemory) {
    ASSERT_EQ(init(), OV_CDA_READY);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    EDITABLE_CONFIGURATION* e = copy();
    ASSERT_NE(e, nullptr);
    // The room is recorded next to the pointer because sizeof gives the field's size only where
    // its array type is still visible; through the char pointer it would give the size of a
    // pointer.
    struct Secret {
        char* field;
        size_t room;
        const char* text;
    };
    const Secret kSecrets[] = {
        {e->encryption_crypto_officer_password, sizeof e->encryption_crypto_officer_password, "Officer#Secret1"},
        {e->encryption_user_password, sizeof e->encryption_user_password, "User#Secret22"},
        {e->encryption_master_key, sizeof e->encryption_master_key, "MasterKeyMaterial-0123456789abcdef"},
        {e->encryption_recovery_answer, sizeof e->encryption_recovery_answer, "the answer nobody guesses"},
        {e->encryption_boot_password, sizeof e->encryption_boot_password, "Boot#Password333"},
        {e->commit_password, sizeof e->commit_password, "Commit#Secret44"},
    };
    for (const Secret& s : kSecrets) {
        // Strictly less, since strcpy also writes the terminating zero: the 16 characters of
        // "Boot#Password333" need a field of at least 17 bytes.
        ASSERT_LT(std::strlen(s.text), s.room);
        std::strcpy(s.field, s.text);
    }
    // Must be set before the destroy call, as the bytes are captured during the free. Afterwards e
    // dangles and is not used again.
    kvalloc::host.watched = e;
    kvalloc::host.watched_size = sizeof *e;
    {
        // The secrets are really there, so that finding none below means something.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(e);
        const std::vector<uint8_t> before(p, p + sizeof *e);
        for (const Secret& s : kSecrets) ASSERT_TRUE(holds(before, s.text)) << s.text;
    }

    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(copy(), nullptr);
    // This has to be fatal: with nothing captured, the searches below would find no secret and
    // all_of over an empty range is true, so the test would pass without having seen the copy.
    ASSERT_EQ(kvalloc::host.freed.size(), sizeof(EDITABLE_CONFIGURATION)) << "the copy went back through _OV_free";
    for (const Secret& s : kSecrets) EXPECT_FALSE(holds(kvalloc::host.freed, s.text)) << s.text;
    // Stricter than the text search, which would miss a secret of which just a part was left
    // behind.
    EXPECT_TRUE(std::all_of(kvalloc::host.freed.begin(), kvalloc::host.freed.end(), [](uint8_t b) { return b == 0; }))
        << "nothing of the copy is left";
}

TEST_F(EditableInside, ASecondFillingOfAnUnchangedControllerHasTheSameFingerprint) {
    ASSERT_EQ(init(), OV_CDA_READY);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    const uint32_t first = copy()->crc;

    auto second = kv::make_zeroed<EDITABLE_CONFIGURATION>();
    // The junk makes the comparison meaningful: a byte that the filling left alone would hold 0xA5
    // here instead of a zero that happens to be right.
    std::memset(second.get(), 0xA5, sizeof *second);  // the filling zeroes it first
    ASSERT_EQ(_OV_PopulateEditableConfiguration(cda(), second.get(), 1), 1u);
    EXPECT_EQ(second->crc, first);
    EXPECT_EQ(second->editable_array_count, 2u);
    EXPECT_EQ(second->editable_ld_count, 3u);
    // The list index is the logical drive's number, not its position among the existing ones:
    // drive 3 sits in slot 3 although there are three drives.
    EXPECT_EQ(copy()->editable_ld_list[0]->editable_array_number, 0u);
    EXPECT_EQ(copy()->editable_ld_list[3]->editable_array_number, 1u);
    EXPECT_EQ(copy()->editable_pd_list[2].usage, 2u);
    EXPECT_EQ(copy()->editable_pd_list[sim::config::arrays::kSpare].usage, 4u) << "a dedicated spare";
    EXPECT_EQ(copy()->editable_pd_list[0].usage, 2u);
    // release() gives up ownership before the library frees the block; with get() the smart
    // pointer would free it a second time at the end of the scope.
    _OV_FreeEditableConfiguration(second.release());
}

TEST_F(EditableInside, ALabelOfSixtyFourCharactersIsPrintedWhole) {
    ASSERT_EQ(init(), OV_CDA_READY);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    // Fills the field to its last byte and leaves no terminator, so a printer that looked for one
    // would run on into the next field. The log shows bytes in hex, hence "41 " for each 'A'.
    std::memset(copy()->editable_ld_list[3]->logical_drive_label, 'A',
                sizeof copy()->editable_ld_list[3]->logical_drive_label);
    kvtest::captured().clear();
    OV_DebugLogEditableConfiguration(cda(), 3);
    std::string bytes;
    for (int i = 0; i < 64; ++i) bytes += "41 ";
    EXPECT_TRUE(kvtest::logged("      logical_drive_label: [ " + bytes + "]\n"));
}

// With 4096 in total and 1024 of it not battery backed, 3072 / 4096 gives 75 percent. A copy
// raises that to 100 in a single combination: its controller_nbwc is 0 and the mode argument is 1.
TEST_F(EditableInside, WriteCacheLimitOfACopyWithoutUnbackedWriteCache) {
    fx().cache_config_status()
        .put_u8(ccs::kBoardPresent, 1)
        .put_u16(ccs::kTotalMemorySize, 4096)
        .put_u16(ccs::kNonBatteryBackedMemorySize, 1024);
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), 1), 75u) << "no copy: the quotient";
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    struct Case {
        uint8_t nbwc;
        uint32_t mode, expect;
    };
    // The three cases change one input at a time from the combination that yields 100, so either
    // one alone is shown to bring the quotient back.
    for (const Case& c : {Case{0, 1, 100}, Case{1, 1, 75}, Case{0, 0, 75}}) {
        SCOPED_TRACE(testing::Message() << "nbwc " << int{c.nbwc} << " mode " << c.mode);
        copy()->controller_nbwc = c.nbwc;
        EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), c.mode), c.expect);
    }
}

// ---- The editable arrays of a copy, edited in place to make each case.

constexpr uint16_t kEnd = 0xFFFF;
using Walk = std::vector<uint16_t>;

// Adds a finished copy and short accessors to the base setup. The assertions in SetUp are fatal,
// and googletest then skips the test body, so the accessors are not reached without a copy.
class EditableArrays : public EditableInside {
protected:
    void SetUp() override {
        EditableInside::SetUp();
        ASSERT_EQ(init(), OV_CDA_READY);
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    }
    // array() and ld() dereference the slot's pointer unchecked, so they must not be asked for an
    // empty slot such as logical drive 2. pd() differs: its records belong to cda() and not to the
    // copy.
    editable_array& array(uint16_t a) { return *copy()->editable_array_list[a]; }
    editable_ld& ld(uint16_t n) { return *copy()->editable_ld_list[n]; }
    PhysicalDriveRecord& pd(uint16_t n) { return cda()->pd_record_list[n]; }
    // Collects what an enumerator yields. Passing kEnd asks for the first number, passing a number
    // asks for the one after it, and kEnd coming back ends the walk. The limit of 100 turns an
    // enumerator that goes round in circles into a failed comparison instead of a hang.
    template <class Next>
    static Walk walk(Next next) {
        Walk out;
        for (uint16_t n = next(kEnd); n != kEnd && out.size() < 100; n = next(n)) out.push_back(n);
        return out;
    }
    // Array 0 holding the copy's three logical drives in this list order at these offsets.
    void three_at(uint64_t first, uint64_t second, uint64_t third) {
        // The arguments follow the list order 1, 0, 3 and not the drive numbers: three_at(0, 2048,
        // 1024) puts drive 1 at 0, drive 0 at 2048 and drive 3 at 1024. Drive 3 also stays in
        // array 1's list, which is not touched.
        editable_array& a = array(0);
        a.logical_drive_count = 3;
        a.logical_drives[0] = 1, a.logical_drives[1] = 0, a.logical_drives[2] = 3;
        ld(1).physical_drive_offset_block = first;
        ld(0).physical_drive_offset_block = second;
        ld(3).physical_drive_offset_block = third;
    }
};

TEST_F(EditableArrays, WalksByDataOffset) {
    three_at(0, 2048, 1024);
    // Sorted by offset the drives are 1 at 0, 3 at 1024 and 0 at 2048. That differs from both the
    // list order and the numeric order, so neither can pass for it.
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayLogicalDrivesByOffset(cda(), 0, p); }),
              (Walk{1, 3, 0}));
    EXPECT_EQ(walk([&](uint16_t p) { return OV_rEnumerateEditableArrayLogicalDrivesByOffset(cda(), 0, p); }),
              (Walk{0, 3, 1}));
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayLogicalDrives(cda(), 0, p); }), (Walk{1, 0, 3}));
    EXPECT_EQ(OV_EnumerateEditableArrayLogicalDrivesByOffset(cda(), 0, 2), kEnd) << "not in the array";
    EXPECT_EQ(OV_rEnumerateEditableArrayLogicalDrivesByOffset(cda(), 0, 2), kEnd);

    // Equal offsets: the earlier entry first, and never the other one after it.
    three_at(0, 0, 1024);
    // From drive 1 at offset 0 the next step goes to a strictly greater offset, drive 3 at 1024;
    // drive 0, also at 0, is therefore left out of the walk.
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayLogicalDrivesByOffset(cda(), 0, p); }),
              (Walk{1, 3}));

    // The committed array, listed by the controller in offset order.
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateArrayLogicalDrivesByOffset(cda(), 0, p); }), (Walk{1, 0}));
    // The edits above gave drives 0 and 1 equal offsets in the copy, yet both are walked here,
    // since these functions read the committed configuration.
    EXPECT_EQ(walk([&](uint16_t p) { return OV_rEnumerateArrayLogicalDrivesByOffset(cda(), 0, p); }), (Walk{0, 1}));
    // Drive 3 was put into array 0 in the copy alone; in the committed configuration it is not a
    // member, so nothing follows it.
    EXPECT_EQ(OV_EnumerateArrayLogicalDrivesByOffset(cda(), 0, 3), kEnd);
}

// The last drive ends at 1000 + 500 = 1500, which is rounded up to a multiple of 64: 24 * 64 =
// 1536. An offset that is already aligned stays as it is.
TEST_F(EditableArrays, NextLogicalDriveOffset) {
    editable_array& a = array(1);
    a.alignment_size_blocks = 64;
    ld(3).physical_drive_offset_block = 1000;
    ld(3).physical_drive_blocks_per_drive = 500;
    EXPECT_EQ(OV_GetEditableArrayNextLogicalDriveOffset(cda(), 1), 1536u);
    EXPECT_EQ(OV_GetNextEditableLogicalDriveAlignedOffset(cda(), 1, 1536), 1536u);
    // Drive 3 keeps its offset and size; the array's count alone decides that there is no drive to
    // place the next one after.
    a.logical_drive_count = 0;
    EXPECT_EQ(OV_GetEditableArrayNextLogicalDriveOffset(cda(), 1), 0u) << "no logical drive";
    a.alignment_size_blocks = 0;
    kvtest::captured().clear();
    // A zero alignment cannot be divided by: the failed assertion is logged and the offset comes
    // back unrounded.
    EXPECT_EQ(OV_GetNextEditableLogicalDriveAlignedOffset(cda(), 1, 1001), 1001u);
    EXPECT_TRUE(kvtest::logged("Assertion 'alignment_size_blocks > 0' failed: Zero alignment size\n"));
}

TEST_F(EditableArrays, NumbersBeyondTheSlotsNameNothing) {
    array(0).logical_drives[1] = 64;  // a list entry beyond the slots is never looked up
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayLogicalDrivesByOffset(cda(), 0, p); }), (Walk{1}));
    // 64 is the first number past the slots 0 to 63, and 0xFFFE is the largest one that is not the
    // end marker. What stands for "nothing" differs by function: kEnd, 0, 255 or 0xFFFFFFFF.
    for (uint16_t n : {uint16_t{64}, uint16_t{255}, uint16_t{0xFFFE}}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(OV_EnumerateEditableArrayDataDrives(cda(), n, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateEditableArraySpareDrives(cda(), n, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateEditableArrayLogicalDrives(cda(), n, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateEditableArrayLogicalDrivesByOffset(cda(), n, kEnd), kEnd);
        EXPECT_EQ(OV_rEnumerateArrayLogicalDrivesByOffset(cda(), n, kEnd), kEnd);
        EXPECT_EQ(OV_GetEditableArrayFlags(cda(), n), 0u);
        EXPECT_EQ(OV_GetEditableArrayStatusInfo(cda(), n), 0u);
        EXPECT_EQ(OV_GetEditableArrayPhysicalDriveCounts(cda(), n), 0u);
        EXPECT_EQ(OV_GetEditableLogicalDriveRAIDInfo(cda(), n), 255u);
        EXPECT_EQ(_OV_EditableArrayLogicalDriveAt(cda(), n, 0), 0xFFFFFFFFu);
        EXPECT_EQ(__OV_IsDriveCompatibleWithEditableArray(cda(), n, 0), 0u);
    }
    // Slots below the count that are empty are skipped; none above it is looked at.
    copy()->editable_array_list[2] = copy()->editable_array_list[1];
    // Array 1's block now sits in slot 2 with a hole before it. A count of 2 covers slots 0 and 1
    // and finds array 0; a count of 3 reaches slot 2 as well.
    copy()->editable_array_list[1] = nullptr;
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrays(cda(), p); }), (Walk{0}));
    copy()->editable_array_count = 3;
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrays(cda(), p); }), (Walk{0, 2}));
    // Puts the block back into slot 1, then empties slot 2 and restores the count, so that
    // teardown meets the copy as it was built, with one slot naming the block.
    copy()->editable_array_list[1] = copy()->editable_array_list[2];
    copy()->editable_array_list[2] = nullptr;
    copy()->editable_array_count = 2;
}

// The code starts as 0xFF and loses one bit per mismatch: 0x10 boot connector flag, 0x08 block
// size, 0x04 interface, 0x02 media, 0x01 recording. An array without data drives has no profile to
// differ from and yields 0xFF, whereas an empty slot yields 0.
TEST_F(EditableArrays, CompatibilityCodes) {
    // Taken by value, so that each case can start from the unedited array and show its own bit
    // alone.
    const editable_array base = array(0);  // drives 0 and 1, alike
    struct Case {
        const char* name;
        void (*edit)(editable_array&);
        uint8_t code;
    };
    const Case kCases[] = {
        {"same profile", [](editable_array&) {}, 0xFF},
        {"other boot connector flag", [](editable_array& a) { a.flags ^= 0x20; }, 0xEF},
        {"other block size", [](editable_array& a) { a.common_block_size = 4096; }, 0xF7},
        {"other interface", [](editable_array& a) { a.common_drive_type ^= 0x3; }, 0xFB},
        {"other media", [](editable_array& a) { a.common_drive_type ^= 0x30; }, 0xFD},
        {"other recording", [](editable_array& a) { a.common_drive_type ^= 0x100; }, 0xFE},
        {"no data drives", [](editable_array& a) { a.data_drive_count = 0, a.common_block_size = 4096; }, 0xFF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        array(0) = base;
        c.edit(array(0));
        EXPECT_EQ(__OV_IsDriveCompatibleWithEditableArray(cda(), 0, 1), c.code);
    }
    array(0) = base;
    EXPECT_EQ(__OV_IsDriveCompatibleWithArray(cda(), 0, 1), 0xFF);
    // The committed check is driven through the record of drive 0, a member of the array, while
    // the check on the copy reads the profile stored in the editable array. The flag is flipped
    // back afterwards.
    pd(0).flags ^= kPDRecordBootConnector;
    EXPECT_EQ(__OV_IsDriveCompatibleWithArray(cda(), 0, 1), 0xEF);
    pd(0).flags ^= kPDRecordBootConnector;
    EXPECT_EQ(__OV_IsDriveCompatibleWithEditableArray(cda(), 5, 1), 0u) << "an empty slot";
}

TEST_F(EditableArrays, SEDTypes) {
    struct Case {
        uint32_t info;
        uint8_t type;
    };
    // Bit 0 has to be set for a type other than 1: 0x301 gives 4 but 0x300 gives 1. With it set, a
    // second byte of 1 gives type 2, a 2 or 3 gives type 4, and 0, 5 and 6 give type 1.
    const Case kCases[] = {
        {0x0, 1}, {0x1, 1}, {0x101, 2}, {0x201, 4}, {0x301, 4}, {0x501, 1}, {0x601, 1}, {0x300, 1},
    };
    for (const Case& c : kCases) EXPECT_EQ(_OV_GetPhysicalDriveArraySEDType(c.info), c.type) << std::hex << c.info;
    // The simulated drives are no SEDs: type 1, also as an array's type.
    EXPECT_EQ(_OV_GetEditableArrayCommonSEDType(cda(), 1), 1u);
    EXPECT_EQ(_OV_GetArrayCommonSEDType(cda(), 1), 1u);
    EXPECT_EQ(array(1).common_sed_type, 1u);
    struct Check {
        uint8_t type;
        uint64_t status;
        uint32_t result;
    };
    // The result is 1 when status bit 0x20 is set and the type is not 1; the first two cases each
    // lack one of these conditions.
    for (const Check& c : {Check{2, 0, 0}, Check{1, 0x20, 0}, Check{2, 0x20, 1}, Check{4, 0x20, 1}})
        EXPECT_EQ(__OV_CheckPhysicalDriveSEDType(cda(), c.type, c.status, 0), c.result)
            << int{c.type} << " " << c.status;
}

TEST_F(EditableArrays, SmallestDrivesAndBlockAlignment) {
    editable_array& a = array(0);
    a.data_drive_count = 3;
    a.data_drives[0] = 0, a.data_drives[1] = 1, a.data_drives[2] = 2;
    pd(0).usable_blocks = 900, pd(1).usable_blocks = 800, pd(2).usable_blocks = 800, pd(3).usable_blocks = 850;
    uint64_t size = 1;
    // Drives 1 and 2 tie at 800 and the first one wins. Drive 3 is given a size too but is not in
    // the array, so it plays no part until it is passed as an added drive.
    EXPECT_EQ(__OV_FindSmallestDrive(cda(), 0, nullptr, 0, nullptr, 0, &size), 1u);
    EXPECT_EQ(size, 800u);
    const uint16_t excluded[] = {1, 2}, added[] = {3};
    // Without drives 1 and 2 there remain drive 0 with 900 and the added drive 3 with 850, so the
    // added one is the smallest.
    EXPECT_EQ(__OV_FindSmallestDrive(cda(), 0, excluded, 2, added, 1, &size), 3u);
    EXPECT_EQ(size, 850u);
    const uint16_t all[] = {0, 1, 2};
    // With no candidate left, the size is written as 0 as well; the 850 of the previous call does
    // not linger.
    EXPECT_EQ(__OV_FindSmallestDrive(cda(), 0, all, 3, nullptr, 0, &size), kEnd);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(__OV_FindSmallestArrayDrive(cda(), 0, &size, OV_EnumerateEditableArrayDataDrives), 1u);
    EXPECT_EQ(size, 800u);

    struct Sizes {
        uint16_t logical, physical;
        uint32_t alignment;
        bool logs;
    };
    // The alignment is physical over logical size: 4096 / 512 = 8. For 512 / 4096 the quotient
    // would be 0, and 1 is returned without a message. A size of zero also gives 1 but is logged
    // as unknown.
    for (const Sizes& s : {Sizes{512, 4096, 8, false}, Sizes{512, 512, 1, false}, Sizes{4096, 512, 1, false},
                           Sizes{512, 0, 1, true}, Sizes{0, 4096, 1, true}}) {
        SCOPED_TRACE(testing::Message() << s.logical << "/" << s.physical);
        kvtest::captured().clear();
        pd(2).logical_block_size = s.logical, pd(2).physical_block_size = s.physical;
        EXPECT_EQ(__OV_GetPhysicalDriveBlockAlignment(cda(), 2), s.alignment);
        EXPECT_EQ(kvtest::logged("Unknown logical/physical blocksize for PD 2\n"), s.logs);
    }
    // The duplicates are not adjacent, so dropping equal neighbours in the given order would leave
    // all five. The distinct values are 1, 3 and 5, and count is both input and output.
    uint16_t list[] = {5, 3, 5, 1, 3};
    uint32_t count = 5;
    OV_uniq(list, &count, sizeof list[0], __OV_CompareUInt16);
    EXPECT_EQ(count, 3u);
}

TEST_F(EditableArrays, DriveCountArithmetic) {
    struct Case {
        const char* name;
        uint8_t raid, groups;
        uint16_t drives, changed;
        bool grow;
        uint8_t mode, result;
    };
    // The result is the new number of parity groups, or 0 if no layout fits. Nine drives losing
    // three leave six: three groups would have 2 each, too few for RAID 5, while groups of 3 make
    // two. Eight gaining four give twelve: two groups of 6, or three groups of 4. Mode 3 accepts
    // either way, and mode 4 neither.
    const Case kCases[] = {
        {"RAID 50 9 in 3 losing 3, groups kept", OV_RAID_50, 3, 9, 3, false, 1, 0},
        {"RAID 50 9 in 3 losing 3, group size kept", OV_RAID_50, 3, 9, 3, false, 2, 2},
        {"RAID 50 9 in 3 losing 3, either", OV_RAID_50, 3, 9, 3, false, 3, 2},
        {"RAID 60 8 in 2 gaining 4, groups kept", OV_RAID_60, 2, 8, 4, true, 1, 2},
        {"RAID 60 8 in 2 gaining 4, group size kept", OV_RAID_60, 2, 8, 4, true, 2, 3},
        {"other mode", OV_RAID_60, 2, 8, 4, true, 4, 0},
        {"losing more than there are", OV_RAID_50, 3, 9, 12, false, 3, 0},
        {"no groups", OV_RAID_5, 0, 4, 1, true, 3, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ld(0).RAID_level = c.raid, ld(0).num_parity_groups = c.groups;
        const uint8_t got = c.grow ? __OV_CheckExpandLayout(cda(), 0, c.drives, c.changed, c.mode)
                                   : __OV_CheckShrinkLayout(cda(), 0, c.drives, c.changed, c.mode);
        EXPECT_EQ(got, c.result);
    }
    EXPECT_EQ(__OV_CheckExpandLayout(cda(), 2, 8, 4, 3), 0u) << "no such logical drive";

    // Several expected levels below are RAID 6, so its support is established first.
    ASSERT_NE(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_6), 0u);
    struct Level {
        uint8_t raid;
        uint16_t added;
        uint8_t result;
    };
    // Mirrors stay mirrors where the added drives complete them: pairs for RAID 1 and 10, threes
    // for the N-way levels. Otherwise a parity level is chosen: RAID 1 plus one drive becomes RAID
    // 5, RAID 1 plus three or RAID 10 plus one becomes RAID 6.
    for (const Level& l :
         {Level{OV_RAID_1, 3, OV_RAID_6}, Level{OV_RAID_1, 1, OV_RAID_5}, Level{OV_RAID_1, 2, OV_RAID_10},
          Level{OV_RAID_10, 2, OV_RAID_10}, Level{OV_RAID_10, 1, OV_RAID_6}, Level{OV_RAID_1_NWAY, 3, OV_RAID_10_NWAY},
          Level{OV_RAID_10_NWAY, 4, OV_RAID_6}, Level{OV_RAID_5, 1, OV_RAID_5}})
        EXPECT_EQ(__OV_GetTransformRAIDLevel(cda(), l.raid, l.added), l.result) << int{l.raid} << "+" << l.added;
}

TEST_F(EditableArrays, FlagsAndQueuedTransformations) {
    struct Case {
        uint16_t flags;
        uint32_t reported;
    };
    // Bits 0x2 and 0x8 are internal and not reported; the remaining ones close up, so 0x4 becomes
    // 0x2 and 0x40 becomes 0x10. All seven bits together therefore give the five bits of 0x1F.
    for (const Case& c : {Case{0x1, 0x1}, Case{0x2, 0}, Case{0x4, 0x2}, Case{0x8, 0}, Case{0x10, 0x4}, Case{0x20, 0x8},
                          Case{0x40, 0x10}, Case{0x7F, 0x1F}}) {
        array(0).flags = c.flags;
        EXPECT_EQ(OV_GetEditableArrayFlags(cda(), 0), c.reported) << std::hex << c.flags;
    }
    EXPECT_EQ(_OV_GetEditableArrayQueuedTransformations(cda(), 0), 0u);
    ld(1).flags |= 1u << 24;
    // The 64-bit literal is needed, as shifting a 32-bit one by 32 is undefined. Bit 33 is set to
    // show that it is masked out, while bits 24 and 32 are merged from two different drives.
    ld(0).flags |= 1ull << 32 | 1ull << 33;
    EXPECT_EQ(_OV_GetEditableArrayQueuedTransformations(cda(), 0), (1ull << 24) | (1ull << 32));
    EXPECT_EQ(_OV_IsSSDArray(cda(), &array(0)), 0u);
    array(0).common_drive_type |= 0x10;
    EXPECT_EQ(_OV_IsSSDArray(cda(), &array(0)), 1u);
}

TEST_F(EditableArrays, StatusOfAnUneditedArrayIsTheCommittedOne) {
    for (uint16_t a : {uint16_t{0}, uint16_t{1}}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(OV_GetEditableArrayStatusInfo(cda(), a), OV_GetArrayStatusInfo(cda(), a));
        // Just the low sixteen bits are compared with the committed array; the upper ones are
        // covered by the full value expected below.
        EXPECT_EQ(OV_GetEditableArrayPhysicalDriveCounts(cda(), a) & 0xFFFF,
                  OV_GetArrayPhysicalDriveCounts(cda(), a) & 0xFFFF);
    }
    // One data drive, one spare; the fixture's drive 2 does not say it is present, so it counts as failed.
    EXPECT_EQ(OV_GetEditableArrayPhysicalDriveCounts(cda(), 1), 0x01000101u);
    EXPECT_EQ(_OV_EditableArrayHasFailedSEDLogicalDrive(cda(), 0), 0u);
    EXPECT_EQ(_OV_EditableArrayHasLockedSEDPhysicalDrive(cda(), 0), 0u);
}

TEST_F(EditableArrays, StatusOfEdits) {
    const uint32_t before = OV_GetEditableArrayStatusInfo(cda(), 1);
    // The quiet status is 1 and not 0. The words expected below do not contain that bit, so a
    // finding replaces it rather than being added to it.
    ASSERT_EQ(before, 1u) << "array 1 has nothing to report";
    struct Case {
        const char* name;
        void (*edit)(EDITABLE_CONFIGURATION&);
        uint32_t word;
    };
    const Case kCases[] = {
        {"layout not final", [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[3]->flags &= ~kEditableLDLocked; },
         0x4000},
        {"transformation queued", [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[3]->flags |= 1ull << 27; },
         0x2000},
        {"odd block size", [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[1]->common_block_size = 520; },
         0x8000},
        {"spare smaller than the data drives",
         [](EDITABLE_CONFIGURATION& e) { e.editable_array_list[1]->common_drive_size_blocks = ~0ull; }, 0x80},
        {"gap before the drive",
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[3]->physical_drive_offset_block = 1u << 20; }, 0x40},
        {"marked for encryption while encryption is off",
         [](EDITABLE_CONFIGURATION& e) { e.editable_ld_list[3]->flags |= kEditableLDEncrypted; }, 0x10000},
        {"a new array reports only what the copy knows",
         [](EDITABLE_CONFIGURATION& e) {
             // The offset alone would report a gap, 0x40, as in the earlier case. On a new array
             // that is left out, and what remains is the 0x4000 of the layout that is not final.
             e.editable_array_list[1]->flags |= kEditableArrayNew;
             e.editable_ld_list[3]->physical_drive_offset_block = 1u << 20;
             e.editable_ld_list[3]->flags &= ~kEditableLDLocked;
         },
         0x4000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps the edits from adding up. copy() has to be called after
        // the creation, since the old pointer is gone.
        OV_DestroyEditableConfiguration(cda());
        ASSERT_EQ(_OV_CreateEditableConfiguration(cda(), 0), 1u);
        c.edit(*copy());
        EXPECT_EQ(OV_GetEditableArrayStatusInfo(cda(), 1), c.word);
    }
}

// The return codes tell the refusals apart. For the strip size range, 1 is success, 2 no copy, 3
// no such drive or one not placed, 4 no RAID level chosen and 6 a drive for LU cache. For the
// parity group counts, 2 is no copy, 3 no such array, 4 no data drives and 5 a null pointer.
TEST_F(EditableArrays, GeometryOverTheCopy) {
    uint8_t lo = 1, hi = 1, def = 1;
    EXPECT_EQ(OV_GetEditableLogicalDriveStripSizeRange(cda(), 2, &lo, &hi, &def), 3u) << "no such drive";
    ld(3).flags &= ~kEditableLDRAIDChosen;
    EXPECT_EQ(OV_GetEditableLogicalDriveStripSizeRange(cda(), 3, &lo, &hi, &def), 4u);
    EXPECT_EQ(OV_GetEditableLogicalDriveRAIDInfo(cda(), 3), 255u);
    ld(3).flags |= kEditableLDRAIDChosen | kEditableLDLUCache;
    EXPECT_EQ(OV_GetEditableLogicalDriveStripSizeRange(cda(), 3, &lo, &hi, &def), 6u);
    ld(3).flags &= ~kEditableLDLUCache;
    EXPECT_EQ(OV_GetEditableLogicalDriveStripSizeRange(cda(), 3, &lo, &hi, &def), 1u);
    EXPECT_NE(hi, 0u);
    ld(3).flags &= ~kEditableLDPlaced;
    EXPECT_EQ(OV_GetEditableLogicalDriveStripSizeRange(cda(), 3, &lo, &hi, &def), 3u);
    EXPECT_EQ(OV_GetEditableLogicalDriveRAIDInfo(cda(), 1), ld(1).RAID_level);
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableLogicalDrives(cda(), p); }), (Walk{0, 1, 3}));

    uint8_t values[4] = {9, 9, 9, 9}, count = 4, first = 9;
    EXPECT_EQ(OV_GetEditableArrayParityGroupCountValues(cda(), 5, OV_RAID_50, &count, values, &first), 3u);
    EXPECT_EQ(OV_GetEditableArrayParityGroupCountValues(cda(), 0, OV_RAID_50, nullptr, values, &first), 5u);
    array(0).data_drive_count = 12;
    // Twelve drives split into 2, 3 or 4 groups of at least three, the least RAID 5 allows; six
    // groups would have two drives each. The unused fourth entry is cleared from 9 to 0.
    ASSERT_EQ(OV_GetEditableArrayParityGroupCountValues(cda(), 0, OV_RAID_50, &count, values, &first), 1u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::vector<uint8_t>(values, values + 4), (std::vector<uint8_t>{2, 3, 4, 0}));
    EXPECT_EQ(first, 2u);
    // count goes in as the capacity of values and comes out as the number found, so it is set
    // again before each call. RAID 60 needs four drives per group, which leaves 2 and 3 groups and
    // just fills the two places.
    count = 2;
    ASSERT_EQ(OV_GetEditableArrayParityGroupCountValues(cda(), 0, OV_RAID_60, &count, values, &first), 1u);
    EXPECT_EQ(count, 2u);
    count = 4;
    // A level without parity groups is no error: the call succeeds with no values and a first
    // value of 0.
    ASSERT_EQ(OV_GetEditableArrayParityGroupCountValues(cda(), 0, OV_RAID_5, &count, values, &first), 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 0u);
    array(0).data_drive_count = 0;
    count = 4;
    EXPECT_EQ(OV_GetEditableArrayParityGroupCountValues(cda(), 0, OV_RAID_50, &count, values, &first), 4u);
    // From here on array() and ld() must not be used, as there is no copy to dereference. The
    // missing copy is reported ahead of the drive's own state, which gave 3 above.
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_GetEditableLogicalDriveStripSizeRange(cda(), 3, &lo, &hi, &def), 2u);
    EXPECT_EQ(OV_GetEditableArrayParityGroupCountValues(cda(), 0, OV_RAID_50, &count, values, &first), 2u);
}

TEST_F(EditableArrays, RemovingALogicalDriveFromItsArray) {
    three_at(0, 1000, 2000);
    ld(3).flags |= kEditableLDNewDrive;
    array(0).flags |= kEditableArrayHasNewLD;
    _OV_EditableArrayRemoveEditableLogicalDrive(cda(), 0, 1);
    // The last entry fills the gap: 1, 0, 3 becomes 3, 0. Moving the rest up would have given 0,
    // 3, so callers cannot rely on the list order after a removal.
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayLogicalDrives(cda(), 0, p); }), (Walk{3, 0}));
    EXPECT_NE(array(0).flags & kEditableArrayHasNewLD, 0) << "logical drive 3 is still new";
    _OV_EditableArrayRemoveEditableLogicalDrive(cda(), 0, 3);
    // Drive 0, the one left, is not new, so the array's flag goes with the last new drive.
    EXPECT_EQ(array(0).flags & kEditableArrayHasNewLD, 0);
    kvtest::captured().clear();
    // Removing a drive that is no longer listed logs the assertion and changes nothing: drive 0 is
    // still there afterwards.
    _OV_EditableArrayRemoveEditableLogicalDrive(cda(), 0, 3);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'ld_index != (size_t)-1 && editable_array->logical_drive_count > 0' "
                       "failed: Could not find the ld in the array.\n"));
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateEditableArrayLogicalDrives(cda(), 0, p); }), (Walk{0}));
}

TEST_F(EditableArrays, LUCacheOverTheCopy) {
    // Without LU cache RAM information nothing is left, and nothing is read past it.
    EXPECT_EQ(_OV_GetAvailableEditableLUCacheLines(cda(), 1, 128), 0u);
    // A non-parity level takes the line as its strip; RAID 5 on array 1's single drive finds none.
    EXPECT_EQ(__OV_GetEditableLUCacheStripSizeFromStripe(cda(), 3, 0x10000, OV_RAID_0, 0), 0x10000u);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t line = 1;
    __OV_SelectEditableLUCacheLineSize(cda(), 3, OV_RAID_5, 0, &line);
    EXPECT_EQ(line, 0u);
}

}  // namespace
