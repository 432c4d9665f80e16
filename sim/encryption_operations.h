// The controller's side of the immediate encryption operations, over the
// encryption model (encryption.h): password verification with a count of
// attempts per role, the password reset with the recovery answer, the foreign
// key import, the remote key rescan and the unlock of a locked controller with
// its boot password. Pages 6 (boot password status, with the lock) and 9
// (password status: attempts left per role) are answered from here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "encryption.h"
#include "sim.h"

namespace sim::encryption::operations {

enum : uint8_t { kResetPassword = 0x16, kImportKey = 0x17, kRescan = 0x18, kUnlock = 0x1A };
enum : uint32_t { kPagePasswordStatus = 9 };

struct Model {
    std::array<uint32_t, 2> attempts{3, 3};  // left per role; a wrong verification takes one
    size_t verifications = 0;                // 0x14 commands seen
    bool locked = false;                     // waiting for the boot password
    std::vector<std::string> imported;       // foreign keys taken
    size_t rescans = 0;
};

struct Installed {
    encryption::Model& state;
    Model& operations;
};

// Installs the operations in front of a fresh encryption model. A verification
// with no attempt left, or a wrong password (which takes an attempt), answers
// CHECK CONDITION; so do a reset whose answer is not the stored one, an import
// that does not authenticate and an unlock with a wrong boot password.
Installed install(Controller& controller);

}  // namespace sim::encryption::operations
