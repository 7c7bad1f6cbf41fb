/*
 * Tests for trash capture and recorded actions. A move through move_checked_to_trash is noted only
 * while a capture is open on the calling thread, and an inner capture takes the moves until it
 * ends. run_recorded_trash_action stores a session in app_data_dir only when the action is not a
 * dry run and at least one move happened. Each test runs in a fresh TempHome, so items land in
 * home/.Trash under their own names.
 */
#include "engine/trash/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "engine/core/app_data.h"
#include "engine/trash/held_move.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;

// The tests' home folder is already resolved, so it is the root the moves are checked in.
Result<std::string, HeldMoveError> move_to_trash(const std::string& path) {
  return move_checked_to_trash(std::getenv("HOME"), path);
}

TEST(TrashCapture, NotesOnlyWhileOnAndNestsSafely) {
  TempHome home;
  for (const char* name : {"before", "outer1", "inner", "outer2"}) write_file(home / name, name);
  ASSERT_TRUE(move_to_trash(home / "before").ok());  // capture off: nothing noted

  TrashCapture outer = begin_trash_capture();
  ASSERT_TRUE(move_to_trash(home / "outer1").ok());
  // While the inner capture is open the outer one notes nothing: outer_entries later holds outer1
  // and outer2 but not inner.
  TrashCapture inner = begin_trash_capture();
  ASSERT_TRUE(move_to_trash(home / "inner").ok());
  std::vector<TrashedEntry> inner_entries = end_trash_capture(std::move(inner));
  ASSERT_TRUE(move_to_trash(home / "outer2").ok());
  std::vector<TrashedEntry> outer_entries = end_trash_capture(std::move(outer));

  // Each noted with the identity of the item that moved.
  auto noted = [&](const char* name) {
    struct stat st{};
    EXPECT_EQ(::lstat((home / (std::string(".Trash/") + name)).c_str(), &st), 0) << name;
    return TrashedEntry{home / name, home / (std::string(".Trash/") + name), false,
                        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  };
  EXPECT_EQ(inner_entries, std::vector<TrashedEntry>{noted("inner")});
  EXPECT_EQ(outer_entries, (std::vector<TrashedEntry>{noted("outer1"), noted("outer2")}));
  EXPECT_TRUE(end_trash_capture(std::nullopt).empty());  // off again
}

TEST(TrashCapture, IsPerThread) {
  TempHome home;
  write_file(home / "mine", "m");
  write_file(home / "theirs", "t");
  TrashCaptureScope capture;
  // The other thread moves while this thread's capture is open, yet only "mine" is noted, because
  // a capture belongs to its thread.
  std::thread other([&] { EXPECT_TRUE(move_to_trash(home / "theirs").ok()); });
  other.join();
  ASSERT_TRUE(move_to_trash(home / "mine").ok());
  auto entries = capture.finish();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].original, home / "mine");
}

TEST(RecordedTrashAction, DryRunAndFailedRunsLeaveNoSession) {
  TempHome home;
  write_file(home / "file", "f");
  auto zero = [](const auto&) { return std::uint64_t{0}; };
  // A dry run still runs the action and returns its value, 7, but stores no session.
  int result = run_recorded_trash_action(true, "files", [&] { return 7; }, zero);
  EXPECT_EQ(result, 7);
  // A run whose only move fails (the file is missing) has nothing to record, so the history is
  // still empty after both runs.
  run_recorded_trash_action(false, "files", [&] { return move_to_trash(home / "missing").ok(); }, zero);
  auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_TRUE(load_trash_history(*dir).sessions.empty());

  // Moves made before the action reports failure are still recorded, with its byte count.
  bool ok = run_recorded_trash_action(
      false, "clean",
      [&] { return move_to_trash(home / "file").ok() && move_to_trash(home / "missing").ok(); },
      [](bool) { return std::uint64_t{512}; });
  EXPECT_FALSE(ok);
  auto history = load_trash_history(*dir);
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].source, "clean");
  EXPECT_EQ(history.sessions[0].bytes, 512u);
  // "file" moved before the move of "missing" failed, so the session holds exactly that one entry.
  EXPECT_EQ(history.sessions[0].entries.size(), 1u);
}

// All sixteen originals are named same.txt, so their Trash places must get distinct names.
// Checking each trashed file's content against its original proves that no session points at
// another thread's item.
TEST(RecordedTrashAction, SixteenActionsAtOnceEachGetTheirSession) {
  TempHome home;
  constexpr int kThreads = 16;
  std::map<std::string, std::string> content;  // original -> what it holds
  for (int i = 0; i < kThreads; ++i) {
    content[home / ("d" + std::to_string(i) + "/same.txt")] = std::to_string(i);
    write_file(home / ("d" + std::to_string(i) + "/same.txt"), std::to_string(i));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      run_recorded_trash_action(
          false, "files", [&] { return move_to_trash(home / ("d" + std::to_string(i) + "/same.txt")).ok(); },
          [](bool) { return std::uint64_t{0}; });
    });
  for (auto& t : threads) t.join();
  auto history = load_trash_history(*app_data_dir());
  ASSERT_EQ(history.sessions.size(), static_cast<std::size_t>(kThreads));
  std::set<std::string> trashed;
  for (const auto& s : history.sessions) {
    ASSERT_EQ(s.entries.size(), 1u);
    // Each session holds its own thread's move, and the item is where it says.
    const auto& e = s.entries[0];
    // content.at throws if a session names an original that none of the threads moved.
    EXPECT_EQ(read_file(*e.trashed), content.at(e.original));
    trashed.insert(*e.trashed);
  }
  // Sixteen distinct Trash places: no two sessions claim the same item.
  EXPECT_EQ(trashed.size(), static_cast<std::size_t>(kThreads));
}

}  // namespace
}  // namespace nimbra
