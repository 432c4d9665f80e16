// The deferred drive firmware update: the container of the drive's image and
// the commands the controller runs against the drive later, its transfer in
// 32 KiB chunks, the commit and the read-back of what the controller holds.
#include <cstdio>
#include <ctime>

#include "korvn_cda.h"
#include "korvn_array.h"
#include "korvn_records.h"
#include "korvn_words.h"
#include "kv_base.h"

namespace {

// The type byte decides how fill treats a record: an 'S' record also receives kCommandClass, while
// a 'C' record keeps the zero it was allocated with.
constexpr uint8_t kCommandRecord = 'S', kControlRecord = 'C';
constexpr uint8_t kCommandClass = 60;
enum : uint8_t { kKindOther = 1, kKindData = 4, kKindClosing = 100 };
// The mode value goes unchanged into byte 1 of each WRITE BUFFER block, so these numbers are part
// of what the drive receives and cannot be renumbered freely.
enum : uint16_t { kModeWhole = 5, kModeChunks = 7, kModeChunksClosed = 14 };
constexpr uint32_t kMaxWriteBufferField = 0x1000000;  // offset and length are 24-bit
constexpr uint64_t kMaxContainerSize = uint64_t{kMaxDeferredChunks} * kDeferredChunkSize;
constexpr uint64_t kMaxSizeField = 0xFFFFFFFFu;
constexpr uint16_t kPresentDisk = kPDRecordDiskDrive | kPDRecordPresent;

// The two predicates overlap: mode 5 settles but is not chunked, mode 7 is both, and mode 14 is
// chunked without settling. record_count and build_records both branch on them, so a new mode has
// to be placed in each.
bool chunked(uint32_t mode) { return mode == kModeChunks || mode == kModeChunksClosed; }
bool settles(uint32_t mode) { return mode == kModeWhole || mode == kModeChunks; }

// One fixed record: a command block, or a control code with its parameter.
struct RecordSpec {
    uint8_t type;
    uint8_t kind = 0;
    uint8_t length;
    uint8_t block[10] = {};
    uint16_t first_timeout = 0, second_timeout = 0;
};
// The parameter is stored low byte first behind the code: 10000 is 0x2710, so kSettle's block
// begins 01 10 27. The length says how many of these bytes count, which is why kActivate, with
// length 1, covers its code alone.
constexpr RecordSpec control(uint8_t length, uint8_t code, uint16_t parameter) {
    return {.type = kControlRecord,
            .length = length,
            .block = {code, static_cast<uint8_t>(parameter), static_cast<uint8_t>(parameter >> 8)}};
}
constexpr RecordSpec kRequestSense{.type = kCommandRecord, .kind = kKindOther, .length = 6, .block = {0x03}};
constexpr RecordSpec kClosingWrite{
    .type = kCommandRecord, .kind = kKindClosing, .length = 10, .block = {0x3B, kModeChunksClosed}};
constexpr RecordSpec kSettle = control(3, 1, 10000), kActivate = control(1, 2, 0), kWait = control(3, 1, 2000);
constexpr RecordSpec kStartUnit{.type = kCommandRecord,
                                .kind = kKindOther,
                                .length = 6,
                                .block = {0x1B, 0, 0, 0, 0x80, 0},
                                .first_timeout = 120,
                                .second_timeout = 500};
// No block is given because TEST UNIT READY has opcode 0x00 and its other bytes are zero here, so
// the default block already is the command.
constexpr RecordSpec kTestUnitReady{
    .type = kCommandRecord, .kind = kKindOther, .length = 6, .first_timeout = 120, .second_timeout = 500};

// Records of a container, counted without building it: the one rule the
// builder and the check share.
uint64_t data_records(uint32_t mode, uint32_t size, uint32_t chunk) {
    if (mode == kModeWhole) return 1;
    // An unknown mode carries no data, and a zero chunk is caught here before it can become the
    // divisor below.
    if (!chunked(mode) || chunk == 0) return 0;
    // Rounds up in 64 bits, so size plus chunk cannot wrap. An image of 100000 bytes in chunks of
    // 32768 gives 132767 / 32768 = 4 records, the last one covering 1696 bytes.
    return (uint64_t{size} + chunk - 1) / chunk;
}
uint64_t record_count(uint32_t mode, uint32_t size, uint32_t chunk) {
    // The terms follow build_records: the opening request sense, the data, the closing write,
    // settle with activate, and the three final records. Four chunks give 1 + 4 + 0 + 2 + 3 = 10
    // in mode 7 and 1 + 4 + 1 + 0 + 3 = 9 in mode 14. OV_CreateTarsk allocates by this number but
    // copies the records actually listed, so a record added in one place and not in the other
    // would write past the allocation or leave a gap at the end.
    return 1 + data_records(mode, size, chunk) + (mode == kModeChunksClosed ? 1 : 0) + (settles(mode) ? 2 : 0) + 3;
}
// Stays in 64 bits so that callers can compare the true size with their limits before narrowing
// it.
uint64_t container_size(uint64_t records, uint32_t size) {
    return sizeof(TARSK_CONTAINER) + records * sizeof(TARSK_RECORD) + size;
}

// The record list while building.
struct RecordNode {
    TARSK_RECORD* record;
    uint8_t type;
    RecordNode* next;
};
// Owns its nodes and, through them, their records. The tail lets a record be appended without a
// walk, and the order of appending becomes the order of the records in the container.
struct RecordList {
    RecordNode* head;
    RecordNode* tail;
    uint32_t count;
    uint64_t size;
};

void _OV_DestroyTarskRecordList(RecordList* list) {
    if (!list) return;
    for (RecordNode* node = list->head; node;) {
        // The successor has to be read before the node is freed.
        RecordNode* next = node->next;
        KV_FREE(node->record);
        KV_FREE(node);
        node = next;
    }
    KV_FREE(list);
}

// The zeroed allocation matters: fill does not touch data_offset and data_length, so they stay
// zero in records without data. A failed allocation is passed on as null for _OV_AppendTarskRecord
// to reject.
TARSK_RECORD* create_record(uint8_t type) {
    auto* record = static_cast<TARSK_RECORD*>(kv::alloc_zeroed(sizeof(TARSK_RECORD)));
    if (record) record->type = type;
    return record;
}
TARSK_RECORD* _OV_CreateTarskCommandRecord() { return create_record(kCommandRecord); }
TARSK_RECORD* _OV_CreateTarskControlRecord() { return create_record(kControlRecord); }

// Takes the record: it is freed with the list, or here when no node is had.
bool _OV_AppendTarskRecord(RecordList* list, TARSK_RECORD* record) {
    // Null is turned into a plain failure here, so the functions that create a record can hand
    // over the result without testing it for the return value.
    if (!record) return false;
    auto* node = static_cast<RecordNode*>(kv::alloc_zeroed(sizeof(RecordNode)));
    if (!node) {
        KV_FREE(record);
        return false;
    }
    *node = {.record = record, .type = record->type, .next = nullptr};
    (list->tail ? list->tail->next : list->head) = node;
    // On an empty list the tail is still null, so the statement above has set the head instead of
    // a next pointer; from here both ends are valid.
    list->tail = node;
    ++list->count;
    list->size += sizeof(TARSK_RECORD);
    return true;
}

void fill(TARSK_RECORD& record, const RecordSpec& spec) {
    record.bCommandKind = spec.kind;
    record.block_length = spec.length;
    // Copies the full ten bytes whatever block_length says; those beyond the length are the zeros
    // of the spec. The type is not copied, since the create function has already set it.
    std::memcpy(record.block, spec.block, sizeof spec.block);
    record.wFirstTimeout = spec.first_timeout;
    record.wSecondTimeout = spec.second_timeout;
    if (spec.type == kCommandRecord) record.bCommandClass = kCommandClass;
}

bool _OV_AddTarskControlRecord(RecordList* list, const RecordSpec& spec) {
    TARSK_RECORD* record = _OV_CreateTarskControlRecord();
    if (record) fill(*record, spec);
    return _OV_AppendTarskRecord(list, record);
}

bool _OV_AddTarskCommandRecord(RecordList* list, const RecordSpec& spec) {
    TARSK_RECORD* record = _OV_CreateTarskCommandRecord();
    if (record) fill(*record, spec);
    return _OV_AppendTarskRecord(list, record);
}

// Spec type and created record type must agree, because fill decides on the command class from the
// spec while the append reads the record.
bool add(RecordList* list, const RecordSpec& spec) {
    return spec.type == kControlRecord ? _OV_AddTarskControlRecord(list, spec) : _OV_AddTarskCommandRecord(list, spec);
}

// Writes the low 24 bits, most significant byte first: 98304, or 0x018000, becomes 01 80 00.
// Higher bits are dropped without a sign, so the range has to be checked before.
void put_be24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}

// WRITE BUFFER of one piece of the image.
bool add_data(RecordList* list, uint8_t mode, uint32_t offset, uint32_t length) {
    RecordSpec spec{.type = kCommandRecord, .kind = kKindData, .length = 10, .block = {0x3B, mode}};
    // Bytes 3 to 5 of the block take the offset and bytes 6 to 8 the length. The last piece of a
    // 100000 byte image in 32768 byte chunks has offset 98304 and length 1696, giving 01 80 00 and
    // 00 06 A0.
    put_be24(spec.block + 3, offset);
    put_be24(spec.block + 6, length);
    TARSK_RECORD* record = _OV_CreateTarskCommandRecord();
    if (record) {
        fill(*record, spec);
        // The same numbers are kept outside the block at full width; the offset counts from the
        // start of the image, not of the container.
        record->data_offset = offset;
        record->data_length = length;
    }
    return _OV_AppendTarskRecord(list, record);
}

// Builds the records in the order they are to run and returns null if one could not be added. Each
// step is joined to ok with &&, so nothing is appended after the first failure, and the partial
// list is destroyed at the end.
RecordList* build_records(uint16_t mode, uint32_t size, uint32_t chunk) {
    auto* list = static_cast<RecordList*>(kv::alloc_zeroed(sizeof(RecordList)));
    if (!list) return nullptr;
    bool ok = add(list, kRequestSense);
    if (mode == kModeWhole) ok = ok && add_data(list, static_cast<uint8_t>(mode), 0, size);
    // The chunk must not be zero here: the offset would never advance and the loop would append
    // empty pieces until memory ran out. OV_CreateTarsk refuses that case first. The last step is
    // cut to what remains, so the offset ends exactly at size and cannot wrap.
    if (chunked(mode))
        for (uint32_t offset = 0; ok && offset < size; offset += kv::min_of(chunk, size - offset))
            ok = add_data(list, static_cast<uint8_t>(mode), offset, kv::min_of(chunk, size - offset));
    if (mode == kModeChunksClosed) ok = ok && add(list, kClosingWrite);
    if (settles(mode)) ok = ok && add(list, kSettle) && add(list, kActivate);
    ok = ok && add(list, kWait) && add(list, kStartUnit) && add(list, kTestUnitReady);
    if (ok) return list;
    _OV_DestroyTarskRecordList(list);
    return nullptr;
}

// Text cut to its field and space-filled.
template <size_t N>
void put_text(uint8_t (&field)[N], const char* text) {
    // A text as long as the field or longer leaves no room for a terminator, so these fields must
    // be read by their size and not as C strings.
    const size_t length = kv::min_of(std::strlen(text), N);
    std::memset(field, ' ', N);
    std::memcpy(field, text, length);
}

// Right-aligned in the first 16 bytes, then zeros; a longer serial from byte 0.
void put_serial(uint8_t (&field)[20], const char* serial) {
    constexpr size_t kAligned = 16;
    const size_t length = kv::min_of(std::strlen(serial), sizeof field);
    std::memset(field, 0, sizeof field);
    // A serial of 8 characters gets 8 spaces, fills bytes 8 to 15 and leaves bytes 16 to 19 zero.
    // One of 18 characters gets no padding and leaves the last two bytes zero; beyond 20 it is
    // cut.
    const size_t pad = length < kAligned ? kAligned - length : 0;
    std::memset(field, ' ', pad);
    std::memcpy(field + pad, serial, length);
}

void put_creator(uint8_t (&field)[32]) {
    char name[sizeof field];
    // snprintf keeps the name terminated and at most 31 characters long, which put_text needs
    // because it measures with strlen; the terminator itself is replaced by a space in the field.
    std::snprintf(name, sizeof name, "KORVN %u.%u.%u", SC_InterfaceVersion(), SC_VersionMajor(), SC_VersionMinor());
    put_text(field, name);
}

void put_clock(DDFF_STATUS& status) {
    const std::time_t now = std::time(nullptr);
    const struct tm* local = OV_localtime(&now);
    // Without a local time the date and time stay zero, as the container was allocated zeroed.
    if (!local) return;
    const auto year = static_cast<uint16_t>(local->tm_year + 1900);
    // Plain binary values, not decimal digits: day, month counted from 1, then the year low byte
    // first, so the year 2000, 0x07D0, is stored as D0 07. The time below runs seconds, minutes,
    // hours.
    const uint8_t date[4] = {static_cast<uint8_t>(local->tm_mday), static_cast<uint8_t>(local->tm_mon + 1),
                             static_cast<uint8_t>(year), static_cast<uint8_t>(year >> 8)};
    const uint8_t time[4] = {static_cast<uint8_t>(local->tm_sec), static_cast<uint8_t>(local->tm_min),
                             static_cast<uint8_t>(local->tm_hour), 0};
    std::memcpy(status.request_date, date, sizeof date);
    std::memcpy(status.request_time, time, sizeof time);
}

// The drive's identity as the header sections carry it.
void fill_sections(PCDA cda, uint16_t pd, TARSK_CONTAINER& c, uint32_t records, uint32_t size) {
    char model[49], serial[41], revision[9];
    OV_GetPhysicalDriveModel(cda, pd, model, sizeof model);
    OV_GetPhysicalDriveSerialNumber(cda, pd, serial, sizeof serial);
    OV_GetPhysicalDriveFirmwareVersion(cda, pd, revision, sizeof revision);
    // Counts the fixed request and the records behind it as one section. The 32-bit arithmetic
    // holds because OV_CreateTarsk has already limited the whole container to a 32-bit size.
    const uint32_t request_size = sizeof(DDFF_REQUEST) + records * sizeof(TARSK_RECORD);

    TARSK_HEADER& h = c.header;
    std::memcpy(h.magic, "rBlC", sizeof h.magic);
    h.header_size = sizeof(TARSK_HEADER);
    h.status_offset = offsetof(TARSK_CONTAINER, status);
    h.status_size = sizeof(DDFF_STATUS);
    h.request_offset = offsetof(TARSK_CONTAINER, request);
    h.request_size = request_size;
    // The image starts right behind the last record. OV_CreateTarsk writes the records from
    // sizeof(TARSK_CONTAINER) on, so this agrees only while the request is the last member of the
    // container with no padding after it.
    h.data_offset = h.request_offset + request_size;
    h.data_size = size;

    DDFF_STATUS& s = c.status;
    s.fixed_size = sizeof(DDFF_STATUS);
    s.status = 1;
    put_clock(s);
    put_text(s.old_rom_version, revision);

    DDFF_REQUEST& r = c.request;
    r.fixed_size = sizeof(DDFF_REQUEST);
    r.flags = 4;
    put_creator(r.component_name);
    put_text(r.component_version, revision);
    put_text(r.component_rom_version, revision);
    put_text(r.minimum_engine_version, (OV_GetPhysicalDriveBasicInfo(cda, pd) & kv::kPDBasicSAS) ? "0101" : "0102");
    // The model runs across two fields: device_vendor_id takes its beginning, and a longer model
    // continues in device_product_id from the character at which the first field was full.
    const size_t model_length = std::strlen(model);
    put_text(r.device_vendor_id, model);
    put_text(r.device_product_id, model_length > sizeof r.device_vendor_id ? model + sizeof r.device_vendor_id : "");
    put_text(r.device_fw_revision, revision);
    put_serial(r.device_serial_number, serial);
    // Relative to the start of the request section, unlike the header's offsets, which count from
    // the start of the container.
    r.instruction_offset = sizeof(DDFF_REQUEST);
    r.instruction_count = records;
    r.instruction_size = sizeof(TARSK_RECORD);
}

// The CRC of a section, logged before it is stored.
#define KV_TARSK_CRC(field, section, bytes, size)                                  \
    do {                                                                        \
        const uint32_t crc = OV_crc32((bytes), (size));                         \
        SC_DebugLog(3, 0, "Generating CRC for DDFF" section " => 0x%08X\n", crc); \
        (field) = crc;                                                          \
    } while (0)

// The drive may not take a deferred update at all.
bool drive_excluded(PCDA cda, uint16_t pd) {
    const uint32_t usage = OV_GetPhysicalDriveUsageInfo(cda, pd);
    if (usage == kv::kUsageHBA || usage == kv::kUsageWillBeHBA || usage == kv::kUsageNotSupported) return true;
    if (OV_GetPhysicalDriveStatusInfo(cda, pd) & kv::kPDStatusHostExposed) return true;
    // The connector's pending mode matters for available and replaced drives; a drive with another
    // usage that got past the tests above is not excluded.
    if (usage != kv::kUsageAvailable && usage != kv::kUsageReplaced) return false;
    const uint16_t connector = OV_GetConnectorIndexOfPhysicalDrive(cda, pd);
    return OV_ConnectorPendingModeIsHBA(cda, connector) || OV_ConnectorPendingModeIsMixed(cda, connector);
}

// Bundles the arguments so that each check can be a lambda without captures, which converts to the
// plain function pointer in the table. The drive number is still 32 bits wide and needs a range
// test before it is narrowed.
struct DeferredAsk {
    PCDA cda;
    uint32_t pd, mode, chunk, size;
};

bool present_disk(const DeferredAsk& a) {
    // Has to come before the cast: 0x10005 would otherwise be cut to drive 5 and the answer would
    // concern another drive. It also bounds the index into pd_record_list.
    if (a.pd >= kMaxPhysicalDrivesSupported) return false;
    const auto pd = static_cast<uint16_t>(a.pd);
    // Both requests must succeed before the flags are read, and the comparison with the whole mask
    // demands both bits, not just one of them.
    return OV_RequestIdentifyPhysicalDriveBuffer(a.cda, pd) && OV_RequestArrayConfigurationInformation(a.cda) &&
           (a.cda->pd_record_list[pd].flags & kPresentDisk) == kPresentDisk;
}

// The check's conditions in order; a row that ends stops the check at once.
struct DeferredCheck {
    uint32_t bit;
    bool ends;
    bool (*refuses)(const DeferredAsk&);
};
// Each row has its own bit, so the reasons can be combined: mode 7 with size 0 and chunk 0 reports
// at least 0x20 and 0x4, together 0x24. An unknown mode ends the check at once with 0x1, because
// the size rows below depend on the mode.
constexpr DeferredCheck kDeferredChecks[] = {
    {.bit = 0x1,
     .ends = true,
     .refuses = [](const DeferredAsk& a) { return a.mode != kModeWhole && !chunked(a.mode); }},
    {.bit = 0x100,
     .ends = true,
     .refuses = [](const DeferredAsk& a) { return _OV_IsControllerOnlineFirmwareActivationRunning(a.cda, 0) != 0; }},
    {.bit = 0x80, .refuses = [](const DeferredAsk& a) { return SC_CanExecuteBMICCommand(kv::controller_of(a.cda)) != 1; }},
    {.bit = 0x20, .refuses = [](const DeferredAsk& a) { return a.size == 0; }},
    {.bit = 0x10,
     .refuses = [](const DeferredAsk& a) { return a.mode == kModeWhole && a.size >= kMaxWriteBufferField; }},
    {.bit = 0x4, .refuses = [](const DeferredAsk& a) { return chunked(a.mode) && a.chunk == 0; }},
    {.bit = 0x8, .refuses = [](const DeferredAsk& a) { return chunked(a.mode) && a.chunk >= kMaxWriteBufferField; }},
    // More chunks than the 8-bit chunk fields can number.
    {.bit = 0x800,
     .refuses =
         [](const DeferredAsk& a) {
             // A zero chunk is already reported by 0x4, and the record count would leave out the
             // data records for it.
             if (chunked(a.mode) && a.chunk == 0) return false;
             // The limit applies to the container, so the sections and one record per chunk count
             // as well: a smaller chunk size can push an image over the limit that would fit with
             // a larger one.
             return container_size(record_count(a.mode, a.size, a.chunk), a.size) > kMaxContainerSize;
         }},
    {.bit = 0x2,
     .refuses =
         [](const DeferredAsk& a) {
             // An out-of-range drive is left to the 0x200 row, which reports it; here it must not
             // reach the cast.
             return a.pd < kMaxPhysicalDrivesSupported && drive_excluded(a.cda, static_cast<uint16_t>(a.pd));
         }},
    {.bit = 0x200, .refuses = [](const DeferredAsk& a) { return !present_disk(a); }},
    {.bit = 0x400,
     .refuses =
         [](const DeferredAsk& a) {
             // Zeroed so that a drive number out of range, for which no revision is fetched, has
             // length 0 and does not set this bit.
             char revision[9] = {};
             if (a.pd < kMaxPhysicalDrivesSupported)
                 OV_GetPhysicalDriveFirmwareVersion(a.cda, static_cast<uint16_t>(a.pd), revision, sizeof revision);
             return std::strlen(revision) > 4;
         }},
};

// The drive number is split over two arguments: its low byte goes to the top of the address and
// its high byte stays in place in the index. Drive 0x0123 gives address 0x23000000 and index
// 0x0100.
uint32_t drive_address(uint32_t pd) { return (pd & 0xFFu) << 24; }
uint16_t drive_index(uint32_t pd) { return static_cast<uint16_t>(pd & 0xFF00u); }

// Sends the container piece by piece and stops at the first piece that fails, so a false result
// can leave some chunks already delivered.
bool send_chunks(PCDA cda, uint32_t pd, const uint8_t* container, uint64_t size) {
    const auto count = static_cast<uint32_t>((size + kDeferredChunkSize - 1) / kDeferredChunkSize);
    kv::OvPtr<uint8_t> staging(static_cast<uint8_t*>(KV_MALLOC(kDeferredChunkSize)));
    if (!staging) return false;
    for (uint32_t chunk = 1; chunk <= count; ++chunk) {
        const uint64_t at = uint64_t{chunk - 1} * kDeferredChunkSize;
        const auto length = static_cast<uint32_t>(kv::min_of<uint64_t>(size - at, kDeferredChunkSize));
        // Each transfer is a full chunk, so the last, shorter piece is followed by zeros and not
        // by bytes of the chunk before it.
        std::memset(staging.get(), 0, kDeferredChunkSize);
        std::memcpy(staging.get(), container + at, length);
        SC_DebugLog(2, 0, "Sending DDFF chunk %u/%u\n", chunk, count);
        // Chunk number, counted from 1, in bits 8 to 15, the total in bits 16 to 23, the drive
        // above them: chunk 2 of 3 for drive 5 is 0x05030200. Both numbers are masked to 8 bits,
        // so a container over the limit behind bit 0x800 must not get this far.
        const uint32_t address = (chunk & 0xFFu) << 8 | (count & 0xFFu) << 16 | drive_address(pd);
        if (!_OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_DEFERRED_FLASH_WRITE, address, drive_index(pd),
                                       staging.get(), kDeferredChunkSize))
            return false;
    }
    return true;
}

bool commit(PCDA cda, uint32_t pd) {
    uint8_t value[4];
    // Stored byte by byte in little-endian order, so the value sent does not depend on the host.
    // The address below carries the drive alone, with the chunk bits zero.
    kv::put_le32(value, kDeferredCommitValue);
    return _OV_BMICHelperWriteBuffer(kv::controller_of(cda), BMIC_DEFERRED_FLASH_COMMIT, drive_address(pd),
                                     drive_index(pd), value, sizeof value) != 0;
}

bool held_request_matches(PCDA cda, uint32_t pd, const TARSK_CONTAINER& sent) {
    SENSE_DEFERRED_UPDATE_STATUS held;
    // The result is not needed: the buffer is cleared before the read, so if nothing arrives the
    // held request is zero and differs from the sent one, whose fixed_size is not.
    _OV_SenseDeferredUpdateStatus(cda, pd, &held);
    // Covers the fixed request section; the command records and the image are not compared.
    if (std::memcmp(&held.request, &sent.request, sizeof held.request) == 0) return true;
    SC_DebugLog(2, 0, "Sense Deferred Update Status shows mismatch in request");
    const struct {
        const char* title;
        const void* bytes;
        uint32_t size;
    } dumps[] = {
        {"Header", &sent.header, sizeof sent.header},
        {"Expected Request", &sent.request, sizeof sent.request},
        {"Actual Request", &held.request, sizeof held.request},
        {"Expected Status", &sent.status, sizeof sent.status},
        {"Actual Status", &held.status, sizeof held.status},
    };
    for (const auto& d : dumps) {
        SC_DebugLog(3, 0, "%s", d.title);
        SC_LogDataBuffer(3, 0, d.bytes, d.size);
    }
    return false;
}

}  // namespace

extern "C" {

// Returns one allocation holding header, status, request, records and image in that order, or null
// on a refused argument or failed allocation. The caller owns it and releases it with
// OV_DestroyTarsk. It does not ask whether the drive may be updated; that is the task of
// OV_CanFlashDeferredPhysicalDrive.
KV_API void* OV_CreateTarsk(PCDA cda, uint32_t pd, const void* image, uint32_t size, uint16_t mode,
                            uint32_t chunk_size) {
    if (!kv::cda_ok(cda) || image == nullptr || (chunked(mode) && chunk_size == 0)) return nullptr;
    if (pd >= kMaxPhysicalDrivesSupported) return nullptr;
    // Size and count are worked out before anything is built, so an oversized request fails
    // without first allocating a long list of records.
    const uint64_t records = record_count(mode, size, chunk_size);
    const uint64_t total = container_size(records, size);
    // Every size and offset of the header is a 32-bit field.
    if (total > kMaxSizeField) return nullptr;
    RecordList* list = build_records(mode, size, chunk_size);
    if (!list) return nullptr;
    auto* container = static_cast<uint8_t*>(kv::alloc_zeroed(static_cast<size_t>(total)));
    if (container) {
        auto& c = *reinterpret_cast<TARSK_CONTAINER*>(container);
        fill_sections(cda, static_cast<uint16_t>(pd), c, list->count, size);
        uint8_t* at = container + sizeof(TARSK_CONTAINER);
        for (const RecordNode* node = list->head; node; node = node->next, at += sizeof(TARSK_RECORD))
            std::memcpy(at, node->record, sizeof(TARSK_RECORD));
        // Skipped for an empty image; otherwise the header must be filled by now, since
        // data_offset comes from it.
        if (size) std::memcpy(container + c.header.data_offset, image, size);
        // Comes last because the CRCs cover the records and the image copied just above.
        _OV_FinalizeTarsk(container);
    }
    // The records were copied by value, so the list can go whether or not the container was
    // allocated.
    _OV_DestroyTarskRecordList(list);
    return container;
}

KV_API uint64_t OV_TarskSize(const void* container) {
    if (!container) return 0;
    const auto& h = *static_cast<const TARSK_HEADER*>(container);
    // Adds the four section sizes in 64 bits. The sum is the container's length because the
    // sections follow one another without gaps, which _OV_FinalizeTarsk checks except for the data
    // size.
    return uint64_t{h.header_size} + h.status_size + h.request_size + h.data_size;
}

KV_API void OV_DestroyTarsk(void* container) {
    if (container) KV_FREE(container);
}

KV_API void _OV_FinalizeTarsk(void* container) {
    if (!container) return;
    auto* bytes = static_cast<uint8_t*>(container);
    auto& h = *static_cast<TARSK_HEADER*>(container);
    // Only the builder's own layout: the sections are where the header says.
    const bool laid_out = h.header_size == sizeof(TARSK_HEADER) &&
                          h.status_offset == offsetof(TARSK_CONTAINER, status) &&
                          h.status_size == sizeof(DDFF_STATUS) &&
                          h.request_offset == offsetof(TARSK_CONTAINER, request) &&
                          uint64_t{h.data_offset} == uint64_t{h.request_offset} + h.request_size;
    KV_ASSERT(laid_out, "container sections out of place");
    if (!laid_out) return;
    SC_LogDataBuffer(3, 0, bytes + h.status_offset, h.status_size);
    // The three section CRCs are stored before the header's own is taken, so any of these fields
    // inside the covered part of the header already has its final value. Changing a section
    // afterwards requires finalizing again.
    KV_TARSK_CRC(h.status_crc, " Status", bytes + h.status_offset, h.status_size);
    SC_LogDataBuffer(3, 0, bytes + h.request_offset, h.request_size);
    KV_TARSK_CRC(h.request_crc, " Request", bytes + h.request_offset, h.request_size);
    KV_TARSK_CRC(h.data_crc, " Data", bytes + h.data_offset, h.data_size);
    // The header's CRC starts at status_offset and runs to the end of the header; the fields ahead
    // of that point are not covered by it.
    constexpr uint32_t kCovered = offsetof(TARSK_HEADER, status_offset);
    KV_TARSK_CRC(h.header_crc, "", bytes + kCovered, sizeof h - kCovered);
}

// Returns 0 when the update may go ahead, otherwise the bits of the conditions that refused it.
KV_API uint32_t OV_CanFlashDeferredPhysicalDrive(PCDA cda, uint32_t pd, uint32_t mode, uint32_t chunk_size,
                                                 uint32_t size) {
    if (!kv::cda_ok(cda)) return 0x80;
    const DeferredAsk ask{.cda = cda, .pd = pd, .mode = mode, .chunk = chunk_size, .size = size};
    uint32_t reasons = 0;
    for (const DeferredCheck& c : kDeferredChecks) {
        if (!c.refuses(ask)) continue;
        // Returns this bit alone and drops those collected before it.
        if (c.ends) return c.bit;
        reasons |= c.bit;
    }
    return reasons;
}

// Checks, builds, sends, commits and reads back. Each failure gives the same 0, so a caller who
// needs the reason has to ask OV_CanFlashDeferredPhysicalDrive.
KV_API uint32_t OV_FlashDeferredPhysicalDrive(PCDA cda, uint32_t pd, uint32_t mode, uint32_t chunk_size,
                                              const void* image, uint32_t size) {
    // Passing the check also confines the mode to 5, 7 or 14, which makes the cast to 16 bits
    // below lossless.
    if (OV_CanFlashDeferredPhysicalDrive(cda, pd, mode, chunk_size, size) != 0 || image == nullptr) return 0;
    kv::OvPtr<uint8_t> container(static_cast<uint8_t*>(OV_CreateTarsk(
        cda, pd, image, size, static_cast<uint16_t>(mode), mode == kModeWhole ? size : chunk_size)));
    if (!container) return 0;
    // The commit is issued after every chunk has been accepted and skipped otherwise.
    const bool sent = send_chunks(cda, pd, container.get(), OV_TarskSize(container.get())) && commit(cda, pd);
    // Runs even when sending failed, so that a mismatch is still logged; success needs both
    // results.
    const bool matches = held_request_matches(cda, pd, *reinterpret_cast<const TARSK_CONTAINER*>(container.get()));
    return sent && matches ? 1 : 0;
}

KV_API uint32_t _OV_SenseDeferredUpdateStatus(PCDA cda, uint32_t pd, void* buffer) {
    // Cleared before the handle is tested, so the caller finds zeros in the buffer even when the
    // call is refused.
    if (buffer) std::memset(buffer, 0, sizeof(SENSE_DEFERRED_UPDATE_STATUS));
    if (!kv::cda_ok(cda) || buffer == nullptr) return 0;
    return _OV_BMICHelperReadBuffer(kv::controller_of(cda), BMIC_SENSE_DEFERRED_UPDATE_STATUS, drive_address(pd),
                                    drive_index(pd), buffer, sizeof(SENSE_DEFERRED_UPDATE_STATUS))
               ? 1
               : 0;
}

KV_API uint16_t OV_GetPhysicalDriveDeferredFlashInfo(PCDA cda, uint32_t pd) {
    if (!kv::cda_ok(cda) || pd >= kMaxPhysicalDrivesSupported || drive_excluded(cda, static_cast<uint16_t>(pd)))
        return 0;
    SENSE_DEFERRED_UPDATE_STATUS held;
    if (!_OV_SenseDeferredUpdateStatus(cda, pd, &held)) return 0;
    // The offsets of DDFF_STATUS are applied to the whole answer, which requires the status
    // section to be its first member.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&held);
    // The fourth byte of global_status becomes the high byte and the first byte of status the low
    // one: 0x02 and 0x01 give 0x0201. A result of 0 can mean a refused drive, a failed read or two
    // zero bytes.
    return static_cast<uint16_t>(bytes[offsetof(DDFF_STATUS, global_status) + 3] << 8 |
                                 bytes[offsetof(DDFF_STATUS, status)]);
}

}  // extern "C"
