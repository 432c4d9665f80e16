// The model and its vendor-message engine: checks every request, reassembles
// write fragments, hands complete commands to the device model and fragments
// the answer within what the host allows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config_fixture.h"
#include "fixture.h"
#include "ld_store.h"
#include "sim_internal.h"

namespace sim {

namespace {

// Plays the controllers behind two calls, get_dev_list() and send(). send() first serves raw
// answers and send faults, then finds the controller and lets Engine::run() check the framing.
// Write fragments gather in a PendingWrite until the last one; the whole command then gets a
// faulted reply or that of builtin_answer(), and a PendingAnswer holds what later continuation
// requests fetch. Breaches of the protocol are recorded as violations, and the exchange goes on
// where it can. The default configuration is loaded on first use unless a test has set up its own.
struct PendingWrite {
    bool active = false;
    uint8_t tag = 0;
    uint8_t next_seq = 0;
    Cdb cdb{};
    Lun lun{};
    uint16_t rx = 0;
    Bytes data;
};

// An answer in the course of delivery. `off` counts the bytes already sent, and `iu` is kept so
// that the later fragments carry the type of the first.
struct PendingAnswer {
    bool active = false;
    uint8_t tag = 0;
    uint8_t iu = 0;
    uint8_t next_seq = 0;
    Bytes data;
    size_t off = 0;
};

// Violation texts; every conversion takes an unsigned long.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string fmt(const char* f, unsigned long a = 0, unsigned long b = 0, unsigned long c = 0) {
    // Longer texts are cut to 199 characters.
    char text[200];
    std::snprintf(text, sizeof text, f, a, b, c);
    return text;
}
#pragma GCC diagnostic pop

// The first matching fault of a kind, consumed by one use; nullopt when none applies.
std::optional<Fault> take_fault(std::vector<Fault>& faults, FaultKind kind, uint32_t medium,
                                const Command* command = nullptr) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        // Medium 0 in a fault matches either medium.
        if (it->kind != kind || it->count == 0 || (it->medium != 0 && it->medium != medium)) continue;
        // A fault with a predicate needs a command to judge, so it does not apply where the caller
        // passes none.
        if (it->when && (!command || !it->when(*command))) continue;
        // A skipped use ends the search, so a later fault of the same kind is not tried for it.
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // Copied first, because the erase below destroys the element.
        Fault f = *it;
        if (it->count > 0 && --it->count == 0) faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// Gives 0 where the plain subtraction would wrap.
size_t room(uint32_t limit, uint32_t header) { return limit > header ? limit - header : 0; }

}  // namespace

// Counts the commands that match `when`: n = 3 skips two and fails the third. An n of 1 or less
// fails the first.
Fault fail_nth(int n, std::function<bool(const Command&)> when, Reply reply) {
    Fault f{.kind = FaultKind::kErrorReply, .count = 1, .skip = n > 1 ? n - 1 : 0, .reply = std::move(reply)};
    f.when = std::move(when);
    return f;
}

// An absent `read` or `index` matches either value. The arguments are captured by copy, since the
// predicate is used after this call returns.
std::function<bool(const Command&)> bmic_command(uint8_t cmd, std::optional<bool> read, std::optional<uint16_t> index) {
    return [=](const Command& c) {
        return c.is_bmic() && c.bmic_command() == cmd && (!read || c.bmic_read() == *read) &&
               (!index || c.bmic_index() == *index);
    };
}

// Keyed by controller and not by medium, so PCIe and I2C messages to one controller share the same
// pending write and answer.
struct Model::State {
    std::map<const Controller*, PendingWrite> writes;
    std::map<const Controller*, PendingAnswer> answers;
};

Model::Model() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as the unique_ptr needs to delete it.
Model::~Model() = default;

Model& model() {
    static Model m;
    return m;
}

void Model::reset() {
    controllers_.clear();
    device_list.clear();
    dev_list_rc.reset();
    dev_list_size.reset();
    dev_list_raw.reset();
    clear_journal();
    faults.clear();
    raw.clear();
    // The maps are keyed by the addresses of the controllers destroyed above, so they must go with
    // them.
    state_ = std::make_unique<State>();
    // An emptied model counts as configured; otherwise the next call would load the default over a
    // test's own setup.
    configured_ = true;
}

void Model::unconfigure() {
    reset();
    // Must follow reset(), which sets the flag to true.
    configured_ = false;
}

void Model::ensure_configured() {
    if (configured_) return;
    // load_default() goes through reset(), which sets configured_, so this setup runs once until
    // unconfigure().
    load_default();
    config::lay_out_arrays(controller());
    ld_store::install(controller());
    // No firmware activation under way and arrays of up to 128 drives, so that
    // the configuration can be changed.
    fixture::ControllerFixture f(controller());
    // 255 is the idle state of online activation.
    f.online_firmware_activation_status().resize(16).put_u8(0, 255);
    f.identify().put_u16(fixture::identify::kMaximumPhysicalDrivesPerLogicalUnit, 128);
    // A new array's drives read back from the extended drive maps (the drives
    // go up to 300), and predictive spare activation is on: the RAID 0 drive
    // keeps its spare and a change still commits.
    f.feature_pages(config::first_use_feature_pages());
    Buffer& parameters = f.controller_parameters();
    namespace cp = fixture::controller_parameters;
    // Adds its flag to those already set in the byte.
    parameters.put_u8(cp::kDriveConfigurationFlags,
                      static_cast<uint8_t>(parameters.u8(cp::kDriveConfigurationFlags) | cp::kPredictiveSpareActivation));
}

Controller& Model::add_controller(uint8_t pcie_eid, uint8_t i2c_eid, const Uuid& uuid, uint32_t phys_addr,
                                  bool entries) {
    configured_ = true;
    // Each controller has its own allocation, so the returned reference stays valid when the
    // vector grows.
    controllers_.push_back(std::make_unique<Controller>());
    Controller& c = *controllers_.back();
    c.pcie_eid = pcie_eid;
    c.i2c_eid = i2c_eid;
    c.uuid = uuid;
    c.phys_addr = phys_addr;
    if (entries) {
        // An endpoint ID of 0 means that the controller is not on that medium, and it gets no list
        // entry there.
        if (pcie_eid) add_entry(c.entry(kPCIe));
        if (i2c_eid) add_entry(c.entry(kI2C));
    }
    return c;
}

Controller* Model::find(uint32_t medium, uint8_t eid) {
    // Without this test, 0 would match a controller that is absent from the medium.
    if (eid == 0) return nullptr;
    for (auto& c : controllers_)
        if ((medium == kPCIe && c->pcie_eid == eid) || (medium == kI2C && c->i2c_eid == eid)) return c.get();
    return nullptr;
}

void Model::load_default() {
    reset();
    Controller& c =
        add_controller(defaults::kPcieEid, defaults::kI2cEid, make_uuid(defaults::kUuidSeed), defaults::kPhysAddr);
    for (uint16_t n : defaults::kDrives) c.add_physical(physical_drive(n));
    c.add_physical(sep_entry(defaults::kSep));
    c.add_physical(expander_entry(defaults::kExpander));
    for (uint16_t n : defaults::kLogical) c.add_logical(logical_drive(n));
    c.add_logical(remote_volume(defaults::kRemote));
    fixture::lay_out_default(c);    // controller buffers of a supported controller
    config::lay_out_server(*this);  // its drives and enclosure, and the second controller
}

int Model::get_dev_list(uint8_t* buffer, uint32_t* size) {
    ensure_configured();
    // Without a size nothing can be reported, and the call is not recorded either.
    if (!size) return -1;
    journal.dev_list_reads.push_back(*size);
    // A forced return code leaves the buffer and the size as they were.
    if (dev_list_rc) return *dev_list_rc;
    // A null buffer counts as no capacity, so nothing is copied and the reported size is 0 unless
    // overridden.
    const uint32_t cap = buffer ? *size : 0;
    if (dev_list_raw) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(dev_list_raw->size(), cap));
        if (n) std::memcpy(buffer, dev_list_raw->data(), n);
        *size = dev_list_size.value_or(n);
        return 0;
    }
    // Entries are copied whole: room for two and a half gives two. The raw list above may end
    // anywhere.
    const size_t whole = std::min<size_t>(device_list.size(), cap / kEntrySize);
    for (size_t i = 0; i < whole; ++i) std::memcpy(buffer + i * kEntrySize, device_list[i].raw.data(), kEntrySize);
    *size = dev_list_size.value_or(static_cast<uint32_t>(whole * kEntrySize));
    return 0;
}

namespace {

// The bytes of one answer fragment with `data` from `header` on.
struct Engine {
    Model& md;
    Model::State& st;
    Controller& ctrl;
    uint32_t medium;
    uint8_t eid;
    size_t index;  // of the message in the journal

    void violate(std::string what) { md.journal.violations.push_back({index, std::move(what)}); }

    // The size in bytes 3 and 4 is big-endian and counts 3 bytes more than the frame, so 13 bytes
    // are announced as 16. The session ID is little-endian.
    static Bytes frame(uint8_t iu, uint8_t flags, uint8_t tag, size_t size) {
        Bytes out(size, 0);
        out[0] = 0x53;
        out[1] = 0x12;
        out[3] = static_cast<uint8_t>((size + 3) >> 8);
        out[4] = static_cast<uint8_t>(size + 3);
        out[5] = flags;
        out[6] = tag;
        out[8] = iu;
        out[9] = static_cast<uint8_t>(kSessionId);
        out[10] = static_cast<uint8_t>(kSessionId >> 8);
        return out;
    }

    // Next fragment of the pending answer: data from `header` on, as much as the
    // host's rx and capacity leave.
    Bytes next_fragment(PendingAnswer& pa, Bytes out, size_t header, uint32_t rx, uint32_t cap) {
        const size_t remaining = pa.data.size() - pa.off;
        // rx includes those 3 extra bytes, the capacity does not. With a 13-byte header, rx 1024
        // and capacity 2048 the fragment takes min(1008, 2035) = 1008 bytes.
        const size_t fit =
            std::min(room(rx, static_cast<uint32_t>(header + 3)), room(cap, static_cast<uint32_t>(header)));
        const size_t chunk = std::min(remaining, fit);
        // Such a fragment makes no progress, and the host would ask for the rest without end.
        if (chunk == 0 && remaining > 0) violate(fmt("no room for answer data (rx %lu, capacity %lu)", rx, cap));
        out.resize(header + chunk);
        std::copy_n(pa.data.begin() + static_cast<std::ptrdiff_t>(pa.off), chunk,
                    out.begin() + static_cast<std::ptrdiff_t>(header));
        pa.off += chunk;
        const bool last = pa.off >= pa.data.size();
        // Set again because the frame was built before the amount of data was known.
        out[3] = static_cast<uint8_t>((out.size() + 3) >> 8);
        out[4] = static_cast<uint8_t>(out.size() + 3);
        // Bit 6 marks the first fragment and is kept from the frame, bit 5 marks the last, and
        // bits 2-4 hold the sequence number. An answer in one piece at number 0 has 0x60, a middle
        // fragment at number 2 has 0x08.
        out[5] = static_cast<uint8_t>((out[5] & 0x40) | (last ? 0x20 : 0) | (pa.next_seq & 7) << 2);
        pa.next_seq = static_cast<uint8_t>((pa.next_seq + 1) & 7);
        pa.active = !last;
        return out;
    }

    Bytes first_answer(PendingAnswer& pa, const Reply& reply, uint8_t tag, uint8_t seq, uint32_t rx, uint32_t cap) {
        // Clears what is left of an earlier answer.
        pa = PendingAnswer{};
        pa.tag = tag;
        // The answer takes the number of the request fragment that completed the command and
        // counts on from there.
        pa.next_seq = seq;
        pa.data = reply.data;
        if (!reply.error) {
            pa.iu = kIuSuccess;
            return next_fragment(pa, frame(kIuSuccess, 0x40, tag, 13), 13, rx, cap);
        }
        pa.iu = kIuError;
        if (rx < kErrorHeader + 3 || cap < kErrorHeader)
            violate(fmt("no room for an error answer (rx %lu, capacity %lu)", rx, cap));
        Buffer b(frame(kIuError, 0x40, tag, kErrorHeader));
        // Up to 256 sense bytes are kept, but the length field at byte 18 is one byte and stops at
        // 255. A test can override both length fields without changing the sense data.
        const size_t slen = std::min<size_t>(reply.sense.size(), 256);
        b.put_u16(13, reply.qualifier);
        b.put_u16(15, reply.len.value_or(static_cast<uint16_t>(slen)));
        b.put_u8(17, reply.scsi_status);
        b.put_u8(18, reply.slen.value_or(static_cast<uint8_t>(std::min<size_t>(slen, 255))));
        b.put_u16(19, reply.command_status);
        b.put_u32(21, reply.count);
        b.put_bytes(33, reply.sense.data(), slen);
        return next_fragment(pa, b.bytes, kErrorHeader, rx, cap);
    }

    // How much answer data the command asks for, read from its own length field where it has one.
    // Counts in blocks are multiplied by 512.
    static uint32_t asked(const Command& c) {
        // The fallback is what rx leaves after an error header and the 3 extra bytes, or 0.
        const uint32_t by_rx = c.rx > kErrorHeader + 3 ? c.rx - (kErrorHeader + 3) : 0;
        switch (c.opcode()) {
        case 0x26:
            // This command counts blocks and has the upper half of its count in bytes 14 and 15.
            if (c.bmic_command() == 0x20)
                return (c.bmic_transfer() | static_cast<uint32_t>(c.cdb[14] << 8 | c.cdb[15]) << 16) * 512u;
            return c.bmic_transfer() ? c.bmic_transfer() : by_rx;
        case 0xC2:
        case 0xC3:
        case 0xC4:
            return c.alloc_length();
        case 0x88:
            return (static_cast<uint32_t>(c.cdb[10]) << 24 | c.cdb[11] << 16 | c.cdb[12] << 8 | c.cdb[13]) * 512u;
        case 0x85:
            return static_cast<uint32_t>(c.cdb[5] << 8 | c.cdb[6]) * 512u;
        default:
            return by_rx;
        }
    }

    std::optional<Bytes> continuation(const Bytes& r, uint8_t flags, uint8_t tag, uint8_t seq, uint16_t rx,
                                      uint32_t cap) {
        if (r.size() != kRequestHeader) violate(fmt("continuation request of %lu bytes, 37 expected", r.size()));
        // The mask leaves out the sequence bits: the top three must be set and the low two clear.
        if ((flags & 0xE3) != 0xE0) violate(fmt("continuation byte 5 is %02lx, E0 | seq << 2 expected", flags));
        for (size_t i = 13; i < r.size() && i < kRequestHeader; ++i)
            if (r[i]) {
                violate(fmt("continuation request byte %lu is %02lx, 0 expected", i, r[i]));
                // One report is enough for a request with several stray bytes.
                break;
            }
        PendingAnswer& pa = st.answers[&ctrl];
        // With nothing to send the exchange ends here; the other breaches are recorded and the
        // answer continues.
        if (!pa.active) {
            violate("continuation request with no answer pending");
            return std::nullopt;
        }
        if (tag != pa.tag) violate(fmt("continuation tag %02lx, %02lx expected", tag, pa.tag));
        if (seq != pa.next_seq) violate(fmt("continuation sequence number %lu, %lu expected", seq, pa.next_seq));
        // The frame has no start flag and carries the pending answer's tag, even when the request
        // had another.
        return next_fragment(pa, frame(pa.iu, 0, pa.tag, 13), 13, rx, cap);
    }

    std::optional<Bytes> run(const Bytes& r, uint32_t cap) {
        const size_t n = r.size();
        // The header fields below are read without further tests, so a shorter request must stop
        // here.
        if (n < 13) {
            violate(fmt("request of %lu bytes, shorter than its 13-byte header", n));
            return std::nullopt;
        }
        if (r[0] != 0x53 || r[1] != 0x12 || r[2] != 0)
            violate(fmt("header bytes %02lx %02lx %02lx, 53 12 00 expected", r[0], r[1], r[2]));
        // A 37-byte request announces 40.
        if (be16(r, 3) != n + 3) violate(fmt("message size %lu, request length %lu + 3 expected", be16(r, 3), n));
        const uint8_t flags = r[5];
        const uint8_t tag = r[6];
        const uint8_t seq = (flags >> 2) & 7;
        const bool sm = flags & 0x40, em = flags & 0x20;
        if (flags & 3) violate(fmt("byte 5 is %02lx, bits 1-0 not zero", flags));
        if (r[7]) violate(fmt("byte 7 is %02lx, 0 expected", r[7]));
        if (r[8] != kIuRequest) violate(fmt("IU type %02lx, 12 expected", r[8]));
        if (le16(r, 9) != kSessionId) violate(fmt("session %04lx, 005C expected", le16(r, 9)));
        const uint16_t rx = le16(r, 11);
        if (rx < 16) violate(fmt("rx %lu, below the 16 bytes of an answer", rx));
        // Bit 7 marks a continuation. It leaves before the 37-byte test because continuation()
        // reports a wrong length itself and can still answer.
        if (flags & 0x80) return continuation(r, flags, tag, seq, rx, cap);
        if (n < kRequestHeader) {
            violate(fmt("request of %lu bytes, shorter than its 37-byte header", n));
            return std::nullopt;
        }

        Lun lun{};
        Cdb cdb{};
        // The LUN takes bytes 13 to 20 and the command block starts at 21.
        std::copy_n(r.begin() + 13, lun.size(), lun.begin());
        std::copy_n(r.begin() + 21, cdb.size(), cdb.begin());
        const size_t data = n - kRequestHeader;

        PendingWrite& pw = st.writes[&ctrl];
        if (pw.active) {
            // The unfinished write is dropped and the new command proceeds as a first fragment.
            if (sm) {
                violate(fmt("new command (sm set) while %lu write bytes of tag %02lx wait for their last fragment",
                            pw.data.size(), pw.tag));
                pw = PendingWrite{};
            } else {
                if (tag != pw.tag) violate(fmt("write fragment tag %02lx, %02lx expected", tag, pw.tag));
                if (seq != pw.next_seq)
                    violate(fmt("write fragment sequence number %lu, %lu expected", seq, pw.next_seq));
                if (cdb != pw.cdb || lun != pw.lun) violate("command block or LUN changed between write fragments");
                if (data == 0) violate("further write fragment without data");
            }
        }
        // Tested afresh and not as an else, since the branch above may just have dropped the old
        // write.
        if (!pw.active) {
            if (!sm) violate("first fragment of a command without sm");
            if (seq != 0) violate(fmt("first fragment with sequence number %lu", seq));
            st.answers[&ctrl] = PendingAnswer{};  // a new command ends any unread answer
            pw.active = true;
            pw.tag = tag;
            pw.cdb = cdb;
            pw.lun = lun;
            pw.rx = rx;
            pw.data.clear();
        }
        pw.data.insert(pw.data.end(), r.begin() + kRequestHeader, r.end());
        // Follows the number received, not the one expected, so a single slip is reported once.
        pw.next_seq = static_cast<uint8_t>((seq + 1) & 7);
        if (!em) {
            if (data == 0) violate("fragment that is not the last carries no write data");
            if (cap < 13) violate(fmt("no room for an answer (capacity %lu)", cap));
            // An interim answer without data that repeats the fragment's number. It leaves the
            // pending answer alone and keeps the write open.
            return frame(kIuSuccess, static_cast<uint8_t>(0x60 | seq << 2), tag, 13);
        }

        Command c;
        c.medium = medium;
        c.eid = eid;
        c.tag = pw.tag;
        c.cdb = pw.cdb;
        c.lun = pw.lun;
        c.write_data = std::move(pw.data);
        c.rx = pw.rx;
        // Needs the command block and rx, so it follows their assignment.
        c.asked = asked(c);
        pw = PendingWrite{};
        md.journal.commands.push_back(c);

        Reply reply;
        // The journal entry is made before this, so a faulted command is recorded too; the device
        // model does not see it.
        if (auto f = take_fault(md.faults, FaultKind::kErrorReply, medium, &md.journal.commands.back())) {
            reply = f->reply;
            reply.error = true;
        } else {
            reply = builtin_answer(ctrl, c);
        }
        // Cleared this late because the fault's predicate reads the entry.
        if (!md.keep_journal) md.journal.commands.clear();
        // Uses the rx of the last fragment, while the command itself keeps that of the first.
        return first_answer(st.answers[&ctrl], reply, c.tag, seq, rx, cap);
    }
};

}  // namespace

int Model::send(uint32_t medium, uint8_t eid, const uint8_t* request, uint32_t request_length, uint8_t* response,
                uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout) {
    ensure_configured();
    // The place this message will take in the journal; violations found before it is stored refer
    // to it.
    const size_t index = journal.messages.size();
    Message m;
    m.medium = medium;
    m.eid = eid;
    m.arg6 = arg6;
    m.arg7 = arg7;
    m.timeout = timeout;
    // Stores the message with its return code. It moves `m` away, so it must be the last step on
    // each path.
    auto finish = [&](int rc) {
        m.rc = rc;
        if (keep_journal) journal.messages.push_back(std::move(m));
        return rc;
    };
    auto violate = [&](std::string what) { journal.violations.push_back({index, std::move(what)}); };
    if (!response_length || (!request && request_length)) {
        violate("null request or response length");
        return finish(kRcMalformed);
    }
    if (request_length) m.request.assign(request, request + request_length);
    m.capacity = *response_length;
    // Without a response buffer nothing may be written, whatever length is given.
    const uint32_t cap = response ? *response_length : 0;
    if (arg6 != 0 || arg7 != 1 || timeout != 59000)
        violate(fmt("send arguments %lu, %lu, %lu; 0, 1, 59000 expected", arg6, arg7, timeout));

    // Writes at most the capacity; reports `reported`.
    auto deliver = [&](const Bytes& answer, uint32_t reported) {
        // memmove, because the host may use one buffer for request and response.
        const size_t n = std::min<size_t>(answer.size(), cap);
        if (n) std::memmove(response, answer.data(), n);
        m.answer.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n));
        m.reported = reported;
        *response_length = reported;
    };

    // Raw answers come before the faults and the endpoint lookup, so they also serve an address
    // with no controller.
    if (!raw.empty()) {
        RawAnswer a = std::move(raw.front());
        raw.pop_front();
        deliver(a.bytes, a.reported.value_or(static_cast<uint32_t>(a.bytes.size())));
        return finish(a.rc);
    }
    // Send faults are taken before the engine runs, so a failed send leaves pending writes and
    // answers as they were and can be repeated. The return code is 1 unless the fault gives one.
    if (auto f = take_fault(faults, FaultKind::kSendFail, medium))
        return finish(f->value ? static_cast<int>(f->value) : 1);
    if (auto f = take_fault(faults, FaultKind::kSendFailAfterWriting, medium)) {
        // Overwrites the whole buffer, to show whether the host reads it after a failure.
        deliver(Bytes(cap, 0xEE), cap);
        return finish(f->value ? static_cast<int>(f->value) : 1);
    }
    Controller* ctrl = find(medium, eid);
    if (!ctrl) return finish(kRcNoEndpoint);

    Engine engine{*this, *state_, *ctrl, medium, eid, index};
    std::optional<Bytes> answer = engine.run(m.request, cap);
    if (!answer) return finish(kRcMalformed);

    Bytes& a = *answer;
    // The faults from here on change the finished answer and not the pending state, so the engine
    // still expects the true tag and number next.
    if (auto f = take_fault(faults, FaultKind::kWrongTag, medium)) a[6] ^= 0x5A;
    if (auto f = take_fault(faults, FaultKind::kWrongIu, medium)) a[8] = static_cast<uint8_t>(f->value);
    // Replaces bits 2-4 with the next number, 7 wrapping to 0.
    if (auto f = take_fault(faults, FaultKind::kWrongSeq, medium))
        a[5] = static_cast<uint8_t>((a[5] & ~0x1C) | (((a[5] >> 2) + 1) & 7) << 2);
    if (auto f = take_fault(faults, FaultKind::kWrongFlags, medium))
        a[5] ^= static_cast<uint8_t>(f->value ? f->value : 0x40);
    if (auto f = take_fault(faults, FaultKind::kShortMessageSize, medium)) {
        a[3] = static_cast<uint8_t>(f->value >> 8);
        a[4] = static_cast<uint8_t>(f->value);
    }
    if (auto f = take_fault(faults, FaultKind::kCommandStatus, medium))
        a[7] = static_cast<uint8_t>(f->value ? f->value : 1);
    // After the changes above, which index bytes 3 to 8 and need the full header.
    if (auto f = take_fault(faults, FaultKind::kShortAnswer, medium)) a.resize(std::min<size_t>(a.size(), f->value));
    uint32_t reported = static_cast<uint32_t>(a.size());
    if (a.size() > cap) violate(fmt("answer of %lu bytes exceeds the capacity %lu", a.size(), cap));
    // Claims more than the buffer holds, while deliver() still writes no more than the capacity.
    if (auto f = take_fault(faults, FaultKind::kOversize, medium)) reported = cap + (f->value ? f->value : 1);
    deliver(a, reported);
    return finish(0);
}

}  // namespace sim
