/*
 * Tests for trash_user_paths and trash_files_worker, run against a temporary home folder: the
 * order in which the guards refuse paths, dry runs against real runs, the byte figure stored in
 * the "files" history session, and a race in which a folder is swapped with a link while its item
 * moves. session_count reads the trash history back from the app data folder, so a test can check
 * whether a real run recorded a session.
 */
#include "engine/trash/trash_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/core/app_data.h"
#include "engine/trash/history.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::read_file;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Uses lstat, so a link counts as present whatever its target is, the same way check_path looks at
// an entry.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Dereferences app_data_dir() without a check, so it needs the app data folder that TempHome
// provides.
std::size_t session_count() { return load_trash_history(*app_data_dir()).sessions.size(); }

TEST(TrashFiles, GuardsInTheirOrder) {
  TempHome home;
  TempDir outside;
  write_file(outside / "secret", "s");
  write_file(home / "target.txt", "t");
  ASSERT_EQ(::symlink((home / "target.txt").c_str(), (home / "link").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "linked-volume").c_str()), 0);
  write_file(home / "Fake.app", "not a bundle");
  make_dirs(home / "Upper.APP");
  make_dirs(home / "Real.app");
  make_dirs(home / "Projects/site");
  ASSERT_EQ(::symlink((home / "Projects/site").c_str(), (home / "site-link").c_str()), 0);
  const std::string canonical_home = *canonical_path(home.path());

  // Every path fails a check, so none reaches the dry-run branch. "linked-volume/secret" passes
  // lstat because only its last part must not be a link, then resolves outside the home folder and
  // is refused with the text as typed.
  auto report = trash_user_paths({"~/link", "~/site-link/", "~/site-link/.", "linked-volume/secret", "~/Fake.app",
                                  "~/Real.app/.", "~/Upper.APP", "~/missing", outside / "secret"},
                                 /*dry_run=*/true);
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report->trashed.empty());
  // Only "~/missing" fails lstat, so it is the only entry in errors rather than in rejected.
  EXPECT_EQ(report->errors, std::vector<std::string>{home / "missing: " + CoreError::os_error_text(ENOENT)});
  const std::vector<ApiError> rejected{
      err_symlink_unsupported(home / "link"),
      // A trailing separator or "." still names the link itself, not the folder behind it.
      err_symlink_unsupported(home / "site-link/"),
      err_symlink_unsupported(home / "site-link/."),
      err_outside_home("linked-volume/secret"),  // as typed
      err_app_bundle_use_uninstall(home / "Fake.app"),
      err_app_bundle_use_uninstall(home / "Real.app/."),  // "." is no component of its own
      err_app_bundle_use_uninstall(home / "Upper.APP"),   // case does not matter
      err_outside_home(outside / "secret"),
  };
  EXPECT_EQ(report->rejected, rejected);
  // Guards refuse before anything moves, and the run is dry anyway, so both stay in place.
  EXPECT_TRUE(exists(home / "target.txt"));
  EXPECT_TRUE(exists(home / "Upper.APP"));
}

TEST(TrashFiles, TheHomeFolderItselfIsNeverTrashed) {
  TempHome home;
  write_file(home / "keep", "k");
  // The test expects each form, including the empty string and ".", to resolve to the home folder
  // itself, which the paths_equal check refuses as outside home.
  const std::vector<std::string> forms{"", "~", "~/", home.path(), home.path() + "/", "."};
  auto report = trash_files_worker(forms, false);
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report->trashed.empty());
  EXPECT_TRUE(report->errors.empty());
  ASSERT_EQ(report->rejected.size(), forms.size());
  for (std::size_t i = 0; i < forms.size(); ++i) EXPECT_EQ(report->rejected[i], err_outside_home(forms[i])) << i;
  EXPECT_TRUE(exists(home / "keep"));
  // Nothing moved, and the test expects no session to be recorded.
  EXPECT_EQ(session_count(), 0u);
}

TEST(TrashFiles, DryRunThenRealRun) {
  TempHome home;
  write_file(home / "Downloads/big.iso", "iso");
  const std::string canonical = *canonical_path(home / "Downloads/big.iso");

  // A dry run lists the canonical path as trashed but moves nothing and records no session.
  auto dry = trash_files_worker({"Downloads/big.iso"}, true);
  ASSERT_TRUE(dry.ok());
  EXPECT_EQ(dry->trashed, std::vector<std::string>{canonical});
  EXPECT_TRUE(exists(home / "Downloads/big.iso"));
  EXPECT_EQ(session_count(), 0u);

  // Both spellings pass their checks in the same run of 256 before any move. The second move then
  // fails with ENOENT, which answer_move reports with the expanded path, just as a failed check
  // would.
  auto real = trash_files_worker({"Downloads/big.iso", "~/Downloads/big.iso"}, false);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->trashed, std::vector<std::string>{canonical});
  // The second occurrence finds nothing any more.
  EXPECT_EQ(real->errors, std::vector<std::string>{home / "Downloads/big.iso: " + CoreError::os_error_text(ENOENT)});
  // The expected text fixes the field order: trashed, errors, rejected, error_reasons. It also
  // expects the ENOENT text to be classed as kind "missing".
  EXPECT_EQ(to_json_text(to_json(*real)),
            R"({"trashed":[")" + canonical + R"("],"errors":[")" + real->errors[0] +
                R"("],"rejected":[],"error_reasons":[{"kind":"missing"}]})");
  auto history = load_trash_history(*app_data_dir());
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].source, "files");
  EXPECT_EQ(history.sessions[0].entries.size(), 1u);
}

TEST(TrashFiles, TheSessionRecordsTheBytesThatMoved) {
  TempHome home;
  write_file(home / "Downloads/big.iso", std::string(70000, 'x'));
  write_file(home / "Documents/set/a.bin", std::string(9000, 'a'));
  write_file(home / "Documents/set/b.bin", std::string(5000, 'b'));
  // A second name of the same file moves too but takes no more room.
  ASSERT_EQ(::link((home / "Downloads/big.iso").c_str(), (home / "Downloads/big-link.iso").c_str()), 0);
  SeenSet seen;
  // A shared SeenSet makes the hard link add nothing, matching how check_path shares one seen set
  // across the whole list.
  const std::uint64_t expected =
      on_disk_size_dedup(home / "Downloads/big.iso", seen) + on_disk_size_dedup(home / "Documents/set", seen);
  ASSERT_GT(expected, 70000u);

  auto dry = trash_files_worker({"Downloads/big.iso"}, true);
  ASSERT_TRUE(dry.ok());
  // check_path returns before measuring on a dry run, so trashed_bytes stays 0.
  EXPECT_EQ(dry->trashed_bytes, 0u);

  auto real = trash_files_worker(
      {"Downloads/big.iso", "~/Documents/set", "Downloads/big-link.iso", "Downloads/missing", "/etc/hostname"}, false);
  ASSERT_TRUE(real.ok());
  EXPECT_EQ(real->trashed.size(), 3u);
  EXPECT_EQ(real->trashed_bytes, expected);
  // The figure stays out of the answer, whose fields are fixed.
  EXPECT_FALSE(to_json(*real).contains("trashed_bytes"));
  auto history = load_trash_history(*app_data_dir());
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].source, "files");
  EXPECT_EQ(history.sessions[0].bytes, expected);
  EXPECT_EQ(history.sessions[0].entries.size(), 3u);
}

// A folder swapped back and forth with a link to outside the home folder while the item
// inside it is checked and moved: whatever the timing, only the inside file can move.
TEST(TrashFiles, AFolderSwappedForALinkNeverMovesAnOutsideFile) {
  TempHome home;
  TempDir outside;
  // 150 tries of up to 20 attempts each. A try stops at its first attempt that moves the inside
  // file.
  constexpr int kTries = 150;
  constexpr int kAttemptsPerTry = 20;
  int inside_moved = 0;
  for (int i = 0; i < kTries; ++i) {
    const std::string n = std::to_string(i);
    write_file(outside / ("o" + n + "/f"), "outside");
    write_file(home / ("d" + n + "/f"), "inside");
    ASSERT_EQ(::symlink((outside / ("o" + n)).c_str(), (home / ("link" + n)).c_str()), 0);
    std::atomic<bool> stop{false}, swapping{false};
    // Each pass puts the link under the name "d" between its middle two renames, then puts the
    // real folder back.
    std::thread swapper([&] {
      const std::string d = home / ("d" + n), real = home / ("real" + n), link = home / ("link" + n);
      while (!stop.load()) {
        ::rename(d.c_str(), real.c_str());
        ::rename(link.c_str(), d.c_str());  // "d" is now the link
        ::rename(d.c_str(), link.c_str());
        ::rename(real.c_str(), d.c_str());  // and the folder again
        swapping = true;
      }
    });
    while (!swapping.load()) std::this_thread::yield();
    for (int k = 0; k < kAttemptsPerTry; ++k) {
      auto report = trash_user_paths({"~/d" + n + "/f"}, false);
      ASSERT_TRUE(report.ok());
      if (!report->trashed.empty()) {
        ++inside_moved;
        break;
      }
    }
    stop = true;
    swapper.join();
    // Whatever the timing, the outside file keeps its content.
    ASSERT_EQ(read_file(outside / ("o" + n + "/f")), "outside") << "try " << i;
  }
  // Every item that reached the Trash must be an inside file.
  for (const auto& item : std::filesystem::directory_iterator(home / ".Trash"))
    EXPECT_EQ(read_file(item.path()), "inside") << item.path();
  // The race leaves room for real moves too: a check that refused everything proves nothing.
  EXPECT_GT(inside_moved, 0);
}

TEST(TrashFiles, EmptyListRecordsNothing) {
  TempHome home;
  // No paths means no runs and no moves: an empty report, an empty error_reasons list and no
  // session.
  auto report = trash_files_worker({}, false);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(to_json_text(to_json(*report)), R"({"trashed":[],"errors":[],"rejected":[],"error_reasons":[]})");
  EXPECT_EQ(session_count(), 0u);
}

TEST(TrashFiles, HomeThatCannotBeCanonicalisedFailsTheCall) {
  TempHome home;
  ::setenv("HOME", (home / "not-there").c_str(), 1);
  auto report = trash_user_paths({"x"}, true);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().kind, CoreError::Kind::Io);
  EXPECT_EQ(report.error().text, CoreError::os_error_text(ENOENT));
}

}  // namespace
}  // namespace nimbra
