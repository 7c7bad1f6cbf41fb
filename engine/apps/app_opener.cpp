#include "engine/apps/app_opener.h"

#include "base/system_roots.h"
#include "engine/apps/app_paths.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "platform/opener.h"

namespace nimbra {

CoreResult<void> open_app(const std::string& path) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical = validate_app_path(app_folders(*home), path);
  if (!canonical) return err(canonical.error());
  // The opener hands the bundle to the system; only a failure to start counts, so the
  // answer comes once it has started, not when it is done.
  const platform::ToolRun run = platform::open_app_run(*canonical);
  auto started = start_detached(CommandSpec{system_path(run.tool), run.args, {}, {}}, std::chrono::seconds(60));
  if (!started) return err(CoreError::io(started.error()));
  return {};
}

}  // namespace nimbra
