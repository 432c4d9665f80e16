// Encryption, managed-SED and SPDM buffers: one command per cached page until
// the cache is dropped, closed gates that send nothing, the master key
// identifier in its two forms, and the uncached readers.
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
using sim::fixture::cmd::kEncryption;
using sim::fixture::cmd::kManagedSED;

// Each row ties a loader to the command and page number it must send, so the tests can loop over
// the cached pages and look for exactly that command in the journal. A page added here is picked
// up by the caching, re-enumeration and closed-gate tests alike.
struct Page {
    const char* name;
    uint32_t (*load)(PCDA);
    uint8_t cmd;
    uint32_t page;
};
// A page number means nothing without its command: page 2 is the role attributes under kEncryption
// and the managed SED status under kManagedSED. The caching test expects 1 from each loader, so
// the configuration laid out in SetUp has to open the gate of every row.
const Page kPages[] = {
    {"recovery question", OV_RequestEncryptionPasswordRecoveryQuestion, kEncryption, 3},
    {"boot password status", OV_RequestEncryptionBootPasswordStatus, kEncryption, 6},
    {"key manager status", OV_RequestEncryptionKeyManagerStatus, kEncryption, 10},
    {"role attributes", OV_RequestEncryptionRoleAttributes, kEncryption, 2},
    {"server name", OV_RequestEncryptionServerName, kEncryption, 5},
    {"IKEK status", OV_RequestEncryptionIKekStatus, kEncryption, 7},
    {"KEK cache attributes", OV_RequestEncryptionKekCacheAttributes, kEncryption, 1},
    {"boot status", OV_RequestEncryptionBootStatus, kEncryption, 8},
    {"encryption features", OV_RequestEncryptionFeatures, kEncryption, 13},
    {"managed SED status", OV_RequestManagedSEDStatus, kManagedSED, 2},
    {"master key identifier", OV_RequestManagedSEDMasterKeyIdentifier, kManagedSED, 4},
};

// The result carries no terminating zero, so a search for it matches whatever byte follows the
// text.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

class EncryptionBuffers : public kvtest::CdaTest {
protected:
    // The configuration is laid over the controller after the base set-up. init() is left to each
    // test, which can first change feature pages, identify data or errors.
    void SetUp() override {
        CdaTest::SetUp();
        cfg::lay_out_configuration(ctrl());
    }
    // Counts the command whatever its page, which is what a test needs to show that nothing at all
    // was sent.
    size_t sent(uint8_t cmd) { return journal().count_bmic(cmd); }
    // Counts one page at one index. The index matters for the CBEKMS status, which is expected at
    // page 6 with index 0x100 and would not be found under the default of 0.
    size_t sent(uint8_t cmd, uint32_t page, uint16_t index = 0) { return journal().count_bmic(cmd, page, index); }
    // Changes the identify data the controller answers with, so it is called before init().
    void sed_mode_status(uint32_t value) {
        fx().identify().put_u32(sim::fixture::identify::kManagedSEDModeStatus, value);
    }
};

TEST_F(EncryptionBuffers, EachPageIsReadOnceUnderItsBitUntilReinitialization) {
    ASSERT_EQ(init(), 1u);
    // The second round shows that re-initialization drops the cached pages: if a page stayed
    // cached, its first load would send nothing and the count would be 0 instead of 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "after initialization" : "after re-initialization");
        for (const Page& p : kPages) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(p.load(cda()), 1u);
            EXPECT_EQ(sent(p.cmd, p.page), 1u);
            // The total number of commands is compared, not the count for this page, so a second
            // load that sent some other command would fail too.
            const size_t before = journal().commands.size();
            EXPECT_EQ(p.load(cda()), 1u);
            EXPECT_EQ(journal().commands.size(), before) << "a cached page costs no command";
        }
        ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
        // Clearing comes after the re-initialization, so round two counts from zero. Otherwise the
        // read from round one would still be in the journal and the count would be 2.
        sim::model().clear_journal();
    }
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

TEST_F(EncryptionBuffers, PagesLandInTheArea) {
    ASSERT_EQ(init(), 1u);
    // The results are ignored here because the caching test already checks them; this test looks
    // only at the stored bytes. Their offsets are not pinned, as any result of find() from 0 up is
    // accepted.
    for (const Page& p : kPages) p.load(cda());
    EXPECT_GE(find(bytes_of("What is the answer?")), 0);
    EXPECT_GE(find(bytes_of("keys.example")), 0);
    // The text identifier is stored as a u16 length, a zero word and the bytes.
    EXPECT_GE(find({3, 0, 0, 0, 'K', 'E', 'Y', 0}), 0);
}

TEST_F(EncryptionBuffers, ReenumerationReadsEveryPageOnce) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);
    for (const Page& p : kPages) {
        SCOPED_TRACE(p.name);
        // The journal is not cleared after init(), so this count spans both calls: a page read
        // once by each would show as 2.
        EXPECT_EQ(sent(p.cmd, p.page), 1u);
    }
}

TEST_F(EncryptionBuffers, ClosedGatesSendNothing) {
    // The default controller's pages name no encryption, SED or SPDM support.
    fx().feature_pages(sim::fixture::default_feature_pages());
    ASSERT_EQ(init(), 1u);
    for (const Page& p : kPages) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.load(cda()), 0u);
    }
    // The size suits the largest reader, the certificate chain, whose last byte is at index 32771.
    // The 0xAA fill makes a write or a clearing to zero visible.
    std::vector<uint8_t> buffer(32772, 0xAA);
    EXPECT_EQ(OV_RequestManagedSEDAdapterPasswordStatus(cda(), buffer.data(), 6), 0u);
    EXPECT_EQ(OV_RequestCBEKMSStatus(cda(), buffer.data()), 0u);
    EXPECT_EQ(OV_RequestSPDMControllerInfo(cda(), buffer.data()), 0u);
    EXPECT_EQ(OV_RequestSPDMSlotInfo(cda(), 2, buffer.data()), 0u);
    EXPECT_EQ(OV_RequestSPDMCertificateChainInfo(cda(), 2, buffer.data()), 0u);
    EXPECT_EQ(OV_RequestSPDMAuthorityKeyIdentifier(cda(), buffer.data()), 0u);
    // Whole-command counts are summed, so a read of any page under these three commands breaks the
    // test, not just the pages in the table.
    EXPECT_EQ(sent(kEncryption) + sent(kManagedSED) + sent(sim::fixture::cmd::kSPDM), 0u);
    EXPECT_EQ(buffer[0], 0xAA) << "an unsupported read leaves the caller's buffer alone";
}

TEST_F(EncryptionBuffers, FeaturesNeedTheBreakoutEvenWithEncryption) {
    auto pages = sim::fixture::default_feature_pages();
    // Only bit 0 of byte 0 is set on page 7/1. That is enough for the boot status, which returns 1
    // and sends page 8, but not for the features, which return 0 without sending page 13.
    pages.page(0x7, 0x1, sim::fixture::page_data(4, {{0, 0x01}}));  // encryption only
    fx().feature_pages(pages);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestEncryptionFeatures(cda()), 0u);
    EXPECT_EQ(OV_RequestEncryptionBootStatus(cda()), 1u);
    EXPECT_EQ(sent(kEncryption, 13), 0u);
    EXPECT_EQ(sent(kEncryption, 8), 1u);
}

TEST_F(EncryptionBuffers, FailedReadLeavesTheBitClearAndIsTriedAgain) {
    // The error is bound to page 5 at index 0, so only the server name read is made to fail.
    ctrl().set_bmic_error(kEncryption, 5, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestEncryptionServerName(cda()), 0u);
    EXPECT_EQ(OV_RequestEncryptionServerName(cda()), 0u);
    // Two calls must give two commands. Had the failed read set the cached bit, the second call
    // would have sent nothing and the count would be 1.
    EXPECT_EQ(sent(kEncryption, 5), 2u);
}

TEST_F(EncryptionBuffers, TextMasterKeyIdentifierLength) {
    struct Case {
        const char* name;
        std::string text;
        uint8_t length;
    };
    const Case kCases[] = {
        {"three characters then zeros", "KEY", 3},
        {"32 characters without a zero", std::string(32, 'Z'), 32},
        {"empty", "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cfg::managed_sed_page(ctrl(), 4) = sim::Buffer(33);
        // The text fills a 32-byte field padded with zeros, and the 'X' sits right behind it at
        // offset 32. With 32 letters Z there is no zero inside the field, so a reader that looked
        // for one would run into the 'X' and store 33.
        cfg::managed_sed_page(ctrl(), 4).put_text(0, c.text, 32, 0).put_u8(32, 'X');
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_RequestManagedSEDMasterKeyIdentifier(cda()), 1u);
        EXPECT_EQ(sent(kManagedSED, 4), 1u);
        EXPECT_EQ(sent(kManagedSED, 8), 0u);
        // Byte 33 of the reply is not kept: a zero follows the text.
        std::vector<uint8_t> stored(4 + c.text.size() + 1, 0);
        // "KEY" gives 3, 0, 0, 0, 'K', 'E', 'Y', 0: the length in the low byte, the zero word, the
        // text and the closing zero.
        stored[0] = c.length;
        for (size_t i = 0; i < c.text.size(); ++i) stored[4 + i] = static_cast<uint8_t>(c.text[i]);
        EXPECT_GE(find(stored), 0);
        // Ends the session so that the next init() works with the rewritten page and the count of
        // one command holds for each case.
        uninit();
    }
}

TEST_F(EncryptionBuffers, ExtendedMasterKeyIdentifierInRemoteMode) {
    struct Case {
        const char* name;
        uint32_t size;
        bool loaded;
        uint16_t kept;
        const char* log;
    };
    const Case kCases[] = {
        {"300 bytes are cut to 256", 300, true, 256,
         "Master key identifier size larger than identifier buffer, dwMasterKeyIdentifierSize=300"},
        {"256 bytes fit", 256, true, 256, nullptr},
        {"5 bytes", 5, true, 5, nullptr},
        {"size 0 is refused", 0, false, 0,
         "MANAGED_SED_MASTER_KEY_IDENTIFIER_EXTENDED.dwMasterKeyIdentifierSize is 0\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sed_mode_status(0x05);  // enabled, remote
        // This is a reference to the controller's own page, so the assignment below replaces what
        // the controller will answer.
        sim::Buffer& page = cfg::managed_sed_page(ctrl(), 8);
        page = sim::Buffer(520);
        page.put_u32(0, c.size);
        // The identifier starts at offset 8 and runs through 0x80 to 0xBF over and over. It never
        // holds a zero, so a copy that stopped at one could not pass by accident.
        for (size_t i = 0; i < 512; ++i) page.put_u8(8 + i, static_cast<uint8_t>(0x80 | (i % 64)));
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_RequestManagedSEDMasterKeyIdentifier(cda()), c.loaded ? 1u : 0u);
        EXPECT_EQ(sent(kManagedSED, 8), 1u);
        EXPECT_EQ(sent(kManagedSED, 4), 0u);
        if (c.log) {
            EXPECT_TRUE(kvtest::logged(c.log)) << kvtest::all_log();
        }
        if (c.loaded) {
            // The kept length is stored low byte first: 256 becomes 0, 1, 0, 0 and 5 becomes 5, 0,
            // 0, 0. For the 300-byte case this is the cut length, not the reported one.
            std::vector<uint8_t> stored = {static_cast<uint8_t>(c.kept), static_cast<uint8_t>(c.kept >> 8), 0, 0};
            for (size_t i = 0; i < c.kept; ++i) stored.push_back(static_cast<uint8_t>(0x80 | (i % 64)));
            EXPECT_GE(find(stored), 0);
        } else {
            EXPECT_EQ(OV_RequestManagedSEDMasterKeyIdentifier(cda()), 0u);
            EXPECT_EQ(sent(kManagedSED, 8), 2u) << "a refused identifier is read again";
        }
        uninit();
        // The log is emptied so that a message from one case cannot satisfy the next.
        kvtest::captured().clear();
    }
}

TEST_F(EncryptionBuffers, UncachedReadersFillTheCallersBuffer) {
    ASSERT_EQ(init(), 1u);
    std::vector<uint8_t> b(32772, 0xAA);
    ASSERT_EQ(OV_RequestManagedSEDAdapterPasswordStatus(cda(), b.data(), 6), 1u);
    // Six bytes were asked for, so the seventh must still hold the fill value.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 7), (std::vector<uint8_t>{1, 0x58, 2, 0, 0, 3, 0xAA}));
    std::fill(b.begin(), b.end(), 0xAA);
    ASSERT_EQ(OV_RequestCBEKMSStatus(cda(), b.data()), 1u);
    EXPECT_EQ(sent(kManagedSED, 6, 0x100), 1u);
    // The status takes four bytes, and the fifth keeps the fill value.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 5), (std::vector<uint8_t>{0x5A, 0x5A, 0, 0, 0xAA}));
    ASSERT_EQ(OV_RequestSPDMControllerInfo(cda(), b.data()), 1u);
    EXPECT_EQ(b[0], 0x24);
    ASSERT_EQ(OV_RequestSPDMSlotInfo(cda(), 2, b.data()), 1u);
    EXPECT_EQ(sent(sim::fixture::cmd::kSPDM, 0x1020000), 1u);
    ASSERT_EQ(OV_RequestSPDMCertificateChainInfo(cda(), 2, b.data()), 1u);
    // Checking the last of the 32772 bytes shows that the reply is delivered in full length.
    EXPECT_EQ(b[32771], 0xEE);
    ASSERT_EQ(OV_RequestSPDMAuthorityKeyIdentifier(cda(), b.data()), 1u);
    EXPECT_EQ(b[19], 0x19);
    // An unknown slot answers zeros: the buffer is cleared before the read.
    std::fill(b.begin(), b.end(), 0xAA);
    ASSERT_EQ(OV_RequestSPDMSlotInfo(cda(), 5, b.data()), 1u);
    EXPECT_EQ(b[0], 0);
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

}  // namespace
