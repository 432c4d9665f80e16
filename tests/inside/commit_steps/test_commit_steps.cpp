// The logical-drive builders and the commit steps against the simulated
// controller's logical-drive store: what each step sends (by offset), that it
// sends nothing when nothing changes, what the controller then reports, and
// how each failure is answered.
#include <ctime>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "korvn_config.h"
#include "korvn_config_steps.h"
#include "kv_test.h"
#include "ld_store.h"
#include "writeback.h"

namespace {

namespace fx = sim::fixture;
namespace ldc = sim::config::ldc;
using sim::Bytes;

// LOGICAL_DRIVE_CONFIG offsets beyond the sim's shared ones.
constexpr size_t kCPCPort = 4, kDataDistributionMode = 6, kPhysicalDrives = 8, kDrivesConsumed = 14;
// kTable and kMaxCylinders are the same byte: the table covered by the checksum runs from byte 30
// to byte 45 and opens with the cylinder count.
constexpr size_t kFastParityInitialization = 28, kParityGroups = 29, kTable = 30, kMaxCylinders = 30;
constexpr size_t kSectorsPerTrack = 44, kChecksum = 45, kLegacyDriveMap = 46, kDistribution = 50;
constexpr size_t kLegacySpareMap = 52, kConfigurationFlags = 57, kOS = 62, kParityDistributionMode = 71;
constexpr size_t kParityShiftFactor = 72, kBIOSDisableFlag = 73, kGUIMajor = 84, kGUIOptions = 86;
constexpr size_t kBigDriveMap = 98, kBigSpareMap = 114, kDriveTypeMixFlag = 131, kDriveOrderList = 254;
constexpr size_t kMaxPhysicalDevices = 260;
// The extended maps have no fixed place in the structure; the buffer itself names their offsets.
// These are the places where the simulated store puts them.
constexpr uint16_t kDriveMapAt = sim::ld_store::kDriveMapAt, kSpareMapAt = sim::ld_store::kSpareMapAt;
// CONTROLLER_PARAMETERS offsets.
constexpr size_t kConfigurationFlagsCP = 5, kQueueDepth = 6, kElevator = 10, kRebuildPriority = 14;
constexpr size_t kExpandPriority = 15, kDriveConfigurationFlags = 125, kPrimaryBootLun = 156;
constexpr size_t kSecondaryBootLun = 172, kMoreNVRAMFlags = 200, kElevatorLatency = 204, kBypassLimit = 224;
constexpr size_t kSanitizePolicy = 279;
// CACHE_CONFIG_STATUS offsets.
constexpr size_t kCacheDisabledMap = 0, kReadCacheSize = 4, kWriteCacheSize = 6, kDisableFlag = 8;
constexpr size_t kOffsetToCacheMap = 9, kCacheFlags = 15, kMaxLogicalDevices = 20, kBatteryCount = 40;
constexpr size_t kShiftFactor = 217, kDefaultPercentRead = 226;

constexpr uint16_t kNewLD = sim::config::arrays::kFreeLD;  // 2
constexpr uint16_t kSecondDrive = 5;                       // added next to the unassigned 300

// Low word first. The high word is widened before the shift, as a 32-bit value could not be
// shifted by 32.
uint64_t u64(const Bytes& b, size_t off) { return sim::le32(b, off) | uint64_t{sim::le32(b, off + 4)} << 32; }
// The lowest bit of each byte comes first: drive 300 is bit 4 of byte 37, since 37 x 8 + 4 = 300.
bool bit(const Bytes& b, size_t map, uint16_t n) { return (b.at(map + n / 8) >> (n % 8)) & 1; }

// Tests set up the simulated controller, then call copy(), edit the copy or add to it with
// new_array() and new_ld(), run one commit step and look at what reached the journal, the log and
// the logical-drive store. Changes to the controller that the copy should contain must be made
// before copy().
class Steps : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        prepare();
    }
    // The small RAID configuration and a second unassigned disk; both free
    // disks spin, so that the copy holds them.
    void prepare() {
        sim::config::without_server_devices(ctrl());
        sim::config::lay_out_arrays(ctrl());
        ctrl().add_physical(sim::physical_drive(kSecondDrive));
        sim::config::lay_out_present_drive(ctrl(), kSecondDrive);
        for (uint16_t pd : {uint16_t{300}, kSecondDrive})
            sim::config::pd_identify(ctrl(), pd)
                .put_u32(sim::config::pd::kRPM, 10000)
                .put_u8(sim::config::pd::kDeviceFlags, 1);
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        pages();
    }
    // For tests that loop over cases: a new controller is needed because the previous case has
    // altered its buffers, and the store may have applied writes to it.
    void next_case() {
        restart();
        prepare();
    }
    // The default pages, with the extended drive maps and the cache
    // operations when asked for.
    void pages(bool extended_maps = true, bool cache_operations = true, bool sed = false) {
        // Builds a full set that takes the place of the one before. A test wanting other pages
        // calls this again after prepare() and before copy(). Without the 0x08 in page 0x2/0x1 the
        // builders fall back from the extended drive maps to the big maps.
        fx::FeaturePages p;
        p.page(0x1, 0x1, fx::page_data(4, {{0, cache_operations ? 0x04 : 0}}));
        p.page(0x1, 0x2, fx::page_data(20, {{0, 0x20}, {2, 2}, {19, 0x07}}));
        p.page(0x2, 0x1, fx::page_data(9, {{1, extended_maps ? 0x08 : 0}, {4, 0x1B}}));
        p.page(0x4, 0x1, fx::page_data(4, {{0, 0x01}, {2, 0x01}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
        if (sed) p.page(0x6, 0x1, fx::page_data(4, {{1, 0x10}}));  // self-encrypting drives
        fx().feature_pages(p);
    }
    // The store in front of the controller, the area, the copy; the journal
    // and the log then hold what follows.
    EDITABLE_CONFIGURATION& copy() {
        sim::writeback::install(ctrl());
        sim::ld_store::install(ctrl());
        init();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        forget();
        return *cda()->editable_configuration;
    }
    // Marks the start of a new observation: counts of writes and log searches made after it
    // concern only the calls that follow.
    void forget() {
        sim::model().clear_journal();
        kvtest::captured().clear();
    }
    EDITABLE_CONFIGURATION& e() { return *cda()->editable_configuration; }

    // A new array of the copy in the first free slot.
    editable_array& new_array(std::vector<uint16_t> data, std::vector<uint16_t> spares = {}) {
        // Taken from the library's own allocator, because the copy keeps the pointer in its list
        // from here on.
        auto* a = static_cast<editable_array*>(_OV_malloc(sizeof(editable_array), __FILE__, __LINE__));
        std::memset(a, 0, sizeof *a);
        const uint16_t slot = e().editable_array_count++;
        a->editable_array_number = slot;
        // No array of the controller stands behind this one.
        a->controller_array_number = 0xFFFF;
        a->flags = kEditableArrayNew;
        a->data_drive_count = static_cast<uint16_t>(data.size());
        a->spare_drive_count = static_cast<uint16_t>(spares.size());
        for (size_t i = 0; i < data.size(); ++i) {
            a->data_drives[i] = data[i];
            // Keeps the drive list in step with the array: usage 2 for a data drive, 4 for a
            // spare. A number beyond the list still goes into the array, but has no entry to mark.
            if (data[i] < kMaxEditablePhysicalDrives) e().editable_pd_list[data[i]].usage = 2;
        }
        for (size_t i = 0; i < spares.size(); ++i) {
            a->spare_drives[i] = spares[i];
            if (spares[i] < kMaxEditablePhysicalDrives) e().editable_pd_list[spares[i]].usage = 4;
        }
        e().editable_array_list[slot] = a;
        return *a;
    }
    // A new logical drive of the array, placed and final.
    editable_ld& new_ld(uint16_t ld, const editable_array& a, uint8_t raid, uint64_t size, uint32_t strip = 128) {
        auto* l = static_cast<editable_ld*>(_OV_malloc(sizeof(editable_ld), __FILE__, __LINE__));
        std::memset(l, 0, sizeof *l);
        // The flags of a drive whose choices have all been made, so the commit steps can take it
        // as it stands.
        l->flags = kEditableLDNewDrive | kEditableLDLocked | kEditableLDRAIDChosen | kEditableLDStripChosen |
                   kEditableLDSizeChosen | kEditableLDPlaced | kEditableLDPlacedNew | kEditableLDLabelUnchanged;
        l->ld_number = ld;
        l->editable_array_number = a.editable_array_number;
        l->lu_cache_ld_number = 0xFFFF;
        l->RAID_level = raid;
        l->strip_size_blocks = strip;
        l->block_size_bytes = 512;
        l->drive_size_blocks = size;
        // Right for a mirror of two, where each drive holds the full size.
        l->physical_drive_blocks_per_drive = size;
        l->sectors_per_track = 32;
        l->logical_drive_accelerator = 1;
        // The slot has to be free: a pointer already there would be lost, and the drive would be
        // counted twice.
        e().editable_ld_list[ld] = l;
        ++e().editable_ld_count;
        return *l;
    }

    // The results point into the journal, so they must not be used after forget() has cleared it.
    std::vector<const sim::Command*> writes(uint8_t cmd) const {
        std::vector<const sim::Command*> out;
        for (const auto& c : sim::model().journal.commands)
            if (c.is_bmic() && !c.bmic_read() && c.bmic_command() == cmd) out.push_back(&c);
        return out;
    }
    // Counts BMIC writes of whatever command, to show that a step sent nothing at all and not
    // merely nothing of the expected kind.
    size_t all_writes() const {
        size_t n = 0;
        for (const auto& c : sim::model().journal.commands) n += c.is_bmic() && !c.bmic_read();
        return n;
    }
    // Returns a copy, which stays usable after forget(). An empty result means that no such write
    // was sent, and several tests rely on that.
    Bytes last_write(uint8_t cmd) const {
        const auto w = writes(cmd);
        return w.empty() ? Bytes{} : w.back()->write_data;
    }
    // The buffer a builder fills, as read for update.
    LOGICAL_DRIVE_CONFIG* buffer(uint16_t ld) {
        // The caller owns the buffer and has to release it with KV_FREE. The tests that use it
        // call the builders on it directly, without sending anything.
        return static_cast<LOGICAL_DRIVE_CONFIG*>(OV_GetLogicalDriveConfigurationBufferForUpdate(cda(), ld));
    }
    // A snapshot, so that the state before a builder can be compared with the state after it.
    static Bytes bytes(const LOGICAL_DRIVE_CONFIG* c) {
        const auto* p = reinterpret_cast<const uint8_t*>(c);
        return Bytes(p, p + sizeof *c);
    }
};

// ---- Boot volumes

TEST_F(Steps, BootVolumeWritesTheEntriesOfItsPrecedenceOnlyAndOnlyWhenTheyChange) {
    struct Case {
        const char* name;
        uint32_t precedence;
        bool primary, secondary;
    };
    constexpr Case kCases[] = {{"primary", 1, true, false},
                               {"secondary", 2, false, true},
                               {"both", 3, true, true},
                               {"neither", 0, false, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        // The two 16-byte entries lie next to each other at 156 and 172, so 32 bytes fill both. An
        // entry outside the precedence must still hold 0x11 in the data sent.
        fx().controller_parameters().put_bytes(kPrimaryBootLun, Bytes(32, 0x11));
        copy();
        const Bytes id(16, 0x5C);
        EXPECT_EQ(__OV_SetBootableVolume(cda(), c.precedence, id.data()), 1u);
        const Bytes sent = last_write(fx::cmd::kSetControllerParameters);
        ASSERT_EQ(sent.empty(), !c.primary && !c.secondary);
        if (!sent.empty()) {
            EXPECT_EQ(Bytes(sent.begin() + kPrimaryBootLun, sent.begin() + kPrimaryBootLun + 16),
                      c.primary ? id : Bytes(16, 0x11));
            EXPECT_EQ(Bytes(sent.begin() + kSecondaryBootLun, sent.begin() + kSecondaryBootLun + 16),
                      c.secondary ? id : Bytes(16, 0x11));
        }
        forget();
        // The first write was applied to the controller's parameters, so the same call now finds
        // the ids in place and only logs that.
        EXPECT_EQ(__OV_SetBootableVolume(cda(), c.precedence, id.data()), 1u);
        EXPECT_EQ(writes(fx::cmd::kSetControllerParameters).size(), 0u);
        EXPECT_TRUE(kvtest::logged("No change to precedence:" + std::to_string(c.precedence) + " boot volumes\n"));
    }
}

TEST_F(Steps, BootVolumeWriteThatFailsGivesZero) {
    copy();
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetControllerParameters)));
    const Bytes id(16, 0x5C);
    EXPECT_EQ(__OV_SetBootableVolume(cda(), 3, id.data()), 0u);
    EXPECT_TRUE(kvtest::logged("Failed to set precedence:3 boot volumes\n"));
}

// ---- Controller parameters

TEST_F(Steps, ControllerParametersCarryEachSettingToItsField) {
    struct Case {
        const char* name;
        void (*edit)(EDITABLE_CONFIGURATION&);
        size_t offset;
        uint8_t width;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"bypass 0 is sent as 65", [](EDITABLE_CONFIGURATION& e) { e.controller_write_cache_bypass_threshold = 0; },
         kBypassLimit, 4, 65},
        {"bypass 1000", [](EDITABLE_CONFIGURATION& e) { e.controller_write_cache_bypass_threshold = 1000; },
         kBypassLimit, 4, 1000},
        {"rebuild 1 without rapid rebuild", [](EDITABLE_CONFIGURATION& e) { e.controller_rebuild_priority = 1; },
         kRebuildPriority, 1, 64},
        {"rebuild 7 without rapid rebuild", [](EDITABLE_CONFIGURATION& e) { e.controller_rebuild_priority = 7; },
         kRebuildPriority, 1, 64},
        {"rebuild 3", [](EDITABLE_CONFIGURATION& e) { e.controller_rebuild_priority = 3; }, kRebuildPriority, 1, 118},
        {"expand 2", [](EDITABLE_CONFIGURATION& e) { e.controller_transformation_priority = 2; }, kExpandPriority, 1,
         118},
        {"expand 1", [](EDITABLE_CONFIGURATION& e) { e.controller_transformation_priority = 1; }, kExpandPriority, 1,
         64},
        {"queue depth 3", [](EDITABLE_CONFIGURATION& e) { e.controller_max_drive_request_queue_depth = 3; },
         kQueueDepth, 2, 8},
        {"queue depth 9", [](EDITABLE_CONFIGURATION& e) { e.controller_max_drive_request_queue_depth = 9; },
         kQueueDepth, 2, 0xFFFF},
        {"fls 5", [](EDITABLE_CONFIGURATION& e) { e.controller_fls_setting = 5; }, kElevatorLatency, 2, 5},
        {"fls 6", [](EDITABLE_CONFIGURATION& e) { e.controller_fls_setting = 6; }, kElevatorLatency, 2, 0},
        {"elevator sort", [](EDITABLE_CONFIGURATION& e) { e.controller_pd_elevator_sort = 1; }, kElevator, 1, 1},
        {"sanitize lock 2 keeps the low bits", [](EDITABLE_CONFIGURATION& e) { e.controller_sanitize_lock = 2; },
         kSanitizePolicy, 1, 0x2B},
        {"sanitize lock 3 leaves the byte", [](EDITABLE_CONFIGURATION& e) { e.controller_sanitize_lock = 3; },
         kSanitizePolicy, 1, 0x7B},
        {"notify 3 sets bit 14", [](EDITABLE_CONFIGURATION& e) { e.controller_notify_on_any_broadcast = 3; },
         kMoreNVRAMFlags, 4, 0x4001},
        {"notify 2 clears bit 14", [](EDITABLE_CONFIGURATION& e) { e.controller_notify_on_any_broadcast = 2; },
         kMoreNVRAMFlags, 4, 0x0001},
        {"DPO off, IRP on, events on",
         [](EDITABLE_CONFIGURATION& e) {
             // The byte starts as 0x84 and ends as 0x98: bit 0x04 is cleared, 0x08 and 0x10 are
             // set, and 0x80 is kept.
             e.controller_parity_RAID_DPO = 0;
             e.controller_RAID6x_IRP = 1;
             e.controller_inconsistency_event_notification = 1;
         },
         kConfigurationFlagsCP, 1, 0x80 | 0x08 | 0x10},
        {"predictive spare activation and drive write cache",
         [](EDITABLE_CONFIGURATION& e) {
             e.controller_spare_activation_mode = 1;
             e.controller_drive_write_cache_policy[0] = 1;
         },
         kDriveConfigurationFlags, 1, 0x81},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        // Starting values with extra bits set, so that a step which overwrites a whole field is
        // caught. Sanitize lock 2 turns 0x7B into 0x2B and keeps the lower half; notify 2 turns
        // 0x4001 into 0x0001 and keeps bit 0.
        fx().controller_parameters()
            .put_u8(kSanitizePolicy, 0x7B)
            .put_u32(kMoreNVRAMFlags, 0x4001)
            .put_u8(kConfigurationFlagsCP, 0x84)  // IRP off, other bits kept
            .put_u8(kDriveConfigurationFlags, 0x00);
        EDITABLE_CONFIGURATION& e = copy();
        c.edit(e);
        EXPECT_EQ(__OV_CommitEditableControllerParameters(cda()), 0u);
        const Bytes sent = last_write(fx::cmd::kSetControllerParameters);
        // An ASSERT, because the reads below index into the data; the highest offset in the table
        // is 279.
        ASSERT_GE(sent.size(), 360u);
        const uint32_t got = c.width == 1   ? sent[c.offset]
                             : c.width == 2 ? sim::le16(sent, c.offset)
                                            : sim::le32(sent, c.offset);
        EXPECT_EQ(got, c.expected);
        // Written once; the same copy again finds nothing to change.
        forget();
        EXPECT_EQ(__OV_CommitEditableControllerParameters(cda()), 0u);
        EXPECT_EQ(all_writes(), 0u);
        EXPECT_TRUE(kvtest::logged("No changes for ctrl params\n"));
    }
}

TEST_F(Steps, ControllerParametersNameBootVolumesByTheirUniqueIds) {
    const Bytes ld_id(16, 0x3C), pd_id{0x50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    sim::config::ld_identify(ctrl(), 3).put_bytes(102, ld_id);
    sim::config::pd_identify(ctrl(), 300).put_bytes(sim::config::pd::kDeviceUniqueID, pd_id);
    fx().controller_parameters().put_bytes(kPrimaryBootLun, Bytes(32, 0x11));
    EDITABLE_CONFIGURATION& e = copy();
    e.controller_primary_boot_volume = {.type = 0, .dev_number = 3};
    e.controller_secondary_boot_volume = {.type = 1, .dev_number = 300};
    // Bit 0 stands for the primary and bit 1 for the secondary entry. It is left at 3 for the
    // second commit below, so both entries are worked on again.
    e.controller_bootable_volume_flags = 3;
    EXPECT_EQ(__OV_CommitEditableControllerParameters(cda()), 0u);
    Bytes sent = last_write(fx::cmd::kSetControllerParameters);
    ASSERT_GE(sent.size(), 188u);
    EXPECT_EQ(Bytes(sent.begin() + kPrimaryBootLun, sent.begin() + kPrimaryBootLun + 16), ld_id);
    EXPECT_EQ(Bytes(sent.begin() + kSecondaryBootLun, sent.begin() + kSecondaryBootLun + 16), pd_id);

    // No volume clears the entry; a remote volume that does not exist leaves it.
    e.controller_primary_boot_volume = {.type = 0, .dev_number = 0xFFFF};
    e.controller_secondary_boot_volume = {.type = 2, .dev_number = 40};
    forget();
    EXPECT_EQ(__OV_CommitEditableControllerParameters(cda()), 0u);
    sent = last_write(fx::cmd::kSetControllerParameters);
    ASSERT_GE(sent.size(), 188u);
    EXPECT_EQ(Bytes(sent.begin() + kPrimaryBootLun, sent.begin() + kPrimaryBootLun + 16), Bytes(16, 0));
    EXPECT_EQ(Bytes(sent.begin() + kSecondaryBootLun, sent.begin() + kSecondaryBootLun + 16), pd_id);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'volume_number < cda->remote_volume_count' failed: Invalid remote volume "
                       "number 40\n"));
}

TEST_F(Steps, ControllerParametersFailuresGiveTheirBit) {
    // A value that differs from the controller's, as the step writes only on a change and there
    // would otherwise be no write to fail.
    copy().controller_write_cache_bypass_threshold = 4242;
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetControllerParameters)));
    EXPECT_EQ(__OV_CommitEditableControllerParameters(cda()), kCommitErrorControllerParameters);
    EXPECT_TRUE(kvtest::logged("Set ctrl params failed\n"));
    forget();
    // Now the read that comes before the change fails. The step gives the same error bit but must
    // not send anything, having no current parameters to start from.
    sim::model().inject(sim::fail_nth(1, sim::bmic_command(fx::cmd::kSenseControllerParameters, true)));
    EXPECT_EQ(__OV_CommitEditableControllerParameters(cda()), kCommitErrorControllerParameters);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'update_buffer != ((void *)0)' failed: Failed to get ctrl param buffer for "
                       "config\n"));
    EXPECT_EQ(all_writes(), 0u);
}

// ---- Cache configuration

struct CacheCase {
    const char* name;
    uint16_t memory;
    // A read_percent of 255 stands for "not chosen": the controller's default_read is used
    // instead.
    uint8_t shift, default_read, read_percent, nbwc, batteries;
    uint8_t accelerator;  // of every logical drive of the copy
    uint16_t read, write;
    uint8_t disable;
};

TEST_F(Steps, CacheSplitFollowsTheReadShareAndTheDrivesThatUseTheCache) {
    // The write cache gets what the read share leaves, so nothing is lost to rounding: half of
    // 65535 is 32767, and 32768 remain. With a chosen or default share above 100 the read cache
    // gets it all. The disable flag is set only where no drive uses the cache, not where backup
    // power is missing.
    const CacheCase kCases[] = {
        {"half", 1000, 0, 50, 50, 0, 1, 2, 500, 500, 0},
        {"default 37 rounds up to 40", 1000, 0, 37, 255, 0, 1, 2, 400, 600, 0},
        {"a shift that overflows 32 bits", 0xFFFF, 20, 50, 50, 0, 1, 2, 32767, 32768, 0},
        {"no drive uses the cache", 1000, 0, 50, 50, 0, 1, 1, 1000, 0, 1},
        {"no backup power and write cache without it", 1000, 0, 50, 50, 1, 0, 2, 1000, 0, 0},
        {"a read share above all of it", 1000, 0, 200, 255, 0, 1, 2, 1000, 0, 0},
    };
    for (const CacheCase& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        // Both sizes start at 1, which no row expects, so each row has something to change and a
        // write is sent.
        fx().cache_config_status()
            .put_u16(38, c.memory)
            .put_u8(kShiftFactor, c.shift)
            .put_u8(kDefaultPercentRead, c.default_read)
            .put_u16(kBatteryCount, c.batteries)
            .put_u16(kReadCacheSize, 1)
            .put_u16(kWriteCacheSize, 1);
        EDITABLE_CONFIGURATION& e = copy();
        e.controller_read_cache_percent = c.read_percent;
        e.controller_nbwc = c.nbwc;
        for (editable_ld* l : e.editable_ld_list)
            if (l) l->logical_drive_accelerator = c.accelerator;
        EXPECT_EQ(__OV_CommitEditableControllerCacheConfig(cda()), 0u);
        const Bytes sent = last_write(fx::cmd::kSetCacheConfiguration);
        ASSERT_GE(sent.size(), 512u);
        EXPECT_EQ(sim::le16(sent, kReadCacheSize), c.read);
        EXPECT_EQ(sim::le16(sent, kWriteCacheSize), c.write);
        EXPECT_EQ(sent[kDisableFlag], c.disable);
        // The bit has the opposite sense of the setting: it is set when write cache without backup
        // power is off.
        EXPECT_EQ(sent[kCacheFlags] & 0x02, c.nbwc ? 0 : 0x02);
    }
}

TEST_F(Steps, CacheMapClearsTheBitsOfCachedDrivesAndStaysInsideTheBuffer) {
    struct Case {
        const char* name;
        uint16_t offset, max_lds;
        bool written;
    };
    // An offset of 0 selects the 32-bit map at the start. Otherwise the map must fit in the 512
    // bytes: 64 drives take 8 bytes, so 504 is the last offset that works and 505 is one too far.
    // 65535 drives would take 8192 bytes.
    constexpr Case kCases[] = {
        {"32-bit map", 0, 64, true},
        {"extended map", 400, 64, true},
        {"extended map ending at the last byte", 504, 64, true},
        {"extended map past the end", 505, 64, false},
        {"extended map of a huge count", 300, 0xFFFF, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        fx().cache_config_status()
            .put_u16(38, 1000)
            .put_u16(kBatteryCount, 1)
            .put_u16(kOffsetToCacheMap, c.offset)
            .put_u16(kMaxLogicalDevices, c.max_lds);
        EDITABLE_CONFIGURATION& e = copy();
        // An accelerator value of 1 means that the drive does not use the cache, so drive 1 keeps
        // its bit in the map. A cleared bit marks a drive that uses it.
        e.editable_ld_list[1]->logical_drive_accelerator = 1;  // drives 0 and 3 use the cache
        EXPECT_EQ(__OV_CommitEditableControllerCacheConfig(cda()), c.written ? 0u : kCommitErrorCache);
        const Bytes sent = last_write(fx::cmd::kSetCacheConfiguration);
        ASSERT_EQ(sent.empty(), !c.written);
        if (!c.written) {
            EXPECT_TRUE(kvtest::logged("Cache disabled map outside of cache config status buffer\n"));
            continue;
        }
        if (c.offset == 0) {
            // Clearing bits 0 and 3 leaves 0xFFFFFFF6. Numbers without a logical drive count as
            // disabled too.
            EXPECT_EQ(sim::le32(sent, kCacheDisabledMap), ~((1u << 0) | (1u << 3)));
        } else {
            // When the extended map is in use, the 32-bit map is sent as zero and says nothing
            // about the drives.
            EXPECT_EQ(sim::le32(sent, kCacheDisabledMap), 0u);
            for (uint16_t ld = 0; ld < 64; ++ld) EXPECT_EQ(bit(sent, c.offset, ld), ld != 0 && ld != 3) << ld;
        }
        EXPECT_EQ(sent[kDisableFlag], 0);
    }
}

// ---- Creating a logical drive

TEST_F(Steps, NewDriveIsWrittenFieldByFieldAndReadBackAsCommitted) {
    copy();
    editable_array& a = new_array({300, kSecondDrive});
    editable_ld& l = new_ld(kNewLD, a, OV_RAID_1, 600000);
    l.logical_drive_initialization_method = 2;
    // Taken before the step, because the signature in the buffer is made from the time of the
    // call.
    const time_t before = time(nullptr);
    EXPECT_EQ(__OV_CommitCreateLogicalDrive(cda(), kNewLD), 1u);
    const auto sent = writes(fx::cmd::kSetConfiguration);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->bmic_index(), kNewLD);
    const Bytes& b = sent[0]->write_data;
    ASSERT_EQ(b.size(), 652u);
    EXPECT_EQ(sim::le16(b, kCPCPort), 2u);
    EXPECT_EQ(b[kDataDistributionMode], 2u);
    EXPECT_EQ(sim::le16(b, kPhysicalDrives), 5u);  // 0, 1, 2 and the two new ones
    EXPECT_EQ(sim::le16(b, ldc::kAssignedDrives), 2u);
    EXPECT_EQ(sim::le16(b, ldc::kFaultToleranceMode), 2u);
    EXPECT_EQ(sim::le16(b, kDrivesConsumed), 0u);
    EXPECT_EQ(u64(b, ldc::kBigBlocks), 600000u);
    EXPECT_EQ(sim::le16(b, ldc::kBlockSize), 512u);
    EXPECT_EQ(b[kFastParityInitialization] & 3, 2);
    // Counts whole cylinders of 8160 blocks: 600000 / 8160 gives 73, and the rest is dropped.
    EXPECT_EQ(sim::le16(b, kMaxCylinders), 600000u / 8160u);
    EXPECT_EQ(b[kSectorsPerTrack], 32u);
    uint8_t sum = 0;
    // The checksum byte is chosen so that bytes 30 to 45 add up to 0 modulo 256. Changing a field
    // in that range without computing it again would break this.
    for (size_t i = kTable; i <= kChecksum; ++i) sum = static_cast<uint8_t>(sum + b[i]);
    EXPECT_EQ(sum, 0u);
    // Stays empty although drive 5 would fit in its 32 bits: with extended maps, the members are
    // given there.
    EXPECT_EQ(sim::le32(b, kLegacyDriveMap), 0u);
    EXPECT_EQ(sim::le16(b, kDistribution), 128u);
    EXPECT_EQ(sim::le16(b, kOS), 0xFD00u);
    EXPECT_EQ(b[kParityDistributionMode], 0u);
    EXPECT_EQ(b[kParityShiftFactor], 4u);
    EXPECT_EQ(b[kBIOSDisableFlag] & 2, 0);
    EXPECT_EQ(b[kGUIMajor], 0u);
    EXPECT_EQ(b[kGUIOptions], 9u);
    EXPECT_EQ(b[ldc::kLogicalDriveProperty] & 1, 1);
    EXPECT_EQ(b[ldc::kConfigModMajorVer], 16u);
    EXPECT_EQ(b[kDriveTypeMixFlag], 0u);
    EXPECT_EQ(sim::le16(b, kDriveOrderList), 0u);
    EXPECT_EQ(sim::le32(b, ldc::kDataOffset), 0u);
    for (uint16_t pd = 0; pd < 384; ++pd) EXPECT_EQ(bit(b, kDriveMapAt, pd), pd == 300 || pd == kSecondDrive) << pd;
    // The top six bits of the signature hold the logical drive number.
    EXPECT_EQ(sim::le32(b, ldc::kSignature) >> 26, kNewLD);
    struct tm now {};
    localtime_r(&before, &now);
    // The month is counted from 0 here, unlike in the timestamp, which counts from 1.
    EXPECT_EQ((sim::le32(b, ldc::kSignature) >> 22) & 0xF, static_cast<uint32_t>(now.tm_mon));

    // The controller now reports it: configured, its size, its array of the two drives.
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), kNewLD, 0), 600000u);
    // A mirror of two drives is written like RAID 1+0 and read back as such.
    EXPECT_EQ(OV_GetLogicalDriveRAIDInfo(cda(), kNewLD) & 0xFF, uint32_t{OV_RAID_10});
    const uint16_t array = OV_GetLogicalDriveArray(cda(), kNewLD);
    ASSERT_NE(array, 0xFFFF);
    std::vector<uint16_t> drives;
    for (uint16_t pd = OV_EnumerateArrayDataDrives(cda(), array, 0xFFFF); pd != 0xFFFF;
         pd = OV_EnumerateArrayDataDrives(cda(), array, pd))
        drives.push_back(pd);
    // The array was built as 300, 5, but the controller's map only records membership, so the
    // drives come back in the order of their numbers.
    EXPECT_EQ(drives, (std::vector<uint16_t>{kSecondDrive, 300}));
    EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{0, 1, 2, 3}));
}

// The builders' edges, each on a buffer read for the new drive.
TEST_F(Steps, BuildersKeepTheirFieldsInsideTheBufferAndTheMaps) {
    copy();
    editable_array& a = new_array({300, kSecondDrive}, {3});
    editable_ld& l = new_ld(kNewLD, a, OV_RAID_1, 600000);

    // An offset of 2^32 blocks does not fit the 32-bit field.
    l.physical_drive_offset_block = 1ull << 32;
    // Read once and used for all the edges below. Each builder call works on what the previous
    // ones left in it, which is why the test changes fields back or sets them again between the
    // steps.
    LOGICAL_DRIVE_CONFIG* c = buffer(kNewLD);
    ASSERT_NE(c, nullptr);
    __OV_FillLogicalDriveGeometry(cda(), kNewLD, c);
    Bytes b = bytes(c);
    EXPECT_EQ(sim::le32(b, ldc::kDataOffset), 0xFFFFFFFFu);
    EXPECT_EQ(u64(b, ldc::kExtendedOffsetToData), 1ull << 32);
    EXPECT_EQ(sim::le32(b, ldc::kBlocksOnVolume), 0u);  // the controller's fields stay as read
    // Sizes at and beyond the last whole cylinder count.
    for (uint64_t size : {534765600ull, 534765601ull, 1ull << 40}) {
        // 65535 cylinders of 8160 blocks are 534765600, so the first two sizes both divide to
        // 65535. 2^40 blocks would give far more, and the count is held at 65535 because the field
        // has 16 bits.
        l.drive_size_blocks = size;
        __OV_FillLogicalDriveGeometry(cda(), kNewLD, c);
        EXPECT_EQ(sim::le16(bytes(c), kMaxCylinders), 65535u) << size;
    }

    // RAID 0 without predictive spare activation takes no spare.
    l.RAID_level = OV_RAID_0;
    e().controller_spare_activation_mode = 0;
    // All 384 bits are set first, so the zeros below prove that the builder clears the map and
    // does not just skip it.
    std::memset(reinterpret_cast<uint8_t*>(c) + kSpareMapAt, 0xFF, 48);
    __OV_ManageEditableLogicalDriveSpareDrives(cda(), kNewLD, c);
    b = bytes(c);
    for (size_t i = 0; i < 48; ++i) EXPECT_EQ(b[kSpareMapAt + i], 0u) << i;
    // With predictive spare activation, the same RAID 0 drive does take its spare, number 3.
    e().controller_spare_activation_mode = 1;
    __OV_ManageEditableLogicalDriveSpareDrives(cda(), kNewLD, c);
    EXPECT_TRUE(bit(bytes(c), kSpareMapAt, 3));

    // An array without data drives assigns none.
    a.data_drive_count = 0;
    __OV_ManageEditableLogicalDriveDataDrives(cda(), kNewLD, c);
    EXPECT_EQ(c->wAssignedDrives, 0u);
    a.data_drive_count = 2;

    // Drive numbers the extended maps cannot hold are left out.
    c->wMaximumPhysicalDevicesSupported = 256;
    // With the limit at 256, drive 255 is the last that fits. Drive 300 is refused with a log
    // line, while the one that fits is still entered.
    a.data_drives[1] = 300;
    a.data_drives[0] = 255;
    __OV_ManageEditableLogicalDriveDataDrives(cda(), kNewLD, c);
    b = bytes(c);
    EXPECT_TRUE(bit(b, kDriveMapAt, 255));
    EXPECT_EQ(b[kDriveMapAt + 300 / 8], 0u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'data_drive_number < ld_buffer->wMaximumPhysicalDevicesSupported' failed: "
                       "Invalid pd number 300 for extended data assignment map for ld 2\n"));

    // Map offsets are controller input: a map that would run past the 652
    // bytes, or sit on the fixed fields, is not written.
    struct Offset {
        uint16_t at, drives;
    };
    // The offsets in turn: no map, a map for zero drives, one that would end at 620 + 48 = 668,
    // one among the fixed fields, and the largest 16-bit value. The 48 bytes come from 384 drives
    // at eight to a byte.
    for (const Offset o : {Offset{0, 384}, Offset{300, 0}, Offset{620, 384}, Offset{100, 384}, Offset{0xFFFF, 384}}) {
        SCOPED_TRACE(o.at);
        kvtest::captured().clear();
        c->wOffsetToExtendedDriveAssignmentMap = o.at;
        c->wMaximumPhysicalDevicesSupported = o.drives;
        const Bytes before = bytes(c);
        __OV_ManageEditableLogicalDriveDataDrives(cda(), kNewLD, c);
        b = bytes(c);
        // Only bytes from 300 on are compared, as the builder may still fill the fixed fields in
        // front of them.
        EXPECT_EQ(Bytes(b.begin() + 300, b.end()), Bytes(before.begin() + 300, before.end()));
        EXPECT_TRUE(kvtest::logged("Ctrl missing extended data assignment map (off:" + std::to_string(o.at) +
                                   ") for ld 2 supporting " + std::to_string(o.drives) + " drives\n"));
    }
    KV_FREE(c);
}

TEST_F(Steps, WithoutExtendedMapsTheBigMapsHoldDrivesBelow128) {
    pages(false);
    copy();
    // The big maps are 16 bytes long, so drive 127 is the last they hold and 128 the first they
    // refuse. Of the spares, 3 fits and 200 does not.
    editable_array& a = new_array({127, 128}, {3, 200});
    new_ld(kNewLD, a, OV_RAID_1, 600000);
    LOGICAL_DRIVE_CONFIG* c = buffer(kNewLD);
    ASSERT_NE(c, nullptr);
    // Set to all ones so that the zeros expected below show that the builder cleared both legacy
    // maps.
    c->dwDriveAssignmentMap = 0xFFFFFFFF;
    c->dwSpareAssignmentMap = 0xFFFFFFFF;
    __OV_ManageEditableLogicalDriveDataDrives(cda(), kNewLD, c);
    __OV_ManageEditableLogicalDriveSpareDrives(cda(), kNewLD, c);
    const Bytes b = bytes(c);
    // 127 = 15 x 8 + 7, so it is the top bit of the last byte.
    EXPECT_EQ(b[kBigDriveMap + 15], 0x80u);  // drive 127
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(b[kBigDriveMap + i], 0u);
    EXPECT_EQ(b[kBigSpareMap], 0x08u);
    EXPECT_EQ(sim::le32(b, kLegacyDriveMap), 0u);
    EXPECT_EQ(sim::le32(b, kLegacySpareMap), 0u);
    // Offsets of 0 tell a reader that the buffer has no extended maps.
    EXPECT_EQ(sim::le16(b, ldc::kOffsetToDriveMap), 0u);
    EXPECT_EQ(sim::le16(b, ldc::kOffsetToSpareMap), 0u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'data_drive_number < 8 * sizeof(ld_buffer->pbBigDriveAssignmentMap)' failed: "
                       "Invalid pd number 128 for big data assignment map for ld 2\n"));
    EXPECT_TRUE(
        kvtest::logged("Assertion 'spare_drive_number < 8 * sizeof(ld_buffer->pbBigSpareAssignmentMap)' "
                       "failed: Invalid pd number for big spare assignment map for ld 2\n"));
    KV_FREE(c);
}

TEST_F(Steps, NewDriveKindsSetTheirProperties) {
    copy();
    editable_array& a = new_array({300, kSecondDrive});
    a.flags |= kEditableArraySEDEncrypted;
    editable_ld& l = new_ld(kNewLD, a, OV_RAID_5, 600000);
    // Several properties at once on one drive. The self-encrypting flag leads to 0x10 in the
    // configuration flags and accelerator 3 to 0x08 in the unit flags; later tests show each of
    // these two by itself.
    l.flags |= kEditableLDLUCache | kEditableLDSEDEncrypt;
    l.logical_drive_accelerator = 3;
    LOGICAL_DRIVE_CONFIG* c = buffer(kNewLD);
    ASSERT_NE(c, nullptr);
    __OV_FillCreateLogicalDriveConfiguration(cda(), kNewLD, c);
    const Bytes b = bytes(c);
    EXPECT_EQ(b[kBIOSDisableFlag] & 2, 2);
    EXPECT_EQ(b[ldc::kLogicalDriveProperty], 5u);
    EXPECT_EQ(b[kConfigurationFlags] & 0x10, 0x10);
    EXPECT_EQ(b[ldc::kMoreUnitFlags] & 0x28, 0x08);
    EXPECT_EQ(sim::le16(b, ldc::kFaultToleranceMode), 3u);
    EXPECT_EQ(b[kParityGroups], 0u);
    KV_FREE(c);
}

TEST_F(Steps, FirstRAID0DriveRefusedWithSparesIsCreatedWithoutThem) {
    // A controller without arrays: its logical drives taken away.
    for (uint16_t ld : {0, 1, 3}) sim::config::ld_config(ctrl(), ld) = sim::Buffer(652);
    fx().identify().put_u16(fx::identify::kExtendedLogicalUnitCount, 0);
    copy();
    // The second attempt without spares depends on this: it is made only while the controller has
    // no array yet. The test after next shows the other side.
    ASSERT_EQ(OV_GetControllerTotalArrayCount(cda()), 0u);
    editable_array& a = new_array({300, kSecondDrive}, {3});
    editable_ld& l = new_ld(kNewLD, a, OV_RAID_0, 600000);
    // Without this mode a RAID 0 drive would get no spare in the first place, and there would be
    // nothing to leave out on the second attempt.
    e().controller_spare_activation_mode = 1;
    // Only the first write fails, so the second attempt, with an empty spare map, goes through.
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetConfiguration)));
    EXPECT_EQ(__OV_CommitCreateLogicalDrive(cda(), kNewLD), 1u);
    const auto sent = writes(fx::cmd::kSetConfiguration);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(bit(sent[0]->write_data, kSpareMapAt, 3));
    EXPECT_FALSE(bit(sent[1]->write_data, kSpareMapAt, 3));
    // The drive now exists without the spare that the copy wants, and this flag records that the
    // spare is still owed.
    EXPECT_NE(l.flags & kEditableLDSparesChanged, 0u);
    EXPECT_TRUE(kvtest::logged("First attempt to create ld 2 failed: Re-trying w/o spares...\n"));
    EXPECT_TRUE(kvtest::logged("LD 2 created w/o spares (pending later change)\n"));
    EXPECT_EQ(sim::ld_store::configured(ctrl()), std::vector<uint16_t>{kNewLD});

    // Its spares follow in the spare step.
    forget();
    // Works because the drive is on the controller by now: the step reads its configuration, adds
    // the spare and writes it once.
    EXPECT_EQ(__OV_CommitEditableSpareDriveChanges(cda(), kNewLD), 0u);
    ASSERT_EQ(writes(fx::cmd::kSetConfiguration).size(), 1u);
    EXPECT_TRUE(bit(last_write(fx::cmd::kSetConfiguration), kSpareMapAt, 3));
}

TEST_F(Steps, CreationFailuresAreReportedByTheirStep) {
    struct Case {
        const char* name;
        int fail_writes;  // of BMIC 0x51
        uint64_t plaintext, encrypted;
        const char* line;
    };
    const Case kCases[] = {
        {"created", 0, 0, 0, nullptr},
        {"refused", 1, kCommitErrorCreatePlaintext, 0, "Failed to create ld 2\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        copy();
        editable_array& a = new_array({300, kSecondDrive});
        new_ld(kNewLD, a, OV_RAID_1, 300000);
        // A second drive in the same array, starting right behind the first at block 300000. It
        // has to be left to the encrypted step.
        editable_ld& encrypted = new_ld(4, a, OV_RAID_1, 200000);
        encrypted.flags |= kEditableLDEncrypted;
        encrypted.physical_drive_offset_block = 300000;
        // Emptied so that the cache flag checked below can only come from the creation step.
        e().flags = 0;
        if (c.fail_writes)
            sim::model().inject(sim::fail_nth(c.fail_writes, sim::bmic_write(fx::cmd::kSetConfiguration)));
        EXPECT_EQ(__OV_CommitCreatePlaintextLogicalDrives(cda()), c.plaintext);
        const auto sent = writes(fx::cmd::kSetConfiguration);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->bmic_index(), kNewLD);
        // Creating a drive makes the cache configuration due for a write; a refused creation must
        // not.
        EXPECT_EQ(e().flags & kConfigCacheChanged, c.plaintext ? 0u : kConfigCacheChanged);
        if (c.line) {
            EXPECT_TRUE(kvtest::logged(c.line));
        }
        EXPECT_EQ(__OV_CommitCreateEncryptedLogicalDrives(cda()), c.encrypted);
        // Two writes in all, since the journal was not cleared in between. The fault is used up by
        // the first write, so the encrypted drive is created even in the row where the plaintext
        // one was refused.
        ASSERT_EQ(writes(fx::cmd::kSetConfiguration).size(), 2u);
        EXPECT_EQ(writes(fx::cmd::kSetConfiguration)[1]->bmic_index(), 4u);
    }
}

// The counterpart of the retry test: same level, same spare and same fault, but the controller
// already has arrays. One write is sent, and the refusal is final.
TEST_F(Steps, RAID0DriveRefusedOnAControllerWithArraysIsNotRetried) {
    copy();
    ASSERT_NE(OV_GetControllerTotalArrayCount(cda()), 0u);
    editable_array& a = new_array({300, kSecondDrive}, {3});
    new_ld(kNewLD, a, OV_RAID_0, 600000);
    e().controller_spare_activation_mode = 1;
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetConfiguration)));
    EXPECT_EQ(__OV_CommitCreateLogicalDrive(cda(), kNewLD), 0u);
    EXPECT_EQ(writes(fx::cmd::kSetConfiguration).size(), 1u);
    EXPECT_TRUE(kvtest::logged("Failed to create ld 2\n"));
    EXPECT_FALSE(kvtest::logged("Re-trying"));
}

TEST_F(Steps, NewPlaintextDrivesAreRekeyedWithTheCommitRoleAndPassword) {
    copy();
    editable_array& a = new_array({300, kSecondDrive});
    new_ld(kNewLD, a, OV_RAID_1, 300000);
    // Marked for encryption, so the plaintext rekey has to pass it over.
    new_ld(4, a, OV_RAID_1, 200000).flags |= kEditableLDEncrypted;
    e().commit_role = 1;
    std::snprintf(e().commit_password, sizeof e().commit_password, "%s", "Commit5%Word");
    EXPECT_EQ(__OV_CommitPlaintextRekey(cda()), 0u);
    EXPECT_TRUE(kvtest::logged("Rekey ld 2 as plaintext\n"));
    EXPECT_FALSE(kvtest::logged("Rekey ld 4"));
    const auto sent = writes(fx::cmd::kEncryption);
    ASSERT_EQ(sent.size(), 1u);
    const std::string data(sent[0]->write_data.begin(), sent[0]->write_data.end());
    // Looks for the password anywhere in the data sent, without depending on where the command
    // places it.
    EXPECT_NE(data.find("Commit5%Word"), std::string::npos);
    // The controller refuses the rekey: the step says so.
    forget();
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kEncryption)));
    EXPECT_EQ(__OV_CommitPlaintextRekey(cda()), kCommitErrorPlaintextRekey);
    EXPECT_TRUE(kvtest::logged("Failed to rekey ld 2 as plaintext\n"));
}

TEST_F(Steps, LUCacheDriveIsDestroyedWithTheForcedDestroy) {
    copy();
    EXPECT_EQ(__OV_DestroyLUCacheLogicalDrive(cda(), 3), 1u);
    EXPECT_TRUE(kvtest::logged("Deleting cache ld 3\n"));
    const auto sent = writes(fx::cmd::kSetCacheConfiguration);
    ASSERT_EQ(sent.size(), 1u);
    // The address carries the logical drive number in its low 16 bits, with 2 above it.
    EXPECT_EQ(sent[0]->bmic_address(), (2u << 16) | 3u);
    EXPECT_EQ(sent[0]->bmic_index(), 1u);
    forget();
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetCacheConfiguration)));
    EXPECT_EQ(__OV_DestroyLUCacheLogicalDrive(cda(), 3), 0u);
    EXPECT_TRUE(kvtest::logged("Assertion 'succeeded' failed: Failed to force-destory lu cache ld 3\n\n"));
}

// ---- Spares, accelerator, transformation of a committed drive

TEST_F(Steps, RemovingEverySpareIsWrittenWithOrWithoutExtendedMaps) {
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended);
        next_case();
        pages(extended);
        // Drive 3 spares logical drive 3 in both kinds of map.
        sim::config::ld_config(ctrl(), 3).put_u8(kBigSpareMap, 0x08);
        // The copy is made after the big spare map was set, so it starts with drive 3 as the spare
        // in both kinds of map.
        EDITABLE_CONFIGURATION& e = copy();
        // Logical drive 3 is a RAID 0 drive, and such a drive has its spares entered only in this
        // mode.
        e.controller_spare_activation_mode = 1;
        editable_array* a = e.editable_array_list[1];
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->spare_drive_count, 1u);
        // The count alone decides. The old number may stay in the list, but is no longer read.
        a->spare_drive_count = 0;
        EXPECT_EQ(__OV_CommitEditableSpareDriveChanges(cda(), 3), 0u);
        const Bytes b = last_write(fx::cmd::kSetConfiguration);
        ASSERT_EQ(b.size(), 652u);
        // The big map has to be emptied even where the extended maps are in use; otherwise the
        // removed spare would still be named there.
        EXPECT_EQ(b[kBigSpareMap], 0u);
        if (extended) {
            EXPECT_FALSE(bit(b, kSpareMapAt, 3));
        }
        EXPECT_TRUE(kvtest::logged("Spare drive change for ld 3\n"));
        // Nothing left to change.
        forget();
        // The store has applied the first write, so the buffer built from the unchanged copy
        // equals the one read, and nothing is sent.
        EXPECT_EQ(__OV_CommitEditableSpareDriveChanges(cda(), 3), 0u);
        EXPECT_EQ(all_writes(), 0u);
        EXPECT_TRUE(kvtest::logged("No actual spare drive changes for ld 3\n"));
    }
}

TEST_F(Steps, SpareWriteThatFailsGivesTheSpareBit) {
    EDITABLE_CONFIGURATION& e = copy();
    e.controller_spare_activation_mode = 1;
    e.editable_array_list[1]->spare_drives[0] = 300;
    // The fault is bound to logical drive 3, so a write for another drive would not use it up.
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetConfiguration, 3)));
    EXPECT_EQ(__OV_CommitEditableSpareDriveChanges(cda(), 3), kCommitErrorSpares);
    EXPECT_TRUE(kvtest::logged("Failed to update spare drives for ld 3\n"));
    EXPECT_EQ(cda()->pd_record_list[300].flags & 1, 0);
}

TEST_F(Steps, SpareRefusedForAFailedSEDQualificationGivesItsOwnBit) {
    pages(true, true, true);
    EDITABLE_CONFIGURATION& e = copy();
    e.controller_spare_activation_mode = 1;
    editable_array& a = *e.editable_array_list[1];
    a.spare_drives[0] = 300;
    a.spare_drives[1] = kSecondDrive;
    a.spare_drive_count = 2;
    // The first spare qualified, the second failed its qualification.
    sim::config::pd_identify(ctrl(), kSecondDrive).put_u32(sim::config::pd::kDriveFeatureFlags, 1u << 0 | 1u << 6);
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetConfiguration, 3)));
    // The more exact error replaces the general one: neither the spare bit nor its log line may
    // appear.
    EXPECT_EQ(__OV_CommitEditableSpareDriveChanges(cda(), 3), kCommitErrorSpareSEDQualification);
    EXPECT_TRUE(kvtest::logged("Failed to add spare drive du to failed failed SED qualification to ld 3\n"));
    EXPECT_FALSE(kvtest::logged("Failed to update spare drives for ld 3\n"));
}

TEST_F(Steps, AcceleratorBitsAreWrittenOnlyForAChangedAccelerator) {
    EDITABLE_CONFIGURATION& e = copy();
    editable_ld& l = *e.editable_ld_list[3];
    l.logical_drive_accelerator = 3;
    EXPECT_EQ(__OV_CommitEditableLogicalDriveAcceleratorChanges(cda(), 3), 0u);  // no 0x800: nothing to apply
    EXPECT_EQ(all_writes(), 0u);
    EXPECT_TRUE(kvtest::logged("No actual accel changes for ld 3\n"));
    // With this flag, 0x800, the changed accelerator is applied; the new value alone was not
    // enough above.
    l.flags |= kEditableLDIOBypassChanged;
    EXPECT_EQ(__OV_CommitEditableLogicalDriveAcceleratorChanges(cda(), 3), 0u);
    EXPECT_EQ(last_write(fx::cmd::kSetConfiguration).at(ldc::kMoreUnitFlags) & 0x28, 0x08);
    // Back to another value, so that there is a difference to write and the fault has a command to
    // hit.
    l.logical_drive_accelerator = 1;
    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kSetConfiguration)));
    EXPECT_EQ(__OV_CommitEditableLogicalDriveAcceleratorChanges(cda(), 3), kCommitErrorAccelerator);
    EXPECT_TRUE(kvtest::logged("Set ld 3 accel failed\n"));
}

TEST_F(Steps, TransformationWithoutQueuedBitsWritesOnlyTheEncryptionBit) {
    EDITABLE_CONFIGURATION& e = copy();
    e.controller_spare_activation_mode = 1;
    editable_ld& l = *e.editable_ld_list[3];
    // The spare maps it clears are cleared before the comparison: no change.
    EXPECT_EQ(__OV_CommitEditableTransformation(cda(), 3), 0u);
    EXPECT_TRUE(
        kvtest::logged("Assertion '(editable_ld->flags & kEditableLDTransformation)' failed: LD 3 queued for "
                       "transformation but operation/change unknown\n"));
    EXPECT_TRUE(kvtest::logged("No actual transforms for ld 3\n"));
    EXPECT_EQ(all_writes(), 0u);
    // The encryption flag is not one of the queued transformation bits, yet it alters the buffer,
    // and that is enough for a write.
    l.flags |= kEditableLDSEDEncrypt;
    EXPECT_EQ(__OV_CommitEditableTransformation(cda(), 3), 0u);
    const Bytes b = last_write(fx::cmd::kChangeConfiguration);
    ASSERT_EQ(b.size(), 652u);
    EXPECT_EQ(b[kConfigurationFlags] & 0x10, 0x10);
    EXPECT_TRUE(bit(b, kSpareMapAt, 3));  // the extended spare map as read
}

TEST_F(Steps, TransformationIsWrittenAndReadBack) {
    EDITABLE_CONFIGURATION& e = copy();
    editable_ld& l = *e.editable_ld_list[3];
    editable_array& a = *e.editable_array_list[1];
    // Logical drive 3 (RAID 0 on drive 2) grows onto the unassigned drive.
    a.data_drives[1] = 300;
    a.data_drive_count = 2;
    e.editable_pd_list[300].usage = 7;
    // The drive doubles in size while its share on each disk stays the same: 1600000 blocks over
    // two drives are 800000 each, as many as drive 2 held before.
    l.strip_size_blocks = 256;
    l.drive_size_blocks = 1600000;
    l.physical_drive_blocks_per_drive = 800000;
    // Set by hand because the refresh that would find them is not run in this test: 31 for the new
    // strip and 26 for the new size.
    l.flags |= 1ull << 31 | 1ull << 26;
    EXPECT_EQ(__OV_CommitEditableTransformation(cda(), 3), 0u);
    EXPECT_TRUE(
        kvtest::logged("Transforming ld 3\n ->flags......0x840003F9\n ->array......1 -> 1\n ->RAID.......1 -> "
                       "1\n ->npg........0 -> 0\n ->strip......0 -> 256\n ->blocksize..512 -> 512\n "
                       "->pd_offset..0 -> 0\n ->pd_blocks..800000 -> 800000\n"));
    const auto sent = writes(fx::cmd::kChangeConfiguration);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->bmic_index(), 3u);
    EXPECT_EQ(sim::le16(sent[0]->write_data, ldc::kAssignedDrives), 2u);
    // Reads the controller again, so the checks below see the configuration that the store kept
    // and not the copy.
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), 3, 0), 1600000u);
    EXPECT_EQ(OV_GetLogicalDriveSize(cda(), 3, 2), 256u);
    const uint16_t array = OV_GetLogicalDriveArray(cda(), 3);
    ASSERT_NE(array, 0xFFFF);
    std::vector<uint16_t> drives;
    for (uint16_t pd = OV_EnumerateArrayDataDrives(cda(), array, 0xFFFF); pd != 0xFFFF;
         pd = OV_EnumerateArrayDataDrives(cda(), array, pd))
        drives.push_back(pd);
    EXPECT_EQ(drives, (std::vector<uint16_t>{2, 300}));
    // The controller's own count: 800,000 blocks on each drive.
    EXPECT_EQ(sim::le32(sim::config::ld_config(ctrl(), 3).bytes, ldc::kBlocksPerDrive), 800000u);

    sim::model().inject(sim::fail_nth(1, sim::bmic_write(fx::cmd::kChangeConfiguration)));
    // After the first success the copy and the controller agree, so another size is needed to get
    // a write that can fail.
    l.drive_size_blocks = 1700000;
    EXPECT_EQ(__OV_CommitEditableTransformation(cda(), 3), kCommitErrorTransformation);
    EXPECT_TRUE(kvtest::logged("Failed to transform ld 3 (id:0x0884000000)\n"));
}

// ---- Deleting

TEST_F(Steps, DeletingABootVolumeClearsItsBootEntriesInOneWrite) {
    struct Case {
        const char* name;
        bool primary, secondary;
    };
    constexpr Case kCases[] = {
        {"primary and secondary", true, true}, {"secondary", false, true}, {"none", false, false}};
    const Bytes id(16, 0x3C), other(16, 0x77);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        // The boot entries name a volume by its 16-byte id. A delete has to compare them with the
        // id of the drive that is going.
        sim::config::ld_identify(ctrl(), 3).put_bytes(102, id);
        sim::Buffer& identify = fx().identify();
        // The bit is added to the flags already there; writing it alone would switch off what else
        // the identify data reports.
        identify.put_u32(fx::identify::kYetMoreControllerFlags,
                         identify.u32(fx::identify::kYetMoreControllerFlags) | 1u << 28);  // boot volumes
        fx().controller_parameters()
            .put_bytes(kPrimaryBootLun, c.primary ? id : other)
            .put_bytes(kSecondaryBootLun, c.secondary ? id : other);
        copy();
        EXPECT_EQ(__OV_DeleteLogicalDrive(cda(), 3), 1u);
        const auto sent = writes(fx::cmd::kSetConfiguration);
        ASSERT_EQ(sent.size(), 1u);
        // A drive is deleted by writing its configuration with no assigned drives.
        EXPECT_EQ(sim::le16(sent[0]->write_data, ldc::kAssignedDrives), 0u);
        const auto params = writes(fx::cmd::kSetControllerParameters);
        // One write even when both entries are cleared, and none when the drive is not a boot
        // volume. An entry that names another volume is sent back as it was.
        ASSERT_EQ(params.size(), c.primary || c.secondary ? 1u : 0u);
        if (!params.empty()) {
            const Bytes& p = params[0]->write_data;
            EXPECT_EQ(Bytes(p.begin() + kPrimaryBootLun, p.begin() + kPrimaryBootLun + 16),
                      c.primary ? Bytes(16, 0) : other);
            EXPECT_EQ(Bytes(p.begin() + kSecondaryBootLun, p.begin() + kSecondaryBootLun + 16),
                      c.secondary ? Bytes(16, 0) : other);
        }
        EXPECT_EQ(sim::ld_store::configured(ctrl()), (std::vector<uint16_t>{0, 1}));
        OV_ReInitializeCDA(cda());
        EXPECT_EQ(OV_GetLogicalDriveArray(cda(), 3), 0xFFFF);
    }
}

TEST_F(Steps, DeleteFailuresAreReported) {
    copy();
    // The second write belongs to logical drive 1. The loop goes on after the failure, so three
    // writes are sent and drive 1 is the one left, while the result is still 0.
    sim::model().inject(sim::fail_nth(2, sim::bmic_write(fx::cmd::kSetConfiguration)));
    EXPECT_EQ(__OV_DeleteAllLogicalDrives(cda()), 0u);
    EXPECT_EQ(writes(fx::cmd::kSetConfiguration).size(), 3u);
    EXPECT_TRUE(kvtest::logged("Failed to delete ld 1\n"));
    EXPECT_TRUE(kvtest::logged("Assertion 'succeeded' failed: Failed to delete ld 1\n\n"));
    EXPECT_EQ(sim::ld_store::configured(ctrl()), std::vector<uint16_t>{1});
    forget();
    // Here the read before the delete fails. Without a buffer there is nothing to send, so no
    // write may follow.
    sim::model().inject(sim::fail_nth(1, sim::bmic_command(fx::cmd::kSenseConfiguration, true)));
    EXPECT_EQ(__OV_DeleteLogicalDrive(cda(), 1), 0u);
    EXPECT_TRUE(kvtest::logged("Assertion 'new_ld_buffer != 0' failed: Failed to get buffer to delete ld\n"));
    EXPECT_EQ(all_writes(), 0u);
}

TEST_F(Steps, DeleteAllDeletesEveryConfiguredDrive) {
    copy();
    EXPECT_EQ(__OV_DeleteAllLogicalDrives(cda()), 1u);
    std::vector<uint16_t> deleted;
    for (const auto* w : writes(fx::cmd::kSetConfiguration)) deleted.push_back(w->bmic_index());
    // Numbers without a drive, such as 2, are passed over, and the order goes up.
    EXPECT_EQ(deleted, (std::vector<uint16_t>{0, 1, 3}));
    EXPECT_TRUE(sim::ld_store::configured(ctrl()).empty());
    OV_ReInitializeCDA(cda());
    EXPECT_EQ(OV_EnumerateControllerLogicalDrives(cda(), 0xFFFF), 0xFFFF);
}

// ---- Partition signatures

TEST_F(Steps, PartitionSignaturesOfADriveAboutToGoAreSpoiled) {
    struct Case {
        const char* name;
        uint16_t block_size;
        uint64_t alternate;  // 0: none
        bool boot_record, gpt;
    };
    constexpr Case kCases[] = {
        {"boot record and GPT with its alternate", 512, 99, true, true},
        {"GPT whose alternate header is block 0", 512, 0, false, true},
        {"4096-byte blocks", 4096, 7, true, true},
        {"neither", 512, 0, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        next_case();
        // The configuration and the simulated device have to agree on the block size, or the
        // blocks written here would not be those that the tested call reads.
        sim::config::ld_config(ctrl(), 3).put_u16(ldc::kBlockSize, c.block_size);
        sim::Device* d = ctrl().find_volume(3);
        ASSERT_NE(d, nullptr);
        d->block_size = c.block_size;
        Bytes zero(c.block_size), mbr(c.block_size), gpt(c.block_size);
        // A pattern in place of zeros, so that a change outside the two signature bytes is noticed
        // as well. The bytes stay at 510 and 511 even in a block of 4096.
        for (size_t i = 0; i < mbr.size(); ++i) mbr[i] = static_cast<uint8_t>(i * 7);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        std::memcpy(gpt.data(), "EFI PART", 8);
        // Bytes 32 to 39 of a GPT header hold the block number of the alternate header, low byte
        // first.
        for (int i = 0; i < 8; ++i) gpt[32 + i] = static_cast<uint8_t>(c.alternate >> (8 * i));
        gpt[100] = 0x42;
        d->write_blocks(0, c.boot_record ? mbr : zero);
        d->write_blocks(1, c.gpt ? gpt : zero);
        // Both possible alternates carry a header in each row. Only the one that block 1 names may
        // change, which shows that the number is read and not assumed.
        d->write_blocks(99, gpt);
        d->write_blocks(7, gpt);
        copy();
        __OV_InvalidateLogicalDrivePartitionSignatures(cda(), 3);
        Bytes expect_mbr = c.boot_record ? mbr : zero;
        if (c.boot_record) {
            expect_mbr[510] = 0xDE;
            expect_mbr[511] = 0xAD;
        }
        EXPECT_EQ(d->read_blocks(0, 1), expect_mbr);
        Bytes spoiled = gpt;
        // Covers exactly the 8 bytes of the signature; the rest of the header, such as byte 100,
        // has to stay.
        std::memcpy(spoiled.data(), "DEADDEAD", 8);
        EXPECT_EQ(d->read_blocks(1, 1), c.gpt ? spoiled : zero);
        for (uint64_t alternate : {99u, 7u})
            EXPECT_EQ(d->read_blocks(alternate, 1), c.gpt && c.alternate == alternate ? spoiled : gpt) << alternate;
    }
}

TEST_F(Steps, PartitionSignaturesOfAFailedDriveAreLeftAlone) {
    // Unit status 1 marks the drive as failed. Its blocks then must not be written, even though a
    // valid boot record signature is there.
    fx().logical_drive_status(3).put_u8(sim::config::lds::kUnitStatus, 1);
    sim::Device* d = ctrl().find_volume(3);
    ASSERT_NE(d, nullptr);
    Bytes mbr(512);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    d->write_blocks(0, mbr);
    copy();
    // Makes sure that the failed state reached the data area; without it the test could pass for
    // the wrong reason.
    ASSERT_EQ(OV_GetLogicalDriveStatusInfo(cda(), 3) & 0xFF, 1u);
    __OV_InvalidateLogicalDrivePartitionSignatures(cda(), 3);
    EXPECT_EQ(d->read_blocks(0, 1), mbr);
}

// ---- Time-based values

TEST_F(Steps, TimestampPacksTheLocalTime) {
    const time_t before = time(nullptr);
    const uint32_t stamp = __OV_GenerateTimestamp();
    struct tm now {};
    localtime_r(&before, &now);
    // The year fills the bits from 20 up, the month, counted from 1, bits 16 to 19, and the day
    // bits 11 to 15. 3 May 2024 would begin as 2024 << 20 | 5 << 16 | 3 << 11.
    EXPECT_EQ(stamp >> 20, static_cast<uint32_t>(now.tm_year + 1900));
    EXPECT_EQ((stamp >> 16) & 0xF, static_cast<uint32_t>(now.tm_mon + 1));
    EXPECT_EQ((stamp >> 11) & 0x1F, static_cast<uint32_t>(now.tm_mday));
    // 63 is the largest number that fits in the six top bits. The day lies at bit 17 here, not at
    // bit 11 as in the timestamp.
    const uint32_t signature = __OV_GenerateLogicalDriveSignature(63);
    EXPECT_EQ(signature >> 26, 63u);
    EXPECT_EQ((signature >> 17) & 0x1F, static_cast<uint32_t>(now.tm_mday));
}

// ---- The simulated controller's fault of the n-th command

TEST_F(Steps, FaultFailsTheNthMatchingCommandOnly) {
    copy();
    // Each delete below sends one such write, so the fault falls on the second. The third succeeds
    // again, which shows that the fault is used up once it has struck; other tests rely on this
    // when they expect a retry or a later step to work.
    sim::model().inject(sim::fail_nth(2, sim::bmic_write(fx::cmd::kSetConfiguration)));
    EXPECT_EQ(__OV_DeleteLogicalDrive(cda(), 0), 1u);
    EXPECT_EQ(__OV_DeleteLogicalDrive(cda(), 1), 0u);
    EXPECT_EQ(__OV_DeleteLogicalDrive(cda(), 3), 1u);
    EXPECT_EQ(sim::ld_store::configured(ctrl()), std::vector<uint16_t>{1});
}

}  // namespace
