// The /proc readers on arbitrary bytes (meminfo, pressure, process names, links and command lines,
// processor times and list, uptime, os-release, one-line kernel texts, network and
// process counters, load, power supplies).
#include <cstdint>
#include <string_view>

#include "platform/linux/procfs.h"

// Runs every parser on the same bytes and stops the run with a trap when an output breaks a rule
// the parsers keep: no NUL in the joined command line, a program path that starts with '/' and has
// no NUL, busy ≤ total, a non-negative lifetime percent and non-negative load figures.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra::platform;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)procfs::parse_meminfo(text);
  (void)procfs::memory_totals_from_meminfo(text);
  (void)procfs::pressure_level_from_psi(text);
  (void)procfs::exe_path_from_link(text);
  if (procfs::command_line_text(text).find('\0') != std::string::npos) __builtin_trap();
  if (auto program = procfs::started_program_path(text))
    if (program->find('\0') != std::string_view::npos || !program->starts_with('/')) __builtin_trap();
  // The bytes before the first NUL act as the kernel name and the rest as the executable path.
  auto cut = text.find('\0');
  (void)procfs::process_name(text.substr(0, cut), cut == std::string_view::npos ? "" : text.substr(cut + 1));
  if (auto t = procfs::parse_stat_times(text))
    if (t->busy > t->total) __builtin_trap();
  (void)procfs::parse_cpuinfo(text);
  (void)procfs::parse_uptime(text);
  (void)procfs::os_release_version(text);
  (void)procfs::kernel_text(text);
  (void)procfs::parse_net_dev(text);
  (void)procfs::parse_process_io(text);
  (void)procfs::parse_process_status(text);
  if (auto times = procfs::parse_process_stat(text))
    if (auto pct = procfs::lifetime_cpu_percent(*times, 1e6, 100))
      if (!(*pct >= 0)) __builtin_trap();
  if (auto load = procfs::parse_loadavg(text))
    for (double v : *load)
      if (!(v >= 0)) __builtin_trap();
  (void)procfs::power_from_supplies({{std::string(text), "1", std::string(text), std::string(text)},
                                     {"Battery", "", std::string(text), "Discharging"}});
  return 0;
}
