// Every command that reads a tool, with that tool missing, never answering, failing or
// printing what it never prints: each answers the failure (or names the tool), never an
// empty or healthy reading. The tools around the one that misbehaves answer as they should.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "engine/apps/bundle_fixtures.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/tool_runner.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "host/commands/test_call.h"

namespace nimbra::host {
namespace {

using testing::StandInTools;
using testing::TempHome;

enum class Mode { missing, hangs, fails, garbage };

const char* mode_name(Mode m) {
  switch (m) {
    case Mode::missing: return "missing";
    case Mode::hangs: return "hangs";
    case Mode::fails: return "fails";
    case Mode::garbage: return "garbage";
  }
  return "?";
}

// What a tool prints that it never prints: text and bytes that are no reading of anything.
constexpr std::string_view kGarbage = "\x01\xfe garbage ☃ {[ not what this tool prints\n";

std::string dock_export(const std::string& app) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>persistent-apps</key><array><dict><key>tile-data</key><dict><key>file-data</key>
<dict><key>_CFURLString</key><string>file://)" +
         app + R"(/</string></dict></dict></dict></array></dict></plist>
)";
}

// A home with one application in the Dock and one repository with a linked worktree, and
// every tool answering as it does on a Mac with nothing to report.
struct World {
  TempHome home;
  StandInTools tools;
  std::string app;

  World() {
    app = testing::make_bundle(tools.root() + "/Applications/Acme Notes.app",
                               {{"CFBundleIdentifier", "com.acme.Notes"}, {"CFBundleName", "Acme Notes"}});
    app = canonical_path(app).value();
    testing::write_file(app + "/Contents/MacOS/Acme Notes", "binary");
    testing::write_file(tools.root() + "/usr/bin/defaults.export", dock_export(app));
    tools.add_script(tools::defaults, "if [ \"$1\" = export ]; then cat \"$0.export\"; fi; exit 0");
    tools.add(tools::pgrep, "412\n");
    tools.add(tools::kill, "");
    tools.add(tools::osascript, "none\n");
    // brew answers each question in its own words.
    tools.add_script(tools::brew_homebrew,
                     "case \"$1\" in outdated) echo '{\"formulae\":[],\"casks\":[]}';; esac; exit 0");
    tools.add(tools::xcode_select, tools.root() + "\n");
    tools.add(tools::xcrun, "{\n  \"devices\" : {\n\n  }\n}\n");
    tools.add(tools::docker_usr_local,
              "Images\t1.2GB\t300MB (25%)\nContainers\t0B\t0B\nLocal Volumes\t0B\t0B\nBuild Cache\t0B\t0B\n");
    tools.add(tools::tmutil, "Snapshots for disk /:\n");
    tools.add(tools::ps, "4242 " + std::to_string(::getuid()) + " 0.0 100 victim\n");
    tools.add(tools::secret_tool, "sk-or-v1-abc\n");
    testing::install_git(tools);
    const std::string repo = home / "Projects/app";
    testing::make_repo(repo);
    testing::make_dirs(home / ".worktrees");
    testing::git(repo, {"worktree", "add", "-q", "-b", "a", home / ".worktrees/a"});
  }

  void misbehave(std::string_view tool, Mode mode, std::string_view garbage_body) {
    const std::string path = system_path(tool);
    switch (mode) {
      case Mode::missing: ::unlink(path.c_str()); break;
      case Mode::hangs: tools.add_hanging(tool); break;
      case Mode::fails: tools.add(tool, "", 3, "it broke\n"); break;
      case Mode::garbage:
        if (garbage_body.empty()) tools.add(tool, kGarbage, 0);
        else tools.add_script(tool, garbage_body);
        break;
    }
  }
};

struct Case {
  std::string_view tool;
  std::vector<Mode> modes;
  const char* command;
  std::string args;
  bool answered = true;  // false: the call is rejected, and `pointer` looks into the rejection
  std::string pointer;   // where in the answer to look
  std::string expect;    // the JSON found there; "~" + text: a text that starts with it
  std::string garbage_body = {};  // a script printing the tool's garbage (else kGarbage)
};

std::string reason(const char* kind, const char* tool) {
  return std::string(R"({"kind":")") + kind + R"(","tool":")" + tool + R"("})";
}

const std::string kUninstallReal =
    R"({"path":"@APP","dryRun":false,"skipPaths":[],"keepApp":false,"removeFromDock":true,"removeLoginItem":false})";
const std::string kUninstallLogin =
    R"({"path":"@APP","dryRun":false,"skipPaths":[],"keepApp":false,"removeFromDock":false,"removeLoginItem":true})";
const std::string kUninstallDry =
    R"({"path":"@APP","dryRun":true,"skipPaths":[],"keepApp":false})";

constexpr Mode H = Mode::hangs, F = Mode::fails, G = Mode::garbage, M = Mode::missing;

// The answer a mode gets when the tool was there but did not answer well.
std::vector<Case> cases() {
  const std::string git_garbage =
      "case \"$*\" in *'worktree list'*) printf 'garbage\\nmore\\n'; exit 0;; esac\nexec /usr/bin/git \"$@\"";
  const std::string git_empty = "case \"$*\" in *'worktree list'*) exit 0;; esac\nexec /usr/bin/git \"$@\"";
  const std::string brew_garbage = "printf '%s\\n' 'Error: nothing here is JSON' 'at all'; exit 0";
  return {
      // Homebrew's outdated casks: a failed question is a failed check, not "up to date".
      {tools::brew_homebrew, {M}, "check_app_updates", "{}", true, "/homebrew_available", "false"},
      {tools::brew_homebrew, {M}, "check_app_updates", "{}", true, "/failed", "0"},
      {tools::brew_homebrew, {H, F, G}, "check_app_updates", "{}", true, "/failed", "1"},
      {tools::brew_homebrew, {G}, "check_app_updates", "{}", true, "/failed", "1", brew_garbage},
      // brew cleanup -n: the scan names the failure; the preview fails.
      {tools::brew_homebrew, {M}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", "null"},
      {tools::brew_homebrew, {H}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", reason("timed_out", "brew")},
      {tools::brew_homebrew, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", reason("tool_failed", "brew")},
      {tools::brew_homebrew, {M}, "run_devtool", R"({"id":"brew_cleanup","dryRun":true})", false, "/code", "\"tool_unavailable\""},
      {tools::brew_homebrew, {H, F, G}, "run_devtool", R"({"id":"brew_cleanup","dryRun":true})", true, "/ok", "false"},
      // xcrun simctl: found and failing is no missing tool.
      {tools::xcrun, {M}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", "null"},
      {tools::xcrun, {H}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", reason("timed_out", "xcrun")},
      {tools::xcrun, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", reason("tool_failed", "xcrun")},
      {tools::xcrun, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/available", "false"},
      {tools::xcrun, {M}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":true})", false, "/code", "\"tool_unavailable\""},
      {tools::xcrun, {H, F, G}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":true})", true, "/ok", "false"},
      // docker system df.
      {tools::docker_usr_local, {H}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/2/failure", reason("timed_out", "docker")},
      {tools::docker_usr_local, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/2/failure", reason("tool_failed", "docker")},
      // The Dock's preferences: the plan says they could not be read; the run says so too.
      {tools::defaults, {M}, "uninstall_app_with_options", kUninstallDry, true, "/extras/dock_unreadable", reason("tool_unavailable", "defaults")},
      {tools::defaults, {H}, "uninstall_app_with_options", kUninstallDry, true, "/extras/dock_unreadable", reason("timed_out", "defaults")},
      {tools::defaults, {F, G}, "uninstall_app_with_options", kUninstallDry, true, "/extras/dock_unreadable", reason("tool_failed", "defaults")},
      {tools::defaults, {M, H, F, G}, "uninstall_app_with_options", kUninstallReal, true, "/errors/0", "~Dock: "},
      {tools::defaults, {M}, "uninstall_app_with_options", kUninstallReal, true, "/error_reasons/0", reason("tool_unavailable", "defaults")},
      {tools::defaults, {F, G}, "uninstall_app_with_options", kUninstallReal, true, "/error_reasons/0", reason("tool_failed", "defaults")},
      // pgrep: the preferences are imported, but without its answer the Dock was never restarted.
      {tools::pgrep, {M, H, F, G}, "uninstall_app_with_options", kUninstallReal, true, "/dock_removed", "true"},
      {tools::pgrep, {M, H, F, G}, "uninstall_app_with_options", kUninstallReal, true, "/errors", "[]"},
      {tools::pgrep, {M}, "uninstall_app_with_options", kUninstallReal, true, "/dock_restart_failed", reason("tool_unavailable", "pgrep")},
      {tools::pgrep, {H}, "uninstall_app_with_options", kUninstallReal, true, "/dock_restart_failed", reason("timed_out", "pgrep")},
      {tools::pgrep, {F, G}, "uninstall_app_with_options", kUninstallReal, true, "/dock_restart_failed", reason("tool_failed", "pgrep")},
      {tools::pgrep, {M, H, F, G}, "run_optimize", R"({"tasks":["dock_refresh"],"items":[],"dryRun":false})", true,
       "/results/0/outcome", "\"error\""},
      {tools::pgrep, {G}, "run_optimize", R"({"tasks":["dock_refresh"],"items":[],"dryRun":false})", true,
       "/results/0/tool", "\"pgrep\""},
      // osascript: only "removed" or "none" is an answer.
      {tools::osascript, {M, H, F, G}, "uninstall_app_with_options", kUninstallLogin, true, "/errors/0", "~Login: "},
      {tools::osascript, {G}, "uninstall_app_with_options", kUninstallLogin, true, "/error_reasons/0", reason("tool_failed", "osascript")},
      // git worktree list: a repository with worktree records never vanishes.
      {tools::git_homebrew, {H, F}, "scan_worktrees", R"({"extraRoots":[]})", true, "/repos/0/worktrees", "[]"},
      {tools::git_homebrew, {G}, "scan_worktrees", R"({"extraRoots":[]})", true, "/repos/0/unreadable", "~git worktree list", git_garbage},
      {tools::git_homebrew, {G}, "scan_worktrees", R"({"extraRoots":[]})", true, "/repos/0/unreadable", "~git worktree list", git_empty},
      // tmutil: the snapshots could not be listed.
      {tools::tmutil, {M, H, F, G}, "list_local_snapshots", "{}", true, "", R"({"available":false,"snapshots":[]})"},
      // ps: nothing is known of the process, so the quit failed.
      {tools::ps, {M, H, F, G}, "kill_process", R"({"pid":4242,"name":"victim"})", true, "", "\"failed\""},
      // The keychain tool: the failure names it; noise is no key.
      {tools::secret_tool, {M, H, F, G}, "assistant_key_get", "{}", false, "", "~secret-tool"},
      {tools::secret_tool, {M, H, F, G}, "assistant_key_status", "{}", false, "", "~secret-tool"},
      {tools::secret_tool, {M, H, F}, "assistant_key_set", R"({"key":"sk-1"})", false, "", "~secret-tool"},
      {tools::secret_tool, {M, H, F}, "assistant_key_delete", "{}", false, "", "~secret-tool"},
  };
}

// One command with one tool misbehaving; an ASSERT ends only this case.
void check(const Case& c, Mode mode) {
  World world;
  world.misbehave(c.tool, mode, c.garbage_body);
  std::string args = c.args;
  if (auto at = args.find("@APP"); at != std::string::npos) args.replace(at, 4, world.app);
  // Only a tool that never answers is given up on early; one that answers keeps its own
  // limit, so that a busy machine starting it slowly never reads as a hang.
  if (mode == Mode::hangs) cap_time_limit_for_tests(system_path(c.tool), std::chrono::milliseconds(300));
  Dispatcher d({});
  CallResult r = call(d, c.command, args);
  cap_time_limit_for_tests(system_path(c.tool), std::nullopt);
  EXPECT_EQ(r.ok, c.answered) << r.json;
  auto doc = parse_json(r.json);
  ASSERT_TRUE(doc) << r.json;
  const Json::json_pointer pointer(c.pointer);
  ASSERT_TRUE(doc->contains(pointer)) << r.json;
  const Json& found = doc->at(pointer);
  if (c.expect.starts_with("~")) {
    ASSERT_TRUE(found.is_string()) << r.json;
    EXPECT_TRUE(found.get<std::string>().starts_with(c.expect.substr(1))) << r.json;
  } else {
    EXPECT_EQ(to_json_text(found), to_json_text(parse_json(c.expect).value())) << r.json;
  }
}

TEST(ToolFailures, EveryCommandAnswersTheFailureOfTheToolItReads) {
  for (const Case& c : cases()) {
    for (Mode mode : c.modes) {
      SCOPED_TRACE(std::string(c.command) + " " + c.args + ": " + std::string(c.tool) + " " + mode_name(mode) +
                   (c.garbage_body.empty() ? "" : " (" + c.garbage_body + ")"));
      check(c, mode);
    }
  }
}

}  // namespace
}  // namespace nimbra::host

namespace nimbra::host {
namespace {

enum class OpenerMode { fails, crashes, missing, garbage, hangs };

struct OpenerCase {
  OpenerMode mode;
  const char* name;
  const char* kind;    // nullptr: the command answers null
  const char* detail;  // the detail starts with it
};

// One opener command with the opener misbehaving; an ASSERT ends only this case.
void check_opener(const char* command, const OpenerCase& c) {
  TempHome home;
  StandInTools tools;
  testing::make_dirs(tools.root() + "/Applications/Foo.app");
  switch (c.mode) {
    case OpenerMode::fails: tools.add(tools::xdg_open, "said on stdout\n", 3, "it broke\nand more\n"); break;
    case OpenerMode::crashes: tools.add_script(tools::xdg_open, "echo said on stdout\nkill -SEGV $$"); break;
    case OpenerMode::missing: break;
    case OpenerMode::garbage: tools.add(tools::xdg_open, kGarbage, 0, "and on stderr\n"); break;
    case OpenerMode::hangs: tools.add_hanging(tools::xdg_open); break;
  }
  std::string args = "{}";
  if (std::string_view(command) == "reveal_in_finder") args = to_json_text(Json{{"path", home / ".Trash/x"}});
  if (std::string_view(command) == "open_app") args = to_json_text(Json{{"path", tools.root() + "/Applications/Foo.app"}});

  // Our own standard output, where nimbra-call writes its answer, is watched meanwhile.
  testing::TempDir dir;
  const std::string out_file = dir / "stdout";
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  ::close(fd);
  if (c.mode == OpenerMode::hangs) cap_time_limit_for_tests(system_path(tools::xdg_open), std::chrono::milliseconds(300));
  CallResult r;
  {
    Dispatcher d({});
    r = call(d, command, args);
  }
  cap_time_limit_for_tests(system_path(tools::xdg_open), std::nullopt);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(testing::read_file(out_file), "") << "the opener's output reached ours";

  if (!c.kind) {
    EXPECT_TRUE(r.ok) << r.json;
    EXPECT_EQ(r.json, "null");
    return;
  }
  EXPECT_FALSE(r.ok) << r.json;
  auto answer = parse_json(r.json);
  ASSERT_TRUE(answer && answer->contains("params")) << r.json;
  const Json& params = answer->at("params");
  EXPECT_EQ(answer->value("code", ""), "io") << r.json;
  EXPECT_EQ(params.value("reason_kind", ""), c.kind) << r.json;
  EXPECT_EQ(params.value("tool", ""), "xdg-open") << r.json;
  EXPECT_TRUE(params.value("detail", "").starts_with(c.detail)) << r.json;
}

// The three commands that hand the user over to the desktop, with the opener failing in
// each way: every failure is an `io` record naming the opener and the reason's kind, and
// what the opener prints never reaches our own output.
TEST(ToolFailures, OpenersAnswerTheirFailureAndKeepTheirOutputToThemselves) {
  const OpenerCase modes[] = {
      {OpenerMode::fails, "exit 3", "tool_failed", "xdg-open: exit status: 3 (it broke)"},
      {OpenerMode::crashes, "SIGSEGV", "tool_failed", "xdg-open: signal: 11 (SIGSEGV)"},
      {OpenerMode::missing, "missing", "tool_unavailable", "No such file or directory (os error 2)"},
      {OpenerMode::garbage, "garbage on stdout", nullptr, nullptr},
      {OpenerMode::hangs, "hangs", "timed_out", "sem resposta em 0s"},
  };
  for (const char* command : {"reveal_in_finder", "open_full_disk_access_settings", "open_app"}) {
    for (const OpenerCase& c : modes) {
      // An application's opener that still runs after a while has started it: no failure.
      if (c.mode == OpenerMode::hangs && std::string_view(command) == "open_app") continue;
      SCOPED_TRACE(std::string(command) + ", opener " + c.name);
      check_opener(command, c);
    }
  }
}

}  // namespace
}  // namespace nimbra::host
