// The /proc readers on arbitrary bytes (meminfo, pressure, process names and links).
#include <cstdint>
#include <string_view>

#include "platform/linux/procfs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra::platform;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)procfs::parse_meminfo(text);
  (void)procfs::pressure_level_from_psi(text);
  (void)procfs::exe_path_from_link(text);
  auto cut = text.find('\0');
  (void)procfs::process_name(text.substr(0, cut), cut == std::string_view::npos ? "" : text.substr(cut + 1));
  return 0;
}
