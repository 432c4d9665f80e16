// Editable controller settings: the checks' codes in their order, what the
// setters change in the copy, and the percent forms with their inverted codes.
#include <string>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace fx = sim::fixture;

class EditableSettings : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        sim::config::without_server_devices(ctrl());
        sim::config::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        gates();
    }
    // The default pages with the settings' gates open: rapid rebuild (4/1),
    // no-battery write cache (3/1), FLS (8/1), queue depth and inconsistency
    // events (0xC/1), notify on any broadcast (0xE/5), and encryption (7/1).
    void gates() {
        fx::FeaturePages p;
        p.page(0x1, 0x2, fx::page_data(20, {{0, 0x20}, {2, 2}, {19, 0x07}}));
        p.page(0x2, 0x1, fx::page_data(9, {{4, 0x1B}}));
        p.page(0x3, 0x1, fx::page_data(4, {{0, 0x01}}));
        p.page(0x4, 0x1, fx::page_data(4, {{0, 0x21}, {2, 0x01}}));
        p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
        p.page(0x8, 0x1, fx::page_data(4, {{0, 0x01}}));
        p.page(0x9, 0x1, fx::page_data(3, {{0, 0x07}, {2, 0x08}}));
        p.page(0xC, 0x1, fx::page_data(4, {{0, 0x10}, {1, 0x01}}));
        p.page(0xE, 0x5, fx::page_data(4, {{0, 0x02}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
        p.page(0xE, 0x7, fx::page_data(19, {{16, 0x0F}}));
        p.page(0xE, 0x8, fx::page_data(1, {{0, 0x01}}));
        fx().feature_pages(p);
    }
    // The controller locked: boot password status bit 1.
    void lock() { ctrl().bmic_buffer(fx::cmd::kEncryption, 6).resize(4).put_u16(0, 0x2); }
    void start() {
        ASSERT_EQ(init(), OV_CDA_READY);
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        kvtest::captured().clear();
    }
};

struct Plain {
    const char* name;
    uint32_t (*get)(PCDA);
    uint32_t (*can)(PCDA, uint32_t);
    uint32_t (*change)(PCDA, uint32_t);
    uint32_t locked, same;  // same 0: this controller refuses the kept value for another reason first
};
#define KV_PLAIN(Name, locked, same)                                                 \
    Plain {                                                                          \
#Name, OV_GetEditableController##Name, OV_CanChangeEditableController##Name, \
            OV_ChangeEditableController##Name, locked, same                          \
    }
uint32_t ssa_priority(PCDA c) { return OV_GetEditableControllerSSAPriority(c); }
uint32_t mnp_delay(PCDA c) { return OV_GetEditableControllerMNPDelay(c); }
const Plain kPlain[] = {
    KV_PLAIN(RebuildPriority, 7, 5),
    KV_PLAIN(ExpandPriority, 7, 5),
    {"SSAPriority", ssa_priority, OV_CanChangeEditableControllerSSAPriority, OV_ChangeEditableControllerSSAPriority, 6,
     5},
    KV_PLAIN(PSSCount, 7, 0),
    KV_PLAIN(DPO, 7, 5),
    KV_PLAIN(IRP, 7, 6),
    KV_PLAIN(InconsistencyEventNotification, 7, 6),
    KV_PLAIN(ElevatorSort, 6, 5),
    KV_PLAIN(QueueDepth, 7, 5),
    KV_PLAIN(FLS, 6, 5),
    {"MNPDelay", mnp_delay, OV_CanChangeEditableControllerMNPDelay, OV_ChangeEditableControllerMNPDelay, 6, 5},
    KV_PLAIN(WCBT, 8, 0),
    KV_PLAIN(NotifyOnAnyBroadcast, 6, 5),
    KV_PLAIN(SanitizeLock, 6, 5),
    KV_PLAIN(NBWC, 14, 6),
    KV_PLAIN(WaitForCacheRoom, 12, 0),
    KV_PLAIN(ReadCachePercent, 13, 0),
    KV_PLAIN(SAM, 11, 7),
};

TEST_F(EditableSettings, LockedControllerRefusesEveryChangeWithItsCode) {
    lock();
    start();
    for (const Plain& p : kPlain) {
        SCOPED_TRACE(p.name);
        const uint32_t value = p.get(cda());
        EXPECT_EQ(p.can(cda(), value), p.locked);
        EXPECT_EQ(p.change(cda(), value), 0u);
        EXPECT_EQ(p.get(cda()), value);
    }
    // The survival power mode check ignores the lock.
    EXPECT_NE(OV_CanChangeEditableControllerSurvivalPowerMode(cda(), 0), 7u);
    EXPECT_EQ(OV_CanChangeEditableControllerRebuildPercent(cda(), 60), 6u);
    EXPECT_EQ(OV_CanChangeEditableControllerExpandPercent(cda(), 54), 5u);
    EXPECT_EQ(OV_CanChangeEditableControllerSSAPercent(cda(), 50), 2u);
}

TEST_F(EditableSettings, KeepingTheValueIsRefusedWithItsOwnCode) {
    start();
    for (const Plain& p : kPlain) {
        if (!p.same) continue;
        SCOPED_TRACE(p.name);
        const uint32_t value = p.get(cda());
        EXPECT_EQ(p.can(cda(), value), p.same);
        EXPECT_EQ(p.change(cda(), value), 0u);
    }
}

TEST_F(EditableSettings, WithoutACopyEveryCheckSays2AndGettersTheirDefault) {
    ASSERT_EQ(init(), OV_CDA_READY);
    for (const Plain& p : kPlain) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.can(cda(), 1), 2u);
        EXPECT_EQ(p.change(cda(), 1), 0u);
    }
    EXPECT_EQ(OV_GetEditableControllerSSAPriority(cda()), 65535u);
    EXPECT_EQ(OV_GetEditableControllerMNPDelay(cda()), 65535u);
    EXPECT_EQ(OV_GetEditableControllerPSSCount(cda()), 0u);
    EXPECT_EQ(OV_GetEditableControllerWCBT(cda()), 0u);
    EXPECT_EQ(OV_GetEditableControllerSanitizeLock(cda()), 3u);
    EXPECT_EQ(OV_GetEditableControllerRebuildPriority(cda()), 255u);
    // The percent forms' inverted codes.
    EXPECT_EQ(OV_CanChangeEditableControllerRebuildPercent(cda(), 60), 1u);
    EXPECT_EQ(OV_ChangeEditableControllerRebuildPercent(cda(), 60), 1u);
    EXPECT_EQ(OV_CanChangeEditableControllerSSAPercent(cda(), 50), 1u);
}

TEST_F(EditableSettings, PercentFormsStoreTheirLevels) {
    start();
    struct Case {
        const char* what;
        uint32_t (*change)(PCDA, uint32_t);
        uint32_t percent;
        uint32_t result;
        uint32_t (*stored)(PCDA);
        uint32_t level;
    };
    const Case cases[] = {
        {"expand 100: level 2", OV_ChangeEditableControllerExpandPercent, 100, 0,
         OV_GetEditableControllerExpandPriority, 2},
        {"expand 54: raw 63, level 0", OV_ChangeEditableControllerExpandPercent, 54, 0,
         OV_GetEditableControllerExpandPriority, 0},
        {"expand 55: raw 64, level 1", OV_ChangeEditableControllerExpandPercent, 55, 0,
         OV_GetEditableControllerExpandPriority, 1},
        {"expand 101 refused", OV_ChangeEditableControllerExpandPercent, 101, 1, OV_GetEditableControllerExpandPriority,
         1},
        {"surface scan 2: priority 296", OV_ChangeEditableControllerSSAPercent, 2, 0, ssa_priority, 296},
        {"surface scan 99: priority 2", OV_ChangeEditableControllerSSAPercent, 99, 0, ssa_priority, 2},
        {"surface scan 100: priority 1", OV_ChangeEditableControllerSSAPercent, 100, 0, ssa_priority, 1},
        {"surface scan 0: priority 0", OV_ChangeEditableControllerSSAPercent, 0, 0, ssa_priority, 0},
        {"surface scan 1 refused", OV_ChangeEditableControllerSSAPercent, 1, 1, ssa_priority, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.change(cda(), c.percent), c.result);
        EXPECT_EQ(c.stored(cda()), c.level);
    }
    EXPECT_EQ(OV_CanChangeEditableControllerSSAPercent(cda(), 1), 3u);
}

TEST_F(EditableSettings, RebuildPercentWithRapidRebuild) {
    start();
    ASSERT_TRUE(OV_ControllerSupportsRapidRebuild(cda()));
    EXPECT_EQ(_OV_DecodeRebuildPriority(cda(), 60), 1u);  // raw 70
    EXPECT_EQ(_OV_DecodeRebuildPriority(cda(), 55), 0u);  // raw 64
    EXPECT_EQ(_OV_DecodeRebuildPriority(cda(), 100), 3u);
    if (OV_GetEditableControllerRebuildPriority(cda()) == 1)
        ASSERT_EQ(OV_ChangeEditableControllerRebuildPercent(cda(), 100), 0u);
    EXPECT_EQ(OV_ChangeEditableControllerRebuildPercent(cda(), 60), 0u);
    EXPECT_EQ(OV_GetEditableControllerRebuildPriority(cda()), 1u);
    EXPECT_EQ(OV_GetEditableControllerRebuildRatePercent(cda()), 61u);
    EXPECT_EQ(OV_CanChangeEditableControllerRebuildPercent(cda(), 61), 4u);
}

TEST_F(EditableSettings, ReadCachePercentRangeWithLimitsZeroToHundred) {
    start();
    // Without no-battery write cache the whole cache may take writes: limits 0 to 100.
    ASSERT_EQ(OV_ChangeEditableControllerNBWC(cda(), 0), 1u);
    ASSERT_EQ(OV_GetEditableControllerReadCachePercentLimits(cda()), 100u << 8);
    for (uint32_t percent : {35u, 40u}) {
        const uint32_t code = OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(cda(), percent);
        EXPECT_TRUE(code == 1 || code == 5) << percent << ": " << code;
    }
    EXPECT_EQ(OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(cda(), 42), 3u);
    EXPECT_EQ(OV_CanChangeEditableControllerReadCachePercent(cda(), 42), 3u);
    EXPECT_EQ(OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(cda(), 105), 3u);
}

TEST_F(EditableSettings, SetterChangesTheCopyAndLogsItsCall) {
    start();
    const uint32_t before = OV_GetEditableControllerElevatorSort(cda());
    ASSERT_LE(before, 1u);
    const uint32_t next = 1 - before;
    ASSERT_EQ(OV_ChangeEditableControllerElevatorSort(cda(), next), 1u);
    EXPECT_EQ(OV_GetEditableControllerElevatorSort(cda()), next);
    char line[96];
    std::snprintf(line, sizeof line, "OV_ChangeEditableControllerElevatorSort(%p, %u):1\n", static_cast<void*>(cda()),
                  next);
    EXPECT_TRUE(kvtest::logged(line)) << kvtest::all_log();
    // A refused change leaves the copy alone and logs its code.
    EXPECT_EQ(OV_ChangeEditableControllerElevatorSort(cda(), 2), 0u);
    std::snprintf(line, sizeof line, "OV_ChangeEditableControllerElevatorSort(%p, 2):3\n", static_cast<void*>(cda()));
    EXPECT_TRUE(kvtest::logged(line));
    EXPECT_EQ(OV_GetEditableControllerElevatorSort(cda()), next);
}

TEST_F(EditableSettings, DriveWriteCachePolicyOnlyForAllTypes) {
    start();
    for (uint32_t type : {0u, 1u, 5u})
        EXPECT_EQ(OV_CanChangeEditableControllerDriveWriteCachePolicy(cda(), type, 0, 1), 7u) << type;
}

TEST_F(EditableSettings, BootVolumes) {
    sim::Buffer& id = fx().identify();
    id.put_u32(fx::identify::kYetMoreControllerFlags, id.u32(fx::identify::kYetMoreControllerFlags) | (1u << 28));
    start();
    // Logical drive 3 as primary and secondary.
    ASSERT_EQ(OV_CanChangeEditableControllerBootVolume(cda(), 3, 0, 3), 1u);
    ASSERT_EQ(OV_ChangeEditableControllerBootVolume(cda(), 3, 0, 3), 1u);
    EXPECT_EQ(OV_GetEditableControllerBootVolume(cda(), 1, 0), 3u);
    EXPECT_EQ(OV_GetEditableControllerBootVolume(cda(), 2, 0), 3u);
    EXPECT_EQ(OV_GetEditableControllerBootVolume(cda(), 2, 1), 65535u);
    EXPECT_EQ(OV_CanChangeEditableControllerBootVolume(cda(), 3, 0, 3), 10u);
    EXPECT_EQ(OV_CanChangeEditableControllerBootVolume(cda(), 1, 0, 3), 10u);
    EXPECT_EQ(OV_CanChangeEditableControllerBootVolume(cda(), 4, 0, 0), 3u);
    EXPECT_EQ(OV_CanChangeEditableControllerBootVolume(cda(), 1, 3, 0), 4u);
    EXPECT_EQ(OV_CanChangeEditableControllerBootVolume(cda(), 1, 0, 65535), 5u);
    EXPECT_EQ(OV_CanChangeEditableControllerBootVolume(cda(), 1, 0, 2), 8u);  // no such logical drive
    // Only the secondary left: clearing both is allowed and clears both.
    ASSERT_EQ(OV_ClearEditableControllerBootVolume(cda(), 1), 1u);
    EXPECT_EQ(OV_CanClearEditableControllerBootVolume(cda(), 1), 4u);
    EXPECT_EQ(OV_CanClearEditableControllerBootVolume(cda(), 3), 1u);
    ASSERT_EQ(OV_ClearEditableControllerBootVolume(cda(), 3), 1u);
    EXPECT_EQ(OV_GetEditableControllerBootVolume(cda(), 1, 0), 65535u);
    EXPECT_EQ(OV_GetEditableControllerBootVolume(cda(), 2, 0), 65535u);
    EXPECT_EQ(OV_CanClearEditableControllerBootVolume(cda(), 3), 4u);
}

}  // namespace
