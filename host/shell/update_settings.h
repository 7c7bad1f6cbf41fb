// The self-update commands' settings: endpoint, key and version from the application
// context, this system's target, the bundle the running program lies in, and the restart.
#pragma once

#include "host/commands/updater.h"
#include "host/shell/app_context.h"

namespace nimbra::host {

// In a test build (NIMBRA_TEST_SETTINGS) the environment may point the update at a loopback
// server with a test authority, a test key and a stand-in bundle: NIMBRA_TEST_UPDATE_ENDPOINT,
// NIMBRA_TEST_UPDATE_CA, NIMBRA_TEST_UPDATE_KEY, NIMBRA_TEST_UPDATE_BUNDLE; without an endpoint
// it asks a closed loopback port, never the real host. The shipped build reads none of them.
UpdaterSettings make_updater_settings(const AppContext& ctx);

}  // namespace nimbra::host
