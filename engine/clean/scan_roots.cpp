/*
 * Builds the list of project folders to scan from the default names under the home folder and the
 * user's extra entries. Each entry is resolved to its canonical path, then filtered against the
 * home folder and its Library, and duplicates are removed. Existing roots that sit inside another
 * existing root are dropped. A separate pass reports default roots that are present but cannot be
 * resolved.
 */
#include "engine/clean/scan_roots.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {

std::vector<ScanRoot> resolve_scan_roots(const std::string& home, const std::vector<std::string>& extras) {
  auto canonical_home_result = canonical_path(home);
  // If the home folder cannot be resolved, the text passed in is used for every comparison below.
  const std::string canonical_home = canonical_home_result ? *canonical_home_result : home;
  const std::string library = join_path(canonical_home, "Library");

  std::vector<std::string> candidates;
  // Defaults go first, so a default wins the duplicate check against an extra that resolves to the
  // same folder.
  for (auto name : project_roots) candidates.push_back(join_path(home, name));
  for (const auto& extra : extras) candidates.push_back(expand_user_path(extra, home));

  auto is_default_root = [&](const std::string& candidate) {
    return std::any_of(project_roots.begin(), project_roots.end(),
                       [&](std::string_view name) { return paths_equal(candidate, join_path(home, name)); });
  };

  std::vector<ScanRoot> kept;
  for (const auto& candidate : candidates) {
    auto canonical = canonical_path(candidate);
    if (!canonical) {
      // A missing extra is kept as expanded, with no home or Library check, so it can still be
      // shown; a missing default is dropped.
      if (!is_default_root(candidate)) kept.push_back({candidate, false});
      continue;
    }
    if (paths_equal(*canonical, canonical_home) || !path_is_inside(*canonical, canonical_home) ||
        path_is_inside(*canonical, library))
      continue;
    bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const ScanRoot& r) {
      // Only existing roots are compared, so two extras that are both missing can both stay.
      return r.exists && paths_equal(r.path, *canonical);
    });
    if (!duplicate) kept.push_back({std::move(*canonical), true});
  }

  // A root inside another one would be walked twice; the enclosing one stays wherever it is.
  std::vector<ScanRoot> out;
  for (const auto& root : kept) {
    // For example, if ~/Projects and ~/Projects/app both exist, app is dropped in either order; a
    // missing root never encloses another and is never dropped here.
    bool nested = root.exists && std::any_of(kept.begin(), kept.end(), [&](const ScanRoot& other) {
                    return other.exists && !paths_equal(other.path, root.path) && path_is_inside(root.path, other.path);
                  });
    if (!nested) out.push_back(root);
  }
  return out;
}

std::vector<std::string> unresolved_scan_roots(const std::string& home) {
  std::vector<std::string> out;
  for (std::string_view name : project_roots) {
    const std::string candidate = join_path(home, name);
    if (canonical_path(candidate)) continue;
    struct stat st{};
    // The path is reported when stat succeeds, or when it fails with an error other than plain
    // absence.
    if (reads::stat(candidate.c_str(), &st) == 0 || !is_no_such_file(candidate, errno)) out.push_back(lossy_utf8(candidate));
  }
  return out;
}

Json to_json(const ScanRoot& root) {
  Json out = Json::object();
  out["path"] = lossy_utf8(root.path);
  out["exists"] = root.exists;
  return out;
}

}  // namespace nimbra
