#include "host/shell/update_settings.h"

#include <gtest/gtest.h>

#include "host/commands/updater_minisign.h"

namespace nimbra::host {
namespace {

// The shipped settings: the context's HTTPS endpoint and a usable minisign key, the running
// version, and this system's target.
TEST(UpdateSettings, ComeFromTheApplicationContext) {
  AppContext ctx = build_app_context();
  UpdaterSettings s = make_updater_settings(ctx);
#ifdef NIMBRA_TEST_SETTINGS
  EXPECT_EQ(s.endpoint.rfind("https://127.0.0.1:", 0), 0u);  // a test build never asks the real host
#else
  EXPECT_EQ(s.endpoint, ctx.updater.endpoints.at(0));
#endif
  EXPECT_EQ(s.current_version, "0.2.2");
  EXPECT_EQ(s.target, update_target());
  auto key = parse_minisign_public_key(s.public_key);
  EXPECT_TRUE(key) << key.error();
  EXPECT_TRUE(s.restart);
  EXPECT_EQ(s.executable.rfind("Contents/MacOS/", 0), 0u);
}

}  // namespace
}  // namespace nimbra::host
