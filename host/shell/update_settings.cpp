#include "host/shell/update_settings.h"

#include <cstdlib>
#include <string>

#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "platform/arguments.h"
#include "platform/executable.h"

namespace nimbra::host {

UpdaterSettings make_updater_settings(const AppContext& ctx) {
  UpdaterSettings s;
  if (!ctx.updater.endpoints.empty()) s.endpoint = ctx.updater.endpoints.front();
  s.public_key = ctx.updater.public_key;
  s.current_version = ctx.version;
  s.target = update_target();
  const std::string program = platform::executable_path();
  if (auto where = bundle_of_executable(program)) {
    s.bundle = where->bundle;
    s.executable = where->executable;
  } else {
    s.executable = "Contents/MacOS/" + std::string(file_name(program));
  }
  // Same process, same arguments: the new version takes over the window's place and the
  // single-instance lock without a second copy running.
  s.restart = [](const std::string& executable) {
    CommandSpec command{executable, platform::own_arguments(), {}, {}};
    return "cannot start " + executable + ": " + replace_process(command);
  };
#ifdef NIMBRA_TEST_SETTINGS
  auto take = [](const char* name, std::string& into) {
    if (const char* v = std::getenv(name); v && *v) into = v;
  };
  // A test build never asks the real update host: without a test endpoint it asks a closed
  // loopback port and finds nothing.
  s.endpoint = "https://127.0.0.1:9/updates/latest.json";
  take("NIMBRA_TEST_UPDATE_ENDPOINT", s.endpoint);
  take("NIMBRA_TEST_UPDATE_CA", s.ca_file);
  take("NIMBRA_TEST_UPDATE_KEY", s.public_key);
  take("NIMBRA_TEST_UPDATE_BUNDLE", s.bundle);
#endif
  return s;
}

}  // namespace nimbra::host
