// Launch at login; errors are plain texts.
#include "engine/apps/launch_at_login.h"
#include "host/commands/commands.h"
#include "platform/executable.h"

namespace nimbra::host::cmd {
namespace {

Answer enabled_answer() {
  auto on = launch_at_login_enabled();
  if (!on) return reject_text(on.error());
  return answer(*on);
}

}  // namespace

Answer launch_at_login_status(const Args&, CommandContext&) { return enabled_answer(); }

Answer set_launch_at_login(const Args& args, CommandContext&) {
  auto enabled = arg_bool(args, "enabled");
  if (!enabled) return reject_text(enabled.error());
  auto changed = *enabled ? enable_launch_at_login(platform::executable_path()) : disable_launch_at_login();
  if (!changed) return reject_text(changed.error());
  return enabled_answer();
}

}  // namespace nimbra::host::cmd
