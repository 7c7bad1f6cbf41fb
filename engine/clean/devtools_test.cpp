/*
 * Tests the developer-tool cleanups: the scan that lists simulator, Homebrew, Docker and large git
 * repository items, the runner that previews or performs each one by id, and the lookup that finds
 * each tool and decides whether Xcode's tools count. Each test builds a temporary home and
 * registers scripted programs at the tools' system locations through StandInTools, then checks
 * both the result structs and their JSON. The same scripted tool answers the scan and the preview,
 * so a test can show that both read a tool's answer the same way. Some cases also install hooks,
 * such as a read hook or a time cap, and remove them before asserting so they do not leak into
 * later tests.
 */
#include "engine/clean/devtools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/testing/fixture.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/tool_runner.h"
#include "engine/core/paths.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::StandInTools;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Test data is read below NIMBRA_SOURCE_DIR when it is set, else below the current folder, so the
// tests can run from the source root without it.
std::string testdata(std::string_view rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/clean/testdata/" + std::string(rel));
}

// xcode-select naming an existing developer folder, so xcrun (and the system git) count.
void developer_folder(StandInTools& tools, const std::string& folder) {
  // The folder has to exist: an xcode-select answer naming a folder that is gone counts as no
  // developer folder.
  make_dirs(folder);
  tools.add(tools::xcode_select, folder + "\n");
}

void allocate(const std::string& path, off_t bytes) {
  // posix_fallocate gives the file both its length and its disk blocks without writing any data,
  // so a repository measured by either reaches the size without the test writing hundreds of
  // megabytes.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0) << path;
  ::close(fd);
}

TEST(DevtoolScan, MissingToolsGiveTheUnavailableItems) {
  TempHome home;
  StandInTools tools;
  make_dirs(home / "Projects/big/.git");
  DevtoolScan scan = scan_devtools(home.path(), {});
  // The three tool items always come first, in the fixed order simctl, brew, docker; repository
  // items, if any, follow them.
  ASSERT_EQ(scan.items.size(), 3u);  // without git no repository item at all
  const char* kinds[] = {"simctl_unavailable", "brew_cleanup", "docker_prune"};
  for (int i = 0; i < 3; ++i) {
    const DevtoolItem& item = scan.items[i];
    EXPECT_EQ(item.kind, kinds[i]);
    EXPECT_EQ(item.id, kinds[i]);
    EXPECT_FALSE(item.available);
    EXPECT_EQ(item.reclaim_bytes, std::nullopt);
    EXPECT_EQ(item.count, 0u);
    // The JSON keeps a fixed key order and writes null for the absent reclaim_bytes, path, failure
    // and error rather than dropping those keys.
    EXPECT_EQ(to_json(item).dump(), std::string("{\"kind\":\"") + kinds[i] + "\",\"id\":\"" + kinds[i] +
                                        "\",\"available\":false,\"reclaim_bytes\":null,\"count\":0,\"detail\":[],"
                                        "\"path\":null,\"size_bytes\":0,\"failure\":null,\"error\":null}");
  }
  // xcrun without a developer folder is not looked at.
  tools.add(tools::xcrun, "{}");
  // With xcrun present but no xcode-select answer, the simulator item stays unavailable and xcrun
  // is never started.
  EXPECT_FALSE(scan_devtools(home.path(), {}).items[0].available);
  EXPECT_TRUE(tools.calls(tools::xcrun).empty());
}

TEST(DevtoolScan, ReadsEachToolsOutput) {
  TempHome home;
  StandInTools tools;
  developer_folder(tools, home / "Xcode.app/Contents/Developer");
  // Two of the three devices are unavailable, AAA and the one whose udid is a parent-folder path;
  // BBB is available and must not be counted.
  tools.add(tools::xcrun,
            R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-2":[)"
            R"({"udid":"AAA","isAvailable":false,"name":"iPhone 15"},{"udid":"BBB","isAvailable":true,"name":"x"},)"
            R"({"udid":"../../..","isAvailable":false,"name":"odd"}]}})");
  make_dirs(home / "Library/Developer/CoreSimulator/Devices/AAA");
  write_file(home / "Library/Developer/CoreSimulator/Devices/AAA/data", std::string(40000, 'a'));
  tools.add(tools::brew_homebrew, testdata("brew/cleanup-dry-run-portable-ruby-applesilicon.txt"));
  tools.add(tools::docker_usr_local, "Images\t22.21GB\t17.07GB (76%)\nLocal Volumes\t417MB\t417MB (100%)\n");

  DevtoolScan scan = scan_devtools(home.path(), {});
  ASSERT_EQ(scan.items.size(), 3u);
  const DevtoolItem& sim = scan.items[0];
  EXPECT_TRUE(sim.available);
  EXPECT_EQ(sim.count, 2u);
  // The runtime key's last part, iOS-17-2, is shown with its dashes as spaces, beside each
  // device's name.
  EXPECT_EQ(sim.detail, (std::vector<std::string>{"iPhone 15 (iOS 17 2)", "odd (iOS 17 2)"}));
  EXPECT_GE(sim.size_bytes, 40000u);
  EXPECT_LT(sim.size_bytes, 1'000'000u);  // the odd udid measures nothing outside the devices folder
  EXPECT_EQ(sim.reclaim_bytes, sim.size_bytes);
  const DevtoolItem& brew = scan.items[1];
  EXPECT_TRUE(brew.available);
  EXPECT_EQ(brew.detail, std::vector<std::string>{"4.0.6"});
  // The figure comes from the recorded Homebrew dry-run text in testdata.
  EXPECT_EQ(brew.reclaim_bytes, 158'500'000u);
  const DevtoolItem& docker = scan.items[2];
  EXPECT_TRUE(docker.available);
  // count is both table rows, yet reclaim_bytes takes only the Images row's reclaimable 17.07GB,
  // read in decimal units as 17.07 × 10^9 = 17,070,000,000; the Local Volumes 417MB is not added.
  EXPECT_EQ(docker.count, 2u);
  EXPECT_EQ(docker.reclaim_bytes, 17'070'000'000u);
  // The quiet environment and the exact commands.
  EXPECT_EQ(tools.calls(tools::brew_homebrew), std::vector<std::string>{"cleanup\t-n\t"});
  EXPECT_EQ(tools.calls(tools::docker_usr_local),
            std::vector<std::string>{"system\tdf\t--format\t{{.Type}}\t{{.Size}}\t{{.Reclaimable}}\t"});
  EXPECT_EQ(tools.calls(tools::xcrun), std::vector<std::string>{"simctl\tlist\tdevices\tunavailable\t-j\t"});
}

TEST(DevtoolScan, FailingToolsAreUnavailableAndNoSizeLineIsZero) {
  TempHome home;
  StandInTools tools;
  tools.add(tools::brew_homebrew, "Would remove: /x/y.tar.gz\n");
  tools.add(tools::docker_homebrew, "", 1, "Cannot connect to the Docker daemon\n");
  DevtoolScan scan = scan_devtools(home.path(), {});
  // A Homebrew answer with no size line still counts as available, and its reclaim is 0 in the
  // scan, while the preview at 122 reports no figure (nullopt) for the same kind of answer.
  EXPECT_TRUE(scan.items[1].available);
  EXPECT_EQ(scan.items[1].reclaim_bytes, 0u);
  // Docker exiting with status 1 makes its item unavailable rather than zero.
  EXPECT_FALSE(scan.items[2].available);

  auto preview = run_devtool(home.path(), "brew_cleanup", true);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->ok);
  EXPECT_EQ(preview->reclaim_bytes, std::nullopt);
  auto docker = run_devtool(home.path(), "docker_prune", true);
  ASSERT_TRUE(docker);
  EXPECT_FALSE(docker->ok);
  // The preview's output is the tool's stderr with its trailing newline trimmed.
  EXPECT_EQ(docker->output, "Cannot connect to the Docker daemon");
  EXPECT_EQ(to_json(*docker)["reason"].dump(), R"({"kind":"tool_failed","tool":"docker"})");
  EXPECT_EQ(docker->reclaim_bytes, std::nullopt);
}

// A preview whose tool ran well but printed what is no answer of its own (nothing, another
// command's words, a header alone) is a failed preview naming the tool, as the scan takes
// the same answer: never "ok" with nothing shown.
TEST(RunDevtool, APreviewThatIsNoAnswerOfItsToolFails) {
  // The recorded docker table is the one answer that must pass, alone or followed by a warning
  // line.
  const std::string table = testdata("docker/system-df-stopped-containers-no-cache.txt");
  TempHome home;
  const std::string app = home / "Projects/app";
  testing::make_repo(app);
  struct Case {
    std::string name;
    std::string id;
    std::string answer;  // printed by the tool for the preview
    bool ok;
  };
  const Case cases[] = {
      {"docker printed nothing", "docker_prune", "", false},
      {"docker printed garbage", "docker_prune", "\x01\x02 garbage\n", false},
      {"docker printed its header alone", "docker_prune", "TYPE TOTAL ACTIVE SIZE RECLAIMABLE\n", false},
      {"docker printed a prune's words", "docker_prune", "Total reclaimed space: 1GB\n", false},
      {"docker printed a row that is no kind of its", "docker_prune",
       "TYPE TOTAL ACTIVE SIZE RECLAIMABLE\nGarbage 1 0 1GB 1GB\n", false},
      {"docker printed its table", "docker_prune", table, true},
      {"docker printed its table and a warning", "docker_prune", table + "WARNING: daemon is slow\n", true},
      {"git printed nothing", "git_gc:" + app, "", false},
      {"git printed garbage", "git_gc:" + app, "size-pack: 1\n", false},
      {"git printed its counts", "git_gc:" + app, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInTools tools;
    // The answer is printed with the shell's own words: a stand-in may start nothing else.
    write_file(tools.root() + "/answer", c.answer);
    // The script reads the answer file line by line using shell builtins only; the `|| [ -n "$l"
    // ]` test keeps a final line that has no newline.
    const std::string print =
        "while IFS= read -r l || [ -n \"$l\" ]; do printf '%s\\n' \"$l\"; done < '" + tools.root() + "/answer'";
    tools.add_script(tools::docker_usr_local, print);
    // The passing git case uses the real git so count-objects prints real counts; every other case
    // wraps git so that only count-objects prints the case's answer while all other subcommands
    // run the real git.
    if (c.ok && c.id != "docker_prune") testing::install_git(tools);
    else tools.add_script(tools::git_homebrew, "case \"$*\" in *count-objects*) " + print + ";; *) " + testing::exec_real_git() + ";; esac");
    // The same id and dry run flag reach the runner for both docker and git cases; only the
    // printed answer differs between cases.
    auto preview = run_devtool(home.path(), c.id, true);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->ok, c.ok) << preview->output;
    const std::string tool = c.id == "docker_prune" ? "docker" : "git";
    if (!c.ok) {
      EXPECT_EQ(to_json(*preview)["reason"].dump(), R"({"kind":"tool_failed","tool":")" + tool + R"("})");
    }
  }
}

// A Homebrew that never answers is given up on at its limit: the scan answers with the
// item unavailable, and the preview fails with the runner's text.
TEST(DevtoolScan, HangingHomebrewIsUnavailableAndItsPreviewFails) {
  TempHome home;
  StandInTools tools;
  tools.add_hanging(tools::brew_homebrew);
  // The cap is set on the brew path for 300 ms and cleared before any assertion, so an early
  // ASSERT return cannot leave it set for later tests.
  cap_time_limit_for_tests(system_path(tools::brew_homebrew), std::chrono::milliseconds(300));
  DevtoolScan scan = scan_devtools(home.path(), {});
  auto preview = run_devtool(home.path(), "brew_cleanup", true);
  cap_time_limit_for_tests(system_path(tools::brew_homebrew), std::nullopt);
  EXPECT_EQ(scan.items[1].kind, "brew_cleanup");
  EXPECT_FALSE(scan.items[1].available);
  ASSERT_TRUE(preview);
  EXPECT_FALSE(preview->ok);
  // The runner's timeout text shows the limit in whole seconds, so 300 ms reads as 0s.
  EXPECT_EQ(preview->output, "sem resposta em 0s");
  EXPECT_EQ(to_json(*preview)["reason"].dump(), R"({"kind":"timed_out","tool":"brew"})");
  // Every hung brew process started by the scan and the preview must have been ended once its
  // limit passed.
  for (int pid : tools.hanging_pids(tools::brew_homebrew)) EXPECT_TRUE(testing::process_ended(pid));
}

TEST(DevtoolScan, OffersLargeRepositoriesBiggestFirst) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  make_dirs(home / "Projects/small/.git");
  allocate(home / "Projects/small/.git/pack", 150'000'000);
  make_dirs(home / "Projects/big/.git");
  allocate(home / "Projects/big/.git/pack", 210'000'000);
  make_dirs(home / "Projects/bigger/.git");
  allocate(home / "Projects/bigger/.git/pack", 260'000'000);
  make_dirs(home / "Projects/node_modules/hidden/.git");  // artefact folders are not searched
  allocate(home / "Projects/node_modules/hidden/.git/pack", 260'000'000);
  // The 150 MB repository is below what is offered, and the node_modules one is never searched, so
  // only bigger and big follow the three tool items.
  DevtoolScan scan = scan_devtools(home.path(), {});
  ASSERT_EQ(scan.items.size(), 5u);
  // Item ids and paths use the resolved home path, so the expected strings are built from
  // canonical_path, not from home.path().
  const std::string h = *canonical_path(home.path());
  EXPECT_EQ(scan.items[3].id, "git_gc:" + h + "/Projects/bigger");
  EXPECT_EQ(scan.items[3].path, h + "/Projects/bigger");
  EXPECT_EQ(scan.items[3].count, 1u);
  // A repository's reclaim is not estimated before gc runs; only its current size is given.
  EXPECT_EQ(scan.items[3].reclaim_bytes, std::nullopt);
  EXPECT_GT(scan.items[3].size_bytes, 260'000'000u - 1);
  EXPECT_EQ(scan.items[4].id, "git_gc:" + h + "/Projects/big");
}

// A ".git" that could not be read whole (a folder in it not opened, its listing cut short) is
// listed whatever was counted of it, as failed (not read), never left out as small; a large
// one counts what it could. A folder that could not be searched, or a ".git" that could not
// be looked at, is named beside the items.
TEST(DevtoolScan, RepositoriesNotReadAreSaid) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  make_dirs(home / "Projects/big/.git/objects");
  allocate(home / "Projects/big/.git/objects/pack", 210'000'000);
  make_dirs(home / "Projects/small/.git/objects");
  make_dirs(home / "Projects/cut/.git/objects");
  make_dirs(home / "Projects/closed/inner/.git");
  make_dirs(home / "Projects/hidden");
  const std::string h = *canonical_path(home.path());
  struct Fail : reads::ReadHook {
    std::set<std::pair<reads::Read, std::string>> failing;
    int on_read(reads::Read r, const std::string& at) override { return failing.contains({r, at}) ? EACCES : 0; }
  } fail;
  // Each entry fails exactly one read kind at one path with EACCES; every other read passes
  // through the hook unchanged.
  fail.failing = {{reads::Read::open, h + "/Projects/big/.git/objects"},
                  {reads::Read::open, h + "/Projects/small/.git/objects"},
                  {reads::Read::list_more, h + "/Projects/cut/.git"},
                  {reads::Read::open, h + "/Projects/closed"},
                  {reads::Read::look_up, h + "/Projects/hidden/.git"}};
  reads::set_read_hook_for_tests(&fail);
  DevtoolScan scan = scan_devtools(home.path(), {});
  // The hook is removed right after the scan, so the second scan below reads everything whole.
  reads::set_read_hook_for_tests(nullptr);
  ASSERT_EQ(scan.items.size(), 6u);
  // big, small and cut each had part of their .git unread, so each is listed as not_read with the
  // error text naming its .git.
  for (std::size_t i : {3u, 4u, 5u}) {
    const DevtoolItem& item = scan.items[i];
    EXPECT_FALSE(item.available) << item.id;
    EXPECT_EQ(item.failure, FailureReason{ReasonKind::not_read}) << item.id;
    EXPECT_EQ(item.error, *item.path + "/.git: " + CoreError::os_error_text(EACCES));
  }
  // Biggest first: the large one with what could be counted of it.
  EXPECT_EQ(scan.items[3].path, h + "/Projects/big");
  EXPECT_EQ((std::set<std::string>{*scan.items[4].path, *scan.items[5].path}),
            (std::set<std::string>{h + "/Projects/cut", h + "/Projects/small"}));
  EXPECT_LT(scan.items[3].size_bytes, 210'000'000u);
  // A folder that could not be opened (closed) and a .git that could not be looked up (hidden) are
  // named in not_read, in this order, not turned into items.
  EXPECT_EQ(scan.not_read, (std::vector<std::string>{h + "/Projects/closed", h + "/Projects/hidden/.git"}));
  EXPECT_EQ(to_json(scan)["not_read"], Json(scan.not_read));

  // Read whole, only the large one is offered, and nothing is named.
  scan = scan_devtools(home.path(), {});
  ASSERT_EQ(scan.items.size(), 4u);
  EXPECT_TRUE(scan.items[3].available);
  EXPECT_GT(scan.items[3].size_bytes, 210'000'000u - 1);
  EXPECT_TRUE(scan.not_read.empty());
  // An empty not_read is left out of the JSON altogether rather than written as an empty list.
  EXPECT_FALSE(to_json(scan).contains("not_read"));
}

TEST(RunDevtool, RefusesUnknownIdsAndUnsafeRepositories) {
  TempHome home;
  StandInTools tools;
  TempDir outside;
  make_dirs(outside / "repo/.git");
  make_dirs(home / "Projects/nogit");
  make_dirs(home / "Projects/repo/.git");
  struct Case {
    std::string id;
    std::string code;
  };
  // The home folder itself counts as outside_home, a folder without .git is unsafe_path, a path
  // that no longer exists is no_longer_exists, and an existing repository fails only for want of
  // git.
  const Case cases[] = {
      {"", "unknown_target"},
      {"docker", "unknown_target"},
      {"git_gc", "unknown_target"},
      {"git_gc:", "path_not_absolute"},
      {"git_gc:Projects/repo", "path_not_absolute"},
      {"git_gc:" + home / "Projects/missing", "no_longer_exists"},
      {"git_gc:" + outside / "repo", "outside_home"},
      {"git_gc:" + home.path(), "outside_home"},
      {"git_gc:" + home / "Projects/nogit", "unsafe_path"},
      {"git_gc:" + home / "Projects/repo", "tool_unavailable"},  // no git anywhere
      {"brew_cleanup", "tool_unavailable"},
      {"docker_prune", "tool_unavailable"},
      {"simctl_unavailable", "tool_unavailable"},
  };
  for (const auto& c : cases) {
    // Both preview and real runs are checked, since the refusal must not depend on the dry run
    // flag.
    for (bool dry : {true, false}) {
      auto r = run_devtool(home.path(), c.id, dry);
      ASSERT_FALSE(r) << c.id;
      EXPECT_EQ(to_api_error(r.error()).code, c.code) << c.id;
    }
  }
  auto brew = run_devtool(home.path(), "brew_cleanup", true);
  EXPECT_EQ(to_api_error(brew.error()).message, "brew_cleanup: ferramenta não encontrada");
  EXPECT_EQ(to_api_error(brew.error()).params.at("tool"), "brew_cleanup");
}

TEST(RunDevtool, RunsEachToolsCleanupWithItsArguments) {
  TempHome home;
  StandInTools tools;
  developer_folder(tools, home / "Developer");
  tools.add(tools::xcrun, R"({"devices":{}})");
  tools.add(tools::brew_usr_local, "Removing: x\n", 0, "warning\n");
  tools.add(tools::docker_desktop, "Total reclaimed space: 1GB\n");

  // An empty device list gives a successful preview with empty output and a reclaim of 0, not
  // null.
  auto sim = run_devtool(home.path(), "simctl_unavailable", true);
  ASSERT_TRUE(sim);
  EXPECT_TRUE(sim->ok);
  EXPECT_EQ(sim->output, "");
  EXPECT_EQ(sim->reclaim_bytes, 0u);
  auto sim_real = run_devtool(home.path(), "simctl_unavailable", false);
  ASSERT_TRUE(sim_real);
  EXPECT_TRUE(sim_real->ok);
  auto brew = run_devtool(home.path(), "brew_cleanup", false);
  ASSERT_TRUE(brew);
  // A real run's output is stdout followed by stderr, so Homebrew's warning line follows its
  // removal line.
  EXPECT_EQ(brew->output, "Removing: x\nwarning\n");
  EXPECT_EQ(to_json(*brew).dump(),
            R"({"id":"brew_cleanup","dry_run":false,"ok":true,"output":"Removing: x\nwarning\n","reclaim_bytes":null,"reason":null})");
  ASSERT_TRUE(run_devtool(home.path(), "docker_prune", false));
  // Only that a result came back is checked here: docker's answer is a prune's words, which the
  // preview would not take as its table.
  ASSERT_TRUE(run_devtool(home.path(), "docker_prune", true));
  EXPECT_EQ(tools.calls(tools::xcrun).back(), "simctl\tdelete\tunavailable\t");
  EXPECT_EQ(tools.calls(tools::brew_usr_local), std::vector<std::string>{"cleanup\t"});
  // The real prune runs system prune -f, and the preview asks for system df with no format
  // argument, unlike the scan's formatted call.
  EXPECT_EQ(tools.calls(tools::docker_desktop), (std::vector<std::string>{"system\tprune\t-f\t", "system\tdf\t"}));
}

TEST(ToolRunner, QuietEnvironmentAndFailureTexts) {
  StandInTools tools;
  tools.add_script("/opt/homebrew/bin/brew", "echo \"$HOMEBREW_NO_AUTO_UPDATE$HOMEBREW_NO_ANALYTICS$HOMEBREW_NO_ENV_HINTS $GIT_TERMINAL_PROMPT $LC_ALL\"");
  // The script echoes the variables the runner sets: the three HOMEBREW_NO_ flags as 1,
  // GIT_TERMINAL_PROMPT as 0 and LC_ALL as C.
  auto out = run_tool(*find_tool("brew").path, {}, 5);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "111 0 C\n");
  tools.add("/usr/local/bin/docker", "only stdout\n", 3);
  // With a failing exit status and no stderr, the error text is the stdout, trimmed.
  EXPECT_EQ(run_tool(*find_tool("docker").path, {}, 5).error(), "only stdout");
  tools.add_script("/usr/local/bin/docker", "sleep 5");
  // A one-second limit on a five-second sleep gives the runner's timeout text with the limit in
  // seconds.
  EXPECT_EQ(run_tool(*find_tool("docker").path, {}, 1).error(), "sem resposta em 1s");
  EXPECT_TRUE(find_tool("npm").is_absent());
  // The system git counts only with the developer folder, and is then not looked at itself.
  EXPECT_TRUE(find_git().is_absent());
  TempDir dev;
  tools.add(tools::xcode_select, dev.path() + "\n");
  EXPECT_EQ(find_git().path, system_path(tools::git_system));
}

// What xcode-select answers decides whether Xcode's tools (xcrun, the system git) are there:
// not there, no developer folder chosen, or one that is gone is no tools; anything else it
// cannot say is a fault naming xcode-select, never "not installed".
TEST(ToolRunner, DeveloperFolderFromXcodeSelect) {
  TempDir dev;
  testing::write_file(dev / "file", "");
  struct Case {
    const char* name;
    // ready is nullopt where xcode-select's answer is a fault rather than a yes or no; fault is
    // then the reason expected from every lookup of Xcode's tools.
    std::string body;  // xcode-select's script; empty: no xcode-select at all
    std::optional<bool> ready;
    FailureReason fault = {};
  };
  const Case cases[] = {
      {"not there", "", false},
      {"a folder", "echo '" + dev.path() + "'", true},
      {"a folder, spaces around", "printf '  %s/  \\n\\n' '" + dev.path() + "'", true},
      {"no developer folder chosen",
       "echo 'xcode-select: error: unable to get active developer directory, use `sudo xcode-select --switch "
       "path/to/Xcode.app` to set one (or see `man xcode-select`)' >&2; exit 2",
       false},
      {"the folder on file is gone", "echo /Applications/Xcode.app/Contents/Developer", false},
      {"fails otherwise", "echo 'it broke' >&2; exit 3", std::nullopt, {ReasonKind::tool_failed, "xcode-select"}},
      {"prints nothing", "exit 0", std::nullopt, {ReasonKind::tool_failed, "xcode-select"}},
      {"prints no path", "echo 'garbage'", std::nullopt, {ReasonKind::tool_failed, "xcode-select"}},
      {"prints two paths", "printf '%s\\n%s\\n' '" + dev.path() + "' '" + dev.path() + "'", std::nullopt,
       {ReasonKind::tool_failed, "xcode-select"}},
      {"names a file", "echo '" + dev.path() + "/file'", std::nullopt, {ReasonKind::tool_failed, "xcode-select"}},
      {"killed", "kill -KILL $$", std::nullopt, {ReasonKind::tool_failed, "xcode-select"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInTools tools;
    if (!c.body.empty()) tools.add_script(tools::xcode_select, c.body);
    auto ready = developer_folder_ready();
    if (c.ready) {
      // On failure the error text is streamed, so an unexpected fault shows what xcode-select
      // said.
      ASSERT_TRUE(ready) << ready.error().text;
      EXPECT_EQ(*ready, *c.ready);
      // The system git is found exactly when the developer folder is ready, and a plain yes or no
      // is never a fault.
      EXPECT_EQ(find_git().is_absent(), !*c.ready);
      EXPECT_FALSE(find_git().fault);
    } else {
      ASSERT_FALSE(ready);
      EXPECT_EQ(ready.error().reason, c.fault);
      EXPECT_TRUE(ready.error().text.starts_with("xcode-select -p: ")) << ready.error().text;
      // The same fault wherever Xcode's tools are looked for.
      EXPECT_EQ(find_git().fault->reason, c.fault);
      EXPECT_EQ(find_tool("xcrun").fault->reason, c.fault);
    }
  }
  // git elsewhere is found without asking xcode-select.
  StandInTools tools;
  // xcode-select would fail with status 3 if it were asked, so finding git at /usr/local shows it
  // was never consulted.
  tools.add(tools::xcode_select, "", 3);
  tools.add(tools::git_usr_local, "");
  EXPECT_EQ(find_git().path, system_path(tools::git_usr_local));
  EXPECT_TRUE(tools.calls(tools::xcode_select).empty());
}

// Something at a tool's location is the tool, even when it cannot run: the run fails and says
// why; a folder there is no program, and the next location is tried.
TEST(ToolRunner, PresentButNotRunnableIsFoundAndFailsWhenRun) {
  StandInTools tools;
  tools.add(tools::brew_homebrew, "", 0);
  ::chmod(system_path(tools::brew_homebrew).c_str(), 0644);
  tools.add(tools::brew_usr_local, "", 0);
  auto brew = find_tool("brew");
  ASSERT_TRUE(brew.found());
  EXPECT_EQ(*brew.path, system_path(tools::brew_homebrew));
  auto out = run_tool(*brew.path, {}, 5);
  ASSERT_FALSE(out);
  // A found tool that cannot be started is reported as tool_unavailable naming brew, not as a
  // generic tool failure.
  EXPECT_EQ(tool_failure_reason(*brew.path, out.error()), (FailureReason{ReasonKind::tool_unavailable, "brew"}));
  ::unlink(system_path(tools::brew_homebrew).c_str());
  // A folder at the first location is no program, so the lookup moves on to /usr/local.
  testing::make_dirs(system_path(tools::brew_homebrew));
  EXPECT_EQ(find_tool("brew").path, system_path(tools::brew_usr_local));
}

}  // namespace
}  // namespace nimbra
