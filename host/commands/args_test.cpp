/*
 * Checks each argument reader against a table of commands and argument texts. Every case builds
 * Args from a command name and its text, runs the named reader on one key through kReaders, and
 * compares the value's JSON text, or the rejection text when the expectation starts with "!". The
 * readers answer different value types, so as_json turns each result into the single Result<Json,
 * std::string> shape that one map can hold. A second test feeds an argument text cut off mid-array
 * and checks that reads then fail with the key-and-command prefix.
 */
#include "host/commands/args.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace nimbra::host {
namespace {

// Each reader as a function giving the value's JSON or the rejection text.
using Reader = std::function<Result<Json, std::string>(const Args&, std::string_view)>;

// A rejected read passes its text on unchanged, and an accepted value is wrapped in Json, so the
// test compares JSON text rather than typed values.
template <class T>
Result<Json, std::string> as_json(ArgResult<T> r) {
  if (!r) return err(r.error());
  return Json(*r);
}
// Chosen over the overload above for optional readers because it matches more narrowly; an absent
// value becomes JSON null, so an expected "null" covers both a missing key and an explicit null.
template <class T>
Result<Json, std::string> as_json(ArgResult<std::optional<T>> r) {
  if (!r) return err(r.error());
  return *r ? Json(**r) : Json(nullptr);
}

// Field order matters for the array form, which is read by position: [["a"],"n"] fills ids then
// name, while [["a"]] is refused as length 1 against 2 elements. In the object form, fields not
// listed here, like "extra", are ignored.
const RecordField kPairFields[] = {{"ids", FieldType::text_list}, {"name", FieldType::text}};
// The shape's name is the text that rejections quote after "expected", as in "expected struct
// Pair".
const RecordShape kPair{"struct Pair", kPairFields};

// Keys are the names used in Case::reader. The record entry needs no as_json because arg_record
// already returns the JSON value or the rejection text.
const std::map<std::string, Reader> kReaders = {
    {"string", [](auto& a, auto k) { return as_json(arg_string(a, k)); }},
    {"opt_string", [](auto& a, auto k) { return as_json(arg_opt_string(a, k)); }},
    {"bool", [](auto& a, auto k) { return as_json(arg_bool(a, k)); }},
    {"opt_bool", [](auto& a, auto k) { return as_json(arg_opt_bool(a, k)); }},
    {"list", [](auto& a, auto k) { return as_json(arg_string_list(a, k)); }},
    {"opt_list", [](auto& a, auto k) { return as_json(arg_opt_string_list(a, k)); }},
    {"u32", [](auto& a, auto k) { return as_json(arg_u32(a, k)); }},
    {"opt_u32", [](auto& a, auto k) { return as_json(arg_opt_u32(a, k)); }},
    {"u64", [](auto& a, auto k) { return as_json(arg_u64(a, k)); }},
    {"opt_u64", [](auto& a, auto k) { return as_json(arg_opt_u64(a, k)); }},
    {"record", [](auto& a, auto k) { return arg_record(a, k, kPair); }},
};

// One row per read; the command name only appears inside the rejection text, so unknown names like
// "x" work as well as real ones.
struct Case {
  const char* command;
  const char* args;
  const char* reader;
  const char* key;
  const char* expected;  // the value's JSON, or the rejection text after "!"
};

// Each group shows one rule: an exact key match ("Path" is a different key), null counts as
// missing only for optional readers, numbers are never taken from strings, and a duplicated key
// refuses a read only when it sits in the value that read actually uses.
const Case kCases[] = {
    // Accepted values.
    {"reveal_in_finder", R"({"path":"/a"})", "string", "path", R"("/a")"},
    {"trash_files", R"({"paths":["a","b"],"dryRun":true})", "list", "paths", R"(["a","b"])"},
    {"trash_files", R"({"paths":[],"dryRun":false})", "bool", "dryRun", "false"},
    {"kill_process", R"({"pid":0})", "u32", "pid", "0"},
    {"kill_process", R"({"pid":4294967295})", "u32", "pid", "4294967295"},
    {"find_duplicates", R"({"maxHashBytes":18446744073709551615})", "u64", "maxHashBytes",
     "18446744073709551615"},
    {"app_icon", R"({"path":null})", "opt_string", "path", "null"},
    {"app_icon", R"({})", "opt_string", "bundleHint", "null"},
    {"empty_trash_bin", R"({"paths":null,"dryRun":true})", "opt_list", "paths", "null"},
    {"build_disk_map", R"({"force":null})", "opt_bool", "force", "null"},
    {"find_similar_photos", R"({"maxDistance":null})", "opt_u32", "maxDistance", "null"},
    {"find_large_files", R"({"minAgeDays":30})", "opt_u64", "minAgeDays", "30"},
    {"x", R"({"k":{"name":"n","ids":["a"],"extra":1}})", "record", "k", R"({"ids":["a"],"name":"n"})"},
    {"x", R"({"k":[["a"],"n"]})", "record", "k", R"({"ids":["a"],"name":"n"})"},
    {"reveal_in_finder", R"({"Path":1,"path":"/a"})", "string", "path", R"("/a")"},

    // Missing keys, and arguments that are no object at all.
    {"set_keep_in_menu_bar", R"({})", "bool", "enabled",
     "!invalid args `enabled` for command `set_keep_in_menu_bar`: command set_keep_in_menu_bar missing required key enabled"},
    {"reveal_in_finder", "", "string", "path",
     "!invalid args `path` for command `reveal_in_finder`: command reveal_in_finder missing required key path"},
    {"reveal_in_finder", "[1,2]", "string", "path",
     "!invalid args `path` for command `reveal_in_finder`: command reveal_in_finder missing required key path"},
    {"reveal_in_finder", R"({"Path":"/a"})", "string", "path",
     "!invalid args `path` for command `reveal_in_finder`: command reveal_in_finder missing required key path"},
    {"set_whitelist", R"({})", "record", "wl",
     "!invalid args `wl` for command `set_whitelist`: command set_whitelist missing required key wl"},

    // Null for a required key is a type mismatch.
    {"set_keep_in_menu_bar", R"({"enabled":null})", "bool", "enabled",
     "!invalid args `enabled` for command `set_keep_in_menu_bar`: invalid type: null, expected a boolean"},
    {"restore_trash_session", R"({"id":null})", "string", "id",
     "!invalid args `id` for command `restore_trash_session`: invalid type: null, expected a string"},

    // Wrong types; strings never become numbers or flags.
    {"reveal_in_finder", R"({"path":5})", "string", "path",
     "!invalid args `path` for command `reveal_in_finder`: invalid type: integer `5`, expected a string"},
    {"trash_files", R"({"dryRun":"true"})", "bool", "dryRun",
     "!invalid args `dryRun` for command `trash_files`: invalid type: string \"true\", expected a boolean"},
    {"kill_process", R"({"pid":"12"})", "u32", "pid",
     "!invalid args `pid` for command `kill_process`: invalid type: string \"12\", expected u32"},
    {"trash_files", R"({"paths":"/a"})", "list", "paths",
     "!invalid args `paths` for command `trash_files`: invalid type: string \"/a\", expected a sequence"},
    {"trash_files", R"({"paths":["/a",3]})", "list", "paths",
     "!invalid args `paths` for command `trash_files`: invalid type: integer `3`, expected a string"},
    {"app_icon", R"({"path":false})", "opt_string", "path",
     "!invalid args `path` for command `app_icon`: invalid type: boolean `false`, expected a string"},
    {"empty_trash_bin", R"({"paths":{}})", "opt_list", "paths",
     "!invalid args `paths` for command `empty_trash_bin`: invalid type: map, expected a sequence"},
    {"set_whitelist", R"({"wl":"x"})", "record", "wl",
     "!invalid args `wl` for command `set_whitelist`: invalid type: string \"x\", expected struct Pair"},
    {"x", R"({"k":"x"})", "record", "k", "!invalid args `k` for command `x`: invalid type: string \"x\", expected struct Pair"},
    {"x", R"({"k":{"ids":[]}})", "record", "k", "!invalid args `k` for command `x`: missing field `name`"},
    {"x", R"({"k":{"ids":[],"name":null}})", "record", "k",
     "!invalid args `k` for command `x`: invalid type: null, expected a string"},
    {"x", R"({"k":[["a"]]})", "record", "k",
     "!invalid args `k` for command `x`: invalid length 1, expected struct Pair with 2 elements"},

    // Negative, fractional and out-of-range numbers.
    {"kill_process", R"({"pid":-1})", "u32", "pid",
     "!invalid args `pid` for command `kill_process`: invalid value: integer `-1`, expected u32"},
    {"kill_process", R"({"pid":4294967296})", "u32", "pid",
     "!invalid args `pid` for command `kill_process`: invalid value: integer `4294967296`, expected u32"},
    {"kill_process", R"({"pid":1.5})", "u32", "pid",
     "!invalid args `pid` for command `kill_process`: invalid type: floating point `1.5`, expected u32"},
    {"find_large_files", R"({"minBytes":2.0})", "u64", "minBytes",
     "!invalid args `minBytes` for command `find_large_files`: invalid type: floating point `2.0`, expected u64"},
    {"find_large_files", R"({"minBytes":-5})", "u64", "minBytes",
     "!invalid args `minBytes` for command `find_large_files`: invalid value: integer `-5`, expected u64"},
    {"find_large_files", R"({"minBytes":18446744073709551616})", "u64", "minBytes",
     "!invalid args `minBytes` for command `find_large_files`: invalid type: floating point `1.8446744073709552e+19`, expected u64"},
    {"find_large_files", R"({"minAgeDays":-1})", "opt_u64", "minAgeDays",
     "!invalid args `minAgeDays` for command `find_large_files`: invalid value: integer `-1`, expected u64"},
    {"find_similar_photos", R"({"maxDistance":0.5})", "opt_u32", "maxDistance",
     "!invalid args `maxDistance` for command `find_similar_photos`: invalid type: floating point `0.5`, expected u32"},

    // A key given twice refuses the argument it stands in, naming the repeated key; a repeat
    // in an argument the command does not read refuses nothing.
    {"trash_files", R"({"paths":["/a"],"paths":["/b"]})", "list", "paths",
     "!invalid args `paths` for command `trash_files`: duplicate key `paths`"},
    {"set_whitelist", R"({"wl":{"name":"a","name":"b"}})", "record", "wl",
     "!invalid args `wl` for command `set_whitelist`: duplicate key `name`"},
    {"trash_files", R"({"paths":["/a"],"extra":1,"extra":2})", "list", "paths", R"(["/a"])"},
    {"trash_files", R"({"other":{"k":1,"k":2},"paths":["/a"]})", "list", "paths", R"(["/a"])"},
    {"trash_files", R"({"dryRun":true,"paths":["/a"],"dryRun":false})", "opt_bool", "dryRun",
     "!invalid args `dryRun` for command `trash_files`: duplicate key `dryRun`"},
};

TEST(ArgReaders, AcceptOrRejectWithTheShellText) {
  for (const Case& c : kCases) {
    // All cases run in one test, so this label tells which command, arguments and reader a failure
    // came from.
    SCOPED_TRACE(std::string(c.command) + " " + c.args + " " + c.reader);
    Args args(c.command, c.args);
    // at() throws for a reader name missing from kReaders, so a misspelt row fails the test
    // instead of being skipped.
    auto got = kReaders.at(c.reader)(args, c.key);
    std::string expected = c.expected;
    if (expected.starts_with("!")) {
      // The streamed message is evaluated only when the assertion fails, that is when got holds a
      // value, so dereferencing got there is valid.
      ASSERT_FALSE(got) << to_json_text(*got);
      // substr(1) drops the leading "!" marker before comparing with the reader's text.
      EXPECT_EQ(got.error(), expected.substr(1));
    } else {
      // As above, error() is read only on failure, when got holds a rejection.
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(to_json_text(*got), expected);
    }
  }
}

// The text stops inside the array, so the JSON cannot be parsed. Only the prefix naming the key
// and command is fixed; the parser's reason that follows may be worded any way.
TEST(ArgReaders, BrokenJsonFailsEveryReadWithTheParserReason) {
  Args args("trash_files", "{\"paths\": [");
  auto paths = arg_string_list(args, "paths");
  ASSERT_FALSE(paths);
  EXPECT_TRUE(paths.error().starts_with("invalid args `paths` for command `trash_files`: ")) << paths.error();
  // Reading an optional key that never appears still fails, so a parse failure is not mistaken for
  // an absent key.
  EXPECT_FALSE(arg_opt_string(args, "provider"));
}

}  // namespace
}  // namespace nimbra::host
