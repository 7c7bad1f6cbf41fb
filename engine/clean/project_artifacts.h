// Build output and dependency folders of the user's projects (node_modules, target, .venv,
// DerivedData...): found under the project roots by name plus a marker of their project,
// measured, and moved to the Trash on request, each path checked again, as one "projects"
// trash session.
//
//   auto scan = scan_projects_worker({"~/work"});                     // biggest first
//   auto report = trash_projects_worker({scan->artifacts[0].path}, {"~/work"}, /*dry_run=*/false);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/clean/scan_roots.h"
#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

inline constexpr std::array<std::string_view, 33> artifact_dir_names = {
    "node_modules", "target",     "build",     "dist",        ".build",       "venv",        ".venv",
    "__pycache__",  ".pytest_cache", ".mypy_cache", ".ruff_cache", ".tox",     ".nox",        ".gradle",
    ".next",        ".nuxt",      ".output",   ".svelte-kit", ".angular",     ".astro",      ".turbo",
    ".parcel-cache", ".dart_tool", ".zig-cache", "zig-out",   "coverage",     "DerivedData", "Pods",
    ".cxx",         ".expo",      "vendor",    "bin",         "obj"};

inline constexpr std::array<std::string_view, 6> python_project_markers = {
    "pyproject.toml", "setup.py", "requirements.txt", "setup.cfg", "tox.ini", "noxfile.py"};

inline constexpr std::array<std::string_view, 25> project_markers = {
    "package.json",   "Cargo.toml",         "go.mod",        "pyproject.toml",  "requirements.txt",
    "setup.py",       "pom.xml",            "build.gradle",  "build.gradle.kts", "settings.gradle",
    "settings.gradle.kts", "Gemfile",       "composer.json", "pubspec.yaml",    "Package.swift",
    "Podfile",        "build.zig",          "CMakeLists.txt", "build.sbt",      "Makefile",
    "lerna.json",     "pnpm-workspace.yaml", "nx.json",      "turbo.json",      "deno.json"};

inline constexpr std::array<std::string_view, 6> project_marker_suffixes = {".xcodeproj", ".xcworkspace", ".csproj",
                                                                           ".fsproj",    ".vbproj",      ".sln"};

bool is_artifact_dir_name(std::string_view name);

// One recognised folder, in walk order.
struct ArtifactHit {
  std::string path;    // the artefact folder as walked
  std::string parent;  // the project folder
  std::string name;
  std::uint64_t siblings_modified = 0;  // newest own mtime among the project's non-artefact entries
};

// Appends the artefacts found at most seven levels below `folder` (depth 0); links are never
// followed, artefacts, node_modules, hidden folders, bundles, Library and .Trash never entered.
// A folder that is there but could not be opened or listed in full goes to `not_read`.
void walk_projects(const std::string& folder, unsigned depth, std::vector<ArtifactHit>& hits,
                   std::unordered_set<std::string>& visited, std::vector<std::string>* not_read = nullptr);

// Whether `candidate`, named `name`, inside the project folder `parent` is a build artefact.
bool classify_artifact_dir(const std::string& parent, const std::string& candidate, std::string_view name);

// `folder`/CACHEDIR.TAG is a regular file opening with the cache-folder signature.
bool has_cachedir_tag(const std::string& folder);

struct ProjectArtifact {
  std::string path;
  std::string kind;
  std::string project_name;
  std::string project_path;
  std::uint64_t size_bytes = 0;
  std::uint64_t modified_secs = 0;
  bool recent = false;
  // Some part of it could not be looked at or listed: `size_bytes` counts only what was.
  bool size_unread = false;
};

struct ProjectScan {
  std::vector<ProjectArtifact> artifacts;  // biggest first
  std::vector<ScanRoot> roots;
  std::uint64_t total_bytes = 0;
  // Folders the walk could not open or list in full: build folders in them are not in the
  // list, which is then no complete one.
  std::vector<std::string> not_read;
};

struct TrashProjectsReport {
  bool dry_run = false;
  std::uint64_t total_bytes = 0;
  std::vector<std::string> trashed;  // as sent
  std::vector<std::string> errors;   // "<path>: <reason>"
  std::vector<ApiError> rejected;
};

inline constexpr std::uint64_t kRecentProjectSecs = 604'800;  // 7 days

// The scan at `now` (Unix seconds) from the home folder `home`.
ProjectScan scan_projects(const std::string& home, const std::vector<std::string>& extra_roots, std::uint64_t now);
CoreResult<ProjectScan> scan_projects_worker(const std::vector<std::string>& extra_roots);

// Checks every path again (an absolute folder, strictly inside an existing root, an artefact
// by the same rule) and moves or, in a dry run, measures the accepted ones.
TrashProjectsReport trash_project_artifacts(const std::string& home, const std::vector<std::string>& paths,
                                            const std::vector<std::string>& extra_roots, bool dry_run);
// The same with the home folder looked up, recorded as one "projects" session on a real run.
CoreResult<TrashProjectsReport> trash_projects_worker(const std::vector<std::string>& paths,
                                                      const std::vector<std::string>& extra_roots, bool dry_run);

Json to_json(const ProjectArtifact& artifact);
Json to_json(const ProjectScan& scan);
Json to_json(const TrashProjectsReport& report);

}  // namespace nimbra
