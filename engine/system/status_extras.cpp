/*
 * Gathers the status screen's fast-changing machine figures. collect_status_extras takes a first
 * sample of the process table, then runs the tools and reads the network, load, power, thermal and
 * graphics figures while the disk window is open. It sleeps until the window has lasted
 * kDiskWindow, takes a second sample, and turns the pair into per-process processor shares and
 * disk bytes. Each reading uses the macOS tool when it sits at its system path and the platform
 * otherwise, and every reading not made goes into an UnreadReadings written in kExtrasReadings
 * order. collect_status_counters reads only the platform's figures from one sample and starts no
 * tool; the to_json overloads write both results with non-finite figures as null.
 */
#include "engine/system/status_extras.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/core/tool_presence.h"
#include "engine/system/readings.h"
#include "engine/system/tool_limits.h"
#include "engine/system/tool_runs.h"
#include "platform/system_table.h"

namespace nimbra {
namespace {

// The same five columns rows_from_ps asks for with -axo, here without -ax so read_own_uid can add
// "-p" and its own pid.
const std::vector<std::string> kPsColumns = {"-o", "pid=,uid=,pcpu=,rss=,comm="};
// Measured from before the first process sample, so the tool runs fall inside it; when they
// outlast it the window simply runs longer.
constexpr std::chrono::milliseconds kDiskWindow{200};

// The macOS tool is installed: then its answer is the reading, and one there that cannot run
// is a reading not made, never a cue to read elsewhere.
bool tool_present(std::string_view tool) { return !program_absent(system_path(tool)); }

// Clamps at UINT64_MAX rather than wrapping: UINT64_MAX - 1 plus 5 gives UINT64_MAX.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
// A counter that went backwards, as with a pid reused inside the window, gives 0 rather than a
// wrapped huge number.
std::uint64_t minus_or_zero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Turns a NaN or infinite %CPU from ps into no figure.
std::optional<float> finite(float value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// A float as its shortest text, so 12.5f is written 12.5 and not its double expansion.
Json float_json(const std::optional<float>& value) {
  // to_chars without a precision writes the shortest text that reads back as the same float, so
  // 0.1f becomes "0.1" and, parsed as a double, 0.1 rather than 0.10000000149011612.
  if (!value || !std::isfinite(*value)) return nullptr;
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, *value);
  double shortest = 0;
  std::from_chars(text, end, shortest);
  return Json(shortest);
}

using SampleIndex = std::unordered_map<std::uint32_t, const platform::ProcessSample*>;

// nullptr when the pid is not in that sample, which window_cpu_percent reads as a process the
// sample did not see.
const platform::ProcessSample* sample_of(const SampleIndex& index, std::uint32_t pid) {
  auto found = index.find(pid);
  return found == index.end() ? nullptr : found->second;
}

// The two samples of the table around the window, to tell each process's processor share.
struct CpuSamples {
  // Pointers into the sample vectors held by collect_status_extras, which must outlive this
  // struct.
  SampleIndex before;
  SampleIndex after;
  double window_secs = 0;
  // A count of 0 (processors unknown) is raised to 1 by window_cpu_percent.
  std::uint64_t processors = 1;

  // The tool's own figure is used only when neither sample knows the pid.
  std::optional<float> percent(std::uint32_t pid, std::optional<float> tool_figure) const {
    return window_cpu_percent(sample_of(before, pid), sample_of(after, pid), tool_figure, window_secs, processors);
  }
};

// Nothing when ps did not answer.
std::optional<std::vector<ProcessRow>> rows_from_ps(ToolRuns& runs, std::optional<std::uint32_t> own_uid,
                                                    const std::unordered_map<std::uint32_t, std::uint64_t>& disk,
                                                    const CpuSamples& cpu) {
  auto reading = runs.reading();
  // Columns are pid, uid, %CPU, resident size in KiB and command name.
  auto listed = ps_rows_if_answered(reading, {"-axo", "pid=,uid=,pcpu=,rss=,comm="});
  if (!listed) return std::nullopt;
  std::vector<ProcessRow> rows;
  for (const PsRow& r : *listed) {
    auto d = disk.find(r.pid);
    // KiB to bytes, capped where the product would overflow: 2048 KiB gives 2097152.
    const std::uint64_t mem = r.rss_kib > UINT64_MAX / 1024 ? UINT64_MAX : r.rss_kib * 1024;
    // No window delta for the pid gives 0 disk bytes; an unknown own uid makes no row mine.
    rows.push_back({r.pid, r.name, cpu.percent(r.pid, finite(r.pcpu)), mem, d == disk.end() ? 0 : d->second,
                    own_uid && r.uid == *own_uid});
  }
  return rows;
}

// The platform's counterpart of rows_from_ps, fed the second sample; names go through lossy_utf8,
// and the table's own %CPU is only the fallback for a pid neither sample knows.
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

// The bytes received and sent by every interface but the loopback; nothing when the
// interfaces cannot be read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> network_totals() {
  auto interfaces = platform::network_interfaces();
  if (!interfaces) return std::nullopt;
  std::pair<std::uint64_t, std::uint64_t> totals{0, 0};
  for (const auto& i : *interfaces) {
    // Loopback traffic is left out; the sums saturate rather than wrap.
    if (!counts_as_network(i.name)) continue;
    totals.first = saturating_add(totals.first, i.rx_bytes);
    totals.second = saturating_add(totals.second, i.tx_bytes);
  }
  return totals;
}

// Always three entries, a non-finite one as null: {1.5, NaN, 0.25} gives [1.5,null,0.25].
Json load_json(const std::array<double, 3>& load_avg) {
  Json load = Json::array();
  for (double v : load_avg) load.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
  return load;
}

}  // namespace

std::optional<std::string> run_stdout_args(const std::string& program, const std::vector<std::string>& args) {
  return run_stdout(program, args, kStatusToolLimit);
}

std::optional<std::vector<PsRow>> ps_rows_if_answered(ToolRuns::Reading& reading, const std::vector<std::string>& args) {
  // Empty when ps could not start or did not finish within the status tools' limit.
  auto run = reading.run(tools::ps, args);
  // Status 1 is ps finding none of the processes asked for; anything else is ps failing.
  if (!run || !(run->success() || (run->exited && run->code == 1))) return std::nullopt;
  std::vector<PsRow> rows;
  // Status 1 gives an empty list without parsing the output.
  if (!run->success()) return rows;
  const std::string out = lossy_utf8(run->out);
  std::string_view rest = out;
  // Splits on newlines; a last line without a newline is still parsed, and lines parse_ps_row
  // rejects are dropped.
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    if (auto row = parse_ps_row(rest.substr(0, nl))) rows.push_back(std::move(*row));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  return rows;
}

// A fresh ToolRuns for a one-off call outside any command.
std::optional<std::vector<PsRow>> ps_rows_if_answered(const std::vector<std::string>& args) {
  ToolRuns runs;
  auto reading = runs.reading();
  return ps_rows_if_answered(reading, args);
}

std::vector<PsRow> ps_rows(const std::vector<std::string>& args) {
  return ps_rows_if_answered(args).value_or(std::vector<PsRow>{});
}

OwnUid read_own_uid(ToolRuns& runs) {
  // No ps at its system path: the kernel's effective uid, counted as answered.
  if (!tool_present(tools::ps)) return {static_cast<std::uint32_t>(::geteuid()), true};
  std::vector<std::string> args = kPsColumns;
  args.push_back("-p");
  args.push_back(std::to_string(::getpid()));
  auto reading = runs.reading();
  auto rows = ps_rows_if_answered(reading, args);
  // ps is there but failed, so the uid is unknown and not answered.
  if (!rows) return {std::nullopt, false};
  // ps ran but did not list this process.
  if (rows->empty()) return {std::nullopt, true};
  return {rows->front().uid, true};
}

OwnUid read_own_uid() {
  ToolRuns runs;
  return read_own_uid(runs);
}

std::optional<std::uint32_t> current_uid() { return read_own_uid().uid; }

std::optional<PowerSource> read_power_source(ToolRuns& runs) {
  // With pmset present its answer alone counts: a failed run or an unparsed report gives nothing,
  // and the platform is not consulted.
  if (tool_present(tools::pmset)) {
    auto out = runs.reading().output(tools::pmset, {"-g", "batt"});
    return out ? parse_power_report(*out) : std::nullopt;
  }
  auto supply = platform::power_supply();
  if (!supply) return std::nullopt;
  return PowerSource{supply->on_battery, supply->battery_percent};
}

std::optional<float> window_cpu_percent(const platform::ProcessSample* before, const platform::ProcessSample* after,
                                        std::optional<float> tool_figure, double window_secs, std::uint64_t processors) {
  // 100 per processor, at least one: 8 processors allow up to 800.
  const double ceiling = 100.0 * static_cast<double>(std::max<std::uint64_t>(processors, 1));
  const auto capped = [ceiling](double percent) -> std::optional<float> {
    if (!std::isfinite(percent)) return std::nullopt;
    return static_cast<float>(std::clamp(percent, 0.0, ceiling));
  };
  // Neither sample knows the process: the tool's figure, clamped, so 950 with 8 processors gives
  // 800.
  if (!before && !after) return tool_figure ? capped(*tool_figure) : std::nullopt;
  // The negated test also turns a NaN window away.
  if (!before || !after || !before->cpu_time_us || !after->cpu_time_us || !(window_secs > 0)) return std::nullopt;
  // A pid given to a new process inside the window shows less used time than before.
  if (*after->cpu_time_us < *before->cpu_time_us) return std::nullopt;
  // 1.0 s used before and 1.1 s after, over 0.2 s, gives 0.1 / 0.2 * 100 = 50.
  const double used_secs = static_cast<double>(*after->cpu_time_us - *before->cpu_time_us) / 1e6;
  return capped(used_secs / window_secs * 100.0);
}

// "l" and "" count, as does "wlo1"; "lo", "lo0" and "loopback" do not.
bool counts_as_network(std::string_view name) { return name.size() < 2 || !name.starts_with("lo"); }

void order_process_rows(std::vector<ProcessRow>& rows) {
  // A missing figure was not finite: it ties with every other row, as NaN compares. Such
  // ties make no strict weak order, so the rows are merged by hand (std::merge stays within
  // its ranges whatever the comparison answers) rather than given to std::stable_sort.
  const auto before = [](const ProcessRow& a, const ProcessRow& b) {
    if (a.cpu_percent && b.cpu_percent && *a.cpu_percent != *b.cpu_percent) return *a.cpu_percent > *b.cpu_percent;
    return a.mem_bytes > b.mem_bytes;
  };
  // Bottom-up merge sort: each pass merges neighbouring runs of `width` rows into the buffer, then
  // swaps it in. With 5 rows the passes merge pairs, then runs of 2, then 4 with the last row.
  // std::merge takes from the left run on a tie, so equal rows keep their order.
  std::vector<ProcessRow> buffer(rows.size());
  for (std::size_t width = 1; width < rows.size(); width *= 2) {
    for (std::size_t lo = 0; lo < rows.size(); lo += 2 * width) {
      // The last run may lack a right half (mid equals hi); it is then just moved across, so every
      // buffer slot is written each pass.
      const std::size_t mid = std::min(lo + width, rows.size()), hi = std::min(lo + 2 * width, rows.size());
      std::merge(std::make_move_iterator(rows.begin() + lo), std::make_move_iterator(rows.begin() + mid),
                 std::make_move_iterator(rows.begin() + mid), std::make_move_iterator(rows.begin() + hi),
                 buffer.begin() + lo, before);
    }
    // The buffer now holds moved-from rows, all overwritten on the next pass.
    rows.swap(buffer);
  }
  // Cut only after the full sort, so the busiest rows are the ones kept.
  if (rows.size() > kMaxProcessRows) rows.resize(kMaxProcessRows);
}

StatusExtras collect_status_extras() {
  StatusExtras x;
  UnreadReadings unread;
  ToolRuns runs;
  // Taken before the first sample so the measured window covers both samples.
  const auto window_start = std::chrono::steady_clock::now();
  const auto before = platform::process_samples();
  const auto cpus = platform::processors();

  // The tools run while the disk window is open, so the answer comes right after it.
  const std::optional<std::uint32_t> own_uid = read_own_uid(runs).uid;
  if (auto power = read_power_source(runs)) {
    x.on_battery = power->on_battery;
    x.battery_percent = power->battery_percent;
  } else {
    unread.add("power");
  }
  if (tool_present(tools::pmset)) {
    auto therm = runs.reading().output(tools::pmset, {"-g", "therm"});
    x.thermal = therm ? parse_thermal_state(*therm) : std::nullopt;
  } else if (auto limit = platform::cpu_speed_limit_percent()) {
    // The platform's speed limit below 100 percent counts as throttled, else nominal.
    x.thermal = *limit < 100 ? "throttled" : "nominal";
  }
  // pmset names a state whenever it answers as it should (nominal when nothing was
  // recorded): no state is a reading not made, here or where the platform tells none.
  if (!x.thermal) unread.add("thermal");
  if (tool_present(tools::ioreg)) {
    auto out = runs.reading().output(tools::ioreg, {"-r", "-d", "1", "-w", "0", "-c", "IOAccelerator"});
    x.gpu_percent = out ? parse_gpu_utilization(*out) : std::nullopt;
  } else {
    x.gpu_percent = platform::gpu_busy_percent();
  }
  // A non-finite graphics figure counts as no reading.
  if (x.gpu_percent && !std::isfinite(*x.gpu_percent)) x.gpu_percent.reset();
  if (!x.gpu_percent) unread.add("gpu");
  if (auto totals = network_totals())
    std::tie(x.net_rx_total, x.net_tx_total) = *totals;
  else
    unread.add("network");
  if (auto load = platform::load_average())
    x.load_avg = *load;
  else
    unread.add("load");

  // Returns at once when the tool runs already took longer than the window.
  std::this_thread::sleep_until(window_start + kDiskWindow);
  const auto window_end = std::chrono::steady_clock::now();
  const auto after = platform::process_samples();
  // A sample that could not be read acts as an empty table, so no pid is known to it.
  const std::vector<platform::ProcessSample> none;
  const auto& samples_before = before ? *before : none;
  const auto& samples_after = after ? *after : none;
  CpuSamples cpu;
  // These pointers stay valid because `before` and `after` live until the function returns.
  for (const auto& p : samples_before) cpu.before[p.pid] = &p;
  for (const auto& p : samples_after) cpu.after[p.pid] = &p;
  cpu.window_secs = std::chrono::duration<double>(window_end - window_start).count();
  // 0 when unknown, which window_cpu_percent treats as one processor.
  cpu.processors = cpus ? cpus->count : 0;
  // Only processes whose first sample had disk counters give a starting point.
  std::unordered_map<std::uint32_t, const platform::ProcessSample*> earlier;
  for (const auto& p : samples_before)
    if (p.has_io) earlier[p.pid] = &p;
  std::unordered_map<std::uint32_t, std::uint64_t> disk;
  for (const auto& p : samples_after) {
    if (!p.has_io) continue;
    // The totals are the second sample's running counters, not the window's change.
    x.disk_read_bytes = saturating_add(x.disk_read_bytes, p.read_bytes);
    x.disk_written_bytes = saturating_add(x.disk_written_bytes, p.written_bytes);
    auto e = earlier.find(p.pid);
    // A process that started inside the window counts from zero.
    const std::uint64_t read0 = e == earlier.end() ? 0 : e->second->read_bytes;
    const std::uint64_t written0 = e == earlier.end() ? 0 : e->second->written_bytes;
    // The window's change: 4096 read and 512 written in both samples gives 0.
    disk[p.pid] = saturating_add(minus_or_zero(p.read_bytes, read0), minus_or_zero(p.written_bytes, written0));
  }
  // Our own process's counters are always readable: none at all is a table that was not read.
  if (disk.empty()) unread.add("diskIo");

  std::optional<std::vector<ProcessRow>> rows;
  // With ps present its list alone is used, even when ps fails; otherwise the second sample, and
  // nothing when neither exists.
  if (tool_present(tools::ps))
    rows = rows_from_ps(runs, own_uid, disk, cpu);
  else if (after)
    rows = rows_from_table(*after, own_uid, disk, cpu);
  // A machine always runs some process: an empty list is one that was not read.
  if (!rows || rows->empty()) unread.add("processes");
  if (rows) x.processes = std::move(*rows);
  // Ordered even when empty, which leaves it empty.
  order_process_rows(x.processes);
  x.unread = unread.in_order(kExtrasReadings);
  return x;
}

// One sample, totals only: no window, no sleep and no tool runs.
StatusCounters collect_status_counters() {
  StatusCounters c;
  UnreadReadings unread;
  if (auto totals = network_totals())
    std::tie(c.net_rx_total, c.net_tx_total) = *totals;
  else
    unread.add("network");
  // Set by any process with disk counters, even ones reading zero.
  bool any_io = false;  // as in the extras: our own process's counters are always readable
  if (auto samples = platform::process_samples()) {
    for (const auto& p : *samples) {
      if (!p.has_io) continue;
      any_io = true;
      c.disk_read_bytes = saturating_add(c.disk_read_bytes, p.read_bytes);
      c.disk_written_bytes = saturating_add(c.disk_written_bytes, p.written_bytes);
    }
  }
  if (!any_io) unread.add("diskIo");
  if (auto load = platform::load_average())
    c.load_avg = *load;
  else
    unread.add("load");
  c.unread = unread.in_order(kExtrasReadings);
  return c;
}

// Keys in the struct's order, then `unread`.
Json to_json(const StatusCounters& c) {
  Json j = Json::object();
  j["net_rx_total"] = c.net_rx_total;
  j["net_tx_total"] = c.net_tx_total;
  j["disk_read_bytes"] = c.disk_read_bytes;
  j["disk_written_bytes"] = c.disk_written_bytes;
  j["load_avg"] = load_json(c.load_avg);
  j["unread"] = c.unread;
  return j;
}

Json to_json(const ProcessRow& row) {
  Json j = Json::object();
  j["pid"] = row.pid;
  j["name"] = row.name;
  // A missing or non-finite share is written as null.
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
  j["load_avg"] = load_json(x.load_avg);
  // Battery percent and thermal state are null when not read; on_battery stays false then.
  j["battery_percent"] = x.battery_percent ? Json(*x.battery_percent) : Json(nullptr);
  j["on_battery"] = x.on_battery;
  j["thermal"] = x.thermal ? Json(*x.thermal) : Json(nullptr);
  j["gpu_percent"] = float_json(x.gpu_percent);
  Json rows = Json::array();
  for (const auto& r : x.processes) rows.push_back(to_json(r));
  j["processes"] = std::move(rows);
  j["unread"] = x.unread;
  return j;
}

}  // namespace nimbra
