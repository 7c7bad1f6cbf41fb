/*
 * Lists the startup disk's local snapshots by running tmutil listlocalsnapshots on "/" and turning
 * each output line that names a "com.apple." snapshot into a LocalSnapshot. parse_snapshot_line
 * trims a line, drops a separate "(dataless)" word, sorts the name into a kind by prefix and, for
 * Time Machine names, turns a well-formed stamp into a date. parse_snapshot_listing splits the
 * output into lines, keeps the lines that parse and orders them newest first.
 * list_snapshots_worker reports a missing tmutil as unavailable with no failure, a run or exit
 * failure as a FailureReason with its text, and success as available with the parsed list, which
 * to_json renders with nulls for what is absent.
 */
#include "engine/system/local_snapshots.h"

#include <algorithm>

#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/core/tool_presence.h"
#include "engine/system/tool_limits.h"

namespace nimbra {
namespace {

constexpr std::string_view kTimeMachinePrefix = "com.apple.TimeMachine.";
constexpr std::string_view kOsUpdatePrefix = "com.apple.os.update-";
// Recent tmutil marks snapshots whose data has been purged.
constexpr std::string_view kDatalessMark = "(dataless)";

// Only ASCII '0' to '9' count, so any other character in a digit position rejects the stamp.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "2024-03-05-141530" -> "2024-03-05T14:15:30".
std::optional<std::string> stamp_date(std::string_view stamp) {
  // Only the shape YYYY-MM-DD-HHMMSS is checked (dashes at 4, 7 and 10, digits elsewhere), not
  // whether the month or hour is in range.
  if (stamp.size() != 17) return std::nullopt;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const bool dash = i == 4 || i == 7 || i == 10;
    if (dash ? stamp[i] != '-' : !is_digit(stamp[i])) return std::nullopt;
  }
  // The day part is kept as it is, and characters 11-12, 13-14 and 15-16 become hours, minutes and
  // seconds, so "141530" gives "14:15:30" and the whole date is 19 characters.
  std::string date(stamp.substr(0, 10));
  date += 'T';
  date += stamp.substr(11, 2);
  date += ':';
  date += stamp.substr(13, 2);
  date += ':';
  date += stamp.substr(15, 2);
  return date;
}

}  // namespace

const char* snapshot_kind_name(SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::TimeMachine:
      return "time_machine";
    case SnapshotKind::OsUpdate:
      return "os_update";
    case SnapshotKind::Other:
      return "other";
  }
  return "other";
}

std::optional<LocalSnapshot> parse_snapshot_line(std::string_view line) {
  line = trim(line);
  // The mark is dropped only when whitespace comes before it: in "x.local (dataless)" trimming
  // shortens what precedes it, while in "x.local(dataless)" nothing is trimmed and the mark stays
  // part of the name.
  if (line.ends_with(kDatalessMark)) {
    std::string_view before = line.substr(0, line.size() - kDatalessMark.size());
    if (trim(before).size() < before.size()) line = trim(before);  // only a separate word is the mark
  }
  // A bare "(dataless)" line keeps its text here, because nothing precedes the mark, and it is
  // then rejected for lacking the "com.apple." prefix.
  if (line.size() < 10 || !line.starts_with("com.apple.")) return std::nullopt;

  LocalSnapshot s;
  s.name = std::string(line);
  // The length tests match the prefix lengths (22 here, 20 for os.update), so a bare prefix still
  // gets its kind, with no date.
  if (line.size() > 21 && line.starts_with(kTimeMachinePrefix)) {
    s.kind = SnapshotKind::TimeMachine;
    std::string_view stamp = line.substr(kTimeMachinePrefix.size());
    while (stamp.ends_with(".local")) stamp.remove_suffix(6);
    while (stamp.ends_with(".interim")) stamp.remove_suffix(8);
    s.date = stamp_date(stamp);
  } else if (line.size() >= 20 && line.starts_with(kOsUpdatePrefix)) {
    s.kind = SnapshotKind::OsUpdate;
  }
  return s;
}

std::vector<LocalSnapshot> parse_snapshot_listing(std::string_view output) {
  const std::string text = lossy_utf8(output);
  std::vector<LocalSnapshot> out;
  std::string_view rest = text;
  // Lines that name no snapshot (the header, "No snapshots found", notes) are skipped:
  // the tool that ran and succeeded has answered, so only its failure is no listing.
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (auto s = parse_snapshot_line(line)) out.push_back(std::move(*s));
  }
  // The date form compares as text in time order.
  std::stable_sort(out.begin(), out.end(), [](const LocalSnapshot& a, const LocalSnapshot& b) {
    if (a.date.has_value() != b.date.has_value()) return a.date.has_value();
    if (a.date && *a.date != *b.date) return *a.date > *b.date;
    return a.name < b.name;
  });
  return out;
}

SnapshotList list_snapshots_worker() {
  SnapshotList list;
  const std::string program = system_path(tools::tmutil);
  // A missing tmutil leaves available false with no failure and no error, so it is not reported as
  // a fault.
  if (program_absent(program)) return list;
  // The lambda fills failure and error and returns a copy of the list, which stays unavailable.
  const auto failed = [&list](ToolFault fault) {
    list.failure = std::move(fault.reason);
    list.error = std::move(fault.text);
    return list;
  };
  auto run = run_to_exit(CommandSpec{program, {"listlocalsnapshots", "/"}, {}, {}}, kSnapshotToolLimit);
  if (!run) return failed(ToolFault::of_run(program, "listlocalsnapshots", run.error()));
  if (!run->success()) {
    const std::string complaint = lossy_utf8(run->err);
    std::string_view said = trim(complaint);
    // Blank stderr adds nothing, otherwise it follows the exit status after ": ", e.g. "exit
    // status: 1: Failed to mount".
    return failed(ToolFault::failed(program, "listlocalsnapshots",
                                    exit_status_text(*run) + (said.empty() ? "" : ": " + std::string(said))));
  }
  // available is set only after a successful run, and it stays true even when no line names a
  // snapshot.
  list.available = true;
  list.snapshots = parse_snapshot_listing(lossy_utf8(run->out));
  return list;
}

Json to_json(const LocalSnapshot& snapshot) {
  Json j = Json::object();
  j["name"] = snapshot.name;
  j["kind"] = snapshot_kind_name(snapshot.kind);
  j["date"] = snapshot.date ? Json(*snapshot.date) : Json(nullptr);
  return j;
}

Json to_json(const SnapshotList& list) {
  Json j = Json::object();
  j["available"] = list.available;
  Json snapshots = Json::array();
  for (const auto& s : list.snapshots) snapshots.push_back(to_json(s));
  j["snapshots"] = std::move(snapshots);
  // A null failure and a null error together with available false mean tmutil is not installed.
  j["failure"] = list.failure ? to_json(*list.failure) : Json(nullptr);
  j["error"] = list.error ? Json(*list.error) : Json(nullptr);
  return j;
}

}  // namespace nimbra
