// The Trash, history and whitelist commands.
#include "engine/trash/history.h"
#include "engine/trash/trash_bin.h"
#include "engine/trash/trash_files.h"
#include "engine/core/paths.h"
#include "engine/core/whitelist.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

// Arguments are parsed before any job exists, so a missing or malformed "paths" or "dryRun" is
// answered at once; the job captures owned copies of the parsed values.
Prepared trash_files(const Args& args, CommandContext&) {
  auto paths = arg_string_list(args, "paths");
  if (!paths) return err(paths.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([paths = std::move(*paths), dry_run = *dry_run] {
    return to_answer(trash_files_worker(paths, dry_run));
  });
}

Prepared scan_trash_bin(const Args&, CommandContext&) {
  return BlockingJob([] { return to_answer(nimbra::scan_trash_bin()); });
}

Prepared empty_trash_bin(const Args& args, CommandContext&) {
  // Unlike trash_files, "paths" may be absent here, and the optional is passed to empty_trash_bin
  // unchanged.
  auto paths = arg_opt_string_list(args, "paths");
  if (!paths) return err(paths.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([paths = std::move(*paths), dry_run = *dry_run] {
    return to_answer(nimbra::empty_trash_bin(paths, dry_run));
  });
}

Prepared trash_history(const Args&, CommandContext&) {
  return BlockingJob([] {
    // Without a home folder the answer still carries "home", as an empty string.
    const std::string home = home_dir().value_or("");
    // The second argument shapes a successful history into JSON; a failure is answered without
    // calling it.
    return to_answer(nimbra::trash_history(), [&](const TrashHistory& h) {
      Json out = trash_history_answer(h, home);
      // The interface asks for the history as it starts, whatever the screen; the home
      // folder rides along so its path guards know the real one before any selection.
      out["home"] = home;
      return out;
    });
  });
}

Prepared restore_trash_session(const Args& args, CommandContext&) {
  auto id = arg_string(args, "id");
  if (!id) return err(id.error());
  return BlockingJob([id = std::move(*id)] {
    return to_answer(nimbra::restore_trash_session(id));
  });
}

Prepared restore_trash_items(const Args& args, CommandContext&) {
  auto paths = arg_string_list(args, "paths");
  if (!paths) return err(paths.error());
  return BlockingJob([paths = std::move(*paths)] {
    return to_answer(nimbra::restore_trash_items(paths));
  });
}

Prepared get_whitelist(const Args&, CommandContext&) {
  // serialize_whitelist turns the loaded whitelist into the JSON answer.
  return BlockingJob([] { return to_answer(nimbra::get_whitelist(), serialize_whitelist); });
}

Prepared set_whitelist(const Args& args, CommandContext&) {
  // The "wl" argument goes through deserialize_whitelist; a value it cannot parse is rejected
  // before any job is made.
  auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
  if (!wl) return err(wl.error());
  return BlockingJob([wl = std::move(*wl)] { return to_answer_null(nimbra::set_whitelist(wl)); });
}

}  // namespace nimbra::host::cmd
