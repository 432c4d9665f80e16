// Capability queries. Most share one shape: a feature-page bit when the
// controller has feature pages, else an identify bit behind an optional gate.
// Those are rows of one table read by one interpreter; the rest have code of
// their own below.
#include <cstring>

#include "korvn_capabilities.h"
#include "korvn_cda.h"
#include "korvn_utils.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace kv {

// The two failure states must stay apart: kNone lets a caller fall back to the identify data,
// while kUnreadable tells it to answer 0. Support is asked first, so a controller without pages is
// not sent a page request from here.
Pages feature_pages(PCDA cda) {
    if (!OV_ControllerFeaturePagesSupported(cda)) return Pages::kNone;
    return OV_RequestFeaturePages(cda) ? Pages::kLoaded : Pages::kUnreadable;
}

uint8_t page_byte(PCDA cda, uint8_t page, uint8_t sub_page, uint32_t data_byte) {
    // A null slot pointer becomes 0, so a missing page and a page byte of 0 look the same to the
    // caller. Where that difference matters, page_present() has to be asked as well.
    const uint8_t* p = feature_page_data(cda, page, sub_page, data_byte);
    return p ? *p : 0;
}

bool page_present(PCDA cda, uint8_t page, uint8_t sub_page) {
    const uint8_t* data = feature_page_data(cda, page, sub_page, 0);
    // The slot's header sits right before its first data byte.
    return data && data[-static_cast<int>(kFeaturePagesHeaderSize)] != 0;
}

// The length field counts only when its own support bit is set. The comparison is strict: with
// gate 268, a structure length of 268 fails and 269 passes.
bool identify_gate(const IDENTIFY_CONTROLLER& id, uint32_t threshold) {
    constexpr uint32_t kFixedFieldsLengthSupported = 1u << 20;
    return (id.dwYetMoreControllerFlags & kFixedFieldsLengthSupported) && id.dwFixedStructureLength > threshold;
}

// The pointer aims into the CDA's own buffer, so the caller must not free it and must not keep it
// beyond the life of the CDA.
const IDENTIFY_CONTROLLER* identify(PCDA cda) {
    return OV_RequestIdentifyControllerBuffer(cda) ? &cda->identify_controller_buffer : nullptr;
}

}  // namespace kv

namespace {

using kv::Pages;

enum class Test : uint8_t {
    kAllSet,    // 1 when every bit of the mask is set
    kAllClear,  // 1 when every bit of the mask is clear
    kAnySet,    // 1 when some bit of the mask is set
    kValue,     // the masked value itself
};

// Worked case with value 0x2 and mask 0x03: kAllSet gives 0, kAllClear gives 0, kAnySet gives 1
// and kValue gives 2. A mask of 0 passes kAllSet and kAllClear for whatever value is given, so
// rows need a non-empty mask.
uint64_t apply(uint64_t value, uint64_t mask, Test test) {
    switch (test) {
    case Test::kAllSet:
        return (value & mask) == mask;
    case Test::kAllClear:
        return (value & mask) == 0;
    case Test::kAnySet:
        return (value & mask) != 0;
    case Test::kValue:
        return value & mask;
    }
    // Reached only when test holds a value outside the enumeration.
    return 0;
}

// The page half of a row. It reads a single data byte, so bits spread over two bytes cannot be
// expressed here and need code of their own.
struct PageBits {
    FeaturePageCode page;
    uint8_t data_byte, mask;
    Test test;
};

// An identify field (1, 4 or 8 bytes at an offset) behind an optional gate;
// width 0 means no fallback.
struct IdentifyBits {
    // Counted in bytes from the start of IDENTIFY_CONTROLLER. The builder functions below fill it
    // through offsetof, so rows follow the structure if its layout changes.
    uint16_t offset;
    // Must be 0, 1, 4 or 8; identify_field() reads another width as 0.
    uint8_t width;
    uint64_t mask;
    Test test;
    // Handed to identify_gate() as the length the structure must exceed; 0 skips that check.
    uint16_t gate;  // 0, 268 or 286
};

// The halves are alternatives and are not combined: feature_query() uses the page half when pages
// are loaded and the identify half when the controller has none.
struct FeatureQuery {
    PageBits page;
    IdentifyBits identify;
};

// The bit must be 0 to 7. A bit of 8 would be cut to mask 0 by the cast, and kAllSet would then
// answer 1 for each controller with loaded pages.
constexpr PageBits page_bit(FeaturePageCode page, uint8_t data_byte, uint8_t bit) {
    return {page, data_byte, static_cast<uint8_t>(1u << bit), Test::kAllSet};
}
// For masks of several bits or another test. kValue does not shift its result, so a mask used with
// it should start at bit 0 if callers expect a plain number, as 0x0F and 0x3F do in the rows
// below.
constexpr PageBits page_bits(FeaturePageCode page, uint8_t data_byte, uint8_t mask, Test test) {
    return {page, data_byte, mask, test};
}

// Width 0 is what marks the missing fallback; the other members are not looked at once
// identify_answer() has seen it.
constexpr IdentifyBits kNoFallback{0, 0, 0, Test::kAllSet, 0};
constexpr uint16_t kFeaturesOffset = offsetof(IDENTIFY_CONTROLLER, pbFeaturesSupported);

// Turns an index into pbFeaturesSupported into an offset in the whole structure. The field is one
// byte wide, so the mask cannot reach into the next feature byte.
constexpr IdentifyBits features_bits(uint8_t byte, uint8_t mask, Test test = Test::kAllSet) {
    return {static_cast<uint16_t>(kFeaturesOffset + byte), 1, mask, test, 0};
}
constexpr IdentifyBits features_bit(uint8_t byte, uint8_t bit) { return features_bits(byte, 1u << bit); }
constexpr IdentifyBits more_flags(uint8_t bit) {
    return {offsetof(IDENTIFY_CONTROLLER, bMoreControllerFlags), 1, 1u << bit, Test::kAllSet, 0};
}
// The test can be chosen because some flags in this word report that something is missing. The
// parity RAID row passes kAllClear, so it answers 1 while bit 0 is clear.
constexpr IdentifyBits yet_more(uint8_t bit, Test test = Test::kAllSet) {
    return {offsetof(IDENTIFY_CONTROLLER, dwYetMoreControllerFlags), 4, 1u << bit, test, 0};
}
// Without a gate the flag is read whatever length the structure reports. Rows whose bit depends on
// a longer structure pass 268.
constexpr IdentifyBits even_more(uint8_t bit, uint16_t gate = 0) {
    return {offsetof(IDENTIFY_CONTROLLER, dwEvenMoreControllerFlags), 4, 1u << bit, Test::kAllSet, gate};
}
// Gate 286 is built in, so no row can read this word from a structure that is too short to hold
// it.
constexpr IdentifyBits extra(uint8_t bit) {
    return {offsetof(IDENTIFY_CONTROLLER, dwExtraControllerFlags), 4, 1u << bit, Test::kAllSet, 286};
}

// Reads through an offset instead of a member name, which lets one function serve each row. The
// locals start at 0, so a read that stores nothing yields 0.
uint64_t identify_field(const IDENTIFY_CONTROLLER& id, const IdentifyBits& f) {
    const kv::Bytes bytes{reinterpret_cast<const uint8_t*>(&id), sizeof id};
    uint8_t b = 0;
    uint32_t lo = 0, hi = 0;
    switch (f.width) {
    case 1:
        bytes.u8_at(f.offset, b);
        return b;
    case 4:
        bytes.u32_at(f.offset, lo);
        return lo;
    // The 64-bit field is joined from two 32-bit reads, the first one giving the low half. The
    // split-mirror row relies on this: its mask 0xC0000000C0 asks for bits 6 and 7 of the low half
    // and bits 38 and 39, which are bits 6 and 7 of the high half.
    case 8:
        bytes.u32_at(f.offset, lo);
        bytes.u32_at(f.offset + 4u, hi);
        return lo | (static_cast<uint64_t>(hi) << 32);
    }
    return 0;
}

// The identify answer of a row; the caller has found no feature pages.
uint32_t identify_answer(PCDA cda, const IdentifyBits& f) {
    // This must come before apply(). The empty row has mask 0 and test kAllSet, and (0 & 0) == 0
    // would otherwise turn a missing fallback into the answer 1.
    if (f.width == 0) return 0;
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return 0;
    // The gate reads the identify buffer itself, so it can be tested only after the load above has
    // succeeded.
    if (f.gate && !kv::identify_gate(*id, f.gate)) return 0;
    // The cast loses nothing for the yes/no tests. A row with kValue on an 8-byte field would lose
    // its upper half here.
    return static_cast<uint32_t>(apply(identify_field(*id, f), f.mask, f.test));
}

// Does not look at the state of the pages. Callers must have seen kLoaded first, as by_pages() and
// page_only() do.
uint32_t page_answer(PCDA cda, const PageBits& p) {
    return static_cast<uint32_t>(apply(kv::page_byte(cda, p.page, p.data_byte), p.mask, p.test));
}

// A controller with feature pages is answered from them alone: a page it did
// not send reads as zero and the identify bits are not consulted. Pages that
// cannot be read answer 0; a controller without pages is answered `otherwise`.
template <class FromPages, class Otherwise>
uint32_t by_pages(PCDA cda, FromPages from_pages, Otherwise otherwise) {
    // Checked before the CDA is used for anything else, so members that go straight to by_pages()
    // need no check of their own.
    if (!kv::cda_ok(cda)) return 0;
    // Just one of the two callables runs. This keeps the fallback's identify or cache requests
    // from being sent to a controller that is answered from its pages.
    switch (kv::feature_pages(cda)) {
    case Pages::kUnreadable:
        return 0;
    case Pages::kLoaded:
        return from_pages();
    case Pages::kNone:
        break;
    }
    return otherwise();
}

// The whole interpreter for the table: each KV_FEATURE_QUERY function ends here with its own
// constant row.
uint32_t feature_query(PCDA cda, const FeatureQuery& q) {
    return by_pages(
        cda, [&] { return page_answer(cda, q.page); }, [&] { return identify_answer(cda, q.identify); });
}

// Page-only answer of a member that reads a page bit as part of its own rule.
uint32_t page_only(PCDA cda, const PageBits& p) {
    // Has no check of the CDA, so the calling member must have made one, directly or through
    // another query.
    return kv::feature_pages(cda) == Pages::kLoaded ? page_answer(cda, p) : 0;
}

uint32_t mode_word(PCDA cda) { return OV_GetControllerModeInfo(cda); }

// dwRAIDLevelSupportBitmap of page 0x2/0x1, data bytes 4-7.
bool raid_bitmap_bit(PCDA cda, uint32_t bit) { return (kv::page_byte(cda, kPageRAID, 4 + bit / 8) >> (bit % 8)) & 1; }

// Values of the LU cache version byte.
uint32_t lu_cache_version_bits(uint8_t version) { return version == 1 ? 0x4 : version == 2 ? 0xC : 0; }

constexpr uint32_t kMiB = 1048576;
// Serves as both the upper limit for a strip and the answer when the controller reports 0.
constexpr uint32_t kStripClamp = kMiB;
constexpr uint32_t kDefaultMinStrip = 8192;
constexpr uint32_t kDefaultLUCacheStripe = 65536;

// Examples: 256 blocks are 131072 bytes and pass unchanged, 4096 blocks are 2 MiB and come back as
// 1 MiB, and 0 also comes back as 1 MiB. The result is therefore never 0.
uint32_t clamp_strip(uint64_t bytes) { return (bytes == 0 || bytes > kStripClamp) ? kStripClamp : bytes; }
// Products of controller values are taken in 64 bits and held at the top of
// the 32-bit result instead of wrapping.
uint32_t saturate32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Whether identify reports the two minimum strip sizes.
bool min_strip_reported(PCDA cda) {
    // Identify is needed even when a page holds the support bit, because the sizes themselves are
    // identify fields.
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return false;
    // Differs from by_pages(): when the RAID page is absent or the pages cannot be read, control
    // goes on to the identify flag below instead of answering 0.
    if (kv::feature_pages(cda) == Pages::kLoaded && kv::page_present(cda, kPageRAID))
        return (kv::page_byte(cda, kPageRAID, 1) >> 6) & 1;
    constexpr uint32_t kMinStripSizeSupported = 1u << 24;
    return kv::identify_gate(*id, 286) && (id->dwExtraControllerFlags & kMinStripSizeSupported);
}

// A minimum strip in bytes: whole KiB, never folded back to 0.
uint32_t min_strip(PCDA cda, uint16_t blocks) {
    // When the sizes are not reported the field's content is ignored and 8 KiB is assumed.
    if (!min_strip_reported(cda)) return kDefaultMinStrip;
    // The mask drops an odd half KiB: 17 blocks are 8704 bytes and become 8192. The product cannot
    // overflow, since 65535 * 512 is far below 2^32.
    return (static_cast<uint32_t>(blocks) * 512u) & ~0x3FFu;
}

// A controller that did not send the page reads as 0 here, which counts as sizes not reported and
// selects the defaults.
bool lu_cache_page_reports_sizes(PCDA cda) {
    return kv::feature_pages(cda) == Pages::kLoaded && ((kv::page_byte(cda, kPageCacheLU, 0) >> 6) & 1);
}

// One u32 of the LU cache page in KiB, as bytes; the default when not reported.
uint32_t lu_cache_size(PCDA cda, uint32_t data_byte, uint32_t fallback) {
    if (!lu_cache_page_reports_sizes(cda)) return fallback;
    uint32_t kib = 0;
    // Joins four page bytes, least significant first. Bytes 0x40, 0, 0, 0 make 64 KiB, which is
    // returned as 65536.
    for (uint32_t i = 0; i < 4; ++i)
        kib |= static_cast<uint32_t>(kv::page_byte(cda, kPageCacheLU, data_byte + i)) << (8 * i);
    // From 4194304 KiB upward the byte count no longer fits 32 bits, so 0xFFFFFFFF is returned;
    // 4194303 KiB still gives the exact 4294966272.
    return saturate32(static_cast<uint64_t>(kib) * 1024);
}

// The KEK cache attributes: the flags and the two count ranges, each
// {minimum, maximum} as one u32.
struct KekCache {
    uint32_t flags = 0, first = 0, second = 0;
};
// On failure out is left as it was, so callers must test the result before relying on the flags.
bool kek_cache(PCDA cda, KekCache& out) {
    if (!OV_RequestEncryptionKekCacheAttributes(cda)) return false;
    const ENCRYPTION_KEK_CACHE_ATTRIBUTES& a = cda->encryption_kek_cache_attributes_buffer;
    out.flags = a.dwFlags;
    // The minimum takes the low 16 bits and the maximum the high 16: a range of 2 to 16 becomes
    // 0x00100002. The cast before the shift keeps a large maximum out of the sign bit of an int.
    out.first = a.wFirstCountMinimum | static_cast<uint32_t>(a.wFirstCountMaximum) << 16;
    out.second = a.wSecondCountMinimum | static_cast<uint32_t>(a.wSecondCountMaximum) << 16;
    return true;
}

}  // namespace

// One exported query per row: name, page bits, identify fallback.
#define KV_FEATURE_QUERY(name, page, fallback)              \
    KV_API uint32_t name(PCDA cda) {                        \
        static constexpr FeatureQuery kRow{page, fallback}; \
        return feature_query(cda, kRow);                    \
    }

extern "C" {

// clang-format off
KV_FEATURE_QUERY(_OV_ControllerSupportsPCIeSizeSettings,          page_bit(kPageIO1, 0, 6), kNoFallback)
KV_FEATURE_QUERY(_OV_ControllerSupportsQueueDepthSetting,         page_bit(kPageMisc, 1, 0), features_bit(0, 2))
KV_FEATURE_QUERY(OV_ControllerSupportsOPO,                        page_bit(kPageRAID, 1, 2), extra(2))
KV_FEATURE_QUERY(OV_ControllerSupportsParityRAID,                 page_bit(kPageRAID, 4, 3), yet_more(0, Test::kAllClear))
KV_FEATURE_QUERY(OV_ControllerSupportsNWayRAID,                   page_bit(kPageRAID, 5, 2), features_bits(5, 0x03))
KV_FEATURE_QUERY(OV_ControllerSupportsRapidRebuild,               page_bit(kPageBackground, 0, 5), even_more(29))
KV_FEATURE_QUERY(OV_ControllerSupportsRapidInitialization,        page_bit(kPageBackground, 0, 1), even_more(23))
KV_FEATURE_QUERY(OV_ControllerSupportsPhysicalDriveErase,         page_bit(kPageBackground, 2, 0), features_bit(0, 0))
KV_FEATURE_QUERY(OV_ControllerSupportsPhysicalDriveSanitize,      page_bit(kPageBackground, 0, 2), extra(11))
KV_FEATURE_QUERY(OV_ControllerSupportsLongConnectorNames,         page_bit(kPageConnectivity, 0, 3), extra(15))
KV_FEATURE_QUERY(OV_ControllerSupportsLongBoxConnectorName,       page_bit(kPageConnectivity, 1, 0), extra(25))
KV_FEATURE_QUERY(OV_ControllerSupportsBootConnectors,             page_bit(kPageConnectivity, 1, 4), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupports2TBDrives,                  page_bit(kPageDrive, 0, 3), even_more(9))
KV_FEATURE_QUERY(OV_ControllerSupportsNBWC,                       page_bit(kPageBackup, 0, 0), yet_more(27))
KV_FEATURE_QUERY(OV_ControllerSupportsBackupPowerSourceInfo,      page_bit(kPageBackup, 0, 1), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsGreenBackupInfo,            page_bit(kPageCache1, 0, 4), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsCarrierAuthentication,      page_bit(kPageDrive, 2, 0), even_more(14))
KV_FEATURE_QUERY(OV_ControllerSupportsIOBypass,                   page_bit(kPageIO1, 0, 1), even_more(17))
KV_FEATURE_QUERY(OV_ControllerSupportsIOAccelAdvancedWrites,      page_bit(kPageIO1, 0, 3), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsFLS,                        page_bit(kPageIO1, 0, 0), even_more(30))
KV_FEATURE_QUERY(OV_ControllerSupportsExpanderMinimumScanDuration, page_bit(kPageControllerParameters, 0, 3), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsEncryption,                 page_bit(kPageEncryption, 0, 0), features_bit(8, 1))
KV_FEATURE_QUERY(OV_ControllerSupportsSurvivalPowerMode,          page_bit(kPagePowerManagement, 1, 0), features_bits(10, 0xFF, Test::kAnySet))
KV_FEATURE_QUERY(OV_ControllerSupportsDefaultPowerMode,           page_bit(kPagePowerManagement, 2, 3), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsWCBT,                       page_bit(kPageCache1, 0, 3), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsDriveWriteCacheForAllDrives, page_bit(kPageDrive, 1, 3), kNoFallback)

KV_FEATURE_QUERY(OV_ControllerSupportsClearConfigurationBMIC,     page_bit(kPageRAID, 0, 1), extra(3))
KV_FEATURE_QUERY(OV_ControllerSupportsAutoReplaceSpares,          page_bit(kPageRAID, 2, 0), even_more(18, 268))
KV_FEATURE_QUERY(OV_ControllerSupportsPredictiveSpareRebuild,     page_bit(kPageRAID, 2, 2), even_more(15, 268))
KV_FEATURE_QUERY(OV_ControllerSupportsSplitMirrorBackup,          page_bits(kPageRAID, 0, 0xC0, Test::kAllSet),
                 (IdentifyBits{kFeaturesOffset, 8, 0xC0000000C0ull, Test::kAllSet, 0}))
KV_FEATURE_QUERY(OV_ControllerSupportsResyncAndRollback,          page_bit(kPageBackground, 0, 6), even_more(22, 268))
KV_FEATURE_QUERY(OV_ControllerIsSoftwareRAID,                     page_bit(kPageSoftwareRAID, 0, 0), yet_more(26))
KV_FEATURE_QUERY(_OV_ControllerSupportsExtendedDriveMap,          page_bit(kPageRAID, 1, 3), more_flags(6))
KV_FEATURE_QUERY(OV_ControllerSupportsSenseExpansionAbility,      page_bit(kPageBackground, 0, 0), yet_more(22))
KV_FEATURE_QUERY(OV_ControllerSupportsFamilyID,                   page_bit(kPageMisc, 3, 1), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsAdvancedCapacityExpansion,  page_bit(kPageMisc, 1, 1), features_bits(0, 0x30))
KV_FEATURE_QUERY(OV_ControllerSupportsMissingDrives,              page_bit(kPageMisc, 3, 2), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsNotifyOnAnyBroadcast,       page_bit(kPageControllerParameters, 0, 1), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsPCIeRelaxedOrdering,        page_bit(kPageControllerParameters, 0, 2), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsConfigurableLUCacheLineSize, page_bit(kPageCacheLU, 0, 7), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsNVMe,                       page_bit(kPageNVMe, 0, 0), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsPersistentKeyCache,         page_bit(kPageEncryption, 0, 5), features_bit(8, 6))
KV_FEATURE_QUERY(OV_ControllerSupportsKeyManagerConversion,       page_bit(kPageEncryption, 0, 1), features_bit(8, 2))
KV_FEATURE_QUERY(OV_ControllerSupportsEncryptionFeatureBreakout,  page_bit(kPageEncryption, 0, 6), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsPreviousCacheRatioSettings, page_bit(kPageCache3, 0, 0), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsOnlineFirmwareActivation,   page_bits(kPageOnlineFirmwareActivation, 1, 0x03, Test::kValue), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsOFASoftReset,               page_bit(kPageOnlineFirmwareActivation, 1, 2), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsSED,                        page_bit(kPageDrive, 1, 4), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsSEDSecurityRefresh,         page_bit(kPageDrive, 1, 5), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsRebootReasons,              page_bit(kPageIdentifyController, 0, 1), kNoFallback)
KV_FEATURE_QUERY(OV_GetControllerConnectorDiscoveryConfigurationSupport, page_bits(kPageBackplaneDiscoveryProtocol, 16, 0x0F, Test::kValue), kNoFallback)
KV_FEATURE_QUERY(OV_GetControllerSPDMCertificateSupport,          page_bits(kPageSPDM, 0, 0x3F, Test::kValue), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsGetSEPBackplaneUBMInfo,     page_bit(kPageIdentifyPhysicalDrive, 0, 0), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsGetPhysicalDevicePCIeInfo,  page_bit(kPageIdentifyPhysicalDrive, 0, 1), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsDebugToken,                 page_bit(kPageMisc, 3, 7), kNoFallback)
KV_FEATURE_QUERY(_OV_ControllerSupportsFullLengthDeviceModel,     page_bit(kPageDrive, 1, 6), kNoFallback)
KV_FEATURE_QUERY(_OV_GetControllerOEMID,                          page_bits(kPageManufacturingData, 0, 0xFF, Test::kValue), kNoFallback)
KV_FEATURE_QUERY(_OV_ControllerSupportsOEMExtendedDriveData,      page_bit(kPageDrive, 1, 7), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerFlashOnce,                          page_bit(kPageMisc, 3, 6), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsPersistentEventLog,         page_bit(kPageMisc, 7, 0), kNoFallback)
KV_FEATURE_QUERY(_OV_ControllerSupportsUBMProgrammingCapability,  page_bit(kPageMisc, 8, 0), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsReenablePhysicaldrive,      page_bit(kPageMisc, 7, 5), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsSettingPersistentEventLogPolicy, page_bit(kPageMisc, 7, 7), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsConnectorActivePhyMap,      page_bit(kPageSubsystemInfo, 0, 0), kNoFallback)
KV_FEATURE_QUERY(_OV_ControllerSupportsHWSecurityUpdateVerification, page_bit(kPageMisc, 8, 2), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsInconsistencyEventNotification, page_bit(kPageMisc, 0, 4), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsHardwareMinorRevision,      page_bit(kPageIdentifyController, 0, 2), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsUEFIKMS,                    page_bit(kPageEncryption, 0, 7), kNoFallback)
KV_FEATURE_QUERY(_OV_ControllerSupportsUBMFlashInChunks,          page_bit(kPageMisc, 8, 1), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsSurfaceAnalysisInfo,        page_bit(kPageBackground, 3, 1), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsUEFIDriverHealthReporting,  page_bit(kPageControllerParameters, 0, 4), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsSparesSpinPolicy,           page_bit(kPageRAID, 2, 3), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsNVMeSMARTData,              page_bit(kPageDrive, 2, 2), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsNANDFlashTypeInfo,          page_bit(kPageIdentifyController, 0, 5), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsNORFlashTypeInfo,           page_bit(kPageIdentifyController, 0, 6), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsDriveFormFactor,            page_bit(kPageIdentifyPhysicalDrive, 0, 2), kNoFallback)
KV_FEATURE_QUERY(OV_ControllerSupportsMultiPath,                  page_bit(kPageConnectivity, 0, 0), yet_more(17))
// clang-format on

// ---- Members built on other members.

KV_API uint32_t OV_ControllerSupportsQueueDepth(PCDA cda) { return _OV_ControllerSupportsQueueDepthSetting(cda); }
// Shares its bit with the payload-size query below, so the two cannot give different answers.
// There is no identify fallback, so a controller without feature pages answers 0.
KV_API uint32_t OV_ControllerSupportsMaxReadRequestSize(PCDA cda) {
    return _OV_ControllerSupportsPCIeSizeSettings(cda);
}
KV_API uint32_t OV_ControllerSupportsMaxPayloadSize(PCDA cda) { return _OV_ControllerSupportsPCIeSizeSettings(cda); }
// An alias of the capacity-expansion query. Without feature pages it therefore needs both bits of
// mask 0x30 in the first feature byte.
KV_API uint32_t OV_ControllerSupportsHealArray(PCDA cda) { return OV_ControllerSupportsAdvancedCapacityExpansion(cda); }

// The supported modes of the power-mode word.
static uint32_t power_word_has(PCDA cda, uint32_t bits) {
    // One matching bit is enough, and the answer is normalised to 0 or 1; the XOR in the query
    // below depends on that.
    return (OV_GetPowerModeInformationEx(cda) & bits) != 0 ? 1 : 0;
}
KV_API uint32_t OV_ControllerSupportsPowerModeNone(PCDA cda) {
    // The XOR inverts the 0-or-1 answer, so this is 1 exactly when none of the three modes is in
    // the word. A power word of 0 thus counts as no power modes.
    return power_word_has(cda, kPowerWordMinimumSupported | kPowerWordBalancedSupported | kPowerWordMaximumSupported) ^
           1;
}
KV_API uint32_t OV_ControllerSupportsPowerModeMin(PCDA cda) { return power_word_has(cda, kPowerWordMinimumSupported); }
KV_API uint32_t OV_ControllerSupportsPowerModeBalanced(PCDA cda) {
    return power_word_has(cda, kPowerWordBalancedSupported);
}
KV_API uint32_t OV_ControllerSupportsPowerModeMax(PCDA cda) { return power_word_has(cda, kPowerWordMaximumSupported); }

// The two mode-word queries test the supported bits, not the mode the controller is running in;
// the mask result is turned into 1 because the bit may sit anywhere in the word.
KV_API uint32_t OV_ControllerSupportsTovrinHBAMode(PCDA cda) {
    return (mode_word(cda) & kModeWordTovrinHBASupported) ? 1 : 0;
}
KV_API uint32_t OV_ControllerSupportsMixedMode(PCDA cda) { return (mode_word(cda) & kModeWordMixedSupported) ? 1 : 0; }

// Both conditions choose their source separately. On a controller without feature pages this needs
// bit 0 of dwYetMoreControllerFlags clear and bit 2 of the first feature byte set.
KV_API uint32_t OV_ControllerSupportsDPO(PCDA cda) {
    return OV_ControllerSupportsParityRAID(cda) && _OV_ControllerSupportsQueueDepthSetting(cda) ? 1 : 0;
}

KV_API uint32_t OV_ControllerSupportsIRP(PCDA cda) {
    // Either level is enough. OV_ControllerSupportsRAIDLevel() answers 0 in HBA mode, current or
    // pending, so this query does too.
    const bool raid6 =
        OV_ControllerSupportsRAIDLevel(cda, OV_RAID_6) || OV_ControllerSupportsRAIDLevel(cda, OV_RAID_60);
    return raid6 && _OV_ControllerSupportsQueueDepthSetting(cda) ? 1 : 0;
}

KV_API uint32_t _OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(PCDA cda) {
    // This first query also validates the CDA, which page_only() does not do. The order of the two
    // lines must stay.
    if (!OV_ControllerSupportsDriveWriteCacheForAllDrives(cda)) return 0;
    return page_only(cda, page_bit(kPageDrive, 2, 1));
}

// Identify has to load even if the answer will come from the pages; when it does not, each level
// is reported as unsupported.
KV_API uint32_t OV_ControllerSupportsRAIDLevel(PCDA cda, uint32_t raid_code) {
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return 0;
    const Pages pages = kv::feature_pages(cda);
    if (pages == Pages::kUnreadable) return 0;
    // A pending HBA mode counts like a current one, so levels are withdrawn as soon as the change
    // is scheduled and not only once it takes effect.
    if (OV_ControllerCurrentModeIsHBA(cda) || OV_ControllerPendingModeIsHBA(cda)) return 0;
    // Unreadable pages have already returned, so false here means that the controller has no pages
    // at all and the identify side may be used.
    const bool with_pages = pages == Pages::kLoaded;
    switch (raid_code) {
    case OV_RAID_0:
        // Without pages there is no flag to consult for levels 0, 1 and 10, and they are taken as
        // supported.
        return with_pages ? raid_bitmap_bit(cda, 0) : 1;
    case OV_RAID_1:
    case OV_RAID_10:
        return with_pages ? raid_bitmap_bit(cda, 1) : 1;
    case OV_RAID_5:
        // Delegates to the table row, which reads bit 3 of data byte 4, that is bit 3 of the same
        // RAID bitmap, or the inverted identify flag.
        return OV_ControllerSupportsParityRAID(cda);
    case OV_RAID_50:
        // Bitmap bit 7 is the top bit of data byte 4. Bit 8, used for RAID 60 below, is already
        // bit 0 of data byte 5.
        return with_pages ? raid_bitmap_bit(cda, 7) : (id->pbFeaturesSupported[1] >> 3) & 1;
    case OV_RAID_6:
        // The identify side accepts a closed range of values, 0xC0 to 0xC9 with both ends
        // included, not a flag bit.
        return with_pages ? raid_bitmap_bit(cda, 4) : (id->bRAID6Support >= 0xC0 && id->bRAID6Support <= 0xC9);
    case OV_RAID_60:
        return with_pages ? raid_bitmap_bit(cda, 8) : (id->pbFeaturesSupported[1] >> 5) & 1;
    case OV_RAID_1_NWAY:
    case OV_RAID_10_NWAY:
        // Both N-way codes share one row; with pages it reads bit 2 of data byte 5, which is bit
        // 10 of the bitmap.
        return OV_ControllerSupportsNWayRAID(cda);
    default:
        return 0;
    }
}

KV_API uint32_t OV_ControllerSupportsPDInterface(PCDA cda, uint32_t interface_index) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint32_t kAlways = 0xE005E;  // 1-4, 6, 17-19
    constexpr uint32_t kFamilyDependent = 5;
    // The bound also protects the shift below, since shifting a 32-bit value by 32 or more is
    // undefined.
    if (interface_index >= 20) return 0;
    // Index 5 is left out of the mask above because its answer depends on the firmware feature
    // version, which must be at least 3.
    if (interface_index == kFamilyDependent) return cda->controller_firmware_feature_version > 2 ? 1 : 0;
    // Example: for index 6, 0xE005E >> 6 is 0x3801, whose low bit is 1. For index 7 it is 0x1C00,
    // which gives 0.
    return (kAlways >> interface_index) & 1;
}

// ---- Counts.

KV_API uint32_t OV_ControllerSupportsMaxLogicalDriveCount(PCDA cda) {
    // The limit queries return 0 when identify cannot be loaded, so a caller cannot tell that from
    // a controller that reports 0.
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    return id ? id->wMaximumLogicalDevicesSupported : 0;
}
KV_API uint32_t OV_ControllerSupportsMaxArrayCount(PCDA cda) { return OV_ControllerSupportsMaxLogicalDriveCount(cda); }
KV_API uint32_t OV_ControllerSupportsMaxPhysicalDriveCount(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    return id ? id->wMaximumPhysicalDevicesSupported : 0;
}
KV_API uint32_t OV_ControllerSupportsMaxPhysicalDrivesPerLogicalDriveCount(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    return id ? id->wMaximumPhysicalDrivesPerLogicalUnit : 0;
}
KV_API uint32_t OV_ControllerSupportsMaxSpareDriveCount(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return 0;
    // Spares are offered only in RAID or Mixed mode. In other modes the answer is 0 even though
    // the identify field may hold a limit.
    if (!OV_ControllerCurrentModeIsRAID(cda) && !OV_ControllerCurrentModeIsMixed(cda)) return 0;
    // The spare limit is taken from the same field as the drives-per-logical-drive limit.
    return id->wMaximumPhysicalDrivesPerLogicalUnit;
}

KV_API uint32_t OV_GetMinMaxPDForRAIDLevel(PCDA cda, uint32_t raid_code) {
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return 0;
    // The result packs each limit into one byte, so only the low byte of the field is used. A low
    // byte of 0 means there is nothing to report.
    const uint32_t m = id->wMaximumPhysicalDrivesPerLogicalUnit & 0xFF;
    if (m == 0) return 0;
    // Maximums rounded down to what the layout can use: a limit of 20 stays 20 for layouts that
    // need an even count and becomes 18 for those built from groups of three.
    const uint32_t even = m & 0xFE;
    const uint32_t threes = m - m % 3;
    struct Limits {
        uint32_t minimum, maximum;
    };
    // Indexed by the distance from OV_RAID_0, so the nine entries must stay in the order of the
    // RAID codes, and a new code needs an entry in the same place.
    const Limits limits[] = {
        {1, m}, {2, even}, {4, even}, {3, m}, {6, even}, {4, m}, {8, even}, {3, threes}, {6, threes},
    };
    // Keeps the subtraction below from wrapping and the index inside the table.
    if (raid_code < OV_RAID_0 || raid_code > OV_RAID_10_NWAY) return 0;
    const Limits& l = limits[raid_code - OV_RAID_0];
    // Maximum in bits 0 to 7, minimum in bits 8 to 15. With a drive limit of 16 the third entry,
    // {4, 16}, gives 0x0410.
    return l.maximum | (l.minimum << 8);
}

// ---- Other buffers.

KV_API uint32_t OV_ControllerSupportsPSS(PCDA) { return 1; }

KV_API uint32_t OV_ControllerSupportsMaxPSSCount(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // The status buffer has to be requested before its field is read; a failed request is reported
    // as a limit of 0.
    if (!OV_ControllerSupportsPSS(cda) || !OV_RequestSurfaceStatusBuffer(cda)) return 0;
    return cda->surface_status_buffer.bMaxParallelScanLimit;
}

KV_API uint32_t OV_ControllerSupportsWaitForCacheRoom(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestSenseCacheConfigStatusBuffer(cda)) return 0;
    return (cda->cache_config_status_buffer.bCacheSupportFlags >> 2) & 1;
}

KV_API uint32_t OV_ControllerSupportsDriveWriteCache(PCDA cda) {
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    if (!id) return 0;
    // Two flags must agree: bit 5 of the first field grants the feature and bit 14 of the second
    // one withdraws it again.
    return ((id->bMoreControllerFlags >> 5) & 1) && !((id->dwYetMoreControllerFlags >> 14) & 1) ? 1 : 0;
}

KV_API uint32_t OV_ControllerSupportsCacheOperations(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // Three sources in order: the cache page, the gated identify flag, then the cache
    // configuration status.
    return by_pages(
        cda, [&] { return page_answer(cda, page_bit(kPageCache1, 0, 2)); },
        [&]() -> uint32_t {
            const IDENTIFY_CONTROLLER* id = kv::identify(cda);
            // Once the structure is long enough to hold the flag, its value is final: a clear bit
            // answers 0 and the cache status is not asked.
            if (id && kv::identify_gate(*id, 286)) return (id->dwExtraControllerFlags >> 7) & 1;
            // Reached when identify is missing or too short. The presence of a cache board then
            // stands in for the missing flag.
            if (!OV_RequestSenseCacheConfigStatusBuffer(cda)) return 0;
            return cda->cache_config_status_buffer.bBoardPresent != 0 ? 1 : 0;
        });
}

KV_API uint32_t OV_ControllerSupportsPCIBusType(PCDA cda, uint32_t bus_type) {
    constexpr uint32_t kPCIe = 1;
    // Bus types other than 1 answer 0 without a look at the controller. A PCIe generation of 0
    // counts as not being on PCIe.
    return bus_type == kPCIe && OV_GetPCIeGen(cda) != 0 ? 1 : 0;
}

// ---- Members whose page answer is a composed value.

KV_API uint32_t OV_ControllerSupportsRequeryCommand(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    return by_pages(
        cda,
        [&] { return page_answer(cda, page_bit(kPagePerformDeviceManagement, 1, 0)); },  // dwDetailBitsSupported bit 0
        [&]() -> uint32_t {
            constexpr uint16_t kProtocolOne = 1;
            // This protocol settles the answer by itself; the firmware version matters only for
            // the others.
            if (_SC_GetDeviceProtocol(kv::controller_of(cda)) == kProtocolOne) return 1;
            // The version text is compared only for feature version 4; other values, higher ones
            // included, answer 0 on this path.
            if (cda->controller_firmware_feature_version != 4) return 0;
            // Room for four characters and the terminator, as in "4.52". It starts out zeroed, so
            // a call that writes nothing leaves an empty text and the answer 0.
            char version[5] = {};
            OV_GetControllerFirmwareVersion(cda, version, sizeof version);
            if (version[0] == '\0') return 0;
            // The leading digits are read as a number rather than one character, so "10.1" gives
            // 10 and ranks above 4.
            uint32_t major = 0;
            for (const char* c = version; *c >= '0' && *c <= '9'; ++c)
                major = major * 10 + static_cast<uint32_t>(*c - '0');
            if (major != 4) return major > 4 ? 1 : 0;
            // For major 4 the character after the separator decides: "4.52" has '5' and answers 1,
            // while "4.12" has '1' and answers 0. The length test makes sure that character
            // exists.
            return std::strlen(version) > 2 && version[2] > '4' ? 1 : 0;
        });
}

KV_API uint32_t OV_ControllerSupportsOOBCommands(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint16_t kProtocolOne = 1;
    return by_pages(
        cda, [&]() -> uint32_t { return kv::page_byte(cda, kPageOOBCommand, 1); },
        [&]() -> uint32_t { return _SC_GetDeviceProtocol(kv::controller_of(cda)) == kProtocolOne ? 3 : 0; });
}

KV_API uint32_t OV_ControllerSupportsPowerModes(PCDA cda) {
    return by_pages(
        cda,
        [&]() -> uint32_t {
            // The page orders the modes maximum, minimum, balanced.
            const uint8_t map = kv::page_byte(cda, kPagePowerManagement, 0);
            // Reorders into minimum, balanced, maximum for bits 0, 1 and 2. A map of 0b011,
            // maximum and minimum, becomes 0b101.
            return ((map >> 1) & 1) | (((map >> 2) & 1) << 1) | ((map & 1) << 2);
        },
        [&]() -> uint32_t {
            const IDENTIFY_CONTROLLER* id = kv::identify(cda);
            // The identify byte is already in the order of the result, so it needs only the mask.
            return id ? id->pbFeaturesSupported[10] & 0x7 : 0;
        });
}

KV_API uint32_t OV_ControllerSupportsSEDEncryption(PCDA cda) {
    if (kv::feature_pages(cda) != Pages::kLoaded) return 0;
    // The low four bits pass through and the fifth is inverted: flags 0x03 give 0x13, while flags
    // 0x13 give 0x03.
    const uint8_t flags = kv::page_byte(cda, kPageManagedSED, 0);
    // Bit 4 of the page says the adapter password is not supported.
    return (flags & 0x0F) | ((flags & 0x10) ? 0 : 0x10);
}

KV_API uint32_t OV_ControllerSupportsManagedNVMeDriveInfo(PCDA cda) {
    if (kv::feature_pages(cda) != Pages::kLoaded) return 0;
    const uint8_t read = kv::page_byte(cda, kPageManagedNVMe, 0);
    const uint8_t write = kv::page_byte(cda, kPageManagedNVMe, 1);
    // Bit 0 comes from bit 1 of the read byte, and bits 1 and 2 keep their places from the write
    // byte. Read 0x02 with write 0x04 gives 0x05.
    return ((read >> 1) & 1) | (write & 0x6);
}

KV_API uint32_t OV_ControllerSupportsAdditionalRAIDInfo(PCDA cda) {
    if (kv::feature_pages(cda) != Pages::kLoaded) return 0;
    // Joins bits from two pages: bit 0 from the RAID page and bit 1 from the NVMe page.
    // OV_GetControllerStripSizeSupport() tests bit 1 before it trusts the NVMe strip size.
    return ((kv::page_byte(cda, kPageRAID, 1) >> 5) & 1) | (((kv::page_byte(cda, kPageNVMe, 0) >> 1) & 1) << 1);
}

KV_API uint32_t OV_ControllerSupportsSanitizeLock(PCDA cda) {
    // The loader zeroes the slots of a controller without feature pages.
    if (!OV_RequestFeaturePages(cda)) return 0;
    // One page bit sets both result bits, so the answer is 3 or 0 and not a plain 1.
    return (kv::page_byte(cda, kPageErase, 2) & 1) ? 3 : 0;
}

KV_API uint64_t OV_ControllerSupportsPCIeRates(PCDA cda) {
    if (kv::feature_pages(cda) != Pages::kLoaded || !kv::page_present(cda, kPageConnectivity)) return 0;
    // Bit 5 of data byte 1 says whether the rate fields are filled in; without it bytes 4 to 7 are
    // not read.
    if (!((kv::page_byte(cda, kPageConnectivity, 1) >> 5) & 1)) return 0;
    // Returns 64 bits on purpose: the second pair is shifted by 32 below, which would be undefined
    // on a 32-bit value.
    const auto pair = [&](uint32_t first) -> uint64_t {
        return kv::page_byte(cda, kPageConnectivity, first) |
               (static_cast<uint32_t>(kv::page_byte(cda, kPageConnectivity, first + 1)) << 8);
    };
    // Data bytes 4 and 5 fill the low half, 6 and 7 the high half. Bytes 0x1F, 0, 0x0F, 0 give
    // 0x0000000F0000001F.
    return pair(4) | (pair(6) << 32);
}

KV_API uint32_t OV_ControllerSupportsPhyRates(PCDA cda) {
    if (kv::feature_pages(cda) != Pages::kLoaded) return 0;
    // Bit 1 of data byte 1 must be set for the two rate bytes to count.
    if (!((kv::page_byte(cda, kPageConnectivity, 1) >> 1) & 1)) return 0;
    constexpr uint8_t kLowestRateCode = 8;
    const uint8_t rate_default = kv::page_byte(cda, kPageConnectivity, 2);
    const uint8_t bitmap = kv::page_byte(cda, kPageConnectivity, 3);
    // Default rate in the low byte, rate bitmap in the next. A default below 8 is reported as 0:
    // default 0x0A with bitmap 0x0C gives 0x0C0A, and default 0x05 with the same bitmap gives
    // 0x0C00.
    return (rate_default < kLowestRateCode ? 0u : rate_default) | (static_cast<uint32_t>(bitmap) << 8);
}

KV_API uint32_t OV_GetControllerSupportFlags(PCDA cda) {
    uint32_t flags = 0;
    if (kv::feature_pages(cda) == Pages::kLoaded) {
        struct Source {
            // Position in the returned word, which callers see, so existing numbers must not be
            // moved. Bits 7 and 9 are missing from the table because they are set separately
            // below.
            uint8_t result_bit;
            PageBits page;
        };
        static constexpr Source kSources[] = {
            {0, page_bit(kPageErase, 1, 0)},
            {1, page_bit(kPageErase, 1, 2)},
            {2, page_bit(kPageErase, 1, 1)},
            {3, page_bit(kPageErase, 0, 0)},
            {4, page_bit(kPageErase, 0, 2)},
            {5, page_bit(kPageErase, 0, 1)},
            {6, page_bit(kPageDrive, 1, 0)},
            {8, page_bit(kPageConnectivity, 0, 0)},
            {10, page_bit(kPageControllerParameters, 0, 0)},
        };
        // The rows are built with page_bit(), so each answer is 0 or 1 and the shift touches just
        // its own result bit.
        for (const auto& s : kSources) flags |= page_answer(cda, s.page) << s.result_bit;
        // Survival mode at the critical level, with the warning option, not held at warning.
        if ((kv::page_byte(cda, kPagePowerManagement, 1) & 0x7) == 0x3) flags |= 1u << 7;
    }
    // Stands outside the block above because this query has its own identify fallback, so bit 9
    // can be set on a controller without feature pages.
    if (OV_ControllerSupports2TBDrives(cda)) flags |= 1u << 9;
    return flags;
}

// ---- Transformations.

KV_API uint64_t OV_GetControllerTransformationMemorySize(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_RequestSenseExpansionAbilityBuffer(cda)) return 0;
    // The controller reports KiB. Widening before the multiplication keeps sizes of 4 GiB and more
    // intact.
    uint64_t size = static_cast<uint64_t>(cda->sense_expansion_ability_buffer.dwExpansionMemorySize) * 1024;
    constexpr uint64_t kRelocationLimit = 65535ull * 512;
    // The cap applies to controllers that have feature pages, including those whose pages cannot
    // be read. Without pages the reported size is returned as it is.
    if (kv::feature_pages(cda) != Pages::kNone) {
        const bool fix = kv::feature_pages(cda) == Pages::kLoaded && ((kv::page_byte(cda, kPageMisc, 0) >> 1) & 1);
        // The cap is 33553920 bytes. A reported 65536 KiB, or 67108864 bytes, is cut to it unless
        // bit 1 of the page byte is set.
        if (!fix && size > kRelocationLimit) size = kRelocationLimit;
    }
    return size;
}

KV_API uint32_t OV_ControllerSupportsTransformations(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    // A failed request counts as no flags, but the function goes on, so the swap and move bits can
    // still be added from the other sources.
    const uint32_t supported =
        OV_RequestSenseExpansionAbilityBuffer(cda) ? cda->sense_expansion_ability_buffer.dwSupportFlags : 0;
    // The two bits are added by this function and share the word with the controller's own flags.
    // If the controller used them itself, callers could not tell the two meanings apart.
    KV_ASSERT_TEXT(!(supported & (kControllerSupportsLogicalDriveMove | kControllerSupportsArrayDriveSwap)),
                   "!(supported & ( kControllerSupportsLogicalDriveMove | kControllerSupportsArrayDriveSwap ))",
                   "Controller reported a bit which conflicts with an internal bit");
    uint32_t word = supported;
    if (OV_ControllerSupportsAdvancedCapacityExpansion(cda)) word |= kControllerSupportsArrayDriveSwap;
    bool move = false;
    switch (kv::feature_pages(cda)) {
    case Pages::kLoaded:
        move = (kv::page_byte(cda, kPageMisc, 1) >> 3) & 1;
        break;
    case Pages::kNone:
        // Both bits of mask 0x0C are required; one of them alone does not allow the move.
        if (const IDENTIFY_CONTROLLER* id = kv::identify(cda)) move = (id->pbFeaturesSupported[4] & 0x0C) == 0x0C;
        break;
    // Leaves the move bit off but keeps the rest of the word, unlike by_pages(), which would
    // answer 0 as a whole.
    case Pages::kUnreadable:
        break;
    }
    if (move) word |= kControllerSupportsLogicalDriveMove;
    return word;
}

// ---- Connectors.

KV_API uint32_t _OV_AnyConnectorSupportsOperatingMode(PCDA cda, uint32_t mode) {
    const uint16_t count = OV_GetControllerTotalConnectorCount(cda);
    uint32_t answer = 0;
    // Stops at the first connector with a non-zero answer and returns that field's value
    // unchanged.
    for (uint16_t index = 0; answer == 0 && index < count; ++index) {
        CONNECTOR_INFO info;
        // Cleared on each pass, so that a field the call does not fill reads as 0 and not as the
        // previous connector's value.
        std::memset(&info, 0, sizeof info);
        // One unreadable connector is skipped and does not end the search.
        if (!OV_GetControllerConnectorInfo(cda, index, &info)) continue;
        switch (mode) {
        case OV_CONNECTOR_MODE_RAID:
            answer = info.raid_mode_supported;
            break;
        case OV_CONNECTOR_MODE_HBA:
            answer = info.hba_mode_supported;
            break;
        case OV_CONNECTOR_MODE_MIXED:
            answer = info.mixed_mode_supported;
            break;
        // An unknown mode leaves the answer at 0, so the loop runs through the connectors and
        // returns 0.
        default:
            break;
        }
    }
    return answer;
}

// ---- Physical drives.

KV_API uint32_t _OV_PhysicalDriveSupportsWearGauge(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint16_t kWearGauge = 1u << 10;
    // Shared by both branches below, which differ in how the controller reports the feature. The u
    // suffixes matter, because the lambda's returns must all deduce the same type.
    const auto drive_has_gauge = [&] {
        // The bound is tested before the request and before pd indexes pd_record_list.
        if (pd >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0u;
        return (cda->pd_record_list[pd].identify_physical_drive_buffer.wExtraDeviceFlags & kWearGauge) ? 1u : 0u;
    };
    return by_pages(
        cda, [&] { return page_answer(cda, page_bit(kPageDrive, 0, 1)) ? drive_has_gauge() : 0u; },
        [&] {
            const IDENTIFY_CONTROLLER* id = kv::identify(cda);
            // The controller's flag is tested first, so a drive is not queried on a controller
            // that lacks the feature.
            if (!id || !((id->dwEvenMoreControllerFlags >> 12) & 1)) return 0u;
            return drive_has_gauge();
        });
}

KV_API uint32_t OV_PhysicalDriveSupportsOEMExtendedDriveData(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (!_OV_ControllerSupportsOEMExtendedDriveData(cda)) return 0;
    if (pd >= kMaxPhysicalDrivesSupported || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    const uint8_t drive_oem = cda->pd_record_list[pd].identify_physical_drive_buffer.bOEMID;
    // Matching IDs are not enough: the shared ID must also be 1. Two IDs of 0, for instance,
    // answer 0.
    return drive_oem == _OV_GetControllerOEMID(cda) && drive_oem == 1 ? 1 : 0;
}

KV_API uint32_t OV_PhysicalDriveSupportsErasePattern(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    // The drive's connector kind as one bit: 0 RAID, 1 HBA, 2 Mixed; none when
    // the record cannot be read or its mode is unknown.
    CONNECTOR_INFO info;
    // Stays 0 when the connector or its mode is unknown. Both mask tests below then fail and no
    // pattern is offered. The record is read only after the call has succeeded, since it is not
    // initialised.
    uint32_t kind = 0;
    if (OV_GetControllerConnectorInfo(cda, OV_GetConnectorIndexOfPhysicalDrive(cda, pd), &info) &&
        info.current_mode < OV_CONNECTOR_MODE_UNKNOWN)
        kind = 1u << info.current_mode;

    // Per connector kind, bit 0 RAID, bit 1 HBA, bit 2 Mixed.
    uint8_t write_erase = 1u << OV_CONNECTOR_MODE_RAID, sanitize_erase = 1u << OV_CONNECTOR_MODE_RAID;
    // Without the erase page, both methods keep their default and are offered on RAID connectors
    // only.
    if (kv::feature_pages(cda) == Pages::kLoaded && kv::page_present(cda, kPageErase)) {
        write_erase = kv::page_byte(cda, kPageErase, 0);
        sanitize_erase = kv::page_byte(cda, kPageErase, 1);
    }

    // The checks below read the identify data of the controller and of the drive, so all three
    // requests must succeed first; otherwise not even the write patterns are reported.
    if (!OV_RequestArrayConfigurationInformation(cda) || !OV_RequestIdentifyControllerBuffer(cda) ||
        !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd))
        return 0;

    uint32_t patterns = 0;
    // Three conditions for the write-based patterns: controller support, a drive that is allowed
    // for configuration, and a connector kind the controller permits.
    if (OV_ControllerSupportsPhysicalDriveErase(cda) == 1 && _OV_IsPhysicalDriveSupportedForConfig(cda, pd) == 1 &&
        (write_erase & kind))
        patterns = 0x7;

    const uint8_t b = cda->pd_record_list[pd].identify_physical_drive_buffer.bSanitizeEraseSupport;
    // From here on only sanitize patterns are added, so a failed condition returns the write
    // patterns found so far. Bit 0x80 of the drive's byte rules sanitize out.
    if (OV_ControllerSupportsPhysicalDriveSanitize(cda) != 1 || cda->controller_firmware_feature_version < 4 ||
        (b & 0x80) || !(sanitize_erase & kind))
        return patterns;
    // Adds a second pattern bit beside each supported method. A byte of 0x13, overwrite and block
    // erase with the companion bit, adds 0x18 and 0x60, or 0x78; a byte of 0x03 adds only 0x28.
    const bool companion = b & 0x10;
    if (b & 0x40) patterns |= 0x8000;
    if (b & 0x01) patterns |= companion ? 0x18 : 0x8;    // overwrite
    if (b & 0x02) patterns |= companion ? 0x60 : 0x20;   // block erase
    if (b & 0x04) patterns |= companion ? 0x180 : 0x80;  // crypto erase
    return patterns;
}

KV_API uint32_t OV_PhysicalDriveSupportsSanitizeLock(PCDA cda, uint16_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    if (pd >= kMaxPhysicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda)) return 0;
    const IDENTIFY_CONTROLLER* id = kv::identify(cda);
    // Besides the fixed array size, pd must lie below the controller's own drive limit before the
    // drive is queried.
    if (!id || pd >= id->wMaximumPhysicalDevicesSupported || !OV_RequestIdentifyPhysicalDriveBuffer(cda, pd)) return 0;
    // The policy byte is used for SATA drives only; others answer 0.
    if (!(OV_GetPhysicalDriveBasicInfo(cda, pd) & kv::kPDBasicSATA)) return 0;
    return cda->pd_record_list[pd].identify_physical_drive_buffer.bSanitizePolicy & 0x3;
}

// ---- LU cache.

KV_API uint32_t OV_ControllerSupportsLUCache(PCDA cda) {
    return by_pages(
        cda,
        [&] {
            // Bit 0 is basic support, bits 2 and 3 come from the version, and the line sizes start
            // at bit 8. With bit 5 of data byte 0 set, version 2 and a line byte of 0x02, the
            // result is 0x30D.
            uint32_t result = (kv::page_byte(cda, kPageCacheLU, 0) >> 5) & 1;
            result |= lu_cache_version_bits(kv::page_byte(cda, kPageCacheLU, 2));
            // 64 KiB lines are always supported.
            if (result & 1) result |= static_cast<uint32_t>(kv::page_byte(cda, kPageCacheLU, 19) | 1) << 8;
            return result;
        },
        [&]() -> uint32_t {
            const IDENTIFY_CONTROLLER* id = kv::identify(cda);
            if (!id) return 0;
            const uint8_t version = id->pbFeaturesSupported[7];
            // Either the support flag or a known version is enough, so a controller that reports
            // just version 1 or 2 still counts as supported.
            if (!(id->pbFeaturesSupported[6] & 0x80) && version != 1 && version != 2) return 0;
            // 0x101 sets basic support and the 64 KiB line bit together, as the page side does.
            // Version 1 gives 0x105 and version 2 gives 0x10D.
            return lu_cache_version_bits(version) | 0x101;
        });
}

KV_API uint32_t OV_ControllerSupportsLUCacheRAIDPolicy(PCDA cda, uint32_t raid_code, uint32_t policy) {
    constexpr uint32_t kWriteThrough = 2, kWriteBack = 3;
    // Both sources fill the same pair of values, so the policy and level rules below are written
    // once. The page byte and the identify byte use the same low bits.
    uint8_t flags = 0, version = 0;
    switch (kv::feature_pages(cda)) {
    case Pages::kUnreadable:
        return 0;
    case Pages::kLoaded:
        flags = kv::page_byte(cda, kPageCacheLU, 0);
        version = kv::page_byte(cda, kPageCacheLU, 2);
        break;
    case Pages::kNone: {
        const IDENTIFY_CONTROLLER* id = kv::identify(cda);
        if (!id || !(id->pbFeaturesSupported[6] & 0x80)) return 0;
        flags = id->pbFeaturesSupported[6];
        version = id->pbFeaturesSupported[7];
        break;
    }
    }
    // Version 2 covers both policies and version 1 write-through only, which matches the bits
    // lu_cache_version_bits() hands out.
    if (policy == kWriteBack) {
        if (version != 2) return 0;
    } else if (policy == kWriteThrough) {
        if (version != 1 && version != 2) return 0;
    } else {
        return 0;
    }
    // Stays -1 for combinations that have no flag, and the return line tests this before shifting,
    // because a negative shift count is undefined.
    int bit = -1;
    switch (raid_code) {
    case OV_RAID_0:
        bit = 0;
        break;
    case OV_RAID_1:
    case OV_RAID_10:
        bit = 1;
        break;
    case OV_RAID_5:
        // RAID 5 has a flag per policy: bit 4 for write-back and bit 2 for write-through.
        bit = policy == kWriteBack ? 4 : 2;
        break;
    case OV_RAID_50:
        // RAID 50 borrows the RAID 5 write-through flag and has no write-back answer.
        bit = policy == kWriteThrough ? 2 : -1;
        break;
    case OV_RAID_6:
    case OV_RAID_60:
        bit = 3;
        break;
    default:
        break;
    }
    return bit >= 0 ? (flags >> bit) & 1 : 0;
}

// ---- Strip sizes.

KV_API uint32_t OV_GetControllerStripSizeSupport(PCDA cda, uint32_t kind) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint16_t kNotReported = 0xFFFF;
    constexpr uint32_t kSoftwareRAIDMaxStrip = 262144;
    // Also bounds the table index below: kinds past the last LU cache kind are turned away here.
    if (kind == 0 || kind > kv::kStripLUCacheSmallestStrip) return 0;
    if (kind >= kv::kStripLUCacheLargestStripe) {
        struct LUCacheKind {
            uint32_t data_byte, fallback;
        };
        // Indexed by the distance from kStripLUCacheLargestStripe, so the rows must keep the order
        // of those four kinds.
        static constexpr LUCacheKind kLUCache[] = {
            {11, kDefaultLUCacheStripe},  // 10: dwMaxStripeSize
            {3, kDefaultLUCacheStripe},   // 11: dwMaxStripSize
            {15, kDefaultLUCacheStripe},  // 12: dwMinStripeSize
            {7, kDefaultMinStrip},        // 13: dwMinStripSize
        };
        const LUCacheKind& k = kLUCache[kind - kv::kStripLUCacheLargestStripe];
        return lu_cache_size(cda, k.data_byte, k.fallback);
    }
    if (kind == kv::kStripLargestNVMe) {
        // Two conditions, because the support query reads a missing page as 0 and the size bytes
        // count only if the page was really sent.
        if (!((OV_ControllerSupportsAdditionalRAIDInfo(cda) >> 1) & 1) || !kv::page_present(cda, kPageNVMe)) return 0;
        const uint32_t kib =
            kv::page_byte(cda, kPageNVMe, 2) | (static_cast<uint32_t>(kv::page_byte(cda, kPageNVMe, 3)) << 8);
        // The size is a 16-bit KiB count, so the product is at most 67107840 and needs no
        // saturation. It is not held to 1 MiB as the identify sizes are.
        return kib * 1024;
    }

    // A failed load does not end the function: the zero fields make the largest kinds answer 1 MiB
    // through clamp_strip(), and the smallest kinds answer 8 KiB through min_strip().
    const bool loaded = OV_RequestIdentifyControllerBuffer(cda) != 0;
    const IDENTIFY_CONTROLLER& id = cda->identify_controller_buffer;  // zero when not loaded
    const auto blocks = [](uint16_t field) { return static_cast<uint64_t>(field) * 512; };
    switch (kind) {
    case kv::kStripSafeFullStripe:
        // Has no default of its own, so a failed load is answered 0 here.
        if (!loaded) return 0;
        // 4095 MiB still fits the 32-bit result; 4096 MiB would wrap to 0 and is returned as
        // 0xFFFFFFFF.
        return saturate32(static_cast<uint64_t>(id.dwMaximumSafeFullStripeSizeMB) * kMiB);
    case kv::kStripLargest: {
        // A field of 0xFFFF means not reported and must not win the comparison. If none of the
        // three is reported, 0 reaches clamp_strip() and comes back as 1 MiB.
        uint64_t largest = id.wMaximumRAID01StripeSize == kNotReported ? 0 : blocks(id.wMaximumRAID01StripeSize);
        for (uint16_t field : {id.wMaximumRAID45StripeSize, id.wMaximumRAID6StripeSize})
            if (field != kNotReported && blocks(field) > largest) largest = blocks(field);
        return clamp_strip(largest);
    }
    case kv::kStripLargestRAID01: {
        uint64_t strip = blocks(id.wMaximumRAID01StripeSize);
        // Software RAID is held to 256 KiB before the general limit: 1024 blocks, or 524288 bytes,
        // become 262144.
        if (OV_ControllerIsSoftwareRAID(cda) && strip > kSoftwareRAIDMaxStrip) strip = kSoftwareRAIDMaxStrip;
        return clamp_strip(strip);
    }
    case kv::kStripLargestRAID45:
        // 0xFFFF needs no test of its own here: 65535 blocks are far above 1 MiB, so the clamp
        // gives the default anyway.
        return clamp_strip(blocks(id.wMaximumRAID45StripeSize));
    case kv::kStripLargestRAID6:
        return clamp_strip(blocks(id.wMaximumRAID6StripeSize));
    case kv::kStripSmallest:
        // Each side falls back to 8 KiB by itself when nothing is reported, so the smaller of the
        // two is still meaningful.
        return kv::min_of(min_strip(cda, id.wMinRAID01StripSize), min_strip(cda, id.wMinParityStripSize));
    case kv::kStripSmallestRAID01:
        return min_strip(cda, id.wMinRAID01StripSize);
    case kv::kStripSmallestParity:
        return min_strip(cda, id.wMinParityStripSize);
    default:
        return 0;
    }
}

// ---- Encryption.

KV_API uint64_t OV_ControllerEncryptionKeyCacheSupport(PCDA cda) {
    KekCache kek;
    const bool request_encryption_kek_attrs = kek_cache(cda, kek);
    KV_ASSERT(request_encryption_kek_attrs, "Failed to get local kek attributes");
    // Bit 0 of the flags governs the rest: without it the ranges are ignored, whatever bits 1 and
    // 2 say.
    if (!request_encryption_kek_attrs || !(kek.flags & 1)) return 0;
    // Each range has its own valid bit. Flags 0x3 with a first range of 1 to 8 give 0x00080001 and
    // leave the upper half 0.
    const uint64_t first = (kek.flags & 0x2) ? kek.first : 0;
    const uint64_t second = (kek.flags & 0x4) ? kek.second : 0;
    return first | (second << 32);
}

KV_API uint64_t OV_GetControllerEncryptionEnabledFeatures(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint32_t kDriveKeyCache = 15, kKeyManagerConversion = 21;
    if (!OV_ControllerSupportsEncryption(cda)) return 0;
    if (OV_ControllerSupportsEncryptionFeatureBreakout(cda)) {
        if (!OV_RequestEncryptionFeatures(cda)) return 0;
        const ENCRYPTION_FEATURES& features = cda->encryption_features_buffer;
        // The controller chooses the byte count. Holding it to 8 keeps the shift below 64 and the
        // bytes within the returned word.
        const uint32_t count = kv::min_of<uint32_t>(features.bNumberOfFeatureBytes, 8);
        uint64_t word = 0;
        for (uint32_t i = 0; i < count; ++i) word |= static_cast<uint64_t>(features.pbFeatures[i]) << (8 * i);
        return word;
    }
    // Without the breakout there is no list to read, so the word starts with each bit set and the
    // two features that can be checked separately are removed again.
    uint64_t word = ~0ull;
    KekCache kek;
    // A failed attribute request is treated like missing support and clears the bit.
    if (!kek_cache(cda, kek) || !(kek.flags & 1)) word &= ~(1ull << kDriveKeyCache);
    if (!OV_ControllerSupportsKeyManagerConversion(cda)) word &= ~(1ull << kKeyManagerConversion);
    return word;
}

// ---- Controller descriptor properties.

KV_API uint32_t OV_GetControllerSystemPropertySize(PCDA cda, uint8_t id) {
    if (!kv::cda_ok(cda)) return 0;
    constexpr uint8_t kWholeDescriptor = 255;
    // ID 255 is reserved for the descriptor as a whole, so it is not passed on as a property
    // number. The read function below follows the same rule.
    if (id == kWholeDescriptor) return SC_GetDeviceDescriptorSize(kv::controller_of(cda));
    return SC_GetDeviceSystemPropertySize(kv::controller_of(cda), id);
}

KV_API uint32_t OV_GetControllerSystemProperty(PCDA cda, uint8_t id, void* buffer, uint32_t size) {
    // An unusable CDA answers 1, since 0 means success in this function, unlike in the queries
    // above.
    if (!kv::cda_ok(cda)) return 1;
    constexpr uint8_t kWholeDescriptor = 255;
    constexpr uint32_t kFound = 0, kSizeMismatch = 2;
    if (id != kWholeDescriptor) return SC_GetDeviceSystemProperty(kv::controller_of(cda), id, buffer, size);
    const uint16_t whole = SC_GetDeviceDescriptorSize(kv::controller_of(cda));
    // The buffer may be larger than the descriptor but not smaller. A null buffer gives the same
    // code, so callers should ask OV_GetControllerSystemPropertySize() with the same ID first.
    if (whole > size || !buffer) return kSizeMismatch;
    // The descriptor is the start of the controller object itself, so the copy begins at its
    // address.
    std::memcpy(buffer, kv::controller_of(cda), whole);
    return kFound;
}

}  // extern "C"
