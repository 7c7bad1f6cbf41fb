// Runs external programs by absolute path with an argument list (never a shell, never
// PATH): with a time limit and both outputs captured, or without a limit for standard
// output only. Also lists the running processes.
//
//   CommandSpec git{system_path("/usr/bin/git"), {"status", "--porcelain"}, {{"LC_ALL", "C"}}, repo};
//   auto out = run_with_timeout(git, std::chrono::seconds(30));
//   if (!out) return err(CoreError::io(out.error()));      // "sem resposta em 30s", ...
#pragma once

#include <chrono>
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
};

struct CommandOutput {
  bool success = false;  // exited normally with code 0
  std::string stdout;    // lossy UTF-8
  std::string stderr;    // lossy UTF-8
};

// Runs the program with standard input from the null device, draining both outputs on
// reader threads and polling every 25 ms. Fails with "falha ao executar: " + the system
// error when it cannot start, or, after killing and reaping it, "sem resposta em " +
// whole seconds + "s" when it outlives `limit`.
Result<CommandOutput, std::string> run_with_timeout(const CommandSpec& command, std::chrono::milliseconds limit);

// Standard output of a run without a limit; nothing when it cannot start or exits non-zero.
std::optional<std::string> run_stdout(const std::string& program, const std::vector<std::string>& args);

// One text per running process: name, a NUL character, executable path (maybe empty).
std::vector<std::string> running_processes();

}  // namespace nimbra
