// One snapshot of the machine for the status screen and the assistant: system names,
// uptime, processors and their usage over a 200 ms window, memory and swap, the mounted
// disks and the memory breakdown. Every reading that fails leaves its fallback value and
// is named in `unread`, so the fallback is never taken for a figure.
//
//   SystemStatus s = collect_system_status();   // takes about 200 ms
//   send(to_json(s));
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/system/figures.h"
#include "platform/system_table.h"

namespace nimbra {

struct DiskInfo {
  std::string name;
  std::string mount_point;
  std::string file_system;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  bool removable = false;
  bool operator==(const DiskInfo&) const = default;
};

struct SystemStatus {
  std::optional<std::string> os_name;
  std::optional<std::string> os_version;
  std::optional<std::string> host_name;
  std::uint64_t uptime_secs = 0;
  std::string cpu_brand;
  std::uint64_t cpu_count = 0;
  std::optional<float> cpu_usage_percent;
  std::uint64_t mem_total_bytes = 0;
  std::uint64_t mem_used_bytes = 0;
  std::uint64_t swap_total_bytes = 0;
  std::uint64_t swap_used_bytes = 0;
  std::vector<DiskInfo> disks;
  std::optional<MemoryBreakdown> memory;
  // The readings that could not be made, in the order of kStatusReadings.
  std::vector<std::string> unread;
};

// The readings of the snapshot by the names `unread` uses: the system's type ("Darwin"
// when unread), its version and host name (null), uptime, processors (count and brand),
// processor use, physical memory (total and used), swap, the mounted disks, the memory
// breakdown and its pressure.
inline constexpr std::string_view kStatusReadings[] = {"osName", "osVersion", "hostName", "uptime", "cpu", "cpuUsage",
                                                       "memory", "swap", "disk", "breakdown", "pressure"};

// The processors' usage is measured over this window; the other readings are taken while
// it runs, so the answer comes right after it.
inline constexpr std::chrono::milliseconds kUsageWindow{200};

SystemStatus collect_system_status();

class ToolRuns;

// The kernel's OS type and the product version as the system gives them (bytes): from the
// macOS sysctl when it answers, else from the platform's table; nothing where untold.
struct OsNames {
  std::optional<std::string> os_type;
  std::optional<std::string> os_version;
};
OsNames os_names(ToolRuns& runs);

// Total physical memory, read the same way; 0 when untold.
std::uint64_t physical_memory_bytes(ToolRuns& runs);

// The fields in the order the interface documents, then `unread`; a missing usage and an
// unknown pressure are written as null.
Json to_json(const SystemStatus& status);
Json to_json(const DiskInfo& disk);

// Busy share of the time between two readings, in percent; nothing when no time passed
// (or the counters went backwards) so no finite figure exists.
std::optional<float> cpu_usage_percent(const std::optional<platform::ProcessorTimes>& before,
                                       const std::optional<platform::ProcessorTimes>& after);

// A disk of the table as shown: names as UTF-8 text, and the available space of the
// capacity query, which counts what the system can purge, when that query answered.
DiskInfo disk_info(const platform::MountedDisk& disk, const std::optional<VolumeSpace>& capacity);

}  // namespace nimbra
