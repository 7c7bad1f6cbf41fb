// The folders where a developer keeps projects: sixteen usual ones under the home folder
// plus the user's own, each resolved to its canonical form, kept only inside the home
// folder (never the home folder itself nor Library), and never nested in one another.
//
//   auto roots = resolve_scan_roots(home, {"~/work", "/Volumes/Code"});
//   for (const auto& r : roots) if (r.exists) walk(r.path);
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"

namespace nimbra {

inline constexpr std::array<std::string_view, 16> project_roots = {
    "Projects", "projects", "GitHub", "Developer", "dev",         "Code", "code",     "src",
    "Repos",    "repos",    "Workspace", "workspace", "Development", "www",  "Desktop", "Documents"};

struct ScanRoot {
  std::string path;  // canonical when it exists, else as expanded from the user's text
  bool exists = false;
  bool operator==(const ScanRoot&) const = default;
};

// The default roots that exist, then the extra texts ("~", "~/x", absolute or home-relative)
// in their order; a missing extra root is kept with `exists` false, a missing default root
// is dropped; an existing root inside another existing one is dropped.
std::vector<ScanRoot> resolve_scan_roots(const std::string& home, const std::vector<std::string>& extras);

// The usual roots that are there but could not be resolved (a link that leads nowhere or
// loops, a folder that cannot be entered), as display text: what they hold was not seen.
std::vector<std::string> unresolved_scan_roots(const std::string& home);

// {path, exists}, the path as display text.
Json to_json(const ScanRoot& root);

}  // namespace nimbra
