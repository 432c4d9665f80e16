// Pass-through to the devices behind the controller: the host's own requests,
// the two-step INQUIRY and VPD reads, TEST UNIT READY and START STOP UNIT,
// against the simulated drives of the default server.
#include <string>
#include <vector>

#include "kv_test.h"

namespace {

// Device numbers in the default server: two drives, an enclosure processor and an expander. Most
// tests use the first drive; the others serve where the device type matters.
constexpr uint16_t kDrive = 0, kSataDrive = 4, kSep = 380, kExpander = 381;

// Tests run against one initialized controller and judge it by its journal. A test that counts
// commands clears the journal first, since earlier calls and cases leave theirs in it.
class Passthrough : public kvtest::CdaTest {
protected:
    // The base set-up must come first because init() works on what it prepares. A failed assertion
    // here makes GoogleTest skip the test body.
    void SetUp() override {
        CdaTest::SetUp();
        ASSERT_EQ(init(), 1u);
    }
    // A missing device records a failure and then yields the first one, because a reference must
    // be returned. This needs at least one device in the list.
    sim::Device& device(uint16_t number) {
        sim::Device* d = ctrl().find_physical(number);
        EXPECT_NE(d, nullptr) << "no device " << number;
        return d ? *d : *ctrl().physical().front();
    }
    // The commands that reached a device, with their operation code.
    std::vector<const sim::Command*> to_devices(uint8_t opcode) {
        // The pointers refer to entries inside the journal, so use them before it is cleared or
        // more commands are sent.
        std::vector<const sim::Command*> out;
        // Commands without a device LUN are the controller's own and are left out, so the counts
        // tell just what reached a device.
        for (const auto& c : journal().commands)
            if (c.lun_addressed() && c.opcode() == opcode) out.push_back(&c);
        return out;
    }
    size_t device_commands() {
        size_t n = 0;
        for (const auto& c : journal().commands) n += c.lun_addressed() ? 1 : 0;
        return n;
    }
    // The allocation length is big-endian in bytes 3 and 4: 0x01 and 0x04 give 260.
    static uint32_t allocation(const sim::Command* c) { return static_cast<uint32_t>(c->cdb[3] << 8 | c->cdb[4]); }
};

// The first INQUIRY fetches 5 bytes, enough to reach the additional length in byte 4. The second
// asks for the smaller of the full length, 31 + 5 = 36, and the caller's size.
TEST_F(Passthrough, StandardInquiryAsksTheHeaderThenWhatFits) {
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t second;  // allocation length of the second INQUIRY
    };
    const Case kCases[] = {
        {"room for all 36 bytes", 96, 36},
        {"exactly 36", 36, 36},
        {"caller's size smaller", 20, 20},
        {"one byte", 1, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        // Eight extra bytes of 0xEE lie behind the caller's size, so a 5-byte header written
        // straight into a 1-byte buffer would be noticed.
        std::vector<uint8_t> buffer(c.size + 8, 0xEE);
        ASSERT_EQ(OV_PhysicalDriveStandardInquiryData(cda(), kDrive, buffer.data(), c.size), 1u);
        const auto inquiries = to_devices(0x12);
        ASSERT_EQ(inquiries.size(), 2u);
        // Zero in bytes 1 and 2 asks for standard data rather than a VPD page.
        for (const auto* q : inquiries) {
            EXPECT_EQ(q->lun, sim::physical_drive(kDrive).lun());
            EXPECT_EQ(q->cdb[1], 0);
            EXPECT_EQ(q->cdb[2], 0);
        }
        EXPECT_EQ(allocation(inquiries[0]), 5u);
        EXPECT_EQ(allocation(inquiries[1]), c.second);
        // Vendor (8 characters), product (16) and revision (4) fill bytes 8 to 35 of the data.
        const std::string whole = "KVSIM   SAS-HDD-1200    A3C0";
        const uint32_t end = std::min<uint32_t>(c.size, 36);
        // Starts at byte 8 or at the end, whichever is smaller. Size 20 compares 12 characters;
        // size 1 gives an empty range instead of one that runs backwards.
        const std::string got(buffer.begin() + std::min<uint32_t>(end, 8), buffer.begin() + end);
        EXPECT_EQ(got, whole.substr(0, got.size()));
        EXPECT_EQ(buffer[0], 0x00) << "a disk";
        EXPECT_EQ(buffer[c.size], 0xEE) << "nothing past the caller's size";
    }
}

TEST_F(Passthrough, VPDPageAsksItsHeaderThenWhatFits) {
    struct Case {
        const char* name;
        uint16_t page_length;
        uint16_t size;
        uint32_t second;
    };
    // The second length is the page length plus the 4-byte header, capped at the caller's size:
    // 0x100 + 4 = 260. For 0xFFFF the sum is 0x10003, which would be 3 if kept in 16 bits.
    const Case kCases[] = {
        {"page of 0x100", 0x100, 400, 260},
        {"caller's size smaller", 0x100, 100, 100},
        {"a page length that would wrap in 16 bits", 0xFFFF, 0xFFFF, 0xFFFF},
        {"empty page", 0, 64, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::Buffer page(4);
        page.put_u8(1, 0xC5).put_u16_be(2, c.page_length);
        // The payload stops at 256 bytes, so the 0xFFFF case declares more than it holds. Payload
        // byte i has the value i, which makes page byte 5 equal to 1.
        for (uint32_t i = 0; i < c.page_length && i < 0x100; ++i) page.put_u8(4 + i, static_cast<uint8_t>(i));
        device(kDrive).vpd[0xC5] = page.bytes;
        sim::model().clear_journal();
        std::vector<uint8_t> buffer(c.size, 0);
        ASSERT_EQ(OV_PhysicalDriveVPDPage(cda(), kDrive, 0xC5, buffer.data(), c.size), 1u);
        const auto inquiries = to_devices(0x12);
        ASSERT_EQ(inquiries.size(), 2u);
        EXPECT_EQ(inquiries[0]->cdb[1], 1);
        EXPECT_EQ(inquiries[0]->cdb[2], 0xC5);
        EXPECT_EQ(allocation(inquiries[0]), 4u);
        EXPECT_EQ(allocation(inquiries[1]), c.second);
        EXPECT_EQ(buffer[1], 0xC5);
        // Needs a second payload byte and room for it, so the empty page skips this check.
        if (c.page_length >= 2 && c.size > 5) EXPECT_EQ(buffer[5], 1);
    }
}

// Both reads and the raw INQUIRY below them must return 0 for a null buffer or a zero length
// before anything goes to the device.
TEST_F(Passthrough, ReadsIntoNoBufferAreRefusedWithNothingSent) {
    uint8_t buffer[64];
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and get the area
        // and buffer as arguments.
        uint32_t (*read)(PCDA, uint8_t*);
    };
    const Case kCases[] = {
        {"standard, null buffer", [](PCDA a, uint8_t*) { return OV_PhysicalDriveStandardInquiryData(a, 0, nullptr, 64); }},
        {"standard, size 0", [](PCDA a, uint8_t* b) { return OV_PhysicalDriveStandardInquiryData(a, 0, b, 0); }},
        {"VPD, null buffer", [](PCDA a, uint8_t*) { return OV_PhysicalDriveVPDPage(a, 0, 0x80, nullptr, 64); }},
        {"VPD, size 0", [](PCDA a, uint8_t* b) { return OV_PhysicalDriveVPDPage(a, 0, 0x80, b, 0); }},
        {"INQUIRY, null buffer", [](PCDA a, uint8_t*) { return __OV_PhysicalDriveInquiry(a, 0, 0, 0, nullptr, 36); }},
        {"INQUIRY, length 0", [](PCDA a, uint8_t* b) { return __OV_PhysicalDriveInquiry(a, 0, 0, 0, b, 0); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        EXPECT_EQ(c.read(cda(), buffer), 0u);
        EXPECT_EQ(device_commands(), 0u);
    }
}

TEST_F(Passthrough, StartStopUnitTakesOnlyOneAsSet) {
    struct Case {
        uint32_t immediate, start;
        uint8_t byte1, byte4;
    };
    // An argument counts as set only when it equals 1. The pair 2/3 and 0xFFFFFFFF tell this apart
    // from testing for nonzero or for bit 0, because 3 and 0xFFFFFFFF have that bit set and still
    // give 0.
    const Case kCases[] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {2, 3, 0, 0}, {0xFFFFFFFF, 1, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.immediate) + "/" + std::to_string(c.start));
        sim::model().clear_journal();
        EXPECT_EQ(OV_PhysicalDriveStartStopUnit(cda(), kDrive, c.immediate, c.start), 1u);
        const auto sent = to_devices(0x1B);
        ASSERT_EQ(sent.size(), 1u);
        // The whole CDB is compared, so a stray bit in another byte fails too.
        const sim::Cdb want{0x1B, c.byte1, 0, 0, c.byte4, 0};
        EXPECT_EQ(sent[0]->cdb, want);
        EXPECT_TRUE(sent[0]->write_data.empty());
    }
    // The drive itself recorded one request per case, six in all.
    EXPECT_EQ(device(kDrive).start_stop.size(), std::size(kCases));
}

TEST_F(Passthrough, BuiltCommandsNeedAGoodAnswer) {
    EXPECT_EQ(OV_PhysicalDriveTestUnitReady(cda(), kDrive), 1u);
    const auto sent = to_devices(0x00);
    ASSERT_EQ(sent.size(), 1u);
    // TEST UNIT READY has operation code 0 and no parameters, so its CDB is all zeros.
    EXPECT_EQ(sent[0]->cdb, sim::Cdb{});
    // A drive that is not ready answers CHECK CONDITION: not a success.
    device(kDrive).ready = false;
    EXPECT_EQ(OV_PhysicalDriveTestUnitReady(cda(), kDrive), 0u);
    // An INQUIRY the drive refuses gives no second read.
    device(kDrive).handler = [](const sim::Command& c) -> std::optional<sim::Reply> {
        // Just INQUIRY is refused; std::nullopt declines to answer the other commands here.
        if (c.opcode() == 0x12) return sim::Reply::illegal_request();
        return std::nullopt;
    };
    sim::model().clear_journal();
    uint8_t buffer[64];
    EXPECT_EQ(OV_PhysicalDriveStandardInquiryData(cda(), kDrive, buffer, sizeof buffer), 0u);
    // One INQUIRY means the read stopped after the refused header.
    EXPECT_EQ(to_devices(0x12).size(), 1u);
    // Command status 2 with a GOOD status still counts as done.
    device(kDrive).handler = [](const sim::Command&) -> std::optional<sim::Reply> { return sim::Reply::fail(0, 2); };
    EXPECT_EQ(OV_PhysicalDriveStartStopUnit(cda(), kDrive, 0, 1), 1u);
}

// Sends a command to a drive that isn't ready, first without and then with a sense buffer of the
// caller's.
TEST_F(Passthrough, SenseIsLentOrFilled) {
    device(kDrive).ready = false;
    uint8_t cdb[6] = {};
    scsi_request lent{};
    lent.direction = SC_DIRECTION_NONE;
    lent.cdb = cdb;
    lent.cdb_length = sizeof cdb;
    // The return value speaks for the transport. That the drive answered CHECK CONDITION is seen
    // in scsi_status, which is 2.
    EXPECT_EQ(OV_SendPhysicalDeviceSCSICommand(cda(), kDrive, &lent), 1u) << "the transport ran";
    EXPECT_EQ(lent.scsi_status, 2);
    EXPECT_EQ(lent.sense, nullptr);
    EXPECT_EQ(lent.sense_size, 0u);

    uint8_t sense[32] = {};
    // The copy keeps the first request's direction and CDB; just the sense buffer and its size are
    // new.
    scsi_request own = lent;
    own.sense = sense;
    own.sense_size = sizeof sense;
    EXPECT_EQ(OV_SendPhysicalDeviceSCSICommand(cda(), kDrive, &own), 1u);
    EXPECT_EQ(own.sense, sense);
    EXPECT_EQ(own.sense_size, sizeof sense);
    // Fixed-format sense data: 0x70 marks a current error, byte 2 holds the sense key and byte 12
    // the additional sense code.
    EXPECT_EQ(sense[0], 0x70);
    EXPECT_EQ(sense[2], 0x02) << "NOT READY";
    EXPECT_EQ(sense[12], 0x04);
    // The host's request goes as it stands, to the drive's LUN.
    const auto sent = to_devices(0x00);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]->lun, sim::physical_drive(kDrive).lun());
}

TEST_F(Passthrough, ATAAndSMPGoToTheirTargets) {
    EXPECT_EQ(OV_CanSendPhysicalDeviceATACommand(cda(), kSataDrive), 1u);
    ata_request ata{};
    ata.direction = SC_DIRECTION_NONE;
    ata.current.command = 0xE7;  // FLUSH CACHE
    EXPECT_EQ(OV_SendPhysicalDeviceATACommand(cda(), kSataDrive, &ata), 1u);
    // 0x85 is ATA PASS-THROUGH (16), which carries the ATA command register in byte 14.
    const auto sent = to_devices(0x85);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->cdb[14], 0xE7);
    EXPECT_EQ(sent[0]->lun, sim::physical_drive(kSataDrive, 1).lun());

    // These answers depend on the device: the expander takes SMP requests and the drive does not.
    // A yes does not promise delivery, as the send below shows.
    EXPECT_EQ(OV_CanSendPhysicalDeviceSMPCommand(cda(), kExpander), 1u);
    EXPECT_EQ(OV_CanSendPhysicalDeviceSMPCommand(cda(), kDrive), 0u);
    EXPECT_EQ(OV_CanSendPhysicalDeviceSCSICommand(cda(), kSep), 1u);
    uint8_t frame[8] = {0x40, 0x10};
    smp_request smp{
        .request = frame, .request_size = sizeof frame, .response = nullptr, .response_size = 0, .result = 0};
    sim::model().clear_journal();
    EXPECT_EQ(OV_SendPhysicalDeviceSMPCommand(cda(), kExpander, &smp), 0u) << "this port sends no SMP";
    // A send that fails must leave the request's pointer on the host's own frame.
    EXPECT_EQ(smp.request, frame);
    EXPECT_EQ(frame[2], 0) << "the host's frame is left as it is";
    EXPECT_EQ(device_commands(), 0u);
    EXPECT_EQ(OV_SendPhysicalDeviceSMPCommand(cda(), kDrive, &smp), 0u);
}

TEST_F(Passthrough, DeviceWithoutDescriptorSendsNothing) {
    // 65,537 must not reach drive 1.
    for (uint32_t device : {384u, 0xFFFFu, 0x10001u, 0xFFFFFFFFu}) {
        // Cut to 16 bits, 0x10001 would be 1, an existing drive. The numbers must therefore be
        // checked at full width.
        SCOPED_TRACE(device);
        sim::model().clear_journal();
        uint8_t buffer[64] = {};
        uint8_t cdb[6] = {};
        scsi_request scsi{};
        scsi.direction = SC_DIRECTION_NONE;
        scsi.cdb = cdb;
        scsi.cdb_length = sizeof cdb;
        ata_request ata{};
        smp_request smp{};
        EXPECT_EQ(OV_GetPhysicalDeviceDescriptor(cda(), device), nullptr);
        EXPECT_EQ(OV_CanSendPhysicalDeviceSCSICommand(cda(), device), 0u);
        EXPECT_EQ(OV_CanSendPhysicalDeviceATACommand(cda(), device), 0u);
        EXPECT_EQ(OV_CanSendPhysicalDeviceSMPCommand(cda(), device), 0u);
        EXPECT_EQ(OV_SendPhysicalDeviceSCSICommand(cda(), device, &scsi), 0u);
        EXPECT_EQ(OV_SendPhysicalDeviceATACommand(cda(), device, &ata), 0u);
        EXPECT_EQ(OV_SendPhysicalDeviceSMPCommand(cda(), device, &smp), 0u);
        EXPECT_EQ(OV_PhysicalDriveTestUnitReady(cda(), device), 0u);
        EXPECT_EQ(OV_PhysicalDriveStartStopUnit(cda(), device, 1, 1), 0u);
        EXPECT_EQ(OV_PhysicalDriveStandardInquiryData(cda(), device, buffer, sizeof buffer), 0u);
        EXPECT_EQ(OV_PhysicalDriveVPDPage(cda(), device, 0, buffer, sizeof buffer), 0u);
        // One check after eight calls shows that none of them reached a device.
        EXPECT_EQ(device_commands(), 0u);
    }
    // A number the report does not list has a descriptor the platform cannot address.
    EXPECT_EQ(OV_CanSendPhysicalDeviceSCSICommand(cda(), 383), 0u);
    EXPECT_NE(OV_GetPhysicalDeviceDescriptor(cda(), 1), nullptr);
    // Both getters hand out the same descriptor object, not two copies.
    EXPECT_EQ(OV_GetPhysicalDeviceDescriptor(cda(), 1), OV_GetPhysicalDriveDescriptor(cda(), 1));
}

}  // namespace
