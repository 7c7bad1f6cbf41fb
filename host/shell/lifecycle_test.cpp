#include "host/shell/lifecycle.h"

#include <gtest/gtest.h>

namespace nimbra::host {
namespace {

TEST(Lifecycle, CloseHidesOnlyWhileKeptInMenuBar) {
  std::atomic<bool> keep{false};
  EXPECT_FALSE(on_close_requested(keep));  // start value: the window closes, the process ends
  keep = true;
  EXPECT_TRUE(on_close_requested(keep));
  keep = false;  // on and back off before closing
  EXPECT_FALSE(on_close_requested(keep));
}

}  // namespace
}  // namespace nimbra::host
