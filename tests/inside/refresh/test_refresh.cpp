// What a refresh costs on the wire: a re-enumeration reads each buffer once,
// the logical report included, which the remote-volume records and the
// logical-drive descriptors share for the length of the re-enumeration only.
#include <set>
#include <string>

#include "config_fixture.h"
#include "korvn_cda.h"
#include "kv_test.h"

namespace {

class Refresh : public kvtest::CdaTest {
protected:
    void SetUp() override {
        CdaTest::SetUp();
        sim::config::lay_out_arrays(ctrl());  // logical drives 0, 1 and 3 with their drives
    }
    // A buffer as the wire names it: the command block without the BMIC
    // transfer length, and the LUN it goes to.
    static std::string key(const sim::Command& c) {
        sim::Cdb cdb = c.cdb;
        if (c.is_bmic()) cdb[7] = cdb[8] = 0;
        return std::string(cdb.begin(), cdb.end()) + std::string(c.lun.begin(), c.lun.end());
    }
    // The LUN address (property 3, bytes 4-11) of the descriptor the area keeps
    // for a logical drive.
    std::string lun_of_logical_drive(uint16_t ld) {
        const SC_DEVICE_DESCRIPTOR* d = cda()->ld_record_list[ld].descriptor;
        uint8_t address[16] = {};
        if (d == nullptr || SC_GetDeviceSystemProperty(d, SC_DEVICE_PROPERTY_PROTOCOL_ADDRESS, address, sizeof address))
            return "none";
        return std::string(address + 4, address + 12);
    }
    static std::string lun_in_report(uint16_t ld) {
        const sim::Lun lun = sim::logical_drive(ld).lun();
        return std::string(lun.begin(), lun.end());
    }
};

TEST_F(Refresh, ReenumerationReadsEachBufferOnce) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);
    std::set<std::string> buffers;
    for (const auto& c : journal().commands)
        EXPECT_TRUE(buffers.insert(key(c)).second) << "opcode " << +c.opcode() << " BMIC " << +c.bmic_command();
    EXPECT_EQ(journal().count_opcode(0xC2), 1u);
    // The shared report still gave each logical drive its own address.
    for (uint16_t ld :
         {sim::config::arrays::kSharedLD, sim::config::arrays::kFirstLD, sim::config::arrays::kSingleLD}) {
        SCOPED_TRACE(ld);
        EXPECT_EQ(lun_of_logical_drive(ld), lun_in_report(ld));
    }
}

// A logical report that failed is not kept: the descriptors ask again.
TEST_F(Refresh, AFailedLogicalReportIsAskedForAgain) {
    ASSERT_EQ(init(), 1u);
    int reports = 0;
    ctrl().handler = [&](const sim::Command& c) -> std::optional<sim::Reply> {
        if (c.opcode() == 0xC2 && reports++ == 0) return sim::Reply::illegal_request();
        return std::nullopt;
    };
    ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);
    EXPECT_EQ(journal().count_opcode(0xC2), 2u);
    EXPECT_EQ(lun_of_logical_drive(sim::config::arrays::kSingleLD), lun_in_report(sim::config::arrays::kSingleLD));
}

// Nothing is kept past the re-enumeration: the next list reads the report
// afresh and sees what changed on the controller.
TEST_F(Refresh, TheReportIsNotKeptAfterTheReenumeration) {
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_ReenumerateCDA(cda()), 1u);
    ctrl().add_logical(sim::logical_drive(7));
    sim::model().clear_journal();
    SC_DEVICE_LIST* list = SC_CreateAllLogicalDeviceDescriptorList(controller_);
    ASSERT_NE(list, nullptr);
    size_t count = 0;
    for (SC_DEVICE_LIST_NODE* n = list->head; n; n = n->next) ++count;
    SC_DestroyDeviceDescriptorList(list);
    EXPECT_EQ(journal().count_opcode(0xC2), 1u);
    EXPECT_EQ(count, ctrl().logical().size());
}

}  // namespace
