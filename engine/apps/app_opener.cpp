#include "engine/apps/app_opener.h"

#include "engine/apps/app_paths.h"
#include "engine/core/hand_over.h"
#include "engine/core/paths.h"
#include "platform/opener.h"

namespace nimbra {

CoreResult<void> open_app(const std::string& path) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical = validate_app_path(app_folders(*home), path);
  if (!canonical) return err(canonical.error());
  // The opener hands the bundle to the system and may take its time doing so: the answer
  // comes once it is under way, unless it fails to start or fails soon after.
  return hand_over_app(platform::open_app_run(*canonical));
}

}  // namespace nimbra
