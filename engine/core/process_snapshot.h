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
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.h"

namespace nimbra {

struct ProcessSnapshot {
  // One text per process: its name, a NUL character, its executable path, or where that is
  // not shown, the program its command line names by a full path; empty when neither tells
  // it (known_by_name_only).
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

// Whether the process of a text is known by its name only: what it runs is not shown by a
// path (another user's process started by a relative path or another name, a kernel thread).
bool known_by_name_only(std::string_view text);
// The name the system shows for a process of the program of that file name: the file name
// cut to 15 bytes (made valid text as the process texts are); empty for an empty file name.
std::string process_name_of_program(std::string_view program_file_name);
// Whether the process of a text is known by its name only and has that name (not empty).
bool known_by_name(std::string_view text, std::string_view process_name);
// Whether such a process runs the program of that file name.
bool runs_program_named(std::string_view text, std::string_view program_file_name);

// The refusal of a decision that rests on which applications run when that could not be read.
ApiError err_processes_not_read();

}  // namespace nimbra
