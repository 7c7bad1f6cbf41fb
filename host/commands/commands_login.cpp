// Launch at login; errors are plain texts, but for a refusal the interface words itself (a
// link where the login item goes).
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
  if (*enabled) {
    auto changed = enable_launch_at_login(platform::executable_path());
    if (!changed && changed.error().kind == CoreError::Kind::Api) return reject_error(changed.error());
    if (!changed) return reject_text(changed.error().text);
  } else if (auto changed = disable_launch_at_login(); !changed) {
    return reject_text(changed.error());
  }
  return enabled_answer();
}

}  // namespace nimbra::host::cmd
