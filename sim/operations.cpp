// Erase, event and firmware models of the simulated controller.
#include "operations.h"

#include "sim_internal.h"

#include <algorithm>
#include <memory>

namespace sim {

namespace {

// Models drive erase, event queues and firmware updates as command handlers put in front of a
// controller's existing one. Each install() makes a shared model, captures it in the handler's
// lambda and returns a reference, so a test can set the state that the next command reads. A
// handler answers the BMIC commands it knows and gives nullopt for the rest. Firmware chunks
// gather in a Collect, by drive index or drive number, and a later activate or commit command
// takes the data once the collection is complete.
constexpr uint8_t kSenseEraseStatus = 0xE5, kErasePhysicalDrives = 0xE4, kReadControllerEvent = 0xD0;
constexpr uint8_t kCollect = 0xD2, kFreeCollect = 0xD3, kOfa = 0xD4, kActivate = 0xF7, kValidate = 0xFD;
constexpr uint8_t kSecurityCheck = 0xE3, kToggleROM = 0xFC, kRawManufacturing = 0x46, kFlashBackplane = 0x6C;

}  // namespace

namespace erase {

// The pattern code is given in place, so its low three bits are dropped, and the percentage is cut
// to seven bits. State 2, pattern 0x08 and 50 percent give 0x02 | 0x08 | 0x3200 = 0x320A.
void Model::set(uint16_t pd, uint8_t state, uint8_t pattern_code, uint8_t percent) {
    words[pd] = static_cast<uint16_t>((state & 0x7) | (pattern_code & 0xF8) | ((percent & 0x7F) << 8));
}

Bytes Model::buffer() const {
    const uint32_t end = physical_offset + 2u * max_physical;
    const uint32_t length = total.value_or(std::max<uint32_t>(end, kFixedSize));
    // A length beyond what one command carries is only reported, not laid out.
    const uint32_t held =
        std::min<uint32_t>(std::max<uint32_t>({length, end, static_cast<uint32_t>(kFixedSize)}), 0x10000);
    // Laid out at least to the end of the drive words, even when `total` is smaller, and cut
    // afterwards. With the default fields a total of 100 lays out 664 + 2 * 16 = 696 bytes and
    // keeps 100.
    Buffer b(held);
    b.put_u32(kOffsetToPhysical, physical_offset)
        .put_u32(kOffsetToLogical, logical_offset)
        .put_u16(kMaxPhysical, max_physical)
        .put_u16(kMaxLogical, max_logical)
        .put_u32(kTotalLength, length)
        .put_u32(kFixedLength, fixed_length)
        .put_u8(kSupportFlags, support_flags)
        .put_u8(kOptionFlags, option_flags);
    for (const auto& [pd, word] : words)
        if (pd < max_physical) b.put_u16(physical_offset + 2u * pd, word);
    b.resize(std::min<uint32_t>(length, held));
    return b.bytes;
}

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    chain(controller, [model](const Command& cmd) -> std::optional<Reply> {
        if (cmd.bmic_read() && cmd.bmic_command() == kSenseEraseStatus) return read_answer(cmd, model->buffer());
        if (cmd.bmic_read() || cmd.bmic_command() != kErasePhysicalDrives) return std::nullopt;
        for (uint16_t pd = 0; pd < model->max_physical; ++pd) {
            const uint16_t request = le16(cmd.write_data, model->physical_offset + 2u * pd);
            // The count() test keeps a mere look at a drive from adding an entry for it.
            const uint16_t now = model->words.count(pd) ? model->words[pd] : 0;
            const uint8_t state = now & 0x7;
            // A start replaces the whole word whatever the state was, so the percentage goes back
            // to 0.
            if ((request & 0x7) == 1) model->words[pd] = static_cast<uint16_t>((request & 0xF8) | kQueued);
            // A stop keeps the stored pattern but drops the percentage: 0x320A becomes 0x000D. A
            // drive in state 0 stays as it is.
            if ((request & 0x7) == 2 && (state == kQueued || state == kErasing))
                model->words[pd] = static_cast<uint16_t>((now & 0xF8) | kAborted);
            else if ((request & 0x7) == 2 && state >= kCompleted)
                model->words[pd] = 0;
        }
        return Reply::ok();
    });
    return *model;
}

}  // namespace erase

namespace events {

void Model::push(uint32_t queue, uint16_t class_code, uint16_t word2, uint16_t word3, Bytes tail) {
    Buffer b(kEventSize);
    b.put_u16(kClassCode, class_code).put_u16(kCodeWord2, word2).put_u16(kCodeWord3, word3).put_bytes(16, tail);
    // Holds the event at 512 bytes whatever the length of `tail`, which has room for 496.
    b.resize(kEventSize);
    // at() throws std::out_of_range for a queue number of 4 or more.
    queues.at(queue).push_back(b.bytes);
}

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    chain(controller, [model](const Command& cmd) -> std::optional<Reply> {
        if (!cmd.bmic_read() || cmd.bmic_command() != kReadControllerEvent) return std::nullopt;
        // Address 0x20 names queue 2. The field can hold 0 to 15, so the bound is tested below and
        // a number above 3 reads as an empty queue.
        const uint32_t queue = (cmd.bmic_address() >> 4) & 0xF;
        Bytes event(kEventSize, 0);
        if (queue < model->queues.size() && !model->queues[queue].empty()) {
            event = model->queues[queue].front();
            model->queues[queue].pop_front();
        }
        return read_answer(cmd, event);
    });
    return *model;
}

}  // namespace events

namespace firmware {

// Idle, failed and aborted match no branch and stay put. From pending it takes seven steps to get
// back to idle.
void Model::step() {
    if (ofa_raw == kOfaDelaying)
        ofa_raw = kOfaPending;
    else if (ofa_raw == kOfaPending)
        ofa_raw = 1;
    else if (ofa_raw >= 1 && ofa_raw < 6)
        ++ofa_raw;
    else if (ofa_raw == 6)
        ofa_raw = kOfaIdle;
}

namespace {

Reply refuse() { return Reply::illegal_request(); }

// Fails the fragment of the chunk that follows `done` (0: the collection starts).
void arm_fragment_failure(const Model& m, uint16_t done) {
    // The failure is armed one command ahead: by the free command for chunk 1, by the accepted
    // chunk 2 for chunk 3. The sum is an int, so it does not wrap at 65535.
    if (!m.fail_fragment || m.fail_fragment->first != done + 1) return;
    // The stand-in retries a failed send on the other medium: fail both.
    Fault fault{.kind = FaultKind::kSendFail, .count = 2, .medium = 0, .value = 0, .skip = 0, .reply = {}};
    // Lets the earlier messages of the chunk through: fragment 1 skips one send and fails the
    // next.
    fault.skip = m.fail_fragment->second;
    model().inject(fault);
}

std::optional<Reply> collect_chunk(Model& m, const Command& cmd) {
    const uint32_t a = cmd.bmic_address();
    // Chunk and count each have their low and high byte apart: bits 0-7 and 16-23 for the chunk,
    // 8-15 and 24-31 for the count. Address 0x01000302 is chunk 2 of 259.
    const uint16_t chunk = static_cast<uint16_t>((a & 0xFF) | ((a >> 16) & 0xFF) << 8);
    const uint16_t count = static_cast<uint16_t>(((a >> 8) & 0xFF) | ((a >> 24) & 0xFF) << 8);
    Collect& c = m.collect[cmd.bmic_index()];
    if (chunk == 1) {
        c = Collect{};
        c.count = count;
    }
    // From the last chunk on, the expected size is the actual one, so the limits come from the
    // tests for empty data and for more than 16384 bytes.
    const size_t expected = chunk < count ? kChunk : cmd.write_data.size();
    const bool in_order = !c.broken && chunk == c.next && count == c.count && count != 0 &&
                          cmd.write_data.size() == expected && !cmd.write_data.empty() && expected <= kChunk;
    if (!in_order || m.fail_chunk == chunk) {
        c.broken = true;
        return refuse();
    }
    c.data.insert(c.data.end(), cmd.write_data.begin(), cmd.write_data.end());
    ++c.next;
    arm_fragment_failure(m, chunk);
    return Reply::ok();
}

// count() goes first so that asking about an index does not create an empty collection.
bool complete(Model& m, uint16_t index) { return m.collect.count(index) && m.collect[index].complete(); }

std::optional<Reply> online_activation(Model& m, const Command& cmd) {
    switch (cmd.bmic_address()) {
    case 1:
        return read_answer(cmd, m.validate_response);
    case 2:
        m.initiate_requests.push_back(cmd.write_data);
        // A zero in byte 0 of the response means accepted. The request is recorded above in either
        // case, and at(0) throws if a test left the response empty.
        if (m.initiate_response.at(0) == 0) m.ofa_raw = kOfaPending;
        return read_answer(cmd, m.initiate_response);
    case 3: {
        // Bytes 2 to 15 stay zero. Reading the status does not advance the state; step() does.
        Buffer status(kOfaResponseSize);
        status.put_u8(0, m.ofa_raw).put_u8(1, m.ofa_percent);
        return read_answer(cmd, status.bytes);
    }
    case 4:
        if (m.abort_response.at(0) == 0 && (m.ofa_raw == kOfaPending || m.ofa_raw == kOfaDelaying))
            m.ofa_raw = kOfaAborted;
        return read_answer(cmd, m.abort_response);
    default:
        return refuse();
    }
}

}  // namespace

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    chain(controller, [model](const Command& cmd) -> std::optional<Reply> {
        Model& m = *model;
        switch (cmd.bmic_command()) {
        case kCollect:
            return collect_chunk(m, cmd);
        case kFreeCollect:
            m.collect.erase(cmd.bmic_index());
            ++m.frees;
            arm_fragment_failure(m, 0);
            return Reply::ok();
        case kActivate:
            if (!m.activate_ok || !complete(m, kControllerIndex)) return refuse();
            // Copies the image and leaves the collection in place, so a validation after the
            // activation still finds it complete.
            m.pending = m.collect[kControllerIndex].data;
            return Reply::ok();
        case kValidate:
            return m.validate_ok && complete(m, kControllerIndex) ? Reply::ok() : refuse();
        case kSecurityCheck:
            return read_answer(cmd, m.security);
        case kOfa:
            return online_activation(m, cmd);
        case kToggleROM:
            ++m.toggles;
            return Reply::ok();
        case kRawManufacturing:
            if (cmd.bmic_read()) return read_answer(cmd, m.manufacturing);
            m.manufacturing = cmd.write_data;
            return Reply::ok();
        case kFlashBackplane: {
            const uint8_t enclosure = static_cast<uint8_t>(cmd.bmic_address() >> 24);
            if (cmd.write_data.empty()) {  // activate what was collected
                if (!m.activate_ok || !complete(m, kBackplaneIndex)) return refuse();
                m.backplanes[enclosure] = m.collect[kBackplaneIndex].data;
                return Reply::ok();
            }
            m.backplanes[enclosure] = cmd.write_data;
            Bytes answer = m.backplane_answer.empty() ? Bytes(cmd.write_data.size(), 0xEE) : m.backplane_answer;
            return read_answer(cmd, answer);
        }
        default:
            return std::nullopt;
        }
    });
    return *model;
}

}  // namespace firmware

}  // namespace sim

namespace sim::deferred {

// Starts from all ones and inverts the result. The nine ASCII digits 123456789 give 0xCBF43926,
// and an empty range gives 0.
uint32_t crc32(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // The subtraction turns the low bit into a mask of all ones or all zeros, which applies
        // the polynomial without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

namespace {

constexpr uint8_t kWrite = 0x36, kCommit = 0x37, kSense = 0x27;

// Drive 300 is 0x012C: 0x2C comes from address bits 24-31 and 0x0100 from the high byte of the
// index.
uint16_t drive_of(const Command& cmd) {
    return static_cast<uint16_t>((cmd.bmic_address() >> 24) | (cmd.bmic_index() & 0xFF00));
}

std::optional<Reply> take_chunk(Model& m, const Command& cmd) {
    const uint32_t a = cmd.bmic_address();
    const auto chunk = static_cast<uint8_t>(a >> 8), count = static_cast<uint8_t>(a >> 16);
    Collect& c = m.collect[drive_of(cmd)];
    if (chunk == 1) c = Collect{.count = count};
    // The last chunk must be full too, so the data may end in padding that check_container()
    // allows for.
    const bool in_order = (a & 0xFF) == 0 && !c.broken && count != 0 && chunk == c.next && count == c.count &&
                          cmd.write_data.size() == kChunk;
    if (!in_order || m.fail_chunk == chunk) {
        c.broken = true;
        return Reply::illegal_request();
    }
    c.data.insert(c.data.end(), cmd.write_data.begin(), cmd.write_data.end());
    ++c.next;
    return Reply::ok();
}

// Empty when the container is sound, else what is wrong with it.
std::string check_container(const Collect& c) {
    if (c.broken || c.count == 0 || c.next != c.count + 1) return "collection incomplete";
    const Bytes& b = c.data;
    // The size test comes first because the field reads below need the fixed sections to be there.
    if (b.size() < kRecordsAt || std::string(b.begin(), b.begin() + 4) != "rBlC") return "magic";
    if (le32(b, kHeaderSize) != kHeaderBytes || le32(b, kStatusOffset) != kStatusAt ||
        le32(b, kStatusSize) != kStatusBytes || le32(b, kRequestOffset) != kRequestAt)
        return "fixed sections";
    // Held in 64 bits so that the sums of 32-bit fields below cannot wrap.
    const uint64_t request_size = le32(b, kRequestSize), data_offset = le32(b, kDataOffset);
    const uint64_t data_size = le32(b, kDataSize);
    // The minimum is tested before the subtraction, which would otherwise wrap. Two records make
    // 112 + 2 * 40 = 192 bytes, and the data must then start at 92 + 192 = 284.
    if (request_size < kRequestBytes || (request_size - kRequestBytes) % kRecordBytes != 0 ||
        data_offset != kRequestAt + request_size)
        return "request size";
    const uint64_t total = data_offset + data_size;
    // Bounds the sections before the CRCs read them through a raw pointer. The count must be the
    // total rounded up to chunks: 40000 bytes need 2.
    if (total > b.size() || (total + kChunk - 1) / kChunk != c.count) return "data size";
    if (le32(b, kInstructionCount + kRequestAt) != (request_size - kRequestBytes) / kRecordBytes)
        return "instruction count";
    const uint8_t* p = b.data();
    if (crc32(p + kStatusAt, kStatusBytes) != le32(b, kStatusCrc)) return "status crc";
    if (crc32(p + kRequestAt, request_size) != le32(b, kRequestCrc)) return "request crc";
    if (crc32(p + data_offset, data_size) != le32(b, kDataCrc)) return "data crc";
    // The header CRC starts after its own field at byte 8, so it covers bytes 12 to 47, the three
    // section CRCs among them.
    constexpr size_t kHeaderCrcFrom = 12;
    if (crc32(p + kHeaderCrcFrom, kHeaderBytes - kHeaderCrcFrom) != le32(b, kHeaderCrc)) return "header crc";
    return {};
}

std::optional<Reply> take_commit(Model& m, const Command& cmd) {
    const uint16_t pd = drive_of(cmd);
    m.refusal = cmd.write_data.size() == 4 && le32(cmd.write_data, 0) == 2 ? check_container(m.collect[pd])
                                                                             : "commit value";
    // Applied after the container check, so a real defect is reported in preference to the refusal
    // on demand.
    if (!m.commit_ok && m.refusal.empty()) m.refusal = "refused on demand";
    if (!m.refusal.empty()) return Reply::illegal_request();
    const Bytes& b = m.collect[pd].data;
    // Leaves out the padding of the last chunk; check_container() has shown that the sum lies
    // within the data.
    const auto total = le32(b, kDataOffset) + le32(b, kDataSize);
    m.committed[pd] = Bytes(b.begin(), b.begin() + total);
    m.held[pd] = Held{.status = Bytes(b.begin() + kStatusAt, b.begin() + kRequestAt),
                      .request = Bytes(b.begin() + kRequestAt, b.begin() + kRecordsAt)};
    if (m.on_commit) m.on_commit(m.held[pd]);
    // Ends the life of `b`, so it must follow the copies. A second commit without new chunks is
    // refused as incomplete.
    m.collect.erase(pd);
    return Reply::ok();
}

}  // namespace

Model& install(Controller& controller) {
    auto model = std::make_shared<Model>();
    chain(controller, [model](const Command& cmd) -> std::optional<Reply> {
        Model& m = *model;
        const uint8_t command = cmd.bmic_command();
        if (command == kWrite && !cmd.bmic_read()) return take_chunk(m, cmd);
        if (command == kCommit && !cmd.bmic_read()) return take_commit(m, cmd);
        if (command == kSense && cmd.bmic_read()) {
            const Held& h = m.held[drive_of(cmd)];
            Bytes answer = h.status;
            answer.insert(answer.end(), h.request.begin(), h.request.end());
            return read_answer(cmd, answer);
        }
        return std::nullopt;
    });
    return *model;
}

}  // namespace sim::deferred
