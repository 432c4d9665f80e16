// NVMe drives as a host reads them: the two health log pages unpacked from a
// reply whose every byte differs from its neighbours, the gates of the read,
// form factor and PCIe location, the drive found at a PCIe location.
#include <functional>
#include <string>
#include <vector>

#include "own_devices.h"

namespace {

namespace cfg = sim::config;
namespace fx = sim::fixture;
namespace id = sim::fixture::identify;
namespace pdr = sim::config::pd;
// The answer expected from the location lookup when no drive matches; it lies far above the 384
// drive numbers that drive() allows for.
constexpr uint16_t kEnd = 0xFFFF;
constexpr uint8_t kSAS = 1, kSATA = 2, kNVMe = 9;
// Bits of the drive's misc flags. The first test shows that each one decides alone whether its log
// page is unpacked, so the two can be set independently.
constexpr uint32_t kHealth = 1u << 18, kExtended = 1u << 19;

using cfg::smart::pattern;

// Tests here lay out the controller's replies first, call start(), and then ask the library. The
// table tests call fresh() at the top of a round, so that one case's drives and pages don't carry
// over into the next, and uninit() at its end.
class Nvme : public kvtest::OwnDevicesTest {
protected:
    // Lays out a stamped drive and returns its identify reply, so a caller can chain further
    // writes that override the defaults. Each call sets the drive limit to 384 again, so a test
    // that needs another limit must write it after this call.
    sim::Buffer& drive(uint16_t pd, uint8_t type, uint32_t misc = 0) {
        identify().put_u16(id::kMaximumPhysicalDevicesSupported, 384);
        constexpr size_t kAt = cfg::arrays::kPresentMapAt;
        identify().put_u16(id::kOffsetToExtendedDrivePresentMap, kAt);
        // Reads the map byte back and ORs one bit in, so drives laid out earlier stay present.
        // Drive 300 lands in byte 37 (300 / 8), bit 4 (300 % 8).
        identify().put_u8(kAt + pd / 8, static_cast<uint8_t>(identify().u8(kAt + pd / 8) | 1u << (pd % 8)));
        return cfg::lay_out_drive(ctrl(), pd, type, "SN" + std::to_string(pd), 1000000, 0)
            .put_u8(pdr::kDriveStamped, 1)
            .put_u8(pdr::kDeviceFlags, 0x01)
            .put_u32(pdr::kMiscDriveFlags, misc);
    }
    sim::Buffer& smart(uint16_t pd) { return cfg::smart::lay_out_pattern(ctrl(), pd); }
    // Feature page 0xE/0xF byte 0: bit 1 PCIe information, bit 2 form factor;
    // NVMe drives are supported for configuration (page 0xD/0x1 bit 1).
    void identify_page(uint8_t bits) {
        // Starts from the default pages and replaces two of them, so a test controls the PCIe and
        // form factor bits without losing the rest. In "fx::" the name is the namespace alias,
        // while "fx()" below calls a function; the compiler tells them apart by the "::".
        fx::FeaturePages p = fx::default_feature_pages();
        p.page(0xE, 0xF, {bits});
        p.page(0xD, 0x1, {0x02});
        fx().feature_pages(p);
    }
    size_t reads() { return journal().count_bmic(fx::cmd::kSenseNVMeSMARTData); }
};

// A field of the record and where the reply holds it.
struct Field {
    // Ties a member of the unpacked record to its source: the byte offset in the record, the byte
    // offset in the reply, and the number of bytes compared.
    const char* name;
    size_t record, reply, width;
};
// Takes the record offset and width from the struct itself, so moving or widening a member needs
// no change here. Just the reply offset is written by hand.
#define F(field, at) \
    { #field, offsetof(PHYSICAL_DRIVE_NVME_SMART_DATA, field), at, sizeof(PHYSICAL_DRIVE_NVME_SMART_DATA::field) }
// Reply offsets count from the start of one buffer that holds both pages: the entries here lie
// below 512, those of the extended table at 512 and above.
const Field kHealthFields[] = {
    F(bCriticalWarning, 0),
    F(wCompositeTemperature, 1),
    F(bAvailableSpare, 3),
    F(bAvailableSpareThreshold, 4),
    F(bPercentageUsed, 5),
    F(bEnduranceGroupCriticalWarning, 6),
    F(bDataUnitsRead, 32),
    F(bDataUnitsWritten, 48),
    F(bHostReadCommands, 64),
    F(bHostWriteCommands, 80),
    F(bControllerBusyTime, 96),
    F(bPowerCycles, 112),
    F(bPowerOnHours, 128),
    F(bUnsafeShutdowns, 144),
    F(bMediaDataIntegrityErrors, 160),
    F(bNumErrorInfoLogEntries, 176),
    F(dwWarningCompositeTempTime, 192),
    F(dwCriticalCompositeTempTime, 196),
    F(wTemperatureSensor, 200),
    F(dwThermalMgmtTemp1TransitionCnt, 216),
    F(dwThermalMgmtTemp2TransitionCnt, 220),
    F(dwTotalTimeThermalMgmtTemp1, 224),
    F(dwTotalTimeThermalMgmtTemp2, 228),
};
const Field kExtendedFields[] = {
    F(bPhysicalMediaUnitsWritten, 512),
    F(bPhysicalMediaUnitsRead, 528),
    F(bBadUserNANDBlocksRaw, 544),
    F(wBadUserNANDBlocksNormalized, 550),
    F(bBadSystemNANDBlocksRaw, 552),
    F(wBadSystemNANDBlocksNormalized, 558),
    F(qwXORRecoveryCount, 560),
    F(qwUncorrectableReadErrorCount, 568),
    F(qwSoftECCErrorCount, 576),
    F(dwEndToEndCorrectionCountsDetected, 584),
    F(dwEndToEndCorrectionCountsCorrected, 588),
    F(bSystemDataPercentUsed, 592),
    F(bRefreshCounts, 593),
    F(dwUserDataEraseCountsMax, 600),
    F(dwUserDataEraseCountsMin, 604),
    F(bThermalThrottlingStatusEventCount, 608),
    F(bThermalThrottlingStatus, 609),
    F(bDSSDSpecVersionErrata, 610),
    F(wDSSDSpecVersionPoint, 611),
    F(wDSSDSpecVersionMinor, 613),
    F(bDSSDSpecVersionMajor, 615),
    F(qwPCIeCorrectableErrorCount, 616),
    F(dwIncompleteShutdowns, 624),
    F(bPercentFreeBlocks, 632),
    F(wCapacitorHealth, 640),
    F(bNVMeErrataVersion, 642),
    F(qwUnalignedIO, 648),
    F(qwSecurityVersionNumber, 656),
    F(qwTotalNUSE, 664),
    F(bPLPStartCount, 672),
    F(bEnduranceEstimate, 688),
    F(qwPCIeLinkRetrainingCount, 704),
    F(qwPowerStateChangeCount, 712),
    F(wLogPageVersion, 1006),
    F(bLogPageGUID, 1008),
};
#undef F

// Each field holds the reply's bytes at its place (little-endian, both
// targets), or zero when its page was not filled.
template <size_t N>
void expect_fields(const PHYSICAL_DRIVE_NVME_SMART_DATA& r, const Field (&fields)[N], bool filled) {
    // Looking at the record as bytes lets one loop check integers and arrays alike, whatever their
    // width.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    // For wCompositeTemperature, at reply offset 1, the first byte must equal pattern(1) and the
    // second pattern(2), so a swapped or shifted field shows up.
    for (const Field& f : fields)
        for (size_t i = 0; i < f.width; ++i)
            EXPECT_EQ(bytes[f.record + i], filled ? pattern(f.reply + i) : 0) << f.name << " byte " << i;
}

// Covers each flag alone and both together, checking that a missing log leaves its half of the
// record zero and its valid mark at 0.
TEST_F(Nvme, HealthPagesAreUnpackedFieldByFieldForTheLogsTheDriveKeeps) {
    struct Case {
        const char* name;
        uint32_t misc;
        bool health, extended;
    };
    const Case kCases[] = {
        {"both logs", kHealth | kExtended, true, true},
        {"only the health log", kHealth, true, false},
        {"only the extended log", kExtended, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        identify_page(0);
        drive(7, kNVMe, c.misc);
        smart(7);
        start();
        PHYSICAL_DRIVE_NVME_SMART_DATA r;
        // With the record prefilled with 0xCC, a field the call doesn't touch differs from both
        // the pattern and zero, so the zeros expected for an absent log must have been written by
        // the call.
        std::memset(&r, 0xCC, sizeof r);
        ASSERT_EQ(OV_GetPhysicalDriveNVMeSMARTData(cda(), 7, &r), 1u);
        EXPECT_EQ(r.health_log_valid, c.health ? 1u : 0u);
        EXPECT_EQ(r.extended_log_valid, c.extended ? 1u : 0u);
        expect_fields(r, kHealthFields, c.health);
        expect_fields(r, kExtendedFields, c.extended);
        // The drive number sits in the top byte of the address. A count of exactly one shows that
        // both pages come out of a single command.
        EXPECT_EQ(journal().count_bmic(fx::cmd::kSenseNVMeSMARTData, 7u << 24, 0), 1u);
        uninit();
    }
}

// Each case must end with its own result code and with no SMART command in the journal: 2 for a
// null record, 3 for a drive out of range or without logs, 4 for a drive whose state refuses, 5
// for an unreadable identify.
TEST_F(Nvme, HealthReadIsRefusedBeforeAnyCommand) {
    struct Case {
        const char* name;
        // A function rather than ready data, because the table is built once before the loop while
        // the drive must be laid out in each round, after fresh().
        std::function<void()> lay_out;
        uint16_t pd;
        bool record;
        uint32_t result;
    };
    const Case kCases[] = {
        {"null record", [this] { drive(7, kNVMe, kHealth); }, 7, false, 2},
        {"drive 384", [this] { drive(7, kNVMe, kHealth); }, 384, true, 3},
        {"a SAS drive keeps neither log", [this] { drive(3, kSAS); }, 3, true, 3},
        {"unreadable identify",
         [this] {
             drive(7, kNVMe, kHealth);
             ctrl().set_bmic_error(fx::cmd::kIdentifyPhysicalDrive, 7u << 24, 0, sim::Reply::illegal_request());
         },
         7, true, 5},
        {"failed drive",
         [this] { drive(7, kNVMe, kHealth).put_u8(pdr::kDeviceFlags, 0).put_u8(pdr::kLastFailureReason, 1); }, 7, true,
         4},
        {"informational: not supported for configuration",
         [this] { drive(7, kNVMe, kHealth).put_u8(pdr::kTRQSupport, 1); }, 7, true, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        identify_page(0);
        c.lay_out();
        smart(7);
        start();
        PHYSICAL_DRIVE_NVME_SMART_DATA r;
        std::memset(&r, 0xCC, sizeof r);
        EXPECT_EQ(OV_GetPhysicalDriveNVMeSMARTData(cda(), c.pd, c.record ? &r : nullptr), c.result);
        EXPECT_EQ(reads(), 0u);
        // The check function takes no record and so can't report 2, and drive 384 is left out as
        // well. The other four cases must give the same code from both functions, which keeps the
        // check in step with the read.
        if (c.pd < 384 && c.result != 2) EXPECT_EQ(_OV_CanRequestPhysicalDriveNVMeSMARTData(cda(), c.pd), c.result);
        uninit();
    }
}

// The counterpart of the refusals: drives 7 and 8 report a condition yet are read, while drive 9
// passes the gates and its SMART command fails.
TEST_F(Nvme, InformationalStatesThatDoNotRefuseAndAFailedRead) {
    fresh();
    identify_page(0);
    // Firmware below the minimum: severity 1 without a refusing condition.
    drive(7, kNVMe, kHealth)
        .put_text(pdr::kFirmwareRevision, "FW3", 8)
        .put_text(pdr::kMinimumGoodFirmwareRevision, "FW9", 8);
    drive(8, kNVMe, kHealth).put_u8(pdr::kMoreDeviceFlags, 0x0D);  // predictive failure, severity 2
    smart(7);
    smart(8);
    ctrl().set_bmic_error(fx::cmd::kSenseNVMeSMARTData, 9u << 24, 0, sim::Reply::illegal_request());
    drive(9, kNVMe, kHealth);
    start();
    // The low two bits of the status word are the severity. This is asserted first, because if
    // drive 7 reported nothing, the reads below would prove nothing about informational states.
    ASSERT_EQ(OV_GetPhysicalDriveStatusInfo(cda(), 7) & 0x3, 1u);
    EXPECT_EQ(_OV_CanRequestPhysicalDriveNVMeSMARTData(cda(), 7), 1u);
    EXPECT_EQ(_OV_CanRequestPhysicalDriveNVMeSMARTData(cda(), 8), 1u);
    PHYSICAL_DRIVE_NVME_SMART_DATA r;
    EXPECT_EQ(OV_GetPhysicalDriveNVMeSMARTData(cda(), 7, &r), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveNVMeSMARTData(cda(), 8, &r), 1u);
    // A failed SMART command gives 5, the same code as an unreadable identify.
    EXPECT_EQ(OV_GetPhysicalDriveNVMeSMARTData(cda(), 9, &r), 5u);
}

// Three conditions are varied one by one: the drive type, the page bit and the controller's drive
// limit. Codes up to 9 pass through unchanged, and 10 becomes 0.
TEST_F(Nvme, FormFactorOnlyForSasAndSataDrivesWhenTheControllerReportsIt) {
    struct Case {
        const char* name;
        uint8_t type, form, page;
        uint16_t max;
        uint32_t result;
    };
    const Case kCases[] = {
        {"SAS, 2.5 inch", kSAS, 3, 0x04, 384, 3},
        {"SATA, CFast", kSATA, 9, 0x04, 384, 9},
        {"SATA, 10 is unknown", kSATA, 10, 0x04, 384, 0},
        {"SAS, 0", kSAS, 0, 0x04, 384, 0},
        {"NVMe M.2", kNVMe, 7, 0x04, 384, 0},
        {"not reported", kSAS, 3, 0x02, 384, 0},
        {"beyond the controller's drives", kSAS, 3, 0x04, 5, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        identify_page(c.page);
        drive(5, c.type).put_u8(pdr::kFormFactor, c.form);
        // Must follow drive(), which writes 384. A limit of 5 allows drives 0 to 4, so drive 5 is
        // the first one outside.
        identify().put_u16(id::kMaximumPhysicalDevicesSupported, c.max);
        start();
        EXPECT_EQ(OV_GetPhysicalDriveFormFactor(cda(), 5), c.result);
        uninit();
    }
}

TEST_F(Nvme, PCIeLocationAndTheDriveFoundThere) {
    fresh();
    identify_page(0x02);
    // Writes the four parts of a PCIe location and returns the same buffer, so a slot label can be
    // chained on.
    auto at = [](sim::Buffer& b, uint16_t seg, uint8_t bus, uint8_t dev, uint8_t fn) -> sim::Buffer& {
        return b.put_u16(pdr::kPCIeSegment, seg)
            .put_u8(pdr::kPCIeBus, bus)
            .put_u8(pdr::kPCIeDevice, dev)
            .put_u8(pdr::kPCIeFunction, fn);
    };
    // Same location as drive 4 but with a lower number, so a lookup that ignored the drive type
    // would answer 2 instead of 4.
    at(drive(2, kSAS), 1, 0x41, 0, 0);  // a SAS drive is never found by location
    at(drive(4, kNVMe), 1, 0x41, 0, 0).put_text(pdr::kSlotLabel, "Bay 12AB", 8, 0);
    at(drive(6, kNVMe), 1, 0x41, 0, 0);  // same place, later in the walk
    at(drive(300, kNVMe), 2, 0x81, 3, 1);
    start();

    PHYSICAL_DEVICE_PCIE_INFO info;
    std::memset(&info, 0xCC, sizeof info);
    // Success is 0 here, unlike the SMART read, which returns 1.
    ASSERT_EQ(OV_GetPhysicalDevicePCIeInfo(cda(), 4, &info), 0u);
    EXPECT_EQ(info.wPCIeSegment, 1u);
    EXPECT_EQ(info.bPCIeBus, 0x41u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.bSlotLabel), 8), "Bay 12AB");
    ASSERT_EQ(OV_GetPhysicalDevicePCIeInfo(cda(), 300, &info), 0u);
    EXPECT_EQ(info.wPCIeSegment, 2u);
    EXPECT_EQ(info.bPCIeBus, 0x81u);
    EXPECT_EQ(info.bPCIeDevice, 3u);
    EXPECT_EQ(info.bPCIeFunction, 1u);
    EXPECT_EQ(OV_GetPhysicalDevicePCIeInfo(cda(), 4, nullptr), 1u);
    // The record still holds segment 2 from drive 300, so the zero below can only come from this
    // refused call.
    EXPECT_EQ(OV_GetPhysicalDevicePCIeInfo(cda(), 384, &info), 2u);
    EXPECT_EQ(info.wPCIeSegment, 0u);  // cleared first

    struct Case {
        uint16_t seg;
        uint8_t bus, dev, fn;
        uint16_t pd;
    };
    // The misses differ from a real location in one part: the function, the segment and the device
    // in turn.
    const Case kCases[] = {
        {1, 0x41, 0, 0, 4}, {2, 0x81, 3, 1, 300}, {2, 0x81, 3, 0, kEnd}, {0, 0x41, 0, 0, kEnd}, {1, 0x41, 1, 0, kEnd},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.seg) + ":" + std::to_string(c.bus) + ":" + std::to_string(c.dev) + "." +
                     std::to_string(c.fn));
        EXPECT_EQ(_OV_GetPCIeLocationPDNumber(cda(), c.seg, c.bus, c.dev, c.fn), c.pd);
    }
}

TEST_F(Nvme, PCIeInformationNeedsTheControllersSupport) {
    fresh();
    identify_page(0x04);
    drive(4, kNVMe).put_u16(pdr::kPCIeSegment, 1);
    ctrl().set_bmic_error(fx::cmd::kIdentifyPhysicalDrive, 5u << 24, 0, sim::Reply::illegal_request());
    start();
    PHYSICAL_DEVICE_PCIE_INFO info;
    EXPECT_EQ(OV_GetPhysicalDevicePCIeInfo(cda(), 4, &info), 4u);
    // Drive 5 gives 3 although support is missing too, so the identify read is judged before the
    // controller's support.
    EXPECT_EQ(OV_GetPhysicalDevicePCIeInfo(cda(), 5, &info), 3u);
    // The lookup needs the support as well: drive 4 sits on segment 1, yet it isn't found.
    EXPECT_EQ(_OV_GetPCIeLocationPDNumber(cda(), 1, 0, 0, 0), kEnd);
}

// This build's platform reports no NVMe drive list.
TEST_F(Nvme, NoPlatformListGivesTwoAndANullList) {
    start();
    // A non-null pointer that is not dereferenced here; the null seen afterwards proves that the
    // call wrote the result.
    SYSTEM_NVME_DRIVE_LIST* list = reinterpret_cast<SYSTEM_NVME_DRIVE_LIST*>(this);
    EXPECT_EQ(OV_GetSystemNVMeDrives(cda(), &list), 2u);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(OV_GetSystemNVMeDrives(cda(), nullptr), 1u);
    OV_DestroySystemNVMeDrives(nullptr);
}

}  // namespace
