// Golden answers of the launch agent and update-check commands through nimbra-call, on a
// temporary home and a fixture system root with stand-in curl and Homebrew.
#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/apps/bundle_fixtures.h"
#include "engine/core/runner.h"

#include <sys/stat.h>

namespace nimbra::host {
namespace {

// One nimbra-call run: the command, its optional JSON arguments, the expected exit code, and the
// expected stdout, where "~H" stands for the home path.
struct Step {
  std::string command, args;
  int exit_code;
  std::string golden;
};

// Runs each step as its own nimbra-call process under --system-root, with stderr required to be
// empty. Trailing newlines are stripped from stdout before it is compared with the filled-in
// golden text. Steps run in order, so later ones see files the earlier ones changed.
void run_steps(const std::vector<Step>& steps, const std::string& home, const std::string& root) {
  // Replaces every "~H" with the home path, searching again from the start after each replacement.
  auto fill = [&](std::string text) {
    for (std::size_t at; (at = text.find("~H")) != std::string::npos;) text.replace(at, 2, home);
    return text;
  };
  for (const Step& s : steps) {
    CommandSpec spec{NIMBRA_CALL_PATH, {"--system-root", root, s.command}, {}, {}};
    // Arguments are appended only when given, so commands without arguments receive none.
    if (!s.args.empty()) spec.args.push_back(fill(s.args));
    auto run = run_to_exit(spec, std::chrono::minutes(5));
    // A failed start stops the rest of the steps in this call.
    ASSERT_TRUE(run);
    EXPECT_EQ(run->err, "") << s.command;
    std::string out = run->out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(run->code, s.exit_code) << s.command << " " << s.args << "\n" << out;
    EXPECT_EQ(out, fill(s.golden)) << s.command << " " << s.args;
  }
}

// The agent has a Label and RunAtLoad but no Disabled key, so it first lists as enabled.
const char* kAgent =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>Label</key>\n"
    "\t<string>com.example.agent</string>\n\t<key>RunAtLoad</key>\n\t<true/>\n</dict>\n</plist>\n";

// The steps run in this order: list; disable; list again, now showing disabled; then three
// refusals, each with exit code 1. The refusals are a path outside the home's LaunchAgents, a
// missing plist, and a missing "enabled" key.
TEST(StartupCommands, Goldens) {
  testing::TempHome home;
  testing::TempDir root;
  testing::make_dirs(home / "Library/LaunchAgents");
  testing::write_file(home / "Library/LaunchAgents/com.example.agent.plist", kAgent);
  const std::string agent = home / "Library/LaunchAgents/com.example.agent.plist";

  run_steps(
      {
          {"list_startup_items", "", 0,
           R"J([{"id":"launch_agent_com.example.agent","label":"com.example.agent","kind":"launch_agent","path":"~H/Library/LaunchAgents/com.example.agent.plist","enabled":true,"managed_by_system":false,"not_read":false}])J"},
          {"set_launch_agent_enabled", R"J({"path":"~H/Library/LaunchAgents/com.example.agent.plist","enabled":false})J",
           0, "null"},
          {"list_startup_items", "", 0,
           R"J([{"id":"launch_agent_com.example.agent","label":"com.example.agent","kind":"launch_agent","path":"~H/Library/LaunchAgents/com.example.agent.plist","enabled":false,"managed_by_system":false,"not_read":false}])J"},
          {"set_launch_agent_enabled", R"J({"path":"/Library/LaunchAgents/com.example.agent.plist","enabled":true})J", 1,
           R"J({"code":"launch_agent_outside","message":"só é possível alterar LaunchAgents em ~H/Library/LaunchAgents","params":{"dir":"~H/Library/LaunchAgents"}})J"},
          {"set_launch_agent_enabled", R"J({"path":"~H/Library/LaunchAgents/none.plist","enabled":true})J", 1,
           R"J({"code":"no_longer_exists","message":"~H/Library/LaunchAgents/none.plist: não existe mais","params":{"path":"~H/Library/LaunchAgents/none.plist"}})J"},
          {"set_launch_agent_enabled", R"J({"path":"~H/Library/LaunchAgents/com.example.agent.plist"})J", 1,
           R"J("invalid args `enabled` for command `set_launch_agent_enabled`: command set_launch_agent_enabled missing required key enabled")J"},
      },
      home.path(), root.path());
  // Disabling must have written a Disabled key set to true just before the closing dict.
  EXPECT_NE(testing::read_file(agent).find("\t<key>Disabled</key>\n\t<true/>\n</dict>"), std::string::npos);
}

TEST(UpdateCommands, Golden) {
  testing::TempHome home;
  testing::TempDir root;
  testing::make_bundle(root / "Applications/Tomato.app", {{"CFBundleName", "Tomato"},
                                                          {"CFBundleShortVersionString", "1.0.0"},
                                                          {"CFBundleVersion", "4"},
                                                          {"SUFeedURL", "https://feeds.test/tomato.xml"}});
  testing::make_dirs(root / "usr/bin");
  testing::write_file(root / "usr/bin/curl",
                      "#!/bin/sh\necho '<item><sparkle:shortVersionString>1.0.1</sparkle:shortVersionString>"
                      "<sparkle:version>5</sparkle:version></item>'\n");
  ::chmod((root / "usr/bin/curl").c_str(), 0755);

  // The app's path sits under the system root, not the home, so the golden text joins in
  // root.path() directly instead of using "~H".
  run_steps(
      {
          {"check_app_updates", "", 0,
           R"J({"updates":[{"name":"Tomato","bundle_id":null,"path":")J" + root.path() +
               R"J(/Applications/Tomato.app","installed_version":"1.0.0","latest_version":"1.0.1","source":"sparkle","command":null}],"checked":1,"failed":0,"homebrew_available":false,"homebrew_failure":null,"homebrew_error":null,"apps_not_read":[]})J"},
      },
      home.path(), root.path());
}

}  // namespace
}  // namespace nimbra::host
