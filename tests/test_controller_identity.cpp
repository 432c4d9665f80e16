// Controller identity as a host reads it: identification texts, firmware
// versions, sizes, the PCIe link, slot and PCI location, the adapter type, the
// array, logical-drive and physical-drive counts and the kind of a physical
// device, over identify fields laid out at their documented offsets.
#include <functional>
#include <string>
#include <vector>

#include "own_devices.h"

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace ident = sim::config::identity;
namespace pdr = sim::config::pd;

using TextGetter = char* (*)(PCDA, char*, uint32_t);

// Fixture for the getter tests. Table-driven tests call fresh() for each row, write the bytes
// under test, and only then call start(); the layout has to be finished before start() because the
// getters are asked through cda() afterwards.
class ControllerIdentity : public kvtest::OwnDevicesTest {
protected:
    // The long firmware fields: gate 286 open and dwExtraControllerFlags bit 29.
    void long_firmware_fields() {
        // Both words are read back and ORed, so the flag bits already laid out survive and only
        // the two gating bits are added. Call it between fresh() and start(), as the firmware
        // version test does.
        identify()
            .put_u32(id::kYetMoreControllerFlags,
                     identify().u32(id::kYetMoreControllerFlags) | id::kFixedFieldsLengthBit)
            .put_u32(id::kExtraControllerFlags, identify().u32(id::kExtraControllerFlags) | (1u << 29));
    }
    // The text a getter leaves in a buffer of `size` bytes (0xEE-filled first).
    static std::string read(TextGetter get, PCDA cda, uint32_t size) {
        // The fill makes an untouched buffer visible: a getter that writes nothing returns 0xEE
        // characters here, so an expected "" proves that the getter stored a terminator itself.
        // The getter is told `size`, while the vector holds one byte more.
        std::vector<char> buffer(size + 1, '\xEE');
        get(cda, buffer.data(), size);
        // The spare byte beyond the announced size ends the string, so text left without a
        // terminator compares as a mismatch instead of being read past the vector.
        buffer[size] = '\0';
        return std::string(buffer.data());
    }
};

// Each text field is tried at its width plus one byte and, for most, at the largest size that must
// be refused: 9 and 8 for the vendor, 17 and 16 for the product, 33 and 32 for the serial number.
TEST_F(ControllerIdentity, TextGettersConvertTheirFields) {
    struct Case {
        const char* name;
        TextGetter get;
        // Both buffers are passed because the serial number lies in the subsystem parameters and
        // the other texts in the identify data; a row writes to just one of them.
        std::function<void(sim::Buffer& identify, sim::Buffer& subsystem)> lay_out;
        uint32_t size;
        std::string text;
        const char* logged;  // fragment of an assertion line, or null
    };
    // The size check goes by the width of the field, not by the length of the text. "KVSIM" needs
    // 6 bytes with its terminator, yet a buffer of 8 is refused because the vendor field itself is
    // 8 bytes wide, and the result is empty rather than cut.
    const Case kCases[] = {
        {"vendor trimmed", OV_GetControllerVendorID,
         [](sim::Buffer& i, sim::Buffer&) { i.put_text(ident::kVendorID, "  KV SIM", 8); }, 9, "KV SIM", nullptr},
        {"vendor into 8 bytes", OV_GetControllerVendorID,
         [](sim::Buffer& i, sim::Buffer&) { i.put_text(ident::kVendorID, "KVSIM", 8); }, 8, "",
         "Assertion 'buffer_size > sizeof(cda->identify_controller_buffer.sVendorID)' failed: Destination for ctrl "
         "vendor ID not large enough\n"},
        {"product of 16 characters", OV_GetControllerProductID,
         [](sim::Buffer& i, sim::Buffer&) { i.put_text(ident::kProductID, "PSIM-RAID-16i-X2", 16); }, 17,
         "PSIM-RAID-16i-X2", nullptr},
        {"product into 16 bytes", OV_GetControllerProductID,
         [](sim::Buffer& i, sim::Buffer&) { i.put_text(ident::kProductID, "PSIM", 16); }, 16, "",
         "Destination for ctrl product ID not large enough\n"},
        {"serial stops at the first unprintable byte and keeps its spaces", OV_GetControllerSerialNumber,
         [](sim::Buffer&, sim::Buffer& s) { s.put_text(ident::kControllerSerialNumber, " SN 12\x01XYZ", 32, 0); }, 33,
         " SN 12", nullptr},
        {"serial of 32 printable bytes", OV_GetControllerSerialNumber,
         [](sim::Buffer&, sim::Buffer& s) {
             // The text fills all 32 bytes, so the field holds no terminator and the getter has to
             // stop at the field's end.
             s.put_text(ident::kControllerSerialNumber, "0123456789ABCDEF0123456789ABCDEF", 32);
         },
         33, "0123456789ABCDEF0123456789ABCDEF", nullptr},
        {"serial into 32 bytes", OV_GetControllerSerialNumber,
         [](sim::Buffer&, sim::Buffer& s) { s.put_text(ident::kControllerSerialNumber, "S", 32); }, 32, "",
         "sizeof(cda->sense_subsystem_parameters_buffer.sControllerSerialNumber)' failed: Destination for ctrl s/n not "
         "large enough\n"},
        {"time stamp up to its zero byte, untrimmed", OV_GetControllerFirmwareCompileTimeStamp,
         [](sim::Buffer& i, sim::Buffer&) { i.put_text(ident::kFirmwareCompileTimeStamp, " Dec 1 2026 ", 24, 0); }, 25,
         " Dec 1 2026 ", nullptr},
        {"hardware revision letter", OV_GetControllerHardwareRevision,
         [](sim::Buffer& i, sim::Buffer&) { i.put_u8(ident::kMarketingRevision, 'C'); }, 2, "C", nullptr},
        {"lower-case revision leaves the text empty", OV_GetControllerHardwareRevision,
         [](sim::Buffer& i, sim::Buffer&) { i.put_u8(ident::kMarketingRevision, 'a'); }, 2, "", nullptr},
        {"revision into 1 byte", OV_GetControllerHardwareRevision,
         [](sim::Buffer& i, sim::Buffer&) { i.put_u8(ident::kMarketingRevision, 'C'); }, 1, "",
         "Assertion 'buffer_size > 1' failed: Destination for ctrl hw rev not large enough\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Runs before start(), so the controller is initialised with the row's bytes already in
        // place.
        c.lay_out(identify(), fx().subsystem_parameters());
        start();
        EXPECT_EQ(read(c.get, cda(), c.size), c.text);
        // A row without a fragment must also be silent. This separates the lower-case revision,
        // which is empty without complaint, from the refused buffers, which are empty with an
        // assertion line.
        if (c.logged)
            EXPECT_TRUE(kvtest::logged(c.logged)) << kvtest::all_log();
        else
            EXPECT_FALSE(kvtest::logged("Assertion")) << kvtest::all_log();
    }
}

// A null buffer comes back as null with a logged assertion, and a zero size returns the caller's
// pointer with its contents unchanged. Both calls must return normally, since the assertion is
// only logged.
TEST_F(ControllerIdentity, NullAndEmptyBuffersAreLeftAlone) {
    start();
    EXPECT_EQ(OV_GetControllerVendorID(cda(), nullptr, 20), nullptr);
    EXPECT_TRUE(kvtest::logged("Assertion 'vendor_id_buffer != NULL' failed: Destination for ctrl vendor ID NULL\n"));
    char keep[4] = {'x', 'y', 'z', 0};
    EXPECT_EQ(OV_GetControllerSerialNumber(cda(), keep, 0), keep);
    EXPECT_STREQ(keep, "xyz");
    // This getter returns a number, not the buffer. Without a usable buffer it reports 3, the same
    // value that a product with an unrecognised first letter gets.
    EXPECT_EQ(OV_GetControllerAdapterType(cda(), nullptr, 8), 3u);
    EXPECT_TRUE(kvtest::logged("Destination for ctrl adapter type NULL\n"));
    EXPECT_EQ(OV_GetControllerAdapterType(cda(), keep, 0), 3u);
    EXPECT_TRUE(kvtest::logged("Assertion 'buffer_size > 0' failed: Empty buffer for adapter type\n"));
}

// The family text is laid out in both passes, so the empty result without support comes from the
// feature page and not from an empty field.
TEST_F(ControllerIdentity, FamilyIDOnlyWhenTheControllerNamesItsFamily) {
    for (bool supported : {false, true}) {
        SCOPED_TRACE(supported);
        fresh();
        fx::FeaturePages pages = fx::default_feature_pages();
        // This page entry is the only difference between the two passes.
        if (supported) pages.page(0xC, 0x1, fx::page_data(9, {{3, 0x02}}));
        fx().feature_pages(pages);
        identify().put_text(ident::kFamilyID, "Family Nine", 32);
        start();
        EXPECT_EQ(read(OV_GetControllerFamilyID, cda(), 33), supported ? "Family Nine" : "");
    }
}

// Every row lays out the short fields, the long fields and the build number together with
// different contents, so the text returned shows which field was read.
TEST_F(ControllerIdentity, FirmwareVersionsShortAndLong) {
    struct Case {
        const char* name;
        bool long_fields;
        uint32_t size;
        std::string running, pending;
    };
    // Four characters and a terminator just fit 5 bytes. In long mode the same 5 bytes give an
    // empty text: the getter does not fall back to the short "5.32", although that would fit.
    const Case kCases[] = {
        {"short fields in 5 bytes", false, 5, "5.32", "5.30"},
        {"long fields", true, 33, "5.32-1234 build 7", "5.40-0001"},
        {"long fields into 5 bytes stay empty", true, 5, "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        identify()
            .put_text(id::kShortRAMFirmwareRev, "5.32", 4)
            .put_text(ident::kShortROMFirmwareRev, "5.30", 4)
            .put_text(id::kFWTag, "5.32-1234 build 7", 32)
            .put_text(ident::kPendingFirmwareVersion, "5.40-0001", 32)
            .put_u16(ident::kFirmwareBuildNumber, 77);
        if (c.long_fields) long_firmware_fields();
        start();
        EXPECT_EQ(read(OV_GetControllerFirmwareVersion, cda(), c.size), c.running);
        EXPECT_EQ(read(OV_GetControllerPendingFirmwareVersion, cda(), c.size), c.pending);
        // The 77 is present in each row, but with the long fields active the getter reports 0
        // instead.
        EXPECT_EQ(OV_GetControllerFirmwareBuildNumber(cda()), c.long_fields ? 0u : 77u);
        if (c.running.empty())
            EXPECT_TRUE(kvtest::logged("Destination for ctrl fw (5) version not large enough (32)\n"));
    }
}

TEST_F(ControllerIdentity, SizesAndTheLink) {
    struct Case {
        const char* name;
        uint8_t generation, width;
        uint32_t speed;
    };
    // The speed is a rate per lane times the width: 250 for generation 1, 500 for 2, 985 for 3 and
    // 1969 for 4, so 16 lanes of generation 4 give 16 * 1969 = 31504. An unknown generation or a
    // width of 0 gives 0.
    const Case kCases[] = {
        {"generation 1, 4 lanes", 1, 4, 1000},
        {"generation 2, 8 lanes", 2, 8, 4000},
        {"generation 3, 8 lanes", 3, 8, 7880},
        {"generation 4, 16 lanes", 4, 16, 31504},
        {"generation 5 is not known", 5, 8, 0},
        {"no lanes", 3, 0, 0},
        {"generation 0", 0, 8, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        identify()
            .put_u8(id::kPCIEGeneration, c.generation)
            .put_u8(ident::kPCIEWidth, c.width)
            .put_u16(ident::kTotalAvailableMemorySize, 8192);
        start();
        EXPECT_EQ(OV_GetPCIeNegotiatedSpeed(cda()), c.speed);
        // The width is reported as laid out even where the speed is 0, as in the generation 5 row
        // with its 8 lanes.
        EXPECT_EQ(OV_GetPCIeWidth(cda()), c.width);
        EXPECT_EQ(OV_GetControllerMemorySizeMB(cda()), 8192u);
    }
}

TEST_F(ControllerIdentity, FlashSizeByFamily) {
    struct Case {
        const char* name;
        uint16_t vendor, device;
        uint32_t fixed_length;
        uint8_t family;
        uint32_t flash;
    };
    // The first two rows share one PCI identity and differ only in the structure length, 292
    // against 300, which moves the controller from family 3 to 4 and the flash size from 0 to 16.
    // The other rows share length 320 and are told apart by the device number.
    const Case kCases[] = {
        {"family 3", 0x9005, 0x1111, 292, 3, 0},  {"family 4", 0x9005, 0x1111, 300, 4, 16},
        {"family 6", 0x9005, 0x028D, 320, 6, 16}, {"family 7", 0x9005, 0x028F, 320, 7, 32},
        {"family 9", 0x9005, 0x8260, 320, 9, 32},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Feature pages are switched off so that the family has to follow from the PCI identity
        // and the structure length alone.
        fx().pci_identity(c.vendor, c.device).fixed_structure_length(c.fixed_length).feature_pages_supported(false);
        start();
        // The family is checked first, because the expected flash size means something only if the
        // row really produced the family it names.
        ASSERT_EQ(family(), c.family);
        EXPECT_EQ(OV_GetControllerFlashSizeMB(cda()), c.flash);
    }
}

TEST_F(ControllerIdentity, SlotNumber) {
    struct Case {
        const char* name;
        uint32_t fixed_length;
        uint8_t slot;
        uint16_t extended_slot;
        bool software_raid;
        uint32_t size;
        std::string text;
    };
    // The structure length picks the field: up to 453 the slot byte counts, from 454 the extended
    // word. Absence is 255 in the byte and 0xFFFF in the word. The buffer must hold "UNKNOWN" with
    // its terminator, 8 bytes, whatever the slot is, so 7 bytes are refused even for "3".
    const Case kCases[] = {
        {"453 reads the byte", 453, 3, 12, false, 8, "3"},
        {"454 reads the word", 454, 3, 12, false, 8, "12"},
        {"slot 31 of a software RAID", 320, 31, 0, true, 8, "0b"},
        {"slot 31 of a hardware controller", 320, 31, 0, false, 8, "31"},
        {"no byte slot and no descriptor slot", 320, 255, 0, false, 8, "UNKNOWN"},
        {"no word slot", 500, 3, 0xFFFF, false, 8, "UNKNOWN"},
        {"7 bytes stay empty", 320, 3, 0, false, 7, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        fx().fixed_structure_length(c.fixed_length);
        // Both slot fields are written in each row, with different values in the first two, so
        // reading the wrong one would show.
        identify().put_u8(ident::kPCISlot, c.slot).put_u16(ident::kExtendedPCISlot, c.extended_slot);
        fx::FeaturePages pages = fx::default_feature_pages();
        // The software RAID mark comes from this feature page; it alone turns slot 31 from "31"
        // into "0b".
        if (c.software_raid) pages.page(0xA, 0x1, fx::page_data(4, {{0, 0x01}}));
        fx().feature_pages(pages);
        start();
        EXPECT_EQ(read(OV_GetControllerSlotNumber, cda(), c.size), c.text);
    }
    // Only the 7-byte row, the last in the table, passes a buffer small enough to log this.
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size >= sizeof(\"UNKNOWN\")' failed: Destination for ctrl slot "
                       "number not large enough\n"));
}

// A controller descriptor of the default controller with the platform's slot
// and PCI location properties.
class DescriptorProperties : public ControllerIdentity {
protected:
    // Initialises the CDA from a descriptor built by the test instead of through start(), which is
    // why initialized_ is set by hand. The log is cleared after initialisation, so later log
    // checks see only what the getters write.
    uint32_t init_with(const kvtest::DescriptorBytes& d) {
        // This frees the descriptor of the previous row, so callers run uninit() first and no
        // initialised CDA is left from it.
        descriptor_.reset(d.heap());
        initialized_ = true;
        const uint32_t result = OV_InitializeCDA(cda(), descriptor_.get());
        kvtest::captured().clear();
        return result;
    }
    // Builds the default descriptor with another PCI location. `location` must have exactly 8
    // bytes, since they are copied over the last 8 of the descriptor and a longer vector would
    // write past its end. Further entries may be added only to the result, after the copy, or the
    // tail would no longer be the location.
    static kvtest::DescriptorBytes with(std::vector<uint8_t> location) {
        std::vector<uint8_t> uuid(16);
        for (size_t i = 0; i < 16; ++i) uuid[i] = static_cast<uint8_t>(sim::defaults::kUuidSeed + i);
        kvtest::DescriptorBytes d =
            kvtest::controller_descriptor(sim::defaults::kPcieEid, sim::defaults::kI2cEid, uuid);
        // The location entry (0x41) is the last one: replace its 8 bytes.
        std::copy(location.begin(), location.end(), d.bytes.end() - 8);
        return d;
    }
    // The order matters: the CDA is uninitialised while its descriptor still exists, then the
    // descriptor is freed, then the base fixture is torn down.
    void TearDown() override {
        uninit();
        descriptor_.reset();
        ControllerIdentity::TearDown();
    }
    // Owns the descriptor that the current CDA was initialised from, until the next init_with() or
    // TearDown().
    kvtest::DescriptorPtr descriptor_;
};

TEST_F(DescriptorProperties, PCILocation) {
    struct Case {
        const char* name;
        std::vector<uint8_t> location;  // function, device, bus, segment (u16)
        uint32_t size;
        std::string text;
    };
    // The text is segment:bus:device.function, the reverse of the byte order. In the second row
    // the bytes 1, 2, 0x41 and the little-endian word 0x0001 become segment 1, bus 65, device 2,
    // function 1.
    const Case kCases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, 17, "0:0:0.0"},
        {"function, device, bus, segment", {1, 2, 0x41, 0x01, 0x00, 0, 0, 0}, 17, "1:65:2.1"},
        {"16 bytes stay empty", {1, 2, 0x41, 0x01, 0x00, 0, 0, 0}, 16, ""},
        // 17 characters do not fit 17 bytes with their terminator: left out, not cut.
        {"the longest location into 17 bytes", {255, 255, 255, 0xFF, 0xFF, 0, 0, 0}, 17, ""},
        {"the longest location into 18 bytes", {255, 255, 255, 0xFF, 0xFF, 0, 0, 0}, 18, "65535:255:255.255"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uninit();
        ASSERT_EQ(init_with(with(c.location)), OV_CDA_READY);
        EXPECT_EQ(read(OV_GetControllerPCILocation, cda(), c.size), c.text);
        // The two empty results have different causes. At 16 bytes the size check fails and is
        // logged; at 17 bytes the check passes and the longest text is dropped silently, so no
        // assertion may appear.
        EXPECT_EQ(kvtest::logged("Assertion 'buffer_size > 16' failed: Destination for ctrl PCI location not large "
                                 "enough\n"),
                  c.size < 17);
    }
}

TEST_F(DescriptorProperties, SlotFromTheDescriptorWhenTheControllerHasNone) {
    struct Case {
        const char* name;
        std::vector<uint8_t> kind;
        bool number;
        std::string text;
    };
    const Case kCases[] = {
        {"slot kind S", {'S', 0, 0, 0}, true, "7"},
        {"slot kind M", {'M', 0, 0, 0}, true, "7"},
        {"another kind", {'X', 0, 0, 0}, true, "UNKNOWN"},
        {"no number", {'S', 0, 0, 0}, false, "UNKNOWN"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uninit();
        // 255 means that the identify data names no slot, which sends the getter on to the
        // descriptor.
        identify().put_u8(ident::kPCISlot, 255);
        kvtest::DescriptorBytes d = with(std::vector<uint8_t>(8, 0));
        // The descriptor slot needs both entries: 0x42 with kind S or M, and 0x43 with the number.
        // Kind X with a number, or kind S without one, ends in "UNKNOWN".
        d.entry(0x42, c.kind);
        if (c.number) d.entry(0x43, {7, 0, 0, 0});
        ASSERT_EQ(init_with(d), OV_CDA_READY);
        EXPECT_EQ(read(OV_GetControllerSlotNumber, cda(), 8), c.text);
    }
}

TEST_F(ControllerIdentity, HardwareMinorRevision) {
    // Without minor revisions the buffer is not touched.
    start();
    char buffer[8];
    // The fill has to be a known character here because the expectation is that nothing is
    // written, not even a terminator.
    std::memset(buffer, 'x', sizeof buffer);
    OV_GetControllerHardwareMinorRevision(cda(), buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], 'x');

    fresh();
    fx::FeaturePages pages = fx::default_feature_pages();
    // This page entry makes the minor revision available, so the second half of the test gets text
    // where the first half got none.
    pages.page(0xE, 0x4, fx::page_data(4, {{0, 0x04}}));
    fx().feature_pages(pages);
    // 255 is the longest value of a byte: three digits and a terminator fill 4 bytes exactly, and
    // 3 bytes are refused.
    identify().put_u8(ident::kMarketingRevisionMinor, 255);
    start();
    EXPECT_EQ(read(OV_GetControllerHardwareMinorRevision, cda(), 4), "255");
    EXPECT_EQ(read(OV_GetControllerHardwareMinorRevision, cda(), 3), "");
    EXPECT_TRUE(kvtest::logged("Destination for ctrl hw minor rev not large enough\n"));
}

TEST_F(ControllerIdentity, AdapterTypeFromTheProductsFirstLetter) {
    struct Case {
        const char* product;
        uint32_t type;
    };
    // The letters P, H and B map to 0, 1 and 2, and anything else, including an empty product, to
    // 3. "  P" gives 0, so leading blanks are skipped before the letter is judged.
    const Case kCases[] = {{"PSIM", 0}, {"HSIM", 1}, {"BSIM", 2}, {"XSIM", 3}, {"", 3}, {"  P", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.product);
        fresh();
        identify().put_text(ident::kProductID, c.product, 16);
        start();
        // 17 bytes hold the 16-byte product field and its terminator, the least that the getter
        // accepts.
        char buffer[17];
        EXPECT_EQ(OV_GetControllerAdapterType(cda(), buffer, sizeof buffer), c.type);
        // A buffer too small for the product text leaves the type unknown.
        EXPECT_EQ(OV_GetControllerAdapterType(cda(), buffer, 16), 3u);
    }
}

TEST_F(ControllerIdentity, KindOfAPhysicalDevice) {
    struct Case {
        uint8_t type;
        uint32_t kind;
    };
    // Device types 1, 2 and 9 share kind 0. A kind of 255 means unknown and must not be confused
    // with device type 255, which is a known type of kind 5. The types 0, 3 and 10 check values
    // next to the known ones.
    const Case kCases[] = {{1, 0}, {2, 0},   {9, 0},   {5, 1},   {6, 2},   {7, 3},
                           {8, 4}, {255, 5}, {0, 255}, {3, 255}, {10, 255}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        fresh();
        cfg::lay_out_drive(ctrl(), 300, c.type, "S", 100, 0);
        start();
        EXPECT_EQ(OV_PhysicalDeviceType(cda(), 300), c.kind);
    }
    // These last checks run on the controller that the final row started. Drive number 384 has no
    // known kind, and neither has drive 5 once its identify command is made to fail; the drive
    // number sits in the top byte of the value that selects the failing request.
    EXPECT_EQ(OV_PhysicalDeviceType(cda(), 384), 255u);
    ctrl().set_bmic_error(fx::cmd::kIdentifyPhysicalDrive, 5u << 24, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_PhysicalDeviceType(cda(), 5), 255u);
}

TEST_F(ControllerIdentity, CountsOfTheConfiguration) {
    // Logical drives 0, 1 (array A on drives 0, 1) and 3 (array B on drive 2,
    // spare 3); drive 300 unassigned; SEP 380 and expander 381 in the non-disk map.
    cfg::lay_out_arrays(ctrl());
    constexpr size_t kNonDiskAt = 800;
    // The map holds one bit per device number. Number 380 lies in byte 380 / 8 = 47 at bit 380 % 8
    // = 4, and 381 is bit 5 of the same byte, so 0x30 marks both.
    identify().put_u16(id::kOffsetToExtendedNonDiskMap, kNonDiskAt).put_u8(kNonDiskAt + 380 / 8, 0x30);
    start();
    struct Case {
        uint8_t mask;
        uint16_t count;
    };
    // Each mask bit selects one group of drives and the counts add up: bit 1 gives 1 and bit 2
    // gives 3, so mask 3 gives 4, and mask 255 adds the one drive of bit 8 for 5. Mask 0 selects
    // nothing.
    const Case kCases[] = {{1, 1}, {2, 3}, {3, 4}, {4, 0}, {8, 1}, {16, 0}, {255, 5}, {0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.mask));
        EXPECT_EQ(OV_GetControllerPhysicalDriveCount(cda(), c.mask), c.count);
    }
    EXPECT_EQ(OV_GetControllerUnassignedPhysicalDriveCount(cda()), 1u);
    EXPECT_EQ(OV_GetControllerDataPhysicalDriveCount(cda()), 3u);
    EXPECT_EQ(OV_GetControllerSparePhysicalDriveCount(cda()), 1u);
    EXPECT_EQ(OV_GetControllerTotalPhysicalDriveCount(cda()), 5u);
    // Devices include the two entries of the non-disk map: 5 drives + 2 = 7. The drive total above
    // leaves them out.
    EXPECT_EQ(OV_GetControllerPhysicalDeviceCount(cda()), 7u);
    EXPECT_EQ(OV_GetControllerDataArrayCount(cda()), 2u);
    EXPECT_EQ(OV_GetControllerCacheArrayCount(cda()), 0u);
    EXPECT_EQ(OV_GetControllerOfflineArrayCount(cda()), 0u);
    EXPECT_EQ(OV_GetControllerTotalArrayCount(cda()), 2u);
    EXPECT_EQ(OV_GetControllerArrayCount(cda(), 0x1), 2u);
    EXPECT_EQ(OV_GetControllerArrayCount(cda(), 0x2), 0u);
    // The logical drive numbers have a gap at 2, so 3 shows that existing drives are counted; the
    // highest number plus one would be 4.
    EXPECT_EQ(OV_GetControllerLogicalDriveCounts(cda()), 3u);
}

TEST_F(ControllerIdentity, NothingFromAnUnreadableIdentify) {
    start();
    // The error is set after a successful start(), so the CDA has already been filled once. The
    // getters must then give zeros and empty texts after the failed re-initialisation, not values
    // kept from the first read.
    ctrl().set_bmic_error(fx::cmd::kIdentifyController, 0, 0, sim::Reply::illegal_request());
    ASSERT_NE(OV_ReInitializeCDA(cda()), OV_CDA_READY);
    EXPECT_EQ(OV_GetControllerMemorySizeMB(cda()), 0u);
    EXPECT_EQ(OV_GetControllerFlashSizeMB(cda()), 0u);
    EXPECT_EQ(OV_GetPCIeNegotiatedSpeed(cda()), 0u);
    EXPECT_EQ(OV_GetControllerFirmwareBuildNumber(cda()), 0u);
    EXPECT_EQ(read(OV_GetControllerVendorID, cda(), 9), "");
    // The slot keeps its own text for a missing value, while the vendor ID above is simply empty.
    EXPECT_EQ(read(OV_GetControllerSlotNumber, cda(), 8), "UNKNOWN");
    EXPECT_EQ(OV_GetControllerTotalPhysicalDriveCount(cda()), 0u);
}

// What a host program finds on the default server.
class DefaultServer : public kvtest::LogTest {};

// Walks the path of a host program: list the controllers, initialise a CDA for each descriptor,
// query it and release it. One string per controller is collected, and comparing the whole vector
// checks the number and order of controllers as well as their contents.
TEST_F(DefaultServer, IdentityOfBothControllers) {
    sim::load_default();
    SC_DEVICE_LIST* list = SC_CreateControllerDescriptorList();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> seen;
    for (SC_DEVICE_LIST_NODE* n = list->head; n; n = n->next) {
        // The caller provides the memory for the CDA, and its size is known only at run time. The
        // block lives until the end of the loop pass, after OV_UnInitializeCDA has run.
        std::vector<uint8_t> block(OV_GetCDASize());
        PCDA cda = reinterpret_cast<PCDA>(block.data());
        ASSERT_EQ(OV_InitializeCDA(cda, n->descriptor), OV_CDA_READY);
        // Each buffer is the field width plus a terminator: 16 + 1 for the product and 32 + 1 for
        // the other two. With 33 bytes the firmware getter works for short and long version fields
        // alike.
        char product[17], serial[33], firmware[33];
        OV_GetControllerProductID(cda, product, sizeof product);
        OV_GetControllerSerialNumber(cda, serial, sizeof serial);
        OV_GetControllerFirmwareVersion(cda, firmware, sizeof firmware);
        seen.push_back(std::string(product) + "/" + serial + "/" + firmware + "/" +
                       std::to_string(OV_GetControllerTotalPhysicalDriveCount(cda)) + "/" +
                       std::to_string(OV_GetControllerPhysicalDeviceCount(cda)));
        OV_UnInitializeCDA(cda);
    }
    // The list is destroyed only after the loop, since the nodes and descriptors used in it belong
    // to the list.
    SC_DestroyDeviceDescriptorList(list);
    EXPECT_EQ(seen, (std::vector<std::string>{"PSIM RAID 16i/KVSIM0000000001/5.32/9/11",
                                              "HSIM HBA 8i/KVSIM0000000002/3.10/2/2"}));
}

}  // namespace
