// Starts every external program: by absolute path with an argument list (never a shell,
// never PATH), in a process group of its own, always with a time limit past which the
// group is killed; both outputs captured up to kOutputCap together, fed on standard input
// (the one way a secret reaches a tool: never argv), or sharing our own streams. A run
// waits on the calling thread for the program's end and its outputs together (no reader
// threads, no polling steps). A program gets its three standard streams and no other
// descriptor of ours. Programs die with the thread that started them where the system
// allows it, and every group still running is killed when we end: at once when we exit or
// are ended by SIGTERM, SIGINT or SIGHUP (unless someone else handles those), and by a
// watcher process when we end any other way (killed outright, or replaced by an exec).
// Also lists the running processes.
//
//   CommandSpec git{system_path("/usr/bin/git"), {"status", "--porcelain"}, {{"LC_ALL", "C"}}, repo};
//   auto out = run_with_timeout(git, std::chrono::seconds(30));
//   if (!out) return err(CoreError::io(out.error()));      // "sem resposta em 30s", ...
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>  // stdout/stderr are macros on some systems; the fields below must see the same
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace nimbra {

struct CommandSpec {
  std::string program;                                     // absolute path
  std::vector<std::string> args;                           // without the program itself
  std::vector<std::pair<std::string, std::string>> env;    // added to (or replacing in) the inherited environment
  std::string working_dir;                                 // empty: the current folder
  // A folder held open, made the working folder instead (when >= 0): the program starts in
  // the folder that was checked, whatever its path leads to by now. Kept open by the caller.
  int working_dir_fd = -1;
  // Where the program may write, when set: only beneath these folders held open (kept
  // open by the caller; none: nowhere) and to the null device, held there by the system
  // whatever their paths lead to meanwhile. Where the system cannot hold it so, a
  // `required` limit refuses the run (kCannotHoldWrites) and any other lets it run as it would.
  //
  // The same rule limits what the program may start: itself (and the interpreter a script
  // names), the system's program loader, and what lies beneath `starts` (its own programs'
  // folders), nothing else, whatever it is told to run; a program started anyway fails
  // with "Permission denied". With `network` false it may open no TCP connection. And
  // it may signal no process outside the run. It can still connect to a UNIX socket that
  // has a path, and an interpreter it may start could, with the program loader, start any
  // program (a script is only as held as its interpreter). What the system cannot add of
  // these beside the writes is left out; the writes alone decide `required`.
  struct WriteLimit {
    std::vector<int> folders;
    bool required = true;
    std::vector<std::string> starts;  // absolute paths of folders or files
    bool network = true;
    bool limits_starts = true;  // false: it may start anything (a run that must find out what)
  };
  std::optional<WriteLimit> writes = std::nullopt;
};

struct CommandOutput {
  bool success = false;  // exited normally with code 0
  std::string stdout;    // lossy UTF-8
  std::string stderr;    // lossy UTF-8
};

// How a run ended.
struct ProcessExit {
  bool exited = false;  // ended by exit(): `code` holds its status; otherwise `signal` ended it
  int code = 0;
  int signal = 0;
  bool core_dumped = false;
  std::string out;  // raw bytes of standard output (empty when inherited)
  std::string err;  // raw bytes of standard error (empty when inherited)
  // Set when feeding standard input failed (the program was still waited for).
  int input_errno = 0;

  bool success() const { return exited && code == 0; }
};

// More than any tool prints: past this, both outputs together, the program is killed and
// the run fails with "saída acima de 64 MiB".
inline constexpr std::size_t kOutputCap = std::size_t{64} << 20;

// Every run below ends within its `limit`, which counts from before the program's file is
// looked up: when finding and opening that file (on a lookup thread) or the program
// itself outlives it, the program's process group is killed (it never starts, if it had
// not), the program reaped, and the run fails with "sem resposta em " + whole seconds + "s"
// (nothing for run_stdout). Once the program has exited, its outputs are read for a short
// grace at most: something it left behind (even outside its group) that keeps them open
// is cut off there. Then whatever is left in its group is killed, before the program is
// reaped: nothing it started in its group outlives the run. What leaves the group (setsid)
// is out of reach.

// Runs the program with standard input from the null device, both outputs captured.
// Fails with "falha ao executar: " + the system error when it cannot start.
Result<CommandOutput, std::string> run_with_timeout(const CommandSpec& command, std::chrono::milliseconds limit);

// Standard output (standard error to the null device); nothing when it cannot start, exits
// non-zero or is killed.
std::optional<std::string> run_stdout(const std::string& program, const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit);

// Runs a program (absolute path) with empty input and answers its standard output, or the
// error text: the start failure, the time-out, or its trimmed standard error when it exits non-zero.
Result<std::string, std::string> run_command_output(const std::string& program, const std::vector<std::string>& args,
                                                    std::chrono::milliseconds limit);

// Writes `input` to standard input and then closes it (none: the null device), with both
// outputs captured. Fails with the system error text alone when it cannot start or cannot
// be waited for.
Result<ProcessExit, std::string> run_to_exit(const CommandSpec& command, std::chrono::milliseconds limit,
                                             std::optional<std::string> input = {});

// Runs on our own standard input and outputs (nothing is captured). Fails with the system
// error text alone when it cannot start or cannot be waited for.
Result<ProcessExit, std::string> run_inheriting(const CommandSpec& command, std::chrono::milliseconds limit);

// For tests: while set, every limit of runs of `program` longer than `ceiling` is cut to it,
// so a stand-in that never exits is given up on at once; std::nullopt restores the real
// ones. Process-wide.
void cap_time_limit_for_tests(const std::string& program, std::optional<std::chrono::milliseconds> ceiling);

// For tests: while set, finding and opening the file of `program` before its start waits
// `hold` first, as on a file system that answers late (a hung network share); std::nullopt
// answers at once again. Process-wide.
void hold_program_lookup_for_tests(const std::string& program, std::optional<std::chrono::milliseconds> hold);

// For tests: how the write limits of runs are taken while set (process-wide): as the
// system allows (the default); as on a system with no way to hold a program's writes; or
// not at all, every program running as it would without a limit (for tests of what must
// hold without one, and for measuring what the limits cost).
// `writes_only` takes the rule for writes alone: the program may start anything and reach
// any network (for tests of what the writes alone hold).
enum class WriteLimitsForTests { system, unavailable, ignored, writes_only };
void set_write_limits_for_tests(WriteLimitsForTests mode);

// For tests: while a hook is set (process-wide), every run started here (replace_process
// aside) is first shown to it, and a run it answers with a fault does not start: it ends as
// the fault says, so a test can fail any one tool run a command makes. Called from any
// thread at once.
enum class InjectedRun : unsigned char {
  none,
  failing_exit,  // exits with status 1, nothing on standard output, a line on standard error
  time_out,      // passes its time limit
  no_output,     // exits with status 0 and prints nothing
};
class ToolRunHook {
 public:
  virtual ~ToolRunHook() = default;
  virtual InjectedRun on_run(const CommandSpec& command) = 0;
};
void set_tool_run_hook_for_tests(ToolRunHook* hook);

// Starts the program with standard input from the null device and both outputs captured,
// and waits for its end at most `settle`: answers how it ended when it has ended by then,
// else nothing once `settle` has passed. A thread of its own goes on waiting for its end,
// so it never stays behind as a zombie, and ends it with its group once `limit` has passed.
// Fails with the system error text alone when it cannot start (or the run's time-out when
// its file was not found within `limit`), or with the run's failure text when it could
// not be waited for or passed the output cap within `settle`.
Result<std::optional<ProcessExit>, std::string> start_detached(const CommandSpec& command,
                                                               std::chrono::milliseconds limit,
                                                               std::chrono::milliseconds settle = {});

// Hands something over to a program that may start others and leave them running (a
// desktop opener starting a viewer in its own group): it runs apart from every group
// ended here (never ended at its limit, at its exit, nor at ours, nor with the thread that
// started it), with standard input and output on the null device and standard error kept.
// Its end is waited for `settle` at most: how it ended when it did (reaped, `err` holding
// what it said), else nothing, and it is left running (a thread reaps it when it ends).
// Fails with the system error text alone when it cannot start, or with the run's time-out
// when its file was not found in time.
Result<std::optional<ProcessExit>, std::string> hand_over_to(const CommandSpec& command,
                                                              std::chrono::milliseconds settle);

// Replaces the running process with the program (same process id; the environment with the
// command's own variables; `working_dir` is not used), starting it with default signal
// handling and an empty mask like every program started here. Returns only when it cannot
// start, with the system error text, and then leaves our signal handling as it was. A
// required write limit is refused (kCannotHoldWrites): it would hold this process too.
std::string replace_process(const CommandSpec& command);

// "exit status: 1", or "signal: 9 (SIGKILL)" for a program ended by a signal.
std::string exit_status_text(const ProcessExit& exit);

// One text per running process: name, a NUL character, executable path (maybe empty).
std::vector<std::string> running_processes();

}  // namespace nimbra
