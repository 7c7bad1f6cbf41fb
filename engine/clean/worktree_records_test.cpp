#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include "base/testing/fixture.h"
#include "engine/clean/devtools.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/worktree_removal.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"

namespace nimbra {
namespace {

using testing::git;
using testing::make_dirs;
using testing::make_repo;
using testing::StandInTools;
using testing::TempHome;
using testing::tree_of;
using testing::write_file;

// ~/Projects/app with linked worktrees of every shape: "a", healthy; "gone", its folder
// deleted; "kept", deleted too but locked by the user; "sealed", "dangling" and "volume",
// there but out of reach (add_unreachable_worktrees); "pipe" and "nowhere", a FIFO and a
// link leading nowhere where the folder was; "spaced", healthy, its record's "gitdir" with
// a trailing space; records git cannot use: "headless" without HEAD, "relative" and
// "garbage" whose "gitdir" names no folder; and on volumes not mounted, reached otherwise
// than their path names them: "vols" through ~/vols, a link to the volumes folder;
// "dotdot" by a ".." out of the mounted volume Other into Backup; "spare" through ~/spare,
// a link to the volume Spare whose empty mount point was left behind. Everything belongs
// to the unprivileged user, as whom the commands run.
struct Shapes {
  TempHome home;
  StandInTools tools;
  std::string app = home / "Projects/app";
  std::string records = app + "/.git/worktrees";

  // `more`: more shapes, made before everything is given to the unprivileged user.
  explicit Shapes(bool unprivileged = true, const std::function<void(Shapes&)>& more = {}) {
    testing::install_git(tools);
    make_repo(app);
    git(app, {"worktree", "add", "-q", "-b", "a", home / "wt/a"});
    git(app, {"worktree", "add", "-q", "--detach", home / "wt/gone"});
    git(app, {"worktree", "add", "-q", "--detach", home / "wt/kept"});
    git(app, {"worktree", "lock", "--reason", "mine", home / "wt/kept"});
    testing::add_unreachable_worktrees(app, home.path(), tools.root());
    for (const char* name : {"pipe", "nowhere", "spaced", "headless", "relative", "garbage"})
      git(app, {"worktree", "add", "-q", "--detach", home / ("wt/" + std::string(name))});
    std::filesystem::remove_all(home / "wt/pipe");
    ::mkfifo((home / "wt/pipe").c_str(), 0644);
    std::filesystem::remove_all(home / "wt/nowhere");
    std::filesystem::create_directory_symlink(home / "missing", home / "wt/nowhere");
    testing::write_file(records + "/spaced/gitdir", home / "wt/spaced/.git \n");
    std::filesystem::remove(records + "/headless/HEAD");
    testing::write_file(records + "/relative/gitdir", "relative/.git\n");
    testing::write_file(records + "/garbage/gitdir", std::string("garbage\0zz\n", 11));
    const std::string volumes = tools.root() + "/Volumes";
    make_dirs(volumes + "/Spare");
    std::filesystem::create_directory_symlink(volumes, home / "vols");
    std::filesystem::create_directory_symlink(volumes + "/Spare", home / "spare");
    for (const auto& [name, dot_git] : {std::pair<std::string, std::string>{"vols", home / "vols/Backup/vols/.git"},
                                        {"dotdot", volumes + "/Other/../Backup/dotdot/.git"},
                                        {"spare", home / "spare/spare/.git"}}) {
      git(app, {"worktree", "add", "-q", "--detach", home / ("wt/" + name)});
      write_file(records + "/" + name + "/gitdir", dot_git + "\n");
      std::filesystem::remove_all(home / ("wt/" + name));
    }
    std::filesystem::remove_all(home / "wt/gone");
    std::filesystem::remove_all(home / "wt/kept");
    if (more) more(*this);
    if (!unprivileged) return;
    testing::give_to_unprivileged(std::filesystem::path(home.path()).parent_path().string());
    testing::give_to_unprivileged(tools.root());
    testing::seal_worktrees(home.path());
  }

  // The records, and the worktree folders, as they stand.
  std::map<std::string, std::string> state() const {
    std::map<std::string, std::string> out;
    for (const std::string& dir : {records, home / "wt", home / "sealed", tools.root() + "/Volumes"})
      for (auto& [path, what] : tree_of(dir)) out[dir + path] = what;
    return out;
  }
  // `before` without the records named, their folders among them when given, and
  // everything beneath them.
  std::map<std::string, std::string> without(std::map<std::string, std::string> before,
                                             const std::vector<std::string>& names,
                                             const std::vector<std::string>& folders = {}) const {
    std::vector<std::string> gone = folders;
    for (const auto& name : names) gone.push_back(records + "/" + name);
    std::erase_if(before, [&](const auto& entry) {
      return std::any_of(gone.begin(), gone.end(), [&](const std::string& path) {
        return entry.first == path || entry.first.starts_with(path + "/");
      });
    });
    return before;
  }
};

std::vector<std::string> names_of(const Json& list, const char* key = nullptr) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(key ? item.at(key).get<std::string>() : item.get<std::string>());
  return out;
}

// git takes a worktree it cannot reach for one whose folder is gone. Whatever the command,
// dry or real, the records it takes away are exactly those whose folder the engine's own
// reads proved gone; the others are named as not examined, with why, and come through
// byte for byte, with no lock of ours left on them and the user's own lock still on.
TEST(WorktreeRecords, OnlyRecordsProvenGoneArePruned) {
  struct Case {
    const char* name;
    bool prune;  // else the removal of "a"
    bool dry_run;
    std::vector<std::string> records_gone;
  };
  const Case cases[] = {
      {"prune, dry run", true, true, {}},
      {"prune", true, false, {"gone"}},
      {"removal, dry run", false, true, {}},
      {"removal", false, false, {"a", "gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shapes s;
    const auto before = s.state();
    ASSERT_TRUE(before.contains(s.records + "/sealed/gitdir"));
    const std::string got = testing::run_unprivileged([&] {
      if (c.prune) {
        auto r = prune_worktrees_worker({s.app + "/.git"}, c.dry_run);
        return r ? to_json(*r).dump() : std::string("failed");
      }
      auto r = remove_worktrees_core({s.home / "wt/a"}, false, c.dry_run);
      return r ? to_json(*r).dump() : std::string("failed");
    });
    auto report = parse_json(got);
    ASSERT_TRUE(report) << got;
    EXPECT_TRUE((*report)["errors"].empty()) << got;
    EXPECT_TRUE((*report)["rejected"].empty()) << got;
    if (!c.prune) {
      EXPECT_EQ(names_of((*report)["trashed"]), std::vector<std::string>{s.home / "wt/a"});
    }
    const bool moved = !c.prune && !c.dry_run;
    EXPECT_EQ(s.state(), s.without(before, c.records_gone, moved ? std::vector{s.home / "wt/a"} : std::vector<std::string>{}));
    const Json repos = report->value(c.prune ? "repos" : "pruned_records", Json::array());
    if (repos.size() != 1u) {
      ADD_FAILURE() << "one repository pruned expected\n" << got;
      continue;
    }
    const Json& repo = repos[0];
    EXPECT_EQ(repo.value("git_dir", ""), *canonical_path(s.app + "/.git"));
    EXPECT_EQ(names_of(repo.value("stale", Json::array())), std::vector<std::string>{"gone"}) << got;
    const Json kept = repo.value("not_examined", Json::array());
    EXPECT_EQ(names_of(kept, "name"),
              (std::vector<std::string>{"dangling", "dotdot", "garbage", "headless", "nowhere", "pipe", "relative",
                                        "sealed", "spare", "vols", "volume"}))
        << got;
    EXPECT_EQ(names_of(kept, "reason_kind"),
              (std::vector<std::string>{"not_read", "not_read", "not_read", "missing", "not_read", "not_read",
                                        "not_read", "permission", "not_read", "not_read", "not_read"}))
        << got;
    for (const auto& one : kept) EXPECT_FALSE(one.value("reason", "").empty());
    // Each says what is on the way: a pipe is no link leading nowhere.
    for (const auto& one : kept)
      if (one.value("name", "") == "pipe") {
        EXPECT_NE(one.value("reason", "").find("(um pipe?)"), std::string::npos) << got;
      }
  }
}

// The answers of one run as a dry run and the real run must share them: the refusals, and
// of each repository the records taken away (or that would be) and those kept from git.
std::string comparable(const Json& report, bool prune) {
  Json out = Json::object();
  out["errors"] = report.value("errors", Json::array());
  out["rejected"] = report.value("rejected", Json::array());
  Json repos = Json::array();
  for (const auto& repo : report.value(prune ? "repos" : "pruned_records", Json::array())) {
    Json one = Json::object();
    one["git_dir"] = repo.value("git_dir", "");
    one["stale"] = repo.value("stale", Json::array());
    one["not_examined"] = names_of(repo.value("not_examined", Json::array()), "name");
    repos.push_back(std::move(one));
  }
  out["repos"] = std::move(repos);
  return out.dump();
}

// A dry run answers what the real run then does, refusals included: a record whose
// "gitdir" cannot be read is kept and named by both (git's own dry run would take it for
// one to prune, its reason saying "Permission denied"); a record that cannot be locked for
// git's run (its folder read-only, a file where its folder should be) refuses the prune in
// both. Record by record, the dry run changes nothing and the real run what it said.
TEST(WorktreeRecords, ADryRunAnswersWhatTheRealRunDoes) {
  struct Case {
    const char* name;
    std::function<void(Shapes&)> shape;
    const char* record;                 // the record of this shape
    std::vector<std::string> pruned;    // the records the real prune takes away
    const char* refusal;                // the end of the words refusing the prune, if refused
  };
  const Case cases[] = {
      {"gitdir unreadable",
       [](Shapes& s) {
         git(s.app, {"worktree", "add", "-q", "--detach", s.home / "wt/unread"});
         ::chmod((s.records + "/unread/gitdir").c_str(), 0);
       },
       "unread", {"gone"}, nullptr},
      {"record read-only",
       [](Shapes& s) {
         git(s.app, {"worktree", "add", "-q", "--detach", s.home / "wt/ro"});
         ::chmod((s.records + "/ro").c_str(), 0555);
       },
       "ro", {}, "worktrees/ro: o git poderia apagar este registro e ele não pôde ser travado: Permission denied (os error 13)"},
      {"record a file", [](Shapes& s) { write_file(s.records + "/file", "x\n"); },
       "file", {}, "worktrees/file: o git poderia apagar este registro e ele não pôde ser travado: Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    for (bool prune : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (prune ? ", prune" : ", removal"));
      Shapes s(true, c.shape);
      const auto before = s.state();
      auto run = [&](bool dry_run) {
        const std::string got = testing::run_unprivileged([&] {
          if (prune) {
            auto r = prune_worktrees_worker({s.app + "/.git"}, dry_run);
            return r ? to_json(*r).dump() : std::string("failed");
          }
          auto r = remove_worktrees_core({s.home / "wt/a"}, false, dry_run);
          return r ? to_json(*r).dump() : std::string("failed");
        });
        auto report = parse_json(got);
        EXPECT_TRUE(report) << got;
        return report ? comparable(*report, prune) : got;
      };
      const std::string dry = run(true);
      EXPECT_EQ(s.state(), before);
      const std::string real = run(false);
      EXPECT_EQ(dry, real);
      std::vector<std::string> gone = c.pruned;
      std::vector<std::string> folders;
      if (!prune) {
        gone.push_back("a");
        folders.push_back(s.home / "wt/a");
      }
      EXPECT_EQ(s.state(), s.without(before, gone, folders)) << real;
      const auto report = parse_json(real);
      ASSERT_TRUE(report) << real;
      const Json& errors = (*report)["errors"];
      if (c.refusal) {
        ASSERT_EQ(errors.size(), 1u) << real;
        EXPECT_TRUE(errors[0].get<std::string>().ends_with(c.refusal)) << real;
        EXPECT_TRUE((*report)["repos"].empty()) << real;
      } else {
        EXPECT_TRUE(errors.empty()) << real;
        ASSERT_EQ((*report)["repos"].size(), 1u) << real;
        EXPECT_EQ(names_of((*report)["repos"][0]["stale"]), c.pruned) << real;
        const auto kept = names_of((*report)["repos"][0]["not_examined"]);
        EXPECT_NE(std::find(kept.begin(), kept.end(), c.record), kept.end()) << real;
      }
    }
    // gc prunes records too: its preview refuses where it would.
    SCOPED_TRACE(std::string(c.name) + ", gc");
    Shapes s(true, c.shape);
    auto gc = [&](bool dry_run) {
      return testing::run_unprivileged([&] {
        auto r = run_devtool(s.home.path(), "git_gc:" + s.app, dry_run);
        if (!r) return std::string("failed");
        return r->ok ? std::string("ok") : r->output;
      });
    };
    const std::string dry = gc(true);
    EXPECT_EQ(dry, gc(false));
    EXPECT_EQ(dry == "ok", c.refusal == nullptr) << dry;
  }
}

// A real prune of the shapes' repository in a child process, killed outright while git
// runs (a stand-in git that waits in the prune): its locks are on the records it kept from
// git. Answers the child's process id.
int kill_during_prune(Shapes& s) {
  s.tools.add_script(tools::git_homebrew, "case \"$*\" in *prune*) " + s.tools.wait_forever() + ";; esac\n" +
                                              testing::exec_real_git());
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto report = prune_worktrees_worker({s.app + "/.git"}, false);
    ::_exit(report ? 0 : 1);
  }
  EXPECT_GT(pid, 0);
  // The locks are all set before git starts, and come off only once it has ended.
  auto all_locked = [&] {
    for (const char* name : {"a", "dangling", "dotdot", "sealed", "spare", "vols", "volume"})
      if (!path_exists(s.records + "/" + name + "/locked")) return false;
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!all_locked() && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ADD_FAILURE() << "the prune ended before it was killed";
      return pid;
    }
    ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  testing::install_git(s.tools);  // git as it was, for what runs next
  return pid;
}

// Killed while git prunes, the application leaves its locks on the records it kept from
// git, saying who set them, when and in which process. The next read of the repository
// (the scan, a dry run of the prune or of a removal, gc's preview) takes them off: record
// by record back to what they were, the user's own lock still on, the worktree no longer
// shown locked nor refused as locked. A lock of ours naming a process that runs stays, and
// so does one whose words are not quite ours; one naming a process that since gave its id
// to another goes.
TEST(WorktreeRecords, LocksLeftByAKilledRunComeOffAtTheNextRead) {
  struct Case {
    const char* name;
    std::function<std::string(Shapes&)> read;
    const char* expect;  // in the answer
  };
  const Case cases[] = {
      {"prune, dry run",
       [](Shapes& s) { return to_json(*prune_worktrees_worker({s.app + "/.git"}, true)).dump(); }, R"("stale":["gone"])"},
      {"gc preview",
       [](Shapes& s) {
         auto r = run_devtool(s.home.path(), "git_gc:" + s.app, true);
         return r && r->ok ? std::string("ok") : std::string("refused");
       },
       "ok"},
      {"removal, dry run",
       [](Shapes& s) { return to_json(*remove_worktrees_core({s.home / "wt/a"}, false, true)).dump(); },
       R"("rejected":[])"},
      {"scan",
       [](Shapes& s) {
         const WorktreeScan scan = scan_worktrees(s.home.path(), {});
         for (const auto& w : scan.repos.at(0).worktrees)
           if (file_name(w.path) == "a") return std::string(w.locked ? "a locked" : "a unlocked");
         return std::string("no a");
       },
       "a unlocked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shapes s(/*unprivileged=*/false);
    const auto before = s.state();
    const int killed = kill_during_prune(s);
    const std::string left = testing::read_file(s.records + "/a/locked");
    auto mark = read_worktree_lock_text(left);
    ASSERT_TRUE(mark) << left;
    EXPECT_EQ(mark->pid, static_cast<std::uint32_t>(killed));
    EXPECT_NE(left.find("Nimbra Pro"), std::string::npos);
    for (const char* name : {"sealed", "dangling", "dotdot", "spare", "vols", "volume"})
      EXPECT_EQ(read_worktree_lock_text(testing::read_file(s.records + "/" + name + "/locked")).has_value(), true) << name;
    EXPECT_EQ(testing::read_file(s.records + "/kept/locked"), "mine\n");
    // A process 4242 that runs, started at 777 (the fixture's process table).
    write_file(s.tools.root() + "/proc/4242/stat", "4242 (x) S 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 777\n");
    const std::string running = worktree_lock_text(4242, "777", 1'800'000'000);
    write_file(s.records + "/dangling/locked", running);
    write_file(s.records + "/volume/locked", worktree_lock_text(4242, "776", 1'800'000'000));
    const std::string not_quite = worktree_lock_text(killed, "", 1'800'000'000) + "e mais\n";
    write_file(s.records + "/sealed/locked", not_quite);

    const std::string got = c.read(s);
    EXPECT_NE(got.find(c.expect), std::string::npos) << got;
    auto expected = before;
    expected[s.records + "/dangling/locked"] = running;
    expected[s.records + "/sealed/locked"] = not_quite;
    EXPECT_EQ(s.state(), expected) << got;
  }
}

// The scan offers for a prune exactly what the prune takes: only the worktrees whose folder
// is proven gone, none the user locked; one out of reach, or whose record git cannot use
// (a record that is a link out of the home folder among them), is left out with why, and
// the repository's other worktrees are described all the same.
TEST(WorktreeRecords, TheScanOffersOnlyWorktreesProvenGone) {
  Shapes s;
  // git follows a record that is a link; the engine's reads do not.
  testing::TempDir outside;
  git(s.app, {"-c", "safe.directory=*", "worktree", "add", "-q", "--detach", s.home / "wt/linked"});
  std::filesystem::rename(s.records + "/linked", outside / "linked");
  std::filesystem::create_directory_symlink(outside / "linked", s.records + "/linked");
  testing::give_to_unprivileged(outside.path());
  testing::give_to_unprivileged(s.home / "wt/linked");
  const std::string got = testing::run_unprivileged([&] { return to_json(scan_worktrees(s.home.path(), {})).dump(); });
  auto scan = parse_json(got);
  ASSERT_TRUE(scan) << got;
  ASSERT_EQ((*scan)["repos"].size(), 1u) << got;
  std::map<std::string, std::pair<bool, bool>> seen;  // name: prunable, left out
  for (const auto& w : (*scan)["repos"][0]["worktrees"])
    seen[std::string(file_name(w["path"].get<std::string>()))] = {w["prunable"].get<bool>(), !w["left_out"].is_null()};
  const std::map<std::string, std::pair<bool, bool>> expected = {
      {"a", {false, false}},        {"gone", {true, false}},      {"kept", {false, false}},
      {"sealed", {false, true}},    {"dangling", {false, true}},  {"volume", {false, true}},
      {"pipe", {false, true}},      {"nowhere", {false, true}},   {"spaced", {false, false}},
      {"headless", {false, true}},  {"relative", {false, true}},  {"garbage", {false, true}},
      {"linked", {false, true}},    {"vols", {false, true}},      {"dotdot", {false, true}},
      {"spare", {false, true}},
  };
  EXPECT_EQ(seen.size(), expected.size()) << got;
  for (const auto& [name, want] : expected) EXPECT_EQ(seen[name], want) << name << "\n" << got;
  EXPECT_EQ((*scan)["repos"][0]["prunable_count"], 1) << got;
  // The records the prune is kept from are named with the repository.
  EXPECT_EQ(names_of((*scan)["repos"][0]["records_not_examined"], "name"),
            (std::vector<std::string>{"dangling", "dotdot", "garbage", "headless", "linked", "nowhere", "pipe",
                                      "relative", "sealed", "spare", "vols", "volume"}))
      << got;
}

// The locks set for a prune come off whatever git answered, and a gc (which prunes
// worktree records of its own, those of its grace period gone) reaches no record out of
// reach either: each record comes through as it was.
TEST(WorktreeRecords, LocksComeOffAndGcKeepsRecordsOutOfReach) {
  struct Case {
    const char* name;
    const char* command;  // "prune" or "gc"
    InjectedRun fault;
    std::vector<std::string> records_gone;
  };
  const Case cases[] = {
      {"prune, git fails", "prune", InjectedRun::failing_exit, {}},
      {"prune, git gives no answer", "prune", InjectedRun::time_out, {}},
      {"gc", "gc", InjectedRun::none, {"gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shapes s(/*unprivileged=*/false);
    // Past gc's grace period: git would prune each whose folder it cannot find.
    for (const char* name : {"gone", "dangling", "volume", "sealed", "vols", "dotdot", "spare"}) {
      const std::string index = s.records + "/" + name + "/index";
      struct timeval old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
      ASSERT_EQ(::utimes(index.c_str(), old), 0) << index;
    }
    const auto before = s.state();
    std::string failure;
    {
      testing::FailGitRuns fail(c.command, c.fault);
      if (std::string(c.command) == "prune") {
        auto r = prune_worktrees_worker({s.app + "/.git"}, false);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->errors.size(), 1u);
        failure = r->errors[0];
      } else {
        // Named as the prune names them: the preview the records it will be kept from, the
        // run those and the records it pruned.
        const std::vector<std::string> kept = {"dangling", "dotdot", "garbage", "headless", "nowhere", "pipe",
                                               "relative",  "spare",  "vols",    "volume"};
        auto preview = run_devtool(s.home.path(), "git_gc:" + s.app, true);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->stale.empty());
        EXPECT_EQ(names_of(to_json(*preview)["not_examined"], "name"), kept) << to_json(*preview).dump();
        auto r = run_devtool(s.home.path(), "git_gc:" + s.app, false);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->ok) << to_json(*r).dump();
        EXPECT_EQ(r->stale, c.records_gone);
        EXPECT_EQ(names_of(to_json(*r)["not_examined"], "name"), kept) << to_json(*r).dump();
      }
    }
    // gc rewrites the reflogs it expires, the worktrees' too.
    const auto without_logs = [](std::map<std::string, std::string> state) {
      std::erase_if(state, [](const auto& entry) { return entry.first.find("/logs") != std::string::npos; });
      return state;
    };
    EXPECT_EQ(without_logs(s.state()), without_logs(s.without(before, c.records_gone))) << failure;
  }
}

}  // namespace
}  // namespace nimbra
