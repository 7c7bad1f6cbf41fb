// Volume capacity and the split of physical memory, as the menu-bar item, the status
// screens and the health check show them. The arithmetic and the readers of the macOS
// memory report are pure functions; the raw figures come from the tools or the platform.
//
//   if (auto v = volume_capacity("/")) show(v->available_bytes);
//   if (auto m = memory_breakdown(total)) show(m->used_bytes, m->pressure);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace nimbra {

struct VolumeSpace {
  std::string mount_point;  // the path text asked about, unchanged
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;  // free plus what the system can purge
  std::uint64_t free_bytes = 0;
  std::uint64_t purgeable_bytes = 0;
  bool operator==(const VolumeSpace&) const = default;
};

// Nothing when the system gives no usable total for the path's volume.
std::optional<VolumeSpace> volume_capacity(const std::string& path);

// The startup volume ("/"), as the volume-space command reports it.
std::optional<VolumeSpace> volume_space_worker();

// mount_point, total_bytes, available_bytes, free_bytes, purgeable_bytes, in this order.
Json to_json(const VolumeSpace& volume);

// The arithmetic over the three reported figures (total, available, available for
// important use); missing or negative values count as the system not telling them.
std::optional<VolumeSpace> volume_space_from(std::string path, std::optional<std::int64_t> total,
                                             std::optional<std::int64_t> available,
                                             std::optional<std::int64_t> important_usage);

class ToolRuns;

enum class MemoryPressure { Normal, Warn, Critical };
// "normal", "warn" or "critical".
const char* pressure_name(MemoryPressure pressure);

struct MemoryBreakdown {
  std::uint64_t total_bytes = 0;  // as passed in
  std::uint64_t app_bytes = 0;
  std::uint64_t wired_bytes = 0;
  std::uint64_t compressed_bytes = 0;
  std::uint64_t cached_files_bytes = 0;
  std::uint64_t used_bytes = 0;  // app + wired + compressed
  std::uint64_t free_bytes = 0;  // total - used - cached files, never below 0
  std::optional<MemoryPressure> pressure;
  bool operator==(const MemoryBreakdown&) const = default;
};

// Nothing when the memory report cannot be had or read; the pressure is unknown when its
// tool fails, hangs or prints something else than a level it knows.
std::optional<MemoryBreakdown> memory_breakdown(std::uint64_t total);
// The same among a command's other tool runs: the report and the pressure are one reading
// each, and a tool that hung earlier in the command is not started again.
std::optional<MemoryBreakdown> memory_breakdown(std::uint64_t total, ToolRuns& runs);

// The byte figures in declaration order, then "pressure" (null when unknown).
Json to_json(const MemoryBreakdown& memory);

// The vm_stat report: its page size and the page count of every readable line.
struct VmStatTable {
  std::uint64_t page_size = 0;
  std::map<std::string, std::uint64_t, std::less<>> pages;
};
// Nothing when the first line does not state a readable page size.
std::optional<VmStatTable> parse_vm_stat(std::string_view report);
// Pages of `key` times the page size, saturating; 0 when the key is absent.
std::uint64_t vm_stat_bytes(const VmStatTable& table, std::string_view key);

// The kernel's pressure level in its numbering: 1 normal, 2 warn, 4 critical.
std::optional<MemoryPressure> pressure_from_level(std::uint64_t level);
// The kernel's pressure level as a number, read where the memory breakdown reads it: from
// sysctl where the macOS memory report (vm_stat) is, from the platform's own figures
// elsewhere. Nothing when that source cannot tell; the other source is never asked then,
// so the status, the health check and the maintenance screen never tell two readings apart.
std::optional<std::uint32_t> memory_pressure_level(ToolRuns& runs);
// The output of "sysctl -n kern.memorystatus_vm_pressure_level".
std::optional<MemoryPressure> parse_pressure_level(std::string_view sysctl_output);

// The split from the four measured figures; used, free and the clamping are computed here.
MemoryBreakdown breakdown_from(std::uint64_t total, std::uint64_t app, std::uint64_t wired,
                               std::uint64_t compressed, std::uint64_t cached_files,
                               std::optional<MemoryPressure> pressure);
MemoryBreakdown breakdown_from_vm_stat(std::uint64_t total, const VmStatTable& table,
                                       std::optional<MemoryPressure> pressure);

}  // namespace nimbra
