// The clean-target catalogue, the cache scan, the clean and the privacy clean.
#include "engine/clean/cache_scan.h"
#include "engine/clean/catalogue.h"
#include "engine/clean/clean_delete.h"
#include "engine/clean/clean_run.h"
#include "engine/clean/privacy.h"
#include "engine/core/whitelist.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

// Maps each clean and privacy command onto an engine call by reading and checking its arguments
// first; the first failed read returns err with that read's error, and the later keys are not
// read. The checked values are moved into a BlockingJob lambda, which calls the worker and turns
// its result into an answer through to_answer. list_targets is the one handler that answers
// directly without a job, and it ignores its arguments. The whitelist variants decode "wl" with
// deserialize_whitelist, while clean_selected passes an empty Whitelist{}. Keys are read in a
// fixed order, so a request missing several keys is reported against the earliest of them.
Answer list_targets(const Args&, CommandContext&) { return answer(to_json(clean_targets())); }

Prepared scan_caches(const Args&, CommandContext&) {
  return BlockingJob([] { return to_answer(nimbra::scan_caches()); });
}

Prepared scan_caches_with_whitelist(const Args& args, CommandContext&) {
  auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
  if (!wl) return err(wl.error());
  // The lambda captures by move, so the job owns the decoded whitelist and does not depend on
  // args.
  return BlockingJob([wl = std::move(*wl)] {
    return to_answer(nimbra::scan_caches_with_whitelist(wl));
  });
}

Prepared clean_selected(const Args& args, CommandContext&) {
  auto ids = arg_string_list(args, "ids");
  if (!ids) return err(ids.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([ids = std::move(*ids), dry_run = *dry_run] {
    // The empty Whitelist{} makes this a clean with no exclusions.
    return to_answer(clean_selected_worker(ids, dry_run, Whitelist{}));
  });
}

Prepared clean_selected_with_whitelist(const Args& args, CommandContext&) {
  auto ids = arg_string_list(args, "ids");
  if (!ids) return err(ids.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
  if (!wl) return err(wl.error());
  return BlockingJob([ids = std::move(*ids), dry_run = *dry_run, wl = std::move(*wl)] {
    return to_answer(clean_selected_worker(ids, dry_run, wl));
  });
}

// Takes no dryRun key; ids, paths and wl are all required, and a refused path such as /etc/passwd
// fails the whole call with unsafe_path.
Prepared clean_delete_permanently(const Args& args, CommandContext&) {
  auto ids = arg_string_list(args, "ids");
  if (!ids) return err(ids.error());
  auto paths = arg_string_list(args, "paths");
  if (!paths) return err(paths.error());
  auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
  if (!wl) return err(wl.error());
  return BlockingJob([ids = std::move(*ids), paths = std::move(*paths), wl = std::move(*wl)] {
    return to_answer(clean_delete_worker(ids, paths, wl));
  });
}

Prepared scan_privacy(const Args&, CommandContext&) {
  return BlockingJob([] { return to_answer(scan_privacy_worker()); });
}

// ids must be a JSON list of strings; a bare string such as "chrome:cache" fails the ids read.
Prepared clean_privacy(const Args& args, CommandContext&) {
  auto ids = arg_string_list(args, "ids");
  if (!ids) return err(ids.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([ids = std::move(*ids), dry_run = *dry_run] {
    return to_answer(clean_privacy_worker(ids, dry_run));
  });
}

}  // namespace nimbra::host::cmd
