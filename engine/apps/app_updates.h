// Which installed applications have a newer version: each application's Sparkle feed
// (SUFeedURL of its Info.plist, fetched in batches of 8 threads) and Homebrew's outdated
// casks. Nothing is downloaded or installed; feed and Homebrew failures count in the
// report's `failed`.
//
//   auto report = check_app_updates();   // CoreResult<AppUpdatesReport>, `no_home` only
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/apps/appcast.h"
#include "engine/apps/brew_outdated.h"
#include "engine/apps/installed_apps.h"
#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"
#include "engine/core/tool_presence.h"

namespace nimbra {

struct AppUpdate {
  std::string name;
  std::optional<std::string> bundle_id;
  std::string path;  // empty for a cask
  std::string installed_version;
  std::string latest_version;
  std::string source;                  // "sparkle" or "homebrew"
  std::optional<std::string> command;  // "brew upgrade --cask <name>" for a cask

  bool operator==(const AppUpdate&) const = default;
};

struct AppUpdatesReport {
  std::vector<AppUpdate> updates;
  std::uint64_t checked = 0;  // applications whose feed was asked
  std::uint64_t failed = 0;   // feeds that gave no usable answer, and Homebrew when it failed
  bool homebrew_available = false;  // found and started
  // Why Homebrew's check failed (it is there but could not start, gave no answer in time,
  // failed, or answered what is not its JSON), naming brew; none when it answered or is not
  // installed.
  std::optional<FailureReason> homebrew_failure;
  std::optional<std::string> homebrew_error;  // the failure's text
  // Application folders that are there but could not be listed: their applications were
  // not checked.
  std::vector<std::string> apps_not_read;
};

struct SparkleFeed {
  std::string url;
  std::optional<std::string> build_version;  // CFBundleVersion
};

// SUFeedURL (trimmed, "https://", no white space inside) and CFBundleVersion of the bundle.
std::optional<SparkleFeed> read_sparkle_feed(const std::string& app_path);

// The short versions decide when both are known and differ; otherwise the build versions.
bool is_update(const std::optional<std::string>& app_version, const std::optional<std::string>& app_build,
               const AppcastAnswer& answer);

// The casks as updates: names of letters, digits and "-_@." only (and never empty).
std::vector<AppUpdate> cask_updates(const std::vector<Cask>& casks);

// Homebrew's outdated casks as updates, whether Homebrew could be started, and whether its
// answer failed (a brew there that cannot start, no answer in time, output past the cap, a
// non-zero exit, or text that is not its JSON): then it counts as a failed check, never as
// "nothing outdated" nor as "no Homebrew".
struct HomebrewAnswer {
  bool available = false;
  // When it failed: why, naming brew. It is no feed: `failed` of the report leaves it out.
  std::optional<ToolFault> failure;
  std::vector<AppUpdate> updates;
};
HomebrewAnswer ask_homebrew();

// The whole check over the given applications, with `fetch` for the feeds; `io` only when
// a feed thread cannot be started.
CoreResult<AppUpdatesReport> check_updates_of(const std::vector<InstalledApp>& apps, const FetchFeed& fetch);
CoreResult<AppUpdatesReport> check_app_updates();

Json to_json(const AppUpdate& update);
Json to_json(const AppUpdatesReport& report);

}  // namespace nimbra
