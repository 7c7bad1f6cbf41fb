/*
 * Turns the text of /proc and /sys files into the figures the platform layer reports, and reads
 * that text with read_kernel_file. Every parser is a pure function over a string_view, so the same
 * code runs on live files, recorded samples and fuzz input. Most of them walk the text with
 * next_line, split at a colon or at blanks, and accept a number only when read_u64 reads the whole
 * piece. Sums and kibibyte conversions saturate at UINT64_MAX instead of wrapping.
 */
#include "platform/linux/procfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/file_reads.h"

namespace nimbra::platform::procfs {
namespace {

// Empty or all-blank input gives an empty view, so callers can test empty() without a separate
// check.
std::string_view trim_ws(std::string_view s) {
  const char* ws = " \t\r\n";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Accepts only a complete run of decimal digits: from_chars on an unsigned type refuses a sign,
// stops at blanks or trailing text (caught by the end check) and reports overflow, so "-1", "5 kB"
// and "99999999999999999999" all give nothing.
std::optional<std::uint64_t> read_u64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Consumes the line and its '\n' from text; a final line without '\n' is returned whole, and text
// ending in '\n' becomes empty, so no empty last line is produced.
std::string_view next_line(std::string_view& text) {
  auto nl = text.find('\n');
  std::string_view line = text.substr(0, nl);
  text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  return line;
}

// Caps instead of wrapping: UINT64_MAX - 1 plus 5 gives UINT64_MAX.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint64_t kib_to_bytes(std::uint64_t kib) { return kib > UINT64_MAX / 1024 ? UINT64_MAX : kib * 1024; }

// "avg10=12.34" within a PSI line → 12.34.
std::optional<double> psi_avg10(std::string_view line) {
  auto pos = line.find("avg10=");
  if (pos == std::string_view::npos) return std::nullopt;
  // Takes the text from after "avg10=" to the next blank (or to the end). stod throws on empty or
  // out-of-range text, which becomes nothing, and the used check refuses text such as "1.5x".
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

std::optional<std::string> read_kernel_file(const std::string& path) {
  // Never waits in open: a pipe where a kernel file should be is not read.
  const int fd = reads::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Opening with O_NONBLOCK keeps a FIFO at this path from blocking the caller.
  if (fd < 0) return std::nullopt;
  struct stat st{};
  const bool looked = reads::fstat(fd, &st) == 0;
  if (!looked || !S_ISREG(st.st_mode)) {
    // A file that is not a regular file is reported as EINVAL; a failed fstat keeps its own errno.
    // errno is saved before close and restored after it, so close cannot change what the caller
    // sees.
    const int e = looked ? EINVAL : errno;
    ::close(fd);
    errno = e;
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  // The file is read until read returns 0, not up to st_size, and an EINTR retries the same read.
  for (;;) {
    const ssize_t n = reads::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // A read that failed after a good open is no shorter file: the whole is unread.
      const int e = errno;
      ::close(fd);
      errno = e;
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Keeps every "Key: number" line, with or without " kB", so counts such as "HugePages_Total: 0"
// are also kept. A repeated key keeps its last value. Example: "MemTotal:   16 kB" gives
// {"MemTotal", 16}.
std::map<std::string, std::uint64_t, std::less<>> meminfo_kib(std::string_view text) {
  std::map<std::string, std::uint64_t, std::less<>> kib;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = trim_ws(line.substr(colon + 1));
    if (value.ends_with(" kB")) value = trim_ws(value.substr(0, value.size() - 3));
    if (auto v = read_u64(value)) kib[std::string(trim_ws(line.substr(0, colon)))] = *v;
  }
  return kib;
}

std::optional<MemoryTotals> memory_totals_from_meminfo(std::string_view text) {
  auto kib = meminfo_kib(text);
  auto bytes = [&](std::string_view key) -> std::optional<std::uint64_t> {
    auto it = kib.find(key);
    if (it == kib.end()) return std::nullopt;
    return kib_to_bytes(it->second);
  };
  auto total = bytes("MemTotal");
  if (!total) return std::nullopt;
  MemoryTotals t;
  t.total_bytes = *total;
  // used_bytes is set only when MemAvailable exists and does not exceed MemTotal, so the
  // subtraction cannot wrap; otherwise it keeps MemoryTotals' default.
  if (auto available = bytes("MemAvailable"); available && *available <= t.total_bytes)
    t.used_bytes = t.total_bytes - *available;
  t.swap_total_bytes = bytes("SwapTotal");
  t.swap_free_bytes = bytes("SwapFree");
  return t;
}

std::optional<MemoryFigures> parse_meminfo(std::string_view text) {
  auto kib = meminfo_kib(text);
  if (!kib.count("MemTotal")) return std::nullopt;
  // Missing keys count as 0 here, unlike memory_totals_from_meminfo, so each category is a
  // best-effort sum.
  auto bytes = [&](const char* key) -> std::uint64_t {
    auto it = kib.find(key);
    return it == kib.end() ? 0 : kib_to_bytes(it->second);
  };
  auto minus = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
  MemoryFigures f;
  // Shared memory (tmpfs, shm) sits in the page cache but cannot be dropped like file
  // pages, so it counts as the applications' memory rather than as cached files.
  f.app_bytes = saturating_add(bytes("AnonPages"), bytes("Shmem"));
  f.wired_bytes = saturating_add(saturating_add(bytes("KernelStack"), bytes("PageTables")), bytes("SUnreclaim"));
  f.compressed_bytes = bytes("Zswap");
  f.cached_files_bytes =
      saturating_add(minus(saturating_add(bytes("Buffers"), bytes("Cached")), bytes("Shmem")), bytes("SReclaimable"));
  return f;
}

std::optional<std::uint32_t> pressure_level_from_psi(std::string_view text) {
  // Share of the last 10 s in which tasks waited for memory: "some" when at least one did,
  // "full" when all runnable ones did. 10% of "some" is noticeable slowness (warn); 10% of
  // "full" means the machine is mostly waiting for memory (critical).
  constexpr double kWarnSome = 10.0;
  constexpr double kCriticalFull = 10.0;
  // When a line appears twice the later one wins, and an unreadable avg10 resets the value to
  // nothing, so the result is also nothing.
  std::optional<double> some, full;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    if (line.starts_with("some ")) some = psi_avg10(line);
    if (line.starts_with("full ")) full = psi_avg10(line);
  }
  if (!some) return std::nullopt;
  // "full" is checked first: some=3 with full=12 gives 4, some=12 with full=3 gives 2, and some=5
  // with no "full" line gives 1.
  if (full && *full >= kCriticalFull) return 4;
  if (*some >= kWarnSome) return 2;
  return 1;
}

// Only a trailing mark is removed; the view points into the caller's text.
std::string_view exe_path_from_link(std::string_view link) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.ends_with(kDeleted)) link.remove_suffix(kDeleted.size());
  return link;
}

std::optional<std::string_view> started_program_path(std::string_view cmdline) {
  // The first argument runs up to the first NUL, or over the whole text when there is none; the
  // result is a view into cmdline.
  std::string_view first = cmdline.substr(0, cmdline.find('\0'));
  if (!first.starts_with('/')) return std::nullopt;
  return first;
}

std::string command_line_text(std::string_view cmdline) {
  while (!cmdline.empty() && cmdline.back() == '\0') cmdline.remove_suffix(1);
  std::string text(cmdline);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

std::string process_name(std::string_view comm, std::string_view exe_path) {
  constexpr std::size_t kCommMax = 15;
  std::string_view base = exe_path.substr(exe_path.rfind('/') == std::string_view::npos ? 0 : exe_path.rfind('/') + 1);
  // Uses the executable's name only when comm is exactly 15 bytes and a prefix of a longer base
  // name: comm "abcdefghijklmno" with exe "/bin/abcdefghijklmnopq" gives "abcdefghijklmnopq"; any
  // other case keeps comm.
  if (comm.size() == kCommMax && base.size() > comm.size() && base.starts_with(comm)) return std::string(base);
  return std::string(comm);
}

std::optional<ProcessorTimes> parse_stat_times(std::string_view text) {
  while (!text.empty()) {
    std::string_view line = next_line(text);
    // Only the aggregate line matches, because per-processor lines read "cpu0", "cpu1" and so on,
    // with no blank after "cpu".
    if (!line.starts_with("cpu ")) continue;
    line.remove_prefix(4);
    // user nice system idle iowait irq softirq steal; later columns (guest) are inside user.
    std::uint64_t fields[8] = {};
    int n = 0;
    while (n < 8) {
      line = trim_ws(line);
      if (line.empty()) break;
      auto space = line.find_first_of(" \t");
      auto value = read_u64(line.substr(0, space));
      // One unreadable column rejects the whole line. Missing trailing columns stay 0, and columns
      // past the eighth are ignored.
      if (!value) return std::nullopt;
      fields[n++] = *value;
      line = space == std::string_view::npos ? std::string_view{} : line.substr(space);
    }
    if (n < 4) return std::nullopt;  // kernels before 2.6 still print user, nice, system, idle
    ProcessorTimes t;
    const std::uint64_t idle = saturating_add(fields[3], fields[4]);
    for (int i : {0, 1, 2, 5, 6, 7}) t.busy = saturating_add(t.busy, fields[i]);
    // Example: "cpu 10 0 5 80 5" gives busy 15 (user plus system) and total 100 (busy plus idle 80
    // plus iowait 5).
    t.total = saturating_add(t.busy, idle);
    return t;
  }
  return std::nullopt;
}

Processors parse_cpuinfo(std::string_view text) {
  Processors p;
  bool have_brand = false;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = trim_ws(line.substr(0, colon));
    if (key == "processor") ++p.count;
    if (key == "model name" && !have_brand) {
      p.brand = std::string(trim_ws(line.substr(colon + 1)));
      have_brand = true;
    }
  }
  // With no "processor" entry the brand is cleared, so a brand is never reported without a count.
  if (p.count == 0) p.brand.clear();
  return p;
}

std::optional<std::uint64_t> parse_uptime(std::string_view text) {
  text = trim_ws(text);
  std::string_view first = text.substr(0, text.find_first_of(" \t"));
  std::string_view whole = first.substr(0, first.find('.'));
  // A fraction must be one or more digits: "865.78" and "865" both give 865, while "865." and
  // "865.x" give nothing.
  if (whole.size() < first.size()) {
    std::string_view fraction = first.substr(whole.size() + 1);
    if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  }
  return read_u64(whole);
}

std::optional<std::string> os_release_version(std::string_view text) {
  while (!text.empty()) {
    std::string_view line = trim_ws(next_line(text));
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string_view value = line.substr(11);
    // Quotes are removed only as a matching pair of the same kind: "\"22.04\"" gives 22.04, while
    // a lone quote or mixed quotes stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> kernel_text(std::string_view text) {
  // The text is cut at the first NUL, then at the first line end, and blanks are trimmed.
  text = text.substr(0, text.find('\0'));
  text = trim_ws(text.substr(0, text.find('\n')));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::vector<InterfaceCounters> parse_net_dev(std::string_view text) {
  std::vector<InterfaceCounters> out;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the two header lines
    std::string_view name = trim_ws(line.substr(0, colon));
    if (name.empty()) continue;
    // The rest starts right after the colon, so "eth0:1 2 ..." without a blank parses like "eth0:
    // 1 2 ...".
    std::string_view rest = line.substr(colon + 1);
    std::uint64_t fields[9] = {};
    int n = 0;
    while (n < 9) {
      rest = trim_ws(rest);
      if (rest.empty()) break;
      auto space = rest.find_first_of(" \t");
      auto value = read_u64(rest.substr(0, space));
      // A non-numeric column ends the scan, and the n < 9 check below then drops the whole line.
      if (!value) break;
      fields[n++] = *value;
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space);
    }
    if (n < 9) continue;  // received bytes, seven more receive columns, sent bytes
    out.push_back({std::string(name), fields[0], fields[8]});
  }
  return out;
}

std::optional<ProcessIo> parse_process_io(std::string_view text) {
  std::optional<std::uint64_t> read, written;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    auto value = read_u64(trim_ws(line.substr(colon + 1)));
    // The key is compared as it stands, and a repeated key overwrites the earlier one; an
    // unreadable value leaves that key empty, so the result is nothing.
    if (key == "read_bytes") read = value;
    if (key == "write_bytes") written = value;
  }
  if (!read || !written) return std::nullopt;
  return ProcessIo{*read, *written};
}

ProcessStatus parse_process_status(std::string_view text) {
  ProcessStatus st;
  while (!text.empty()) {
    std::string_view line = next_line(text);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    std::string_view value = trim_ws(line.substr(colon + 1));
    if (key == "Name") {
      st.name = std::string(value);
    } else if (key == "Uid") {
      // Takes the first of the Uid columns, the real id. A value above UINT32_MAX is ignored
      // rather than truncated.
      auto uid = read_u64(value.substr(0, value.find_first_of(" \t")));
      if (uid && *uid <= UINT32_MAX) st.uid = static_cast<std::uint32_t>(*uid);
    } else if (key == "VmRSS") {
      std::string_view number = value.substr(0, value.find_first_of(" \t"));
      // An unreadable VmRSS gives 0, the same as a missing line.
      st.rss_kib = read_u64(number).value_or(0);
    }
  }
  return st;
}

std::optional<ProcessTimes> parse_process_stat(std::string_view text) {
  // The name in parentheses may hold blanks and parentheses: the fields follow the last ")".
  auto close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(close + 1);
  std::uint64_t utime = 0, stime = 0, start = 0;
  // After ")": state is the 3rd field of the line; utime the 14th, stime the 15th, starttime the 22nd.
  for (int field = 3; field <= 22; ++field) {
    rest = trim_ws(rest);
    // Fewer than 22 fields gives nothing. Only fields 14, 15 and 22 must be numbers; the others
    // may hold any text, such as "-1".
    if (rest.empty()) return std::nullopt;
    auto space = rest.find_first_of(" \t\n");
    std::string_view piece = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space);
    if (field == 14 || field == 15 || field == 22) {
      auto value = read_u64(piece);
      if (!value) return std::nullopt;
      (field == 14 ? utime : field == 15 ? stime : start) = *value;
    }
  }
  return ProcessTimes{saturating_add(utime, stime), start};
}

std::optional<float> lifetime_cpu_percent(const ProcessTimes& times, double uptime_secs, std::uint64_t ticks_per_sec) {
  if (ticks_per_sec == 0) return std::nullopt;
  const double hz = static_cast<double>(ticks_per_sec);
  // Seconds since the process started: uptime minus start ticks over hz. Example: start 200 ticks,
  // hz 100, uptime 7 s gives elapsed 5 s, and 150 cpu ticks give 1.5 s / 5 s × 100 = 30%.
  const double elapsed = uptime_secs - static_cast<double>(times.start_ticks) / hz;
  // Written as !(elapsed > 0) so a NaN uptime is refused along with zero or negative time.
  if (!(elapsed > 0)) return std::nullopt;
  const double percent = static_cast<double>(times.cpu_ticks) / hz / elapsed * 100.0;
  if (!std::isfinite(percent)) return std::nullopt;
  return static_cast<float>(percent);
}

std::optional<std::array<double, 3>> parse_loadavg(std::string_view text) {
  std::array<double, 3> out{};
  for (double& value : out) {
    text = trim_ws(text);
    auto space = text.find_first_of(" \t");
    std::string_view piece = text.substr(0, space);
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Each of the three figures must parse whole, be finite and be non-negative, so "nan" and "-1"
    // reject the whole text. The text after the third figure is ignored.
    if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(value) || value < 0)
      return std::nullopt;
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space);
  }
  return out;
}

std::optional<PowerSupply> power_from_supplies(const std::vector<SupplyFiles>& supplies) {
  bool any = false, battery_seen = false, mains_online = false, mains_seen = false, discharging = false;
  std::optional<std::uint8_t> percent;
  for (const auto& s : supplies) {
    const std::string_view type = trim_ws(s.type);
    if (type == "Battery") {
      any = battery_seen = true;
      if (!percent)
        if (auto value = read_u64(trim_ws(s.capacity)); value && *value <= 255) percent = static_cast<std::uint8_t>(*value);
      if (trim_ws(s.status) == "Discharging") discharging = true;
    } else if (type == "Mains" || type == "USB") {
      any = true;
      mains_seen = true;
      if (trim_ws(s.online) == "1") mains_online = true;
    }
  }
  if (!any) return std::nullopt;
  // A plugged-in supply wins; without any, a battery that discharges tells.
  const bool on_battery = !mains_online && battery_seen && (mains_seen || discharging);
  return PowerSupply{on_battery, percent};
}

}  // namespace nimbra::platform::procfs
