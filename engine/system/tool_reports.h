// Readers of the macOS tools' reports behind the live figures and the maintenance probe:
// a line of ps, pmset's battery and thermal reports, ioreg's graphics statistics and
// scutil's list of network services. Pure functions, tested on recorded output.
//
//   if (auto row = parse_ps_row("  123   501  0,5  2048 /Applications/Some App.app/...")) use(row->name);
//   PowerSource power = parse_power_source(pmset_batt_output);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// One line of "ps -o pid=,uid=,pcpu=,rss=,comm=".
struct PsRow {
  std::uint32_t pid = 0;
  std::uint32_t uid = 0;
  float pcpu = 0;
  std::uint64_t rss_kib = 0;
  std::string name;  // the command's last path component
};

// Nothing for a line that is not pid, uid, %CPU (a decimal comma accepted), RSS and a command.
std::optional<PsRow> parse_ps_row(std::string_view line);

// "pmset -g batt": the source drawn from and the first readable percent.
struct PowerSource {
  bool on_battery = false;
  std::optional<std::uint8_t> battery_percent;
  bool operator==(const PowerSource&) const = default;
};
PowerSource parse_power_source(std::string_view report);
// The same for a report that names the source it draws from ("Now drawing from '...'");
// nothing for any other text, which is not pmset's report.
std::optional<PowerSource> parse_power_report(std::string_view report);

// "pmset -g therm": "nominal" or "throttled" from the processor speed limit (below 100 is
// throttled), "nominal" when the tool says nothing was recorded; nothing when it cannot tell.
std::optional<std::string> parse_thermal_state(std::string_view report);

// ioreg's accelerator entries: the highest "Device Utilization %"; nothing without one.
std::optional<float> parse_gpu_utilization(std::string_view report);

// "scutil --nc list": some service is connected.
bool parse_vpn_connected(std::string_view report);
// The same for a report that opens with the list's heading ("Available network connection
// services ..."); nothing for any other text, which is not scutil's list.
std::optional<bool> parse_vpn_list(std::string_view report);

// An unsigned 32-bit decimal, a leading "+" allowed.
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace nimbra
