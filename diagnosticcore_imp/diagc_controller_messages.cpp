// The controller's messages: one ordered table of {severity, condition, text}
// over the terms the controller's buffers and getters give, computed once.
#include <cstddef>

#include "diagc_controller.h"
#include "korvn_array.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"
#include "korvn_utils.h"
#include "korvn_words.h"

namespace {

// Snapshot of every input the table's conditions read. terms_of fills it once, and the conditions
// see nothing else, so a new message that needs new controller data needs a field here and an
// assignment there. The initializers keep every field at zero or false until it is assigned.
struct Terms {
    bool request_failed = false;  // a request of the chain failed
    // Also feeds M: with D at 0, a true W suppresses the two rows that read M, so the disabled
    // write cache is reported by its own row instead.
    bool W = false;               // write cache disabled
    // The first three bits matter mainly through B, while bits 3, 4, 11, 17 and 23 each have a row
    // of their own that does not depend on B. One more row fires on any bit of the mask
    // 0x7F7CE7E0, which leaves those single-row bits out.
    uint32_t F = 0;               // cache status flags
    // Read only together with B. Codes 9, 11, 13 to 16, 19 and 30 have no row, and everything from
    // 34 up shares the unknown-reason text. A code without a row still gets the permanently or
    // temporarily disabled text, since B implies F bit 1 or bit 2.
    uint32_t D = 0;               // cache disable code
    // Gates the whole cache block. With F = 0x3 and D = 17 three of its rows hold: the one
    // refusing configuration, the one for F bit 1 and the one for code 17. With F = 0x2 none of
    // them holds, because bit 0 is clear.
    bool B = false;               // cache trouble: F bit 0 and bit 1 or 2
    bool M = false;               // D 0 and W false
    // Must be tested before Fixed is compared with anything; while it is false, no row that
    // depends on Fixed can hold.
    bool L = false;               // the identify fixed fields length is valid
    // Fixed tells how much of the identify data may be believed: each row on E wants it above 268,
    // and the rows on X want more than 286 or at least 293. With Fixed = 280 a set bit in E can
    // produce a message, but X is ignored. Y and P are tested without a length check. The low two
    // bits of E are compared as one number, so at most one NVRAM row holds.
    uint32_t Fixed = 0, E = 0, X = 0, Y = 0, P = 0;
    // Tested with kv::has against the kEncStatus constants. The disabled-encryption row needs the
    // configured flag set and the enabled flag clear, so a controller that was never configured
    // stays silent there.
    uint64_t S = 0;  // controller encryption status
    // Compared for equality with 1, 4 and 5, so it is a number and not a set of flags. At most one
    // of its rows can hold, and other values give no message.
    uint8_t K = 0;   // remote key manager state, bits 36-43 of S
    // The first three are flag bytes tested bit by bit; mode is a number, and only the
    // unsupported-mode row reads it, for values above 2 while bit 12 of X is clear.
    uint8_t features3 = 0, swapped = 0, more_swapped = 0, mode = 0;
    // This and the next two need loops over drives or connectors, so their results are worked out
    // in advance by the functions of the same names. That keeps the table's conditions free of
    // controller calls.
    bool cache_off_for_eligible = false;
    bool pending_connector_change = false;
    bool lu_cache_without_backup_power = false;
};

// Takes a bit number, not a mask: bit(0x10, 4) is true. Narrower fields widen to 64 bits first, so
// one helper serves them all, and n must stay below 64 for the shift to be defined.
constexpr bool bit(uint64_t value, unsigned n) { return (value >> n) & 1; }
// Common gate of the six power texts that share one message slot. Bits 4, 5 and 6 then split the
// cases so that exactly one text holds whenever this is true. P = 0x41 gives the text requiring a
// cold boot, P = 0x01 the one requiring a reboot, and P = 0x20 gives none because neither bit 0
// nor bit 6 is set.
constexpr bool power_notice(const Terms& t) { return bit(t.P, 0) || bit(t.P, 6); }

// One row of the table. The rows are filled with designated initializers, which must follow the
// order of declaration, so moving a field here means reordering it in every row.
struct Message {
    // Handed on to _DIAG_MESG unchanged; the rows use 1, 2 and 4, and nothing here orders or
    // filters by it.
    uint8_t severity;
    // A plain function pointer, so the table can be a compile-time constant. It works only for
    // lambdas that capture nothing, which is why a condition must take everything from its Terms
    // argument.
    bool (*holds)(const Terms&);
    // Points to a string literal, which lives as long as the program, so no row owns or frees its
    // text.
    const char* text;
};
// Wraps an expression over t in a captureless lambda. Commas in the expression must sit inside
// parentheses, as in the kv::has calls, or the preprocessor would see more than one argument. The
// macro is undefined right after the table to keep it from leaking further.
#define KV_WHEN(expr) [](const Terms& t) -> bool { return (expr); }

// In emission order; the cache rows (those on B) are the cache block.
constexpr Message kMessages[] = {
    {.severity = 4, .holds = KV_WHEN(t.request_failed), .text = "The controller did not respond correctly to configuration commands. A hardware failure may have occurred."},
    {.severity = 4, .holds = KV_WHEN(t.W), .text = "The write cache is currently disabled. Please restart the system and follow the boot-time prompts to re-enable the write cache on this controller."},
    {.severity = 4, .holds = KV_WHEN(t.B && (t.M || t.D == 17 || t.D == 18)), .text = "The controller cannot be configured. CACHE STATUS PROBLEM DETECTED: The cache on this controller has a problem. To prevent data loss, configuration changes to this controller are not allowed. Please replace the cache to be able to continue to configure this controller."},
    {.severity = 4, .holds = KV_WHEN(t.B && bit(t.F, 2)), .text = "The cache is permanently disabled."},
    {.severity = 4, .holds = KV_WHEN(t.B && bit(t.F, 1)), .text = "The cache is temporarily disabled."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.M), .text = "The cache on this controller contains data that does not correspond to this controller. Use of caching on this controller will result in data loss. To preserve this information, remove the cache module from this controller and reinstall it on the correct controller. To continue with data loss, perform one of the following: - For PCI and EISA controllers, reboot the system and follow the controller initialization instructions. - For RAID Array controllers, verify the caching settings and save the configuration. At least one logical drive must exist on the controller."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 1), .text = "Caching: The cache is disabled because the batteries are low."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 2), .text = "The cache for this controller is temporarily disabled. The controller requires a reboot to enable the cache. Until the reboot happens, caching operations such as Expansion, Extension, and Migration are disabled."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 3), .text = "This controller does not currently have sufficient resources to perform caching operations. Caching operations are temporarily suspended."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 4), .text = "The cache is disabled because the cache module is not attached."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 5), .text = "The cache for this controller is temporarily disabled since array expansion, logical drive migration, logical drive extension or any encryption-related transformation is currently in progress. Once this process completes, the cache will be re-enabled."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 6), .text = "Caching: The cache for this controller is temporarily disabled since a snapshot is in progress. The controller requires a reboot to enable the cache. Until the reboot occurs, caching operations such as Expansion, Extension, and Migration are disabled."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 7), .text = "Caching: The cache is disabled because the batteries are low on the redundant controller."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 8), .text = "Caching: This controller has been set up to be a part of a redundant pair of controllers but the caching sizes are different on the two controllers. Make certain that both controllers are using cache modules with the same amount of cache memory installed."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 10), .text = "The current array controller has one or more logical drives using a fault tolerance of RAID 6, and the RAID 6 Enabler Module is either missing or not functioning properly. Without the RAID 6 Enabler Module, caching will be temporarily disabled, and the controller will operate at reduced performance. If array expansion, logical drive migration, or logical drive extension was in progress when this condition occurred, they will be allowed to complete. However, future array expansions, and logical drive extensions will not be allowed until this problem is resolved. Possible solutions for this problem include: - Upgrade the controller firmware to the latest version. - Replace the RAID 6 Enabler Module on the controller. - Migrate all RAID 6 logical drives on this controller to another RAID level."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 12), .text = "The cache is disabled because the charge on the battery/capacitor is too low."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 17), .text = "The cache for this controller is disabled. There was an error reading data from the cache. Caching operations such as Expansion, Extension, and Migration are disabled."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 18), .text = "The cache for this controller is disabled. There was an error writing to the cache. Caching operations such as Expansion, Extension, and Migration are disabled."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 20), .text = "The cache has been disabled due to a large number of ECC errors detected."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 21), .text = "The cache has been disabled due to a large number of ECC errors detected while testing the cache during POST."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 22), .text = "Caching: The batteries were hot-removed."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 23), .text = "The cache is disabled because there are not enough batteries attached to the controller to ensure write-cache will be held without power for the required time period."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 24), .text = "This controller's firmware is not backward compatible with the cache module revision."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 25), .text = "The cache is disabled because one or more attached batteries are not supported by the currently running firmware."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 26), .text = "The cache is disabled because there are no batteries/capacitors attached to the cache module."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 27), .text = "The cache is disabled because the backup operation to flash memory failed."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 28), .text = "The cache is disabled because the restore operation from flash memory failed."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 29), .text = "The cache is disabled because a flash memory or capacitor hardware failure has been detected."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 31), .text = "The cache is disabled because an incompatible cache module is being used."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 32), .text = "The cache is disabled because the charger circuit on the flash-backed write cache module has failed."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D == 33), .text = "The cache module is disabled due to a cable error from the Pellora Battery."},
    {.severity = 2, .holds = KV_WHEN(t.B && t.D >= 34), .text = "The cache is disabled for an unknown reason."},
    {.severity = 2, .holds = KV_WHEN(bit(t.F, 4)), .text = "The cache detected a possible data loss from low batteries."},
    {.severity = 2, .holds = KV_WHEN(bit(t.F, 11)), .text = "The cache detected a possible data loss due to reasons other than low batteries."},
    {.severity = 2, .holds = KV_WHEN(bit(t.F, 3)), .text = "An unknown cache error was detected."},
    {.severity = 2, .holds = KV_WHEN((t.F & 0x7F7CE7E0u) != 0), .text = "This controller had valid data stored in its battery backed write cache the last time it was reset or was powered up.  This indicates that the system may not have been shut down gracefully.  The array controller has automatically written, or has attempted to write, this data to the drives.  This message will continue to be displayed until the next reset or power-cycle of the array controller."},
    {.severity = 4, .holds = KV_WHEN(bit(t.F, 23)), .text = "Incompatible Cache Module attached to this controller. Access to all storage connected to this controller has been disabled. Replace the Cache Module to re-enable all storage."},
    {.severity = 2, .holds = KV_WHEN(bit(t.F, 17)), .text = "Cache Module flash memory is not installed. Unsupported Configuration: Cache Module functionality is limited. Action: Install the flash memory to remove these limitations."},
    {.severity = 2, .holds = KV_WHEN(t.L && t.Fixed > 268 && bit(t.E, 27)), .text = "The cache module is degraded and operating at failsafe speed."},
    {.severity = 4, .holds = KV_WHEN(t.L && t.Fixed > 268 && bit(t.E, 8)), .text = "The controller is disabled because the cache module is not attached. Please re-attach the cache module to re-enable the controller."},
    {.severity = 4, .holds = KV_WHEN(t.L && t.Fixed >= 293 && !bit(t.X, 12) && t.mode > 2), .text = "The controller cannot be configured. The controller is operating in an unsupported mode."},
    {.severity = 4, .holds = KV_WHEN(t.L && t.Fixed > 286 && bit(t.X, 28)), .text = "FIRMWARE DOWNGRADE REQUIRED: Write Back Cache data cannot be flushed - Access to all storage has been disabled."},
    {.severity = 2, .holds = KV_WHEN(t.cache_off_for_eligible), .text = "The cache for this controller is not enabled for any eligible logical drive."},
    {.severity = 2, .holds = KV_WHEN(bit(t.P, 1)), .text = "The controller has crossed a critical temperature threshold and performance has been reduced to prevent damaging components."},
    {.severity = 1, .holds = KV_WHEN(bit(t.P, 2)), .text = "A new power mode was configured."},
    {.severity = 1, .holds = KV_WHEN(bit(t.P, 3)), .text = "Drive configuration has changed while using configuration based power settings."},
    // 47: one text by bits 4-6 of the warning map.
    {.severity = 1, .holds = KV_WHEN(power_notice(t) && bit(t.P, 4) && bit(t.P, 6)), .text = "A cold boot will enable additional power savings."},
    {.severity = 1, .holds = KV_WHEN(power_notice(t) && bit(t.P, 4) && !bit(t.P, 6)), .text = "A reboot will enable additional power savings."},
    {.severity = 1, .holds = KV_WHEN(power_notice(t) && !bit(t.P, 4) && bit(t.P, 5) && bit(t.P, 6)), .text = "A reboot will enhance the controller's performance."},
    {.severity = 1, .holds = KV_WHEN(power_notice(t) && !bit(t.P, 4) && bit(t.P, 5) && !bit(t.P, 6)), .text = "A cold boot will enhance the controller's performance."},
    {.severity = 1, .holds = KV_WHEN(power_notice(t) && !bit(t.P, 4) && !bit(t.P, 5) && bit(t.P, 6)), .text = "The controller's configured power mode requires a cold boot."},
    {.severity = 1, .holds = KV_WHEN(power_notice(t) && !bit(t.P, 4) && !bit(t.P, 5) && !bit(t.P, 6)), .text = "The controller's configured power mode requires a reboot."},
    {.severity = 2, .holds = KV_WHEN(bit(t.P, 7)), .text = "Controller does not support min power mode. The power mode has been changed to a valid power mode."},
    {.severity = 2, .holds = KV_WHEN(t.pending_connector_change), .text = "There are pending changes to the controller mode or port mode. A reboot is required for the changes to take effect."},
    {.severity = 2, .holds = KV_WHEN(t.L && t.Fixed > 268 && (t.E & 3) == 1), .text = "NVRAM Error: Board ID could not be read (Read-Only Table failed checksum test). Unrecoverable error."},
    {.severity = 2, .holds = KV_WHEN(t.L && t.Fixed > 268 && (t.E & 3) == 2), .text = "NVRAM Error: Bootstrap NVRAM image failed checksum test, but a backup image was found and successfully restored. A system restart is needed."},
    {.severity = 4, .holds = KV_WHEN(t.L && t.Fixed > 268 && (t.E & 3) == 3), .text = "NVRAM Error: Bootstrap NVRAM image failed checksum test and could not be restored. This error may or may not be recoverable. A firmware update might be able to correct the error."},
    {.severity = 2, .holds = KV_WHEN(bit(t.swapped, 2)), .text = "The array controller has an unsupported configuration. You may reconfigure the controller, but the existing configuration and data will be overwritten and potentially lost."},
    {.severity = 2, .holds = KV_WHEN(bit(t.swapped, 5)), .text = "The array controller contains more logical drives than are supported in the current configuration. Any configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {.severity = 2, .holds = KV_WHEN(bit(t.swapped, 6)), .text = "The array controller has a configuration that requires more physical drives than are currently supported. You may reconfigure the controller, but the existing configuration and data will be overwritten and potentially lost."},
    {.severity = 2, .holds = KV_WHEN(bit(t.swapped, 7)), .text = "The array controller contains a volume that was created with a different version of controller firmware and is not backward-compatible with the current version of firmware. You may reconfigure the controller, but the existing configuration and data will be overwritten and potentially lost."},
    {.severity = 2, .holds = KV_WHEN(bit(t.more_swapped, 3) || bit(t.more_swapped, 4)), .text = "The array controller contains one or more logical drives with a RAID level that is not supported in the current configuration. Any configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {.severity = 2, .holds = KV_WHEN(bit(t.more_swapped, 6)), .text = "The array controller contains redundant connections to one or more physical drives that are not supported in the current configuration. Please remove the redundant connection(s)."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 2)), .text = "The array controller is connected to a SAS expander which is not supported due to a missing cache module, out of date firmware, or unsupported configuration. Access to the storage may be disabled. If access to the storage is available, making any configuration change will lead to potential data loss on those logical drives."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 3)), .text = "The array controller is operating without a cache module and contains more logical drives than are supported in the current configuration. Any configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 4)), .text = "The array controller is operating without a cache module and has a bad volume position. Any configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 5)), .text = "The array controller is operating without a cache module and contains one or more logical drives with a RAID level that is not supported in the current configuration. Any configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 6)), .text = "The array controller is operating without a cache module and has an invalid physical drive connection. Any configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {.severity = 2, .holds = KV_WHEN(bit(t.features3, 1) && !bit(t.features3, 2)), .text = "This controller supports optional write cache but none was detected. Adding write cache will improve performance and enable the creation of RAID 5 volumes."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 10)), .text = "RAID 5 Logical Volume detected without a cache module. Performance will be degraded."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 11)), .text = "Not enough memory to hold each unique RIS present on all connected drives."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 12)), .text = "Dirty cache found on power up that cannot be flushed due to SED Locked volumes."},
    {.severity = 2, .holds = KV_WHEN(bit(t.Y, 13)), .text = "Failed to flush dirty cache on power up for reason such as bad cable, drive connection issue, or various other outside environment reasons."},
    {.severity = 2, .holds = KV_WHEN(t.L && t.Fixed > 268 && bit(t.E, 13) && bit(t.E, 26)), .text = "Array Controller read cache was configured for this controller, but the system was unable to allocate the requested system memory. The read cache memory is set to 0MB."},
    {.severity = 2, .holds = KV_WHEN(t.lu_cache_without_backup_power), .text = "Missing or failed battery/capacitor. A LUCache with write-back cache write policy has been detected with No Battery Write Cache enabled. To prevent data loss caused by a power outage, connect a battery/capacitor as soon as possible."},
    {.severity = 2, .holds = KV_WHEN(kv::has(t.S, kv::kEncStatusConfigured) && !kv::has(t.S, kv::kEncStatusEnabled)), .text = "Encryption is disabled for the array controller."},
    {.severity = 4, .holds = KV_WHEN(kv::has(t.S, kv::kEncStatusSelfTestFailed)), .text = "The array controller failed ASIC encryption self tests."},
    {.severity = 4, .holds = KV_WHEN(kv::has(t.S, kv::kEncStatusNoKeyNVRAM)), .text = "The array controller failed to detect CSP NVRAM."},
    {.severity = 4, .holds = KV_WHEN(kv::has(t.S, kv::kEncStatusNoClockSRAM)), .text = "The array controller failed to detect RTC SRAM."},
    {.severity = 4, .holds = KV_WHEN(kv::has(t.S, kv::kEncStatusKeyNVRAMCorrupted)), .text = "The array controller has corrupted CSP NVRAM."},
    {.severity = 4, .holds = KV_WHEN(t.K == 4), .text = "The remote key manager indicated that the key manager was not found."},
    {.severity = 4, .holds = KV_WHEN(t.K == 5), .text = "The key was not obtained from the remotes key manager because of a connection error."},
    {.severity = 2, .holds = KV_WHEN(kv::has(t.S, kv::kEncStatusBootPasswordSuspended)), .text = "The controller password is suspended."},
    {.severity = 2, .holds = KV_WHEN(kv::has(t.S, kv::kEncStatusLocked)), .text = "The controller is locked because a valid password has not been entered."},
    {.severity = 2, .holds = KV_WHEN(t.K == 1), .text = "The key is needed but has not been requested from the remote key manager."},
};
#undef KV_WHEN
// Guards against a row being lost or added unnoticed: there are 80 messages, and the power message
// at position 47 is spread over six rows, which adds five. Adding a message means raising the 80;
// adding another variant of an existing one means raising the 5.
static_assert(sizeof kMessages / sizeof kMessages[0] == 80 + 5);

// Write cache bits of pbFeaturesSupported byte 3, and the backup hardware bit.
constexpr uint32_t kFeaturesByte = 3;
// Bit numbers for the helper bit, not masks, so they stand for 0x02 and 0x04 in the byte. The
// table's row on missing optional write cache tests the same two bits as literals, so both places
// must change together.
constexpr unsigned kOptionalWriteCacheSupported = 1, kWriteCachePresent = 2;
// Index into the detailed status array; terms_of looks only at bit 0 of that byte.
constexpr uint32_t kOstrevanelStatusByte = 2;
// A mask, unlike the bit numbers above, and therefore applied with a plain AND in terms_of.
constexpr uint32_t kFixedFieldsLengthSupported = 1u << 20;  // dwYetMoreControllerFlags
constexpr uint32_t kAllDriveUsages = 255;
// Two bits, 3 and 4, and both must be set. The comparison is therefore against the whole mask: a
// policy value of 0x10 or 0x08 gives a nonzero AND but does not count as write-back.
constexpr uint32_t kWriteBackPolicy = 0x18;

// Message 43: eligible drives whose cache is bypassed.
bool cache_off_for_eligible(PCDA cda) {
    // All three values are fetched before any is tested, so these getters run on every report,
    // even where the drive count alone would settle the answer.
    const uint16_t drives = OV_GetControllerPhysicalDriveCount(cda, kAllDriveUsages);
    const uint32_t logical = OV_GetControllerLogicalDriveCounts(cda);
    const uint32_t status = OV_GetControllerStatusInfo(cda);
    // Without physical drives or without logical drives there is nothing to judge. Any cache state
    // other than kCacheStateNone also ends the check, so this message appears only in that one
    // state.
    if (!drives || !logical || kv::cache_state(status) != kv::kCacheStateNone)
        return false;
    // Two counters over the same set of drives: passing can never exceed eligible, because it is
    // raised only after eligible has been.
    uint16_t eligible = 0, passing = 0;
    // 0xFFFF plays two parts in the enumeration: passed in, it asks for the first drive, and
    // returned, it marks the end. Each call takes the previous drive number, so ld must not be
    // changed inside the loop.
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, 0xFFFF); ld != 0xFFFF;
         ld = OV_EnumerateControllerLogicalDrives(cda, ld)) {
        const uint32_t basic = OV_GetLogicalDriveBasicInfo(cda, ld);
        // The mask is applied before comparing, so bits outside it cannot make a data drive look
        // like another kind. Drives of other kinds are skipped before either counter moves.
        if ((basic & kv::kLDKindDataOrPrimaryMask) != kv::kLDKindData) continue;
        ++eligible;
        // A drive passes when its accelerator setting is anything but I/O bypass; no particular
        // caching mode is demanded.
        if (kv::ld_basic_accelerator(basic) != kv::kLDAccelIOBypass) ++passing;
    }
    // True as soon as one eligible drive is bypassed: 3 eligible and 2 passing gives true, 3 and 3
    // gives false. With no eligible drive both counters are 0, so the result is false.
    return eligible != passing;
}

// Compares the current with the pending mode of each connector and reports whether at least one
// pair differs. There is no early exit, so every connector is queried even after a difference has
// been found.
bool pending_connector_change(PCDA cda) {
    // Pins the two mode bytes to their places in the structure the getter fills. A changed field
    // or packing then stops the build instead of making the loop compare the wrong bytes.
    static_assert(offsetof(CONNECTOR_INFO, current_mode) == 34 && offsetof(CONNECTOR_INFO, pending_mode) == 35);
    bool differ = false;
    for (uint16_t i = 0; i < OV_GetControllerTotalConnectorCount(cda); ++i) {
        // Zeroed afresh on each turn. If the getter leaves the structure untouched, both modes are
        // 0 and compare equal, so that connector adds no difference and nothing carries over from
        // the one before.
        CONNECTOR_INFO info = {};
        OV_GetControllerConnectorInfo(cda, i, &info);
        if (info.current_mode != info.pending_mode) differ = true;
    }
    return differ;
}

// Message 70: a write-back LU cache with no battery write cache and unsound backup power.
bool lu_cache_without_backup_power(PCDA cda) {
    const uint32_t nbwc = OV_GetControllerNBWC(cda);
    // Reads the cache status buffer directly, so the request that fills it has to run before this
    // function; terms_of keeps that order.
    const CACHE_CONFIG_STATUS& c = cda->cache_config_status_buffer;
    // Backup power counts as sound only if batteries are reported, the board is present, none has
    // failed and the number of set status bits equals the battery count. With a count of 2, status
    // 0x3 is sound, but 0x1 is not, because only one bit is set. A count of 0 is never sound, even
    // though it would match an empty status.
    const bool sound = c.wBatteryCount != 0 && c.bBoardPresent != 0 && c.wFailedBatteries == 0 &&
                       c.wBatteryCount == __OV_PopCount(c.wBatteryStatus);
    bool counted = false;
    for (uint16_t ld = OV_EnumerateControllerLogicalDrives(cda, 0xFFFF); ld != 0xFFFF;
         ld = OV_EnumerateControllerLogicalDrives(cda, ld)) {
        // The kind is tested first, so the LU cache information is asked for only on drives of
        // that kind.
        if (kv::ld_basic_kind(OV_GetLogicalDriveBasicInfo(cda, ld)) == kv::kLDKindLUCache &&
            (OV_GetLogicalDriveLUCacheInfo(cda, ld) & kWriteBackPolicy) == kWriteBackPolicy)
            counted = true;
    }
    // All three parts must hold. One matching drive is enough for counted, and sound backup power
    // silences the message however many such drives there are.
    return counted && nbwc == 0 && !sound;
}

// Gathers everything in a fixed order: first the requests that fill the controller's buffers, then
// the terms read from them, then those that need further calls. The handle has to be valid, since
// its buffers are read directly.
Terms terms_of(PCDA cda) {
    Terms t;
    // First link of a chain: each later request runs only if the ones before it succeeded, so the
    // first failure skips the rest. All failures collapse into one flag, and the report does not
    // say which request it was.
    bool ok = OV_RequestArrayConfigurationInformation(cda) != 0;
    ok = ok && OV_RequestIdentifyControllerBuffer(cda) != 0;
    ok = ok && OV_RequestSenseCacheConfigStatusBuffer(cda) != 0;
    // The power mode buffer is requested only where the controller supports it. Lack of support
    // leaves ok as it was, so it does not count as a failed request.
    if (ok && OV_ControllerSupportsPowerModes(cda)) ok = OV_RequestGetPowerModeBuffer(cda) != 0;
    // There is no early return on failure: the remaining terms are still filled, and their rows
    // are decided by what the buffers hold at that moment.
    t.request_failed = !ok;

    // References, not copies, so they show the controller's buffers as the requests above left
    // them. Reading through them before those requests would give older contents.
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;
    const CACHE_CONFIG_STATUS& cache = cda->cache_config_status_buffer;
    t.features3 = id.pbFeaturesSupported[kFeaturesByte];
    t.swapped = id.bSwappedCableFlags;
    t.more_swapped = id.bMoreSwappedCableFlags;
    // Four conditions together: optional write cache is supported, it is present, bit 0 of the
    // detailed status byte is set, and the controller counts at least one LU cache logical drive.
    // For features3 = 0x06 the first two hold; for 0x02 the cache is only supported, so W stays
    // false and the row on missing optional write cache holds instead.
    t.W = bit(t.features3, kOptionalWriteCacheSupported) && bit(t.features3, kWriteCachePresent) &&
          bit(cache.bDetailedOstrevanelHardwareStatus[kOstrevanelStatusByte], 0) &&
          cda->array_summary_counters[kv::kCounterLUCacheLogicalDrives] != 0;
    t.F = cache.dwCacheStatus;
    t.D = cache.wCacheDisableCode;
    // Derived from t.F, so it has to come after that assignment.
    t.B = bit(t.F, 0) && (bit(t.F, 1) || bit(t.F, 2));
    // Needs both D and W to be set already. D = 0 with W false gives true; D = 0 with W true, or
    // any nonzero code, gives false.
    t.M = t.D == 0 && !t.W;
    t.L = (id.dwYetMoreControllerFlags & kFixedFieldsLengthSupported) != 0;
    // Copied even when L is false; it is up to each row to test L before trusting the number.
    t.Fixed = id.dwFixedStructureLength;
    t.E = id.dwEvenMoreControllerFlags;
    t.X = id.dwExtraControllerFlags;
    t.Y = id.wYetMoreSwappedCableFlags;
    t.mode = id.bCurrentControllerMode;
    // Read whether or not the power mode request was made, so on a controller without power modes
    // the power rows depend on what this buffer already contains.
    t.P = cda->get_power_mode_buffer.dwWarningMap;
    t.cache_off_for_eligible = cache_off_for_eligible(cda);
    t.pending_connector_change = pending_connector_change(cda);
    // Must stay below the cache status request, because the function looks at the same buffer as
    // cache above.
    t.lu_cache_without_backup_power = lu_cache_without_backup_power(cda);
    t.S = OV_GetControllerEncryptionStatus(cda);
    // The shift brings bit 36 down to bit 0 and the cast drops everything from bit 44 up. A status
    // of 0x4000000000, with only bit 38 set, gives 4, the value for a key manager that was not
    // found.
    t.K = static_cast<uint8_t>(t.S >> 36);
    return t;
}

}  // namespace

// Entry point: takes one snapshot of the controller and walks the table from top to bottom, so the
// order of rows is the order of messages in the report.
void _DC_GenerateControllerDiagnosticMessagesReport(PDIAG_REPORT report, const _DC_device_descriptor* device) {
    // With either pointer null nothing is requested from the controller and no message is passed
    // on.
    if (!report || !device) return;
    // Computed before the loop and kept const, so all rows judge the same state and the controller
    // requests are made once, not once per message.
    const Terms t = terms_of(report->controller_handle);
    // Every row reaches _DIAG_MESG, including those that do not hold; the third argument, 1 or 0,
    // carries the outcome. Each report therefore makes the same 85 calls in the same order,
    // whatever the controller's state.
    for (const Message& m : kMessages) _DIAG_MESG(report, device, m.holds(t) ? 1 : 0, m.severity, m.text);
}
