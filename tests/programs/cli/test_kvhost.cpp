// The host program as a user runs it: each command's text and JSON forms carry
// the same values, and the exit code says whether the controller answered.
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "facts_fixture.h"
#include "fixture.h"
#include "kv_test.h"
#include "sim.h"

#include "diagcore.h"
#include "kvreport.h"

extern "C" {
#include "kvhost.h"
}

namespace {

// What one in-process run leaves behind: the exit code and everything written to the two streams.
// rc starts at -1, so an Outcome that was never filled cannot pass for the 0 the tests take as
// success.
struct Outcome {
    int rc = -1;
    std::string out, err;
};

// The default simulated controller as the program finds it on first use.
void default_controller() {
    // Drops what an earlier run, injected fault or edited buffer left in the model before
    // configuring it again. Tests that run the program several times call this in between, so each
    // of those runs starts from the same state.
    sim::model().unconfigure();
    sim::model().ensure_configured();
}

// Runs the program inside the test process through kvhost_run, with in-memory streams in place of
// stdout and stderr. The arguments are taken by value because the program name is put in front and
// argv points into these copies.
Outcome kvhost(std::vector<std::string> args) {
    // Must come before the pointers are collected: inserting moves the strings, and pointers taken
    // earlier would no longer be valid.
    args.insert(args.begin(), "kvhost");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The closing null follows the usual argv convention and is not counted: for {"show", "0"} the
    // program gets argc 3 and an argv of four entries.
    argv.push_back(nullptr);
    char *out = nullptr, *err = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE* out_stream = open_memstream(&out, &out_size);
    FILE* err_stream = open_memstream(&err, &err_size);
    Outcome run;
    run.rc = kvhost_run(static_cast<int>(args.size()), argv.data(), out_stream, err_stream);
    // open_memstream promises a valid buffer pointer and size only after a flush or close, so both
    // streams are closed before out and err are read.
    fclose(out_stream);
    fclose(err_stream);
    // Copies by length, not up to the first null byte, so a stray zero in the output would still
    // reach the checks. The stream buffers belong to the caller once closed and are freed after
    // the copy.
    run.out.assign(out, out_size);
    run.err.assign(err, err_size);
    free(out);
    free(err);
    return run;
}

// The values of the text form in order: what follows "Label: " on a field line,
// and the id that ends an item's heading ("Array A"); "Label:" heads a record.
std::vector<std::string> text_values(const std::string& text) {
    // Walks the text line by line and keeps one value per line, in order, so that the result can
    // be compared directly with what json_values collects from the JSON form.
    std::vector<std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then lies past the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // On a line of blanks only, or an empty one, find_first_not_of gives npos and the erase
        // empties the whole line, which the next test then skips.
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty() || line.back() == ':') continue;
        const size_t colon = line.find(": ");
        // Splits at the first colon followed by a blank, so "Location: 1I:1:12" yields "1I:1:12"
        // with its inner colons kept. Without such a colon the last word is the value: "Logical
        // drive 2" yields "2". A single word is kept whole, because npos + 1 wraps to 0.
        values.push_back(colon != std::string::npos ? line.substr(colon + 2) : line.substr(line.rfind(' ') + 1));
    }
    return values;
}

// Tells json_values whether an array can be joined into one value or has to be descended into.
bool scalar(json_object* o) {
    return !json_object_is_type(o, json_type_object) && !json_object_is_type(o, json_type_array);
}

// Gives a JSON scalar the spelling of the text form, where a boolean reads yes or no. The string
// is copied because json-c's pointer belongs to the object and is gone once the document is
// released.
std::string scalar_text(json_object* o) {
    if (json_object_is_type(o, json_type_boolean)) return json_object_get_boolean(o) ? "yes" : "no";
    return json_object_get_string(o);  // a number as written, a string as it is
}

// The values of the JSON form in document order; an array of scalars is one
// value, as the text form joins it ("none" when empty). An exact text kept
// beside the one shown ("label_raw") has no text line of its own.
void json_values(json_object* o, std::vector<std::string>& values) {
    if (json_object_is_type(o, json_type_object)) {
        // json-c walks an object's members in the order they were added, which for a parsed
        // document is the order in the text. The comparison with text_values depends on that
        // order.
        json_object_object_foreach(o, key, child) {
            const size_t n = std::strlen(key);
            // Compares the last four characters: "label_raw" has nine, so the comparison starts at
            // index 5. Requiring more than four keeps a key that is just "_raw" from being
            // skipped.
            if (n > 4 && std::strcmp(key + n - 4, "_raw") == 0) continue;
            json_values(child, values);
        }
    } else if (json_object_is_type(o, json_type_array)) {
        const size_t n = json_object_array_length(o);
        // Starts true, so an empty array counts as an array of scalars and becomes the single
        // value "none". One nested object or array is enough to make it false, and then each
        // element is visited on its own.
        bool scalars = true;
        for (size_t i = 0; i < n; ++i) scalars = scalars && scalar(json_object_array_get_idx(o, i));
        if (!scalars) {
            for (size_t i = 0; i < n; ++i) json_values(json_object_array_get_idx(o, i), values);
            return;
        }
        std::string joined = n == 0 ? "none" : "";
        // The separator goes before each element but the first: the elements 1, 5 and 6 become "1,
        // 5, 6", one value as on one text line.
        for (size_t i = 0; i < n; ++i) joined += (i ? ", " : "") + scalar_text(json_object_array_get_idx(o, i));
        values.push_back(joined);
    } else {
        values.push_back(scalar_text(o));
    }
}

// The member at a path of keys and array indexes ("controllers", "0", "name").
json_object* at(json_object* o, std::initializer_list<const char*> path) {
    // The parameter o serves as the cursor and moves one level down per step. A missing key, an
    // index past the end, or a further step after either gives null, which the tests also use to
    // check that a member is absent.
    for (const char* step : path) {
        if (o == nullptr) return nullptr;
        // What the cursor stands on decides how a step is read: on an array it is a decimal
        // position, elsewhere a key. Positions are not device numbers; position 8 of the physical
        // drives holds the drive numbered 300.
        if (json_object_is_type(o, json_type_array))
            o = json_object_array_get_idx(o, std::atoi(step));
        else if (!json_object_object_get_ex(o, step, &o))
            return nullptr;
    }
    // The result is borrowed from the document, with no reference of its own: it must not be
    // released, and it is valid only until the document is put.
    return o;
}

// Sets up just the simulated server and does not start the library. Code that calls the library
// directly from one of these tests, as report_tree does, has to initialize it and shut it down
// itself.
class Kvhost : public ::testing::Test {
protected:
    void SetUp() override { default_controller(); }
    void TearDown() override { sim::model().unconfigure(); }
};

// Every command: the JSON parses and holds the text form's values, in its order.
TEST_F(Kvhost, TextAndJsonCarryTheSameValues) {
    // The empty entry is the program called without a command. "show" stands both without and with
    // a controller index, so the output for all controllers and for one are both compared.
    const std::vector<std::vector<std::string>> kCommands = {{},         {"list"},   {"show"},    {"show", "0"},
                                                             {"arrays"}, {"drives"}, {"devices"}, {"health"}};
    for (const auto& command : kCommands) {
        std::string name = command.empty() ? "(default)" : command[0];
        SCOPED_TRACE(name);
        const Outcome text = kvhost(command);
        auto json_args = command;
        json_args.push_back("--json");
        // The text run may have changed the simulated server's state, so it is rebuilt. Both forms
        // then describe the same starting point, and a difference can only come from the output.
        default_controller();
        const Outcome json = kvhost(json_args);
        ASSERT_EQ(text.rc, 0) << text.err;
        ASSERT_EQ(json.rc, 0) << json.err;
        json_tokener* tok = json_tokener_new();
        // Uses a tokener of its own in place of json_tokener_parse because the check below needs
        // its error state and the position where parsing ended. The parser stops after the first
        // complete document, so trailing text would otherwise go unnoticed.
        json_object* doc = json_tokener_parse_ex(tok, json.out.c_str(), static_cast<int>(json.out.size()));
        const bool complete =  // one document, nothing but white space after it
            json_tokener_get_error(tok) == json_tokener_success &&
            json.out.find_first_not_of(" \n", json_tokener_get_parse_end(tok)) == std::string::npos;
        // Freed only now, since the completeness check reads from it. The parsed document is a
        // separate object and stays valid.
        json_tokener_free(tok);
        ASSERT_NE(doc, nullptr) << json.out;
        EXPECT_TRUE(complete) << json.out;
        std::vector<std::string> from_json;
        json_values(doc, from_json);
        EXPECT_EQ(text_values(text.out), from_json) << text.out << json.out;
        // Two empty lists would also compare equal; this makes sure that the command printed
        // something to compare.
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
        // The array behind each path lives as long as kCases because Case is an aggregate
        // initialized in place, which extends its lifetime. Giving Case a constructor, or storing
        // copies that outlive kCases, would leave the paths dangling.
        std::initializer_list<const char*> path;
        const char* value;
    };
    // Values are compared as text, so numbers, strings and booleans share one table. Several rows
    // cross-check one device: drive 300 is at location 1I:1:12, is the enclosure's installed drive
    // at position 8, and is the drive in bay number 12, which is position 11.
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
        // Traces the last step of the path, the name of the field, since that is what differs most
        // between rows.
        SCOPED_TRACE(*(c.path.end() - 1));
        json_object* value = at(doc, c.path);
        // Stops here on a missing member, because scalar_text would otherwise build a string from
        // a null pointer.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(scalar_text(value), c.value);
    }
    // The NVMe drive's health fields, each from its own offset of the reply.
    using sim::config::smart::pattern;
    // Expected values come from the same pattern function that the fixture's reply is described
    // with, by byte offset. The temperature spans two bytes, low byte first: pattern(1) |
    // pattern(2) << 8, where the shift is applied before the or.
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
        // A value of -1 marks the field that is shown as a hexadecimal string and not as a number;
        // its expected text is built from the pattern byte at offset 0.
        if (h.value < 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", pattern(0));
            EXPECT_EQ(scalar_text(value), hex);
        } else {
            EXPECT_EQ(json_object_get_int64(value), h.value);
        }
    }
    EXPECT_EQ(at(doc, {"controllers", "0", "physical_drives", "6", "nvme_health"}), nullptr) << "a SAS drive";
    // scalar_text makes the number 5 and the string "5" look alike, so the table above cannot tell
    // them apart. These checks pin the JSON types a consumer relies on.
    EXPECT_TRUE(json_object_is_type(at(doc, {"controllers", "0", "connectors", "0", "phys"}), json_type_int));
    EXPECT_TRUE(
        json_object_is_type(at(doc, {"controllers", "0", "physical_drives", "0", "size_bytes"}), json_type_int));
    EXPECT_TRUE(json_object_is_type(at(doc, {"controllers", "0", "logical_drives", "0", "media_exchanged"}),
                                    json_type_boolean));
    json_object_put(doc);
}

// Exit codes and what the user reads on stderr.
TEST_F(Kvhost, ExitCodesSayWhetherTheControllerAnswered) {
    // The state of the simulated server a row runs against; the loop below applies it on top of
    // the default controller.
    enum Setup { kDefault, kNoController, kSilent, kUnsupported };
    struct Case {
        const char* name;
        Setup setup;
        std::vector<std::string> args;
        int rc;
        const char* err;
    };
    // Separates a command line that is malformed (KVHOST_USAGE) from a well-formed one that names
    // something absent (KVHOST_NO_CONTROLLER). With two controllers at indexes 0 and 1, "drives 2"
    // is the first index past the end, as 256 is the first level past the range.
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
        {"no such array", kDefault, {"delete", "0", "--array", "Q"}, KVHOST_NO_CONTROLLER, "no array Q"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Faults and buffer edits from the previous row must not leak into this one: a row after a
        // silent controller expects it to answer again.
        default_controller();
        if (c.setup == kNoController) sim::model().reset();
        // Makes sending a command fail. "show" then ends in KVHOST_NO_ANSWER, while "list" still
        // succeeds because it needs no command to the controller.
        if (c.setup == kSilent) sim::model().inject({.kind = sim::FaultKind::kSendFail, .count = -1, .value = 5});
        if (c.setup == kUnsupported)
            sim::fixture::ControllerFixture(sim::model().controller()).fixed_structure_length(8);
        const Outcome run = kvhost(c.args);
        EXPECT_EQ(run.rc, c.rc) << run.out << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // Besides its own message, a usage error has to point the user to the help.
        if (c.rc == KVHOST_USAGE) {
            EXPECT_NE(run.err.find("--help"), std::string::npos);
        }
        if (c.rc == KVHOST_NO_ANSWER || c.rc == KVHOST_UNSUPPORTED) {  // still shown, without its areas
            // The first letter is left out so that one search matches both the label
            // "Initialization" of the text form and the key "initialization" of the JSON form.
            EXPECT_NE(run.out.find("nitialization"), std::string::npos) << run.out;
        }
    }
}

// The write side as the README shows it, on the controller as a fresh run
// finds it: an array of two drives with one RAID 1 logical drive is created
// and committed, then deleted again; each run prints the commit's result and
// shows the arrays as the controller holds them afterwards.
TEST_F(Kvhost, CreatesAndDeletesAnArray) {
    // Collects the array IDs from the headings in the order printed. The newline and the exact
    // indent in the pattern restrict the match to headings at that level.
    auto arrays = [](const Outcome& run) {
        std::vector<std::string> ids;
        for (size_t at = run.out.find("\n      Array "); at != std::string::npos;
             at = run.out.find("\n      Array ", at + 1))
            ids.push_back(run.out.substr(at + 13, run.out.find('\n', at + 1) - at - 13));
        return ids;
    };
    // Taken before anything changes, as the reference that the state after the deletion is
    // compared with at the end.
    const Outcome before = kvhost({"arrays", "0"});
    Outcome created = kvhost({"create", "0", "--drives", "4,5", "--raid", "1"});
    ASSERT_EQ(created.rc, KVHOST_OK) << created.out << created.err;
    EXPECT_NE(created.out.find("Result: done\n      Result code: 1\n      Error mask: 0x0000000000000000\n"
                               "      Failed steps: none"),
              std::string::npos)
        << created.out;
    // Arrays take their IDs in the order of their logical drives: the new
    // drive 2 comes before drive 3, so its array is B and the former B is C.
    EXPECT_EQ(arrays(created), std::vector<std::string>({"A", "B", "C"})) << created.out;
    // The searches below start from the new array's heading, so drives listed under array A cannot
    // satisfy them. If the heading is missing, c is npos and the searches find nothing. The
    // newline after the number keeps "Drive 4" from matching "Drive 40".
    const size_t c = created.out.find("Array B");
    EXPECT_NE(created.out.find("Data drives: 2", c), std::string::npos) << created.out;
    EXPECT_NE(created.out.find("Drive 4\n", c), std::string::npos) << created.out;
    EXPECT_NE(created.out.find("Drive 5\n", c), std::string::npos) << created.out;
    const size_t ld = created.out.find("Logical drive 2\n");
    ASSERT_NE(ld, std::string::npos) << created.out;
    // A mirror of two drives, which the controller codes as RAID 1+0.
    EXPECT_EQ(created.out.find("RAID level: ", ld), created.out.find("RAID level: RAID 1\n", ld)) << created.out;
    // A separate run reads the change back, which shows that it is held by the controller and not
    // just echoed by the run that made it.
    Outcome shown = kvhost({"arrays", "0", "--json"});
    json_object* doc = json_tokener_parse(shown.out.c_str());
    ASSERT_NE(doc, nullptr) << shown.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "logical_drives", "2", "number"})), "2");
    // The numeric code stays the controller's own, OV_RAID_10, while the text form names the level
    // RAID 1 for two drives.
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "logical_drives", "2", "raid_code"})),
              std::to_string(OV_RAID_10));
    json_object_put(doc);

    // B is the array just created, since the former B moved on to C. No default_controller call
    // stands between the runs, because the deletion works on what the creation left.
    Outcome deleted = kvhost({"delete", "0", "--array", "B", "--json"});
    ASSERT_EQ(deleted.rc, KVHOST_OK) << deleted.out;
    doc = json_tokener_parse(deleted.out.c_str());
    ASSERT_NE(doc, nullptr) << deleted.out;
    EXPECT_STREQ(json_object_get_string(at(doc, {"controllers", "0", "commit", "result"})), "done");
    EXPECT_EQ(json_object_array_length(at(doc, {"controllers", "0", "arrays"})), 2u);
    json_object_put(doc);
    // Comparing every value shows more than the count of two: the former array B has its letter
    // back and the drives 4 and 5 are listed as they were before.
    EXPECT_EQ(text_values(kvhost({"arrays", "0"}).out), text_values(before.out));
}

// Refusals say which check refused and why, in words, in both forms; what the
// command line names and the controller does not have is said before any check.
TEST_F(Kvhost, RefusalsComeWithTheirReasonInWords) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rc;
        const char* step;  // null: nothing was checked
        uint32_t reason;
        const char* words;  // the refusal's words, or what stderr says
    };
    // Two kinds of rows. Where a check refuses, the exit code is KVHOST_CHANGE_FAILED and the
    // output carries a commit record with step, code and words. Where the named drive, array or
    // logical drive does not exist, the code is KVHOST_NO_CONTROLLER and the words go to stderr.
    const Case kCases[] = {
        {"a drive in use",
         {"create", "0", "--drives", "2,4", "--raid", "1"},
         KVHOST_CHANGE_FAILED,
         "drives",
         8,
         "a drive is already in use"},
        {"a drive twice",
         {"create", "0", "--drives", "4,4", "--raid", "1"},
         KVHOST_CHANGE_FAILED,
         "drives",
         6,
         "a drive is given twice"},
        {"a level the drives cannot hold",
         {"create", "0", "--drives", "4,5", "--raid", "5"},
         KVHOST_CHANGE_FAILED,
         "RAID level",
         7,
         "the RAID level does not fit the array's drives"},
        {"no such drive",
         {"create", "0", "--drives", "4,99", "--raid", "1"},
         KVHOST_NO_CONTROLLER,
         nullptr,
         0,
         "no drive 99 on controller 0"},
        {"no such array",
         {"delete", "0", "--array", "Z"},
         KVHOST_NO_CONTROLLER,
         nullptr,
         0,
         "no array Z on controller 0"},
        {"no such logical drive",
         {"delete", "0", "--ld", "9"},
         KVHOST_NO_CONTROLLER,
         nullptr,
         0,
         "no logical drive 9 on controller 0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        default_controller();
        sim::model().clear_journal();
        const Outcome text = kvhost(c.args);
        EXPECT_EQ(text.rc, c.rc) << text.out << text.err;
        if (c.step == nullptr) {
            EXPECT_NE(text.err.find(c.words), std::string::npos) << text.err;
            // Without a commit record in the output, nothing was attempted. There is no record to
            // look for in the JSON form either, so the row ends here.
            EXPECT_EQ(text.out.find("Commit:"), std::string::npos) << text.out;
            continue;
        }
        // Built as one string so that the four lines must follow each other without a gap. The
        // first row expects "Result: refused", "Refused step: drives", "Reason code: 8" and
        // "Reason: a drive is already in use".
        const std::string record = std::string("Result: refused\n      Refused step: ") + c.step +
                                   "\n      Reason code: " + std::to_string(c.reason) + "\n      Reason: " + c.words +
                                   "\n";
        EXPECT_NE(text.out.find(record), std::string::npos) << text.out;
        default_controller();
        // The table is const, so the JSON variant of the command line is made from a copy.
        auto args = c.args;
        args.push_back("--json");
        const Outcome json = kvhost(args);
        json_object* doc = json_tokener_parse(json.out.c_str());
        ASSERT_NE(doc, nullptr) << json.out;
        json_object* reason = at(doc, {"controllers", "0", "commit", "reason"});
        ASSERT_NE(reason, nullptr) << json.out;
        // In JSON the code is an integer under "reason" and the words stand apart under
        // "reason_text", so a consumer can branch on the code without parsing prose.
        EXPECT_TRUE(json_object_is_type(reason, json_type_int));
        EXPECT_EQ(json_object_get_int64(reason), c.reason);
        EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "commit", "reason_text"})), c.words);
        json_object_put(doc);
    }
}

// Each table holds words for each code once, and every check's table says
// what its "allowed" or "no copy" code means where the check has one.
TEST(KvhostReasons, EveryCodeOfBothTablesHasItsWords) {
    for (kvhost_family family : {KVHOST_COMMIT_FAMILY, KVHOST_EDITING_FAMILY}) {
        size_t count = 0;
        const kvhost_reason* rows = kvhost_reasons(family, &count);
        ASSERT_GT(count, 0u);
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(std::to_string(rows[i].check) + "/" + std::to_string(rows[i].code));
            ASSERT_NE(rows[i].text, nullptr);
            EXPECT_GT(std::strlen(rows[i].text), 3u);
            // Looks the row up again through the public function, so a lookup that searches the
            // wrong table or stops at another row is noticed.
            EXPECT_STREQ(kvhost_reason_text(rows[i].check, rows[i].code), rows[i].text);
            // Compares with the earlier rows only, which covers each pair once. The key is the
            // check together with the code: the same code may appear under different checks with
            // different words.
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(rows[j].check == rows[i].check && rows[j].code == rows[i].code) << "twice";
        }
    }
    // The commit's codes as the library names them.
    struct Named {
        kvhost_check check;
        uint32_t code;
        const char* words;
    };
    // The loop above accepts whatever words a row holds. Here they are spelled out against the
    // library's constants, so words attached to the wrong code, or a constant that changes its
    // number, show up.
    const Named kNamed[] = {
        {KVHOST_COMMIT_CHECK, OV_CHECK_NO_COPY, "no change is being prepared"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NOTHING_TO_COMMIT, "nothing to commit"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_LD_NOT_FINAL, "a new logical drive is not final"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NO_CRYPTO_OFFICER_PASSWORD, "no crypto officer password is known"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NO_MASTER_KEY, "no master key is known"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_NEEDS_ENCRYPTED_COMMIT, "encryption changes need the encrypted commit"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_RAID_0_SPARES, "an array's RAID 0 logical drives cannot use its spares"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_BROKEN_LU_CACHE, "an LU cache association is broken"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_FIRMWARE_ACTIVATION, "a firmware activation is running"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_ROLE_MAY_NOT, "a change the user role may not make"},
        {KVHOST_COMMIT_CHECK, OV_COMMIT_CHECK_PASSWORD_REFUSED, "the password is refused"},
        {KVHOST_COMMIT_RESULT, OV_COMMIT_DONE, "done"},
        {KVHOST_COMMIT_RESULT, OV_COMMIT_DONE_WITH_FAILURES, "done with failures"},
        {KVHOST_COMMIT_RESULT, OV_COMMIT_CONTROLLER_CHANGED,
         "refused: the controller changed since the change was prepared"},
        {KVHOST_CREATE_ARRAY, OV_CREATE_ARRAY_NO_AVAILABLE_DRIVE, "no drive is available"},
        {KVHOST_DELETE_ARRAY, OV_DELETE_ARRAY_NEW_LD, "the array holds a new logical drive"},
        {KVHOST_LOCK_LD, 2, "the logical drive is already final"},
    };
    for (const auto& n : kNamed) {
        SCOPED_TRACE(n.words);
        EXPECT_STREQ(kvhost_reason_text(n.check, n.code), n.words);
    }
    // A code without a row still gets readable words, so callers can print the result without
    // testing for null.
    EXPECT_STREQ(kvhost_reason_text(KVHOST_ADD_DRIVES, 1000), "a reason this program does not know");
}

// The commit's own check refuses with its words: with predictive spare
// activation off, array B's RAID 0 drive cannot use its spare, and no commit
// is accepted while that array exists.
TEST_F(Kvhost, TheCommitsCheckRefusesWithItsWords) {
    namespace cp = sim::fixture::controller_parameters;
    // Taken by reference: the edit has to reach the buffer the simulated controller answers from,
    // and a copy would change nothing.
    sim::Buffer& parameters = sim::fixture::ControllerFixture(sim::model().controller()).controller_parameters();
    // Reads the flags, clears the one bit and writes them back, so the other settings in the same
    // byte keep their values. The cast is needed because the bit operations are carried out in
    // int.
    parameters.put_u8(cp::kDriveConfigurationFlags, static_cast<uint8_t>(parameters.u8(cp::kDriveConfigurationFlags) &
                                                                         ~cp::kPredictiveSpareActivation));
    // The same command line succeeds in CreatesAndDeletesAnArray, so the new mirror is not at
    // fault. The changed flag makes the existing array B unacceptable, and the commit checks the
    // whole configuration, not just the new part.
    const Outcome run = kvhost({"create", "0", "--drives", "4,5", "--raid", "1"});
    EXPECT_EQ(run.rc, KVHOST_CHANGE_FAILED);
    EXPECT_NE(run.out.find("Result: refused\n      Refused step: commit\n      Reason code: 9\n      Reason: an "
                           "array's RAID 0 logical drives cannot use its spares\n"),
              std::string::npos)
        << run.out;
}

// A controller that does not answer leaves the others' output whole, and the
// JSON form of a failed run still parses.
TEST_F(Kvhost, JsonOfAFailedRunParses) {
    sim::model().inject({.kind = sim::FaultKind::kSendFail, .count = -1, .value = 5});
    const Outcome run = kvhost({"--json"});
    EXPECT_EQ(run.rc, KVHOST_NO_ANSWER);
    json_object* doc = json_tokener_parse(run.out.c_str());
    ASSERT_NE(doc, nullptr) << run.out;
    // The initialization result stays in the output and carries the reason for the failure; on a
    // controller that answers, this member reads "1".
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "data_area", "initialization"})),
              std::to_string(OV_CDA_IDENTIFY_FAILED));
    // Areas that could not be read are left out entirely, so a consumer can tell "not read" from
    // "none present".
    EXPECT_EQ(at(doc, {"controllers", "0", "connectors"}), nullptr);
    json_object_put(doc);
}

// The debug log goes to the error stream, never into the output.
TEST_F(Kvhost, DebugLogGoesToTheErrorStream) {
    const Outcome run = kvhost({"-d", "3", "show", "--json"});
    ASSERT_EQ(run.rc, 0);
    // The log lines carry their level in brackets. Finding the tag here proves that logging was
    // on, without which its absence from the output below would mean nothing.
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
    // A sensor entry with index 255 has to be passed over. It is placed after a good one, so the
    // JSON array must end at position 0 and the text must not name it.
    invalid.index = 255;
    sim::facts::put_temperature_sensors(c, {sim::facts::numbered_sensor(4), invalid});
    // The clock holds local time and is shown as local time: pinned to a zone with daylight saving.
    const char* old_tz = std::getenv("TZ");
    // Copied before the setenv below, which may invalidate the string that getenv returned. After
    // that, old_tz is used just to tell whether the variable was set at all.
    const std::string saved_tz = old_tz ? old_tz : "";
    // One hour ahead of UTC, with daylight saving from the last Sunday in March to the last Sunday
    // in October. The test's date, 4 March, falls in standard time, so a conversion that shifts
    // the time would change the expected hour.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // Century and year of the century are separate values: 20 and 26 give 2026, followed by month,
    // day, hour, minute and second.
    const uint32_t clock[] = {20, 26, 3, 4, 5, 6, 7};  // 2026-03-04 05:06:07
    // Seven 32-bit values side by side from offset 228, the last one at 228 + 4 * 6 = 252.
    for (size_t i = 0; i < 7; ++i) fx.controller_parameters().put_u32(228 + 4 * i, clock[i]);

    const Outcome text = kvhost({"show"});
    ASSERT_EQ(text.rc, 0) << text.err;
    // Every field of the sensor has a different number, so two fields that were swapped would
    // show, and the single string also fixes their order.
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
    // The environment belongs to the whole test process, so the zone is put back, or removed if
    // there was none. tzset then makes the C library take it over.
    if (old_tz)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// What identifies a buffer on the wire: the command block without its transfer
// length (BMIC bytes 7-8), and the LUN it is addressed to.
std::string buffer_key(const sim::Command& c) {
    // The transfer length is blanked in a copy and for BMIC commands only, so reading one buffer
    // first in part and then in full gives the same key twice. Other commands keep all their
    // bytes, which is why a drive's two INQUIRY reads count as different.
    sim::Cdb cdb = c.cdb;
    if (c.is_bmic()) cdb[7] = cdb[8] = 0;
    // Built from iterators because the bytes may contain zeros, which a C string would be cut at.
    // The LUN keeps the same command to two devices apart.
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
    // A copy, because the journal belongs to the model and the later runs in this test change it.
    // The counts and the final comparison refer to this first run.
    const std::vector<sim::Command> commands = sim::model().journal.commands;
    ASSERT_FALSE(commands.empty());
    std::vector<std::string> keys;
    for (const auto& c : commands) keys.push_back(buffer_key(c));
    // Compares every pair, so that a failure names both positions in the command sequence; a set
    // would tell only that some buffer was read twice.
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(keys[i], keys[j]) << "commands " << j << " and " << i << " read one buffer";

    default_controller();
    const Outcome json = kvhost({"--json", "status", "0"});
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr);
    // The expected numbers of reads are derived from what the JSON form shows, so a changed
    // default configuration does not require new numbers in the table.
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
        // An exact count for most rows. Zero relaxes the check to at least one read per logical
        // drive shown, because the program may also have to ask about numbers that turn out to be
        // unconfigured.
        size_t reads;    // 0: one per logical drive the controller may hold, however many
        // Left out in the BMIC rows, where aggregate initialization makes it 0.
        uint8_t opcode;  // 0: a BMIC read of `command`; else a command of this operation code
    };
    // Each row stands for one kind of command, and no two rows may match the same one: the reads
    // are added up below and compared with the length of the journal, so an overlap would be
    // counted twice.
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
        // Wraps the saved commands in a journal of its own, so that the counting helpers work on
        // the first run and not on what the model has recorded since.
        const sim::Journal shown{.commands = commands};
        const size_t reads = use.opcode ? shown.count_opcode(use.opcode) : shown.count_bmic(use.command);
        if (use.reads) {
            EXPECT_EQ(reads, use.reads);
        } else {
            EXPECT_GE(reads, logical);
        }
        accounted += reads;
    }
    // Lists operation code and byte 6 of each command, for the failure message below: the kind of
    // read that lacks a row can then be picked out.
    std::string kinds;
    for (const auto& c : commands) {
        char k[16];
        std::snprintf(k, sizeof k, " %02x/%02x", c.cdb[0], c.cdb[6]);
        kinds += k;
    }
    // The row checks cannot notice a command that no row describes. The sum can: with one such
    // read, accounted stays one below the number of commands sent.
    EXPECT_EQ(accounted, commands.size())
        << "a command whose answer the output does not need (output that needs a new kind of buffer adds a row "
           "to kUses saying what shows it):"
        << kinds;

    default_controller();
    sim::model().clear_journal();
    const Outcome everything = kvhost({"--reenumerate", "status", "0"});
    ASSERT_EQ(everything.rc, 0) << everything.err;
    // Proves that the option really reads more than the default run does; otherwise the comparison
    // of the values would show nothing.
    EXPECT_GT(sim::model().journal.commands.size(), commands.size());
    std::vector<std::string> values = text_values(everything.out);
    std::vector<std::string> lazy = text_values(good.out);
    ASSERT_EQ(values.size(), lazy.size() + 1) << "only the re-enumeration's result is added";
    const std::string reenumerated = std::to_string(OV_CDA_READY);
    // The first position where the lists differ is the added value. Once it is erased, the
    // remaining values line up again and can be compared as a whole.
    for (size_t i = 0; i < lazy.size(); ++i)
        if (values[i] != lazy[i]) {
            EXPECT_EQ(values[i], reenumerated);
            values.erase(values.begin() + static_cast<long>(i));
            break;
        }
    // If no difference was found, the added value is the last one, and it is cut off here. After
    // an erase the size already fits and this changes nothing.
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
    // The line after "Operation" starts one past its newline, and eight blanks of indent follow.
    // The progress must be exactly there, as the next field of the same drive. Its value is
    // (800,000 - 200,000) / 800,000 = 75 percent.
    EXPECT_EQ(text.out.find("Progress (%): 75\n"), text.out.find('\n', operation) + 1 + 8) << text.out;
    const Outcome json = kvhost({"arrays", "--json"});
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr) << json.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "logical_drives", "2", "progress_percent"})), "75");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "logical_drives", "2", "operation"})), "transformation");
    // For an idle drive the member is missing, not 0 or 100, so a consumer can tell "nothing
    // running" from "just started".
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
    // Searched as one block, so the roll-up has to come straight after the controller's health
    // heading and the words have to agree with the code.
    EXPECT_NE(text.out.find("    Health:\n      Roll-up: failed\n      Roll-up code: 2\n"), std::string::npos)
        << text.out;
    const Outcome json = kvhost({"health", "--json"});
    json_object* doc = json_tokener_parse(json.out.c_str());
    ASSERT_NE(doc, nullptr) << json.out;
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "health", "rollup"})), "failed");
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "0", "health", "rollup_code"})), "2");
    // One controller's failure must not spread: the second one, which was left untouched, still
    // reads OK in the same run.
    EXPECT_EQ(scalar_text(at(doc, {"controllers", "1", "health", "rollup"})), "OK");
    json_object_put(doc);
    const Outcome arrays = kvhost({"arrays", "--json"});
    doc = json_tokener_parse(arrays.out.c_str());
    ASSERT_NE(doc, nullptr) << arrays.out;
    // The array at position 1 is B, and the failed logical drive 3, at position 2, is its member.
    // The arrays command has to show the failure on both, in line with the roll-up.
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
    // The same node kind carries different devices: type 1 was the controller at the top, and type
    // 2 is the first of its child devices, an array.
    EXPECT_EQ(
        scalar_text(at(doc, {"controllers", "0", "report", "0", "children", "2", "children", "0", "device_type"})),
        "2");
    json_object* violations = at(doc, {"controllers", "0", "nesting_violations"});
    // Checked for presence before the length, so that a missing member is not mistaken for a
    // report without violations.
    ASSERT_NE(violations, nullptr);
    EXPECT_EQ(json_object_array_length(violations), 0u);
    json_object_put(doc);

    const Outcome text = kvhost({"report"});
    ASSERT_EQ(text.rc, KVHOST_OK) << text.err;
    EXPECT_NE(text.out.find("    Report:\n      Device controller 0\n        Messages: none\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Nesting violations: none"), std::string::npos) << text.out;
}

// The report as the library calls it, kept as a tree by the recorder: what
// the streamed forms must carry.
struct Tree {
    // Holds a reference of its own, which the caller has to release with json_object_put. It stays
    // null if the data area did not become ready, and callers must check for that.
    json_object* sections = nullptr;
    std::vector<std::string> violations;
};
Tree report_tree() {
    Tree tree;
    // The three libraries are started from the base upward and shut down in the reverse order at
    // the end, because the later ones build on the earlier.
    InitializeSysCore();
    InitializeKorvane();
    InitializeDiagCore();
    SC_DEVICE_LIST* list = SC_CreateControllerDescriptorList();
    SC_DEVICE_LIST_ITERATOR* it = SC_CreateDeviceListIterator(list);
    // The size is asked from the library, as the caller does not know the layout. The block is
    // allocated and freed here, while the library initializes and uninitializes what is in it.
    PCDA cda = static_cast<PCDA>(std::malloc(OV_GetCDASize()));
    if (OV_InitializeCDA(cda, SC_GetDeviceListItemAt(it)) == OV_CDA_READY) {
        PDIAG_REPORT report = DC_CreateDiagnosticReport(cda);
        kvreport* recorder = kvreport_create();
        // Attached before the report is generated, since the recorder builds its tree from the
        // calls made during the generation and would miss those made earlier.
        kvreport_attach(recorder, report);
        DC_GenerateDiagnosticReport(report);
        kvreport_finish(recorder);
        // Takes a further reference, so the tree outlives the recorder destroyed a few lines down.
        // The violations are copied into strings for the same reason.
        tree.sections = json_object_get(kvreport_tree(recorder));
        for (size_t i = 0; i < kvreport_violation_count(recorder); ++i)
            tree.violations.push_back(kvreport_violation(recorder, i));
        // The recorder is detached while both it and the report still exist; after either is
        // destroyed there would be nothing valid to detach.
        kvreport_detach(recorder, report);
        kvreport_destroy(recorder);
        DC_DestroyDiagnosticReport(report);
        OV_UnInitializeCDA(cda);
    }
    std::free(cda);
    // The iterator was made from the list, so it goes first.
    SC_DestroyDeviceListIterator(it);
    SC_DestroyDeviceDescriptorList(list);
    UnInitializeDiagCore();
    UnInitializeKorvane();
    UnInitializeSysCore();
    return tree;
}

// The streamed JSON is the tree the recorder keeps, node for node, and the
// nesting violations follow it.
TEST_F(Kvhost, TheStreamedReportIsTheRecordersTree) {
    // Drives the library directly in this process and shuts it down again before the program runs.
    // The server is then rebuilt, so both walks see the same controller.
    const Tree tree = report_tree();
    ASSERT_NE(tree.sections, nullptr);
    EXPECT_GT(json_object_array_length(tree.sections), 0u);
    default_controller();
    const Outcome run = kvhost({"-o", "json", "report", "0"});
    ASSERT_EQ(run.rc, KVHOST_OK) << run.err;
    json_object* doc = json_tokener_parse(run.out.c_str());
    ASSERT_NE(doc, nullptr);
    // json_object_equal compares the whole trees in depth. The streamed side has been through text
    // and parser, so escaping and number formatting are covered as well.
    EXPECT_TRUE(json_object_equal(at(doc, {"controllers", "0", "report"}), tree.sections));
    json_object* violations = at(doc, {"controllers", "0", "nesting_violations"});
    ASSERT_NE(violations, nullptr);
    EXPECT_EQ(json_object_array_length(violations), tree.violations.size());
    // The violations come after the report.
    EXPECT_GT(run.out.find("\"nesting_violations\""), run.out.rfind("\"kind\""));
    json_object_put(doc);
    // Releases the reference that report_tree handed over.
    json_object_put(tree.sections);
}

// A signed controller field (a temperature of -10 in the backup power
// status) reads -10 in both forms; the unsigned fields beside it stay as they are.
TEST_F(Kvhost, ReportShowsSignedFieldsWithTheirSign) {
    sim::Controller& c = sim::model().controller();
    sim::fixture::ControllerFixture(c).feature_pages(
        sim::config::first_use_feature_pages().page(0x3, 0x1, sim::fixture::page_data(1, {{0, 0x03}})));
    c.bmic_buffer(sim::fixture::cmd::kSenseBackupPowerSource) = sim::Buffer(512);
    // The same bits go into two neighboring fields. 0xFFF6 is 65526 when read as unsigned and
    // 65526 - 65536 = -10 when read as signed, so the output shows which way each field was taken.
    c.bmic_buffer(sim::fixture::cmd::kSenseBackupPowerSource).put_u16(6, 0xFFF6).put_u16(8, 0xFFF6);
    const Outcome text = kvhost({"report", "0"});
    ASSERT_EQ(text.rc, KVHOST_OK) << text.err;
    const size_t buffer = text.out.find("Buffer BACKUP POWER SOURCE STATUS");
    ASSERT_NE(buffer, std::string::npos) << text.out;
    // Cuts the text from this buffer's heading to the next one, so that a value printed for
    // another buffer cannot satisfy the checks.
    const std::string section = text.out.substr(buffer, text.out.find("Buffer ", buffer + 1) - buffer);
    EXPECT_NE(section.find("Temperature: -10\n"), std::string::npos) << section;
    EXPECT_NE(section.find(": 65526\n"), std::string::npos) << "the voltage is unsigned: " << section;
    // This is 2^64 - 10, what would appear if -10 were widened to 64 bits with its sign and then
    // printed as unsigned.
    EXPECT_EQ(section.find("18446744073709551606"), std::string::npos) << section;

    const Outcome json = kvhost({"--output-format=json", "report", "0"});
    ASSERT_EQ(json.rc, KVHOST_OK) << json.err;
    const size_t at_buffer = json.out.find("\"name\":\"BACKUP POWER SOURCE STATUS\"");
    ASSERT_NE(at_buffer, std::string::npos);
    const size_t temperature = json.out.find("\"name\":\"Temperature\"", at_buffer);
    ASSERT_NE(temperature, std::string::npos);
    // The first "value" after the field's name must be the one that reads "-10". Comparing the two
    // positions ties the number to the temperature and not to a later field.
    EXPECT_EQ(json.out.find("\"value\":", temperature), json.out.find("\"value\":\"-10\"", temperature));
}

// The report's text reads: one pair of parentheses per unit, raw bytes 32 to
// a line after their offset, tables marked, no value with trailing blanks
// (the JSON keeps the exact text beside).
TEST_F(Kvhost, ReportTextReads) {
    const Outcome text = kvhost({"report", "0"});
    ASSERT_EQ(text.rc, KVHOST_OK) << text.err;
    EXPECT_EQ(text.out.find("(("), std::string::npos);
    EXPECT_NE(text.out.find("Delay Time Set: 0 (minutes)\n"), std::string::npos);
    EXPECT_NE(text.out.find("Table Redundant Controller Status: 0\n"), std::string::npos);
    EXPECT_NE(text.out.find("            Vendor ID: KVSIM\n"), std::string::npos);
    size_t raw_lines = 0, wrapped = 0;
    size_t start = 0;
    std::string previous;
    while (start < text.out.size()) {
        const size_t end = text.out.find('\n', start);
        const std::string line = text.out.substr(start, end - start);
        start = end + 1;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank: '" << line << "'";
        const size_t first = line.find_first_not_of(' ');
        const size_t colon = line.find(": ", first);
        // Takes a line for raw bytes when exactly four hexadecimal digits stand before the colon,
        // as in "0020: ...". A label such as "Temperature" fails on its length or on a letter
        // outside a to f.
        if (first != std::string::npos && colon == first + 4 &&
            line.find_first_not_of("0123456789abcdef", first) == colon) {
            ++raw_lines;
            const std::string bytes = line.substr(colon + 2);
            // 32 bytes at two digits each make at most 64 characters.
            EXPECT_LE(bytes.size(), 64u) << line;
            EXPECT_EQ(bytes.find_first_not_of("0123456789abcdef"), std::string::npos) << line;
            const unsigned offset = static_cast<unsigned>(std::stoul(line.substr(first, 4), nullptr, 16));
            // A nonzero offset means that the line continues a longer buffer. "0020" is 32 in
            // hexadecimal, so the offsets run 0, 32, 64 and so on, and each must be a multiple of
            // 32.
            if (offset) {
                ++wrapped;
                EXPECT_EQ(offset % 32, 0u) << line;
            }
        }
        previous = line;
    }
    // The checks inside the loop apply just to lines it recognized. These two counts make sure
    // that raw lines, and wrapped ones among them, were really met.
    EXPECT_GT(raw_lines, 10u);
    EXPECT_GT(wrapped, 0u) << "a buffer of more than 32 bytes";
    const Outcome json = kvhost({"--json", "report", "0"});
    EXPECT_NE(json.out.find("\"value\":\"KVSIM\",\n"), std::string::npos);
    // The vendor field is padded with blanks to eight characters. JSON carries the trimmed text as
    // "value" and the padded original beside it as "value_raw".
    EXPECT_NE(json.out.find("\"value_raw\":\"KVSIM   \""), std::string::npos);
}

// Each command answers --help with its own usage; the output format has the
// spellings storage tools use.
TEST_F(Kvhost, EachCommandHasItsHelpAndTheFormatItsSpellings) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rc;
        const char* out;  // found in stdout, or in stderr for a usage error
    };
    // Covers the places an option may take: help before or after the command, and the format
    // before or after it. When formats conflict the later one wins, so "--json -o text" prints
    // text.
    const Case kCases[] = {
        {"create's own help", {"create", "--help"}, KVHOST_OK, "usage: kvhost [OPTIONS] create CONTROLLER --drives"},
        {"its options", {"create", "-h"}, KVHOST_OK, "create options:\n  --drives N,N..."},
        {"delete's own help", {"delete", "--help"}, KVHOST_OK, "delete options:\n  --ld N"},
        {"a reading command's", {"report", "--help"}, KVHOST_OK, "usage: kvhost [OPTIONS] report [CONTROLLER]"},
        {"help before the command", {"--help", "arrays"}, KVHOST_OK, "arrays: the arrays with their drives"},
        {"the whole help", {"--help"}, KVHOST_OK, "'kvhost COMMAND --help' shows a command's own options"},
        {"-o json", {"-o", "json", "list"}, KVHOST_OK, "{\n  \"library\":{"},
        {"--output-format=json", {"list", "--output-format=json"}, KVHOST_OK, "{\n  \"library\":{"},
        {"-o text", {"--json", "-o", "text", "list"}, KVHOST_OK, "Library:\n  Version: "},
        {"an unknown format", {"-o", "xml", "list"}, KVHOST_USAGE, "not an output format (json or text): 'xml'"},
        {"an option of another command", {"create", "0", "--ld", "1"}, KVHOST_USAGE, "--ld does not go with 'create'"},
        {"a value missing", {"create", "0", "--raid"}, KVHOST_USAGE, "a value must follow '--raid'"},
        {"its usage on an error", {"delete", "0"}, KVHOST_USAGE, "Try 'kvhost delete --help'"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        default_controller();
        const Outcome run = kvhost(c.args);
        EXPECT_EQ(run.rc, c.rc) << run.out << run.err;
        // Usage errors are reported on stderr and help on stdout, so the exit code expected for
        // the row decides which stream is searched.
        const std::string& where = c.rc == KVHOST_USAGE ? run.err : run.out;
        EXPECT_NE(where.find(c.out), std::string::npos) << where;
    }
}

}  // namespace
