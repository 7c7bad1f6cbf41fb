#include "engine/core/tool_presence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/testing/fixture.h"
#include "engine/core/error.h"

namespace nimbra {
namespace {

using testing::TempDir;

// Only "no such file" (and a folder, which is no program) is a program not there; whatever
// else stands at the path is there, runnable or not, a link that leads nowhere, or even
// when it cannot be looked at.
TEST(ProgramAbsent, OnlyNoSuchFileOrAFolder) {
  TempDir dir;
  testing::write_file(dir / "runs", "#!/bin/sh\n");
  ::chmod((dir / "runs").c_str(), 0755);
  testing::write_file(dir / "mode644", "#!/bin/sh\n");
  ::chmod((dir / "mode644").c_str(), 0644);
  testing::write_file(dir / "empty", "");
  // A pipe counts as present although it cannot run.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0755), 0);
  testing::make_dirs(dir / "folder");
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  // A link to itself makes stat fail with ELOOP rather than ENOENT, so it counts as present.
  ASSERT_EQ(::symlink((dir / "loop").c_str(), (dir / "loop").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "mode644").c_str(), (dir / "link").c_str()), 0);
  const struct {
    const char* name;
    bool absent;
  } cases[] = {
      {"runs", false},    {"mode644", false},  {"empty", false},   {"fifo", false},    {"link", false},
      {"loop", false},    {"nowhere", true},   {"dangling", false}, {"folder", true},   {"runs/below", true},
      {"nowhere/below", true},
  };
  // runs/below fails with ENOTDIR because runs is a file, and nowhere/below fails with ENOENT;
  // both mean nothing is there. dangling fails stat, but lstat finds it.
  for (const auto& c : cases) EXPECT_EQ(program_absent(dir / c.name), c.absent) << c.name;
}

TEST(FirstPresent, TheFirstLocationWhereSomethingIsEvenNotRunnable) {
  testing::StandInTools tools;
  EXPECT_EQ(first_present({"/opt/x/bin/tool", "/usr/local/bin/tool"}), std::nullopt);
  tools.add("/usr/local/bin/tool", "");
  // The result is the candidate passed through system_path, not the text as given.
  EXPECT_EQ(first_present({"/opt/x/bin/tool", "/usr/local/bin/tool"}), system_path("/usr/local/bin/tool"));
  testing::write_file(system_path("/opt/x/bin/tool"), "not a program");
  // The earlier candidate now wins, although it is not a program: only the order of candidates
  // decides.
  EXPECT_EQ(first_present({"/opt/x/bin/tool", "/usr/local/bin/tool"}), system_path("/opt/x/bin/tool"));
}

TEST(ToolFault, NamesTheToolAndKeepsTheWords) {
  const struct {
    ToolFault fault;
    FailureReason reason;
    std::string text;
  } cases[] = {
      {ToolFault::of_run("/usr/bin/xcode-select", "-p", CoreError::os_error_text(EACCES)),
       {ReasonKind::tool_unavailable, "xcode-select"}, "xcode-select -p: " + CoreError::os_error_text(EACCES)},
      {ToolFault::of_run("/opt/homebrew/bin/brew", "outdated", "sem resposta em 120s"),
       {ReasonKind::timed_out, "brew"}, "brew outdated: sem resposta em 120s"},
      {ToolFault::of_run("/usr/bin/tmutil", "", "saída acima de 64 MiB"),
       {ReasonKind::tool_failed, "tmutil"}, "tmutil: saída acima de 64 MiB"},
      {ToolFault::failed("/usr/bin/tmutil", "listlocalsnapshots", "  "),
       {ReasonKind::tool_failed, "tmutil"}, "tmutil listlocalsnapshots: falhou sem explicação"},
      {ToolFault::unreadable("/usr/bin/xcode-select", "-p"),
       {ReasonKind::tool_failed, "xcode-select"}, "xcode-select -p: resposta ilegível"},
  };
  // Each factory keeps only the program's last path component and trims the explanation; a blank
  // explanation becomes the fixed wording of the fourth case.
  for (const auto& c : cases) {
    EXPECT_EQ(c.fault.reason, c.reason) << c.text;
    EXPECT_EQ(c.fault.text, c.text);
  }
}

}  // namespace
}  // namespace nimbra
