#include "engine/core/app_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/testing/fixture.h"
#include "engine/core/atomic_file.h"

namespace nimbra {
namespace {

TEST(AppDataDir, IsCreatedUnderTheHomeFolderAndFoundAgain) {
  testing::TempHome home;
  auto first = app_data_dir();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, home / "Library/Application Support/Nimbra Pro");
  EXPECT_TRUE(std::filesystem::is_directory(*first));
  auto second = app_data_dir();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
}

TEST(AppDataDir, FolderThatCannotBeMadeIsAnIoError) {
  testing::TempHome home;
  testing::write_file(home / "Library", "a file where the folder belongs");
  auto dir = app_data_dir();
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().kind, CoreError::Kind::Io);
}

// A link anywhere on the way to the folder: no state is written where it leads, whether the
// link is there when the folder is asked for or put there between that and the write.
TEST(AppDataDir, StateIsNeverWrittenThroughALink) {
  testing::TempHome home;
  testing::TempDir outside;
  for (const char* linked : {"Library", "Library/Application Support", "Library/Application Support/Nimbra Pro"}) {
    SCOPED_TRACE(linked);
    std::filesystem::remove_all(home / "Library");
    testing::make_dirs(std::filesystem::path(home / linked).parent_path().string());
    ASSERT_EQ(::symlink(outside.path().c_str(), (home / linked).c_str()), 0);
    EXPECT_FALSE(app_data_dir().ok());
    const std::string file = home / "Library/Application Support/Nimbra Pro/whitelist.json";
    EXPECT_FALSE(write_state_file(file, "{}").ok());
    EXPECT_FALSE(write_file_atomically(file, "{}").ok());
    LockedFile locked(file);
    EXPECT_FALSE(locked.write("{}").ok());
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  }
  // The folder made for real after all: state goes there.
  std::filesystem::remove_all(home / "Library");
  auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_TRUE(write_state_file(*dir + "/whitelist.json", "{}").ok());
  EXPECT_EQ(testing::read_file(*dir + "/whitelist.json"), "{}");
}

}  // namespace
}  // namespace nimbra
