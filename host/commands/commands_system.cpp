// The machine's state: the status snapshot and its live extras (and, on their own, the
// extras' counters and load), quitting a process, the startup volume's space and its local
// snapshots, the health checks and the maintenance tasks. Only the maintenance commands can
// fail on their own account (no home folder).
#include "engine/system/doctor.h"
#include "engine/system/figures.h"
#include "engine/system/kill_process.h"
#include "engine/system/optimize.h"
#include "engine/system/status_extras.h"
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

Prepared status_extras(const Args&, CommandContext&) {
  return BlockingJob([]() -> CoreResult<Json> { return to_json(collect_status_extras()); });
}

Prepared status_counters(const Args&, CommandContext&) {
  return BlockingJob([]() -> CoreResult<Json> { return to_json(collect_status_counters()); });
}

Prepared kill_process(const Args& args, CommandContext&) {
  auto pid = arg_u32(args, "pid");
  if (!pid) return err(pid.error());
  auto name = arg_string(args, "name");
  if (!name) return err(name.error());
  return BlockingJob([pid = *pid, name = std::move(*name)]() -> CoreResult<Json> {
    return Json(kill_outcome_name(kill_process_checked(pid, name)));
  });
}

Prepared run_doctor(const Args&, CommandContext&) {
  return BlockingJob([]() -> CoreResult<Json> { return to_json(run_doctor_checks()); });
}

Prepared optimize_status(const Args&, CommandContext&) {
  return BlockingJob([] { return to_answer(optimize_status_worker()); });
}

Prepared run_optimize(const Args& args, CommandContext&) {
  auto tasks = arg_string_list(args, "tasks");
  if (!tasks) return err(tasks.error());
  auto items = arg_string_list(args, "items");
  if (!items) return err(items.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([tasks = std::move(*tasks), items = std::move(*items), dry_run = *dry_run] {
    return to_answer(run_optimize_recorded(tasks, items, dry_run));
  });
}

}  // namespace nimbra::host::cmd
