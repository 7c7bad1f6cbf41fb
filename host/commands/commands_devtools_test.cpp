// The developer commands through the dispatcher on a temporary home: arguments read in their
// documented order, answers in their documented field order.
#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "host/commands/test_call.h"

namespace nimbra::host {
namespace {

using testing::TempHome;

// Calls each developer command except prune_worktrees through an in-process Dispatcher on a
// temporary home holding one node project. It checks both the values and the order of the fields
// in each answer, which shows that JSON objects keep their insertion order. Arguments that are
// missing, relative or unknown are each checked for the error they produce. With git unavailable,
// the worktree scan returns an empty but fully shaped answer. Expected paths are built from the
// canonical home path, because the answers report canonical paths.
TEST(DevtoolCommands, ProjectCleanDryRunAndRejections) {
  TempHome home;
  testing::StandInTools no_tools;
  testing::write_file(home / "Projects/app/package.json", "{}");
  testing::write_file(home / "Projects/app/node_modules/x", "x");
  const std::string h = *canonical_path(home.path());
  Dispatcher d({});

  CallResult scan = call(d, "scan_projects", R"({"extraRoots":[]})");
  ASSERT_TRUE(scan.ok) << scan.json;
  auto doc = parse_json(scan.json);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["artifacts"][0]["path"], h + "/Projects/app/node_modules");
  std::vector<std::string> keys;
  for (auto& [k, v] : (*doc)["artifacts"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "kind", "project_name", "project_path", "size_bytes",
                                            "modified_secs", "recent"}));

  Json args = Json::object();
  args["paths"] = {h + "/Projects/app/node_modules", "relative"};
  args["extraRoots"] = Json::array();
  args["dryRun"] = true;
  CallResult dry = call(d, "trash_projects", to_json_text(args));
  ASSERT_TRUE(dry.ok) << dry.json;
  auto report = parse_json(dry.json);
  ASSERT_TRUE(report);
  std::vector<std::string> report_keys;
  for (auto& [k, v] : report->items()) report_keys.push_back(k);
  EXPECT_EQ(report_keys, (std::vector<std::string>{"dry_run", "total_bytes", "trashed", "errors", "rejected",
                                                   "error_reasons"}));
  EXPECT_EQ((*report)["trashed"].size(), 1u);
  EXPECT_EQ((*report)["rejected"][0]["code"], "path_not_absolute");

  CallResult bad = call(d, "trash_projects", R"({"paths":[],"dryRun":true})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json, to_json_text(Json("invalid args `extraRoots` for command `trash_projects`: command trash_projects missing required key extraRoots")));
  CallResult no_git = call(d, "remove_worktrees", R"({"paths":[],"allowDirty":false,"dryRun":true})");
  EXPECT_FALSE(no_git.ok);
  EXPECT_NE(no_git.json.find("git_unavailable"), std::string::npos);
  CallResult devtools = call(d, "scan_devtools", R"({"extraRoots":["~/nowhere"]})");
  ASSERT_TRUE(devtools.ok);
  EXPECT_EQ(parse_json(devtools.json)->at("items").size(), 3u);
  CallResult worktrees = call(d, "scan_worktrees", R"({"extraRoots":[]})");
  ASSERT_TRUE(worktrees.ok);
  EXPECT_EQ(worktrees.json, R"({"git_available":false,"repos":[],"count":0,"total_bytes":0,"roots":[")" + h +
                                R"(/Projects"],"git_failure":null,"git_error":null,"git_stopped":null,)"
                                R"("git_stopped_reason":null,"not_examined_count":0})");
  CallResult unknown = call(d, "run_devtool", R"({"id":"nope","dryRun":true})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.json.find("unknown_target"), std::string::npos);
}

}  // namespace
}  // namespace nimbra::host
