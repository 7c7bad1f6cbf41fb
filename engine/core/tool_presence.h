// Whether a program is installed, told apart from whether it could be asked. Only "no such
// file" is a program that is not there; one that is there but cannot run (no execute
// permission, a damaged or foreign program, a folder or pipe in its place) is there, and so
// is one whose entry cannot be looked at: running it tells what is wrong, and that is a
// failure of the reading that needed it, never "not installed".
//
//   if (program_absent(path)) return not_installed;          // nothing there, or a folder
//   auto brew = first_present({tools::brew_homebrew, tools::brew_usr_local});
//   if (!run) return ToolFault::of_run(path, "-p", run.error());   // names the program
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/failure_reason.h"

namespace nimbra {

// No program is at the path: nothing is there at all (stat and lstat fail with ENOENT or
// ENOTDIR), or stat finds a folder, which no installer puts where a program goes. Any other
// answer is something there: a link that leads nowhere or onto a volume not mounted, and a
// failure to look.
bool program_absent(const std::string& path);

// The first of the system locations (each through system_path()) that is not absent.
std::optional<std::string> first_present(std::initializer_list<std::string_view> candidates);

// A tool that was there and could not be asked: why, naming the tool, and the engine's words
// ("xcode-select -p: sem resposta em 10s").
struct ToolFault {
  FailureReason reason;
  std::string text;

  // From the runner's error text for `program` asked `what` (a start failure, a time-out,
  // output over the cap, or the program's own complaint).
  static ToolFault of_run(std::string_view program, std::string_view what, std::string_view runner_error);
  // The program ran and failed: `said` is how (its exit status, its complaint).
  static ToolFault failed(std::string_view program, std::string_view what, std::string_view said);
  // The program ran and answered what it never answers.
  static ToolFault unreadable(std::string_view program, std::string_view what);
};

// Where a tool is: its path, nothing when it is not installed, or, when whether it is there
// could not be told (the tool that tells failed), the fault.
struct ToolLookup {
  std::optional<std::string> path;
  std::optional<ToolFault> fault;

  static ToolLookup at(std::string where) { return {std::move(where), std::nullopt}; }
  static ToolLookup absent() { return {}; }
  static ToolLookup failed(ToolFault why) { return {std::nullopt, std::move(why)}; }
  bool found() const { return path.has_value(); }
  bool is_absent() const { return !path && !fault; }
};

}  // namespace nimbra
