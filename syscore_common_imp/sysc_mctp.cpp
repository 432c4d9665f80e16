// The vendor MCTP transport: one SCSI-style request framed as vendor-defined
// MCTP messages, long write data sent in fragments, every answer judged, and
// read data collected fragment by fragment straight into the caller's buffer.
#include <cstddef>

#include "sysc_descriptor.h"
#include "sysc_internal.h"

namespace {

#pragma pack(push, 1)
struct syscore_iu_header {
    uint8_t protocol_id;        // 0: 0x53
    uint8_t protocol_version;   // 1: 0x12
    uint8_t reserved;           // 2
    uint8_t message_size[2];    // 3: big-endian, bytes handed to the MCTP library + 3
    uint8_t flags;              // 5: os, sm, em, sequence number in bits 4-2
    uint8_t tag;                // 6
    uint8_t command_status;     // 7
    uint8_t iu_type;            // 8
    uint16_t session_id;        // 9
    uint16_t rx_response_size;  // 11: largest answer the controller may send
};
struct mctp_command {
    struct syscore_iu_header syscore_iu_header;
    uint8_t lun_address[8];  // 13
    uint8_t cdb[16];         // 21
    // write data from 37
};
struct SYSCORE_COMMON_RESPONSE_12 {
    struct syscore_iu_header syscore_iu_header;
    // read data from 13
};
struct SYSCORE_ERROR_RESPONSE_93 {
    struct syscore_iu_header syscore_iu_header;
    uint16_t status_qualifier;  // 13
    uint16_t length;            // 15: bounds the sense length
    uint8_t scsi_status;        // 17
    uint8_t sense_length;       // 18
    uint16_t command_status;    // 19
    uint32_t count;             // 21
    uint8_t reserved[8];        // 25
    uint8_t sense_data[256];    // 33
    // read data from 289
};
#pragma pack(pop)
static_assert(sizeof(syscore_iu_header) == 13);
static_assert(offsetof(syscore_iu_header, message_size) == 3);
static_assert(offsetof(syscore_iu_header, flags) == 5);
static_assert(offsetof(syscore_iu_header, tag) == 6);
static_assert(offsetof(syscore_iu_header, command_status) == 7);
static_assert(offsetof(syscore_iu_header, iu_type) == 8);
static_assert(offsetof(syscore_iu_header, session_id) == 9);
static_assert(offsetof(syscore_iu_header, rx_response_size) == 11);
static_assert(sizeof(mctp_command) == 37);
static_assert(offsetof(mctp_command, lun_address) == 13);
static_assert(offsetof(mctp_command, cdb) == 21);
static_assert(sizeof(SYSCORE_COMMON_RESPONSE_12) == 13);
static_assert(sizeof(SYSCORE_ERROR_RESPONSE_93) == 289);
static_assert(offsetof(SYSCORE_ERROR_RESPONSE_93, status_qualifier) == 13);
static_assert(offsetof(SYSCORE_ERROR_RESPONSE_93, length) == 15);
static_assert(offsetof(SYSCORE_ERROR_RESPONSE_93, scsi_status) == 17);
static_assert(offsetof(SYSCORE_ERROR_RESPONSE_93, sense_length) == 18);
static_assert(offsetof(SYSCORE_ERROR_RESPONSE_93, command_status) == 19);
static_assert(offsetof(SYSCORE_ERROR_RESPONSE_93, count) == 21);
static_assert(offsetof(SYSCORE_ERROR_RESPONSE_93, sense_data) == 33);

// SYSCORE_IU_TYPE
constexpr uint8_t kIuRequest = 0x12;
constexpr uint8_t kIuSuccess = 0x92;
constexpr uint8_t kIuError = 0x93;

constexpr uint8_t kProtocolId = 0x53;
constexpr uint8_t kProtocolVersion = 0x12;
constexpr uint16_t kSessionId = 0x005C;
constexpr uint8_t kFlagOs = 0x80;
constexpr uint8_t kFlagSm = 0x40;
constexpr uint8_t kFlagEm = 0x20;

constexpr uint32_t kRequestHeader = sizeof(mctp_command);
constexpr uint32_t kCommonHeader = sizeof(SYSCORE_COMMON_RESPONSE_12);
constexpr uint32_t kErrorHeader = sizeof(SYSCORE_ERROR_RESPONSE_93);
constexpr uint32_t kCdbBytes = sizeof(mctp_command::cdb);
constexpr uint32_t kLunBytes = sizeof(mctp_command::lun_address);
constexpr uint32_t kSenseBytes = sizeof(SYSCORE_ERROR_RESPONSE_93::sense_data);

// The fixed fields the message log reads from any answer: the header and the
// error fields up to the count.
constexpr uint32_t kLoggedFields = offsetof(SYSCORE_ERROR_RESPONSE_93, count) + sizeof(uint32_t);
static_assert(kLoggedFields <= kErrorHeader, "every answer buffer holds the logged fields");

// Where the answer starts in the command's block: its data (byte 13 on) then
// lies on the 16-byte boundary the heap's blocks keep, which the copies of
// read data out of it favour. The request follows the answer.
constexpr uint32_t kAnswerAt = (16 - kCommonHeader % 16) % 16;

// Smallest message sizes of a bare request, a success and an error answer.
constexpr uint32_t kRequestMessage = kRequestHeader + SC_VENDOR_MCTP_OVERHEAD;  // 40
constexpr uint32_t kSuccessMessage = kCommonHeader + SC_VENDOR_MCTP_OVERHEAD;   // 16
constexpr uint32_t kErrorMessage = kErrorHeader + SC_VENDOR_MCTP_OVERHEAD;      // 292

// A host's limits below these would leave no room for one byte of write data
// beside the request header, or for an error answer.
constexpr uint32_t kMinTx = kRequestMessage + 1;  // 41
constexpr uint32_t kMinRx = kErrorMessage;        // 292
static_assert(kMinRx - SC_VENDOR_MCTP_OVERHEAD >= kErrorHeader, "every buffer holds an error answer");

constexpr uint32_t kResultSendFailed = SC_MCTP_SEND_FAILED_FLAG;
constexpr uint32_t kResultCommandStatus = SC_MCTP_COMMAND_STATUS_FLAG;

uint8_t g_command_tag = 0;

// The limits are read from memory on every command, so that a host's own
// definitions take effect.
uint32_t read_limit(const uint16_t& exported, uint32_t minimum) {
    const uint16_t value = *static_cast<const volatile uint16_t*>(&exported);
    return value < minimum ? minimum : value;
}

// The fixed fields of an answer's header.
struct Header {
    const uint8_t* p;
    uint32_t message_size() const { return kv::get_be16(p + offsetof(syscore_iu_header, message_size)); }
    uint8_t flags() const { return p[offsetof(syscore_iu_header, flags)]; }
    uint8_t tag() const { return p[offsetof(syscore_iu_header, tag)]; }
    uint8_t command_status() const { return p[offsetof(syscore_iu_header, command_status)]; }
    uint8_t iu_type() const { return p[offsetof(syscore_iu_header, iu_type)]; }
    static uint32_t sequence(uint8_t flags) { return (flags >> 2) & 7u; }
};

// What one command needs at every message: where it goes, the request it
// sends and the buffer its answers land in. The two never share memory, so a
// send that fails after writing its answer leaves the request for the fall-back
// exactly as it was built.
struct Exchange {
    uint8_t pcie_eid;
    uint8_t i2c_eid;
    uint8_t tag;
    uint8_t* request;
    uint32_t request_size;
    uint8_t* buffer;  // the answer
    uint32_t buffer_size;
    uint32_t rx_limit;

    kv::Bytes sent() const { return {request, request_size}; }
    kv::Bytes answer() const { return {buffer, buffer_size}; }

    Header head() const { return {buffer}; }
    uint32_t message_size() const { return head().message_size(); }
    uint8_t flags() const { return head().flags(); }
    uint8_t answer_tag() const { return head().tag(); }
    uint8_t command_status() const { return head().command_status(); }
    uint8_t iu_type() const { return head().iu_type(); }

    // Bytes 0-12 of a request, the reserved byte and the status included. What
    // follows is the caller's to write: a message clears only the bytes it
    // sends and does not fill.
    void frame(uint8_t flags_byte, uint32_t message, uint16_t rx) const {
        // Built aside and stored at once: byte stores into the request would
        // make every member of this object be read again after each of them.
        uint8_t h[sizeof(syscore_iu_header)];
        h[offsetof(syscore_iu_header, protocol_id)] = kProtocolId;
        h[offsetof(syscore_iu_header, protocol_version)] = kProtocolVersion;
        h[offsetof(syscore_iu_header, reserved)] = 0;
        kv::put_be16(h + offsetof(syscore_iu_header, message_size), static_cast<uint16_t>(message));
        h[offsetof(syscore_iu_header, flags)] = flags_byte;
        h[offsetof(syscore_iu_header, tag)] = tag;
        h[offsetof(syscore_iu_header, command_status)] = 0;
        h[offsetof(syscore_iu_header, iu_type)] = kIuRequest;
        kv::put_le16(h + offsetof(syscore_iu_header, session_id), kSessionId);
        kv::put_le16(h + offsetof(syscore_iu_header, rx_response_size), rx);
        std::memcpy(request, h, sizeof h);
    }

    // The LUN and CDB fields of a request: zeros after the given bytes, written
    // in place so that nothing reads them back from a scratch copy.
    void command_fields(const uint8_t* lun, const uint8_t* cdb, uint32_t cdb_length) const {
        uint8_t* const fields = request + offsetof(mctp_command, lun_address);
        std::memset(fields, 0, kLunBytes + kCdbBytes);
        if (lun) std::memcpy(fields, lun, kLunBytes);
        if (cdb_length == kCdbBytes)
            std::memcpy(fields + kLunBytes, cdb, kCdbBytes);
        else if (cdb_length != 0)
            std::memcpy(fields + kLunBytes, cdb, cdb_length);
    }
    // Those of a request that carries no command (a further fragment's).
    void no_command_fields() const {
        std::memset(request + offsetof(mctp_command, lun_address), 0, kLunBytes + kCdbBytes);
    }

    // A message of this command answered into `into`. The sends of one loop
    // share it, each setting what changes.
    kv::MctpMessage message(uint32_t request_length, uint32_t* response_length, uint8_t* into) const {
        return {pcie_eid, i2c_eid, request_length, request, response_length, into};
    }

    // Only the bytes below the answer's length are the answer's, and every
    // check and copy stays below it; the message log alone reads its fixed
    // fields whatever the length, so those past a short answer are cleared
    // rather than left as an earlier answer (or a failed send) wrote them.
    // Nothing is cleared when `clear_short` is false.
    uint32_t send(const kv::MctpMessage& m, bool clear_short) const {
        const uint32_t result = kv::send_mctp_message(m);
        // Past a short answer every buffer has room for the whole width.
        static_assert(kLoggedFields * 2 <= kMinRx - SC_VENDOR_MCTP_OVERHEAD);
        const uint32_t response_length = *m.response_length;
        if (clear_short && result == 0 && response_length < kLoggedFields)
            std::memset(m.response + response_length, 0, kLoggedFields);
        return result;
    }
};

uint32_t clamp_below(uint64_t value, uint32_t limit) { return value < limit ? static_cast<uint32_t>(value) : limit; }

// Checks every kind of answer takes: each logs what failed and gives the
// transport's result, SC_MCTP_SUCCESS when the answer passes.
uint32_t check_length(uint32_t response_length, uint32_t minimum) {
    if (response_length >= minimum) return SC_MCTP_SUCCESS;
    KV_LOG(1, "Response length too short %u\n", response_length);
    return SC_MCTP_RESPONSE_TOO_SHORT;
}
uint32_t check_message_size(const Header& x, uint32_t minimum) {
    const uint32_t message = x.message_size();
    if (message >= minimum) return SC_MCTP_SUCCESS;
    KV_LOG(1, "Message size too short %u\n", message);
    return SC_MCTP_MESSAGE_SIZE_TOO_SHORT;
}
// Only the first fragment of an answer carries the start flag.
uint32_t check_start(const Header& x, bool first) {
    const uint32_t start = (x.flags() & kFlagSm) ? 1 : 0;
    if (start == (first ? 1u : 0u)) return SC_MCTP_SUCCESS;
    KV_LOG(1, "Invalid start message bit %u\n", start);
    return SC_MCTP_BAD_START_FLAG;
}
uint32_t check_status(const Header& x) {
    if (x.command_status() == 0) return SC_MCTP_SUCCESS;
    KV_LOG(1, "Failed command status in response fragment, command_status=0x%x\n",
                static_cast<uint32_t>(x.command_status()));
    return kResultCommandStatus | x.command_status();
}

// The message log: the header, then what the message carries. Fields are read
// from the whole buffer, never past it, whatever length is logged.
__attribute__((noinline)) void write_message_log(kv::Bytes b, uint32_t length, uint8_t level) {
    auto u8 = [&](uint32_t off) {
        uint8_t v = 0;
        b.u8_at(off, v);
        return static_cast<uint32_t>(v);
    };
    auto u16 = [&](uint32_t off) {
        uint16_t v = 0;
        b.u16_at(off, v);
        return static_cast<uint32_t>(v);
    };
    auto u32 = [&](uint32_t off) {
        uint32_t v = 0;
        b.u32_at(off, v);
        return v;
    };
    auto beyond = [](uint32_t value, uint32_t base) { return value > base ? value - base : 0u; };

    const uint32_t iu = u8(offsetof(syscore_iu_header, iu_type));
    const uint32_t status = u8(offsetof(syscore_iu_header, command_status));
    const uint32_t flags = u8(offsetof(syscore_iu_header, flags));
    const uint32_t message = u8(3) << 8 | u8(4);
    SC_DebugLog(level, 0, "MCTP:%u(iu=%02x,pid=%02x,pv=%02x,ms=%u,os=%u,sm=%u,em=%u,s#=%u,tag=%02x,sid=%04x,rx=%u)",
                length, iu, u8(0), u8(1), message, (flags >> 7) & 1, (flags >> 6) & 1, (flags >> 5) & 1,
                (flags >> 2) & 7, u8(offsetof(syscore_iu_header, tag)), u16(offsetof(syscore_iu_header, session_id)),
                u16(offsetof(syscore_iu_header, rx_response_size)));
    if (iu == kIuRequest) {
        SC_DebugLog(level, 0, " > %02x: Data(%u)\n", status, beyond(message, kRequestMessage));
    } else if (iu == kIuError && (flags & kFlagSm)) {
        SC_DebugLog(level, 0, " < %02x: Error(sq=%04x,len=%u,ss=%02x,slen=%u,cs=%u,cnt=%u,data(%u))\n", status,
                    u16(offsetof(SYSCORE_ERROR_RESPONSE_93, status_qualifier)),
                    u16(offsetof(SYSCORE_ERROR_RESPONSE_93, length)),
                    u8(offsetof(SYSCORE_ERROR_RESPONSE_93, scsi_status)),
                    u8(offsetof(SYSCORE_ERROR_RESPONSE_93, sense_length)),
                    u16(offsetof(SYSCORE_ERROR_RESPONSE_93, command_status)),
                    u32(offsetof(SYSCORE_ERROR_RESPONSE_93, count)), beyond(message, kErrorMessage));
    } else if (iu == kIuSuccess || iu == kIuError) {
        SC_DebugLog(level, 0, " < %02x: Data(%u)\n", status, beyond(message, kSuccessMessage));
    } else {
        SC_DebugLog(level, 0, "\n");
    }
}

// Errors and failed statuses are logged at level 1, every other message at 3;
// a message the log would drop costs the one test.
inline void __SC_LogMCTPMessage(kv::Bytes b, uint32_t length) {
    if (!kv::log_admits_any(1, 3)) return;
    const bool failed = b.u8(offsetof(syscore_iu_header, iu_type)) == kIuError ||
                        b.u8(offsetof(syscore_iu_header, command_status)) != 0;
    const uint8_t level = failed ? 1 : 3;
    if (kv::log_admits(level)) write_message_log(b, length, level);
}

// The checks of a further fragment, in their order, on its header bytes `h`
// (those past a short answer read as zeros). On success `n` is the count of
// data bytes it carries for the command and `flags` its flags byte.
uint32_t judge_fragment(const uint8_t* h, uint32_t response_length, uint32_t capacity, uint8_t tag, uint8_t expected_iu,
                        uint32_t sequence, uint32_t remaining, uint32_t& n, uint8_t& flags) {
    if (const uint32_t r = check_length(response_length, kCommonHeader)) return r;
    const Header a{h};
    if (a.tag() != tag) {
        KV_LOG(1, "Invalid command tag in additional response fragment %x\n", static_cast<uint32_t>(a.tag()));
        return SC_MCTP_TAG_MISMATCH;
    }
    if (const uint32_t r = check_message_size(a, kSuccessMessage)) return r;
    if (const uint32_t r = check_start(a, false)) return r;
    const uint32_t message = a.message_size();
    flags = a.flags();
    if (a.command_status() != 0) {
        KV_LOG(1, "Failed command status in additional response fragment, command_status=0x%x\n",
               static_cast<uint32_t>(a.command_status()));
        return kResultCommandStatus | a.command_status();
    }
    if (a.iu_type() != expected_iu) {
        KV_LOG(1, "Invalid iu type in additional response fragment 0x%02X\n", static_cast<uint32_t>(a.iu_type()));
        return SC_MCTP_FRAGMENT_IU_MISMATCH;
    }
    if (Header::sequence(flags) != sequence) {
        KV_LOG(1, "Invalid sequence number in additional response fragment %u\n", Header::sequence(flags));
        return SC_MCTP_BAD_SEQUENCE;
    }

    const uint32_t fragment_data_size = kv::min_of(response_length, capacity) - kCommonHeader;
    const uint32_t fragment_message_size = message - SC_VENDOR_MCTP_OVERHEAD;
    // The assertion lines name the collection these checks belong to.
    constexpr const char* kCollector = "__SC_AssembleResponseFragments";
    if (!(fragment_data_size > 0))
        KV_ASSERT_LINE(kCollector, __LINE__, "fragment_data_size > 0",
                       "Response fragment has no data based on fragment response length");
    if (!(fragment_message_size - kCommonHeader > 0))
        KV_ASSERT_LINE(kCollector, __LINE__, "(fragment_message_size - sizeof(SYSCORE_COMMON_RESPONSE_12)) > 0",
                       "Response fragment has no data based on message size");
    n = kv::min_of(kv::min_of(fragment_message_size - kCommonHeader, fragment_data_size), remaining);
    if (n == 0) {
        KV_LOG(1, "No data to copy from additional response fragment\n");
        return SC_MCTP_FRAGMENT_NO_DATA;
    }
    return SC_MCTP_SUCCESS;
}

// Fetches the fragments that follow an answer without its end flag. The
// buffer holds that answer on entry; `capacity` (its length) is what every
// further fragment may fill. `destination` lies `before` bytes into the
// caller's buffer, whose rest is `expected` bytes long.
//
// A fragment whose whole capacity fits in the caller's buffer is received in
// place, its header over the last bytes already delivered (kept aside and put
// back), so that its data needs no second copy. What such a fragment wrote and
// the command did not take reads as zeros afterwards, never as its bytes.
uint32_t __SC_AssembleResponseFragments(const Exchange& x, uint32_t capacity, uint8_t expected_iu, uint8_t* destination,
                                        uint32_t before, uint32_t expected) {
    const Header first{x.buffer};
    uint32_t sequence = (Header::sequence(first.flags()) + 1) & 7u;
    bool last = (first.flags() & kFlagEm) != 0;
    const bool in_place_fits = capacity >= kLoggedFields;
    uint32_t response_length = 0;
    kv::MctpMessage m = x.message(kRequestHeader, &response_length, x.buffer);
    uint32_t copied = 0;
    while (copied < expected && !last) {
        const uint32_t remaining = expected - copied;
        const uint16_t rx = static_cast<uint16_t>(clamp_below(uint64_t{remaining} + kErrorMessage, x.rx_limit));
        x.frame(static_cast<uint8_t>(kFlagOs | kFlagSm | kFlagEm | sequence << 2), kRequestMessage, rx);
        x.no_command_fields();
        __SC_LogMCTPMessage(x.sent(), kRequestHeader);

        uint8_t* const at = destination + copied;
        const bool in_place =
            in_place_fits && before + copied >= kCommonHeader && capacity - kCommonHeader <= remaining;
        uint8_t* const into = in_place ? at - kCommonHeader : x.buffer;
        uint8_t kept[kCommonHeader];
        if (in_place) std::memcpy(kept, into, sizeof kept);
        response_length = capacity;
        m.response = into;
        const uint32_t send_result = x.send(m, !in_place);
        uint32_t n = 0;
        uint8_t flags = 0;
        uint32_t result = SC_MCTP_SUCCESS;
        if (send_result != 0) {
            KV_LOG(1, "Failed to get additional response fragment, session_id=0x%x sequence_number=%u\n",
                   static_cast<uint32_t>(kSessionId), sequence);
            result = kResultSendFailed | send_result;
        } else {
            if (!in_place) {
                __SC_LogMCTPMessage(x.answer(), response_length);
            } else if (kv::log_admits_any(1, 3)) {
                // The logged fields from a copy, cleared past a short answer.
                uint8_t fields[kLoggedFields];
                std::memcpy(fields, into, sizeof fields);
                if (response_length < kLoggedFields)
                    std::memset(fields + response_length, 0, kLoggedFields - response_length);
                __SC_LogMCTPMessage(kv::Bytes{fields, kLoggedFields}, response_length);
            }
            // The checks read the header bytes one at a time and only below
            // the answer's length, so they read them where they landed.
            result = judge_fragment(into, response_length, capacity, x.tag, expected_iu, sequence, remaining, n, flags);
        }
        if (in_place) std::memcpy(into, kept, sizeof kept);
        if (result != SC_MCTP_SUCCESS) n = 0;
        if (in_place) {
            if (n < capacity - kCommonHeader) std::memset(at + n, 0, capacity - kCommonHeader - n);
        } else if (n != 0) {
            std::memcpy(at, x.buffer + kCommonHeader, n);
        }
        if (result != SC_MCTP_SUCCESS) return result;
        copied += n;
        sequence = (sequence + 1) & 7u;
        last = (flags & kFlagEm) != 0;
    }
    return SC_MCTP_SUCCESS;
}

bool reads_data(const scsi_request& rq) {
    return rq.direction == SC_DIRECTION_READ || rq.direction == SC_DIRECTION_WRITE_READ;
}
bool writes_data(const scsi_request& rq) {
    return rq.direction == SC_DIRECTION_WRITE || rq.direction == SC_DIRECTION_WRITE_READ;
}

// An IU 0x93 answer: the controller's statuses, its sense data and any data
// that came with it. The failure reaches the caller through the statuses.
uint32_t __SC_ProcessErrorResponse(SC_REQUEST_CONTEXT* context, const Exchange& x, uint32_t response_length) {
    scsi_request& rq = *context->request;
    if (const uint32_t r = check_length(response_length, kErrorHeader)) return r;
    if (const uint32_t r = check_status(x.head())) return r;
    if (const uint32_t r = check_message_size(x.head(), kErrorMessage)) return r;
    if (const uint32_t r = check_start(x.head(), true)) return r;
    const uint32_t message = x.message_size();

    const uint8_t* answer = x.buffer;
    rq.command_status = kv::get_le16(answer + offsetof(SYSCORE_ERROR_RESPONSE_93, command_status));
    rq.scsi_status = answer[offsetof(SYSCORE_ERROR_RESPONSE_93, scsi_status)];
    KV_LOG(1, "Received MCTP error response (scsi:x%02x, cmd:x%02x)\n", static_cast<uint32_t>(rq.scsi_status),
                static_cast<uint32_t>(rq.command_status));
    if (rq.scsi_status == 0 && rq.command_status == 0) {
        KV_LOG(1, "SCSI and command status are ZERO\n");
        rq.command_status = 0xFFFF;
    }
    if (rq.sense && rq.sense_size) {
        const uint32_t length = kv::get_le16(answer + offsetof(SYSCORE_ERROR_RESPONSE_93, length));
        const uint32_t sense_length = answer[offsetof(SYSCORE_ERROR_RESPONSE_93, sense_length)];
        const uint32_t n = kv::min_of(kv::min_of(kv::min_of(length, sense_length), rq.sense_size), kSenseBytes);
        std::memcpy(rq.sense, answer + offsetof(SYSCORE_ERROR_RESPONSE_93, sense_data), n);
        rq.sense_length = n;
    }
    if (reads_data(rq) && rq.data && rq.data_size) {
        const uint32_t n =
            kv::min_of(kv::min_of(message - kErrorMessage, response_length - kErrorHeader), rq.data_size);
        auto* data = static_cast<uint8_t*>(rq.data);
        std::memcpy(data, answer + kErrorHeader, n);
        if (!(x.flags() & kFlagEm))
            return __SC_AssembleResponseFragments(x, response_length, kIuError, data + n, n, rq.data_size - n);
    }
    return SC_MCTP_SUCCESS;
}

// The last answer of the request's fragments: statuses, tag, sizes and flags,
// then the read data it carries and any that follows.
uint32_t judge_answer(SC_REQUEST_CONTEXT* context, const Exchange& x, uint32_t response_length) {
    scsi_request& rq = *context->request;
    if (const uint32_t r = check_status(x.head())) return r;
    switch (x.iu_type()) {
    case kIuSuccess: {
        if (x.answer_tag() != x.tag) {
            KV_LOG(1, "Failed command tag in response fragment, command_tag=0x%x\n",
                        static_cast<uint32_t>(x.answer_tag()));
            return SC_MCTP_TAG_MISMATCH;
        }
        if (const uint32_t r = check_message_size(x.head(), kSuccessMessage)) return r;
        if (const uint32_t r = check_start(x.head(), true)) return r;
        const uint32_t message = x.message_size();
        if (!reads_data(rq)) return SC_MCTP_SUCCESS;
        if (rq.data == nullptr || rq.data_size == 0) {
            KV_LOG(1, "IO buffer is NULL or IO buffer size is ZERO\n");
            return SC_MCTP_NO_DATA_BUFFER;
        }
        const uint32_t n =
            kv::min_of(kv::min_of(message - kSuccessMessage, rq.data_size), response_length - kCommonHeader);
        auto* data = static_cast<uint8_t*>(rq.data);
        std::memcpy(data, x.buffer + kCommonHeader, n);
        if (!(x.flags() & kFlagEm))
            return __SC_AssembleResponseFragments(x, response_length, kIuSuccess, data + n, n, rq.data_size - n);
        return SC_MCTP_SUCCESS;
    }
    case kIuError:
        return __SC_ProcessErrorResponse(context, x, response_length);
    default:
        KV_LOG(1, "Received invalid IU type %u in MCTP response\n", static_cast<uint32_t>(x.iu_type()));
        return SC_MCTP_BAD_IU_TYPE;
    }
}

}  // namespace

extern "C" {

KV_API uint32_t _SC_SendSCSICommand(SC_REQUEST_CONTEXT* context) {
    if (context == nullptr || context->request == nullptr) return 1;
    scsi_request& rq = *context->request;

    kv::Bytes endpoints;
    if (!kv::descriptor_find(context->descriptor, SC_DEVICE_PROPERTY_ENDPOINT_IDS, endpoints)) {
        KV_LOG(1, "No available channel\n");
        rq.command_status = 1;
        rq.result = SC_MCTP_NO_CHANNEL;
        return 1;
    }
    uint8_t pcie_eid = 0;
    uint8_t i2c_eid = 0;
    endpoints.u8_at(0, pcie_eid);
    endpoints.u8_at(1, i2c_eid);

    const uint32_t tx_limit = read_limit(_SC_MCTPMaxTxBufferSize, kMinTx);
    const uint32_t rx_limit = read_limit(_SC_MCTPMaxRxBufferSize, kMinRx);
    const uint32_t request_size =
        clamp_below(kRequestHeader + uint64_t{writes_data(rq) ? rq.data_size : 0}, tx_limit - SC_VENDOR_MCTP_OVERHEAD);
    const uint32_t response_capacity =
        clamp_below(kErrorHeader + uint64_t{reads_data(rq) ? rq.data_size : 0}, rx_limit - SC_VENDOR_MCTP_OVERHEAD);
    // The heap block holds the larger of the two; a bare request (no write data)
    // or a bare answer (no read data) beside it has its fixed size and lives
    // here, so that a command's block is no larger than its longest message.
    const bool request_aside = request_size == kRequestHeader;
    const bool answer_aside = !request_aside && response_capacity == kErrorHeader;
    alignas(16) uint8_t aside[kAnswerAt + kErrorHeader];
    static_assert(sizeof aside >= kRequestHeader);
    const uint32_t block_size = (answer_aside ? 0 : kAnswerAt + response_capacity) + (request_aside ? 0 : request_size);
    // Requests and answers may carry credentials: the block and the bytes aside
    // are wiped whatever they held.
    kv::WipedBlock buffer(KV_MALLOC(block_size), block_size);
    if (!buffer) {
        KV_LOG(1, "Failed to allocate MCTP command\n");
        rq.command_status = 1;
        rq.result = SC_MCTP_NO_MEMORY;
        return 1;
    }

    uint8_t* const answer = (answer_aside ? aside : buffer.get()) + kAnswerAt;
    uint8_t* const request = request_aside ? aside : answer_aside ? buffer.get() : answer + response_capacity;
    const uint32_t aside_used = request_aside ? kRequestHeader : answer_aside ? sizeof aside : 0;
    const Exchange x{pcie_eid, i2c_eid, g_command_tag, request, request_size, answer, response_capacity, rx_limit};
    // Whatever the heap held there never passes for an answer, even one whose
    // length claims more than the MCTP library wrote.
    std::memset(x.buffer, 0, x.buffer_size);
    const uint8_t* write_data = writes_data(rq) ? static_cast<const uint8_t*>(rq.data) : nullptr;
    const uint32_t write_total = write_data ? rq.data_size : 0;
    const uint32_t chunk_limit = tx_limit - kRequestMessage;  // at least 1
    const uint64_t wanted_rx = kErrorMessage + uint64_t{(reads_data(rq) && rq.data) ? rq.data_size : 0};
    const uint16_t rx = static_cast<uint16_t>(clamp_below(wanted_rx, x.rx_limit));
    // The LUN and the command block, the same in every fragment.
    const uint8_t* const lun = (context->protocol_address[3] & 0x06) != 0 ? context->protocol_address + 4 : nullptr;
    const uint32_t cdb_length = rq.cdb ? kv::min_of<uint32_t>(rq.cdb_length, kCdbBytes) : 0;

    uint32_t sent = 0;
    uint32_t sequence = 0;
    uint32_t result = SC_MCTP_SUCCESS;
    uint32_t response_length = 0;
    kv::MctpMessage m = x.message(0, &response_length, x.buffer);
    for (;;) {
        uint8_t flags = static_cast<uint8_t>((sent == 0 ? kFlagSm : 0) | (sequence & 7u) << 2);
        uint32_t message = kRequestMessage;
        x.frame(0, message, rx);
        KV_ASSERT_TEXT(rx == response_capacity + SC_VENDOR_MCTP_OVERHEAD,
                       "mctp_command->syscore_iu_header.rx_response_size == response_len + SC_VENDOR_MCTP_OVERHEAD",
                       "Unexpected RX request response size (possible over/under-run)");
        x.command_fields(lun, rq.cdb, cdb_length);
        if (sent < write_total) {
            const uint32_t chunk = kv::min_of(write_total - sent, chunk_limit);
            std::memcpy(x.request + kRequestHeader, write_data + sent, chunk);
            sent += chunk;
            message += chunk;
        }
        if (sent == write_total) flags |= kFlagEm;
        x.request[offsetof(syscore_iu_header, flags)] = flags;
        kv::put_be16(x.request + offsetof(syscore_iu_header, message_size), static_cast<uint16_t>(message));

        const uint32_t request_length = message - SC_VENDOR_MCTP_OVERHEAD;
        __SC_LogMCTPMessage(x.sent(), request_length);
        response_length = response_capacity;
        m.request_length = request_length;
        const uint32_t send_result = x.send(m, true);
        if (send_result != 0) {
            KV_LOG(1, "Failed to send request\n");
            KV_LOG(1, "Failed to send MCTP request, return code 0x%X\n", kResultSendFailed | send_result);
            result = kResultSendFailed | send_result;
            break;
        }
        if (response_length > x.buffer_size) {
            KV_LOG(1, "MCTP driver response overflow (%u/%u)\n", response_length, x.buffer_size);
            response_length = x.buffer_size;
        }
        __SC_LogMCTPMessage(x.answer(), response_length);
        result = check_length(response_length, kCommonHeader);
        if (result != SC_MCTP_SUCCESS) break;
        ++sequence;
        const bool go_on =
            x.iu_type() == kIuSuccess && x.command_status() == 0 && x.answer_tag() == x.tag && sent < write_total;
        if (!go_on) {
            result = judge_answer(context, x, response_length);
            break;
        }
    }

    buffer.reset();
    if (aside_used) kv::wipe_bytes(aside, aside_used);
    ++g_command_tag;
    rq.result = static_cast<int32_t>(result);
    return result != 0 ? 1 : 0;
}

}  // extern "C"
