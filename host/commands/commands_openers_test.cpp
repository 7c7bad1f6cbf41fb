#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/system/openers.h"
#include "base/testing/fixture.h"
#include "host/commands/test_call.h"

namespace nimbra::host {
namespace {

using testing::StandInTools;
using testing::TempHome;

// Ordinary paths (a disk-map node, an uninstaller) are refused with an error record that the
// interface can show, and the file manager is never asked.
TEST(RevealInFinder, OnlyTrashItemsAreShown) {
  TempHome home;
  StandInTools tools;
  tools.add(tools::xdg_open, "");
  tools.add(tools::open, "");
  Dispatcher d({});
  // A mounted volume's Trash for the home folder's owner, under the recorded /Volumes.
  struct stat st{};
  ASSERT_EQ(::stat(home.path().c_str(), &st), 0);
  const std::string volume_trash = system_path("/Volumes") + "/USB/.Trashes/" + std::to_string(st.st_uid);
  for (std::string path : {home / "Documents/report.pdf", home / ".Trash", std::string("relative/.Trash/x"),
                           home / ".Trash/../.Trash/x", system_path("/Volumes") + "/USB/.Trashes/x",
                           system_path("/Volumes") + "/USB/.Trashes/" + std::to_string(st.st_uid + 1) + "/x",
                           home / (".Trashes/" + std::to_string(st.st_uid) + "/x"), std::string("")}) {
    CallResult r = call(d, "reveal_in_finder", to_json_text(Json{{"path", path}}));
    EXPECT_FALSE(r.ok) << path;
    Json expected = {{"code", "unsafe_path"}, {"message", "caminho recusado por segurança: " + path}, {"params", {{"path", path}}}};
    EXPECT_EQ(r.json, to_json_text(expected));
  }
  EXPECT_TRUE(tools.calls(tools::xdg_open).empty());

  for (std::string path : {home / ".Trash/report.pdf", home / ".Trash/gone/deleted.txt", volume_trash + "/x"}) {
    CallResult r = call(d, "reveal_in_finder", to_json_text(Json{{"path", path}}));
    EXPECT_TRUE(r.ok) << path << " " << r.json;
    EXPECT_EQ(r.json, "null");
  }
  auto calls = tools.calls(tools::xdg_open);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], home / ".Trash\t");
}

TEST(RevealInFinder, ArgumentsAndStartFailures) {
  TempHome home;
  StandInTools tools;
  Dispatcher d({});
  CallResult number = call(d, "reveal_in_finder", R"({"path":3})");
  EXPECT_EQ(number.json,
            to_json_text(Json("invalid args `path` for command `reveal_in_finder`: invalid type: integer `3`, "
                              "expected a string")));
  CallResult missing_tool = call(d, "reveal_in_finder", to_json_text(Json{{"path", home / ".Trash/x"}}));
  EXPECT_FALSE(missing_tool.ok);
  Json detail = parse_json(missing_tool.json).value();
  EXPECT_EQ(detail["code"], "io");
  EXPECT_EQ(detail["params"]["detail"], "No such file or directory (os error 2)");
}

// The opener fails on a path that is not there: an item deleted meanwhile answers null,
// while one that is there and could not be shown is a failure all the same.
TEST(RevealInFinder, AnItemDeletedMeanwhileAnswersNull) {
  TempHome home;
  StandInTools tools;
  tools.add(tools::xdg_open, "", 1, "no such item\n");
  testing::write_file(home / ".Trash/here", "h");
  Dispatcher d({});
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {home / ".Trash/gone", true},
      {home / ".Trash/gone/deeper", true},
      {home / ".Trash/here", false},
  };
  for (const auto& c : cases) {
    CallResult r = call(d, "reveal_in_finder", to_json_text(Json{{"path", c.path}}));
    EXPECT_EQ(r.ok, c.ok) << c.path << " " << r.json;
    if (c.ok) EXPECT_EQ(r.json, "null");
    else EXPECT_EQ(parse_json(r.json).value()["params"]["reason_kind"], "tool_failed");
  }
}

// An opener hands over: what it starts in its own group outlives its exit, and one that
// stays in the foreground with what it opened is a request under way, left running.
TEST(Openers, WhatTheOpenerStartsIsLeftRunning) {
  TempHome home;
  StandInTools tools;
  testing::write_file(home / ".Trash/x", "x");
  testing::make_dirs(tools.root() + "/Applications/Foo.app");
  const std::string pid_file = tools.root() + "/viewer.pid";
  const struct {
    const char* name;
    std::string script;
  } openers[] = {
      {"starts a viewer and exits", "sleep 30 & echo $! > '" + pid_file + "'; echo viewer says >&2; exit 0"},
      {"stays in the foreground", "echo $$ > '" + pid_file + "'; exec sleep 30"},
  };
  for (const char* command : {"reveal_in_finder", "open_app"}) {
    for (const auto& opener : openers) {
      SCOPED_TRACE(std::string(command) + ": " + opener.name);
      ::unlink(pid_file.c_str());
      tools.add_script(tools::xdg_open, opener.script);
      Dispatcher d({});
      const std::string args = std::string_view(command) == "open_app"
                                   ? to_json_text(Json{{"path", tools.root() + "/Applications/Foo.app"}})
                                   : to_json_text(Json{{"path", home / ".Trash/x"}});
      CallResult r = call(d, command, args);
      EXPECT_TRUE(r.ok) << r.json;
      EXPECT_EQ(r.json, "null");
      ::usleep(300'000);  // time enough for a group cleanup to have struck
      const std::string text = testing::read_file(pid_file);
      ASSERT_FALSE(text.empty());
      const int viewer = std::stoi(text);
      EXPECT_EQ(::kill(viewer, 0), 0) << "what the opener opened was ended";
      ::kill(viewer, SIGKILL);
    }
  }
}

TEST(OpenFullDiskAccessSettings, OpensThePaneAndAnswersTheOpenersFailure) {
  StandInTools tools;
  tools.add(tools::xdg_open, "");
  Dispatcher d({});
  CallResult r = call(d, "open_full_disk_access_settings", "not even json");
  EXPECT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  EXPECT_EQ(tools.calls(tools::xdg_open), std::vector<std::string>{std::string(kFullDiskAccessPane) + "\t"});
  // An opener that fails did not open the pane: said so, naming it.
  tools.add(tools::xdg_open, "", 4);
  CallResult failed = call(d, "open_full_disk_access_settings", "");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, to_json_text(Json{{"code", "io"},
                                           {"message", "erro de E/S: xdg-open: exit status: 4"},
                                           {"params",
                                            {{"detail", "xdg-open: exit status: 4"},
                                             {"reason_kind", "tool_failed"},
                                             {"tool", "xdg-open"}}}}));
}

// Fifty reveals whose opener only returns once all fifty are running at the same time: a
// dispatcher that queued or limited calls would leave some waiting for the others.
TEST(Dispatcher, FiftyOverlappingSlowCommandsDoNotWaitForEachOther) {
  constexpr int kCalls = 50;
  TempHome home;
  StandInTools tools;
  testing::TempDir dir;
  const std::string marks = dir / "running", log = dir / "log";
  testing::make_dirs(marks);
  // Counted with the shell's own words, so that fifty waiting openers start no programs
  // but `sleep`; each gives up (and says so) after a while.
  tools.add_script(tools::xdg_open, ": > '" + marks + "/'$$\n"
                                    "i=0\n"
                                    "while set -- '" + marks + "'/*; [ $# -lt " + std::to_string(kCalls) + " ]; do\n"
                                    "  i=$((i+1)); [ $i -gt 85 ] && { echo timeout >> '" + log + "'; exit 0; }\n"
                                    "  sleep 0.1\n"
                                    "done\n"
                                    "echo met >> '" + log + "'\n");
  std::atomic<int> answered{0};
  {
    Dispatcher d({});
    for (int i = 0; i < kCalls; ++i) {
      d.dispatch("reveal_in_finder", to_json_text(Json{{"path", home / (".Trash/f" + std::to_string(i))}}),
                 [&](bool ok, std::string json) {
                   EXPECT_TRUE(ok) << json;
                   ++answered;
                 });
    }
  }  // the dispatcher's end waits for every call
  EXPECT_EQ(answered.load(), kCalls);
  // An opener still running after a short while has handed over and is left to finish.
  std::string outcomes;
  for (int i = 0; i < 200; ++i) {
    outcomes = testing::read_file(log);
    if (std::count(outcomes.begin(), outcomes.end(), '\n') >= kCalls) break;
    ::usleep(50'000);
  }
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), '\n'), kCalls);
  EXPECT_EQ(outcomes.find("timeout"), std::string::npos);
}

}  // namespace
}  // namespace nimbra::host
