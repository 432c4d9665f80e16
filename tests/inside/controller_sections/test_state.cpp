// The controller's state buffers as the simulated controller serves them,
// read through their loaders, or as exact copies where a run must stay inside.
#include "korvn_cda.h"
#include "sections.h"

namespace {

using namespace sectiontest;
using sim::Buffer;

// The words at 2, 6 and 10 are signed and are printed as unsigned 64-bit numbers after sign
// extension: 0x8000 is -32768 and comes out as 2^64 - 32768, 18446744073709518848. The voltages
// beside them are unsigned and stay as they are.
TEST_F(Sections, BackupPowerSignedFieldsAreSignExtended) {
    Buffer b(512);
    b.put_u16(0, 1).put_u16(2, 0x8000).put_u16(4, 4200).put_u16(6, 0xFFF6).put_u16(8, 3900);
    // The word at 18 follows the last reported field. Its 0xEEEE has no line in the exact list
    // below, so a report that read one word further would fail.
    b.put_u16(10, 0xFFFF).put_u16(12, 45).put_u16(14, 2).put_u16(16, 97).put_u16(18, 0xEEEE);
    const Exact buffer(b.bytes);
    opened("BACKUP_POWER_SOURCE_STATUS", 512, kv::diag::backup_power_source_status, buffer);
    // The leading 6 marks a section title and 7 a field; the number after the slash is the size in
    // bytes.
    EXPECT_EQ(take(), (Lines{
                          "6 BACKUP POWER SOURCE STATUS/512",
                          "7 Status 1/2",
                          "7 Max Temperature 18446744073709518848/2",
                          "7 Max Voltage 4200/2",
                          "7 Temperature 18446744073709551606/2",  // -10
                          "7 Voltage 3900/2",
                          "7 Current 18446744073709551615/2",
                          "7 Temperature Threshold 45/2",
                          "7 Health 2/2",
                          "7 Relative Charge 97/2",
                      }));
}

TEST_F(Sections, CachedStateBuffersReportTheServedFieldsAtTheirOffsets) {
    // Offset 6 holds 0xBEEF, for which the expected list has no line: the MNP section ends with
    // the delay at offset 4.
    fx().mnp_status().resize(16).put_u16(0, 7).put_u16(2, 300).put_u16(4, 12).put_u16(6, 0xBEEF);
    fx().power_mode().resize(17).put_u32(0, 2).put_u32(4, 4).put_u32(8, 0x41).put_u32(12, 0x10203).put_u8(16, 3);
    // The buffer is packed: 11 bytes of header, then four entries of 7 bytes, 11 + 4 * 7 = 39. The
    // four-byte fields therefore sit at the odd offsets 3 and 7.
    fx().lu_cache_ram_info().resize(39).put_u16(0, 39).put_u8(2, 1).put_u32(3, 1000).put_u32(7, 5000);
    for (uint8_t k = 0; k < 4; ++k)
        fx().lu_cache_ram_info().put_u8(11 + 7 * k, 10 + k).put_u8(12 + 7 * k, 64).put_u16(13 + 7 * k, 0x100 + k)
            .put_u8(15 + 7 * k, 2).put_u8(16 + 7 * k, 40).put_u8(17 + 7 * k, 41 + k);
    // The loaders fill the buffers in the CDA from what the fixture serves, so they have to run
    // after the layout above and before the views below are taken.
    ASSERT_EQ(OV_RequestSenseMNPStatusBuffer(cda()), 1u);
    ASSERT_EQ(OV_RequestGetPowerModeBuffer(cda()), 1u);
    ASSERT_EQ(OV_RequestLUCacheRAMInfoBuffer(cda()), 1u);

    opened("MNP_STATUS", 16, kv::diag::mnp_status, kv::view(cda()->mnp_status_buffer));
    EXPECT_EQ(take(), (Lines{"6 MNP STATUS/16", "7 Current Drive 7/2", "7 Timer Remaining 300/2", "7 MNP Delay 12/2"}));

    opened("GET_POWER_MODE", 17, kv::diag::get_power_mode, kv::view(cda()->get_power_mode_buffer));
    // The expected values are decimal: 0x41 is 65 and 0x10203 is 66051.
    EXPECT_EQ(take(), (Lines{"6 GET POWER MODE/17", "7 Power Mode Operational 2/4", "7 Power Mode Configured 4/4",
                             "7 Warning Map 65/4", "7 Survival Mode Thresholds 66051/4",
                             "7 Selected Survival Mode 3/1"}));

    opened("LU_CACHE_RAM_INFO", 39, kv::diag::lu_cache_ram_info, kv::view(cda()->lu_cache_ram_info_buffer));
    Lines want = {"6 LU CACHE RAM INFO/39", "7 Valid Data Length 39/2", "7 Version 1/1",
                  "7 Memory Used For LU Cache Bytes 1000/4", "7 Memory Available For LU Cache Bytes 5000/4"};
    // Values that grow with k show that each entry is read from its own place: entry 3 has type
    // 13, header size 259 and 44 bits.
    for (int k = 0; k < 4; ++k) {
        want.insert(want.end(), {"6 LU CACHE RAM ALGO INFO/7", "7 Type " + std::to_string(10 + k) + "/1",
                                 "7 Bytes Per Cache Line 64/1",
                                 "7 Fixed Header Size Bytes " + std::to_string(0x100 + k) + "/2",
                                 "7 Data Volumes Per Cache Volume 2/1", "7 Max Cache Volume Size Bits 40/1",
                                 "7 Max Data Volume Size Bits " + std::to_string(41 + k) + "/1"});
    }
    EXPECT_EQ(take(), want);
}

TEST_F(Sections, DiscoveryConfigurationReportsAllSixteenEntriesWhateverItsCount) {
    Buffer& active = fx().discovery_configuration(0);
    // 98 bytes are the two header bytes and 16 entries of 6. The count of 2 written next must not
    // shorten the report.
    active = Buffer(98);
    active.put_u8(0, 2).put_u8(1, 6);
    // Protocol values 3 and 255, and widths 0, 3, 16 and 255, have no text of their own and must
    // come out as Unknown.
    const uint8_t protocols[] = {0, 1, 2, 5, 6, 7, 3, 255};
    const uint8_t widths[] = {1, 2, 4, 8, 0, 3, 16, 255};
    for (uint8_t k = 0; k < 8; ++k) active.put_u8(2 + 6 * k, protocols[k]).put_u8(4 + 6 * k, widths[k]);
    // 2 + 6 * 15 + 5 is 97, the last index of the buffer; 0x5A is the 90 expected in the final
    // line.
    active.put_u8(2 + 6 * 15 + 5, 0x5A);  // the last entry's last byte
    ASSERT_EQ(OV_RequestConnectorActiveDiscoveryConfigurationBuffer(cda()), 1u);
    opened("ACTIVE_DISCOVERY_CONFIGURATION_BUFFER", 98, kv::diag::connector_discovery_configuration,
           kv::view(cda()->connector_active_discovery_configuration_buffer));
    Lines lines = take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "6 ACTIVE DISCOVERY CONFIGURATION BUFFER/98");
    // With the section title gone, index 0 is the connector count, which the arithmetic below
    // relies on.
    lines.erase(lines.begin());
    const char* protocol_texts[] = {"Autodetect", "UBM with SAS/SATA fallback", "SGPIO", "UBM with PCIe fallback",
                                    "VPP",        "Direct-Attached Cable",      "Unknown", "Unknown"};
    const char* width_texts[] = {"x1", "x2", "x4", "x8", "Unknown", "Unknown", "Unknown", "Unknown"};
    // Two header lines, then 16 entries of one title and six fields: 114 lines.
    ASSERT_EQ(lines.size(), 2u + 16u * 7u);
    EXPECT_EQ(lines[0], "7 Connector Count 2/1");
    EXPECT_EQ(lines[1], "7 Connector Struct Size 6/1");
    for (size_t k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        const size_t at = 2 + 7 * k;
        EXPECT_EQ(lines[at], "6 CONNECTOR DISCOVERY CONFIGURATION BUFFER/6");
        // Entries 8 to 15 were left zero. Zero is a known protocol, Autodetect, but an unknown
        // width, so the two defaults differ.
        const uint8_t p = k < 8 ? protocols[k] : 0, w = k < 8 ? widths[k] : 0;
        EXPECT_EQ(lines[at + 1], "7 Discovery Protocol " + std::to_string(p) + "/1 (" +
                                     (k < 8 ? protocol_texts[k] : "Autodetect") + ")");
        EXPECT_EQ(lines[at + 3],
                  "7 Link Width " + std::to_string(w) + "/1 (" + (k < 8 ? width_texts[k] : "Unknown") + ")");
    }
    EXPECT_EQ(lines.back(), "7 Reserved 2 90/1");
}

// Offset-located runs: inside the buffer they are reported from there, zero
// or leaving the buffer they are the offset integer, never read beyond.
TEST_F(Sections, LocatedRunsStayInsideTheExpansionAndEraseBuffers) {
    struct Case {
        const char* name;
        uint16_t offset, count;
        std::string want;
    };
    // A run is accepted when offset + count is at most the 118 bytes of the buffer: 110 + 8 = 118
    // passes, 110 + 9 = 119 does not. An accepted run is printed as hex with its total bytes and
    // element size, a refused one as the two-byte offset.
    const Case kExpansion[] = {
        {"zero offset", 0, 40, "7 Offset To Extended Transformation Capability Status 0/2"},
        {"inside", 60, 40, "7 Offset To Extended Transformation Capability Status '" + std::string(80, '0') + "'/40x1"},
        {"ends at the last byte", 110, 8, "7 Offset To Extended Transformation Capability Status '0000000000000000'/8x1"},
        {"one byte past", 110, 9, "7 Offset To Extended Transformation Capability Status 110/2"},
        {"huge count", 60, 0xFFFF, "7 Offset To Extended Transformation Capability Status 60/2"},
    };
    for (const Case& c : kExpansion) {
        SCOPED_TRACE(c.name);
        Buffer b(118);
        b.put_u16(40, c.offset).put_u16(42, c.count).put_u32(44, 118);
        const Exact buffer(b.bytes);
        opened("SENSE_EXPANSION_ABILITY", 118, kv::diag::sense_expansion_ability, buffer);
        const Lines lines = take();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[4], c.want);
        // The count is also a field of its own and is reported unchanged, even where the run it
        // describes was refused.
        EXPECT_EQ(lines[5], "7 Maximum Logical Devices Supported " + std::to_string(c.count) + "/2");
    }
    // Here the count is in two-byte elements, so 4 means 8 bytes: 600 + 8 fits into 664, 660 + 8 =
    // 668 does not, although 660 + 4 would.
    const Case kErase[] = {
        {"zero offset", 0, 4, "7 Offset To Physical Drive Erase State 0/4"},
        {"inside", 600, 4, "7 Offset To Physical Drive Erase State '0100020003000400'/8x2"},
        {"beyond the 664 bytes", 660, 4, "7 Offset To Physical Drive Erase State 660/4"},
    };
    for (const Case& c : kErase) {
        SCOPED_TRACE(c.name);
        Buffer b(664);
        b.put_u32(0, c.offset).put_u32(4, 0).put_u16(8, c.count).put_u16(10, 64).put_u8(20, 3).put_u8(21, 1);
        // Only the accepted run gets contents. The values 1 to 4 are stored low byte first, which
        // gives 0100020003000400.
        if (c.offset == 600)
            for (uint16_t k = 0; k < 4; ++k) b.put_u16(600 + 2 * k, k + 1);
        const Exact buffer(b.bytes);
        opened("ERASE_STATE", 664, kv::diag::erase_state, buffer);
        EXPECT_EQ(take(), (Lines{"6 ERASE STATE/664", c.want, "7 Offset To Logical Drive Erase State 0/4",
                                 "7 Maximum Physical Devices Supported " + std::to_string(c.count) + "/2",
                                 "7 Maximum Logical Devices Supported 64/2", "7 Total Structure Length 0/4",
                                 "7 Fixed Structure Length 0/4", "7 Support Flags 3/1", "7 Option Flags 1/1"}));
    }
}

}  // namespace
