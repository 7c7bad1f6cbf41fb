// The seam every read of the engine goes through: without a hook each call is the system's
// own; with one, the hook sees each read with its path made absolute (a descriptor's folder
// joined with the name) and a failure it answers is the call's.
#include "platform/file_reads.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/fixture.h"
#include "platform/linux/procfs.h"

namespace nimbra::reads {
namespace {

struct Seen : ReadHook {
  std::vector<std::pair<Read, std::string>> reads;
  std::string fail_path;
  int on_read(Read read, const std::string& path) override {
    reads.emplace_back(read, path);
    return path == fail_path ? EIO : 0;
  }
};

TEST(FileReads, AHookSeesAbsolutePathsAndItsFailureIsTheCalls) {
  testing::TempDir dir;
  char real[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  const std::string top = real;
  testing::write_file(top + "/sub/file", "bytes");
  ASSERT_EQ(::symlink("file", (top + "/sub/link").c_str()), 0);

  struct stat st;
  EXPECT_EQ(reads::stat((top + "/sub/file").c_str(), &st), 0);  // no hook: the system's answer
  Seen seen;
  set_read_hook_for_tests(&seen);
  const int sub = reads::open((top + "/sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(sub, 0);
  EXPECT_EQ(reads::fstatat(sub, "file", &st, AT_SYMLINK_NOFOLLOW), 0);
  char buf[16];
  EXPECT_EQ(reads::readlinkat(sub, "link", buf, sizeof buf), 4);
  const int file = reads::openat(sub, "file", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  EXPECT_EQ(reads::read(file, buf, sizeof buf), 5);
  EXPECT_EQ(fault_at(Read::list, sub), 0);

  seen.fail_path = top + "/sub/file";
  errno = 0;
  EXPECT_EQ(reads::fstatat(sub, "file", &st, 0), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(reads::pread(file, buf, sizeof buf, 0), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(reads::access((top + "/sub/link").c_str(), R_OK), 0);  // keyed on the path as named
  set_read_hook_for_tests(nullptr);
  EXPECT_EQ(reads::fstatat(sub, "file", &st, 0), 0);
  ::close(file);
  ::close(sub);

  const std::vector<std::pair<Read, std::string>> expected = {
      {Read::open, top + "/sub"},         {Read::look_up, top + "/sub/file"}, {Read::follow_link, top + "/sub/link"},
      {Read::open, top + "/sub/file"},    {Read::read, top + "/sub/file"},    {Read::list, top + "/sub"},
      {Read::look_up, top + "/sub/file"}, {Read::read, top + "/sub/file"},    {Read::look_up, top + "/sub/link"}};
  EXPECT_EQ(seen.reads, expected);
}

// A kernel file whose open, look-up or any later read fails is not read at all: never the
// part read before the failure taken for the whole. A pipe where it should be is not read
// either, and is never waited on.
TEST(FileReads, AKernelFileFailingAfterAGoodOpenIsNotRead) {
  struct FailOne : ReadHook {
    Read read;
    std::string path;
    int errnum;
    int on_read(Read r, const std::string& p) override { return r == read && p == path ? errnum : 0; }
  };
  testing::TempDir dir;
  char real[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  const std::string file = std::string(real) + "/status";
  testing::write_file(file, "Name:\tx\n");
  ASSERT_EQ(platform::procfs::read_kernel_file(file), "Name:\tx\n");
  const std::pair<Read, int> cases[] = {{Read::open, EACCES}, {Read::look_up, ELOOP}, {Read::read, EIO}};
  for (const auto& [read, errnum] : cases) {
    FailOne hook;
    hook.read = read;
    hook.path = file;
    hook.errnum = errnum;
    set_read_hook_for_tests(&hook);
    errno = 0;
    EXPECT_FALSE(platform::procfs::read_kernel_file(file)) << read_name(read);
    EXPECT_EQ(errno, errnum) << read_name(read);
    set_read_hook_for_tests(nullptr);
  }
  const std::string pipe = std::string(real) + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_FALSE(platform::procfs::read_kernel_file(pipe));
}

}  // namespace
}  // namespace nimbra::reads
