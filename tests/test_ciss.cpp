// CISS extended LUN reports and the descriptor lists built from them, end to
// end against the simulated controller's reports.
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "kv_test.h"

namespace {

using kvtest::DescriptorBytes;
using kvtest::DescriptorPtr;
using Lun = std::array<uint8_t, 8>;

// Reports come back as raw blocks that the caller owns and must return through _OV_free; the
// default deleter's delete would not match.
struct ReportFree {
    void operator()(uint8_t* p) const { _OV_free(p, __FILE__, __LINE__); }
};
using ReportPtr = std::unique_ptr<uint8_t, ReportFree>;

// Lets ListPtr release a list when a test ends early on a failed ASSERT.
struct ListFree {
    void operator()(SC_DEVICE_LIST* l) const { SC_DestroyDeviceDescriptorList(l); }
};
using ListPtr = std::unique_ptr<SC_DEVICE_LIST, ListFree>;

// What the command layer reads from a descriptor.
struct Props {
    // Byte 3 of the protocol address. The tests expect 3 for listed physical devices, 5 for
    // logical ones and the unlisted mode for physical numbers that were not found.
    uint8_t mode = 0;
    Lun lun{};
    uint16_t kind = 0, number = 0;
    // Comparing all members lets a whole vector of Props be checked with one EXPECT_EQ, order
    // included.
    bool operator==(const Props&) const = default;
};

// Reads back three properties of one descriptor. In the 16-byte protocol address the mode is byte
// 3 and the LUN is bytes 4 to 11. A property call returns 0 on success.
Props props(const SC_DEVICE_DESCRIPTOR* d) {
    Props p;
    uint8_t address[16];
    uint8_t v[2];
    EXPECT_EQ(SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, address, 16), 0u);
    p.mode = address[3];
    std::memcpy(p.lun.data(), address + 4, 8);
    EXPECT_EQ(SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_KIND, v, 2), 0u);
    // Kind and number are stored low byte first: 0x34, 0x12 gives 0x1234.
    p.kind = static_cast<uint16_t>(v[0] | v[1] << 8);
    EXPECT_EQ(SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_DEVICE_NUMBER, v, 2), 0u);
    p.number = static_cast<uint16_t>(v[0] | v[1] << 8);
    return p;
}

// Walks the list in order and turns each descriptor into comparable values. The iterator is
// destroyed here, while the list stays with the caller.
std::vector<Props> listed(SC_DEVICE_LIST* list) {
    std::vector<Props> out;
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    for (; !SC_IsDeviceListIteratorEnd(it); SC_MoveDeviceListIteratorNext(it)) {
        const SC_DEVICE_DESCRIPTOR* d = SC_GetDeviceListItemAt(it);
        EXPECT_EQ(SC_GetDeviceDescriptorSize(d), 71u);
        out.push_back(props(d));
    }
    SC_DestroyDeviceListIterator(it);
    return out;
}

Lun lun_of(const sim::LunEntry& e) { return e.lun(); }

// The expected LUN is taken from the report entry itself, so a match shows that the descriptor
// carries the address the controller reported.
Props found(uint8_t mode, const sim::LunEntry& e, uint16_t kind, uint16_t number) {
    return {mode, lun_of(e), kind, number};
}

// The descriptor of a number the report did not list.
Props unlisted(uint16_t number) { return {SC_ADDRESS_MODE_UNLISTED_PHYSICAL, {}, 1, number}; }
// For a volume missing from the report the address is built from the number: low byte, high byte,
// then 0x40 in byte 4. 0x1234 gives 34 12 00 00 40 00 00 00. An unlisted physical drive gets an
// all-zero LUN instead.
Props unlisted_volume(uint16_t n) {
    const Lun lun{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0, 0x40, 0, 0, 0};
    return {SC_ADDRESS_MODE_LOGICAL, lun, 9, n};
}

class Ciss : public kvtest::ControllerTest {
protected:
    // Replaces the default entries, not adds to them, and returns the new ones so that a test can
    // name them by position when it writes its expectations.
    std::vector<sim::LunEntry> set_physical(std::vector<sim::LunEntry> entries) {
        ctrl().physical().clear();
        for (const auto& e : entries) ctrl().add_physical(e);
        return entries;
    }
    std::vector<sim::LunEntry> set_logical(std::vector<sim::LunEntry> entries) {
        ctrl().logical().clear();
        for (const auto& e : entries) ctrl().add_logical(e);
        return entries;
    }
    // Bytes that are not given stay zero. The list must not be longer than the command block,
    // because the copy does not check.
    static sim::Cdb cdb12(std::initializer_list<uint8_t> bytes) {
        sim::Cdb c{};
        std::copy(bytes.begin(), bytes.end(), c.begin());
        return c;
    }
};

// ---- reports

TEST_F(Ciss, LogicalReportReadTwiceAtTheReportedLength) {
    std::vector<sim::LunEntry> entries;
    // 25 entries of 24 bytes plus the 8-byte header make 608 bytes, more than the first read's
    // 512, which has room for 21 entries. That forces the second read.
    for (uint16_t v = 0; v < 25; ++v) entries.push_back(sim::logical_drive(v));
    set_logical(entries);  // 600 bytes of entries

    ReportPtr report(CISS_Report_LogicalEx(controller_));
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(journal().commands.size(), 2u);
    EXPECT_EQ(journal().commands[0].cdb, cdb12({0xC2, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00, 0, 0}));
    // The allocation length is big-endian: 0x0200 is the fixed first read of 512 bytes, and 0x0260
    // is 608, the reported 600 plus the header.
    EXPECT_EQ(journal().commands[1].cdb, cdb12({0xC2, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x60, 0, 0}));
    const uint8_t* r = report.get();
    // The length field at the start of the report is big-endian and counts the entries without the
    // 8 header bytes.
    EXPECT_EQ(sim::be32(sim::Bytes(r, r + 4), 0), 600u);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::memcmp(r + 8 + 24 * i, entries[i].raw.data(), 24), 0);
    }
}

TEST_F(Ciss, PhysicalReportCommandBlocks) {
    ReportPtr report(CISS_Report_PhysicalEx(controller_));
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(journal().commands.size(), 1u);  // the default's entries fit in 776 bytes
    // 0x0308 is 776 bytes, the header and 32 entries, so a physical report of up to 32 entries
    // needs one read.
    EXPECT_EQ(journal().commands[0].cdb, cdb12({0xC3, 0x02, 0, 0, 0, 0, 0x00, 0x00, 0x03, 0x08, 0, 0}));
    // Guards the assumption behind the single read above: if the default setup outgrew 776 bytes,
    // this would say so.
    ASSERT_LE(8 + ctrl().physical().size() * 24, 776u);
    EXPECT_EQ(sim::be32(sim::Bytes(report.get(), report.get() + 4), 0), ctrl().physical().size() * 24);

    std::vector<sim::LunEntry> many;
    for (uint16_t n = 0; n < 40; ++n) many.push_back(sim::physical_drive(n, 1));
    set_physical(many);
    // Without clearing, commands[1] would be the first read of this report instead of its second.
    sim::model().clear_journal();
    report.reset(CISS_Report_PhysicalEx(controller_));
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(journal().commands.size(), 2u);
    EXPECT_EQ(journal().commands[1].alloc_length(), 8u + 40 * 24);
    // Entry 39 starts at offset 944, beyond the first read's 776 bytes, so its content can only
    // come from the second read.
    EXPECT_EQ(std::memcmp(report.get() + 8 + 39 * 24, many[39].raw.data(), 24), 0);
}

TEST_F(Ciss, CheckConditionGivesNoReport) {
    ctrl().handler = [](const sim::Command& c) -> std::optional<sim::Reply> {
        if (c.opcode() == 0xC2 || c.opcode() == 0xC3) return sim::Reply::illegal_request();
        // An empty optional lets the simulated controller answer the command itself.
        return std::nullopt;
    };
    EXPECT_EQ(CISS_Report_LogicalEx(controller_), nullptr);
    EXPECT_EQ(CISS_Report_PhysicalEx(controller_), nullptr);
    // One command for each report: a failed first read ends the attempt.
    EXPECT_EQ(journal().commands.size(), 2u);  // no second read

    // The lists built on them are empty, not filled from a zeroed buffer.
    ListPtr all(SC_CreateAllLogicalDeviceDescriptorList(controller_));
    // A failed report still gives a list object, just without items, so a caller learns about it
    // from the empty list and not from a null pointer.
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(listed(all.get()).empty());
    const uint16_t numbers[] = {0};
    ListPtr drives(SC_CreatePhysicalDriveDescriptorList(controller_, numbers, 1));
    ASSERT_NE(drives, nullptr);
    // Number 0 does not become an unlisted descriptor here. That result needs a report that was
    // read and lacks the number; without a report nothing is added.
    EXPECT_TRUE(listed(drives.get()).empty());
}

TEST_F(Ciss, ReportLengthIsBoundedByWhatWasRead) {
    // The list grows between the two reads: the second answer claims 6,000 bytes
    // of entries in a 608-byte read.
    int reads = 0;
    ctrl().handler = [&](const sim::Command& c) -> std::optional<sim::Reply> {
        if (c.opcode() != 0xC2) return std::nullopt;
        sim::Buffer b(8 + 250 * 24);
        for (uint16_t v = 0; v < 250; ++v) b.put_bytes(8 + 24 * v, sim::logical_drive(v).raw.data(), 24);
        // The first answer claims 600 bytes and leads to a 608-byte read; the second claims 6000.
        // The data is cut to the requested length, so trusting the second claim would run past the
        // buffer.
        b.put_u32_be(0, ++reads == 1 ? 600 : 6000);
        b.resize(c.alloc_length());
        return sim::Reply::ok(b.bytes);
    };
    ReportPtr report(CISS_Report_LogicalEx(controller_));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(reads, 2);
    // The length in the returned report is lowered to what was read, 608 - 8 = 600, so code that
    // walks the report by this field stays inside the block.
    EXPECT_EQ(sim::be32(sim::Bytes(report.get(), report.get() + 4), 0), 600u);

    // Starts the two-step answer again, because the list builder reads its own report; otherwise
    // its first read would already see 6000.
    reads = 0;
    ListPtr all(SC_CreateAllLogicalDeviceDescriptorList(controller_));
    const auto got = listed(all.get());
    ASSERT_EQ(got.size(), 25u);
    EXPECT_EQ(got.back().number, 24);
}

TEST_F(Ciss, HostileListLengths) {
    struct Case {
        const char* name;
        uint32_t length;
        size_t commands;
        bool report;
        size_t entries;
    };
    // Partial entries are not counted: 50 bytes give 2 entries with 2 left over, and 23 give none.
    // A length of 24 * 65536 + 1 is refused outright, with no report and no second read.
    const Case cases[] = {
        {"absurd length refused", 0xFFFFFFF0u, 1, false, 0},
        {"length just above a u16 of entries refused", 24u * 65536 + 1, 1, false, 0},
        {"not a multiple of 24", 50, 1, true, 2},
        {"zero", 0, 1, true, 0},
        {"one byte short of an entry", 23, 1, true, 0},
        {"exactly one entry", 24, 1, true, 1},
        {"one byte past an entry", 25, 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::model().clear_journal();
        ctrl().logical_length = c.length;
        ReportPtr report(CISS_Report_LogicalEx(controller_));
        EXPECT_EQ(report != nullptr, c.report);
        // Checked before the list is built, because the builder reads the report again and would
        // raise the count.
        EXPECT_EQ(journal().commands.size(), c.commands);
        ListPtr all(SC_CreateAllLogicalDeviceDescriptorList(controller_));
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(listed(all.get()).size(), c.entries);
    }
}

// ---- by-number lists

TEST_F(Ciss, PhysicalDriveListFoundAndNotFound) {
    const auto e = set_physical({
        sim::physical_drive(0, 0),                // type 0 is not one of the drive types of this list
        sim::physical_drive(5, 1),                // type 1
        sim::physical_drive(300, 2, 1),           // above 255, flags bit 0: kind 3
        sim::physical_drive(1000, 2),             // high byte 3
        sim::sep_entry(380),                      // a SEP is not a drive
        sim::physical_drive(7, 2).byte(3, 0x01),  // no drive number
    });
    // The numbers are out of order, 5 appears twice, and four of them match no usable drive entry.
    // The list must have one descriptor per requested number, in the requested order.
    const uint16_t numbers[] = {300, 5, 0, 1000, 380, 7, 42, 5};
    ListPtr list(SC_CreatePhysicalDriveDescriptorList(controller_, numbers, 8));
    ASSERT_NE(list, nullptr);
    // Entries that exist but do not qualify count as not found: 0 has the wrong type, 380 is a
    // SEP, and the altered byte 3 of 7 takes away its number. Kind 3 instead of 2 comes from flags
    // bit 0.
    const std::vector<Props> expected = {
        found(3, e[2], 3, 300), found(3, e[1], 2, 5), unlisted(0),  found(3, e[3], 2, 1000),
        unlisted(380),          unlisted(7),          unlisted(42), found(3, e[1], 2, 5),
    };
    EXPECT_EQ(listed(list.get()), expected);
    EXPECT_EQ(journal().count_opcode(0xC3), 1u);  // one report for all numbers

    // An unlisted drive cannot take commands.
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list.get());
    SC_MoveDeviceListIteratorNext(it);
    // Two steps from the start reach the third item, the unlisted number 0, which gives 2. The
    // next item is drive 1000, which was found and gives 1.
    SC_MoveDeviceListIteratorNext(it);
    EXPECT_EQ(SC_CanExecuteBMICCommand(SC_GetDeviceListItemAt(it)), 2u);
    SC_MoveDeviceListIteratorNext(it);
    EXPECT_EQ(SC_CanExecuteBMICCommand(SC_GetDeviceListItemAt(it)), 1u);
    SC_DestroyDeviceListIterator(it);
}

TEST_F(Ciss, SepListMatchesType6Only) {
    const uint16_t numbers[] = {sim::defaults::kSep, sim::defaults::kExpander, 1};
    ListPtr list(SC_CreateSEPDescriptorList(controller_, numbers, 3));
    const auto& phys = ctrl().physical();
    const sim::LunEntry& sep = phys[5]->entry;
    // The expectation relies on the SEP being at index 5 of the default physical entries; this
    // stops the test if that order changes.
    ASSERT_EQ(sep.raw[16], sim::kTypeSep);
    // The expander is a device of another type, so asking for its number in this list gives an
    // unlisted descriptor and not a wrong match.
    const std::vector<Props> expected = {found(3, sep, 4, sim::defaults::kSep), unlisted(sim::defaults::kExpander),
                                         unlisted(1)};
    EXPECT_EQ(listed(list.get()), expected);
}

TEST_F(Ciss, LogicalListByNumber) {
    const uint16_t numbers[] = {1, sim::defaults::kRemote, 9, 0x1234};
    ListPtr list(SC_CreateLogicalDeviceDescriptorList(controller_, numbers, 4));
    const auto& logical = ctrl().logical();
    // Listed volumes take their LUN from the report, and the remote one gets kind 10 instead of 9.
    // Numbers 9 and 0x1234 are missing from the report, yet get a built address and kind 9.
    const std::vector<Props> expected = {found(5, logical[1]->entry, 9, 1), found(5, logical[2]->entry, 10, 2),
                                         unlisted_volume(9), unlisted_volume(0x1234)};
    EXPECT_EQ(listed(list.get()), expected);
    EXPECT_EQ(journal().count_opcode(0xC2), 1u);
}

TEST_F(Ciss, CountZeroReadsNoReport) {
    const uint16_t numbers[] = {0};
    // The three builders share one signature and must treat empty input alike.
    for (auto build :
         {SC_CreatePhysicalDriveDescriptorList, SC_CreateSEPDescriptorList, SC_CreateLogicalDeviceDescriptorList}) {
        ListPtr list(build(controller_, numbers, 0));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->head, nullptr);
        // A count of 3 with no array behind it must be handled as empty before any number is read.
        ListPtr no_numbers(build(controller_, nullptr, 3));
        ASSERT_NE(no_numbers, nullptr);
        EXPECT_EQ(no_numbers->head, nullptr);
    }
    EXPECT_TRUE(journal().commands.empty());
}

// ---- whole-report lists

TEST_F(Ciss, AllLogicalInReportOrder) {
    const auto& logical = ctrl().logical();
    ListPtr list(SC_CreateAllLogicalDeviceDescriptorList(controller_));
    // The list keeps the report's order, and the remote volume at index 2 again has kind 10.
    const std::vector<Props> expected = {found(5, logical[0]->entry, 9, 0), found(5, logical[1]->entry, 9, 1),
                                         found(5, logical[2]->entry, 10, 2)};
    EXPECT_EQ(listed(list.get()), expected);
}

TEST_F(Ciss, AllPhysicalKindsAndNumbers) {
    // Unlike the by-number drive list, this one keeps all entries, whatever their type, and
    // derives kind and number from each. Type 0 is included here.
    const auto e = set_physical({
        sim::physical_drive(0, 0),  // drive types 0-4 and 9: kind 2, or 3 with flags bit 0
        sim::physical_drive(1, 4, 1), sim::physical_drive(2, 9), sim::physical_drive(0x3FF, 3, 3),
        sim::expander_entry(381),                  // kind 5
        sim::sep_entry(380),                       // kind 4
        sim::type7_entry(9),                       // number from byte 0, kind 8
        sim::physical_drive(20, 8),                // kind 6
        sim::physical_drive(21, 12),               // kind 7
        sim::physical_drive(22, 0).byte(3, 0x02),  // no drive number: 0
        sim::physical_drive(0, 0).byte(7, 0),      // (0 - 1) x 256 wraps
    });
    ListPtr list(SC_CreateAllPhysicalDeviceDescriptorList(controller_));
    // The last row shows unsigned wrap: byte 7 holds the high part of the number plus one, so 0
    // gives (0 - 1) * 256, which is 0xFF00 in 16 bits. For drive 0x3FF flags are 3, and bit 0
    // alone is enough for kind 3.
    const std::vector<Props> expected = {
        found(3, e[0], 2, 0),   found(3, e[1], 3, 1),   found(3, e[2], 2, 2),       found(3, e[3], 3, 0x3FF),
        found(3, e[4], 5, 381), found(3, e[5], 4, 380), found(3, e[6], 8, 9),       found(3, e[7], 6, 20),
        found(3, e[8], 7, 21),  found(3, e[9], 2, 0),   found(3, e[10], 2, 0xFF00),
    };
    EXPECT_EQ(listed(list.get()), expected);
}

TEST_F(Ciss, AllPhysicalNeedsAControllerDescriptor) {
    ListPtr drives(SC_CreateAllPhysicalDeviceDescriptorList(controller_));
    ASSERT_NE(drives, nullptr);
    ASSERT_NE(drives->head, nullptr);
    // Building the first list sent a report; it must not count in the final check that nothing was
    // sent.
    sim::model().clear_journal();
    // A drive's descriptor, although valid, is refused like a null one: the result is an empty
    // list and no command is sent.
    ListPtr from_drive(SC_CreateAllPhysicalDeviceDescriptorList(drives->head->descriptor));
    ASSERT_NE(from_drive, nullptr);
    EXPECT_EQ(from_drive->head, nullptr);
    ListPtr from_null(SC_CreateAllPhysicalDeviceDescriptorList(nullptr));
    ASSERT_NE(from_null, nullptr);
    EXPECT_EQ(from_null->head, nullptr);
    EXPECT_TRUE(journal().commands.empty());
}

TEST_F(Ciss, SingleLogicalDescriptorReadsNoReport) {
    DescriptorPtr d(SC_CreateSingleLogicalDeviceDescriptor(controller_, 0x1234));
    ASSERT_NE(d, nullptr);
    // The same built address as for a volume missing from a report, since this call does not look
    // whether the volume exists.
    EXPECT_EQ(props(d.get()), unlisted_volume(0x1234));
    EXPECT_TRUE(journal().commands.empty());
    // A null controller gives a null pointer here, while the list builders return an empty list.
    EXPECT_EQ(SC_CreateSingleLogicalDeviceDescriptor(nullptr, 1), nullptr);
}

// Patched entries shorter than what goes into them are filled only as far as they reach.
TEST_F(Ciss, ShortEntriesAreNeverWrittenPast) {
    std::vector<uint8_t> uuid(16);
    for (size_t i = 0; i < 16; ++i) uuid[i] = static_cast<uint8_t>(sim::defaults::kUuidSeed + i);
    // The short entries come last, so a write past them leaves the heap block.
    const DescriptorBytes bytes = DescriptorBytes()
                                      .entry(0, {sim::defaults::kPcieEid, sim::defaults::kI2cEid})
                                      .entry(1, uuid)
                                      .entry(2, {2, 0})
                                      .entry(5, {1})
                                      .entry(6, {0xFF})
                                      .entry(3, {0, 0, 0, 1, 0, 0});
    DescriptorPtr controller(bytes.heap());
    const size_t size = bytes.bytes.size();
    // Entry 3 was added last, so the final 6 bytes of a descriptor are its protocol address.
    auto tail = [&](const SC_DEVICE_DESCRIPTOR* d) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(d);
        return std::vector<uint8_t>(p + size - 6, p + size);
    };
    auto check = [&](SC_DEVICE_LIST* list, const std::vector<uint8_t>& address, uint8_t kind, uint8_t number) {
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->head, nullptr);
        const SC_DEVICE_DESCRIPTOR* d = list->head->descriptor;
        // The new descriptor keeps the size of the controller's: short entries are filled as far
        // as they go and not enlarged.
        EXPECT_EQ(SC_GetDeviceDescriptorSize(d), size);
        EXPECT_EQ(tail(d), address);
        uint8_t v = 0;
        // Reads with a one-byte buffer to match the shortened entry, so of a two-byte number just
        // the low byte remains.
        EXPECT_EQ(SC_GetDeviceSystemProperty(d, 5, &v, 1), 0u);
        EXPECT_EQ(v, kind);
        EXPECT_EQ(SC_GetDeviceSystemProperty(d, 6, &v, 1), 0u);
        EXPECT_EQ(v, number);
    };
    const Lun drive = ctrl().physical()[0]->entry.lun();
    {
        SCOPED_TRACE("all physical");
        ListPtr list(SC_CreateAllPhysicalDeviceDescriptorList(controller.get()));
        // Mode 3 and two of the eight LUN bytes fit; the other six are dropped.
        check(list.get(), {0, 0, 0, 3, drive[0], drive[1]}, 2, 0);
    }
    {
        SCOPED_TRACE("all logical");
        const Lun ld = ctrl().logical()[0]->entry.lun();
        ListPtr list(SC_CreateAllLogicalDeviceDescriptorList(controller.get()));
        check(list.get(), {0, 0, 0, 5, ld[0], ld[1]}, 9, 0);
    }
    {
        SCOPED_TRACE("logical by number, not listed");
        const uint16_t numbers[] = {0x0203};
        ListPtr list(SC_CreateLogicalDeviceDescriptorList(controller.get(), numbers, 1));
        // 0x0203 is stored low byte first as 03 02, and the 0x40 of the built address no longer
        // fits. The number entry keeps 0x03.
        check(list.get(), {0, 0, 0, 5, 0x03, 0x02}, 9, 0x03);
    }
    {
        SCOPED_TRACE("drive by number, not listed");
        const uint16_t numbers[] = {0x0102};
        ListPtr list(SC_CreatePhysicalDriveDescriptorList(controller.get(), numbers, 1));
        // The unlisted mode 2 with a zero LUN and kind 1; of the number 0x0102 the low byte 0x02
        // is left.
        check(list.get(), {0, 0, 0, 2, 0, 0}, 1, 0x02);
    }
    DescriptorPtr single(SC_CreateSingleLogicalDeviceDescriptor(controller.get(), 0x0405));
    ASSERT_NE(single, nullptr);
    // The single-descriptor call must respect the same limits: 0x0405 leaves 05 04 after mode 5.
    EXPECT_EQ(tail(single.get()), (std::vector<uint8_t>{0, 0, 0, 5, 0x05, 0x04}));
}

}  // namespace
