#include "engine/clean/breakdown_item.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

bool is_real_dir(const std::string& path) {
  struct stat st{};
  return reads::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether everything in the open folder was listed and is a plain file or folder.
bool plain_and_read(FolderLister dir) {
  if (!dir) return false;
  while (const FolderEntry* e = dir.next()) {
    if (e->kind == EntryKind::Folder) {
      if (!plain_and_read(dir.open_child(e->c_name()))) return false;
    } else if (e->kind != EntryKind::File || !dir.stat()) {
      return false;  // its size is what was not read
    }
  }
  return dir.error() == 0;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<std::string_view> bucket_rel_path(std::string_view bucket_id) {
  if (bucket_id == "user_caches") return "Library/Caches";
  if (bucket_id == "user_logs") return "Library/Logs";
  if (bucket_id == "app_support_caches") return "Library/Application Support";
  return std::nullopt;
}

std::optional<std::string> bucket_folder(const std::string& home, std::string_view bucket_id) {
  auto rel = bucket_rel_path(bucket_id);
  if (!rel) return std::nullopt;
  std::string folder = join_path(home, *rel);
  if (!is_real_dir(folder)) return std::nullopt;
  auto canon_home = canonical_path(home);
  auto canon = canonical_path(folder);
  if (!canon_home || !canon) return std::nullopt;
  if (!path_is_inside(*canon, *canon_home) || paths_equal(*canon, *canon_home)) return std::nullopt;
  return folder;
}

std::optional<std::string> bucket_group_unread(const std::string& home, std::string_view bucket_id,
                                               std::string_view key) {
  auto rel = bucket_rel_path(bucket_id);
  if (!rel) return std::nullopt;
  const std::string folder = join_path(home, *rel);
  struct stat st{};
  if (reads::lstat(folder.c_str(), &st) != 0)
    return is_no_such_file(folder, errno) ? std::nullopt : std::optional(folder);
  if (!S_ISDIR(st.st_mode) || !canonical_path(folder)) return folder;
  FolderLister listing = FolderLister::open(folder);
  while (listing.next()) {
  }
  if (listing.error() != 0) return folder;
  if (key.empty() || key.front() == '@') return std::nullopt;
  const std::string entry = join_path(folder, key);
  if (reads::lstat(entry.c_str(), &st) != 0)
    return is_no_such_file(entry, errno) ? std::nullopt : std::optional(entry);
  // Still there, yet not found again: either it was read whole, plain files and folders,
  // and belongs to another group now (a group of its own that shrank to one of the small
  // ones since the scan), or something in it could not be read or is what no data is (a
  // link, a pipe), so that its size counted only what was read.
  if (S_ISDIR(st.st_mode) && plain_and_read(FolderLister::open(entry))) return std::nullopt;
  if (S_ISREG(st.st_mode)) return std::nullopt;
  return entry;
}

bool whitelist_covers(const Whitelist& wl, std::string_view item_id, std::string_view rel_path) {
  if (is_whitelisted(wl, item_id, rel_path)) return true;
  for (const auto& excluded : wl.excluded_rel_paths)
    if (path_is_inside(excluded, rel_path)) return true;
  // Asked for every entry of a bucket: the excluded rows are few, the paths compared many.
  if (wl.excluded_target_ids.empty()) return false;
  for (const auto& target : clean_targets())
    if (contains(wl.excluded_target_ids, target.id) && path_is_inside(target.rel_path, rel_path)) return true;
  return false;
}

void sort_breakdown_items(std::vector<BreakdownItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const BreakdownItem& a, const BreakdownItem& b) {
    if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
    return a.key < b.key;
  });
}

}  // namespace nimbra
