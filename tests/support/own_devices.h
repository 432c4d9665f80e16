// A controller data area over the default controller without the default
// server's drives, enclosure and device maps: the tests lay out the devices
// they need.
#pragma once

#include "config_fixture.h"
#include "kv_test.h"

namespace kvtest {

class OwnDevicesTest : public CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        sim::config::without_server_devices(ctrl());
    }
    // The next case of a table: the area dropped, the controller back to the
    // default without its devices.
    void fresh() {
        restart();
        sim::config::without_server_devices(ctrl());
    }
    void start() { ASSERT_EQ(init(), OV_CDA_READY); }
    sim::Buffer& identify() { return fx().identify(); }
};

}  // namespace kvtest
