// Feature pages: one BMIC 0x61 read per cache lifetime, the walk over the
// reply's entries and the fixed slots it fills.
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "korvane.h"
#include "kv_test.h"
#include "sim.h"

namespace {

namespace fx = sim::fixture;
using sim::Bytes;

// The fixture shares its name with the page builder, which is why the tests write fx::FeaturePages
// for the simulated reply. Pages are set before init() or a re-initialization, and the first
// request or query then performs the read.
class FeaturePages : public kvtest::CdaTest {
public:
    // Public so that the check functions in the case table can search through a reference to the
    // fixture. The result is the position of the bytes, or -1 when they are absent.
    long located(const Bytes& b) const { return find(b); }

protected:
    size_t reads() { return journal().count_bmic(fx::cmd::kSenseFeaturePages, fx::kAllFeaturePages, 0); }
    // Compares the whole text at level 3, newline included, whereas kvtest::logged is used here
    // for fragments.
    bool logged_exactly(const std::string& text) {
        for (const auto& l : kvtest::captured())
            if (l.level == 3 && l.text == text) return true;
        return false;
    }
};

TEST_F(FeaturePages, OneReadOfAllPagesThenNothing) {
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerFeaturePagesSupported(cda()), 1u);
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
    ASSERT_EQ(reads(), 1u);
    // The 703 bytes are a 4-byte reply header plus 699 bytes of entries; the walk cases below
    // depend on that split.
    EXPECT_EQ(journal().bmic(fx::cmd::kSenseFeaturePages)[0]->bmic_transfer(), 703);

    const size_t sent = journal().commands.size();
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
    EXPECT_EQ(_OV_GetControllerOEMID(cda()), 1u);
    EXPECT_EQ(OV_GetControllerConnectorDiscoveryConfigurationSupport(cda()), 0xFu);
    EXPECT_EQ(journal().commands.size(), sent);
}

TEST_F(FeaturePages, WithoutFeaturePagesTheSlotsAreZeroedWithoutARead) {
    // A first cache generation leaves a recognisable page in its slot...
    fx::FeaturePages pages;
    pages.page(0xE, 0x8, {0xA7});
    fx().feature_pages(pages);
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestFeaturePages(cda()), 1u);
    // A slot keeps the 4-byte entry header as sent: page 0x0E, subpage 0x08 and length 1 in
    // little-endian order, followed by the one data byte.
    const Bytes slot = {0x0E, 0x08, 0x01, 0x00, 0xA7};
    ASSERT_GE(find(slot), 0);

    // ...which a controller without feature pages clears, sending nothing.
    fx().feature_pages_supported(false);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    // Leaves out the read of the first cache generation, so the zero count covers only the
    // controller without feature pages.
    sim::model().clear_journal();
    EXPECT_EQ(OV_ControllerFeaturePagesSupported(cda()), 0u);
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
    EXPECT_EQ(reads(), 0u);
    EXPECT_EQ(find(slot), -1);
}

TEST_F(FeaturePages, AFailedReadCachesNothingAndKeepsTheSlots) {
    fx::FeaturePages pages;
    pages.page(0xE, 0x8, {0xA7});
    fx().feature_pages(pages);
    ctrl().set_bmic_error(fx::cmd::kSenseFeaturePages, fx::kAllFeaturePages, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 0u);
    EXPECT_EQ(_OV_GetControllerOEMID(cda()), 0u) << "queries answer 0 while the pages cannot be read";
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 0u);
    const size_t failed = reads();
    // Each of the three calls tried its own read, the OEM query included, because a failure is not
    // remembered. The first success below adds exactly one read and is then reused.
    EXPECT_GE(failed, 3u);

    ctrl().bmic_errors.clear();
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
    EXPECT_EQ(_OV_GetControllerOEMID(cda()), 0xA7u);
    EXPECT_EQ(reads(), failed + 1);

    // After the cache drop a failing read leaves the last good pages in place.
    ctrl().set_bmic_error(fx::cmd::kSenseFeaturePages, fx::kAllFeaturePages, 0, sim::Reply::illegal_request());
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    EXPECT_EQ(OV_RequestFeaturePages(cda()), 0u);
    EXPECT_GE(find({0x0E, 0x08, 0x01, 0x00, 0xA7}), 0);
}

TEST_F(FeaturePages, TheWalkOverTheEntries) {
    struct Case {
        const char* name;
        std::function<fx::FeaturePages()> pages;
        std::vector<std::string> logs;     // level-3 lines, exactly
        std::vector<std::string> no_logs;  // fragments that must not appear
        std::function<void(PCDA, FeaturePages&)> check;
    };
    const Case kCases[] = {
        {"a page longer than its slot is cut to it",
         [] {
             fx::FeaturePages p;
             p.page(0x5, 0x1, {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE});
             return p;
         },
         {"Feature page size mismatch: got 10 B (expected 8 B) for page 0x05/0x01\n"},
         {},
         [](PCDA, FeaturePages& t) {
             // Header as received, 8 data bytes, then the (empty) next slot.
             EXPECT_GE(t.located({0x05, 0x01, 0x0A, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}), 0);
         }},
        {"a long page does not spill into the next slot",
         [] {
             // A 25-byte page in a 19-byte slot leaves 6 bytes over. The next slot's 4-byte header
             // would take bytes 19-22, so byte 23 is where its first data byte lies, while byte 16
             // is inside the slot and must be kept.
             Bytes d(25, 0);
             d[16] = 0x0F;
             d[23] = 0x77;  // would land on the OEM identifier of the next slot
             fx::FeaturePages p;
             p.page(0xE, 0x7, d);
             return p;
         },
         {"Feature page size mismatch: got 25 B (expected 19 B) for page 0x0E/0x07\n"},
         {},
         [](PCDA cda, FeaturePages&) {
             EXPECT_EQ(OV_GetControllerConnectorDiscoveryConfigurationSupport(cda), 0xFu);
             EXPECT_EQ(_OV_GetControllerOEMID(cda), 0u);
         }},
        {"a short page is copied whole, the rest of its slot stays zero",
         [] {
             fx::FeaturePages p;
             p.page(0x9, 0x1, {0x07});  // bytes after it belong to the next entry
             p.page(0xE, 0x8, {0x05});
             return p;
         },
         {},
         {"size mismatch"},
         [](PCDA cda, FeaturePages&) {
             EXPECT_EQ(OV_ControllerSupportsPowerModes(cda), 0x7u);
             EXPECT_EQ(OV_ControllerSupportsDefaultPowerMode(cda), 0u);
             EXPECT_EQ(_OV_GetControllerOEMID(cda), 0x05u);
         }},
        {"unknown pages are logged, known unused ones skipped silently",
         [] {
             fx::FeaturePages p;
             p.page(0x12, 0x1, {1, 2});
             p.page(0x1, 0x4, {1});
             p.page(0xE, 0x9, {1, 2, 3});
             p.page(0xF, 0x3, {1});
             // Found only if the walk goes on past the four entries before it.
             p.page(0xE, 0x8, {0x42});
             return p;
         },
         {"Unknown page 0x12/0x01", "Unknown page 0x01/0x04"},
         {"0x0E/0x09", "0x0F/0x03"},
         [](PCDA cda, FeaturePages&) { EXPECT_EQ(_OV_GetControllerOEMID(cda), 0x42u); }},
        {"an entry running past the total length is skipped and ends the walk",
         [] {
             fx::FeaturePages p;
             p.page(0x9, 0x1, {0x07, 0, 0});
             p.page(0xE, 0x8, {0x42});
             // The entries take 7 and 5 bytes, 12 in all, and a total of 11 cuts off the last data
             // byte. The copy added below with 0x43 lies after that point and must not be reached,
             // so the identifier stays 0.
             p.total = static_cast<uint16_t>(p.entries.size() - 1);
             p.raw({0x0E, 0x08, 0x01, 0x00, 0x43});
             return p;
         },
         {},
         {"Unknown"},
         [](PCDA cda, FeaturePages&) {
             EXPECT_EQ(OV_ControllerSupportsPowerModes(cda), 0x7u);
             EXPECT_EQ(_OV_GetControllerOEMID(cda), 0u);
         }},
        {"fewer than five bytes left end the walk",
         [] {
             fx::FeaturePages p;
             p.page(0xE, 0x8, {0x42});
             // An entry needs at least a 4-byte header and one data byte, so 4 bytes are too few
             // to hold one.
             p.total = 4;
             return p;
         },
         {},
         {},
         [](PCDA cda, FeaturePages&) { EXPECT_EQ(_OV_GetControllerOEMID(cda), 0u); }},
        {"a page sent twice: the later copy wins",
         [] {
             fx::FeaturePages p;
             p.page(0xE, 0x8, {0x01});
             p.page(0xE, 0x8, {0x02});
             return p;
         },
         {},
         {},
         [](PCDA cda, FeaturePages&) { EXPECT_EQ(_OV_GetControllerOEMID(cda), 0x02u); }},
        {"a total of 1000 is walked only as far as the 703 bytes read",
         [] {
             fx::FeaturePages p;
             p.page(0xF, 0x1, Bytes(690, 0x11));  // entry bytes 0-693
             p.page(0xE, 0x8, {0x42});            // 694-698: the last that fits
             p.page(0x9, 0x1, {0x07, 0, 0});      // beyond the 703 bytes
             // 1000 plus the 4-byte header gives the 1004 in the log line. The walk is then
             // bounded by the 699 entry bytes that were read: the first two entries fill 694 + 5 =
             // 699 exactly, and the third is lost.
             p.total = 1000;
             return p;
         },
         {"The sense features command requires 1004 memory, only 703 allocated"},
         {},
         [](PCDA cda, FeaturePages&) {
             EXPECT_EQ(_OV_GetControllerOEMID(cda), 0x42u);
             EXPECT_EQ(OV_ControllerSupportsPowerModes(cda), 0u);
         }},
        {"699 bytes of entries fit",
         [] {
             fx::FeaturePages p;
             p.page(0xF, 0x1, Bytes(690, 0x11));
             p.page(0xE, 0x8, {0x42});  // entry bytes 694-698
             return p;
         },
         {},
         {"memory"},
         [](PCDA cda, FeaturePages&) { EXPECT_EQ(_OV_GetControllerOEMID(cda), 0x42u); }},
        {"700 bytes of entries do not",
         [] {
             // One data byte more than in the case before: 695 + 5 = 700, and with the header 704.
             // The last entry must be dropped whole, not read from beyond the buffer.
             fx::FeaturePages p;
             p.page(0xF, 0x1, Bytes(691, 0x11));
             p.page(0xE, 0x8, {0x42});  // entry bytes 695-699, one past the buffer
             return p;
         },
         {"The sense features command requires 704 memory, only 703 allocated"},
         {},
         [](PCDA cda, FeaturePages&) { EXPECT_EQ(_OV_GetControllerOEMID(cda), 0u); }},
    };
    // Each case restarts from scratch, as slots and log lines of the case before would spoil the
    // searches. The request returns 1 even where the walk was cut short; a failed read gives 0.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        fx().feature_pages(c.pages());
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_RequestFeaturePages(cda()), 1u);
        for (const auto& text : c.logs) EXPECT_TRUE(logged_exactly(text)) << text;
        for (const auto& text : c.no_logs) EXPECT_FALSE(kvtest::logged(text)) << text;
        c.check(cda(), *this);
        // Counted after the checks, so it also shows that the queries in them used the cache.
        EXPECT_EQ(reads(), 1u);
    }
}

}  // namespace
