// Immediate array operations: spares removed, added and retyped, arrays healed
// and their gaps closed, each written at once as one buffer per logical drive.
#include <functional>

#include "array_ops_fixture.h"

namespace {

using namespace arrayops;
// The tests arrange arrays on a simulated controller, start the library over them, ask a check
// function for its numeric code and, where an act follows, inspect the buffers the controller
// received. Array A is built from logical drives kFirstLD and kSharedLD on drives 0 and 1, with a
// gap in between until back_to_back() removes it; array B is kSingleLD on drive 2 with drive 3 as
// its spare. A layout change belongs before start(), because the library builds its view of the
// arrays there, while a fault set after start() strikes the act's own commands. Table tests derive
// their rows from Refusal and hand them to each_case or each_code, which lay out each row in turn.
// The order of the rows follows the order in which the library tests its conditions.
constexpr uint16_t kArrayA = 0, kArrayB = 1;

TEST_F(ArrayOpsTest, RemovingASpareRewritesEveryLogicalDriveOfTheArray) {
    start();
    ASSERT_EQ(OV_CanRemoveArraySpareDrive(cda(), kArrayB, arr::kSpare), 1u);
    ASSERT_EQ(OV_RemoveArraySpareDrive(cda(), kArrayB, arr::kSpare), 1u);
    ASSERT_EQ(written(fx::cmd::kSetConfiguration, arr::kSingleLD).size(), 1u);
    const Bytes& b = written(fx::cmd::kSetConfiguration, arr::kSingleLD)[0];
    // The spare is recorded in three places that have to agree: the extended map, the older 32-bit
    // assignment field and the 16-byte big map. A bit left in one of them would keep drive 3
    // assigned for a reader of that field. The extended map is 48 bytes for 384 drives, the big
    // map 16 bytes for 128.
    EXPECT_EQ(bits(b, arr::kSpareMapAt, 48), std::vector<uint16_t>{});
    // The data drive's map travels in the same buffer, so the removal must carry it over unchanged
    // or the logical drive would lose drive 2.
    EXPECT_EQ(bits(b, arr::kDriveMapAt, 48), std::vector<uint16_t>{2});
    EXPECT_EQ(sim::le32(b, kSpareAssignment), 0u);
    EXPECT_EQ(bits(b, kBigSpareMap, 16), std::vector<uint16_t>{});
    // One write is enough because array B holds a single logical drive; a second would mean that a
    // drive of array A was touched.
    EXPECT_EQ(configuration_writes(), 1u);
    EXPECT_TRUE(reinitialized());
    // Read back: the array has no spare left.
    EXPECT_EQ(OV_EnumerateArraySpareDrives(cda(), kArrayB, kEnd), kEnd);
}

// The check names the reason with its own code, while the act folds these refusals into the single
// result 2 and must leave the controller unwritten.
TEST_F(ArrayOpsTest, RemovalRefusals) {
    struct Case : Refusal {
        uint16_t pd;
    };
    // The values in the inner braces are name, layout, array and expected code; the physical drive
    // follows. The spare of array B is tried on array A only after back_to_back(), since the gap
    // of the default layout would answer 3 before the spare list is looked at.
    const Case cases[] = {
        {{"not a spare of the array", [] {}, kArrayB, 2}, arr::kUnassigned},
        {{"a data drive", [] {}, kArrayB, 2}, 0},
        {{"a spare of another array", [&] { back_to_back(); }, kArrayA, 2}, arr::kSpare},
        {{"an array with a gap", [] {}, kArrayA, 3}, arr::kSpare},
        {{"firmware activation running", [&] { activation_running(); }, kArrayB, 5}, arr::kSpare},
        {{"no array", [] {}, 7, 3}, arr::kSpare},
    };
    each_case(cases, [&](const Case& c) {
        EXPECT_EQ(OV_CanRemoveArraySpareDrive(cda(), c.array, c.pd), c.code);
        EXPECT_EQ(OV_RemoveArraySpareDrive(cda(), c.array, c.pd), 2u);
        EXPECT_EQ(configuration_writes(), 0u);
    });
    // A null area gives 0 from the check but 2 from the act, so a caller cannot compare the two
    // results with each other.
    EXPECT_EQ(OV_CanRemoveArraySpareDrive(nullptr, kArrayB, arr::kSpare), 0u);
    EXPECT_EQ(OV_RemoveArraySpareDrive(nullptr, kArrayB, arr::kSpare), 2u);
}

// Every refusal of the spare removal in the order it tests them; a row's
// state also holds the next row's where they go together, so that a row
// tested out of turn shows.
TEST_F(ArrayOpsTest, RemovalCheckEveryCodeInItsOrder) {
    // A row with area set to false is run with a null handle while its array and drive stay valid,
    // so that the answer can come only from the missing area.
    struct Case : Refusal {
        uint16_t pd;
        bool area = true;
    };
    const auto none = [] {};
    // Both logical drives of array A are turned into orphan backups, which makes the whole array
    // something other than a data array (code 4). In the gap row the answer is still 3, which
    // shows that the status is tested first.
    const auto a_backup = [&] {
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) orphan_backup(ld);
    };
    // The codes come in the order 0, 5, 6, 7, 3, 4, 2, 1. The SED row, for example, also holds a
    // reboot reason: 6 shows the right order, and 7 would mean that the reboot test had moved
    // forward. The reboot row uses array A, whose gap would otherwise answer 3.
    const Case cases[] = {
        {{"no area", none, kArrayB, 0}, arr::kSpare, false},
        {{"firmware activation running",
          [&] {
              activation_running();
              sed_status(kSEDWaitingOnPassword);
          },
          kArrayB, 5},
         arr::kSpare},
        {{"SED busy",
          [&] {
              sed_status(kSEDWaitingOnPassword, {.more = {reboot_reasons_page()}});
              reboot_reason();
          },
          kArrayB, 6},
         arr::kSpare},
        {{"reboot pending", [&] { reboot_pending(); }, kArrayA, 7}, arr::kSpare},
        {{"an array with a gap", a_backup, kArrayA, 3}, arr::kSpare},
        {{"not a data array", [&] { orphan_backup(arr::kSingleLD); }, kArrayB, 4}, arr::kUnassigned},
        {{"not a spare of the array", none, kArrayB, 2}, arr::kUnassigned},
        {{"the spare", none, kArrayB, 1}, arr::kSpare},
    };
    each_code(cases,
              [&](const Case& c) { return OV_CanRemoveArraySpareDrive(c.area ? cda() : nullptr, c.array, c.pd); });
}

// Every refusal of the heal with one drive in the order it tests them; a
// row's state also holds the next row's where they go together. A drive of
// another type on another boot connector is refused for the connector.
TEST_F(ArrayOpsTest, HealWithOneDriveEveryCodeInItsOrder) {
    struct Case : Refusal {
        uint16_t pd;
        bool area = true;
        bool identify_lost = false;  // the controller's identify data cannot be read again
    };
    const auto none = [] {};
    // 4,096-byte blocks are usable with the additional RAID information.
    const auto wide_blocks = [&] {
        // The raid1 flags are given as a whole, so kExtendedMaps has to be repeated beside the new
        // flag. Without it the controller would fall back to maps of 128 drives, too few for drive
        // 300.
        pages({.raid1 = kExtendedMaps | kAdditionalRAIDInfo});
        block_size(arr::kUnassigned, 4096);
    };
    // Arrays are numbered 0 to 63 and drives 0 to 383, so 64 and 384 are the first values out of
    // range, and both share code 12 with a missing area. Array 2 is in range but has no logical
    // drives, which is a different answer, 26. In the row for a drive that is too small, the block
    // size differs as well, so 9 rather than 10 proves that the size is compared first.
    const Case cases[] = {
        {{"no area", none, kArrayB, 12}, arr::kUnassigned, false},
        // Only the identify half of this row is reached: the array
        // configuration is built, empty at worst, whenever the area is ready.
        {{"identify data not loading", none, kArrayB, 12}, arr::kUnassigned, true, true},
        {{"array 64", none, 64, 12}, arr::kUnassigned},
        {{"drive 384", none, kArrayB, 12}, 384},
        {{"an array without logical drives", [&] { sed_status(kSEDWaitingOnPassword); }, 2, 26}, arr::kUnassigned},
        {{"SED busy", [&] { sed_status(kSEDWaitingOnPassword); }, kArrayB, 27}, 0},
        {{"a data drive of array A", [&] { block_size(0, 520); }, kArrayB, 7}, 0},
        {{"an unusable drive",
          [&] {
              block_size(arr::kUnassigned, 520);
              smaller(arr::kUnassigned);
          },
          kArrayB, 8},
         arr::kUnassigned},
        {{"smaller than the array's end",
          [&] {
              smaller(arr::kUnassigned);
              wide_blocks();
          },
          kArrayB, 9},
         arr::kUnassigned},
        {{"another block size",
          [&] {
              boot_connector(arr::kUnassigned, {.raid1 = kExtendedMaps | kAdditionalRAIDInfo});
              block_size(arr::kUnassigned, 4096);
              other_type(arr::kUnassigned);
          },
          kArrayB, 10},
         arr::kUnassigned},
        {{"another boot connector",
          [&] {
              boot_connector(arr::kUnassigned);
              other_type(arr::kUnassigned);
          },
          kArrayB, 20},
         arr::kUnassigned},
        {{"another drive type",
          [&] {
              other_type(arr::kUnassigned);
              sed_status(0, {.more = {drive_sed_page()}});
              sed_drive(arr::kUnassigned, kDriveOpal);
          },
          kArrayB, 11},
         arr::kUnassigned},
        {{"a managed SED of another type",
          [&] {
              sed_status(0, {.more = {drive_sed_page(), reboot_reasons_page()}});
              sed_drive(arr::kUnassigned, kDriveOpal);
              reboot_reason();
          },
          kArrayB, 28},
         arr::kUnassigned},
        {{"reboot pending", [&] { reboot_pending(); }, kArrayB, 32}, arr::kUnassigned},
        {{"the free drive", none, kArrayB, 1}, arr::kUnassigned},
    };
    each_code(cases, [&](const Case& c) {
        // The area has read the identify data by the time this runs, so the error alone would
        // change nothing. The re-initialization drops them and fails to read them again, which
        // leaves a ready area without identify data.
        if (c.identify_lost) {
            ctrl().set_bmic_error(fx::cmd::kIdentifyController, 0, 0, sim::Reply::illegal_request());
            OV_ReInitializeCDA(cda());
            // The area stays ready; only its identify data are missing.
            EXPECT_EQ(OV_GetControllerStatusInfo(cda()), 2u);
        }
        return OV_CanHealArrayWithPhysicalDrive(c.area ? cda() : nullptr, c.array, c.pd);
    });
}

TEST_F(ArrayOpsTest, RemovalWithoutTheExtendedSpareMapFailsAtTheFirstDrive) {
    // An offset of 0 says that the configuration buffer carries no extended spare map. The check
    // refuses such an array with 2, the code it also uses for a drive that is not a spare.
    config(arr::kSingleLD).put_u16(ldc::kOffsetToSpareMap, 0);
    start();
    // The array still lists its spare from the array configuration built before.
    EXPECT_EQ(OV_CanRemoveArraySpareDrive(cda(), kArrayB, arr::kSpare), 2u);
    // With the map in place the check passes; the buffer read for the act has none.
    restart();
    lay_out();
    start();
    ASSERT_EQ(OV_CanRemoveArraySpareDrive(cda(), kArrayB, arr::kSpare), 1u);
    config(arr::kSingleLD).put_u16(ldc::kOffsetToSpareMap, 0);
    EXPECT_EQ(OV_RemoveArraySpareDrive(cda(), kArrayB, arr::kSpare), 2u);
    EXPECT_TRUE(kvtest::logged(
        "Ctrl missing extended spare assignment map (off:0) for ld 3 supporting 384 drives\n"));
    EXPECT_EQ(configuration_writes(), 0u);
    EXPECT_FALSE(reinitialized());
}

TEST_F(ArrayOpsTest, BigMapsHoldOnlyTheFirst128Drives) {
    // With raid1 cleared the controller offers no extended maps, and the 16 bytes of the big map
    // end at drive 127. The check does not look at this limit and allows drive 300; the act finds
    // it when it goes to clear the bit, and stops before the write.
    restart();
    lay_out({.raid1 = 0});
    // Drive 300 as a spare of array B.
    cfg::lay_out_logical_drive(ctrl(), arr::kSingleLD, {2}, 0, 2 * arr::kBlocksPerDrive, {arr::kUnassigned});
    start();
    ASSERT_EQ(OV_CanRemoveArraySpareDrive(cda(), kArrayB, arr::kUnassigned), 1u);
    EXPECT_EQ(OV_RemoveArraySpareDrive(cda(), kArrayB, arr::kUnassigned), 2u);
    EXPECT_TRUE(kvtest::logged("Assertion 'pd_number < 8 * sizeof(ld_buffer->pbBigSpareAssignmentMap)' failed: "
                               "Invalid pd number for big spare assignment map"));
    EXPECT_EQ(configuration_writes(), 0u);

    // Below 128 the big map is used and the extended offsets are dropped.
    restart();
    lay_out({.raid1 = 0});
    // Drive 3 is bit 3 of the first byte, so the map starts as 0x08 and has to be 0 in the written
    // buffer.
    config(arr::kSingleLD).put_u8(kBigSpareMap, 1u << arr::kSpare);
    start();
    ASSERT_EQ(OV_RemoveArraySpareDrive(cda(), kArrayB, arr::kSpare), 1u);
    const Bytes& b = written(fx::cmd::kSetConfiguration, arr::kSingleLD).at(0);
    EXPECT_EQ(b[kBigSpareMap], 0);
    // Both offsets go out as 0 so that the buffer does not point to extended maps that this
    // controller does not support.
    EXPECT_EQ(sim::le16(b, ldc::kOffsetToDriveMap), 0);
    EXPECT_EQ(sim::le16(b, ldc::kOffsetToSpareMap), 0);
}

TEST_F(ArrayOpsTest, AFailedLaterDriveGivesThePartialResult) {
    // Array A: logical drive 1 (offset 0) is written first, logical drive 0 fails.
    for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) set_bits(config(ld), arr::kSpareMapAt, {arr::kSpare});
    // The gap has to be closed first, or the check would refuse array A with 3 before anything is
    // written.
    back_to_back();
    start();
    ASSERT_EQ(OV_CanRemoveArraySpareDrive(cda(), kArrayA, arr::kSpare), 1u);
    // The error is tied to the set-configuration command for logical drive 0, so the write for
    // logical drive 1 gets through. The result 3 stands between 1 for success and 2 for nothing
    // done. The area is still re-initialized, since the controller's configuration has changed in
    // part.
    ctrl().set_bmic_error(fx::cmd::kSetConfiguration, 0, arr::kSharedLD, sim::Reply::illegal_request());
    EXPECT_EQ(OV_RemoveArraySpareDrive(cda(), kArrayA, arr::kSpare), 3u);
    EXPECT_EQ(written(fx::cmd::kSetConfiguration, arr::kFirstLD).size(), 1u);
    EXPECT_TRUE(reinitialized());
}

TEST_F(ArrayOpsTest, ChangingTheSpareType) {
    // Bit 0 of this flag byte holds the spare type: set means auto-replace, which the library
    // reports as type 1, and clear means dedicated, type 2.
    config(arr::kSingleLD).put_u8(ldc::kMoreUnitFlags, 0x01);  // auto-replace spares
    start();
    EXPECT_EQ(OV_GetArraySpareType(cda(), kArrayB), 1u);
    EXPECT_EQ(OV_CanChangeArraySpareType(cda(), kArrayB, 1), 2u);
    EXPECT_EQ(OV_CanChangeArraySpareType(cda(), kArrayB, 3), 3u);
    EXPECT_EQ(OV_CanChangeArraySpareType(cda(), kArrayA, 2), 1u);  // no spares
    // This check allows a change with 0, whereas the checks for adding, removing and healing allow
    // with 1. The act still answers 1 for success, so the two lines expect different numbers for
    // the same permission.
    ASSERT_EQ(OV_CanChangeArraySpareType(cda(), kArrayB, 2), 0u);
    ASSERT_EQ(OV_ChangeArraySpareType(cda(), kArrayB, 2), 1u);
    ASSERT_EQ(written(fx::cmd::kSetConfiguration, arr::kSingleLD).size(), 1u);
    EXPECT_EQ(written(fx::cmd::kSetConfiguration, arr::kSingleLD)[0][ldc::kMoreUnitFlags] & 1, 0);
    // No re-initialization: the array configuration and the spare's record are read again.
    EXPECT_FALSE(reinitialized());
    // Emptying the journal here means that the configuration read counted below can only come from
    // the getter. The act leaves the array to be built anew on the next question, instead of
    // patching the record it already has.
    sim::model().clear_journal();
    EXPECT_EQ(OV_GetArraySpareType(cda(), kArrayB), 2u);
    EXPECT_GT(journal().count_bmic(fx::cmd::kSenseConfiguration, 0, arr::kSingleLD, true), 0u);
    // Array B is dedicated by now, so asking for the same type again is refused and the act
    // answers 2.
    EXPECT_EQ(OV_ChangeArraySpareType(cda(), kArrayB, 2), 2u);
    // Auto-replace spares need the SAM for an array of RAID 0 drives.
    EXPECT_EQ(OV_CanChangeArraySpareType(cda(), kArrayB, 1), 6u);
    EXPECT_EQ(OV_ChangeArraySpareType(cda(), kArrayB, 1), 2u);
}

// Every answer of the spare-type change in the order it tests them (0
// allows); a row's state also holds the next row's where they go together.
TEST_F(ArrayOpsTest, SpareTypeCheckEveryCodeInItsOrder) {
    struct Case : Refusal {
        uint32_t type;
        bool area = true;
    };
    const auto none = [] {};
    // Array B's spare is dedicated by default. Rows that ask for type 2 set the flag first, so
    // that the request is a real change; rows that ask for type 1 leave the default alone.
    const auto auto_replace_b = [&] { config(arr::kSingleLD).put_u8(ldc::kMoreUnitFlags, 0x01); };
    // Only kFirstLD gets the extra spare bit, which is enough for array A to count drive 3 among
    // its spares and so for the drive to be shared by both arrays.
    const auto spare_of_a_too = [&] { set_bits(config(arr::kFirstLD), arr::kSpareMapAt, {arr::kSpare}); };
    // Array B's spare smaller than its data drive: the array's status is not OK.
    const auto small_spare = [&] { smaller(arr::kSpare); };
    // Code 1 answers for a missing area and for an array without spares. Array A is asked for
    // types 2, 0 and 3 and gives 1 for all three, so the spares are looked at before the type.
    // Later rows stack two causes: without support and with a shared spare the answer is 4, not 5,
    // and without the SAM and with a small spare it is 6, not 8.
    const Case cases[] = {
        {{"no area", none, kArrayB, 1}, 2, false},
        {{"firmware activation running", [&] { activation_running(); }, kArrayA, 7}, 1},
        {{"no spares", none, kArrayA, 1}, 2},
        {{"no spares answers before the present type", none, kArrayA, 1}, 0},
        {{"no spares answers before an unknown type", none, kArrayA, 1}, 3},
        {{"the present type", auto_replace_b, kArrayB, 2}, 1},
        {{"an unknown type", auto_replace_b, kArrayB, 3}, 3},
        {{"dedicated on an array whose status is not OK",
          [&] {
              auto_replace_b();
              small_spare();
          },
          kArrayB, 8},
         2},
        {{"dedicated", auto_replace_b, kArrayB, 0}, 2},
        {{"auto-replace without its support",
          [&] {
              pages({.raid2 = 0});
              spare_of_a_too();
          },
          kArrayB, 4},
         1},
        {{"a spare of another array too", spare_of_a_too, kArrayB, 5}, 1},
        {{"auto-replace beside RAID 0 without the SAM", small_spare, kArrayB, 6}, 1},
        {{"auto-replace on an array whose status is not OK",
          [&] {
              sam_on();
              small_spare();
          },
          kArrayB, 8},
         1},
        {{"auto-replace allowed", [&] { sam_on(); }, kArrayB, 0}, 1},
    };
    each_code(cases,
              [&](const Case& c) { return OV_CanChangeArraySpareType(c.area ? cda() : nullptr, c.array, c.type); });
}

TEST_F(ArrayOpsTest, AutoReplaceRefusals) {
    // Drive 3 a spare of both arrays.
    set_bits(config(arr::kFirstLD), arr::kSpareMapAt, {arr::kSpare});
    start();
    // Sharing blocks auto-replace even though support for it is present. The second half removes
    // that support through raid2, with no shared spare, and gets 4.
    EXPECT_EQ(OV_CanChangeArraySpareType(cda(), kArrayB, 1), 5u);
    restart();
    lay_out({.raid2 = 0});
    start();
    EXPECT_EQ(OV_CanChangeArraySpareType(cda(), kArrayB, 1), 4u);
}

TEST_F(ArrayOpsTest, HealingWithOneDrive) {
    start();
    // Drive 300 is free and as large as the array's drives.
    EXPECT_EQ(OV_CanHealArrayWithPhysicalDrive(cda(), kArrayB, arr::kUnassigned), 1u);
    EXPECT_EQ(OV_CanHealArrayWithPhysicalDrive(cda(), kArrayB, 0), 7u);  // a data drive of array A
    EXPECT_EQ(OV_CanHealArrayWithPhysicalDrive(cda(), kArrayB, 384), 12u);
    EXPECT_EQ(OV_CanHealArrayWithPhysicalDrive(cda(), 64, arr::kUnassigned), 12u);
    // Smaller than the end of the last logical drive: array B ends at 800,000.
    restart();
    lay_out();
    // The replacement would have to hold blocks up to 800,000 and has only 700,000, hence code 9.
    // The free space of the array does not matter here, only the end of its last logical drive.
    cfg::pd_identify(ctrl(), arr::kUnassigned).put_u32(cfg::pd::kTotalBlocks, 700000);
    start();
    EXPECT_EQ(OV_CanHealArrayWithPhysicalDrive(cda(), kArrayB, arr::kUnassigned), 9u);
}

TEST_F(ArrayOpsTest, AdditionChecks) {
    struct Case : Refusal {
        uint32_t type;
        uint16_t pd;
    };
    // One RAID 0 logical drive is enough to make auto-replace depend on the SAM, so only kSharedLD
    // is changed. The gap is closed first because an array whose status is not OK is refused with
    // 14 before the RAID levels are looked at.
    const auto raid0_in_a = [&] {
        back_to_back();
        config(arr::kSharedLD).put_u16(ldc::kFaultToleranceMode, 0);
    };
    const auto gapless = [&] { back_to_back(); };
    // After each pair of closing braces come the type and the drive. Type 1 is auto-replace, 2 is
    // dedicated and 0 names none. On array A, which has no spares, 0 leaves nothing to go by and
    // gives 9, while on array B a type 1 request clashes with the dedicated spare it already has
    // and gives 13.
    const Case cases[] = {
        {{"a dedicated spare of an array in the same state", gapless, kArrayA, 1}, 2, arr::kSpare},
        {{"a free drive as an auto-replace spare", gapless, kArrayA, 1}, 1, arr::kUnassigned},
        {{"auto-replace beside a RAID 0 drive without the SAM", raid0_in_a, kArrayA, 12}, 1, arr::kUnassigned},
        {{"only RAID 0 drives without the SAM", [] {}, kArrayB, 11}, 2, arr::kUnassigned},
        {{"a type other than the array's", [] {}, kArrayB, 13}, 1, arr::kUnassigned},
        {{"no type on either side", gapless, kArrayA, 9}, 0, arr::kUnassigned},
        {{"an unknown type", gapless, kArrayA, 10}, 3, arr::kUnassigned},
        {{"a data drive", gapless, kArrayA, 15}, 2, 2},
        {{"a gap: status not OK", [] {}, kArrayA, 14}, 2, arr::kUnassigned},
        {{"no such array", [] {}, 2, 2}, 2, arr::kUnassigned},
        {{"firmware activation running", [&] { activation_running(); }, kArrayB, 22}, 2, arr::kUnassigned},
    };
    each_case(cases,
              [&](const Case& c) { EXPECT_EQ(OV_CanAddArraySpareDrive(cda(), c.array, c.type, c.pd), c.code); });
}

// Every refusal of the spare addition in the order it tests them; a row's
// state also holds the next row's where they go together. A drive of another
// type on another boot connector is refused for the connector.
TEST_F(ArrayOpsTest, AdditionCheckEveryCodeInItsOrder) {
    struct Case : Refusal {
        uint32_t type;
        uint16_t pd;
        bool area = true;
    };
    const auto none = [] {};
    const auto gapless = [&] { back_to_back(); };
    const auto a_backup = [&] {
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) orphan_backup(ld);
    };
    // Array B already has one spare, drive 3, so a limit of 1 is reached before another is added.
    // The same limit is in the row for a backup array, where 18 has to win over 8.
    const auto one_spare_at_most = [&] { fx().identify().put_u16(kMaxPerLU, 1); };
    const auto raid0_in_a = [&] {
        back_to_back();
        config(arr::kSharedLD).put_u16(ldc::kFaultToleranceMode, 0);
    };
    // On their own, 4,096-byte blocks make the drive unusable, which is code 21. A row that wants
    // the later block-size answer, 5, has to switch on kAdditionalRAIDInfo too.
    const auto wide_blocks = [&] { block_size(arr::kUnassigned, 4096); };
    // The Opal flag is joined with the further flags, so one helper gives a plain managed drive
    // with 0 and a foreign one with kDriveForeign.
    const auto opal_sed = [&](uint16_t pd, uint32_t more) { sed_drive(pd, kDriveOpal | more); };
    // A data drive gets a different code by the type asked for: 3 as an auto-replace spare and 15
    // as a dedicated one. The SED tests come before the array is looked up, so a waiting password
    // is reported first. In that row the key creation bit is set as well, and 26 instead of 27
    // shows which of the two states is judged first.
    const Case cases[] = {
        {{"no area", none, kArrayB, 2}, 2, arr::kUnassigned, false},
        {{"firmware activation running",
          [&] {
              activation_running();
              sed_status(kSEDWaitingOnPassword);
          },
          kArrayB, 22},
         2,
         arr::kUnassigned},
        {{"SED busy", [&] { sed_secured(arr::kSingleLD, kSEDWaitingOnPassword | kSEDWaitingOnKeyCreation); }, kArrayB,
          26},
         2,
         arr::kUnassigned},
        {{"SED keys pending on an SED-encrypted array", [&] { sed_secured(arr::kSingleLD, kSEDWaitingOnKeyCreation); },
          kArrayB, 27},
         2,
         arr::kUnassigned},
        {{"no such array", a_backup, 2, 2}, 2, arr::kUnassigned},
        {{"a gap: status not OK", a_backup, kArrayA, 14}, 2, arr::kUnassigned},
        {{"not a data array",
          [&] {
              orphan_backup(arr::kSingleLD);
              one_spare_at_most();
          },
          kArrayB, 18},
         2,
         arr::kUnassigned},
        {{"spares at the controller's limit", one_spare_at_most, kArrayB, 8}, 3, arr::kUnassigned},
        {{"an unknown type", gapless, kArrayA, 10}, 3, arr::kUnassigned},
        {{"no type on either side", gapless, kArrayA, 9}, 0, arr::kUnassigned},
        {{"auto-replace without its support",
          [&] {
              back_to_back();
              pages({.raid2 = 0});
          },
          kArrayA, 17},
         1,
         arr::kUnassigned},
        {{"auto-replace without its support answers before another type than the array's", [&] { pages({.raid2 = 0}); },
          kArrayB, 17},
         1,
         arr::kUnassigned},
        {{"a type other than the array's", none, kArrayB, 13}, 1, arr::kUnassigned},
        {{"a data drive as auto-replace", gapless, kArrayA, 3}, 1, 2},
        {{"a data drive as dedicated", gapless, kArrayA, 15}, 2, 2},
        {{"an unusable drive", [&] { block_size(arr::kUnassigned, 520); }, kArrayB, 21}, 2, arr::kUnassigned},
        {{"only RAID 0 drives without the SAM", none, kArrayB, 11}, 2, arr::kUnassigned},
        {{"auto-replace beside a RAID 0 drive without the SAM",
          [&] {
              raid0_in_a();
              predictive_failure(arr::kUnassigned);
          },
          kArrayA, 12},
         1,
         arr::kUnassigned},
        {{"a predictive failure with the SAM",
          [&] {
              back_to_back();
              // The additional RAID information is needed so that the wide blocks set below count
              // as usable. Without it the row would stop at 21 and never reach the predictive
              // failure.
              sam_on({.raid1 = kExtendedMaps | kAdditionalRAIDInfo});
              predictive_failure(arr::kUnassigned);
              wide_blocks();
          },
          kArrayA, 20},
         2,
         arr::kUnassigned},
        {{"another block size",
          [&] {
              back_to_back();
              boot_connector(arr::kUnassigned, {.raid1 = kExtendedMaps | kAdditionalRAIDInfo});
              wide_blocks();
              other_type(arr::kUnassigned);
          },
          kArrayA, 5},
         2,
         arr::kUnassigned},
        {{"another boot connector",
          [&] {
              back_to_back();
              boot_connector(arr::kUnassigned);
              other_type(arr::kUnassigned);
          },
          kArrayA, 19},
         2,
         arr::kUnassigned},
        {{"another drive type",
          [&] {
              back_to_back();
              other_type(arr::kUnassigned);
              smaller(arr::kUnassigned);
          },
          kArrayA, 4},
         2,
         arr::kUnassigned},
        {{"smaller than the array's smallest drive",
          [&] {
              back_to_back();
              smaller(arr::kUnassigned);
              sed_status(0, {.more = {drive_sed_page()}});
              opal_sed(arr::kUnassigned, 0);
          },
          kArrayA, 6},
         2,
         arr::kUnassigned},
        {{"a managed SED of another type",
          [&] {
              back_to_back();
              sed_status(0, {.more = {drive_sed_page()}});
              // Array A's own drives are no SEDs here, so the types differ and the answer is 23.
              // The foreign flag would give 24 if the key were compared before the type.
              opal_sed(arr::kUnassigned, kDriveForeign);
          },
          kArrayA, 23},
         2,
         arr::kUnassigned},
        {{"a managed SED locked by another key",
          [&] {
              back_to_back();
              sed_status(0, {.more = {drive_sed_page()}});
              // Drives 0 and 1 become managed SEDs like the new drive, which removes the type
              // difference and leaves only the foreign key, code 24.
              for (uint16_t pd : {0, 1}) opal_sed(pd, 0);
              opal_sed(arr::kUnassigned, kDriveForeign);
          },
          kArrayA, 24},
         2,
         arr::kUnassigned},
        {{"already a spare of the array",
          [&] {
              back_to_back();
              // Drive 3 becomes a spare of array A while array B, which also uses it, is
              // SED-secured. Two refusals are then possible, and 16 for the existing spare must
              // come before 25 for the different SED state.
              set_bits(config(arr::kFirstLD), arr::kSpareMapAt, {arr::kSpare});
              set_bits(config(arr::kSharedLD), arr::kSpareMapAt, {arr::kSpare});
              sed_secured(arr::kSingleLD);
          },
          kArrayA, 16},
         2,
         arr::kSpare},
        {{"a dedicated spare of an array of another SED state",
          [&] {
              back_to_back();
              // Securing only array B gives the two arrays that would share drive 3 different SED
              // states. The reboot reason beside it would answer 28, one step later.
              sed_secured(arr::kSingleLD, 0, {.more = {reboot_reasons_page()}});
              reboot_reason();
          },
          kArrayA, 25},
         2,
         arr::kSpare},
        {{"reboot pending",
          [&] {
              back_to_back();
              reboot_pending();
          },
          kArrayA, 28},
         2,
         arr::kUnassigned},
        {{"a dedicated spare of an array in the same state", gapless, kArrayA, 1}, 2, arr::kSpare},
    };
    each_code(cases,
              [&](const Case& c) { return OV_CanAddArraySpareDrive(c.area ? cda() : nullptr, c.array, c.type, c.pd); });
}

// An array built while one of its logical drives could not be read lacks that
// drive: an act on it would write the others and report every drive written.
TEST_F(ArrayOpsTest, ActsOnAnArrayBuiltWithoutOneOfItsDrivesRefuse) {
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        uint16_t unread;  // the logical drive whose first configuration read fails
        std::function<uint32_t()> act;
        uint32_t refusal;
    };
    const auto spare_on_a = [&] {
        back_to_back();
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) set_bits(config(ld), arr::kSpareMapAt, {arr::kUnassigned});
    };
    // Both logical drives record drive 1 as failed, and clearing its device flags takes the drive
    // itself away. The heal then has one drive to replace, and drive 300 would be accepted if the
    // array were complete.
    const auto degraded_a = [&] {
        back_to_back();
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) fail_drive(ld, 1);
        cfg::pd_identify(ctrl(), 1).put_u8(cfg::pd::kDeviceFlags, 0);
    };
    uint16_t drive = arr::kUnassigned;
    // The last column differs by act: the spare acts refuse with 2, the heal and the gap closing
    // with 0. In the gap row it is logical drive 1, lying at offset 0, that goes unread. A walk
    // that did not know of it would take its blocks for free space and could move logical drive 0
    // onto its data.
    const Case cases[] = {
        {"a spare added", [&] { back_to_back(); }, arr::kSharedLD,
         [&] { return OV_AddArraySpareDrive(cda(), kArrayA, 2, arr::kUnassigned); }, 2},
        {"a spare removed", spare_on_a, arr::kSharedLD,
         [&] { return OV_RemoveArraySpareDrive(cda(), kArrayA, arr::kUnassigned); }, 2},
        {"the spare type changed",
         [&] {
             spare_on_a();
             for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) config(ld).put_u8(ldc::kMoreUnitFlags, 0x01);
         },
         arr::kSharedLD, [&] { return OV_ChangeArraySpareType(cda(), kArrayA, 2); }, 2},
        {"an array healed", degraded_a, arr::kSharedLD, [&] { return OV_HealArray(cda(), kArrayA, &drive, 1); }, 0},
        {"its gaps closed", [] {}, arr::kFirstLD, [&] { return OV_CloseArrayGaps(cda(), kArrayA); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.lay_out();
        // The fault has to be in place before start(), because the failing read is the one made
        // while the arrays are built. It strikes once, so later reads of the same drive succeed
        // and the act cannot count on meeting the error again.
        sim::model().inject(sim::fail_nth(1, sim::bmic_command(fx::cmd::kSenseConfiguration, true, c.unread)));
        start();
        EXPECT_EQ(c.act(), c.refusal);
        EXPECT_EQ(configuration_writes(), 0u);
        EXPECT_FALSE(reinitialized());
    }
}

// A drive whose buffer cannot be had is found before anything is written.
TEST_F(ArrayOpsTest, ASpareActThatCannotReadALaterDriveWritesNothing) {
    back_to_back();
    start();
    ASSERT_EQ(OV_CanAddArraySpareDrive(cda(), kArrayA, 2, arr::kUnassigned), 1u);
    // The act's own read of the second drive in list order (logical drive 0) fails.
    sim::model().inject(sim::fail_nth(1, sim::bmic_command(fx::cmd::kSenseConfiguration, true, arr::kSharedLD)));
    // The expected result is a plain refusal and not a partial one. The buffers of logical drives
    // 1 and 0 are both fetched before the first is sent, so a read that fails for the second
    // leaves the first unwritten as well.
    EXPECT_EQ(OV_AddArraySpareDrive(cda(), kArrayA, 2, arr::kUnassigned), 2u);
    EXPECT_EQ(configuration_writes(), 0u);
    EXPECT_TRUE(kvtest::logged("Assertion 'ld_buffer != ((void *)0)' failed: Failed to get set config buffer to add spare"));
}

// ---- Gaps

TEST_F(ArrayOpsTest, ClosingTheGapMovesOnlyTheDrivesAfterIt) {
    start();
    // Status 0x40 reports a gap. The closing depends on this status, so a layout without it is
    // refused with 3.
    ASSERT_EQ(OV_GetArrayStatusInfo(cda(), kArrayA), 0x40u);
    ASSERT_EQ(OV_CanCloseArrayGaps(cda(), kArrayA), 1u);
    ASSERT_EQ(OV_CloseArrayGaps(cda(), kArrayA), 2u);
    // Logical drive 1 lies at 0 already; logical drive 0 moves from 500,000 to its end.
    EXPECT_EQ(configuration_writes(), 1u);
    // The move goes out as a change-configuration command, not the set-configuration command of
    // the spare acts.
    ASSERT_EQ(written(fx::cmd::kChangeConfiguration, arr::kSharedLD).size(), 1u);
    const Bytes& b = written(fx::cmd::kChangeConfiguration, arr::kSharedLD)[0];
    EXPECT_EQ(sim::le32(b, ldc::kDataOffset), arr::kBlocksPerDrive);
    // The new offset is written twice, in the 32-bit field and in a 64-bit field that is checked
    // here as two halves. The value fits in 32 bits, so the upper half has to be 0.
    EXPECT_EQ(sim::le32(b, ldc::kExtendedOffsetToData), arr::kBlocksPerDrive);
    EXPECT_EQ(sim::le32(b, ldc::kExtendedOffsetToData + 4), 0u);
    EXPECT_EQ(sim::le16(b, kPhysicalDrives), 2);
    EXPECT_EQ(sim::le16(b, ldc::kAssignedDrives), 2);
    // The drives do not change in a move. The buffer still has to name both, with the counts of 2
    // above agreeing with the two bits of the map.
    EXPECT_EQ(bits(b, arr::kDriveMapAt, 48), (std::vector<uint16_t>{0, 1}));
    EXPECT_TRUE(reinitialized());
    // Read back: the logical drives lie back to back, nothing is left to close.
    EXPECT_EQ(OV_GetArrayStatusInfo(cda(), kArrayA), 1u);
    EXPECT_EQ(OV_CanCloseArrayGaps(cda(), kArrayA), 3u);
    EXPECT_EQ(OV_CloseArrayGaps(cda(), kArrayA), 0u);
}

TEST_F(ArrayOpsTest, GapRefusals) {
    // Array 2 has a record without logical drives and array 64 has no record at all, and both
    // answer 2. Setting misc1 to kHeal alone takes away the move support while the heal support
    // stays.
    const Refusal cases[] = {
        {"back to back", [&] { back_to_back(); }, kArrayA, 3},
        {"firmware activation running", [&] { activation_running(); }, kArrayA, 13},
        {"no move support", [&] { pages({.misc1 = kHeal}); }, kArrayA, 10},
        {"no array", [] {}, 2, 2},
        {"no array record", [] {}, 64, 2},
    };
    each_case(cases, [&](const Refusal& c) {
        EXPECT_EQ(OV_CanCloseArrayGaps(cda(), c.array), c.code);
        EXPECT_EQ(OV_CloseArrayGaps(cda(), c.array), 0u);
        EXPECT_EQ(configuration_writes(), 0u);
    });
}

// Every refusal of the gap closing in the order it tests them; a row's state
// also holds the next row's where they go together.
TEST_F(ArrayOpsTest, GapCheckEveryCodeInItsOrder) {
    struct Case : Refusal {
        bool area = true;
    };
    const auto none = [] {};
    const auto a_backup = [&] {
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) orphan_backup(ld);
    };
    // Status 4 on one logical drive is enough for the array to count as changing.
    const auto rebuilding = [&] { ld_status(arr::kSharedLD, 4); };
    // The failure is recorded in both logical drives because they lie on the same physical drives.
    // This replaces the gap status with another one and leads to code 6.
    const auto drive_1_failed = [&] {
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) fail_drive(ld, 1);
    };
    // The activation row asks for array 2, which does not exist, so 13 shows that the activation
    // is tested before the lookup. The next row has a waiting SED password and still gives 2: here
    // the missing array comes before the SED state, the reverse of the spare addition. A row with
    // a null layout marks an answer that no layout can bring about.
    const Case cases[] = {
        {{"no area", none, kArrayA, 2}, false},
        {{"firmware activation running", [&] { activation_running(); }, 2, 13}},
        {{"no array", [&] { sed_status(kSEDWaitingOnPassword); }, 2, 2}},
        {{"SED busy", [&] { sed_status(kSEDWaitingOnPassword, {.misc1 = kHeal}); }, kArrayA, 14}},
        {{"no move support",
          [&] {
              pages({.misc1 = kHeal});
              lu_cache_array();
          },
          kArrayA, 10}},
        {{"no move support answers before there being no gap",
          [&] {
              pages({.misc1 = kHeal});
              back_to_back();
          },
          kArrayA, 10}},
        {{"LU cache on",
          [&] {
              lu_cache_array();
              a_backup();
          },
          kArrayA, 11}},
        {{"not a data array",
          [&] {
              a_backup();
              rebuilding();
          },
          kArrayA, 4}},
        {{"a change under way",
          [&] {
              rebuilding();
              controller_not_ok();
          },
          kArrayA, 5}},
        {{"back to back",
          [&] {
              back_to_back();
              controller_not_ok();
          },
          kArrayA, 3}},
        {{"another status",
          [&] {
              drive_1_failed();
              controller_not_ok();
          },
          kArrayA, 6}},
        {{"controller not OK",
          [&] {
              controller_not_ok();
              cache_disabled();
          },
          kArrayA, 7}},
        {{"cache unusable",
          [&] {
              cache_disabled();
              no_transformation_memory();
              parity_ld(arr::kSharedLD);
          },
          kArrayA, 8}},
        // Unreached: the status reports a gap where an offset lies more than
        // the alignment past the previous end, and the walk then finds it, as
        // it expects that end rounded up to the alignment.
        {{"a gap with no drive after it", nullptr, kArrayA, 3}},
        {{"too little transformation memory",
          [&] {
              no_transformation_memory();
              parity_ld(arr::kSharedLD);
          },
          kArrayA, 9}},
        {{"too large a full stripe", [&] { parity_ld(arr::kSharedLD); }, kArrayA, 9}},
        {{"a move without charged backup power",
          [&] {
              // This row lacks transformation memory too and still answers 12, so the backup power
              // is judged before the memory. The two rows for code 9 leave the backup power alone
              // for that reason.
              backup_power_needed();
              no_transformation_memory();
              parity_ld(arr::kSharedLD);
          },
          kArrayA, 12}},
        // Unreached: a drive is judged on its own present layout, which
        // neither moves up shrinking nor lacks its records once the array is found.
        {{"a drive that cannot move for another reason", nullptr, kArrayA, 6}},
        {{"a gap", none, kArrayA, 1}},
    };
    each_code(cases, [&](const Case& c) { return OV_CanCloseArrayGaps(c.area ? cda() : nullptr, c.array); });
}

TEST_F(ArrayOpsTest, OffsetsBeyond32BitsTravelInTheWideField) {
    // Logical drive 1 takes 2^32 blocks per drive; logical drive 0 lies further on.
    for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) config(ld).put_u8(ldc::kConfigModMajorVer, 20);
    // The physical drives get 0x400000000 blocks each, so that both logical drives fit. The 32-bit
    // size cannot hold that and is filled with 0xFFFFFFFF, with the real size in the 64-bit field.
    for (uint16_t pd : {0, 1})
        cfg::pd_identify(ctrl(), pd).put_u32(cfg::pd::kTotalBlocks, 0xFFFFFFFF).put_u64(cfg::pd::kBigTotalBlocks, 0x400000000ull);
    config(arr::kFirstLD)
        .put_u32(ldc::kBlocksPerDrive, 0xFFFFFFFF)
        .put_u64(ldc::kExtendedBlocksPerDrive, 0x100000000ull);
    // Logical drive 1 ends at 0x100000000 and logical drive 0 begins at 0x180000000, which leaves
    // a gap of 0x80000000 blocks to close.
    config(arr::kSharedLD).put_u32(ldc::kDataOffset, 0xFFFFFFFF).put_u64(ldc::kExtendedOffsetToData, 0x180000000ull);
    start();
    EXPECT_EQ(OV_GetArrayStatusInfo(cda(), kArrayA), 0x40u);
    ASSERT_EQ(OV_CanCloseArrayGaps(cda(), kArrayA), 1u);
    ASSERT_EQ(OV_CloseArrayGaps(cda(), kArrayA), 2u);
    const Bytes& b = written(fx::cmd::kChangeConfiguration, arr::kSharedLD).at(0);
    // The target offset is 0x100000000. The narrow field shows its highest value to say that the
    // number does not fit, and the wide field carries it as low half 0 and high half 1. Cutting
    // the offset to 32 bits would give 0, the place of logical drive 1.
    EXPECT_EQ(sim::le32(b, ldc::kDataOffset), 0xFFFFFFFFu);
    EXPECT_EQ(sim::le32(b, ldc::kExtendedOffsetToData), 0u);
    EXPECT_EQ(sim::le32(b, ldc::kExtendedOffsetToData + 4), 1u);
}

// A controller counting more drives than the array record holds: the moved
// drive's map gets the record's 48 bytes and nothing from beyond them.
TEST_F(ArrayOpsTest, GapClosingCopiesOnlyTheRecordsBitmap) {
    // A controller of 512 drives has maps of 64 bytes, while the array record keeps 48, enough for
    // 384 drives. The spare map is moved to byte 400 to leave room for the longer drive map, and
    // its old place is zeroed so that no bit left there can be read as a drive.
    constexpr uint16_t kSpareMap = 400;
    fx().identify().put_u16(id::kMaximumPhysicalDevicesSupported, 512);
    for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) {
        config(ld).put_u16(kMaxDevices, 512).put_u16(ldc::kOffsetToSpareMap, kSpareMap);
        for (size_t i = 0; i < 48; ++i) config(ld).put_u8(arr::kSpareMapAt + i, 0);
        set_bits(config(ld), kSpareMap, {arr::kSpare});
    }
    // Bytes 48-63 of the moved drive's map hold a stale pattern the copy must clear or keep, never fill.
    for (size_t i = 48; i < 64; ++i) config(arr::kSharedLD).put_u8(arr::kDriveMapAt + i, 0);
    start();
    ASSERT_EQ(OV_CanCloseArrayGaps(cda(), kArrayA), 1u);
    ASSERT_EQ(OV_CloseArrayGaps(cda(), kArrayA), 2u);
    const Bytes& b = written(fx::cmd::kChangeConfiguration, arr::kSharedLD).at(0);
    // Reading 64 bytes takes in the bits of drives 384 to 511. Anything copied from behind the
    // record's 48 bytes would show up here as extra drive numbers.
    EXPECT_EQ(bits(b, arr::kDriveMapAt, 64), (std::vector<uint16_t>{0, 1}));
    // The spare map at its new offset has to survive the move, with drive 3 still in it.
    EXPECT_EQ(bits(b, kSpareMap, 64), (std::vector<uint16_t>{arr::kSpare}));
}

TEST_F(ArrayOpsTest, AFailedMoveIsReportedAndTheAreaReadAgain) {
    start();
    // The error answers only the move of logical drive 0, so the act passes its own check and
    // fails when it writes.
    ctrl().set_bmic_error(fx::cmd::kChangeConfiguration, 0, arr::kSharedLD, sim::Reply::illegal_request());
    EXPECT_EQ(OV_CloseArrayGaps(cda(), kArrayA), 0u);
    EXPECT_TRUE(kvtest::logged("Assertion 'success' failed: Failed to reposition ld 0 of array 0"));
    EXPECT_FALSE(reinitialized());
}

// ---- Heal

class HealTest : public ArrayOpsTest {
protected:
    // Array B's only drive failed; its logical drive with it.
    void fail_array_b() {
        // The failed drive and the state of the logical drive are kept in different records, so
        // both are set. Array B has no redundancy, and the loss of drive 2 therefore means a
        // failed logical drive, status 1, and not a degraded one.
        fail_drive(arr::kSingleLD, 2);
        fx().logical_drive_status(arr::kSingleLD).put_u8(sim::config::lds::kUnitStatus, 1);
    }
};

TEST_F(HealTest, TheListMustReplaceExactlyTheFailedDrives) {
    fail_array_b();
    start();
    struct Case {
        const char* name;
        std::vector<uint16_t> drives;
        uint32_t code;
    };
    // One drive has failed, so a list of exactly one is expected: an empty list gives 13 and two
    // different drives give 14. The same drive twice is also one too many but answers 18, because
    // duplicates are looked for before the count is compared.
    const Case cases[] = {
        {"the free drive", {arr::kUnassigned}, 1},
        {"none", {}, 13},
        {"one too many", {arr::kUnassigned, arr::kSpare}, 14},
        {"twice the same", {arr::kUnassigned, arr::kUnassigned}, 18},
        {"a data drive of another array", {0}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is copied because the row is const and the library takes a pointer to
        // modifiable drive numbers.
        std::vector<uint16_t> list = c.drives;
        EXPECT_EQ(OV_CanHealArray(cda(), kArrayB, list.data(), static_cast<uint32_t>(list.size())), c.code);
    }
    uint16_t one = arr::kUnassigned;
    EXPECT_EQ(OV_CanHealArray(cda(), kArrayA, &one, 1), 2u);  // nothing failed
    EXPECT_EQ(OV_CanHealArray(cda(), 64, &one, 1), 15u);
    EXPECT_EQ(OV_CanHealArray(nullptr, kArrayB, &one, 1), 15u);
}

// Every refusal of the heal in the order it tests them, array B's only drive
// failed unless a row says otherwise; a row's state also holds the next
// row's where they go together.
TEST_F(HealTest, HealCheckEveryCodeInItsOrder) {
    struct Case : Refusal {
        std::vector<uint16_t> drives;
        bool area = true;
    };
    const auto failed = [&] { fail_array_b(); };
    // The restart wipes whatever was laid out before, so a row has to call this first and add its
    // failures afterwards. In the opposite order array B would be healthy again.
    const auto no_heal_support = [&] {
        restart();
        lay_out({.misc1 = kMove});
    };
    // Array B rebuilding onto its failed drive.
    const auto b_rebuilding = [&] {
        // The drive is failed as in fail_array_b(), but the logical drive gets status 4 instead of
        // 1, which stands for a change under way.
        fail_drive(arr::kSingleLD, 2);
        ld_status(arr::kSingleLD, 4);
    };
    // Array A's drive 1 failed, its logical drives degraded, both RAID 5 with 64 KiB strips.
    const auto a_degraded = [&] {
        // Both logical drives need parity because the codes for transformation memory, backup
        // power and a drive that cannot transform come from rebuilding their stripes.
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) {
            fail_drive(ld, 1);
            parity_ld(ld);
        }
    };
    const std::vector<uint16_t> free_drive{arr::kUnassigned};
    // The lists are chosen to overlap too. The same drive twice on the healthy array A gives 18,
    // so duplicates come before the question whether anything failed. An empty list there gives 2,
    // so that question comes before the count. With an unusable cache a duplicate list gives 17,
    // which puts the cache ahead of the list.
    const Case cases[] = {
        {{"no area", failed, kArrayB, 15}, free_drive, false},
        {{"firmware activation running",
          [&] {
              fail_array_b();
              activation_running();
          },
          64, 24},
         free_drive},
        {{"array 64",
          [&] {
              no_heal_support();
              fail_array_b();
          },
          64, 15},
         free_drive},
        {{"no heal support",
          [&] {
              no_heal_support();
              fail_array_b();
              lu_cache_array();
          },
          kArrayB, 4},
         free_drive},
        {{"LU cache on",
          [&] {
              lu_cache_array();
              b_rebuilding();
          },
          kArrayB, 19},
         free_drive},
        {{"a change under way",
          [&] {
              b_rebuilding();
              controller_not_ok();
          },
          kArrayB, 5},
         free_drive},
        {{"controller not OK",
          [&] {
              fail_array_b();
              controller_not_ok();
              backup_power_needed();
              cache_disabled();
          },
          kArrayB, 16},
         free_drive},
        {{"cache unusable without transformations that need no backup power",
          [&] {
              fail_array_b();
              backup_power_needed();
              cache_disabled();
          },
          kArrayB, 17},
         {arr::kUnassigned, arr::kUnassigned}},
        {{"twice the same", failed, kArrayA, 18}, {arr::kUnassigned, arr::kUnassigned}},
        {{"nothing failed", failed, kArrayA, 2}, {}},
        {{"none",
          [&] {
              fail_array_b();
              orphan_backup(arr::kSingleLD);
          },
          kArrayB, 13},
         {}},
        {{"one too many",
          [&] {
              fail_array_b();
              orphan_backup(arr::kSingleLD);
          },
          kArrayB, 14},
         {arr::kUnassigned, arr::kSpare}},
        {{"a backup array",
          [&] {
              fail_array_b();
              orphan_backup(arr::kSingleLD);
              foreign_sed(arr::kSpare);
          },
          kArrayB, 25},
         free_drive},
        {{"a foreign SED array",
          [&] {
              fail_array_b();
              split_primary_b();
              foreign_sed(arr::kSpare);
          },
          kArrayB, 30},
         {4}},
        {{"a split-mirror primary of another level",
          [&] {
              fail_array_b();
              split_primary_b();
          },
          kArrayB, 6},
         {4}},
        {{"too little transformation memory",
          [&] {
              a_degraded();
              no_transformation_memory();
          },
          kArrayA, 3},
         free_drive},
        {{"no charged backup power",
          [&] {
              // The transformation memory is missing here as well, and the answer is 22 instead of
              // 3, so the charge of the backup power is judged first, as in the gap closing.
              a_degraded();
              backup_power_needed();
              no_transformation_memory();
          },
          kArrayA, 22},
         free_drive},
        {{"a drive that cannot transform", a_degraded, kArrayA, 21}, {2}},
        {{"a listed drive the array cannot take",
          [&] {
              // Drive 0 belongs to array A and cannot be taken, which gives 7. Encryption is on as
              // well, but the rekeying of the failed drive is asked about only after the listed
              // drives have been accepted.
              fail_array_b();
              encryption_on();
          },
          kArrayB, 7},
         {0}},
        {{"a failed drive to rekey",
          [&] {
              fail_array_b();
              encryption_on();
          },
          kArrayB, 23},
         free_drive},
        {{"SED keys pending",
          [&] {
              // Both waiting bits are set, and 29 shows that the key creation is tested before the
              // master key. The next row keeps only the master key bit and gets 31.
              fail_array_b();
              sed_secured(arr::kSingleLD, kSEDWaitingOnKeyCreation | kSEDWaitingOnMasterKey);
          },
          kArrayB, 29},
         free_drive},
        {{"SED master key pending",
          [&] {
              fail_array_b();
              sed_secured(arr::kSingleLD, kSEDWaitingOnMasterKey);
          },
          kArrayB, 31},
         free_drive},
        {{"the free drive", failed, kArrayB, 1}, free_drive},
    };
    each_code(cases, [&](const Case& c) {
        std::vector<uint16_t> list = c.drives;
        return OV_CanHealArray(c.area ? cda() : nullptr, c.array, list.data(), static_cast<uint32_t>(list.size()));
    });
}

TEST_F(HealTest, AReplacementSmallerThanTheArraysEndIsRefused) {
    fail_array_b();
    cfg::pd_identify(ctrl(), arr::kUnassigned).put_u32(cfg::pd::kTotalBlocks, 700000);
    start();
    uint16_t drive = arr::kUnassigned;
    EXPECT_EQ(OV_CanHealArray(cda(), kArrayB, &drive, 1), 9u);
    restart();
    // Without heal support the answer is 4, given before any listed drive is measured.
    lay_out({.misc1 = kMove});
    fail_array_b();
    start();
    EXPECT_EQ(OV_CanHealArray(cda(), kArrayB, &drive, 1), 4u);
}

TEST_F(HealTest, HealAnArrayWithItsFailedDriveReplaced) {
    fail_array_b();
    cfg::pd_identify(ctrl(), 2).put_u8(cfg::pd::kDeviceFlags, 0);  // the failed drive is gone
    start();
    uint16_t drive = arr::kUnassigned;
    ASSERT_EQ(OV_CanHealArray(cda(), kArrayB, &drive, 1), 1u);
    char label[65] = {};
    // The label is read before the heal, because the logical drive is set afresh by it and the old
    // text is needed for comparison. The buffer has room for 64 characters and a terminator.
    ASSERT_NE(OV_GetLogicalDriveVolumeLabel(cda(), arr::kSingleLD, label, sizeof label), nullptr);
    // A complete heal gives 2. The act uses 0 when nothing was healed and 1 when only some of the
    // logical drives were.
    ASSERT_EQ(OV_HealArray(cda(), kArrayB, &drive, 1), 2u);
    // The failed logical drive is set afresh on the new drive, its label kept.
    const Bytes& b = written(fx::cmd::kSetConfiguration, arr::kSingleLD).at(0);
    EXPECT_EQ(bits(b, arr::kDriveMapAt, 48), std::vector<uint16_t>{arr::kUnassigned});
    EXPECT_EQ(sim::le16(b, ldc::kAssignedDrives), 1);
    // The 32-bit assignment field reaches drive 31 only. Drive 2 has left the array and drive 300
    // has no bit there, so the field must be 0 and the extended map alone names the new drive.
    EXPECT_EQ(sim::le32(b, kDriveAssignment), 0u);
    EXPECT_EQ(b[kDriveTypeMix], 0);
    const Bytes& l = written(fx::cmd::kLabelLogicalDrive, arr::kSingleLD).at(0);
    // The label buffer starts with four bytes of 0xFF, and the 64 characters of the label follow
    // from byte 4.
    EXPECT_EQ(Bytes(l.begin(), l.begin() + 4), Bytes(4, 0xFF));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.data() + 4), 64), std::string(label, 64));
    EXPECT_TRUE(reinitialized());
    // Read back: the array holds the new drive.
    EXPECT_EQ(OV_EnumerateArrayDataDrives(cda(), kArrayB, kEnd), arr::kUnassigned);
    // Refused: nothing written.
    sim::model().clear_journal();
    // The re-read array has no failed drive any more, so the same request is refused and the
    // journal stays without a configuration write.
    EXPECT_EQ(OV_HealArray(cda(), kArrayB, &drive, 1), 0u);
    EXPECT_EQ(configuration_writes(), 0u);
}

// The label of a failed drive is written back as it was read: a drive whose
// label cannot be read is not set afresh, and the heal says it failed.
TEST_F(HealTest, ADriveWhoseLabelCannotBeReadIsNotHealed) {
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        uint16_t array, unreadable;
        uint32_t result;
        std::vector<uint16_t> healed;
    };
    // Unlike an array that is only degraded, both logical drives are marked failed with status 1.
    // That takes the heal down the path that sets them afresh and therefore needs their labels.
    const auto both_of_a_failed = [&] {
        back_to_back();
        for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) {
            fail_drive(ld, 1);
            fx().logical_drive_status(ld).put_u8(sim::config::lds::kUnitStatus, 1);
        }
        cfg::pd_identify(ctrl(), 1).put_u8(cfg::pd::kDeviceFlags, 0);
    };
    const auto b_failed = [&] {
        fail_array_b();
        cfg::pd_identify(ctrl(), 2).put_u8(cfg::pd::kDeviceFlags, 0);
    };
    // The result depends on what was healed before the label failed: 0 for array B, where nothing
    // was, and 1 for array A, where logical drive 1 comes first in the list and is finished before
    // logical drive 0 fails.
    const Case cases[] = {
        {"the array's only drive", b_failed, kArrayB, arr::kSingleLD, 0, {}},
        {"the later of two", both_of_a_failed, kArrayA, arr::kSharedLD, 1, {arr::kFirstLD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.lay_out();
        // This error stays in force, unlike an injected one that strikes once. It does not disturb
        // the check, which allows the heal, so the failure appears only when the act asks for the
        // label.
        ctrl().set_bmic_error(fx::cmd::kIdentifyLogicalDrive, 0, c.unreadable, sim::Reply::illegal_request());
        start();
        uint16_t drive = arr::kUnassigned;
        ASSERT_EQ(OV_CanHealArray(cda(), c.array, &drive, 1), 1u);
        EXPECT_EQ(OV_HealArray(cda(), c.array, &drive, 1), c.result);
        EXPECT_TRUE(written(fx::cmd::kSetConfiguration, c.unreadable).empty());
        EXPECT_TRUE(written(fx::cmd::kLabelLogicalDrive, c.unreadable).empty());
        for (uint16_t ld : c.healed) {
            EXPECT_EQ(written(fx::cmd::kSetConfiguration, ld).size(), 1u) << ld;
            EXPECT_EQ(written(fx::cmd::kLabelLogicalDrive, ld).size(), 1u) << ld;
        }
        // A healed logical drive costs two writes, its configuration and its label. One healed
        // drive therefore gives 2, and none gives 0, which also shows that the unreadable drive
        // was left alone.
        EXPECT_EQ(configuration_writes(), 2 * c.healed.size());
        EXPECT_TRUE(kvtest::logged("Failed to read ld label " + std::to_string(c.unreadable) + " of array " +
                                   std::to_string(c.array)));
    }
}

TEST_F(ArrayOpsTest, AddingASpare) {
    // With its gap array A would be refused with 14, so the logical drives are laid back to back
    // before the start.
    back_to_back();
    start();
    ASSERT_EQ(OV_CanAddArraySpareDrive(cda(), kArrayA, 2, arr::kUnassigned), 1u);
    ASSERT_EQ(OV_AddArraySpareDrive(cda(), kArrayA, 2, arr::kUnassigned), 1u);
    for (uint16_t ld : {arr::kFirstLD, arr::kSharedLD}) {
        SCOPED_TRACE(ld);
        // Both logical drives must receive the spare, since the array's spare list is kept in the
        // configuration of each. The use of at(0) makes a missing write fail the test instead of
        // reading past an empty list.
        const Bytes& b = written(fx::cmd::kSetConfiguration, ld).at(0);
        EXPECT_EQ(bits(b, arr::kSpareMapAt, 48), std::vector<uint16_t>{arr::kUnassigned});
        // A dedicated spare, type 2, leaves bit 0 clear; with the bit set the array would treat
        // drive 300 as an auto-replace spare.
        EXPECT_EQ(b[ldc::kMoreUnitFlags] & 1, 0);
    }
    EXPECT_TRUE(reinitialized());
    EXPECT_EQ(OV_EnumerateArraySpareDrives(cda(), kArrayA, kEnd), arr::kUnassigned);
    // Drive 300 is a spare of the array after the re-read, so adding it a second time is refused
    // and the act answers 2.
    EXPECT_EQ(OV_AddArraySpareDrive(cda(), kArrayA, 2, arr::kUnassigned), 2u);
}

}  // namespace
