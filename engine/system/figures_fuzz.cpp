// The memory tools' outputs (vm_stat, sysctl's pressure level) on arbitrary bytes.
#include <cstdint>
#include <string_view>

#include "engine/system/figures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto table = parse_vm_stat(text)) (void)vm_stat_bytes(*table, "Pages free");
  (void)parse_pressure_level(text);
  return 0;
}
