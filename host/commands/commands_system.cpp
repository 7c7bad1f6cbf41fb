// The machine's state: the status snapshot, the startup volume's space and its local
// snapshots. None of them takes arguments or fails on its own account.
#include "engine/system/figures.h"
#include "engine/system/local_snapshots.h"
#include "engine/system/system_status.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

Prepared system_status(const Args&, CommandContext&) {
  return BlockingJob([]() -> CoreResult<Json> { return to_json(collect_system_status()); });
}

Prepared volume_space(const Args&, CommandContext&) {
  return BlockingJob([]() -> CoreResult<Json> {
    auto volume = volume_space_worker();
    return volume ? to_json(*volume) : Json(nullptr);
  });
}

Prepared list_local_snapshots(const Args&, CommandContext&) {
  return BlockingJob([]() -> CoreResult<Json> { return to_json(list_snapshots_worker()); });
}

}  // namespace nimbra::host::cmd
