#include "engine/system/status_extras.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>

#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/system/tool_limits.h"
#include "platform/system_table.h"

namespace nimbra {
namespace {

const std::vector<std::string> kPsColumns = {"-o", "pid=,uid=,pcpu=,rss=,comm="};
constexpr std::chrono::milliseconds kDiskWindow{200};

bool tool_present(std::string_view tool) { return ::access(system_path(tool).c_str(), X_OK) == 0; }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

std::optional<float> finite(float value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// A float as its shortest text, so 12.5f is written 12.5 and not its double expansion.
Json float_json(const std::optional<float>& value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, *value);
  double shortest = 0;
  std::from_chars(text, end, shortest);
  return Json(shortest);
}

using SampleIndex = std::unordered_map<std::uint32_t, const platform::ProcessSample*>;

const platform::ProcessSample* sample_of(const SampleIndex& index, std::uint32_t pid) {
  auto found = index.find(pid);
  return found == index.end() ? nullptr : found->second;
}

// The two samples of the table around the window, to tell each process's processor share.
struct CpuSamples {
  SampleIndex before;
  SampleIndex after;
  double window_secs = 0;
  std::uint64_t processors = 1;

  std::optional<float> percent(std::uint32_t pid, std::optional<float> tool_figure) const {
    return window_cpu_percent(sample_of(before, pid), sample_of(after, pid), tool_figure, window_secs, processors);
  }
};

std::vector<ProcessRow> rows_from_ps(std::optional<std::uint32_t> own_uid,
                                     const std::unordered_map<std::uint32_t, std::uint64_t>& disk, const CpuSamples& cpu) {
  std::vector<ProcessRow> rows;
  std::vector<std::string> args = {"-axo", "pid=,uid=,pcpu=,rss=,comm="};
  for (const PsRow& r : ps_rows(args)) {
    auto d = disk.find(r.pid);
    const std::uint64_t mem = r.rss_kib > UINT64_MAX / 1024 ? UINT64_MAX : r.rss_kib * 1024;
    rows.push_back({r.pid, r.name, cpu.percent(r.pid, finite(r.pcpu)), mem, d == disk.end() ? 0 : d->second,
                    own_uid && r.uid == *own_uid});
  }
  return rows;
}

std::vector<ProcessRow> rows_from_table(const std::vector<platform::ProcessSample>& samples,
                                        std::optional<std::uint32_t> own_uid,
                                        const std::unordered_map<std::uint32_t, std::uint64_t>& disk, const CpuSamples& cpu) {
  std::vector<ProcessRow> rows;
  for (const auto& p : samples) {
    auto d = disk.find(p.pid);
    const std::uint64_t mem = p.rss_kib > UINT64_MAX / 1024 ? UINT64_MAX : p.rss_kib * 1024;
    rows.push_back({p.pid, lossy_utf8(p.name), cpu.percent(p.pid, p.cpu_percent ? finite(*p.cpu_percent) : std::nullopt),
                    mem, d == disk.end() ? 0 : d->second, own_uid && p.uid == *own_uid});
  }
  return rows;
}

}  // namespace

std::optional<std::string> run_stdout_args(const std::string& program, const std::vector<std::string>& args) {
  return run_stdout(program, args, kStatusToolLimit);
}

std::optional<std::vector<PsRow>> ps_rows_if_answered(const std::vector<std::string>& args) {
  auto run = run_to_exit(CommandSpec{system_path(tools::ps), args, {}, {}}, kStatusToolLimit);
  // Status 1 is ps finding none of the processes asked for; anything else is ps failing.
  if (!run || !(run->success() || (run->exited && run->code == 1))) return std::nullopt;
  std::vector<PsRow> rows;
  if (!run->success()) return rows;
  const std::string out = lossy_utf8(run->out);
  std::string_view rest = out;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    if (auto row = parse_ps_row(rest.substr(0, nl))) rows.push_back(std::move(*row));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  return rows;
}

std::vector<PsRow> ps_rows(const std::vector<std::string>& args) {
  return ps_rows_if_answered(args).value_or(std::vector<PsRow>{});
}

OwnUid read_own_uid() {
  if (!tool_present(tools::ps)) return {static_cast<std::uint32_t>(::geteuid()), true};
  std::vector<std::string> args = kPsColumns;
  args.push_back("-p");
  args.push_back(std::to_string(::getpid()));
  auto rows = ps_rows_if_answered(args);
  if (!rows) return {std::nullopt, false};
  if (rows->empty()) return {std::nullopt, true};
  return {rows->front().uid, true};
}

std::optional<std::uint32_t> current_uid() { return read_own_uid().uid; }

PowerSource read_power_source() {
  if (tool_present(tools::pmset)) {
    auto out = run_stdout_args(system_path(tools::pmset), {"-g", "batt"});
    return out ? parse_power_source(*out) : PowerSource{};
  }
  auto supply = platform::power_supply();
  if (!supply) return PowerSource{};
  return PowerSource{supply->on_battery, supply->battery_percent};
}

std::optional<float> window_cpu_percent(const platform::ProcessSample* before, const platform::ProcessSample* after,
                                        std::optional<float> tool_figure, double window_secs, std::uint64_t processors) {
  const double ceiling = 100.0 * static_cast<double>(std::max<std::uint64_t>(processors, 1));
  const auto capped = [ceiling](double percent) -> std::optional<float> {
    if (!std::isfinite(percent)) return std::nullopt;
    return static_cast<float>(std::clamp(percent, 0.0, ceiling));
  };
  if (!before && !after) return tool_figure ? capped(*tool_figure) : std::nullopt;
  if (!before || !after || !before->cpu_time_us || !after->cpu_time_us || !(window_secs > 0)) return std::nullopt;
  // A pid given to a new process inside the window shows less used time than before.
  if (*after->cpu_time_us < *before->cpu_time_us) return std::nullopt;
  const double used_secs = static_cast<double>(*after->cpu_time_us - *before->cpu_time_us) / 1e6;
  return capped(used_secs / window_secs * 100.0);
}

bool counts_as_network(std::string_view name) { return name.size() < 2 || !name.starts_with("lo"); }

void order_process_rows(std::vector<ProcessRow>& rows) {
  // A missing figure was not finite: it ties with every other row, as NaN compares. Such
  // ties make no strict weak order, so the rows are merged by hand (std::merge stays within
  // its ranges whatever the comparison answers) rather than given to std::stable_sort.
  const auto before = [](const ProcessRow& a, const ProcessRow& b) {
    if (a.cpu_percent && b.cpu_percent && *a.cpu_percent != *b.cpu_percent) return *a.cpu_percent > *b.cpu_percent;
    return a.mem_bytes > b.mem_bytes;
  };
  std::vector<ProcessRow> buffer(rows.size());
  for (std::size_t width = 1; width < rows.size(); width *= 2) {
    for (std::size_t lo = 0; lo < rows.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, rows.size()), hi = std::min(lo + 2 * width, rows.size());
      std::merge(std::make_move_iterator(rows.begin() + lo), std::make_move_iterator(rows.begin() + mid),
                 std::make_move_iterator(rows.begin() + mid), std::make_move_iterator(rows.begin() + hi),
                 buffer.begin() + lo, before);
    }
    rows.swap(buffer);
  }
  if (rows.size() > kMaxProcessRows) rows.resize(kMaxProcessRows);
}

StatusExtras collect_status_extras() {
  StatusExtras x;
  const auto window_start = std::chrono::steady_clock::now();
  const std::vector<platform::ProcessSample> before = platform::process_samples();
  const std::uint64_t processors = platform::processors().count;

  // The tools run while the disk window is open, so the answer comes right after it.
  const std::optional<std::uint32_t> own_uid = current_uid();
  const PowerSource power = read_power_source();
  x.on_battery = power.on_battery;
  x.battery_percent = power.battery_percent;
  if (tool_present(tools::pmset)) {
    auto therm = run_stdout_args(system_path(tools::pmset), {"-g", "therm"});
    x.thermal = therm ? parse_thermal_state(*therm) : std::nullopt;
  } else if (auto limit = platform::cpu_speed_limit_percent()) {
    x.thermal = *limit < 100 ? "throttled" : "nominal";
  }
  if (tool_present(tools::ioreg)) {
    auto out = run_stdout_args(system_path(tools::ioreg), {"-r", "-d", "1", "-w", "0", "-c", "IOAccelerator"});
    x.gpu_percent = out ? parse_gpu_utilization(*out) : std::nullopt;
  } else {
    x.gpu_percent = platform::gpu_busy_percent();
  }
  if (x.gpu_percent && !std::isfinite(*x.gpu_percent)) x.gpu_percent.reset();
  for (const auto& i : platform::network_interfaces()) {
    if (!counts_as_network(i.name)) continue;
    x.net_rx_total = saturating_add(x.net_rx_total, i.rx_bytes);
    x.net_tx_total = saturating_add(x.net_tx_total, i.tx_bytes);
  }
  x.load_avg = platform::load_average();

  std::this_thread::sleep_until(window_start + kDiskWindow);
  const auto window_end = std::chrono::steady_clock::now();
  const std::vector<platform::ProcessSample> after = platform::process_samples();
  CpuSamples cpu;
  for (const auto& p : before) cpu.before[p.pid] = &p;
  for (const auto& p : after) cpu.after[p.pid] = &p;
  cpu.window_secs = std::chrono::duration<double>(window_end - window_start).count();
  cpu.processors = processors;
  std::unordered_map<std::uint32_t, const platform::ProcessSample*> earlier;
  for (const auto& p : before)
    if (p.has_io) earlier[p.pid] = &p;
  std::unordered_map<std::uint32_t, std::uint64_t> disk;
  for (const auto& p : after) {
    if (!p.has_io) continue;
    x.disk_read_bytes = saturating_add(x.disk_read_bytes, p.read_bytes);
    x.disk_written_bytes = saturating_add(x.disk_written_bytes, p.written_bytes);
    auto e = earlier.find(p.pid);
    // A process that started inside the window counts from zero.
    const std::uint64_t read0 = e == earlier.end() ? 0 : e->second->read_bytes;
    const std::uint64_t written0 = e == earlier.end() ? 0 : e->second->written_bytes;
    disk[p.pid] = saturating_add(minus_or_zero(p.read_bytes, read0), minus_or_zero(p.written_bytes, written0));
  }

  x.processes = tool_present(tools::ps) ? rows_from_ps(own_uid, disk, cpu) : rows_from_table(after, own_uid, disk, cpu);
  order_process_rows(x.processes);
  return x;
}

Json to_json(const ProcessRow& row) {
  Json j = Json::object();
  j["pid"] = row.pid;
  j["name"] = row.name;
  j["cpu_percent"] = float_json(row.cpu_percent);
  j["mem_bytes"] = row.mem_bytes;
  j["disk_bytes"] = row.disk_bytes;
  j["mine"] = row.mine;
  return j;
}

Json to_json(const StatusExtras& x) {
  Json j = Json::object();
  j["net_rx_total"] = x.net_rx_total;
  j["net_tx_total"] = x.net_tx_total;
  j["disk_read_bytes"] = x.disk_read_bytes;
  j["disk_written_bytes"] = x.disk_written_bytes;
  Json load = Json::array();
  for (double v : x.load_avg) load.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
  j["load_avg"] = std::move(load);
  j["battery_percent"] = x.battery_percent ? Json(*x.battery_percent) : Json(nullptr);
  j["on_battery"] = x.on_battery;
  j["thermal"] = x.thermal ? Json(*x.thermal) : Json(nullptr);
  j["gpu_percent"] = float_json(x.gpu_percent);
  Json rows = Json::array();
  for (const auto& r : x.processes) rows.push_back(to_json(r));
  j["processes"] = std::move(rows);
  return j;
}

}  // namespace nimbra
