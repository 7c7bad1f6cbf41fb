// The system table the menu-bar item reads: physical memory totals and the mounted disks
// with their free space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::platform {

struct MemoryTotals {
  std::uint64_t total_bytes = 0;
  std::uint64_t used_bytes = 0;
};

struct MountedDisk {
  std::string mount_point;
  std::uint64_t available_bytes = 0;
};

// Zeros when the system does not tell.
MemoryTotals memory_totals();
// Disks in the system's mount order.
std::vector<MountedDisk> mounted_disks();

}  // namespace nimbra::platform
