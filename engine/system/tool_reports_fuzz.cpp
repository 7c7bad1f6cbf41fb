// The readers of ps, pmset, ioreg and scutil output on arbitrary bytes, with the
// invariants the status screen relies on.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/system/tool_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    if (auto row = parse_ps_row(rest.substr(0, nl)))
      if (row->name.find('/') != std::string::npos) __builtin_trap();
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  (void)parse_power_source(text);
  // A report is read the same whether or not it is first checked for being one.
  if (auto power = parse_power_report(text))
    if (!(*power == parse_power_source(text))) __builtin_trap();
  if (auto state = parse_thermal_state(text))
    if (*state != "nominal" && *state != "throttled") __builtin_trap();
  if (auto gpu = parse_gpu_utilization(text))
    if (!(*gpu >= 0) || !std::isfinite(*gpu)) __builtin_trap();
  if (auto vpn = parse_vpn_list(text))
    if (*vpn != parse_vpn_connected(text)) __builtin_trap();
  (void)parse_u32(text);
  return 0;
}
