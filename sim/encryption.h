// The controller's side of controller-based encryption (BMIC 0x1E): roles
// with their passwords, the recovery question and answer, the boot password
// and its state, the master keys, the key manager settings, the firmware lock,
// the key cache, the key-exchange state and the volatile keys of each logical
// drive. Every write is checked against the stored passwords and its effect is
// laid out, by documented offsets, in the buffers the library reads back:
// dwEncryptionStatus of IDENTIFY_CONTROLLER and the encryption pages.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim.h"

namespace sim::encryption {

// Sub-commands (the address field of BMIC 0x1E).
enum : uint8_t {
    kPageKekCache = 1,
    kPageRecovery = 3,
    kPageBootPassword = 6,
    kPageIkek = 7,
    kSetIkek = 0x0A,
    kSetPassword = 0x0C,
    kSetKeyManagement = 0x0D,
    kSetKeyCache = 0x0E,
    kVolumeAction = 0x10,
    kUnlockFirmware = 0x11,
    kClear = 0x12,
    kSetKey = 0x13,
    kVerifyPassword = 0x14,
    kSetRecovery = 0x15,
    kSetBootPassword = 0x19,
    kBootPasswordState0 = 0x1B,
    kBootPasswordState2 = 0x1D,
    kVolatileKeyState = 0x22,
};

// dwEncryptionStatus bits the model sets (IDENTIFY_CONTROLLER offset 282).
enum : uint32_t {
    kEnabled = 1u << 0,
    kLocalKeyMode = 1u << 2,
    kKeyCacheEnabled = 1u << 10,
    kOfficerPasswordSet = 1u << 11,
    kUserPasswordSet = 1u << 12,
    kFirmwareLocked = 1u << 14,
    kRecoverySet = 1u << 16,
    kLocalKeySet = 1u << 17,
    kPlaintextAllowed = 1u << 19,
    kRemoteKeySet = 1u << 27,
};

// bIkek, bIkekReset, bControllerKey of ENCRYPTION_IKEK_STATUS.
using IkekState = std::array<uint8_t, 3>;

struct Model {
    // Passwords by role (0 crypto officer, 1 user); empty: not set.
    std::array<std::string, 2> passwords;
    std::string question, answer, boot_password, local_key, remote_key;
    uint8_t boot_state = 0;       // 0 none, 1 suspended, 2 active
    uint32_t key_management = 0;  // the last 0x0D settings
    bool firmware_locked = false;
    uint32_t key_cache = 0;  // the last 0x0E settings
    uint16_t first_count = 0, second_count = 0;
    uint32_t other_status = 0;  // further dwEncryptionStatus bits, passed through

    // Key exchange: after a key is sent, `ikek_pending_reads` reads of page 7
    // answer `ikek_pending`, then every read answers the outcome (by default
    // accepted: bIkekReset 3 when a remote key was set before, else bIkek and
    // bControllerKey 3).
    uint32_t ikek_pending_reads = 3;
    IkekState ikek_pending{1, 0, 0};
    std::optional<IkekState> ikek_outcome;
    IkekState ikek{0, 0, 0};  // what page 7 answers now
    uint32_t ikek_reads = 0;  // page 7 reads since the last key

    // bAdditionalEncryptionFlags of each logical drive: bit 0 volatile keys, bit 1 their backup.
    std::map<uint16_t, uint8_t> volatile_keys;
    // Accepted volume actions {action, logical drive}, in order.
    std::vector<std::pair<uint32_t, uint32_t>> volume_actions;
    size_t refused = 0;  // commands answered CHECK CONDITION

    uint32_t status() const;  // dwEncryptionStatus as the model lays it out
    bool configured() const { return !passwords[0].empty(); }
};

// Puts the model in front of the controller's handler; its state is laid out
// before every BMIC command, so a test may change the model at any time.
// Refused writes (a wrong password or role, no configuration to authenticate
// against, an unknown state) answer CHECK CONDITION; accepted ones are
// journaled as before. An error stored for a key answers in place of the model.
Model& install(Controller& controller);

}  // namespace sim::encryption
