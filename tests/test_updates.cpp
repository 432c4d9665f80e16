// Buffer updates: what each write sends, which cached buffers it drops, who
// frees the buffer, and what the controller reads back afterwards.
#include <functional>

#include "cap_fixture.h"
#include "kv_test.h"
#include "writeback.h"

namespace {

namespace fx = sim::fixture;
using sim::Bytes;

using namespace sim::fixture::cmd;

// A cached buffer the loaders hold, and the read that fills it.
struct Cached {
    const char* name;
    // Returns 1 once the buffer is loaded. A repeated call sends no command while the buffer is
    // still cached, and stale() relies on that.
    uint32_t (*load)(PCDA);
    // Command and address together identify the read in the journal, so an entry with a wrong
    // address would look as if its buffer were never read again.
    uint8_t cmd;
    uint32_t addr;
};
// The order matters: stale() reports names in the order of this table and the tests compare whole
// lists, so the stale lists in kTriples must follow it. A new entry here also widens what
// load_all() and stale() check for each triple.
const Cached kCached[] = {
    {"identify", OV_RequestIdentifyControllerBuffer, kIdentifyController, 0},
    {"controller parameters", OV_RequestSenseControllerParametersBuffer, kSenseControllerParameters, 0},
    {"cache configuration", OV_RequestSenseCacheConfigStatusBuffer, kSenseCacheConfiguration, 0},
    {"power mode", OV_RequestGetPowerModeBuffer, kPowerMode, fx::kPowerModeAddress},
    {"surface status", OV_RequestSurfaceStatusBuffer, kSenseSurfaceStatus, 0},
    {"MNP status", OV_RequestSenseMNPStatusBuffer, kSenseMNPStatus, 0},
    {"OOB message interface", OV_RequestOOBMessageInterfaceBuffer, kOOBConfiguration, fx::kOOBMessageInterfaceAddress},
    {"pending discovery", OV_RequestConnectorPendingDiscoveryConfigurationBuffer, kConnectorDiscoveryConfiguration,
     fx::kDiscoveryPending},
};

// Tests follow a fixed order: fresh() re-makes the simulated controller, then pages, canned
// answers or errors are set on it, and start() initializes the library against it. Anything set
// before fresh() would belong to the controller that was replaced.
class UpdatesTest : public captest::CapTest {
protected:
    void SetUp() override {
        CapTest::SetUp();
        fresh();
    }
    // Re-made controller with write-back, then an initialized area.
    void start() {
        // Write-back is what lets a later read return the data of an earlier write. It is
        // installed on the current controller, so it has to be repeated after each fresh().
        sim::writeback::install(ctrl());
        ASSERT_EQ(init(), OV_CDA_READY);
    }
    size_t reads(uint8_t cmd, uint32_t addr = 0, uint16_t index = 0) {
        // The last argument selects the direction: true counts commands that read from the
        // controller, false those that write to it. Some commands, such as the power mode one, are
        // used both ways.
        return journal().count_bmic(cmd, addr, index, true);
    }
    // Matches any address and index, so a test that expects no write also notices one sent to the
    // wrong key.
    size_t sent(uint8_t cmd) { return journal().count_bmic(cmd, std::nullopt, std::nullopt, false); }
    const std::vector<Bytes>& writes(uint8_t cmd, uint32_t addr = 0, uint16_t index = 0) {
        return ctrl().bmic_writes(cmd, addr, index);
    }
    // Loads every cached buffer, then forgets the journal.
    void load_all() {
        // An ASSERT in a helper leaves only the helper. If a loader fails, the journal is not
        // cleared and the calling test goes on, with the failure recorded.
        for (const auto& c : kCached) ASSERT_EQ(c.load(cda()), 1u) << c.name;
        // From here the counts start at zero, so a test can expect exactly one read from a get
        // function although the same buffer was just loaded.
        sim::model().clear_journal();
    }
    // The names of the cached buffers that are read again when asked for.
    std::vector<std::string> stale() {
        std::vector<std::string> names;
        for (const auto& c : kCached) {
            // The count is compared before and after the call rather than with zero, because the
            // journal may already hold reads of this buffer, for instance from the get function
            // under test.
            const size_t before = reads(c.cmd, c.addr);
            // Asking for a dropped buffer loads it again, so this check uses up what it measures:
            // a second call of stale() right after would find nothing. Tests call it once, as
            // their last step.
            c.load(cda());
            if (reads(c.cmd, c.addr) != before) names.push_back(c.name);
        }
        return names;
    }
    // Pages that also offer cache operations.
    void with_cache_operations() { pages(fx::default_feature_pages().page(0x1, 0x1, fx::page_data(4, {{0, 0x04}}))); }
    static uint8_t* bytes_of(void* p) { return static_cast<uint8_t*>(p); }
};

using Names = std::vector<std::string>;

// One get/update pair over a controller buffer.
struct Triple {
    const char* name;
    // Hands out a buffer that the caller owns until it passes it to update. std::function lets the
    // table mix getters with and without a controller argument behind one signature.
    std::function<void*(PCDA)> get;
    // Takes the buffer over and frees it whether the write succeeds or fails, so a test must not
    // touch or free the pointer afterwards. Returns 1 for success and 0 for failure.
    uint32_t (*update)(PCDA, void*);
    uint8_t read_cmd;  // 0: handed out zeroed
    uint32_t read_addr;
    uint8_t write_cmd;
    // Kept apart from the read address because the two can differ: the OOB message interface is
    // read at 0x60000 and written at 0x50000.
    uint32_t write_addr;
    // Bytes the write is expected to carry, which is also how much of the buffer the test copies
    // for comparison. It must not exceed what the getter allocates.
    size_t length;
    // Cached buffers the write must invalidate, in the order of kCached. A write may reach further
    // than its own buffer: changing the cache configuration also drops the identify data and the
    // controller parameters.
    Names stale;
};

// Three of the six getters read the current state first, and the other three hand out a zeroed
// buffer, marked by read_cmd 0.
const Triple kTriples[] = {
    {"controller parameters",
     [](PCDA c) { return OV_GetControllerParametersBufferForUpdate(c); },
     OV_UpdateControllerParameters,
     kSenseControllerParameters,
     0,
     kSetControllerParameters,
     0,
     360,
     {"identify", "controller parameters"}},
    {"survival power mode",
     [](PCDA) { return OV_GetControllerSurvivalPowerModeBufferForUpdate(); },
     OV_UpdateControllerSurvivalPowerMode,
     0,
     0,
     kPowerMode,
     2,
     1,
     {"power mode"}},
    {"surface delay",
     [](PCDA) { return OV_GetSurfaceStatusBufferForUpdate(); },
     OV_UpdateSurfaceStatus,
     0,
     0,
     kSetSurfaceDelay,
     0,
     512,
     {"surface status"}},
    {"MNP delay",
     [](PCDA) { return OV_GetMNPDelayBufferForUpdate(); },
     OV_UpdateMNPDelay,
     0,
     0,
     kSetMNPDelay,
     0,
     512,
     {"MNP status"}},
    {"cache configuration",
     [](PCDA c) { return OV_GetCacheConfigStatusBufferForUpdate(c); },
     OV_UpdateCacheConfigStatus,
     kSenseCacheConfiguration,
     0,
     kSetCacheConfiguration,
     0,
     512,
     {"identify", "controller parameters", "cache configuration"}},
    {"OOB message interface",
     [](PCDA c) { return OV_RequestOOBMessageInterfaceForUpdate(c); },
     OV_SetOOBMessageInterface,
     kOOBConfiguration,
     0x60000,
     kOOBConfiguration,
     0x50000,
     8,
     {"OOB message interface"}},
};

TEST_F(UpdatesTest, EachTripleWritesItsBufferAndDropsExactlyWhatItChanged) {
    for (const auto& t : kTriples) {
        SCOPED_TRACE(t.name);
        fresh();
        start();
        // Every buffer has to be cached before the write, otherwise stale() would report one that
        // was never loaded as dropped.
        load_all();
        void* buffer = t.get(cda());
        ASSERT_NE(buffer, nullptr);
        // The getter reads from the controller even though load_all() has just cached the same
        // data, so the caller edits a private and current copy.
        EXPECT_EQ(reads(t.read_cmd, t.read_addr), t.read_cmd ? 1u : 0u);
        // The copy is taken before the update because the update frees the buffer.
        Bytes expected(bytes_of(buffer), bytes_of(buffer) + t.length);
        // Sets the same byte in the buffer and in the expected copy, so the comparison proves that
        // the caller's edit was sent and not the data as it was read.
        expected[0] = bytes_of(buffer)[0] = 0x5A;
        sim::model().clear_journal();

        EXPECT_EQ(t.update(cda(), buffer), 1u);
        ASSERT_EQ(writes(t.write_cmd, t.write_addr).size(), 1u);
        EXPECT_EQ(writes(t.write_cmd, t.write_addr)[0], expected);
        EXPECT_EQ(stale(), t.stale);
    }
}

TEST_F(UpdatesTest, AFailedWriteKeepsTheCacheAndStillFreesTheBuffer) {
    for (const auto& t : kTriples) {
        SCOPED_TRACE(t.name);
        fresh();
        // Set between fresh() and start(): fresh() replaces the controller, and an error set
        // before it would be lost with the old one.
        ctrl().set_bmic_error(t.write_cmd, t.write_addr, 0, sim::Reply::illegal_request());
        start();
        load_all();
        void* buffer = t.get(cda());
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(t.update(cda(), buffer), 0u);  // freed: the leak check would see it otherwise
        // The command did go out, and just once: the failure comes from the controller's answer
        // and is not retried.
        EXPECT_EQ(journal().count_bmic(t.write_cmd, t.write_addr, 0, false), 1u);
        // The controller refused the change, so what is cached still describes it and nothing may
        // be read again.
        EXPECT_EQ(stale(), Names{});
    }
}

TEST_F(UpdatesTest, ANullBufferSendsNothing) {
    start();
    for (const auto& t : kTriples) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.update(cda(), nullptr), 0u);
    }
    EXPECT_EQ(OV_SetConfiguration(cda(), 0, nullptr), 0u);
    EXPECT_EQ(OV_LabelLogicalDrive(cda(), 0, nullptr), 0u);
    EXPECT_EQ(OV_CreateLUCache(cda(), 0, nullptr), 0u);
    EXPECT_EQ(OV_SetI2Configuration(cda(), nullptr), 0u);
    EXPECT_EQ(OV_SetConnectorDiscoveryConfigurationBuffer(cda(), nullptr), 0u);
    // One check at the end covers all the calls above, since start() leaves no command in the
    // journal that would disturb the count.
    EXPECT_EQ(journal().commands.size(), 0u);
}

TEST_F(UpdatesTest, AFailedReadHandsOutNothing) {
    start();
    // The fault is queued after start(), so the initialization cannot use it up and the getter's
    // own read receives it.
    sim::model().inject({.kind = sim::FaultKind::kErrorReply, .reply = sim::Reply::illegal_request()});
    EXPECT_EQ(OV_GetCacheConfigStatusBufferForUpdate(cda()), nullptr);
    EXPECT_TRUE(kvtest::logged("Sense cache config status failed\n"));
}

// The length field says how much to send; the buffer says how much there is.
TEST_F(UpdatesTest, AWriteNeverSendsMoreThanItsBufferHoldsAndRefusesLengthZero) {
    struct Case {
        const char* name;
        bool cache;  // cache configuration (512 bytes, length at 16), else controller parameters (360, at 188)
        uint32_t field;
        size_t sent;  // 0: nothing sent
    };
    // The bytes sent are the smaller of the length field and the buffer size: 200 sends 200, while
    // 361 and 0xFFFFFFFF both send 360. Zero is not treated as "use the default" but makes the
    // update fail.
    const Case kCases[] = {
        {"parameters length 0", false, 0, 0},
        {"parameters shorter", false, 200, 200},
        {"parameters exact", false, 360, 360},
        {"parameters one past", false, 361, 360},
        {"parameters maximum", false, 0xFFFFFFFF, 360},
        {"cache length 0", true, 0, 0},
        {"cache larger", true, 600, 512},
        {"cache exact", true, 512, 512},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        start();
        uint8_t* buffer = bytes_of(c.cache ? OV_GetCacheConfigStatusBufferForUpdate(cda())
                                           : OV_GetControllerParametersBufferForUpdate(cda()));
        ASSERT_NE(buffer, nullptr);
        const size_t at = c.cache ? 16 : 188;
        // Stores the field least significant byte first, whatever the host order: 361 is 0x169 and
        // becomes 69 01 00 00.
        for (int i = 0; i < 4; ++i) buffer[at + i] = static_cast<uint8_t>(c.field >> (8 * i));
        const uint32_t ok =
            c.cache ? OV_UpdateCacheConfigStatus(cda(), buffer) : OV_UpdateControllerParameters(cda(), buffer);
        // Looked up after the update, so the list already includes the write under test.
        const auto& w = writes(c.cache ? kSetCacheConfiguration : kSetControllerParameters);
        if (c.sent == 0) {
            EXPECT_EQ(ok, 0u);
            EXPECT_TRUE(w.empty());
        } else {
            EXPECT_EQ(ok, 1u);
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].size(), c.sent);
        }
    }
}

TEST_F(UpdatesTest, WritesChangeWhatTheLibraryReadsBack) {
    start();
    uint8_t* p = bytes_of(OV_GetControllerParametersBufferForUpdate(cda()));
    ASSERT_NE(p, nullptr);
    // Offset 123 lies outside the length field at 188 to 191, so the edit leaves the amount to
    // send unchanged.
    p[123] = 0x08;
    ASSERT_EQ(OV_UpdateControllerParameters(cda(), p), 1u);
    p = bytes_of(OV_GetControllerParametersBufferForUpdate(cda()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[123], 0x08);
    // This second buffer never goes to an update function, so the test has to free it with the
    // library's own allocator.
    _OV_free(p, __FILE__, __LINE__);

    uint8_t* cache = bytes_of(OV_GetCacheConfigStatusBufferForUpdate(cda()));
    ASSERT_NE(cache, nullptr);
    cache[4] = 0x34;
    ASSERT_EQ(OV_UpdateCacheConfigStatus(cda(), cache), 1u);
    cache = bytes_of(OV_GetCacheConfigStatusBufferForUpdate(cda()));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache[4], 0x34);
    _OV_free(cache, __FILE__, __LINE__);

    // Pending discovery protocol 2 for connector number 0.
    Bytes discovery = captest::discovery_buffer(1, {{0, 2, 1}});
    ASSERT_EQ(OV_SetConnectorDiscoveryConfigurationBuffer(cda(), discovery.data()), 1u);
    EXPECT_EQ(discovery, captest::discovery_buffer(1, {{0, 2, 1}}));  // the caller's buffer is left alone
    CONNECTOR_DISCOVERY_CONFIGURATION result{};
    // Here 0 means success, unlike the update functions, which return 1.
    EXPECT_EQ(OV_GetConnectorPendingDiscoveryConfiguration(cda(), 0, &result), 0u);
    EXPECT_EQ(result.discovery_protocol, 2);
}

TEST_F(UpdatesTest, DiscoveryConfigurationNeedsTheSetSupportBit) {
    // Active, pending and default reads, but no set.
    pages(fx::FeaturePages()
              .page(0x9, 0x1, fx::page_data(3, {{0, 0x07}, {2, 0x08}}))
              .page(0xE, 0x7, fx::page_data(19, {{16, 0x0B}})));
    start();
    Bytes discovery = captest::discovery_buffer(1, {});
    EXPECT_EQ(OV_SetConnectorDiscoveryConfigurationBuffer(cda(), discovery.data()), 0u);
    // Checks every address, not only the pending one: without the set bit no write of this command
    // may leave the library.
    EXPECT_EQ(sent(kConnectorDiscoveryConfiguration), 0u);
}

// ---- logical-drive configuration writes

constexpr uint16_t kLd = 3;

// The buffer is 652 bytes long whatever total claims, so a caller can build one whose length field
// at 256 is shorter or longer than the real data.
sim::Buffer ld_config(uint32_t signature, uint32_t total = 652) {
    sim::Buffer b(652);
    b.put_u32(0, signature).put_u16(10, 2).put_u32(256, total);
    return b;
}

struct ConfigWrite {
    const char* name;
    uint32_t (*write)(PCDA, uint16_t, void*);
    uint8_t cmd;
};
const ConfigWrite kConfigWrites[] = {
    {"set", OV_SetConfiguration, kSetConfiguration},
    {"change", OV_ChangeConfiguration, kChangeConfiguration},
    {"join split mirror", OV_JoinSplitMirror, kJoinSplitMirror},
};

// Each of the three commands must send the whole buffer under the drive's index, and a later sense
// of the configuration must show the change.
TEST_F(UpdatesTest, ConfigurationWritesSendTheBufferAndTheControllerReadsItBack) {
    for (const auto& w : kConfigWrites) {
        SCOPED_TRACE(w.name);
        fresh();
        ctrl().set_bmic(kSenseConfiguration, 0, kLd, ld_config(0x11111111).bytes);
        start();
        uint8_t* config = bytes_of(OV_GetLogicalDriveConfigurationBufferForUpdate(cda(), kLd));
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(reads(kSenseConfiguration, 0, kLd), 1u);
        // The signature is 0x11111111 in little-endian order, so the next line changes its lowest
        // byte alone and the value becomes 0x11111122.
        EXPECT_EQ(sim::le32(Bytes(config, config + 4), 0), 0x11111111u);
        config[0] = 0x22;
        const Bytes expected(config, config + 652);
        EXPECT_EQ(w.write(cda(), kLd, config), 1u);
        ASSERT_EQ(writes(w.cmd, 0, kLd).size(), 1u);
        EXPECT_EQ(writes(w.cmd, 0, kLd)[0], expected);

        config = bytes_of(OV_GetLogicalDriveConfigurationBufferForUpdate(cda(), kLd));
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config[0], 0x22);
        _OV_free(config, __FILE__, __LINE__);
    }
}

TEST_F(UpdatesTest, ConfigurationWritesRefuseCheckConditionRangeAndBadLengths) {
    struct Case {
        const char* name;
        uint16_t ld;
        uint32_t total;
        bool check_condition;
        size_t sent;  // bytes of the write, 0 when nothing goes out
        uint32_t result;
    };
    // Refusals differ in whether anything is sent. Drive 64 and length 0 stop before the command,
    // while a check condition comes back after all 652 bytes went out. A length of 5000 is cut to
    // the 652 bytes the buffer holds and succeeds.
    const Case kCases[] = {
        {"check condition", kLd, 652, true, 652, 0}, {"logical drive 64", 64, 652, false, 0, 0},
        {"length 0", kLd, 0, false, 0, 0},           {"length beyond the buffer", kLd, 5000, false, 652, 1},
        {"shorter length", kLd, 300, false, 300, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.check_condition) ctrl().set_bmic_error(kSetConfiguration, 0, kLd, sim::Reply::illegal_request());
        start();
        // A buffer from the library's allocator, as a get function hands out.
        auto* config = static_cast<uint8_t*>(_OV_malloc(652, __FILE__, __LINE__));
        // Copies the full 652 bytes even when the length field says 300 or 5000, so the allocation
        // is completely initialized.
        std::memcpy(config, ld_config(1, c.total).data(), 652);
        EXPECT_EQ(OV_SetConfiguration(cda(), c.ld, config), c.result);  // freed on every path
        const auto& w = writes(kSetConfiguration, 0, c.ld);
        if (c.sent == 0) {
            EXPECT_EQ(sent(kSetConfiguration), 0u);
        } else {
            ASSERT_EQ(sent(kSetConfiguration), 1u);
            // For the refused command only the count is checked. The 652 in that row just tells
            // the test that a command is expected.
            if (!c.check_condition) {
                EXPECT_EQ(w.at(0).size(), c.sent);
            }
        }
        if (c.ld >= 64) {
            EXPECT_TRUE(kvtest::logged("error: Request for ld out of range"));
        }
    }
}

TEST_F(UpdatesTest, LabelsAndLUCacheWritesGoToTheirKeys) {
    start();
    void* label = OV_GetLabelLogicalDriveBufferForUpdate();
    ASSERT_NE(label, nullptr);
    bytes_of(label)[0] = 'L';
    EXPECT_EQ(OV_LabelLogicalDrive(cda(), kLd, label), 1u);
    ASSERT_EQ(writes(kLabelLogicalDrive, 0, kLd).size(), 1u);
    EXPECT_EQ(writes(kLabelLogicalDrive, 0, kLd)[0].size(), 512u);
    // The fresh buffer is passed straight in and no pointer is kept, so the refusing call has to
    // free it.
    EXPECT_EQ(OV_LabelLogicalDrive(cda(), 64, OV_GetLabelLogicalDriveBufferForUpdate()), 0u);

    struct Case {
        const char* name;
        uint32_t (*write)(PCDA, uint16_t, void*);
        uint32_t subcommand;
    };
    const Case kCases[] = {
        {"create", OV_CreateLUCache, 1}, {"modify", OV_ModifyLUCache, 5}, {"destroy", OV_ForceDestoryLUCache, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new buffer is requested for each write because the writer consumes the one it gets.
        void* lu = OV_RequestLUCacheConfigurationForUpdate(cda(), kLd);
        ASSERT_NE(lu, nullptr);
        EXPECT_EQ(c.write(cda(), kLd, lu), 1u);
        // The address carries the subcommand in its upper half and the drive in its lower half.
        // The shift binds tighter than the OR, so create on drive 3 is 1 << 16 | 3 = 0x10003,
        // modify 0x50003 and destroy 0x20003.
        const auto& w = writes(kSetCacheConfiguration, c.subcommand << 16 | kLd, 1);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].size(), 512u);
    }
    // One read per round of the loop: the configuration of a drive's LU cache is fetched each time
    // and not served from a cached copy.
    EXPECT_EQ(reads(kSenseCacheConfiguration, kLd, 1), 3u);
    EXPECT_EQ(OV_RequestLUCacheConfigurationForUpdate(cda(), 64), nullptr);
}

TEST_F(UpdatesTest, WithoutLUCacheTheWritersSendNothingButFreeTheBuffer) {
    pages(fx::FeaturePages().page(0x4, 0x1, fx::page_data(4, {{0, 0x01}})));
    start();
    EXPECT_EQ(OV_RequestLUCacheConfigurationForUpdate(cda(), kLd), nullptr);
    // The request above returned null, so a buffer is allocated by hand to show that the writer
    // still frees it when the feature is absent.
    void* buffer = _OV_malloc(512, __FILE__, __LINE__);
    EXPECT_EQ(OV_CreateLUCache(cda(), kLd, buffer), 0u);
    EXPECT_EQ(sent(kSetCacheConfiguration), 0u);
}

TEST_F(UpdatesTest, I2ConfigurationTravelsInTheCommandBlock) {
    ctrl().set_bmic(kOOBConfiguration, 0x10000, 0, {0x12, 0x34, 0, 0});
    start();
    void* i2 = OV_RequestI2ConfigurationForUpdate(cda());
    ASSERT_NE(i2, nullptr);
    EXPECT_EQ(bytes_of(i2)[0], 0x12);
    EXPECT_EQ(OV_SetI2Configuration(cda(), i2), 1u);
    const auto cmds = journal().bmic(kOOBConfiguration);
    // The first command is the read made by the request function, the second is the set.
    ASSERT_EQ(cmds.size(), 2u);
    // The first byte of the buffer becomes the top byte of the address, 0x12 << 24, and the second
    // byte becomes the index. No data phase is left, hence the empty write data.
    EXPECT_EQ(cmds[1]->bmic_address(), 0x12000000u);
    EXPECT_EQ(cmds[1]->bmic_index(), 0x34);
    EXPECT_TRUE(cmds[1]->write_data.empty());
}

// ---- clear configuration

TEST_F(UpdatesTest, ClearConfigurationSendsTheRequestAndTrimsTheWriteCache) {
    // Sizes are given out of total. With 400 of 1000 non-battery, 40% must stay with reads, so
    // writes may have at most 60%: a 250/750 split becomes 400/600. With 380 the read share of 38%
    // is rounded up to 40%, which gives the same split.
    struct Case {
        const char* name;
        uint16_t total, non_battery, read, write;
        uint8_t flags, shift;
        bool written;  // a cache configuration write follows
        uint16_t new_read, new_write;
        uint8_t new_flags;
    };
    // The flags are trimmed independently of the split: bits 1 and 2 are cleared and bit 0 stays,
    // so 0x07 becomes 0x01 and 0x06 becomes 0. A write follows only if the split or the flags
    // changed. For shift 20, 1000 << 20 is 1048576000, and a hundred times that no longer fits 32
    // bits, yet the result must equal that of shift 0.
    const Case kCases[] = {
        {"max 60 under a 75% write share", 1000, 400, 250, 750, 0, 0, true, 400, 600, 0},
        {"max 62 rounds 38 up to 40", 1000, 380, 250, 750, 0, 0, true, 400, 600, 0},
        {"within the limit, nothing to change", 1000, 400, 500, 500, 0x01, 0, false, 500, 500, 0x01},
        {"flags alone", 1000, 400, 500, 500, 0x07, 0, true, 500, 500, 0x01},
        {"shift 32 changes only the flags", 1000, 400, 250, 750, 0x06, 32, true, 250, 750, 0},
        {"shift 20 does not wrap", 1000, 400, 250, 750, 0, 20, true, 400, 600, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        with_cache_operations();
        fx().cache_config_status()
            .put_u16(4, c.read)
            .put_u16(6, c.write)
            .put_u8(15, c.flags)
            .put_u16(38, c.total)
            .put_u8(217, c.shift)
            .put_u16(218, c.non_battery);
        start();
        EXPECT_EQ(OV_ClearConfiguration(cda(), 1, 0xFFFFFFFF, 0), 1u);
        const auto& clear = writes(kClearConfiguration);
        ASSERT_EQ(clear.size(), 1u);
        ASSERT_EQ(clear[0].size(), 512u);
        EXPECT_EQ(sim::le32(clear[0], 0), 1u);
        EXPECT_EQ(sim::le32(clear[0], 4), 0xFFFFFFFFu);
        // 512 bytes less the two 32-bit values at the front leave 504, so everything behind them
        // must be zero.
        EXPECT_EQ(std::count(clear[0].begin() + 8, clear[0].end(), 0), 504);

        const auto& cache = writes(kSetCacheConfiguration);
        ASSERT_EQ(cache.size(), c.written ? 1u : 0u);
        // Without a write the list is empty and the element checks below would read past its end.
        if (!c.written) continue;
        EXPECT_EQ(sim::le16(cache[0], 4), c.new_read);
        EXPECT_EQ(sim::le16(cache[0], 6), c.new_write);
        EXPECT_EQ(cache[0][15], c.new_flags);
    }
}

TEST_F(UpdatesTest, AFailedClearStopsThereAndNoCacheSupportSkipsTheCache) {
    with_cache_operations();
    ctrl().set_bmic_error(kClearConfiguration, 0, 0, sim::Reply::illegal_request());
    start();
    EXPECT_EQ(OV_ClearConfiguration(cda(), 1, 2, 0), 0u);
    // A failed clear must not even read the cache configuration, let alone rewrite it.
    EXPECT_EQ(reads(kSenseCacheConfiguration), 0u);

    fresh();
    // These flags would be trimmed if cache operations were offered, so the missing write shows
    // that the feature check came first.
    fx().cache_config_status().put_u8(15, 0x06);
    start();
    EXPECT_EQ(OV_ClearConfiguration(cda(), 1, 2, 1), 1u);
    EXPECT_EQ(sent(kSetCacheConfiguration), 0u);
}

// ---- mirror pair information

TEST_F(UpdatesTest, MirrorPairInfoReadsAgainOnlyForALongerMap) {
    struct Case {
        const char* name;
        uint32_t total;
        size_t reads;
        bool returned;
    };
    // The first read asks for 1292 bytes and the total it reports decides what follows. 1292 is
    // already complete, 1293 needs a second read of the full length, and 0x10000 is one more than
    // a 16-bit transfer length can express, so the call gives up after the first read.
    const Case kCases[] = {
        {"exactly 1292", 1292, 1, true},
        {"1293", 1293, 2, true},
        {"more than one command carries", 0x10000, 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // For the oversized case 1292 bytes are enough, because no second read is expected. The
        // total stored at 516 is still the large one.
        sim::Buffer info(c.total > 0xFFFF ? 1292 : c.total);
        info.put_u32(516, c.total).put_u8(0, 0x77);
        ctrl().set_bmic(kSenseMirrorDrivePairInfo, 0, kLd, info.bytes);
        start();
        void* p = OV_GetMirrorPairInfo(cda(), kLd);
        EXPECT_EQ(reads(kSenseMirrorDrivePairInfo, 0, kLd), c.reads);
        EXPECT_EQ(p != nullptr, c.returned);
        if (p) {
            EXPECT_EQ(bytes_of(p)[0], 0x77);
            // The second read asks for the whole map from the start, not just for the part that
            // was missing.
            if (c.reads == 2) {
                EXPECT_EQ(journal().bmic(kSenseMirrorDrivePairInfo)[1]->bmic_transfer(), c.total);
            }
            _OV_free(p, __FILE__, __LINE__);
        }
    }
    EXPECT_EQ(OV_GetMirrorPairInfo(cda(), 64), nullptr);
}

}  // namespace
