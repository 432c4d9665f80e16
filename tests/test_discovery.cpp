// Controller discovery from the MCTP device list: pairing of the two media, the
// controller descriptor byte for byte, the discovery log, and the port's bounds.
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "korvane.h"
#include "kv_test.h"

namespace {

using kvtest::DescriptorPtr;
using sim::DeviceEntry;

// unique_ptr calls its deleter only for a pointer that is not null, so a ListPtr can hold the
// result of a creation that gave nothing.
struct ListFree {
    void operator()(SC_DEVICE_LIST* l) const { SC_DestroyDeviceDescriptorList(l); }
};
using ListPtr = std::unique_ptr<SC_DEVICE_LIST, ListFree>;

// The two ID bytes in the order property 0 returns them, PCIe first. In the tests below 0 stands
// for a medium the controller does not have, and the defaulted comparison lets whole vectors of
// these be compared.
struct Eids {
    uint8_t pcie, i2c;
    bool operator==(const Eids&) const = default;
};

// Turns a list into its endpoint IDs in node order by asking each descriptor for property 0 with a
// length of 2. A null list gives an empty vector, so callers may compare the result without
// checking the pointer first. A read that wrote nothing would show as {0, 0} next to the failed
// expectation.
std::vector<Eids> eids(SC_DEVICE_LIST* list) {
    std::vector<Eids> out;
    for (SC_DEVICE_LIST_NODE* n = list ? list->head : nullptr; n; n = n->next) {
        uint8_t ids[2] = {};
        EXPECT_EQ(SC_GetDeviceSystemProperty(n->descriptor, 0, ids, 2), 0u);
        out.push_back({ids[0], ids[1]});
    }
    return out;
}

// Copies as many bytes as the descriptor says it has, so comparing the result checks the length
// along with the content.
std::vector<uint8_t> bytes_of(const SC_DEVICE_DESCRIPTOR* d) {
    const auto* p = reinterpret_cast<const uint8_t*>(d);
    return std::vector<uint8_t>(p, p + SC_GetDeviceDescriptorSize(d));
}

class Discovery : public kvtest::LogTest {
protected:
    // gtest runs this once per test and not once per table row, so tests that loop over cases
    // reset the simulator again themselves.
    void SetUp() override {
        kvtest::LogTest::SetUp();
        sim::reset();
    }
    void add(const DeviceEntry& e) { sim::model().add_entry(e); }
    // Two entries pair up when seed and phys both agree, so tests steer the pairing with these two
    // arguments. The seed is the first UUID byte and the others count up from it: 0x40 gives 40,
    // 41 and so on to 4f.
    static DeviceEntry entry(uint32_t medium, uint8_t eid, uint8_t seed, uint32_t phys = 0x0300) {
        return DeviceEntry().medium(medium).eid(eid).uuid(sim::make_uuid(seed)).phys_addr(phys);
    }
    // Lines of the walk (those that begin "device[").
    static std::vector<std::string> walk() {
        std::vector<std::string> out;
        // With position 0, rfind is a prefix test. It keeps the decisions taken per device, in
        // order, and drops the device count and the field dumps, which begin with "Found".
        for (const auto& l : kvtest::captured())
            if (l.text.rfind("device[", 0) == 0) out.push_back(l.text);
        return out;
    }
};

TEST_F(Discovery, ControllerDescriptorByteForByte) {
    add(entry(sim::kPCIe, 0x0A, 0x40));
    add(entry(sim::kI2C, 0x1A, 0x40));
    ListPtr list(SC_CreateControllerDescriptorList());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->head, nullptr);
    // Head and tail are the same node, so the two media of the controller ended up in one
    // descriptor.
    EXPECT_EQ(list->head, list->tail);
    // After a 2-byte total that counts itself, each entry is an id byte, a little-endian 16-bit
    // length and that many data bytes. The sizes add up as 2 + 5 + 19 + 5 + 19 + 5 + 5 + 11 = 71,
    // which is 0x47. An added or resized entry changes the first byte too.
    const std::vector<uint8_t> expected = {
        0x47, 0x00,                                                                    // total size 71
        0x00, 0x02, 0x00, 0x0A, 0x1A,                                                  // endpoint IDs
        0x01, 0x10, 0x00, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,  // device node
        0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,                                            //   = UUID
        0x02, 0x02, 0x00, 0x02, 0x00,                                                  // protocol 2
        0x03, 0x10, 0x00, 0,    0,    0,    0x01, 0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,                                // address mode 1
        0x05, 0x02, 0x00, 0x01, 0x00,                                   // kind 1
        0x06, 0x02, 0x00, 0xFF, 0xFF,                                   // number 0xFFFF
        0x41, 0x08, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,  // no PCI location
    };
    EXPECT_EQ(bytes_of(list->head->descriptor), expected);
}

// The tag in the log is the list index and the hexadecimal EID, so the partner in slot 1 appears
// as [1/1a] inside the line of device 0. The walk is compared as a whole, so a line of its own for
// device 1 would fail the test.
TEST_F(Discovery, AdjacentPairGivesOneDescriptorWithoutALineForThePair) {
    struct Case {
        const char* name;
        uint32_t first, second;
        Eids ids;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"PCIe then I2C",
         sim::kPCIe,
         sim::kI2C,
         {0x0A, 0x1A},
         {"device[0/0a]: Found VENDOR Pellora Controller device\n", "device[0/0a]: Found PCI/VDM EID\n",
          "device[0/0a]: Found I2C pair [1/1a]\n"}},
        {"I2C then PCIe",
         sim::kI2C,
         sim::kPCIe,
         {0x1A, 0x0A},
         {"device[0/0a]: Found VENDOR Pellora Controller device\n", "device[0/0a]: Found I2C EID\n",
          "device[0/0a]: Found PCI/VDM pair [1/1a]\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        // walk() reads the whole captured log, so lines from the case before have to go first.
        kvtest::captured().clear();
        // The first entry has EID 0x0A in both cases, whatever its medium. With I2C first the
        // expected result is {0x1A, 0x0A}: an ID goes to the slot of its medium, not to the slot
        // of its list position.
        add(entry(c.first, 0x0A, 0x40));
        add(entry(c.second, 0x1A, 0x40));
        ListPtr list(SC_CreateControllerDescriptorList());
        EXPECT_EQ(eids(list.get()), std::vector<Eids>{c.ids});
        EXPECT_EQ(walk(), c.lines);
    }
}

// The partner is looked for through the rest of the list, not just in the next slot. Unlike an
// adjacent partner it is still visited by the walk later; having been zeroed, it then fails the
// vendor check, which keeps the controller from getting a second descriptor.
TEST_F(Discovery, SeparatedPairGivesOneDescriptor) {
    add(entry(sim::kPCIe, 0x0A, 0x40));
    add(entry(sim::kPCIe, 0x0B, 0x50).vendor(0x1234));
    add(entry(sim::kI2C, 0x1A, 0x40));
    ListPtr list(SC_CreateControllerDescriptorList());
    EXPECT_EQ(eids(list.get()), (std::vector<Eids>{{0x0A, 0x1A}}));
    const std::vector<std::string> lines = {
        "device[0/0a]: Found VENDOR Pellora Controller device\n",
        "device[0/0a]: Found PCI/VDM EID\n",
        "device[0/0a]: Found I2C pair [2/1a]\n",
        "device[1/0b]: Not a VENDOR Pellora Controller, ignoring...\n",
        "device[2/00]: Not a VENDOR Pellora Controller, ignoring...\n",  // the used-up pair, zeroed
    };
    EXPECT_EQ(walk(), lines);
}

TEST_F(Discovery, PairsNeedTheSameUuidAndPhysicalAddress) {
    struct Case {
        const char* name;
        std::vector<DeviceEntry> entries;
        std::vector<Eids> ids;
    };
    // The first matching entry further on becomes the partner, and each entry is used once. With
    // 0x0A, 0x1A and 0x1B all alike, 0x0A takes 0x1A and 0x1B is left to stand alone as {0, 0x1B}.
    // Two PCIe entries that match still pair, and the second ID then fills the I2C slot.
    // Descriptors come in the order of the first entry of each pair.
    const Case cases[] = {
        {"different physical address",
         {entry(sim::kPCIe, 0x0A, 0x40, 0x0300), entry(sim::kI2C, 0x1A, 0x40, 0x0301)},
         {{0x0A, 0}, {0, 0x1A}}},
        {"different UUID", {entry(sim::kI2C, 0x1A, 0x40), entry(sim::kPCIe, 0x0A, 0x41)}, {{0, 0x1A}, {0x0A, 0}}},
        {"a second candidate is a controller of its own",
         {entry(sim::kPCIe, 0x0A, 0x40), entry(sim::kI2C, 0x1A, 0x40), entry(sim::kI2C, 0x1B, 0x40)},
         {{0x0A, 0x1A}, {0, 0x1B}}},
        {"the pair's medium does not matter",
         {entry(sim::kPCIe, 0x0A, 0x40), entry(sim::kPCIe, 0x0B, 0x40)},
         {{0x0A, 0x0B}}},
        {"two controllers",
         {entry(sim::kPCIe, 0x0A, 0x40), entry(sim::kPCIe, 0x0B, 0x50), entry(sim::kI2C, 0x1B, 0x50),
          entry(sim::kI2C, 0x1A, 0x40)},
         {{0x0A, 0x1A}, {0x0B, 0x1B}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        for (const auto& e : c.entries) add(e);
        ListPtr list(SC_CreateControllerDescriptorList());
        EXPECT_EQ(eids(list.get()), c.ids);
    }
    // The first case is run again on a cleared log. Otherwise the lines it already wrote inside
    // the loop would satisfy the two checks below.
    sim::reset();
    kvtest::captured().clear();
    add(entry(sim::kPCIe, 0x0A, 0x40, 0x0300));
    add(entry(sim::kI2C, 0x1A, 0x40, 0x0301));
    ListPtr list(SC_CreateControllerDescriptorList());
    EXPECT_TRUE(kvtest::logged("device[0/0a]: Did not find I2C pair\n"));
    EXPECT_TRUE(kvtest::logged("device[1/1a]: Did not find PCI pair\n"));
}

TEST_F(Discovery, UnknownMediumGivesNoDescriptor) {
    add(entry(3, 0x0A, 0x40));
    add(entry(0, 0x0B, 0x41));
    ListPtr list(SC_CreateControllerDescriptorList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->head, nullptr);
    // logged() is given only a text, so the level is checked by hand: the flag becomes true only
    // if the line was written, and written at level 1.
    bool logged = false;
    for (const auto& l : kvtest::captured())
        if (l.text == "device[0/0a]: Unknown MediumType, ignoring...\n") logged = l.level == 1;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(kvtest::logged("device[1/0b]: Unknown MediumType, ignoring...\n"));
}

TEST_F(Discovery, LogsEveryEntryFieldByField) {
    DeviceEntry e = entry(sim::kPCIe, 0x0A, 0x40, 0x12345);
    e.byte(0, 0x01).byte(1, 0x02);
    // Each byte gets its own offset as its value, so the dump shows where a field was read from:
    // .Discovered prints 1b, which is offset 27. Bytes 170 and 171 are left out on purpose. They
    // hold the vendor ID printed as [05,90], and overwriting them would make the entry fail the
    // vendor check.
    for (size_t i = 27; i <= 38; ++i) e.byte(i, static_cast<uint8_t>(i));
    for (size_t i = 159; i <= 169; ++i) e.byte(i, static_cast<uint8_t>(i));
    for (size_t i = 172; i <= 178; ++i) e.byte(i, static_cast<uint8_t>(i));
    add(e);
    ListPtr list(SC_CreateControllerDescriptorList());
    // Stops here if the log is too short, since the lines below index its first two elements.
    ASSERT_GE(kvtest::captured().size(), 2u);
    EXPECT_EQ(kvtest::captured()[0].text, "Found 1 MCTP devices\n");
    EXPECT_EQ(kvtest::captured()[0].level, 3u);
    EXPECT_EQ(kvtest::captured()[1].level, 3u);
    EXPECT_EQ(kvtest::captured()[1].text,
              "Found MCTP device[0]\n"
              "  .Data_Assigned...01\n"
              "  .BusOwner........02\n"
              "  .MediumType......2\n"
              "  .PhysAddr........12345\n"
              "  .EID.............0a\n"
              "  .UUID............[40,41,42,43,44,45,46,47,48,49,4a,4b,4c,4d,4e,4f]\n"
              "  .Discovered......1b\n"
              "  .isBridge........1c\n"
              "  .PoolSize........1d\n"
              "  .StartingEID.....1e\n"
              "  .Version\n"
              "    [0]............[1f,20,21,22]\n"
              "    [1]............[23,24,25,26]\n"
              "  .MsgTypes........[9f,a0,a1,a2,a3,a4,a5,a6,a7,a8]\n"
              "  .isStaticEID.....a9\n"
              "  .PCIVendorID.....[05,90]\n"
              "  .IANAEnterNum....[ac,ad,ae,af]\n"
              "  .DeviceIDs.......[b0,b1]\n");
    // The filler bytes do not disturb discovery: the entry is still a controller, one without an
    // I2C partner.
    EXPECT_EQ(eids(list.get()), (std::vector<Eids>{{0x0A, 0}}));
}

TEST_F(Discovery, DeviceCountBoundedByTheBufferAndTheBytesReturned) {
    struct Case {
        const char* name;
        uint32_t reported;
        const char* line;
        size_t controllers;
    };
    // The device count is the reported size divided by the 179 bytes of an entry, rounded down and
    // capped at 64. So 17900 gives 100 and is cut to 64, 458 gives 2 with 100 bytes over, and 178
    // gives 0. In the first case only the 3 entries added below yield controllers; the other 61
    // counted slots yield none.
    const Case cases[] = {
        {"size beyond the 64 entries of the buffer", 179 * 100, "Found 64 MCTP devices\n", 3},
        {"size of two entries and a part", 179 * 2 + 100, "Found 2 MCTP devices\n", 2},
        {"size below one entry", 178, "Found 0 MCTP devices\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        kvtest::captured().clear();
        // Seeds 0x40, 0x50 and 0x60 give three different UUIDs. With equal ones two of the PCIe
        // entries would pair and the number of controllers would be too low.
        for (uint8_t i = 0; i < 3; ++i)
            add(entry(sim::kPCIe, static_cast<uint8_t>(0x0A + i), static_cast<uint8_t>(0x40 + 0x10 * i)));
        sim::model().dev_list_size = c.reported;
        ListPtr list(SC_CreateControllerDescriptorList());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(eids(list.get()).size(), c.controllers);
        ASSERT_FALSE(kvtest::captured().empty());
        EXPECT_EQ(kvtest::captured()[0].text, c.line);
        // The library is offered the whole buffer whatever it reports back: 64 entries of 179
        // bytes are 11456.
        EXPECT_EQ(sim::model().journal.dev_list_reads, std::vector<uint32_t>{11456});
    }
}

TEST_F(Discovery, MctpLibraryFailureGivesAnEmptyList) {
    add(entry(sim::kPCIe, 0x0A, 0x40));
    sim::model().dev_list_rc = 7;
    ListPtr list(SC_CreateControllerDescriptorList());
    // A failed read still gives a list object, so callers tell "no controllers" by the null head
    // and not by a null list.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->head, nullptr);
    // Exactly one line means that neither a device count nor a walk followed the error. The
    // library's return code is carried in its text.
    ASSERT_EQ(kvtest::captured().size(), 1u);
    EXPECT_EQ(kvtest::captured()[0].text, "Error: mctp_get_dev_list = 7\n");
    EXPECT_EQ(kvtest::captured()[0].level, 1u);
}

TEST_F(Discovery, ReadAfreshOnEveryCall) {
    add(entry(sim::kPCIe, 0x0A, 0x40));
    ListPtr first(SC_CreateControllerDescriptorList());
    // The first list is still alive while the simulated devices change. It has to keep reporting
    // 0x0A, which shows that its descriptors do not refer back to the device list they came from.
    sim::model().device_list.clear();
    add(entry(sim::kI2C, 0x1B, 0x50));
    ListPtr second(SC_CreateControllerDescriptorList());
    EXPECT_EQ(eids(first.get()), (std::vector<Eids>{{0x0A, 0}}));
    EXPECT_EQ(eids(second.get()), (std::vector<Eids>{{0, 0x1B}}));
    EXPECT_EQ(sim::model().journal.dev_list_reads.size(), 2u);
}

// A command goes to PCIe when the controller has an ID there and to I2C only when the PCIe ID is
// 0. The journal has to hold a single message, so the other medium is not tried as well when the
// first send works.
TEST_F(Discovery, CommandsTakeTheMediumTheControllerHas) {
    struct Case {
        const char* name;
        uint8_t pcie, i2c;
        uint32_t medium;
        uint8_t eid;
    };
    const Case cases[] = {
        {"both: PCIe first", 0x0A, 0x1A, sim::kPCIe, 0x0A},
        {"PCIe only", 0x0A, 0, sim::kPCIe, 0x0A},
        {"I2C only", 0, 0x1A, sim::kI2C, 0x1A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        sim::model().add_controller(c.pcie, c.i2c, sim::make_uuid(0x40), 0x0300);
        ListPtr list(SC_CreateControllerDescriptorList());
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->head, nullptr);
        uint8_t data[16];
        // The empty braces zero the fields that are not set below.
        bmic_request r{};
        r.command = 0x11;
        r.buffer = data;
        r.buffer_size = sizeof data;
        EXPECT_EQ(SC_ExecuteBMICCommand(list->head->descriptor, &r), 0u);
        ASSERT_EQ(sim::model().journal.messages.size(), 1u);
        EXPECT_EQ(sim::model().journal.messages[0].medium, c.medium);
        EXPECT_EQ(sim::model().journal.messages[0].eid, c.eid);
    }
}

TEST_F(Discovery, PortListsAndAnswers) {
    ListPtr hba(SC_CreateHostBusAdapterDescriptorList());
    ASSERT_NE(hba, nullptr);
    EXPECT_EQ(hba->head, nullptr);
    ListPtr volumes(SC_CreateStorageVolumeDeviceDescriptorList());
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(volumes->head, nullptr);
    // Starts from a value that is not null, so the check for nullptr proves that the call wrote
    // its output. The pointer is never dereferenced.
    SC_STORAGE_EXTENT** extents = reinterpret_cast<SC_STORAGE_EXTENT**>(0x1);
    EXPECT_EQ(SC_CreateStorageExtentArray(nullptr, &extents), 0u);
    EXPECT_EQ(extents, nullptr);
    uint8_t info[64] = {};
    EXPECT_EQ(SC_GetStorageVolumeInformation(nullptr, info), 0u);
    SC_NVME_DRIVE_LIST* nvme = nullptr;
    EXPECT_EQ(SC_GetSystemNVMeDriveList(&nvme), 0u);
    EXPECT_EQ(SC_GetCurrentProcessID(), 0u);
    SC_Sleep(60000);  // returns at once
}

// ---- endpoint IDs of a controller data area

class EndpointIds : public kvtest::CdaTest {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests below can rely
    // on an initialized area.
    void SetUp() override {
        kvtest::CdaTest::SetUp();
        ASSERT_EQ(init(), 1u);
    }
    // The 0xEE start values would show an ID that the call left unwritten, which a start value of
    // 0 could not: 0 is a legitimate answer.
    Eids get() {
        Eids e{0xEE, 0xEE};
        EXPECT_EQ(OV_GetMCTPDeviceEndpointIDs(cda(), &e.pcie, &e.i2c), 1u);
        return e;
    }
    // One BMIC read through the area's descriptor.
    uint32_t command(uint32_t* result = nullptr) {
        uint8_t data[16];
        bmic_request r{};
        r.command = 0x11;
        r.buffer = data;
        r.buffer_size = sizeof data;
        const uint32_t rc = SC_ExecuteBMICCommand(OV_GetControllerDeviceDescriptor(cda()), &r);
        if (result) *result = r.result;
        return rc;
    }
};

TEST_F(EndpointIds, GetAndSetThroughTheArea) {
    EXPECT_EQ(get(), (Eids{sim::defaults::kPcieEid, sim::defaults::kI2cEid}));
    // Both outputs are optional, and the return value still says whether the IDs can be read.
    EXPECT_EQ(OV_GetMCTPDeviceEndpointIDs(cda(), nullptr, nullptr), 1u);

    EXPECT_EQ(OV_SetMCTPDeviceVDMEndpointID(cda(), 0x0B), 1u);
    EXPECT_EQ(get(), (Eids{0x0B, sim::defaults::kI2cEid}));
    EXPECT_EQ(OV_SetMCTPDeviceEndpointIDs(cda(), 0x21, 0x31), 1u);
    EXPECT_EQ(get(), (Eids{0x21, 0x31}));
    EXPECT_EQ(OV_SetMCTPDeviceI2CEndpointID(cda(), 0x32), 1u);
    EXPECT_EQ(get(), (Eids{0x21, 0x32}));

    // The area changed its own copy; the discovered descriptor is untouched.
    uint8_t ids[2];
    ASSERT_EQ(SC_GetDeviceSystemProperty(controller_, 0, ids, 2), 0u);
    EXPECT_EQ(ids[0], sim::defaults::kPcieEid);
    EXPECT_EQ(ids[1], sim::defaults::kI2cEid);

    // Later commands go to the new IDs: I2C 0x1A again, PCIe 0x21 unknown to the controller.
    EXPECT_EQ(OV_SetMCTPDeviceI2CEndpointID(cda(), sim::defaults::kI2cEid), 1u);
    EXPECT_EQ(command(), 0u);
    // One command leaves two messages. The send to PCIe 0x21 comes first and fails, then the same
    // command goes to the I2C ID. The caller sees just the final 0, so the journal is the only
    // place where the fallback shows.
    ASSERT_EQ(journal().messages.size(), 2u);
    EXPECT_EQ(journal().messages[0].medium, sim::kPCIe);
    EXPECT_EQ(journal().messages[0].eid, 0x21);
    EXPECT_EQ(journal().messages[1].medium, sim::kI2C);
    EXPECT_EQ(journal().messages[1].eid, sim::defaults::kI2cEid);
}

TEST_F(EndpointIds, I2CZeroLeavesPCIeOnly) {
    // An I2C ID of 0 is stored like another value, but it takes the medium out of use for the
    // commands that follow.
    EXPECT_EQ(OV_SetMCTPDeviceI2CEndpointID(cda(), 0), 1u);
    EXPECT_EQ(get(), (Eids{sim::defaults::kPcieEid, 0}));
    EXPECT_EQ(command(), 0u);
    ASSERT_EQ(journal().messages.size(), 1u);
    EXPECT_EQ(journal().messages[0].medium, sim::kPCIe);

    // A failed PCIe send has no I2C to fall back to.
    sim::model().clear_journal();
    sim::model().inject({sim::FaultKind::kSendFail, 1, sim::kPCIe, 0x21});
    uint32_t result = 0;
    EXPECT_EQ(command(&result), 1u);
    // The injected code 0x21 comes back in the low byte of the result, under 0x40000000.
    EXPECT_EQ(result, 0x40000021u);
    ASSERT_EQ(journal().messages.size(), 1u);
    EXPECT_EQ(journal().messages[0].medium, sim::kPCIe);

    // With PCIe 0 too the controller is out of reach and nothing is sent.
    sim::model().clear_journal();
    EXPECT_EQ(OV_SetMCTPDeviceVDMEndpointID(cda(), 0), 1u);
    EXPECT_EQ(command(&result), 1u);
    // With no medium left the low byte is 0xFF, which sets this failure apart from a send that was
    // tried and went wrong.
    EXPECT_EQ(result, 0x400000FFu);
    // A request made through the area meets the same end, and the empty journal below covers both
    // calls.
    EXPECT_EQ(OV_RequestSenseSubsystemParametersBuffer(cda()), 0u);
    EXPECT_TRUE(journal().messages.empty());
}

TEST_F(EndpointIds, EntryShapes) {
    // The UUID is that of the simulated default controller, so the hand-made descriptors differ
    // from a discovered one in the id-0 entry alone.
    std::vector<uint8_t> uuid(16);
    for (size_t i = 0; i < 16; ++i) uuid[i] = static_cast<uint8_t>(sim::defaults::kUuidSeed + i);
    // Builds a descriptor whose id-0 entry has the given bytes, or that lacks the entry when ids
    // is empty. The total is written last, since it depends on how long that entry turned out.
    auto with_ids = [&](std::optional<std::vector<uint8_t>> ids) {
        kvtest::DescriptorBytes d = kvtest::controller_descriptor(0, 0, uuid);
        kvtest::DescriptorBytes out;
        if (ids) out.entry(0, *ids);
        // The other entries as discovery builds them (skip the 2-byte id-0 entry).
        const size_t skip = 2 + 3 + 2;
        out.bytes.insert(out.bytes.end(), d.bytes.begin() + static_cast<std::ptrdiff_t>(skip), d.bytes.end());
        return out.total(static_cast<uint16_t>(out.bytes.size()));
    };
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> ids;
        uint32_t get, set;
        Eids read;
    };
    // Reading copes with a single byte, giving 0 for I2C, while the setters want exactly two
    // bytes. They refuse the one-byte entry even for the PCIe ID that it does hold. With three
    // bytes or no entry, reading fails as well and leaves the outputs at 0xEE.
    const Case cases[] = {
        {"one byte: I2C reads as 0", std::vector<uint8_t>{sim::defaults::kPcieEid}, 1, 0, {sim::defaults::kPcieEid, 0}},
        {"three bytes", std::vector<uint8_t>{sim::defaults::kPcieEid, sim::defaults::kI2cEid, 7}, 0, 0, {0xEE, 0xEE}},
        {"no entry", std::nullopt, 0, 0, {0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp or the case before has left the area initialized, so it is taken down before it is
        // built on the next descriptor.
        OV_UnInitializeCDA(cda());
        DescriptorPtr d(with_ids(c.ids).heap());
        OV_InitializeCDA(cda(), d.get());
        Eids e{0xEE, 0xEE};
        EXPECT_EQ(OV_GetMCTPDeviceEndpointIDs(cda(), &e.pcie, &e.i2c), c.get);
        EXPECT_EQ(e, c.read);
        EXPECT_EQ(OV_SetMCTPDeviceVDMEndpointID(cda(), 0x0B), c.set);
        EXPECT_EQ(OV_SetMCTPDeviceI2CEndpointID(cda(), 0x0C), c.set);
        EXPECT_EQ(OV_SetMCTPDeviceEndpointIDs(cda(), 0x0B, 0x0C), c.set);
        // Nothing changed: the ID bytes are as they were.
        if (c.ids) {
            // Asks for exactly the length the entry was given, as one or three bytes are expected
            // here and not two.
            std::vector<uint8_t> now(c.ids->size());
            EXPECT_EQ(SC_GetDeviceSystemProperty(OV_GetControllerDeviceDescriptor(cda()), 0, now.data(),
                                                 static_cast<uint32_t>(now.size())),
                      0u);
            EXPECT_EQ(now, *c.ids);
        }
    }
    EXPECT_EQ(OV_GetMCTPDeviceEndpointIDs(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(OV_SetMCTPDeviceEndpointIDs(nullptr, 1, 2), 0u);
}

// The function wants room for its longest label whatever the number. "Logical Drive 65536" has 19
// characters and needs 20 bytes with the terminator, so a size of 19 is refused even for drive 5,
// whose label would take 16.
TEST(DefaultLabel, LogicalDriveNumberPlusOne) {
    char buffer[24];
    // The fill character marks bytes that were not written, both past the given size and after a
    // refusal.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(_OV_GetLogicalDriveDefaultLabel(0, buffer, 20), 1u);
    EXPECT_STREQ(buffer, "Logical Drive 1");
    EXPECT_EQ(buffer[19], 0);  // zeroed over the whole size
    EXPECT_EQ(buffer[20], '#');
    // The 1 is added in more than 16 bits: 0xFFFF gives 65536 and does not wrap to 0.
    EXPECT_EQ(_OV_GetLogicalDriveDefaultLabel(0xFFFF, buffer, 20), 1u);
    EXPECT_STREQ(buffer, "Logical Drive 65536");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(_OV_GetLogicalDriveDefaultLabel(5, buffer, 19), 0u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(_OV_GetLogicalDriveDefaultLabel(5, nullptr, 24), 0u);
}

}  // namespace
