// The logical-drive geometry rules as tables of numbers: RAID levels and their
// drives, blocks per drive, rounding, strip ranges and LU cache limits.
#include <cstdint>
#include <vector>

#include "korvn_config_geometry.h"
#include "kv_test.h"

namespace {

using kvtest::logged;

// Checks the arithmetic behind logical drives with tables of inputs and expected numbers, mostly
// without a controller. The first tests cover drive counts and sizes, the next the strip sizes a
// parity stripe may use, and the later ones the LU cache limits, which are read from a small
// binary buffer built by ram_info() and algo(). Captured log text is part of the result: many
// tests first require that ordinary rows log no assertion and only then provoke one, so the order
// of those checks matters. A second fixture at the end repeats the strip rules with limits
// reported by a simulated controller.
class Geometry : public kvtest::LogTest {};

constexpr uint32_t KiB = 1024, MiB = 1024 * 1024;

TEST_F(Geometry, RAIDLevelsAcceptTheirDriveAndGroupCounts) {
    // RAID 50 needs at least two groups of three or more drives and RAID 60 at least two of four
    // or more, divided evenly: 6 drives in 2 groups pass for RAID 50, but 3 groups would leave 2
    // drives each. Levels without groups refuse a group count of 2. The three-way mirrors take
    // exactly 3 drives, or a multiple of 3 from 6 up.
    struct Row {
        uint8_t raid;
        uint16_t drives;
        uint8_t groups;
        bool valid;
    } rows[] = {
        {.raid = OV_RAID_0, .drives = 1, .groups = 0, .valid = true},
        {.raid = OV_RAID_0, .drives = 0, .groups = 0, .valid = false},
        {.raid = OV_RAID_0, .drives = 4, .groups = 2, .valid = false},
        {.raid = OV_RAID_1, .drives = 2, .groups = 0, .valid = true},
        {.raid = OV_RAID_1, .drives = 3, .groups = 0, .valid = false},
        {.raid = OV_RAID_1, .drives = 4, .groups = 0, .valid = false},
        {.raid = OV_RAID_10, .drives = 3, .groups = 0, .valid = false},
        {.raid = OV_RAID_10, .drives = 4, .groups = 0, .valid = true},
        {.raid = OV_RAID_10, .drives = 5, .groups = 0, .valid = false},
        {.raid = OV_RAID_10, .drives = 6, .groups = 0, .valid = true},
        {.raid = OV_RAID_5, .drives = 2, .groups = 0, .valid = false},
        {.raid = OV_RAID_5, .drives = 3, .groups = 0, .valid = true},
        {.raid = OV_RAID_5, .drives = 6, .groups = 2, .valid = false},
        {.raid = OV_RAID_50, .drives = 6, .groups = 2, .valid = true},
        {.raid = OV_RAID_50, .drives = 6, .groups = 3, .valid = false},
        {.raid = OV_RAID_50, .drives = 6, .groups = 0, .valid = false},
        {.raid = OV_RAID_50, .drives = 7, .groups = 2, .valid = false},
        {.raid = OV_RAID_50, .drives = 4, .groups = 1, .valid = false},
        {.raid = OV_RAID_6, .drives = 3, .groups = 0, .valid = false},
        {.raid = OV_RAID_6, .drives = 4, .groups = 0, .valid = true},
        {.raid = OV_RAID_6, .drives = 8, .groups = 2, .valid = false},
        {.raid = OV_RAID_60, .drives = 8, .groups = 2, .valid = true},
        {.raid = OV_RAID_60, .drives = 12, .groups = 4, .valid = false},
        {.raid = OV_RAID_60, .drives = 6, .groups = 2, .valid = false},
        {.raid = OV_RAID_1_NWAY, .drives = 3, .groups = 0, .valid = true},
        {.raid = OV_RAID_1_NWAY, .drives = 2, .groups = 0, .valid = false},
        {.raid = OV_RAID_1_NWAY, .drives = 6, .groups = 0, .valid = false},
        {.raid = OV_RAID_10_NWAY, .drives = 6, .groups = 0, .valid = true},
        {.raid = OV_RAID_10_NWAY, .drives = 8, .groups = 0, .valid = false},
        {.raid = OV_RAID_10_NWAY, .drives = 3, .groups = 0, .valid = false},
        {.raid = 0, .drives = 4, .groups = 0, .valid = false},
        {.raid = OV_RAID_UNRECOGNIZED, .drives = 4, .groups = 0, .valid = false},
    };
    // The null area is accepted because these rules depend on the numbers alone. The plus sign
    // makes a uint8_t print as a number instead of a character.
    for (const Row& r : rows)
        EXPECT_EQ(__OV_IsValidRAIDForArray(nullptr, r.drives, r.raid, r.groups), r.valid)
            << "raid " << +r.raid << " drives " << r.drives << " groups " << +r.groups;
    for (uint8_t raid = 0; raid < 12; ++raid) EXPECT_EQ(__OV_IsParityRAIDLevel(raid), raid >= 4 && raid <= 7) << +raid;
}

TEST_F(Geometry, DataDrivesAndFullStripeDrivesPerLevel) {
    struct Row {
        uint8_t raid;
        uint16_t drives;
        uint8_t groups;
        // The two counts differ for parity levels. The usable count leaves parity out, so 12
        // drives of RAID 50 in 3 groups give 12 - 3 = 9, and RAID 60 in 2 groups gives 12 - 4 = 8.
        // The full stripe count keeps the parity drives but covers one group: 12 / 3 = 4 and 12 /
        // 2 = 6. For mirrors and RAID 0 both are the same, and an unknown level returns the drive
        // count unchanged.
        uint16_t usable, full_stripe;
    } rows[] = {
        {.raid = OV_RAID_0, .drives = 5, .groups = 0, .usable = 5, .full_stripe = 5},
        {.raid = OV_RAID_1, .drives = 2, .groups = 0, .usable = 1, .full_stripe = 1},
        {.raid = OV_RAID_10, .drives = 6, .groups = 0, .usable = 3, .full_stripe = 3},
        {.raid = OV_RAID_5, .drives = 4, .groups = 0, .usable = 3, .full_stripe = 4},
        {.raid = OV_RAID_50, .drives = 12, .groups = 3, .usable = 9, .full_stripe = 4},
        {.raid = OV_RAID_6, .drives = 6, .groups = 0, .usable = 4, .full_stripe = 6},
        {.raid = OV_RAID_60, .drives = 12, .groups = 2, .usable = 8, .full_stripe = 6},
        {.raid = OV_RAID_1_NWAY, .drives = 3, .groups = 0, .usable = 1, .full_stripe = 1},
        {.raid = OV_RAID_10_NWAY, .drives = 9, .groups = 0, .usable = 3, .full_stripe = 3},
        {.raid = 200, .drives = 7, .groups = 1, .usable = 7, .full_stripe = 7},
        // A negative difference wraps to 16 bits.
        {.raid = OV_RAID_6, .drives = 1, .groups = 0, .usable = 0xFFFF, .full_stripe = 1},
        {.raid = OV_RAID_60, .drives = 2, .groups = 2, .usable = 0xFFFE, .full_stripe = 1},
        // No groups at all: one group of every drive, not a division by zero.
        {.raid = OV_RAID_50, .drives = 6, .groups = 0, .usable = 6, .full_stripe = 6},
        {.raid = OV_RAID_60, .drives = 8, .groups = 0, .usable = 8, .full_stripe = 8},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(__OV_GetUsableDriveCount(r.drives, r.raid, r.groups), r.usable) << +r.raid << " " << r.drives;
        EXPECT_EQ(__OV_GetFullStripeDataDriveCount(r.drives, r.raid, r.groups), r.full_stripe)
            << +r.raid << " " << r.drives;
    }
}

TEST_F(Geometry, BlocksPerDriveAndLargestDriveInAPerDriveSpace) {
    struct Row {
        uint64_t size;
        uint32_t strip, usable;
        // Whole stripes count one strip per drive, and a partial stripe adds at most one strip.
        // With 1000 blocks, a stripe is 3 x 128 = 384, so two whole stripes give 256; the
        // remaining 232 fill a first strip and add 128, for 384. With 800 blocks only 32 remain,
        // giving 288.
        uint64_t per_drive;
    } usage[] = {
        {.size = 1000, .strip = 128, .usable = 3, .per_drive = 384},
        {.size = 768, .strip = 128, .usable = 3, .per_drive = 256},  // whole stripes only
        {.size = 800, .strip = 128, .usable = 3, .per_drive = 288},  // partial stripe below a strip
        {.size = 1000, .strip = 0, .usable = 3, .per_drive = 0},
        {.size = 1000, .strip = 128, .usable = 0, .per_drive = 0},
        {.size = 1ull << 40, .strip = 1u << 31, .usable = 4, .per_drive = 1ull << 38},  // stripe beyond 32 bits
    };
    for (const Row& r : usage)
        EXPECT_EQ(__OV_GetLogicalDriveUsageBlocks(r.size, r.strip, r.usable), r.per_drive) << r.size;

    // The reverse question: the largest drive that stays within a given space on each member. 1000
    // blocks hold 7 whole strips and 104 more; 7 x 384 = 2688, and the 104 count once, since a
    // partial strip on the first drive already uses up the space. Feeding 2792 back into the usage
    // rule gives 1000 again.
    struct Max {
        uint32_t usable;
        uint64_t per_drive;
        uint32_t strip;
        uint64_t size;
    } largest[] = {
        {.usable = 3, .per_drive = 1000, .strip = 128, .size = 2792},
        {.usable = 3, .per_drive = 1024, .strip = 128, .size = 3072},
        {.usable = 1, .per_drive = 1000, .strip = 7, .size = 1000},
    };
    for (const Max& r : largest)
        EXPECT_EQ(__OV_GetLogicalDriveMaxUsableSize(r.usable, r.per_drive, r.strip), r.size) << r.per_drive;
    // The usage rows above include a strip size of zero, which returns 0 silently. The same input
    // to the maximum size below logs an assertion, so this check has to come first.
    EXPECT_FALSE(logged("Assertion"));
    EXPECT_EQ(__OV_GetLogicalDriveMaxUsableSize(3, 1000, 0), 0u);
    EXPECT_TRUE(logged("__OV_GetLogicalDriveMaxUsableSize:"));
    EXPECT_TRUE(logged("Assertion 'strip_size_blocks > 0' failed: 0 strip size\n"));
}

TEST_F(Geometry, SizesRoundDownToWholeCylindersBelowTheLargestGeometry) {
    // A cylinder is 255 heads times the sectors per track, 8,160 blocks for 32 sectors. 1,000,000
    // blocks hold 122 whole cylinders, or 995,520; less than one cylinder becomes 0. From the
    // bound upward a size is returned as it is, even when it is not a whole number of cylinders:
    // 534,773,600 is 8,000 above one.
    struct Row {
        uint64_t size;
        uint8_t sectors;
        uint64_t rounded;
    } rows[] = {
        {.size = 1000000, .sectors = 32, .rounded = 995520},
        {.size = 8160, .sectors = 32, .rounded = 8160},
        {.size = 8159, .sectors = 32, .rounded = 0},
        // The bound is 255 x 65535 x 32 = 534,765,600 blocks.
        {.size = 534765599, .sectors = 32, .rounded = 534757440},
        {.size = 534765600, .sectors = 32, .rounded = 534765600},
        {.size = 534773600, .sectors = 32, .rounded = 534773600},
        {.size = 1000000, .sectors = 63, .rounded = 996030},  // c = 16,065
        {.size = 32768, .sectors = 32, .rounded = 32640},
    };
    for (const Row& r : rows)
        EXPECT_EQ(__OV_GetLogicalDriveAdjustedSize(r.size, r.sectors), r.rounded) << r.size << " " << +r.sectors;
    EXPECT_FALSE(logged("Assertion"));
    // Zero sectors are reported but do not stop the calculation, so the result equals that of the
    // first row.
    EXPECT_EQ(__OV_GetLogicalDriveAdjustedSize(1000000, 0), 995520u);  // taken as 32
    EXPECT_TRUE(logged("Assertion 'sectors_per_track > 0' failed: Invalid sectors/track\n"));
}

TEST_F(Geometry, StripRangeFollowsTheControllerLimits) {
    // Limits are in bytes, while the ranges below are powers of two: 15 stands for 32 KiB, 18 for
    // 256 KiB and 20 for 1 MiB.
    const kv::StripLimits base{.safe_full_stripe = 1 * MiB,
                               .max_raid01 = 1 * MiB,
                               .max_raid5 = 256 * KiB,
                               .max_raid6 = 512 * KiB,
                               .min_non_parity = 16 * KiB,
                               .min_parity = 32 * KiB,
                               .max_nvme = 512 * KiB};
    // Each row edits its own copy of the base limits, so a change made for one row cannot reach
    // another.
    const auto with = [&](auto edit) {
        kv::StripLimits l = base;
        edit(l);
        return l;
    };
    struct Row {
        const char* what;
        kv::StripLimits limits;
        uint8_t raid, groups;
        uint32_t drive_type;
        uint16_t drives;
        uint32_t result;
        // Order is minimum, maximum, default. For parity levels the maximum is halved until drives
        // per group times strip fits the safe full stripe: 8 drives x 256 KiB is 2 MiB, above the
        // 1 MiB limit, so 128 KiB and exponent 17 remain. The default is 256 KiB, or 128 KiB for
        // NVMe, and never exceeds the maximum.
        kv::StripRange range;
    } rows[] = {
        {"RAID 5 on 4 drives keeps 256 KiB", base, OV_RAID_5, 0, 0, 4, 1, {15, 18, 18}},
        {"RAID 5 on 8 drives drops to 128 KiB", base, OV_RAID_5, 0, 0, 8, 1, {15, 17, 17}},
        {"RAID 6 reads its own maximum", base, OV_RAID_6, 0, 0, 4, 1, {15, 18, 18}},
        {"RAID 60 full stripe per group", base, OV_RAID_60, 2, 0, 8, 1, {15, 18, 18}},
        {"RAID 50 on 12 drives in 2 groups", base, OV_RAID_50, 2, 0, 12, 1, {15, 17, 17}},
        {"RAID 0 ignores the full stripe", base, OV_RAID_0, 0, 0, 16, 1, {14, 20, 18}},
        {"NVMe prefers 128 KiB", base, OV_RAID_0, 0, kv::kDriveTypeNVMe, 2, 1, {14, 19, 17}},
        {"NVMe maximum only when smaller",
         with([](auto& l) { l.max_nvme = 2 * MiB; }),
         OV_RAID_0,
         0,
         4 | 1,
         2,
         1,
         {14, 20, 17}},
        {"no maximum gives 1 MiB", with([](auto& l) { l.max_raid01 = 0; }), OV_RAID_10, 0, 0, 4, 1, {14, 20, 18}},
        {"no minimum gives 8 KiB", with([](auto& l) { l.min_non_parity = 0; }), OV_RAID_1, 0, 0, 2, 1, {13, 20, 18}},
        {"default follows a small maximum",
         with([](auto& l) { l.max_raid01 = 64 * KiB; }),
         OV_RAID_0,
         0,
         0,
         2,
         1,
         {14, 16, 16}},
        {"a 1-byte minimum is no range", with([](auto& l) { l.min_non_parity = 1; }), OV_RAID_0, 0, 0, 2, 5, {0, 0, 0}},
        {"no safe stripe fits", with([](auto& l) { l.safe_full_stripe = 1; }), OV_RAID_5, 0, 0, 4, 5, {0, 0, 0}},
        // 16 x 2^28 wraps to 0 in 32 bits; the range must still shrink to 1 MiB / 16.
        {"a wide full stripe does not wrap",
         with([](auto& l) { l.max_raid5 = 1u << 28; }),
         OV_RAID_5,
         0,
         0,
         16,
         1,
         {15, 16, 16}},
    };
    for (const Row& r : rows) {
        // The odd starting values show whether the outputs are written. Rows with result 5 must
        // come back as zeros, not merely be left alone.
        kv::StripRange got{0xEE, 0xEE, 0xEE};
        EXPECT_EQ(kv::strip_range(r.limits, r.raid, r.groups, r.drive_type, r.drives, got, KV_SITE), r.result)
            << r.what;
        EXPECT_EQ(got.min_exp, r.range.min_exp) << r.what;
        EXPECT_EQ(got.max_exp, r.range.max_exp) << r.what;
        EXPECT_EQ(got.default_exp, r.range.default_exp) << r.what;
    }
    // Limits that leave no range are an ordinary outcome and log no assertion, unlike the missing
    // safe stripe size that follows.
    EXPECT_FALSE(logged("Assertion"));

    kv::StripRange got{};
    // A safe full stripe of 0 means the limit is not known, and the call still succeeds. 8 drives
    // would drop to exponent 17 under the base limits, so the 18 shows that no shrinking took
    // place. A limit of 1, in the table above, is taken as real and leaves nothing that fits.
    EXPECT_EQ(kv::strip_range(with([](auto& l) { l.safe_full_stripe = 0; }), OV_RAID_5, 0, 0, 8, got, KV_SITE), 1u);
    EXPECT_EQ(got.max_exp, 18);  // the maximum stays
    EXPECT_TRUE(
        logged("Assertion 'max_controller_strip_size_bytes > 0' failed: Error: Failed to determine max safe "
               "full stripe size\n"));
}

TEST_F(Geometry, StripRangeOfARefusedAreaUsesTheDefaults) {
    // Starting from 1 makes it visible that all three outputs are written even though the area is
    // refused. The defaults are 8 KiB, 1 MiB and 256 KiB.
    uint8_t min = 1, max = 1, def = 1;
    EXPECT_EQ(__OV_GetEditableLogicalDriveMaxStripSize(nullptr, OV_RAID_0, 0, 0, 2, &min, &max, &def), 1u);
    EXPECT_EQ(min, 13);
    EXPECT_EQ(max, 20);
    EXPECT_EQ(def, 18);
    EXPECT_TRUE(__OV_IsFullStripeSizeSafe(nullptr, 4, OV_RAID_0, 0, 1 * MiB));
    // 4 x 64 KiB would fit a 1 MiB limit, but without an area there is no limit to compare with,
    // and a parity stripe is then refused. RAID 0 has no such limit and passes at any strip size.
    EXPECT_FALSE(__OV_IsFullStripeSizeSafe(nullptr, 4, OV_RAID_5, 0, 64 * KiB));
    EXPECT_EQ(__OV_GetLUCacheRAMLimitBlocks(nullptr, 1, 128), 0u);
}

TEST_F(Geometry, FullStripeSafety) {
    // The bound is inclusive: 4 x 256 KiB is exactly 1 MiB and passes, while a fifth drive exceeds
    // it. RAID 60 counts one group only, 8 / 2 = 4 drives, and so passes as well.
    struct Row {
        uint16_t drives;
        uint8_t raid, groups;
        uint32_t strip;
        bool safe;
    } rows[] = {
        {.drives = 4, .raid = OV_RAID_5, .groups = 0, .strip = 256 * KiB, .safe = true},
        {.drives = 5, .raid = OV_RAID_5, .groups = 0, .strip = 256 * KiB, .safe = false},
        {.drives = 8, .raid = OV_RAID_60, .groups = 2, .strip = 256 * KiB, .safe = true},
        {.drives = 64, .raid = OV_RAID_0, .groups = 0, .strip = 1u << 31, .safe = true},
        {.drives = 16, .raid = OV_RAID_6, .groups = 0, .strip = 1u << 28, .safe = false},  // 2^32 in 32 bits is 0
    };
    for (const Row& r : rows)
        EXPECT_EQ(kv::full_stripe_safe(1 * MiB, r.drives, r.raid, r.groups, r.strip), r.safe)
            << r.drives << " " << +r.raid << " " << r.strip;
}

TEST_F(Geometry, ParityGroupChoices) {
    // A group count is offered when it divides the drives evenly and leaves at least 3 drives per
    // group for RAID 50 or 4 for RAID 60. For 12 drives, 4 groups of 3 suit RAID 50 but not RAID
    // 60. A list longer than the capacity is cut to its first values.
    struct Row {
        uint16_t drives;
        uint8_t raid, capacity;
        std::vector<uint8_t> values;
    } rows[] = {
        {.drives = 12, .raid = OV_RAID_50, .capacity = 8, .values = {2, 3, 4}},
        {.drives = 12, .raid = OV_RAID_60, .capacity = 8, .values = {2, 3}},
        {.drives = 12, .raid = OV_RAID_50, .capacity = 2, .values = {2, 3}},
        {.drives = 12, .raid = OV_RAID_5, .capacity = 8, .values = {}},
        {.drives = 6, .raid = OV_RAID_50, .capacity = 8, .values = {2}},
        {.drives = 5, .raid = OV_RAID_50, .capacity = 8, .values = {}},
        {.drives = 7, .raid = OV_RAID_60, .capacity = 8, .values = {}},
        {.drives = 8, .raid = OV_RAID_60, .capacity = 8, .values = {2}},
        {.drives = 0, .raid = OV_RAID_60, .capacity = 8, .values = {}},
    };
    for (const Row& r : rows) {
        // Filled with a non-zero pattern so that entries beyond the count show whether they were
        // cleared.
        std::vector<uint8_t> buffer(r.capacity, 0xAA);
        const uint8_t count = kv::parity_group_values(r.drives, r.raid, r.capacity, buffer.data());
        std::vector<uint8_t> expected = r.values;
        expected.resize(r.capacity, 0);  // zeroed over the whole capacity
        EXPECT_EQ(count, r.values.size()) << r.drives << " " << +r.raid;
        EXPECT_EQ(buffer, expected) << r.drives << " " << +r.raid;
    }
    // Every group count of a large array stays below 255.
    std::vector<uint8_t> many(255, 0);
    // 4,620 drives could form up to 1,540 groups of three, far more than a uint8_t can hold.
    const uint8_t count = kv::parity_group_values(4 * 3 * 5 * 7 * 11, OV_RAID_50, 255, many.data());
    // Must stop the test on failure, since the next line indexes with count - 1.
    ASSERT_GT(count, 0);
    // Values come in rising order, so checking the last one covers the list.
    EXPECT_LT(many[count - 1], 255);
}

// LU cache RAM information laid out from its documented offsets.
std::vector<uint8_t> ram_info(uint32_t used, uint32_t available) {
    // 11 bytes of header and four entries of 7 bytes make 39.
    std::vector<uint8_t> b(39, 0);
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored lowest byte first, used memory at offset 3 and available memory
        // at offset 7.
        b[3 + i] = static_cast<uint8_t>(used >> (8 * i));
        b[7 + i] = static_cast<uint8_t>(available >> (8 * i));
    }
    return b;
}
// Fills the entry of algorithm k, which must be 0 to 3: entry 3 ends at byte 38, the last of the
// buffer. Bytes 0 and 4 of the entry are left untouched.
void algo(std::vector<uint8_t>& b, int k, uint8_t per_line, uint16_t header, uint8_t cache_bits, uint8_t data_bits) {
    uint8_t* e = b.data() + 11 + 7 * k;
    e[1] = per_line;
    e[2] = static_cast<uint8_t>(header);
    e[3] = static_cast<uint8_t>(header >> 8);
    e[5] = cache_bits;
    e[6] = data_bits;
}
// The length goes along with the pointer, which is how an algorithm number past the table can be
// recognised: entry 4 would start at byte 39, right at the end.
kv::Bytes of(const std::vector<uint8_t>& b) { return {b.data(), static_cast<uint32_t>(b.size())}; }

TEST_F(Geometry, PowersOfTwoOfAControllerExponentAreBounded) {
    // An exponent of 0 gives 0, not 1, so an empty field means no capacity. From 64 on a shift
    // would be undefined for a 64-bit value, so a fixed large number is returned instead.
    struct Row {
        uint8_t bits;
        uint64_t value;
    } rows[] = {
        {0, 0},
        {1, 2},
        {20, 1u << 20},
        {63, 1ull << 63},
        {64, 0x00FFFFFFFFFFFFFFull},
        {65, 0x00FFFFFFFFFFFFFFull},
        {200, 0x00FFFFFFFFFFFFFFull},
        {255, 0x00FFFFFFFFFFFFFFull},
    };
    for (const Row& r : rows) EXPECT_EQ(kv::lu_cache_power(r.bits), r.value) << +r.bits;
}

TEST_F(Geometry, LUCacheDataVolumeLimit) {
    // The memory counts are zero and the limits still are not: this limit comes from the line size
    // and the data exponent of the entry alone.
    std::vector<uint8_t> info = ram_info(0, 0);
    algo(info, 1, 16, 0, 0, 64);
    algo(info, 2, 16, 0, 0, 10);
    algo(info, 3, 16, 0, 0, 0);
    algo(info, 0, 16, 0, 0, 30);
    struct Row {
        uint8_t algorithm;
        uint32_t line_blocks;
        // The line size is multiplied by the power of two from the entry, then rounded to
        // cylinders like any other size. Algorithm 2 gives 128 x 2^10 = 131,072, which rounds to
        // 16 cylinders. For algorithm 1 a line of 128 still fits in 64 bits, while 512 x (2^56 -
        // 1) does not and is capped.
        uint64_t limit;
    } rows[] = {
        {.algorithm = 1, .line_blocks = 128, .limit = 128 * 0x00FFFFFFFFFFFFFFull},
        {.algorithm = 1, .line_blocks = 512, .limit = UINT64_MAX},  // beyond 64 bits: the largest size
        {.algorithm = 2, .line_blocks = 128, .limit = 130560},      // 131,072 rounded to 8,160s
        {.algorithm = 3, .line_blocks = 128, .limit = 0},
        {.algorithm = 0, .line_blocks = 128, .limit = 128ull << 30},  // above the rounding bound
        {.algorithm = 4, .line_blocks = 128, .limit = 0},             // no entry past the buffer
        {.algorithm = 255, .line_blocks = 128, .limit = 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(kv::lu_cache_ram_limit(of(info), r.algorithm, r.line_blocks), r.limit) << +r.algorithm;
}

TEST_F(Geometry, LUCacheLinesTheRemainingMemoryAllows) {
    // The calculation starts from used plus available, 100,000 bytes, and then takes off what the
    // listed caches need. The 1,000 bytes reported as used are therefore not subtracted on their
    // own.
    std::vector<uint8_t> info = ram_info(1000, 99000);
    algo(info, 1, 16, 1000, 30, 0);
    algo(info, 2, 32, 500, 11, 0);
    algo(info, 3, 0, 0, 30, 0);
    using Uses = std::vector<kv::LUCacheUse>;
    struct Row {
        const char* what;
        uint8_t algorithm;
        Uses uses;
        // Each listed cache costs its line count times the bytes per line, plus its header. One
        // cache of 1,000 lines takes 16,000 + 1,000, leaving 100,000 - 17,000 - 1,000 = 82,000
        // bytes for the new one; that is 5,125 lines or 656,000 blocks, rounded to 652,800. A
        // cache of algorithm 2 costs 32,000 + 500 instead. When the caches need more than there
        // is, the answer is 0 rather than a wrapped difference.
        uint64_t blocks;
    } rows[] = {
        // (100,000 - 1,000) / 16 = 6,187 lines of 128 blocks = 791,936, rounded.
        {"all memory free", 1, {}, 791520},
        // 16 x 1,000 lines + 1,000 header bytes in use.
        {"one cache in use", 1, {{.algorithm = 1, .drive_size_blocks = 128000, .line_size_blocks = 128}}, 652800},
        {"caches of another algorithm use their own entry",
         1,
         {{.algorithm = 2, .drive_size_blocks = 128000, .line_size_blocks = 128}},
         530400},
        {"memory used up", 1, {{.algorithm = 1, .drive_size_blocks = 1ull << 40, .line_size_blocks = 1}}, 0},
        {"the size cap", 2, {}, 261120},  // 128 x 2^11, rounded
        {"bytes per line unknown", 3, {}, 0},
        {"an invalid algorithm in use reads no entry",
         1,
         {{.algorithm = 200, .drive_size_blocks = 128000, .line_size_blocks = 128}},
         791520},
    };
    for (const Row& r : rows)
        EXPECT_EQ(kv::available_lu_cache_blocks(of(info), r.algorithm, 128, r.uses.data(), r.uses.size(), KV_SITE),
                  r.blocks)
            << r.what;
    // Logged by the row for algorithm 3, whose entry has 0 bytes per line and would otherwise be a
    // divisor of zero.
    EXPECT_TRUE(logged("Assertion 'lu_limits->bBytesPerCacheLine > 0' failed: Unknown bytes per cache line\n"));
    EXPECT_FALSE(logged("LD missing lu cache line size"));

    const Uses no_line = {{.algorithm = 1, .drive_size_blocks = 128000, .line_size_blocks = 0}};
    // A cache without a line size cannot be counted in lines. It is reported and skipped, so the
    // result is the same as with all memory free.
    EXPECT_EQ(kv::available_lu_cache_blocks(of(info), 1, 128, no_line.data(), 1, KV_SITE), 791520u);
    EXPECT_TRUE(
        logged("Assertion 'editable_ld->lu_cache_line_size_blocks > (OV_DWORD)0' failed: LD missing lu "
               "cache line size\n"));
    // Cleared so that the message checked below can only come from this call and not from an
    // earlier row.
    kvtest::captured().clear();
    EXPECT_EQ(kv::available_lu_cache_blocks(of(info), 4, 128, nullptr, 0, KV_SITE), 0u);
    EXPECT_TRUE(logged("Invalid cache algorithm 4\n"));
}

TEST_F(Geometry, LUCacheStripAndLineChoice) {
    // In these rows a supported bit times 256 gives the line size in bytes: 0x100 is 64 KiB, 0x200
    // is 128 KiB and 0x400 is 256 KiB.
    constexpr uint32_t all_lines = 0x700;
    struct Row {
        const char* what;
        uint32_t supported, min_strip, max_strip;
        uint16_t usable;
        uint8_t raid;
        // For parity levels the strip times the data drives must equal the line exactly. Four data
        // drives reach 64 KiB with 16 KiB strips, but three never produce a power of two, so no
        // line fits. When several lines would do, the smallest is taken. For RAID 1 the strip is
        // the line itself, whatever the number of drives.
        uint32_t strip, line;
    } rows[] = {
        {"RAID 5 on 4 drives fits no line", all_lines, 16 * KiB, 256 * KiB, 3, OV_RAID_5, 0, 0},
        {"RAID 5 on 5 drives takes 64 KiB lines", all_lines, 16 * KiB, 256 * KiB, 4, OV_RAID_5, 16 * KiB, 64 * KiB},
        {"only supported lines are tried", 0x400, 16 * KiB, 256 * KiB, 4, OV_RAID_5, 64 * KiB, 256 * KiB},
        {"a strip above the largest is not taken", 0x400, 16 * KiB, 32 * KiB, 4, OV_RAID_5, 0, 0},
        {"non-parity strips are the line", 0x200, 16 * KiB, 256 * KiB, 2, OV_RAID_1, 128 * KiB, 128 * KiB},
        {"no line supported", 0, 16 * KiB, 256 * KiB, 4, OV_RAID_5, 0, 0},
        // Doubling 2^31 would wrap to 0 in 32 bits and never pass the largest strip.
        {"the doubling ends", all_lines, 1u << 31, UINT32_MAX, 3, OV_RAID_6, 0, 0},
    };
    for (const Row& r : rows) {
        // A leftover value shows whether the line is set to 0 when nothing fits.
        uint32_t line = 0xEEEE;
        EXPECT_EQ(kv::select_lu_cache_line(r.supported, r.min_strip, r.max_strip, r.usable, r.raid, &line, KV_SITE),
                  r.strip)
            << r.what;
        EXPECT_EQ(line, r.line) << r.what;
    }
    EXPECT_FALSE(logged("Assertion"));
    // A minimum of 0 has to be refused up front, because the search doubles the strip and zero
    // would never grow.
    EXPECT_EQ(kv::lu_cache_strip_from_stripe(0, 256 * KiB, 4, 64 * KiB, OV_RAID_5, KV_SITE), 0u);
    EXPECT_TRUE(logged("Assertion 'min_lu_stripsize > 0' failed: Unable to get min lu cache strip size support\n"));
}

TEST_F(Geometry, RemovingAnLDFromAnArrayList) {
    // The last entry moves into the gap, so the order is not kept: removing 1 from {1, 2, 3}
    // leaves {3, 2}.
    struct Row {
        std::vector<uint16_t> list;
        uint16_t ld;
        std::vector<uint16_t> after;
        bool found;
    } rows[] = {
        {.list = {1, 2, 3}, .ld = 1, .after = {3, 2}, .found = true},
        {.list = {1, 2, 3}, .ld = 3, .after = {1, 2}, .found = true},
        {.list = {7}, .ld = 7, .after = {}, .found = true},
        {.list = {1, 2, 3}, .ld = 9, .after = {1, 2, 3}, .found = false},
        {.list = {}, .ld = 0, .after = {}, .found = false},
    };
    for (const Row& r : rows) {
        // Emptied for each row, since the assertion check below must reflect this removal only.
        kvtest::captured().clear();
        std::vector<uint16_t> list = r.list;
        uint16_t count = static_cast<uint16_t>(list.size());
        EXPECT_EQ(kv::remove_list_ld(list.data(), count, r.ld, KV_SITE), r.found);
        // The call lowers the count but cannot shrink the vector, so the stale last entry is cut
        // off here before comparing.
        list.resize(count);
        EXPECT_EQ(list, r.after);
        // The assertion must appear exactly when the drive was not found, which includes the empty
        // list.
        EXPECT_EQ(logged("Assertion 'ld_index != (size_t)-1 && editable_array->logical_drive_count > 0' failed: Could "
                         "not find the ld in the array.\n"),
                  !r.found);
    }
}

}  // namespace

namespace {

namespace id = sim::fixture::identify;

// The strip range over what the controller reports: a 1 MiB safe full stripe
// and a 256 KiB largest RAID 5 strip.
class GeometryController : public kvtest::CdaTest {};

TEST_F(GeometryController, StripRangeReadsTheControllerLimits) {
    // The strip size is given in blocks: 512 blocks of 512 bytes are 256 KiB. Both values are put
    // in place before init() starts the area.
    fx().identify().put_u32(id::kMaximumSafeFullStripeSizeMB, 1).put_u16(id::kMaximumRAID45StripeSize, 512);
    ASSERT_EQ(init(), 1u);
    struct Row {
        uint16_t drives;
        uint8_t max_exp, default_exp;
    } rows[] = {{.drives = 4, .max_exp = 18, .default_exp = 18}, {.drives = 8, .max_exp = 17, .default_exp = 17}};
    for (const Row& r : rows) {
        uint8_t min = 0, max = 0, def = 0;
        EXPECT_EQ(__OV_GetEditableLogicalDriveMaxStripSize(cda(), OV_RAID_5, 0, 0, r.drives, &min, &max, &def), 1u);
        // The fixture sets no minimum of its own, so the test asks only that one was written.
        EXPECT_NE(min, 0);
        EXPECT_EQ(max, r.max_exp) << r.drives;
        EXPECT_EQ(def, r.default_exp) << r.drives;
    }
    // The direct check agrees with the range above: 4 x 256 KiB just reaches the 1 MiB limit,
    // while 8 drives need 2 MiB, which is why their maximum fell to 128 KiB.
    EXPECT_TRUE(__OV_IsFullStripeSizeSafe(cda(), 4, OV_RAID_5, 0, 256 * KiB));
    EXPECT_FALSE(__OV_IsFullStripeSizeSafe(cda(), 8, OV_RAID_5, 0, 256 * KiB));
}

}  // namespace
