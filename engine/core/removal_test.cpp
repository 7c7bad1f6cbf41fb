/*
 * Tests for permanent removal. Each test builds a tree in a temporary folder with the fixture's
 * helpers, then calls remove_path_permanently or remove_entry_permanently_at. It then checks,
 * through lstat and read_file, what is gone and what must survive outside the tree. The last test
 * also compares the space measured before a removal with the tally the removal itself counts.
 */
#include "engine/core/removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::TempDir;
using testing::make_dirs;
using testing::write_file;

// Uses lstat, so a link counts by itself and its target is never consulted; a link whose target
// survives can still be reported as gone.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Links to an outside folder and an outside file, plus a FIFO, sit inside the tree: each must be
// unlinked as an entry, never entered or opened, so outside/keep keeps its content.
TEST(RemovePathPermanently, RemovesTreeWithoutFollowingLinks) {
  TempDir dir;
  write_file(dir / "outside/keep", "precious");
  write_file(dir / "tree/a/b/file", "x");
  write_file(dir / "tree/top", "y");
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "tree/a/link_dir").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "outside/keep").c_str(), (dir / "tree/link_file").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "tree/a/fifo").c_str(), 0600), 0);
  ASSERT_TRUE(remove_path_permanently(dir / "tree").ok());
  EXPECT_FALSE(exists(dir / "tree"));
  EXPECT_EQ(testing::read_file(dir / "outside/keep"), "precious");
}

TEST(RemovePathPermanently, LinkToFolderGoesButTheFolderStays) {
  TempDir dir;
  write_file(dir / "target/keep", "k");
  // "link/" checks that trailing separators are stripped, so lstat sees the link and not the
  // folder it names; the link is remade on each pass because the previous pass removed it.
  for (const char* given : {"link", "link/"}) {
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_TRUE(remove_path_permanently(dir / given).ok()) << given;
    EXPECT_FALSE(exists(dir / "link")) << given;
    EXPECT_TRUE(exists(dir / "target/keep")) << given;
  }
}

TEST(RemovePathPermanently, SingleFileAndMissingPath) {
  TempDir dir;
  write_file(dir / "f", "x");
  EXPECT_TRUE(remove_path_permanently(dir / "f").ok());
  EXPECT_FALSE(exists(dir / "f"));
  // The path is already gone, so the first lstat fails and its ENOENT becomes an Io error whose
  // text carries the system's error number.
  auto missing = remove_path_permanently(dir / "f");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, CoreError::Kind::Io);
  EXPECT_EQ(missing.error().text, CoreError::os_error_text(ENOENT));
  EXPECT_NE(missing.error().text.find("(os error 2)"), std::string::npos);
}

// Permission checks are what stop the removal here, and a privileged process would bypass them,
// hence the unprivileged run; unlinking inner fails with EACCES, which ends the walk before
// anything else goes.
TEST(RemovePathPermanently, FirstFailureStopsAndIsReported) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string root = dir / "tree";
  write_file(root + "/locked/inner", "x");
  ::chmod(root.c_str(), 0777);
  ::chmod((root + "/locked").c_str(), 0555);  // its entries cannot be unlinked
  std::string got = testing::run_unprivileged([&] {
    auto r = remove_path_permanently(root);
    return r.ok() ? std::string("ok") : r.error().text;
  });
  EXPECT_EQ(got, CoreError::os_error_text(EACCES));
  EXPECT_TRUE(exists(root + "/locked/inner"));
  ::chmod((root + "/locked").c_str(), 0755);
}

// 400 nested folders: empty_folder keeps its own stack of frames and closes each listing after
// reading it, so depth costs one open folder per level and no call-stack recursion.
TEST(RemovePathPermanently, DeepTreeNeedsNoRecursion) {
  TempDir dir;
  std::string path = dir / "deep";
  for (int i = 0; i < 400; ++i) path += "/d";
  make_dirs(path);
  write_file(path + "/leaf", "x");
  ASSERT_TRUE(remove_path_permanently(dir / "deep").ok());
  EXPECT_FALSE(exists(dir / "deep"));
}

// The names hold arbitrary bytes and are handed to the system as they are, with no text conversion
// along the way.
TEST(RemovePathPermanently, NamesThatAreNotUtf8AreRemovedAsBytes) {
  TempDir dir;
  const std::string root = dir / "odd\xff";
  write_file(root + "/caf\xe9", "x");
  write_file(root + "/\xc3(/inner", "x");
  ASSERT_TRUE(remove_path_permanently(root).ok());
  EXPECT_FALSE(exists(root));
}

// Relative to a held folder: the folder is what was checked, so swapping its path for a
// link afterwards changes nothing about what goes.
TEST(RemoveEntryPermanentlyAt, ActsInTheHeldFolderEvenWhenItsPathNowLeadsElsewhere) {
  TempDir dir;
  write_file(dir / "held/tree/a/file", "x");
  write_file(dir / "held/single", "s");
  write_file(dir / "sentinel/tree/keep", "precious");
  write_file(dir / "sentinel/single", "precious");
  // The descriptor is taken before the folder is renamed and its old path is pointed at sentinel,
  // so every removal below must act on moved-away.
  int held = ::open((dir / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::rename((dir / "held").c_str(), (dir / "moved-away").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "sentinel").c_str(), (dir / "held").c_str()), 0);
  EXPECT_TRUE(remove_entry_permanently_at(held, "tree").ok());
  EXPECT_TRUE(remove_entry_permanently_at(held, "single").ok());
  auto missing = remove_entry_permanently_at(held, "single");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, CoreError::os_error_text(ENOENT));
  // Each of these names is refused with EINVAL before the folder is touched.
  for (const char* bad : {"", ".", "..", "tree/a"}) EXPECT_FALSE(remove_entry_permanently_at(held, bad).ok()) << bad;
  ::close(held);
  EXPECT_FALSE(exists(dir / "moved-away/tree"));
  EXPECT_FALSE(exists(dir / "moved-away/single"));
  EXPECT_EQ(testing::read_file(dir / "sentinel/tree/keep"), "precious");
  EXPECT_EQ(testing::read_file(dir / "sentinel/single"), "precious");
}

// A file's data goes with its last link: removing a hard link to a file kept elsewhere
// frees nothing, and a file linked twice inside what goes is freed once. The measure taken
// before a removal is what the removal then counts.
TEST(RemoveEntryPermanentlyAt, CountsOnlyTheSpaceItFrees) {
  // Worked case for "tree": the tree and sub folders, own and twice count; twice-again is twice's
  // second link inside the tree, so the file counts once; sub/linked shares its file with
  // elsewhere/kept, so it counts nothing.
  TempDir dir;
  const std::string data(64 * 1024, 'x');
  write_file(dir / "elsewhere/kept", data);
  write_file(dir / "held/tree/own", data);
  write_file(dir / "held/tree/sub/twice", data);
  write_file(dir / "held/lone", data);
  ASSERT_EQ(::link((dir / "elsewhere/kept").c_str(), (dir / "held/tree/sub/linked").c_str()), 0);
  ASSERT_EQ(::link((dir / "held/tree/sub/twice").c_str(), (dir / "held/tree/twice-again").c_str()), 0);
  ASSERT_EQ(::link((dir / "elsewhere/kept").c_str(), (dir / "held/alias").c_str()), 0);
  auto blocks = [&](const char* rel) {
    struct stat st{};
    EXPECT_EQ(::lstat((dir / rel).c_str(), &st), 0) << rel;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
  };
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"tree", blocks("held/tree") + blocks("held/tree/sub") + blocks("held/tree/own") + blocks("held/tree/sub/twice")},
      {"alias", 0},
      {"lone", blocks("held/lone")},
  };
  int held = ::open((dir / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // Each entry is measured first and then removed, and the tally must equal the measure; alias
  // still counts nothing after tree goes, because kept still holds a link.
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(space_freed_by_removal_at(held, name), want) << name;
    RemovalTally tally;
    ASSERT_TRUE(remove_entry_permanently_at(held, name, &tally).ok()) << name;
    EXPECT_EQ(tally.bytes, want) << name;
  }
  ::close(held);
  EXPECT_EQ(testing::read_file(dir / "elsewhere/kept"), data);
}

}  // namespace
}  // namespace nimbra
