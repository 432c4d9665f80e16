// A controller whose encryption state the tests choose: the identify status
// word, the boot password status, the enabled features, the user role's
// capabilities and the key cache attributes, laid out at their documented
// offsets before the copy is made of it.
#pragma once

#include <cstring>
#include <string>

#include "config_fixture.h"
#include "korvn_config.h"
#include "kv_test.h"

namespace enc {

namespace fx = sim::fixture;
namespace lds = sim::config::lds;
namespace arrays = sim::config::arrays;

// dwEncryptionStatus bits (IDENTIFY_CONTROLLER offset 282).
constexpr uint32_t kOn = 1u << 0, kLocalKeys = 1u << 2, kMasterKeyReset = 1u << 8, kConfigured = 1u << 11,
                   kUserPassword = 1u << 12, kFirmwareLocked = 1u << 14, kRecovery = 1u << 16, kPlaintext = 1u << 19;
constexpr size_t kRebootReason = 527;  // IDENTIFY_CONTROLLER
// The mode the status words give.
constexpr uint32_t kLocal = kOn | kLocalKeys | kConfigured, kRemote = kOn | kConfigured;
// wStatus of the boot password page: bit 0 set, bit 1 locked, bit 2 suspended.
constexpr uint16_t kBootSet = 0x1, kBootLocked = 0x2, kBootSuspended = 0x4;
// Every encryption feature, bits 0-22.
constexpr uint32_t kAllFeatures = 0x7FFFFF;
// Pages of BMIC 0x1E.
constexpr uint32_t kPageKekCache = 1, kPageRoles = 2, kPageRecovery = 3, kPageBootPassword = 6, kPageFeatures = 13;
// Page 7/1 byte 0: encryption, the feature breakout, the UEFI key service.
constexpr uint8_t kEncryptionSupport = 0x01, kBreakout = 0x40, kUEFIKMS = 0x80;
// The three configured logical drives of the arrays fixture.
constexpr uint16_t kLDs[] = {arrays::kSharedLD, arrays::kFirstLD, arrays::kSingleLD};

struct State {
    uint32_t status = kLocal;
    uint16_t boot = 0;
    uint32_t features = kAllFeatures;
    uint32_t user_caps = 0xFFFFFFFF;
    uint8_t page_flags = kEncryptionSupport | kBreakout;
    bool express = false;  // the library's express question stored
    // Key cache attributes: flags, then {min, max, current} of both counts, the settings.
    uint32_t kek_flags = 0x7;
    uint16_t first[3] = {1, 8, 0}, second[3] = {1, 4, 0};
    uint32_t kek_settings = 0;
    bool managed_sed = false;
    bool reboot_for_encryption = false;  // dwRebootReason bit 8, its page gate open
    // Per configured logical drive: status code, encryption flags, additional flags.
    uint8_t ld_status[64] = {};
    uint8_t ld_encryption[64] = {};
    uint8_t ld_additional[64] = {};
};

class EditableEncryptionTest : public kvtest::CdaTest {
public:
    sim::Buffer& expansion() { return fx().expansion_ability(); }

protected:
    void SetUp() override {
        CdaTest::SetUp();
        sim::config::without_server_devices(ctrl());
        sim::config::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
    }
    sim::Buffer& page(uint32_t p) { return ctrl().bmic_buffer(fx::cmd::kEncryption, p, 0); }

    // Lays the state out on the controller.
    void lay_out(const State& s) {
        fx::FeaturePages p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, s.page_flags}}));
        if (s.managed_sed) p.page(0x11, 0x1, fx::page_data(4, {{0, 0x07}}));
        if (s.reboot_for_encryption) p.page(0xE, 0x4, fx::page_data(4, {{0, 0x02}}));
        fx().feature_pages(p);
        fx().identify().put_u32(fx::identify::kEncryptionStatus, s.status | (s.express ? kRecovery : 0));
        fx().identify().put_u32(fx::identify::kManagedSEDModeStatus, s.managed_sed ? 0x3 : 0);
        fx().identify().put_u32(kRebootReason, s.reboot_for_encryption ? 1u << 8 : 0);
        page(kPageBootPassword).resize(4).put_u16(0, s.boot);
        page(kPageFeatures)
            .resize(512)
            .put_u8(0, 3)
            .put_u8(4, s.features & 0xFF)
            .put_u8(5, (s.features >> 8) & 0xFF)
            .put_u8(6, (s.features >> 16) & 0xFF);
        page(kPageRoles).resize(204).put_u32(0, 2).put_u32(4 + 20 + 16, s.user_caps).put_u32(4 + 16, 0xFFFFFFFF);
        page(kPageKekCache)
            .resize(20)
            .put_u32(0, s.kek_flags)
            .put_u16(4, s.first[0])
            .put_u16(6, s.first[1])
            .put_u16(8, s.first[2])
            .put_u16(10, s.second[0])
            .put_u16(12, s.second[1])
            .put_u16(14, s.second[2])
            .put_u32(16, s.kek_settings);
        sim::Buffer& q = page(kPageRecovery).resize(256);
        if (s.express) {
            const sim::Bytes filler = sim::config::express_question();
            for (size_t i = 0; i < filler.size() && i < 256; ++i) q.put_u8(i, filler[i]);
        } else {
            q.put_text(0, "Which shelf holds the spare drives?", 256, 0);
        }
        for (uint16_t ld : kLDs)
            fx().logical_drive_status(ld)
                .put_u8(lds::kUnitStatus, s.ld_status[ld])
                .put_u8(lds::kEncryptionFlags, s.ld_encryption[ld])
                .put_u32(lds::kFixedStructureLength, 1100)
                .put_u8(lds::kAdditionalEncryptionFlags, s.ld_additional[ld]);
    }
    // The controller in that state and its copy; the log then holds what follows.
    EDITABLE_CONFIGURATION& start(const State& s) {
        lay_out(s);
        uninit();
        EXPECT_EQ(init(), 1u);
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        kvtest::captured().clear();
        sim::model().clear_journal();
        return *cda()->editable_configuration;
    }
    EDITABLE_CONFIGURATION& e() { return *cda()->editable_configuration; }
    editable_ld& ld(uint16_t n) { return *cda()->editable_configuration->editable_ld_list[n]; }
    // A drive as the editing operations leave a drive they created.
    void mark_new(uint16_t n) { ld(n).flags |= kEditableLDNewDrive; }
    // The debug lines at level 3 naming the function.
    std::string line_of(const std::string& function) const {
        for (const auto& l : kvtest::captured())
            if (l.level == 3 && l.text.rfind(function + "(", 0) == 0) return l.text;
        return "";
    }
};

}  // namespace enc
