// Controller encryption status, the physical- and logical-drive encryption
// information words and the small read-only encryption queries.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_encryption_status.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Builds packed status words from buffers that the OV_Request calls load into the CDA, so each
// accessor asks for its buffer before it reads the fields. The controller word joins bits of the
// identify data with bits from separate password, boot, key manager and key status reads. The
// physical-drive word feeds the logical-drive word, which walks an array's drives to look for
// foreign SEDs, and the encrypted-drive count in turn uses the logical-drive word. A result of 0
// generally stands for failure or lack of support as well as for no bits set.
constexpr uint64_t kKeyExchangeUnreadable = 0xFFFFFFull << 36;

// The 64-bit constant is needed because callers use positions up to 63.
uint64_t bit_if(bool condition, uint32_t bit) { return condition ? 1ull << bit : 0; }

uint32_t identify_encryption_status(PCDA cda) { return cda->identify_controller_buffer.dwEncryptionStatus; }

// Status-word bit for each bit of dwEncryptionStatus that is carried over as is.
struct Carried {
    uint8_t from, to;
};
// For example, 0x804 (bits 2 and 11) becomes bits 1 and 3, that is 0xA. Source bit 16 and the
// field in bits 20-23 are absent because they need more than a plain copy.
constexpr Carried kCarried[] = {{0, 0},   {2, 1},   {11, 3},  {10, 6}, {12, 7}, {14, 8}, {17, 9}, {18, 10},
                                {19, 11}, {27, 14}, {28, 15}, {8, 16}, {3, 17}, {4, 18}, {5, 19}};

// Bits 25-29 for each connection state of a key manager in retrieval state 3.
constexpr uint64_t kConnectionBits[] = {
    1ull << 25, (1ull << 26) | (1ull << 27), 1ull << 26, (1ull << 26) | (1ull << 29), 1ull << 28, 1ull << 29};

uint64_t status_from_identify(uint32_t e) {
    uint64_t word = 0;
    for (const Carried& c : kCarried) word |= bit_if((e >> c.from) & 1, c.to);
    // Bits 20-23 are compared as one number: 0x100000 holds 1 and sets bit 20, while 0x300000
    // holds 3 and does not, although its own bit 20 is set.
    word |= bit_if(((e >> 20) & 0xF) == 1, 20);
    return word;
}

// Each read stands alone: one that fails leaves its bits clear and the others still count. The
// last block differs and marks its failure.
uint64_t status_from_buffers(PCDA cda, uint32_t e) {
    uint64_t word = 0;
    // Bit 4 refines bit 2: it is set when the stored recovery question matches the express-mode
    // question byte for byte, so it cannot appear without bit 2.
    if ((e >> 16) & 1) {
        word |= 1ull << 2;
        if (OV_RequestEncryptionPasswordRecoveryQuestion(cda) &&
            std::memcmp(&cda->encryption_password_recovery_buffer, kv::kExpressModeRecoveryQuestion.bytes,
                        kv::kExpressQuestionSize) == 0)
            word |= 1ull << 4;
    }
    if (OV_RequestEncryptionBootPasswordStatus(cda)) {
        const uint32_t status = cda->encryption_boot_password_status_buffer.wStatus;
        word |= ((status & 1) ? kv::kEncStatusBootPasswordSet : 0) | ((status & 2) ? kv::kEncStatusLocked : 0) |
                ((status & 4) ? kv::kEncStatusBootPasswordSuspended : 0);
    }
    if (OV_RequestEncryptionBootStatus(cda)) {
        const ENCRYPTION_BOOT_STATUS& boot = cda->encryption_boot_status_buffer;
        // 0 sets bit 30; 1 sets bit 31 and puts the low four bits of the boot status into bits
        // 32-35, so a boot status of 5 sets bits 32 and 34. Other values set nothing.
        const uint32_t complete = boot.dwCompleteStatus;
        if (complete == 0) word |= 1ull << 30;
        if (complete == 1) word |= (1ull << 31) | (static_cast<uint64_t>(boot.dwBootStatus & 0xF) << 32);
    }
    if (OV_RequestEncryptionKeyManagerStatus(cda)) {
        const ENCRYPTION_KEY_MANAGER_STATUS& manager = cda->encryption_key_manager_status_buffer;
        const uint8_t retrieval = manager.bRetrievalStatus;
        // States 0 to 3 map to bits 21 to 24; a higher value sets none of them.
        if (retrieval <= 3) word |= 1ull << (21 + retrieval);
        const uint8_t connection = manager.bConnectionStatus;
        // The connection state counts in retrieval state 3 only, and the size test keeps an
        // unknown state from indexing past the table. Retrieval 3 with connection 1 sets bits 24,
        // 26 and 27.
        if (retrieval == 3 && connection < sizeof kConnectionBits / sizeof kConnectionBits[0])
            word |= kConnectionBits[connection];
    }
    if (OV_RequestEncryptionIKekStatus(cda)) {
        const ENCRYPTION_IKEK_STATUS& ikek = cda->encryption_ikek_status_buffer;
        // The casts come before the shifts, which go beyond 32 bits. Values 1, 0 and 2 set bits 36
        // and 53.
        word |= static_cast<uint64_t>(ikek.bIkek) << 36 | static_cast<uint64_t>(ikek.bIkekReset) << 44 |
                static_cast<uint64_t>(ikek.bControllerKey) << 52;
    } else {
        // Fills bits 36-59, the range of all three values, so a failed read cannot be taken for
        // three zeros.
        word |= kKeyExchangeUnreadable;
    }
    return word;
}

// Reads the identify buffer without requesting it, so the caller must have done that. The cap
// keeps a larger figure from the controller within the drive limit used here.
uint32_t max_physical_devices(PCDA cda) {
    return kv::min_of<uint32_t>(cda->identify_controller_buffer.wMaximumPhysicalDevicesSupported,
                                kMaxPhysicalDrivesSupported);
}

// Bits count from the lowest bit of each byte: drive 13 is bit 5 of byte 1. A number beyond the
// map counts as absent and is not read.
bool bit_in(const uint8_t (&map)[kDriveBitmapSize], uint32_t n) {
    return n < 8 * kDriveBitmapSize && ((map[n / 8] >> (n % 8)) & 1);
}

// Some data or spare drive of the logical drive's array is a foreign SED.
bool array_holds_foreign_sed(PCDA cda, const LogicalDriveRecord& r) {
    // The array number is checked before it indexes the list, and the identify buffer is loaded
    // because max_physical_devices reads it. The array records themselves must already be filled;
    // OV_GetLogicalDriveEncryptionInfo requests them before it gets here.
    if (r.array_number >= kMaxArraysSupported || !OV_RequestIdentifyControllerBuffer(cda)) return false;
    const ArrayRecord& a = cda->array_record_list[r.array_number];
    const uint32_t drives = max_physical_devices(cda);
    for (uint32_t d = 0; d < drives; ++d) {
        // Skips drives outside the array before their encryption information is requested.
        if (!bit_in(a.data_drive_bitmap, d) && !bit_in(a.spare_drive_bitmap, d)) continue;
        if ((OV_GetPhysicalDriveEncryptionInfo(cda, d) & kv::kDriveForeignSED) == kv::kDriveForeignSED) return true;
    }
    return false;
}

// Volume-state codes of bAdditionalEncryptionFlags bits 2-4.
uint32_t volatile_key_code(uint8_t additional) {
    // Codes 1 to 4 become 2 to 5, and the rest become the "none" state: 0x0C holds code 3 and
    // returns 4.
    const uint32_t k = (additional >> 2) & 0x7;
    return (k >= 1 && k <= 4) ? k + 1 : kv::kLDVolatileKeyStateNone;
}

// The first logical drive of the array whose encryption information has bit 0.
bool array_holds_encrypted_logical_drive(PCDA cda, uint16_t array) {
    // kWalkEnd both starts and ends the walk. A drive without the configured flag reports 0 and so
    // does not count as encrypted.
    for (uint16_t ld = OV_EnumerateArrayLogicalDrives(cda, array, kv::kWalkEnd); ld != kv::kWalkEnd;
         ld = OV_EnumerateArrayLogicalDrives(cda, array, ld))
        if (OV_GetLogicalDriveEncryptionInfo(cda, ld) & kv::kLDEncrypted) return true;
    return false;
}

}  // namespace

extern "C" {

// The identify request must succeed first, since dwEncryptionStatus is read straight from its
// buffer.
KV_API uint64_t OV_GetControllerEncryptionStatus(PCDA cda) {
    if (!OV_RequestIdentifyControllerBuffer(cda) || !OV_ControllerSupportsEncryption(cda)) return 0;
    const uint32_t e = identify_encryption_status(cda);
    return status_from_identify(e) | status_from_buffers(cda, e);
}

KV_API uint64_t OV_GetPhysicalDriveEncryptionInfo(PCDA cda, uint32_t pd) {
    if (!kv::cda_ok(cda)) return 0;
    // Tested on the full 32-bit number, before the cast to 16 bits below, so a large value cannot
    // wrap round to another drive.
    if (pd >= kMaxPhysicalDrivesSupported) return 0;
    if ((OV_ControllerSupportsSED(cda) & 1) == 0) return 0;
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, static_cast<uint16_t>(pd))) return 0;
    const CDA_IDENTIFY_PHYSICAL_DRIVE& id = cda->pd_record_list[pd].identify_physical_drive_buffer;
    const uint32_t f = id.dwDriveFeatureFlags;
    // Feature flag bits and their places in the result, not all in order: 18 goes to 14 and 19 to
    // 13. Flags of 0x101 give bits 0 and 2, that is 5. Result bit 1 comes from dwMiscDriveFlags
    // instead.
    static constexpr Carried kFeature[] = {{0, 0},  {8, 2},  {6, 3},   {7, 4},   {9, 5},   {10, 6},  {12, 7},
                                           {13, 8}, {14, 9}, {15, 10}, {16, 11}, {17, 12}, {19, 13}, {18, 14}};
    uint64_t info = bit_if((id.dwMiscDriveFlags >> 1) & 1, 1);
    for (const Carried& c : kFeature) info |= bit_if((f >> c.from) & 1, c.to);
    const bool sed = f & 1;
    // Flag bits 5 and 11 count only together with bit 0: 0x21 sets result bits 0 and 22, while
    // 0x20 sets nothing.
    info |= bit_if(sed && ((f >> 5) & 1), 22) | bit_if(sed && ((f >> 11) & 1), 23);
    return info;
}

// Does not test whether the drive is configured; OV_GetLogicalDriveEncryptionInfo adds that check.
// The two support tests below are independent, so either half can contribute alone.
KV_API uint32_t _OV_GetLogicalDriveEncryptionInfo(PCDA cda, uint32_t ld) {
    if (!kv::cda_ok(cda)) return 0;
    if (!kv::ld_in_range(ld)) return 0;
    if (!OV_RequestSenseLogicalDriveStatusBuffer(cda, static_cast<uint16_t>(ld))) return 0;
    const LogicalDriveRecord& r = cda->ld_record_list[ld];
    const CDA_LOGICAL_DRIVE_STATUS_SUMMARY& s = r.status_summary;
    uint32_t info = 0;
    if (OV_ControllerSupportsEncryption(cda)) {
        const uint8_t b = s.bEncryptionFlags;
        // With bit 0 clear, the other encryption flags are ignored. A LU cache record reports just
        // kLDEncrypted, even if more of its flags are set.
        if (b & 1)
            info |= (r.flags & kLDRecordKindLUCache) == kLDRecordKindLUCache
                        ? kv::kLDEncrypted
                        : (b & (kv::kLDEncrypted | kv::kLDControllerEncryptionFlags));
        // At a reported length of 1051 or less, the additional flags are not consulted and the
        // volatile key fields stay 0. Above it, flags of 0x0D mean keys on, backup off and key
        // state code 4.
        if (s.dwFixedStructureLength > 1051) {
            const uint8_t a = s.bAdditionalEncryptionFlags;
            info |= ((a & 1) ? kv::kLDVolatileKeysOn : 0) | ((a & 2) ? kv::kLDVolatileBackupOn : 0) |
                    volatile_key_code(a) << kv::kLDVolatileKeyStateShift;
        }
    }
    if (OV_ControllerSupportsSEDEncryption(cda) & 1) {
        const uint8_t sed = s.bManagedSEDVolumeFlags;
        info |= ((sed & 1) ? kv::kLDSEDSecured : 0) | ((sed & 2) ? kv::kLDSEDRekeyOrUnlock : 0);
        if (array_holds_foreign_sed(cda, r)) info |= kv::kLDArrayHoldsForeignSED;
    }
    return info;
}

KV_API uint32_t OV_GetLogicalDriveEncryptionInfo(PCDA cda, uint32_t ld) {
    if (!kv::cda_ok(cda)) return 0;
    // The range test guards the index, and the configuration request must come before the record's
    // flags are read.
    if (ld >= kMaxLogicalDrivesSupported || !OV_RequestArrayConfigurationInformation(cda)) return 0;
    if ((cda->ld_record_list[ld].flags & kLDRecordConfigured) == 0) return 0;
    return _OV_GetLogicalDriveEncryptionInfo(cda, ld);
}

// Answers only when encryption is configured and not in express mode. The role's two 32-bit values
// form the low and high halves: 5 and 1 give 0x100000005.
KV_API uint64_t OV_GetEncryptionPasswordStatus(PCDA cda, uint32_t role) {
    if (!kv::cda_ok(cda)) return 0;
    if (role > kv::kRoleUser) return 0;
    const uint64_t status = OV_GetControllerEncryptionStatus(cda);
    if ((status & kv::kEncStatusConfigured) == 0 || (status & kv::kEncStatusExpress) != 0) return 0;
    ENCRYPTION_PASSWORD_STATUS reply{};
    if (!_OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_ENCRYPTION, kEncryptionPagePasswordStatus, 0, &reply,
                                  sizeof reply))
        return 0;
    return reply.pdwRoleEntry[role][0] | static_cast<uint64_t>(reply.pdwRoleEntry[role][1]) << 32;
}

KV_API uint32_t OV_GetEncryptionUserCapabilities(PCDA cda, uint32_t role) {
    if (!kv::cda_ok(cda)) return 0;
    if (role > kv::kRoleUser) return 0;
    // The user role has an extra condition: its feature must be enabled, otherwise the answer is 0
    // without reading the role attributes.
    if (role == kv::kRoleUser &&
        !kv::enc_feature::enabled(OV_GetControllerEncryptionEnabledFeatures(cda), kv::enc_feature::kUserRoleEnablement))
        return 0;
    if (!OV_RequestEncryptionRoleAttributes(cda)) return 0;
    return cda->encryption_role_attributes_buffer.roles[role].dwSupportedDetailField;
}

KV_API uint64_t OV_GetControllerEncryptionKeyCacheStatus(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    if (!OV_ControllerSupportsEncryption(cda) || !OV_RequestEncryptionKekCacheAttributes(cda) ||
        !OV_RequestIdentifyControllerBuffer(cda))
        return 0;
    const ENCRYPTION_KEK_CACHE_ATTRIBUTES& attributes = cda->encryption_kek_cache_attributes_buffer;
    const uint32_t flags = attributes.dwFlags;
    // Bit 0 gates the whole answer; bits 1 and 2 each validate one count, and a count without its
    // bit is reported as 0.
    if ((flags & 1) == 0) return 0;
    const uint16_t first = (flags & 2) ? attributes.wFirstCount : 0;
    const uint16_t second = (flags & 4) ? attributes.wSecondCount : 0;
    const uint32_t settings = attributes.dwKeyCacheSettings;
    // Bits 0-15 hold the first count and bits 16-31 the second: 5 and 2 give 0x20005. Bit 62 comes
    // from the settings, and bit 63 from the identify bit that the controller status word carries
    // as bit 6.
    return first | static_cast<uint64_t>(second) << 16 | bit_if((settings >> 1) & 1, 62) |
           bit_if((identify_encryption_status(cda) >> 10) & 1, 63);
}

KV_API uint32_t OV_GetControllerEncryptionPhysicalDriveCount(PCDA cda) {
    uint32_t count = 0;
    // An array contributes once, however many of its logical drives are encrypted, and with all
    // the drives in the low byte of its counts word, not only those behind the encrypted volume.
    for (uint16_t a = OV_EnumerateAllArrays(cda, kv::kWalkEnd); a != kv::kWalkEnd; a = OV_EnumerateAllArrays(cda, a))
        if (array_holds_encrypted_logical_drive(cda, a)) count += OV_GetArrayPhysicalDriveCounts(cda, a) & 0xFF;
    return count;
}

// Compares the status code extracted from each drive's status word, not the whole word, and gives
// 1 or 0.
KV_API uint32_t _OV_ControllerHasEncryptedLogicalDriveWithMissingKey(PCDA cda) {
    const auto key_missing = [cda](uint16_t ld) {
        return kv::ld_status_code(OV_GetLogicalDriveStatusInfo(cda, ld)) == kv::kLDStatusEncryptedKeyMissing;
    };
    return kv::any_logical_drive(cda, key_missing) ? 1 : 0;
}

KV_API uint32_t OV_GetControllerEncryptionKMSAction(PCDA cda) {
    uint8_t status[4] = {};
    if (!OV_RequestCBEKMSStatus(cda, status)) return 0;
    // The four bytes are read lowest first whatever the host's byte order: 1, 2, 0, 0 gives 0x201.
    // A failed request also returns 0.
    return kv::get_le32(status);
}

}  // extern "C"
