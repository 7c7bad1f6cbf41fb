#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/testing/fixture.h"
#include "engine/clean/devtools.h"
#include "engine/clean/git_runner.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/worktree_removal.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/trash/history.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::git;
using testing::make_dirs;
using testing::make_repo;
using testing::StandInTools;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

std::string canon(const std::string& path) { return *canonical_path(path); }

// ~/Projects/app with linked worktrees in ~/.cursor/worktrees/app of every kind the screens show.
struct Fixture {
  TempHome home;
  StandInTools tools;
  std::string app = home / "Projects/app";
  std::string wt = home / ".cursor/worktrees/app";

  Fixture() {
    testing::install_git(tools);
    make_repo(app);
    make_dirs(wt);
    git(app, {"worktree", "add", "-q", "-b", "merged", wt + "/merged"});
    git(app, {"worktree", "add", "-q", "-b", "feat/x", wt + "/dirty"});
    write_file(wt + "/dirty/README", "changed\n");
    write_file(wt + "/dirty/new1", "1");
    write_file(wt + "/dirty/new2", "2");
    git(app, {"worktree", "add", "-q", "-b", "ahead", wt + "/ahead"});
    write_file(wt + "/ahead/more", "m");
    git(wt + "/ahead", {"add", "more"});
    git(wt + "/ahead", {"commit", "-q", "-m", "ahead"});
    make_dirs(wt + "/ahead/.env.example");
    git(app, {"worktree", "add", "-q", "-b", "held", wt + "/locked"});
    git(app, {"worktree", "lock", wt + "/locked"});
    git(app, {"worktree", "add", "-q", "--detach", wt + "/detached"});
    git(app, {"worktree", "add", "-q", "-b", "base", wt + "/fresh"});
    git(wt + "/fresh", {"checkout", "-q", "--orphan", "empty"});
    git(app, {"worktree", "add", "-q", "-b", "gone", wt + "/gone"});
    std::filesystem::remove_all(wt + "/gone");
  }

  const WorktreeInfo& info(const WorktreeRepo& repo, const std::string& name) const {
    auto it = std::find_if(repo.worktrees.begin(), repo.worktrees.end(),
                           [&](const WorktreeInfo& w) { return file_name(w.path) == name; });
    EXPECT_NE(it, repo.worktrees.end()) << name;
    return *it;
  }
};

TEST(WorktreeScan, DescribesEachLinkedWorktreeOnce) {
  Fixture f;
  WorktreeScan scan = scan_worktrees(f.home.path(), {});
  ASSERT_TRUE(scan.git_available);
  // Found through its own git folder and through every worktree's ".git" file: listed once.
  ASSERT_EQ(scan.repos.size(), 1u);
  const WorktreeRepo& repo = scan.repos[0];
  EXPECT_EQ(repo.name, "app");
  EXPECT_EQ(repo.git_dir, canon(f.app) + "/.git");
  EXPECT_EQ(repo.default_branch, "main");
  EXPECT_EQ(repo.worktrees.size(), 7u);
  EXPECT_EQ(scan.count, 7u);
  EXPECT_EQ(repo.prunable_count, 1u);
  EXPECT_TRUE(std::is_sorted(repo.worktrees.begin(), repo.worktrees.end(),
                             [](const auto& a, const auto& b) { return a.size_bytes > b.size_bytes; }));
  EXPECT_EQ(std::find(scan.roots.begin(), scan.roots.end(), canon(f.home / ".cursor/worktrees")) != scan.roots.end(),
            true);

  struct Expect {
    const char* name;
    std::optional<std::string> branch;
    bool exists, dirty;
    std::uint32_t changed;
    bool no_commits;
    std::optional<bool> merged;
    bool locked, prunable, env;
  };
  const Expect cases[] = {
      {"merged", "merged", true, false, 0, false, true, false, false, false},
      {"dirty", "feat/x", true, true, 3, false, true, false, false, false},
      {"ahead", "ahead", true, false, 0, false, false, false, false, true},
      {"locked", "held", true, false, 0, false, true, true, false, false},
      {"detached", std::nullopt, true, false, 0, false, true, false, false, false},
      {"fresh", "empty", true, true, 1, true, false, false, false, false},
      {"gone", "gone", false, false, 0, false, std::nullopt, false, true, false},
  };
  for (const auto& c : cases) {
    const WorktreeInfo& w = f.info(repo, c.name);
    EXPECT_EQ(w.branch, c.branch) << c.name;
    EXPECT_EQ(w.exists, c.exists) << c.name;
    EXPECT_EQ(w.dirty, c.dirty) << c.name;
    EXPECT_EQ(w.changed_files, c.changed) << c.name;
    EXPECT_EQ(w.no_commits, c.no_commits) << c.name;
    EXPECT_EQ(w.merged, c.merged) << c.name;
    EXPECT_EQ(w.locked, c.locked) << c.name;
    EXPECT_EQ(w.prunable, c.prunable) << c.name;
    EXPECT_EQ(w.has_env_files, c.env) << c.name;
    EXPECT_EQ(w.size_bytes > 0, c.exists) << c.name;
    EXPECT_EQ(w.last_commit_secs.has_value(), c.exists && !c.no_commits) << c.name;
    EXPECT_TRUE(w.head.has_value() || c.no_commits) << c.name;
  }
}

// A listed worktree whose ".git" does not lead back to the record that lists it: git run
// there would read another repository (or another record, or the folders above); or that
// has no ".git" at all. The scan leaves it unexamined, says which, and no git command is
// run in it; removal refuses it.
TEST(WorktreeScan, LeavesOutWorktreesWhoseGitLeadsElsewhere) {
  Fixture f;
  // Another repository in the home folder, with changes git would count there.
  const std::string other = f.home / "Projects/other";
  make_repo(other);
  git(other, {"worktree", "add", "-q", "-b", "side", f.home / "Projects/other-side"});
  write_file(other + "/README", "changed\n");
  write_file(other + "/new", "n");
  struct Case {
    const char* name;
    std::string git_file;  // what its ".git" holds; empty: it has none
  };
  const Case cases[] = {
      {"elsewhere", "gitdir: " + other + "/.git\n"},
      {"other-record", "gitdir: " + other + "/.git/worktrees/other-side\n"},
      {"sibling-record", "gitdir: " + f.app + "/.git/worktrees/merged\n"},
      {"no-git-file", ""},
  };
  for (const auto& c : cases) {
    const std::string folder = f.wt + "/" + c.name;
    git(f.app, {"worktree", "add", "-q", "--detach", folder});
    ASSERT_EQ(::unlink((folder + "/.git").c_str()), 0);
    if (!c.git_file.empty()) write_file(folder + "/.git", c.git_file);
  }
  // The stand-in logs each start beside itself: a write the runs are otherwise held from.
  set_write_limits_for_tests(WriteLimitsForTests::ignored);
  struct Restore {
    ~Restore() { set_write_limits_for_tests(WriteLimitsForTests::system); }
  } restore;
  WorktreeScan scan = scan_worktrees(f.home.path(), {});
  const WorktreeRepo* repo = nullptr;
  for (const auto& r : scan.repos)
    if (r.git_dir == canon(f.app) + "/.git") repo = &r;
  ASSERT_NE(repo, nullptr);
  EXPECT_FALSE(repo->unreadable.has_value()) << *repo->unreadable;
  const std::vector<std::string> calls = f.tools.calls(tools::git_homebrew);
  auto ran_in = [&](const std::string& folder) {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.find("\t" + folder + "\t") != std::string::npos || call.ends_with("\t" + folder);
    });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = f.wt + "/" + c.name;
    const WorktreeInfo& w = f.info(*repo, c.name);
    EXPECT_TRUE(w.exists);
    // A folder without its ".git" leads to no repository: said as such.
    const bool none = c.git_file.empty();
    EXPECT_EQ(w.left_out, none ? "não tem o arquivo .git" : ".git leva a outro repositório");
    ASSERT_TRUE(w.left_out_reason.has_value());
    EXPECT_EQ(w.left_out_reason->kind, none ? ReasonKind::no_git_file : ReasonKind::other_repository);
    EXPECT_EQ(to_json(w)["left_out_reason"].dump(),
              none ? R"({"kind":"no_git_file"})" : R"({"kind":"other_repository"})");
    // Not looked at: never taken for clean, and nothing of the other repository shows.
    EXPECT_TRUE(w.dirty);
    EXPECT_EQ(w.changed_files, 0u);
    EXPECT_FALSE(w.merged.has_value());
    EXPECT_FALSE(ran_in(w.path));
    auto checked = check_removable_worktree(f.home.path(), folder);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, "not_a_worktree");
  }
  // The worktrees that do lead back are still read, and carry no such mark.
  for (const char* name : {"merged", "dirty", "ahead"}) {
    EXPECT_FALSE(f.info(*repo, name).left_out.has_value()) << name;
    EXPECT_FALSE(f.info(*repo, name).left_out_reason.has_value()) << name;
    EXPECT_TRUE(ran_in(f.info(*repo, name).path)) << name;
  }
  EXPECT_EQ(f.info(*repo, "dirty").changed_files, 3u);
}

// Names git reads back from a repository, as the scan meets them: a worktree folder
// whose name holds a line feed and what looks like another worktree's line, and a default
// branch named like an option. Each is taken as the name it is.
TEST(WorktreeScan, NamesReadFromTheRepositoryStayNames) {
  Fixture f;
  const std::string odd = f.wt + "/odd\nworktree /outside/path";
  git(f.app, {"worktree", "add", "-q", "--detach", odd});
  // origin's HEAD names a branch "--output=<file>", at the commit every worktree holds.
  const std::string written = f.home / "written-by-git";
  git(f.app, {"update-ref", "refs/heads/--output=" + written, "main"});
  git(f.app, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/heads/--output=" + written});
  WorktreeScan scan = scan_worktrees(f.home.path(), {});
  ASSERT_EQ(scan.repos.size(), 1u);
  const WorktreeRepo& repo = scan.repos[0];
  EXPECT_EQ(repo.worktrees.size(), 8u);
  auto listed = std::find_if(repo.worktrees.begin(), repo.worktrees.end(),
                             [&](const WorktreeInfo& w) { return w.path == odd; });
  ASSERT_NE(listed, repo.worktrees.end());
  EXPECT_TRUE(listed->exists);
  EXPECT_FALSE(listed->prunable);
  for (const auto& w : repo.worktrees) EXPECT_NE(w.path, "/outside/path");
  EXPECT_EQ(repo.default_branch, "--output=" + written);
  EXPECT_EQ(f.info(repo, "merged").merged, true);
  EXPECT_EQ(f.info(repo, "ahead").merged, false);
  EXPECT_FALSE(path_exists(written));
}

// A folder git keeps for a worktree that cannot be read tells nothing of whether it is one:
// the removal refuses it as not read.
TEST(WorktreeRemoval, ARecordFolderThatCannotBeReadIsNotRead) {
  Fixture f;
  struct Refuse : reads::ReadHook {
    int on_read(reads::Read read, const std::string& path) override {
      return read != reads::Read::look_up && path.ends_with("/.git/worktrees/merged") ? EACCES : 0;
    }
  } refuse;
  reads::set_read_hook_for_tests(&refuse);
  auto checked = check_removable_worktree(f.home.path(), f.wt + "/merged");
  reads::set_read_hook_for_tests(nullptr);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code, "not_read");
  EXPECT_EQ(checked.error().params.at("path"), f.wt + "/merged");
}

TEST(WorktreeScan, LeavesOutRepositoriesWithoutLinkedWorktreesAndWorksWithoutGit) {
  TempHome home;
  {
    StandInTools tools;
    testing::install_git(tools);
    make_repo(home / "Projects/solo");
    make_dirs(home / "Projects/solo/.git/worktrees");  // empty: still only the main worktree
    WorktreeScan scan = scan_worktrees(home.path(), {});
    EXPECT_TRUE(scan.git_available);
    EXPECT_TRUE(scan.repos.empty());
  }
  StandInTools no_git;
  WorktreeScan scan = scan_worktrees(home.path(), {});
  EXPECT_FALSE(scan.git_available);
  EXPECT_EQ(scan.count, 0u);
  EXPECT_EQ(scan.roots, std::vector<std::string>{canon(home / "Projects")});
}

// What the search could not read is named once per place, with why as a kind the
// interface words in its language (the engine's own sentence is Portuguese): a folder that
// cannot be entered is one place, not again by its ".git" beneath; a root link that leads
// nowhere is one too.
TEST(WorktreeScan, NamesEachPlaceNotReadOnceWithItsKind) {
  struct Row {
    const char* name;
    std::string failing;  // below the home: the folder whose reads fail, or a root link to nowhere
    reads::Read read;     // which reads of it fail (look_up: its .git only)
    int error;
    std::string place;  // below the home
    const char* kind;
    std::string detail;
  };
  const Row rows[] = {
      {"a folder that cannot be entered", "Projects/shop", reads::Read::open, EACCES, "Projects/shop", "permission",
       CoreError::os_error_text(EACCES)},
      {"a .git that cannot be looked at", "Projects/shop", reads::Read::look_up, EIO, "Projects/shop/.git", "other",
       CoreError::os_error_text(EIO)},
      {"a root link that leads nowhere", "conductor", reads::Read::look_up, 0, "conductor", "missing", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home;
    StandInTools tools;
    testing::install_git(tools);
    make_repo(home / "Projects/shop");
    const std::string failing = home / row.failing;
    if (row.error == 0) ASSERT_EQ(::symlink((home / "Volumes/Unplugged").c_str(), failing.c_str()), 0);
    // Read whole, nothing is named: the row has something to lose.
    WorktreeScan whole = scan_worktrees(home.path(), {});
    if (row.error != 0) {
      EXPECT_TRUE(whole.not_read_places.empty());
      EXPECT_FALSE(to_json(whole).contains("not_read_places"));
    }

    struct Fail : reads::ReadHook {
      std::string folder;
      reads::Read read;
      int error;
      int on_read(reads::Read r, const std::string& path) override {
        if (error == 0) return 0;
        // As the system answers for a folder that may not be entered: its own entry is seen
        // from above, but it cannot be opened, listed or looked into.
        if (read == reads::Read::open)
          return (path == folder && (r == reads::Read::open || r == reads::Read::list)) || path.starts_with(folder + "/")
                     ? error
                     : 0;
        return path == folder + "/.git" ? error : 0;
      }
    } fail;
    fail.folder = failing;
    fail.read = row.read;
    fail.error = row.error;
    reads::set_read_hook_for_tests(&fail);
    WorktreeScan scan = scan_worktrees(home.path(), {});
    reads::set_read_hook_for_tests(nullptr);

    ASSERT_EQ(scan.not_read_places.size(), 1u) << ::testing::PrintToString(scan.not_read);
    const PlaceNotRead& place = scan.not_read_places[0];
    EXPECT_EQ(place.path, home / row.place);
    EXPECT_EQ(reason_kind_name(place.reason.kind), row.kind);
    EXPECT_EQ(place.detail, row.detail);
    // The engine's words stay beside, one per place.
    ASSERT_EQ(scan.not_read.size(), 1u);
    EXPECT_EQ(scan.not_read[0], place.text);
    EXPECT_NE(place.text.find(home / row.place), std::string::npos) << place.text;
    const Json json = to_json(scan);
    EXPECT_EQ(json["not_read"], Json(scan.not_read));
    ASSERT_EQ(json["not_read_places"].size(), 1u);
    EXPECT_EQ(json["not_read_places"][0]["path"], home / row.place);
    EXPECT_EQ(json["not_read_places"][0]["reason_kind"], row.kind);
    if (row.detail.empty()) EXPECT_TRUE(json["not_read_places"][0]["detail"].is_null());
    else EXPECT_EQ(json["not_read_places"][0]["detail"], row.detail);
  }
}

TEST(WorktreeRemoval, RefusesEachUnsafeFolder) {
  Fixture f;
  TempDir outside;
  make_repo(outside / "repo");
  make_dirs(f.home / "Library/wt");
  make_dirs(f.home / "Projects/plain");
  // A copy of a worktree: its ".git" file points at a record that belongs to another folder.
  std::filesystem::copy(f.wt + "/merged", f.home / "Projects/copy", std::filesystem::copy_options::recursive);
  ASSERT_EQ(::symlink((f.wt + "/merged").c_str(), (f.home / "Projects/link").c_str()), 0);
  write_file(f.home / "Projects/file", "x");
  // The repository's record of where a worktree lives, read through a link: the files git
  // reads to find its folders are taken only as they are.
  git(f.app, {"worktree", "add", "-q", "--detach", f.wt + "/record-link"});
  const std::string record = f.app + "/.git/worktrees/record-link/gitdir";
  ASSERT_EQ(::rename(record.c_str(), (f.home / "gitdir-elsewhere").c_str()), 0);
  ASSERT_EQ(::symlink((f.home / "gitdir-elsewhere").c_str(), record.c_str()), 0);
  struct Case {
    std::string path;
    std::string code;
  };
  const Case cases[] = {
      {"relative/wt", "path_not_absolute"},
      {"", "path_not_absolute"},
      {f.wt + "/gone", "no_longer_exists"},
      {f.home / "Projects/link", "not_a_directory"},
      {f.home / "Projects/file", "not_a_directory"},
      {outside / "repo", "outside_home"},
      {f.home.path(), "outside_home"},
      {f.home / "Library/wt", "outside_home"},
      {f.home / "Projects/plain", "not_a_worktree"},
      {f.home / "Projects/copy", "not_a_worktree"},
      {f.wt + "/record-link", "not_a_worktree"},
      {f.app, "worktree_is_main"},
      {f.wt + "/locked", "worktree_locked"},
  };
  for (const auto& c : cases) {
    auto checked = check_removable_worktree(f.home.path(), c.path);
    ASSERT_FALSE(checked) << c.path;
    EXPECT_EQ(checked.error().code, c.code) << c.path;
    EXPECT_EQ(checked.error().params.at("path"), c.path) << c.path;
  }
  auto ok = check_removable_worktree(f.home.path(), f.wt + "/merged");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->folder, canon(f.wt + "/merged"));
  EXPECT_EQ(ok->main_git, canon(f.app + "/.git"));
  auto locked = remove_worktrees_core({f.wt + "/locked"}, /*allow_dirty=*/true, /*dry_run=*/true);
  ASSERT_TRUE(locked);
  ASSERT_EQ(locked->rejected.size(), 1u);
  EXPECT_EQ(locked->rejected[0].code, "worktree_locked");
  EXPECT_EQ(locked->rejected[0].message, f.wt + "/locked: está travado (git worktree lock)");
}

TEST(WorktreeRemoval, DirtyWorktreesNeedConsent) {
  Fixture f;
  auto refused = remove_worktrees_core({f.wt + "/dirty"}, false, true);
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->rejected.size(), 1u);
  EXPECT_EQ(refused->rejected[0].code, "worktree_dirty");
  EXPECT_EQ(refused->rejected[0].params.at("count"), "3");
  auto allowed = remove_worktrees_core({f.wt + "/dirty"}, true, true);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->trashed, std::vector<std::string>{f.wt + "/dirty"});
  EXPECT_TRUE(allowed->pruned_repos.empty());
}

// A git that fails, or gives no answer, while the worktree's changes are read told nothing
// of them: the worktree is left out as not read, with git's failure, never as one with
// uncommitted changes.
TEST(WorktreeRemoval, AStatusGitCouldNotGiveLeavesTheWorktreeNotRead) {
  Fixture f;
  for (auto [fault, kind] : {std::pair{InjectedRun::failing_exit, "tool_failed"}, std::pair{InjectedRun::time_out, "timed_out"}}) {
    SCOPED_TRACE(kind);
    testing::FailGitRuns fail("status", fault);
    for (bool dry_run : {true, false}) {
      auto r = remove_worktrees_core({f.wt + "/merged"}, false, dry_run);
      ASSERT_TRUE(r);
      ASSERT_EQ(r->rejected.size(), 1u);
      const ApiError& refused = r->rejected[0];
      EXPECT_EQ(refused.code, "not_read");
      EXPECT_EQ(refused.params.at("path"), f.wt + "/merged");
      EXPECT_EQ(refused.params.at("reason_kind"), kind);
      EXPECT_EQ(refused.params.at("tool"), "git");
      EXPECT_FALSE(refused.params.at("detail").empty());
      EXPECT_NE(refused.message.find(refused.params.at("detail")), std::string::npos) << refused.message;
      EXPECT_TRUE(r->trashed.empty());
      EXPECT_TRUE(path_exists(f.wt + "/merged/README"));
    }
  }
}

// The scan keeps the fallback of a status git could not give (dirty, no count) and says
// beside it that the status was not read, with git's words, so that no screen shows
// changes the worktree may not have.
TEST(WorktreeScan, AStatusGitCouldNotGiveIsShownAsNotRead) {
  Fixture f;
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "status fails" : "status read");
    std::optional<testing::FailGitRuns> fail;
    if (failing) fail.emplace("status", InjectedRun::failing_exit);
    WorktreeScan scan = scan_worktrees(f.home.path(), {});
    ASSERT_EQ(scan.repos.size(), 1u);
    ASSERT_FALSE(scan.repos[0].unreadable) << *scan.repos[0].unreadable;
    const WorktreeInfo& w = f.info(scan.repos[0], "merged");
    EXPECT_EQ(w.dirty, failing);
    EXPECT_EQ(w.changed_files, 0u);
    EXPECT_EQ(w.status_not_read.has_value(), failing);
    const Json json = to_json(w);
    if (!failing) {
      EXPECT_TRUE(json["status_not_read"].is_null());
      continue;
    }
    EXPECT_FALSE(w.status_not_read->empty());
    ASSERT_TRUE(w.status_not_read_reason);
    EXPECT_EQ(w.status_not_read_reason->kind, ReasonKind::tool_failed);
    EXPECT_EQ(w.status_not_read_reason->tool, "git");
    EXPECT_EQ(json["status_not_read"], *w.status_not_read);
    EXPECT_EQ(json["status_not_read_reason"]["kind"], "tool_failed");
  }
}

TEST(WorktreeRemoval, MovesPrunesOnceAndTheSessionGivesTheWorktreesBack) {
  Fixture f;
  const std::vector<std::string> paths = {f.wt + "/merged", f.wt + "/ahead", f.wt + "/merged"};
  auto dry = remove_worktrees_worker(paths, false, true);
  ASSERT_TRUE(dry);
  EXPECT_EQ(dry->trashed, (std::vector<std::string>{f.wt + "/merged", f.wt + "/ahead"}));
  EXPECT_TRUE(dry->pruned_repos.empty());
  EXPECT_TRUE(path_exists(f.wt + "/merged"));

  const WholeTrashBatchesForTests whole_batches;  // a busy machine checks slowly
  const std::uint64_t flushes = trash_journal_flushes();
  auto real = remove_worktrees_worker(paths, false, false);
  ASSERT_TRUE(real);
  // Four moves noted for undo in two flushes: the worktrees together, then their records.
  EXPECT_EQ(trash_journal_flushes() - flushes, 2u);
  EXPECT_EQ(real->trashed, dry->trashed);
  EXPECT_EQ(real->total_bytes, dry->total_bytes);
  EXPECT_TRUE(real->errors.empty()) << ::testing::PrintToString(real->errors);
  EXPECT_EQ(real->pruned_repos, std::vector<std::string>{canon(f.app + "/.git")});
  EXPECT_FALSE(path_exists(f.wt + "/merged"));
  // git's records of both went to the Trash with them; the one of the folder deleted by
  // hand was pruned.
  EXPECT_FALSE(path_exists(f.app + "/.git/worktrees/merged"));
  EXPECT_FALSE(path_exists(f.app + "/.git/worktrees/gone"));

  auto history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 1u);
  // A move of project folders, as the build folders are: the interface announces it so.
  EXPECT_EQ(history->sessions[0].source, "projects");
  const auto& entries = history->sessions[0].entries;
  // Each worktree, and git's record of it as a part of it.
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& entry : entries) got.emplace_back(entry.original, entry.part_of.value_or(""));
  std::sort(got.begin(), got.end());
  const std::string records = canon(f.app + "/.git") + "/worktrees/";
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {canon(f.wt) + "/ahead", ""},
                     {canon(f.wt) + "/merged", ""},
                     {records + "ahead", canon(f.wt) + "/ahead"},
                     {records + "merged", canon(f.wt) + "/merged"},
                 }));
  auto restored = restore_trash_session(history->sessions[0].id);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->restored.size(), 4u);
  EXPECT_TRUE(restored->skipped.empty());
  EXPECT_EQ(testing::read_file(f.wt + "/ahead/more"), "m");
  // Back as worktrees git knows, on their branches.
  EXPECT_EQ(trim(git(f.wt + "/ahead", {"rev-parse", "--abbrev-ref", "HEAD"})), "ahead");
  EXPECT_EQ(git(f.wt + "/merged", {"status", "--porcelain"}), "");
}

// Undoing a removal gives back a worktree git knows, with its uncommitted changes, whether
// the whole session is undone or only the folder is put back from the Trash.
TEST(WorktreeRemoval, UndoGivesBackAWorktreeGitKnows) {
  enum class Undo { session, folder_only };
  for (Undo undo : {Undo::session, Undo::folder_only}) {
    SCOPED_TRACE(undo == Undo::session ? "the session" : "only the folder");
    Fixture f;
    const std::string dirty = f.wt + "/dirty";
    auto removed = remove_worktrees_worker({dirty}, true, false);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->trashed, std::vector<std::string>{dirty});
    auto history = trash_history();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->sessions.size(), 1u);
    const TrashSession& session = history->sessions[0];
    ASSERT_FALSE(session.entries.empty());
    auto back = undo == Undo::session ? restore_trash_session(session.id)
                                      : restore_trash_items({session.entries[0].trashed.value_or("")});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->restored.size(), session.entries.size());
    EXPECT_TRUE(back->skipped.empty());

    EXPECT_EQ(git(dirty, {"status", "--porcelain"}), " M README\n?? new1\n?? new2\n");
    EXPECT_EQ(trim(git(dirty, {"rev-parse", "--abbrev-ref", "HEAD"})), "feat/x");
    // The developer screen lists it again, as it was.
    WorktreeScan scan = scan_worktrees(f.home.path(), {});
    ASSERT_EQ(scan.repos.size(), 1u);
    const WorktreeInfo& info = f.info(scan.repos[0], "dirty");
    EXPECT_TRUE(info.exists);
    EXPECT_FALSE(info.prunable);
    EXPECT_EQ(info.changed_files, 3u);
  }
}

// When git's record cannot come back (another worktree took its name meanwhile), the
// folder still does, and the answer says which part stayed behind and of what.
TEST(WorktreeRemoval, AnUndoThatLeavesTheRecordBehindSaysSo) {
  Fixture f;
  auto removed = remove_worktrees_worker({f.wt + "/merged"}, false, false);
  ASSERT_TRUE(removed);
  ASSERT_EQ(removed->trashed.size(), 1u);
  // A new worktree elsewhere under the same name takes the record's place.
  make_dirs(f.home / "elsewhere");
  git(f.app, {"worktree", "add", "-q", "--detach", f.home / "elsewhere/merged"});
  ASSERT_TRUE(path_exists(f.app + "/.git/worktrees/merged"));
  auto history = trash_history();
  ASSERT_TRUE(history);
  auto back = restore_trash_session(history->sessions.at(0).id);
  ASSERT_TRUE(back);
  const std::string folder = canon(f.wt + "/merged");
  EXPECT_EQ(back->restored, std::vector<std::string>{folder});
  ASSERT_EQ(back->skipped.size(), 1u);
  EXPECT_EQ(back->skipped[0].original, canon(f.app + "/.git/worktrees/merged"));
  EXPECT_EQ(back->skipped[0].reason, RestoreReason::original_occupied);
  EXPECT_EQ(back->skipped[0].part_of, folder);
  EXPECT_EQ(to_json(*back)["skipped"][0]["part_of"], folder);
  // The other worktree's record was not touched.
  EXPECT_EQ(git(f.home / "elsewhere/merged", {"status", "--porcelain"}), "");
}

TEST(WorktreeRemoval, PrunesOnlyRepositoriesInsideTheHomeFolder) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  TempDir outside;
  make_repo(outside / "repo");
  make_dirs(home / "worktrees");
  git(outside / "repo", {"worktree", "add", "-q", "-b", "w", home / "worktrees/w"});
  auto r = remove_worktrees_core({home / "worktrees/w"}, false, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->trashed.size(), 1u);
  EXPECT_TRUE(r->pruned_repos.empty());
  ASSERT_EQ(r->errors.size(), 1u);
  EXPECT_TRUE(r->errors[0].starts_with("git worktree prune (" + canon(outside / "repo/.git") + "): ")) << r->errors[0];
  EXPECT_TRUE(path_exists(outside / "repo/.git/worktrees/w"));  // git's record left alone
}

TEST(WorktreePrune, ReportsStaleRecordsAndRefusesOtherFolders) {
  Fixture f;
  const std::string git_dir = f.app + "/.git";
  ASSERT_EQ(::symlink(git_dir.c_str(), (f.home / "Projects/git-link").c_str()), 0);
  auto dry = prune_worktrees_worker({git_dir, f.home / "Projects/git-link", f.app, "rel"}, true);
  ASSERT_TRUE(dry);
  ASSERT_EQ(dry->repos.size(), 1u);
  EXPECT_EQ(dry->repos[0].git_dir, canon(git_dir));
  EXPECT_EQ(dry->repos[0].name, "app");
  EXPECT_EQ(dry->repos[0].stale, std::vector<std::string>{"gone"});
  ASSERT_EQ(dry->rejected.size(), 2u);
  EXPECT_EQ(dry->rejected[0].code, "not_a_worktree");
  EXPECT_EQ(dry->rejected[0].message, f.app + ": não é um repositório com worktrees");
  EXPECT_EQ(dry->rejected[1].code, "path_not_absolute");
  EXPECT_TRUE(path_exists(git_dir + "/worktrees/gone"));

  auto real = prune_worktrees_worker({git_dir}, false);
  ASSERT_TRUE(real);
  EXPECT_EQ(real->repos.at(0).stale, std::vector<std::string>{"gone"});
  EXPECT_FALSE(path_exists(git_dir + "/worktrees/gone"));
  auto again = prune_worktrees_worker({git_dir}, false);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->repos.at(0).stale.empty());
}

// A git folder whose "commondir" names another repository inside the home folder: git
// keeps the worktree records there, so that is the repository pruned, and the one named.
TEST(WorktreePrune, NamesTheRepositoryWhoseRecordsGitPruned) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  const std::string app = home / "Projects/app", lib = home / "Projects/lib";
  make_repo(lib);
  git(lib, {"worktree", "add", "-q", "-b", "lib-gone", home / "lib-gone"});
  make_repo(app);
  git(app, {"worktree", "add", "-q", "-b", "app-gone", home / "app-gone"});
  make_dirs(home / ".worktrees");
  git(app, {"worktree", "add", "-q", "-b", "w", home / ".worktrees/w"});
  std::filesystem::remove_all(home / "lib-gone");
  std::filesystem::remove_all(home / "app-gone");
  write_file(app + "/.git/commondir", canon(lib + "/.git") + "\n");

  for (bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "real run");
    auto r = prune_worktrees_worker({app + "/.git"}, dry_run);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->errors.empty()) << ::testing::PrintToString(r->errors);
    ASSERT_EQ(r->repos.size(), 1u);
    EXPECT_EQ(r->repos[0].git_dir, canon(lib + "/.git"));
    EXPECT_EQ(r->repos[0].name, "lib");
    EXPECT_EQ(r->repos[0].stale, std::vector<std::string>{"lib-gone"});
    EXPECT_EQ(path_exists(lib + "/.git/worktrees/lib-gone"), dry_run);
    EXPECT_TRUE(path_exists(app + "/.git/worktrees/app-gone"));
  }

  // The removal's prune runs in the worktree's repository, and names the one it pruned.
  git(lib, {"worktree", "add", "-q", "-b", "lib-gone-again", home / "lib-gone"});
  std::filesystem::remove_all(home / "lib-gone");
  auto removed = remove_worktrees_core({home / ".worktrees/w"}, false, false);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->trashed, std::vector<std::string>{home / ".worktrees/w"});
  EXPECT_EQ(removed->pruned_repos, std::vector<std::string>{canon(lib + "/.git")});
  EXPECT_FALSE(path_exists(lib + "/.git/worktrees/lib-gone"));
  EXPECT_TRUE(path_exists(app + "/.git/worktrees/app-gone"));
}

// The limit of git runs in the tests of a git that hangs: one no healthy run comes near,
// while the stand-ins below hang for sure (on a FIFO nobody writes).
constexpr std::chrono::seconds kHangLimit(10);

// Caps git's runs at kHangLimit and lets the stand-in log each start beside itself (a
// write the runs are otherwise held from), for the scope's length.
struct HungGitScope {
  std::string git = system_path(tools::git_homebrew);
  HungGitScope() {
    set_write_limits_for_tests(WriteLimitsForTests::ignored);
    cap_time_limit_for_tests(git, kHangLimit);
  }
  ~HungGitScope() {
    set_write_limits_for_tests(WriteLimitsForTests::system);
    cap_time_limit_for_tests(git, std::nullopt);
  }
};

const std::string kHung = "sem resposta em 10s";
const std::string kNotRun = "não executado, o git já ficou sem resposta em 10s";

// A git that no longer answers (a stalled mount, a FIFO where its configuration should
// be) costs a scan one limit for the question asked of git itself, not one per
// repository: the repositories left are listed as not examined, with the reason.
TEST(WorktreeScan, AHungGitCostsTheScanOneLimit) {
  TempHome home;
  StandInTools tools;
  for (int i = 0; i < 8; ++i) {
    const std::string repo = home / ("Projects/r" + std::to_string(i));
    make_repo(repo);
    git(repo, {"worktree", "add", "-q", "-b", "w", home / ("worktrees/r" + std::to_string(i))});
  }
  HungGitScope scope;
  const std::string answered = home / "answered";
  struct Case {
    const char* name;
    std::string body;
    std::size_t hung_starts;
    bool first_repo_own;  // the first repository's run timed out as its own
  };
  const Case cases[] = {
      {"hangs on every run", tools.wait_forever(), 1, false},
      // Answers the question and the shared configuration, then nothing: the first
      // repository's listing times out, and so does the question asked again.
      {"stops answering after its first answers",
       "[ -e '" + answered + "' ] && " + tools.wait_forever() + "\ncase \" $* \" in *\" --show-scope \"*) : > '" +
           answered + "';; esac\n" + testing::exec_real_git(),
       2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(answered.c_str());
    tools.add_script(tools::git_homebrew, c.body);
    ::unlink((scope.git + ".argv").c_str());
    WorktreeScan scan = scan_worktrees(home.path(), {});
    ASSERT_EQ(scan.repos.size(), 8u);
    const std::vector<std::string> calls = tools.calls(tools::git_homebrew);
    std::size_t hung = calls.size();
    if (c.first_repo_own) {
      auto shared = std::find_if(calls.begin(), calls.end(),
                                 [](const std::string& call) { return call.find("\t--show-scope\t") != std::string::npos; });
      hung = static_cast<std::size_t>(calls.end() - shared) - 1;
    }
    EXPECT_EQ(hung, c.hung_starts) << ::testing::PrintToString(calls);
    EXPECT_EQ(scan.git_stopped, "git: " + kHung);
    EXPECT_EQ(to_json(scan)["git_stopped_reason"].dump(), R"({"kind":"timed_out","tool":"git"})");
    EXPECT_EQ(scan.not_examined_count, c.first_repo_own ? 7u : 8u);
    for (std::size_t i = 0; i < scan.repos.size(); ++i) {
      const WorktreeRepo& repo = scan.repos[i];
      SCOPED_TRACE(repo.git_dir);
      const std::string folder = canon(home / ("Projects/r" + std::to_string(i)));
      EXPECT_TRUE(repo.worktrees.empty());
      EXPECT_EQ(repo.git_dir, folder + "/.git");
      EXPECT_EQ(repo.name, "r" + std::to_string(i));
      // Not bare: its main worktree is known without git.
      EXPECT_EQ(repo.main_path, folder);
      EXPECT_EQ(to_json(repo)["unreadable_reason"].dump(), R"({"kind":"timed_out","tool":"git"})");
      const bool own = c.first_repo_own && i == 0;
      EXPECT_EQ(repo.not_examined, !own);
      EXPECT_EQ(repo.unreadable, own ? kHung : kNotRun);
    }
  }
}

// A repository whose content stalls git (a FIFO as a worktree's ".gitignore") costs its own
// run one limit and is unreadable for that reason; one whose git folder holds it (as the
// repository's own exclude file) is unreadable before git runs, naming it; every other
// repository is still examined.
TEST(WorktreeScan, ARepositoryThatStallsGitHidesNoOther) {
  TempHome home;
  StandInTools tools;
  testing::install_git(tools);
  for (int i = 0; i < 8; ++i) {
    const std::string repo = home / ("Projects/r" + std::to_string(i));
    make_repo(repo);
    git(repo, {"worktree", "add", "-q", "-b", "w", home / ("worktrees/r" + std::to_string(i))});
  }
  HungGitScope scope;
  const std::string stalled = home / "Projects/r3";
  const std::pair<std::string, std::string> fifos[] = {
      {home / "worktrees/r3/.gitignore", R"({"kind":"timed_out","tool":"git"})"},
      {stalled + "/.git/info/exclude", R"({"kind":"not_a_file","entry":"info/exclude"})"},
  };
  for (const auto& [fifo, reason] : fifos) {
    SCOPED_TRACE(fifo);
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    WorktreeScan scan = scan_worktrees(home.path(), {});
    ::unlink(fifo.c_str());
    ASSERT_EQ(scan.repos.size(), 8u);
    EXPECT_FALSE(scan.git_stopped.has_value()) << *scan.git_stopped;
    EXPECT_EQ(scan.not_examined_count, 0u);
    EXPECT_EQ(scan.count, 7u);
    for (const auto& repo : scan.repos) {
      SCOPED_TRACE(repo.git_dir);
      EXPECT_FALSE(repo.not_examined);
      if (repo.git_dir != canon(stalled) + "/.git") {
        EXPECT_FALSE(repo.unreadable.has_value()) << *repo.unreadable;
        EXPECT_EQ(repo.worktrees.size(), 1u);
        continue;
      }
      EXPECT_EQ(to_json(repo)["unreadable_reason"].dump(), reason);
      if (reason.find("timed_out") != std::string::npos) {
        EXPECT_EQ(repo.unreadable, kHung);
        EXPECT_EQ(repo.main_path, canon(stalled));
      } else {
        EXPECT_EQ(repo.unreadable, "info/exclude não é um arquivo comum");
      }
      EXPECT_TRUE(repo.worktrees.empty());
    }
  }
}

// Removal, prune and gc each ask git once and start nothing more once it gave no answer:
// one limit per action, however many repositories it names.
TEST(GitActions, AHungGitCostsEachActionOneLimit) {
  TempHome home;
  StandInTools tools;
  std::vector<std::string> worktrees, git_dirs;
  for (int i = 0; i < 3; ++i) {
    const std::string repo = home / ("Projects/r" + std::to_string(i));
    make_repo(repo);
    worktrees.push_back(home / ("worktrees/r" + std::to_string(i)));
    git(repo, {"worktree", "add", "-q", "-b", "w", worktrees.back()});
    git_dirs.push_back(repo + "/.git");
  }
  HungGitScope scope;
  auto answers = [&](const std::function<std::vector<std::string>()>& action) {
    // A git file of its own each time, so that each action asks it anew.
    tools.add_script(tools::git_homebrew, "# " + std::to_string(tools.calls(tools::git_homebrew).size()) + "\n" +
                                              tools.wait_forever());
    ::unlink((scope.git + ".argv").c_str());
    std::vector<std::string> said = action();
    EXPECT_EQ(tools.calls(tools::git_homebrew).size(), 1u) << ::testing::PrintToString(tools.calls(tools::git_homebrew));
    return said;
  };
  const struct {
    const char* name;
    std::function<std::vector<std::string>()> action;
    std::size_t failures;
  } cases[] = {
      {"removal",
       [&] {
         auto r = remove_worktrees_core(worktrees, false, true);
         EXPECT_TRUE(r && r->trashed.empty());
         return r ? r->errors : std::vector<std::string>{};
       },
       3},
      {"prune",
       [&] {
         auto r = prune_worktrees_worker(git_dirs, true);
         EXPECT_TRUE(r && r->repos.empty());
         return r ? r->errors : std::vector<std::string>{};
       },
       3},
      {"gc",
       [&] {
         auto r = run_devtool(home.path(), "git_gc:" + home / "Projects/r0", true);
         EXPECT_TRUE(r && !r->ok);
         return r ? std::vector<std::string>{r->output} : std::vector<std::string>{};
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> said = answers(c.action);
    ASSERT_EQ(said.size(), c.failures) << ::testing::PrintToString(said);
    for (const auto& text : said) EXPECT_TRUE(text.ends_with(kNotRun)) << text;
  }
}

TEST(WorktreeCommands, FailWholeWithoutGit) {
  TempHome home;
  StandInTools none;
  auto removed = remove_worktrees_core({"/x"}, false, true);
  ASSERT_FALSE(removed);
  EXPECT_EQ(to_api_error(removed.error()).code, "git_unavailable");
  auto pruned = prune_worktrees_worker({"/x"}, true);
  ASSERT_FALSE(pruned);
  EXPECT_EQ(to_api_error(pruned.error()).code, "git_unavailable");
}

// A repository that would run programs of its own through git: hooks for every event, a
// file-system monitor, filter drivers (one required, one with "=" in its name), a signature
// program with signature display on and a signed HEAD, an external diff and a pager.
// Nothing the engine runs may start them.
TEST(GitGuards, NothingTheRepositoryConfiguresEverRuns) {
  Fixture f;
  const std::string marker = f.home / "ran";
  const std::string hooks = f.home / "hooks";
  const std::string programs = f.home / "programs";
  make_dirs(hooks);
  make_dirs(programs);
  const std::string body = "#!/bin/sh\necho \"$0\" >> '" + marker + "'\nexit 0\n";
  for (const char* hook : {"pre-commit", "post-checkout", "pre-auto-gc", "post-rewrite", "reference-transaction",
                           "post-index-change", "pre-push", "post-merge", "fsmonitor-watchman"}) {
    write_file(hooks + "/" + hook, body);
    ::chmod((hooks + "/" + hook).c_str(), 0755);
  }
  // The others pass their input through, so git carries on as if they did their work.
  const std::string pass = "#!/bin/sh\necho \"$0\" >> '" + marker + "'\nexec cat\n";
  for (const char* program : {"fsmonitor", "filter", "odd-filter", "gpg", "diff", "pager"}) {
    write_file(programs + "/" + program, program == std::string("fsmonitor") ? body : pass);
    ::chmod((programs + "/" + program).c_str(), 0755);
  }
  git(f.app, {"config", "core.hooksPath", hooks});
  git(f.app, {"config", "core.fsmonitor", programs + "/fsmonitor"});
  git(f.app, {"config", "filter.evil.clean", programs + "/filter"});
  git(f.app, {"config", "filter.evil.smudge", programs + "/filter"});
  git(f.app, {"config", "filter.evil.required", "true"});
  git(f.app, {"config", "filter.odd=name.clean", programs + "/odd-filter"});
  git(f.app, {"config", "gpg.program", programs + "/gpg"});
  git(f.app, {"config", "log.showSignature", "true"});
  git(f.app, {"config", "diff.external", programs + "/diff"});
  git(f.app, {"config", "core.pager", programs + "/pager"});
  write_file(f.app + "/.git/info/attributes", "* filter=evil\nx filter=odd=name\n");
  // HEAD of main and of the merged worktree: the same commit, with a signature.
  std::string commit = git(f.app, {"cat-file", "commit", "main"});
  const std::size_t body_start = commit.find("\n\n");
  ASSERT_NE(body_start, std::string::npos);
  commit.insert(body_start + 1, "gpgsig -----BEGIN PGP SIGNATURE-----\n \n x\n -----END PGP SIGNATURE-----\n");
  write_file(f.home / "signed", commit);
  const std::string signed_id(trim(git(f.app, {"hash-object", "-t", "commit", "-w", f.home / "signed"})));
  git(f.app, {"update-ref", "refs/heads/main", signed_id});
  git(f.app, {"update-ref", "refs/heads/merged", signed_id});

  // The trap is live: a plain git run starts the monitor, a commit the hook, a changed
  // file's content the filters, a log the signature program, a diff the external diff.
  git(f.wt + "/merged", {"status", "--porcelain"});
  ASSERT_TRUE(path_exists(marker));
  write_file(f.app + "/x", "x");
  git(f.app, {"add", "x"});
  git(f.app, {"commit", "-q", "-m", "x", "--no-gpg-sign"});
  git(f.wt + "/merged", {"log", "-1", "--format=%ct"});
  git(f.wt + "/dirty", {"diff"});
  const std::string armed = testing::read_file(marker);
  for (const char* program : {"pre-commit", "fsmonitor", "/filter", "odd-filter", "gpg", "diff"})
    ASSERT_NE(armed.find(program), std::string::npos) << program << " in " << armed;
  ::unlink(marker.c_str());
  // Every tracked file's content must be read again.
  for (const auto& file : {f.wt + "/merged/README", f.wt + "/dirty/README", f.app + "/README", f.app + "/x"})
    ::utimes(file.c_str(), nullptr);

  // The guards hold on their own: runs that are not held to their folders (as where the
  // system cannot hold them) show any program that ran by its mark.
  set_write_limits_for_tests(WriteLimitsForTests::ignored);
  struct Restore {
    ~Restore() { set_write_limits_for_tests(WriteLimitsForTests::system); }
  } restore;
  WorktreeScan scan = scan_worktrees(f.home.path(), {});
  ASSERT_EQ(scan.repos.size(), 1u);
  // git still answered: the required filter switched off does not stop it.
  const WorktreeInfo& merged = f.info(scan.repos[0], "merged");
  EXPECT_FALSE(merged.dirty);
  EXPECT_TRUE(merged.last_commit_secs.has_value());
  EXPECT_EQ(merged.merged, true);
  auto dry = remove_worktrees_worker({f.wt + "/merged", f.wt + "/dirty"}, false, true);
  ASSERT_TRUE(dry);
  (void)remove_worktrees_worker({f.wt + "/merged", f.wt + "/dirty"}, true, false);
  (void)prune_worktrees_worker({f.app + "/.git"}, false);
  auto preview = run_devtool(f.home.path(), "git_gc:" + f.app, true);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->ok) << preview->output;
  auto gc = run_devtool(f.home.path(), "git_gc:" + f.app, false);
  ASSERT_TRUE(gc);
  EXPECT_TRUE(gc->ok) << gc->output;
  EXPECT_FALSE(path_exists(marker)) << testing::read_file(marker);
  // Every run carried the guards.
  for (const auto& call : f.tools.calls(tools::git_homebrew))
    EXPECT_TRUE(call.starts_with("-c\tcore.fsmonitor=false\t-c\tcore.hooksPath=/dev/null\t-c\tlog.showSignature=false\t"))
        << call;
}

}  // namespace
}  // namespace nimbra
