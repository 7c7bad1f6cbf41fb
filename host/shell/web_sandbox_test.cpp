/*
 * Checks web_sandbox_usable with bwrap provided by StandInTools. It answers true only when bwrap
 * exits 0, and false when it exits 1 or was never added.
 */
#include "host/shell/web_sandbox.h"

#include <gtest/gtest.h>

#include "base/testing/fixture.h"

namespace nimbra::host {
namespace {

using testing::StandInTools;

TEST(WebSandbox, UsableOnlyWhenTheProbeRunsAndSucceeds) {
  {
    StandInTools stand_in;
    stand_in.add(tools::bwrap, "", 0);
    EXPECT_TRUE(web_sandbox_usable());
    // Each recorded call joins its arguments with tabs, one after every argument, which pins the
    // probe's exact argument list.
    EXPECT_EQ(stand_in.calls(tools::bwrap),
              std::vector<std::string>{"--ro-bind\t/\t/\t--unshare-all\t--dev\t/dev\t--proc\t/proc\ttrue\t"});
  }
  {
    StandInTools stand_in;  // namespaces refused
    stand_in.add(tools::bwrap, "", 1, "bwrap: No permissions to create new namespace\n");
    EXPECT_FALSE(web_sandbox_usable());
  }
  {
    StandInTools stand_in;  // not installed
    EXPECT_FALSE(web_sandbox_usable());
  }
}

}  // namespace
}  // namespace nimbra::host
