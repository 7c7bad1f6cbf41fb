#include "engine/clean/clean_delete.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "engine/clean/app_index.h"
#include "engine/clean/breakdown_item.h"
#include "engine/clean/cache_scan.h"
#include "engine/clean/catalogue.h"
#include "engine/clean/clean_group.h"
#include "engine/clean/owner_apps.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/removal.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"

namespace nimbra {
namespace {

struct AllowedFolder {
  const CleanTarget* target;
  std::string folder;
  std::vector<std::pair<std::string, ApiError>> running;  // first-level folders of running applications
};

struct AllowedGroupPath {
  std::string id;
  std::string path;
  bool parent_kind = false;  // a requested path matches when its parent is `path` (else when it is `path`)
};

// One requested path that passed every check: its line, the folder it lies in, its name,
// and that folder as it was when checked (nothing when it could not be looked at).
struct CheckedPath {
  std::size_t item = 0;
  std::string folder;
  std::string name;
  std::string path;
  std::optional<ItemIdentity> folder_seen;
};

std::size_t item_for(std::vector<CleanItemReport>& items, const std::string& id, const std::string& path) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) return i;
  CleanItemReport item;
  item.id = id;
  item.path = path;
  item.to_trash = false;
  items.push_back(std::move(item));
  return items.size() - 1;
}

// The folder `folder` (as requested, below the home folder) held open: walked down from the
// home folder with no link followed on the way, and still the folder that was checked.
Result<FolderLister, std::string> hold_folder(const std::string& home, const std::string& canonical_home,
                                              const std::string& folder, const std::optional<ItemIdentity>& seen) {
  auto below = below_canonical_home(home, canonical_home, folder);
  if (!below) return err(std::string("not inside the home folder"));
  auto held = open_checked_folder(canonical_home, *below);
  if (!held) {
    const HeldMoveError& why = held.error();
    return err(why.error != 0 ? CoreError::os_error_text(why.error) : why.text);
  }
  struct stat st{};
  if (!seen || reads::fstat(held->fd(), &st) != 0 || identity_of(st) != *seen) return err(std::string(kChangedSinceChecked));
  return std::move(*held);
}

// The folder as the check sees it, looked up once per folder.
std::optional<ItemIdentity> folder_identity(std::map<std::string, std::optional<ItemIdentity>>& seen,
                                            const std::string& folder) {
  auto it = seen.find(folder);
  if (it == seen.end()) {
    struct stat st{};
    std::optional<ItemIdentity> identity;
    if (reads::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) identity = identity_of(st);
    it = seen.emplace(folder, identity).first;
  }
  return it->second;
}

}  // namespace

CoreResult<CleanReport> delete_requested_paths(const std::string& home, const std::vector<std::string>& ids,
                                               const std::vector<std::string>& paths, const Whitelist& wl,
                                               const ProcessSnapshot& processes) {
  std::vector<AllowedFolder> folders;
  std::vector<AllowedGroupPath> group_paths;
  std::optional<AppIndex> index;
  // Why a folder was left out because what decides it could not be read: a path in it is
  // refused with that reason rather than as lying in no folder of the request.
  std::optional<ApiError> not_known;
  for (const auto& id : ids) {
    if (id.find('/') != std::string::npos) {
      if (!parse_breakdown_id(id)) return err(CoreError::unknown_target(id));
      if (!index) index = installed_app_index(home);
      auto group = rebuild_breakdown_group(home, id, wl, *index, processes.texts);
      if (!group || group->item.running) continue;
      if (auto unknown = owner_not_known(group->item, *index, processes)) {
        not_known = std::move(unknown);
        continue;
      }
      if (id.starts_with("app_support_caches/")) {
        for (auto& root : group->roots) group_paths.push_back({id, std::move(root), true});
      } else {
        for (auto& member : group->member_paths) group_paths.push_back({id, std::move(member), false});
      }
      continue;
    }
    const CleanTarget* target = lookup_clean_target(id);
    if (!target) return err(CoreError::unknown_target(id));
    // The whole Application Support folder is never a place to delete from: only the
    // cache folders of its per-application groups are.
    if (is_docker_target(id) || id == "app_support_caches" || is_whitelisted(wl, target->id, target->rel_path))
      continue;
    if (auto busy = check_owner_app_running(processes, id)) {
      if (busy->code != "app_running_skip") not_known = std::move(busy);
      continue;
    }
    auto dir = resolve_target_dir(home, target->rel_path);
    if (!dir) return err(dir.error());
    if (!*dir) continue;
    folders.push_back({target, std::move(**dir), running_nested_folders(*target, processes)});
  }

  // Every path is checked before the first deletion: one that belongs to none of the ids
  // refuses the whole request with nothing deleted.
  std::vector<CleanItemReport> items;
  std::vector<CheckedPath> checked;
  std::map<std::string, std::optional<ItemIdentity>> seen;
  for (const auto& path : paths) {
    const std::string parent = parent_path(path);
    const std::string name(file_name(path));
    const AllowedGroupPath* group = nullptr;
    for (const auto& g : group_paths)
      if (g.parent_kind ? paths_equal(parent, g.path) : paths_equal(path, g.path)) {
        group = &g;
        break;
      }
    const AllowedFolder* folder = nullptr;
    if (!group)
      for (const auto& f : folders)
        if (paths_equal(parent, f.folder)) {
          folder = &f;
          break;
        }
    if (!group && !folder) {
      if (not_known) return err(CoreError::from_api(*not_known));
      return err(CoreError::unsafe_path(lossy_utf8(path)));
    }
    if (name.empty() || name == "." || name == "..") return err(CoreError::unsafe_path(lossy_utf8(path)));
    if (folder) {
      if (std::any_of(folder->running.begin(), folder->running.end(), [&](const auto& r) { return r.first == name; }))
        continue;
      // What the user excluded stays, as it does in the clean itself.
      const std::string text = lossy_utf8(name);
      if (whitelist_covers(wl, std::string(folder->target->id) + "/" + text,
                           std::string(folder->target->rel_path) + "/" + text))
        continue;
    }
    const std::size_t item = group ? item_for(items, group->id, group->path)
                                   : item_for(items, std::string(folder->target->id), folder->folder);
    checked.push_back({item, parent, name, path, folder_identity(seen, parent)});
  }

  // Each folder is held once, walked down from the home folder without following a link,
  // so one swapped for a link since the check is never entered; every deletion acts
  // inside the folder held, by name.
  auto canonical_home = canonical_path(home);
  if (!canonical_home) return err(canonical_home.error());
  std::map<std::string, Result<FolderLister, std::string>> held_folders;
  for (const auto& c : checked) {
    CleanItemReport& item = items[c.item];
    auto it = held_folders.find(c.folder);
    if (it == held_folders.end())
      it = held_folders.emplace(c.folder, hold_folder(home, *canonical_home, c.folder, c.folder_seen)).first;
    if (!it->second) {
      item.errors.push_back(c.path + ": " + it->second.error());
      continue;
    }
    const FolderLister& dir = *it->second;
    // A path that names nothing (gone meanwhile, or a name that was never there) is said so.
    struct stat st{};
    if (reads::fstatat(dir.fd(), c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      item.errors.push_back(c.path + ": " + CoreError::os_error_text(error));
      continue;
    }
    // Counted as freed: what really went (a file still linked elsewhere keeps its data),
    // also when the removal stopped midway; the entry itself counts once it is gone whole.
    RemovalTally tally;
    auto removed = remove_entry_permanently_at(dir.fd(), c.name, &tally);
    item.bytes += tally.bytes;
    if (!removed) {
      item.errors.push_back(c.path + ": " + removed.error().text);
      continue;
    }
    item.entries_removed += 1;
  }
  return build_clean_report(false, std::move(items));
}

CoreResult<CleanReport> delete_requested_paths(const std::string& home, const std::vector<std::string>& ids,
                                               const std::vector<std::string>& paths, const Whitelist& wl) {
  return delete_requested_paths(home, ids, paths, wl, take_process_snapshot());
}

CoreResult<CleanReport> clean_delete_worker(const std::vector<std::string>& ids, const std::vector<std::string>& paths,
                                            const Whitelist& wl) {
  auto home = home_dir();
  if (!home) return err(CoreError::no_home());
  return delete_requested_paths(*home, ids, paths, wl);
}

}  // namespace nimbra
