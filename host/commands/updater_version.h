// Semantic versions (semver.org 2.0) as the self-update compares them: the running version
// against the one a manifest offers. Build metadata ("+...") does not count in the order.
//
//   auto newer = version_is_newer("0.3.0-beta.2", "0.2.2");   // Result<bool>: true
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nimbra::host {

struct SemVersion {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

// Nothing unless `text` is exactly a semantic version (no "v" prefix, no spaces).
std::optional<SemVersion> parse_version(std::string_view text);

// <0, 0 or >0 by precedence.
int compare_versions(const SemVersion& a, const SemVersion& b);

// Whether `offered` comes after `running`; fails with a text naming a version that is not one.
Result<bool, std::string> version_is_newer(std::string_view offered, std::string_view running);

}  // namespace nimbra::host
