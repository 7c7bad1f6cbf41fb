#include "engine/core/process_snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

// A table that cannot be read is told apart from one where nothing runs.
TEST(ProcessSnapshot, ATableNotReadIsNoEmptyTable) {
  testing::TempDir root;
  ScopedSystemRoot scope(root.path());
  ProcessSnapshot missing = take_process_snapshot();
  EXPECT_FALSE(missing.read);
  EXPECT_TRUE(missing.texts.empty());

  testing::make_dirs(root / "proc");
  ProcessSnapshot empty = take_process_snapshot();
  EXPECT_TRUE(empty.read);
  EXPECT_TRUE(empty.texts.empty());

  testing::write_file(root / "proc/7/comm", "Notes\n");
  ASSERT_EQ(::symlink("/Applications/Notes.app/Contents/MacOS/Notes", (root / "proc/7/exe").c_str()), 0);
  ProcessSnapshot one = take_process_snapshot();
  EXPECT_TRUE(one.read);
  EXPECT_EQ(one.texts, std::vector<std::string>{std::string("Notes\0/Applications/Notes.app/Contents/MacOS/Notes", 50)});

  EXPECT_EQ(err_processes_not_read().code, "processes_not_read");
  EXPECT_EQ(err_processes_not_read().params.at("reason_kind"), "not_read");
}

}  // namespace
}  // namespace nimbra
