// The update manifest ("/updates/latest.json" of the update host): what release it offers
// and, for this system, where the archive lies and its minisign signature. Pure reading;
// the fetch is in updater.cpp.
//
//   auto found = read_manifest(body, "0.2.2", "linux-x86_64");  // Result<optional<Release>>
//   if (found && *found) offer((*found)->version);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/core/json.h"

namespace nimbra::host {

// A release newer than the running version, as the manifest offers it for this system.
struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;  // null when absent or only white space
  std::optional<std::string> date;   // the manifest's RFC 3339 pub_date
  std::string url;                   // the archive, always https
  std::string signature;             // the minisign signature, as the manifest gives it
};

// Nothing when the offered version is the running one or older. Fails with a text on a
// manifest that is not one, on a version that is not semantic, on a missing entry for
// `target` and on an archive address that is not HTTPS (the signature does not cover the
// version, so a plain-HTTP archive could be swapped for an older signed one).
Result<std::optional<Release>, std::string> read_manifest(std::string_view text, std::string_view current_version,
                                                          std::string_view target);

// The `app_update_check` answer: version, current_version, notes, date.
Json update_info_json(const Release& release);

// Whether `text` is an RFC 3339 date-time ("2026-12-13T17:46:15Z", "...+02:00").
bool is_rfc3339(std::string_view text);

// Whether `url` is an https address with a host.
bool is_https_url(std::string_view url);

}  // namespace nimbra::host
