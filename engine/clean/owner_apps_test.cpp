/*
 * Checks the owner table's size and drives check_owner_app_running with one-process snapshots
 * built by proc. The cases cover needle hits in a path, hits on a process name alone, near misses,
 * ids with no row, an empty process list and a snapshot that was not read.
 */
#include "engine/clean/owner_apps.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

// Builds one process text as the name, a NUL byte, then the path; the substring search therefore
// sees both parts of the text.
std::string proc(std::string_view name, std::string_view path) {
  std::string s(name);
  s.push_back('\0');
  s.append(path);
  return s;
}

TEST(OwnerApps, TableHasOneRowPerGuardedTarget) { EXPECT_EQ(owner_apps().size(), 29u); }

TEST(OwnerApps, ReportsTheOwnerByNeedle) {
  struct Case {
    std::string process;
    const char* id;
    const char* running;  // nullptr: not reported
  };
  // Cases with a null running field are texts that must not count as the owner, or ids with no row
  // in the table.
  const Case cases[] = {
      {proc("Arc Helper", "/Applications/Arc.app/Contents/Frameworks/Helper"), "arc_cache", "Arc"},
      {proc("Arc", "/usr/local/bin/arc"), "arc_cache", nullptr},
      {proc("firefox", "/opt/firefox/firefox"), "firefox_cache", "Firefox"},
      {proc("Firefox", ""), "firefox_cache", "Firefox"},
      {proc("Safari", "/Applications/Safari.app/Contents/MacOS/Safari"), "safari_cache", "Safari"},
      {proc("com.apple.WebKit.Networking", "/Applications/Safari.app/Contents/XPCServices/x"), "safari_cache", nullptr},
      {proc("goland", "/Applications/GoLand.app/Contents/MacOS/goland"), "jetbrains_caches", "IDE JetBrains"},
      {proc("Docker", "/Applications/Docker.app/Contents/MacOS/Docker"), "docker_build_cache", nullptr},
      {proc("Google Chrome", "/x"), "unknown_id", nullptr},
      {proc("Code", "/Applications/Visual Studio Code.app/Contents/MacOS/Electron"), "vscode_vsix_cache",
       "Visual Studio Code"},
  };
  for (const auto& c : cases) {
    auto got = check_owner_app_running({c.process}, c.id);
    if (!c.running) {
      EXPECT_FALSE(got) << c.id;
      continue;
    }
    ASSERT_TRUE(got) << c.id;
    // Code, parameter and full message are all compared, so changing the message text breaks this
    // test.
    EXPECT_EQ(got->code, "app_running_skip");
    EXPECT_EQ(got->params.at("name"), c.running);
    EXPECT_EQ(got->message, std::string(c.running) + " está em execução — pulando para evitar corrupção");
  }
}

TEST(OwnerApps, EmptyProcessListReportsNothing) {
  // A braced empty snapshot counts as read, since no row here may report processes_not_read.
  for (const auto& row : owner_apps()) EXPECT_FALSE(check_owner_app_running({}, row.target_id));
}

// A table not read is not a table where nothing runs: every owner may run.
TEST(OwnerApps, AProcessTableNotReadLeavesEveryOwnerUnknown) {
  const ProcessSnapshot not_read = ProcessSnapshot::not_read();
  for (const auto& row : owner_apps()) {
    auto got = check_owner_app_running(not_read, row.target_id);
    ASSERT_TRUE(got) << row.target_id;
    EXPECT_EQ(got->code, "processes_not_read");
  }
  // Ids with no row get nothing even from an unread snapshot, because nothing guards them.
  for (const char* id : {"npm_cache", "docker_build_cache", "user_caches", "unknown_id"})
    EXPECT_FALSE(check_owner_app_running(not_read, id)) << id;
}

}  // namespace
}  // namespace nimbra
