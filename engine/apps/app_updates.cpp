/*
 * Finds application updates from Sparkle feeds and Homebrew and merges them into one report.
 * check_updates_of reads the feed of each unprotected application and fetches and parses the feeds
 * in batches of at most eight threads, each writing only its own answer slot. It keeps the answers
 * is_update calls newer. Homebrew's casks are then added unless a Sparkle update already has the
 * name (ASCII case ignored), and all are stable-sorted by lower-cased name. check_app_updates
 * supplies the installed list and names what could not be read.
 */
#include "engine/apps/app_updates.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/system_roots.h"
#include "engine/clean/app_index.h"
#include "engine/clean/tool_runner.h"
#include "engine/core/failure_reason.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/core/tool_presence.h"
#include "engine/core/version_order.h"

namespace nimbra {
namespace {

// Caps the threads alive at once, because each batch is joined before the next one starts.
constexpr std::size_t kFeedsPerBatch = 8;
constexpr std::chrono::seconds kHomebrewLimit{kHomebrewQuerySecs};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Keeps the offered "brew upgrade --cask <name>" a fixed prefix and one word, so "a b" and
// "font-x;rm" are passed over.
bool plain_cask_name(std::string_view name) {
  if (name.empty()) return false;  // would be offered as "brew upgrade --cask " alone
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_@.").find(c) != std::string_view::npos;
  });
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// app points into the vector check_updates_of was given and is used only while that call runs.
struct FeedEntry {
  const InstalledApp* app;
  SparkleFeed feed;
};

}  // namespace

std::optional<SparkleFeed> read_sparkle_feed(const std::string& app_path) {
  auto info = read_bundle_info_plist(app_path);
  if (!info) return std::nullopt;
  auto url = plist_string(*info, "SUFeedURL");
  if (!url) return std::nullopt;
  const std::string trimmed(trim(*url));
  if (!trimmed.starts_with("https://") || std::any_of(trimmed.begin(), trimmed.end(), is_space))
    return std::nullopt;
  return SparkleFeed{trimmed, plist_string(*info, "CFBundleVersion")};
}

bool is_update(const std::optional<std::string>& app_version, const std::optional<std::string>& app_build,
               const AppcastAnswer& answer) {
  if (app_version && answer.short_version) {
    const auto order = compare_versions(*answer.short_version, *app_version);
    // Example: ours 3.0 against the feed's 3.1 gives true whatever the builds, and against 2.9
    // gives false.
    if (order != 0) return order > 0;
  }
  // Reached when a short version is missing or both are equal. Both builds are needed: 500 against
  // 501 is an update.
  return app_build && answer.version && compare_versions(*answer.version, *app_build) > 0;
}

std::vector<AppUpdate> cask_updates(const std::vector<Cask>& casks) {
  std::vector<AppUpdate> out;
  for (const auto& cask : casks) {
    if (!plain_cask_name(cask.name)) continue;
    // A cask has no bundle id or path. Its installed versions are joined, so ["1.0", "1.1"] gives
    // "1.0, 1.1".
    out.push_back(AppUpdate{cask.name, std::nullopt, "", join(cask.installed_versions, ", "), cask.current_version,
                            "homebrew", "brew upgrade --cask " + cask.name});
  }
  return out;
}

HomebrewAnswer ask_homebrew() {
  HomebrewAnswer answer;
  // Only a brew that is not there is no Homebrew: one there that cannot start failed the check.
  auto program = first_present({tools::brew_homebrew, tools::brew_usr_local});
  // With no brew at either place, the answer is not available and has no failure.
  if (!program) return answer;
  auto run = run_to_exit(CommandSpec{*program, {"outdated", "--cask", "--json=v2"}, {{"HOMEBREW_NO_AUTO_UPDATE", "1"}}, {}},
                         kHomebrewLimit);
  // Records the fault and answers a copy of the answer so far.
  const auto failed = [&answer](ToolFault fault) {
    answer.failure = std::move(fault);
    return answer;
  };
  if (!run) {
    ToolFault fault = ToolFault::of_run(*program, "outdated", run.error());
    // Given up on once started (no answer in time, output past the cap), Homebrew is there
    // and runs; one the system would not start (not runnable) is not available, yet failed.
    answer.available = fault.reason.kind != ReasonKind::tool_unavailable;
    return failed(std::move(fault));
  }
  answer.available = true;
  if (!run->success()) {
    const std::string complaint = lossy_utf8(run->err);
    std::string_view said = trim(complaint);
    // The failure text is the exit status, followed by the trimmed error output when there is any.
    return failed(ToolFault::failed(*program, "outdated", exit_status_text(*run) + (said.empty() ? "" : ": " + std::string(said))));
  }
  auto casks = parse_brew_outdated(lossy_utf8(run->out));
  // Output that is not Homebrew's JSON is reported as unreadable.
  if (!casks) return failed(ToolFault::unreadable(*program, "outdated"));
  answer.updates = cask_updates(*casks);
  return answer;
}

CoreResult<AppUpdatesReport> check_updates_of(const std::vector<InstalledApp>& apps, const FetchFeed& fetch) {
  AppUpdatesReport report;
  std::vector<FeedEntry> entries;
  for (const auto& app : apps) {
    // Protected applications are neither fetched nor counted in checked.
    if (app.is_protected) continue;
    if (auto feed = read_sparkle_feed(app.path)) entries.push_back({&app, std::move(*feed)});
  }
  // Counts the feeds found, before any is fetched. Every failed feed later comes out of this
  // number.
  report.checked = entries.size();

  // There is one slot per entry, empty until filled, so a feed that gives no answer counts as
  // failed.
  std::vector<std::optional<AppcastAnswer>> answers(entries.size());
  for (std::size_t first = 0; first < entries.size(); first += kFeedsPerBatch) {
    const std::size_t last = std::min(entries.size(), first + kFeedsPerBatch);
    std::vector<std::thread> batch;
    std::optional<std::string> spawn_failure;
    // Once one thread cannot start, no more are started in this batch.
    for (std::size_t i = first; i < last && !spawn_failure; ++i) {
      try {
        // The locals are captured by reference, and every started thread is joined below before
        // they go out of scope.
        batch.emplace_back([&answers, &entries, &fetch, i] {
          try {
            answers[i] = parse_appcast(fetch, entries[i].feed.url);
          } catch (...) {
            answers[i] = std::nullopt;  // a feed that ends abnormally only counts as failed
          }
        });
      } catch (const std::system_error& e) {
        spawn_failure = e.what();
      }
    }
    // Threads are joined even after a start failure, because destroying a joinable std::thread
    // calls std::terminate.
    for (auto& thread : batch) thread.join();
    // The whole check then fails, and answers already fetched are dropped.
    if (spawn_failure) return err(CoreError::io("failed to spawn thread: " + *spawn_failure));
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!answers[i]) {
      ++report.failed;
      continue;
    }
    const InstalledApp& app = *entries[i].app;
    const AppcastAnswer& answer = *answers[i];
    if (!is_update(app.version, entries[i].feed.build_version, answer)) continue;
    // Installed is the app's version, else the feed's build, and latest is the answer's short
    // version, else its version. Each is "" when neither exists.
    report.updates.push_back(AppUpdate{app.name, app.bundle_id, app.path,
                                       app.version.value_or(entries[i].feed.build_version.value_or("")),
                                       answer.short_version.value_or(answer.version.value_or("")), "sparkle",
                                       std::nullopt});
  }

  HomebrewAnswer brew = ask_homebrew();
  report.homebrew_available = brew.available;
  if (brew.failure) {
    report.homebrew_failure = brew.failure->reason;
    report.homebrew_error = brew.failure->text;
  }
  for (auto& update : brew.updates) {
    // Example: a cask "clashx" is dropped beside Sparkle's "ClashX", while "CLASHX-META" is kept.
    const bool listed = std::any_of(report.updates.begin(), report.updates.end(),
                                    [&](const AppUpdate& u) { return equals_ignore_ascii_case(u.name, update.name); });
    if (!listed) report.updates.push_back(std::move(update));
  }

  std::vector<std::pair<std::string, AppUpdate>> keyed;
  for (auto& update : report.updates) keyed.emplace_back(unicode_lower(update.name), std::move(update));
  // Each key is lowered once. The stable sort keeps equal keys in their order, Sparkle before
  // Homebrew and feeds in entry order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  report.updates.clear();
  for (auto& [key, update] : keyed) report.updates.push_back(std::move(update));
  return report;
}

CoreResult<AppUpdatesReport> check_app_updates() {
  auto listed = list_installed_apps();
  if (!listed) return err(listed.error());
  std::vector<InstalledApp> apps;
  std::vector<std::string> not_read;
  for (auto& app : *listed) {
    // An application whose Info.plist could not be read may have a feed: it is named as not
    // checked, never counted as one without a feed.
    if (app.folder_unread || app.bundle_unread) not_read.push_back(app.path);
    // An application from an unread folder is left out of the check. One with an unread bundle is
    // still checked and also named.
    if (!app.folder_unread) apps.push_back(std::move(app));
  }
  auto report = check_updates_of(apps, fetch_appcast);
  // apps_not_read is set only when the check succeeded.
  if (report) report->apps_not_read = std::move(not_read);
  return report;
}

Json to_json(const AppUpdate& update) {
  Json out = Json::object();
  out["name"] = update.name;
  out["bundle_id"] = update.bundle_id ? Json(*update.bundle_id) : Json(nullptr);
  out["path"] = update.path;
  out["installed_version"] = update.installed_version;
  out["latest_version"] = update.latest_version;
  out["source"] = update.source;
  out["command"] = update.command ? Json(*update.command) : Json(nullptr);
  return out;
}

Json to_json(const AppUpdatesReport& report) {
  Json out = Json::object();
  Json updates = Json::array();
  for (const auto& update : report.updates) updates.push_back(to_json(update));
  out["updates"] = std::move(updates);
  out["checked"] = report.checked;
  out["failed"] = report.failed;
  out["homebrew_available"] = report.homebrew_available;
  out["homebrew_failure"] = report.homebrew_failure ? to_json(*report.homebrew_failure) : Json(nullptr);
  out["homebrew_error"] = report.homebrew_error ? Json(*report.homebrew_error) : Json(nullptr);
  out["apps_not_read"] = report.apps_not_read;
  return out;
}

}  // namespace nimbra
