// Drive erase and sanitize through the controller's erase state buffer, and
// controller events queue by queue, against the simulated controller's erase
// and event models.
#include <string>

#include "cap_fixture.h"
#include "korvane.h"
#include "operations.h"

namespace {

using namespace captest;
namespace er = sim::erase;
namespace ev = sim::events;

constexpr uint16_t kDrive = 5;
constexpr uint8_t kSAS = 2, kSATA = 1;
constexpr uint8_t kDiskPresent = 0x01;
constexpr uint16_t kEraseOperation = 0x10;  // wExtraDeviceFlags bit 4
constexpr uint8_t kEveryErase = 0x17;       // overwrite, block and crypto erase with their companions
// There are nine pattern bits, 0x001 to 0x100. A request must carry exactly one of them, so 0x3
// and 0 are refused, and 0x200 is the first value outside the set.
constexpr uint32_t kAllPatterns = 0x1FF;

// The tests call lay_out() first, then adjust the returned model or the simulated replies, and
// then call init(), so the library discovers the controller with the case's values in place. A
// value changed after init() counts only once the library reads it again.
class Erase : public CapTest {
protected:
    // A controller with drive erase and sanitize (and, when asked, the sanitize
    // lock and online activation), drive 5 present and offering every pattern.
    er::Model& lay_out(uint8_t type = kSAS, bool lock = false, bool sed = false) {
        fresh();
        fx::FeaturePages p;
        if (sed) {
            p.page(0x6, 0x1, fx::page_data(4, {{1, 0x10}}));   // self-encrypting drives
            p.page(0x11, 0x1, fx::page_data(4, {{0, 0x01}}));  // managed SED encryption
        }
        p.page(0x4, 0x1, fx::page_data(4, {{0, 0x04}, {2, 0x01}}));  // sanitize, drive erase
        p.page(0x4, 0x2, fx::page_data(3, {{0, 0x07}, {1, 0x07}, {2, lock ? uint8_t{1} : uint8_t{0}}}));
        p.page(0xE, 0x6, fx::page_data(4, {{1, 0x03}}));  // online activation, enabled
        pages(p);
        // 255 stands for no activation running, so by default the activation check lets an erase
        // through. A case that needs another state overwrites byte 0 after this call and before
        // init().
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        drive(kDrive, type).put_u8(pdr::kDeviceFlags, kDiskPresent).put_u8(pdr::kSanitizeEraseSupport, kEveryErase);
        present(kDrive);
        return er::install(ctrl());
    }
    sim::Buffer& identify_of(uint16_t pd) { return sim::config::pd_identify(ctrl(), pd); }
    // The request words of the last erase write.
    std::vector<uint8_t> last_write() {
        const auto w = journal().bmic(0xE4);
        return w.empty() ? std::vector<uint8_t>{} : w.back()->write_data;
    }
};

TEST_F(Erase, StartWritesOneRequestWordAndEveryOtherWordZero) {
    er::Model& m = lay_out();
    m.support_flags = 0x5A;
    m.set(2, er::kErasing, 0x20, 40);  // another drive's status must not go back as a request
    ASSERT_EQ(init(), 1u);
    ASSERT_EQ(OV_PhysicalDriveSupportsErasePattern(cda(), kDrive) & kAllPatterns, kAllPatterns);
    ASSERT_EQ(OV_CanErasePhysicalDrive(cda(), kDrive, 0x100), 0u);
    ASSERT_EQ(OV_ErasePhysicalDrive(cda(), kDrive, 0x100), 1u);

    const std::vector<uint8_t> w = last_write();
    ASSERT_EQ(w.size(), 1024u) << "664 + 16 words = 696 bytes, in whole 512-byte units";
    EXPECT_EQ(sim::le32(w, er::kOffsetToPhysical), 664u);
    EXPECT_EQ(w[er::kSupportFlags], 0x5A) << "the fixed part goes back as read";
    // 0x00A1 is binary 101 00 001: type 5 in bits 5-7, method 0 in bits 3-4 and request 1 in bits
    // 0-2. Drive 2 must show 0 although the controller reported a running erase for it.
    for (uint16_t pd = 0; pd < 16; ++pd)
        EXPECT_EQ(sim::le16(w, 664 + 2 * pd), pd == kDrive ? 0x00A1 : 0) << "drive " << pd;
    for (size_t i = 664 + 32; i < w.size(); ++i) ASSERT_EQ(w[i], 0) << "byte " << i;

    // The controller queued it: the next check reads the fresh state.
    identify_of(kDrive).put_u16(pdr::kExtraDeviceFlags, kEraseOperation);
    // The decoded value holds the state in bits 0-3 and the erase kind in bits 8-11. Bit 4 is set
    // for this type-5 sanitize; the type-4 row in EraseInformationDecoding leaves it clear.
    const uint64_t info = OV_GetPhysicalDriveEraseInfo(cda(), kDrive);
    EXPECT_EQ(info & 0xF, 1u) << "queued";
    EXPECT_EQ((info >> 8) & 0xF, 4u) << "type-5 sanitize, method 0";
    EXPECT_EQ(info & 0x10, 0x10u);
    EXPECT_EQ(OV_CanErasePhysicalDrive(cda(), kDrive, 0x1), 5u) << "an erase is recorded";
    EXPECT_EQ(OV_CanStopErasePhysicalDrive(cda(), kDrive), 2u) << "a queued sanitize cannot be stopped";
    EXPECT_EQ(OV_StopErasePhysicalDrive(cda(), kDrive), 0u);
    EXPECT_EQ(journal().count_bmic(0xE4), 1u);
}

TEST_F(Erase, StopAndReturnToServiceWriteTheStopWord) {
    struct Case {
        const char* name;
        uint8_t state, code;
        uint32_t check;
        uint8_t ofa_raw = 255;  // no online activation running
    };
    // The first two rows fix the order: a running activation gives 4 even where the sanitize (2)
    // or the missing record (1) would refuse by itself. The code byte keeps the type in bits 5-7,
    // so 0x20 to 0x60 are write erases, 0x88 and 0x90 are type 4, and 0xA8 is type 5, whose
    // failure can be cleared while a type-4 failure gives 3.
    const Case kCases[] = {
        {"activation running, before the sanitize", er::kErasing, 0x90, 4, 3},
        {"activation running, before nothing recorded", er::kNone, 0, 4, 3},
        {"write erase running", er::kErasing, 0x20, 0},
        {"write erase queued", er::kQueued, 0x60, 0},
        {"sanitize running", er::kErasing, 0x90, 2},
        {"write erase completed", er::kCompleted, 0x40, 0},
        {"type-4 sanitize failed", er::kFailed, 0x88, 3},
        {"type-5 sanitize failed", er::kFailed, 0xA8, 0},
        {"aborted", er::kAborted, 0x20, 0},
        {"nothing recorded", er::kNone, 0, 1},
    };
    // A number beyond the drives never reaches drive 5's record.
    er::Model& wrap = lay_out();
    // Drive 5 gets an erase that can be stopped, so 0x10000 + 5 cut to 16 bits would be accepted.
    // The last check of this block shows that the record is stoppable under its proper number, so
    // the refusals come from the range check.
    wrap.set(kDrive, er::kErasing, 0x20, 30);
    identify_of(kDrive).put_u16(pdr::kExtraDeviceFlags, kEraseOperation);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_CanStopErasePhysicalDrive(cda(), 0x10000 + kDrive), 1u);
    EXPECT_EQ(OV_StopErasePhysicalDrive(cda(), 0x10000 + kDrive), 0u);
    EXPECT_EQ(OV_CanStopErasePhysicalDrive(cda(), kDrive), 0u);

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        er::Model& m = lay_out();
        m.set(kDrive, c.state, c.code, 30);
        identify_of(kDrive).put_u16(pdr::kExtraDeviceFlags, kEraseOperation);
        fx().online_firmware_activation_status().put_u8(0, c.ofa_raw);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanStopErasePhysicalDrive(cda(), kDrive), c.check);
        EXPECT_EQ(OV_CanEnableErasedPhysicalDrive(cda(), kDrive), c.check);
        EXPECT_EQ(OV_EnableErasedPhysicalDrive(cda(), kDrive), c.check == 0 ? 1u : 0u);
        if (c.check == 0) {
            EXPECT_EQ(sim::le16(last_write(), 664 + 2 * kDrive), 0x0002);
        } else {
            EXPECT_TRUE(last_write().empty()) << "a refused stop sends nothing";
        }
    }
}

// Each row expects the first reason that applies, not a sum of bits. Rows with two reasons fix the
// order: activation (7) before a locked drive (8), locked before factory state (9), the drive
// number (1) before the security flags, and a recorded erase (5) before a bad pattern (4).
TEST_F(Erase, ChecksInTheirOrder) {
    struct Case {
        const char* name;
        uint8_t type;
        bool lock;
        uint8_t policy;
        uint8_t device_flags;
        uint8_t ofa_raw;
        uint32_t pd;
        uint32_t pattern;
        uint32_t expected;
        uint32_t features = 0;  // dwDriveFeatureFlags, on a controller managing SEDs
        bool recorded = false;  // a write erase queued for the drive
    };
    constexpr uint32_t kSED = 1u << 0, kSecurityLocked = 1u << 5, kFactoryState = 1u << 9;
    // The policy byte has two nibbles: 1 in the low one (0x01) or in the high one (0x10, pending)
    // blocks a sanitize on SATA with 6, while 0x22 does not. Patterns 0x8, 0x20 and 0x100 are
    // sanitizes; 0x4 is a write erase and passes under the lock.
    const Case kCases[] = {
        {"allowed", kSAS, false, 0, kDiskPresent, 255, kDrive, 0x1, 0},
        {"activation running", kSAS, false, 0, kDiskPresent, 3, kDrive, 0x1, 7},
        {"activation delaying does not count", kSAS, false, 0, kDiskPresent, 251, kDrive, 0x1, 0},
        {"drive number 384", kSAS, false, 0, kDiskPresent, 255, 384, 0x1, 1},
        {"drive number that would wrap", kSAS, false, 0, kDiskPresent, 255, 0x10005, 0x1, 1},
        {"failed drive", kSAS, false, 0, 0, 255, kDrive, 0x1, 3},
        {"two pattern bits", kSAS, false, 0, kDiskPresent, 255, kDrive, 0x3, 4},
        {"pattern beyond the nine", kSAS, false, 0, kDiskPresent, 255, kDrive, 0x200, 4},
        {"no pattern", kSAS, false, 0, kDiskPresent, 255, kDrive, 0, 4},
        {"sanitize under lock 1 on SATA", kSATA, true, 0x01, kDiskPresent, 255, kDrive, 0x8, 6},
        {"the last sanitize pattern under lock", kSATA, true, 0x01, kDiskPresent, 255, kDrive, 0x100, 6},
        {"pending lock 1", kSATA, true, 0x10, kDiskPresent, 255, kDrive, 0x20, 6},
        {"write erase under lock", kSATA, true, 0x01, kDiskPresent, 255, kDrive, 0x4, 0},
        {"lock 2 is no lock", kSATA, true, 0x22, kDiskPresent, 255, kDrive, 0x8, 0},
        {"lock on a SAS drive", kSAS, true, 0x01, kDiskPresent, 255, kDrive, 0x8, 0},
        {"activation before a locked SED", kSAS, false, 0, kDiskPresent, 3, kDrive, 0x1, 7, kSED | kSecurityLocked},
        {"security locked, before its factory state", kSAS, false, 0, kDiskPresent, 255, kDrive, 0x1, 8,
         kSED | kSecurityLocked},
        {"SED outside its factory state", kSAS, false, 0, kDiskPresent, 255, kDrive, 0x1, 9, kSED},
        {"SED in its factory state", kSAS, false, 0, kDiskPresent, 255, kDrive, 0x1, 0, kSED | kFactoryState},
        {"drive number 384 on a controller managing SEDs", kSAS, false, 0, kDiskPresent, 255, 384, 0x1, 1, kSED},
        {"an erase recorded", kSAS, false, 0, kDiskPresent, 255, kDrive, 0x1, 5, 0, true},
        {"an erase recorded, before the pattern", kSAS, false, 0, kDiskPresent, 255, kDrive, 0, 5, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        er::Model& m = lay_out(c.type, c.lock, c.features != 0);
        if (c.features) identify_of(kDrive).put_u32(pdr::kDriveFeatureFlags, c.features);
        if (c.recorded) {
            m.set(kDrive, er::kQueued, 0x20, 0);
            identify_of(kDrive).put_u16(pdr::kExtraDeviceFlags, kEraseOperation);
        }
        fx().controller_parameters().put_u8(279, c.policy);
        identify_of(kDrive).put_u8(pdr::kDeviceFlags, c.device_flags);
        fx().online_firmware_activation_status().put_u8(0, c.ofa_raw);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanErasePhysicalDrive(cda(), c.pd, c.pattern), c.expected);
        // The erase call must apply the check itself, since a caller may skip it: one write for
        // code 0 and none for another code.
        EXPECT_EQ(OV_ErasePhysicalDrive(cda(), c.pd, c.pattern), c.expected == 0 ? 1u : 0u);
        EXPECT_EQ(journal().count_bmic(0xE4), c.expected == 0 ? 1u : 0u);
    }
}

TEST_F(Erase, WriteSizeFollowsTheControllersLength) {
    struct Case {
        const char* name;
        uint32_t total, fixed;
        uint16_t max;
        uint32_t offset;
        size_t written;  // 0: nothing written
        uint32_t result;
    };
    // 1000 bytes need two 512-byte units. 65024 is 127 units, the most that fits a 16-bit length;
    // 65025 would need 65536. For 0xFFFFFFFF, adding 511 in 32 bits would wrap to 510 and look
    // tiny. With the offset at 1020, drive 5's word would start at 1030, past 1024. With 300
    // entries from 800 the list would end at 1400, so clearing must stop at the buffer's end.
    const Case kCases[] = {
        {"1,000 bytes round up", 1000, 664, 16, 664, 1024, 1},
        {"1,024 bytes stay", 1024, 664, 16, 664, 1024, 1},
        {"the most one command carries", 65024, 664, 16, 664, 65024, 1},
        {"one byte more cannot be carried", 65025, 664, 16, 664, 0, 0},
        {"the largest length", 0xFFFFFFFF, 664, 16, 664, 0, 0},
        {"total shorter than the fixed part", 300, 664, 16, 100, 512, 1},
        {"drive beyond the entries", 1024, 664, 4, 664, 0, 0},
        {"entries for drives 0-4 only, drive 5 asked", 1024, 664, kDrive, 664, 0, 0},
        {"drive word beyond the buffer", 1024, 664, 16, 1020, 0, 0},
        {"entries past the buffer are not touched", 1024, 664, 300, 800, 1024, 1},
        {"words inside the fixed part are cleared", 1024, 664, 16, 100, 1024, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        er::Model& m = lay_out();
        m.total = c.total;
        m.fixed_length = c.fixed;
        m.max_physical = c.max;
        m.physical_offset = c.offset;
        // Gives drive 2 a non-zero word, so the last check in the loop fails if clearing is left
        // out.
        m.set(2, er::kErasing, 0x20, 40);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_ErasePhysicalDrive(cda(), kDrive, 0x1), c.result);
        const std::vector<uint8_t> w = last_write();
        EXPECT_EQ(w.size(), c.written);
        if (w.empty()) continue;
        EXPECT_EQ(sim::le16(w, c.offset + 2 * kDrive), 0x0021);
        EXPECT_EQ(sim::le16(w, c.offset + 2 * 2), 0) << "no other drive carries a request";
    }

    // A controller that reports no length: the assertion line and no write.
    er::Model& m = lay_out();
    // A length of 0 means the status was not obtained, so there is no fixed part to send back and
    // the write must be dropped.
    m.total = 0;
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ErasePhysicalDrive(cda(), kDrive, 0x1), 0u);
    EXPECT_TRUE(last_write().empty());
    EXPECT_TRUE(
        kvtest::logged("Assertion 'erase_status_buffer.dwTotalStructureLength > 0' failed: Failed to sense "
                       "erase status buffer.\n"));
}

// The call returns 0 for the rejected write, yet the cached data is read again, so later checks do
// not work from what was cached before the attempt.
TEST_F(Erase, FailedWriteStillRefreshesTheArea) {
    lay_out();
    ctrl().set_bmic_error(0xE4, 0, 0, sim::Reply::illegal_request());
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ErasePhysicalDrive(cda(), kDrive, 0x1), 0u);
    // The area was initialized again: identify controller read afresh.
    EXPECT_GE(journal().count_bmic(fx::cmd::kIdentifyController), 1u);
    // Without a controller area the action returns its failure value 0, but the checks must return
    // non-zero, because 0 from a check means allowed.
    EXPECT_EQ(OV_ErasePhysicalDrive(nullptr, kDrive, 0x1), 0u);
    EXPECT_NE(OV_CanErasePhysicalDrive(nullptr, kDrive, 0x1), 0u);
    EXPECT_NE(OV_CanStopErasePhysicalDrive(nullptr, kDrive), 0u);
}

TEST_F(Erase, EraseInformationDecoding) {
    struct Case {
        const char* name;
        uint16_t word;
        uint64_t expected;
    };
    // 0x3762 has 0x37 = 55 in the high byte, type 3 in bits 5-7 and state 2 in bits 0-2, which
    // gives 55 << 16 | 3 << 8 | 2 = 0x370302. A sanitize's kind is 4 plus its method, so 0x93
    // (type 4, method 2, state 3) gives 0x603, and 0xAC (type 5, method 1, state 4) gives 0x514
    // with bit 4 added.
    const Case kCases[] = {
        {"none, type 0", 0x0000, 0x800},
        {"queued write erase 1", 0x0021, 0x101},
        {"erasing 55% type 3", 0x3762, 0x370302},
        {"sanitize type 4 method 2", 0x0093, 0x603},
        {"sanitize type 5 method 1 failed", 0x00AC, 0x514},
        {"state 6 reads as 0", 0x0026, 0x100},
        {"types 6 and 7 have no kind", 0x00C3, 0x003},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        er::Model& m = lay_out();
        m.words[kDrive] = c.word;
        identify_of(kDrive).put_u16(pdr::kExtraDeviceFlags, kEraseOperation);
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_GetPhysicalDriveEraseInfo(cda(), kDrive), c.expected);
    }
    // Without the drive's erase flag nothing is decoded.
    er::Model& m = lay_out();
    m.words[kDrive] = 0x0021;
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetPhysicalDriveEraseInfo(cda(), kDrive), 0u);
    EXPECT_EQ(OV_GetPhysicalDriveEraseInfo(cda(), 384), 0u);
}

// Each test installs the event model before init() and pushes events into numbered queues. An
// event the library returns belongs to the caller and is released with _OV_free.
class Events : public kvtest::CdaTest {};

TEST_F(Events, QueueAddressingAndTheSerialLogFlag) {
    ev::Model& m = ev::install(ctrl());
    ASSERT_EQ(init(), 1u);
    m.push(2, 7, 1, 2, {0xDE, 0xAD});
    m.push(2, 11);
    void* e = OV_GetNextControllerEvent(cda(), 2, 1);
    ASSERT_NE(e, nullptr);
    const auto* b = static_cast<const uint8_t*>(e);
    EXPECT_EQ(b[ev::kClassCode], 7);
    EXPECT_EQ(b[16], 0xDE) << "the record is handed over as read";
    _OV_free(e, __FILE__, __LINE__);
    // Queue 2 appears as 0x20 above a low 1, and asking for serial-log data adds 0x8000. The read
    // without that flag below uses 0x21.
    EXPECT_EQ(journal().bmic(0xD0).back()->bmic_address(), 0x8021u);

    kvtest::captured().clear();
    e = OV_GetNextControllerEvent(cda(), 2, 0);
    ASSERT_NE(e, nullptr) << "an unrequested serial-log event is still returned";
    _OV_free(e, __FILE__, __LINE__);
    EXPECT_EQ(journal().bmic(0xD0).back()->bmic_address(), 0x21u);
    EXPECT_TRUE(
        kvtest::logged("Assertion 'get_serial_log_data == kTrue || next_event->event_class_code != 11' failed: "
                       "We got an unexpected serial log event when we did not request it\n"));

    EXPECT_EQ(OV_GetNextControllerEvent(cda(), 2, 0), nullptr) << "drained";
    const size_t sent = journal().count_bmic(0xD0);
    EXPECT_EQ(OV_GetNextControllerEvent(cda(), 4, 0), nullptr);
    EXPECT_EQ(OV_GetNextControllerEvent(cda(), 0xFFFFFFFF, 1), nullptr);
    EXPECT_EQ(journal().count_bmic(0xD0), sent) << "a bad queue sends nothing";
    EXPECT_EQ(OV_GetNextControllerEvent(nullptr, 0, 0), nullptr);
}

TEST_F(Events, EmptyQueueAndFailedRead) {
    ev::Model& m = ev::install(ctrl());
    ASSERT_EQ(init(), 1u);
    // Code words all zero, the rest not: the queue is empty.
    m.push(0, 0, 0, 0, std::vector<uint8_t>(100, 0xFF));
    EXPECT_EQ(OV_GetNextControllerEvent(cda(), 0, 0), nullptr);
    // Any one code word makes an event.
    m.push(1, 0, 0, 9);
    // The only non-zero code is the third, 9, so looking at the class code alone would take this
    // event for an empty queue.
    void* e = OV_GetNextControllerEvent(cda(), 1, 0);
    EXPECT_NE(e, nullptr);
    _OV_free(e, __FILE__, __LINE__);
    // 0x31 is the address of queue 3 read without serial-log data, so the error hits that read. An
    // event is waiting there, which means the null result comes from the failure and not from an
    // empty queue.
    ctrl().set_bmic_error(0xD0, 0x31, 0, sim::Reply::illegal_request());
    m.push(3, 5);
    EXPECT_EQ(OV_GetNextControllerEvent(cda(), 3, 0), nullptr);
}

}  // namespace
