// Runs an external program by absolute path with an argument list and no shell, optionally
// feeding text to its standard input (the one way a secret reaches a tool: never argv).
// Waits without a time limit; the timed runner of the engine is for tools that may hang.
//
//   ChildSpec spec{"/usr/bin/security", {"-i"}, line};
//   auto run = run_child(spec);
//   if (!run) ... errno in run.error() ...; if (run->code != 0) ... exit_status_text(*run) ...
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace nimbra::platform {

struct ChildSpec {
  std::string program;  // absolute path
  std::vector<std::string> args;
  // Written to standard input, which is then closed; none: the null device.
  std::optional<std::string> input;
  // The child shares our standard input and outputs instead (nothing is captured).
  bool inherit_io = false;
};

struct ChildExit {
  bool exited = false;  // ended by exit(): `code` holds its status; otherwise `signal` ended it
  int code = 0;
  int signal = 0;
  bool core_dumped = false;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
  // Set when feeding standard input failed (the child was still waited for).
  int input_errno = 0;

  bool success() const { return exited && code == 0; }
};

// The run, or the errno of a start failure.
Result<ChildExit, int> run_child(const ChildSpec& spec);

// "exit status: 1", or "signal: 9 (SIGKILL)" for a program ended by a signal.
std::string exit_status_text(const ChildExit& exit);

}  // namespace nimbra::platform
