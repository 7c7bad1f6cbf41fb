// The system table the menu-bar item and the status screen read: memory and swap totals,
// the processors and their busy time, the mounted disks with their space, the uptime and
// the system's own names, and the live figures: processes with their disk counters,
// network counters, load, power, processor speed limit and graphics load. Nothing where
// the system does not tell, so a figure that could not be read is never taken for a zero.
//
//   auto before = platform::processor_times();  /* ...wait... */  auto after = platform::processor_times();
//   if (auto disks = platform::mounted_disks()) for (const auto& d : *disks) use(d.mount_point);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbra::platform {

struct MemoryTotals {
  std::uint64_t total_bytes = 0;
  std::optional<std::uint64_t> used_bytes;  // total minus what the system reports available
  std::optional<std::uint64_t> swap_total_bytes;
  std::optional<std::uint64_t> swap_free_bytes;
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

// One running process with its cumulative figures.
struct ProcessSample {
  std::uint32_t pid = 0;
  std::uint32_t uid = 0;
  std::string name;                   // bytes, as the system names the process
  std::uint64_t rss_kib = 0;          // resident size
  std::optional<float> cpu_percent;   // processor time over its lifetime, as ps shows it
  std::optional<std::uint64_t> cpu_time_us;  // processor time used since it started
  bool has_io = false;                // the disk counters below could be read
  std::uint64_t read_bytes = 0;       // from storage, since the process started
  std::uint64_t written_bytes = 0;
};

struct InterfaceCounters {
  std::string name;
  std::uint64_t rx_bytes = 0;
  std::uint64_t tx_bytes = 0;
  bool operator==(const InterfaceCounters&) const = default;
};

struct PowerSupply {
  bool on_battery = false;
  std::optional<std::uint8_t> battery_percent;
  bool operator==(const PowerSupply&) const = default;
};

// Nothing when the physical memory's size cannot be read.
std::optional<MemoryTotals> memory_totals();
// Every process the system lists, in its own order; nothing when the list cannot be read.
std::optional<std::vector<ProcessSample>> process_samples();
// Every network interface with its cumulative byte counters; nothing when unreadable.
std::optional<std::vector<InterfaceCounters>> network_interfaces();
// Load averages over 1, 5 and 15 minutes; nothing when unreadable.
std::optional<std::array<double, 3>> load_average();
// Nothing when the power supplies cannot be read. A system that reports neither a battery
// nor a mains supply runs from the mains: not on battery, no percent.
std::optional<PowerSupply> power_supply();
// The lowest share of its top speed any processor is held to now, in percent; nothing
// when the system does not tell.
std::optional<std::uint32_t> cpu_speed_limit_percent();
// The busiest graphics processor's load in percent; nothing when none reports one.
std::optional<float> gpu_busy_percent();
// Disks in the system's mount order; nothing when the mount table cannot be read.
std::optional<std::vector<MountedDisk>> mounted_disks();
// Nothing when the processor list cannot be read or lists none.
std::optional<Processors> processors();
std::optional<ProcessorTimes> processor_times();
// Whole seconds since boot.
std::optional<std::uint64_t> uptime_seconds();
SystemNames system_names();

}  // namespace nimbra::platform
