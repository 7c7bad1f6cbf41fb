/*
 * Turns raw volume and memory figures into clamped byte counts and their JSON form. A volume's
 * total, available and important-use figures come from the platform and pass through
 * volume_space_from, which keeps free ≤ available ≤ total. Memory is read in one of two ways:
 * where vm_stat exists, its report is parsed into a page table and multiplied by the page size,
 * with pressure from sysctl; elsewhere the platform's kernel figures are used. memory_breakdown
 * and memory_pressure_level make that choice through the same macos_memory_tools test, so both
 * always read from the same source. All sums saturate and all differences stop at zero.
 */
#include "engine/system/figures.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "base/system_roots.h"
#include "engine/core/text.h"
#include "engine/core/tool_presence.h"
#include "engine/system/tool_runs.h"
#include "platform/system_info.h"

namespace nimbra {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The test a > kMax - b detects overflow without causing it: kMax - 1 plus 5 gives kMax.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
// Never wraps: 3 minus 5 gives 0.
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

std::optional<VolumeSpace> volume_space_from(std::string path, std::optional<std::int64_t> total,
                                             std::optional<std::int64_t> available,
                                             std::optional<std::int64_t> important_usage) {
  // A missing or negative total means the volume is unknown; a total of zero is still accepted.
  if (!total || *total < 0) return std::nullopt;
  const auto total_bytes = static_cast<std::uint64_t>(*total);
  // A missing, zero or negative available figure counts as nothing available.
  const std::uint64_t available_capacity = available && *available > 0 ? static_cast<std::uint64_t>(*available) : 0;
  VolumeSpace v;
  v.mount_point = std::move(path);
  v.total_bytes = total_bytes;
  v.free_bytes = std::min(total_bytes, available_capacity);
  // The important-use figure is raised to at least free and capped at the total. For 500/100/150
  // GB, available is 150 and purgeable is 50. An important figure of 50 is raised to free, 100.
  if (important_usage && *important_usage >= 0)
    v.available_bytes = std::min(total_bytes, std::max(v.free_bytes, static_cast<std::uint64_t>(*important_usage)));
  else
    v.available_bytes = v.free_bytes;
  // Cannot underflow: on both branches available is at least free, since free is already at most
  // the total.
  v.purgeable_bytes = v.available_bytes - v.free_bytes;
  return v;
}

// The asked path is kept as mount_point, even when it lies below the volume's real mount point.
std::optional<VolumeSpace> volume_capacity(const std::string& path) {
  auto figures = platform::volume_figures(path);
  if (!figures) return std::nullopt;
  return volume_space_from(path, figures->total_bytes, figures->available_bytes, figures->important_usage_bytes);
}

std::optional<VolumeSpace> volume_space_worker() { return volume_capacity("/"); }

Json to_json(const VolumeSpace& volume) {
  Json j = Json::object();
  j["mount_point"] = volume.mount_point;
  j["total_bytes"] = volume.total_bytes;
  j["available_bytes"] = volume.available_bytes;
  j["free_bytes"] = volume.free_bytes;
  j["purgeable_bytes"] = volume.purgeable_bytes;
  return j;
}

Json to_json(const MemoryBreakdown& memory) {
  Json j = Json::object();
  j["total_bytes"] = memory.total_bytes;
  j["app_bytes"] = memory.app_bytes;
  j["wired_bytes"] = memory.wired_bytes;
  j["compressed_bytes"] = memory.compressed_bytes;
  j["cached_files_bytes"] = memory.cached_files_bytes;
  j["used_bytes"] = memory.used_bytes;
  j["free_bytes"] = memory.free_bytes;
  // Unknown pressure is written as JSON null, not as a missing key.
  j["pressure"] = memory.pressure ? Json(pressure_name(*memory.pressure)) : Json(nullptr);
  return j;
}

const char* pressure_name(MemoryPressure pressure) {
  switch (pressure) {
    case MemoryPressure::Normal:
      return "normal";
    case MemoryPressure::Warn:
      return "warn";
    case MemoryPressure::Critical:
      return "critical";
  }
  // Reached only for a value outside the three enumerators.
  return "normal";
}

std::optional<VmStatTable> parse_vm_stat(std::string_view report) {
  // Consumes report line by line; a final line with no '\n' is returned whole and leaves report
  // empty.
  auto next_line = [&report]() {
    auto nl = report.find('\n');
    std::string_view line = report.substr(0, nl);
    report = nl == std::string_view::npos ? std::string_view{} : report.substr(nl + 1);
    return line;
  };
  if (report.empty()) return std::nullopt;
  std::string_view first = next_line();
  constexpr std::string_view kMarker = "page size of";
  // The marker must be on the first line; a report whose page size appears only on a later line is
  // rejected.
  auto at = first.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim(first.substr(at + kMarker.size()));
  // The token stops at the first white space, so "16384 bytes)" gives "16384"; a word such as
  // "lots" fails to parse.
  std::string_view token = rest.substr(0, rest.find_first_of(" \t\r\n\f\v"));
  auto page_size = parse_u64(token);
  if (!page_size) return std::nullopt;

  VmStatTable table;
  table.page_size = *page_size;
  while (!report.empty()) {
    std::string_view line = next_line();
    auto colon = line.find(':');
    // Lines with no colon, such as a blank line, are skipped.
    if (colon == std::string_view::npos) continue;
    // Quotes are stripped from the key, so "\"Translation faults\"" is stored as Translation
    // faults.
    std::string_view key = trim(line.substr(0, colon));
    while (!key.empty() && key.front() == '"') key.remove_prefix(1);
    while (!key.empty() && key.back() == '"') key.remove_suffix(1);
    std::string_view value = trim(line.substr(colon + 1));
    while (!value.empty() && value.back() == '.') value.remove_suffix(1);
    // Trailing periods were removed above, so "1000." reads as 1000. Values that are not a plain
    // number, such as "14 hits of ...", are dropped. A repeated key keeps its last value.
    if (auto pages = parse_u64(value)) table.pages.insert_or_assign(std::string(key), *pages);
  }
  return table;
}

std::uint64_t vm_stat_bytes(const VmStatTable& table, std::string_view key) {
  auto it = table.pages.find(key);
  if (it == table.pages.end()) return 0;
  // Compares against kMax / page_size before multiplying, so kMax/2 pages of 16384 bytes gives
  // kMax. A page size of 0 skips the test and gives 0.
  if (table.page_size != 0 && it->second > kMax / table.page_size) return kMax;
  return it->second * table.page_size;
}

std::optional<MemoryPressure> pressure_from_level(std::uint64_t level) {
  switch (level) {
    case 1:
      return MemoryPressure::Normal;
    case 2:
      return MemoryPressure::Warn;
    case 4:
      return MemoryPressure::Critical;
    default:
      return std::nullopt;
  }
}

std::optional<MemoryPressure> parse_pressure_level(std::string_view sysctl_output) {
  auto level = parse_u64(trim(sysctl_output));
  // Levels that do not fit 32 bits, such as 4294967300, are refused before mapping. This matches
  // memory_pressure_level.
  if (!level || *level > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return pressure_from_level(*level);
}

MemoryBreakdown breakdown_from(std::uint64_t total, std::uint64_t app, std::uint64_t wired, std::uint64_t compressed,
                               std::uint64_t cached_files, std::optional<MemoryPressure> pressure) {
  MemoryBreakdown m;
  m.total_bytes = total;
  m.app_bytes = app;
  m.wired_bytes = wired;
  m.compressed_bytes = compressed;
  m.cached_files_bytes = cached_files;
  m.used_bytes = saturating_add(saturating_add(app, wired), compressed);
  // Each step stops at zero: for total 100, used 90 and cached 50, 100 - 90 = 10, then 10 - 50
  // gives 0.
  m.free_bytes = minus_or_zero(minus_or_zero(total, m.used_bytes), cached_files);
  m.pressure = pressure;
  return m;
}

MemoryBreakdown breakdown_from_vm_stat(std::uint64_t total, const VmStatTable& table,
                                       std::optional<MemoryPressure> pressure) {
  const std::uint64_t anonymous = vm_stat_bytes(table, "Anonymous pages");
  const std::uint64_t purgeable = vm_stat_bytes(table, "Pages purgeable");
  const std::uint64_t file_backed = vm_stat_bytes(table, "File-backed pages");
  // Purgeable pages are moved from the app figure into cached files. An absent key counts as 0
  // pages.
  return breakdown_from(total, minus_or_zero(anonymous, purgeable), vm_stat_bytes(table, "Pages wired down"),
                        vm_stat_bytes(table, "Pages occupied by compressor"), saturating_add(file_backed, purgeable),
                        pressure);
}

std::optional<MemoryBreakdown> memory_breakdown(std::uint64_t total) {
  ToolRuns runs;
  // A fresh ToolRuns each call, so nothing learned about hung tools carries over between calls.
  return memory_breakdown(total, runs);
}

namespace {

// Where the macOS memory report is, the macOS tools give the memory figures; one there that
// cannot run is a reading not made, never a cue to read the platform's figures instead.
bool macos_memory_tools() { return !program_absent(system_path(tools::vm_stat)); }

}  // namespace

std::optional<std::uint32_t> memory_pressure_level(ToolRuns& runs) {
  if (!macos_memory_tools()) {
    auto figures = platform::memory_figures();
    return figures ? figures->pressure_level : std::nullopt;
  }
  auto out = runs.reading().output(tools::sysctl, {"-n", "kern.memorystatus_vm_pressure_level"});
  if (!out) return std::nullopt;
  auto level = parse_u64(trim(*out));
  // The number is passed on unmapped; 3 is returned here, and only pressure_from_level rejects it.
  if (!level || *level > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*level);
}

std::optional<MemoryBreakdown> memory_breakdown(std::uint64_t total, ToolRuns& runs) {
  // Where the macOS memory report does not exist, the platform reads the kernel's own figures.
  if (!macos_memory_tools()) {
    auto figures = platform::memory_figures();
    if (!figures) return std::nullopt;
    std::optional<MemoryPressure> pressure;
    // The platform's level goes through the same 1/2/4 mapping as sysctl's.
    if (figures->pressure_level) pressure = pressure_from_level(*figures->pressure_level);
    return breakdown_from(total, figures->app_bytes, figures->wired_bytes, figures->compressed_bytes,
                          figures->cached_files_bytes, pressure);
  }
  auto report = runs.reading().output(tools::vm_stat, {});
  // A vm_stat that fails or lacks a readable header gives no breakdown at all. A failed pressure
  // reading only leaves the pressure unknown.
  if (!report) return std::nullopt;
  auto table = parse_vm_stat(*report);
  if (!table) return std::nullopt;
  std::optional<MemoryPressure> pressure;
  // Shares runs with the vm_stat reading, so both tools belong to the same command's runs.
  if (auto level = memory_pressure_level(runs)) pressure = pressure_from_level(*level);
  return breakdown_from_vm_stat(total, *table, pressure);
}

}  // namespace nimbra
