#include "engine/clean/cache_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "base/testing/fixture.h"
#include "engine/clean/clean_run.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::StandInTools;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// A temporary home with a small ~/Library and a fixture system root (no container tool
// unless a test adds one).
class CacheScanTest : public ::testing::Test {
 protected:
  TempHome home;
  StandInTools tools;

  // Rows are keyed by target id in a std::map, so rows["id"] on an id that was never scanned
  // quietly inserts a default row (exists false, counts 0). To prove that a row is absent, use
  // count(), as the whitelist and container tests do.
  std::map<std::string, TargetScan> scan(const Whitelist& wl = {}) {
    std::map<std::string, TargetScan> out;
    for (auto& row : scan_targets(home.path(), wl)) out.emplace(std::string(row.target->id), std::move(row));
    return out;
  }
  // Each docker subcommand gets a canned answer. Only the "system" answer exits with df_exit, so
  // "1" breaks the build-cache reading alone. The expected figures follow from this text: build
  // cache reclaimable 14MB gives 14'000'000 bytes and 1 entry, and images 1.5GB plus 500MB gives
  // 2'000'000'000 bytes and 2 entries. For stopped containers, only c1 carries a real finish time,
  // so the stale row is 1 entry of 2 bytes.
  void docker_script(std::string_view df_exit) {
    tools.add_script(tools::docker_usr_local,
                     "case \"$1\" in\n"
                     "version) echo 27.3.1 ;;\n"
                     "system) printf 'TYPE TOTAL ACTIVE SIZE RECLAIMABLE\\nBuild Cache 20 0 60.85MB 14MB\\n'; exit " +
                         std::string(df_exit) +
                         " ;;\n"
                         "images) printf 'aaa 1.5GB\\nbbb 500MB\\n' ;;\n"
                         "ps) printf 'c1\\t2B (virtual 127MB)\\nc2\\t1kB\\n' ;;\n"
                         "inspect) printf 'c1ffff\\t2015-07-03 02:39:00.390284991 +0000 UTC\\nc2ffff\\t0001-01-01T00:00:00Z\\n' ;;\n"
                         "esac");
  }
};

TEST_F(CacheScanTest, MeasuresOrdinaryTargets) {
  write_file(home / ".npm/_cacache/index-v5/a/b", std::string(10'000, 'x'));
  write_file(home / ".npm/_cacache/content-v2/x", std::string(10'000, 'x'));
  write_file(home / ".npm/_cacache/top", "x");
  auto rows = scan();
  const auto& npm = rows["npm_cache"];
  EXPECT_TRUE(npm.exists);
  EXPECT_EQ(npm.path, home / ".npm/_cacache");
  // count_listing reads one level only, so the entries are index-v5, content-v2 and top, not the
  // two files below them.
  EXPECT_EQ(npm.entries, 3u);  // direct items only
  // The size is checked as a lower bound because it is measured on disk, where block rounding can
  // add to the 20'000 bytes written.
  EXPECT_GE(npm.size_bytes, 20'000u);
  EXPECT_FALSE(npm.nested_in);
  EXPECT_EQ(npm.safety, Safety::Safe);
  const auto& gradle = rows["gradle_caches"];
  // An absent folder still gets its joined path, so the row can show where it would be.
  EXPECT_FALSE(gradle.exists);
  EXPECT_EQ(gradle.size_bytes, 0u);
  EXPECT_EQ(gradle.path, home / ".gradle/caches");
  EXPECT_EQ(rows["user_trash"].safety, Safety::Caution);
}

// Each shape here fails resolve_target_dir differently. The _cacache link and the uv file are not
// directories. The cargo link to / is not a directory either. The .gradle link resolves to a real
// directory whose canonical path lies outside the home. All four leave exists false and the counts
// at 0.
TEST_F(CacheScanTest, LinksFilesAndTheHomeItselfDoNotExist) {
  TempDir elsewhere;
  write_file(elsewhere / "big", std::string(100'000, 'x'));
  make_dirs(home / ".npm");
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (home / ".npm/_cacache").c_str()), 0);
  write_file(home / ".cache/uv", "a file");
  make_dirs(home / ".cargo/registry");
  ASSERT_EQ(::symlink("/", (home / ".cargo/registry/cache").c_str()), 0);
  // A folder above the target that links outside the home folder.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (home / ".gradle").c_str()), 0);
  // The caches folder is created only after the link is made, so through .gradle it is a real
  // directory, and the check on the canonical path is the only thing that rejects it.
  make_dirs(elsewhere / "caches");
  auto rows = scan();
  for (const char* id : {"npm_cache", "uv_cache", "cargo_registry_cache", "gradle_caches"}) {
    EXPECT_FALSE(rows[id].exists) << id;
    EXPECT_EQ(rows[id].size_bytes, 0u) << id;
    EXPECT_EQ(rows[id].entries, 0u) << id;
  }
}

// A row's folder that could not be looked at or listed is said to be unread, never "not
// there" or "empty", and a clean of it names it. Real shapes on the disk; the scans run as
// a user the permissions hold (root passes them).
TEST_F(CacheScanTest, AFolderThatCouldNotBeReadIsSaidUnreadAndACleanNamesIt) {
  // Nothing is ever created at this path, so links to it dangle, like a disk that is not
  // connected.
  const std::string gone = tools.root() + "/Volumes/Gone";
  struct Case {
    std::string name;
    std::function<void(const std::string& home)> arrange;
    std::string id;
    std::string unread;  // below the home folder
    bool cleaned = true;  // a clean of the row itself takes from the folder
  };
  // The folder is filled before it is shut with mode 0, so a scan that wrongly read it as empty
  // would differ from one that reported it unread.
  const auto shut = [](const std::string& folder) {
    make_dirs(folder + "/inside");
    write_file(folder + "/inside/data", std::string(10'000, 'x'));
    ::chmod(folder.c_str(), 0);
  };
  // A link to itself makes lookups below it fail with a loop error rather than "no such file", so
  // the target must come out unread, not absent.
  const auto loop = [](const std::string& link) { ASSERT_EQ(::symlink(link.c_str(), link.c_str()), 0); };
  const auto nowhere = [&](const std::string& link) {
    std::filesystem::remove_all(link);
    ASSERT_EQ(::symlink(gone.c_str(), link.c_str()), 0);
  };
  // unread is the folder each row's text must name. Application Support has cleaned false, so only
  // its scan result is checked.
  const Case cases[] = {
      {"Caches cannot be entered", [&](const std::string& h) { shut(h + "/Library/Caches"); }, "user_caches",
       "Library/Caches"},
      {"Logs cannot be entered", [&](const std::string& h) { shut(h + "/Library/Logs"); }, "user_logs", "Library/Logs"},
      {"Application Support cannot be entered",
       [&](const std::string& h) { shut(h + "/Library/Application Support"); }, "app_support_caches",
       "Library/Application Support", false},
      {"a cache folder cannot be entered", [&](const std::string& h) { shut(h + "/.npm/_cacache"); }, "npm_cache",
       ".npm/_cacache"},
      {"a folder above cannot be entered", [&](const std::string& h) { shut(h + "/.npm"); }, "npm_cache",
       ".npm/_cacache"},
      {"Library a link to a disk not connected", [&](const std::string& h) { nowhere(h + "/Library"); },
       "user_caches", "Library/Caches"},
      {"Library a link to a disk not connected, a row below it",
       [&](const std::string& h) { nowhere(h + "/Library"); }, "pip_cache", "Library/Caches/pip"},
      {"a folder above a link loop", [&](const std::string& h) { loop(h + "/.npm"); }, "npm_cache", ".npm/_cacache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome local;
    const std::string h = local.path();
    // The base shape gives the Caches bucket one real child and creates Logs, so only what each
    // case arranges can make a row unreadable.
    make_dirs(h + "/Library/Caches/com.acme.Notes");
    make_dirs(h + "/Library/Logs");
    // The home and its parent are opened to 0755 so that the unprivileged run can reach the home
    // at all. Otherwise every case would fail at the top instead of where it arranged.
    for (const std::string& dir : {std::string(parent_path(h)), h})
      ::chmod(dir.c_str(), 0755);
    c.arrange(h);
    // Both results come back as one string joined by a newline, which works because a JSON dump
    // here holds no newline. The string is split again just below.
    const std::string got = testing::run_unprivileged([&] {
      std::string out;
      for (auto& row : scan_targets(h, {}))
        if (row.target->id == c.id) out = to_json(row).dump();
      // The clean is limited to this row's id. When it fails outright, its error code takes the
      // report's place, and parse_json below then rejects it.
      auto report = clean_targets(h, {c.id}, true, {}, {});
      return out + "\n" + (report ? to_json(*report).dump() : to_api_error(report.error()).code);
    });
    const std::string scanned = got.substr(0, got.find('\n'));
    const std::string cleaned = got.substr(got.find('\n') + 1);
    auto row = parse_json(scanned);
    ASSERT_TRUE(row) << got;
    EXPECT_EQ((*row)["exists"], false) << scanned;
    EXPECT_EQ((*row)["size_bytes"], 0) << scanned;
    // The failure carries only the kind, with no tool name, which is how a folder failure differs
    // from a container-tool one.
    EXPECT_EQ((*row)["failure"].dump(), R"({"kind":"not_read"})") << scanned;
    EXPECT_NE(scanned.find(h + "/" + c.unread), std::string::npos) << scanned;
    auto report = parse_json(cleaned);
    ASSERT_TRUE(report) << cleaned;
    if (!c.cleaned) continue;
    const Json& item = (*report)["items"][0];
    ASSERT_FALSE(item["errors"].empty()) << cleaned;
    // The clean must name the same unread folder and take 0 bytes, rather than treat the folder as
    // already empty.
    EXPECT_NE(item["errors"][0].get<std::string>().find(h + "/" + c.unread), std::string::npos) << cleaned;
    EXPECT_EQ(item["bytes"], 0) << cleaned;
    ::chmod((h + "/" + c.unread).c_str(), 0755);
    ::chmod((h + "/.npm").c_str(), 0755);
  }
}

TEST_F(CacheScanTest, BucketRowsSumTheirChildren) {
  write_file(home / "Library/Caches/Google/Chrome/x", std::string(10'000, 'x'));
  write_file(home / "Library/Caches/com.apple.bird/x", "x");
  write_file(home / "Library/Caches/com.apple.akd/x", "x");
  make_dirs(home / "Library/Logs");
  write_file(home / "Library/Application Support/Plain/settings.json", "{}");
  auto rows = scan();
  const auto& caches = rows["user_caches"];
  EXPECT_TRUE(caches.exists);
  // The three top-level cache folders form two children, whose member counts add up to the 3
  // entries below.
  ASSERT_EQ(caches.children.size(), 2u);
  EXPECT_EQ(caches.size_bytes, caches.children[0].size_bytes + caches.children[1].size_bytes);
  EXPECT_EQ(caches.entries, 3u);
  // chrome_cache keeps its own row even though its folder is counted inside the user_caches
  // bucket.
  EXPECT_EQ(rows["chrome_cache"].nested_in, "user_caches");
  EXPECT_TRUE(rows["chrome_cache"].exists);

  const auto& logs = rows["user_logs"];
  // Logs exists but is empty: exists is true, and because children is empty to_json leaves the key
  // out.
  EXPECT_TRUE(logs.exists);
  EXPECT_EQ(logs.size_bytes, 0u);
  EXPECT_EQ(logs.entries, 0u);
  EXPECT_FALSE(to_json(logs).contains("children"));

  // Only app_support_caches ties exists to having children, unlike the other buckets.
  EXPECT_FALSE(rows["app_support_caches"].exists);  // the folder is there, but no app with caches
}

TEST_F(CacheScanTest, WhitelistedTargetsAreAbsent) {
  auto count_nested = [](const std::map<std::string, TargetScan>& rows) {
    int n = 0;
    for (const auto& [id, row] : rows) n += row.nested_in.has_value();
    return n;
  };
  auto all = scan();
  EXPECT_EQ(all.size(), 56u);  // no container tool here
  EXPECT_EQ(count_nested(all), 20);

  auto by_path = scan({{}, {"Library/Caches"}});
  // Whitelisting the path removes 21 rows, 56 to 35: the bucket and all 20 rows nested in it.
  EXPECT_EQ(by_path.size(), 35u);
  EXPECT_FALSE(by_path.count("user_caches"));
  EXPECT_EQ(count_nested(by_path), 0);

  auto by_id = scan({{"user_caches"}, {}});
  // Whitelisting only the id removes that single row, and the nested rows still name it in
  // nested_in.
  EXPECT_EQ(by_id.size(), 55u);
  EXPECT_FALSE(by_id.count("user_caches"));
  EXPECT_EQ(count_nested(by_id), 20);
  EXPECT_EQ(by_id["chrome_cache"].nested_in, "user_caches");
}

TEST_F(CacheScanTest, ContainerToolRows) {
  docker_script("0");
  auto rows = scan();
  // Here 59 is the 56 folder rows plus the three container rows, listed once docker answers its
  // version.
  EXPECT_EQ(rows.size(), 59u);
  const auto& build = rows["docker_build_cache"];
  EXPECT_EQ(build.path, "docker://build-cache");
  EXPECT_TRUE(build.exists);
  EXPECT_EQ(build.size_bytes, 14'000'000u);
  EXPECT_EQ(build.entries, 1u);
  EXPECT_FALSE(build.nested_in);
  EXPECT_EQ(build.safety, Safety::Review);
  const auto& images = rows["docker_dangling_images"];
  EXPECT_EQ(images.size_bytes, 2'000'000'000u);
  EXPECT_EQ(images.entries, 2u);
  const auto& stale = rows["docker_stopped_old"];
  EXPECT_EQ(stale.path, "docker://stopped-containers-old");
  EXPECT_TRUE(stale.exists);
  EXPECT_EQ(stale.entries, 1u);
  EXPECT_EQ(stale.size_bytes, 2u);

  // Rows can be excluded by id or by a catalogue path. The stopped-containers row goes by its path
  // entry.
  auto excluded = scan({{"docker_build_cache"}, {"docker-nimbra/stopped-old"}});
  EXPECT_FALSE(excluded.count("docker_build_cache"));
  EXPECT_FALSE(excluded.count("docker_stopped_old"));
  EXPECT_TRUE(excluded.count("docker_dangling_images"));
}

// The system subcommand fails, so only the build-cache row has no figures. The images row, read
// through another subcommand, is still measured.
TEST_F(CacheScanTest, FailingContainerProbeKeepsTheRowEmpty) {
  docker_script("1");
  auto rows = scan();
  const auto& build = rows["docker_build_cache"];
  EXPECT_FALSE(build.exists);
  EXPECT_EQ(build.size_bytes, 0u);
  EXPECT_EQ(build.entries, 0u);
  EXPECT_TRUE(rows["docker_dangling_images"].exists);
}

// Docker not installed, or installed with its server not started, leaves its rows out; one
// there that cannot be asked lists them, empty, with the failure naming docker.
TEST_F(CacheScanTest, ContainerToolThatCannotBeAskedListsItsRowsWithTheFailure) {
  const std::string docker = system_path(tools::docker_usr_local);
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::optional<FailureReason> failure;  // none: the rows are left out
  } cases[] = {
      {"not installed", [] {}, std::nullopt},
      {"server not started",
       [&] {
         tools.add(tools::docker_usr_local, "", 1,
                   "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n");
       },
       std::nullopt},
      {"mode 644",
       [&] {
         tools.add(tools::docker_usr_local, "27.3.1\n");
         ::chmod(docker.c_str(), 0644);
       },
       FailureReason{ReasonKind::tool_unavailable, "docker"}},
      {"fails otherwise", [&] { tools.add(tools::docker_usr_local, "", 3, "it broke\n"); },
       FailureReason{ReasonKind::tool_failed, "docker"}},
      // Answered, but with no version: not "not running", and not ready either.
      {"answers nothing", [&] { tools.add(tools::docker_usr_local, ""); }, FailureReason{ReasonKind::tool_failed, "docker"}},
      {"answers something else", [&] { tools.add(tools::docker_usr_local, "<html>proxy error</html>\n"); },
       FailureReason{ReasonKind::tool_failed, "docker"}},
      {"hangs",
       [&] {
         tools.add_hanging(tools::docker_usr_local);
         cap_time_limit_for_tests(docker, std::chrono::milliseconds(300));
       },
       FailureReason{ReasonKind::timed_out, "docker"}},
  };
  // Each case begins by unlinking the tool, so one case's script or mode never carries over to the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(docker.c_str());
    c.arrange();
    auto rows = scan();
    // The time cap is lifted right after the scan, before any assertion can end the case early.
    cap_time_limit_for_tests(docker, std::nullopt);
    // A missing tool, or a daemon that refuses to connect, leaves all three rows out instead of
    // listing them as failures.
    if (!c.failure) {
      EXPECT_EQ(rows.size(), 56u);
      EXPECT_FALSE(rows.count("docker_build_cache"));
      continue;
    }
    ASSERT_EQ(rows.size(), 59u);
    for (const char* id : {"docker_build_cache", "docker_dangling_images", "docker_stopped_old"}) {
      const TargetScan& row = rows[id];
      EXPECT_FALSE(row.exists) << id;
      EXPECT_EQ(row.failure, c.failure) << id;
      ASSERT_TRUE(row.error) << id;
      // The failure comes from the version probe, so its text starts with that command.
      EXPECT_TRUE(row.error->starts_with("docker version: ")) << *row.error;
      EXPECT_EQ(to_json(row)["failure"], to_json(*c.failure)) << id;
    }
    // A folder row that was read has no failure, so to_json writes neither the failure key nor the
    // error key.
    EXPECT_FALSE(to_json(rows["npm_cache"]).contains("failure"));
  }
}

// A server that answers its version but lists what is no usage of its own: the rows say the
// reading failed, never that something (or nothing) is there.
TEST_F(CacheScanTest, ContainerUsageThatCannotBeReadIsAFailureNotACount) {
  // The version answers, so the rows are listed, but every usage reading gets text that is not
  // usage and must come out as tool_failed.
  tools.add_script(tools::docker_usr_local,
                   "case \"$1\" in\n"
                   "version) echo 27.3.1 ;;\n"
                   "*) printf 'garbage here\\nmore of it\\n' ;;\n"
                   "esac");
  auto rows = scan();
  for (const char* id : {"docker_build_cache", "docker_dangling_images", "docker_stopped_old"}) {
    const TargetScan& row = rows[id];
    EXPECT_FALSE(row.exists) << id;
    EXPECT_EQ(row.entries, 0u) << id;
    EXPECT_EQ(row.failure, (FailureReason{ReasonKind::tool_failed, "docker"})) << id;
    ASSERT_TRUE(row.error) << id;
    EXPECT_NE(row.error->find("docker "), std::string::npos) << *row.error;
  }
}

TEST_F(CacheScanTest, JsonRowsInCatalogueOrder) {
  write_file(home / "Library/Caches/Google/x", "x");
  auto plain = scan_caches();
  auto with = scan_caches_with_whitelist({});
  // Both entry points resolve the home themselves and must give equal JSON when the whitelist is
  // empty.
  ASSERT_TRUE(plain && with);
  Json a = to_json(*plain);
  EXPECT_EQ(a, to_json(*with));
  ASSERT_EQ(a.size(), 56u);
  EXPECT_EQ(a[0]["id"], "user_caches");
  EXPECT_EQ(a[55]["id"], "sketch_cache");
  std::vector<std::string> keys;
  for (auto& [k, v] : a[0].items()) keys.push_back(k);
  // The keys must come in the order to_json writes them. children is present because the Google
  // folder exists, and failure and error are absent because the row was read.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "description", "rel_path", "category", "risk",
                                            "default_selected", "path", "exists", "size_bytes", "entries",
                                            "nested_in", "safety", "children"}));
  EXPECT_EQ(a[0]["children"][0]["id"], "user_caches/Google");
  EXPECT_EQ(to_json_text(a[10]["nested_in"]), R"("user_caches")");
  EXPECT_TRUE(a[3]["nested_in"].is_null());
  EXPECT_EQ(a[9]["safety"], "caution");
}

}  // namespace
}  // namespace nimbra
