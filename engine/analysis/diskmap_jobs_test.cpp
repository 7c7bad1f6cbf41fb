/*
 * Tests disk-map coordination against real temporary home folders: reuse and freshness of the kept
 * map, grafting and forgetting, cancellation, progress events and cleanup of the job registry.
 * Fresh clears the process-wide kept map around each test that scans. Probe supplies the reporter,
 * so tests can count spawned progress threads, record events and run code at the moment a job is
 * registered but not yet walked.
 */
#include "engine/analysis/diskmap_jobs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "engine/core/paths.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using testing::make_dirs;
using testing::TempHome;

// 1 << 20 is 1048576 bytes; several tests compare sizes in these units.
constexpr std::uint64_t kMiB = 1 << 20;

// Creates the parent folders, then reserves the bytes with posix_fallocate instead of writing
// them. A failing ASSERT returns from this helper only, not from the calling test.
void allocated_file(const std::string& path, std::uint64_t bytes) {
  make_dirs(path.substr(0, path.rfind('/')));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(bytes)), 0);
  ::close(fd);
}

// Collects events and counts progress threads; `before_start` runs where the thread
// would start (the job is registered, the walk has not begun).
struct Probe {
  std::mutex mutex;
  std::vector<Json> events;
  std::atomic<int> spawned{0};
  std::function<void()> before_start;

  DiskMapReporter reporter(std::chrono::milliseconds period = kDiskMapProgressPeriod) {
    DiskMapReporter r;
    r.period = period;
    r.emit = [this](const std::string& event, const Json& payload) {
      EXPECT_EQ(event, "disk-map-progress");
      std::lock_guard lock(mutex);
      events.push_back(payload);
    };
    // Runs on the worker's thread just before the progress thread starts. A before_start that
    // calls cancel_disk_map therefore flags the freshly registered job before its walk begins.
    r.spawn = [this](std::function<void()> body) {
      ++spawned;
      if (before_start) before_start();
      return std::thread(std::move(body));
    };
    return r;
  }
};

struct Fresh {
  Fresh() { lock_disk_map_cache().kept.reset(); }
  ~Fresh() { lock_disk_map_cache().kept.reset(); }
};

CoreResult<DiskMapNode> build(const std::string& root, std::uint32_t depth, Probe& probe, bool force = false,
                              const Whitelist& wl = {}) {
  return build_disk_map_worker(root, depth, wl, force, probe.reporter());
}

const DiskMapNode* child(const DiskMapNode& n, std::string_view name) {
  for (const auto& c : n.children)
    if (c.name == name) return &c;
  return nullptr;
}

std::size_t registered_jobs() { return lock_disk_map_jobs().jobs.size(); }

TEST(DiskMapJobs, JobLeavesTheRegistryWhenTheProgressThreadCannotStart) {
  Fresh fresh;
  TempHome home;
  make_dirs(home / "d");
  DiskMapReporter r;
  std::size_t during = 99;
  // during records the registry size at spawn time; a value of 1 shows the job is listed before
  // the thread is requested.
  r.spawn = [&](std::function<void()>) -> std::thread {
    during = registered_jobs();
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  auto map = build_disk_map_worker("~/d", 2, {}, false, r);
  ASSERT_FALSE(map.ok());
  ApiError e = to_api_error(map.error());
  EXPECT_EQ(e.code, "io");
  EXPECT_TRUE(e.params.at("detail").starts_with("failed to spawn thread: ")) << e.params.at("detail");
  EXPECT_EQ(during, 1u);
  EXPECT_EQ(registered_jobs(), 0u);
  // No kept map remains, because the worker returned before scanning and update_disk_map_cache
  // never ran.
  EXPECT_FALSE(lock_disk_map_cache().kept);
}

TEST(DiskMapJobs, AnswerIsNotHeldBackByTheProgressPeriod) {
  Fresh fresh;
  TempHome home;
  allocated_file(home / "d/f", kMiB);
  Probe probe;
  const auto start = std::chrono::steady_clock::now();
  // A 10-minute period would stall the answer if the loop slept it out. The done flag wakes it, so
  // the build returns well within 60 s with at most the one immediate event.
  auto map = build_disk_map_worker("~/d", 2, {}, false, probe.reporter(10min));
  ASSERT_TRUE(map.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(probe.spawned, 1);
  EXPECT_LE(probe.events.size(), 1u);
  EXPECT_EQ(registered_jobs(), 0u);
}

TEST(DiskMapJobs, ProgressSequence) {
  DiskMapJob job;
  job.current = "/h/a";
  DiskMapDone done;
  std::vector<Json> seen;
  DiskMapReporter r;
  r.period = 1ms;
  r.emit = [&](const std::string& event, const Json& payload) {
    EXPECT_EQ(event, "disk-map-progress");
    seen.push_back(payload);
    job.scanned += 10;
    if (seen.size() == 2) job.unreadable += 1;
    // Setting done inside the third emission makes the next wait_for return true at once, ending
    // the loop with exactly three events.
    if (seen.size() == 3) done.set();
  };
  // Backdating start by 1500 ms makes every elapsed_ms at least 1500 without sleeping.
  const auto start = std::chrono::steady_clock::now() - 1500ms;
  disk_map_progress_loop(r, done, job, "/h", start);
  ASSERT_EQ(seen.size(), 3u);  // one at once, then one per period, none after the end
  for (std::size_t i = 0; i < seen.size(); ++i) {
    std::vector<std::string> keys;
    for (auto& [k, v] : seen[i].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"root", "scanned", "unreadable", "current", "elapsed_ms"}));
    EXPECT_EQ(seen[i]["root"], "/h");
    // emit adds 10 only after recording, so event i sees 10 * i. unreadable changes after the
    // second event, so only the third event sees 1.
    EXPECT_EQ(seen[i]["scanned"], 10 * i);
    EXPECT_EQ(seen[i]["unreadable"], i >= 2 ? 1 : 0);
    EXPECT_EQ(seen[i]["current"], "/h/a");
    EXPECT_GE(seen[i]["elapsed_ms"].get<std::uint64_t>(), 1500u);
  }

  // A walk already done when the thread starts sends nothing.
  seen.clear();
  disk_map_progress_loop(r, done, job, "/h", start);
  EXPECT_TRUE(seen.empty());
}

TEST(DiskMapJobs, ElapsedAndReuseAgeTable) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
  // 1 s + 999999 us truncates to 1999 ms; an equal or earlier now gives 0.
  EXPECT_EQ(disk_map_elapsed_ms(t0, t0 + 1s + 999999us), 1999u);
  EXPECT_EQ(disk_map_elapsed_ms(t0, t0), 0u);
  EXPECT_EQ(disk_map_elapsed_ms(t0, t0 - 1s), 0u);
  // 599.9 s truncates to 599 s and is still fresh; 600 s is the first stale age.
  const std::pair<std::chrono::nanoseconds, bool> ages[] = {
      {0s, true}, {599s, true}, {599900ms, true}, {600s, false}, {3600s, false}};
  for (auto [age, fresh] : ages) EXPECT_EQ(disk_map_cache_fresh(t0, t0 + age), fresh) << age.count();
}

TEST(DiskMapJobs, EventsComeBeforeTheAnswerAndCarryTheCanonicalRoot) {
  Fresh fresh;
  TempHome home;
  for (int i = 0; i < 200; ++i) allocated_file(home / ("d/sub" + std::to_string(i) + "/f"), 300'000);
  Probe probe;
  DiskMapReporter r = probe.reporter(1ms);
  // Even with the trailing slash in ~/d/, every event and the answer carry the canonical root.
  auto map = build_disk_map_worker("~/d/", 1, {}, false, r);
  ASSERT_TRUE(map.ok());
  const std::string root = *canonical_path(home / "d");
  std::lock_guard lock(probe.mutex);
  std::uint64_t last = 0;
  for (const auto& e : probe.events) {
    EXPECT_EQ(e["root"], root);
    EXPECT_GE(e["scanned"].get<std::uint64_t>(), last);
    last = e["scanned"];
  }
  EXPECT_EQ(map->path, root);
  // 200 folders each holding one file give 400 scanned entries.
  EXPECT_EQ(*map->scanned, 400u);
}

TEST(DiskMapJobs, CancelGivesAPartialMapThatIsKeptUntilForced) {
  Fresh fresh;
  TempHome home;
  allocated_file(home / "d/a/f", kMiB);
  allocated_file(home / "d/b/f", kMiB);
  Probe probe;
  // Cancelling before the walk starts yields a partial map with no children and zero scanned.
  probe.before_start = [] { cancel_disk_map(); };
  auto map = build(home / "d", 3, probe);
  ASSERT_TRUE(map.ok());
  EXPECT_TRUE(map->partial);
  EXPECT_TRUE(map->children.empty());
  EXPECT_EQ(*map->scanned, 0u);
  EXPECT_EQ(registered_jobs(), 0u);

  probe.before_start = nullptr;
  auto again = build(home / "d", 3, probe);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(probe.spawned, 1);  // answered from the kept map: no job, no thread
  EXPECT_TRUE(again->partial);

  // Only force bypasses the kept partial map; the full rescan replaces it and sees both folders.
  auto forced = build(home / "d", 3, probe, true);
  ASSERT_TRUE(forced.ok());
  EXPECT_EQ(probe.spawned, 2);
  EXPECT_FALSE(forced->partial);
  EXPECT_EQ(forced->children.size(), 2u);
}

TEST(DiskMapJobs, CancelStopsEveryRunningJob) {
  cancel_disk_map();  // nothing running: nothing happens
  auto a = std::make_shared<DiskMapJob>();
  auto b = std::make_shared<DiskMapJob>();
  // Jobs are put straight into the shared registry to check cancel_disk_map without running a
  // walk, so the list is cleared afterwards.
  lock_disk_map_jobs().jobs = {a, b};
  cancel_disk_map();
  EXPECT_TRUE(a->cancelled);
  EXPECT_TRUE(b->cancelled);
  lock_disk_map_jobs().jobs.clear();
}

TEST(DiskMapJobs, KeptMapAnswersOtherDepthsAndInnerFoldersUnderTheSameWhitelistOnly) {
  Fresh fresh;
  TempHome home;
  allocated_file(home / "Library/x/f", kMiB);
  allocated_file(home / "Documents/f", 2 * kMiB);
  Probe probe;
  const Whitelist wl{{}, {"Library/Caches", "Movies"}};
  ASSERT_TRUE(build("~", 1, probe, false, wl).ok());
  // deeper needs depth 3 to reach Library/x, and inner names a folder inside the kept root. Both
  // are answered from the depth-1 scan's kept tree.
  auto deeper = build("~", 3, probe, false, wl);
  auto inner = build("~/Library", 2, probe, false, wl);
  EXPECT_EQ(probe.spawned, 1);
  ASSERT_TRUE(deeper.ok() && inner.ok());
  EXPECT_EQ(child(*deeper, "Library")->children.size(), 1u);
  EXPECT_EQ(inner->name, "Library");
  // On an inner answer, scanned is the count for the whole kept scan, not for the subfolder.
  EXPECT_EQ(*inner->scanned, *deeper->scanned);

  ASSERT_TRUE(build("~", 1, probe, false, Whitelist{{}, {"Movies", "Library/Caches"}}).ok());
  EXPECT_EQ(probe.spawned, 2);  // same entries, other order: another key
}

TEST(DiskMapJobs, CompleteScanOfAnInnerFolderIsGrafted) {
  Fresh fresh;
  TempHome home;
  allocated_file(home / "Library/a", kMiB);
  allocated_file(home / "Documents/b", 3 * kMiB);
  Probe probe;
  auto first = build("~", 2, probe);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->children[0].name, "Documents");
  const auto created = lock_disk_map_cache().kept->created;

  // Library grows from 1 MiB to 5 MiB after the home scan, so only a fresh scan sees c.
  allocated_file(home / "Library/c", 4 * kMiB);
  auto lib = build("~/Library", 2, probe, true);  // a fresh scan, not the kept map
  ASSERT_TRUE(lib.ok());
  EXPECT_EQ(probe.spawned, 2);

  auto after = build("~", 2, probe);
  EXPECT_EQ(probe.spawned, 2);  // still the kept map
  ASSERT_TRUE(after.ok());
  // After the graft, Library at 5 MiB outranks Documents at 3 MiB, so the re-sort puts it first.
  EXPECT_EQ(after->children[0].name, "Library");
  EXPECT_EQ(after->children[0].size_bytes, lib->size_bytes);
  // The home total changes by exactly the difference between the new and old Library sizes.
  EXPECT_EQ(after->size_bytes, first->size_bytes + (lib->size_bytes - child(*first, "Library")->size_bytes));
  EXPECT_EQ(*after->scanned, *first->scanned);
  // A graft keeps the kept map's creation time and its scanned count.
  EXPECT_EQ(lock_disk_map_cache().kept->created, created);

  // A partial scan of an inner folder leaves the kept map alone.
  probe.before_start = [] { cancel_disk_map(); };
  ASSERT_TRUE(build("~/Library", 2, probe, true).ok());
  probe.before_start = nullptr;
  auto same = build("~", 2, probe);
  EXPECT_EQ(same->size_bytes, after->size_bytes);
  EXPECT_FALSE(same->partial);
}

TEST(DiskMapJobs, ScanOfTheHomeReplacesAKeptInnerMap) {
  Fresh fresh;
  TempHome home;
  allocated_file(home / "Library/a", kMiB);
  Probe probe;
  ASSERT_TRUE(build("~/Library", 1, probe).ok());
  ASSERT_TRUE(build("~", 1, probe).ok());
  // The home is not strictly inside the kept Library root, so its scan replaces the kept map
  // instead of being grafted.
  EXPECT_EQ(lock_disk_map_cache().kept->root, *canonical_path(home.path()));
}

TEST(DiskMapJobs, ForgetRemovesOnlyWhatLiesInsideTheKeptTree) {
  Fresh fresh;
  TempHome home;
  allocated_file(home / "A/big", 4 * kMiB);
  allocated_file(home / "A/mid", 2 * kMiB);
  allocated_file(home / "B/f", 3 * kMiB);
  Probe probe;
  auto before = build("~", 2, probe);
  ASSERT_TRUE(before.ok());
  const std::string h = before->path;
  auto snapshot = [] { return lock_disk_map_cache().kept->tree; };
  const DiskScanNode tree = snapshot();

  // None of these paths changes the kept tree: the root itself, the root with a trailing slash, a
  // path outside it, a missing file, a missing folder, and a sibling whose name only starts with
  // the root's last component.
  for (const std::string& p : {h, h + "/", std::string("/elsewhere/A/big"), h + "/A/none", h + "/Z/big", h + "X/A"}) {
    disk_map_forget(p);
    EXPECT_EQ(snapshot(), tree) << p;
  }

  // Doubled slashes and a dot component still name A/big, because paths are compared by
  // components.
  disk_map_forget(h + "//A/./big");
  auto after = build("~", 2, probe);
  // There is still no new scan: forgetting edits the kept map in place.
  EXPECT_EQ(probe.spawned, 1);
  ASSERT_TRUE(after.ok());
  const DiskMapNode* a = child(*after, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(child(*a, "big"), nullptr);
  const std::uint64_t removed = child(*child(*before, "A"), "big")->size_bytes;
  EXPECT_EQ(a->size_bytes, child(*before, "A")->size_bytes - removed);
  EXPECT_EQ(after->size_bytes, before->size_bytes - removed);
  // A is now smaller than B but keeps its place among its siblings.
  EXPECT_EQ(after->children[0].name, "A");
  EXPECT_LT(after->children[0].size_bytes, after->children[1].size_bytes);
}

TEST(DiskMapJobs, RemovePathTable) {
  auto leaf = [](std::string n, std::uint64_t s) {
    DiskScanNode x;
    x.name = std::move(n);
    x.size = x.own = s;
    return x;
  };
  DiskScanNode dup = leaf("d", 0);
  dup.is_dir = true;
  // Two children share the name x. Sizes add up as own 1 + 5 + 4 + 3 = 13 for d, and 2 + 13 = 15
  // for the root.
  dup.children = {leaf("x", 5), leaf("y", 4), leaf("x", 3)};
  dup.own = 1;
  dup.size = 13;
  DiskScanNode root = leaf("r", 0);
  root.is_dir = true;
  root.own = 2;
  root.children = {dup};
  root.size = 15;

  std::vector<std::string> none = {"d", "z"};
  // A missing final name and an empty path both fail and leave sizes unchanged.
  EXPECT_FALSE(disk_map_remove_path(root, none));
  EXPECT_FALSE(disk_map_remove_path(root, std::vector<std::string>{}));
  EXPECT_EQ(root.size, 15u);
  std::vector<std::string> both = {"d", "x"};
  EXPECT_TRUE(disk_map_remove_path(root, both));  // every child of that name goes
  EXPECT_EQ(root.children[0].children.size(), 1u);
  EXPECT_EQ(root.children[0].size, 5u);
  // Removing both x children leaves y, so d becomes 1 + 4 = 5 and the root 2 + 5 = 7.
  EXPECT_EQ(root.size, 7u);
}

TEST(DiskMapJobs, FileRootAndErrors) {
  Fresh fresh;
  TempHome home;
  allocated_file(home / "one.bin", kMiB);
  Probe probe;
  // A file as root renders as a single node with no children.
  auto one = build("~/one.bin", 3, probe);
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE(one->children.empty());
  EXPECT_EQ(one->name, "one.bin");

  auto outside = build("/tmp", 1, probe);
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(to_api_error(outside.error()).code, "outside_home");
  auto missing = build("~/missing", 1, probe);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(to_api_error(missing.error()).code, "io");
  // The failing roots leave no job registered.
  EXPECT_EQ(registered_jobs(), 0u);
}

}  // namespace
}  // namespace nimbra
