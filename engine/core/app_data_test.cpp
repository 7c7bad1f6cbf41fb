#include "engine/core/app_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/fixture.h"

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

}  // namespace
}  // namespace nimbra
