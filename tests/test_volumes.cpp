// Logical-drive and array properties as a host reads them: RAID codes, sizes,
// geometry, identifiers and labels, boot priority, partners, LU cache values,
// progress from cached and fresh buffers, RAID groups, and the array getters,
// over logical drives laid out by offset for each test.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kv_test.h"
#include "volume_fixture.h"

namespace {

namespace vol = sim::volumes;
namespace id = sim::fixture::identify;
using vol::Drive;
using vol::Layout;
using vol::LogicalDrive;
// The number that starts and ends an enumeration: passed as the previous entry it asks for the
// first one, and returned it says there is no next. The number getters below also return it for
// "no such array, partner or drive".
constexpr uint16_t kEnd = 0xFFFF;
// Command codes these tests look for in the simulator's journal of sent commands. The mirror-pair
// code also selects the command that is made to fail in one test. The fourth argument-free form of
// a count covers the code whatever logical drive it was sent for.
constexpr uint8_t kSurfaceStatus = 0x70, kStatus = 0x12, kConfig = 0x50, kMirrorPairs = 0x5D;

using kvtest::captured;
using Walk = std::vector<uint16_t>;

// Builds drives that differ in their number alone; the other fields keep the defaults of Drive.
// Tests that need sizes, types or flags fill in Drive themselves.
std::vector<Drive> drives(std::initializer_list<uint16_t> numbers) {
    std::vector<Drive> out;
    for (uint16_t n : numbers) out.push_back(Drive{.number = n});
    return out;
}

// Two kinds of getter decide how tests use this fixture. Cached getters answer from what the area
// read at its last initialization, so buffer changes must come before init() or be followed by
// OV_ReInitializeCDA. Live getters read the controller again and see a change at once. Each layout
// begins with restart(), so one case leaves nothing behind for the next.
class Volumes : public kvtest::CdaTest {
protected:
    // The layout on the default controller, and the area initialized over it.
    void start(const Layout& layout) {
        // The order matters: restart() gives the controller that lay_out fills, and init() then
        // reads what was laid out. A failed ASSERT leaves just this helper, so the calling test
        // still goes on to its own checks.
        restart();
        vol::lay_out(ctrl(), layout);
        ASSERT_EQ(init(), OV_CDA_READY);
    }
    // One logical drive over drives 0 to n-1.
    void start_one(LogicalDrive l, uint16_t n) {
        // The logical drive comes in by value, so appending drive numbers here doesn't touch the
        // caller's copy. The numbers are appended, not assigned: a caller that fills l.drives
        // itself would get those drives as well as 0 to n-1.
        Layout layout;
        for (uint16_t d = 0; d < n; ++d) layout.drives.push_back(Drive{.number = d});
        for (uint16_t d = 0; d < n; ++d) l.drives.push_back(d);
        layout.logical_drives.push_back(l);
        start(layout);
    }
    // Collects an enumeration by feeding each returned number back as the previous one. For a
    // result of {0, 2, 4} the calls are next(kEnd), next(0), next(2) and next(4), the last giving
    // kEnd.
    template <class Next>
    static Walk walk(Next next) {
        Walk out;
        // The limit of 400 entries ends the walk when an enumerator keeps returning numbers in a
        // circle, so the comparison fails instead of the test hanging.
        for (uint16_t n = next(kEnd); n != kEnd && out.size() < 400; n = next(n)) out.push_back(n);
        return out;
    }
    // These two return the simulated controller's own buffers by reference, not the area's copies.
    // Writing through them changes what the next read delivers, and leaves what the area has
    // already cached alone.
    sim::Buffer& status(uint16_t ld) { return vol::status_of(ctrl(), ld); }
    sim::Buffer& config(uint16_t ld) { return vol::config_of(ctrl(), ld); }
};

// ---- RAID codes and sizes

TEST_F(Volumes, RaidCodeFromFaultToleranceModeAndConsumedDrives) {
    // The expected value packs two things: the RAID code in the low byte and the number of parity
    // groups in the byte above it.
    struct Case {
        const char* name;
        uint16_t ft;
        uint8_t mode;
        uint16_t consumed;
        uint8_t groups;
        uint32_t info;
    };
    // The groups show up with mode 7 alone: FT 3 with 2 groups gives plain 5 in mode 0 but 2 << 8
    // | 5 = 0x205 in mode 7. An unknown combination gives code 255, and in mode 7 still carries
    // the groups: 2 << 8 | 0xFF = 0x2FF. With FT 2 and FT 6 the number of consumed drives
    // separates the plain mirror from the striped one.
    const Case kCases[] = {
        {"FT 0: RAID 0", 0, 0, 0, 0, 1},
        {"FT 2, one drive consumed: RAID 1", 2, 0, 1, 0, 2},
        {"FT 2, two consumed: RAID 1+0", 2, 0, 2, 0, 3},
        {"FT 3 distributed: RAID 5", 3, 2, 1, 0, 4},
        {"FT 3 in groups: RAID 50", 3, 0, 2, 2, 5},
        {"FT 3, mode 7 carries the groups", 3, 7, 2, 2, 0x205},
        {"FT 5 distributed: RAID 6", 5, 2, 2, 0, 6},
        {"FT 5, mode 7: RAID 60 in 3 groups", 5, 7, 6, 3, 0x307},
        {"FT 6, two consumed: three-way mirror", 6, 2, 2, 0, 8},
        {"FT 6, more consumed: striped three-way mirrors", 6, 2, 4, 0, 9},
        {"FT 6 with mode 7 is unknown but carries the groups", 6, 7, 4, 2, 0x2FF},
        {"FT 1 is unknown", 1, 0, 0, 0, 255},
        {"FT 4 is unknown", 4, 2, 0, 0, 255},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The logical drive is number 2, which leaves number 1 inside the supported range but
        // unconfigured. The two zero results below are therefore distinct from 255, the code of a
        // configured drive whose layout is unknown.
        start_one({.number = 2,
                   .fault_tolerance = c.ft,
                   .distribution_mode = c.mode,
                   .consumed = c.consumed,
                   .parity_groups = c.groups},
                  6);
        EXPECT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), 2), c.info);
        EXPECT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), 1), 0u);  // not configured
        EXPECT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), 64), 0u);
    }
}

TEST_F(Volumes, SizesAndTheDataPartOfAFullStripe) {
    // The stripe sizes are in blocks and count data strips only, for one parity group where the
    // layout has groups.
    struct Case {
        const char* name;
        uint16_t ft;
        uint8_t mode, groups;
        uint16_t drives, strip;
        uint64_t full_stripe;
    };
    // RAID 50 over 8 drives in 2 groups has 8 / 2 = 4 drives to a group, less one for parity: 3 x
    // 128 = 384. RAID 60 takes off two: (4 - 2) x 16 = 32. RAID 1+0 halves the drives, 2 x 64 =
    // 128, and three-way mirrors divide them by three, 2 x 100 = 200. With 5 groups over 8 drives
    // the division gives 1 drive to a group, fewer than the two parity strips, so the result is 0.
    const Case kCases[] = {
        {"RAID 50 over 8 drives in 2 groups", 3, 7, 2, 8, 128, 384},
        {"RAID 0 over 4", 0, 0, 0, 4, 128, 512},
        {"RAID 1+0 over 4", 2, 0, 0, 4, 64, 128},
        {"RAID 5 over 4", 3, 2, 0, 4, 128, 384},
        {"RAID 6 over 6", 5, 2, 0, 6, 32, 128},
        {"RAID 60 over 8 in 2 groups", 5, 7, 2, 8, 16, 32},
        {"striped three-way mirrors over 6", 6, 2, 0, 6, 100, 200},
        {"unknown code", 1, 0, 0, 4, 128, 0},
        {"RAID 50 without groups", 3, 7, 0, 8, 128, 0},
        // More parity than drives gives no data strips instead of wrapping.
        {"RAID 6 over a single drive", 5, 2, 0, 1, 128, 0},
        {"RAID 60 with more groups than drives", 5, 7, 5, 8, 128, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Four consumed drives keep the FT 2 row on RAID 1+0 and the FT 6 row on striped three-way
        // mirrors; with fewer they would turn into the plain mirrors. The rows with other FT
        // values don't depend on this number.
        start_one({.number = 0,
                   .fault_tolerance = c.ft,
                   .distribution_mode = c.mode,
                   .consumed = 4,
                   .parity_groups = c.groups,
                   .strip = c.strip},
                  c.drives);
        // Kind 4 is the full stripe in blocks and kind 5 the same in bytes. The layout leaves the
        // block size at its default of 512.
        EXPECT_EQ(OV_GetLogicalDriveSize(cda(), 0, 4), c.full_stripe);
        EXPECT_EQ(OV_GetLogicalDriveSize(cda(), 0, 5), c.full_stripe * 512);
    }

    // A block size other than 512 shows that the byte kinds multiply by the drive's own block
    // size. With no fault tolerance given, the three drives all carry data, so the full stripe is
    // 3 x 256 = 768 blocks.
    start_one({.number = 5, .strip = 256, .blocks_per_drive = 1000, .blocks_on_volume = 3000, .block_size = 4096}, 3);
    // Indexed by kind: volume, strip and full stripe, each first in blocks and then in bytes.
    // Kinds 6 and 7 both give the block size itself, with no multiplication.
    const uint64_t kExpected[] = {3000, 3000ull * 4096, 256, 256ull * 4096, 768, 768ull * 4096, 4096, 4096};
    for (uint32_t kind = 0; kind < 8; ++kind)
        EXPECT_EQ(OV_GetLogicalDriveSize(cda(), 5, kind), kExpected[kind]) << kind;
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), 4, 0), 0u);
    // The log is emptied so that the line found below must come from the call with number 64.
    // Number 4 above is in range but not configured, and number 64 is the first one outside the
    // supported range.
    captured().clear();
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), 64, 0), 0u);
    EXPECT_TRUE(kvtest::logged("Assertion 'ld_number < kMaxLogicalDrivesSupported' failed: ld number out of range\n"));
}

TEST_F(Volumes, GeometryIdentifierAndLabel) {
    // The identify data is changed after the first initialization, so the getters would still see
    // the old values without the OV_ReInitializeCDA that follows.
    start_one({.number = 1}, 2);
    vol::identify_of(ctrl(), 1)
        .put_u16(vol::ld_identify::kMaxCylinders, 1023)
        .put_u8(vol::ld_identify::kMaxHeads, 255)
        .put_u8(vol::ld_identify::kSectorsPerTrack, 63);
    // The bytes mix leading zeros with letters, so the text form shows that each byte takes two
    // digits and that the hex digits are upper case: 0 becomes "00" and 0xFE becomes "FE".
    const uint8_t page83[16] = {0x60, 0x0A, 0x0B, 0x0C, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFE, 0xFF};
    vol::identify_of(ctrl(), 1).put_bytes(vol::ld_identify::kPage83Identifier, page83, 16);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    // One word holds the geometry: sectors in bits 0-7, heads in bits 8-15 and cylinders from bit
    // 16. Here that is 0x3F | 0xFF00 | 0x03FF0000 = 0x03FFFF3F.
    EXPECT_EQ(OV_GetLogicalDriveGeometry(cda(), 1), 63u | 255u << 8 | 1023u << 16);
    EXPECT_EQ(OV_GetLogicalDriveGeometry(cda(), 64), 0u);

    char id[40];
    // Filling with 'x' makes untouched bytes visible. The 16 identifier bytes need 32 digits and a
    // terminator, so 33 is the smallest size that works, and index 33 must keep its 'x'.
    std::memset(id, 'x', sizeof id);
    EXPECT_EQ(OV_GetLogicalDriveUniqueVolumeID(cda(), 1, id, 33), id);
    EXPECT_STREQ(id, "600A0B0C00010203040506070809FEFF");
    EXPECT_EQ(id[33], 'x');  // nothing past the size given
    std::memset(id, 'x', sizeof id);
    OV_GetLogicalDriveUniqueVolumeID(cda(), 0, id, sizeof id);  // not configured: cleared
    // The whole buffer is compared by length, because a C-string comparison would stop at the
    // first zero and miss leftovers behind it.
    EXPECT_EQ(std::string(id, sizeof id), std::string(sizeof id, '\0'));

    // Too small: cleared and logged; null: logged and null; size 0: untouched.
    captured().clear();
    // A size of 32 holds the digits but not the terminator: the condition 32 > 2 * 16 is false.
    // Nothing is cut short; the 32 bytes given are zeroed and index 32 stays as it was.
    std::memset(id, 'x', sizeof id);
    OV_GetLogicalDriveUniqueVolumeID(cda(), 1, id, 32);
    EXPECT_EQ(std::string(id, 32), std::string(32, '\0'));
    EXPECT_EQ(id[32], 'x');
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size > 2*sizeof(((PIDENTIFY_LOGICAL_DRIVE)0)->bPage83Identifier)' "
                       "failed: Destination for ld unique volume ID not large enough\n"));
    EXPECT_EQ(OV_GetLogicalDriveUniqueVolumeID(cda(), 1, nullptr, 40), nullptr);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'volume_id_buffer != NULL' failed: Destination for ld unique volume ID NULL\n"));
    std::memset(id, 'x', sizeof id);
    EXPECT_EQ(OV_GetLogicalDriveUniqueVolumeID(cda(), 1, id, 0), id);
    EXPECT_EQ(id[0], 'x');
}

TEST_F(Volumes, VolumeLabelIsCleanedFromTheEnd) {
    // The raw text is shorter than the field in most rows, so the rows describe both the text and
    // the zeros that follow it.
    struct Case {
        const char* name;
        std::string raw;  // the rest of the 64 bytes is zero
        std::string label;
    };
    // The text ends at its last printable byte, and a space counts as printable, so "  X  " keeps
    // its tail while "A\x01\x02" becomes "A". Unprintable bytes before that point turn into one
    // space each: 7F B 80 FF C gives " B  C". That literal is split because B and C are hex digits
    // and would otherwise be read as part of the \x escapes.
    const Case kCases[] = {
        {"letters and zeros", "DATA", "DATA"},
        {"an inner tab becomes a space", "AB\tCD", "AB CD"},
        {"trailing spaces stay", "  X  ", "  X  "},
        {"trailing control bytes end the text", "A\x01\x02", "A"},
        {"inner control bytes and high bytes",
         "\x7F"
         "B\x80\xFF"
         "C",
         " B  C"},
        {"all 64 printable", std::string(64, 'L'), std::string(64, 'L')},
        {"nothing printable", "\x01\x02\x03", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        start_one({.number = 3}, 1);
        // The field is zeroed before the text goes in, so the bytes after a short text are zeros
        // whatever the layout put there.
        vol::identify_of(ctrl(), 3).put_bytes(vol::ld_identify::kVolumeLabel, sim::Bytes(64, 0));
        vol::identify_of(ctrl(), 3).put_bytes(vol::ld_identify::kVolumeLabel, c.raw.data(), c.raw.size());
        ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
        char label[80];
        std::memset(label, 'x', sizeof label);
        // 65 is the 64 bytes of the field and a terminator. The row with 64 letters fills it
        // completely, and label[65] shows that the write ends there.
        EXPECT_EQ(OV_GetLogicalDriveVolumeLabel(cda(), 3, label, 65), label);
        EXPECT_EQ(std::string(label), c.label);
        EXPECT_EQ(label[65], 'x');
    }
    char label[80];
    std::memset(label, 'x', sizeof label);
    // Logical drive 3 of the last row is still in place. A size of 64 leaves no room for the
    // terminator even though that row's label is empty: the size is held against the field, not
    // against the text.
    captured().clear();
    OV_GetLogicalDriveVolumeLabel(cda(), 3, label, 64);
    EXPECT_EQ(std::string(label, 64), std::string(64, '\0'));
    EXPECT_TRUE(kvtest::logged(
        "Assertion 'buffer_size > sizeof(((LogicalDriveRecord*)0)->identify_logical_drive_buffer.sVolumeLabel)' "
        "failed: Destination for ld volume label not large enough\n"));
    EXPECT_EQ(OV_GetLogicalDriveVolumeLabel(cda(), 3, nullptr, 80), nullptr);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'volume_label_buffer != NULL' failed: Destination for ld volume label NULL\n"));
}

TEST_F(Volumes, BootPriorityComparesWithTheControllersBootVolumes) {
    // The two identifiers differ in their first byte alone, so a comparison that skipped it would
    // take either logical drive for both boot volumes.
    const uint8_t first[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t second[16] = {0xA0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The results are bit masks: bit 0 says the logical drive is the primary boot volume, bit 1
    // the secondary.
    struct Case {
        const char* name;
        bool supported;
        const uint8_t *primary, *secondary;
        uint32_t ld0, ld1;
    };
    // With both roles on the second identifier, logical drive 1 gets 1 | 2 = 3 and drive 0 gets 0.
    // The last row keeps the identifiers of the first, so its zeros come from the support flag and
    // not from a mismatch.
    const Case kCases[] = {
        {"primary and secondary", true, first, second, 1, 2},
        {"both on one logical drive", true, second, second, 0, 3},
        {"boot volumes not supported", false, first, second, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        vol::lay_out(ctrl(), {.drives = drives({0, 1}),
                              .logical_drives = {{.number = 0, .drives = {0}}, {.number = 1, .drives = {1}}}});
        // Identifiers, flag and boot parameters are written between the layout and init(), because
        // the getters below answer from what initialization read.
        vol::identify_of(ctrl(), 0).put_bytes(vol::ld_identify::kPage83Identifier, first, 16);
        vol::identify_of(ctrl(), 1).put_bytes(vol::ld_identify::kPage83Identifier, second, 16);
        fx().identify().put_u32(id::kYetMoreControllerFlags, c.supported ? vol::kBootVolumeSupported : 0);
        fx().controller_parameters()
            .put_bytes(vol::kPrimaryBootLun, c.primary, 16)
            .put_bytes(vol::kSecondaryBootLun, c.secondary, 16);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_GetLogicalDriveBootPriority(cda(), 0), c.ld0);
        EXPECT_EQ(OV_GetLogicalDriveBootPriority(cda(), 1), c.ld1);
        EXPECT_EQ(OV_GetLogicalDriveBootPriority(cda(), 2), 0u);
        char text[33];
        OV_GetControllerBootVolumeID(cda(), 1, text, sizeof text);
        std::string hex;
        // Without support the condition is false at once and the expected text stays empty.
        // Otherwise it is the 32 upper-case digits of the primary identifier, "0102" and so on for
        // the first one.
        for (int i = 0; i < 16 && c.supported; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", c.primary[i]);
            hex += two;
        }
        EXPECT_EQ(std::string(text), hex);
        // The getter is asked for volume 1 above, which is the primary; a selector of 3 names no
        // boot volume and gives an empty text even where boot volumes are supported.
        OV_GetControllerBootVolumeID(cda(), 3, text, sizeof text);
        EXPECT_EQ(std::string(text), "");
    }
}

// ---- Kinds, partners and enumerations

TEST_F(Volumes, KindAcceleratorAndBootableWalk) {
    // In the basic value the low four bits give the kind, 1 for a data logical drive, and the bits
    // from 4 up give the caching: 0x10 none, 0x20 controller cache, 0x30 IO bypass. The
    // acceleration value tells only bypass, 1, from the rest, 2.
    struct Case {
        const char* name;
        uint8_t cache_disable, more_unit_flags;
        uint32_t basic, acceleration;
    };
    // CACHE_CONFIG_STATUS byte 8 disables the controller cache for every drive.
    const Case kCases[] = {
        {"controller cache", 0, 0, 0x21, 2},
        {"IO bypass", 1, 0x08, 0x31, 1},
        {"no caching", 1, 0, 0x11, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        vol::lay_out(ctrl(), {.drives = drives({0}), .logical_drives = {{.number = 0, .drives = {0}}}});
        // The bypass flag belongs to the logical drive and the cache switch to the controller. The
        // two rows with the cache disabled differ in this flag alone, which is what moves the
        // result from 0x11 to 0x31.
        config(0).put_u8(vol::config::kMoreUnitFlags, c.more_unit_flags);
        fx().cache_config_status().put_u8(8, c.cache_disable);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_GetLogicalDriveBasicInfo(cda(), 0), c.basic);
        EXPECT_EQ(OV_GetArrayAccelerationMode(cda(), 0), c.acceleration);
        EXPECT_EQ(OV_GetArrayType(cda(), 0), 1u);
    }

    // Bootable: data logical drives whose status is not one of 1, 2, 6, 7, 11,
    // 13, 14 and 15 (16 and above pass); an LU cache drive never boots.
    restart();
    Layout layout{.drives = drives({0, 1, 2, 3, 4, 5})};
    // One status for each logical drive, in order. Drives 1 and 3 drop out through statuses 1 and
    // 13, drives 0, 2 and 4 pass with 0, 3 and 16, and drive 5 has a good status but is turned
    // into an LU cache below. The walk is therefore {0, 2, 4}. Inside this test the name hides the
    // command code declared at the top.
    const uint8_t kStatus[] = {0, 1, 3, 13, 16, 0};
    // Each logical drive gets a physical drive of its own and so an array of its own, which lets
    // the array type of the LU cache be read separately.
    for (uint16_t ld = 0; ld < 6; ++ld)
        layout.logical_drives.push_back({.number = ld, .drives = {ld}, .unit_status = kStatus[ld]});
    vol::lay_out(ctrl(), layout);
    config(5).put_u8(vol::config::kLogicalDriveProperty, 0x04);  // LU cache
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateControllerBootableLogicalDrives(cda(), p); }), (Walk{0, 2, 4}));
    // The mask drops the caching bits and leaves the kind: 2 for an LU cache, against 1 for the
    // data drives above.
    EXPECT_EQ(OV_GetLogicalDriveBasicInfo(cda(), 5) & 0xF, 2u);
    EXPECT_EQ(OV_GetArrayType(cda(), OV_GetLogicalDriveArray(cda(), 5)), 2u);
    EXPECT_EQ(OV_GetLogicalDriveBasicInfo(cda(), 6), 0u);
    // After 4 there is still the configured drive 5, which must be passed over before the end is
    // reported.
    EXPECT_EQ(OV_EnumerateControllerBootableLogicalDrives(cda(), 4), kEnd);
}

TEST_F(Volumes, ArraysOfLogicalDrivesByIndex) {
    // Logical drives 4 and 7 lie on the same physical drives and share an array. They are listed
    // with the higher offset first, and number 2 is listed last, so the order of this list can't
    // produce the expected results by accident.
    start({.drives = drives({0, 1, 2}),
           .logical_drives = {{.number = 4, .drives = {0, 1}, .offset = 5000},
                              {.number = 7, .drives = {0, 1}, .offset = 0},
                              {.number = 2, .drives = {2}}}});
    // Arrays in the order the logical drives founded them; drives by offset.
    EXPECT_EQ(OV_GetLogicalDriveArray(cda(), 2), 0u);
    EXPECT_EQ(OV_GetLogicalDriveArray(cda(), 4), 1u);
    EXPECT_EQ(OV_GetLogicalDriveArray(cda(), 7), 1u);
    EXPECT_EQ(OV_GetLogicalDriveArray(cda(), 3), kEnd);
    EXPECT_EQ(OV_GetLogicalDriveArray(cda(), 64), kEnd);
    EXPECT_EQ(OV_GetArrayLogicalDriveCount(cda(), 1), 2u);
    // Inside the array the offset decides: 7 starts at block 0 and has index 0, 4 starts at 5000
    // and has index 1. Index 2 is the first one past the end.
    EXPECT_EQ(OV_GetArrayLogicalDriveNumberFromIndex(cda(), 1, 0), 7u);
    EXPECT_EQ(OV_GetArrayLogicalDriveNumberFromIndex(cda(), 1, 1), 4u);
    EXPECT_EQ(OV_GetArrayLogicalDriveNumberFromIndex(cda(), 1, 2), kEnd);
    // Array 2 is the first number after the two that exist, and the others lie further out. They
    // must get the same empty answers: zero for counts, types and sizes, kEnd for numbers.
    for (uint16_t array : {2, 63, 64, 0xFFFF}) {
        SCOPED_TRACE(array);
        EXPECT_EQ(OV_GetArrayLogicalDriveCount(cda(), array), 0u);
        EXPECT_EQ(OV_GetArrayLogicalDriveNumberFromIndex(cda(), array, 0), kEnd);
        EXPECT_EQ(OV_GetArrayType(cda(), array), 0u);
        EXPECT_EQ(OV_GetArrayAccelerationMode(cda(), array), 0u);
        EXPECT_EQ(OV_GetArraySize(cda(), array, 1), 0u);
        EXPECT_EQ(OV_EnumerateArrayDataDrives(cda(), array, kEnd), kEnd);
        EXPECT_EQ(OV_GetArraySplitMirrorNumber(cda(), array), kEnd);
    }
}

TEST_F(Volumes, SplitMirrorPartners) {
    // Two logical drives are partners when each names the other's signature. Drives 0 and 1 do.
    // Drive 2 names 0xAAAA, which is drive 0, but drive 0 names 0xBBBB, so drive 2 has no partner.
    start({.drives = drives({0, 1, 2}),
           .logical_drives = {{.number = 0, .drives = {0}, .signature = 0xAAAA, .other_signature = 0xBBBB},
                              {.number = 1, .drives = {1}, .signature = 0xBBBB, .other_signature = 0xAAAA},
                              {.number = 2, .drives = {2}, .signature = 0xCCCC, .other_signature = 0xAAAA}}});
    EXPECT_EQ(OV_GetLogicalDriveSplitMirrorNumber(cda(), 0), 1u);
    EXPECT_EQ(OV_GetLogicalDriveSplitMirrorNumber(cda(), 1), 0u);
    EXPECT_EQ(OV_GetLogicalDriveSplitMirrorNumber(cda(), 2), kEnd);  // one-sided
    EXPECT_EQ(OV_GetLogicalDriveSplitMirrorNumber(cda(), 3), kEnd);
    // The array form gives the array of the partner, not the partner's logical-drive number, so
    // the expected values go through OV_GetLogicalDriveArray.
    EXPECT_EQ(OV_GetArraySplitMirrorNumber(cda(), OV_GetLogicalDriveArray(cda(), 0)),
              OV_GetLogicalDriveArray(cda(), 1));
    EXPECT_EQ(OV_GetArraySplitMirrorNumber(cda(), OV_GetLogicalDriveArray(cda(), 2)), kEnd);
}

TEST_F(Volumes, LUCacheNumberInformationAndStatistics) {
    // Logical drive 0 is the cached one and names `other` as its cache; drive 1 is the LU cache
    // and names drive 0 in return. init() is left to the callers, so that statistics can be added
    // before the area reads them.
    auto lay_out = [&](uint16_t other) {
        restart();
        vol::lay_out(ctrl(), {.drives = drives({0, 1}),
                              .logical_drives = {{.number = 0, .drives = {0}}, {.number = 1, .drives = {1}}}});
        // The upper bits are set on purpose to show that they are masked off: 0xFD is 11111101 in
        // binary and its low three bits are 5, 0x06 is 110 and its low two bits are 2.
        config(0)
            .put_u8(vol::config::kLUCacheBits, 0x02)
            .put_u16(vol::config::kLUCacheOtherUnitNumber, other)
            .put_u8(vol::config::kLUCacheCachingAlgorithm, 0xFD)  // bits 0-2: 5
            .put_u8(vol::config::kLUCacheWritePolicy, 0x06);      // bits 0-1: 2
        config(1)
            .put_u8(vol::config::kLogicalDriveProperty, 0x04)
            .put_u8(vol::config::kLUCacheBits, 0x01)
            .put_u16(vol::config::kLUCacheOtherUnitNumber, 0);
        vol::lu_sense_of(ctrl(), 1)
            .resize(vol::lu_sense::kSize)
            .put_u32(vol::lu_sense::kCacheLineSizeBlocks, 256)  // 128 KiB of 512-byte blocks
            .put_u8(vol::lu_sense::kRequestedWritePolicy, 0x07);
    };
    lay_out(1);
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(OV_GetLogicalDriveLUCacheNumber(cda(), 0), 1u);
    EXPECT_EQ(OV_GetLogicalDriveLUCacheNumber(cda(), 1), 0u);
    // The word combines both drives: the algorithm 5 in bits 0-2, the write policy 2 from bit 3,
    // the requested policy 0x07 cut to 3 from bit 5, and the code 2 for a 128 KiB cache line from
    // bit 8. The last two come from the sense data of the cache drive. The sum is 5 + 16 + 96 +
    // 512 = 629.
    EXPECT_EQ(OV_GetLogicalDriveLUCacheInfo(cda(), 0), 5u | 2u << 3 | 3u << 5 | 2u << 8);
    EXPECT_EQ(OV_GetLogicalDriveLUCacheInfo(cda(), 64), 0u);
    // 5 is a valid number with nothing configured behind it, and 200 is beyond the supported
    // range. The number read from the controller has to be checked for both before it is returned.
    for (uint16_t other : {uint16_t{5}, uint16_t{200}}) {
        SCOPED_TRACE(other);
        lay_out(other);  // names a logical drive that is not there
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_GetLogicalDriveLUCacheNumber(cda(), 0), kEnd);
    }

    struct Case {
        const char* name;
        uint16_t valid_length;
        uint64_t read_total, write_total, read_locked, write_locked;
    };
    // The valid length decides which fields count. At 112 the totals 1000 and 2000 are taken as
    // they stand. At 98 they aren't covered, so the totals are added up from the three kinds of
    // miss: 2 + 3 + 4 = 9 for reads and 6 + 7 + 8 = 21 for writes.
    const Case kCases[] = {
        {"the controller's own totals", 112, 1000, 2000, 7, 8},
        {"short statistics: totals are the sums, locked values untouched", 98, 2 + 3 + 4, 6 + 7 + 8, 0xABAB, 0xABAB},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(1);
        namespace s = vol::lu_stats;
        // The same numbers are stored in both rows, the totals and locked values included, so the
        // short row shows that fields past the valid length are ignored even when something is
        // there. The hit and miss counters all differ, which exposes swapped fields.
        vol::lu_stats_of(ctrl(), 0)
            .resize(s::kSize)
            .put_u16(s::kValidDataLength, c.valid_length)
            .put_u64(s::kReadHits, 1)
            .put_u64(s::kReadDoLoad, 2)
            .put_u64(s::kReadLoading, 3)
            .put_u64(s::kReadSkip, 4)
            .put_u64(s::kWriteHits, 5)
            .put_u64(s::kWriteDoLoad, 6)
            .put_u64(s::kWriteLoading, 7)
            .put_u64(s::kWriteSkip, 8)
            .put_u64(s::kReadTotal, 1000)
            .put_u64(s::kWriteTotal, 2000)
            .put_u64(s::kReadLocked, 7)
            .put_u64(s::kWriteLocked, 8);
        ASSERT_EQ(init(), OV_CDA_READY);
        LU_CACHE_STATISTICS stats;
        // The 0xAB fill tells a field that was left alone from one set to zero.
        std::memset(&stats, 0xAB, sizeof stats);
        ASSERT_EQ(OV_GetLogicalDriveLUCacheStats(cda(), 0, &stats), 1u);
        EXPECT_EQ(stats.read_hits, 1u);
        EXPECT_EQ(stats.read_misses_skip, 4u);
        EXPECT_EQ(stats.write_hits, 5u);
        EXPECT_EQ(stats.write_misses_skip, 8u);
        EXPECT_EQ(stats.read_misses_total, c.read_total);
        EXPECT_EQ(stats.write_misses_total, c.write_total);
        // Comparing the low 16 bits serves both rows: a value of 7 stays 7, and an untouched field
        // shows the 0xABAB of the fill.
        EXPECT_EQ(stats.read_misses_locked & 0xFFFF, c.read_locked);
        EXPECT_EQ(stats.write_misses_locked & 0xFFFF, c.write_locked);
        EXPECT_EQ(OV_GetLogicalDriveLUCacheStats(cda(), 0, nullptr), 0u);
        EXPECT_EQ(OV_GetLogicalDriveLUCacheStats(cda(), 64, &stats), 0u);
    }
}

// ---- Progress

// Which getter, and whether it reads fresh buffers.
struct Getter {
    const char* name;
    // The signature the progress getters share: area and logical-drive number in, percentage out.
    // 101 stands for "no such progress", since 0 and 100 are real results.
    uint32_t (*get)(PCDA, uint16_t);
    bool live;
};
const Getter kRebuild{"rebuild", OV_GetLogicalDriveRebuildProgress, false};
const Getter kRebuildLive{"rebuild live", OV_GetLogicalDriveRebuildProgressLive, true};
const Getter kTransformation{"transformation", OV_GetLogicalDriveTransformationProgress, false};
const Getter kTransformationLive{"transformation live", OV_GetLogicalDriveTransformationProgressLive, true};
const Getter kRekey{"rekey", OV_GetLogicalDriveRekeyProgress, false};
const Getter kRekeyLive{"rekey live", OV_GetLogicalDriveRekeyProgressLive, true};
const Getter kParity{"parity initialization", OV_GetLogicalDriveParityInitializationProgress, false};
const Getter kParityLive{"parity initialization live", OV_GetLogicalDriveParityInitializationProgressLive, true};
const Getter kRPILive{"rapid parity initialization live", OV_GetLogicalDriveRPIProgressLive, true};

TEST_F(Volumes, ProgressByStatusCode) {
    // Each operation has its own status codes for waiting, which give 0, and for running, which
    // give a percentage. Another operation's code gives 101: status 10 is a running
    // transformation, and 101 for rapid parity initialization.
    struct Case {
        // A reference is enough here, as the getters are constants at namespace scope and outlive
        // the table.
        const Getter& getter;
        uint8_t status;
        uint32_t progress;
    };
    // 1,000 blocks per drive on one drive, 250 left: 75 while running.
    const Case kCases[] = {
        {kRebuild, 4, 0},
        {kRebuild, 5, 75},
        {kRebuild, 3, 101},
        {kRebuildLive, 4, 0},
        {kRebuildLive, 5, 75},
        {kRebuildLive, 0, 101},
        {kTransformation, 12, 0},
        {kTransformation, 10, 75},
        {kTransformation, 11, 101},
        {kTransformationLive, 12, 0},
        {kTransformationLive, 10, 75},
        {kTransformationLive, 5, 101},
        {kRekey, 25, 0},
        {kRekey, 26, 0},
        {kRekey, 22, 75},
        {kRekey, 23, 75},
        {kRekey, 24, 101},
        {kRekeyLive, 26, 0},
        {kRekeyLive, 23, 75},
        {kRekeyLive, 21, 101},
        {kRPILive, 19, 0},
        {kRPILive, 18, 75},
        {kRPILive, 10, 101},
        {kParity, 19, 0},
        {kParity, 18, 75},
        {kParityLive, 19, 0},
        {kParityLive, 18, 75},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.getter.name) + " status " + std::to_string(c.status));
        // With the other fields at their defaults this is a RAID 0 on one drive. The parity rows
        // still get 0 and 75, so with statuses 19 and 18 the answer follows from the status and
        // the blocks left, not from the surface status that the parity test further down fills in.
        start_one({.number = 9, .blocks_per_drive = 1000, .unit_status = c.status}, 1);
        // A rebuild counts drive 0, 75 % rebuilt; the others leave 250 blocks.
        status(9)
            .put_u32(vol::status::kBlocksLeftToRecover, 250)
            .put_u16(vol::status::kOffsetToRebuildPercentage, vol::status::kPercentAt)
            .put_u8(vol::status::kPercentAt, 75)
            .put_u8(vol::status::kReplacementMapAt, 0x01);
        // The live getters would see the buffer changes anyway; this read is for the cached ones,
        // which share the loop.
        ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
        EXPECT_EQ(c.getter.get(cda(), 9), c.progress);
        EXPECT_EQ(c.getter.get(cda(), 8), 101u);  // not configured
        EXPECT_EQ(c.getter.get(cda(), 64), 101u);
    }
}

TEST_F(Volumes, ProgressCalculationEdges) {
    // The counts exist in a 32-bit and a 64-bit form, and a row sets both forms of the total and
    // of the blocks left.
    struct Case {
        const char* name;
        uint32_t blocks_on_volume;
        uint64_t big_blocks;  // used when the 32-bit field is saturated
        uint32_t left;
        uint64_t big_left;
        uint32_t progress;
        const char* line;
    };
    // The percentage is (total - left) / total. In the wide row that is (4 - 1) / 4 of 0x100000000
    // blocks, or 75. In the saturated row the wide count is 0, so 0xFFFFFFFF stays as the number
    // left and exceeds the total of 1000. In the last row the blocks left are exactly a quarter of
    // the total, but multiplying by 100 before dividing would overflow 64 bits.
    const Case kCases[] = {
        {"three quarters done", 1000, 0, 250, 0, 75, nullptr},
        {"more left than there is", 1000, 0, 1200, 0, 0,
         "Assertion 'blocks_left_to_recover <= blocks_to_recover' failed: Recovering more blocks than on disk\n"},
        {"nothing to measure", 0, 0, 0, 0, 101,
         "Assertion 'blocks_to_recover > 0' failed: Failed to determine pd blocks of ld\n"},
        {"wide fields", 0xFFFFFFFF, 0x400000000ull, 0xFFFFFFFF, 0x100000000ull, 75, nullptr},
        {"a saturated count with no wide count", 1000, 0, 0xFFFFFFFF, 0, 0, "Recovering more blocks than on disk"},
        {"counts too large for a product", 0xFFFFFFFF, 0xFFFFFFFFFFFFFFF0ull, 0xFFFFFFFF, 0x3FFFFFFFFFFFFFFCull, 75,
         nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Status 10 is in place from the start, and the live getter reads both buffers at the
        // call, so the changes below need no second initialization.
        start_one({.number = 0, .unit_status = 10}, 1);
        config(0)
            .put_u32(vol::config::kBlocksOnVolume, c.blocks_on_volume)
            .put_u64(vol::config::kBigBlocks, c.big_blocks);
        status(0)
            .put_u32(vol::status::kBlocksLeftToRecover, c.left)
            .put_u64(vol::status::kBigBlocksLeftToRecover, c.big_left);
        captured().clear();
        EXPECT_EQ(OV_GetLogicalDriveTransformationProgressLive(cda(), 0), c.progress);
        if (c.line) EXPECT_TRUE(kvtest::logged(c.line)) << kvtest::all_log();
        // A total of zero leaves two lines in the log: one for the missing total and one for the
        // resulting 101, which fails the range check on the percentage.
        if (c.progress == 101)
            EXPECT_TRUE(kvtest::logged("Assertion 'progress_percent <= 100' failed: Invalid progress percent\n"));
    }
}

TEST_F(Volumes, LiveProgressReadsFreshBuffersAndLeavesTheCache) {
    start_one({.number = 0, .blocks_per_drive = 1000, .blocks_on_volume = 1000, .unit_status = 0}, 1);
    EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), 0), 0u);  // cached: OK
    // The controller moves on: a transformation runs.
    status(0).put_u8(vol::status::kUnitStatus, 10).put_u32(vol::status::kBlocksLeftToRecover, 600);
    // From here the journal holds only what the getters send, not the reads of the initialization.
    sim::model().clear_journal();
    // 600 of 1,000 blocks are left, so 40 % is done; with 100 left below it is 90 %. The second
    // value proves that the getter keeps no result between calls.
    EXPECT_EQ(OV_GetLogicalDriveTransformationProgressLive(cda(), 0), 40u);
    status(0).put_u32(vol::status::kBlocksLeftToRecover, 100);
    EXPECT_EQ(OV_GetLogicalDriveTransformationProgressLive(cda(), 0), 90u);
    // Two live calls on a running transformation cost two status reads and two configuration
    // reads, one of each per call.
    EXPECT_EQ(journal().count_bmic(kStatus, 0u, 0), 2u);
    EXPECT_EQ(journal().count_bmic(kConfig, 0u, 0), 2u);
    // The cache still holds what it read: status OK, no transformation.
    const size_t sent = journal().commands.size();
    EXPECT_EQ(OV_GetLogicalDriveStatusInfo(cda(), 0), 0u);
    EXPECT_EQ(OV_GetLogicalDriveTransformationProgress(cda(), 0), 101u);
    EXPECT_EQ(journal().commands.size(), sent);
    // A queued drive needs no configuration read; one the controller does not
    // count is not asked about.
    status(0).put_u8(vol::status::kUnitStatus, 12);
    // Waiting is 0 % whatever the size of the drive, so the status alone settles it and the
    // configuration count stays at 2.
    EXPECT_EQ(OV_GetLogicalDriveTransformationProgressLive(cda(), 0), 0u);
    EXPECT_EQ(journal().count_bmic(kConfig, 0u, 0), 2u);
    // The controller now claims to support no logical devices. The limit is held in the area, so
    // it takes a new initialization before the live getter refuses number 0 without sending a
    // status read.
    fx().identify().put_u16(id::kMaximumLogicalDevicesSupported, 0);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    sim::model().clear_journal();
    EXPECT_EQ(OV_GetLogicalDriveTransformationProgressLive(cda(), 0), 101u);
    EXPECT_EQ(journal().count_bmic(kStatus), 0u);
}

// Drives 0-2 of a RAID 5: drive 1 is being replaced and 40 % rebuilt, drive 2
// is not being rebuilt (101), drive 0 is done.
TEST_F(Volumes, RebuildProgressOverTheReplacedDrives) {
    // The first two offsets say where the controller claims its drive maps are, and the third
    // where the table of percentages is. An offset of 0 stands for a part that is absent.
    struct Case {
        const char* name;
        uint16_t replacement_map_at;  // in the status
        uint16_t config_map_at;       // drive-assignment map in the configuration
        uint16_t percent_at;
        uint32_t cached, live;
    };
    namespace st = vol::status;
    // In the first row drive 1 has 60 % of its 1,000 blocks left, which is 600, and drive 2 adds
    // 1,000 to the total and nothing to what is left: 1,400 of 2,000 is 70 %. With the replacement
    // map out of reach drive 2 alone remains, 1,000 of 1,000, or 100. With no table the live form
    // has 400 of 1,000 done, or 40.
    const Case kCases[] = {
        // total 2 x 1,000 (the replaced drive and the one at 101), left 600.
        {"replaced and idle drives", st::kReplacementMapAt, vol::config::kDriveMapAt, st::kPercentAt, 70, 70},
        // Live: with the table but no map there is nothing to measure.
        {"no drive map in the configuration", st::kReplacementMapAt, 0, st::kPercentAt, 70, 101},
        // Maps placed past what was read count as empty: only the idle drive.
        {"replacement map past the buffer", 0xFFF0, vol::config::kDriveMapAt, st::kPercentAt, 100, 100},
        // Live: the blocks per drive once and the status's count. Cached: the
        // summary always holds a table, here all zeros: the replaced drive has
        // everything left.
        {"no percentage table", st::kReplacementMapAt, vol::config::kDriveMapAt, 0, 0, 40},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        vol::lay_out(ctrl(), {.drives = drives({0, 1, 2}),
                              .logical_drives = {{.number = 0,
                                                  .drives = {0, 1, 2},
                                                  .fault_tolerance = 3,
                                                  .distribution_mode = 2,
                                                  .blocks_per_drive = 1000,
                                                  .unit_status = 5}}});
        config(0).put_u16(vol::config::kOffsetToDriveMap, c.config_map_at);
        if (c.config_map_at == 0) config(0).put_u16(vol::config::kOffsetToSpareMap, 0);
        // The map and the percentages are written at their usual places in every row; only the
        // offsets that point to them change. A result can then differ only because an offset was
        // followed or rejected.
        status(0)
            .put_u16(st::kOffsetToReplacementMap, c.replacement_map_at)
            .put_u16(st::kOffsetToRebuildPercentage, c.percent_at)
            .put_u32(st::kBlocksLeftToRecover, 600)
            .put_u8(st::kReplacementMapAt, 1u << 1)
            .put_u8(st::kPercentAt + 0, 100)
            .put_u8(st::kPercentAt + 1, 40)
            .put_u8(st::kPercentAt + 2, 101);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_GetLogicalDriveRebuildProgressLive(cda(), 0), c.live);
        if (c.config_map_at != 0) EXPECT_EQ(OV_GetLogicalDriveRebuildProgress(cda(), 0), c.cached);
    }
}

TEST_F(Volumes, ParityInitializationFromTheSurfaceStatus) {
    // The word is the logical drive's entry in the surface-status table. The cached and the live
    // form read it differently, so each row has a result for both.
    struct Case {
        const char* name;
        uint16_t word;
        uint32_t fixed_length;
        uint16_t current_volume;
        uint32_t cached, live;
    };
    // Logical drive 2's percentage-table byte is 37; the running percentage of
    // the current volume 55.
    const Case kCases[] = {
        {"bit 1", 0x0002, 1443, 0, 102, 102},
        {"bit 0 alone: complete when live, nothing cached", 0x0001, 1443, 0, 101, 100},
        {"bits 0 and 2", 0x0005, 1443, 0, 100, 100},
        {"bit 2 alone", 0x0004, 1443, 0, 0, 0},
        {"bit 9 and a long structure: the table", 0x0200, 1443, 0, 37, 37},
        {"no bit: the table when cached, not started when live", 0x0000, 1443, 0, 37, 0},
        {"bit 9 with bit 0: the cached form sees the low byte", 0x0201, 1443, 0, 101, 100},
        {"short structure, current volume", 0x0200, 1442, 2, 55, 55},
        {"short structure, another volume", 0x0200, 1442, 1, 101, 101},
    };
    namespace s = vol::surface;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        start_one({.number = 2, .fault_tolerance = 3, .distribution_mode = 2}, 3);
        // Both tables are indexed by logical-drive number, the status words with two bytes an
        // entry and the percentages with one. Logical drive 2 is therefore at kStatusAt + 4 and
        // kPercentAt + 2. The fixed length selects the source of a running percentage: from 1443
        // on the table with 37, below it the single value 55, which applies to the current volume
        // alone.
        fx().surface_status()
            .resize(s::kSize)
            .put_u32(1422, s::kSize)
            .put_u16(s::kCurrentVolume, c.current_volume)
            .put_u8(s::kInitializationPercent, 55)
            .put_u32(s::kOffsetToStatus, s::kStatusAt)
            .put_u32(s::kFixedStructureLength, c.fixed_length)
            .put_u32(s::kOffsetToInitializationPercent, s::kPercentAt)
            .put_u16(s::kStatusAt + 2 * 2, c.word)
            .put_u8(s::kPercentAt + 2, 37);
        ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
        EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgress(cda(), 2), c.cached);
        EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgressLive(cda(), 2), c.live);
    }

    // Tables the controller places where nothing was read give no progress.
    for (uint32_t at : {0u, 6903u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(at);
        fx().surface_status().put_u32(s::kOffsetToStatus, at);
        ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
        EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgress(cda(), 2), 101u);
        EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgressLive(cda(), 2), 101u);
    }
    // The status table is put back and the length allows the percentage table again, so the offset
    // of that table is now what gets rejected. Adding the drive number 2 to 0xFFFFFFFF in 32 bits
    // would wrap round to 1, which lies inside the buffer.
    fx().surface_status()
        .put_u32(s::kOffsetToStatus, s::kStatusAt)
        .put_u32(s::kFixedStructureLength, 1443)
        .put_u32(s::kOffsetToInitializationPercent, 0xFFFFFFFF);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgressLive(cda(), 2), 101u);

    // No parity: neither form reads the surface status.
    start_one({.number = 2, .fault_tolerance = 2, .consumed = 1}, 2);
    // Cleared after start_one, so that the zero count below speaks for the two getters and not for
    // the initialization.
    sim::model().clear_journal();
    EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgress(cda(), 2), 101u);
    EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgressLive(cda(), 2), 101u);
    EXPECT_EQ(journal().count_bmic(kSurfaceStatus), 0u);
    // A failed RAID 5 (status 1): the cached form gives up, the live one too.
    start_one({.number = 2, .fault_tolerance = 3, .distribution_mode = 2, .unit_status = 1}, 3);
    EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgress(cda(), 2), 101u);
    EXPECT_EQ(OV_GetLogicalDriveParityInitializationProgressLive(cda(), 2), 101u);
    // The type is 1 unless the status says that rapid parity initialization is under way or
    // waiting: the drive with status 19 below gives 0.
    EXPECT_EQ(OV_GetLogicalDriveParityInitializationType(cda(), 2), 1u);
    start_one({.number = 2, .unit_status = 19}, 1);
    EXPECT_EQ(OV_GetLogicalDriveParityInitializationType(cda(), 2), 0u);
}

// ---- RAID groups

class RaidGroups : public Volumes {
protected:
    // Logical drive 0 over drives `numbers` with the mirror-pair table given
    // (entry by drive number).
    void start_groups(LogicalDrive l, std::initializer_list<uint16_t> numbers,
                      std::vector<std::pair<uint16_t, uint16_t>> entries) {
        restart();
        Layout layout{.drives = drives(numbers)};
        // assign replaces any drives already in the copy, so the constants below can be passed in
        // without a drive list and used again with another one.
        l.drives.assign(numbers.begin(), numbers.end());
        layout.logical_drives.push_back(l);
        vol::lay_out(ctrl(), layout);
        // The table is replaced through the reference with an empty one of full size that states
        // its own length, so no entry of an earlier table remains. Entries are 16 bits wide and
        // indexed by drive number, which puts drive 5 at byte 10.
        sim::Buffer& m = vol::mirror_pairs_of(ctrl(), l.number);
        m = sim::Buffer(vol::mirror::kSize);
        m.put_u32(vol::mirror::kTotalStructureLength, vol::mirror::kSize);
        for (auto [pd, value] : entries) m.put_u16(2u * pd, value);
        ASSERT_EQ(init(), OV_CDA_READY);
    }
    // Walks one group more than the info claims to hold. That extra group is added to the result
    // only when it isn't empty, so an enumerator that runs past the last group makes the
    // comparison fail. An empty group within the count is kept and shows up too.
    std::vector<Walk> groups(const raid_group_info* info, bool mirror) {
        std::vector<Walk> out;
        for (uint32_t g = 0; g < info->number_of_raid_groups + 1; ++g) {
            Walk w = walk([&](uint16_t p) {
                return mirror ? OV_EnumerateMirrorGroupPhysicalDrives(info, g, p)
                              : OV_EnumerateParityGroupPhysicalDrives(info, g, p);
            });
            if (g < info->number_of_raid_groups || !w.empty()) out.push_back(w);
        }
        return out;
    }
};

// The consumed counts pick the striped variants: more than one with FT 2 gives RAID 1+0, and 4
// with FT 6 gives striped three-way mirrors. Mode 7 is what makes the group count of the RAID 50
// drive visible to the enumerator.
const LogicalDrive kRaid10{.number = 0, .fault_tolerance = 2, .consumed = 3};
const LogicalDrive kRaid50{.number = 0, .fault_tolerance = 3, .distribution_mode = 7, .parity_groups = 2};
const LogicalDrive kRaid10NWay{.number = 0, .fault_tolerance = 6, .distribution_mode = 2, .consumed = 4};

TEST_F(RaidGroups, MirrorPairsAndParityGroups) {
    // RAID 1+0 over six drives: each drive's entry is its partner.
    start_groups(kRaid10, {0, 1, 2, 3, 4, 5}, {{0, 3}, {1, 4}, {2, 5}, {3, 0}, {4, 1}, {5, 2}});
    // A pointer value that is neither null nor usable, so a creation that left the out pointer
    // alone would be noticed.
    raid_group_info* info = reinterpret_cast<raid_group_info*>(1);
    // Mirror groups are counted in the low byte: six drives in pairs make 3. Parity groups are
    // counted in the byte above, so the two groups of the RAID 50 below return 2 << 8 = 0x200.
    ASSERT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 0, &info), 3u);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(groups(info, true), (std::vector<Walk>{{0, 3}, {1, 4}, {2, 5}}));
    EXPECT_EQ(OV_EnumerateParityGroupPhysicalDrives(info, 0, kEnd), kEnd);  // not a parity layout
    // The previous drive has to belong to the group that is asked for. Drive 5 is in group 2, so
    // there is nothing to continue from in group 0; drive 3 is in group 0 but is its last member.
    EXPECT_EQ(OV_EnumerateMirrorGroupPhysicalDrives(info, 0, 5), kEnd);     // not in the group
    EXPECT_EQ(OV_EnumerateMirrorGroupPhysicalDrives(info, 0, 3), kEnd);
    OV_DestroyLogicalDriveRaidGroupEnumerator(info);
    // The table was read once, at creation. The walks above worked on the copy kept in the info
    // and sent nothing.
    EXPECT_EQ(journal().count_bmic(kMirrorPairs, 0u, 0), 1u);

    // RAID 50 in two parity groups: each drive's entry is its group.
    start_groups(kRaid50, {0, 1, 2, 3, 4, 5}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}});
    ASSERT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 0, &info), 0x200u);
    EXPECT_EQ(groups(info, false), (std::vector<Walk>{{0, 2, 4}, {1, 3, 5}}));
    EXPECT_EQ(OV_EnumerateMirrorGroupPhysicalDrives(info, 0, kEnd), kEnd);
    OV_DestroyLogicalDriveRaidGroupEnumerator(info);

    // Striped three-way mirrors: groups of three.
    start_groups(kRaid10NWay, {0, 1, 2, 3, 4, 5}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}});
    ASSERT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 0, &info), 2u);
    EXPECT_EQ(groups(info, true), (std::vector<Walk>{{0, 1, 2}, {3, 4, 5}}));
    OV_DestroyLogicalDriveRaidGroupEnumerator(info);

    // Null is accepted throughout: destroying it does nothing, walking it ends at once, and
    // creation without an out pointer returns 0.
    OV_DestroyLogicalDriveRaidGroupEnumerator(nullptr);
    EXPECT_EQ(OV_EnumerateMirrorGroupPhysicalDrives(nullptr, 0, kEnd), kEnd);
    EXPECT_EQ(OV_EnumerateParityGroupPhysicalDrives(nullptr, 0, kEnd), kEnd);
    EXPECT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 0, nullptr), 0u);
}

TEST_F(RaidGroups, CreationFailsWithTheOutPointerNull) {
    struct Case {
        const char* name;
        LogicalDrive ld;
        std::vector<std::pair<uint16_t, uint16_t>> entries;
        const char* line;  // logged, or null
    };
    // With 2 groups the valid numbers are 0 and 1, so drive 5 naming group 2 is refused. A group's
    // share is 6 / 2 = 3 drives, and the next row gives group 0 a fourth. In the last row drives
    // 0, 1 and 2 all claim drive 3, so three separate pairs can't be formed. The first two rows
    // log nothing, since having no groups is normal for those levels.
    const Case kCases[] = {
        {"RAID 1 has no groups", {.number = 0, .fault_tolerance = 2, .consumed = 1}, {}, nullptr},
        {"RAID 5 has no groups", {.number = 0, .fault_tolerance = 3, .distribution_mode = 2}, {}, nullptr},
        {"parity groups unknown",
         {.number = 0, .fault_tolerance = 3, .distribution_mode = 7, .parity_groups = 0},
         {},
         "Assertion '((raid_info & 0xFF00) >> 8 ) > 0' failed: Failed to determine npg for logical drive\n"},
        // Mended: a group number from the controller is bounded before it
        // picks a group, and no group takes more than its share.
        {"a group number past the groups",
         kRaid50,
         {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 2}},
         "Mirror pair info names no group of ld's array for pd 5\n"},
        {"a group past its share",
         kRaid50,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}},
         "Raid group 0 holds more than 3 drives\n"},
        {"a partner listed twice",
         kRaid10,
         {{0, 3}, {1, 3}, {2, 3}, {3, 0}, {4, 1}, {5, 2}},
         "Assertion 'group_i < (*raid_group_info)->number_of_raid_groups && pd_scratch_count <= "
         "array_data_pd_count-2' failed: Internal error\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        start_groups(c.ld, {0, 1, 2, 3, 4, 5}, c.entries);
        // Cleared after the layout, so the line looked for comes from the creation. The pointer
        // starts non-null, which makes the null below something the failed call must have written.
        captured().clear();
        raid_group_info* info = reinterpret_cast<raid_group_info*>(1);
        EXPECT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 0, &info), 0u);
        EXPECT_EQ(info, nullptr);
        if (c.line) EXPECT_TRUE(kvtest::logged(c.line)) << kvtest::all_log();
    }
    raid_group_info* info = reinterpret_cast<raid_group_info*>(1);
    EXPECT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 1, &info), 0u);  // not configured
    EXPECT_EQ(info, nullptr);
    // The error is set after initialization and hits the read of the table at creation. The layout
    // of the last row is a RAID 1+0, so the call gets as far as that read.
    ctrl().set_bmic_error(kMirrorPairs, 0, 0, sim::Reply::illegal_request());
    captured().clear();
    EXPECT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 0, &info), 0u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'mirror_pair_buffer != ((void *)0)' failed: Failed to get mirror pair info\n"));
}

TEST_F(RaidGroups, DrivesAbove255OnlyFromTheExtendedTable) {
    // Mended: the first table names drives 0-255 only; the partner of a drive
    // above is read from the extended table when the controller has one, and
    // never from past the first table otherwise.
    constexpr uint16_t kExtendedAt = 600;
    // A row with 0 groups is one where creation must fail; its list of pairs is then not looked
    // at.
    struct Case {
        const char* name;
        std::initializer_list<uint16_t> drives;
        bool extended;
        uint32_t groups;
        std::vector<Walk> pairs;
    };
    // In the first row drive 300 has no readable entry of its own, but drive 2 names it and that
    // completes the pair. In the second row 300 and 301 could be joined only through their own
    // entries, which the first table doesn't have.
    const Case kCases[] = {
        {"a partner above 255 named by the first table", {0, 1, 2, 300}, false, 2, {{0, 1}, {2, 300}}},
        {"a drive above 255 without the extended table", {0, 1, 300, 301}, false, 0, {}},
        {"a drive above 255 with the extended table", {0, 1, 300, 301}, true, 2, {{0, 1}, {300, 301}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        LogicalDrive l{.number = 0, .fault_tolerance = 2, .consumed = 2};
        l.drives.assign(c.drives.begin(), c.drives.end());
        vol::lay_out(ctrl(), {.drives = drives(c.drives), .logical_drives = {l}});
        sim::Buffer& m = vol::mirror_pairs_of(ctrl(), 0);
        m = sim::Buffer(vol::mirror::kSize);
        m.put_u32(vol::mirror::kTotalStructureLength, vol::mirror::kSize)
            .put_u16(vol::mirror::kOffsetToExtendedTable, kExtendedAt)
            .put_u16(vol::mirror::kMaximumPhysicalDevicesSupported, 384);
        const std::vector<uint16_t> d(c.drives);
        for (size_t i = 0; i < d.size(); ++i) {
            // Flipping the lowest bit of the index pairs neighbours in the list: 0 with 1 and 2
            // with 3. For {0, 1, 2, 300} drive 300 gets partner 2 and drive 2 gets 300.
            const uint16_t partner = d[i ^ 1];
            if (d[i] < 256) m.put_u16(2u * d[i], partner);
            // The extended table is filled in whether or not the controller announces it, so the
            // failing row shows that the announcement decides and not the contents. Drive 300 is
            // at byte 600 + 2 x 300 = 1200.
            m.put_u16(kExtendedAt + 2u * d[i], partner);
        }
        if (c.extended) {
            auto pages = sim::fixture::default_feature_pages();
            pages.page(0x2, 0x1, sim::fixture::page_data(9, {{1, 0x08}, {4, 0x1B}}));  // extended drive map
            fx().feature_pages(pages);
        }
        ASSERT_EQ(init(), OV_CDA_READY);
        raid_group_info* info = nullptr;
        EXPECT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(cda(), 0, &info), c.groups);
        if (c.groups == 0) {
            EXPECT_EQ(info, nullptr);
            // Drive 300 is the first in the list that no table covers, and creation stops there:
            // the line names 300 and the info stays null.
            EXPECT_TRUE(kvtest::logged("Mirror pair info names no partner for pd 300\n")) << kvtest::all_log();
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(groups(info, true), c.pairs);
        OV_DestroyLogicalDriveRaidGroupEnumerator(info);
    }
}

// ---- Array getters

TEST_F(Volumes, ArraySizeKinds) {
    // The free blocks are those left on all three drives together, behind the aligned end of the
    // last logical drive.
    struct Case {
        const char* name;
        uint32_t blocks_per_drive;
        uint64_t free_blocks;
    };
    // Three drives of 1,000, 1,200 and 1,000 usable blocks whose physical blocks
    // of 32 KiB align logical drives to 64 blocks of 512 bytes.
    const Case kCases[] = {
        {"a logical drive ending at 600, aligned to 640", 600, 1080},
        {"the aligned end reaches the smallest drive", 990, 0},
        {"the end passes the smallest drive", 1100, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        // Drive 2 has 1,100 blocks of which 100 are reserved, so it is level with drive 0 at 1,000
        // usable blocks. The exponent 6 makes a physical block 2^6 = 64 blocks of 512 bytes, the
        // alignment used here.
        for (auto [n, blocks] : {std::pair<uint16_t, uint32_t>{0, 1000}, {1, 1200}, {2, 1100}})
            layout.drives.push_back(
                Drive{.number = n, .blocks = blocks, .reserved = n == 2 ? 100u : 0u, .physical_block_exponent = 6});
        layout.logical_drives.push_back({.number = 0, .drives = {0, 1, 2}, .blocks_per_drive = c.blocks_per_drive});
        start(layout);
        // The smallest drive sets the size for all: 3 x 1,000 = 3,000, although the drives add up
        // to 3,200. For the free part the end at 600 is rounded up to 640, which leaves 3 x (1,000
        // - 640) = 1,080. An end at 990 rounds up to 1,024, past the 1,000 blocks, and leaves 0
        // instead of wrapping.
        EXPECT_EQ(OV_GetArraySize(cda(), 0, 1), 3000u);
        EXPECT_EQ(OV_GetArraySize(cda(), 0, 2), 3000u * 512);
        EXPECT_EQ(OV_GetArraySize(cda(), 0, 3), c.free_blocks);
        EXPECT_EQ(OV_GetArraySize(cda(), 0, 4), c.free_blocks * 512);
        EXPECT_EQ(OV_GetArraySize(cda(), 0, 5), 512u);
        // A kind outside the known ones gives the same as kind 1.
        EXPECT_EQ(OV_GetArraySize(cda(), 0, 9), 3000u);
    }
    // The offset is rounded up to a multiple of the alignment, 10 to 12 with an alignment of 4,
    // and a multiple stays as it is. With alignment 0 there is nothing to round to: the offset
    // comes back unchanged and a line is logged, so no division by zero takes place.
    EXPECT_EQ(_OV_GetNextLogicalDriveAlignedOffset(4, 10), 12u);
    EXPECT_EQ(_OV_GetNextLogicalDriveAlignedOffset(4, 12), 12u);
    captured().clear();
    EXPECT_EQ(_OV_GetNextLogicalDriveAlignedOffset(0, 10), 10u);
    EXPECT_TRUE(kvtest::logged("Assertion 'alignment_size_blocks > 0' failed: Zero alignment size\n"));
}

TEST_F(Volumes, ArrayMediaInterfaceAndBlockSize) {
    struct Case {
        const char* name;
        std::vector<Drive> drives;
        uint32_t media;
        uint64_t block_size;
    };
    namespace d = vol::drive;
    // Device flags of 0 mark a drive as not present. In the fourth row that removes the SATA
    // drive, so both the media type and the block size come from drive 1. When no drive is left
    // both results are 0.
    const Case kCases[] = {
        {"solid-state SAS", {{.number = 0, .type = d::kSAS, .solid_state = true}}, 5, 512},
        {"rotating SATA", {{.number = 0, .type = d::kSATA}}, 10, 512},
        {"NVMe", {{.number = 0, .type = d::kNVMe}}, 17, 512},
        {"the first present drive decides",
         {{.number = 0, .type = d::kSATA, .device_flags = 0},
          {.number = 1, .type = d::kSAS, .solid_state = true, .block_size = 4096}},
         5,
         4096},
        {"no present data drive", {{.number = 0, .device_flags = 0}}, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Layout layout{.drives = c.drives};
        LogicalDrive l{.number = 0};
        // Drives that are not present are put into the logical drive too, because the getters must
        // find and skip them among the array's own drives.
        for (const auto& drive : c.drives) l.drives.push_back(drive.number);
        layout.logical_drives.push_back(l);
        start(layout);
        EXPECT_EQ(OV_GetArrayMediaInterfaceType(cda(), 0), c.media);
        EXPECT_EQ(OV_GetArrayPhysicalDriveBlockSize(cda(), 0), c.block_size);
    }
}

TEST_F(Volumes, SparesAndDriveCounts) {
    struct Case {
        const char* name;
        std::vector<uint16_t> spares;
        uint8_t more_unit_flags;
        uint32_t spare_type;
    };
    // Spare type 2 is a dedicated spare and 1 an auto-replace spare. Only bit 0x01 of the flags
    // separates the two, and without spares the type is 0.
    const Case kCases[] = {
        {"dedicated spares", {4, 5}, 0, 2},
        {"auto-replace spares", {4}, 0x01, 1},
        {"no spares", {}, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        vol::lay_out(ctrl(), {.drives = drives({0, 1, 2, 3, 4, 5}),
                              .logical_drives = {{.number = 0, .drives = {0, 1, 2, 3}, .spares = c.spares}}});
        config(0).put_u8(vol::config::kMoreUnitFlags, c.more_unit_flags);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_GetArraySpareType(cda(), 0), c.spare_type);
        // The spares and the data drives are walked apart: neither list may hold a drive of the
        // other, and both come in ascending order.
        EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateArraySpareDrives(cda(), 0, p); }), c.spares);
        EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateArrayDataDrives(cda(), 0, p); }), (Walk{0, 1, 2, 3}));
    }

    // Data drives 0-3, spares 4, 5 and 6, two drives missing, drive 3 failed
    // and drive 6 an active spare.
    restart();
    vol::lay_out(ctrl(), {.drives = drives({0, 1, 2, 3, 4, 5, 6}),
                          .logical_drives = {{.number = 0, .drives = {0, 1, 2, 3}, .spares = {4, 5, 6}}}});
    // The feature page goes in before init(), since it governs how the missing drives are treated
    // when the counts are made.
    auto pages = sim::fixture::default_feature_pages();
    pages.page(0xC, 0x1, sim::fixture::page_data(4, {{3, 0x04}}));  // missing drives kept
    fx().feature_pages(pages);
    status(0)
        .put_u16(vol::status::kMissingDriveCount, 2)
        .put_u8(vol::status::kFailureMapAt, 1u << 3)
        .put_u8(vol::status::kActiveSpareMapAt, 1u << 6);
    ASSERT_EQ(init(), OV_CDA_READY);
    // Four counts in one word, a byte each. The lowest is the four data drives and the two missing
    // ones, 6. The spares come to 3, and so do the failed drive and the two missing ones together.
    // The whole is 0x03000306.
    EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(cda(), 0), 6u | 3u << 8 | 0u << 16 | 3u << 24);
    // Drives 4, 5 and 6 are all spares, but the active-spare map has bit 6 alone, so just that one
    // is listed.
    EXPECT_EQ(walk([&](uint16_t p) { return OV_EnumerateArraySharedActiveSpareDrives(cda(), 0, p); }), (Walk{6}));
    EXPECT_EQ(OV_GetArraySpareType(cda(), 0), 2u);
}

// ---- Areas the host may hand in

TEST_F(Volumes, EveryArrayAndLogicalDriveGetterRefusesAnAreaThatIsNotStamped) {
    // An area of the right size that holds nothing but zeros: the memory is valid, but no
    // initialization has marked it as an area.
    std::vector<uint8_t> unstamped(OV_GetCDASize(), 0);
    // The text and the info pointer start with contents, so that the first refused call has to
    // clear them. Being refused must leave the caller with an empty text and a null pointer, not
    // with what was there before.
    char text[80] = "x";
    LU_CACHE_STATISTICS stats{};
    raid_group_info* info = reinterpret_cast<raid_group_info*>(1);
    for (PCDA area : {static_cast<PCDA>(nullptr), reinterpret_cast<PCDA>(unstamped.data())}) {
        SCOPED_TRACE(area ? "unstamped" : "null");
        EXPECT_EQ(OV_GetArrayType(area, 0), 0u);
        EXPECT_EQ(OV_GetArrayAccelerationMode(area, 0), 0u);
        EXPECT_EQ(OV_EnumerateArrayDataDrives(area, 0, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateArraySpareDrives(area, 0, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateArraySharedActiveSpareDrives(area, 0, kEnd), kEnd);
        EXPECT_EQ(OV_GetArrayLogicalDriveCount(area, 0), 0u);
        EXPECT_EQ(OV_GetArraySize(area, 0, 1), 0u);
        EXPECT_EQ(OV_GetArrayMediaInterfaceType(area, 0), 0u);
        EXPECT_EQ(OV_GetArrayPhysicalDriveBlockSize(area, 0), 0u);
        EXPECT_EQ(OV_GetArraySpareType(area, 0), 0u);
        EXPECT_EQ(OV_GetArraySplitMirrorNumber(area, 0), kEnd);
        // The neutral answer differs from getter to getter. Here it is the offset that was passed
        // in, elsewhere kEnd, 0, an empty text, 101 for progress, or 1 for the type of parity
        // initialization.
        EXPECT_EQ(OV_GetNextLogicalDriveAlignedOffset(area, 0, 7), 7u);
        EXPECT_EQ(OV_EnumerateControllerBootableLogicalDrives(area, kEnd), kEnd);
        EXPECT_EQ(OV_GetLogicalDriveArray(area, 0), kEnd);
        EXPECT_EQ(OV_GetArrayLogicalDriveNumberFromIndex(area, 0, 0), kEnd);
        EXPECT_EQ(OV_GetLogicalDriveBasicInfo(area, 0), 0u);
        EXPECT_EQ(OV_GetLogicalDriveRAIDInfo(area, 0), 0u);
        EXPECT_EQ(OV_GetLogicalDriveSize(area, 0, 0), 0u);
        EXPECT_EQ(OV_GetLogicalDriveGeometry(area, 0), 0u);
        EXPECT_STREQ(OV_GetLogicalDriveUniqueVolumeID(area, 0, text, sizeof text), "");
        EXPECT_STREQ(OV_GetLogicalDriveVolumeLabel(area, 0, text, sizeof text), "");
        EXPECT_STREQ(OV_GetControllerBootVolumeID(area, 1, text, sizeof text), "");
        EXPECT_EQ(OV_GetLogicalDriveBootPriority(area, 0), 0u);
        EXPECT_EQ(OV_GetLogicalDriveSplitMirrorNumber(area, 0), kEnd);
        EXPECT_EQ(OV_GetLogicalDriveLUCacheNumber(area, 0), kEnd);
        EXPECT_EQ(OV_GetLogicalDriveLUCacheInfo(area, 0), 0u);
        EXPECT_EQ(OV_GetLogicalDriveLUCacheStats(area, 0, &stats), 0u);
        EXPECT_EQ(OV_GetLogicalDriveParityInitializationType(area, 0), 1u);
        EXPECT_EQ(OV_GetLogicalDriveBlocksLeftToRecover(area, 0), 0u);
        // Cached and live forms are checked alike: the live ones must refuse the area before they
        // read anything from the controller.
        for (const Getter* g : {&kRebuild, &kRebuildLive, &kTransformation, &kTransformationLive, &kRekey, &kRekeyLive,
                                &kParity, &kParityLive, &kRPILive})
            EXPECT_EQ(g->get(area, 0), 101u) << g->name;
        EXPECT_EQ(OV_CreateLogicalDriveRaidGroupEnumerator(area, 0, &info), 0u);
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(OV_GetPhysicalDriveSize(area, 0, 1), 0u);
        EXPECT_EQ(OV_EnumerateArrays(area, 0xFF, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateAllArrays(area, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateArrayLogicalDrives(area, 0, kEnd), kEnd);
        EXPECT_EQ(OV_EnumerateArrayPhysicalDrives(area, 0, kEnd), kEnd);
        EXPECT_EQ(OV_GetArrayPhysicalDriveCounts(area, 0), 0u);
        EXPECT_EQ(OV_GetPhysicalDriveUsageInfo(area, 0), 0u);
        EXPECT_EQ(OV_EnumerateControllerLogicalDrives(area, kEnd), kEnd);
        EXPECT_EQ(OV_GetLogicalDriveStatusInfo(area, 0), 0u);
    }
    // Checked once after both areas: none of the calls above may have sent a command.
    EXPECT_TRUE(sim::model().journal.commands.empty());
}

}  // namespace
