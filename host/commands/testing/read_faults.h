// The fault injector the failing-reads tables share: it sees every read the engine makes
// through the read seam and every tool run through the runner, records those of the
// fixture, and fails the chosen one (every time it is made, as a file that cannot be read
// stays unreadable).
#pragma once

#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/core/runner.h"
#include "platform/file_reads.h"

namespace nimbra::host::testing_faults {

using reads::Read;

struct Fault {
  // Reads that fail: each (read, path) named, and every read beneath `beneath` (a folder
  // that cannot be entered: it can be looked at, not opened nor listed, nor anything in it).
  std::set<std::pair<Read, std::string>> reads;
  std::string beneath;
  int errnum = 0;
  std::string run;  // a tool run, by its program and arguments
  InjectedRun tool = InjectedRun::none;
  std::string shape;   // a real shape made on the disk instead, by what it is
  std::string shaped;  // and where

  bool fails(Read read, const std::string& path) const {
    if (reads.contains({read, path})) return true;
    if (beneath.empty()) return false;
    if (path == beneath) return read != Read::look_up;
    return path.starts_with(beneath + "/");
  }
  // The paths whose reads fail, to find in the answer.
  std::set<std::string> paths() const {
    std::set<std::string> out;
    for (const auto& read : reads) out.insert(read.second);
    if (!beneath.empty()) out.insert(beneath);
    if (!shaped.empty()) out.insert(shaped);
    return out;
  }
  std::string text() const {
    if (!shape.empty()) return shape + " at " + shaped;
    if (!run.empty()) return "run " + run + " fault " + std::to_string(static_cast<int>(tool));
    std::string out = std::strerror(errnum);
    if (!beneath.empty()) out += " beneath " + beneath;
    for (const auto& [read, path] : reads) out += std::string(", ") + reads::read_name(read) + " " + path;
    return out;
  }
};

inline std::string run_key(const CommandSpec& command) {
  std::string key = command.program;
  for (const auto& a : command.args) key += " " + a;
  return key;
}

// Sees every read and tool run; records those of the fixture, and fails the chosen one
// (every time it is made, as a file that cannot be read stays unreadable).
class Injector : public reads::ReadHook, public ToolRunHook {
 public:
  // Only the reads of the fixture count: `inside` tells them (a home's `inside`).
  template <class Fixture>
  explicit Injector(const Fixture& fixture) : inside_([&fixture](const std::string& path) { return fixture.inside(path); }) {
    reads::set_read_hook_for_tests(this);
    set_tool_run_hook_for_tests(this);
  }
  ~Injector() override {
    reads::set_read_hook_for_tests(nullptr);
    set_tool_run_hook_for_tests(nullptr);
  }

  int on_read(Read read, const std::string& path) override {
    if (!inside_(path)) return 0;
    std::lock_guard lock(mutex_);
    reads_.emplace(read, path);
    return fault_.fails(read, path) ? fault_.errnum : 0;
  }
  InjectedRun on_run(const CommandSpec& command) override {
    std::string key = run_key(command);
    std::lock_guard lock(mutex_);
    runs_.insert(key);
    return key == fault_.run ? fault_.tool : InjectedRun::none;
  }

  void start(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = std::move(fault);
    reads_.clear();
    runs_.clear();
  }
  std::set<std::pair<Read, std::string>> reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  std::set<std::string> runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }

 private:
  std::function<bool(const std::string&)> inside_;
  std::mutex mutex_;
  Fault fault_;
  std::set<std::pair<Read, std::string>> reads_;
  std::set<std::string> runs_;
};

}  // namespace nimbra::host::testing_faults
