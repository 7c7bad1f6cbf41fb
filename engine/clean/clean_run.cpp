/*
 * Plans and carries out a clean of catalogue targets and per-application group ids. plan_clean
 * resolves every id first, drops whitelisted and repeated ones, and builds one PlannedRow per
 * target in request order, then one per group, fixing each row's action and measured sizes.
 * run_clean_plan then runs the rows: removals first, then moves to the Trash and container-tool
 * prunes. Each row's item becomes one report line. Folder rows list their entries through a folder
 * reached by a checked walk below the canonical home, and record that folder's device and inode so
 * a later move can refuse a swapped folder.
 */
#include "engine/clean/clean_run.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>

#include <tbb/parallel_for.h>

#include "engine/clean/app_index.h"
#include "engine/clean/breakdown.h"
#include "engine/clean/breakdown_item.h"
#include "engine/clean/cache_scan.h"
#include "engine/clean/catalogue.h"
#include "engine/clean/clean_group.h"
#include "engine/clean/containers.h"
#include "engine/clean/owner_apps.h"
#include "engine/core/clock.h"
#include "engine/core/paths.h"
#include "engine/core/removal.h"
#include "engine/core/runner.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

// Linear search by value, used for the selected target ids and the group ids.
bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The per-application group that holds a row lying below Library/Caches (or, failing
// that, Library/Application Support): the bucket id, "/" and the first name below it.
std::optional<std::string> enclosing_group_id(std::string_view rel_path) {
  // Library/Caches is tried first, so a path below it always maps to user_caches. For example,
  // "Library/Caches/Google/Chrome" gives "user_caches/Google".
  for (auto [bucket, rel] : {std::pair<std::string_view, std::string_view>{"user_caches", "Library/Caches"},
                             {"app_support_caches", "Library/Application Support"}}) {
    if (!path_is_inside(rel_path, rel)) continue;
    auto parts = path_components(rel_path);
    auto base = path_components(rel);
    // The bucket folder itself, such as "Library/Caches", has no first name below it, so there is
    // no group and the second bucket is not tried.
    if (parts.size() <= base.size()) return std::nullopt;
    return std::string(bucket) + "/" + parts[base.size()];
  }
  return std::nullopt;
}

// Computes total * part / whole, with 0 when whole is zero. For example, scaled(4000, 3, 4) =
// 12000 / 4 = 3000.
std::uint64_t scaled(std::uint64_t total, std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Detects overflow before multiplying and saturates the product at the maximum. A zero part
  // skips the division in the test and gives 0.
  std::uint64_t product = part != 0 && total > max / part ? max : total * part;
  return product / whole;
}

// The container tool's row: availability, then what it holds now.
void plan_docker_row(PlannedRow& row) {
  CleanItemReport& item = row.item;
  item.path = docker_pseudo_path(item.id);
  item.to_trash = false;
  auto ready = docker_ready();
  if (!ready) {
    // There and not to be asked: a failure of this row, never "Docker is not available".
    item.errors.push_back(ready.error().text);
    // The reason is filed under the index of the error just pushed, so it stays paired with that
    // text.
    item.error_reasons_known[item.errors.size() - 1] = ready.error().reason;
    return;
  }
  // A tool that is not there is a skip, not an error. The action stays none, so a run does nothing
  // for it.
  if (!*ready) {
    item.skipped = docker_unavailable_error();
    return;
  }
  // Set before measuring. Each failure below puts it back to none, so run_docker_row is never
  // called for a row that could not be measured.
  row.action = CleanAction::docker;
  if (item.id == "docker_stopped_old") {
    auto listing = stale_container_listing();
    if (!listing) {
      item.errors.push_back(fmt_core_error(listing.error()));
      row.action = CleanAction::none;
      return;
    }
    // Staleness is judged against the current time at planning. The ids found here are the only
    // containers a real run removes.
    StaleContainers stale = list_stale_containers(*listing, now_unix_seconds());
    row.docker_bytes = stale.total_bytes;
    row.docker_count = stale.ids.size();
    row.container_ids = std::move(stale.ids);
    return;
  }
  // Any docker id other than the two named ones measures dangling images.
  auto usage = item.id == "docker_build_cache" ? measure_build_cache() : measure_dangling_images();
  if (!usage) {
    item.errors.push_back(fmt_core_error(usage.error()));
    row.action = CleanAction::none;
    return;
  }
  row.docker_bytes = usage->bytes;
  row.docker_count = usage->count;
}

void run_docker_row(PlannedRow& row, bool dry_run) {
  CleanItemReport& item = row.item;
  // The planned figures are the line's figures, and a dry run stops with them.
  item.bytes = row.docker_bytes;
  item.entries_removed = row.docker_count;
  if (dry_run) return;
  if (item.id == "docker_stopped_old") {
    std::uint64_t removed = 0;
    // Containers are removed one at a time. A failure is recorded under its id and the rest still
    // go.
    for (const auto& id : row.container_ids) {
      auto out = run_docker({"rm", id});
      if (out) ++removed;
      else item.errors.push_back(id + ": " + out.error());
    }
    item.entries_removed = removed;
    // A partial removal reports a proportional share of the measured bytes. For example, 4
    // containers measured at 4000 bytes with 3 removed gives 3000.
    item.bytes = removed == row.container_ids.size() ? row.docker_bytes
                                                      : scaled(row.docker_bytes, removed, row.container_ids.size());
    return;
  }
  const bool build = item.id == "docker_build_cache";
  // Nothing measured means no prune call. The build cache is judged by bytes, dangling images by
  // count.
  if ((build ? row.docker_bytes : row.docker_count) == 0) return;
  auto out = build ? run_docker({"builder", "prune", "-f"}) : run_docker({"image", "prune", "-f"});
  // A failed prune frees nothing, so the line is zeroed and carries only the tool's error.
  if (!out) {
    item.bytes = 0;
    item.entries_removed = 0;
    item.errors = {out.error()};
  }
}

// Sizes of the planned entries, measured side by side (reading only).
void measure_entries(std::vector<PlannedEntry>& entries) {
  // Each task writes only its own entry's size, so the parallel loop shares no written state.
  tbb::parallel_for(std::size_t{0}, entries.size(), [&](std::size_t i) { entries[i].size = on_disk_size(entries[i].path); });
}

// The entries' parents held once each (walked down from the home folder, no link
// followed): the place below the canonical home and the folder found there.
class HeldPaths {
 public:
  HeldPaths(std::string home, std::string canonical_home)
      : home_(std::move(home)), canonical_home_(std::move(canonical_home)) {}
  struct Held {
    std::string folder;
    ItemIdentity identity;
  };
  // Looks up each parent once and caches the outcome, including a failure, which is not retried.
  // The returned reference points into a std::map, whose element references stay valid as more
  // parents are added.
  const std::optional<Held>& held(const std::string& path) {
    std::string parent = parent_path(path);
    auto it = folders_.find(parent);
    if (it == folders_.end()) {
      std::optional<Held> found;
      // Needs the parent's place below the canonical home, a checked open of it, and its fstat.
      // Any step that fails leaves the result empty.
      auto below = below_canonical_home(home_, canonical_home_, parent);
      if (below)
        if (auto dir = open_checked_folder(canonical_home_, *below)) {
          struct stat st{};
          if (reads::fstat(dir->fd(), &st) == 0) found = Held{*below, identity_of(st)};
        }
      it = folders_.emplace(parent, std::move(found)).first;
    }
    return it->second;
  }

 private:
  std::string home_;
  std::string canonical_home_;
  std::map<std::string, std::optional<Held>> folders_;
};

// A folder target cleaned as a whole, entry by entry.
void plan_folder_row(PlannedRow& row, const CleanTarget& target, const std::string& home,
                     const std::string& canonical_home, const Whitelist& wl, const ProcessSnapshot& processes) {
  CleanItemReport& item = row.item;
  auto dir = resolve_target_dir(home, target.rel_path);
  if (!dir) {
    item.errors.push_back(fmt_core_error(dir.error()));
    // Only the "not_read" API error gets a known reason; other errors carry text alone.
    if (dir.error().kind == CoreError::Kind::Api && dir.error().api.code == "not_read")
      item.error_reasons_known[item.errors.size() - 1] = FailureReason{ReasonKind::not_read};
    return;
  }
  if (!*dir) return;  // nothing there: nothing to take
  // Listed through the folder held by a walk from the home folder that follows no link, and
  // moved from that same folder: one swapped since is refused, never entered.
  auto canon = below_canonical_home(home, canonical_home, **dir);
  if (!canon) {
    item.errors.push_back(**dir + ": not inside the home folder");
    return;
  }
  auto held = open_checked_folder(canonical_home, *canon);
  if (!held) {
    const HeldMoveError& why = held.error();
    item.errors.push_back(**dir + ": " + (why.error != 0 ? CoreError::os_error_text(why.error) : why.text));
    return;
  }
  // The lister's descriptor serves for fstat here and, for a remove row, for the removals later.
  FolderLister listing = std::move(*held);
  struct stat folder_st{};
  if (reads::fstat(listing.fd(), &folder_st) != 0) {
    item.errors.push_back(**dir + ": " + CoreError::os_error_text(errno));
    return;
  }
  // Every entry records this folder's identity, so the move refuses any other folder found at that
  // place later.
  const ItemIdentity folder = identity_of(folder_st);
  const auto running = running_nested_folders(target, processes);
  while (const FolderEntry* entry = listing.next()) {
    const std::string name(entry->name);
    const std::string path = join_path(**dir, name);
    // An entry whose name matches a running nested folder is rejected with its path and is never
    // planned.
    auto busy = std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.first == name; });
    if (busy != running.end()) {
      item.rejected.push_back(api_error_with_param(busy->second, "path", lossy_utf8(path)));
      continue;
    }
    // An entry holding something the user excluded (a path, or a nested row by id) stays
    // whole, as a whitelisted row does.
    const std::string text = lossy_utf8(name);
    // The whitelist is checked both by the nested id ("target/name") and by the relative path.
    if (whitelist_covers(wl, std::string(target.id) + "/" + text, std::string(target.rel_path) + "/" + text))
      continue;
    // The held path is the name joined below the canonical-home place. Its size stays 0 until it
    // is measured.
    row.entries.push_back({path, join_path(*canon, name), name, 0, folder.dev, folder.ino});
  }
  // A listing cut short leaves the rest in place, and says so.
  if (listing.error() != 0) item.errors.push_back(**dir + ": " + CoreError::os_error_text(listing.error()));
  // Only the user's Trash is deleted for good; every other folder target goes to the Trash.
  row.action = target.id == "user_trash" ? CleanAction::remove : CleanAction::to_trash;
  if (row.action != CleanAction::remove) {
    measure_entries(row.entries);
    return;
  }
  // The listing is ended and the lister is kept in the row, so its folder descriptor is still
  // there for the removals at run time.
  listing.close_listing();
  row.folder = std::move(listing);
  // Removed for good: what that frees, a file still linked outside the entries keeping its
  // data, and one linked from several of them going with the last.
  const int folder_fd = row.folder.fd();
  // Measured relative to the held folder descriptor. space_freed_together then shares data linked
  // from several entries, so a file with two links in the Trash is counted once.
  std::vector<RemovalMeasure> measures(row.entries.size());
  tbb::parallel_for(std::size_t{0}, row.entries.size(), [&](std::size_t i) {
    measures[i] = measure_removal_at(folder_fd, row.entries[i].name);
  });
  const auto shares = space_freed_together(measures);
  for (std::size_t i = 0; i < row.entries.size(); ++i) row.entries[i].size = shares[i];
}

// Checks run in order, and the first that matches decides the row: nested in a selected target,
// inside a selected group, breakdown-only, owner running, container tool, and otherwise a folder.
PlannedRow plan_target_row(const CleanTarget& target, const std::string& home, const std::string& canonical_home,
                           const Whitelist& wl,
                           const std::vector<std::string>& selected, const std::vector<std::string>& groups,
                           const ProcessSnapshot& processes) {
  PlannedRow row;
  CleanItemReport& item = row.item;
  item.id = std::string(target.id);
  item.path = join_path(home, target.rel_path);
  // The user's Trash and the container rows are removed for good, so they are not counted as
  // trashed.
  item.to_trash = target.id != "user_trash" && !is_docker_target(target.id);

  if (auto parent = nested_in_target(target.id); parent && contains(selected, *parent)) {
    item.skipped = already_included_error(*parent, lookup_clean_target(*parent)->label);
    return row;
  }
  if (auto group = enclosing_group_id(target.rel_path); group && contains(groups, *group)) {
    // The group's own label is not known before it is rebuilt; its folder name stands for it.
    item.skipped = already_included_error(*group, group->substr(group->find('/') + 1));
    return row;
  }
  if (target.id == "app_support_caches") {
    item.skipped = breakdown_only_error();
    return row;
  }
  if (auto busy = check_owner_app_running(processes, target.id)) {
    item.skipped = std::move(*busy);
    // A skipped running row shows the size it leaves alone. Its bytes do not reach the report
    // totals.
    if (auto dir = resolve_target_dir(home, target.rel_path); dir && *dir) item.bytes = on_disk_size(**dir);
    return row;
  }
  if (is_docker_target(target.id)) {
    plan_docker_row(row);
    return row;
  }
  plan_folder_row(row, target, home, canonical_home, wl, processes);
  return row;
}

PlannedRow plan_group_row(const std::string& id, const std::string& home, const Whitelist& wl,
                          const std::vector<std::string>& selected, const AppIndex& index,
                          const ProcessSnapshot& processes, HeldPaths& held) {
  PlannedRow row;
  CleanItemReport& item = row.item;
  item.id = id;
  item.to_trash = true;
  // The bucket is the text before the first slash, for example "user_caches" from
  // "user_caches/Google".
  const std::string bucket = id.substr(0, id.find('/'));
  // app_support_caches is never cleaned as a row of its own, so selecting it does not swallow its
  // groups.
  if (bucket != "app_support_caches" && contains(selected, bucket)) {
    item.skipped = already_included_error(bucket, lookup_clean_target(bucket)->label);
    return row;
  }
  auto group = rebuild_breakdown_group(home, id, wl, index, processes.texts);
  if (!group) {
    // Not found again: kept by the whitelist, gone since the scan, or not read, which the
    // row says.
    const std::string key = id.substr(bucket.size() + 1);
    const auto rel = bucket_rel_path(bucket);
    // A group kept by the whitelist gives a line with no action and no skip reason.
    if (rel && whitelist_covers(wl, id, join_path(*rel, key))) return row;
    if (auto unread = bucket_group_unread(home, bucket, key)) {
      item.path = *unread;
      item.skipped = err_not_read(lossy_utf8(*unread));
    }
    return row;
  }
  item.path = group->item.path;
  if (group->item.running) {
    item.skipped = err_app_running_skip(*group->item.running);
    item.bytes = group->item.size_bytes;
    return row;
  }
  if (auto unknown = owner_not_known(group->item, index, processes)) {
    item.skipped = std::move(*unknown);
    item.bytes = group->item.size_bytes;
    return row;
  }
  row.action = CleanAction::to_trash;
  // The member paths are moved out of the group, which is not used again.
  for (auto& path : group->member_paths) {
    const auto& where = held.held(path);
    std::string name(file_name(path));
    PlannedEntry entry{std::move(path), {}, std::move(name), 0};
    // An unreachable parent leaves held empty, and run_entries reports that entry as changed
    // instead of moving it.
    if (where) {
      entry.held = join_path(where->folder, entry.name);
      entry.folder_dev = where->identity.dev;
      entry.folder_ino = where->identity.ino;
    }
    row.entries.push_back(std::move(entry));
  }
  measure_entries(row.entries);
  return row;
}

void run_entries(PlannedRow& row, const std::string& canonical_home, bool dry_run) {
  CleanItemReport& item = row.item;
  // The row's moves go together, so their notes for undo reach the disk in batches.
  std::vector<CheckedMove> moves;
  std::vector<Result<std::string, HeldMoveError>> moved;
  // Only entries with a held path join the batch. The results are therefore read in the same
  // order, through next_move, skipping entries whose held path is empty.
  if (!dry_run && row.action == CleanAction::to_trash) {
    for (const auto& entry : row.entries) {
      if (entry.held.empty()) continue;
      // A link as the entry goes as the link; links on the way are refused by the move.
      CheckedMove move{entry.held, {}};
      move.options.allow_link = true;
      // An inode of 0 means no folder identity was recorded, so no parent check is asked for.
      if (entry.folder_ino != 0) move.options.parent = ItemIdentity{entry.folder_dev, entry.folder_ino};
      moves.push_back(std::move(move));
    }
    moved = move_checked_to_trash_all(canonical_home, moves);
  }
  std::size_t next_move = 0;
  for (const auto& entry : row.entries) {
    // Removal runs through the row's held folder descriptor. Bytes freed count even when the entry
    // is only partly removed.
    if (!dry_run && row.action == CleanAction::remove) {
      // What went counts, before a failure too; the entry itself only once it is gone whole.
      RemovalTally tally;
      auto removed = remove_entry_permanently_at(row.folder.fd(), entry.name, &tally);
      item.bytes += tally.bytes;
      if (removed) item.entries_removed += 1;
      else item.errors.push_back(entry.path + ": " + removed.error().text);
      continue;
    }
    // A dry run counts every planned entry as done.
    bool done = dry_run;
    if (!dry_run && entry.held.empty()) {
      // Its folder, listed when the clean was planned, could not be reached as checked since.
      item.trash_failed.push_back(entry.path);
      item.trash_failed_reasons.push_back({ReasonKind::changed, {}});
    } else if (!dry_run) {
      const auto& result = moved[next_move++];
      if (result) {
        done = true;
      } else if (result.error().fault == HeldMoveFault::system) {
        item.trash_failed.push_back(entry.path);
        item.trash_failed_reasons.push_back(failure_reason_of(result.error()));
      } else {
        item.errors.push_back(entry.path + ": " + result.error().text);
      }
    }
    if (!done) continue;
    item.bytes += entry.size;
    item.entries_removed += 1;
  }
}

}  // namespace

CoreResult<CleanPlan> plan_clean(const std::string& home, const std::vector<std::string>& ids, const Whitelist& wl,
                                 const ProcessSnapshot& processes) {
  std::vector<const CleanTarget*> targets;
  std::vector<std::string> groups;
  for (const auto& id : ids) {
    // An id containing a slash is a group. An unparsable group fails the whole call before
    // anything is looked at.
    if (id.find('/') != std::string::npos) {
      if (!parse_breakdown_id(id)) return err(CoreError::unknown_target(id));
      if (!contains(groups, id)) groups.push_back(id);
      continue;
    }
    const CleanTarget* target = lookup_clean_target(id);
    if (!target) return err(CoreError::unknown_target(id));
    // A whitelisted target is dropped without a line.
    if (is_whitelisted(wl, target->id, target->rel_path)) continue;
    // Repeated ids make one row.
    if (std::none_of(targets.begin(), targets.end(), [&](const CleanTarget* t) { return t->id == target->id; }))
      targets.push_back(target);
  }
  // The canonical home is resolved once. If that fails, the call fails before any row is planned.
  auto canonical_home = canonical_path(home);
  if (!canonical_home) return err(canonical_home.error());

  CleanPlan plan;
  plan.canonical_home = *canonical_home;
  std::vector<std::string> selected;
  for (const auto* t : targets) selected.emplace_back(t->id);
  for (const auto* target : targets) plan.rows.push_back(plan_target_row(*target, home, *canonical_home, wl, selected, groups, processes));
  // The installed-app index is built only when a group was asked for. A single HeldPaths serves
  // all groups, so a shared parent is opened once.
  if (!groups.empty()) {
    const AppIndex index = installed_app_index(home);
    HeldPaths held(home, *canonical_home);
    for (const auto& id : groups) plan.rows.push_back(plan_group_row(id, home, wl, selected, index, processes, held));
  }
  return plan;
}

CleanReport run_clean_plan(CleanPlan plan, bool dry_run) {
  // What is deleted for good goes first: the user's Trash is emptied before this clean
  // puts anything into it.
  for (auto& row : plan.rows)
    if (row.action == CleanAction::remove) run_entries(row, plan.canonical_home, dry_run);
  // Trash and container rows run in one pass in plan order, after every removal row has finished.
  for (auto& row : plan.rows) {
    if (row.action == CleanAction::to_trash) run_entries(row, plan.canonical_home, dry_run);
    if (row.action == CleanAction::docker) run_docker_row(row, dry_run);
  }
  std::vector<CleanItemReport> items;
  items.reserve(plan.rows.size());
  // Lines keep plan order: target rows first, then group rows.
  for (auto& row : plan.rows) items.push_back(std::move(row.item));
  return build_clean_report(dry_run, std::move(items));
}

CoreResult<CleanReport> clean_targets(const std::string& home, const std::vector<std::string>& ids, bool dry_run,
                                      const Whitelist& wl, const ProcessSnapshot& processes) {
  auto plan = plan_clean(home, ids, wl, processes);
  if (!plan) return err(plan.error());
  return run_clean_plan(std::move(*plan), dry_run);
}

CoreResult<CleanReport> clean_targets(const std::string& home, const std::vector<std::string>& ids, bool dry_run,
                                      const Whitelist& wl) {
  // Takes the process snapshot at call time; the other overload lets the caller supply one.
  return clean_targets(home, ids, dry_run, wl, take_process_snapshot());
}

CoreResult<CleanReport> clean_selected_worker(const std::vector<std::string>& ids, bool dry_run, const Whitelist& wl) {
  auto home = home_dir();
  // Without a home folder, the call fails before any clean.
  if (!home) return err(CoreError::no_home());
  // The clean runs inside a recorded trash action. The second lambda gives the session's byte
  // count, which is 0 when the clean failed.
  return run_recorded_trash_action(
      dry_run, "clean", [&] { return clean_targets(*home, ids, dry_run, wl); },
      [](const CoreResult<CleanReport>& report) { return report ? report->trashed_bytes : std::uint64_t{0}; });
}

}  // namespace nimbra
