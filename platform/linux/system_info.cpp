#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/system_roots.h"
#include "platform/file_reads.h"
#include "platform/linux/procfs.h"
#include "platform/system_info.h"

namespace nimbra::platform {
namespace {

// The link's text, `rel` below the open folder `dir_fd`; nothing (errno set) when it cannot
// be read.
std::optional<std::string> read_link_at(int dir_fd, const std::string& rel) {
  std::string buf(4096, '\0');
  ssize_t n = reads::readlinkat(dir_fd, rel.c_str(), buf.data(), buf.size());
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// The start of a small kernel file of a process (its name, its command line), `rel` below
// the open folder `dir_fd`, up to `enough` bytes or, with `up_to` given, up to the first such
// character; nothing when it could not be opened or read.
std::optional<std::string> read_process_file(int dir_fd, const std::string& rel, std::size_t enough, char up_to) {
  const int fd = reads::openat(dir_fd, rel.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[512];
  for (;;) {
    const ssize_t n = reads::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() >= enough || std::string_view(buf, static_cast<std::size_t>(n)).find(up_to) != std::string_view::npos)
      break;
  }
  ::close(fd);
  return text;
}

bool ended(int dir_fd, const std::string& pid) {
  struct stat st{};
  return reads::fstatat(dir_fd, pid.c_str(), &st, 0) != 0 && (errno == ENOENT || errno == ESRCH);
}

bool ended(const std::string& base) { return ended(AT_FDCWD, base); }

std::string_view base_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// Whether each program a command line named by its full path leads to a file, as looked up
// once for the table: many processes run the same program.
using ProgramFiles = std::unordered_map<std::string, bool>;

bool leads_to_file(const std::string& path, ProgramFiles& seen) {
  if (auto at = seen.find(path); at != seen.end()) return at->second;
  struct stat st{};
  const bool file = reads::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  seen.emplace(path, file);
  return file;
}

// What the process `pid` (its folder below the open process table `proc_fd`) runs, and its
// name, into `entry`; false when it ended meanwhile. Only what tells the program is read:
// the executable where it is shown, else the command line, and the name only when that
// names no program. Its files are read relative to the table already open: a table of
// thousands of processes is not looked up again from the root for each of their files.
bool read_process(int proc_fd, const std::string& pid, ProcessEntry& entry, ProgramFiles& programs) {
  if (auto link = read_link_at(proc_fd, pid + "/exe")) {
    entry.exe_path = std::string(procfs::exe_path_from_link(*link));
    entry.name = std::string(base_name(entry.exe_path));
    return true;
  }
  // The executable of another user's process is not shown (EACCES) and a kernel thread has
  // none; the command line is shown for every process. Its first argument names the program
  // only when it is a full path that leads to a file: "./Acme Notes", another name given
  // at the start or a path that leads nowhere tell nothing of where the program lies.
  constexpr std::size_t kPathMax = 4096;
  auto cmdline = read_process_file(proc_fd, pid + "/cmdline", kPathMax, '\0');
  if (cmdline) {
    if (auto program = procfs::started_program_path(*cmdline)) {
      const std::string path(*program);
      if (leads_to_file(path, programs)) {
        entry.started_program = path;
        entry.name = std::string(base_name(path));
        return true;
      }
    }
  }
  // Otherwise the name tells it, which the system always shows: the program's file name, cut.
  auto comm = read_process_file(proc_fd, pid + "/comm", 64, '\n');
  if (comm && !comm->empty() && comm->back() == '\n') comm->pop_back();
  if (comm && cmdline) {
    entry.name = std::move(*comm);
    return true;
  }
  if (ended(proc_fd, pid)) return false;
  entry.name = comm.value_or(std::string());
  entry.program_unread = true;
  return true;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> read_process_table() {
  const std::string proc = system_path("/proc");
  if (reads::fault(reads::Read::list, proc.c_str())) return std::nullopt;
  DIR* dir = ::opendir(proc.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> pids;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) break;
    std::string_view name(e->d_name);
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) pids.emplace_back(name);
  }
  int error = errno;
  // A listing cut short leaves processes unseen.
  if (const int cut = reads::fault(reads::Read::list_more, proc.c_str())) {
    pids.resize(reads::entries_before_cut(pids.size()));
    error = cut;
  }
  if (error != 0) {
    ::closedir(dir);
    return std::nullopt;
  }
  // The table stays open while its processes are read, relative to it.
  const int proc_fd = ::dirfd(dir);
  ProgramFiles programs;
  std::vector<ProcessEntry> out;
  for (const auto& pid : pids) {
    ProcessEntry entry;
    if (!read_process(proc_fd, pid, entry, programs)) continue;  // ended meanwhile
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

std::vector<ProcessEntry> process_table() { return read_process_table().value_or(std::vector<ProcessEntry>{}); }

std::optional<std::string> process_start(std::uint32_t pid) {
  auto text = procfs::read_kernel_file(system_path("/proc") + "/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  auto times = procfs::parse_process_stat(*text);
  if (!times) return std::nullopt;
  // Clock ticks after boot: one process per id and start while the system runs.
  return std::to_string(times->start_ticks);
}

std::optional<bool> process_runs(std::uint32_t pid, const std::string& start) {
  const std::string proc = system_path("/proc");
  const std::string base = proc + "/" + std::to_string(pid);
  struct stat st{};
  if (reads::stat(proc.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  if (ended(base)) return false;
  if (start.empty()) return reads::stat(base.c_str(), &st) == 0 ? std::optional(true) : std::nullopt;
  auto text = procfs::read_kernel_file(base + "/stat");
  if (!text) return ended(base) ? std::optional(false) : std::nullopt;
  auto times = procfs::parse_process_stat(*text);
  if (!times) return std::nullopt;
  return std::to_string(times->start_ticks) == start;
}

std::optional<VolumeFigures> volume_figures(const std::string& path) {
  struct statvfs st;
  if (reads::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  auto bytes = [&](std::uint64_t blocks) -> std::int64_t {
    unsigned __int128 b = static_cast<unsigned __int128>(blocks) * st.f_frsize;
    return b > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(b);
  };
  // Linux has no purgeable space: the important-use figure is left out.
  return VolumeFigures{bytes(st.f_blocks), bytes(st.f_bavail), std::nullopt};
}

std::optional<MemoryFigures> memory_figures() {
  auto meminfo = procfs::read_kernel_file(system_path("/proc/meminfo"));
  if (!meminfo) return std::nullopt;
  auto figures = procfs::parse_meminfo(*meminfo);
  if (!figures) return std::nullopt;
  if (auto psi = procfs::read_kernel_file(system_path("/proc/pressure/memory"))) figures->pressure_level = procfs::pressure_level_from_psi(*psi);
  return figures;
}

}  // namespace nimbra::platform
