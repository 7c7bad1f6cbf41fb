#include "engine/core/process_snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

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

// The executable of another user's process is not shown; its command line is, and names the
// application it runs. A process of which neither could be read may be any application.
TEST(ProcessSnapshot, AProgramNotShownIsReadFromTheCommandLineOrLeavesTheTableNotRead) {
  using namespace std::string_literals;
  const std::string notes = "/Applications/Notes.app/Contents/MacOS/Notes";
  struct Case {
    const char* name;
    std::optional<std::string> exe;      // the exe link's target; none: not shown
    std::optional<std::string> cmdline;  // none: not readable
    std::optional<std::string> text;     // none: the table is not read
  };
  const Case cases[] = {
      {"executable shown", notes, "Notes\0"s, "Notes\0"s + notes},
      {"another user's process", std::nullopt, notes + "\0--restore\0\0"s, "Notes\0"s + notes + " --restore"},
      {"kernel thread", std::nullopt, ""s, "Notes\0"s},
      {"nothing readable", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    ScopedSystemRoot scope(root.path());
    testing::write_file(root / "proc/7/comm", "Notes\n");
    if (c.exe) {
      ASSERT_EQ(::symlink(c.exe->c_str(), (root / "proc/7/exe").c_str()), 0);
    }
    if (c.cmdline) testing::write_file(root / "proc/7/cmdline", *c.cmdline);
    ProcessSnapshot snapshot = take_process_snapshot();
    EXPECT_EQ(snapshot.read, c.text.has_value());
    if (c.text) {
      EXPECT_EQ(snapshot.texts, std::vector<std::string>{*c.text});
    }
  }
}

}  // namespace
}  // namespace nimbra
