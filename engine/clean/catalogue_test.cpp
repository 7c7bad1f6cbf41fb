/*
 * Pins the catalogue's observable behaviour: the listing's row order, key order and the exact JSON
 * for one row, the safety overrides, which rows nest and under what, exact-match lookup, and the
 * folder names reported for running owners.
 */
#include "engine/clean/catalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace nimbra {
namespace {

TEST(Catalogue, ListTargetsGivesTheRowsInOrderWithWords) {
  static const char* kIds[] = {
      "user_caches", "user_logs", "app_support_caches", "xcode_derived_data", "simulator_caches",
      "xcode_device_support", "npm_cache", "cargo_registry_cache", "gradle_caches", "user_trash",
      "chrome_cache", "safari_cache", "firefox_cache", "edge_cache", "brave_cache", "arc_cache",
      "homebrew_cache", "pip_cache", "yarn_cache", "pnpm_store", "bun_cache", "go_build_cache",
      "cocoapods_cache", "maven_repo", "jetbrains_caches", "vscode_cached_data", "vscode_cache",
      "vscode_vsix_cache", "cursor_cached_data", "cursor_cache", "mail_downloads", "uv_cache", "conda_pkgs",
      "cargo_git_cache", "node_gyp_cache", "composer_cache", "nuget_packages", "pub_cache", "xcode_archives",
      "xcode_doc_cache", "xcode_products", "chatgpt_cache", "claude_desktop_cache",
      "claude_desktop_code_cache", "huggingface_cache", "slack_cache", "slack_sw_cache", "discord_cache",
      "discord_code_cache", "teams_cache", "zoom_cache", "whatsapp_cache", "telegram_cache", "figma_cache",
      "adobe_cache", "sketch_cache", "docker_build_cache", "docker_dangling_images", "docker_stopped_old"};
  // The ids are compared against kIds by position, so adding, removing or moving any catalogue row
  // fails here.
  Json rows = to_json(clean_targets());
  ASSERT_EQ(rows.size(), 59u);
  std::set<std::string> preselected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["id"], kIds[i]);
    std::vector<std::string> keys;
    for (auto& [k, v] : rows[i].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "description", "rel_path", "category", "risk",
                                              "default_selected"}));
    if (rows[i]["default_selected"] == true) preselected.insert(rows[i]["id"]);
  }
  // Only two rows are preselected; turning default_selected on for any other row fails this check.
  EXPECT_EQ(preselected, (std::set<std::string>{"xcode_derived_data", "simulator_caches"}));
  // Row 10 is rendered whole, which fixes the key order, the category and risk words, and that
  // non-ASCII text in the description is written as is.
  EXPECT_EQ(to_json_text(rows[10]),
            R"({"id":"chrome_cache","label":"Cache do Chrome","description":"~/Library/Caches/Google/Chrome — cache do navegador.","rel_path":"Library/Caches/Google/Chrome","category":"browser","risk":"low","default_selected":false})");
  EXPECT_EQ(rows[58]["label"], "Containers Docker parados (≥14 dias)");
  EXPECT_EQ(rows[9]["category"], "trash");
  EXPECT_EQ(rows[9]["risk"], "medium");
}

TEST(Catalogue, SafetyFollowsRiskExceptTrashAndArchives) {
  struct Case {
    const char* id;
    Safety safety;
  };
  // Trash and archives are Medium rows raised to Caution. Other Medium rows, the container-tool
  // ones included, stay at Review, and a Low row is Safe.
  const Case cases[] = {{"user_trash", Safety::Caution},      {"xcode_archives", Safety::Caution},
                        {"mail_downloads", Safety::Review},    {"maven_repo", Safety::Review},
                        {"docker_build_cache", Safety::Review}, {"docker_stopped_old", Safety::Review},
                        {"user_caches", Safety::Safe}};
  // The lookup result is dereferenced unchecked, so each id listed here must exist in the
  // catalogue.
  for (const auto& c : cases) EXPECT_EQ(target_safety(*lookup_clean_target(c.id)), c.safety) << c.id;
}

TEST(Catalogue, NestingFindsTheClosestParent) {
  std::set<std::string> nested;
  for (const auto& t : clean_targets()) {
    auto parent = nested_in_target(t.id);
    if (!parent) continue;
    EXPECT_EQ(*parent, "user_caches") << t.id;
    nested.insert(std::string(t.id));
  }
  // Twenty rows nest, and each one's closest parent is user_caches; no row nests under user_logs
  // or app_support_caches.
  EXPECT_EQ(nested.size(), 20u);
  EXPECT_TRUE(nested.count("chrome_cache") && nested.count("sketch_cache") && nested.count("go_build_cache"));
  // vscode_cache has no parent because Application Support is never a parent. The others are a
  // top-level row, a container-tool row and an unknown id.
  for (const char* id : {"vscode_cache", "user_caches", "docker_build_cache", "not_a_target"})
    EXPECT_FALSE(nested_in_target(id)) << id;
  EXPECT_TRUE(is_nested_in(*lookup_clean_target("chrome_cache"), "user_caches"));
}

TEST(Catalogue, LookupIsExactAndCaseSensitive) {
  EXPECT_NE(lookup_clean_target("user_caches"), nullptr);
  EXPECT_EQ(lookup_clean_target("User_Caches"), nullptr);
  EXPECT_EQ(lookup_clean_target("user_caches "), nullptr);
  EXPECT_TRUE(is_docker_target("docker_dangling_images"));
  EXPECT_FALSE(is_docker_target("docker"));
}

TEST(Catalogue, RunningNestedFoldersNamesTheFirstFolderBelowTheParent) {
  using namespace std::string_literals;
  // Each process entry is a name, a NUL byte and an executable path; the s suffix keeps the
  // embedded NUL inside the string.
  std::vector<std::string> procs = {"Google Chrome\0/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"s,
                                    "zoom.us\0/Applications/zoom.us.app/Contents/MacOS/zoom.us"s};
  auto folders = running_nested_folders(*lookup_clean_target("user_caches"), procs);
  ASSERT_EQ(folders.size(), 2u);
  // Entries come in catalogue order, and each names the first folder under Library/Caches rather
  // than the row's full path.
  EXPECT_EQ(folders[0].first, "Google");
  EXPECT_EQ(folders[0].second.params.at("name"), "Google Chrome");
  EXPECT_EQ(folders[1].first, "us.zoom.xos");
  // No row nests under user_logs, so nothing is reported however many owners run.
  EXPECT_TRUE(running_nested_folders(*lookup_clean_target("user_logs"), procs).empty());
}

}  // namespace
}  // namespace nimbra
