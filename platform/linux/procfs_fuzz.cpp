// The /proc readers on arbitrary bytes (meminfo, pressure, process names and links,
// processor times and list, uptime, os-release, one-line kernel texts).
#include <cstdint>
#include <string_view>

#include "platform/linux/procfs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra::platform;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)procfs::parse_meminfo(text);
  (void)procfs::memory_totals_from_meminfo(text);
  (void)procfs::pressure_level_from_psi(text);
  (void)procfs::exe_path_from_link(text);
  auto cut = text.find('\0');
  (void)procfs::process_name(text.substr(0, cut), cut == std::string_view::npos ? "" : text.substr(cut + 1));
  if (auto t = procfs::parse_stat_times(text))
    if (t->busy > t->total) __builtin_trap();
  (void)procfs::parse_cpuinfo(text);
  (void)procfs::parse_uptime(text);
  (void)procfs::os_release_version(text);
  (void)procfs::kernel_text(text);
  return 0;
}
