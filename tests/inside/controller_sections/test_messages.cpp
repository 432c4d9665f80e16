// The controller's messages over what the simulated controller reports: one
// table of cases, each naming the messages it raises, in order.
#include "encryption.h"
#include "korvn_cda.h"
#include "sections.h"
#include "volume_fixture.h"

namespace {

using namespace sectiontest;
using sim::Buffer;
namespace fx = sim::fixture;
namespace vol = sim::volumes;

// Documented offsets the cases set.
namespace id {
using namespace fx::identify;
// Single byte inside the features field, so a case can set it with put_u8 and leave the bytes
// before it as the fixture reports them.
constexpr size_t kFeaturesByte3 = kFeaturesSupported + 3;
}  // namespace id
namespace cache = fx::cache_config_status;
namespace enc = sim::encryption;

// Cases change the simulated controller through these helpers, init() then brings the area up over
// that state, and messages() runs the report and returns what it raised. The helpers are public
// because the case lambdas reach them through a Messages&, and the test body, being in a derived
// class, could not use protected members that way.
class Messages : public Sections {
public:
    sim::Controller& controller() { return ctrl(); }
    fx::ControllerFixture fixture() { return fx(); }
    Buffer& identify() { return fx().identify(); }
    // Cases call this repeatedly and count on bytes set earlier surviving the resize to the same
    // size. For example, lu_cache_drives() sets the configuration flags, and its callers then add
    // status or battery fields.
    Buffer& cache_status() { return fx().cache_config_status().resize(fx::cache_config_status::kSize); }
    // Bits are ORed into the current word, so the fixture's own flags stay set. This helper cannot
    // clear a bit.
    void even_more(uint32_t bits) {
        identify().put_u32(id::kEvenMoreControllerFlags, identify().u32(id::kEvenMoreControllerFlags) | bits);
    }
    // The length is written whether or not it is marked valid. That lets two cases differ in the
    // valid bit alone: 300 with false expects no messages, while 300 with true expects six.
    void fixed_fields(bool valid, uint32_t fixed) {
        // The valid bit is cleared first, so passing false turns it off even if the identify data
        // already had it set.
        const uint32_t flags = identify().u32(id::kYetMoreControllerFlags) & ~id::kFixedFieldsLengthBit;
        identify().put_u32(id::kYetMoreControllerFlags, flags | (valid ? id::kFixedFieldsLengthBit : 0));
        identify().put_u32(id::kFixedStructureLength, fixed);
    }
    // Replaces the whole map, so a case must pass all its bits at once. The combination matters:
    // 0x01 expects the configured power mode message, but 0x61 (bits 0, 5 and 6) expects only the
    // reboot that enhances performance, and 0x50 (bits 4 and 6) only the cold boot.
    void warning_map(uint32_t p) { fx().power_mode().resize(17).put_u32(fx::power_mode::kWarningMap, p); }
    // Encryption supported, with the identify status word, the boot password
    // state and the key-exchange byte (K).
    void encryption(uint32_t e, uint16_t boot_password, uint8_t k) {
        // Starts from the default pages, not the current ones, so a page added earlier by another
        // helper such as lu_cache_drives() is not carried into this set.
        auto pages = fx::default_feature_pages();
        pages.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
        fx().feature_pages(pages);
        // The whole status word is replaced. The remote key cases for states 5, 1 and 2 pass just
        // 0x1, while the fault case passes bits 3, 4, 5, 11 and 20, which is 0x100838.
        identify().put_u32(id::kEncryptionStatus, e);
        ctrl().bmic_buffer(fx::cmd::kEncryption, enc::kPageBootPassword, 0).resize(4).put_u16(0, boot_password);
        // With e at 0x1 and no boot password bits, k alone decides the outcome: 5 and 1 expect one
        // message each, with different severities, and 2 expects none.
        ctrl().bmic_buffer(fx::cmd::kEncryption, enc::kPageIkek, 0).resize(4).put_u8(0, k);
    }
    // Two logical drives: 0 cached by 1, an LU cache logical drive with a
    // write-back policy; no battery write cache (NBWC 0).
    void lu_cache_drives() {
        auto pages = fx::default_feature_pages();
        pages.page(0x3, 0x1, fx::page_data(1, {{0, 0x01}}));
        fx().feature_pages(pages);
        cache_status().put_u8(cache::kCacheConfigurationFlags, 0x02);
        // The layout has to exist before config_of() is used below to edit the configuration of
        // drives 0 and 1.
        vol::lay_out(ctrl(), {.drives = {{.number = 0}, {.number = 1}},
                              .logical_drives = {{.number = 0, .drives = {0}}, {.number = 1, .drives = {1}}}});
        // The other unit number 1 ties logical drive 0 to the drive configured next, so the two
        // numbers must change together.
        vol::config_of(ctrl(), 0).put_u8(vol::config::kLUCacheBits, 0x02).put_u16(vol::config::kLUCacheOtherUnitNumber, 1);
        vol::config_of(ctrl(), 1)
            .put_u8(vol::config::kLogicalDriveProperty, 0x04)
            .put_u8(vol::config::kLUCacheBits, 0x01)
            .put_u8(vol::config::kLUCacheWritePolicy, 0x03);
    }
protected:
    // Runs the report for device type 1, number 0, and returns its messages as "severity:text" in
    // the order they were raised.
    Lines messages() {
        // The call record is shared, so anything left from an earlier case or from start-up must
        // go before the report runs.
        reporttest::calls().clear();
        const _DC_device_descriptor controller{.device_type = 1, .device_number = 0};
        _DC_GenerateControllerDiagnosticMessagesReport(report_, &controller);
        Lines out;
        for (const reporttest::Call& c : reporttest::calls()) {
            // Only the opening call of a level 4 entry counts as a message. Other levels and
            // closing calls would add lines that no case lists.
            if (c.level != 4 || !c.start) continue;
            EXPECT_EQ(c.device_type, 1);
            out.push_back(std::to_string(c.severity) + ":" + c.text);
        }
        return out;
    }
};

// Each expected line is "severity:" and the first words of its text.
bool matches(const Lines& got, const Lines& want) {
    // Equal sizes make an unexpected extra message a failure, and also keep want[i] in range in
    // the loop below.
    if (got.size() != want.size()) return false;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The severity is part of the prefix: a line starting "2:" never satisfies one expected to
    // start "4:".
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].rfind(want[i], 0) != 0) return false;
    return true;
}

TEST_F(Messages, EachConditionRaisesItsMessagesInTableOrder) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // do all their work through the argument.
        void (*set)(Messages&);
        Lines want;
    };
    // An empty want list is a real expectation: the case fails if any message at all is raised.
    const Case kCases[] = {
        {"a healthy controller", [](Messages&) {}, {}},
        {"cache trouble without a disable code",
         [](Messages& m) { m.cache_status().put_u32(cache::kCacheStatus, 0x7); },
         {"4:The controller cannot be configured. CACHE STATUS", "4:The cache is permanently disabled.",
          "4:The cache is temporarily disabled.", "2:The cache on this controller contains data"}},
        {"disable code 17",
         [](Messages& m) { m.cache_status().put_u32(cache::kCacheStatus, 0x3).put_u16(cache::kCacheDisableCode, 17); },
         {"4:The controller cannot be configured. CACHE STATUS", "4:The cache is temporarily disabled.",
          "2:The cache for this controller is disabled. There was an error reading"}},
        {"disable code 9 has no text of its own",
         [](Messages& m) { m.cache_status().put_u32(cache::kCacheStatus, 0x5).put_u16(cache::kCacheDisableCode, 9); },
         {"4:The cache is permanently disabled."}},
        {"disable code 40",
         [](Messages& m) { m.cache_status().put_u32(cache::kCacheStatus, 0x3).put_u16(cache::kCacheDisableCode, 40); },
         {"4:The cache is temporarily disabled.", "2:The cache is disabled for an unknown reason."}},
        {"no cache trouble: the flag word alone, whatever the code",
         [](Messages& m) {
             // Bits 1 and 2 stay clear. In the cases above, 0x3 expects the temporary message, 0x5
             // the permanent one and 0x7 both. With neither bit set, code 17 adds no text here,
             // though it does with 0x3.
             m.cache_status()
                 .put_u32(cache::kCacheStatus, 0x1 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 11 | 1u << 17 | 1u << 23)
                 .put_u16(cache::kCacheDisableCode, 17);
         },
         {"2:The cache detected a possible data loss from low", "2:The cache detected a possible data loss due",
          "2:An unknown cache error", "2:This controller had valid data stored in its battery backed write cache the "
                                      "last time it was reset or was powered up.  This indicates",
          "4:Incompatible Cache Module", "2:Cache Module flash memory is not installed."}},
        {"write cache disabled: a write-back LU cache in front of a write cache",
         [](Messages& m) {
             m.lu_cache_drives();
             m.identify().put_u8(id::kFeaturesByte3, 0x06);
             // The status is the same 0x7 as in the second case, but here the list opens with the
             // write cache message and has neither the CACHE STATUS line nor the one about
             // contained data. No battery fields are set, hence the last expected line.
             m.cache_status().put_u32(cache::kCacheStatus, 0x7).put_u8(cache::kOstrevanelByte2, 0x01);
         },
         {"4:The write cache is currently disabled.", "4:The cache is permanently disabled.",
          "4:The cache is temporarily disabled.", "2:Missing or failed battery/capacitor."}},
        {"identify conditions without a valid fixed length",
         [](Messages& m) {
             // Every value matches the next case except the valid bit, so the empty list shows
             // that these conditions all depend on it.
             m.fixed_fields(false, 300);
             m.even_more(1u << 27 | 1u << 8 | 1u << 13 | 1u << 26 | 0x3);
             m.identify().put_u32(id::kExtraControllerFlags, 1u << 28).put_u8(id::kCurrentControllerMode, 3);
         },
         {}},
        {"identify conditions with a valid fixed length",
         [](Messages& m) {
             m.fixed_fields(true, 300);
             m.even_more(1u << 27 | 1u << 8 | 1u << 13 | 1u << 26 | 0x3);
             m.identify().put_u32(id::kExtraControllerFlags, 1u << 28).put_u8(id::kCurrentControllerMode, 3);
         },
         {"2:The cache module is degraded", "4:The controller is disabled because the cache module",
          "4:The controller cannot be configured. The controller is operating", "4:FIRMWARE DOWNGRADE REQUIRED",
          "4:NVRAM Error: Bootstrap NVRAM image failed checksum test and could not", "2:Array Controller read cache"}},
        {"power bits 0, 5 and 6", [](Messages& m) { m.warning_map(0x61); },
         {"1:A reboot will enhance the controller's performance."}},
        {"power bits 4 and 6", [](Messages& m) { m.warning_map(0x50); },
         {"1:A cold boot will enable additional power savings."}},
        {"power bit 0", [](Messages& m) { m.warning_map(0x01); },
         {"1:The controller's configured power mode requires a reboot."}},
        {"power bits 1, 2, 3 and 7", [](Messages& m) { m.warning_map(0x8E); },
         {"2:The controller has crossed", "1:A new power mode", "1:Drive configuration has changed",
          "2:Controller does not support min power mode."}},
        {"swapped cable flags and missing write cache",
         [](Messages& m) {
             // The three flag fields are set together, so this case checks the order across them,
             // not which bit raises which line. 0xE4 is bits 2, 5, 6 and 7, and 0x48 is bits 3 and
             // 6.
             m.identify().put_u8(id::kSwappedCableFlags, 0xE4).put_u8(id::kMoreSwappedCableFlags, 0x48);
             // 0x3C7C sets bits 2 to 6 and 10 to 13. The features byte has bit 1 but not bit 2,
             // unlike the 0x06 of the disabled write cache case.
             m.identify().put_u16(id::kYetMoreSwappedCableFlags, 0x3C7C).put_u8(id::kFeaturesByte3, 0x02);
         },
         {"2:The array controller has an unsupported configuration.", "2:The array controller contains more logical",
          "2:The array controller has a configuration that requires more physical",
          "2:The array controller contains a volume that was created", "2:The array controller contains one or more "
                                                                       "logical drives with a RAID level",
          "2:The array controller contains redundant connections", "2:The array controller is connected to a SAS",
          "2:The array controller is operating without a cache module and contains more",
          "2:The array controller is operating without a cache module and has a bad",
          "2:The array controller is operating without a cache module and contains one",
          "2:The array controller is operating without a cache module and has an invalid",
          "2:This controller supports optional write cache", "2:RAID 5 Logical Volume", "2:Not enough memory",
          "2:Dirty cache found", "2:Failed to flush dirty cache"}},
        {"encryption faults and remote key state 4",
         [](Messages& m) { m.encryption(1u << 11 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 20, 0x6, 4); },
         {"2:Encryption is disabled", "4:The array controller failed ASIC", "4:The array controller failed to detect CSP",
          "4:The array controller failed to detect RTC", "4:The array controller has corrupted",
          "4:The remote key manager indicated", "2:The controller password is suspended.",
          "2:The controller is locked"}},
        {"remote key state 5", [](Messages& m) { m.encryption(0x1, 0, 5); },
         {"4:The key was not obtained from the remotes key manager"}},
        {"remote key state 1", [](Messages& m) { m.encryption(0x1, 0, 1); },
         {"2:The key is needed but has not been requested"}},
        {"remote key state 2", [](Messages& m) { m.encryption(0x1, 0, 2); }, {}},
        {"a logical drive whose cache is bypassed",
         [](Messages& m) {
             vol::lay_out(m.controller(), {.drives = {{.number = 0}, {.number = 1}},
                                           .logical_drives = {{.number = 0, .drives = {0}}, {.number = 1, .drives = {1}}}});
             m.cache_status().put_u8(cache::kDisableFlag, 1);
             // Marking one of the two logical drives is enough to raise the message. The next case
             // has the same layout and disable flag without this byte, and expects nothing.
             vol::config_of(m.controller(), 1).put_u8(vol::config::kMoreUnitFlags, 0x08);
         },
         {"2:The cache for this controller is not enabled for any eligible"}},
        {"logical drives whose cache is disabled, none bypassed",
         [](Messages& m) {
             vol::lay_out(m.controller(), {.drives = {{.number = 0}, {.number = 1}},
                                           .logical_drives = {{.number = 0, .drives = {0}}, {.number = 1, .drives = {1}}}});
             m.cache_status().put_u8(cache::kDisableFlag, 1);
         },
         {}},
        {"no logical drives",
         [](Messages& m) {
             // Leaving out logical_drives gives an empty list. The feature page and configuration
             // flag are therefore set by hand below, because lu_cache_drives() would create
             // logical drives.
             vol::lay_out(m.controller(), {.drives = {{.number = 0}}});
             m.cache_status().put_u8(cache::kDisableFlag, 1);
             auto pages = fx::default_feature_pages();
             pages.page(0x3, 0x1, fx::page_data(1, {{0, 0x01}}));
             m.fixture().feature_pages(pages);
             m.cache_status().put_u8(cache::kCacheConfigurationFlags, 0x02);
         },
         {}},
        {"a connector whose pending mode differs",
         [](Messages& m) { m.fixture().controller_parameters().put_u8(fx::controller_parameters::kConnectorMode + 2, 1); },
         {"2:There are pending changes to the controller mode"}},
        {"a write-back LU cache with sound backup power",
         [](Messages& m) {
             m.lu_cache_drives();
             // Two batteries, status 0x5 and the board present give the quiet baseline. The next
             // case repeats these values and adds only a failed battery.
             m.cache_status().put_u16(cache::kBatteryCount, 2).put_u16(cache::kBatteryStatus, 0x5).put_u8(
                 cache::kBoardPresent, 1);
         },
         {}},
        {"a write-back LU cache with a failed battery",
         [](Messages& m) {
             m.lu_cache_drives();
             m.cache_status()
                 .put_u16(cache::kBatteryCount, 2)
                 .put_u16(cache::kBatteryStatus, 0x5)
                 .put_u8(cache::kBoardPresent, 1)
                 .put_u16(cache::kFailedBatteries, 0x1);
         },
         {"2:Missing or failed battery/capacitor."}},
        {"a cache status read that fails",
         [](Messages& m) {
             // Changes the reply to the command instead of its data. The area must still come up
             // with this error in place, or the loop reports a failure before any message is
             // compared.
             m.controller().bmic_errors[{fx::cmd::kSenseCacheConfiguration, 0, 0}] = sim::Reply::illegal_request();
         },
         {"4:The controller did not respond correctly to configuration commands."}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start, since helpers such as even_more() build on whatever the
        // buffers already hold. The changes must then be made before init(), so that the area
        // comes up over them.
        restart();
        c.set(*this);
        if (init() != OV_CDA_READY) {
            // Recording the failure and continuing, where a fatal assertion would leave the test,
            // lets the remaining cases still run.
            ADD_FAILURE() << "the area did not come up";
            continue;
        }
        const Lines got = messages();
        EXPECT_TRUE(matches(got, c.want)) << ::testing::PrintToString(got);
        // Checked for each case that came up, including those that expect no messages.
        EXPECT_EQ(journal().count_opcode(0x27), 0u) << "the messages only read";
    }
}

}  // namespace
