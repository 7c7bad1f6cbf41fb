#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/system_roots.h"
#include "platform/file_reads.h"
#include "platform/linux/procfs.h"
#include "platform/system_info.h"

namespace nimbra::platform {
namespace {

// The link's text; nothing (errno set) when it cannot be read.
std::optional<std::string> read_link(const std::string& path) {
  std::string buf(4096, '\0');
  ssize_t n = reads::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// What the process at `base` runs, into `entry`; false when it ended meanwhile.
bool read_program(const std::string& base, ProcessEntry& entry) {
  if (auto link = read_link(base + "/exe")) {
    entry.exe_path = std::string(procfs::exe_path_from_link(*link));
    return true;
  }
  // The executable of another user's process is not shown (EACCES) and a kernel thread has
  // none; the command line is shown for every process (empty for a kernel thread).
  if (auto cmdline = procfs::read_kernel_file(base + "/cmdline")) {
    entry.command_line = procfs::command_line_text(*cmdline);
    return true;
  }
  struct stat st{};
  if (reads::stat(base.c_str(), &st) != 0 && (errno == ENOENT || errno == ESRCH)) return false;
  entry.program_unread = true;
  return true;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> read_process_table() {
  std::vector<ProcessEntry> out;
  const std::string proc = system_path("/proc");
  if (reads::fault(reads::Read::list, proc.c_str())) return std::nullopt;
  DIR* dir = ::opendir(proc.c_str());
  if (!dir) return std::nullopt;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      // A listing cut short leaves processes unseen.
      if (errno != 0 || reads::fault(reads::Read::list_more, proc.c_str())) {
        ::closedir(dir);
        return std::nullopt;
      }
      break;
    }
    std::string_view name(e->d_name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string base = proc + "/" + e->d_name;
    auto comm = procfs::read_kernel_file(base + "/comm");
    if (!comm) {
      // A name that could not be read belongs to a process still there unless it ended
      // meanwhile: what it runs is read all the same, so it is never taken for not running.
      struct stat st{};
      if (reads::stat(base.c_str(), &st) != 0 && (errno == ENOENT || errno == ESRCH)) continue;
      comm.emplace();
    }
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    ProcessEntry entry;
    if (!read_program(base, entry)) continue;  // ended meanwhile
    entry.name = procfs::process_name(*comm, entry.exe_path);
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

std::vector<ProcessEntry> process_table() { return read_process_table().value_or(std::vector<ProcessEntry>{}); }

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
