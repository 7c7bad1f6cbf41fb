/*
 * Runs the disk-map commands through a Dispatcher in a temporary home. The first test scans fifty
 * 1 MiB files while collecting progress events from the host hook, then forgets one file and scans
 * again. The second checks that cancel and forget answer inside `dispatch` itself, and the third
 * checks that bad arguments are rejected. The tests share the disk map's cache, so the first one
 * clears its kept entry before scanning.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "engine/analysis/diskmap_jobs.h"
#include "engine/core/paths.h"
#include "base/testing/fixture.h"
#include "host/commands/test_call.h"

namespace nimbra::host {
namespace {

using testing::TempHome;

// Creates any missing parent folders, then reserves `bytes` with posix_fallocate so the file takes
// up real blocks instead of a sparse hole. Because the ASSERTs sit in a void helper, a failure
// returns only from this helper.
void allocated_file(const std::string& path, off_t bytes) {
  testing::make_dirs(parent_path(path));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
  ::close(fd);
}

// Builds the scan's JSON arguments with an empty whitelist. The "force" key is added only when
// true, so the default case exercises the absent optional key.
std::string map_args(const std::string& root, int depth, bool force = false) {
  Json args = {{"root", root}, {"maxDepth", depth}, {"wl", {{"excluded_target_ids", Json::array()},
                                                             {"excluded_rel_paths", Json::array()}}}};
  if (force) args["force"] = true;
  return to_json_text(args);
}

TEST(DiskMapCommands, BuildForgetAndProgressThroughTheDispatcher) {
  TempHome home;
  // Drops the kept entry of the shared disk-map cache, so an earlier scan in this process cannot
  // shape this one.
  lock_disk_map_cache().kept.reset();
  for (int i = 0; i < 50; ++i) allocated_file(home / ("Docs/d" + std::to_string(i) + "/big.bin"), 1 << 20);
  // The hook can be called from the scan's job thread while the test reads the events, so both
  // sides take this mutex.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  HostHooks hooks;
  hooks.emit_event = [&](std::string_view event, std::string payload) {
    std::lock_guard lock(mutex);
    events.emplace_back(event, std::move(payload));
  };
  Dispatcher d(hooks);

  CallResult built = call(d, "build_disk_map", map_args("~/Docs", 2));
  ASSERT_TRUE(built.ok) << built.json;
  Json map = *parse_json(built.json);
  const std::string root = *canonical_path(home / "Docs");
  EXPECT_EQ(map["path"], root);
  EXPECT_EQ(map["children"].size(), 50u);
  // 100 counts the 50 `dN` folders plus the 50 files inside them.
  EXPECT_EQ(map["scanned"], 100);
  EXPECT_EQ(map["unreadable"], 0);
  {
    std::lock_guard lock(mutex);
    // Every event, however many arrive, must be a progress event naming the canonical root rather
    // than "~/Docs".
    for (const auto& [event, payload] : events) {
      EXPECT_EQ(event, "disk-map-progress");
      EXPECT_EQ((*parse_json(payload))["root"], root);
    }
  }

  // Forgets one file by its canonical path. Rescanning its folder must then report less than 1
  // MiB, so the forgotten file's size no longer counts.
  CallResult forgot = call(d, "disk_map_forget", to_json_text(Json{{"path", root + "/d7/big.bin"}}));
  EXPECT_TRUE(forgot.ok);
  EXPECT_EQ(forgot.json, "null");
  Json after = *parse_json(call(d, "build_disk_map", map_args(root + "/d7", 1)).json);
  EXPECT_FALSE(after.contains("children"));
  EXPECT_LT(after["size_bytes"].get<std::uint64_t>(), 1u << 20);
}

// Each answer must arrive through the callback before `dispatch` returns. Cancel ignores its
// arguments, so even an empty argument text gets a null answer.
TEST(DiskMapCommands, CancelAndForgetAreAnsweredBeforeDispatchReturns) {
  Dispatcher d({});
  for (auto [name, args] : {std::pair{"cancel_disk_map", "{}"}, {"cancel_disk_map", ""},
                            {"disk_map_forget", R"({"path":"/nowhere"})"}}) {
    bool answered = false;
    d.dispatch(name, args, [&](bool ok, std::string json) {
      answered = true;
      EXPECT_TRUE(ok) << name;
      EXPECT_EQ(json, "null");
    });
    EXPECT_TRUE(answered) << name;
  }
}

// Each case breaks one argument: a missing root, a negative depth, a whitelist that is a number, a
// string force, a numeric path. Each must produce the "invalid args" text.
TEST(DiskMapCommands, BadArgumentsAreRejectedBeforeAnyWork) {
  TempHome home;
  Dispatcher d({});
  const std::pair<const char*, std::string> cases[] = {
      {"build_disk_map", R"({"maxDepth":1,"wl":{"excluded_target_ids":[],"excluded_rel_paths":[]}})"},
      {"build_disk_map", R"({"root":"~","maxDepth":-1,"wl":{"excluded_target_ids":[],"excluded_rel_paths":[]}})"},
      {"build_disk_map", R"({"root":"~","maxDepth":1,"wl":7})"},
      {"build_disk_map",
       R"({"root":"~","maxDepth":1,"wl":{"excluded_target_ids":[],"excluded_rel_paths":[]},"force":"yes"})"},
      {"disk_map_forget", R"({"path":3})"},
  };
  for (const auto& [name, args] : cases) {
    CallResult r = call(d, name, args);
    EXPECT_FALSE(r.ok) << args;
    EXPECT_TRUE(r.json.starts_with("\"invalid args `")) << r.json;
  }
  // Valid arguments with a root outside the home pass parsing, but the job answers with a
  // structured error whose code is outside_home.
  CallResult outside = call(d, "build_disk_map", map_args("/tmp", 1));
  EXPECT_FALSE(outside.ok);
  EXPECT_EQ((*parse_json(outside.json))["code"], "outside_home");
}

}  // namespace
}  // namespace nimbra::host
