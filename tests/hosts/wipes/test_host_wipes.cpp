// Every credential the library sends is wiped after its send, whatever the
// answer. The host supplies the wiping call the library makes (each region's
// bytes are kept before they are zeroed, with the number of commands the
// controller had seen by then) and the platform's send calls (which can lose
// the answer of a credential command after the controller took it). A command
// carries a credential when its payload holds one of the texts the cases use;
// some wipe after it must then cover exactly that payload: a copy of the text
// elsewhere, or the transport's own buffer, is not the payload's storage.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "encryption.h"
#include "encryption_operations.h"
#include "facts_fixture.h"
#include "korvn_config.h"
#include "korvn_encryption_status.h"
#include "kv_test.h"
#include "managed_sed.h"
#include "operations.h"

namespace {

// One record per recorded wiping call. `commands` is a count and not an index, so a wipe stored
// with 3 commands in the journal came after the commands at indexes 0, 1 and 2, and `run()` may
// match it against those only.
struct Wipe {
    size_t commands;  // commands the controller had seen when the region was wiped
    std::vector<uint8_t> bytes;
};
// Switched on by `run()` just around the case's calls, so wipes made during `init()` or teardown
// leave no record.
bool g_recording = false;
std::vector<Wipe> g_wipes;

// The answers a credential command meets.
enum class Answer { kAccepted, kRefused, kLost };

// Texts are matched as case-sensitive substrings of a payload. A new case must send at least one
// text from this list, or `run()` finds no credential command and fails the case; a secret left
// out of the list is not looked for.
const char* const kCredentials[] = {
    "Passw0rd!",     "N3w-Passw0rd",     "the answer is sixteen", "Foreign-Key-1",    "Boot-Passw0rd",
    "Master-Key-01", "Officer1!Pass",    "LocalMasterKey2",       "User3#Pass",       "Always to the left",
    "Aa1!Aa1!Aa1!",  "Pass-w0rd",        "FOREIGN-KEY",           "Clear-Key-Secret", "Recovery-Answer-Text",
    "Boot-Secret-7", "Local-Key-Secret", "Bb2@Bb2@Bb2@",          "FOREIGN-ID"};

// `strlen` leaves out the terminating NUL, so a text is found whether the payload pads it,
// terminates it or puts it in the middle. A payload shorter than every text, or empty, gives
// false.
bool carries_credential(const sim::Bytes& data) {
    for (const char* c : kCredentials)
        if (std::search(data.begin(), data.end(), c, c + std::strlen(c)) != data.end()) return true;
    return false;
}

// Read by `forward()` for both transports. `run()` sets it only after `init()`, so the area's
// first reads get their answers whatever the case is testing.
bool g_lose_credential_answers = false;

using SendVdm = int (*)(uint8_t, uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t, uint32_t, uint32_t);
// `RTLD_NEXT` searches the objects after this one, so it skips the wrapper of the same name
// defined below. A plain lookup could return that wrapper, which would then call itself without
// end.
SendVdm platform(const char* name) { return reinterpret_cast<SendVdm>(dlsym(RTLD_NEXT, name)); }
// Passes one send to the platform and compares the journal's size before and after it. Unchanged
// means that this send completed no command, so its result goes back as it is; only a send that
// added a command can have its answer dropped.
int forward(SendVdm next, uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
            uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout) {
    // Held by reference, since the size must be read again after the send; a copy would never show
    // the command that the send added.
    const auto& commands = sim::model().journal.commands;
    const size_t before = commands.size();
    const int rc = next(eid, request, request_length, response, response_length, arg6, arg7, timeout);
    // The controller took the whole command (its last fragment); the answer
    // never reaches the library.
    if (g_lose_credential_answers && commands.size() > before && carries_credential(commands.back().write_data)) {
        *response_length = 0;
        // The platform's own return code is dropped along with the length, so the caller sees 1
        // and no answer bytes although the command stands in the journal. `run()` therefore still
        // demands a wipe for it.
        return 1;
    }
    return rc;
}

}  // namespace

// Has the name and signature of the C library's function, so calls that bind to this definition
// land here. It must still zero the region in both states of `g_recording`, as callers rely on
// that.
extern "C" void explicit_bzero(void* p, size_t n) {
    // Empty regions are skipped: a payload that carries a credential has at least one byte, so an
    // empty record could never match.
    if (g_recording && n) {
        const auto* b = static_cast<const uint8_t*>(p);
        // The bytes have to be copied before the `memset` below, or each record would hold only
        // zeros. Storing the journal's size at this moment is what later places the wipe before or
        // after a given send.
        g_wipes.push_back({sim::model().journal.commands.size(), std::vector<uint8_t>(b, b + n)});
    }
    std::memset(p, 0, n);
    // The empty assembly takes the pointer and declares memory as touched, so the compiler must
    // assume the zeros are read and cannot drop the `memset` as a dead store.
    asm volatile("" : : "r"(p) : "memory");  // the zeroing stays
}

extern "C" int mctp_pci_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                                 uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout) {
    // Looked up once, at the first call, and kept. Each wrapper needs its own pointer because the
    // symbol names differ.
    static const SendVdm next = platform("mctp_pci_send_vdm");
    return forward(next, eid, request, request_length, response, response_length, arg6, arg7, timeout);
}
extern "C" int mctp_i2c_send_vdm(uint8_t eid, uint8_t* request, uint32_t request_length, uint8_t* response,
                                 uint32_t* response_length, uint32_t arg6, uint32_t arg7, uint32_t timeout) {
    static const SendVdm next = platform("mctp_i2c_send_vdm");
    return forward(next, eid, request, request_length, response, response_length, arg6, arg7, timeout);
}

namespace {

namespace fx = sim::fixture;
namespace msed = sim::managed_sed;
namespace ops = sim::encryption::operations;
namespace lds = sim::config::lds;

// Declared ahead because `Case` holds functions that take the fixture, while the fixture takes
// `Case` as its parameter.
class Wipes;
struct Case {
    const char* name;
    // May be null, in which case `init()` runs on the state the base fixture set up.
    std::function<void(Wipes&)> arrange;  // the controller's state, before the area reads it
    // Required, as `run()` calls it without a check. It runs after `init()`, so it may use the
    // area.
    std::function<void(Wipes&)> act;      // the calls that send credentials
};

// Fixture for one case met with one answer. `run()` drives the test; the other public members are
// there for the case table, whose lambdas are not members and so could not reach protected ones.
class Wipes : public kvtest::CdaTest, public ::testing::WithParamInterface<std::tuple<Case, Answer>> {
protected:
    // The recording state is global and outlives the fixture, so it is reset here even when a test
    // ends early. Recording stops before the base teardown, which keeps wipes made there out of
    // the list.
    void TearDown() override {
        g_recording = false;
        g_lose_credential_answers = false;
        g_wipes.clear();
        kvtest::CdaTest::TearDown();
    }

public:
    PCDA area() { return cda(); }
    sim::Buffer& page(uint32_t n) { return ctrl().bmic_buffer(fx::cmd::kEncryption, n, 0); }
    // Controller encryption configured and supported, its logical drives with
    // the given encryption flags, and the encryption model answering.
    ops::Installed& encryption(uint8_t ld_flags = 0, uint16_t boot = 0) {
        // Call this from `arrange`, since `init()` reads the pages laid out here. A case may still
        // change the returned model's state afterwards, as long as it does so before `init()`.
        sim::config::lay_out_arrays(ctrl());
        sim::firmware::install(ctrl());
        auto p = fx::default_feature_pages();
        p.page(0x7, 0x1, fx::page_data(4, {{0, 0x41}}));
        fx().feature_pages(p);
        // Bits 0, 2 and 11 add up to 1 + 4 + 2048 = 0x805.
        fx().identify().put_u32(fx::identify::kEncryptionStatus, (1u << 0) | (1u << 2) | (1u << 11));
        page(13).resize(512).put_u8(0, 8).put_u64(4, ~0ull);
        // The two offsets come to 20 and 40: the word at 16 within the first and second 20-byte
        // steps that follow the 4-byte head. The size fits ten such steps, 4 + 10 * 20 = 204.
        page(2).resize(204).put_u32(0, 2).put_u32(4 + 16, ~0u).put_u32(4 + 20 + 16, ~0u);
        page(6).resize(4).put_u16(0, boot);
        page(9).resize(20).put_u32(4, 3).put_u32(8, 0);
        fx().expansion_ability()
            .resize(fx::expansion_ability::kSize)
            .put_u32(fx::expansion_ability::kTotalStructureLength, fx::expansion_ability::kSize)
            .put_u32(4, 1024);
        page(3).resize(256).put_bytes(0, sim::Bytes(256, 0));
        for (uint16_t ld : {0, 1, 3})
            fx().logical_drive_status(ld)
                .put_u8(lds::kEncryptionFlags, ld_flags)
                .put_u32(lds::kFixedStructureLength, lds::kSize);
        // The vector keeps the installed model alive for the length of the test. The reference
        // returned points into it, so a second call in the same test could move the elements and
        // leave the first reference dangling.
        installed_.emplace_back(ops::install(ctrl()));
        ops::Installed& m = installed_.back();
        // Must stay equal to the password that the immediate-operation cases pass in.
        m.state.passwords[0] = "Passw0rd!";
        m.state.key_management = 0x3;
        m.state.local_key = "Master-Key-01";
        return m;
    }
    // Sets `sed_`, so it has to run, directly or through `sed_local()`, before `sed_drive()`.
    msed::Model& managed_sed() {
        fx().feature_pages(sim::facts::facts_pages(0, 0x07));
        fx().identify().put_u16(fx::identify::kMaximumPhysicalDevicesSupported, 384);
        sed_ = &msed::install(ctrl());
        return *sed_;
    }
    // Local mode with its key and identifier.
    msed::Model& sed_local() {
        msed::Model& m = managed_sed();
        // The same mode value that the SEDEnableLocal case asks for; here the model starts in it,
        // with a key already set.
        m.mode = 2;
        m.master_key = "Aa1!Aa1!Aa1!";
        m.identifier = "LOCAL-ID";
        return m;
    }
    void drive_flags(uint16_t n) {
        sim::config::pd_identify(ctrl(), n).put_u8(sim::config::pd::kEvenMoreDeviceFlags, 0);
    }
    void ld_status(uint16_t ld, uint8_t status) { fx().logical_drive_status(ld).put_u8(lds::kUnitStatus, status); }
    // `n` names both the drive laid out for the controller and its entry in the model, so the two
    // views agree. `sed_` is null until `managed_sed()` has run.
    void sed_drive(uint16_t n, msed::Drive d) {
        sim::config::lay_out_present_drive(ctrl(), n);
        namespace pd = sim::config::pd;
        sim::config::pd_identify(ctrl(), n).put_u8(pd::kDeviceFlags, 0x01).put_u8(pd::kMultiLUNCount, 1);
        sed_->drives[n] = d;
    }
    // The working copy of a controller whose encryption model answers the commit.
    sim::encryption::Model& commit_model() {
        sim::config::without_server_devices(ctrl());
        sim::config::lay_out_arrays(ctrl());
        fx().online_firmware_activation_status().resize(16).put_u8(0, 255);
        auto p = fx::default_feature_pages();
        // Same feature page as in `encryption()`, but with 0x01 in place of 0x41, so bit 6 is
        // clear here.
        p.page(0x7, 0x1, fx::page_data(4, {{0, 0x01}}));
        fx().feature_pages(p);
        return sim::encryption::install(ctrl());
    }
    // Needs a ready area, so it is called from `act` and not from `arrange`. It uses EXPECT
    // because the ASSERT macros work only in functions that return void.
    EDITABLE_CONFIGURATION& copy() {
        EXPECT_EQ(OV_CreateEditableConfiguration(cda()), 1u);
        return *cda()->editable_configuration;
    }
    // Cuts the text to `room - 1` characters and always terminates it. Callers pass `sizeof` of
    // the field, which gives its room only because the fields are arrays.
    static void put(char* field, size_t room, const char* text) { std::snprintf(field, room, "%s", text); }

    // The order matters: arrange the controller, let the area read it, set up the answer, record
    // during the calls, then check the journal against the recorded wipes.
    void run() {
        const Case& c = std::get<0>(GetParam());
        const Answer answer = std::get<1>(GetParam());
        if (c.arrange) c.arrange(*this);
        ASSERT_EQ(init(), OV_CDA_READY);
        // Injected after `init()`, and only for BMIC writes that carry a credential, so reads and
        // other writes in the same operation keep their usual answers and the operation gets as
        // far as its credential sends.
        if (answer == Answer::kRefused)
            sim::model().inject({.kind = sim::FaultKind::kErrorReply,
                                 .count = -1,
                                 .reply = sim::Reply::check_condition(0x05, 0x24, 0),
                                 .when = [](const sim::Command& cmd) {
                                     return cmd.is_bmic() && !cmd.bmic_read() && carries_credential(cmd.write_data);
                                 }});
        g_lose_credential_answers = answer == Answer::kLost;
        g_wipes.clear();
        g_recording = true;
        c.act(*this);
        g_recording = false;
        g_lose_credential_answers = false;

        // The journal is not cleared after `init()`, so an index here and the count stored in a
        // `Wipe` start from the same point and can be compared.
        const auto& commands = sim::model().journal.commands;
        size_t credential_commands = 0;
        for (size_t i = 0; i < commands.size(); ++i) {
            const sim::Command& cmd = commands[i];
            if (!cmd.is_bmic() || cmd.bmic_read() || !carries_credential(cmd.write_data)) continue;
            ++credential_commands;
            // The command at index 4 makes the journal 5 long, so a wipe after it has a count of 5
            // or more and passes `> 4`, while one made before the send has 4 at most. Comparing
            // the full bytes also rejects a wipe that covers only part of the payload or runs past
            // it.
            const bool wiped = std::any_of(g_wipes.begin(), g_wipes.end(),
                                           [&](const Wipe& w) { return w.commands > i && w.bytes == cmd.write_data; });
            // EXPECT lets the loop go on, so one run reports every payload left unwiped.
            EXPECT_TRUE(wiped) << "BMIC 0x" << std::hex << unsigned(cmd.bmic_command()) << " sub 0x"
                               << cmd.bmic_address() << std::dec << " (command " << i << ", " << cmd.write_data.size()
                               << " bytes) was not wiped after its send";
        }
        // Without this check, a case that stopped before its first credential send would pass with
        // nothing examined.
        EXPECT_GT(credential_commands, 0u) << "the case sent no credential";
    }

private:
    std::vector<ops::Installed> installed_;
    // Not owned; it points at the model that `msed::install` returned.
    msed::Model* sed_ = nullptr;
};

// A created editable configuration's flags.
constexpr uint64_t kLocalSetUp = kConfigKeyManagerModeChanged | kConfigNewCryptoOfficerPassword | kConfigNewMasterKey |
                                 kConfigNewUserPassword | kConfigNewRecoveryQuestion | kConfigEncryptionEnabled;

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Results that depend on the answer are mostly ignored, since the same row runs
// accepted, refused and lost.
const Case kCases[] = {
    // The encryption commands, one payload each.
    {"ClearConfiguration", nullptr,
     [](Wipes& t) { _OV_ClearEncryptionConfiguration(t.area(), "Clear-Key-Secret", 17); }},
    {"SetPassword", nullptr,
     [](Wipes& t) { _OV_SetEncryptionPassword(t.area(), 0, "Passw0rd!", 10, 1, "N3w-Passw0rd"); }},
    {"SetRecoveryQuestionAndAnswer", nullptr,
     [](Wipes& t) {
         // These lengths count the terminating NUL: 26 characters + 1 = 27 for the question and 20
         // + 1 = 21 for the answer.
         _OV_SetEncryptionRecoveryQuestionAndAnswer(t.area(), 0, "Passw0rd!", 10, "What is the question here?", 27,
                                                    "Recovery-Answer-Text", 21);
     }},
    {"SetBootPassword", nullptr,
     [](Wipes& t) { _OV_SetEncryptionBootPassword(t.area(), 0, "Passw0rd!", 10, "Boot-Secret-7", 14); }},
    {"SetBootPasswordState", nullptr,
     [](Wipes& t) { _OV_SetEncryptionBootPasswordState(t.area(), 0, "Passw0rd!", 10, 1); }},
    {"SetLocalKey", nullptr, [](Wipes& t) { _OV_SetEncryptionKey(t.area(), 0, "Passw0rd!", 10, "Local-Key-Secret"); }},
    {"SetKeyManagementMode", nullptr,
     [](Wipes& t) { _OV_SetEncryptionKeyManagementMode(t.area(), 0, 3, "Passw0rd!", 10); }},
    {"UnlockFirmware", nullptr, [](Wipes& t) { _OV_SetEncryptionUnlockFirmware(t.area(), 0, 1, "Passw0rd!", 10); }},
    {"VolumeAction", nullptr, [](Wipes& t) { _OV_SetLogicalVolumeEncryptionAction(t.area(), 0, 0, "Passw0rd!", 4); }},
    {"KeyCache", nullptr, [](Wipes& t) { _OV_SetEncryptionKeyCache(t.area(), 0, "Passw0rd!", 10, 1, 0, 5, 7); }},
    {"VolatileKeyState", nullptr,
     [](Wipes& t) { _OV_SetLogicalDriveVolatileKeyState(t.area(), 3, 1, 1, 0, "Passw0rd!"); }},
    {"VolatileKeysAndBackup", nullptr,
     [](Wipes& t) { _OV_SetLogicalDriveVolatileKeys(t.area(), 0, 0, "Passw0rd!", 10, 1, 1); }},
    // The immediate operations: their password verifications and their acts.
    {"VerifyPassword", [](Wipes& t) { t.encryption(0x01); },
     [](Wipes& t) { OV_VerifyEncryptionPassword(t.area(), 0, "Passw0rd!"); }},
    {"RekeyController",
     [](Wipes& t) {
         ops::Installed& m = t.encryption(0x01);
         // Replaces the local mode (0x3) and local key that `encryption()` sets up.
         m.state.key_management = 0x1;  // remote keys
         m.state.local_key.clear();
         m.state.remote_key = "remote-key";
     },
     [](Wipes& t) { OV_RekeyController(t.area(), 0, "Passw0rd!"); }},
    {"ResetPassword",
     [](Wipes& t) {
         ops::Installed& m = t.encryption();
         m.state.question = "What was the name of the first ship?";
         // Must equal the answer that `act` gives.
         m.state.answer = "the answer is sixteen";
     },
     [](Wipes& t) { OV_ResetEncryptionPassword(t.area(), "the answer is sixteen", "N3w-Passw0rd"); }},
    {"ImportForeignKey", [](Wipes& t) { t.encryption(0x01 | 0x02); },
     [](Wipes& t) { OV_ImportForeignEncryptionKey(t.area(), "Foreign-Key-1", 0, "Passw0rd!"); }},
    {"CryptoErase", [](Wipes& t) { t.encryption(0x01); },
     [](Wipes& t) { OV_CryptoEraseLogicalDrive(t.area(), 3, 0, "Passw0rd!"); }},
    {"RestoreVolatileKey",
     [](Wipes& t) {
         ops::Installed& m = t.encryption(0x01);
         m.state.key_management = 0x1;
         m.state.local_key.clear();
         m.state.remote_key = "remote-key";
         // Entry 3 is the logical drive that `act` restores, and the status set next is for the
         // same drive.
         m.state.volatile_keys[3] = 0x3;
         t.ld_status(3, 20);
     },
     [](Wipes& t) { OV_RestoreLogicalDriveVolatileKey(t.area(), 3, 0, "Passw0rd!"); }},
    {"UnlockController",
     [](Wipes& t) {
         ops::Installed& m = t.encryption();
         // Must equal the password that `act` passes. The lock itself is kept in `operations`, not
         // in `state`.
         m.state.boot_password = "Boot-Passw0rd";
         m.state.boot_state = 2;
         m.operations.locked = true;
     },
     [](Wipes& t) { OV_DoUnlockController(t.area(), "Boot-Passw0rd", 13); }},
    // The managed-SED writes.
    {"SEDEnableLocal", [](Wipes& t) { t.managed_sed(); },
     [](Wipes& t) {
         SEDEncryptionInfoForUpdate* r = nullptr;
         // The later calls need `r`, so a failure leaves the lambda here. It leaves only the
         // lambda: `run()` still goes on to its checks.
         ASSERT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(t.area(), &r), 0u);
         EXPECT_EQ(OV_DoChangeControllerSEDEncryptionMode(r, 2), 1u);
         EXPECT_EQ(OV_DoChangeControllerSEDEncryptionMasterKey(r, "Aa1!Aa1!Aa1!", 13), 1u);
         EXPECT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(r, 1), 0u);
         EXPECT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(r, "Pass-w0rd", 10), 0u);
         // No current master key is passed, because the model starts without one; the cases built
         // on `sed_local()` pass the key set there. The result is left unchecked as it may vary
         // with the answer, while the setters above must give the same result under all three.
         OV_UpdateControllerSEDEncryptionInfo(r, nullptr, 0);
         OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
     }},
    {"SEDAdapterPassword", [](Wipes& t) { t.sed_local(); },
     [](Wipes& t) {
         SEDEncryptionInfoForUpdate* r = nullptr;
         ASSERT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(t.area(), &r), 0u);
         EXPECT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPasswordState(r, 1), 0u);
         EXPECT_EQ(OV_DoChangeControllerSEDEncryptionAdapterPassword(r, "Pass-w0rd", 10), 0u);
         OV_UpdateControllerSEDEncryptionInfo(r, "Aa1!Aa1!Aa1!", 13);
         OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
     }},
    {"SEDChangeLocalMasterKey", [](Wipes& t) { t.sed_local(); },
     [](Wipes& t) {
         SEDEncryptionInfoForUpdate* r = nullptr;
         ASSERT_EQ(OV_GetControllerSEDEncryptionInfoForUpdate(t.area(), &r), 0u);
         // Old and new key are both in `kCredentials`, so a payload with either one counts.
         EXPECT_EQ(OV_DoChangeControllerSEDEncryptionMasterKey(r, "Bb2@Bb2@Bb2@", 13), 1u);
         OV_UpdateControllerSEDEncryptionInfo(r, "Aa1!Aa1!Aa1!", 13);
         OV_DestroyControllerSEDEncryptionInfoForUpdate(r);
     }},
    {"SEDImportSelectedDrives",
     [](Wipes& t) {
         // `sed_local()` has to come first, as `sed_drive()` writes through the pointer it sets.
         // The key must match the one `act` passes.
         t.sed_local().foreign_key = "FOREIGN-KEY";
         t.sed_drive(9, {.factory = false, .owned = true, .foreign = true, .locked = true});
     },
     [](Wipes& t) {
         // Done in `act`, so the flags byte is cleared only after `init()` has run.
         t.drive_flags(9);
         SEDImportForUpdate* r = nullptr;
         ASSERT_EQ(OV_GetPhysicalDriveSEDEncryptionImportForUpdate(t.area(), &r), 0u);
         EXPECT_EQ(OV_DoPhysicalDriveSEDEncryptionImport(r, 9), 1u);
         // Both lengths include the NUL: 11 + 1 = 12 for the key and 10 + 1 = 11 for the
         // identifier.
         OV_UpdatePhysicalDriveSEDEncryptionImportInfo(r, "FOREIGN-KEY", 12, "FOREIGN-ID", 11);
         OV_DestroyPhysicalDriveSEDEncryptionImportForUpdate(r);
     }},
    {"SEDUnlock",
     [](Wipes& t) {
         msed::Model& m = t.sed_local();
         m.adapter_password = "Pass-w0rd";
         m.waiting_on_adapter_password = true;
         m.attempts_left = 3;
     },
     [](Wipes& t) { OV_DoUnlockControllerWithSEDEncryption(t.area(), "Pass-w0rd", 10); }},
    {"SEDImportEveryForeignDrive",
     [](Wipes& t) {
         t.sed_local().foreign_key = "FOREIGN-KEY";
         // Unlike drive 9 in the selected import, this drive is not marked locked, and `act` names
         // neither a drive nor an identifier.
         t.sed_drive(10, {.factory = false, .owned = true, .foreign = true});
     },
     [](Wipes& t) { OV_DoImportControllerForeignSED(t.area(), "FOREIGN-KEY", 12, nullptr, 0); }},
    // The commit's credential steps.
    {"CommitKeyCacheWithTheCommitPassword",
     [](Wipes& t) {
         sim::encryption::Model& m = t.commit_model();
         // Must equal the commit password that `act` puts into the copy.
         m.passwords[0] = "Officer1!Pass";
         m.key_management = 3;
         m.local_key = "LocalMasterKey1";
     },
     [](Wipes& t) {
         EDITABLE_CONFIGURATION& e = t.copy();
         e.commit_role = 0;
         Wipes::put(e.commit_password, sizeof e.commit_password, "Officer1!Pass");
         // Comes to 0x8000000000070005. The `1ull` is needed, since shifting a plain int by 63 is
         // undefined.
         e.encryption_key_cache = (1ull << 63) | (7u << 16) | 5u;
         // Added with `|=`, which keeps the flags the new copy already has.
         e.flags |= kConfigKeyCacheChanged;
         __OV_CommitEditableEncryptionConfiguration(t.area());
     }},
    {"CommitLocalSetUp",
     [](Wipes& t) {
         // The model starts with a password, key and answer that differ from the new ones and are
         // not in `kCredentials`, so a payload holding only these old texts is not counted.
         sim::encryption::Model& m = t.commit_model();
         m.passwords[0] = "Xpress4$Word";
         m.key_management = 3;
         m.local_key = "ExpressKeyName";
         const auto& q = kv::kExpressModeRecoveryQuestion;
         // Assigned with an explicit length, so zero bytes within the 255 are kept and no
         // terminator is needed.
         m.question.assign(reinterpret_cast<const char*>(q.bytes), 255);
         m.answer = "ExpressAnswer";
     },
     [](Wipes& t) {
         EDITABLE_CONFIGURATION& e = t.copy();
         e.encryption = 2;
         Wipes::put(e.encryption_crypto_officer_password, sizeof e.encryption_crypto_officer_password, "Officer1!Pass");
         Wipes::put(e.encryption_master_key, sizeof e.encryption_master_key, "LocalMasterKey2");
         Wipes::put(e.encryption_user_password, sizeof e.encryption_user_password, "User3#Pass");
         Wipes::put(e.encryption_recovery_question, sizeof e.encryption_recovery_question, "Which way is the answer?");
         Wipes::put(e.encryption_recovery_answer, sizeof e.encryption_recovery_answer, "Always to the left");
         // Sets the six change flags together, to go with the mode and the fields filled in above.
         e.flags |= kLocalSetUp;
         __OV_CommitEditableEncryptionConfiguration(t.area());
     }},
};

// Used in test names too, so the words must stay free of spaces and punctuation.
const char* answer_name(Answer a) {
    return a == Answer::kAccepted ? "Accepted" : a == Answer::kRefused ? "Refused" : "AnswerLost";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Case`.
// Without it, a failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
void PrintTo(Answer a, std::ostream* os) { *os << answer_name(a); }

TEST_P(Wipes, EveryCredentialPayloadIsWipedAfterItsSend) { run(); }

// Pairs each row with the three answers: 27 rows give 81 tests.
INSTANTIATE_TEST_SUITE_P(Credentials, Wipes,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Answer::kAccepted, Answer::kRefused, Answer::kLost)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Answer>>& info) {
                             // Gives names such as `SetPassword_Refused`, which can be used in a
                             // test filter.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    answer_name(std::get<1>(info.param));
                         });

}  // namespace
