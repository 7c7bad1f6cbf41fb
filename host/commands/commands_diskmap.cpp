// The disk map's commands: the scan, which reports progress through the host's event hook,
// and cancel and forget, which the dispatcher answers itself over the disk map's shared state.
#include "engine/analysis/diskmap_jobs.h"
#include "engine/core/whitelist.h"
#include "host/commands/commands.h"
#include "host/commands/dispatcher.h"

namespace nimbra::host::cmd {

Prepared build_disk_map(const Args& args, CommandContext& ctx) {
  auto root = arg_string(args, "root");
  if (!root) return err(std::move(root).error());
  auto max_depth = arg_u32(args, "maxDepth");
  if (!max_depth) return err(std::move(max_depth).error());
  auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
  if (!wl) return err(std::move(wl).error());
  auto force = arg_opt_bool(args, "force");
  if (!force) return err(std::move(force).error());

  DiskMapReporter reporter;
  reporter.emit = [hooks = &ctx.hooks](const std::string& event, const Json& payload) {
    if (hooks->emit_event) hooks->emit_event(event, to_json_text(payload));
  };
  return BlockingJob([root = std::move(*root), depth = *max_depth, wl = std::move(*wl),
                      force = force->value_or(false), reporter = std::move(reporter)] {
    return to_answer(build_disk_map_worker(root, depth, wl, force, reporter), serialize_disk_map_node);
  });
}

Answer cancel_disk_map(const Args&, CommandContext&) {
  nimbra::cancel_disk_map();
  return answer_null();
}

Answer disk_map_forget(const Args& args, CommandContext&) {
  auto path = arg_string(args, "path");
  if (!path) return reject_text(std::move(path).error());
  nimbra::disk_map_forget(*path);
  return answer_null();
}

}  // namespace nimbra::host::cmd
