// The traces six browsers and the system keep of what the user did (caches, history,
// cookies, sessions, saved passwords, recent-items lists): found per browser engine and
// profile, and moved to the Trash on request. A running browser is never touched.
//
//   auto rows = scan_privacy_worker();                          // CoreResult<std::vector<PrivacyTarget>>
//   auto report = clean_privacy_worker({"chrome:cookies"}, false);  // one "privacy" session
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"
#include "engine/core/process_snapshot.h"

namespace nimbra {

enum class PrivacyKind { cache, recent_items, history, cookies, sessions, passwords };
enum class BrowserEngine { safari, chromium, firefox };

struct PrivacyBrowser {
  std::string_view key;
  BrowserEngine engine;
  std::string_view app_name;
  std::string_view bundle_id;
  std::string_view cache_target_id;  // the catalogue row the owner guard knows the browser by
  std::string_view data_root;        // Chromium only: the folder of the profiles
  std::string_view cache_root;       // Chromium only
};

std::span<const PrivacyBrowser> privacy_browsers();
std::string_view privacy_kind_name(PrivacyKind kind);

struct PrivacyIdInfo {
  std::string owner;
  std::string app_name;
  std::string bundle_id;
  std::optional<std::string> cache_target_id;
  PrivacyKind kind = PrivacyKind::cache;
  bool operator==(const PrivacyIdInfo&) const = default;
};

// "chrome:cookies", "firefox:cache", "system:recent_items"; anything else is not an id.
std::optional<PrivacyIdInfo> parse_privacy_id(std::string_view id);
// Every id a scan looks at: per browser the five kinds, then the system's recent items.
std::vector<std::string> privacy_ids();

// A folder's entries (full paths, names in byte order), links and unreadable ones left
// out; empty when the path is not a real folder.
// `unread`, when given, gains every path that could not be read (anything but "no such file";
// a file, or a link that leads to a folder, where a folder is expected is not one to list,
// and no failure; a link that leads nowhere, a loop or a disk not connected, hides what it
// stands for and is one).
std::vector<std::string> sorted_entries(const std::string& folder, std::vector<std::string>* unread = nullptr);
// The files and folders of one id under `home`; none when the id does not parse.
std::optional<std::vector<std::string>> resolve_privacy_paths(const std::string& home, std::string_view id,
                                                              std::vector<std::string>* unread = nullptr);

struct PrivacyTarget {
  std::string id;
  std::string owner;
  std::string app_name;
  std::string bundle_id;
  PrivacyKind kind = PrivacyKind::cache;
  bool default_selected = false;
  bool running = false;
  std::vector<std::string> paths;
  std::uint64_t bytes = 0;
  // What is there but could not be read, wholly or in part (display form): its traces are
  // not listed or not counted, and the row is not offered ticked.
  std::vector<std::string> not_read;
};

struct PrivacyCleanItem {
  std::string id;
  std::uint64_t bytes = 0;  // dry run: what would move; real run: what moved
  std::vector<std::string> paths;
  std::vector<std::string> trashed;
  std::vector<std::string> errors;  // paths left in place
  bool skipped_running = false;
  std::vector<FailureReason> error_reasons;  // why, one for each of `errors`
};

struct PrivacyCleanReport {
  bool dry_run = false;
  std::uint64_t total_bytes = 0;
  std::vector<PrivacyCleanItem> items;
};

std::vector<PrivacyTarget> scan_privacy_targets(const std::vector<std::string>& ids, const std::string& home,
                                                const ProcessSnapshot& processes);
// A trace whose browser runs is skipped (`skipped_running`); one whose browser may run (the
// process table not read) stays with each path in `errors`, its reason `not_read`.
PrivacyCleanReport clean_privacy_items(const std::vector<std::string>& ids, bool dry_run, const std::string& home,
                                       const ProcessSnapshot& processes);

// The blocking work of `scan_privacy` and `clean_privacy` (a real clean is recorded as
// one "privacy" session); both fail only without a home folder.
CoreResult<std::vector<PrivacyTarget>> scan_privacy_worker();
CoreResult<PrivacyCleanReport> clean_privacy_worker(const std::vector<std::string>& ids, bool dry_run);

Json to_json(const PrivacyTarget& target);
Json to_json(const std::vector<PrivacyTarget>& targets);
Json to_json(const PrivacyCleanReport& report);

}  // namespace nimbra
