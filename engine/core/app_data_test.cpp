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

TEST(NowMillis, Table) {
  using namespace std::chrono;
  const std::pair<system_clock::time_point, std::uint64_t> cases[] = {
      {system_clock::time_point{}, 0},
      {system_clock::time_point{milliseconds(1'700'000'000'123)}, 1'700'000'000'123},
      {system_clock::time_point{microseconds(1'999)}, 1},
      {system_clock::time_point{seconds(-5)}, 0},
  };
  for (auto [t, want] : cases) EXPECT_EQ(millis_since_epoch(t), want);
  EXPECT_GT(now_millis(), 1'600'000'000'000u);
}

}  // namespace
}  // namespace nimbra
