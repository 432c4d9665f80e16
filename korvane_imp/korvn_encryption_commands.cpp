// Encryption credentials: the rule checks hosts and the encryption commands
// share, and random credentials for a generated setup.
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "korvane_bmic.h"
#include "korvn_buffers.h"
#include "korvn_cda.h"
#include "korvn_secret.h"
#include "kv_base.h"

namespace {

// The space counts as printable here, unlike in the password rule, where it is a bad character.
bool printable(uint8_t c) { return c >= 32 && c <= 126; }

// Fills `out` from the operating system's strong source; false when it fails
// (no weaker source stands in).
bool strong_random(uint8_t* out, size_t n) {
    // getrandom may deliver fewer bytes than asked, so the loop runs until the whole request is
    // filled.
    while (n > 0) {
        ssize_t got = getrandom(out, n, 0);
        if (got < 0) {
            // A signal before any byte arrived is no failure: the same request is repeated with
            // pointer and count unchanged.
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// A pool of random bytes, wiped when it goes.
struct RandomPool {
    uint8_t bytes[64];
    // Starts as if used up, so the first next() fetches bytes instead of handing out uninitialised
    // ones.
    size_t used = sizeof bytes;
    // Runs on both ways out of draw, so the raw bytes behind a secret do not stay on the stack.
    ~RandomPool() { kv::wipe(bytes); }
    bool next(uint8_t& b) {
        if (used == sizeof bytes) {
            // On failure `used` keeps its full value, so a later call tries the source again and
            // does not hand out old bytes.
            if (!strong_random(bytes, sizeof bytes)) return false;
            used = 0;
        }
        b = bytes[used++];
        return true;
    }
};

// Appends random characters while `accept` maps a random byte to one (or to
// 0 to draw again); false, with the buffer zeroed, when the source fails.
template <class Accept>
bool draw(char* buffer, uint32_t count, Accept accept) {
    RandomPool pool;
    // `placed` moves only when a character is accepted; a rejected byte costs another draw, not a
    // gap in the text.
    for (uint32_t placed = 0; placed < count;) {
        uint8_t b;
        if (!pool.next(b)) {
            // Removes the characters already placed, so a caller cannot mistake a partial secret
            // for a complete one.
            kv::wipe_bytes(buffer, count);
            return false;
        }
        if (char c = accept(b)) buffer[placed++] = c;
    }
    return true;
}

// 33-126 (94 values) without bias: bytes from 188 up are drawn again.
char password_character(uint8_t b) { return b < 188 ? static_cast<char>(33 + b % 94) : 0; }
// Takes 95 of the 256 byte values unchanged and rejects the rest, which keeps the 95 characters
// equally likely at a cost of about 2.7 bytes per character.
char printable_character(uint8_t b) { return printable(b) ? static_cast<char>(b) : 0; }

// The shared rule of the question and the answer.
uint32_t recovery_text_rule(const char* text, uint32_t length, uint32_t longest) {
    if (!text) return 8;
    // Uses the caller's length, not the position of a terminator. Length 10 gives 1; if a tab is
    // then found within the text, the answer is 1 | 4 = 5.
    uint32_t result = length < 16 ? 1 : length > longest ? 2 : 0;
    for (uint32_t i = 0; i < length && text[i]; ++i)
        if (!printable(static_cast<uint8_t>(text[i]))) return result | 4;
    return result;
}

}  // namespace

namespace {

// Opcode of the writes here and also of the key cache and key exchange reads; the sub-command or
// page number next to it selects the action.
constexpr uint8_t kEncryptionCommand = 0x1E;

// Copies a terminated text into a zero-filled field, cut to the field's width.
void put_text(char* field, size_t width, const char* text) {
    // Bounded by the field, so a text that fills it leaves no terminator. A null text leaves the
    // field zero, and nothing is padded here, so the payload must be zeroed beforehand.
    if (text) std::memcpy(field, text, strnlen(text, width));
}

// The width is a parameter because the key cache command takes one character less than the
// password field holds.
void authenticate(ENCRYPTION_AUTHENTICATION& auth, uint32_t role_flag, const char* password, size_t width = 16) {
    put_text(auth.password, width, password);
    auth.dwRoleFlag = role_flag;
}

// Sends one payload and wipes it, whatever the answer; 1 on success.
// `failure` is logged when the controller refuses it.
template <class Payload>
uint32_t send(PCDA cda, uint8_t sub, Payload& payload, const char* failure) {
    const uint32_t ok =
        _OV_BMICHelperWriteBuffer(kv::controller_of(cda), kEncryptionCommand, sub, 0, &payload, sizeof payload);
    // Wiped before the answer is looked at, so passwords and keys are cleared after success and
    // refusal alike. The payload comes by reference, which makes this the caller's own copy.
    kv::wipe(payload);
    // A null message keeps a refusal quiet, as _OV_ClearEncryptionConfiguration asks for.
    if (!ok && failure) SC_DebugLog(1, 0, "%s", failure);
    return ok ? 1 : 0;
}

constexpr uint8_t kSubSetIkek = 0x0A, kSubSetKeyCache = 0x0E, kSubVolatileKeyState = 0x22;
// SCSI status CHECK CONDITION: a command can be carried to the controller and still end with this
// refusal, so it is tested apart from the transport's answer.
constexpr uint8_t kCheckCondition = 2;

// Key cache settings word: enabling keeps the controller's other bits.
uint32_t key_cache_settings(uint32_t current, bool enable, bool option) {
    // With current 0x14, enabling gives 0x15 and enabling with the option 0x17. Disabling starts
    // from nothing: it gives 0 or, with the option, 2, and the 0x14 is dropped.
    if (enable) return option ? current | 3u : (current | 1u) & ~2u;
    return option ? 2u : 0u;
}

// One status read of the key-exchange wait: success, stop, or wait on.
enum class IkekVerdict { kSuccess, kStop, kWait };
IkekVerdict ikek_verdict(const ENCRYPTION_IKEK_STATUS& s, bool key_set_before) {
    // A replaced key is judged mainly by the reset field, since bIkek may still describe the key
    // that was there before. A first key has no reset to follow and needs both the controller key
    // and bIkek at 3.
    if (key_set_before) {
        if (s.bIkekReset == 3 || (s.bIkekReset == 0 && s.bIkek == 3)) return IkekVerdict::kSuccess;
        return s.bIkekReset == 4 ? IkekVerdict::kStop : IkekVerdict::kWait;
    }
    if (s.bControllerKey == 3 && s.bIkek == 3) return IkekVerdict::kSuccess;
    return s.bIkek == 4 ? IkekVerdict::kStop : IkekVerdict::kWait;
}

// With the 250 ms pause below, 480 reads bound the sleeping time to 120 seconds; the reads
// themselves come on top.
constexpr uint32_t kIkekStatusReads = 480;
constexpr uint32_t kIkekWaitMilliseconds = 250;
constexpr uint64_t kStatusRemoteKeySet = 1ull << 14;

const char* enable_text(bool on) { return on ? "enable" : "disable"; }

}  // namespace

extern "C" {

// Collects each broken rule as a bit, and 0 means acceptable: "abcdefgh" of length 8 misses upper,
// digit and special and gives 2 | 4 | 8 = 14. A missing text or unusable CDA gives 128 alone.
uint32_t OV_CheckEncryptionPassword(PCDA cda, const char* text, uint32_t length) {
    if (!kv::cda_ok(cda) || !text) return 128;
    uint32_t result = length < 8 ? 16 : length > 16 ? 32 : 0;
    bool lower = false, upper = false, digit = false, special = false;
    // Stops at a terminator even when length is larger, while the 8-16 length rule above judges
    // the number passed in.
    for (uint32_t i = 0; i < length && text[i]; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 33 && c <= 126)
            special = true;
        else
            result |= 64;
    }
    if (!lower) result |= 1;
    if (!upper) result |= 2;
    if (!digit) result |= 4;
    if (!special) result |= 8;
    return result;
}

uint32_t OV_CheckEncryptionMasterKey(PCDA cda, uint32_t mode, const char* key, uint32_t length) {
    if (!kv::cda_ok(cda) || !key) return 8;
    uint32_t result = 0;
    // Modes 1 and 2 share one range, 10-32 characters, whereas mode 3 takes 1-63.
    if (mode == 1 || mode == 2) {
        result = length < 10 ? 1 : length > 32 ? 2 : 0;
    } else if (mode == 3) {
        if (length == 0) return 1;
        if (length > 63) result = 2;
    } else {
        // An unknown mode does not end the check: the text is still scanned, so an unprintable
        // character makes the answer 16 | 4 = 20.
        result = 16;
    }
    for (uint32_t i = 0; i < length && key[i]; ++i)
        if (!printable(static_cast<uint8_t>(key[i]))) return result | 4;
    return result;
}

uint32_t OV_CheckEncryptionRecoveryQuestion(PCDA cda, const char* text, uint32_t length) {
    // Question and answer share the minimum of 16 characters and differ only in the maximum, here
    // 256.
    return kv::cda_ok(cda) ? recovery_text_rule(text, length, 256) : 8;
}

uint32_t OV_CheckEncryptionRecoveryAnswer(PCDA cda, const char* text, uint32_t length) {
    return kv::cda_ok(cda) ? recovery_text_rule(text, length, 64) : 8;
}

uint32_t OV_CheckEncryptionBootPassword(PCDA cda, const char* text, uint32_t length) {
    // These answers are plain codes, not bits: one fault is reported, with length judged before
    // any character is read.
    if (!kv::cda_ok(cda) || !text) return 4;
    if (length > 32) return 2;
    if (length < 8) return 1;
    // Has no stop at a terminator, so a zero inside the stated length is an unprintable character
    // and gives 3.
    for (uint32_t i = 0; i < length; ++i)
        if (!printable(static_cast<uint8_t>(text[i]))) return 3;
    return 0;
}

char* __OV_GenerateRandomPassword(PCDA cda, char* buffer, uint32_t size) {
    if (!kv::cda_ok(cda)) return nullptr;
    if (!buffer) {
        KV_ASSERT_LINE(__func__, __LINE__, "password_buffer", "Invalid NULL buffer for password.");
        return nullptr;
    }
    // A buffer of exactly the password length is accepted, but then has no room for a terminator;
    // callers that need a C string must pass at least one byte more.
    if (size < kEncryptionRandomPasswordLength) {
        KV_ASSERT_LINE(__func__, __LINE__, "buffer_size >= kEncryptionRandomPasswordLength",
                       "The buffer size for random password must be at least %u.",
                       static_cast<unsigned>(kEncryptionRandomPasswordLength));
        return nullptr;
    }
    // Zeroes the whole buffer, so whatever lies beyond the password acts as its terminator.
    std::memset(buffer, 0, size);
    // A random draw may miss a character class, so complete passwords are drawn until the rule
    // check answers 0. The password length constant must lie within the check's 8-16, or this loop
    // would not end.
    do {
        // On failure draw has already zeroed the characters, so nothing usable is left in the
        // buffer.
        if (!draw(buffer, kEncryptionRandomPasswordLength, password_character)) return nullptr;
    } while (OV_CheckEncryptionPassword(cda, buffer, kEncryptionRandomPasswordLength) != 0);
    return buffer;
}

char* __OV_GenerateRandomKeyname(char* buffer, uint32_t size) {
    // Unlike the password generator, a null buffer is refused without an assertion message.
    if (!buffer) return nullptr;
    if (size < kEncryptionRandomKeyLength) {
        KV_ASSERT_LINE(__func__, __LINE__, "buffer_size >= kEncryptionRandomKeyLength",
                       "The buffer size for master key must be at least %u.",
                       static_cast<unsigned>(kEncryptionRandomKeyLength));
        return nullptr;
    }
    std::memset(buffer, 0, size);
    // One draw is enough: no character class is demanded of a key name. Spaces can occur, at
    // either end too.
    return draw(buffer, kEncryptionRandomKeyLength, printable_character) ? buffer : nullptr;
}

char* __OV_GenerateRandomAnswer(char* buffer, uint32_t size) {
    if (!buffer) return nullptr;
    if (size < kEncryptionRandomAnswerLength) {
        KV_ASSERT_LINE(__func__, __LINE__, "buffer_size >= kEncryptionRandomAnswerLength",
                       "The buffer size for random answer must be at least %u.",
                       static_cast<unsigned>(kEncryptionRandomAnswerLength));
        return nullptr;
    }
    std::memset(buffer, 0, size);
    // As with the key name, the text gets a terminator only when the buffer is longer than the
    // answer length.
    return draw(buffer, kEncryptionRandomAnswerLength, printable_character) ? buffer : nullptr;
}

uint32_t _OV_ClearEncryptionConfiguration(PCDA cda, const char* master_key, uint32_t) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_CLEAR_CONFIGURATION p{};
    p.dwOne = 1;
    put_text(p.masterKey, sizeof p.masterKey, master_key);
    if (!send(cda, 0x12, p, nullptr)) return 0;
    // The data area still holds pages from before the clear, so it is rebuilt. After a refused
    // command it is left as it is.
    OV_ReInitializeCDA(cda);
    return 1;
}

uint32_t _OV_SetEncryptionPassword(PCDA cda, uint32_t role_flag, const char* password, uint32_t, uint32_t new_role_flag,
                                   const char* new_password) {
    if (!kv::cda_ok(cda)) return 0;
    // An explicit refusal: put_text would accept a null password and send an empty field.
    if (!password) {
        SC_DebugLog(1, 0, "Missing password");
        return 0;
    }
    ENCRYPTION_SET_PASSWORD p{};
    // Without a new password the new role repeats the current one and the new password field stays
    // zero.
    if (new_password) {
        p.dwNewRoleFlag = new_role_flag;
        put_text(p.newPassword, sizeof p.newPassword, new_password);
    } else {
        p.dwNewRoleFlag = role_flag;
    }
    p.dwRoleFlag = role_flag;
    put_text(p.password, sizeof p.password, password);
    return send(cda, 0x0C, p, "  Set random password failed.\n");
}

// The unnamed length parameters are ignored; put_text finds each end, so the texts must be
// terminated or at least fill their fields.
uint32_t _OV_SetEncryptionRecoveryQuestionAndAnswer(PCDA cda, uint32_t role_flag, const char* password, uint32_t,
                                                    const char* question, uint32_t, const char* answer, uint32_t) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_SET_RECOVERY p{};
    authenticate(p.auth, role_flag, password);
    put_text(p.question, sizeof p.question, question);
    put_text(p.answer, sizeof p.answer, answer);
    return send(cda, 0x15, p, "  Set recovery params failed.\n");
}

uint32_t _OV_SetEncryptionBootPassword(PCDA cda, uint32_t role_flag, const char* password, uint32_t,
                                       const char* boot_password, uint32_t) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_SET_BOOT_PASSWORD p{};
    authenticate(p.auth, role_flag, password);
    put_text(p.bootPassword, sizeof p.bootPassword, boot_password);
    return send(cda, 0x19, p, "  Set boot password failed.\n");
}

uint32_t _OV_SetEncryptionBootPasswordState(PCDA cda, uint32_t role_flag, const char* password, uint32_t,
                                            uint8_t state) {
    // States 0-2 map to sub-commands 0x1B-0x1D; a larger value would run on into other
    // sub-commands, so it is refused.
    if (!kv::cda_ok(cda) || state > 2) return 0;
    // Borrows the boot password payload with its password field left zero; the state travels in
    // the sub-command alone.
    ENCRYPTION_SET_BOOT_PASSWORD p{};
    authenticate(p.auth, role_flag, password);
    return send(cda, static_cast<uint8_t>(0x1B + state), p, "  Set boot password state failed.\n");
}

uint32_t _OV_SetEncryptionKey(PCDA cda, uint32_t role_flag, const char* password, uint32_t,
                              const char* local_master_key) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_SET_KEY p{};
    authenticate(p.auth, role_flag, password);
    put_text(p.localMasterKey, sizeof p.localMasterKey, local_master_key);
    return send(cda, 0x13, p, "  Set local master key failed.\n");
}

uint32_t _OV_SetEncryptionKeyManagementMode(PCDA cda, uint32_t role_flag, uint32_t settings, const char* password,
                                            uint32_t) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_SET_KEY_MANAGEMENT_MODE p{};
    authenticate(p.auth, role_flag, password);
    p.dwSettings = settings;
    return send(cda, 0x0D, p, "  Set key mgmt mode failed.\n");
}

uint32_t _OV_SetEncryptionUnlockFirmware(PCDA cda, uint32_t role_flag, uint32_t unlock, const char* password,
                                         uint32_t) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_UNLOCK_FIRMWARE p{};
    authenticate(p.auth, role_flag, password);
    p.dwUnlock = unlock;
    return send(cda, 0x11, p, "  Unlock fw failed.\n");
}

// Shared sender of the volume actions. The wrappers below differ only in the action value, one bit
// each: 2, 4, 8 or 16.
uint32_t _OV_SetLogicalVolumeEncryptionAction(PCDA cda, uint32_t role_flag, uint32_t ld, const char* password,
                                              uint32_t action) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_VOLUME_ACTION p{};
    authenticate(p.auth, role_flag, password);
    p.dwAction = action;
    p.dwLogicalDrive = ld;
    return send(cda, 0x10, p, "  Rekey device failed.\n");
}

uint32_t _OV_SetLogicalVolumeToPlainText(PCDA cda, uint32_t role_flag, uint32_t ld, const char* password) {
    return _OV_SetLogicalVolumeEncryptionAction(cda, role_flag, ld, password, 16);
}
uint32_t _OV_SetLogicalVolumeToEncrypted(PCDA cda, uint32_t role_flag, uint32_t ld, const char* password) {
    return _OV_SetLogicalVolumeEncryptionAction(cda, role_flag, ld, password, 8);
}
uint32_t _OV_EncodeLogicalVolume(PCDA cda, uint32_t role_flag, uint32_t ld, const char* password) {
    return _OV_SetLogicalVolumeEncryptionAction(cda, role_flag, ld, password, 4);
}
uint32_t _OV_RekeyLogicalVolumeAndPreserveData(PCDA cda, uint32_t role_flag, uint32_t ld, const char* password) {
    return _OV_SetLogicalVolumeEncryptionAction(cda, role_flag, ld, password, 2);
}

uint32_t _OV_RekeyLogicalVolume(PCDA cda, uint32_t ld, uint32_t kind, uint32_t role, const char* password, uint32_t) {
    // Translates the host's role number into the flag: role 1 gives 1 and any other role gives 0.
    const uint32_t role_flag = role == 1 ? 1 : 0;
    if (kind == 1) return _OV_RekeyLogicalVolumeAndPreserveData(cda, role_flag, ld, password);
    // Other kinds need two commands in this order. If the first is refused the second is not sent;
    // if the second is refused the answer is 0 although the plain-text action was already
    // accepted.
    return _OV_SetLogicalVolumeToPlainText(cda, role_flag, ld, password) &&
                   _OV_SetLogicalVolumeToEncrypted(cda, role_flag, ld, password)
               ? 1
               : 0;
}

uint32_t _OV_SetEncryptionKeyCache(PCDA cda, uint32_t role_flag, const char* password, uint32_t, uint32_t enable,
                                   uint32_t option, uint16_t first_count, uint16_t second_count) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_KEK_CACHE_ATTRIBUTES current{};
    BMIC_SENSE_RESULT sense{};
    // Enabling has to keep the controller's other setting bits, so they are read first. Without a
    // good read nothing is written, since zeros would otherwise replace those bits.
    if (!_OV_BMICHelperReadBufferWithSense(kv::controller_of(cda), kEncryptionCommand,
                                           kEncryptionPageKekCacheAttributes, 0, &current, sizeof current, &sense) ||
        sense.scsi_status == kCheckCondition) {
        SC_DebugLog(1, 0, "  Set key cache failed on sense.\n");
        return 0;
    }
    ENCRYPTION_SET_KEY_CACHE p{};
    // This command carries at most 15 characters of the password.
    authenticate(p.auth, role_flag, password, sizeof p.auth.password - 1);
    p.dwKeyCacheSettings = key_cache_settings(current.dwKeyCacheSettings, enable != 0, option != 0);
    p.wFirstCount = first_count;
    p.wSecondCount = second_count;
    return send(cda, kSubSetKeyCache, p, "  Set key cache failed on set.\n");
}

uint32_t _OV_SetIkekEncryptionKey(PCDA cda, uint32_t role_flag, const char* password, uint32_t,
                                  const char* remote_key) {
    if (!kv::cda_ok(cda)) return 0;
    // Has to be sampled before the key is sent: the command may change this bit, and the wait
    // below must judge by the state beforehand.
    const bool key_set_before = (OV_GetControllerEncryptionStatus(cda) & kStatusRemoteKeySet) != 0;
    ENCRYPTION_SET_IKEK p{};
    authenticate(p.auth, role_flag, password);
    put_text(p.remoteMasterKey, sizeof p.remoteMasterKey, remote_key);
    if (!send(cda, kSubSetIkek, p, "  Set remote master key failed.\n")) return 0;
    // With UEFI KMS support an accepted command is the whole answer; the key exchange is not
    // waited for.
    if (OV_ControllerSupportsUEFIKMS(cda)) return 1;

    // Keeps the latest status that was read, for the failure message. It stays zero when no read
    // succeeded.
    ENCRYPTION_IKEK_STATUS last{};
    for (uint32_t read = 0; read < kIkekStatusReads; ++read) {
        ENCRYPTION_IKEK_STATUS s{};
        // A failed read is not an error here; it merely uses up one of the 480 rounds.
        if (_OV_BMICHelperReadBuffer(kv::controller_of(cda), kEncryptionCommand, kEncryptionPageIKekStatus, 0, &s,
                                     sizeof s)) {
            last = s;
            const IkekVerdict v = ikek_verdict(s, key_set_before);
            if (v == IkekVerdict::kSuccess) return 1;
            if (v == IkekVerdict::kStop) break;
        }
        SC_Sleep(kIkekWaitMilliseconds);
    }
    // Reached by a stop verdict or after the last round, so the message shows the fields that
    // decided it.
    SC_DebugLog(1, 0,
                "  Set remote encryption key failed; ikek_status.bIkek:%u, is_remote_kek_set:%d, "
                "ikek_status.bIkekReset:%u\n",
                static_cast<unsigned>(last.bIkek), key_set_before ? 1 : 0, static_cast<unsigned>(last.bIkekReset));
    return 0;
}

uint32_t _OV_SetLogicalDriveVolatileKeyState(PCDA cda, uint32_t ld, uint16_t family, uint16_t code,
                                             uint32_t role_flag, const char* password) {
    if (!kv::cda_ok(cda)) return 0;
    ENCRYPTION_VOLATILE_KEY_STATE p{};
    authenticate(p.auth, role_flag, password);
    p.wFamily = family;
    p.wCode = code;
    p.dwLogicalDrive = ld;
    BMIC_SENSE_RESULT sense{};
    // Bypasses send() because the sense result is needed, and therefore has to wipe the payload
    // itself.
    const uint32_t carried = _OV_BMICHelperWriteBufferWithSense(kv::controller_of(cda), kEncryptionCommand,
                                                                kSubVolatileKeyState, 0, &p, sizeof p, &sense);
    kv::wipe(p);
    // Both are required: the transport carried the command, and the device answered with status 0.
    return carried && sense.scsi_status == 0 ? 1 : 0;
}

uint32_t _OV_SetLogicalDriveVolatileKeys(PCDA cda, uint32_t role_flag, uint32_t ld, const char* password, uint32_t,
                                         uint32_t enable, uint32_t backup) {
    // The range check also covers the narrowing of ld to 16 bits in the status read below.
    if (!kv::cda_ok(cda) || !kv::ld_in_range(ld)) return 0;
    auto status = kv::make_zeroed<LOGICAL_DRIVE_STATUS>();
    BMIC_SENSE_RESULT sense{};
    // The allocation is tested first, so a null status buffer ends the expression before it is
    // dereferenced.
    uint32_t success = status && _OV_BMICHelperReadBufferWithSense(
                                     kv::controller_of(cda), BMIC_SENSE_LOGICAL_DRIVE_STATUS, 0,
                                     static_cast<uint16_t>(ld), status.get(), sizeof *status, &sense) &&
                       sense.scsi_status == 0;
    if (!success) {
        KV_ASSERT(success, "Failed to get current volatile key settings for ld %u", ld);
        return 0;
    }
    // Both flags describe the state before any change; the steps below compare the request with
    // this snapshot.
    const bool keys_on = (status->bAdditionalEncryptionFlags & 1) != 0;
    const bool backup_on = (status->bAdditionalEncryptionFlags & 2) != 0;
    const bool e = enable != 0, b = backup != 0;
    auto state = [&](uint16_t family, uint16_t code) {
        return _OV_SetLogicalDriveVolatileKeyState(cda, ld, family, code, role_flag, password);
    };

    // Keys and backup wanted while the keys are off go out as one request, so this case returns
    // before the separate steps.
    if (e && b && !keys_on) {
        success = state(1, 3);
        KV_ASSERT(success, "Failed to set & backup volatile keys for ld %u", ld);
        return success;
    }
    if (!(e && b) && keys_on != e) {
        // The keys are switched only when they differ from the request: keys off and enable
        // without backup sends (0, 1).
        success = state(0, e ? 1 : 0);
        KV_ASSERT(success, "Failed to %s volatile keys for ld %u", enable_text(e), ld);
    }
    // Backup is touched only while keys are wanted and the step before succeeded. Keys on, backup
    // on and a request without backup skips the key step and sends (1, 2).
    if (success && e && backup_on != b) {
        success = state(1, b ? 0 : 2);
        KV_ASSERT(success, "Failed to %s volatile key backup for ld %u", enable_text(b), ld);
    }
    // When the drive already matches the request, this is the success of the status read, so
    // asking for the present state succeeds.
    return success;
}

}  // extern "C"
