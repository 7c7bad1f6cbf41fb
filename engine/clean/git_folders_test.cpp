// git opens its own folders (worktrees, objects, refs, logs...) by path from the git folder
// it runs in: a link among them would take its writes to another repository. Such a link,
// in place before the run or swapped in while git runs, never lets a run claim success
// while another repository changed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "base/testing/fixture.h"
#include "engine/clean/devtools.h"
#include "engine/clean/git_folders.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/worktree_removal.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/failure_reason.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "platform/exchange.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::git;
using testing::make_dirs;
using testing::make_repo;
using testing::StandInTools;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Every entry below `dir`, links not followed, with what a change would show: a file's
// bytes, a link's target.
std::map<std::string, std::string> tree_of(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    if (it->is_symlink()) out[rel] = "link " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) out[rel] = "folder";
    else out[rel] = testing::read_file(it->path().string());
  }
  return out;
}

// ~/Projects/app, a clone of a repository outside the home folder (<outside>/Projects/app,
// the one that must stay untouched) with the same objects, loose in both. The outside one
// has a stale worktree record, a submodule folder and a rerere cache; the own one a live
// worktree (~/.worktrees/w) and a stale record of its own.
struct TwoRepos {
  TempHome home;
  TempDir outside;
  StandInTools tools;
  std::string app = home / "Projects/app";
  std::string other = outside / "Projects/app";
  std::string worktree = home / ".worktrees/w";
  TempDir kept;

  TwoRepos() {
    testing::install_git(tools);
    make_repo(other);
    git(other, {"worktree", "add", "-q", "-b", "outside-gone", outside / "outside-gone"});
    fs::remove_all(outside / "outside-gone");
    make_dirs(other + "/.git/modules/lib");
    write_file(other + "/.git/modules/lib/HEAD", "ref: refs/heads/main\n");
    make_dirs(other + "/.git/rr-cache/0123abcd");
    write_file(other + "/.git/rr-cache/0123abcd/preimage", "x\n");
    make_dirs(home / "Projects");
    git(home.path(), {"clone", "-q", "--no-hardlinks", other, app});
    make_dirs(home / ".worktrees");
    git(app, {"worktree", "add", "-q", "-b", "w", worktree});
    git(app, {"worktree", "add", "-q", "-b", "gone", home / "gone"});
    fs::remove_all(home / "gone");
  }

  std::map<std::string, std::string> outside_tree() const { return tree_of(other + "/.git"); }

  // Keeps both repositories as they are now; reset() puts them back so (at the same
  // places, as the worktree records name them), cheaper than making them again.
  void keep() {
    for (const auto& [from, to] : {std::pair{home.path(), kept / "home"}, std::pair{outside.path(), kept / "outside"}})
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void reset() {
    for (const auto& [to, from] : {std::pair{home.path(), kept / "home"}, std::pair{outside.path(), kept / "outside"}}) {
      for (const auto& entry : fs::directory_iterator(to)) fs::remove_all(entry.path());
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
  }

  // The fan-out folder of the commit both repositories share.
  std::string shared_object_folder() const {
    return "objects/" + std::string(trim(git(other, {"rev-parse", "HEAD"}))).substr(0, 2);
  }
};

enum class Command { prune, gc, removal };

const char* name_of(Command c) {
  switch (c) {
    case Command::prune: return "prune";
    case Command::gc: return "gc";
    case Command::removal: return "removal";
  }
  return "?";
}

// One real run; true when it answered success, with its failure texts in `failures`.
bool run(Command c, TwoRepos& f, std::vector<std::string>& failures) {
  switch (c) {
    case Command::prune: {
      auto r = prune_worktrees_worker({f.app + "/.git"}, false);
      EXPECT_TRUE(r);
      if (!r) return false;
      failures = r->errors;
      for (const auto& rejected : r->rejected) failures.push_back(rejected.message);
      return !r->repos.empty() && failures.empty();
    }
    case Command::gc: {
      auto r = run_devtool(f.home.path(), "git_gc:" + f.app, false);
      EXPECT_TRUE(r);
      if (!r) return false;
      if (!r->ok) failures = {r->output};
      return r->ok;
    }
    case Command::removal: {
      auto r = remove_worktrees_core({f.worktree}, false, false);
      EXPECT_TRUE(r);
      if (!r) return false;
      failures = r->errors;
      for (const auto& rejected : r->rejected) failures.push_back(rejected.message);
      return !r->pruned_repos.empty() || !r->trashed.empty();
    }
  }
  return false;
}

// A link in place of one of git's own folders, to the same folder of the outside
// repository: every command refuses before git runs, saying so, and the outside
// repository stays as it was.
TEST(GitFolders, ALinkAmongGitsOwnFoldersIsRefusedBeforeGitRuns) {
  struct Case {
    const char* name;
    std::string (*folder)(const TwoRepos&);  // relative to the git folders
  };
  const Case cases[] = {
      {"worktrees", [](const TwoRepos&) { return std::string("worktrees"); }},
      {"objects", [](const TwoRepos&) { return std::string("objects"); }},
      {"objects/pack", [](const TwoRepos&) { return std::string("objects/pack"); }},
      {"an object fan-out folder", [](const TwoRepos& f) { return f.shared_object_folder(); }},
      {"refs", [](const TwoRepos&) { return std::string("refs"); }},
      {"refs/heads", [](const TwoRepos&) { return std::string("refs/heads"); }},
      {"logs", [](const TwoRepos&) { return std::string("logs"); }},
      {"modules", [](const TwoRepos&) { return std::string("modules"); }},
      {"rr-cache", [](const TwoRepos&) { return std::string("rr-cache"); }},
  };
  TwoRepos f;
  f.keep();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.reset();
    const std::string folder = c.folder(f);
    const std::string own = f.app + "/.git/" + folder;
    if (path_exists(own)) { ASSERT_EQ(::rename(own.c_str(), (own + ".mine").c_str()), 0); }
    ASSERT_EQ(::symlink((f.other + "/.git/" + folder).c_str(), own.c_str()), 0);
    const auto before = f.outside_tree();
    for (Command command : {Command::prune, Command::gc, Command::removal}) {
      SCOPED_TRACE(name_of(command));
      std::vector<std::string> failures;
      EXPECT_FALSE(run(command, f, failures));
      ASSERT_FALSE(failures.empty());
      // The refusal names the folder and says what is wrong with it, in words the screen writes.
      if (!(command == Command::removal && folder == "worktrees")) {
        EXPECT_NE(failures[0].find(folder), std::string::npos) << failures[0];
        EXPECT_EQ(failure_reason_of_text(failures[0]).kind, ReasonKind::link) << failures[0];
      }
      EXPECT_EQ(f.outside_tree(), before);
    }
    EXPECT_TRUE(path_exists(f.worktree + "/README"));
  }
}

// Swaps two paths once, `delay` after it starts, unless called off before; spins rather
// than sleeps, so that the moment is close to the one asked for.
class SwapOnce {
 public:
  SwapOnce(std::string a, std::string b, std::chrono::microseconds delay)
      : a_(std::move(a)), b_(std::move(b)), thread_([this, delay] {
          const auto at = std::chrono::steady_clock::now() + delay;
          while (std::chrono::steady_clock::now() < at)
            if (state_.load() != kWaiting) return;
          int waiting = kWaiting;
          if (!state_.compare_exchange_strong(waiting, kSwapping)) return;
          EXPECT_EQ(platform::exchange_paths(a_, b_), 0);
          state_ = kSwapped;
        }) {}
  ~SwapOnce() {
    if (thread_.joinable()) thread_.join();
  }
  // Calls the swap off unless it began; true when it happened. Puts both paths back.
  bool finish() {
    int waiting = kWaiting;
    state_.compare_exchange_strong(waiting, kCalledOff);
    thread_.join();
    if (state_.load() != kSwapped) return false;
    EXPECT_EQ(platform::exchange_paths(a_, b_), 0);
    return true;
  }

 private:
  static constexpr int kWaiting = 0, kSwapping = 1, kSwapped = 2, kCalledOff = 3;
  std::string a_, b_;
  std::atomic<int> state_{kWaiting};
  std::thread thread_;
};

// git's folder swapped for a link to the outside repository's at some moment of the run
// and left so: the earliest moments are refused before git runs, the later ones are seen
// when git is done. No run changes the outside repository, and none answers success.
TEST(GitFolders, AFolderSwappedForALinkWhileGitRunsNeverEndsInSuccess) {
  struct Case {
    Command command;
    const char* folder;
  };
  const Case cases[] = {
      {Command::gc, "objects"},
      {Command::gc, "refs"},
      {Command::prune, "worktrees"},
  };
  constexpr int kRuns = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name_of(c.command)) + ", " + c.folder);
    TwoRepos f;
    f.keep();
    // The length of one run untouched, so that the swaps spread over a whole run (and a
    // run that meets no swap succeeds: a check that refused everything would prove nothing).
    std::chrono::microseconds length{};
    {
      std::vector<std::string> failures;
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(run(c.command, f, failures)) << ::testing::PrintToString(failures);
      length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    int changed_outside = 0, failed = 0;
    for (int i = 0; i < kRuns; ++i) {
      f.reset();
      const std::string own = f.app + "/.git/" + c.folder;
      const std::string link = own + "-link";
      ASSERT_EQ(::symlink((f.other + "/.git/" + c.folder).c_str(), link.c_str()), 0);
      const auto before = f.outside_tree();
      std::vector<std::string> failures;
      bool ok = false;
      {
        SwapOnce swap(own, link, length * i * 5 / (4 * (kRuns - 1)));
        ok = run(c.command, f, failures);
        swap.finish();
      }
      const bool changed = f.outside_tree() != before;
      changed_outside += changed ? 1 : 0;
      failed += ok ? 0 : 1;
      // The system keeps git's writes in the held folder, wherever its paths lead.
      EXPECT_FALSE(changed) << "run " << i << " changed the outside repository";
      if (changed) {
        EXPECT_FALSE(ok) << "run " << i << " changed the outside repository and answered success";
      }
    }
    std::cout << "[ info ] " << name_of(c.command) << " " << c.folder << ": outside changed in " << changed_outside
              << " of " << kRuns << " runs, " << failed << " failed\n";
  }
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

// A "gc.pid" whose gc is over (this machine, a process id none can have): gc goes on and
// writes its own there.
std::string stale_gc_pid() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return std::string(trim(testing::read_file("/proc/sys/kernel/pid_max"))) + " " + host + "\n";
}

// What one run answered: whether it claims success, and its failure texts with their kinds.
struct Answer {
  bool success = false;
  std::vector<std::string> failures;
  std::vector<FailureReason> reasons;
};

// As `run` above, with the kinds the answer gives; a removal succeeds only with its prune.
Answer answer_of(Command c, TwoRepos& f) {
  Answer a;
  switch (c) {
    case Command::prune: {
      auto r = prune_worktrees_worker({f.app + "/.git"}, false);
      EXPECT_TRUE(r);
      if (!r) return a;
      a.failures = r->errors;
      a.reasons = failure_reasons_of_texts(r->errors);
      for (const auto& rejected : r->rejected) a.failures.push_back(rejected.message);
      a.success = !r->repos.empty() && a.failures.empty();
      break;
    }
    case Command::gc: {
      auto r = run_devtool(f.home.path(), "git_gc:" + f.app, false);
      EXPECT_TRUE(r);
      if (!r) return a;
      a.success = r->ok;
      if (!r->ok) {
        a.failures = {r->output};
        a.reasons = {r->reason.value_or(FailureReason{})};
      }
      break;
    }
    case Command::removal: {
      auto r = remove_worktrees_core({f.worktree}, false, false);
      EXPECT_TRUE(r);
      if (!r) return a;
      a.failures = r->errors;
      a.reasons = failure_reasons_of_texts(r->errors);
      for (const auto& rejected : r->rejected) a.failures.push_back(rejected.message);
      a.success = !r->pruned_repos.empty() && a.failures.empty();
      break;
    }
  }
  return a;
}

// A git that, just before the real one starts a run that changes the repository, puts a
// link to the same entry of the outside repository in place of one of git's own: whatever
// git then does, the system keeps it from writing there, and no answer is a success; it
// names the entry that changed. The stand-in swaps with system calls and then becomes git
// from git's own folder: nothing the rule on what git may start refuses. That rule takes
// no part in holding the writes: without it every swap is refused all the same.
TEST(GitHeld, AnEntrySwappedForALinkJustBeforeGitStartsNeverLetsItWriteOutside) {
  const char* entries[] = {"info", "worktrees", "refs", "logs", "objects/pack", "packed-refs", "gc.pid"};
  TwoRepos f;
  git(f.other, {"pack-refs", "--all"});
  write_file(f.other + "/.git/gc.pid", stale_gc_pid());
  git(f.app, {"pack-refs", "--all"});
  f.keep();
  struct Restore {
    ~Restore() { set_write_limits_for_tests(WriteLimitsForTests::system); }
  } restore;
  for (WriteLimitsForTests mode : {WriteLimitsForTests::system, WriteLimitsForTests::writes_only}) {
    set_write_limits_for_tests(mode);
    for (const char* entry : entries) {
      for (Command command : {Command::gc, Command::prune, Command::removal}) {
        SCOPED_TRACE(std::string(entry) + ", " + name_of(command) +
                     (mode == WriteLimitsForTests::system ? "" : ", writes alone held"));
        f.reset();
        // It runs in the git folder it was started in, held to it like git.
        f.tools.add_file(tools::git_homebrew,
                         "#!/usr/bin/perl\nuse File::Path qw(remove_tree);\nmy $e = './" + std::string(entry) +
                             "';\nif (grep { $_ eq 'gc' || $_ eq 'prune' } @ARGV) {\n"
                             "  if (-d $e && !-l $e) { remove_tree($e) } else { unlink($e) }\n"
                             "  symlink('" + f.other + "/.git/" + entry + "', $e) or exit 99;\n}\n"
                             "exec { '" + testing::real_git() + "' } '" + testing::real_git() + "', @ARGV;\nexit 98;\n");
        const auto before = f.outside_tree();
        Answer a = answer_of(command, f);
        EXPECT_EQ(f.outside_tree(), before);
        EXPECT_FALSE(a.success);
        ASSERT_FALSE(a.failures.empty());
        EXPECT_NE(a.failures[0].find(entry), std::string::npos) << a.failures[0];
        ASSERT_FALSE(a.reasons.empty());
        EXPECT_EQ(a.reasons[0].kind, ReasonKind::changed) << a.failures[0];
      }
    }
  }
}

// A link already in place among git's own files (not its folders, which are refused before
// it runs): gc's lock on "gc.pid" and its "info/refs" follow it, the system refuses, and
// the answer is a failure naming the link.
// A write the system refused is told by git's own error line; the line git's verbose prune
// gives for a record it removes, whose reason may be a read it could not make, is none.
TEST(GitHeld, APrunesReasonIsNoRefusedWrite) {
  testing::TempHome home;
  const std::string app = home / "Projects/app";
  testing::make_repo(app);
  auto target = hold_git_for_writing(*canonical_path(home.path()), *canonical_path(app + "/.git"));
  ASSERT_TRUE(target) << target.error();
  const std::string reason = "Removing worktrees/x: unable to read gitdir file (Permission denied)";
  const std::string refused = "error: unable to create temporary file: Permission denied";
  const std::string renamed = "fatal: rename failed: Invalid cross-device link";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {reason, std::nullopt},
      {reason + "\n" + reason, std::nullopt},
      {refused, refused},
      {reason + "\n" + refused, refused},
      {"  " + reason + "\n" + renamed + "\n", renamed},
  };
  for (const auto& [said, fault] : cases) EXPECT_EQ(git_write_fault(*target, said), fault) << said;
}

TEST(GitHeld, GcKeptFromWritingThroughALinkSaysWhichOne) {
  TwoRepos f;
  write_file(f.other + "/.git/gc.pid", stale_gc_pid());
  f.keep();
  for (const char* entry : {"gc.pid", "info"}) {
    SCOPED_TRACE(entry);
    f.reset();
    const std::string own = f.app + "/.git/" + entry;
    fs::remove_all(own);
    ASSERT_EQ(::symlink((f.other + "/.git/" + entry).c_str(), own.c_str()), 0);
    const auto before = f.outside_tree();
    auto r = run_devtool(f.home.path(), "git_gc:" + f.app, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(f.outside_tree(), before);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->output, std::string(entry) + " " + std::string(kLeadsElsewhere));
    EXPECT_EQ(to_json(*r)["reason"].dump(), R"({"kind":"link","entry":")" + std::string(entry) + R"("})");
  }
}

// git takes objects, refs and worktree records from the folder a "commondir" file names:
// one outside the home folder, or reached through a link, refuses every run that changes
// the repository before git starts; one plainly inside it is held with the git folder.
TEST(GitHeld, ACommondirLeadingOutOfTheHomeFolderIsRefused) {
  TwoRepos f;
  make_repo(f.home / "Projects/lib");
  ASSERT_EQ(::symlink((f.outside / "Projects").c_str(), (f.home / "away").c_str()), 0);
  ASSERT_EQ(::symlink((f.home / "Projects").c_str(), (f.home / "alias").c_str()), 0);
  f.keep();
  const std::string outside_git = canonical_path(f.other + "/.git").value();
  const std::string from_git_dir = fs::relative(outside_git, canonical_path(f.app + "/.git").value()).string();
  const struct {
    const char* name;
    std::string named;
    bool refused;
  } cases[] = {
      {"outside, absolute", outside_git + "\n", true},
      {"outside, relative", from_git_dir + "\n", true},
      {"through a link that leads out", f.home / "away/app/.git", true},
      {"through a link that stays inside", f.home / "alias/lib/.git", true},
      {"inside, plainly", canonical_path(f.home / "Projects/lib/.git").value() + "\n", false},
  };
  for (const auto& c : cases) {
    for (Command command : {Command::gc, Command::prune, Command::removal}) {
      SCOPED_TRACE(std::string(c.name) + ", " + name_of(command));
      f.reset();
      write_file(f.app + "/.git/commondir", c.named);
      const auto before = f.outside_tree();
      Answer a = answer_of(command, f);
      EXPECT_EQ(f.outside_tree(), before);
      if (!c.refused) {
        if (command == Command::gc) {
          EXPECT_TRUE(a.success) << ::testing::PrintToString(a.failures);
        }
        continue;
      }
      EXPECT_FALSE(a.success);
      ASSERT_FALSE(a.failures.empty());
      EXPECT_NE(a.failures[0].find("commondir " + std::string(kLeadsOutsideHome)), std::string::npos) << a.failures[0];
      ASSERT_FALSE(a.reasons.empty());
      EXPECT_EQ(a.reasons[0].kind, ReasonKind::link);
      if (command == Command::removal) {
        EXPECT_TRUE(path_exists(f.worktree + "/README"));
      }
    }
  }
}

// Held to its git folder, gc still does its work there.
TEST(GitHeld, APlainGcStillPacks) {
  TwoRepos f;
  const std::string loose = f.app + "/.git/" + f.shared_object_folder();
  ASSERT_TRUE(path_exists(loose));
  auto r = run_devtool(f.home.path(), "git_gc:" + f.app, false);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok) << r->output;
  EXPECT_FALSE(path_exists(loose));
  bool packed = false;
  for (const auto& e : fs::directory_iterator(f.app + "/.git/objects/pack")) packed = packed || e.path().extension() == ".pack";
  EXPECT_TRUE(packed);
}

// Where the system has no way to hold git's writes, the runs that change a repository are
// refused before git starts, with the reason the screens word; the runs that only read go
// on as before.
TEST(GitHeld, WithoutTheSystemsHoldWritesAreRefusedAndReadsGoOn) {
  TwoRepos f;
  const std::string loose = f.app + "/.git/" + f.shared_object_folder();
  set_write_limits_for_tests(WriteLimitsForTests::unavailable);
  auto gc = run_devtool(f.home.path(), "git_gc:" + f.app, false);
  auto prune = prune_worktrees_worker({f.app + "/.git"}, false);
  auto removal = remove_worktrees_core({f.worktree}, false, false);
  auto preview = run_devtool(f.home.path(), "git_gc:" + f.app, true);
  auto prune_preview = prune_worktrees_worker({f.app + "/.git"}, true);
  WorktreeScan scan = scan_worktrees(f.home.path(), {});
  set_write_limits_for_tests(WriteLimitsForTests::system);

  ASSERT_TRUE(gc);
  EXPECT_FALSE(gc->ok);
  EXPECT_EQ(to_json(*gc)["reason"].dump(), R"({"kind":"unconfined","tool":"git"})");
  EXPECT_TRUE(path_exists(loose));
  ASSERT_TRUE(prune);
  EXPECT_TRUE(prune->repos.empty());
  EXPECT_EQ(to_json(*prune)["error_reasons"].dump(), R"([{"kind":"unconfined"}])");
  EXPECT_TRUE(path_exists(f.app + "/.git/worktrees/gone"));
  ASSERT_TRUE(removal);
  EXPECT_TRUE(removal->pruned_repos.empty());
  EXPECT_EQ(to_json(*removal)["error_reasons"].dump(), R"([{"kind":"unconfined"}])");

  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->ok) << preview->output;
  ASSERT_TRUE(prune_preview);
  ASSERT_EQ(prune_preview->repos.size(), 1u);
  EXPECT_EQ(prune_preview->repos[0].stale, std::vector<std::string>{"gone"});
  ASSERT_EQ(scan.repos.size(), 1u);
  EXPECT_FALSE(scan.repos[0].unreadable.has_value()) << *scan.repos[0].unreadable;
}

// The runs that only read may write nowhere: a git that tries writes nothing, and still answers.
TEST(GitHeld, ReadingRunsWriteNothing) {
  TwoRepos f;
  const std::string marker = f.home / "written";
  f.tools.add_script(tools::git_homebrew,
                     "{ echo x >> '" + marker + "'; echo x >> ./written; } 2>/dev/null\n" + testing::exec_real_git());
  WorktreeScan scan = scan_worktrees(f.home.path(), {});
  auto preview = run_devtool(f.home.path(), "git_gc:" + f.app, true);
  auto prune_preview = prune_worktrees_worker({f.app + "/.git"}, true);
  auto removal_preview = remove_worktrees_core({f.worktree}, false, true);
  ASSERT_EQ(scan.repos.size(), 1u);
  EXPECT_FALSE(scan.repos[0].unreadable.has_value()) << *scan.repos[0].unreadable;
  EXPECT_EQ(scan.count, 2u);  // the live worktree and the stale record
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->ok) << preview->output;
  ASSERT_TRUE(prune_preview);
  EXPECT_EQ(prune_preview->repos.size(), 1u);
  ASSERT_TRUE(removal_preview);
  EXPECT_EQ(removal_preview->trashed, std::vector<std::string>{f.worktree});
  EXPECT_FALSE(path_exists(marker));
  EXPECT_FALSE(path_exists(f.app + "/.git/written"));
  EXPECT_FALSE(path_exists(f.worktree + "/written"));
}

}  // namespace
}  // namespace nimbra
