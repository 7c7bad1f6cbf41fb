#include "engine/system/openers.h"

#include "engine/core/hand_over.h"
#include "engine/core/paths.h"
#include "platform/opener.h"

namespace nimbra {

CoreResult<void> reveal_path_in_finder(const std::string& path) {
  auto home = home_dir();
  if (!home) return err(CoreError::io("no home dir"));
  if (!is_in_trash(*home, path)) return err(CoreError::unsafe_path(path));
  return hand_over(platform::reveal_run(path));
}

CoreResult<void> open_full_disk_access_pane() { return hand_over(platform::open_url_run(kFullDiskAccessPane)); }

}  // namespace nimbra
