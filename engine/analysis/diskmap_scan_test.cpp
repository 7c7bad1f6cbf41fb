/*
 * Exercises the disk-map walk on real temporary trees, and its pure rules as tables. Expected
 * sizes are read back as allocated blocks × 512 through lstat, the walk's own measure, and
 * expect_sums checks recursively that each size is own bytes plus the children's, with children
 * largest first. Refused reads come from a read hook installed around one scan, or from
 * run_unprivileged with permissions removed. The job's scanned, unreadable and current fields are
 * checked alongside the tree, and resolve_disk_map_root is tested on its own.
 */
#include "engine/analysis/diskmap_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <tuple>

#include "engine/core/paths.h"
#include "base/testing/fixture.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// 1 MiB is above kDiskMapSmallFileBytes (262,144), so a file this large can be kept as a file
// child rather than folded.
constexpr std::uint64_t kMiB = 1 << 20;

// A file with `bytes` allocated on disk (not sparse).
void allocated_file(const std::string& path, std::uint64_t bytes) {
  make_dirs(path.substr(0, path.rfind('/')));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  if (bytes) {
    // Blocks are reserved so st_blocks follows the requested size; expected totals still come from
    // blocks(), never from the requested byte count.
    ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(bytes)), 0);
  }
  ::close(fd);
}

// lstat, so a symlink is measured as the link itself, as the walk measures it.
std::uint64_t blocks(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

const DiskScanNode* child(const DiskScanNode& n, std::string_view name) {
  auto it = std::find_if(n.children.begin(), n.children.end(), [&](const DiskScanNode& c) { return c.name == name; });
  return it == n.children.end() ? nullptr : &*it;
}

// A failed scan is recorded as a test failure and yields an empty node, so the caller's checks
// still run.
DiskScanNode scan(const std::string& root, const std::string& home, const std::vector<std::string>& excluded,
                  DiskMapJob& job) {
  auto r = scan_disk_root(root, home, excluded, job);
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : DiskScanNode{};
}

void expect_sums(const DiskScanNode& n) {
  std::uint64_t sum = n.own;
  for (const auto& c : n.children) {
    sum += c.size;
    expect_sums(c);
  }
  EXPECT_EQ(n.size, sum) << n.name;
  EXPECT_TRUE(std::is_sorted(n.children.begin(), n.children.end(),
                             [](const DiskScanNode& a, const DiskScanNode& b) { return a.size > b.size; }));
}

TEST(DiskMapScan, KeepsThe32LargestFilesAndFoldsTheRest) {
  TempDir dir;
  const std::string root = dir / "f";
  make_dirs(root);
  std::uint64_t all = blocks(root);
  // Forty files of at least 1 MiB could all be kept, but only 32 are: the eight smallest,
  // big0..big7, are folded into the root's own bytes along with the ten 100,000-byte files, which
  // fall below 262,144. Folding moves bytes without losing any, so the root's size still equals
  // every block counted here.
  for (int i = 0; i < 40; ++i) allocated_file(root + "/big" + std::to_string(i), kMiB + 4096 * i);
  for (int i = 0; i < 10; ++i) allocated_file(root + "/small" + std::to_string(i), 100'000);
  for (int i = 0; i < 40; ++i) all += blocks(root + "/big" + std::to_string(i));
  for (int i = 0; i < 10; ++i) all += blocks(root + "/small" + std::to_string(i));

  DiskMapJob job;
  DiskScanNode n = scan(root, dir.path(), {}, job);
  ASSERT_EQ(n.children.size(), 32u);
  EXPECT_EQ(n.size, all);
  for (const auto& c : n.children) EXPECT_FALSE(c.is_dir);
  // The kept ones are the largest: big8 .. big39.
  EXPECT_NE(child(n, "big39"), nullptr);
  EXPECT_NE(child(n, "big8"), nullptr);
  EXPECT_EQ(child(n, "big7"), nullptr);
  // Each of the 50 entries listed in the root counts once, kept or folded.
  EXPECT_EQ(job.scanned.load(), 50u);
  EXPECT_EQ(job.unreadable.load(), 0u);
  expect_sums(n);
}

TEST(DiskMapScan, EntryRolesTable) {
  const dev_t root = 7;
  struct Case {
    DiskEntryMeta meta;
    DiskEntryRole want;
  };
  // 262,144 itself is kept (the test is strictly below), while 261,632, one 512-byte block less,
  // is folded; size never keeps a symlink; a folder on another device or carrying kDatalessFlag is
  // skipped, and another flag bit leaves a same-device folder walked.
  const Case cases[] = {
      {{.bytes = 262'144}, DiskEntryRole::FileChild},
      {{.bytes = 261'632}, DiskEntryRole::Folded},
      {{.bytes = 0}, DiskEntryRole::Folded},
      {{.is_symlink = true, .bytes = 10 * kMiB}, DiskEntryRole::Folded},
      {{.is_dir = true, .bytes = 4096, .device = root}, DiskEntryRole::Subfolder},
      {{.is_dir = true, .bytes = 4096, .device = 8}, DiskEntryRole::Skip},
      {{.is_dir = true, .bytes = 4096, .device = root, .flags = kDatalessFlag}, DiskEntryRole::Skip},
      {{.is_dir = true, .bytes = 4096, .device = root, .flags = 0x20}, DiskEntryRole::Subfolder},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(classify_disk_entry(c.meta, root), c.want) << "case " << i++;
}

TEST(DiskMapScan, SkippedNamesTable) {
  // Only the exact name .Trash and a leading ._ are skipped; the comparison is case-sensitive.
  const std::pair<const char*, bool> cases[] = {
      {".Trash", true}, {"._x", true},     {"._", true},     {".Trashes", false},
      {".trash", false}, {"x._y", false}, {"_.x", false},   {"Trash", false},
  };
  for (auto [name, skip] : cases) EXPECT_EQ(disk_map_skips_name(name), skip) << name;
}

TEST(DiskMapScan, WhitelistExclusionTable) {
  // The trailing slash of Documents/old/ gives the same components as without it, as the
  // {Documents, old} row shows; matching is by whole components from the start, so CachesX, the
  // parent Library and the empty path are not excluded.
  const auto excluded = split_excluded({"Library/Caches", "Documents/old/"});
  struct Case {
    std::vector<std::string> rel;
    bool want;
  };
  const Case cases[] = {
      {{"Library", "Caches"}, true},  {{"Library", "Caches", "x"}, true}, {{"Library", "CachesX"}, false},
      {{"Library"}, false},           {{"Documents", "old"}, true},       {{"Documents", "older"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& s : c.rel) shown += s + "/";
    EXPECT_EQ(disk_map_rel_excluded(c.rel, excluded), c.want) << shown;
  }
}

// Skips on a real tree: each counts in `scanned` and adds nothing to any size.
TEST(DiskMapScan, SkippedEntriesAddNothingButCount) {
  TempHome home;
  const std::string h = home.path();
  allocated_file(h + "/keep/file", kMiB);
  allocated_file(h + "/keep/.Trash/inside", kMiB);
  allocated_file(h + "/keep/._resource", kMiB);
  allocated_file(h + "/.Trash/x", kMiB);
  allocated_file(h + "/Library/Caches/c1", kMiB);
  allocated_file(h + "/Library/CachesX/c2", kMiB);
  allocated_file(h + "/Library/Prefs/p", kMiB);

  struct Case {
    std::string root;
    std::vector<std::string> excluded;
    std::vector<std::string> absent;  // components from the root, "/"-joined
    std::vector<std::string> present;
  };
  // Exclusions stay home-relative, so with Library as the root, Library/Caches removes its child
  // Caches; the last case, with no exclusion, shows Caches/c1 is otherwise found.
  const Case cases[] = {
      {h, {"Library/Caches"}, {".Trash", "keep/.Trash", "keep/._resource", "Library/Caches"},
       {"keep/file", "Library/CachesX/c2", "Library/Prefs/p"}},
      {h + "/Library", {"Library/Caches"}, {"Caches"}, {"CachesX", "Prefs"}},
      {h + "/Library", {"Library/Caches/"}, {"Caches"}, {"CachesX", "Prefs"}},
      {h + "/Library", {}, {}, {"Caches/c1", "CachesX", "Prefs"}},
  };
  for (const auto& c : cases) {
    DiskMapJob job;
    DiskScanNode n = scan(c.root, h, c.excluded, job);
    expect_sums(n);
    // Follows the /-separated components from the scan's root through child(); the loop ends once
    // i passes the last component, and any missing step yields null.
    auto find = [&](const std::string& rel) {
      const DiskScanNode* at = &n;
      std::size_t i = 0;
      while (at && i <= rel.size()) {
        std::size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        at = child(*at, rel.substr(i, j - i));
        i = j + 1;
      }
      return at;
    };
    for (const auto& rel : c.absent) EXPECT_EQ(find(rel), nullptr) << c.root << " " << rel;
    for (const auto& rel : c.present) EXPECT_NE(find(rel), nullptr) << c.root << " " << rel;
  }

  // The home map: sizes hold exactly the entries not skipped.
  DiskMapJob job;
  // Home lists 3 entries, keep 3, Library 3, CachesX and Prefs 1 each: 3 + 3 + 3 + 1 + 1 = 11;
  // Caches and both .Trash folders are never entered, so c1 and x are not counted.
  DiskScanNode n = scan(h, h, {"Library/Caches"}, job);
  // Neither .Trash folder, ._resource, nor the excluded Caches with c1 adds anything.
  std::uint64_t want = blocks(h) + blocks(h + "/keep") + blocks(h + "/keep/file") + blocks(h + "/Library") +
                       blocks(h + "/Library/CachesX") + blocks(h + "/Library/CachesX/c2") +
                       blocks(h + "/Library/Prefs") + blocks(h + "/Library/Prefs/p");
  EXPECT_EQ(n.size, want);
  // Every entry listed counts, skipped or not: keep, file, .Trash(home), ._resource,
  // .Trash(keep), Library, Caches, CachesX, c2, Prefs, p.
  EXPECT_EQ(job.scanned.load(), 11u);
}

TEST(DiskMapScan, ExcludedRootShowsOnlyItsOwnBytes) {
  TempHome home;
  allocated_file(home / "Library/Caches/c1", kMiB);
  DiskMapJob job;
  // With the root itself under an exclusion every entry is dropped: c1 is listed, so scanned is 1,
  // yet the size is the folder's own blocks alone.
  DiskScanNode n = scan(home / "Library/Caches", home.path(), {"Library/Caches"}, job);
  EXPECT_TRUE(n.children.empty());
  EXPECT_EQ(n.size, blocks(home / "Library/Caches"));
  EXPECT_EQ(job.scanned.load(), 1u);
}

TEST(DiskMapScan, SymlinksAreFoldedNeverFollowed) {
  TempDir dir;
  const std::string root = dir / "r";
  allocated_file(root + "/target/big", 2 * kMiB);
  ASSERT_EQ(::symlink((root + "/target").c_str(), (root + "/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/target/big").c_str(), (root + "/filelink").c_str()), 0);
  DiskMapJob job;
  DiskScanNode n = scan(root, dir.path(), {}, job);
  EXPECT_EQ(child(n, "dirlink"), nullptr);
  EXPECT_EQ(child(n, "filelink"), nullptr);
  // Neither link becomes a child, and the target is counted once through its folder; each link
  // adds only its own blocks, possibly zero, to the root.
  EXPECT_EQ(n.size, blocks(root) + blocks(root + "/target") + blocks(root + "/target/big") +
                        blocks(root + "/dirlink") + blocks(root + "/filelink"));
}

TEST(DiskMapScan, UnlistableFolderIsDeniedAndCounted) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string root = dir / "r";
  allocated_file(root + "/open/f", kMiB);
  make_dirs(root + "/closed");
  ::chmod(root.c_str(), 0755);
  ::chmod((root + "/open").c_str(), 0755);
  ::chmod((root + "/open/f").c_str(), 0644);
  ::chmod((root + "/closed").c_str(), 0);
  // Run without privileges so the mode-0 folder really refuses listing; the expected text reads:
  // closed is a denied folder, open is not denied, one unreadable folder, and the size still holds
  // closed's own blocks taken from its parent's listing.
  std::string got = testing::run_unprivileged([&] {
    DiskMapJob job;
    auto n = scan_disk_root(root, dir.path(), {}, job);
    if (!n) return std::string("error");
    const DiskScanNode* closed = child(*n, "closed");
    const DiskScanNode* open = child(*n, "open");
    return std::to_string(closed && closed->denied && closed->is_dir) + " " + std::to_string(open && !open->denied) +
           " " + std::to_string(job.unreadable.load()) + " " + std::to_string(n->size);
  });
  const std::uint64_t want = blocks(root) + blocks(root + "/open") + blocks(root + "/open/f") + blocks(root + "/closed");
  EXPECT_EQ(got, "1 1 1 " + std::to_string(want));
}

// A size that counts only what was read says so, on the folder and on every folder above it:
// a folder below that could not be listed, or an entry that could not be looked at. Folders
// beside them, read whole, say nothing.
TEST(DiskMapScan, WhatCouldNotBeReadIsMarkedOnEveryFolderAbove) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string root = dir / "r";
  allocated_file(root + "/deep/mid/f", kMiB);
  make_dirs(root + "/deep/mid/closed");
  allocated_file(root + "/open/f", kMiB);
  allocated_file(root + "/blind/x", kMiB);
  for (const char* d : {"", "/deep", "/deep/mid", "/open", "/blind"}) ::chmod((root + d).c_str(), 0755);
  for (const char* f : {"/deep/mid/f", "/open/f", "/blind/x"}) ::chmod((root + f).c_str(), 0644);
  // Flags in order: root, deep, mid, open, blind.
  const auto flags = [&](const DiskScanNode& n) {
    const DiskScanNode* deep = child(n, "deep");
    const DiskScanNode* mid = deep ? child(*deep, "mid") : nullptr;
    const DiskScanNode* open = child(n, "open");
    const DiskScanNode* blind = child(n, "blind");
    return std::to_string(n.unread_within) + std::to_string(deep && deep->unread_within) +
           std::to_string(mid && mid->unread_within) + std::to_string(open && open->unread_within) +
           std::to_string(blind && blind->unread_within);
  };
  // Read whole first: nothing is marked.
  {
    DiskMapJob job;
    EXPECT_EQ(flags(scan(root, dir.path(), {}, job)), "00000");
  }
  ::chmod((root + "/deep/mid/closed").c_str(), 0);
  // Refuses only the look-up of blind/x, so blind is listed but one of its entries cannot be
  // examined.
  struct Refuse : reads::ReadHook {
    std::string path;
    int on_read(reads::Read read, const std::string& p) override {
      return p == path && read == reads::Read::look_up ? EACCES : 0;
    }
  } hook;
  hook.path = *canonical_path(root) + "/blind/x";
  std::string got = testing::run_unprivileged([&] {
    reads::set_read_hook_for_tests(&hook);
    DiskMapJob job;
    auto n = scan_disk_root(root, dir.path(), {}, job);
    reads::set_read_hook_for_tests(nullptr);
    return n ? flags(*n) : std::string("error");
  });
  // The denied closed marks mid, deep and root above it; the refused entry marks blind; open stays
  // unmarked: 11101.
  EXPECT_EQ(got, "11101");
}

TEST(DiskMapScan, StoppedWalkKeepsOnlyTheRootsOwnBytes) {
  TempDir dir;
  const std::string root = dir / "r";
  allocated_file(root + "/a/f", kMiB);
  allocated_file(root + "/b/f", kMiB);
  // Both stop causes: a set cancel flag and a deadline equal to now. The root's lstat still gives
  // its own bytes, but no folder is listed, so there are no children, no denied mark and nothing
  // scanned.
  for (int which = 0; which < 2; ++which) {
    DiskMapJob job;
    if (which == 0)
      job.cancelled = true;
    else
      job.deadline = std::chrono::steady_clock::now();  // reached counts as stopped
    EXPECT_TRUE(disk_map_job_stopped(job));
    DiskScanNode n = scan(root, dir.path(), {}, job);
    EXPECT_TRUE(n.children.empty());
    EXPECT_EQ(n.size, blocks(root));
    EXPECT_FALSE(n.denied);
    EXPECT_EQ(job.scanned.load(), 0u);
  }
}

TEST(DiskMapScan, DeepAndWideTreeSumsAndSetsCurrent) {
  TempDir dir;
  const std::string root = dir / "r";
  std::string deep = root + "/deep";
  for (int i = 0; i < 60; ++i) deep += "/d";
  allocated_file(deep + "/leaf", kMiB);
  // 300,000 bytes exceed 262,144, so each w folder keeps its file as a child; the 60-level chain
  // with its 1 MiB leaf outweighs any w folder, so deep sorts first among 31 children.
  for (int i = 0; i < 30; ++i) allocated_file(root + "/w" + std::to_string(i) + "/f", 300'000);
  DiskMapJob job;
  DiskScanNode n = scan(root, dir.path(), {}, job);
  expect_sums(n);
  EXPECT_EQ(n.children.size(), 31u);
  EXPECT_EQ(n.children.front().name, "deep");
  EXPECT_TRUE(job.current.starts_with(root)) << job.current;
}

TEST(DiskMapScan, FileRootIsASingleNode) {
  TempDir dir;
  allocated_file(dir / "one", kMiB);
  DiskMapJob job;
  DiskScanNode n = scan(dir / "one", dir.path(), {}, job);
  EXPECT_FALSE(n.is_dir);
  EXPECT_EQ(n.name, "one");
  EXPECT_EQ(n.size, blocks(dir / "one"));
  EXPECT_TRUE(n.children.empty());
}

// Any root that is not a folder is one node of the blocks it holds, read from its metadata:
// nothing of it is opened (a pipe opened for reading would hold the walk until a writer came).
TEST(DiskMapScan, ARootThatIsNotAFolderIsOneNodeOfItsBlocks) {
  // Counts every read of the root path other than a look-up; the walk must make none.
  struct Opens : reads::ReadHook {
    std::string root;
    std::atomic<int> opened{0};
    int on_read(reads::Read read, const std::string& path) override {
      if (path == root && read != reads::Read::look_up) ++opened;
      return 0;
    }
  };
  // the kind, how to make it, whether it holds blocks
  const std::tuple<const char*, std::function<void(const std::string&)>, bool> cases[] = {
      {"file", [](const std::string& at) { allocated_file(at, kMiB); }, true},
      {"pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, false},
      {"socket",
       [](const std::string& at) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         ASSERT_LT(at.size(), sizeof addr.sun_path);
         std::memcpy(addr.sun_path, at.c_str(), at.size() + 1);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         // bind creates the socket file at the path, and it stays there as the root once the
         // descriptor is closed.
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
       },
       false},
  };
  for (const auto& [kind, make, holds] : cases) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const std::string root = dir / kind;
    make(root);
    Opens opens;
    opens.root = root;
    DiskMapJob job;
    reads::set_read_hook_for_tests(&opens);
    auto r = scan_disk_root(root, dir.path(), {}, job);
    reads::set_read_hook_for_tests(nullptr);
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_FALSE(r->is_dir);
    EXPECT_FALSE(r->denied);
    EXPECT_EQ(r->name, kind);
    EXPECT_EQ(r->size, blocks(root));
    EXPECT_EQ(r->own, r->size);
    // A pipe or socket holds no blocks, so its node is 0 bytes yet still a success.
    EXPECT_EQ(r->size > 0, holds);
    EXPECT_TRUE(r->children.empty());
    EXPECT_EQ(opens.opened, 0);
  }
}

// A root whose metadata cannot be read is a failure, never a node of 0 B.
TEST(DiskMapScan, ARootNotReadIsAFailureNeverANode) {
  struct Refuse : reads::ReadHook {
    std::string root;
    int errnum = 0;
    int on_read(reads::Read, const std::string& path) override { return path == root ? errnum : 0; }
  };
  // For each refused errno the root's metadata read fails, and the error text is that errno's
  // system text.
  for (int errnum : {EACCES, ELOOP, EIO}) {
    SCOPED_TRACE(errnum);
    TempDir dir;
    Refuse refuse;
    refuse.root = dir / "one";
    refuse.errnum = errnum;
    allocated_file(refuse.root, kMiB);
    DiskMapJob job;
    reads::set_read_hook_for_tests(&refuse);
    auto r = scan_disk_root(refuse.root, dir.path(), {}, job);
    reads::set_read_hook_for_tests(nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, CoreError::os_error_text(errnum));
  }
}

TEST(DiskMapScan, InvalidUtf8NamesAreReplaced) {
  TempDir dir;
  const std::string root = dir / "r";
  // The 0xFF byte is invalid UTF-8: the node's name gets the replacement character (EF BF BD),
  // while the raw name still builds the path, so the file below is found.
  allocated_file(root + "/bad\xff" + "name/f", kMiB);
  DiskMapJob job;
  DiskScanNode n = scan(root, dir.path(), {}, job);
  ASSERT_EQ(n.children.size(), 1u);
  EXPECT_EQ(n.children[0].name, "bad\xEF\xBF\xBDname");
  EXPECT_EQ(n.children[0].children.size(), 1u);
}

TEST(ResolveDiskMapRoot, Cases) {
  TempHome home;
  make_dirs(home / "Documents");
  ASSERT_EQ(::symlink((home / "Documents").c_str(), (home / "docs").c_str()), 0);
  auto canon = [](const std::string& p) { return *canonical_path(p); };
  const std::string h = canon(home.path());

  // Tilde, home-relative, a symlink inside home and the absolute home all resolve to canonical
  // paths, with the canonical home beside them.
  for (auto [text, want] : {std::pair<std::string, std::string>{"~", h}, {"~/Documents", h + "/Documents"},
                            {"Documents", h + "/Documents"}, {"docs", h + "/Documents"}, {home.path(), h}}) {
    auto r = resolve_disk_map_root(home.path(), text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r->root, want) << text;
    EXPECT_EQ(r->home, h);
  }

  auto outside = resolve_disk_map_root(home.path(), "/tmp");
  ASSERT_FALSE(outside.ok());
  ApiError e = to_api_error(outside.error());
  EXPECT_EQ(e.code, "outside_home");
  EXPECT_EQ(e.params.at("path"), "/tmp");
  EXPECT_EQ(e.message, "/tmp não está dentro da sua pasta de usuário");

  // ~/.. canonicalizes to home's parent, which lies outside; the error still names the text as
  // given.
  auto dotdot = resolve_disk_map_root(home.path(), "~/..");
  ASSERT_FALSE(dotdot.ok());
  EXPECT_EQ(to_api_error(dotdot.error()).params.at("path"), "~/..");

  auto missing = resolve_disk_map_root(home.path(), "~/nope");
  ASSERT_FALSE(missing.ok());
  e = to_api_error(missing.error());
  EXPECT_EQ(e.code, "io");
  // A missing root fails as io, with the expanded but not canonical path in the detail.
  EXPECT_EQ(e.params.at("detail"), home.path() + "/nope: " + CoreError::os_error_text(ENOENT));
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {
// Deeper than the walk recurses on one thread: the rest goes on with an explicit stack.
TEST(DiskMapScan, VeryDeepChainOfFolders) {
  // 400 levels exceed the 96 nested folders one thread walks recursively, so the rest of the chain
  // goes on with the explicit stack.
  constexpr int kDeep = 400;
  testing::TempDir dir;
  testing::make_dirs(dir / "r");
  // Each level is created and opened relative to the previous level's descriptor, so no full path
  // is formed while building the chain.
  int fd = ::open((dir / "r").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kDeep && fd >= 0; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Siblings, so the chain is walked on a pool thread as well as it may be on this one.
  for (int split = 0; split < 3; ++split) testing::make_dirs(dir / ("r/s" + std::to_string(split)));
  DiskMapJob job;
  auto n = scan_disk_root(dir / "r", dir.path(), {}, job);
  ASSERT_TRUE(n.ok());
  int depth = 0;
  std::uint64_t size = 0;
  // At each level the chain folder is the largest child, so following children[0] walks it to its
  // end.
  for (const DiskScanNode* at = &*n; !at->children.empty(); at = &at->children[0]) {
    ++depth;
    size = at->children[0].size;
  }
  EXPECT_EQ(depth, kDeep);
  EXPECT_EQ(size, blocks(dir / "r/d"));  // the deepest folder
  // r lists d and three siblings (4), and each chain folder but the last lists one entry (399):
  // 403.
  EXPECT_EQ(job.scanned.load(), kDeep + 3u);
}
}  // namespace
}  // namespace nimbra
