// What the engine needs of the system-information facility: the process table, the
// raw capacity figures of a volume, and (where the macOS memory tools are absent) the
// memory split read from the kernel. The engine turns these into its own records.
//
//   for (const auto& p : platform::process_table()) use(p.name, p.exe_path);
//   if (auto v = platform::volume_figures("/")) use(v->total_bytes);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbra::platform {

struct ProcessEntry {
  // The process name (bytes): the file name of the program it runs where that is shown, else
  // the name the system keeps, which is the program's file name cut to 15 bytes.
  std::string name;
  std::string exe_path;  // empty when the system does not tell it
  // When the executable path is not told (another user's process): the program as the
  // command line names it, when that is a full path that leads to a file. Empty otherwise
  // (started by a relative path or by another name, or a kernel thread): the process is then
  // known by its name only.
  std::string started_program;
  // What it runs could not be read although the process runs: neither its executable, nor
  // its command line, nor (when that names no program) its name.
  bool program_unread = false;
  // What names the program: the executable path, else the program the command line names.
  const std::string& program_text() const { return exe_path.empty() ? started_program : exe_path; }
};

// Every running process, in the system's own order; nothing when the table itself could not
// be read (a process that ends while it is read is simply left out).
std::optional<std::vector<ProcessEntry>> read_process_table();
// The same, empty when the table could not be read: for what only shows processes.
std::vector<ProcessEntry> process_table();

// When the process `pid` started, in the system's own words, which tell it apart from a
// later process given the same id; nothing when it does not run or that cannot be read.
std::optional<std::string> process_start(std::uint32_t pid);
// Whether the process `pid` runs, and is the one that started at `start` when that is given
// (process_start's words); nothing when the process table cannot be read.
std::optional<bool> process_runs(std::uint32_t pid, const std::string& start);

// The three capacity figures of the volume holding a path, as the system reports them
// (signed, possibly missing); the engine does the arithmetic.
struct VolumeFigures {
  std::optional<std::int64_t> total_bytes;
  std::optional<std::int64_t> available_bytes;
  std::optional<std::int64_t> important_usage_bytes;  // available for important use, when the system knows it
};

// Nothing when the system cannot tell anything about the path.
std::optional<VolumeFigures> volume_figures(const std::string& path);

// Memory split in the categories of the macOS memory report. Only systems without the
// macOS memory tools answer; elsewhere the engine reads the tools themselves.
struct MemoryFigures {
  std::uint64_t app_bytes = 0;
  std::uint64_t wired_bytes = 0;
  std::uint64_t compressed_bytes = 0;
  std::uint64_t cached_files_bytes = 0;
  // The kernel's pressure level in macOS numbering: 1 normal, 2 warn, 4 critical.
  std::optional<std::uint32_t> pressure_level;
};

std::optional<MemoryFigures> memory_figures();

}  // namespace nimbra::platform
