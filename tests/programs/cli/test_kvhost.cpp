// The host program as a user runs it: each command's text and JSON forms carry
// the same values, and the exit code says whether the controller answered.
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "facts_fixture.h"
#include "fixture.h"
#include "kv_test.h"
#include "sim.h"

extern "C" {
#include "kvhost.h"
}

namespace {

struct Outcome {
    int rc = -1;
    std::string out, err;
};

// The default simulated controller as the program finds it on first use.
void default_controller() {
    sim::model().unconfigure();
    sim::model().ensure_configured();
}

Outcome kvhost(std::vector<std::string> args) {
    args.insert(args.begin(), "kvhost");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char *out = nullptr, *err = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE* out_stream = open_memstream(&out, &out_size);
    FILE* err_stream = open_memstream(&err, &err_size);
    Outcome run;
    run.rc = kvhost_run(static_cast<int>(args.size()), argv.data(), out_stream, err_stream);
    fclose(out_stream);
    fclose(err_stream);
    run.out.assign(out, out_size);
    run.err.assign(err, err_size);
    free(out);
    free(err);
    return run;
}

// The values of the text form in order: what follows "Label: " on a field line,
// and the id that ends an item's heading ("Array A"); "Label:" heads a record.
std::vector<std::string> text_values(const std::string& text) {
    std::vector<std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty() || line.back() == ':') continue;
        const size_t colon = line.find(": ");
        values.push_back(colon != std::string::npos ? line.substr(colon + 2) : line.substr(line.rfind(' ') + 1));
    }
    return values;
}

bool scalar(json_object* o) {
    return !json_object_is_type(o, json_type_object) && !json_object_is_type(o, json_type_array);
}

std::string scalar_text(json_object* o) {
    if (json_object_is_type(o, json_type_boolean)) return json_object_get_boolean(o) ? "yes" : "no";
    return json_object_get_string(o);  // a number as written, a string as it is
}

// The values of the JSON form in document order; an array of scalars is one
// value, as the text form joins it ("none" when empty).
void json_values(json_object* o, std::vector<std::string>& values) {
    if (json_object_is_type(o, json_type_object)) {
        json_object_object_foreach(o, key, child) {
            (void)key;
            json_values(child, values);
        }
    } else if (json_object_is_type(o, json_type_array)) {
        const size_t n = json_object_array_length(o);
        bool scalars = true;
        for (size_t i = 0; i < n; ++i) scalars = scalars && scalar(json_object_array_get_idx(o, i));
        if (!scalars) {
            for (size_t i = 0; i < n; ++i) json_values(json_object_array_get_idx(o, i), values);
            return;
        }
        std::string joined = n == 0 ? "none" : "";
        for (size_t i = 0; i < n; ++i) joined += (i ? ", " : "") + scalar_text(json_object_array_get_idx(o, i));
        values.push_back(joined);
    } else {
        values.push_back(scalar_text(o));
    }
}

// The member at a path of keys and array indexes ("controllers", "0", "name").
json_object* at(json_object* o, std::initializer_list<const char*> path) {
    for (const char* step : path) {
        if (o == nullptr) return nullptr;
        if (json_object_is_type(o, json_type_array))
            o = json_object_array_get_idx(o, std::atoi(step));
        else if (!json_object_object_get_ex(o, step, &o))
            return nullptr;
    }
    return o;
}

class Kvhost : public ::testing::Test {
protected:
    void SetUp() override { default_controller(); }
    void TearDown() override { sim::model().unconfigure(); }
};

// Every command: the JSON parses and holds the text form's values, in its order.
TEST_F(Kvhost, TextAndJsonCarryTheSameValues) {
    const std::vector<std::vector<std::string>> kCommands = {{},         {"list"},   {"show"},    {"show", "0"},
                                                             {"arrays"}, {"drives"}, {"devices"}, {"health"}};
    for (const auto& command : kCommands) {
        std::string name = command.empty() ? "(default)" : command[0];
        SCOPED_TRACE(name);
        const Outcome text = kvhost(command);
        auto json_args = command;
        json_args.push_back("--json");
        default_controller();
        const Outcome json = kvhost(json_args);
        ASSERT_EQ(text.rc, 0) << text.err;
        ASSERT_EQ(json.rc, 0) << json.err;
        json_tokener* tok = json_tokener_new();
        json_object* doc = json_tokener_parse_ex(tok, json.out.c_str(), static_cast<int>(json.out.size()));
        const bool complete =  // one document, nothing but white space after it
            json_tokener_get_error(tok) == json_tokener_success &&
            json.out.find_first_not_of(" \n", json_tokener_get_parse_end(tok)) == std::string::npos;
        json_tokener_free(tok);
        ASSERT_NE(doc, nullptr) << json.out;
        EXPECT_TRUE(complete) << json.out;
        std::vector<std::string> from_json;
        json_values(doc, from_json);
        EXPECT_EQ(text_values(text.out), from_json) << text.out << json.out;
        EXPECT_GT(from_json.size(), 3u);
        json_object_put(doc);
        default_controller();
    }
}

// A few values of the default controller, where a consumer of the JSON finds them.
TEST_F(Kvhost, JsonPlacesTheDefaultControllersValues) {
    const Outcome run = kvhost({"--json"});
    ASSERT_EQ(run.rc, 0) << run.err;
    json_object* doc = json_tokener_parse(run.out.c_str());
    ASSERT_NE(doc, nullptr);
    struct Case {
        std::initializer_list<const char*> path;
        const char* value;
    };
    const Case kCases[] = {
        {{"library", "interface"}, "6"},
        {{"controllers", "0", "pcie_eid"}, "0x0a"},
        {{"controllers", "0", "i2c_eid"}, "0x1a"},
        {{"controllers", "0", "data_area", "initialization"}, "1"},
        {{"controllers", "0", "connectors", "2", "name"}, "1E"},
        {{"controllers", "0", "connectors", "2", "highest_rate_gbps"}, "48.0"},
        {{"controllers", "0", "capabilities", "raid_levels", "2"}, "1+0"},
        {{"controllers", "0", "arrays", "1", "id"}, "B"},
        {{"controllers", "0", "arrays", "1", "drives", "1", "usage"}, "dedicated spare"},
        {{"controllers", "0", "logical_drives", "2", "number"}, "3"},
        {{"controllers", "0", "arrays", "0", "type"}, "data"},
        {{"controllers", "0", "arrays", "0", "free_bytes"}, "102400000"},
        {{"controllers", "0", "logical_drives", "2", "raid_level"}, "RAID 0"},
        {{"controllers", "0", "logical_drives", "2", "size_bytes"}, "409600000"},
        {{"controllers", "0", "logical_drives", "0", "operation"}, "none"},
        {{"controllers", "0", "identity", "model"}, "PSIM RAID 16i"},
        {{"controllers", "0", "identity", "serial_number"}, "KVSIM0000000001"},
        {{"controllers", "0", "identity", "firmware_version"}, "5.32"},
        {{"controllers", "0", "identity", "mode"}, "RAID"},
        {{"controllers", "0", "physical_drives", "4", "interface"}, "SATA"},
        {{"controllers", "0", "physical_drives", "4", "medium"}, "solid state"},
        {{"controllers", "0", "physical_drives", "6", "luns"}, "2"},
        {{"controllers", "0", "physical_drives", "7", "interface"}, "NVMe"},
        {{"controllers", "0", "physical_drives", "8", "number"}, "300"},
        {{"controllers", "0", "physical_drives", "8", "location"}, "1I:1:12"},
        {{"controllers", "0", "physical_drives", "8", "model"}, "KVSIM   SAS-HDD-1200"},
        {{"controllers", "0", "enclosures", "0", "product"}, "BACKPLANE-12"},
        {{"controllers", "0", "enclosures", "0", "serial_number"}, "KVCHASSIS01"},
        {{"controllers", "0", "enclosures", "0", "active_port"}, "1I"},
        {{"controllers", "0", "enclosures", "0", "paths", "0"}, "1I:1"},
        {{"controllers", "0", "enclosures", "0", "installed_drives", "8"}, "300"},
        {{"controllers", "0", "enclosures", "0", "bays", "11", "number"}, "12"},
        {{"controllers", "0", "enclosures", "0", "bays", "11", "drive"}, "300"},
        {{"controllers", "0", "enclosures", "0", "bays", "8", "occupied"}, "no"},
        {{"controllers", "0", "enclosures", "0", "seps", "0", "number"}, "380"},
        {{"controllers", "0", "enclosures", "0", "expanders", "0", "model"}, "KVSIM   EXPANDER-24"},
        {{"controllers", "0", "physical_drives", "7", "nvme_health", "read_result"}, "1"},
        {{"controllers", "1", "data_area", "initialization"}, "1"},
        {{"controllers", "1", "identity", "model"}, "HSIM HBA 8i"},
        {{"controllers", "1", "physical_drives", "1", "serial_number"}, "KV21SATA"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(*(c.path.end() - 1));
        json_object* value = at(doc, c.path);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(scalar_text(value), c.value);
    }
    // The NVMe drive's health fields, each from its own offset of the reply.
    using sim::config::smart::pattern;
    const struct {
        const char* key;
        int64_t value;
    } kHealth[] = {
        {"critical_warning", -1},
        {"composite_temperature_k", pattern(1) | pattern(2) << 8},
        {"available_spare_percent", pattern(3)},
        {"spare_threshold_percent", pattern(4)},
        {"used_percent", pattern(5)},
    };
    for (const auto& h : kHealth) {
        SCOPED_TRACE(h.key);
        json_object* value = at(doc, {"controllers", "0", "physical_drives", "7", "nvme_health", h.key});
        ASSERT_NE(value, nullptr);
        if (h.value < 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", pattern(0));
            EXPECT_EQ(scalar_text(value), hex);
        } else {
            EXPECT_EQ(json_object_get_int64(value), h.value);
        }
    }
    EXPECT_EQ(at(doc, {"controllers", "0", "physical_drives", "6", "nvme_health"}), nullptr) << "a SAS drive";
    EXPECT_TRUE(json_object_is_type(at(doc, {"controllers", "0", "connectors", "0", "phys"}), json_type_int));
    EXPECT_TRUE(
        json_object_is_type(at(doc, {"controllers", "0", "physical_drives", "0", "size_bytes"}), json_type_int));
    EXPECT_TRUE(json_object_is_type(at(doc, {"controllers", "0", "logical_drives", "0", "media_exchanged"}),
                                    json_type_boolean));
    json_object_put(doc);
}

// Exit codes and what the user reads on stderr.
TEST_F(Kvhost, ExitCodesSayWhetherTheControllerAnswered) {
    enum Setup { kDefault, kNoController, kSilent, kUnsupported };
    struct Case {
        const char* name;
        Setup setup;
        std::vector<std::string> args;
        int rc;
        const char* err;
    };
    const Case kCases[] = {
        {"answers", kDefault, {"show"}, KVHOST_OK, ""},
        {"help", kDefault, {"--help"}, KVHOST_OK, ""},
        {"unknown command", kDefault, {"frobnicate"}, KVHOST_USAGE, "unknown command 'frobnicate'"},
        {"level out of range", kDefault, {"-d", "256"}, KVHOST_USAGE, "not a level from 0 to 255: '256'"},
        {"level missing", kDefault, {"-d"}, KVHOST_USAGE, "must follow '-d'"},
        {"two controllers", kDefault, {"show", "0", "1"}, KVHOST_USAGE, "unexpected '1'"},
        {"unknown option", kDefault, {"--frob"}, KVHOST_USAGE, "unexpected '--frob'"},
        {"no such index", kDefault, {"drives", "2"}, KVHOST_NO_CONTROLLER, "no controller 2"},
        {"none found", kNoController, {"list"}, KVHOST_NO_CONTROLLER, "no controller found"},
        {"silent controller", kSilent, {"show"}, KVHOST_NO_ANSWER, ""},
        {"silent, JSON", kSilent, {"arrays", "--json"}, KVHOST_NO_ANSWER, ""},
        {"list asks it nothing", kSilent, {"list"}, KVHOST_OK, ""},
        {"not supported", kUnsupported, {"show"}, KVHOST_UNSUPPORTED, ""},
        {"create without controller",
         kDefault,
         {"create", "--drives", "4,5", "--raid", "1"},
         KVHOST_USAGE,
         "a controller index must follow 'create'"},
        {"create without level",
         kDefault,
         {"create", "0", "--drives", "4,5"},
         KVHOST_USAGE,
         "--drives and --raid are needed by 'create'"},
        {"unknown level",
         kDefault,
         {"create", "0", "--drives", "4,5", "--raid", "7"},
         KVHOST_USAGE,
         "not understood: '7'"},
        {"bad drive list",
         kDefault,
         {"create", "0", "--drives", "4,,5", "--raid", "1"},
         KVHOST_USAGE,
         "not understood: '4,,5'"},
        {"delete of both",
         kDefault,
         {"delete", "0", "--ld", "0", "--array", "A"},
         KVHOST_USAGE,
         "one of --ld and --array is needed by 'delete'"},
        {"change option elsewhere",
         kDefault,
         {"arrays", "--raid", "1"},
         KVHOST_USAGE,
         "change options do not go with 'arrays'"},
        {"no such array", kDefault, {"delete", "0", "--array", "Q"}, KVHOST_CHANGE_FAILED, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        default_controller();
        if (c.setup == kNoController) sim::model().reset();
        if (c.setup == kSilent) sim::model().inject({.kind = sim::FaultKind::kSendFail, .count = -1, .value = 5});
        if (c.setup == kUnsupported)
            sim::fixture::ControllerFixture(sim::model().controller()).fixed_structure_length(8);
        const Outcome run = kvhost(c.args);
        EXPECT_EQ(run.rc, c.rc) << run.out << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.rc == KVHOST_USAGE) {
            EXPECT_NE(run.err.find("--help"), std::string::npos);
        }
        if (c.rc == KVHOST_NO_ANSWER || c.rc == KVHOST_UNSUPPORTED) {  // still shown, without its areas
            EXPECT_NE(run.out.find("nitialization"), std::string::npos) << run.out;
        }
    }
}

// The write side: an array of two drives with one RAID 1 logical drive is
// created and committed, then deleted again; each run prints the commit's
// result and shows the arrays as the controller holds them afterwards.
TEST_F(Kvhost, CreatesAndDeletesAnArray) {
    auto arrays = [](const Outcome& run) {
        std::vector<std::string> ids;
        for (size_t at = run.out.find("\n      Array "); at != std::string::npos;
             at = run.out.find("\n      Array ", at + 1))
            ids.push_back(run.out.substr(at + 13, run.out.find('\n', at + 1) - at - 13));
        return ids;
    };
    // Drive maps beyond 128 drives, so that a new array's drives read back.
    namespace fx = sim::fixture;
    fx::ControllerFixture(sim::model().controller())
        .feature_pages(
            sim::config::configuration_feature_pages().page(0x2, 0x1, fx::page_data(9, {{1, 0x08}, {4, 0x1B}})));
    // The default controller holds a RAID 0 drive with a spare, which no commit
    // accepts: the precheck refuses with 9 until that array goes.
    Outcome refused = kvhost({"create", "0", "--drives", "4,5", "--raid", "1"});
    EXPECT_EQ(refused.rc, KVHOST_CHANGE_FAILED);
    EXPECT_NE(refused.out.find("Result: refused\n      Refused step: commit\n      Reason code: 9"), std::string::npos)
        << refused.out;

    Outcome removed = kvhost({"delete", "0", "--array", "B"});
    ASSERT_EQ(removed.rc, KVHOST_OK) << removed.out << removed.err;
    EXPECT_NE(removed.out.find("Result: done\n      Result code: 1\n      Error mask: 0x0000000000000000\n"
                               "      Failed steps: none"),
              std::string::npos)
        << removed.out;
    EXPECT_EQ(arrays(removed), std::vector<std::string>({"A"}));
    const Outcome before = kvhost({"arrays", "0"});

    Outcome created = kvhost({"create", "0", "--drives", "4,5", "--raid", "1"});
    ASSERT_EQ(created.rc, KVHOST_OK) << created.out << created.err;
    EXPECT_NE(created.out.find("Result: done"), std::string::npos) << created.out;
    EXPECT_EQ(arrays(created), std::vector<std::string>({"A", "B"})) << created.out;
    const size_t b = created.out.find("Array B");
    EXPECT_NE(created.out.find("Data drives: 2", b), std::string::npos) << created.out;
    EXPECT_NE(created.out.find("Drive 4\n", b), std::string::npos) << created.out;
    EXPECT_NE(created.out.find("Drive 5\n", b), std::string::npos) << created.out;
    // On two drives the controller reports the mirror as RAID 1+0.
    const size_t ld = created.out.find("Logical drive 2\n");
    ASSERT_NE(ld, std::string::npos) << created.out;
    EXPECT_NE(created.out.find("RAID level: RAID 1+0", ld), std::string::npos) << created.out;

    Outcome deleted = kvhost({"delete", "0", "--array", "B", "--json"});
    ASSERT_EQ(deleted.rc, KVHOST_OK) << deleted.out;
    json_object* doc = json_tokener_parse(deleted.out.c_str());
    ASSERT_NE(doc, nullptr) << deleted.out;
    EXPECT_STREQ(json_object_get_string(at(doc, {"controllers", "0", "commit", "result"})), "done");
    EXPECT_EQ(json_object_array_length(at(doc, {"controllers", "0", "arrays"})), 1u);
    json_object_put(doc);
    EXPECT_EQ(text_values(kvhost({"arrays", "0"}).out), text_values(before.out));
}

// A controller that does not answer leaves the others' output whole, and the
// JSON form of a failed run still parses.
TEST_F(Kvhost, JsonOfAFailedRunParses) {
    sim::model().inject({.kind = sim::FaultKind::kSendFail, .count = -1, .value = 5});
    const Outcome run = kvhost({"--json"});
    EXPECT_EQ(run.rc, KVHOST_NO_ANSWER);
    json_object* doc = json_tokener_parse(run.out.c_str());
    ASSERT_NE(doc, nullptr) << run.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "data_area", "initialization"})),
              std::to_string(OV_CDA_IDENTIFY_FAILED));
    EXPECT_EQ(at(doc, {"controllers", "0", "connectors"}), nullptr);
    json_object_put(doc);
}

// The debug log goes to the error stream, never into the output.
TEST_F(Kvhost, DebugLogGoesToTheErrorStream) {
    const Outcome run = kvhost({"-d", "3", "show", "--json"});
    ASSERT_EQ(run.rc, 0);
    EXPECT_NE(run.err.find("[3] "), std::string::npos);
    json_object* doc = json_tokener_parse(run.out.c_str());
    EXPECT_NE(doc, nullptr);
    json_object_put(doc);
    EXPECT_EQ(run.out.find("[3] "), std::string::npos);
}

// ---- Controller environment in `show`: temperatures, clock and SED status.
TEST_F(Kvhost, ShowCarriesTemperaturesClockAndSEDStatus) {
    sim::Controller& c = sim::model().controller();
    sim::fixture::ControllerFixture fx(c);
    fx.feature_pages(sim::facts::facts_pages());
    fx.identify().put_u32(sim::fixture::identify::kManagedSEDModeStatus, 0x1 | 0x4);  // enabled, remote
    sim::facts::Sensor invalid = sim::facts::numbered_sensor(1);
    invalid.index = 255;
    sim::facts::put_temperature_sensors(c, {sim::facts::numbered_sensor(4), invalid});
    // The clock holds local time and is shown as local time: pinned to a zone with daylight saving.
    const char* old_tz = std::getenv("TZ");
    const std::string saved_tz = old_tz ? old_tz : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const uint32_t clock[] = {20, 26, 3, 4, 5, 6, 7};  // 2026-03-04 05:06:07
    for (size_t i = 0; i < 7; ++i) fx.controller_parameters().put_u32(228 + 4 * i, clock[i]);

    const Outcome text = kvhost({"show"});
    ASSERT_EQ(text.rc, 0) << text.err;
    EXPECT_NE(text.out.find("Temperature sensors:\n      Sensor 4\n        Location: 14\n        Reading: 34\n"
                            "        Maximum since power-on: 64\n        Warning: 84\n        Caution: 94\n"
                            "        Critical: 104\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("Sensor 255"), std::string::npos);
    EXPECT_NE(text.out.find("Controller time: 2026-03-04 05:06:07\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("SED status: 0x00000023\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("SED mode: remote\n"), std::string::npos) << text.out;

    const Outcome json = kvhost({"show", "--json"});
    ASSERT_EQ(json.rc, 0) << json.err;
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr) << json.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "temperature_sensors", "0", "index"})), "4");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "temperature_sensors", "0", "critical"})), "104");
    EXPECT_EQ(at(doc, {"controllers", "0", "temperature_sensors", "1"}), nullptr);
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "controller_time"})), "2026-03-04 05:06:07");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "sed_status"})), "0x00000023");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "sed_mode"})), "remote");
    json_object_put(doc);
    if (old_tz)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// What identifies a buffer on the wire: the command block without its transfer
// length (BMIC bytes 7-8), and the LUN it is addressed to.
std::string buffer_key(const sim::Command& c) {
    sim::Cdb cdb = c.cdb;
    if (c.is_bmic()) cdb[7] = cdb[8] = 0;
    return std::string(cdb.begin(), cdb.end()) + std::string(c.lun.begin(), c.lun.end());
}

// The default run reads each buffer once, and only buffers its output needs:
// the controller's own (initialization, connectors, capabilities), the array
// configuration's, and one per logical and physical drive it shows. Reading
// everything first shows the same values.
TEST_F(Kvhost, DefaultRunReadsEachBufferItShowsOnce) {
    namespace cmd = sim::fixture::cmd;
    sim::model().clear_journal();
    // The default run over the default server's first controller.
    const Outcome good = kvhost({"status", "0"});
    ASSERT_EQ(good.rc, 0) << good.err;
    const std::vector<sim::Command> commands = sim::model().journal.commands;
    ASSERT_FALSE(commands.empty());
    std::vector<std::string> keys;
    for (const auto& c : commands) keys.push_back(buffer_key(c));
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(keys[i], keys[j]) << "commands " << j << " and " << i << " read one buffer";

    default_controller();
    const Outcome json = kvhost({"--json", "status", "0"});
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr);
    const size_t logical = json_object_array_length(at(doc, {"controllers", "0", "logical_drives"}));
    json_object* drives = at(doc, {"controllers", "0", "physical_drives"});
    const size_t physical = json_object_array_length(drives);
    // Each LUN of a drive has its identify reply; the enclosure's SEP and expander theirs.
    size_t luns = 0;
    for (size_t i = 0; i < physical; ++i)
        luns += static_cast<size_t>(json_object_get_int(at(json_object_array_get_idx(drives, i), {"luns"})));
    constexpr size_t kEnclosureDevices = 2;
    json_object_put(doc);
    struct Use {
        uint8_t command;
        const char* why;
        size_t reads;    // 0: one per logical drive the controller may hold, however many
        uint8_t opcode;  // 0: a BMIC read of `command`; else a command of this operation code
    };
    const Use kUses[] = {
        {cmd::kIdentifyController, "initialization, family code, drive maps", 1},
        {cmd::kSenseControllerParameters, "initialization", 1},
        {cmd::kSenseCacheConfiguration, "initialization, LU cache; LU cache state of each logical drive shown",
         1 + logical},
        {cmd::kSenseSubsystemParameters, "connectors", 1},
        {cmd::kSenseFeaturePages, "capabilities", 1},
        {cmd::kSenseSensorsInfo, "temperature sensors, read afresh", 1},
        {cmd::kSenseConfiguration, "arrays: which logical drives are configured", 0},
        {cmd::kSenseLogicalDriveStatus, "status of each logical drive shown", logical},
        {cmd::kIdentifyLogicalDrive, "size, strip size and label of each logical drive shown", logical},
        {cmd::kIdentifyPhysicalDrive, "each LUN of each physical drive shown, the enclosure's devices",
         luns + kEnclosureDevices},
        {cmd::kSenseBusParameters, "the storage enclosure the drives sit in", 1},
        {cmd::kPowerMode, "power-mode settings and reboot reasons: the mode and the default mode", 2},
        {cmd::kConnectorDiscoveryConfiguration, "reboot reasons: active and pending discovery configurations", 2},
        {cmd::kSenseSurfaceStatus, "surface scan priority", 1},
        {0, "the physical LUN report: the address each drive's INQUIRY goes to", 1, 0xC3},
        {0, "each physical drive shown: its INQUIRY header, then its vendor, product and revision", 2 * physical, 0x12},
        {cmd::kSenseNVMeSMARTData, "health logs of the NVMe drive shown", 1},
    };
    size_t accounted = 0;
    for (const auto& use : kUses) {
        SCOPED_TRACE(use.why);
        const sim::Journal shown{.commands = commands};
        const size_t reads = use.opcode ? shown.count_opcode(use.opcode) : shown.count_bmic(use.command);
        if (use.reads) {
            EXPECT_EQ(reads, use.reads);
        } else {
            EXPECT_GE(reads, logical);
        }
        accounted += reads;
    }
    std::string kinds;
    for (const auto& c : commands) {
        char k[16];
        std::snprintf(k, sizeof k, " %02x/%02x", c.cdb[0], c.cdb[6]);
        kinds += k;
    }
    EXPECT_EQ(accounted, commands.size())
        << "a command whose answer the output does not need (output that needs a new kind of buffer adds a row "
           "to kUses saying what shows it):"
        << kinds;

    default_controller();
    sim::model().clear_journal();
    const Outcome everything = kvhost({"--reenumerate", "status", "0"});
    ASSERT_EQ(everything.rc, 0) << everything.err;
    EXPECT_GT(sim::model().journal.commands.size(), commands.size());
    std::vector<std::string> values = text_values(everything.out);
    std::vector<std::string> lazy = text_values(good.out);
    ASSERT_EQ(values.size(), lazy.size() + 1) << "only the re-enumeration's result is added";
    const std::string reenumerated = std::to_string(OV_CDA_READY);
    for (size_t i = 0; i < lazy.size(); ++i)
        if (values[i] != lazy[i]) {
            EXPECT_EQ(values[i], reenumerated);
            values.erase(values.begin() + static_cast<long>(i));
            break;
        }
    values.resize(lazy.size());
    EXPECT_EQ(values, lazy);
}

// A running operation: the logical drive shows its kind and its progress,
// read afresh, in both forms; idle drives show no progress.
TEST_F(Kvhost, ArraysShowTheProgressOfARunningOperation) {
    namespace lds = sim::config::lds;
    // Logical drive 3 (800,000 blocks) is being transformed, 200,000 to go.
    sim::fixture::ControllerFixture(sim::model().controller())
        .logical_drive_status(sim::config::arrays::kSingleLD)
        .put_u8(lds::kUnitStatus, 10)
        .put_u32(lds::kBlocksLeftToRecover, 200000);
    const Outcome text = kvhost({"arrays"});
    ASSERT_EQ(text.rc, 0) << text.err;
    EXPECT_NE(text.out.find("Status: expanding\n"), std::string::npos) << text.out;
    const size_t operation = text.out.find("Operation: transformation\n");
    ASSERT_NE(operation, std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("Progress (%): 75\n"), text.out.find('\n', operation) + 1 + 8) << text.out;
    const Outcome json = kvhost({"arrays", "--json"});
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr) << json.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "logical_drives", "2", "progress_percent"})), "75");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "logical_drives", "2", "operation"})), "transformation");
    EXPECT_EQ(at(doc, {"controllers", "0", "logical_drives", "0", "progress_percent"}), nullptr);
    json_object_put(doc);
}

// Health: the roll-up line of each controller follows its worst member, in
// text and JSON; a failed logical drive fails the controller's roll-up.
TEST_F(Kvhost, HealthRollsUpPerController) {
    namespace lds = sim::config::lds;
    sim::fixture::ControllerFixture(sim::model().controller())
        .logical_drive_status(sim::config::arrays::kSingleLD)
        .put_u8(lds::kUnitStatus, 1);
    const Outcome text = kvhost({"health", "0"});
    ASSERT_EQ(text.rc, 0) << text.err;
    EXPECT_NE(text.out.find("    Health:\n      Roll-up: failed\n      Roll-up code: 2\n"), std::string::npos)
        << text.out;
    const Outcome json = kvhost({"health", "--json"});
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr) << json.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "health", "rollup"})), "failed");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "health", "rollup_code"})), "2");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "1", "health", "rollup"})), "OK");
    json_object_put(doc);
    const Outcome arrays = kvhost({"arrays", "--json"});
    doc = json_tokener_parse(arrays.out.c_str());
    ASSERT_NE(doc, nullptr) << arrays.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "arrays", "1", "health"})), "failed");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "logical_drives", "2", "health"})), "failed");
    json_object_put(doc);
}

// ---- Diagnostic reports

// The report command: the recorder's tree of the whole report, with no nesting
// violation, in both forms.
TEST_F(Kvhost, ReportShowsTheCheckedControllerSection) {
    const Outcome json = kvhost({"--json", "report", "0"});
    ASSERT_EQ(json.rc, KVHOST_OK) << json.err;
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr) << json.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "report", "0", "kind"})), "device");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "report", "0", "device_type"})), "1");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "report", "0", "children", "2", "kind"})), "devices");
    // The whole walk: the controller's buffers from IDENTIFY_CONTROLLER on, its
    // arrays first among its child devices.
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "report", "0", "children", "1", "children", "0", "name"})),
              "IDENTIFY CONTROLLER");
    EXPECT_EQ(
        scalar_text(at(doc, {"controllers", "0", "report", "0", "children", "2", "children", "0", "device_type"})),
        "2");
    json_object* violations = at(doc, {"controllers", "0", "nesting_violations"});
    ASSERT_NE(violations, nullptr);
    EXPECT_EQ(json_object_array_length(violations), 0u);
    json_object_put(doc);

    const Outcome text = kvhost({"report"});
    ASSERT_EQ(text.rc, KVHOST_OK) << text.err;
    EXPECT_NE(text.out.find("    Report:\n      Device controller 0\n        Messages: none\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Nesting violations: none"), std::string::npos) << text.out;
}

}  // namespace
