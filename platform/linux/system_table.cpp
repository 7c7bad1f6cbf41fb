// Memory totals from /proc/meminfo and disks from the mount table, as the menu-bar item
// reads them.
#include <mntent.h>
#include <sys/statvfs.h>

#include <fstream>
#include <sstream>

#include "base/system_roots.h"
#include "platform/system_table.h"

namespace nimbra::platform {

MemoryTotals memory_totals() {
  std::ifstream in(system_path("/proc/meminfo"));
  std::uint64_t total_kb = 0, available_kb = 0;
  bool have_available = false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t kb = 0;
    fields >> key >> kb;
    if (key == "MemTotal:") total_kb = kb;
    if (key == "MemAvailable:") available_kb = kb, have_available = true;
  }
  MemoryTotals t;
  t.total_bytes = total_kb * 1024;
  if (have_available && available_kb <= total_kb) t.used_bytes = (total_kb - available_kb) * 1024;
  return t;
}

std::vector<MountedDisk> mounted_disks() {
  std::vector<MountedDisk> disks;
  FILE* table = setmntent(system_path("/proc/self/mounts").c_str(), "r");
  if (!table) return disks;
  while (struct mntent* m = getmntent(table)) {
    // Only file systems backed by a device count as disks.
    if (std::string(m->mnt_fsname).rfind("/dev/", 0) != 0) continue;
    struct statvfs st;
    if (statvfs(m->mnt_dir, &st) != 0) continue;
    disks.push_back({m->mnt_dir, static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize});
  }
  endmntent(table);
  return disks;
}

}  // namespace nimbra::platform
