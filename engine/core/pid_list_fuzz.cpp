// pgrep's answer on arbitrary bytes: every id kept is digits only, never 0.
#include <cstdint>
#include <string_view>

#include "engine/core/pid_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  auto pids = parse_pid_lines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!pids) return 0;
  if (pids->empty()) __builtin_trap();
  for (const auto& pid : *pids)
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.find_first_not_of('0') == std::string::npos)
      __builtin_trap();
  return 0;
}
