#include "engine/clean/privacy.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include "engine/clean/owner_apps.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/move_batch.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

using E = BrowserEngine;
using K = PrivacyKind;

constexpr PrivacyBrowser kBrowsers[] = {
    {"safari", E::safari, "Safari", "com.apple.Safari", "safari_cache", "", ""},
    {"chrome", E::chromium, "Google Chrome", "com.google.Chrome", "chrome_cache",
     "Library/Application Support/Google/Chrome", "Library/Caches/Google/Chrome"},
    {"edge", E::chromium, "Microsoft Edge", "com.microsoft.edgemac", "edge_cache",
     "Library/Application Support/Microsoft Edge", "Library/Caches/Microsoft Edge"},
    {"brave", E::chromium, "Brave Browser", "com.brave.Browser", "brave_cache",
     "Library/Application Support/BraveSoftware/Brave-Browser", "Library/Caches/BraveSoftware/Brave-Browser"},
    {"arc", E::chromium, "Arc", "company.thebrowser.Browser", "arc_cache", "Library/Application Support/Arc/User Data",
     "Library/Caches/company.thebrowser.Browser"},
    {"firefox", E::firefox, "Firefox", "org.mozilla.firefox", "firefox_cache", "", ""},
};

constexpr K kBrowserKinds[] = {K::cache, K::history, K::cookies, K::sessions, K::passwords};

constexpr std::string_view kSharedFileList = "Library/Application Support/com.apple.sharedfilelist";
constexpr std::string_view kAppRecentDocuments = "com.apple.LSSharedFileList.ApplicationRecentDocuments";
constexpr std::string_view kFirefoxProfiles = "Library/Application Support/Firefox/Profiles";
constexpr std::string_view kFirefoxCache = "Library/Caches/Firefox/Profiles";

std::vector<std::string_view> safari_files(K kind) {
  switch (kind) {
    case K::history:
      return {"Library/Safari/History.db", "Library/Safari/History.db-wal", "Library/Safari/History.db-shm",
              "Library/Safari/History.db-lock"};
    case K::cookies:
      return {"Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies",
              "Library/Cookies/Cookies.binarycookies"};
    case K::sessions:
      return {"Library/Containers/com.apple.Safari/Data/Library/Safari/LastSession.plist",
              "Library/Safari/LastSession.plist"};
    default:
      return {};  // passwords live in the Keychain, which is never touched
  }
}

std::vector<std::string_view> chromium_profile_files(K kind) {
  switch (kind) {
    case K::history:
      return {"History", "History-journal", "Visited Links"};
    case K::cookies:
      return {"Cookies", "Cookies-journal", "Network/Cookies", "Network/Cookies-journal"};
    case K::sessions:
      return {"Sessions", "Current Session", "Current Tabs", "Last Session", "Last Tabs"};
    case K::passwords:
      return {"Login Data", "Login Data-journal", "Login Data For Account", "Login Data For Account-journal"};
    default:
      return {};
  }
}

std::vector<std::string_view> firefox_profile_files(K kind) {
  switch (kind) {
    case K::cookies:
      return {"cookies.sqlite", "cookies.sqlite-wal", "cookies.sqlite-shm"};
    case K::sessions:
      return {"sessionstore.jsonlz4", "sessionstore-backups"};
    case K::passwords:
      return {"logins.json", "logins-backup.json"};
    default:
      return {};  // history shares its database with the bookmarks
  }
}

// The entry's own metadata, a link described and never followed.
bool own_stat(const std::string& path, struct stat& st) { return reads::lstat(path.c_str(), &st) == 0; }

// A failed look at `path` that is not "no such file" goes to `unread`.
bool own_stat_or_unread(const std::string& path, struct stat& st, std::vector<std::string>* unread) {
  if (own_stat(path, st)) return true;
  if (unread && errno != ENOENT && errno != ENOTDIR) unread->push_back(path);
  return false;
}

bool is_real_folder(const std::string& path, std::vector<std::string>* unread = nullptr) {
  struct stat st{};
  return own_stat_or_unread(path, st, unread) && S_ISDIR(st.st_mode);
}

// A link that cannot be followed (a loop, a disk not connected): what it stands for was
// never seen. One that leads somewhere is a link, passed over as links are.
bool leads_nowhere(const std::string& link) {
  struct stat st{};
  return reads::stat(link.c_str(), &st) != 0;
}

// The trace files of `names` under `base` that are there (a file, or a folder of them). A
// link at a trace's name is no trace, unless it leads nowhere (a loop, a disk not connected):
// then what it stands for was never seen, and it goes to `unread`, as does a pipe or a device
// standing where the trace should be.
void append_existing(std::vector<std::string>& out, const std::string& base, const std::vector<std::string_view>& names,
                     std::vector<std::string>* unread = nullptr) {
  for (auto name : names) {
    std::string path = join_path(base, name);
    struct stat st{};
    if (!own_stat_or_unread(path, st, unread)) continue;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      out.push_back(std::move(path));
    } else if (unread && (!S_ISLNK(st.st_mode) || leads_nowhere(path))) {
      unread->push_back(std::move(path));
    }
  }
}

bool is_chromium_profile(std::string_view name) {
  if (name.size() == 7) return name == "Default";
  return name.size() > 8 && name.starts_with("Profile ");
}

bool is_list_extension(std::string_view ext) { return ext == "sfl" || ext == "sfl2" || ext == "sfl3"; }

std::vector<std::string> recent_items_paths(const std::string& home, std::vector<std::string>* unread) {
  static constexpr std::string_view kEndings[] = {"RecentApplications", "RecentDocuments", "RecentServers",
                                                  "RecentHosts"};
  std::vector<std::string> out;
  const std::string folder = join_path(home, kSharedFileList);
  for (auto& path : sorted_entries(folder, unread)) {
    std::string_view name = file_name(path);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || !is_list_extension(name.substr(dot + 1))) continue;
    std::string_view stem = name.substr(0, dot);
    if (std::any_of(std::begin(kEndings), std::end(kEndings), [&](auto e) { return stem.ends_with(e); }))
      out.push_back(std::move(path));
  }
  for (auto& path : sorted_entries(join_path(folder, kAppRecentDocuments), unread)) {
    std::string_view name = file_name(path);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && is_list_extension(name.substr(dot + 1))) out.push_back(std::move(path));
  }
  return out;
}

const PrivacyBrowser* browser_by_key(std::string_view key) {
  for (const auto& b : kBrowsers)
    if (b.key == key) return &b;
  return nullptr;
}

std::uint64_t size_of(const std::vector<std::string>& paths, std::vector<std::string>* unread = nullptr) {
  std::uint64_t total = 0;
  for (const auto& p : paths) {
    const SizeReading size = on_disk_size_read(p);
    total += size.bytes;
    if (unread && size.unread_error != 0) unread->push_back(p);
  }
  return total;
}

std::vector<std::string> display(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.push_back(lossy_utf8(p));
  return out;
}

// The owner guard's record for the trace's browser: it runs, or whether it does could not
// be read; nothing when it does not run or the trace has no owner.
std::optional<ApiError> owner_record(const PrivacyIdInfo& info, const ProcessSnapshot& processes) {
  if (!info.cache_target_id) return std::nullopt;
  return check_owner_app_running(processes, *info.cache_target_id);
}

bool runs(const std::optional<ApiError>& owner) { return owner && owner->code == "app_running_skip"; }

// The place to move one path from, when it still lies inside the home folder once its
// folder's links are resolved, exists and is no link (the held move checks the same on the
// way down); otherwise why it stays.
std::variant<std::string, FailureReason> checked_inside_home(const std::string& path, const std::string& canonical_home) {
  const std::string parent = parent_path(path);
  if (parent.empty()) return FailureReason{};
  auto canon_parent = canonical_path(parent);
  if (!canon_parent) return failure_reason_of_text(canon_parent.error().text);
  // Led out of the home folder by a link on the way: refused here, not by the system.
  if (!path_is_inside(*canon_parent, canonical_home)) return FailureReason{};
  struct stat st{};
  if (!own_stat(path, st)) return failure_reason_of_errno(errno);
  // Resolved as no link a moment ago.
  if (S_ISLNK(st.st_mode)) return FailureReason{ReasonKind::changed, {}};
  return join_path(*canon_parent, file_name(path));
}

}  // namespace

std::span<const PrivacyBrowser> privacy_browsers() { return kBrowsers; }

std::string_view privacy_kind_name(PrivacyKind kind) {
  switch (kind) {
    case K::cache: return "cache";
    case K::recent_items: return "recent_items";
    case K::history: return "history";
    case K::cookies: return "cookies";
    case K::sessions: return "sessions";
    case K::passwords: return "passwords";
  }
  return "cache";
}

std::optional<PrivacyIdInfo> parse_privacy_id(std::string_view id) {
  if (id == "system:recent_items") return PrivacyIdInfo{"system", "macOS", "", std::nullopt, K::recent_items};
  const auto colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const PrivacyBrowser* browser = browser_by_key(id.substr(0, colon));
  if (!browser) return std::nullopt;
  std::string_view kind_name = id.substr(colon + 1);
  for (auto kind : kBrowserKinds)
    if (privacy_kind_name(kind) == kind_name)
      return PrivacyIdInfo{std::string(browser->key), std::string(browser->app_name), std::string(browser->bundle_id),
                           std::string(browser->cache_target_id), kind};
  return std::nullopt;
}

std::vector<std::string> privacy_ids() {
  std::vector<std::string> ids;
  for (const auto& b : kBrowsers)
    for (auto kind : kBrowserKinds) ids.push_back(std::string(b.key) + ":" + std::string(privacy_kind_name(kind)));
  ids.emplace_back("system:recent_items");
  return ids;
}

namespace {

// The sorted entries of `folder`; a link among them whose name `wanted` takes for one of
// the folders sought and that leads nowhere goes to `unread`.
std::vector<std::string> sorted_entries_of(const std::string& folder, std::vector<std::string>* unread,
                                           bool (*wanted)(std::string_view name)) {
  std::vector<std::string> names;
  FolderLister listing = FolderLister::open(folder);  // a link or a file does not open
  if (!listing && unread && !is_no_such_file(folder, listing.error())) {
    // Refused as a link or a file: nothing to list, when that is what stands there.
    struct stat st{};
    // A plain file, or a link that leads somewhere, holds no traces; a pipe or a device
    // where the folder should be was not read, nor was a link that leads nowhere.
    if (listing.error() != ELOOP && listing.error() != ENOTDIR) unread->push_back(folder);
    else if (own_stat(folder, st) ? (!S_ISREG(st.st_mode) && !(S_ISLNK(st.st_mode) && !leads_nowhere(folder)))
                                  : !is_no_such_file(folder, errno))
      unread->push_back(folder);
  }
  while (const FolderEntry* entry = listing.next()) {
    if (entry->kind == EntryKind::Link) {
      if (unread && wanted && wanted(entry->name)) {
        std::string path = join_path(folder, entry->name);
        if (leads_nowhere(path)) unread->push_back(std::move(path));
      }
      continue;
    }
    const struct stat* st = listing.stat();
    if (!st && unread) unread->push_back(join_path(folder, entry->name));
    if (!st || S_ISLNK(st->st_mode)) continue;
    names.emplace_back(entry->name);
  }
  if (listing && listing.error() != 0 && unread) unread->push_back(folder);
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& n : names) out.push_back(join_path(folder, n));
  return out;
}

bool any_name(std::string_view) { return true; }
bool chromium_profile_name(std::string_view name) { return is_chromium_profile(name); }

}  // namespace

std::vector<std::string> sorted_entries(const std::string& folder, std::vector<std::string>* unread) {
  // Each entry is a trace of its own: one behind a link that leads nowhere was not seen.
  return sorted_entries_of(folder, unread, any_name);
}

std::optional<std::vector<std::string>> resolve_privacy_paths(const std::string& home, std::string_view id,
                                                              std::vector<std::string>* unread) {
  auto info = parse_privacy_id(id);
  if (!info) return std::nullopt;
  if (info->kind == K::recent_items) return recent_items_paths(home, unread);
  const PrivacyBrowser& browser = *browser_by_key(info->owner);
  std::vector<std::string> out;
  if (browser.engine == E::safari) {
    if (info->kind == K::cache) {
      for (auto rel : {"Library/Caches/com.apple.Safari",
                       "Library/Containers/com.apple.Safari/Data/Library/Caches/com.apple.Safari"})
        for (auto& p : sorted_entries(join_path(home, rel), unread)) out.push_back(std::move(p));
    } else {
      append_existing(out, home, safari_files(info->kind), unread);
    }
    return out;
  }
  if (info->kind == K::cache) {
    return sorted_entries(join_path(home, browser.engine == E::chromium ? browser.cache_root : kFirefoxCache), unread);
  }
  const bool chromium = browser.engine == E::chromium;
  const auto names = chromium ? chromium_profile_files(info->kind) : firefox_profile_files(info->kind);
  if (names.empty()) return out;
  // Every entry of Firefox's folder is a profile; Chromium's are known by their names.
  for (const auto& profile : sorted_entries_of(join_path(home, chromium ? browser.data_root : kFirefoxProfiles), unread,
                                               chromium ? chromium_profile_name : any_name)) {
    if (chromium && !is_chromium_profile(file_name(profile))) continue;
    if (!is_real_folder(profile, unread)) continue;
    append_existing(out, profile, names, unread);
  }
  return out;
}

std::vector<PrivacyTarget> scan_privacy_targets(const std::vector<std::string>& ids, const std::string& home,
                                                const ProcessSnapshot& processes) {
  std::vector<PrivacyTarget> rows;
  for (const auto& id : ids) {
    auto info = parse_privacy_id(id);
    if (!info) continue;
    std::vector<std::string> unread;
    auto paths = resolve_privacy_paths(home, id, &unread);
    if (!paths || (paths->empty() && unread.empty())) continue;
    PrivacyTarget row;
    row.id = id;
    row.owner = info->owner;
    row.app_name = info->app_name;
    row.bundle_id = info->bundle_id;
    row.kind = info->kind;
    row.default_selected = info->kind == K::cache;
    row.running = runs(owner_record(*info, processes));
    row.bytes = size_of(*paths, &unread);
    row.paths = display(*paths);
    row.not_read = display(unread);
    if (!row.not_read.empty()) row.default_selected = false;
    rows.push_back(std::move(row));
  }
  return rows;
}

PrivacyCleanReport clean_privacy_items(const std::vector<std::string>& ids, bool dry_run, const std::string& home,
                                       const ProcessSnapshot& processes) {
  auto canon = canonical_path(home);
  const std::string canonical_home = canon ? *canon : home;
  PrivacyCleanReport report;
  report.dry_run = dry_run;
  // The traces' moves go together once all are checked: their notes for undo share flushes.
  MoveBatch moves(canonical_home);
  for (const auto& id : ids) {
    auto info = parse_privacy_id(id);
    if (!info) continue;
    std::vector<std::string> unread;
    std::vector<std::string> paths = *resolve_privacy_paths(home, id, &unread);
    PrivacyCleanItem item;
    item.id = id;
    item.paths = display(paths);
    // What could not be read stays, each named with why.
    for (const auto& path : unread) {
      item.errors.push_back(lossy_utf8(path));
      item.error_reasons.push_back(FailureReason{ReasonKind::not_read, {}});
    }
    const auto owner = owner_record(*info, processes);
    if (runs(owner)) {
      item.skipped_running = true;
      item.bytes = size_of(paths);
      report.items.push_back(std::move(item));
      continue;
    }
    if (owner) {
      // Whether the browser runs is not known: every trace of it stays, saying why.
      item.errors = item.paths;
      item.error_reasons.assign(item.errors.size(), FailureReason{ReasonKind::not_read, {}});
      report.items.push_back(std::move(item));
      continue;
    }
    report.items.push_back(std::move(item));
    const std::size_t at = report.items.size() - 1;
    for (const auto& path : paths) {
      // Measured before it moves; a real run counts only what reached the Trash.
      const std::uint64_t size = on_disk_size(path);
      if (dry_run) {
        report.items[at].bytes += size;
        continue;
      }
      auto checked = checked_inside_home(path, canonical_home);
      if (auto* stayed = std::get_if<FailureReason>(&checked)) {
        report.items[at].errors.push_back(lossy_utf8(path));
        report.items[at].error_reasons.push_back(std::move(*stayed));
        continue;
      }
      moves.add(std::get<std::string>(std::move(checked)), {},
                [&report, at, shown = lossy_utf8(path), size](MoveBatch::Moved moved) {
                  PrivacyCleanItem& done = report.items[at];
                  if (!moved) {
                    done.errors.push_back(shown);
                    done.error_reasons.push_back(failure_reason_of(moved.error()));
                    return;
                  }
                  done.trashed.push_back(shown);
                  done.bytes += size;
                });
    }
  }
  moves.run();
  for (const auto& item : report.items)
    if (!item.skipped_running) report.total_bytes += item.bytes;
  return report;
}

CoreResult<std::vector<PrivacyTarget>> scan_privacy_worker() {
  auto home = home_dir();
  if (!home) return err(CoreError::io("no home dir"));
  return scan_privacy_targets(privacy_ids(), *home, take_process_snapshot());
}

CoreResult<PrivacyCleanReport> clean_privacy_worker(const std::vector<std::string>& ids, bool dry_run) {
  auto home = home_dir();
  if (!home) return err(CoreError::io("no home dir"));
  const ProcessSnapshot processes = take_process_snapshot();
  return run_recorded_trash_action(
      dry_run, "privacy",
      [&]() -> CoreResult<PrivacyCleanReport> { return clean_privacy_items(ids, dry_run, *home, processes); },
      [](const CoreResult<PrivacyCleanReport>& report) { return report ? report->total_bytes : std::uint64_t{0}; });
}

Json to_json(const PrivacyTarget& target) {
  Json j = Json::object();
  j["id"] = target.id;
  j["owner"] = target.owner;
  j["app_name"] = target.app_name;
  j["bundle_id"] = target.bundle_id;
  j["kind"] = privacy_kind_name(target.kind);
  j["default_selected"] = target.default_selected;
  j["running"] = target.running;
  j["paths"] = target.paths;
  j["bytes"] = target.bytes;
  j["not_read"] = target.not_read;
  return j;
}

Json to_json(const std::vector<PrivacyTarget>& targets) {
  Json out = Json::array();
  for (const auto& t : targets) out.push_back(to_json(t));
  return out;
}

Json to_json(const PrivacyCleanReport& report) {
  Json j = Json::object();
  j["dry_run"] = report.dry_run;
  j["total_bytes"] = report.total_bytes;
  Json items = Json::array();
  for (const auto& item : report.items) {
    Json i = Json::object();
    i["id"] = item.id;
    i["bytes"] = item.bytes;
    i["paths"] = item.paths;
    i["trashed"] = item.trashed;
    i["errors"] = item.errors;
    i["skipped_running"] = item.skipped_running;
    i["error_reasons"] = to_json(item.error_reasons);
    items.push_back(std::move(i));
  }
  j["items"] = std::move(items);
  return j;
}

}  // namespace nimbra
