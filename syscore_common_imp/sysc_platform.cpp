// Command execution: the checks, the BMIC, SCSI, ATA, block-I/O, SMP and NVMe
// entry points over the transport, and the command log line.
#include <cstddef>

#include "sysc_descriptor.h"
#include "sysc_internal.h"

namespace {

// The storage layer's record of one BMIC command: 64 bytes where pointers are 4.
static_assert(offsetof(bmic_request, drive_index) < offsetof(bmic_request, buffer));
static_assert(offsetof(bmic_request, scsi_status) < offsetof(bmic_request, sense_data));
static_assert(offsetof(bmic_request, cdb_dword12) < offsetof(bmic_request, cdb_word10));
#if UINTPTR_MAX == 0xFFFFFFFF
// With 4-byte pointers the exact offsets are pinned too. With wider pointers only the order checks
// above apply, since each pointer member grows and shifts what follows it.
static_assert(sizeof(bmic_request) == 64);
static_assert(offsetof(bmic_request, buffer) == 20);
static_assert(offsetof(bmic_request, sense_data) == 36);
static_assert(offsetof(bmic_request, cdb_word10) == 60);
#endif

// Null means no call. SC_ExecuteSCSICommand is the one place that calls it: BMIC, ATA and
// block-I/O requests reach the transport without telling the callback.
SC_SCSI_COMMAND_CALLBACK g_scsi_command_callback = nullptr;

constexpr uint32_t kAddressSize = 16;
// The mode is byte 3 of the 16-byte protocol address. The bytes from 4 on name the target, and two
// of them are copied into the volume fields of a logical-volume CDB.
constexpr uint32_t kAddressModeByte = 3;
constexpr uint32_t kLunOffset = 4;
constexpr uint32_t kCdbSize = 16;
// Must stay at least kDescriptorSenseSize (22), or decode_ata_output could never accept the
// descriptor form.
constexpr uint32_t kInternalSenseSize = 32;

struct ProtocolInfo {
    uint16_t protocol = 0;
    uint8_t address[kAddressSize] = {};
    uint8_t mode() const { return address[kAddressModeByte]; }
};

// Protocol and protocol address; false unless the descriptor has both entries.
bool __SC_GetDeviceProtocolInfo(const SC_DEVICE_DESCRIPTOR* descriptor, ProtocolInfo& info) {
    kv::Bytes protocol, address;
    if (!kv::descriptor_find(descriptor, SC_DEVICE_PROPERTY_PROTOCOL, protocol) ||
        !kv::descriptor_find(descriptor, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, address))
        return false;
    // An entry shorter than two bytes leaves zeros in the high part: the single byte 05 reads as
    // protocol 5. Bytes past the second are ignored.
    uint8_t le[2] = {};
    std::memcpy(le, protocol.p, kv::min_of<uint32_t>(protocol.n, sizeof le));
    info.protocol = kv::get_le16(le);
    // A short address keeps the zeros of the initializer behind it, a long one is cut at 16 bytes.
    std::memcpy(info.address, address.p, kv::min_of(address.n, kAddressSize));
    return true;
}

bool __SC_GetDeviceNode(const SC_DEVICE_DESCRIPTOR* descriptor, uint8_t (&node)[SC_DEVICE_NODE_SIZE]) {
    kv::Bytes value;
    if (!kv::descriptor_find(descriptor, SC_DEVICE_PROPERTY_DEVICE_NODE, value)) return false;
    // The node is most of the request context: each byte is written once.
    const uint32_t n = kv::min_of<uint32_t>(value.n, SC_DEVICE_NODE_SIZE);
    std::memcpy(node, value.p, n);
    // The context itself is never cleared, so the tail behind a short node has to be zeroed here
    // or it would hold stack bytes.
    std::memset(node + n, 0, SC_DEVICE_NODE_SIZE - n);
    return true;
}

// The frame every execute function shares: the request context of one command
// and the device node opened for it, closed again on every path.
class Frame {
public:
    SC_REQUEST_CONTEXT ctx;  // written field by field by fill(), once

    Frame() = default;
    // A copy would own the same handle, and the node would be closed twice.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() { close(); }

    // Context from the descriptor; false for a descriptor without protocol,
    // address or device node.
    bool fill(const SC_DEVICE_DESCRIPTOR* descriptor) {
        // A false return can leave ctx partly written, so callers must give up on it. No node is
        // open at that point and the destructor does nothing.
        ProtocolInfo info;
        if (!__SC_GetDeviceProtocolInfo(descriptor, info) || !__SC_GetDeviceNode(descriptor, ctx.device_node))
            return false;
        ctx.descriptor = descriptor;
        ctx.protocol = info.protocol;
        std::memcpy(ctx.protocol_address, info.address, sizeof ctx.protocol_address);
        // The SCSI-based commands set this before sending. SMP and NVMe leave it null and pass
        // their request as a separate argument.
        ctx.request = nullptr;
        return true;
    }

    // The port's answer to opening the node; 0 means open.
    uint32_t open() {
        const uint32_t result = _SC_OpenDeviceNode(ctx.device_node, &handle_, 0);
        // Only a node that really opened is marked, so a failed open is not followed by a close.
        open_ = result == 0;
        return result;
    }

    void close() {
        if (open_) _SC_CloseDeviceNode(handle_);
        // Clearing the mark makes a second close, such as the destructor's after an explicit one,
        // do nothing.
        open_ = false;
    }

    uintptr_t handle() const { return handle_; }
    // Reads the context's own copy, so the answer changes once SC_ExecuteIORequest rewrites the
    // mode byte.
    uint8_t mode() const { return ctx.protocol_address[kAddressModeByte]; }

private:
    uintptr_t handle_ = 0;
    bool open_ = false;
};

// Runs one SCSI request through the transport and logs it in one line.
uint32_t __SC_SendAndLogSCSICommand(SC_REQUEST_CONTEXT* context) {
    // The caller must have set context->request; it is used without a test.
    scsi_request* r = context->request;
    // The loan lives to the end of the function, so it spans both the send and the reading of the
    // sense bytes for the log.
    const kv::SenseLoan loan(*r);
    // Starts as the full capacity before the send; the log prints it against sense_size.
    r->sense_length = r->sense_size;
    const uint32_t failed = _SC_SendSCSICommand(context) != 0 ? 1 : 0;
    // A non-zero SCSI status raises the line to level 1 but does not change the return value. With
    // status 0x02 and a transport answer of 0, the line says OK with 02 and the function returns
    // 0, so callers must look at scsi_status themselves.
    const uint8_t level = failed || r->scsi_status ? 1 : 3;
    if (!kv::log_admits(level)) return failed;

    // The format prints 16 bytes whatever the block's length, so a 6-byte CDB is followed by ten
    // zeros instead of bytes read past its end.
    uint8_t c[kCdbSize] = {};
    if (r->cdb) std::memcpy(c, r->cdb, kv::min_of<uint32_t>(r->cdb_length, kCdbSize));
    uint8_t s[14] = {};
    std::memcpy(s, r->sense, kv::min_of<uint32_t>(r->sense_size, sizeof s));
    SC_DebugLog(level, 0,
                "SCSI(%u,%u[%u],%u):%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X => "
                "%s/%02X/%04X/%d/(%u/%u):%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X\n",
                unsigned{context->protocol}, r->direction, r->data_size, unsigned{r->cdb_length}, c[0], c[1], c[2],
                c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15],
                failed ? "FAILED" : "OK", unsigned{r->scsi_status}, unsigned{r->command_status}, r->result,
                r->sense_length, r->sense_size, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10],
                s[11], s[12], s[13]);
    return failed;
}

// A BMIC or ATA command's block sent as the SCSI request `s` with the caller's
// direction and time-out and the data and sense buffers given; the statuses go
// back into the caller's request.
template <class Request>
uint32_t send_block(Frame& frame, Request* request, uint8_t (&cdb)[kCdbSize], void* data, uint32_t data_size,
                    void* sense, uint32_t sense_size, scsi_request& s) {
    // Callers pass `s` uninitialized; this clears the fields not set below. They own it so that
    // they can read further results, such as sense_length, after the return.
    s = {};
    s.direction = request->direction;
    s.timeout = request->timeout;
    s.cdb = cdb;
    s.cdb_length = kCdbSize;
    s.data = data;
    s.data_size = data_size;
    s.sense = sense;
    s.sense_size = sense_size;
    frame.ctx.request = &s;
    const uint32_t failed = __SC_SendAndLogSCSICommand(&frame.ctx);
    // Replaces the 0 that open() left in the result. The three values are copied back even when
    // the send failed.
    request->result = static_cast<uint32_t>(s.result);
    request->command_status = s.command_status;
    request->scsi_status = s.scsi_status;
    return failed;
}

uint32_t can_address(const SC_DEVICE_DESCRIPTOR* descriptor, bool log) {
    // The answers are 3 for no descriptor, 2 for one that cannot be addressed and 1 for one that
    // can.
    if (descriptor == nullptr) return 3;
    ProtocolInfo info;
    if (!__SC_GetDeviceProtocolInfo(descriptor, info)) {
        if (log) KV_LOG(1, "Unable to obtain protocol info.\n");
        return 2;
    }
    // Bit 0 of the mode decides: modes 1 and 3 answer 1, modes 0 and 2 answer 2.
    return (info.mode() & 1) ? 1 : 2;
}

// Protocol 4 and all above 6 are refused. Protocol 0 is accepted here, while the SMP check turns
// it down.
bool takes_ata(uint16_t protocol) {
    switch (protocol) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
        return true;
    default:
        return false;
    }
}

// ATA output registers from the sense of a PASS-THROUGH(16): fixed format
// (0x70/0x71) or the ATA status return descriptor of descriptor format.
constexpr uint32_t kFixedStatus = 4;
// Eight header bytes and the first three bytes of the descriptor come before the registers. With
// 11 register bytes the sense must hold 22, and the last of them, byte 21, is STATUS.
constexpr uint32_t kDescriptorRegisters = 11;
constexpr uint32_t kDescriptorSenseSize = kDescriptorRegisters + sizeof(ata_output_registers);

bool is_fixed(uint8_t code) { return code == 0x70 || code == 0x71; }
bool has_ata_descriptor(kv::Bytes sense) {
    // The size test comes first because it covers every index used below. Only a descriptor that
    // stands first, at byte 8, is recognized.
    if (!sense.has(0, kDescriptorSenseSize)) return false;
    return (sense.p[0] == 0x72 || sense.p[0] == 0x73) && sense.p[7] != 0 && sense.p[8] == 0x09 && sense.p[9] == 12;
}

void decode_ata_output(kv::Bytes sense, ata_request* r) {
    // Sense in neither form leaves all output registers zero, while the response code is still
    // reported.
    r->output = {};
    r->sense_response_code = sense.n ? sense.p[0] : 0;
    if (sense.has(0, 12) && is_fixed(sense.p[0])) {
        const uint8_t* s = sense.p;
        r->output.error = s[3];
        r->output.status = s[4];
        r->output.device = s[5];
        r->output.count_7_0 = s[6];
        // Byte 7 counts the bytes that follow it, so bytes 8 to 11 are valid only from a count of
        // 4. A count of 10 reads them; 3 leaves these registers zero.
        if (s[7] > 3) {
            r->output.lba_47_40 = s[8];
            r->output.lba_23_16 = s[9];
            r->output.lba_15_8 = s[10];
            r->output.lba_7_0 = s[11];
        }
    } else if (has_ata_descriptor(sense)) {
        static_assert(sizeof(ata_output_registers) == 11);
        // A plain copy, so the struct's members must keep the order of the descriptor's bytes, not
        // just their total of 11.
        std::memcpy(&r->output, sense.p + kDescriptorRegisters, sizeof r->output);
    }
}

void build_bmic_cdb(const bmic_request* b, uint8_t (&c)[kCdbSize]) {
    std::memset(c, 0, sizeof c);
    // Everything that is not a read, a command without data included, goes out as 0x27.
    c[0] = b->direction == SC_DIRECTION_READ ? 0x26 : 0x27;
    // The drive index is split around the block: 0x0123 puts 0x23 here and 0x01 in byte 9.
    c[1] = static_cast<uint8_t>(b->drive_index);
    kv::put_be32(c + 2, b->address);
    c[6] = static_cast<uint8_t>(b->command);
    // A transfer_length of 0 falls back on the buffer size: a 512-byte buffer gives 02 00. The
    // field carries the low 16 bits.
    kv::put_be16(c + 7, static_cast<uint16_t>(b->transfer_length ? b->transfer_length : b->buffer_size));
    c[9] = static_cast<uint8_t>(b->drive_index >> 8);
    kv::put_be16(c + 10, b->cdb_word10);
    kv::put_be32(c + 12, b->cdb_dword12);
}

void build_ata_cdb(const ata_request* a, uint8_t (&c)[kCdbSize]) {
    std::memset(c, 0, sizeof c);
    // The protocol numbers of ATA PASS-THROUGH: 4 is PIO data-in, 5 PIO data-out and 3 a command
    // without data.
    const uint32_t protocol = a->direction == SC_DIRECTION_READ                                                 ? 4
                              : (a->direction == SC_DIRECTION_WRITE || a->direction == SC_DIRECTION_WRITE_READ) ? 5
                                                                                                                : 3;
    c[0] = 0x85;
    // The protocol sits in bits 1 to 4 and bit 0 asks for the 48-bit form, giving 0x09 for a read,
    // 0x0B for a write and 0x07 without data.
    c[1] = static_cast<uint8_t>(protocol * 2 + 1);
    // Both values set CK_COND (0x20), which asks for the ATA registers in the sense data even
    // after success; decode_ata_output depends on it. The remaining bits say that the length is
    // the sector count in blocks, and 0x08 marks a transfer from the device.
    c[2] = a->direction == SC_DIRECTION_READ ? 0x2E : 0x26;
    // Counts left 0 by the caller become the number of 512-byte sectors.
    const uint8_t count_hi = a->previous.count ? a->previous.count : static_cast<uint8_t>(a->data_size >> 17);
    // Low and high byte fall back separately. For 153600 bytes, 300 sectors or 0x12C, this byte is
    // 0x2C and the high one 0x01.
    const uint8_t count_lo = a->current.count ? a->current.count : static_cast<uint8_t>(a->data_size >> 9);
    c[3] = a->previous.features;
    c[4] = a->current.features;
    c[5] = count_hi;
    c[6] = count_lo;
    // The 48-bit LBA goes out in pairs, the previous register ahead of the current one, so the
    // bytes are not in numeric order.
    c[7] = a->previous.lba_31_24;
    c[8] = a->current.lba_7_0;
    c[9] = a->previous.lba_39_32;
    c[10] = a->current.lba_15_8;
    c[11] = a->previous.lba_47_40;
    c[12] = a->current.lba_23_16;
    c[13] = a->current.device;
    c[14] = a->current.command;
}

bool is_blank(char ch) { return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' '; }

}  // namespace

extern "C" {

// ---- checks

KV_API uint32_t SC_CanExecuteBMICCommand(const SC_DEVICE_DESCRIPTOR* descriptor) {
    // Same answers as the SCSI and ATA checks, but silent when the descriptor has no protocol
    // entries.
    return can_address(descriptor, false);
}

KV_API uint32_t SC_CanExecuteSCSICommand(const SC_DEVICE_DESCRIPTOR* descriptor) {
    return can_address(descriptor, true);
}

KV_API uint32_t SC_CanExecuteATACommand(const SC_DEVICE_DESCRIPTOR* descriptor) {
    return can_address(descriptor, true);
}

KV_API uint32_t SC_CanExecuteSMPCommand(const SC_DEVICE_DESCRIPTOR* descriptor) {
    if (descriptor == nullptr) return 3;
    ProtocolInfo info;
    uint8_t kind[2];
    // The order matters: `kind` is uninitialized and is read only after the property call has
    // answered 0.
    if (!__SC_GetDeviceProtocolInfo(descriptor, info) ||
        SC_GetDeviceSystemProperty(descriptor, SC_DEVICE_PROPERTY_DEVICE_KIND, kind, sizeof kind) != 0 ||
        kv::get_le16(kind) != SC_DEVICE_KIND_EXPANDER)
        return 2;
    switch (info.protocol) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
        return 1;
    default:
        return 2;
    }
}

// No descriptor gets the answer 1 here. SC_ExecuteNVMECommand does not consult this check.
KV_API uint32_t SC_CanExecuteNVMECommand(const SC_DEVICE_DESCRIPTOR* descriptor) { return descriptor ? 2 : 3; }

// Looks at nothing but the pointer; SC_ExecuteIORequest tests the address mode and block size
// itself.
KV_API uint32_t SC_CanExecuteIORequest(const SC_DEVICE_DESCRIPTOR* descriptor) { return descriptor ? 1 : 3; }

KV_API void SC_SetSCSICommandCallback(SC_SCSI_COMMAND_CALLBACK callback) { g_scsi_command_callback = callback; }

// ---- execution

KV_API uint32_t SC_ExecuteBMICCommand(const SC_DEVICE_DESCRIPTOR* descriptor, bmic_request* request) {
    if (descriptor == nullptr || request == nullptr) return 1;
    Frame frame;
    if (!frame.fill(descriptor)) return 1;
    // The result holds the port's answer when the node does not open; otherwise send_block
    // overwrites it with the transport's.
    request->result = frame.open();
    if (request->result != 0) return 1;

    uint8_t cdb[kCdbSize];
    build_bmic_cdb(request, cdb);
    scsi_request s;
    // The sense goes straight into the caller's buffer, unlike the ATA path, which collects it in
    // a block of its own.
    const uint32_t failed = send_block(frame, request, cdb, request->buffer, request->buffer_size, request->sense_data,
                                       request->sense_data_size, s);
    // send_block does not copy this length back, so it is taken from `s` here.
    request->sense_length = s.sense_length;
    return failed;
}

KV_API uint32_t SC_ExecuteSCSICommand(const SC_DEVICE_DESCRIPTOR* descriptor, scsi_request* request) {
    if (descriptor == nullptr || request == nullptr) return 1;
    uint32_t failed = 1;
    {
        // The inner block ends the frame's life before the callback runs, so the node is already
        // closed when foreign code gets control.
        Frame frame;
        if (!frame.fill(descriptor)) {
            KV_LOG(1, "Unable to decode protocol type, protocol address, or device node\n");
        } else if ((request->result = static_cast<int32_t>(frame.open())) == 0) {
            // Protocol 1 controllers take the logical report under its other code.
            if (frame.ctx.protocol == 1 && request->cdb && request->cdb_length && request->cdb[0] == 0xC2)
                request->cdb[0] = 0xC4;
            // The caller's own request is sent, not a copy: statuses land in it directly, and an
            // opcode replaced above stays replaced after the return.
            frame.ctx.request = request;
            failed = __SC_SendAndLogSCSICommand(&frame.ctx);
        }
    }
    // Runs on every outcome once the arguments are non-null, also when the descriptor was unusable
    // or the node did not open.
    if (g_scsi_command_callback) g_scsi_command_callback(request);
    return failed;
}

KV_API uint32_t SC_ExecuteATACommand(const SC_DEVICE_DESCRIPTOR* descriptor, ata_request* request) {
    if (descriptor == nullptr || request == nullptr) return 1;
    Frame frame;
    if (!frame.fill(descriptor)) return 1;
    // Tested before the open, so a refused protocol is told by 0xFFFFFFFF without touching the
    // node.
    if (!takes_ata(frame.ctx.protocol)) {
        request->result = 0xFFFFFFFFu;
        return 1;
    }
    request->result = frame.open();
    if (request->result != 0) return 1;

    uint8_t cdb[kCdbSize];
    build_ata_cdb(request, cdb);
    // A private block, because the caller's sense buffer may be absent or too small for the
    // registers to be decoded from it.
    uint8_t sense[kInternalSenseSize] = {};
    scsi_request s;
    const uint32_t failed = send_block(frame, request, cdb, request->data, request->data_size, sense, sizeof sense, s);

    // The caller gets as much as fits: an 18-byte buffer receives the first 18 of the 32 bytes.
    // This happens after a failed send too.
    if (request->sense && request->sense_size)
        std::memcpy(request->sense, sense, kv::min_of<uint32_t>(sizeof sense, request->sense_size));
    // Decodes the full private block, so the registers do not depend on how much sense the caller
    // took.
    decode_ata_output({sense, sizeof sense}, request);
    return failed;
}

KV_API uint32_t CheckATAPassthroughSenseData(const uint8_t* sense, uint32_t size) {
    // The answer 1 means the command passed. Without sense there is nothing to prove that, so the
    // answer is 0.
    if (sense == nullptr || size == 0) return 0;
    const kv::Bytes s{sense, size};
    // Only bytes inside the given size are read: a sense too short to hold its
    // STATUS register is judged by its response code alone.
    if (is_fixed(s.p[0]) && s.has(0, kFixedStatus + 1)) return (s.p[kFixedStatus] & 1) ? 0 : 1;
    // Bit 0 of STATUS is the ATA error bit; here STATUS is byte 21, the last register of the
    // descriptor.
    if (has_ata_descriptor(s)) return (s.p[kDescriptorSenseSize - 1] & 1) ? 0 : 1;
    // Without a readable STATUS only response code 0 passes. A four-byte sense starting with 0x70
    // ends here and gives 0.
    return s.p[0] == 0 ? 1 : 0;
}

KV_API uint32_t SC_ExecuteIORequest(const SC_DEVICE_DESCRIPTOR* descriptor, io_request* request) {
    if (SC_CanExecuteIORequest(descriptor) != 1 || request == nullptr) return 1;
    Frame frame;
    // Bit 0 of the mode must be set, the same condition that can_address answers with 1.
    if (!frame.fill(descriptor) || !(frame.mode() & 1)) return 1;
    // A block size of 0 gives no block count; refused rather than divided by.
    if (request->block_size == 0) return 1;
    request->result = frame.open();
    if (request->result != 0) return 1;

    const bool read = request->direction == 0;
    // 4096 bytes in blocks of 512 give 8. The zero test above has to stay ahead of this division.
    const uint32_t blocks = request->data_size / request->block_size;
    uint8_t cdb[kCdbSize] = {};
    // A logical volume behind protocol 1 is reached with a controller command that names the
    // volume inside the block; other targets get a standard 16-byte read or write.
    if (frame.ctx.protocol == 1 && frame.mode() == SC_ADDRESS_MODE_LOGICAL) {
        cdb[0] = read ? 0x26 : 0x27;
        cdb[1] = frame.ctx.protocol_address[kLunOffset];
        // The low half of the LBA goes here and the high half to bytes 10 to 13: 0x100000005 puts
        // 5 here and 1 there. The block count is split the same way between bytes 7 and 14.
        kv::put_be32(cdb + 2, static_cast<uint32_t>(request->lba));
        cdb[6] = read ? 0x20 : 0x30;
        kv::put_be16(cdb + 7, static_cast<uint16_t>(blocks));
        cdb[9] = frame.ctx.protocol_address[kLunOffset + 1];
        kv::put_be32(cdb + 10, static_cast<uint32_t>(request->lba >> 32));
        kv::put_be16(cdb + 14, static_cast<uint16_t>(blocks >> 16));
        // The volume is named in the block; the command goes to the controller.
        frame.ctx.protocol_address[kAddressModeByte] = SC_ADDRESS_MODE_CONTROLLER;
        // Must come after the two volume bytes have been copied into the CDB, since it erases them
        // from the address.
        std::memset(frame.ctx.protocol_address + kLunOffset, 0, kAddressSize - kLunOffset);
    } else if (frame.mode() == SC_ADDRESS_MODE_CONTROLLER) {
        // A controller has no blocks of its own to address. The frame closes the node opened
        // above.
        return 1;
    } else {
        // READ(16) and WRITE(16): an eight-byte LBA from byte 2 and a four-byte block count from
        // byte 10.
        cdb[0] = read ? 0x88 : 0x8A;
        kv::put_be64(cdb + 2, request->lba);
        kv::put_be32(cdb + 10, blocks);
    }
    scsi_request s{};
    s.direction = read ? SC_DIRECTION_READ : SC_DIRECTION_WRITE;
    s.cdb = cdb;
    s.cdb_length = kCdbSize;
    s.data = request->data;
    s.data_size = request->data_size;
    frame.ctx.request = &s;
    const uint32_t failed = __SC_SendAndLogSCSICommand(&frame.ctx);
    request->result = static_cast<uint32_t>(s.result);
    return failed;
}

KV_API uint32_t SC_ExecuteSMPCommand(const SC_DEVICE_DESCRIPTOR* descriptor, smp_request* request) {
    if (descriptor == nullptr) return 1;
    Frame frame;
    if (!frame.fill(descriptor)) return 1;
    const uint32_t opened = frame.open();
    // A null request is tolerated up to this point and handed on to the port as it is.
    if (request) request->result = opened;
    if (opened != 0) return 1;
    return _SC_SendSMPCommand(&frame.ctx, frame.handle(), request) != 0 ? 1 : 0;
}

KV_API uint32_t SC_ExecuteNVMECommand(const SC_DEVICE_DESCRIPTOR* descriptor, nvme_request* request) {
    if (descriptor == nullptr) return 1;
    Frame frame;
    if (!frame.fill(descriptor) || frame.open() != 0) return 1;
    return _SC_SendNVMECommand(&frame.ctx, frame.handle(), request) != 0 ? 1 : 0;
}

KV_API uint32_t SC_ExecuteRegNewDiskMessage(const SC_DEVICE_DESCRIPTOR* descriptor) {
    if (descriptor == nullptr) return 1;
    Frame frame;
    if (!frame.fill(descriptor) || frame.open() != 0) return 1;
    return _SC_SendRegNewDiskMessage(descriptor, frame.handle(), frame.ctx.protocol, frame.ctx.device_node) != 0 ? 1
                                                                                                                 : 0;
}

// Returns 0 for success like the other calls, so failures before the reset give 1 and only the
// port's own answer is turned round.
KV_API uint32_t SC_SendResetControllerCommand(const SC_DEVICE_DESCRIPTOR* descriptor, uint32_t reset_type) {
    if (descriptor == nullptr) return 1;
    Frame frame;
    if (!frame.fill(descriptor) || frame.open() != 0) return 1;
    // The port's reset reports success with a non-zero answer.
    return _SC_SendControllerReset(&frame.ctx, frame.handle(), reset_type) != 0 ? 0 : 1;
}

// Writes no terminator; the return value is the only length. "  AB \n" with room for 8 copies "AB"
// and returns 2, with room for 1 it copies "A" and returns 1.
KV_API uint32_t _SC_CopyTrimmed(char* destination, uint32_t destination_size, const char* text) {
    if (destination == nullptr || text == nullptr) return 0;
    const char* begin = text;
    while (*begin && is_blank(*begin)) ++begin;
    // For text that is all blanks `begin` already stands on the terminator, so the length comes
    // out as 0.
    const char* end = begin + std::strlen(begin);
    while (end > begin && is_blank(end[-1])) --end;
    const uint32_t n = static_cast<uint32_t>(kv::min_of<size_t>(static_cast<size_t>(end - begin), destination_size));
    std::memcpy(destination, begin, n);
    return n;
}

}  // extern "C"
