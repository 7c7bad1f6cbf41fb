// Readers of the Linux kernel's text files under /proc, as pure functions so they can be
// tested on recorded samples.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"
#include "platform/system_table.h"

namespace nimbra::platform::procfs {

// The whole of a small kernel file (read to its end, as /proc files are only sized when
// read); nothing (errno set) when it cannot be opened or any read of it fails.
std::optional<std::string> read_kernel_file(const std::string& path);

// /proc/meminfo as key to kibibytes; lines that do not read as "Key: number [kB]" are left out.
std::map<std::string, std::uint64_t, std::less<>> meminfo_kib(std::string_view text);

// Physical memory and swap from /proc/meminfo: used is total minus what the kernel
// reports as available; nothing without a MemTotal line, a figure left out where its
// lines are missing.
std::optional<MemoryTotals> memory_totals_from_meminfo(std::string_view text);

// /proc/meminfo mapped onto the macOS memory categories; nothing without a MemTotal line.
std::optional<MemoryFigures> parse_meminfo(std::string_view text);

// /proc/pressure/memory mapped onto the macOS pressure levels (1, 2, 4); nothing when
// the text has no readable "some" line.
std::optional<std::uint32_t> pressure_level_from_psi(std::string_view text);

// The process name: the kernel's name, or the executable's file name when the kernel's
// is its 15-byte truncation.
std::string process_name(std::string_view comm, std::string_view exe_path);

// The executable path as the exe link reads, without the kernel's " (deleted)" mark.
std::string_view exe_path_from_link(std::string_view link);

// /proc/<pid>/cmdline (arguments each ended by a NUL) as one text, the arguments joined by
// spaces; empty for a process without one (a kernel thread).
std::string command_line_text(std::string_view cmdline);

// The program /proc/<pid>/cmdline names when its first argument is a full path ("/..."):
// that argument; nothing for a relative path, a bare name or an empty command line.
std::optional<std::string_view> started_program_path(std::string_view cmdline);

// The first line of /proc/stat ("cpu  user nice system idle iowait irq softirq steal ..."):
// idle and iowait are the idle time, the others busy (guest time is already in user).
// Nothing without a readable "cpu" line.
std::optional<ProcessorTimes> parse_stat_times(std::string_view text);

// /proc/cpuinfo: one "processor" entry per logical processor; the brand is the first
// "model name" (empty where the architecture prints none).
Processors parse_cpuinfo(std::string_view text);

// /proc/uptime: whole seconds of its first figure ("865.78 2329.28" -> 865).
std::optional<std::uint64_t> parse_uptime(std::string_view text);

// VERSION_ID of an os-release file, unquoted; nothing without one or when empty.
std::optional<std::string> os_release_version(std::string_view text);

// A one-line kernel text (/proc/sys/kernel/hostname): without the line end; nothing when empty.
std::optional<std::string> kernel_text(std::string_view text);

// /proc/net/dev: one entry per interface line ("  eth0: rx_bytes ... tx_bytes ...").
std::vector<InterfaceCounters> parse_net_dev(std::string_view text);

// /proc/<pid>/io: storage bytes read and written ("read_bytes", "write_bytes"); nothing
// without both lines.
struct ProcessIo {
  std::uint64_t read_bytes = 0;
  std::uint64_t written_bytes = 0;
};
std::optional<ProcessIo> parse_process_io(std::string_view text);

// /proc/<pid>/status: the name, the real user id and the resident size.
struct ProcessStatus {
  std::string name;
  std::optional<std::uint32_t> uid;
  std::uint64_t rss_kib = 0;  // 0 for kernel threads, which have no VmRSS line
};
ProcessStatus parse_process_status(std::string_view text);

// /proc/<pid>/stat: processor time (user + system) and start time, in clock ticks.
struct ProcessTimes {
  std::uint64_t cpu_ticks = 0;
  std::uint64_t start_ticks = 0;  // after boot
};
std::optional<ProcessTimes> parse_process_stat(std::string_view text);

// Lifetime share of one processor, as ps prints %CPU; nothing when no time has passed.
std::optional<float> lifetime_cpu_percent(const ProcessTimes& times, double uptime_secs, std::uint64_t ticks_per_sec);

// /proc/loadavg: its first three figures.
std::optional<std::array<double, 3>> parse_loadavg(std::string_view text);

// One entry of /sys/class/power_supply as its files read (texts without line ends).
struct SupplyFiles {
  std::string type;      // "Mains", "Battery", "USB", ...
  std::string online;    // mains: "1" when plugged in
  std::string capacity;  // battery: percent
  std::string status;    // battery: "Charging", "Discharging", "Full", ...
};
// Nothing when there is neither a battery nor a mains supply.
std::optional<PowerSupply> power_from_supplies(const std::vector<SupplyFiles>& supplies);

}  // namespace nimbra::platform::procfs
