/*
 * Tests the update archive in two ways. plan_unpack gets hand-built entry lists: one shaped like a
 * normal bundle that must pass, and a table of escaping or malformed lists that must each fail
 * with an exact message. Archives built with make_tar_gz then go through list_archive, plan_unpack
 * and unpack_archive into a temporary folder, and the files, modes, links and inode found on disk
 * are checked. Last, input that cannot be read must fail with the "cannot be read" prefix.
 */
#include "host/commands/updater_archive.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/testing/fixture.h"
#include "host/commands/testing/update_fixtures.h"

namespace nimbra::host {
namespace {

using testing::make_tar_gz;
using testing::TarEntry;
using testing::TempDir;

// These helpers give each kind its usual mode. A hard link's target is a stored path and includes
// the top folder.
ArchiveEntry file(std::string path) { return {std::move(path), EntryKind::file, {}, 0644}; }
ArchiveEntry dir(std::string path) { return {std::move(path), EntryKind::directory, {}, 0755}; }
ArchiveEntry link(std::string path, std::string target) { return {std::move(path), EntryKind::symlink, std::move(target), 0777}; }
ArchiveEntry hard(std::string path, std::string target) { return {std::move(path), EntryKind::hardlink, std::move(target), 0644}; }

// The trailing slash makes kApp + "x" an entry below the bundle, while kApp alone is the top
// folder's own entry.
const std::string kApp = "Nimbra Pro.app/";

// A bundle's usual shape: relative links that stay inside, framework-style.
TEST(UpdaterArchive, PlansANormalBundle) {
  // The links cover the accepted cases. Web's link passes through the Current link to A. The
  // icon's link climbs to the bundle folder and comes back down through "."; its target is not in
  // the archive, but only escaping is checked. "root" lands exactly on the bundle folder.
  std::vector<ArchiveEntry> entries = {
      dir("./"),
      dir(kApp),
      dir(kApp + "Contents/"),
      file(kApp + "Contents/MacOS/nimbra-pro"),
      file(kApp + "Contents/Frameworks/Web.framework/Versions/A/Web"),
      link(kApp + "Contents/Frameworks/Web.framework/Versions/Current", "A"),
      link(kApp + "Contents/Frameworks/Web.framework/Web", "Versions/Current/Web"),
      link(kApp + "Contents/Resources/icon.icns", "../../Contents/./Resources/app.icns"),
      link(kApp + "Contents/Resources/self", "."),
      link(kApp + "Contents/Resources/root", "../.."),
      hard(kApp + "Contents/MacOS/helper", kApp + "Contents/MacOS/nimbra-pro"),
      dir(kApp + "Contents/"),  // a folder given twice is harmless
  };
  auto plan = plan_unpack(entries);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->top, "Nimbra Pro.app");
  // The mode comes from dir(kApp) and not from "./", whose path has no components.
  EXPECT_EQ(plan->top_mode, 0755u);
  ASSERT_EQ(plan->entries.size(), entries.size());
  // Both "./" and the top folder's own entry map to the bundle folder, "".
  EXPECT_EQ(plan->entries[0].path, "");
  EXPECT_EQ(plan->entries[1].path, "");
  EXPECT_EQ(plan->entries[3].path, "Contents/MacOS/nimbra-pro");
  EXPECT_EQ(plan->entries[6].link, "Versions/Current/Web");
  // The hard link target is stored with the top folder but planned relative to the bundle.
  EXPECT_EQ(plan->entries[10].link, "Contents/MacOS/nimbra-pro");
}

// One escaping entry refuses the whole archive.
TEST(UpdaterArchive, RefusesEntriesThatLeaveTheBundle) {
  // Each case holds one bad list and the exact message it must give. In "link loop" the message
  // names x because x is checked first.
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    std::string error;
  };
  const std::string out = "the update archive has an entry outside the application folder: ";
  Case cases[] = {
      {"dot-dot entry", {file(kApp + "a"), file(kApp + "../evil")}, out + kApp + "../evil"},
      {"dot-dot at the top", {file("../Nimbra Pro.app/a")}, out + "../Nimbra Pro.app/a"},
      {"dot-dot in the middle", {file(kApp + "Contents/../../x")}, out + kApp + "Contents/../../x"},
      {"absolute entry", {file("/etc/passwd")}, out + "/etc/passwd"},
      {"absolute link target", {link(kApp + "Contents/l", "/etc")}, out + kApp + "Contents/l -> /etc"},
      {"link climbing out", {link(kApp + "Contents/l", "../../x")}, out + kApp + "Contents/l -> ../../x"},
      {"link to the bundle's parent", {link(kApp + "up", "..")}, out + kApp + "up -> .."},
      {"link out through another link",
       {link(kApp + "a/b", ".."), link(kApp + "a/c", "b/..")},
       out + kApp + "a/c -> b/.."},
      {"link loop", {link(kApp + "x", "y"), link(kApp + "y", "x/z")}, out + kApp + "x -> y"},
      {"hard link out", {file(kApp + "a"), hard(kApp + "b", "../etc/passwd")},
       out + kApp + "b => ../etc/passwd"},
      {"hard link to another top", {file(kApp + "a"), hard(kApp + "b", "Other.app/a")},
       out + kApp + "b => Other.app/a"},
      {"hard link to nothing", {hard(kApp + "b", kApp + "a"), file(kApp + "a")},
       "the update archive has a hard link to a file it does not hold before it: " + kApp + "b"},
      {"entry below a link", {link(kApp + "Contents/lib", "."), file(kApp + "Contents/lib/x")},
       "the update archive has an entry below the symbolic link Nimbra Pro.app/Contents/lib"},
      {"entry below a later link", {file(kApp + "d/x"), link(kApp + "d", "e")},
       "the update archive has an entry below the symbolic link Nimbra Pro.app/d"},
      {"second top folder", {file(kApp + "a"), file("Other.app/b")},
       "the update archive must hold the application bundle as its only top-level folder"},
      {"top is a file", {file("Nimbra Pro.app")}, "the update archive's top-level item is not a folder"},
      {"special file", {dir(kApp), {kApp + "fifo", EntryKind::other, {}, 0644}},
       "the update archive holds a special file: " + kApp + "fifo"},
      {"same path twice", {file(kApp + "a"), link(kApp + "a", "b")}, "the update archive holds " + kApp + "a twice"},
      {"empty", {}, "the update archive is empty"},
  };
  // Every case is checked, and its name tags any failure.
  for (const Case& c : cases) {
    auto plan = plan_unpack(c.entries);
    ASSERT_FALSE(plan) << c.name;
    EXPECT_EQ(plan.error(), c.error) << c.name;
  }
}

// unpack_archive needs an absolute folder with no symbolic link in its path, and realpath gives
// that; if realpath fails, the path is used as given.
std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? buf : path;
}

TEST(UpdaterArchive, UnpacksFilesFoldersAndLinks) {
  std::string bytes = make_tar_gz({
      {kApp, 'd', "", 0755},
      {kApp + "Contents/MacOS/nimbra-pro", 'f', "#!/bin/sh\necho new\n", 0755},
      {kApp + "Contents/Resources/a.txt", 'f', "resource", 0644},
      {kApp + "Contents/Resources/current", 'l', "a.txt"},
      {kApp + "Contents/MacOS/helper", 'h', kApp + "Contents/MacOS/nimbra-pro"},
      {kApp + "Contents/empty", 'd', "", 0700},
  });
  auto entries = list_archive(bytes);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 6u);
  // Entries 3 and 4 were built as a symlink and a hard link, so the listing must report those
  // kinds.
  EXPECT_EQ((*entries)[3].kind, EntryKind::symlink);
  EXPECT_EQ((*entries)[4].kind, EntryKind::hardlink);
  auto plan = plan_unpack(*entries);
  ASSERT_TRUE(plan) << plan.error();

  TempDir tmp;
  std::string folder = canonical(tmp.path());
  auto done = unpack_archive(bytes, *plan, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(testing::read_file(folder + "/Contents/MacOS/nimbra-pro"), "#!/bin/sh\necho new\n");
  // Reading through the symlink "current" reaches a.txt's content.
  EXPECT_EQ(testing::read_file(folder + "/Contents/Resources/current"), "resource");
  struct stat st, helper;
  ASSERT_EQ(::stat((folder + "/Contents/MacOS/nimbra-pro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((folder + "/Contents/MacOS/helper").c_str(), &helper), 0);
  // The same inode shows that helper was written as a hard link and not as a copy.
  EXPECT_EQ(helper.st_ino, st.st_ino);
  // lstat checks the folder itself and sees that its 0700 mode was kept.
  ASSERT_EQ(::lstat((folder + "/Contents/empty").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // readlink does not add a terminator, so a zeroed buffer read one byte short stays terminated.
  char target[64] = {0};
  ASSERT_GT(::readlink((folder + "/Contents/Resources/current").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "a.txt");
}

TEST(UpdaterArchive, ReportsWhatItCannotRead) {
  // Plain text and empty input must both fail, and the message must start with the fixed prefix.
  for (const std::string& bad : {std::string("not an archive at all"), std::string()}) {
    auto entries = list_archive(bad);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().rfind("the update archive cannot be read: ", 0), 0u) << entries.error();
  }
  // 200 000 bytes of data stretch the archive, and cutting the compressed bytes in half must make
  // the listing fail.
  std::string bytes = make_tar_gz({{kApp + "a", 'f', std::string(200'000, 'z')}, {kApp + "b", 'f', "b"}});
  EXPECT_FALSE(list_archive(bytes.substr(0, bytes.size() / 2)));
}

}  // namespace
}  // namespace nimbra::host
