// LOGICAL_DRIVE_CONFIG as read from a controller: 652 bytes asked and kept,
// whatever the controller answers, and the refusals of the reader.
#include <cstring>
#include <memory>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;

// The configuration is laid out after the base SetUp, and init() is left to the tests, so that
// they can alter the simulated controller first.
class LdConfigRead : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::lay_out_configuration(ctrl());
    }
};

TEST_F(LdConfigRead, ReaderAsksAndFills652Bytes) {
    struct Case {
        const char* name;
        size_t reply;
    };
    const Case kCases[] = {{"exact", 652}, {"longer reply", 700}, {"shorter reply", 100}, {"empty reply", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The reply is filled with 0x5A and the caller's buffer with 0xEE, so the value of byte
        // 651 tells whether the reply reached the end.
        cfg::ld_config(ctrl(), 3) = sim::Buffer(c.reply);
        for (size_t i = 0; i < c.reply; ++i) cfg::ld_config(ctrl(), 3).put_u8(i, 0x5A);
        ASSERT_EQ(init(), 1u);
        // A heap block of exactly 652 bytes: a longer write shows under the sanitizer.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[652]);
        std::memset(buffer.get(), 0xEE, 652);
        ASSERT_EQ(OV_GetSenseConfigurationBuffer(cda(), 3, buffer.get()), 1u);
        const auto reads = journal().bmic(0x50);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0]->bmic_transfer(), 652u);
        EXPECT_EQ(reads[0]->bmic_index(), 3u);
        EXPECT_EQ(reads[0]->bmic_address(), 0u);
        // The replies of 100 and 0 bytes do not determine the last byte, so it is compared just
        // for 652 and 700.
        if (c.reply >= 652) {
            EXPECT_EQ(buffer[651], 0x5A);
        }
        uninit();
    }
}

TEST_F(LdConfigRead, RefusalsSendNothing) {
    ASSERT_EQ(init(), 1u);
    std::vector<uint8_t> buffer(652);
    // Drive numbers end at 63, so 64 is refused with a log line; a valid drive with a null buffer
    // is refused too. The empty journal proves that both are turned down before a command goes
    // out.
    EXPECT_EQ(OV_GetSenseConfigurationBuffer(cda(), 64, buffer.data()), 0u);
    EXPECT_TRUE(kvtest::logged("error: Request for ld out of range"));
    EXPECT_EQ(OV_GetSenseConfigurationBuffer(cda(), 0, nullptr), 0u);
    EXPECT_EQ(journal().commands.size(), 0u);
}

TEST_F(LdConfigRead, FailedReadIsTriedAgain) {
    ctrl().set_bmic_error(0x50, 0, 1, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestSenseConfigurationBuffer(cda(), 1), 0u);
    EXPECT_EQ(OV_RequestSenseConfigurationBuffer(cda(), 1), 0u);
    // Two failures cost two commands, so a failure is not remembered. The success below adds the
    // third, and the request after it adds none.
    EXPECT_EQ(journal().count_bmic(0x50, 0, 1), 2u);
    ctrl().bmic_errors.clear();
    EXPECT_EQ(OV_RequestSenseConfigurationBuffer(cda(), 1), 1u);
    EXPECT_EQ(OV_RequestSenseConfigurationBuffer(cda(), 1), 1u);
    EXPECT_EQ(journal().count_bmic(0x50, 0, 1), 3u);
}

}  // namespace
