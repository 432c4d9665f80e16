// The simulated controller behind the stand-in MCTP library.
//
// One process-wide model (sim::model()) lives inside libmctp.so.13; the library
// reaches it through mctp_get_dev_list / mctp_pci_send_vdm / mctp_i2c_send_vdm and
// tests configure and inspect it through this header. Everything is laid out and
// read byte by byte from wire offsets; nothing here knows the library's structs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;
using Uuid = std::array<uint8_t, 16>;
using Lun = std::array<uint8_t, 8>;
using Cdb = std::array<uint8_t, 16>;

// MediumType values of a device-list entry; also the medium of a send.
enum Medium : uint32_t { kI2C = 1, kPCIe = 2 };

constexpr uint16_t kVendorId = 0x9005;
constexpr uint16_t kSessionId = 0x005C;
constexpr uint32_t kEntrySize = 179;     // one device-list entry
constexpr uint32_t kRequestHeader = 37;  // request bytes before write data
constexpr uint32_t kErrorHeader = 289;   // error-response bytes before read data
constexpr uint8_t kIuRequest = 0x12, kIuSuccess = 0x92, kIuError = 0x93;

// Return code of a send that the model refused as unparsable (too short, bad
// header): the request is journaled with a violation and nothing is answered.
constexpr int kRcMalformed = 0x5E;
// Return code of a send to an endpoint ID no controller has on that medium.
constexpr int kRcNoEndpoint = 0x5F;

// A UUID whose 16 bytes are seed, seed+1, ... (distinct seeds, distinct UUIDs).
Uuid make_uuid(uint8_t seed);

// A growable little-endian byte buffer laid out by offset; writing past the end
// grows it with zeros. Used for BMIC buffers and raw answers.
struct Buffer {
    Bytes bytes;
    Buffer() = default;
    explicit Buffer(size_t size) : bytes(size, 0) {}
    Buffer(Bytes b) : bytes(std::move(b)) {}  // NOLINT: implicit on purpose
    Buffer& resize(size_t size);
    Buffer& put_u8(size_t off, uint8_t v);
    Buffer& put_u16(size_t off, uint16_t v);
    Buffer& put_u32(size_t off, uint32_t v);
    Buffer& put_u64(size_t off, uint64_t v);
    Buffer& put_u16_be(size_t off, uint16_t v);
    Buffer& put_u32_be(size_t off, uint32_t v);
    Buffer& put_bytes(size_t off, const void* p, size_t n);
    Buffer& put_bytes(size_t off, const Bytes& b) { return put_bytes(off, b.data(), b.size()); }
    // Text copied without terminator, padded with `pad` up to `width` (cut when longer).
    Buffer& put_text(size_t off, const std::string& text, size_t width, uint8_t pad = ' ');
    uint8_t u8(size_t off) const;    // 0 beyond the end
    uint16_t u16(size_t off) const;  // little-endian, 0 bytes beyond the end
    uint32_t u32(size_t off) const;
    size_t size() const { return bytes.size(); }
    const uint8_t* data() const { return bytes.data(); }
};

// Big-endian and little-endian readers over raw bytes, 0 beyond the end.
uint16_t be16(const Bytes& b, size_t off);
uint32_t be32(const Bytes& b, size_t off);
uint16_t le16(const Bytes& b, size_t off);
uint32_t le32(const Bytes& b, size_t off);

// One 179-byte MCTP device-list entry, built field by field.
// Fresh entries are zero except PCIVendorID = 0x9005.
struct DeviceEntry {
    std::array<uint8_t, kEntrySize> raw{};
    DeviceEntry();
    DeviceEntry& medium(uint32_t m);           // offset 2, u32
    DeviceEntry& phys_addr(uint32_t a);        // offset 6, u32
    DeviceEntry& eid(uint8_t e);               // offset 10
    DeviceEntry& uuid(const Uuid& u);          // offset 11, 16 bytes
    DeviceEntry& vendor(uint16_t v);           // offset 170, u16
    DeviceEntry& byte(size_t off, uint8_t v);  // any other byte
};

// One 24-byte entry of a CISS extended LUN report.
struct LunEntry {
    std::array<uint8_t, 24> raw{};
    Lun lun() const;  // bytes 0-7
    LunEntry& byte(size_t off, uint8_t v);
};

// Physical report entry types.
enum DeviceType : uint8_t { kTypeDisk = 0, kTypeExpander = 5, kTypeSep = 6, kType7 = 7 };

// Physical entries. The number n is encoded as byte 6 = n & 0xFF, byte 7 =
// ((n >> 8) + 1) & 0x3F, byte 3 = 0; byte 0 = 0x10 | type keeps a SEP and a drive
// of one number apart. `type` 0-4 or 9 are drives; `flags` is byte 17.
// The LUN address (bytes 0-7) is what LUN-addressed commands are routed by.
LunEntry physical_drive(uint16_t number, uint8_t type = kTypeDisk, uint8_t flags = 0);
LunEntry sep_entry(uint16_t number);       // type 6
LunEntry expander_entry(uint16_t number);  // type 5
LunEntry type7_entry(uint8_t number);      // type 7, number in byte 0, byte 3 = 0x40
// Logical entries: bytes 0-1 volume number LE; byte 4 = 0x40 for a logical drive
// (the address the library builds for a volume it did not find), 1 for a remote volume.
LunEntry logical_drive(uint16_t volume);
LunEntry remote_volume(uint16_t volume);

// A decoded command, as the model saw it once all write data arrived.
struct Command {
    uint32_t medium = 0;
    uint8_t eid = 0;
    uint8_t tag = 0;
    Cdb cdb{};
    Lun lun{};           // request bytes 13-20
    Bytes write_data;    // reassembled across fragments
    uint32_t asked = 0;  // data bytes the host asked for: the command block's length field, else rx - 292
    uint16_t rx = 0;     // rx of the first fragment

    uint8_t opcode() const { return cdb[0]; }
    bool lun_addressed() const;  // any LUN byte non-zero
    bool is_bmic() const { return cdb[0] == 0x26 || cdb[0] == 0x27; }
    bool bmic_read() const { return cdb[0] == 0x26; }
    uint8_t bmic_command() const { return cdb[6]; }
    uint32_t bmic_address() const;   // bytes 2-5 big-endian
    uint16_t bmic_index() const;     // byte 1 | byte 9 << 8
    uint16_t bmic_transfer() const;  // bytes 7-8 big-endian
    uint32_t alloc_length() const;   // bytes 6-9 big-endian (CISS reports)
};

// What a controller answers to one command.
struct Reply {
    bool error = false;           // false: IU 0x92 success; true: IU 0x93 error
    Bytes data;                   // read data (success from byte 13, error from byte 289)
    uint8_t scsi_status = 0;      // error: byte 17
    uint16_t command_status = 0;  // error: bytes 19-20
    uint16_t qualifier = 0;       // error: bytes 13-14
    uint32_t count = 0;           // error: bytes 21-24
    Bytes sense;                  // error: bytes 33-288 (at most 256), slen = its size
    std::optional<uint16_t> len;  // error: bytes 15-16; default = sense size
    std::optional<uint8_t> slen;  // error: byte 18; default = sense size

    static Reply ok(Bytes data = {});
    static Reply fail(uint8_t scsi_status, uint16_t command_status, Bytes sense = {}, Bytes data = {});
    // CHECK CONDITION with fixed-format (0x70) sense: key in byte 2, ASC 12, ASCQ 13.
    static Reply check_condition(uint8_t key, uint8_t asc, uint8_t ascq);
    static Reply illegal_request() { return check_condition(0x05, 0x24, 0x00); }
};

// Fixed-format (0x70) sense data of 18 bytes.
Bytes fixed_sense(uint8_t key, uint8_t asc, uint8_t ascq);

// A handler answers commands before the built-in device model; nullopt falls
// through. A controller's handler sees every command sent to the controller,
// LUN-addressed ones included; a device's handler those addressed to its LUN.
using Handler = std::function<std::optional<Reply>(const Command&)>;

// ATA PASS-THROUGH(16) answer of a target: always CHECK CONDITION with the
// output registers in fixed (0x70) or descriptor (0x72) sense, plus data-in bytes.
struct AtaConfig {
    uint8_t format = 0x72;
    // ERROR, COUNT(15:8), COUNT(7:0), LBA(31:24), LBA(7:0), LBA(39:32), LBA(15:8),
    // LBA(47:40), LBA(23:16), DEVICE, STATUS
    std::array<uint8_t, 11> regs{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50};
    Bytes data;
    Bytes sense_override;  // non-empty: sent as is in place of the built sense
};

using BmicKey = std::tuple<uint8_t, uint32_t, uint16_t>;  // command, address, drive index

// Something that answers commands: the controller itself (LUN zero) or one of
// the devices its reports list (addressed by their LUN). Built-in answers:
// - BMIC read (0x26): the key's stored bytes, cut to the transfer length (bytes 7-8;
//   0 = all, the host takes what fits); an unknown key gives transfer-length zeros
//   (or CHECK CONDITION with unknown_bmic_fails); a key in bmic_errors its reply.
// - BMIC write (0x27): the data is appended to writes[key]; a write whose rx asks
//   for data back gets the key's stored bytes.
// - 0x26/0x20 and 0x27/0x30 block commands sent to the controller go to the block
//   store of the logical drive whose volume number is the drive index.
// - CISS reports (controller only), ATA PASS-THROUGH(16), READ(16)/WRITE(16);
//   anything else is CHECK CONDITION, illegal request.
struct Target {
    Handler handler;
    // BMIC reads/writes keyed by (command, address, drive index).
    std::map<BmicKey, Buffer> bmic;
    std::map<BmicKey, std::vector<Bytes>> writes;
    std::map<BmicKey, Reply> bmic_errors;
    bool unknown_bmic_fails = false;  // unknown read key: CHECK CONDITION instead of zeros
    AtaConfig ata;
    uint32_t block_size = 512;
    std::map<uint64_t, Bytes> blocks;  // LBA -> one block

    // Stored read answer (created empty when missing), for laying out by offset.
    Buffer& bmic_buffer(uint8_t cmd, uint32_t addr = 0, uint16_t index = 0);
    void set_bmic(uint8_t cmd, uint32_t addr, uint16_t index, Bytes bytes);
    void set_bmic_error(uint8_t cmd, uint32_t addr, uint16_t index, Reply error);
    // Every write data received for the key, oldest first.
    const std::vector<Bytes>& bmic_writes(uint8_t cmd, uint32_t addr = 0, uint16_t index = 0) const;
    Bytes read_blocks(uint64_t lba, uint32_t count) const;  // zeros where never written
    void write_blocks(uint64_t lba, const Bytes& data);
};

// ---- Device pass-through and direct flash: what a drive or SEP itself
// answers to the SCSI commands routed to its LUN.

// Firmware a device takes through WRITE BUFFER(10) (0x3B) or DOWNLOAD
// MICROCODE (0x92) in ATA PASS-THROUGH(16): chunks must follow each other
// without gap or overlap from offset 0 (offset 0 starts a new image);
// anything else is CHECK CONDITION and leaves the image broken until a new
// one starts. The active image's first 4 bytes become the revision the
// device's INQUIRY data and identify reply show.
struct DeviceFirmware {
    struct Transfer {
        bool ata = false;
        uint8_t mode = 0;  // WRITE BUFFER mode or DOWNLOAD MICROCODE subcommand
        uint8_t buffer_id = 0;
        uint32_t offset = 0, length = 0;  // bytes
    };
    std::vector<Transfer> transfers;  // every one received, refused ones included
    Bytes downloaded;                 // the image being collected
    bool broken = false, deferred = false;
    Bytes active;  // the image last activated
    size_t activations = 0;
    // Set: an activation writes it as the flash status (entry byte 116) of
    // every entry of the device's SEP UBM backplane reply (BMIC 0x5C).
    std::optional<uint8_t> ubm_flash_status;
};

struct Device : Target {
    LunEntry entry;
    bool logical = false;
    // Standard INQUIRY data; empty: built from the identify reply (vendor and
    // product from the model text, revision from the firmware revision).
    Bytes inquiry;
    std::map<uint8_t, Bytes> vpd;  // whole VPD pages by code, header included
    bool ready = true;             // TEST UNIT READY: NOT READY sense when false
    std::vector<std::pair<uint8_t, uint8_t>> start_stop;  // (byte 1, byte 4) of each START STOP UNIT
    DeviceFirmware firmware;
    // The device number the report entry encodes.
    uint16_t number() const;
};

class Controller : public Target {
public:
    uint8_t pcie_eid = 0, i2c_eid = 0;  // 0: not reachable on that medium
    Uuid uuid{};
    uint32_t phys_addr = 0;

    // Report entries in report order; the returned device is routed to by its LUN.
    Device& add_physical(const LunEntry& e);
    Device& add_logical(const LunEntry& e);
    std::vector<std::unique_ptr<Device>>& physical() { return physical_; }
    std::vector<std::unique_ptr<Device>>& logical() { return logical_; }
    Device* find_lun(const Lun& lun);
    Device* find_volume(uint16_t volume);  // logical entry by bytes 0-1
    Device* find_physical(uint16_t number);  // physical entry by the number it encodes
    // Raw report bytes appended after the entries (for hostile list lengths), and
    // an override of the header's list length.
    Bytes physical_tail, logical_tail;
    std::optional<uint32_t> physical_length, logical_length;
    Bytes report(bool physical_report) const;

    // Device-list entries for this controller (medium, phys addr, eid, uuid, vendor).
    DeviceEntry entry(uint32_t medium) const;

private:
    std::vector<std::unique_ptr<Device>> physical_, logical_;
};

// One message as it crossed the stand-in.
struct Message {
    uint32_t medium = 0;
    uint8_t eid = 0;
    Bytes request;
    Bytes answer;           // bytes written into the response buffer
    uint32_t capacity = 0;  // *response_length on entry
    uint32_t reported = 0;  // *response_length on return
    int rc = 0;
    uint32_t arg6 = 0, arg7 = 0, timeout = 0;  // the send's last three arguments
};

struct Violation {
    size_t message;  // index into Journal::messages
    std::string what;
};

struct Journal {
    std::vector<Message> messages;
    std::vector<Command> commands;
    std::vector<Violation> violations;
    std::vector<uint32_t> dev_list_reads;  // capacity of every mctp_get_dev_list call

    size_t count_opcode(uint8_t opcode) const;
    // BMIC commands (0x26/0x27) by command, optionally by address and drive index;
    // `read` nullopt counts both directions.
    size_t count_bmic(uint8_t cmd, std::optional<uint32_t> addr = std::nullopt,
                      std::optional<uint16_t> index = std::nullopt, std::optional<bool> read = std::nullopt) const;
    std::vector<const Command*> bmic(uint8_t cmd) const;
    std::string violations_text() const;  // one line per violation, for assertion messages
};

enum class FaultKind {
    kSendFail,          // the send returns `value` (non-zero), nothing answered
    kWrongTag,          // answer tag XOR 0x5A
    kWrongIu,           // answer IU byte = `value`
    kWrongSeq,          // answer sequence number + 1
    kWrongFlags,        // answer byte 5 XOR `value` (0x40 sm, 0x20 em)
    kShortMessageSize,  // answer message size = `value`
    kShortAnswer,       // answer cut to `value` bytes (< 13)
    kCommandStatus,     // answer byte 7 = `value`
    kOversize,          // *response_length reported as capacity + `value`; nothing written past capacity
    kErrorReply,        // the next commands get `reply` (an error) in place of the device's answer
    // Hostile sends.
    kSendFailAfterWriting,  // the send fills the whole response buffer with 0xEE, then returns `value` (non-zero)
};

// A fault applies to matching messages: after `skip` of them, the next `count`
// (-1 always). medium 0 means either medium. For example
//   model().inject({.kind = FaultKind::kSendFail, .count = -1, .medium = kPCIe, .value = 5});
//   model().inject({.kind = FaultKind::kErrorReply, .reply = Reply::check_condition(5, 0x24, 0)});
// Answer faults (tag, IU, sequence, flags, sizes, status) alter the answer of every
// matching message, continuation answers included; kErrorReply counts commands.
struct Fault {
    FaultKind kind;
    int count = 1;
    uint32_t medium = 0;
    uint32_t value = 0;
    int skip = 0;
    Reply reply;  // kErrorReply
    // kErrorReply: the commands the fault counts and fails (skip included);
    // empty: every command.
    std::function<bool(const Command&)> when;
};

// Fails the n-th (from 1) command that `when` takes with `reply`: to fail
// the n-th occurrence of any command.
//   model().inject(fail_nth(2, bmic_write(0x51)));
Fault fail_nth(int n, std::function<bool(const Command&)> when, Reply reply = Reply::illegal_request());
// BMIC commands by command code, optionally by direction and drive index.
std::function<bool(const Command&)> bmic_command(uint8_t cmd, std::optional<bool> read = std::nullopt,
                                                 std::optional<uint16_t> index = std::nullopt);
inline std::function<bool(const Command&)> bmic_write(uint8_t cmd, std::optional<uint16_t> index = std::nullopt) {
    return bmic_command(cmd, false, index);
}

// A scripted raw answer used verbatim for one send: `bytes` are written up to the
// capacity, *response_length is `reported` (default bytes.size()), the send returns rc.
// Scripted sends bypass the engine: the request is journaled, not checked or decoded.
struct RawAnswer {
    Bytes bytes;
    int rc = 0;
    std::optional<uint32_t> reported;
};

class Model {
public:
    Model();
    ~Model();
    void reset();         // empty, configured: no devices, empty journal, no faults
    void load_default();  // reset, then the default configuration
    void unconfigure();   // back to the state at load: the next use configures as below
    bool configured() const { return configured_; }
    // The first use without a configuration (a host program's) loads the
    // default and lays a small RAID configuration on it (config::lay_out_arrays)
    // with the logical-drive store (ld_store.h) in front of it.
    void ensure_configured();

    // Controllers. With entries, a device-list entry is added per medium whose eid
    // is non-zero (PCIe first).
    Controller& add_controller(uint8_t pcie_eid, uint8_t i2c_eid, const Uuid& uuid, uint32_t phys_addr,
                               bool entries = true);
    std::vector<std::unique_ptr<Controller>>& controllers() { return controllers_; }
    Controller& controller(size_t i = 0) { return *controllers_.at(i); }  // e.g. the default one
    Controller* find(uint32_t medium, uint8_t eid);

    // Device list, in order.
    std::vector<DeviceEntry> device_list;
    void add_entry(const DeviceEntry& e) { device_list.push_back(e); }
    std::optional<int> dev_list_rc;         // mctp_get_dev_list returns it (non-zero), fills nothing
    std::optional<uint32_t> dev_list_size;  // reported byte count in place of the real one
    std::optional<Bytes> dev_list_raw;      // bytes written (up to the capacity) in place of the entries

    Journal journal;
    // Off: messages and commands are not kept (violations still are), for a
    // measurement whose memory must not grow with what the controller answers.
    bool keep_journal = true;
    void clear_journal() { journal = Journal{}; }
    bool clean() const { return journal.violations.empty(); }

    std::vector<Fault> faults;
    void inject(const Fault& f) { faults.push_back(f); }
    std::deque<RawAnswer> raw;  // scripted answers, used before anything else
    void script(RawAnswer a) { raw.push_back(std::move(a)); }

    // The C entry points. A send journals the message and, unless scripted or
    // failed by a fault, runs the message engine: it checks the request (bytes 0-2,
    // message size = length + 3, flags, byte 7, IU 0x12, session, write fragments'
    // tag, sequence and sm/em, continuation requests' form, tag and sequence) and
    // journals each departure as a violation; it acknowledges non-final write
    // fragments, decodes the complete command, and answers within rx and capacity,
    // keeping the rest of the answer for continuation requests until a new command.
    int get_dev_list(uint8_t* buffer, uint32_t* size);
    // A send whose last three arguments are not 0, 1, 59000 is a violation.
    int send(uint32_t medium, uint8_t eid, const uint8_t* request, uint32_t request_length, uint8_t* response,
             uint32_t* response_length, uint32_t arg6 = 0, uint32_t arg7 = 1, uint32_t timeout = 59000);

    struct State;  // message engine state (pending write and response per controller)

private:
    bool configured_ = false;
    std::vector<std::unique_ptr<Controller>> controllers_;
    std::unique_ptr<State> state_;
};

Model& model();
inline void reset() { model().reset(); }
inline void load_default() { model().load_default(); }

// The default configuration (load_default); its controller buffers, connectors
// and feature pages are laid out by fixture::lay_out_default (fixture.h), its
// drives, enclosure and second controller by config::lay_out_server
// (config_fixture.h).
namespace defaults {
constexpr uint8_t kPcieEid = 0x0A;
constexpr uint8_t kI2cEid = 0x1A;
constexpr uint8_t kUuidSeed = 0x40;  // make_uuid(kUuidSeed)
constexpr uint32_t kPhysAddr = 0x0300;
// Physical report order: drives 0, 1, 2, 3, 300; SEP 380; expander 381; then
// the server's further drives (config::server).
constexpr uint16_t kDrives[] = {0, 1, 2, 3, 300};
constexpr uint16_t kSep = 380;
constexpr uint16_t kExpander = 381;
// Logical report order: logical drives 0 and 1, remote volume 2.
constexpr uint16_t kLogical[] = {0, 1};
constexpr uint16_t kRemote = 2;
}  // namespace defaults

}  // namespace sim
