// Handing the user over to the file manager and the system settings.
#include "engine/system/openers.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

Prepared reveal_in_finder(const Args& args, CommandContext&) {
  auto path = arg_string(args, "path");
  if (!path) return err(path.error());
  return BlockingJob([path = std::move(*path)] { return to_answer_null(reveal_path_in_finder(path)); });
}

Prepared open_full_disk_access_settings(const Args&, CommandContext&) {
  return BlockingJob([] { return to_answer_null(open_full_disk_access_pane()); });
}

}  // namespace nimbra::host::cmd
