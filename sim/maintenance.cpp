// Log, LED and drive-maintenance models of the simulated controller.
#include "maintenance.h"

#include <algorithm>
#include <memory>

#include "config_fixture.h"
#include "sim_internal.h"

namespace sim {

namespace logs {

// The cast keeps the low 8 bits, so with seed 0 byte 36 is 252 and byte 37 wraps to 3.
Bytes Model::pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    chain(controller, [model](const Command& cmd) -> std::optional<Reply> {
        if (!cmd.bmic_read() || cmd.bmic_command() != kReadControllerLog) return std::nullopt;
        Model& m = *model;
        // An index of 0x0105 splits into selector 5 and flag 1.
        const uint8_t selector = cmd.bmic_index() & 0xFF, flag = cmd.bmic_index() >> 8;
        // operator[] adds an empty log for a selector that has none, so such a read answers size 0
        // or zeros instead of failing.
        const Bytes& log = m.logs[selector];
        if (flag == 0) {
            if (m.fail_size) return Reply::illegal_request();
            // An entry in `reported` wins over the real length, so the size word can disagree with
            // the content served below.
            const uint32_t size = m.reported.count(selector) ? m.reported[selector] : static_cast<uint32_t>(log.size());
            return read_answer(cmd, Buffer(4).put_u32(0, size).bytes);
        }
        // The && stops before the increment while fail_content_read is unset, so content reads are
        // counted only while it is set. With it set to 1, the first read passes at count 0 and the
        // second is refused.
        if (m.fail_content_read && *m.fail_content_read == m.content_reads++) return Reply::illegal_request();
        // Clamping the start to the log's end keeps both iterators in range. From a 100-byte log,
        // 16 bytes at address 96 give 4 log bytes and 12 zeros; at address 200 all 16 are zeros.
        const size_t from = std::min<size_t>(cmd.bmic_address(), log.size());
        Bytes out(log.begin() + static_cast<ptrdiff_t>(from),
                  log.begin() + static_cast<ptrdiff_t>(std::min(log.size(), from + cmd.bmic_transfer())));
        out.resize(cmd.bmic_transfer(), 0);
        return Reply::ok(out);
    });
    return *model;
}

}  // namespace logs

namespace leds {

Bytes Model::buffer() const {
    Buffer b(kSize);
    b.put_u32(kDuration, duration)
        .put_u32(kElapsed, elapsed)
        .put_u16(kOffsetToExtendedFlags, offset)
        .put_u16(kMaximumPhysicalDevices, count)
        .put_u32(kTotalLength, total)
        .put_u32(kFixedLength, fixed);
    // The legacy flags fill bytes 8 to 263 and so end right before kOffsetToExtendedFlags at 264.
    for (size_t i = 0; i < 256; ++i) b.put_u8(kMaintenanceFlags + i, legacy);
    // Flags that would land past the buffer are dropped; with the default offset of 276, drive 747
    // is the last that fits.
    for (const auto& [pd, flag] : flags)
        if (size_t{offset} + pd < kSize) b.put_u8(size_t{offset} + pd, flag);
    b.resize(kSize);
    return b.bytes;
}

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    chain(controller, [model](const Command& cmd) -> std::optional<Reply> {
        Model& m = *model;
        if (cmd.bmic_read() && cmd.bmic_command() == kSense) {
            // The answer is built before time advances, so a sense right after a write reports the
            // elapsed value written. With 0 written and a tick of 5, successive senses report 0, 5
            // and 10.
            Reply r = read_answer(cmd, m.buffer());
            m.elapsed += m.tick;
            return r;
        }
        if (cmd.bmic_read() || cmd.bmic_command() != kWrite) return std::nullopt;
        const Bytes& w = cmd.write_data;
        m.duration = le32(w, kDuration);
        m.elapsed = le32(w, kElapsed);
        // A write replaces the whole flag set: a drive whose byte is zero, or lies past the data
        // sent, ends up without a flag.
        m.flags.clear();
        // The model's own offset and count decide where flags are read, not the fields in the
        // payload; by default these are bytes 276 to 291.
        for (uint16_t pd = 0; pd < m.count && size_t{m.offset} + pd < w.size(); ++pd)
            if (w[m.offset + pd]) m.flags[pd] = w[m.offset + pd];
        return Reply::ok();
    });
    return *model;
}

}  // namespace leds

namespace drive_ops {

const std::string kMNPGuardText =
    "Reset of the drive statistics kept since the factory: every counter returns to 0";

namespace {

// The drive a disable payload names, as the controller reads it (u32 at 0).
void set_working(Controller& c, uint32_t pd, bool working) {
    // The identify reply is edited in place, and only bit 0 changes: flags of 0x83 become 0x82 on
    // disable.
    Buffer& id = config::pd_identify(c, static_cast<uint16_t>(pd));
    const uint8_t flags = id.u8(config::pd::kDeviceFlags);
    id.put_u8(config::pd::kDeviceFlags, working ? flags | 0x1 : flags & ~0x1);
}

}  // namespace

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    // The handler keeps a plain pointer, so the controller must stay alive and in place for as
    // long as the handler can run.
    Controller* c = &controller;
    chain(controller, [model, c](const Command& cmd) -> std::optional<Reply> {
        Model& m = *model;
        const uint8_t command = cmd.bmic_command();
        // This test comes first and looks at the opcode alone, so it also refuses reads and
        // opcodes the switch does not handle, such as kRequery.
        if (m.refuse.count(command)) return Reply::illegal_request();
        switch (command) {
        case kDisable:
            if (cmd.bmic_read()) return std::nullopt;
            set_working(*c, le32(cmd.write_data, 0), cmd.bmic_address() == kReenable);
            return Reply::ok();
        case kMNPStatistics:
            // Only the low 16 bits of the address select the reset; a read or another reset kind
            // is passed on.
            if (cmd.bmic_read() || (cmd.bmic_address() & 0xFFFF) != kMNPResetGuarded) return std::nullopt;
            // The size test must come first, as it keeps the comparison and the terminator lookup
            // in range. Bytes after the terminating zero are not looked at.
            if (cmd.write_data.size() < kMNPGuardText.size() + 1 ||
                !std::equal(kMNPGuardText.begin(), kMNPGuardText.end(), cmd.write_data.begin()) ||
                cmd.write_data[kMNPGuardText.size()] != 0) {
                ++m.guard_refusals;
                return Reply::illegal_request();
            }
            return std::nullopt;
        case kEnableLogicalDrive:
        case kEnableFailedLogicalDrive:
            c->bmic_buffer(fixture::cmd::kSenseLogicalDriveStatus, 0, cmd.bmic_index()).put_u8(config::lds::kUnitStatus, 0);
            return Reply::ok();
        default:
            return std::nullopt;
        }
    });
    return *model;
}

}  // namespace drive_ops

}  // namespace sim
