#include "engine/apps/app_opener.h"

#include "base/system_roots.h"
#include "engine/apps/app_paths.h"
#include "engine/core/paths.h"
#include "platform/child.h"
#include "platform/opener.h"

namespace nimbra {

CoreResult<void> open_app(const std::string& path) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical = validate_app_path(app_folders(*home), path);
  if (!canonical) return err(canonical.error());
  // The opener hands the bundle to the system and returns; only a failure to start counts.
  const platform::ToolRun run = platform::open_app_run(*canonical);
  platform::ChildSpec spec;
  spec.program = system_path(run.tool);
  spec.args = run.args;
  spec.inherit_io = true;
  auto exit = platform::run_child(spec);
  if (!exit) return err(CoreError::io_errno(exit.error()));
  return {};
}

}  // namespace nimbra
