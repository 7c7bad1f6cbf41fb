// The system table on Linux: memory and swap from /proc/meminfo, processors from
// /proc/cpuinfo and /proc/stat, disks from the mount table with statvfs and the block
// devices' removable flags, uptime from /proc/uptime, names from the kernel and os-release;
// processes from /proc/<pid>, network counters from /proc/net/dev, load from /proc/loadavg,
// power, processor speed limits and graphics load from /sys.
#include <dirent.h>
#include <limits.h>
#include <mntent.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/system_roots.h"
#include "platform/file_reads.h"
#include "platform/linux/procfs.h"
#include "platform/system_table.h"

namespace nimbra::platform {
namespace {

std::uint64_t blocks_to_bytes(std::uint64_t blocks, std::uint64_t block_size) {
  unsigned __int128 b = static_cast<unsigned __int128>(blocks) * block_size;
  return b > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(b);
}

// The kernel's removable flag of the block device behind a mount source such as
// "/dev/sdb1" or "/dev/mapper/x": a partition has none of its own, its disk (the parent
// folder of the partition's sysfs entry) has it.
bool removable_device(const std::string& source) {
  std::string device = source;
  char resolved[PATH_MAX];
  if (reads::realpath(system_path(source).c_str(), resolved)) device = resolved;  // /dev/mapper/x -> /dev/dm-0
  std::string name = device.substr(device.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string entry = system_path("/sys/class/block/" + name);
  auto flag = procfs::read_kernel_file(entry + "/removable");
  if (!flag) flag = procfs::read_kernel_file(entry + "/../removable");
  return flag && procfs::kernel_text(*flag) == "1";
}

// The names in a folder, without "." and "..", in the system's order; nothing (errno set)
// when it cannot be listed, also when the listing is cut short.
std::optional<std::vector<std::string>> folder_names(const std::string& path) {
  std::vector<std::string> names;
  if (reads::fault(reads::Read::list, path.c_str())) return std::nullopt;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::nullopt;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) break;
    std::string_view name(e->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int e = errno;
  ::closedir(dir);
  // Cut short midway: what it gave is not the whole folder.
  if (const int cut = reads::fault(reads::Read::list_more, path.c_str())) {
    names.resize(reads::entries_before_cut(names.size()));
    e = cut;
  }
  errno = e;
  if (e != 0) return std::nullopt;
  return names;
}

std::string first_line(const std::string& path) {
  auto text = procfs::read_kernel_file(path);
  if (!text) return {};
  return procfs::kernel_text(*text).value_or("");
}

// A supply's file: its first line, "" when the supply has no such file; nothing when it is
// there but could not be read.
std::optional<std::string> supply_file(const std::string& path) {
  auto text = procfs::read_kernel_file(path);
  if (!text) {
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  return procfs::kernel_text(*text).value_or("");
}

std::optional<std::uint64_t> number_file(const std::string& path) {
  std::string text = first_line(path);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 15) return std::nullopt;
  return std::stoull(text);
}

}  // namespace

std::optional<std::vector<ProcessSample>> process_samples() {
  const std::string proc = system_path("/proc");
  auto names = folder_names(proc);
  if (!names) return std::nullopt;
  std::vector<ProcessSample> out;
  double uptime = 0;
  if (auto text = procfs::read_kernel_file(proc + "/uptime")) {
    try {
      uptime = std::stod(*text);
    } catch (...) {
    }
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  for (const std::string& name : *names) {
    if (name.find_first_not_of("0123456789") != std::string::npos || name.size() > 10) continue;
    const unsigned long pid = std::stoul(name);
    if (pid > UINT32_MAX) continue;
    const std::string base = proc + "/" + name;
    auto status_text = procfs::read_kernel_file(base + "/status");
    if (!status_text) continue;  // ended meanwhile
    procfs::ProcessStatus status = procfs::parse_process_status(*status_text);
    if (!status.uid) continue;
    ProcessSample p;
    p.pid = static_cast<std::uint32_t>(pid);
    p.uid = *status.uid;
    p.name = std::move(status.name);
    p.rss_kib = status.rss_kib;
    if (auto stat = procfs::read_kernel_file(base + "/stat"))
      if (auto times = procfs::parse_process_stat(*stat)) {
        p.cpu_percent = procfs::lifetime_cpu_percent(*times, uptime, hz > 0 ? static_cast<std::uint64_t>(hz) : 0);
        if (hz > 0 && times->cpu_ticks <= UINT64_MAX / 1'000'000)
          p.cpu_time_us = times->cpu_ticks * 1'000'000 / static_cast<std::uint64_t>(hz);
      }
    // Only our own processes' counters are readable without privileges.
    if (auto io_text = procfs::read_kernel_file(base + "/io"))
      if (auto io = procfs::parse_process_io(*io_text)) {
        p.has_io = true;
        p.read_bytes = io->read_bytes;
        p.written_bytes = io->written_bytes;
      }
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::vector<InterfaceCounters>> network_interfaces() {
  auto text = procfs::read_kernel_file(system_path("/proc/net/dev"));
  if (!text) return std::nullopt;
  return procfs::parse_net_dev(*text);
}

std::optional<std::array<double, 3>> load_average() {
  auto text = procfs::read_kernel_file(system_path("/proc/loadavg"));
  if (!text) return std::nullopt;
  return procfs::parse_loadavg(*text);
}

std::optional<PowerSupply> power_supply() {
  const std::string root = system_path("/sys/class/power_supply");
  auto names = folder_names(root);
  if (!names) return std::nullopt;
  std::vector<procfs::SupplyFiles> supplies;
  for (const std::string& name : *names) {
    const std::string base = root + "/" + name;
    // A supply that could not be read may be the battery that runs the machine: the power
    // is then not read, never taken as the mains.
    auto type = supply_file(base + "/type"), online = supply_file(base + "/online"),
         capacity = supply_file(base + "/capacity"), status = supply_file(base + "/status");
    if (!type || !online || !capacity || !status) return std::nullopt;
    supplies.push_back({std::move(*type), std::move(*online), std::move(*capacity), std::move(*status)});
  }
  return procfs::power_from_supplies(supplies).value_or(PowerSupply{});
}

std::optional<std::uint32_t> cpu_speed_limit_percent() {
  const std::string root = system_path("/sys/devices/system/cpu");
  std::optional<std::uint32_t> lowest;
  for (const std::string& name : folder_names(root).value_or(std::vector<std::string>{})) {
    if (name.size() < 4 || name.rfind("cpu", 0) != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    const std::string freq = root + "/" + name + "/cpufreq";
    auto limit = number_file(freq + "/scaling_max_freq");
    auto top = number_file(freq + "/cpuinfo_max_freq");
    if (!limit || !top || *top == 0) continue;
    const auto percent = static_cast<std::uint32_t>(std::min<std::uint64_t>(*limit * 100 / *top, 100));
    lowest = lowest ? std::min(*lowest, percent) : percent;
  }
  return lowest;
}

std::optional<float> gpu_busy_percent() {
  const std::string root = system_path("/sys/class/drm");
  std::optional<float> busiest;
  for (const std::string& name : folder_names(root).value_or(std::vector<std::string>{})) {
    if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;  // not the connectors
    auto busy = number_file(root + "/" + name + "/device/gpu_busy_percent");
    if (!busy || *busy > 100) continue;
    const float value = static_cast<float>(*busy);
    busiest = busiest ? std::max(*busiest, value) : value;
  }
  return busiest;
}

std::optional<MemoryTotals> memory_totals() {
  auto meminfo = procfs::read_kernel_file(system_path("/proc/meminfo"));
  if (!meminfo) return std::nullopt;
  return procfs::memory_totals_from_meminfo(*meminfo);
}

std::optional<std::vector<MountedDisk>> mounted_disks() {
  auto text = procfs::read_kernel_file(system_path("/proc/self/mounts"));
  if (!text) return std::nullopt;
  std::vector<MountedDisk> disks;
  if (text->empty()) return disks;
  // The table's own reader, over the text read through the seam.
  FILE* table = ::fmemopen(text->data(), text->size(), "r");
  if (!table) return std::nullopt;
  struct mntent entry;
  char buffer[4096];
  while (struct mntent* m = getmntent_r(table, &entry, buffer, sizeof buffer)) {
    // Only file systems backed by a device count as disks.
    if (std::string(m->mnt_fsname).rfind("/dev/", 0) != 0) continue;
    struct statvfs st;
    if (reads::statvfs(m->mnt_dir, &st) != 0) continue;
    MountedDisk d;
    d.name = m->mnt_fsname;
    d.mount_point = m->mnt_dir;
    d.file_system = m->mnt_type;
    d.total_bytes = blocks_to_bytes(st.f_blocks, st.f_frsize);
    d.available_bytes = blocks_to_bytes(st.f_bavail, st.f_frsize);
    d.removable = removable_device(d.name);
    disks.push_back(std::move(d));
  }
  ::fclose(table);
  return disks;
}

std::optional<Processors> processors() {
  auto cpuinfo = procfs::read_kernel_file(system_path("/proc/cpuinfo"));
  if (!cpuinfo) return std::nullopt;
  Processors cpus = procfs::parse_cpuinfo(*cpuinfo);
  if (cpus.count == 0) return std::nullopt;
  return cpus;
}

std::optional<ProcessorTimes> processor_times() {
  auto stat = procfs::read_kernel_file(system_path("/proc/stat"));
  if (!stat) return std::nullopt;
  return procfs::parse_stat_times(*stat);
}

std::optional<std::uint64_t> uptime_seconds() {
  auto uptime = procfs::read_kernel_file(system_path("/proc/uptime"));
  if (!uptime) return std::nullopt;
  return procfs::parse_uptime(*uptime);
}

SystemNames system_names() {
  SystemNames names;
  if (auto t = procfs::read_kernel_file(system_path("/proc/sys/kernel/ostype")))
    names.os_type = procfs::kernel_text(*t);
  if (auto h = procfs::read_kernel_file(system_path("/proc/sys/kernel/hostname")))
    names.host_name = procfs::kernel_text(*h);
  // os-release's own rule: /etc first, the vendor's copy under /usr/lib otherwise.
  auto release = procfs::read_kernel_file(system_path("/etc/os-release"));
  if (!release) release = procfs::read_kernel_file(system_path("/usr/lib/os-release"));
  if (release) names.os_version = procfs::os_release_version(*release);
  return names;
}

}  // namespace nimbra::platform
