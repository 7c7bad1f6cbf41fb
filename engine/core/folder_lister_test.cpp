/*
 * Exercises FolderLister on real temporary trees: one child of each type, metadata read on
 * request, roots and children refused when they are links or no folders, a folder used after its
 * listing ends or after it is moved away, a folder without read permission, a listing cut short by
 * a read hook, names that are not valid UTF-8, and a moved lister. Cases build their trees with
 * the fixture's TempDir, make_dirs and write_file.
 */
#include "engine/core/folder_lister.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/fixture.h"
#include "engine/core/paths.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::TempDir;
using testing::make_dirs;
using testing::write_file;

using Seen = std::vector<std::pair<std::string, EntryKind>>;

// Sorting by name, then kind, makes comparisons independent of the order the file system lists in.
Seen list_all(FolderLister& dir) {
  Seen seen;
  while (const FolderEntry* e = dir.next()) seen.emplace_back(std::string(e->name), e->kind);
  std::sort(seen.begin(), seen.end());
  return seen;
}

// A folder with one child of every type; links point at a file and a folder beside it.
void make_every_type(const TempDir& dir) {
  write_file(dir / "tree/file", "x");
  make_dirs(dir / "tree/sub");
  write_file(dir / "tree/sub/inner", "y");
  write_file(dir / "elsewhere/other", "z");
  ASSERT_EQ(::symlink((dir / "tree/file").c_str(), (dir / "tree/link_file").c_str()), 0);
  // link_dir leads outside tree, so following it would show "other" instead of tree's own
  // children.
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "tree/link_dir").c_str()), 0);
  // The FIFO is only listed, never opened, so it shows as Other without blocking.
  ASSERT_EQ(::mkfifo((dir / "tree/fifo").c_str(), 0600), 0);
}

TEST(FolderLister, YieldsEachChildWithItsOwnTypeAndNoDots) {
  TempDir dir;
  make_every_type(dir);
  FolderLister tree = FolderLister::open(dir / "tree");
  ASSERT_TRUE(tree) << tree.error();
  // The links come back as Link, not File or Folder: the listing reports each entry itself, never
  // what it points to.
  EXPECT_EQ(list_all(tree), (Seen{{"fifo", EntryKind::Other},
                                  {"file", EntryKind::File},
                                  {"link_dir", EntryKind::Link},
                                  {"link_file", EntryKind::Link},
                                  {"sub", EntryKind::Folder}}));
  // After the end, further calls keep returning nullptr and error() stays 0.
  EXPECT_EQ(tree.next(), nullptr);
  EXPECT_EQ(tree.error(), 0);
}

TEST(FolderLister, StatDescribesTheEntryItselfOnlyWhenAsked) {
  TempDir dir;
  make_every_type(dir);
  FolderLister tree = FolderLister::open(dir / "tree");
  int checked = 0;
  while (const FolderEntry* e = tree.next()) {
    // stat() is asked for every entry, including those whose type the listing already gave.
    const struct stat* st = tree.stat();
    ASSERT_NE(st, nullptr) << e->name;
    if (e->name == "link_dir") {
      EXPECT_TRUE(S_ISLNK(st->st_mode));
    } else if (e->name == "file") {
      EXPECT_EQ(st->st_size, 1);
    } else if (e->name == "sub") {
      EXPECT_TRUE(S_ISDIR(st->st_mode));
    }
    ++checked;
  }
  // Five: fifo, file, link_dir, link_file and sub, with no dots.
  EXPECT_EQ(checked, 5);
  errno = 0;
  // Once the listing is done stat() has nothing to describe and fails with EBADF.
  EXPECT_EQ(tree.stat(), nullptr);  // no current entry once the listing is done
  EXPECT_NE(errno, 0);
}

TEST(FolderLister, OpenRefusesWhatIsNoFolderAndFollowsARootLinkOnlyWhenAllowed) {
  TempDir dir;
  make_every_type(dir);
  // A link refused by O_NOFOLLOW fails with ENOTDIR on Linux, ELOOP elsewhere.
  constexpr int kLink = -1;
  struct Case {
    std::string path;
    RootLink link;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {dir / "tree", RootLink::Refuse, 0},
      {dir / "tree/link_dir", RootLink::Refuse, kLink},
      {dir / "tree/link_dir", RootLink::Follow, 0},
      {dir / "tree/link_file", RootLink::Follow, ENOTDIR},
      {dir / "tree/file", RootLink::Refuse, ENOTDIR},
      {dir / "missing", RootLink::Refuse, ENOENT},
  };
  for (const auto& c : cases) {
    FolderLister l = FolderLister::open(c.path, c.link);
    EXPECT_EQ(l.is_open(), c.error == 0) << c.path;
    if (c.error == kLink) {
      EXPECT_TRUE(l.error() == ENOTDIR || l.error() == ELOOP) << c.path << " " << l.error();
    } else {
      EXPECT_EQ(l.error(), c.error) << c.path;
    }
    if (!l) {
      // A failed open gives an empty listing instead of an error from next().
      EXPECT_EQ(l.next(), nullptr) << c.path;
    }
  }
  FolderLister followed = FolderLister::open(dir / "tree/link_dir", RootLink::Follow);
  // Following the root link lists the target's own child.
  EXPECT_EQ(list_all(followed), (Seen{{"other", EntryKind::File}}));
}

TEST(FolderLister, ChildrenOpenRelativeToTheOpenFolderAndNeverThroughALink) {
  TempDir dir;
  make_every_type(dir);
  FolderLister tree = FolderLister::open(dir / "tree");
  ASSERT_TRUE(tree);
  // The folder moves and another takes its path: the open folder is still the one used.
  ASSERT_EQ(::rename((dir / "tree").c_str(), (dir / "moved").c_str()), 0);
  write_file(dir / "tree/sub/impostor", "!");
  FolderLister sub = tree.open_child("sub");
  ASSERT_TRUE(sub) << sub.error();
  EXPECT_EQ(list_all(sub), (Seen{{"inner", EntryKind::File}}));

  FolderLister through_link = tree.open_child("link_dir");
  // Children are opened with O_NOFOLLOW, so a link to a folder fails even though a root may follow
  // one.
  EXPECT_FALSE(through_link);
  EXPECT_TRUE(through_link.error() == ENOTDIR || through_link.error() == ELOOP) << through_link.error();
  EXPECT_EQ(tree.open_child("file").error(), ENOTDIR);
}

TEST(FolderLister, AfterTheListingEndsTheFolderStaysOpenForActsRelativeToIt) {
  TempDir dir;
  write_file(dir / "box/a", "1");
  write_file(dir / "box/b", "2");
  FolderLister box = FolderLister::open(dir / "box");
  std::vector<std::string> names;
  while (const FolderEntry* e = box.next()) names.emplace_back(e->name);
  box.close_listing();
  EXPECT_EQ(box.next(), nullptr);
  // Each unlinkat works through the descriptor close_listing kept.
  for (const auto& n : names) EXPECT_EQ(::unlinkat(box.fd(), n.c_str(), 0), 0) << n;
  FolderLister again = FolderLister::open(dir / "box");
  // Reopening by path shows the folder is now empty.
  EXPECT_EQ(again.next(), nullptr);
  EXPECT_EQ(names.size(), 2u);
}

TEST(FolderLister, UnreadableFolderFailsToOpenWithItsError) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  make_dirs(dir / "closed");
  ::chmod((dir / "closed").c_str(), 0);
  std::string got = testing::run_unprivileged([&] {
    FolderLister l = FolderLister::open(dir / "closed");
    return std::to_string(l.is_open()) + " " + std::to_string(l.error());
  });
  EXPECT_EQ(got, "0 " + std::to_string(EACCES));
  ::chmod((dir / "closed").c_str(), 0755);
}

// A listing cut short after some entries (a disk failing midway) ends with the error, so
// no caller takes what it gave for the whole folder; and it never gives its last entry, so
// a caller that drops the error loses some.
TEST(FolderLister, AListingCutShortMidwayEndsWithItsError) {
  struct CutShort : reads::ReadHook {
    std::string folder;
    int on_read(reads::Read read, const std::string& path) override {
      // Only list_more on this folder fails, so opening and the first list check pass.
      return read == reads::Read::list_more && path == folder ? EIO : 0;
    }
  };
  // Three or two entries give one, one or none give zero, and each case ends with EIO, even the
  // empty folder.
  for (const auto& [names, expected] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"a", "b", "c"}, 1}, {{"a", "b"}, 1}, {{"a"}, 0}, {{}, 0}}) {
    testing::TempDir dir;
    for (const auto& name : names) testing::write_file(dir / name, "");
    CutShort hook;
    // The hook compares paths as given to it, so the folder is matched by its canonical path.
    hook.folder = canonical_path(dir.path()).value();
    FolderLister lister = FolderLister::open(dir.path());
    // Set after the open, so only the listing meets the hook.
    reads::set_read_hook_for_tests(&hook);
    int given = 0;
    while (lister.next()) ++given;
    reads::set_read_hook_for_tests(nullptr);
    EXPECT_EQ(given, expected) << names.size() << " entries";
    EXPECT_EQ(lister.error(), EIO) << names.size() << " entries";
  }
}

TEST(FolderLister, NamesThatAreNotUtf8ComeAsBytes) {
  TempDir dir;
  // Names are compared byte for byte, so nothing on the way may convert them.
  write_file(dir / "odd/caf\xe9", "x");
  make_dirs(dir / "odd/\xc3(");
  FolderLister odd = FolderLister::open(dir / "odd");
  EXPECT_EQ(list_all(odd), (Seen{{"caf\xe9", EntryKind::File}, {"\xc3(", EntryKind::Folder}}));
}

TEST(FolderLister, MovedListerKeepsItsPlace) {
  TempDir dir;
  write_file(dir / "m/one", "1");
  write_file(dir / "m/two", "2");
  FolderLister first = FolderLister::open(dir / "m");
  const FolderEntry* e = first.next();
  ASSERT_NE(e, nullptr);
  std::string seen_first(e->name);
  // The moved-from lister is closed; the moved one continues after the first entry, giving the
  // other file and then nullptr.
  FolderLister second = std::move(first);
  EXPECT_FALSE(first.is_open());
  const FolderEntry* rest = second.next();
  ASSERT_NE(rest, nullptr);
  EXPECT_NE(std::string(rest->name), seen_first);
  EXPECT_EQ(second.next(), nullptr);
}

}  // namespace
}  // namespace nimbra
