/*
 * Finds old installers in a fixed table of download folders and the device backups in the backup
 * folder, and moves chosen ones to the Trash. scan_forgotten_worker walks each root through
 * walk_installers, longest root first, with one `seen` set so a path is reported once, then sorts
 * by size and adds backups through list_backups. Every read failure lands in `not_read` instead of
 * stopping the scan. trash_forgotten_paths checks each requested path again with check_item and
 * accepted_item against the same roots and depths, so it accepts only what a scan could offer.
 */
#include "engine/analysis/forgotten_items.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/analysis/backup_info.h"
#include "engine/analysis/installer_kind.h"
#include "engine/core/failure_reason.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/outside_file.h"
#include "engine/core/property_list.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/move_batch.h"
#include "engine/trash/trash.h"

namespace nimbra {

const std::array<InstallerRoot, 10> installer_roots = {{
    {"Downloads", 2, "downloads"},
    {"Desktop", 1, "desktop"},
    {"Documents", 1, "documents"},
    {"Public", 1, "public"},
    {"Library/Downloads", 1, "downloads"},
    {"Library/Caches/Homebrew", 2, "homebrew"},
    {"Library/Caches/Homebrew/Cask", 1, "homebrew"},
    {"Library/Mobile Documents/com~apple~CloudDocs/Downloads", 1, "icloud"},
    {"Library/Containers/com.apple.mail/Data/Library/Mail Downloads", 2, "mail"},
    {"Downloads/Telegram Desktop", 1, "telegram"},
}};

namespace {

constexpr std::uint64_t kSecondsPerDay = 86'400;

// Lists one open folder and reports installers that are old enough and not yet seen. It enters
// plain subfolders while `remaining` is above zero and takes one from it per level. A failure
// never stops the walk: it is named and the next entry is tried.
void walk_installers(FolderLister folder, const std::string& path, unsigned remaining, std::uint64_t cutoff,
                     std::string_view source, std::unordered_set<std::string>& seen,
                     std::vector<ForgottenInstaller>& out, std::vector<std::string>& not_read) {
  // A folder that could not be opened or listed to its end hides installers: never "none".
  const auto unread = [&](const std::string& at, int error) {
    // Zero means no failure, and ENOENT means the entry vanished after listing, so neither is
    // named.
    if (error != 0 && error != ENOENT) not_read.push_back(lossy_utf8(at));
  };
  // A folder that cannot be opened is named, and nothing below it is looked at.
  if (!folder) return unread(path, folder.error());
  while (const FolderEntry* entry = folder.next()) {
    // Only files and folders can be installers: a pipe named "x.zip" is never opened.
    const bool is_folder = entry->kind == EntryKind::Folder;
    if (!is_folder && entry->kind != EntryKind::File) continue;
    // Hidden entries, files and folders alike, are neither reported nor entered.
    if (entry->name.front() == '.') continue;
    const std::string child = join_path(path, entry->name);
    // The test reads the entry relative to this listing's folder descriptor.
    if (!is_installer(folder.fd(), entry->c_name(), entry->name, is_folder)) {
      // A folder that is itself an installer, such as a package, is reported below and never
      // entered. Other folders are entered unless the levels have run out or the folder is an
      // application bundle.
      if (is_folder && remaining > 0 && !ends_with(entry->name, ".app"))
        walk_installers(folder.open_child(entry->c_name()), child, remaining - 1, cutoff, source, seen, out, not_read);
      continue;
    }
    const struct stat* st = folder.stat();
    if (!st) {
      unread(child, errno);  // vanished meanwhile, or not read
      continue;
    }
    const std::uint64_t modified = unix_seconds(st->st_mtim);
    // Anything newer than the cutoff is too recent. A time equal to the cutoff still counts.
    if (modified > cutoff) continue;
    // Checked after the age test, so a fresh file never enters `seen`. The first root to reach a
    // path keeps it, with its label.
    if (!seen.insert(child).second) continue;
    const SizeReading size = on_disk_size_read(child);
    // A size read only in part names the installer, but the installer is still listed.
    unread(child, size.unread_error);
    out.push_back({lossy_utf8(child), lossy_utf8(entry->name), size.bytes, modified, std::string(source)});
  }
  // Listing can stop partway. A non-zero error here means the later entries were never seen.
  unread(path, folder.error());
}

void list_backups(const std::string& home, ForgottenScan& scan) {
  const std::string folder = join_path(home, kBackupFolder);
  // Users move backups to another disk by linking this folder: it is followed, as listed,
  // while it stays inside the home folder. Beyond it a removal refuses every backup, so
  // none is offered and the scan says why.
  auto canonical = canonical_path(folder);
  auto canonical_home = canonical_path(home);
  // If either canonical form fails, this check is skipped and opening the folder decides.
  if (canonical && canonical_home && !path_is_inside(*canonical, *canonical_home)) {
    scan.backups_outside_home = true;
    return;
  }
  FolderLister backups = FolderLister::open(folder, RootLink::Follow);
  if (!backups) {
    // Without Full Disk Access the system refuses the folder.
    scan.backups_need_full_disk_access = backups.error() == EACCES || backups.error() == EPERM;
    // A missing backup folder is the normal case when no device was backed up, so it is not named.
    if (!is_no_such_file(folder, backups.error())) scan.not_read.push_back(lossy_utf8(folder));
    return;
  }
  while (const FolderEntry* entry = backups.next()) {
    const struct stat* st = backups.stat();
    if (!st) {
      if (errno != ENOENT) scan.not_read.push_back(lossy_utf8(join_path(folder, entry->name)));
      continue;
    }
    // Loose files and pipes are skipped. Hidden folders are kept, unlike hidden installers.
    if (!S_ISDIR(st->st_mode)) continue;
    IosBackup backup;
    backup.path = lossy_utf8(join_path(folder, entry->name));
    // The folder's time is the fallback date when Info.plist is absent, unparsable or has no date.
    backup.last_backup_secs = unix_seconds(st->st_mtim);
    FolderLister inside = backups.open_child(entry->c_name());
    // Once the command has parsed all the lists it may, the records left are not read.
    auto bytes = inside && property_list_work_left()
                     ? read_outside_file_at(inside.fd(), "Info.plist", kBackupInfoSizeLimit)
                     : Result<std::string, int>(err(ENOENT));
    // When the folder did not open or the parse budget is spent, the ENOENT result lands here
    // false. The backup then keeps its path, folder date and size.
    if (bytes) {
      if (auto info = read_backup_info(*bytes)) {
        backup.device_name = std::move(info->device_name);
        backup.product_type = std::move(info->product_type);
        backup.ios_version = std::move(info->ios_version);
        if (info->last_backup_secs) backup.last_backup_secs = *info->last_backup_secs;
      }
    }
    const SizeReading size = on_disk_size_read(join_path(folder, entry->name));
    if (size.unread_error != 0) scan.not_read.push_back(backup.path);
    backup.size_bytes = size.bytes;
    scan.ios_backups.push_back(std::move(backup));
  }
  if (backups.error() != 0 && backups.error() != ENOENT) scan.not_read.push_back(lossy_utf8(folder));
  // Stable, so backups with equal dates keep listing order.
  std::stable_sort(scan.ios_backups.begin(), scan.ios_backups.end(),
                   [](const IosBackup& a, const IosBackup& b) { return a.last_backup_secs < b.last_backup_secs; });
}

// What a trash request may take: a direct subfolder of the backup folder, or an installer
// within one of the installer roots' depth. `canonical` lies inside the canonical home.
bool accepted_item(const std::string& home, const std::string& canonical, const struct stat& own) {
  const bool is_folder = S_ISDIR(own.st_mode);
  if (is_folder) {
    auto backups = canonical_path(join_path(home, kBackupFolder));
    // Any direct subfolder of the backup folder passes without an installer test. The backup
    // folder itself falls through and is refused below.
    if (backups && paths_equal(parent_path(canonical), *backups)) return true;
  }
  if (!is_folder && !S_ISREG(own.st_mode)) return false;
  const std::string name(file_name(canonical));
  // Unlike the scan, this test reads the full canonical path from the current directory.
  if (!is_installer(AT_FDCWD, canonical.c_str(), name, is_folder)) return false;
  const std::size_t depth = path_components(canonical).size();
  for (const auto& row : installer_roots) {
    auto root = canonical_path(join_path(home, row.folder));
    if (!root || !path_is_inside(canonical, *root)) continue;
    // Worked example: for root /h/Downloads (depth 2), /h/Downloads/a/b/x.dmg gives below 3 =
    // depth + 1 and is accepted, while /h/Downloads/a/b/c/deep.dmg gives 4 and is refused. The + 1
    // counts the installer's own name.
    const std::size_t below = depth - path_components(*root).size();
    if (below >= 1 && below <= row.depth + 1) return true;
  }
  return false;
}

// Checks one requested path; the refusal, or the canonical path to move.
Result<std::string, ApiError> check_item(const std::string& path, const std::string& home,
                                         const std::string& canonical_home, struct stat& own) {
  // The checks run in order: absolute path, entry present and not a link, a last name, inside the
  // canonical home, then an offered kind. The first failure gives the refusal.
  if (path.empty() || path.front() != '/') return err(err_path_not_absolute(path));
  // The entry itself: with a trailing "/" the system would look through a link.
  if (reads::lstat(std::string(without_trailing_noise(path)).c_str(), &own) != 0)
    return err(error_at_path(path, CoreError::io_errno(errno)));
  // A requested link is refused even when it points to a backup or an installer.
  if (S_ISLNK(own.st_mode)) return err(error_at_path(path, CoreError::unsafe_path(path)));
  auto canonical = canonical_path(path);
  if (!canonical) return err(error_at_path(path, canonical.error()));
  // "/" resolves to a path with no last name.
  if (file_name(*canonical).empty()) return err(error_at_path(path, CoreError::unsafe_path(path)));
  // A linked download folder must not lead the move out of the home folder.
  if (!path_is_inside(*canonical, canonical_home)) return err(err_outside_home(path));
  if (!accepted_item(home, *canonical, own)) return err(error_at_path(path, CoreError::unsafe_path(path)));
  // The canonical path is what gets moved, and `own` keeps the lstat for the move's check.
  return std::move(*canonical);
}

}  // namespace

// RootLink::Refuse keeps a root that is itself a link from being followed.
void collect_installers(const std::string& folder, unsigned remaining_depth, std::uint64_t cutoff,
                        std::string_view source, std::unordered_set<std::string>& seen,
                        std::vector<ForgottenInstaller>& out, std::vector<std::string>& not_read) {
  walk_installers(FolderLister::open(folder, RootLink::Refuse), folder, remaining_depth, cutoff, source, seen, out,
                  not_read);
}

CoreResult<ForgottenScan> scan_forgotten_worker(std::uint64_t min_age_days) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const std::int64_t now = now_unix_seconds();
  // Saturates: a day count whose seconds overflow becomes the largest value, which makes the
  // cutoff 0.
  const std::uint64_t min_age = min_age_days > std::numeric_limits<std::uint64_t>::max() / kSecondsPerDay
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : min_age_days * kSecondsPerDay;
  // Worked example: min_age_days 7 gives 604800 seconds, so only installers modified at least a
  // week ago count. When now is not above min_age, the cutoff is 0.
  const std::uint64_t cutoff =
      now > 0 && static_cast<std::uint64_t>(now) > min_age ? static_cast<std::uint64_t>(now) - min_age : 0;

  // The most specific roots first, so an installer reached by two roots keeps the narrower one's label.
  std::vector<InstallerRoot> roots(installer_roots.begin(), installer_roots.end());
  // Longer folder strings come first. Downloads/Telegram Desktop is walked before Downloads, so
  // tg.pkg is labelled telegram before the Downloads walk reaches it again. Ties keep table order.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const InstallerRoot& a, const InstallerRoot& b) { return a.folder.size() > b.folder.size(); });

  ForgottenScan scan;
  std::unordered_set<std::string> seen;
  for (const auto& row : roots) {
    const std::string folder = join_path(*home, row.folder);
    struct stat st{};
    // lstat, so a root that is a link is seen as a link here.
    if (reads::lstat(folder.c_str(), &st) != 0) {
      if (!is_no_such_file(folder, errno)) scan.not_read.push_back(lossy_utf8(folder));
      continue;
    }
    // Anything else where a download folder should be (a link, a pipe) is not looked into,
    // and what it might hold is not known to be absent.
    if (!S_ISDIR(st.st_mode)) {
      scan.not_read.push_back(lossy_utf8(folder));
      continue;
    }
    collect_installers(folder, row.depth, cutoff, row.source, seen, scan.installers, scan.not_read);
  }
  std::stable_sort(scan.installers.begin(), scan.installers.end(),
                   [](const ForgottenInstaller& a, const ForgottenInstaller& b) { return a.size_bytes > b.size_bytes; });
  list_backups(*home, scan);
  // A folder named as not read says it for all it holds.
  std::erase_if(scan.not_read, [&](const std::string& path) {
    // Worked example: when /h/Downloads/tools is listed, /h/Downloads/tools/a.pkg is dropped. The
    // added "/" keeps /h/Down from covering /h/Downloads.
    return std::any_of(scan.not_read.begin(), scan.not_read.end(),
                       [&](const std::string& above) { return path.starts_with(above + "/"); });
  });
  return scan;
}

// Checks every path and queues the accepted ones, then runs all moves together after the loop.
// Each bad path becomes one rejected entry.
CoreResult<TrashForgottenReport> trash_forgotten_paths(const std::vector<std::string>& paths, bool dry_run) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical_home = canonical_path(*home);
  if (!canonical_home) return err(canonical_home.error());

  TrashForgottenReport report;
  report.dry_run = dry_run;
  MoveBatch moves(*canonical_home);
  std::unordered_set<std::string> handled;
  for (const auto& path : paths) {
    // Repeats are dropped by exact string, so a path given twice yields at most one entry.
    if (!handled.insert(path).second) continue;
    struct stat own{};
    auto checked = check_item(path, *home, *canonical_home, own);
    if (!checked) {
      report.rejected.push_back(std::move(checked).error());
      continue;
    }
    // The size is read before any move, so a dry run and a real run report the same total.
    const std::uint64_t size = on_disk_size(*checked);
    if (dry_run) {
      report.total_bytes += size;
      report.trashed.push_back(path);
      continue;
    }
    HeldMoveOptions options;
    // The entry moved must be the one checked above, not one put there since.
    options.check = only_entry_checked(own);
    // On a real run this loop fills neither `trashed` nor `total_bytes`. The report and the path
    // go with the move instead.
    moves.add(*checked, std::move(options), count_in(report, path, size));
  }
  moves.run();
  return report;
}

CoreResult<TrashForgottenReport> trash_forgotten_worker(const std::vector<std::string>& paths, bool dry_run) {
  // The last lambda gives the bytes recorded for the session, or 0 when the run failed.
  return run_recorded_trash_action(
      dry_run, "forgotten", [&] { return trash_forgotten_paths(paths, dry_run); },
      [](const CoreResult<TrashForgottenReport>& r) { return r ? r->total_bytes : std::uint64_t{0}; });
}

namespace {
// An absent field becomes JSON null, which keeps it apart from empty text.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
}  // namespace

Json to_json(const ForgottenInstaller& installer) {
  Json out = Json::object();
  out["path"] = installer.path;
  out["name"] = installer.name;
  out["size_bytes"] = installer.size_bytes;
  out["modified_secs"] = installer.modified_secs;
  out["source"] = installer.source;
  return out;
}

Json to_json(const IosBackup& backup) {
  Json out = Json::object();
  out["path"] = backup.path;
  out["device_name"] = optional_text(backup.device_name);
  out["product_type"] = optional_text(backup.product_type);
  out["ios_version"] = optional_text(backup.ios_version);
  out["last_backup_secs"] = backup.last_backup_secs;
  out["size_bytes"] = backup.size_bytes;
  return out;
}

Json to_json(const ForgottenScan& scan) {
  Json out = Json::object();
  out["installers"] = Json::array();
  for (const auto& i : scan.installers) out["installers"].push_back(to_json(i));
  out["ios_backups"] = Json::array();
  for (const auto& b : scan.ios_backups) out["ios_backups"].push_back(to_json(b));
  out["backups_need_full_disk_access"] = scan.backups_need_full_disk_access;
  out["backups_outside_home"] = scan.backups_outside_home;
  out["not_read"] = scan.not_read;
  return out;
}

Json to_json(const TrashForgottenReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.dry_run;
  out["total_bytes"] = report.total_bytes;
  out["trashed"] = report.trashed;
  out["errors"] = report.errors;
  serialize_rejected_field(out, report.rejected);
  // Derived from the "<path>: <reason>" texts in `errors`.
  out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
  return out;
}

}  // namespace nimbra
