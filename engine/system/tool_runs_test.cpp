#include "engine/system/tool_runs.h"

#include <gtest/gtest.h>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

// A tool that gave no answer in time is not started again in the same command, by any
// reading; the next command tries it afresh.
TEST(ToolRuns, AHungToolIsNotStartedAgainInTheCommand) {
  testing::StandInTools tools;
  tools.add_hanging(tools::pmset);
  cap_time_limit_for_tests(system_path(tools::pmset), std::chrono::seconds(2));
  {
    ToolRuns runs;
    EXPECT_FALSE(runs.reading().output(tools::pmset, {"-g", "batt"}));
    EXPECT_TRUE(runs.hung(tools::pmset));
    auto second = runs.reading().run(tools::pmset, {"-g", "therm"});
    EXPECT_FALSE(second);
    EXPECT_EQ(tools.calls(tools::pmset).size(), 1u);
  }
  {
    ToolRuns next;
    EXPECT_FALSE(next.reading().output(tools::pmset, {"-g", "batt"}));
  }
  cap_time_limit_for_tests(system_path(tools::pmset), std::nullopt);
  EXPECT_EQ(tools.calls(tools::pmset).size(), 2u);
  for (int pid : tools.hanging_pids(tools::pmset)) EXPECT_TRUE(testing::process_ended(pid)) << pid;
}

// A tool that fails is not a hung one: the next reading runs it again.
TEST(ToolRuns, AFailingToolIsRunAgain) {
  testing::StandInTools tools;
  tools.add(tools::sysctl, "kern.ostype: Darwin\n", 1);
  ToolRuns runs;
  EXPECT_FALSE(runs.reading().output(tools::sysctl, {"kern.ostype"}));
  auto exit = runs.reading().run(tools::sysctl, {"kern.hostname"});
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->success());
  EXPECT_EQ(exit->out, "kern.ostype: Darwin\n");
  EXPECT_FALSE(runs.hung(tools::sysctl));
  EXPECT_EQ(tools.calls(tools::sysctl).size(), 2u);
}

// The runs of one reading share its budget: what the first took is not given again to the
// second, and a spent budget starts nothing.
TEST(ToolRuns, OneBudgetForAllTheRunsOfAReading) {
  testing::StandInTools tools;
  tools.add_script(tools::sysctl, "sleep 2; echo \"$1: 1\"");
  ToolRuns runs(std::chrono::seconds(3));
  auto reading = runs.reading();
  EXPECT_EQ(reading.output(tools::sysctl, {"hw.logicalcpu"}), "hw.logicalcpu: 1\n");
  // About a second left: not enough for another two.
  EXPECT_FALSE(reading.output(tools::sysctl, {"machdep.cpu.brand_string"}));
  EXPECT_EQ(tools.calls(tools::sysctl).size(), 2u);

  ToolRuns none(std::chrono::milliseconds(0));
  auto spent = none.reading().run(tools::sysctl, {"hw.memsize"});
  EXPECT_FALSE(spent);
  EXPECT_EQ(tools.calls(tools::sysctl).size(), 2u);
}

}  // namespace
}  // namespace nimbra
