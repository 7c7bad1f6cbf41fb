// The system table the menu-bar item and the status screen read: memory and swap totals,
// the processors and their busy time, the mounted disks with their space, the uptime and
// the system's own names. Zeros or nothing where the system does not tell.
//
//   auto before = platform::processor_times();  /* ...wait... */  auto after = platform::processor_times();
//   for (const auto& d : platform::mounted_disks()) use(d.mount_point, d.available_bytes);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbra::platform {

struct MemoryTotals {
  std::uint64_t total_bytes = 0;
  std::uint64_t used_bytes = 0;
  std::uint64_t swap_total_bytes = 0;
  std::uint64_t swap_free_bytes = 0;
};

struct MountedDisk {
  std::string name;         // the device as the mount table names it (bytes)
  std::string mount_point;  // bytes
  std::string file_system;  // bytes
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;  // what an unprivileged user may still write
  bool removable = false;
};

struct Processors {
  std::string brand;       // of the first processor; empty when the system does not tell
  std::uint64_t count = 0;  // logical processors
};

// Time all processors together have spent since boot, in the system's ticks; usage over a
// window is the busy share of the difference between two readings.
struct ProcessorTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
  bool operator==(const ProcessorTimes&) const = default;
};

// The system's names as it gives them (bytes); nothing where it does not.
struct SystemNames {
  std::optional<std::string> os_type;     // "Linux"
  std::optional<std::string> os_version;  // the release of the installed system ("12")
  std::optional<std::string> host_name;
};

MemoryTotals memory_totals();
// Disks in the system's mount order.
std::vector<MountedDisk> mounted_disks();
Processors processors();
std::optional<ProcessorTimes> processor_times();
// Whole seconds since boot.
std::optional<std::uint64_t> uptime_seconds();
SystemNames system_names();

}  // namespace nimbra::platform
