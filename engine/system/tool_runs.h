// The macOS tools one command runs for its readings. The runs that make one reading share
// one time budget, and a tool that gave no answer in time is not started again in the same
// command: a hung tool costs a command one limit, not one per run.
//
//   ToolRuns runs;                                    // one per command
//   ToolRuns::Reading cpu = runs.reading();           // one budget for this reading's runs
//   auto count = cpu.output(tools::sysctl, {"hw.logicalcpu"});
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/core/runner.h"
#include "engine/system/tool_limits.h"

namespace nimbra {

class ToolRuns {
 public:
  explicit ToolRuns(std::chrono::milliseconds budget = kStatusToolLimit) : budget_(budget) {}
  ToolRuns(const ToolRuns&) = delete;
  ToolRuns& operator=(const ToolRuns&) = delete;

  class Reading {
   public:
    // How `tool` (its system path, such as tools::sysctl) ended; the runner's failure when
    // it could not start or gave no answer within what is left of the budget; a failure
    // without starting it when it hung earlier in this command or the budget is spent.
    Result<ProcessExit, std::string> run(std::string_view tool, const std::vector<std::string>& args);
    // Its standard output (invalid UTF-8 replaced) when it exited with status 0.
    std::optional<std::string> output(std::string_view tool, const std::vector<std::string>& args);

   private:
    friend class ToolRuns;
    Reading(ToolRuns& runs, std::chrono::steady_clock::time_point deadline) : runs_(&runs), deadline_(deadline) {}
    ToolRuns* runs_;
    std::chrono::steady_clock::time_point deadline_;
  };

  // A reading whose budget starts now.
  Reading reading() { return Reading(*this, std::chrono::steady_clock::now() + budget_); }
  // `tool` gave no answer in time earlier in this command.
  bool hung(std::string_view tool) const { return hung_.find(tool) != hung_.end(); }

 private:
  std::chrono::milliseconds budget_;
  std::set<std::string, std::less<>> hung_;
};

}  // namespace nimbra
