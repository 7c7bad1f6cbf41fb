// Sparkle update feeds (appcasts): fetching one with the system's curl and finding the
// newest item's versions. The feed is searched as plain text, item by item, without an XML
// parser; items of a named channel (betas) are left out.
//
//   auto answer = parse_appcast(fetch_appcast, "https://example.com/appcast.xml");
//   if (answer) ... answer->short_version, answer->version ...
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

struct AppcastAnswer {
  std::optional<std::string> short_version;  // sparkle:shortVersionString
  std::optional<std::string> version;        // sparkle:version (the build)

  bool operator==(const AppcastAnswer&) const = default;
};

using FetchFeed = std::function<std::optional<std::string>(const std::string& url)>;

// The feed text through "/usr/bin/curl" (HTTPS only, 8 s, at most 3,000,000 bytes, our user
// agent; no configuration file read, no writes where the system can hold it so); nothing
// for a URL that does not start with "https://" or when curl fails.
std::optional<std::string> fetch_appcast(const std::string& url);

// The best item of the feed text: the highest build version (else short version); the
// first of equal ones. Nothing when no item outside a channel carries a version.
std::optional<AppcastAnswer> read_appcast(std::string_view feed);

// Fetches the feed with `fetch` and reads it.
std::optional<AppcastAnswer> parse_appcast(const FetchFeed& fetch, const std::string& url);

// The trimmed text between "<tag>" and the next "</tag>"; nothing when either is missing.
std::optional<std::string> element_text(std::string_view text, std::string_view tag);
// The value of `name`="..." (or '...') in a tag's text, as written.
std::optional<std::string> tag_attribute(std::string_view tag_text, std::string_view name);

}  // namespace nimbra
