// A program started with a write limit changes nothing outside the folders it was given,
// whatever their paths lead to, and everything inside them; where the system cannot hold
// it so, a required limit keeps it from starting and any other lets it run as before.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "base/testing/fixture.h"
#include "engine/core/failure_reason.h"
#include "engine/core/runner.h"
#include "platform/child_process.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLong = std::chrono::seconds(60);

// Every entry below `dir`, links not followed: a file's bytes, a link's target, a folder,
// and the modes (a FIFO or a hard link made there shows too).
std::map<std::string, std::string> tree_of(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    struct stat st{};
    ::lstat(it->path().c_str(), &st);
    std::string& seen = out[rel];
    seen = std::to_string(st.st_mode) + " " + std::to_string(st.st_nlink) + " ";
    if (it->is_symlink()) seen += "link " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) seen += testing::read_file(it->path().string());
  }
  return out;
}

// "in" (the folder the program may write in) and "out" (one it may not), made alike: a
// file, an empty folder, a folder with a file; "in/door" leads to "out" by a link.
struct Folders {
  testing::TempDir top;
  std::string in = top / "in";
  std::string out = top / "out";
  int held = -1;

  Folders() {
    for (const auto& dir : {in, out}) {
      testing::write_file(dir + "/keep", "kept\n");
      testing::write_file(dir + "/moving", "moving\n");
      testing::write_file(dir + "/sub/file", "file\n");
      fs::create_directories(dir + "/empty");
    }
    EXPECT_EQ(::symlink(out.c_str(), (in + "/door").c_str()), 0);
    held = ::open(in.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(held, 0);
  }
  ~Folders() { ::close(held); }

  // /bin/sh running `script` with $1 the folder written in and $2 the held one; the
  // system's tools the scripts use may start.
  CommandSpec shell(const std::string& script, const std::string& target, bool required = true) const {
    CommandSpec spec{"/bin/sh", {"-c", script, "sh", target, in}, {}, {}};
    spec.writes = CommandSpec::WriteLimit{{held}, required, {"/usr/bin"}};
    return spec;
  }
};

// Each change, made in the held folder, then outside it: by its path, and through a link
// inside the held folder that leads out.
TEST(WriteLimit, AHeldProgramChangesNothingOutsideItsFoldersAndAnythingInside) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"create a file", "echo new > \"$1/new\""},
      {"write into a file", "echo more >> \"$1/keep\""},
      {"truncate a file", "truncate -s 0 \"$1/keep\""},
      {"empty a file on opening", ": > \"$1/keep\""},
      {"remove a file", "rm \"$1/keep\""},
      {"remove a folder", "rmdir \"$1/empty\""},
      {"remove a tree", "rm -r \"$1/sub\""},
      {"make a folder", "mkdir \"$1/made\""},
      {"make a link", "ln -s /elsewhere \"$1/link\""},
      {"make a hard link", "ln \"$2/keep\" \"$1/hard\""},
      {"make a FIFO", "mkfifo \"$1/fifo\""},
      {"rename within", "mv \"$1/moving\" \"$1/moved\""},
      {"rename into it", "mv -T \"$2/moving\" \"$1/moved\""},
      {"rename out of it", "mv -T \"$1/moving\" \"$2/taken\""},
      {"rename over a file", "mv -fT \"$2/moving\" \"$1/keep\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Folders f;
      const auto before = tree_of(f.in);
      auto run = run_to_exit(f.shell(c.script, f.in), kLong);
      ASSERT_TRUE(run) << run.error();
      EXPECT_TRUE(run->success()) << run->err;
      EXPECT_NE(tree_of(f.in), before);
    }
    for (const char* way : {"by its path", "through a link inside"}) {
      SCOPED_TRACE(way);
      Folders f;
      const auto before = tree_of(f.out);
      const std::string target = std::string(way) == "by its path" ? f.out : f.in + "/door";
      auto run = run_to_exit(f.shell(c.script, target), kLong);
      ASSERT_TRUE(run) << run.error();
      EXPECT_FALSE(run->success());
      EXPECT_EQ(tree_of(f.out), before);
    }
  }
}

// Without a folder, a program may write nowhere but the null device; what it starts is
// held the same.
TEST(WriteLimit, NoFolderMeansNoWritesButTheNullDevice) {
  Folders f;
  CommandSpec spec{"/bin/sh", {"-c", "echo gone > /dev/null && echo shown && sh -c 'echo x > \"$1/new\"' sh \"$1\"", "sh", f.in}, {}, {}};
  spec.writes = CommandSpec::WriteLimit{{}, true, {}, true, true};
  auto run = run_to_exit(spec, kLong);
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->success());
  EXPECT_EQ(run->out, "shown\n");
  EXPECT_FALSE(fs::exists(f.in + "/new"));
}

// Where the system has no way to hold a program's writes, a required limit refuses the run
// before the program starts (the reason `unconfined`), and any other runs it as it is.
TEST(WriteLimit, WithoutTheSystemsHoldARequiredLimitRefusesTheRun) {
  Folders f;
  set_write_limits_for_tests(WriteLimitsForTests::unavailable);
  const std::string script = "echo ran > \"$1/ran\"";
  auto refused = run_to_exit(f.shell(script, f.out, true), kLong);
  auto captured = run_with_timeout(f.shell(script, f.out, true), kLong);
  auto detached = start_detached(f.shell(script, f.out, true), kLong);
  const std::string replaced = replace_process(f.shell(script, f.out, true));
  auto unheld = run_to_exit(f.shell(script, f.out, false), kLong);
  set_write_limits_for_tests(WriteLimitsForTests::system);

  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kCannotHoldWrites);
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error(), "falha ao executar: " + std::string(kCannotHoldWrites));
  EXPECT_EQ(failure_reason_of_text(captured.error()).kind, ReasonKind::unconfined);
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error(), kCannotHoldWrites);
  EXPECT_EQ(replaced, kCannotHoldWrites);
  ASSERT_TRUE(unheld) << unheld.error();
  EXPECT_TRUE(unheld->success()) << unheld->err;
  EXPECT_EQ(testing::read_file(f.out + "/ran"), "ran\n");

  // Where the system can, the same limit that is not required holds the program all the same.
  ::unlink((f.out + "/ran").c_str());
  auto held = run_to_exit(f.shell(script, f.out, false), kLong);
  ASSERT_TRUE(held) << held.error();
  EXPECT_FALSE(held->success());
  EXPECT_FALSE(fs::exists(f.out + "/ran"));
}

// A held program starts only itself (its interpreter, when it is a script), the system's
// program loader and what lies beneath the folders it was given; anything else fails to
// start, and what started goes on. Taking the rule for writes alone lets everything start.
TEST(StartLimit, AHeldProgramStartsOnlyWhatItWasGiven) {
  testing::TempDir top;
  const std::string given = top / "given";
  testing::write_file(given + "/helper", "#!/bin/sh\necho helper\n");
  testing::write_file(top / "perl-script", "#!/usr/bin/perl\nprint \"perl\\n\";\n");
  testing::write_file(top / "sh-script", "#!/bin/sh\necho sh\n\"$@\"\n");
  for (const char* file : {"given/helper", "perl-script", "sh-script"}) ::chmod((top / file).c_str(), 0755);
  const struct {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> starts;
    std::string out;   // what it printed
    bool started_all;  // everything it asked for started
  } cases[] = {
      {"an ELF program", "/usr/bin/env", {}, {}, "", true},
      {"a shell script", top / "sh-script", {}, {}, "sh\n", true},
      {"a script of another interpreter", top / "perl-script", {}, {}, "perl\n", true},
      {"a program beneath a folder given", top / "sh-script", {given + "/helper"}, {given}, "sh\nhelper\n", true},
      {"a program not given", top / "sh-script", {given + "/helper"}, {}, "sh\n", false},
      {"a system tool not given", top / "sh-script", {"/usr/bin/true"}, {}, "sh\n", false},
      {"a shell the program starts", "/usr/bin/env", {"/bin/sh", "-c", "echo no"}, {}, "", false},
  };
  struct Restore {
    ~Restore() { set_write_limits_for_tests(WriteLimitsForTests::system); }
  } restore;
  for (const auto& c : cases) {
    for (WriteLimitsForTests mode : {WriteLimitsForTests::system, WriteLimitsForTests::writes_only}) {
      SCOPED_TRACE(std::string(c.name) + (mode == WriteLimitsForTests::system ? "" : ", writes alone held"));
      set_write_limits_for_tests(mode);
      CommandSpec spec{c.program, c.args, {}, {}};
      spec.writes = CommandSpec::WriteLimit{{}, true, c.starts};
      auto run = run_to_exit(spec, kLong);
      ASSERT_TRUE(run) << run.error();
      const bool all = c.started_all || mode == WriteLimitsForTests::writes_only;
      EXPECT_EQ(run->success(), all) << run->err;
      if (all) continue;
      EXPECT_EQ(run->out, c.out);
      EXPECT_NE(run->err.find("Permission denied"), std::string::npos) << run->err;
    }
  }
}

// A held program signals no process outside its run, and, unless its limit lets it, opens
// no TCP connection; where the system's rules cannot hold these, it is as before.
TEST(StartLimit, AHeldProgramSignalsNoOtherProcessAndConnectsOnlyWhenLet) {
  const int version = platform::child_rule_version();
  if (version < 4) GTEST_SKIP() << "the system's rules hold no networks here";
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::pause();
    ::_exit(0);
  }
  CommandSpec kill{"/bin/sh", {"-c", "kill -TERM " + std::to_string(other)}, {}, {}};
  kill.writes = CommandSpec::WriteLimit{{}, true, {}, true, true};
  auto killed = run_to_exit(kill, kLong);
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_EQ(killed->success(), version < 6) << killed->err;
  int status = 0;
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), version < 6 ? other : 0);
  ::kill(other, SIGKILL);
  ::waitpid(other, &status, 0);

  const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const std::string port = std::to_string(ntohs(at.sin_port));
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "let connect" : "not let");
    CommandSpec connect{"/usr/bin/perl",
                        {"-MIO::Socket::INET", "-e", "exit(IO::Socket::INET->new(PeerAddr => '127.0.0.1:" + port +
                                                          "') ? 0 : 3)"},
                        {},
                        {}};
    connect.writes = CommandSpec::WriteLimit{{}, true, {}, network};
    auto run = run_to_exit(connect, kLong);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->code, network ? 0 : 3) << run->err;
  }
  ::close(listening);
}

}  // namespace
}  // namespace nimbra
