#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/system_roots.h"
#include "platform/linux/procfs.h"
#include "platform/system_info.h"

namespace nimbra::platform {
namespace procfs {
namespace {

std::string_view trim_ws(std::string_view s) {
  const char* ws = " \t\r\n";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::optional<std::uint64_t> read_u64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// "avg10=12.34" within a PSI line → 12.34.
std::optional<double> psi_avg10(std::string_view line) {
  auto pos = line.find("avg10=");
  if (pos == std::string_view::npos) return std::nullopt;
  std::string value(line.substr(pos + 6, line.find(' ', pos) - pos - 6));
  try {
    std::size_t used = 0;
    double d = std::stod(value, &used);
    if (used != value.size()) return std::nullopt;
    return d;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<MemoryFigures> parse_meminfo(std::string_view text) {
  std::map<std::string, std::uint64_t, std::less<>> kib;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = trim_ws(line.substr(colon + 1));
    if (value.ends_with(" kB")) value = trim_ws(value.substr(0, value.size() - 3));
    if (auto v = read_u64(value)) kib[std::string(trim_ws(line.substr(0, colon)))] = *v;
  }
  if (!kib.count("MemTotal")) return std::nullopt;
  auto bytes = [&](const char* key) -> std::uint64_t {
    auto it = kib.find(key);
    return it == kib.end() ? 0 : it->second * 1024;
  };
  auto minus = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
  MemoryFigures f;
  // Shared memory (tmpfs, shm) sits in the page cache but cannot be dropped like file
  // pages, so it counts as the applications' memory rather than as cached files.
  f.app_bytes = bytes("AnonPages") + bytes("Shmem");
  f.wired_bytes = bytes("KernelStack") + bytes("PageTables") + bytes("SUnreclaim");
  f.compressed_bytes = bytes("Zswap");
  f.cached_files_bytes = minus(bytes("Buffers") + bytes("Cached"), bytes("Shmem")) + bytes("SReclaimable");
  return f;
}

std::optional<std::uint32_t> pressure_level_from_psi(std::string_view text) {
  // Share of the last 10 s in which tasks waited for memory: "some" when at least one did,
  // "full" when all runnable ones did. 10% of "some" is noticeable slowness (warn); 10% of
  // "full" means the machine is mostly waiting for memory (critical).
  constexpr double kWarnSome = 10.0;
  constexpr double kCriticalFull = 10.0;
  std::optional<double> some, full;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.starts_with("some ")) some = psi_avg10(line);
    if (line.starts_with("full ")) full = psi_avg10(line);
  }
  if (!some) return std::nullopt;
  if (full && *full >= kCriticalFull) return 4;
  if (*some >= kWarnSome) return 2;
  return 1;
}

std::string_view exe_path_from_link(std::string_view link) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.ends_with(kDeleted)) link.remove_suffix(kDeleted.size());
  return link;
}

std::string process_name(std::string_view comm, std::string_view exe_path) {
  constexpr std::size_t kCommMax = 15;
  std::string_view base = exe_path.substr(exe_path.rfind('/') == std::string_view::npos ? 0 : exe_path.rfind('/') + 1);
  if (comm.size() == kCommMax && base.size() > comm.size() && base.starts_with(comm)) return std::string(base);
  return std::string(comm);
}

}  // namespace procfs

namespace {

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string read_link(const std::string& path) {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n <= 0) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace

std::vector<ProcessEntry> process_table() {
  std::vector<ProcessEntry> out;
  const std::string proc = system_path("/proc");
  DIR* dir = ::opendir(proc.c_str());
  if (!dir) return out;
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string base = proc + "/" + e->d_name;
    auto comm = read_text(base + "/comm");
    if (!comm) continue;  // ended meanwhile
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    std::string exe(procfs::exe_path_from_link(read_link(base + "/exe")));
    out.push_back({procfs::process_name(*comm, exe), exe});
  }
  ::closedir(dir);
  return out;
}

std::optional<VolumeFigures> volume_figures(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  auto bytes = [&](std::uint64_t blocks) -> std::int64_t {
    unsigned __int128 b = static_cast<unsigned __int128>(blocks) * st.f_frsize;
    return b > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(b);
  };
  // Linux has no purgeable space: the important-use figure is left out.
  return VolumeFigures{bytes(st.f_blocks), bytes(st.f_bavail), std::nullopt};
}

std::optional<MemoryFigures> memory_figures() {
  auto meminfo = read_text(system_path("/proc/meminfo"));
  if (!meminfo) return std::nullopt;
  auto figures = procfs::parse_meminfo(*meminfo);
  if (!figures) return std::nullopt;
  if (auto psi = read_text(system_path("/proc/pressure/memory"))) figures->pressure_level = procfs::pressure_level_from_psi(*psi);
  return figures;
}

}  // namespace nimbra::platform
