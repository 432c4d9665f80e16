// Firmware straight to drives: WRITE BUFFER(10) and ATA DOWNLOAD MICROCODE,
// in one transfer or in chunks, their checks and the host-driven chunks,
// against the simulated drives' firmware model.
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"
#include "operations.h"

namespace {

// Device numbers handed both to the library calls and to device(). Tests of SCSI modes use the
// first; tests of ATA modes, whose numbers here start at 0x1000, use the second.
constexpr uint16_t kSasDrive = 0, kSataDrive = 4;
// Transfer limits in bytes. 0x1FE00 is 255 blocks of 512, the largest ATA transfer accepted here;
// 0x3F000 is the largest transfer accepted while the protocol property is 1.
constexpr uint32_t kATAMax = 0x1FE00, kProtocol1Max = 0x3F000;

// Byte i is (i * 13 + 5) mod 256, then the revision overwrites the first bytes, so a test can read
// it back through the library once the image is active. The pattern repeats after 256 bytes, so
// chunk order has to be proved by recorded offsets as well as by content. A size below the
// revision's length cuts the revision short, and size 0 gives an empty vector.
std::vector<uint8_t> image_of(size_t size, const std::string& revision = "R2.0") {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    for (size_t i = 0; i < revision.size() && i < size; ++i) image[i] = static_cast<uint8_t>(revision[i]);
    return image;
}

class DirectFlash : public kvtest::CdaTest {
protected:
    // No online firmware activation runs unless a test starts one.
    void SetUp() override {
        CdaTest::SetUp();
        // The firmware model goes in before init(), so the library starts up against a controller
        // that already has it.
        sim::firmware::install(ctrl());
        ASSERT_EQ(init(), 1u);
    }
    sim::Device& device(uint16_t number) {
        // A function that returns a value cannot use ASSERT, so a missing device records a failure
        // and the first physical device stands in for it. That keeps the test running instead of
        // dereferencing null, but needs at least one physical device.
        sim::Device* d = ctrl().find_physical(number);
        EXPECT_NE(d, nullptr) << "no device " << number;
        return d ? *d : *ctrl().physical().front();
    }
    void protocol(uint16_t value) {
        // The property is passed as two bytes, low byte first: protocol 2 becomes 02 00. A failed
        // ASSERT here leaves this helper, not the test that called it.
        const uint8_t le[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        ASSERT_EQ(SC_ChangeDeviceSystemProperty(OV_GetControllerDeviceDescriptor(cda()), SC_DEVICE_PROPERTY_PROTOCOL,
                                                le, sizeof le),
                  0u);
    }
    // An online firmware activation in progress: the page says it is supported
    // and the status reads phase 1.
    void activation_running() {
        // The page and the status are both set between restart() and init(), so the library starts
        // up with the activation already under way. The firmware model is installed again because
        // this is a new start.
        restart();
        sim::fixture::FeaturePages p = sim::fixture::default_feature_pages();
        p.page(0xE, 0x6, sim::fixture::page_data(4, {{1, 0x03}}));
        fx().feature_pages(p);
        sim::firmware::install(ctrl()).ofa_raw = 1;
        ASSERT_EQ(init(), 1u);
    }
    // Counts commands addressed to a device and leaves out those for the controller itself. A
    // result of 0 is how the tests show that a refused call sent nothing to a drive or SEP.
    size_t device_commands() {
        size_t n = 0;
        for (const auto& c : journal().commands) n += c.lun_addressed() ? 1 : 0;
        return n;
    }
    // A handler failing the n-th (0 = first) firmware command of a device.
    static sim::Handler fail_command(size_t n) {
        // The count lives behind a shared_ptr so that copies of the handler share it, and so that
        // a lambda that is not mutable can still advance it.
        auto seen = std::make_shared<size_t>(0);
        return [seen, n](const sim::Command& c) -> std::optional<sim::Reply> {
            // Other opcodes pass through uncounted, so an identify or inquiry between two chunks
            // does not shift n.
            if (c.opcode() != 0x3B && c.opcode() != 0x85) return std::nullopt;
            // The counter steps on for every firmware command, so exactly one fails: with n = 1
            // the first passes, the second is rejected and later ones pass again.
            if ((*seen)++ == n) return sim::Reply::illegal_request();
            return std::nullopt;
        };
    }
    // Eight characters plus the terminator. The call's result is not checked; if nothing is
    // written, the zeroed buffer gives an empty string. Some tests call this just to make the
    // library load the drive's identify data.
    std::string revision(uint16_t pd) {
        char text[9] = {};
        OV_GetPhysicalDriveFirmwareVersion(cda(), pd, text, sizeof text);
        return text;
    }
};

TEST_F(DirectFlash, ChunksFollowEachOtherToTheEnd) {
    // 100000 bytes in chunks of 32768 make three full chunks, 98304 bytes, and a last one of 1696.
    const std::vector<uint8_t> image = image_of(100000);
    ASSERT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSasDrive, 7, 32768, image.data(), image.size()), 1u);
    const auto& t = device(kSasDrive).firmware.transfers;
    const uint32_t offsets[] = {0, 32768, 65536, 98304}, lengths[] = {32768, 32768, 32768, 1696};
    // This has to be an ASSERT: the loop below indexes arrays of four expected values by the
    // number of transfers.
    ASSERT_EQ(t.size(), 4u);
    for (size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(t[i].ata);
        EXPECT_EQ(t[i].mode, 0x07);
        EXPECT_EQ(t[i].buffer_id, 0);
        EXPECT_EQ(t[i].offset, offsets[i]);
        EXPECT_EQ(t[i].length, lengths[i]);
    }
    EXPECT_EQ(device(kSasDrive).firmware.active, image);
    // The command block as it crossed the wire: 3B 07 00, offset, length, 0.
    const sim::Command* last = nullptr;
    for (const auto& c : journal().commands)
        if (c.opcode() == 0x3B) last = &c;
    ASSERT_NE(last, nullptr);
    // Offset and length are three bytes each, high byte first: 98304 is 01 80 00 and 1696 is 00 06
    // A0.
    const sim::Cdb want{0x3B, 0x07, 0x00, 0x01, 0x80, 0x00, 0x00, 0x06, 0xA0, 0x00};
    EXPECT_EQ(last->cdb, want);
    EXPECT_EQ(revision(kSasDrive), "R2.0") << "the identify data is read again";
}

TEST_F(DirectFlash, ATABlocksCountAndOffsetInTwoBytes) {
    // 384 blocks in chunks of 128: offsets 0, 128 and 256 blocks.
    const std::vector<uint8_t> image = image_of(3 * 0x10000, "S1.5");
    // Mode 0x10EF is the two-step ATA mode: three downloads with subcommand 0x0E, then a separate
    // activation with 0x0F, hence four command blocks.
    ASSERT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSataDrive, 0x10EF, 0x10000, image.data(), image.size()), 1u);
    std::vector<sim::Cdb> blocks;
    for (const auto& c : journal().commands)
        if (c.opcode() == 0x85) blocks.push_back(c.cdb);
    ASSERT_EQ(blocks.size(), 4u);
    // Offsets are counted in blocks of 512 and split into two bytes. 256 is 0x0100, so the third
    // chunk has low byte 0 and high byte 1; dropping the high byte would send it to the start of
    // the image.
    const uint8_t offset_low[] = {0x00, 0x80, 0x00}, offset_high[] = {0, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Byte 4 is the subcommand, byte 6 the low byte of the block count (0x80 is 128) and byte
        // 8 its high byte. Bytes 10 and 12 hold the block offset, low and high.
        const sim::Cdb want{0x85, 0x0A, 0x06, 0, 0x0E, 0, 0x80, 0, 0x00, 0, offset_low[i], 0, offset_high[i], 0, 0x92, 0};
        EXPECT_EQ(blocks[i], want);
    }
    // The activation carries no data, so its count and offset bytes are all zero.
    const sim::Cdb activate{0x85, 0x0A, 0x06, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x92, 0};
    EXPECT_EQ(blocks[3], activate);
    EXPECT_EQ(device(kSataDrive).firmware.activations, 1u);
    EXPECT_EQ(revision(kSataDrive), "S1.5");
    // A whole image of 255 blocks: count 0xFF in the low byte.
    sim::model().clear_journal();
    const std::vector<uint8_t> whole = image_of(kATAMax);
    // Chunk 0 with a whole-image mode sends everything in one command. The checks below look at
    // the last journal entry, so they also need the flash to send nothing after that transfer.
    ASSERT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSataDrive, 0x1007, 0, whole.data(), whole.size()), 1u);
    ASSERT_EQ(journal().count_opcode(0x85), 1u);
    EXPECT_EQ(journal().commands.back().cdb[6], 0xFF);
    EXPECT_EQ(journal().commands.back().cdb[8], 0x00);
}

TEST_F(DirectFlash, ReasonBitsPerMode) {
    struct Case {
        const char* name;
        // Wider than a device number on purpose. The last row passes 0x10000, which would become
        // drive 0 if it were narrowed to 16 bits before the check.
        uint32_t drive;
        uint32_t mode, chunk, size;
        uint16_t protocol;
        // The internal check takes no image size, so it reports on the mode, drive and chunk. The
        // public one returns the same bits plus those for the image: 0x20 too large, 0x40 not a
        // multiple of 512, 0x80 empty.
        uint32_t internal, reasons;
    };
    // Bits add up. A chunk of kATAMax + 1 is above the limit (0x8) and not a multiple of 512
    // (0x10), giving 0x18. An unknown mode returns 0x1 alone even with an empty image, while a
    // missing descriptor still collects the image bit: 0x200 + 0x80 = 0x280. Activation modes
    // ignore the size altogether.
    const Case kCases[] = {
        {"chunk 0", kSasDrive, 7, 0, 4096, 2, 0x4, 0x4},
        {"chunk 0 of a two-step mode", kSasDrive, 239, 0, 4096, 2, 0x4, 0x4},
        {"ATA chunk of 255 blocks", kSataDrive, 0x1003, kATAMax, kATAMax, 2, 0, 0},
        {"ATA chunk one byte more", kSataDrive, 0x1003, kATAMax + 1, kATAMax, 2, 0x18, 0x18},
        {"ATA chunk off 512", kSataDrive, 0x100E, 1000, 4096, 2, 0x10, 0x10},
        {"ATA image off 512", kSataDrive, 0x1003, 512, 1000, 2, 0, 0x40},
        {"ATA whole image above 255 blocks", kSataDrive, 0x1007, 0, kATAMax + 512, 2, 0, 0x20},
        {"ATA limit whatever the protocol", kSataDrive, 0x1003, kATAMax + 512, 4096, 1, 0x8, 0x8},
        {"ATA mode on a SAS drive", kSasDrive, 0x1003, 512, 4096, 2, 0x2, 0x2},
        {"protocol 1 whole image one byte too long", kSasDrive, 5, 0, kProtocol1Max + 1, 1, 0, 0x20},
        {"protocol 1 whole image at the limit", kSasDrive, 5, 0, kProtocol1Max, 1, 0, 0},
        {"another protocol takes it", kSasDrive, 5, 0, kProtocol1Max + 1, 2, 0, 0},
        {"protocol 1 chunk above the limit", kSasDrive, 14, kProtocol1Max + 1, 1 << 20, 1, 0x8, 0x8},
        {"SCSI chunk above the length field", kSasDrive, 7, 0x1000000, 1 << 20, 2, 0x8, 0x8},
        {"empty image", kSasDrive, 5, 0, 0, 2, 0, 0x80},
        {"empty ATA image", kSataDrive, 0x10EF, 512, 0, 2, 0, 0x80},
        {"activation needs no image", kSasDrive, 15, 0, 0, 2, 0, 0},
        {"ATA activation skips the size tests", kSataDrive, 0x100F, 0, 1001, 2, 0, 0},
        {"SCSI activation skips the size tests", kSasDrive, 15, 0, 0xFFFFFFFF, 1, 0, 0},
        {"no such mode", kSasDrive, 6, 0, 0, 2, 0x1, 0x1},
        {"no such ATA mode", kSataDrive, 0x1005, 0, 0, 2, 0x1, 0x1},
        {"chunked SCSI image beyond 24-bit offsets", kSasDrive, 7, 0x10000, (1u << 24) + 1, 2, 0, 0x20},
        {"chunked SCSI image at 2^24", kSasDrive, 7, 0x10000, 1u << 24, 2, 0, 0},
        {"chunked ATA image beyond 65,536 blocks", kSataDrive, 0x1003, kATAMax, 0x10001 * 512, 2, 0, 0x20},
        {"no descriptor", 384, 7, 0, 0, 2, 0x200, 0x280},
        {"a number that would wrap to drive 0", 0x10000, 5, 0, 4096, 2, 0x200, 0x200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Set for every row, since the property would otherwise keep the value of the row before.
        protocol(c.protocol);
        EXPECT_EQ(_OV_CanFlashDirectPhysicalDrive(cda(), c.drive, c.mode, c.chunk), c.internal);
        EXPECT_EQ(OV_CanFlashDirectPhysicalDrive(cda(), c.drive, c.mode, c.chunk, c.size), c.reasons);
    }
}

TEST_F(DirectFlash, ActivationInProgressRefusesAllButTheHostsChunks) {
    activation_running();
    EXPECT_EQ(_OV_CanFlashDirectPhysicalDrive(cda(), kSasDrive, 7, 512), 0x400u);
    EXPECT_EQ(OV_CanFlashDirectPhysicalDrive(cda(), kSasDrive, 7, 512, 0), 0x480u) << "the image bits still count";
    const std::vector<uint8_t> image = image_of(1024);
    sim::model().clear_journal();
    // Mode, chunk and image are all acceptable here, so the running activation is the one reason
    // left to refuse.
    EXPECT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSasDrive, 7, 512, image.data(), image.size()), 0u);
    EXPECT_EQ(device_commands(), 0u);
    // The host-driven chunks are privileged: no activation check.
    uint32_t offset = 0;
    EXPECT_EQ(_OV_PhysicalDriveWriteBufferFlashChunk(cda(), kSasDrive, 14, &offset, image.data(), 512), 1u);
    EXPECT_EQ(offset, 512u);
}

TEST_F(DirectFlash, TwoStepModeActivatesOnlyAfterEveryChunk) {
    struct Case {
        const char* name;
        uint16_t drive;
        uint32_t mode, chunk;
        // Index of the firmware command to reject, counted from 0. With 3072 bytes in chunks of
        // 1024 there are three downloads, so 3 hits the activation.
        int failing;  // -1 none
        uint32_t result;
        // The mode or subcommand bytes expected on the wire, in order. A list without 0x0F shows
        // that the drive was not told to activate an incomplete image.
        std::vector<uint8_t> codes;
    };
    const Case kCases[] = {
        {"all chunks, then the activation", kSasDrive, 239, 1024, -1, 1, {0x0E, 0x0E, 0x0E, 0x0F}},
        {"second chunk fails", kSasDrive, 239, 1024, 1, 0, {0x0E, 0x0E}},
        {"activation fails", kSasDrive, 239, 1024, 3, 0, {0x0E, 0x0E, 0x0E, 0x0F}},
        {"ATA: first chunk fails", kSataDrive, 0x10EF, 1024, 0, 0, {0x0E}},
        {"ATA: all chunks, then the activation", kSataDrive, 0x10EF, 1024, -1, 1, {0x0E, 0x0E, 0x0E, 0x0F}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::Device& d = device(c.drive);
        // Rows reuse the same two drives, so transfers and images recorded for the previous row
        // are dropped first.
        d.firmware = {};
        d.handler = c.failing >= 0 ? fail_command(static_cast<size_t>(c.failing)) : sim::Handler{};
        const std::vector<uint8_t> image = image_of(3072, "T0.1");
        // The identify data is valid before the flash.
        revision(c.drive);
        sim::model().clear_journal();
        EXPECT_EQ(OV_FlashDirectPhysicalDrive(cda(), c.drive, c.mode, c.chunk, image.data(), image.size()), c.result);
        // WRITE BUFFER has its mode in byte 1, ATA pass-through its subcommand in byte 4. Any
        // other command sent to the device would also add an entry and make the comparison fail.
        std::vector<uint8_t> codes;
        for (const auto& cmd : journal().commands)
            if (cmd.lun_addressed()) codes.push_back(cmd.opcode() == 0x3B ? cmd.cdb[1] : cmd.cdb[4]);
        EXPECT_EQ(codes, c.codes);
        // Whatever the result, the drive's identify data is read afresh.
        sim::model().clear_journal();
        revision(c.drive);
        // The revision was already read before the flash, so a new identify command here shows
        // that the flash dropped the stored copy. Without that earlier read the count would prove
        // nothing.
        EXPECT_EQ(journal().count_bmic(sim::fixture::cmd::kIdentifyPhysicalDrive), 1u);
        d.handler = nullptr;
    }
}

TEST_F(DirectFlash, CommandStatusTwoIsDoneAndRefusalsSendNothing) {
    device(kSasDrive).handler = [](const sim::Command& c) -> std::optional<sim::Reply> {
        // The reply carries command status 2, and the flash still has to return 1.
        if (c.opcode() == 0x3B) return sim::Reply::fail(0, 2);
        return std::nullopt;
    };
    const std::vector<uint8_t> image = image_of(2048);
    EXPECT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSasDrive, 5, 0, image.data(), image.size()), 1u);
    device(kSasDrive).handler = nullptr;
    sim::model().clear_journal();
    // Four refusals in turn: no image pointer, no length, a device number without a descriptor,
    // and an ATA mode on a SAS drive. The journal was cleared first, so the count after them
    // covers just these calls.
    EXPECT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSasDrive, 5, 0, nullptr, 2048), 0u);
    EXPECT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSasDrive, 5, 0, image.data(), 0), 0u);
    EXPECT_EQ(OV_FlashDirectPhysicalDrive(cda(), 384, 5, 0, image.data(), image.size()), 0u);
    EXPECT_EQ(OV_FlashDirectPhysicalDrive(cda(), kSasDrive, 0x1007, 0, image.data(), image.size()), 0u);
    EXPECT_EQ(device_commands(), 0u);
}

TEST_F(DirectFlash, SendersRefuseWhatTheirFieldsCannotCarry) {
    // The senders take a descriptor and are called directly, past the reason-bit checks, so the
    // limits tested here are the ones they enforce themselves.
    const SC_DEVICE_DESCRIPTOR* sas = OV_GetPhysicalDriveDescriptor(cda(), kSasDrive);
    const SC_DEVICE_DESCRIPTOR* sata = OV_GetPhysicalDriveDescriptor(cda(), kSataDrive);
    // 2^25 + 512 bytes are 65,537 blocks, one more than the ATA limit. The same buffer serves the
    // SCSI calls: at chunks of 0x800000, an image of 2^24 + 1 bytes would need a third offset of
    // 0x1000000, which does not fit in 24 bits.
    const std::vector<uint8_t> big((1u << 25) + 512, 0x5A);
    sim::model().clear_journal();
    // Offsets beyond 24 bits (SCSI) or 65,536 blocks (ATA) would wrap to the image's start.
    EXPECT_EQ(_OV_SCSIWriteBufferFlash(sas, 7, 0, 0x800000, big.data(), (1u << 24) + 1), 0u);
    EXPECT_EQ(_OV_ATADownloadMicrocodeFlash(sata, 0x1003, kATAMax, big.data(), big.size()), 0u);
    // A whole transfer beyond the 24-bit length field.
    EXPECT_EQ(_OV_SCSIWriteBufferFlash(sas, 5, 0, 0, big.data(), 0x1000000), 0u);
    // ATA lengths in whole blocks only; each sender takes only its own modes.
    EXPECT_EQ(_OV_ATADownloadMicrocodeFlash(sata, 0x1007, 0, big.data(), 1000), 0u);
    // Sizes are valid in this call and the next, so each is refused for its mode alone.
    EXPECT_EQ(_OV_ATADownloadMicrocodeFlash(sata, 7, 512, big.data(), 1024), 0u);
    EXPECT_EQ(_OV_SCSIWriteBufferFlash(sas, 0x1003, 0, 512, big.data(), 1024), 0u);
    EXPECT_EQ(device_commands(), 0u);
    // Where a chunk goes wrong the loop stops there.
    device(kSasDrive).handler = fail_command(0);
    EXPECT_EQ(_OV_SCSIWriteBufferFlash(sas, 7, 0, 512, big.data(), 2048), 0u);
    EXPECT_EQ(device(kSasDrive).firmware.transfers.size(), 0u) << "the handler took the one command";
    // 2048 bytes in chunks of 512 would take four commands; one in the journal shows that the loop
    // ended at the failure.
    EXPECT_EQ(journal().count_opcode(0x3B), 1u);
}

TEST_F(DirectFlash, HostDrivesTheChunks) {
    const std::vector<uint8_t> image = image_of(3000, "H9.9");
    // The library advances this offset after a successful chunk: 0, 2048, 3000. The host passes
    // the same variable each time and moves just the data pointer itself.
    uint32_t offset = 0;
    EXPECT_EQ(_OV_PhysicalDriveWriteBufferFlashChunk(cda(), kSasDrive, 14, &offset, image.data(), 2048), 1u);
    EXPECT_EQ(offset, 2048u);
    EXPECT_EQ(_OV_PhysicalDriveWriteBufferFlashChunk(cda(), kSasDrive, 14, &offset, image.data() + 2048, 952), 1u);
    EXPECT_EQ(offset, 3000u);
    // Mode 15 activates what was sent. It needs no data, and it sets the offset back to 0, ready
    // for another image.
    EXPECT_EQ(_OV_PhysicalDriveWriteBufferFlashChunk(cda(), kSasDrive, 15, &offset, nullptr, 0), 1u);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(device(kSasDrive).firmware.active, image);
    struct Refused {
        const char* name;
        uint16_t drive;
        uint32_t mode;
        bool offset_pointer;
        uint32_t offset;
        bool data;
        uint32_t length;
    };
    // The offset row fails on the sum: 0xFFFFFF + 2 is beyond 2^24, though offset and length each
    // fit their own field.
    const Refused kRefused[] = {
        {"no offset pointer", kSasDrive, 7, false, 0, true, 512},
        {"whole-image mode", kSasDrive, 5, true, 0, true, 512},
        {"two-step mode", kSasDrive, 239, true, 0, true, 512},
        {"ATA mode", kSataDrive, 0x1003, true, 0, true, 512},
        {"no data", kSasDrive, 7, true, 0, false, 512},
        {"no length", kSasDrive, 7, true, 0, true, 0},
        {"an offset that would not fit", kSasDrive, 7, true, 0xFFFFFF, true, 2},
        {"no descriptor", 384, 7, true, 0, true, 512},
    };
    sim::model().clear_journal();
    for (const auto& r : kRefused) {
        SCOPED_TRACE(r.name);
        uint32_t at = r.offset;
        EXPECT_EQ(_OV_PhysicalDriveWriteBufferFlashChunk(cda(), r.drive, r.mode, r.offset_pointer ? &at : nullptr,
                                                         r.data ? image.data() : nullptr, r.length),
                  0u);
        // A refused call leaves the offset alone, so the host can try the same chunk again.
        EXPECT_EQ(at, r.offset);
    }
    EXPECT_EQ(device_commands(), 0u);
}

}  // namespace

namespace {

constexpr uint16_t kSep = 380;

TEST_F(DirectFlash, SEPReasonBits) {
    struct Case {
        const char* name;
        // Held in 32 bits for the last row: 0x10000 + 380 would turn into SEP 380 if it were cut
        // to 16 bits.
        uint32_t sep, mode, chunk, size;
        uint16_t protocol;
        // The bit values differ from those for drives: chunk 0 is 0x2 here but 0x4 there, and an
        // empty image 0x40 rather than 0x80. The two sets of results must not be mixed.
        uint32_t internal, reasons;
    };
    // Chunk 0 and an empty image in the two-step mode give 0x2 + 0x40 = 0x42; a missing descriptor
    // with an empty image gives 0x80 + 0x40 = 0xC0.
    const Case kCases[] = {
        {"whole image", kSep, 5, 0, 4096, 2, 0, 0},
        {"empty image", kSep, 5, 0, 0, 2, 0, 0x40},
        {"activation without image", kSep, 15, 0, 0, 2, 0, 0},
        {"chunk 0", kSep, 7, 0, 4096, 2, 0x2, 0x2},
        {"chunk 0 of the two-step mode", kSep, 239, 0, 0, 2, 0x2, 0x42},
        {"chunk above the length field", kSep, 14, 0x1000000, 1 << 20, 2, 0x4, 0x4},
        {"protocol 1 chunk above 0x3F000", kSep, 7, kProtocol1Max + 1, 1 << 20, 1, 0x4, 0x4},
        {"protocol 1 whole image above 0x3F000", kSep, 5, 0, kProtocol1Max + 1, 1, 0, 0x10},
        {"another protocol takes it", kSep, 5, 0, kProtocol1Max + 1, 2, 0, 0},
        {"chunked image beyond 24-bit offsets", kSep, 7, 0x10000, (1u << 24) + 1, 2, 0, 0x10},
        {"ATA modes are for drives", kSep, 0x1007, 0, 4096, 2, 0x1, 0x1},
        {"no such mode", kSep, 6, 0, 0, 2, 0x1, 0x1},
        {"no descriptor", 384, 5, 0, 0, 2, 0x80, 0xC0},
        {"a number that would wrap to SEP 380", 0x10000 + kSep, 5, 0, 4096, 2, 0x80, 0x80},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        protocol(c.protocol);
        EXPECT_EQ(_OV_CanFlashDirectSEP(cda(), c.sep, c.mode, c.chunk), c.internal);
        EXPECT_EQ(OV_CanFlashDirectSEP(cda(), c.sep, c.mode, c.chunk, c.size), c.reasons);
    }
    activation_running();
    EXPECT_EQ(_OV_CanFlashDirectSEP(cda(), kSep, 7, 0), 0x100u) << "the activation ends the check";
    // Chunk 0 and the empty image would add 0x2 and 0x40, but neither appears, unlike the drive
    // check, which goes on to the image bits.
    EXPECT_EQ(OV_CanFlashDirectSEP(cda(), kSep, 7, 0, 0), 0x100u);
    // The mode is judged before the activation, so an unknown one gives 0x1 alone.
    EXPECT_EQ(OV_CanFlashDirectSEP(cda(), kSep, 6, 0, 0), 0x1u);
}

TEST_F(DirectFlash, HostDrivesTheSEPChunks) {
    const std::vector<uint8_t> image = image_of(1500, "E0.7");
    uint32_t offset = 0;
    EXPECT_EQ(_OV_SCSIWriteBufferFlashSEPChunk(cda(), kSep, 14, 2, &offset, image.data(), 1000), 1u);
    EXPECT_EQ(_OV_SCSIWriteBufferFlashSEPChunk(cda(), kSep, 14, 2, &offset, image.data() + 1000, 500), 1u);
    EXPECT_EQ(offset, 1500u);
    EXPECT_EQ(_OV_SCSIWriteBufferFlashSEPChunk(cda(), kSep, 15, 2, &offset, nullptr, 0), 1u);
    EXPECT_EQ(offset, 0u);
    const auto& t = device(kSep).firmware.transfers;
    ASSERT_EQ(t.size(), 3u);
    // Two chunks and the activation: the caller's buffer ID has to be in all three, including the
    // command without data.
    for (const auto& transfer : t) EXPECT_EQ(transfer.buffer_id, 2);
    EXPECT_EQ(t[2].mode, 0x0F);
    EXPECT_EQ(device(kSep).firmware.active, image);
    sim::model().clear_journal();
    uint32_t at = 0;
    // Refused in turn: no offset pointer, a whole-image mode, a number without a descriptor, and a
    // number that would wrap to the SEP.
    EXPECT_EQ(_OV_SCSIWriteBufferFlashSEPChunk(cda(), kSep, 7, 0, nullptr, image.data(), 512), 0u);
    EXPECT_EQ(_OV_SCSIWriteBufferFlashSEPChunk(cda(), kSep, 5, 0, &at, image.data(), 512), 0u);
    EXPECT_EQ(_OV_SCSIWriteBufferFlashSEPChunk(cda(), 384, 7, 0, &at, image.data(), 512), 0u);
    EXPECT_EQ(_OV_SCSIWriteBufferFlashSEPChunk(cda(), 0x10000 + kSep, 7, 0, &at, image.data(), 512), 0u);
    EXPECT_EQ(device_commands(), 0u);
}

}  // namespace

namespace {

namespace cfg = sim::config;
// Controller command codes that activation_commands() looks for in the journal.
constexpr uint8_t kPause = 0x98, kResume = 0x99;

class SEPFlash : public DirectFlash {
protected:
    // Two UBM backplanes behind the server's SEP, each entry with the flash status given.
    void ubm_backplanes(uint8_t flash_status = 0) {
        // The library is shut down first and started again at the end, so that it starts with the
        // changed pages and backplane data. Callers can therefore use this whether or not init()
        // has already run.
        uninit();
        fx().feature_pages(cfg::configuration_feature_pages());
        // A UBM SEP in enclosure 0.
        cfg::pd_identify(ctrl(), kSep).put_u32(cfg::pd::kMiscDriveFlags, 1u << 20).put_u8(cfg::pd::kBoxIndex, 0);
        sim::Buffer ubm;
        // A four-byte header, with the total length of both entries at offset 2.
        ubm.put_u8(1, 2).put_u16(2, 2 * cfg::whole::kUBMEntrySize);
        // Entries start after the header and hold their flash status at byte 116, so the first
        // status lies at byte 120 and the second one entry size further on.
        for (size_t i = 0; i < 2; ++i) ubm.put_u8(4 + i * cfg::whole::kUBMEntrySize + 116, flash_status);
        fx().sep_ubm_backplane_info(kSep) = ubm;
        ASSERT_EQ(init(), 1u);
    }
    // The controller and SEP commands of an activation, in order: pause, resume, WRITE BUFFER modes.
    std::vector<std::string> activation_commands() {
        std::vector<std::string> out;
        for (const auto& c : journal().commands) {
            // Pause and resume count when they go to the controller itself, not to a device.
            if (c.is_bmic() && !c.lun_addressed() && (c.bmic_command() == kPause || c.bmic_command() == kResume))
                out.push_back(c.bmic_command() == kPause ? "pause" : "resume");
            // The mode is written in decimal, so the activation, 0x0F, reads "write buffer 15".
            if (c.opcode() == 0x3B) out.push_back("write buffer " + std::to_string(c.cdb[1]));
        }
        return out;
    }
};

TEST_F(SEPFlash, EstimatesCountDevicesAndBackplanes) {
    // A SEP in no enclosure, no devices behind the controller: (0 + 15) x 4.
    restart();
    sim::config::without_server_devices(ctrl());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_GetUBMCountBehindSEP(cda(), kSep), 0u);
    EXPECT_EQ(_OV_GetSEPEstimatedSelfContainedActivationTime(cda(), kSep), 60u);
    // Ten devices in the SEP's enclosure and two UBM backplanes: 25 x 4 + 120.
    restart();
    // Changed before ubm_backplanes(), because that helper runs init().
    cfg::bus_parameters(ctrl(), 0).put_u8(cfg::bus::kExpanderCount, 0);
    ubm_backplanes();
    const uint16_t enclosure = OV_GetPhysicalDeviceStorageEnclosureNumber(cda(), kSep);
    ASSERT_NE(enclosure, 0xFFFF);
    // The ten devices are the sum over three kinds, 2, 3 and 4. Asserting it first means that a
    // wrong estimate below points to the formula, not to the simulated configuration.
    ASSERT_EQ(OV_GetStorageEnclosureDeviceCount(cda(), enclosure, 2) + OV_GetStorageEnclosureDeviceCount(cda(), enclosure, 3) +
                  OV_GetStorageEnclosureDeviceCount(cda(), enclosure, 4),
              10u);
    EXPECT_EQ(_OV_GetUBMCountBehindSEP(cda(), kSep), 2u);
    EXPECT_EQ(_OV_GetSEPEstimatedSelfContainedActivationTime(cda(), kSep), 220u);
}

TEST_F(SEPFlash, FlashTakesTheBufferIDAndDropsWhatItChanged) {
    ubm_backplanes();
    const std::vector<uint8_t> image = image_of(5000, "U3.1");
    char revision[9] = {};
    // This read and the enclosure request below load the library's stored data before the flash.
    // Otherwise the later reads would go to the hardware anyway and show nothing about what the
    // flash dropped.
    OV_GetSEPFirmwareVersion(cda(), kSep, revision, sizeof revision);
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    sim::model().clear_journal();
    ASSERT_EQ(OV_FlashDirectSEP(cda(), kSep, 239, 3, 2048, image.data(), image.size()), 1u);
    const auto& t = device(kSep).firmware.transfers;
    // 5000 bytes in chunks of 2048 give 2048, 2048 and 904, and the two-step mode adds the
    // activation.
    ASSERT_EQ(t.size(), 4u);
    for (const auto& transfer : t) EXPECT_EQ(transfer.buffer_id, 3);
    EXPECT_EQ(t[3].mode, 0x0F);
    EXPECT_EQ(device(kSep).firmware.active, image);
    // The SEP's identify data and, behind UBM backplanes, the enclosure information are read again.
    sim::model().clear_journal();
    OV_GetSEPFirmwareVersion(cda(), kSep, revision, sizeof revision);
    EXPECT_STREQ(revision, "U3.1");
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    EXPECT_GE(journal().count_bmic(sim::fixture::cmd::kSenseBusParameters), 1u);
    // A refused flash sends nothing.
    sim::model().clear_journal();
    EXPECT_EQ(OV_FlashDirectSEP(cda(), kSep, 0x1007, 0, 0, image.data(), image.size()), 0u);
    EXPECT_EQ(OV_FlashDirectSEP(cda(), 384, 5, 0, 0, image.data(), image.size()), 0u);
    EXPECT_EQ(device_commands(), 0u);
}

TEST_F(SEPFlash, ActivationIsBracketedByPauseAndResume) {
    struct Case {
        const char* name;
        bool backplanes;
        uint8_t flash_status;
        bool saved, pause_fails;
        uint32_t result;
        std::vector<std::string> commands;
        const char* log;
    };
    const std::vector<std::string> kFull = {"pause", "write buffer 15", "resume"};
    // Resume is expected in every row, even after a failed pause or a refused activation. In the
    // last row all commands succeed and the result is still 0, because a backplane's status
    // decides it. A null log means that no message is checked.
    const Case kCases[] = {
        {"saved image, no backplane", false, 0, true, false, 1, kFull, nullptr},
        {"nothing saved: the SEP refuses", false, 0, false, false, 0, kFull, "Failed to activate SEP 380 firmware\n"},
        {"pause fails: no activation, still resumed", false, 0, true, true, 0, {"pause", "resume"},
         "Failed to pause background activity for SEP 380 firmware activation\n"},
        {"backplanes report success", true, 0, true, false, 1, kFull, nullptr},
        {"a backplane reports status 3", true, 3, true, false, 0, kFull, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh start for each row, so that a saved image or an injected pause error does not
        // reach the next one.
        restart();
        sim::firmware::install(ctrl());
        if (c.backplanes) {
            ubm_backplanes();
        } else {
            ASSERT_EQ(init(), 1u);
        }
        // Injected after init(), so the error is there for the activation and not for start-up.
        if (c.pause_fails) ctrl().set_bmic_error(kPause, 0, 0, sim::Reply::illegal_request());
        sim::Device& sep = device(kSep);
        if (c.saved) {
            const std::vector<uint8_t> image = image_of(1024, "A1.0");
            // Mode 14 sends two chunks and stores the image without activating it, which leaves
            // something for the activation under test.
            ASSERT_EQ(OV_FlashDirectSEP(cda(), kSep, 14, 0, 512, image.data(), image.size()), 1u);
        }
        sep.firmware.ubm_flash_status = c.flash_status;
        // Cleared after the image was saved; its two WRITE BUFFER commands would otherwise show up
        // in activation_commands().
        sim::model().clear_journal();
        kvtest::captured().clear();
        EXPECT_EQ(_OV_DoSEPSelfContainedFlash(cda(), kSep, _OV_GetSEPEstimatedSelfContainedActivationTime(cda(), kSep)),
                  c.result);
        EXPECT_EQ(activation_commands(), c.commands);
        if (c.log) EXPECT_TRUE(kvtest::logged(c.log)) << kvtest::all_log();
        // Behind backplanes their flash status is read afresh.
        if (c.backplanes) EXPECT_GE(journal().count_bmic(sim::fixture::cmd::kSenseSEPUBMBackplaneInfo), 1u);
    }
    // A SEP that cannot take the activation: its line, and nothing sent.
    sim::model().clear_journal();
    kvtest::captured().clear();
    EXPECT_EQ(_OV_DoSEPSelfContainedFlash(cda(), 384, 0), 0u);
    EXPECT_TRUE(kvtest::logged("SEP 384 does not support kSCSIWriteBufferActivateSavedFirmware\n"));
    EXPECT_TRUE(activation_commands().empty());
}

}  // namespace
