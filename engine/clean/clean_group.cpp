/*
 * Turns a group id such as "user_caches/Google" into its bucket and key, then rebuilds that group
 * from what is on disk now. Buckets other than "app_support_caches" are rebuilt by
 * `resolve_breakdown_group`. For an application's support folder, each sub folder named in the
 * item's `cleans` is walked step by step under the application's folder. The sub folders found
 * become `roots`, and their direct entries become `member_paths`. `owner_not_known` is checked
 * separately and decides whether a group may go while it is not known which applications run.
 */
#include "engine/clean/clean_group.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include "engine/clean/appsupport_caches.h"
#include "engine/clean/breakdown.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Uses lstat, so a link to a folder is not a real folder and is never followed.
bool is_real_dir(const std::string& path) {
  struct stat st{};
  return reads::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "Service Worker/CacheStorage" under `dir`, each step a real folder.
std::optional<std::string> resolve_sub_folder(const std::string& dir, std::string_view sub) {
  std::string path = dir;
  // Each step is checked right after it is joined. For "Service Worker/CacheStorage", dir/Service
  // Worker must be a real folder before dir/Service Worker/CacheStorage is tried; one failing step
  // gives nothing.
  for (const auto& part : path_components(sub)) {
    // A root "/" or a ".." step would lead out of `dir`, so the whole sub folder is refused.
    if (part == "/" || part == "..") return std::nullopt;
    path = join_path(path, part);
    if (!is_real_dir(path)) return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<BreakdownId> parse_breakdown_id(std::string_view id) {
  // The split is at the first slash, so the bucket holds no "/". In "user_caches/a/b" the key
  // "a/b" is refused below, because it holds a slash.
  const auto slash = id.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view bucket = id.substr(0, slash);
  std::string_view key = id.substr(slash + 1);
  if (bucket != "user_caches" && bucket != "user_logs" && bucket != "app_support_caches") return std::nullopt;
  if (key.empty() || key == "." || key == ".." || key.find('/') != std::string_view::npos ||
      key.find('\0') != std::string_view::npos)
    return std::nullopt;
  return BreakdownId{std::string(bucket), std::string(key)};
}

std::optional<RebuiltGroup> rebuild_breakdown_group(const std::string& home, std::string_view group_id,
                                                    const Whitelist& wl, const AppIndex& index,
                                                    const std::vector<std::string>& processes) {
  auto id = parse_breakdown_id(group_id);
  if (!id) return std::nullopt;
  if (id->bucket != "app_support_caches") {
    auto group = resolve_breakdown_group(home, id->bucket, id->key, wl, index, processes);
    if (!group) return std::nullopt;
    return RebuiltGroup{std::move(group->item), std::move(group->member_paths), std::move(group->roots)};
  }
  auto item = app_support_item(home, id->key, wl, index, processes);
  if (!item) return std::nullopt;
  auto bucket = bucket_folder(home, id->bucket);
  if (!bucket) return std::nullopt;
  const std::string app_dir = join_path(*bucket, id->key);
  RebuiltGroup group;
  // A named sub folder that is missing, or reached through a link, is skipped without error, so a
  // group can end with no roots and no members.
  for (const auto& name : item->cleans) {
    auto sub = resolve_sub_folder(app_dir, name);
    if (!sub) continue;
    group.roots.push_back(*sub);
    // The cache folders stay, emptied: only what is inside them goes.
    FolderLister listing = FolderLister::open(*sub);
    while (const FolderEntry* entry = listing.next()) group.member_paths.push_back(join_path(*sub, entry->name));
  }
  group.item = std::move(*item);
  return group;
}

std::optional<ApiError> owner_not_known(const BreakdownItem& item, const AppIndex& index,
                                        const ProcessSnapshot& processes) {
  if (item.key == "@apple" || item.key == "@other") return std::nullopt;
  // The process table is checked before any application is, so an unread table reports
  // `processes_not_read` even when an unread application might also be running.
  if (!processes.read) return err_processes_not_read();
  if (auto unread = unread_app_running(index, processes.texts)) return err_not_read(lossy_utf8(*unread));
  return std::nullopt;
}

}  // namespace nimbra
