#include "engine/core/process_snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using namespace std::string_literals;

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
// program only when its first argument is a full path that leads to a file. Otherwise the
// process is known by its name, which the system always shows. A process of which none of
// these could be read may be any application.
TEST(ProcessSnapshot, AProgramNotShownIsReadFromTheCommandLineOrKnownByItsName) {
  testing::TempDir files;
  const std::string notes = files / "Notes.app/Contents/MacOS/Notes";
  testing::write_file(notes, "binary");
  struct Case {
    const char* name;
    std::optional<std::string> exe;      // the exe link's target; none: not shown
    std::optional<std::string> cmdline;  // none: not readable
    std::optional<std::string> comm;     // none: not readable
    std::optional<std::string> text;     // none: the table is not read
  };
  const Case cases[] = {
      {"executable shown", notes, "Notes\0"s, "Notes\n"s, "Notes\0"s + notes},
      {"executable shown, its name not readable", notes, std::nullopt, std::nullopt, "Notes\0"s + notes},
      {"another user's process started by its full path", std::nullopt, notes + "\0--restore\0\0"s, "Notes\n"s,
       "Notes\0"s + notes},
      {"started by a relative path", std::nullopt, "./Notes\0--restore\0"s, "Notes\n"s, "Notes\0"s},
      {"started by another name", std::nullopt, "notes-sync\0"s, "Notes\n"s, "Notes\0"s},
      {"a full path that leads nowhere", std::nullopt, files / "Gone.app/Contents/MacOS/Notes" + "\0"s, "Notes\n"s,
       "Notes\0"s},
      {"a full path to a folder", std::nullopt, files / "Notes.app" + "\0"s, "Notes\n"s, "Notes\0"s},
      {"kernel thread", std::nullopt, ""s, "kworker/0:1\n"s, "kworker/0:1\0"s},
      {"command line not readable", std::nullopt, std::nullopt, "Notes\n"s, std::nullopt},
      {"no program named and the name not readable", std::nullopt, "./Notes\0"s, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    ScopedSystemRoot scope(root.path());
    testing::make_dirs(root / "proc/7");
    if (c.comm) testing::write_file(root / "proc/7/comm", *c.comm);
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

// A process known by its name only runs a program whose file name, cut to the 15 bytes the
// system keeps, is that name; a process whose program is shown by its path never does so.
TEST(ProcessSnapshot, AProcessKnownByItsNameRunsTheProgramItIsNamedAfter) {
  struct Case {
    std::string text;
    const char* program;
    bool runs;
  };
  const Case cases[] = {
      {"Acme Notes\0"s, "Acme Notes", true},
      {"Acme Notes Desk\0"s, "Acme Notes Desktop", true},
      {"Acme Notes Desk\0"s, "Acme Notes Des", false},
      {"Acme Notes\0"s, "Acme Notes Desktop", false},
      {"Acme Notes\0/usr/bin/other"s, "Acme Notes", false},
      {"cupsd\0"s, "Acme Notes", false},
      {"\0"s, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runs_program_named(c.text, c.program), c.runs) << c.text << " " << c.program;
}

}  // namespace
}  // namespace nimbra
