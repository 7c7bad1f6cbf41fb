// The file-analysis commands: large files, duplicate files, and forgotten installers and
// device backups with their move to the Trash.
#include "engine/analysis/duplicate_files.h"
#include "engine/analysis/forgotten_items.h"
#include "engine/analysis/large_files.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

// Reads roots, minBytes, an optional minAgeDays and an optional reportUnread in that order and
// returns the first rejection. A missing reportUnread counts as false.
Prepared find_large_files(const Args& args, CommandContext&) {
  auto roots = arg_string_list(args, "roots");
  if (!roots) return err(roots.error());
  auto min_bytes = arg_u64(args, "minBytes");
  if (!min_bytes) return err(min_bytes.error());
  auto min_age_days = arg_opt_u64(args, "minAgeDays");
  if (!min_age_days) return err(min_age_days.error());
  auto report_unread = arg_opt_bool(args, "reportUnread");
  if (!report_unread) return err(report_unread.error());
  // The values are moved or copied into the lambda, so the job holds its own data and does not
  // touch args when it later runs on the pool.
  return BlockingJob([roots = std::move(*roots), min_bytes = *min_bytes, min_age_days = *min_age_days,
                      report_unread = report_unread->value_or(false)] {
    // A fresh list for each run. The worker fills it through the pointer, and to_list_answer adds
    // it only when reportUnread was true.
    std::vector<std::string> not_read;
    return to_list_answer(find_large_files_worker(roots, min_bytes, min_age_days, &not_read), report_unread,
                          not_read);
  });
}

// The same pattern as find_large_files, with a required u64 maxHashBytes and no age filter.
Prepared find_duplicates(const Args& args, CommandContext&) {
  auto roots = arg_string_list(args, "roots");
  if (!roots) return err(roots.error());
  auto max_hash_bytes = arg_u64(args, "maxHashBytes");
  if (!max_hash_bytes) return err(max_hash_bytes.error());
  auto report_unread = arg_opt_bool(args, "reportUnread");
  if (!report_unread) return err(report_unread.error());
  return BlockingJob([roots = std::move(*roots), max_hash_bytes = *max_hash_bytes,
                      report_unread = report_unread->value_or(false)] {
    std::vector<std::string> not_read;
    return to_list_answer(find_duplicates_worker(roots, max_hash_bytes, &not_read), report_unread, not_read);
  });
}

Prepared scan_forgotten(const Args& args, CommandContext&) {
  auto min_age_days = arg_u64(args, "minAgeDays");
  if (!min_age_days) return err(min_age_days.error());
  // Here minAgeDays is required, unlike in find_large_files, where it may be absent.
  return BlockingJob([min_age_days = *min_age_days] { return to_answer(scan_forgotten_worker(min_age_days)); });
}

// Both paths and dryRun are required and go unchanged to the worker, whose record is written with
// its own to_json.
Prepared trash_forgotten(const Args& args, CommandContext&) {
  auto paths = arg_string_list(args, "paths");
  if (!paths) return err(paths.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([paths = std::move(*paths), dry_run = *dry_run] {
    return to_answer(trash_forgotten_worker(paths, dry_run));
  });
}

}  // namespace nimbra::host::cmd
