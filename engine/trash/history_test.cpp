/*
 * Tests the trash history: how sessions of trashed entries are saved to and read back from
 * trash-history.json in the app data folder, how recording a session picks ids, keeps a bounded
 * number and loses nothing when many writers record at once, and how restoring an entry either
 * moves the item back or returns a skip with a reason and a cause. Small helpers build entries:
 * plain ones, parts of a whole, or ones carrying the device and inode that lstat sees in the
 * Trash. A fixture lays out a home Trash and two volume Trashes under a scoped system root. Each
 * test makes a TempHome before taking the app data folder or any Trash path. Race tests swap paths
 * with links from a second thread while restores run, then check that nothing from outside came
 * back.
 */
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
#include "engine/trash/trash_bin.h"
#include "engine/trash/trash_files.h"
#include "platform/exchange.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::read_file;
using testing::TempHome;
using testing::write_file;
namespace fs = std::filesystem;

// Builds an entry from its original path, Trash path and restored flag only; the fields after
// `restored` keep their defaults, so no device or inode is noted. Compare `noted`, which fills
// them in from the file in the Trash.
TrashedEntry entry(std::string original, std::optional<std::string> trashed, bool restored = false) {
  return TrashedEntry{std::move(original), std::move(trashed), restored};
}

// An entry that is part of the one whose original is `whole`.
TrashedEntry part(std::string original, std::optional<std::string> trashed, std::string whole) {
  // Starts from a plain entry and then sets `part_of` to the original path of the whole.
  // restore_trash_items relies on that link to bring a part back together with its whole.
  TrashedEntry e = entry(std::move(original), std::move(trashed));
  e.part_of = std::move(whole);
  return e;
}

// EXPECT_TRUE is used because ASSERT_* returns void and cannot appear in a function that returns a
// string. The folder comes from the TempHome in scope when this is called, so callers create their
// home first.
std::string app_dir() {
  auto dir = app_data_dir();
  EXPECT_TRUE(dir.ok());
  return *dir;
}

// A home folder with its Trash, and a fixture system root whose /Volumes holds two volumes,
// each with a Trash for the home folder's owner, beside an /Applications folder.
struct VolumesFixture {
  // Declared before `root` on purpose: members are built in declaration order, and `root` is built
  // from `system.path()`.
  TempHome home;
  testing::TempDir system;
  // Points system lookups such as /Volumes and /Applications at the temporary `system` folder for
  // as long as the fixture lives.
  ScopedSystemRoot root{system.path()};
  // `uid` is the home folder owner's id as a decimal string. The two volume Trash paths end in it,
  // because a volume keeps one Trash per user under ".Trashes/<uid>".
  std::string uid, disk, disk_trash, other, other_trash, applications;

  // Reads the owner id from stat of the home folder rather than from the process, so the volume
  // Trashes match the home that the restore code is given.
  VolumesFixture() {
    struct stat st{};
    EXPECT_EQ(::stat(home.path().c_str(), &st), 0);
    uid = std::to_string(st.st_uid);
    disk = system / "Volumes/Disk";
    disk_trash = disk + "/.Trashes/" + uid;
    other = system / "Volumes/Other";
    other_trash = other + "/.Trashes/" + uid;
    applications = system / "Applications";
    // All four folders are made up front, so tests can write items straight into any of the
    // Trashes and into the applications folder.
    for (const auto& dir : {home / ".Trash", disk_trash, other_trash, applications}) make_dirs(dir);
  }
};

// The entry of an item as a move notes it: with the device and inode it has in the Trash.
TrashedEntry noted(std::string original, std::string trashed) {
  // lstat, not stat, so a link sitting in the Trash is described by its own device and inode and
  // not by its target's. A restore compares these with what it finds under the Trash name, which
  // is how OnlyTheItemThatMovedComesBack tells the moved item from a newcomer.
  struct stat st{};
  EXPECT_EQ(::lstat(trashed.c_str(), &st), 0) << trashed;
  return TrashedEntry{std::move(original), std::move(trashed), false, static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)};
}

// Lists only the names directly inside `dir` that begin with `prefix`, without recursing. Callers
// use it to find leftover temporary files and set-aside copies of a damaged history. The order
// follows directory_iterator, which is unspecified.
std::vector<std::string> files_named(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().filename().string());
  return out;
}

// Saves two sessions and compares the written file byte for byte with a golden file. It then
// checks that loading returns the same sessions and that no temporary file is left. One entry has
// a name with accented and curly-quote characters and no Trash path; the other session has no
// entries.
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
  // The golden file's location comes from the environment. The test fails outright, rather than
  // skipping, when the variable is missing.
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::string golden = read_file(std::string(src) + "/engine/trash/testdata/trash-history.golden.json");
  ASSERT_FALSE(golden.empty());
  // Compares whole bytes, so any change in key order, indentation or escaping of the stored layout
  // shows up here.
  EXPECT_EQ(read_file(dir + "/trash-history.json"), golden);
  EXPECT_EQ(load_trash_history(dir).sessions, sessions);
  // After a successful save, no file whose name begins with this prefix may remain in the folder.
  EXPECT_EQ(files_named(dir, "trash-history.json.tmp"), std::vector<std::string>{});
}

// trash_history_text writes the text directly. It must produce exactly what building the Json tree
// and pretty-printing it would. The cases cover an empty list, a session with no entries, `bytes`
// at the largest 64-bit unsigned value, a path holding a quote, a backslash, a newline and a
// control byte, an entry without a Trash path, and an entry with `part_of`.
TEST(TrashHistoryFile, DirectWriterMatchesTheValueTree) {
  std::vector<std::vector<TrashSession>> cases{
      {},
      {{"1", 1, "files", 0, {}}},
      {{"1700000000123-2", 1700000000, "clean", 18446744073709551615u,
        {entry("/Users/u/a\"b\\c\n\x01", "/Users/u/.Trash/a"), entry("/Users/u/bad \xC3(", std::nullopt, true)}},
       {"2", 0, "uninstall", 1, {entry("/x", std::nullopt)}}},
      {{"3", 3, "projects", 0, {entry("/w/x", "/h/.Trash/x"), part("/r/.git/worktrees/x", "/h/.Trash/x 2", "/w/x")}}},
  };
  // One comparison per case, so a mismatch points to the shape of input that the direct writer
  // renders differently.
  for (const auto& sessions : cases)
    EXPECT_EQ(trash_history_text(sessions), to_pretty_json(to_json(TrashHistory{sessions})));
}

// Writes three sessions of 3000 entries each, enough to pass one MiB, so the reader has to join
// many reads into one text. In the entries, e % 3 == 0 marks every third one restored, e % 5 == 1
// gives one in five a `part_of`, and the inode runs from 1000000 upward.
TEST(TrashHistoryFile, AHistoryOfManyPiecesReadsBackWhole) {
  // Several times what is read at once, with names whose characters straddle the pieces.
  TempHome home;
  std::string dir = app_dir();
  std::vector<TrashSession> sessions;
  for (int s = 0; s < 3; ++s) {
    // Fields in order: id, ts, source, bytes, entries. For s = 2 this gives id "1002", ts 3 and
    // bytes 14.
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
  // 1u << 20 is 1048576 bytes. This confirms that the file really is larger than one piece of
  // reading.
  ASSERT_GT(fs::file_size(dir + "/trash-history.json"), 1u << 20);
  // The saved file must equal the direct writer's text, so the save path and trash_history_text
  // cannot drift apart.
  EXPECT_EQ(read_file(dir + "/trash-history.json"), trash_history_text(sessions));
  EXPECT_EQ(load_trash_history(dir).sessions, sessions);
}

// Each text is stored as the history file and loaded. The expected count shows which inputs still
// yield their one session. Missing `trashed` and `restored` take defaults, and unknown keys are
// skipped even when repeated. Nothing survives a repeated known key, a missing `bytes` or
// `original`, a `ts` that is negative, fractional or beyond 64 bits, a non-string `part_of`, a
// negative `ino`, a trailing NUL byte, or a wrong shape at the top or in `sessions`.
TEST(TrashHistoryFile, LenientReading) {
  const std::string good_entry = R"({"original": "/a", "trashed": "/h/.Trash/a", "restored": true})";
  // Builds a document with one session whose entries array holds `entries`. `extra` is spliced in
  // after that array, so it can add a session key, including one the session already has.
  auto session_with = [](std::string entries, std::string extra = "") {
    return R"({"sessions": [{"id": "1", "ts": 1, "source": "files", "bytes": 0, "entries": [)" + entries + "]" +
           extra + "}]}";
  };
  // `text` is the whole file content; `sessions` is how many sessions loading it must give.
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
  // A fresh TempHome for every case, so no case reads a file written by an earlier one.
  for (const auto& c : cases) {
    TempHome home;
    std::string dir = app_dir();
    write_file(dir + "/trash-history.json", c.text);
    EXPECT_EQ(load_trash_history(dir).sessions.size(), c.sessions) << c.text;
  }
  // read_trash_history parses text without touching a file. Here it shows the defaults an entry
  // takes when only `original` is given: `trashed` empty and `restored` false.
  TempHome home;
  auto parsed = read_trash_history(session_with(R"({"original": "/a"})"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->sessions[0].entries[0], entry("/a", std::nullopt, false));
}

// With no entries, recording succeeds but returns no session, and the history file is not created.
TEST(RecordTrashSession, EmptyListTouchesNothing) {
  TempHome home;
  std::string dir = app_dir();
  // The arguments are folder, source, bytes, entries and a time in milliseconds; the last one is
  // used for both the id and `ts`.
  auto r = record_trash_session(dir, "files", 0, {}, 5000);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_FALSE(fs::exists(dir + "/trash-history.json"));
}

// The id is the millisecond time in decimal. A second and a third session in the same millisecond
// get "-2" and "-3". `ts` is in seconds: 1700000000999 / 1000 gives 1700000000.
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
  // Sessions are stored newest first, so the last one recorded sits at index 0.
  EXPECT_EQ(history.sessions[0].id, "1700000000999-3");  // newest first

  // M taken, M-2 free: M-2.
  TempHome other;
  std::string dir2 = app_dir();
  ASSERT_TRUE(save_trash_history(dir2, {{"7", 0, "files", 0, {entry("/a", "/t")}},
                                        {"7-3", 0, "files", 0, {entry("/a", "/t")}}})
                  .ok());
  // Saved with no Trash items existing; only the id matters here.
  EXPECT_EQ((*record_trash_session(dir2, "files", 0, {entry("/b", "/t")}, 7))->id, "7-2");
}

// Records 21 sessions at milliseconds 1000 to 1020, one more than the cap. The oldest, "1000", is
// dropped and the rest stay newest first.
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

// Sixteen threads record at the same millisecond. Sixteen distinct ids and sixteen distinct
// originals show that no thread's session overwrote another's, and that ids were not handed out
// twice.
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
  // Sixteen sessions in one millisecond: the first takes the bare id and the others take counters
  // 2 through 16, so both ends of that range must be present.
  EXPECT_TRUE(ids.count("42000") && ids.count("42000-16"));
}

// Forked children each record one session at their own millisecond. They start at the same moment,
// so writers in separate processes contend for the file. The parent then checks that every child's
// original was kept.
TEST(RecordTrashSession, SixteenProcessesAtOnceLoseNothing) {
  TempHome home;
  std::string dir = app_dir();
  constexpr int kProcesses = 16;  // under the 20-session cap, which would hide a loss
  int go[2];
  // Each child blocks reading this pipe. When every write end is closed, the reads return
  // end-of-file in all children together.
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = ::fork();
    // A failed fork gives a negative pid; zero means this is the child.
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);  // all start together when the pipe closes
      // Each child uses 42000 + i, so ids never collide and only lost writes could make the count
      // fall short. The child leaves through _exit, which skips the test framework's teardown
      // inherited from the parent.
      auto r = record_trash_session(dir, "files", 0, {entry("/proc" + std::to_string(i), "/t")}, 42000 + i);
      ::_exit(r.ok() ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  // Every child is waited for, and a nonzero exit status means that child's record failed.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto history = load_trash_history(dir);
  std::set<std::string> originals;
  for (const auto& s : history.sessions) originals.insert(s.entries.at(0).original);
  // Ids vary by process, so only the set of originals is checked: sixteen distinct values means
  // each child's session is in the file.
  EXPECT_EQ(originals.size(), static_cast<std::size_t>(kProcesses));
}

// A history cut off mid-key is not overwritten by the next record. It is moved to a file beginning
// "trash-history.json.corrupt-" with its bytes unchanged, and the new history holds only the new
// session.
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

// Covers every reason a single restore can skip an entry. For each case it checks the skip's
// fields, that the entry passed in comes out unchanged, and that no file in the way was touched.
// Being already restored is checked before the Trash is looked at, and a missing Trash path gives
// `unknown`. An empty, relative or ".." original, or a Trash path outside a Trash or equal to it,
// gives `invalid`. A file where a parent folder must be made gives `failed` with cause
// not_a_folder.
TEST(RestoreEntry, EverySkipReason) {
  TempHome home;
  const std::string h = home.path();
  // The staged files: items in the Trash, an occupied original, a plain file "blocker" standing
  // where a folder must be made, and a file outside any Trash.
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
    std::optional<FailureReason> cause = std::nullopt;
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
      {"parent cannot be made", entry(h + "/blocker/sub/x", h + "/.Trash/blocked"), RestoreReason::failed,
       FailureReason(ReasonKind::not_a_folder)},
  };
  for (const auto& c : cases) {
    TrashedEntry e = c.entry;
    auto outcome = restore_entry(e, h);
    ASSERT_TRUE(std::holds_alternative<RestoreSkip>(outcome)) << c.name;
    // The fourth RestoreSkip field is the whole an entry is part of; it is empty because none of
    // these entries is a part.
    EXPECT_EQ(std::get<RestoreSkip>(outcome), (RestoreSkip{c.entry.original, c.entry.trashed, c.want, {}, c.cause}))
        << c.name;
    // A skip must not mark the entry restored or change any other field of it.
    EXPECT_EQ(e, c.entry) << c.name;
  }
  // Nothing that was in the way was replaced, and nothing outside the Trash was moved.
  EXPECT_EQ(read_file(h + "/Documents/busy"), "keep");
  EXPECT_TRUE(path_exists(h + "/.Trash/busy"));
  EXPECT_TRUE(path_exists(h + "/outside-trash"));
}

// Both "gone" and "gone/deeper" are missing. The restore makes them, moves the item in, returns
// the original path and marks the entry restored.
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

// Two links to an outside folder stand on the way back: one is the original's folder itself, the
// other sits above a folder still to be made. Both restores fail, the item stays in the Trash, and
// the outside folder stays empty, so nothing was made or moved through a link.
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
  // The home Trash itself is a link to an outside folder that holds an item with the same name.
  // Command 0 restores by session and command 1 by Trash path; both must skip with `failed` and
  // leave the outside file where it is.
  TempHome home;
  testing::TempDir outside;
  write_file(outside / "report.pdf", "outside");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / ".Trash").c_str()), 0);
  std::string dir = *app_data_dir();
  for (int command = 0; command < 2; ++command) {
    SCOPED_TRACE(command);
    // 1000 + command gives each pass its own session id.
    auto session = record_trash_session(dir, "files", 0, {entry(home / "report.pdf", home / ".Trash/report.pdf")},
                                        1000 + command);
    // True only when recording succeeded and returned a session.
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

// A refused entry names what refused it, before Undo (the history's answer) and after (the
// skip): a link on the way back, or a Trash that is one, is never told as the system's
// refusal, whose advice (drag it back from the Trash) would follow the link.
TEST(RestoreEntry, NamesWhatRefusedIt) {
  // Five items go into the home Trash. Each case checks that the history answer, computed before
  // any restore, names the same reason and cause that the restore then returns, and that the
  // written report carries "cause" only when there is one.
  TempHome home;
  testing::TempDir outside;
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "Linked").c_str()), 0);
  make_dirs(home / "Work");
  write_file(home / "Work/Sub", "a file where a folder should be");
  for (const auto& name : {"a", "b", "c", "d", "e"}) write_file(home / (".Trash/" + std::string(name)), name);
  // The inode is bumped by one, so the noted identity no longer matches the file now at
  // ".Trash/c". The restore must treat that file as another item and report the cause `changed`.
  TrashedEntry other_item = noted(home / "c", home / ".Trash/c");
  other_item.ino += 1;
  make_dirs(home / "Stuck");
  struct Case {
    const char* name;
    TrashedEntry entry;
    RestoreReason reason;
    std::optional<ReasonKind> cause;
  };
  const Case cases[] = {
      {"a link out of the home folder on the way", noted(home / "Linked/a", home / ".Trash/a"), RestoreReason::failed,
       ReasonKind::link},
      {"a link further up, below folders to make", noted(home / "Linked/new/deeper/b", home / ".Trash/b"),
       RestoreReason::failed, ReasonKind::link},
      {"another item under its name", other_item, RestoreReason::failed, ReasonKind::changed},
      {"a file where a folder should be", noted(home / "Work/Sub/d", home / ".Trash/d"), RestoreReason::failed,
       ReasonKind::not_a_folder},
      {"gone from the Trash", entry(home / "Stuck/x", home / ".Trash/gone"), RestoreReason::not_in_trash, std::nullopt},
      {"a place no move comes from", noted(outside / "e", home / ".Trash/e"), RestoreReason::invalid, std::nullopt},
  };
  TrashSession session{"1", 1, "files", 0, {}};
  for (const auto& c : cases) session.entries.push_back(c.entry);
  // Computed once for the whole session before any restore runs. Every case here fails, so the
  // restores leave the Trash as the answer saw it.
  const Json answer = trash_history_answer(TrashHistory{{session}}, home.path());
  const Json& before = answer["sessions"][0]["entries"];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(before[i]["restorable"], false);
    EXPECT_EQ(before[i]["restore_reason"], restore_reason_name(c.reason));
    if (c.cause)
      EXPECT_EQ(before[i]["restore_cause"]["kind"], reason_kind_name(*c.cause));
    else
      EXPECT_FALSE(before[i].contains("restore_cause"));
    TrashedEntry e = c.entry;
    auto outcome = restore_entry(e, home.path());
    ASSERT_TRUE(std::holds_alternative<RestoreSkip>(outcome));
    const RestoreSkip& skip = std::get<RestoreSkip>(outcome);
    EXPECT_EQ(skip.reason, c.reason);
    // Compares only the cause's kind, with an absent cause on both sides counting as equal.
    EXPECT_EQ(skip.cause ? std::optional(skip.cause->kind) : std::nullopt, c.cause);
    // RestoreReport is built as restored then skipped, with this one skip as its only skipped
    // entry.
    const Json written = to_json(RestoreReport{{}, {skip}})["skipped"][0];
    EXPECT_EQ(written.contains("cause"), c.cause.has_value());
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A Trash folder that cannot be read is said as the system's refusal of it, not as an item
// gone: the history answer and the restore agree, and the answer names what it could not
// read, with whether the item is in the Trash unknown rather than "no".
TEST(RestoreEntry, ATrashFolderThatCannotBeReadIsNoItemGone) {
  // A read hook makes any read of the Trash folder, or of anything under it, fail with EACCES. The
  // history answer and the restore must then both report `failed` with cause `permission`, and
  // must not call the item gone.
  TempHome home;
  write_file(home / ".Trash/a", "a");
  struct RefuseTrash : reads::ReadHook {
    std::string trash;
    int on_read(reads::Read, const std::string& path) override {
      // The prefix check adds "/" so a sibling such as ".Trash2" is not refused along with
      // ".Trash".
      return path == trash || path.starts_with(trash + "/") ? EACCES : 0;
    }
  } hook;
  hook.trash = home / ".Trash";
  const TrashedEntry e = entry(home / "a", home / ".Trash/a");
  // The hook is installed for both calls and removed before any ASSERT, so an early return cannot
  // leave it in place for later tests.
  reads::set_read_hook_for_tests(&hook);
  const Json answer = trash_history_answer(TrashHistory{{TrashSession{"1", 1, "files", 0, {e}}}}, home.path());
  TrashedEntry tried = e;
  auto outcome = restore_entry(tried, home.path());
  reads::set_read_hook_for_tests(nullptr);
  const Json& before = answer["sessions"][0]["entries"][0];
  EXPECT_EQ(before["restore_reason"], "failed");
  EXPECT_EQ(before["restore_cause"]["kind"], "permission");
  // `restore_failed_at` names the path that could not be read, here the item inside the Trash.
  EXPECT_EQ(before["restore_failed_at"], home / ".Trash/a");
  // Null rather than false: whether the item is still in the Trash could not be told.
  EXPECT_TRUE(before["in_trash"].is_null());
  ASSERT_TRUE(std::holds_alternative<RestoreSkip>(outcome));
  EXPECT_EQ(std::get<RestoreSkip>(outcome).reason, RestoreReason::failed);
  ASSERT_TRUE(std::get<RestoreSkip>(outcome).cause);
  EXPECT_EQ(std::get<RestoreSkip>(outcome).cause->kind, ReasonKind::permission);
  EXPECT_EQ(read_file(home / ".Trash/a"), "a");
}

// Where the move noted the item's device and inode, only that item comes back: another put
// under its Trash name since is left there.
TEST(RestoreEntry, OnlyTheItemThatMovedComesBack) {
  // The entry's inode is one off from the file now in the Trash, so the restore refuses it and
  // leaves that file in place. Setting the inode back makes it match, and the same file then comes
  // back.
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
// nothing outside comes back, and what does come back is the item that moved. The home
// Trash, then a volume's "<volume>/.Trashes" and "<volume>/.Trashes/<uid>", each with items
// that came from the folder holding that Trash.
TEST(RestoreEntry, ATrashSwappedForALinkIsNeverTakenFrom) {
  // For each Trash layout, a second thread keeps exchanging a folder on the way to the Trash with
  // a link to an outside tree laid out alike, while a restore runs. Across all rounds no outside
  // item may leave its place, and whatever comes back must hold "ours". At least one round per
  // case must restore something; otherwise the race never tested anything.
  VolumesFixture f;
  struct Case {
    std::string top;      // the folder holding the Trash, where the items came from
    std::string swapped;  // below `top`: what the link takes the place of
    std::string rest;     // from there to the Trash folder
    int rounds;
  };
  const Case cases[] = {
      {f.home.path(), ".Trash", "", 60},
      {f.disk, ".Trashes", f.uid, 40},
      {f.disk, ".Trashes/" + f.uid, "", 40},
  };
  std::string dir = *app_data_dir();
  std::uint64_t millis = 1000;
  for (const Case& c : cases) {
    testing::TempDir outside;
    const std::string swapped = join_path(c.top, c.swapped);
    const std::string trash = join_path(swapped, c.rest);
    // Lays out the outside tree like the real one, so while the link stands in for `swapped`, the
    // Trash path leads to an outside item with the same name.
    const std::string outside_trash = join_path(outside.path(), c.rest);  // laid out like what it stands in for
    make_dirs(trash);
    make_dirs(outside_trash);
    const std::string link = join_path(c.top, "trash-link");
    ASSERT_EQ(::symlink(outside.path().c_str(), link.c_str()), 0);
    int moved_in = 0, came_back = 0;
    for (int round = 0; round < c.rounds; ++round) {
      const std::string name = "item" + std::to_string(round);
      write_file(join_path(outside_trash, name), "outside");
      const std::string trashed = join_path(trash, name);
      const std::string original = join_path(c.top, name);
      write_file(trashed, "ours");
      // `millis` rises each round, so every session gets its own id.
      auto session = record_trash_session(dir, "files", 0, {entry(original, trashed)}, millis++);
      ASSERT_TRUE(session && *session);
      std::atomic<bool> stop{false};
      std::thread swapper([&] {
        // The exchange result is ignored inside the loop; the loop ends on `stop` or after 200000
        // swaps.
        for (int i = 0; i < 200000 && !stop; ++i) (void)platform::exchange_paths(swapped, link);
      });
      // Odd rounds restore by session id and even rounds by Trash path, so both commands face the
      // race.
      auto report = round % 2 ? restore_trash_session((*session)->id) : restore_trash_items({trashed});
      stop = true;
      swapper.join();
      // The swapper may stop with the paths exchanged. One more exchange puts the real folder back
      // under its own name before the next round.
      if (fs::is_symlink(swapped)) {
        ASSERT_EQ(platform::exchange_paths(swapped, link), 0);
      }
      ASSERT_TRUE(report);
      // The outside item is missing only if a restore took it, so this counts rounds where outside
      // content was moved.
      if (!path_exists(join_path(outside_trash, name))) ++moved_in;
      if (!report->restored.empty()) {
        ++came_back;
        EXPECT_EQ(read_file(original), "ours") << original;
      }
      // Removes what came back, so the next round starts with an empty top.
      fs::remove(original);
    }
    EXPECT_EQ(moved_in, 0) << swapped;
    // The race is only a test while restores from this Trash succeed.
    EXPECT_GT(came_back, 0) << swapped;
    fs::remove(link);
  }
}

// The Trash item itself exchanged again and again with a link to an outside file while
// restores run: what comes back is the item that moved, or nothing; the link never takes
// its place, and an item not put back is still in the Trash.
TEST(RestoreEntry, AnItemSwappedForALinkIsNeverPutBackInItsPlace) {
  // The item in the Trash keeps trading names with a link to an outside file while a restore runs.
  // Afterwards the original place must never be a link. A restore must bring back "ours", or leave
  // it at one of the two names, and the outside file must stay untouched.
  VolumesFixture f;
  testing::TempDir outside;
  write_file(outside / "secret", "outside");
  struct Case {
    std::string trash;  // the Trash folder
    std::string top;    // where its items came from
  };
  const Case cases[] = {{f.home / ".Trash", f.home.path()}, {f.disk_trash, f.disk}};
  std::string dir = *app_data_dir();
  std::uint64_t millis = 1000;
  for (const Case& c : cases) {
    int linked_back = 0, came_back = 0, lost = 0;
    for (int round = 0; round < 60; ++round) {
      const std::string name = "item" + std::to_string(round);
      const std::string trashed = join_path(c.trash, name);
      const std::string decoy = join_path(c.trash, "decoy" + std::to_string(round));
      const std::string original = join_path(c.top, name);
      write_file(trashed, "ours");
      ASSERT_EQ(::symlink((outside / "secret").c_str(), decoy.c_str()), 0);
      // `noted` runs before the swapper starts, so the recorded device and inode are those of the
      // real item.
      auto session = record_trash_session(dir, "files", 0, {noted(original, trashed)}, millis++);
      ASSERT_TRUE(session && *session);
      std::atomic<bool> stop{false};
      std::thread swapper([&] {
        for (int i = 0; i < 200000 && !stop; ++i) (void)platform::exchange_paths(trashed, decoy);
      });
      auto report = round % 2 ? restore_trash_session((*session)->id) : restore_trash_items({trashed});
      stop = true;
      swapper.join();
      ASSERT_TRUE(report);
      if (fs::is_symlink(original)) ++linked_back;
      if (!report->restored.empty()) {
        ++came_back;
        EXPECT_EQ(read_file(original), "ours") << original;
      } else {
        EXPECT_FALSE(path_exists(original)) << original;
        // The swap may stop in either state, so the real item counts as kept if it is at either
        // name and is not a link.
        const bool kept = (!fs::is_symlink(trashed) && read_file(trashed) == "ours") ||
                          (!fs::is_symlink(decoy) && read_file(decoy) == "ours");
        if (!kept) ++lost;
      }
      // fs::remove deletes a link itself, not the outside file it points to.
      for (const auto& path : {original, trashed, decoy}) fs::remove(path);
    }
    EXPECT_EQ(linked_back, 0) << c.trash;
    EXPECT_EQ(lost, 0) << c.trash;
    EXPECT_GT(came_back, 0) << c.trash;
  }
  EXPECT_EQ(read_file(outside / "secret"), "outside");
}

// An item moved to another volume's Trash: the history says it can come back, the Trash
// bin lists where it came from, and undo puts it back whole, beside the volume's top
// folder or deeper down in a folder made again.
TEST(RestoreEntry, AnItemOnAVolumeComesBackWhole) {
  // A folder with nested files and a single file sit in the Disk volume's Trash, and the file's
  // original folder no longer exists. The history answer, the Trash bin listing and undo must all
  // agree. After undo, both originals are back with their contents, the volume Trash is empty, and
  // neither entry can come back again.
  VolumesFixture f;
  write_file(f.disk_trash + "/site/index.html", "<html>");
  write_file(f.disk_trash + "/site/css/main.css", "body{}");
  write_file(f.disk_trash + "/notes.txt", "notes");
  const std::vector<TrashedEntry> entries = {noted(f.disk + "/site", f.disk_trash + "/site"),
                                             noted(f.disk + "/Projects/old/notes.txt", f.disk_trash + "/notes.txt")};
  ASSERT_TRUE(record_trash_session(app_dir(), "files", 0, entries, 1000));

  // Re-reads the stored history each time, so the second call sees the restored flags that undo
  // wrote.
  auto can_come_back = [&] {
    std::vector<bool> out;
    const Json answer = trash_history_answer(*trash_history(), f.home.path());
    for (const auto& e : answer["sessions"][0]["entries"]) out.push_back(e["restorable"].get<bool>());
    return out;
  };
  EXPECT_EQ(can_come_back(), (std::vector<bool>{true, true}));
  auto listing = scan_trash_bin();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->items.size(), 2u);
  for (const auto& item : listing->items) {
    EXPECT_EQ(item.location, "Disk");
    // The listing matches each item to its history entry by the Trash name and reports that
    // entry's original as the origin.
    EXPECT_EQ(item.origin, item.name == "site" ? entries[0].original : entries[1].original) << item.name;
    EXPECT_EQ(item.session_id, "1000");
  }

  auto report = restore_trash_session("1000");
  ASSERT_TRUE(report);
  // Restored paths come in the session's entry order.
  EXPECT_EQ(report->restored, (std::vector<std::string>{entries[0].original, entries[1].original}));
  EXPECT_TRUE(report->skipped.empty());
  EXPECT_EQ(read_file(f.disk + "/site/index.html"), "<html>");
  EXPECT_EQ(read_file(f.disk + "/site/css/main.css"), "body{}");
  EXPECT_EQ(read_file(f.disk + "/Projects/old/notes.txt"), "notes");
  EXPECT_TRUE(fs::is_empty(f.disk_trash));
  EXPECT_EQ(can_come_back(), (std::vector<bool>{false, false}));
}

// Only a place a move of ours comes from takes an item back, whatever the history file
// says: inside the home folder or the applications folder for the home Trash, inside the
// same volume for a volume's Trash. Anything else is refused before anything is made.
TEST(RestoreEntry, AnOriginalNoMoveComesFromIsRefused) {
  // Decides for each entry whether its original is a place a move could have come from. For the
  // home Trash that is inside the home folder or the applications folder; for a volume Trash it is
  // inside that same volume. Refused cases skip with `invalid`, leave the item in its Trash and
  // make no "made" folder.
  VolumesFixture f;
  testing::TempDir outside;
  // The next user id after the owner's, for example "1000" becoming "1001", names a Trash on Disk
  // that belongs to someone else.
  const std::string other_user_trash = f.disk + "/.Trashes/" + std::to_string(std::stoul(f.uid) + 1);
  struct Case {
    const char* name;
    std::string original, trashed;
    bool restored;
  };
  const Case cases[] = {
      {"home Trash to outside", outside / "made/x", f.home / ".Trash/a", false},
      {"home Trash to a volume", f.disk + "/made/x", f.home / ".Trash/b", false},
      {"volume Trash to another volume", f.other + "/made/x", f.disk_trash + "/c", false},
      {"volume Trash to the home folder", f.home / "made/x", f.disk_trash + "/d", false},
      {"volume Trash to the volume itself", f.disk, f.disk_trash + "/e", false},
      {"a .Trashes on no volume", f.home / "made/x", outside / (".Trashes/" + f.uid + "/f"), false},
      {"another user's volume Trash", f.disk + "/made/x", other_user_trash + "/g", false},
      {"home Trash to the applications folder", f.applications + "/Tool.app", f.home / ".Trash/Tool.app", true},
      {"home Trash to the home folder", f.home / "Documents/x", f.home / ".Trash/h", true},
      {"volume Trash to its volume", f.disk + "/Projects/x", f.disk_trash + "/i", true},
  };
  for (const auto& c : cases) {
    write_file(c.trashed, c.name);
    TrashedEntry e = entry(c.original, c.trashed);
    auto outcome = restore_entry(e, f.home.path());
    // A restore either returns the original path or a skip, so only the allowed cases may give a
    // string.
    EXPECT_EQ(std::holds_alternative<std::string>(outcome), c.restored) << c.name;
    if (c.restored) {
      EXPECT_EQ(read_file(c.original), c.name) << c.name;
      continue;
    }
    if (auto* skip = std::get_if<RestoreSkip>(&outcome)) {
      EXPECT_EQ(*skip, (RestoreSkip{c.original, c.trashed, RestoreReason::invalid})) << c.name;
    }
    EXPECT_EQ(read_file(c.trashed), c.name) << c.name;
  }
  // None of the parent folders a refused restore would have needed may exist afterwards.
  for (const auto& made : {outside / "made", f.disk + "/made", f.other + "/made", f.home / "made"})
    EXPECT_FALSE(path_exists(made)) << made;
}

// move_back takes the home, the Trash path and the target, and returns no reason on success. An
// item already at the target stays and both files keep their content. A missing Trash item gives
// `failed`, and a free target receives the item.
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

// With no history file, the history is an empty list, and undoing an unknown id is an Io error
// with the text "session not found".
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

// A stored history that cannot be read is answered as such beside its (empty) sessions,
// never as a history with nothing in it; the file stays as it is until a write sets it
// aside.
TEST(TrashHistoryCommands, AHistoryThatCannotBeReadIsSaidSo) {
  // Each case leaves the history file missing, valid, damaged, or a folder, then reads the history
  // and builds the answer. Only unreadable cases set the flag, and the answer always carries
  // "unreadable". Reading never rewrites the file. The deep-nesting and long-escape cases must
  // come back as unreadable instead of ending the process.
  const std::string valid = R"({"sessions": [{"id": "1", "ts": 1, "source": "files", "bytes": 0, "entries": []}]})";
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file; a folder in its place when empty
    bool unreadable;
    std::size_t sessions;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false, 0},
      {"a readable file", valid, false, 1},
      {"cut short", valid.substr(0, valid.size() / 2), true, 0},
      {"nesting a million deep", R"({"sessions": )" + std::string(1000000, '['), true, 0},
      {"five million escapes, never closed", R"({"sessions": [{"id": ")" + [] {
         std::string escapes;
         for (int i = 0; i < 5000000; ++i) escapes += "\\n";
         return escapes;
       }(), true, 0},
      {"a folder in its place", std::string(), true, 0},
  };
  for (const auto& c : cases) {
    TempHome home;
    const std::string file = app_dir() + "/trash-history.json";
    // An empty text means a folder is made where the file should be.
    if (c.text && c.text->empty())
      make_dirs(file);
    else if (c.text)
      write_file(file, *c.text);
    auto history = trash_history();
    ASSERT_TRUE(history.ok()) << c.name;
    EXPECT_EQ(history->unreadable, c.unreadable) << c.name;
    EXPECT_EQ(history->sessions.size(), c.sessions) << c.name;
    const Json answer = trash_history_answer(*history, home.path());
    ASSERT_TRUE(answer.contains("unreadable")) << c.name;
    EXPECT_EQ(answer["unreadable"], c.unreadable) << c.name;
    EXPECT_EQ(answer["sessions"].size(), c.sessions) << c.name;
    // The file's bytes are unchanged after reading, since only a write sets a damaged history
    // aside.
    if (c.text && !c.text->empty()) { EXPECT_EQ(read_file(file), *c.text) << c.name; }
  }
}

// For these entries, `in_trash` and `restorable` agree. The item still in the Trash can come back.
// The ones that are emptied, already restored, without a Trash path, or pointing outside the Trash
// cannot.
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
    EXPECT_EQ(entries[i]["restorable"], cases[i].second) << i;
    EXPECT_EQ(entries[i]["original"], cases[i].first.original) << i;
  }
  // The stored file keeps its own layout: nothing of the answer's extra fields.
  EXPECT_EQ(trash_history_text(history.sessions).find("in_trash"), std::string::npos);
  EXPECT_EQ(trash_history_text(history.sessions).find("restorable"), std::string::npos);
}

// The answer's `restorable` says what a restore would then do: a Trash reached through a
// link is none (the volume, its ".Trashes" or the user's folder below it), another item
// under the moved item's name is not it, and a place no move comes from takes nothing back.
// Its `in_trash` says whether the item is in the Trash, whichever way back it has.
TEST(TrashHistoryCommands, TheAnswerAgreesWithWhatARestoreDoes) {
  // Covers every way the answer's `restorable` and `in_trash` could disagree with an actual
  // restore. The Trashes are reached through a linked volume, a linked ".Trashes", or a linked
  // per-user folder. Other cases use a changed item, an out-of-bounds original, an emptied entry,
  // links or a file on the way back, folders to make again, and the applications folder. For each
  // case the answer's reason and cause must equal the restore's skip, and none of the links may be
  // followed.
  VolumesFixture f;
  testing::TempDir outside;
  const std::string volumes = f.system / "Volumes";
  make_dirs(volumes + "/Linked");
  make_dirs(volumes + "/LinkedUser/.Trashes");
  // The Linked volume's ".Trashes" points outside, and the LinkedUser volume's per-user folder
  // does too. "Alias" is a whole volume that is a link to Disk.
  ASSERT_EQ(::symlink((outside / ".Trashes").c_str(), (volumes + "/Linked/.Trashes").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "user").c_str(), (volumes + "/LinkedUser/.Trashes/" + f.uid).c_str()), 0);
  ASSERT_EQ(::symlink(f.disk.c_str(), (volumes + "/Alias").c_str()), 0);
  for (const auto& name : {"a", "b", "c", "d", "e"}) {
    write_file(f.home / (".Trash/" + std::string(name)), name);
    write_file(f.disk_trash + "/" + name, name);
    // Same-named items are planted in the outside trees, so a restore that followed a link would
    // find something to take.
    write_file(outside / (".Trashes/" + f.uid + "/" + name), name);
    write_file(outside / ("user/" + std::string(name)), name);
  }
  TrashedEntry other_item = noted(f.home / "c", f.home / ".Trash/c");
  // One off from the real inode, so ".Trash/c" holds another item, not the one that moved.
  other_item.ino += 1;
  // Links on the way from where a restore walks to the original's folder.
  for (const auto& top : {f.home.path(), f.disk, f.applications})
    ASSERT_EQ(::symlink(outside.path().c_str(), join_path(top, "Linked").c_str()), 0) << top;
  make_dirs(f.home / "Work");
  write_file(f.home / "Work/Sub", "a file where a folder should be");
  for (const auto& name : {"f", "g", "h", "i", "j", "k"}) write_file(f.home / (".Trash/" + std::string(name)), name);
  write_file(f.disk_trash + "/f", "f");
  struct Case {
    const char* name;
    TrashedEntry entry;
    bool back;
    bool in_trash;
  };
  const Case cases[] = {
      {"home Trash", noted(f.home / "a", f.home / ".Trash/a"), true, true},
      {"volume Trash", noted(f.disk + "/a", f.disk_trash + "/a"), true, true},
      {"linked .Trashes", entry(volumes + "/Linked/b", volumes + "/Linked/.Trashes/" + f.uid + "/b"), false, false},
      {"linked user folder", entry(volumes + "/LinkedUser/b", volumes + "/LinkedUser/.Trashes/" + f.uid + "/b"),
       false, false},
      {"linked volume", entry(volumes + "/Alias/b", volumes + "/Alias/.Trashes/" + f.uid + "/b"), false, false},
      {"another item under the name", other_item, false, false},
      {"original outside the bounds", entry(outside / "d", f.home / ".Trash/d"), false, true},
      {"emptied", entry(f.disk + "/gone", f.disk_trash + "/gone"), false, false},
      {"a link on the way in the home folder", noted(f.home / "Linked/deeper/f", f.home / ".Trash/f"), false, true},
      {"a link on the way on a volume", noted(f.disk + "/Linked/f", f.disk_trash + "/f"), false, true},
      {"a link on the way in the applications folder", noted(f.applications + "/Linked/Tool.app", f.home / ".Trash/g"),
       false, true},
      {"a file on the way", noted(f.home / "Work/Sub/h", f.home / ".Trash/h"), false, true},
      {"folders to make again", noted(f.home / "gone/deeper/i", f.home / ".Trash/i"), true, true},
      {"the applications folder", noted(f.applications + "/Tool.app", f.home / ".Trash/j"), true, true},
      {"beside the link, not through it", noted(f.home / "Linked-not/k", f.home / ".Trash/k"), true, true},
  };
  TrashSession session{"1", 1, "files", 0, {}};
  for (const auto& c : cases) session.entries.push_back(c.entry);
  const Json answer = trash_history_answer(TrashHistory{{session}}, f.home.path());
  const Json& answers = answer["sessions"][0]["entries"];
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(answers[i]["restorable"], c.back) << c.name;
    EXPECT_EQ(answers[i]["in_trash"], c.in_trash) << c.name;
    TrashedEntry e = c.entry;
    auto outcome = restore_entry(e, f.home.path());
    EXPECT_EQ(std::holds_alternative<std::string>(outcome), c.back) << c.name;
    // What it says before is what the restore then answers, cause and all.
    if (const auto* skip = std::get_if<RestoreSkip>(&outcome)) {
      // `value` returns the given default when the key is absent. A skip with no cause must
      // therefore match an answer with no `restore_cause`, both as null.
      EXPECT_EQ(answers[i].value("restore_reason", ""), restore_reason_name(skip->reason)) << c.name;
      EXPECT_EQ(answers[i].value("restore_cause", Json()), skip->cause ? to_json(*skip->cause) : Json()) << c.name;
    } else {
      // A restore that succeeds must have had no `restore_reason` in the answer beforehand.
      EXPECT_FALSE(answers[i].contains("restore_reason")) << c.name;
    }
  }
  // Names that a made folder or a moved item would have in the outside folder if a restore had
  // gone through a link.
  for (const auto& through_link : {"deeper", "f", "Tool.app"}) EXPECT_FALSE(path_exists(outside / through_link));
  // The items behind the linked Trashes are still in the outside trees with their content.
  for (const auto& name : {"b", "d"}) {
    EXPECT_EQ(read_file(outside / (".Trashes/" + f.uid + "/" + name)), name);
    EXPECT_EQ(read_file(outside / ("user/" + std::string(name))), name);
  }
}

// Moves two items to the Trash through the files worker, one given with "~" and one as a relative
// path. It then checks the recorded session, undoes it, and undoes it again. The originals are
// compared with the canonical home path because that is what the move records. The second undo
// must skip every entry as already restored.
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
  // Compact JSON with both originals in entry order and an empty skipped array.
  EXPECT_EQ(to_json_text(to_json(*undo)),
            Json({{"restored", {session.entries[0].original, session.entries[1].original}},
                  {"skipped", Json::array()}})
                .dump());
  EXPECT_EQ(read_file(home / "Documents/notes.txt"), "notes");
  EXPECT_EQ(read_file(home / "Downloads/album/song.mp3"), "la");
  auto after = trash_history();
  ASSERT_TRUE(after.ok());
  // Undo writes the restored flags back to the history file.
  for (const auto& e : after->sessions[0].entries) EXPECT_TRUE(e.restored);

  auto again = restore_trash_session(session.id);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->restored.empty());
  ASSERT_EQ(again->skipped.size(), 2u);
  for (const auto& s : again->skipped) EXPECT_EQ(s.reason, RestoreReason::already_restored);
}

// Two sessions name the same Trash path, and the request lists it twice along with a path no entry
// has. The oldest session's entry is served first. The second request then finds the newer entry
// whose item is already gone. The unknown path is skipped with an empty original and reason
// `unknown`.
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
  // A skip without a part or a cause writes only original, trashed and reason.
  EXPECT_EQ(to_json(*report)["skipped"][1].dump(),
            R"({"original":"","trashed":")" + home / ".Trash/nothing" + R"(","reason":"unknown"})");
  EXPECT_EQ(read_file(home / "old/x"), "x");
  // Sessions are newest first: index 0 is the 2000 session, whose entry stayed, and index 1 is the
  // 1000 session, which was restored.
  auto history = load_trash_history(dir);
  EXPECT_FALSE(history.sessions[0].entries[0].restored);
  EXPECT_TRUE(history.sessions[1].entries[0].restored);
}

// An item comes back from the Trash with its parts; a part asked for too is then not
// reported again, and a part that cannot come back is reported as the part it is.
TEST(TrashHistoryCommands, RestoreItemsBringsBackTheItemsParts) {
  // Asking for a whole and its part brings both back once, and an unrelated entry in the same
  // session stays in the Trash. In the second home the part's place is already taken. The whole
  // comes back, and the part is skipped as original_occupied with its whole named in `part_of`,
  // both in the skip and in the JSON.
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
  // Taking the part's place before the restore; the content must survive untouched.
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
  // Folders get 0777 and files 0666, so another user can walk the tree and rewrite files in it.
  for (const auto& e : fs::recursive_directory_iterator(root))
    ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
}

// After a session is recorded, the app data folder is made read-only so the history cannot be
// saved again. Undo must still move the item back and answer its report, not an error. Mode bits
// do not bind a privileged process, so the restore runs through run_unprivileged, after the whole
// temporary tree is opened to that user.
TEST(TrashHistoryCommands, UndoAnswersItsReportWhenTheHistoryCannotBeSaved) {
  TempHome home;
  std::string dir = app_dir();
  write_file(home / ".Trash/photo.jpg", "p");
  auto recorded = record_trash_session(dir, "files", 0, {entry(home / "Pictures/photo.jpg", home / ".Trash/photo.jpg")},
                                       3000);
  ASSERT_TRUE(recorded.ok());
  // Opens the parent of the home, so the unprivileged user can reach the home folder and
  // everything below it.
  open_tree(fs::path(home.path()).parent_path().string());
  ::chmod(dir.c_str(), 0555);  // the history cannot be rewritten

  std::string got = testing::run_unprivileged([] {
    auto report = restore_trash_session("3000");
    return report.ok() ? to_json_text(to_json(*report)) : "error: " + report.error().text;
  });
  ::chmod(dir.c_str(), 0755);
  // The report lists the photo as restored, even though the history could not be rewritten to mark
  // it.
  EXPECT_EQ(got, R"({"restored":[")" + home / "Pictures/photo.jpg" + R"("],"skipped":[]})");
  EXPECT_EQ(read_file(home / "Pictures/photo.jpg"), "p");
}

}  // namespace
}  // namespace nimbra
