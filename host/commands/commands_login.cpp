// Launch at login; errors are plain texts, each answered with its kind beside it.
#include "engine/apps/launch_at_login.h"
#include "host/commands/commands.h"
#include "platform/executable.h"

namespace nimbra::host::cmd {
namespace {

Answer enabled_answer() {
  auto on = launch_at_login_enabled();
  if (!on) return err(launch_at_login_failure(on.error()));
  return answer(*on);
}

}  // namespace

Answer launch_at_login_status(const Args&, CommandContext&) { return enabled_answer(); }

Answer set_launch_at_login(const Args& args, CommandContext&) {
  auto enabled = arg_bool(args, "enabled");
  if (!enabled) return reject_text(enabled.error());
  auto changed = *enabled ? enable_launch_at_login(platform::executable_path()) : disable_launch_at_login();
  if (!changed) return err(launch_at_login_failure(changed.error()));
  return enabled_answer();
}

}  // namespace nimbra::host::cmd
