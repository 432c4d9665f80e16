// Test helpers for the transport: requests handed straight to
// _SC_SendSCSICommand with a hand-built request context, and readers of the
// messages the simulated controller's journal holds.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "kv_test.h"
#include "sim.h"

namespace kvtest {

constexpr uint8_t kPcie = 0x0A;
constexpr uint8_t kI2c = 0x1A;

inline std::vector<uint8_t> uuid() {
    const sim::Uuid u = sim::make_uuid(0x40);
    return {u.begin(), u.end()};
}

inline std::vector<uint8_t> pattern(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

inline std::vector<uint8_t> bmic_cdb(bool read, uint8_t command, uint32_t length) {
    std::vector<uint8_t> cdb(16, 0);
    cdb[0] = read ? 0x26 : 0x27;
    cdb[6] = command;
    cdb[7] = static_cast<uint8_t>(length >> 8);
    cdb[8] = static_cast<uint8_t>(length);
    return cdb;
}

// Header fields of a message as the journal holds it.
inline uint32_t ms(const sim::Bytes& b) { return sim::be16(b, 3); }
inline uint8_t flags(const sim::Bytes& b) { return b.at(5); }
inline uint8_t tag(const sim::Bytes& b) { return b.at(6); }
inline uint16_t rx(const sim::Bytes& b) { return sim::le16(b, 11); }
inline sim::Bytes slice(const sim::Bytes& b, size_t off, size_t n) {
    return {b.begin() + static_cast<std::ptrdiff_t>(off), b.begin() + static_cast<std::ptrdiff_t>(off + n)};
}

inline sim::Fault fault(sim::FaultKind kind, uint32_t value = 0, int skip = 0, int count = 1, uint32_t medium = 0) {
    sim::Fault f{};
    f.kind = kind;
    f.value = value;
    f.skip = skip;
    f.count = count;
    f.medium = medium;
    return f;
}

inline sim::Fault error_reply(sim::Reply reply) {
    sim::Fault f{};
    f.kind = sim::FaultKind::kErrorReply;
    f.reply = std::move(reply);
    return f;
}

// One request as a host's command layer would hand it over.
struct Call {
    uint32_t direction = SC_DIRECTION_NONE;
    std::vector<uint8_t> cdb = bmic_cdb(false, 0x99, 0);
    std::optional<uint8_t> cdb_length;
    std::vector<uint8_t> data;
    bool null_data = false;
    std::optional<uint32_t> data_size;
    std::vector<uint8_t> sense;
    scsi_request rq{};
    uint32_t rc = 0;
};

inline Call no_data() { return Call{}; }

inline Call read_of(uint32_t n, uint8_t command = 0x11) {
    Call c;
    c.direction = SC_DIRECTION_READ;
    c.cdb = bmic_cdb(true, command, n);
    c.data.assign(n, 0xEE);
    return c;
}

inline Call write_of(const std::vector<uint8_t>& data, uint8_t command = 0x98) {
    Call c;
    c.direction = SC_DIRECTION_WRITE;
    c.cdb = bmic_cdb(false, command, static_cast<uint32_t>(data.size()));
    c.data = data;
    return c;
}

// A controller in the model and the request context of the commands sent to
// it, as the command layer builds it.
struct Harness {
    sim::Controller* ctrl = nullptr;
    DescriptorPtr descriptor;
    SC_REQUEST_CONTEXT context{};
    const std::vector<uint8_t> stored = pattern(1024, 3);  // BMIC 0x11's answer

    void fresh_model() {
        sim::reset();
        ctrl = &sim::model().add_controller(kPcie, kI2c, sim::make_uuid(0x40), 0x300);
        ctrl->set_bmic(0x11, 0, 0, stored);
    }
    void use_descriptor(const DescriptorBytes& d) { descriptor.reset(d.heap()); }
    void use_controller_descriptor() { use_descriptor(controller_descriptor(kPcie, kI2c, uuid())); }
    const std::vector<sim::Message>& messages() const { return sim::model().journal.messages; }
    void expect_clean() const { EXPECT_TRUE(sim::model().clean()) << sim::model().journal.violations_text(); }

    // Runs the call through the transport; the result field starts at -1 so
    // that a write to it shows.
    uint32_t run(Call& c, uint8_t address_mode = SC_ADDRESS_MODE_CONTROLLER, const sim::Lun& lun = {}) {
        std::memset(&context, 0, sizeof context);
        context.descriptor = descriptor.get();
        context.protocol = 2;
        context.protocol_address[3] = address_mode;
        std::copy(lun.begin(), lun.end(), context.protocol_address + 4);
        c.rq = scsi_request{};
        c.rq.direction = c.direction;
        c.rq.cdb = c.cdb.empty() ? nullptr : c.cdb.data();
        c.rq.cdb_length = c.cdb_length.value_or(static_cast<uint8_t>(c.cdb.size()));
        c.rq.data = c.null_data ? nullptr : c.data.data();
        c.rq.data_size = c.data_size.value_or(static_cast<uint32_t>(c.data.size()));
        c.rq.sense = c.sense.empty() ? nullptr : c.sense.data();
        c.rq.sense_size = static_cast<uint32_t>(c.sense.size());
        c.rq.sense_length = c.rq.sense_size;
        c.rq.result = -1;
        context.request = &c.rq;
        c.rc = _SC_SendSCSICommand(&context);
        return c.rc;
    }
};

// A started library in front of the harness's controller, through the
// controller descriptor; every test ends without a protocol violation.
class HarnessTest : public LogTest, protected Harness {
protected:
    void SetUp() override {
        LogTest::SetUp();
        fresh_model();
        use_controller_descriptor();
    }
    void TearDown() override {
        expect_clean();
        LogTest::TearDown();
    }
};

}  // namespace kvtest
