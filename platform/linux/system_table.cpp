// The system table on Linux: memory and swap from /proc/meminfo, processors from
// /proc/cpuinfo and /proc/stat, disks from the mount table with statvfs and the block
// devices' removable flags, uptime from /proc/uptime, names from the kernel and os-release.
#include <limits.h>
#include <mntent.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include "base/system_roots.h"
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
  if (::realpath(system_path(source).c_str(), resolved)) device = resolved;  // /dev/mapper/x -> /dev/dm-0
  std::string name = device.substr(device.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string entry = system_path("/sys/class/block/" + name);
  auto flag = procfs::read_kernel_file(entry + "/removable");
  if (!flag) flag = procfs::read_kernel_file(entry + "/../removable");
  return flag && procfs::kernel_text(*flag) == "1";
}

}  // namespace

MemoryTotals memory_totals() {
  auto meminfo = procfs::read_kernel_file(system_path("/proc/meminfo"));
  return meminfo ? procfs::memory_totals_from_meminfo(*meminfo) : MemoryTotals{};
}

std::vector<MountedDisk> mounted_disks() {
  std::vector<MountedDisk> disks;
  FILE* table = setmntent(system_path("/proc/self/mounts").c_str(), "r");
  if (!table) return disks;
  struct mntent entry;
  char buffer[4096];
  while (struct mntent* m = getmntent_r(table, &entry, buffer, sizeof buffer)) {
    // Only file systems backed by a device count as disks.
    if (std::string(m->mnt_fsname).rfind("/dev/", 0) != 0) continue;
    struct statvfs st;
    if (statvfs(m->mnt_dir, &st) != 0) continue;
    MountedDisk d;
    d.name = m->mnt_fsname;
    d.mount_point = m->mnt_dir;
    d.file_system = m->mnt_type;
    d.total_bytes = blocks_to_bytes(st.f_blocks, st.f_frsize);
    d.available_bytes = blocks_to_bytes(st.f_bavail, st.f_frsize);
    d.removable = removable_device(d.name);
    disks.push_back(std::move(d));
  }
  endmntent(table);
  return disks;
}

Processors processors() {
  auto cpuinfo = procfs::read_kernel_file(system_path("/proc/cpuinfo"));
  return cpuinfo ? procfs::parse_cpuinfo(*cpuinfo) : Processors{};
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
