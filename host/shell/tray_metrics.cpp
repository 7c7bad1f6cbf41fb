// The figures behind the menu-bar texts: the system table, the memory breakdown and the
// startup volume's capacity.
#include "engine/system/figures.h"
#include "host/shell/tray.h"
#include "platform/system_table.h"

namespace nimbra::host {

// Fills TrayFigures from four separate sources. A source that answers nothing leaves its fields as
// TrayFigures starts them, and the other sources still fill theirs.
TrayFigures measure_tray_figures() {
  TrayFigures f;
  if (auto mem = platform::memory_totals()) {
    f.total_memory = mem->total_bytes;
    // When the table gives a total but no used figure, used memory reads 0.
    f.used_memory = mem->used_bytes.value_or(0);
  }
  // A failed listing becomes an empty list, so no disk gets picked below.
  std::vector<platform::MountedDisk> disks = platform::mounted_disks().value_or(std::vector<platform::MountedDisk>{});
  const platform::MountedDisk* disk = nullptr;
  for (const auto& d : disks)
    if (!disk && d.mount_point == "/") disk = &d;
  // With no root mount, the first listed disk is used instead.
  if (!disk && !disks.empty()) disk = &disks.front();
  if (disk) f.disk_available = disk->available_bytes;

  // The breakdown is asked with the table's total, which is still unset when memory_totals
  // answered nothing.
  if (auto breakdown = memory_breakdown(f.total_memory)) {
    f.breakdown_used = breakdown->used_bytes;
    if (breakdown->pressure == MemoryPressure::Warn) f.pressure = PressureLevel::Warn;
    else if (breakdown->pressure == MemoryPressure::Critical) f.pressure = PressureLevel::Critical;
    else if (breakdown->pressure) f.pressure = PressureLevel::Normal;
  }
  if (auto volume = volume_capacity("/")) f.volume_available = volume->available_bytes;
  return f;
}

}  // namespace nimbra::host
