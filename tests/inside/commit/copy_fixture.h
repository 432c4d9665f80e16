// What the commit tests start from: the small RAID configuration of the
// simulated controller with its firmware activation idle, and a working copy
// of it that the tests edit directly.
#pragma once

#include "config_fixture.h"
#include "korvn_config.h"
#include "kv_test.h"

namespace commit_test {

class CopyTest : public kvtest::CdaTest {
public:
    using CdaTest::cda;  // for the table rows
    using CdaTest::fx;
    void SetUp() override {
        CdaTest::SetUp();
        prepare();
    }
    virtual void prepare() {
        sim::config::without_server_devices(ctrl());
        sim::config::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
    }
    // The area and the copy; the journal and the log then hold what follows.
    EDITABLE_CONFIGURATION& copy() {
        EXPECT_EQ(init(), OV_CDA_READY);
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        sim::model().clear_journal();
        kvtest::captured().clear();
        return *cda()->editable_configuration;
    }
    editable_ld& ld(uint16_t n) { return *cda()->editable_configuration->editable_ld_list[n]; }
};

}  // namespace commit_test
