#include "engine/core/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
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

}  // namespace
}  // namespace nimbra
