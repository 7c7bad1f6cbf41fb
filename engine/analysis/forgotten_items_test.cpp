/*
 * Tests the forgotten-items scan and trash against a temporary home. It covers which installers
 * each root yields at which depth and with which label, how unreadable folders are named, and how
 * device backups are dated, refused or reached through links. It also covers which trash requests
 * are accepted. Files are back-dated so the seven-day cutoff applies to them. Permission cases run
 * as an unprivileged user to get real refusals, and real runs check the trash history and journal
 * flushes.
 */
#include "engine/analysis/forgotten_items.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/testing/fixture.h"
#include "engine/core/app_data.h"
#include "engine/core/clock.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"
#include "engine/trash/history.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::TempHome;
constexpr std::int64_t kDay = 86'400;

// A file of `bytes` bytes modified `age_secs` ago.
void aged_file(const std::string& path, std::string_view content, std::int64_t age_secs = 30 * kDay) {
  // Parents are created first, so any path can be set up in one call.
  testing::make_dirs(parent_path(path));
  testing::write_file(path, content);
  // Sets both times to age_secs ago. AT_SYMLINK_NOFOLLOW keeps a link from passing the times to
  // its target.
  const timespec when[2] = {{now_unix_seconds() - age_secs, 0}, {now_unix_seconds() - age_secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0);
}

// Returns bytes ending in one zip central-directory record that names `name`. Only the name
// changes between calls, so app.zip and photos.zip differ only in what the archive says it holds.
std::string zip_naming(std::string_view name) {
  std::string rec = "PK\x01\x02";
  rec.resize(46, '\0');
  rec[28] = static_cast<char>(name.size());
  return "PK\x03\x04 local data " + rec + std::string(name);
}

std::vector<std::string> found(const ForgottenScan& scan, const std::string& home) {
  std::vector<std::string> out;
  // Strips the home prefix and its "/", then appends the label. Sorting makes the comparison
  // ignore the scan's size order.
  for (const auto& i : scan.installers) out.push_back(i.path.substr(home.size() + 1) + " " + i.source);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ForgottenInstallers, RootsDepthsKindsAndLabels) {
  TempHome home;
  const std::string h = home.path();
  // Downloads has depth 2, so a/b is the deepest folder listed.
  aged_file(h + "/Downloads/a/b/x.dmg", "3");                 // depth + 1 below Downloads: found
  aged_file(h + "/Downloads/a/b/c/x.dmg", "4");               // one more: not
  aged_file(h + "/Downloads/Setup.DMG", "s");
  aged_file(h + "/Downloads/Foo.pkg/Contents/inner.dmg", "i");  // a package folder: reported, not entered
  aged_file(h + "/Downloads/Foo.app/Contents/inner.dmg", "i");  // an application: neither
  aged_file(h + "/Downloads/.hidden.dmg", "h");
  aged_file(h + "/Downloads/.hid/x.dmg", "h");
  // Padded so that app.zip is the largest installer and must come first.
  aged_file(h + "/Downloads/app.zip", std::string(40000, 'z') + zip_naming("Foo.app/Contents/Info.plist"));
  // Not expected in the result: its archive names only a.jpg.
  aged_file(h + "/Downloads/photos.zip", zip_naming("a.jpg"));
  aged_file(h + "/Downloads/Telegram Desktop/tg.pkg", "t");
  aged_file(h + "/Desktop/d1/d.xip", "d");
  aged_file(h + "/Desktop/d1/d2/deep.dmg", "d");               // depth 1: too deep
  aged_file(h + "/Library/Caches/Homebrew/Cask/brew.dmg", "b");
  aged_file(h + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/m/n/mail.pkg", "m");
  // Too fresh for the 7-day scan, but counted by the 0-day scan below.
  aged_file(h + "/Documents/fresh.dmg", "f", 60);              // a minute old
  // Pipes named like installers are skipped by kind before any read.
  ASSERT_EQ(::mkfifo((h + "/Downloads/pipe.zip").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((h + "/Downloads/pipe.dmg").c_str(), 0644), 0);
  testing::TempDir elsewhere;
  aged_file(elsewhere / "public.dmg", "p");
  // The scan's lstat sees Public as a link and does not walk it, so public.dmg stays unfound.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (h + "/Public").c_str()), 0);  // a linked root: skipped
  // A link named like an installer is skipped, even though its target is one.
  ASSERT_EQ(::symlink((h + "/Downloads/Setup.DMG").c_str(), (h + "/Documents/link.dmg").c_str()), 0);
  // A folder whose name holds installer endings is not reported.
  testing::make_dirs(h + "/Library/Downloads/folder.app.dmg.d");
  const timespec old[2] = {{now_unix_seconds() - 30 * kDay, 0}, {now_unix_seconds() - 30 * kDay, 0}};
  // Back-dated last, because writing inner.dmg reset the package folder's time to now.
  ASSERT_EQ(::utimensat(AT_FDCWD, (h + "/Downloads/Foo.pkg").c_str(), old, 0), 0);

  auto scan = scan_forgotten_worker(7);
  ASSERT_TRUE(scan);
  // Each root keeps its own label: tg.pkg stays telegram and brew.dmg stays homebrew, even though
  // Downloads and Homebrew also reach them.
  EXPECT_EQ(found(*scan, h), (std::vector<std::string>{
                                 "Desktop/d1/d.xip desktop",
                                 "Downloads/Foo.pkg downloads",
                                 "Downloads/Setup.DMG downloads",
                                 "Downloads/Telegram Desktop/tg.pkg telegram",
                                 "Downloads/a/b/x.dmg downloads",
                                 "Downloads/app.zip downloads",
                                 "Library/Caches/Homebrew/Cask/brew.dmg homebrew",
                                 "Library/Containers/com.apple.mail/Data/Library/Mail Downloads/m/n/mail.pkg mail",
                             }));
  EXPECT_EQ(scan->installers.front().path, h + "/Downloads/app.zip");  // the largest first
  auto with_fresh = scan_forgotten_worker(0);
  // A 0-day cutoff admits exactly the minute-old fresh.dmg.
  EXPECT_EQ(with_fresh->installers.size(), scan->installers.size() + 1);

  const auto& setup = *std::find_if(scan->installers.begin(), scan->installers.end(),
                                    [](const auto& i) { return i.name == "Setup.DMG"; });
  struct stat st{};
  ASSERT_EQ(::lstat((h + "/Downloads/Setup.DMG").c_str(), &st), 0);
  // size_bytes is allocated blocks times 512, not the one-byte length.
  EXPECT_EQ(to_json(setup).dump(), R"({"path":")" + h + R"(/Downloads/Setup.DMG","name":"Setup.DMG","size_bytes":)" +
                                       std::to_string(st.st_blocks * 512) + R"(,"modified_secs":)" +
                                       std::to_string(st.st_mtim.tv_sec) + R"(,"source":"downloads"})");
}

// A download folder that is there but cannot be read, wholly or below, is named: its
// installers are not known to be absent.
TEST(ForgottenInstallers, AFolderThatCannotBeReadIsNamedNotAnsweredEmpty) {
  TempHome home;
  const std::string h = canonical_path(home.path()).value();
  aged_file(h + "/Downloads/Setup.dmg", "s");
  aged_file(h + "/Downloads/tools/Other.pkg", "p");
  // Fails one kind of read on one folder with EACCES and lets every other read through.
  struct Refuse : reads::ReadHook {
    std::string folder;
    reads::Read read;
    int on_read(reads::Read r, const std::string& path) override {
      return path == folder && r == read ? EACCES : 0;
    }
  } refuse;
  reads::set_read_hook_for_tests(&refuse);
  // Removes the hook on every way out of the test, including a failed assertion.
  struct Unset {
    ~Unset() { reads::set_read_hook_for_tests(nullptr); }
  } unset;
  // Refusing Downloads, by open or by look-up, hides everything below it. Refusing tools, by open
  // or by listing, still finds Setup.dmg beside it.
  const struct {
    std::string folder;
    reads::Read read;
    std::vector<std::string> installers;
  } cases[] = {
      {h + "/Downloads", reads::Read::open, {}},
      {h + "/Downloads", reads::Read::look_up, {}},
      {h + "/Downloads/tools", reads::Read::open, {"Downloads/Setup.dmg downloads"}},
      {h + "/Downloads/tools", reads::Read::list, {"Downloads/Setup.dmg downloads"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + reads::read_name(c.read));
    refuse.folder = c.folder;
    refuse.read = c.read;
    auto scan = scan_forgotten_worker(7);
    ASSERT_TRUE(scan);
    EXPECT_EQ(found(*scan, h), c.installers);
    // Only the refused folder is named, since anything below it is covered by it.
    EXPECT_EQ(scan->not_read, std::vector<std::string>{c.folder});
    EXPECT_EQ(to_json(*scan)["not_read"], Json::array({c.folder}));
  }
}

class DeviceBackups : public ::testing::Test {
 protected:
  // Builds a path inside this test home's backup folder.
  std::string backup(const std::string& name) { return home_ / (std::string(kBackupFolder) + "/" + name); }
  TempHome home_;
};

TEST_F(DeviceBackups, ReadInfoPlistOrFallBackToTheFolder) {
  // A full Info.plist whose fields fill the backup.
  testing::write_file(backup("0001/Info.plist"), R"(<?xml version="1.0"?><plist version="1.0"><dict>
      <key>Display Name</key><string>iPad</string><key>Product Type</key><string>iPad8,1</string>
      <key>Product Version</key><string>16.1</string>
      <key>Last Backup Date</key><date>2020-01-01T00:00:00Z</date></dict></plist>)");
  // No Info.plist here, so the device fields stay null and the date comes from the folder.
  testing::write_file(backup("0002/Manifest.db"), "m");  // no Info.plist
  const timespec when[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  // Set after writing Manifest.db, which had updated the folder's time.
  ASSERT_EQ(::utimensat(AT_FDCWD, backup("0002").c_str(), when, 0), 0);
  // A hidden folder is still listed. Its unparsable plist leaves the folder time, which is now, so
  // it sorts last.
  testing::write_file(backup(".0003/Info.plist"), "not a plist");
  // The loose file and the pipe are not folders, so three backups remain.
  testing::write_file(backup("loose-file"), "x");
  ASSERT_EQ(::mkfifo(backup("0004").c_str(), 0644), 0);

  auto scan = scan_forgotten_worker(7);
  ASSERT_TRUE(scan);
  EXPECT_FALSE(scan->backups_need_full_disk_access);
  ASSERT_EQ(scan->ios_backups.size(), 3u);
  EXPECT_EQ(scan->ios_backups[0].path, backup("0002"));  // the oldest first
  EXPECT_EQ(to_json(scan->ios_backups[0]).dump(),
            R"({"path":")" + backup("0002") +
                R"(","device_name":null,"product_type":null,"ios_version":null,"last_backup_secs":1000000000,"size_bytes":)" +
                std::to_string(scan->ios_backups[0].size_bytes) + "}");
  // 1577836800 is the plist's Last Backup Date, 2020-01-01T00:00:00Z, in Unix seconds, and it
  // replaces the folder time.
  EXPECT_EQ(scan->ios_backups[1], (IosBackup{backup("0001"), "iPad", "iPad8,1", "16.1", 1577836800,
                                             scan->ios_backups[1].size_bytes}));
  EXPECT_EQ(scan->ios_backups[2].path, backup(".0003"));
  EXPECT_GT(scan->ios_backups[1].size_bytes, 0u);
}

TEST_F(DeviceBackups, AFolderRefusedAsksForFullDiskAccessAMissingOneDoesNot) {
  // With no downloads and no backup folder, the scan succeeds with everything empty and nothing
  // named.
  auto none = scan_forgotten_worker(7);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->backups_need_full_disk_access);
  EXPECT_EQ(to_json(*none).dump(),
            R"({"installers":[],"ios_backups":[],"backups_need_full_disk_access":false,"backups_outside_home":false,"not_read":[]})");

  testing::write_file(backup("0001/Info.plist"), "x");
  // The tree is open to the unprivileged user up to the backup folder, which is closed.
  std::string path = home_.path();
  ::chmod(parent_path(path).c_str(), 0755);
  for (std::string_view part : {"", "/Library", "/Library/Application Support", "/Library/Application Support/MobileSync"})
    ::chmod((path + std::string(part)).c_str(), 0755);
  ::chmod(backup("").c_str(), 0);
  // Runs unprivileged, because a privileged user could open the closed folder. The result comes
  // back as JSON text.
  const std::string got = testing::run_unprivileged([] {
    auto scan = scan_forgotten_worker(7);
    return scan ? to_json(*scan).dump() : std::string("error");
  });
  ::chmod(backup("").c_str(), 0755);
  // The refusal sets the flag and names the backup folder, with no backups listed.
  EXPECT_EQ(got, R"({"installers":[],"ios_backups":[],"backups_need_full_disk_access":true,"backups_outside_home":false,"not_read":[")" +
                     home_ / std::string(kBackupFolder) + R"("]})");
}

// Users move their backups to another place by linking the backup folder. Only backups the
// Trash request would take are listed; a folder that leads out of the home folder is named
// as such instead of offering backups that every removal refuses.
TEST_F(DeviceBackups, ALinkedBackupFolderIsListedOnlyWhenItStaysInsideTheHomeFolder) {
  testing::TempDir other_volume;
  struct Case {
    std::string name;
    std::string target;
    std::size_t listed;
    bool outside;
  };
  // The inside case links the backup folder to a folder in home, so the backup is listed and
  // accepted. The other case links it out, so nothing is listed and the flag is set.
  const Case cases[] = {
      {"inside the home folder", home_ / "Backups/iOS", 1, false},
      {"on another volume", other_volume / "iOS", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(c.target + "/0001/Info.plist", "x");
    const std::string folder = home_ / std::string(kBackupFolder);
    testing::make_dirs(parent_path(folder));
    ::unlink(folder.c_str());
    // The previous case's link was unlinked just above, so each case starts from a fresh link.
    ASSERT_EQ(::symlink(c.target.c_str(), folder.c_str()), 0);

    auto scan = scan_forgotten_worker(7);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->ios_backups.size(), c.listed);
    EXPECT_EQ(scan->backups_outside_home, c.outside);
    EXPECT_FALSE(scan->backups_need_full_disk_access);
    std::vector<std::string> listed;
    for (const auto& b : scan->ios_backups) listed.push_back(b.path);
    // Every backup the scan lists must pass a dry-run trash. In the outside case the list is
    // empty.
    auto report = trash_forgotten_worker(listed, true);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->trashed, listed);
    EXPECT_TRUE(report->rejected.empty());
  }
  // The link left by the last case still leads outside home.
  auto scan = scan_forgotten_worker(7);
  EXPECT_EQ(to_json(*scan).dump(),
            R"({"installers":[],"ios_backups":[],"backups_need_full_disk_access":false,"backups_outside_home":true,"not_read":[]})");
}

class TrashForgotten : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture holds an acceptable installer, one installer past Downloads' depth, a
    // non-installer, one backup, and a link in home that points at the backup.
    aged_file(h_ + "/Downloads/old.dmg", std::string(5000, 'o'));
    aged_file(h_ + "/Downloads/a/b/c/deep.dmg", "d");
    aged_file(h_ + "/Downloads/notes.txt", "n");
    testing::write_file(h_ + "/" + std::string(kBackupFolder) + "/0001/Info.plist", "x");
    ASSERT_EQ(::symlink((h_ + "/" + std::string(kBackupFolder) + "/0001").c_str(), (h_ + "/Desktop-link").c_str()), 0);
  }
  std::string backups() const { return h_ + "/" + std::string(kBackupFolder); }
  TempHome home_;
  const std::string h_ = home_.path();
};

TEST_F(TrashForgotten, RefusesEverythingButInstallersInTheirRootsAndBackups) {
  struct Case {
    std::string path;
    std::string code;  // "" = accepted
  };
  // Refusals return in request order, with the code and the path as given. The repeated old.dmg
  // adds nothing.
  const Case cases[] = {
      {h_ + "/Downloads/old.dmg", ""},
      {backups() + "/0001", ""},
      {h_ + "/Downloads/old.dmg", ""},  // a repeat: handled once, no second entry
      {"Downloads/old.dmg", "path_not_absolute"},
      {"", "path_not_absolute"},
      {h_ + "/Desktop-link", "unsafe_path"},       // a link to a backup
      {backups(), "unsafe_path"},                  // the backup folder itself
      {backups() + "/0001/Info.plist", "unsafe_path"},
      {h_ + "/Downloads/a/b/c/deep.dmg", "unsafe_path"},  // beyond the root's depth
      {h_ + "/Downloads/notes.txt", "unsafe_path"},
      {h_ + "/Downloads/missing.dmg", "io_at"},
      {"/", "unsafe_path"},  // no last component
      {"/etc/hosts", "outside_home"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) paths.push_back(c.path);
  auto report = trash_forgotten_worker(paths, true);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->dry_run);
  // trashed holds paths as given, in request order.
  EXPECT_EQ(report->trashed, (std::vector<std::string>{h_ + "/Downloads/old.dmg", backups() + "/0001"}));
  std::vector<std::string> codes;
  for (const auto& r : report->rejected) codes.push_back(r.code + " " + r.params.at("path"));
  std::vector<std::string> want;
  for (const auto& c : cases)
    if (!c.code.empty()) want.push_back(c.code + " " + c.path);
  EXPECT_EQ(codes, want);
  // The installer gone before the move is refused with the kind of failure beside the system's words.
  for (const auto& r : report->rejected)
    if (r.code == "io_at") { EXPECT_EQ(r.params.count("reason_kind") ? r.params.at("reason_kind") : "", "missing"); }
  EXPECT_TRUE(report->errors.empty());
  EXPECT_GT(report->total_bytes, 0u);
  // A dry run leaves the file in place and records no session.
  EXPECT_TRUE(path_exists(h_ + "/Downloads/old.dmg"));
  auto dir = app_data_dir();
  EXPECT_TRUE(load_trash_history(*dir).sessions.empty());
}

TEST_F(TrashForgotten, ALinkedDownloadsFolderDoesNotLeadTheMoveOutOfTheHomeFolder) {
  testing::TempDir other_volume;
  aged_file(other_volume / "Downloads/far.dmg", "f");
  // Downloads is moved aside and replaced by a link to a folder outside home.
  ASSERT_EQ(::rename((h_ + "/Downloads").c_str(), (h_ + "/Downloads-old").c_str()), 0);
  ASSERT_EQ(::symlink((other_volume / "Downloads").c_str(), (h_ + "/Downloads").c_str()), 0);
  auto report = trash_forgotten_worker({h_ + "/Downloads/far.dmg"}, false);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->rejected.size(), 1u);
  // The given path lies under home but its canonical form does not, so nothing is moved.
  EXPECT_EQ(report->rejected[0], err_outside_home(h_ + "/Downloads/far.dmg"));
  EXPECT_TRUE(path_exists(other_volume / "Downloads/far.dmg"));
}

// Each move is noted for undo before it happens; many installers share their notes' flushes.
TEST_F(TrashForgotten, ManyInstallersShareTheirJournalFlushes) {
  constexpr int kCount = 300;
  std::vector<std::string> paths;
  for (int i = 0; i < kCount; ++i) {
    paths.push_back(h_ + "/Downloads/setup-" + std::to_string(i) + ".dmg");
    aged_file(paths.back(), "i");
  }
  const WholeTrashBatchesForTests whole_batches;  // a busy machine checks slowly
  const std::uint64_t before = trash_journal_flushes();
  auto report = trash_forgotten_worker(paths, false);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->trashed, paths);
  // At most one journal flush per ten moves.
  EXPECT_LE(trash_journal_flushes() - before, std::uint64_t{kCount / 10});
  auto history = load_trash_history(*app_data_dir());
  // One session for the whole call, with one entry per moved installer.
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].entries.size(), std::size_t{kCount});
}

// An installer the system will not let go stays, its error text with the kind of refusal
// beside it.
TEST_F(TrashForgotten, AMoveTheSystemRefusesCarriesItsReason) {
  namespace fs = std::filesystem;
  // Opens up every non-link entry so the unprivileged user can reach the file. Links are skipped
  // so their targets keep their modes.
  for (auto it = fs::recursive_directory_iterator(parent_path(h_)); it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_symlink()) fs::permissions(it->path(), it->is_directory() ? fs::perms::all : fs::perms(0666));
  fs::permissions(parent_path(h_), fs::perms::all);
  fs::permissions(h_ + "/Downloads", fs::perms(0555));  // its entries cannot be renamed away
  // Runs unprivileged, because a privileged user could still rename out of a read-only folder.
  const std::string got = testing::run_unprivileged([this] {
    auto report = trash_forgotten_worker({h_ + "/Downloads/old.dmg"}, false);
    return report ? to_json(*report).dump() : std::string("failed");
  });
  // Restored so the temporary home can be removed.
  fs::permissions(h_ + "/Downloads", fs::perms::all);
  auto report = parse_json(got);
  ASSERT_TRUE(report) << got;
  // errors carries "<path>: <text>", and error_reasons carries the kind derived from it.
  EXPECT_EQ((*report)["errors"].dump(), Json::array({h_ + "/Downloads/old.dmg: " + trash_refusal_text(EACCES)}).dump());
  EXPECT_EQ((*report)["error_reasons"].dump(), R"([{"kind":"permission"}])");
  EXPECT_TRUE(path_exists(h_ + "/Downloads/old.dmg"));
}

TEST_F(TrashForgotten, ARealRunMovesAndRecordsOneForgottenSession) {
  struct stat st{};
  ASSERT_EQ(::lstat((h_ + "/Downloads/old.dmg").c_str(), &st), 0);
  // The dry run's names and total are the reference for the real run.
  auto dry = trash_forgotten_worker({h_ + "/Downloads/old.dmg", backups() + "/0001"}, true);
  auto report = trash_forgotten_worker({h_ + "/Downloads/old.dmg", backups() + "/0001"}, false);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->dry_run);
  EXPECT_EQ(report->trashed, dry->trashed);
  EXPECT_EQ(report->total_bytes, dry->total_bytes);
  EXPECT_FALSE(path_exists(h_ + "/Downloads/old.dmg"));
  EXPECT_FALSE(path_exists(backups() + "/0001"));
  auto history = load_trash_history(*app_data_dir());
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].source, "forgotten");
  // The session records the report's total.
  EXPECT_EQ(history.sessions[0].bytes, report->total_bytes);
  EXPECT_EQ(history.sessions[0].entries.size(), 2u);
  EXPECT_EQ(to_json(*report).dump(), R"({"dry_run":false,"total_bytes":)" + std::to_string(report->total_bytes) +
                                         R"(,"trashed":[")" + h_ + R"(/Downloads/old.dmg",")" + backups() +
                                         R"(/0001"],"errors":[],"rejected":[],"error_reasons":[]})");

  // Nothing moved: nothing recorded.
  auto again = trash_forgotten_worker({h_ + "/Downloads/old.dmg"}, false);
  // Both items were moved, so the repeat is refused and no second session is written.
  EXPECT_EQ(again->rejected.size(), 1u);
  EXPECT_EQ(load_trash_history(*app_data_dir()).sessions.size(), 1u);
}

}  // namespace
}  // namespace nimbra
