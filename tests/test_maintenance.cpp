// Controller logs read whole and piecewise, background-activity pause and
// resume, the raw SCSI command, cache-module recovery and the
// online-activation soft reset, against the simulated controller's log model.
#include <string>
#include <vector>

#include "cap_fixture.h"
#include "korvane.h"
#include "maintenance.h"

namespace {

using namespace captest;
namespace lg = sim::logs;

// The size of a log and its content are read with this one opcode; the index tells them apart. The
// selector alone asks for the size, and 0x100 | selector for the content.
constexpr uint8_t kReadLog = 0x77;
// The largest piece of log content asked for in one command. A longer range is split, and each
// further command starts this many bytes higher.
constexpr uint32_t kChunk = 16384;
// The size of one persistent event in bytes. Events lie back to back, so a whole log is a multiple
// of it.
constexpr uint32_t kEvent = 188;

// Buffers from the library go back through its own _OV_free and must not reach plain delete or
// free. unique_ptr skips the call for a null pointer, so a refused read needs no special case.
struct Freed {
    void operator()(void* p) const { _OV_free(p, __FILE__, __LINE__); }
};
using Owned = std::unique_ptr<uint8_t, Freed>;

// Tests call lay_out() first, then init(), then the function under test, and judge it by its
// result and by the commands in the journal. Tests that go through a case table lay the controller
// out anew for each case.
class Maintenance : public CapTest {
protected:
    // Feature pages with the persistent event log and debug token (page 0xC/1),
    // online activation enabled and its soft reset (page 0xE/6); activation idle.
    lg::Model& lay_out(bool token = true, bool events = true, bool soft_reset = true, uint8_t ofa_raw = 255) {
        // The layout starts over, so nothing set for an earlier case carries into the next. The
        // returned log model stays in the caller's hands for filling logs and arranging failures,
        // and several tests change it again after init().
        fresh();
        fx::FeaturePages p;
        p.page(0xC, 0x1,
               fx::page_data(8, {{3, token ? uint8_t{0x80} : uint8_t{0}}, {7, events ? uint8_t{0x01} : uint8_t{0}}}));
        // Byte 1 becomes 0x07 with the soft reset and 0x03 without it, so online activation stays
        // enabled either way and only the reset is withdrawn.
        p.page(0xE, 0x6, fx::page_data(4, {{1, static_cast<uint8_t>(0x03 | (soft_reset ? 0x04 : 0))}}));
        pages(p);
        fx().online_firmware_activation_status().resize(16).put_u8(0, ofa_raw);
        return lg::install(ctrl());
    }
    // The log commands sent, as {index, address, length}.
    std::vector<std::tuple<uint16_t, uint32_t, uint16_t>> log_reads() {
        std::vector<std::tuple<uint16_t, uint32_t, uint16_t>> out;
        // The tuples keep the order of the journal, so comparing the whole vector checks the
        // sequence, the addresses and the number of commands at once.
        for (const sim::Command* c : journal().bmic(kReadLog))
            out.emplace_back(c->bmic_index(), c->bmic_address(), c->bmic_transfer());
        return out;
    }
};

TEST_F(Maintenance, WholeLogsAreReadInSixteenKilobyteCommands) {
    struct Case {
        const char* name;
        void* (*read)(PCDA, uint32_t*);
        uint8_t selector;
    };
    const Case kCases[] = {
        {"crash dump", OV_GetControllerLastCrashDump, lg::kCrashDump},
        {"serial output", OV_GetControllerSerialOutputBuffer, lg::kSerialOutput},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lg::Model& m = lay_out();
        // 40000 bytes are chosen to need two full commands and a short one: 40000 - 2 * 16384 =
        // 7232.
        m.logs[c.selector] = lg::Model::pattern(40000, c.selector);
        ASSERT_EQ(init(), 1u);
        uint32_t size = 0;
        Owned log(static_cast<uint8_t*>(c.read(cda(), &size)));
        ASSERT_NE(log, nullptr);
        ASSERT_EQ(size, 40000u);
        EXPECT_EQ(std::vector<uint8_t>(log.get(), log.get() + size), m.logs[c.selector]);
        // Content index of the selected log; the size query before it uses the bare selector.
        const uint16_t content = static_cast<uint16_t>(0x100 | c.selector);
        const std::vector<std::tuple<uint16_t, uint32_t, uint16_t>> expected = {
            {c.selector, 0, 4}, {content, 0, 16384}, {content, 16384, 16384}, {content, 32768, 7232}};
        // The four-byte size read must come first, because the buffer and the split of the content
        // depend on it.
        EXPECT_EQ(log_reads(), expected);
    }
}

TEST_F(Maintenance, AFailedOrEmptyLogIsNeverReturned) {
    const std::string kNoSize = "Assertion 'success && *n > 0' failed: Failed to get log size\n";
    const std::string kNoBuffer = "Assertion 'debug_log_buffer != ((void *)0)' failed: Failed to allocate debug log\n";
    const std::string kMidway = "Assertion 'success' failed: Failed while reading debug log\n";
    // `reported` replaces the size the controller claims while the log keeps its real length.
    // `fail_content` is the zero-based content read that fails. `reads` counts the size read too:
    // failing content read 1 gives one size read and two content reads, 3 in all.
    struct Case {
        const char* name;
        uint32_t length;
        std::optional<uint32_t> reported;
        bool fail_size;
        std::optional<size_t> fail_content;
        uint32_t size_after;
        size_t reads;
        std::vector<std::string> lines;
    };
    // Without a usable size there is no buffer either, so the first two cases log both messages. A
    // failure during the content logs only its own message, and the buffer read so far is not
    // handed out.
    const Case kCases[] = {
        {"size unreadable", 100, {}, true, {}, 0, 1, {kNoSize, kNoBuffer}},
        {"size 0", 0, {}, false, {}, 0, 1, {kNoSize, kNoBuffer}},
        {"second of three content reads fails", 40000, {}, false, 1, 0, 3, {kMidway}},
        {"first content read fails", 100, {}, false, 0, 0, 2, {kMidway}},
        {"a size beyond what is read whole", 100, 0xFFFFFFFF, false, {}, 0xFFFFFFFF, 1, {kNoBuffer}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lg::Model& m = lay_out();
        m.logs[lg::kSerialOutput] = lg::Model::pattern(c.length);
        if (c.reported) m.reported[lg::kSerialOutput] = *c.reported;
        m.fail_size = c.fail_size;
        m.fail_content_read = c.fail_content;
        ASSERT_EQ(init(), 1u);
        // A value no case expects, so a size the function left untouched would show.
        uint32_t size = 12345;
        EXPECT_EQ(OV_GetControllerSerialOutputBuffer(cda(), &size), nullptr);
        // The size is 0 after a failed read, but an oversized claim of 0xFFFFFFFF stays in place
        // beside the null pointer. Callers must therefore judge by the pointer and not by the
        // size.
        EXPECT_EQ(size, c.size_after);
        EXPECT_EQ(journal().count_bmic(kReadLog), c.reads) << "nothing read after a failure";
        for (const std::string& l : c.lines) EXPECT_TRUE(kvtest::logged(l)) << l;
        // The size message has to precede the buffer message, since the missing buffer follows
        // from the missing size.
        if (c.lines.size() == 2) EXPECT_LT(kvtest::all_log().find(kNoSize), kvtest::all_log().find(kNoBuffer));
    }
    // With no place for the size, or with no controller, the call returns null before any command
    // is sent.
    lay_out();
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerLastCrashDump(cda(), nullptr), nullptr);
    EXPECT_EQ(OV_GetControllerLastCrashDump(nullptr, nullptr), nullptr);
    EXPECT_TRUE(journal().commands.empty());
}

// The part reader fills a buffer the caller owns, from an offset the caller picks, and returns 1
// or 0. Unlike the whole-log functions it does not ask for the size first.
TEST_F(Maintenance, CrashDumpSizeAndPartsFromAnyOffset) {
    lg::Model& m = lay_out();
    m.logs[lg::kCrashDump] = lg::Model::pattern(50000, 3);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(_OV_GetControllerLastCrashDumpSize(cda()), 50000u);

    std::vector<uint8_t> part(20000, 0xEE);
    // Drops the size read made above, so that the journal holds only the commands of the part.
    sim::model().clear_journal();
    ASSERT_EQ(_OV_GetControllerLastCrashDumpPart(cda(), part.data(), 20000, 100), 1u);
    EXPECT_EQ(part, std::vector<uint8_t>(m.logs[lg::kCrashDump].begin() + 100, m.logs[lg::kCrashDump].begin() + 20100));
    // The split counts from the requested offset and not from multiples of the chunk: 100, then
    // 100 + 16384 = 16484 for the remaining 20000 - 16384 = 3616 bytes.
    const std::vector<std::tuple<uint16_t, uint32_t, uint16_t>> expected = {{0x101, 100, 16384},
                                                                            {0x101, 100 + kChunk, 3616}};
    EXPECT_EQ(log_reads(), expected);

    // A failed command ends the walk with its result.
    m.fail_content_read = m.content_reads + 1;
    sim::model().clear_journal();
    // 20000 bytes need two commands. The failing read is counted from those already made, so the
    // first one passes and the second fails, and both are in the journal.
    EXPECT_EQ(_OV_GetControllerLastCrashDumpPart(cda(), part.data(), 20000, 0), 0u);
    EXPECT_EQ(journal().count_bmic(kReadLog), 2u);

    // No buffer, no length, or a range past the 32-bit address: nothing sent.
    sim::model().clear_journal();
    EXPECT_EQ(_OV_GetControllerLastCrashDumpPart(cda(), nullptr, 10, 0), 0u);
    EXPECT_EQ(_OV_GetControllerLastCrashDumpPart(cda(), part.data(), 0, 0), 0u);
    // 0xFFFFFF00 + 257 passes 2^32 by one, so the whole range is refused instead of wrapping round
    // to address 0.
    EXPECT_EQ(_OV_GetControllerLastCrashDumpPart(cda(), part.data(), 257, 0xFFFFFF00u), 0u);
    EXPECT_EQ(journal().count_bmic(kReadLog), 0u);
    // 256 bytes end exactly at 2^32, with the last one at 0xFFFFFFFF. The offset lies far beyond
    // the 50000-byte log and the call still succeeds, so the 32-bit range is the bound here and
    // not the length of the log.
    EXPECT_EQ(_OV_GetControllerLastCrashDumpPart(cda(), part.data(), 256, 0xFFFFFF00u), 1u) << "the last byte";

    // An unreadable size is returned as 0; this function has no separate error result.
    m.fail_size = true;
    EXPECT_EQ(_OV_GetControllerLastCrashDumpSize(cda()), 0u);
}

// The event log is cut down to whole events before it is returned, so a caller can walk it in
// steps of 188 bytes without meeting a partial one.
TEST_F(Maintenance, PersistentEventLogKeepsWholeEvents) {
    struct Case {
        const char* name;
        uint32_t length;
        bool returned;
        uint32_t size;
        const char* line;
    };
    // 400 bytes hold two events, 2 * 188 = 376, and 24 bytes that are dropped. 100 bytes hold
    // none, so the result is null with size 0. 376 divides evenly and expects no message.
    const Case kCases[] = {
        {"two events and a part", 400, true, 376,
         "Received partial event data, truncating log buffer at last full event\n"},
        {"less than one event", 100, false, 0,
         "Incomplete event data received from persistent event log buffer, discarding\n"},
        {"whole events", 376, true, 376, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lg::Model& m = lay_out();
        m.logs[lg::kPersistentEvents] = lg::Model::pattern(c.length, 9);
        ASSERT_EQ(init(), 1u);
        uint32_t size = 0;
        Owned log(static_cast<uint8_t*>(OV_GetControllerPersistentEventLog(cda(), &size)));
        EXPECT_EQ(log != nullptr, c.returned);
        EXPECT_EQ(size, c.size);
        if (c.line) EXPECT_TRUE(kvtest::logged(c.line));
        if (!log) continue;
        std::vector<size_t> offsets;
        // A null position yields the first event, and passing an event yields the one after it.
        // With 376 bytes the walk gives offsets 0 and 188, then null, because the next would start
        // at the end.
        for (void* e = OV_EnumeratePersistentEventLogBuffer(log.get(), size, nullptr); e != nullptr;
             e = OV_EnumeratePersistentEventLogBuffer(log.get(), size, e))
            offsets.push_back(static_cast<size_t>(static_cast<uint8_t*>(e) - log.get()));
        EXPECT_EQ(offsets, (std::vector<size_t>{0, kEvent}));
    }
    // One byte short of an event counts as no event at all, and a null buffer is refused whatever
    // length comes with it.
    uint8_t small[kEvent] = {};
    EXPECT_EQ(OV_EnumeratePersistentEventLogBuffer(small, kEvent - 1, nullptr), nullptr);
    EXPECT_EQ(OV_EnumeratePersistentEventLogBuffer(nullptr, 1000, nullptr), nullptr);

    // Clears only the event log bit in the feature page; the debug token stays offered.
    lay_out(true, false);
    ASSERT_EQ(init(), 1u);
    uint32_t size = 0;
    EXPECT_EQ(OV_GetControllerPersistentEventLog(cda(), &size), nullptr);
    EXPECT_EQ(journal().count_bmic(kReadLog), 0u) << "a controller without the log is not asked";
}

// The token is read as bytes and returned as zero-terminated text, two digits a byte with leading
// zeros kept: 0x00 gives "00" and 0x09 gives "09".
TEST_F(Maintenance, DebugTokenAsHexadecimalText) {
    lg::Model& m = lay_out();
    m.logs[lg::kDebugToken] = {0x00, 0x1F, 0xA0, 0xFF, 0x12, 0x34, 0xAB, 0x09};
    ASSERT_EQ(init(), 1u);
    uint32_t size = 0;
    std::unique_ptr<char, Freed> text(OV_GetControllerDebugToken(cda(), &size));
    ASSERT_NE(text, nullptr);
    // Eight bytes make 16 digits, and the size counts the terminating zero as well.
    EXPECT_EQ(size, 17u);
    std::string hex(text.get());
    // Folding to upper case leaves the case of the digits open; only their values and order are
    // fixed by the test.
    for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(hex, "001FA0FF1234AB09");

    // The count of reads made so far is the index of the next one, so exactly the coming content
    // read fails. The size must then drop from 5 to 0.
    m.fail_content_read = m.content_reads;
    size = 5;
    EXPECT_EQ(OV_GetControllerDebugToken(cda(), &size), nullptr);
    EXPECT_EQ(size, 0u);

    lay_out(false);
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_GetControllerDebugToken(cda(), &size), nullptr);
    EXPECT_EQ(journal().count_bmic(kReadLog), 0u);
}

// Pause carries its argument in the command's address and moves no data. Any nonzero value is sent
// as 1, so 7 arrives as address 1 and 0 as address 0.
TEST_F(Maintenance, PauseAndResumeBackgroundActivity) {
    lay_out();
    ASSERT_EQ(init(), 1u);
    EXPECT_EQ(OV_ControllerPauseBackgroundActivity(cda(), 7), 1u);
    EXPECT_EQ(OV_ControllerPauseBackgroundActivity(cda(), 0), 1u);
    EXPECT_EQ(OV_ControllerResumeBackgroundActivity(cda()), 1u);
    ASSERT_EQ(journal().bmic(0x98).size(), 2u);
    EXPECT_EQ(journal().bmic(0x98)[0]->bmic_address(), 1u);
    EXPECT_EQ(journal().bmic(0x98)[1]->bmic_address(), 0u);
    EXPECT_EQ(journal().bmic(0x98)[0]->bmic_transfer(), 0u);
    ASSERT_EQ(journal().bmic(0x99).size(), 1u);
    EXPECT_EQ(journal().bmic(0x99)[0]->bmic_address(), 0u);

    // The error is laid on the pause with address 1, the form the next call sends, and turns its
    // result into 0. A null controller gives 0 as well.
    ctrl().set_bmic_error(0x98, 1, 0, sim::Reply::illegal_request());
    EXPECT_EQ(OV_ControllerPauseBackgroundActivity(cda(), 1), 0u);
    EXPECT_EQ(OV_ControllerPauseBackgroundActivity(nullptr, 1), 0u);
    EXPECT_EQ(OV_ControllerResumeBackgroundActivity(nullptr), 0u);
}

TEST_F(Maintenance, RawSCSICommandBorrowsASenseBufferOnlyForTheCall) {
    lay_out();
    ASSERT_EQ(init(), 1u);
    // An INQUIRY whose allocation length, byte 4, is 36 and matches the data buffer below.
    uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t data[36] = {};
    scsi_request rq{};
    rq.direction = SC_DIRECTION_READ;
    rq.cdb = cdb;
    rq.cdb_length = sizeof cdb;
    rq.data = data;
    rq.data_size = sizeof data;
    OV_SendControllerSCSICommand(cda(), &rq);
    // The request came without a sense buffer and must leave the same way. A pointer left here
    // would refer to memory the caller never owned and could not rely on after the call.
    EXPECT_EQ(rq.sense, nullptr);
    EXPECT_EQ(rq.sense_size, 0u);
    ASSERT_EQ(journal().count_opcode(0x12), 1u) << "the command block goes out as given";

    // A sense buffer the caller brings is kept: pointer and size are unchanged after the call.
    uint8_t own[64] = {};
    rq.sense = own;
    rq.sense_size = sizeof own;
    OV_SendControllerSCSICommand(cda(), &rq);
    EXPECT_EQ(rq.sense, own);
    EXPECT_EQ(rq.sense_size, sizeof own);
    EXPECT_EQ(OV_SendControllerSCSICommand(cda(), nullptr), 0u);
}

// The check answers 1 for recoverable, 2 for not supported and 3 while online activation runs.
// Recovery sends its command only on 1, and its own result is 1 for success and 0 for everything
// else.
TEST_F(Maintenance, CacheModuleRecoveryReinitializesWhateverTheResult) {
    struct Case {
        const char* name;
        uint8_t support, ofa_raw;
        bool fails;
        uint32_t check, result;
    };
    // 0x20 is the one support bit that counts: 0xDF has all the others set and is still not
    // recoverable. Refusal by the controller differs from the other failures in that the command
    // did go out.
    const Case kCases[] = {
        {"recoverable", 0x20, 255, false, 1, 1},
        {"the controller refuses", 0x20, 255, true, 1, 0},
        {"not recoverable", 0xDF, 255, false, 2, 0},
        {"online activation running", 0x20, 3, false, 3, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(true, true, true, c.ofa_raw);
        fx().cache_config_status().put_u8(fx::cache_config_status::kCacheSupportFlags, c.support);
        if (c.fails) ctrl().set_bmic_error(0xC3, 0, 0, sim::Reply::illegal_request());
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanRecoverCacheModule(cda()), c.check);
        // init() identifies the controller too, so the journal is emptied for a later identify
        // command to prove the re-initialization.
        sim::model().clear_journal();
        EXPECT_EQ(OV_RecoverCacheModule(cda()), c.result);
        const bool sent = c.check == 1;
        EXPECT_EQ(journal().count_bmic(0xC3), sent ? 1u : 0u);
        EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyController) > 0, sent) << "re-initialized after sending";
        // The recovery travels in the write direction although it brings no data back to compare.
        if (sent) EXPECT_FALSE(journal().bmic(0xC3)[0]->bmic_read());
    }
}

// The check returns a 64-bit mask of reasons, with 0 meaning allowed. The reset returns 0 when
// accepted, 0x1 when the command fails, 0x2 when the check forbids it, and otherwise the
// controller's reasons.
TEST_F(Maintenance, OnlineActivationSoftReset) {
    struct Case {
        const char* name;
        bool supported;
        uint8_t ofa_raw;
        bool fails;
        sim::Bytes reply;
        uint64_t check, result;
    };
    // Reasons from the reply are moved above the three lowest bits: byte 1 by 3 and byte 2 by 11.
    // For 0x05 and 0x21 that is 0x28 | 0x10800 = 0x10828, so they cannot be mistaken for 0x1 or
    // 0x2.
    const Case kCases[] = {
        {"accepted", true, 255, false, sim::Bytes(16, 0), 0, 0},
        {"refused with reasons", true, 255, false, {1, 0x05, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0,
         (0x05ull << 3) | (0x21ull << 11)},
        {"command fails", true, 255, true, {}, 0, 0x1},
        {"unsupported", false, 255, false, {}, 0x4, 0x2},
        {"activation running", true, 3, false, {}, 0x2000, 0x2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        lay_out(true, true, c.supported, c.ofa_raw);
        // An empty reply means that none is laid out, as in the cases that fail or never send the
        // reset.
        if (!c.reply.empty()) ctrl().set_bmic(0xD4, 5, 0, c.reply);
        if (c.fails) ctrl().set_bmic_error(0xD4, 5, 0, sim::Reply::illegal_request());
        ASSERT_EQ(init(), 1u);
        EXPECT_EQ(OV_CanOFASoftResetController(cda()), c.check);
        sim::model().clear_journal();
        EXPECT_EQ(OV_DoOFASoftResetController(cda()), c.result);
        const auto sent = journal().bmic(0xD4);
        size_t soft_resets = 0;
        // The opcode alone does not mark a soft reset, so only commands with address 5 are
        // counted.
        for (const sim::Command* cmd : sent)
            if (cmd->bmic_address() == 5) {
                ++soft_resets;
                EXPECT_EQ(cmd->write_data, sim::Bytes(16, 0));
            }
        EXPECT_EQ(soft_resets, c.check == 0 ? 1u : 0u);
        // The controller is identified again whenever the reset was sent, even if it was refused
        // or failed.
        EXPECT_EQ(journal().count_bmic(fx::cmd::kIdentifyController) > 0, c.check == 0);
    }
}

}  // namespace

namespace {

// The working copy takes the controller's setting for write cache on
// unbacked memory; the write-cache limit asked for the copy follows it.
class WriteCacheLimit : public kvtest::CdaTest {};

TEST_F(WriteCacheLimit, ModeOneFollowsTheWorkingCopysSetting) {
    namespace ccs = sim::fixture::cache_config_status;
    // Byte 15 of the cache status holds an inverted flag: 0x02 set means write cache on unbacked
    // memory is off, and the library then reports 0.
    constexpr size_t kCacheConfigurationFlags = 15;
    constexpr uint8_t kUnbackedWriteCacheOff = 0x02;
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t nbwc, with_copy;
    };
    // 1024 of 4096 units are not backed, which leaves 3072 / 4096 = 75 percent. Mode 1 gives 100
    // only when a working copy exists and the setting is off.
    const Case kCases[] = {
        {"unbacked write cache off: the whole cache", kUnbackedWriteCacheOff, 0, 100},
        {"unbacked write cache on: the backed share", 0x00, 1, 75},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restart();
        sim::config::without_server_devices(ctrl());
        sim::config::lay_out_arrays(ctrl());
        sim::fixture::FeaturePages pages = sim::fixture::default_feature_pages();
        pages.page(0x3, 0x1, sim::fixture::page_data(20, {{0, 0x01}}));  // the setting is offered
        fx().feature_pages(pages);
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);  // idle
        fx().cache_config_status()
            .put_u8(ccs::kBoardPresent, 1)
            .put_u16(ccs::kTotalMemorySize, 4096)
            .put_u16(ccs::kNonBatteryBackedMemorySize, 1024)
            .put_u8(kCacheConfigurationFlags, c.flags);
        ASSERT_EQ(init(), 1u);
        ASSERT_EQ(OV_GetControllerNBWC(cda()), c.nbwc);
        EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), 1), 75u) << "no copy: as mode 0";
        // If the copy cannot be made, the check's code is printed as the reason.
        ASSERT_EQ(OV_CreateEditableConfiguration(cda()), 1u) << OV_CanCreateEditableConfiguration(cda());
        EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), 1), c.with_copy);
        // Mode 0 ignores the working copy, so it stays at 75 in both cases.
        EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), 0), 75u);
        OV_DestroyEditableConfiguration(cda());
        EXPECT_EQ(_OV_GetControllerMaxWriteCachePercent(cda(), 1), 75u) << "the copy is gone";
    }
}

}  // namespace
