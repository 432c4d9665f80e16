// Self-encrypting drives the controller manages: the SED status word, the
// master key identifier, the adapter password countdown, the foreign SEDs
// and their key identifiers.
#include <cstring>

#include "korvn_array.h"
#include "korvn_cda.h"
#include "korvn_records_internal.h"
#include "korvn_utils.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// Reports the state of managed self-encrypting drives from buffers that the OV_Request calls fill
// in the CDA, and reads foreign drives' key identifiers straight from the controller.
// OV_GetControllerSEDEncryptionStatus folds the mode word and the status word into one 64-bit
// word, which the master key and adapter password queries test before they read more. For a
// foreign drive, foreign_key_check first decides whether reading is allowed and which form the
// drive keeps; one of the two __OV_Read functions then fetches a page, and copy_identifiers hands
// out both identifiers or just their lengths. Callers find such drives with
// OV_EnumerateControllerForeignSED.
bool managed_sed(PCDA cda) { return (OV_ControllerSupportsSEDEncryption(cda) & 1) != 0; }

// Bits of dwManagedSEDModeStatus.
enum : uint32_t {
    kModeEnabled = 1u << 0,
    kModeLocal = 1u << 1,
    kModeRemote = 1u << 2,
    kModeMasterKeyExtracted = 1u << 6,
    kModePendingFirmwareIncompatible = 1u << 7,
};

// Moves one bit: source bit `from` becomes bit `to` of the 64-bit result.
struct Carried {
    uint8_t from, to;
};
// Mode-status bits carried while management is enabled.
constexpr Carried kFromModeStatus[] = {{3, 4}, {4, 9}};
// dwStatus bits of MANAGED_SED_STATUS_BUFFER.
constexpr Carried kFromStatus[] = {{0, 6},  {3, 7},  {7, 8},  {8, 11}, {9, 12},
                                   {1, 21}, {2, 22}, {4, 23}, {5, 24}, {6, 25}};

// Bits without a table entry are dropped. With kFromModeStatus, a source of 0x18 (bits 3 and 4)
// gives bits 4 and 9, that is 0x210.
template <size_t N>
uint64_t carry(uint32_t source, const Carried (&bits)[N]) {
    uint64_t word = 0;
    for (const Carried& c : bits)
        if ((source >> c.from) & 1) word |= 1ull << c.to;
    return word;
}

// A drive locked by another controller's key.
bool is_foreign(PCDA cda, uint16_t pd) {
    // The comparison with the whole mask matters if the constant has more than one bit: a drive
    // with just some of them is not foreign.
    return (OV_GetPhysicalDriveEncryptionInfo(cda, pd) & kv::kDriveForeignSED) == kv::kDriveForeignSED;
}

// The first drive of the controller's walk after `previous` whose encryption
// information has all of `bits`.
uint16_t next_drive_with(PCDA cda, uint16_t previous, uint64_t bits) {
    // Passing kWalkEnd as `previous` starts the walk from the beginning; passing the last drive
    // returned continues it. The encryption information is fetched again for each drive visited.
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda, previous); pd != kv::kWalkEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda, pd))
        if ((OV_GetPhysicalDriveEncryptionInfo(cda, pd) & bits) == bits) return pd;
    return kv::kWalkEnd;
}

// Results of the foreign key identifier functions. foreign_key_check uses 0 for "go on", so no
// code here may be 0.
enum : uint32_t {
    kKeyCopied = 1,
    kKeyUnreadable = 2,
    kKeyNullSize = 3,
    kKeyNoManagedSED = 4,
    kKeyNotForeign = 5,
    kKeyBufferTooSmall = 6,
};

// Whether the drive's key identifiers may be read: 0, or the failure code.
// `raw` tells which form the drive keeps.
uint32_t foreign_key_check(PCDA cda, uint16_t pd, bool& raw) {
    if (!kv::cda_ok(cda) || !managed_sed(cda)) return kKeyNoManagedSED;
    // This test must stay ahead of the record access below: OV_GetPhysicalDriveEncryptionInfo
    // returns 0 for a number outside the drive table, so such a pd leaves here and never indexes
    // pd_record_list.
    if (!is_foreign(cda, pd)) return kKeyNotForeign;
    constexpr uint16_t kPresentDisk = kPDRecordDiskDrive | kPDRecordPresent;
    // The flags are looked at after both requests have succeeded, and both the disk-drive and the
    // present bit must be set.
    if (!OV_RequestIdentifyPhysicalDriveBuffer(cda, pd) || !OV_RequestArrayConfigurationInformation(cda) ||
        (cda->pd_record_list[pd].flags & kPresentDisk) != kPresentDisk)
        return kKeyUnreadable;
    // Written on success only, so callers must not use `raw` after a non-zero return.
    raw = (OV_GetPhysicalDriveEncryptionInfo(cda, pd) & kv::kDriveUsedInRemoteMode) != 0;
    return 0;
}

constexpr uint32_t kForeignKeyStringsPage = 3, kForeignKeyRawPage = 7;

// Answers of the raw master key identifier read.
enum : uint32_t { kRawCopied = 1, kRawNoSize = 2, kRawBufferTooSmall = 3, kRawUnreadable = 4 };

bool read_foreign_keys(PCDA cda, uint16_t pd, uint32_t page, void* reply, uint32_t size) {
    return _OV_BMICHelperReadBufferEx(kv::controller_of(cda), BMIC_MANAGED_SED, page, pd, 0, 0, reply, size) != 0;
}

// Both identifiers into the caller's buffers when both fit, else only the lengths.
uint32_t copy_identifiers(const uint8_t* id1, uint32_t length1, const uint8_t* id2, uint32_t length2, void* buffer1,
                          uint32_t* size1, void* buffer2, uint32_t* size2) {
    // It is both or neither: with lengths 10 and 20 and sizes 32 and 16, nothing is copied, the
    // sizes become 10 and 20, and the caller can retry with larger buffers. Null buffers take the
    // same path and so serve as a length query. The size pointers themselves must not be null.
    const bool fit = buffer1 && buffer2 && *size1 >= length1 && *size2 >= length2;
    if (fit) {
        // Clears the full capacity, so this has to happen before the sizes are overwritten with
        // the lengths. No terminator is added: an identifier exactly as long as its buffer leaves
        // no zero byte behind it.
        std::memset(buffer1, 0, *size1);
        std::memset(buffer2, 0, *size2);
        std::memcpy(buffer1, id1, length1);
        std::memcpy(buffer2, id2, length2);
    }
    *size1 = length1;
    *size2 = length2;
    return fit ? kKeyCopied : kKeyBufferTooSmall;
}

// Stops at `width`, because an identifier that fills its field has no zero byte to end the search.
uint32_t text_length(const uint8_t* text, uint32_t width) {
    uint32_t n = 0;
    while (n < width && text[n] != 0) ++n;
    return n;
}

}  // namespace

extern "C" {

// Does not check the drive; the callers here run foreign_key_check first. The sizes are capacities
// on entry and text lengths without terminator on return, and they stay untouched when the read
// fails.
uint32_t __OV_ReadForeignSEDKeyIdentifierStrings(PCDA cda, uint16_t pd, void* buffer1, uint32_t* size1, void* buffer2,
                                                 uint32_t* size2) {
    MANAGED_SED_FOREIGN_KEY_IDENTIFIER_STRINGS reply = {};
    if (!size1 || !size2 || !read_foreign_keys(cda, pd, kForeignKeyStringsPage, &reply, sizeof reply))
        return kKeyUnreadable;
    // Taken from the first field but also used as the limit for the second, so the two fields must
    // keep the same size.
    constexpr uint32_t kWidth = sizeof reply.sKeyIdentifier1;
    return copy_identifiers(reply.sKeyIdentifier1, text_length(reply.sKeyIdentifier1, kWidth), reply.sKeyIdentifier2,
                            text_length(reply.sKeyIdentifier2, kWidth), buffer1, size1, buffer2, size2);
}

// Same contract as the string reader, but the lengths come from the reply rather than from a
// search for a zero byte, so identifiers may contain zeros.
uint32_t __OV_ReadForeignSEDKeyIdentifierRaw(PCDA cda, uint16_t pd, void* buffer1, uint32_t* size1, void* buffer2,
                                             uint32_t* size2) {
    MANAGED_SED_FOREIGN_KEY_IDENTIFIER_RAW reply = {};
    if (!size1 || !size2 || !read_foreign_keys(cda, pd, kForeignKeyRawPage, &reply, sizeof reply))
        return kKeyUnreadable;
    // Lengths come from the controller: no identifier is longer than its field.
    constexpr uint32_t kWidth = sizeof reply.bKeyIdentifier1;
    return copy_identifiers(reply.bKeyIdentifier1, kv::min_of(reply.dwKeyIdentifier1Length, kWidth),
                            reply.bKeyIdentifier2, kv::min_of(reply.dwKeyIdentifier2Length, kWidth), buffer1, size1,
                            buffer2, size2);
}

// Returns 0 when the controller cannot be identified or lacks support. With management off, the
// word holds kModeDisabled and possibly the pending-firmware bit; the remaining bits need
// kModeEnabled.
KV_API uint64_t OV_GetControllerSEDEncryptionStatus(PCDA cda) {
    if (!kv::cda_ok(cda) || !OV_RequestIdentifyControllerBuffer(cda) || OV_ControllerSupportsSEDEncryption(cda) == 0)
        return 0;
    const uint32_t mode_status = cda->identify_controller_buffer.dwManagedSEDModeStatus;
    uint64_t word = kv::msed::kModeDisabled;
    if (mode_status & kModeEnabled) {
        // Local wins when both mode bits are set, and an enabled controller with neither gets no
        // mode value.
        word = (mode_status & kModeLocal)    ? kv::msed::kModeLocal
               : (mode_status & kModeRemote) ? kv::msed::kModeRemote
                                             : 0;
        word |= kv::msed::kEnabled | carry(mode_status, kFromModeStatus);
        // Needs remote and extracted set and local clear: 0x45 (bits 0, 2 and 6) qualifies, 0x47
        // does not because local is set too.
        if ((mode_status & (kModeRemote | kModeMasterKeyExtracted | kModeLocal)) ==
            (kModeRemote | kModeMasterKeyExtracted))
            word |= kv::msed::kRemoteKeyObtained;
        // A failed status read does not fail the call; its bits just stay 0, which looks the same
        // as a status word with none of them set.
        if (OV_RequestManagedSEDStatus(cda)) word |= carry(cda->managed_sed_status_buffer.dwStatus, kFromStatus);
    }
    if (mode_status & kModePendingFirmwareIncompatible) word |= kv::msed::kPendingFirmwareIncompatible;
    return word;
}

// Gives a string in `buffer`, empty when management is off or the identifier cannot be read. A
// remote-mode identifier is written as hex digits, others are copied as text.
KV_API char* OV_GetControllerSEDEncryptionMasterKeyIdentifier(PCDA cda, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return kv::empty_text();
    std::memset(buffer, 0, size);
    const uint64_t status = OV_GetControllerSEDEncryptionStatus(cda);
    if (!(status & kv::msed::kEnabled) || !OV_RequestManagedSEDMasterKeyIdentifier(cda)) return buffer;
    const CDA_MASTER_KEY_IDENTIFIER& id = cda->master_key_identifier;
    const uint32_t length = kv::min_of<uint32_t>(id.length, sizeof id.identifier);
    if ((status & kv::msed::kModeMask) == kv::msed::kModeRemote)
        return OV_ConvertBufferToHexStringSafe(buffer, size, id.identifier, length);
    // The extra byte is for the terminator, supplied by the memset above. A text that does not fit
    // is left out, not cut: length 32 needs size 33, and size 32 yields an empty string.
    if (uint64_t{length} + 1 <= size) std::memcpy(buffer, id.identifier, length);
    return buffer;
}

// `size` is capacity on entry and identifier length on return. It changes on success and on
// kRawBufferTooSmall, so a call with a null buffer asks for the length; kRawUnreadable leaves it
// alone.
KV_API uint32_t OV_GetControllerSEDEncryptionMasterKeyIdentifierRaw(PCDA cda, void* buffer, uint32_t* size) {
    if (!size) return kRawNoSize;
    if (!(OV_GetControllerSEDEncryptionStatus(cda) & kv::msed::kEnabled) ||
        !OV_RequestManagedSEDMasterKeyIdentifier(cda))
        return kRawUnreadable;
    const CDA_MASTER_KEY_IDENTIFIER& id = cda->master_key_identifier;
    const uint32_t length = kv::min_of<uint32_t>(id.length, sizeof id.identifier);
    if (!buffer || *size < length) {
        *size = length;
        return kRawBufferTooSmall;
    }
    // Uses the caller's capacity, so it must come before *size is replaced by the length.
    std::memset(buffer, 0, *size);
    std::memcpy(buffer, id.identifier, length);
    *size = length;
    return kRawCopied;
}

// Packs the attempts left into the upper 32 bits and the countdown into the lower: 3 attempts and
// a countdown of 60 give 0x30000003C. A result of 0 can also mean that the feature is off or the
// read failed.
KV_API uint64_t OV_GetSEDEncryptionAdapterPasswordStatus(PCDA cda) {
    constexpr uint64_t kNeeded = kv::msed::kEnabled | kv::msed::kAdapterPasswordEnabled;
    if (!kv::cda_ok(cda) || !managed_sed(cda) || (OV_GetControllerSEDEncryptionStatus(cda) & kNeeded) != kNeeded)
        return 0;
    MANAGED_SED_ADAPTER_PASSWORD_STATUS s;
    if (!OV_RequestManagedSEDAdapterPasswordStatus(cda, &s, sizeof s)) return 0;
    return static_cast<uint64_t>(s.bUnlockAttemptsLeft) << 32 | s.dwCountdownTimer;
}

// Start with kWalkEnd, then pass back each drive returned until kWalkEnd comes back.
KV_API uint16_t OV_EnumerateControllerForeignSED(PCDA cda, uint16_t previous) {
    if (!kv::cda_ok(cda) || !managed_sed(cda)) return kv::kWalkEnd;
    return next_drive_with(cda, previous, kv::kDriveForeignSED);
}

KV_API uint32_t _OV_ControllerHasSelfEncryptingDrives(PCDA cda) {
    if (!kv::cda_ok(cda)) return 0;
    return next_drive_with(cda, kv::kWalkEnd, kv::kDriveSED) != kv::kWalkEnd ? 1 : 0;
}

KV_API uint32_t OV_GetForeignSEDKeyIdentifierRaw(PCDA cda, uint16_t pd, void* buffer1, uint32_t* size1, void* buffer2,
                                                 uint32_t* size2) {
    // Checked first, so a null size pointer is reported even when the controller or drive would be
    // refused as well.
    if (!size1 || !size2) return kKeyNullSize;
    bool raw = false;
    if (const uint32_t refused = foreign_key_check(cda, pd, raw)) return refused;
    // The form follows the drive, not the caller's choice: a drive not used in remote mode yields
    // text bytes here. The result code does not tell which form was copied.
    return raw ? __OV_ReadForeignSEDKeyIdentifierRaw(cda, pd, buffer1, size1, buffer2, size2)
               : __OV_ReadForeignSEDKeyIdentifierStrings(cda, pd, buffer1, size1, buffer2, size2);
}

KV_API char* OV_GetForeignSEDKeyIdentifier(PCDA cda, uint16_t pd, char* buffer1, uint32_t size1, char* buffer2,
                                           uint32_t size2) {
    // Clearing comes before the checks, so each failure below leaves empty strings. The first
    // buffer is returned in every case, even when it is null.
    if (buffer1) std::memset(buffer1, 0, size1);
    if (buffer2) std::memset(buffer2, 0, size2);
    bool raw = false;
    if (!buffer1 || !buffer2 || size1 == 0 || size2 == 0 || foreign_key_check(cda, pd, raw) != 0) return buffer1;
    if (raw) {
        MANAGED_SED_FOREIGN_KEY_IDENTIFIER_RAW ids;
        // Full field sizes, which the reader's length limit cannot exceed, so both identifiers
        // fit. The reader then replaces them with the actual lengths used for the hex conversion.
        uint32_t length1 = sizeof ids.bKeyIdentifier1, length2 = sizeof ids.bKeyIdentifier2;
        if (__OV_ReadForeignSEDKeyIdentifierRaw(cda, pd, ids.bKeyIdentifier1, &length1, ids.bKeyIdentifier2,
                                                &length2) == kKeyCopied) {
            OV_ConvertBufferToHexStringSafe(buffer1, size1, ids.bKeyIdentifier1, length1);
            OV_ConvertBufferToHexStringSafe(buffer2, size2, ids.bKeyIdentifier2, length2);
        }
        return buffer1;
    }
    // One byte of each buffer stays for the terminator: a text that fills its
    // field has none of its own.
    uint32_t room1 = size1 - 1, room2 = size2 - 1;
    // The result can be ignored: if either text does not fit, or the read fails, both buffers stay
    // empty.
    __OV_ReadForeignSEDKeyIdentifierStrings(cda, pd, buffer1, &room1, buffer2, &room2);
    return buffer1;
}

}  // extern "C"
