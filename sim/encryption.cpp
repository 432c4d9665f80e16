// The encryption model of the simulated controller.
#include "encryption.h"

#include <memory>

#include "config_fixture.h"
#include "fixture.h"

namespace sim::encryption {

namespace {

namespace cmd = fixture::cmd;
namespace lds = config::lds;

// Keeps a controller's encryption state in a Model and lays it out in the buffers that BMIC reads
// return. An earlier handler has the first say; after it, the Engine lays the model out for each
// BMIC command sent to the controller itself, and applies writes of the encryption command. It
// gives no reply to reads and accepted writes, so the built-in answer serves the buffers and
// journals the writes; only refusals are answered here. The caller and the Engine share one Model,
// so changes from either side show in the next read.
constexpr uint32_t kModelBits = kEnabled | kLocalKeyMode | kKeyCacheEnabled | kOfficerPasswordSet | kUserPasswordSet |
                                kFirmwareLocked | kRecoverySet | kLocalKeySet | kPlaintextAllowed | kRemoteKeySet;

// Payload offsets: the authenticating password (16) and its role flag.
constexpr size_t kPassword = 0, kRoleFlag = 16, kData = 20;
constexpr size_t kPasswordWidth = 16;
// 0x0C: new role flag, new password, authenticating role flag, password.
constexpr size_t kNewRole = 0, kNewPassword = 4, kAuthRole = 20, kAuthPassword = 24;
// 0x15: question and answer; 0x0E: settings and counts; 0x10 and 0x22: logical drive.
constexpr size_t kQuestion = 20, kAnswer = 276, kKeyCacheFirst = 24, kKeyCacheSecond = 26;
// Family and code are two 16-bit values that split the four bytes at 20, where other commands hold
// one 32-bit value.
constexpr size_t kFamily = 20, kCode = 22, kLogicalDrive = 24;
// Page layouts.
constexpr size_t kRecoverySize = 256, kBootStatusSize = 4, kKekCacheSize = 20, kIkekSize = 4;
constexpr size_t kKekFirstCurrent = 8, kKekSecondCurrent = 14, kKekSettings = 16;

// A text field: its bytes up to the first zero or the width.
std::string text(const Bytes& b, size_t off, size_t width) {
    std::string s;
    // Both the width and the end of the payload stop the copy, so a field beyond a short payload
    // reads as empty.
    for (size_t i = off; i < off + width && i < b.size() && b[i] != 0; ++i) s.push_back(static_cast<char>(b[i]));
    return s;
}

Reply refuse(Model& m) {
    ++m.refused;
    return Reply::check_condition(0x05, 0x26, 0x00);  // invalid field in the parameter list
}

// The controller is held by reference while its handler owns the engine, so a copy of that handler
// must not be called after the controller is gone.
class Engine {
public:
    Engine(Controller& c, std::shared_ptr<Model> m) : c_(c), m_(std::move(m)) {}

    void lay_out() {
        Model& m = *m_;
        c_.bmic_buffer(cmd::kIdentifyController).put_u32(fixture::identify::kEncryptionStatus, m.status());
        // Only the question is laid out; the answer stays in the model.
        page(kPageRecovery, kRecoverySize).put_bytes(0, Bytes(kRecoverySize, 0)).put_text(0, m.question, 256, 0);
        // Bit 0 says a password is set and bit 2 that it is suspended: a password in state 1 gives
        // 5, in state 2 it gives 1.
        const uint16_t boot = static_cast<uint16_t>((m.boot_password.empty() ? 0 : 1) | (m.boot_state == 1 ? 4 : 0));
        page(kPageBootPassword, kBootStatusSize).put_u16(0, boot);
        page(kPageKekCache, kKekCacheSize)
            .put_u16(kKekFirstCurrent, m.first_count)
            .put_u16(kKekSecondCurrent, m.second_count)
            .put_u32(kKekSettings, m.key_cache);
        page(kPageIkek, kIkekSize).put_bytes(0, m.ikek.data(), m.ikek.size());
        // A drive whose flags drop to 0 must keep its map entry, because this loop is what writes
        // the 0 over the old flags in its buffer.
        for (const auto& [ld, flags] : m.volatile_keys) {
            Buffer& s = c_.bmic_buffer(cmd::kSenseLogicalDriveStatus, 0, ld);
            if (s.size() < lds::kSize) s.resize(lds::kSize);
            s.put_u8(lds::kAdditionalEncryptionFlags, flags);
        }
    }

    std::optional<Reply> answer(const Command& cmd) {
        if (!cmd.is_bmic() || cmd.lun_addressed()) return std::nullopt;
        // What a test changed in the model shows in the next read.
        lay_out();
        if (cmd.bmic_command() != cmd::kEncryption) return std::nullopt;
        // A stored error leaves before apply runs, so a command made to fail does not change the
        // model.
        if (c_.bmic_errors.count({cmd.bmic_command(), cmd.bmic_address(), cmd.bmic_index()})) return std::nullopt;
        if (cmd.bmic_read()) {
            // Runs before the built-in answer takes the buffer, so a changed state already shows
            // in this read.
            if (cmd.bmic_address() == kPageIkek) read_ikek();
            return std::nullopt;
        }
        const bool accepted = apply(static_cast<uint8_t>(cmd.bmic_address()), cmd.write_data);
        lay_out();
        // An accepted write falls through to the built-in answer, which journals it.
        return accepted ? std::nullopt : std::optional<Reply>(refuse(*m_));
    }

private:
    Buffer& page(uint32_t n, size_t size) {
        Buffer& b = c_.bmic_buffer(cmd::kEncryption, n);
        // A page only grows, so a larger buffer set up beforehand keeps its further bytes.
        if (b.size() < size) b.resize(size);
        return b;
    }

    // The role flag names the role whose password follows; a role without a
    // password cannot authenticate.
    bool authenticated(const Bytes& p, size_t password_at, size_t role_at, size_t width = kPasswordWidth) const {
        const uint32_t role = le32(p, role_at);
        // The range check must come first, since role indexes an array of two.
        if (role > 1 || m_->passwords[role].empty()) return false;
        // Both sides are cut to the width: with width 15, a stored password of 16 characters
        // matches on its first 15.
        return text(p, password_at, width) == m_->passwords[role].substr(0, width);
    }

    void read_ikek() {
        Model& m = *m_;
        // Reads count only once a key is set. With ikek_pending_reads at 3, the first three reads
        // see counts 0, 1 and 2 and still answer the pending state; the fourth sees 3 and moves on
        // to the outcome.
        if (m.remote_key.empty() || m.ikek_reads++ < m.ikek_pending_reads) return;
        m.ikek = m.ikek_outcome.value_or(outcome_);
        // The layout made at the start of answer still holds the pending state, so the page is
        // written again.
        lay_out();
    }

    bool set_password(const Bytes& p) {
        Model& m = *m_;
        const std::string fresh = text(p, kNewPassword, kPasswordWidth);
        const uint32_t role = le32(p, kAuthRole);
        if (fresh.empty()) {
            // Without a new password, the first crypto officer password is set
            // unauthenticated; later the command only authenticates.
            if (!m.configured() && role == 0 && le32(p, kNewRole) == 0) {
                // The first password arrives in the authenticating field, as the field for a new
                // one is empty in this form.
                m.passwords[0] = text(p, kAuthPassword, kPasswordWidth);
                return !m.passwords[0].empty();
            }
            return authenticated(p, kAuthPassword, kAuthRole);
        }
        const uint32_t target = le32(p, kNewRole);
        // The officer may set either password, the user only its own. A role without a password
        // cannot authenticate, so the first user password has to come from the officer.
        if (!authenticated(p, kAuthPassword, kAuthRole) || target > 1 || (role == 1 && target == 0)) return false;
        m.passwords[target] = fresh;
        return true;
    }

    bool volatile_key(const Bytes& p) {
        // The lookup creates a missing entry with flags 0, even when the code below is then
        // refused.
        uint8_t& flags = m_->volatile_keys[static_cast<uint16_t>(le32(p, kLogicalDrive))];
        // Family goes in the high byte and code in the low one: family 1 with code 3 is 0x103.
        switch (le16(p, kFamily) << 8 | le16(p, kCode)) {
        case 0x000:
            flags = 0;
            return true;
        case 0x001:
            flags |= 1;
            return true;
        case 0x100:
            // A backup can be made only while volatile keys are on.
            if (!(flags & 1)) return false;
            flags |= 2;
            return true;
        case 0x101:
            // Changes nothing; it succeeds only if a backup exists.
            return (flags & 2) != 0;
        case 0x102:
            flags &= static_cast<uint8_t>(~2);
            return true;
        case 0x103:
            flags = 3;
            return true;
        default:
            return false;
        }
    }

    bool apply(uint8_t sub, const Bytes& p) {
        Model& m = *m_;
        // Handled before the common check because its password and role sit at other offsets.
        if (sub == kSetPassword) return set_password(p);
        if (sub == kClear) {
            // A default Model supplies the cleared values. The chosen key-exchange outcome and the
            // number of pending reads are left as the caller set them.
            const Model fresh;
            m.passwords = fresh.passwords;
            m.question = m.answer = m.boot_password = m.local_key = m.remote_key = "";
            m.boot_state = 0;
            m.key_management = m.key_cache = 0;
            m.firmware_locked = false;
            m.ikek = fresh.ikek;
            return true;
        }
        // The key cache command carries 15 characters of the password.
        const size_t width = sub == kSetKeyCache ? kPasswordWidth - 1 : kPasswordWidth;
        if (!authenticated(p, kPassword, kRoleFlag, width)) return false;
        switch (sub) {
        case kSetIkek:
            // Accepted in the form that fits whether a key-exchange key was set before.
            outcome_ = m.remote_key.empty() ? IkekState{3, 0, 3} : IkekState{0, 3, 0};
            // Must follow the choice of outcome_, which tests whether an earlier key is present;
            // stored first, every key would look like a replacement.
            m.remote_key = text(p, kData, 64);
            m.ikek = m.ikek_pending;
            // Restarts the count, so each new key goes through its pending reads again.
            m.ikek_reads = 0;
            return true;
        case kSetKeyManagement:
            m.key_management = le32(p, kData);
            return true;
        case kSetKeyCache:
            m.key_cache = le32(p, kData);
            m.first_count = le16(p, kKeyCacheFirst);
            m.second_count = le16(p, kKeyCacheSecond);
            return true;
        case kVolumeAction:
            m.volume_actions.emplace_back(le32(p, kData), le32(p, kLogicalDrive));
            return true;
        case kUnlockFirmware:
            // Zero locks the firmware and any other value unlocks it.
            m.firmware_locked = le32(p, kData) == 0;
            return true;
        case kSetKey:
            m.local_key = text(p, kData, 32);
            return true;
        case kVerifyPassword:
            return true;
        case kSetRecovery:
            m.question = text(p, kQuestion, 256);
            m.answer = text(p, kAnswer, 64);
            return true;
        case kSetBootPassword:
            m.boot_password = text(p, kData, 128);
            m.boot_state = 2;
            return !m.boot_password.empty();
        case kVolatileKeyState:
            return volatile_key(p);
        default:
            if (sub >= kBootPasswordState0 && sub <= kBootPasswordState2) {
                // The sub-command carries the state: 0x1C - 0x1B = 1, suspended. State 0 also
                // drops the password, which clears the set bit on the boot page.
                m.boot_state = static_cast<uint8_t>(sub - kBootPasswordState0);
                if (m.boot_state == 0) m.boot_password.clear();
                return true;
            }
            return true;  // not modelled: accepted as sent
        }
    }

    Controller& c_;
    std::shared_ptr<Model> m_;
    // This initial value serves when a caller fills remote_key directly and no key command has
    // chosen an outcome.
    IkekState outcome_{3, 0, 3};
};

}  // namespace

uint32_t Model::status() const {
    // Modelled bits are removed first, so one that was set at install cannot outlive its field.
    // Setting bits do not map one to one: key_management 7 gives bits 0, 2 and 19, or 0x80005.
    uint32_t s = other_status & ~kModelBits;
    if (key_management & 1) s |= kEnabled;
    if (key_management & 2) s |= kLocalKeyMode;
    if (key_management & 4) s |= kPlaintextAllowed;
    if (key_cache & 1) s |= kKeyCacheEnabled;
    if (!passwords[0].empty()) s |= kOfficerPasswordSet;
    if (!passwords[1].empty()) s |= kUserPasswordSet;
    if (firmware_locked) s |= kFirmwareLocked;
    if (!question.empty()) s |= kRecoverySet;
    if (!local_key.empty()) s |= kLocalKeySet;
    if (!remote_key.empty()) s |= kRemoteKeySet;
    return s;
}

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    // Read before the first layout overwrites the field, so the identify buffer has to be filled
    // before install for its further bits to be kept.
    model->other_status = controller.bmic_buffer(cmd::kIdentifyController).u32(fixture::identify::kEncryptionStatus);
    auto engine = std::make_shared<Engine>(controller, model);
    Handler previous = controller.handler;
    controller.handler = [engine, previous](const Command& cmd) -> std::optional<Reply> {
        if (previous)
            if (auto r = previous(cmd)) return r;
        return engine->answer(cmd);
    };
    // The handler's engine owns the model, so the reference is valid only while that handler or a
    // copy of it exists.
    return *model;
}

}  // namespace sim::encryption
