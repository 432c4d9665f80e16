// The whole configuration, laid out from documented offsets.
#include "config_fixture.h"

#include <algorithm>
#include <set>

namespace sim::config {

namespace cmd = fixture::cmd;
namespace identify = fixture::identify;

// Fills a simulated controller with the replies of complete setups: a server with two controllers,
// arrays on shared drives, and a configuration rich in optional features. The short accessors turn
// a drive, volume, enclosure or page number into the command, address and index a reply is filed
// under, and hand back that reply for writing in place. The layout functions write a general reply
// first and then override single fields, so their order matters. A device shows up in several
// places at once, such as the identify maps, the report entries and its own reply, and its number
// has to agree in all of them.
Buffer& pd_identify(Target& t, uint16_t pd, uint8_t lun) {
    // The drive number is split between address and index: drive 300 (0x12C) at LUN 1 gives
    // address 0x2C010000 and index 0x0100. The index keeps the high byte in its upper half, so
    // drives below 256 have index 0.
    const uint32_t address = (static_cast<uint32_t>(pd & 0xFF) << 24) | (static_cast<uint32_t>(lun) << 16);
    return t.bmic_buffer(cmd::kIdentifyPhysicalDrive, address, static_cast<uint16_t>(pd & 0xFF00));
}
Buffer& ld_config(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kSenseConfiguration, 0, ld); }
Buffer& ld_original_config(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kSenseOriginalConfiguration, 0, ld); }
Buffer& ld_identify(Target& t, uint16_t ld) { return t.bmic_buffer(cmd::kIdentifyLogicalDrive, 0, ld); }
Buffer& bus_parameters(Target& t, uint32_t enclosure) { return t.bmic_buffer(cmd::kSenseBusParameters, enclosure); }
Buffer& encryption_page(Target& t, uint32_t page) { return t.bmic_buffer(cmd::kEncryption, page); }
Buffer& managed_sed_page(Target& t, uint32_t page, uint16_t index) {
    return t.bmic_buffer(cmd::kManagedSED, page, index);
}

namespace {

// Numbers run from the lowest bit of each byte: 300 is bit 4 of byte 37. The old byte is read back
// and ORed, so bits set before stay set.
void set_bit(Buffer& b, size_t at, uint16_t n) {
    b.put_u8(at + n / 8, static_cast<uint8_t>(b.u8(at + n / 8) | 1u << (n % 8)));
}

}  // namespace

// Writes the fixed fields first, then the optional blocks that are found through offset fields.
// The device counts come from their own members and not from the list lengths, so a caller has to
// keep them in step or can make them differ on purpose.
Buffer& lay_out_enclosure(Target& t, uint32_t number, const Enclosure& e) {
    // Assigning a new buffer drops any earlier layout. An offset field not written below therefore
    // stays zero, and b refers to the stored reply, not to the temporary.
    Buffer& b = bus_parameters(t, number) = Buffer(bus::kSize);
    b.put_text(8, e.vendor, 8)
        .put_text(16, e.product, 16)
        .put_u8(bus::kInquiryValid, e.inquiry_valid ? 1 : 0)
        .put_u8(bus::kPhysicalBox, e.box)
        .put_u16(bus::kConnectionFlags, e.connection_flags)
        .put_u8(bus::kBayCount, e.bays)
        .put_u8(bus::kExpanderCount, e.expander_count)
        .put_text(bus::kChassisSerial, e.serial, 40)
        .put_u8(bus::kSEPCount, e.sep_count)
        .put_u8(bus::kSEPDeviceTypes, e.sep_type)
        .put_u32(bus::kTotalStructureLength, bus::kSize)
        .put_u16(bus::kMaximumPhysicalDevicesSupported, e.max_devices)
        .put_u32(bus::kFixedStructureLength, e.fixed_length)
        .put_u8(bus::kActivePathNumber, e.active_path);
    for (size_t i = 0; i < e.alarms.size() && i < bus::kAlarmStructureSize; ++i)
        b.put_u8(bus::kAlarmStructure + i, e.alarms[i]);
    // The table has 16 two-byte slots; further numbers are left out so that they cannot run into
    // the fields behind it.
    for (size_t i = 0; i < e.seps.size() && i < 16; ++i) b.put_u16(bus::kSEPDeviceNumbers + 2 * i, e.seps[i]);
    for (size_t i = 0; i < e.expanders.size() && i < 16; ++i)
        b.put_u16(bus::kExpanderDeviceNumbers + 2 * i, e.expanders[i]);
    if (e.extended_map) b.put_u16(bus::kOffsetToExtendedInstalledMap, bus::kExtendedMapAt);
    for (uint16_t pd : e.installed) {
        // The fixed map has room for drives 0 to 127. A higher number such as 300 appears in the
        // extended map alone, and in neither map when extended_map is off.
        if (pd < 128) set_bit(b, bus::kBigInstalledMap, pd);
        if (e.extended_map) set_bit(b, bus::kExtendedMapAt, pd);
    }
    if (!e.bay_bitmap.empty()) {
        b.put_u16(bus::kOffsetToBayBitmap, bus::kBayBitmapAt).put_u16(bus::kSizeofBayBitmap, 48);
        // The bay number is the bit number itself: bay 1 sets bit 1, and bit 0 stays clear unless
        // bay 0 is listed.
        for (uint8_t bay : e.bay_bitmap) set_bit(b, bus::kBayBitmapAt, bay);
    }
    for (const Path& p : e.paths) {
        // A path's number picks its bit in the four maps and also its slot in the port, box and
        // long-name tables. The maps are one byte wide, so the number must be below 8.
        const uint8_t bit = static_cast<uint8_t>(1u << p.bit);
        // Sets the path's bit or leaves the byte as it is; it never clears, so that paths handled
        // earlier in the loop keep their bits.
        auto add = [&](size_t at, bool on) { b.put_u8(at, static_cast<uint8_t>(b.u8(at) | (on ? bit : 0))); };
        add(bus::kRedundantPathPresentMap, p.present);
        add(bus::kRedundantPathFailureMap, p.failed);
        add(bus::kActivePathMap, p.active);
        add(bus::kConnectorMap, p.connector);
        b.put_text(bus::kMultiPathPort + 2 * p.bit, p.port, 2)
            .put_u8(bus::kMultiPathBox + p.bit, p.box)
            .put_text(bus::kLongConnectorName + 8 * p.bit, p.long_name, 8, 0);
    }
    if (!e.fans.empty() || !e.power_supplies.empty()) {
        // Counts at the block's start, the status bytes from its byte 16.
        b.put_u16(bus::kOffsetToElementTypeModules, bus::kModulesAt)
            .put_u8(bus::kModulesAt, static_cast<uint8_t>(e.fans.size()))
            .put_u8(bus::kModulesAt + 1, static_cast<uint8_t>(e.power_supplies.size()));
        // Fans and power supplies share one run of status bytes without a gap. With two fans and
        // one supply the fans are at 16 and 17 and the supply at 18, so a reader needs the fan
        // count to find the supplies.
        size_t at = bus::kModulesAt + 16;
        for (uint8_t status : e.fans) b.put_u8(at++, status);
        for (uint8_t status : e.power_supplies) b.put_u8(at++, status);
    }
    const size_t u = bus::kUBMBackplaneInfo;
    b.put_u8(u + bus::kUBMVersionMajor, e.ubm.major)
        .put_u8(u + bus::kUBMVersionMinor, e.ubm.minor)
        .put_u16(u + bus::kUBMPCIVendorID, e.ubm.pci_vendor)
        .put_u32(u + bus::kUBMManagerDeviceCode, e.ubm.manager_device_code)
        .put_text(u + bus::kUBMPartNumber, e.ubm.part_number, 32)
        .put_text(u + bus::kUBMProductString, e.ubm.product, 32);
    return b;
}

// A 4-byte header precedes the entries: their count in byte 1 and their total length, without the
// header, in bytes 2 and 3. Two entries of 128 bytes give a length of 256 in a reply of 260 bytes.
// The count is one byte, so at most 255 entries can be told.
Buffer sep_ubm_reply(std::initializer_list<UBMEntry> entries, size_t entry_size) {
    Buffer b(4 + entries.size() * entry_size);
    b.put_u8(1, static_cast<uint8_t>(entries.size())).put_u16(2, static_cast<uint16_t>(entries.size() * entry_size));
    size_t at = 4;
    for (const UBMEntry& e : entries) {
        // Each field only where the entry holds it.
        Buffer one(kSEPUBMEntrySize);
        one.put_u8(1, e.major)
            .put_u8(2, e.minor)
            .put_u8(3, e.byte_3)
            .put_u16(6, e.pci_vendor)
            .put_u32(8, e.manager_device_code)
            .put_text(12, e.product, 40)
            .put_text(52, e.part_number, 32)
            .put_u8(116, e.flash_status);
        // A shorter entry size cuts the entry and a longer one leaves a zero tail. At 64 bytes the
        // product at 12 is whole, the part number at 52 keeps 12 of its 32 characters, and the
        // flash status at 116 is gone.
        b.put_bytes(at, one.bytes.data(), std::min(entry_size, kSEPUBMEntrySize));
        at += entry_size;
    }
    return b;
}

// Each byte is computed from its own offset, so a field read from the wrong place can be checked
// against pattern(). The address takes just the low byte of the drive number and no index is
// given, so use it for drives below 256.
Buffer& smart::lay_out_pattern(Target& t, uint16_t pd) {
    Buffer& b = t.bmic_buffer(fixture::cmd::kSenseNVMeSMARTData, static_cast<uint32_t>(pd) << 24) = Buffer(kSize);
    for (size_t i = 0; i < kSize; ++i) b.put_u8(i, pattern(i));
    return b;
}

Buffer& lay_out_drive(Target& t, uint16_t number, uint8_t type, const std::string& serial, uint32_t total,
                      uint32_t reserved, uint16_t block_size) {
    // A fresh reply: nothing of whatever was laid out for the number before.
    pd_identify(t, number) = Buffer(pd::kSize);
    // These are defaults derived from the drive number, such as FW300 for drive 300. The returned
    // reference lets callers chain their own values on top; calling this again for the same drive
    // discards those.
    return pd_identify(t, number)
        .put_u8(pd::kDeviceType, type)
        .put_u16(pd::kBlockSize, block_size)
        .put_u32(pd::kTotalBlocks, total)
        .put_u32(pd::kReservedBlocks, reserved)
        .put_text(pd::kSerialNumber, serial, 40)
        .put_text(pd::kFirmwareRevision, "FW" + std::to_string(number), 8)
        .put_text(pd::kDriveModel, "MODEL-" + std::to_string(number), 40)
        .put_text(pd::kFullLengthModel, "FULL-LENGTH-MODEL-" + std::to_string(number), 48)
        .put_u8(pd::kEvenMoreDeviceFlags, 0x10)
        .put_u16(pd::kPHYCount, 2)
        .put_u8(pd::kPhyToPhyMap, 0x07)
        .put_u8(pd::kPhyToPhyMap + 1, 0x08)
        .put_u8(pd::kBoxIndex, static_cast<uint8_t>(number))
        .put_text(pd::kPhysicalPort, fixture::default_port(0).port, 2, 0)  // on the first connector
        .put_u32(pd::kConnectorInfo, 0xFFFFFFFF);
}

fixture::FeaturePages server_feature_pages() {
    // NVMe drives are configurable and report their health logs.
    fixture::FeaturePages pages = fixture::default_feature_pages();
    pages.page(0x6, 0x1, fixture::page_data(3, {{2, 0x04}}));
    pages.page(0xD, 0x1, fixture::page_data(4, {{0, 0x02}}));
    return pages;
}

// Adds one page to those of the server, so a change to the server's pages carries over to this set
// as well.
fixture::FeaturePages first_use_feature_pages() {
    return server_feature_pages().page(0x2, 0x1, fixture::page_data(9, {{1, 0x08}, {2, 0x04}, {4, 0x1B}}));
}

// Starts from the default pages and not from the server's. Both sets replace page 0x6, subpage
// 0x1, with different bytes, so they cannot simply be laid over each other.
fixture::FeaturePages configuration_feature_pages() {
    using fixture::page_data;
    fixture::FeaturePages p = fixture::default_feature_pages();
    p.page(0x5, 0x1, page_data(8, {{1, 0x10}}));             // boot connectors
    p.page(0x6, 0x1, page_data(3, {{0, 0x08}, {1, 0x40}}));  // 2 TB drives, full-length models
    p.page(0x7, 0x1, page_data(4, {{0, 0xC1}}));             // encryption, breakout, UEFI key management
    p.page(0x11, 0x1, page_data(4, {{0, 0x07}}));            // managed SEDs, local and remote
    p.page(0xE, 0xD, page_data(4, {{0, 0x3F}}));             // SPDM certificates
    p.page(0xE, 0xF, page_data(4, {{0, 0x05}}));             // UBM information, form factors
    return p;
}

namespace {

void lay_out_logical_drives(Controller& c) {
    using namespace whole;
    // Logical drive 0: a big RAID 5 of three drives whose sizes need the wide fields.
    ld_config(c, 0)
        .resize(ldc::kSize)
        .put_u32(ldc::kSignature, kLD0Signature)
        .put_u16(ldc::kAssignedDrives, 3)
        .put_u16(ldc::kFaultToleranceMode, 3)
        .put_u64(ldc::kBigBlocks, kLD0Blocks)
        .put_u16(ldc::kBlockSize, 512)
        .put_u32(ldc::kOtherVolumeSignature, kLD1Signature)
        .put_u32(ldc::kDataOffset, 0xFFFFFFFF)
        .put_u32(ldc::kBlocksOnVolume, 0xFFFFFFFF)
        .put_u32(ldc::kBlocksPerDrive, 0xFFFFFFFF)
        .put_u8(ldc::kConfigModMajorVer, 20)
        .put_u64(ldc::kExtendedOffsetToData, 0x100000000ull)
        .put_u64(ldc::kExtendedBlocksPerDrive, 0xC0000000ull)
        .put_u32(ldc::kTotalStructureLength, ldc::kSize);
    // Logical drive 1: the other half of a split mirror with logical drive 0.
    ld_config(c, 1)
        .resize(ldc::kSize)
        .put_u32(ldc::kSignature, kLD1Signature)
        .put_u16(ldc::kAssignedDrives, 2)
        .put_u16(ldc::kFaultToleranceMode, 2)
        .put_u16(ldc::kBlockSize, 4096)
        .put_u32(ldc::kOtherVolumeSignature, kLD0Signature)
        .put_u32(ldc::kDataOffset, 2048)
        .put_u32(ldc::kBlocksOnVolume, 1000000)
        .put_u32(ldc::kBlocksPerDrive, 1000000)
        .put_u8(ldc::kConfigModMajorVer, 21)
        .put_u32(ldc::kTotalStructureLength, ldc::kSize);
    // Nothing but the signature is filled in, and just for logical drive 0; logical drive 1 gets
    // no original configuration here.
    ld_original_config(c, 0).resize(ldc::kSize).put_u32(ldc::kSignature, 0x0A0A0A0A);
    for (uint16_t ld = 0; ld < 2; ++ld) {
        // The block size is at 0 and the 64-byte label at 30, so the label ends at byte 93 of the
        // 118.
        ld_identify(c, ld).resize(118).put_u16(0, 512).put_text(30, "Volume " + std::to_string(ld), 64);
        Buffer& s = fixture::ControllerFixture(c).logical_drive_status(ld);
        // The two volumes differ in unit status alone, 3 for the first and 0 for the second. The
        // three drive maps start 48 bytes apart, which is 384 drives at one bit each. From 2144 on
        // each drive has a whole byte instead, so drive 300 is bit 4 of byte 2037 in the failure
        // map and byte 2444 in the percentages.
        s.resize(lds::kSize)
            .put_u8(lds::kUnitStatus, ld == 0 ? 3 : 0)
            .put_u16(lds::kMissingDriveCount, 1)
            .put_u32(lds::kBlocksLeftToRecover, 4242)
            .put_u32(lds::kTotalStructureLength, lds::kSize)
            .put_u8(lds::kEncryptionFlags, 0x01)
            .put_u32(lds::kFixedStructureLength, 1100)
            .put_u8(lds::kAdditionalEncryptionFlags, 0x03)
            .put_u8(lds::kManagedSEDVolumeFlags, 0x01)
            .put_u16(lds::kMaximumPhysicalDevicesSupported, 384)
            .put_u16(lds::kOffsetToFailureMap, 2000)
            .put_u16(lds::kOffsetToReplacementMap, 2048)
            .put_u16(lds::kOffsetToActiveSpareMap, 2096)
            .put_u16(lds::kOffsetToRebuildPercentage, 2144)
            .put_u8(2000 + 300 / 8, 1u << (300 % 8))  // drive 300 failed
            .put_u8(2144 + 300, 55);                  // and 55 % rebuilt
    }
}

void lay_out_drives(Controller& c) {
    using namespace whole;
    lay_out_drive(c, 0, 1, "SER000", 1000000, 100).put_u8(pd::kLogicalBlocksPerPhysicalBlock, 3);
    // The 32-bit block count is filled with ones and the real size goes to the 64-bit field, for a
    // drive too big for the narrow one.
    lay_out_drive(c, 1, 1, "SER001", 0xFFFFFFFF, 0).put_u64(pd::kBigTotalBlocks, kBigDriveBlocks);
    lay_out_drive(c, kMultiLunDrive, 2, "SER002", 500000, 0).put_u8(pd::kMultiLUNCount, kMultiLunCount);
    // Starts at 1 because LUN 0 was laid out just above. Its finished reply is the template, so
    // that LUN count, model and serial number are the same for all LUNs of the drive.
    for (uint8_t lun = 1; lun < kMultiLunCount; ++lun) {
        // Taken by value, so the template does not depend on a reference into the stored replies
        // while the next LUN's reply is fetched.
        const Buffer lun0 = pd_identify(c, kMultiLunDrive);
        pd_identify(c, kMultiLunDrive, lun) = lun0;
        // Gives each LUN values of its own, so that a mixed-up reply is noticed: LUN 1 has 600001
        // blocks, 10 of them reserved, and identifiers that begin with 0xA1 and 0xB1.
        pd_identify(c, kMultiLunDrive, lun)
            .put_u32(pd::kTotalBlocks, 600000u + lun)
            .put_u32(pd::kReservedBlocks, 10u * lun)
            .put_u8(pd::kWWID, static_cast<uint8_t>(0xA0 + lun))
            .put_u8(pd::kDeviceUniqueID, static_cast<uint8_t>(0xB0 + lun));
    }
    // Reserved equals total, the edge case of a drive with no blocks left over.
    lay_out_drive(c, 3, 1, "SER003", 7777, 7777);
    lay_out_drive(c, kHighDrive, 2, "SER300", 300300, 300).put_u8(pd::kFormFactor, 3);
    lay_out_drive(c, kUBMSep, 6, "SEP380", 0, 0).put_u32(pd::kMiscDriveFlags, 1u << 20);
    // The number 381 is written out again in the expander list of this controller's enclosure, so
    // change both together.
    lay_out_drive(c, 381, 5, "EXP381", 0, 0);
}

void lay_out_enclosure(Controller& c) {
    using namespace whole;
    // Resizes in place, so bytes from an earlier layout survive where nothing is written over
    // them. The value 0x0F puts drives 0 to 3 in the fixed map; drive 300 is out of its reach and
    // is set at byte 1437 of the extended map. That map ends at 1448, inside the fixed length of
    // 1500, while the bay bitmap at 1520 lies behind it.
    bus_parameters(c, 0)
        .resize(bus::kSize)
        .put_text(0, "KVSIM   ENCLOSURE", 36)
        .put_u8(bus::kInquiryValid, 1)
        .put_u8(bus::kPhysicalBox, 1)
        .put_u8(bus::kBigInstalledMap, 0x0F)
        .put_u8(bus::kBayCount, 8)
        .put_text(bus::kChassisSerial, "CHASSIS0", 40)
        .put_u8(bus::kSEPCount, 1)
        .put_u16(bus::kSEPDeviceNumbers, kUBMSep)
        .put_u16(bus::kExpanderDeviceNumbers, 381)
        .put_u16(bus::kOffsetToExtendedInstalledMap, 1400)
        .put_u32(bus::kTotalStructureLength, bus::kSize)
        .put_u16(bus::kMaximumPhysicalDevicesSupported, 384)
        .put_u32(bus::kFixedStructureLength, 1500)
        .put_text(bus::kLongConnectorName, "Front Backplane", 64, 0)
        .put_u8(1400 + 300 / 8, 1u << (300 % 8))
        .put_u16(bus::kOffsetToBayBitmap, 1520)
        .put_u16(bus::kSizeofBayBitmap, 8)
        .put_u8(1520, 0xFF);
    // Two entries that differ in version, device code, names and flash status but share vendor and
    // byte 3, so a reader that mixes up the entries gives a visible result.
    Buffer ubm = sep_ubm_reply({{.major = 1,
                                 .minor = 10,
                                 .pci_vendor = 0x1234,
                                 .manager_device_code = 0xDEAD0000u,
                                 .product = "UBM PRODUCT 0",
                                 .part_number = "PART-0",
                                 .flash_status = 0x70,
                                 .byte_3 = 0x33},
                                {.major = 2,
                                 .minor = 11,
                                 .pci_vendor = 0x1234,
                                 .manager_device_code = 0xDEAD0001u,
                                 .product = "UBM PRODUCT 1",
                                 .part_number = "PART-1",
                                 .flash_status = 0x71,
                                 .byte_3 = 0x33}},
                               kUBMEntrySize);
    // Filed under the same SEP number that the enclosure's device list names and that
    // lay_out_drives gives a reply.
    fixture::ControllerFixture(c).sep_ubm_backplane_info(kUBMSep) = ubm;
}

void lay_out_remote_volumes(Controller& c) {
    // The default report's remote volume gets an identifier; one more follows.
    for (auto& d : c.logical())
        if (d->entry.raw[4] == 1)
            for (uint8_t i = 0; i < 8; ++i) d->entry.byte(8 + i, static_cast<uint8_t>(0xC0 + i));
    // Has to follow the loop: this entry also has 1 in byte 4, so if it were added earlier the
    // loop would overwrite its identifier, 0xD0 to 0xD7, with 0xC0 to 0xC7.
    LunEntry e = remote_volume(7);
    for (uint8_t i = 0; i < 8; ++i) e.byte(8 + i, static_cast<uint8_t>(0xD0 + i));
    c.add_logical(e);
}

// Each page gets a short reply with a size and values of its own. The resize comes first so that
// the reply has its full length even where a single byte is set, since the writers grow a buffer
// just as far as they write.
void lay_out_encryption(Controller& c) {
    encryption_page(c, 3).resize(256).put_text(0, "What is the answer?", 256, 0);
    encryption_page(c, 6).resize(4).put_u8(0, 0x01);
    encryption_page(c, 10).resize(4).put_u8(0, 0x02);
    encryption_page(c, 2).resize(204).put_u32(0, 0x40);
    encryption_page(c, 5).resize(64).put_text(0, "keys.example", 64, 0);
    encryption_page(c, 7).resize(4).put_u8(0, 0x03);
    encryption_page(c, 1).resize(20).put_u32(0, 0x07);
    encryption_page(c, 8).resize(8).put_u32(0, 1);
    encryption_page(c, 13).resize(512).put_u8(0, 0x06);
    managed_sed_page(c, 2).resize(8).put_u32(0, 0x09);
    managed_sed_page(c, 4).resize(33).put_text(0, "KEY", 33, 0);
    // A packed layout: one byte, then a 32-bit value at the odd offset 1, then one byte at 5. The
    // 600 (0x258) is stored as 58 02 00 00 in bytes 1 to 4.
    managed_sed_page(c, 1).resize(6).put_u8(0, 1).put_u32(1, 600).put_u8(5, 3);
    managed_sed_page(c, 6, 0x100).resize(4).put_u32(0, 0x5A5A);
    c.bmic_buffer(cmd::kSPDM, 0).resize(24).put_u8(0, 0x24);
    // The address is made of separate bytes: 1 at the top and 2 in bits 16 to 23 give 0x01020000.
    // The other requests vary the same two bytes.
    c.bmic_buffer(cmd::kSPDM, 0x1000000u | (2u << 16)).resize(4).put_u8(0, 0x02);
    // The reply is 4 bytes longer than 32 KiB and its last byte is marked, so a read that stops
    // short or drops a piece misses the 0xEE.
    c.bmic_buffer(cmd::kSPDM, 0x2000000u | (2u << 16)).resize(32772).put_u8(32771, 0xEE);
    c.bmic_buffer(cmd::kSPDM, 0x3000000u).resize(20).put_u8(19, 0x19);
}

}  // namespace

namespace {

// Adds to the bits already there and clears none; a number given twice changes nothing. Callers
// rely on this to build a map over several calls.
void set_bits(Buffer& b, size_t at, std::initializer_list<uint16_t> numbers) {
    for (uint16_t n : numbers) b.put_u8(at + n / 8, static_cast<uint8_t>(b.u8(at + n / 8) | 1u << (n % 8)));
}

}  // namespace

// Marks the drive present and makes sure it has a reply of the size the arrays need. It adds no
// report entry; callers that want one add it themselves.
void lay_out_present_drive(Controller& c, uint16_t pd) {
    Buffer& id = fixture::ControllerFixture(c).identify();
    // Written on each call with the same value, so the function works whether or not the map was
    // set up before. Without the offset a reader would not find the bits.
    id.put_u16(identify::kOffsetToExtendedDrivePresentMap, arrays::kPresentMapAt);
    set_bits(id, arrays::kPresentMapAt, {pd});
    // A drive of the server keeps its identity and takes the size the arrays are built for.
    Buffer& reply = pd_identify(c, pd);
    // A full-length reply of type 2 is kept and just resized to kDriveBlocks. Anything else,
    // including a type 1 drive of the server, is replaced whole and gets a serial number such as
    // ARRAY-3.
    if (reply.size() == pd::kSize && reply.u8(pd::kDeviceType) == 2)
        reply.put_u32(pd::kTotalBlocks, arrays::kDriveBlocks).put_u32(pd::kReservedBlocks, 0);
    else
        lay_out_drive(c, pd, 2, "ARRAY-" + std::to_string(pd), arrays::kDriveBlocks, 0);
}

namespace {

// One drive of the server in its bay of the enclosure, on connector 1I.
Buffer& lay_out_server_drive(Controller& c, const server::Drive& d) {
    using namespace server;
    const std::string model(d.model);
    // Must come first, because it replaces the whole reply. The writes below then override some of
    // its defaults, among them the firmware, the models, the box index and the phy count.
    Buffer& r = lay_out_drive(c, d.number, d.type, d.serial, d.blocks, 0);
    // Type 9 drives get their own firmware text and no phys. The phy bit repeats every eight bays,
    // so bay 9 has 0x02 like bay 1. Temperatures follow the bay: bay 3 reads 33 now and 43 at
    // most, below the threshold of 60 as long as the bay number is under 20.
    r.put_text(pd::kFirmwareRevision, d.type == 9 ? "N1.4" : "A3C0", 8)
        .put_text(pd::kMinimumGoodFirmwareRevision, "A100", 8)
        .put_text(pd::kDriveModel, model, 40)
        .put_text(pd::kFullLengthModel, model, 48)
        .put_u8(pd::kDriveStamped, 1)
        .put_u8(pd::kDeviceFlags, 0x01)                 // a disk drive is present
        .put_u8(pd::kMoreDeviceFlags, 0x05)             // SMART predictive failure supported and enabled
        .put_u8(pd::kEvenMoreDeviceFlags, 0x10 | 0x40)  // phy-to-phy map, NCQ capable
        .put_u8(pd::kPhysicalBox, kBox)
        .put_u8(pd::kPhysicalBay, d.bay)
        .put_u8(pd::kBoxIndex, 0)
        .put_u32(pd::kRPM, d.rpm)
        .put_u16(pd::kPHYCount, d.type == 9 ? 0 : 1)
        .put_u8(pd::kControllerPHYMap, static_cast<uint8_t>(1u << (d.bay % 8)))
        .put_u8(pd::kConnectedDeviceType, 5)  // behind the expander
        .put_u8(pd::kPhysicalLinkRate, 11)
        .put_u8(pd::kLogicalLinkRate, 11)
        .put_u8(pd::kMaxLinkRate, 11)
        .put_u8(pd::kRedundantPathPresentMap, 0x01)
        .put_u8(pd::kActivePathNumber, 0)
        .put_u8(pd::kActivePathMap, 0x01)
        .put_u8(pd::kConnectorMap, 0x01)
        .put_text(pd::kMultiPathPort, "1I", 2)
        .put_u8(pd::kMultiPathBox, kBox)
        .put_u32(pd::kConnectorInfo, 0xFFFFFF00)  // path 0 on connector number 0
        .put_u8(pd::kCurrentTemperature, static_cast<uint8_t>(30 + d.bay))
        .put_u8(pd::kTemperatureThreshold, 60)
        .put_u8(pd::kMaximumTemperature, static_cast<uint8_t>(40 + d.bay));
    for (uint8_t i = 0; i < 8; ++i) {
        // Byte 0 is 0x50, bytes 1 to 6 run from 0x11 to 0x66, and byte 7 is the low byte of the
        // drive number, which is what sets the drives apart.
        r.put_u8(pd::kWWID + i, static_cast<uint8_t>(i == 0 ? 0x50 : i == 7 ? d.number : 0x11 * i));
        // Covers just the first 8 bytes of the identifier and shifts with the bay: bay 2 gives
        // 0x62 to 0x69.
        r.put_u8(pd::kDeviceUniqueID + i, static_cast<uint8_t>(0x60 + i + d.bay));
    }
    // An rpm of 1 stands for a drive without spinning media, as in SCSI. Type 9 drives get the
    // hours and wear below even with another rpm, but not these flags.
    if (d.rpm == 1) r.put_u16(pd::kExtraDeviceFlags, 0x20 | 0x400);  // solid state, wear gauge
    if (d.rpm == 1 || d.type == 9) r.put_u16(pd::kPowerOnHours, 8760).put_u16(pd::kPercentEnduranceUsed, 1250);
    return r;
}

}  // namespace

// Takes the devices of lay_out_server off a controller again: both identify maps, the offsets that
// lead to them, the enclosure count and the replies per device. Report entries and logical drives
// are not touched, so a caller who needs those gone has to remove them too.
void without_server_devices(Controller& c) {
    // One bit for each of 384 drives, so 48 bytes for each map.
    constexpr size_t kMapBytes = 384 / 8;
    Buffer& id = fixture::ControllerFixture(c).identify();
    for (size_t i = 0; i < kMapBytes; ++i) id.put_u8(arrays::kPresentMapAt + i, 0).put_u8(server::kNonDiskMapAt + i, 0);
    id.put_u8(identify::kEnclosureCount, 0)
        .put_u16(identify::kOffsetToExtendedNonDiskMap, 0)
        .put_u16(identify::kOffsetToExtendedDrivePresentMap, 0);
    // The iterator moves on in the body: erase returns the next element, and advancing an iterator
    // that was just erased would be undefined. The command code is the first part of the key, so
    // all addresses and indexes of the three commands go.
    for (auto it = c.bmic.begin(); it != c.bmic.end();) {
        const uint8_t command = std::get<0>(it->first);
        const bool device = command == fixture::cmd::kIdentifyPhysicalDrive ||
                            command == fixture::cmd::kSenseBusParameters ||
                            command == fixture::cmd::kSenseNVMeSMARTData;
        it = device ? c.bmic.erase(it) : std::next(it);
    }
}

// Lays out the first controller with its drives, SEP, expander and enclosure, then adds a second,
// smaller controller. The general reply of each drive is written in the loop, and the special
// cases for the multi-LUN and NVMe drives come after it, since the loop would overwrite them.
void lay_out_server(Model& m) {
    using namespace server;
    Controller& c = m.controller();
    fixture::ControllerFixture f(c);
    Buffer& id = f.identify();
    id.put_text(identity::kShortROMFirmwareRev, "5.30", 4)
        .put_text(identify::kShortRAMFirmwareRev, "5.32", 4)
        .put_u8(identity::kMarketingRevision, 'B')
        .put_u16(identity::kTotalAvailableMemorySize, 4096)
        .put_u8(identity::kPCISlot, 3)
        .put_u16(identity::kFirmwareBuildNumber, 512)
        .put_text(identity::kVendorID, "KVSIM", 8)
        .put_text(identity::kProductID, "PSIM RAID 16i", 16)
        .put_text(identity::kFirmwareCompileTimeStamp, "Dec 01 2026 12:00:00", 24, 0)
        .put_u8(identify::kPCIEGeneration, 4)
        .put_u8(identity::kPCIEWidth, 8)
        .put_u16(identify::kMaximumPhysicalDevicesSupported, 384)
        .put_u8(identify::kEnclosureCount, 1)
        .put_u16(identify::kOffsetToExtendedNonDiskMap, kNonDiskMapAt)
        .put_u16(identify::kOffsetToExtendedDrivePresentMap, arrays::kPresentMapAt);
    // SEP and expander go into the non-disk map, while the loop below puts the drives into the
    // present map. A number belongs in one of the two.
    set_bits(id, kNonDiskMapAt, {kSep, kExpander});
    f.feature_pages(server_feature_pages());
    f.subsystem_parameters().put_text(identity::kControllerSerialNumber, "KVSIM0000000001", 32, 0);

    for (const Drive& d : kDrives) {
        // Drives 0 to 3 and kHighDrive get no new report entry here, but their map bits and
        // replies are written like the others'. The report knows types 1 and 2 in this setup, so a
        // drive of type 9 is listed as 2 while its identify reply keeps 9.
        if (d.number != 0 && d.number != 1 && d.number != 2 && d.number != 3 && d.number != kHighDrive)
            c.add_physical(physical_drive(d.number, d.type == 1 ? 1 : 2));
        set_bits(id, arrays::kPresentMapAt, {d.number});
        lay_out_server_drive(c, d);
    }
    // The LUN count is set before the copy so that both LUNs report 2. The reference is still in
    // use while the reply for LUN 1 is fetched, so fetching one reply must not move another.
    Buffer& multi = pd_identify(c, kMultiLunDrive).put_u8(pd::kMultiLUNCount, 2);
    pd_identify(c, kMultiLunDrive, 1) = multi;
    // After the copy just the size and one byte of each identifier differ, which is enough to tell
    // the two LUNs apart.
    pd_identify(c, kMultiLunDrive, 1)
        .put_u32(pd::kTotalBlocks, kSecondLunBlocks)
        .put_u8(pd::kWWID + 7, 0xF6)
        .put_u8(pd::kDeviceUniqueID + 15, 0xF6);
    // Overrides what the loop wrote for this drive, including the box it shared with the others,
    // and adds the PCIe fields.
    pd_identify(c, kNVMeDrive)
        .put_u8(pd::kPhysicalBox, 0xFF)  // direct attach
        .put_u32(pd::kMiscDriveFlags, (1u << 18) | (1u << 19))
        .put_u16(pd::kPCIVendorID, kNVMeVendor)
        .put_u16(pd::kPCISSVendorID, kNVMeSubsystemVendor)
        .put_u16(pd::kPCIeSegment, kNVMeSegment)
        .put_u8(pd::kPCIeBus, kNVMeBus)
        .put_u8(pd::kPCIeDevice, kNVMeDevice)
        .put_u8(pd::kPCIeFunction, kNVMeFunction)
        .put_text(pd::kSlotLabel, "NVMe 1", 8, 0);
    // Fills the upper half of the identifier with 0x28 to 0x2F; the lower half was written with
    // the other drives.
    for (uint8_t i = 8; i < 16; ++i) pd_identify(c, kNVMeDrive).put_u8(pd::kDeviceUniqueID + i, 0x20 + i);
    smart::lay_out_pattern(c, kNVMeDrive);

    // The model is written again after lay_out_drive, which would otherwise leave the generated
    // MODEL- text.
    lay_out_drive(c, kSep, 6, "KVSEP380", 0, 0).put_text(pd::kDriveModel, "KVSIM   SEP-12", 40);
    lay_out_drive(c, kExpander, 5, "KVEXP381", 0, 0).put_text(pd::kDriveModel, "KVSIM   EXPANDER-24", 40);
    for (uint16_t n : {kSep, kExpander})
        pd_identify(c, n).put_u8(pd::kDeviceFlags, 0x02).put_u8(pd::kPhysicalBox, kBox).put_u8(pd::kPhysicalBay, 0xFF);

    // Members not named keep their defaults. Both the lists and their counts have to be given,
    // since the layout does not derive one from the other.
    Enclosure enclosure{
        .vendor = "KVSIM",
        .product = "BACKPLANE-12",
        .box = kBox,
        .serial = "KVCHASSIS01",
        .bays = kBays,
        .seps = {kSep},
        .sep_count = 1,
        .expanders = {kExpander},
        .expander_count = 1,
        .paths = {{.bit = 0, .port = "1I", .box = kBox, .long_name = "Cage 1", .active = true, .connector = true}}};
    // Both lists must be complete before lay_out_enclosure, which turns them into bitmaps. SEP and
    // expander are named in their own lists and are not among the installed drives.
    for (const Drive& d : kDrives) enclosure.installed.push_back(d.number);
    for (uint8_t bay = 1; bay <= kBays; ++bay) enclosure.bay_bitmap.push_back(bay);
    lay_out_enclosure(c, 0, enclosure);

    // The second controller: family 4 by its identify length, no feature pages.
    Controller& second = m.add_controller(kSecondPcieEid, kSecondI2cEid, make_uuid(kSecondUuidSeed), kSecondPhysAddr);
    fixture::ControllerFixture s(second);
    s.lay_out_supported();
    // Comes after lay_out_supported so that these values replace the ones it has set.
    s.pci_identity(0x9005, 0x0285).fixed_structure_length(300).feature_pages_supported(false);
    s.controller_parameters().put_u32(fixture::controller_parameters::kTotalStructureLength, 200);
    s.subsystem_parameters().put_text(identity::kControllerSerialNumber, "KVSIM0000000002", 32, 0);
    s.identify()
        .put_text(identify::kShortRAMFirmwareRev, "3.10", 4)
        .put_text(identity::kShortROMFirmwareRev, "3.10", 4)
        .put_u8(identity::kMarketingRevision, 'A')
        .put_u16(identity::kTotalAvailableMemorySize, 1024)
        .put_u8(identity::kPCISlot, 5)
        .put_text(identity::kVendorID, "KVSIM", 8)
        .put_text(identity::kProductID, "HSIM HBA 8i", 16)
        .put_u8(identify::kPCIEGeneration, 3)
        .put_u8(identity::kPCIEWidth, 8)
        .put_u16(identify::kMaximumPhysicalDevicesSupported, 128)
        .put_u16(identify::kMaximumLogicalDevicesSupported, 64)
        .put_u16(identify::kOffsetToExtendedDrivePresentMap, arrays::kPresentMapAt);
    // Each drive is entered three times under the same number: in the report, in the present map
    // and with its own reply. These belong to the second controller, so the numbers may repeat
    // those of the first.
    for (uint16_t n : kSecondDrives) {
        second.add_physical(physical_drive(n, 1));
        set_bits(s.identify(), arrays::kPresentMapAt, {n});
        // At 512 bytes a block this is 500,107,862,016 bytes, which fits the 500 in the model
        // name. Bays count from 1, so drive 0 sits in bay 1.
        lay_out_drive(second, n, 1, "KV2" + std::to_string(n) + "SATA", 976773168u, 0)
            .put_text(pd::kDriveModel, "KVSIM   SATA-HDD-500", 40)
            .put_text(pd::kFirmwareRevision, "B1", 8)
            .put_u8(pd::kDeviceFlags, 0x01)
            .put_u8(pd::kPhysicalBox, 0)
            .put_u8(pd::kPhysicalBay, static_cast<uint8_t>(n + 1))
            .put_u32(pd::kRPM, 7200);
    }
}

void lay_out_logical_drive(Controller& c, uint16_t ld, std::initializer_list<uint16_t> drives, uint32_t offset,
                           uint32_t blocks_per_drive, std::initializer_list<uint16_t> spares) {
    using namespace arrays;
    // The number of drives alone decides the kind of volume: exactly two make a mirror as large as
    // one drive's share, any other number has fault tolerance 0 and adds the shares up. With 1000
    // blocks per drive, two drives give 1000 and three give 3000. The sum is 32 bits wide and must
    // fit.
    const bool mirror = drives.size() == 2;
    Buffer& config = ld_config(c, ld);
    config.resize(ldc::kSize)
        .put_u32(ldc::kSignature, 0x5A000000u + ld)
        .put_u16(ldc::kAssignedDrives, static_cast<uint16_t>(drives.size()))
        .put_u16(ldc::kFaultToleranceMode, mirror ? 2 : 0)
        .put_u16(ldc::kBlockSize, 512)
        .put_u32(ldc::kDataOffset, offset)
        .put_u32(ldc::kBlocksOnVolume,
                 mirror ? blocks_per_drive : blocks_per_drive * static_cast<uint32_t>(drives.size()))
        .put_u32(ldc::kBlocksPerDrive, blocks_per_drive)
        .put_u16(ldc::kOffsetToDriveMap, kDriveMapAt)
        .put_u16(ldc::kOffsetToSpareMap, kSpareMapAt)
        .put_u32(ldc::kTotalStructureLength, ldc::kSize);
    // The buffer was resized, not replaced, and bits are just added. Laying out the same volume
    // again with other drives would keep the old members in the map.
    set_bits(config, kDriveMapAt, drives);
    set_bits(config, kSpareMapAt, spares);
    // Sets the sizes and the places of the three maps but no bits in them, so on a fresh reply no
    // drive is marked failed, replaced or as an active spare.
    fixture::ControllerFixture(c)
        .logical_drive_status(ld)
        .resize(lds::kSize)
        .put_u32(lds::kTotalStructureLength, lds::kSize)
        .put_u16(lds::kMaximumPhysicalDevicesSupported, 384)
        .put_u16(lds::kOffsetToFailureMap, kFailureMapAt)
        .put_u16(lds::kOffsetToReplacementMap, kReplacementMapAt)
        .put_u16(lds::kOffsetToActiveSpareMap, kActiveSpareMapAt);
    ld_identify(c, ld).resize(118).put_u16(0, 512).put_text(30, "Array volume " + std::to_string(ld), 64);
}

void lay_out_arrays(Controller& c) {
    using namespace arrays;
    fixture::ControllerFixture f(c);
    // The logical unit count has to match the volumes laid out below; a volume added there needs
    // kLogicalDrives raised.
    f.identify()
        .put_u16(identify::kMaximumLogicalDevicesSupported, 64)
        .put_u16(identify::kExtendedLogicalUnitCount, kLogicalDrives)
        .put_u16(identify::kMaximumPhysicalDevicesSupported, 384);
    // Gives the member drives their common size before volumes are placed on them.
    for (uint16_t pd : {0, 1, 2, 3, 300}) lay_out_present_drive(c, pd);
    // This volume and the next lie on the same two drives and differ in their offsets, so the two
    // ranges must not overlap.
    lay_out_logical_drive(c, kSharedLD, {0, 1}, kSharedOffset, kBlocksPerDrive);
    lay_out_logical_drive(c, kFirstLD, {0, 1}, kFirstOffset, kBlocksPerDrive);
    // A single drive is not a mirror, so the volume spans its whole share of 2 * kBlocksPerDrive,
    // starting at block 0. The spare goes into the spare map and not among the assigned drives.
    lay_out_logical_drive(c, kSingleLD, {2}, 0, 2 * kBlocksPerDrive, {kSpare});
    c.add_logical(logical_drive(kSingleLD));
}

// The argument is the total to reach, default drives included: with two more than the defaults,
// two are added. A total at or below the number of defaults adds nothing, and the search ends at
// 384 even if the total is not reached.
void lay_out_more_drives(Controller& c, uint16_t drives) {
    std::set<uint16_t> present(std::begin(defaults::kDrives), std::end(defaults::kDrives));
    for (uint16_t pd = 0; present.size() < drives && pd < 384; ++pd) {
        // The insert fails for a number already taken, so default drives keep their replies and
        // get no second report entry.
        if (!present.insert(pd).second) continue;
        lay_out_present_drive(c, pd);
        c.add_physical(physical_drive(pd));
    }
}

// Sets the feature pages and limits, then fills the replies in five separate groups. The logical
// unit count of 2 has to match the volumes that lay_out_logical_drives writes.
void lay_out_configuration(Controller& c) {
    fixture::ControllerFixture f(c);
    f.feature_pages(configuration_feature_pages());
    f.identify()
        .put_u16(identify::kMaximumLogicalDevicesSupported, 64)
        .put_u16(identify::kExtendedLogicalUnitCount, 2)
        .put_u16(identify::kMaximumPhysicalDevicesSupported, 384)
        .put_u8(identify::kEnclosureCount, 1)
        .put_u32(identify::kManagedSEDModeStatus, 0x03);  // enabled, local
    lay_out_logical_drives(c);
    lay_out_drives(c);
    lay_out_enclosure(c);
    lay_out_remote_volumes(c);
    lay_out_encryption(c);
}

// Builds the longest text that fits a 256-byte field with its terminator, the size also used for
// the question on encryption page 3. The lead has 51 characters, so 204 more are generated.
Bytes express_question() {
    const std::string lead = "KV express local mode: generated recovery question ";
    Bytes q(lead.begin(), lead.end());
    // Cycles through the 94 printable characters from '!' to '~', leaving out the space. The last
    // of the 204 has n = 203, and 203 % 94 = 15 gives '0'.
    for (uint32_t n = 0; q.size() < 255; ++n) q.push_back(static_cast<uint8_t>('!' + n % 94));
    q.push_back(0);
    return q;
}

}  // namespace sim::config
