// The running processes as one operation sees them, read once and used for every decision
// it makes: whether an application, or the owner of a folder, runs. A table that could not
// be read is told apart from one where nothing runs, so that no folder is moved from under
// an application only because its process could not be seen.
//
//   ProcessSnapshot processes = take_process_snapshot();
//   if (!processes.read) return refuse(err_processes_not_read());
//   if (app_is_running(path, processes.texts)) ...
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.h"

namespace nimbra {

struct ProcessSnapshot {
  // One text per process: its name, a NUL character, its executable path (maybe empty), or
  // where that is not shown, its command line.
  std::vector<std::string> texts;
  // false: the table, or what one of its processes runs, could not be read; `texts` is empty.
  bool read = true;

  ProcessSnapshot() = default;
  // A table read (tests hand one over as a list).
  ProcessSnapshot(std::vector<std::string> processes) : texts(std::move(processes)) {}
  ProcessSnapshot(std::initializer_list<std::string> processes) : texts(processes) {}
  static ProcessSnapshot not_read() {
    ProcessSnapshot snapshot;
    snapshot.read = false;
    return snapshot;
  }
};

ProcessSnapshot take_process_snapshot();

// The refusal of a decision that rests on which applications run when that could not be read.
ApiError err_processes_not_read();

}  // namespace nimbra
