#include "engine/system/kill_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "base/testing/fixture.h"
#include "engine/core/runner.h"
#include "engine/system/status_extras.h"

namespace nimbra {
namespace {

// Every check before the signal, against a stand-in ps that lists our own process as user
// 501 and the asked-for pid with the given uid and name.
TEST(KillProcessChecked, OutcomesAndWhatRuns) {
  const std::string own = std::to_string(::getpid());
  struct Case {
    std::uint32_t pid;
    std::string name;
    std::string listed;  // ps's line for the asked-for pid ("" lists another pid only)
    bool own_known;
    int kill_exit;
    KillOutcome want;
    bool signals;
  };
  const Case cases[] = {
      {0, "x", "", true, 0, KillOutcome::protected_pid, false},
      {1, "launchd", "1 0 0.0 8 /sbin/launchd", true, 0, KillOutcome::protected_pid, false},
      {static_cast<std::uint32_t>(::getpid()), "commands", "", true, 0, KillOutcome::protected_pid, false},
      {500, "Safari", "", true, 0, KillOutcome::not_found, false},
      {500, "Safari", "500 501 1.0 10 /Applications/Safari.app/Contents/MacOS/Safari", true, 0, KillOutcome::sent, true},
      {500, "safari", "500 501 1.0 10 /Applications/Safari.app/Contents/MacOS/Safari", true, 0,
       KillOutcome::name_mismatch, false},
      {500, "Safari", "500 0 1.0 10 /Applications/Safari.app/Contents/MacOS/Safari", true, 0, KillOutcome::not_yours,
       false},
      {500, "Mail", "500 0 1.0 10 /Applications/Safari.app/Contents/MacOS/Safari", true, 0,
       KillOutcome::name_mismatch, false},
      {500, "Safari", "500 501 1.0 10 Safari", false, 0, KillOutcome::not_yours, false},
      {500, "Safari", "500 501 1.0 10 Safari", true, 1, KillOutcome::failed, true},
      // A pid now held by another program.
      {500, "Safari", "500 501 1.0 10 /usr/bin/ssh", true, 0, KillOutcome::name_mismatch, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.pid) + " " + c.listed);
    testing::StandInTools tools;
    tools.add_script(tools::ps, "if [ \"$4\" = " + own + " ]; then " +
                                    (c.own_known ? "echo '" + own + " 501 0.0 1 commands_tests'; exit 0" : "exit 1") +
                                    "; fi\n"
                                    "echo '999 501 0.0 1 other'\n" +
                                    (c.listed.empty() ? "" : "echo '" + c.listed + "'\n"));
    tools.add(tools::kill, "", c.kill_exit);
    EXPECT_EQ(kill_process_checked(c.pid, c.name), c.want);
    auto kills = tools.calls(tools::kill);
    EXPECT_EQ(!kills.empty(), c.signals);
    if (c.signals) {
      EXPECT_EQ(kills.front(), "-TERM\t" + std::to_string(c.pid) + "\t");
    }
    if (c.want == KillOutcome::protected_pid) {
      EXPECT_TRUE(tools.calls(tools::ps).empty());
    }
  }
}

// A pid past what the system's pid type holds names no process; procps's ps refuses to be
// asked ("process ID out of range"), which must not read as a failed quit.
TEST(KillProcessChecked, APidNoProcessCanHaveIsNotFound) {
  for (const std::uint32_t pid : {2147483648u, 4294967295u}) {
    SCOPED_TRACE(pid);
    testing::StandInTools tools;
    tools.add_script(tools::ps, "echo 'error: process ID out of range' >&2; exit 1");
    tools.add(tools::kill, "");
    EXPECT_EQ(kill_process_checked(pid, "Safari"), KillOutcome::not_found);
    EXPECT_TRUE(tools.calls(tools::kill).empty());
  }
}

TEST(KillProcessChecked, FailingPsFindsNothing) {
  testing::StandInTools tools;
  tools.add(tools::ps, "500 501 1.0 10 Safari\n", 1);
  tools.add(tools::kill, "");
  EXPECT_EQ(kill_process_checked(500, "Safari"), KillOutcome::not_found);
  EXPECT_TRUE(tools.calls(tools::kill).empty());
}

// A ps that cannot start, does not answer in time, is killed or fails otherwise than by
// finding nothing tells nothing about the process: the quit failed, nothing is signalled.
TEST(KillProcessChecked, PsThatCouldNotAnswerIsAFailedQuit) {
  const std::string own = std::to_string(::getpid());
  const std::string lists_both = "if [ \"$4\" = " + own + " ]; then echo '" + own +
                                 " 501 0.0 1 commands_tests'; else echo '500 501 1.0 10 Safari'; fi\n";
  struct Case {
    const char* name;
    std::optional<std::string> ps;  // its body; nothing: no ps at all
    bool hangs = false;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"hanging", std::nullopt, true},
      {"killed by a signal", std::string("kill -KILL $$")},
      {"exit status 2", std::string("echo 'ps: bad option' >&2; exit 2")},
      // Only the query for our own id hangs: whose process it is cannot be told.
      {"own id hangs", "if [ \"$4\" = " + own + " ]; then exec sleep 600; fi\necho '500 501 1.0 10 Safari'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StandInTools tools;
    if (c.hangs) tools.add_hanging(tools::ps);
    if (c.ps) tools.add_script(tools::ps, *c.ps);
    tools.add(tools::kill, "");
    cap_time_limit_for_tests(system_path(tools::ps), std::chrono::milliseconds(300));
    EXPECT_EQ(kill_process_checked(500, "Safari"), KillOutcome::failed);
    cap_time_limit_for_tests(system_path(tools::ps), std::nullopt);
    EXPECT_TRUE(tools.calls(tools::kill).empty());
  }
  // The same ps answering lists the process and the signal goes.
  testing::StandInTools tools;
  tools.add_script(tools::ps, lists_both);
  tools.add(tools::kill, "");
  EXPECT_EQ(kill_process_checked(500, "Safari"), KillOutcome::sent);
}

TEST(KillOutcomeName, Words) {
  EXPECT_STREQ(kill_outcome_name(KillOutcome::sent), "sent");
  EXPECT_STREQ(kill_outcome_name(KillOutcome::not_found), "not_found");
  EXPECT_STREQ(kill_outcome_name(KillOutcome::name_mismatch), "name_mismatch");
  EXPECT_STREQ(kill_outcome_name(KillOutcome::not_yours), "not_yours");
  EXPECT_STREQ(kill_outcome_name(KillOutcome::protected_pid), "protected");
  EXPECT_STREQ(kill_outcome_name(KillOutcome::failed), "failed");
}

// A child this test starts, with the real ps and kill: a wrong name leaves it alone, the
// right one ends it with the termination signal.
TEST(KillProcessChecked, EndsOwnChild) {
  testing::TempDir dir;
  const std::string pid_file = dir / "pid";
  Result<ProcessExit, std::string> exit = err(std::string("not run"));
  std::thread child([&] {
    exit = run_to_exit(CommandSpec{"/bin/sh", {"-c", "echo $$ > '" + pid_file + "'; exec /bin/sleep 60"}, {}, {}},
                       std::chrono::seconds(120));
  });
  std::uint32_t pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string text = testing::read_file(pid_file);
    if (!text.empty() && text.back() == '\n') pid = static_cast<std::uint32_t>(std::stoul(text));
  }
  ASSERT_NE(pid, 0u);
  // The shell replaces itself with sleep; wait until ps names it so.
  bool sleeping = false;
  for (int i = 0; i < 250 && !sleeping; ++i) {
    for (const PsRow& r : ps_rows({"-o", "pid=,uid=,pcpu=,rss=,comm=", "-p", std::to_string(pid)}))
      sleeping |= r.pid == pid && r.name == "sleep";
    if (!sleeping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(sleeping);
  EXPECT_EQ(kill_process_checked(pid, "Sleep"), KillOutcome::name_mismatch);
  EXPECT_EQ(kill_process_checked(pid, "sleep"), KillOutcome::sent);
  child.join();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->exited);
  EXPECT_EQ(exit->signal, SIGTERM);
  EXPECT_EQ(kill_process_checked(pid, "sleep"), KillOutcome::not_found);
}

}  // namespace
}  // namespace nimbra
