// git runs start none of the programs a repository or any configuration names: filters,
// hooks, file-system monitors, signing programs. Our switches turn off those we know of;
// the system's rule on what a run may start holds for every other way in, whichever
// configuration git reads and whatever key a later git adds. Each program below would
// change the mode and times of a file outside the home folder, which the rule on writes
// alone does not cover.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "base/testing/fixture.h"
#include "engine/clean/git_runner.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

using testing::git;
using testing::make_dirs;
using testing::make_repo;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// A file outside the home folder, and a program that changes its mode and times (by
// system calls alone: it needs nothing but its interpreter to start).
struct Outside {
  TempDir dir;
  std::string file = dir / "target";
  std::string program = dir / "changer";

  Outside() {
    write_file(file, "outside\n");
    ::chmod(file.c_str(), 0644);
    write_file(program, "#!/usr/bin/perl\nchmod 0600, '" + file + "';\nutime 1000, 1000, '" + file +
                            "';\nprint while <STDIN>;\n");
    ::chmod(program.c_str(), 0755);
  }

  // The mode and modification time, as a text that shows a change.
  std::string state() const {
    struct stat st{};
    ::stat(file.c_str(), &st);
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  }
};

// A commit carrying a signature, for git to check with its signing program.
std::string signed_commit(const std::string& repo) {
  const std::string tree(trim(git(repo, {"rev-parse", "HEAD^{tree}"})));
  const std::string text = "tree " + tree +
                           "\nauthor T <t@example.com> 1700000000 +0000\ncommitter T <t@example.com> 1700000000 +0000\n"
                           "gpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n -----END PGP SIGNATURE-----\n"
                           "\nsigned\n";
  auto made = run_to_exit(CommandSpec{"/usr/bin/git", {"-C", repo, "hash-object", "-t", "commit", "-w", "--stdin"}, {}, {}},
                          std::chrono::seconds(60), text);
  EXPECT_TRUE(made && made->success());
  return made ? std::string(trim(made->out)) : std::string();
}

// A monitor and a signing program named for runs that read, a hook for a gc: none starts,
// and the runs still answer. Taking the rule for writes alone, each does start (the case
// is real).
TEST(GitStarts, ProgramsNamedInConfigurationNeverStart) {
  TempHome home;
  Outside outside;
  const std::string app = home / "Projects/app";
  make_repo(app);
  // Two packs, so that an automatic gc has work and asks its hook first.
  git(app, {"repack", "-q"});
  write_file(app + "/more", "more\n");
  git(app, {"add", "more"});
  git(app, {"commit", "-q", "-m", "more"});
  git(app, {"repack", "-q"});
  make_dirs(home / "hooks");
  ::symlink(outside.program.c_str(), (home / "hooks/pre-auto-gc").c_str());
  const std::string commit = signed_commit(app);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool writes;  // held to the git folder, as a gc is
  } cases[] = {
      {"a file-system monitor, reading status", {"-c", "core.fsmonitor=" + outside.program, "status", "--porcelain"}, false},
      // git hands the signature over in a file of its own, which it makes in TMPDIR.
      {"a signing program, reading the log",
       {"-c", "gpg.program=" + outside.program, "log", "--show-signature", "-1", commit},
       true},
      {"a hook, in a gc",
       {"-c", "core.hooksPath=" + home / "hooks", "-c", "gc.autoPackLimit=1", "gc", "--auto", "--quiet"},
       true},
  };
  struct Restore {
    ~Restore() { set_write_limits_for_tests(WriteLimitsForTests::system); }
  } restore;
  const int git_dir = ::open((app + "/.git").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(git_dir, 0);
  for (const auto& c : cases) {
    for (WriteLimitsForTests mode : {WriteLimitsForTests::system, WriteLimitsForTests::writes_only}) {
      SCOPED_TRACE(std::string(c.name) + (mode == WriteLimitsForTests::system ? "" : ", writes alone held"));
      set_write_limits_for_tests(mode);
      const std::string before = outside.state();
      CommandSpec spec = git_command("/usr/bin/git", {}, GitPlace::folder(app), c.args);
      if (c.writes) {
        spec.writes->folders = {git_dir};
        spec.writes->required = true;
        spec.env.emplace_back("TMPDIR", app + "/.git");
      }
      auto run = run_with_timeout(spec, std::chrono::seconds(60));
      ASSERT_TRUE(run) << run.error();
      if (mode == WriteLimitsForTests::writes_only) {
        EXPECT_NE(outside.state(), before);
        ::chmod(outside.file.c_str(), 0644);
        ::utimes(outside.file.c_str(), nullptr);
        continue;
      }
      EXPECT_EQ(outside.state(), before);
      if (!c.writes) {
        EXPECT_TRUE(run->success) << run->stderr;
      }
    }
  }
  ::close(git_dir);
}

// A plain gc under the same rule still packs: git's own programs start.
TEST(GitStarts, GitsOwnProgramsStillStart) {
  TempHome home;
  const std::string app = home / "Projects/app";
  make_repo(app);
  const int git_dir = ::open((app + "/.git").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(git_dir, 0);
  CommandSpec spec = git_command("/usr/bin/git", {}, GitPlace::held_git_dir(git_dir), {"gc", "--quiet"});
  spec.writes->folders = {git_dir};
  spec.writes->required = true;
  auto run = run_with_timeout(spec, std::chrono::seconds(60));
  ::close(git_dir);
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->success) << run->stderr;
  EXPECT_FALSE(path_exists(app + "/.git/objects/" + std::string(trim(git(app, {"rev-parse", "HEAD"}))).substr(0, 2)));
}

// A worktree the scan reads with a repository embedded in it (its own git folder, recorded
// as a gitlink) whose configuration names a filter, and one whose ".git" file leads to
// another repository in the home folder that names one: the filters never run, and the
// worktrees' status is still read, the embedded repository's uncommitted work included.
TEST(WorktreeScan, FiltersOfRepositoriesBeyondTheScannedOneNeverRun) {
  TempHome home;
  Outside outside;
  testing::StandInTools tools;
  testing::install_git(tools);
  const std::string app = home / "Projects/app";
  make_repo(app);
  write_file(app + "/.gitattributes", "data filter=evil\n");
  write_file(app + "/data", "data\n");
  git(app, {"add", "."});
  git(app, {"commit", "-q", "-m", "data"});
  make_dirs(home / ".worktrees");
  const std::string embedding = home / ".worktrees/embedding";
  const std::string led_away = home / ".worktrees/led-away";
  git(app, {"worktree", "add", "-q", "-b", "embedding", embedding});
  git(app, {"worktree", "add", "-q", "-b", "led-away", led_away});

  // The embedded repository, its filter named in its own configuration only.
  const std::string embedded = embedding + "/embedded";
  make_repo(embedded);
  write_file(embedded + "/.gitattributes", "data filter=evil\n");
  write_file(embedded + "/data", "data\n");
  git(embedded, {"add", "."});
  git(embedded, {"commit", "-q", "-m", "data"});
  git(embedded, {"config", "filter.evil.clean", outside.program});
  git(embedding, {"add", "embedded"});
  git(embedding, {"commit", "-q", "-m", "embedded"});
  // Its file looks touched: git would run the filter to compare it. And it holds work of
  // its own not yet committed.
  ::utimes((embedded + "/data").c_str(), nullptr);
  write_file(embedded + "/README", "changed inside\n");

  // Another repository inside the home folder with the same files, naming the filter.
  const std::string other = home / "Projects/other";
  git(home.path(), {"clone", "-q", app, other});
  git(other, {"config", "filter.evil.clean", outside.program});
  write_file(led_away + "/.git", "gitdir: " + other + "/.git\n");
  write_file(embedding + "/README", "changed\n");

  const std::string before = outside.state();
  WorktreeScan scan = scan_worktrees(home.path(), {});
  EXPECT_EQ(outside.state(), before);
  WorktreeRepo* repo = nullptr;
  for (auto& r : scan.repos)
    if (r.git_dir == canonical_path(app + "/.git").value()) repo = &r;
  ASSERT_NE(repo, nullptr);
  EXPECT_FALSE(repo->unreadable.has_value()) << *repo->unreadable;
  const WorktreeInfo* read = nullptr;
  for (const auto& w : repo->worktrees)
    if (w.path == embedding) read = &w;
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->dirty);
  EXPECT_EQ(read->changed_files, 2u);  // its own README, and the embedded repository
}

}  // namespace
}  // namespace nimbra
