// The working copy from inside: what its memory holds once it is destroyed
// (read in the host's _OV_free, which the library's frees reach), the
// fingerprint of a second filling, and the write-cache limit a copy sets.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "korvn_config.h"
#include "kv_test.h"

namespace {
// The test program supplies the allocation functions itself, and its free function snapshots one
// watched block into g_freed before releasing it, so a test can inspect memory the library has
// already given up. The watch is global state: a test sets the address and size before the destroy
// call, and the snapshot ends the watch.
const void* g_watched = nullptr;
size_t g_watched_size = 0;
std::vector<uint8_t> g_freed;  // the watched block as it was handed back
}  // namespace

// std::malloc(0) may return null, which would look like a failed allocation, so an empty request
// asks for one byte.
extern "C" void* _OV_malloc(size_t size, const char*, uint32_t) { return std::malloc(size ? size : 1); }
extern "C" void _OV_free(void* pointer, const char*, uint32_t) {
    // The bytes must be copied before std::free, as reading them later is undefined. Clearing the
    // watch keeps a later block at the same address from replacing the snapshot.
    if (pointer && pointer == g_watched) {
        const uint8_t* p = static_cast<const uint8_t*>(pointer);
        g_freed.assign(p, p + g_watched_size);
        g_watched = nullptr;
    }
    std::free(pointer);
}

namespace {

namespace cfg = sim::config;
namespace ccs = sim::fixture::cache_config_status;

// SetUp stops short of init(), so that a test can still change the controller's replies before
// they are read.
class EditableInside : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
    }
    void TearDown() override {
        // Cleared before the base class tears down, so that a test which stopped early leaves no
        // stale address for later frees to match.
        g_watched = nullptr;
        g_freed.clear();
        CdaTest::TearDown();
    }
    EDITABLE_CONFIGURATION* copy() { return cda()->editable_configuration; }
    // Compares raw bytes, so zeros ahead of the text do not end the search as they would in a C
    // string.
    static bool holds(const std::vector<uint8_t>& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }
};

TEST_F(EditableInside, DestroyLeavesNoCredentialInTheFreedMemory) {
    ASSERT_EQ(init(), OV_CDA_READY);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    EDITABLE_CONFIGURATION* e = copy();
    ASSERT_NE(e, nullptr);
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
        // Strictly less, because strcpy also writes the terminating zero.
        ASSERT_LT(std::strlen(s.text), s.room);
        std::strcpy(s.field, s.text);
    }
    g_watched = e;
    g_watched_size = sizeof *e;
    {
        // The secrets are really there, so that finding none below means something.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(e);
        const std::vector<uint8_t> before(p, p + sizeof *e);
        for (const Secret& s : kSecrets) ASSERT_TRUE(holds(before, s.text)) << s.text;
    }

    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(copy(), nullptr);
    // This must hold before the checks below: an empty snapshot contains no secret and all_of is
    // true for it, so they would pass without a free having been seen.
    ASSERT_EQ(g_freed.size(), sizeof(EDITABLE_CONFIGURATION)) << "the copy went back through _OV_free";
    // Only the literal s.text may be used now; s.field points into the freed block.
    for (const Secret& s : kSecrets) EXPECT_FALSE(holds(g_freed, s.text)) << s.text;
    EXPECT_TRUE(std::all_of(g_freed.begin(), g_freed.end(), [](uint8_t b) { return b == 0; }))
        << "nothing of the copy is left";
}

TEST_F(EditableInside, ASecondFillingOfAnUnchangedControllerHasTheSameFingerprint) {
    ASSERT_EQ(init(), OV_CDA_READY);
    ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    const uint32_t first = copy()->crc;

    auto second = kv::make_zeroed<EDITABLE_CONFIGURATION>();
    std::memset(second.get(), 0xA5, sizeof *second);  // the filling zeroes it first
    ASSERT_EQ(_OV_PopulateEditableConfiguration(cda(), second.get(), 1), 1u);
    EXPECT_EQ(second->crc, first);
    EXPECT_EQ(second->editable_array_count, 2u);
    EXPECT_EQ(second->editable_ld_count, 3u);
    EXPECT_EQ(copy()->editable_ld_list[0]->editable_array_number, 0u);
    // Three logical drives with one at index 3 means the list is indexed by drive number and can
    // have gaps.
    EXPECT_EQ(copy()->editable_ld_list[3]->editable_array_number, 1u);
    EXPECT_EQ(copy()->editable_pd_list[2].usage, 2u);
    EXPECT_EQ(copy()->editable_pd_list[sim::config::arrays::kSpare].usage, 4u) << "a dedicated spare";
    EXPECT_EQ(copy()->editable_pd_list[0].usage, 2u);
    // release() gives up ownership, so the destructor of second does not free the block again.
    _OV_FreeEditableConfiguration(second.release());
}

TEST_F(EditableInside, WriteCacheLimitOfACopyWithoutUnbackedWriteCache) {
    // 1024 of 4096 is not battery backed, so the quotient is (4096 - 1024) / 4096, or 75 percent.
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
    // Only a cleared flag together with mode 1 lifts the limit to 100; setting the flag or asking
    // with mode 0 brings back the 75 of the quotient.
    for (const Case& c : {Case{0, 1, 100}, Case{1, 1, 75}, Case{0, 0, 75}}) {
        SCOPED_TRACE(testing::Message() << "nbwc " << int{c.nbwc} << " mode " << c.mode);
        copy()->controller_nbwc = c.nbwc;
        EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), c.mode), c.expect);
    }
}

}  // namespace
