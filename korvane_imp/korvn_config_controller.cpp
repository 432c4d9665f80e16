// Editable controller settings: the getters, checks and setters of the
// controller-wide settings in the working copy. The setters change only the
// copy and mark the group the commit has to write.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_config.h"
#include "korvn_controller_settings.h"
#include "korvn_physicaldrive.h"
#include "korvn_records_internal.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

using EC = EDITABLE_CONFIGURATION;

// Success is 1 and a missing copy is 2 in the level-style checks, so each setting's own refusals
// start at 3. The percent forms further down use another scale, where 0 is success and 1 means no
// copy.
constexpr uint32_t kAllowed = 1;
constexpr uint32_t kNoCopy = 2;  // every check of the copy's settings
// Marks a boot volume slot as unset when it stands in dev_number, and is the device number the
// boot volume getter answers when it has nothing to report.
constexpr uint16_t kNoDevice = 0xFFFF;

bool no_lds(const EC& e) { return e.editable_ld_count == 0; }

// ---- One shape for the plain settings: a field of the copy, the group flag
// a change sets, the getter's answer without a copy, and the check's
// conditions in the order they are tested.
enum class Test : uint8_t { kEnd, kLocked, kAbove, kUnsupported, kNoLDs, kSame, kRule };
// One refusal test and the code it yields. kEnd is the enumerator with value 0, so array elements
// a row leaves out are value-initialised to kEnd and stop the walk in check().
struct Step {
    Test test;
    uint32_t code;
    uint32_t limit = 0;                                    // kAbove: refused above it
    uint32_t (*supported)(PCDA) = nullptr;                 // kUnsupported: refused when it gives 0
    bool (*refuses)(PCDA, const EC&, uint32_t) = nullptr;  // kRule
};
// A row must leave room in steps for the longest list. kNBWC uses ten of the eleven entries, which
// leaves a zeroed one as terminator; raise the bound before adding more steps than that.
struct Setting {
    size_t offset;
    uint8_t width;
    uint32_t flag;
    uint32_t missing;
    Step steps[11];
};
// Offset and width both come from the same member, so field() and set_field() touch exactly that
// member's bytes even if its type changes. The width has to stay 1, 2 or 4 for both helpers to
// handle it.
#define KV_FIELD(f) .offset = offsetof(EDITABLE_CONFIGURATION, f), .width = sizeof(EDITABLE_CONFIGURATION::f)

// Reads the member through its byte offset and widens it to 32 bits without sign extension. memcpy
// is used for the wider members so that the read depends neither on alignment nor on aliasing
// rules.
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
// The counterpart of field(). The value is narrowed to the member's width without a test here, so
// the range steps of the row must already have refused anything that does not fit.
void set_field(EC& e, const Setting& s, uint32_t value) {
    auto* p = reinterpret_cast<uint8_t*>(&e) + s.offset;
    if (s.width == 1) *p = static_cast<uint8_t>(value);
    if (s.width == 2) {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    }
    if (s.width == 4) std::memcpy(p, &value, 4);
}

// Walks the row in order and returns the code of the first step that refuses, so the order decides
// which reason a caller sees when several apply. The copy is fetched first because later steps
// dereference it. Reaching kEnd, or the end of the array, means no step objected.
uint32_t check(PCDA cda, const Setting& s, uint32_t value) {
    const EC* e = kv::editable(cda);
    if (!e) return kNoCopy;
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
            // The stored value is compared at full 32-bit width against the request, so an
            // oversized request is not mistaken for the stored value after narrowing.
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

// Without a working copy the row's missing value is returned. It is an in-band marker such as 255,
// so a caller has to know the row to tell it from a setting.
uint32_t get(PCDA cda, const Setting& s) {
    const EC* e = kv::editable(cda);
    return e ? field(*e, s) : s.missing;
}

// Writes the field after its check allowed it; 1 when written.
uint32_t change(PCDA cda, const Setting& s, uint32_t value, const char* name, uint32_t code) {
    // The act line is issued before the refusal test, so refused requests reach it too, together
    // with their code.
    KV_ACT_LINE_OF(name, cda, ", %u", value, code);
    if (code != kAllowed) return 0;
    // No null test is needed: a missing copy makes the check answer kNoCopy, which has already
    // returned above. A caller that passes its own code must keep that guarantee.
    EC* e = kv::editable(cda);
    set_field(*e, s, value);
    // Flags are ORed in, so groups marked by earlier changes stay marked until something else
    // clears them.
    e->flags |= s.flag;
    return 1;
}
// The form for settings whose whole check is their row. Settings with a further check call the
// five-argument form with a code they worked out themselves.
uint32_t change(PCDA cda, const Setting& s, uint32_t value, const char* name) {
    return change(cda, s, value, name, check(cda, s, value));
}

// ---- Rules of single settings.
bool rebuild_2_without_rapid(PCDA cda, const EC&, uint32_t v) {
    // Only level 2 depends on rapid rebuild; levels 0, 1 and 3 pass this rule whatever the
    // controller supports.
    return v == 2 && !OV_ControllerSupportsRapidRebuild(cda);
}
bool cannot_expand(PCDA cda, const EC&, uint32_t) { return !kv::expansion_known(cda); }
// A reported maximum of 0 is taken as no upper bound, not as a bound of zero. With a maximum of 8,
// counts 1 to 8 pass and 9 is refused; with a maximum of 0, 9 passes. A count of 0 is refused in
// both cases.
bool bad_pss_count(PCDA cda, const EC&, uint32_t v) {
    const uint32_t maximum = OV_ControllerSupportsMaxPSSCount(cda);
    return v == 0 || (maximum != 0 && v > maximum);
}
// The page data may be read only after the request for the pages succeeded, hence the
// short-circuit order. The byte must have bit 1 set and bit 2 clear: 0x2 and 0x3 pass, while 0x0,
// 0x4 and 0x6 refuse, as does an absent page.
bool survival_page_refuses(PCDA cda, const EC&, uint32_t) {
    if (!OV_ControllerFeaturePagesSupported(cda) || !OV_RequestFeaturePages(cda)) return true;
    const uint8_t* b = kv::feature_page_data(cda, 0x9, 0x1, 1);
    return !b || (*b & 0x6) != 0x2;
}
// Both ends are included: 1 and 65 pass, 0 and 66 do not.
bool wcbt_outside(PCDA, const EC&, uint32_t v) { return v < 1 || v > 65; }
// Cache state 3 or 4 (bits 4-7 of the controller status) with a disable code other than 26.
bool cache_state_refuses_wcbt(PCDA cda, const EC&, uint32_t) {
    // The status is read once, so the state and the disable code are judged from the same word.
    // Code 26 is an exception for this threshold alone; cache_state_bad, used by the other cache
    // settings, makes none.
    const uint32_t s = OV_GetControllerStatusInfo(cda);
    return kv::cache_unusable(s) && kv::cache_disable_code(s) != 26;
}
bool cache_state_bad(PCDA cda, const EC&, uint32_t) { return kv::cache_unusable(cda); }
bool not_2_or_3(PCDA, const EC&, uint32_t v) { return v != 2 && v != 3; }
// Bit 0 of the support word admits value 1 and bit 1 admits value 2; value 0 needs either bit.
// With a word of 0x1, values 0 and 1 pass and 2 is refused; with 0x0 even value 0 is refused.
bool sanitize_unsupported(PCDA cda, const EC&, uint32_t v) {
    const uint32_t s = OV_ControllerSupportsSanitizeLock(cda);
    return (s & 0x3) == 0 || (v == 1 && !(s & 0x1)) || (v == 2 && !(s & 0x2));
}
// A pending switch to HBA mode counts as much as the current mode, so cache settings are refused
// even before the switch has taken effect.
bool hba_mode(PCDA cda, const EC&, uint32_t) {
    return OV_ControllerCurrentModeIsHBA(cda) || OV_ControllerPendingModeIsHBA(cda);
}
// bBoardPresent has meaning only once the request has filled the buffer, so the request comes
// first and its failure counts as no board.
bool no_cache_board(PCDA cda, const EC&, uint32_t) {
    return !OV_RequestSenseCacheConfigStatusBuffer(cda) || cda->cache_config_status_buffer.bBoardPresent == 0;
}
bool no_cached_ld(PCDA cda, const EC&, uint32_t) { return !_OV_EditableConfigurationHasCachedLogicalDrive(cda); }
// Guards only the change to 1, because the percent already in the copy must fit the limits that
// apply without battery backing. A stored percent of 255 is no value, and unknown limits cannot be
// compared, so neither refuses. With limits of 0 to 50, a stored 75 refuses the change and a
// stored 50 allows it.
bool limits_refuse_nbwc(PCDA cda, const EC& e, uint32_t v) {
    if (v != 1 || e.controller_read_cache_percent == 255) return false;
    const uint32_t limits = OV_GetControllerNonBatteryBackedReadCachePercentLimits(cda);
    const uint32_t least = kv::percent_least(limits), most = kv::percent_most(limits);
    if (least == kv::kPercentLimitUnknown || most == kv::kPercentLimitUnknown) return false;
    return e.controller_read_cache_percent < least || e.controller_read_cache_percent > most;
}
bool lu_cache_array(PCDA cda, const EC&, uint32_t) { return OV_IsEditableControllerLUCacheEnabled(cda) != 0; }
// Concerns a copy whose controller_nbwc is 0 not at all. Otherwise any percent below 100 needs a
// charged backup power source, while 100 passes without asking for the source's status.
bool backup_power_refuses(PCDA cda, const EC& e, uint32_t v) {
    return e.controller_nbwc != 0 && v != 100 &&
           OV_GetControllerBackupPowerSourceStatus(cda) != kv::kBackupPowerCharged;
}
// Accepts 0 to 100 in steps of 5, so 45 passes while 42 and 105 do not.
bool bad_percent(PCDA, const EC&, uint32_t v) { return v > 100 || v % 5 != 0; }
// The two limits travel packed in one word and are unpacked by the helpers; both ends are allowed
// values. The word comes from the exported getter, so callers see the same limits that are
// enforced here.
bool outside_editable_limits(PCDA cda, const EC&, uint32_t v) {
    const uint32_t limits = OV_GetEditableControllerReadCachePercentLimits(cda);
    return v < kv::percent_least(limits) || v > kv::percent_most(limits);
}
// Slots of the copy can be empty, so every index up to the maximum is tried and empty ones are
// skipped. One drive accelerated by the controller cache is enough to end the search.
bool no_controller_cache_ld(PCDA cda, const EC&, uint32_t) {
    for (uint32_t ld = 0; ld < kMaxEditableLogicalDrives; ++ld)
        if (const editable_ld* l = kv::editable_ld_at(cda, ld);
            l && l->logical_drive_accelerator == kv::kLDAccelControllerCache)
            return false;
    return true;
}

// ---- Each setting's refusals.
enum RebuildPriorityCode : uint32_t {
    // These numbers are returned to callers of the exported checks, so they must not be
    // renumbered. They are private to each setting (5 means same here but no logical drives for
    // the PSS count), and their order is not the order of testing: locked is 7 here yet tested
    // first.
    kRebuildPriorityInvalid = 3,
    kRebuildPriorityNoRapidRebuild = 4,
    kRebuildPrioritySame = 5,
    kRebuildPriorityNoLDs = 6,
    kRebuildPriorityLocked = 7,
};
enum ExpandPriorityCode : uint32_t {
    kExpandPriorityInvalid = 3,
    kExpandPriorityNoLDs = 4,
    kExpandPrioritySame = 5,
    kExpandPriorityUnknown = 6,  // the controller's expansion support is not known
    kExpandPriorityLocked = 7,
};
enum SSAPriorityCode : uint32_t {
    kSSAPriorityInvalid = 3,
    kSSAPriorityNoLDs = 4,
    kSSAPrioritySame = 5,
    kSSAPriorityLocked = 6
};
enum PSSCountCode : uint32_t {
    kPSSCountInvalid = 3,
    kPSSCountUnsupported = 4,
    kPSSCountNoLDs = 5,
    kPSSCountSame = 6,
    kPSSCountLocked = 7,
};
enum DPOCode : uint32_t { kDPOInvalid = 3, kDPONoLDs = 4, kDPOSame = 5, kDPOUnsupported = 6, kDPOLocked = 7 };
enum IRPCode : uint32_t { kIRPInvalid = 3, kIRPUnsupported = 4, kIRPNoLDs = 5, kIRPSame = 6, kIRPLocked = 7 };
enum InconsistencyEventCode : uint32_t {
    kInconsistencyEventInvalid = 3,
    kInconsistencyEventUnsupported = 4,
    kInconsistencyEventNoLDs = 5,
    kInconsistencyEventSame = 6,
    kInconsistencyEventLocked = 7,
};
enum ElevatorSortCode : uint32_t { kElevatorInvalid = 3, kElevatorNoLDs = 4, kElevatorSame = 5, kElevatorLocked = 6 };
enum QueueDepthCode : uint32_t {
    kQueueDepthInvalid = 3,
    kQueueDepthNoLDs = 4,
    kQueueDepthSame = 5,
    kQueueDepthUnsupported = 6,
    kQueueDepthLocked = 7,
};
enum FLSCode : uint32_t { kFLSInvalid = 3, kFLSNoLDs = 4, kFLSSame = 5, kFLSLocked = 6, kFLSUnsupported = 7 };
enum MNPDelayCode : uint32_t { kMNPDelayInvalid = 3, kMNPDelayNoLDs = 4, kMNPDelaySame = 5, kMNPDelayLocked = 6 };
// There is no code for a locked controller or an empty configuration because this setting's row
// tests neither.
enum SurvivalModeCode : uint32_t {
    kSurvivalUnsupported = 3,
    kSurvivalInvalid = 4,
    kSurvivalSame = 5,
    kSurvivalPageRefuses = 6,
};
enum WCBTCode : uint32_t {
    kWCBTInvalid = 3,
    kWCBTUnsupported = 4,
    kWCBTNoLDs = 5,
    kWCBTSame = 6,
    kWCBTCacheState = 7,
    kWCBTLocked = 8,
};
enum NotifyCode : uint32_t { kNotifyInvalid = 3, kNotifyUnsupported = 4, kNotifySame = 5, kNotifyLocked = 6 };
enum SanitizeLockCode : uint32_t {
    kSanitizeLockInvalid = 3,
    kSanitizeLockUnsupported = 4,
    kSanitizeLockSame = 5,
    kSanitizeLockLocked = 6,
};
// The values 9 and 11 are not used here. Keep the gaps when adding or moving codes, since the
// numbers reach callers as they are.
enum NBWCCode : uint32_t {
    kNBWCUnsupported = 3,
    kNBWCInvalid = 4,
    kNBWCNoLDs = 5,
    kNBWCSame = 6,
    kNBWCHBAMode = 7,
    kNBWCNoCacheBoard = 8,
    kNBWCCacheState = 10,
    kNBWCReadCacheLimits = 12,
    kNBWCNoCachedLD = 13,
    kNBWCLocked = 14,
};
enum WaitForCacheRoomCode : uint32_t {
    kWaitUnsupported = 3,
    kWaitInvalid = 4,
    kWaitNoLDs = 5,
    kWaitSame = 6,
    kWaitHBAMode = 7,
    kWaitNoCacheBoard = 8,
    kWaitCacheState = 10,
    kWaitNoCachedLD = 11,
    kWaitLocked = 12,
};
enum ReadCachePercentCode : uint32_t {
    kReadCacheInvalid = 3,
    kReadCacheNoLDs = 4,
    kReadCacheSame = 5,
    kReadCacheHBAMode = 6,
    kReadCacheBackupPower = 7,
    kReadCacheNoCacheBoard = 8,
    kReadCacheNoControllerCacheLD = 9,
    kReadCacheLUCache = 10,
    kReadCacheCacheState = 11,
    kReadCacheLimits = 12,
    kReadCacheLocked = 13,
};

// ---- The rows.
constexpr Step when_locked(uint32_t code) { return {.test = Test::kLocked, .code = code}; }
// The limit itself is still allowed; above(3, code) accepts 0 to 3 and refuses 4.
constexpr Step above(uint32_t limit, uint32_t code) { return {.test = Test::kAbove, .code = code, .limit = limit}; }
constexpr Step without_lds(uint32_t code) { return {.test = Test::kNoLDs, .code = code}; }
constexpr Step when_same(uint32_t code) { return {.test = Test::kSame, .code = code}; }
// The function is called by check() without a null test, so a kUnsupported step should be built
// through this helper, which sets the pointer along with the test. The same holds for refused_by
// and kRule.
constexpr Step needs(uint32_t (*f)(PCDA), uint32_t code) {
    return {.test = Test::kUnsupported, .code = code, .supported = f};
}
constexpr Step refused_by(bool (*f)(PCDA, const EC&, uint32_t), uint32_t code) {
    return {.test = Test::kRule, .code = code, .refuses = f};
}

constexpr Setting kRebuildPriority{KV_FIELD(controller_rebuild_priority), .flag = kConfigControllerParametersChanged,
                                   .missing = 255,
                                   .steps = {when_locked(kRebuildPriorityLocked), above(3, kRebuildPriorityInvalid),
                                             refused_by(rebuild_2_without_rapid, kRebuildPriorityNoRapidRebuild),
                                             without_lds(kRebuildPriorityNoLDs), when_same(kRebuildPrioritySame)}};
// The expansion rule comes last, so a request for the stored level reports kExpandPrioritySame
// even while expansion support is not known. The other refusals likewise take precedence over it.
constexpr Setting kExpandPriority{
    KV_FIELD(controller_transformation_priority), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(kExpandPriorityLocked), above(2, kExpandPriorityInvalid), without_lds(kExpandPriorityNoLDs),
              when_same(kExpandPrioritySame), refused_by(cannot_expand, kExpandPriorityUnknown)}};
// Surface scan settings mark their own group instead of the controller parameters. The marker
// 65535 lies far above the accepted range of 0 to 300.
constexpr Setting kSSAPriority{KV_FIELD(controller_surface_scan_priority), .flag = kConfigSurfaceScanChanged,
                               .missing = 65535,
                               .steps = {when_locked(kSSAPriorityLocked), above(300, kSSAPriorityInvalid),
                                         without_lds(kSSAPriorityNoLDs), when_same(kSSAPrioritySame)}};
// The count is judged before support is, so a request for 0 on a controller without the feature
// reports an invalid count. The getter's 0 without a copy cannot be confused with a count that
// this check would accept.
constexpr Setting kPSSCount{KV_FIELD(controller_parallel_surface_scan_count), .flag = kConfigSurfaceScanChanged,
                            .missing = 0,
                            .steps = {when_locked(kPSSCountLocked), refused_by(bad_pss_count, kPSSCountInvalid),
                                      needs(OV_ControllerSupportsPSS, kPSSCountUnsupported),
                                      without_lds(kPSSCountNoLDs), when_same(kPSSCountSame)}};
// Support is tested before the lock, unlike in kIRP, so a locked controller without the feature
// reports kDPOUnsupported. Reordering the steps would change the answer callers get.
constexpr Setting kDPO{KV_FIELD(controller_parity_RAID_DPO), .flag = kConfigControllerParametersChanged, .missing = 255,
                       .steps = {needs(OV_ControllerSupportsDPO, kDPOUnsupported), when_locked(kDPOLocked),
                                 above(1, kDPOInvalid), without_lds(kDPONoLDs), when_same(kDPOSame)}};
constexpr Setting kIRP{
    KV_FIELD(controller_RAID6x_IRP), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(kIRPLocked), above(1, kIRPInvalid), needs(OV_ControllerSupportsIRP, kIRPUnsupported),
              without_lds(kIRPNoLDs), when_same(kIRPSame)}};
constexpr Setting kInconsistencyEventNotification{
    KV_FIELD(controller_inconsistency_event_notification), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(kInconsistencyEventLocked), above(1, kInconsistencyEventInvalid),
              needs(OV_ControllerSupportsInconsistencyEventNotification, kInconsistencyEventUnsupported),
              without_lds(kInconsistencyEventNoLDs), when_same(kInconsistencyEventSame)}};
constexpr Setting kElevatorSort{KV_FIELD(controller_pd_elevator_sort), .flag = kConfigControllerParametersChanged,
                                .missing = 255,
                                .steps = {when_locked(kElevatorLocked), above(1, kElevatorInvalid),
                                          without_lds(kElevatorNoLDs), when_same(kElevatorSame)}};
constexpr Setting kQueueDepth{
    KV_FIELD(controller_max_drive_request_queue_depth), .flag = kConfigControllerParametersChanged, .missing = 255,
    .steps = {when_locked(kQueueDepthLocked), above(5, kQueueDepthInvalid), without_lds(kQueueDepthNoLDs),
              when_same(kQueueDepthSame), needs(OV_ControllerSupportsQueueDepth, kQueueDepthUnsupported)}};
constexpr Setting kFLS{KV_FIELD(controller_fls_setting), .flag = kConfigControllerParametersChanged, .missing = 255,
                       .steps = {needs(OV_ControllerSupportsFLS, kFLSUnsupported), when_locked(kFLSLocked),
                                 above(5, kFLSInvalid), without_lds(kFLSNoLDs), when_same(kFLSSame)}};
// The range is tested after the comparison with the stored value, so a stored delay above 1440
// would be reported as the same when it is asked for again. The setting has a commit group of its
// own.
constexpr Setting kMNPDelay{KV_FIELD(controller_mnp_analysis_delay), .flag = kConfigMNPDelayChanged, .missing = 65535,
                            .steps = {when_locked(kMNPDelayLocked), without_lds(kMNPDelayNoLDs),
                                      when_same(kMNPDelaySame), above(1440, kMNPDelayInvalid)}};
// With no lock step and no logical-drive step, this mode can be changed on a locked controller and
// on an empty configuration. The feature page is asked for only after the controller reports
// support.
constexpr Setting kSurvivalPowerMode{
    KV_FIELD(controller_survival_mode), .flag = kConfigSurvivalModeChanged, .missing = 255,
    .steps = {above(1, kSurvivalInvalid), needs(OV_ControllerSupportsSurvivalPowerMode, kSurvivalUnsupported),
              refused_by(survival_page_refuses, kSurvivalPageRefuses), when_same(kSurvivalSame)}};
// The answer without a copy, 0, is outside the accepted range of 1 to 65. The cache status is
// consulted last, after the tests on the value and the copy.
constexpr Setting kWCBT{KV_FIELD(controller_write_cache_bypass_threshold), .flag = kConfigControllerParametersChanged,
                        .missing = 0,
                        .steps = {when_locked(kWCBTLocked), needs(OV_ControllerSupportsWCBT, kWCBTUnsupported),
                                  refused_by(wcbt_outside, kWCBTInvalid), without_lds(kWCBTNoLDs), when_same(kWCBTSame),
                                  refused_by(cache_state_refuses_wcbt, kWCBTCacheState)}};
// Accepts only 2 and 3, which leaves 0 free as the answer without a copy. Logical drives are not
// required for this setting.
constexpr Setting kNotifyOnAnyBroadcast{
    KV_FIELD(controller_notify_on_any_broadcast), .flag = kConfigControllerParametersChanged, .missing = 0,
    .steps = {when_locked(kNotifyLocked), refused_by(not_2_or_3, kNotifyInvalid), when_same(kNotifySame),
              needs(OV_ControllerSupportsNotifyOnAnyBroadcast, kNotifyUnsupported)}};
// The answer without a copy, 3, is one above the largest accepted value. Which of 0 to 2 the
// controller takes is settled by the last step, so a request equal to the stored value reports
// same first.
constexpr Setting kSanitizeLock{
    KV_FIELD(controller_sanitize_lock), .flag = kConfigControllerParametersChanged, .missing = 3,
    .steps = {when_locked(kSanitizeLockLocked), above(2, kSanitizeLockInvalid), when_same(kSanitizeLockSame),
              refused_by(sanitize_unsupported, kSanitizeLockUnsupported)}};
// Runs from the cheap tests through the controller's mode and cache hardware to the contents of
// the copy. The limits rule is last because it matters only for a real change to 1 that everything
// else has allowed.
constexpr Setting kNBWC{
    KV_FIELD(controller_nbwc), .flag = kConfigCacheChanged, .missing = 255,
    .steps = {when_locked(kNBWCLocked), above(1, kNBWCInvalid), needs(OV_ControllerSupportsNBWC, kNBWCUnsupported),
              refused_by(hba_mode, kNBWCHBAMode), refused_by(no_cache_board, kNBWCNoCacheBoard),
              refused_by(cache_state_bad, kNBWCCacheState), without_lds(kNBWCNoLDs),
              refused_by(no_cached_ld, kNBWCNoCachedLD), when_same(kNBWCSame),
              refused_by(limits_refuse_nbwc, kNBWCReadCacheLimits)}};
// Follows the order of kNBWC without its limits rule, but with its own numbers: 10 is the cache
// state in both, while the missing cached drive is 13 there and 11 here.
constexpr Setting kWaitForCacheRoom{
    KV_FIELD(controller_wait_for_cache_room), .flag = kConfigCacheChanged, .missing = 255,
    .steps = {when_locked(kWaitLocked), above(1, kWaitInvalid),
              needs(OV_ControllerSupportsWaitForCacheRoom, kWaitUnsupported), refused_by(hba_mode, kWaitHBAMode),
              refused_by(no_cache_board, kWaitNoCacheBoard), refused_by(cache_state_bad, kWaitCacheState),
              without_lds(kWaitNoLDs), refused_by(no_cached_ld, kWaitNoCachedLD), when_same(kWaitSame)}};
// The read-cache percent on an empty configuration; with logical drives the
// two steps of kReadCacheWithDrives follow.
constexpr Setting kReadCachePercent{
    KV_FIELD(controller_read_cache_percent), .flag = kConfigCacheChanged, .missing = 255,
    .steps = {when_locked(kReadCacheLocked), refused_by(hba_mode, kReadCacheHBAMode),
              refused_by(no_cache_board, kReadCacheNoCacheBoard), refused_by(cache_state_bad, kReadCacheCacheState),
              refused_by(lu_cache_array, kReadCacheLUCache), refused_by(backup_power_refuses, kReadCacheBackupPower),
              refused_by(bad_percent, kReadCacheInvalid), refused_by(outside_editable_limits, kReadCacheLimits),
              when_same(kReadCacheSame)}};
// Used only for its steps; the write itself goes through kReadCachePercent. Because it is run
// after that row, an empty configuration reports kReadCacheNoLDs only when nothing in the first
// row refused.
constexpr Setting kReadCacheWithDrives{
    KV_FIELD(controller_read_cache_percent), .flag = kConfigCacheChanged, .missing = 255,
    .steps = {without_lds(kReadCacheNoLDs), refused_by(no_controller_cache_ld, kReadCacheNoControllerCacheLD)}};
// The step list is empty, so check() on this row would allow any value whenever a copy exists. The
// setter must therefore pass the code of sam_check to change() explicitly.
constexpr Setting kSAM{KV_FIELD(controller_spare_activation_mode), .flag = kConfigControllerParametersChanged,
                       .missing = 255, .steps = {}};

// ---- Spare activation mode.
constexpr uint16_t kWalkStart = 0xFFFF;

// The loop is bounded by the stored count and by the list's capacity, so a count beyond the
// capacity cannot lead past the list. Numbers without a logical drive in the copy are skipped.
bool has_raid0_ld(PCDA cda, const editable_array& a) {
    for (uint16_t i = 0; i < a.logical_drive_count && i < kMaxEditableArrayLogicalDrives; ++i)
        if (const editable_ld* l = kv::editable_ld_at(cda, a.logical_drives[i]); l && l->RAID_level == OV_RAID_0)
            return true;
    return false;
}
// Shared by the data and the spare list of an array, both cut off at kMaxEditableArrayDrives.
bool any_predictive_failure(PCDA cda, const uint16_t* drives, uint16_t count) {
    for (uint16_t i = 0; i < count && i < kMaxEditableArrayDrives; ++i)
        if (OV_GetPhysicalDriveStatusInfo(cda, drives[i]) & kv::kPDStatusPredictiveFailure) return true;
    return false;
}

// What the copy's checks look at: the controller, its copy and the wanted value.
struct CopyAsk {
    PCDA cda;
    const EC* e;
    uint32_t value;
};
// Must stay the first rule in each table over CopyAsk, because later rules dereference e without a
// test of their own.
bool no_copy(const CopyAsk& a) { return !a.e; }
bool locked(const CopyAsk& a) { return kv::controller_locked(a.cda); }
bool copy_without_lds(const CopyAsk& a) { return no_lds(*a.e); }

enum SAMCode : uint32_t {
    kSAMInvalid = 3,  // also unsupported, or no array configuration
    kSAMTransforming = 4,
    kSAMRAID0ActiveSpare = 5,
    kSAMRAID0AutoReplace = 6,
    kSAMSame = 7,
    kSAMNoLDs = 8,
    kSAMPredictiveFailure = 9,
    kSAMKeyMissing = 10,
    kSAMLocked = 11,
};
bool predictive_mode(const CopyAsk& a) { return a.value == kv::kSAMPredictive; }
// A new array, or one with a new logical drive, has a drive predicted to fail.
bool new_array_predicted_to_fail(const CopyAsk& a) {
    for (uint32_t i = 0; i < kMaxEditableArrays; ++i) {
        const editable_array* arr = a.e->editable_array_list[i];
        if (!arr) continue;
        // A new array is examined outright, and then the loop below does not run. Otherwise one
        // new logical drive in it is enough. Arrays with neither are left out, so a failing drive
        // in an unchanged array does not cause this refusal.
        bool examined = (arr->flags & kEditableArrayNew) != 0;
        for (uint16_t k = 0; !examined && k < arr->logical_drive_count && k < kMaxEditableArrayLogicalDrives; ++k)
            if (const editable_ld* l = kv::editable_ld_at(a.cda, arr->logical_drives[k]))
                examined = (l->flags & kEditableLDNewDrive) != 0;
        // Spares count as well as data drives: a prediction of failure on either kind refuses
        // predictive mode.
        if (examined && (any_predictive_failure(a.cda, arr->data_drives, arr->data_drive_count) ||
                         any_predictive_failure(a.cda, arr->spare_drives, arr->spare_drive_count)))
            return true;
    }
    return false;
}
// The first committed array that is transforming, or whose active spare
// serves a RAID 0 drive while spares are predictive, gives its code.
uint32_t committed_array_code(const CopyAsk& a) {
    // Walks the controller's arrays rather than the copy's. 0xFFFF both starts the walk and
    // signals its end, here and in the logical drive walk below.
    for (uint16_t arr = OV_EnumerateAllArrays(a.cda, kWalkStart); arr != kWalkStart;
         arr = OV_EnumerateAllArrays(a.cda, arr)) {
        const uint32_t status = OV_GetArrayStatusInfo(a.cda, arr);
        if (status & (kv::kArrayExpansion | kv::kArrayEncryptionTransformation)) return kSAMTransforming;
        // Looks at the mode stored in the copy, not at the wanted one. A request for the stored
        // mode was already answered with kSAMSame, so this branch matters when predictive mode is
        // being left. Only the low byte of the RAID info is compared with the level.
        if (a.e->controller_spare_activation_mode == kv::kSAMPredictive && (status & kv::kArrayActiveSpareInUse))
            for (uint16_t ld = OV_EnumerateArrayLogicalDrives(a.cda, arr, kWalkStart); ld != kWalkStart;
                 ld = OV_EnumerateArrayLogicalDrives(a.cda, arr, ld))
                if ((OV_GetLogicalDriveRAIDInfo(a.cda, ld) & 0xFF) == OV_RAID_0) return kSAMRAID0ActiveSpare;
    }
    // Zero is no refusal, so the remaining rules still get their turn.
    return 0;
}
// Consulted only when mode 0 is wanted. The list index doubles as the array number for the spare
// type query, and one auto-replace array that holds a RAID 0 logical drive is enough to refuse.
bool auto_replace_over_raid0(const CopyAsk& a) {
    for (uint32_t i = 0; i < kMaxEditableArrays; ++i)
        if (const editable_array* arr = a.e->editable_array_list[i];
            arr && OV_GetEditableArraySpareType(a.cda, static_cast<uint16_t>(i)) == OV_SPARE_AUTO_REPLACE &&
            has_raid0_ld(a.cda, *arr))
            return true;
    return false;
}
const kv::Rule<CopyAsk> kSAMRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = locked, .code = kSAMLocked},
    {.holds =
         [](const CopyAsk& a) {
             // A mode out of range is refused before any request is made. The array configuration
             // is then requested ahead of the rules further down that read array status, and
             // support for predictive rebuild matters only when that mode is wanted.
             return a.value > kv::kSAMPredictive || !OV_RequestArrayConfigurationInformation(a.cda) ||
                    (predictive_mode(a) && !OV_ControllerSupportsPredictiveSpareRebuild(a.cda));
         },
     .code = kSAMInvalid},
    {.holds = copy_without_lds, .code = kSAMNoLDs},
    {.holds = [](const CopyAsk& a) { return a.e->controller_spare_activation_mode == a.value; }, .code = kSAMSame},
    {.holds = [](const CopyAsk& a) { return predictive_mode(a) && new_array_predicted_to_fail(a); },
     .code = kSAMPredictiveFailure},
    {.holds = [](const CopyAsk& a) { return _OV_ControllerHasEncryptedLogicalDriveWithMissingKey(a.cda) != 0; },
     .code = kSAMKeyMissing},
    {.gives = committed_array_code},
    {.holds = [](const CopyAsk& a) { return a.value == 0 && auto_replace_over_raid0(a); },
     .code = kSAMRAID0AutoReplace},
};

// Fetches the copy once and hands it to the rules, which may find it null; the first rule turns
// that into kNoCopy.
uint32_t sam_check(PCDA cda, uint32_t mode) {
    return kv::first_code(kSAMRules, CopyAsk{.cda = cda, .e = kv::editable(cda), .value = mode}, kAllowed);
}

// ---- Drive write cache.
constexpr uint32_t kAllTypes = 255, kAllClasses = 255, kPolicyUnchanged = 3;
enum : uint32_t { kConnectorRAID = 0, kConnectorHBA = 1, kConnectorMixed = 2 };
bool connector(PCDA cda, uint32_t mode) { return _OV_AnyConnectorSupportsOperatingMode(cda, mode) != 0; }
// Maps a drive class to the connector modes that can serve it: class 0 takes mixed or RAID, class
// 1 only mixed, class 2 only HBA. Any other value, in practice kAllClasses, is content with any of
// the three.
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
// Chooses between two meanings of controller_drive_write_cache_policy. Without per-type policies
// entry 0 holds one mode as a whole byte; with them each drive type has a byte with two bits per
// class. Checks, getters and setters must all branch on this alike.
bool per_type_policies(PCDA cda) { return OV_ControllerSupportsDriveWriteCacheForAllDrives(cda) != 0; }

// Without per-type policies the policy check answers with the mode check's codes.
enum DWCModeCode : uint32_t {
    kDWCModeUnsupported = 3,
    kDWCModeSame = 4,
    kDWCModeInvalid = 5,
    kDWCModeNoLDs = 6,
    kDWCModeLocked = 7,
};
enum DWCPolicyCode : uint32_t {
    // These numbers overlap with the mode codes but do not match them: 5 is an invalid value in
    // both, while 7 is a locked controller there and a wrong drive type here.
    kDWCPolicyInvalid = 5,
    kDWCPolicyType = 7,  // only all drive types together can be changed
    kDWCPolicyClass = 8,
    kDWCPolicyNoConnector = 10,
    kDWCPolicyLocked = 11,
};
// The two drive write cache modes a change may ask for.
constexpr uint32_t kDWCModeFirst = 1, kDWCModeLast = 2;
const kv::Rule<CopyAsk> kDWCModeRules[] = {
    {.holds = no_copy, .code = kNoCopy},
    {.holds = locked, .code = kDWCModeLocked},
    {.holds = [](const CopyAsk& a) { return a.value != kDWCModeFirst && a.value != kDWCModeLast; },
     .code = kDWCModeInvalid},
    {.holds = copy_without_lds, .code = kDWCModeNoLDs},
    {.holds = [](const CopyAsk& a) { return !OV_ControllerSupportsDriveWriteCache(a.cda); },
     .code = kDWCModeUnsupported},
    {.holds = [](const CopyAsk& a) { return a.e->controller_drive_write_cache_policy[0] == a.value; },
     .code = kDWCModeSame},
};

// Compares the request with the whole of entry 0, so it fits only controllers without per-type
// policies. The exported mode check and dwc_policy_check both come here in that case.
uint32_t dwc_mode_check(PCDA cda, uint32_t mode) {
    return kv::first_code(kDWCModeRules, CopyAsk{.cda = cda, .e = kv::editable(cda), .value = mode}, kAllowed);
}

uint32_t dwc_policy_check(PCDA cda, uint32_t type, uint32_t drive_class, uint32_t policy) {
    const EC* e = kv::editable(cda);
    if (!e) return kNoCopy;
    // With a single mode for the controller, the only meaningful target is all types and class 0,
    // and policy is then judged as a mode, so only 1 and 2 can pass.
    if (!per_type_policies(cda)) {
        if (type != kAllTypes) return kDWCPolicyType;
        if (drive_class != 0) return kDWCPolicyClass;
        return dwc_mode_check(cda, policy);
    }
    if (kv::controller_locked(cda)) return kDWCPolicyLocked;
    // Only all drive types together can be changed.
    if (type != kAllTypes) return kDWCPolicyType;
    if (drive_class > 2 && drive_class != kAllClasses) return kDWCPolicyClass;
    // Has to follow the class test, because class_has_connector treats any unknown class like all
    // classes.
    if (!class_has_connector(cda, drive_class)) return kDWCPolicyNoConnector;
    // Policies 0 to 2 pass, and 3 passes only where the controller supports leaving a policy
    // unchanged. Unlike the mode check, this path has no comparison with the stored value, so
    // writing the same policy again is allowed.
    if (policy > kPolicyUnchanged ||
        (policy == kPolicyUnchanged && !_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(cda)))
        return kDWCPolicyInvalid;
    return kAllowed;
}

// ---- Boot volumes.
constexpr uint32_t kPrimary = 1, kSecondary = 2, kBoth = 3;
constexpr uint32_t kBootLogicalDrive = 0, kBootPhysicalDrive = 1, kBootRemoteVolume = 2;
// Any one of these flags on a logical drive rules it out as a boot volume.
constexpr uint64_t kLDNotBootable = kEditableLDLUCache | kEditableLDKind4 | kEditableLDKind5;
// controller_bootable_volume_flags: which boot volume the commit writes.
constexpr uint8_t kBootPrimaryChanged = 0x1, kBootSecondaryChanged = 0x2;

bool is(const EDITABLE_BOOT_VOLUME& v, uint32_t type, uint32_t device) {
    return v.type == type && v.dev_number == device;
}
bool bootable(PCDA cda, const EC& e, uint32_t type, uint32_t device) {
    switch (type) {
    case kBootPhysicalDrive: {
        // Keeps the index inside editable_pd_list, and must come before the usage is read from it.
        if (device >= kMaxEditablePhysicalDrives) return false;
        const uint8_t usage = e.editable_pd_list[device].usage;
        return (usage == kv::kUsageAvailable || usage == kv::kUsageNotSupported) &&
               OV_ControllerSupportsMixedMode(cda) && __OV_CheckBootPhysicalDrive(cda, static_cast<uint16_t>(device));
    }
    case kBootLogicalDrive: {
        const editable_ld* l = kv::editable_ld_at(cda, device);
        return l && !(l->flags & kLDNotBootable);
    }
    default:
        // Within this file only remote volumes get here, since the rule on the type has refused
        // anything above kBootRemoteVolume before bootable() is called.
        return __OV_CheckBootRemoteVolume(cda, device) != 0;
    }
}
enum BootVolumeCode : uint32_t {
    kBootPrecedence = 3,
    kBootType = 4,
    kBootNoDevice = 5,
    kBootUnsupported = 6,
    kBootPhysicalDriveNotBootable = 7,
    kBootLogicalDriveNotBootable = 8,
    kBootRemoteVolumeNotBootable = 9,
    kBootAlready = 10,
    kBootLocked = 12,
};
enum BootVolumeClearCode : uint32_t {
    kBootClearPrecedence = 3,
    kBootClearNotSet = 4,
    kBootClearUnsupported = 5,
    kBootClearLocked = 7,
};
struct BootAsk {
    PCDA cda;
    const EC* e;
    uint32_t precedence, type, device;
};
bool no_boot_copy(const BootAsk& a) { return !a.e; }
bool no_boot_volumes(const BootAsk& a) { return !kv::boot_volumes_supported(a.cda); }
bool boot_locked(const BootAsk& a) { return kv::controller_locked(a.cda); }
bool bad_precedence(const BootAsk& a) { return a.precedence < kPrimary || a.precedence > kBoth; }
// Returns 0 for a usable device so the next rule is tried, and otherwise names the refusal after
// the kind of device. It relies on the earlier rules having verified the copy and the type.
uint32_t not_bootable_code(const BootAsk& a) {
    if (bootable(a.cda, *a.e, a.type, a.device)) return 0;
    return a.type == kBootPhysicalDrive  ? kBootPhysicalDriveNotBootable
           : a.type == kBootLogicalDrive ? kBootLogicalDriveNotBootable
                                         : kBootRemoteVolumeNotBootable;
}
// For both precedences the answer is yes only if both slots already hold the device. With just the
// primary set to it, a request for both still goes through and fills the secondary.
bool already_boot_volume(const BootAsk& a) {
    const bool primary = is(a.e->controller_primary_boot_volume, a.type, a.device);
    const bool secondary = is(a.e->controller_secondary_boot_volume, a.type, a.device);
    return a.precedence == kPrimary ? primary : a.precedence == kSecondary ? secondary : primary && secondary;
}
// For both precedences one occupied slot is enough to clear, the opposite of the and in
// already_boot_volume. A slot counts as set by its device number alone, whatever its type says.
bool boot_volume_not_set(const BootAsk& a) {
    const bool primary = a.e->controller_primary_boot_volume.dev_number != kNoDevice;
    const bool secondary = a.e->controller_secondary_boot_volume.dev_number != kNoDevice;
    return !(a.precedence == kPrimary ? primary : a.precedence == kSecondary ? secondary : primary || secondary);
}
const kv::Rule<BootAsk> kBootVolumeRules[] = {
    {.holds = no_boot_copy, .code = kNoCopy},
    {.holds = no_boot_volumes, .code = kBootUnsupported},
    {.holds = boot_locked, .code = kBootLocked},
    {.holds = bad_precedence, .code = kBootPrecedence},
    {.holds = [](const BootAsk& a) { return a.type > kBootRemoteVolume; }, .code = kBootType},
    {.holds = [](const BootAsk& a) { return a.device == kNoDevice; }, .code = kBootNoDevice},
    {.gives = not_bootable_code},
    {.holds = already_boot_volume, .code = kBootAlready},
};
const kv::Rule<BootAsk> kBootVolumeClearRules[] = {
    {.holds = no_boot_copy, .code = kNoCopy},
    {.holds = no_boot_volumes, .code = kBootClearUnsupported},
    {.holds = boot_locked, .code = kBootClearLocked},
    {.holds = bad_precedence, .code = kBootClearPrecedence},
    {.holds = boot_volume_not_set, .code = kBootClearNotSet},
};
uint32_t boot_volume_check(PCDA cda, uint32_t precedence, uint32_t type, uint32_t device) {
    const BootAsk a{.cda = cda, .e = kv::editable(cda), .precedence = precedence, .type = type, .device = device};
    return kv::first_code(kBootVolumeRules, a, kAllowed);
}
// None of the clear rules reads type or device, so the zeros are placeholders, not logical drive
// 0.
uint32_t boot_volume_clear_check(PCDA cda, uint32_t precedence) {
    const BootAsk a{.cda = cda, .e = kv::editable(cda), .precedence = precedence, .type = 0, .device = 0};
    return kv::first_code(kBootVolumeClearRules, a, kAllowed);
}

// ---- Percent forms: 0 allowed, other values refusals.
constexpr uint32_t kPercentAllowed = 0;
enum RebuildPercentCode : uint32_t {
    // In this scale 1 means no copy, whereas 1 is success for the level-style checks. Code that
    // mixes the two families has to translate between them.
    kRebuildPercentNoCopy = 1,
    kRebuildPercentInvalid = 2,
    kRebuildPercentNoRapidRebuild = 3,
    kRebuildPercentSame = 4,
    kRebuildPercentNoLDs = 5,
    kRebuildPercentLocked = 6,
};
enum ExpandPercentCode : uint32_t {
    kExpandPercentNoCopy = 1,
    kExpandPercentInvalid = 2,
    kExpandPercentSame = 3,
    kExpandPercentNoLDs = 4,
    kExpandPercentLocked = 5,
    kExpandPercentUnknown = 6,  // the controller's expansion support is not known
};
enum SSAPercentCode : uint32_t {
    kSSAPercentNoCopy = 1,
    kSSAPercentLocked = 2,
    kSSAPercentInvalid = 3,
    kSSAPercentNoLDs = 4,
    kSSAPercentSame = 5,
};
// Scales 0 to 100 percent onto 0 to 118 and drops the fraction: 50 gives 59, 55 gives 64 and 100
// gives 118.
uint32_t raw_of_percent(uint32_t percent) { return percent * 118 / 100; }
// The thresholds 64 and 118 make 55 the lowest percent for level 1 and 100 the only one in range
// for level 2: 54 gives raw 63 and level 0, 55 gives 64 and level 1, 99 gives 116 and still level
// 1.
uint32_t expand_level_of_percent(PCDA, uint32_t percent) {
    const uint32_t raw = raw_of_percent(percent);
    return raw < 64 ? 0 : raw < 118 ? 1 : 2;
}
// The rebuild and expand percent setters: 0 when the level was stored, 1 on refusal.
uint32_t store_level(PCDA cda, const char* name, uint32_t percent, uint32_t code, uint8_t EC::*field,
                     uint32_t (*level)(PCDA, uint32_t)) {
    KV_ACT_LINE_OF(name, cda, ", %u", percent, code);
    // The return values are reversed from change(): here 1 reports the refusal and 0 the success.
    if (code != kPercentAllowed) return 1;
    EC* e = kv::editable(cda);
    // The member pointer selects the priority to write and the function turns the percent into its
    // level. Only the level is kept, so the exact percent asked for cannot be read back.
    e->*field = static_cast<uint8_t>(level(cda, percent));
    e->flags |= kConfigControllerParametersChanged;
    return 0;
}

// The percent checks' rows, on the public getters they compare with.
const kv::Rule<CopyAsk> kRebuildPercentRules[] = {
    {.holds = no_copy, .code = kRebuildPercentNoCopy},
    {.holds = locked, .code = kRebuildPercentLocked},
    {.holds =
         [](const CopyAsk& a) {
             // Stands before the range rule, so a percent over 100 that decodes to level 2 on a
             // controller without rapid rebuild reports this code and not kRebuildPercentInvalid.
             return _OV_DecodeRebuildPriority(a.cda, a.value) == 2 && !OV_ControllerSupportsRapidRebuild(a.cda);
         },
     .code = kRebuildPercentNoRapidRebuild},
    {.holds = [](const CopyAsk& a) { return a.value > 100; }, .code = kRebuildPercentInvalid},
    {.holds = [](const CopyAsk& a) { return a.value == OV_GetEditableControllerRebuildRatePercent(a.cda); },
     .code = kRebuildPercentSame},
    {.holds = copy_without_lds, .code = kRebuildPercentNoLDs},
};
// The comparison is with the getter's percent, which is 0, 55 or 100 for a stored level. With
// level 1 stored, 55 is the same, while 60 is allowed and stores level 1 again.
const kv::Rule<CopyAsk> kExpandPercentRules[] = {
    {.holds = no_copy, .code = kExpandPercentNoCopy},
    {.holds = [](const CopyAsk& a) { return a.value > 100; }, .code = kExpandPercentInvalid},
    {.holds = [](const CopyAsk& a) { return a.value == OV_GetEditableControllerExpandPercent(a.cda); },
     .code = kExpandPercentSame},
    {.holds = copy_without_lds, .code = kExpandPercentNoLDs},
    {.holds = locked, .code = kExpandPercentLocked},
    {.holds = [](const CopyAsk& a) { return !kv::expansion_known(a.cda); }, .code = kExpandPercentUnknown},
};
// A request of 1 percent is refused along with those over 100; 0 and 2 to 100 remain. The setter's
// conversion counts on this range.
const kv::Rule<CopyAsk> kSSAPercentRules[] = {
    {.holds = no_copy, .code = kSSAPercentNoCopy},
    {.holds = locked, .code = kSSAPercentLocked},
    {.holds = [](const CopyAsk& a) { return a.value == 1 || a.value > 100; }, .code = kSSAPercentInvalid},
    {.holds = copy_without_lds, .code = kSSAPercentNoLDs},
    {.holds = [](const CopyAsk& a) { return a.value == OV_GetEditableControllerSSARatePercent(a.cda); },
     .code = kSSAPercentSame},
};
CopyAsk percent_ask(PCDA cda, uint32_t percent) { return {.cda = cda, .e = kv::editable(cda), .value = percent}; }

}  // namespace

// One getter, check and setter per plain setting.
#define KV_EDITABLE_SETTING(Name, row)                                                                                \
    KV_API uint32_t OV_GetEditableController##Name(PCDA cda) { return get(cda, row); }                                \
    KV_API uint32_t OV_CanChangeEditableController##Name(PCDA cda, uint32_t value) { return check(cda, row, value); } \
    KV_API uint32_t OV_ChangeEditableController##Name(PCDA cda, uint32_t value) {                                     \
        return change(cda, row, value, __func__);                                                                     \
    }

extern "C" {

// Each line defines three exported functions, the getter, the check and the setter, around one
// row. Because __func__ expands inside the setter, the act line carries the exported name and not
// that of change().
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
// The narrowing loses nothing in the case without a copy, since the row's 65535 fits in 16 bits.
KV_API uint16_t OV_GetEditableControllerMNPDelay(PCDA cda) { return static_cast<uint16_t>(get(cda, kMNPDelay)); }
KV_API uint32_t OV_CanChangeEditableControllerMNPDelay(PCDA cda, uint32_t value) {
    return check(cda, kMNPDelay, value);
}
KV_API uint32_t OV_ChangeEditableControllerMNPDelay(PCDA cda, uint32_t value) {
    return change(cda, kMNPDelay, value, __func__);
}

KV_API uint32_t OV_GetEditableControllerReadCachePercent(PCDA cda) { return get(cda, kReadCachePercent); }
// Runs the first row alone, so it can allow a percent while the copy has no logical drives, which
// the check below would refuse.
KV_API uint32_t OV_CanChangeEditableControllerReadCachePercentOnEmptyConfig(PCDA cda, uint32_t percent) {
    return check(cda, kReadCachePercent, percent);
}
// Adds the conditions on logical drives only after the first row allowed the percent, so a refusal
// from that row takes precedence.
KV_API uint32_t OV_CanChangeEditableControllerReadCachePercent(PCDA cda, uint32_t percent) {
    const uint32_t code = check(cda, kReadCachePercent, percent);
    return code == kAllowed ? check(cda, kReadCacheWithDrives, percent) : code;
}
KV_API uint32_t OV_ChangeEditableControllerReadCachePercent(PCDA cda, uint32_t percent) {
    // The code is passed in because the four-argument change() would run kReadCachePercent alone
    // and miss the two logical-drive conditions.
    return change(cda, kReadCachePercent, percent, __func__,
                  OV_CanChangeEditableControllerReadCachePercent(cda, percent));
}
KV_API uint32_t OV_GetEditableControllerReadCachePercentLimits(PCDA cda) {
    return kv::read_cache_percent_limits(cda, 1);
}

KV_API uint32_t OV_GetEditableControllerSAM(PCDA cda) { return get(cda, kSAM); }
KV_API uint32_t OV_CanChangeEditableControllerSAM(PCDA cda, uint32_t mode) { return sam_check(cda, mode); }
KV_API uint32_t OV_ChangeEditableControllerSAM(PCDA cda, uint32_t mode) {
    // Nothing below may run after a refusal: the copy could be missing, and no drive should be
    // marked for a mode that was not stored.
    if (!change(cda, kSAM, mode, __func__, sam_check(cda, mode))) return 0;
    // The commit rewrites the spare settings of those drives.
    EC* e = kv::editable(cda);
    for (uint32_t i = 0; i < kMaxEditableArrays; ++i) {
        const editable_array* a = e->editable_array_list[i];
        // Only arrays that have spares are affected, and of their logical drives only the RAID 0
        // ones get the flag.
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
        // A drive counts as cached when it is a data drive whose accelerator is neither of the two
        // excluded values. The type is looked up by number rather than taken from the entry.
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
        // Without per-type policies class 0 answers with the single mode for any type from 0 to 5,
        // and classes 1 and 2 answer 0. Arguments outside these ranges give 255.
        if (type >= 6 || drive_class > 2) return 255;
        return drive_class == 0 ? e->controller_drive_write_cache_policy[0] : 0;
    }
    if (drive_class > 2 || type >= kv::drive_type_count(cda) || !class_has_connector(cda, drive_class)) return 255;
    // Each class has two bits, class 0 in the lowest. A byte of 0x26 holds 2 for class 0, 1 for
    // class 1 and 2 for class 2.
    const uint32_t policy = (e->controller_drive_write_cache_policy[type] >> (2 * drive_class)) & 0x3;
    if (policy == kPolicyUnchanged && !_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(cda)) return 255;
    return policy;
}
KV_API uint32_t OV_GetEditableControllerDriveWriteCacheMode(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return 255;
    if (!per_type_policies(cda)) return e->controller_drive_write_cache_policy[0];
    const uint32_t first = OV_GetEditableControllerDriveWriteCachePolicy(cda, 0, 0);
    // Only 1 and 2 can be reported as a mode, so a first type with policy 0 or 3, or with no
    // readable policy, ends in 255 at once.
    if (first != kDWCModeFirst && first != kDWCModeLast) return 255;
    // A single mode exists only if class 0 has the same policy for all drive types; one type that
    // differs gives 255.
    for (uint32_t t = 1; t < kv::drive_type_count(cda); ++t)
        if (OV_GetEditableControllerDriveWriteCachePolicy(cda, t, 0) != first) return 255;
    return first;
}
KV_API uint32_t OV_CanChangeEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class,
                                                                    uint32_t policy) {
    return dwc_policy_check(cda, type, drive_class, policy);
}
KV_API uint32_t OV_CanChangeEditableControllerDriveWriteCacheMode(PCDA cda, uint32_t mode) {
    // With per-type policies a mode is the class 0 policy of all types. The copy is tested first
    // so that a missing one goes to the mode check, which reports it as kNoCopy.
    if (kv::editable(cda) && per_type_policies(cda)) return dwc_policy_check(cda, kAllTypes, 0, mode);
    return dwc_mode_check(cda, mode);
}
KV_API uint32_t OV_ChangeEditableControllerDriveWriteCachePolicy(PCDA cda, uint32_t type, uint32_t drive_class,
                                                                 uint32_t policy) {
    const uint32_t code = dwc_policy_check(cda, type, drive_class, policy);
    KV_ACT_LINE(", %u, %u, %u", type, drive_class, policy, code);
    if (code != kAllowed) return 0;
    EC* e = kv::editable(cda);
    // The branch must agree with the one in dwc_policy_check, since policy was judged there as a
    // whole mode or as a two-bit value.
    if (!per_type_policies(cda)) {
        e->controller_drive_write_cache_policy[0] = static_cast<uint8_t>(policy);
    } else {
        const uint32_t types = kv::drive_type_count(cda);
        // The type argument is not used because the check lets only kAllTypes through, so each
        // type's byte is updated.
        for (uint32_t t = 0; t < types; ++t)
            for (uint32_t c = 0; c <= 2; ++c) {
                if (drive_class != kAllClasses && c != drive_class) continue;
                uint8_t& b = e->controller_drive_write_cache_policy[t];
                // Clears the class's two bits before setting them and leaves the other classes
                // alone. With 0x26, class 1 and policy 2, the mask leaves 0x22 and the result is
                // 0x2A.
                b = static_cast<uint8_t>((b & ~(0x3u << (2 * c))) | (policy << (2 * c)));
            }
    }
    e->flags |= kConfigControllerParametersChanged;
    return 1;
}
// Goes through the policy setter for its check, act line and write, so the act line shows the
// policy arguments. Without per-type policies that check falls through to the mode check.
KV_API uint32_t OV_ChangeEditableControllerDriveWriteCacheMode(PCDA cda, uint32_t mode) {
    return OV_ChangeEditableControllerDriveWriteCachePolicy(cda, kAllTypes, 0, mode);
}

// ---- Boot volumes.
KV_API uint16_t OV_GetEditableControllerBootVolume(PCDA cda, uint32_t precedence, uint32_t type) {
    const EC* e = kv::editable(cda);
    // A slot has to be named singly here; kBoth, which the setters accept, gives no device.
    if (!e || (precedence != kPrimary && precedence != kSecondary)) return kNoDevice;
    const EDITABLE_BOOT_VOLUME& v =
        precedence == kPrimary ? e->controller_primary_boot_volume : e->controller_secondary_boot_volume;
    // A slot holding another type of volume answers like an unset one, so a caller has to ask for
    // each type to learn what is stored.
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
    // Testing for what is excluded lets kBoth pass this test and the next, so both slots get the
    // same volume. Each slot also raises its own bit, which has to go with the group flag set
    // below.
    if (precedence != kSecondary) {
        e->controller_primary_boot_volume = v;
        e->controller_bootable_volume_flags |= kBootPrimaryChanged;
    }
    if (precedence != kPrimary) {
        e->controller_secondary_boot_volume = v;
        e->controller_bootable_volume_flags |= kBootSecondaryChanged;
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
        // Only the device number is reset; the type keeps its old value. The getter answers
        // kNoDevice for the slot with any type, because that is now the stored number.
        e->controller_primary_boot_volume.dev_number = kNoDevice;
        e->controller_bootable_volume_flags |= kBootPrimaryChanged;
    }
    if (precedence != kPrimary) {
        e->controller_secondary_boot_volume.dev_number = kNoDevice;
        e->controller_bootable_volume_flags |= kBootSecondaryChanged;
    }
    e->flags |= kConfigControllerParametersChanged;
    return 1;
}

// ---- Percent forms.
KV_API uint32_t _OV_DecodeRebuildPriority(PCDA cda, uint32_t percent) {
    if (!kv::cda_ok(cda)) return 255;
    // The percent is only scaled here; the level depends on the controller too. The setter stores
    // this result, and the percent check uses it to spot level 2.
    return kv::rebuild_level(cda, raw_of_percent(percent));
}

KV_API uint32_t OV_GetEditableControllerRebuildRatePercent(PCDA cda) {
    const EC* e = kv::editable(cda);
    // An empty configuration has no rate to report. In the percent check this 255 cannot match, as
    // anything over 100 was refused already, so the rule for missing logical drives gives the
    // answer.
    if (!e || no_lds(*e)) return 255;
    const uint8_t level = e->controller_rebuild_priority;
    if (level == 255) return 255;
    if (level > 2) return 100;
    // Levels 0 to 2 index these tables, which is why higher levels return earlier. Scaled back to
    // percent, the rapid values read as 54, 61 and 64 and the plain ones as 0, 54 and 64.
    constexpr uint32_t kRapidRaw[] = {64, 72, 76}, kPlainRaw[] = {0, 64, 76};
    const uint32_t raw = OV_ControllerSupportsRapidRebuild(cda) ? kRapidRaw[level] : kPlainRaw[level];
    return raw * 100 / 118;
}
KV_API uint32_t OV_CanChangeEditableControllerRebuildPercent(PCDA cda, uint32_t percent) {
    return kv::first_code(kRebuildPercentRules, percent_ask(cda, percent), kPercentAllowed);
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
        // This is the lowest percent that expand_level_of_percent turns into level 1, so for that
        // level the value read back maps to the level it came from.
        return 55;
    }
}
KV_API uint32_t OV_CanChangeEditableControllerExpandPercent(PCDA cda, uint32_t percent) {
    return kv::first_code(kExpandPercentRules, percent_ask(cda, percent), kPercentAllowed);
}
KV_API uint32_t OV_ChangeEditableControllerExpandPercent(PCDA cda, uint32_t percent) {
    return store_level(cda, __func__, percent, OV_CanChangeEditableControllerExpandPercent(cda, percent),
                       &EC::controller_transformation_priority, expand_level_of_percent);
}

KV_API uint32_t OV_GetEditableControllerSSARatePercent(PCDA cda) {
    const EC* e = kv::editable(cda);
    if (!e) return 255;
    // The conversion is given the logical drive count as well as the priority, so the percent
    // comes from both and not from the stored priority alone.
    return _OV_GetControllerSSARatePercentFromPriority(e->controller_surface_scan_priority, e->editable_ld_count);
}
KV_API uint32_t OV_CanChangeEditableControllerSSAPercent(PCDA cda, uint32_t percent) {
    return kv::first_code(kSSAPercentRules, percent_ask(cda, percent), kPercentAllowed);
}
KV_API uint32_t OV_ChangeEditableControllerSSAPercent(PCDA cda, uint32_t percent) {
    const uint32_t code = OV_CanChangeEditableControllerSSAPercent(cda, percent);
    KV_ACT_LINE_OF(__func__, cda, ", %u", percent, code);
    if (code != kPercentAllowed) return 1;
    // Maps percent to a priority that falls as the percent rises: 2 gives 296, 50 gives 151 and 99
    // gives 2. The two ends are set apart because at 100 the unsigned subtraction would wrap, and
    // 0 has to store priority 0.
    const uint32_t priority = percent == 0     ? 0
                              : percent == 100 ? 1
                                               : static_cast<uint16_t>((14849 - 149 * percent) / 49);
    // The priority setter checks again and writes its own act line, so one call can produce two.
    // It can still refuse, for example when a different percent lands on the stored priority. Its
    // 1 for success becomes the 0 of this scale.
    return OV_ChangeEditableControllerSSAPriority(cda, priority) ? 0 : 1;
}

}  // extern "C"
