/*
 * Table-driven checks that version_is_newer follows semver precedence, that parse_version refuses
 * malformed strings, and that the error text names a bad offered version.
 */
#include "host/commands/updater_version.h"

#include <gtest/gtest.h>

namespace nimbra::host {
namespace {

TEST(UpdaterVersion, OrderFollowsSemanticVersioning) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  } cases[] = {
      {"0.2.3", "0.2.2", true},
      {"0.2.2", "0.2.2", false},
      {"0.2.1", "0.2.2", false},
      {"0.10.0", "0.9.9", true},            // numbers, not text
      {"1.0.0", "0.99.99", true},
      {"0.3.0-beta.1", "0.2.2", true},
      {"0.2.2-beta.1", "0.2.2", false},     // a pre-release comes before its release
      {"0.2.2", "0.2.2-rc.1", true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},  // text identifiers after numeric ones
      {"1.0.0-alpha.10", "1.0.0-alpha.9", true},
      {"1.0.0-alpha.1", "1.0.0-alpha", true},       // more identifiers win
      {"0.2.2+build.7", "0.2.2", false},    // build metadata does not count
      {"18446744073709551615.0.0", "0.0.1", true},
  };
  for (const Case& c : cases) {
    auto r = version_is_newer(c.offered, c.running);
    // ASSERT stops the loop at the first pair that fails to parse and prints its error, so the
    // comparison below never reads a missing value.
    ASSERT_TRUE(r) << c.offered << " " << r.error();
    EXPECT_EQ(*r, c.newer) << c.offered << " vs " << c.running;
  }
}

TEST(UpdaterVersion, RefusesWhatIsNoVersion) {
  // Each entry breaks one rule: "1.2.3-" and "1.2.3-a..b" leave an empty identifier, "1.2.3-01"
  // has a leading zero, and the 20-digit number is one past the 64-bit maximum.
  for (const char* bad : {"", "1", "1.2", "v1.2.3", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                          "1.2.3-a..b", " 1.2.3", "1.2.x", "18446744073709551616.0.0", "1.2.3-ä"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
  auto r = version_is_newer("1.2", "0.2.2");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid version in the update manifest: 1.2");
}

}  // namespace
}  // namespace nimbra::host
