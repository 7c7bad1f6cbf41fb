// Cleaning the catalogue targets and per-application groups the user picked: every id is
// resolved against the disk now, the whole selection is planned (and measured) before
// anything is touched, and a real run carries out exactly that plan: entries to the Trash,
// the user's Trash and the container tool's rows removed for good.
//
//   auto report = clean_selected_worker({"npm_cache", "user_caches/Google"}, /*dry_run=*/false, wl);
//   Json answer = to_json(*report);          // one "clean" session recorded on a real run
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/clean/clean_report.h"
#include "engine/core/folder_lister.h"
#include "engine/core/process_snapshot.h"
#include "engine/core/whitelist.h"

namespace nimbra {

// One entry a real run takes.
struct PlannedEntry {
  std::string path;  // the row's folder (as the report names it) joined with the name
  std::string held;  // the same entry below the canonical home folder, as it is moved
  std::string name;  // raw name inside its folder
  std::uint64_t size = 0;
  // The folder holding it as it was listed; the move refuses any other folder found there.
  std::uint64_t folder_dev = 0;
  std::uint64_t folder_ino = 0;
};

enum class CleanAction { none, to_trash, remove, docker };

struct PlannedRow {
  CleanItemReport item;  // start values, or the finished line of a skipped or failed row
  CleanAction action = CleanAction::none;
  std::vector<PlannedEntry> entries;
  FolderLister folder;  // `remove`: the checked folder, held open for the removals
  // `docker`: what was measured, and the stale containers to remove.
  std::uint64_t docker_bytes = 0;
  std::uint64_t docker_count = 0;
  std::vector<std::string> container_ids;
};

struct CleanPlan {
  std::string canonical_home;
  std::vector<PlannedRow> rows;  // target rows in request order, then group rows
};

// The first pass and the whole plan; fails only for an unknown or unparsable id (before
// anything is looked at) or a home folder that cannot be resolved.
CoreResult<CleanPlan> plan_clean(const std::string& home, const std::vector<std::string>& ids, const Whitelist& wl,
                                 const ProcessSnapshot& processes);
// A dry run answers the plan's figures; a real run removes for good first (so nothing this
// clean moves to the Trash is deleted with it), then moves the rest. Lines keep their order.
CleanReport run_clean_plan(CleanPlan plan, bool dry_run);

CoreResult<CleanReport> clean_targets(const std::string& home, const std::vector<std::string>& ids, bool dry_run,
                                      const Whitelist& wl, const ProcessSnapshot& processes);
CoreResult<CleanReport> clean_targets(const std::string& home, const std::vector<std::string>& ids, bool dry_run,
                                      const Whitelist& wl);

// The blocking work of `clean_selected` / `clean_selected_with_whitelist`: the home folder,
// the clean, and on a real run one "clean" session of what reached the Trash.
CoreResult<CleanReport> clean_selected_worker(const std::vector<std::string>& ids, bool dry_run,
                                              const Whitelist& wl);

}  // namespace nimbra
