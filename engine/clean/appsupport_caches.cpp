/*
 * Decides what may be taken from ~/Library/Application Support. Each entry of the bucket is
 * screened: dot entries, .DS_Store, names with a slash, "com.apple." names and a fixed list of
 * folders are refused, and the rest must be a real folder holding a web-engine marker. Its cache
 * sub-folders are then resolved without following links, measured and gathered into `cleans`, and
 * the entries it keeps are named in `keeps`. Anything that cannot be looked at marks the item
 * not_read instead of dropping it. The app path, running state and label come from the index and
 * the known-app table. The whole bucket is checked in parallel, then sorted.
 */
#include "engine/clean/appsupport_caches.h"
#include "engine/core/process_snapshot.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <tbb/parallel_for.h>

#include "engine/core/error.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// kBucket prefixes the item ids ("app_support_caches/Code"); kBucketRel is the same folder
// relative to home, for whitelist paths such as "Library/Application Support/Code".
constexpr std::string_view kBucket = "app_support_caches";
constexpr std::string_view kBucketRel = "Library/Application Support";

// Whether the entry is there; one that cannot be looked at goes to `unread` (the first such
// path), as neither there nor absent.
bool lexists(const std::string& path, std::optional<std::string>& unread) {
  struct stat st{};
  // lstat, so a link counts as present even when it leads nowhere.
  if (reads::lstat(path.c_str(), &st) == 0) return true;
  if (!is_no_such_file(path, errno) && !unread) unread = path;
  return false;
}

// lstat, so a link to a folder is not taken for a real folder; a failure other than no-such-file
// is recorded in `unread`.
bool is_real_dir(const std::string& path, std::optional<std::string>& unread) {
  struct stat st{};
  if (reads::lstat(path.c_str(), &st) != 0) {
    if (!is_no_such_file(path, errno) && !unread) unread = path;
    return false;
  }
  return S_ISDIR(st.st_mode);
}

// D joined with a relative path, every component a real folder (no link on the way).
std::optional<std::string> resolve_real_dir(const std::string& base, std::string_view rel,
                                            std::optional<std::string>& unread) {
  std::string path = base;
  std::size_t i = 0;
  // The loop runs on to i == rel.size() so the last component is taken; empty components (a
  // leading, trailing or doubled slash) are skipped by j > i. For "Service Worker/CacheStorage",
  // i=0 gives j=14 and "Service Worker", then i=15 gives j=27 and "CacheStorage", then i=28 ends
  // it.
  while (i <= rel.size()) {
    std::size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    if (j > i) {
      path = join_path(path, rel.substr(i, j - i));
      if (!is_real_dir(path, unread)) {
        // A cache folder that is something else (a link, a pipe) was not measured.
        struct stat st{};
        // An entry that exists is recorded; a missing sub-folder just gives nothing and leaves
        // `unread` as it was.
        if (!unread && reads::lstat(path.c_str(), &st) == 0) unread = path;
        return std::nullopt;
      }
    }
    i = j + 1;
  }
  return path;
}

// The match ignores ASCII case, so "google" is refused as well as "Google".
bool skipped_folder(std::string_view name) {
  static constexpr std::string_view kSkipped[] = {
      "MobileSync", "AddressBook", "CallHistoryDB", "CallHistoryTransactions", "Knowledge",
      "CloudDocs",  "FileProvider", "Dock",         "iCloud",                  "Google",
      "Mozilla",    "Firefox",      "Safari",       "Mail",                    "Messages"};
  for (auto s : kSkipped)
    if (equals_ignore_ascii_case(name, s)) return true;
  return false;
}

// Any one of these entries, of any kind, makes the folder count as a web-engine folder.
bool has_web_engine_marker(const std::string& dir, std::optional<std::string>& unread) {
  static constexpr std::string_view kMarkers[] = {"Code Cache", "GPUCache", "Local State", "Preferences",
                                                  "CachedData", "DawnCache", "DawnGraphiteCache"};
  for (auto m : kMarkers)
    if (lexists(join_path(dir, m), unread)) return true;
  return false;
}

struct Kept {
  std::string_view entry;
  std::string_view reason;
};
// Order matters: the "User/..." entries come before "User", so app_support_item can drop "User"
// once one of them is kept.
constexpr Kept kKept[] = {
    {"User/globalStorage", "ai_context"}, {"User/workspaceStorage", "ai_context"}, {"User/History", "history_local"},
    {"User", "settings"},                 {"Partitions", "logins"},                {"Local Storage", "logins"},
    {"Session Storage", "logins"},        {"IndexedDB", "logins"},                 {"Cookies", "logins"},
    {"Network", "logins"},                {"WebStorage", "logins"},                {"Preferences", "settings"},
    {"Local State", "settings"},          {"config.json", "settings"},             {"claude_desktop_config.json", "settings"},
};

}  // namespace

// The order of this list is the order of every item's `cleans`.
const std::vector<std::string_view>& app_support_cache_folders() {
  static const std::vector<std::string_view> folders{
      "Cache",         "Code Cache",  "GPUCache",    "DawnCache",
      "DawnGraphiteCache", "DawnWebGPUCache", "GrShaderCache", "ShaderCache",
      "Service Worker/CacheStorage", "Service Worker/ScriptCache", "CachedData", "CachedExtensionVSIXs",
      "logs"};
  return folders;
}

std::optional<BreakdownItem> app_support_item(const std::string& home, std::string_view name, const Whitelist& wl,
                                              const AppIndex& index, const std::vector<std::string>& processes) {
  if (name.empty() || name == "." || name == ".." || name == ".DS_Store" || name.find('/') != std::string_view::npos ||
      name.starts_with("com.apple.") || skipped_folder(name))
    return std::nullopt;
  auto bucket = bucket_folder(home, kBucket);
  if (!bucket) return std::nullopt;
  const std::string dir = join_path(*bucket, name);
  // What is there but could not be looked at: such an item is listed, named as not read and
  // never offered ticked, for its caches are not known to be absent.
  std::optional<std::string> unread;
  // A folder that is not real is dropped, unless looking at it failed; then the item goes on,
  // named as not read.
  if (!is_real_dir(dir, unread) && !unread) return std::nullopt;
  // The marker check is skipped once something is unread, and a failed check keeps the item
  // instead of dropping it.
  if (!unread && !has_web_engine_marker(dir, unread) && !unread) return std::nullopt;

  const std::string text = lossy_utf8(name);
  const std::string id = std::string(kBucket) + "/" + text;
  const std::string rel = std::string(kBucketRel) + "/" + text;
  if (is_whitelisted(wl, id, rel)) return std::nullopt;

  BreakdownItem item;
  // Each sub-folder is resolved, left out when the whitelist covers its path, then measured. The
  // first one that could not be fully read sets the item's failure and stays in `cleans` whatever
  // its size; after that, a zero-byte sub-folder is left out.
  for (auto sub : app_support_cache_folders()) {
    auto resolved = resolve_real_dir(dir, sub, unread);
    if (!resolved) continue;
    if (whitelist_covers(wl, id, rel + "/" + std::string(sub))) continue;
    const SizeReading size = on_disk_size_read(*resolved);
    if (size.unread_error != 0 && !item.failure) {
      item.failure = FailureReason{ReasonKind::not_read};
      item.error = err_not_read(lossy_utf8(*resolved)).message;
    } else if (size.bytes == 0) {
      continue;
    }
    item.cleans.emplace_back(sub);
    item.size_bytes += size.bytes;
  }
  if (unread && !item.failure) {
    item.failure = FailureReason{ReasonKind::not_read};
    item.error = err_not_read(lossy_utf8(*unread)).message;
  }
  // An item with a failure is listed even with nothing to clean.
  if (item.cleans.empty() && !item.failure) return std::nullopt;

  for (const auto& kept : kKept) {
    std::optional<std::string> kept_unread;
    if (!lexists(join_path(dir, kept.entry), kept_unread)) {
      // What it keeps is not known: it is not offered ticked.
      if (kept_unread && !item.failure) {
        item.failure = FailureReason{ReasonKind::not_read};
        item.error = err_not_read(lossy_utf8(*kept_unread)).message;
      }
      continue;
    }
    // "User" is named only when no "User/..." entry is already named, so Code shows
    // User/globalStorage and not User as well.
    if (kept.entry == "User" &&
        std::any_of(item.keeps.begin(), item.keeps.end(), [](const auto& k) { return k.first.starts_with("User/"); }))
      continue;
    item.keeps.emplace_back(kept.entry, kept.reason);
  }

  const KnownApp* row = known_app_by_support_name(text);
  item.app_path = find_app_path(text, row, index);
  item.running = running_app_name(row, item.app_path, processes, &index);
  // Without a running name from the known-app table or the index, any process whose text contains
  // "/<name>.app/" counts, a helper in Frameworks included, or one known by the program name
  // derived from the folder name.
  if (!item.running) {
    std::string needle = "/" + text + ".app/";
    const std::string name = process_name_of_program(text);
    for (const auto& p : processes)
      if (p.find(needle) != std::string::npos || known_by_name(p, name)) {
        item.running = text;
        break;
      }
  }

  item.id = id;
  item.bucket = std::string(kBucket);
  item.key = text;
  item.path = dir;
  // Label precedence: the row's label, else the installed bundle's name, else the folder name.
  item.label = row ? std::string(row->label) : item.app_path ? app_display_name(*item.app_path) : text;
  item.kb = row ? std::string(row->key) : std::string("app_web_cache");
  item.category = row ? row->category : KnownAppCategory::Other;
  item.safety = Safety::Safe;
  item.members = item.cleans;
  item.member_count = item.cleans.size();
  if (row && !row->bundle_hint.empty()) item.bundle_hint = std::string(row->bundle_hint);
  // Only a known application is preselected, and only when it does not run and nothing failed to
  // read.
  item.default_selected = row && !item.running && !item.failure;
  return item;
}

std::vector<BreakdownItem> app_support_breakdown(const std::string& home, const Whitelist& wl,
                                                 const AppIndex& index, const std::vector<std::string>& processes) {
  auto bucket = bucket_folder(home, kBucket);
  if (!bucket) return {};
  std::vector<std::string> names;
  FolderLister listing = FolderLister::open(*bucket);
  while (const FolderEntry* e = listing.next()) names.emplace_back(e->name);
  std::vector<std::optional<BreakdownItem>> found(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { found[i] = app_support_item(home, names[i], wl, index, processes); });
  std::vector<BreakdownItem> items;
  for (auto& f : found)
    if (f) items.push_back(std::move(*f));
  sort_breakdown_items(items);
  return items;
}

}  // namespace nimbra
