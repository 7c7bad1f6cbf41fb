#include "engine/trash/trash_bin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "engine/core/app_data.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/removal.h"
#include "engine/core/sizes.h"
#include "base/system_roots.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// The Trash folders are taken as the system shows them, a linked one too.
FolderLister open_trash_folder(const std::string& path) { return FolderLister::open(path, RootLink::Follow); }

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

CoreResult<std::vector<TrashFolder>> trash_folders() {
  auto home = trash_home();
  if (!home) return err(home.error());
  std::vector<TrashFolder> folders{{join_path(*home, ".Trash"), "home", true}};
  struct stat home_st{};
  if (::stat(home->c_str(), &home_st) != 0) return folders;

  std::string volumes = system_path("/Volumes");
  FolderLister listing = open_trash_folder(volumes);
  if (!listing) return folders;
  std::vector<std::string> names;
  while (const FolderEntry* e = listing.next()) names.emplace_back(e->name);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string volume = join_path(volumes, name);
    struct stat st{};
    if (::lstat(volume.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::string candidate = join_path(join_path(volume, ".Trashes"), std::to_string(home_st.st_uid));
    if (open_trash_folder(candidate)) folders.push_back({candidate, lossy_utf8(name), false});
  }
  return folders;
}

TrashBinListing list_trash_bin(const std::vector<TrashFolder>& folders, const std::vector<TrashSession>& sessions) {
  std::map<std::string, std::pair<std::string, std::string>> origins;  // trashed -> (original, session id)
  for (const auto& session : sessions)
    for (const auto& entry : session.entries)
      if (!entry.restored && entry.trashed) origins[*entry.trashed] = {entry.original, session.id};

  TrashBinListing listing;
  for (const auto& folder : folders) {
    FolderLister dir = open_trash_folder(folder.path);
    if (!dir) {
      if (folder.is_home && is_permission_refusal(dir.error())) listing.blocked = true;
      continue;
    }
    while (const FolderEntry* e = dir.next()) {
      if (e->name == ".DS_Store" || e->name == ".localized") continue;
      const struct stat* st = dir.stat();
      if (!st) continue;
      std::string path = join_path(folder.path, e->name);
      TrashBinItem item;
      item.path = lossy_utf8(path);
      item.name = lossy_utf8(e->name);
      item.size_bytes = on_disk_size(path);
      item.is_dir = S_ISDIR(st->st_mode);
      if (std::uint64_t moved = unix_seconds(st->st_ctim); moved > 0) item.moved_secs = moved;
      item.location = folder.location;
      if (auto it = origins.find(item.path); it != origins.end()) {
        item.origin = it->second.first;
        item.session_id = it->second.second;
      }
      listing.total_bytes += item.size_bytes;
      listing.items.push_back(std::move(item));
    }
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
  return list_trash_bin(*folders, load_trash_history(*dir).sessions);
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
    for (const auto& folder : *folders) {
      std::string ds_store = join_path(folder.path, ".DS_Store");
      struct stat st{};
      if (::lstat(ds_store.c_str(), &st) == 0) targets.push_back(ds_store);
    }
    report.blocked = everything.blocked;
  } else {
    targets = *paths;
  }

  for (const auto& target : targets) {
    bool in_a_trash = is_plain_absolute(target) &&
                      std::any_of(folders->begin(), folders->end(), [&](const TrashFolder& f) {
                        return paths_equal(parent_path(target), f.path);
                      });
    if (!in_a_trash) {
      report.errors.push_back(target + ": not in the Trash");
      continue;
    }
    struct stat st{};
    if (::lstat(target.c_str(), &st) != 0) {
      report.errors.push_back(target + ": not found");
      continue;
    }
    std::uint64_t size = on_disk_size(target);
    if (!dry_run) {
      if (auto removed = remove_path_permanently(target); !removed) {
        const std::string& text = removed.error().text;
        report.errors.push_back(target + ": " + text);
        if (text == CoreError::os_error_text(EACCES) || text == CoreError::os_error_text(EPERM))
          report.blocked = true;
        continue;
      }
    }
    report.removed.push_back(target);
    report.bytes += size;
  }
  return report;
}

Json to_json(const TrashBinItem& item) {
  Json out = Json::object();
  out["path"] = item.path;
  out["name"] = item.name;
  out["size_bytes"] = item.size_bytes;
  out["is_dir"] = item.is_dir;
  out["moved_secs"] = item.moved_secs ? Json(*item.moved_secs) : Json(nullptr);
  out["location"] = item.location;
  out["origin"] = optional_text(item.origin);
  out["session_id"] = optional_text(item.session_id);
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
  return out;
}

Json to_json(const EmptyTrashReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.dry_run;
  out["removed"] = report.removed;
  out["bytes"] = report.bytes;
  out["errors"] = report.errors;
  out["blocked"] = report.blocked;
  return out;
}

}  // namespace nimbra
