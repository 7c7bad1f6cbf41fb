#include "engine/system/openers.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/core/hand_over.h"
#include "engine/core/paths.h"
#include "platform/opener.h"

namespace nimbra {

CoreResult<void> reveal_path_in_finder(const std::string& path) {
  auto home = home_dir();
  if (!home) return err(CoreError::io("no home dir"));
  if (!is_in_trash(*home, path)) return err(CoreError::unsafe_path(path));
  auto shown = hand_over(platform::reveal_run(path));
  // The opener fails on a path that is not there (the system's does for any): an item
  // deleted meanwhile leaves nothing to show, which is no failure. Any other stays one.
  if (!shown && to_api_error(shown.error()).params["reason_kind"] == "tool_failed") {
    struct stat st{};
    if (reads::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  }
  return shown;
}

CoreResult<void> open_full_disk_access_pane() { return hand_over(platform::open_url_run(kFullDiskAccessPane)); }

}  // namespace nimbra
