#include "engine/trash/trash_files.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/failure_reason.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

// One picked path after its checks: answered already (`done`), or to be moved from `canonical`.
struct Checked {
  std::string text;
  std::string expanded;
  std::string canonical;
  bool done = false;
  std::uint64_t size = 0;  // on disk, measured before it moves
};

// The checks of one path; what they refuse goes into the report at once.
Checked check_path(const std::string& text, const std::string& home, const std::string& canonical_home,
                   bool dry_run, SeenSet& seen, TrashFilesReport& report) {
  Checked out{text, {}, {}, true};
  std::string expanded = expand_user_path(text, home);
  out.expanded = expanded;
  struct stat st{};
  // The entry itself: with a trailing "/" or "/." the system would look through a link.
  const std::string own(without_trailing_noise(expanded));
  if (reads::lstat(own.c_str(), &st) != 0) {
    const int error = errno;  // before anything else can touch it
    report.errors.push_back(lossy_utf8(expanded) + ": " + CoreError::os_error_text(error));
    return out;
  }
  if (S_ISLNK(st.st_mode)) {
    report.rejected.push_back(err_symlink_unsupported(lossy_utf8(expanded)));
    return out;
  }
  auto canonical = canonical_path(expanded);
  if (!canonical) {
    report.errors.push_back(lossy_utf8(expanded) + ": " + canonical.error().text);
    return out;
  }
  // The home folder itself is inside itself but is never a thing to throw away.
  if (!path_is_inside(*canonical, canonical_home) || paths_equal(*canonical, canonical_home)) {
    report.rejected.push_back(err_outside_home(text));
    return out;
  }
  // Mac volumes mostly ignore case: "X.APP" is a bundle as much as "X.app".
  if (equals_ignore_ascii_case(extension(expanded), "app")) {
    report.rejected.push_back(err_app_bundle_use_uninstall(lossy_utf8(expanded)));
    return out;
  }
  if (dry_run) {
    report.trashed.push_back(lossy_utf8(*canonical));
    return out;
  }
  // Measured before it moves, for the session's figure; a hard link met twice counts once.
  out.size = on_disk_size_dedup(*canonical, seen);
  out.canonical = std::move(*canonical);
  out.done = false;
  return out;
}

void answer_move(const Checked& checked, const Result<std::string, HeldMoveError>& moved, TrashFilesReport& report) {
  if (moved) {
    report.trashed.push_back(lossy_utf8(checked.canonical));
    report.trashed_bytes += checked.size;
  } else if (moved.error().fault == HeldMoveFault::link) {
    report.rejected.push_back(err_symlink_unsupported(lossy_utf8(checked.expanded)));
  } else if (moved.error().fault == HeldMoveFault::not_inside) {
    report.rejected.push_back(err_outside_home(checked.text));
  } else if (moved.error().fault == HeldMoveFault::system && moved.error().error == ENOENT) {
    // Gone since its check (an earlier path of the same list named it too): said as the
    // check says it.
    report.errors.push_back(lossy_utf8(checked.expanded) + ": " + CoreError::os_error_text(ENOENT));
  } else {
    report.errors.push_back(lossy_utf8(checked.canonical) + ": " + moved.error().text);
  }
}

}  // namespace

CoreResult<TrashFilesReport> trash_user_paths(const std::vector<std::string>& paths, bool dry_run) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical_home = canonical_path(*home);
  if (!canonical_home) return err(canonical_home.error());
  TrashFilesReport report;
  // Checked in runs and moved run by run, so the answers keep the input order while the
  // moves go in batches. Each move walks down again from the home folder without following
  // links: a folder swapped for a link since the checks is refused instead of followed.
  constexpr std::size_t kRun = 256;
  SeenSet seen;
  for (std::size_t begin = 0; begin < paths.size(); begin += kRun) {
    const std::size_t end = std::min(paths.size(), begin + kRun);
    std::vector<std::pair<Checked, TrashFilesReport>> run;
    std::vector<CheckedMove> moves;
    for (std::size_t i = begin; i < end; ++i) {
      TrashFilesReport own;
      Checked checked = check_path(paths[i], *home, *canonical_home, dry_run, seen, own);
      if (!checked.done) moves.push_back({checked.canonical, {}});
      run.emplace_back(std::move(checked), std::move(own));
    }
    auto moved = move_checked_to_trash_all(*canonical_home, moves);
    std::size_t next = 0;
    for (auto& [checked, own] : run) {
      if (!checked.done) answer_move(checked, moved[next++], own);
      report.trashed_bytes += own.trashed_bytes;
      for (auto& t : own.trashed) report.trashed.push_back(std::move(t));
      for (auto& e : own.errors) report.errors.push_back(std::move(e));
      for (auto& r : own.rejected) report.rejected.push_back(std::move(r));
    }
  }
  return report;
}

CoreResult<TrashFilesReport> trash_files_worker(const std::vector<std::string>& paths, bool dry_run) {
  return run_recorded_trash_action(
      dry_run, "files", [&] { return trash_user_paths(paths, dry_run); },
      [](const CoreResult<TrashFilesReport>& r) { return r ? r->trashed_bytes : std::uint64_t{0}; });
}

Json to_json(const TrashFilesReport& report) {
  Json out = Json::object();
  out["trashed"] = report.trashed;
  out["errors"] = report.errors;
  serialize_rejected_field(out, report.rejected);
  out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
  return out;
}

}  // namespace nimbra
