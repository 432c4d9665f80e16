// Capability queries: every page-bit-or-identify-bit query answered from its
// page, from its identify fallback and with its gate closed; the queries with
// rules of their own at the edges they name.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cap_fixture.h"
#include "korvane.h"

namespace {

using namespace captest;

// An identify condition: the bits of `mask` in the field at `offset`.
struct IdBits {
    size_t offset = 0;
    // In bytes: 1 or 4. set_identify() picks a byte or a dword access from it, so another width
    // would need a branch there.
    uint8_t width = 0;  // 0: no fallback
    uint32_t mask = 0;
};
constexpr IdBits none() { return {}; }
// Here `byte` counts from the start of the features field, so features(8, 0x02) is bit 1 of its
// ninth byte.
constexpr IdBits features(size_t byte, uint8_t mask) { return {id::kFeaturesSupported + byte, 1, mask}; }
// A single byte, so `bit` must stay below 8, unlike the dword fields below, which take 0 to 31.
constexpr IdBits more(uint8_t bit) { return {id::kMoreControllerFlags, 1, 1u << bit}; }
constexpr IdBits yet(uint8_t bit) { return {id::kYetMoreControllerFlags, 4, 1u << bit}; }
constexpr IdBits even(uint8_t bit) { return {id::kEvenMoreControllerFlags, 4, 1u << bit}; }
constexpr IdBits extra(uint8_t bit) { return {id::kExtraControllerFlags, 4, 1u << bit}; }

// One query with the sources it may answer from. With feature pages only page, sub, byte and mask
// count; without them the identify conditions do, subject to the gate.
struct Row {
    const char* name;
    uint32_t (*query)(PCDA);
    // page and sub select the page, byte is the index into its data and mask the bits within that
    // byte.
    uint8_t page, sub, byte, mask;  // the page bits that answer 1 together
    IdBits fallback;
    // Split mirror backup is the one row that uses it: bits 6 and 7 are needed in both features
    // byte 0 and features byte 4.
    IdBits also = {};    // a second identify condition, all needed
    // The identify structure's fixed length must exceed this number and the flag that declares the
    // length valid must be set. With 286, a length of 286 is refused and 287 accepted. 0 means
    // that no gate is tested.
    uint16_t gate = 0;   // 268 or 286
    // Used by parity RAID, whose identify bit says that the feature is missing.
    bool clear = false;  // the identify answer is 1 when the bits are clear
};

// Yields the function's name as text and the function itself, so the trace of a failing row always
// names the query that was called.
#define Q(f) #f, f
// To read a row, take NWayRAID: page 0x2/0x1, data byte 5, bit 2. Byte 5 holds bits 8-15 of the
// RAID bitmap, so this is bitmap bit 10, the one RAIDLevels uses for the N-way levels. Without
// pages, bits 0 and 1 of features byte 5 answer instead.
const Row kRows[] = {
    {Q(_OV_ControllerSupportsPCIeSizeSettings), 0x8, 0x1, 0, 0x40, none()},
    {Q(OV_ControllerSupportsMaxReadRequestSize), 0x8, 0x1, 0, 0x40, none()},
    {Q(OV_ControllerSupportsMaxPayloadSize), 0x8, 0x1, 0, 0x40, none()},
    {Q(_OV_ControllerSupportsQueueDepthSetting), 0xC, 0x1, 1, 0x01, features(0, 0x04)},
    {Q(OV_ControllerSupportsQueueDepth), 0xC, 0x1, 1, 0x01, features(0, 0x04)},
    {Q(OV_ControllerSupportsOPO), 0x2, 0x1, 1, 0x04, extra(2), {}, 286},
    {Q(OV_ControllerSupportsParityRAID), 0x2, 0x1, 4, 0x08, yet(0), {}, 0, true},
    {Q(OV_ControllerSupportsNWayRAID), 0x2, 0x1, 5, 0x04, features(5, 0x03)},
    {Q(OV_ControllerSupportsRapidRebuild), 0x4, 0x1, 0, 0x20, even(29)},
    {Q(OV_ControllerSupportsRapidInitialization), 0x4, 0x1, 0, 0x02, even(23)},
    {Q(OV_ControllerSupportsPhysicalDriveErase), 0x4, 0x1, 2, 0x01, features(0, 0x01)},
    {Q(OV_ControllerSupportsPhysicalDriveSanitize), 0x4, 0x1, 0, 0x04, extra(11), {}, 286},
    {Q(OV_ControllerSupportsLongConnectorNames), 0x5, 0x1, 0, 0x08, extra(15), {}, 286},
    {Q(OV_ControllerSupportsLongBoxConnectorName), 0x5, 0x1, 1, 0x01, extra(25), {}, 286},
    {Q(OV_ControllerSupportsBootConnectors), 0x5, 0x1, 1, 0x10, none()},
    {Q(OV_ControllerSupports2TBDrives), 0x6, 0x1, 0, 0x08, even(9)},
    {Q(OV_ControllerSupportsNBWC), 0x3, 0x1, 0, 0x01, yet(27)},
    {Q(OV_ControllerSupportsBackupPowerSourceInfo), 0x3, 0x1, 0, 0x02, none()},
    {Q(OV_ControllerSupportsGreenBackupInfo), 0x1, 0x1, 0, 0x10, none()},
    {Q(OV_ControllerSupportsCarrierAuthentication), 0x6, 0x1, 2, 0x01, even(14)},
    {Q(OV_ControllerSupportsIOBypass), 0x8, 0x1, 0, 0x02, even(17)},
    {Q(OV_ControllerSupportsIOAccelAdvancedWrites), 0x8, 0x1, 0, 0x08, none()},
    {Q(OV_ControllerSupportsFLS), 0x8, 0x1, 0, 0x01, even(30)},
    {Q(OV_ControllerSupportsExpanderMinimumScanDuration), 0xE, 0x5, 0, 0x08, none()},
    {Q(OV_ControllerSupportsEncryption), 0x7, 0x1, 0, 0x01, features(8, 0x02)},
    {Q(OV_ControllerSupportsSurvivalPowerMode), 0x9, 0x1, 1, 0x01, features(10, 0xFF)},  // any bit
    {Q(OV_ControllerSupportsDefaultPowerMode), 0x9, 0x1, 2, 0x08, none()},
    {Q(OV_ControllerSupportsWCBT), 0x1, 0x1, 0, 0x08, none()},
    {Q(OV_ControllerSupportsDriveWriteCacheForAllDrives), 0x6, 0x1, 1, 0x08, none()},
    {Q(OV_ControllerSupportsClearConfigurationBMIC), 0x2, 0x1, 0, 0x02, extra(3), {}, 286},
    {Q(OV_ControllerSupportsAutoReplaceSpares), 0x2, 0x1, 2, 0x01, even(18), {}, 268},
    {Q(OV_ControllerSupportsPredictiveSpareRebuild), 0x2, 0x1, 2, 0x04, even(15), {}, 268},
    {Q(OV_ControllerSupportsSplitMirrorBackup), 0x2, 0x1, 0, 0xC0, features(0, 0xC0), features(4, 0xC0)},
    {Q(OV_ControllerSupportsResyncAndRollback), 0x4, 0x1, 0, 0x40, even(22), {}, 268},
    {Q(OV_ControllerIsSoftwareRAID), 0xA, 0x1, 0, 0x01, yet(26)},
    {Q(_OV_ControllerSupportsExtendedDriveMap), 0x2, 0x1, 1, 0x08, more(6)},
    {Q(OV_ControllerSupportsSenseExpansionAbility), 0x4, 0x1, 0, 0x01, yet(22)},
    {Q(OV_ControllerSupportsFamilyID), 0xC, 0x1, 3, 0x02, none()},
    {Q(OV_ControllerSupportsAdvancedCapacityExpansion), 0xC, 0x1, 1, 0x02, features(0, 0x30)},
    {Q(OV_ControllerSupportsHealArray), 0xC, 0x1, 1, 0x02, features(0, 0x30)},
    {Q(OV_ControllerSupportsMissingDrives), 0xC, 0x1, 3, 0x04, none()},
    {Q(OV_ControllerSupportsNotifyOnAnyBroadcast), 0xE, 0x5, 0, 0x02, none()},
    {Q(OV_ControllerSupportsPCIeRelaxedOrdering), 0xE, 0x5, 0, 0x04, none()},
    {Q(OV_ControllerSupportsConfigurableLUCacheLineSize), 0x1, 0x2, 0, 0x80, none()},
    {Q(OV_ControllerSupportsNVMe), 0xD, 0x1, 0, 0x01, none()},
    {Q(OV_ControllerSupportsPersistentKeyCache), 0x7, 0x1, 0, 0x20, features(8, 0x40)},
    {Q(OV_ControllerSupportsKeyManagerConversion), 0x7, 0x1, 0, 0x02, features(8, 0x04)},
    {Q(OV_ControllerSupportsEncryptionFeatureBreakout), 0x7, 0x1, 0, 0x40, none()},
    {Q(OV_ControllerSupportsPreviousCacheRatioSettings), 0x1, 0x3, 0, 0x01, none()},
    {Q(OV_ControllerSupportsOFASoftReset), 0xE, 0x6, 1, 0x04, none()},
    {Q(OV_ControllerSupportsSED), 0x6, 0x1, 1, 0x10, none()},
    {Q(OV_ControllerSupportsSEDSecurityRefresh), 0x6, 0x1, 1, 0x20, none()},
    {Q(OV_ControllerSupportsRebootReasons), 0xE, 0x4, 0, 0x02, none()},
    {Q(OV_ControllerSupportsGetSEPBackplaneUBMInfo), 0xE, 0xF, 0, 0x01, none()},
    {Q(OV_ControllerSupportsGetPhysicalDevicePCIeInfo), 0xE, 0xF, 0, 0x02, none()},
    {Q(OV_ControllerSupportsDebugToken), 0xC, 0x1, 3, 0x80, none()},
    {Q(_OV_ControllerSupportsFullLengthDeviceModel), 0x6, 0x1, 1, 0x40, none()},
    {Q(_OV_ControllerSupportsOEMExtendedDriveData), 0x6, 0x1, 1, 0x80, none()},
    {Q(OV_ControllerFlashOnce), 0xC, 0x1, 3, 0x40, none()},
    {Q(OV_ControllerSupportsPersistentEventLog), 0xC, 0x1, 7, 0x01, none()},
    {Q(_OV_ControllerSupportsUBMProgrammingCapability), 0xC, 0x1, 8, 0x01, none()},
    {Q(OV_ControllerSupportsReenablePhysicaldrive), 0xC, 0x1, 7, 0x20, none()},
    {Q(OV_ControllerSupportsSettingPersistentEventLogPolicy), 0xC, 0x1, 7, 0x80, none()},
    {Q(OV_ControllerSupportsConnectorActivePhyMap), 0xE, 0xA, 0, 0x01, none()},
    {Q(_OV_ControllerSupportsHWSecurityUpdateVerification), 0xC, 0x1, 8, 0x04, none()},
    {Q(OV_ControllerSupportsInconsistencyEventNotification), 0xC, 0x1, 0, 0x10, none()},
    {Q(OV_ControllerSupportsHardwareMinorRevision), 0xE, 0x4, 0, 0x04, none()},
    {Q(OV_ControllerSupportsUEFIKMS), 0x7, 0x1, 0, 0x80, none()},
    {Q(_OV_ControllerSupportsUBMFlashInChunks), 0xC, 0x1, 8, 0x02, none()},
    {Q(OV_ControllerSupportsSurfaceAnalysisInfo), 0x4, 0x1, 3, 0x02, none()},
    {Q(OV_ControllerSupportsUEFIDriverHealthReporting), 0xE, 0x5, 0, 0x10, none()},
    {Q(OV_ControllerSupportsSparesSpinPolicy), 0x2, 0x1, 2, 0x08, none()},
    {Q(OV_ControllerSupportsNVMeSMARTData), 0x6, 0x1, 2, 0x04, none()},
    {Q(OV_ControllerSupportsNANDFlashTypeInfo), 0xE, 0x4, 0, 0x20, none()},
    {Q(OV_ControllerSupportsNORFlashTypeInfo), 0xE, 0x4, 0, 0x40, none()},
    {Q(OV_ControllerSupportsDriveFormFactor), 0xE, 0xF, 0, 0x04, none()},
    {Q(OV_ControllerSupportsMultiPath), 0x5, 0x1, 0, 0x01, yet(17)},
    {Q(OV_ControllerSupportsCacheOperations), 0x1, 0x1, 0, 0x04, extra(7)},  // gate: see below
    {Q(OV_ControllerSupportsRequeryCommand), 0xE, 0x2, 1, 0x01, none()},
};
#undef Q

// The tests follow one order: edit the simulated controller, call init(), then query through
// cda(). Edits come before init() so that the session is built from them. A further case in the
// same test begins with fresh(), or it would inherit the edits of the one before.
class Capabilities : public CapTest {
protected:
    // A controller with feature pages that sends one page with data byte
    // `byte` = value (and identify bits that would answer 1 otherwise).
    uint32_t with_page(const Row& r, uint8_t value) {
        fresh();
        std::vector<std::pair<size_t, uint8_t>> data;
        fx::FeaturePages p;
        // The page is made just long enough to hold the queried byte: for byte 1 it has two data
        // bytes. A length check in the query that is off by one would therefore show up.
        p.page(r.page, r.sub, fx::page_data(r.byte + 1u, {{r.byte, value}}));
        pages(p);
        // The identify data says yes in both uses of this helper. When the page says no, a query
        // that looked at identify as well would answer 1 and fail.
        set_identify(r, true);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(init(), 1u);
        return r.query(cda());
    }
    // Every identify condition of the row met (or every other bit set instead).
    void set_identify(const Row& r, bool bits_on) {
        for (const IdBits& b : {r.fallback, r.also}) {
            if (b.width == 0) continue;
            // Swaps the meaning for a row with `clear`. For parity RAID, bits_on asks for the
            // answer 1, so its bit is left clear and the others are set.
            const bool on = bits_on != r.clear;
            if (b.width == 1) {
                // The negative case sets everything but the wanted bits: mask 0x04 writes 0xFB. A
                // query that tests a wrong bit then answers 1 and is caught.
                identify().put_u8(b.offset, static_cast<uint8_t>(on ? b.mask : ~b.mask));
            } else {
                // These dwords also carry bits that steer the whole run, so the current value is
                // read first and the steering bits are carried over.
                uint32_t keep = identify().u32(b.offset);
                // This bit says whether the controller has feature pages at all. Losing it here
                // would move the case onto the identify path.
                if (b.offset == id::kEvenMoreControllerFlags) keep &= id::kFeaturePagesBit;
                // This bit opens the length gates, so it has to survive when the row's own bit
                // lies in the same dword.
                if (b.offset == id::kYetMoreControllerFlags) keep &= id::kFixedFieldsLengthBit;
                uint32_t v = on ? b.mask : ~b.mask;
                // The complement of a mask would switch feature pages on. The bit is taken out
                // here and comes back only through `keep`, if it was set before.
                if (b.offset == id::kEvenMoreControllerFlags) v &= ~id::kFeaturePagesBit;
                identify().put_u32(b.offset, keep | v);
            }
        }
    }
    // Answers the query on a controller without feature pages. fixed_length and gate_bit are the
    // two halves of the gate and can be set apart from each other, so each is shown to close it
    // alone.
    uint32_t without_pages_answer(const Row& r, bool bits_on, uint32_t fixed_length, bool gate_bit) {
        fresh();
        without_pages();
        fx().fixed_structure_length(fixed_length);
        set_identify(r, bits_on);
        // Cleared after the other edits, so that none of them can leave the flag set. The length
        // itself stays in place, which makes the flag the only reason for a refusal.
        if (!gate_bit)
            identify().put_u32(id::kYetMoreControllerFlags,
                               identify().u32(id::kYetMoreControllerFlags) & ~id::kFixedFieldsLengthBit);
        EXPECT_EQ(init(), 1u);
        return r.query(cda());
    }
};

// Takes each row through its states: page bits set, page bits clear, page absent, identify alone,
// gate closed and pages unreadable.
TEST_F(Capabilities, EveryTableQueryAnswersFromPageIdentifyAndGate) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        // Feature pages: the page bits alone decide.
        EXPECT_EQ(with_page(r, r.mask), 1u) << "page bits set";
        // For a mask of 0x40 the byte is 0xBF.
        EXPECT_EQ(with_page(r, static_cast<uint8_t>(~r.mask)), 0u) << "every other bit of the byte set";
        {
            fresh();
            pages(fx::FeaturePages{});  // the page is absent
            set_identify(r, true);
            ASSERT_EQ(init(), 1u);
            EXPECT_EQ(r.query(cda()), 0u) << "an absent page never falls back to identify";
        }
        // No feature pages: the identify fallback, behind its gate.
        const bool has_fallback = r.fallback.width != 0;
        // 320 lies past both gates, so this line and the next test the identify bits alone. A row
        // without a fallback must answer 0 here even though nothing blocks it.
        EXPECT_EQ(without_pages_answer(r, true, 320, true), has_fallback ? 1u : 0u) << "identify bits";
        EXPECT_EQ(without_pages_answer(r, false, 320, true), 0u) << "every other identify bit";
        if (r.gate) {
            EXPECT_EQ(without_pages_answer(r, true, 320, false), 0u) << "gate: fixed-length flag clear";
            // 286 is the last length this gate refuses. It already lies past the 268 gate, so
            // those rows are left out.
            if (r.gate == 286) {
                EXPECT_EQ(without_pages_answer(r, true, 286, true), 0u) << "gate: length 286";
            }
            EXPECT_EQ(without_pages_answer(r, true, 287, true), 1u) << "gate: length 287";
        }
        // Pages the controller cannot return.
        fresh();
        // Here the controller claims to have feature pages but refuses to return them. The answer
        // has to be 0 despite the identify bits: a failed read is not the same as having no pages.
        ctrl().set_bmic_error(fx::cmd::kSenseFeaturePages, fx::kAllFeaturePages, 0, sim::Reply::illegal_request());
        set_identify(r, true);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(r.query(cda()), 0u) << "feature pages unreadable";
    }
}

// These queries return a value and not just yes or no. Inputs of 0xFF show the mask: OFA support
// keeps 0x3 of it and SPDM 0x3F.
TEST_F(Capabilities, ValueQueriesCopyTheirPageBits) {
    struct Case {
        const char* name;
        uint32_t (*query)(PCDA);
        uint8_t page, sub, byte, value;
        uint32_t expected;
    };
    // Some answers are rearranged. The page's power modes run maximum, minimum, balanced, while
    // the answer runs minimum, balanced, maximum: 0x01 becomes 0x4 and 0x06 becomes 0x3. Managed
    // NVMe moves bit 1 of byte 0 to bit 0 and puts two bits of byte 1 above it, giving 0x6.
    // Additional RAID info collects one bit from each of two pages.
    const Case kCases[] = {
        {"OFA support", OV_ControllerSupportsOnlineFirmwareActivation, 0xE, 0x6, 1, 0xFF, 0x3},
        {"discovery sub-commands", OV_GetControllerConnectorDiscoveryConfigurationSupport, 0xE, 0x7, 16, 0xFF, 0xF},
        {"SPDM", OV_GetControllerSPDMCertificateSupport, 0xE, 0xD, 0, 0xFF, 0x3F},
        {"OEM identifier", _OV_GetControllerOEMID, 0xE, 0x8, 0, 0x5A, 0x5A},
        {"OOB sub-commands", OV_ControllerSupportsOOBCommands, 0xE, 0x3, 1, 0x1F, 0x1F},
        {"power modes reordered", OV_ControllerSupportsPowerModes, 0x9, 0x1, 0, 0x01, 0x4},
        {"power modes min and balanced", OV_ControllerSupportsPowerModes, 0x9, 0x1, 0, 0x06, 0x3},
        {"SED encryption, adapter password", OV_ControllerSupportsSEDEncryption, 0x11, 0x1, 0, 0x0F, 0x1F},
        {"SED encryption, no adapter password", OV_ControllerSupportsSEDEncryption, 0x11, 0x1, 0, 0x11, 0x01},
        {"managed NVMe read", OV_ControllerSupportsManagedNVMeDriveInfo, 0xE, 0x10, 0, 0x02, 0x1},
        {"managed NVMe write", OV_ControllerSupportsManagedNVMeDriveInfo, 0xE, 0x10, 1, 0xFF, 0x6},
        {"sanitize lock", OV_ControllerSupportsSanitizeLock, 0x4, 0x2, 2, 0x01, 3},
        {"4Kn RAID", OV_ControllerSupportsAdditionalRAIDInfo, 0x2, 0x1, 1, 0x20, 1},
        {"NVMe RAID", OV_ControllerSupportsAdditionalRAIDInfo, 0xD, 0x1, 0, 0x02, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        fx::FeaturePages p;
        p.page(c.page, c.sub, fx::page_data(c.byte + 1u, {{c.byte, c.value}}));
        pages(p);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(c.query(cda()), c.expected);
    }
    // Without feature pages: the OOB set follows the descriptor's protocol
    // (2 here), the power modes copy identify byte 10, the rest answer 0.
    fresh();
    without_pages();
    // All eight bits are set, but 0x7 is expected below: only the three mode bits are taken, and
    // here they are already in the order of the answer.
    identify().put_u8(id::kFeaturesSupported + 10, 0xFF);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsOOBCommands(cda()), 0u);
    EXPECT_EQ(OV_ControllerSupportsPowerModes(cda()), 0x7u);
    EXPECT_EQ(OV_ControllerSupportsSEDEncryption(cda()), 0u);
    EXPECT_EQ(OV_ControllerSupportsSanitizeLock(cda()), 0u);
}

TEST_F(Capabilities, RAIDLevels) {
    // Feature pages: bitmap bit 1 stands for RAID 1 and RAID 1+0; bit 9 (RAID 10) does not.
    struct Case {
        uint32_t bitmap, code, expected;
    };
    // The last two entries set all eleven bitmap bits and ask for codes 10 and 0. Both lie outside
    // the known levels and must be refused whatever the bitmap says.
    const Case kCases[] = {
        {1u << 9, OV_RAID_10, 0},       {1u << 1, OV_RAID_10, 1}, {1u << 1, OV_RAID_1, 1},
        {1u << 0, OV_RAID_0, 1},        {1u << 7, OV_RAID_50, 1}, {1u << 4, OV_RAID_6, 1},
        {1u << 8, OV_RAID_60, 1},       {1u << 3, OV_RAID_5, 1},  {1u << 10, OV_RAID_1_NWAY, 1},
        {1u << 10, OV_RAID_10_NWAY, 1}, {0x7FF, 10, 0},           {0x7FF, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "bitmap " << c.bitmap << " code " << c.code);
        fresh();
        fx::FeaturePages p;
        // The bitmap is little-endian across data bytes 4 and 5. 1 << 9 gives 0x00 and 0x02, and 1
        // << 10 gives 0x00 and 0x04.
        p.page(0x2, 0x1, fx::page_data(9, {{4, uint8_t(c.bitmap)}, {5, uint8_t(c.bitmap >> 8)}}));
        pages(p);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), c.code), c.expected);
    }

    // Without feature pages RAID 0 is always there, until HBA mode is pending.
    fresh();
    without_pages();
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_0), 1u);
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_6), 0u);
    fresh();
    without_pages();
    fx().pci_identity(0x103C, 0x028D);                           // family 4: modes from the controller parameters
    set_bits32(id::kYetMoreControllerFlags, 1u << 25);           // HBA mode supported
    fx().controller_parameters().put_u8(cp::kNVRAMFlags, 0x08);  // change to HBA pending
    identify().put_u8(id::kRAID6Support, 0xC4);
    ASSERT_EQ(init(), 1u);
    // The pending change already counts: a controller that will be in HBA mode after the restart
    // offers no RAID level, not even RAID 0.
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_0), 0u);
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_6), 0u);
    EXPECT_EQ(OV_ControllerSupportsMaxSpareDriveCount(cda()), 0u) << "no spares in HBA mode";

    fresh();
    without_pages();
    // RAID 6 and RAID 60 have identify fields of their own. The "no parity RAID" bit set below
    // therefore takes away RAID 5 and 50 but leaves these two.
    identify().put_u8(id::kRAID6Support, 0xC9).put_u8(id::kFeaturesSupported + 1, 0x20);
    set_bits32(id::kYetMoreControllerFlags, 1u << 0);  // no parity RAID
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_6), 1u);
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_60), 1u);
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_50), 0u);
    EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), OV_RAID_5), 0u);
}

// Fixes what the simulator's default controller offers, since other tests build on it. The nested
// levels are answered separately: RAID 5 is there without 50, and RAID 6 without 60.
TEST_F(Capabilities, TheDefaultControllerTakesRAID0_1_10_5And6) {
    ASSERT_EQ(init(), 1u);
    struct Case {
        const char* name;
        uint32_t code, expected;
    };
    const Case kCases[] = {
        {"RAID 0", OV_RAID_0, 1},
        {"RAID 1", OV_RAID_1, 1},
        {"RAID 1+0", OV_RAID_10, 1},
        {"RAID 5", OV_RAID_5, 1},
        {"RAID 50", OV_RAID_50, 0},
        {"RAID 6", OV_RAID_6, 1},
        {"RAID 60", OV_RAID_60, 0},
        {"RAID 1 N-way", OV_RAID_1_NWAY, 0},
        {"RAID 10 N-way", OV_RAID_10_NWAY, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OV_ControllerSupportsRAIDLevel(cda(), c.code), c.expected);
    }
    EXPECT_EQ(OV_ControllerSupportsParityRAID(cda()), 1u);
}

// Without feature pages the answer depends on the family and the firmware version. Only family 4
// gets as far as the version.
TEST_F(Capabilities, RequeryCommandWithoutPagesReadsTheFirmwareVersion) {
    struct Case {
        const char* version;
        bool long_form;
        uint32_t expected;
    };
    // "4.5" passes while "4.48" does not, so the digits after the dot are not compared as the
    // whole numbers 5 and 48. A version without a minor part, or an empty one, is refused.
    const Case kCases[] = {
        {"4.52", false, 1}, {"5.00", false, 1}, {"4.48", false, 0}, {"3.10", false, 0},
        {"4.5", false, 1},  {"4", false, 0},    {"", false, 0},     {"9.99", true, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        fresh();
        without_pages();
        fx().pci_identity(0x103C, 0x028D);  // family 4
        // The field is four characters wide and padded with spaces, so "4.5" is stored with one
        // trailing space and the empty version as four spaces.
        identify().put_text(id::kShortRAMFirmwareRev, c.version, 4, ' ');
        if (c.long_form) {
            identify().put_text(id::kFWTag, c.version, 32, ' ');
            // Bit 29 makes the 32-character tag the source of the version. It does not fit the
            // 5-byte destination, so even 9.99 answers 0, and the log line tells why.
            set_bits32(id::kExtraControllerFlags, 1u << 29);
        }
        ASSERT_EQ(init(), 1u);
        // Checked first because in another family the answer would be 0 for every version, and the
        // negative cases would then prove nothing.
        ASSERT_EQ(family(), 4u);
        EXPECT_EQ(OV_ControllerSupportsRequeryCommand(cda()), c.expected);
        if (c.long_form) {
            EXPECT_TRUE(kvtest::logged("Destination for ctrl fw (5) version not large enough (32)"));
        }
    }
    // Other families without pages do not have it.
    fresh();
    without_pages();
    // A version well above the limit, so the family must be the cause of the 0.
    identify().put_text(id::kShortRAMFirmwareRev, "9.00", 4);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsRequeryCommand(cda()), 0u);
}

TEST_F(Capabilities, InterfacesCountsAndDrivesPerLevel) {
    fresh();
    ASSERT_EQ(init(), 1u);  // family 9
    for (uint32_t i : {1u, 2u, 3u, 4u, 5u, 6u, 17u, 18u, 19u})
        EXPECT_EQ(OV_ControllerSupportsPDInterface(cda(), i), 1u) << i;
    // The numbers next to the accepted ranges 1-6 and 17-19, and the largest value.
    for (uint32_t i : {0u, 7u, 16u, 20u, 0xFFFFFFFFu}) EXPECT_EQ(OV_ControllerSupportsPDInterface(cda(), i), 0u) << i;

    fresh();
    without_pages();
    // An older family without feature pages. Interface 5, accepted above for family 9, is refused
    // here.
    fx().pci_identity(0x1000, 0x0001).fixed_structure_length(280);  // family 1
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsPDInterface(cda(), 5), 0u);

    fresh();
    identify()
        .put_u16(id::kMaximumPhysicalDrivesPerLogicalUnit, 32)
        .put_u16(id::kMaximumLogicalDevicesSupported, 64)
        .put_u16(id::kMaximumPhysicalDevicesSupported, 256);
    ASSERT_EQ(init(), 1u);
    struct Case {
        uint32_t code, expected;
    };
    // The answer packs the minimum into bits 8-15 and the maximum into bits 0-7: 0x0420 is 4 to 32
    // drives. Codes 8 and 9 end at 0x1E, which is 30, the largest multiple of 3 within the limit
    // of 32. Codes 0 and 10 are no levels and give 0.
    const Case kCases[] = {{1, 0x0120}, {2, 0x0220}, {3, 0x0420}, {4, 0x0320}, {5, 0x0620}, {6, 0x0420},
                           {7, 0x0820}, {8, 0x031E}, {9, 0x061E}, {0, 0},      {10, 0}};
    for (const Case& c : kCases) EXPECT_EQ(OV_GetMinMaxPDForRAIDLevel(cda(), c.code), c.expected) << c.code;
    EXPECT_EQ(OV_ControllerSupportsMaxLogicalDriveCount(cda()), 64u);
    // The array limit follows the logical drive limit of 64; no separate field is set for it.
    EXPECT_EQ(OV_ControllerSupportsMaxArrayCount(cda()), 64u);
    EXPECT_EQ(OV_ControllerSupportsMaxPhysicalDriveCount(cda()), 256u);
    EXPECT_EQ(OV_ControllerSupportsMaxPhysicalDrivesPerLogicalDriveCount(cda()), 32u);

    fresh();
    // Only the low byte of the limit fits the packed answer. When it is 0 the whole word is 0, not
    // a minimum of 1 paired with a maximum of 0.
    identify().put_u16(id::kMaximumPhysicalDrivesPerLogicalUnit, 0x0100);  // low byte 0
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetMinMaxPDForRAIDLevel(cda(), 1), 0u);
}

TEST_F(Capabilities, StripSizes) {
    struct Case {
        const char* name;
        std::function<void(fx::ControllerFixture&)> setup;
        uint32_t kind, expected;
    };
    // Wraps an edit of the identify data as a setup step. `f` is captured by value because the
    // returned closure is stored in the table and outlives this call.
    auto ident = [](std::function<void(sim::Buffer&)> f) { return [f](fx::ControllerFixture& t) { f(t.identify()); }; };
    // Like ident, but without feature pages. It also sets the fixed-length flag, keeping the other
    // bits of that dword, so that gated identify fields count.
    auto no_pages = [](std::function<void(sim::Buffer&)> f) {
        return [f](fx::ControllerFixture& t) {
            t.feature_pages_supported(false);
            sim::Buffer& i = t.identify();
            i.put_u32(id::kYetMoreControllerFlags, i.u32(id::kYetMoreControllerFlags) | id::kFixedFieldsLengthBit);
            f(i);
        };
    };
    // Sizes are in 512-byte blocks. Bit 6 of data byte 1 on page 0x2/0x1 says that the minimums
    // are reported; without it the identify values are ignored, as the case "minimum not reported"
    // shows with 8192.
    auto min_reported = [](uint16_t blocks01, uint16_t parity) {
        return [=](fx::ControllerFixture& t) {
            fx::FeaturePages p;
            p.page(0x2, 0x1, fx::page_data(9, {{1, 0x40}}));
            t.feature_pages(p);
            t.identify().put_u16(id::kMinRAID01StripSize, blocks01).put_u16(id::kMinParityStripSize, parity);
        };
    };
    // The answers are in bytes, held in 32 bits. 4095 MiB still fits, while 4096 MiB is exactly
    // 2^32 and would wrap to 0, so the largest value is returned instead. Maximum strips are
    // clamped to 1 MiB: 4096 blocks would be 2 MiB.
    const Case kCases[] = {
        {"safe full stripe", ident([](sim::Buffer& i) { i.put_u32(id::kMaximumSafeFullStripeSizeMB, 4095); }), 1,
         4095u * 1048576u},
        {"safe full stripe beyond 4 GiB holds",
         ident([](sim::Buffer& i) { i.put_u32(id::kMaximumSafeFullStripeSizeMB, 4096); }), 1, 0xFFFFFFFFu},
        {"largest strip, none reported", ident([](sim::Buffer& i) {
             // 0xFFFF in a field means that no size is reported. With all three fields like this
             // the answer is the 1 MiB limit.
             i.put_u16(id::kMaximumRAID01StripeSize, 0xFFFF)
                 .put_u16(id::kMaximumRAID45StripeSize, 0xFFFF)
                 .put_u16(id::kMaximumRAID6StripeSize, 0xFFFF);
         }),
         2, 1048576},
        {"largest strip of any level", ident([](sim::Buffer& i) {
             // The unreported 0xFFFF must not win as the largest number. Of the other two, 512
             // blocks x 512 bytes = 262144 is the larger.
             i.put_u16(id::kMaximumRAID01StripeSize, 256)
                 .put_u16(id::kMaximumRAID45StripeSize, 0xFFFF)
                 .put_u16(id::kMaximumRAID6StripeSize, 512);
         }),
         2, 262144},
        {"software RAID cap", no_pages([](sim::Buffer& i) {
             // 1024 blocks are 524288 bytes, the answer of the "RAID 0/1 strip" case below. Bit 26
             // marks software RAID, which halves it to the cap of 262144.
             i.put_u16(id::kMaximumRAID01StripeSize, 1024)
                 .put_u32(id::kYetMoreControllerFlags, i.u32(id::kYetMoreControllerFlags) | (1u << 26));
         }),
         3, 262144},
        {"RAID 0/1 strip", ident([](sim::Buffer& i) { i.put_u16(id::kMaximumRAID01StripeSize, 1024); }), 3, 524288},
        {"RAID 5 strip above 1 MiB clamps",
         ident([](sim::Buffer& i) { i.put_u16(id::kMaximumRAID45StripeSize, 4096); }), 4, 1048576},
        {"RAID 6 strip of 0 clamps", ident([](sim::Buffer&) {}), 5, 1048576},
        {"minimum reported", min_reported(32, 64), 7, 16384},
        {"minimum parity", min_reported(32, 64), 8, 32768},
        {"smallest of both", min_reported(64, 32), 6, 16384},
        {"minimum of 64 KiB stays 64 KiB", min_reported(128, 128), 7, 65536},
        {"minimum not reported", ident([](sim::Buffer& i) { i.put_u16(id::kMinRAID01StripSize, 32); }), 7, 8192},
        {"minimum from identify without pages", no_pages([](sim::Buffer& i) {
             // 41 blocks are 20992 bytes, but the answer is 20480: the size goes through whole
             // KiB, and half a KiB is dropped.
             i.put_u16(id::kMinParityStripSize, 41).put_u32(id::kExtraControllerFlags, 1u << 24);
         }),
         8, 20480},
        {"LU cache smallest strip without pages", no_pages([](sim::Buffer&) {}), 13, 8192},
        {"LU cache largest stripe without pages", no_pages([](sim::Buffer&) {}), 10, 65536},
        {"LU cache sizes from the page",
         [](fx::ControllerFixture& t) {
             fx::FeaturePages p;
             // Sizes on this page are little-endian and in KiB. A 1 in data byte 4 is the second
             // byte of its field, so it stands for 256 KiB.
             p.page(0x1, 0x2, fx::page_data(20, {{0, 0x40}, {4, 0x01}}));
             t.feature_pages(p);
         },
         11, 256 * 1024},
        {"NVMe strip",
         [](fx::ControllerFixture& t) {
             fx::FeaturePages p;
             // Bit 1 of data byte 0 is the NVMe RAID bit, which has to be set for the size to
             // count. The 1 in byte 3 is again a high byte: 0x0100 KiB.
             p.page(0xD, 0x1, fx::page_data(4, {{0, 0x02}, {3, 0x01}}));
             t.feature_pages(p);
         },
         9, 256 * 1024},
        {"unknown kind", ident([](sim::Buffer&) {}), 14, 0},
        {"kind 0", ident([](sim::Buffer&) {}), 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        // setup takes a non-const reference, so the fixture needs a name here. Its edits must
        // reach the same simulated controller that init() reads below.
        auto f = fx();
        c.setup(f);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerStripSizeSupport(cda(), c.kind), c.expected);
    }
}

TEST_F(Capabilities, LUCacheBitsAndPolicies) {
    fresh();
    without_pages();
    identify().put_u8(id::kFeaturesSupported + 6, 0x00).put_u8(id::kFeaturesSupported + 7, 2);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsLUCache(cda()), 0x10Du);

    fresh();
    fx::FeaturePages p;
    // Byte 19 holds 0x06, but 0x07 is expected from bit 8 upwards: the query adds the lowest of
    // these bits itself. It does so without pages too, where 0x10D also has bit 8 set.
    p.page(0x1, 0x2, fx::page_data(20, {{0, 0x20}, {2, 1}, {19, 0x06}}));
    pages(p);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsLUCache(cda()), 0x1u | 0x4u | (0x07u << 8));

    struct Case {
        const char* name;
        uint8_t flags, version;
        uint32_t code, policy, expected;
    };
    // Policy 2 is write-through and 3 write-back. Each level has its own flag, and RAID 5 has two:
    // bit 2 for write-through and bit 4 for write-back, which also needs version 2. RAID 50
    // write-back and the N-way level are refused with all flags set, as are policy 1 and version
    // 3.
    const Case kCases[] = {
        {"RAID 50 write-back", 0xFF, 2, OV_RAID_50, 3, 0},
        {"RAID 5 write-back v2", 0x10, 2, OV_RAID_5, 3, 1},
        {"RAID 5 write-back v1", 0x10, 1, OV_RAID_5, 3, 0},
        {"RAID 5 write-back no bit", 0xEF, 2, OV_RAID_5, 3, 0},
        {"RAID 5 write-through", 0x04, 1, OV_RAID_5, 2, 1},
        {"RAID 50 write-through", 0x04, 2, OV_RAID_50, 2, 1},
        {"RAID 0", 0x01, 1, OV_RAID_0, 2, 1},
        {"RAID 10", 0x02, 2, OV_RAID_10, 3, 1},
        {"RAID 60", 0x08, 2, OV_RAID_60, 3, 1},
        {"RAID 1 N-way", 0xFF, 2, OV_RAID_1_NWAY, 3, 0},
        {"policy 1", 0xFF, 2, OV_RAID_0, 1, 0},
        {"version 3", 0xFF, 3, OV_RAID_0, 2, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        fx::FeaturePages q;
        q.page(0x1, 0x2, fx::page_data(20, {{0, c.flags}, {2, c.version}}));
        pages(q);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ControllerSupportsLUCacheRAIDPolicy(cda(), c.code, c.policy), c.expected);
    }
    // Without pages the flags are identify byte 6, which must have bit 7.
    fresh();
    without_pages();
    // 0x81 is the required bit 7 plus bit 0, the RAID 0 flag; the next byte is the version.
    identify().put_u8(id::kFeaturesSupported + 6, 0x81).put_u8(id::kFeaturesSupported + 7, 1);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsLUCacheRAIDPolicy(cda(), OV_RAID_0, 2), 1u);
}

TEST_F(Capabilities, TransformationsAndPhyRates) {
    struct Mem {
        const char* name;
        bool pages, fix;
        uint64_t expected;
    };
    // The controller reports 65536 in all three cases. With the fix, or without pages, it counts
    // in KiB: 65536 x 1024 = 67108864. Pages without the fix bit give 33553920, which is 65535 x
    // 512.
    for (const Mem& m :
         {Mem{"pages without the fix", true, false, 33553920ull}, Mem{"pages with the fix", true, true, 67108864ull},
          Mem{"no pages", false, false, 67108864ull}}) {
        SCOPED_TRACE(m.name);
        fresh();
        fx::FeaturePages p = fx::default_feature_pages();
        // Added to the default pages and not to an empty set, so that the other pages stay as they
        // are and only the fix bit changes between the cases.
        p.page(0xC, 0x1, fx::page_data(9, {{0, uint8_t(m.fix ? 0x02 : 0)}}));
        pages(p);
        if (!m.pages) {
            without_pages();
            // This is the identify fallback of the sense expansion ability query in kRows.
            set_bits32(id::kYetMoreControllerFlags, 1u << 22);  // expansion ability
        }
        fx().expansion_ability().put_u32(4, 65536);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerTransformationMemorySize(cda()), m.expected);
    }

    // The controller's own bit 31 is reported and kept.
    fresh();
    // Bits 30 and 31 belong to the library, which adds them on its own account. A controller that
    // reports one of them causes a logged assertion, but the value is passed on unchanged.
    fx().expansion_ability().put_u32(0, 0x80000005u);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsTransformations(cda()), 0x80000005u);
    EXPECT_TRUE(kvtest::logged(
        "Assertion '!(supported & ( kControllerSupportsLogicalDriveMove | kControllerSupportsArrayDriveSwap ))' "
        "failed: Controller reported a bit which conflicts with an internal bit\n"));

    fresh();
    without_pages();
    set_bits32(id::kYetMoreControllerFlags, 1u << 22);
    // These two identify bytes make the library add bits 30 and 31 to the controller's own 0x3,
    // giving 0xC0000003.
    identify().put_u8(id::kFeaturesSupported + 0, 0x30).put_u8(id::kFeaturesSupported + 4, 0x0C);
    fx().expansion_ability().put_u32(0, 0x3);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsTransformations(cda()), 0xC0000003u);

    // Data byte 3 lands in bits 8-15 both times. The default rate goes into the low byte, but only
    // 10 is passed on; a default of 5 leaves that byte 0.
    for (auto [rate_default, expected] : {std::pair<uint8_t, uint32_t>{5, 0x1C00}, {10, 0x1C0A}}) {
        fresh();
        fx::FeaturePages p;
        p.page(0x5, 0x1, fx::page_data(8, {{1, 0x02}, {2, rate_default}, {3, 0x1C}}));
        pages(p);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ControllerSupportsPhyRates(cda()), expected);
    }

    fresh();
    fx::FeaturePages p;
    // Bytes 4 and 5 form the low half of the 64-bit answer and bytes 6 and 7 the upper half, with
    // the first byte of each pair lowest: 0x1C0B below, 0x0C0A in bits 32-47.
    p.page(0x5, 0x1, fx::page_data(8, {{1, 0x20}, {4, 0x0B}, {5, 0x1C}, {6, 0x0A}, {7, 0x0C}}));
    pages(p);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsPCIeRates(cda()), 0x00000C0A00001C0Bull);
}

// Without the breakout bit the feature word starts as all ones and loses what is known to be
// missing. With it, the controller's own buffer gives the word.
TEST_F(Capabilities, EncryptionFeatureWords) {
    using fx::cmd::kEncryption;
    constexpr uint32_t kKekCachePage = 1, kFeaturesPage = 13;
    // No breakout, KEK cache attributes unreadable, no key manager conversion.
    fresh();
    without_pages();
    identify().put_u8(id::kFeaturesSupported + 8, 0x02);
    ctrl().set_bmic_error(kEncryption, kKekCachePage, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    // Two bits are missing: 15 for the unreadable KEK attributes and 21 for key manager
    // conversion. The cases below bring them back separately, which shows which bit depends on
    // what.
    EXPECT_EQ(OV_GetControllerEncryptionEnabledFeatures(cda()), ~((1ull << 15) | (1ull << 21)));
    EXPECT_EQ(OV_ControllerEncryptionKeyCacheSupport(cda()), 0u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'request_encryption_kek_attrs' failed: Failed to get local kek attributes\n"));

    // Key cache available with both ranges, and key manager conversion.
    fresh();
    without_pages();
    // 0x06 is encryption plus bit 2, the key manager conversion bit, so the feature word below has
    // no gap left.
    identify().put_u8(id::kFeaturesSupported + 8, 0x06);
    ctrl()
        .bmic_buffer(kEncryption, kKekCachePage)
        .resize(20)
        .put_u32(0, 0x7)
        .put_u32(4, 0x00200010)
        .put_u32(10, 0x00400020);
    ASSERT_EQ(init(), 1u);
    // Both conditions are met, so nothing is taken out of the word.
    EXPECT_EQ(OV_GetControllerEncryptionEnabledFeatures(cda()), ~0ull);
    // The value at offset 4 is the low half and the one at offset 10 the upper half. Bits 1 and 2
    // of the first dword say which of them are given.
    EXPECT_EQ(OV_ControllerEncryptionKeyCacheSupport(cda()), 0x0040002000200010ull);
    fresh();
    without_pages();
    // Conversion is off again while the attributes stay readable, so only bit 21 may be missing.
    // The flags are 0x5 here: without bit 1 the first range reads as 0, and the second keeps its
    // place in the upper half.
    identify().put_u8(id::kFeaturesSupported + 8, 0x02);
    ctrl()
        .bmic_buffer(kEncryption, kKekCachePage)
        .resize(20)
        .put_u32(0, 0x5)
        .put_u32(4, 0x00200010)
        .put_u32(10, 0x00400020);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerEncryptionKeyCacheSupport(cda()), 0x0040002000000000ull) << "first range not given";
    EXPECT_EQ(OV_GetControllerEncryptionEnabledFeatures(cda()), ~(1ull << 21));

    // With the breakout the features buffer decides, over its own byte count.
    struct Case {
        uint8_t count;
        uint64_t expected;
    };
    // A count of 2 takes AA 55 and leaves out the FF that follows. A count of 200 stops at the
    // eight bytes a 64-bit word can hold, so the ninth byte, 9, must not appear.
    for (const Case& c : {Case{2, 0x55AAull}, Case{0, 0}, Case{200, 0x0807060504FF55AAull}}) {
        SCOPED_TRACE(int(c.count));
        fresh();
        fx::FeaturePages p;
        // 0x41 is bit 0 for encryption and bit 6 for the breakout.
        p.page(0x7, 0x1, fx::page_data(1, {{0, 0x41}}));
        pages(p);
        ctrl()
            .bmic_buffer(kEncryption, kFeaturesPage)
            .resize(512)
            .put_u8(0, c.count)
            .put_bytes(4, sim::Bytes{0xAA, 0x55, 0xFF, 4, 5, 6, 7, 8, 9});
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetControllerEncryptionEnabledFeatures(cda()), c.expected);
    }
    fresh();
    fx::FeaturePages p;
    p.page(0x7, 0x1, fx::page_data(1, {{0, 0x41}}));
    pages(p);
    // With the breakout an unreadable buffer means no features. Falling back to the all-ones word
    // would claim features nobody reported.
    ctrl().set_bmic_error(kEncryption, kFeaturesPage, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerEncryptionEnabledFeatures(cda()), 0u) << "features unreadable";

    fresh();
    without_pages();
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerEncryptionEnabledFeatures(cda()), 0u) << "no encryption";
}

TEST_F(Capabilities, SupportFlagsAndCompositeQueries) {
    fresh();
    fx::FeaturePages p;
    // These two bytes yield flags 2, 3 and 4. Flag 7 comes from page 0x9/0x1 below and flag 9 from
    // the 2 TB bit on page 0x6/0x1.
    p.page(0x4, 0x2, fx::page_data(3, {{0, 0x05}, {1, 0x02}}));
    p.page(0x9, 0x1, fx::page_data(3, {{1, 0x03}}));
    p.page(0x6, 0x1, fx::page_data(3, {{0, 0x08}}));
    pages(p);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerSupportFlags(cda()), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 7) | (1u << 9));

    fresh();
    fx::FeaturePages q;
    // Differs from the 0x03 above only by bit 2 of the same byte, and that bit alone takes flag 7
    // away.
    q.page(0x9, 0x1, fx::page_data(3, {{1, 0x07}}));
    pages(q);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerSupportFlags(cda()), 0u) << "held at warning";

    fresh();
    without_pages();
    // Bit 9 is the identify fallback for drives over 2 TB, so the same flag 9 is reached without
    // pages.
    set_bits32(id::kEvenMoreControllerFlags, 1u << 9);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerSupportFlags(cda()), 1u << 9);

    // DPO and IRP need queue depth as well.
    fresh();
    without_pages();
    identify().put_u8(id::kRAID6Support, 0xC0);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsDPO(cda()), 0u);
    EXPECT_EQ(OV_ControllerSupportsIRP(cda()), 0u);
    fresh();
    without_pages();
    // 0x04 in the first features byte is the queue depth bit. The RAID 6 byte is the same as in
    // the case before, so this bit alone turns both answers to 1.
    identify().put_u8(id::kRAID6Support, 0xC0).put_u8(id::kFeaturesSupported, 0x04);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsDPO(cda()), 1u);
    EXPECT_EQ(OV_ControllerSupportsIRP(cda()), 1u);

    // Drive write cache: identify only, also with pages.
    fresh();
    identify().put_u8(id::kMoreControllerFlags, 0x20);
    fx::FeaturePages r;
    r.page(0x6, 0x1, fx::page_data(3, {{1, 0x08}, {2, 0x02}}));
    pages(r);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsDriveWriteCache(cda()), 1u);
    EXPECT_EQ(_OV_ControllerSupportsDriveWriteCacheUnchangedPolicy(cda()), 1u);
    EXPECT_EQ(OV_ControllerSupportsPSS(cda()), 1u);

    // Cache operations without the gate fall back to the board.
    fresh();
    without_pages();
    // Clearing the whole dword removes the fixed-length flag, so the gate of the identify bit is
    // closed.
    identify().put_u32(id::kYetMoreControllerFlags, 0);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsCacheOperations(cda()), 1u) << "default board present";
    fresh();
    without_pages();
    identify().put_u32(id::kYetMoreControllerFlags, 0);
    // Without a board, cache operations are gone, but waiting for cache room still answers 1 from
    // the support flags: it does not ask for the board.
    fx().cache_config_status()
        .put_u8(fx::cache_config_status::kBoardPresent, 0)
        .put_u8(fx::cache_config_status::kCacheSupportFlags, 0x04);
    // The count is taken straight from this byte of the surface status.
    fx().surface_status().put_u8(1446, 7);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsCacheOperations(cda()), 0u);
    EXPECT_EQ(OV_ControllerSupportsWaitForCacheRoom(cda()), 1u);
    EXPECT_EQ(OV_ControllerSupportsMaxPSSCount(cda()), 7u);
}

TEST_F(Capabilities, CacheOperationsGate286) {
    // Without feature pages: dwExtraControllerFlags bit 7 behind gate 286;
    // when the gate fails the board decides.
    struct Case {
        const char* name;
        uint32_t length;
        // In each case the bit and the board disagree, so the answer itself shows which of the two
        // was used.
        bool bit7, board;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"286, bit 7 clear, board present: the board", 286, false, true, 1},
        {"286, bit 7 set, no board: the board", 286, true, false, 0},
        {"287, bit 7 clear, board present: identify", 287, false, true, 0},
        {"287, bit 7 set, no board: identify", 287, true, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        without_pages();
        // Both lengths are tested because the rule switches between them: at 286 the bit is
        // ignored even when set, and at 287 the board is.
        fx().fixed_structure_length(c.length);
        identify().put_u32(id::kExtraControllerFlags, c.bit7 ? 1u << 7 : 0);
        fx().cache_config_status().put_u8(fx::cache_config_status::kBoardPresent, c.board ? 1 : 0);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ControllerSupportsCacheOperations(cda()), c.expected);
    }
}

TEST_F(Capabilities, LUCacheSizesAboveFourGiBHold) {
    // dwMaxStripeSize (data byte 11) of 4 GiB in KiB would wrap to 0 in bytes.
    fresh();
    fx::FeaturePages p;
    // Bytes 7-9 make 0x3FFFFF KiB, which is 0xFFFFFC00 bytes and still fits. Byte 13 is the third
    // byte of the field at 11, so 0x40 there means 0x400000 KiB, exactly 2^32 bytes, and the
    // answer stays at the largest 32-bit value.
    p.page(0x1, 0x2, fx::page_data(20, {{0, 0x40}, {13, 0x40}, {7, 0xFF}, {8, 0xFF}, {9, 0x3F}}));
    pages(p);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerStripSizeSupport(cda(), 10), 0xFFFFFFFFu);
    EXPECT_EQ(OV_GetControllerStripSizeSupport(cda(), 13), 0xFFFFFC00u) << "just below 4 GiB";
}

TEST_F(Capabilities, PowerModeQueriesReadTheSupportedModes) {
    // Page 0x9/0x1 d0 orders the modes maximum, minimum, balanced.
    struct Case {
        uint8_t page_modes;
        uint32_t none, min, balanced, max;
    };
    // "None" is 1 only when no mode at all is supported. Page bit 0 belongs to the maximum, so
    // 0x01 answers in the last column and not in the first mode column.
    const Case kCases[] = {
        {0x00, 1, 0, 0, 0}, {0x01, 0, 0, 0, 1}, {0x02, 0, 1, 0, 0}, {0x04, 0, 0, 1, 0}, {0x07, 0, 1, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "page modes 0x" << std::hex << int(c.page_modes));
        fresh();
        fx::FeaturePages p;
        p.page(0x9, 0x1, fx::page_data(3, {{0, c.page_modes}, {2, 0x08}}));
        pages(p);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ControllerSupportsPowerModeNone(cda()), c.none);
        EXPECT_EQ(OV_ControllerSupportsPowerModeMin(cda()), c.min);
        EXPECT_EQ(OV_ControllerSupportsPowerModeBalanced(cda()), c.balanced);
        EXPECT_EQ(OV_ControllerSupportsPowerModeMax(cda()), c.max);
    }
    // Without feature pages, identify byte 10 bits 0-2 as they are.
    fresh();
    without_pages();
    // The same 0x02 means balanced here but minimum on the page, because the two sources order the
    // modes differently.
    identify().put_u8(id::kFeaturesSupported + 10, 0x02);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerSupportsPowerModeBalanced(cda()), 1u);
    EXPECT_EQ(OV_ControllerSupportsPowerModeNone(cda()), 0u);
}

// The word holds the configured mode in bits 0-1, the operational one in bits 2-3, warnings in
// bits 4-10, the supported modes in bits 11-13 and the default in bits 14-15. A mode is coded as 1
// minimum, 2 balanced, 3 maximum.
TEST_F(Capabilities, PowerModeWord) {
    struct Case {
        const char* name;
        uint8_t page_modes;  // page order: maximum, minimum, balanced
        // The buffer codes the modes as 1 minimum, 2 balanced and 4 maximum, so a 4 comes out as 3
        // in the word. Other values, such as 3 and 7, come out as 0.
        uint32_t operational, configured, warnings;
        // A set of mode bits in the order minimum, balanced, maximum. Several may be set; the
        // highest one the controller supports becomes the default.
        uint8_t default_byte;
        uint32_t expected, expected_ex;
    };
    // Bit 11 minimum, bit 12 balanced and bit 13 maximum. 0x2800 therefore leaves out balanced,
    // and 0x1800 maximum.
    constexpr uint32_t kAll = 0x3800;
    const Case kCases[] = {
        {"nothing supported: 0 whatever the buffer says", 0x00, 4, 4, 0xFF, 0x04, 0, 0},
        {"configured maximum, operational minimum", 0x07, 1, 4, 0, 0x04, kAll | 3 | 4 | (3u << 14),
         kAll | 3 | 4 | (3u << 14)},
        {"configured balanced, operational balanced", 0x07, 2, 2, 0, 0x04, kAll | 2 | 8 | (3u << 14),
         kAll | 2 | 8 | (3u << 14)},
        {"other mode values give none", 0x07, 3, 7, 0, 0x04, kAll | (3u << 14), kAll | (3u << 14)},
        {"warnings 0-6 in bits 4-10, 7 only in the Ex word", 0x07, 0, 0, 0xFF, 0x04, kAll | 0x7F0 | (3u << 14),
         kAll | 0x7F0 | (3u << 14) | (1u << 16)},
        {"default bits 0 and 2, minimum and maximum: maximum", 0x03, 0, 0, 0, 0x05, 0x2800 | (3u << 14),
         0x2800 | (3u << 14)},
        {"default bits 0 and 1, all supported: balanced first", 0x07, 0, 0, 0, 0x03, kAll | (2u << 14),
         kAll | (2u << 14)},
        {"default not supported: the highest supported", 0x06, 0, 0, 0, 0x04, 0x1800 | (2u << 14), 0x1800 | (2u << 14)},
        {"minimum only", 0x02, 0, 0, 0, 0x04, 0x0800 | (1u << 14), 0x0800 | (1u << 14)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        fx::FeaturePages p;
        p.page(0x9, 0x1, fx::page_data(3, {{0, c.page_modes}, {2, 0x08}}));
        pages(p);
        // The buffer holds three dwords in this order, while the word puts configured below
        // operational.
        fx().power_mode().put_u32(0, c.operational).put_u32(4, c.configured).put_u32(8, c.warnings);
        fx().default_power_mode().put_u8(0, c.default_byte);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetPowerModeInformation(cda()), c.expected);
        EXPECT_EQ(OV_GetPowerModeInformationEx(cda()), c.expected_ex);
    }

    // An unreadable power-mode buffer leaves bits 0-10 (and 16) clear.
    fresh();
    // Warnings are set on purpose: if the failed read were used anyway, bits 4-10 and 16 would
    // show up.
    fx().power_mode().put_u32(8, 0xFF);
    ctrl().set_bmic_error(fx::cmd::kPowerMode, fx::kPowerModeAddress, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPowerModeInformationEx(cda()), kAll | (3u << 14));

    // Without the default-mode sub-command the buffer is not asked for.
    fresh();
    fx::FeaturePages p;
    p.page(0x9, 0x1, fx::page_data(3, {{0, 0x06}}));
    pages(p);
    // Would make minimum the default if it were read. The expected 2 is balanced, the highest
    // supported mode of 0x06.
    fx().default_power_mode().put_u8(0, 0x01);
    fx().power_mode().put_u32(0, 0).put_u32(4, 0);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPowerModeInformation(cda()), 0x1800u | (2u << 14));
    EXPECT_EQ(journal().count_bmic(fx::cmd::kPowerMode, fx::kDefaultPowerModeAddress, 0), 0u);
}

TEST_F(Capabilities, PowerModeDefaultOfFamilyFour) {
    // Family 4 defaults to maximum and never reads the default-mode buffer.
    for (bool max : {true, false}) {
        SCOPED_TRACE(max ? "maximum supported" : "no maximum");
        fresh();
        without_pages();
        fx().pci_identity(0x103C, 0x028D);
        // In identify order bit 0 is minimum, bit 1 balanced and bit 2 maximum, so 0x05 has a
        // maximum and 0x03 has none.
        identify().put_u8(id::kFeaturesSupported + 10,
                          max ? 0x05 : 0x03);  // minimum and maximum, or minimum and balanced
        // Names minimum, which would give 1 below, so an answer of 3 or 2 shows that the buffer
        // had no part in it.
        fx().default_power_mode().put_u8(0, 0x01);
        ASSERT_EQ(init(), 1u);
        ASSERT_EQ(family(), 4u);
        const uint32_t word = OV_GetPowerModeInformation(cda());
        // The shift leaves just the default, since this word ends at bit 15; the Ex word can have
        // bit 16 above it.
        EXPECT_EQ(word >> 14, max ? 3u : 2u);
        // The assertion must be logged exactly when the maximum is missing. The query then goes on
        // with the highest mode there is.
        EXPECT_EQ(kvtest::logged("Assertion 'power_mode_info & 0x2000' failed: Expected controller to support max "
                                 "power mode\n"),
                  !max);
        EXPECT_EQ(journal().count_bmic(fx::cmd::kPowerMode, fx::kDefaultPowerModeAddress, 0), 0u);
    }
}

// The answer combines what the controller supports, what the drive's connector permits and what
// the drive itself reports. Write erase gives 0x7; the sanitize methods add higher bits.
TEST_F(Capabilities, ErasePatternsOfADrive) {
    struct Case {
        const char* name;
        bool pages;       // else identify: erase and sanitize behind gate 286
        bool erase_page;  // page 0x4/0x2 present
        // One bit for each connector mode, 1 << mode: 0x02 permits HBA (1) and 0x04 mixed (2). The
        // RAID connector (0) gets its patterns even without this page.
        uint8_t write_kinds, sanitize_kinds;
        uint8_t connector_mode;
        // A drive with trq 1 loses the write erase patterns 0x7 but can still be sanitized.
        uint8_t trq, sanitize_support;
        uint16_t pci_device;  // 0x8260 family 9, 0 family 1 (identify length 288)
        uint32_t expected;
    };
    // Support bits 0, 1 and 2 give 0x8, 0x20 and 0x80. Bit 4 adds the companion next to each, so
    // 0x17 yields 0x18, 0x60 and 0x180. Bit 6 adds 0x8000, and bit 7 refuses sanitizing
    // altogether, leaving 0x7 for 0x87.
    const Case kCases[] = {
        {"RAID connector, no page 0x4/0x2", true, false, 0, 0, 0, 0, 0x00, 0x8260, 0x7},
        {"HBA connector, no page 0x4/0x2", true, false, 0, 0, 1, 0, 0x00, 0x8260, 0},
        {"HBA connector without pages", false, false, 0, 0, 1, 0, 0x00, 0x8260, 0},
        {"RAID connector without pages", false, false, 0, 0, 0, 0, 0x00, 0x8260, 0x7},
        {"not for configuration", true, false, 0, 0, 0, 1, 0x00, 0x8260, 0},
        {"HBA write erase permitted", true, true, 0x02, 0x00, 1, 0, 0x00, 0x8260, 0x7},
        {"mixed write erase only on HBA", true, true, 0x02, 0x00, 2, 0, 0x00, 0x8260, 0},
        {"sanitize 0x17: companions", true, false, 0, 0, 0, 0, 0x17, 0x8260, 0x7 | 0x18 | 0x60 | 0x180},
        {"sanitize 0x47: no companions, 0x8000", true, false, 0, 0, 0, 0, 0x47, 0x8260,
         0x7 | 0x8 | 0x20 | 0x80 | 0x8000},
        {"sanitize refused by bit 7", true, false, 0, 0, 0, 0, 0x87, 0x8260, 0x7},
        {"sanitize without write erase", true, false, 0, 0, 0, 1, 0x01, 0x8260, 0x8},
        {"sanitize not permitted on HBA", true, true, 0x02, 0x01, 1, 0, 0x07, 0x8260, 0x7},
        {"sanitize permitted on mixed", true, true, 0x00, 0x04, 2, 0, 0x02, 0x8260, 0x20},
        {"family below 4: no sanitize", false, false, 0, 0, 0, 0, 0x07, 0, 0x7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.pages) {
            fx::FeaturePages p;
            p.page(0x4, 0x1, fx::page_data(4, {{0, 0x04}, {2, 0x01}}));  // sanitize, drive erase
            if (c.erase_page) p.page(0x4, 0x2, fx::page_data(3, {{0, c.write_kinds}, {1, c.sanitize_kinds}}));
            pages(p);
        } else {
            without_pages();
            identify().put_u8(id::kFeaturesSupported, 0x01);
            set_bits32(id::kExtraControllerFlags, 1u << 11);
        }
        if (c.pci_device == 0) {
            // 288 lies past the 286 gate, so the missing sanitize bits in this case come from the
            // family and not from the gate.
            fx().pci_identity(0x1234, 0x5678).fixed_structure_length(288);
        }
        // The drive below names the same port, "1I". This is how it gets its connector, and with
        // it the mode that decides what is permitted.
        put_port(fx().subsystem_parameters(), false, 0, Port{.phy_map = 0xF, .port = "1I", .mode = c.connector_mode});
        drive(2, 1)
            .put_text(pdr::kPhysicalPort, "1I", 2, 0)
            .put_u8(pdr::kTRQSupport, c.trq)
            .put_u8(pdr::kSanitizeEraseSupport, c.sanitize_support);
        ASSERT_EQ(init(), 1u);
        if (c.pci_device == 0) ASSERT_LT(family(), 4u);
        // Makes sure the drive was matched to the connector: a drive without one answers 0 and
        // would let the zero cases pass for the wrong reason.
        ASSERT_EQ(OV_GetConnectorIndexOfPhysicalDrive(cda(), 2), 0u);
        EXPECT_EQ(OV_PhysicalDriveSupportsErasePattern(cda(), 2), c.expected);
    }

    // A drive on no connector, a drive without identify data, a number past the records.
    fresh();
    fx::FeaturePages p;
    p.page(0x4, 0x1, fx::page_data(4, {{0, 0x04}, {2, 0x01}}));
    pages(p);
    // No connector is called "9E". The drive reports all three methods, so only the missing
    // connector can explain the 0.
    drive(2, 1).put_text(pdr::kPhysicalPort, "9E", 2, 0).put_u8(pdr::kSanitizeEraseSupport, 0x07);
    drive(3, 1).put_text(pdr::kPhysicalPort, "1I", 2, 0);
    unreadable(3);
    put_port(fx().subsystem_parameters(), false, 0, Port{.phy_map = 0xF, .port = "1I"});
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_PhysicalDriveSupportsErasePattern(cda(), 2), 0u);
    EXPECT_EQ(OV_PhysicalDriveSupportsErasePattern(cda(), 3), 0u);
    EXPECT_EQ(OV_PhysicalDriveSupportsErasePattern(cda(), 384), 0u);
}

// The lock bits count only for a SATA drive that the controller lists and whose identify data can
// be read. The other drives carry the same policy bits and still answer 0.
TEST_F(Capabilities, SanitizeLockOfASATADrive) {
    fresh();
    drive(0, 1).put_u8(pdr::kSanitizePolicy, 0xFF);
    drive(1, 1).put_u8(pdr::kSanitizePolicy, 0x02);
    drive(2, 2).put_u8(pdr::kSanitizePolicy, 0x03);  // SAS
    drive(3, 9).put_u8(pdr::kSanitizePolicy, 0x03);  // NVMe
    drive(4, 1).put_u8(pdr::kSanitizePolicy, 0x03);
    unreadable(4);
    drive(20, 1).put_u8(pdr::kSanitizePolicy, 0x03);  // past the 16 drives the controller lists
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_PhysicalDriveSupportsSanitizeLock(cda(), 0), 3u) << "bits 0 and 1 only";
    EXPECT_EQ(OV_PhysicalDriveSupportsSanitizeLock(cda(), 1), 2u);
    EXPECT_EQ(OV_PhysicalDriveSupportsSanitizeLock(cda(), 2), 0u);
    EXPECT_EQ(OV_PhysicalDriveSupportsSanitizeLock(cda(), 3), 0u);
    EXPECT_EQ(OV_PhysicalDriveSupportsSanitizeLock(cda(), 4), 0u);
    // Cleared so that the count below covers this one call and not the reads made by init() and
    // the calls before it.
    sim::model().clear_journal();
    EXPECT_EQ(OV_PhysicalDriveSupportsSanitizeLock(cda(), 20), 0u);
    EXPECT_EQ(journal().count_bmic(sim::fixture::cmd::kIdentifyPhysicalDrive), 0u) << "refused before reading";
    EXPECT_EQ(OV_PhysicalDriveSupportsSanitizeLock(cda(), 384), 0u);
}

TEST_F(Capabilities, WearGaugeAndOEMDriveData) {
    struct Case {
        const char* name;
        bool pages;
        uint8_t page_bits;       // 0x6/0x1: d0 bit 1 gauge, d1 bit 7 OEM data
        uint8_t controller_oem;  // 0xE/0x8 d0
        bool identify_gauge;     // dwEvenMoreControllerFlags bit 12 without pages
        uint16_t drive_extra;    // bit 10 wear gauge
        uint8_t drive_oem;
        uint32_t gauge, oem;
    };
    // The gauge needs both the controller and the drive. OEM data needs the page bit and
    // identifier 1 on both sides: two equal identifiers of 2 are not enough, and without feature
    // pages the answer is 0.
    const Case kCases[] = {
        {"both from the pages", true, 0x03, 1, false, 1u << 10, 1, 1, 1},
        {"no controller support", true, 0x00, 1, true, 1u << 10, 1, 0, 0},
        {"drive without a gauge, another OEM", true, 0x03, 1, false, 0, 2, 0, 0},
        {"OEM 2 on both sides is not OEM 1", true, 0x03, 2, false, 0, 2, 0, 0},
        {"gauge from identify", false, 0, 0, true, 1u << 10, 1, 1, 0},
        {"identify bit clear", false, 0, 0, false, 1u << 10, 1, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.pages) {
            fx::FeaturePages p;
            // page_bits is a shorthand of the table: its bit 1 stays bit 1 of data byte 0, while
            // its bit 0 becomes bit 7 of data byte 1.
            p.page(0x6, 0x1,
                   fx::page_data(3, {{0, static_cast<uint8_t>(c.page_bits & 0x02)},
                                     {1, static_cast<uint8_t>(c.page_bits & 0x01 ? 0x80 : 0)}}));
            p.page(0xE, 0x8, fx::page_data(1, {{0, c.controller_oem}}));
            pages(p);
        } else {
            without_pages();
            if (c.identify_gauge) set_bits32(id::kEvenMoreControllerFlags, 1u << 12);
        }
        drive(1, 1).put_u16(pdr::kExtraDeviceFlags, c.drive_extra).put_u8(pdr::kOEMID, c.drive_oem);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(_OV_PhysicalDriveSupportsWearGauge(cda(), 1), c.gauge);
        EXPECT_EQ(OV_PhysicalDriveSupportsOEMExtendedDriveData(cda(), 1), c.oem);
    }
    fresh();
    fx::FeaturePages p;
    p.page(0x6, 0x1, fx::page_data(3, {{0, 0x02}, {1, 0x80}}));
    p.page(0xE, 0x8, fx::page_data(1, {{0, 1}}));
    pages(p);
    // Both features are fully supported here, as in the first case, so the zeros below can only
    // come from the failed read.
    drive(1, 1).put_u16(pdr::kExtraDeviceFlags, 1u << 10).put_u8(pdr::kOEMID, 1);
    unreadable(1);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_PhysicalDriveSupportsWearGauge(cda(), 1), 0u) << "identify unreadable";
    EXPECT_EQ(OV_PhysicalDriveSupportsOEMExtendedDriveData(cda(), 1), 0u);
    EXPECT_EQ(_OV_PhysicalDriveSupportsWearGauge(cda(), 384), 0u);
    EXPECT_EQ(OV_PhysicalDriveSupportsOEMExtendedDriveData(cda(), 384), 0u);
}

// Bus type 1 is the one that can be answered with yes, and only if the controller reports a
// generation other than 0.
TEST_F(Capabilities, PCIBusTypeNeedsAPCIeGeneration) {
    for (uint8_t generation : {0, 4}) {
        SCOPED_TRACE(int(generation));
        fresh();
        identify().put_u8(id::kPCIEGeneration, generation);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ControllerSupportsPCIBusType(cda(), 1), generation ? 1u : 0u);
        EXPECT_EQ(OV_ControllerSupportsPCIBusType(cda(), 0), 0u);
        EXPECT_EQ(OV_ControllerSupportsPCIBusType(cda(), 2), 0u);
    }
}

// Property 255 stands for the whole descriptor. The return codes are 0 for copied, 1 for an
// unknown property and 2 for a buffer that is missing or too small.
TEST_F(Capabilities, SystemPropertiesOfTheDescriptor) {
    fresh();
    ASSERT_EQ(init(), 1u);
    const uint32_t whole = OV_GetControllerSystemPropertySize(cda(), 255);
    // Stops the test before a size of 0 could make whole - 1 wrap around or leave the buffer
    // without the two bytes read below.
    ASSERT_GT(whole, 2u);
    std::vector<uint8_t> buffer(whole, 0xEE);
    // One byte short is refused as a whole; no partial copy is made, and the 0xEE filling proves
    // it.
    EXPECT_EQ(OV_GetControllerSystemProperty(cda(), 255, buffer.data(), whole - 1), 2u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(whole, 0xEE)) << "nothing copied";
    EXPECT_EQ(OV_GetControllerSystemProperty(cda(), 255, buffer.data(), whole), 0u);
    // The descriptor starts with its own length, low byte first, which has to match the size
    // reported for it.
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), static_cast<int>(whole));
    EXPECT_EQ(OV_GetControllerSystemPropertySize(cda(), 0x00), 2u);  // endpoint IDs
    uint8_t eids[2] = {};
    EXPECT_EQ(OV_GetControllerSystemProperty(cda(), 0x00, eids, 2), 0u);
    EXPECT_EQ(eids[0], sim::defaults::kPcieEid);
    // No property has this number. The answer is 1 although the buffer is there, which keeps this
    // case apart from a buffer that is too small.
    EXPECT_EQ(OV_GetControllerSystemProperty(cda(), 0x7E, eids, 2), 1u);
    EXPECT_EQ(OV_GetControllerSystemProperty(cda(), 255, nullptr, 0xFFFF), 2u) << "no buffer to copy into";
}

}  // namespace
