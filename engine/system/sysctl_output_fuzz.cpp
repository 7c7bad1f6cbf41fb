// The sysctl tool's output on arbitrary bytes: the value of a name, the boot time, the swap usage.
#include <cstdint>
#include <string_view>

#include "engine/system/sysctl_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view name : {"kern.boottime", "vm.swapusage", "hw.memsize"}) {
    auto value = sysctl_value(text, name);
    if (!value) continue;
    if (auto boot = parse_boottime(*value)) (void)uptime_secs(1.7e9, boot);
    (void)parse_swapusage(*value);
  }
  if (auto boot = parse_boottime(text)) (void)uptime_secs(1.7e9, boot);
  (void)parse_swapusage(text);
  return 0;
}
