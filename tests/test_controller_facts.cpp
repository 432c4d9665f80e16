// Controller facts: identity fields behind their published lengths, PCIe
// settings, policies, text getters, the clock, temperature sensors,
// manufacturing data, the out-of-band interface, SPDM and managed NVMe drives.
#include <cstdlib>
#include <ctime>
#include <functional>

#include "facts_fixture.h"
#include "kv_test.h"

namespace {

namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace facts = sim::facts;
using sim::Bytes;

// Documented offsets these getters read.
namespace ic {  // IDENTIFY_CONTROLLER
// Byte offsets into the structure. A field counts as published only when the fixed structure
// length is greater than its threshold, which is usually its own offset: the link width at 377
// needs a length of 378 or more.
constexpr size_t kCPLDRevision = 111, kActiveROMStatus = 133, kControllerPostStatus = 134, kLastLockup = 188;
constexpr size_t kExtendedLastLockup = 224, kPCIEWidth = 291, kSimultaneousSpinupCount = 357;
constexpr size_t kDriveSpinupDelay = 361, kPCISSDeviceID = 369, kPCISSVendorID = 371, kPCIMaxLinkRate = 373;
constexpr size_t kPCIMaxLinkWidth = 377, kPendingStamp = 487, kCurrentStamp = 491, kRebootReason = 527;
constexpr size_t kNANDType = 565, kNORType = 597;
}  // namespace ic
namespace cp {  // CONTROLLER_PARAMETERS
// kRTCCentury starts a run of seven 32-bit clock fields, from 228 up to 256. kOrdering is the
// active setting, and the byte after it, 291, is the pending one.
constexpr size_t kMoreNVRAMFlags = 200, kRTCCentury = 228, kExpanderMinimum = 286, kScanTimeout = 288;
constexpr size_t kOrdering = 290, kPayload = 292, kReadRequest = 293, kMRRSOverride = 294, kPrebootHealth = 295;
}  // namespace cp
namespace sp {  // SUBSYSTEM_PARAMETERS
// The driver version is a 32-byte text, so a structure that holds it whole is 1712 + 32 = 1744
// bytes long.
constexpr size_t kPortName = 36, kNVRAMRevision = 209, kTotalStructureLength = 704, kDriverVersion = 1712;
}

// Gives a test a controller whose capabilities are all laid out before the library reads it. A
// test writes bytes through identify(), parameters() or subsystem(), then calls start(), then
// queries cda(). Changes to these structures or to the feature pages need another start() before
// the getters are asked again, while the replies to sensor, SPDM and drive list reads can be
// changed in between.
class FactsTest : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        fx().feature_pages(facts::facts_pages());
        // The bit is OR-ed into the flags already there, so the fixture's other bits survive.
        // Without it the fixed length is not taken as valid, and a getter such as the NVRAM error
        // one answers 254.
        fx().identify().put_u32(id::kYetMoreControllerFlags,
                                fx().identify().u32(id::kYetMoreControllerFlags) | id::kFixedFieldsLengthBit);
        // 700 lies beyond the last field used here, the NOR type, which ends at 597 + 32 = 629.
        // Tests of missing fields shorten it.
        fx().fixed_structure_length(700);
    }
    sim::Buffer& identify() { return fx().identify(); }
    sim::Buffer& parameters() { return fx().controller_parameters(); }
    sim::Buffer& subsystem() { return fx().subsystem_parameters(); }
    // The area afresh, with what the test laid out since.
    void start() {
        // The old area is closed before a new one is opened, so the values the getters see come
        // from the bytes as they stand now.
        uninit();
        ASSERT_EQ(init(), 1u);
    }
};

// A getter that may not touch a buffer of `size` bytes answers with a constant
// empty text of its own.
void expect_left_alone(const std::function<const char*(char*, uint32_t)>& get, uint32_t size) {
    // The buffer is larger than the sizes passed in, so a getter that wrongly wrote to it would
    // spoil the 'x' and not the stack.
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    const char* answer = get(buffer, size);
    // The address is compared as well as the text, because an empty string written into the
    // caller's buffer would also compare equal to "".
    EXPECT_NE(answer, buffer);
    EXPECT_STREQ(answer, "");
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(FactsTest, IdentifyFieldsAtTheirOffsets) {
    identify()
        .put_u8(ic::kCPLDRevision, 0x17)
        .put_u16(ic::kPCISSDeviceID, 0x1234)
        .put_u16(ic::kPCISSVendorID, 0x1590)
        .put_u32(ic::kPCIMaxLinkRate, 8)
        .put_u32(ic::kPCIMaxLinkWidth, 16)
        .put_u8(id::kPCIEGeneration, 4)
        .put_u8(ic::kPCIEWidth, 8)
        .put_u32(ic::kSimultaneousSpinupCount, 6)
        .put_u32(ic::kDriveSpinupDelay, 1500)
        .put_u32(ic::kPendingStamp, 0xAABBCCDD)
        .put_u32(ic::kCurrentStamp, 0x11223344);
    subsystem().put_u8(sp::kNVRAMRevision, 0x42);
    start();
    // std::function lets plain getters and lambdas that bind a selector share one table and one
    // loop.
    struct Case {
        const char* name;
        std::function<uint32_t(PCDA)> get;
        uint32_t expected;
    };
    // A PCI pair comes back as one word with the vendor in the high half: 0x1590 and 0x1234 give
    // 0x15901234. The main vendor and device pair is not written by this test, so its expected
    // value rests on what the fixture lays out.
    const Case cases[] = {
        {"CPLD revision", OV_GetControllerCPLDRevision, 0x17},
        {"platform NVRAM revision", OV_GetControllerPlatformNVRAMRevision, 0x42},
        {"vendor and device", [](PCDA c) { return OV_GetControllerPCIValue(c, 1); }, 0x90058260},
        {"subsystem vendor and device", [](PCDA c) { return OV_GetControllerPCIValue(c, 2); }, 0x15901234},
        {"max link rate", [](PCDA c) { return OV_GetControllerPCIValue(c, 3); }, 8},
        {"max link width", [](PCDA c) { return OV_GetControllerPCIValue(c, 4); }, 16},
        {"generation", [](PCDA c) { return OV_GetControllerPCIValue(c, 5); }, 4},
        {"width", [](PCDA c) { return OV_GetControllerPCIValue(c, 6); }, 8},
        {"simultaneous spin-up", [](PCDA c) { return OV_GetControllerSpinupParameter(c, 1); }, 6},
        {"spin-up delay", [](PCDA c) { return OV_GetControllerSpinupParameter(c, 2); }, 1500},
        {"pending stamp", OV_GetControllerPendingFirmwareComparisonStamp, 0xAABBCCDD},
        {"current stamp", OV_GetControllerFirmwareComparisonStamp, 0x11223344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get(cda()), c.expected);
    }
    // Right values are not enough: the simulated controller must also have recorded no violation
    // while the library talked to it.
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

// Each value needs the identify structure to be longer than its threshold:
// at the threshold it is 0 with its own line, one past it the value shows.
TEST_F(FactsTest, ValuesBeyondThePublishedLengthAreRefusedWithTheirLine) {
    // `line` is the text logged on refusal, after the common assertion prefix. Null means that the
    // getter gives 0 without logging an assertion.
    struct Case {
        const char* name;
        std::function<uint32_t(PCDA)> get;
        uint32_t threshold;
        const char* line;
    };
    // The inner lambda captures the selector by value, since the parameter is gone by the time the
    // table calls it.
    auto pci = [](uint32_t s) { return [s](PCDA c) { return OV_GetControllerPCIValue(c, s); }; };
    auto spin = [](uint32_t s) { return [s](PCDA c) { return OV_GetControllerSpinupParameter(c, s); }; };
    // Thresholds follow the field offsets, with one exception: the spin-up count sits at 357 but
    // shares the threshold of the delay, 361. At a length of 361 the count is therefore refused
    // although its four bytes are inside.
    const Case cases[] = {
        {"selector 1", pci(1), 365,
         "dwFixedStructureLength > 365' failed: Ctrl does not report PCI vendor/device id values\n"},
        {"selector 2", pci(2), 369,
         "dwFixedStructureLength > 369' failed: Ctrl does not report PCI SS vendor/device id values\n"},
        {"selector 3", pci(3), 373,
         "dwFixedStructureLength > 373' failed: Ctrl does not report PCI max link rate value\n"},
        {"selector 4", pci(4), 377,
         "dwFixedStructureLength > 377' failed: Ctrl does not report PCI max link width value\n"},
        {"selector 5", pci(5), 290,
         "dwFixedStructureLength > 290' failed: Ctrl does not report PCI generation value\n"},
        {"selector 6", pci(6), 291, "dwFixedStructureLength > 291' failed: Ctrl does not report PCI width value\n"},
        {"spin-up count", spin(1), 361,
         "dwFixedStructureLength > 361' failed: Spinup params are not published by this ctrl\n"},
        {"spin-up delay", spin(2), 361,
         "dwFixedStructureLength > 361' failed: Spinup params are not published by this ctrl\n"},
        {"current stamp", OV_GetControllerFirmwareComparisonStamp, 491, nullptr},
        {"pending stamp", OV_GetControllerPendingFirmwareComparisonStamp, 487, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field reads 0xEE bytes, so any value shows as non-zero.
        for (size_t off :
             {ic::kSimultaneousSpinupCount, ic::kDriveSpinupDelay, size_t{365}, size_t{367}, ic::kPCISSDeviceID,
              ic::kPCISSVendorID, ic::kPCIMaxLinkRate, ic::kPCIMaxLinkWidth, ic::kPendingStamp, ic::kCurrentStamp})
            identify().put_u32(off, 0xEEEEEEEE);
        // These two are neighbouring single bytes at 290 and 291, so they are written as bytes.
        // The 32-bit writes above overlap in places, which does no harm as every byte gets the
        // same value.
        identify().put_u8(id::kPCIEGeneration, 0xEE).put_u8(ic::kPCIEWidth, 0xEE);
        // Both sides of the limit are tried. For selector 4, length 377 gives 0 and length 378
        // gives the value, so the comparison is strict and looks at where the field starts.
        fx().fixed_structure_length(c.threshold);
        start();
        EXPECT_EQ(c.get(cda()), 0u);
        if (c.line) {
            EXPECT_TRUE(kvtest::logged(std::string("Assertion 'cda->identify_controller_buffer.") + c.line))
                << kvtest::all_log();
        } else {
            EXPECT_FALSE(kvtest::logged("Assertion")) << kvtest::all_log();
        }
        fx().fixed_structure_length(c.threshold + 1);
        start();
        EXPECT_NE(c.get(cda()), 0u);
        // This can hold only if start() drops the lines logged by the refused call above. Tests
        // that do not restart between two calls clear captured() themselves.
        EXPECT_FALSE(kvtest::logged("Assertion")) << kvtest::all_log();
    }
}

TEST_F(FactsTest, UnknownSelectorsAreLoggedAndGiveZero) {
    start();
    // PCI selectors run from 1 to 6, so these are the values just below and just above the range
    // and the largest possible one.
    for (uint32_t selector : {0u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(selector);
        kvtest::captured().clear();
        EXPECT_EQ(OV_GetControllerPCIValue(cda(), selector), 0u);
        EXPECT_TRUE(kvtest::logged("Invalid pci_value parameter.\n"));
        // Both getters log the same text, so the capture is emptied again. Otherwise the second
        // check would pass on the first getter's line.
        kvtest::captured().clear();
        // Spin-up selectors are just 1 and 2, so the first one past the range is 3 and takes the
        // place of 7.
        EXPECT_EQ(OV_GetControllerSpinupParameter(cda(), selector == 7 ? 3 : selector), 0u);
        EXPECT_TRUE(kvtest::logged("Invalid pci_value parameter.\n"));
    }
}

TEST_F(FactsTest, ErrorBitsLockupCodesAndNVRAMErrors) {
    // The first fields are what the controller publishes. The last three, `additional`, `lockup`
    // and `nvram`, are what the getters must make of them.
    struct Case {
        const char* name;
        uint8_t rom, post;
        uint32_t yet_more, even_more, fixed;
        uint8_t last_lockup;
        uint32_t extended_lockup;
        uint32_t additional, lockup, nvram;
    };
    // Bits of the yet_more word: bit 20 makes the fixed length valid, and bit 3 says that a lockup
    // took place.
    constexpr uint32_t kFixedBit = 1u << 20, kLockup = 1u << 3;
    // The additional error word is packed from three sources. ROM status 0x0E moves down one bit
    // to 0x7, POST status 0x03 moves up three bits to 0x18, and the lockup flag becomes 0x20. The
    // lockup code counts only with that flag set, so the 9s of the first row give 0. A short code
    // of 255 means that the extended code holds the real one, here 0xDEAD.
    const Case cases[] = {
        {"nothing", 0, 0, kFixedBit, 0, 700, 9, 9, 0, 0, 0},
        {"ROM bits", 0x0E, 0, kFixedBit, 0, 700, 0, 0, 0x7, 0, 0},
        {"POST bits", 0, 0x03, kFixedBit, 0, 700, 0, 0, 0x18, 0, 0},
        {"lockup with a short code", 0, 0, kFixedBit | kLockup, 0, 700, 0x21, 0xDEAD, 0x20, 0x21, 0},
        {"lockup with the extended code", 0, 0, kFixedBit | kLockup, 0, 700, 255, 0xDEAD, 0x20, 0xDEAD, 0},
        {"NVRAM bits", 0, 0, kFixedBit, 0x80000003, 700, 0, 0, 0, 0, 3},
        {"NVRAM length at 268", 0, 0, kFixedBit, 0x3, 276, 0, 0, 0, 0, 3},
        {"NVRAM without the fixed-length bit", 0, 0, 0, 0x3, 700, 0, 0, 0, 0, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The feature pages bit shares this word with the NVRAM bits. It is carried over from the
        // current value so that a case changes the error bits without turning the feature pages
        // off.
        const uint32_t even_more = (identify().u32(id::kEvenMoreControllerFlags) & id::kFeaturePagesBit) | c.even_more;
        identify()
            .put_u8(ic::kActiveROMStatus, c.rom)
            .put_u8(ic::kControllerPostStatus, c.post)
            .put_u32(id::kYetMoreControllerFlags, c.yet_more)
            .put_u32(id::kEvenMoreControllerFlags, even_more)
            .put_u8(ic::kLastLockup, c.last_lockup)
            .put_u32(ic::kExtendedLastLockup, c.extended_lockup);
        fx().fixed_structure_length(c.fixed);
        start();
        EXPECT_EQ(_OV_GetControllerAdditionalError(cda()), c.additional);
        EXPECT_EQ(_OV_GetControllerLastLockupCode(cda()), c.lockup);
        // The mask leaves the values of this table as they are: 3 & 0x3 is 3, and 254 & 0xFF is
        // 254.
        EXPECT_EQ(OV_GetControllerNVRAMErrors(cda()), c.nvram & (c.nvram >= 254 ? 0xFF : 0x3));
    }
    // An area the library never stamped has no identify data.
    uninit();
    // The area is closed while its contents are intact and wiped afterwards. The getters then
    // answer 255, which differs from the 254 given when the length is not valid.
    std::memset(cda(), 0, OV_GetCDASize());
    EXPECT_EQ(OV_GetControllerNVRAMErrors(cda()), 255u);
    EXPECT_EQ(OV_GetControllerCPLDRevision(cda()), 255u);
    EXPECT_EQ(OV_GetControllerPlatformNVRAMRevision(cda()), 255u);
}

TEST_F(FactsTest, PCIeSettingsFromTheParameters) {
    // The first five bytes and the reboot flag are inputs. `override_setting` is the requested
    // read size code, and `mrrs_reboot` says that a changed read size waits for a reboot.
    struct Case {
        const char* name;
        uint8_t active, pending, payload, read_request, override_setting;
        bool mrrs_reboot;
        uint32_t ordering, active_size, pending_size, payload_size;
    };
    // Ordering packs two nibbles, active low and pending high, where 0 becomes 2, 1 becomes 3 and
    // an unknown value becomes 1: active 1 with pending 0 is 0x23. Size codes 1 to 6 mean 128 <<
    // (code - 1), so 3 is 512 and 6 is 4096. Codes 0 and 7 give 0xFFFFFFFF for the read size but 0
    // for the payload. The pending read size follows the override if there is one, else it is the
    // active size, or 0 when a change awaits a reboot.
    const Case cases[] = {
        {"relaxed then strict", 1, 0, 1, 1, 1, false, 0x23, 128, 128, 128},
        {"unknown ordering", 2, 1, 6, 6, 5, false, 0x31, 4096, 2048, 4096},
        {"size codes 0", 0, 0, 0, 0, 0, false, 0x22, 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {"size codes 7", 0, 0, 7, 7, 6, false, 0x22, 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {"no override, no reboot", 0, 0, 3, 3, 0, false, 0x22, 512, 512, 512},
        {"no override, MRRS changed", 0, 0, 3, 3, 0, true, 0x22, 512, 0, 512},
        {"override while MRRS changed", 0, 0, 3, 3, 2, true, 0x22, 512, 256, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parameters()
            .put_u8(cp::kOrdering, c.active)
            .put_u8(cp::kOrdering + 1, c.pending)
            .put_u8(cp::kPayload, c.payload)
            .put_u8(cp::kReadRequest, c.read_request)
            .put_u8(cp::kMRRSOverride, c.override_setting);
        // Bit 7 of the reboot reason marks the changed read size. Writing 0 in the other cases
        // keeps the bit of an earlier case from leaking in.
        identify().put_u32(ic::kRebootReason, c.mrrs_reboot ? 1u << 7 : 0);
        start();
        EXPECT_EQ(OV_GetControllerPCIeOrdering(cda()), c.ordering);
        EXPECT_EQ(OV_GetControllerActiveMaxReadRequestSize(cda()), c.active_size);
        EXPECT_EQ(OV_GetControllerPendingMaxReadRequestSize(cda()), c.pending_size);
        EXPECT_EQ(OV_GetControllerMaxPayloadSize(cda()), c.payload_size);
    }
}

TEST_F(FactsTest, SettingsNeedTheirCapabilityAndReadableParameters) {
    // Written once, as the cases below touch other fields and start() leaves the laid-out bytes
    // alone.
    parameters().put_u16(cp::kExpanderMinimum, 30).put_u16(cp::kScanTimeout, 300);
    struct Case {
        const char* name;
        uint32_t nvram_flags;
        uint8_t preboot_mode;
        uint32_t event_log, spares, health;
    };
    // With both flag bits set the event log policy is 2 and the spares policy is 1, and with both
    // clear they are 1 and 2. Health reporting mode 0 gives 1, mode 1 gives 2, and any mode the
    // getter does not know, such as 2, gives 0.
    const Case cases[] = {
        {"keep newest, spares spin down, report nothing", (1u << 16) | (1u << 22), 1, 2, 1, 2},
        {"keep oldest, spares keep spinning, report all", 0, 0, 1, 2, 1},
        {"an unknown health reporting mode", 0, 2, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parameters().put_u32(cp::kMoreNVRAMFlags, c.nvram_flags).put_u8(cp::kPrebootHealth, c.preboot_mode);
        start();
        EXPECT_EQ(OV_GetControllerExpanderMinimumScanDuration(cda()), 30u);
        EXPECT_EQ(OV_GetControllerExpanderMaximumAllowableScanDuration(cda()), 300u);
        EXPECT_EQ(OV_GetControllerPersistentEventLogPolicy(cda()), c.event_log);
        EXPECT_EQ(OV_GetControllerSparesSpinPolicy(cda()), c.spares);
        EXPECT_EQ(OV_GetControllerUEFIDriverHealthReportingStatus(cda()), c.health);
    }

    // Without the pages the capabilities answer no.
    fx().feature_pages(fx::default_feature_pages());
    // The capabilities are read when the area is opened, so the change of pages shows only after a
    // restart.
    start();
    // 0xFFFFFFFE says that the controller lacks the setting, while the 0xFFFFFFFF expected further
    // down says that the parameters could not be read. The two policies use 0 for a missing
    // capability, and the read size uses 0xFFFFFFFF.
    EXPECT_EQ(OV_GetControllerExpanderMinimumScanDuration(cda()), 0xFFFFFFFEu);
    EXPECT_EQ(OV_GetControllerPersistentEventLogPolicy(cda()), 0u);
    EXPECT_EQ(OV_GetControllerSparesSpinPolicy(cda()), 0u);
    EXPECT_EQ(OV_GetControllerPCIeOrdering(cda()), 0u);
    EXPECT_EQ(OV_GetControllerActiveMaxReadRequestSize(cda()), 0xFFFFFFFFu);

    // An area the library never stamped.
    uninit();
    std::memset(cda(), 0, OV_GetCDASize());
    EXPECT_EQ(OV_GetControllerExpanderMinimumScanDuration(cda()), 0xFFFFFFFFu);
    EXPECT_EQ(OV_GetControllerPendingMaxReadRequestSize(cda()), 0xFFFFFFFFu);
    EXPECT_EQ(OV_GetControllerTime(cda()), -1);
}

TEST_F(FactsTest, TextGettersAndTheirBufferSizes) {
    const uint8_t wwn[8] = {0x50, 0x01, 0x43, 0x80, 0x12, 0x34, 0x56, 0x78};
    // 1744 is the smallest length that takes in the whole 32-byte driver version at 1712.
    subsystem().put_bytes(sp::kPortName, wwn, 8).put_u32(sp::kTotalStructureLength, 1744);
    // The text has leading spaces and is padded with spaces to 32 bytes. The getter must strip
    // both ends, giving "drv 1.2.3".
    subsystem().put_text(sp::kDriverVersion, "  drv 1.2.3", 32, ' ');
    identify().put_text(ic::kNANDType, "NAND-X", 32, 0).put_text(ic::kNORType, "NOR-Y", 32, 0);
    start();
    // The raw value takes the first stored byte as the lowest one, so 50 01 ... 78 reads as
    // 0x78...0150. The text form below keeps the stored order.
    EXPECT_EQ(OV_GetControllerRawWWN(cda()), 0x7856341280430150ull);

    char text[80];
    // Filling the buffer first means that a matching string must have had its terminator written
    // by the getter.
    std::memset(text, 'x', sizeof text);
    // Eight bytes make 16 hex digits, and the terminator makes 17. A size of 16 is one short and
    // is refused.
    EXPECT_STREQ(OV_GetControllerWWN(cda(), text, 17), "5001438012345678");
    std::memset(text, 'x', sizeof text);
    EXPECT_STREQ(OV_GetControllerWWN(cda(), text, 16), "");
    EXPECT_TRUE(
        kvtest::logged("Assertion 'buffer_size > 2*sizeof(((PCDA)0)->sense_subsystem_parameters_buffer."
                       "bPortName)' failed: Destination for ctrl WWN not large enough\n"));
    EXPECT_EQ(OV_GetControllerWWN(cda(), nullptr, 17), nullptr);
    EXPECT_TRUE(kvtest::logged("Assertion 'wwn_buffer != NULL' failed: Destination for ctrl WWN NULL\n"));

    // The size needed follows from the field and not from the text: 32 bytes plus a terminator,
    // although this version has only 9 characters.
    EXPECT_STREQ(OV_GetControllerDriverVersion(cda(), text, 33), "drv 1.2.3");
    std::memset(text, 'x', sizeof text);
    EXPECT_STREQ(OV_GetControllerDriverVersion(cda(), text, 32), "");
    EXPECT_TRUE(kvtest::logged("Destination for driver version is too small\n"));

    // Flash types: a buffer at the field's size is left untouched.
    expect_left_alone([&](char* b, uint32_t n) { return OV_GetControllerNANDFlashTypeInfo(cda(), b, n); }, 32);
    EXPECT_STREQ(OV_GetControllerNANDFlashTypeInfo(cda(), text, 33), "NAND-X");
    EXPECT_STREQ(OV_GetControllerNORFlashTypeInfo(cda(), text, 33), "NOR-Y");

    // A structure that ends at the driver version does not publish it.
    subsystem().put_u32(sp::kTotalStructureLength, 1712);
    // The length must be greater than 1712, so a structure ending exactly where the driver version
    // starts does not count as having it.
    start();
    EXPECT_STREQ(OV_GetControllerDriverVersion(cda(), text, 33), "");
    EXPECT_TRUE(
        kvtest::logged("Assertion 'cda->sense_subsystem_parameters_buffer.dwTotalStructureLength > 1712' "
                       "failed: Driver version info is not published by this ctrl\n"));
    // Without the capability the flash type stays empty.
    fx().feature_pages(fx::default_feature_pages());
    start();
    EXPECT_STREQ(OV_GetControllerNORFlashTypeInfo(cda(), text, 33), "");
}

// Calendar time of a broken-down UTC time, computed apart from the library.
int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    // Zeroing the structure also clears the daylight saving flag and the fields that are not set
    // below.
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so January 2026 is stored as 126 and 0.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC whatever TZ says, so the expected value does not move with
    // the zone under test.
    return static_cast<int64_t>(timegm(&t));
}

// Switches the process to a time zone for the length of a scope and puts the old one back at its
// end. The environment is shared by the whole process, so a zone left behind would change the
// local time seen by later tests.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // The text is copied because setenv may overwrite or release the storage that getenv
        // pointed to.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ value at once.
        tzset();
    }
    ~TimeZone() {
        // A variable that was not set is removed again. Setting it to an empty text would not be
        // the same state.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(FactsTest, ControllerClockIsLocalTime) {
    // Century 20, year 26: a year field of 126; month 1 is January.
    const uint32_t clock[] = {20, 26, 1, 2, 3, 4, 5};
    // The seven fields lie four bytes apart: the century at 228, the year at 232, and so on to the
    // seconds at 252.
    for (size_t i = 0; i < 7; ++i) parameters().put_u32(cp::kRTCCentury + 4 * i, clock[i]);
    start();
    struct Case {
        const char* tz;
        int64_t offset;  // seconds local time is behind UTC
    };
    // In a POSIX TZ text a positive number lies west of UTC. For EST5, 03:04:05 local time is
    // 08:04:05 UTC, so 18000 seconds are added. For JST-9 it is 18:04:05 UTC on the day before, so
    // 32400 are taken away.
    for (const Case& c : {Case{"UTC0", 0}, Case{"EST5", 5 * 3600}, Case{"JST-9", -9 * 3600}}) {
        SCOPED_TRACE(c.tz);
        // Lives for one pass of the loop, so the former zone is back before the next case sets its
        // own.
        const TimeZone zone(c.tz);
        EXPECT_EQ(OV_GetControllerTime(cda()), utc(2026, 1, 2, 3, 4, 5) + c.offset);
    }
    // The clock fields end at 256 bytes.
    parameters().put_u32(fx::controller_parameters::kTotalStructureLength, 255);
    // A length of 255 cuts into the last byte of the seconds, and the clock is then refused as a
    // whole.
    start();
    EXPECT_EQ(OV_GetControllerTime(cda()), -1);
    // A century no calendar holds.
    parameters().put_u32(fx::controller_parameters::kTotalStructureLength, 360).put_u32(cp::kRTCCentury, 0xFFFFFFFF);
    // The length is long enough again, so the century alone is what makes the call fail.
    start();
    EXPECT_EQ(OV_GetControllerTime(cda()), -1);
}

TEST_F(FactsTest, TemperatureSensorsOfEveryCount) {
    // One start is enough: the sensor getters ask the controller when called, so the lists laid
    // out in the loop are seen without reopening the area.
    start();
    struct Case {
        const char* name;
        std::vector<uint8_t> indexes;
    };
    // 33 is one more than the 32 sensors that fit the first read, and so the smallest count that
    // makes a second, larger read necessary.
    std::vector<uint8_t> many(33);
    for (uint8_t i = 0; i < 33; ++i) many[i] = i;
    // An index of 255 marks an entry that is not valid. In the first case the count getter still
    // says 3, while the list below has 2 entries.
    const Case cases[] = {
        {"indexes 0, 255, 2", {0, 255, 2}},
        {"32 sensors, one read", std::vector<uint8_t>(many.begin(), many.begin() + 32)},
        {"33 sensors, read again at full size", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<facts::Sensor> sensors;
        for (size_t i = 0; i < c.indexes.size(); ++i) {
            sensors.push_back(facts::numbered_sensor(static_cast<uint8_t>(i)));
            // The other values stay numbered by position, so a mix-up of position and index would
            // show.
            sensors.back().index = c.indexes[i];
        }
        facts::put_temperature_sensors(ctrl(), sensors);
        const uint32_t n = static_cast<uint32_t>(sensors.size());
        EXPECT_EQ(OV_GetControllerTemperatureSensorCount(cda()), n);
        // The per-sensor getters address every entry, valid or not.
        for (uint32_t s = 0; s < n; ++s) {
            EXPECT_EQ(OV_GetControllerTemperatureSensorLocation(cda(), s), sensors[s].location);
            EXPECT_EQ(OV_GetControllerTemperatureSensorReading(cda(), s), sensors[s].reading);
            EXPECT_EQ(OV_GetControllerTemperatureSensorMaxReading(cda(), s), sensors[s].max_since_poweron);
            EXPECT_EQ(OV_GetControllerTemperatureSensorInfo(cda(), s, 1), sensors[s].reading);
        }
        // A position one past the end and an unknown selector both give 0 and not an error code.
        EXPECT_EQ(OV_GetControllerTemperatureSensorReading(cda(), n), 0u);
        EXPECT_EQ(OV_GetControllerTemperatureSensorInfo(cda(), 0, 3), 0u);

        // A value that is no valid result, so the call must overwrite it.
        uint32_t count = 99;
        temperature_sensor_info* info = OV_GetControllerTemperatureSensorsInfo(cda(), &count);
        ASSERT_NE(info, nullptr);
        uint32_t out = 0;
        for (const facts::Sensor& s : sensors) {
            // The list closes up over entries that are not valid: for indexes 0, 255, 2 the sensor
            // with index 2 is found at info[1].
            if (s.index == 255) continue;
            // Stops before info[out] would be read past the end of a list that is too short.
            ASSERT_LT(out, count);
            EXPECT_EQ(info[out].index, s.index);
            EXPECT_EQ(info[out].reading, s.reading);
            EXPECT_EQ(info[out].max_since_poweron, s.max_since_poweron);
            EXPECT_EQ(info[out].location, s.location);
            EXPECT_EQ(info[out].critical, s.critical);
            EXPECT_EQ(info[out].caution, s.caution);
            EXPECT_EQ(info[out].warning, s.warning);
            ++out;
        }
        EXPECT_EQ(count, out);
        // The list belongs to the caller and is given back through its own function, which also
        // takes null, as the next test shows.
        OV_DestroyControllerTemperatureSensorsInfo(info);
    }
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();
}

TEST_F(FactsTest, TemperatureSensorListFailures) {
    start();
    uint32_t count = 7;
    facts::put_temperature_sensors(ctrl(), {});
    // With no sensors both lines are logged, so the first failed check does not end the call.
    EXPECT_EQ(OV_GetControllerTemperatureSensorsInfo(cda(), &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'sense_buffer->number_of_sensors > 0' failed: No controller temp sensors found\n"));
    EXPECT_TRUE(kvtest::logged("Assertion 'valid_sensor_count > 0' failed: No valid controller temp sensors found\n"));
    EXPECT_EQ(OV_GetControllerTemperatureSensorCount(cda()), 0u);

    // A single entry that is not valid passes the check on the number of sensors and fails the one
    // on valid sensors, so just the second line may appear.
    facts::Sensor invalid = facts::numbered_sensor(0);
    invalid.index = 255;
    facts::put_temperature_sensors(ctrl(), {invalid});
    // Emptied because the call before logged the very lines that are checked for here.
    kvtest::captured().clear();
    EXPECT_EQ(OV_GetControllerTemperatureSensorsInfo(cda(), &count), nullptr);
    EXPECT_TRUE(kvtest::logged("No valid controller temp sensors found\n"));
    EXPECT_FALSE(kvtest::logged("No controller temp sensors found\n"));

    ctrl().set_bmic_error(fx::cmd::kSenseSensorsInfo, 0, 0x100, sim::Reply::illegal_request());
    kvtest::captured().clear();
    EXPECT_EQ(OV_GetControllerTemperatureSensorsInfo(cda(), &count), nullptr);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'sense_buffer != ((void *)0)' failed: Failed to get controller sensor info\n"));
    // A null count is accepted without a crash, though here the result is null as well because the
    // read still fails.
    EXPECT_EQ(OV_GetControllerTemperatureSensorsInfo(cda(), nullptr), nullptr);
    OV_DestroyControllerTemperatureSensorsInfo(nullptr);
}

TEST_F(FactsTest, BoardPower) {
    ctrl().bmic_buffer(fx::cmd::kSenseTotalBoardPower) = sim::Buffer(4);
    ctrl().bmic_buffer(fx::cmd::kSenseTotalBoardPower).put_u32(0, 23500);
    start();
    EXPECT_EQ(OV_GetControllerTotalBoardPower(cda()), 23500u);
    // The error is put in place after the first reading and takes effect without a restart, so the
    // power is read on demand. A failed read gives 0.
    ctrl().set_bmic_error(fx::cmd::kSenseTotalBoardPower, 0, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetControllerTotalBoardPower(cda()), 0u);
}

TEST_F(FactsTest, ManufacturingDataByOEM) {
    // OEM identifier 0: the default layout, texts of 15 characters.
    sim::Buffer& data = fx().manufacturing_data(0);
    // Assigning through the reference replaces the reply held by the simulated controller.
    data = sim::Buffer(256);
    const uint8_t wwid[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The fields lie end to end: 8 bytes of identifier, texts at 8 and 23, the log at 38, the
    // revision at 50 and the last text at 51. Each text fills its 15 characters and has no
    // terminator.
    data.put_bytes(0, wwid, 8).put_text(8, "SERIAL123456789", 15).put_text(23, "SPARE-PART-0001", 15);
    data.put_bytes(38, Bytes(12, 0xAB)).put_u8(50, 7).put_text(51, "PART-NUMBER-XYZ", 15);
    start();
    CONTROLLER_MANUFACTURING_DATA record;
    // The record is filled with 0xFF so that the string comparisons prove that the library adds
    // the terminators.
    std::memset(&record, 0xFF, sizeof record);
    ASSERT_EQ(OV_GetControllerManufacturingData(cda(), &record), 1u);
    EXPECT_EQ(Bytes(record.wwid, record.wwid + 8), Bytes(wwid, wwid + 8));
    EXPECT_STREQ(record.serial_number, "SERIAL123456789");
    EXPECT_STREQ(record.spare_part_number, "SPARE-PART-0001");
    EXPECT_EQ(Bytes(record.wellness_log, record.wellness_log + 12), Bytes(12, 0xAB));
    EXPECT_EQ(record.revision, 7);
    EXPECT_STREQ(record.part_number, "PART-NUMBER-XYZ");
    EXPECT_EQ(OV_GetControllerManufacturingData(cda(), nullptr), 0u);

    uint8_t oem = 9, first = 9;
    void* copy = OV_GetControllerOEMManufacturingData(cda(), &oem, &first);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(oem, 0);
    EXPECT_EQ(first, 0);
    // For identifier 0 the copy is the decoded record and not the raw reply, equal to the one
    // above byte for byte. `first` is then 0, although the data starts with 1.
    EXPECT_EQ(std::memcmp(copy, &record, sizeof record), 0);
    // The copy is allocated for the caller, who must free it.
    _OV_free(copy, __FILE__, __LINE__);

    // Any other OEM identifier: 256 opaque bytes, read with that identifier.
    fx().feature_pages(facts::facts_pages(3));
    sim::Buffer& opaque = fx().manufacturing_data(3);
    opaque = sim::Buffer(256);
    // The first and last bytes are marked, to show that all 256 arrive and that `first` now comes
    // from the data.
    opaque.put_u8(0, 0x5C).put_u8(255, 0xC5);
    start();
    // The record layout belongs to identifier 0, so with any other one the decoding getter refuses
    // and just the raw copy is available.
    EXPECT_EQ(OV_GetControllerManufacturingData(cda(), &record), 0u);
    copy = OV_GetControllerOEMManufacturingData(cda(), &oem, &first);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(oem, 3);
    EXPECT_EQ(first, 0x5C);
    EXPECT_EQ(static_cast<uint8_t*>(copy)[255], 0xC5);
    _OV_free(copy, __FILE__, __LINE__);
    EXPECT_EQ(OV_GetControllerOEMManufacturingData(cda(), nullptr, &first), nullptr);
}

TEST_F(FactsTest, OutOfBandInterface) {
    // Two records of four bytes: the active configuration comes first and the pending one follows
    // at offset 4.
    fx().oob_message_interface() = sim::Buffer(Bytes{2, 0x11, 0x22, 0, 1, 0x33, 0x44, 0});
    constexpr uint32_t kPBSIConfiguration = 0x10000;
    ctrl().bmic_buffer(fx::cmd::kOOBConfiguration, kPBSIConfiguration) = sim::Buffer(Bytes{0x38, 0, 0, 0});
    start();
    // The result is a set of bits. It is 3 here and falls to 2 once MCTP alone is enabled, so MCTP
    // is bit 1.
    EXPECT_EQ(OV_GetControllerOOBInterfaces(cda()), 3u);
    uint8_t record[4];
    ASSERT_EQ(OV_GetControllerActiveOOBConfiguration(cda(), record), 1u);
    EXPECT_EQ(Bytes(record, record + 4), (Bytes{2, 0x11, 0x22, 0}));
    ASSERT_EQ(OV_GetControllerPendingOOBConfiguration(cda(), record), 1u);
    EXPECT_EQ(Bytes(record, record + 4), (Bytes{1, 0x33, 0x44, 0}));
    // Failures have their own codes: 2 for a null record here, and 3 below when the interface
    // cannot be switched.
    EXPECT_EQ(OV_GetControllerActiveOOBConfiguration(cda(), nullptr), 2u);
    EXPECT_EQ(OV_GetControllerI2CAddress(cda()), 0x38u);
    // The repeated call is there for the count on the next line, which would be 1 if the address
    // were kept.
    EXPECT_EQ(OV_GetControllerI2CAddress(cda()), 0x38u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kOOBConfiguration, kPBSIConfiguration), 2u);  // read on every call

    // Only MCTP enabled, and no interface switching.
    auto pages = facts::facts_pages();
    pages.page(0xE, 0x3, fx::page_data(5, {{1, 0x0F}, {2, 0x02}}));
    fx().feature_pages(pages);
    start();
    EXPECT_EQ(OV_GetControllerOOBInterfaces(cda()), 2u);
    EXPECT_EQ(OV_GetControllerI2CAddress(cda()), 65535u);
    // Filled so that the zeros checked below must come from the call, which clears the record even
    // when it fails.
    std::memset(record, 0xFF, sizeof record);
    EXPECT_EQ(OV_GetControllerActiveOOBConfiguration(cda(), record), 3u);
    EXPECT_EQ(Bytes(record, record + 4), Bytes(4, 0));

    // A controller without feature pages answers by its descriptor's protocol.
    fx().feature_pages_supported(false);
    start();
    EXPECT_EQ(OV_GetControllerOOBInterfaces(cda()), 0u);  // protocol 2
}

TEST_F(FactsTest, SPDMBasicInformation) {
    // Flags: bits 0-2 and 5 kept, field 3-4 of 3 dropped, field 6-7 of 2 kept.
    facts::put_spdm(ctrl(), 0x12, 0x0B, 0x0E, 0x1BF | (0x7Fu << 8), {0, 1, 0, 1, 1, 1, 1, 0}, 100);
    start();
    SPDM_BASIC_INFO info;
    ASSERT_EQ(OV_GetControllerSPDMBasicInfo(cda(), &info), 1u);
    EXPECT_EQ(info.spdm_version, 0x12);
    EXPECT_EQ(info.endpoint_id, 0x0B);
    EXPECT_EQ(info.ct_exponent, 0x0E);
    // The flags 0x1BF have bits 0-2 (0x07) and bit 5 (0x20) set and 2 in field 6-7 (0x80), which
    // adds up to 0xA7. The bits from 8 up are dropped too.
    EXPECT_EQ(info.capability_flags, 0xA7u);
    // The slots laid out as 1 are 1, 3, 4, 5 and 6, and each sets the bit of its number: 0x02 +
    // 0x08 + 0x10 + 0x20 + 0x40 = 0x7A.
    EXPECT_EQ(info.slot_mask, 0x7A);
    EXPECT_EQ(info.reserved8, 0u);

    // Field 3-4 of 1 and 2 are kept.
    facts::put_spdm(ctrl(), 1, 1, 1, 0x08, std::vector<uint8_t>(8, 0), 1);
    EXPECT_EQ(OV_GetControllerSPDMBasicInfo(cda(), &info), 1u);
    EXPECT_EQ(info.capability_flags, 0x08u);
    // 0x50 is 2 in field 3-4 (0x10) together with 1 in field 6-7 (0x40).
    facts::put_spdm(ctrl(), 1, 1, 1, 0x50, std::vector<uint8_t>(8, 0), 1);
    EXPECT_EQ(OV_GetControllerSPDMBasicInfo(cda(), &info), 1u);
    EXPECT_EQ(info.capability_flags, 0x50u);

    // A failed slot read clears everything, though slots 0-2 were read.
    ctrl().set_bmic_error(fx::cmd::kSPDM, facts::spdm::slot(3), 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_GetControllerSPDMBasicInfo(cda(), &info), 0u);
    const SPDM_BASIC_INFO cleared = {};
    // The whole structure is compared, so values gathered before the failure may not remain in any
    // field.
    EXPECT_EQ(std::memcmp(&info, &cleared, sizeof info), 0);
    // Four reads reached slot 2, the last one stopped before slot 4.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSPDM, facts::spdm::slot(2)), 4u);
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSPDM, facts::spdm::slot(4)), 3u);
    // A null destination is reported as a failure.
    EXPECT_EQ(OV_GetControllerSPDMBasicInfo(cda(), nullptr), 0u);
}

TEST_F(FactsTest, SPDMCertificateChains) {
    // Slot 0 sealed with a whole chain, slot 1 available.
    facts::put_spdm(ctrl(), 1, 1, 1, 0, {0, 1, 0, 0, 0, 0, 0, 0}, 32768);
    start();
    uint32_t size = 1;
    auto* chain = static_cast<uint8_t*>(OV_GetControllerSPDMCertificateChain(cda(), 0, &size));
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(size, 32768u);
    bool same = true;
    // The bytes are gathered into one flag so that a broken chain gives one failure and not
    // thousands.
    for (size_t i = 0; i < size; ++i) same = same && chain[i] == facts::chain_byte(0, i);
    EXPECT_TRUE(same);
    _OV_free(chain, __FILE__, __LINE__);
    // The 32,772-byte reply crossed the transport in many fragments.
    EXPECT_GT(journal().messages.size(), 32772u / 960u);
    EXPECT_TRUE(sim::model().clean()) << journal().violations_text();

    struct Case {
        const char* name;
        uint32_t slot;
        uint32_t length;
        bool fault;
    };
    // Slots are numbered 0 to 7, so 8 is the first one outside. 32769 is one more than the chain
    // field can hold. Slot 1 is laid out as available, which means that there is no chain to read.
    const Case refused[] = {
        {"an available slot", 1, 10, false},      {"slot 8", 8, 10, false},
        {"an empty chain", 2, 0, false},          {"a length beyond the chain field", 2, 32769, false},
        {"a chain read that fails", 2, 10, true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Lays out good data anew for each case, so that what one case spoiled does not decide the
        // next.
        facts::put_spdm(ctrl(), 1, 1, 1, 0, {0, 1, 0, 0, 0, 0, 0, 0}, 10);
        if (c.slot == 2) ctrl().bmic_buffer(fx::cmd::kSPDM, facts::spdm::chain(2)).put_u32(0, c.length);
        if (c.fault) ctrl().set_bmic_error(fx::cmd::kSPDM, facts::spdm::chain(2), 0, sim::Reply::illegal_request());
        // Set to a value other than 0, because a refused call must also reset the size.
        size = 5;
        EXPECT_EQ(OV_GetControllerSPDMCertificateChain(cda(), c.slot, &size), nullptr);
        EXPECT_EQ(size, 0u);
        // An error set for one case would otherwise stay in force for the rest of the test.
        ctrl().bmic_errors.clear();
    }
    // Slot 0 holds a readable chain here, so the null size alone causes the refusal.
    EXPECT_EQ(OV_GetControllerSPDMCertificateChain(cda(), 0, nullptr), nullptr);
}

TEST_F(FactsTest, SPDMAuthorityKeyIdentifier) {
    sim::Buffer& aki = ctrl().bmic_buffer(fx::cmd::kSPDM, facts::spdm::kAuthorityKeyIdentifier);
    aki = sim::Buffer(20);
    // Gives bytes whose two digits are easy to follow: byte 10 is 0xA0, byte 15 is 0xF5, and byte
    // 16 starts again at 0x06. The small ones also show that leading zeros are kept.
    for (uint8_t i = 0; i < 20; ++i) aki.put_u8(i, static_cast<uint8_t>(0x10 * (i % 16) + i % 10));
    start();
    // Twenty bytes need 40 digits, 19 colons and a terminator, 60 characters in all, so 59 is one
    // too few.
    expect_left_alone([&](char* b, uint32_t n) { return OV_GetControllerSPDMAuthorityKeyIdentifier(cda(), b, n); }, 59);
    char text[64];
    EXPECT_STREQ(OV_GetControllerSPDMAuthorityKeyIdentifier(cda(), nullptr, 64), "");
    EXPECT_STREQ(OV_GetControllerSPDMAuthorityKeyIdentifier(cda(), text, 60),
                 "00:11:22:33:44:55:66:77:88:99:A0:B1:C2:D3:E4:F5:06:17:28:39");
}

TEST_F(FactsTest, ManagedNVMeDrives) {
    // The third drive has the highest bus, device and function numbers and a label that fills all
    // 8 characters, leaving no room for a terminator.
    const std::vector<facts::ManagedDrive> drives = {
        {.segment = 1, .bus = 0x3A, .device = 0, .function = 0, .label = "Slot 1"},
        {.segment = 0, .bus = 0x3B, .device = 1, .function = 2, .label = "Slot 2"},
        {.segment = 0x1234, .bus = 0xFF, .device = 0x1F, .function = 7, .label = "12345678"},
        {.segment = 2, .bus = 4, .device = 5, .function = 6, .label = "Bay 4"},
    };
    // The library must work out the size of an entry from the list itself. A stride of 24 has
    // extra bytes after each entry that have to be stepped over.
    for (size_t stride : {size_t{20}, size_t{24}}) {
        SCOPED_TRACE(stride);
        sim::Buffer& list = facts::put_managed_nvme(ctrl(), drives, stride);
        if (stride == 20) {
            ASSERT_EQ(list.u32(0), 84u);  // 84 bytes over 4 devices: 20-byte entries
        }
        start();
        CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST* out = nullptr;
        ASSERT_EQ(OV_GetControllerManagedNVMeDrives(cda(), &out), 0u);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->count, 4);
        // The entries follow the header directly in one block, so the single free below releases
        // both.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(out->entries), reinterpret_cast<uint8_t*>(out) + sizeof *out);
        for (size_t i = 0; i < drives.size(); ++i) {
            const CONTROLLER_MANAGED_NVME_DRIVE_INFO& e = out->entries[i];
            EXPECT_EQ(e.segment, drives[i].segment);
            EXPECT_EQ(e.bus, drives[i].bus);
            EXPECT_EQ(e.device, drives[i].device);
            EXPECT_EQ(e.function, drives[i].function);
            // The label may lack a terminator, so its length is limited to 8 instead of relying on
            // strlen.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.slot_label),
                                  strnlen(reinterpret_cast<const char*>(e.slot_label), 8)),
                      drives[i].label);
            EXPECT_EQ(e.reserved, 0);
        }
        _OV_free(out, __FILE__, __LINE__);
    }

    // `lay_out` is a function so that the reply is built when its case runs. Built along with the
    // table, the layouts would overwrite one another.
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        uint32_t code;
    };
    // Code 2 stands for a list without drives and code 5 for one that cannot be used. A length of
    // 4 + 19 * 4 = 80 leaves 19 bytes for each of 4 drives, one less than an entry needs. A length
    // of 2 does not even cover the 4 bytes in front of the entries.
    const Case cases[] = {
        {"no device", [&] { facts::put_managed_nvme(ctrl(), {}); }, 2},
        {"a count and nothing that follows",
         [&] {
             ctrl().bmic_buffer(fx::cmd::kNVMeDriveManagement, 1) = sim::Buffer(Bytes{0, 0, 0, 0, 0, 0, 0, 3});
         },
         2},
        {"entries shorter than an entry", [&] { facts::put_managed_nvme(ctrl(), drives).put_u32(0, 4 + 19 * 4); }, 5},
        {"a length below its own header", [&] { facts::put_managed_nvme(ctrl(), drives).put_u32(0, 2); }, 5},
        {"an unreadable list",
         [&] { ctrl().set_bmic_error(fx::cmd::kNVMeDriveManagement, 1, 0, sim::Reply::illegal_request()); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the layout, as a layout may set an error itself.
        ctrl().bmic_errors.clear();
        c.lay_out();
        // A pointer that is not null and is not followed, so the null checked below must have been
        // written by the failing call.
        CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST* out = reinterpret_cast<CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST*>(1);
        EXPECT_EQ(OV_GetControllerManagedNVMeDrives(cda(), &out), c.code);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(OV_GetControllerManagedNVMeDrives(cda(), nullptr), 4u);
    fx().feature_pages(fx::default_feature_pages());
    start();
    CONTROLLER_MANAGED_NVME_DRIVE_INFO_LIST* out = nullptr;
    // Code 1 stands for a controller without the capability, apart from the codes for an empty
    // list, an unusable list and a null argument.
    EXPECT_EQ(OV_GetControllerManagedNVMeDrives(cda(), &out), 1u);
}

}  // namespace
