/*
 * Finds build-output and dependency folders under the scan roots, measures them, and moves chosen
 * ones to the Trash. scan_projects walks each existing root through walk_projects and walk. Each
 * folder is listed once into FolderNames, and each of its subfolders is passed to classify. A
 * recognised folder becomes a hit and is not entered; other subfolders are walked deeper up to
 * kMaxWalkDepth, with one visited set shared by all roots. The hits are then measured with one
 * shared SeenSet, so a hard-linked file counts once, and sorted biggest first.
 * trash_project_artifacts repeats the absolute, directory, canonical, under-root and classify
 * checks on caller-given paths, then runs one MoveBatch after every check.
 */
#include "engine/clean/project_artifacts.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "engine/core/failure_reason.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/move_batch.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

// Depth 0 is a root. walk never lists a child whose depth would reach 7, so folders down to depth
// 6 are listed, and artefact children one level below them are still reported.
constexpr unsigned kMaxWalkDepth = 7;
// Compared byte for byte against the start of a CACHEDIR.TAG file by has_cachedir_tag. Any text
// after it is allowed.
constexpr std::string_view kCacheDirSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// The names listed in a project folder, for the marker tests: one listing serves every test.
class FolderNames {
 public:
  // Two copies are kept: the vector for the lower-cased suffix tests, and the set for exact
  // lookups. A duplicate name collapses only in the set.
  explicit FolderNames(std::vector<std::string> names) : names_(std::move(names)) {
    for (const auto& n : names_) set_.insert(n);
  }
  // Exact and case-sensitive. A std::string is built per call because the set is keyed by
  // std::string.
  bool has(std::string_view name) const { return set_.count(std::string(name)) != 0; }
  bool has_any(std::initializer_list<std::string_view> names) const {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return has(n); });
  }
  // Same test as has_any, but for any container of names, such as the marker arrays from the
  // header.
  template <class Names>
  bool has_any_of(const Names& names) const {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return has(n); });
  }
  // Some entry's lower-cased name ends with one of the (lower-case) suffixes.
  template <class Suffixes>
  bool any_ends_with(const Suffixes& suffixes) const {
    // The lower-cased copy is built on the first suffix test only and then reused. Listings that
    // never reach a suffix rule skip the conversion; mutable lets this const method fill it.
    if (!lowered_) {
      lowered_.emplace();
      for (const auto& n : names_) lowered_->push_back(unicode_lower(n));
    }
    for (const auto& n : *lowered_)
      for (std::string_view s : suffixes)
        if (n.ends_with(s)) return true;
    return false;
  }
  // A braced list cannot deduce the template parameter, so this overload gives it a type.
  bool any_ends_with(std::initializer_list<std::string_view> suffixes) const {
    return any_ends_with<std::initializer_list<std::string_view>>(suffixes);
  }

 private:
  std::vector<std::string> names_;
  std::unordered_set<std::string> set_;
  mutable std::optional<std::vector<std::string>> lowered_;
};

// Takes every entry the lister yields, of any kind, so a marker that is a link, even a broken one,
// still counts.
FolderNames list_names(FolderLister& dir) {
  std::vector<std::string> names;
  while (const FolderEntry* e = dir.next()) names.emplace_back(e->name);
  return FolderNames(std::move(names));
}

// Python markers are exact names only. Project markers also accept a suffix, so a folder named
// App.xcodeproj counts.
bool has_python_marker(const FolderNames& p) { return p.has_any_of(python_project_markers); }
bool has_project_marker(const FolderNames& p) {
  return p.has_any_of(project_markers) || p.any_ends_with(project_marker_suffixes);
}

// lstat, so a link named pyvenv.cfg counts even when it leads nowhere.
bool entry_exists(const std::string& path) {
  struct stat st{};
  return reads::lstat(path.c_str(), &st) == 0;
}

// The artefact rule on the listing of the project folder.
bool classify(const FolderNames& p, const std::string& candidate, std::string_view name) {
  if (!is_artifact_dir_name(name)) return false;
  // Each named rule returns its own answer. Only names without a rule reach the generic test on
  // the last line. Example: build beside only a Makefile is false, although Makefile is a project
  // marker, because the build branch never falls through.
  if (name == "node_modules") return p.has_any({"package.json", "deno.json"});
  // A marker beside it suffices. Without one, a valid cache tag inside the candidate decides.
  if (name == "target") return p.has_any({"Cargo.toml", "pom.xml", "build.sbt"}) || has_cachedir_tag(candidate);
  if (name == "build")
    return p.has_any({"package.json", "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts",
                      "CMakeLists.txt", "pubspec.yaml", "setup.py", "pyproject.toml"});
  if (name == "dist" || name == "coverage") return p.has_any({"package.json", "deno.json"}) || has_python_marker(p);
  if (name == ".build") return p.has("Package.swift");
  // Judged by the candidate's own content, not by the project folder.
  if (name == "venv" || name == ".venv") return entry_exists(join_path(candidate, "pyvenv.cfg"));
  // No cache tag here: .mypy_cache holding only a tag, with no marker beside it, is false.
  if (name == "__pycache__" || name == ".pytest_cache" || name == ".mypy_cache" || name == ".ruff_cache" ||
      name == ".tox" || name == ".nox")
    return has_python_marker(p) || has_project_marker(p);
  // Suffix tests run on lower-cased names, so Nuxt.Config.TS matches.
  if (name == ".output") return p.any_ends_with({"nuxt.config.ts", "nuxt.config.js", "nuxt.config.mjs"});
  if (name == "DerivedData") return p.any_ends_with({".xcodeproj", ".xcworkspace"}) || p.has("Package.swift");
  if (name == "Pods") return p.has("Podfile");
  // A composer.json beside it is required, and a go.mod beside it refuses it.
  if (name == "vendor") return p.has("composer.json") && !p.has("go.mod");
  if (name == "bin" || name == "obj") return p.any_ends_with({".csproj", ".fsproj", ".vbproj"});
  // Generic rule, for names like .turbo or .gradle: any project marker beside it, or a valid tag
  // inside it.
  return has_project_marker(p) || has_cachedir_tag(candidate);
}

bool never_entered(std::string_view name) {
  return name == "node_modules" || name == "Library" || name == ".Trash" || name.ends_with(".app") ||
         name.ends_with(".photoslibrary") || name.starts_with(".");
}

// Entries whose timestamps count as activity in the project, files and folders alike.
bool is_sibling_activity(std::string_view name) {
  return !is_artifact_dir_name(name) && name != ".git" && name != ".DS_Store";
}

// Newest own modification time among the project folder's entries that are no artefact names.
std::uint64_t newest_sibling(int folder_fd, const std::vector<std::string>& names) {
  // Stays 0 when no entry qualifies or none can be stat-ed. The artefact's own time then decides
  // in scan_projects.
  std::uint64_t newest = 0;
  for (const auto& n : names) {
    if (!is_sibling_activity(n)) continue;
    struct stat st{};
    // Resolved relative to the open project folder, without following links, so a link's own mtime
    // counts.
    if (reads::fstatat(folder_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      newest = std::max(newest, unix_seconds(st.st_mtim));
  }
  return newest;
}

// The lister is taken by value and stays open while the children are walked, because open_child
// and newest_sibling use its descriptor.
void walk(FolderLister dir, const std::string& folder, unsigned depth, std::vector<ArtifactHit>& hits,
          std::unordered_set<std::string>& visited, std::vector<std::string>* not_read) {
  // Gone meanwhile is nothing to list; anything else leaves its build folders out unseen.
  auto unread = [&](int error) {
    // Example: a folder removed after its parent was listed gives ENOENT and is not reported,
    // whereas EACCES adds its lossy UTF-8 path.
    if (not_read && error != 0 && error != ENOENT) not_read->push_back(lossy_utf8(folder));
  };
  if (!dir) {
    unread(dir.error());
    return;
  }
  std::vector<std::string> names;
  std::vector<std::string> subfolders;
  // One pass keeps every name for the marker tests and sibling times. Only folder entries are
  // classified or entered.
  while (const FolderEntry* e = dir.next()) {
    names.emplace_back(e->name);
    if (e->kind == EntryKind::Folder) subfolders.emplace_back(e->name);
  }
  // Checked again after the listing: a failure part way still reports the folder, while the names
  // already read are used.
  unread(dir.error());
  FolderNames listing(names);
  // Filled only when the first hit in this folder appears. Every hit from the same project shares
  // the value.
  std::optional<std::uint64_t> siblings;
  for (const auto& raw : subfolders) {
    const std::string child = join_path(folder, raw);
    // The raw bytes build the path; the lossy form is used only for the name rules and the hit's
    // name.
    const std::string name = lossy_utf8(raw);
    if (is_artifact_dir_name(name) && classify(listing, child, name)) {
      if (!siblings) siblings = newest_sibling(dir.fd(), names);
      // A hit is never entered, so artefact folders nested inside it are not reported on their
      // own.
      hits.push_back({child, folder, name, *siblings});
      continue;
    }
    // Skipped children are still counted as activity by newest_sibling if they qualify. Only the
    // descent is refused here.
    if (never_entered(name) || depth + 1 >= kMaxWalkDepth) continue;
    // The visited set is shared with walk_projects over every root, so a folder reached twice is
    // listed once.
    if (!visited.insert(child).second) continue;
    walk(dir.open_child(raw.c_str()), child, depth + 1, hits, visited, not_read);
  }
}

// Every safety rejection uses the unsafe_path code and carries the path as sent.
ApiError unsafe(const std::string& path) { return error_at_path(path, CoreError::unsafe_path(path)); }

}  // namespace

// Linear search over the header's name list. Matching is exact and case-sensitive.
bool is_artifact_dir_name(std::string_view name) {
  return std::find(artifact_dir_names.begin(), artifact_dir_names.end(), name) != artifact_dir_names.end();
}

bool has_cachedir_tag(const std::string& folder) {
  const std::string tag = join_path(folder, "CACHEDIR.TAG");
  // No link, and never wait on a pipe planted under that name.
  int fd = reads::open(tag.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // Only a regular file is read. A directory or device with that name fails here.
  bool ok = reads::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string head;
  if (ok) {
    char buffer[64];
    // Loops because read may return fewer bytes than asked. EINTR retries, end of file stops with
    // ok kept, and an error clears ok.
    while (head.size() < kCacheDirSignature.size()) {
      ssize_t n = reads::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      head.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // Example: a file holding the signature minus its last character stops at end of file and fails
  // the size test, while one extra leading byte fails the compare.
  return ok && head.size() >= kCacheDirSignature.size() && head.compare(0, kCacheDirSignature.size(), kCacheDirSignature) == 0;
}

// Lists the parent afresh on every call, since the trash path has no cached listing.
bool classify_artifact_dir(const std::string& parent, const std::string& candidate, std::string_view name) {
  if (!is_artifact_dir_name(name)) return false;
  FolderLister dir = FolderLister::open(parent, RootLink::Refuse);
  FolderNames listing = list_names(dir);
  return classify(listing, candidate, name);
}

void walk_projects(const std::string& folder, unsigned depth, std::vector<ArtifactHit>& hits,
                   std::unordered_set<std::string>& visited, std::vector<std::string>* not_read) {
  // Checked before opening, so a root beyond the limit or already walked costs no read.
  if (depth >= kMaxWalkDepth) return;
  if (!visited.insert(folder).second) return;
  walk(FolderLister::open(folder, RootLink::Refuse), folder, depth, hits, visited, not_read);
}

ProjectScan scan_projects(const std::string& home, const std::vector<std::string>& extra_roots, std::uint64_t now) {
  ProjectScan scan;
  scan.roots = resolve_scan_roots(home, extra_roots);
  // A usual root that is not there is simply left out; one that is there and could not be
  // resolved (a link that leads nowhere or loops, a folder that cannot be entered) hides
  // what it holds, and says so.
  scan.not_read = unresolved_scan_roots(home);
  std::vector<ArtifactHit> hits;
  std::unordered_set<std::string> visited;
  for (const auto& root : scan.roots)
    if (root.exists) walk_projects(root.path, 0, hits, visited, &scan.not_read);

  std::vector<std::string> hit_paths;
  hit_paths.reserve(hits.size());
  for (const auto& hit : hits) hit_paths.push_back(hit.path);
  // Shared by all hits: a file hard-linked into two artefacts is counted only in the first one
  // measured. sizes[i] belongs to hits[i].
  SeenSet seen;
  const std::vector<SizeReading> sizes = on_disk_sizes_dedup_read(hit_paths, seen);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const ArtifactHit& hit = hits[i];
    ProjectArtifact artifact;
    artifact.size_bytes = sizes[i].bytes;
    artifact.size_unread = sizes[i].unread_error != 0;
    // Nothing to free, unless what was counted is not all there is.
    if (artifact.size_bytes == 0 && !artifact.size_unread) continue;
    struct stat st{};
    // stat follows links here, and a failure gives 0. The later of the artefact's own time and its
    // siblings' newest is kept.
    std::uint64_t own = reads::stat(hit.path.c_str(), &st) == 0 ? unix_seconds(st.st_mtim) : 0;
    artifact.modified_secs = std::max(own, hit.siblings_modified);
    // Clamped to 0, so a future timestamp counts as recent. Example: newest change 6 days 23 hours
    // ago gives 601200, under 604800, so recent; exactly 7 days is not.
    const std::uint64_t age = now > artifact.modified_secs ? now - artifact.modified_secs : 0;
    artifact.recent = age < kRecentProjectSecs;
    artifact.path = lossy_utf8(hit.path);
    artifact.kind = hit.name;
    // The project's display name is the last component of the parent once trailing noise is
    // trimmed.
    artifact.project_name = lossy_utf8(file_name(without_trailing_noise(hit.parent)));
    artifact.project_path = lossy_utf8(hit.parent);
    scan.artifacts.push_back(std::move(artifact));
  }
  // Stable, so artefacts of equal size keep their walk order.
  std::stable_sort(scan.artifacts.begin(), scan.artifacts.end(),
                   [](const ProjectArtifact& a, const ProjectArtifact& b) { return a.size_bytes > b.size_bytes; });
  for (const auto& a : scan.artifacts) scan.total_bytes += a.size_bytes;
  return scan;
}

CoreResult<ProjectScan> scan_projects_worker(const std::vector<std::string>& extra_roots) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const std::int64_t now = now_unix_seconds();
  // A clock reading at or before the epoch is passed as 0.
  return scan_projects(*home, extra_roots, now > 0 ? static_cast<std::uint64_t>(now) : 0);
}

TrashProjectsReport trash_project_artifacts(const std::string& home, const std::vector<std::string>& paths,
                                            const std::vector<std::string>& extra_roots, bool dry_run) {
  TrashProjectsReport report;
  report.dry_run = dry_run;
  auto canonical_home_result = canonical_path(home);
  // Falls back to the home path as given when it cannot be canonicalised.
  const std::string canonical_home = canonical_home_result ? *canonical_home_result : home;
  const std::vector<ScanRoot> roots = resolve_scan_roots(home, extra_roots);
  std::unordered_set<std::string> handled;
  SeenSet seen;
  MoveBatch moves(canonical_home);
  for (const auto& path : paths) {
    // Duplicates, compared as sent, are handled once.
    if (!handled.insert(path).second) continue;
    if (path.empty() || path.front() != '/') {
      report.rejected.push_back(err_path_not_absolute(path));
      continue;
    }
    struct stat own{};
    // lstat on the path as sent, so a link to an artefact folder is not a directory here and is
    // refused. Example: a missing path yields io_at with its errno.
    if (reads::lstat(std::string(without_trailing_noise(path)).c_str(), &own) != 0) {
      report.rejected.push_back(error_at_path(path, CoreError::io_errno(errno)));
      continue;
    }
    if (!S_ISDIR(own.st_mode)) {
      report.rejected.push_back(unsafe(path));
      continue;
    }
    // Resolves links in earlier components. A path through a linked parent is judged and moved at
    // its real place, and the link itself stays.
    auto canonical = canonical_path(path);
    if (!canonical) {
      report.rejected.push_back(error_at_path(path, canonical.error()));
      continue;
    }
    const std::string name(file_name(*canonical));
    const std::string parent = parent_path(*canonical);
    if (name.empty() || parent.empty()) {
      report.rejected.push_back(unsafe(path));
      continue;
    }
    bool under_root = std::any_of(roots.begin(), roots.end(), [&](const ScanRoot& r) {
      // Strictly inside: a root itself is refused, as is anything outside every existing root.
      return r.exists && path_is_inside(*canonical, r.path) && !paths_equal(*canonical, r.path);
    });
    if (!under_root || !classify_artifact_dir(parent, *canonical, name)) {
      report.rejected.push_back(unsafe(path));
      continue;
    }
    // The folder that passed the checks, by its own identity: a folder swapped in since is not moved.
    struct stat checked{};
    // This lstat, taken after all checks, is the identity the move later checks against.
    if (reads::lstat(canonical->c_str(), &checked) != 0 || !S_ISDIR(checked.st_mode)) {
      report.rejected.push_back(unsafe(path));
      continue;
    }
    // Measured before any move, with one SeenSet for the whole request, so hard links shared by
    // accepted folders count once.
    const std::uint64_t size = on_disk_size_dedup(*canonical, seen);
    // A dry run counts the size and lists the path, but queues nothing.
    if (dry_run) {
      report.total_bytes += size;
      report.trashed.push_back(path);
      continue;
    }
    HeldMoveOptions options;
    options.check = only_entry_checked(checked);
    // Only queued here. Nothing moves before run, and what count_in adds to the report is decided
    // there.
    moves.add(*canonical, std::move(options), count_in(report, path, size));
  }
  // Runs after every path was checked. In a dry run the batch is empty.
  moves.run();
  return report;
}

CoreResult<TrashProjectsReport> trash_projects_worker(const std::vector<std::string>& paths,
                                                      const std::vector<std::string>& extra_roots, bool dry_run) {
  return run_recorded_trash_action(
      dry_run, "projects",
      [&]() -> CoreResult<TrashProjectsReport> {
        auto home = home_dir();
        if (!home) return err(home.error());
        return trash_project_artifacts(*home, paths, extra_roots, dry_run);
      },
      [](const CoreResult<TrashProjectsReport>& r) { return r ? r->total_bytes : std::uint64_t{0}; });
}

Json to_json(const ProjectArtifact& artifact) {
  Json out = Json::object();
  out["path"] = artifact.path;
  out["kind"] = artifact.kind;
  out["project_name"] = artifact.project_name;
  out["project_path"] = artifact.project_path;
  out["size_bytes"] = artifact.size_bytes;
  out["modified_secs"] = artifact.modified_secs;
  out["recent"] = artifact.recent;
  // Only when part of it was not read: the other items keep the keys they always had.
  if (artifact.size_unread) out["size_unread"] = true;
  return out;
}

Json to_json(const ProjectScan& scan) {
  Json out = Json::object();
  Json artifacts = Json::array();
  for (const auto& a : scan.artifacts) artifacts.push_back(to_json(a));
  out["artifacts"] = std::move(artifacts);
  Json roots = Json::array();
  for (const auto& r : scan.roots) roots.push_back(to_json(r));
  out["roots"] = std::move(roots);
  out["total_bytes"] = scan.total_bytes;
  // Only when a folder could not be read: a complete walk keeps the keys it always had.
  if (!scan.not_read.empty()) out["not_read"] = scan.not_read;
  return out;
}

Json to_json(const TrashProjectsReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.dry_run;
  out["total_bytes"] = report.total_bytes;
  out["trashed"] = report.trashed;
  out["errors"] = report.errors;
  serialize_rejected_field(out, report.rejected);
  // Derived from the error texts, which read as a path, a colon and a reason.
  out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
  return out;
}

}  // namespace nimbra
