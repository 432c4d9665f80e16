// Controller buffer loaders: one command per cached buffer until the cache is
// dropped, capability gates, failure texts, and heap readers that take the
// controller's lengths and counts as untrusted input.
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "fixture.h"
#include "korvane.h"
#include "kv_test.h"
#include "sim.h"

namespace {

namespace fx = sim::fixture;
namespace cmd = sim::fixture::cmd;

// The three values that tell one BMIC read from another. The same triple counts reads in the
// journal and plants an error for exactly that read.
struct Key {
    uint8_t cmd;
    uint32_t addr;
    uint16_t index;
};

// One row of the table that the cache and gate tests walk. Rows marked by_init show no read in the
// journal after init(), so their count is expected to be 0 and their size is not compared.
struct CachedLoader {
    const char* name;
    uint32_t (*load)(PCDA);
    Key key;
    bool gated;     // read only when a capability says so
    bool by_init;   // read by the initialization itself
    uint16_t size;  // transfer length of the read: the slot (erase: fixed part and 384 words)
};

// Some rows share a command: the three discovery configurations differ just in the address, as do
// the two power modes, so a read must be matched by its whole key. The erase size is the fixed
// part of 664 bytes plus 384 words of 2 bytes: 664 + 768 = 1432.
const CachedLoader kLoaders[] = {
    {"identify controller", OV_RequestIdentifyControllerBuffer, {cmd::kIdentifyController, 0, 0}, false, true, 1024},
    {"controller parameters",
     OV_RequestSenseControllerParametersBuffer,
     {cmd::kSenseControllerParameters, 0, 0},
     false,
     true,
     360},
    {"subsystem parameters",
     OV_RequestSenseSubsystemParametersBuffer,
     {cmd::kSenseSubsystemParameters, 0, 0},
     false,
     false,
     1744},
    {"cache configuration status",
     OV_RequestSenseCacheConfigStatusBuffer,
     {cmd::kSenseCacheConfiguration, 0, 0},
     false,
     true,
     512},
    {"LU cache RAM information",
     OV_RequestLUCacheRAMInfoBuffer,
     {cmd::kSenseCacheConfiguration, fx::kLUCacheRAMInfoAddress, fx::kLUCacheIndex},
     true,
     false,
     39},
    {"power mode", OV_RequestGetPowerModeBuffer, {cmd::kPowerMode, fx::kPowerModeAddress, 0}, true, false, 17},
    {"default power mode",
     OV_RequestGetDefaultPowerModeBuffer,
     {cmd::kPowerMode, fx::kDefaultPowerModeAddress, 0},
     true,
     false,
     1},
    {"surface status", OV_RequestSurfaceStatusBuffer, {cmd::kSenseSurfaceStatus, 0, 0}, false, false, 6904},
    {"erase status", OV_RequestEraseStatusBuffer, {cmd::kSenseEraseStatus, 0, 0}, true, false, 1432},
    {"MNP status", OV_RequestSenseMNPStatusBuffer, {cmd::kSenseMNPStatus, 0, 0}, false, false, 16},
    {"default discovery configuration",
     OV_RequestConnectorDefaultDiscoveryConfigurationBuffer,
     {cmd::kConnectorDiscoveryConfiguration, fx::kDiscoveryDefault, 0},
     true,
     false,
     98},
    {"expansion ability", OV_RequestSenseExpansionAbilityBuffer, {cmd::kSenseExpansionAbility, 0, 0}, true, false, 118},
    {"manufacturing data",
     OV_RequestManufacturingData,
     {cmd::kSenseManufacturingData, fx::kManufacturingDataAddress, 0x100},
     false,
     false,
     256},
    {"online firmware activation status",
     OV_RequestOnlineFirmwareActivationStatus,
     {cmd::kOnlineFirmwareActivation, fx::kOnlineFirmwareActivationAddress, 0},
     true,
     false,
     16},
    {"OOB message interface",
     OV_RequestOOBMessageInterfaceBuffer,
     {cmd::kOOBConfiguration, fx::kOOBMessageInterfaceAddress, 0},
     false,
     false,
     8},
    {"pending discovery configuration",
     OV_RequestConnectorPendingDiscoveryConfigurationBuffer,
     {cmd::kConnectorDiscoveryConfiguration, fx::kDiscoveryPending, 0},
     true,
     false,
     98},
    {"active discovery configuration",
     OV_RequestConnectorActiveDiscoveryConfigurationBuffer,
     {cmd::kConnectorDiscoveryConfiguration, fx::kDiscoveryActive, 0},
     true,
     false,
     98},
};

// Queries that answer from cached buffers only.
void ask_every_query(PCDA cda) {
    // The answers are dropped on purpose; the caller compares the number of commands in the
    // journal before and after.
    OV_ControllerFeaturePagesSupported(cda);
    OV_ControllerSupportsLUCache(cda);
    OV_ControllerSupportsPowerModes(cda);
    OV_ControllerSupportsDefaultPowerMode(cda);
    OV_ControllerSupportsPhysicalDriveErase(cda);
    OV_ControllerSupportsSenseExpansionAbility(cda);
    OV_ControllerSupportsOnlineFirmwareActivation(cda);
    OV_GetControllerConnectorDiscoveryConfigurationSupport(cda);
    _OV_GetControllerOEMID(cda);
    _OV_GetControllerMaxWriteCachePercent(cda, 0);
}

// A heap buffer the library handed out; every byte up to `size` is read, so
// that a buffer shorter than its claim shows under AddressSanitizer.
uint32_t touch(const void* p, uint32_t size) {
    // Summing forces a read of each byte. The sum itself is of no interest and the callers ignore
    // it.
    const auto* b = static_cast<const uint8_t*>(p);
    return std::accumulate(b, b + size, 0u);
}

// Copies the bytes instead of casting the pointer, because offsets such as 1422 are not aligned
// for a 32-bit value.
uint32_t u32_of(const void* p, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

// Helpers around the journal and the simulated controller. A handler set by answer_from stays in
// place after the call, so loops that use it clear it or set a new one for the next case.
class Loaders : public kvtest::CdaTest {
protected:
    size_t count(const Key& k) { return journal().count_bmic(k.cmd, k.addr, k.index); }
    // Transfer length of the last read of the key, or 0 when there was none.
    uint16_t transfer_of(const Key& k) {
        // Later matches overwrite earlier ones, which leaves the length of the last read.
        uint16_t length = 0;
        for (const sim::Command* c : journal().bmic(k.cmd))
            if (c->bmic_address() == k.addr && c->bmic_index() == k.index) length = c->bmic_transfer();
        return length;
    }
    // Transfer lengths of every read of the command, in order.
    std::vector<uint16_t> asked(uint8_t cmd) {
        // Matches on the command alone, so reads with another address or index are listed as well.
        // Tests that care about those check count_bmic in addition.
        std::vector<uint16_t> v;
        for (const sim::Command* c : journal().bmic(cmd)) v.push_back(c->bmic_transfer());
        return v;
    }
    // From the n-th command of `cmd` on (counting from 0), answer `reply`.
    void answer_from(uint8_t cmd, size_t n, sim::Bytes reply) {
        // The lambda captures by value and is not mutable, so the counter sits behind a shared
        // pointer: it can be incremented there, and copies of the handler go on with the same
        // count.
        auto seen = std::make_shared<size_t>(0);
        ctrl().handler = [=](const sim::Command& c) -> std::optional<sim::Reply> {
            if (!c.is_bmic() || c.bmic_command() != cmd) return std::nullopt;
            // The first n matching commands fall through to the fixture's own reply. With n = 1
            // the first read sees the fixture and the second one sees `reply`, which is how the
            // tests make a controller change its mind between two reads.
            if ((*seen)++ < n) return std::nullopt;
            const uint16_t limit = c.bmic_transfer();
            sim::Bytes data = reply;
            // A reply is cut to the transfer length of the command, as no more than that was asked
            // for. A shorter reply is passed on as it is.
            if (data.size() > limit) data.resize(limit);
            return sim::Reply::ok(data);
        };
    }
    void free(void* p) { _OV_free(p, __FILE__, __LINE__); }
};

// Two rounds over the same table: the second one shows that re-initialization drops the cache,
// since the same single read per buffer is expected again.
TEST_F(Loaders, EachCachedBufferIsReadOnceUntilReinitialization) {
    ASSERT_EQ(init(), 1u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "after initialization" : "after re-initialization");
        for (const CachedLoader& l : kLoaders) {
            SCOPED_TRACE(l.name);
            EXPECT_EQ(l.load(cda()), 1u);
            EXPECT_EQ(count(l.key), l.by_init ? 0u : 1u);
            if (!l.by_init) EXPECT_EQ(transfer_of(l.key), l.size);
            // Taken after the first load, so the comparison below covers the second load and
            // nothing else. It counts commands of every kind, not just those with this key.
            const size_t sent = journal().commands.size();
            EXPECT_EQ(l.load(cda()), 1u);
            EXPECT_EQ(journal().commands.size(), sent) << "a loaded buffer costs no command";
        }
        // With the table loaded, the queries and one more load of each row must leave the journal
        // as it is. The single feature pages read of the round has served all the gates.
        const size_t sent = journal().commands.size();
        ask_every_query(cda());
        for (const CachedLoader& l : kLoaders) l.load(cda());
        EXPECT_EQ(journal().commands.size(), sent);
        EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseFeaturePages), 1u);

        ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
        // The journal is cleared after the re-initialization, not before it, so that the commands
        // it sends do not count in the second round. Rows marked by_init would otherwise show a
        // read.
        sim::model().clear_journal();
    }
}

TEST_F(Loaders, ClosedGatesSendNothing) {
    struct Case {
        const char* name;
        std::function<void(fx::ControllerFixture&, sim::Controller&)> setup;
    };
    // Three ways to close the gates: the pages are there but announce nothing, the pages are not
    // supported and the identify data offers nothing instead, or reading the pages fails.
    const Case kCases[] = {
        {"feature pages without the features",
         [](fx::ControllerFixture& f, sim::Controller&) { f.feature_pages(fx::FeaturePages{}); }},
        {"no feature pages and no identify bits",
         [](fx::ControllerFixture& f, sim::Controller&) { f.feature_pages_supported(false); }},
        {"feature pages unreadable",
         [](fx::ControllerFixture&, sim::Controller& c) {
             c.set_bmic_error(fx::cmd::kSenseFeaturePages, fx::kAllFeaturePages, 0, sim::Reply::illegal_request());
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        auto f = fx();
        c.setup(f, ctrl());
        ASSERT_EQ(init(), 1u);
        for (const CachedLoader& l : kLoaders) {
            if (!l.gated) continue;
            SCOPED_TRACE(l.name);
            EXPECT_EQ(l.load(cda()), 0u);
            // A refused load returns 0 and must not reach the controller. Checking the return
            // value alone would not tell a closed gate from a failed read.
            EXPECT_EQ(count(l.key), 0u);
        }
        // This loader writes to a buffer of the caller and is therefore not in the table, but it
        // obeys the LU cache gate too. Counting by command is enough here: the ungated cache
        // status row shares the command, but the loop has skipped it.
        uint8_t buffer[112];
        EXPECT_EQ(_OV_RequestLUCacheInfoBuffer(cda(), 0, 1, buffer, sizeof buffer), 0u);
        EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseCacheConfiguration), 0u);
        // Ungated buffers still load.
        EXPECT_EQ(OV_RequestSenseMNPStatusBuffer(cda()), 1u);
    }
}

TEST_F(Loaders, IdentifyBitsOpenTheGatesWithoutFeaturePages) {
    // Without feature pages the capabilities have to come from bits of the identify data, which is
    // why the bits are set before init() reads that buffer.
    fx().feature_pages_supported(false);
    fx().identify()
        .put_u8(fx::identify::kFeaturesSupported + 0, 0x01)         // drive erase
        .put_u8(fx::identify::kFeaturesSupported + 6, 0x80)         // LU cache
        .put_u8(fx::identify::kFeaturesSupported + 10, 0x02)        // a power mode
        .put_u32(fx::identify::kYetMoreControllerFlags, 1u << 22);  // expansion ability
    ASSERT_EQ(init(), 1u);
    for (const CachedLoader& l : kLoaders) {
        SCOPED_TRACE(l.name);
        // The gated rows that identify bits can open: erase status, expansion ability, power mode
        // and LU cache RAM information. The address is compared for the last two because their
        // commands are shared with other rows. Default power mode, the discovery configurations
        // and the firmware activation status have no such bit and must refuse.
        const bool has_fallback = l.key.cmd == 0xE5 || l.key.cmd == 0x59 || (l.key.cmd == 0xEE && l.key.addr == 1) ||
                                  (l.key.cmd == 0xC1 && l.key.addr == 0x30000);
        const bool read = !l.gated || has_fallback;
        Key key = l.key;
        // The table expects index 0x100, an identifier of 1 in the high byte. Here the identifier
        // is 0, and so is the index.
        if (key.cmd == 0x82) key.index = 0;  // no OEM identifier without feature pages
        EXPECT_EQ(l.load(cda()), read ? 1u : 0u);
        EXPECT_EQ(count(key), read && !l.by_init ? 1u : 0u);
    }
    // Once the pages count as unsupported they are not even asked for; a failed attempt would show
    // up here.
    EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseFeaturePages), 0u);
}

TEST_F(Loaders, FailedReadsLogTheirTextAndAreTriedAgain) {
    struct Case {
        const char* name;
        uint32_t (*load)(PCDA);
        Key key;
        const char* text;  // level 1, or null for a silent loader
    };
    const Case kCases[] = {
        {"manufacturing data", OV_RequestManufacturingData, {0x82, 1, 0x100}, "Failed get manufacturing data\n"},
        {"ofa status", OV_RequestOnlineFirmwareActivationStatus, {0xD4, 3, 0}, "Failed to get ofa status\n"},
        {"default discovery",
         OV_RequestConnectorDefaultDiscoveryConfigurationBuffer,
         {0x83, 3, 0},
         "Failed to get connector default discovery configuration buffer\n"},
        {"pending discovery",
         OV_RequestConnectorPendingDiscoveryConfigurationBuffer,
         {0x83, 1, 0},
         "Failed to get pending discovery configuration buffer\n"},
        {"active discovery",
         OV_RequestConnectorActiveDiscoveryConfigurationBuffer,
         {0x83, 0, 0},
         "Failed to get connector active discovery configuration buffer\n"},
        {"surface status", OV_RequestSurfaceStatusBuffer, {0x70, 0, 0}, nullptr},
        {"power mode", OV_RequestGetPowerModeBuffer, {0xEE, 1, 0}, nullptr},
    };
    ASSERT_EQ(init(), 1u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clearing the log for each case keeps a text logged by an earlier loader from satisfying
        // the check.
        kvtest::captured().clear();
        ctrl().set_bmic_error(c.key.cmd, c.key.addr, c.key.index, sim::Reply::illegal_request());
        EXPECT_EQ(c.load(cda()), 0u);
        // A null text skips just this check. The return values and the counts below apply to the
        // silent loaders as well.
        if (c.text) {
            // Level and text must both match in full, including the line break at the end.
            EXPECT_TRUE(std::any_of(kvtest::captured().begin(), kvtest::captured().end(),
                                    [&](const kvtest::LogLine& l) { return l.level == 1 && l.text == c.text; }));
        }
        EXPECT_EQ(c.load(cda()), 0u);
        // The failed load left nothing in the cache, so the second call went to the controller
        // again.
        EXPECT_EQ(count(c.key), 2u);
        // With the error removed the same loader succeeds without a new init(). That is the third
        // command for the key, after the two failures.
        ctrl().bmic_errors.clear();
        EXPECT_EQ(c.load(cda()), 1u);
        EXPECT_EQ(count(c.key), 3u);
    }
}

TEST_F(Loaders, LengthFieldsBeyondTheSlotWarnAndKeepTheSlot) {
    struct Case {
        const char* name;
        std::function<sim::Buffer&(fx::ControllerFixture&)> buffer;
        size_t offset;
        uint32_t slot;
        uint32_t (*load)(PCDA);
        uint8_t cmd;
        const char* warning;
    };
    // The slot is the number of bytes set aside for the buffer. The identify text names the
    // claimed length, 1024 + 1 = 1025, while the other texts carry no number.
    const Case kCases[] = {
        {"identify", [](fx::ControllerFixture& f) -> sim::Buffer& { return f.identify(); },
         fx::identify::kTotalStructureLength, 1024, OV_RequestIdentifyControllerBuffer, 0x11,
         "Identify ctrl total struct len was 1025\n"},
        {"controller parameters", [](fx::ControllerFixture& f) -> sim::Buffer& { return f.controller_parameters(); },
         fx::controller_parameters::kTotalStructureLength, 360, OV_RequestSenseControllerParametersBuffer, 0x64,
         "Warning! CDA Sense Controller Parameters Buffer not large enough for controller\n"},
        {"cache configuration", [](fx::ControllerFixture& f) -> sim::Buffer& { return f.cache_config_status(); },
         fx::cache_config_status::kTotalStructureLength, 512, OV_RequestSenseCacheConfigStatusBuffer, 0xC1,
         "Failed to retrieve entire cache config status buffer\n"},
        {"expansion ability", [](fx::ControllerFixture& f) -> sim::Buffer& { return f.expansion_ability(); },
         fx::expansion_ability::kTotalStructureLength, 118, OV_RequestSenseExpansionAbilityBuffer, 0x59,
         "Warning! CDA Sense Expansion Ability Buffer not large enough for controller\n"},
    };
    for (const Case& c : kCases) {
        // Tries both sides of the limit: a claimed length equal to the slot passes silently, and
        // one byte more must warn.
        for (uint32_t extra : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.name) + (extra ? " one byte longer" : " exactly the slot"));
            restart();
            auto f = fx();
            // The controller has more bytes than the slot; the read asks for the slot only.
            c.buffer(f).resize(c.slot + 64).put_u32(c.offset, c.slot + extra);
            init(false);
            // A claimed length beyond the slot is no failure: the loader still returns 1, and the
            // transfer length stays that of the slot.
            EXPECT_EQ(c.load(cda()), 1u);
            for (uint16_t length : asked(c.cmd)) EXPECT_EQ(length, c.slot);
            const bool warned =
                std::any_of(kvtest::captured().begin(), kvtest::captured().end(),
                            [&](const kvtest::LogLine& l) { return l.level == 2 && l.text == c.warning; });
            EXPECT_EQ(warned, extra == 1);
        }
    }
}

TEST_F(Loaders, ManufacturingDataCarriesTheOEMIdentifierInTheDriveIndex) {
    fx::FeaturePages pages = fx::default_feature_pages();
    // The default pages already carry an identifier; this adds a second copy with 0x5A. It shows
    // in the index shifted up by eight bits, 0x5A00.
    pages.page(0xE, 0x8, fx::page_data(1, {{0, 0x5A}}));  // the later copy wins
    fx().feature_pages(pages);
    fx().manufacturing_data(0x5A).resize(256);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestManufacturingData(cda()), 1u);
    EXPECT_EQ(journal().count_bmic(0x82, 1, 0x5A00), 1u);
}

TEST_F(Loaders, LUCacheInfoBufferAddressAndFailures) {
    ASSERT_EQ(init(), 1u);
    uint8_t buffer[112] = {};
    // The range check comes before any traffic: drive 64 is refused with a log line and an empty
    // journal.
    EXPECT_EQ(_OV_RequestLUCacheInfoBuffer(cda(), 64, 1, buffer, sizeof buffer), 0u);
    EXPECT_TRUE(kvtest::logged("error: Request for ld out of range"));
    EXPECT_TRUE(journal().commands.empty());

    EXPECT_EQ(_OV_RequestLUCacheInfoBuffer(cda(), 5, 1, buffer, sizeof buffer), 1u);
    // The address combines 0x10000 with the drive number, so drive 5 gives 0x10005. The subcommand
    // 1 travels in the index.
    EXPECT_EQ(journal().count_bmic(0xC1, 0x10005, 1), 1u);

    ctrl().set_bmic_error(0xC1, 0x10005, 1, sim::Reply::illegal_request());
    EXPECT_EQ(_OV_RequestLUCacheInfoBuffer(cda(), 5, 1, buffer, sizeof buffer), 0u);
    // The text names the drive and the subcommand, so a failure can be traced to one request.
    EXPECT_TRUE(kvtest::logged("Assertion 'success' failed: SENSE CACHE CONFIG STATUS Failed: ld:5, subcmd:1\n\n"));
}

// ---- heap readers

struct LengthCase {
    const char* name;
    uint32_t field;
    std::vector<uint16_t> asked;  // transfer lengths of the reads
    bool buffer;                  // a buffer comes back
};

TEST_F(Loaders, WholeSurfaceStatusFollowsItsLengthWithinWhatOneCommandCarries) {
    // The transfer length of a command has 16 bits, so 0xFFFF is the most one read can ask for.
    // 0x10000 would become 0 if it were cut to 16 bits; the reader has to return null instead of
    // sending such a read.
    const LengthCase kCases[] = {
        {"length 0", 0, {6904}, true},
        {"exactly the first size", 6904, {6904}, true},
        {"one byte more", 6905, {6904, 6905}, true},
        {"the largest a command carries", 0xFFFF, {6904, 0xFFFF}, true},
        {"one byte more than a command carries", 0x10000, {6904}, false},
        {"0xFFFFFFFF", 0xFFFFFFFF, {6904}, false},
    };
    ASSERT_EQ(init(), 1u);
    for (const LengthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        kvtest::captured().clear();
        // The simulated reply grows with the claimed length just as far as a command can carry it.
        // For larger claims it stays at 6904 bytes, which avoids building a buffer of 4 GB for
        // 0xFFFFFFFF.
        fx().surface_status()
            .resize(std::max<size_t>(6904, c.field <= 0xFFFF ? c.field : 0))
            .put_u32(fx::surface_status::kTotalStructureLength, c.field);
        void* whole = OV_RequestCompleteSurfaceStatusBuffer(cda());
        EXPECT_EQ(asked(0x70), c.asked);
        ASSERT_EQ(whole != nullptr, c.buffer);
        if (c.asked.size() == 2) {
            EXPECT_TRUE(kvtest::logged("SURFACE_STATUS total structure length (" + std::to_string(c.field) +
                                       " bytes) is more than initial buffer size (6904 bytes)\n"));
        }
        if (whole) {
            // The buffer must hold at least the first 6904 bytes, even when the length field at
            // offset 1422 says 0, and all of the claimed length when that is larger.
            touch(whole, std::max<uint32_t>(6904, u32_of(whole, 1422)));
            free(whole);
        }
    }
    // The surface status slot of the area is left alone.
    EXPECT_EQ(OV_RequestSurfaceStatusBuffer(cda()), 1u);
}

TEST_F(Loaders, ASecondReplyThatGrewIsCutToWhatWasRead) {
    ASSERT_EQ(init(), 1u);
    fx().surface_status().resize(7000).put_u32(fx::surface_status::kTotalStructureLength, 7000);
    // The first reply claims 7000 bytes, so 7000 are read again, but the second reply then claims
    // 9000. The length left in the buffer must be 7000: a caller who trusted 9000 would run 2000
    // bytes past the end.
    answer_from(0x70, 1, sim::Buffer(7000).put_u32(fx::surface_status::kTotalStructureLength, 9000).bytes);
    void* whole = OV_RequestCompleteSurfaceStatusBuffer(cda());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(u32_of(whole, 1422), 7000u);
    touch(whole, u32_of(whole, 1422));
    free(whole);
}

TEST_F(Loaders, WholeLogicalDriveStatus) {
    // The first read takes 3265 bytes, and a claim up to that size needs no second one. 3266 is
    // the smallest claim that causes another read, with exactly the claimed length.
    const LengthCase kCases[] = {
        {"length 0", 0, {3265}, true},
        {"one byte less than the first size", 3264, {3265}, true},
        {"exactly the first size", 3265, {3265}, true},
        {"one byte more", 3266, {3265, 3266}, true},
        {"the largest a command carries", 0xFFFF, {3265, 0xFFFF}, true},
        {"one byte more than a command carries", 0x10000, {3265}, false},
        {"0xFFFFFFFF", 0xFFFFFFFF, {3265}, false},
    };
    ASSERT_EQ(init(), 1u);
    for (const LengthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        // The reply stays at 3300 bytes even when the field claims 0xFFFF. The reader must still
        // return a block of the full claimed length, which touch() walks through below.
        fx().logical_drive_status(2).resize(3300).put_u32(sim::config::lds::kTotalStructureLength, c.field);
        void* whole = _OV_GetCompleteSenseLogicalDriveStatusBuffer(cda(), 2);
        EXPECT_EQ(asked(0x12), c.asked);
        // The line above counts by command alone; this one adds that each of the reads was
        // addressed to drive 2.
        EXPECT_EQ(journal().count_bmic(0x12, 0, 2), c.asked.size());
        ASSERT_EQ(whole != nullptr, c.buffer);
        if (whole) {
            touch(whole, std::max<uint32_t>(3265, u32_of(whole, 1020)));
            free(whole);
        }
    }
    // Drops the reads of the last case, so that an empty journal below proves that both readers
    // refuse drive 64 without a command.
    sim::model().clear_journal();
    EXPECT_EQ(_OV_GetCompleteSenseLogicalDriveStatusBuffer(cda(), 64), nullptr);
    EXPECT_EQ(_OV_ReadSenseLogicalDriveStatusBuffer(cda(), 64, 100), nullptr);
    EXPECT_TRUE(kvtest::logged("error: Request for ld out of range"));
    EXPECT_TRUE(journal().commands.empty());
}

TEST_F(Loaders, EraseStateBuffer) {
    struct Case {
        const char* name;
        uint16_t pd;
        uint32_t total;
        uint16_t max_pd, max_ld;
        std::vector<uint16_t> asked;
        bool buffer;
        const char* assertion;
    };
    // The first read depends on the drive asked for: one drive needs the fixed part and a single
    // word, 664 + 2 = 666 bytes, and 0xFFFF stands for all drives with 664 + 2 * 384 = 1432. A
    // length of 0 yields no buffer here, unlike in the status readers above. Too many drives in
    // the maximum fields log an assertion, but the buffer is still returned.
    const Case kCases[] = {
        {"all drives, exactly the first size", 0xFFFF, 1432, 384, 64, {1432}, true, nullptr},
        {"all drives, one byte more", 0xFFFF, 1433, 384, 64, {1432, 1433}, true, nullptr},
        {"drive 0", 0, 666, 384, 64, {666}, true, nullptr},
        {"drive 0, whole", 0, 1432, 384, 64, {666, 1432}, true, nullptr},
        {"length 0", 0xFFFF, 0, 384, 64, {1432}, false, "Failed to get buffer size for ERASE_STATE"},
        {"0xFFFFFFFF", 0xFFFF, 0xFFFFFFFF, 384, 64, {1432}, false, nullptr},
        {"too many drives",
         0xFFFF,
         1432,
         385,
         64,
         {1432},
         true,
         "Assertion 'erase_status_buffer->wMaximumPhysicalDevicesSupported <= kMaxPhysicalDrivesSupported' failed: "
         "Erase status buffer supports more pd entries than we support\n"},
        {"too many logical drives",
         0xFFFF,
         1432,
         384,
         65,
         {1432},
         true,
         "Assertion 'erase_status_buffer->wMaximumLogicalDevicesSupported <= kMaxLogicalDrivesSupported' failed: "
         "Erase status buffer supports more ld entries than we support\n"},
    };
    ASSERT_EQ(init(), 1u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        kvtest::captured().clear();
        fx().erase_state()
            .resize(1500)
            .put_u32(fx::erase_state::kTotalStructureLength, c.total)
            .put_u16(fx::erase_state::kMaximumPhysicalDevicesSupported, c.max_pd)
            .put_u16(fx::erase_state::kMaximumLogicalDevicesSupported, c.max_ld);
        void* state = OV_GetEraseStatusBuffer(cda(), c.pd);
        EXPECT_EQ(asked(0xE5), c.asked);
        ASSERT_EQ(state != nullptr, c.buffer);
        if (c.assertion) {
            EXPECT_TRUE(kvtest::logged(c.assertion));
        }
        if (state) {
            // Offset 12 holds the total length. A returned buffer must be at least as long as it
            // says, also after a second read.
            touch(state, u32_of(state, 12));
            free(state);
        }
    }
}

TEST_F(Loaders, EraseWordsHoldAtMost384DrivesWhateverTheController) {
    struct Case {
        const char* name;
        uint32_t offset;  // wOffsetToPhysicalDriveEraseState
        uint32_t total;   // dwTotalStructureLength
        uint32_t drives;  // words the controller sends from byte 664
        uint32_t copied;  // words the area holds, from the first one at the offset
        size_t reads;
    };
    // Worked for offset 1430: the reply ends at 1432, so one word of 2 bytes is left, number (1430
    // - 664) / 2 = 383. At 1432 or beyond nothing is left to copy. With 1000 drives the total of
    // 2664 bytes forces a second read, yet 384 words are the most that are kept.
    const Case kCases[] = {
        {"384 drives", 664, 1432, 384, 384, 1},
        {"1000 drives", 664, 664 + 2000, 1000, 384, 2},
        {"one word before the end", 1430, 1432, 384, 1, 1},
        {"offset at the end", 1432, 1432, 384, 0, 1},
        {"offset far beyond", 0xFFFFFFF0, 1432, 384, 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        sim::Buffer& b = fx().erase_state();
        b.resize(664 + 2 * c.drives)
            .put_u32(fx::erase_state::kOffsetToPhysicalDriveEraseState, c.offset)
            .put_u32(fx::erase_state::kTotalStructureLength, c.total);
        std::vector<uint8_t> words;
        for (uint32_t i = 0; i < c.drives; ++i) {
            // Each word gets a different value, so a run of them can be found in the area and
            // shows which word the copy started from.
            const uint16_t w = static_cast<uint16_t>(0xE000 + i);
            b.put_u16(664 + 2 * i, w);
            words.push_back(static_cast<uint8_t>(w));
            words.push_back(static_cast<uint8_t>(w >> 8));
        }
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_RequestEraseStatusBuffer(cda()), 1u);
        EXPECT_EQ(OV_RequestEraseStatusBuffer(cda()), 1u);
        // Two requests were made, but the second is served from the cache. Two reads in the case
        // of 1000 drives come from the longer reply alone.
        EXPECT_EQ(journal().count_bmic(0xE5), c.reads);

        // Index of the first word that should be held. For an offset outside the buffer it is 0
        // and not used, since nothing is copied then.
        const size_t first = c.offset >= 664 && c.offset < 1432 ? (c.offset - 664) / 2 : 0;
        if (c.copied == 0) {
            EXPECT_EQ(find({words[0], words[1], words[2], words[3]}), -1) << "nothing copied";
        } else {
            std::vector<uint8_t> held(words.begin() + 2 * first, words.begin() + 2 * (first + c.copied));
            held.insert(held.end(), {0, 0});  // the next word was cleared, not copied
            // With all 384 words copied there is no cleared word behind them, so the added zero
            // pair is cut off again: 384 * 2 = 768 bytes.
            if (c.copied == 384) held.resize(768);
            const long at = find(held);
            ASSERT_GE(at, 0);
            // Only a reply with more than 384 words has a word 384 to compare. The two bytes
            // behind the held words must differ from it, or the copy ran too far.
            if (c.drives > 384) {
                EXPECT_NE(std::memcmp(bytes() + at + 768, words.data() + 768, 2), 0) << "word 384 stays out";
            }
        }
    }
}

TEST_F(Loaders, EraseWordsOfAReplyThatGrewStayWithinTheBuffer) {
    ASSERT_EQ(init(), 1u);
    fx().erase_state().resize(2000).put_u32(fx::erase_state::kTotalStructureLength, 2000);
    // The first reply claims 2000 bytes and the second, read with that length, claims 60000. The
    // copy has to be bounded by the 2000 bytes that were read; going by the new claim would leave
    // the heap block.
    answer_from(0xE5, 1,
                sim::Buffer(2000).put_u32(0, 1990).put_u32(fx::erase_state::kTotalStructureLength, 60000).bytes);
    EXPECT_EQ(OV_RequestEraseStatusBuffer(cda()), 1u);
    EXPECT_EQ(asked(0xE5), (std::vector<uint16_t>{1432, 2000}));
}

TEST_F(Loaders, SensorInformation) {
    struct Case {
        const char* name;
        uint32_t first, second;  // counts of the first and the second reply
        std::vector<uint16_t> asked;
        bool buffer;
        const char* assertion;
    };
    // The size is a header of 12 bytes and 47 per sensor. The first read has room for 32: 12 + 47
    // * 32 = 1516. 1394 sensors give 65530 and still fit in 16 bits, 1395 give 65577 and do not.
    // 91382324 sensors wrap to 1944 in 32 bits, which would look like a harmless size, so the
    // count has to be checked before or without such a product.
    const Case kCases[] = {
        {"no sensors", 0, 0, {1516}, true, nullptr},
        {"32 sensors", 32, 32, {1516}, true, nullptr},
        {"33 sensors", 33, 33, {1516, 1563}, true, nullptr},
        {"fewer on the second read",
         40,
         34,
         {1516, 1892},
         true,
         "Failed to get sensor data for all sensors on last attempt"},
        {"more on the second read", 33, 40, {1516, 1563}, false, "Sense sensor info overflow"},
        {"the most sensors one command carries", 1394, 1394, {1516, 12 + 47 * 1394}, true, nullptr},
        {"a count one command cannot carry", 1394 + 1, 0, {1516}, false, nullptr},
        {"a count that wraps 32-bit sizes", 91382324, 0, {1516}, false, nullptr},
        {"0xFFFFFFFF", 0xFFFFFFFF, 0, {1516}, false, nullptr},
    };
    ASSERT_EQ(init(), 1u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        kvtest::captured().clear();
        fx().sensors(0).resize(12 + 47 * 40).put_u32(0, c.first);
        // The second reply has its own count. Fewer sensors than before are accepted with a log
        // line, while more than the buffer was sized for makes the reader return null.
        answer_from(0x78, 1, sim::Buffer(12 + 47 * 40).put_u32(0, c.second).bytes);
        void* info = OV_GetSenseSensorInfoBuffer(cda());
        EXPECT_EQ(asked(0x78), c.asked);
        ASSERT_EQ(info != nullptr, c.buffer);
        // The notice depends on the first count alone, so it is also expected in the cases that
        // end without a buffer.
        if (c.first > 32) {
            EXPECT_TRUE(kvtest::logged("Detected more than 32 sensors, increase default sensors count\n"));
        }
        if (c.assertion) {
            EXPECT_TRUE(kvtest::logged(c.assertion));
        }
        if (info) {
            // Uses the count found in the returned buffer, as a caller would: with 34 sensors that
            // is 12 + 47 * 34 bytes of the 1892 read.
            touch(info, 12 + 47 * u32_of(info, 0));
            free(info);
        }
        ctrl().handler = nullptr;
    }
}

TEST_F(Loaders, TemperatureSensorsAndTheirFailure) {
    ASSERT_EQ(init(), 1u);
    fx().sensors(1).resize(1516).put_u32(0, 2);
    void* info = OV_GetSenseTemperatureSensorInfoBuffer(cda());
    ASSERT_NE(info, nullptr);
    free(info);
    // Temperature sensors are subcommand 1 of the same command, carried in the high byte of the
    // index. Subcommand 0 has index 0.
    EXPECT_EQ(journal().count_bmic(0x78, 0, 0x100), 1u);

    ctrl().set_bmic_error(0x78, 0, 0x100, sim::Reply::illegal_request());
    ctrl().set_bmic_error(0x78, 0, 0, sim::Reply::illegal_request());
    // A failure of subcommand 0 returns null without a log line. It is tested first because the
    // log is not cleared in between: after the temperature read the text would be there.
    EXPECT_EQ(OV_GetSenseSensorInfoBuffer(cda()), nullptr);
    EXPECT_FALSE(kvtest::logged("Failed to get sensor status buffer"));
    EXPECT_EQ(OV_GetSenseTemperatureSensorInfoBuffer(cda()), nullptr);
    EXPECT_TRUE(
        kvtest::logged("Assertion '(success || (subcommand == 0))' failed: Failed to get sensor status buffer\n"));
}

TEST_F(Loaders, ManagedNVMeDriveList) {
    // The field counts the entries without its own 4 bytes, so 100 leads to a second read of 104.
    // 0xFFFB is the largest that fits, 0xFFFB + 4 = 0xFFFF. Adding 4 to 0xFFFFFFFF in 32 bits
    // would wrap to 3, so that claim must be refused.
    const LengthCase kCases[] = {
        {"empty", 0, {4}, true},
        {"100 bytes of entries", 100, {4, 104}, true},
        {"as much as a command carries", 0xFFFB, {4, 0xFFFF}, true},
        {"0xFFFFFFFF", 0xFFFFFFFF, {4}, false},
    };
    ASSERT_EQ(init(), 1u);
    for (const LengthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        // The reply holds just the 4 bytes of the length, also on the second read. The returned
        // list must nevertheless be as long as the field says.
        fx().managed_nvme_drives().resize(4).put_u32(0, c.field);
        void* list = _OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer(cda());
        EXPECT_EQ(asked(0x48), c.asked);
        EXPECT_EQ(journal().count_bmic(0x48, 1, 0), c.asked.size());
        ASSERT_EQ(list != nullptr, c.buffer);
        if (list) {
            touch(list, 4 + u32_of(list, 0));
            free(list);
        }
    }
}

TEST_F(Loaders, SEPBackplaneInformation) {
    struct Case {
        const char* name;
        uint8_t count;
        uint16_t length;
        uint16_t second_length;  // what the second reply claims
        std::vector<uint16_t> asked;
        bool buffer;
    };
    // The length does not include the 4 header bytes: 236 leads to a read of 240, and 0xFFFC would
    // need 0x10000, more than a command carries. With no entries or a length of 4 or less there is
    // no second read, and the header alone is returned.
    const Case kCases[] = {
        {"two entries in 236 bytes", 2, 236, 236, {4, 240}, true},
        {"no entries", 0, 236, 0, {4}, true},
        {"length 4", 2, 4, 0, {4}, true},
        {"a second reply claiming more", 2, 236, 500, {4, 240}, true},
        {"length 0", 2, 0, 0, {4}, true},
        {"length 5, the shortest read again", 2, 5, 5, {4, 9}, true},
        {"the most one command carries", 1, 0xFFFB, 0xFFFB, {4, 0xFFFF}, true},
        {"one byte more than a command carries", 1, 0xFFFC, 0, {4}, false},
        {"more than a command carries", 1, 0xFFFF, 0, {4}, false},
    };
    ASSERT_EQ(init(), 1u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        fx().sep_ubm_backplane_info(380).resize(4).put_u8(1, c.count).put_u16(2, c.length);
        answer_from(0x5C, 1, sim::Buffer(4 + c.length).put_u8(1, c.count).put_u16(2, c.second_length).bytes);
        void* info = OV_RequestSEPUBMBackplaneInfo(cda(), 380);
        EXPECT_EQ(asked(0x5C), c.asked);
        ASSERT_EQ(info != nullptr, c.buffer);
        if (info) {
            // The length is the 16-bit field at offset 2, which is the upper half of the first
            // 32-bit word on a little-endian host.
            const uint16_t claimed = static_cast<uint16_t>(u32_of(info, 0) >> 16);
            // After a single read the block may be just the header while its length still says
            // 236, as in the case without entries, so there is nothing more to walk. After two
            // reads the claim must fit the block, which fails if the 500 of the second reply is
            // left standing.
            if (c.asked.size() == 2) touch(info, 4 + claimed);
            free(info);
        }
        ctrl().handler = nullptr;
    }
}

TEST_F(Loaders, DirectReadsFillTheCallersBuffer) {
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_RequestNVMeSMARTData(cda(), 3, nullptr), 0u);
    EXPECT_EQ(OV_RequestTotalBoardPower(cda(), nullptr, 8), 0u);
    EXPECT_TRUE(journal().commands.empty());

    // The drive number sits in the top byte of the address. The fill of 0x5C differs from the 0xFF
    // in the caller's buffer, so the comparison shows that all 1024 bytes were written.
    ctrl().set_bmic(0xAA, 3u << 24, 0, sim::Bytes(1024, 0x5C));
    std::vector<uint8_t> smart(1024, 0xFF);
    EXPECT_EQ(OV_RequestNVMeSMARTData(cda(), 3, smart.data()), 1u);
    EXPECT_EQ(asked(0xAA), (std::vector<uint16_t>{1024}));
    EXPECT_EQ(smart, std::vector<uint8_t>(1024, 0x5C));

    ctrl().set_bmic_error(0xED, 0, 0, sim::Reply::illegal_request());
    // Filled with 0xFF so that the zeros expected after the failed read can come only from the
    // loader, which does not leave old contents to the caller.
    std::vector<uint8_t> power(8, 0xFF);
    EXPECT_EQ(OV_RequestTotalBoardPower(cda(), power.data(), 8), 0u);
    EXPECT_EQ(power, std::vector<uint8_t>(8, 0)) << "the buffer stays zero";
}

}  // namespace
