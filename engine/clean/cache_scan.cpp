#include "engine/clean/cache_scan.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <cerrno>

#include <chrono>
#include <future>

#include "engine/clean/app_index.h"
#include "engine/clean/clean_report.h"
#include "engine/clean/containers.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// The folder's entries counted; the errno that stopped the listing in `error` (0 when it
// ran to its end).
std::uint64_t count_listing(const std::string& dir, int& error) {
  FolderLister listing = FolderLister::open(dir);
  std::uint64_t n = 0;
  while (listing.next()) ++n;
  error = listing.error();
  return n;
}

// A folder row whose folder could not be read: nothing is known to be absent, so the row
// says so instead of answering "not there" or "empty".
void mark_unread(TargetScan& row, const std::string& path) {
  row.failure = FailureReason{ReasonKind::not_read};
  row.error = err_not_read(lossy_utf8(path)).message;
}

void scan_docker_row(TargetScan& row) {
  row.path = docker_pseudo_path(row.target->id);
  std::uint64_t bytes = 0, count = 0;
  // A measurement that failed leaves the row empty and says so: never "nothing there".
  const auto failed = [&row](const CoreError& error) {
    row.error = error.text;
    row.failure = tool_failure_reason("docker", error.text);
  };
  if (row.target->id == "docker_stopped_old") {
    if (auto listing = stale_container_listing()) {
      StaleContainers stale = list_stale_containers(*listing, now_unix_seconds());
      bytes = stale.total_bytes;
      count = stale.ids.size();
    } else {
      failed(listing.error());
    }
  } else {
    auto usage = row.target->id == "docker_build_cache" ? measure_build_cache() : measure_dangling_images();
    if (usage) {
      bytes = usage->bytes;
      count = usage->count;
    } else {
      failed(usage.error());
    }
  }
  row.size_bytes = bytes;
  row.entries = count;
  row.exists = bytes > 0 || count > 0;
}

}  // namespace

CoreResult<std::optional<std::string>> resolve_target_dir(const std::string& home, std::string_view rel_path) {
  std::string path = join_path(home, rel_path);
  struct stat st{};
  if (reads::lstat(path.c_str(), &st) != 0) {
    // Not there, unless a link on the way leads nowhere (a disk not connected): then what
    // lies behind it was never seen.
    if (is_no_such_file(path, errno)) return std::optional<std::string>();
    return err(CoreError::from_api(err_not_read(lossy_utf8(path))));
  }
  if (!S_ISDIR(st.st_mode)) return err(CoreError::from_api(not_a_directory_error(lossy_utf8(path))));
  auto canon = canonical_path(path);
  if (!canon) return err(canon.error());
  auto canon_home = canonical_path(home);
  if (!canon_home) return err(canon_home.error());
  if (!path_is_inside(*canon, *canon_home) || paths_equal(*canon, *canon_home))
    return err(CoreError::unsafe_path(lossy_utf8(path)));
  return std::optional<std::string>(std::move(path));
}

namespace {
// The folder of a row when it can be measured. Anything but a plain absence (a folder that
// could not be looked at, a link, a file, a folder leading out of the home folder) marks
// the row unread: what lies there was not measured, which is not "nothing there".
std::optional<std::string> existing_target_dir(const std::string& home, std::string_view rel_path, TargetScan& row) {
  auto dir = resolve_target_dir(home, rel_path);
  if (!dir) {
    mark_unread(row, row.path);
    return std::nullopt;
  }
  return *dir;
}
}  // namespace

std::vector<TargetScan> scan_targets(const std::string& home, const Whitelist& wl) {
  // The container tool's probe can take a while when no daemon answers; it runs beside
  // the folder work and is waited for at the container rows, which come last.
  std::future<Result<bool, ToolFault>> docker_probe = std::async(std::launch::async, nimbra::docker_ready);
  const AppIndex index = installed_app_index(home);
  const std::vector<std::string> processes = running_processes();
  std::optional<Result<bool, ToolFault>> docker;
  auto docker_answer = [&]() -> const Result<bool, ToolFault>& {
    if (!docker) docker = docker_probe.get();
    return *docker;
  };
  // Docker's rows are listed when it answers, and when it is there but could not be asked
  // (then with that failure); not installed or not running, they are left out.
  auto docker_ready = [&] {
    const auto& answer = docker_answer();
    return !answer || *answer;
  };

  std::vector<TargetScan> rows;
  for (const auto& target : clean_targets()) {
    if (is_whitelisted(wl, target.id, target.rel_path)) continue;
    if (is_docker_target(target.id) && !docker_ready()) continue;
    TargetScan row;
    row.target = &target;
    row.safety = target_safety(target);
    if (is_docker_target(target.id)) {
      if (const auto& answer = docker_answer(); !answer) {
        row.path = docker_pseudo_path(target.id);
        row.failure = answer.error().reason;
        row.error = answer.error().text;
      } else {
        scan_docker_row(row);
      }
      rows.push_back(std::move(row));
      continue;
    }
    row.nested_in = nested_in_target(target.id);
    row.path = join_path(home, target.rel_path);
    if (is_bucket_target(target.id)) {
      row.children = bucket_breakdown(home, target.id, wl, index, processes);
      for (const auto& child : row.children) {
        row.size_bytes += child.size_bytes;
        row.entries += child.member_count;
      }
      if (existing_target_dir(home, target.rel_path, row)) {
        // A bucket that could not be listed has no items, which is not "empty".
        if (auto unread = bucket_group_unread(home, target.id, "@other")) mark_unread(row, *unread);
        else row.exists = target.id == "app_support_caches" ? !row.children.empty() : true;
      }
    } else if (auto dir = existing_target_dir(home, target.rel_path, row)) {
      int error = 0;
      const std::uint64_t entries = count_listing(*dir, error);
      // A size that counts an unread part as nothing is not the folder's size.
      const SizeReading size = error == 0 ? on_disk_size_read(*dir) : SizeReading{};
      if (error != 0 || size.unread_error != 0) {
        mark_unread(row, *dir);
      } else {
        row.exists = true;
        row.entries = entries;
        row.size_bytes = size.bytes;
      }
    }
    rows.push_back(std::move(row));
  }
  docker_answer();
  return rows;
}

CoreResult<std::vector<TargetScan>> scan_caches() { return scan_caches_with_whitelist(Whitelist{}); }

CoreResult<std::vector<TargetScan>> scan_caches_with_whitelist(const Whitelist& wl) {
  auto home = home_dir();
  if (!home) return err(home.error());
  return scan_targets(*home, wl);
}

Json to_json(const TargetScan& row) {
  const CleanTarget& t = *row.target;
  Json j = Json::object();
  j["id"] = t.id;
  j["label"] = t.label;
  j["description"] = t.description;
  j["rel_path"] = t.rel_path;
  j["category"] = category_word(t.category);
  j["risk"] = risk_word(t.risk);
  j["default_selected"] = t.default_selected;
  j["path"] = lossy_utf8(row.path);
  j["exists"] = row.exists;
  j["size_bytes"] = row.size_bytes;
  j["entries"] = row.entries;
  j["nested_in"] = row.nested_in ? Json(*row.nested_in) : Json(nullptr);
  j["safety"] = safety_word(row.safety);
  if (!row.children.empty()) {
    Json children = Json::array();
    for (const auto& c : row.children) children.push_back(to_json(c));
    j["children"] = std::move(children);
  }
  if (row.failure) {
    j["failure"] = to_json(*row.failure);
    j["error"] = row.error ? Json(*row.error) : Json(nullptr);
  }
  return j;
}

Json to_json(const std::vector<TargetScan>& rows) {
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(to_json(r));
  return out;
}

}  // namespace nimbra
