#include "engine/core/runner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/core/error.h"
#include "base/testing/fixture.h"
#include "platform/child_process.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::StandInTools;

constexpr std::string_view kTool = "/usr/bin/tool";
// Far longer than any of these runs takes.
constexpr auto kLong = std::chrono::seconds(60);

CommandSpec spec_for(std::string_view tool, std::vector<std::string> args = {}) {
  return CommandSpec{system_path(tool), std::move(args), {}, {}};
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool has_children() {
  int status;
  return ::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

TEST(RunWithTimeout, CapturesBothOutputsAndTheArguments) {
  StandInTools tools;
  tools.add(kTool, "out text\n", 0, "err text\n");
  auto r = run_with_timeout(spec_for(kTool, {"a b", "--flag"}), 5s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->stdout, "out text\n");
  EXPECT_EQ(r->stderr, "err text\n");
  EXPECT_EQ(tools.calls(kTool), std::vector<std::string>{"a b\t--flag\t"});
}

TEST(RunWithTimeout, FloodOfStandardErrorWithExitCode3) {
  StandInTools tools;
  const std::string flood((1 << 20) + 12345, 'e');
  tools.add(kTool, "some stdout", 3, flood);
  auto r = run_with_timeout(spec_for(kTool), 20s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->stderr.size(), flood.size());
  EXPECT_EQ(r->stderr, flood);
  EXPECT_EQ(r->stdout, "some stdout");
}

TEST(RunWithTimeout, HangingProgramIsKilledAtTheLimitAndReaped) {
  StandInTools tools;
  tools.add_script(kTool, "echo started\nexec sleep 30");
  struct Case {
    std::chrono::milliseconds limit;
    const char* text;
  };
  for (auto c : {Case{1000ms, "sem resposta em 1s"}, Case{1500ms, "sem resposta em 1s"}}) {
    auto start = std::chrono::steady_clock::now();
    auto r = run_with_timeout(spec_for(kTool), c.limit);
    double took = seconds_since(start);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_GE(took, c.limit.count() / 1000.0 - 0.05);
    EXPECT_LT(took, c.limit.count() / 1000.0 + 5.0);  // loose: only "about the limit", on a busy machine
    EXPECT_FALSE(has_children()) << "zombie left behind";
  }
}

TEST(RunWithTimeout, LimitZeroKillsAtTheFirstPoll) {
  StandInTools tools;
  tools.add_script(kTool, "exec sleep 30");
  auto start = std::chrono::steady_clock::now();
  auto r = run_with_timeout(spec_for(kTool), 0ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "sem resposta em 0s");
  EXPECT_LT(seconds_since(start), 5.0);
  EXPECT_FALSE(has_children());
}

TEST(RunWithTimeout, ProgramThatCannotStart) {
  StandInTools tools;
  testing::write_file(tools.root() + "/usr/bin/not_executable", "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::string text;
  };
  const Case cases[] = {
      {system_path("/usr/bin/missing"), "falha ao executar: " + CoreError::os_error_text(ENOENT)},
      {system_path("/usr/bin/not_executable"), "falha ao executar: " + CoreError::os_error_text(EACCES)},
      {"relative/tool", "falha ao executar: relative/tool: caminho precisa ser absoluto"},
      {"", "falha ao executar: : caminho precisa ser absoluto"},
  };
  for (const auto& c : cases) {
    auto r = run_with_timeout(CommandSpec{c.program, {}, {}, {}}, 5s);
    ASSERT_FALSE(r.ok()) << c.program;
    EXPECT_EQ(r.error(), c.text);
  }
  EXPECT_NE(cases[0].text.find("(os error 2)"), std::string::npos);
}

TEST(RunWithTimeout, InvalidUtf8BecomesReplacementCharacters) {
  StandInTools tools;
  tools.add(kTool, "ok \xff\xfe end", 0, "\xc3");
  auto r = run_with_timeout(spec_for(kTool), 5s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->stdout, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(r->stderr, "\xEF\xBF\xBD");
}

TEST(RunWithTimeout, EnvironmentWorkingFolderAndNullInput) {
  StandInTools tools;
  testing::TempDir work;
  tools.add_script(kTool, "printf '%s|%s|' \"$NIMBRA_X\" \"$PWD\"; pwd -P; cat; echo end");
  ::setenv("NIMBRA_X", "inherited", 1);
  auto spec = spec_for(kTool);
  auto plain = run_with_timeout(spec, 5s);
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->stdout.starts_with("inherited|"));
  spec.env = {{"NIMBRA_X", "replaced"}};
  spec.working_dir = work.path();
  auto r = run_with_timeout(spec, 5s);
  ::unsetenv("NIMBRA_X");
  ASSERT_TRUE(r.ok());
  char real[4096];
  ASSERT_TRUE(::realpath(work.path().c_str(), real));
  EXPECT_EQ(r->stdout, "replaced|" + work.path() + "|" + real + "\nend\n");
}

TEST(RunWithTimeout, MissingWorkingFolderFailsToStart) {
  StandInTools tools;
  tools.add(kTool, "x");
  auto spec = spec_for(kTool);
  spec.working_dir = tools.root() + "/no/such/folder";
  auto r = run_with_timeout(spec, 5s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "falha ao executar: " + CoreError::os_error_text(ENOENT));
}

// The held folder is where the program starts, even once its path names another folder.
TEST(RunWithTimeout, HeldWorkingFolderWinsOverItsPath) {
  StandInTools tools;
  testing::TempDir work;
  tools.add_script(kTool, "pwd -P; cat marker");
  testing::write_file(work / "held/marker", "held\n");
  testing::write_file(work / "other/marker", "other\n");
  const int fd = ::open((work / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::rename((work / "held").c_str(), (work / "moved").c_str()), 0);
  ASSERT_EQ(::rename((work / "other").c_str(), (work / "held").c_str()), 0);
  auto spec = spec_for(kTool);
  spec.working_dir = work / "held";
  spec.working_dir_fd = fd;
  auto r = run_with_timeout(spec, 5s);
  ASSERT_TRUE(r.ok()) << r.error();
  char real[4096];
  ASSERT_TRUE(::realpath((work / "moved").c_str(), real));
  EXPECT_EQ(r->stdout, std::string(real) + "\nheld\n");
  ::close(fd);
  // A descriptor of something else than a folder fails the start.
  const int file = ::open((work / "held/marker").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  spec.working_dir_fd = file;
  auto not_folder = run_with_timeout(spec, 5s);
  ::close(file);
  ASSERT_FALSE(not_folder.ok());
  EXPECT_EQ(not_folder.error(), "falha ao executar: " + CoreError::os_error_text(ENOTDIR));
}

TEST(RunWithTimeout, BackgroundChildHoldingTheOutputDoesNotHangTheRun) {
  StandInTools tools;
  tools.add_script(kTool, "echo before\nsleep 30 &\nexit 0");
  auto start = std::chrono::steady_clock::now();
  // The output is read until the limit once the tool has exited; the limit leaves a busy
  // machine time to start the script, and the bound below shows the background child (30 s)
  // is never waited for.
  auto r = run_with_timeout(spec_for(kTool), 3s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->stdout, "before\n");
  EXPECT_LT(seconds_since(start), 8.0);
}

int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// A grandchild that leaves the tool's process group (setsid) and keeps its output open is
// out of reach of the group kill: once the tool has exited, the run reads its outputs for
// a short grace only and answers the tool's own exit, leaving no thread behind.
TEST(RunWithTimeout, AGrandchildThatEscapesTheGroupHoldingTheOutputIsCutOffAfterAGrace) {
  StandInTools tools;
  const std::string escaped = tools.root() + "/escaped.pid";
  tools.add_script(kTool, "echo before\n/usr/bin/setsid /bin/sleep 30 &\necho $! > '" + escaped + "'\nexit 0");
  // The threads that look programs up live on from the first run: there before counting.
  (void)run_with_timeout(CommandSpec{"/bin/true", {}, {}, {}}, kLong);
  const int threads = thread_count();
  std::vector<int> sleepers;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto r = run_with_timeout(spec_for(kTool), 20s);
    const double took = seconds_since(start);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->stdout, "before\n");
    EXPECT_LT(took, 5.0) << "the run waited for the escaped grandchild";
    sleepers.push_back(std::stoi(testing::read_file(escaped)));
  }
  EXPECT_EQ(thread_count(), threads);
  EXPECT_FALSE(has_children());
  for (int pid : sleepers) ::kill(pid, SIGKILL);
}

// Runs a tool that never exits in a child process of the test, ends that process with
// `signal` while the run waits, and answers the tool's pids (the tool, its own child).
std::vector<int> run_hanging_tool_and_end_the_caller(StandInTools& tools, int signal) {
  tools.add_hanging(kTool);
  const pid_t caller = ::fork();
  if (caller == 0) {
    (void)run_with_timeout(spec_for(kTool), kLong);
    ::_exit(0);
  }
  std::vector<int> pids;
  for (int i = 0; i < 400 && pids.size() < 2; ++i) {
    ::usleep(25000);
    pids = tools.hanging_pids(kTool);
  }
  ::kill(caller, signal);
  int status;
  ::waitpid(caller, &status, 0);
  return pids;
}

// Tools die with the program that started them: when it is ended by a signal it does not
// handle itself, the tool's whole group goes; even when it is killed outright (nothing of
// ours runs then), the tool itself goes.
TEST(EveryRun, ToolsDieWithTheProgramThatStartedThem) {
  {
    StandInTools tools;
    auto pids = run_hanging_tool_and_end_the_caller(tools, SIGTERM);
    ASSERT_EQ(pids.size(), 2u) << "the stand-in did not start";
    EXPECT_TRUE(testing::process_ended(pids[0])) << "the tool outlived its caller";
    EXPECT_TRUE(testing::process_ended(pids[1])) << "the tool's child outlived its caller";
  }
  {
    StandInTools tools;
    auto pids = run_hanging_tool_and_end_the_caller(tools, SIGKILL);
    ASSERT_EQ(pids.size(), 2u) << "the stand-in did not start";
    EXPECT_TRUE(testing::process_ended(pids[0])) << "the tool outlived its killed caller";
    ::kill(pids[1], SIGKILL);  // out of reach once the caller is gone without a word
  }
}

// The entry points that start a program, each running `spec` to its end (start_detached:
// to its start) on our own standard streams or captured ones.
struct EntryPoint {
  const char* name;
  std::function<void(const CommandSpec&)> run;
};

std::vector<EntryPoint> entry_points() {
  return {
      {"run_with_timeout", [](const CommandSpec& s) { (void)run_with_timeout(s, kLong); }},
      {"run_to_exit with input", [](const CommandSpec& s) { (void)run_to_exit(s, kLong, "input"); }},
      {"run_stdout", [](const CommandSpec& s) { (void)run_stdout(s.program, s.args, kLong); }},
      {"run_inheriting", [](const CommandSpec& s) { (void)run_inheriting(s, kLong); }},
      {"start_detached", [](const CommandSpec& s) { (void)start_detached(s, kLong); }},
  };
}

// A killed caller runs nothing of its own any more; still, what its tool started in the
// tool's group goes with it, however the tool was started.
TEST(EveryRun, AKilledCallerTakesItsToolsChildrenWithIt) {
  for (const auto& entry : entry_points()) {
    SCOPED_TRACE(entry.name);
    StandInTools tools;
    tools.add_hanging(kTool);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
      entry.run(spec_for(kTool));
      ::pause();  // start_detached answers at once: the caller stays until killed
      ::_exit(0);
    }
    std::vector<int> pids;
    for (int i = 0; i < 400 && pids.size() < 2; ++i) {
      ::usleep(25000);
      pids = tools.hanging_pids(kTool);
    }
    ::kill(caller, SIGKILL);
    int status;
    ::waitpid(caller, &status, 0);
    ASSERT_EQ(pids.size(), 2u) << "the stand-in did not start";
    EXPECT_TRUE(testing::process_ended(pids[0])) << "the tool outlived its killed caller";
    EXPECT_TRUE(testing::process_ended(pids[1])) << "the tool's child outlived its killed caller";
    for (int pid : pids) ::kill(pid, SIGKILL);
  }
}

// A tool that exits at once but leaves a child in its own group that holds none of its
// outputs (a background job writing elsewhere): the child is ended with the run, so it
// outlives neither the command nor its caller, however the caller ends afterwards.
TEST(EveryRun, WhatAToolLeavesInItsGroupEndsWithTheRun) {
  enum class Then { nothing, sigterm, sigkill };
  for (const auto& entry : entry_points()) {
    for (Then then : {Then::nothing, Then::sigterm, Then::sigkill}) {
      SCOPED_TRACE(std::string(entry.name) + (then == Then::nothing ? "" : then == Then::sigterm ? ", then SIGTERM" : ", then SIGKILL"));
      StandInTools tools;
      const std::string left = tools.root() + "/left.pid";
      tools.add_script(kTool, "sleep 600 >/dev/null 2>&1 </dev/null &\necho $! > '" + left + ".part'\nmv '" + left +
                                  ".part' '" + left + "'\nexit 0");
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t caller = ::fork();
      ASSERT_GE(caller, 0);
      if (caller == 0) {
        ::close(ready[0]);
        entry.run(spec_for(kTool));
        (void)!::write(ready[1], "x", 1);
        ::pause();  // until the test ends it
        ::_exit(0);
      }
      ::close(ready[1]);
      char byte;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the caller did not come back";
      ::close(ready[0]);
      for (int i = 0; i < 400 && !std::ifstream(left); ++i) ::usleep(25000);
      ASSERT_TRUE(std::ifstream(left)) << "the stand-in did not start";
      const int sleeper = std::stoi(testing::read_file(left));
      if (then != Then::nothing) ::kill(caller, then == Then::sigterm ? SIGTERM : SIGKILL);
      EXPECT_TRUE(testing::process_ended(sleeper)) << "the tool's background child outlived it";
      ::kill(sleeper, SIGKILL);
      ::kill(caller, SIGKILL);
      int status;
      ::waitpid(caller, &status, 0);
    }
  }
}

// Finding the program's file counts against the limit: a file system that never answers
// (here: a lookup held back longer than the limit) fails the run at its limit, and the
// program never starts, not even once the file system answers after all.
TEST(EveryRun, AProgramWhoseFileDoesNotAnswerFailsAtTheLimitAndNeverStarts) {
  StandInTools tools;
  tools.add(kTool, "ran\n");
  const std::string tool = system_path(kTool);
  const CommandSpec spec{tool, {}, {}, {}};
  hold_program_lookup_for_tests(tool, 2500ms);
  struct Case {
    const char* name;
    std::function<std::optional<std::string>()> run;  // the failure text
    const char* text;
  };
  const Case cases[] = {
      {"run_with_timeout", [&] { auto r = run_with_timeout(spec, 300ms); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 0s"},
      {"run_to_exit", [&] { auto r = run_to_exit(spec, 1000ms, "input"); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 1s"},
      {"run_inheriting", [&] { auto r = run_inheriting(spec, 300ms); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 0s"},
      {"run_stdout", [&] { return run_stdout(tool, {}, 300ms) ? std::nullopt : std::optional<std::string>(""); }, ""},
      {"start_detached", [&] { auto r = start_detached(spec, 300ms, 5s); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 0s"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.run(), std::optional<std::string>(c.text)) << c.name;
    EXPECT_LT(seconds_since(start), 2.0) << c.name << ": the run waited for the file system";
  }
  hold_program_lookup_for_tests(tool, std::nullopt);
  ::usleep(3'500'000);  // every held lookup has answered by now
  EXPECT_TRUE(tools.calls(kTool).empty()) << "a run started its program after giving up on it";
  EXPECT_FALSE(has_children());
  // Once the file answers in time, the same program runs as ever.
  auto ran = run_with_timeout(spec, 5s);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->stdout, "ran\n");
}

// The threads that look programs up live on between runs: one stuck on a file that does
// not answer holds no other run back (another takes its place), and a forked copy of the
// process, which has none of them, still runs programs.
TEST(EveryRun, AStuckLookupHoldsBackNoOtherRunNorAForkedCopy) {
  StandInTools tools;
  tools.add(kTool, "ran\n");
  const std::string stuck = system_path("/usr/bin/stuck");
  tools.add("/usr/bin/stuck", "stuck ran\n");
  ASSERT_TRUE(run_with_timeout(spec_for(kTool), kLong));  // a lookup thread waits from here on
  hold_program_lookup_for_tests(stuck, 3s);
  const auto start = std::chrono::steady_clock::now();
  auto given_up = run_with_timeout(CommandSpec{stuck, {}, {}, {}}, 300ms);
  EXPECT_FALSE(given_up);
  for (int i = 0; i < 3; ++i) {
    auto ran = run_with_timeout(spec_for(kTool), 2s);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->stdout, "ran\n");
  }
  EXPECT_LT(seconds_since(start), 2.5) << "a run waited for the stuck lookup";
  hold_program_lookup_for_tests(stuck, std::nullopt);

  const pid_t copy = ::fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    auto ran = run_with_timeout(spec_for(kTool), 2s);
    ::_exit(ran && ran->stdout == "ran\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(copy, &status, 0), copy);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked copy could not run a program";
  ::usleep(3'000'000);  // the stuck lookup has answered by now
  EXPECT_TRUE(tools.calls("/usr/bin/stuck").empty()) << "a run started its program after giving up on it";
}

// The watcher that ends our tools' groups once we are gone has a name of its own and is no
// child of ours: ended by someone else while we run, it is never left a zombie of ours.
TEST(Watcher, HasANameOfItsOwnAndIsReapedByTheSystemWhenKilled) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    ::close(report[0]);
    (void)run_with_timeout(CommandSpec{"/bin/true", {}, {}, {}}, kLong);  // the first run starts it
    const int watcher = platform::watcher_pid();
    (void)!::write(report[1], &watcher, sizeof watcher);
    ::pause();
    ::_exit(0);
  }
  ::close(report[1]);
  int watcher = 0;
  ASSERT_EQ(::read(report[0], &watcher, sizeof watcher), static_cast<ssize_t>(sizeof watcher));
  ::close(report[0]);
  ASSERT_GT(watcher, 0) << "no watcher runs";
  EXPECT_EQ(testing::read_file("/proc/" + std::to_string(watcher) + "/comm"), "nimbra-watch\n");
  auto parent_of = [](int pid) {
    std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    int parent = -1;
    rest >> state >> parent;
    return parent;
  };
  EXPECT_NE(parent_of(watcher), caller);
  ::kill(watcher, SIGKILL);
  EXPECT_TRUE(testing::process_ended(watcher));
  // Gone, or a zombie the system's reaper holds (some containers' first process reaps
  // nothing): never one that its caller, which reaps no such child, would keep.
  const int parent = parent_of(watcher);
  EXPECT_TRUE(parent == -1 || parent != caller) << "the killed watcher is a zombie of its caller";
  ::kill(caller, SIGKILL);
  int status;
  ::waitpid(caller, &status, 0);
}

// A program gets its three standard streams and no other descriptor of ours: neither our
// own (close-on-exec or not), nor one we inherited without close-on-exec, nor the held
// working folder.
TEST(EveryRun, AProgramGetsNoDescriptorAboveTheStandardThree) {
  testing::TempDir dir;
  const int inherited = ::open("/dev/null", O_RDONLY);  // as a careless parent leaves one
  ASSERT_GE(inherited, 0);
  const int high = ::fcntl(inherited, F_DUPFD, 200);
  const int marked = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(high, 0);
  ASSERT_GE(marked, 0);
  ASSERT_GE(held, 0);
  const std::string out = dir / "fds";
  for (const auto& entry : entry_points()) {
    for (bool in_held_folder : {false, true}) {
      SCOPED_TRACE(std::string(entry.name) + (in_held_folder ? " in a held folder" : ""));
      ::unlink(out.c_str());
      CommandSpec list{"/bin/sh", {"-c", "exec > \"$1.part\" && ls /proc/$$/fd && mv \"$1.part\" \"$1\"", "sh", out}, {}, {}};
      if (in_held_folder) list.working_dir_fd = held;
      entry.run(list);
      for (int i = 0; i < 400 && !std::ifstream(out); ++i) ::usleep(25000);
      EXPECT_EQ(testing::read_file(out), "0\n1\n2\n");
    }
  }
  for (int fd : {inherited, high, marked, held}) ::close(fd);
}

TEST(RunStdout, AnswersOnlyOnExitZero) {
  StandInTools tools;
  tools.add("/usr/bin/good", "page size of 4096\n", 0, "noise");
  tools.add("/usr/bin/bad", "printed anyway\n", 1);
  EXPECT_EQ(run_stdout(system_path("/usr/bin/good"), {}, kLong), std::optional<std::string>("page size of 4096\n"));
  EXPECT_EQ(run_stdout(system_path("/usr/bin/bad"), {}, kLong), std::nullopt);
  EXPECT_EQ(run_stdout(system_path("/usr/bin/missing"), {}, kLong), std::nullopt);
  EXPECT_EQ(run_stdout("good", {}, kLong), std::nullopt);
}

TEST(RunStdout, PassesArgumentsAndSurvivesAFloodOnStandardError) {
  StandInTools tools;
  tools.add_script(kTool, "head -c 2000000 /dev/zero >&2; printf '%s,' \"$@\"");
  EXPECT_EQ(run_stdout(system_path(kTool), {"-n", "kern.x"}, kLong), std::optional<std::string>("-n,kern.x,"));
}

TEST(RunToExit, FeedsStandardInputAndCapturesBothOutputs) {
  // More than a pipe holds in each direction, so feeding and draining must overlap.
  std::string input(1 << 20, 'k');
  auto run = run_to_exit(CommandSpec{"/bin/sh", {"-c", "cat; printf oops >&2; exit 3"}, {}, {}}, kLong, input);
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->exited);
  EXPECT_EQ(run->code, 3);
  EXPECT_FALSE(run->success());
  EXPECT_EQ(run->out, input);
  EXPECT_EQ(run->err, "oops");
  EXPECT_EQ(exit_status_text(*run), "exit status: 3");
}

TEST(RunToExit, SecretsStayOffTheArgumentList) {
  auto run = run_to_exit(CommandSpec{"/bin/sh", {"-c", "read line; echo \"$# $line\""}, {}, {}}, kLong, "s3cret\n");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "0 s3cret\n");
}

TEST(RunToExit, WithoutInputStandardInputIsEmpty) {
  auto run = run_to_exit(CommandSpec{"/bin/cat", {}, {}, {}}, kLong);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->success());
  EXPECT_EQ(run->out, "");
}

TEST(RunToExit, EmptyInputIsEndOfInputAtOnce) {
  auto run = run_to_exit(CommandSpec{"/bin/sh", {"-c", "cat; echo done"}, {}, {}}, kLong, "");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "done\n");
  EXPECT_EQ(run->input_errno, 0);
}

TEST(RunToExit, AToolThatClosesItsInputEarlyDoesNotKillUs) {
  auto run = run_to_exit(CommandSpec{"/bin/sh", {"-c", "exec 0<&-; exit 0"}, {}, {}}, kLong, std::string(1 << 20, 'x'));
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->success());
  EXPECT_EQ(run->input_errno, EPIPE);
}

TEST(RunToExit, StartFailuresAreTheSystemErrorTextAlone) {
  struct Case {
    std::string program;
    std::string text;
  };
  const Case cases[] = {
      {"/nonexistent/tool", CoreError::os_error_text(ENOENT)},
      {"bin/sh", "bin/sh: caminho precisa ser absoluto"},
  };
  for (const auto& c : cases) {
    auto run = run_to_exit(CommandSpec{c.program, {}, {}, {}}, kLong, "input");
    ASSERT_FALSE(run) << c.program;
    EXPECT_EQ(run.error(), c.text);
    EXPECT_EQ(run_inheriting(CommandSpec{c.program, {}, {}, {}}, kLong).error(), c.text);
  }
}

TEST(RunToExit, SignalStatusText) {
  auto run = run_to_exit(CommandSpec{"/bin/sh", {"-c", "kill -9 $$"}, {}, {}}, kLong);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->exited);
  EXPECT_EQ(run->signal, SIGKILL);
  EXPECT_EQ(exit_status_text(*run), "signal: 9 (SIGKILL)");
}

TEST(ExitStatusText, ExitCodesAndSignals) {
  auto exited = [](int code) {
    ProcessExit e;
    e.exited = true;
    e.code = code;
    return e;
  };
  auto killed = [](int sig, bool core = false) {
    ProcessExit e;
    e.signal = sig;
    e.core_dumped = core;
    return e;
  };
  struct Case {
    ProcessExit exit;
    std::string text;
  } cases[] = {
      {exited(0), "exit status: 0"},
      {exited(1), "exit status: 1"},
      {killed(SIGTERM), "signal: 15 (SIGTERM)"},
      {killed(SIGSEGV, true), "signal: 11 (SIGSEGV) (core dumped)"},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_status_text(c.exit), c.text);
#ifdef SIGRTMIN
  EXPECT_EQ(exit_status_text(killed(SIGRTMIN + 1)), "signal: " + std::to_string(SIGRTMIN + 1));  // no name
#endif
}

#ifdef __GLIBC__
// Our table names every signal as the C library does (its table is not portable).
TEST(ExitStatusText, NamesAgreeWithTheCLibrary) {
  for (int sig = 1; sig < NSIG; ++sig) {
    ProcessExit e;
    e.signal = sig;
    const char* abbrev = ::sigabbrev_np(sig);
    EXPECT_EQ(exit_status_text(e), "signal: " + std::to_string(sig) + (abbrev ? std::string(" (SIG") + abbrev + ")" : ""));
  }
}
#endif

// The program is waited for on a thread of its own: the call answers while it still runs
// (here until the test lets it go), and once it ends nothing is left behind.
TEST(StartDetached, AnswersOnceStartedAndLeavesNoZombie) {
  StandInTools tools;
  testing::TempDir dir;
  const std::string go = dir / "go";
  tools.add_script(kTool, "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done");
  ASSERT_TRUE(start_detached(spec_for(kTool, {"a b"}), std::chrono::seconds(60)));
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(info.si_pid, 0);  // a child, still running
  testing::write_file(go, "");
  bool reaped = false;
  for (int i = 0; i < 400 && !reaped; ++i) {
    reaped = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
    if (!reaped) ::usleep(50'000);
  }
  EXPECT_TRUE(reaped);
  EXPECT_EQ(tools.calls(kTool), std::vector<std::string>{"a b\t"});

  auto missing = start_detached(spec_for("/usr/bin/missing"), std::chrono::seconds(60));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), CoreError::os_error_text(ENOENT));
  EXPECT_FALSE(start_detached(CommandSpec{"relative", {}, {}, {}}, std::chrono::seconds(60)));
}

// A program that ends within the settling time answers how it ended, with what it printed
// (never on our own outputs); one that still runs then answers nothing and goes on.
TEST(StartDetached, AnswersAnEndWithinTheSettlingTime) {
  StandInTools tools;
  testing::TempDir dir;
  const std::string file = dir / "out.txt";
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  ::close(fd);
  tools.add(kTool, "printed\n", 3, "it broke\n");
  auto failed = start_detached(spec_for(kTool), kLong, 20s);
  tools.add_script(kTool, "kill -SEGV $$");
  auto crashed = start_detached(spec_for(kTool), kLong, 20s);
  tools.add_script(kTool, "sleep 2");
  const auto start = std::chrono::steady_clock::now();
  auto running = start_detached(spec_for(kTool), kLong, 200ms);
  const double took = seconds_since(start);
  ::dup2(saved, 1);
  ::close(saved);
  ASSERT_TRUE(failed) << failed.error();
  ASSERT_TRUE(*failed);
  EXPECT_EQ(exit_status_text(**failed), "exit status: 3");
  EXPECT_EQ((*failed)->out, "printed\n");
  EXPECT_EQ((*failed)->err, "it broke\n");
  ASSERT_TRUE(crashed && *crashed);
  EXPECT_EQ((*crashed)->signal, SIGSEGV);
  ASSERT_TRUE(running) << running.error();
  EXPECT_FALSE(*running);
  EXPECT_LT(took, 1.9);
  EXPECT_EQ(testing::read_file(file), "");
}

// Our own standard output is the child's: what it prints lands where ours goes.
TEST(RunInheriting, SharesOurStandardStreams) {
  testing::TempDir dir;
  const std::string file = dir / "out.txt";
  std::fflush(stdout);
  int saved = ::dup(1);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  ::close(fd);
  auto run = run_inheriting(CommandSpec{"/bin/sh", {"-c", "echo shown; exit 4"}, {}, {}}, kLong);
  ::dup2(saved, 1);
  ::close(saved);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->code, 4);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(testing::read_file(file), "shown\n");
}

// Every way of running gives up on a tool that never exits, and ends the tool's whole
// process group with it: nothing it started is left behind.
TEST(EveryRun, AToolThatNeverExitsIsKilledWithEverythingItStarted) {
  StandInTools tools;
  tools.add_hanging(kTool);
  const std::string tool = system_path(kTool);
  const CommandSpec spec{tool, {}, {}, {}};
  struct Case {
    const char* name;
    std::function<std::optional<std::string>()> run;  // the failure text
    const char* text;
  };
  // Limits long enough for the stand-in to start its child and write both ids on a busy machine.
  const Case cases[] = {
      {"run_with_timeout", [&] { auto r = run_with_timeout(spec, 2000ms); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 2s"},
      {"run_to_exit", [&] { auto r = run_to_exit(spec, 2500ms); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 2s"},
      {"run_to_exit with input",
       [&] { auto r = run_to_exit(spec, 2000ms, std::string(1 << 20, 'x')); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 2s"},
      {"run_command_output",
       [&] { auto r = run_command_output(tool, {}, 2000ms); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 2s"},
      {"run_inheriting", [&] { auto r = run_inheriting(spec, 2000ms); return r ? std::nullopt : std::optional(r.error()); },
       "sem resposta em 2s"},
      {"run_stdout", [&] { return run_stdout(tool, {}, 2000ms) ? std::nullopt : std::optional<std::string>(""); }, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.run(), std::optional<std::string>(c.text)) << c.name;
    auto pids = tools.hanging_pids(kTool);
    ASSERT_EQ(pids.size(), 2 * (i + 1)) << c.name << ": the stand-in did not start";
    EXPECT_TRUE(testing::process_ended(pids[2 * i])) << c.name << ": the tool is still running";
    EXPECT_TRUE(testing::process_ended(pids[2 * i + 1])) << c.name << ": the tool's child is still running";
    EXPECT_FALSE(has_children()) << c.name << ": zombie left behind";
  }
}

// A tool that writes without end is killed once both outputs together pass the cap.
TEST(EveryRun, OutputPastTheCapKillsTheToolAndFails) {
  StandInTools tools;
  const std::string cap_text = "saída acima de 64 MiB";
  for (const char* body : {"exec cat /dev/zero", "exec cat /dev/zero >&2", "cat /dev/zero >&2 & exec cat /dev/zero"}) {
    tools.add_script(kTool, body);
    auto timed = run_with_timeout(spec_for(kTool), kLong);
    ASSERT_FALSE(timed) << body;
    EXPECT_EQ(timed.error(), cap_text) << body;
    auto exit = run_to_exit(spec_for(kTool), kLong);
    ASSERT_FALSE(exit) << body;
    EXPECT_EQ(exit.error(), cap_text) << body;
    EXPECT_FALSE(has_children()) << body;
  }
  // Just under the cap is an ordinary answer.
  tools.add_script(kTool, "head -c " + std::to_string(kOutputCap / 2) + " /dev/zero; head -c " +
                              std::to_string(kOutputCap / 2) + " /dev/zero >&2");
  auto whole = run_with_timeout(spec_for(kTool), kLong);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->stdout.size() + whole->stderr.size(), kOutputCap);
}

TEST(RunningProcesses, OneTextPerProcessWithNameNulAndPath) {
  testing::TempDir root;
  ScopedSystemRoot scope(root.path());
  testing::write_file(root / "proc/101/comm", "Finder\n");
  ASSERT_EQ(::symlink("/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", (root / "proc/101/exe").c_str()), 0);
  testing::write_file(root / "proc/2/comm", "kthreadd\n");  // no executable link
  testing::write_file(root / "proc/self_not_a_pid/comm", "x\n");
  auto texts = running_processes();
  std::sort(texts.begin(), texts.end());
  using namespace std::string_literals;
  EXPECT_EQ(texts, (std::vector<std::string>{"Finder\0/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder"s,
                                             "kthreadd\0"s}));
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

// The new program gets our process with its own arguments and environment, and default
// signal handling even where ours ignores or blocks a signal.
TEST(ReplaceProcess, BecomesTheProgramWithCleanSignals) {
  testing::TempDir dir;
  const std::string out = dir / "out";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    // Read by the shell itself: while it starts a program of its own the shell blocks every
    // signal for a moment, so a program reading the shell's mask may find them all blocked.
    CommandSpec sh{"/bin/sh",
                   {"-c",
                    "while IFS= read -r line; do case $line in SigBlk*|SigIgn*) echo \"$line\";; esac; done "
                    "< /proc/$$/status > \"$2\"; echo \"$1 $X\" >> \"$2\"",
                    "sh", "arg", out},
                   {{"X", "from-env"}},
                   {}};
    replace_process(sh);
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::read_file(out), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\narg from-env\n");
}

// When the program cannot start, we go on as before: same ignored signals, same mask.
TEST(ReplaceProcess, AFailedStartChangesNothing) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  sigset_t usr1, before, after;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &before);
  std::string why = replace_process({"/nonexistent/program", {}, {}, {}});
  EXPECT_EQ(why, "No such file or directory (os error 2)");
  EXPECT_EQ(std::signal(SIGPIPE, previous), SIG_IGN);
  pthread_sigmask(SIG_SETMASK, &before, &after);
  EXPECT_TRUE(sigismember(&after, SIGUSR1));
}

}  // namespace
}  // namespace nimbra
