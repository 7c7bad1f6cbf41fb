#include "engine/system/optimize.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>

#include "base/testing/fixture.h"
#include "engine/core/app_data.h"
#include "engine/core/error.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/system/figures.h"
#include "engine/trash/history.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"
#include "platform/file_reads.h"

namespace nimbra {

void PrintTo(const OptimizeResult& r, std::ostream* os) {
  *os << "{" << r.id << ", " << r.outcome << ", " << r.detail.value_or("null") << ", " << r.trashed.size() << " trashed}";
}

namespace {

using testing::make_dirs;
using testing::write_file;

std::string agent_plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>Label</key><string>x</string>" + body + "</dict></plist>\n";
}

void set_mtime(const std::string& path, std::int64_t secs) {
  struct timespec times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string canonical_home(const testing::TempHome& home) { return *canonical_path(home.path()); }

TEST(BlockedReason, Rules) {
  struct Case {
    OptimizeEnv env;
    std::optional<std::string> launch_services, dns;
  };
  const Case cases[] = {
      {{true, 29, false, false, {}}, "low_battery", std::nullopt},
      {{true, 30, false, false, {}}, std::nullopt, std::nullopt},
      {{false, 5, false, false, {}}, std::nullopt, std::nullopt},       // on AC any percent is fine
      {{true, std::nullopt, false, false, {}}, "power_unread", std::nullopt},  // on battery, level not read
      {{false, std::nullopt, false, false, {"power"}}, "power_unread", std::nullopt},
      {{false, 80, false, false, {"pressure"}}, "pressure_unread", std::nullopt},
      {{false, 80, false, false, {"vpn"}}, std::nullopt, "vpn_unread"},
      {{true, 10, false, false, {"pressure", "vpn"}}, "low_battery", "vpn_unread"},  // a reading made names its block
      {{false, 80, false, true, {}}, "memory_pressure", std::nullopt},
      {{true, 10, false, true, {}}, "low_battery", std::nullopt},       // both: the battery is named
      {{false, 80, true, false, {}}, std::nullopt, "vpn_active"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocked_reason("launch_services", c.env), c.launch_services);
    EXPECT_EQ(blocked_reason("dns_flush", c.env), c.dns);
    for (std::string_view other : {"quick_look", "ds_store_network", "broken_agents", "saved_state", "dock_refresh"})
      EXPECT_EQ(blocked_reason(other, c.env), std::nullopt);
  }
}

TEST(AppleScriptEscape, QuotesAndBackslashes) {
  EXPECT_EQ(applescript_escape(R"(a "b" c)"), R"(a \"b\" c)");
  EXPECT_EQ(applescript_escape(R"(a\b)"), R"(a\\b)");
  EXPECT_EQ(applescript_escape(R"(\")"), R"(\\\")");
  EXPECT_EQ(applescript_escape("plain"), "plain");
}

constexpr std::string_view kServicesHeading = "Available network connection services in the current set (*=enabled):\n";

// The guards' readings of a Mac on AC power, without a VPN, memory at ease: for the tests of
// what the tasks do once their guards let them.
void guards_read_clear(testing::StandInTools& tools) {
  tools.add(tools::pmset, "Now drawing from 'AC Power'\n");
  tools.add(tools::scutil, kServicesHeading);
  tools.add(tools::vm_stat, "");
  tools.add(tools::sysctl, "1\n");
}

TEST(ProbeOptimizeEnv, FromTheTools) {
  testing::TempHome home;
  testing::StandInTools tools;
  tools.add(tools::pmset, "Now drawing from 'Battery Power'\n -InternalBattery-0\t29%; discharging;\n");
  tools.add(tools::scutil, std::string(kServicesHeading) + "* (Connected)      ABC VPN \"Work\" [VPN:x]\n");
  tools.add(tools::vm_stat, "");  // the macOS memory tools: the pressure comes from sysctl
  tools.add(tools::sysctl, "4\n");
  OptimizeEnv env = probe_optimize_env();
  EXPECT_TRUE(env.on_battery);
  EXPECT_EQ(env.battery_percent, 29);
  EXPECT_TRUE(env.vpn_connected);
  EXPECT_TRUE(env.memory_pressure_critical);
  EXPECT_TRUE(env.unread.empty());
  // A level that does not read as a number is a pressure not read, not a normal one.
  for (auto [level, critical, read] : {std::tuple{"2\n", false, true}, {"x", false, false}, {"+4", true, true}, {"", false, false}}) {
    tools.add(tools::sysctl, level);
    env = probe_optimize_env();
    EXPECT_EQ(env.memory_pressure_critical, critical) << level;
    EXPECT_EQ(env.unread, read ? std::vector<std::string>{} : std::vector<std::string>{"pressure"}) << level;
  }
}

// A tool that fails or prints something else than its report leaves the neutral value and
// names the reading as not made: a VPN that could not be checked is not a VPN found off.
TEST(ProbeOptimizeEnv, FailingOrGarbledToolsAreReadingsNotMade) {
  testing::TempHome home;
  struct Case {
    std::string_view tool;
    std::string out;
    int code;
    std::vector<std::string> unread;
  };
  const Case cases[] = {
      {tools::scutil, std::string(kServicesHeading) + "* (Connected) x\n", 1, {"vpn"}},
      {tools::scutil, "* (Connected) x\n", 0, {"vpn"}},  // no heading: not the list
      {tools::scutil, "", 0, {"vpn"}},
      {tools::pmset, "Now drawing from 'Battery Power'\n 10%", 1, {"power"}},
      {tools::pmset, "Battery Power 10%\n", 0, {"power"}},
      {tools::sysctl, "4\n", 1, {"pressure"}},
  };
  for (const auto& c : cases) {
    testing::StandInTools tools;
    tools.add(tools::pmset, "Now drawing from 'AC Power'\n");
    tools.add(tools::scutil, kServicesHeading);
    tools.add(tools::vm_stat, "");
    tools.add(tools::sysctl, "1\n");
    tools.add(c.tool, c.out, c.code);
    OptimizeEnv env = probe_optimize_env();
    EXPECT_EQ(env.unread, c.unread) << c.tool << ": " << c.out;
    EXPECT_FALSE(env.vpn_connected || env.on_battery || env.memory_pressure_critical) << c.tool;
    EXPECT_EQ(env.battery_percent, std::nullopt) << c.tool;
  }
}

// The maintenance screen and the status read the memory pressure from one source: the
// macOS tool where the macOS memory report is, the kernel's own figures elsewhere. Each world
// below makes the two sources disagree; the status's breakdown and the probe must not.
TEST(ProbeOptimizeEnv, ReadsTheMemoryPressureWhereTheStatusDoes) {
  testing::TempHome home;
  struct World {
    const char* name;
    bool vm_stat;
    std::optional<std::string> sysctl;  // its answer; none: it fails
    bool kernel_critical;               // the platform's pressure figures say critical
    std::optional<MemoryPressure> want;
  };
  const World worlds[] = {
      {"macOS tools, sysctl fails", true, std::nullopt, true, std::nullopt},
      {"macOS tools, sysctl answers", true, "1\n", true, MemoryPressure::Normal},
      {"no memory report, sysctl answers", false, "1\n", true, MemoryPressure::Critical},
      {"no memory report, no kernel figures", false, "4\n", false, std::nullopt},
  };
  for (const auto& w : worlds) {
    testing::StandInTools tools;
    if (w.vm_stat) tools.add(tools::vm_stat, "Mach Virtual Memory Statistics: (page size of 4096 bytes)\nPages free: 10.\n");
    if (w.sysctl) tools.add(tools::sysctl, *w.sysctl);
    else tools.add(tools::sysctl, "", 1);
    write_file(tools.root() + "/proc/meminfo",
               "MemTotal: 1000000 kB\nAnonPages: 100000 kB\nShmem: 0 kB\nCached: 200000 kB\n"
               "KernelStack: 1000 kB\nPageTables: 1000 kB\nSUnreclaim: 8000 kB\n");
    if (w.kernel_critical)
      write_file(tools.root() + "/proc/pressure/memory",
                 "some avg10=50.00 avg60=0 avg300=0 total=1\nfull avg10=20.00 avg60=0 avg300=0 total=1\n");
    auto memory = memory_breakdown(1'024'000'000);
    ASSERT_TRUE(memory) << w.name;
    EXPECT_EQ(memory->pressure, w.want) << w.name;
    OptimizeEnv env = probe_optimize_env();
    EXPECT_EQ(env.memory_pressure_critical, w.want == MemoryPressure::Critical) << w.name;
    const bool unread = std::find(env.unread.begin(), env.unread.end(), "pressure") != env.unread.end();
    EXPECT_EQ(unread, !w.want.has_value()) << w.name;
  }
}

TEST(BrokenLaunchAgents, FixtureAgents) {
  testing::TempHome home;
  const std::string dir = home / "Library/LaunchAgents";
  make_dirs(dir);
  write_file(dir + "/b.missing-program.plist", agent_plist("<key>Program</key><string>/nonexistent/tool</string>"));
  write_file(dir + "/a.missing-args.plist",
             agent_plist("<key>ProgramArguments</key><array><string>/gone/app</string><string>-x</string></array>"));
  write_file(dir + "/c.exists.plist", agent_plist("<key>Program</key><string>/bin/sh</string>"));
  write_file(dir + "/d.relative.plist", agent_plist("<key>Program</key><string>tool</string>"));
  write_file(dir + "/e.empty-args.plist", agent_plist("<key>ProgramArguments</key><array/>"));
  write_file(dir + "/f.args-not-text.plist",
             agent_plist("<key>ProgramArguments</key><array><integer>1</integer></array>"));
  write_file(dir + "/g.not-a-plist.plist", "garbage");
  write_file(dir + "/h.wrong-ext.plist.bak", agent_plist("<key>Program</key><string>/nonexistent</string>"));
  write_file(dir + "/i.root-array.plist", "<plist version=\"1.0\"><array/></plist>");
  // Program wins over ProgramArguments.
  write_file(dir + "/j.program-wins.plist",
             agent_plist("<key>Program</key><string>/bin/sh</string><key>ProgramArguments</key>"
                         "<array><string>/gone</string></array>"));
  ASSERT_EQ(::symlink((dir + "/b.missing-program.plist").c_str(), (dir + "/k.link.plist").c_str()), 0);
  make_dirs(dir + "/l.folder.plist");
  // A program that cannot be looked at (a loop of links answers ELOOP) may well be there.
  ASSERT_EQ(::symlink((home / "loop").c_str(), (home / "loop").c_str()), 0);
  write_file(dir + "/m.program-unreadable.plist", agent_plist("<key>Program</key><string>" + home / "loop" + "</string>"));
  write_file(dir + "/n.under-a-file.plist", agent_plist("<key>Program</key><string>/bin/sh/tool</string>"));

  // Names that are no file: a link that leads nowhere, a loop of links, a pipe.
  ASSERT_EQ(::symlink((dir + "/gone").c_str(), (dir + "/o.dangling.plist").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/p.loop.plist").c_str(), (dir + "/p.loop.plist").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/q.pipe.plist").c_str(), 0644), 0);

  std::vector<std::string> unread;
  EXPECT_EQ(broken_launch_agents(home.path(), &unread),
            (std::vector<std::string>{dir + "/a.missing-args.plist", dir + "/b.missing-program.plist",
                                      dir + "/n.under-a-file.plist"}));
  // What was not judged is named, never passed by: the program not looked at, and every
  // agent's name that is no file (links are not followed).
  std::sort(unread.begin(), unread.end());
  EXPECT_EQ(unread, (std::vector<std::string>{dir + "/k.link.plist", dir + "/l.folder.plist",
                                              dir + "/m.program-unreadable.plist", dir + "/o.dangling.plist",
                                              dir + "/p.loop.plist", dir + "/q.pipe.plist"}));
  EXPECT_TRUE(broken_launch_agents(home / "nowhere").empty());
}

// An agent's name that is a link leading nowhere, a loop of links or a pipe is named by the
// status as not checked; a run asked for it leaves it and fails the task for it (never "ok"),
// while the broken agent beside it moves.
TEST(RunOptimizeRecorded, AnAgentNameThatIsNoFileIsNamedNotPassedBy) {
  const std::pair<const char*, int (*)(const std::string&)> shapes[] = {
      {"dangling link", [](const std::string& at) { return ::symlink((at + ".gone").c_str(), at.c_str()); }},
      {"link loop", [](const std::string& at) { return ::symlink(at.c_str(), at.c_str()); }},
      {"pipe", [](const std::string& at) { return ::mkfifo(at.c_str(), 0644); }},
  };
  for (const auto& [name, make] : shapes) {
    SCOPED_TRACE(name);
    testing::TempHome home;
    testing::StandInTools tools;
    const std::string base = canonical_home(home);
    make_dirs(base + "/.Trash");
    const std::string agents = base + "/Library/LaunchAgents";
    write_file(agents + "/broken.plist", agent_plist("<key>Program</key><string>/nonexistent/x</string>"));
    const std::string odd = agents + "/odd.plist";
    ASSERT_EQ(make(odd), 0);
    auto status = optimize_status_worker();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->tasks[3].items, std::vector<std::string>{agents + "/broken.plist"});
    EXPECT_EQ(to_json(*status)["tasks"][3]["unread"], Json(std::vector<std::string>{odd}));
    for (bool dry_run : {true, false}) {
      auto run = run_optimize_recorded({"broken_agents"}, {odd, agents + "/broken.plist"}, dry_run);
      ASSERT_TRUE(run);
      const std::vector<std::string> moved = dry_run ? std::vector<std::string>{} : std::vector<std::string>{agents + "/broken.plist"};
      EXPECT_EQ(run->results, (std::vector<OptimizeResult>{
                                  {"broken_agents", "error", odd, moved, FailureReason{ReasonKind::not_read}, {odd}}}))
          << (dry_run ? "dry run" : "real run");
    }
    struct stat st;
    EXPECT_EQ(::lstat(odd.c_str(), &st), 0);
  }
}

// A program on a disk that is not connected is out of reach, not missing: its agent is never
// offered for the Trash. On a volume the mount table shows, a missing program is missing.
TEST(BrokenLaunchAgents, AProgramOnAVolumeNotMountedIsNotMissing) {
  struct Case {
    const char* name;
    bool table;  // the mount table can be read
    const char* program;
    bool broken;
  };
  const Case cases[] = {
      {"a mounted volume", true, "/Volumes/Disk/bin/gone", true},
      {"a volume not mounted", true, "/Volumes/Gone/bin/tool", false},
      {"a folder of /Volumes that is no mount", true, "/Volumes/Plain/bin/tool", false},
      {"no mount table", false, "/Volumes/Disk/bin/gone", false},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    testing::StandInTools tools;
    make_dirs(tools.root() + "/Volumes/Disk");
    make_dirs(tools.root() + "/Volumes/Plain");
    if (c.table)
      write_file(tools.root() + "/proc/self/mounts", "/dev/vda / ext4 rw 0 0\n/dev/disk2s1 " + tools.root() +
                                                         "/Volumes/Disk apfs rw 0 0\n");
    const std::string dir = home / "Library/LaunchAgents";
    make_dirs(dir);
    write_file(dir + "/a.plist", agent_plist(std::string("<key>Program</key><string>") + c.program + "</string>"));
    std::vector<std::string> unread;
    EXPECT_EQ(broken_launch_agents(home.path(), &unread),
              c.broken ? std::vector<std::string>{dir + "/a.plist"} : std::vector<std::string>{})
        << c.name;
    // Not judged is said: the status names the agent as not checked.
    EXPECT_EQ(unread, c.broken ? std::vector<std::string>{} : std::vector<std::string>{dir + "/a.plist"}) << c.name;
    auto status = optimize_status_worker();
    ASSERT_TRUE(status) << c.name;
    const Json broken_agents = to_json(*status)["tasks"][3];
    ASSERT_EQ(broken_agents["id"], "broken_agents");
    EXPECT_EQ(broken_agents.contains("unread"), !c.broken) << c.name;
  }
}

// A program that could not be looked at (a folder on its way the user may not enter) may
// well be there: its agent is not broken, and is never offered for the Trash.
TEST(BrokenLaunchAgents, AProgramNotLookedAtIsNoMissingOne) {
  testing::TempHome home;
  testing::TempDir closed;
  const std::string dir = home / "Library/LaunchAgents";
  make_dirs(dir);
  make_dirs(closed / "bin");
  write_file(closed / "bin/tool", "#!/bin/sh\n");
  write_file(dir + "/a.closed.plist", agent_plist("<key>Program</key><string>" + closed / "bin/tool" + "</string>"));
  write_file(dir + "/b.gone.plist", agent_plist("<key>Program</key><string>" + closed / "bin/gone" + "</string>"));
  // The temporary home and the folders in it, open to the user the test runs as.
  const std::string top = parent_path(home.path());
  for (std::string path = dir; path.size() >= top.size(); path = parent_path(path)) ::chmod(path.c_str(), 0755);
  for (const char* file : {"/a.closed.plist", "/b.gone.plist"}) ::chmod((dir + file).c_str(), 0644);
  ::chmod(closed.path().c_str(), 0700);
  const std::string got = testing::run_unprivileged([&] {
    std::string out;
    for (const auto& path : broken_launch_agents(home.path())) out += path + "\n";
    return out;
  });
  EXPECT_EQ(got, "");
  // Where the folder can be entered, the missing program is missing.
  ::chmod(closed.path().c_str(), 0755);
  EXPECT_EQ(testing::run_unprivileged([&] {
              std::string out;
              for (const auto& path : broken_launch_agents(home.path())) out += path + "\n";
              return out;
            }),
            dir + "/b.gone.plist\n");
}

TEST(StaleSavedStates, ThirtyDays) {
  testing::TempHome home;
  const std::string dir = home / "Library/Saved Application State";
  const std::uint64_t now = 100'000'000;
  const std::int64_t cutoff = static_cast<std::int64_t>(now) - 2'592'000;
  for (auto [name, mtime] : {std::pair{"com.old.savedState", cutoff - 5}, {"com.edge.savedState", cutoff},
                             {"com.new.savedState", cutoff + 1}, {"com.other.plist", cutoff - 5}}) {
    make_dirs(dir + "/" + name);
    set_mtime(dir + "/" + name, mtime);
  }
  write_file(dir + "/com.file.savedState", "");
  set_mtime(dir + "/com.file.savedState", cutoff - 5);
  // A name that is no folder (a link is not followed): a pipe, a link that leads nowhere.
  ASSERT_EQ(::mkfifo((dir + "/com.pipe.savedState").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((dir + "/gone").c_str(), (dir + "/com.link.savedState").c_str()), 0);
  std::vector<std::string> unread;
  EXPECT_EQ(stale_saved_states(home.path(), now, &unread),
            (std::vector<std::string>{dir + "/com.edge.savedState", dir + "/com.old.savedState"}));
  // Each is named as not checked, never passed by.
  std::sort(unread.begin(), unread.end());
  EXPECT_EQ(unread, (std::vector<std::string>{dir + "/com.file.savedState", dir + "/com.link.savedState",
                                              dir + "/com.pipe.savedState"}));
  // A clock before the 30 days: only times at the epoch count.
  EXPECT_TRUE(stale_saved_states(home.path(), 5).empty());
}

TEST(OptimizeStatusWorker, TasksInOrderWithItems) {
  testing::TempHome home;
  testing::StandInTools tools;
  tools.add(tools::pmset, "Now drawing from 'Battery Power'\n 12%;");
  const std::string agents = canonical_home(home) + "/Library/LaunchAgents";
  make_dirs(agents);
  write_file(agents + "/x.plist", agent_plist("<key>Program</key><string>/nonexistent/x</string>"));
  auto status = optimize_status_worker();
  ASSERT_TRUE(status);
  const std::string json = to_json_text(to_json(*status));
  // No scutil and no sysctl here, nor the platform's pressure figures: the flush waits for its VPN reading.
  EXPECT_EQ(json, R"({"env":{"on_battery":true,"battery_percent":12,"vpn_connected":false,"memory_pressure_critical":false,)"
                  R"("unread":["vpn","pressure"]},)"
                  R"("tasks":[{"id":"quick_look","admin":false,"blocked":null,"items":[]},)"
                  R"({"id":"launch_services","admin":false,"blocked":"low_battery","items":[]},)"
                  R"({"id":"ds_store_network","admin":false,"blocked":null,"items":[]},)"
                  R"({"id":"broken_agents","admin":false,"blocked":null,"items":[")" + agents + R"(/x.plist"]},)"
                  R"({"id":"saved_state","admin":false,"blocked":null,"items":[]},)"
                  R"({"id":"dock_refresh","admin":false,"blocked":null,"items":[]},)"
                  R"({"id":"dns_flush","admin":true,"blocked":"vpn_unread","items":[]}]})");
}

TEST(RunOptimizeTasks, OrderUnknownIdsAndDryRun) {
  testing::TempHome home;
  testing::StandInTools tools;
  guards_read_clear(tools);
  tools.add(tools::scutil, std::string(kServicesHeading) + "* (Connected) vpn");
  auto run = run_optimize_tasks({"dns_flush", "nope", "quick_look", "launch_services"}, {}, true);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->dry_run);
  // A blocked flush is skipped where it stands; one that runs waits for the end.
  EXPECT_EQ(run->results, (std::vector<OptimizeResult>{{"dns_flush", "skipped", "vpn_active", {}},
                                                       {"quick_look", "ok", std::nullopt, {}},
                                                       {"launch_services", "ok", std::nullopt, {}}}));
  EXPECT_EQ(run->total_bytes, 0u);
  EXPECT_TRUE(tools.calls(tools::qlmanage).empty());  // a dry run runs nothing
  tools.add(tools::scutil, kServicesHeading);
  run = run_optimize_tasks({"dns_flush", "quick_look"}, {}, true);
  EXPECT_EQ(run->results.back(), (OptimizeResult{"dns_flush", "ok", std::nullopt, {}}));
  EXPECT_EQ(run->results.front().id, "quick_look");
  run = run_optimize_tasks({}, {}, false);
  EXPECT_TRUE(run->results.empty());
  EXPECT_EQ(run->total_bytes, 0u);
}

// A guard whose reading failed holds its task, in the status and in a run, dry or real:
// the task never runs on a neutral value standing in for the reading.
TEST(RunOptimizeTasks, AGuardNotReadHoldsItsTask) {
  struct Case {
    std::string_view tool;
    std::string_view task;
    std::string_view blocked;
    std::string_view runner;  // the program the task would start
  };
  const Case cases[] = {
      {tools::pmset, "launch_services", "power_unread", tools::lsregister},
      {tools::sysctl, "launch_services", "pressure_unread", tools::lsregister},
      {tools::scutil, "dns_flush", "vpn_unread", tools::osascript},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    testing::StandInTools tools;
    tools.add(tools::pmset, "Now drawing from 'AC Power'\n");
    tools.add(tools::scutil, kServicesHeading);
    tools.add(tools::vm_stat, "");
    tools.add(tools::sysctl, "1\n");
    tools.add(tools::lsregister, "");
    tools.add(tools::osascript, "");
    tools.add(c.tool, "", 1);
    auto status = optimize_status_worker();
    ASSERT_TRUE(status) << c.tool;
    for (const auto& t : status->tasks) {
      if (t.id == c.task) {
        EXPECT_EQ(t.blocked, std::string(c.blocked)) << c.tool;
      }
    }
    for (bool dry : {true, false}) {
      auto run = run_optimize_tasks({std::string(c.task)}, {}, dry);
      ASSERT_TRUE(run) << c.tool;
      EXPECT_EQ(run->results, (std::vector<OptimizeResult>{{std::string(c.task), "skipped", std::string(c.blocked), {}}}))
          << c.tool << (dry ? " (dry run)" : "");
    }
    EXPECT_TRUE(tools.calls(c.runner).empty()) << c.tool;
  }
}

// Without pmset the battery is read from the system's supplies. A battery folder that
// cannot be read is power not read, not the mains: at 3 % the Launch Services rebuild is
// held either way, never run.
TEST(RunOptimizeTasks, ABatteryFolderNotReadHoldsTheRebuild) {
  struct FailBeneath : reads::ReadHook {
    std::string below;
    int on_read(reads::Read, const std::string& path) override {
      return !below.empty() && (path == below || path.starts_with(below + "/")) ? EACCES : 0;
    }
  };
  testing::TempHome home;
  testing::StandInTools tools;
  tools.add(tools::scutil, kServicesHeading);
  tools.add(tools::vm_stat, "");
  tools.add(tools::sysctl, "1\n");
  tools.add(tools::lsregister, "");
  const std::string supplies = tools.root() + "/sys/class/power_supply";
  testing::write_file(supplies + "/AC/type", "Mains\n");
  testing::write_file(supplies + "/AC/online", "0\n");
  testing::write_file(supplies + "/BAT0/type", "Battery\n");
  testing::write_file(supplies + "/BAT0/capacity", "3\n");
  testing::write_file(supplies + "/BAT0/status", "Discharging\n");
  FailBeneath hook;
  reads::set_read_hook_for_tests(&hook);
  for (const char* below : {"", "/BAT0", "/BAT0/capacity", "/AC"}) {
    hook.below = *below ? supplies + below : "";
    const char* blocked = *below ? "power_unread" : "low_battery";
    auto status = optimize_status_worker();
    ASSERT_TRUE(status) << below;
    for (const auto& t : status->tasks) {
      if (t.id == "launch_services") {
        EXPECT_EQ(t.blocked, std::string(blocked)) << below;
      }
    }
    for (bool dry : {true, false}) {
      auto run = run_optimize_tasks({"launch_services"}, {}, dry);
      ASSERT_TRUE(run) << below;
      EXPECT_EQ(run->results, (std::vector<OptimizeResult>{{"launch_services", "skipped", blocked, {}}}))
          << below << (dry ? " (dry run)" : "");
    }
  }
  reads::set_read_hook_for_tests(nullptr);
  EXPECT_TRUE(tools.calls(tools::lsregister).empty());
}

TEST(RunOptimizeTasks, CommandTasks) {
  testing::TempHome home;
  testing::StandInTools tools;
  guards_read_clear(tools);
  tools.add(tools::qlmanage, "");
  tools.add(tools::lsregister, "", 3, "  lsregister: refused  \n");
  tools.add(tools::defaults, "", 1, "first failed\n");
  auto run = run_optimize_tasks({"quick_look", "launch_services", "ds_store_network"}, {}, false);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->results, (std::vector<OptimizeResult>{{"quick_look", "ok", std::nullopt, {}},
                                                       {"launch_services", "error", "lsregister: refused", {},
                                                        FailureReason{ReasonKind::tool_failed, "lsregister"}},
                                                       {"ds_store_network", "error", "first failed", {},
                                                        FailureReason{ReasonKind::tool_failed, "defaults"}}}));
  EXPECT_EQ(tools.calls(tools::qlmanage), (std::vector<std::string>{"-r\tcache\t", "-r\t"}));
  EXPECT_EQ(tools.calls(tools::lsregister), (std::vector<std::string>{"-r\t-domain\tlocal\t-domain\tuser\t"}));
  // The second "defaults" is not run after the first failed.
  EXPECT_EQ(tools.calls(tools::defaults),
            (std::vector<std::string>{"write\tcom.apple.desktopservices\tDSDontWriteNetworkStores\t-bool\ttrue\t"}));
}

TEST(RunOptimizeTasks, AMissingToolIsNamedInTheAnswer) {
  testing::TempHome home;
  testing::StandInTools tools;  // no qlmanage among them
  guards_read_clear(tools);
  tools.add(tools::lsregister, "");
  auto run = run_optimize_tasks({"quick_look", "launch_services"}, {}, false);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->results.size(), 2u);
  EXPECT_EQ(run->results[0].detail, CoreError::os_error_text(ENOENT));  // the raw words stay for details
  EXPECT_EQ(run->results[0].reason, (FailureReason{ReasonKind::tool_unavailable, "qlmanage"}));
  EXPECT_EQ(to_json_text(to_json(*run)),
            R"({"dry_run":false,"results":[{"id":"quick_look","outcome":"error","detail":")" +
                CoreError::os_error_text(ENOENT) +
                R"(","trashed":[],"reason_kind":"tool_unavailable","tool":"qlmanage"},)"
                R"({"id":"launch_services","outcome":"ok","detail":null,"trashed":[],"reason_kind":null,"tool":null}],)"
                R"("total_bytes":0})");
}

TEST(RunOptimizeTasks, DockRestartOnlyOurs) {
  testing::TempHome home;
  testing::StandInTools tools;
  const std::string uid = std::to_string(::getuid());
  // pgrep finding nothing exits 1: no Dock to restart is fine.
  tools.add(tools::pgrep, "", 1);
  auto run = run_optimize_tasks({"dock_refresh"}, {}, false);
  EXPECT_EQ(run->results, (std::vector<OptimizeResult>{{"dock_refresh", "ok", std::nullopt, {}}}));
  EXPECT_EQ(tools.calls(tools::pgrep), (std::vector<std::string>{"-x\tDock\t-U\t" + uid + "\t"}));

  tools.add(tools::pgrep, "12\n 13 \n");
  tools.add_script(tools::kill, "[ \"$1\" = 13 ] && { echo 'no such process' >&2; exit 1; }; exit 0\n");
  run = run_optimize_tasks({"dock_refresh"}, {}, false);
  EXPECT_EQ(run->results, (std::vector<OptimizeResult>{
                              {"dock_refresh", "error", "no such process", {}, FailureReason{ReasonKind::tool_failed, "kill"}}}));
  EXPECT_EQ(tools.calls(tools::kill), (std::vector<std::string>{"12\t", "13\t"}));

  // A line that is no process id is no list of whom to restart: nothing is signalled.
  tools.add(tools::pgrep, "12\n13 x9\n");
  run = run_optimize_tasks({"dock_refresh"}, {}, false);
  EXPECT_EQ(run->results, (std::vector<OptimizeResult>{{"dock_refresh", "error", "pgrep: resposta ilegível", {},
                                                         FailureReason{ReasonKind::not_read, "pgrep"}}}));
  EXPECT_EQ(tools.calls(tools::kill).size(), 2u);
}

// A pgrep that cannot run or answer leaves the Dock as it was: the restart is an error
// with the reason, and no kill is tried.
TEST(RunOptimizeTasks, DockRestartWithoutAnAnsweringPgrepIsAnError) {
  testing::TempHome home;
  struct Case {
    const char* name;
    std::optional<std::string> pgrep;  // its body; nothing: no pgrep at all
    bool hangs;
    std::string detail;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false, CoreError::os_error_text(ENOENT)},
      {"hanging", std::nullopt, true, "sem resposta em 0s"},
      {"fails", std::string("echo 'pgrep: cannot read the process table' >&2; exit 3"), false,
       "pgrep: cannot read the process table"},
      {"killed by a signal", std::string("kill -KILL $$"), false, "signal: 9 (SIGKILL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StandInTools tools;
    if (c.hangs) tools.add_hanging(tools::pgrep);
    if (c.pgrep) tools.add_script(tools::pgrep, *c.pgrep);
    tools.add(tools::kill, "");
    cap_time_limit_for_tests(system_path(tools::pgrep), std::chrono::milliseconds(300));
    auto run = run_optimize_tasks({"dock_refresh"}, {}, false);
    cap_time_limit_for_tests(system_path(tools::pgrep), std::nullopt);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->results.size(), 1u);
    EXPECT_EQ(run->results[0].outcome, "error");
    ASSERT_TRUE(run->results[0].detail);
    EXPECT_TRUE(run->results[0].detail->starts_with(c.detail)) << *run->results[0].detail;
    EXPECT_TRUE(tools.calls(tools::kill).empty());
  }
}

TEST(RunOptimizeTasks, DnsFlushThroughTheAdministratorShell) {
  testing::TempHome home;
  testing::StandInTools tools;
  guards_read_clear(tools);
  const std::string flush =
      "/usr/bin/dscacheutil -flushcache; for p in $(/usr/bin/pgrep -x mDNSResponder); do /bin/kill -HUP \\\"$p\\\"; done";
  tools.add(tools::osascript, "");
  auto run = run_optimize_tasks({"dns_flush", "dns_flush"}, {}, false);
  EXPECT_EQ(run->results, (std::vector<OptimizeResult>(2, {"dns_flush", "ok", std::nullopt, {}})));
  EXPECT_EQ(tools.calls(tools::osascript),
            (std::vector<std::string>{"-e\tdo shell script \"" + flush + "; " + flush +
                                      "\" with administrator privileges\t"}));

  tools.add(tools::osascript, "", 1, "execution error: User canceled. (-128)\n");
  run = run_optimize_tasks({"dns_flush"}, {}, false);
  EXPECT_EQ(run->results, (std::vector<OptimizeResult>{{"dns_flush", "cancelled", std::nullopt, {}}}));
  tools.add(tools::osascript, "", 1, "execution error: boom (-60005)\n");
  run = run_optimize_tasks({"dns_flush"}, {}, false);
  EXPECT_EQ(run->results,
            (std::vector<OptimizeResult>{{"dns_flush", "error", "execution error: boom (-60005)", {},
                                          FailureReason{ReasonKind::tool_failed, "osascript"}}}));
}

TEST(RunOptimizeRecorded, FileTasksMoveWhatTheirScanFinds) {
  testing::TempHome home;
  testing::StandInTools tools;
  const std::string base = canonical_home(home);
  make_dirs(base + "/.Trash");
  const std::string agents = base + "/Library/LaunchAgents";
  const std::string states = base + "/Library/Saved Application State";
  make_dirs(agents);
  write_file(agents + "/broken.plist", agent_plist("<key>Program</key><string>/nonexistent/x</string>"));
  write_file(agents + "/healed.plist", agent_plist("<key>Program</key><string>" + base + "/tool</string>"));
  make_dirs(states + "/com.old.savedState");
  write_file(states + "/com.old.savedState/data.data", std::string(5000, 'x'));
  set_mtime(states + "/com.old.savedState", 1000);
  make_dirs(states + "/com.new.savedState");

  // The healed agent's program exists again by the time of the run.
  write_file(base + "/tool", "");
  const std::vector<std::string> items = {agents + "/healed.plist", agents + "/broken.plist",
                                          states + "/com.old.savedState", states + "/com.new.savedState",
                                          base + "/Documents/unrelated.txt"};
  auto dry = run_optimize_recorded({"broken_agents", "saved_state"}, items, true);
  ASSERT_TRUE(dry);
  EXPECT_EQ(dry->total_bytes, 0u);
  EXPECT_TRUE(path_exists(agents + "/broken.plist"));

  auto run = run_optimize_recorded({"broken_agents", "saved_state"}, items, false);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->results,
            (std::vector<OptimizeResult>{{"broken_agents", "ok", std::nullopt, {agents + "/broken.plist"}},
                                         {"saved_state", "ok", std::nullopt, {states + "/com.old.savedState"}}}));
  EXPECT_GT(run->total_bytes, 5000u);
  EXPECT_FALSE(path_exists(agents + "/broken.plist"));
  EXPECT_TRUE(path_exists(agents + "/healed.plist"));
  EXPECT_TRUE(path_exists(states + "/com.new.savedState"));
  EXPECT_TRUE(path_exists(base + "/.Trash/broken.plist"));
  EXPECT_TRUE(path_exists(base + "/.Trash/com.old.savedState"));

  auto dir = app_data_dir();
  ASSERT_TRUE(dir);
  TrashHistory history = load_trash_history(*dir);
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].source, "optimize");
  EXPECT_EQ(history.sessions[0].bytes, run->total_bytes);
  EXPECT_EQ(history.sessions[0].entries.size(), 2u);
}

// An item the task's fresh check could not read again (its folder refused or its listing
// cut short, the agent itself not read, the saved state's time not looked at) is named, and
// fails the task, dry or real: never passed over as one no longer broken or stale. Another
// task's items are not.
TEST(RunOptimizeRecorded, ItemsNotReadAgainAreNamed) {
  struct Fail : reads::ReadHook {
    std::string path;
    reads::Read read = reads::Read::open;
    int on_read(reads::Read r, const std::string& at) override { return at == path && r == read ? EIO : 0; }
  };
  testing::TempHome home;
  testing::StandInTools tools;
  const std::string base = canonical_home(home);
  make_dirs(base + "/.Trash");
  const std::string agents = base + "/Library/LaunchAgents";
  const std::string state = base + "/Library/Saved Application State/com.old.savedState";
  write_file(agents + "/broken.plist", agent_plist("<key>Program</key><string>/nonexistent/x</string>"));
  write_file(agents + "/other.plist", agent_plist("<key>Program</key><string>/nonexistent/y</string>"));
  write_file(state + "/data.data", "x");
  set_mtime(state, 1000);
  const std::string item = agents + "/broken.plist";
  const std::vector<std::string> items = {item, state};
  Fail hook;
  reads::set_read_hook_for_tests(&hook);
  struct Unset {
    ~Unset() { reads::set_read_hook_for_tests(nullptr); }
  } unset;
  const OptimizeResult not_read{"broken_agents", "error", item, {}, FailureReason{ReasonKind::not_read}, {item}};
  // The saved state whose time could not be looked at is not judged stale: named, not moved.
  {
    hook.path = state;
    hook.read = reads::Read::look_up;
    EXPECT_EQ(stale_saved_states(base, unix_now_secs()), std::vector<std::string>{});
    auto run = run_optimize_recorded({"saved_state"}, items, false);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->results, (std::vector<OptimizeResult>{
                                {"saved_state", "error", state, {}, FailureReason{ReasonKind::not_read}, {state}}}));
    hook.path.clear();
    EXPECT_TRUE(path_exists(state));
  }
  for (auto [path, read] : {std::pair{agents, reads::Read::open}, {agents, reads::Read::list_more},
                            {item, reads::Read::open}}) {
    SCOPED_TRACE(path + " " + reads::read_name(read));
    hook.path = path;
    hook.read = read;
    for (bool dry_run : {true, false}) {
      auto run = run_optimize_recorded({"broken_agents", "saved_state"}, items, dry_run);
      ASSERT_TRUE(run);
      ASSERT_EQ(run->results.size(), 2u);
      EXPECT_EQ(run->results[0], not_read) << (dry_run ? "dry run" : "real run");
      EXPECT_EQ(to_json(*run)["results"][0]["unread"], Json(std::vector<std::string>{item}));
      // The saved state is no agent: the agents' check names only its own.
      EXPECT_EQ(run->results[1].unread, std::vector<std::string>{});
      EXPECT_FALSE(to_json(*run)["results"][1].contains("unread"));
    }
    EXPECT_TRUE(path_exists(item));
    EXPECT_FALSE(path_exists(state));  // the real run moved it
    write_file(state + "/data.data", "x");
    set_mtime(state, 1000);
  }
}

// Each move is noted for undo before it happens; many saved states share their notes'
// flushes, and one named twice goes once.
TEST(RunOptimizeRecorded, ManyItemsShareTheirJournalFlushes) {
  testing::TempHome home;
  testing::StandInTools tools;
  const std::string base = canonical_home(home);
  make_dirs(base + "/.Trash");
  const std::string states = base + "/Library/Saved Application State";
  constexpr int kCount = 300;
  std::vector<std::string> items;
  for (int i = 0; i < kCount; ++i) {
    items.push_back(states + "/com.old" + std::to_string(i) + ".savedState");
    write_file(items.back() + "/data.data", "x");
    set_mtime(items.back(), 1000);
  }
  items.push_back(items.front());
  const WholeTrashBatchesForTests whole_batches;  // a busy machine checks slowly
  const std::uint64_t before = trash_journal_flushes();
  auto run = run_optimize_recorded({"saved_state"}, items, false);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->results.size(), 1u);
  EXPECT_EQ(run->results[0].outcome, "ok");
  EXPECT_EQ(run->results[0].trashed.size(), std::size_t{kCount});
  EXPECT_LE(trash_journal_flushes() - before, std::uint64_t{kCount / 10});
  TrashHistory history = load_trash_history(*app_data_dir());
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].entries.size(), std::size_t{kCount});
}

// The move walks down from the home folder and refuses a linked folder on the way; the
// status and the dry run look the same way, so such a folder is never offered (it is named as
// not checked), and a run asked for its file anyway leaves it, saying so.
TEST(RunOptimizeRecorded, LinkedFolderOnTheWayIsNeitherOfferedNorMoved) {
  testing::TempHome home;
  testing::StandInTools tools;
  const std::string base = canonical_home(home);
  make_dirs(base + "/.Trash");
  make_dirs(base + "/elsewhere/LaunchAgents");
  write_file(base + "/elsewhere/LaunchAgents/broken.plist", agent_plist("<key>Program</key><string>/nonexistent</string>"));
  make_dirs(base + "/elsewhere/States/com.old.savedState");
  set_mtime(base + "/elsewhere/States/com.old.savedState", 1000);
  make_dirs(base + "/Library");
  ASSERT_EQ(::symlink((base + "/elsewhere/LaunchAgents").c_str(), (base + "/Library/LaunchAgents").c_str()), 0);
  ASSERT_EQ(::symlink((base + "/elsewhere/States").c_str(), (base + "/Library/Saved Application State").c_str()), 0);
  const std::string item = base + "/Library/LaunchAgents/broken.plist";
  EXPECT_TRUE(broken_launch_agents(base).empty());
  EXPECT_TRUE(stale_saved_states(base, 100'000'000).empty());
  auto status = optimize_status_worker();
  ASSERT_TRUE(status);
  for (const auto& task : status->tasks) EXPECT_TRUE(task.items.empty()) << task.id;
  // The status names the folder as not checked; a run asked for its file names the file.
  EXPECT_EQ(status->tasks[3].unread, std::vector<std::string>{base + "/Library/LaunchAgents"});
  for (bool dry_run : {true, false}) {
    auto run = run_optimize_recorded({"broken_agents"}, {item}, dry_run);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->results, (std::vector<OptimizeResult>{
                                {"broken_agents", "error", item, {}, FailureReason{ReasonKind::not_read}, {item}}}));
  }
  EXPECT_TRUE(path_exists(base + "/elsewhere/LaunchAgents/broken.plist"));
}

}  // namespace
}  // namespace nimbra
