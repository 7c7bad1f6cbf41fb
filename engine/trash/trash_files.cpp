#include "engine/trash/trash_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/core/failure_reason.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

void check_and_move(const std::string& text, const std::string& home, const std::string& canonical_home,
                    bool dry_run, TrashFilesReport& report) {
  std::string expanded = expand_user_path(text, home);
  struct stat st{};
  // The entry itself: with a trailing "/" or "/." the system would look through a link.
  const std::string own(without_trailing_noise(expanded));
  if (::lstat(own.c_str(), &st) != 0) {
    const int error = errno;  // before anything else can touch it
    report.errors.push_back(lossy_utf8(expanded) + ": " + CoreError::os_error_text(error));
    return;
  }
  if (S_ISLNK(st.st_mode)) {
    report.rejected.push_back(err_symlink_unsupported(lossy_utf8(expanded)));
    return;
  }
  auto canonical = canonical_path(expanded);
  if (!canonical) {
    report.errors.push_back(lossy_utf8(expanded) + ": " + canonical.error().text);
    return;
  }
  // The home folder itself is inside itself but is never a thing to throw away.
  if (!path_is_inside(*canonical, canonical_home) || paths_equal(*canonical, canonical_home)) {
    report.rejected.push_back(err_outside_home(text));
    return;
  }
  // Mac volumes mostly ignore case: "X.APP" is a bundle as much as "X.app".
  if (equals_ignore_ascii_case(extension(expanded), "app")) {
    report.rejected.push_back(err_app_bundle_use_uninstall(lossy_utf8(expanded)));
    return;
  }
  if (dry_run) {
    report.trashed.push_back(lossy_utf8(*canonical));
    return;
  }
  // Walked down again from the home folder without following links, so a folder swapped
  // for a link since the checks above is refused instead of followed.
  auto moved = move_checked_to_trash(canonical_home, *canonical);
  if (moved) {
    report.trashed.push_back(lossy_utf8(*canonical));
  } else if (moved.error().fault == HeldMoveFault::link) {
    report.rejected.push_back(err_symlink_unsupported(lossy_utf8(expanded)));
  } else if (moved.error().fault == HeldMoveFault::not_inside) {
    report.rejected.push_back(err_outside_home(text));
  } else {
    report.errors.push_back(lossy_utf8(*canonical) + ": " + moved.error().text);
  }
}

}  // namespace

CoreResult<TrashFilesReport> trash_user_paths(const std::vector<std::string>& paths, bool dry_run) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical_home = canonical_path(*home);
  if (!canonical_home) return err(canonical_home.error());
  TrashFilesReport report;
  for (const auto& text : paths) check_and_move(text, *home, *canonical_home, dry_run, report);
  return report;
}

CoreResult<TrashFilesReport> trash_files_worker(const std::vector<std::string>& paths, bool dry_run) {
  return run_recorded_trash_action(
      dry_run, "files", [&] { return trash_user_paths(paths, dry_run); },
      [](const CoreResult<TrashFilesReport>&) { return std::uint64_t{0}; });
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
