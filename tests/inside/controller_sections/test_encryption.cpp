// The encryption and managed-SED groups of the controller section, over the
// pages the simulated controller serves at their documented offsets.
#include "facts_fixture.h"
#include "sections.h"

namespace {

using namespace sectiontest;
using sim::Buffer;
namespace fx = sim::fixture;

// BMIC 0x1E read pages and BMIC 0xE8 pages.
constexpr uint32_t kRoles = 2, kServerName = 5, kBootPassword = 6, kIkek = 7, kBootStatus = 8, kKeyManager = 10;
constexpr uint32_t kRecovery = 3, kFeatures = 13;
constexpr uint32_t kSEDAdapterPassword = 1, kSEDStatus = 2, kSEDMasterKey = 4, kSEDKMS = 6;
// The simulator files a page under command, page and index. The KMS page uses this index while the
// other managed SED pages here use 0, so both its buffer and its error entry must name it.
constexpr uint16_t kKMSDriveIndex = 0x100;
// Page 7/1 byte 0: bit 0 encryption, bit 6 the feature breakout, bit 7 the UEFI key service.
constexpr uint8_t kEncryption = 0x01, kBreakout = 0x40, kUEFIKMS = 0x80;
// dwManagedSEDModeStatus bit 0: SED management enabled; bit 1 local mode.
constexpr uint32_t kSEDEnabled = 0x1, kSEDLocal = 0x2;

// Role entries are buffers nested in the role attributes buffer. The helpers below compare with
// this line so that an entry is not taken for the start of the next top-level buffer.
const std::string kRoleEntry = "6 ENCRYPTION ROLE ATTRIBUTE/20";

// Sets up encryption or managed SED pages, runs one report group or the whole section, and cuts
// the recorded lines into buffers and bit tables for comparison. encryption() and managed_sed()
// may be called again within a test to replace the setup; both end by reinitialising the area, so
// page changes belong before that step.
class EncryptionSections : public Sections {
protected:
    // Encryption pages, each with values that differ from its neighbours'.
    void encryption(uint8_t page_flags, uint8_t feature_bytes = 5) {
        fx::FeaturePages p = sim::facts::facts_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, page_flags}}));
        fx().feature_pages(p);
        page(kRecovery).resize(256).put_text(0, "Where was the first array built?", 256, 0);
        page(kBootPassword).resize(4).put_u16(0, 0x5);
        page(kKeyManager).resize(4).put_u8(0, 3).put_u8(1, 4);
        page(kServerName).resize(64).put_text(0, "keys.example", 64, 0);
        // The page is a four-byte count and ten entries of 20 bytes, 204 in all. The count says 2
        // although all ten entries are filled, which tells a report that follows the count from
        // one that sends every entry.
        Buffer& roles = page(kRoles).resize(204).put_u32(0, 2);
        // An entry is one value byte, 15 bytes of text and a four-byte field. Entry 1 therefore
        // starts at 24, with its text at 25 and its last field at 40.
        for (uint8_t i = 0; i < 10; ++i)
            roles.put_u8(4 + 20 * i, static_cast<uint8_t>(0x30 + i))
                .put_text(5 + 20 * i, "role" + std::to_string(i), 15, 0)
                .put_u32(20 + 20 * i, 0x1000u + i);
        page(kBootStatus).resize(8).put_u32(0, 1).put_u32(4, 0xA);
        page(kIkek).resize(4).put_u8(0, 3).put_u8(1, 4).put_u8(2, 5);
        // Byte 0 is the feature byte count, bytes 4 to 6 are the three named feature bytes, and
        // the raw tail starts at 7. 0x81 sets bits 0 and 7, 0x7E sets bits 1 to 6, and 0xFD sets
        // all but bit 1.
        page(kFeatures)
            .resize(512)
            .put_u8(0, feature_bytes)
            .put_u8(4, 0x81)
            .put_u8(5, 0x7E)
            .put_u8(6, 0xFD)
            .put_u8(7, 0xC7)
            .put_u8(8, 0xD8)
            .put_u8(9, 0xE9);
        restart_area();
    }
    // Managed SEDs enabled in local mode, with their pages.
    void managed_sed(uint32_t mode_status, uint32_t status, uint32_t kms_action) {
        fx::FeaturePages p = sim::facts::facts_pages(0, 0x01);
        // The breakout flag is left out here, so a whole report over this setup has seven
        // encryption buffers and no features buffer.
        p.page(0x7, 0x1, fx::page_data(4, {{0, kEncryption | kUEFIKMS}}));
        fx().feature_pages(p);
        fx().identify().put_u32(fx::identify::kManagedSEDModeStatus, mode_status);
        // The word after the status is all ones. Were it taken for the status, the table would
        // show all ten rows whatever a test passed in.
        sed(kSEDStatus).resize(8).put_u32(0, status).put_u32(4, 0xFFFFFFFF);
        sed(kSEDMasterKey).resize(33).put_text(0, "MasterKeyName7", 33, 0);
        // The six bytes are packed: status bits at 0, the countdown at 1 to 4 and the attempts
        // left at 5.
        sed(kSEDAdapterPassword).resize(6).put_u8(0, 0x2).put_u32(1, 900).put_u8(5, 4);
        sed(kSEDKMS, kKMSDriveIndex).resize(4).put_u32(0, kms_action);
        restart_area();
    }
    // Returns the simulator's own buffer by reference, so changing it changes what a later read of
    // that page is answered.
    Buffer& page(uint32_t p) { return ctrl().bmic_buffer(fx::cmd::kEncryption, p, 0); }
    Buffer& sed(uint32_t p, uint16_t index = 0) { return ctrl().bmic_buffer(fx::cmd::kManagedSED, p, index); }
    // A failed ASSERT_EQ returns from this function only. The test is marked as failed, but the
    // caller goes on.
    void restart_area() { ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u); }

    // The buffers the lines open, the role entries nested in theirs left out.
    static Lines buffers(const Lines& lines) {
        Lines labels;
        for (const std::string& l : lines)
            if (l.rfind("6 ", 0) == 0 && l != kRoleEntry) labels.push_back(l);
        return labels;
    }
    Lines encryption_group() {
        // Runs this group alone. take() then empties the record, so a second call in the same test
        // returns only its own lines.
        _DC_GenerateEncryptionDiagnosticReport(report_);
        return take();
    }
    Lines sed_group() {
        _DC_GenerateManagedSEDDiagnosticReport(report_);
        return take();
    }
    // The lines of the first buffer of that label in lines.
    static Lines section(const Lines& lines, const std::string& start) {
        // Copying starts at the exact start line, size included, and stops at the next buffer that
        // is not a role entry. A start line that never occurs gives an empty result, so callers
        // check for that before using back() or an index.
        Lines out;
        bool in = false;
        for (const std::string& l : lines) {
            if (l.rfind("6 ", 0) == 0) {
                if (in && l != kRoleEntry) break;
                in = in || l == start;
            }
            if (in) out.push_back(l);
        }
        return out;
    }
};

// The controller's buffers the report opened, nested ones left out.
Lines top_buffers() {
    Lines labels;
    // Counts the level 6 buffers now open. It is changed after the test for zero, so an outermost
    // buffer is listed when it starts and the ones inside it are skipped; this relies on each
    // start having its end.
    int depth = 0;
    for (const reporttest::Call& c : reporttest::calls()) {
        if (c.level != 6) continue;
        if (c.start && depth == 0) labels.push_back("6 " + c.name + "/" + std::to_string(c.size));
        depth += c.start ? 1 : -1;
    }
    return labels;
}

// Reads one row per bit of the table in the lines, "position value description".
Lines bit_rows(const Lines& lines, const std::string& table) {
    Lines rows;
    bool in = false;
    std::string row;
    for (const std::string& l : lines) {
        // Each level 8 line decides anew whether the wanted table is being read. The name is
        // compared from its beginning, so "Status" does not pick up "Adapter Password Status".
        if (l.rfind("8 ", 0) == 0) in = l.rfind("8 " + table, 0) == 0;
        if (!in || l.rfind("10 ", 0) != 0) continue;
        const std::string cell = l.substr(3);
        row += row.empty() ? cell : " | " + cell;
        // The description is the last cell of a row and completes it. Position and value cells are
        // held in row until then, so a row without a description would run into the next one.
        if (cell.rfind("Description", 0) == 0) {
            rows.push_back(row);
            row.clear();
        }
    }
    return rows;
}

TEST_F(EncryptionSections, EncryptionBuffersInTheirOrderWithEveryField) {
    encryption(kEncryption | kBreakout);
    const Lines lines = encryption_group();
    EXPECT_EQ(buffers(lines), (Lines{"6 ENCRYPTION PASSWORD RECOVERY/256", "6 ENCRYPTION BOOT PASSWORD STATUS/4",
                                     "6 ENCRYPTION KEY MANAGER STATUS/4", "6 ENCRYPTION SERVER NAME/64",
                                     "6 ENCRYPTION ROLE ATTRIBUTES/204", "6 ENCRYPTION BOOT STATUS/8",
                                     "6 ENCRYPTION IKEK STATUS/4", "6 ENCRYPTION FEATURES/512"}));
    EXPECT_EQ(section(lines, "6 ENCRYPTION PASSWORD RECOVERY/256"),
              (Lines{"6 ENCRYPTION PASSWORD RECOVERY/256", "7 Question 'Where was the first array built?'/256"}));
    EXPECT_EQ(section(lines, "6 ENCRYPTION KEY MANAGER STATUS/4"),
              (Lines{"6 ENCRYPTION KEY MANAGER STATUS/4", "7 Retrieval Status 3/1", "7 Connection Status 4/1"}));
    EXPECT_EQ(section(lines, "6 ENCRYPTION BOOT STATUS/8"),
              (Lines{"6 ENCRYPTION BOOT STATUS/8", "7 Complete Status 1/4", "7 Boot Status 10/4"}));
    EXPECT_EQ(section(lines, "6 ENCRYPTION IKEK STATUS/4"),
              (Lines{"6 ENCRYPTION IKEK STATUS/4", "7 Ikek 3/1", "7 Ikek Reset 4/1", "7 Controller Key 5/1"}));

    // All ten role entries, whatever the count says, each at its stride.
    Lines roles = {"6 ENCRYPTION ROLE ATTRIBUTES/204", "7 Number Of Roles 2/4"};
    // The expected numbers are decimal: entry 0 has role value 48 (0x30) and detail field 4096
    // (0x1000).
    for (int i = 0; i < 10; ++i)
        roles.insert(roles.end(), {"6 ENCRYPTION ROLE ATTRIBUTE/20", "7 Role Value " + std::to_string(0x30 + i) + "/1",
                                   "7 Role Type 'role" + std::to_string(i) + "'/15",
                                   "7 Supported Detail Field " + std::to_string(0x1000 + i) + "/4"});
    EXPECT_EQ(section(lines, "6 ENCRYPTION ROLE ATTRIBUTES/204"), roles);
}

TEST_F(EncryptionSections, FeatureBytesAreBitTablesAndTheRestRaw) {
    encryption(kEncryption | kBreakout, 5);
    const Lines lines = section(encryption_group(), "6 ENCRYPTION FEATURES/512");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[1], "7 Number Of Feature Bytes 5/1");
    // Clear bits get rows too, with the "not supported" form of the text, so this byte has eight
    // rows although only two of its bits are set.
    const Lines first = bit_rows(lines, "Features[0]");
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[0], "Position 0/4 | Value 1/4 | Description 'Configurable User Roles supported'/33");
    EXPECT_EQ(first[1], "Position 1/4 | Value 0/4 | Description 'Password Recovery for User Roles not supported'/46");
    EXPECT_EQ(first[7], "Position 7/4 | Value 1/4 | Description 'Local Key Management Mode supported'/35");
    const Lines second = bit_rows(lines, "Features[1]");
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(second[0], "Position 0/4 | Value 0/4 | Description 'Express Mode Setup not supported'/32");
    EXPECT_EQ(second[2],
              "Position 2/4 | Value 1/4 | Description 'Conversion of Plaintext Data to Encrypted Data with Data "
              "Preservation supported'/79");
    EXPECT_EQ(second[7], "Position 7/4 | Value 0/4 | Description 'Key Cache of Drive Keys not supported'/37");
    // The third byte names six bits; bits 6 and 7, both set, get no rows.
    const Lines third = bit_rows(lines, "Features[2]");
    ASSERT_EQ(third.size(), 6u);
    EXPECT_EQ(third[1],
              "Position 1/4 | Value 0/4 | Description 'Controller Password Support with Remote Key Manager "
              "Authentication not supported'/80");
    EXPECT_EQ(third[4], "Position 4/4 | Value 1/4 | Description 'Pause/Resume Controller Password supported'/42");
    EXPECT_EQ(third[5],
              "Position 5/4 | Value 1/4 | Description 'Encryption Key Management Mode Conversion supported'/51");
    // Five feature bytes: the two beyond the named three, from offset 7.
    EXPECT_EQ(lines.back(), "7 Features + KNOWN ENCRYPTION FEATURE BYTES 'c7d8'/2x1");
}

TEST_F(EncryptionSections, FeatureTailFollowsTheByteCount) {
    struct Case {
        const char* name;
        uint8_t count;
        const char* tail;  // null: no raw row
    };
    // The tail is the count less the three named bytes: 4 gives one byte, 6 gives three. Counts of
    // 3 and below must give no raw row, so 0 must not wrap round to a huge length.
    const Case cases[] = {
        {"three: only the named bytes", 3, nullptr},
        {"none", 0, nullptr},
        {"four", 4, "7 Features + KNOWN ENCRYPTION FEATURE BYTES 'c7'/1x1"},
        {"six", 6, "7 Features + KNOWN ENCRYPTION FEATURE BYTES 'c7d8e9'/3x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        encryption(kEncryption | kBreakout, c.count);
        const Lines lines = section(encryption_group(), "6 ENCRYPTION FEATURES/512");
        ASSERT_FALSE(lines.empty());
        // Without a tail the last line is the description of a bit row. That holds for a count of
        // 0 as well, so the named bytes are reported whatever the count says.
        if (c.tail)
            EXPECT_EQ(lines.back(), c.tail);
        else
            EXPECT_EQ(lines.back().rfind("10 Description", 0), 0u) << lines.back();
    }
    // The largest count stays inside the page.
    encryption(kEncryption | kBreakout, 255);
    // 255 less the three named bytes leaves 252, from offset 7 up to 259, well within the 512-byte
    // page.
    const Lines lines = section(encryption_group(), "6 ENCRYPTION FEATURES/512");
    EXPECT_NE(lines.back().find("/252x1"), std::string::npos) << lines.back();
}

TEST_F(EncryptionSections, WithoutTheBreakoutSevenBuffersAndNoFeatureRead) {
    encryption(kEncryption);
    // Cleared after the setup, so the count below covers only the commands the group itself sends.
    sim::model().clear_journal();
    const Lines lines = encryption_group();
    EXPECT_EQ(buffers(lines).size(), 7u);
    EXPECT_EQ(buffers(lines).back(), "6 ENCRYPTION IKEK STATUS/4");
    EXPECT_EQ(journal().count_bmic(fx::cmd::kEncryption, kFeatures, 0, true), 0u);
}

TEST_F(EncryptionSections, ManagedSEDBuffersInTheirOrder) {
    // Bits 0, 3 and 9 have texts. Bit 10 is set as well, to show that it adds no row.
    managed_sed(kSEDEnabled | kSEDLocal, (1u << 0) | (1u << 3) | (1u << 9) | (1u << 10), 4);
    const Lines lines = sed_group();
    EXPECT_EQ(buffers(lines), (Lines{"6 MANAGED SED STATUS BUFFER/8", "6 CDA MASTER KEY IDENTIFIER/260",
                                     "6 MANAGED SED ADAPTER PASSWORD STATUS/6", "6 MANAGED SED KMS STATUS/4"}));
    // Only the set bits 0-9 have rows; bit 10 is not one of them.
    EXPECT_EQ(bit_rows(lines, "Status"),
              (Lines{"Position 0/4 | Value 1/4 | Description 'Waiting on adapter password'/27",
                     "Position 3/4 | Value 1/4 | Description 'Foreign SEDs present'/20",
                     "Position 9/4 | Value 1/4 | Description 'Waiting on create key'/21"}));
    // The identifier comes before its size.
    const Lines key = section(lines, "6 CDA MASTER KEY IDENTIFIER/260");
    // The buffer is 260 bytes, 256 for the identifier and 4 for the size, although the page served
    // has only 33. Its three lines are the start line and those two fields.
    ASSERT_EQ(key.size(), 3u);
    // "MasterKeyName7", zero-padded to 256 bytes.
    EXPECT_EQ(key[1],
              "7 Master Key Identifier '4d61737465724b65794e616d6537" + std::string(2 * (256 - 14), '0') + "'/256x1");
    // The size is the 14 characters of the name, not the 33 bytes of the page or the 256 of the
    // field.
    EXPECT_EQ(key[2], "7 Master Key Identifier Size 14/4");

    const Lines password = section(lines, "6 MANAGED SED ADAPTER PASSWORD STATUS/6");
    // Unlike the status table, this one also has a row for a clear bit: the byte is 0x2, and bit 0
    // still appears with value 0.
    EXPECT_EQ(bit_rows(password, "Adapter Password Status"),
              (Lines{"Position 0/4 | Value 0/4 | Description 'Not Enabled'/11",
                     "Position 1/4 | Value 1/4 | Description 'Suspended'/9"}));
    EXPECT_EQ(password[password.size() - 2], "7 Countdown Timer 900/4");
    EXPECT_EQ(password.back(), "7 Unlock Attempts Left 4/1");
    EXPECT_EQ(section(lines, "6 MANAGED SED KMS STATUS/4"),
              (Lines{"6 MANAGED SED KMS STATUS/4", "7 KMS Action 4/4 (Waiting on Forein Key Post)"}));
}

TEST_F(EncryptionSections, ManagedSEDEdges) {
    // No status bit: a table without rows.
    managed_sed(kSEDEnabled | kSEDLocal, 0, 7);
    Lines lines = sed_group();
    EXPECT_TRUE(bit_rows(lines, "Status").empty());
    // The table's own line must be present, which tells a table without rows from one that was
    // never sent.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "8 Status 0/4"), lines.end());
    // An action without a text is the number alone.
    EXPECT_EQ(section(lines, "6 MANAGED SED KMS STATUS/4"), (Lines{"6 MANAGED SED KMS STATUS/4", "7 KMS Action 7/4"}));

    // SED management not enabled: the adapter password buffer is empty and not read.
    managed_sed(0, 0, 0);
    sim::model().clear_journal();
    lines = sed_group();
    // Only the start line is left. The page still holds 900 and 4, so any field line here would
    // mean that it had been read.
    EXPECT_EQ(section(lines, "6 MANAGED SED ADAPTER PASSWORD STATUS/6"),
              (Lines{"6 MANAGED SED ADAPTER PASSWORD STATUS/6"}));
    EXPECT_EQ(journal().count_bmic(fx::cmd::kManagedSED, kSEDAdapterPassword, 0, true), 0u);

    // Unreadable pages are reported as zeros.
    managed_sed(kSEDEnabled | kSEDLocal, 0x1, 2);
    // The errors are set after managed_sed() has reinitialised the area, so they meet the group's
    // own reads. The mode stays enabled, since otherwise the password page would not be read at
    // all.
    ctrl().bmic_errors[{fx::cmd::kManagedSED, kSEDAdapterPassword, 0}] = sim::Reply::illegal_request();
    ctrl().bmic_errors[{fx::cmd::kManagedSED, kSEDKMS, kKMSDriveIndex}] = sim::Reply::illegal_request();
    lines = sed_group();
    const Lines password = section(lines, "6 MANAGED SED ADAPTER PASSWORD STATUS/6");
    EXPECT_EQ(password.back(), "7 Unlock Attempts Left 0/1");
    EXPECT_EQ(password[password.size() - 2], "7 Countdown Timer 0/4");
    // The page holds action 2, so the 0 comes from the failed read. Zero has a text of its own and
    // is not shown as a bare number.
    EXPECT_EQ(section(lines, "6 MANAGED SED KMS STATUS/4"),
              (Lines{"6 MANAGED SED KMS STATUS/4", "7 KMS Action 0/4 (None)"}));
}

TEST_F(EncryptionSections, TheGroupsStandAtTheirPlacesInTheControllerSection) {
    managed_sed(kSEDEnabled | kSEDLocal, 0x1, 0);
    reporttest::calls().clear();
    DC_GenerateDiagnosticReport(report_);
    Lines order = top_buffers();
    // Gives the position of a label, or the size of the list when it is absent. order is captured
    // by reference, so the same helper searches the new list once order is assigned again below.
    auto at = [&](const std::string& label) { return std::find(order.begin(), order.end(), label) - order.begin(); };
    const auto recovery = at("6 ENCRYPTION PASSWORD RECOVERY/256"), ikek = at("6 ENCRYPTION IKEK STATUS/4");
    // Checked with ASSERT because recovery is used as an index next; an absent label would lead
    // past the end of the list.
    ASSERT_LT(recovery, static_cast<long>(order.size()));
    EXPECT_EQ(order[recovery - 1], "6 LU CACHE RAM INFO/39");
    // Seven encryption buffers in a row put the last one six places after the first. In the same
    // way, the fourth managed SED buffer stands three places after the status buffer.
    EXPECT_EQ(ikek, recovery + 6) << "no features buffer without the breakout";
    EXPECT_EQ(order[ikek + 1].rfind("6 SENSE FEATURE PAGE", 0), 0u) << order[ikek + 1];
    const auto status = at("6 MANAGED SED STATUS BUFFER/8");
    ASSERT_LT(status, static_cast<long>(order.size()));
    EXPECT_EQ(order[status - 1], "6 OOB MESSAGE INTERFACE/8");
    EXPECT_EQ(order[status + 3], "6 MANAGED SED KMS STATUS/4");

    // Without managed SEDs the group is left out.
    fx::FeaturePages p = sim::facts::facts_pages(0, 0x10);
    // These pages replace the whole earlier set, including the 7/1 page with the encryption flag,
    // so the encryption group is expected to be gone along with the managed SED one.
    fx().feature_pages(p);
    restart_area();
    reporttest::calls().clear();
    DC_GenerateDiagnosticReport(report_);
    order = top_buffers();
    EXPECT_EQ(at("6 MANAGED SED STATUS BUFFER/8"), static_cast<long>(order.size()));
    EXPECT_EQ(at("6 ENCRYPTION PASSWORD RECOVERY/256"), static_cast<long>(order.size()));
}

}  // namespace
