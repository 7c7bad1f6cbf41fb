#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/testing/fixture.h"
#include "engine/clean/devtools.h"
#include "engine/clean/git_test_repos.h"
#include "engine/clean/worktree_removal.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/failure_reason.h"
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
// git's run (its folder read-only) refuses the prune in both; a file where a record's
// folder would be is no record, which git's prune deletes ("not a valid directory") and
// both name. Record by record, the dry run changes nothing and the real run what it said.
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
      {"record a file", [](Shapes& s) { write_file(s.records + "/file", "x\n"); }, "file", {"file", "gone"}, nullptr},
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
        // The record is named as pruned, or as kept from git.
        const auto kept = names_of((*report)["repos"][0]["not_examined"]);
        const bool pruned = std::find(c.pruned.begin(), c.pruned.end(), c.record) != c.pruned.end();
        EXPECT_NE(std::find(kept.begin(), kept.end(), c.record) != kept.end(), pruned) << real;
      }
    }
    // gc prunes records too: its preview refuses where it would, for a record it could not
    // lock; one whose "gitdir" git cannot read is locked from it, and gc runs (it deletes
    // no object, so what git's walk passes by stays); a file it deletes as git's prune does.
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
      // Not refused: "a" is no longer held by the lock left behind.
      {"gc preview",
       [](Shapes& s) {
         auto r = run_devtool(s.home.path(), "git_gc:" + s.app, true);
         return r && r->ok ? std::string("preview ok") : r ? r->output : std::string("failed");
       },
       "preview ok"},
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
// is proven gone; one the user locked is prunable too (its folder is gone), with why the
// prune passes it by beside; one out of reach, or whose record git cannot use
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
      {"a", {false, false}},        {"gone", {true, false}},      {"kept", {true, false}},
      {"sealed", {false, true}},    {"dangling", {false, true}},  {"volume", {false, true}},
      {"pipe", {false, true}},      {"nowhere", {false, true}},   {"spaced", {false, false}},
      {"headless", {false, true}},  {"relative", {false, true}},  {"garbage", {false, true}},
      {"linked", {false, true}},    {"vols", {false, true}},      {"dotdot", {false, true}},
      {"spare", {false, true}},
  };
  EXPECT_EQ(seen.size(), expected.size()) << got;
  for (const auto& [name, want] : expected) EXPECT_EQ(seen[name], want) << name << "\n" << got;
  EXPECT_EQ((*scan)["repos"][0]["prunable_count"], 2) << got;
  // The folder the user locked is gone all the same; the prune passes its record by, and says so.
  for (const auto& w : (*scan)["repos"][0]["worktrees"]) {
    const std::string name(file_name(w["path"].get<std::string>()));
    EXPECT_EQ(w["prune_passes_by"].is_null(), name != "kept") << name << "\n" << got;
    if (name == "kept") {
      EXPECT_TRUE(w["locked"].get<bool>()) << got;
    }
  }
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
    const bool gc = std::string(c.command) == "gc";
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
      if (!gc) {
        auto r = prune_worktrees_worker({s.app + "/.git"}, false);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->errors.size(), 1u);
        failure = r->errors[0];
      } else {
        // Named as the prune names them: the preview the records it will be kept from, the
        // run those and the records it pruned.
        const std::vector<std::string> kept = {"dangling", "dotdot", "garbage", "headless", "nowhere",
                                               "pipe",     "relative", "spare", "vols",  "volume"};
        auto preview = run_devtool(s.home.path(), "git_gc:" + s.app, true);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->stale, c.records_gone);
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

// One repository per row: ~/Projects/app with the worktree "w" whose record takes the row's
// shape, "a" (healthy, the one a removal removes) and "gone" (its folder deleted, its
// record's index aged past gc's three months). What only "w" reaches: a file staged in its
// index, the detached commit of its HEAD and a commit only its reflog keeps (each with a
// file of its own). Every loose object is aged past gc's two weeks, as is a blob nothing
// reaches: a gc that pruned objects would take it, and whatever git's walk missed with it.
struct ShapeRepo {
  TempHome home;
  StandInTools tools;
  std::string app = home / "Projects/app";
  std::string records = app + "/.git/worktrees";
  std::vector<std::string> kept_objects;  // what "w" reaches
  std::string lost;                       // what nothing reaches
  std::string main_head;                  // the main worktree's commit, loose until packed

  explicit ShapeRepo(const std::function<void(ShapeRepo&)>& shape, bool gone_aged = true) {
    testing::install_git(tools);
    make_repo(app);
    git(app, {"worktree", "add", "-q", "--detach", home / "wt/w"});
    git(app, {"worktree", "add", "-q", "--detach", home / "wt/a"});
    git(app, {"worktree", "add", "-q", "--detach", home / "wt/gone"});
    std::filesystem::remove_all(home / "wt/gone");
    const std::string w = home / "wt/w";
    auto rev = [&](const std::string& what) { return std::string(trim(git(w, {"rev-parse", what}))); };
    write_file(w + "/r", "only in the reflog\n");
    git(w, {"add", "r"});
    git(w, {"commit", "-q", "-m", "reflog only"});
    kept_objects = {rev("HEAD"), rev("HEAD:r")};
    git(w, {"reset", "-q", "--hard", "HEAD~1"});
    write_file(w + "/d", "only in the detached HEAD\n");
    git(w, {"add", "d"});
    git(w, {"commit", "-q", "-m", "detached"});
    kept_objects.push_back(rev("HEAD"));
    kept_objects.push_back(rev("HEAD:d"));
    write_file(w + "/s", "only in the index\n");
    git(w, {"add", "s"});
    kept_objects.push_back(rev(":s"));
    write_file(home / "lost", "reached by nothing\n");
    lost = std::string(trim(git(app, {"hash-object", "-w", home / "lost"})));
    main_head = std::string(trim(git(app, {"rev-parse", "HEAD"})));
    struct timeval old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app + "/.git/objects"))
      if (entry.is_regular_file() && entry.path().parent_path().filename().string().size() == 2)
        ::utimes(entry.path().c_str(), old);
    if (gone_aged) ::utimes((records + "/gone/index").c_str(), old);
    testing::give_to_unprivileged(std::filesystem::path(home.path()).parent_path().string());
    testing::give_to_unprivileged(tools.root());
    if (shape) shape(*this);
  }

  std::vector<std::string> record_names() const {
    std::vector<std::string> out;
    // git takes "worktrees" away with its last record.
    if (!std::filesystem::exists(records)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(records)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  bool loose(const std::string& oid) const {
    return std::filesystem::exists(app + "/.git/objects/" + oid.substr(0, 2) + "/" + oid.substr(2));
  }
  bool has_object(const std::string& oid) const {
    CommandSpec spec{"/usr/bin/git", {"-c", "safe.directory=*", "-C", app, "cat-file", "-e", oid}, {}, {}};
    auto out = run_to_exit(spec, std::chrono::seconds(60));
    return out && out->success();
  }
};

enum class GitRun { gc, prune, removal };

struct RecordShape {
  const char* name;
  std::function<void(ShapeRepo&)> shape;
  bool held_refused;   // every command refused before git runs (git's own folders)
  bool gc_refused;     // the gc refused (preview and run alike)
  bool prune_refused;  // the prune refused (dry and real, the removal's too)
  std::vector<std::string> gc_stale = {"gone"};
  bool gone_aged = true;
  std::vector<std::string> prune_stale = {"gone"};  // what the prune and the removal take
  bool removal_moves = true;  // false: the removal is refused before anything moves
};

void set_mode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

// The record "w" named `name` (older gits named a record after its folder, whatever the
// name), its worktree's ".git" following, without the reflog of its HEAD.
std::function<void(ShapeRepo&)> record_named(std::string name) {
  return [name](ShapeRepo& r) {
    std::filesystem::rename(r.records + "/w", r.records + "/" + name);
    std::string dot_git = testing::read_file(r.home / "wt/w/.git");
    dot_git.replace(dot_git.rfind("/worktrees/w"), 12, "/worktrees/" + name);
    write_file(r.home / "wt/w/.git", dot_git);
    std::filesystem::remove(r.records + "/" + name + "/logs/HEAD");
    testing::give_to_unprivileged(r.home.path());
  };
}

// The record's HEAD holds `text`.
std::function<void(ShapeRepo&)> head_of_w(std::string text) {
  return [text](ShapeRepo& r) {
    write_file(r.records + "/w/HEAD", text);
    testing::give_to_unprivileged(r.home.path());
  };
}

// The commit only w's reflog kept is reached by the record's own ref `ref` alone.
std::function<void(ShapeRepo&)> only_own_ref(std::string ref) {
  return [ref](ShapeRepo& r) {
    make_dirs(parent_path(r.records + "/w/" + ref));
    write_file(r.records + "/w/" + ref, r.kept_objects[0] + "\n");
    std::filesystem::remove(r.records + "/w/logs/HEAD");
    testing::give_to_unprivileged(r.home.path());
  };
}

const RecordShape kRecordShapes[] = {
    {"healthy", {}, false, false, false},
    {"gitdir_unreadable", [](ShapeRepo& r) { set_mode(r.records + "/w/gitdir", 0); }, false, false, false},
    {"gitdir_empty", [](ShapeRepo& r) { write_file(r.records + "/w/gitdir", ""); }, false, false, false},
    {"gitdir_missing", [](ShapeRepo& r) { std::filesystem::remove(r.records + "/w/gitdir"); }, false, false, false},
    {"gitdir_garbage", [](ShapeRepo& r) { write_file(r.records + "/w/gitdir", std::string("garbage\0zz\n", 11)); },
     false, false, false},
    {"gitdir_relative", [](ShapeRepo& r) { write_file(r.records + "/w/gitdir", "relative/.git\n"); }, false, false, false},
    {"gitdir_trailing_space", [](ShapeRepo& r) { write_file(r.records + "/w/gitdir", r.home / "wt/w/.git \n"); },
     false, false, false},
    {"gitdir_link",
     [](ShapeRepo& r) {
       std::filesystem::rename(r.records + "/w/gitdir", r.home / "gitdir");
       std::filesystem::create_symlink(r.home / "gitdir", r.records + "/w/gitdir");
     },
     true, true, true},
    {"gitdir_pipe",
     [](ShapeRepo& r) {
       std::filesystem::remove(r.records + "/w/gitdir");
       ASSERT_EQ(::mkfifo((r.records + "/w/gitdir").c_str(), 0644), 0);
     },
     true, true, true},
    {"no_head", [](ShapeRepo& r) { std::filesystem::remove(r.records + "/w/HEAD"); }, false, false, false},
    {"head_unreadable", [](ShapeRepo& r) { set_mode(r.records + "/w/HEAD", 0); }, false, false, false},
    {"head_garbage", [](ShapeRepo& r) { write_file(r.records + "/w/HEAD", "garbage\n"); }, false, false, false},
    {"reflog_unreadable", [](ShapeRepo& r) { set_mode(r.records + "/w/logs/HEAD", 0); }, false, false, false},
    {"index_unreadable", [](ShapeRepo& r) { set_mode(r.records + "/w/index", 0); }, false, true, false},
    {"record_unreadable", [](ShapeRepo& r) { set_mode(r.records + "/w", 0); }, true, true, true},
    {"record_read_only", [](ShapeRepo& r) { set_mode(r.records + "/w", 0555); }, false, true, true},
    {"gone_record_read_only", [](ShapeRepo& r) { set_mode(r.records + "/gone", 0555); }, false, true, true},
    {"gone_gitdir_trailing_space",
     [](ShapeRepo& r) { write_file(r.records + "/gone/gitdir", r.home / "wt/gone/.git \n"); }, false, false, false},
    // Gone for less than gc's expiry: gc keeps its record, the prune takes it.
    {"gone_lately", {}, false, false, false, {}, false},
    // Records git's walk passes by: a HEAD naming a ref git cannot resolve; a record name
    // that is no valid part of a ref name; a commit only the record's own refs reach.
    {"head_ref_unresolvable", head_of_w("ref: refs/heads/a..b\n"), false, false, false},
    {"head_ref_to_itself", head_of_w("ref: HEAD\n"), false, false, false},
    {"record_name_space", record_named("w x"), false, false, false},
    {"record_name_colon", record_named("w:x"), false, false, false},
    {"record_name_lock", record_named("w.lock"), false, false, false},
    {"only_worktree_ref", only_own_ref("refs/worktree/keep"), false, false, false},
    {"only_bisect_ref", only_own_ref("refs/bisect/bad"), false, false, false},
    // Two gone records of one folder, both fresh: gc keeps the first and prunes the other
    // as git's "duplicate entry"; the prune takes both.
    {"gone_twice",
     [](ShapeRepo& r) {
       std::filesystem::copy(r.records + "/gone", r.records + "/gone2", std::filesystem::copy_options::recursive);
       testing::give_to_unprivileged(r.home.path());
     },
     false, false, false, {"gone2"}, false, {"gone", "gone2"}},
    // "w" lives inside "a": removing "a" takes it to the Trash too, and its record stays.
    {"worktree_inside_another",
     [](ShapeRepo& r) {
       git(r.app, {"-c", "safe.directory=*", "worktree", "move", r.home / "wt/w", r.home / "wt/a/w"});
       std::ofstream(r.app + "/.git/info/exclude", std::ios::app) << "/w/\n";
       testing::give_to_unprivileged(r.home.path());
     },
     false, false, false},
    // Nothing can leave "worktrees": the prune is refused, and the removal before it moves.
    {"worktrees_read_only", [](ShapeRepo& r) { set_mode(r.records, 0555); }, false, true, true, {"gone"}, true, {"gone"},
     false},
    // The user's own settings ask gc to prune at once, and the object nothing reaches is
    // dated 1970: the gc still deletes nothing (with "--prune=never" git would take it).
    {"own_gc_settings",
     [](ShapeRepo& r) {
       write_file(r.home / ".gitconfig", "[gc]\n\tpruneExpire = now\n");
       std::ofstream(r.app + "/.git/config", std::ios::app) << "[gc]\n\tcruftPacks = false\n";
       struct timeval epoch[2] = {{0, 0}, {0, 0}};
       ASSERT_EQ(::utimes((r.app + "/.git/objects/" + r.lost.substr(0, 2) + "/" + r.lost.substr(2)).c_str(), epoch), 0);
       testing::give_to_unprivileged(r.home.path());
     },
     false, false, false},
    // w's folder is there without its ".git": git's prune takes its record (gc's only once
    // its index is older than gc's expiry).
    {"worktree_without_git_file", [](ShapeRepo& r) { std::filesystem::remove(r.home / "wt/w/.git"); }, false, false,
     false, {"gone"}, true, {"gone", "w"}},
    // Finder's file among the branches: git reads no ref whose name begins with a dot.
    {"ds_store_in_refs_heads",
     [](ShapeRepo& r) {
       write_file(r.app + "/.git/refs/heads/.DS_Store", std::string("\0\0\0\1Bud1\0", 9));
       testing::give_to_unprivileged(r.home.path());
     },
     false, false, false},
    // Finder's file among the records: no record; git's prune deletes it ("not a valid
    // directory"), the gc's too whatever its age, and nothing of git's goes with it.
    {"ds_store_in_worktrees",
     [](ShapeRepo& r) {
       write_file(r.records + "/.DS_Store", std::string("\0\0\0\1Bud1\0", 9));
       testing::give_to_unprivileged(r.home.path());
     },
     false, false, false, {".DS_Store", "gone"}, true, {".DS_Store", "gone"}},
    // A record git does not list (no "gitdir"): git never reads its index, empty or not.
    {"unlisted_record_index_empty",
     [](ShapeRepo& r) {
       std::filesystem::remove(r.records + "/w/gitdir");
       write_file(r.records + "/w/index", "");
     },
     false, false, false},
    // git compares places ignoring letter case (core.ignorecase), and a gone record, fresh,
    // names the main git folder in other letters: git's gc prunes it as a duplicate of the
    // main worktree, whatever its age; the prune takes it as any gone record.
    {"gone_names_main_git_dir_in_other_case",
     [](ShapeRepo& r) {
       std::ofstream(r.app + "/.git/config", std::ios::app) << "[core]\n\tignorecase = true\n";
       std::string main = *canonical_path(r.app + "/.git");
       main.replace(main.rfind("/app/.git"), 9, "/APP/.git");
       write_file(r.records + "/gone/gitdir", main + "\n");
     },
     false, false, false, {"gone"}, false, {"gone"}},
    // The removed worktree and its record name each other by relative paths, as a later git
    // writes them (worktree.useRelativePaths): the record's relative to the record itself.
    {"relative_paths_of_removed_worktree",
     [](ShapeRepo& r) {
       write_file(r.records + "/a/gitdir", "../../../../../wt/a/.git\n");
       write_file(r.home / "wt/a/.git", "gitdir: ../../Projects/app/.git/worktrees/a\n");
     },
     false, false, false},
};

std::string run_name(GitRun run) {
  switch (run) {
    case GitRun::gc: return "gc";
    case GitRun::prune: return "prune";
    case GitRun::removal: return "removal";
  }
  return "?";
}

// What a dry run and the real run must share: the refusals, and the records named as taken
// away (or to be) and as kept from git. The gc's output is compared when it refused.
Json shared_answer(GitRun run, const Json& answer) {
  Json out = Json::object();
  if (run == GitRun::gc) {
    out["ok"] = answer.value("ok", false);
    if (!out["ok"].get<bool>()) out["output"] = answer.value("output", "");
    out["stale"] = answer.value("stale", Json::array());
    out["not_examined"] = names_of(answer.value("not_examined", Json::array()), "name");
    return out;
  }
  out["errors"] = answer.value("errors", Json::array());
  out["rejected"] = answer.value("rejected", Json::array());
  if (run == GitRun::removal) out["trashed"] = answer.value("trashed", Json::array());
  Json repos = Json::array();
  for (const auto& repo : answer.value(run == GitRun::prune ? "repos" : "pruned_records", Json::array())) {
    Json one = Json::object();
    one["git_dir"] = repo.value("git_dir", "");
    one["stale"] = repo.value("stale", Json::array());
    one["not_examined"] = names_of(repo.value("not_examined", Json::array()), "name");
    repos.push_back(std::move(one));
  }
  out["repos"] = std::move(repos);
  return out;
}

class RecordShapes : public ::testing::TestWithParam<std::tuple<std::size_t, GitRun>> {};

// gc deletes for good what nothing reaches, and git's walk passes by a worktree record it
// cannot read whole: a gc runs only where every record reads whole, as the user git runs
// as (the commands run unprivileged, so that a mode refuses as it would for the user).
// Whatever the shape and the command: after the real run every object "w" reached before
// is still there (or the run refused), a gc that ran took what nothing reaches, the dry
// run changed nothing and answered what the real run then did, refusals included, and the
// records named as pruned are exactly those no longer there.
TEST_P(RecordShapes, TheRealRunDoesWhatItsDryRunSaidAndLosesNothingAWorktreeReaches) {
  const RecordShape& shape = kRecordShapes[std::get<0>(GetParam())];
  const GitRun run = std::get<1>(GetParam());
  ShapeRepo repo(shape.shape, shape.gone_aged);
  for (const auto& oid : repo.kept_objects) ASSERT_TRUE(repo.has_object(oid)) << oid;
  ASSERT_EQ(repo.kept_objects.size(), 5u);
  ASSERT_TRUE(repo.has_object(repo.lost));
  ASSERT_TRUE(repo.loose(repo.main_head));
  const auto records_before = repo.record_names();
  ASSERT_GE(records_before.size(), 3u);
  // The records of worktrees, Finder's file among them aside.
  std::vector<std::string> worktree_records = records_before;
  std::erase_if(worktree_records, [](const std::string& name) { return name.starts_with('.'); });
  ASSERT_EQ(std::vector<std::string>(worktree_records.begin(), worktree_records.begin() + 2),
            (std::vector<std::string>{"a", "gone"}));
  const auto tree_before = tree_of(repo.records);

  auto answer = [&](bool dry_run) {
    const std::string got = testing::run_unprivileged([&] {
      switch (run) {
        case GitRun::gc: {
          auto r = run_devtool(repo.home.path(), "git_gc:" + repo.app, dry_run);
          return r ? to_json(*r).dump() : std::string("failed");
        }
        case GitRun::prune: {
          auto r = prune_worktrees_worker({repo.app + "/.git"}, dry_run);
          return r ? to_json(*r).dump() : std::string("failed");
        }
        case GitRun::removal: {
          auto r = remove_worktrees_core({repo.home / "wt/a"}, false, dry_run);
          return r ? to_json(*r).dump() : std::string("failed");
        }
      }
      return std::string("failed");
    });
    auto parsed = parse_json(got);
    EXPECT_TRUE(parsed) << got;
    return parsed ? *parsed : Json::object();
  };
  const Json dry = answer(true);
  EXPECT_EQ(tree_of(repo.records), tree_before) << dry.dump();
  const Json real = answer(false);
  EXPECT_EQ(shared_answer(run, dry).dump(), shared_answer(run, real).dump()) << "dry: " << dry.dump() << "\nreal: "
                                                                               << real.dump();

  // Nothing "w" reaches went, whatever the run did, nor anything else: no object is deleted.
  for (const auto& oid : repo.kept_objects) EXPECT_TRUE(repo.has_object(oid)) << oid << "\n" << real.dump();
  EXPECT_TRUE(repo.has_object(repo.lost)) << real.dump();

  std::vector<std::string> deleted;
  const auto records_after = repo.record_names();
  for (const auto& name : records_before)
    if (!std::count(records_after.begin(), records_after.end(), name) && !(run == GitRun::removal && name == "a"))
      deleted.push_back(name);
  const bool refused = run == GitRun::gc ? shape.held_refused || shape.gc_refused : shape.held_refused || shape.prune_refused;
  if (run == GitRun::gc) {
    EXPECT_EQ(real.value("ok", false), !refused) << real.dump();
    EXPECT_EQ(names_of(real.value("stale", Json::array())), deleted) << real.dump();
    // A gc that ran packed what is reachable.
    EXPECT_EQ(repo.loose(repo.main_head), refused) << real.dump();
    if (!refused) {
      EXPECT_EQ(deleted, shape.gc_stale) << real.dump();
    } else {
      EXPECT_TRUE(deleted.empty()) << real.dump();
      EXPECT_FALSE(real.value("output", "").empty()) << real.dump();
    }
    return;
  }
  const Json& errors = real["errors"];
  EXPECT_EQ(errors.empty(), !refused) << real.dump();
  if (run == GitRun::removal) {
    EXPECT_EQ(names_of(real["trashed"]), shape.held_refused || !shape.removal_moves
                                             ? std::vector<std::string>{}
                                             : std::vector<std::string>{repo.home / "wt/a"})
        << real.dump();
  }
  const Json repos = real.value(run == GitRun::prune ? "repos" : "pruned_records", Json::array());
  std::vector<std::string> named;
  for (const auto& one : repos)
    for (const auto& name : names_of(one.value("stale", Json::array()))) named.push_back(name);
  EXPECT_EQ(named, deleted) << real.dump();
  EXPECT_EQ(deleted, refused ? std::vector<std::string>{} : shape.prune_stale) << real.dump();
}

INSTANTIATE_TEST_SUITE_P(EveryShape, RecordShapes,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kRecordShapes)),
                                            ::testing::Values(GitRun::gc, GitRun::prune, GitRun::removal)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, GitRun>>& info) {
                           return std::string(kRecordShapes[std::get<0>(info.param)].name) + "_" +
                                  run_name(std::get<1>(info.param));
                         });

// Where git's gc would stop part way on what it reads (git's fatal error: nothing lost, the
// gc not done), its preview refuses alike, naming the file, and neither run changes
// anything in the git folder.
TEST(WorktreeRecords, TheGcPreviewRefusesWhereTheGcWouldStop) {
  struct Case {
    const char* name;
    std::function<void(ShapeRepo&)> shape;
    const char* named;  // the file named first in the refusal
  };
  static const std::string kMissing = "1234567890123456789012345678901234567890\n";
  auto main_file = [](std::string rel, std::string text, mode_t mode = 0644) {
    return [rel, text, mode](ShapeRepo& r) {
      make_dirs(parent_path(r.app + "/.git/" + rel));
      write_file(r.app + "/.git/" + rel, text);
      testing::give_to_unprivileged(r.home.path());
      set_mode(r.app + "/.git/" + rel, mode);
    };
  };
  const Case cases[] = {
      {"record index empty", [](ShapeRepo& r) { write_file(r.records + "/w/index", ""); }, "worktrees/w/index"},
      {"record HEAD names a missing object", head_of_w(kMissing), "worktrees/w/HEAD"},
      {"HEAD names a missing object", main_file("HEAD", kMissing), "HEAD"},
      {"packed-refs unreadable", main_file("packed-refs", "# pack-refs with: peeled fully-peeled sorted \n", 0),
       "packed-refs"},
      {"packed-refs garbage", main_file("packed-refs", "garbage refs/heads/g\n"), "packed-refs"},
      {"index unreadable", [](ShapeRepo& r) { set_mode(r.app + "/.git/index", 0); }, "index"},
      {"branch ref empty", main_file("refs/heads/empty", ""), "refs/heads/empty"},
      {"branch ref garbage", main_file("refs/heads/garbage", "garbage\n"), "refs/heads/garbage"},
      {"tag names a missing object", main_file("refs/tags/t", kMissing), "refs/tags/t"},
      // A git whose gc cannot keep what nothing reaches packed: it would loosen it all.
      {"git older than cruft packs",
       [](ShapeRepo& r) {
         r.tools.add_script(tools::git_homebrew,
                            "case \"$*\" in *' version') echo 'git version 2.36.1'; exit 0;; esac\n" +
                                testing::exec_real_git());
         testing::give_to_unprivileged(r.tools.root());
       },
       "o git 2.36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeRepo repo(c.shape);
    const auto before = tree_of(repo.app + "/.git");
    auto gc = [&](bool dry_run) {
      return testing::run_unprivileged([&] {
        auto r = run_devtool(repo.home.path(), "git_gc:" + repo.app, dry_run);
        if (!r) return std::string("failed");
        return r->ok ? std::string("ok") : r->output;
      });
    };
    const std::string dry = gc(true);
    EXPECT_TRUE(dry.starts_with(std::string(c.named) + " ") || dry.starts_with(std::string(c.named) + ":")) << dry;
    EXPECT_EQ(gc(false), dry);
    EXPECT_EQ(tree_of(repo.app + "/.git"), before);
  }
}

// The room the files below `dir` take on disk, in bytes (as `du` counts it).
std::uint64_t room_below(const std::string& dir) {
  std::uint64_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st{};
    if (entry.is_regular_file() && ::lstat(entry.path().c_str(), &st) == 0)
      total += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  return total;
}

// What git gc does to a repository whose pack holds a deleted branch's history (its other
// objects loose, as a repository waiting for a gc keeps them), with the repository and
// the user asking for the opposite (no cruft packs, prune at once) and every object aged
// past every expiry: it keeps that history, packed, and the objects take no more room
// than before (git 2.39 by itself takes each such object out of its pack as a file of its
// own, and a repository many times larger is answered ok).
TEST(WorktreeRecords, TheGcKeepsWhatNoRefReachesPackedInNoMoreRoom) {
  std::vector<std::string> history;
  ShapeRepo repo([&history](ShapeRepo& r) {
    const std::string a = r.home / "wt/a";
    auto run = [](const std::string& dir, std::vector<std::string> args) {
      args.insert(args.begin(), {"-c", "safe.directory=*"});
      return std::string(trim(git(dir, std::move(args))));
    };
    const std::string was = run(a, {"rev-parse", "HEAD"});
    run(a, {"checkout", "-q", "-b", "deleted"});
    for (int i = 0; i < 64; ++i) {
      write_file(a + "/history", "commit " + std::to_string(i) + " of a branch deleted since\n");
      run(a, {"add", "history"});
      run(a, {"commit", "-q", "-m", "history " + std::to_string(i)});
      history.push_back(run(a, {"rev-parse", "HEAD"}));
    }
    run(a, {"checkout", "-q", "--detach", was});
    // The branch's objects alone in a pack, the loose copies gone.
    CommandSpec pack{"/bin/sh",
                     {"-c", "/usr/bin/git -c safe.directory='*' rev-list --objects deleted ^" + was +
                                " | /usr/bin/git -c safe.directory='*' pack-objects -q .git/objects/pack/pack >/dev/null"
                                " && /usr/bin/git -c safe.directory='*' prune-packed"},
                     {{"GIT_CONFIG_NOSYSTEM", "1"}, {"LC_ALL", "C"}},
                     r.app};
    auto packed = run_to_exit(pack, std::chrono::seconds(60));
    ASSERT_TRUE(packed && packed->success()) << (packed ? packed->err : packed.error());
    run(r.app, {"branch", "-q", "-D", "deleted"});
    std::filesystem::remove(r.records + "/a/logs/HEAD");
    struct timeval old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(r.app + "/.git/objects"))
      if (entry.is_regular_file()) ::utimes(entry.path().c_str(), old);
    std::ofstream(r.app + "/.git/config", std::ios::app) << "[gc]\n\tcruftPacks = false\n\tpruneExpire = now\n";
    write_file(r.home / ".gitconfig", "[gc]\n\tcruftPacks = false\n\tpruneExpire = now\n");
    testing::give_to_unprivileged(r.home.path());
  });
  ASSERT_EQ(history.size(), 64u);
  for (const auto& oid : history) ASSERT_TRUE(repo.has_object(oid)) << oid;
  ASSERT_FALSE(repo.loose(history.back()));
  const std::uint64_t before = room_below(repo.app + "/.git/objects");
  const std::string got = testing::run_unprivileged([&] {
    auto r = run_devtool(repo.home.path(), "git_gc:" + repo.app, false);
    return r ? to_json(*r).dump() : std::string("failed");
  });
  auto answer = parse_json(got);
  ASSERT_TRUE(answer) << got;
  EXPECT_TRUE(answer->value("ok", false)) << got;
  for (const auto& oid : history) EXPECT_TRUE(repo.has_object(oid)) << oid;
  EXPECT_FALSE(repo.loose(history.front()));
  const std::uint64_t after = room_below(repo.app + "/.git/objects");
  EXPECT_LE(after, before) << "bytes on disk in .git/objects before the gc: " << before << ", after: " << after;
}

// git waits on a FIFO it opens by path until its limit, and a gc stopped there leaves its
// locks (the user's next commit fails): anything in the git folder git may open that is,
// or leads to, neither a file nor a folder refuses every run here, preview and dry run
// alike, before git starts, and nothing in the git folder changes. Its own files (gc.pid,
// MERGE_RR), "info" (grafts), and a link there to a FIFO elsewhere.
TEST(WorktreeRecords, AFifoAmongGitsFilesRefusesEveryRunBeforeGitStarts) {
  struct Case {
    const char* name;
    const char* fifo;   // relative to the git folder
    const char* named;  // the entry the refusal names
  };
  const Case cases[] = {
      {"gc's pid file", "gc.pid", "gc.pid"},
      {"grafts", "info/grafts", "info/grafts"},
      {"rerere's record", "MERGE_RR", "MERGE_RR"},
      {"a link to a FIFO elsewhere", nullptr, "info/exclude"},
  };
  for (const Case& c : cases) {
    for (const GitRun run : {GitRun::gc, GitRun::prune, GitRun::removal}) {
      SCOPED_TRACE(std::string(c.name) + ", " + run_name(run));
      ShapeRepo repo([&c](ShapeRepo& r) {
        const std::string git_dir = r.app + "/.git";
        make_dirs(git_dir + "/rr-cache");  // rerere in use: its gc reads MERGE_RR
        if (c.fifo) {
          ASSERT_EQ(::mkfifo((git_dir + "/" + c.fifo).c_str(), 0644), 0);
        } else {
          ASSERT_EQ(::mkfifo((r.home / "fifo").c_str(), 0644), 0);
          std::filesystem::remove(git_dir + "/info/exclude");
          std::filesystem::create_symlink(r.home / "fifo", git_dir + "/info/exclude");
        }
        testing::give_to_unprivileged(r.home.path());
      });
      const auto before = tree_of(repo.app + "/.git");
      auto answer = [&](bool dry_run) {
        return testing::run_unprivileged([&] {
          switch (run) {
            case GitRun::gc: {
              auto r = run_devtool(repo.home.path(), "git_gc:" + repo.app, dry_run);
              return !r ? std::string("failed") : r->ok ? std::string("ok") : r->output;
            }
            case GitRun::prune: {
              auto r = prune_worktrees_worker({repo.app + "/.git"}, dry_run);
              return !r ? std::string("failed") : r->errors.empty() ? std::string("ok") : r->errors[0];
            }
            case GitRun::removal: {
              auto r = remove_worktrees_core({repo.home / "wt/a"}, false, dry_run);
              return !r                   ? std::string("failed")
                     : !r->errors.empty() ? r->errors[0]
                     : !r->rejected.empty() ? r->rejected[0].message
                                            : std::string("ok");
            }
          }
          return std::string("failed");
        });
      };
      const std::string dry = answer(true);
      const std::string refusal = std::string(c.named) + " " + std::string(kNotPlainFile);
      // A run that is not refused would wait on the FIFO until its limit.
      if (dry.find(refusal) == std::string::npos) {
        ADD_FAILURE() << "not refused: " << dry;
        continue;
      }
      EXPECT_EQ(answer(false), dry);
      EXPECT_EQ(tree_of(repo.app + "/.git"), before);
      EXPECT_TRUE(std::filesystem::exists(repo.home / "wt/a"));
    }
  }
}

// Fails the git runs given `arg` as stopped at their limit, having left the lock files
// `locks` (relative to `git_dir`) as a git killed there does.
class StopLeavingLocks : public ToolRunHook {
 public:
  StopLeavingLocks(std::string arg, std::string git_dir, std::vector<std::string> locks)
      : arg_(std::move(arg)), git_dir_(std::move(git_dir)), locks_(std::move(locks)) {
    set_tool_run_hook_for_tests(this);
  }
  ~StopLeavingLocks() override { set_tool_run_hook_for_tests(nullptr); }
  InjectedRun on_run(const CommandSpec& command) override {
    if (std::find(command.args.begin(), command.args.end(), arg_) == command.args.end()) return InjectedRun::none;
    for (const auto& lock : locks_) write_file(git_dir_ + "/" + lock, "");
    return InjectedRun::time_out;
  }

 private:
  std::string arg_, git_dir_;
  std::vector<std::string> locks_;
};

// A git run stopped at its limit leaves its lock files, on which the user's next git run
// there fails: the answer names those that were not there before it started (a lock
// already there is not git's of this run), beside the failure, whose kind stays a time-out.
TEST(WorktreeRecords, ARunStoppedAtItsLimitNamesTheLocksItLeft) {
  for (const GitRun run : {GitRun::gc, GitRun::prune, GitRun::removal}) {
    SCOPED_TRACE(run_name(run));
    ShapeRepo repo([](ShapeRepo& r) {
      write_file(r.app + "/.git/refs/heads/older.lock", "");
      testing::give_to_unprivileged(r.home.path());
    });
    const std::string git_dir = *canonical_path(repo.app + "/.git");
    const std::vector<std::string> left = {"gc.pid.lock", "refs/heads/main.lock", "logs/refs/heads/main.lock"};
    const std::string got = testing::run_unprivileged([&] {
      StopLeavingLocks stop(run == GitRun::gc ? "gc" : "prune", git_dir, left);
      switch (run) {
        case GitRun::gc: {
          auto r = run_devtool(repo.home.path(), "git_gc:" + repo.app, false);
          return r ? to_json(*r).dump() : std::string("failed");
        }
        case GitRun::prune: {
          auto r = prune_worktrees_worker({repo.app + "/.git"}, false);
          return r ? to_json(*r).dump() : std::string("failed");
        }
        case GitRun::removal: {
          auto r = remove_worktrees_core({repo.home / "wt/a"}, false, false);
          return r ? to_json(*r).dump() : std::string("failed");
        }
      }
      return std::string("failed");
    });
    auto answer = parse_json(got);
    ASSERT_TRUE(answer) << got;
    std::vector<std::string> named = names_of(answer->value("locks_left", Json::array()));
    std::sort(named.begin(), named.end());
    std::vector<std::string> expected;
    for (const auto& lock : left) expected.push_back(git_dir + "/" + lock);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected) << got;
    if (run == GitRun::gc) {
      EXPECT_FALSE(answer->value("ok", true)) << got;
      EXPECT_EQ((*answer)["reason"].value("kind", ""), "timed_out") << got;
      for (const auto& path : expected) EXPECT_NE(answer->value("output", "").find(path), std::string::npos) << got;
    } else {
      ASSERT_EQ((*answer)["errors"].size(), 1u) << got;
      EXPECT_NE((*answer)["errors"][0].get<std::string>().find("sem resposta em 30s"), std::string::npos) << got;
    }
  }
}

// A real prune git fails on once it has taken a record away (here a git that fails after
// its prune) names that record all the same, beside git's failure: the prune's and the
// removal's.
TEST(WorktreeRecords, ARealPruneGitFailsOnStillNamesWhatItTookAway) {
  for (const GitRun run : {GitRun::prune, GitRun::removal}) {
    SCOPED_TRACE(run_name(run));
    ShapeRepo repo({});
    repo.tools.add_script(tools::git_homebrew, "case \"$*\" in *'worktree prune -v') '" + testing::real_git() +
                                                   "' \"$@\"; echo 'fatal: failed after' >&2; exit 1;; esac\n" +
                                                   testing::exec_real_git());
    const std::string got = testing::run_unprivileged([&] {
      if (run == GitRun::prune) {
        auto r = prune_worktrees_worker({repo.app + "/.git"}, false);
        return r ? to_json(*r).dump() : std::string("failed");
      }
      auto r = remove_worktrees_core({repo.home / "wt/a"}, false, false);
      return r ? to_json(*r).dump() : std::string("failed");
    });
    auto report = parse_json(got);
    ASSERT_TRUE(report) << got;
    const std::vector<std::string> left = run == GitRun::prune ? std::vector<std::string>{"a", "w"}
                                                               : std::vector<std::string>{"w"};
    EXPECT_EQ(repo.record_names(), left) << got;
    ASSERT_EQ((*report)["errors"].size(), 1u) << got;
    EXPECT_TRUE((*report)["errors"][0].get<std::string>().ends_with("fatal: failed after")) << got;
    const Json repos = (*report)[run == GitRun::prune ? "repos" : "pruned_records"];
    ASSERT_EQ(repos.size(), 1u) << got;
    EXPECT_EQ(names_of(repos[0]["stale"]), std::vector<std::string>{"gone"}) << got;
  }
}

}  // namespace
}  // namespace nimbra
