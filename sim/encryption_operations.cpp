// Immediate encryption operations of the simulated controller.
#include "encryption_operations.h"

#include <memory>

#include "fixture.h"

namespace sim::encryption::operations {

namespace {

// Adds operations with an immediate effect on top of the encryption model. The handler made here
// runs ahead of that model's own and shares its state, so a reset or an unlock works on the same
// passwords. Operations completed here are answered at once and therefore skip both the encryption
// model and the write journal; commands given no reply go on to the encryption model.
constexpr size_t kPassword = 0, kRoleFlag = 16, kForeignKey = 20, kAnswer = 0, kNewPassword = 64;
constexpr size_t kUnlockPassword = 1, kUnlockPasswordWidth = 3968, kPasswordWidth = 16;
constexpr size_t kBootStatusSize = 4, kPasswordStatusSize = 20, kRoleEntry = 4, kRoleEntrySize = 8;
constexpr uint16_t kBootSet = 0x1, kBootLocked = 0x2, kBootSuspended = 0x4;

std::string text(const Bytes& b, size_t off, size_t width) {
    std::string s;
    for (size_t i = off; i < off + width && i < b.size() && b[i] != 0; ++i) s.push_back(static_cast<char>(b[i]));
    return s;
}

Reply refuse() { return Reply::check_condition(0x05, 0x26, 0x00); }

Reply read_of(const Command& cmd, Bytes data) {
    // A transfer length of zero means the data is not cut.
    if (cmd.bmic_transfer() && data.size() > cmd.bmic_transfer()) data.resize(cmd.bmic_transfer());
    return Reply::ok(std::move(data));
}

bool password_of(const encryption::Model& s, const Bytes& p) {
    const uint32_t role = le32(p, kRoleFlag);
    return role <= 1 && !s.passwords[role].empty() &&
           text(p, kPassword, kPasswordWidth) == s.passwords[role].substr(0, kPasswordWidth);
}

std::optional<Reply> answer(encryption::Model& s, Model& m, const Command& cmd) {
    if (!cmd.is_bmic() || cmd.lun_addressed() || cmd.bmic_command() != fixture::cmd::kEncryption) return std::nullopt;
    const uint32_t sub = cmd.bmic_address();
    const Bytes& p = cmd.write_data;
    if (cmd.bmic_read()) {
        if (sub == kPageBootPassword) {
            Buffer b(kBootStatusSize);
            // Built anew on each read because the lock is known only here; a password that is set
            // and locked gives 3.
            b.put_u16(0, static_cast<uint16_t>((s.boot_password.empty() ? 0 : kBootSet) | (m.locked ? kBootLocked : 0) |
                                               (s.boot_state == 1 ? kBootSuspended : 0)));
            return read_of(cmd, b.bytes);
        }
        if (sub == kPagePasswordStatus) {
            Buffer b(kPasswordStatusSize);
            // The counts land at bytes 4 and 12 of the 20-byte page.
            for (uint32_t role = 0; role < 2; ++role) b.put_u32(kRoleEntry + kRoleEntrySize * role, m.attempts[role]);
            return read_of(cmd, b.bytes);
        }
        return std::nullopt;
    }
    switch (sub) {
    case kVerifyPassword: {
        // Counted before the checks, so refused attempts are included.
        ++m.verifications;
        const uint32_t role = le32(p, kRoleFlag);
        // With no attempt left even the right password is refused, which also keeps the unsigned
        // count from wrapping below zero.
        if (role > 1 || m.attempts[role] == 0) return refuse();
        if (!password_of(s, p)) {
            --m.attempts[role];
            return refuse();
        }
        return std::nullopt;  // the encryption model accepts it
    }
    case kResetPassword:
        // Without the first test, an empty payload would match an answer that was never set.
        if (s.answer.empty() || text(p, kAnswer, 64) != s.answer) return refuse();
        s.passwords[0] = text(p, kNewPassword, kPasswordWidth);
        return Reply::ok();
    case kImportKey:
        if (!password_of(s, p)) return refuse();
        m.imported.push_back(text(p, kForeignKey, 32));
        return Reply::ok();
    case kRescan:
        ++m.rescans;
        return Reply::ok();
    case kUnlock:
        // The first byte must be 1 and the password follows it; the check for an empty payload
        // protects the access to p[0].
        if (s.boot_password.empty() || p.empty() || p[0] != 1 ||
            text(p, kUnlockPassword, kUnlockPasswordWidth) != s.boot_password)
            return refuse();
        m.locked = false;
        return Reply::ok();
    default:
        return std::nullopt;
    }
}

}  // namespace

Installed install(Controller& controller) {
    auto model = std::make_shared<Model>();
    // This shared cell breaks a circle: the handler must be in place before encryption::install so
    // that it is called first, yet it needs the model which that call creates. It stays null until
    // then.
    auto state = std::make_shared<encryption::Model*>(nullptr);
    Handler previous = controller.handler;
    Controller* c = &controller;
    controller.handler = [model, state, previous, c](const Command& cmd) -> std::optional<Reply> {
        if (previous)
            if (auto r = previous(cmd)) return r;
        // A stored error passes through untouched, so it costs no attempt and leaves the lock as
        // it is.
        if (!*state || c->bmic_errors.count({cmd.bmic_command(), cmd.bmic_address(), cmd.bmic_index()}))
            return std::nullopt;
        return answer(**state, *model, cmd);
    };
    // The encryption model answers after the operations.
    encryption::Model& s = encryption::install(controller);
    *state = &s;
    return {s, *model};
}

}  // namespace sim::encryption::operations
