#include "engine/core/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  // The lock file beside a state file stays for good; it holds nothing.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() != ".lock") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AtomicFile, ReplacesTheContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  {
    LockedFile file(path);
    auto missing = file.read();
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
    ASSERT_TRUE(file.write("{}").ok());
    ASSERT_TRUE(file.write("{\"a\": 1}").ok());
    EXPECT_EQ(**file.read(), "{\"a\": 1}");
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"prefs.json"});
}

TEST(AtomicFile, DamagedContentIsSetAsideBeforeTheWrite) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  write_file(path, "{\"half");
  LockedFile file(path);
  ASSERT_TRUE(file.read().ok());
  file.mark_damaged();
  ASSERT_TRUE(file.write("{}").ok());
  auto names = names_in(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "prefs.json");
  EXPECT_TRUE(names[1].starts_with("prefs.json.corrupt-")) << names[1];
  EXPECT_EQ(read_file(dir / names[1]), "{\"half");
  EXPECT_EQ(read_file(path), "{}");

  // A second damaged file in the same millisecond gets a name of its own.
  auto first = set_aside_damaged_file(path);
  write_file(path, "again");
  auto second = set_aside_damaged_file(path);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
}

TEST(AtomicFile, FailedWriteLeavesTheOldContent) {
  TempDir dir;
  auto r = write_file_atomically(dir / "no/such/folder/file.json", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, CoreError::os_error_text(ENOENT));
  std::filesystem::create_directory(dir / "target.json");
  write_file(dir / "target.json/inside", "x");  // a folder in the way: the rename fails
  ASSERT_FALSE(write_file_atomically(dir / "target.json", "x").ok());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target.json"});
}

TEST(AtomicFile, ReadModifyWriteIsSerialised) {
  TempDir dir;
  const std::string path = dir / "counter";
  write_file(path, "0");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        LockedFile file(path);
        int value = std::stoi(**file.read());
        ASSERT_TRUE(file.write(std::to_string(value + 1)).ok());
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(read_file(path), "200");
}

// Processes each adding to one counter lose nothing: one read-modify-write at a time.
TEST(AtomicFile, ReadModifyWriteIsSerialisedBetweenProcesses) {
  TempDir dir;
  const std::string path = dir / "counter";
  write_file(path, "0");
  auto add = [&path](int times) {
    for (int i = 0; i < times; ++i) {
      LockedFile file(path);
      auto text = file.read();
      if (!text.ok() || !*text || !file.write(std::to_string(std::stoi(**text) + 1)).ok()) return false;
    }
    return true;
  };
  std::vector<pid_t> children;
  for (int c = 0; c < 3; ++c) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(add(40) ? 0 : 1);
    children.push_back(child);
  }
  EXPECT_TRUE(add(40));
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(read_file(path), "160");
}

// What stands where the lock should be decides nothing: the content can be read, but a
// write that cannot hold the lock between processes is refused and the file stays as it was.
TEST(AtomicFile, AWriteThatCannotHoldTheLockIsRefused) {
  // what stands at "<name>.lock"; the first, a lock file of ours, lets the write through
  const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
      {"a lock file", [](const std::string& at) { write_file(at, ""); }},
      {"a folder", [](const std::string& at) { std::filesystem::create_directory(at); }},
      {"a link", [](const std::string& at) { std::filesystem::create_symlink(at + ".elsewhere", at); }},
      {"a pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& [shape, make] : cases) {
    SCOPED_TRACE(shape);
    TempDir dir;
    const std::string path = dir / "state.json";
    write_file(path, "old");
    make(path + ".lock");
    LockedFile file(path);
    auto text = file.read();
    ASSERT_TRUE(text.ok() && *text);
    EXPECT_EQ(**text, "old");
    auto written = file.write("new");
    if (std::string_view(shape) == "a lock file") {
      EXPECT_TRUE(written.ok());
      EXPECT_EQ(read_file(path), "new");
      continue;
    }
    EXPECT_FALSE(written.ok());
    if (written.ok()) continue;
    EXPECT_NE(written.error().text.find(path + ".lock: "), std::string::npos) << written.error().text;
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
  }
}

// The process id of a child that has already ended (and been reaped).
pid_t ended_process() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(AtomicFile, TemporaryFilesOfEndedWritersGoAtTheNextSave) {
  TempDir dir;
  const std::string path = dir / "history.json";
  const std::string dead = "history.json.tmp-" + std::to_string(ended_process()) + "-3";
  const std::string alive = "history.json.tmp-" + std::to_string(::getppid()) + "-1";
  const std::string other = "other.json.tmp-" + std::to_string(ended_process()) + "-1";
  for (const auto& name : {dead, alive, other, std::string("history.json.tmp-x-1")}) write_file(dir / name, "half");
  {
    LockedFile file(path);
    ASSERT_TRUE(file.write("{}").ok());
  }
  auto names = names_in(dir.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), dead), 0);
  for (const auto& kept : {alive, other, std::string("history.json.tmp-x-1"), std::string("history.json")})
    EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
}

TEST(AtomicFile, ContentWrittenInPiecesIsWholeAndAFailedPieceKeepsTheOldContent) {
  TempDir dir;
  const std::string path = dir / "history.json";
  // A few MB, in records of uneven lengths, so that pieces end anywhere.
  std::string expected;
  auto produce = [&expected](PieceWriter& out) {
    std::string all;
    for (int i = 0; i < 40000; ++i) {
      std::string record = std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
      out.text() += record;
      all += record;
      out.piece_done();
    }
    expected = std::move(all);
  };
  {
    LockedFile file(path);
    ASSERT_TRUE(file.write_pieces(produce).ok());
  }
  ASSERT_GT(expected.size(), 2u << 20);
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"history.json"});

  // A disk that fills up after the first pieces (here a file size limit, in a child of its
  // own): the write fails, the old content stays and no temporary file is left.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    LockedFile file(path);
    auto written = file.write_pieces([](PieceWriter& out) {
      for (int i = 0; i < 4000; ++i) {
        out.text() += std::string(1000, 'y');
        out.piece_done();
      }
    });
    ::_exit(written.ok() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"history.json"});
}

TEST(AtomicFile, TheLockHoldsBetweenProcesses) {
  TempDir dir;
  const std::string path = dir / "state.json";
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  // Forked before anything is locked here, so the child is a separate process in all but name.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    (void)!::read(go[0], &c, 1);
    (void)!::write(ready[1], "x", 1);
    LockedFile file(path);  // waits for the parent's lock
    auto text = file.read();
    ::_exit(text.ok() && *text && **text == "parent" ? 0 : 1);
  }
  auto lock = std::make_unique<LockedFile>(path);
  (void)!::write(go[1], "x", 1);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the child now waits on the lock
  ASSERT_TRUE(lock->write("parent").ok());
  lock.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace nimbra
