/*
 * Tests of listing and emptying the Trash, run against a fixture home folder and a fixture system
 * root whose Volumes folder holds the volume Trashes. Each test, and each pass of a test's loop,
 * builds a fresh TrashFixture, so no case sees files or history left by another. Origins come from
 * sessions written beforehand with record_trash_session and are checked through scan_trash_bin or
 * list_trash_bin. Emptying is mostly run twice, as a dry run and then for real, and the removed
 * paths, byte counts and errors of the two runs must match.
 */
#include "engine/trash/trash_bin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "engine/core/app_data.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "base/system_roots.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::read_file;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// lstat does not follow links, so a link loop or a link to a missing target still counts as
// present; the unreadable-Trash test relies on this to see that such a link survived.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The location prefix keeps items of the same name in different Trash folders apart, as
// "home:a.bin" and "Backup:a.bin".
std::vector<std::string> names(const TrashBinListing& listing) {
  std::vector<std::string> out;
  for (const auto& item : listing.items) out.push_back(item.location + ":" + item.name);
  return out;
}

// A home folder with a Trash and a fixture /Volumes with one volume Trash for the user.
struct TrashFixture {
  TempHome home;
  TempDir system;
  ScopedSystemRoot root{system.path()};
  std::string volume_trash;

  // Volumes holds four cases: Backup with the user's Trash, NoTrash without .Trashes, Other with
  // only another uid's folder, and "Macintosh HD" as a link to the real root.
  TrashFixture() {
    make_dirs(home / ".Trash");
    // The uid comes from the owner of the home folder, so the per-user folder name matches the
    // user whose Trash is being read.
    struct stat st{};
    ::stat(home.path().c_str(), &st);
    volume_trash = system / ("Volumes/Backup/.Trashes/" + std::to_string(st.st_uid));
    make_dirs(volume_trash);
    make_dirs(system / "Volumes/NoTrash");
    make_dirs(system / ("Volumes/Other/.Trashes/" + std::to_string(st.st_uid + 1)));
    ::symlink("/", (system / "Volumes/Macintosh HD").c_str());
  }
};

// Of the four volumes only Backup counts: NoTrash has no .Trashes, Other has only uid+1's folder,
// and the link to the root adds nothing.
TEST(TrashFolders, HomeFirstThenVolumesThatCanBeListed) {
  TrashFixture f;
  auto folders = trash_folders();
  ASSERT_TRUE(folders.ok());
  ASSERT_EQ(folders->size(), 2u);
  EXPECT_EQ((*folders)[0].path, f.home / ".Trash");
  EXPECT_EQ((*folders)[0].location, "home");
  EXPECT_TRUE((*folders)[0].is_home);
  EXPECT_EQ((*folders)[1].path, f.volume_trash);
  EXPECT_EQ((*folders)[1].location, "Backup");
  EXPECT_FALSE((*folders)[1].is_home);
}

// A missing Volumes folder is not an error, and a listing with nothing unread writes neither
// `unread` nor `history_unread`, so the whole JSON text is fixed.
TEST(TrashBin, EmptyTrash) {
  TempHome home;
  TempDir system;
  ScopedSystemRoot root(system.path());  // no /Volumes at all
  auto listing = scan_trash_bin();
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(to_json_text(to_json(*listing)),
            R"({"items":[],"total_bytes":0,"count":0,"blocked":false})");
}

// The count of 6 is the five home entries (b.bin, a.bin, small, folder, link) plus Backup's a.bin;
// .DS_Store and .localized are never items.
TEST(TrashBin, ListsSortedWithOriginsAndSkipsFinderFiles) {
  TrashFixture f;
  // 64 KiB makes the three .bin files outweigh small, folder and link, so they sort first.
  const std::string big(64 * 1024, 'b');
  write_file(f.home / ".Trash/b.bin", big);
  write_file(f.home / ".Trash/a.bin", big);
  write_file(f.volume_trash + "/a.bin", big);
  write_file(f.home / ".Trash/small", "s");
  make_dirs(f.home / ".Trash/folder");
  write_file(f.home / ".Trash/.DS_Store", "ds");
  write_file(f.home / ".Trash/.localized", "");
  write_file(f.volume_trash + "/.DS_Store", "ds");
  // A link to the home folder must be listed as the link itself: it is not a directory, and its
  // size is not that of the folder it points to.
  ASSERT_EQ(::symlink(f.home.path().c_str(), (f.home / ".Trash/link").c_str()), 0);

  auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  // The session id is written as the given number, so this entry later shows as session "1000".
  ASSERT_TRUE(
      record_trash_session(*dir, "files", 0, {{f.home / "Downloads/b.bin", f.home / ".Trash/b.bin", false}}, 1000)
          .ok());
  // The third field marks the entry as already put back, so small gets no origin even though the
  // history names it.
  ASSERT_TRUE(record_trash_session(*dir, "files", 0, {{f.home / "x/small", f.home / ".Trash/small", true}}, 2000).ok());

  auto listing = scan_trash_bin();
  ASSERT_TRUE(listing.ok());
  // Equal sizes by name; equal names and sizes keep the folder order.
  auto listed = names(*listing);
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 3),
            (std::vector<std::string>{"home:a.bin", "Backup:a.bin", "home:b.bin"}));
  std::uint64_t total = 0;
  for (const auto& item : listing->items) {
    total += item.size_bytes;
    // Each listed size must match on_disk_size of the same path, and the total must be the plain
    // sum of those sizes.
    EXPECT_EQ(item.size_bytes, on_disk_size(item.path)) << item.name;
    EXPECT_TRUE(item.moved_secs.has_value());
    if (item.name == "b.bin") {
      EXPECT_EQ(item.origin, f.home / "Downloads/b.bin");
      EXPECT_EQ(item.session_id, "1000");
    } else {
      EXPECT_FALSE(item.origin.has_value()) << item.name;  // put back or never recorded
      EXPECT_FALSE(item.session_id.has_value()) << item.name;
    }
    if (item.name == "link") {
      EXPECT_FALSE(item.is_dir);
    }
    if (item.name == "folder") {
      EXPECT_TRUE(item.is_dir);
    }
  }
  EXPECT_EQ(listing->total_bytes, total);
  EXPECT_EQ(listing->count, 6u);
  // `part_of` and `restore_failed_at` are unset here, so they are absent from the keys, while
  // `size_unread` is written even when false.
  Json first = to_json(listing->items[0]);
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "size_bytes", "size_unread", "is_dir", "moved_secs", "location",
                                            "origin", "session_id", "restorable"}));
}

// Put Back is offered by the same rule a restore follows: an item whose origin lies
// outside the places its Trash takes back to, behind a link, or whose name now holds
// another item keeps its origin but is not restorable, and a restore indeed refuses it.
TEST(TrashBin, PutBackIsOfferedOnlyWhereARestoreWillTakeIt) {
  // The links in the home folder and on the volume lead into `outside`, so a restore that followed
  // one would leave a file there, which the last check rules out.
  TrashFixture f;
  TempDir outside;
  const std::string volume = f.system / "Volumes/Backup";
  ASSERT_EQ(::symlink(outside.path().c_str(), (f.home / "Linked").c_str()), 0);
  make_dirs(volume + "/Projects");
  ASSERT_EQ(::symlink(outside.path().c_str(), (volume + "/Projects/Linked").c_str()), 0);
  make_dirs(f.home / "Work");
  write_file(f.home / "Work/Sub", "a file where a folder should be");
  // Records the trashed file's device and inode; with same_item false the inode is off by one, so
  // the history names an item other than the one now at that path.
  auto noted = [](std::string original, std::string trashed, bool same_item = true) {
    write_file(trashed, original);
    struct stat st{};
    EXPECT_EQ(::lstat(trashed.c_str(), &st), 0) << trashed;
    return TrashedEntry{std::move(original), std::move(trashed), false, static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino) + (same_item ? 0 : 1)};
  };
  struct Case {
    const char* name;
    TrashedEntry entry;
    bool restorable;
  };
  // Restorable cases: a path under home, a missing parent folder to be made again, and a path on
  // the item's own volume. Refused cases: crossing from home to outside or from a volume to home,
  // passing through a link or a file, or a changed inode.
  const Case cases[] = {
      {"inside the home folder", noted(f.home / "Documents/a", f.home / ".Trash/a"), true},
      {"a folder to make again", noted(f.home / "gone/deeper/b", f.home / ".Trash/b"), true},
      {"its volume", noted(volume + "/Projects/c", f.volume_trash + "/c"), true},
      {"outside the home folder", noted(outside / "d", f.home / ".Trash/d"), false},
      {"the home folder from a volume", noted(f.home / "e", f.volume_trash + "/e"), false},
      {"a link on the way at home", noted(f.home / "Linked/f", f.home / ".Trash/f"), false},
      {"a link on the way on the volume", noted(volume + "/Projects/Linked/g", f.volume_trash + "/g"), false},
      {"a file on the way", noted(f.home / "Work/Sub/h", f.home / ".Trash/h"), false},
      {"another item under its name", noted(f.home / "i", f.home / ".Trash/i", false), false},
  };
  std::vector<TrashedEntry> entries;
  for (const auto& c : cases) entries.push_back(c.entry);
  // All the cases share one session, so each outcome comes from that entry's own path and
  // identity, not from how it was recorded.
  ASSERT_TRUE(record_trash_session(*app_data_dir(), "files", 0, entries, 1000).ok());
  // A file with no history entry must get no origin and no Put Back.
  write_file(f.home / ".Trash/never-recorded", "n");

  auto listing = scan_trash_bin();
  ASSERT_TRUE(listing.ok());
  std::map<std::string, const TrashBinItem*> by_path;
  for (const auto& item : listing->items) by_path[item.path] = &item;
  // Every case plus never-recorded; a missing key would be inserted as a null pointer, which the
  // ASSERT_NE below catches.
  ASSERT_EQ(by_path.size(), std::size(cases) + 1);
  EXPECT_FALSE(by_path[f.home / ".Trash/never-recorded"]->origin.has_value());
  EXPECT_FALSE(by_path[f.home / ".Trash/never-recorded"]->restorable);
  for (const auto& c : cases) {
    const TrashBinItem* item = by_path[*c.entry.trashed];
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->origin, c.entry.original) << c.name;
    EXPECT_EQ(item->restorable, c.restorable) << c.name;
    EXPECT_EQ(to_json(*item)["restorable"], c.restorable) << c.name;
    // Restores run one case at a time, after the single listing, so the report tells for each item
    // alone whether the restore took it.
    auto report = restore_trash_items({*c.entry.trashed});
    ASSERT_TRUE(report.ok()) << c.name;
    EXPECT_EQ(report->restored.size(), c.restorable ? 1u : 0u) << c.name;
  }
  // No restore went through a link into `outside`.
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// Git's record of a worktree is listed with the folder it belongs to, and whether that
// folder came back without it (a worktree only git no longer knows).
TEST(TrashBin, APartNamesItsWholeAndWhetherItCameBack) {
  TrashFixture f;
  // "feat-b 2" is the name a second item of the same name gets in the Trash, and it holds the git
  // record that belongs to feat-b.
  make_dirs(f.home / ".Trash/feat-a");
  make_dirs(f.home / ".Trash/feat-b");
  make_dirs(f.home / ".Trash/feat-b 2");
  auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  const std::string app = f.home / "app/.git/worktrees/";
  // Builds an entry that is part of `whole`, whose path is the original location of the worktree
  // folder.
  auto part = [](std::string original, std::string trashed, std::string whole) {
    TrashedEntry e{std::move(original), std::move(trashed), false};
    e.part_of = std::move(whole);
    return e;
  };
  // The worktree folder of session 1000 is marked put back, so its git record lists its whole as
  // "back".
  ASSERT_TRUE(record_trash_session(*dir, "worktrees", 0,
                                   {{f.home / "wt/feat-a", f.home / ".Trash/feat-a x", true},
                                    part(app + "feat-a", f.home / ".Trash/feat-a", f.home / "wt/feat-a")},
                                   1000)
                  .ok());
  // The worktree folder of session 2000 is still in the Trash, so its git record lists its whole
  // as "away", and the folder itself belongs to nothing.
  ASSERT_TRUE(record_trash_session(*dir, "worktrees", 0,
                                   {{f.home / "wt/feat-b", f.home / ".Trash/feat-b", false},
                                    part(app + "feat-b", f.home / ".Trash/feat-b 2", f.home / "wt/feat-b")},
                                   2000)
                  .ok());
  auto listing = scan_trash_bin();
  ASSERT_TRUE(listing.ok());
  std::map<std::string, std::string> parts;
  for (const auto& item : listing->items) {
    Json j = to_json(item);
    parts[item.name] = j.contains("part_of") ? j["part_of"].get<std::string>() + (j["part_of_restored"] ? " back" : " away")
                                             : "-";
  }
  EXPECT_EQ(parts, (std::map<std::string, std::string>{{"feat-a", f.home / "wt/feat-a back"},
                                                       {"feat-b", "-"},
                                                       {"feat-b 2", f.home / "wt/feat-b away"}}));
}

TEST(TrashBin, BlockedHomeTrashStillListsTheVolumes) {
  // The volume's `kept` is the one item expected once the home Trash is refused.
  TrashFixture f;
  write_file(f.volume_trash + "/kept", "k");
  ::chmod(f.home.path().c_str(), 0755);
  ::chmod(std::filesystem::path(f.home.path()).parent_path().c_str(), 0755);
  ::chmod(f.system.path().c_str(), 0755);
  ::chmod((f.home / ".Trash").c_str(), 0);
  // The folders are found before privileges drop, so only the listing meets the refusal.
  auto folders = *trash_folders();
  // Runs under run_unprivileged, since a privileged user would read a mode 0 folder anyway; the
  // result "blocked 1" shows both the refusal and the volume item still listed.
  std::string got = testing::run_unprivileged([&] {
    auto listing = list_trash_bin(folders, {});
    return std::string(listing.blocked ? "blocked" : "open") + " " + std::to_string(listing.count);
  });
  ::chmod((f.home / ".Trash").c_str(), 0700);
  EXPECT_EQ(got, "blocked 1");
}

// A home Trash that is there but cannot be read is said to be so, never an empty Trash:
// neither the listing nor an emptying looks complete.
// An undo history that cannot be read leaves every item without an origin: the listing names
// the file, so that no item is taken for one that cannot be put back; a readable one adds
// nothing.
TEST(TrashBin, AnUndoHistoryThatCannotBeReadIsNamed) {
  // The same fixture setup, with and without a readable history file; only the listing's
  // `history_unread` field may differ.
  for (const bool readable : {true, false}) {
    TrashFixture f;
    write_file(f.home / ".Trash/a", "a");
    // The history file lives in the app data folder; each pass gets a fresh one.
    const std::string file = *app_data_dir() + "/trash-history.json";
    if (readable)
      write_file(file, R"({"sessions":[]})");
    else
      make_dirs(file);  // a folder where the file should be: there, and no history
    auto listing = scan_trash_bin();
    ASSERT_TRUE(listing.ok()) << readable;
    // The item is listed either way: an unreadable history costs the item its origin but does not
    // drop it from the listing.
    EXPECT_EQ(listing->count, 1u) << readable;
    const Json json = to_json(*listing);
    EXPECT_EQ(json.contains("history_unread"), !readable);
    if (!readable) {
      EXPECT_EQ(json["history_unread"], file);
    }
  }
}

TEST(TrashBin, AHomeTrashThatCannotBeReadIsNotAnEmptyOne) {
  struct Case {
    const char* name;
    std::function<void(const std::string& trash)> make;
  };
  // Three things that can stand where the folder should be: a file, a link to itself, and a link
  // to a disk that is not attached.
  const Case cases[] = {
      {"a file", [](const std::string& t) { write_file(t, "x"); }},
      {"a link loop", [](const std::string& t) { ASSERT_EQ(::symlink(t.c_str(), t.c_str()), 0); }},
      {"a link to a disk not connected",
       [](const std::string& t) { ASSERT_EQ(::symlink("/Volumes/Gone/.Trash", t.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    TrashFixture f;
    write_file(f.volume_trash + "/kept", "k");
    const std::string trash = f.home / ".Trash";
    // The fixture's real folder is removed first, so the case's file or link takes its place.
    std::filesystem::remove_all(trash);
    c.make(trash);
    auto listing = scan_trash_bin();
    ASSERT_TRUE(listing.ok()) << c.name;
    EXPECT_EQ(listing->count, 1u) << c.name;  // the volume's Trash is still listed
    // None of these is a permission refusal, so `blocked` stays false and the problem is reported
    // only in `unread`.
    EXPECT_FALSE(listing->blocked) << c.name;
    ASSERT_EQ(listing->unread.size(), 1u) << c.name;
    EXPECT_EQ(listing->unread[0].path, trash) << c.name;
    EXPECT_EQ(listing->unread[0].location, "home") << c.name;
    EXPECT_FALSE(listing->unread[0].detail.empty()) << c.name;
    const Json json = to_json(*listing);
    ASSERT_TRUE(json.contains("unread")) << c.name;
    EXPECT_EQ(json["unread"][0]["path"], trash) << c.name;
    // Emptying everything reports the unreadable home Trash as an error starting with its path and
    // ": ", so even a dry run does not look like a full emptying.
    auto everything = empty_trash_bin(std::nullopt, true);
    ASSERT_TRUE(everything.ok()) << c.name;
    ASSERT_FALSE(everything->errors.empty()) << c.name;
    EXPECT_TRUE(everything->errors[0].starts_with(trash + ": ")) << c.name << ": " << everything->errors[0];
    // The file or link still stands in place of the folder.
    EXPECT_TRUE(exists(trash)) << c.name;
  }
}

TEST(EmptyTrashBin, EverythingMeansEverythingListedPlusDsStore) {
  TrashFixture f;
  write_file(f.home / ".Trash/old.zip", "zip");
  make_dirs(f.home / ".Trash/project/src");
  write_file(f.home / ".Trash/project/src/main.c", "int main;");
  write_file(f.volume_trash + "/movie.mov", "mov");
  write_file(f.home / ".Trash/.DS_Store", "ds");
  write_file(f.home / ".Trash/.localized", "");
  TempDir elsewhere;
  write_file(elsewhere / "target", "keep");
  ASSERT_EQ(::symlink((elsewhere / "target").c_str(), (f.home / ".Trash/link").c_str()), 0);

  // The dry run must leave everything in place while reporting the same removals and bytes as the
  // real run after it.
  auto dry = empty_trash_bin(std::nullopt, true);
  ASSERT_TRUE(dry.ok());
  EXPECT_TRUE(exists(f.home / ".Trash/old.zip"));
  auto real = empty_trash_bin(std::nullopt, false);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->removed, dry->removed);
  EXPECT_EQ(real->bytes, dry->bytes);
  // The 5 removals are old.zip, project, link, movie.mov and the home .DS_Store; .DS_Store comes
  // last and .localized is kept.
  EXPECT_EQ(real->removed.size(), 5u);
  EXPECT_EQ(real->removed.back(), f.home / ".Trash/.DS_Store");
  EXPECT_TRUE(real->errors.empty());
  EXPECT_FALSE(real->dry_run);
  EXPECT_TRUE(dry->dry_run);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(f.home / ".Trash")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{".localized"});
  EXPECT_FALSE(exists(f.volume_trash + "/movie.mov"));
  EXPECT_EQ(read_file(elsewhere / "target"), "keep");  // the link went, not its target
}

// A file's data goes with its last link: an item of the Trash that is a hard link to a
// file kept elsewhere frees nothing, in the dry run as in the real one.
TEST(EmptyTrashBin, CountsOnlyTheSpaceItFrees) {
  TrashFixture f;
  TempDir elsewhere;
  const std::string data(64 * 1024, 'x');
  write_file(elsewhere / "kept", data);
  write_file(f.home / ".Trash/own", data);
  write_file(f.home / ".Trash/folder/own", data);
  ASSERT_EQ(::link((elsewhere / "kept").c_str(), (f.home / ".Trash/alias").c_str()), 0);
  ASSERT_EQ(::link((elsewhere / "kept").c_str(), (f.home / ".Trash/folder/alias").c_str()), 0);
  // Allocated space in 512-byte blocks, the space a removal frees.
  auto blocks = [](const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
  };
  // The aliases add nothing, because elsewhere/kept holds the same file; the folder's own blocks
  // count alongside those of its inner file.
  const std::uint64_t freed =
      blocks(f.home / ".Trash/own") + blocks(f.home / ".Trash/folder") + blocks(f.home / ".Trash/folder/own");

  auto dry = empty_trash_bin(std::nullopt, true);
  ASSERT_TRUE(dry.ok());
  EXPECT_EQ(dry->bytes, freed);
  auto real = empty_trash_bin(std::nullopt, false);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->bytes, freed);
  EXPECT_EQ(real->removed, dry->removed);
  // Three items are removed: own, folder and alias.
  EXPECT_EQ(real->removed.size(), 3u);
  EXPECT_EQ(read_file(elsewhere / "kept"), data);
}

// A file whose every link is among the items removed goes with the last of them: the dry
// run counts it once, as the real run frees it; a link left outside the items keeps it,
// and an item named twice is gone the second time in both runs.
TEST(EmptyTrashBin, AFileWhoseLinksAllGoCountsOnce) {
  struct Case {
    const char* name;
    // The first name gets the file's data and each later name is a hard link to it.
    std::vector<std::string> linked;      // names below the Trash holding one file
    std::vector<std::string> named;       // the targets, or everything when empty
    bool link_outside;                    // one more link outside the Trash
    bool counted;                         // the file's space is freed
    std::size_t not_found;                // targets named again
  };
  // The file is counted only when every link to it goes: "one of two named" leaves b, "a link left
  // outside" leaves kept, and "named twice" removes a once and reports the second naming as not
  // found.
  const Case cases[] = {
      {"two items, both named", {"a", "b"}, {"a", "b"}, false, true, 0},
      {"two items, everything", {"a", "b"}, {}, false, true, 0},
      {"an item and a folder's inner file", {"a", "folder/b"}, {"folder", "a"}, false, true, 0},
      {"three items, named out of order", {"a", "b", "c"}, {"c", "a", "b"}, false, true, 0},
      {"one of two named", {"a", "b"}, {"a"}, false, false, 0},
      {"a link left outside", {"a", "b"}, {"a", "b"}, true, false, 0},
      {"an item named twice", {"a", "b"}, {"a", "a"}, false, false, 1},
  };
  const std::string data(64 * 1024, 'x');
  for (const auto& c : cases) {
    TrashFixture f;
    TempDir elsewhere;
    const std::string trash = f.home / ".Trash";
    // `plain` adds its own blocks only when everything is emptied, since no case names it.
    write_file(trash + "/plain", "p");
    const std::string first = join_path(trash, c.linked[0]);
    write_file(first, data);
    for (std::size_t i = 1; i < c.linked.size(); ++i) {
      const std::string link = join_path(trash, c.linked[i]);
      make_dirs(std::filesystem::path(link).parent_path());
      ASSERT_EQ(::link(first.c_str(), link.c_str()), 0) << c.name;
    }
    if (c.link_outside) { ASSERT_EQ(::link(first.c_str(), (elsewhere / "kept").c_str()), 0) << c.name; }
    auto blocks = [](const std::string& path) {
      struct stat st{};
      EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
      return static_cast<std::uint64_t>(st.st_blocks) * 512u;
    };
    // The file's blocks are counted once, however many of its links are removed.
    std::uint64_t expected = c.counted ? blocks(first) : 0;
    std::optional<std::vector<std::string>> paths;
    if (c.named.empty()) {
      expected += blocks(trash + "/plain");
    } else {
      paths.emplace();
      for (const auto& name : c.named) paths->push_back(join_path(trash, name));
    }
    // Naming `folder` also frees the folder's own blocks, on top of the file inside it.
    if (std::find(c.named.begin(), c.named.end(), "folder") != c.named.end()) expected += blocks(trash + "/folder");

    auto dry = empty_trash_bin(paths, true);
    ASSERT_TRUE(dry.ok()) << c.name;
    EXPECT_EQ(dry->bytes, expected) << c.name;
    EXPECT_EQ(dry->errors.size(), c.not_found) << c.name;
    auto real = empty_trash_bin(paths, false);
    ASSERT_TRUE(real.ok()) << c.name;
    EXPECT_EQ(real->bytes, expected) << c.name;
    // The dry run reports the same removals and the same errors, including the repeated name, as
    // the real run.
    EXPECT_EQ(real->removed, dry->removed) << c.name;
    EXPECT_EQ(real->errors, dry->errors) << c.name;
  }
}

TEST(EmptyTrashBin, AnEmptyListDeletesNothing) {
  TrashFixture f;
  write_file(f.home / ".Trash/precious", "p");
  // An empty list is not the same as no list: nothing is removed, and to_json still writes
  // `error_reasons`, empty here.
  auto report = empty_trash_bin(std::vector<std::string>{}, false);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(to_json_text(to_json(*report)),
            R"({"dry_run":false,"removed":[],"bytes":0,"errors":[],"blocked":false,"error_reasons":[]})");
  EXPECT_TRUE(exists(f.home / ".Trash/precious"));
}

TEST(EmptyTrashBin, OnlyEntriesDirectlyInATrashFolder) {
  TrashFixture f;
  make_dirs(f.home / ".Trash/dir");
  write_file(f.home / ".Trash/dir/inner", "i");
  write_file(f.home / ".Trash/file", "f");
  write_file(f.home / "Documents/doc", "d");
  const std::string t = f.home / ".Trash";
  struct Case {
    std::string path, error;
  };
  // Refused: a path deeper than one level, the Trash itself, a path outside it, "." or ".." steps
  // (which are not resolved), a relative path and the root. A direct entry that is missing is "not
  // found".
  const Case cases[] = {
      {t + "/dir/inner", ": not in the Trash"},
      {t, ": not in the Trash"},
      {f.home / "Documents/doc", ": not in the Trash"},
      {t + "/./file", ": not in the Trash"},
      {t + "/dir/../file", ": not in the Trash"},
      {".Trash/file", ": not in the Trash"},
      {"/", ": not in the Trash"},
      {t + "/gone", ": not found"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) paths.push_back(c.path);
  // A doubled slash still names a direct entry of the Trash, and it is removed and reported in the
  // same spelling.
  paths.push_back(t + "//file");
  auto report = empty_trash_bin(paths, false);
  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report->errors.size(), std::size(cases));
  // Each error is the path as given, followed by its reason, in the order the paths were given.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(report->errors[i], cases[i].path + cases[i].error);
  EXPECT_EQ(report->removed, std::vector<std::string>{t + "//file"});
  EXPECT_TRUE(exists(t + "/dir/inner"));
  EXPECT_TRUE(exists(f.home / "Documents/doc"));
  EXPECT_FALSE(exists(t + "/file"));
}

// A Trash folder that is a link (a removable disk can carry one) is never listed or emptied:
// what it points at stays whole, whichever of the three folders it is.
TEST(EmptyTrashBin, ALinkedTrashFolderIsNeverFollowed) {
  struct stat home_st{};
  // Each pass makes one of the three folders a link to `sentinel`: the home .Trash, the volume's
  // .Trashes, or the per-user folder inside it.
  for (const char* linked : {"home", ".Trashes", ".Trashes/<uid>"}) {
    TrashFixture f;
    ASSERT_EQ(::stat(f.home.path().c_str(), &home_st), 0);
    TempDir sentinel;
    write_file(sentinel / "precious", "p");
    write_file(sentinel / "folder/inner", "i");
    // A <uid> folder inside the sentinel makes a linked .Trashes look as if it held the user's
    // Trash.
    write_file(sentinel / std::to_string(home_st.st_uid) + "/precious", "p");
    std::string link;
    if (std::string(linked) == "home") {
      std::filesystem::remove_all(f.home / ".Trash");
      link = f.home / ".Trash";
    } else if (std::string(linked) == ".Trashes") {
      std::filesystem::remove_all(f.system / "Volumes/Backup/.Trashes");
      link = f.system / "Volumes/Backup/.Trashes";
    } else {
      std::filesystem::remove_all(f.volume_trash);
      link = f.volume_trash;
    }
    ASSERT_EQ(::symlink(sentinel.path().c_str(), link.c_str()), 0) << linked;

    auto folders = trash_folders();
    ASSERT_TRUE(folders.ok());
    // The home Trash is always returned, even as a link, but a volume folder at the link must
    // never be.
    for (const auto& folder : *folders) EXPECT_FALSE(folder.path == link && !folder.is_home) << linked;
    auto listing = scan_trash_bin();
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->count, 0u) << linked;
    auto everything = empty_trash_bin(std::nullopt, false);
    ASSERT_TRUE(everything.ok());
    EXPECT_TRUE(everything->removed.empty()) << linked;
    // Named one by one, through the link, they are refused too.
    auto named = empty_trash_bin(std::vector<std::string>{link + "/precious", link + "/folder"}, false);
    ASSERT_TRUE(named.ok());
    EXPECT_TRUE(named->removed.empty()) << linked;
    EXPECT_EQ(named->errors.size(), 2u) << linked;

    EXPECT_EQ(read_file(sentinel / "precious"), "p") << linked;
    EXPECT_EQ(read_file(sentinel / "folder/inner"), "i") << linked;
    EXPECT_EQ(read_file(sentinel / std::to_string(home_st.st_uid) + "/precious"), "p") << linked;
  }
}

// A per-user folder that belongs to someone else is not the user's Trash.
TEST(TrashFolders, AVolumeTrashOfAnotherOwnerIsNotTheUsers) {
  TrashFixture f;
  write_file(f.volume_trash + "/kept", "k");
  struct stat home_st{};
  ASSERT_EQ(::stat(f.home.path().c_str(), &home_st), 0);
  // Giving a folder to another uid needs privilege, so the test is skipped where chown fails.
  if (::chown(f.volume_trash.c_str(), home_st.st_uid + 1, home_st.st_gid) != 0)
    GTEST_SKIP() << "cannot give a folder to another user here";
  auto folders = trash_folders();
  ASSERT_TRUE(folders.ok());
  // Only the home Trash is left.
  EXPECT_EQ(folders->size(), 1u);
  auto named = empty_trash_bin(std::vector<std::string>{f.volume_trash + "/kept"}, false);
  ASSERT_TRUE(named.ok());
  // The other owner's folder is not a Trash, so its entry is refused as not in the Trash and left
  // untouched.
  EXPECT_EQ(named->errors, std::vector<std::string>{f.volume_trash + "/kept: not in the Trash"});
  EXPECT_EQ(read_file(f.volume_trash + "/kept"), "k");
}

}  // namespace
}  // namespace nimbra
