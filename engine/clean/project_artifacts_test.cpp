/*
 * Checks root resolution, the artefact rule, the cache-tag reader, the project scan and the trash
 * path against real folders in a temporary home. Tests build files with the fixture helpers, call
 * the public functions directly, and compare paths with the canonical home, because results are
 * reported resolved. Read failures are simulated with a read hook that is cleared right after the
 * scan. The trash tests also read the recorded history and restore a session, to show a move can
 * be undone.
 */
#include "engine/clean/project_artifacts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include "base/testing/fixture.h"
#include "engine/core/clock.h"
#include "engine/core/paths.h"
#include "engine/trash/history.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"
#include "platform/file_reads.h"

namespace nimbra {

// Lets gtest print ScanRoot values readably when the roots comparison fails.
void PrintTo(const ScanRoot& r, std::ostream* os) { *os << r.path << (r.exists ? "" : " (missing)"); }

namespace {

using testing::make_dirs;
using testing::TempHome;
using testing::write_file;

// A tag file: the signature line followed by a comment line.
constexpr std::string_view kTag = "Signature: 8a477f597d28d172789f06886806bc55\n# a cache folder\n";

void set_mtime(const std::string& path, std::uint64_t secs) {
  // Access and modification times are both set to secs.
  struct timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  // lutimes changes a link itself rather than its target; the paths used here are plain folders
  // and files.
  ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

// A folder with one small file, so its size is not 0.
void artefact(const std::string& path) {
  make_dirs(path);
  write_file(path + "/f", "x");
}

// Dereferenced without a check, so the path must exist and resolve.
std::string canon(const std::string& path) { return *canonical_path(path); }

TEST(ScanRoots, ResolvesDefaultAndExtraRoots) {
  TempHome home;
  make_dirs(home / "Projects/app");
  make_dirs(home / "code");
  make_dirs(home / "Library/Caches");
  make_dirs(home / "work");
  make_dirs(home / "other/inner");
  ASSERT_EQ(::symlink((home / "work").c_str(), (home / "link-to-work").c_str()), 0);
  const std::string h = canon(home.path());
  auto roots = resolve_scan_roots(home.path(), {"~/Projects/app", "~/missing", "~", "~/Library/Caches", "/tmp",
                                                "~/link-to-work", "work", "~/other/inner", "~/other", "~/www"});
  // The expected list shows what resolve_scan_roots keeps: each resolved folder once, a missing
  // extra root kept as not existing in its unresolved form, and ~/other in place of ~/other/inner.
  // The home itself, Library, /tmp and ~/www do not appear.
  EXPECT_EQ(roots, (std::vector<ScanRoot>{{h + "/Projects", true},
                                          {h + "/code", true},
                                          {home / "missing", false},
                                          {h + "/work", true},
                                          {h + "/other", true}}));
}

TEST(ArtifactRule, NamesAndMarkers) {
  TempHome home;
  struct Case {
    const char* name;
    std::vector<const char*> beside;  // entries of the project folder
    std::vector<const char*> inside;  // entries of the candidate
    bool tag;
    bool expected;
  };
  // Each case gets its own folder pN, so markers of one case never reach another. The beside names
  // go next to the candidate, the inside names into it, and tag writes a valid CACHEDIR.TAG
  // inside. node_modules with Cargo.toml and a tag is false because its rule looks only for
  // package.json and deno.json. The two .turbo cases show the tag alone deciding under the generic
  // rule.
  const Case cases[] = {
      {"node_modules", {"package.json"}, {}, false, true},
      {"node_modules", {"deno.json"}, {}, false, true},
      {"node_modules", {"Cargo.toml"}, {}, true, false},
      {"target", {"Cargo.toml"}, {}, false, true},
      {"target", {"build.sbt"}, {}, false, true},
      {"target", {}, {}, true, true},
      {"target", {"package.json"}, {}, false, false},
      {"build", {"CMakeLists.txt"}, {}, false, true},
      {"build", {"Makefile"}, {}, true, false},  // nothing else counts, not even the tag
      {"dist", {"setup.cfg"}, {}, false, true},
      {"coverage", {"package.json"}, {}, false, true},
      {"dist", {"Makefile"}, {}, false, false},
      {".build", {"Package.swift"}, {}, false, true},
      {".venv", {"package.json"}, {}, false, false},
      {".venv", {}, {"pyvenv.cfg"}, false, true},
      {"venv", {}, {"pyvenv.cfg"}, false, true},
      {".pytest_cache", {"Makefile"}, {}, false, true},
      {"__pycache__", {"tox.ini"}, {}, false, true},
      {".mypy_cache", {}, {}, true, false},  // never the tag
      {".output", {"Nuxt.Config.TS"}, {}, false, true},
      {".output", {"package.json"}, {}, false, false},
      {"DerivedData", {"App.xcodeproj"}, {}, false, true},
      {"DerivedData", {"Package.swift"}, {}, false, true},
      {"Pods", {"Podfile"}, {}, false, true},
      {"vendor", {"composer.json"}, {}, false, true},
      {"vendor", {"composer.json", "go.mod"}, {}, false, false},
      {"bin", {"App.CSPROJ"}, {}, false, true},
      {"obj", {"Lib.fsproj"}, {}, false, true},
      {"bin", {"package.json"}, {}, false, false},
      {".next", {"package.json"}, {}, false, true},
      {".gradle", {"Thing.sln"}, {}, false, true},
      {".turbo", {}, {}, true, true},
      {".turbo", {}, {}, false, false},
      {"zig-out", {"build.zig"}, {}, false, true},
      {"src", {"package.json"}, {}, true, false},  // not an artefact name
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string project = home / ("p" + std::to_string(n++));
    const std::string candidate = project + "/" + c.name;
    make_dirs(candidate);
    for (const char* b : c.beside) write_file(project + "/" + b, "");
    for (const char* i : c.inside) write_file(candidate + "/" + i, "");
    if (c.tag) write_file(candidate + "/CACHEDIR.TAG", kTag);
    // n - 1 is the index of the case just run.
    EXPECT_EQ(classify_artifact_dir(project, candidate, c.name), c.expected) << c.name << " #" << n - 1;
  }
}

// Markers are read from the listing, not from their targets, so a broken link still counts.
TEST(ArtifactRule, MarkerLinksCountEvenBroken) {
  TempHome home;
  make_dirs(home / "p/node_modules");
  ASSERT_EQ(::symlink("/nonexistent", (home / "p/package.json").c_str()), 0);
  EXPECT_TRUE(classify_artifact_dir(home / "p", home / "p/node_modules", "node_modules"));
}

TEST(CacheDirTag, OnlyARegularFileWithTheFullSignature) {
  TempHome home;
  struct Case {
    std::string content;
    bool expected;
  };
  // The first 43 characters of kTag: the signature line without its newline.
  const std::string sig(kTag.substr(0, 43));
  // Cases: exactly the signature, the signature followed by more text, one character short, one
  // extra leading byte, and empty.
  const Case cases[] = {{sig, true}, {sig + "\nmore", true}, {sig.substr(0, 42), false}, {"x" + sig, false}, {"", false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = home / ("t" + std::to_string(n++));
    make_dirs(dir);
    write_file(dir + "/CACHEDIR.TAG", c.content);
    EXPECT_EQ(has_cachedir_tag(dir), c.expected) << c.content;
  }
  make_dirs(home / "linked");
  write_file(home / "real.tag", sig);
  // A link to a valid tag is refused, because the tag is opened without following links.
  ASSERT_EQ(::symlink((home / "real.tag").c_str(), (home / "linked/CACHEDIR.TAG").c_str()), 0);
  EXPECT_FALSE(has_cachedir_tag(home / "linked"));
  make_dirs(home / "fifo");
  // A plain open of a FIFO for reading would block. The call returns because the open is
  // non-blocking and the entry is not a regular file.
  ASSERT_EQ(::mkfifo((home / "fifo/CACHEDIR.TAG").c_str(), 0644), 0);
  EXPECT_FALSE(has_cachedir_tag(home / "fifo"));  // never waits on it
  EXPECT_FALSE(has_cachedir_tag(home / "nothing"));
}

TEST(ProjectScan, FindsMeasuresAndOrdersArtefacts) {
  TempHome home;
  const std::string app = home / "Projects/app";
  write_file(app + "/package.json", "{}");
  artefact(app + "/node_modules");
  write_file(app + "/node_modules/big", std::string(100000, 'x'));
  artefact(app + "/dist");
  artefact(app + "/build");
  // node_modules without package.json beside it is no artefact and is not entered.
  artefact(home / "Projects/loose/node_modules/inner/node_modules");
  write_file(home / "Projects/loose/node_modules/inner/package.json", "{}");
  // Hidden folders and bundles are not entered; links are not followed.
  artefact(home / "Projects/.hidden/p/target");
  write_file(home / "Projects/.hidden/p/Cargo.toml", "");
  artefact(home / "Projects/Thing.app/p/target");
  write_file(home / "Projects/Thing.app/p/Cargo.toml", "");
  ASSERT_EQ(::symlink(app.c_str(), (home / "Projects/link").c_str()), 0);
  // Seven levels down is still found; eight is not.
  const std::string deep6 = home / "Projects/1/2/3/4/5/6";
  // Projects is depth 0, so folder 6 is the deepest one listed and its target is reported. Folder
  // 7 is never listed.
  write_file(deep6 + "/Cargo.toml", "");
  artefact(deep6 + "/target");
  const std::string deep7 = home / "Projects/1/2/3/4/5/6/7";
  write_file(deep7 + "/Cargo.toml", "");
  artefact(deep7 + "/target");

  const std::uint64_t now = 2'000'000'000;
  ProjectScan scan = scan_projects(home.path(), {}, now);
  std::vector<std::string> paths;
  for (const auto& a : scan.artifacts) paths.push_back(a.path);
  const std::string h = canon(home.path());
  // Four hits: app's node_modules, dist and build, plus the target under folder 6.
  ASSERT_EQ(scan.artifacts.size(), 4u) << ::testing::PrintToString(paths);
  // The 100000-byte file makes node_modules the largest, so it comes first.
  EXPECT_EQ(scan.artifacts[0].path, h + "/Projects/app/node_modules");
  EXPECT_EQ(scan.artifacts[0].kind, "node_modules");
  EXPECT_EQ(scan.artifacts[0].project_name, "app");
  EXPECT_EQ(scan.artifacts[0].project_path, h + "/Projects/app");
  EXPECT_NE(std::find(paths.begin(), paths.end(), h + "/Projects/1/2/3/4/5/6/target"), paths.end());
  std::uint64_t sum = 0;
  for (const auto& a : scan.artifacts) sum += a.size_bytes;
  EXPECT_EQ(scan.total_bytes, sum);
  EXPECT_TRUE(std::is_sorted(scan.artifacts.begin(), scan.artifacts.end(),
                             [](const auto& a, const auto& b) { return a.size_bytes > b.size_bytes; }));
}

TEST(ProjectScan, HardLinksCountOnceInTheWholeScan) {
  TempHome home;
  const std::string a = home / "Projects/a";
  const std::string b = home / "Projects/b";
  write_file(a + "/package.json", "");
  write_file(b + "/package.json", "");
  make_dirs(a + "/node_modules");
  make_dirs(b + "/node_modules");
  write_file(a + "/node_modules/shared", std::string(200000, 's'));
  // The same inode appears in both artefacts. The shared SeenSet counts it in whichever is
  // measured first, so exactly one size passes 200000.
  ASSERT_EQ(::link((a + "/node_modules/shared").c_str(), (b + "/node_modules/shared").c_str()), 0);
  ProjectScan scan = scan_projects(home.path(), {}, 0);
  ASSERT_EQ(scan.artifacts.size(), 2u);
  EXPECT_GT(scan.artifacts[0].size_bytes, 200000u);
  EXPECT_LT(scan.artifacts[1].size_bytes, 200000u);
}

// What the scan could not read is named: a project folder that cannot be listed, a usual
// root that is a link leading nowhere, and a build folder measured in part is marked so.
// A usual root that is simply not there says nothing.
TEST(ProjectScan, NamesWhatItCouldNotRead) {
  TempHome home;
  write_file(home / "Projects/shut/package.json", "{}");
  artefact(home / "Projects/shut/node_modules");
  write_file(home / "Projects/web/package.json", "{}");
  artefact(home / "Projects/web/node_modules/deep");
  // Documents is a usual root that is a broken link. It is reported through the unresolved roots,
  // unlike a root that is simply absent.
  ASSERT_EQ(::symlink((home / "Gone").c_str(), (home / "Documents").c_str()), 0);
  const std::string h = canon(home.path());
  struct Refuse : reads::ReadHook {
    std::string shut, deep;
    int on_read(reads::Read read, const std::string& path) override {
      // shut can be looked up but not opened or listed, so the walk reports it and never sees its
      // node_modules. deep fails only when listed, which happens during measuring.
      if (path == shut && read != reads::Read::look_up) return EACCES;
      return path == deep && read == reads::Read::list ? EIO : 0;
    }
  } hook;
  hook.shut = h + "/Projects/shut";
  hook.deep = h + "/Projects/web/node_modules/deep";
  reads::set_read_hook_for_tests(&hook);
  ProjectScan scan = scan_projects(home.path(), {}, 0);
  // Cleared at once so later reads in this test run normally.
  reads::set_read_hook_for_tests(nullptr);
  EXPECT_NE(std::find(scan.not_read.begin(), scan.not_read.end(), h + "/Projects/shut"), scan.not_read.end())
      << ::testing::PrintToString(scan.not_read);
  EXPECT_NE(std::find(scan.not_read.begin(), scan.not_read.end(), home / "Documents"), scan.not_read.end())
      << ::testing::PrintToString(scan.not_read);
  // Only two: deep's failure arises while measuring web's node_modules, which the walk never
  // enters, so it shows up as size_unread rather than in not_read.
  EXPECT_EQ(scan.not_read.size(), 2u) << ::testing::PrintToString(scan.not_read);
  ASSERT_EQ(scan.artifacts.size(), 1u);
  EXPECT_EQ(scan.artifacts[0].path, h + "/Projects/web/node_modules");
  EXPECT_TRUE(scan.artifacts[0].size_unread);
  const Json json = to_json(scan);
  EXPECT_EQ(json["not_read"].size(), 2u);
  EXPECT_EQ(json["artifacts"][0]["size_unread"], true);
}

TEST(ProjectScan, RecentFollowsTheProjectsOwnEntriesNotSiblingArtefacts) {
  TempHome home;
  const std::uint64_t now = 2'000'000'000;
  struct Case {
    std::uint64_t sibling_age;   // the project's newest non-artefact entry
    std::uint64_t artefact_age;  // the artefact folder itself
    bool recent;
  };
  // Case 1: package.json is 6 days 23 hours old, under 604800 seconds, so recent. Case 2: exactly
  // 7 days is not recent, since the test is strictly less-than. Case 3: an old project with a
  // 3-day-old dist is still recent through dist's own time.
  const Case cases[] = {
      {6 * 86400 + 23 * 3600, 365 * 86400, true},
      {7 * 86400, 365 * 86400, false},
      {365 * 86400, 3 * 86400, true},
      {365 * 86400, 365 * 86400, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string project = home / ("Projects/p" + std::to_string(n++));
    write_file(project + "/package.json", "");
    artefact(project + "/dist");
    artefact(project + "/node_modules");
    // node_modules carries an artefact name, so its one-day age is left out of sibling times. If
    // it counted, every case would be recent.
    set_mtime(project + "/node_modules", now - 86400);  // an artefact sibling never counts
    set_mtime(project + "/package.json", now - c.sibling_age);
    set_mtime(project + "/dist", now - c.artefact_age);
    ProjectScan scan = scan_projects(home.path(), {project}, now);
    auto dist = std::find_if(scan.artifacts.begin(), scan.artifacts.end(),
                             [&](const auto& a) { return a.path == canon(project) + "/dist"; });
    ASSERT_NE(dist, scan.artifacts.end());
    EXPECT_EQ(dist->recent, c.recent) << n - 1;
    // modified_secs is the later of the two times, that is, now minus the smaller age.
    EXPECT_EQ(dist->modified_secs, now - std::min(c.sibling_age, c.artefact_age)) << n - 1;
  }
}

TEST(TrashProjects, RefusesWhatIsNoArtefactUnderARoot) {
  TempHome home;
  const std::string app = home / "Projects/app";
  write_file(app + "/package.json", "");
  artefact(app + "/node_modules");
  write_file(app + "/notes.txt", "x");
  artefact(app + "/src");
  artefact(home / "elsewhere/node_modules");
  write_file(home / "elsewhere/package.json", "");
  ASSERT_EQ(::symlink((app + "/node_modules").c_str(), (app + "/linked").c_str()), 0);
  struct Case {
    std::string path;
    std::string code;
  };
  // The ~ path is not absolute, since no expansion happens here. notes.txt is not a folder; src is
  // a folder with no artefact name. linked is a link, so lstat does not see a folder. elsewhere
  // lies outside every root, Projects is a root itself, and gone does not exist, which gives
  // io_at.
  const Case cases[] = {
      {"~/Projects/app/node_modules", "path_not_absolute"},
      {"", "path_not_absolute"},
      {app + "/notes.txt", "unsafe_path"},
      {app + "/src", "unsafe_path"},
      {app + "/linked", "unsafe_path"},
      {home / "elsewhere/node_modules", "unsafe_path"},
      {home / "Projects", "unsafe_path"},
      {app + "/gone", "io_at"},
  };
  for (const auto& c : cases) {
    TrashProjectsReport r = trash_project_artifacts(home.path(), {c.path}, {}, false);
    ASSERT_EQ(r.rejected.size(), 1u) << c.path;
    EXPECT_EQ(r.rejected[0].code, c.code) << c.path;
    // Every rejection carries the path exactly as sent.
    EXPECT_EQ(r.rejected[0].params.at("path"), c.path);
    EXPECT_TRUE(r.trashed.empty());
  }
  // None of the refused paths moved the real node_modules, not even through linked.
  EXPECT_TRUE(path_exists(app + "/node_modules"));
}

TEST(TrashProjects, DryRunListsWhatARealRunMovesAndTheSessionPutsItBack) {
  TempHome home;
  const std::string app = home / "Projects/app";
  write_file(app + "/Cargo.toml", "");
  artefact(app + "/target");
  write_file(app + "/target/debug.bin", std::string(50000, 'd'));
  const std::string target = app + "/target";

  // The same path sent twice is listed once.
  TrashProjectsReport dry = trash_project_artifacts(home.path(), {target, target}, {}, true);
  EXPECT_EQ(dry.trashed, std::vector<std::string>{target});
  EXPECT_GT(dry.total_bytes, 50000u);
  EXPECT_TRUE(path_exists(target));
  // A dry run records no trash session.
  EXPECT_TRUE(load_trash_history(home / "Library/Application Support/Nimbra Pro").sessions.empty());

  auto real = trash_projects_worker({target}, {}, false);
  ASSERT_TRUE(real);
  EXPECT_EQ(real->trashed, std::vector<std::string>{target});
  // Both runs measure the folder before it moves, so the byte counts agree.
  EXPECT_EQ(real->total_bytes, dry.total_bytes);
  EXPECT_FALSE(path_exists(target));
  auto history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 1u);
  EXPECT_EQ(history->sessions[0].source, "projects");
  EXPECT_EQ(history->sessions[0].bytes, real->total_bytes);
  // Restoring the only session brings the file back at its original path with its full content.
  auto restored = restore_trash_session(history->sessions[0].id);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->restored.size(), 1u);
  EXPECT_EQ(testing::read_file(target + "/debug.bin").size(), 50000u);
}

// Each move is noted for undo before it happens; many build folders share their notes' flushes.
TEST(TrashProjects, ManyFoldersShareTheirJournalFlushes) {
  TempHome home;
  constexpr int kCount = 300;
  std::vector<std::string> paths;
  for (int i = 0; i < kCount; ++i) {
    const std::string app = home / ("Projects/app" + std::to_string(i));
    write_file(app + "/package.json", "{}");
    artefact(app + "/node_modules");
    paths.push_back(app + "/node_modules");
  }
  // Held for the whole test.
  const WholeTrashBatchesForTests whole_batches;  // a busy machine checks slowly
  const std::uint64_t before = trash_journal_flushes();
  auto real = trash_projects_worker(paths, {}, false);
  ASSERT_TRUE(real);
  EXPECT_EQ(real->trashed, paths);
  // At most 30 flushes for 300 moves: the notes are flushed in groups rather than once per folder.
  EXPECT_LE(trash_journal_flushes() - before, std::uint64_t{kCount / 10});
  auto history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 1u);
  EXPECT_EQ(history->sessions[0].entries.size(), std::size_t{kCount});
}

TEST(TrashProjects, MovesTheResolvedFolderAndNeverTheLinkOnTheWay) {
  TempHome home;
  const std::string app = home / "Projects/app";
  write_file(app + "/package.json", "");
  artefact(app + "/node_modules");
  ASSERT_EQ(::symlink(app.c_str(), (home / "Projects/alias").c_str()), 0);
  // Sent through the alias link. The report keeps the path as sent, while the history records the
  // resolved path.
  const std::string sent = home / "Projects/alias/node_modules";
  auto r = trash_projects_worker({sent}, {}, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->trashed, std::vector<std::string>{sent});
  EXPECT_FALSE(path_exists(app + "/node_modules"));
  struct stat st{};
  // The alias is still a link after the move: only the folder behind it went to the Trash.
  ASSERT_EQ(::lstat((home / "Projects/alias").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  auto history = trash_history();
  ASSERT_TRUE(history);
  ASSERT_EQ(history->sessions.size(), 1u);
  EXPECT_EQ(history->sessions[0].entries.at(0).original, canon(app) + "/node_modules");
}

TEST(TrashProjects, ATrashFailureIsAnErrorAndCountsNothing) {
  TempHome home;
  const std::string app = home / "Projects/app";
  write_file(app + "/package.json", "");
  artefact(app + "/node_modules");
  // A regular file stands where the Trash folder would be, so the move fails.
  write_file(home / ".Trash", "not a folder");
  TrashProjectsReport r = trash_project_artifacts(home.path(), {app + "/node_modules"}, {}, false);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_TRUE(r.errors[0].starts_with(app + "/node_modules: ")) << r.errors[0];
  EXPECT_TRUE(r.trashed.empty());
  // A failed move is not listed as trashed and adds nothing to total_bytes.
  EXPECT_EQ(r.total_bytes, 0u);
  EXPECT_TRUE(path_exists(app + "/node_modules"));
}

}  // namespace
}  // namespace nimbra
