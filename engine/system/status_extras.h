// The figures of the machine that change from second to second, for the status screen's
// poll: processes with their processor, memory and disk figures, the network and disk
// counters, load, battery, thermal state and graphics load. Each reading comes from the
// macOS tool when it is at its system path and from the platform's own table otherwise; a
// reading that could not be made leaves its neutral value and is named in `unread`.
//
//   StatusExtras x = collect_status_extras();   // takes about 200 ms
//   send(to_json(x));
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/system/tool_reports.h"
#include "engine/system/tool_runs.h"
#include "platform/system_table.h"

namespace nimbra {

struct ProcessRow {
  std::uint32_t pid = 0;
  std::string name;
  std::optional<float> cpu_percent;  // over the sampling window; nothing when it cannot be told
  std::uint64_t mem_bytes = 0;
  std::uint64_t disk_bytes = 0;  // read plus written during the sampling window
  bool mine = false;
  bool operator==(const ProcessRow&) const = default;
};

struct StatusExtras {
  std::uint64_t net_rx_total = 0;
  std::uint64_t net_tx_total = 0;
  std::uint64_t disk_read_bytes = 0;
  std::uint64_t disk_written_bytes = 0;
  std::array<double, 3> load_avg{};
  std::optional<std::uint8_t> battery_percent;
  bool on_battery = false;
  std::optional<std::string> thermal;
  std::optional<float> gpu_percent;
  std::vector<ProcessRow> processes;
  // The readings that could not be made, in the order of kExtrasReadings.
  std::vector<std::string> unread;
};

// The readings by the names `unread` uses: the network counters, the disk counters, the
// load averages, the power source with the battery, the thermal state, the graphics load
// and the process list.
inline constexpr std::string_view kExtrasReadings[] = {"network", "diskIo", "load", "power", "thermal", "gpu",
                                                       "processes"};

inline constexpr std::size_t kMaxProcessRows = 80;

StatusExtras collect_status_extras();

// The figures of the extras that no tool gives: the network and disk counters and the load
// averages, read from the platform at once. The status screen asks for them on their own,
// so a tool that hangs in the extras never holds them back.
struct StatusCounters {
  std::uint64_t net_rx_total = 0;
  std::uint64_t net_tx_total = 0;
  std::uint64_t disk_read_bytes = 0;
  std::uint64_t disk_written_bytes = 0;
  std::array<double, 3> load_avg{};
  // Of "network", "diskIo" and "load", those that could not be read, in that order.
  std::vector<std::string> unread;
};

// Reads as collect_status_extras reads the same figures; starts no tool.
StatusCounters collect_status_counters();

// The fields in the documented order, then `unread`; figures that are not finite are
// written as null.
Json to_json(const StatusExtras& extras);
Json to_json(const ProcessRow& row);
// The fields in the order above; load averages that are not finite are written as null.
Json to_json(const StatusCounters& counters);

// The program's standard output as text when it started and exited with status 0 within
// the status tools' time limit.
std::optional<std::string> run_stdout_args(const std::string& program, const std::vector<std::string>& args);

// The parsed lines of ps run with `args` (unparsed lines skipped); empty when ps fails.
std::vector<PsRow> ps_rows(const std::vector<std::string>& args);

// The same, telling a failed ps apart from one that found nothing: nothing when ps could
// not start, did not answer within the status tools' limit, or ended other than with
// status 0 or 1 (1: none of the processes asked for exists, so no rows).
std::optional<std::vector<PsRow>> ps_rows_if_answered(const std::vector<std::string>& args);
// The same as one reading among a command's other tool runs.
std::optional<std::vector<PsRow>> ps_rows_if_answered(ToolRuns::Reading& reading, const std::vector<std::string>& args);

// This program's user id as ps reports it (the platform's own answer where ps is absent).
std::optional<std::uint32_t> current_uid();

// The same, with whether ps answered at all: `uid` empty and `answered` true is a ps that
// ran but did not list us.
struct OwnUid {
  std::optional<std::uint32_t> uid;
  bool answered = true;
};
OwnUid read_own_uid();
// The same among a command's other tool runs.
OwnUid read_own_uid(ToolRuns& runs);

// The battery from pmset when it is there, else from the platform; nothing when neither
// tells (the tool fails, hangs or prints no report, or the platform cannot read it).
std::optional<PowerSource> read_power_source(ToolRuns& runs);

// Busiest first (processor, then resident memory, a NaN tying with everything), ps's
// order kept among ties, cut to kMaxProcessRows.
void order_process_rows(std::vector<ProcessRow>& rows);

// What a process row shows for the processor, from two samples of the system table taken
// `window_secs` apart: its share over the window when both samples know the process,
// nothing when only one does (it started or ended inside the window, so no share can be
// told), the tool's own figure when neither does; never above what `processors` give.
std::optional<float> window_cpu_percent(const platform::ProcessSample* before, const platform::ProcessSample* after,
                                        std::optional<float> tool_figure, double window_secs, std::uint64_t processors);

// The loopback interface does not count: a name of two or more characters beginning "lo".
bool counts_as_network(std::string_view interface_name);

}  // namespace nimbra
