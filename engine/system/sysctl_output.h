// Readers of what the macOS sysctl tool prints for a name ("kern.boottime: { sec = ... }"):
// the value of a name, the boot time and the swap usage. Pure functions, tested on
// recorded output; the status collector runs the tool.
//
//   auto value = sysctl_value(output, "kern.boottime");    // "{ sec = 1658702523, usec = 170494 } Sun Jul ..."
//   if (auto boot = parse_boottime(*value)) uptime = now - boot->seconds();
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbra {

// The value printed for `name` in "name: value" lines (one name or a whole dump), trimmed
// and cut at a NUL byte; nothing when no line names it.
std::optional<std::string_view> sysctl_value(std::string_view output, std::string_view name);

// kern.boottime as a time value: "{ sec = S, usec = U } <date>".
struct BootTime {
  std::int64_t sec = 0;
  std::int64_t usec = 0;
  bool operator==(const BootTime&) const = default;
};
// Nothing unless both fields read and the time lies after 1970 (the kernel's zero
// would turn uptime into the seconds since 1970).
std::optional<BootTime> parse_boottime(std::string_view value);

// Whole seconds from boot to `now` (seconds since 1970); 0 when the boot time is unknown
// or lies ahead of `now`.
std::uint64_t uptime_secs(double now, const std::optional<BootTime>& boot);

// vm.swapusage: "total = 1024.00M  used = 259.75M  free = 764.25M  (encrypted)".
struct SwapUsage {
  std::uint64_t total_bytes = 0;
  std::uint64_t used_bytes = 0;
  std::uint64_t free_bytes = 0;
  bool operator==(const SwapUsage&) const = default;
};
// Nothing unless total, used and free all read.
std::optional<SwapUsage> parse_swapusage(std::string_view value);

}  // namespace nimbra
