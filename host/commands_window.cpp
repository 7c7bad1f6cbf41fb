// Keep in menu bar: the flag that turns closing the window into hiding it.
#include "host/commands.h"

namespace nimbra::host::cmd {

Answer set_keep_in_menu_bar(const Args& args, CommandContext& ctx) {
  auto enabled = arg_bool(args, "enabled");
  if (!enabled) return reject_text(enabled.error());
  // Written and read on the main thread only.
  ctx.keep_in_menu_bar.store(*enabled, std::memory_order_relaxed);
  return answer_null();
}

}  // namespace nimbra::host::cmd
