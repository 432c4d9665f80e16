// The managed-SED model of the simulated controller.
#include "managed_sed.h"

#include <memory>

#include "config_fixture.h"
#include "fixture.h"

namespace sim::managed_sed {

namespace {

namespace cmd = fixture::cmd;

// dwManagedSEDModeStatus (IDENTIFY_CONTROLLER offset 540).
constexpr uint32_t kModeEnabled = 1u << 0, kModeLocal = 1u << 1, kModeRemote = 1u << 2;
constexpr uint32_t kModeAdapterPassword = 1u << 3, kModeKMSInactive = 1u << 4, kModeKeyExtracted = 1u << 6;
constexpr uint32_t kModePendingFirmwareIncompatible = 1u << 7;
// dwStatus of page 2.
constexpr uint32_t kStatusWaitingOnAdapterPassword = 1u << 0, kStatusForeignPresent = 1u << 3;
// Page and payload layouts.
constexpr size_t kText = 32, kBitmap = 128;
constexpr size_t kAdapterStatusSize = 6, kCountdown = 1, kAttempts = 5;
// The identifier page is one byte longer than its 32-byte text, so a full-width identifier is
// still followed by a zero.
constexpr size_t kIdentifierPageSize = 33, kExtendedSize = 520, kExtendedIdentifier = 8, kKMSSize = 4;
constexpr uint16_t kKMSIndex = 0x100;
constexpr size_t kLocalAdapterPassword = 0, kLocalMasterKey = 32, kLocalIdentifier = 64;  // sub 1
constexpr size_t kNewAdapterPassword = 0, kAuthenticatingKey = 32;                        // sub 2
constexpr size_t kCurrentKey = 0, kNewKey = 32, kNewIdentifier = 64;                      // subs 3, 0x0D
// The remote identifier carries its own length at 64 and is taken as raw bytes from 68, unlike the
// zero-ended text fields.
constexpr size_t kRemoteIdentifierLength = 64, kRemoteIdentifier = 68, kRemoteIdentifierField = 256;
constexpr size_t kPSIDDrive = 0, kPSID = 4;  // sub 7
// The key follows directly after the 128-byte drive bitmap.
constexpr size_t kForeignKey = 128;          // sub 0x0A
// These are the feature bits the model decides; lay_out() leaves the others in the identify reply
// alone.
constexpr uint32_t kDriveBits = kDriveSED | kDriveLocked | kDriveFactoryState | kDriveOwned | kDriveForeign;

// Reading stops at the first zero, the field's width or the payload's end, so a short payload
// gives a shorter or empty string rather than a read out of range.
std::string text(const Bytes& b, size_t off, size_t width) {
    std::string s;
    for (size_t i = off; i < off + width && i < b.size() && b[i] != 0; ++i) s.push_back(static_cast<char>(b[i]));
    return s;
}
// A key field holds exactly the key's bytes, zeros among them included, and zeros after.
bool field_holds(const Bytes& b, size_t off, const std::string& key) {
    // A payload that ends inside the field never matches. For a two-byte key, the other 30 bytes
    // must be zero.
    if (b.size() < off + kText || key.size() > kText) return false;
    for (size_t i = 0; i < kText; ++i)
        if (b[off + i] != (i < key.size() ? static_cast<uint8_t>(key[i]) : 0)) return false;
    return true;
}
// The drives a bitmap names.
std::vector<uint16_t> named(const Bytes& b) {
    // Drive n is bit n % 8 of byte n / 8, so 0x04 in byte 1 names drive 10. Bytes missing from a
    // short bitmap count as zeros, and the result is ascending.
    std::vector<uint16_t> out;
    for (size_t n = 0; n < kBitmap * 8; ++n)
        if (n / 8 < b.size() && (b[n / 8] >> (n % 8)) & 1) out.push_back(static_cast<uint16_t>(n));
    return out;
}

// Joins the Model, which the caller may edit, to the controller's reply buffers. State flows one
// way, from the model to the buffers through lay_out(), so a change made only in a buffer is
// overwritten if it lies in a field laid out here. The controller is held by reference and must
// outlive the engine.
class Engine {
public:
    Engine(Controller& c, std::shared_ptr<Model> m) : c_(c), m_(std::move(m)) {}

    void lay_out() {
        const Model& m = *m_;
        c_.bmic_buffer(cmd::kIdentifyController).put_u32(fixture::identify::kManagedSEDModeStatus, m.mode_status());
        page(kPageStatus, 8).put_u32(0, m.status());
        page(kPageAdapterPassword, kAdapterStatusSize)
            .put_u8(0, m.adapter_password.empty() ? 0 : 1)
            .put_u32(kCountdown, m.countdown)
            .put_u8(kAttempts, m.attempts_left);
        // The page is zeroed first so that a shorter identifier leaves no tail of the one before
        // it.
        page(kPageMasterKeyIdentifier, kIdentifierPageSize)
            .put_bytes(0, Bytes(kIdentifierPageSize, 0))
            .put_text(0, m.identifier, kText, 0);
        page(kPageMasterKeyIdentifierExtended, kExtendedSize)
            .put_bytes(0, Bytes(kExtendedSize, 0))
            .put_u32(0, static_cast<uint32_t>(m.remote_identifier.size()))
            .put_text(kExtendedIdentifier, m.remote_identifier, kRemoteIdentifierField, 0);
        page(kPageKMSStatus, kKMSSize, kKMSIndex).put_u32(0, m.kms_action);
        for (const auto& [number, d] : m.drives) {
            Buffer& id = config::pd_identify(c_, number);
            // The model's bits are cleared before they are set again, so a state that has ended
            // disappears. A SED that is owned and locked gets 0x821.
            uint32_t f = id.u32(config::pd::kDriveFeatureFlags) & ~kDriveBits;
            f |= (d.sed ? kDriveSED : 0) | (d.locked ? kDriveLocked : 0) | (d.factory ? kDriveFactoryState : 0) |
                 (d.owned ? kDriveOwned : 0) | (d.foreign ? kDriveForeign : 0);
            id.put_u32(config::pd::kDriveFeatureFlags, f);
        }
    }

    std::optional<Reply> answer(const Command& command) {
        if (!command.is_bmic() || command.lun_addressed()) return std::nullopt;
        // Laying out before the opcode is examined lets identify and page reads, which are passed
        // on below, see the model's current state.
        lay_out();
        if (command.bmic_command() != cmd::kManagedSED || command.bmic_read()) return std::nullopt;
        // A write with an entry in bmic_errors is passed on before it can change the model or its
        // counters.
        if (c_.bmic_errors.count({command.bmic_command(), command.bmic_address(), command.bmic_index()}))
            return std::nullopt;
        const auto sub = static_cast<uint8_t>(command.bmic_address());
        const bool ok = apply(sub, command.write_data);
        // This runs for refused writes too, because a failed unlock has already lowered
        // attempts_left.
        lay_out();
        if (ok) {
            m_->accepted.emplace_back(sub, command.write_data);
            return std::nullopt;
        }
        ++m_->refused;
        // Sense key 5 is ILLEGAL REQUEST, and 0x26/0x00 is INVALID FIELD IN PARAMETER LIST.
        return Reply::check_condition(0x05, 0x26, 0x00);
    }

private:
    Buffer& page(uint32_t n, size_t size, uint16_t index = 0) {
        Buffer& b = config::managed_sed_page(c_, n, index);
        // Pages only grow here, so a longer one that is already laid out keeps its size.
        if (b.size() < size) b.resize(size);
        return b;
    }

    bool key_matches(const Bytes& p, size_t at) const {
        const Model& m = *m_;
        // Mode 3 skips the comparison, since kEnableRemote stores no master key to compare with.
        return m.mode == 3 || text(p, at, kText) == m.master_key;
    }

    template <class Change>
    bool each_drive(const Bytes& p, Change change) {
        // An empty bitmap is refused. All numbers are looked up before the first change, so one
        // unknown drive refuses the write with nothing altered, and operator[] below cannot create
        // drives.
        const std::vector<uint16_t> drives = named(p);
        if (drives.empty()) return false;
        for (uint16_t n : drives)
            if (!m_->drives.count(n)) return false;
        for (uint16_t n : drives)
            if (!change(m_->drives[n])) return false;
        return true;
    }

    // Returns whether the write is accepted; answer() turns false into the CHECK CONDITION and
    // counts it. The case labels are the write sub-commands, whose values overlap those of the
    // read pages.
    bool apply(uint8_t sub, const Bytes& p) {
        Model& m = *m_;
        switch (sub) {
        case kEnableLocal:
            // Only a disabled controller can enter local mode, and it needs a master key; the
            // adapter password and the identifier may be empty.
            if (m.mode != 1 || text(p, kLocalMasterKey, kText).empty()) return false;
            m.mode = 2;
            m.adapter_password = text(p, kLocalAdapterPassword, kText);
            m.master_key = text(p, kLocalMasterKey, kText);
            m.identifier = text(p, kLocalIdentifier, kText);
            return true;
        case kAdapterPassword:
            if (m.mode == 1 || !key_matches(p, kAuthenticatingKey)) return false;
            // An empty field removes the password, and mode_status() then drops its bit unless
            // adapter_password_state holds it up.
            m.adapter_password = text(p, kNewAdapterPassword, kText);
            return true;
        case kChangeLocalMasterKey:
            if (m.mode != 2 || !key_matches(p, kCurrentKey)) return false;
            // An empty new key or identifier means keep the old one, so either can be changed
            // alone once the current key matches.
            if (const std::string key = text(p, kNewKey, kText); !key.empty()) m.master_key = key;
            if (const std::string id = text(p, kNewIdentifier, kText); !id.empty()) m.identifier = id;
            return true;
        case kDisable:
            m.mode = 1;
            // The secrets and identifiers of both enabled modes go, while the drives keep their
            // states.
            m.master_key = m.identifier = m.remote_identifier = m.adapter_password = "";
            m.adapter_password_state = m.waiting_on_adapter_password = false;
            return true;
        case kUnlock:
            // Each wrong password costs one attempt and a right one does not refill them. From 5,
            // five wrong ones reach 0, after which even the right password is refused.
            if (!m.waiting_on_adapter_password || m.attempts_left == 0) return false;
            if (text(p, 0, kText) != m.adapter_password) {
                --m.attempts_left;
                return false;
            }
            m.waiting_on_adapter_password = false;
            // Foreign drives stay locked here; kImport is what unlocks them.
            for (auto& [n, d] : m.drives)
                if (d.owned && !d.foreign) d.locked = false;
            return true;
        case kRevert:
            return each_drive(p, [](Drive& d) {
                if (!d.owned || d.foreign) return false;
                // The fresh Drive takes the defaults: factory state, not owned, not foreign, not
                // locked. The PSID has to be carried over, or a later PSID revert would be
                // refused.
                d = Drive{.sed = true, .psid = d.psid};
                return true;
            });
        case kPSIDRevert: {
            // find() does not add a drive for an unknown number. Neither the mode nor ownership is
            // consulted, so the PSID also resets a locked or foreign drive.
            const auto it = m.drives.find(static_cast<uint16_t>(le32(p, kPSIDDrive)));
            if (it == m.drives.end() || it->second.psid.empty() || text(p, kPSID, kText) != it->second.psid)
                return false;
            it->second = Drive{.sed = true, .psid = it->second.psid};
            return true;
        }
        case kTakeOwnership:
            if (m.mode == 1) return false;
            return each_drive(p, [](Drive& d) {
                if (!d.sed || !d.factory) return false;
                d.factory = false;
                d.owned = true;
                return true;
            });
        case kImport:
            // The key is checked before any drive changes, and with field_holds() because text()
            // would cut a key at its first zero byte.
            if (m.mode == 1 || !field_holds(p, kForeignKey, m.foreign_key)) return false;
            return each_drive(p, [](Drive& d) {
                if (!d.foreign) return false;
                d.foreign = d.locked = false;
                return true;
            });
        case kChangeRemoteMasterKey:
            if (m.mode != 3) return false;
            // A length of 0 or above 256 leaves the identifier as it was, yet the write is still
            // accepted.
            if (const uint32_t n = le32(p, kRemoteIdentifierLength); n > 0 && n <= kRemoteIdentifierField)
                m.remote_identifier.assign(p.begin() + kRemoteIdentifier, p.begin() + kRemoteIdentifier + n);
            return true;
        case kEnableRemote:
            if (m.mode != 1) return false;
            // Only the mode changes here; the remote identifier arrives with
            // kChangeRemoteMasterKey.
            m.mode = 3;
            return true;
        default:
            return m.mode != 1;  // securing logical drives and the rest: accepted while enabled
        }
    }

    Controller& c_;
    std::shared_ptr<Model> m_;
};

}  // namespace

uint32_t Model::mode_status() const {
    const uint32_t firmware = pending_firmware_incompatible ? kModePendingFirmwareIncompatible : 0;
    // While disabled, the other bits stay clear even if a password or KMS state is set in the
    // model.
    if (mode == 1) return firmware;
    // Mode 0 gives the enabled bit alone. Mode 2 with an adapter password gives 0x0B, and mode 3
    // with its key obtained and no password gives 0x45.
    uint32_t s = kModeEnabled | firmware | (mode == 2 ? kModeLocal : mode == 3 ? kModeRemote : 0);
    if (!adapter_password.empty() || adapter_password_state) s |= kModeAdapterPassword;
    if (kms_inactive) s |= kModeKMSInactive;
    if (mode == 3 && remote_key_obtained) s |= kModeKeyExtracted;
    return s;
}

uint32_t Model::status() const {
    // These two bits always come from the model's own state, so other_status cannot set them.
    uint32_t s = other_status & ~(kStatusWaitingOnAdapterPassword | kStatusForeignPresent);
    if (waiting_on_adapter_password) s |= kStatusWaitingOnAdapterPassword;
    for (const auto& [n, d] : drives)
        if (d.foreign) s |= kStatusForeignPresent;
    return s;
}

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    auto engine = std::make_shared<Engine>(controller, model);
    Handler previous = controller.handler;
    controller.handler = [engine, previous](const Command& command) -> std::optional<Reply> {
        // The earlier handler goes first; a command it answers neither reaches the engine nor
        // causes a layout.
        if (previous)
            if (auto r = previous(command)) return r;
        return engine->answer(command);
    };
    return *model;
}

}  // namespace sim::managed_sed
