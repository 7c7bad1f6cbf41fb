#include "engine/trash/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/core/app_data.h"
#include "engine/core/paths.h"
#include "base/testing/fixture.h"
#include "engine/trash/trash.h"
#include "engine/trash/trash_files.h"
#include "platform/exchange.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::read_file;
using testing::TempHome;
using testing::write_file;
namespace fs = std::filesystem;

TrashedEntry entry(std::string original, std::optional<std::string> trashed, bool restored = false) {
  return TrashedEntry{std::move(original), std::move(trashed), restored};
}

// An entry that is part of the one whose original is `whole`.
TrashedEntry part(std::string original, std::optional<std::string> trashed, std::string whole) {
  TrashedEntry e = entry(std::move(original), std::move(trashed));
  e.part_of = std::move(whole);
  return e;
}

std::string app_dir() {
  auto dir = app_data_dir();
  EXPECT_TRUE(dir.ok());
  return *dir;
}

std::vector<std::string> files_named(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().filename().string());
  return out;
}

TEST(TrashHistoryFile, LayoutMatchesGoldenFile) {
  TempHome home;
  std::string dir = app_dir();
  std::vector<TrashSession> sessions{
      {"1700000000123-2", 1700000000, "clean", 4096,
       {entry("/Users/u/Library/Caches/com.example.app", "/Users/u/.Trash/com.example.app"),
        entry("/Users/u/Relatório “final”.pdf", std::nullopt, true)}},
      {"1700000000123", 1700000000, "files", 0, {}},
  };
  ASSERT_TRUE(save_trash_history(dir, sessions).ok());
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::string golden = read_file(std::string(src) + "/engine/trash/testdata/trash-history.golden.json");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(read_file(dir + "/trash-history.json"), golden);
  EXPECT_EQ(load_trash_history(dir).sessions, sessions);
  EXPECT_EQ(files_named(dir, "trash-history.json.tmp"), std::vector<std::string>{});
}

TEST(TrashHistoryFile, DirectWriterMatchesTheValueTree) {
  std::vector<std::vector<TrashSession>> cases{
      {},
      {{"1", 1, "files", 0, {}}},
      {{"1700000000123-2", 1700000000, "clean", 18446744073709551615u,
        {entry("/Users/u/a\"b\\c\n\x01", "/Users/u/.Trash/a"), entry("/Users/u/bad \xC3(", std::nullopt, true)}},
       {"2", 0, "uninstall", 1, {entry("/x", std::nullopt)}}},
      {{"3", 3, "projects", 0, {entry("/w/x", "/h/.Trash/x"), part("/r/.git/worktrees/x", "/h/.Trash/x 2", "/w/x")}}},
  };
  for (const auto& sessions : cases)
    EXPECT_EQ(trash_history_text(sessions), to_pretty_json(to_json(TrashHistory{sessions})));
}

TEST(TrashHistoryFile, AHistoryOfManyPiecesReadsBackWhole) {
  // Several times what is read at once, with names whose characters straddle the pieces.
  TempHome home;
  std::string dir = app_dir();
  std::vector<TrashSession> sessions;
  for (int s = 0; s < 3; ++s) {
    TrashSession session{std::to_string(1000 + s), 1u + s, "clean", 7u * s, {}};
    for (int e = 0; e < 3000; ++e) {
      const std::string name = "Relatório \"" + std::to_string(e) + "\" ✓ 日本.txt";
      TrashedEntry item = entry("/Users/u/Library/Caches/" + name, "/Users/u/.Trash/" + name, e % 3 == 0);
      item.dev = 1;
      item.ino = 1000000u + static_cast<std::uint64_t>(e);
      if (e % 5 == 1) item.part_of = "/Users/u/Library/Caches/" + name + " ✓";
      session.entries.push_back(std::move(item));
    }
    sessions.push_back(std::move(session));
  }
  ASSERT_TRUE(save_trash_history(dir, sessions).ok());
  ASSERT_GT(fs::file_size(dir + "/trash-history.json"), 1u << 20);
  EXPECT_EQ(read_file(dir + "/trash-history.json"), trash_history_text(sessions));
  EXPECT_EQ(load_trash_history(dir).sessions, sessions);
}

TEST(TrashHistoryFile, LenientReading) {
  const std::string good_entry = R"({"original": "/a", "trashed": "/h/.Trash/a", "restored": true})";
  auto session_with = [](std::string entries, std::string extra = "") {
    return R"({"sessions": [{"id": "1", "ts": 1, "source": "files", "bytes": 0, "entries": [)" + entries + "]" +
           extra + "}]}";
  };
  struct Case {
    std::string text;
    std::size_t sessions;
  };
  const Case cases[] = {
      {session_with(good_entry), 1},
      {session_with(R"({"original": "/a"})"), 1},                       // trashed null, restored false
      {session_with(good_entry, R"(, "note": {"x": [1]})"), 1},         // unknown key ignored
      {session_with(R"({"original": "/a", "original": "/b"})"), 0},     // key twice
      {session_with(R"({"original": "/a", "note": 1, "note": 2})"), 1},  // unknown key twice: ignored
      {session_with(good_entry, R"(, "note": {"x": 1, "x": 2})"), 1},   // ignored whatever it holds
      {session_with(good_entry, R"(, "source": "clean")"), 0},           // known session key twice
      {R"({"sessions": [], "sessions": []})", 0},
      {R"({"sessions": [{"id": "1", "ts": 1, "source": "files", "entries": []}]})", 0},  // no bytes
      {R"({"sessions": [{"id": "1", "ts": -1, "source": "f", "bytes": 0, "entries": []}]})", 0},
      {R"({"sessions": [{"id": "1", "ts": 1.5, "source": "f", "bytes": 0, "entries": []}]})", 0},
      {R"({"sessions": [{"id": "1", "ts": 18446744073709551616, "source": "f", "bytes": 0, "entries": []}]})", 0},
      {session_with(R"({"trashed": "/x"})"), 0},                        // no original
      {session_with(R"({"original": "/a", "part_of": "/b"})"), 1},
      {session_with(R"({"original": "/a", "part_of": 1})"), 0},
      {session_with(R"({"original": "/a", "part_of": "/b", "part_of": "/b"})"), 0},
      {R"({"other": []})", 0},
      {"", 0},
      {R"({"sessions": [)", 0},
      {std::string(R"({"sessions": []})") + '\0', 0},  // a NUL byte after the value
      {R"({"sessions": [{"id": "1", "ts": 1, "source": "f", "bytes": 0, "entries": [{"original": "/a", "ino": -1}]}]})", 0},
      {R"({"sessions": {"id": "1"}})", 0},
      {R"({"sessions": [[]]})", 0},
      {R"([{"sessions": []}])", 0},
  };
  for (const auto& c : cases) {
    TempHome home;
    std::string dir = app_dir();
    write_file(dir + "/trash-history.json", c.text);
    EXPECT_EQ(load_trash_history(dir).sessions.size(), c.sessions) << c.text;
  }
  TempHome home;
  auto parsed = read_trash_history(session_with(R"({"original": "/a"})"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->sessions[0].entries[0], entry("/a", std::nullopt, false));
}

TEST(RecordTrashSession, EmptyListTouchesNothing) {
  TempHome home;
  std::string dir = app_dir();
  auto r = record_trash_session(dir, "files", 0, {}, 5000);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_FALSE(fs::exists(dir + "/trash-history.json"));
}

TEST(RecordTrashSession, IdsInTheSameMillisecondGetCounters) {
  TempHome home;
  std::string dir = app_dir();
  for (const char* want : {"1700000000999", "1700000000999-2", "1700000000999-3"}) {
    auto r = record_trash_session(dir, "clean", 10, {entry("/a", "/t/a")}, 1700000000999);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->id, want);
    EXPECT_EQ((*r)->ts, 1700000000u);
  }
  auto history = load_trash_history(dir);
  ASSERT_EQ(history.sessions.size(), 3u);
  EXPECT_EQ(history.sessions[0].id, "1700000000999-3");  // newest first

  // M taken, M-2 free: M-2.
  TempHome other;
  std::string dir2 = app_dir();
  ASSERT_TRUE(save_trash_history(dir2, {{"7", 0, "files", 0, {entry("/a", "/t")}},
                                        {"7-3", 0, "files", 0, {entry("/a", "/t")}}})
                  .ok());
  EXPECT_EQ((*record_trash_session(dir2, "files", 0, {entry("/b", "/t")}, 7))->id, "7-2");
}

TEST(RecordTrashSession, KeepsTheTwentyNewest) {
  TempHome home;
  std::string dir = app_dir();
  for (std::uint64_t ms = 1000; ms < 1021; ++ms)
    ASSERT_TRUE(record_trash_session(dir, "files", 0, {entry("/a", "/t")}, ms).ok());
  auto history = load_trash_history(dir);
  ASSERT_EQ(history.sessions.size(), kMaxTrashSessions);
  EXPECT_EQ(history.sessions.front().id, "1020");
  EXPECT_EQ(history.sessions.back().id, "1001");  // "1000" dropped
}

TEST(RecordTrashSession, SixteenThreadsAtOnceLoseNothing) {
  TempHome home;
  std::string dir = app_dir();
  constexpr int kThreads = 16;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Same millisecond everywhere, so the ids need the counters too.
      auto r = record_trash_session(dir, "files", 0, {entry("/item" + std::to_string(i), "/t")}, 42000);
      EXPECT_TRUE(r.ok());
    });
  for (auto& t : threads) t.join();
  auto history = load_trash_history(dir);
  ASSERT_EQ(history.sessions.size(), static_cast<std::size_t>(kThreads));
  std::set<std::string> ids, originals;
  for (const auto& s : history.sessions) {
    ids.insert(s.id);
    originals.insert(s.entries.at(0).original);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(originals.size(), static_cast<std::size_t>(kThreads));
  EXPECT_TRUE(ids.count("42000") && ids.count("42000-16"));
}

TEST(RecordTrashSession, SixteenProcessesAtOnceLoseNothing) {
  TempHome home;
  std::string dir = app_dir();
  constexpr int kProcesses = 16;  // under the 20-session cap, which would hide a loss
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);  // all start together when the pipe closes
      auto r = record_trash_session(dir, "files", 0, {entry("/proc" + std::to_string(i), "/t")}, 42000 + i);
      ::_exit(r.ok() ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto history = load_trash_history(dir);
  std::set<std::string> originals;
  for (const auto& s : history.sessions) originals.insert(s.entries.at(0).original);
  EXPECT_EQ(originals.size(), static_cast<std::size_t>(kProcesses));
}

TEST(RecordTrashSession, DamagedFileIsSetAsideNotOverwritten) {
  TempHome home;
  std::string dir = app_dir();
  const std::string half = R"({"sessions": [{"id": "1", "ts": 1, "sou)";
  write_file(dir + "/trash-history.json", half);
  ASSERT_TRUE(record_trash_session(dir, "files", 0, {entry("/a", "/t")}, 9000).ok());
  EXPECT_EQ(load_trash_history(dir).sessions.size(), 1u);
  auto aside = files_named(dir, "trash-history.json.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(dir + "/" + aside[0]), half);
}

TEST(RestoreEntry, EverySkipReason) {
  TempHome home;
  const std::string h = home.path();
  write_file(h + "/.Trash/present", "t");
  write_file(h + "/.Trash/busy", "t");
  write_file(h + "/Documents/busy", "keep");
  write_file(h + "/blocker", "a file where a folder should be");
  write_file(h + "/.Trash/blocked", "t");
  write_file(h + "/outside-trash", "x");
  struct Case {
    const char* name;
    TrashedEntry entry;
    RestoreReason want;
  };
  const Case cases[] = {
      {"already restored", entry(h + "/Documents/a", h + "/.Trash/present", true), RestoreReason::already_restored},
      {"no trashed path", entry(h + "/Documents/a", std::nullopt), RestoreReason::unknown},
      {"empty original", entry("", h + "/.Trash/present"), RestoreReason::invalid},
      {"relative original", entry("Documents/a", h + "/.Trash/present"), RestoreReason::invalid},
      {"original with ..", entry(h + "/Documents/../a", h + "/.Trash/present"), RestoreReason::invalid},
      {"trashed outside any Trash", entry(h + "/Documents/a", h + "/outside-trash"), RestoreReason::invalid},
      {"trashed is the Trash itself", entry(h + "/Documents/a", h + "/.Trash"), RestoreReason::invalid},
      {"gone from the Trash", entry(h + "/Documents/a", h + "/.Trash/gone"), RestoreReason::not_in_trash},
      {"original occupied", entry(h + "/Documents/busy", h + "/.Trash/busy"), RestoreReason::original_occupied},
      {"parent cannot be made", entry(h + "/blocker/sub/x", h + "/.Trash/blocked"), RestoreReason::failed},
  };
  for (const auto& c : cases) {
    TrashedEntry e = c.entry;
    auto outcome = restore_entry(e, h);
    ASSERT_TRUE(std::holds_alternative<RestoreSkip>(outcome)) << c.name;
    EXPECT_EQ(std::get<RestoreSkip>(outcome), (RestoreSkip{c.entry.original, c.entry.trashed, c.want})) << c.name;
    EXPECT_EQ(e, c.entry) << c.name;
  }
  EXPECT_EQ(read_file(h + "/Documents/busy"), "keep");
  EXPECT_TRUE(path_exists(h + "/.Trash/busy"));
  EXPECT_TRUE(path_exists(h + "/outside-trash"));
}

TEST(RestoreEntry, RecreatesAMissingParentFolder) {
  TempHome home;
  write_file(home / ".Trash/report.pdf", "r");
  TrashedEntry e = entry(home / "gone/deeper/report.pdf", home / ".Trash/report.pdf");
  auto outcome = restore_entry(e, home.path());
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  EXPECT_EQ(std::get<std::string>(outcome), home / "gone/deeper/report.pdf");
  EXPECT_TRUE(e.restored);
  EXPECT_EQ(read_file(home / "gone/deeper/report.pdf"), "r");
  EXPECT_FALSE(path_exists(home / ".Trash/report.pdf"));
}

TEST(RestoreEntry, NeverFollowsALinkPlantedOnTheWayBack) {
  TempHome home;
  testing::TempDir outside;
  write_file(home / ".Trash/report.pdf", "r");
  write_file(home / ".Trash/notes.txt", "n");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "Documents").c_str()), 0);
  make_dirs(home / "Work");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "Work/Drafts").c_str()), 0);
  struct Case {
    const char* name;
    std::string original, trashed;
  };
  const Case cases[] = {
      {"the folder itself is a link", home / "Documents/report.pdf", home / ".Trash/report.pdf"},
      {"a link deeper down, below a folder to make", home / "Work/Drafts/new/notes.txt", home / ".Trash/notes.txt"},
  };
  for (const auto& c : cases) {
    TrashedEntry e = entry(c.original, c.trashed);
    auto outcome = restore_entry(e, home.path());
    ASSERT_TRUE(std::holds_alternative<RestoreSkip>(outcome)) << c.name;
    EXPECT_EQ(std::get<RestoreSkip>(outcome).reason, RestoreReason::failed) << c.name;
    EXPECT_FALSE(e.restored) << c.name;
    EXPECT_TRUE(path_exists(c.trashed)) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// The item is taken from the Trash folder reached from the home folder without following
// a link: a Trash swapped for a link to a folder holding an item of the same name gives
// nothing back, through either command.
TEST(RestoreEntry, NeverTakesFromATrashThatIsALink) {
  TempHome home;
  testing::TempDir outside;
  write_file(outside / "report.pdf", "outside");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / ".Trash").c_str()), 0);
  std::string dir = *app_data_dir();
  for (int command = 0; command < 2; ++command) {
    SCOPED_TRACE(command);
    auto session = record_trash_session(dir, "files", 0, {entry(home / "report.pdf", home / ".Trash/report.pdf")},
                                        1000 + command);
    ASSERT_TRUE(session && *session);
    auto report = command == 0 ? restore_trash_session((*session)->id)
                               : restore_trash_items({home / ".Trash/report.pdf"});
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->restored.empty());
    ASSERT_EQ(report->skipped.size(), 1u);
    EXPECT_EQ(report->skipped[0].reason, RestoreReason::failed);
    EXPECT_EQ(read_file(outside / "report.pdf"), "outside");
    EXPECT_FALSE(path_exists(home / "report.pdf"));
  }
}

// Where the move noted the item's device and inode, only that item comes back: another put
// under its Trash name since is left there.
TEST(RestoreEntry, OnlyTheItemThatMovedComesBack) {
  TempHome home;
  write_file(home / ".Trash/notes.txt", "someone else's");
  struct stat st{};
  ASSERT_EQ(::lstat((home / ".Trash/notes.txt").c_str(), &st), 0);
  TrashedEntry other{home / "notes.txt", home / ".Trash/notes.txt", false, static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino) + 1};
  auto outcome = restore_entry(other, home.path());
  ASSERT_TRUE(std::holds_alternative<RestoreSkip>(outcome));
  EXPECT_EQ(std::get<RestoreSkip>(outcome).reason, RestoreReason::failed);
  EXPECT_EQ(read_file(home / ".Trash/notes.txt"), "someone else's");
  TrashedEntry same = other;
  same.ino -= 1;
  EXPECT_TRUE(std::holds_alternative<std::string>(restore_entry(same, home.path())));
  EXPECT_EQ(read_file(home / "notes.txt"), "someone else's");
}

// A Trash folder, or one on the way to it, swapped again and again with a link to an
// outside folder holding items of the same names while restores run: whatever the timing,
// nothing outside comes into home. The home Trash, then a volume's "<volume>/.Trashes" and
// "<volume>/.Trashes/<uid>".
TEST(RestoreEntry, ATrashSwappedForALinkIsNeverTakenFrom) {
  TempHome home;
  testing::TempDir volume;
  const std::string uid = std::to_string(::getuid());
  struct Case {
    std::string top;      // the folder holding the Trash
    std::string swapped;  // below `top`: what the link takes the place of
    std::string rest;     // from there to the Trash folder
    int rounds;
  };
  const Case cases[] = {
      {home.path(), ".Trash", "", 60},
      {volume.path(), ".Trashes", uid, 40},
      {volume.path(), ".Trashes/" + uid, "", 40},
  };
  std::string dir = *app_data_dir();
  std::uint64_t millis = 1000;
  for (const Case& c : cases) {
    testing::TempDir outside;
    const std::string swapped = join_path(c.top, c.swapped);
    const std::string trash = join_path(swapped, c.rest);
    const std::string outside_trash = join_path(outside.path(), c.rest);  // laid out like what it stands in for
    make_dirs(trash);
    make_dirs(outside_trash);
    const std::string link = join_path(c.top, "trash-link");
    ASSERT_EQ(::symlink(outside.path().c_str(), link.c_str()), 0);
    int moved_in = 0;
    for (int round = 0; round < c.rounds && moved_in == 0; ++round) {
      const std::string name = "item" + std::to_string(round);
      write_file(join_path(outside_trash, name), "outside");
      const std::string trashed = join_path(trash, name);
      write_file(trashed, "ours");
      auto session = record_trash_session(dir, "files", 0, {entry(home / name, trashed)}, millis++);
      ASSERT_TRUE(session && *session);
      std::atomic<bool> stop{false};
      std::thread swapper([&] {
        for (int i = 0; i < 200000 && !stop; ++i) (void)platform::exchange_paths(swapped, link);
      });
      auto report = round % 2 ? restore_trash_session((*session)->id) : restore_trash_items({trashed});
      stop = true;
      swapper.join();
      if (fs::is_symlink(swapped)) {
        ASSERT_EQ(platform::exchange_paths(swapped, link), 0);
      }
      ASSERT_TRUE(report);
      if (!path_exists(join_path(outside_trash, name))) ++moved_in;
      fs::remove(home / name);
    }
    EXPECT_EQ(moved_in, 0) << swapped;
    fs::remove(link);
  }
}

TEST(RestoreEntry, FinalMoveNeverReplacesWhatAppeared) {
  // Something created at the original place after the checks must survive the move.
  TempHome home;
  write_file(home / ".Trash/a", "from trash");
  write_file(home / "a", "appeared meanwhile");
  EXPECT_EQ(move_back(home.path(), home / ".Trash/a", home / "a"), RestoreReason::original_occupied);
  EXPECT_EQ(read_file(home / "a"), "appeared meanwhile");
  EXPECT_EQ(read_file(home / ".Trash/a"), "from trash");
  EXPECT_EQ(move_back(home.path(), home / ".Trash/missing", home / "b"), RestoreReason::failed);
  EXPECT_EQ(move_back(home.path(), home / ".Trash/a", home / "b"), std::nullopt);
  EXPECT_EQ(read_file(home / "b"), "from trash");
}

TEST(TrashHistoryCommands, NoFile) {
  TempHome home;
  auto history = trash_history();
  ASSERT_TRUE(history.ok());
  EXPECT_EQ(to_json_text(to_json(*history)), R"({"sessions":[]})");
  auto undo = restore_trash_session("123");
  ASSERT_FALSE(undo.ok());
  EXPECT_EQ(undo.error().kind, CoreError::Kind::Io);
  EXPECT_EQ(undo.error().text, "session not found");
}

TEST(TrashHistoryCommands, AnswerSaysWhichEntriesCanStillComeBack) {
  TempHome home;
  write_file(home / ".Trash/kept", "k");
  write_file(home / ".Trash/restored", "r");
  write_file(home / "outside", "o");
  // entry, whether it can still come back
  const std::vector<std::pair<TrashedEntry, bool>> cases = {
      {entry(home / "a", home / ".Trash/kept"), true},
      {entry(home / "b", home / ".Trash/emptied"), false},
      {TrashedEntry{home / "c", home / ".Trash/restored", true}, false},
      {TrashedEntry{home / "d", std::nullopt, false}, false},
      {entry(home / "e", home / "outside"), false},
  };
  TrashSession session{"1", 1, "files", 0, {}};
  for (const auto& [e, _] : cases) session.entries.push_back(e);
  const TrashHistory history{{session}};

  const Json answer = trash_history_answer(history, home.path());
  const Json& entries = answer["sessions"][0]["entries"];
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(entries[i]["in_trash"], cases[i].second) << i;
    EXPECT_EQ(entries[i]["original"], cases[i].first.original) << i;
  }
  // The stored file keeps its own layout: nothing of the answer's extra field.
  EXPECT_EQ(trash_history_text(history.sessions).find("in_trash"), std::string::npos);
}

TEST(TrashHistoryCommands, MoveRecordAndUndoEndToEnd) {
  TempHome home;
  write_file(home / "Documents/notes.txt", "notes");
  make_dirs(home / "Downloads/album");
  write_file(home / "Downloads/album/song.mp3", "la");

  auto report = trash_files_worker({"~/Documents/notes.txt", "Downloads/album"}, false);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->trashed.size(), 2u);
  EXPECT_FALSE(path_exists(home / "Documents/notes.txt"));
  EXPECT_EQ(read_file(home / ".Trash/notes.txt"), "notes");

  auto history = trash_history();
  ASSERT_TRUE(history.ok());
  ASSERT_EQ(history->sessions.size(), 1u);
  const TrashSession session = history->sessions[0];
  EXPECT_EQ(session.source, "files");
  EXPECT_GT(session.bytes, 0u);
  ASSERT_EQ(session.entries.size(), 2u);
  std::string canonical_home = *canonical_path(home.path());
  // Noted with the identity each item had when it moved.
  auto moved = [](std::string original, std::string trashed) {
    struct stat st{};
    EXPECT_EQ(::lstat(trashed.c_str(), &st), 0) << trashed;
    return TrashedEntry{std::move(original), std::move(trashed), false, static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
  };
  EXPECT_EQ(session.entries[0], moved(canonical_home + "/Documents/notes.txt", home / ".Trash/notes.txt"));
  EXPECT_EQ(session.entries[1], moved(canonical_home + "/Downloads/album", home / ".Trash/album"));

  auto undo = restore_trash_session(session.id);
  ASSERT_TRUE(undo.ok());
  EXPECT_EQ(to_json_text(to_json(*undo)),
            Json({{"restored", {session.entries[0].original, session.entries[1].original}},
                  {"skipped", Json::array()}})
                .dump());
  EXPECT_EQ(read_file(home / "Documents/notes.txt"), "notes");
  EXPECT_EQ(read_file(home / "Downloads/album/song.mp3"), "la");
  auto after = trash_history();
  ASSERT_TRUE(after.ok());
  for (const auto& e : after->sessions[0].entries) EXPECT_TRUE(e.restored);

  auto again = restore_trash_session(session.id);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->restored.empty());
  ASSERT_EQ(again->skipped.size(), 2u);
  for (const auto& s : again->skipped) EXPECT_EQ(s.reason, RestoreReason::already_restored);
}

TEST(TrashHistoryCommands, RestoreItemsByTrashPath) {
  TempHome home;
  std::string dir = app_dir();
  const std::string t = home / ".Trash/x";
  write_file(t, "x");
  ASSERT_TRUE(record_trash_session(dir, "files", 0, {entry(home / "old/x", t)}, 1000).ok());
  ASSERT_TRUE(record_trash_session(dir, "clean", 0, {entry(home / "new/x", t)}, 2000).ok());

  auto report = restore_trash_items({t, t, home / ".Trash/nothing"});
  ASSERT_TRUE(report.ok());
  // The oldest session's entry wins; the second request then finds the newer entry,
  // whose item is gone.
  EXPECT_EQ(report->restored, std::vector<std::string>{home / "old/x"});
  ASSERT_EQ(report->skipped.size(), 2u);
  EXPECT_EQ(report->skipped[0], (RestoreSkip{home / "new/x", t, RestoreReason::not_in_trash}));
  EXPECT_EQ(report->skipped[1], (RestoreSkip{"", home / ".Trash/nothing", RestoreReason::unknown}));
  EXPECT_EQ(to_json(*report)["skipped"][1].dump(),
            R"({"original":"","trashed":")" + home / ".Trash/nothing" + R"(","reason":"unknown"})");
  EXPECT_EQ(read_file(home / "old/x"), "x");
  auto history = load_trash_history(dir);
  EXPECT_FALSE(history.sessions[0].entries[0].restored);
  EXPECT_TRUE(history.sessions[1].entries[0].restored);
}

// An item comes back from the Trash with its parts; a part asked for too is then not
// reported again, and a part that cannot come back is reported as the part it is.
TEST(TrashHistoryCommands, RestoreItemsBringsBackTheItemsParts) {
  TempHome home;
  std::string dir = app_dir();
  const std::string whole = home / "w/x", record = home / "r/worktrees/x", lone = home / "y";
  const std::string t_whole = home / ".Trash/x", t_record = home / ".Trash/x 2", t_lone = home / ".Trash/y";
  for (const auto& t : {t_whole, t_record, t_lone}) write_file(t, "x");
  const std::vector<TrashedEntry> entries = {entry(whole, t_whole), part(record, t_record, whole), entry(lone, t_lone)};
  ASSERT_TRUE(record_trash_session(dir, "projects", 0, entries, 1000).ok());

  auto report = restore_trash_items({t_whole, t_record});
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->restored, (std::vector<std::string>{whole, record}));
  EXPECT_TRUE(report->skipped.empty());
  EXPECT_FALSE(path_exists(lone));  // not a part: stays in the Trash

  // Again, with the part's place taken meanwhile.
  TempHome again;
  dir = app_dir();
  for (const auto& t : {again / ".Trash/x", again / ".Trash/x 2"}) write_file(t, "x");
  write_file(again / "r/worktrees/x", "someone else's");
  ASSERT_TRUE(record_trash_session(dir, "projects", 0,
                                   {entry(again / "w/x", again / ".Trash/x"),
                                    part(again / "r/worktrees/x", again / ".Trash/x 2", again / "w/x")},
                                   1000)
                  .ok());
  report = restore_trash_items({again / ".Trash/x"});
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->restored, std::vector<std::string>{again / "w/x"});
  ASSERT_EQ(report->skipped.size(), 1u);
  EXPECT_EQ(report->skipped[0], (RestoreSkip{again / "r/worktrees/x", again / ".Trash/x 2",
                                             RestoreReason::original_occupied, again / "w/x"}));
  EXPECT_EQ(to_json(*report)["skipped"][0]["part_of"], again / "w/x");
  EXPECT_EQ(read_file(again / "r/worktrees/x"), "someone else's");
}

// Opens a test tree to the unprivileged user that run_unprivileged switches to.
void open_tree(const std::string& root) {
  ::chmod(root.c_str(), 0777);
  for (const auto& e : fs::recursive_directory_iterator(root))
    ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
}

TEST(TrashHistoryCommands, UndoAnswersItsReportWhenTheHistoryCannotBeSaved) {
  TempHome home;
  std::string dir = app_dir();
  write_file(home / ".Trash/photo.jpg", "p");
  auto recorded = record_trash_session(dir, "files", 0, {entry(home / "Pictures/photo.jpg", home / ".Trash/photo.jpg")},
                                       3000);
  ASSERT_TRUE(recorded.ok());
  open_tree(fs::path(home.path()).parent_path().string());
  ::chmod(dir.c_str(), 0555);  // the history cannot be rewritten

  std::string got = testing::run_unprivileged([] {
    auto report = restore_trash_session("3000");
    return report.ok() ? to_json_text(to_json(*report)) : "error: " + report.error().text;
  });
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(got, R"({"restored":[")" + home / "Pictures/photo.jpg" + R"("],"skipped":[]})");
  EXPECT_EQ(read_file(home / "Pictures/photo.jpg"), "p");
}

}  // namespace
}  // namespace nimbra
