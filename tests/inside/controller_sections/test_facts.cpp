// Maintenance, sensors, manufacturing, out-of-band, managed NVMe and SPDM
// sections over what the simulated controller serves, and the nesting checks
// of the host's recorder over them.
#include "facts_fixture.h"
#include "korvn_cda.h"
#include "kvreport.h"
#include "sections.h"

namespace {

using namespace sectiontest;
using sim::Buffer;
namespace facts = sim::facts;
namespace cmd = sim::fixture::cmd;

// Deleter for what the loaders return: the memory goes back through _OV_free with this file and
// line. A unique_ptr skips its deleter for a null pointer, so a failed load can be tested for null
// after it is wrapped.
struct HeapFree {
    void operator()(void* p) const { _OV_free(p, __FILE__, __LINE__); }
};
using Heap = std::unique_ptr<uint8_t, HeapFree>;

// Adds a second report, with the recorder attached, to the one the base fixture supplies. Text is
// checked on report_, nesting on recorded_, and both() feeds the same generator to the two.
class Facts : public Sections {
protected:
    // The base set-up comes first because cda() is needed to create the second report. A failed
    // assertion ends this function at once, so a later step can count on the earlier ones.
    void SetUp() override {
        Sections::SetUp();
        recorder_ = kvreport_create();
        ASSERT_NE(recorder_, nullptr);
        // The recorder sits beside the test's own handlers: it gets the same calls.
        recorded_ = reinterpret_cast<PDIAG_REPORT>(DC_CreateDiagnosticReport(cda()));
        ASSERT_NE(recorded_, nullptr);
        // Attached before a section runs, since the recorder can judge only calls that reach it.
        ASSERT_EQ(kvreport_attach(recorder_, recorded_), 1);
    }
    // Takes things down in reverse: the recorder lets go of the report before the report is
    // destroyed, and the base fixture goes last because the report was made from its cda().
    void TearDown() override {
        kvreport_detach(recorder_, recorded_);
        DC_DestroyDiagnosticReport(recorded_);
        kvreport_destroy(recorder_);
        Sections::TearDown();
    }
    // Runs the generator on the test's report and on the recorder's report,
    // inside the controller's list of buffers there; returns the recorder's violations.
    template <class F>
    std::vector<std::string> both(F&& generate) {
        // The generator runs twice, so it must give the same calls both times and must not use up
        // its input. This first run is the one a later take() returns.
        generate(report_);
        // Violations from an earlier call must not count against this run, so the reset comes
        // before the two opening calls.
        kvreport_reset(recorder_);
        const _DC_device_descriptor controller{.device_type = 1, .device_number = 0};
        // A section opened with nothing around it would be out of place for the recorder. These
        // two calls supply the device and the list that the driver would already have open.
        recorded_->device_structure.start(cda(), &controller);
        recorded_->structures.start(cda());
        generate(recorded_);
        std::vector<std::string> v;
        // The texts are copied into strings, so the result stays valid whatever happens to the
        // recorder afterwards.
        for (size_t i = 0; i < kvreport_violation_count(recorder_); ++i) v.push_back(kvreport_violation(recorder_, i));
        return v;
    }
    // The sensor list as the driver opens it, on either report.
    static void sensors_in(PDIAG_REPORT r, kv::Bytes bytes) {
        // The size follows the count field and not the bytes held: a count of 5 gives 12 + 47 * 5
        // = 247 even when two sensors are present. Start and end must be given the same figure.
        const uint32_t size = kv::diag::sensors_size(bytes);
        KV_DIAG_BLOCK(r->in_buffer, START_DIAG_BUFFER(r, "SENSE SENSORS", size), END_DIAG_BUFFER(r, "SENSE SENSORS", size)) {
            kv::diag::sense_sensors(r, bytes);
        }
    }
    kvreport* recorder_ = nullptr;
    PDIAG_REPORT recorded_ = nullptr;
};

// One sensor entry laid out by offset.
void put_sensor(Buffer& b, size_t i, uint8_t index, uint8_t class_type) {
    // Entries follow a 12-byte list header at 47 bytes apiece, so entry 2 starts at 12 + 94 = 106.
    // The buffer must already be large enough for entry i.
    const size_t e = 12 + 47 * i;
    // Bytes 1 to 3 get three different values, so a mix-up between the critical, caution and
    // warning flags would show in the text. The reading also differs per entry: 40, 41, 42.
    b.put_u8(e, index).put_u8(e + 1, 1).put_u8(e + 2, 2).put_u8(e + 3, 3).put_u32(e + 4, 40 + i);
    // Class type sits at byte 9 of the entry and decides how its last 24 bytes are reported. The
    // flags value 0x101 needs both of its bytes and is shown as 257.
    b.put_u8(e + 8, 7).put_u8(e + 9, class_type).put_u8(e + 10, 12).put_text(e + 11, "C", 2, 0).put_u16(e + 13, 0x101);
    b.put_u32(e + 15, 70).put_u32(e + 19, 1);
    // Six 32-bit values, 100 to 105, fill bytes 23 to 46 and so end exactly at the entry's 47th
    // byte.
    for (size_t k = 0; k < 6; ++k) b.put_u32(e + 23 + 4 * k, 100 + k);
}

// Class type 0 turns an entry's last 24 bytes into named temperature limits, while classes 1 and 9
// leave them as raw bytes. The same list must also pass the recorder without a violation.
TEST_F(Facts, SensorsNestThreeDeepAndTheirClassesChooseTheirForm) {
    Buffer& b = fx().sensors(0);
    // b is a reference to the buffer the controller serves, so this assignment and the puts below
    // change what the loader will read.
    b = Buffer(12 + 47 * 3);
    // The header holds the count, the version and the entry size, four bytes each.
    b.put_u32(0, 3).put_u32(4, 2).put_u32(8, 47);
    // Index 255 is the one that gets the text "Overall"; the entries with index 4 and 5 show the
    // number alone.
    put_sensor(b, 0, 255, 0);
    put_sensor(b, 1, 4, 1);
    put_sensor(b, 2, 5, 9);
    Heap heap(static_cast<uint8_t*>(OV_GetSenseSensorInfoBuffer(cda())));
    ASSERT_NE(heap, nullptr);
    // An exact copy of the 153 meaningful bytes is used in place of the loader's own buffer, so a
    // read past the third entry is caught.
    const Exact buffer(heap.get(), 12 + 47 * 3);
    const kv::Bytes bytes{buffer.data(), buffer.size()};
    // The lambda captures the bytes by reference and leaves them unchanged, which lets both() run
    // it on two reports.
    const auto violations = both([&](PDIAG_REPORT r) { sensors_in(r, bytes); });
    EXPECT_EQ(violations, std::vector<std::string>{});
    const Lines lines = take();
    // A line is a leading number, the name, the value, a slash and the width in bytes, with any
    // value text in brackets. The list's own size is 12 + 47 * 3 = 153.
    const Lines head = {"6 SENSE SENSORS/153", "7 Number Of Sensors 3/4", "7 Version 2/4", "7 Size Of Sensor Info 47/4"};
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4), head);
    const Lines first = {
        "6 SENSOR INFO/47",     "6 SENSOR STATUS/8",        "7 Index 255/1 (Overall)",   "7 Over Critical 1/1",
        "7 Over Caution 2/1",   "7 Over Warning 3/1",       "7 Reading 40/4",            "7 Type 7/1",
        "7 Class Type 0/1 (Temperature)", "7 Location 12/1", "7 Unit 'C'/2",              "7 Flags 257/2",
        "7 Max Since Poweron 70/4", "7 Failed Count 1/4",    "6 TEMPERATURE CLASS INFO/24", "7 Critical 100/4",
        "7 Caution 101/4",      "7 Warning 102/4",          "7 Max Continuous 103/4",    "7 Thermal Event 104/4",
        "7 Return Thermal Event 105/4",
    };
    EXPECT_EQ(Lines(lines.begin() + 4, lines.begin() + 4 + first.size()), first);
    // The temperature entry takes 21 lines: 14 for the block headings and common fields, one for
    // the class heading and six for the limits. The second sensor therefore starts at line index 4
    // + 21 = 25.
    const size_t second = 4 + first.size();
    EXPECT_EQ(lines[second + 2], "7 Index 4/1");
    EXPECT_EQ(lines[second + 8], "7 Class Type 1/1 (Power)");
    // The raw form prints bytes in memory order, so 100 (0x64), stored little-endian, reads
    // 64000000, and 105 reads 69000000.
    EXPECT_EQ(lines[second + 14], "7 Class Info '" + std::string("64000000650000006600000067000000680000006900000") +
                                      "0'/24x1");
    // Without the temperature form an entry takes 14 common lines and one raw line, 15 in all. The
    // third sensor starts at index 40 and its class type is at 48.
    EXPECT_EQ(lines[second + 15 + 8], "7 Class Type 9/1 (Unknown)");
    // Two 15-line entries after index 25 make 55 lines, which rules out a fourth entry or a stray
    // row.
    EXPECT_EQ(lines.size(), second + 30);
}

// The announced size comes from the count field, but the entries stop where the buffer ends. The
// count alone must never drive the reading.
TEST_F(Facts, SensorListsWithoutSensorsAndBeyondTheirBuffer) {
    struct Case {
        const char* name;
        uint32_t count, held;  // the count field, the sensors the buffer holds
        uint32_t size;         // the size shown
        // The SENSOR INFO blocks expected, which is the smaller of count and held.
        size_t entries;
    };
    // The last case claims 5 sensors in a buffer of 12 + 47 * 2 = 106 bytes: size 247 is shown,
    // with two entries below it.
    const Case kCases[] = {
        {"no sensors", 0, 0, 12, 0},
        {"33 sensors", 33, 33, 12 + 47 * 33, 33},
        {"a count beyond the buffer", 5, 2, 12 + 47 * 5, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The buffer is sized by the sensors held, while the count field below is written
        // independently. That is how the two can disagree.
        Buffer b(12 + 47 * c.held);
        b.put_u32(0, c.count).put_u32(8, 47);
        for (uint32_t i = 0; i < c.held; ++i) put_sensor(b, i, static_cast<uint8_t>(i), 0);
        const Exact buffer(b.bytes);
        sensors_in(report_, {buffer.data(), buffer.size()});
        const Lines lines = take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "6 SENSE SENSORS/" + std::to_string(c.size));
        size_t infos = 0;
        // The whole line is compared, so SENSOR STATUS and the list's own heading are not counted.
        // Each match adds one.
        for (const std::string& l : lines) infos += l == "6 SENSOR INFO/47";
        EXPECT_EQ(infos, c.entries);
    }
    // The loader's second read for more than 32 sensors hands all 33 over.
    Buffer& served = fx().sensors(0);
    // 12 + 47 * 33 = 1563 bytes with zeroed entries. The check below looks at the count field
    // alone, so the entries need no content.
    served = Buffer(12 + 47 * 33);
    served.put_u32(0, 33);
    Heap heap(static_cast<uint8_t*>(OV_GetSenseSensorInfoBuffer(cda())));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(kv::view(*reinterpret_cast<const SENSE_SENSORS_INFO_FIXED*>(heap.get())).u32(0), 33u);
}

// The list has an 8-byte header and 20-byte entries. Its size follows the count byte, its entries
// follow the bytes present.
TEST_F(Facts, ManagedNVMeListsCountTheirEntriesInsideTheBuffer) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Lines want;
    };
    Buffer two(8 + 40);
    // The first field is the number of bytes after itself: 48 - 4 = 44. The count in byte 7 gives
    // the announced size, 8 + 20 * 3 = 68.
    two.put_u32(0, 44).put_u8(7, 3);  // says three, holds two
    // Entry 0 starts at byte 8: segment in two bytes, then bus 0x3A (58), device, function and PAL
    // index. Its 8-byte label lies 12 bytes in, at 20.
    two.put_u16(8, 1).put_u8(10, 0x3A).put_u8(11, 2).put_u8(12, 1).put_u8(13, 6).put_text(20, "Slot 7", 8, 0);
    // Entry 1 starts at 28 and gets a label only. Its other fields stay zero and must still be
    // reported.
    two.put_text(28 + 12, "Bay 2", 8, 0);
    const Lines entry0 = {"6 CTRL MANAGED NVME DRIVE INFO/20", "7 Segment 1/2", "7 Bus 58/1", "7 Device 2/1",
                          "7 Function 1/1", "7 PAL Index 6/1", "7 Slot Label 'Slot 7'/8"};
    Lines want_two = {"6 MANAGED NVME DRIVE INFO LIST/68", "7 Bytes That Follow 44/4", "7 Device Count 3/1"};
    want_two.insert(want_two.end(), entry0.begin(), entry0.end());
    want_two.insert(want_two.end(), {"6 CTRL MANAGED NVME DRIVE INFO/20", "7 Segment 0/2", "7 Bus 0/1", "7 Device 0/1",
                                     "7 Function 0/1", "7 PAL Index 0/1", "7 Slot Label 'Bay 2'/8"});
    // A reply of just the length field is shown as an 8-byte list with a count of 0, although byte
    // 7 does not exist in it. The count has to be treated as zero without being read.
    const Case kCases[] = {
        {"nothing follows the length", {0, 0, 0, 0},
         {"6 MANAGED NVME DRIVE INFO LIST/8", "7 Bytes That Follow 0/4", "7 Device Count 0/1"}},
        {"a count beyond the bytes", two.bytes, want_two},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Exact buffer(c.bytes);
        const kv::Bytes bytes{buffer.data(), buffer.size()};
        // The size is worked out from the same bytes the section gets, so heading and content
        // describe one buffer.
        opened("MANAGED NVME DRIVE INFO LIST", kv::diag::managed_nvme_size(bytes), kv::diag::managed_nvme_drive_info_list,
               bytes, true);
        EXPECT_EQ(take(), c.want);
    }
    // What the loader hands over for a controller without drives.
    fx().managed_nvme_drives() = Buffer(4);
    // A four-byte reply with nothing after its length must still give a buffer and not null.
    Heap heap(static_cast<uint8_t*>(_OV_GetCompleteSenseControllerNVMeMgmtDrivesBuffer(cda())));
    ASSERT_NE(heap, nullptr);
}

TEST_F(Facts, OutOfBandInterfaceTypesHaveTheirTexts) {
    fx().oob_message_interface() = Buffer(8);
    // Bytes 0 to 3 are the active settings and 4 to 7 the pending ones, in the same layout. Type 0
    // has no text of its own and falls to "Unknown"; 255 means "Disabled". The bytes not set here
    // stay zero and are shown as such.
    fx().oob_message_interface().put_u8(0, 0).put_u8(1, 1).put_u8(2, 0x40).put_u8(4, 255).put_u8(7, 9);
    Heap heap(static_cast<uint8_t*>(OV_RequestOOBMessageInterfaceForUpdate(cda())));
    ASSERT_NE(heap, nullptr);
    opened("OOB_MESSAGE_INTERFACE", 8, kv::diag::oob_message_interface, kv::Bytes{heap.get(), 8});
    EXPECT_EQ(take(), (Lines{"6 OOB MESSAGE INTERFACE/8", "7 Active Interface Type 0/1 (Unknown)",
                             "7 Active I2c Configuration 1/1", "7 Active I2c Slave Address 64/1",
                             "7 Active Reserved 0/1", "7 Pending Interface Type 255/1 (Disabled)",
                             "7 Pending I2c Configuration 0/1", "7 Pending I2c Slave Address 0/1",
                             "7 Pending Reserved 9/1"}));
}

// One row has two forms: a raw dump of the flags when offset plus count fits in the 1024-byte
// record, or the bare offset when it does not or is zero.
TEST_F(Facts, MaintenanceFlagsAreReadOnlyInsideTheRecord) {
    struct Case {
        const char* name;
        uint16_t offset, count;
        std::string want;
    };
    // Two hex digits per byte make 768 characters. The first and last bytes are marked, so a dump
    // that is shifted or one byte short fails.
    std::string flags(384 * 2, '0');
    flags.replace(0, 2, "01");
    flags.replace(383 * 2, 2, "ff");
    // 512 + 384 = 896 stays inside the record; 700 + 384 = 1084 does not, so the flags are not
    // read and the offset is shown as a number.
    const Case kCases[] = {
        {"offset 512 with 384 drives", 512, 384, "7 Offset To Extended Maintenance Flags '" + flags + "'/384x1"},
        {"no extended flags", 0, 384, "7 Offset To Extended Maintenance Flags 0/2"},
        {"past byte 1,023", 700, 384, "7 Offset To Extended Maintenance Flags 700/2"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Buffer b(1024);
        b.put_u32(0, 600).put_u32(4, 50).put_u16(264, c.offset).put_u16(266, c.count).put_u32(268, 1024);
        // The marks at bytes 512 and 895 are written in all three cases, so the two without a dump
        // leave it out because of the offset and not for lack of data.
        b.put_u8(512, 1).put_u8(512 + 383, 0xFF);
        const Exact record(b.bytes);
        opened("MAINTENANCE_OPERATION", 1024, kv::diag::maintenance_operation_fields, record);
        const Lines lines = take();
        // The dump takes the place of the offset row, so the line count is eight in every case and
        // the fixed indexes below hold.
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0], "6 MAINTENANCE OPERATION/1024");
        EXPECT_EQ(lines[1], "7 Duration 600/4");
        EXPECT_EQ(lines[4], c.want);
        EXPECT_EQ(lines[5], "7 Maximum Physical Devices Supported 384/2");
    }
    // Whatever was logged for the three records is dropped, so the log checks below can be met by
    // the empty record alone.
    captured().clear();
    // With no bytes the heading stands alone: no field is read, and the section logs its function
    // name and the failed assertion text, compared as it is worded.
    opened("MAINTENANCE_OPERATION", 1024, kv::diag::maintenance_operation_fields, kv::Bytes{});
    EXPECT_EQ(take(), (Lines{"6 MAINTENANCE OPERATION/1024"}));
    EXPECT_TRUE(logged("_DC_GenerateControllerMaintenanceOperationDiagnosticReport:")) << all_log();
    EXPECT_TRUE(logged("Assertion 'cmd_buf != ((void *)0)' failed: Failed to get LED info\n")) << all_log();
}

// Identifier 0 selects the 66-byte form with named fields; 7 selects one raw row over all 256
// bytes.
TEST_F(Facts, ManufacturingDataFollowsTheOEMIdentifier) {
    for (uint8_t oem : {0, 7}) {
        SCOPED_TRACE(int{oem});
        // The identifier is served first and the area is re-initialised before the data is
        // requested, so the request works with this round's identifier and not the last one's.
        fx().feature_pages(facts::facts_pages(oem));
        Buffer& m = fx().manufacturing_data(oem);
        m = Buffer(256);
        // The texts start at bytes 8, 23 and 51 and are 15 bytes wide, so the last ends at byte
        // 65, the end of the named form. Byte 255 lies outside that form and can appear in the raw
        // one only.
        m.put_u8(0, 0xA1).put_text(8, "SN-42", 15, 0).put_text(23, "SPARE 9", 15, ' ').put_u8(50, 3);
        m.put_text(51, "P/N 1", 15, 0).put_u8(255, 0x77);
        ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
        // Calls recorded before this point are dropped, so take() returns the section's lines
        // alone.
        reporttest::calls().clear();
        OV_RequestManufacturingData(cda());
        // Label and size come as a pair for the current identifier. The size is then used for both
        // the heading and the bytes handed over.
        const kv::diag::Opened buffer = kv::diag::manufacturing_buffer(cda());
        opened(buffer.label, buffer.size, kv::diag::manufacturing_data,
               kv::Bytes{cda()->manufacturing_data_buffer.pbData, buffer.size});
        const Lines lines = take();
        ASSERT_FALSE(lines.empty());
        if (oem) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], "6 MANUFACTURING DATA/256");
            // The first 14 characters end with byte 0 (0xA1) and the last 11 begin with bytes 254
            // and 255, so both ends of the dump are checked without spelling out 512 digits.
            EXPECT_EQ(lines[1].substr(0, 14), "7 Reserved 'a1");
            EXPECT_EQ(lines[1].substr(lines[1].size() - 11), "0077'/256x1");
            continue;
        }
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "6 DEFAULT MANUFACTURING DATA/66");
        EXPECT_EQ(lines[1], "7 WWID 'a100000000000000'/8x1");
        // The field's row carries its raw bytes and a readable text, in which "SN-42" loses its
        // hyphen.
        EXPECT_NE(lines[2].find("'/15x1 (SN42)"), std::string::npos) << lines[2];
        EXPECT_EQ(lines[5], "7 Revision 3/1");
    }
}

// Serves a controller with SPDM data whose values all differ from their neighbours, and adds a
// filter that reduces a report to its buffer headings.
class SPDM : public Facts {
protected:
    // Slots 0, 2 and 5 hold sealed chains; 3 is available; the rest are in other states.
    void SetUp() override {
        Facts::SetUp();
        fx().feature_pages(facts::facts_pages());
        ASSERT_EQ(OV_ReInitializeCDA(cda()), 1u);
        // The arguments reappear in the report as version 0x12 (18), EID 9, exponent 14 and flags
        // 3. Then come the status of slots 0 to 7, where 0 is the sealed state, and a chain length
        // of 40.
        facts::put_spdm(ctrl(), 0x12, 9, 14, 0x3, {0, 6, 0, 1, 4, 0, 2, 3}, 40);
        // Bytes 16 to 19 hold a filler that has no row. If the base hash were read from there it
        // would show 4008636142 and not 2.
        ctrl().bmic_buffer(cmd::kSPDM, facts::spdm::kInfo).put_u32(12, 0x10).put_u32(16, 0xEEEEEEEE).put_u32(20, 2);
        ctrl().bmic_buffer(cmd::kSPDM, facts::spdm::kAuthorityKeyIdentifier) = Buffer(20);
        ctrl().bmic_buffer(cmd::kSPDM, facts::spdm::kAuthorityKeyIdentifier).put_u8(0, 0xAB);
        // Reads made during set-up must not count, as the tests check how often a command was
        // sent.
        sim::model().clear_journal();
    }
    static Lines buffers(const Lines& lines) {
        Lines out;
        // A search from position 0 is a prefix test, so this keeps the buffer headings and drops
        // the field rows.
        for (const std::string& l : lines)
            if (l.rfind("6 ", 0) == 0) out.push_back(l);
        return out;
    }
};

// Bit 0x01 brings the controller info, 0x02 the slots, 0x04 the chains and 0x20 the key
// identifier. A chain needs its slot's status first, so 0x04 without 0x02 gives nothing.
TEST_F(SPDM, SupportBitsSelectTheBuffersAndSealedSlotsTheirChains) {
    struct Case {
        uint32_t support;
        Lines buffers;
    };
    Lines slots;
    for (int s = 0; s < 8; ++s) slots.push_back("6 SPDM SLOT INFO Slot #" + std::to_string(s) + "/4");
    Lines with_chains;
    // A chain comes directly after its own slot and not after all eight. Its size is a 4-byte
    // length plus 32768 bytes of chain, 32772.
    for (int s = 0; s < 8; ++s) {
        with_chains.push_back(slots[s]);
        if (s == 0 || s == 2 || s == 5)
            with_chains.push_back("6 SPDM CERTIFICATE CHAIN INFO Slot #" + std::to_string(s) + "/32772");
    }
    Lines info_slots = {"6 SPDM CONTROLLER INFO/24"};
    info_slots.insert(info_slots.end(), slots.begin(), slots.end());
    Lines info_chains = {"6 SPDM CONTROLLER INFO/24"};
    info_chains.insert(info_chains.end(), with_chains.begin(), with_chains.end());
    const Case kCases[] = {
        {0x00, {}},
        {0x03, info_slots},
        {0x07, info_chains},
        {0x20, {"6 SPDM AUTHORITY KEY IDENTIFIER/20"}},
        {0x04, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.support);
        // The journal is cleared for each mask, so the count below belongs to one call.
        sim::model().clear_journal();
        kv::diag::spdm_buffers(report_, c.support);
        EXPECT_EQ(buffers(take()), c.buffers);
        // Reporting must not change the controller: an SPDM command that is not a read fails here.
        for (const sim::Command* command : journal().bmic(cmd::kSPDM)) EXPECT_TRUE(command->bmic_read());
        // Slot 0 is sealed, so its chain is read exactly once for 0x07. For the other masks the
        // command must not be sent at all, which the report text alone could not show.
        EXPECT_EQ(journal().count_bmic(cmd::kSPDM, facts::spdm::chain(0)), (c.support & 0x06) == 0x06 ? 1u : 0u);
    }
}

TEST_F(SPDM, FieldsAndSlotTextsComeFromTheirOffsets) {
    kv::diag::spdm_buffers(report_, 0x07);
    const Lines lines = take();
    // One heading and eight fields. Version 0x12 prints as 18 and the hash mask 0x10 as 16; the
    // filler between mask and base hash leaves no row.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 9),
              (Lines{"6 SPDM CONTROLLER INFO/24", "7 EID 9/1", "7 Connection State 0/4", "7 SPDM Version 18/1",
                     "7 CT Exponent 14/1", "7 Flags 3/4", "7 Measurement Spec 0/1", "7 Hash Algo Bit Mask 16/4",
                     "7 Base Hash Algorithm 2/4"}));
    EXPECT_EQ(lines[9], "6 SPDM SLOT INFO Slot #0/4");
    EXPECT_EQ(lines[10], "7 Slot Status 0/1 (Valid and Sealed)");
    EXPECT_EQ(lines[11], "6 SPDM CERTIFICATE CHAIN INFO Slot #0/32772");
    EXPECT_EQ(lines[12], "7 Length 40/4");
    std::string chain;
    char hex[3];
    // The chain row covers the full 32768 bytes whatever the length says: 40 bytes of content,
    // then zeros. The text needs two digits per byte, and the third character of hex is the
    // terminator.
    for (size_t i = 0; i < 32768; ++i) {
        snprintf(hex, sizeof hex, "%02x", i < 40 ? facts::chain_byte(0, i) : 0);
        chain += hex;
    }
    EXPECT_EQ(lines[13], "7 Certificate Chain '" + chain + "'/32768x1");
    // Slot 1 is not sealed and takes two lines (14 and 15). Slot 2 has a chain and takes five (16
    // to 20), so slot 3's status is at 22. Status 6 has no text.
    EXPECT_EQ(lines[15], "7 Slot Status 6/1");
    EXPECT_EQ(lines[22], "7 Slot Status 1/1 (Available)");
}

// The danger is that a failed status read leaves 0, which is also the value of a sealed slot. The
// report must not add that text, nor go on to read the chain.
TEST_F(SPDM, FailedReadsReportZerosWithoutClaimingASealedSlot) {
    // An error is keyed by command and sub-page, so the reads of the other slots still succeed.
    ctrl().bmic_errors[{cmd::kSPDM, facts::spdm::slot(2), 0}] = sim::Reply::illegal_request();
    ctrl().bmic_errors[{cmd::kSPDM, facts::spdm::chain(5), 0}] = sim::Reply::illegal_request();
    ctrl().bmic_errors[{cmd::kSPDM, facts::spdm::kAuthorityKeyIdentifier, 0}] = sim::Reply::illegal_request();
    ctrl().bmic_errors[{cmd::kSPDM, facts::spdm::kInfo, 0}] = sim::Reply::illegal_request();
    // 0x27 is 0x07 with the key bit 0x20 added, so all four failing reads are attempted.
    kv::diag::spdm_buffers(report_, 0x27);
    const Lines lines = take();
    // The info buffer is still reported after its read failed, with zeros and not the EID of 9
    // that was set up.
    EXPECT_EQ(lines[1], "7 EID 0/1");
    const size_t slot2 = std::find(lines.begin(), lines.end(), "6 SPDM SLOT INFO Slot #2/4") - lines.begin();
    // If the heading is not found, slot2 equals the line count and this stops the test before the
    // list is indexed past its end.
    ASSERT_LT(slot2 + 2, lines.size());
    EXPECT_EQ(lines[slot2 + 1], "7 Slot Status 0/1");
    // Slot 3's heading comes straight after slot 2's status, so no chain block was opened between
    // them; the journal then shows that none was asked for.
    EXPECT_EQ(lines[slot2 + 2], "6 SPDM SLOT INFO Slot #3/4");
    EXPECT_EQ(journal().count_bmic(cmd::kSPDM, facts::spdm::chain(2)), 0u);
    // A failed chain read is reported as zeros; the failed key is left out.
    const size_t chain5 =
        std::find(lines.begin(), lines.end(), "6 SPDM CERTIFICATE CHAIN INFO Slot #5/32772") - lines.begin();
    ASSERT_LT(chain5 + 1, lines.size());
    EXPECT_EQ(lines[chain5 + 1], "7 Length 0/4");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "6 SPDM AUTHORITY KEY IDENTIFIER/20"), 0);
}

}  // namespace
