// Controller encryption status and the drive encryption information words,
// built from buffers laid out by their documented offsets.
#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace fx = sim::fixture;
namespace pd = sim::config::pd;
namespace lds = sim::config::lds;
using fx::cmd::kEncryption;
using sim::Bytes;

// These are passed as the second argument of the encryption command's buffer lookups and journal
// counts, which is how a test picks the page it fills or checks.
constexpr uint32_t kPageRecovery = 3, kPageBootPassword = 6, kPageIkek = 7, kPageBootStatus = 8,
                   kPagePasswordStatus = 9, kPageKeyManager = 10, kPageRoles = 2, kPageKekCache = 1, kPageFeatures = 13;
// Tests that leave those two pages alone OR this into the word they expect. The page test writes
// both pages with values that add no bits, such as start-up state 2 and retrieval 9, so its
// expected words stand without it.
constexpr uint64_t kBaseline = (1ull << 30) | (1ull << 21);  // zeroed boot status and key manager pages

using sim::config::express_question;

// Tests put the simulated replies in place first and call init() afterwards; table-driven tests
// also call restart() at the top of each pass, before any setup for that case.
class EncryptionStatusTest : public kvtest::CdaTest {
protected:
    // Default pages plus encryption (7/1 bit 0, `extra` more bits of that byte),
    // SED reporting (6/1 byte 1 bit 4) and managed SED (0x11/1 bit 0).
    void pages(uint8_t encryption_byte = 0x01, bool sed = true, bool managed_sed = true) {
        // Each call starts from a new default set, so the options of an earlier call do not carry
        // over into a later one.
        auto p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, encryption_byte}}));
        if (sed) p.page(0x6, 0x1, fx::page_data(4, {{1, 0x10}}));
        if (managed_sed) p.page(0x11, 0x1, fx::page_data(4, {{0, 0x01}}));
        fx().feature_pages(p);
    }
    void identify_status(uint32_t e) { fx().identify().put_u32(fx::identify::kEncryptionStatus, e); }
    // Returns a reference, so a test sizes the page and writes fields straight into the buffer
    // that answers the command.
    sim::Buffer& page(uint32_t n) { return ctrl().bmic_buffer(kEncryption, n, 0); }
    uint64_t status() { return OV_GetControllerEncryptionStatus(cda()); }

    // One drive's identify reply: a disk with its feature and misc flags.
    void drive(uint16_t number, uint32_t features, uint32_t misc = 0) {
        sim::config::pd_identify(ctrl(), number)
            .resize(pd::kSize)
            .put_u16(pd::kBlockSize, 512)
            .put_u8(pd::kDeviceType, 1)
            .put_u32(pd::kMiscDriveFlags, misc)
            .put_u32(pd::kDriveFeatureFlags, features);
    }
    // One logical drive's status: encryption flags, fixed length, additional
    // flags and managed SED flags.
    void ld_status(uint16_t ld, uint8_t flags, uint32_t fixed, uint8_t additional = 0, uint8_t sed = 0) {
        // The buffer has its full size and total length whatever the caller passes as fixed. A
        // case can therefore declare a short fixed part while the additional flags are still
        // physically present, which shows that the declared length decides whether they are used.
        fx().logical_drive_status(ld)
            .resize(lds::kSize)
            .put_u32(lds::kTotalStructureLength, lds::kSize)
            .put_u8(lds::kEncryptionFlags, flags)
            .put_u32(lds::kFixedStructureLength, fixed)
            .put_u8(lds::kAdditionalEncryptionFlags, additional)
            .put_u8(lds::kManagedSEDVolumeFlags, sed);
    }
};

// Identify reports every bit set, so a zero word can only come from the cleared feature bit. The
// journal check adds that no encryption page is requested either.
TEST_F(EncryptionStatusTest, NoEncryptionSupportGivesZeroWhateverIdentifySays) {
    pages(0x00);
    identify_status(0xFFFFFFFF);
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(journal().count_bmic(kEncryption), 0u);
}

TEST_F(EncryptionStatusTest, IdentifyBitsLandWhereTheWordSays) {
    struct Case {
        const char* name;
        uint32_t e;
        uint64_t bits;
    };
    // Most rows set one identify bit and expect one word bit, often at a different position. Bits
    // 20 and up are compared as a number: 1 sets word bit 20, while 3 sets nothing although its
    // lowest bit is also on. Bit 16 alone gives word bit 2; the further bit 4 depends on the
    // recovery page, which is not filled in here.
    const Case kCases[] = {
        {"enabled", 1u << 0, 1ull << 0},
        {"local key", 1u << 2, 1ull << 1},
        {"configured", 1u << 11, 1ull << 3},
        {"key cache", 1u << 10, 1ull << 6},
        {"user password", 1u << 12, 1ull << 7},
        {"firmware locked", 1u << 14, 1ull << 8},
        {"local key name", 1u << 17, 1ull << 9},
        {"drives locked", 1u << 18, 1ull << 10},
        {"plaintext", 1u << 19, 1ull << 11},
        {"remote key name", 1u << 27, 1ull << 14},
        {"bit 28", 1u << 28, 1ull << 15},
        {"master key reset", 1u << 8, 1ull << 16},
        {"self tests", 1u << 3, 1ull << 17},
        {"key NVRAM", 1u << 4, 1ull << 18},
        {"clock SRAM", 1u << 5, 1ull << 19},
        {"NVRAM corrupted: nibble 1", 1u << 20, 1ull << 20},
        {"nibble 3 is not 1", 3u << 20, 0},
        {"bits not carried", (1u << 1) | (1u << 31), 0},
        {"recovery set, no filler", 1u << 16, 1ull << 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        pages();
        identify_status(c.e);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(status(), kBaseline | c.bits);
    }
}

TEST_F(EncryptionStatusTest, ExpressModeNeedsTheWholeFiller) {
    struct Case {
        const char* name;
        Bytes question;
        uint64_t bits;
    };
    Bytes last_differs = express_question();
    // The question has to be at least 256 bytes long for this index to be valid. Changing only its
    // final byte catches a comparison that stops early.
    last_differs[255] = 'x';
    Bytes first_differs = express_question();
    // Flipping a bit guarantees a different byte whatever the filler starts with.
    first_differs[0] ^= 1;
    const Case kCases[] = {
        {"the filler", express_question(), (1ull << 2) | (1ull << 4)},
        {"last byte differs", last_differs, 1ull << 2},
        {"first byte differs", first_differs, 1ull << 2},
        {"an ordinary question", Bytes{'W', 'h', 'o', '?'}, 1ull << 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        pages();
        // Identify bit 16 is on in every case, so word bit 2 is always expected and only the
        // content of the question decides bit 4.
        identify_status(1u << 16);
        ctrl().set_bmic(kEncryption, kPageRecovery, 0, c.question);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(status(), kBaseline | c.bits);
    }
}

TEST_F(EncryptionStatusTest, TheEncryptionPagesFillTheirBits) {
    struct Case {
        const char* name;
        uint16_t boot_password;
        uint32_t complete, boot_flags;
        uint8_t retrieval, connection;
        Bytes ikek;  // empty: unreadable
        uint64_t word;
    };
    const uint64_t k = 1ull;
    // Start-up flags count only in state 1, and only their low four bits: 0xFF becomes 0xF at bit
    // 32. Connection is looked at only for retrieval 3, where 1 adds bits 26 and 27, 3 adds 26 and
    // 29, and 6 adds nothing. The first three key exchange bytes go to bits 36, 44 and 52, and the
    // fourth, 0xEE, is dropped. If that page fails, the three bytes read as 0xFF and init() must
    // still report ready.
    const Case kCases[] = {
        {"boot password bits", 0x7, 2, 0, 9, 0, {0, 0, 0, 0}, (k << 12) | (k << 5) | (k << 13)},
        {"start-up complete", 0, 1, 0xFF, 9, 0, {0, 0, 0, 0}, (k << 31) | (0xFull << 32)},
        {"start-up state 2 sets nothing", 0, 2, 0xF, 9, 0, {0, 0, 0, 0}, 0},
        {"retrieval 2 ignores connection 5", 0, 2, 0, 2, 5, {0, 0, 0, 0}, k << 23},
        {"retrieval 3, connection 1", 0, 2, 0, 3, 1, {0, 0, 0, 0}, (k << 24) | (k << 26) | (k << 27)},
        {"retrieval 3, connection 3", 0, 2, 0, 3, 3, {0, 0, 0, 0}, (k << 24) | (k << 26) | (k << 29)},
        {"retrieval 3, connection 6", 0, 2, 0, 3, 6, {0, 0, 0, 0}, k << 24},
        {"key exchange bytes",
         0,
         2,
         0xF,
         9,
         0,
         {4, 0x35, 0xC3, 0xEE},
         (4ull << 36) | (0x35ull << 44) | (0xC3ull << 52)},
        {"key exchange unreadable", 0, 2, 0, 9, 0, {}, 0xFFFFFFull << 36},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        pages();
        page(kPageBootPassword).resize(4).put_u16(0, c.boot_password);
        page(kPageBootStatus).resize(8).put_u32(0, c.complete).put_u32(4, c.boot_flags);
        page(kPageKeyManager).resize(4).put_u8(0, c.retrieval).put_u8(1, c.connection);
        // An empty vector marks a failing page, unlike four zero bytes, which are a readable page
        // that adds no bits.
        if (c.ikek.empty())
            ctrl().set_bmic_error(kEncryption, kPageIkek, 0, sim::Reply::illegal_request());
        else
            ctrl().set_bmic(kEncryption, kPageIkek, 0, c.ikek);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(status(), c.word);
    }
}

TEST_F(EncryptionStatusTest, PhysicalDriveInformation) {
    struct Case {
        const char* name;
        uint32_t features, misc;
        uint64_t info;
    };
    // The thirteen bits of the long row fill result bits 2 to 14 without a gap, hence 0x7FFC.
    // Feature bits 5 and 11 count only together with SED bit 0: with it they give bits 22 and 23,
    // so 0x400001 and 0x800001, and without it nothing.
    const Case kCases[] = {
        {"SED", 1u << 0, 0, 0x1},
        {"encrypted data", 0, 1u << 1, 0x2},
        {"feature bits",
         (1u << 8) | (1u << 6) | (1u << 7) | (1u << 9) | (1u << 10) | (1u << 12) | (1u << 13) | (1u << 14) |
             (1u << 15) | (1u << 16) | (1u << 17) | (1u << 19) | (1u << 18),
         0, 0x7FFC},
        {"security locked without SED", 1u << 5, 0, 0},
        {"security locked SED", (1u << 5) | 1u, 0, 0x400001},
        {"owned without SED", 1u << 11, 0, 0},
        {"owned SED", (1u << 11) | 1u, 0, 0x800001},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        pages();
        // Number 300 does not fit in one byte, so a lookup that kept only the low byte would miss
        // this drive.
        drive(300, c.features, c.misc);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_GetPhysicalDriveEncryptionInfo(cda(), 300), c.info);
    }
    EXPECT_EQ(OV_GetPhysicalDriveEncryptionInfo(cda(), 384), 0u);
    // Cut to 16 bits this would be 300, which still answers 0x800001 from the last case; zero
    // shows that the whole number is range checked.
    EXPECT_EQ(OV_GetPhysicalDriveEncryptionInfo(cda(), 0x10000 + 300), 0u);
}

TEST_F(EncryptionStatusTest, PhysicalDriveInformationNeedsSEDSupport) {
    // The drive offers every feature bit, so the zero result and the absent identify command both
    // follow from leaving out the SED reporting page.
    pages(0x01, false);
    drive(1, 0xFFFFFFFF);
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(OV_GetPhysicalDriveEncryptionInfo(cda(), 1), 0u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyPhysicalDrive), 0u);
}

TEST_F(EncryptionStatusTest, LogicalDriveInformationFromTheStatusSummary) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t fixed;
        uint8_t additional, sed;
        uint32_t info;
    };
    // Flag bit 0 gates the low six bits: 0x3E gives 0 and 0x3F passes whole. The additional byte
    // counts from fixed length 1052, even for a drive that is not encrypted. Its bits 0 and 1
    // become 0x100 and 0x400, and the value above them is stored plus one at bit 12: 0x13 holds 4
    // there and gives 0x5000, while 5 falls back to 0x1000. The two managed SED bits move to bits
    // 16 and 17.
    const Case kCases[] = {
        {"not encrypted", 0x3E, 1051, 0, 0, 0},
        {"encrypted with transitions", 0x3F, 1051, 0, 0, 0x3F},
        {"fixed length 1051: no bits 8-14", 0x01, 1051, 0xFF, 0, 0x1},
        {"fixed length 1052, A = 0", 0x00, 1052, 0x00, 0, 0x1000},
        {"volatile key and backup, k = 4", 0x00, 1052, 0x13, 0, 0x100 | 0x400 | 0x5000},
        {"k = 5 gives 1", 0x00, 1052, 5 << 2, 0, 0x1000},
        {"managed SED flags", 0x00, 1060, 0, 0x3, 0x1000 | 0x10000 | 0x20000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        pages();
        ld_status(5, c.flags, c.fixed, c.additional, c.sed);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(_OV_GetLogicalDriveEncryptionInfo(cda(), 5), c.info);
    }
    EXPECT_EQ(OV_GetLogicalDriveEncryptionInfo(cda(), 64), 0u);
    // The low 16 bits are 5, a drive that has a nonzero result from the last case, so zero rules
    // out truncation of the number.
    EXPECT_EQ(_OV_GetLogicalDriveEncryptionInfo(cda(), 0x10005), 0u);
}

TEST_F(EncryptionStatusTest, PasswordStatusAndRoleCapabilities) {
    pages();
    identify_status(1u << 11);
    // Each role has two 32-bit values, at offsets 4 and 8 for role 0 and at 12 and 16 for role 1.
    // The first becomes the low half of the result and the second the high half.
    page(kPagePasswordStatus).resize(20).put_u32(4, 3).put_u32(8, 0x44).put_u32(12, 0).put_u32(16, 0x55);
    // Role records start at offset 4 and are 20 bytes apart, with the capabilities 16 bytes into
    // each: 4 + 16 for role 0 and 24 + 16 for role 1.
    page(kPageRoles).resize(204).put_u32(0, 2).put_u32(4 + 16, 0x41).put_u32(24 + 16, 0x40);
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(OV_GetEncryptionPasswordStatus(cda(), 0), 3u | (0x44ull << 32));
    EXPECT_EQ(OV_GetEncryptionPasswordStatus(cda(), 1), 0x55ull << 32);
    // Taken before the call with role 2, so the later comparison proves that an out-of-range role
    // is turned down without reading the page.
    const size_t page_reads = journal().count_bmic(kEncryption, kPagePasswordStatus);
    EXPECT_EQ(page_reads, 2u);  // never cached
    EXPECT_EQ(OV_GetEncryptionPasswordStatus(cda(), 2), 0u);
    EXPECT_EQ(journal().count_bmic(kEncryption, kPagePasswordStatus), page_reads);

    EXPECT_EQ(OV_GetEncryptionUserCapabilities(cda(), 0), 0x41u);
    EXPECT_EQ(OV_GetEncryptionUserCapabilities(cda(), 1), 0x40u);
    EXPECT_EQ(OV_GetEncryptionUserCapabilities(cda(), 2), 0u);
}

TEST_F(EncryptionStatusTest, PasswordStatusNeedsAConfigurationOutsideExpressMode) {
    pages();
    // Bit 11 meets the configuration condition, leaving bit 16 together with the filler question
    // as the reason for the zero result.
    identify_status(1u << 16 | 1u << 11);
    ctrl().set_bmic(kEncryption, kPageRecovery, 0, express_question());
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(OV_GetEncryptionPasswordStatus(cda(), 0), 0u);
    EXPECT_EQ(journal().count_bmic(kEncryption, kPagePasswordStatus), 0u);
}

TEST_F(EncryptionStatusTest, UserRoleWithoutItsFeatureLoadsNoAttributes) {
    pages(0x41);                                                   // encryption with the feature breakout
    page(kPageFeatures).resize(512).put_u8(0, 1).put_u8(4, 0xFB);  // every feature of byte 0 but bit 2
    // Role 1 has a nonzero capability waiting in the page, so a zero answer means the page was not
    // used, which the journal count confirms.
    page(kPageRoles).resize(204).put_u32(24 + 16, 0x40);
    ASSERT_EQ(init(), OV_CDA_READY);
    EXPECT_EQ(OV_GetEncryptionUserCapabilities(cda(), 1), 0u);
    EXPECT_EQ(journal().count_bmic(kEncryption, kPageRoles), 0u);
}

TEST_F(EncryptionStatusTest, KeyCacheStatus) {
    struct Case {
        const char* name;
        uint32_t flags, settings, e;
        uint64_t word;
    };
    // Flag bit 0 validates the rest: 0x6 yields 0 even though the settings and identify bit 10 are
    // on. Flag bit 1 admits the count 5 into the low half and bit 2 admits the count 9 from bit 16
    // up. The page holds both counts in every case, so a missing count is due to its flag.
    const Case kCases[] = {
        {"attributes not valid", 0x6, 0x2, 1u << 10, 0},
        {"both counts", 0x7, 0, 0, 0x0009'0005},
        {"first count only", 0x3, 0, 0, 0x5},
        {"second option and key cache enabled", 0x1, 0x2, 1u << 10, (1ull << 62) | (1ull << 63)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        pages();
        identify_status(c.e);
        page(kPageKekCache).resize(20).put_u32(0, c.flags).put_u16(8, 5).put_u16(14, 9).put_u32(16, c.settings);
        ASSERT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_GetControllerEncryptionKeyCacheStatus(cda()), c.word);
    }
}

// Arrays 0 (logical drives 1 and 0 on drives 0 and 1) and 1 (logical drive 3
// on drive 2, drive 3 its spare), with bEncryptionFlags per logical drive.
class EncryptedArraysTest : public EncryptionStatusTest {
protected:
    // 0xFF stands for no drive with a missing key, so it cannot be used as a logical drive number
    // here.
    void arrays(std::initializer_list<uint16_t> encrypted, uint8_t key_missing_ld = 0xFF) {
        restart();
        sim::config::lay_out_arrays(ctrl());
        pages();
        for (uint16_t ld : encrypted) fx().logical_drive_status(ld).put_u8(lds::kEncryptionFlags, 0x01);
        if (key_missing_ld != 0xFF)
            fx().logical_drive_status(key_missing_ld).resize(lds::kSize).put_u8(lds::kUnitStatus, 20);
        ASSERT_EQ(init(), OV_CDA_READY);
    }
};

TEST_F(EncryptedArraysTest, DrivesUnderEncryptionCountEachArrayOnce) {
    struct Case {
        const char* name;
        std::initializer_list<uint16_t> encrypted;
        uint32_t count;
    };
    // One encrypted logical drive is enough to count all data drives of its array, and a second
    // one adds nothing: {0} and {0, 1} both give 2. Array 1 gives 1 because its spare is left out,
    // and the two arrays together give 3.
    const Case kCases[] = {
        {"nothing encrypted", {}, 0},
        {"the second logical drive of array 0", {0}, 2},
        {"both logical drives of array 0", {0, 1}, 2},
        {"array 1", {3}, 1},
        {"every logical drive", {0, 1, 3}, 3},
        {"a logical drive that is not configured", {2}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        arrays(c.encrypted);
        EXPECT_EQ(OV_GetControllerEncryptionPhysicalDriveCount(cda()), c.count);
    }
}

TEST_F(EncryptedArraysTest, DrivesUnderEncryptionNeedEncryptionSupport) {
    arrays({0, 1, 3});
    // arrays() has already initialized with encryption supported, so the changed pages take effect
    // through the reinitialization below. The same layout counts 3 drives while support is
    // present.
    pages(0x00);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    EXPECT_EQ(OV_GetControllerEncryptionPhysicalDriveCount(cda()), 0u);
}

TEST_F(EncryptedArraysTest, EncryptedLogicalDriveWithMissingKey) {
    struct Case {
        const char* name;
        uint8_t ld;
        uint32_t found;
    };
    // No encryption flag is set in these cases; unit status 20 alone makes a configured drive
    // count. Drives 3 and 0 sit at opposite ends of the configured numbers, so a search that skips
    // either end fails, and drive 2 shows that status from an unconfigured number is ignored.
    const Case kCases[] = {
        {"none", 0xFF, 0},
        {"the last configured logical drive", 3, 1},
        {"the first one", 0, 1},
        {"a logical drive that is not configured", 2, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        arrays({}, c.ld);
        EXPECT_EQ(_OV_ControllerHasEncryptedLogicalDriveWithMissingKey(cda()), c.found);
    }
}

}  // namespace
