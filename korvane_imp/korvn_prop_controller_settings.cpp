// Controller settings the controller runs with now: cache sizes and split,
// drive write cache policies, task priorities and rates, queueing, spare
// activation, delays, backup power and the power-mode predicates. Each reads one
// cached buffer and turns one field into a small code; unknown is 255 (65535
// for 16-bit settings) unless a getter says otherwise.
#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_controller_settings.h"
#include "korvn_utils.h"
#include "kv_base.h"

namespace {

// Both markers lie outside the codes and percentages returned here, but callers must compare with
// the one that fits the getter: 65535 for the 16-bit settings, 255 for the others.
constexpr uint32_t kUnknown8 = 255;
constexpr uint32_t kUnknown16 = 65535;

// True when the controller parameters are in the CDA's cached buffer. Each getter must get a true
// answer from this or cache() before it reads a field of the matching buffer.
bool parameters(PCDA cda) { return OV_RequestSenseControllerParametersBuffer(cda) != 0; }
bool cache(PCDA cda) { return OV_RequestSenseCacheConfigStatusBuffer(cda) != 0; }

// The settings that need a logical drive answer unknown without one.
uint32_t logical_drive_counts(PCDA cda) { return OV_GetControllerLogicalDriveCounts(cda); }
bool has_logical_drives(PCDA cda) { return logical_drive_counts(cda) != 0; }

// A one-bit setting of a cached buffer, as a table row: the gates it needs,
// the field, and the answers for a set and a clear bit.
enum class Buffer : uint8_t { kParameters, kCache };
// Rows of this type hold all that differs between the one-bit getters, so a new one needs only a
// row and a call to flag_setting.
struct FlagSetting {
    uint32_t (*supported)(PCDA);  // null: always
    bool needs_logical_drive;
    Buffer buffer;
    // Counted from the start of the buffer named by the row, so buffer and offset must be changed
    // together.
    uint32_t offset;  // of the flag byte in the buffer
    uint8_t mask;
    // Kept per row because the sense differs: for some settings a set bit means on, for others it
    // means off.
    uint8_t when_set, when_clear;
};

// Runs the gates from a row in order, then loads the buffer and tests the flag. Any gate that
// fails gives 255, so a caller cannot tell an unsupported setting from an unreadable one.
uint32_t flag_setting(PCDA cda, const FlagSetting& s) {
    if (!kv::cda_ok(cda)) return kUnknown8;
    if (s.supported && !s.supported(cda)) return kUnknown8;
    if (s.needs_logical_drive && !has_logical_drives(cda)) return kUnknown8;
    uint8_t byte = 0;
    if (s.buffer == Buffer::kParameters) {
        if (!parameters(cda)) return kUnknown8;
        byte = kv::view(cda->sense_controller_parameters_buffer).u8(s.offset);
    } else {
        if (!cache(cda)) return kUnknown8;
        byte = kv::view(cda->cache_config_status_buffer).u8(s.offset);
    }
    // Any bit under the mask counts as set. A mask of 0xFF therefore tests the whole byte for
    // nonzero, which is how the elevator sort row uses it.
    return (byte & s.mask) ? s.when_set : s.when_clear;
}

constexpr uint32_t kConfigurationFlags = offsetof(CONTROLLER_PARAMETERS, controller_configuration_flags);
constexpr uint32_t kCacheFlags = offsetof(CACHE_CONFIG_STATUS, cache_configuration_flags);

// The bit has the inverted sense: a controller with bit 3 set answers 0, one with it clear answers
// 1.
constexpr FlagSetting kDPO{.supported = OV_ControllerSupportsDPO,
                           .needs_logical_drive = true,
                           .buffer = Buffer::kParameters,
                           .offset = kConfigurationFlags,
                           .mask = 1u << 3,
                           .when_set = 0,
                           .when_clear = 1};
// Inverted like the row above, with bit 2 of the same flag byte: set answers 0, clear answers 1.
constexpr FlagSetting kIRP{.supported = OV_ControllerSupportsIRP,
                           .needs_logical_drive = true,
                           .buffer = Buffer::kParameters,
                           .offset = kConfigurationFlags,
                           .mask = 1u << 2,
                           .when_set = 0,
                           .when_clear = 1};
// Direct sense, and readable without a logical drive, unlike its neighbours in the same flag byte.
constexpr FlagSetting kInconsistencyEvents{.supported = OV_ControllerSupportsInconsistencyEventNotification,
                                           .needs_logical_drive = false,
                                           .buffer = Buffer::kParameters,
                                           .offset = kConfigurationFlags,
                                           .mask = 1u << 4,
                                           .when_set = 1,
                                           .when_clear = 0};
// The field is a state byte of its own and not a bit among others, so any nonzero state answers 1.
// No capability check applies, only the need for a logical drive.
constexpr FlagSetting kElevatorSort{.supported = nullptr,
                                    .needs_logical_drive = true,
                                    .buffer = Buffer::kParameters,
                                    .offset = offsetof(CONTROLLER_PARAMETERS, elevator_state),
                                    .mask = 0xFF,
                                    .when_set = 1,
                                    .when_clear = 0};
// Inverted sense again: an answer of 1 comes from a clear bit. round_read_cache_percent compares
// with exactly that 1, so swapping the two answers would also change the read cache percentages.
constexpr FlagSetting kNBWC{.supported = OV_ControllerSupportsNBWC,
                            .needs_logical_drive = true,
                            .buffer = Buffer::kCache,
                            .offset = kCacheFlags,
                            .mask = 1u << 1,
                            .when_set = 0,
                            .when_clear = 1};
// Uses the cache status buffer like the row above, but with the direct sense and no need for a
// logical drive.
constexpr FlagSetting kWaitForCacheRoom{.supported = OV_ControllerSupportsWaitForCacheRoom,
                                        .needs_logical_drive = false,
                                        .buffer = Buffer::kCache,
                                        .offset = kCacheFlags,
                                        .mask = 1u << 2,
                                        .when_set = 1,
                                        .when_clear = 0};

// The raw priorities 0-255 as percent rates: the priority times 100 over 118.
uint32_t rate_percent(uint32_t raw) { return kv::min_of<uint32_t>(raw * 100 / 118, 100); }

// Multiples of 5 stay as they are, 0 included; others go up to the next: 12 / 5 is 2, plus 1 is 3,
// times 5 is 15.
uint32_t round_up_to_5(uint32_t percent) { return percent % 5 == 0 ? percent : (percent / 5 + 1) * 5; }

// The share of `read` in `total`, raised to a multiple of 5 and, with
// no-battery write cache on, to the least read share that allows. Sizes are 64
// bits so that shifted sizes times 100 cannot wrap.
uint32_t round_read_cache_percent(PCDA cda, uint64_t read, uint64_t total) {
    // The division drops the fraction before the rounding up: 500 of 4096 gives 12 and then 15.
    // Callers must rule out a total of 0 and a read size above the total.
    uint32_t percent = static_cast<uint8_t>(read * 100 / total);
    percent = round_up_to_5(percent) & 0xFF;
    if (OV_GetControllerNBWC(cda) == 1) {
        // The minimum is the low byte of the packed limits; the maximum above it is not used here.
        // A value of 101 is the mark for unknown limits, as no percentage reaches it, and then the
        // share is left alone.
        const uint32_t minimum = OV_GetControllerNonBatteryBackedReadCachePercentLimits(cda) & 0xFF;
        if (minimum != 101 && percent < minimum) percent = minimum;
    }
    return percent;
}

// A cache size in this buffer's units shifted by its factor; a shift of 32 or
// more makes every size 0.
uint64_t shifted(uint16_t size, uint8_t shift) { return shift >= 32 ? 0 : uint64_t{size} << shift; }

void log_small_total(uint32_t total_cache_size, uint32_t non_battery_cache_size) {
    KV_ASSERT(total_cache_size >= non_battery_cache_size,
              "Total cache size (%u) is smaller than non-battery backed cache size (%u)", total_cache_size,
              non_battery_cache_size);
}

using kv::drive_type_count;
using kv::expansion_known;

// Connector operating modes a drive class needs on some connector.
enum : uint32_t { kConnectorRAID = 0, kConnectorHBA = 1, kConnectorMixed = 2 };
// Class 0 is usable with a RAID or a mixed connector, class 1 only with a mixed one, and class 2
// only with an HBA one. One such connector anywhere on the controller is enough.
bool class_usable(PCDA cda, uint32_t drive_class) {
    switch (drive_class) {
    case 0:
        return _OV_AnyConnectorSupportsOperatingMode(cda, kConnectorRAID) ||
               _OV_AnyConnectorSupportsOperatingMode(cda, kConnectorMixed);
    case 1:
        return _OV_AnyConnectorSupportsOperatingMode(cda, kConnectorMixed) != 0;
    case 2:
        return _OV_AnyConnectorSupportsOperatingMode(cda, kConnectorHBA) != 0;
    default:
        return false;
    }
}
// The highest value of the two-bit policy field. It is passed on only if the controller supports
// it, and read as unknown otherwise.
constexpr uint32_t kPolicyUnchanged = 3;

// Queue depths 2, 4, 8, 16, 32 as codes 1-5; anything else is automatic (0).
constexpr uint16_t kQueueDepths[] = {2, 4, 8, 16, 32};

// Rebuild priority levels from the raw priority: the lowest raw value of each
// level, with and without rapid rebuild.
struct PriorityStep {
    // Inclusive lower bound: a step covers the raw values from here up to just below the step
    // before it in the table.
    uint8_t from;
    uint8_t level;
};
// Steps must run from the highest bound to the lowest, because level_of takes the first that fits.
// The last step starts at 0 so that every raw value finds a level.
constexpr PriorityStep kRapidRebuildLevels[] = {
    {.from = 118, .level = 3}, {.from = 76, .level = 2}, {.from = 65, .level = 1}, {.from = 0, .level = 0}};
// Without rapid rebuild there is no level 2: raw values 1 to 117 all give level 1, and only 0
// gives level 0.
constexpr PriorityStep kRebuildLevels[] = {{.from = 118, .level = 3}, {.from = 1, .level = 1}, {.from = 0, .level = 0}};
constexpr PriorityStep kExpandLevels[] = {{.from = 118, .level = 2}, {.from = 1, .level = 1}, {.from = 0, .level = 0}};

// Raw 80 in the rapid table fails the bound 118 and meets 76, so it gives level 2; in the plain
// rebuild table the same value gives level 1.
template <size_t N>
uint32_t level_of(const PriorityStep (&steps)[N], uint8_t raw) {
    for (const PriorityStep& s : steps)
        if (raw >= s.from) return s.level;
    return 0;
}

// Remote volumes 0 to remote_volume_count - 1, as a walk.
uint16_t next_remote_volume(PCDA cda, uint16_t previous) {
    // Accepts every number below the count, and has the same signature as the drive enumerators so
    // that the boot volume search can use it in its table.
    return kv::next_number(previous, OV_GetControllerRemoteVolumeCount(cda), [](uint32_t) { return true; });
}
char* remote_volume_id(PCDA cda, uint16_t index, char* buffer, uint32_t size) {
    return OV_GetRemoteVolumeUniqueID(cda, index, buffer, size);
}

}  // namespace

namespace kv {

// Hardware controllers pass without a request. For software RAID the expansion ability must be
// readable and show either a nonzero memory size or support flag bit 5; otherwise the expand
// priority counts as unknown.
bool expansion_known(PCDA cda) {
    if (!OV_ControllerIsSoftwareRAID(cda)) return true;
    if (!OV_RequestSenseExpansionAbilityBuffer(cda)) return false;
    const SENSE_EXPANSION_ABILITY& e = cda->sense_expansion_ability_buffer;
    return e.dwExpansionMemorySize != 0 || (e.dwSupportFlags & (1u << 5));
}

// Also the bound for indexes into the drive write cache policy array, so callers compare a drive
// type with it before they read an entry.
uint32_t drive_type_count(PCDA cda) { return (OV_ControllerSupportsAdditionalRAIDInfo(cda) & 0x2) ? 6 : 4; }

uint32_t rebuild_level(PCDA cda, uint32_t raw) {
    // Held at 255 before narrowing: a plain cast would turn 256 into 0 and the highest level into
    // the lowest.
    const auto r = static_cast<uint8_t>(raw > 255 ? 255 : raw);
    return OV_ControllerSupportsRapidRebuild(cda) ? level_of(kRapidRebuildLevels, r) : level_of(kRebuildLevels, r);
}

// Packs two percentages into one word, the minimum read share in the low byte and the maximum,
// fixed at 100, in the next. A maximum write share of 88 leaves 12, rounded up to 15, so the
// result is 0x640F.
uint32_t read_cache_percent_limits(PCDA cda, uint32_t mode) {
    // The value 101 in both bytes. Callers that take only the low byte test for 101 and not for
    // 255.
    constexpr uint32_t kBothUnknown = 0x6565;
    const uint32_t max_write = _OV_GetControllerMaxWriteCachePercent(cda, mode);
    if (max_write == kUnknown8) return kBothUnknown;
    // A quotient above 100 cannot leave a read share; hold the minimum at 0.
    const uint32_t minimum = round_up_to_5(max_write >= 100 ? 0 : 100 - max_write);
    return minimum | (100u << 8);
}

}  // namespace kv

extern "C" {

// Gives the size field as it stands, without the shift factor that the read cache percentage
// applies. An unreadable buffer gives 0, the same as no cache.
KV_API uint16_t OV_GetControllerTotalCacheSize(PCDA cda) {
    if (!kv::cda_ok(cda) || !cache(cda)) return 0;
    return cda->cache_config_status_buffer.wTotalMemorySize;
}

KV_API uint16_t OV_GetControllerBatteryBackedCacheSize(PCDA cda) {
    if (!kv::cda_ok(cda) || !cache(cda)) return 0;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    // The comparison guards the 16-bit result: if the non-battery part exceeded the total, the
    // difference would wrap to a large size, so 0 is returned instead.
    return c.wTotalMemorySize > c.wNonBatteryBackedMemorySize ? c.wTotalMemorySize - c.wNonBatteryBackedMemorySize : 0;
}

// Maps the raw priority to level 0, 1 or 2. The transformation rate getter depends on a known
// level implying that the parameters buffer is loaded, so parameters() must stay among these
// gates.
KV_API uint32_t OV_GetControllerExpandPriority(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !parameters(cda) || !expansion_known(cda)) return kUnknown8;
    return level_of(kExpandLevels, cda->sense_controller_parameters_buffer.expand_priority);
}

KV_API uint32_t OV_GetControllerRebuildPriority(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !OV_RequestIdentifyControllerBuffer(cda) || !parameters(cda))
        return kUnknown8;
    // The table choice is left to kv::rebuild_level, so the same raw priority can give different
    // levels depending on rapid rebuild support.
    return kv::rebuild_level(cda, cda->sense_controller_parameters_buffer.rebuild_priority);
}

KV_API uint32_t OV_GetControllerRebuildRatePercent(PCDA cda) {
    // The priority getter does all the checks and loads the parameters buffer, which is why the
    // field below can be read without another request. A known level is at most 3 and cannot be
    // taken for 255.
    if (OV_GetControllerRebuildPriority(cda) == kUnknown8) return kUnknown8;
    // Converts the raw value, not the level: raw 59 gives 50 percent, 118 gives 100, and anything
    // higher is held at 100.
    return rate_percent(cda->sense_controller_parameters_buffer.rebuild_priority);
}

KV_API uint32_t OV_GetControllerTransformationRatePercent(PCDA cda) {
    // Same scheme as the rebuild rate: a known expand level proves that the buffer read below is
    // loaded.
    if (OV_GetControllerExpandPriority(cda) == kUnknown8) return kUnknown8;
    return rate_percent(cda->sense_controller_parameters_buffer.expand_priority);
}

// Returns the surface delay itself, not a level. A larger delay means a lower rate in the
// conversion that follows, except that 0 stands apart with a rate of 0.
KV_API uint16_t OV_GetControllerSSAPriority(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !OV_RequestSurfaceStatusBuffer(cda)) return kUnknown16;
    return cda->surface_status_buffer.wSurfaceDelay;
}

// Maps priorities 1 to 300 onto 100 down to 1 percent along a straight line. It needs no CDA, so
// it can also convert a priority that has not been set on a controller.
KV_API uint32_t _OV_GetControllerSSARatePercentFromPriority(uint32_t priority, uint32_t logical_drive_counts) {
    // Must come before the test for values above 300, which would also catch 65535. An unknown
    // priority counts as 1 percent if there are logical drives, and as unknown if there are none.
    if (priority == kUnknown16) return logical_drive_counts != 0 ? 1 : kUnknown8;
    // Keeps the unsigned subtraction below from wrapping, which would begin at 304, where 49 * 304
    // = 14896 exceeds 14849.
    if (priority > 300) return 1;
    if (priority == 0) return 0;
    if (priority == 1) return 100;
    // Priority 2 gives 14751 / 149 = 99, priority 150 gives 7499 / 149 = 50 with the fraction
    // dropped, and priority 300 gives 149 / 149 = 1.
    return (14849 - 49 * priority) / 149;
}

KV_API uint32_t OV_GetControllerSSARatePercent(PCDA cda) {
    if (!kv::cda_ok(cda)) return kUnknown8;
    return _OV_GetControllerSSARatePercentFromPriority(OV_GetControllerSSAPriority(cda), logical_drive_counts(cda));
}

KV_API uint32_t OV_GetControllerPSSCount(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !OV_ControllerSupportsPSS(cda) ||
        !OV_RequestSurfaceStatusBuffer(cda))
        return 0;
    const SURFACE_STATUS& s = cda->surface_status_buffer;
    // A current limit above the reported maximum is treated as unusable and gives 0, not the
    // maximum.
    return s.bCurrentParallelScanLimit > s.bMaxParallelScanLimit ? 0 : s.bCurrentParallelScanLimit;
}

// Answers for one drive type and one drive class. With support for all drives it reads the policy
// array, otherwise it falls back to the single controller-wide setting.
KV_API uint32_t OV_GetControllerDriveWriteCachePolicy(PCDA cda, uint32_t drive_type, uint32_t drive_class) {
    if (!kv::cda_ok(cda)) return kUnknown8;
    if (!OV_ControllerSupportsDriveWriteCacheForAllDrives(cda)) {
        if (drive_type >= 6 || drive_class > 2) return kUnknown8;
        // This getter and OV_GetControllerDriveWriteCache call each other, but under opposite
        // results of the same capability check, so the calls do not go round in a circle. The
        // single setting covers class 0 only; classes 1 and 2 answer 0.
        return drive_class == 0 ? OV_GetControllerDriveWriteCache(cda) : 0;
    }
    // The drive type must be checked before it indexes the policy array. The limit is 4 or 6
    // depending on the controller, not the fixed 6 used in the fallback above.
    if (drive_class > 2 || drive_type >= drive_type_count(cda) || !parameters(cda) || !class_usable(cda, drive_class))
        return kUnknown8;
    // Each byte holds one drive type with two bits per class, class 0 lowest. A byte of 0x24 gives
    // policy 0 for class 0, 1 for class 1 and 2 for class 2.
    const uint32_t policy =
        (cda->sense_controller_parameters_buffer.pbDriveWriteCachePolicy[drive_type] >> (2 * drive_class)) & 0x3;
    if (policy == kPolicyUnchanged && !_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(cda)) return kUnknown8;
    return policy;
}

// Sums up the write cache in one answer, 1 or 2. Where each drive type has its own policy, the
// answer is known only if class 0 has the same policy for all of them.
KV_API uint32_t OV_GetControllerDriveWriteCache(PCDA cda) {
    if (!kv::cda_ok(cda)) return kUnknown8;
    if (OV_ControllerSupportsDriveWriteCacheForAllDrives(cda)) {
        const uint32_t first = OV_GetControllerDriveWriteCachePolicy(cda, 0, 0);
        // Only 1 and 2 have a counterpart in the single setting, so policies 0 and 3 end here as
        // unknown, as does an unreadable first type.
        if (first != 1 && first != 2) return kUnknown8;
        for (uint32_t t = 1; t < drive_type_count(cda); ++t)
            if (OV_GetControllerDriveWriteCachePolicy(cda, t, 0) != first) return kUnknown8;
        return first;
    }
    if (!has_logical_drives(cda) || !OV_ControllerSupportsDriveWriteCache(cda) || !parameters(cda)) return kUnknown8;
    // The single bit is translated into the policy codes, so clear gives 2 and not 0, and both
    // branches of this function speak the same language.
    return (cda->sense_controller_parameters_buffer.drive_configuration_flags & 0x1) ? 1 : 2;
}

KV_API uint32_t OV_GetControllerDPO(PCDA cda) { return flag_setting(cda, kDPO); }
KV_API uint32_t OV_GetControllerElevatorSort(PCDA cda) { return flag_setting(cda, kElevatorSort); }
KV_API uint32_t OV_GetControllerIRP(PCDA cda) { return flag_setting(cda, kIRP); }
KV_API uint32_t OV_GetControllerInconsistencyEventNotification(PCDA cda) {
    return flag_setting(cda, kInconsistencyEvents);
}
KV_API uint32_t OV_GetControllerNBWC(PCDA cda) { return flag_setting(cda, kNBWC); }
KV_API uint32_t OV_GetControllerWaitForCacheRoom(PCDA cda) { return flag_setting(cda, kWaitForCacheRoom); }

KV_API uint32_t OV_GetControllerQueueDepth(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsQueueDepth(cda) || !has_logical_drives(cda) || !parameters(cda))
        return kUnknown8;
    // A depth of 8 is the third table entry and gives code 3. A depth that is not in the table,
    // such as 10, gives 0, which is a valid answer and differs from the unknown 255.
    const uint16_t depth = cda->sense_controller_parameters_buffer.queue_depth;
    for (uint32_t code = 0; code < std::size(kQueueDepths); ++code)
        if (kQueueDepths[code] == depth) return code + 1;
    return 0;
}

KV_API uint32_t OV_GetControllerFLS(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !OV_RequestIdentifyControllerBuffer(cda) ||
        !OV_ControllerSupportsFLS(cda) || !parameters(cda))
        return kUnknown8;
    const uint16_t level = cda->sense_controller_parameters_buffer.elevator_latency_setting;
    // Levels 1 to 5 are returned unchanged. Everything else becomes 0, so 0 covers values out of
    // range as well as a stored 0.
    return level >= 1 && level <= 5 ? level : 0;
}

// A controller without predictive spare rebuild answers 0 and not 255, so 0 does not prove that
// the mode could be turned on.
KV_API uint32_t OV_GetControllerSAM(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !parameters(cda)) return kUnknown8;
    return OV_ControllerSupportsPredictiveSpareRebuild(cda) &&
                   (cda->sense_controller_parameters_buffer.drive_configuration_flags & 0x80)
               ? 1
               : 0;
}

// Derives a default from the battery split when part of the cache has no battery, and otherwise
// takes the controller's own default.
KV_API uint32_t _OV_GetControllerDefaultReadCachePercent(PCDA cda) {
    if (!kv::cda_ok(cda) || !cache(cda)) return kUnknown8;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    // The total also serves as the divisor at the end, so a size of 0 has to leave here.
    if (c.bBoardPresent == 0 || c.wTotalMemorySize == 0) return kUnknown8;
    const uint32_t total = c.wTotalMemorySize, nbb = c.wNonBatteryBackedMemorySize;
    if (nbb == 0)
        return c.bDefaultPercentReadCache == kUnknown8 ? kUnknown8 : round_up_to_5(c.bDefaultPercentReadCache);
    if (total < nbb) {
        log_small_total(total, nbb);
        return kUnknown8;
    }
    // Everything without battery backing goes to reading: a total of 4096 with 512 not backed
    // gives 3584 * 100 / 4096 = 87, leaving 13, which is rounded up to 15.
    return round_up_to_5(100 - (total - nbb) * 100 / total);
}

KV_API uint32_t OV_GetControllerNonBatteryBackedReadCachePercentLimits(PCDA cda) {
    return kv::read_cache_percent_limits(cda, 0);
}

// Works the percentage out once and keeps it in the CDA under a valid bit. Later calls return the
// stored value until that bit is cleared, even if the cache status buffer has changed meanwhile.
KV_API uint32_t OV_GetControllerReadCachePercent(PCDA cda) {
    if (!kv::cda_ok(cda)) return kUnknown8;
    if (kv::cda_valid(cda, kCDAWordDerived, kValidReadCachePercent)) return cda->read_cache_percent;
    // Set before the steps that can fail, so that an early return does not leave an outdated
    // percentage in the CDA.
    cda->read_cache_percent = kUnknown8;
    if (!cache(cda)) return kUnknown8;
    if (has_logical_drives(cda)) {
        const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
        const uint8_t s = c.bMemorySizeShiftFactor;
        const uint64_t total = shifted(c.wTotalMemorySize, s);
        const uint64_t read = shifted(c.read_cache_size, s), write = shifted(c.write_cache_size, s);
        // The shares are trusted as a split only if they add up exactly to the total. The test for
        // 0 also protects the division in round_read_cache_percent.
        if (total == 0 || read + write != total) return kUnknown8;
        cda->read_cache_percent = static_cast<uint8_t>(round_read_cache_percent(cda, read, read + write));
        KV_ASSERT_TEXT(cda->read_cache_percent <= 100, "cda->read_cache_percent <= 100", "Invalid read cache percent");
    }
    // Only a known value gets the valid bit. After a failure, or while there are no logical
    // drives, the next call works it out again.
    if (cda->read_cache_percent < kUnknown8) kv::cda_set_valid(cda, kCDAWordDerived, kValidReadCachePercent);
    return cda->read_cache_percent;
}

// Gives the ratio from before an override. The overridden sizes are used only while status bit 31
// is set; with the bit clear nothing was replaced, so the current percentage is the answer.
KV_API uint32_t OV_GetControllerPreviousReadCachePercent(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsPreviousCacheRatioSettings(cda) || !cache(cda)) return kUnknown8;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    if ((c.dwCacheStatus & (1u << 31)) == 0) return OV_GetControllerReadCachePercent(cda);
    const uint8_t s = c.bMemorySizeShiftFactor;
    const uint64_t read = shifted(c.wOverriddenPostedReadMemoryMiB, s);
    const uint64_t write = shifted(c.wOverriddenPostedWriteMemoryMiB, s);
    // The overridden sizes must account for the whole cache, as the current ones must, and a sum
    // of 0 is refused because it becomes the divisor.
    if (read + write == 0 || read + write != shifted(c.wTotalMemorySize, s)) return kUnknown8;
    return round_read_cache_percent(cda, read, read + write);
}

KV_API uint16_t OV_GetControllerMNPDelay(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !OV_RequestSenseMNPStatusBuffer(cda)) return kUnknown16;
    const uint16_t delay = cda->mnp_status_buffer.wMNPDelay;
    // Delays from 0 to 1440 are returned unchanged, so 0 is a real answer; larger values are
    // reported as unknown and not cut down to the limit.
    return delay > 1440 ? kUnknown16 : delay;
}

KV_API uint32_t OV_GetControllerSurvivalPowerMode(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_ControllerSupportsSurvivalPowerMode(cda) || !OV_RequestGetPowerModeBuffer(cda))
        return kUnknown8;
    const uint8_t mode = cda->get_power_mode_buffer.bSelectedSurvivalMode;
    // Only modes 0 and 1 are known here. Any other value read from the controller is reported as
    // 255, so callers never see a code they have no meaning for.
    return mode <= 1 ? mode : kUnknown8;
}

KV_API uint32_t OV_GetControllerWCBT(PCDA cda) {
    if (!kv::cda_ok(cda) || !has_logical_drives(cda) || !parameters(cda)) return 0;
    const uint32_t limit = cda->sense_controller_parameters_buffer.dwBigBlockCacheLineBypassLimit;
    // A stored limit of 0 is reported as 65, which leaves 0 free to mean that the setting could
    // not be read.
    return limit == 0 ? 65 : limit;
}

KV_API uint32_t OV_GetControllerBackupPowerSourceType(PCDA cda) {
    if (!kv::cda_ok(cda) || !cache(cda)) return kUnknown8;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    // The type is accepted only from a structure longer than 256 bytes, and only with a value from
    // 0 to 3. Both failures give the same 255.
    if (c.dwFixedStructureLength <= 256 || c.bRequiredBackupPowerType >= 4) return kUnknown8;
    return c.bRequiredBackupPowerType;
}

// Packs three counts into one word: batteries in the low byte, installed ones in the next, failed
// ones in the third. The installed and failed fields are bit masks, so their set bits are counted.
KV_API uint32_t OV_GetControllerBackupPowerSourceCounts(PCDA cda) {
    if (!kv::cda_ok(cda) || !cache(cda)) return 0;
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    constexpr uint32_t kValid = 1u << 24;
    // A count of 2 with installed mask 3 and failed mask 1 gives 0x01010202. Bit 24 separates a
    // controller with no batteries, 0x01000000, from an unreadable one, 0.
    return (c.wBatteryCount & 0xFFu) | uint32_t{__OV_PopCount(c.wInstalledBatteries)} << 8 |
           uint32_t{__OV_PopCount(c.wFailedBatteries)} << 16 | kValid;
}

// Four answers: 0 for unreadable, 1 for unsupported, 2 for supported with the flag clear, and 3
// with it set. A plain test for nonzero would therefore not tell whether the setting is on.
KV_API uint32_t OV_GetControllerNotifyOnAnyBroadcast(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_ControllerSupportsNotifyOnAnyBroadcast(cda)) return 1;
    if (!parameters(cda)) return 0;
    return (cda->sense_controller_parameters_buffer.dwMoreNVRAMFlags & (1u << 14)) ? 3 : 2;
}

// An unreadable controller also gives 0, so this count alone does not show that no bootable drive
// exists.
KV_API uint32_t OV_GetControllerOSBootableDriveCount(PCDA cda) {
    if (!kv::cda_ok(cda) || !parameters(cda)) return 0;
    return cda->sense_controller_parameters_buffer.bNumOSBootableDrives;
}

// Finds the number of a boot volume by its identifier: reads the identifier stored for the given
// precedence, then walks the volumes of the given type until one has the same text. No match gives
// 65535.
KV_API uint16_t OV_GetControllerBootVolumeNumber(PCDA cda, uint32_t precedence, uint32_t volume_type) {
    // The volumes a boot volume can be, by volume type: their walk and identifier text.
    struct VolumeKind {
        // A walk starts when kWalkEnd is passed as the previous number, and it is over when
        // kWalkEnd comes back.
        uint16_t (*next)(PCDA, uint16_t);
        char* (*identifier)(PCDA, uint16_t, char*, uint32_t);
    };
    // Indexed by volume_type: 0 for logical drives, 1 for physical drives, 2 for remote volumes.
    // The order is part of the interface.
    static constexpr VolumeKind kKinds[] = {
        {.next = OV_EnumerateControllerBootableLogicalDrives, .identifier = OV_GetLogicalDriveUniqueVolumeID},
        {.next = OV_EnumerateControllerBootablePhysicalDrives, .identifier = OV_GetPhysicalDriveBootVolumeID},
        {.next = next_remote_volume, .identifier = remote_volume_id},
    };
    constexpr uint32_t kIdentifierSize = 33;
    if (!kv::cda_ok(cda) || volume_type >= std::size(kKinds)) return kUnknown16;
    // Both buffers have the same size, 32 characters and a zero byte, so that neither text is cut
    // shorter than the other before they are compared.
    char boot[kIdentifierSize], candidate[kIdentifierSize];
    OV_GetControllerBootVolumeID(cda, precedence, boot, sizeof boot);
    // No identifier names no volume, not one whose own identifier cannot be read.
    if (boot[0] == '\0') return kUnknown16;
    const VolumeKind& kind = kKinds[volume_type];
    // The first match ends the walk, so if two volumes had the same identifier, the one that the
    // walk reaches first would be returned.
    for (uint16_t n = kind.next(cda, kv::kWalkEnd); n != kv::kWalkEnd; n = kind.next(cda, n))
        if (std::strcmp(boot, kind.identifier(cda, n, candidate, sizeof candidate)) == 0) return n;
    return kUnknown16;
}

KV_API uint32_t OV_IsControllerLUCacheEnabled(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Stops at the first array of the LU cache type. An unusable CDA gives 0 as well, the same as
    // a controller without such an array.
    for (uint16_t a = OV_EnumerateAllArrays(cda, kv::kWalkEnd); a != kv::kWalkEnd; a = OV_EnumerateAllArrays(cda, a))
        if (OV_GetArrayType(cda, a) == OV_ARRAY_TYPE_LU_CACHE) return 1;
    return 0;
}

}  // extern "C"

// ---- Power-mode predicates over the power-mode information word.
namespace {

// Covers bits 4 to 10 and bit 16. The predicates compare the whole masked value with one bit, so
// each is true only when its warning stands alone: 0x30 satisfies neither the reboot nor the
// temperature test.
constexpr uint32_t kWarningBits = 0x107F0;

}  // namespace

extern "C" {

// Each predicate asks for the information word again, so two calls may see different states. Bits
// 0-1 hold the current mode and bits 2-3 the pending one: a word of 0x9 is current Min and pending
// Balanced, while 0 makes both Invalid predicates true.
#define KV_POWER_MODE_TEST(name, test)                        \
    KV_API uint32_t name(PCDA cda) {                          \
        const uint32_t w = OV_GetPowerModeInformationEx(cda); \
        return (test) ? 1 : 0;                                \
    }
// clang-format off
KV_POWER_MODE_TEST(OV_CurrentPowerModeIsInvalid, (w & 3) == 0)
KV_POWER_MODE_TEST(OV_CurrentPowerModeIsMin, (w & 3) == 1)
KV_POWER_MODE_TEST(OV_CurrentPowerModeIsBalanced, (w & 3) == 2)
KV_POWER_MODE_TEST(OV_CurrentPowerModeIsMax, (w & 3) > 2)
KV_POWER_MODE_TEST(OV_PendingPowerModeIsInvalid, (w & 12) == 0)
KV_POWER_MODE_TEST(OV_PendingPowerModeIsMin, (w & 12) == 4)
KV_POWER_MODE_TEST(OV_PendingPowerModeIsBalanced, (w & 12) == 8)
KV_POWER_MODE_TEST(OV_PendingPowerModeIsMax, (w & 12) > 11)
KV_POWER_MODE_TEST(OV_PowerModeWarningRebootRequired, (w & kWarningBits) == 0x10)
KV_POWER_MODE_TEST(OV_PowerModeWarningTemp, (w & kWarningBits) == 0x20)
KV_POWER_MODE_TEST(OV_PowerModeWarningNewMode, (w & kWarningBits) == 0x40)
KV_POWER_MODE_TEST(OV_PowerModeWarningConfigChange, (w & kWarningBits) == 0x80)
KV_POWER_MODE_TEST(OV_PowerModeWarningRebootPower, (w & kWarningBits) == 0x100)
KV_POWER_MODE_TEST(OV_PowerModeWarningRebootPerformance, (w & kWarningBits) == 0x200)
// clang-format on
#undef KV_POWER_MODE_TEST

}  // extern "C"
