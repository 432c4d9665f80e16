// The controller's side of managed self-encrypting drives (BMIC 0xE8): the
// mode, the local master key and its identifier, the remote identifier, the
// adapter password with its attempts and countdown, the KMS action and each
// drive's state (factory state, owned, foreign, locked). Writes are checked
// against the stored keys and shown, by documented offsets, in
// dwManagedSEDModeStatus, the managed-SED pages and each drive's
// dwDriveFeatureFlags.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim.h"

namespace sim::managed_sed {

// Sub-commands of BMIC 0xE8 (the address field).
enum : uint8_t {
    kPageAdapterPassword = 1,  // reads
    kPageStatus = 2,
    kPageMasterKeyIdentifier = 4,
    kPageKMSStatus = 6,
    kPageMasterKeyIdentifierExtended = 8,
    kEnableLocal = 1,  // writes
    kAdapterPassword = 2,
    kChangeLocalMasterKey = 3,
    kDisable = 4,
    kUnlock = 5,
    kRevert = 6,
    kPSIDRevert = 7,
    kTakeOwnership = 8,
    kSecureLogicalDrives = 9,
    kImport = 0x0A,
    kChangeRemoteMasterKey = 0x0D,
    kEnableRemote = 0x10,
};

// dwDriveFeatureFlags bits of a drive's identify reply.
constexpr uint32_t kDriveSED = 1u << 0;
constexpr uint32_t kDriveLocked = 1u << 5;
constexpr uint32_t kDriveFactoryState = 1u << 9;
constexpr uint32_t kDriveOwned = 1u << 11;
constexpr uint32_t kDriveForeign = 1u << 12;

struct Drive {
    bool sed = true, factory = true, owned = false, foreign = false, locked = false;
    std::string psid;  // the label's PSID; empty: no PSID revert accepted
};

struct Model {
    uint8_t mode = 1;  // 1 disabled, 2 local, 3 remote; 0 enabled without either
    std::string master_key, identifier;  // local mode
    std::string remote_identifier;       // remote mode, raw
    bool remote_key_obtained = true, kms_inactive = false;
    std::string adapter_password;  // empty: none
    // The adapter password shown enabled though none is stored (a controller
    // whose password was lost, or set by another tool).
    bool adapter_password_state = false;
    bool pending_firmware_incompatible = false;  // shown in any mode
    bool waiting_on_adapter_password = false;
    uint8_t attempts_left = 5;
    uint32_t countdown = 0;
    uint32_t kms_action = 0;
    uint32_t other_status = 0;  // further dwStatus bits of page 2
    std::string foreign_key;    // the key an import must bring, its bytes as they are
    std::map<uint16_t, Drive> drives;
    // Accepted writes {sub-command, payload} and refused ones, in order.
    std::vector<std::pair<uint8_t, Bytes>> accepted;
    size_t refused = 0;

    uint32_t mode_status() const;  // dwManagedSEDModeStatus as laid out
    uint32_t status() const;       // dwStatus of page 2
};

// Puts the model in front of the controller's handler; the state is laid out
// before every BMIC command, so a test may change it at any time. Refused
// writes answer CHECK CONDITION; accepted ones are journaled as before.
Model& install(Controller& controller);

}  // namespace sim::managed_sed
