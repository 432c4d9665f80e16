// Physical drives as a host reads them: sizes, the flags list, identity texts,
// WWID, location, temperatures, speed, phys, wear, carrier and erase state,
// then paths and their names, unique IDs, descriptors, walks, the LUN list,
// OEM data and MNP statistics, over identify replies laid out at their
// documented offsets; the journal says which commands went out.
#include <functional>
#include <string>
#include <vector>

#include "own_devices.h"

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace pdr = sim::config::pd;
// Plays two parts in the walks: passed in, it asks for the first item; returned, it says there are
// no more. The phy connector lookup uses it in a similar way, for "first phy with a connector" and
// for "none".
constexpr uint16_t kEnd = 0xFFFF;

// Tests lay out identify replies and feature pages, call start(), and then compare what the
// getters return. Records are cached after the first read, so a reply changed later shows up
// through a fresh read or after OV_ReInitializeCDA, not in the ordinary getters.
class Drives : public kvtest::OwnDevicesTest {
protected:
    // A drive's LUN-0 reply: a 512-byte-block drive of the type, serial "SN<pd>",
    // in box 1, stamped, a disk drive present, on no connector.
    sim::Buffer& drive(uint16_t pd, uint8_t type = 2, uint32_t total = 1000000, uint32_t reserved = 0) {
        // Written on each call, so a test that wants a smaller limit must set it after its last
        // drive().
        identify().put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        // The returned reply can be written to again and the last write wins; that is how tests
        // clear the stamp or the device flags set here.
        return cfg::lay_out_drive(ctrl(), pd, type, "SN" + std::to_string(pd), total, reserved)
            .put_u8(pdr::kDriveStamped, 1)
            .put_u8(pdr::kDeviceFlags, 0x01)
            .put_u8(pdr::kPhysicalBox, 1)
            .put_u8(pdr::kPhysicalBay, 1);
    }
    // Gives the raw reply without laying anything out. It is used for a second LUN and for
    // changing bytes that drive() has already set.
    sim::Buffer& reply(uint16_t pd, uint8_t lun = 0) { return cfg::pd_identify(ctrl(), pd, lun); }
    void present(std::initializer_list<uint16_t> drives) {
        // Points the controller's identify data at the extended map and then sets one bit per
        // drive, keeping those already set. Drive 300 is bit 4 of byte 37.
        constexpr size_t kAt = cfg::arrays::kPresentMapAt;
        identify().put_u16(id::kOffsetToExtendedDrivePresentMap, kAt);
        for (uint16_t pd : drives)
            identify().put_u8(kAt + pd / 8, static_cast<uint8_t>(identify().u8(kAt + pd / 8) | 1u << (pd % 8)));
    }
    void pages(std::initializer_list<std::tuple<uint8_t, uint8_t, sim::Bytes>> extra) {
        // Builds on the default pages, not on those of an earlier call, so pass the extra pages a
        // test needs together.
        fx::FeaturePages p = fx::default_feature_pages();
        for (const auto& [page, sub, data] : extra) p.page(page, sub, data);
        fx().feature_pages(p);
    }
    // The drive's identify command fails.
    void unreadable(uint16_t pd) {
        // The drive number is split across the command: its low byte goes to the top of the
        // address and its high byte to the index. For drive 300 (0x12C) that is 0x2C000000 and
        // 0x0100.
        ctrl().set_bmic_error(fx::cmd::kIdentifyPhysicalDrive, static_cast<uint32_t>(pd & 0xFF) << 24,
                              static_cast<uint16_t>(pd & 0xFF00), sim::Reply::illegal_request());
    }
    // Turns a null result into a visible text, so a comparison can tell it from an empty string
    // and doesn't construct a string from null.
    static std::string text(const char* buffer) { return buffer ? std::string(buffer) : "(null)"; }
};

// ---- sizes

TEST_F(Drives, SizeKinds) {
    // The 3 is an exponent: 512 << 3 gives the physical block size of 4096 expected for kind 6.
    drive(4, 2, 1000000, 8192).put_u8(pdr::kLogicalBlocksPerPhysicalBlock, 3);
    // A two-LUN device whose second LUN is valid with 500 total and 10 reserved blocks.
    drive(5, 2, 2000, 100).put_u8(pdr::kMultiLUNCount, 2);
    // Copies the first LUN's whole reply, so the second is a valid drive that differs just in the
    // fields written next. The copy must come before those writes or it would undo them.
    reply(5, 1) = reply(5);
    reply(5, 1).put_u32(pdr::kTotalBlocks, 500).put_u32(pdr::kReservedBlocks, 10);
    start();
    struct Case {
        uint16_t pd;
        uint32_t kind;
        uint64_t size;
    };
    // Kinds 1 and 2 are the total in blocks and bytes, 3 and 4 the usable part, 7 and 8 the
    // reserved part. Drive 4 has 1000000 - 8192 = 991808 usable blocks, or 507805696 bytes. Drive
    // 5 sums its LUNs: 2000 + 500 = 2500 in total, 1900 + 490 = 2390 usable, 100 + 10 = 110
    // reserved. Kinds 0 and 9 give 0.
    const Case kCases[] = {
        {4, 1, 1000000}, {4, 2, 512000000}, {4, 3, 991808},  {4, 4, 507805696},   {4, 5, 512},
        {4, 6, 4096},    {4, 7, 8192},      {4, 8, 4194304}, {4, 0, 0},           {4, 9, 0},
        {5, 1, 2500},    {5, 3, 2390},      {5, 7, 110},     {5, 2, 2500u * 512},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.pd) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(OV_GetPhysicalDriveSize(cda(), c.pd, c.kind), c.size);
    }
    EXPECT_EQ(OV_GetPhysicalDriveSize(cda(), 384, 1), 0u);
    EXPECT_TRUE(kvtest::logged("error: Request for pd out of range"));
}

TEST_F(Drives, AnExtraLunWithMoreReservedThanTotalAddsNothingUsable) {
    drive(5, 2, 2000, 100).put_u8(pdr::kMultiLUNCount, 2);
    reply(5, 1) = reply(5);
    reply(5, 1).put_u32(pdr::kTotalBlocks, 10).put_u32(pdr::kReservedBlocks, 500);
    start();
    // The second LUN's 10 - 500 would wrap to a huge unsigned number, so that LUN counts as 0 and
    // the first LUN's 1900 remain.
    EXPECT_EQ(OV_GetPhysicalDriveSize(cda(), 5, 3), 1900u);
    // The reserved sum isn't clamped: 100 + 500. Usable blocks must therefore be worked out per
    // LUN, as total minus reserved over the sums would give 2010 - 600 = 1410.
    EXPECT_EQ(OV_GetPhysicalDriveSize(cda(), 5, 7), 600u);
}

// ---- flags list

TEST_F(Drives, FlagsListTakesEachFlagFromItsBit) {
    // One bit or value per case, so a flag taken from a neighbouring bit is noticed. The bits
    // marked -1 sit next to mapped ones and must stay silent, because flag numbers don't follow
    // bit numbers evenly: extra bit 10 is flag 29 but bit 12 is flag 30.
    struct Case {
        const char* name;
        size_t offset;
        uint8_t width;
        uint32_t value;
        int flag;  // -1: no flag
    };
    const Case kCases[] = {
        {"stamped, any value", pdr::kDriveStamped, 1, 7, 0},
        {"non-disk device", pdr::kDeviceFlags, 1, 0x02, 2},
        {"more flags bit 0", pdr::kMoreDeviceFlags, 1, 0x01, 3},
        {"more flags bit 2 is flag 4", pdr::kMoreDeviceFlags, 1, 0x04, 4},
        {"more flags bit 1 is flag 5", pdr::kMoreDeviceFlags, 1, 0x02, 5},
        {"more flags bit 7", pdr::kMoreDeviceFlags, 1, 0x80, 10},
        {"yet more bit 4 is no flag", pdr::kYetMoreDeviceFlags, 1, 0x10, -1},
        {"yet more bit 5", pdr::kYetMoreDeviceFlags, 1, 0x20, 11},
        {"even more bit 3", pdr::kEvenMoreDeviceFlags, 1, 0x08, 14},
        {"even more bit 4 is no flag", pdr::kEvenMoreDeviceFlags, 1, 0x10, -1},
        {"even more bit 5", pdr::kEvenMoreDeviceFlags, 1, 0x20, 15},
        {"TRQ support, any value", pdr::kTRQSupport, 1, 2, 18},
        {"extra bit 10", pdr::kExtraDeviceFlags, 2, 1u << 10, 29},
        {"extra bit 11 is no flag", pdr::kExtraDeviceFlags, 2, 1u << 11, -1},
        {"extra bit 12", pdr::kExtraDeviceFlags, 2, 1u << 12, 30},
        {"extra bit 13 is no flag", pdr::kExtraDeviceFlags, 2, 1u << 13, -1},
        {"extra bit 15", pdr::kExtraDeviceFlags, 2, 1u << 15, 32},
        {"sanitize bit 3 is no flag", pdr::kSanitizeEraseSupport, 1, 0x08, -1},
        {"sanitize bit 4", pdr::kSanitizeEraseSupport, 1, 0x10, 36},
        {"misc bit 15", pdr::kMiscDriveFlags, 4, 1u << 15, 55},
        {"misc bit 16 is no flag", pdr::kMiscDriveFlags, 4, 1u << 16, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // drive() stamps the drive and marks a disk as present. Both are cleared so that the list
        // holds nothing but the case's own flag.
        drive(3).put_u8(pdr::kDriveStamped, 0).put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kEvenMoreDeviceFlags, 0);
        // Writes the value low byte first over the field's width: 1 << 10 in two bytes becomes
        // 0x00, 0x04.
        for (uint8_t i = 0; i < c.width; ++i) reply(3).put_u8(c.offset + i, static_cast<uint8_t>(c.value >> (8 * i)));
        start();
        uint8_t* list = OV_GetPhysicalDriveFlagsInfo(cda(), 3);
        ASSERT_NE(list, nullptr);
        // Gathers whatever is set among 64 numbers instead of testing the expected one, so an
        // extra flag fails the case as well.
        std::vector<int> set;
        for (uint32_t f = 0; f < 64; ++f)
            if (OV_IsPhysicalDriveFlagSet(list, f)) set.push_back(static_cast<int>(f));
        EXPECT_EQ(set, c.flag < 0 ? std::vector<int>{} : std::vector<int>{c.flag});
        // The list belongs to the caller and is released through its own function, which accepts
        // null too.
        OV_DestroyPhysicalDriveFlagsInfo(list);
    }
    // Flag 55 is the last one. With all 64 bits set, asking for 56 must still give 0, so the limit
    // is the number of flags and not the size of the list.
    const uint8_t all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(OV_IsPhysicalDriveFlagSet(all, 55), 1u);
    EXPECT_EQ(OV_IsPhysicalDriveFlagSet(all, 56), 0u);
    EXPECT_EQ(OV_IsPhysicalDriveFlagSet(nullptr, 1), 0u);
    OV_DestroyPhysicalDriveFlagsInfo(nullptr);
    EXPECT_EQ(OV_GetPhysicalDriveFlagsInfo(cda(), 384), nullptr);
}

// ---- texts

TEST_F(Drives, IdentityTexts) {
    using Getter = char* (*)(PCDA, uint16_t, char*, uint32_t);
    // Text fields are padded and may start with spaces. The serial number checks that both ends
    // are trimmed, and the model is cut after 8 characters into vendor and product.
    drive(3)
        .put_text(pdr::kDriveModel, "VENDORXX PRODUCT NAME", 40)
        .put_text(pdr::kSerialNumber, "  SERIAL 1  ", 40)
        .put_text(pdr::kFirmwareRevision, "FW12", 8)
        .put_text(pdr::kMinimumGoodFirmwareRevision, "FW10", 8);
    for (uint8_t i = 0; i < 16; ++i) reply(3).put_u8(pdr::kDeviceUniqueID + i, static_cast<uint8_t>(0xA0 + i));
    start();
    struct Case {
        const char* name;
        Getter get;
        // The size is judged against the field's width, not the length of the text: the
        // 21-character model is refused with a 48-byte buffer and accepted with 49.
        uint32_t width;  // the size must exceed it
        std::string text;
        const char* small;
    };
    const Case kCases[] = {
        {"model", OV_GetPhysicalDriveModel, 48, "VENDORXX PRODUCT NAME", "Destination for pd model not large enough"},
        {"serial number", OV_GetPhysicalDriveSerialNumber, 40, "SERIAL 1", "Destination for pd s/n not large enough"},
        {"firmware", OV_GetPhysicalDriveFirmwareVersion, 8, "FW12", "Destination for pd fw version not large enough"},
        {"minimum firmware", OV_GetPhysicalDriveMinFirmwareVersion, 8, "FW10",
         "Destination for pd minimum fw version not large enough"},
        {"vendor: the model's first 8 characters", OV_GetPhysicalDriveVendorID, 8, "VENDORXX",
         "Destination for pd vendor not large enough"},
        {"product: the model's other 40", OV_GetPhysicalDriveProductID, 40, "PRODUCT NAME",
         "Destination for pd product not large enough"},
        {"boot volume ID: 16 bytes in hex", OV_GetPhysicalDriveBootVolumeID, 32, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF",
         "Destination for pd unique volume ID not large enough"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Filled with 'x' and without a terminator, so the empty result for a short buffer shows
        // that the getter wrote one.
        std::vector<char> buffer(c.width + 1, 'x');
        // Clears the log so that the message found below comes from this case.
        kvtest::captured().clear();
        EXPECT_EQ(text(c.get(cda(), 3, buffer.data(), c.width)), "") << "too small";
        EXPECT_TRUE(kvtest::logged(c.small)) << kvtest::all_log();
        EXPECT_EQ(text(c.get(cda(), 3, buffer.data(), c.width + 1)), c.text);
        // A null destination is handed back as null even though the size given would be large
        // enough.
        EXPECT_EQ(c.get(cda(), 3, nullptr, 100), nullptr);
    }
    kvtest::captured().clear();
    char small[48];
    OV_GetPhysicalDriveModel(cda(), 3, nullptr, 100);
    // A 48-byte buffer equals the width of the model field, so it is still one byte short.
    OV_GetPhysicalDriveModel(cda(), 3, small, sizeof small);
    EXPECT_TRUE(kvtest::logged("Assertion 'drive_model_buffer != NULL' failed: Destination for pd model NULL\n"));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size > sizeof(((PhysicalDriveRecord*)0)->identify_physical_drive_buffer."
                       "sFullLengthDeviceModel)' failed: Destination for pd model not large enough\n"));
    // An unreadable drive leaves the text empty.
    unreadable(9);
    char buffer[64];
    // The fill makes sure that the empty text is written by the call and isn't just what the
    // buffer held.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(text(OV_GetPhysicalDriveSerialNumber(cda(), 9, buffer, sizeof buffer)), "");
}

TEST_F(Drives, WWIDRawAndHex) {
    struct Case {
        const char* name;
        std::vector<uint8_t> wwid;
        uint32_t as_hex, size;
        std::string hex;  // expected text, or for raw forms the hex of the bytes copied
        bool logged;
    };
    // No byte is zero, so the whole length of 20 counts.
    const std::vector<uint8_t> full = {0x50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0x19};
    // The text form keeps at least 8 bytes and beyond them runs to the last nonzero byte, at two
    // digits each plus a terminator. Nine bytes need 19 characters and twenty need 41; with 40 the
    // text is empty and a message is logged. The raw form instead copies what fits, so a size of
    // 10 gives ten bytes and a message.
    const Case kCases[] = {
        {"last twelve bytes zero: 8 bytes", {0x50, 0, 0x5A, 1, 2, 3, 4, 5}, 1, 41, "50005A0102030405", false},
        {"all zero: 8 zero bytes", {}, 1, 17, "0000000000000000", false},
        {"nine significant bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 19, "010203040506070809", false},
        {"twenty bytes need 41", full, 1, 40, "", true},
        {"twenty bytes", full, 1, 41, "500102030405060708090A0B0C0D0E0F10111219", false},
        {"raw into 20", full, 0, 20, "500102030405060708090A0B0C0D0E0F10111219", false},
        {"raw into 10", full, 0, 10, "50010203040506070809", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        drive(300);
        // Zeroes the full 20 bytes first, because the shorter case values overwrite just the front
        // of the field.
        reply(300).put_bytes(pdr::kWWID, sim::Bytes(20, 0)).put_bytes(pdr::kWWID, c.wwid);
        start();
        // Eight spare bytes behind the size show whether a raw copy runs past it.
        std::vector<char> buffer(c.size + 8, 'x');
        OV_GetPhysicalDriveWWID(cda(), 300, buffer.data(), c.size, c.as_hex);
        if (c.as_hex) {
            EXPECT_EQ(std::string(buffer.data()), c.hex);
        } else {
            // Raw bytes may contain zeros and have no terminator, so they are turned into hex
            // before being compared as text.
            char hex[64] = {};
            OV_ConvertBufferToHexStringSafe(hex, sizeof hex, buffer.data(), c.size);
            EXPECT_EQ(std::string(hex), c.hex);
            EXPECT_EQ(buffer[c.size], 'x') << "nothing past the size";
        }
        // Checked in both directions: the message must appear when something was cut or refused,
        // and must be absent otherwise.
        EXPECT_EQ(kvtest::logged("Destination for pd WWID"), c.logged) << kvtest::all_log();
    }
}

TEST_F(Drives, LocationText) {
    // Selector 1 asks for the whole location, 2 to 4 for port, box and bay alone. A device without
    // a bay gets a shorter text and may pass a smaller buffer.
    struct Case {
        const char* name;
        uint8_t type;
        std::string port;
        uint8_t box, bay;
        uint32_t selector, size;
        std::string text;
    };
    const Case kCases[] = {
        {"port, box and bay", 2, "1I", 2, 3, 1, 25, "1I:2:3"},
        {"unknown bay", 2, "1I", 2, 255, 1, 25, "1I:2:Unknown"},
        {"unknown port and box", 2, "??", 255, 3, 1, 25, "Unknown:Unknown:3"},
        {"20 bytes are too few with a bay", 2, "1I", 2, 3, 1, 20, ""},
        {"port alone", 2, "2E", 2, 3, 2, 9, "2E"},
        {"port into 8 bytes", 2, "2E", 2, 3, 2, 8, ""},
        {"box alone", 2, "2E", 12, 3, 3, 8, "12"},
        {"bay alone", 2, "2E", 12, 7, 4, 8, "7"},
        {"another selector", 2, "2E", 12, 7, 5, 25, ""},
        {"a SEP has no bay", 6, "1I", 2, 3, 1, 17, "1I:2"},
        {"a SEP's bay selector", 6, "1I", 2, 3, 4, 8, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        drive(7, c.type)
            .put_text(pdr::kPhysicalPort, c.port, 2)
            .put_u8(pdr::kPhysicalBox, c.box)
            .put_u8(pdr::kPhysicalBay, c.bay);
        // Device flag 0x02 marks a non-disk device and replaces the disk mark that drive() has
        // set.
        if (c.type == 6) reply(7).put_u8(pdr::kDeviceFlags, 0x02);
        start();
        std::vector<char> buffer(c.size, 'x');
        EXPECT_EQ(text(OV_GetPhysicalDriveLocation(cda(), 7, c.selector, buffer.data(), c.size)), c.text);
    }
    // Works on the drive left by the last case, which is not shut down inside the loop.
    EXPECT_EQ(OV_GetPhysicalDriveLocation(cda(), 7, 1, nullptr, 25), nullptr);
    EXPECT_TRUE(kvtest::logged("Assertion 'location_buffer != NULL' failed: Destination for device location NULL\n"));
}

TEST_F(Drives, LocationTakesLongNamesWhenTheControllerHasThem) {
    struct Case {
        const char* name;
        // Bit 0 of byte 1 announces long box connector names, and bit 3 of byte 0 announces long
        // connector names per path.
        uint8_t connector_page_byte0, connector_page_byte1;
        uint8_t active_path;
        std::string text;
    };
    // The names are 8-character slots indexed by the active path. Path 1 takes the second slot,
    // while path 9 has none, so the text falls back to the short port.
    const Case kCases[] = {
        {"long box connector name", 0x00, 0x01, 1, "Box Name:1:1"},
        {"long connector name of the active path", 0x08, 0x00, 1, "Path One:1:1"},
        {"an active path beyond the 8 names: the short port", 0x08, 0x00, 9, "1I:1:1"},
        {"neither", 0x00, 0x00, 1, "1I:1:1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        pages({{0x5, 0x1, fx::page_data(8, {{0, c.connector_page_byte0}, {1, c.connector_page_byte1}})}});
        // Both long names are laid out in each case. The page bits and the active path alone
        // decide which text is used.
        drive(7)
            .put_text(pdr::kPhysicalPort, "1I", 2)
            .put_text(pdr::kLongBoxConnectorName, "Box Name", 8)
            .put_text(pdr::kLongConnectorName + 8, "Path One", 8)
            .put_u8(pdr::kActivePathNumber, c.active_path);
        start();
        char buffer[25];
        EXPECT_EQ(text(OV_GetPhysicalDriveLocation(cda(), 7, 1, buffer, sizeof buffer)), c.text);
    }
}

// ---- numbers

TEST_F(Drives, RotationalSpeedRoundsToHundreds) {
    struct Case {
        uint8_t type;
        uint32_t rpm, expected;
    };
    // Rounds to the nearest hundred for types 1 and 2 and gives 0 for types 5 and 9. 7249 becomes
    // 7200 and 7250 becomes 7300. The largest value would round up to 4294967300, which doesn't
    // fit in 32 bits, so 4294967200 is expected.
    const Case kCases[] = {
        {2, 7201, 7200}, {2, 7249, 7200}, {2, 7250, 7300}, {1, 15000, 15000}, {1, 1, 0},
        {2, 0, 0},       {9, 7200, 0},    {5, 7200, 0},    {2, 2, 0},         {2, 0xFFFFFFFF, 4294967200u}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.rpm));
        fresh();
        drive(3, c.type).put_u32(pdr::kRPM, c.rpm);
        start();
        EXPECT_EQ(OV_GetPhysicalDriveRotationalSpeed(cda(), 3), c.expected);
    }
}

TEST_F(Drives, TemperaturesAndTheirFreshRead) {
    drive(300)
        .put_u8(pdr::kCurrentTemperature, 41)
        .put_u8(pdr::kMaximumTemperature, 55)
        .put_u8(pdr::kTemperatureThreshold, 70);
    start();
    EXPECT_EQ(OV_GetPhysicalDriveCurrentTemperature(cda(), 300), 41u);
    EXPECT_EQ(OV_GetPhysicalDriveMaximumTemperature(cda(), 300), 55u);
    EXPECT_EQ(OV_GetPhysicalDriveTemperatureThreshold(cda(), 300), 70u);
    // The fresh read sees a change the cached record does not; drive 300 is
    // addressed by its low byte in the address and its high byte in the index.
    reply(300).put_u8(pdr::kCurrentTemperature, 43);
    sim::model().clear_journal();
    // The current temperature is in the low byte and the maximum in the next one: 43 + 55 * 256 =
    // 14123.
    EXPECT_EQ(OV_GetPhysicalDriveTemperatureInfo(cda(), 300), 43u | 55u << 8);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyPhysicalDrive, 0x2C000000u, 0x100), 1u);
    // The fresh read leaves the cached record alone, so the ordinary getter still gives 41.
    EXPECT_EQ(OV_GetPhysicalDriveCurrentTemperature(cda(), 300), 41u);
    // Failure values.
    unreadable(9);
    EXPECT_EQ(OV_GetPhysicalDriveCurrentTemperature(cda(), 9), 0u);
    // The failure value is 255 rather than 0, so an unreadable threshold isn't taken for a limit
    // of zero degrees that any reading exceeds.
    EXPECT_EQ(OV_GetPhysicalDriveTemperatureThreshold(cda(), 9), 255u);
    EXPECT_EQ(OV_GetPhysicalDriveTemperatureInfo(cda(), 384), 0u);
}

TEST_F(Drives, PhysAndPhyMaps) {
    // The phy map is a bit array: bit 3 of byte 0 is phy 3, and bit 0 of byte 25 is phy 25 * 8 =
    // 200.
    drive(3)
        .put_u16(pdr::kPHYCount, 3)
        .put_u8(pdr::kControllerPHYMap + 0, 0x08)   // phy 3
        .put_u8(pdr::kControllerPHYMap + 25, 0x01)  // phy 200
        .put_u8(pdr::kRedundantPathPresentMap, 0x03)
        .put_u8(pdr::kRedundantPathFailureMap, 0x02)
        .put_u8(pdr::kConnectorMap, 0x10)
        .put_u8(pdr::kActivePathMap, 0x40);
    drive(4);
    start();
    EXPECT_EQ(OV_GetPhysicalDevicePHYCount(cda(), 3), 3u);
    // Two phy numbers share one result, the first in the low 16 bits and the second in the high
    // 16. All ones stand for no phy as well as for an unreadable drive.
    EXPECT_EQ(OV_GetPhysicalDeviceControllerPhyNumbers(cda(), 3), 3u | 200u << 16);
    EXPECT_EQ(OV_GetPhysicalDeviceControllerPhyNumbers(cda(), 4), 0xFFFFFFFFu) << "no phy";
    unreadable(9);
    EXPECT_EQ(OV_GetPhysicalDeviceControllerPhyNumbers(cda(), 9), 0xFFFFFFFFu) << "unreadable";
    struct Case {
        uint8_t active_path;
        uint32_t map_type, expected;
    };
    // Map type 1 joins the active path map, 0x40, with the bit of the active path number: path 2
    // gives 0x44. Numbers of 8 and above have no bit in the 8-bit map and add nothing. Type 2
    // joins the connector and present maps, 0x10 | 0x03, type 3 is the failure map, and type 4 is
    // invalid.
    const Case kCases[] = {{2, 1, 0x44}, {9, 1, 0x40}, {8, 1, 0x40}, {200, 1, 0x40},
                           {0, 2, 0x13}, {0, 3, 0x02}, {0, 4, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.active_path) + "/" + std::to_string(c.map_type));
        reply(3).put_u8(pdr::kActivePathNumber, c.active_path);
        // The record was cached by the calls above, so the changed path number takes effect just
        // after the area is read again.
        ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
        EXPECT_EQ(OV_GetPhysicalDevicePhyMap(cda(), 3, c.map_type), c.expected);
    }
    EXPECT_TRUE(kvtest::logged("Invalid map_type parameter.\n"));
}

TEST_F(Drives, PhyConnectorNumbers) {
    // The word is stored low byte first, which gives the order in the note. A connector value of
    // 255 means none and is reported as 0xFFFF.
    drive(3).put_u16(pdr::kPHYCount, 3).put_u32(pdr::kConnectorInfo, 0x05FF02FFu);  // phys 0-3: 255, 2, 255, 5
    start();
    struct Case {
        uint16_t phy;
        uint32_t expected;
    };
    // Phy 3 lies beyond wPHYCount; 0xFFFF takes the first phy with a connector.
    const Case kCases[] = {{0, 0xFFFF}, {1, 2}, {2, 0xFFFF}, {3, 0xFFFF}, {0xFFFF, 2}, {4, 0xFFFF}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.phy);
        // Phy 3 has connector 5 in the data, yet the count of 3 ends the valid phys at number 2,
        // so the count must be checked before the entry is used.
        EXPECT_EQ(OV_GetPhysicalDevicePhyConnectorIndex(cda(), 3, c.phy), c.expected);
    }
}

TEST_F(Drives, WearAndCarrier) {
    struct Case {
        const char* name;
        uint16_t extra, endurance;
        bool gauge_page;
        uint32_t utilization, hours;
    };
    // Endurance is in hundredths of a percent, and the fraction is dropped: 1250 gives 12. With
    // bit 15 set the answer is 100 whatever the lower bits say. Both the drive's flag and the
    // controller's page are needed; without either one, utilization is 0xFFFF and the hours are 0.
    const Case kCases[] = {
        {"12.50 percent", 1u << 10, 1250, true, 12, 8760},
        {"bit 15: worn out", 1u << 10, 0x8000 | 20, true, 100, 8760},
        {"no gauge on the drive", 0, 1250, true, 0xFFFF, 0},
        {"no gauge on the controller", 1u << 10, 1250, false, 0xFFFF, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.gauge_page) pages({{0x6, 0x1, fx::page_data(3, {{0, 0x02}})}});
        drive(3)
            .put_u16(pdr::kExtraDeviceFlags, c.extra)
            .put_u16(pdr::kPercentEnduranceUsed, c.endurance)
            .put_u16(pdr::kPowerOnHours, 8760);
        start();
        EXPECT_EQ(OV_GetPhysicalDriveUtilization(cda(), 3), c.utilization);
        EXPECT_EQ(OV_GetPhysicalDrivePowerOnHours(cda(), 3), c.hours);
    }

    struct Carrier {
        bool supported;
        uint8_t authentication, version;
        uint32_t answer, app_version;
    };
    // The answer for the carrier needs the controller's support, but the version does not: the
    // last row is unsupported and still gives 9. The version is reported just for authentication
    // value 1.
    const Carrier kCarriers[] = {
        {true, 0, 9, 3, 0}, {true, 1, 9, 1, 9}, {true, 2, 9, 2, 0}, {true, 5, 9, 0, 0}, {false, 1, 9, 0, 9}};
    for (const Carrier& c : kCarriers) {
        SCOPED_TRACE(std::to_string(c.supported) + "/" + std::to_string(c.authentication));
        fresh();
        if (c.supported) pages({{0x6, 0x1, fx::page_data(3, {{2, 0x01}})}});
        drive(3)
            .put_u8(pdr::kQuellinAuthentication, c.authentication)
            .put_u8(pdr::kQuellinApplicationVersion, c.version);
        start();
        EXPECT_EQ(OV_GetPhysicalDriveCarrierAuthentication(cda(), 3), c.answer);
        EXPECT_EQ(OV_GetPhysicalDriveCarrierApplicationVersion(cda(), 3), c.app_version);
    }
}

// ---- erase

class EraseProgress : public Drives {
protected:
    // The erase status buffer with one word for the drive.
    void erase_word(uint16_t pd, uint16_t word) {
        // The table starts after the fixed part and has two bytes per drive, so drive 3 is found 6
        // bytes in.
        fx().erase_state().put_u16(fx::erase_state::kFixedSize + 2 * pd, word);
    }
};

TEST_F(EraseProgress, RefreshReadsTheWordsAgain) {
    // Bit 4 of the extra flags marks an erase operation on the drive. Without it the progress test
    // below gets 101 for a drive.
    drive(3).put_u16(pdr::kExtraDeviceFlags, 1u << 4);
    erase_word(3, 0x0001);
    start();
    EXPECT_EQ(OV_GetPhysicalDriveEraseInfo(cda(), 3) & 0x7, 1u);
    // Changes the controller's table behind the library's back. The old state stays visible until
    // OV_RefreshDriveEraseInfo reads the table again.
    erase_word(3, 0x0003);
    EXPECT_EQ(OV_GetPhysicalDriveEraseInfo(cda(), 3) & 0x7, 1u) << "cached";
    OV_RefreshDriveEraseInfo(cda());
    EXPECT_EQ(OV_GetPhysicalDriveEraseInfo(cda(), 3) & 0x7, 3u);
}

TEST_F(EraseProgress, ProgressFromAFreshRead) {
    // The low byte of a word is the state and the high byte the percentage. Results of 0 to 100
    // are progress, and 101 stands for failed or not available.
    struct Case {
        const char* name;
        uint16_t word;
        std::function<void(sim::Buffer&)> change;
        uint32_t progress;
    };
    namespace es = fx::erase_state;
    const Case kCases[] = {
        {"queued", 0x0001, nullptr, 0},
        {"running at 42 percent", 0x0002 | 42u << 8, nullptr, 42},
        {"completed", 0x0003 | 100u << 8, nullptr, 100},
        {"failed", 0x0004, nullptr, 101},
        {"drive beyond the count", 0x0002 | 42u << 8,
         [](sim::Buffer& b) { b.put_u16(es::kMaximumPhysicalDevicesSupported, 8); }, 101},
        // A table offset that puts the drive's word past what was read.
        {"offset past the buffer", 0x0002 | 42u << 8,
         [](sim::Buffer& b) { b.put_u32(es::kOffsetToPhysicalDriveEraseState, 4000); }, 101},
        // 0xFFFFFFF2 + 2 x 9 wraps to 4 in 32 bits, where a running word is laid out.
        {"offset that wraps to the buffer's start", 0x0002 | 42u << 8,
         [](sim::Buffer& b) {
             // Offset and drive number must be added without wrapping. The word planted at byte 4
             // says running at 9 percent, so a result of 9 instead of 101 would reveal a wrapped
             // sum.
             b.put_u32(es::kOffsetToPhysicalDriveEraseState, 0xFFFFFFF2u);
             b.put_u16(4, 0x0002 | 9u << 8);
         },
         101},
        {"offset leaving the word just inside", 0x0002 | 42u << 8,
         [](sim::Buffer& b) {
             // Moves the table back so that drive 9's word falls on the slot that normally belongs
             // to drive 383, the last of 384. A bounds check that is too strict by one word would
             // give 101 instead of 7.
             b.put_u32(es::kOffsetToPhysicalDriveEraseState, es::kFixedSize + 2 * 383 - 2 * 9);
             b.put_u16(es::kFixedSize + 2 * 383, 0x0002 | 7u << 8);
         },
         7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        drive(9).put_u16(pdr::kExtraDeviceFlags, 1u << 4);
        erase_word(9, c.word);
        // Runs after erase_word() so that a case can move the table or change the count around a
        // word that is already in place.
        if (c.change) c.change(fx().erase_state());
        start();
        EXPECT_EQ(OV_GetPhysicalDriveEraseProgressLive(cda(), 9), c.progress);
    }
    fresh();
    // This drive lacks the erase flag, so there is nothing to report whatever the table says.
    drive(9);
    start();
    EXPECT_EQ(OV_GetPhysicalDriveEraseProgressLive(cda(), 9), 101u) << "no erase operation";
    EXPECT_EQ(OV_GetPhysicalDriveEraseProgressLive(cda(), 384), 101u);
}

// ---- the drive's status word

TEST_F(Drives, StatusWord) {
    struct Case {
        const char* name;
        std::function<void(sim::Buffer&)> lay_out;
        uint32_t word;
    };
    // The low two bits give the severity: 3 for failed, 2 for a predicted failure, 1 for
    // information. The higher bits say why: the failure reason 55 adds 0x200, 20 adds 0x400000,
    // and another reason gives 0x100. The last two cases end in the same word, 0x80005.
    const Case kCases[] = {
        {"nothing to report", [](sim::Buffer&) {}, 0},
        {"failed by SMART", [](sim::Buffer& r) { r.put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 55); },
         0x200 | 0x4 | 3},
        {"hot removed", [](sim::Buffer& r) { r.put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 20); },
         0x400000 | 0x4 | 3},
        {"failed otherwise", [](sim::Buffer& r) { r.put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 1); },
         0x100 | 0x4 | 3},
        {"predictive failure", [](sim::Buffer& r) { r.put_u8(pdr::kMoreDeviceFlags, 0x0D); }, 0x800 | 2},
        {"firmware below the minimum", [](sim::Buffer& r) { r.put_text(pdr::kMinimumGoodFirmwareRevision, "FW9", 8); },
         0x10000 | 1},
        {"a 4K drive without 4Kn RAID", [](sim::Buffer& r) { r.put_u16(pdr::kBlockSize, 4096); }, 0x80004 | 0x4 | 1},
        {"not supported for configuration", [](sim::Buffer& r) { r.put_u8(pdr::kTRQSupport, 1); }, 0x80000 | 0x4 | 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Equal revisions are the neutral state. The firmware case raises the minimum to "FW9", so
        // the installed "FW3" falls below it.
        drive(300).put_text(pdr::kFirmwareRevision, "FW3", 8).put_text(pdr::kMinimumGoodFirmwareRevision, "FW3", 8);
        c.lay_out(reply(300));
        present({300});
        start();
        EXPECT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), 300), c.word);
    }
    // A number out of range reads like a drive that failed for another reason: 0x100 | 0x4 | 3.
    EXPECT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), 384), 0x107u);
}

// ---- paths

TEST_F(Drives, DualPortedDriveWithAFailedPath) {
    // Drive 3 has two paths with the second one failed, and drive 4 has two working ones. Drive 5
    // tests an active path number that doesn't fit the 8-bit maps.
    drive(3).put_u8(pdr::kRedundantPathPresentMap, 0x03).put_u8(pdr::kRedundantPathFailureMap, 0x02);
    drive(4).put_u8(pdr::kRedundantPathPresentMap, 0x03);
    drive(5).put_u8(pdr::kActivePathMap, 0x01).put_u8(pdr::kConnectorMap, 0x80).put_u8(pdr::kActivePathNumber, 8);
    start();
    EXPECT_EQ(OV_GetPhysicalDevicePathCount(cda(), 3), 2u);
    // Both paths are counted, but a failed one leaves the drive without a second working path, so
    // it isn't multipath.
    EXPECT_EQ(OV_PhysicalDeviceIsMultiPath(cda(), 3), 0u);
    EXPECT_EQ(OV_PhysicalDeviceIsMultiPath(cda(), 4), 1u);
    // The low byte is the map of active paths and the high byte the map of failed ones.
    EXPECT_EQ(OV_GetPhysicalDevicePathInfo(cda(), 3), 0x0201u) << "active path 0 and failed path 1";
    EXPECT_EQ(OV_GetPhysicalDevicePathCount(cda(), 5), 2u);
    kvtest::captured().clear();
    // Shifting a bit by 8 would land in the high byte and report path 0 as failed, so the number
    // must be checked before the shift. The 1 comes from the active path map.
    EXPECT_EQ(OV_GetPhysicalDevicePathInfo(cda(), 5), 0x01u) << "path number 8 adds no bit";
    EXPECT_TRUE(
        kvtest::logged("Assertion 'active_path_index < 8' failed: Invalid active path index (8) in identify "
                       "for pd 5\n"));
}

TEST_F(Drives, PathNames) {
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t present;  // bRedundantPathPresentMap
        // The path argument counts the bits set in the present map and is not a bit number itself.
        // With 0x05, path 1 is bit 2.
        uint32_t path, selector, size;
        bool long_names;
        std::string text;
    };
    const Case kCases[] = {
        {"first path", 2, 0x03, 0, 1, 25, false, "1I:1:4"},
        {"second path", 2, 0x03, 1, 1, 25, false, "2I:2:4"},
        // Paths 0 and 2: the second path's entries are those of bit 2.
        {"sparse map: the second path is bit 2", 2, 0x05, 1, 1, 25, false, "Unknown:Unknown:4"},
        {"a path beyond the count", 2, 0x03, 2, 1, 25, false, ""},
        {"long names", 2, 0x03, 1, 1, 25, true, "Cable B:2:4"},
        {"port only", 2, 0x03, 1, 2, 9, false, "2I"},
        {"box only", 2, 0x03, 1, 3, 8, false, "2"},
        {"bay only", 2, 0x03, 1, 4, 8, false, "4"},
        {"a drive needs 25 bytes", 2, 0x03, 0, 1, 24, false, ""},
        {"an expander has no bay", 5, 0x03, 0, 1, 17, false, "1I:1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.long_names) pages({{0x5, 0x1, fx::page_data(8, {{0, 0x08}})}});
        // The tables are indexed by bit: two characters of port, one byte of box and eight
        // characters of long name per path. The bay is stored once and is the same on both paths.
        // The third entry is the unknown one that the sparse map reaches.
        drive(6, c.type)
            .put_u8(pdr::kRedundantPathPresentMap, c.present)
            .put_u8(pdr::kPhysicalBay, 4)
            .put_text(pdr::kMultiPathPort, std::string("1I2I") + "?" + "?", 6)
            .put_u8(pdr::kMultiPathBox, 1)
            .put_u8(pdr::kMultiPathBox + 1, 2)
            .put_u8(pdr::kMultiPathBox + 2, 255)
            .put_text(pdr::kLongConnectorName, "Cable A", 8, 0)
            .put_text(pdr::kLongConnectorName + 8, "Cable B", 8, 0);
        start();
        std::vector<char> buffer(c.size, 'x');
        // The size limits match those of the location text: 25 bytes for a drive and 17 for a
        // device without a bay.
        EXPECT_EQ(text(OV_GetPhysicalDevicePathName(cda(), 6, c.path, c.selector, buffer.data(), c.size)), c.text);
    }
    EXPECT_EQ(OV_GetPhysicalDevicePathName(cda(), 6, 0, 1, nullptr, 25), nullptr);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'path_name_buffer && buffer_size > 0' failed: Invalid buffer for device "
                       "path\n"));
}

TEST_F(Drives, UniqueVolumeIDs) {
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t luns;
        std::vector<uint8_t> tail;  // bytes 8-15
        std::string text;
    };
    const std::vector<uint8_t> spaces(8, ' '), zeros(8, 0), some = {1, 2, 3, 4, 5, 6, 7, 8};
    // A SAS drive uses 8 bytes even when the rest is filled. An NVMe drive uses 16 unless the last
    // 8 are all spaces or all zeros. A multi-LUN device uses 16 even with a tail of zeros.
    const Case kCases[] = {
        {"SAS drive: 8 bytes", 2, 0, some, "A0A1A2A3A4A5A6A7"},
        {"NVMe drive ending in spaces", 9, 0, spaces, "A0A1A2A3A4A5A6A7"},
        {"NVMe drive ending in zeros", 9, 0, zeros, "A0A1A2A3A4A5A6A7"},
        {"NVMe drive of sixteen bytes", 9, 0, some, "A0A1A2A3A4A5A6A70102030405060708"},
        {"multi-LUN device", 2, 2, zeros, "A0A1A2A3A4A5A6A70000000000000000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        drive(7, c.type).put_u8(pdr::kMultiLUNCount, c.luns);
        for (uint8_t i = 0; i < 8; ++i) reply(7).put_u8(pdr::kDeviceUniqueID + i, static_cast<uint8_t>(0xA0 + i));
        reply(7).put_bytes(pdr::kDeviceUniqueID + 8, c.tail);
        start();
        char buffer[33];
        EXPECT_EQ(text(OV_GetPhysicalDriveUniqueVolumeID(cda(), 7, buffer, sizeof buffer)), c.text);
        // The text buffer must hold 32 digits and a terminator even when the ID is just 16 digits
        // long, so 32 bytes are refused in each case.
        EXPECT_EQ(text(OV_GetPhysicalDriveUniqueVolumeID(cda(), 7, buffer, 32)), "");
        uint8_t raw[16];
        EXPECT_EQ(_OV_GetPhysicalDriveUniqueIdBuffer(cda(), 7, raw, sizeof raw), 1u);
        EXPECT_EQ(raw[0], 0xA0);
        // The raw form needs room for 16 bytes whatever length the ID has; 15 gives 0.
        EXPECT_EQ(_OV_GetPhysicalDriveUniqueIdBuffer(cda(), 7, raw, 15), 0u);
    }
    EXPECT_TRUE(kvtest::logged("Destination buffer size for physical drive unique ID is not large enough\n"));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size >= kMinGetPhysicalDriveUniqueVolumeIDBufferLength' failed: "
                       "Destination for pd unique volume ID not large enough\n"));
}

TEST_F(Drives, PCIValuesOfNVMeDrives) {
    drive(7, 9).put_u16(pdr::kPCIVendorID, 0x1D0F).put_u16(pdr::kPCISSVendorID, 0x1AB2);
    drive(8, 2).put_u16(pdr::kPCIVendorID, 0x1D0F);
    start();
    // Selectors 1 and 2 return the vendor and subsystem vendor IDs in the upper 16 bits. Another
    // selector gives 0, and so does drive 8, which has an ID laid out but isn't an NVMe drive.
    EXPECT_EQ(OV_GetPhysicalDrivePCIValue(cda(), 7, 1), 0x1D0Fu * 65536);
    EXPECT_EQ(OV_GetPhysicalDrivePCIValue(cda(), 7, 2), 0x1AB2u << 16);
    EXPECT_EQ(OV_GetPhysicalDrivePCIValue(cda(), 7, 3), 0u);
    EXPECT_EQ(OV_GetPhysicalDrivePCIValue(cda(), 8, 1), 0u);
}

TEST_F(Drives, EnclosureConnectorLocationAndSanitizeLock) {
    drive(3).put_u8(pdr::kBoxIndex, 2).put_u8(pdr::kMoreDeviceFlags, 0x10).put_u8(pdr::kSanitizePolicy, 0x0C);
    drive(4).put_u8(pdr::kBoxIndex, 0);
    start();
    EXPECT_EQ(OV_GetPhysicalDeviceStorageEnclosureNumber(cda(), 3), 2u);
    // Drive 3 has bit 4 of the more flags set and gives 1, drive 4 has it clear and gives 2. An
    // unreadable drive gives 0, so it can be told from both.
    EXPECT_EQ(OV_GetPhysicalDeviceConnectorLocation(cda(), 3), 1u);
    EXPECT_EQ(OV_GetPhysicalDeviceConnectorLocation(cda(), 4), 2u);
    unreadable(9);
    EXPECT_EQ(OV_GetPhysicalDeviceStorageEnclosureNumber(cda(), 9), 0xFFFFu);
    EXPECT_EQ(OV_GetPhysicalDeviceConnectorLocation(cda(), 9), 0u);
    EXPECT_EQ(OV_GetPhysicalDriveSanitizeLock(cda(), 3), 3u) << "no sanitize lock support";

    fresh();
    pages({{0x4, 0x2, fx::page_data(4, {{2, 0x01}})}});
    // The setting is four bits wide: 0x4C >> 2 is 0x13, and masking with 0xF leaves 3. Bit 6 is
    // set to catch a missing mask.
    drive(3).put_u8(pdr::kSanitizePolicy, 0x0C | 0x40);
    // Has to follow drive(), which raises the limit to 384.
    identify().put_u16(id::kMaximumPhysicalDevicesSupported, 200);
    start();
    EXPECT_EQ(OV_GetPhysicalDriveSanitizeLock(cda(), 3), 3u) << "bits 2-5";
    EXPECT_EQ(OV_GetPhysicalDriveSanitizeLock(cda(), 250), 3u) << "beyond the controller's drives";
}

// ---- walks, descriptor and arrays

TEST_F(Drives, WalksArraysAndConnectors) {
    cfg::lay_out_arrays(ctrl());
    start();
    std::vector<uint16_t> walk;
    // The number just returned is passed back to get the next one, and the walk ends on the same
    // value it started with.
    for (uint16_t pd = OV_EnumerateControllerPhysicalDrives(cda(), kEnd); pd != kEnd;
         pd = OV_EnumerateControllerPhysicalDrives(cda(), pd))
        walk.push_back(pd);
    EXPECT_EQ(walk, (std::vector<uint16_t>{0, 1, 2, 3, 300}));
    EXPECT_EQ(OV_GetPhysicalDriveArray(cda(), 1), 0u);
    EXPECT_EQ(OV_GetPhysicalDriveArray(cda(), 3), 1u) << "a spare belongs to its array";
    EXPECT_EQ(OV_GetPhysicalDriveArray(cda(), 300), kEnd);

    // Drive 300 on connector numbers 1 (paths 0 and 2) and 2 (path 1).
    reply(300).put_u32(pdr::kConnectorInfo, 0xFF010201u);
    ASSERT_EQ(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    // The walk passes back a connector number, not a path, so a connector reached by two paths
    // must be given out once. Continuing from the second path's connector would otherwise return
    // to 1 and loop for ever.
    const uint16_t first = OV_EnumeratePhysicalDriveConnectors(cda(), 300, kEnd);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(OV_EnumeratePhysicalDriveConnectors(cda(), 300, first), 2u);
    // Path 2 is on connector 1 again: the walk ends instead of going round.
    EXPECT_EQ(OV_EnumeratePhysicalDriveConnectors(cda(), 300, 2), kEnd);
    EXPECT_EQ(OV_EnumeratePhysicalDriveConnectors(cda(), 300, 0), kEnd) << "a connector the drive does not use";
    EXPECT_EQ(OV_EnumeratePhysicalDriveConnectors(cda(), 384, kEnd), kEnd);
}

TEST_F(Drives, DescriptorOfADrive) {
    // Leaves drive 300 as the one device the controller lists, so a descriptor with another number
    // can't come from the default set.
    ctrl().physical().clear();
    ctrl().add_physical(sim::physical_drive(300, 2));
    drive(300);
    drive(9);
    start();
    SC_DEVICE_DESCRIPTOR* d = OV_GetPhysicalDriveDescriptor(cda(), 300);
    ASSERT_NE(d, nullptr);
    // The property is two bytes, low byte first: 0x2C and 0x01 make 300. Reading it byte by byte
    // doesn't depend on the host's byte order.
    uint8_t number[2] = {};
    EXPECT_EQ(SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, number, 2), 0u);
    EXPECT_EQ(number[0] | number[1] << 8, 300);
    // The second call returns the same pointer, because the descriptor belongs to the area. The
    // caller must not free it.
    EXPECT_EQ(OV_GetPhysicalDriveDescriptor(cda(), 300), d) << "kept in the area";
    EXPECT_EQ(OV_GetPhysicalDriveDescriptor(cda(), 384), nullptr);
}

// ---- LUNs

TEST_F(Drives, LunList) {
    // Drive 5: three LUNs, LUN 1 read, LUN 2 unreadable. Drive 6: one LUN.
    drive(5, 2, 2000, 0).put_u8(pdr::kMultiLUNCount, 3).put_u8(pdr::kWWID, 0x50);
    reply(5, 1) = reply(5);
    // Byte 12 is the last nonzero one, so the WWID text runs over 13 bytes, or 26 digits.
    reply(5, 1).put_u32(pdr::kTotalBlocks, 500).put_u8(pdr::kWWID, 0x51).put_u8(pdr::kWWID + 12, 0x77);
    // The LUN number goes into the third byte of the address, below the drive number, so just LUN
    // 2 of drive 5 fails.
    ctrl().set_bmic_error(fx::cmd::kIdentifyPhysicalDrive, (5u << 24) | (2u << 16), 0, sim::Reply::illegal_request());
    drive(6, 2, 1234, 0).put_u16(pdr::kBlockSize, 4096);
    start();
    PHYSICAL_DRIVE_LUN_INFO* list = nullptr;
    ASSERT_EQ(OV_GetPhysicalDriveLunInfo(cda(), 5, &list), 0u);
    ASSERT_NE(list, nullptr);
    // The count covers the LUNs that were read, not the entries: the list has room for all three,
    // and the third stays zero.
    EXPECT_EQ(list->count, 2u);
    EXPECT_EQ(list->entries[0].lun_number, 0u);
    EXPECT_EQ(list->entries[0].size_in_blocks, 2000u);
    EXPECT_EQ(list->entries[0].size_in_bytes, 2000u * 512);
    EXPECT_STREQ(list->entries[0].wwid_text, "5000000000000000");
    EXPECT_EQ(list->entries[1].lun_number, 1u);
    EXPECT_EQ(list->entries[1].size_in_blocks, 500u);
    EXPECT_EQ(list->entries[1].wwid[0], 0x51);
    EXPECT_STREQ(list->entries[1].wwid_text, "51000000000000000000000077");
    EXPECT_EQ(std::string(list->entries[1].unique_id_text).size(), 32u) << "a multi-LUN device's IDs are 16 bytes";
    EXPECT_EQ(list->entries[2].size_in_blocks, 0u) << "an unreadable LUN keeps its zero entry";
    // The caller owns the list and frees it before the pointer is used again for drive 6.
    _OV_free(list, __FILE__, __LINE__);

    ASSERT_EQ(OV_GetPhysicalDriveLunInfo(cda(), 6, &list), 0u);
    EXPECT_EQ(list->count, 1u);
    // Bytes follow the drive's own block size: 1234 * 4096 = 5054464.
    EXPECT_EQ(list->entries[0].size_in_bytes, 1234u * 4096);
    _OV_free(list, __FILE__, __LINE__);
    // This is the number the drive declares, so it includes the LUN that could not be read.
    EXPECT_EQ(OV_GetPhysicalDriveLUNCount(cda(), 5), 3u);
    EXPECT_EQ(OV_GetPhysicalDriveLUNCount(cda(), 6), 1u);

    EXPECT_EQ(OV_GetPhysicalDriveLunInfo(cda(), 6, nullptr), 1u);
    // An invalid pointer that isn't dereferenced here. Finding null afterwards shows that a
    // refused call clears the result, so a caller can't free an old list again.
    list = reinterpret_cast<PHYSICAL_DRIVE_LUN_INFO*>(0x1);
    EXPECT_EQ(OV_GetPhysicalDriveLunInfo(cda(), 384, &list), 2u);
    EXPECT_EQ(list, nullptr);
}

// ---- OEM data and statistics

TEST_F(Drives, OEMExtendedDataOfDrive300) {
    // Bit 7 of byte 1 says that the controller has OEM extended data. The drive's own identifier
    // must then match the controller's, which is why drive 4 gets nothing.
    pages({{0x6, 0x1, fx::page_data(3, {{1, 0x80}})}});  // OEM extended drive data; OEM identifier 1 by default
    drive(300).put_u8(pdr::kOEMID, 1);
    drive(4).put_u8(pdr::kOEMID, 2);
    // Drive 300 is split as for the identify command, 0x2C in the top byte and 0x100 in the index,
    // with a 1 in the low byte. The mark in the last of the 64 bytes shows that the whole reply is
    // handed over.
    ctrl().bmic_buffer(BMIC_SENSE_EXTENDED_DRIVE_DATA, 0x2C000001u, 0x100).resize(64).put_u8(63, 0x5A);
    start();
    uint8_t oem = 0;
    void* data = OV_GetPhysicalDriveOEMExtendedData(cda(), 300, &oem);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(oem, 1u);
    EXPECT_EQ(static_cast<uint8_t*>(data)[63], 0x5A);
    // The data belongs to the caller, who must free it.
    _OV_free(data, __FILE__, __LINE__);
    EXPECT_EQ(journal().count_bmic(BMIC_SENSE_EXTENDED_DRIVE_DATA, 0x2C000001u, 0x100), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveOEMExtendedData(cda(), 300, nullptr), nullptr);
    EXPECT_EQ(OV_GetPhysicalDriveOEMExtendedData(cda(), 4, &oem), nullptr) << "another OEM's drive";
    // The same call worked before and fails now, so the data is read anew and not kept in the
    // area.
    ctrl().set_bmic_error(BMIC_SENSE_EXTENDED_DRIVE_DATA, 0x2C000001u, 0x100, sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetPhysicalDriveOEMExtendedData(cda(), 300, &oem), nullptr);
}

TEST_F(Drives, MNPStatistics) {
    drive(5);
    sim::Buffer& stats = ctrl().bmic_buffer(BMIC_MNP_STATISTICS, (5u << 24) | 0x200, 0);
    // The values differ from one another, so two fields exchanged by the unpacking can't pass
    // unnoticed.
    stats.resize(512)
        .put_u32(68, 6000)  // minutes
        .put_u64(72, 0x1122334455667788ull)
        .put_u32(80, 0xA1)
        .put_u64(88, 77)
        .put_u16(150, 0xD1)
        .put_u16(152, 0xD2)
        .put_u16(156, 0xD3)
        .put_u32(166, 0xE1)
        .put_u32(182, 0xE2)
        .put_u16(198, 0xF1)
        .put_u16(202, 0xF2)
        .put_u16(206, 0xF3)
        .put_u32(208, 0xF4)
        .put_u32(212, 0xF5);
    drive(6).put_u8(pdr::kDriveStamped, 0);
    drive(7).put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 1);  // failed
    drive(380, 6);
    drive(300);
    start();
    PHYSICAL_DRIVE_MNP_STATISTICS r;
    // The fill shows whether fields without data are written: seek_errors must come out as 0, not
    // as 0xEE bytes.
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(OV_GetPhysicalDriveMNPStatistics(cda(), 5, &r), 1u);
    // The drive counts minutes: 6000 / 60 = 100 hours.
    EXPECT_EQ(r.reference_time_hours, 100u);
    EXPECT_EQ(r.sectors_read, 0x1122334455667788ull);
    EXPECT_EQ(r.hard_read_errors, 0xA1u);
    EXPECT_EQ(r.read_errors_ecc_corrected, 77u);
    EXPECT_EQ(r.drq_timeouts, 0xD1u);
    EXPECT_EQ(r.other_timeouts, 0xD2u);
    EXPECT_EQ(r.spin_retries, 0xD3u);
    EXPECT_EQ(r.not_ready_failures, 0xE1u);
    EXPECT_EQ(r.hot_plug_count, 0xE2u);
    EXPECT_EQ(r.media_failures, 0xF1u);
    EXPECT_EQ(r.aborted_command_failures, 0xF2u);
    EXPECT_EQ(r.bad_target_count, 0xF3u);
    EXPECT_EQ(r.predictive_failure_errors, 0xF4u);
    EXPECT_EQ(r.marked_bad_blocks, 0xF5u);
    EXPECT_EQ(r.seek_errors, 0u);
    EXPECT_EQ(journal().count_bmic(BMIC_MNP_STATISTICS, (5u << 24) | 0x200, 0), 1u);

    struct Case {
        const char* name;
        uint16_t pd;
        PHYSICAL_DRIVE_MNP_STATISTICS* record;
        uint32_t result;
    };
    // The codes follow the NVMe health read: 2 for a null record, 3 for a drive that can't be
    // asked, 4 for a failed one. None of these cases may send the command.
    const Case kCases[] = {
        {"null record", 5, nullptr, 2},
        {"never stamped", 6, &r, 3},
        {"a SEP", 380, &r, 3},
        {"beyond the records", 384, &r, 3},
        {"a failed drive", 7, &r, 4},
        // The command carries the drive number in 8 bits: drive 300 would read drive 44.
        {"drive 300", 300, &r, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Drops the successful read above, so the count of zero belongs to this case alone.
        sim::model().clear_journal();
        EXPECT_EQ(OV_GetPhysicalDriveMNPStatistics(cda(), c.pd, c.record), c.result);
        EXPECT_EQ(journal().count_bmic(BMIC_MNP_STATISTICS), 0u);
    }
    EXPECT_TRUE(kvtest::logged("MNP statistics cannot address pd 300\n"));
    ctrl().set_bmic_error(BMIC_MNP_STATISTICS, (5u << 24) | 0x200, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetPhysicalDriveMNPStatistics(cda(), 5, &r), 5u);
    // The single-value getter has no result code; a failed read shows as 0.
    EXPECT_EQ(OV_GetPhysicalDriveMNPStatistic(cda(), 5), 0u);
}

// ---- boot

TEST_F(Drives, BootCheckAndPriority) {
    // A host-exposed drive in mixed mode (dwMiscDriveFlags bit 8) with a boot volume ID.
    identify().put_u32(id::kYetMoreControllerFlags, identify().u32(id::kYetMoreControllerFlags) | (1u << 28));
    drive(3).put_u32(pdr::kMiscDriveFlags, 1u << 8);
    drive(4).put_u32(pdr::kMiscDriveFlags, 1u << 8);
    for (uint8_t i = 0; i < 16; ++i) reply(3).put_u8(pdr::kDeviceUniqueID + i, static_cast<uint8_t>(0x10 + i));
    // Stores the same 16-byte ID twice, at 156 and directly behind it at 172. They are the
    // controller's two boot volumes, so drive 3 matches both.
    for (uint8_t i = 0; i < 16; ++i)
        fx().controller_parameters().put_u8(156 + i, static_cast<uint8_t>(0x10 + i)).put_u8(172 + i, 0x10 + i);
    present({3, 4});
    start();
    // The mask picks three bits. 0x20000 and the informational severity must be set, and 0x4000
    // must be clear.
    EXPECT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), 3) & 0x24001, 0x20001u);
    // The priority is a pair of bits, 1 for primary and 2 for secondary, so a drive that matches
    // both gives 3.
    EXPECT_EQ(OV_GetPhysicalDriveBootPriority(cda(), 3), 3u) << "primary and secondary";
    EXPECT_EQ(OV_GetPhysicalDriveBootPriority(cda(), 4), 0u) << "a boot volume ID of zeros";
    // Drive 4 is exposed to the host in the same way, but its ID of zeros keeps it out of the
    // walk, which ends after drive 3.
    EXPECT_EQ(OV_EnumerateControllerBootablePhysicalDrives(cda(), kEnd), 3u);
    EXPECT_EQ(OV_EnumerateControllerBootablePhysicalDrives(cda(), 3), kEnd);
    char boot[33];
    EXPECT_STREQ(OV_GetControllerBootVolumeID(cda(), 1, boot, sizeof boot), "101112131415161718191A1B1C1D1E1F");
    // The selector names one volume, so 3 is not taken as "both" here and gives an empty text.
    EXPECT_STREQ(OV_GetControllerBootVolumeID(cda(), 3, boot, sizeof boot), "");
    // 32 digits need 33 bytes, so a size of 32 gives an empty text instead of a shortened ID.
    EXPECT_STREQ(OV_GetControllerBootVolumeID(cda(), 1, boot, 32), "");
}

}  // namespace
