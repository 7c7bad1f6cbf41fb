// Golden answers of the Trash, history and whitelist commands, through the nimbra-call
// program on a temporary home: the same dispatcher, arguments and answers the window gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/json.h"
#include "base/testing/fixture.h"
#include "engine/core/runner.h"

namespace nimbra::host {
namespace {

using testing::TempHome;

// Holds one run of the nimbra-call program: its exit code, or -1 when no exit code was got, and
// everything it wrote to standard output.
struct Output {
  int code = -1;
  std::string out;
};

// Runs the built program with the command and, only when given, the JSON arguments as a second
// argument, so an empty string means "no arguments" rather than an empty JSON text.
Output nimbra_call(const std::string& command, const std::string& args) {
  CommandSpec spec{NIMBRA_CALL_PATH, {command}, {}, {}};
  if (!args.empty()) spec.args.push_back(args);
  auto run = run_to_exit(spec, std::chrono::minutes(5));
  if (!run) return {};
  // Every call, rejections included, must leave standard error empty: answers and refusals both go
  // to standard output.
  EXPECT_EQ(run->err, "") << command;
  // A run that did not end by exiting is reported as code -1, so it can never match an expected 0
  // or 1.
  return {run->exited ? run->code : -1, run->out};
}

// Times, sizes and session ids vary from run to run; the home folder's path too.
void normalize(Json& v) {
  // Walks objects and arrays in place; "id" and "session_id" become "ID" whatever their type, and
  // the size and time keys become "#" only when they are non-zero numbers.
  if (v.is_object()) {
    for (auto& [key, value] : v.items()) {
      // Zero stays a number, so an empty bin still reads "total_bytes":0 in its golden while a
      // filled one reads "#".
      if (key == "id" || key == "session_id")
        value = "ID";
      else if ((key == "ts" || key == "moved_secs" || key == "size_bytes" || key == "total_bytes" ||
                key == "bytes") &&
               value.is_number() && value != 0)
        value = "#";
      else
        normalize(value);
    }
  } else if (v.is_array()) {
    for (auto& item : v) normalize(item);
  }
}

// Turns raw output into the text a golden is compared with; an unparsable answer comes back
// prefixed with "unparsable: " so the mismatch shows what was printed.
std::string golden_form(std::string text, const std::string& home) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The home path is swapped for "~H" before parsing, so it is replaced inside JSON strings too,
  // for example "/tmp/x/a.txt" becomes "~H/a.txt"; each pass searches again from the start.
  for (std::size_t at; (at = text.find(home)) != std::string::npos;) text.replace(at, home.size(), "~H");
  auto doc = parse_json(text);
  if (!doc) return "unparsable: " + text;
  normalize(*doc);
  return to_json_text(*doc);
}

TEST(NimbraCall, TrashHistoryAndWhitelistGoldens) {
  TempHome home;
  testing::write_file(home / "a.txt", "hello");
  testing::write_file(home / "docs/b.txt", "b");
  testing::make_dirs(home / "Library");

  struct Step {
    std::string command, args;
    int exit_code;
    std::string golden;
  };
  // The steps run in order and share the home: the dry run records no session, the real trash
  // records one, and the restore of a.txt here is why the session restore later skips it as
  // already_restored.
  const std::vector<Step> before_restore = {
      {"get_whitelist", "", 0, R"({"excluded_target_ids":[],"excluded_rel_paths":[]})"},
      {"set_whitelist", R"({"wl":{"excluded_rel_paths":["Library/Caches/keep"],"excluded_target_ids":["xcode"]}})",
       0, "null"},
      {"get_whitelist", "{}", 0, R"({"excluded_target_ids":["xcode"],"excluded_rel_paths":["Library/Caches/keep"]})"},
      {"set_whitelist", R"({"wl":[["a"],[]]})", 0, "null"},
      {"get_whitelist", "{}", 0, R"({"excluded_target_ids":["a"],"excluded_rel_paths":[]})"},
      {"trash_history", "", 0, R"({"sessions":[],"unreadable":false,"home":"~H"})"},
      {"trash_files", R"({"paths":["~/a.txt","~/docs"],"dryRun":true})", 0,
       R"({"trashed":["~H/a.txt","~H/docs"],"errors":[],"rejected":[],"error_reasons":[]})"},
      {"trash_history", "", 0, R"({"sessions":[],"unreadable":false,"home":"~H"})"},
      {"trash_files", R"({"paths":["~/a.txt","~/docs","/etc/passwd","~/missing"],"dryRun":false})", 0,
       R"J({"trashed":["~H/a.txt","~H/docs"],"errors":["~H/missing: No such file or directory (os error 2)"],"rejected":[{"code":"outside_home","params":{"path":"/etc/passwd"},"message":"/etc/passwd não está dentro da sua pasta de usuário"}],"error_reasons":[{"kind":"missing"}]})J"},
      {"trash_history", "", 0,
       R"({"sessions":[{"id":"ID","ts":"#","source":"files","bytes":"#","entries":[{"original":"~H/a.txt","trashed":"~H/.Trash/a.txt","restored":false,"in_trash":true,"restorable":true},{"original":"~H/docs","trashed":"~H/.Trash/docs","restored":false,"in_trash":true,"restorable":true}]}],"unreadable":false,"home":"~H"})"},
      {"scan_trash_bin", "", 0,
       R"({"items":[{"path":"~H/.Trash/docs","name":"docs","size_bytes":"#","size_unread":false,"is_dir":true,"moved_secs":"#","location":"home","origin":"~H/docs","session_id":"ID","restorable":true},{"path":"~H/.Trash/a.txt","name":"a.txt","size_bytes":"#","size_unread":false,"is_dir":false,"moved_secs":"#","location":"home","origin":"~H/a.txt","session_id":"ID","restorable":true}],"total_bytes":"#","count":2,"blocked":false})"},
      {"empty_trash_bin", R"({"paths":null,"dryRun":true})", 0,
       R"({"dry_run":true,"removed":["~H/.Trash/docs","~H/.Trash/a.txt"],"bytes":"#","errors":[],"blocked":false,"error_reasons":[]})"},
      {"restore_trash_items", R"({"paths":["~H/.Trash/a.txt","~H/.Trash/a.txt","~H/.Trash/nothing"]})", 0,
       R"({"restored":["~H/a.txt"],"skipped":[{"original":"","trashed":"~H/.Trash/a.txt","reason":"unknown"},{"original":"","trashed":"~H/.Trash/nothing","reason":"unknown"}]})"},
      {"restore_trash_session", R"({"id":"no-such-session"})", 1,
       R"({"code":"io","message":"erro de E/S: session not found","params":{"detail":"session not found"}})"},
      {"restore_trash_session", R"({"id":5})", 1,
       R"("invalid args `id` for command `restore_trash_session`: invalid type: integer `5`, expected a string")"},
      {"trash_files", R"({"paths":["~/a.txt"]})", 1,
       R"("invalid args `dryRun` for command `trash_files`: command trash_files missing required key dryRun")"},
      {"empty_trash_bin", R"({"paths":["~/a.txt"],"dryRun":true,"dryRun":false})", 1,
       R"("invalid args `dryRun` for command `empty_trash_bin`: duplicate key `dryRun`")"},
      {"Trash_history", "", 1, R"("Command Trash_history not found")"},
  };
  const std::string home_path = home.path();
  auto run_steps = [&](const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      std::string args = s.args;
      // Only "~H" is expanded to the real home; "~/" is passed through for the commands themselves
      // to expand, as the trashed paths in the answers show.
      for (std::size_t at; (at = args.find("~H")) != std::string::npos;) args.replace(at, 2, home_path);
      Output o = nimbra_call(s.command, args);
      EXPECT_EQ(o.code, s.exit_code) << s.command << " " << s.args << "\n" << o.out;
      EXPECT_EQ(golden_form(o.out, home_path), s.golden) << s.command << " " << s.args;
    }
  };
  run_steps(before_restore);

  // The session id varies between runs, so it is read live; value() throws when the output is not
  // JSON, and the code relies on exactly one session from the steps above.
  Json history = parse_json(nimbra_call("trash_history", "").out).value();
  const std::string id = history["sessions"][0]["id"];
  // Restoring the session brings back docs only, since a.txt was restored item by item, and the
  // bin is then empty.
  run_steps({
      {"restore_trash_session", to_json_text(Json{{"id", id}}), 0,
       R"({"restored":["~H/docs"],"skipped":[{"original":"~H/a.txt","trashed":"~H/.Trash/a.txt","reason":"already_restored"}]})"},
      {"trash_history", "", 0,
       R"({"sessions":[{"id":"ID","ts":"#","source":"files","bytes":"#","entries":[{"original":"~H/a.txt","trashed":"~H/.Trash/a.txt","restored":true,"in_trash":false,"restorable":false},{"original":"~H/docs","trashed":"~H/.Trash/docs","restored":true,"in_trash":false,"restorable":false}]}],"unreadable":false,"home":"~H"})"},
      {"scan_trash_bin", "", 0, R"({"items":[],"total_bytes":0,"count":0,"blocked":false})"},
  });
  // Contents survive the trash and restore round trip, not just the names.
  EXPECT_EQ(testing::read_file(home / "a.txt"), "hello");
  EXPECT_EQ(testing::read_file(home / "docs/b.txt"), "b");
}

TEST(NimbraCall, SystemRootPointsToolsAtAFixtureAndLoginItemRoundTrips) {
  TempHome home;
  testing::make_dirs(home / "Library");
  testing::TempDir root;
  // What the opener prints is no part of the answer on standard output.
  testing::write_file(root / "usr/bin/xdg-open",
                      "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/opened\"\necho opener noise\necho more >&2\n");
  ::chmod((root / "usr/bin/xdg-open").c_str(), 0755);
  // run_to_exit is called directly here, so no empty-stderr expectation applies, and the fake
  // opener writes to standard error itself.
  auto run = run_to_exit(
      CommandSpec{NIMBRA_CALL_PATH, {"--system-root", root.path(), "open_full_disk_access_settings"}, {}, {}},
      std::chrono::minutes(5));
  ASSERT_TRUE(run);
  // The opener's "opener noise" must not reach the answer, which is exactly the JSON null.
  EXPECT_EQ(run->out, "null\n");
  // The fake opener wrote its arguments next to itself, which shows the copy under the system root
  // was the one run.
  EXPECT_EQ(testing::read_file(root / "usr/bin/opened"),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles\n");

  // Each pair is a command and its expected printed answer; setting the login item echoes the new
  // state, and the status call must agree with it afterwards.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"launch_at_login_status", "false"},
      {"set_launch_at_login", "true"},
      {"launch_at_login_status", "true"},
      {"set_launch_at_login", "false"},
      {"launch_at_login_status", "false"},
  };
  for (const auto& [command, answer] : steps) {
    // Set calls carry enabled equal to the expected answer; status calls carry no arguments.
    Output o = nimbra_call(command, command == "set_launch_at_login"
                                        ? (answer == "true" ? R"({"enabled":true})" : R"({"enabled":false})")
                                        : "");
    EXPECT_EQ(o.code, 0) << command;
    EXPECT_EQ(o.out, answer + "\n") << command;
  }
}

// A file where the LaunchAgents folder should be: the refusal is the system's words as a
// plain JSON string (the settings card words it from the "(os error N)" it carries).
// Turning it off finds no login item to remove, so it succeeds.
TEST(NimbraCall, LoginItemRefusalIsThePlainText) {
  TempHome home;
  testing::write_file(home / "Library/LaunchAgents", "not a folder");
  // Writing a plain file where the LaunchAgents folder belongs makes enabling fail.
  Output on = nimbra_call("set_launch_at_login", R"({"enabled":true})");
  EXPECT_NE(on.code, 0);
  EXPECT_EQ(on.out, "\"Not a directory (os error 20)\"\n");
  EXPECT_EQ(nimbra_call("launch_at_login_status", "").out, "false\n");
  EXPECT_EQ(nimbra_call("set_launch_at_login", R"({"enabled":false})").out, "false\n");

  // A refusal with no folder above is the system's words all the same.
  ::unlink((home / "Library/LaunchAgents").c_str());
  ::rmdir((home / "Library").c_str());
  // The file is unlinked before rmdir because rmdir only removes an empty Library folder.
  Output no_library = nimbra_call("set_launch_at_login", R"({"enabled":true})");
  EXPECT_EQ(no_library.out, "\"No such file or directory (os error 2)\"\n");
}

// A link where the login item goes is refused as a record the settings card words in its
// language (not a plain text): nothing is written through it, and it never reads as on.
TEST(NimbraCall, ALinkWhereTheLoginItemGoesIsRefusedByName) {
  TempHome home;
  testing::TempDir outside;
  testing::make_dirs(home / "Library/LaunchAgents");
  testing::write_file(outside / "kept.txt", "kept");
  const std::string file = home / "Library/LaunchAgents/Nimbra Pro.plist";
  // The plist path itself is a symlink to a file outside home, so any write through it would
  // change kept.txt.
  ASSERT_EQ(::symlink((outside / "kept.txt").c_str(), file.c_str()), 0);
  Output on = nimbra_call("set_launch_at_login", R"({"enabled":true})");
  EXPECT_NE(on.code, 0);
  auto refusal = parse_json(on.out);
  ASSERT_TRUE(refusal && refusal->is_object()) << on.out;
  // This refusal is a record with a code and the full link path, unlike the plain strings in the
  // test above.
  EXPECT_EQ((*refusal)["code"], "login_item_link");
  EXPECT_EQ((*refusal)["params"]["path"], file);
  EXPECT_EQ(testing::read_file(outside / "kept.txt"), "kept");
  // The existing link does not count as an enabled login item.
  EXPECT_EQ(nimbra_call("launch_at_login_status", "").out, "false\n");
}

TEST(NimbraCall, LoginItemNamesTheRunningExecutable) {
  TempHome home;
  testing::make_dirs(home / "Library");
  ASSERT_EQ(nimbra_call("set_launch_at_login", R"({"enabled":true})").out, "true\n");
  std::string plist = testing::read_file(home / "Library/LaunchAgents/Nimbra Pro.plist");
  char resolved[PATH_MAX];
  // realpath resolves links in the build path, so the plist must hold the canonical path of the
  // running program, wrapped in a string element.
  ASSERT_TRUE(::realpath(NIMBRA_CALL_PATH, resolved));
  EXPECT_NE(plist.find("<string>" + std::string(resolved) + "</string>"), std::string::npos) << plist;
}

}  // namespace
}  // namespace nimbra::host
