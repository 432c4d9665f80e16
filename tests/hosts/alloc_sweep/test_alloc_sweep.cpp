// Every allocation of a workflow fails once: the host's _OV_malloc and
// _OV_realloc (which the library's calls reach) refuse their n-th call, for n
// over every call the workflow makes with a working allocator. Each run ends
// without a crash and without a leak; it reports its failure, or (where the
// workflow goes on without what the failed allocation was for, as
// initialization does without an optional buffer) gives exactly what a clean
// run gives, never a wrong answer; and the next run with a working allocator
// gives what a clean run gives.
//
// Adding a workflow: one row of kWorkflows, a function that runs it from a
// started library against the default simulated controller and returns what
// it produced (results that must match a clean run), or nullopt when it
// reported a failure.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "controller_settings.h"
#include "entry_points.h"
#include "facts_fixture.h"
#include "host_allocator.h"
#include "kv_test.h"
#include "ld_store.h"
#include "managed_nvme.h"
#include "managed_sed.h"
#include "operations.h"
#include "split_mirror.h"
#include "writeback.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KV_LEAK_CHECK() __lsan_do_recoverable_leak_check()
#else
#define KV_LEAK_CHECK() 0
#endif

namespace {

using Results = std::vector<uint64_t>;

// The controller data area the workflows build, and the list it came from.
struct Host {
    SC_DEVICE_LIST* list = nullptr;
    std::vector<uint8_t> area = std::vector<uint8_t>(OV_GetCDASize());
    PCDA cda() { return reinterpret_cast<PCDA>(area.data()); }
    bool initialized = false;

    ~Host() {
        if (initialized) OV_UnInitializeCDA(cda());
        SC_DestroyDeviceDescriptorList(list);
    }
    bool discover() {
        list = SC_CreateControllerDescriptorList();
        return list && list->head && list->head->descriptor;
    }
    // The default controller, found by its UUID: a failed allocation may leave
    // another controller of the server out of the list, or this one.
    const SC_DEVICE_DESCRIPTOR* default_controller() const {
        const sim::Uuid uuid = sim::make_uuid(sim::defaults::kUuidSeed);
        for (SC_DEVICE_LIST_NODE* n = list->head; n; n = n->next) {
            uint8_t node[16] = {};
            if (SC_GetDeviceSystemProperty(n->descriptor, 0x01, node, sizeof node) == 0 &&
                std::memcmp(node, uuid.data(), sizeof node) == 0)
                return n->descriptor;
        }
        return nullptr;
    }
    bool initialize() {
        if (!discover() || !default_controller()) return false;
        const uint32_t ready = OV_InitializeCDA(cda(), default_controller());
        initialized = true;  // the area owns its descriptor copy whatever the result
        return ready == OV_CDA_READY;
    }
};

std::optional<Results> start_up() {
    InitializeSysCore();
    InitializeKorvane();
    Host h;
    if (!h.discover()) return std::nullopt;
    Results r;
    for (SC_DEVICE_LIST_NODE* n = h.list->head; n; n = n->next) r.push_back(SC_GetDeviceDescriptorSize(n->descriptor));
    return r;
}

std::optional<Results> initialization() {
    Host h;
    if (!h.initialize()) return std::nullopt;
    return Results{OV_CDA_READY};
}

std::optional<Results> reenumeration() {
    Host h;
    if (!h.initialize() || OV_ReenumerateCDA(h.cda()) != OV_CDA_READY) return std::nullopt;
    return Results{OV_CDA_READY};
}

// Every row of the entry-point table once, after a re-enumeration; a row whose
// answer differs from a clean run's must give a failure: its row's failure
// value, or only some of the clean answer's bits (0, null and nothing among
// them): what it could not read left out, nothing claimed that was not so.
std::vector<uint64_t> g_clean_walk;
std::optional<Results> getter_walk() {
    Host h;
    if (!h.initialize() || OV_ReenumerateCDA(h.cda()) != OV_CDA_READY) return std::nullopt;
    // A remote key the controller accepts at once: the sender's wait ends at its
    // first status read instead of taking 480 (each one more allocation).
    sim::model().controller().set_bmic(0x1E, 7, 0, {3, 0, 3, 0});
    static std::vector<uint8_t> scratch(entry::kScratchSize);
    const entry::Call c{.cda = h.cda(),
                        .controller = OV_GetControllerDeviceDescriptor(h.cda()),
                        .index = 1,
                        .second = 0,
                        .previous = 0xFFFF,
                        .pcie_eid = sim::defaults::kPcieEid,
                        .i2c_eid = sim::defaults::kI2cEid,
                        .buffer = scratch.data(),
                        .size = entry::kScratchSize};
    Results r;
    for (size_t i = 0; i < entry::kEntryPointCount; ++i) {
        std::memset(scratch.data(), 0, scratch.size());
        r.push_back(entry::kEntryPoints[i].call(c));
    }
    return r;
}

// A controller image through the collect buffer, one event off a queue and a
// drive erase, on a controller that models them; any failure the library
// reports ends the workflow.
std::optional<Results> flash_event_erase() {
    sim::Controller& ctrl = sim::model().controller();
    namespace fx = sim::fixture;
    fx::FeaturePages pages;
    pages.page(0x4, 0x1, fx::page_data(4, {{2, 0x01}}));  // drive erase
    fx::ControllerFixture(ctrl).feature_pages(pages);
    fx::ControllerFixture(ctrl).identify().put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 16);
    sim::config::lay_out_present_drive(ctrl, 5);
    sim::config::pd_identify(ctrl, 5).put_u8(sim::config::pd::kDeviceFlags, 1);
    sim::firmware::Model& firmware = sim::firmware::install(ctrl);
    sim::events::install(ctrl).push(1, 7, 1, 2);
    sim::erase::install(ctrl);

    Host h;
    if (!h.initialize()) return std::nullopt;
    std::vector<uint8_t> image(40000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    if (!OV_FlashController(h.cda(), image.data(), static_cast<uint32_t>(image.size()), nullptr)) return std::nullopt;
    Results r{firmware.pending == image ? 1u : 0u};
    void* event = OV_GetNextControllerEvent(h.cda(), 1, 0);
    if (!event) return std::nullopt;
    r.push_back(static_cast<const uint8_t*>(event)[4]);
    _OV_free(event, __FILE__, __LINE__);
    if (OV_CanErasePhysicalDrive(h.cda(), 5, 0x1) != 0 || !OV_ErasePhysicalDrive(h.cda(), 5, 0x1)) return std::nullopt;
    const auto writes = sim::model().journal.bmic(0xE4);
    r.push_back(writes.empty() ? 0 : sim::le16(writes.back()->write_data, 664 + 2 * 5));
    return r;
}

// A working copy of the default controller's configuration: made, walked and
// destroyed. A creation that fails leaves no copy behind.
std::optional<Results> editable_creation() {
    namespace fx = sim::fixture;
    fx::ControllerFixture(sim::model().controller()).online_firmware_activation_status().resize(16).put_u8(0, 255);
    Host h;
    if (!h.initialize()) return std::nullopt;
    if (OV_CreateEditableConfiguration(h.cda()) != 1) {
        if (OV_CanCreateEditableConfiguration(h.cda()) != 1) return Results{0xDEAD};  // a copy was left
        return std::nullopt;
    }
    Results r;
    for (uint16_t a = OV_EnumerateEditableArrays(h.cda(), 0xFFFF); a != 0xFFFF;
         a = OV_EnumerateEditableArrays(h.cda(), a)) {
        r.push_back(a);
        for (uint16_t ld = OV_EnumerateEditableArrayLogicalDrives(h.cda(), a, 0xFFFF); ld != 0xFFFF;
             ld = OV_EnumerateEditableArrayLogicalDrives(h.cda(), a, ld))
            r.push_back(0x100 | ld);
    }
    OV_DestroyEditableConfiguration(h.cda());
    return r;
}

// A commit of a working copy with two controller settings changed. A run that
// fails reports it in the result or the error mask, writes only what the steps
// that ran would write, and leaves no copy behind.
std::optional<Results> editable_commit() {
    namespace fx = sim::fixture;
    constexpr uint8_t kSetMNPDelay = 0x62, kSetSurfaceDelay = 0x60;
    constexpr uint64_t kMNPBit = 0x2, kSurfaceBit = 0x4000;
    sim::Controller& ctrl = sim::model().controller();
    sim::config::without_server_devices(ctrl);
    sim::config::lay_out_arrays(ctrl);  // the settings need logical drives
    // Without the RAID 0 drive's spare, which this controller would refuse to commit.
    namespace arr = sim::config::arrays;
    sim::config::ld_config(ctrl, arr::kSingleLD).put_u8(arr::kSpareMapAt + arr::kSpare / 8, 0);
    fx::ControllerFixture(ctrl).online_firmware_activation_status().resize(16).put_u8(0, 255);
    Host h;
    if (!h.initialize()) return std::nullopt;
    if (OV_CreateEditableConfiguration(h.cda()) != 1) return std::nullopt;
    if (OV_ChangeEditableControllerMNPDelay(h.cda(), 45) != 1 || OV_ChangeEditableControllerSSAPriority(h.cda(), 7) != 1) {
        OV_DestroyEditableConfiguration(h.cda());
        return std::nullopt;
    }
    sim::model().clear_journal();
    const uint32_t result = OV_CommitEditableConfiguration(h.cda());
    const uint64_t mask = OV_GetEditableConfigurationCommitErrors(h.cda());
    const bool copy_left = OV_CanCreateEditableConfiguration(h.cda()) == 2;
    OV_DestroyEditableConfiguration(h.cda());
    const auto mnp = sim::model().journal.bmic(kSetMNPDelay);
    const auto surface = sim::model().journal.bmic(kSetSurfaceDelay);
    const uint64_t mnp_sent = mnp.empty() ? 0 : sim::le16(mnp.back()->write_data, 0);
    const uint64_t priority_sent = surface.empty() ? 0 : sim::le16(surface.back()->write_data, 0);
    if (result == 2 || result == 4) {  // refused: the copy stays
        if (copy_left) return std::nullopt;
        return Results{0xDEAD};
    }
    if (copy_left) return Results{0xDEAD};
    // A step that reports no failure wrote its value; the result follows the mask.
    const bool consistent = ((mask & kMNPBit) || mnp_sent == 45) && ((mask & kSurfaceBit) || priority_sent == 7) &&
                            (result == 3) == (mask != 0);
    if (!consistent) return Results{0xBAD};
    if (result != 1) return std::nullopt;
    return Results{result, mask, mnp_sent, priority_sent};
}

// A managed NVMe batch of two additions and the removal of a spare drive, at
// once on the controller; any failure the library reports ends the workflow.
std::optional<Results> immediate_changes() {
    namespace fx = sim::fixture;
    namespace cfg = sim::config;
    sim::Controller& ctrl = sim::model().controller();
    auto pages = fx::default_feature_pages();
    pages.page(0xE, 0x10, fx::page_data(4, {{0, 0x02}, {1, 0x06}}));
    fx::ControllerFixture(ctrl).feature_pages(pages);
    fx::ControllerFixture(ctrl).online_firmware_activation_status().resize(16).put_u8(0, 255);
    ctrl.bmic_buffer(fx::cmd::kNVMeDriveManagement, 1) = sim::Buffer(sim::Bytes{4, 0, 0, 0, 0, 0, 0, 0});
    cfg::without_server_devices(ctrl);
    cfg::lay_out_arrays(ctrl);
    for (uint16_t pd : {0, 1, 2, 3, 300}) cfg::pd_identify(ctrl, pd).put_u8(cfg::pd::kDeviceFlags, 1);
    cfg::ld_config(ctrl, cfg::arrays::kSingleLD).put_u16(260, 384);
    sim::managed_nvme::install(ctrl);
    sim::writeback::install(ctrl);

    Host h;
    if (!h.initialize()) return std::nullopt;
    ManagedNVMeDrivesConfigForUpdate* record = nullptr;
    if (OV_GetControllerManagedNVMeDrivesConfigForUpdate(h.cda(), &record) != 0) return std::nullopt;
    const NVMeDriveLocation first{.segment = 0, .bus = 0x31, .device = 0, .function = 0};
    const NVMeDriveLocation second{.segment = 1, .bus = 0x32, .device = 0, .function = 0};
    const uint32_t queued = OV_DoAddControllerManagedNVMeDrive(record, &first) |
                            OV_DoAddControllerManagedNVMeDrive(record, &second);
    const uint32_t written = OV_UpdateControllerManagedNVMeDrivesConfig(record);
    OV_DestroyControllerManagedNVMeDrivesConfigForUpdate(record);
    if (queued != 0 || written != 0) return std::nullopt;
    Results r{ctrl.bmic_buffer(fx::cmd::kNVMeDriveManagement, 1).u8(7)};
    if (OV_RemoveArraySpareDrive(h.cda(), 1, cfg::arrays::kSpare) != 1) return std::nullopt;
    r.push_back(OV_EnumerateArraySpareDrives(h.cda(), 1, 0xFFFF));
    return r;
}

// A managed-SED key change and a drive taken over, each through its record.
std::optional<Results> managed_sed_changes() {
    namespace fx = sim::fixture;
    sim::Controller& ctrl = sim::model().controller();
    fx::ControllerFixture(ctrl).feature_pages(sim::facts::facts_pages(0, 0x07));
    fx::ControllerFixture(ctrl).identify().put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 16);
    sim::config::lay_out_present_drive(ctrl, 5);
    sim::config::pd_identify(ctrl, 5).put_u8(sim::config::pd::kDeviceFlags, 1);
    sim::managed_sed::Model& m = sim::managed_sed::install(ctrl);
    m.mode = 2;
    m.master_key = "Aa1!Aa1!Aa1!";
    m.drives[5] = sim::managed_sed::Drive{};

    Host h;
    if (!h.initialize()) return std::nullopt;
    SEDEncryptionInfoForUpdate* r = nullptr;
    if (OV_GetControllerSEDEncryptionInfoForUpdate(h.cda(), &r) != 0) return std::nullopt;
    const uint32_t changed = OV_DoChangeControllerSEDEncryptionMasterKey(r, "Bb2@Bb2@Bb2@", 13);
    const uint32_t committed = OV_UpdateControllerSEDEncryptionInfo(r, "Aa1!Aa1!Aa1!", 13);
    OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
    if (changed != 1 || committed != 0) return std::nullopt;
    SEDDriveSelectionForUpdate* s = nullptr;
    if (OV_GetPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(h.cda(), &s) != 0) return std::nullopt;
    const uint32_t selected = OV_DoPhysicalDriveSEDEncryptionTakeOwnership(s, 5);
    const uint32_t sent = OV_UpdatePhysicalDriveSEDEncryptionTakeOwnershipInfo(s);
    OV_DestroyPhysicalDriveSEDEncryptionTakeOwnershipForUpdate(s);
    if (selected != 1 || sent != 0) return std::nullopt;
    return Results{m.master_key == "Bb2@Bb2@Bb2@" ? 1u : 0u, m.drives[5].owned ? 1u : 0u};
}

// Array changes in a working copy: a new array gets two free drives, loses
// one again and takes a spare, then goes. A refused change ends the run; none
// may leak or leave the copy half changed for the next run. (A failed read may
// leave an array or a drive out of the copy, so numbers are not compared.)
std::optional<Results> array_changes() {
    namespace fx = sim::fixture;
    namespace cfg = sim::config;
    sim::Controller& c = sim::model().controller();
    cfg::without_server_devices(c);
    cfg::lay_out_arrays(c);
    for (uint16_t pd : {4, 5, 6}) cfg::lay_out_present_drive(c, pd);
    for (uint16_t pd : {0, 1, 2, 3, 4, 5, 6, 300}) cfg::pd_identify(c, pd).put_u8(cfg::pd::kDeviceFlags, 0x01);
    fx::ControllerFixture(c).identify().put_u16(fx::identify::kMaximumPhysicalDrivesPerLogicalUnit, 128);
    fx::ControllerFixture(c).online_firmware_activation_status().resize(16).put_u8(0, 255);
    Host h;
    if (!h.initialize()) return std::nullopt;
    if (OV_CreateEditableConfiguration(h.cda()) != 1) return std::nullopt;
    Results r;
    auto run = [&]() -> bool {
        const uint16_t a = OV_CreateEditableArray(h.cda());
        if (a == 0xFFFF) return false;
        uint16_t drives[3] = {};
        uint16_t n = 0;
        for (uint16_t pd = OV_EnumerateEditableArrayAddablePhysicalDrives(h.cda(), a, 0xFFFF); pd != 0xFFFF && n < 3;
             pd = OV_EnumerateEditableArrayAddablePhysicalDrives(h.cda(), a, pd))
            drives[n++] = pd;
        // A drive the controller could not be asked about is not offered.
        if (n < 3) return false;
        auto data_drives = [&] {
            uint32_t k = 0;
            for (uint16_t pd = OV_EnumerateEditableArrayDataDrives(h.cda(), a, 0xFFFF); pd != 0xFFFF && k < 8;
                 pd = OV_EnumerateEditableArrayDataDrives(h.cda(), a, pd))
                ++k;
            return k;
        };
        if (OV_AddEditableArrayDataDrives(h.cda(), a, drives, 2, 1) != 1) {
            if (data_drives() != 0) r.push_back(0xDEAD);  // a refused act changed the copy
            return !r.empty();
        }
        if (OV_RemoveEditableArrayDataDrives(h.cda(), a, drives, 1, 1) != 1) {
            if (data_drives() != 2) r.push_back(0xDEAD);
            return !r.empty();
        }
        if (OV_AddEditableArraySpareDrive(h.cda(), a, 2, drives[2]) != 1) return false;
        r.push_back(OV_GetEditableArraySpareType(h.cda(), a));
        return OV_DeleteEditableArray(h.cda(), a) == 1;
    };
    const bool done = run();
    OV_DestroyEditableConfiguration(h.cda());
    if (!done) return std::nullopt;
    return r;
}

// A new logical drive in the working copy of the default controller: made,
// placed, levelled with its defaults, labelled and locked. A drive whose record
// could not be made is not in the copy.
std::optional<Results> editable_logical_drive() {
    namespace fx = sim::fixture;
    sim::Controller& ctrl = sim::model().controller();
    sim::config::without_server_devices(ctrl);
    fx::ControllerFixture(ctrl)
        .identify()
        .put_u16(fx::identify::kMaximumLogicalDevicesSupported, 64)
        .put_u16(fx::identify::kExtendedLogicalUnitCount, 1)
        .put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 384);
    for (uint16_t pd : {0, 1}) {
        sim::config::lay_out_present_drive(ctrl, pd);
        sim::config::pd_identify(ctrl, pd).put_u8(sim::config::pd::kDeviceFlags, 1);
    }
    sim::config::lay_out_logical_drive(ctrl, 0, {0, 1}, 0, 400000);  // a mirror with room behind it
    fx::ControllerFixture(ctrl).online_firmware_activation_status().resize(16).put_u8(0, 255);
    Host h;
    if (!h.initialize()) return std::nullopt;
    if (OV_CreateEditableConfiguration(h.cda()) != 1) return std::nullopt;
    const uint16_t ld = OV_CreateEditableLogicalDrive(h.cda());
    std::optional<Results> r;
    if (ld == 0xFFFF) {
        // No record, no number: the drives of the copy are the controller's.
        for (uint16_t n = OV_EnumerateEditableLogicalDrives(h.cda(), 0xFFFF); n != 0xFFFF;
             n = OV_EnumerateEditableLogicalDrives(h.cda(), n))
            if (OV_GetEditableLogicalDriveFlags(h.cda(), n) & 0x1) r = Results{0xDEAD};
    } else if (OV_SetEditableLogicalDriveArray(h.cda(), ld, 0) == 1 &&
               OV_SetEditableLogicalDriveRAIDLevel(h.cda(), ld, OV_RAID_1, 0, 1) == 1 &&
               OV_SetEditableLogicalDriveLabel(h.cda(), ld, "Sweep", 5) == 1 &&
               OV_LockEditableLogicalDrive(h.cda(), ld) == 1) {
        // A controller read that failed refuses a step (the workflow fails), never more.
        uint64_t size = 0;
        OV_GetEditableLogicalDriveSize(h.cda(), ld, 0, &size);
        r = Results{ld, OV_GetEditableLogicalDriveAccelerator(h.cda(), ld), size};
    }
    OV_DestroyEditableConfiguration(h.cda());
    return r;
}

// ---- Immediate acts on the arrays of the small RAID configuration: array A
// (logical drives 1 and 0 back to back on drives 0 and 1), array B (logical
// drive 3 on drive 2, dedicated spare 3), drive 300 free; written
// configurations are read back.
namespace arrayacts {
namespace cfg = sim::config;
namespace arr = sim::config::arrays;
namespace fx = sim::fixture;
constexpr uint16_t kArrayA = 0, kArrayB = 1, kEnd = 0xFFFF;
constexpr size_t kMaxDevices = 260;  // LOGICAL_DRIVE_CONFIG wMaximumPhysicalDevicesSupported

void lay_out() {
    sim::Controller& c = sim::model().controller();
    cfg::without_server_devices(c);
    cfg::lay_out_arrays(c);
    for (uint16_t pd : {0, 1, 2, 3, 300}) {
        cfg::lay_out_present_drive(c, pd);
        cfg::pd_identify(c, pd).put_u8(cfg::pd::kDeviceFlags, 0x01);
    }
    for (uint16_t ld : {arr::kSharedLD, arr::kFirstLD, arr::kSingleLD}) cfg::ld_config(c, ld).put_u16(kMaxDevices, 384);
    cfg::ld_config(c, arr::kSharedLD).put_u32(cfg::ldc::kDataOffset, arr::kBlocksPerDrive);  // no gap in array A
    auto pages = fx::default_feature_pages();
    // Split mirrors, extended maps, auto-replace spares, N-way mirrors; resync; heal and move.
    pages.page(0x2, 0x1, fx::page_data(9, {{0, 0xC0}, {1, 0x08}, {2, 0x01}, {4, 0x1B}, {5, 0x04}}));
    pages.page(0x4, 0x1, fx::page_data(4, {{0, 0x41}, {2, 0x01}}));
    pages.page(0x6, 0x1, fx::page_data(3, {{0, 0x08}}));
    pages.page(0xC, 0x1, fx::page_data(8, {{1, 0x0A}}));
    fx::ControllerFixture(c).feature_pages(pages);
    fx::ControllerFixture(c).identify().put_u16(fx::identify::kMaximumPhysicalDrivesPerLogicalUnit, 32);
    fx::ControllerFixture(c).expansion_ability().resize(118).put_u32(0, 0x20).put_u32(4, 1u << 20);
    fx::ControllerFixture(c).online_firmware_activation_status().resize(16).put_u8(0, 255);
    sim::writeback::install(c);
}

// The configurations a command wrote, by logical drive, in the order sent.
using Writes = std::vector<std::pair<uint16_t, sim::Bytes>>;
Writes writes_of(uint8_t command) {
    Writes w;
    for (const sim::Command* c : sim::model().journal.bmic(command))
        if (!c->bmic_read()) w.emplace_back(c->bmic_index(), c->write_data);
    return w;
}

// An act's result against what it wrote, beside what the clean run wrote:
// refused (`refusal`) with nothing written, every drive written as in the
// clean run (`done`), or (`partial`) a write that failed after others, each
// written one as in the clean run. Anything else is a wrong answer.
bool consistent(uint32_t result, uint32_t done, uint32_t refusal, uint32_t partial, const Writes& got,
                const Writes& clean) {
    if (result == refusal) return got.empty();
    if (result == done) return got == clean;
    if (result != partial || got.empty() || got.size() >= clean.size()) return false;
    for (const auto& w : got)
        if (std::find(clean.begin(), clean.end(), w) == clean.end()) return false;
    return true;
}

// An act's writes beside those of the same act in the clean run, which
// records them (the first run, with a working allocator): false for a wrong answer.
bool as_clean(std::vector<Writes>& clean, size_t act, uint32_t result, uint32_t done, uint32_t refusal,
              uint32_t partial, const Writes& got) {
    if (kvalloc::host.refuse_call == 0) {
        if (clean.size() <= act) clean.resize(act + 1);
        clean[act] = got;
    }
    return act < clean.size() && consistent(result, done, refusal, partial, got, clean[act]);
}

}  // namespace arrayacts

// A spare added to array A, its type changed and the spare removed again,
// each through its act at once on the controller. An act refuses and writes
// nothing, writes both logical drives as a clean run does, or reports the
// later one failed; never success with a drive left out.
std::vector<arrayacts::Writes> g_clean_spare_writes;
std::optional<Results> spare_acts() {
    using namespace arrayacts;
    lay_out();
    Host h;
    if (!h.initialize()) return std::nullopt;
    const std::function<uint32_t()> acts[] = {
        [&] { return OV_AddArraySpareDrive(h.cda(), kArrayA, 2, arr::kUnassigned); },
        [&] { return OV_ChangeArraySpareType(h.cda(), kArrayA, 1); },
        [&] { return OV_RemoveArraySpareDrive(h.cda(), kArrayA, arr::kUnassigned); },
    };
    Results r;
    for (size_t n = 0; n < std::size(acts); ++n) {
        sim::model().clear_journal();
        const uint32_t result = acts[n]();
        if (!as_clean(g_clean_spare_writes, n, result, 1, 2, 3, writes_of(fx::cmd::kSetConfiguration)))
            return Results{0xBAD};
        if (result != 1) return std::nullopt;
        r.push_back(result);
    }
    return r;
}

// Array B's failed drive replaced by drive 300: its logical drive set afresh
// and its label written back as it was read.
arrayacts::Writes g_clean_heal_labels;
std::optional<Results> heal() {
    using namespace arrayacts;
    lay_out();
    sim::Controller& c = sim::model().controller();
    fx::ControllerFixture(c).logical_drive_status(arr::kSingleLD).put_u8(arr::kFailureMapAt + 2 / 8, 1u << 2);
    fx::ControllerFixture(c).logical_drive_status(arr::kSingleLD).put_u8(cfg::lds::kUnitStatus, 1);
    cfg::pd_identify(c, 2).put_u8(cfg::pd::kDeviceFlags, 0);  // the failed drive is gone
    Host h;
    if (!h.initialize()) return std::nullopt;
    uint16_t drive = arr::kUnassigned;
    sim::model().clear_journal();
    const uint32_t result = OV_HealArray(h.cda(), kArrayB, &drive, 1);
    // A label written is the one the clean run wrote: never one that was not read.
    const Writes labels = writes_of(fx::cmd::kLabelLogicalDrive);
    if (kvalloc::host.refuse_call == 0) g_clean_heal_labels = labels;
    for (const auto& l : labels)
        if (std::find(g_clean_heal_labels.begin(), g_clean_heal_labels.end(), l) == g_clean_heal_labels.end())
            return Results{0xBAD};
    if (result != 2) return std::nullopt;
    return Results{result, labels.size()};
}

// Array A split into a primary and a backup, then joined again keeping the
// primary's data.
std::optional<Results> split_mirror() {
    using namespace arrayacts;
    lay_out();
    sim::Controller& c = sim::model().controller();
    for (uint16_t ld : {arr::kSharedLD, arr::kFirstLD}) cfg::ld_config(c, ld).put_u64(cfg::ldc::kBigBlocks, arr::kBlocksPerDrive);
    cfg::ld_config(c, arr::kSingleLD).put_u64(cfg::ldc::kBigBlocks, 2 * arr::kBlocksPerDrive);
    sim::ld_store::install(c);
    sim::split_mirror::install(c);
    Host h;
    if (!h.initialize()) return std::nullopt;
    const uint16_t backup = OV_CreateArraySplitMirrorBackup(h.cda(), kArrayA);
    if (backup == kEnd) return std::nullopt;
    const uint16_t primary = OV_GetLogicalDriveArray(h.cda(), arr::kFirstLD);
    if (OV_JoinArraySplitMirror(h.cda(), primary, 241) != 1) return std::nullopt;
    return Results{backup, primary};
}

// Immediate controller operations: a field of CONTROLLER_PARAMETERS, a
// policy bit and the clock, each sent at once.
std::optional<Results> controller_operations() {
    namespace fx = sim::fixture;
    namespace id = sim::fixture::identify;
    sim::Controller& c = sim::model().controller();
    auto pages = sim::facts::facts_pages();
    pages.page(0xE, 0xD, fx::page_data(4, {{0, 0x3F}}));
    fx::ControllerFixture(c).feature_pages(pages);
    sim::Buffer& identify = fx::ControllerFixture(c).identify();
    identify.put_u32(id::kYetMoreControllerFlags,
                     identify.u32(id::kYetMoreControllerFlags) | id::kFixedFieldsLengthBit | (1u << 28));
    fx::ControllerFixture(c).fixed_structure_length(700);
    fx::ControllerFixture(c).online_firmware_activation_status().resize(16).put_u8(0, 255);
    sim::settings::Model& model = sim::settings::install(c);
    Host h;
    if (!h.initialize()) return std::nullopt;
    if (OV_SetControllerOSBootableDriveCount(h.cda(), 5) != 1) return std::nullopt;
    if (OV_SetControllerSparesSpinPolicy(h.cda(), 1) != 0) return std::nullopt;
    if (OV_SetControllerTime(h.cda(), 1735787045) != 1) return std::nullopt;
    const auto& sent = c.bmic_writes(fx::cmd::kSetControllerParameters);
    if (sent.size() != 2) return Results{0xBAD};
    return Results{sent[0].at(sim::settings::parameters::kNumOSBootableDrives),
                   (sim::le32(sent[1], sim::settings::parameters::kMoreNVRAMFlags) >> 22) & 1,
                   model.clock_writes.size()};
}

// Connector settings: a PHY rate limit written at once, and the pending
// discovery configuration edited in the host's copy and written.
std::optional<Results> connector_settings() {
    namespace fx = sim::fixture;
    namespace dc = sim::fixture::discovery_configuration;
    sim::Controller& c = sim::model().controller();
    sim::config::without_server_devices(c);
    fx::FeaturePages p;
    p.page(0x5, 0x1, fx::page_data(8, {{1, 0x22}, {2, 11}, {3, 0x1C}, {4, 0x04}, {5, 0x38}}));
    p.page(0xE, 0x6, fx::page_data(4, {{1, 0x01}}));
    p.page(0xE, 0x7, fx::page_data(19, {{0, 0xC7}, {3, 0x85}, {5, 0xC7}, {16, 0x0F}, {18, 0x07}}));
    fx::ControllerFixture(c).feature_pages(p);
    fx::ControllerFixture(c).online_firmware_activation_status().resize(16).put_u8(0, 255);
    sim::Buffer& ss = fx::ControllerFixture(c).subsystem_parameters();
    fx::put_counts(ss, 2, 1);
    fx::put_port(ss, false, 0, fx::Port{.phy_map = 0xFF, .port = "1I", .number = 0, .phy_rate = 11, .pcie_rate = 4});
    fx::put_port(ss, false, 1, fx::Port{.phy_map = 0xFF00, .port = "2I", .number = 5, .phy_rate = 11});
    fx::put_port(ss, true, 0, fx::Port{.phy_map = 0xF0000, .port = "1E", .number = 3, .phy_rate = 11, .pcie_rate = 4});
    sim::Buffer pending(dc::kSize);
    pending.put_u8(dc::kConnectorCount, 3).put_u8(dc::kConnectorStructSize, dc::kEntrySize);
    pending.put_u8(dc::kEntries + dc::kEntrySize * 5 + dc::kDiscoveryProtocol, 1);
    fx::ControllerFixture(c).discovery_configuration(fx::kDiscoveryPending) = pending;
    fx::ControllerFixture(c).discovery_configuration(fx::kDiscoveryDefault) = pending;
    sim::settings::install(c);
    Host h;
    if (!h.initialize()) return std::nullopt;
    if (OV_SetConnectorMaxPhyRate(h.cda(), 0, 10) != 1) return std::nullopt;
    void* info = nullptr;
    if (OV_GetConnectorDiscoveryConfigurationInfoForUpdate(h.cda(), &info) != 0) return std::nullopt;
    const uint32_t changed = OV_DoChangeConnectorDiscoveryProtocol(info, 0, 2);
    if (changed == 1) OV_UpdateConnectorDiscoveryConfigurationInfo(info);
    OV_DestroyConnectorDiscoveryConfigurationInfoForUpdate(info);
    constexpr uint32_t kSetPending = 2;  // the write's address
    const auto& sent = c.bmic_writes(fx::cmd::kConnectorDiscoveryConfiguration, kSetPending);
    if (changed != 1 || sent.empty()) return std::nullopt;  // a failed write is logged, not returned
    return Results{sent.back().at(dc::kEntries + dc::kDiscoveryProtocol)};
}

// The wanted encryption set-up of a working copy: master key, both
// passwords, the recovery question and the boot password, set in the copy.
std::optional<Results> editable_encryption_setters() {
    namespace fx = sim::fixture;
    sim::Controller& c = sim::model().controller();
    sim::config::without_server_devices(c);
    sim::config::lay_out_arrays(c);
    fx::ControllerFixture(c).online_firmware_activation_status().resize(16).put_u8(0, 255);
    fx::FeaturePages p = fx::default_feature_pages();
    p.page(0x7, 0x1, fx::page_data(4, {{0, 0x41}}));  // encryption with the feature breakout
    fx::ControllerFixture(c).feature_pages(p);
    fx::ControllerFixture(c).identify().put_u32(fx::identify::kEncryptionStatus, 0x5);  // on, local keys
    auto page = [&](uint32_t n) -> sim::Buffer& { return c.bmic_buffer(fx::cmd::kEncryption, n, 0); };
    page(6).resize(4);
    page(13).resize(512).put_u8(0, 3).put_u8(4, 0xFF).put_u8(5, 0xFF).put_u8(6, 0x7F);
    page(2).resize(204).put_u32(0, 2).put_u32(4 + 20 + 16, 0xFFFFFFFF).put_u32(4 + 16, 0xFFFFFFFF);
    page(1).resize(20).put_u32(0, 0x7).put_u16(4, 1).put_u16(6, 8).put_u16(10, 1).put_u16(12, 4);
    page(3).resize(256);
    Host h;
    if (!h.initialize()) return std::nullopt;
    if (OV_CreateEditableConfiguration(h.cda()) != 1) return std::nullopt;
    const Results r{OV_SetEditableControllerEncryptionKey(h.cda(), "LocalMasterKey1"),
                    OV_SetEditableControllerEncryptionPassword(h.cda(), 0, "Officer1!Pass"),
                    OV_SetEditableControllerEncryptionPassword(h.cda(), 1, "User3#Pass"),
                    OV_SetEditableEncryptionQuestionAndAnswer(h.cda(), "Which shelf holds the spare drives?",
                                                              "The second one from the top"),
                    OV_SetEditableEncryptionBootPassword(h.cda(), "Boot4$Pass")};
    OV_DestroyEditableConfiguration(h.cda());
    for (uint64_t v : r)
        if (v != 1) return std::nullopt;
    return r;
}

struct Workflow {
    const char* name;
    std::optional<Results> (*run)();
    bool partial_results;  // results may fall back to each row's failure value
    uint32_t shards = 1;   // long sweeps split so that they run side by side
};
const Workflow kWorkflows[] = {
    {.name = "start-up and discovery", .run = start_up},
    {.name = "initialization", .run = initialization},
    {.name = "re-enumeration", .run = reenumeration},
    {.name = "walk of the getters", .run = getter_walk, .partial_results = true, .shards = 8},
    {.name = "controller flash, an event and a drive erase", .run = flash_event_erase},
    {.name = "creation of an editable configuration", .run = editable_creation},
    {.name = "commit of an editable configuration", .run = editable_commit},
    {.name = "a new logical drive in the working copy", .run = editable_logical_drive},
    {.name = "managed NVMe batch and a spare removal", .run = immediate_changes},
    {.name = "managed SED key change and take ownership", .run = managed_sed_changes},
    {.name = "array changes in the working copy", .run = array_changes},
    {.name = "a spare added, retyped and removed at once", .run = spare_acts},
    {.name = "an array healed at once", .run = heal},
    {.name = "a split-mirror backup made and joined again", .run = split_mirror},
    {.name = "immediate controller operations", .run = controller_operations},
    {.name = "connector settings", .run = connector_settings},
    {.name = "the editable encryption setters", .run = editable_encryption_setters},
};

// One sweep: the workflow's allocations n with n % shards == shard.
struct Sweep {
    const Workflow* workflow;
    uint32_t shard;
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.workflow->name << ", part " << s.shard + 1; }

std::vector<Sweep> all_sweeps() {
    std::vector<Sweep> sweeps;
    for (const Workflow& w : kWorkflows)
        for (uint32_t s = 0; s < w.shards; ++s) sweeps.push_back({&w, s});
    return sweeps;
}

class AllocationFailure : public kvtest::LogTest, public ::testing::WithParamInterface<Sweep> {
protected:
    void SetUp() override {
        LogTest::SetUp();
        SC_SetDebugLogLevel(1);  // the failure lines only
        sim::load_default();
    }
    void TearDown() override {
        kvalloc::host.refuse_call = 0;
        LogTest::TearDown();
    }
    static std::optional<Results> run(const Workflow& w, uint64_t fail_at, uint64_t* calls = nullptr) {
        sim::load_default();
        kvalloc::host.calls = 0;
        kvalloc::host.refuse_call = fail_at;
        std::optional<Results> r = w.run();
        kvalloc::host.refuse_call = 0;
        if (calls) *calls = kvalloc::host.calls;
        return r;
    }
};

TEST_P(AllocationFailure, EveryAllocationOfTheWorkflowFailsOnce) {
    {
        const Workflow& w = *GetParam().workflow;
        const uint32_t shard = GetParam().shard;
        SCOPED_TRACE(w.name);
        uint64_t total = 0;
        const std::optional<Results> clean = run(w, 0, &total);
        ASSERT_TRUE(clean.has_value()) << "the workflow succeeds with a working allocator";
        ASSERT_GT(total, 0u);
        ASSERT_EQ(KV_LEAK_CHECK(), 0);
        for (uint64_t n = 1 + shard; n <= total; n += w.shards) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
            const std::optional<Results> failed = run(w, n);
            SCOPED_TRACE("refused at " + kvalloc::host.refused_at);
            if (failed && !w.partial_results) {
                // Discovery leaves out a controller whose descriptor it could not copy.
                Results missing = *clean;
                for (uint64_t v : *failed) {
                    const auto at = std::find(missing.begin(), missing.end(), v);
                    if (at == missing.end()) {
                        ADD_FAILURE() << "a failed allocation gave " << v << ", which a clean run does not";
                        break;
                    }
                    missing.erase(at);
                }
            } else if (failed) {
                ASSERT_EQ(failed->size(), clean->size());
                for (size_t i = 0; i < failed->size(); ++i) {
                    const entry::EntryPoint& e = entry::kEntryPoints[i];
                    const uint64_t got = (*failed)[i];
                    // A list builder skips a device whose descriptor it cannot copy.
                    const bool list = (e.uses & entry::kDescriptor) && e.refused == 1;
                    if (list && got >= 1 && got < (*clean)[i]) continue;
                    // A family of result codes reports a failure with any code but its answer.
                    const bool codes = e.refused >= 2 && e.refused <= 4;
                    if (codes && got != (*clean)[i]) continue;
                    // An estimate counts what it could not read as nothing: its floor.
                    if (std::string(e.name) == "_OV_GetSEPEstimatedSelfContainedActivationTime" && got == 60)
                        continue;
                    // A status word leaves out what it could not read, and claims nothing more.
                    const bool fewer_bits = (got & ~(*clean)[i]) == 0;
                    if (got != e.refused && !fewer_bits)
                        ADD_FAILURE() << e.name << " gave " << got << ", neither its answer " << (*clean)[i]
                                      << " (or some of its bits) nor its failure value " << e.refused;
                }
            }
            EXPECT_EQ(KV_LEAK_CHECK(), 0) << "nothing leaks";
            const std::optional<Results> again = run(w, 0);
            ASSERT_TRUE(again.has_value()) << "the next run with a working allocator succeeds";
            EXPECT_EQ(*again, *clean);
            if (HasFailure()) return;
        }
        std::printf("[ swept    ] %s (%u of %u): %llu allocations\n", w.name, shard + 1, w.shards,
                    static_cast<unsigned long long>(total));
    }
}

INSTANTIATE_TEST_SUITE_P(Workflows, AllocationFailure, ::testing::ValuesIn(all_sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                             std::string name;
                             for (const char* c = info.param.workflow->name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name + "_" + std::to_string(info.param.shard);
                         });

}  // namespace
