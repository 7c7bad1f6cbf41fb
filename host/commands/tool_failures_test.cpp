// Every command that reads a tool, with that tool missing, never answering, failing,
// printing what it never prints or nothing at all, flooding its output, or there but unable
// to run (no execute permission, a damaged program): each answers the failure (or names the
// tool), never an empty or healthy reading, and only a tool that is not there at all reads as
// not installed. The tools around the one that misbehaves answer as they should.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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

enum class Mode { missing, hangs, fails, garbage, silent, flood, not_runnable, damaged, answers };

const char* mode_name(Mode m) {
  switch (m) {
    case Mode::missing: return "missing";
    case Mode::hangs: return "hangs";
    case Mode::fails: return "fails";
    case Mode::garbage: return "garbage";
    case Mode::silent: return "prints nothing";
    case Mode::flood: return "prints 100 MB";
    case Mode::not_runnable: return "mode 644";
    case Mode::damaged: return "damaged program";
    case Mode::answers: return "answers";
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

  void misbehave(std::string_view tool, Mode mode, std::string_view body) {
    const std::string path = system_path(tool);
    switch (mode) {
      case Mode::missing: ::unlink(path.c_str()); break;
      case Mode::hangs: tools.add_hanging(tool); break;
      case Mode::fails: tools.add(tool, "", 3, "it broke\n"); break;
      case Mode::garbage:
        if (body.empty()) tools.add(tool, kGarbage, 0);
        else tools.add_script(tool, body);
        break;
      case Mode::silent: tools.add(tool, "", 0); break;
      case Mode::flood: tools.add_script(tool, "/usr/bin/head -c 104857600 /dev/zero; exit 0"); break;
      case Mode::not_runnable:
        tools.add(tool, "", 0);
        ::chmod(path.c_str(), 0644);
        break;
      case Mode::damaged:
        // An ELF header cut short: the system refuses to start it (ENOEXEC).
        testing::write_file(path, std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0", 20));
        ::chmod(path.c_str(), 0755);
        break;
      case Mode::answers: tools.add_script(tool, body); break;
    }
  }

  // git only where Xcode's developer folder decides whether it is there.
  void git_only_in_system() {
    ::unlink(system_path(tools::git_homebrew).c_str());
    tools.add_script(tools::git_system, testing::exec_real_git());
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
  std::string body = {};  // the tool's script in `garbage` (else kGarbage) and `answers` modes
  void (World::*prepare)() = nullptr;  // arranges the world before the tool misbehaves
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

constexpr Mode H = Mode::hangs, F = Mode::fails, G = Mode::garbage, M = Mode::missing, S = Mode::silent,
               L = Mode::flood, N = Mode::not_runnable, D = Mode::damaged, A = Mode::answers;

// What xcode-select answers when no developer folder was ever chosen (no Xcode, no
// Command Line Tools).
constexpr const char* kNoDeveloperFolder =
    "echo 'xcode-select: error: unable to get active developer directory, use `sudo xcode-select --switch "
    "path/to/Xcode.app` to set one (or see `man xcode-select`)' >&2; exit 2";

// The answer a mode gets when the tool was there but did not answer well.
std::vector<Case> cases() {
  const std::string git_garbage =
      "case \"$*\" in *'worktree list'*) printf 'garbage\\nmore\\n'; exit 0;; esac\n" + testing::exec_real_git();
  const std::string git_empty = "case \"$*\" in *'worktree list'*) exit 0;; esac\n" + testing::exec_real_git();
  const std::string brew_garbage = "printf '%s\\n' 'Error: nothing here is JSON' 'at all'; exit 0";
  return {
      // Homebrew's outdated casks: a failed question is a failed check, not "up to date".
      {tools::brew_homebrew, {M}, "check_app_updates", "{}", true, "/homebrew_available", "false"},
      {tools::brew_homebrew, {M}, "check_app_updates", "{}", true, "/failed", "0"},
      // It is said in its own fields, named with its tool: `failed` counts the feeds alone.
      {tools::brew_homebrew, {H, F, G, N, D, L}, "check_app_updates", "{}", true, "/failed", "0"},
      {tools::brew_homebrew, {G}, "check_app_updates", "{}", true, "/failed", "0", brew_garbage},
      {tools::brew_homebrew, {G}, "check_app_updates", "{}", true, "/homebrew_failure", reason("tool_failed", "brew"), brew_garbage},
      // A brew that is there but cannot run, or floods its output, is a failed check too;
      // only one that is not there is no Homebrew.
      {tools::brew_homebrew, {M}, "check_app_updates", "{}", true, "/homebrew_failure", "null"},
      {tools::brew_homebrew, {N, D}, "check_app_updates", "{}", true, "/homebrew_failure", reason("tool_unavailable", "brew")},
      {tools::brew_homebrew, {H}, "check_app_updates", "{}", true, "/homebrew_failure", reason("timed_out", "brew")},
      {tools::brew_homebrew, {F, G, L}, "check_app_updates", "{}", true, "/homebrew_failure", reason("tool_failed", "brew")},
      {tools::brew_homebrew, {L}, "check_app_updates", "{}", true, "/homebrew_available", "true"},
      // brew cleanup -n: the scan names the failure; the preview fails.
      {tools::brew_homebrew, {M}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", "null"},
      {tools::brew_homebrew, {H}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", reason("timed_out", "brew")},
      {tools::brew_homebrew, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", reason("tool_failed", "brew")},
      {tools::brew_homebrew, {M}, "run_devtool", R"({"id":"brew_cleanup","dryRun":true})", false, "/code", "\"tool_unavailable\""},
      {tools::brew_homebrew, {H, F, G}, "run_devtool", R"({"id":"brew_cleanup","dryRun":true})", true, "/ok", "false"},
      {tools::brew_homebrew, {N, D}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", reason("tool_unavailable", "brew")},
      {tools::brew_homebrew, {L}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/1/failure", reason("tool_failed", "brew")},
      {tools::brew_homebrew, {N, D}, "run_devtool", R"({"id":"brew_cleanup","dryRun":true})", true, "/reason", reason("tool_unavailable", "brew")},
      {tools::brew_homebrew, {L}, "run_devtool", R"({"id":"brew_cleanup","dryRun":true})", true, "/reason", reason("tool_failed", "brew")},
      // xcrun simctl: found and failing is no missing tool.
      {tools::xcrun, {M}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", "null"},
      {tools::xcrun, {H}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", reason("timed_out", "xcrun")},
      {tools::xcrun, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", reason("tool_failed", "xcrun")},
      {tools::xcrun, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/available", "false"},
      {tools::xcrun, {M}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":true})", false, "/code", "\"tool_unavailable\""},
      {tools::xcrun, {H, F, G}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":true})", true, "/ok", "false"},
      // xcode-select decides whether Xcode's tools are there: not there, or no developer
      // folder chosen, is no simulator tool; one that fails to say is a failed scan.
      {tools::xcode_select, {M}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", "null"},
      {tools::xcode_select, {A}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", "null", kNoDeveloperFolder},
      {tools::xcode_select, {A}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", "null", "echo /Applications/Xcode.app/Contents/Developer"},
      {tools::xcode_select, {M, A}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/available", "false", kNoDeveloperFolder},
      {tools::xcode_select, {H}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", reason("timed_out", "xcode-select")},
      {tools::xcode_select, {F, G, S, L}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", reason("tool_failed", "xcode-select")},
      {tools::xcode_select, {N, D}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/failure", reason("tool_unavailable", "xcode-select")},
      {tools::xcode_select, {H, F, G, N}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/0/available", "false"},
      {tools::xcode_select, {M, A}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":true})", false, "/code", "\"tool_unavailable\"", kNoDeveloperFolder},
      {tools::xcode_select, {M}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":false})", false, "/code", "\"tool_unavailable\""},
      {tools::xcode_select, {H}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":true})", true, "/reason", reason("timed_out", "xcode-select")},
      {tools::xcode_select, {F, G}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":false})", true, "/reason", reason("tool_failed", "xcode-select")},
      {tools::xcode_select, {F, G}, "run_devtool", R"({"id":"simctl_unavailable","dryRun":false})", true, "/ok", "false"},
      // ... and whether the system's git is there, when git is nowhere else.
      {tools::xcode_select, {M, A}, "scan_worktrees", R"({"extraRoots":[]})", true, "/git_failure", "null", kNoDeveloperFolder, &World::git_only_in_system},
      {tools::xcode_select, {M}, "scan_worktrees", R"({"extraRoots":[]})", true, "/git_available", "false", {}, &World::git_only_in_system},
      {tools::xcode_select, {H}, "scan_worktrees", R"({"extraRoots":[]})", true, "/git_failure", reason("timed_out", "xcode-select"), {}, &World::git_only_in_system},
      {tools::xcode_select, {F, G}, "scan_worktrees", R"({"extraRoots":[]})", true, "/git_failure", reason("tool_failed", "xcode-select"), {}, &World::git_only_in_system},
      {tools::xcode_select, {N}, "scan_worktrees", R"({"extraRoots":[]})", true, "/git_failure", reason("tool_unavailable", "xcode-select"), {}, &World::git_only_in_system},
      {tools::xcode_select, {H, F, G}, "scan_worktrees", R"({"extraRoots":[]})", true, "/git_available", "false", {}, &World::git_only_in_system},
      {tools::xcode_select, {M}, "prune_worktrees", R"({"gitDirs":[],"dryRun":true})", false, "/code", "\"git_unavailable\"", {}, &World::git_only_in_system},
      {tools::xcode_select, {F, G}, "prune_worktrees", R"({"gitDirs":[],"dryRun":true})", false, "/code", "\"git_lookup_failed\"", {}, &World::git_only_in_system},
      {tools::xcode_select, {H}, "prune_worktrees", R"({"gitDirs":[],"dryRun":true})", false, "/params/reason_kind", "\"timed_out\"", {}, &World::git_only_in_system},
      {tools::xcode_select, {F}, "remove_worktrees", R"({"paths":[],"allowDirty":false,"dryRun":true})", false, "/params/tool", "\"xcode-select\"", {}, &World::git_only_in_system},
      {tools::xcode_select, {M}, "run_devtool", R"({"id":"git_gc:@HOME/Projects/app","dryRun":true})", false, "/code", "\"tool_unavailable\"", {}, &World::git_only_in_system},
      {tools::xcode_select, {H}, "run_devtool", R"({"id":"git_gc:@HOME/Projects/app","dryRun":true})", true, "/reason", reason("timed_out", "xcode-select"), {}, &World::git_only_in_system},
      // docker system df.
      {tools::docker_usr_local, {H}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/2/failure", reason("timed_out", "docker")},
      {tools::docker_usr_local, {F, G}, "scan_devtools", R"({"extraRoots":[]})", true, "/items/2/failure", reason("tool_failed", "docker")},
      // The Dock's preferences: the plan says they could not be read; the run says so too.
      {tools::defaults, {M, N, D}, "uninstall_app_with_options", kUninstallDry, true, "/extras/dock_unreadable", reason("tool_unavailable", "defaults")},
      {tools::defaults, {H}, "uninstall_app_with_options", kUninstallDry, true, "/extras/dock_unreadable", reason("timed_out", "defaults")},
      {tools::defaults, {F, G, L}, "uninstall_app_with_options", kUninstallDry, true, "/extras/dock_unreadable", reason("tool_failed", "defaults")},
      {tools::defaults, {M, H, F, G}, "uninstall_app_with_options", kUninstallReal, true, "/errors/0", "~Dock: "},
      {tools::defaults, {M}, "uninstall_app_with_options", kUninstallReal, true, "/error_reasons/0", reason("tool_unavailable", "defaults")},
      {tools::defaults, {F, G}, "uninstall_app_with_options", kUninstallReal, true, "/error_reasons/0", reason("tool_failed", "defaults")},
      // pgrep: the preferences are imported, but without its answer the Dock was never restarted.
      {tools::pgrep, {M, H, F, G, N, D, L}, "uninstall_app_with_options", kUninstallReal, true, "/dock_removed", "true"},
      {tools::pgrep, {M, H, F, G, N, D, L}, "uninstall_app_with_options", kUninstallReal, true, "/errors", "[]"},
      {tools::pgrep, {M, N, D}, "uninstall_app_with_options", kUninstallReal, true, "/dock_restart_failed", reason("tool_unavailable", "pgrep")},
      {tools::pgrep, {H}, "uninstall_app_with_options", kUninstallReal, true, "/dock_restart_failed", reason("timed_out", "pgrep")},
      {tools::pgrep, {F, L}, "uninstall_app_with_options", kUninstallReal, true, "/dock_restart_failed", reason("tool_failed", "pgrep")},
      // An answer given with status 0 that is no list of process ids: it could not be read.
      {tools::pgrep, {G}, "uninstall_app_with_options", kUninstallReal, true, "/dock_restart_failed", reason("not_read", "pgrep")},
      {tools::pgrep, {M, H, F, G}, "run_optimize", R"({"tasks":["dock_refresh"],"items":[],"dryRun":false})", true,
       "/results/0/outcome", "\"error\""},
      {tools::pgrep, {G}, "run_optimize", R"({"tasks":["dock_refresh"],"items":[],"dryRun":false})", true,
       "/results/0/tool", "\"pgrep\""},
      // osascript: only "removed" or "none" is an answer.
      {tools::osascript, {M, H, F, G, N, D, L}, "uninstall_app_with_options", kUninstallLogin, true, "/errors/0", "~Login: "},
      {tools::osascript, {G}, "uninstall_app_with_options", kUninstallLogin, true, "/error_reasons/0", reason("tool_failed", "osascript")},
      // git worktree list: a repository with worktree records never vanishes.
      {tools::git_homebrew, {H, F}, "scan_worktrees", R"({"extraRoots":[]})", true, "/repos/0/worktrees", "[]"},
      {tools::git_homebrew, {G}, "scan_worktrees", R"({"extraRoots":[]})", true, "/repos/0/unreadable", "~git worktree list", git_garbage},
      {tools::git_homebrew, {G}, "scan_worktrees", R"({"extraRoots":[]})", true, "/repos/0/unreadable", "~git worktree list", git_empty},
      // tmutil: the snapshots could not be listed; why, unless tmutil is not there.
      {tools::tmutil, {M, H, F, N, D, L}, "list_local_snapshots", "{}", true, "/available", "false"},
      {tools::tmutil, {M, H, F, G, N, D, L}, "list_local_snapshots", "{}", true, "/snapshots", "[]"},
      {tools::tmutil, {M, G}, "list_local_snapshots", "{}", true, "/failure", "null"},
      // One that ran and succeeded answered, whatever its lines: none names a snapshot.
      {tools::tmutil, {G}, "list_local_snapshots", "{}", true, "/available", "true"},
      {tools::tmutil, {H}, "list_local_snapshots", "{}", true, "/failure", reason("timed_out", "tmutil")},
      {tools::tmutil, {F, L}, "list_local_snapshots", "{}", true, "/failure", reason("tool_failed", "tmutil")},
      {tools::tmutil, {N, D}, "list_local_snapshots", "{}", true, "/failure", reason("tool_unavailable", "tmutil")},
      // ps: nothing is known of the process, so the quit failed. A ps that says it listed the
      // process and prints no row, or complains, said nothing of it either: only its own "no
      // such process" (status 1, no complaint) is a process that is gone.
      {tools::ps, {M, H, F, G, S, L, N, D}, "kill_process", R"({"pid":4242,"name":"victim"})", true, "", "\"failed\""},
      {tools::ps, {A}, "kill_process", R"({"pid":4242,"name":"victim"})", true, "", "\"failed\"", "echo 'ps: illegal option' >&2; exit 1"},
      {tools::ps, {A}, "kill_process", R"({"pid":4242,"name":"victim"})", true, "", "\"not_found\"", "exit 1"},
      // The keychain tool: the failure names it; noise is no key.
      {tools::secret_tool, {M, H, F, G, N, D}, "assistant_key_get", "{}", false, "", "~secret-tool"},
      {tools::secret_tool, {M, H, F, G}, "assistant_key_status", "{}", false, "", "~secret-tool"},
      {tools::secret_tool, {M, H, F}, "assistant_key_set", R"({"key":"sk-1"})", false, "", "~secret-tool"},
      {tools::secret_tool, {M, H, F}, "assistant_key_delete", "{}", false, "", "~secret-tool"},
  };
}

// One command with one tool misbehaving; an ASSERT ends only this case.
void check(const Case& c, Mode mode) {
  World world;
  if (c.prepare) (world.*c.prepare)();
  world.misbehave(c.tool, mode, c.body);
  std::string args = c.args;
  if (auto at = args.find("@APP"); at != std::string::npos) args.replace(at, 4, world.app);
  if (auto at = args.find("@HOME"); at != std::string::npos) args.replace(at, 5, world.home.path());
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

// Every case of the table that `pick` takes, each mode in its own world.
void check_cases(bool (*pick)(const Case&)) {
  for (const Case& c : cases()) {
    if (!pick(c)) continue;
    for (Mode mode : c.modes) {
      SCOPED_TRACE(std::string(c.command) + " " + c.args + ": " + std::string(c.tool) + " " + mode_name(mode) +
                   (c.body.empty() ? "" : " (" + c.body + ")"));
      check(c, mode);
    }
  }
}

// The table in parts that run side by side: each world is a home with a repository.
bool homebrew(const Case& c) { return c.tool == tools::brew_homebrew; }
bool xcode(const Case& c) { return c.tool == tools::xcode_select || c.tool == tools::xcrun; }
bool system_reading(const Case& c) { return c.tool == tools::tmutil || c.tool == tools::ps; }

TEST(ToolFailures, HomebrewThereButFailingIsAFailedReadingNamingBrew) { check_cases(homebrew); }

TEST(ToolFailures, XcodeSelectThatCannotTellIsAFailureNotMissingTools) { check_cases(xcode); }

TEST(ToolFailures, SnapshotsAndProcessesNameTheToolThatFailed) { check_cases(system_reading); }

TEST(ToolFailures, EveryCommandAnswersTheFailureOfTheToolItReads) {
  check_cases([](const Case& c) { return !homebrew(c) && !xcode(c) && !system_reading(c); });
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
  // The item is there: an opener failing on one deleted meanwhile is no failure.
  testing::write_file(home / ".Trash/x", "x");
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
  // One still in the foreground has handed the request over: left running, not ended.
  for (int pid : tools.hanging_pids(tools::xdg_open)) {
    EXPECT_EQ(::kill(pid, 0), 0) << "the opener was ended";
    ::kill(pid, SIGKILL);
  }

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
      {OpenerMode::hangs, "stays in the foreground", nullptr, nullptr},
  };
  for (const char* command : {"reveal_in_finder", "open_full_disk_access_settings", "open_app"}) {
    for (const OpenerCase& c : modes) {
      SCOPED_TRACE(std::string(command) + ", opener " + c.name);
      check_opener(command, c);
    }
  }
}

}  // namespace
}  // namespace nimbra::host
