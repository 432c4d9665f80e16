// Editable controller settings: the getters, checks and setters of the
// controller-wide settings in the working copy. The setters change only the
// copy and mark the group the commit has to write.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_config.h"
#include "korvn_controller_settings.h"
#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_words.h"
#include "kv_base.h"
#include "korvn_checks.h"

namespace {

using EC = EDITABLE_CONFIGURATION;

constexpr uint32_t kAllowed = 1;
constexpr uint16_t kNoDevice = 0xFFFF;

bool no_lds(const EC& e) { return e.editable_ld_count == 0; }

// ---- One shape for the plain settings: a field of the copy, the group flag
// a change sets, the getter's answer without a copy, and the check's
// conditions in the order they are tested.
enum class Test : uint8_t { kEnd, kLocked, kAbove, kUnsupported, kNoLDs, kSame, kRule };
struct Step {
    Test test;
    uint32_t code;
    uint32_t limit = 0;                                    // kAbove: refused above it
    uint32_t (*supported)(PCDA) = nullptr;                 // kUnsupported: refused when it gives 0
    bool (*refuses)(PCDA, const EC&, uint32_t) = nullptr;  // kRule
};
struct Setting {
    size_t offset;
    uint8_t width;
    uint32_t flag;
    uint32_t missing;
    Step steps[11];
};
#define KV_FIELD(f) .offset = offsetof(EDITABLE_CONFIGURATION, f), .width = sizeof(EDITABLE_CONFIGURATION::f)

uint32_t field(const EC& e, const Setting& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(&e) + s.offset;
    switch (s.width) {
    case 1:
        return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}
void set_field(EC& e, const Setting& s, uint32_t value) {
    auto* p = reinterpret_cast<uint8_t*>(&e) + s.offset;
    if (s.width == 1) *p = static_cast<uint8_t>(value);
    if (s.width == 2) {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    }
    if (s.width == 4) std::memcpy(p, &value, 4);
}

uint32_t check(PCDA cda, const Setting& s, uint32_t value) {
    const EC* e = kv::editable(cda);
    if (!e) return 2;
    for (const Step& step : s.steps) {
        bool refused = false;
        switch (step.test) {
        case Test::kEnd:
            return kAllowed;
        case Test::kLocked:
            refused = kv::controller_locked(cda);
            break;
        case Test::kAbove:
            refused = value > step.limit;
            break;
        case Test::kUnsupported:
            refused = step.supported(cda) == 0;
            break;
        case Test::kNoLDs:
            refused = no_lds(*e);
            break;
        case Test::kSame:
            refused = field(*e, s) == value;
            break;
        case Test::kRule:
            refused = step.refuses(cda, *e, value);
            break;
        }
        if (refused) return step.code;
    }
    return kAllowed;
}

uint32_t get(PCDA cda, const Setting& s) {
    const EC* e = kv::editable(cda);
    return e ? field(*e, s) : s.missing;
}

// Writes the field after its check allowed it; 1 when written.
uint32_t change(PCDA cda, const Setting& s, uint32_t value, const char* name, uint32_t code) {
    KV_ACT_LINE_OF(name, cda, ", %u", value, code);
    if (code != kAllowed) return 0;
    EC* e = kv::editable(cda);
    set_field(*e, s, value);
    e->flags |= s.flag;
    return 1;
}
uint32_t change(PCDA cda, const Setting& s, uint32_t value, const char* name) {
    return change(cda, s, value, name, check(cda, s, value));
}

// ---- Rules of single settings.
bool rebuild_2_without_rapid(PCDA cda, const EC&, uint32_t v) {
    return v == 2 && !OV_ControllerSupportsRapidRebuild(cda);
}
bool cannot_expand(PCDA cda, const EC&, uint32_t) { return !kv::expansion_known(cda); }
bool bad_pss_count(PCDA cda, const EC&, uint32_t v) {
    const uint32_t maximum = OV_ControllerSupportsMaxPSSCount(cda);
    return v == 0 || (maximum != 0 && v > maximum);
}
bool survival_page_refuses(PCDA cda, const EC&, uint32_t) {
    if (!OV_ControllerFeaturePagesSupported(cda) || !OV_RequestFeaturePages(cda)) return true;
    const uint8_t* b = kv::feature_page_data(cda, 0x9, 0x1, 1);
    return !b || (*b & 0x6) != 0x2;
}
bool wcbt_outside(PCDA, const EC&, uint32_t v) { return v < 1 || v > 65; }
// Cache state 3 or 4 (bits 4-7 of the controller status) with a disable code other than 26.
bool cache_state_refuses_wcbt(PCDA cda, const EC&, uint32_t) {
    const uint32_t s = OV_GetControllerStatusInfo(cda);
    return kv::cache_unusable(s) && kv::cache_disable_code(s) != 26;
}
bool cache_state_bad(PCDA cda, const EC&, uint32_t) { return kv::cache_unusable(cda); }
bool not_2_or_3(PCDA, const EC&, uint32_t v) { return v != 2 && v != 3; }
bool sanitize_unsupported(PCDA cda, const EC&, uint32_t v) {
    const uint32_t s = OV_ControllerSupportsSanitizeLock(cda);
    return (s & 0x3) == 0 || (v == 1 && !(s & 0x1)) || (v == 2 && !(s & 0x2));
}
bool hba_mode(PCDA cda, const EC&, uint32_t) {
    return OV_ControllerCurrentModeIsHBA(cda) || OV_ControllerPendingModeIsHBA(cda);
}
bool no_cache_board(PCDA cda, const EC&, uint32_t) {
    return !OV_RequestSenseCacheConfigStatusBuffer(cda) || cda->cache_config_status_buffer.bBoardPresent == 0;
}
bool no_cached_ld(PCDA cda, const EC&, uint32_t) { return !_OV_EditableConfigurationHasCachedLogicalDrive(cda); }
bool limits_refuse_nbwc(PCDA cda, const EC& e, uint32_t v) {
    if (v != 1 || e.controller_read_cache_percent == 255) return false;
    const uint32_t limits = OV_GetControllerNonBatteryBackedReadCachePercentLimits(cda);
    const uint32_t least = limits & 0xFF, most = (limits >> 8) & 0xFF;
    if (least == 101 || most == 101) return false;
    return e.controller_read_cache_percent < least || e.controller_read_cache_percent > most;
}
bool lu_cache_array(PCDA cda, const EC&, uint32_t) { return OV_IsEditableControllerLUCacheEnabled(cda) != 0; }
bool backup_power_refuses(PCDA cda, const EC& e, uint32_t v) {
    return e.controller_nbwc != 0 && v != 100 &&
           OV_GetControllerBackupPowerSourceStatus(cda) != kv::kBackupPowerCharged;
}
bool bad_percent(PCDA, const EC&, uint32_t v) { return v > 100 || v % 5 != 0; }
bool outside_editable_limits(PCDA cda, const EC&, uint32_t v) {
    const uint32_t limits = OV_GetEditableControllerReadCachePercentLimits(cda);
    return v < (limits & 0xFF) || v > ((limits >> 8) & 0xFF);
}
bool no_controller_cache_ld(PCDA cda, const EC&, uint32_t) {
    for (uint32_t ld = 0; ld < kMaxEditableLogicalDrives; ++ld)
        if (const editable_ld* l = kv::editable_ld_at(cda, ld);
            l && l->logical_drive_accelerator == kv::kLDAccelControllerCache)
            return false;
    return true;
}

// ---- The rows.
constexpr Step when_locked(uint32_t code) { return {.test = Test::kLocked, .code = code}; }
constexpr Step above(uint32_t limit, uint32_t code) { return {.test = Test::kAbove, .code = code, .limit = limit}; }
constexpr Step without_lds(uint32_t code) { return {.test = Test::kNoLDs, .code = code}; }
constexpr Step when_same(uint32_t code) { return {.test = Test::kSame, .code = code}; }
constexpr Step needs(uint32_t (*f)(PCDA), uint32_t code) {
    return {.test = Test::kUnsupported, .code = code, .supported = f};
}
constexpr Step refused_by(bool (*f)(PCDA, const EC&, uint32_t), uint32_t code) {
    return {.test = Test::kRule, .code = code, .refuses = f};
}

constexpr Setting kRebuildPriority{
    KV_FIELD(controller_rebuild_priority), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(7), above(3, 3), refused_by(rebuild_2_without_rapid, 4), without_lds(6), when_same(5)}};
constexpr Setting kExpandPriority{
    KV_FIELD(controller_transformation_priority), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(7), above(2, 3), without_lds(4), when_same(5), refused_by(cannot_expand, 6)}};
constexpr Setting kSSAPriority{KV_FIELD(controller_surface_scan_priority), .flag = kConfigSurfaceScanChanged,
                               .missing = 65535,
                               .steps = {when_locked(6), above(300, 3), without_lds(4), when_same(5)}};
constexpr Setting kPSSCount{KV_FIELD(controller_parallel_surface_scan_count), .flag = kConfigSurfaceScanChanged,
                            .missing = 0,
                            .steps = {when_locked(7), refused_by(bad_pss_count, 3), needs(OV_ControllerSupportsPSS, 4),
                                      without_lds(5), when_same(6)}};
constexpr Setting kDPO{
    KV_FIELD(controller_parity_RAID_DPO), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {needs(OV_ControllerSupportsDPO, 6), when_locked(7), above(1, 3), without_lds(4), when_same(5)}};
constexpr Setting kIRP{
    KV_FIELD(controller_RAID6x_IRP), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(7), above(1, 3), needs(OV_ControllerSupportsIRP, 4), without_lds(5), when_same(6)}};
constexpr Setting kInconsistencyEventNotification{
    KV_FIELD(controller_inconsistency_event_notification), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(7), above(1, 3), needs(OV_ControllerSupportsInconsistencyEventNotification, 4),
              without_lds(5), when_same(6)}};
constexpr Setting kElevatorSort{KV_FIELD(controller_pd_elevator_sort), .flag = kConfigControllerParametersChanged,
                                .missing = 255, .steps = {when_locked(6), above(1, 3), without_lds(4), when_same(5)}};
constexpr Setting kQueueDepth{
    KV_FIELD(controller_max_drive_request_queue_depth), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(7), above(5, 3), without_lds(4), when_same(5), needs(OV_ControllerSupportsQueueDepth, 6)}};
constexpr Setting kFLS{
    KV_FIELD(controller_fls_setting), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {needs(OV_ControllerSupportsFLS, 7), when_locked(6), above(5, 3), without_lds(4), when_same(5)}};
constexpr Setting kMNPDelay{KV_FIELD(controller_mnp_analysis_delay), .flag = kConfigMNPDelayChanged, .missing = 65535,
                            .steps = {when_locked(6), without_lds(4), when_same(5), above(1440, 3)}};
constexpr Setting kSurvivalPowerMode{KV_FIELD(controller_survival_mode), .flag = kConfigSurvivalModeChanged,
                                     .missing = 255,
                                     .steps = {above(1, 4), needs(OV_ControllerSupportsSurvivalPowerMode, 3),
                                               refused_by(survival_page_refuses, 6), when_same(5)}};
constexpr Setting kWCBT{KV_FIELD(controller_write_cache_bypass_threshold), .flag = kConfigControllerParametersChanged,
                        .missing = 0,
                        .steps = {when_locked(8), needs(OV_ControllerSupportsWCBT, 4), refused_by(wcbt_outside, 3),
                                  without_lds(5), when_same(6), refused_by(cache_state_refuses_wcbt, 7)}};
constexpr Setting kNotifyOnAnyBroadcast{KV_FIELD(controller_notify_on_any_broadcast),
                                        .flag = kConfigControllerParametersChanged, .missing = 0,
                                        .steps = {when_locked(6), refused_by(not_2_or_3, 3), when_same(5),
                                                  needs(OV_ControllerSupportsNotifyOnAnyBroadcast, 4)}};
constexpr Setting kSanitizeLock{
    KV_FIELD(controller_sanitize_lock), .flag = kConfigControllerParametersChanged, .missing = 3,
    .steps = {when_locked(6), above(2, 3), when_same(5), refused_by(sanitize_unsupported, 4)}};
constexpr Setting kNBWC{
    KV_FIELD(controller_nbwc), .flag = kConfigCacheChanged, .missing = 255,
    .steps = {when_locked(14), above(1, 4), needs(OV_ControllerSupportsNBWC, 3), refused_by(hba_mode, 7),
              refused_by(no_cache_board, 8), refused_by(cache_state_bad, 10), without_lds(5),
              refused_by(no_cached_ld, 13), when_same(6), refused_by(limits_refuse_nbwc, 12)}};
constexpr Setting kWaitForCacheRoom{
    KV_FIELD(controller_wait_for_cache_room), .flag = kConfigCacheChanged, .missing = 255,
    .steps = {when_locked(12), above(1, 4), needs(OV_ControllerSupportsWaitForCacheRoom, 3), refused_by(hba_mode, 7),
              refused_by(no_cache_board, 8), refused_by(cache_state_bad, 10), without_lds(5),
              refused_by(no_cached_ld, 11), when_same(6)}};
// The read-cache percent on an empty configuration; with logical drives the
// two steps of kReadCacheWithDrives follow.
constexpr Setting kReadCachePercent{
    KV_FIELD(controller_read_cache_percent), .flag = kConfigCacheChanged, .missing = 255,
    .steps = {when_locked(13), refused_by(hba_mode, 6), refused_by(no_cache_board, 8), refused_by(cache_state_bad, 11),
              refused_by(lu_cache_array, 10), refused_by(backup_power_refuses, 7), refused_by(bad_percent, 3),
              refused_by(outside_editable_limits, 12), when_same(5)}};
constexpr Setting kReadCacheWithDrives{KV_FIELD(controller_read_cache_percent), .flag = kConfigCacheChanged,
                                       .missing = 255,
                                       .steps = {without_lds(4), refused_by(no_controller_cache_ld, 9)}};
constexpr Setting kSAM{KV_FIELD(controller_spare_activation_mode), .flag = kConfigControllerParametersChanged,
                       .missing = 255, .steps = {}};

// ---- Spare activation mode.
constexpr uint16_t kWalkStart = 0xFFFF;

bool has_raid0_ld(PCDA cda, const editable_array& a) {
    for (uint16_t i = 0; i < a.logical_drive_count && i < kMaxEditableArrayLogicalDrives; ++i)
        if (const editable_ld* l = kv::editable_ld_at(cda, a.logical_drives[i]); l && l->RAID_level == OV_RAID_0)
            return true;
    return false;
}
bool any_predictive_failure(PCDA cda, const uint16_t* drives, uint16_t count) {
    for (uint16_t i = 0; i < count && i < kMaxEditableArrayDrives; ++i)
        if (OV_GetPhysicalDriveStatusInfo(cda, drives[i]) & kv::kPDStatusPredictiveFailure) return true;
    return false;
}

uint32_t sam_check(PCDA cda, uint32_t mode) {
    const EC* e = kv::editable(cda);
    if (!e) return 2;
    if (kv::controller_locked(cda)) return 11;
    if (mode > 1 || !OV_RequestArrayConfigurationInformation(cda) ||
        (mode == 1 && !OV_ControllerSupportsPredictiveSpareRebuild(cda)))
        return 3;
    if (no_lds(*e)) return 8;
    if (e->controller_spare_activation_mode == mode) return 7;
    if (mode == 1) {
        for (uint32_t i = 0; i < kMaxEditableArrays; ++i) {
            const editable_array* a = e->editable_array_list[i];
            if (!a) continue;
            bool examined = (a->flags & kEditableArrayNew) != 0;
            for (uint16_t k = 0; !examined && k < a->logical_drive_count && k < kMaxEditableArrayLogicalDrives; ++k)
                if (const editable_ld* l = kv::editable_ld_at(cda, a->logical_drives[k]))
                    examined = (l->flags & kEditableLDNewDrive) != 0;
            if (examined && (any_predictive_failure(cda, a->data_drives, a->data_drive_count) ||
                             any_predictive_failure(cda, a->spare_drives, a->spare_drive_count)))
                return 9;
        }
    }
    if (_OV_ControllerHasEncryptedLogicalDriveWithMissingKey(cda)) return 10;
    for (uint16_t a = OV_EnumerateAllArrays(cda, kWalkStart); a != kWalkStart; a = OV_EnumerateAllArrays(cda, a)) {
        const uint32_t status = OV_GetArrayStatusInfo(cda, a);
        if (status & (kv::kArrayExpansion | kv::kArrayEncryptionTransformation)) return 4;
        if (e->controller_spare_activation_mode == 1 && (status & kv::kArrayActiveSpareInUse))
            for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, a, kWalkStart); ld != kWalkStart;
                 ld = OV_EnumerateArrayLogicalDrives(cda, a, ld))
                if ((OV_GetLogicalDriveRAIDInfo(cda, ld) & 0xFF) == OV_RAID_0) return 5;
    }
    if (mode == 0)
        for (uint32_t i = 0; i < kMaxEditableArrays; ++i)
            if (const editable_array* a = e->editable_array_list[i];
                a && OV_GetEditableArraySpareType(cda, static_cast<uint16_t>(i)) == 1 && has_raid0_ld(cda, *a))
                return 6;
    return kAllowed;
}

// ---- Drive write cache.
constexpr uint32_t kAllTypes = 255, kAllClasses = 255, kPolicyUnchanged = 3;
enum : uint32_t { kConnectorRAID = 0, kConnectorHBA = 1, kConnectorMixed = 2 };
bool connector(PCDA cda, uint32_t mode) { return _OV_AnyConnectorSupportsOperatingMode(cda, mode) != 0; }
bool class_has_connector(PCDA cda, uint32_t drive_class) {
    switch (drive_class) {
    case 0:
        return connector(cda, kConnectorMixed) || connector(cda, kConnectorRAID);
    case 1:
        return connector(cda, kConnectorMixed);
    case 2:
        return connector(cda, kConnectorHBA);
    default:
        return connector(cda, kConnectorMixed) || connector(cda, kConnectorRAID) || connector(cda, kConnectorHBA);
    }
}
bool per_type_policies(PCDA cda) { return OV_ControllerSupportsDriveWriteCacheForAllDrives(cda) != 0; }

uint32_t dwc_mode_check(PCDA cda, uint32_t mode) {
    const EC* e = kv::editable(cda);
    if (!e) return 2;
    if (kv::controller_locked(cda)) return 7;
    if (mode != 1 && mode != 2) return 5;
    if (no_lds(*e)) return 6;
    if (!OV_ControllerSupportsDriveWriteCache(cda)) return 3;
    if (e->controller_drive_write_cache_policy[0] == mode) return 4;
    return kAllowed;
}

uint32_t dwc_policy_check(PCDA cda, uint32_t type, uint32_t drive_class, uint32_t policy) {
    const EC* e = kv::editable(cda);
    if (!e) return 2;
    if (!per_type_policies(cda)) {
        if (type != kAllTypes) return 7;
        if (drive_class != 0) return 8;
        return dwc_mode_check(cda, policy);
    }
    if (kv::controller_locked(cda)) return 11;
    // Only all drive types together can be changed.
    if (type != kAllTypes) return 7;
    if (drive_class > 2 && drive_class != kAllClasses) return 8;
    if (!class_has_connector(cda, drive_class)) return 10;
    if (policy > kPolicyUnchanged ||
        (policy == kPolicyUnchanged && !_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(cda)))
        return 5;
    return kAllowed;
}

// ---- Boot volumes.
constexpr uint32_t kPrimary = 1, kSecondary = 2, kBoth = 3;
constexpr uint32_t kBootLogicalDrive = 0, kBootPhysicalDrive = 1, kBootRemoteVolume = 2;
constexpr uint64_t kLDNotBootable = (1ull << 20) | (1ull << 22) | (1ull << 23);

bool is(const EDITABLE_BOOT_VOLUME& v, uint32_t type, uint32_t device) {
    return v.type == type && v.dev_number == device;
}
bool bootable(PCDA cda, const EC& e, uint32_t type, uint32_t device) {
    switch (type) {
    case kBootPhysicalDrive: {
        if (device >= kMaxEditablePhysicalDrives) return false;
        const uint8_t usage = e.editable_pd_list[device].usage;
        return (usage == kv::kUsageAvailable || usage == kv::kUsageNotSupported) && OV_ControllerSupportsMixedMode(cda) &&
               __OV_CheckBootPhysicalDrive(cda, static_cast<uint16_t>(device));
    }
    case kBootLogicalDrive: {
        const editable_ld* l = kv::editable_ld_at(cda, device);
        return l && !(l->flags & kLDNotBootable);
    }
    default:
        return __OV_CheckBootRemoteVolume(cda, device) != 0;
    }
}
uint32_t boot_volume_check(PCDA cda, uint32_t precedence, uint32_t type, uint32_t device) {
    const EC* e = kv::editable(cda);
    if (!e) return 2;
    if (!kv::boot_volumes_supported(cda)) return 6;
    if (kv::controller_locked(cda)) return 12;
    if (precedence < kPrimary || precedence > kBoth) return 3;
    if (type > kBootRemoteVolume) return 4;
    if (device == kNoDevice) return 5;
    if (!bootable(cda, *e, type, device)) return type == kBootPhysicalDrive ? 7 : type == kBootLogicalDrive ? 8 : 9;
    const bool primary = is(e->controller_primary_boot_volume, type, device);
    const bool secondary = is(e->controller_secondary_boot_volume, type, device);
    const bool already = precedence == kPrimary ? primary : precedence == kSecondary ? secondary : primary && secondary;
    return already ? 10 : kAllowed;
}
uint32_t boot_volume_clear_check(PCDA cda, uint32_t precedence) {
    const EC* e = kv::editable(cda);
    if (!e) return 2;
    if (!kv::boot_volumes_supported(cda)) return 5;
    if (kv::controller_locked(cda)) return 7;
    if (precedence < kPrimary || precedence > kBoth) return 3;
    const bool primary = e->controller_primary_boot_volume.dev_number != kNoDevice;
    const bool secondary = e->controller_secondary_boot_volume.dev_number != kNoDevice;
    const bool set = precedence == kPrimary ? primary : precedence == kSecondary ? secondary : primary || secondary;
    return set ? kAllowed : 4;
}

// ---- Percent forms: 0 allowed, other values refusals.
uint32_t raw_of_percent(uint32_t percent) { return percent * 118 / 100; }
uint32_t expand_level_of_percent(PCDA, uint32_t percent) {
    const uint32_t raw = raw_of_percent(percent);
    return raw < 64 ? 0 : raw < 118 ? 1 : 2;
}
// The rebuild and expand percent setters: 0 when the level was stored, 1 on refusal.
uint32_t store_level(PCDA cda, const char* name, uint32_t percent, uint32_t code, uint8_t EC::*field,
                     uint32_t (*level)(PCDA, uint32_t)) {
    KV_ACT_LINE_OF(name, cda, ", %u", percent, code);
    if (code != 0) return 1;
    EC* e = kv::editable(cda);
    e->*field = static_cast<uint8_t>(level(cda, percent));
    e->flags |= kConfigControllerParametersChanged;
    return 0;
}

}  // namespace

// One getter, check and setter per plain setting.
#define KV_EDITABLE_SETTING(Name, row)                                                                                \
    KV_API uint32_t OV_GetEditableController##Name(PCDA cda) { return get(cda, row); }                                \
    KV_API uint32_t OV_CanChangeEditableController##Name(PCDA cda, uint32_t value) { return check(cda, row, value); } \
    KV_API uint32_t OV_ChangeEditableController##Name(PCDA cda, uint32_t value) {                                     \
        return change(cda, row, value, __func__);                                                                     \
    }

extern "C" {

KV_EDITABLE_SETTING(RebuildPriority, kRebuildPriority)
KV_EDITABLE_SETTING(ExpandPriority, kExpandPriority)
KV_EDITABLE_SETTING(PSSCount, kPSSCount)
KV_EDITABLE_SETTING(DPO, kDPO)
KV_EDITABLE_SETTING(IRP, kIRP)
KV_EDITABLE_SETTING(InconsistencyEventNotification, kInconsistencyEventNotification)
KV_EDITABLE_SETTING(ElevatorSort, kElevatorSort)
KV_EDITABLE_SETTING(QueueDepth, kQueueDepth)
KV_EDITABLE_SETTING(FLS, kFLS)
KV_EDITABLE_SETTING(SurvivalPowerMode, kSurvivalPowerMode)
KV_EDITABLE_SETTING(WCBT, kWCBT)
KV_EDITABLE_SETTING(NotifyOnAnyBroadcast, kNotifyOnAnyBroadcast)
KV_EDITABLE_SETTING(SanitizeLock, kSanitizeLock)
KV_EDITABLE_SETTING(NBWC, kNBWC)
KV_EDITABLE_SETTING(WaitForCacheRoom, kWaitForCacheRoom)

// The two 16-bit settings answer as 16-bit values.
KV_API uint16_t OV_GetEditableControllerSSAPriority(PCDA cda) { return static_cast<uint16_t>(get(cda, kSSAPriority)); }
KV_API uint32_t OV_CanChangeEditableControllerSSAPriority(PCDA cda, uint32_t value) {
    return check(cda, kSSAPriority, value);
}
KV_API uint32_t OV_ChangeEditableControllerSSAPriority(PCDA cda, uint32_t value) {
    return change(cda, kSSAPriority, value, __func__);
}
KV_API uint16_t OV_GetEditableControllerMNPDelay(PCDA cda) { return static_cast<uint16_t>(get(cda, kMNPDelay)); }
KV_API uint32_t OV_CanChangeEditableControllerMNPDelay(PCDA cda, uint32_t value) {
    return check(cda, kMNPDelay, value);
}
KV_API uint32_t OV_ChangeEditableControllerMNPDelay(PCDA cda, uint32_t value) {
    return change(cda, kMNPDelay, value, __func__);
}

KV_API uint32_t OV_GetEditableControllerReadCachePercent(PCDA cda) { return get(cda, kReadCachePercent); }
KV_API uint32_t OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(PCDA cda, uint32_t percent) {
    return check(cda, kReadCachePercent, percent);
}
KV_API uint32_t OV_CanChangeEditableControllerReadCachePercent(PCDA cda, uint32_t percent) {
    const uint32_t code = check(cda, kReadCachePercent, percent);
    return code == kAllowed ? check(cda, kReadCacheWithDrives, percent) : code;
}
KV_API uint32_t OV_ChangeEditableControllerReadCachePercent(PCDA cda, uint32_t percent) {
    return change(cda, kReadCachePercent, percent, __func__,
                  OV_CanChangeEditableControllerReadCachePercent(cda, percent));
}
KV_API uint32_t OV_GetEditableControllerReadCachePercentLimits(PCDA cda) {
    return kv::read_cache_percent_limits(cda, 1);
}

KV_API uint32_t OV_GetEditableControllerSAM(PCDA cda) { return get(cda, kSAM); }
KV_API uint32_t OV_CanChangeEditableControllerSAM(PCDA cda, uint32_t mode) { return sam_check(cda, mode); }
KV_API uint32_t OV_ChangeEditableControllerSAM(PCDA cda, uint32_t mode) {
    if (!change(cda, kSAM, mode, __func__, sam_check(cda, mode))) return 0;
    // The commit rewrites the spare settings of those drives.
    EC* e = kv::editable(cda);
    for (uint32_t i = 0; i < kMaxEditableArrays; ++i) {
        const editable_array* a = e->editable_array_list[i];
        if (!a || a->spare_drive_count == 0) continue;
        for (uint16_t k = 0; k < a->logical_drive_count && k < kMaxEditableArrayLogicalDrives; ++k)
            if (editable_ld* l = kv::editable_ld_at(cda, a->logical_drives[k]); l && l->RAID_level == OV_RAID_0)
                l->flags |= kEditableLDSparesChanged;
    }
    return 1;
}

KV_API uint32_t OV_IsEditableControllerLUCacheEnabled(PCDA cda) {
    for (uint32_t i = 0; i < kMaxEditableArrays; ++i)
        if (const editable_array* a = kv::editable_array_at(cda, i); a && (a->flags & kEditableArrayLUCache)) return 1;
    return 0;
}

KV_API uint32_t _OV_EditableConfigurationHasCachedLogicalDrive(PCDA cda) {
    constexpr uint8_t kIOBypass = 3, kLUCache = 4;
    constexpr uint32_t kDataLD = 1;
    for (uint16_t ld = 0; ld < kMaxEditableLogicalDrives; ++ld) {
        const editable_ld* l = kv::editable_ld_at(cda, ld);
        if (l && OV_GetEditableLogicalDriveType(cda, ld) == kDataLD && l->logical_drive_accelerator != kIOBypass &&
            l->logical_drive_accelerator != kLUCache)
            return 1;
    }
    return 0;
}

// ---- Drive write cache.
KV_API uint32_t OV_GetEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class) {
    const EC* e = kv::editable(cda);
    if (!e) return 255;
    if (!per_type_policies(cda)) {
        if (type >= 6 || drive_class > 2) return 255;
        return drive_class == 0 ? e->controller_drive_write_cache_policy[0] : 0;
    }
    if (drive_class > 2 || type >= kv::drive_type_count(cda) || !class_has_connector(cda, drive_class)) return 255;
    const uint32_t policy = (e->controller_drive_write_cache_policy[type] >> (2 * drive_class)) & 0x3;
    if (policy == kPolicyUnchanged && !_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(cda)) return 255;
    return policy;
}
KV_API uint32_t OV_GetEditableControllerDriveWriteCacheMode(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return 255;
    if (!per_type_policies(cda)) return e->controller_drive_write_cache_policy[0];
    const uint32_t first = OV_GetEditableControllerDriveWriteCachePolicy(cda, 0, 0);
    if (first != 1 && first != 2) return 255;
    for (uint32_t t = 1; t < kv::drive_type_count(cda); ++t)
        if (OV_GetEditableControllerDriveWriteCachePolicy(cda, t, 0) != first) return 255;
    return first;
}
KV_API uint32_t OV_CanChangeEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class,
                                                                    uint32_t policy) {
    return dwc_policy_check(cda, type, drive_class, policy);
}
KV_API uint32_t OV_CanChangeEditableControllerDriveWriteCacheMode(PCDA cda, uint32_t mode) {
    if (kv::editable(cda) && per_type_policies(cda)) return dwc_policy_check(cda, kAllTypes, 0, mode);
    return dwc_mode_check(cda, mode);
}
KV_API uint32_t OV_ChangeEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class,
                                                                 uint32_t policy) {
    const uint32_t code = dwc_policy_check(cda, type, drive_class, policy);
    KV_ACT_LINE(", %u, %u, %u", type, drive_class, policy, code);
    if (code != kAllowed) return 0;
    EC* e = kv::editable(cda);
    if (!per_type_policies(cda)) {
        e->controller_drive_write_cache_policy[0] = static_cast<uint8_t>(policy);
    } else {
        const uint32_t types = kv::drive_type_count(cda);
        for (uint32_t t = 0; t < types; ++t)
            for (uint32_t c = 0; c <= 2; ++c) {
                if (drive_class != kAllClasses && c != drive_class) continue;
                uint8_t& b = e->controller_drive_write_cache_policy[t];
                b = static_cast<uint8_t>((b & ~(0x3u << (2 * c))) | (policy << (2 * c)));
            }
    }
    e->flags |= kConfigControllerParametersChanged;
    return 1;
}
KV_API uint32_t OV_ChangeEditableControllerDriveWriteCacheMode(PCDA cda, uint32_t mode) {
    return OV_ChangeEditableControllerDriveWriteCachePolicy(cda, kAllTypes, 0, mode);
}

// ---- Boot volumes.
KV_API uint16_t OV_GetEditableControllerBootVolume(PCDA cda, uint32_t precedence, uint32_t type) {
    const EC* e = kv::editable(cda);
    if (!e || (precedence != kPrimary && precedence != kSecondary)) return kNoDevice;
    const EDITABLE_BOOT_VOLUME& v =
        precedence == kPrimary ? e->controller_primary_boot_volume : e->controller_secondary_boot_volume;
    return v.type == type ? v.dev_number : kNoDevice;
}
KV_API uint32_t OV_CanChangeEditableControllerBootVolume(PCDA cda, uint32_t precedence, uint32_t type,
                                                         uint32_t device) {
    return boot_volume_check(cda, precedence, type, device);
}
KV_API uint32_t OV_ChangeEditableControllerBootVolume(PCDA cda, uint32_t precedence, uint32_t type, uint32_t device) {
    const uint32_t code = boot_volume_check(cda, precedence, type, device);
    KV_ACT_LINE(", %u, %u, %u", precedence, type, device, code);
    if (code != kAllowed) return 0;
    EC* e = kv::editable(cda);
    const EDITABLE_BOOT_VOLUME v{.type = static_cast<uint8_t>(type), .dev_number = static_cast<uint16_t>(device)};
    if (precedence != kSecondary) {
        e->controller_primary_boot_volume = v;
        e->controller_bootable_volume_flags |= 0x1;
    }
    if (precedence != kPrimary) {
        e->controller_secondary_boot_volume = v;
        e->controller_bootable_volume_flags |= 0x2;
    }
    e->flags |= kConfigControllerParametersChanged;
    return 1;
}
KV_API uint32_t OV_CanClearEditableControllerBootVolume(PCDA cda, uint32_t precedence) {
    return boot_volume_clear_check(cda, precedence);
}
KV_API uint32_t OV_ClearEditableControllerBootVolume(PCDA cda, uint32_t precedence) {
    const uint32_t code = boot_volume_clear_check(cda, precedence);
    KV_ACT_LINE_OF(__func__, cda, ", %u", precedence, code);
    if (code != kAllowed) return 0;
    EC* e = kv::editable(cda);
    if (precedence != kSecondary) {
        e->controller_primary_boot_volume.dev_number = kNoDevice;
        e->controller_bootable_volume_flags |= 0x1;
    }
    if (precedence != kPrimary) {
        e->controller_secondary_boot_volume.dev_number = kNoDevice;
        e->controller_bootable_volume_flags |= 0x2;
    }
    e->flags |= kConfigControllerParametersChanged;
    return 1;
}

// ---- Percent forms.
KV_API uint32_t _OV_DecodeRebuildPriority(PCDA cda, uint32_t percent) {
    if (!kv::cda_ok(cda)) return 255;
    return kv::rebuild_level(cda, raw_of_percent(percent));
}

KV_API uint32_t OV_GetEditableControllerRebuildRatePercent(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e || no_lds(*e)) return 255;
    const uint8_t level = e->controller_rebuild_priority;
    if (level == 255) return 255;
    if (level > 2) return 100;
    constexpr uint32_t kRapidRaw[] = {64, 72, 76}, kPlainRaw[] = {0, 64, 76};
    const uint32_t raw = OV_ControllerSupportsRapidRebuild(cda) ? kRapidRaw[level] : kPlainRaw[level];
    return raw * 100 / 118;
}
KV_API uint32_t OV_CanChangeEditableControllerRebuildPercent(PCDA cda, uint32_t percent) {
    const EC* e = kv::editable(cda);
    if (!e) return 1;
    if (kv::controller_locked(cda)) return 6;
    if (_OV_DecodeRebuildPriority(cda, percent) == 2 && !OV_ControllerSupportsRapidRebuild(cda)) return 3;
    if (percent > 100) return 2;
    if (percent == OV_GetEditableControllerRebuildRatePercent(cda)) return 4;
    if (no_lds(*e)) return 5;
    return 0;
}
KV_API uint32_t OV_ChangeEditableControllerRebuildPercent(PCDA cda, uint32_t percent) {
    return store_level(cda, __func__, percent, OV_CanChangeEditableControllerRebuildPercent(cda, percent),
                       &EC::controller_rebuild_priority, _OV_DecodeRebuildPriority);
}

KV_API uint32_t OV_GetEditableControllerExpandPercent(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return 255;
    switch (e->controller_transformation_priority) {
    case 0:
        return 0;
    case 2:
        return 100;
    case 255:
        return 255;
    default:
        return 55;
    }
}
KV_API uint32_t OV_CanChangeEditableControllerExpandPercent(PCDA cda, uint32_t percent) {
    const EC* e = kv::editable(cda);
    if (!e) return 1;
    if (percent > 100) return 2;
    if (percent == OV_GetEditableControllerExpandPercent(cda)) return 3;
    if (no_lds(*e)) return 4;
    if (kv::controller_locked(cda)) return 5;
    if (!kv::expansion_known(cda)) return 6;
    return 0;
}
KV_API uint32_t OV_ChangeEditableControllerExpandPercent(PCDA cda, uint32_t percent) {
    return store_level(cda, __func__, percent, OV_CanChangeEditableControllerExpandPercent(cda, percent),
                       &EC::controller_transformation_priority, expand_level_of_percent);
}

KV_API uint32_t OV_GetEditableControllerSSARatePercent(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return 255;
    return _OV_GetControllerSSARatePercentFromPriority(e->controller_surface_scan_priority, e->editable_ld_count);
}
KV_API uint32_t OV_CanChangeEditableControllerSSAPercent(PCDA cda, uint32_t percent) {
    const EC* e = kv::editable(cda);
    if (!e) return 1;
    if (kv::controller_locked(cda)) return 2;
    if (percent == 1 || percent > 100) return 3;
    if (no_lds(*e)) return 4;
    if (percent == OV_GetEditableControllerSSARatePercent(cda)) return 5;
    return 0;
}
KV_API uint32_t OV_ChangeEditableControllerSSAPercent(PCDA cda, uint32_t percent) {
    const uint32_t code = OV_CanChangeEditableControllerSSAPercent(cda, percent);
    KV_ACT_LINE_OF(__func__, cda, ", %u", percent, code);
    if (code != 0) return 1;
    const uint32_t priority = percent == 0     ? 0
                              : percent == 100 ? 1
                                               : static_cast<uint16_t>((14849 - 149 * percent) / 49);
    return OV_ChangeEditableControllerSSAPriority(cda, priority) ? 0 : 1;
}

}  // extern "C"
