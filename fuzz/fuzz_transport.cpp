// Arbitrary answers and fragment sequences, scripted into the stand-in MCTP
// library, against the transport of the real library. An input is a request
// shape followed by the answers, in order, that the sends receive:
//   shape: bits 0-1 direction (read, write, write then read, none), bit 2 put
//          the command's tag into every answer, bit 3 no data buffer, bit 4 no
//          sense buffer; u16 data size (mod 5000); u8 sense size (mod 64);
//          u8 address mode; u8 endpoints (bit 0 PCIe, bit 1 I2C)
//   answer: u8 control (bit 0 a failing send result follows, bit 1 a reported
//          length follows, bit 2 it is above 64 KiB); u16 length (mod 2048);
//          the bytes
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_reader.h"
#include "sim.h"
#include "syscore.h"

namespace {

using fuzz::Reader;

void quiet(uint32_t, uint32_t, const char* text) {
    // Touch the text so that a bad format argument shows.
    volatile size_t length = std::strlen(text);
    (void)length;
}

constexpr uint8_t kPcie = 0x0A;
constexpr uint8_t kI2c = 0x1A;

// The tag the library will use next, learned from the journal of every run.
uint8_t g_next_tag = 0;

uint8_t run(uint32_t direction, std::vector<uint8_t>* data, std::vector<uint8_t>* sense, uint8_t mode, uint8_t pcie,
            uint8_t i2c, uint32_t data_size) {
    const uint8_t descriptor_bytes[] = {10, 0, 0x00, 2, 0, pcie, i2c, 0x02, 0, 0};
    auto* descriptor = static_cast<uint8_t*>(std::malloc(sizeof descriptor_bytes));
    std::memcpy(descriptor, descriptor_bytes, sizeof descriptor_bytes);

    uint8_t cdb[16] = {direction == SC_DIRECTION_READ ? uint8_t{0x26} : uint8_t{0x27},
                       0,
                       0,
                       0,
                       0,
                       0,
                       0x11,
                       static_cast<uint8_t>(data_size >> 8),
                       static_cast<uint8_t>(data_size)};
    auto* context = static_cast<SC_REQUEST_CONTEXT*>(std::calloc(1, sizeof(SC_REQUEST_CONTEXT)));
    scsi_request rq{};
    rq.direction = direction;
    rq.cdb = cdb;
    rq.cdb_length = sizeof cdb;
    rq.data = data ? data->data() : nullptr;
    rq.data_size = data_size;
    rq.sense = sense ? sense->data() : nullptr;
    rq.sense_size = sense ? static_cast<uint32_t>(sense->size()) : 0;
    rq.sense_length = rq.sense_size;
    context->descriptor = reinterpret_cast<const SC_DEVICE_DESCRIPTOR*>(descriptor);
    context->protocol = 2;
    context->protocol_address[3] = mode;
    context->request = &rq;
    _SC_SendSCSICommand(context);
    if (sense && rq.sense_length > sense->size()) __builtin_trap();

    const auto& messages = sim::model().journal.messages;
    if (!messages.empty() && messages.front().request.size() > 6) g_next_tag = messages.front().request[6] + 1;
    std::free(context);
    std::free(descriptor);
    return g_next_tag;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitializeSysCore();
    SC_SetDebugCallback(quiet);
    SC_SetDebugLogLevel(3);
    // Learn the first tag.
    sim::reset();
    sim::model().add_controller(kPcie, kI2c, sim::make_uuid(0x40), 0x300);
    run(SC_DIRECTION_NONE, nullptr, nullptr, 1, kPcie, kI2c, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Reader in{bytes, size};
    const uint8_t shape = in.u8();
    static constexpr uint32_t kDirections[] = {SC_DIRECTION_READ, SC_DIRECTION_WRITE, SC_DIRECTION_WRITE_READ,
                                               SC_DIRECTION_NONE};
    const uint32_t direction = kDirections[shape & 3];
    const bool fix_tags = shape & 4;
    const uint32_t data_size = in.u16() % 5000;
    const uint32_t sense_size = in.u8() % 64;
    const uint8_t mode = in.u8();
    const uint8_t endpoints = in.u8();
    uint8_t pcie = (endpoints & 1) ? kPcie : 0;
    const uint8_t i2c = (endpoints & 2) ? kI2c : 0;
    if (!pcie && !i2c) pcie = kPcie;  // some message always goes out, so the tag stays known

    sim::reset();
    sim::model().add_controller(kPcie, kI2c, sim::make_uuid(0x40), 0x300);
    for (int count = 0; !in.done() && count < 64; ++count) {
        sim::RawAnswer a;
        const uint8_t control = in.u8();
        const uint16_t length = in.u16() % 2048;
        if (control & 1) a.rc = in.u8() + 1;
        if (control & 2) a.reported = in.u16() | ((control & 4) ? 0x10000u : 0u);
        a.bytes = in.take(length);
        if (fix_tags && a.bytes.size() > 6) a.bytes[6] = g_next_tag;
        sim::model().script(std::move(a));
    }

    // Buffers exactly as long as the request says, so that any overrun shows.
    std::vector<uint8_t> data(data_size, 0xEE);
    std::vector<uint8_t> sense(sense_size, 0xEE);
    run(direction, (shape & 8) ? nullptr : &data, (shape & 16) ? nullptr : &sense, mode, pcie, i2c, data_size);
    sim::reset();
    return 0;
}
