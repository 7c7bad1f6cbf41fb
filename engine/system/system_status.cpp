#include "engine/system/system_status.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "base/system_roots.h"
#include "engine/core/clock.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/system/tool_limits.h"
#include "engine/system/sysctl_output.h"

namespace nimbra {
namespace {

std::optional<std::string> valid_text(std::optional<std::string> bytes) {
  if (!bytes || bytes->empty() || !is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

double now_seconds() { return static_cast<double>(now_millis()) / 1000; }

// The macOS sysctl tool, asked one name at a time: a name it does not know fails alone.
class Sysctl {
 public:
  explicit Sysctl(std::string program) : program_(std::move(program)) {}
  // The value's bytes as printed, so a text that is not UTF-8 can be told apart.
  std::optional<std::string> text(std::string_view name) const {
    auto run = run_to_exit(CommandSpec{program_, {std::string(name)}, {}, {}}, kStatusToolLimit);
    if (!run || !run->success()) return std::nullopt;
    auto value = sysctl_value(run->out, name);
    if (!value) return std::nullopt;
    return std::string(*value);
  }
  std::optional<std::uint64_t> number(std::string_view name) const {
    auto value = text(name);
    return value ? parse_u64(*value) : std::nullopt;
  }

 private:
  std::string program_;
};

// The system's names, uptime, processors and memory totals from the macOS tool.
void read_from_sysctl(const Sysctl& sysctl, std::string os_type, SystemStatus& s, std::uint64_t& table_used) {
  s.os_name = os_type.empty() ? std::optional<std::string>("Darwin") : valid_text(std::move(os_type));
  s.os_version = valid_text(sysctl.text("kern.osproductversion"));
  s.host_name = valid_text(sysctl.text("kern.hostname"));
  std::optional<BootTime> boot;
  if (auto value = sysctl.text("kern.boottime")) boot = parse_boottime(*value);
  s.uptime_secs = uptime_secs(now_seconds(), boot);
  s.cpu_count = sysctl.number("hw.logicalcpu").value_or(0);
  if (s.cpu_count > 0) s.cpu_brand = lossy_utf8(sysctl.text("machdep.cpu.brand_string").value_or(""));
  s.mem_total_bytes = sysctl.number("hw.memsize").value_or(0);
  if (auto value = sysctl.text("vm.swapusage"))
    if (auto swap = parse_swapusage(*value)) {
      s.swap_total_bytes = swap->total_bytes;
      s.swap_used_bytes = minus_or_zero(swap->total_bytes, swap->free_bytes);
    }
  table_used = platform::memory_totals().used_bytes;
}

// The same readings from the platform's own system table.
void read_from_platform(SystemStatus& s, std::uint64_t& table_used) {
  platform::SystemNames names = platform::system_names();
  if (!names.os_type || names.os_type->empty())
    s.os_name = "Darwin";
  else
    s.os_name = valid_text(std::move(names.os_type));
  s.os_version = valid_text(std::move(names.os_version));
  s.host_name = valid_text(std::move(names.host_name));
  s.uptime_secs = platform::uptime_seconds().value_or(0);
  platform::Processors cpus = platform::processors();
  s.cpu_count = cpus.count;
  s.cpu_brand = lossy_utf8(cpus.brand);
  platform::MemoryTotals memory = platform::memory_totals();
  s.mem_total_bytes = memory.total_bytes;
  s.swap_total_bytes = memory.swap_total_bytes;
  s.swap_used_bytes = minus_or_zero(memory.swap_total_bytes, memory.swap_free_bytes);
  table_used = memory.used_bytes;
}

// A float written as its shortest text reads back as the same float, not as its double
// expansion (12.5f, not 12.50000001...).
Json float_json(float value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, end, shortest);
  return Json(shortest);
}

}  // namespace

std::optional<float> cpu_usage_percent(const std::optional<platform::ProcessorTimes>& before,
                                       const std::optional<platform::ProcessorTimes>& after) {
  if (!before || !after || after->total <= before->total || after->busy < before->busy) return std::nullopt;
  const double busy = static_cast<double>(after->busy - before->busy);
  const double total = static_cast<double>(after->total - before->total);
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
  d.available_bytes = capacity ? capacity->available_bytes : disk.available_bytes;
  d.removable = disk.removable;
  return d;
}

namespace {

// The macOS sysctl and its answer for the kernel's type, when it is the macOS tool.
std::optional<std::pair<Sysctl, std::string>> mac_sysctl() {
  const std::string sysctl_path = system_path(tools::sysctl);
  if (::access(sysctl_path.c_str(), X_OK) != 0) return std::nullopt;
  Sysctl sysctl(sysctl_path);
  auto os_type = sysctl.text("kern.ostype");
  if (!os_type) return std::nullopt;
  return std::pair{std::move(sysctl), std::move(*os_type)};
}

}  // namespace

OsNames os_names() {
  if (auto mac = mac_sysctl()) return {std::move(mac->second), mac->first.text("kern.osproductversion")};
  platform::SystemNames names = platform::system_names();
  return {std::move(names.os_type), std::move(names.os_version)};
}

std::uint64_t physical_memory_bytes() {
  if (auto mac = mac_sysctl()) return mac->first.number("hw.memsize").value_or(0);
  return platform::memory_totals().total_bytes;
}

SystemStatus collect_system_status() {
  const auto window_start = std::chrono::steady_clock::now();
  const auto before = platform::processor_times();

  SystemStatus s;
  std::uint64_t table_used = 0;
  // The macOS tool is there when it knows the kernel's type by its macOS name; another
  // system's sysctl at the same path (Linux has one) does not.
  const std::string sysctl_path = system_path(tools::sysctl);
  std::optional<std::string> os_type;
  if (::access(sysctl_path.c_str(), X_OK) == 0) os_type = Sysctl(sysctl_path).text("kern.ostype");
  if (os_type)
    read_from_sysctl(Sysctl(sysctl_path), std::move(*os_type), s, table_used);
  else
    read_from_platform(s, table_used);

  for (const auto& disk : platform::mounted_disks())
    s.disks.push_back(disk_info(disk, volume_capacity(lossy_utf8(disk.mount_point))));

  s.memory = memory_breakdown(s.mem_total_bytes);
  s.mem_used_bytes = s.memory ? s.memory->used_bytes : table_used;

  std::this_thread::sleep_until(window_start + kUsageWindow);
  s.cpu_usage_percent = cpu_usage_percent(before, platform::processor_times());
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
  auto text_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["os_name"] = text_or_null(s.os_name);
  j["os_version"] = text_or_null(s.os_version);
  j["host_name"] = text_or_null(s.host_name);
  j["uptime_secs"] = s.uptime_secs;
  j["cpu_brand"] = s.cpu_brand;
  j["cpu_count"] = s.cpu_count;
  j["cpu_usage_percent"] = s.cpu_usage_percent ? float_json(*s.cpu_usage_percent) : Json(nullptr);
  j["mem_total_bytes"] = s.mem_total_bytes;
  j["mem_used_bytes"] = s.mem_used_bytes;
  j["swap_total_bytes"] = s.swap_total_bytes;
  j["swap_used_bytes"] = s.swap_used_bytes;
  Json disks = Json::array();
  for (const auto& d : s.disks) disks.push_back(to_json(d));
  j["disks"] = std::move(disks);
  j["memory"] = s.memory ? to_json(*s.memory) : Json(nullptr);
  return j;
}

}  // namespace nimbra
