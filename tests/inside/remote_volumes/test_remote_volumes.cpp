// The boot-volume check of remote volumes: a volume exists and its unique ID
// does not start with a zero byte.
#include <cstring>
#include <vector>

#include "korvn_records_internal.h"
#include "kv_test.h"

namespace {

class BootRemoteVolumeTest : public kvtest::CdaTest {};

TEST_F(BootRemoteVolumeTest, FirstByteOfTheUniqueIDDecides) {
    auto& logical = ctrl().logical();
    logical.erase(std::remove_if(logical.begin(), logical.end(), [](const auto& d) { return d->entry.raw[4] == 1; }),
                  logical.end());
    // Identifier bytes 8-15 of each report entry.
    const std::vector<std::vector<uint8_t>> ids = {{0x11, 0, 0, 0, 0, 0, 0, 0},
                                                   {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    uint16_t volume = 30;
    for (const auto& id : ids) {
        sim::LunEntry e = sim::remote_volume(volume++);
        for (uint8_t i = 0; i < id.size(); ++i) e.byte(8 + i, id[i]);
        ctrl().add_logical(e);
    }
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(__OV_CheckBootRemoteVolume(cda(), 0), 1u);
    EXPECT_EQ(__OV_CheckBootRemoteVolume(cda(), 1), 0u);  // other bytes set, first byte zero
    EXPECT_EQ(__OV_CheckBootRemoteVolume(cda(), 2), 0u);  // beyond the count
    EXPECT_EQ(__OV_CheckBootRemoteVolume(nullptr, 0), 0u);
}

}  // namespace
