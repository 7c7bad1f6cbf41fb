/*
 * Builds one SystemStatus snapshot and its JSON form. collect_system_status samples processor
 * times, then reads names, uptime, processors, memory and swap either from the macOS sysctl tool,
 * when mac_os_type gets kern.ostype from it, or else from the platform table. It then adds the
 * disks and the memory breakdown, sleeps out the rest of kUsageWindow and samples processor times
 * again for the usage figure. Every failed reading is added to Collected's UnreadReadings and
 * reported in kStatusReadings order, while the field keeps its fallback. os_names and
 * physical_memory_bytes make the same sysctl-or-table choice for single figures.
 */
#include "engine/system/system_status.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "base/system_roots.h"
#include "engine/core/clock.h"
#include "engine/core/text.h"
#include "engine/core/tool_presence.h"
#include "engine/system/readings.h"
#include "engine/system/sysctl_output.h"
#include "engine/system/tool_runs.h"

namespace nimbra {
namespace {

// Empty output and bytes that are not UTF-8 both count as unread, so a caller gets either usable
// text or nothing.
std::optional<std::string> valid_text(std::optional<std::string> bytes) {
  if (!bytes || bytes->empty() || !is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

// Saturating subtraction: a free figure above the total gives 0 used instead of wrapping.
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

double now_seconds() { return static_cast<double>(now_millis()) / 1000; }

// The macOS sysctl tool asked for one name (a name it does not know fails alone): the
// value's bytes as printed, so a text that is not UTF-8 can be told apart. Nothing when the
// tool fails or its output does not give the value.
std::optional<std::string> sysctl_text(ToolRuns::Reading& reading, std::string_view name) {
  // One name per run, so an unknown name fails only its own run.
  auto run = reading.run(tools::sysctl, {std::string(name)});
  if (!run || !run->success()) return std::nullopt;
  // The value is found by its "name:" line, so this depends on the tool printing the name with the
  // value.
  auto value = sysctl_value(run->out, name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

std::optional<std::uint64_t> sysctl_number(ToolRuns::Reading& reading, std::string_view name) {
  auto value = sysctl_text(reading, name);
  return value ? parse_u64(*value) : std::nullopt;
}

// The macOS sysctl's answer for the kernel's type, when the tool is the macOS one: another
// system's sysctl at the same path (Linux has one) does not know the name.
std::optional<std::string> mac_os_type(ToolRuns& runs) {
  // Checked before any run, so a machine without the tool at the system path goes to the platform
  // table without starting it.
  if (program_absent(system_path(tools::sysctl))) return std::nullopt;
  auto reading = runs.reading();
  return sysctl_text(reading, "kern.ostype");
}

// What the snapshot reads besides its own fields: the system table's used memory, for when
// there is no breakdown.
struct Collected {
  SystemStatus s;
  // Used memory from the platform table, taken only when memory_breakdown gives nothing.
  std::optional<std::uint64_t> table_used;
  UnreadReadings unread;
};

// The system's names, uptime, processors and memory totals from the macOS tool, one
// reading (one time budget) per figure.
void read_from_sysctl(ToolRuns& runs, const std::string& os_type, Collected& c) {
  SystemStatus& s = c.s;
  // An empty answer falls back to "Darwin" yet is still marked unread below, as is text that is
  // not UTF-8.
  s.os_name = os_type.empty() ? std::optional<std::string>("Darwin") : valid_text(os_type);
  if (os_type.empty() || !s.os_name) c.unread.add("osName");
  // Each block below takes a fresh reading, so a slow name spends only its own budget.
  auto reading = [&runs] { return runs.reading(); };
  {
    auto r = reading();
    s.os_version = valid_text(sysctl_text(r, "kern.osproductversion"));
  }
  {
    auto r = reading();
    s.host_name = valid_text(sysctl_text(r, "kern.hostname"));
  }
  {
    auto r = reading();
    std::optional<BootTime> boot;
    if (auto value = sysctl_text(r, "kern.boottime")) boot = parse_boottime(*value);
    if (!boot) c.unread.add("uptime");
    // A missing boot time gives 0 here, already listed as unread.
    s.uptime_secs = uptime_secs(now_seconds(), boot);
  }
  {
    auto r = reading();
    s.cpu_count = sysctl_number(r, "hw.logicalcpu").value_or(0);
    // The brand is asked only after a count was read, within the same reading; a missing or zero
    // count leaves the brand empty.
    if (s.cpu_count > 0)
      s.cpu_brand = lossy_utf8(sysctl_text(r, "machdep.cpu.brand_string").value_or(""));
    else
      c.unread.add("cpu");
  }
  {
    auto r = reading();
    auto total = sysctl_number(r, "hw.memsize");
    if (!total) c.unread.add("memory");
    s.mem_total_bytes = total.value_or(0);
  }
  {
    auto r = reading();
    std::optional<SwapUsage> swap;
    if (auto value = sysctl_text(r, "vm.swapusage")) swap = parse_swapusage(*value);
    if (swap) {
      s.swap_total_bytes = swap->total_bytes;
      // Used swap is total minus free, not the printed used figure, floored at 0.
      s.swap_used_bytes = minus_or_zero(swap->total_bytes, swap->free_bytes);
    } else {
      c.unread.add("swap");
    }
  }
  // A missing table is not marked here; collect_system_status marks "memory" only if the breakdown
  // also fails.
  if (auto memory = platform::memory_totals()) c.table_used = memory->used_bytes;
}

// The same readings from the platform's own system table.
void read_from_platform(Collected& c) {
  SystemStatus& s = c.s;
  platform::SystemNames names = platform::system_names();
  const bool type_told = names.os_type && !names.os_type->empty();
  // A missing or empty type falls back to "Darwin" and is marked unread below.
  s.os_name = type_told ? valid_text(std::move(names.os_type)) : std::optional<std::string>("Darwin");
  if (!type_told || !s.os_name) c.unread.add("osName");
  s.os_version = valid_text(std::move(names.os_version));
  s.host_name = valid_text(std::move(names.host_name));
  auto uptime = platform::uptime_seconds();
  if (!uptime) c.unread.add("uptime");
  s.uptime_secs = uptime.value_or(0);
  if (auto cpus = platform::processors()) {
    s.cpu_count = cpus->count;
    s.cpu_brand = lossy_utf8(cpus->brand);
  } else {
    c.unread.add("cpu");
  }
  auto memory = platform::memory_totals();
  // Without the table neither memory nor swap can be read, so both are marked and table_used stays
  // empty.
  if (!memory) {
    c.unread.add("memory");
    c.unread.add("swap");
    return;
  }
  s.mem_total_bytes = memory->total_bytes;
  c.table_used = memory->used_bytes;
  // Swap needs both total and free; either one missing leaves both swap fields at 0.
  if (memory->swap_total_bytes && memory->swap_free_bytes) {
    s.swap_total_bytes = *memory->swap_total_bytes;
    s.swap_used_bytes = minus_or_zero(*memory->swap_total_bytes, *memory->swap_free_bytes);
  } else {
    c.unread.add("swap");
  }
}

// A float written as its shortest text reads back as the same float, not as its double
// expansion (12.5f, not 12.50000001...).
Json float_json(float value) {
  char text[32];
  // to_chars on a float writes the fewest digits that read back as that float; parsing them as a
  // double gives e.g. 12.5.
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, end, shortest);
  return Json(shortest);
}

}  // namespace

std::optional<float> cpu_usage_percent(const std::optional<platform::ProcessorTimes>& before,
                                       const std::optional<platform::ProcessorTimes>& after) {
  // Totals must advance, since equal totals would divide by zero, and busy must not go backwards.
  if (!before || !after || after->total <= before->total || after->busy < before->busy) return std::nullopt;
  const double busy = static_cast<double>(after->busy - before->busy);
  const double total = static_cast<double>(after->total - before->total);
  // busy is capped at total so the figure never exceeds 100; busy 30 of total 120 gives 25.0.
  const float percent = static_cast<float>(100.0 * std::min(busy, total) / total);
  if (!std::isfinite(percent)) return std::nullopt;
  return percent;
}

DiskInfo disk_info(const platform::MountedDisk& disk, const std::optional<VolumeSpace>& capacity) {
  DiskInfo d;
  d.name = lossy_utf8(disk.name);
  d.mount_point = lossy_utf8(disk.mount_point);
  d.file_system = lossy_utf8(disk.file_system);
  d.total_bytes = disk.total_bytes;
  // The capacity query's figure when it answered, else the table's own.
  d.available_bytes = capacity ? capacity->available_bytes : disk.available_bytes;
  d.removable = disk.removable;
  return d;
}

OsNames os_names(ToolRuns& runs) {
  if (auto os_type = mac_os_type(runs)) {
    auto reading = runs.reading();
    // The version is read with its own reading, after the one mac_os_type used; the type is
    // returned as bytes, unchecked for UTF-8.
    return {std::move(*os_type), sysctl_text(reading, "kern.osproductversion")};
  }
  platform::SystemNames names = platform::system_names();
  return {std::move(names.os_type), std::move(names.os_version)};
}

std::uint64_t physical_memory_bytes(ToolRuns& runs) {
  // The kern.ostype answer only picks the source; its text is discarded.
  if (mac_os_type(runs)) {
    auto reading = runs.reading();
    return sysctl_number(reading, "hw.memsize").value_or(0);
  }
  auto memory = platform::memory_totals();
  return memory ? memory->total_bytes : 0;
}

SystemStatus collect_system_status() {
  // The window starts before any reading, so the readings run inside it and the sleep waits only
  // for what is left; if they take longer, sleep_until returns at once.
  const auto window_start = std::chrono::steady_clock::now();
  const auto before = platform::processor_times();

  ToolRuns runs;
  Collected c;
  SystemStatus& s = c.s;
  if (auto os_type = mac_os_type(runs))
    read_from_sysctl(runs, *os_type, c);
  else
    read_from_platform(c);
  // Checked after either path, so neither one has to mark these two.
  if (!s.os_version) c.unread.add("osVersion");
  if (!s.host_name) c.unread.add("hostName");

  if (auto disks = platform::mounted_disks()) {
    // Each disk's capacity is asked by its mount point; a failed query falls back to the table's
    // available bytes.
    for (const auto& disk : *disks) s.disks.push_back(disk_info(disk, volume_capacity(lossy_utf8(disk.mount_point))));
  } else {
    c.unread.add("disk");
  }

  s.memory = memory_breakdown(s.mem_total_bytes, runs);
  if (s.memory) {
    s.mem_used_bytes = s.memory->used_bytes;
  } else {
    c.unread.add("breakdown");
    // Memory is unread only when neither the breakdown nor the table gave a used figure.
    if (!c.table_used) c.unread.add("memory");
    s.mem_used_bytes = c.table_used.value_or(0);
  }
  // Pressure counts as unread both without a breakdown and with one that lacks it.
  if (!s.memory || !s.memory->pressure) c.unread.add("pressure");

  // Processor times are sampled again only after the full window, measured from window_start.
  std::this_thread::sleep_until(window_start + kUsageWindow);
  s.cpu_usage_percent = cpu_usage_percent(before, platform::processor_times());
  if (!s.cpu_usage_percent) c.unread.add("cpuUsage");
  s.unread = c.unread.in_order(kStatusReadings);
  return s;
}

Json to_json(const DiskInfo& disk) {
  Json j = Json::object();
  j["name"] = disk.name;
  j["mount_point"] = disk.mount_point;
  j["file_system"] = disk.file_system;
  j["total_bytes"] = disk.total_bytes;
  j["available_bytes"] = disk.available_bytes;
  j["removable"] = disk.removable;
  return j;
}

Json to_json(const SystemStatus& s) {
  // Missing texts become null rather than an empty string.
  auto text_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["os_name"] = text_or_null(s.os_name);
  j["os_version"] = text_or_null(s.os_version);
  j["host_name"] = text_or_null(s.host_name);
  j["uptime_secs"] = s.uptime_secs;
  j["cpu_brand"] = s.cpu_brand;
  j["cpu_count"] = s.cpu_count;
  // Written via float_json so a usage of 12.5 appears as 12.5, not as its double expansion.
  j["cpu_usage_percent"] = s.cpu_usage_percent ? float_json(*s.cpu_usage_percent) : Json(nullptr);
  j["mem_total_bytes"] = s.mem_total_bytes;
  j["mem_used_bytes"] = s.mem_used_bytes;
  j["swap_total_bytes"] = s.swap_total_bytes;
  j["swap_used_bytes"] = s.swap_used_bytes;
  Json disks = Json::array();
  for (const auto& d : s.disks) disks.push_back(to_json(d));
  j["disks"] = std::move(disks);
  j["memory"] = s.memory ? to_json(*s.memory) : Json(nullptr);
  j["unread"] = s.unread;
  return j;
}

}  // namespace nimbra
