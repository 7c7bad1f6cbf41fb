#include "engine/system/openers.h"

#include "engine/core/paths.h"
#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "platform/opener.h"

namespace nimbra {
namespace {

CoreResult<void> run_opener(const platform::ToolRun& run) {
  // The opener hands the request to the system and returns at once.
  auto exit = run_inheriting(CommandSpec{system_path(run.tool), run.args, {}, {}}, std::chrono::seconds(60));
  if (!exit) return err(CoreError::io(exit.error()));
  return {};
}

}  // namespace

CoreResult<void> reveal_path_in_finder(const std::string& path) {
  auto home = home_dir();
  if (!home) return err(CoreError::io("no home dir"));
  if (!is_in_trash(*home, path)) return err(CoreError::unsafe_path(path));
  return run_opener(platform::reveal_run(path));
}

CoreResult<void> open_full_disk_access_pane() { return run_opener(platform::open_url_run(kFullDiskAccessPane)); }

}  // namespace nimbra
