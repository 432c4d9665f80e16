// Drive, enclosure and remote-volume records as a host sees them: which
// commands go out (once per record group), what lands in the area at the
// documented offsets, and hostile controllers whose counts, offsets and lengths
// must never make the library read outside a buffer.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "kv_test.h"

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace w = sim::config::whole;

// Leaves out the terminator, so find() can match text inside a longer field.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// SetUp() lays out the configuration before a test calls init(), so a test can still change the
// controller in between. The helpers read the library's memory area at byte offsets from bytes().
class Records : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        cfg::lay_out_configuration(ctrl());
    }
    // The shift drops the drive number's high byte: 300 is 0x12C, which gives 0x2C000000.
    // identify_reads() looks for the remaining 0x100 in the command's index, and the LUN sits in
    // the third address byte.
    uint32_t pd_address(uint16_t pd, uint32_t lun = 0) { return (uint32_t{pd} << 24) | (lun << 16); }
    size_t identify_reads(uint16_t pd, uint32_t lun = 0) {
        return journal().count_bmic(fx::cmd::kIdentifyPhysicalDrive, pd_address(pd, lun),
                                    static_cast<uint16_t>(pd & 0xFF00));
    }
    // Start of a record's identify selection, found by the drive's serial
    // number (offset 10 of the selection).
    long selection_of(const std::string& serial) {
        // The serial field is 40 characters, padded with spaces, so searching for the padded text
        // keeps "SER30" from matching "SER300". The serial must not be longer than 40. A result of
        // -1 means not found and must be checked before it is used as an offset.
        const long at = find(bytes_of(serial + std::string(40 - serial.size(), ' ')));
        return at < 0 ? -1 : at - 10;
    }
    // Offsets count from the start of the area and are not checked against its length.
    uint8_t at(long off) const { return bytes()[off]; }
    uint32_t u32(long off) const {
        uint32_t v;
        // Copying byte by byte is needed because fields lie at unaligned offsets, such as 2 and
        // 133 from the selection's start.
        std::memcpy(&v, bytes() + off, 4);
        return v;
    }
    uint16_t u16(long off) const {
        uint16_t v;
        std::memcpy(&v, bytes() + off, 2);
        return v;
    }
};

TEST_F(Records, IdentifyIsReadOncePerDriveAndLun) {
    ASSERT_EQ(init(), 1u);
    // The list covers drives on both sides of 255, where the number no longer fits the address
    // byte. The second request for each drive must be answered from the record already loaded.
    for (uint16_t pd : {0, 1, 2, 3, 300, 380, 381}) {
        SCOPED_TRACE(pd);
        EXPECT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), pd), 1u);
        EXPECT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), pd), 1u);
        EXPECT_EQ(identify_reads(pd), 1u);
    }
    // Drive 300 travels as its low byte in the address and its high byte in the index.
    EXPECT_EQ(journal().count_bmic(0x15, 0x2C000000u, 0x100), 1u);
    // The multi-LUN drive reads LUNs 1 and 2 once each; the others have one LUN.
    EXPECT_EQ(identify_reads(w::kMultiLunDrive, 1), 1u);
    EXPECT_EQ(identify_reads(w::kMultiLunDrive, 2), 1u);
    EXPECT_EQ(identify_reads(w::kMultiLunDrive, 3), 0u);
    // Seven drives with one read each, plus the two further LUNs.
    EXPECT_EQ(journal().count_bmic(0x15), 9u);
    // Invalidating the record makes the next request go to the controller again, so the count for
    // drive 300 rises to 2.
    EXPECT_EQ(_OV_InvalidatePDRecordIDPDBuffer(cda(), 300), 1u);
    EXPECT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 300), 1u);
    EXPECT_EQ(identify_reads(300), 2u);
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

TEST_F(Records, OutOfRangeNumbersSendNothing) {
    ASSERT_EQ(init(), 1u);
    // Drive numbers run from 0 to 383, so 384 is the first one refused.
    EXPECT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 384), 0u);
    EXPECT_TRUE(kvtest::logged("error: Request for pd out of range"));
    using Loader = uint32_t (*)(PCDA, uint16_t);
    // These loaders share one signature and one limit: 64 is the first logical drive number
    // refused.
    for (Loader l : {OV_RequestSenseConfigurationBuffer, OV_RequestSenseOriginalConfigurationBuffer,
                     OV_RequestIdentifyLogicalDriveBuffer, OV_RequestSenseLogicalDriveStatusBuffer,
                     OV_RequestLUCacheStatisticsBuffer, OV_RequestLUCacheSenseBuffer}) {
        // Emptied per loader, so each one must log its own refusal and cannot pass on the message
        // of the loader before it.
        kvtest::captured().clear();
        EXPECT_EQ(l(cda(), 64), 0u);
        EXPECT_TRUE(kvtest::logged("error: Request for ld out of range"));
    }
    EXPECT_EQ(journal().commands.size(), 0u);
}

TEST_F(Records, IdentifySelectionSitsAtItsDocumentedOffsets) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 300), 1u);
    const long s = selection_of("SER300");
    // Stops the test before a negative offset is used to read in front of the area.
    ASSERT_GE(s, 0);
    EXPECT_EQ(u16(s + 0), 512u);           // wBlockSize
    EXPECT_EQ(u32(s + 2), 300300u);        // dwTotalBlocks
    EXPECT_EQ(u32(s + 6), 300u);           // dwReservedBlocks
    EXPECT_EQ(at(s + 72), 2u);             // bDeviceType
    EXPECT_EQ(u16(s + 133), 2u);           // wPHYCount
    // The field is one byte wide, so 300 is kept as 44.
    EXPECT_EQ(at(s + 391), 300 & 0xFF);    // bBoxIndex
    EXPECT_EQ(u32(s + 703), 0xFFFFFFFFu);  // bConnectorInfo
    // Full-length models are supported: 48 bytes from reply offset 2560.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes() + s + 1316), 21), "FULL-LENGTH-MODEL-300");
    EXPECT_EQ(at(s + 1365), 3u);  // bFormFactor, supported
}

TEST_F(Records, ModelAndFormFactorFollowTheControllersSupport) {
    auto pages = sim::fixture::default_feature_pages();
    // The pages are replaced before init(), so the library starts with both features unsupported.
    fx().feature_pages(pages);  // neither full-length models nor form factors
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 300), 1u);
    const long s = selection_of("SER300");
    ASSERT_GE(s, 0);
    // Without full-length support the model comes from the shorter field of the reply, but it
    // lands at the same offset as the long one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes() + s + 1316), 9), "MODEL-300");
    // The field in the record has 48 bytes and the short model fills at most 40, so the last 8
    // must be zero and not left over from something else.
    for (int i = 40; i < 48; ++i) EXPECT_EQ(at(s + 1316 + i), 0u) << i;
    EXPECT_EQ(at(s + 1365), 0u);
}

TEST_F(Records, LogicalDriveBuffersAreReadOnceEach) {
    ASSERT_EQ(init(), 1u);
    struct Loader {
        const char* name;
        uint32_t (*load)(PCDA, uint16_t);
        uint8_t cmd;
        uint16_t transfer;
    };
    // Each row pairs a loader with the command it must send and the number of bytes it must ask
    // for, so a loader that sends another's command fails.
    const Loader kLoaders[] = {
        {"sense configuration", OV_RequestSenseConfigurationBuffer, fx::cmd::kSenseConfiguration, cfg::ldc::kSize},
        {"original configuration", OV_RequestSenseOriginalConfigurationBuffer, fx::cmd::kSenseOriginalConfiguration,
         cfg::ldc::kSize},
        {"identify", OV_RequestIdentifyLogicalDriveBuffer, fx::cmd::kIdentifyLogicalDrive, 118},
        {"status", OV_RequestSenseLogicalDriveStatusBuffer, fx::cmd::kSenseLogicalDriveStatus, cfg::lds::kSize},
    };
    for (const Loader& l : kLoaders) {
        SCOPED_TRACE(l.name);
        for (uint16_t ld : {0, 1}) {
            EXPECT_EQ(l.load(cda(), ld), 1u);
            EXPECT_EQ(l.load(cda(), ld), 1u);
            // The logical drive number travels in the index and the address stays 0, unlike the
            // physical drives, whose number is mostly in the address.
            EXPECT_EQ(journal().count_bmic(l.cmd, 0, ld), 1u);
        }
        // Checks the transfer length on the commands of both logical drives.
        for (const sim::Command* c : journal().bmic(l.cmd)) EXPECT_EQ(c->bmic_transfer(), l.transfer);
    }
    EXPECT_GE(find(bytes_of("Volume 1")), 0);
}

TEST_F(Records, RemoteVolumesKeepTheirIdentifiers) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestRemoteVolumeRecords(cda()), 1u);
    ASSERT_EQ(OV_RequestRemoteVolumeRecords(cda()), 1u);
    EXPECT_EQ(journal().count_opcode(0xC2), 1u);
    // Two identifiers of 16 bytes each, 8 set and 8 zero. Finding them as one run shows that the
    // records keep them whole, in report order and with nothing between them.
    std::vector<uint8_t> two = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0, 0, 0, 0, 0, 0, 0, 0,
                                0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_GE(find(two), 0);
}

TEST_F(Records, EnclosureSelectionAndBitmaps) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    ASSERT_EQ(OV_RequestStorageEnclosureInfo(cda()), 1u);
    // One enclosure is expected and found: enclosure 0 only.
    EXPECT_EQ(journal().count_bmic(0x65), 1u);
    EXPECT_EQ(journal().count_bmic(0x65, 0, 0), 1u);
    const long chassis = find(bytes_of("CHASSIS0"));
    ASSERT_GE(chassis, 0);
    // The chassis text lies 79 bytes into the selection, so going back by that much gives the base
    // for the offsets below.
    const long s = chassis - 79;
    EXPECT_EQ(at(s + 36), 1u);            // bInquiryValid
    EXPECT_EQ(at(s + 77), 8u);            // bBayCount
    EXPECT_EQ(u16(s + 136), w::kUBMSep);  // wSEPDeviceNumbers[0]
    EXPECT_EQ(u16(s + 200), 372u);        // extended installed map, in the selection
    EXPECT_EQ(u16(s + 202), 384u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes() + s + 231)), "Front Backplane");
    // The installed map starts at 372, the value checked at offset 200, with one bit per device.
    // Drive 300 is bit 4 of its byte 37, and the equality also requires the other seven bits of
    // that byte to be clear.
    EXPECT_EQ(at(s + 372 + 300 / 8), 1u << (300 % 8));
    // 384 devices take 48 bytes, so the map that starts at 372 ends where the bay bitmap begins,
    // at 420.
    EXPECT_EQ(u16(s + 370), 420u);  // bay bitmap copied
    // Eight set bits, one for each of the 8 bays counted above.
    EXPECT_EQ(at(s + 420), 0xFFu);
    // The UBM SEP was identified and its backplane read.
    EXPECT_EQ(journal().count_bmic(0x5C, w::kUBMSep), 2u);  // header, then the whole reply
    EXPECT_EQ(identify_reads(w::kUBMSep), 1u);
}

TEST_F(Records, DescriptorCopiesOfThePhysicalDevices) {
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestPhysicalDriveDescriptors(cda()), 1u);
    EXPECT_EQ(OV_RequestPhysicalDriveDescriptors(cda()), 1u);
    EXPECT_EQ(journal().count_opcode(0xC3), 1u);
    EXPECT_EQ(OV_RequestStorageVolumeDescriptorForLogicalDrive(cda(), nullptr, 0), nullptr);
    // Starts at 7 so that the 0 afterwards shows the call wrote the count even though it returned
    // null.
    uint32_t count = 7;
    EXPECT_EQ(OV_RequestStorageVolumeDescriptorForPhysicalDrive(cda(), nullptr, 0, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(OV_RequestStorageVolumeDescriptorList(cda()), nullptr);
    // Re-initialization and un-initialization free the copies (the sanitizer
    // reports a leak otherwise).
    ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
    // After a re-initialization the descriptors must load again, which creates new copies for the
    // teardown to release.
    EXPECT_EQ(OV_RequestPhysicalDriveDescriptors(cda()), 1u);
}

TEST_F(Records, ReenumerationLoadsEveryDriveRecord) {
    ASSERT_EQ(init(), 1u);
    // No record is requested by hand here, so the commands counted below come from the
    // re-enumeration itself.
    ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);
    EXPECT_EQ(journal().count_bmic(0x65), 1u);
    // One logical report serves the remote volumes and the logical-drive descriptors.
    EXPECT_EQ(journal().count_opcode(0xC2), 1u);
    ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);  // frees and loads again, leak-free
    EXPECT_EQ(journal().count_opcode(0xC2), 2u) << "each re-enumeration reads the report afresh";
}

// ---- hostile controllers

struct Hostile {
    const char* name;
    // Changes the laid-out controller before init(), so the library also starts up against the
    // hostile values.
    std::function<void(sim::Controller&)> setup;
    // Makes the request under test. What it returns is ignored, since refusing the data and
    // loading part of it are both acceptable.
    std::function<void(PCDA)> run;
};

class HostileRecords : public Records {};

void pd_u16(sim::Controller& c, uint16_t pd, size_t off, uint16_t v) { cfg::pd_identify(c, pd).put_u16(off, v); }

TEST_F(HostileRecords, NoCountOffsetOrLengthReadsOutsideABuffer) {
    // The returned function captures the drive number by value because it runs long after
    // identify() has returned.
    auto identify = [](uint16_t pd) { return [pd](PCDA cda) { OV_RequestIdentifyPhysicalDriveBuffer(cda, pd); }; };
    auto status = [](PCDA cda) { OV_RequestSenseLogicalDriveStatusBuffer(cda, 0); };
    auto enclosures = [](PCDA cda) { OV_RequestStorageEnclosureInfo(cda); };
    auto remote = [](PCDA cda) { OV_RequestRemoteVolumeRecords(cda); };
    // The SEP's UBM reply: entry count, page length and the bytes sent (0: as the header says nothing more).
    auto ubm_reply = [](uint8_t count, uint16_t length, size_t size) {
        return [=](sim::Controller& c) {
            sim::Buffer ubm;
            ubm.put_u8(1, count).put_u16(2, length);
            // Size 0 keeps the buffer only as long as the two header fields made it. A larger size
            // adds bytes, so the reply can be shorter or longer than its header claims.
            if (size) ubm.resize(size);
            sim::fixture::ControllerFixture(c).sep_ubm_backplane_info(w::kUBMSep) = ubm;
        };
    };
    auto status_devices = [](uint16_t count) {
        return [=](sim::Controller& c) {
            sim::fixture::ControllerFixture(c).logical_drive_status(0).put_u16(
                cfg::lds::kMaximumPhysicalDevicesSupported, count);
        };
    };
    // Where enclosure 0's installed map and bay bitmap lie, and the bitmap's size.
    auto bay_maps = [](uint16_t installed_at, uint16_t bay_at, uint16_t bay_size) {
        // A full map is 48 bytes, one bit for each of 384 devices. In bus parameters of 1589 bytes
        // the last offset where it fits is 1541, and the cases put maps there and one or two bytes
        // later.
        return [=](sim::Controller& c) {
            cfg::bus_parameters(c, 0)
                .put_u16(cfg::bus::kOffsetToExtendedInstalledMap, installed_at)
                .put_u16(cfg::bus::kOffsetToBayBitmap, bay_at)
                .put_u16(cfg::bus::kSizeofBayBitmap, bay_size);
        };
    };
    // Every offset, count and length of enclosure 0's bus parameters set to one value each.
    auto bus_fields = [](uint16_t offsets_and_sizes, uint32_t total, uint8_t seps) {
        return [=](sim::Controller& c) {
            cfg::bus_parameters(c, 0)
                .put_u16(cfg::bus::kOffsetToExtendedInstalledMap, offsets_and_sizes)
                .put_u16(cfg::bus::kMaximumPhysicalDevicesSupported, offsets_and_sizes)
                .put_u16(cfg::bus::kOffsetToBayBitmap, offsets_and_sizes)
                .put_u16(cfg::bus::kSizeofBayBitmap, offsets_and_sizes)
                .put_u32(cfg::bus::kTotalStructureLength, total)
                .put_u8(cfg::bus::kSEPCount, seps);
        };
    };
    // The rows sit mostly on both sides of a limit: 4 LUNs are the most a drive may report and 5
    // the first count refused, 384 devices are the maximum and 385 one too many, and 1 << 15 still
    // fits 16 bits while 1 << 16 does not.
    const std::vector<Hostile> kCases = {
        {"phy count 0", [](sim::Controller& c) { pd_u16(c, 0, cfg::pd::kPHYCount, 0); }, identify(0)},
        {"phy count 256", [](sim::Controller& c) { pd_u16(c, 0, cfg::pd::kPHYCount, 256); }, identify(0)},
        {"phy count 300", [](sim::Controller& c) { pd_u16(c, 0, cfg::pd::kPHYCount, 300); }, identify(0)},
        {"phy count 0xFFFF", [](sim::Controller& c) { pd_u16(c, 0, cfg::pd::kPHYCount, 0xFFFF); }, identify(0)},
        {"LUN count 0", [](sim::Controller& c) { cfg::pd_identify(c, 2).put_u8(cfg::pd::kMultiLUNCount, 0); },
         identify(2)},
        {"LUN count 4", [](sim::Controller& c) { cfg::pd_identify(c, 2).put_u8(cfg::pd::kMultiLUNCount, 4); },
         identify(2)},
        {"LUN count 5", [](sim::Controller& c) { cfg::pd_identify(c, 2).put_u8(cfg::pd::kMultiLUNCount, 5); },
         identify(2)},
        {"LUN count 255", [](sim::Controller& c) { cfg::pd_identify(c, 2).put_u8(cfg::pd::kMultiLUNCount, 255); },
         identify(2)},
        {"block exponent 0",
         [](sim::Controller& c) { cfg::pd_identify(c, 0).put_u8(cfg::pd::kLogicalBlocksPerPhysicalBlock, 0); },
         identify(0)},
        {"block exponent 15",
         [](sim::Controller& c) { cfg::pd_identify(c, 0).put_u8(cfg::pd::kLogicalBlocksPerPhysicalBlock, 15); },
         identify(0)},
        {"block exponent 16",
         [](sim::Controller& c) { cfg::pd_identify(c, 0).put_u8(cfg::pd::kLogicalBlocksPerPhysicalBlock, 16); },
         identify(0)},
        {"block exponent 255",
         [](sim::Controller& c) { cfg::pd_identify(c, 0).put_u8(cfg::pd::kLogicalBlocksPerPhysicalBlock, 255); },
         identify(0)},
        {"short identify reply", [](sim::Controller& c) { cfg::pd_identify(c, 0).resize(10); }, identify(0)},
        {"status map offsets at the end",
         [](sim::Controller& c) {
             // With 3265 bytes of status, a 48-byte map fits at 3265 - 48 and runs one byte over
             // at 3265 - 47. The rebuild percentages, taken as 384 bytes, also run over by one at
             // 3265 - 383.
             sim::fixture::ControllerFixture(c)
                 .logical_drive_status(0)
                 .put_u16(cfg::lds::kOffsetToFailureMap, 3265 - 48)
                 .put_u16(cfg::lds::kOffsetToReplacementMap, 3265 - 47)
                 .put_u16(cfg::lds::kOffsetToActiveSpareMap, 0xFFFF)
                 .put_u16(cfg::lds::kOffsetToRebuildPercentage, 3265 - 383);
         },
         status},
        {"status device count 0xFFFF", status_devices(0xFFFF), status},
        {"status device count 384", status_devices(384), status},
        {"status device count 0", status_devices(0), status},
        {"status device count 385", status_devices(385), status},
        {"status grows past its first size",
         [](sim::Controller& c) {
             // The reply is made as long as the length it claims, so the library has to grow its
             // buffer from the first size. The 384 bytes of rebuild percentages then end exactly
             // at 4000.
             sim::fixture::ControllerFixture(c)
                 .logical_drive_status(0)
                 .put_u32(cfg::lds::kTotalStructureLength, 4000)
                 .put_u16(cfg::lds::kOffsetToRebuildPercentage, 4000 - 384)
                 .resize(4000);
         },
         status},
        {"enclosure offsets at the end", bay_maps(1589 - 48, 1589 - 47, 48), enclosures},
        {"enclosure offsets one past the end", bay_maps(1589 - 47, 1589 - 46, 48), enclosures},
        {"enclosure offsets and sizes 0", bus_fields(0, 0, 0), enclosures},
        {"enclosure offsets and sizes at the maximum", bus_fields(0xFFFF, 0xFFFFFFFF, 255), enclosures},
        {"every enclosure valid, count 255",
         [](sim::Controller& c) {
             sim::fixture::ControllerFixture(c).identify().put_u8(fx::identify::kEnclosureCount, 255);
             // Only 20 enclosures are given parameters while the count claims 255, so the library
             // must stop at what it can hold and not at what the controller says.
             for (uint32_t n = 0; n < 20; ++n) cfg::bus_parameters(c, n).resize(1589).put_u8(cfg::bus::kBayCount, 1);
         },
         enclosures},
        {"UBM reply with one byte per entry", ubm_reply(200, 200, 0), enclosures},
        {"UBM reply of 255 entries", ubm_reply(255, 255 * 2, 4 + 255 * 2), enclosures},
        {"UBM reply of 0 entries", ubm_reply(0, 118, 4 + 118), enclosures},
        {"UBM reply of 17 entries, one past what an enclosure keeps", ubm_reply(17, 17 * 118, 4 + 17 * 118),
         enclosures},
        {"UBM reply shorter than it claims", ubm_reply(2, 0xFFFF, 40), enclosures},
        {"CISS report of 8,257 entries",
         [](sim::Controller& c) {
             // Report entries are 24 bytes. The entries already laid out are subtracted, so the
             // tail brings the total to exactly 8,257.
             c.logical_tail.assign(8257 * 24 - c.logical().size() * 24, 0);
             for (size_t i = 4; i < c.logical_tail.size(); i += 24) c.logical_tail[i] = 1;
         },
         remote},
        {"CISS report length past its data", [](sim::Controller& c) { c.logical_length = 24 * 100; }, remote},
    };
    for (const Hostile& h : kCases) {
        SCOPED_TRACE(h.name);
        restart();
        // restart() gives a fresh controller, so the configuration from SetUp() has to be laid out
        // again before the case changes it.
        cfg::lay_out_configuration(ctrl());
        h.setup(ctrl());
        ASSERT_EQ(init(), 1u);
        // The first run loads the record from the hostile reply and the second works on what the
        // first left behind. The re-enumeration then frees the records and loads them again under
        // the same values.
        h.run(cda());
        h.run(cda());
        ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);
    }
}

TEST_F(HostileRecords, LogsOfRefusedCounts) {
    // The three refusals are set up together before init() and then triggered one at a time, each
    // by its own request.
    cfg::pd_identify(ctrl(), 2).put_u8(cfg::pd::kMultiLUNCount, 5);
    cfg::pd_identify(ctrl(), 0).put_u8(cfg::pd::kEvenMoreDeviceFlags, 0);
    ctrl().logical_tail.assign(8257 * 24 - ctrl().logical().size() * 24, 0);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 2), 1u);
    EXPECT_EQ(identify_reads(2, 1), 0u) << "five LUNs build no LUN block";
    EXPECT_TRUE(kvtest::logged(
        "Assertion 'num_luns_on_pd <= kMaxPhysicalDriveLunsSupported' failed: Reported number of LUNs on physical "
        "drive > kMaxPhysicalDriveLunsSupported\n"));
    // A drive that lacks the flag is still loaded and returns 1; the assertion is only logged. The
    // same holds for the five LUNs above, while the oversized report below makes its request fail.
    EXPECT_EQ(OV_RequestIdentifyPhysicalDriveBuffer(cda(), 0), 1u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'identify_physical_drive_buffer.bEvenMoreDeviceFlags& BBIT4' failed: "
                       "Physical device does not support phy to phy mapping: pd:0x0\n\n"));
    EXPECT_EQ(OV_RequestRemoteVolumeRecords(cda()), 0u);
    // The limit in the message works out to 64 + 512 * 16 = 8256, so the 8,257 entries laid out
    // above are one too many.
    EXPECT_TRUE(
        kvtest::logged("Assertion 'num_ld_entries <= (64 + ((513 - 1) * 16))' failed: Too many entries in "
                       "CISS REPORT LOG\n"));
}

TEST_F(HostileRecords, ReportOfExactly8256EntriesIsAccepted) {
    // Exactly at the limit of 8256, which must still be accepted; together with the refusal of
    // 8,257 this pins the comparison to "less than or equal".
    ctrl().logical_tail.assign(8256 * 24 - ctrl().logical().size() * 24, 0);
    // Sets byte 4 of each added 24-byte entry, so these entries are not all zero.
    for (size_t i = 4; i < ctrl().logical_tail.size(); i += 24) ctrl().logical_tail[i] = 1;
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestRemoteVolumeRecords(cda()), 1u);
}

}  // namespace
