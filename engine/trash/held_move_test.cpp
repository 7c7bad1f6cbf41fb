/*
 * These tests drive move_checked_to_trash and move_checked_to_trash_all against a temporary home
 * and check where each item lands in the home's .Trash. They also check what TrashCaptureScope
 * notes while it lives, and that any refusal leaves every file in place. TrashCaptureScope must be
 * opened before the moves it should collect; its finish() hands back the noted TrashedEntry values
 * in move order. The last tests go through run_recorded_trash_action, load_trash_history and
 * restore_trash_session, so that the names handed out in the Trash can be checked against what the
 * history can still undo.
 */
#include "engine/trash/held_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/testing/fixture.h"
#include "engine/core/app_data.h"
#include "engine/trash/history.h"
#include "engine/trash/trash.h"
#include "platform/exchange.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::read_file;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// lstat asks about the entry itself, so a symbolic link counts as present even when its target is
// gone.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(HeldMove, MovesIntoTheHomeTrashUnderAFreeNameAndNotesIt) {
  TempHome home;
  write_file(home / "a/report.pdf", "first");
  write_file(home / "b/report.pdf", "second");
  write_file(home / "c/deep/report.pdf", "third");
  TrashCaptureScope capture;
  // All three items share one name from different folders: the first keeps "report.pdf", and each
  // later one gets the next number, put before the extension.
  for (const char* item : {"a/report.pdf", "b/report.pdf", "c/deep/report.pdf"}) {
    auto moved = move_checked_to_trash(home.path(), home / item);
    ASSERT_TRUE(moved.ok()) << item << ": " << moved.error().text;
  }
  EXPECT_EQ(read_file(home / ".Trash/report.pdf"), "first");
  EXPECT_EQ(read_file(home / ".Trash/report 2.pdf"), "second");
  EXPECT_EQ(read_file(home / ".Trash/report 3.pdf"), "third");
  // Each noted with the item's own device and inode.
  auto noted = [](std::string original, std::string trashed) {
    // The stat is taken at the Trash path after the move; a rename keeps device and inode, so
    // these are the item's own identity. The false is the entry's restored flag.
    struct stat st{};
    EXPECT_EQ(::lstat(trashed.c_str(), &st), 0) << trashed;
    return TrashedEntry{std::move(original), std::move(trashed), false, static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
  };
  EXPECT_EQ(capture.finish(), (std::vector<TrashedEntry>{
                                  noted(home / "a/report.pdf", home / ".Trash/report.pdf"),
                                  noted(home / "b/report.pdf", home / ".Trash/report 2.pdf"),
                                  noted(home / "c/deep/report.pdf", home / ".Trash/report 3.pdf"),
                              }));
  struct stat st{};
  ASSERT_EQ(::stat((home / ".Trash").c_str(), &st), 0);
  // Only the permission bits are compared: the Trash folder the move made must be open to its
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A clash on a name at or near the longest a file system takes: the number still fits,
// the stem losing whole characters from its end, the extension kept.
TEST(HeldMove, AClashOnAVeryLongNameStillFindsAName) {
  TempHome home;
  std::string accents;
  // Case 1: 250 bytes plus ".txt" is 254, and adding " 2" would give 256, past 255. The stem is
  // cut to 248 bytes (124 whole two-byte characters), giving 248 + 2 + 4 = 254.
  for (int i = 0; i < 125; ++i) accents += "\xC3\xA9";  // 250 bytes of "é"
  const struct {
    std::string name;
    std::string second;  // the name the second item gets
  } cases[] = {
      {accents + ".txt", accents.substr(0, 248) + " 2.txt"},
      {std::string(255, 'a'), std::string(253, 'a') + " 2"},
      {"x." + std::string(253, 'e'), "x." + std::string(251, 'e') + " 2"},
      {"short.txt", "short 2.txt"},
  };
  // Each case puts its name under a/ and b/: the first move takes the plain name, so the second
  // must clash and get " 2".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(home / ("a/" + c.name), "first");
    write_file(home / ("b/" + c.name), "second");
    ASSERT_TRUE(move_checked_to_trash(home.path(), home / ("a/" + c.name)).ok());
    auto moved = move_checked_to_trash(home.path(), home / ("b/" + c.name));
    ASSERT_TRUE(moved.ok()) << moved.error().text;
    EXPECT_EQ(*moved, home / (".Trash/" + c.second));
    EXPECT_EQ(read_file(home / (".Trash/" + c.second)), "second");
  }
}

TEST(HeldMove, RefusalsLeaveEverythingAndNoteNothing) {
  TempHome home;
  TempDir outside;
  write_file(outside / "secret", "s");
  write_file(home / "real/file", "f");
  // The name ends in the lone byte 0xE9, which is not valid UTF-8; the expected error below says
  // so.
  write_file(home / "caf\xe9", "x");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "via").c_str()), 0);
  // "via" is a link to a folder outside the home, and "link" is a link to a file inside it.
  ASSERT_EQ(::symlink((home / "real/file").c_str(), (home / "link").c_str()), 0);
  struct Case {
    std::string path;
    HeldMoveFault fault;
    std::string text;
  };
  const std::string not_inside = "not inside " + home.path();
  // Paths are refused as written, not tidied: the home itself, "..", ".", doubled or trailing
  // slashes all count as not inside. So does a path that only shares the home's text as a prefix.
  // A missing item, and one below a file, pass these checks and fail in the system move with its
  // errno text.
  const std::vector<Case> cases{
      {home / "missing", HeldMoveFault::system, "trashItemAtURL failed: No such file or directory"},
      {home / "caf\xe9", HeldMoveFault::system, "path is not valid UTF-8"},
      {home.path(), HeldMoveFault::not_inside, not_inside},
      {home.path() + "/", HeldMoveFault::not_inside, not_inside},
      {outside / "secret", HeldMoveFault::not_inside, not_inside},
      {home / "real/../real/file", HeldMoveFault::not_inside, not_inside},
      {home / "real/./file", HeldMoveFault::not_inside, not_inside},
      {home / "real//file", HeldMoveFault::not_inside, not_inside},
      {home / "real/file/", HeldMoveFault::not_inside, not_inside},
      {home.path() + "x/file", HeldMoveFault::not_inside, not_inside},
      {home / "via/secret", HeldMoveFault::link, "a folder on the way is a symbolic link"},
      {home / "link", HeldMoveFault::link, "is a symbolic link"},
      {home / "real/file/below", HeldMoveFault::system, "trashItemAtURL failed: Not a directory"},
  };
  TrashCaptureScope capture;
  for (const auto& c : cases) {
    auto moved = move_checked_to_trash(home.path(), c.path);
    ASSERT_FALSE(moved.ok()) << c.path;
    EXPECT_EQ(moved.error().fault, c.fault) << c.path;
    EXPECT_EQ(moved.error().text, c.text) << c.path;
  }
  HeldMoveOptions no_files;
  // A check gets the entry's stat and returns a text to refuse it, or nothing to let it move; the
  // returned text becomes the error, with fault refused.
  no_files.check = [](const struct stat& st) -> std::optional<std::string> {
    if (S_ISREG(st.st_mode)) return "a file";
    return std::nullopt;
  };
  auto refused = move_checked_to_trash(home.path(), home / "real/file", no_files);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().fault, HeldMoveFault::refused);
  EXPECT_EQ(refused.error().text, "a file");

  // Nothing is noted for any refusal, and the link is still there (lstat), its target untouched.
  EXPECT_TRUE(capture.finish().empty());
  EXPECT_EQ(read_file(outside / "secret"), "s");
  EXPECT_EQ(read_file(home / "real/file"), "f");
  EXPECT_TRUE(exists(home / "link"));
}

TEST(HeldMove, OnlyTheEntryCheckedMovesNotOneSwappedIn) {
  TempHome home;
  write_file(home / "old/report.pdf", "checked");
  struct stat checked{};
  // The identity the check will demand is taken here, before the swap.
  ASSERT_EQ(::lstat((home / "old/report.pdf").c_str(), &checked), 0);
  // Swapped for another file under the same name after the check.
  ASSERT_EQ(::rename((home / "old/report.pdf").c_str(), (home / "old/kept.pdf").c_str()), 0);
  write_file(home / "old/report.pdf", "swapped in");
  HeldMoveOptions options;
  options.check = only_entry_checked(checked);
  auto refused = move_checked_to_trash(home.path(), home / "old/report.pdf", options);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().fault, HeldMoveFault::refused);
  EXPECT_EQ(refused.error().text, kChangedSinceChecked);
  EXPECT_EQ(read_file(home / "old/report.pdf"), "swapped in");

  auto moved = move_checked_to_trash(home.path(), home / "old/kept.pdf", options);
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  EXPECT_EQ(read_file(*moved), "checked");
}

// The entry exchanged again and again with a link to an outside file while it moves, one
// move at a time and in a batch: what reaches the Trash as moved is the entry checked, or
// nothing moves; the link is never answered as moved, and the entry is never lost.
TEST(HeldMove, AnEntrySwappedForALinkDuringTheMoveIsNeverTakenForIt) {
  TempHome home;
  TempDir outside;
  write_file(outside / "secret", "outside");
  make_dirs(home / ".Trash");
  TrashCaptureScope capture;
  int linked = 0, moved = 0, lost = 0;
  // Each of 60 rounds races a thread that exchanges the item with a link to the outside file, up
  // to 200000 times or until the move returns. Odd rounds use the single move; even rounds take
  // the first result of a batch of one.
  for (int round = 0; round < 60; ++round) {
    const std::string item = home / ("Docs/item" + std::to_string(round));
    const std::string decoy = home / ("Docs/decoy" + std::to_string(round));
    write_file(item, "ours");
    ASSERT_EQ(::symlink((outside / "secret").c_str(), decoy.c_str()), 0);
    struct stat checked{};
    ASSERT_EQ(::lstat(item.c_str(), &checked), 0);
    HeldMoveOptions options;
    // The link kind alone no longer refuses, so a link getting through would show as `linked`.
    options.allow_link = true;  // the check alone must tell the link from the entry
    options.check = only_entry_checked(checked);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (int i = 0; i < 200000 && !stop; ++i) (void)platform::exchange_paths(item, decoy);
    });
    Result<std::string, HeldMoveError> result = round % 2 ? move_checked_to_trash(home.path(), item, options)
                                                          : std::move(move_checked_to_trash_all(home.path(), {{item, options}})[0]);
    stop = true;
    swapper.join();
    // A move that put a link in the Trash counts as linked, which must stay zero. On failure, the
    // real file must still sit under one of the two names, or it counts as lost.
    if (result) {
      ++moved;
      if (std::filesystem::is_symlink(*result)) ++linked;
      else EXPECT_EQ(read_file(*result), "ours");
    } else {
      const bool kept = (!std::filesystem::is_symlink(item) && exists(item) && read_file(item) == "ours") ||
                        (!std::filesystem::is_symlink(decoy) && exists(decoy) && read_file(decoy) == "ours");
      if (!kept) ++lost;
    }
  }
  EXPECT_EQ(linked, 0);
  EXPECT_EQ(lost, 0);
  // At least one round must move, so a check that refuses everything cannot pass.
  EXPECT_GT(moved, 0);
  EXPECT_EQ(read_file(outside / "secret"), "outside");
}

TEST(HeldMove, ALinkItselfMovesOnlyWhenAllowedAndNeverWhatItPointsAt) {
  TempHome home;
  TempDir outside;
  write_file(outside / "secret", "s");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "shortcut").c_str()), 0);
  HeldMoveOptions links;
  links.allow_link = true;
  // With allow_link, the link itself lands in the Trash as a link (S_ISLNK under lstat), and the
  // folder it points at is left alone.
  auto moved = move_checked_to_trash(home.path(), home / "shortcut", links);
  ASSERT_TRUE(moved.ok()) << moved.error().text;
  struct stat st{};
  ASSERT_EQ(::lstat((home / ".Trash/shortcut").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(outside / "secret"), "s");
}

TEST(HeldMove, ALinkedTrashFolderIsNeverUsed) {
  TempHome home;
  TempDir elsewhere;
  // The home's .Trash is a link elsewhere: the move fails with a system fault, the item stays, and
  // the linked folder is left empty.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (home / ".Trash").c_str()), 0);
  write_file(home / "item", "i");
  auto moved = move_checked_to_trash(home.path(), home / "item");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().fault, HeldMoveFault::system);
  EXPECT_EQ(read_file(home / "item"), "i");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// The Trash is emptied after a move, so the old name is free again; a later move must not
// take it while the old session can still be undone, or the undo would put back the new file.
TEST(HeldMove, ANameAnUnrestoredEntryPointsAtIsNotHandedOutAgain) {
  TempHome home;
  write_file(home / "old/notes.txt", "old");
  write_file(home / "new/notes.txt", "new");
  auto trash_one = [&](const std::string& path) {
    // Each success is written as a session of its own in the history, with a size callback giving
    // 0.
    return run_recorded_trash_action(
        false, "files", [&] { return move_checked_to_trash(home.path(), path); },
        [](const auto&) { return std::uint64_t{0}; });
  };
  auto first = trash_one(home / "old/notes.txt");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, home / ".Trash/notes.txt");
  // The name is free in the folder again, yet the unrestored history entry still points at it, so
  // the next move must skip it.
  std::filesystem::remove(home / ".Trash/notes.txt");  // the Trash emptied

  auto second = trash_one(home / "new/notes.txt");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, home / ".Trash/notes 2.txt");

  // Sessions are stored newest first, so index 1 is the old move and index 0 the new one.
  auto history = load_trash_history(*app_data_dir());
  ASSERT_EQ(history.sessions.size(), 2u);
  // Nothing is at the old entry's Trash path any more: it is skipped as not_in_trash, and nothing
  // appears at old/notes.txt.
  auto undo_old = restore_trash_session(history.sessions[1].id);
  ASSERT_TRUE(undo_old.ok());
  EXPECT_TRUE(undo_old->restored.empty());
  ASSERT_EQ(undo_old->skipped.size(), 1u);
  EXPECT_EQ(undo_old->skipped[0].reason, RestoreReason::not_in_trash);
  EXPECT_FALSE(exists(home / "old/notes.txt"));

  auto undo_new = restore_trash_session(history.sessions[0].id);
  ASSERT_TRUE(undo_new.ok());
  EXPECT_EQ(undo_new->restored, std::vector<std::string>{home / "new/notes.txt"});
  EXPECT_EQ(read_file(home / "new/notes.txt"), "new");

  // Once restored (or dropped from the history) an entry frees its name.
  write_file(home / "third/notes.txt", "third");
  // "notes 2.txt" is free again because its entry is now restored; "notes.txt" is still held by
  // the old, unrestored entry.
  auto third = trash_one(home / "third/notes.txt");
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(*third, home / ".Trash/notes 2.txt");
}

TEST(HeldMove, AnotherFileSystemIsRefusedNotCopied) {
  TempHome home;
  struct stat shm{}, tmp{};
  // The test needs /dev/shm on a device other than the temporary home's; otherwise it is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(home.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  const std::string root = "/dev/shm/nimbra-held-move-test-" + std::to_string(::getpid());
  write_file(root + "/item", "stay");
  // The root given is on the other file system, while the Trash is the home's. The move must fail
  // with EXDEV's text, not fall back to a copy, and the item stays.
  auto moved = move_checked_to_trash(root, root + "/item");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().text, "trashItemAtURL failed: Invalid cross-device link");
  EXPECT_EQ(read_file(root + "/item"), "stay");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace nimbra
