// The local snapshots macOS keeps on the startup disk (Time Machine and system updates),
// read from "tmutil listlocalsnapshots /". Listing only: nothing here deletes a snapshot.
//
//   SnapshotList list = list_snapshots_worker();   // {available, snapshots newest first}
//   send(to_json(list));
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

enum class SnapshotKind { TimeMachine, OsUpdate, Other };
// "time_machine", "os_update" or "other".
const char* snapshot_kind_name(SnapshotKind kind);

struct LocalSnapshot {
  std::string name;
  SnapshotKind kind = SnapshotKind::Other;
  std::optional<std::string> date;  // YYYY-MM-DDTHH:MM:SS of a well-formed Time Machine stamp
  bool operator==(const LocalSnapshot&) const = default;
};

struct SnapshotList {
  bool available = false;  // false when the tool could not run, failed or printed no listing
  std::vector<LocalSnapshot> snapshots;
  // Why the listing failed when tmutil is there (it could not run, gave no answer in time,
  // failed, or printed no listing), naming tmutil; none when it is not installed.
  std::optional<FailureReason> failure;
  std::optional<std::string> error;  // the failure's text
};

// One line of the listing; nothing for lines that are not snapshot names (headers,
// blank lines). A trailing " (dataless)" is the snapshot's status, not part of its name.
std::optional<LocalSnapshot> parse_snapshot_line(std::string_view line);

// Every snapshot of the tool's output, newest first: dated before undated, dates
// descending, then names ascending; lines that name no snapshot are skipped (tmutil's
// "Snapshots for …:" header, its "No snapshots found", notes), so output with none is an
// empty list: only a tool that cannot run or fails says nothing.
std::vector<LocalSnapshot> parse_snapshot_listing(std::string_view output);

SnapshotList list_snapshots_worker();

Json to_json(const LocalSnapshot& snapshot);
Json to_json(const SnapshotList& list);

}  // namespace nimbra
