// Drive erase and sanitize: the checks, and the request word written into the
// controller's erase state buffer.
#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_checks.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// The caller's pattern (one bit) and the code it puts in bits 3-7 of the erase word.
struct ErasePattern {
    uint32_t pattern;
    uint16_t code;
};
constexpr ErasePattern kPatterns[] = {
    {.pattern = 0x1, .code = 0x20},  {.pattern = 0x2, .code = 0x40},  {.pattern = 0x4, .code = 0x60},
    {.pattern = 0x8, .code = 0x90},  {.pattern = 0x10, .code = 0xB0}, {.pattern = 0x20, .code = 0x88},
    {.pattern = 0x40, .code = 0xA8}, {.pattern = 0x80, .code = 0x80}, {.pattern = 0x100, .code = 0xA0},
};
constexpr uint32_t kSanitizePatterns = 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100;

const ErasePattern* pattern_of(uint32_t pattern) {
    for (const ErasePattern& p : kPatterns)
        if (p.pattern == pattern) return &p;
    return nullptr;
}

enum : uint32_t { kActionStart = 1, kActionStop = 2 };

// Erase information fields (the decoded erase word).
uint32_t erase_state(uint64_t info) { return static_cast<uint32_t>(info & 0xF); }
bool sanitize_kind(uint64_t info) {
    const uint32_t kind = (info >> 8) & 0xF;
    return kind >= 4 && kind <= 7;
}
constexpr uint64_t kEraseInfoType5 = 1u << 4;
enum : uint32_t { kEraseNone = 0, kEraseQueued = 1, kEraseErasing = 2, kEraseFailed = 4 };

bool ofa_running(PCDA cda) { return _OV_IsControllerOnlineFirmwareActivationRunning(cda, 0) != 0; }

// The drive getters take 16-bit numbers: larger ones must not wrap onto a drive.
uint64_t erase_info(PCDA cda, uint32_t pd) {
    return pd < kMaxPhysicalDrivesSupported ? OV_GetPhysicalDriveEraseInfo(cda, static_cast<uint16_t>(pd)) : 0;
}

// What the erase checks ask of one drive.
struct EraseRequest {
    PCDA cda;
    uint32_t pd;
    uint32_t pattern;
    bool in_range() const { return pd < kMaxPhysicalDrivesSupported; }
    uint16_t drive() const { return static_cast<uint16_t>(pd); }
};

// Usage and status answers of a drive number the getters cannot take.
uint32_t usage(const EraseRequest& r) { return r.in_range() ? OV_GetPhysicalDriveUsageInfo(r.cda, r.drive()) : 0; }
uint32_t severity(const EraseRequest& r) {
    return r.in_range() ? kv::pd_severity(OV_GetPhysicalDriveStatusInfo(r.cda, r.drive())) : kv::kPDSeverityFailed;
}

bool sanitize_locked(PCDA cda) {
    const uint32_t lock = OV_GetControllerSanitizeLock(cda);
    return kv::sanitize_lock_current(lock) == kv::kSanitizeLockForbids ||
           kv::sanitize_lock_pending(lock) == kv::kSanitizeLockForbids;
}

// Refusals of the erase, which allows with 0.
enum EraseCode : uint32_t {
    kEraseAllowed = 0,
    kEraseUsage = 1,  // also an area that is not ready or a drive number the getters cannot take
    kEraseDriveFailed = 3,
    kErasePattern = 4,  // invalid, or not offered by the drive
    kEraseRecorded = 5,
    kEraseSanitizeLocked = 6,
    kEraseActivation = 7,
    kEraseSecurityLocked = 8,
    kEraseSEDNotReady = 9,
};
const kv::Rule<EraseRequest> kEraseRules[] = {
    {.holds = [](const EraseRequest& r) { return ofa_running(r.cda); }, .code = kEraseActivation},
    // Security locked and not owned by a controller.
    {.holds =
         [](const EraseRequest& r) {
             return (OV_GetPhysicalDriveEncryptionInfo(r.cda, r.pd) & kv::kDriveSecurityBits) == kv::kDriveLocked;
         },
     .code = kEraseSecurityLocked},
    // A self-encrypting drive outside its factory state.
    {.holds =
         [](const EraseRequest& r) {
             const uint64_t e = OV_GetPhysicalDriveEncryptionInfo(r.cda, r.pd);
             return OV_ControllerSupportsSEDEncryption(r.cda) != 0 && (e & kv::kDriveSED) &&
                    !(e & kv::kDriveFactoryState);
         },
     .code = kEraseSEDNotReady},
    {.holds =
         [](const EraseRequest& r) {
             const uint32_t u = usage(r);
             return u != kv::kUsageAvailable && u != kv::kUsageHBA && u != kv::kUsageNotSupported;
         },
     .code = kEraseUsage},
    {.holds = [](const EraseRequest& r) { return severity(r) == kv::kPDSeverityFailed; }, .code = kEraseDriveFailed},
    {.holds = [](const EraseRequest& r) { return erase_state(erase_info(r.cda, r.pd)) != kEraseNone; },
     .code = kEraseRecorded},
    {.holds = [](const EraseRequest& r) { return pattern_of(r.pattern) == nullptr; }, .code = kErasePattern},
    {.holds =
         [](const EraseRequest& r) {
             return (OV_PhysicalDriveSupportsErasePattern(r.cda, r.drive()) & r.pattern) == 0;
         },
     .code = kErasePattern},
    {.holds =
         [](const EraseRequest& r) {
             return (r.pattern & kSanitizePatterns) &&
                    (OV_GetPhysicalDriveBasicInfo(r.cda, r.drive()) & kv::kPDBasicSATA) && sanitize_locked(r.cda);
         },
     .code = kEraseSanitizeLocked},
};

// Refusals of the stop, which allows with 0.
enum AbortEraseCode : uint32_t {
    kAbortAllowed = 0,
    kAbortNothingRecorded = 1,  // also an area that is not ready
    kAbortSanitizeUnderWay = 2,
    kAbortSanitizeFailed = 3,
    kAbortActivation = 4,
};
// What the stop's rows look at: the drive's erase information, read after the
// activation row.
struct AbortAsk {
    PCDA cda;
    uint32_t pd;
    uint64_t info = 0;
    uint32_t state() const { return erase_state(info); }
};
const kv::Rule<AbortAsk> kAbortActivationRules[] = {
    {.holds = [](const AbortAsk& a) { return ofa_running(a.cda); }, .code = kAbortActivation},
};
const kv::Rule<AbortAsk> kAbortRules[] = {
    {.holds = [](const AbortAsk& a) { return a.state() == kEraseNone; }, .code = kAbortNothingRecorded},
    {.holds =
         [](const AbortAsk& a) {
             return (a.state() == kEraseQueued || a.state() == kEraseErasing) && sanitize_kind(a.info);
         },
     .code = kAbortSanitizeUnderWay},
    {.holds =
         [](const AbortAsk& a) {
             return a.state() == kEraseFailed && sanitize_kind(a.info) && !(a.info & kEraseInfoType5);
         },
     .code = kAbortSanitizeFailed},
};

uint32_t __OV_CanAbortErasePhysicalDrive(PCDA cda, uint32_t pd) {
    AbortAsk ask{.cda = cda, .pd = pd};
    if (const uint32_t refused = kv::first_code(kAbortActivationRules, ask, kAbortAllowed); refused != kAbortAllowed)
        return refused;
    ask.info = erase_info(cda, pd);
    return kv::first_code(kAbortRules, ask, kAbortAllowed);
}

// Bytes of the write: the controller's total length in whole 512-byte units,
// refused when one command cannot carry it.
bool erase_write_size(uint32_t total, uint32_t& size) {
    const uint64_t rounded =
        (static_cast<uint64_t>(total) + kEraseWriteGranule - 1) / kEraseWriteGranule * kEraseWriteGranule;
    KV_ASSERT_TEXT(rounded <= kMaxBMICTransferLength,
                   "erase_status_buffer.dwTotalStructureLength <= kMaxBMICTransferLength",
                   "ERASE_STATE reports %u bytes, more than one command carries", total);
    if (rounded > kMaxBMICTransferLength) return false;
    size = static_cast<uint32_t>(rounded);
    return true;
}

// Reads the fixed part, writes it back with one request word for the drive and
// every other physical-drive word zero.
uint32_t __OV_PerformPhysicalDriveErase(PCDA cda, uint32_t pd, uint32_t action, uint32_t pattern) {
    ERASE_STATE erase_status_buffer;
    std::memset(&erase_status_buffer, 0, sizeof erase_status_buffer);
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_ERASE_STATUS, 0, 0, &erase_status_buffer,
                                  sizeof erase_status_buffer))
        return 0;
    KV_ASSERT(erase_status_buffer.dwTotalStructureLength > 0, "Failed to sense erase status buffer.");
    if (erase_status_buffer.dwTotalStructureLength == 0) return 0;
    uint32_t size = 0;
    if (!erase_write_size(erase_status_buffer.dwTotalStructureLength, size)) return 0;
    kv::OvPtr<uint8_t> buffer(static_cast<uint8_t*>(kv::alloc_zeroed(size)));
    if (!buffer) return 0;

    const uint32_t fixed =
        kv::min_of(kv::min_of(erase_status_buffer.dwFixedStructureLength, kEraseStateFixedSize), size);
    std::memcpy(buffer.get(), &erase_status_buffer, fixed);

    // Offsets and counts come from the controller: only words inside the block are touched.
    const uint64_t words = erase_status_buffer.wOffsetToPhysicalDriveEraseState;
    const uint32_t count = erase_status_buffer.wMaximumPhysicalDevicesSupported;
    const auto inside = [&](uint64_t entry) { return words + 2 * entry + 2 <= size; };
    for (uint32_t i = 0; i < count && inside(i); ++i) kv::put_le16(buffer.get() + words + 2 * i, 0);
    if (pd >= count || !inside(pd)) return 0;
    const ErasePattern* p = pattern_of(pattern);
    kv::put_le16(buffer.get() + words + 2 * pd, static_cast<uint16_t>((p ? p->code : 0) | action));

    const uint32_t written =
        _OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_ERASE_PHYSICAL_DRIVES, 0, 0, buffer.get(), size);
    OV_ReInitializeCDA(cda);
    return written ? 1 : 0;
}

// Start or stop, then the drive's identify data is read afresh.
uint32_t request_erase(PCDA cda, uint32_t pd, uint32_t action, uint32_t pattern) {
    const uint32_t result = __OV_PerformPhysicalDriveErase(cda, pd, action, pattern);
    if (pd < kMaxPhysicalDrivesSupported) _OV_InvalidatePDRecordIDPDBuffer(cda, pd);
    return result;
}

}  // namespace

extern "C" {

KV_API uint32_t OV_CanErasePhysicalDrive(PCDA cda, uint32_t pd, uint32_t pattern) {
    if (!kv::cda_ok(cda)) return kEraseUsage;
    return kv::first_code(kEraseRules, EraseRequest{.cda = cda, .pd = pd, .pattern = pattern}, kEraseAllowed);
}

KV_API uint32_t OV_ErasePhysicalDrive(PCDA cda, uint32_t pd, uint32_t pattern) {
    if (!kv::cda_ok(cda) || OV_CanErasePhysicalDrive(cda, pd, pattern) != kEraseAllowed) return 0;
    return request_erase(cda, pd, kActionStart, pattern);
}

KV_API uint32_t OV_CanStopErasePhysicalDrive(PCDA cda, uint32_t pd) {
    if (!kv::cda_ok(cda)) return kAbortNothingRecorded;
    return __OV_CanAbortErasePhysicalDrive(cda, pd);
}

KV_API uint32_t OV_StopErasePhysicalDrive(PCDA cda, uint32_t pd) {
    if (!kv::cda_ok(cda) || __OV_CanAbortErasePhysicalDrive(cda, pd) != kAbortAllowed) return 0;
    return request_erase(cda, pd, kActionStop, 0);
}

// Returning an erased drive to service is the stop request.
KV_API uint32_t OV_CanEnableErasedPhysicalDrive(PCDA cda, uint32_t pd) { return OV_CanStopErasePhysicalDrive(cda, pd); }
KV_API uint32_t OV_EnableErasedPhysicalDrive(PCDA cda, uint32_t pd) { return OV_StopErasePhysicalDrive(cda, pd); }

}  // extern "C"
