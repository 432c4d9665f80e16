// Array changes of the working copy: what each check answers, and what its
// act changes in the copy (and that a refused act changes nothing).
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "korvn_config.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
// Checks how an array's spare type follows from the working copy, by writing spare lists and drive
// usages straight into that copy and asking the library again. The fixture prepares the
// controller's replies first, then initializes the data area, then creates the copy, because each
// step builds on the one before.
constexpr uint16_t kEnd = 0xFFFF;

class ArrayEdit : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::without_server_devices(ctrl());
        cfg::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        ASSERT_EQ(init(), OV_CDA_READY);
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
    }
    EDITABLE_CONFIGURATION& copy() { return *cda()->editable_configuration; }
    editable_array& array(uint16_t a) { return *copy().editable_array_list[a]; }
    uint8_t& usage(uint16_t pd) { return copy().editable_pd_list[pd].usage; }
    // Replaces the whole spare list, but a drive dropped from it keeps the usage an earlier call
    // gave it. Cases stay independent because each sets the usage of every drive it lists.
    void spares(uint16_t a, std::initializer_list<std::pair<uint16_t, uint8_t>> drives) {
        array(a).spare_drive_count = 0;
        for (auto [pd, u] : drives) {
            array(a).spare_drives[array(a).spare_drive_count++] = pd;
            usage(pd) = u;
        }
    }
};

TEST_F(ArrayEdit, SpareTypeIsDecidedByTheFirstSpareOfAKnownUsage) {
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), 2) << "the dedicated spare of the fixture";
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 0), 0) << "no spare";
    struct Case {
        const char* name;
        std::initializer_list<std::pair<uint16_t, uint8_t>> drives;
        uint8_t type;
    };
    // Usage 3 gives type 1, usages 4 and 5 give type 2, and others are skipped. In the fourth row
    // drives 3 and 4 have usages 2 and 6, so drive 5 with usage 3 decides and the answer is 1.
    const Case kCases[] = {
        {"auto-replace", {{3, 3}}, 1},
        {"dedicated", {{3, 4}}, 2},
        {"active dedicated", {{3, 5}}, 2},
        {"other usages passed over", {{3, 2}, {4, 6}, {5, 3}}, 1},
        {"the first decides", {{3, 4}, {4, 3}}, 2},
        {"none decides", {{3, 1}, {4, 2}}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        spares(1, c.drives);
        EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), c.type);
    }
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 2), 0) << "an empty slot";
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 64), 0) << "beyond the slots";
    array(1).spare_drive_count = 200;  // never read beyond the list, nor a drive beyond the entries
    for (uint16_t& pd : array(1).spare_drives) pd = 500;
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), 0);
    OV_DestroyEditableConfiguration(cda());
    EXPECT_EQ(OV_GetEditableArraySpareType(cda(), 1), 0) << "no copy";
}

}  // namespace
