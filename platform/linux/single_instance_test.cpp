/*
 * Runs SingleInstance for real in temporary folders. The cases cover a hand-over to a running
 * copy, separate names, a socket file left by an ended copy, a lock holder that never answers, a
 * peer sending the wrong line, and folders that cannot be used. answer_one plays the running copy
 * on another thread, because the later constructor does not return until it is answered or gives
 * up.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "base/testing/fixture.h"

namespace nimbra::platform {
namespace {

using namespace std::chrono_literals;
using Role = SingleInstance::Role;

// The running copy's side, on its own thread: waits for one start and answers it.
std::future<bool> answer_one(SingleInstance& first) {
  // `first` is captured by reference, so each test reads the future before `first` goes out of
  // scope.
  return std::async(std::launch::async, [&first] {
    pollfd p{first.listen_fd(), POLLIN, 0};
    // The five-second bound turns a hand-over that never connects into a failed test rather than a
    // hang.
    if (::poll(&p, 1, 5000) != 1) return false;
    return first.take_request();
  });
}

TEST(SingleInstance, ALaterStartHandsItsReopenToTheRunningCopy) {
  testing::TempDir dir;
  const std::string folder = dir / "run";
  SingleInstance first(folder, "app");
  ASSERT_EQ(first.role(), Role::first) << first.problem();
  ASSERT_GE(first.listen_fd(), 0);

  auto asked = answer_one(first);
  SingleInstance later(folder, "app");
  EXPECT_EQ(later.role(), Role::handed_over);
  EXPECT_EQ(later.listen_fd(), -1);
  EXPECT_TRUE(asked.get());
  // The listening socket is non-blocking, so with no connection pending this returns false at
  // once.
  EXPECT_FALSE(first.take_request()) << "nobody else is waiting";
}

TEST(SingleInstance, AnotherNameIsAnotherApplication) {
  testing::TempDir dir;
  SingleInstance a(dir.path(), "one");
  SingleInstance b(dir.path(), "two");
  EXPECT_EQ(a.role(), Role::first);
  EXPECT_EQ(b.role(), Role::first);
}

TEST(SingleInstance, TheSocketOfACopyThatEndedIsTakenOver) {
  testing::TempDir dir;
  { SingleInstance gone(dir.path(), "app"); }  // leaves its socket file behind
  ASSERT_EQ(::access((dir / "app.socket").c_str(), F_OK), 0);
  SingleInstance next(dir.path(), "app");
  EXPECT_EQ(next.role(), Role::first) << next.problem();

  auto asked = answer_one(next);
  SingleInstance later(dir.path(), "app");
  EXPECT_EQ(later.role(), Role::handed_over);
  EXPECT_TRUE(asked.get());
}

TEST(SingleInstance, ALockHolderThatNeverAnswersIsReportedNotWaitedForForever) {
  testing::TempDir dir;
  int held = ::open((dir / "app.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A separate open file description holds the flock, so the lock fails even inside this process.
  // With no socket to connect to, every attempt fails until the 200 ms run out.
  SingleInstance later(dir.path(), "app", 200ms);
  EXPECT_EQ(later.role(), Role::no_answer);
  EXPECT_NE(later.problem().find("did not answer"), std::string::npos) << later.problem();
  ::close(held);
}

TEST(SingleInstance, APeerThatSendsSomethingElseIsNotAReopen) {
  testing::TempDir dir;
  SingleInstance first(dir.path(), "app");
  ASSERT_EQ(first.role(), Role::first);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (dir / "app.socket").c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(fd, "quit\n", 5), 5);
  EXPECT_FALSE(first.take_request());
  char answer[8];
  EXPECT_EQ(::read(fd, answer, sizeof answer), 0) << "closed without an answer";
  ::close(fd);
}

TEST(SingleInstance, WithoutAUsableFolderTheCopyRunsAlone) {
  testing::TempDir dir;
  testing::write_file(dir / "file", "not a folder");
  // mkdir lets the existing file through as EEXIST, and opening the lock beneath it then fails.
  SingleInstance a(dir / "file", "app");
  EXPECT_EQ(a.role(), Role::alone);
  EXPECT_FALSE(a.problem().empty());
  EXPECT_EQ(a.listen_fd(), -1);

  // 120 extra characters exceed the 108 bytes of sun_path on Linux, so the constructor stops
  // before it locks anything.
  SingleInstance b(dir.path() + "/" + std::string(120, 'x'), "app");
  EXPECT_EQ(b.role(), Role::alone);
  EXPECT_NE(b.problem().find("too long"), std::string::npos) << b.problem();
}

}  // namespace
}  // namespace nimbra::platform
