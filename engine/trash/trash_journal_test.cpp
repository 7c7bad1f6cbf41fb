#include "engine/trash/trash_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "base/testing/fixture.h"
#include "engine/core/app_data.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash.h"
#include "engine/trash/history.h"
#include "engine/trash/trash_files.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;
namespace fs = std::filesystem;

std::vector<std::string> journals(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(kTrashJournalPrefix)) out.push_back(e.path().filename().string());
  return out;
}

JournalMove noted(const std::string& original, const std::string& trashed) {
  struct stat st{};
  EXPECT_EQ(::lstat(trashed.c_str(), &st), 0) << trashed;
  return {original, trashed, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The history entry of a move noted as `move`.
TrashedEntry entry_of(const JournalMove& move) {
  return {move.original, move.trashed, false, move.dev, move.ino, move.part_of};
}

TEST(TrashJournalText, ReadsWhatItWritesAndPassesOverACutLine) {
  const JournalMove a{"/h/a \"x\"\n", "/h/.Trash/a", 1, 2};
  const JournalMove b{"/h/b", "/h/.Trash/b", 3, 18446744073709551615u};
  const JournalMove part{"/h/.git/worktrees/b", "/h/.Trash/b 2", 3, 4, "/h/b"};
  const std::string head = journal_header_line("clean");
  const std::string whole = head + journal_move_line(a) + journal_move_line(b);
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<JournalMove>> want;
  };
  const Case cases[] = {
      {"header only", head, std::vector<JournalMove>{}},
      {"two moves", whole, std::vector<JournalMove>{a, b}},
      {"a part of another move", head + journal_move_line(part), std::vector<JournalMove>{part}},
      {"a part of no text", head + "{\"original\":\"/x\",\"trashed\":\"/y\",\"dev\":1,\"ino\":2,\"part_of\":3}\n",
       std::vector<JournalMove>{}},
      {"the last line cut", whole.substr(0, whole.size() - 9), std::vector<JournalMove>{a}},
      {"a line of another shape", head + "{\"original\":\"/x\"}\n" + journal_move_line(b), std::vector<JournalMove>{b}},
      {"empty", "", std::nullopt},
      {"header cut", head.substr(0, 6), std::nullopt},
      {"no source", "{\"from\":\"clean\"}\n" + journal_move_line(a), std::nullopt},
  };
  for (const auto& c : cases) {
    auto journal = read_trash_journal(c.text);
    ASSERT_EQ(journal.has_value(), c.want.has_value()) << c.name;
    if (!journal) continue;
    EXPECT_EQ(journal->source, "clean") << c.name;
    EXPECT_EQ(journal->moves, *c.want) << c.name;
  }
}

// A journal left by an action that died: only the moves that really happened, and are not
// recorded yet, become a session; the journal goes.
TEST(TrashJournalFold, KeepsOnlyMovesThatHappenedAndAreNotRecorded) {
  TempHome home;
  std::string dir = *app_data_dir();
  write_file(home / ".Trash/moved", "m");
  write_file(home / ".Trash/recorded", "r");
  write_file(home / ".Trash/taken", "someone else's");
  ASSERT_TRUE(record_trash_session(dir, "files", 0, {{home / "recorded", home / ".Trash/recorded", false}}, 5000));
  JournalMove moved = noted(home / "moved", home / ".Trash/moved");
  moved.part_of = home / "owner";  // what it belongs with survives the fold
  JournalMove taken = noted(home / "taken", home / ".Trash/taken");
  taken.ino += 1;  // the name was taken by another item: the rename failed
  write_file(dir + "/trash-journal-1-1-1", journal_header_line("clean") + journal_move_line(moved) +
                                                journal_move_line({home / "never", home / ".Trash/never", 1, 1}) +
                                                journal_move_line(taken) +
                                                journal_move_line(noted(home / "recorded", home / ".Trash/recorded")) +
                                                "{\"original\":\"/cut");

  auto history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 2u);
  const TrashSession folded = history->sessions[0];
  EXPECT_EQ(folded.source, "clean");
  EXPECT_EQ(folded.entries, std::vector<TrashedEntry>{entry_of(moved)});
  EXPECT_EQ(history->sessions[1].id, "5000");
  EXPECT_TRUE(journals(dir).empty());
  EXPECT_EQ(trash_history()->sessions.size(), 2u);  // folded once

  auto undo = restore_trash_session(folded.id);
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->restored, std::vector<std::string>{home / "moved"});
  EXPECT_EQ(read_file(home / "moved"), "m");

  // A journal whose first line cannot be read is kept aside, not folded and not lost.
  write_file(dir + "/trash-journal-1-1-2", "{\"sou");
  EXPECT_EQ(trash_history()->sessions.size(), 2u);
  auto left = journals(dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("trash-journal-1-1-2.corrupt-")) << left[0];
}

// While the action runs its journal is locked and left alone; an action whose session is
// stored leaves no journal, one that could not store it leaves its moves to the next read.
TEST(TrashJournalFold, ARunningActionIsLeftAloneAndAnUnrecordedOneFolded) {
  TempHome home;
  std::string dir = *app_data_dir();
  write_file(home / "a", "a");
  write_file(home / "b", "b");
  run_recorded_trash_action(
      false, "files", [&] { return move_checked_to_trash(home.path(), home / "a").ok(); },
      [](bool) { return std::uint64_t{0}; });
  EXPECT_TRUE(journals(dir).empty());
  ASSERT_EQ(trash_history()->sessions.size(), 1u);

  JournalMove b;
  {
    TrashJournalScope journal("projects");
    ASSERT_TRUE(move_checked_to_trash(home.path(), home / "b"));
    b = noted(home / "b", home / ".Trash/b");
    EXPECT_EQ(journals(dir).size(), 1u);
    EXPECT_EQ(trash_history()->sessions.size(), 1u);  // still running
  }  // ends without its session, as when the history could not be saved
  auto history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 2u);
  EXPECT_EQ(history->sessions[0].source, "projects");
  EXPECT_EQ(history->sessions[0].entries, std::vector<TrashedEntry>{entry_of(b)});
  EXPECT_TRUE(journals(dir).empty());
}

// A line no move of ours could have written is never folded: an original outside the home
// folder and the applications folder, or not in plain form, or a Trash place that is none.
// What sits under a journal's name without being a plain file is set aside.
TEST(TrashJournalFold, OnlyLinesAMoveCouldHaveWrittenAreFolded) {
  TempHome home;
  testing::TempDir outside;
  std::string dir = *app_data_dir();
  write_file(home / ".Trash/item", "i");
  write_file(home / "Documents/plain", "p");
  const JournalMove real = noted(home / "item", home / ".Trash/item");
  const std::string forged_originals[] = {outside / "item", "/etc/item", home / "x/../../item", "relative/item",
                                          home.path()};
  std::string text = journal_header_line("files");
  for (const auto& original : forged_originals) text += journal_move_line({original, real.trashed, real.dev, real.ino});
  const JournalMove not_in_trash = noted(home / "elsewhere", home / "Documents/plain");
  text += journal_move_line(not_in_trash);
  write_file(dir + "/trash-journal-1-1-1", text);
  ASSERT_EQ(::mkfifo((dir + "/trash-journal-1-1-2").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((outside / "target").c_str(), (dir + "/trash-journal-1-1-3").c_str()), 0);
  fs::create_directory(dir + "/trash-journal-1-1-4");

  auto history = trash_history();
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->sessions.empty());
  for (const auto& session : history->sessions)
    for (const auto& restored : restore_trash_session(session.id)->restored) ADD_FAILURE() << restored;
  EXPECT_EQ(read_file(home / ".Trash/item"), "i");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  auto left = journals(dir);
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 3u);
  for (std::size_t i = 0; i < left.size(); ++i)
    EXPECT_TRUE(left[i].starts_with("trash-journal-1-1-" + std::to_string(i + 2) + ".corrupt-")) << left[i];

  // The same line with an original inside the home folder is folded as before.
  write_file(dir + "/trash-journal-1-1-5", journal_header_line("files") + journal_move_line(real));
  history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 1u);
  EXPECT_EQ(history->sessions[0].entries, std::vector<TrashedEntry>{entry_of(real)});
}

// A move into a volume's Trash comes from that volume: a line pairing a volume's Trash
// with a place elsewhere, or the home Trash with a place on a volume, or naming a
// ".Trashes" that belongs to no mounted volume, is never folded.
TEST(TrashJournalFold, AVolumeMoveIsBoundToItsVolume) {
  TempHome home;
  testing::TempDir system;
  ScopedSystemRoot root(system.path());
  testing::TempDir outside;
  struct stat st{};
  ASSERT_EQ(::stat(home.path().c_str(), &st), 0);
  const std::string uid = std::to_string(st.st_uid);
  const std::string disk = system / "Volumes/Disk", other = system / "Volumes/Other";
  const std::string disk_trash = disk + "/.Trashes/" + uid;
  std::string dir = *app_data_dir();
  write_file(disk_trash + "/item", "i");
  write_file(home / ".Trash/home-item", "h");
  write_file(outside / (".Trashes/" + uid + "/stray"), "s");
  const JournalMove from_disk = noted(disk + "/Projects/item", disk_trash + "/item");
  const JournalMove forged[] = {
      noted(home / "item", disk_trash + "/item"),
      noted(other + "/item", disk_trash + "/item"),
      noted(disk + "/home-item", home / ".Trash/home-item"),
      noted(home / "stray", outside / (".Trashes/" + uid + "/stray")),
  };
  std::string text = journal_header_line("files");
  for (const auto& move : forged) text += journal_move_line(move);
  write_file(dir + "/trash-journal-1-1-1", text);
  auto history = trash_history();
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->sessions.empty());

  write_file(dir + "/trash-journal-1-1-2", journal_header_line("files") + journal_move_line(from_disk));
  history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 1u);
  EXPECT_EQ(history->sessions[0].entries, std::vector<TrashedEntry>{entry_of(from_disk)});
}

// No move without its note: when the journal cannot be written nothing moves.
TEST(TrashJournal, AMoveThatCannotBeNotedDoesNotHappen) {
  TempHome home;
  write_file(home / "keep.txt", "k");
  write_file(home / "Library/Application Support/Nimbra Pro", "a file where our folder should be");
  auto report = trash_files_worker({"~/keep.txt"}, false);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->trashed.empty());
  ASSERT_EQ(report->errors.size(), 1u);
  EXPECT_NE(report->errors[0].find(kNotJournaled), std::string::npos) << report->errors[0];
  EXPECT_EQ(read_file(home / "keep.txt"), "k");
}

}  // namespace
}  // namespace nimbra
