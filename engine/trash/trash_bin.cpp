#include "engine/trash/trash_bin.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/failure_reason.h"
#include "engine/core/app_data.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/removal.h"
#include "engine/core/sizes.h"
#include "base/system_roots.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Not an errno: the folder is there but is no real folder of the user's.
constexpr int kNotOwnFolder = -1;

// The user whose Trash it is: the home folder's owner, whose id also names the folder
// below each ".Trashes".
uid_t trash_user() {
  auto home = home_dir();
  return home ? trash_user_id(*home) : ::geteuid();
}

// A real folder (never reached through a link) owned by the user; ".Trashes" is root's on
// the volumes macOS prepares, so root may own that one.
bool is_own_folder(const FolderLister& dir, uid_t user, bool root_may_own) {
  struct stat st{};
  if (reads::fstat(dir.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == user || (root_may_own && st.st_uid == 0);
}

// A Trash folder held open, reached from its home folder or volume one step at a time
// without following a link: "<home>/.Trash", "<volume>/.Trashes/<uid>". Everything below
// is listed and deleted relative to it, so a planted link never leads the deletion
// elsewhere. Not open, with `error` set, when that cannot be done.
FolderLister open_held_trash(const TrashFolder& folder, uid_t user, int& error) {
  struct Step {
    std::string name;
    bool root_may_own;
  };
  std::string start;
  std::vector<Step> steps;
  if (folder.is_home) {
    start = parent_path(folder.path);
    steps = {{".Trash", false}};
  } else {
    const std::string trashes = parent_path(folder.path);
    start = parent_path(trashes);
    steps = {{".Trashes", true}, {std::string(file_name(folder.path)), false}};
  }
  // The home folder is taken as the system gives it; a volume is an entry of /Volumes
  // that was itself no link.
  FolderLister dir = FolderLister::open(start, folder.is_home ? RootLink::Follow : RootLink::Refuse);
  for (const auto& step : steps) {
    if (dir) dir = dir.open_child(step.name.c_str());
    if (!dir) {
      error = dir.error();
      return {};
    }
    if (!is_own_folder(dir, user, step.root_may_own)) {
      error = kNotOwnFolder;
      return {};
    }
  }
  error = 0;
  return dir;
}

std::string held_failure_text(int error) {
  return error == kNotOwnFolder ? std::string("not a real Trash folder of the user") : CoreError::os_error_text(error);
}

bool is_permission_refusal(int errnum) { return errnum == EACCES || errnum == EPERM; }

CoreResult<std::string> trash_home() {
  auto home = home_dir();
  if (!home) return err(CoreError::io("no home dir"));
  return *home;
}

// Absolute, with a parent and a name, and no "." or ".." piece anywhere.
bool is_plain_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  std::size_t i = 1;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view piece = path.substr(i, j - i);
    if (piece == "." || piece == "..") return false;
    i = j + 1;
  }
  return !file_name(path).empty();
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

HomeTrashAccess home_trash_access() {
  auto home = trash_home();
  if (!home) return HomeTrashAccess::not_read;
  int error = 0;
  if (open_held_trash({join_path(*home, ".Trash"), "home", true}, trash_user(), error)) return HomeTrashAccess::open;
  if (is_permission_refusal(error)) return HomeTrashAccess::refused;
  // As the listing takes it: only a Trash that is not there is an empty one.
  return error == ENOENT ? HomeTrashAccess::absent : HomeTrashAccess::not_read;
}

CoreResult<std::vector<TrashFolder>> trash_folders() {
  auto home = trash_home();
  if (!home) return err(home.error());
  std::vector<TrashFolder> folders{{join_path(*home, ".Trash"), "home", true}};
  struct stat home_st{};
  if (reads::stat(home->c_str(), &home_st) != 0) return folders;

  std::string volumes = system_path("/Volumes");
  FolderLister listing = FolderLister::open(volumes, RootLink::Follow);
  if (!listing) return folders;
  std::vector<std::string> names;
  while (const FolderEntry* e = listing.next()) names.emplace_back(e->name);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string volume = join_path(volumes, name);
    struct stat st{};
    if (reads::lstat(volume.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::string candidate = join_path(join_path(volume, ".Trashes"), std::to_string(home_st.st_uid));
    TrashFolder folder{candidate, lossy_utf8(name), false};
    int error = 0;
    if (open_held_trash(folder, home_st.st_uid, error)) folders.push_back(std::move(folder));
  }
  return folders;
}

TrashBinListing list_trash_bin(const std::vector<TrashFolder>& folders, const std::vector<TrashSession>& sessions) {
  struct Origin {
    const TrashSession* session;
    const TrashedEntry* entry;
  };
  std::map<std::string, Origin> origins;  // by where the entry went in the Trash
  for (const auto& session : sessions)
    for (const auto& entry : session.entries)
      if (!entry.restored && entry.trashed) origins[*entry.trashed] = {&session, &entry};
  std::optional<RestoreCheck> check;
  if (!origins.empty()) {
    auto home = home_dir();
    check.emplace(home ? std::string_view(*home) : std::string_view());
  }

  TrashBinListing listing;
  const uid_t user = trash_user();
  for (const auto& folder : folders) {
    int error = 0;
    FolderLister dir = open_held_trash(folder, user, error);
    if (!dir) {
      if (folder.is_home && is_permission_refusal(error)) {
        listing.blocked = true;
      } else if (error != ENOENT) {
        // Not there is an empty Trash; anything else (a file or a link standing where the
        // folder should be, a loop) is a Trash that could not be read.
        listing.unread.push_back({lossy_utf8(folder.path), folder.location, held_failure_text(error)});
      }
      continue;
    }
    while (const FolderEntry* e = dir.next()) {
      if (e->name == ".DS_Store" || e->name == ".localized") continue;
      const struct stat* st = dir.stat();
      if (!st) {
        // Gone meanwhile, or there but not read: then it is named, never left out unsaid.
        if (const int error = errno; error != ENOENT)
          listing.unread.push_back(
              {lossy_utf8(join_path(folder.path, e->name)), folder.location, CoreError::os_error_text(error)});
        continue;
      }
      std::string path = join_path(folder.path, e->name);
      TrashBinItem item;
      item.path = lossy_utf8(path);
      item.name = lossy_utf8(e->name);
      const SizeReading size = on_disk_size_read(path);
      item.size_bytes = size.bytes;
      item.size_unread = size.unread_error != 0;
      item.is_dir = S_ISDIR(st->st_mode);
      if (std::uint64_t moved = unix_seconds(st->st_ctim); moved > 0) item.moved_secs = moved;
      item.location = folder.location;
      if (auto it = origins.find(item.path); it != origins.end()) {
        const auto& [session, entry] = it->second;
        item.origin = entry->original;
        item.session_id = session->id;
        const auto refusal = check->refusal(*entry);
        item.restorable = !refusal;
        if (refusal) item.restore_failed_at = refusal->failed_at;
        if (entry->part_of) {
          item.part_of = entry->part_of;
          for (const auto& whole : session->entries)
            if (whole.original == *entry->part_of && whole.restored) item.part_of_restored = true;
        }
      }
      listing.total_bytes += item.size_bytes;
      listing.items.push_back(std::move(item));
    }
    if (dir.error() != 0)
      listing.unread.push_back({lossy_utf8(folder.path), folder.location, CoreError::os_error_text(dir.error())});
  }
  std::stable_sort(listing.items.begin(), listing.items.end(), [](const TrashBinItem& a, const TrashBinItem& b) {
    if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
    return a.name < b.name;
  });
  listing.count = listing.items.size();
  return listing;
}

CoreResult<TrashBinListing> scan_trash_bin() {
  auto folders = trash_folders();
  if (!folders) return err(folders.error());
  auto dir = app_data_dir();
  if (!dir) return err(dir.error());
  const TrashHistory history = load_trash_history(*dir);
  TrashBinListing listing = list_trash_bin(*folders, history.sessions);
  if (history.unreadable) listing.history_unread = join_path(*dir, kTrashHistoryFile);
  return listing;
}

CoreResult<EmptyTrashReport> empty_trash_bin(const std::optional<std::vector<std::string>>& paths, bool dry_run) {
  auto folders = trash_folders();
  if (!folders) return err(folders.error());
  EmptyTrashReport report;
  report.dry_run = dry_run;

  std::vector<std::string> targets;
  if (!paths) {
    TrashBinListing everything = list_trash_bin(*folders, {});
    for (auto& item : everything.items) targets.push_back(std::move(item.path));
    for (const auto& folder : *folders) targets.push_back(join_path(folder.path, ".DS_Store"));
    report.blocked = everything.blocked;
    // What could not be read is not emptied: the report says so rather than looking complete.
    for (const auto& unread : everything.unread) report.errors.push_back(unread.path + ": " + unread.detail);
  } else {
    targets = *paths;
  }

  // Each Trash folder is opened once, when a target first needs it, and every target in it
  // is looked at and deleted relative to that open folder.
  std::vector<std::optional<std::pair<FolderLister, int>>> held(folders->size());
  const uid_t user = trash_user();
  // A dry run measures the targets together, as the real run frees them: a file whose links
  // all lie among the targets goes with the last of them, however many hold it.
  std::vector<RemovalMeasure> measures;
  std::set<std::pair<std::size_t, std::string>> measured;
  for (const auto& target : targets) {
    const bool finder_file = !paths && file_name(target) == ".DS_Store";
    std::size_t index = folders->size();
    if (is_plain_absolute(target))
      for (std::size_t i = 0; i < folders->size(); ++i)
        if (paths_equal(parent_path(target), (*folders)[i].path)) {
          index = i;
          break;
        }
    if (index == folders->size()) {
      report.errors.push_back(target + ": not in the Trash");
      continue;
    }
    if (!held[index]) {
      int error = 0;
      FolderLister dir = open_held_trash((*folders)[index], user, error);
      held[index].emplace(std::move(dir), error);
    }
    const auto& [dir, error] = *held[index];
    if (!dir) {
      if (finder_file) continue;
      report.errors.push_back(target + ": " + held_failure_text(error));
      if (is_permission_refusal(error)) report.blocked = true;
      continue;
    }
    const std::string name(file_name(target));
    struct stat st{};
    if (reads::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!finder_file) report.errors.push_back(target + ": not found");
      continue;
    }
    // The space that really goes: a file still linked outside the targets keeps its data.
    std::uint64_t size = 0;
    if (dry_run) {
      // The real run finds a target named twice gone the second time.
      if (!measured.emplace(index, name).second) {
        report.errors.push_back(target + ": not found");
        continue;
      }
      measures.push_back(measure_removal_at(dir.fd(), name));
    } else {
      RemovalTally tally;
      auto removed = remove_entry_permanently_at(dir.fd(), name, &tally);
      size = tally.bytes;
      if (!removed) {
        const std::string& text = removed.error().text;
        report.errors.push_back(target + ": " + text);
        report.bytes += size;  // what went before the failure is freed all the same
        if (text == CoreError::os_error_text(EACCES) || text == CoreError::os_error_text(EPERM))
          report.blocked = true;
        continue;
      }
    }
    report.removed.push_back(target);
    report.bytes += size;
  }
  for (std::uint64_t share : space_freed_together(measures)) report.bytes += share;
  return report;
}

Json to_json(const TrashBinItem& item) {
  Json out = Json::object();
  out["path"] = item.path;
  out["name"] = item.name;
  out["size_bytes"] = item.size_bytes;
  out["size_unread"] = item.size_unread;
  out["is_dir"] = item.is_dir;
  out["moved_secs"] = item.moved_secs ? Json(*item.moved_secs) : Json(nullptr);
  out["location"] = item.location;
  out["origin"] = optional_text(item.origin);
  out["session_id"] = optional_text(item.session_id);
  out["restorable"] = item.restorable;
  // Only for a part: the other items keep the keys they always had.
  if (item.part_of) {
    out["part_of"] = *item.part_of;
    out["part_of_restored"] = item.part_of_restored;
  }
  // Only when the check could not get through: the other items keep the keys they had.
  if (item.restore_failed_at) out["restore_failed_at"] = *item.restore_failed_at;
  return out;
}

Json to_json(const TrashBinListing& listing) {
  Json items = Json::array();
  for (const auto& item : listing.items) items.push_back(to_json(item));
  Json out = Json::object();
  out["items"] = std::move(items);
  out["total_bytes"] = listing.total_bytes;
  out["count"] = listing.count;
  out["blocked"] = listing.blocked;
  // Only when a folder could not be read: a readable Trash keeps the keys it always had.
  if (!listing.unread.empty()) {
    Json unread = Json::array();
    for (const auto& folder : listing.unread)
      unread.push_back(Json{{"path", folder.path}, {"location", folder.location}, {"detail", folder.detail}});
    out["unread"] = std::move(unread);
  }
  if (listing.history_unread) out["history_unread"] = *listing.history_unread;
  return out;
}

Json to_json(const EmptyTrashReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.dry_run;
  out["removed"] = report.removed;
  out["bytes"] = report.bytes;
  out["errors"] = report.errors;
  out["blocked"] = report.blocked;
  out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
  return out;
}

}  // namespace nimbra
