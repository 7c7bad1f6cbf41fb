// git runs on repositories that fight back: folders swapped for links while git runs,
// worktrees holding submodules, submodules with filter drivers of their own, FIFOs among
// git's own files, and a git that cannot answer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/system_roots.h"
#include "base/testing/fixture.h"
#include "engine/clean/devtools.h"
#include "engine/clean/git_runner.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/tool_runner.h"
#include "engine/clean/worktree_removal.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "platform/exchange.h"

namespace nimbra {
namespace {

using testing::git;
using testing::make_dirs;
using testing::make_repo;
using testing::StandInTools;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Exchanges two paths (one of them a link to a folder outside the home folder) again and
// again on a thread of its own, so every path through them is now and then the link;
// `rest` leaves them in place that long after each exchange and back.
class Swapper {
 public:
  Swapper(std::string a, std::string b, std::chrono::microseconds rest = {})
      : a_(std::move(a)), b_(std::move(b)), rest_(rest), thread_([this] { loop(); }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }
  // Both back in place, and left there until resume().
  void pause() {
    pause_ = true;
    while (!paused_) std::this_thread::yield();
  }
  // Swapping again, once the thread has seen it: a pause() right after then waits for a
  // new pause, never for the one just ended.
  void resume() {
    pause_ = false;
    while (paused_) std::this_thread::yield();
  }

 private:
  void loop() {
    while (!stop_) {
      if (pause_) {
        paused_ = true;
        while (pause_ && !stop_) std::this_thread::yield();
        paused_ = false;
        continue;
      }
      ASSERT_EQ(platform::exchange_paths(a_, b_), 0);
      ASSERT_EQ(platform::exchange_paths(a_, b_), 0);
      if (rest_.count() > 0) std::this_thread::sleep_for(rest_);
    }
  }

  std::string a_, b_;
  std::chrono::microseconds rest_;
  std::atomic<bool> stop_{false}, pause_{false}, paused_{false};
  std::thread thread_;
};

// ~/Projects/app and, outside the home folder, <outside>/Projects/app: each with a stale
// worktree record ("gone", "outside-gone") and loose objects.
struct RaceFixture {
  TempHome home;
  TempDir outside;
  StandInTools tools;
  std::string app = home / "Projects/app";
  std::string other = outside / "Projects/app";

  RaceFixture() {
    testing::install_git(tools);
    make_repo(app);
    make_repo(other);
    git(app, {"worktree", "add", "-q", "-b", "gone", home / "gone"});
    std::filesystem::remove_all(home / "gone");
    git(other, {"worktree", "add", "-q", "-b", "outside-gone", outside / "outside-gone"});
    std::filesystem::remove_all(outside / "outside-gone");
  }

  // A loose object of the outside repository: a repack would delete it.
  std::string outside_loose_object() {
    const std::string id(trim(git(other, {"rev-parse", "HEAD"})));
    return other + "/.git/objects/" + id.substr(0, 2) + "/" + id.substr(2);
  }

  // The two places a swap happens: the repository's git folder itself, or a folder higher up.
  std::pair<std::string, std::string> swap_paths(bool last_folder) {
    if (last_folder) {
      EXPECT_EQ(::symlink((other + "/.git").c_str(), (app + "/swap").c_str()), 0);
      return {app + "/.git", app + "/swap"};
    }
    EXPECT_EQ(::symlink((outside / "Projects").c_str(), (home / "swap").c_str()), 0);
    return {home / "Projects", home / "swap"};
  }
};

constexpr int kRaceRuns = 40;
constexpr auto kRaceBudget = std::chrono::seconds(8);
// A busy machine fits fewer runs in the budget, and perhaps none that met the real folders:
// the runs then go on until one has, up to this many, so the check never rests on its speed.
constexpr int kRaceRunsAtMost = 400;

// Whether the race goes on: the budget in time or runs, and past it until a run reached git.
bool race_goes_on(int run, std::chrono::steady_clock::time_point start, int reached) {
  if (run >= kRaceRunsAtMost) return false;
  const bool within_budget = run < kRaceRuns && std::chrono::steady_clock::now() - start < kRaceBudget;
  return within_budget || reached == 0;
}

// A failure in git's own words: git ran, and met a folder that had changed under it (the
// system keeps its writes from following the change).
bool git_answered(const std::string& failure) {
  return failure.find("fatal: ") != std::string::npos || failure.find("error: ") != std::string::npos;
}

// Whatever the timing of the swap, git never acts on the outside repository: its stale
// record and its loose objects stay. Runs that met the real folder still succeed.
TEST(GitRaces, ASwappedFolderNeverLetsPruneOrGcReachAnOutsideRepository) {
  enum class Command { prune, gc };
  struct Case {
    const char* name;
    Command command;
    bool last_folder;
  };
  const Case cases[] = {
      {"prune, the git folder", Command::prune, true},
      {"prune, a folder higher up", Command::prune, false},
      {"gc, the git folder", Command::gc, true},
      {"gc, a folder higher up", Command::gc, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaceFixture f;
    const std::string object = f.outside_loose_object();
    ASSERT_TRUE(path_exists(object));
    auto [a, b] = f.swap_paths(c.last_folder);
    int reached_git = 0;
    {
      Swapper swapper(a, b);
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; race_goes_on(i, start, reached_git); ++i) {
        if (c.command == Command::prune) {
          // A fresh stale record each time, so that git has something to prune.
          swapper.pause();
          const std::string gone = f.home / ("gone" + std::to_string(i));
          git(f.app, {"worktree", "add", "-q", "--detach", gone});
          std::filesystem::remove_all(gone);
          swapper.resume();
          auto r = prune_worktrees_worker({f.app + "/.git"}, false);
          ASSERT_TRUE(r);
          reached_git += static_cast<int>(r->repos.size());
          for (const auto& e : r->errors) reached_git += e.ends_with(kMovedDuringGit) || git_answered(e) ? 1 : 0;
        } else {
          auto r = run_devtool(f.home.path(), "git_gc:" + f.app, false);
          if (r && (r->ok || r->output == kMovedDuringGit || git_answered(r->output))) ++reached_git;
        }
      }
    }
    EXPECT_TRUE(path_exists(f.other + "/.git/worktrees/outside-gone"));
    EXPECT_TRUE(path_exists(object));
    // The race leaves room for runs that reach git: a check that refused everything proves nothing.
    EXPECT_GT(reached_git, 0);
  }
}

// The prune after a removal: the repository is the one whose worktree was checked and moved.
TEST(GitRaces, ASwappedFolderNeverLetsTheRemovalsPruneReachAnOutsideRepository) {
  for (bool last_folder : {true, false}) {
    SCOPED_TRACE(last_folder ? "the git folder" : "a folder higher up");
    RaceFixture f;
    make_dirs(f.home / ".worktrees");
    auto [a, b] = f.swap_paths(last_folder);
    int moved = 0;
    {
      // A removal passes many checks, each of which the link fails: the real folders stay
      // in place a little longer between swaps, so that some get through.
      Swapper swapper(a, b, std::chrono::microseconds(300));
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; race_goes_on(2 * i, start, moved); ++i) {
        const std::string wt = f.home / (".worktrees/w" + std::to_string(i));
        swapper.pause();
        git(f.app, {"worktree", "add", "-q", "--detach", wt});
        swapper.resume();
        auto r = remove_worktrees_core({wt}, false, false);
        ASSERT_TRUE(r);
        moved += static_cast<int>(r->trashed.size());
      }
    }
    EXPECT_TRUE(path_exists(f.other + "/.git/worktrees/outside-gone"));
    EXPECT_GT(moved, 0);
  }
}

// ~/Projects/lib, a small repository used as a submodule.
std::string make_submodule_source(const TempHome& home) {
  const std::string lib = home / "Projects/lib";
  make_repo(lib);
  return lib;
}

void add_submodule(const std::string& worktree, const std::string& source, const std::string& name) {
  git(worktree, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", source, name});
  git(worktree, {"commit", "-q", "-m", "submodule " + name});
}

// git's own `worktree remove` refuses a worktree holding submodules: pruning its record
// would delete the submodule's repository with it. So is ours, before anything moves.
TEST(WorktreeRemoval, RefusesAWorktreeHoldingASubmodule) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  const std::string lib = make_submodule_source(home);
  const std::string app = home / "Projects/app";
  make_repo(app);
  const std::string wt = home / ".worktrees";
  make_dirs(wt);
  // Its submodule's repository in the worktree's record (<app>/.git/worktrees/absorbed/modules/s).
  git(app, {"worktree", "add", "-q", "-b", "absorbed", wt + "/absorbed"});
  add_submodule(wt + "/absorbed", lib, "s");
  ASSERT_TRUE(path_exists(app + "/.git/worktrees/absorbed/modules/s"));
  // A repository of its own inside the worktree, recorded in its index as a submodule.
  git(app, {"worktree", "add", "-q", "-b", "embedded", wt + "/embedded"});
  git(home.path(), {"clone", "-q", lib, wt + "/embedded/inner"});
  git(wt + "/embedded", {"add", "inner"});
  git(wt + "/embedded", {"commit", "-q", "-m", "inner"});
  // A submodule recorded but never checked out here: nothing of it would be lost.
  git(app, {"worktree", "add", "-q", "-b", "plain", wt + "/plain"});

  for (bool dry_run : {true, false}) {
    auto r = remove_worktrees_core({wt + "/absorbed", wt + "/embedded"}, true, dry_run);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->trashed.empty());
    ASSERT_EQ(r->rejected.size(), 2u);
    for (const auto& rejected : r->rejected) EXPECT_EQ(rejected.code, "worktree_has_submodules");
    EXPECT_EQ(r->rejected[0].message, wt + "/absorbed: tem submódulos (o git não remove worktrees assim)");
    EXPECT_EQ(r->rejected[0].params.at("path"), wt + "/absorbed");
  }
  EXPECT_TRUE(path_exists(app + "/.git/worktrees/absorbed/modules/s/HEAD"));
  EXPECT_TRUE(path_exists(wt + "/embedded/inner/.git"));
  auto plain = remove_worktrees_core({wt + "/plain"}, false, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->trashed, std::vector<std::string>{wt + "/plain"});
}

// A submodule's configuration names filter drivers the superproject never mentions; git
// starts them while it looks into the submodule for the dirty check. None may run, and
// the submodule moved to another commit still counts.
TEST(GitGuards, ASubmodulesOwnFilterDriversNeverRun) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  const std::string lib = make_submodule_source(home);
  const std::string app = home / "Projects/app";
  make_repo(app);
  const std::string wt = home / ".worktrees";
  make_dirs(wt);
  git(app, {"worktree", "add", "-q", "-b", "with-sub", wt + "/with-sub"});
  add_submodule(wt + "/with-sub", lib, "s");
  add_submodule(app, lib, "m");
  const std::string marker = home / "ran";
  const std::string program = home / "filter";
  write_file(program, "#!/bin/sh\necho \"$0\" >> '" + marker + "'\nexec cat\n");
  ::chmod(program.c_str(), 0755);
  const std::string in_worktree = app + "/.git/worktrees/with-sub/modules/s";
  const std::string in_main = app + "/.git/modules/m";
  for (const auto& [dir, driver] : {std::pair{in_worktree, "sub-evil"}, std::pair{in_main, "main-evil"}}) {
    git(dir, {"config", "filter." + std::string(driver) + ".clean", program});
    git(dir, {"config", "filter." + std::string(driver) + ".required", "true"});
    write_file(dir + "/info/attributes", "* filter=" + std::string(driver) + "\n");
  }
  // Both configurations are read: the main repository's submodules and each worktree's.
  auto guards = read_git_guards(system_path(tools::git_homebrew), canonical_path(app + "/.git").value());
  ASSERT_TRUE(guards) << guards.error();
  for (const char* driver : {"sub-evil", "main-evil"})
    EXPECT_NE(std::find(guards->drivers.begin(), guards->drivers.end(), driver), guards->drivers.end()) << driver;

  // The trap is live: a plain status looks into the submodule and runs its filter.
  ::utimes((wt + "/with-sub/s/README").c_str(), nullptr);
  git(wt + "/with-sub", {"status", "--porcelain"});
  ASSERT_TRUE(path_exists(marker));
  ::unlink(marker.c_str());
  ::utimes((wt + "/with-sub/s/README").c_str(), nullptr);

  // The guards hold on their own: runs that are not held to their folders (as where the
  // system cannot hold them) show a filter that ran by its mark.
  set_write_limits_for_tests(WriteLimitsForTests::ignored);
  struct Restore {
    ~Restore() { set_write_limits_for_tests(WriteLimitsForTests::system); }
  } restore;
  WorktreeScan scan = scan_worktrees(home.path(), {});
  ASSERT_EQ(scan.repos.size(), 1u);
  ASSERT_EQ(scan.repos[0].worktrees.size(), 1u);
  EXPECT_FALSE(scan.repos[0].worktrees[0].dirty);
  auto dry = remove_worktrees_core({wt + "/with-sub"}, false, true);
  ASSERT_TRUE(dry);
  EXPECT_FALSE(path_exists(marker)) << testing::read_file(marker);

  // Uncommitted work inside the submodule is uncommitted work of the worktree, and so is a
  // submodule moved to another commit than the worktree records; its filter still never runs.
  write_file(wt + "/with-sub/s/README", "changed\n");
  scan = scan_worktrees(home.path(), {});
  ASSERT_EQ(scan.repos.size(), 1u);
  EXPECT_TRUE(scan.repos[0].worktrees.at(0).dirty);
  EXPECT_EQ(scan.repos[0].worktrees.at(0).changed_files, 1u);
  write_file(wt + "/with-sub/s/README", "hello\n");
  const std::string sub = wt + "/with-sub/s";
  const std::string moved(trim(git(sub, {"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", "moved"})));
  git(sub, {"update-ref", "HEAD", moved});
  scan = scan_worktrees(home.path(), {});
  ASSERT_EQ(scan.repos.size(), 1u);
  EXPECT_TRUE(scan.repos[0].worktrees.at(0).dirty);
  EXPECT_FALSE(path_exists(marker)) << testing::read_file(marker);
}

// A scan lists what every repository shares once and reads each repository's own file
// itself; wherever git would find a driver (the repository's file, a file it includes,
// the user's file, a file the user's includes for this repository only, a worktree's own
// file), it is switched off all the same, with or without the shared part.
TEST(GitGuards, EveryPlaceGitFindsADriverIsRead) {
  struct Case {
    const char* name;
    std::function<void(const TempHome&, const std::string& app)> name_driver;
  };
  const Case cases[] = {
      {"own-file", [](const TempHome&, const std::string& app) { git(app, {"config", "filter.own-file.clean", "x"}); }},
      {"included",
       [](const TempHome&, const std::string& app) {
         write_file(app + "/.git/more.config", "[filter \"included\"]\n\tclean = x\n");
         git(app, {"config", "include.path", "more.config"});
       }},
      {"user", [](const TempHome& home, const std::string&) { write_file(home / ".gitconfig", "[filter \"user\"]\n\tclean = x\n"); }},
      {"user-conditional",
       [](const TempHome& home, const std::string& app) {
         write_file(home / "work.config", "[filter \"user-conditional\"]\n\tclean = x\n");
         write_file(home / ".gitconfig", "[includeIf \"gitdir:" + canonical_path(app).value() + "/\"]\n\tpath = " +
                                             (home / "work.config") + "\n");
       }},
      {"worktree-file",
       [](const TempHome& home, const std::string& app) {
         git(app, {"config", "extensions.worktreeConfig", "true"});
         git(home / ".worktrees/a", {"config", "--worktree", "filter.worktree-file.clean", "x"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    StandInTools tools;
    testing::install_git(tools);
    const std::string app = home / "Projects/app";
    make_repo(app);
    make_dirs(home / ".worktrees");
    git(app, {"worktree", "add", "-q", "-b", "a", home / ".worktrees/a"});
    c.name_driver(home, app);
    const std::string git_path = system_path(tools::git_homebrew);
    const std::string git_dir = canonical_path(app + "/.git").value();
    auto shared = read_shared_git_config(git_path);
    // A conditional include makes the shared part unfit to stand for every repository.
    EXPECT_EQ(shared.has_value(), std::string(c.name) != "user-conditional");
    const GitSharedConfig* with_shared = shared ? &*shared : nullptr;
    for (const GitSharedConfig* given : {with_shared, static_cast<const GitSharedConfig*>(nullptr)}) {
      auto guards = read_git_guards(git_path, git_dir, given);
      ASSERT_TRUE(guards) << guards.error();
      EXPECT_NE(std::find(guards->drivers.begin(), guards->drivers.end(), c.name), guards->drivers.end())
          << (given ? "with" : "without") << " the shared part";
    }
  }
}

// A scan starts git once for the configuration of all its repositories, not once each.
TEST(GitGuards, AScanListsTheSharedConfigurationOnce) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  make_dirs(home / ".worktrees");
  for (const char* name : {"one", "two", "three"}) {
    const std::string repo = home / ("Projects/" + std::string(name));
    make_repo(repo);
    git(repo, {"worktree", "add", "-q", "-b", "w", home / (".worktrees/" + std::string(name))});
    git(repo, {"config", "filter." + std::string(name) + ".clean", "x"});
  }
  // The stand-in logs each run only where it may write.
  set_write_limits_for_tests(WriteLimitsForTests::ignored);
  WorktreeScan scan = scan_worktrees(home.path(), {});
  set_write_limits_for_tests(WriteLimitsForTests::system);
  ASSERT_EQ(scan.repos.size(), 3u);
  for (const auto& repo : scan.repos) EXPECT_FALSE(repo.unreadable.has_value()) << *repo.unreadable;
  std::vector<std::string> config_runs;
  for (const auto& call : tools.calls(tools::git_homebrew))
    if (call.find("\tconfig\t") != std::string::npos) config_runs.push_back(call);
  ASSERT_EQ(config_runs.size(), 1u) << ::testing::PrintToString(config_runs);
  EXPECT_NE(config_runs[0].find("--show-scope"), std::string::npos) << config_runs[0];
}

// A FIFO where git keeps a worktree's HEAD or the record of where it lives would stall
// every git run on the repository until its limit. Seen before git runs: the repository is
// unreadable, the worktree refused as one git does not know, the prune and gc fail.
TEST(GitFiles, AFifoAmongGitsOwnFilesIsSeenBeforeGitRuns) {
  for (const char* file : {"worktrees/a/HEAD", "worktrees/a/gitdir"}) {
    SCOPED_TRACE(file);
    TempHome home;
    StandInTools tools;
    testing::install_git(tools);
    // Should a run still reach the FIFO, it gives up soon instead of after 30 s.
    cap_time_limit_for_tests(system_path(tools::git_homebrew), std::chrono::seconds(3));
    const std::string app = home / "Projects/app";
    make_repo(app);
    make_dirs(home / ".worktrees");
    git(app, {"worktree", "add", "-q", "-b", "a", home / ".worktrees/a"});
    const std::string fifo = app + "/.git/" + file;
    ASSERT_EQ(::unlink(fifo.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    WorktreeScan scan = scan_worktrees(home.path(), {});
    ASSERT_EQ(scan.repos.size(), 1u);
    const WorktreeRepo& repo = scan.repos[0];
    ASSERT_TRUE(repo.unreadable.has_value());
    EXPECT_NE(repo.unreadable->find(file), std::string::npos) << *repo.unreadable;
    // Not git's doing: a file of its own that is no plain file, a kind the interface words.
    // The entry comes beside the kind, so the sentence is the interface's, in its language.
    const std::string reason = R"({"kind":"not_a_file","entry":")" + std::string(file) + R"("})";
    EXPECT_EQ(to_json(repo)["unreadable_reason"].dump(), reason);
    EXPECT_TRUE(repo.worktrees.empty());
    EXPECT_EQ(scan.count, 0u);

    auto dry = remove_worktrees_core({home / ".worktrees/a"}, false, true);
    ASSERT_TRUE(dry);
    ASSERT_EQ(dry->rejected.size(), 1u);
    EXPECT_EQ(dry->rejected[0].code, "not_a_worktree");

    auto pruned = prune_worktrees_worker({app + "/.git"}, true);
    ASSERT_TRUE(pruned);
    EXPECT_TRUE(pruned->repos.empty());
    ASSERT_EQ(pruned->errors.size(), 1u);
    EXPECT_NE(pruned->errors[0].find(file), std::string::npos) << pruned->errors[0];
    EXPECT_EQ(to_json(*pruned)["error_reasons"].dump(), "[" + reason + "]");

    auto gc = run_devtool(home.path(), "git_gc:" + app, true);
    ASSERT_TRUE(gc);
    EXPECT_FALSE(gc->ok);
    EXPECT_NE(gc->output.find(file), std::string::npos) << gc->output;
    EXPECT_EQ(to_json(*gc)["reason"].dump(), reason);
    cap_time_limit_for_tests(system_path(tools::git_homebrew), std::nullopt);
  }
}

// A git that hangs, fails, stops answering half-way or cannot start leaves the repository
// listed as unreadable, with the kind of failure, never an empty scan.
TEST(WorktreeScan, AGitThatCannotAnswerMarksTheRepositoryUnreadable) {
  struct Case {
    const char* name;
    const char* body;  // empty: a git that never exits
    std::string reason;
    const char* kind;  // the reason's kind, git named as the tool
    bool runnable = true;
    bool hangs_past_config = false;  // a git that answers for its configuration and its own folder, then hangs
  };
  const Case cases[] = {
      {"hangs", "", "sem resposta em 2s", "timed_out"},
      {"fails", "echo broken >&2\nexit 1", "broken", "tool_failed"},
      {"hangs listing worktrees", "", "sem resposta em 2s", "timed_out", true, true},
      {"cannot start", "exit 0", CoreError::os_error_text(EACCES), "tool_unavailable", false},
  };
  TempHome home;
  const std::string app = home / "Projects/app";
  make_repo(app);
  make_dirs(home / ".worktrees");
  git(app, {"worktree", "add", "-q", "-b", "a", home / ".worktrees/a"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInTools tools;
    if (c.hangs_past_config)
      tools.add_script(tools::git_homebrew,
                       "case \"$*\" in *config*|*--exec-path*) " + testing::exec_real_git() + ";; esac\n" + tools.wait_forever());
    else if (*c.body) tools.add_script(tools::git_homebrew, c.body);
    else tools.add_hanging(tools::git_homebrew);
    if (!c.runnable) ::chmod(system_path(tools::git_homebrew).c_str(), 0644);
    cap_time_limit_for_tests(system_path(tools::git_homebrew), std::chrono::seconds(2));
    WorktreeScan scan = scan_worktrees(home.path(), {});
    cap_time_limit_for_tests(system_path(tools::git_homebrew), std::nullopt);
    EXPECT_TRUE(scan.git_available);
    ASSERT_EQ(scan.repos.size(), 1u);
    EXPECT_EQ(scan.repos[0].git_dir, canonical_path(app + "/.git").value());
    EXPECT_EQ(scan.repos[0].name, "app");
    ASSERT_TRUE(scan.repos[0].unreadable.has_value());
    EXPECT_NE(scan.repos[0].unreadable->find(c.reason), std::string::npos) << *scan.repos[0].unreadable;
    const std::string json = to_json_text(to_json(scan));
    EXPECT_NE(json.find("\"unreadable\":\""), std::string::npos) << json;
    EXPECT_EQ(to_json(scan.repos[0])["unreadable_reason"].dump(),
              std::string(R"({"kind":")") + c.kind + R"(","tool":"git"})");
  }
}

}  // namespace
}  // namespace nimbra
