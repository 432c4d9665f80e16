// Self-encrypting drive status, master key identifier, adapter password,
// foreign SEDs and their key identifiers; remote volumes and SEPs.
#include <functional>

#include "config_fixture.h"
#include "facts_fixture.h"
#include "kv_test.h"

namespace {

namespace fx = sim::fixture;
namespace pd = sim::config::pd;
namespace facts = sim::facts;
using sim::Bytes;

// Managed-SED pages (BMIC 0xE8, page in the address field).
constexpr uint32_t kPageAdapterPassword = 1, kPageStatus = 2, kPageMasterKey = 4, kPageMasterKeyExtended = 8;
// Managed-SED flags of page 0x11/1: bit 0 managed SEDs; bit 4 set means no
// adapter password, so 0x10 is a controller without any managed-SED support.
constexpr uint8_t kNoManagedSED = 0x10;
// dwDriveFeatureFlags of a drive: self-encrypting (0), locked by another key
// (11, 12), identifiers kept raw (18).
constexpr uint32_t kSED = 1u << 0, kForeign = kSED | (1u << 11) | (1u << 12), kRawIds = 1u << 18;

// SetUp makes no init() call of its own. Each test first writes its pages and drives into the
// simulated controller and then calls start(), so the library begins afresh from a finished
// layout.
class SEDTest : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        fx().feature_pages(facts::facts_pages());
        // Drive numbers 0 to 383 fit this maximum, so the number 400 in the table of refused calls
        // lies beyond the records.
        fx().identify().put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 384);
    }
    void mode_status(uint32_t value) { fx().identify().put_u32(fx::identify::kManagedSEDModeStatus, value); }
    // Hands out a reference, so a test can replace the page with a Buffer of the size it needs and
    // then patch single fields in place.
    sim::Buffer& sed_page(uint32_t page, uint16_t index = 0) {
        return sim::config::managed_sed_page(ctrl(), page, index);
    }
    // uninit() comes first so that table tests can start again for each case. When init() fails,
    // the assertion ends only this helper, not the test that called it.
    void start() {
        uninit();
        ASSERT_EQ(init(), 1u);
    }
    // A present SAS drive with the given feature flags.
    void drive(uint16_t n, uint32_t features) {
        // The layout comes first, so the given flags are the last value written to the identify
        // field.
        sim::config::lay_out_present_drive(ctrl(), n);
        sim::config::pd_identify(ctrl(), n).put_u32(pd::kDriveFeatureFlags, features);
    }
    uint64_t status() { return OV_GetControllerSEDEncryptionStatus(cda()); }
};

// The whole word is compared, so an extra bit fails a case just as a missing one does.
TEST_F(SEDTest, StatusWordFromModeAndStatus) {
    struct Case {
        const char* name;
        // Chooses between feature byte 0x07 and kNoManagedSED. The mode and status are laid out
        // either way, so the first case shows that they are then ignored.
        bool managed;
        uint32_t mode, status;
        uint64_t word;
    };
    // With managed SEDs, the low digit is 1 when mode bit 0x1 is clear, 2 for local (0x2) and 3
    // for remote (0x4); 0x20 goes with mode bit 0x1. The last case has mode 0x83 and status 0x81:
    // 0x2 and 0x20 for local and enabled, 0x40 and 0x100 for the two status bits, 0x2000 for mode
    // bit 0x80, in all 0x2162.
    const Case cases[] = {
        {"no managed SEDs", false, 0x1F, 0x3FF, 0},
        {"not enabled", true, 0, 0x3FF, 1},
        {"not enabled, pending firmware incompatible", true, 0x80, 0, 0x2001},
        {"not enabled: other mode bits are not carried", true, 0x58, 0, 1},
        {"enabled without a mode", true, 0x1, 0, 0x20},
        {"local with adapter password and KMS inactive", true, 0x1 | 0x2 | 0x8 | 0x10, 0, 0x2 | 0x20 | 0x10 | 0x200},
        {"remote with the master key extracted", true, 0x1 | 0x4 | 0x40, 0, 0x3 | 0x20 | 0x400},
        {"local wins over remote, no extraction bit", true, 0x1 | 0x2 | 0x4 | 0x40, 0, 0x2 | 0x20},
        {"every status bit", true, 0x1 | 0x2, 0x3FF,
         0x2 | 0x20 | 0x40 | 0x80 | 0x100 | 0x800 | 0x1000 | 0x200000 | 0x400000 | 0x800000 | 0x1000000 | 0x2000000},
        {"waiting on adapter password and master key", true, 0x1 | 0x2 | 0x80, 0x81,
         0x2 | 0x20 | 0x40 | 0x100 | 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, or the kNoManagedSED of the first one would carry over to
        // the rest.
        fx().feature_pages(facts::facts_pages(0, c.managed ? 0x07 : kNoManagedSED));
        mode_status(c.mode);
        // A new buffer drops the page of the preceding case.
        sed_page(kPageStatus) = sim::Buffer(8);
        sed_page(kPageStatus).put_u32(0, c.status);
        start();
        EXPECT_EQ(status(), c.word);
    }
    // The status page is not read while management is off.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kManagedSED, kPageStatus), 1u);
}

// Remote, local and disabled management are run in turn by changing the mode word and restarting.
// The remote identifier is laid out in page 8 and the local one in page 4.
TEST_F(SEDTest, MasterKeyIdentifierAsTextAndRaw) {
    // Remote mode: a 20-byte identifier written as 40 hexadecimal digits.
    mode_status(0x1 | 0x4);
    sim::Buffer& extended = sed_page(kPageMasterKeyExtended);
    // The page has the identifier's length at offset 0 and its bytes from offset 8, so 20 bytes
    // take up offsets 8 to 27.
    extended = sim::Buffer(520);
    extended.put_u32(0, 20);
    // The bytes run from 0xA0 to 0xA0 + 19 = 0xB3 and are all different, so a wrong start or order
    // shows in the text.
    for (uint8_t i = 0; i < 20; ++i) extended.put_u8(8 + i, static_cast<uint8_t>(0xA0 + i));
    start();
    char text[64];
    // Twenty bytes need 2 * 20 digits and a terminator, 41 in all. With 40 the caller gets an
    // empty string rather than a cut identifier.
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), text, 41),
                 "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3");
    std::memset(text, 'x', sizeof text);
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), text, 40), "");
    // Without a buffer the returned pointer is still an empty string, not null.
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), nullptr, 40), "");

    uint8_t raw[32];
    // The size is the capacity on entry and the needed length on return: 10 is too small, so the
    // code is 3 and the size becomes 20.
    uint32_t size = 10;
    EXPECT_EQ(OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(cda(), raw, &size), 3u);
    EXPECT_EQ(size, 20u);
    // A null buffer with size 0 works as a question for the length and gets the same code 3.
    size = 0;
    EXPECT_EQ(OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(cda(), nullptr, &size), 3u);
    EXPECT_EQ(size, 20u);
    size = sizeof raw;
    // Filled with 0xFF, so the zero found just past the identifier must have been written by the
    // call.
    std::memset(raw, 0xFF, sizeof raw);
    EXPECT_EQ(OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(cda(), raw, &size), 1u);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(raw[0], 0xA0);
    EXPECT_EQ(raw[19], 0xB3);
    EXPECT_EQ(raw[20], 0);  // cleared first
    EXPECT_EQ(OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(cda(), raw, nullptr), 2u);

    // Local mode: the text as it is, when it fits with its terminator.
    mode_status(0x1 | 0x2);
    sed_page(kPageMasterKey) = sim::Buffer(33);
    sed_page(kPageMasterKey).put_text(0, "LOCAL-KEY", 33, 0);
    start();
    // Nine characters and the terminator fill exactly 10 bytes; one byte less gives an empty
    // string.
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), text, 10), "LOCAL-KEY");
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), text, 9), "");

    // Management off: nothing to read.
    mode_status(0);
    start();
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), text, 64), "");
    // Set back to the full 32 bytes, so that code 4 cannot stem from a short buffer.
    size = sizeof raw;
    EXPECT_EQ(OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(cda(), raw, &size), 4u);
}

TEST_F(SEDTest, AdapterPasswordCountdown) {
    // The page is the same for all cases, so the two zero results come from the mode word alone:
    // bits 0x1 and 0x8 are both needed.
    sed_page(kPageAdapterPassword) = sim::Buffer(6);
    // Offsets 1 to 4 hold 600 and offset 5 holds 3. The result carries the 3 in its upper 32 bits
    // and the 600 in its lower ones, 0x300000258.
    sed_page(kPageAdapterPassword).put_u8(0, 1).put_u32(1, 600).put_u8(5, 3);
    struct Case {
        const char* name;
        uint32_t mode;
        uint64_t expected;
    };
    const Case cases[] = {
        {"enabled with adapter password", 0x1 | 0x2 | 0x8, (3ull << 32) | 600},
        {"no adapter password", 0x1 | 0x2, 0},
        {"adapter password while not enabled", 0x8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mode_status(c.mode);
        start();
        EXPECT_EQ(OV_GetSEDEncryptionAdapterPasswordStatus(cda()), c.expected);
    }
}

// The four drives separate the conditions: drive 0 is self-encrypting but not foreign, drive 1 is
// foreign with text identifiers, drive 2 has no flag, and drive 3 is foreign with raw identifiers.
TEST_F(SEDTest, ForeignDrivesAndTheirKeyIdentifiers) {
    mode_status(0x1 | 0x2);
    drive(0, kSED);
    drive(1, kForeign);
    drive(2, 0);
    drive(3, kForeign | kRawIds);
    const std::string exact(32, 'K');  // fills its field: no zero byte of its own
    facts::put_foreign_key_strings(ctrl(), 1, "FIRST", exact);
    Bytes first(256, 0), second(256, 0);
    // One identifier counts up and the other down, so swapped fields show at the first byte.
    for (int i = 0; i < 256; ++i) first[i] = static_cast<uint8_t>(i), second[i] = static_cast<uint8_t>(255 - i);
    // The stated lengths are 4 and 300, though a field holds only 256 bytes; the second must come
    // back as 256.
    facts::put_foreign_key_raw(ctrl(), 3, first, second, 4, 300);
    start();

    std::vector<uint16_t> walk;
    // 0xFFFF both starts the walk and marks its end; another value asks for the next foreign drive
    // after it.
    for (uint16_t d = OV_EnumerateControllerForeignSED(cda(), 0xFFFF); d != 0xFFFF;
         d = OV_EnumerateControllerForeignSED(cda(), d))
        walk.push_back(d);
    EXPECT_EQ(walk, (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(_OV_ControllerHasSelfEncryptingDrives(cda()), 1u);

    // Text form: the sizes are the texts' lengths; the 32-character one has no terminator.
    char a[40], b[40];
    uint32_t size_a = 32, size_b = 32;
    std::memset(b, 'x', sizeof b);
    ASSERT_EQ(OV_GetForeignSEDKeyIdentifierRaw(cda(), 1, a, &size_a, b, &size_b), 1u);
    EXPECT_EQ(size_a, 5u);
    EXPECT_EQ(size_b, 32u);
    EXPECT_STREQ(a, "FIRST");
    EXPECT_EQ(std::string(b, 32), exact);
    EXPECT_EQ(b[32], 'x');  // the buffer ends where its size says
    // Four bytes are one too few for "FIRST". The code is 6, and both sizes still come back as the
    // needed lengths, so a caller can retry with larger buffers.
    size_a = 4;
    size_b = 40;
    EXPECT_EQ(OV_GetForeignSEDKeyIdentifierRaw(cda(), 1, a, &size_a, b, &size_b), 6u);
    EXPECT_EQ(size_a, 5u);
    EXPECT_EQ(size_b, 32u);

    // The string getter hands out terminated text: a 32-byte buffer is too small.
    EXPECT_EQ(OV_GetForeignSEDKeyIdentifier(cda(), 1, a, 33, b, 33), a);
    EXPECT_STREQ(a, "FIRST");
    EXPECT_EQ(std::string(b), exact);
    std::memset(b, 'x', sizeof b);
    OV_GetForeignSEDKeyIdentifier(cda(), 1, a, 33, b, 32);
    // This buffer was large enough, yet it is emptied too: for drive 1 one short buffer costs both
    // texts. Drive 3 below keeps its first text when only the second does not fit.
    EXPECT_STREQ(a, "");
    EXPECT_STREQ(b, "");

    // Raw form: lengths held to the 256-byte fields, text as hexadecimal.
    uint8_t raw_a[300], raw_b[300];
    uint32_t raw_size_a = sizeof raw_a, raw_size_b = sizeof raw_b;
    ASSERT_EQ(OV_GetForeignSEDKeyIdentifierRaw(cda(), 3, raw_a, &raw_size_a, raw_b, &raw_size_b), 1u);
    EXPECT_EQ(raw_size_a, 4u);
    EXPECT_EQ(raw_size_b, 256u);
    EXPECT_EQ(Bytes(raw_b, raw_b + 256), second);
    // Four bytes give eight digits and a terminator, so 9 is an exact fit.
    char hex_a[9], hex_b[600];
    OV_GetForeignSEDKeyIdentifier(cda(), 3, hex_a, sizeof hex_a, hex_b, 512);
    EXPECT_STREQ(hex_a, "00010203");
    EXPECT_STREQ(hex_b, "");  // 512 bytes cannot hold 2 * 256 + 1
    OV_GetForeignSEDKeyIdentifier(cda(), 3, hex_a, sizeof hex_a, hex_b, 513);
    EXPECT_EQ(std::string(hex_b).substr(0, 6), "FFFEFD");
    EXPECT_EQ(std::strlen(hex_b), 512u);

    struct Case {
        const char* name;
        uint16_t drive;
        // Only the first size pointer is replaced by null; the second stays valid.
        bool null_size;
        uint32_t code;
    };
    const Case refused[] = {
        {"a null size", 1, true, 3},
        {"a drive that is not foreign", 0, false, 5},
        {"a drive number beyond the records", 400, false, 5},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        uint32_t s1 = 40, s2 = 40;
        EXPECT_EQ(OV_GetForeignSEDKeyIdentifierRaw(cda(), c.drive, a, c.null_size ? nullptr : &s1, b, &s2), c.code);
    }
    // The error is set for page 3 with the drive number 1 as index. Code 2 shows that the call
    // reads the page again, although earlier calls for this drive succeeded.
    ctrl().set_bmic_error(fx::cmd::kManagedSED, 3, 1, sim::Reply::illegal_request());
    uint32_t s1 = 40, s2 = 40;
    EXPECT_EQ(OV_GetForeignSEDKeyIdentifierRaw(cda(), 1, a, &s1, b, &s2), 2u);
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

// The mode bits and a foreign drive are laid out as well, so only the feature flag can account for
// the empty answers.
TEST_F(SEDTest, WithoutManagedSEDsNothingIsReported) {
    fx().feature_pages(facts::facts_pages(0, kNoManagedSED));
    mode_status(0x1 | 0x2 | 0x8);
    drive(1, kForeign);
    start();
    EXPECT_EQ(status(), 0u);
    char text[64];
    EXPECT_STREQ(OV_GetControllerSEDEncryptionMasterKeyIdentifier(cda(), text, sizeof text), "");
    EXPECT_EQ(OV_GetSEDEncryptionAdapterPasswordStatus(cda()), 0u);
    EXPECT_EQ(OV_EnumerateControllerForeignSED(cda(), 0xFFFF), 0xFFFF);
    uint32_t s1 = 40, s2 = 40;
    EXPECT_EQ(OV_GetForeignSEDKeyIdentifierRaw(cda(), 1, text, &s1, text, &s2), 4u);
    // Not one managed-SED command was sent, so the calls above were answered without asking the
    // controller for a page.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kManagedSED), 0u);
}

// ---- Remote volumes and SEPs

class RemoteVolumeTest : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        fx().identify().put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 384);
    }
    // Only the remote volumes given, each with an 8-byte identifier.
    void remote_volumes(const std::vector<std::vector<uint8_t>>& ids) {
        auto& logical = ctrl().logical();
        // Entries with 1 in byte 4 are dropped and the other logical entries stay. remove_if only
        // moves the kept ones forward, so erase has to cut off the tail.
        logical.erase(
            std::remove_if(logical.begin(), logical.end(), [](const auto& d) { return d->entry.raw[4] == 1; }),
            logical.end());
        uint16_t volume = 20;
        for (const auto& id : ids) {
            // The volume numbers count up from 20, while the getters address the volumes by
            // position, starting at 0.
            sim::LunEntry e = sim::remote_volume(volume++);
            for (uint8_t i = 0; i < id.size(); ++i) e.byte(8 + i, id[i]);
            ctrl().add_logical(e);
        }
    }
};

TEST_F(RemoteVolumeTest, CountAndUniqueIDs) {
    remote_volumes({});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerRemoteVolumeCount(cda()), 0u);
    char text[40];
    std::memset(text, 'x', sizeof text);
    EXPECT_STREQ(OV_GetRemoteVolumeUniqueID(cda(), 0, text, sizeof text), "");

    restart();
    remote_volumes({{1, 2, 3, 4, 5, 6, 7, 8}, {0, 0xAA, 0xBB, 0, 0, 0, 0, 9}});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerRemoteVolumeCount(cda()), 2u);
    // The identifier is printed as 16 bytes, so 32 digits and a terminator need 33. Only 8 bytes
    // are set here and the second half reads as zeros.
    EXPECT_STREQ(OV_GetRemoteVolumeUniqueID(cda(), 0, text, 33), "01020304050607080000000000000000");
    // Zero bytes keep both their digits, also at the front, so the text has the same length for
    // every value.
    EXPECT_STREQ(OV_GetRemoteVolumeUniqueID(cda(), 1, text, 33), "00AABB00000000090000000000000000");
    EXPECT_STREQ(OV_GetRemoteVolumeUniqueID(cda(), 2, text, 33), "");
    std::memset(text, 'x', sizeof text);
    // The size must be greater than 2 * 16, so 32 is refused and the failed assertion is logged.
    EXPECT_STREQ(OV_GetRemoteVolumeUniqueID(cda(), 0, text, 32), "");
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size > 2*sizeof(((RemoteVolumeRecord*)0)->device_unique_id)' "
                       "failed: Destination for remote volume unique volume ID not large enough\n"));
    std::memset(text, 'x', sizeof text);
    // Size 0 leaves no room even for a terminator, so the buffer comes back untouched.
    EXPECT_EQ(OV_GetRemoteVolumeUniqueID(cda(), 0, text, 0), text);
    EXPECT_EQ(text[0], 'x');
    // Null in gives null out, unlike the master key getter, which answers a null buffer with an
    // empty string.
    EXPECT_EQ(OV_GetRemoteVolumeUniqueID(cda(), 0, nullptr, 33), nullptr);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'volume_id_buffer != NULL' failed: Destination for remote volume unique ID NULL\n"));
}

TEST_F(RemoteVolumeTest, SEPWalkSkipsExpandersAndDrives) {
    // Place inside the identify page where this test puts its own map; the offset field is pointed
    // at it below.
    constexpr size_t kNonDiskMapAt = 800;
    sim::Buffer& identify = fx().identify();
    // Only the devices laid out here: no present-drive map, a non-disk map of our own.
    identify.put_u16(fx::identify::kOffsetToExtendedDrivePresentMap, 0);
    identify.put_u16(fx::identify::kOffsetToExtendedNonDiskMap, kNonDiskMapAt);
    // 48 bytes of 8 bits cover the numbers 0 to 383. They are cleared first because the loop below
    // only adds bits.
    for (size_t i = 0; i < 48; ++i) identify.put_u8(kNonDiskMapAt + i, 0);
    struct Device {
        uint16_t number;
        uint8_t type;
    };
    // A SEP, an expander, a drive type and another SEP, all in the non-disk map.
    for (const Device& d : {Device{340, 6}, Device{341, 5}, Device{342, 1}, Device{383, 6}}) {
        // Device 340 is bit 4 of map byte 42. Devices 341 and 342 share that byte, so its old
        // value must be kept when a bit is added. Device 383 is bit 7 of byte 47, the last one of
        // the map.
        identify.put_u8(kNonDiskMapAt + d.number / 8,
                        static_cast<uint8_t>(identify.u8(kNonDiskMapAt + d.number / 8) | (1u << (d.number % 8))));
        sim::config::pd_identify(ctrl(), d.number).resize(pd::kSize).put_u8(pd::kDeviceType, d.type);
    }
    // A SEP type outside the map is no SEP of the walk.
    sim::config::pd_identify(ctrl(), 345).resize(pd::kSize).put_u8(pd::kDeviceType, 6);
    ASSERT_EQ(init(), 1u);
    std::vector<uint16_t> walk;
    for (uint16_t s = OV_EnumerateControllerSEPs(cda(), 0xFFFF); s != 0xFFFF; s = OV_EnumerateControllerSEPs(cda(), s))
        walk.push_back(s);
    // 383 is the highest number below the maximum of 384, so the walk must reach the very end of
    // the map.
    EXPECT_EQ(walk, (std::vector<uint16_t>{340, 383}));
    EXPECT_EQ(OV_PhysicalDeviceType(cda(), 341), 1u);
    EXPECT_EQ(OV_PhysicalDeviceType(cda(), 342), 0u);
    EXPECT_EQ(OV_PhysicalDeviceType(cda(), 384), 255u);
}

TEST_F(RemoteVolumeTest, SEPDescriptorIsKeptInTheArea) {
    ASSERT_EQ(init(), 1u);
    SC_DEVICE_DESCRIPTOR* sep = _OV_GetSEPDescriptor(cda(), sim::defaults::kSep);
    ASSERT_NE(sep, nullptr);
    // A second call must hand out the same descriptor, not a new one.
    EXPECT_EQ(_OV_GetSEPDescriptor(cda(), sim::defaults::kSep), sep);
    uint8_t number[2] = {};
    ASSERT_EQ(SC_GetDeviceSystemProperty(sep, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number, sizeof number), 0u);
    // The property arrives as two bytes, low byte first, and is put together by hand.
    EXPECT_EQ(number[0] | number[1] << 8, sim::defaults::kSep);
    EXPECT_EQ(_OV_GetSEPDescriptor(cda(), 384), nullptr);
}

// A SEP's identity getters answer what the drive getters answer for its number.
TEST_F(RemoteVolumeTest, SEPGettersAreTheDriveGetters) {
    const uint16_t sep = sim::defaults::kSep;
    sim::config::pd_identify(ctrl(), sep)
        .resize(pd::kSize)
        .put_u8(pd::kDeviceType, 6)
        .put_text(pd::kFirmwareRevision, "SEP1.23", 8, ' ')
        .put_text(pd::kDriveModel, "BACKPLANE-SEP", 40, ' ')
        .put_text(pd::kPhysicalPort, "2I", 2, ' ')
        .put_u8(pd::kPhysicalBox, 3)
        .put_bytes(pd::kWWID, Bytes{0x50, 0x01, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(init(), 1u);
    struct Case {
        const char* name;
        // Both getters are wrapped in one signature that hides the extra arguments of the WWID and
        // location calls, so a single loop can compare every pair.
        std::function<std::string(char*, uint32_t)> sep, drive;
    };
    const Case cases[] = {
        {"model", [&](char* b, uint32_t n) { return std::string(OV_GetSEPModel(cda(), sep, b, n)); },
         [&](char* b, uint32_t n) { return std::string(OV_GetPhysicalDriveModel(cda(), sep, b, n)); }},
        {"firmware", [&](char* b, uint32_t n) { return std::string(OV_GetSEPFirmwareVersion(cda(), sep, b, n)); },
         [&](char* b, uint32_t n) { return std::string(OV_GetPhysicalDriveFirmwareVersion(cda(), sep, b, n)); }},
        {"WWID as text", [&](char* b, uint32_t n) { return std::string(OV_GetSEPWWID(cda(), sep, b, n, 1)); },
         [&](char* b, uint32_t n) { return std::string(OV_GetPhysicalDriveWWID(cda(), sep, b, n, 1)); }},
        {"location", [&](char* b, uint32_t n) { return std::string(OV_GetSEPLocation(cda(), sep, 1, b, n)); },
         [&](char* b, uint32_t n) { return std::string(OV_GetPhysicalDriveLocation(cda(), sep, 1, b, n)); }},
        {"port", [&](char* b, uint32_t n) { return std::string(OV_GetSEPLocation(cda(), sep, 2, b, n)); },
         [&](char* b, uint32_t n) { return std::string(OV_GetPhysicalDriveLocation(cda(), sep, 2, b, n)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char a[80] = {}, b[80] = {};
        const std::string from_sep = c.sep(a, sizeof a);
        // Two empty strings would compare equal, so a pair of getters that both find nothing is
        // caught here.
        EXPECT_FALSE(from_sep.empty());
        EXPECT_EQ(from_sep, c.drive(b, sizeof b));
    }
}

}  // namespace
